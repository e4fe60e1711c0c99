// The drag tools on the canvas: moving layers, moving the selection, moving
// the selected pixels of the layers, the gradient line and the crop box. Moves stay pending in the window
// (the layers and the mask are shown at their new place without recording) so that several drags and
// arrow-key nudges add up to one recorded move; the move is recorded when a command, a stroke or another
// tool's press needs the document. The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "controls/cursors.h"
#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/mask2.h"
#include "document/paperSelectMove.h"
#include "platform/UiServices.h"
#include "platform/qt/winUty.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"
#include "view/figureGeom.h"

namespace {
constexpr int32_t VK_SHIFT_ = 0x10, VK_MENU_ = 0x12;
constexpr uint32_t VK_RETURN_ = 0x0D;
// Shown while a move waits to be recorded, whichever tool is chosen: the
// move tool's own button says it too, but only while that tool is shown.
constexpr const char* kMovePendingText = "移動は未確定です（Enterキーまたは次の操作で確定）";
// Every attribute of each layer follows it into the cropped paper.
constexpr int32_t kCropCopyMode = 3;

bool keyHeld(int32_t vk) {
    return GetKeyState(vk) < 0;
}

bool isTransformKind(eDRAGMODE dm) {
    return dm == DRAGMODE_TRANSFORM_SELECT || dm == DRAGMODE_TRANSFORM_LAYER ||
           dm == DRAGMODE_TRANSFORM_SELECT_WITH_LAYER;
}

bool isMoveKind(eDRAGMODE dm) {
    return dm == DRAGMODE_MOVE_LAYER || dm == DRAGMODE_MOVE_SELECT || dm == DRAGMODE_MOVE_LAYERSELECT;
}

void growRect(sRect& r, const sRect& by) {
    if (by.x1 <= by.x0 || by.y1 <= by.y0) return;
    if (r.x1 <= r.x0 || r.y1 <= r.y0) {
        r = by;
        return;
    }
    r.x0 = std::min(r.x0, by.x0);
    r.y0 = std::min(r.y0, by.y0);
    r.x1 = std::max(r.x1, by.x1);
    r.y1 = std::max(r.y1, by.y1);
}

sRect shifted(sRect r, int32_t dx, int32_t dy) {
    r.x0 += dx;
    r.x1 += dx;
    r.y0 += dy;
    r.y1 += dy;
    return r;
}

QPolygonF viewPolygon(const TViewGeom& view, const std::vector<sFPos>& pts, int32_t n) {
    QPolygonF poly;
    for (int32_t i = 0; i < n && size_t(i) < pts.size(); ++i) {
        const sFPos v = view.PaperPos2ViewPos(pts[size_t(i)], 0);
        poly << QPointF(v.x, v.y);
    }
    return poly;
}
} // namespace

// ---- shared ----

bool TDrawWindow::dragMode(eDRAGMODE& dm) const {
    return toolSubKindToDragMode(dm, drawWinPalette().toolSubKind());
}

void TDrawWindow::calcViewBound(sPos& pos, bool left) const {
    const int32_t z = std::max(1, int32_t(std::floor(GetZoomLevel())));
    if (z < 2) return;
    // The grid is the one the paper's pixels are shown on: it runs through
    // the view point of the paper's corner, which the scroll position and
    // the window's size put anywhere, so a bare multiple of z would fall
    // inside a pixel. Floored, so that points left of or above the corner
    // (an auto-scrolling drag) keep the same grid.
    const sPos o = view.PaperPos2ViewPosInt(sPos{0, 0}, 0);
    auto snap = [z](int32_t v, int32_t origin) {
        const int32_t d = v - origin;
        return origin + (d >= 0 ? d / z : -((-d + z - 1) / z)) * z;
    };
    pos.x = snap(pos.x, o.x);
    pos.y = snap(pos.y, o.y);
    if (!left) {
        pos.x -= z + 1;
        pos.y -= z + 1;
    }
}

