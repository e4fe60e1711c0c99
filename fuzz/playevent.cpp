// Playing a drawing-event stream into a fresh document. Input: a first byte
// of switches (bit 0 point by point), then the stream as an event file
// carries it. Whatever the packets hold, the start and the steps must end
// (an error or the end), never read outside the stream, and leave a
// document that can record on.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../tests/events/playSession.h"
#include "events/EventPacket.h"
#include "fuzzPaper.h"

namespace {

// Papers and layers the packets ask for stay small; larger ones only slow
// the search down.
bool sizesAreSmall(const uint8_t* data, size_t size) {
    size_t pos = 0;
    while (pos + 2 <= size) {
        SEvPacketView v;
        v.hdr = SEventHdr{data[pos], data[pos + 1]};
        v.payload = data + pos + 2;
        // The player takes an empty last batch as a stroke's end.
        const int32_t len = v.hdr.group == EVG_STROKE_LAST && v.hdr.code == 0
                                ? 0
                                : getPacketLength(v.hdr, v.payload, size - pos - 2);
        if (len < 0 || size_t(len) > size - pos - 2) break;
        v.len = uint32_t(len);
        pos += 2 + size_t(len);
        int64_t width = 0, height = 0;
        if (v.hdr.group == EVG_PAPER && v.hdr.code == 8 && v.len >= sizeof(SEvCreatePaperEx)) {
            SEvCreatePaperEx c;
            std::memcpy(&c, v.payload, sizeof c);
            width = std::max<int64_t>(c.width, c.layerWidth);
            height = std::max<int64_t>(c.height, c.layerHeight);
        } else if (v.hdr.group == EVG_PAPER && v.hdr.code == 0 && v.len >= sizeof(SEvCreatePaperOld)) {
            SEvCreatePaperOld c;
            std::memcpy(&c, v.payload, sizeof c);
            width = std::max<int64_t>(c.width, c.value0);
            height = std::max<int64_t>(c.height, c.value1);
        } else if (v.hdr.group == EVG_PAPER && v.len >= sizeof(SEvResize) &&
                   (v.hdr.code == 2 || v.hdr.code == 3 || v.hdr.code == 9 || v.hdr.code == 12 ||
                    (v.hdr.code >= 37 && v.hdr.code <= 39))) {
            // Canvas size and resolution changes resample every layer.
            SEvResize c;
            std::memcpy(&c, v.payload, sizeof c);
            width = c.width;
            height = c.height;
        } else if (v.hdr.group == EVG_STATUS && v.hdr.code == EVS_TEXT_LAYER &&
                   v.len >= sizeof(SEvLayerCreate)) {
            SEvLayerCreate c;
            std::memcpy(&c, v.payload, sizeof c);
            width = c.width;
            height = c.height;
        }
        // Each side is checked first: two 32-bit sides can multiply past
        // what an int64_t holds.
        if (width > kMaxFuzzPaperPixels || height > kMaxFuzzPaperPixels ||
            width * height > kMaxFuzzPaperPixels)
            return false;
        // Strokes far off a small paper only cost dab walks.
        if ((v.hdr.group == EVG_STROKE_BATCH || v.hdr.group == EVG_STROKE_LAST) && v.hdr.code >= 1 &&
            v.hdr.code <= EV_STROKE_BATCH_MAX) {
            SEvStrokePoint pts[EV_STROKE_BATCH_MAX];
            if (evReadStrokePoints(v.payload, v.len, v.hdr.code, pts))
                for (int i = 0; i < v.hdr.code; ++i)
                    if (!(std::fabs(pts[i].x) <= 2048.0f && std::fabs(pts[i].y) <= 2048.0f)) return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    const bool wait = (data[0] & 1) != 0;
    ++data;
    --size;
    if (!sizesAreSmall(data, size)) return 0;

    const std::vector<uint8_t> stream(data, data + size);

    QuietUi quiet;
    IUiServices* prevUi = setUiServices(&quiet);
    {
        PlaySession s;
        auto doc = s.newDocument();
        if (doc && doc->startPaintModeQS5() && PlaySession::load(*doc, stream, 0x7FFFFFFF)) {
            CEventMngr& rec = *doc->recorder();
            rec.setPlayWait(wait);
            // Every step reads a header or draws a point of a batch already
            // read, so the bytes bound the steps.
            eEvPlayStat r = rec.startPlaying() == ersOK ? epsContinue : epsError;
            for (size_t n = 0; n <= stream.size() * 16 + 64 && r == epsContinue; ++n) {
                r = rec.playEventSingle();
                if (rec.playTopPos > rec.curLength) __builtin_trap();
            }
            if (r == epsContinue) __builtin_trap();
            if (!rec.startRecordingContinue(true)) __builtin_trap();
        }
    }
    setUiServices(prevUi);
    return 0;
}
