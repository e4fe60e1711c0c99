// Whether a command may change the document now, whether the tools may act
// on the active layer, the cursor of the tool in force, and undo and redo as
// the window runs them (with the refresh each kind of step needs).
//
// Every refusal is silent: the command answers false and changes nothing;
// the actions ask the same questions for their enabled state.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QCursor>

#include "controls/cursors.h"
#include "document/Layer.h"
#include "document/mask2.h"
#include "document/undoUty.h"
#include "platform/processInfo.h"
#include "platform/qt/msgBox.h"
#include "settings/appPrf.h"
#include "text/fontTextEditor.h"
#include "view/DrawWin.h"

bool TDrawWindow::canAcceptEditCmd(bool netOK, bool playOK, bool needPause, bool ACheckStroking) {
    // A single click waiting for the merge finishes before anything else.
    bool ok = paper && !m_singleBusy && !renderMode && !paper->isPaintLevelQs1() && !FSavingToFile &&
              !FLoadingFromFile;
    if (ok && ACheckStroking) ok = !isStrokingNow();
    if (ok && m_eventPlaying) ok = playOK && (!needPause || isEventPlayPaused());
    if (ok && !netOK) ok = paper->paperMode() == PM_NORMAL;
    if (ok) syncObjects();
    return ok;
}

bool TDrawWindow::syncObjects() {
    if (paper) paper->syncStroke();
    return true;
}

TToolSubKind TDrawWindow::toolSubKindInForce() const {
    const IDrawWinPalette& pal = drawWinPalette();
    eSYSMODE mode;
    int32_t sub;
    if (pal.CheckSysMode(mode, sub)) {
        const uint8_t k = sysModeToToolSubKind(mode, uint8_t(sub));
        if (k != TOOL_SUB_KIND_NONE) return TToolSubKind(k);
    }
    return pal.toolSubKind();
}

bool TDrawWindow::canUseTools() const {
    if (FLoadingFromFile || FSavingToFile || !paper) return false;
    if (paper->getLayerCount() == 0) return true;
    const CLayerData* l = paper->getActiveLayerData();
    if (l && l->isDrawable()) return true;
    // A layer set or another undrawable layer is active: only the tools
    // that leave its pixels alone.
    const TToolSubKind k = toolSubKindInForce();
    const int32_t code = toolSubKindToSubCode(k);
    switch (toolSubKindToSysMode(k)) {
    case SYSMODE_PAINT:
    case SYSMODE_DRAW:
    case SYSMODE_FILL:
        return false;
    case SYSMODE_SINGLE:
        return code == SINGLE_MAGIC_WAND || code > SINGLE_SEED_ERASE;
    case SYSMODE_DRAG:
        return code != DRAGMODE_GRADATION;
    default:
        return true;
    }
}

bool TDrawWindow::isMaskEnable(int32_t midx) const {
    if (!paper || !paper->isMaskEnabled()) return false;
    const CMaskData* m = midx < 0 ? paper->getActiveMaskData() : paper->getMaskData(midx);
    return m && m->hasMask();
}

bool TDrawWindow::canEditActiveLayerAlpha() const {
    const CLayerData* l = paper ? paper->getActiveLayerData() : nullptr;
    return l && l->LayerType() == ltRaster && !l->MaskProtected();
}

bool TDrawWindow::canMaskProtect() const {
    return paper && paper->CanSelectedLayersMaskProtect();
}

bool TDrawWindow::SelectedLayersIsProtectedMask() const {
    return paper && paper->SelectedLayersIsProtectedMask();
}

// ---- the cursor ----

