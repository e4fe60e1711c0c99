// Replay of the free transforms: the packet's frame and options are handed
// to the document, which opens the transform itself and applies it.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "document/Paper.h"
#include "document/paperTransform.h"
#include "events/evntMngr.h"
#include "events/evntPlayRead.h"
#include "events/evntPlayTransform.h"
#include "platform/Bytes.h"

namespace {

// A frame never has more than ten points; a larger count is a damaged
// packet, refused before its points are read.
constexpr uint32_t kMaxFramePoints = 10;

// A frame point lies within reach of a paper (at most 32767 a side); one
// far beyond, or not a number, comes only from a damaged file.
constexpr float kReach = 16777216.0f;

bool playFramePoints(CEventMngr& m, uint32_t count, std::vector<sFPos>& out) {
    if (count > kMaxFramePoints || uint64_t(count) * 8 > m.playRemaining()) return false;
    std::vector<uint8_t> raw(size_t(count) * 8);
    if (count > 0 && !m.playRead(raw.data(), uint32_t(raw.size()))) return false;
    out.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t x = getLE32(raw.data() + 8 * i), y = getLE32(raw.data() + 8 * i + 4);
        sFPos p;
        std::memcpy(&p.x, &x, 4);
        std::memcpy(&p.y, &y, 4);
        if (!(std::fabs(p.x) <= kReach && std::fabs(p.y) <= kReach)) return false;
        out.push_back(p);
    }
    return true;
}

template <class R> STransformEventParam paramOf(const R& r) {
    STransformEventParam p;
    p.method = eTransformMethod(r.method);
    p.simple = r.simple != 0;
    p.target = eTransformTarget(r.target);
    p.mapping = eMappingMethod(r.mapping);
    p.ratio = r.ratio;
    p.version = r.version;
    return p;
}

} // namespace

bool playFreeTransformEx(CEventMngr& m, TPaper& paper, uint8_t code) {
    SEvFreeTransform r;
    if (!playRec(m, r)) return false;
    std::vector<sFPos> pts;
    if (!playFramePoints(m, r.count, pts)) return false;
    const STransformEventParam p = paramOf(r);
    // The layer packet carries a layer transform, the selection's packet a
    // transform of the selection, alone or with its layers.
    if ((code == 80) != (p.target == transTargetLayer)) return false;
    m.playUpdt |= updtRefresh | updtAnts | updtSelectWin;
    return eventFreeTransformEx(paper, nullptr, pts.data(), int32_t(pts.size()), p, false);
}

bool playSelectedLayersTransform(CEventMngr& m, TPaper& paper) {
    SEvLayersTransform r;
    if (!playRec(m, r)) return false;
    if (r.count > kMaxFramePoints) return false;
    std::vector<int32_t> list;
    if (!playIndexList(m, r.listLen, list)) return false;
    std::vector<sFPos> pts;
    if (!playFramePoints(m, r.count, pts)) return false;
    m.playUpdt |= updtRefresh | updtAnts | updtSelectWin;
    return eventSelectedLayersTransform(paper, nullptr, list, pts.data(), int32_t(pts.size()), paramOf(r),
                                        false);
}

bool playFreeTransformOld(CEventMngr& m, TPaper& paper, uint8_t code) {
    SEvFreeTransformOld r;
    if (!playRec(m, r)) return false;
    // Whole-pixel corners: the same reach, so that the pixel arithmetic
    // that follows stays within 32 bits.
    for (const SEvPoint& p : r.pt)
        if (std::abs(int64_t(p.x)) > int64_t(kReach) || std::abs(int64_t(p.y)) > int64_t(kReach))
            return false;
    m.playUpdt |= updtRefresh | updtAnts | updtSelectWin;
    return eventFreeTransform(paper, evFPos(r.pt[0]), evFPos(r.pt[1]), evFPos(r.pt[2]), evFPos(r.pt[3]),
                              r.option != 0, code);
}
