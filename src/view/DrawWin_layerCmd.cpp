// The layer and layer-set commands of the Layer menu, the layer pane and the
// keyboard: new, duplicate, delete, merge, visibility, transparency,
// clipping, opacity, flips and turns, and the property dialogs.
//
// Each command records a pending layer or selection move first, runs one
// recorded operation of the document and then refreshes the window: the
// document marked modified (unless the change is only what the view shows),
// the whole view merged and drawn, and the background merge started for
// what changed, with the palette's panes following.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <algorithm>
#include <new>

#include "dialogs/DlgLyrOpt.h"
#include "dialogs/DlgNewLyr.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/layerEvents.h"
#include "document/mask2.h"
#include "platform/UiServices.h"
#include "view/DrawWin.h"

namespace {

// Merges recorded today use the newest merge routine; the number goes into
// the events so that replay merges the same way.
constexpr uint32_t kMergeVersion = 0x60000;

// The whole view merged and drawn, the background merge started for the
// document's last change with the panes following; with mark the document
// is marked modified first.
bool refreshWhole(TDrawWindow& w, bool mark) {
    // setModified also rewrites the caption through updateCaption, so the star after the name
    // appears here. Callers pass mark as false when they have already settled the mark themselves.
    if (mark) w.setModified(true);
    w.UpdatePaperView(nullptr, false);
    w.update();
    // LastUpdateRect belongs to the document and describes its latest operation, so this helper
    // has to run after that operation has succeeded. It returns true in all cases, which lets a
    // command end with "return refreshWhole(...)".
    w.StartMergeThread(&w.paper->LastUpdateRect(), true);
    return true;
}

} // namespace

// ---- where new layers go ----

int32_t TDrawWindow::layerInsertIndex() const {
    // With the active row at index 3, an open set gives 3: the new layer takes that index and the
    // set's row moves up to 4, right above it. A closed set, an ordinary layer or no layer data
    // gives 4, directly above the active row.
    const int32_t active = paper->ActiveLayer();
    const CLayerData* a = paper->getActiveLayerData();
    // An open set's row takes the new layer inside, at its top.
    if (a && a->FLayerType == ltSetEnd && a->FIsExpand) return active;
    return active + 1;
}

// ---- new layers ----

bool TDrawWindow::createTextLayer(TLayerMode /*lm*/) {
    if (!paper || !paper->CanLayerAdd(LM_STD)) return false;
    const sSize size = paper->paperSize();
    // The index is taken once, before the add, because adding may change which layer is active.
    // The same number then finds the new layer again below.
    const int32_t at = layerInsertIndex();
    // The text tool records the text it makes; the empty layer is its
    // canvas and not an event of its own.
    if (!paper->eventLayerAddEx(getActiveFlow(), at, size.x, size.y, LM_STD, 255, 0x00FFFFFFu, "テキスト",
                                true, false))
        return false;
    // The add call has no parameter for the layer's kind, so the kind is set on the finished
    // layer. ActiveLayerIsTextLayer and doLayerRasterize test for exactly this value.
    CLayerData* l = paper->getLayerData(at);
    if (!l) return false;
    l->FLayerType = ltText;
    UpdateControls();
    return true;
}

// The layer's values are gathered in params, which the dialog edits, and the document is not
// touched until the user accepts. A pending move is recorded only after that, so cancelling leaves
// it pending.
bool TDrawWindow::createLayerDlg() {
    if (!paper || !paper->CanLayerAdd(-1) || !canAcceptEditCmd(false, false, true, true)) return false;
    TPaper& P = *paper;
    TNewLayerParams params;
    P.layers().getNextCaption(params.name);
    // The suggested caption is remembered so that an untouched name can be told from one the user
    // typed. Only a typed name is handed on as it is.
    const std::string defaultName = params.name;
    if (!showNewLayerDialog(params, this)) return false;
    if (!dragMoveObjectExecute()) return false;
    // The default caption is the document's to give: it numbers it when the
    // layer goes in.
    if (params.name == defaultName) params.name.clear();
    const sSize size = P.paperSize();
    if (!P.eventLayerAddEx(getActiveFlow(), layerInsertIndex(), size.x, size.y, params.mode, params.opacity,
                           params.color, params.name, true, true))
        return false;
    setModified(true);
    // A transparent layer changes nothing that shows.
    if ((params.color >> 24) == 0xFF) {
        // The top byte of the colour is its opacity: 0xFFFFFFFF is an opaque sheet and comes here,
        // while 0x00FFFFFF is fully transparent and needs no new merge.
        UpdatePaperView(nullptr, false);
        update();
        StartMergeThread(&P.LastUpdateRect(), true);
    }
    // The palette is told directly, because for a transparent layer no merge was started whose
    // result the panes could follow.
    UpdateControls();
    drawWinPalette().UpdateNavigatorView(this);
    drawWinPalette().UpdatePaperLists(this);
    return true;
}

