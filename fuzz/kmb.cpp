// The older layered file over hostile bytes: the header, the layer heads and
// their packed pixel runs, and the event block's length. Whatever the bytes
// say, the loader ends with a code, and a document it reports as loaded has
// the header's size, at most the header's layers, and the event block whole
// or marked broken.
#include <cstddef>
#include <cstdint>

#include "document/Paper.h"
#include "document/kmbFile.h"
#include "image/vtc.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"

#include "fuzzPaper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietUi ui;
    setUiServices(&ui);
    if (size >= KMB_HEADER_SIZE) {
        const int64_t w = int32_t(getLE32(data + 8)), h = int32_t(getLE32(data + 12));
        if (w > 0 && h > 0 && w * h > kMaxFuzzPaperPixels) return 0;
        // The packed runs on their own, into a picture of the header's size.
        if (w > 0 && h > 0) {
            TMTC img{int32_t(w), int32_t(h)};
            if (img.isEnable() &&
                decodeKmbPixels(data + KMB_HEADER_SIZE, size - KMB_HEADER_SIZE, img) > w * h)
                __builtin_trap();
        }
    }
    CFixedMemStream s(static_cast<const void*>(data), int64_t(size));
    TPaper paper(nullptr, fuzzDocumentNumber());
    SKmbLoad out;
    const int32_t r = loadKmbStream(paper, s, "fuzz.kmb", out);
    if (r == KMB_OK || r == KMB_ERR_NO_LAYERS) {
        const int32_t layers = int32_t(data[20]) + 1;
        if (paper.paperSize() != sSize{int32_t(getLE32(data + 8)), int32_t(getLE32(data + 12))})
            __builtin_trap();
        if (paper.getLayerCount() < 1 || paper.getLayerCount() > layers) __builtin_trap();
        const uint32_t eventLength = getLE32(data + 24);
        if (eventLength != 0 && out.events.size() != eventLength && !out.eventsBroken) __builtin_trap();
        if (out.eventsBroken && !out.events.empty()) __builtin_trap();
    }
    return 0;
}
