// The commands of the Select menu: select all, deselect, invert, a selection
// made from a layer, and growing or shrinking the selection by a width the
// user gives or by one pixel.
//
// The selection is the document's active mask, which the document file
// keeps: every command records one operation, marks the document modified
// and draws the marching ants again.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include "dialogs/DlgValue.h"
#include "document/Layer.h"
#include "document/mask2.h"
#include "view/DrawWin.h"

namespace {

// After a change of the whole selection: the view (which may tint the
// selection) and the ants drawn again.
bool selectionChanged(TDrawWindow& w) {
    w.setModified(true);
    w.UpdatePaperView(nullptr, true);
    w.update();
    return true;
}

// After a change inside the document's last update rectangle.
bool selectionBoxChanged(TDrawWindow& w) {
    w.setModified(true);
    const sBox box = w.view.PaperBox2ViewBox(rectToBox(w.paper->LastUpdateRect()), 0);
    w.UpdatePaperView(&box, true);
    w.update();
    return true;
}

} // namespace

bool TDrawWindow::doSelectAll() {
    if (!paper || !dragMoveObjectExecute()) return false;
    if (!paper->eventSelectAll(getActiveFlow(), paper->ActiveLayer(), true)) return false;
    return selectionChanged(*this);
}

bool TDrawWindow::doDeselectAll() {
    if (!paper || !dragMoveObjectExecute()) return false;
    if (!paper->eventSelectDelete(getActiveFlow(), paper->ActiveLayer(), true)) return false;
    return selectionChanged(*this);
}

bool TDrawWindow::doSelectInvert() {
    if (!paper || !dragMoveObjectExecute()) return false;
    if (!paper->eventSelectInvert(getActiveFlow(), paper->ActiveLayer(), true)) return false;
    return selectionChanged(*this);
}

bool TDrawWindow::doSelectLayerOpacity(bool AInvert) {
    return paper && doSelectLayerOpacity(paper->ActiveLayer(), AInvert);
}

bool TDrawWindow::doSelectLayerOpacity(int32_t ALayerIndex, bool AInvert) {
    if (!paper || ALayerIndex < 0 || ALayerIndex >= paper->getLayerCount()) return false;
    if (!dragMoveObjectExecute()) return false;
    const CLayerData* l = paper->getLayerData(ALayerIndex);
    bool ok;
    if (l->FLayerType == ltSetEnd) {
        ok = paper->eventSelectFromLayerset(getActiveFlow(), ALayerIndex, -1, true);
    } else if (l->FLayerType == ltSetBegin) {
        // A begin marker holds nothing to select from; its set is reached
        // through its end marker, the set's row.
        UpdateAnts(nullptr, 0, 0);
        update();
        drawWinPalette().UpdateMaskView();
        return true;
    } else {
        ok = paper->eventSelectFromLayer(getActiveFlow(), ALayerIndex, -1, AInvert ? mlcValue : mlcMask,
                                         matNew, true);
    }
    if (!ok) return false;
    selectionChanged(*this);
    drawWinPalette().UpdateMaskView();
    return true;
}

namespace {

bool selectByWidth(TDrawWindow& w, bool grow) {
    if (!w.canAcceptEditCmd(true, false, true, true) || !w.paper->hasActiveMaskImage()) return false;
    // The dialog starts from one pixel each time.
    int32_t amount = 1;
    if (!(grow ? showSelectExpandDialog(amount, &w) : showSelectContractDialog(amount, &w))) return false;
    if (!w.dragMoveObjectExecute()) return false;
    TPaper& P = *w.paper;
    const int32_t mask = P.getActiveMaskIndex();
    const bool done =
        grow ? P.eventSelectExpand(mask, amount, 0, true) : P.eventSelectContract(mask, amount, 0, true);
    if (!done) return false;
    return selectionBoxChanged(w);
}

bool selectByOnePixel(TDrawWindow& w, bool grow) {
    if (!w.paper || !w.paper->hasActiveMaskImage() || !w.dragMoveObjectExecute()) return false;
    if (!w.paper->eventSelectInflate2(w.getActiveFlow(), w.paper->ActiveLayer(), -1, grow, true))
        return false;
    return selectionBoxChanged(w);
}

} // namespace

bool TDrawWindow::doSelectExpand() {
    return selectByWidth(*this, true);
}

bool TDrawWindow::doSelectContract() {
    return selectByWidth(*this, false);
}

bool TDrawWindow::doSelectExpand1() {
    return selectByOnePixel(*this, true);
}

bool TDrawWindow::doSelectContract1() {
    return selectByOnePixel(*this, false);
}