// ---- duplicate and delete ----

bool TDrawWindow::duplicateSelectedLayer() {
    if (!paper || !dragMoveObjectExecute()) return false;
    bool ok;
    // The multiple selection is tested first, so it wins even when the active row is a layer set.
    // The two single-layer helpers refresh the window themselves and return at once; only the
    // group path goes on to the refresh below.
    if (paper->SelectedMultipleLayers())
        ok = paper->DuplicateLayers();
    else if (ActiveLayerIsLayerset())
        return doLayersetDuplicate(true);
    else
        return duplicateLayer();
    if (!ok) return false;
    return refreshWhole(*this, true);
}

bool TDrawWindow::duplicateLayer() {
    if (!canAcceptEditCmd(false, false, true, true) || !dragMoveObjectExecute()) return false;
    if (!paper->eventLayerCopy(getActiveFlow(), paper->ActiveLayer(), true)) return false;
    return refreshWhole(*this, true);
}

bool TDrawWindow::deleteSelectedLayer() {
    if (!paper || !dragMoveObjectExecute()) return false;
    // Like duplication, a single row is passed to the set or layer variant, each with its own
    // checks and refresh. Only a multiple selection is deleted by DeleteLayers here.
    if (!paper->SelectedMultipleLayers())
        return ActiveLayerIsLayerset() ? doLayersetDelete() : deleteCurLayer();
    if (!paper->DeleteLayers()) return false;
    refreshWhole(*this, true);
    UpdateControls();
    return true;
}

bool TDrawWindow::deleteCurLayer() {
    return paper && deleteLayer(paper->ActiveLayer());
}

bool TDrawWindow::deleteLayer(int32_t AIndex) {
    if (!canAcceptEditCmd(false, false, true, true) || !paper->CanLayerDelete()) return false;
    // Valid indices run from 0 to getLayerCount() - 1, so with five layers 0 to 4 pass. The range
    // is tested before the pending move is recorded, so a bad index changes nothing.
    if (AIndex < 0 || AIndex >= paper->getLayerCount() || !dragMoveObjectExecute()) return false;
    if (!paper->doLayerDelete(getActiveFlow(), AIndex, true)) return false;
    refreshWhole(*this, true);
    UpdateControls();
    return true;
}

// ---- the layer's transparency ----

bool TDrawWindow::doLayerMask() {
    if (!paper || !dragMoveObjectExecute()) return false;
    if (!paper->eventSelectCopyLayerMask(getActiveFlow(), paper->ActiveLayer(), -1, true)) return false;
    return refreshWhole(*this, true);
}

bool TDrawWindow::notLayerMask() {
    if (!canAcceptEditCmd(true, false, true, true) || !dragMoveObjectExecute()) return false;
    if (!paper->eventLayerMaskNega(getActiveFlow(), paper->ActiveLayer(), true)) return false;
    return refreshWhole(*this, true);
}

bool TDrawWindow::fillLayerMask(uint32_t cc) {
    if (!canAcceptEditCmd(true, false, true, true) || !dragMoveObjectExecute()) return false;
    // Only the low byte of cc is used: 0x1FF fills with 0xFF, and 0x100 fills with 0.
    if (!paper->eventLayerMaskFill(getActiveFlow(), paper->ActiveLayer(), uint8_t(cc), true)) return false;
    return refreshWhole(*this, true);
}