void TDrawWindow::UpdateControls(int32_t X, int32_t Y) {
    IDrawWinPalette& pal = drawWinPalette();
    const CAppProfile& prof = appProfile();
    const TToolSubKind k = toolSubKindInForce();
    int32_t cursor;
    if (!canUseTools()) {
        cursor = 56;
    } else if (k == tskDrawLocus) {
        TPaintMode pm;
        if (prof.BrushGhost && !prof.ShowGhostCenter)
            cursor = -1; // the brush outline alone shows the brush
        else if (toolDetailToPaintMode(pm, pal.toolDetail()))
            cursor = pal.brushCursor(pm);
        else
            cursor = 5;
    } else if (FTransformer && isFreeTransform()) {
        cursor = transformCursor(sPos{X, Y});
    } else if (k == tskFillText || k == tskSelectText) {
        cursor = textCursor(sPos{X, Y});
    } else {
        cursor = pal.toolCursor(k);
        if (FGhostVis && k != tskChangePenSize) EraseBrushGhost();
    }
    FCursorNumber = cursor;
    if (cursor < 0)
        setCursor(Qt::BlankCursor);
    else if (isToolCursor(cursor))
        setCursor(toolCursor(cursor));
    else
        unsetCursor();
    updateViewDial(sPos{X, Y});
}

void TDrawWindow::UpdateControls() {
    const sPos c = cursorClientPos();
    UpdateControls(c.x, c.y);
}

// ---- undo and redo ----

bool TDrawWindow::canUndo() const {
    return paper && paper->CanLayerUndo(paper->ActiveLayer());
}

bool TDrawWindow::canRedo() const {
    return paper && paper->canLayerRedo(paper->ActiveLayer());
}

bool TDrawWindow::Undo(uint16_t& ut) {
    return stepUndo(false, ut);
}

bool TDrawWindow::Redo(uint16_t& ut) {
    return stepUndo(true, ut);
}

bool TDrawWindow::stepUndo(bool redo, uint16_t& ut) {
    ut = udutNone;
    // While a text is edited undo and redo step through its typing.
    if (isTextEditing()) {
        TFontTextEditor& e = *paper->customTextEditor();
        if ((redo ? e.getRedoCount() : e.getUndoCount()) <= 0) return false;
        if (redo)
            textRedo();
        else
            textUndo();
        return true;
    }
    if (!(redo ? canRedo() : canUndo()) || !canAcceptEditCmd(true, false, true, true)) return false;
    if ((FDrawWindowState & (stLBtn | stRBtn | stMBtn)) || isStrokingNow()) return false;
    // A pending move is recorded first, so that undo takes back that move.
    if (!dragMoveObjectExecute()) return false;
    IDrawWinPalette& pal = drawWinPalette();
    TPaintMode pm;
    const bool painting = toolDetailToPaintMode(pm, pal.toolDetail());
    if (painting) EraseBrushGhost();
    int32_t index = paper->ActiveLayer();
    sRect rect{0, 0, 0, 0};
    uint16_t changes = 0;
    const bool ok = redo ? paper->eventLayerRedo(getActiveFlow(), index, rect, changes)
                         : paper->eventLayerUndo(getActiveFlow(), index, rect, changes);
    ut = changes;
    const sRect changed = paper->LastUpdateRect();
    if (changes & udutRuler) pal.UpdatePaperLists(this);
    if (changes & udutCanvas) {
        sBox area = view.PaperBox2ViewBox(rectToBox(changed), 0);
        if (changes & udutRepos) {
            // The picture has another size: the old centre and scroll
            // position mean nothing on it. The view is centred as for a
            // newly opened document, and all of it (the window may have
            // been resized to the picture) drawn again.
            paperResized();
            MoveToCenter();
            area = sBox{0, 0, view.FViewportSize.x, view.FViewportSize.y};
        }
        UpdatePaperView(&area, true);
        update();
        if (FMergeThread) FMergeThread->SetResizePreview(true);
        StartMergeThread(&changed, true);
    } else {
        if (changes & udutMask) UpdateAnts(nullptr, 0, 0);
        const sBox area = view.PaperBox2ViewBox(rectToBox(changed), 0);
        UpdatePaperView(&area, false);
        StartMergeThread(&changed, true);
    }
    if (painting) {
        const sPos c = cursorClientPos();
        DrawBrushGhost(c.x, c.y, true);
    }
    return ok;
}

bool TDrawWindow::disposeUndoAll() {
    if (!paper || isStrokingNow() || m_eventPlaying) return false;
    if (askConfirmation("すべての 取り消し/やり直し を破棄してよろしいですか?", mbYesNo) == mrYes)
        paper->disposeUndoAll();
    return true;
}
