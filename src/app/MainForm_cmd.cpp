// The commands of the main window's File, Edit, Image and Help menus, and the
// plain view commands. Each picks the active document window, asks again
// whether its document may change now, runs the window's operation and
// refreshes the tool palette's panes.
//
// A command whose dialog or subsystem this build lacks does nothing
// (mainCommandAvailable), and its action stays disabled.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QToolBar>

#include "app/Main.h"
#include "app/MainForm.h"
#include "app/actionRules.h"
#include "app/colorRangeCommand.h"
#include "app/dialogCommands.h"
#include "app/filterCommands.h"
#include "app/mainCommands.h"
#include "app/saveLayer.h"
#include "dialogs/DlgAbout.h"
#include "dialogs/DlgPref.h"
#include "document/undoUty.h"
#include "paint/Stroke.h"
#include "palette/ToolForm.h"
#include "palette/ViewPanes.h"
#include "panels/DlgPrsFile.h"
#include "platform/UiServices.h"
#include "platform/VirtualKeys.h"
#include "platform/qt/PrintService.h"
#include "platform/qt/msgBox.h"
#include "rulers/ui/RulerDialogs.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

// The gates of the edit commands: E(0) refuses network documents, E(1)
// accepts them; both wait for a pause while events play.
bool editGate(TDrawWindow* w, bool netOK) {
    // A command works on the document as it shows: a pending layer or
    // selection move is recorded first.
    return w && w->canAcceptEditCmd(netOK, false, true, true) && w->dragMoveObjectExecute();
}

// The Ruler menu's commands that need no dialog.
bool runRulerAction(TDrawWindow& w, eMainAction a) {
    switch (a) {
    case actRlrOnePointPers:
        return w.createOnePointPers();
    case actRlrTwoPointPers:
        return w.createTwoPointPers();
    case actRlrThreePointPers:
        return w.createThreePointPers();
    case actRlrParallel:
        return w.createParallelRuler();
    case actRlrRadiant:
        return w.createRadiantRuler();
    case actRlrCircle:
        return w.createCircleRuler();
    case actRlrDup:
        return w.duplicateRuler(true);
    case actRlrDel:
        return w.removeRuler(true);
    default:
        return false;
    }
}

// The layer commands of the Layer and View menus that need no dialog.
bool runLayerAction(TDrawWindow& w, eMainAction a) {
    constexpr int32_t kMergeVersion = 0x60000;
    switch (a) {
    case ActLyrDup:
        return w.duplicateSelectedLayer();
    case ActLyrDel:
        return w.deleteSelectedLayer();
    case ActLyrSelDup:
        return w.doLayerSplit(true);
    case ActLyrSelNew:
        return w.doLayerSplit(false);
    case ActLyrClipUnder:
        return w.doLayerClipping();
    case ActLyrReleaseClipGroup:
        return w.doReleaseClippingGroup();
    case ActLyrMergeClipGroup:
        return w.doBindClippingGroup();
    case ActLyrClearA:
        return w.fillLayerMask(0);
    case ActLyrFillA:
        return w.fillLayerMask(255);
    case ActLyrInvertA:
        return w.notLayerMask();
    case ActLyrSel2A:
        return w.doLayerMask();
    case ActLyrProtectA:
        return w.doSelectedLayersMaskProtected(!w.SelectedLayersIsProtectedMask());
    case ActLyrMergeD:
        return w.ActiveLayerIsLayerset() ? w.mergeLayerset(kMergeVersion) : w.bindLayerLower(kMergeVersion);
    case ActLyrMergeV:
        return w.doBindAll(0, kMergeVersion);
    case ActLyrMergeV2:
        return w.doBindAll(1, kMergeVersion);
    case ActLyrTrimOut:
        return w.doLayerTrimPaperSize();
    case ActLyrsetNew:
        return w.doLayersetCreate(false);
    case ActViewCurLyr:
        return w.doVisibleOnlyActiveLayer();
    case ActViewAllLyr:
        return w.doLayerVisAll(true);
    case ActViewNoLyr:
        return w.doLayerVisAll(false);
    case ActViewFlipLyr:
        w.doFlipVisibleAllLayer();
        return true;
    default:
        return false;
    }
}