sPos TDrawWindow::dragDelta(TShiftState Shift, const sPos& pos) const {
    // Both ends sit on the zoomed pixel grid, so that when zoomed in the
    // dragged pixels follow the one under the pointer: a press near a
    // pixel's right edge moves by one as soon as the pointer enters the
    // next pixel, not a whole pixel's width later.
    sPos to = pos;
    calcViewBound(to, true);
    // Paper positions take the view's turn and mirror into account.
    const sFPos a = view.ViewPos2PaperPos(FFirstPos, 0), b = view.ViewPos2PaperPos(to, 0);
    sPos d{int32_t(b.x - a.x), int32_t(b.y - a.y)};
    if (Shift & ssShift) {
        if (std::abs(d.x) >= std::abs(d.y))
            d.y = 0;
        else
            d.x = 0;
    }
    return d;
}

bool TDrawWindow::createDragObject(eDRAGMODE dm) {
    if (!paper) return false;
    FLayerPosList.clear();
    FDragObjectRect = FDragObjectHoldRect = sRect{0, 0, 0, 0};
    const CMaskData* mask = paper->getActiveMaskData();
    if (mask) FOrgObjectPos = mask->viewPos;
    const bool maskImage = paper->hasActiveMaskImage();
    if (dm == DRAGMODE_MOVE_SELECT) {
        sRect r;
        if (!maskImage || !mask->getMaskEnbRect(r)) return false;
        FDragObjectRect = FDragObjectHoldRect = r;
    } else if (dm == DRAGMODE_MOVE_LAYER_SELECTAREA) {
        // The document previews the selected pixels at their new place
        // until the move is committed.
        sRect r;
        if (!maskImage || !mask->getMaskEnbRect(r) || r.x1 <= r.x0 || r.y1 <= r.y0) return false;
        if (!startMoveLayerSelectArea(*paper, false)) return false;
        FDragObjectRect = FDragObjectHoldRect = r;
    } else {
        if (dm == DRAGMODE_MOVE_LAYERSELECT && !maskImage) dm = DRAGMODE_MOVE_LAYER;
        // From the top down, as the layers are drawn over each other.
        for (int32_t i = paper->getLayerCount() - 1; i >= 0; --i) {
            if (!paper->CanDragMove(i)) continue;
            const CLayerData* l = paper->getLayerData(i);
            if (!l) continue;
            if (l->FLayerType == ltText)
                FLayerPosList.push_back({i, TPoint{l->FTextBox.x, l->FTextBox.y}});
            else if (l->FLayerType == ltRaster)
                FLayerPosList.push_back({i, l->viewPos});
        }
        if (FLayerPosList.empty()) return false;
        sRect r;
        if (paper->calcMoveLayerRect(paper->ActiveLayer(), r)) FDragObjectRect = FDragObjectHoldRect = r;
        if (dm == DRAGMODE_MOVE_LAYERSELECT && mask->getMaskEnbRect(r)) {
            growRect(FDragObjectRect, r);
            FDragObjectHoldRect = FDragObjectRect;
        }
    }
    FDragObjectType = dm;
    FDragMoveObjectOffsetX = FDragMoveObjectOffsetY = 0;
    m_dragShownX = m_dragShownY = 0;
    FDrawWindowState |= stMoveObject;
    // The pending move is a change: what was undone cannot come back over it.
    paper->disposeRedo();
    return true;
}

