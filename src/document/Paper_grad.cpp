// TPaper: the document's gradient, its points and kind, and the colour stops
// it renders.
#include "document/Paper.h"
#include "events/evntMngr.h"
#include "paint/gradMngr.h"
#include "paint/gradate.h"

namespace {

// A coordinate shifted into 16.16 the way a 32-bit shift does, wrapping
// instead of overflowing for points beyond 32767 pixels.
int32_t toFixShift(int32_t v) {
    // At 40000 the product 2621440000 exceeds the signed range, so the result wraps to
    // -1673527296.
    return int32_t(uint32_t(v) << 16);
}

int32_t toFixRound(float v) {
    // The product is formed in double, so the float's fraction survives until Round: 1.5 becomes
    // 98304.
    return int32_t(Round(double(v) * 65536.0));
}

} // namespace

void TPaper::setGradation(const sPos& p0, const sPos& p1) {
    setGradationFX(sPos{toFixShift(p0.x), toFixShift(p0.y)}, sPos{toFixShift(p1.x), toFixShift(p1.y)});
}

void TPaper::setGradation(const sFPos& p0, const sFPos& p1) {
    setGradationFX(sPos{toFixRound(p0.x), toFixRound(p0.y)}, sPos{toFixRound(p1.x), toFixRound(p1.y)});
}

// Both setGradation overloads end here with 16.16 points; without a gradient the points are
// dropped.
void TPaper::setGradationFX(const sPos& p0, const sPos& p1) {
    if (m_grad) m_grad->setPos(p0, p1);
}

// Both outputs are written even on failure, as zero points.
bool TPaper::getGradationFX(sPos& p0, sPos& p1) const {
    if (!m_grad) {
        p0 = p1 = sPos{0, 0};
        return false;
    }
    m_grad->getPosFX(p0, p1);
    return true;
}

// Copies just these four fields; without a gradient attr keeps the caller's values.
void TPaper::getGradType(SGradAttr& attr) const {
    if (!m_grad) return;
    const SGradAttr& a = m_grad->getGradAttr();
    attr.gradType = a.gradType;
    attr.gradMap = a.gradMap;
    attr.gradRep = a.gradRep;
    attr.gradRepCnt = a.gradRepCnt;
}

// Changing the kind also rebinds the colour stops, and the group handed over may be null.
bool TPaper::setGradType(uint8_t gt, uint8_t gm, uint8_t gr, int32_t rep) {
    if (!m_grad) return false;
    m_grad->setGradGroup(getCurGradColorGroup());
    return m_grad->setGradType(gt, gm, gr, rep);
}

// The modified gradient wins over the active one, the same order getCurGradColorGroup uses, so
// kind and stops match; during playback, though, the stops come from the event manager.
bool TPaper::dispatchGradType() {
    const CGradMngr* mngr = paperHost().gradMngr();
    const CGradObj* g = mngr ? mngr->getModifiedGrad() : nullptr;
    if (!g && mngr) g = mngr->getActiveGrad();
    if (!g) return dispatchDefaultGradType();
    return setGradType(g->attr.gradType, g->attr.gradMap, g->attr.gradRep, g->attr.gradRepCnt);
}

bool TPaper::dispatchDefaultGradType() {
    return setGradType(gtLinear, gmNormal, grTimes, 1);
}

// The caller gets a borrowed pointer. A gradient manager without a gradient yields null and does
// not fall back to the palette.
CColorSlotGroup* TPaper::getCurGradColorGroup() const {
    if (eventMngr && eventMngr->isPlaying()) return eventMngr->curGradGroup.get();
    IPaperHost& host = paperHost();
    if (CGradMngr* mngr = host.gradMngr()) {
        CGradObj* g = mngr->getModifiedGrad();
        if (!g) g = mngr->getActiveGrad();
        return g ? &g->crsg : nullptr;
    }
    IToolPalette* palette = host.toolPalette();
    return palette ? palette->SelectColorSlotGroupRef() : nullptr;
}

uint32_t TPaper::calcGradColor(const sPos& pos) const {
    return m_grad ? m_grad->getColor(pos.x, pos.y) : 0;
}