// ---- merging ----

bool TDrawWindow::doBindAll(int32_t ATp, int32_t AVersion) {
    if (!paper || !dragMoveObjectExecute()) return false;
    // ATp is only compared with zero: 0 passes true and any other value passes false. The version
    // is handed on unchanged for the recorded event.
    const bool ok = paper->eventAllVisibleLayerMerge(getActiveFlow(), ATp == 0, uint32_t(AVersion), true);
    if (ok) refreshWhole(*this, true);
    // The controls are updated after a refused merge too, since the pending move recorded above
    // may already have changed the document.
    UpdateControls();
    return ok;
}

bool TDrawWindow::bindLayerLower(int32_t ver) {
    // The possibility of the merge is checked before the pending move is recorded, so a refused
    // command leaves that move as it was.
    if (!canAcceptEditCmd(false, false, true, true) || !paper->CanLayerCombLower(paper->ActiveLayer()))
        return false;
    if (!dragMoveObjectExecute()) return false;
    const bool ok = paper->eventLayerBindBelowEx(getActiveFlow(), paper->ActiveLayer(), uint32_t(ver), true);
    if (ok) refreshWhole(*this, true);
    UpdateControls();
    return ok;
}

bool TDrawWindow::mergeLayerset(int32_t ver) {
    // ActiveLayerIsLayerset is false for a missing document or layer as well, so past this test
    // the active row exists and stands for a set.
    if (!canAcceptEditCmd(false, false, true, true) || !ActiveLayerIsLayerset()) return false;
    if (!dragMoveObjectExecute()) return false;
    const bool ok = paper->eventLayersetMerge(paper->ActiveLayer(), uint32_t(ver), true);
    if (ok) refreshWhole(*this, true);
    UpdateControls();
    return ok;
}

// ---- visibility ----

bool TDrawWindow::doLayerVisible(int32_t AIndex, bool AVisible, bool /*AMouseDown*/, bool AUndo) {
    if (!paper || !dragMoveObjectExecute()) return false;
    if (!paper->EventLayerVisible(AIndex, AVisible, AUndo)) return false;
    // Visibility is stored in the file, recorded or not.
    setModified(true);
    // The document reports the changed area in paper coordinates, while UpdatePaperView wants view
    // coordinates. Passing this box merges only that part of the view; a null pointer, as in
    // refreshWhole, means the whole view.
    const sBox box = view.PaperBox2ViewBox(rectToBox(paper->LastUpdateRect()), 0);
    UpdatePaperView(&box, false);
    update();
    StartMergeThread(&paper->LastUpdateRect(), false);
    return true;
}

bool TDrawWindow::doLayersVisible(bool AVisible, std::span<const uint8_t> ATargetList,
                                  std::vector<uint8_t>& ABackup, bool AUndo) {
    if (!paper || !dragMoveObjectExecute()) return false;
    if (!paper->EventLayersVisible(AVisible, ATargetList, ABackup, AUndo)) return false;
    setModified(true);
    // One box covers the change of all target layers together, so the view is merged once and not
    // layer by layer.
    const sBox box = view.PaperBox2ViewBox(rectToBox(paper->LastUpdateRect()), 0);
    UpdatePaperView(&box, false);
    update();
    StartMergeThread(&paper->LastUpdateRect(), true);
    return true;
}

bool TDrawWindow::doVisibleOnlyActiveLayer() {
    if (!paper || !dragMoveObjectExecute()) return false;
    if (!paper->eventLayerVisOnly(paper->ActiveLayer(), true)) return false;
    return refreshWhole(*this, true);
}

bool TDrawWindow::doVisibleOnlyOneLayer(int32_t AIndex) {
    if (!paper || !paper->eventLayerVisOnlyEx(AIndex, true)) return false;
    return refreshWhole(*this, true);
}

void TDrawWindow::doFlipVisibleAllLayer() {
    if (!paper || !dragMoveObjectExecute()) return;
    paper->eventLayerVisFlip(paper->ActiveLayer(), true);
    refreshWhole(*this, true);
}