// The entries of the Image, Layer, Selection and Mask menus, and the
// link-group commands the palette's menus use: each asks its enabling rule
// again when run, so a key or a caller that skips the menu cannot run one
// the rule refuses.
bool isDocumentMenuAction(eMainAction a) {
    const uint16_t id = kMainActionDefs[a].command;
    return (id >= 64 && id <= 73) || (id >= 80 && id <= 111) || (id >= 128 && id <= 144) ||
           a == ActLyrGroupI || a == ActLyrGroupO || a == ActLyrMergeG || a == ActLyrGroupDel ||
           a == ActLyrRasterize;
}

// The mask commands on the active mask (-1 names it): a new mask goes in
// right after it; duplicate and remove act on it.
bool runMaskAction(TDrawWindow& w, eMainAction a) {
    TPaper& P = *w.paper;
    TFlowImage* flow = w.getActiveFlow();
    const int32_t layer = P.ActiveLayer();
    switch (a) {
    case ActMaskNew:
        return P.eventSelectInsert(flow, layer, -1, true);
    case ActMaskDel:
        return P.eventSelectRemove(flow, layer, -1, true);
    case ActMaskDup:
        return P.eventSelectDuplicate(flow, layer, -1, true);
    case ActSelEnable:
        return P.eventMaskEnable(!P.isMaskEnabled(), true);
    default:
        return false;
    }
}

// The link groups of the active layer: link it with the layer below or
// unlink it, merge its group into one layer, or delete the group.
bool runLinkGroupAction(TDrawWindow& w, eMainAction a) {
    TPaper& P = *w.paper;
    TFlowImage* flow = w.getActiveFlow();
    const int32_t layer = P.ActiveLayer();
    switch (a) {
    case ActLyrGroupI:
    case ActLyrGroupO:
        return P.eventLayerGroup(flow, layer, a == ActLyrGroupI, true);
    case ActLyrMergeG:
        return P.canLayerGroupBind(layer) &&
               P.eventLayerGroupBind(flow, layer, P.getActiveLayerGroupCount(), true);
    case ActLyrGroupDel:
        return P.canGroupDelLayers(layer) &&
               P.eventGroupDelLayers(flow, layer, P.getActiveLayerGroupCount(), true);
    default:
        return false;
    }
}

// After a change of the mask list or of the active mask: the document is
// marked modified and the marching ants follow the active mask.
void masksChanged(TDrawWindow& w) {
    w.setModified(true);
    w.UpdateAnts(nullptr, 0, 0);
    w.update();
}

} // namespace

uint8_t undoRefreshPanes(uint16_t changes) {
    uint8_t panes = 0;
    if (changes & udutCanvas) panes |= paneLayers | paneMasks;
    if (changes & udutLayer) panes |= paneLayers;
    if (changes & udutMask) panes |= paneMasks;
    if (changes & udutRuler) panes |= paneRulers;
    return panes;
}

void TMainForm::refreshPanes(uint8_t panes) {
    IDrawWinPalette& pal = drawWinPalette();
    if (panes & paneLayers) pal.UpdateLayerView();
    if (panes & paneMasks) pal.UpdateMaskView();
    if (panes & paneRulers) pal.UpdateRulerView();
    if (panes & paneNavigator) pal.UpdateNavigatorView(nullptr);
}

bool TMainForm::copyLayerToClipboardWithMask(TPaper& paper, int32_t layer, int32_t mask) {
    for (TDrawWindow* w : drawWindows())
        if (w->paper.get() == &paper) return w->copyLayerToClipboardWithMask(layer, mask);
    return false;
}

std::string filterNameOfAction(eMainAction a) {
    std::string s = mainActionCaption(a);
    if (const size_t amp = s.find("(&"); amp != std::string::npos) s.erase(amp);
    while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.pop_back();
    return s;
}

bool TMainForm::doImageSize() {
    TDrawWindow* w = AC();
    if (!w || !w->paper || !w->canAcceptEditCmd(false, false, true, true)) return false;
    if (!runCanvasSizeCommand(*w)) return false;
    refreshPanes(paneLayers | paneMasks | paneRulers | paneNavigator);
    drawWinPalette().SetDisplaySize(nullptr, w->paper->paperSize());
    return true;
}