void TDrawWindow::placeDragObject(int32_t dx, int32_t dy) {
    if (!paper || !hasDragMoveObject()) return;
    if (dx == m_dragShownX && dy == m_dragShownY) return;
    if (FDragObjectType == DRAGMODE_MOVE_LAYER_SELECTAREA) {
        // Only the mover's preview follows the pointer: the selection moves
        // when the button is released (addDragStep).
        const int32_t hx = dx - FDragMoveObjectOffsetX, hy = dy - FDragMoveObjectOffsetY;
        mouseHoldMoveLayerSelectArea(*paper, hx, hy);
        const sRect at = shifted(FDragObjectHoldRect, hx, hy);
        growRect(FDragObjectRect, at);
        m_dragShownX = dx;
        m_dragShownY = dy;
        const sBox box = view.PaperBox2ViewBox(rectToBox(FDragObjectRect), 0);
        UpdatePaperView(&box, true);
        update();
        return;
    }
    {
        TMergeStopGuard hold(*paper);
        if (FDragObjectType != DRAGMODE_MOVE_SELECT) {
            for (const SLayerMoveInfo& m : FLayerPosList) {
                CLayerData* l = paper->getLayerData(m.idx);
                if (!l) continue;
                if (l->FLayerType == ltText) {
                    l->FTextBox.x = m.viewPos.x + dx;
                    l->FTextBox.y = m.viewPos.y + dy;
                } else {
                    // A raster layer's offset runs against its position.
                    l->viewPos = TPoint{m.viewPos.x - dx, m.viewPos.y - dy};
                }
            }
        }
        if (FDragObjectType == DRAGMODE_MOVE_SELECT || FDragObjectType == DRAGMODE_MOVE_LAYERSELECT)
            paper->eventMoveActiveMask(dx - m_dragShownX, dy - m_dragShownY, false);
    }
    growRect(FDragObjectRect, shifted(FDragObjectHoldRect, dx - m_dragShownX, dy - m_dragShownY));
    FDragObjectHoldRect = shifted(FDragObjectHoldRect, dx - m_dragShownX, dy - m_dragShownY);
    m_dragShownX = dx;
    m_dragShownY = dy;
    const sBox box = view.PaperBox2ViewBox(rectToBox(FDragObjectRect), 0);
    UpdatePaperView(&box, true);
    update();
}

void TDrawWindow::addDragStep(int32_t dx, int32_t dy) {
    if (FDragObjectType == DRAGMODE_MOVE_LAYER_SELECTAREA) {
        // The selection moves now (not recorded); the layers' pixels move
        // once, when the object is committed.
        if (!mouseUpMoveLayerSelectArea(*paper, dx, dy)) return;
        FDragObjectHoldRect = shifted(FDragObjectHoldRect, dx, dy);
        growRect(FDragObjectRect, FDragObjectHoldRect);
        FDragMoveObjectOffsetX += dx;
        FDragMoveObjectOffsetY += dy;
        m_dragShownX = FDragMoveObjectOffsetX;
        m_dragShownY = FDragMoveObjectOffsetY;
        const sBox box = view.PaperBox2ViewBox(rectToBox(FDragObjectRect), 0);
        UpdatePaperView(&box, true);
        update();
        StartMergeThread(&FDragObjectRect, false);
        drawWinPalette().setDragObjectMode(true);
        drawWinHost().outputStatusHint(kMovePendingText);
        setModified(true);
        showInfomation(float(FDragMoveObjectOffsetX), float(FDragMoveObjectOffsetY), 4);
        return;
    }
    placeDragObject(FDragMoveObjectOffsetX + dx, FDragMoveObjectOffsetY + dy);
    FDragMoveObjectOffsetX += dx;
    FDragMoveObjectOffsetY += dy;
    showInfomation(float(FDragMoveObjectOffsetX), float(FDragMoveObjectOffsetY), 4);
    StartMergeThread(&FDragObjectRect, false);
    drawWinPalette().setDragObjectMode(true);
    drawWinHost().outputStatusHint(kMovePendingText);
    setModified(true);
}