bool TDrawWindow::doLayerVisAll(bool vis) {
    if (!canAcceptEditCmd(false, false, true, true) || !dragMoveObjectExecute()) return false;
    if (!paper->eventLayerVisAll(paper->ActiveLayer(), vis, true)) return false;
    return refreshWhole(*this, true);
}

// ---- one layer's content ----

bool TDrawWindow::doLayerRasterize() {
    // The kind of layer is tested before the pending move is recorded, so the command does nothing
    // at all on a layer that holds no text.
    if (!paper || !ActiveLayerIsTextLayer() || !dragMoveObjectExecute()) return false;
    if (!paper->eventRasterizeText(paper->ActiveLayer(), true)) return false;
    return refreshWhole(*this, true);
}

bool TDrawWindow::doLayerTrimPaperSize() {
    if (!paper || !dragMoveObjectExecute()) return false;
    if (!paper->eventLayerCutOutsideEx(getActiveFlow(), paper->ActiveLayer(), true)) return false;
    // The document is marked but no view is merged: what was cut lay outside the paper and did not
    // show.
    setModified(true);
    return true;
}

bool TDrawWindow::doLayerSplit(bool copy) {
    if (!paper || !dragMoveObjectExecute()) return false;
    // Mode 1 is the current split, which moves or copies the selected part.
    constexpr int32_t kSplitMode = 1;
    if (!paper->eventSelectSplitLayer(getActiveFlow(), paper->ActiveLayer(), -1, kSplitMode, copy, true))
        return false;
    return refreshWhole(*this, true);
}

bool TDrawWindow::doLayerCmd(eEditCmd cmd) {
    if (!canAcceptEditCmd(true, false, true, true)) return false;
    // A quarter turn would change the layer's shape against the paper: the
    // selected-layer turns do that.
    if (cmd == cmdRot90 || cmd == cmdRot270 || cmd > cmdRot180Ex) return false;
    // The test above depends on the order of eEditCmd: a value placed after cmdRot180Ex is refused
    // there, even if a case for it were added to the switch below. Refused commands leave the
    // pending move alone.
    if (!dragMoveObjectExecute()) return false;
    // The wait cursor lasts as long as this object, that is, until the method returns by any path.
    // It is made after the refusals so that they do not show it.
    TWaitCursor wait;
    TPaper& P = *paper;
    TFlowImage* flow = getActiveFlow();
    const int32_t idx = P.ActiveLayer();
    bool ok = false;
    switch (cmd) {
    case cmdFlipTB:
        ok = P.orgEventLayerUpsideDown(flow, idx, true);
        break;
    case cmdFlipLR:
        ok = P.orgEventLayerMirror(flow, idx, true);
        break;
    case cmdRot180:
        ok = P.orgEventLayer180(flow, idx, true);
        break;
    case cmdNeg:
        ok = P.eventLayerNega(flow, idx, true);
        break;
    case cmdFlipTBEx:
        ok = P.eventLayerFlipTB(flow, idx, true);
        break;
    case cmdFlipLREx:
        ok = P.eventLayerFlipLR(flow, idx, true);
        break;
    case cmdRot180Ex:
        ok = P.eventLayerRot180(flow, idx, true);
        break;
    // A command that passes the range test but has no case ends here, before any layer operation
    // has run.
    default:
        return false;
    }
    if (!ok) return false;
    return refreshWhole(*this, true);
}

// ---- protection, opacity and clipping ----

bool TDrawWindow::doSelectedLayersMaskProtected(bool AProtect) {
    if (!paper || !dragMoveObjectExecute()) return false;
    if (!paper->ProtectLayers(AProtect, true)) return false;
    // Protection changes no pixel, so the document is marked and only the layer pane is brought up
    // to date, without a merge.
    setModified(true);
    drawWinPalette().UpdateLayerView();
    return true;
}