bool TMainForm::doImageResolution() {
    TDrawWindow* w = AC();
    if (!w || !w->paper || !w->canAcceptEditCmd(false, false, true, true)) return false;
    if (!runResolutionCommand(*w)) return false;
    refreshPanes(paneLayers | paneMasks | paneRulers | paneNavigator);
    drawWinPalette().SetDisplaySize(nullptr, w->paper->paperSize());
    return true;
}

bool TMainForm::doCanvasColor(uint32_t color) {
    TDrawWindow* w = AC();
    if (!editGate(w, false) || !w->paper->isCanvasColorVisible()) return false;
    w->changePaperColor(color);
    refreshPanes(paneNavigator);
    return true;
}

bool TMainForm::doPreferences() {
    const bool shown = showPreferenceDialog([this](QDialog& d) { return doShowModal(d); }, this);
    // Whatever the answer, the palette and the window take the settings as
    // they now are.
    CAppProfile& profile = appProfile();
    if (m_toolForm) {
        m_toolForm->setUseOldOptionView(profile.UseOldOptionView);
        m_toolForm->SetCursorTable();
    }
    if (TDrawWindow* w = AC()) w->dispatchProfile(false);
    if (m_toolForm) m_toolForm->UpdateSettings();
    return shown;
}

void TMainForm::executeAction(eMainAction a) {
    if (!mainCommandAvailable(a)) return;
    TDrawWindow* w = AC();
    constexpr uint8_t kLayersNavigator = paneLayers | paneNavigator;
    // The repeat runs the last filter again with its last values; with Alt
    // its dialog opens again on them.
    const bool repeat = a == ActFilterRepeat;
    if (repeat) {
        if (!m_hasLastFilter) return;
        a = m_lastFilter;
    }
    // A filter whose values were accepted becomes the one to repeat, even
    // when applying them then failed; the panes follow whatever happened.
    if (isPlainFilterAction(a)) {
        if (!w) return;
        w->dragMoveObjectExecute();
        bool reached = false;
        runPlainFilter(*w, a, &reached);
        if (reached) {
            m_hasLastFilter = true;
            m_lastFilter = a;
        }
        refreshPanes(kLayersNavigator);
        return;
    }
    if (isDialogFilterAction(a)) {
        if (!w) return;
        w->dragMoveObjectExecute();
        const bool again = repeat && GetKeyState(vk::MENU) >= 0;
        bool accepted = false;
        runDialogFilter(
            *w, a, again, [this](QDialog& d) { return doShowModal(d); }, {}, &accepted);
        if (accepted) {
            m_hasLastFilter = true;
            m_lastFilter = a;
        }
        refreshPanes(kLayersNavigator);
        return;
    }
    if (repeat) return;
    if (isDocumentMenuAction(a) && a != ActMaskTrimOut) {
        updateAction(a);
        if (!m_actions[a]->isEnabled()) return;
    }
    switch (a) {
    // ---- file ----
    case ActFileNew:
        newFileDialog();
        return;
    case ActFileNewFromCB:
        newFromClipboard();
        return;
    case ActFileOpen:
        openFileDialog();
        return;
    case ActEventOpen:
        openEventDialog();
        return;
    case ActFileClose:
        closeActiveDocument();
        return;
    case ActFileSave:
        if (!w) return;
        if (w->hasFileName())
            saveActiveDocument();
        else
            w->doSaveAs();
        return;
    case ActFileSaveAs:
        if (w) w->doSaveAs();
        return;
    case ActEventSaveAs:
        if (w) w->exportEventDlg(false);
        return;
    case ActLyrSaveAs:
        if (w && w->canAcceptEditCmd(true, false, false, true)) saveLayer(*w, -1, *m_dialogs);
        return;
    case ActFileRevert:
        // The open road sees the changed window of that path and asks
        // before it reads the file anew.
        if (w && !w->openedFrom().empty()) openFile(w->openedFrom());
        return;
    case ActEventUpload:
        openUrlInBrowser(webUploadUrl);
        return;
    case ActFileExit:
        close();
        return;

    // ---- edit ----
    case ActEditUndo:
    case ActEditRedo: {
        if (!w) return;
        uint16_t changes = 0;
        if (a == ActEditUndo)
            w->Undo(changes);
        else
            w->Redo(changes);
        refreshPanes(undoRefreshPanes(changes));
        return;
    }
    case ActEditCut:
        // While a text is typed on the canvas, cut and paste work on its
        // characters; the editor draws the text again itself.
        if (w && w->isTextEditing()) {
            if (w->canAcceptEditCmd(false, false, true, true)) w->doCutText();
            return;
        }
        if (editGate(w, false) && w->doCutLayer()) refreshPanes(kLayersNavigator);
        return;
    case ActEditCopyLayer:
        if (w) w->copyToClipboard(-1);
        return;
    case ActEditCopyImage:
        if (w) w->copyVramToClipboard();
        return;
    case ActEditPasteNew:
        if (w && w->isTextEditing()) {
            if (w->canAcceptEditCmd(false, false, true, true)) w->doPasteText();
            return;
        }
        if (editGate(w, false) && w->doPasteNew()) refreshPanes(kLayersNavigator);
        return;
    case ActEditFill: {
        if (!w) return;
        // The fill is opaque whatever the tool's opacity, which stays as set.
        TStroke* s = GetStroke();
        if (!s) return;
        const float kept = s->getOpaque();
        s->setOpaque(1.0f);
        const bool ok = w->doSelectFill(-1, s->m_drawColor, true, true);
        s->setOpaque(kept);
        if (ok) refreshPanes(kLayersNavigator);
        return;
    }
    case ActEditDens2A: {
        // Density to transparency keeps the drawing colour of the stroke; it
        // is not a filter to repeat.
        if (!w) return;
        w->dragMoveObjectExecute();
        TStroke* s = GetStroke();
        if (!s) return;
        runAlphaViaDensity(*w, s->m_drawColor);
        refreshPanes(kLayersNavigator);
        return;
    }
    case ActEditDelete: {
        if (bModalShow || !editGate(w, true)) return;
        const bool ok = w->canDeleteWithSelect() ? w->doSelectDelete(-1, true) : w->doAllDelete();
        if (ok) refreshPanes(kLayersNavigator);
        return;
    }
    case ActEditShortCutOpt:
        doShortCutSetup();
        return;
    case ActEditOpt:
        doPreferences();
        return;
    case ActEditUndoClear:
        // Not while the window writes or reads its file: the history is
        // what that file is being made from.
        if (w && w->canChangeView()) w->disposeUndoAll();
        return;
    case ActEventRecStop:
        if (w) w->eventStopRecording(true);
        return;

    // ---- image ----
    case ActImgFlipV:
    case ActImgFlipH:
    case ActImgRot90:
    case ActImgRot180:
    case ActImgRot270:
    case ActImgInvert: {
        if (!w) return;
        const eEditCmd cmd = a == ActImgFlipV    ? cmdFlipTB
                             : a == ActImgFlipH  ? cmdFlipLR
                             : a == ActImgRot90  ? cmdRot90
                             : a == ActImgRot180 ? cmdRot180
                             : a == ActImgRot270 ? cmdRot270
                                                 : cmdNeg;
        const bool resize = cmd == cmdRot90 || cmd == cmdRot270;
        if (!w->doPaperCmd(cmd, resize)) return;
        refreshPanes(kLayersNavigator);
        if (resize) drawWinPalette().SetDisplaySize(nullptr, w->paper->paperSize());
        return;
    }
    case ActImgTrim:
        if (w && w->canAcceptMaskCmd(false, false, true, true) && w->doCrop())
            refreshPanes(paneLayers | paneMasks);
        return;
    case ActImgSize:
        doImageSize();
        return;
    case ActImgReso:
        doImageResolution();
        return;

    // ---- layer, selection and mask: the commands with a dialog ----
    case ActLyrNew:
        if (w && runNewLayerCommand(*w)) refreshPanes(kLayersNavigator);
        return;
    case ActLyrOpt:
        if (w && runLayerOptionCommand(*w)) refreshPanes(kLayersNavigator);
        return;
    case ActLyrRasterize:
        if (w && w->doLayerRasterize()) refreshPanes(kLayersNavigator);
        return;
    case ActMaskOption:
        if (w && runMaskOptionCommand(*w)) refreshPanes(paneMasks);
        return;
    case ActSelExp:
    case ActSelCol2:
        if (w && runSelectWidthCommand(*w, a == ActSelExp)) refreshPanes(paneMasks);
        return;
    case ActSelColorRange:
        if (w && runSelColorRangeCommand(*w, [this](QDialog& d) { return doShowModal(d); }))
            refreshPanes(paneMasks);
        return;

    // ---- layer, selection and canvas commands without a dialog ----
    case ActImgCanvasCol:
        if (const TStroke* s = GetStroke()) doCanvasColor(s->m_drawColor);
        return;
    case ActLyrDup:
    case ActLyrDel:
    case ActLyrSelDup:
    case ActLyrSelNew:
    case ActLyrClipUnder:
    case ActLyrReleaseClipGroup:
    case ActLyrMergeClipGroup:
    case ActLyrClearA:
    case ActLyrFillA:
    case ActLyrInvertA:
    case ActLyrSel2A:
    case ActLyrProtectA:
    case ActLyrMergeD:
    case ActLyrMergeV:
    case ActLyrMergeV2:
    case ActLyrTrimOut:
    case ActLyrsetNew:
    case ActViewCurLyr:
    case ActViewAllLyr:
    case ActViewNoLyr:
    case ActViewFlipLyr:
        if (editGate(w, false) && runLayerAction(*w, a)) refreshPanes(kLayersNavigator);
        return;
    case actLyrFlipLR:
    case actLyrFlipTB:
    case ActLyrRot90:
    case ActLyrRot270:
    case actLyrRot180: {
        // These also turn a running free transform: only the edit gate, no
        // pending-move commit before the window decides.
        if (!w || !w->canAcceptEditCmd(true, false, false, true)) return;
        const bool ok = a == actLyrFlipLR   ? w->FlipLayersHorizontally()
                        : a == actLyrFlipTB ? w->FlipLayersVertically()
                        : a == ActLyrRot90  ? w->RotateLayers90()
                        : a == ActLyrRot270 ? w->RotateLayers270()
                                            : w->RotateLayers180();
        if (ok) refreshPanes(kLayersNavigator);
        return;
    }
    case ActLyrScale:
    case ActLyrRot:
    case ActLyrDistort:
    case ActLyrTrans:
        // A running transform takes the new mode; otherwise one begins.
        if (!w || !w->canAcceptEditCmd(true, false, false, true)) return;
        w->transformLayer(a == ActLyrScale     ? tmScale
                          : a == ActLyrRot     ? tmRotate
                          : a == ActLyrDistort ? tmDistort
                                               : tmFreeTransform);
        return;
    case ActSelTrans:
        if (!w || !w->canAcceptMaskCmd(true, false, true, true)) return;
        w->transformSelect();
        return;
    case ActSelAll:
    case ActSelCancel:
    case ActSelInvert:
    case ActSelExp1:
    case ActSelCol1:
    case ActMaskNewFromLyrD:
    case ActMaskNewFromLyrA: {
        // Selecting all, deselecting, inverting and a mask from the layer
        // need only an editable document; growing and shrinking by a pixel
        // need a selection to act on.
        const bool growth = a == ActSelExp1 || a == ActSelCol1;
        if (!w || !(growth ? w->canAcceptMaskCmd(true, false, true, true)
                           : w->canAcceptEditCmd(false, false, true, true)))
            return;
        const bool ok = a == ActSelAll            ? w->doSelectAll()
                        : a == ActSelCancel       ? w->doDeselectAll()
                        : a == ActSelInvert       ? w->doSelectInvert()
                        : a == ActSelExp1         ? w->doSelectExpand1()
                        : a == ActSelCol1         ? w->doSelectContract1()
                        : a == ActMaskNewFromLyrD ? w->doSelectLayerOpacity(true)
                                                  : w->doSelectLayerOpacity(false);
        if (ok) refreshPanes(paneMasks);
        return;
    }

    // ---- masks ----
    case ActMaskNew:
    case ActMaskDel:
    case ActMaskDup:
    case ActSelEnable:
        if (editGate(w, false) && runMaskAction(*w, a)) {
            masksChanged(*w);
            refreshPanes(paneMasks);
        }
        return;
    case ActMaskTrimOut:
        // A pending drag-move is recorded first, also when the mask turns
        // out not to reach past the paper and nothing more happens.
        if (!w || !w->paper || !w->dragMoveObjectExecute()) return;
        updateAction(a);
        if (!m_actions[a]->isEnabled() || !w->canAcceptMaskCmd(true, false, true, true) ||
            !w->paper->isActiveMaskExtend())
            return;
        if (w->paper->eventSelectCutOutside(w->getActiveFlow(), w->paper->ActiveLayer(), -1, true)) {
            masksChanged(*w);
            refreshPanes(paneMasks);
        }
        return;

    // ---- the link groups of the palette's menus ----
    case ActLyrGroupI:
    case ActLyrGroupO:
    case ActLyrMergeG:
    case ActLyrGroupDel:
        if (editGate(w, false) && runLinkGroupAction(*w, a)) {
            w->editDone(false);
            refreshPanes(kLayersNavigator);
        }
        return;

    // ---- help ----
    case actOpenHtmlHelp:
        openLocalHelp(appProfile().appPath);
        return;
    case actWebHelp:
        openUrlInBrowser(webHelpUrl);
        return;
    case actWebHomePage:
        openUrlInBrowser(webHomeUrl);
        return;
    case ActFileNewFromTwain32:
        // The pen is let go while the device's dialogs are up.
        closeTablet();
        bDisableTablet = true;
        newDocumentFromScanner();
        bDisableTablet = false;
        openTablet();
        return;
    case ActFilePrinterSetup:
        if (printService().hasPrinter())
            printService().setupPage(this);
        else
            showWarning("プリンタが見つかりません\rデフォルトプリンタを設定して下さい");
        return;
    case ActFilePrintPreview:
        if (w) w->PrintPreview();
        return;
    case ActFilePrint:
        if (w) w->PrintPaper();
        return;
    case actAboutBox:
        ShowAboutBox(this);
        return;
    case ActEditPresetFile: {
        TFormPresetFile dlg(this);
        doShowModal(dlg);
        return;
    }

    // ---- view ----
    case ActViewZoomI:
    case ActViewZoomO: {
        if (!w) return;
        const sSize vp = w->view.FViewportSize;
        if (a == ActViewZoomI)
            w->ZoomIn(false, vp.x / 2, vp.y / 2);
        else
            w->ZoomOut(false, vp.x / 2, vp.y / 2);
        return;
    }
    case ActViewZoomCancel:
        if (w && w->canChangeView() && w->view.FViewScale != kViewScaleOne) w->ZoomReset(true);
        return;
    case ActViewAtcualPixel:
        if (!w || !w->canChangeView()) return;
        w->MoveToCenter();
        w->ZoomAuto(false, true, true);
        return;
    case ActViewSizeFit: {
        if (!w || !w->canChangeView()) return;
        QMdiSubWindow* f = w->frame();
        if (f && f->isMaximized()) return;
        if (f && f->isMinimized()) f->showNormal();
        w->MoveToCenter();
        w->formSizeCorrect(false, true);
        w->resetScrollBars();
        return;
    }
    case ActViewReset:
        if (!w) return;
        w->SetViewDegree(0.0f);
        w->SetViewFlipHorizontal(false);
        w->initScrollPos();
        w->MoveToCenter();
        w->ZoomAuto(false, false, true);
        w->UpdateView(true);
        w->updateCaption(false);
        refreshPanes(paneNavigator);
        return;
    case ActViewRot0:
    case ActViewRot90:
    case ActViewRot180:
    case ActViewRot270:
        if (!w) return;
        w->dispatchRotate(a == ActViewRot0     ? 0.0f
                          : a == ActViewRot90  ? -90.0f
                          : a == ActViewRot180 ? -180.0f
                                               : -270.0f);
        refreshPanes(paneNavigator);
        return;
    case ActViewRotateCW:
    case ActViewRotateCCW:
        if (!w) return;
        w->doRotate(a == ActViewRotateCW);
        refreshPanes(paneNavigator);
        return;
    case ActViewFlipHor:
        if (!w) return;
        w->dispatchReverse(!w->view.FViewFlipHorizontal);
        refreshPanes(paneNavigator);
        return;
    case ActViewAA: {
        if (!w || !w->canChangeView()) return;
        const bool on = !w->m_bMasterSmoothZoom;
        w->switchSmoothZoom(on);
        appProfile().useZoomAntialias = on;
        outputStatusText(std::string("アンチエイリアス表示 ") + (on ? "有効" : "無効"), stiHint);
        return;
    }
    case ActViewGrid:
        // The grid is a guide of the view: nothing is recorded.
        if (!w || !w->paper || !w->canChangeView()) return;
        w->paper->SwitchVisibleGrid();
        w->update();
        return;
    case ActViewSnap:
        if (w) w->changeSnap();
        return;
    case ActViewSnapGrid:
        if (w) w->setSnapGrid(true);
        return;
    case ActViewSnapRuler:
        if (w && w->paper && w->paper->getRulerCount() > 0) w->setSnapRuler(true);
        return;
    case actRlrOnePointPers:
    case actRlrTwoPointPers:
    case actRlrThreePointPers:
    case actRlrParallel:
    case actRlrRadiant:
    case actRlrCircle:
    case actRlrDup:
    case actRlrDel:
        if (editGate(w, false) && runRulerAction(*w, a)) refreshPanes(paneRulers);
        return;
    case actRlrProperty:
        if (editGate(w, false) && doRulerOptionWin(*w)) refreshPanes(paneRulers);
        return;
    case ActViewSel:
        if (editGate(w, false)) w->SwitchSelectionEdgeVisibility();
        return;
    case ActViewBGPat: {
        // Transparency shows as the checkerboard where the canvas colour
        // is hidden; the view only, nothing is recorded.
        if (!w || !w->paper || !w->canChangeView()) return;
        TPaper& P = *w->paper;
        if (!P.switchVisCanvasColor(!P.isCanvasColorVisible(), true, false)) return;
        w->UpdatePaperView(nullptr, true);
        w->update();
        const sRect whole = P.paperRect();
        w->StartMergeThread(&whole, false, true);
        if (m_toolForm) {
            const sPos c = m_toolForm->viewPanes().FLoupeCenter;
            m_toolForm->UpdateLoupeView(&P, c.x, c.y, false);
        }
        return;
    }

    // ---- playback of an event file ----
    case ActEventPause:
        if (w && w->m_eventPlaying) w->pauseEventPlay(!w->isEventPlayPaused());
        return;
    case ActEventStep:
        // One step of a paused playback, which stays paused after it (the
        // step may end the playback, or close the window). The messages wait
        // until it is paused again: the playback timer would step on.
        if (w && w->m_eventPlaying && w->supportEventPlayPause()) {
            const QPointer<TDrawWindow> alive(w);
            w->pauseEventPlay(false);
            m_playback->step(*w);
            if (alive && alive->m_eventPlaying) alive->pauseEventPlay(true);
            QCoreApplication::processEvents();
        }
        return;
    case ActEventStop:
        // The next step asks whether to end the playback.
        if (w && w->m_eventPlaying) w->m_eventStop = true;
        return;

    // ---- playback speed: the delay between steps, in milliseconds ----
    case ActEventWait0:
    case ActEventWait1:
    case ActEventWait2:
    case ActEventWait3:
    case ActEventWait4:
    case ActEventWait5: {
        constexpr int32_t kWaits[] = {0, 1, 4, 8, 16, 32};
        appProfile().eventWait = kWaits[a - ActEventWait0];
        return;
    }

    // ---- window ----
    case actWindowCascade:
        m_area->cascadeSubWindows();
        return;
    case actWindowTileHorizontal:
    case actWindowTileVertical:
    case actWindowArrange:
        // The area knows one tiling; minimised windows line up by themselves.
        m_area->tileSubWindows();
        return;
    case actWindowMinimizeAll:
        for (QMdiSubWindow* f : m_area->subWindowList()) f->showMinimized();
        return;
    case actShowToolBox:
        if (m_toolForm) m_toolForm->setVisible(!m_toolForm->isVisible());
        return;
    case actWindowInitAllPos:
        if (m_toolForm) m_toolForm->ResetPosition(nullptr);
        return;
    case actShowCtrlWindow:
    case actShowPreviewWindow:
    case ActShowInfomationView:
    case ActShowEventView:
    case actShowColorWindow:
    case actShowPalWindow:
    case actShowPenMtdList:
    case actShowLayerWindow:
    case actShowSelectWindow:
    case ActShowLoupeWindow:
    case actShowPenNibList:
    case actShowRulerWindow:
        togglePane(a);
        return;
    case actShowToolBar:
        // The setting keeps the choice for the next start.
        appProfile().ToolBarView = !appProfile().ToolBarView;
        if (QToolBar* tb = toolBar()) tb->setVisible(appProfile().ToolBarView);
        return;
    default:
        return;
    }
}