bool TDrawWindow::dragMoveObjectExecute() {
    if (!hasDragMoveObject() || !paper) return true;
    const int32_t dx = FDragMoveObjectOffsetX, dy = FDragMoveObjectOffsetY;
    // Everything goes back where it was, then moves once, recorded. The
    // document puts back the selection an area move carried.
    if (FDragObjectType != DRAGMODE_MOVE_LAYER_SELECTAREA) placeDragObject(0, 0);
    FDrawWindowState &= ~stMoveObject;
    FDragMoveObjectOffsetX = FDragMoveObjectOffsetY = 0;
    bool ok = true;
    if (dx != 0 || dy != 0) {
        switch (FDragObjectType) {
        case DRAGMODE_MOVE_SELECT:
            ok = paper->eventMoveActiveMask(dx, dy, true);
            break;
        case DRAGMODE_MOVE_LAYER_SELECTAREA: {
            TWaitCursor wait;
            ok = endMoveLayerSelectArea(*paper);
            if (ok) growRect(FDragObjectRect, paper->LastUpdateRect());
            if (!ok) showWarningBox(kLayerMoveFailedText);
            break;
        }
        case DRAGMODE_MOVE_LAYER:
        case DRAGMODE_MOVE_LAYERSELECT: {
            TWaitCursor wait;
            ok = paper->MoveLayers(dx, dy, FDragObjectType == DRAGMODE_MOVE_LAYERSELECT, true);
            if (!ok) showWarningBox(kLayerMoveFailedText);
            break;
        }
        default:
            ok = false;
            break;
        }
        if (ok) setModified(true);
    } else if (FDragObjectType == DRAGMODE_MOVE_LAYER_SELECTAREA) {
        cancelMoveLayerSelectArea(*paper);
    }
    FLayerPosList.clear();
    const sBox box = view.PaperBox2ViewBox(rectToBox(FDragObjectRect), 0);
    UpdatePaperView(&box, true);
    update();
    StartMergeThread(&FDragObjectRect, true);
    drawWinPalette().UpdateLayerView();
    drawWinPalette().UpdateMaskView();
    drawWinPalette().setDragObjectMode(false);
    drawWinHost().outputStatusHint("");
    return ok;
}

// ---- handlers ----

void TDrawWindow::dragLDown(TShiftState Shift, const sPos* pos) {
    eDRAGMODE dm;
    FCanDrag = true;
    if (!pos || !paper || !dragMode(dm)) {
        FCanDrag = false;
        return;
    }
    if (isTransformKind(dm)) return transformLDown(Shift, pos);
    const sFPos fp = view.ViewPos2PaperPos(*pos, 0);
    const sPos pp{int32_t(std::floor(fp.x)), int32_t(std::floor(fp.y))};
    const int32_t level = GetImageIndex();
    switch (dm) {
    case DRAGMODE_MOVE_LAYER:
    case DRAGMODE_MOVE_LAYERSELECT: {
        // A pending move of selected pixels goes on wherever the press is.
        if (dm == DRAGMODE_MOVE_LAYER && hasDragMoveObject() &&
            FDragObjectType == DRAGMODE_MOVE_LAYER_SELECTAREA) {
            tmpPos2 = pp;
            break;
        }
        if (appProfile().layerMoveClickSelect) {
            const int32_t top = paper->getTopLevelLayerIndex(pp.x, pp.y);
            if (top < 0) {
                FCanDrag = false;
                return;
            }
            if (top != paper->ActiveLayer()) {
                if (!dragMoveObjectExecute()) {
                    FCanDrag = false;
                    return;
                }
                paper->EventLayerActive(getActiveFlow(), top);
                drawWinPalette().UpdateLayerView();
            }
        }
        bool inSelection = false;
        if (dm == DRAGMODE_MOVE_LAYER && paper->hasActiveMaskImage()) {
            const sPos at = view.ViewPos2PaperPosInt(*pos, level);
            if (paper->getViewMaskValue(at.x, at.y, level) > 127) {
                // Inside the selection only the selected pixels move; with
                // nothing opaque there the press moves nothing.
                if (!paper->hasOpaquePixelInSelectArea()) {
                    FCanDrag = false;
                    return;
                }
                inSelection = true;
            }
        }
        // A pending move of another kind is recorded before this one starts.
        const eDRAGMODE kind = inSelection ? DRAGMODE_MOVE_LAYER_SELECTAREA
                               : dm == DRAGMODE_MOVE_LAYERSELECT && paper->hasActiveMaskImage()
                                   ? DRAGMODE_MOVE_LAYERSELECT
                                   : DRAGMODE_MOVE_LAYER;
        if (hasDragMoveObject() && FDragObjectType != kind && !dragMoveObjectExecute()) {
            FCanDrag = false;
            return;
        }
        if (!hasDragMoveObject() && !createDragObject(kind)) {
            FCanDrag = false;
            return;
        }
        tmpPos2 = pp;
        break;
    }
    case DRAGMODE_MOVE_SELECT:
        if (hasDragMoveObject() && FDragObjectType != DRAGMODE_MOVE_SELECT && !dragMoveObjectExecute()) {
            FCanDrag = false;
            return;
        }
        if (!hasDragMoveObject() && !createDragObject(dm)) {
            FCanDrag = false;
            return;
        }
        break;
    case DRAGMODE_GRADATION:
    case DRAGMODE_CROP:
        if (!dragMoveObjectExecute()) {
            FCanDrag = false;
            return;
        }
        FFirstFPos = FLastFPos = fp;
        startPointList(fp);
        FIsClosedLine = dm == DRAGMODE_CROP;
        tmpFPos = fp;
        showInfomation(fp.x, fp.y, 2);
        break;
    default:
        // The free transform's handles belong to the transform.
        FCanDrag = false;
        return;
    }
    FLastpos = *pos;
    // A move's delta is measured from the press on the zoomed pixel grid.
    if (isMoveKind(dm)) calcViewBound(FFirstPos, true);
    tmpPos = pp;
    drawWinHost().setCursorPos(pp);
    // A move shows how far its object has gone so far.
    if (isMoveKind(dm)) showInfomation(float(FDragMoveObjectOffsetX), float(FDragMoveObjectOffsetY), 4);
}

