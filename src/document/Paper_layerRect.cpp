// TPaper: which part of the paper a layer, a set, a group of layers moving
// together or all visible layers cover, whether the selection covers any
// visible pixel, and the blend-mode event whose redraw area depends on them.
#include <algorithm>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "document/paperEventUtil.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"

using paper_util::growRect;

namespace {

// The content rectangle of a raster layer on the paper.
bool rasterPaperRect(const CLayerData& l, sRect& r) {
    if (!l.findRect(&r)) return false;
    offsetRect(r, -l.viewPos.x, -l.viewPos.y);
    return true;
}

// The text box as a rectangle.
sRect textBoxRect(const CLayerData& l) {
    return boxToRect(l.FTextBox);
}

// The text box's position with the size of the rendered text.
sRect textPaperRect(const CLayerData& l) {
    const TMTC* img = l.getTextImage(0);
    if (!img) return textBoxRect(l);
    return sRect{l.FTextBox.x, l.FTextBox.y, l.FTextBox.x + img->m_dwWidth, l.FTextBox.y + img->m_dwHeight};
}

// What a layer moving (or transformed) with another one adds: its content,
// a text layer its box.
bool movedContentRect(const CLayerData& l, bool textToo, sRect& r) {
    if (l.FLayerType == ltRaster) return rasterPaperRect(l, r);
    if (textToo && l.FLayerType == ltText) {
        r = textBoxRect(l);
        return true;
    }
    return false;
}

} // namespace

bool TPaper::calcLayerRect(int32_t index, sRect& rect, bool limit) const {
    const CLayerData* l = layerMngr->getLayer(index);
    if (!l) return false;
    bool found = false;
    switch (l->FLayerType) {
    case ltRaster:
        found = rasterPaperRect(*l, rect);
        break;
    case ltText:
        rect = textPaperRect(*l);
        found = true;
        break;
    case ltSetEnd: {
        const int32_t begin = layerMngr->getPairIndex(index);
        for (int32_t i = begin + 1; begin >= 0 && i < index; ++i) {
            sRect r;
            if (movedContentRect(*layerMngr->getLayer(i), true, r)) growRect(rect, found, r);
        }
        break;
    }
    default:
        return false;
    }
    if (found && limit && hasActiveMaskImage()) {
        // Cut, not intersected: a layer outside the selection leaves an
        // inverted rectangle, and the answer stays true.
        sRect m{0, 0, 0, 0};
        maskMngr->getActiveMask()->getMaskEnbRect(m);
        rect = {std::max(rect.x0, m.x0), std::max(rect.y0, m.y0), std::min(rect.x1, m.x1),
                std::min(rect.y1, m.y1)};
    }
    return found;
}

bool TPaper::calcLayerGroupRect(int32_t index, sRect& rect) const {
    const CLayerData* start = layerMngr->getLayer(index);
    if (!start) return false;
    rect = {0, 0, 0, 0};
    bool has = calcLayerRect(index, rect, false);
    // The group is the run of layers above with a deeper level: the first
    // layer at the start's level or below it ends the run.
    for (int32_t i = index + 1; i < getLayerCount(); ++i) {
        if (layerMngr->getLayer(i)->groupLevel <= start->groupLevel) break;
        sRect r;
        if (calcLayerRect(i, r, false)) growRect(rect, has, r);
    }
    return true;
}

namespace {

bool togetherRect(const CLayerMngr& lm, int32_t index, bool textToo, sRect& rect) {
    const CLayerData* l = lm.getLayer(index);
    if (!l || l->FLayerType == ltSetBegin) return false;
    bool has = false;
    for (int32_t i = 0; i < lm.Count(); ++i) {
        if (!lm.canMoveTogether(index, i)) continue;
        sRect r;
        if (movedContentRect(*lm.getLayer(i), textToo, r)) growRect(rect, has, r);
    }
    return has;
}

bool visibleLayer(const CLayerData& l) {
    return l.Visible() && l.Opacity() > 0;
}

} // namespace

