// Recording of the operations on several layers at once: the layers moved
// on the paper together (or their selected area), and a list of layers
// pasted into the document.
#include <vector>

#include "document/Layer.h"
#include "events/evntMngr.h"
#include "events/evntRecord.h"
#include "platform/Bytes.h"

namespace {

// The layer indexes after a fixed part, 16 bits each; false when the count
// does not fit its 16-bit field.
bool indexBytes(std::span<const int32_t> indices, std::vector<uint8_t>& out) {
    if (indices.size() > 0xFFFF) return false;
    out.assign(indices.size() * 2, 0);
    for (size_t i = 0; i < indices.size(); ++i) putLE16(out.data() + 2 * i, uint16_t(indices[i]));
    return true;
}

} // namespace

bool CPaperEventRecorder::pushEventLayersMove(CEventMngr& rec, int32_t code, int32_t active, int32_t mask,
                                              int32_t dx, int32_t dy, int32_t option,
                                              std::span<const int32_t> indices) {
    if (code < 128 || code > 130) return false;
    std::vector<uint8_t> list;
    if (!indexBytes(indices, list)) return false;
    SEvLayersMove r{};
    r.value0 = uint16_t(active);
    r.value1 = uint16_t(mask);
    r.dx = dx;
    r.dy = dy;
    r.count = uint16_t(indices.size());
    r.option = uint8_t(option);
    return evRecordEvent(rec, TEvStatusSet::basic, EVG_LAYER, uint8_t(code), &r, sizeof r, list.data(),
                         uint32_t(list.size()));
}

bool CPaperEventRecorder::pushEventPasteLayers(CEventMngr& rec, int32_t position,
                                               std::span<const CLayerData* const> layers, int32_t value) {
    if (layers.empty() || layers.size() > 0xFFFF) return false;
    if (rec.curStatus != esRecording) return true;
    // The player reads the staged layers before the paste that takes them.
    if (!evWriteStatusSet(rec, TEvStatusSet::basic)) return false;
    if (!rec.writePasteLayers(std::vector<const CLayerData*>(layers.begin(), layers.end()))) return false;
    SEvLayersCmd r{};
    r.dst = uint16_t(position);
    r.count = uint16_t(layers.size());
    r.data = uint32_t(value);
    return evRecordEvent(rec, TEvStatusSet::none, EVG_LAYER, 119, &r, sizeof r);
}