void TDrawWindow::dragLHold(TShiftState Shift, const sPos* pos) {
    eDRAGMODE dm;
    if (!pos || !paper || !FCanDrag || !dragMode(dm)) return;
    if (isTransformKind(dm)) return transformLHold(Shift, pos);
    const sFPos fp = view.ViewPos2PaperPos(*pos, 0);
    if (dm == DRAGMODE_GRADATION || dm == DRAGMODE_CROP) {
        if (fp == FLastFPos) return;
        commonMouseMove(Shift, pos);
        if (dm == DRAGMODE_GRADATION) {
            sFPos q = fp;
            correctLinePos(FFirstFPos, q);
            fposNum = 2;
            fposList[1] = q;
            tmpFPos2 = q;
        } else {
            sFPos c[4];
            figureBox(FFirstFPos, fp, isConstrainKey(), false, c);
            setPointList(std::vector<sFPos>(c, c + 4));
            tmpFPos2 = c[2];
        }
        showInfomation(tmpFPos2.x - tmpFPos.x, tmpFPos2.y - tmpFPos.y, 3);
        FLastFPos = fp;
        refreshGlyph();
        startAutoScroll();
        return;
    }
    if (*pos == FLastpos) return;
    commonMouseMove(Shift, pos);
    if (!isMoveKind(dm) || !hasDragMoveObject()) return;
    const sPos d = dragDelta(Shift, *pos);
    placeDragObject(FDragMoveObjectOffsetX + d.x, FDragMoveObjectOffsetY + d.y);
    showInfomation(float(FDragMoveObjectOffsetX + d.x), float(FDragMoveObjectOffsetY + d.y), 4);
    FLastpos = *pos;
    FDrawWindowState |= stDirty;
    startAutoScroll();
}