bool TDrawWindow::doSelectedLayersOpacity(uint8_t AOpacity, bool AUndo) {
    if (!paper || !dragMoveObjectExecute()) return false;
    // With one layer selected the single-layer operation is used, which records that layer's
    // index; the group operation is kept for real multiple selections.
    if (!paper->SelectedMultipleLayers()) return doLayerOpacity(paper->ActiveLayer(), AOpacity, AUndo);
    if (!paper->ChangeLayersOpacity(AOpacity, AUndo)) return false;
    // The opacity is stored: a recorded change marks the document.
    if (AUndo) setModified(true);
    // The mark was settled on the line above, hence false: a group change that is not recorded is
    // drawn without marking the document.
    return refreshWhole(*this, false);
}

bool TDrawWindow::doLayerOpacity(int32_t ALayerIndex, uint8_t AOpacity, bool AUndo) {
    if (!paper || !dragMoveObjectExecute()) return false;
    const bool ok = paper->EventLayerTrans(ALayerIndex, AOpacity, AUndo);
    if (ok) setModified(true);
    refreshWhole(*this, false);
    return ok;
}

void TDrawWindow::BackupOpacity() {
    if (paper) paper->BackupAllLayersOpacity();
}

// This method neither redraws nor marks the document; it only hands the opacities kept by
// BackupOpacity back to the layers.
void TDrawWindow::RestoreOpacity() {
    if (paper) paper->RestoreAllLayersOpacity();
}

bool TDrawWindow::doLayerClipping() {
    if (!paper || !dragMoveObjectExecute()) return false;
    // A multiple selection gets one common state, the opposite of what SelectedLayersIsCliped
    // answers, so its layers do not toggle separately and drift apart. The single-layer call takes
    // no target state.
    const bool ok = paper->SelectedMultipleLayers()
                        ? paper->ChangeLayersClipping(!paper->SelectedLayersIsCliped(), true)
                        : paper->eventLayerClipping(paper->ActiveLayer(), true);
    if (!ok) return false;
    return refreshWhole(*this, true);
}

bool TDrawWindow::doReleaseClippingGroup() {
    if (!paper || !dragMoveObjectExecute()) return false;
    if (!paper->eventReleaseClippingGroup(paper->ActiveLayer(), true)) return false;
    return refreshWhole(*this, true);
}

bool TDrawWindow::doBindClippingGroup() {
    if (!paper || !dragMoveObjectExecute()) return false;
    // The newest merge version is fixed here, whereas the other merge commands receive theirs from
    // the caller.
    if (!paper->eventBindClippingGroupEx(paper->ActiveLayer(), kMergeVersion, true)) return false;
    setModified(true);
    UpdatePaperView(nullptr, false);
    update();
    UpdateControls();
    return true;
}

// ---- property dialogs ----

