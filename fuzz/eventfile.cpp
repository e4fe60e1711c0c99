// Reading an event file or the event chunk of a document. Input: the file's
// bytes (an optional thumbnail block, then a "QEVP" or "QEVS" chunk). The
// readers must end with a code, load no more than the head states, keep only
// complete events counted in a stream that broke off, and the document's
// form must leave the stream where the chunk began and no stream behind.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "events/evntChunk.h"
#include "events/evntMngr.h"
#include "image/TrueCnvs.h"
#include "paint/presetBlock.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "platform/blockFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0;
    // Small segment sizes in the head get a recorder of that size, so that
    // streams of many segments are reached with small inputs.
    uint32_t unitLen = 65536;
    if (size >= 48) {
        const uint32_t stated = getLE32(data + 44);
        if (stated >= 16 && stated <= 4096) unitLen = stated;
    }

    {
        CFixedMemStream s(data, int64_t(size));
        CEventMngr rec(nullptr, unitLen, 16 * unitLen);
        if (!rec.start(nullptr, nullptr, 8, 8)) return 0;
        SEvChunkInfo info;
        const int32_t r = readEventChunk(s, rec, nullptr, true, &info);
        if (rec.topEventPos > info.dataLength || rec.curLength != rec.topEventPos) __builtin_trap();
        if (r == BLK_OK && rec.topEventPos != info.dataLength) __builtin_trap();
        // A segmented stream that broke off counts only whole packets.
        if (r != BLK_OK && info.tag == QEVP_TAG && rec.eventCnt > rec.topEventPos / 2) __builtin_trap();
    }
    {
        CFixedMemStream s(data, int64_t(size));
        CEventMngr rec(nullptr, unitLen, 16 * unitLen);
        if (!rec.start(nullptr, nullptr, 8, 8)) return 0;
        if (loadDocumentEvents(s, rec, nullptr) != BLK_OK && (s.Position() != 0 || rec.topEventPos != 0))
            __builtin_trap();
    }
    {
        // The open dialog's preview.
        CFixedMemStream s(data, int64_t(size));
        uint8_t head[40];
        if (readChunkHead(s, head) == BLK_OK) {
            s.Seek(0, soBeginning);
            std::unique_ptr<TMTC> thumb;
            readThumbnailBlock(s, thumb);
        }
    }
    return 0;
}