void TDrawWindow::dragLUp(TShiftState Shift, const sPos* pos) {
    eDRAGMODE dm;
    const bool glyph = FDrawWindowState & stShowGlyph;
    FDrawWindowState &= ~(stShowGlyph | stDirty);
    if (!pos || !paper || !FCanDrag || !dragMode(dm)) {
        if (glyph) update();
        return;
    }
    if (isTransformKind(dm)) return transformLUp(Shift, pos);
    restoreSmoothZoom();
    const sFPos fp = view.ViewPos2PaperPos(*pos, 0);
    const bool oldKeys = appProfile().UseOldShortCut;
    if (dm == DRAGMODE_GRADATION) {
        if (fp == FFirstFPos) {
            update();
            return;
        }
        sFPos q = fp;
        correctLinePos(FFirstFPos, q);
        const sFPos o = layerOffset();
        const bool pointsOnly = keyHeld(oldKeys ? VK_SHIFT_ : VK_MENU_);
        paper->dispatchGradType();
        if (paper->eventLayerGradation(getActiveFlow(), paper->ActiveLayer(),
                                       sFPos{FFirstFPos.x + o.x, FFirstFPos.y + o.y},
                                       sFPos{q.x + o.x, q.y + o.y}, pointsOnly, true)) {
            if (!pointsOnly) editDone(true);
        }
        update();
        return;
    }
    if (dm == DRAGMODE_CROP) {
        if (fp == FFirstFPos) {
            update();
            return;
        }
        sFPos a = FFirstFPos, b = fp;
        if (isConstrainKey()) constrainSquare(a, b);
        sRect r{int32_t(std::min(a.x, b.x)), int32_t(std::min(a.y, b.y)), int32_t(std::max(a.x, b.x)),
                int32_t(std::max(a.y, b.y))};
        // Beyond the paper only with Alt: the canvas then grows.
        if (!keyHeld(oldKeys ? VK_SHIFT_ : VK_MENU_) && !intersectRect(r, paper->paperRect())) {
            update();
            return;
        }
        if (r.x1 - r.x0 > 0 && r.y1 - r.y0 > 0 &&
            paper->eventEditCrop2(getActiveFlow(), paper->ActiveLayer(), rectToBox(r), true, kCropCopyMode)) {
            setModified(true);
            paperResized();
            MoveToCenter();
            UpdatePaperView(nullptr, true);
            if (FMergeThread) FMergeThread->SetResizePreview(true);
            StartMergeThread(&paper->LastUpdateRect(), true);
        }
        update();
        return;
    }
    if (!isMoveKind(dm) || !hasDragMoveObject()) return;
    const sPos d = dragDelta(Shift, *pos);
    if (d.x == 0 && d.y == 0) {
        // Nothing moved: whatever a hold showed goes back.
        if (FDragObjectType == DRAGMODE_MOVE_LAYER_SELECTAREA) m_dragShownX = m_dragShownY = INT32_MIN;
        placeDragObject(FDragMoveObjectOffsetX, FDragMoveObjectOffsetY);
        return;
    }
    addDragStep(d.x, d.y);
}

void TDrawWindow::dragDblClk(TShiftState Shift, const sPos* pos) {
    eDRAGMODE dm;
    if (FTransformer && dragMode(dm) && isTransformKind(dm)) {
        // The button of the double click is still down: the end waits for it.
        FDrawWindowState &= ~stLBtn;
        transformEnd(true);
        return;
    }
    commonDblClk(Shift, pos);
}

void TDrawWindow::dragMouseMove(TShiftState Shift, const sPos* pos) {
    eDRAGMODE dm;
    if (dragMode(dm) && isTransformKind(dm)) return transformMouseMove(Shift, pos);
    commonMouseMove(Shift, pos);
    if (!pos || !paper || !dragMode(dm) || dm != DRAGMODE_MOVE_LAYER) return;
    eSYSMODE mode;
    int32_t sub;
    if (drawWinPalette().CheckSysMode(mode, sub) && !(mode == SYSMODE_DRAG && sub == DRAGMODE_MOVE_LAYER))
        return;
    int32_t cursor = 26;
    if (hasDragMoveObject() && FDragObjectType == DRAGMODE_MOVE_LAYER_SELECTAREA) {
        cursor = 55;
    } else if (paper->hasActiveMaskImage()) {
        const int32_t level = GetImageIndex();
        const sPos at = view.ViewPos2PaperPosInt(*pos, level);
        if (paper->getViewMaskValue(at.x, at.y, level) >= 128) cursor = 55;
    }
    FCursorNumber = cursor;
    if (isToolCursor(cursor))
        setCursor(toolCursor(cursor));
    else
        unsetCursor();
}

