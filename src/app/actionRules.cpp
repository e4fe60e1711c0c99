/*
 * Decides from a filled SActionGates whether an action may run, and its check mark, visibility and
 * caption, without touching a window. actionState is the outer step: it takes the answer of
 * actionRule and disables it where mainCommandAvailable says no. actionRule first works out modal,
 * the answer of canModalAction for the action's command, then settles pane switches and filters as
 * groups and the rest in one switch. Nothing is stored between calls, so an answer is only as
 * fresh as the gates handed in.
 */
#include "app/actionRules.h"

namespace {

// The commands the on-canvas text editor answers itself.
constexpr uint16_t kCmdUndo = 48, kCmdRedo = 49, kCmdCut = 50, kCmdCopy = 51, kCmdPaste = 53;
// These numbers are matched against the command field of kMainActionDefs, which actionRule passes
// down; a number changed on one side only no longer finds its case in canTextAction.
constexpr uint16_t kCmdSelectAll = 128, kCmdDeselect = 129;

// Writes pane only when it returns true; on false the caller's variable stays as it was and must
// not be read.
bool isPaneAction(eMainAction a, eActionPane& pane) {
    switch (a) {
    case actShowCtrlWindow:
        pane = apCtrl;
        return true;
    case actShowPreviewWindow:
        pane = apPreview;
        return true;
    case ActShowInfomationView:
        pane = apInfomation;
        return true;
    case ActShowEventView:
        pane = apEvent;
        return true;
    case actShowColorWindow:
        pane = apColor;
        return true;
    case actShowPalWindow:
        pane = apPal;
        return true;
    case actShowPenMtdList:
        pane = apPenMtd;
        return true;
    case actShowLayerWindow:
        pane = apLayer;
        return true;
    case actShowSelectWindow:
        pane = apSelect;
        return true;
    case ActShowLoupeWindow:
        pane = apLoupe;
        return true;
    case actShowPenNibList:
        pane = apPenNib;
        return true;
    case actShowRulerWindow:
        pane = apRuler;
        return true;
    default:
        return false;
    }
}

bool isFilterAction(eMainAction a) {
    // Both ends count, and the test relies on the order of eMainAction: an action placed between
    // the two gets the rule of canFilter and never reaches the switch in actionRule.
    return a >= actFilterLevels4 && a <= actFilterCustom55;
}

} // namespace

bool canTextAction(uint16_t command, const SActionGates& g) {
    // Without an active window or an open text edit there is nothing to hold back, so every
    // command passes, 0 included.
    if (!g.ac || !g.textEditing) return true;
    switch (command) {
    case kCmdPaste:
    case kCmdSelectAll:
        return true;
    case kCmdUndo:
        return g.textUndoCount > 0;
    case kCmdRedo:
        return g.textRedoCount > 0;
    case kCmdCut:
    case kCmdCopy:
    case kCmdDeselect:
        return g.textSelCount > 0;
    default:
        return false; // no action, or one the text editor cannot serve
    }
}

bool canModalAction(uint16_t command, const SActionGates& g) {
    // An open text edit is asked first and alone: freeTransform is not read then. Otherwise a free
    // transform refuses every command, whatever its number.
    if (g.ac && g.textEditing) return canTextAction(command, g);
    return !(g.ac && g.freeTransform);
}

bool canFilter(const SActionGates& g) {
    // Command 0 matches no case in canTextAction, so an open text edit refuses filters, as a free
    // transform does.
    return g.ac && g.edit[1][1] && g.raster && canModalAction(0, g) && g.single;
}

