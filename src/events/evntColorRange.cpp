// Recording and replay of a selection by colour range. The parameters and
// picked colours travel in a status record; the rendered channel follows in
// an alpha packet, and replay lays that channel in as it was, without
// measuring any colour again.
#include "events/evntColorRange.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/ColorMask.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "events/EventPacket.h"
#include "events/evntMngr.h"
#include "events/evntPlayRead.h"
#include "events/evntRecord.h"
#include "image/channel.h"

bool CPaperEventRecorder::pushEventAlphaColorRange(CEventMngr& rec, int32_t layer, int32_t mask,
                                                   const SColorMask& param, const SPicCol* cols,
                                                   const TChannel& ch) {
    return rec.pushEventAlphaColorRange(layer, mask, param, cols, ch);
}

bool CEventMngr::pushEventAlphaColorRange(int32_t layer, int32_t mask, const SColorMask& param,
                                          const SPicCol* cols, const TChannel& ch) {
    if (curStatus != esRecording) return false;
    if (param.cnt < 0 || param.cnt > kColorRangeMaxColors || (param.cnt > 0 && !cols)) return false;
    // The alpha packet carries only the used part of the channel; an empty
    // one could not be replayed, so nothing is written for it.
    sRect used{};
    if (!ch.findRect(used)) return false;
    if (!writeAllStatus()) return false;
    const uint32_t n = uint32_t(sizeof(SColorMask) + sizeof(SPicCol) * size_t(param.cnt));
    std::vector<uint8_t> body(n);
    std::memcpy(body.data(), &param, sizeof param);
    if (param.cnt > 0) std::memcpy(body.data() + sizeof param, cols, sizeof(SPicCol) * size_t(param.cnt));
    SEvColorRangeHead head{};
    head.n = n;
    if (!writeStatusPacket(EVG_STATUS, EVS_COLOR_RANGE, &head, sizeof head, body.data(), n)) return false;
    return pushEventAlpha(layer, mask, 32, 0, 0, 0, 0, SEvPoint{0, 0}, ch);
}

bool playColorRangeAlpha(CEventMngr& m, const SEvAlphaHead& h) {
    TPaper* paper = m.ownerPaper;
    // The staged record is used once: a second alpha packet without its own
    // record is refused.
    std::vector<uint8_t> staged;
    staged.swap(m.playColorRange);
    if (!paper || staged.size() < sizeof(SColorMask)) return false;
    SColorMask param;
    std::memcpy(&param, staged.data(), sizeof param);
    if (param.cnt < 0 || param.cnt > kColorRangeMaxColors ||
        staged.size() != sizeof(SColorMask) + sizeof(SPicCol) * size_t(param.cnt))
        return false;
    std::vector<SPicCol> cols(size_t(param.cnt));
    if (param.cnt > 0)
        std::memcpy(cols.data(), staged.data() + sizeof param, sizeof(SPicCol) * size_t(param.cnt));

    if (uint64_t(h.packedSize) > h.n || h.n > m.playRemaining()) return false;
    const uint32_t end = m.playTopPos + h.n;
    std::vector<uint8_t> bytes;
    if (!playUnpackBox(m, h.packedSize, h.rawSize, h.box.w, h.box.h, bytes)) return false;
    if (!m.playSkip(end - m.playTopPos)) return false;

    const int32_t layer = evIndex16(h.layer), mask = evIndex16(h.idx2);
    const CLayerData* l = paper->getLayerData(layer);
    if (!l) return false;
    // Of the recorded parameters only the source decides anything here: the
    // size and place of the new mask.
    sSize size{};
    if (!colorRangeSourceSize(*paper, *l, param, size)) return false;
    const int64_t bx = h.box.x, by = h.box.y, bw = h.box.w, bh = h.box.h;
    if (bx < 0 || by < 0 || bx + bw > size.x || by + bh > size.y) return false;
    TChannel ch(size);
    if (!ch.isEnable()) return false;
    ch.PixelFill(0);
    for (int64_t y = 0; y < bh; ++y)
        std::memcpy(ch.seek(int32_t(bx), int32_t(by + y)), bytes.data() + size_t(y * bw), size_t(bw));
    return replaceMaskByColorRange(*paper, ch, layer, mask < 0 ? paper->getActiveMaskIndex() : mask, param,
                                   cols.data(), false);
}
