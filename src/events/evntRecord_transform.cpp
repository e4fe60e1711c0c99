// The document's packet writers of layer flips, turns and scales, of the
// whole-document commands and of the free transforms.
#include <cstring>
#include <vector>

#include "events/evntMngr.h"
#include "events/evntRecord.h"
#include "platform/Bytes.h"

// Turns layer, paper and transform commands into recorded events. The two CPaperEventRecorder
// methods only forward to the CEventMngr they are given, while the two transform writers build a
// little-endian body and pass it with the head to evRecordEvent. Arguments that fail a check
// return false before anything is recorded.
bool CPaperEventRecorder::pushEventLayerCmdEx(CEventMngr& rec, int32_t code, int32_t layer, int32_t second,
                                              int32_t a, int32_t b) {
    // The merges share the recorder's writer but come through pushEventLayerOp.
    if (!evCodeIn(code, {38, 39, 40, 41, 48, 49, 50, 51})) return false;
    // The code moves from first argument to third here, behind both layers; all are int32_t, so a
    // swap would still compile.
    return rec.pushEventLayerCmdEx(layer, second, code, a, b);
}

bool CPaperEventRecorder::pushEventPaperCmd(CEventMngr& rec, int32_t code) {
    return rec.pushEventGlobalCmd(code);
}

namespace {

// The frame never has more than ten points.
constexpr size_t kMaxFramePoints = 10;

std::vector<uint8_t> frameBytes(std::span<const sFPos> points) {
    std::vector<uint8_t> out(points.size() * sizeof(SEvFPoint));
    for (size_t i = 0; i < points.size(); ++i) {
        uint32_t x, y;
        // Copies the bit pattern, so the coordinate is stored exactly, without rounding or
        // conversion.
        std::memcpy(&x, &points[i].x, 4);
        std::memcpy(&y, &points[i].y, 4);
        putLE32(out.data() + 8 * i, x);
        putLE32(out.data() + 8 * i + 4, y);
    }
    return out;
}

} // namespace

bool CEventMngr::pushEventFreeTransformEx(int32_t code, const SEvFreeTransform& head,
                                          std::span<const sFPos> points) {
    // The head is written as given, so its count must already match the points that follow it.
    if ((code != 33 && code != 80) || points.size() > kMaxFramePoints || head.count != points.size())
        return false;
    const std::vector<uint8_t> body = frameBytes(points);
    return evRecordEvent(*this, TEvStatusSet::basic, code == 33 ? EVG_SELECT : EVG_LAYER, uint8_t(code),
                         &head, sizeof head, body.data(), uint32_t(body.size()));
}

bool CEventMngr::pushEventSelectedLayersTransform(const SEvLayersTransform& head,
                                                  std::span<const int32_t> layers,
                                                  std::span<const sFPos> points) {
    if (points.size() > kMaxFramePoints || head.count != points.size() || layers.size() > 0xFFFF ||
        head.listLen != layers.size())
        return false;
    const std::vector<uint8_t> frame = frameBytes(points);
    std::vector<uint8_t> body(layers.size() * 2);
    // Keeps the low 16 bits of each entry: -1 is stored as 0xFFFF.
    for (size_t i = 0; i < layers.size(); ++i) putLE16(body.data() + 2 * i, uint16_t(layers[i]));
    // The frame follows the list directly, without padding: 3 layers and 4 points give 6 + 32 = 38
    // bytes, with the frame at offset 6.
    body.insert(body.end(), frame.begin(), frame.end());
    return evRecordEvent(*this, TEvStatusSet::basic, EVG_LAYER, 131, &head, sizeof head, body.data(),
                         uint32_t(body.size()));
}