bool TPaper::calcMoveLayerRect(int32_t index, sRect& rect) const {
    return togetherRect(*layerMngr, index, true, rect);
}

bool TPaper::calcTransformLayerRect(int32_t index, sRect& rect) const {
    return togetherRect(*layerMngr, index, false, rect);
}

void TPaper::calcAllViewLayerRect(sRect& rect) const {
    rect = paperRect();
    for (int32_t i = 0; i < getLayerCount();) {
        const CLayerData& l = *layerMngr->getLayer(i);
        sRect r;
        if (l.FLayerType == ltRaster) {
            if (visibleLayer(l) && rasterPaperRect(l, r)) extendRectByCorners(rect, r);
        } else if (l.FLayerType == ltText) {
            if (visibleLayer(l)) extendRectByCorners(rect, textPaperRect(l));
        } else if (l.FLayerType == ltSetBegin) {
            // A set with something visible clipped onto it counts whole.
            const int32_t end = layerMngr->getPairIndex(i);
            bool clippedVisible = false;
            for (int32_t m = 1; end >= 0 && m <= layerMngr->countClipMember(end); ++m)
                if (visibleLayer(*layerMngr->getLayer(end + m))) clippedVisible = true;
            if (clippedVisible) {
                if (calcLayerRect(end, r, false)) extendRectByCorners(rect, r);
                i = end;
            }
        }
        i += layerMngr->countClipMember(i) + 1;
    }
}

bool TPaper::hasOpaquePixelInSelectArea() const {
    const CMaskData* mask = maskMngr ? maskMngr->getActiveMask() : nullptr;
    sRect M;
    if (!maskHasImage(mask) || !mask->getMaskEnbRect(M)) return false;
    const int32_t active = ActiveLayer();
    for (int32_t i = 0; i < getLayerCount(); ++i) {
        const CLayerData& l = *layerMngr->getLayer(i);
        if (l.FLayerType != ltRaster || !layerMngr->canMoveTogether(active, i)) continue;
        sRect r;
        if (!calcLayerRect(i, r, false) || !intersectRect(r, M)) continue;
        for (int32_t y = r.y0; y < r.y1; ++y)
            for (int32_t x = r.x0; x < r.x1; ++x) {
                const uint32_t a = l.imageTC->getColor(x + l.viewPos.x, y + l.viewPos.y) >> 24;
                if (a != 0 && mask->maskTC->getColor(x + mask->viewPos.x, y + mask->viewPos.y) != 0)
                    return true;
            }
    }
    return false;
}

bool TPaper::EventLayerMode(int32_t index, TLayerMode mode, bool undo) {
    CLayerData* l = getLayerData(index);
    if (!l) return false;
    TMergeStopGuard hold(*this);
    const bool passSwitched =
        l->FLayerType == ltSetEnd && (l->Mode() == LM_PASSTHROUGH) != (mode == LM_PASSTHROUGH);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventLayerValue(*eventMngr, 16, index, mode);
        pushUndo(SUndoArg::lend(l), SUndoArg(int32_t(mode)), SUndoArg(0), udcnValueLayerMode);
    }
    l->setMode(mode);
    bool has = false;
    sRect r;
    if (calcLayerRect(index, r, false)) growRect(FLastUpdateRect, has, r);
    if (passSwitched) {
        // What is clipped onto the set is composed differently now.
        for (int32_t i = index + 1; i < getLayerCount(); ++i) {
            const CLayerData* u = getLayerData(i);
            if (u->FLayerType == ltSetEnd) break;
            if (u->FLayerType == ltSetBegin) {
                i = layerMngr->getPairIndex(i);
                u = getLayerData(i);
                if (!u) break;
            }
            if (!u->FClipped) break;
            if (calcLayerRect(i, r, false)) growRect(FLastUpdateRect, has, r);
        }
    }
    return true;
}