bool TDrawWindow::layerMoveKey(uint32_t vkey) {
    sPos step;
    if (!arrowKeyDelta(int32_t(vkey), &step)) return false;
    if (FDrawWindowState & (stLBtn | stRBtn)) return true;
    eDRAGMODE dm;
    if (!paper || !dragMode(dm)) return true;
    if (keyHeld(VK_SHIFT_)) step = sPos{step.x * 10, step.y * 10};
    if (!hasDragMoveObject()) {
        if (dm == DRAGMODE_MOVE_LAYER && paper->hasActiveMaskImage()) {
            // The selected pixels alone move; nothing opaque there, nothing
            // to move.
            if (!paper->hasOpaquePixelInSelectArea() || !createDragObject(DRAGMODE_MOVE_LAYER_SELECTAREA))
                return true;
        } else if (!createDragObject(dm)) {
            return true;
        }
    } else if (FDragObjectType == DRAGMODE_MOVE_SELECT) {
        if (!dragMoveObjectExecute() || !createDragObject(dm)) return true;
    }
    addDragStep(step.x, step.y);
    return true;
}

void TDrawWindow::dragKeyDown(uint32_t vkey, uint32_t) {
    eDRAGMODE dm;
    if (!dragMode(dm)) return;
    if (isTransformKind(dm)) {
        transformKeyDown(vkey);
        return;
    }
    if (enterCommitsMove(vkey)) return;
    if (dm == DRAGMODE_MOVE_LAYER || dm == DRAGMODE_MOVE_LAYERSELECT) layerMoveKey(vkey);
}

bool TDrawWindow::enterCommitsMove(uint32_t vkey) {
    // Enter applies a pending move as it applies a free transform.
    if (vkey != VK_RETURN_ || !hasDragMoveObject() || (FDrawWindowState & (stLBtn | stRBtn | stMBtn)))
        return false;
    dragMoveObjectExecute();
    return true;
}

bool TDrawWindow::selectArrowKey(uint32_t vkey) {
    sPos step;
    if (!arrowKeyDelta(int32_t(vkey), &step)) return false;
    if ((FDrawWindowState & (stLBtn | stRBtn | stMBtn)) || inMultiSelect()) return false;
    if (!paper) return true;
    if (keyHeld(VK_SHIFT_)) step = sPos{step.x * 10, step.y * 10};
    if (hasDragMoveObject() && FDragObjectType != DRAGMODE_MOVE_SELECT) {
        dragMoveObjectExecute();
        return true;
    }
    if (!hasDragMoveObject() && !createDragObject(DRAGMODE_MOVE_SELECT)) return true;
    addDragStep(step.x, step.y);
    return true;
}

void TDrawWindow::dragShow(QPainter& p) {
    eDRAGMODE dm;
    if (fposList.empty() || !dragMode(dm) || !(FDrawWindowState & stShowGlyph)) return;
    if (dm != DRAGMODE_GRADATION && dm != DRAGMODE_CROP) return;
    const QPolygonF poly = viewPolygon(view, fposList, fposNum);
    if (poly.size() < 2) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (dm == DRAGMODE_CROP) {
        p.setPen(QPen(QColor(0, 0, 0), 1));
        p.setBrush(QColor(128, 128, 128, 96));
        p.drawPolygon(poly);
    } else {
        p.setBrush(Qt::NoBrush);
        for (int pass = 0; pass < 2; ++pass) {
            QPen pen(pass == 0 ? QColor(255, 255, 255) : QColor(0, 0, 0), 1);
            if (pass == 1) pen.setStyle(Qt::DashLine);
            p.setPen(pen);
            p.drawPolyline(poly);
        }
    }
    p.restore();
}
