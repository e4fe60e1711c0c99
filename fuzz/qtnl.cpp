// The packed image block readers over hostile bytes: one block as a picture
// and as a channel, the thumbnail finder walking a chain of blocks and the
// reader of a document's thumbnail. A block that reads must write back and
// read again to the same pixels.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "paint/presetBlock.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        CFixedMemStream s(static_cast<const void*>(data), int64_t(size));
        std::unique_ptr<TMTC> img;
        if (readImageBlock(s, img) == BLK_OK) {
            TMemoryStream out;
            if (writeImageBlock(out, sSize{0, 0}, *img) != BLK_OK) __builtin_trap();
            out.Seek(0, soBeginning);
            std::unique_ptr<TMTC> again;
            if (readImageBlock(out, again) != BLK_OK || again->m_dwWidth != img->m_dwWidth ||
                again->m_dwHeight != img->m_dwHeight)
                __builtin_trap();
            for (int32_t y = 0; y < img->m_dwHeight; ++y)
                for (int32_t x = 0; x < img->m_dwWidth; ++x)
                    if (again->getColor(x, y) != img->getColor(x, y)) __builtin_trap();
        }
    }
    {
        CFixedMemStream s(static_cast<const void*>(data), int64_t(size));
        SQtnlDescriptor d;
        std::unique_ptr<TChannel> ch;
        int64_t len = 0;
        if (readChannelBlock(s, d, ch, &len) == BLK_OK && (len <= 0 || len > int64_t(size))) __builtin_trap();
    }
    {
        CFixedMemStream s(static_cast<const void*>(data), int64_t(size));
        std::unique_ptr<TMTC> thumb;
        readThumbnailBlock(s, thumb);
    }
    {
        // A document's thumbnail is never larger than a thumbnail.
        CFixedMemStream s(static_cast<const void*>(data), int64_t(size));
        std::unique_ptr<TMTC> thumb;
        const int32_t r = readDocumentThumbnail(s, thumb);
        if (thumb &&
            (r != BLK_OK || thumb->m_dwWidth > THUMBNAIL_MAX_SIDE || thumb->m_dwHeight > THUMBNAIL_MAX_SIDE))
            __builtin_trap();
    }
    return 0;
}