bool TDrawWindow::doLayerInfoWin() {
    // The dialog edits a copy of the layer's properties. What differs from the values before is
    // collected as bits, and one event then applies and records just those properties, so the
    // whole edit is a single recorded step.
    if (!canAcceptEditCmd(false, false, true, true)) return false;
    TPaper& P = *paper;
    const int32_t index = P.ActiveLayer();
    const CLayerData* l = P.getLayerData(index);
    // The dialog takes the layer's image by reference, so a layer without one has to be turned
    // away here.
    if (!l || !l->imageTC) return false;
    TLayerOptionValue v;
    v.X = int16_t(l->viewPos.x);
    v.Y = int16_t(l->viewPos.y);
    // Crop is a request and not a property of the layer. It starts false and is later tested by
    // itself, not compared with an earlier value.
    v.Crop = false;
    v.Name = l->title;
    v.LayerMode = l->Mode();
    v.Opaque = uint8_t(l->Opacity());
    v.SheetColor = l->FSheetColor;
    v.Dither = l->ditherEnable;
    v.DitherDensity = l->dither;
    v.LayerType = l->FLayerType;
    // The snapshot is taken after the narrowing to 16-bit positions and 8-bit opacity, so both
    // sides of the later comparison were converted alike and an untouched field raises no bit.
    const TLayerOptionValue before = v;
    if (!showLayerOptionDialog(v, *l->imageTC, P.paperSize(), this)) return false;
    if (!dragMoveObjectExecute()) return false;

    // Renaming the layer and lowering its opacity from 255 to 128, for example, gives LOV_NAME |
    // LOV_OPACITY, and the other fields of v count as unchanged.
    uint32_t modified = 0;
    if (v.Name != before.Name) modified |= LOV_NAME;
    if (v.LayerMode != before.LayerMode) modified |= LOV_MODE;
    if (v.Opaque != before.Opaque) modified |= LOV_OPACITY;
    // The switch and the density share one bit, so a change of either sends both.
    if (v.Dither != before.Dither || v.DitherDensity != before.DitherDensity) modified |= LOV_DITHER;
    if (!(v.SheetColor == before.SheetColor)) modified |= LOV_SHEET_COLOR;
    if (v.X != before.X || v.Y != before.Y) modified |= LOV_POSITION;
    if (v.Crop) modified |= LOV_CROP;
    // Accepting the dialog without a change records no property event, and the caller gets false
    // as if it had been cancelled.
    if (modified == 0) return false;
    if (!P.eventLayerProperty(index, v, modified, true)) return false;
    setModified(true);
    // The two groups overlap on purpose: mode, opacity and position show both in the layer list
    // and in the picture. Name and crop belong to the list alone, dither and sheet colour to the
    // picture alone.
    constexpr uint32_t kListChanges = LOV_NAME | LOV_MODE | LOV_OPACITY | LOV_POSITION | LOV_CROP;
    constexpr uint32_t kImageChanges = LOV_MODE | LOV_OPACITY | LOV_DITHER | LOV_SHEET_COLOR | LOV_POSITION;
    if (modified & kImageChanges) {
        UpdatePaperView(nullptr, false);
        update();
        // The flag asks for the list to follow the merge. A dither change alone passes false; a
        // mode change passes true.
        StartMergeThread(&P.LastUpdateRect(), (modified & kListChanges) != 0);
    } else if (modified & kListChanges) {
        // A new name or a crop alone starts no merge, so the layer pane is updated directly.
        drawWinPalette().UpdateLayerView();
    }
    return true;
}

bool TDrawWindow::DoMaskInfoWin() {
    if (!paper) return false;
    TPaper& P = *paper;
    CMaskMngr* masks = P.masks();
    CMaskData* m = masks ? masks->getActiveMask() : nullptr;
    if (!m) return false;
    const int32_t index = masks->curIndex;
    // The fields are the position, the crop request, which starts false, and the name.
    TMaskOptionValue v{m->viewPos.x, m->viewPos.y, false, m->title};
    const TMaskOptionValue before = v;
    // A mask entry without pixels can still be renamed, so the dialog is given a null image for it
    // and is not refused.
    if (!showMaskOptionDialog(v, m->hasMask() ? m->maskTC : nullptr, P.paperSize(), this)) return false;
    if (!dragMoveObjectExecute()) return false;
    // The longest name a mask record stores.
    constexpr size_t kMaxMaskName = 32766;
    // A name of length 32767 is cut to 32766. This comes before the comparison, so the event
    // carries the name in the form that can be stored.
    if (v.Name.size() > kMaxMaskName) v.Name.resize(kMaxMaskName);

    TFlowImage* flow = getActiveFlow();
    const int32_t layer = P.ActiveLayer();
    // Unlike the layer dialog, each kind of change here is its own recorded event. The |= still
    // calls the event when an earlier one has succeeded, and one success is enough for the
    // refresh.
    bool changed = false;
    if (v.Name != before.Name) changed |= P.eventSelectName(flow, layer, index, v.Name, true);
    if (m->hasMask()) {
        // Cutting and moving need mask pixels. The cut is recorded before the move, so it works on
        // the mask at its old position.
        if (v.Crop) changed |= P.eventSelectCutOutside(flow, layer, index, true);
        // The mask moves on the paper against its view position.
        if (v.X != before.X || v.Y != before.Y) {
            // The offset is old minus new: moving X from 10 to 25 passes -15.
            if (P.eventMoveActiveMask(before.X - v.X, before.Y - v.Y, true)) {
                changed = true;
                update();
            }
        }
    }
    if (changed) {
        setModified(true);
        drawWinPalette().UpdateMaskView();
        UpdatePaperView(nullptr, true);
        update();
    }
    // True means that the dialog was accepted, even if nothing changed; doLayerInfoWin returns
    // false in that case.
    return true;
}