SActionState actionRule(eMainAction a, const SActionGates& g) {
    SActionState s;
    // The bound check keeps an out-of-range action from reading past kMainActionDefs; it goes on
    // as command 0. With no active window modal is true, so rules that need a document must ask
    // for ac themselves, directly or through E, M or acView.
    const bool modal = canModalAction(a < kMainActionCount ? kMainActionDefs[a].command : 0, g);
    // E(a, c) and M(a, c) of the window; without a window every one is false.
    const auto E = [&](int x, int c) { return g.ac && g.edit[x][c]; };
    const auto M = [&](int x, int c) { return g.ac && g.mask[x][c]; };
    const bool acView = g.ac && g.view;
    // Returns a copy of s, so a caption or a visible flag has to be set before on or toggle is
    // called.
    const auto on = [&](bool enabled) {
        s.enabled = enabled;
        return s;
    };
    const auto toggle = [&](bool enabled, bool checked) {
        s.enabled = enabled;
        s.checkable = true;
        s.checked = checked;
        return s;
    };
    eActionPane pane;
    if (isPaneAction(a, pane)) return toggle(true, g.paneShown[pane]);
    if (isFilterAction(a)) return on(canFilter(g));

    switch (a) {
    // ---- file ----
    case ActFileNew:
    case ActFileOpen:
    case ActEventOpen:
    case ActEventUpload:
        // With no document window active modal is true, so file alone decides and these commands
        // can run before anything is open.
        return on(g.file && modal);
    case ActFileSave:
    case ActFileSaveAs:
        return on(g.ac && g.canSave && modal);
    case ActFileRevert:
        return on(g.ac && g.canSave && g.hasFileName && g.modified && modal);
    case ActFileClose:
        // modal is not asked: a window can be closed during a text edit, but not while it saves or
        // loads.
        return on(acView);
    case ActFileNewFromCB:
        return on(g.clipImage && modal);
    case ActFileNewFromTwain32:
    case ActEditShortCutOpt:
    case ActEditPresetFile:
    case ActEditOpt:
        return on(modal);
    case ActFilePrinterSetup:
    case ActFilePrintPreview:
    case ActFilePrint:
        return on(g.printer && E(0, 1) && modal);
    case ActEventSaveAs:
        return on(g.ac && g.canSaveEvent && modal);
    case ActLyrSaveAs:
        return on(E(1, 1) && modal);
    case ActFileExit:
    case actWebHelp:
    case actAboutBox:
    case actOpenHtmlHelp:
    case actWindowInitAllPos:
        return on(true);
    case actWebHomePage:
        return on(g.file);

    // ---- edit ----
    // While a text layer is edited, undo and redo follow the editor's own
    // history (which modal already asks).
    case ActEditUndo:
        return on(g.ac && (g.textEditing || g.canUndo) && modal);
    case ActEditRedo:
        return on(g.ac && (g.textEditing || g.canRedo) && modal);
    case ActEditUndoClear:
        return on(g.ac && (g.canUndo || g.canRedo) && modal);
    // Cut and copy act on the active layer within the selection (or on the
    // text editor's selection), copy image on what the window shows: enabled
    // when their commands would run.
    case ActEditCut:
    case ActEditCopyLayer:
        return on(E(0, 1) && modal);
    case ActEditCopyImage:
        return on(g.ac && modal);
    case ActEditPasteNew:
        // The clipboard gate follows the target: a text edit takes text or an image file, the
        // document needs an image.
        return on(E(0, 0) && (g.textEditing ? g.clipTextOrImageFile : g.clipImage) && modal);
    case ActEditFill:
        return on(E(1, 0) && g.raster && modal && g.single);
    case ActEditDelete:
        return on(g.ac && (g.canDeleteWithSelect || E(1, 0)) && g.raster && modal && g.single);
    case ActEditDens2A:
        return on(E(1, 1) && g.alpha && modal && g.single);
    case ActEventRecStop:
        return on(acView && g.recording && modal);

    // ---- image ----
    case ActImgSize:
    case ActImgReso:
    case ActImgFlipH:
    case ActImgFlipV:
    case ActImgRot90:
    case ActImgRot270:
    case ActImgRot180:
    case ActImgInvert:
        return on(E(0, 1) && modal);
    case ActImgTrim:
        return on(M(0, 1) && modal);
    case ActImgCanvasCol:
        return on(E(0, 1) && g.canvasColorShown && modal);

    // ---- layer ----
    case ActLyrNew:
        return on(!g.playing && !g.networkMode && g.canLayerAdd && E(0, 1) && modal);
    case ActLyrsetNew:
        return on(!g.playing && g.canLayerAdd && E(0, 1) && modal);
    case ActLyrDup:
        // With several layers selected the caption names a layer even if the active one is a set.
        // It is chosen before the gates are checked, so a disabled entry gets it too.
        s.caption = g.ac && g.activeIsSet && g.single ? "レイヤーセットを複製(&D)" : "レイヤーを複製(&D)";
        // A full list takes no copy: the command would do nothing.
        return on(E(1, 1) && g.canLayerAdd && modal);
    case ActLyrDel:
        s.caption = g.ac && g.activeIsSet && g.single ? "レイヤーセットを削除(&E)" : "レイヤーを削除(&E)";
        return on(E(0, 1) && g.canLayerDelete && modal);
    case ActLyrSelDup:
        return on(E(0, 1) && g.canSplitWithMask && g.alpha && modal && g.single);
    case ActLyrSelNew:
        return on(E(0, 1) && g.canSplitWithMask && !g.activeIsText && modal && g.single);
    case ActLyrClipUnder:
        // Leaving early keeps caption empty, so a refused action keeps the text it had.
        if (!E(0, 1) || !modal) return on(false);
        s.caption = g.selectedClipped ? "クリッピング解除(&R)" : "下のレイヤーでクリッピング(&C)";
        return on(true);
    case ActLyrReleaseClipGroup:
    case ActLyrMergeClipGroup:
        return on(E(0, 1) && g.clippingGroup && g.single);
    case ActLyrClearA:
    case ActLyrFillA:
    case ActLyrInvertA:
        return on(E(1, 1) && g.alpha && modal && g.single);
    case ActLyrSel2A:
        return on(E(0, 1) && g.alpha && modal && g.single);
    case ActLyrProtectA: {
        const bool en = E(1, 1) && modal && g.canMaskProtect;
        // A protected layer shows no check mark while the action is disabled, because en gates
        // both values.
        return toggle(en, en && g.selectedProtected);
    }
    case ActLyrMergeD:
        if (!E(0, 1) || !g.single) return on(false);
        // A layer set merges into one layer; any other layer into the one below.
        if (g.activeIsSet) {
            s.caption = "レイヤーセットを結合(&M)";
            return on(modal);
        }
        s.caption = "下のレイヤーと結合(&M)";
        return on(g.canCombLower && modal);
    case ActLyrMergeV:
    case ActLyrMergeV2:
    case ActLyrOpt:
    case ActMaskNew:
        return on(E(0, 1) && modal);
    // The layer transforms also turn the running free transform, so only
    // the text editor holds them back.
    case actLyrFlipLR:
    case actLyrFlipTB:
    case ActLyrRot90:
    case ActLyrRot270:
    case actLyrRot180:
    case ActLyrRot:
    case ActLyrScale:
    case ActLyrTrans:
    case ActLyrDistort:
        return on(E(1, 0) && !g.textEditing);
    // Hiding the others changes nothing when the active layer alone is shown.
    case ActViewCurLyr:
        // With one visible layer the action runs only if that layer is not the active one: count 1
        // with activeVisible true gives false, count 1 with activeVisible false gives true.
        return on(E(0, 1) && modal && (g.visibleLayerCount > 1 || !g.activeVisible));
    case ActViewAllLyr:
        // Of 5 layers, 4 shown passes (4 < 5) and 5 shown is refused, as nothing is left to show.
        return on(E(0, 1) && g.visibleLayerCount < g.layerCount && modal);
    case ActViewNoLyr:
        return on(E(0, 1) && g.visibleLayerCount > 0 && modal);
    case ActViewFlipLyr:
        return on(E(0, 1) && modal);
    case ActLyrTrimOut:
        return on(E(1, 1) && g.single && g.activeExtends && modal);
    case ActLyrRasterize:
        return on(g.ac && g.activeIsText && modal);
    case ActLyrGroupI:
        return on(E(0, 1) && g.canGroupIn);
    case ActLyrGroupO:
        return on(E(0, 1) && g.canGroupOut);
    case ActLyrMergeG:
        return on(E(0, 1) && g.canGroupBind);
    case ActLyrGroupDel:
        return on(E(0, 1) && g.canGroupDel);

    // ---- selection and mask ----
    case ActSelAll:
        return on(E(0, 0) && modal);
    case ActSelInvert:
    case ActMaskDup:
        return on(M(0, 1) && modal);
    case ActSelEnable:
        // The check mark reads maskEnabled even where the switch is disabled, for example during a
        // free transform.
        return toggle(M(0, 1) && modal, g.ac && g.maskEnabled);
    case ActSelCancel:
        // A text edit needs no mask here; modal then answers through canTextAction, from the
        // editor's own selection when the command is kCmdDeselect.
        return on(g.ac && modal && (g.textEditing || M(0, 1)));
    case ActSelColorRange:
        return on(E(1, 1) && modal);
    case ActSelExp1:
    case ActSelCol1:
    case ActSelExp:
    case ActSelCol2:
    case ActSelTrans:
        return on(M(1, 1) && modal);
    case ActMaskNewFromLyrD:
        return on(E(0, 1) && !g.activeIsSet && modal && g.single);
    case ActMaskNewFromLyrA:
        return on(E(0, 1) && modal && g.single);
    case ActMaskDel:
        // The last mask cannot go: a maskCount of 1 fails the test, 2 passes.
        return on(E(0, 1) && g.maskCount > 1 && modal);
    case ActMaskTrimOut:
        return on(M(1, 1) && g.activeMaskExtends && modal);
    case ActMaskOption:
        return on(E(0, 1) && g.activeMask && modal);
    case ActViewSel:
        return toggle(M(0, 1), g.ac && g.maskVisible);

    // ---- filter ----
    case ActFilterRepeat:
        // A lastFilterName of "Blur" gives "Blur(&L)"; with no last filter the caption stays empty
        // and the old text is kept.
        if (g.lastFilter) s.caption = g.lastFilterName + "(&L)";
        return on(canFilter(g) && g.lastFilter);
    // Kept for older menus: no handler, no menu.
    case actFilterFlipLR:
    case actFilterFlipTB:
    case actFilterRot180:
    case actFilterRotate4:
    case actFilterZoom4:
        return on(false);

    // ---- view ----
    case ActViewZoomI:
    case ActViewZoomO:
    case ActViewZoomCancel:
    case ActViewReset:
    case ActViewRot0:
    case ActViewRot90:
    case ActViewRot270:
    case ActViewRot180:
    case ActViewRotateCW:
    case ActViewRotateCCW:
        return on(acView);
    case ActViewAtcualPixel:
        return on(g.ac && g.canZoomAuto);
    case ActViewSizeFit:
        return on(acView && !g.maximized);
    case ActViewFlipHor:
        return toggle(acView, acView && g.flipHorizontal);
    case ActViewBGPat:
        return toggle(acView, g.ac && !g.canvasColorShown);
    case ActViewGrid:
        // Enabling asks acView but the mark only ac, so the mark stays up while a save or load
        // disables the switch.
        return toggle(acView, g.ac && g.gridVisible);
    case ActViewAA:
        return toggle(acView, g.ac && g.smoothZoom);
    case ActViewSnap:
        return toggle(acView, g.ac && g.snap);
    case ActViewSnapGrid:
        return toggle(acView, g.ac && g.snapGrid);
    case ActViewSnapRuler:
        return toggle(g.ac && g.rulerCount > 0, g.ac && g.snapRuler);

    // ---- playback ----
    case ActEventPause:
        return toggle(g.ac && g.supportPlayPause && g.playing && modal, g.ac && g.playing && g.playPaused);
    case ActEventStep:
        return on(g.ac && g.supportPlayPause && g.playing && modal);
    case ActEventStop:
        return on(g.ac && g.playing && modal);
    case ActEventWait0:
    case ActEventWait1:
    case ActEventWait2:
    case ActEventWait3:
    case ActEventWait4:
    case ActEventWait5:
        // Works only while ActEventWait0 to ActEventWait5 are consecutive: the difference is then
        // 0 to 5, and the action equal to the band of eventWait is checked. Band 2 checks
        // ActEventWait2; a band outside 0 to 5 checks none.
        return toggle(modal, eventWaitBand(g.eventWait) == a - ActEventWait0);
    // The slower speeds are kept hidden.
    case ActEventWait6:
    case ActEventWait7:
    case ActEventWait8:
    case ActEventWait9:
        s.visible = false;
        return on(false);

    // ---- rulers ----
    case actRlrParallel:
    case actRlrRadiant:
    case actRlrCircle:
    case actRlrOnePointPers:
    case actRlrTwoPointPers:
    case actRlrThreePointPers:
        return on(!g.playing && E(0, 1) && modal);
    case actRlrDup:
    case actRlrDel:
    case actRlrProperty:
        return on(g.canUseRuler && !g.playing && E(0, 1) && modal);

    // ---- window ----
    case actWindowCascade:
    case actWindowTileHorizontal:
    case actWindowTileVertical:
    case actWindowArrange:
        return on(g.windowCount > 1 && acView);
    case actWindowMinimizeAll:
        return on(acView);
    case actShowToolBox:
        return toggle(true, g.toolBoxVisible);
    case actShowToolBar:
        return toggle(true, g.toolBarVisible);
    // Switches of panes the palette no longer has: never shown.
    case actShowQS5CtrlWindow:
    case actShowPenMethodWin:
    case actShowPenShapeWin:
    case actShowPenWindow:
        s.visible = false;
        return on(false);

    default:
        // Reached by actions without a rule of their own; they are disabled but stay visible.
        return on(false);
    }
}

SActionState actionState(eMainAction a, const SActionGates& g) {
    SActionState s = actionRule(a, g);
    // Only enabled is cleared, so the check mark, caption and visibility of the rule still reach
    // the caller.
    if (!mainCommandAvailable(a)) s.enabled = false;
    return s;
}