// ---- layer sets ----

bool TDrawWindow::doLayersetCreate(bool /*AShowDialog*/) {
    if (!paper || !dragMoveObjectExecute()) return false;
    // The insertion index is worked out after the pending move has been recorded, so it follows
    // the active layer as it is now. With an open set active, the new set is nested inside it.
    const bool ok = paper->eventLayersetCreate(layerInsertIndex(), LM_PASSTHROUGH,
                                               paper->getLayersetDefaultCaption(), true);
    if (ok) refreshWhole(*this, true);
    // After a success setModified has already renewed the caption; this call covers the refused
    // case too. The argument true would clear the status line instead.
    updateCaption(false);
    UpdateControls();
    return ok;
}

bool TDrawWindow::doLayersetCreateFromSelectedLayers(bool /*AShowDialog*/) {
    if (!paper || !dragMoveObjectExecute()) return false;
    const bool ok = paper->layersetCreateFromSelectedLayers(paper->ActiveLayer(), LM_PASSTHROUGH,
                                                            paper->getLayersetDefaultCaption());
    if (ok) refreshWhole(*this, true);
    updateCaption(false);
    UpdateControls();
    return ok;
}

bool TDrawWindow::doLayersetDelete() {
    // Both checks come before the pending move is recorded, and the set test also guards against a
    // missing document.
    if (!ActiveLayerIsLayerset() || !paper->CanLayerDelete() || !dragMoveObjectExecute()) return false;
    if (!paper->eventLayersetDelete(paper->ActiveLayer(), true)) return false;
    refreshWhole(*this, true);
    updateCaption(false);
    UpdateControls();
    return true;
}

bool TDrawWindow::doLayersetDuplicate(bool AChangeCaption) {
    if (!ActiveLayerIsLayerset() || !dragMoveObjectExecute()) return false;
    if (!paper->eventLayersetDuplicate(paper->ActiveLayer(), AChangeCaption, true)) return false;
    refreshWhole(*this, true);
    updateCaption(false);
    return true;
}

// ---- flips and turns of the selected layers ----

namespace {

// The five public commands differ only in this value, so the checks and the choice between
// selection and whole layers stand in one place.
enum class LayerTurn { FlipLR, FlipTB, Rot90, Rot180, Rot270 };

// There are two routes. With a running transform or a mask image the turn goes to the free
// transform and is not stored yet; otherwise the document turns the selected layers at once and
// the window is refreshed.
bool turnSelectedLayers(TDrawWindow& w, LayerTurn turn) {
    if (!w.paper || (w.FDrawWindowState & stLBtn)) return false;
    if (!w.dragMoveObjectExecute()) return false;
    TPaper& P = *w.paper;
    if (w.FTransformer || P.hasActiveMaskImage()) {
        // With a selection only the selected part turns: through a free
        // transform, which the user then applies or cancels.
        const bool flip = turn == LayerTurn::FlipLR || turn == LayerTurn::FlipTB;
        // Flips run in the scaling mode and turns in the rotating mode. The call may leave no
        // transform behind, and the Transform calls below need one, hence the test that follows.
        w.transformLayer(flip ? tmScale : tmRotate);
        if (!w.FTransformer) return false;
        switch (turn) {
        case LayerTurn::FlipLR:
            w.TransformFlipLR();
            break;
        case LayerTurn::FlipTB:
            w.TransformFlipTB();
            break;
        case LayerTurn::Rot90:
            w.TransformRotate90();
            break;
        case LayerTurn::Rot180:
            w.TransformRotate180();
            break;
        case LayerTurn::Rot270:
            w.TransformRotate270();
            break;
        }
        // No refresh and no modified mark are made here, because the turn is still only part of a
        // transform that may be cancelled.
        return true;
    }
    // Without a selection or a transform, the whole selected layers are turned by the document in
    // one operation.
    bool ok = false;
    switch (turn) {
    case LayerTurn::FlipLR:
        ok = P.FlipSelectedLayersHorizontally();
        break;
    case LayerTurn::FlipTB:
        ok = P.FlipSelectedLayersVertically();
        break;
    case LayerTurn::Rot90:
        ok = P.RotateLayers90();
        break;
    case LayerTurn::Rot180:
        ok = P.RotateLayers180();
        break;
    case LayerTurn::Rot270:
        ok = P.RotateLayers270();
        break;
    }
    if (!ok) return false;
    // The layers' pixels are stored: the change marks the document.
    return refreshWhole(w, true);
}

} // namespace

bool TDrawWindow::FlipLayersHorizontally() {
    return turnSelectedLayers(*this, LayerTurn::FlipLR);
}

bool TDrawWindow::FlipLayersVertically() {
    return turnSelectedLayers(*this, LayerTurn::FlipTB);
}

bool TDrawWindow::RotateLayers90() {
    return turnSelectedLayers(*this, LayerTurn::Rot90);
}

bool TDrawWindow::RotateLayers180() {
    return turnSelectedLayers(*this, LayerTurn::Rot180);
}

bool TDrawWindow::RotateLayers270() {
    return turnSelectedLayers(*this, LayerTurn::Rot270);
}

// ---- questions of the enabling rules ----

bool TDrawWindow::SelectedMultipleLayers() const {
    // These questions answer false when no document is attached, so they can be asked at any time
    // without a check beforehand.
    return paper && paper->SelectedMultipleLayers();
}

bool TDrawWindow::ActiveLayerIsLayerset() const {
    const CLayerData* l = paper ? paper->getActiveLayerData() : nullptr;
    // A set is recognised by its ltSetEnd row, the same row that layerInsertIndex looks at.
    return l && l->FLayerType == ltSetEnd;
}

bool TDrawWindow::ActiveLayerIsRasterLayer() const {
    const CLayerData* l = paper ? paper->getActiveLayerData() : nullptr;
    return l && l->FLayerType == ltRaster;
}

bool TDrawWindow::ActiveLayerIsTextLayer() const {
    const CLayerData* l = paper ? paper->getActiveLayerData() : nullptr;
    return l && l->FLayerType == ltText;
}

bool TDrawWindow::SelectedLayersIsClipped() const {
    return paper && paper->SelectedLayersIsCliped();
}

void TDrawWindow::doLink(int32_t, int32_t, bool) {}

void TDrawWindow::doUnlink(int32_t, int32_t, bool) {}

// ---- point lists ----

bool TDrawWindow::setupPosList(int32_t n) {
    // The count is reset before the allocation, so it is zero even when the allocation fails.
    posNum = 0;
    try {
        // At least four zeroed points are made: n = 1 gives 4 and n = 10 gives 10. The lower bound
        // also keeps a negative n from turning into a huge size_t.
        posList.assign(size_t(std::max(n, 4)), sPos{0, 0});
    } catch (const std::bad_alloc&) {
        // The old points are dropped on failure, so that the list is empty in step with the zero
        // count.
        posList.clear();
        showWarning("例外のため続行できません");
        return false;
    }
    return true;
}

bool TDrawWindow::setupFPosList(int32_t a_num) {
    fposNum = 0;
    try {
        // The same minimum of four holds for the floating-point list, and its count is kept apart
        // from that of the integer list.
        fposList.assign(size_t(std::max(a_num, 4)), sFPos{0, 0});
    } catch (const std::bad_alloc&) {
        fposList.clear();
        showWarning("例外のため続行できません");
        return false;
    }
    return true;
}

void TDrawWindow::freePosList() {
    posNum = 0;
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<sPos>().swap(posList);
}

void TDrawWindow::freeFPosList() {
    fposNum = 0;
    // The temporary takes the old storage and frees it at the end of this statement.
    std::vector<sFPos>().swap(fposList);
}
