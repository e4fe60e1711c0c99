// The enabling rules of the main window's actions against a fake state: each
// row starts from a state in which its actions run and turns single gates,
// naming those that must disable the actions and those that must not.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "app/actionRules.h"

namespace {

using Change = void (*)(SActionGates&);

// Everything allows everything: a document window with a raster layer, a
// selection, a ruler, a repeatable filter and two windows open.
SActionGates permissive() {
    // Gates not assigned here keep the defaults of SActionGates. The rows rely on that for
    // freeTransform, textEditing, playing, networkMode, activeIsSet and activeIsText, which they
    // turn on themselves to see what changes. A gate added to the struct with a closed default has
    // to be opened here, or the commands that ask for it fail the first check of their row.
    SActionGates g;
    g.ac = true;
    g.file = true;
    // Two windows, because the row of the arranging commands turns this to 1 and expects them to
    // go off.
    g.windowCount = 2;
    g.view = true;
    // The first index is the level, 0 or 1; the second is 1 for "set" and 0 for "clear". So
    // edit[0][1] is what the turns below call E(0, set), and mask follows the same order for M.
    for (auto& row : g.edit)
        for (bool& v : row) v = true;
    for (auto& row : g.mask)
        for (bool& v : row) v = true;
    g.clipImage = g.clipTextOrImageFile = g.printer = true;
    g.canSave = g.hasFileName = g.modified = g.canUndo = g.canRedo = true;
    g.recording = g.canSaveEvent = g.supportPlayPause = g.canZoomAuto = true;
    g.single = g.raster = g.alpha = g.activeVisible = g.activeExtends = true;
    g.canLayerAdd = g.canLayerDelete = g.canSplitWithMask = true;
    g.selectedClipped = g.clippingGroup = g.canMaskProtect = g.selectedProtected = g.canCombLower = true;
    g.canGroupIn = g.canGroupOut = g.canGroupBind = g.canGroupDel = true;
    // Two of three layers visible lies between the ends, so showing all and hiding all both have
    // something to do. The rows then move the visible count to 3, where ActViewAllLyr goes off,
    // and to 0, where ActViewNoLyr does. Changing layerCount means changing that 3 in the rows as
    // well.
    g.layerCount = 3;
    g.visibleLayerCount = 2;
    // One more than the least: at 1 the row of ActMaskDel expects the command to be off, so the
    // last mask cannot be deleted.
    g.maskCount = 2;
    g.activeMask = g.activeMaskExtends = g.maskEnabled = g.maskVisible = true;
    g.canvasColorShown = g.gridVisible = true;
    g.rulerCount = 6;
    g.canUseRuler = true;
    // The flag and the name go together: ActFilterRepeat is enabled through the flag and builds
    // its caption from the name, which the caption test expects with "(&L)" added.
    g.lastFilter = true;
    g.lastFilterName = "ぼかし";
    return g;
}

// One change to the gates with the text that a failing check prints for it. Change is a plain
// function pointer, so the lambda may not capture anything; whatever it sets has to be written in
// its body.
struct Turn {
    const char* name;
    Change change;
};

// The gates, each turned against its action.
const Turn noWindow{"no document window", [](SActionGates& g) { g.ac = false; }};
// Kept apart from noWindow: opening a file asks for this gate and works without a document window,
// while saving asks for the window.
const Turn noFile{"file commands refused", [](SActionGates& g) { g.file = false; }};
const Turn noView{"saving or loading", [](SActionGates& g) { g.view = false; }};
// Listed under disabling for commands that must wait until the transform ends, and under keeping
// for those that may run during it, such as the view commands and the layer transforms.
const Turn transform{"free transform (not modal)", [](SActionGates& g) { g.freeTransform = true; }};
const Turn textEdit{"text layer edited", [](SActionGates& g) { g.textEditing = true; }};
// Each of the next six turns closes a single cell of the edit or mask table, so a row can tell
// which level and which form a command asks for. ActEditFill, for example, goes off with E(1,
// clear), while ActImgSize goes off with E(0, set) and must survive the loss of E(1, set).
const Turn noE0s{"E(0, set)", [](SActionGates& g) { g.edit[0][1] = false; }};
const Turn noE0c{"E(0, clear)", [](SActionGates& g) { g.edit[0][0] = false; }};
const Turn noE1s{"E(1, set)", [](SActionGates& g) { g.edit[1][1] = false; }};
const Turn noE1c{"E(1, clear)", [](SActionGates& g) { g.edit[1][0] = false; }};
const Turn noM0s{"M(0, set)", [](SActionGates& g) { g.mask[0][1] = false; }};
const Turn noM1s{"M(1, set)", [](SActionGates& g) { g.mask[1][1] = false; }};
// Closes all cells of both tables at once. Under keeping it proves that a command asks for neither
// E nor M. The playback and batch render tests also call its change directly to build their
// states.
const Turn noEditAtAll{"no E or M at all", [](SActionGates& g) {
                           for (auto& row : g.edit)
                               for (bool& v : row) v = false;
                           for (auto& row : g.mask)
                               for (bool& v : row) v = false;
                       }};
// Closes single only and leaves the layer counts alone, so a row that goes off here depends on the
// selection and not on how many layers exist.
const Turn many{"several layers selected", [](SActionGates& g) { g.single = false; }};
const Turn notRaster{"active layer not raster", [](SActionGates& g) { g.raster = false; }};
const Turn lockedAlpha{"transparency locked", [](SActionGates& g) { g.alpha = false; }};
const Turn playing{"playback runs", [](SActionGates& g) { g.playing = true; }};
// Has an effect only after a setup that sets playing, since permissive() does not start a
// playback; hence its use in the rows of the pause, step and stop commands.
const Turn notPlaying{"no playback", [](SActionGates& g) { g.playing = false; }};

// All actions of a row share its setup and both lists. A gate that makes no difference to a
// command belongs under keeping, one that must switch it off under disabling; a gate in neither
// list is simply not checked by this row. An action may stand in several rows when its rule has
// more than one way in, as ActEditDelete and ActLyrMergeD do with a second setup.
struct Row {
    std::vector<eMainAction> actions;
    Change setup; // makes the actions enabled on top of permissive(); may be null
    std::vector<Turn> disabling;
    std::vector<Turn> keeping;
};

// Builds a Turn that sets one field and is named after it: TURN(windowCount, 1) is called
// "windowCount" and assigns 1. The value is missing from the name, so two turns of one field read
// alike in a failure message. As the lambda captures nothing, value has to be a constant and not a
// local variable of the caller.
#define TURN(field, value)                                                                                   \
    Turn {                                                                                                   \
#field, [](SActionGates & g) { g.field = value; }                                                    \
    }

// Built on the first call and then shared by the test that runs the rows and the one that looks
// for actions without a row. The rows hold copies of the turns above. When a rule changes, its row
// has to change with it, as the expected gates are written out here and not derived from the
// rules.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        // ---- file ----
        {{ActFileNew, ActFileOpen, ActEventOpen, ActEventUpload}, nullptr, {noFile, transform}, {noWindow}},
        {{ActFileSave, ActFileSaveAs}, nullptr, {noWindow, TURN(canSave, false), transform}, {}},
        {{ActFileRevert},
         nullptr,
         {noWindow, TURN(canSave, false), TURN(hasFileName, false), TURN(modified, false), transform},
         {}},
        {{ActFileClose}, nullptr, {noWindow, noView}, {transform, noEditAtAll}},
        {{ActFileNewFromCB}, nullptr, {TURN(clipImage, false), transform}, {noWindow}},
        {{ActFileNewFromTwain32, ActEditShortCutOpt, ActEditPresetFile, ActEditOpt},
         nullptr,
         {transform},
         {noWindow, noFile}},
        {{ActFilePrinterSetup, ActFilePrintPreview, ActFilePrint},
         nullptr,
         {TURN(printer, false), noE0s, noWindow, transform},
         {}},
        {{ActEventSaveAs}, nullptr, {noWindow, TURN(canSaveEvent, false), transform}, {}},
        {{ActLyrSaveAs}, nullptr, {noE1s, transform}, {}},
        {{actWebHomePage}, nullptr, {noFile}, {noWindow, transform}},
        // ---- edit ----
        {{ActEditUndo}, nullptr, {noWindow, TURN(canUndo, false), transform}, {TURN(canRedo, false)}},
        {{ActEditRedo}, nullptr, {noWindow, TURN(canRedo, false), transform}, {TURN(canUndo, false)}},
        {{ActEditUndoClear},
         nullptr,
         {noWindow, Turn{"no history", [](SActionGates& g) { g.canUndo = g.canRedo = false; }}, transform},
         {TURN(canUndo, false), TURN(canRedo, false)}},
        {{ActEditCut, ActEditCopyLayer}, nullptr, {noE0s, transform}, {}},
        {{ActEditCopyImage}, nullptr, {noWindow, transform}, {noEditAtAll}},
        {{ActEditPasteNew},
         nullptr,
         {noE0c, TURN(clipImage, false), transform},
         {TURN(clipTextOrImageFile, false)}},
        {{ActEditFill}, nullptr, {noE1c, notRaster, transform, many}, {lockedAlpha}},
        {{ActEditDelete}, nullptr, {noE1c, noWindow, notRaster, transform, many}, {}},
        // A selection to delete through stands in for the edit gate.
        {{ActEditDelete},
         [](SActionGates& g) { g.canDeleteWithSelect = true; },
         {notRaster, transform, many, noWindow},
         {noE1c}},
        {{ActEditDens2A}, nullptr, {noE1s, lockedAlpha, transform, many}, {}},
        {{ActEventRecStop}, nullptr, {noWindow, TURN(recording, false), noView, transform}, {}},
        // ---- image ----
        {{ActImgSize, ActImgReso, ActImgFlipH, ActImgFlipV, ActImgRot90, ActImgRot270, ActImgRot180,
          ActImgInvert},
         nullptr,
         {noE0s, transform},
         {noE1s, noM0s}},
        {{ActImgTrim}, nullptr, {noM0s, transform}, {noE0s}},
        {{ActImgCanvasCol}, nullptr, {noE0s, TURN(canvasColorShown, false), transform}, {}},
        // ---- layer ----
        {{ActLyrNew},
         nullptr,
         {noWindow, playing, TURN(networkMode, true), TURN(canLayerAdd, false), noE0s, transform},
         {}},
        {{ActLyrsetNew},
         nullptr,
         {playing, TURN(canLayerAdd, false), noE0s, transform},
         {TURN(networkMode, true)}},
        {{ActLyrDup}, nullptr, {noE1s, transform}, {noE0s, many}},
        {{ActLyrDel}, nullptr, {noE0s, TURN(canLayerDelete, false), transform}, {many}},
        {{ActLyrSelDup}, nullptr, {noE0s, TURN(canSplitWithMask, false), lockedAlpha, transform, many}, {}},
        {{ActLyrSelNew},
         nullptr,
         {noE0s, TURN(canSplitWithMask, false), TURN(activeIsText, true), transform, many},
         {lockedAlpha}},
        {{ActLyrClipUnder}, nullptr, {noWindow, noE0s, transform}, {many}},
        {{ActLyrReleaseClipGroup, ActLyrMergeClipGroup},
         nullptr,
         {noE0s, TURN(clippingGroup, false), many},
         {transform}},
        {{ActLyrClearA, ActLyrFillA, ActLyrInvertA}, nullptr, {noE1s, lockedAlpha, transform, many}, {}},
        {{ActLyrSel2A}, nullptr, {noE0s, lockedAlpha, transform, many}, {noE1s}},
        {{ActLyrProtectA}, nullptr, {noE1s, transform, TURN(canMaskProtect, false)}, {many}},
        {{ActLyrMergeD}, nullptr, {noE0s, many, TURN(canCombLower, false), transform}, {}},
        // A layer set merges whatever lies below it.
        {{ActLyrMergeD},
         [](SActionGates& g) { g.activeIsSet = true; },
         {noE0s, many, transform},
         {TURN(canCombLower, false)}},
        {{ActLyrMergeV, ActLyrMergeV2, ActLyrOpt, ActMaskNew}, nullptr, {noWindow, noE0s, transform}, {many}},
        {{actLyrFlipLR, actLyrFlipTB, ActLyrRot90, ActLyrRot270, actLyrRot180, ActLyrRot, ActLyrScale,
          ActLyrTrans, ActLyrDistort},
         nullptr,
         {noWindow, noE1c, textEdit},
         {transform, noE0s, many}},
        {{ActViewCurLyr},
         nullptr,
         {noE0s, transform, TURN(visibleLayerCount, 1)},
         {Turn{"another layer alone shown",
               [](SActionGates& g) {
                   // The count alone is not enough for ActViewCurLyr. With one visible layer that
                   // is the active one there is nothing left to do, and the turn to 1 above
                   // expects it off. With one visible layer that is another one, showing the
                   // active layer alone is still a change, so this turn has to alter both fields
                   // together.
                   g.visibleLayerCount = 1;
                   g.activeVisible = false;
               }}}},
        {{ActViewAllLyr},
         nullptr,
         {noE0s, TURN(visibleLayerCount, 3), transform},
         {TURN(visibleLayerCount, 0)}},
        {{ActViewNoLyr},
         nullptr,
         {noE0s, TURN(visibleLayerCount, 0), transform},
         {TURN(visibleLayerCount, 3)}},
        {{ActViewFlipLyr}, nullptr, {noE0s, transform}, {}},
        {{ActLyrTrimOut}, nullptr, {noE1s, many, TURN(activeExtends, false), transform}, {}},
        {{ActLyrRasterize},
         [](SActionGates& g) { g.activeIsText = true; },
         {noWindow, TURN(activeIsText, false), transform},
         {noEditAtAll}},
        {{ActLyrGroupI}, nullptr, {noE0s, TURN(canGroupIn, false)}, {transform, TURN(canGroupOut, false)}},
        {{ActLyrGroupO}, nullptr, {noE0s, TURN(canGroupOut, false)}, {transform, TURN(canGroupIn, false)}},
        {{ActLyrMergeG}, nullptr, {noE0s, TURN(canGroupBind, false)}, {transform}},
        {{ActLyrGroupDel}, nullptr, {noE0s, TURN(canGroupDel, false)}, {transform}},
        // ---- selection and mask ----
        {{ActSelAll}, nullptr, {noE0c, transform}, {noE0s, noM0s}},
        {{ActSelInvert, ActMaskDup, ActSelEnable}, nullptr, {noWindow, noM0s, transform}, {noE1s}},
        {{ActSelCancel}, nullptr, {noWindow, noM0s, transform}, {}},
        {{ActSelColorRange}, nullptr, {noE1s, transform}, {noM0s}},
        {{ActSelExp1, ActSelCol1, ActSelExp, ActSelCol2, ActSelTrans}, nullptr, {noM1s, transform}, {noM0s}},
        {{ActMaskNewFromLyrD}, nullptr, {noE0s, TURN(activeIsSet, true), transform, many}, {}},
        {{ActMaskNewFromLyrA}, nullptr, {noE0s, transform, many}, {TURN(activeIsSet, true)}},
        {{ActMaskDel}, nullptr, {noE0s, TURN(maskCount, 1), transform}, {}},
        {{ActMaskTrimOut}, nullptr, {noM1s, TURN(activeMaskExtends, false), transform}, {}},
        {{ActMaskOption}, nullptr, {noE0s, TURN(activeMask, false), transform}, {}},
        {{ActViewSel}, nullptr, {noM0s}, {transform}},
        // ---- filters ----
        {{ActFilterRepeat},
         nullptr,
         {TURN(lastFilter, false), noWindow, noE1s, notRaster, transform, many},
         {}},
        {{actFilterLevels4,      actFilterGamma4,       actFilterContrast4,    actFilterHLS4,
          actFilterMono,         actFilterNega,         actFilterSolarization, actFilterMonotone,
          actFilterPoster4,      actFilterGradateMap,   actFilterBlur,         actFilterBlurStrong,
          actFilterBlurMove4,    actFilterBlurZoom,     actFilterGauss,        actFilterSharp4,
          actFilterSharpStrong4, actFilterSharpCustom4, actFilterCloud,        actFilterCloud2,
          actFilterRock,         actFilterPlasma,       actFilterTile,         actFilterFloor,
          actFilterLighting,     actFilterTwist,        actFilterWave,         actFilterPolar,
          actFilterNoise4,       actFilterDifuse,       actFilterMosaic4,      actFilterMedian4,
          actFilterEmboss4,      actFilterFindEdge,     actFilterHalftone,     actFilterCustom55},
         nullptr,
         {noWindow, noE1s, notRaster, transform, textEdit, many},
         {TURN(lastFilter, false), lockedAlpha, noE0s}},
        // ---- view ----
        {{ActViewZoomI, ActViewZoomO, ActViewZoomCancel, ActViewReset, ActViewRot0, ActViewRot90,
          ActViewRot270, ActViewRot180, ActViewRotateCW, ActViewRotateCCW, ActViewFlipHor, ActViewBGPat,
          ActViewGrid, ActViewAA, ActViewSnap, ActViewSnapGrid},
         nullptr,
         {noWindow, noView},
         {transform, textEdit, playing, noEditAtAll}},
        {{ActViewAtcualPixel}, nullptr, {noWindow, TURN(canZoomAuto, false)}, {noView, transform}},
        {{ActViewSizeFit}, nullptr, {noWindow, noView, TURN(maximized, true)}, {transform}},
        {{ActViewSnapRuler}, nullptr, {noWindow, TURN(rulerCount, 0)}, {noView, transform}},
        // ---- playback ----
        {{ActEventPause, ActEventStep},
         [](SActionGates& g) { g.playing = true; },
         {noWindow, TURN(supportPlayPause, false), notPlaying, transform},
         {noEditAtAll}},
        {{ActEventStop},
         [](SActionGates& g) { g.playing = true; },
         {noWindow, notPlaying, transform},
         {TURN(supportPlayPause, false), noEditAtAll}},
        {{ActEventWait0, ActEventWait1, ActEventWait2, ActEventWait3, ActEventWait4, ActEventWait5},
         nullptr,
         {transform},
         {noWindow, noFile}},
        // ---- rulers ----
        {{actRlrParallel, actRlrRadiant, actRlrCircle, actRlrOnePointPers, actRlrTwoPointPers,
          actRlrThreePointPers},
         nullptr,
         {noWindow, playing, noE0s, transform},
         {TURN(canUseRuler, false)}},
        {{actRlrDup, actRlrDel, actRlrProperty},
         nullptr,
         {noWindow, TURN(canUseRuler, false), playing, noE0s, transform},
         {}},
        // ---- window ----
        {{actWindowCascade, actWindowTileHorizontal, actWindowTileVertical, actWindowArrange},
         nullptr,
         {TURN(windowCount, 1), noView, noWindow},
         {transform}},
        {{actWindowMinimizeAll}, nullptr, {noView, noWindow}, {TURN(windowCount, 1), transform}},
        // ---- always there ----
        {{ActFileExit, actWebHelp, actAboutBox, actOpenHtmlHelp, actWindowInitAllPos, actShowToolBox,
          actShowToolBar, actShowCtrlWindow, actShowPreviewWindow, ActShowInfomationView, ActShowEventView,
          actShowColorWindow, actShowPalWindow, actShowPenMtdList, actShowLayerWindow, actShowSelectWindow,
          ActShowLoupeWindow, actShowPenNibList, actShowRulerWindow},
         nullptr,
         {},
         {noWindow, noFile, noView, transform, textEdit, playing, noEditAtAll}},
    };
    return table;
}

// Actions that stay disabled and out of sight whatever the state.
const std::set<eMainAction> kNeverEnabled = {
    actFilterFlipLR,     actFilterFlipTB,    actFilterRot180, actFilterRotate4, actFilterZoom4,
    ActEventWait6,       ActEventWait7,      ActEventWait8,   ActEventWait9,    actShowQS5CtrlWindow,
    actShowPenMethodWin, actShowPenShapeWin, actShowPenWindow};

bool enabled(eMainAction a, const SActionGates& g) {
    return actionRule(a, g).enabled;
}

// Returns a new state on each call, so a caller may change it freely and no turn leaks into the
// next check. The setup runs after permissive() and may therefore override it; a null setup leaves
// the permissive state as it is.
SActionGates stateOf(const Row& row) {
    SActionGates g = permissive();
    if (row.setup) row.setup(g);
    return g;
}

// Lets the sets below be written as plain lists of actions. An action given twice ends up in the
// set once, so the lists may overlap without changing a comparison.
template <class... A> std::set<eMainAction> setOf(A... actions) {
    return {actions...};
}

// The commands of the view: each asks for a window that may change its view.
const std::set<eMainAction> kViewCommands = setOf(
    ActViewZoomI, ActViewZoomO, ActViewZoomCancel, ActViewAtcualPixel, ActViewSizeFit, ActViewRot0,
    ActViewRot90, ActViewRot270, ActViewRot180, ActViewFlipHor, ActViewBGPat, ActViewGrid, ActViewAA,
    ActViewSnap, ActViewSnapGrid, ActViewSnapRuler, ActViewRotateCW, ActViewRotateCCW, ActViewReset,
    actWindowCascade, actWindowTileVertical, actWindowTileHorizontal, actWindowArrange, actWindowMinimizeAll);
// What no document state holds back.
const std::set<eMainAction> kAlwaysThere =
    setOf(ActFileExit, actWebHelp, actWebHomePage, actAboutBox, actOpenHtmlHelp, actWindowInitAllPos,
          actShowToolBox, actShowToolBar, actShowCtrlWindow, actShowPreviewWindow, ActShowInfomationView,
          ActShowEventView, actShowColorWindow, actShowPalWindow, actShowPenMtdList, actShowLayerWindow,
          actShowSelectWindow, ActShowLoupeWindow, actShowPenNibList, actShowRulerWindow);

// Asks the rules about every action number from 0 up to kMainActionCount, not just those a test
// thinks of. A comparison with this set therefore finds a command that was wrongly left on as well
// as one that was wrongly switched off.
std::set<eMainAction> enabledIn(const SActionGates& g) {
    std::set<eMainAction> out;
    for (uint16_t i = 0; i < kMainActionCount; ++i)
        if (actionRule(eMainAction(i), g).enabled) out.insert(eMainAction(i));
    return out;
}

// Names read better than numbers when two sets differ.
std::vector<std::string> names(const std::set<eMainAction>& actions) {
    // The result follows the order of the set, by action number, so equal sets give equal lists.
    // The lookup takes the action as index into kMainActionDefs, which must be in the order of the
    // enum.
    std::vector<std::string> out;
    for (eMainAction a : actions) out.push_back(kMainActionDefs[a].name);
    return out;
}

} // namespace

// Takes every action of every row through its turns, one turn at a time. The first row has four
// actions, two disabling turns and one keeping turn; with the check of the starting state that
// makes 4 * (1 + 2 + 1) = 16 checks.
TEST(ActionRules, EachRuleTurnsOnItsOwnGates) {
    for (const Row& row : rows()) {
        for (eMainAction a : row.actions) {
            const std::string name = kMainActionDefs[a].name;
            // The starting state must enable the action, or the disabling turns below would pass
            // without proving anything. This is an assertion that ends the test, while the later
            // checks go on and report all turns that fail.
            ASSERT_TRUE(enabled(a, stateOf(row))) << name;
            for (const Turn& t : row.disabling) {
                // Begins again from the row's own state, so exactly one turn is in force. If the
                // turns piled up, the first one would keep the action off and hide a rule that
                // ignores the others.
                SActionGates g = stateOf(row);
                t.change(g);
                EXPECT_FALSE(enabled(a, g)) << name << " stays enabled with: " << t.name;
            }
            // The opposite direction: a rule that asks for more than it should would pass all
            // disabling turns and is caught only here.
            for (const Turn& t : row.keeping) {
                SActionGates g = stateOf(row);
                t.change(g);
                EXPECT_TRUE(enabled(a, g)) << name << " is disabled by: " << t.name;
            }
        }
    }
}

// Guards the table itself. An action added to the enum has to get a row or a place in
// kNeverEnabled, otherwise this test names it.
TEST(ActionRules, EveryActionHasARowOrIsNeverEnabled) {
    // Starts with the actions that are never enabled, as they have no row; a row for one of them
    // would fail on its starting state.
    std::set<eMainAction> covered(kNeverEnabled);
    for (const Row& row : rows()) covered.insert(row.actions.begin(), row.actions.end());
    for (uint16_t i = 0; i < kMainActionCount; ++i)
        EXPECT_TRUE(covered.count(eMainAction(i))) << kMainActionDefs[i].name << " has no rule row";
    // Asked in the permissive state, where the most gates are open: if an action is off even
    // there, no closed gate can be the reason.
    for (eMainAction a : kNeverEnabled) {
        const SActionState s = actionRule(a, permissive());
        EXPECT_FALSE(s.enabled) << kMainActionDefs[a].name;
    }
    // Spot checks of visibility, with both ends of the unused delay items, 6 and 9. ActEventWait5
    // below is the last delay item that has a row, and it must stay in sight.
    for (eMainAction a : {ActEventWait6, ActEventWait9, actShowQS5CtrlWindow, actShowPenWindow})
        EXPECT_FALSE(actionRule(a, permissive()).visible) << kMainActionDefs[a].name;
    EXPECT_TRUE(actionRule(ActEventWait5, permissive()).visible);
}

// Checks three things per switch: it is checkable while still unchecked, it becomes checked
// through its own flag, and it loses the check through the off change. For most switches that
// change leaves the flag set and takes away the window or another gate, which shows that a
// disabled switch is not drawn as checked.
TEST(ActionRules, SwitchesShowTheirState) {
    struct Case {
        eMainAction action;
        Change on;  // makes it checked, from a state where it is not
        Change off; // back to unchecked
    };
    // ActViewBGPat works the other way round from its neighbours: it is checked while the canvas
    // colour is not shown. The tool box, tool bar and pane switches do not depend on a document
    // window, so their off change clears the flag itself instead of closing a gate.
    const Case cases[] = {
        {ActLyrProtectA, [](SActionGates& g) { g.selectedProtected = true; },
         [](SActionGates& g) { g.canMaskProtect = false; }}, // checked only while enabled
        {ActSelEnable, [](SActionGates& g) { g.maskEnabled = true; }, [](SActionGates& g) { g.ac = false; }},
        {ActViewSel, [](SActionGates& g) { g.maskVisible = true; }, [](SActionGates& g) { g.ac = false; }},
        {ActViewFlipHor, [](SActionGates& g) { g.flipHorizontal = true; },
         [](SActionGates& g) { g.view = false; }},
        {ActViewBGPat, [](SActionGates& g) { g.canvasColorShown = false; },
         [](SActionGates& g) { g.ac = false; }},
        {ActViewGrid, [](SActionGates& g) { g.gridVisible = true; }, [](SActionGates& g) { g.ac = false; }},
        {ActViewAA, [](SActionGates& g) { g.smoothZoom = true; }, [](SActionGates& g) { g.ac = false; }},
        {ActViewSnap, [](SActionGates& g) { g.snap = true; }, [](SActionGates& g) { g.ac = false; }},
        {ActViewSnapGrid, [](SActionGates& g) { g.snapGrid = true; }, [](SActionGates& g) { g.ac = false; }},
        {ActViewSnapRuler, [](SActionGates& g) { g.snapRuler = true; },
         [](SActionGates& g) { g.ac = false; }},
        {ActEventPause,
         [](SActionGates& g) {
             // Both are needed: playing enables the command and playPaused gives it the check. The
             // off change then clears playing alone, so a pause flag left over from a finished
             // playback must not show.
             g.playing = true;
             g.playPaused = true;
         },
         [](SActionGates& g) { g.playing = false; }},
        {actShowToolBox, [](SActionGates& g) { g.toolBoxVisible = true; },
         [](SActionGates& g) { g.toolBoxVisible = false; }},
        {actShowToolBar, [](SActionGates& g) { g.toolBarVisible = true; },
         [](SActionGates& g) { g.toolBarVisible = false; }},
        {actShowLayerWindow, [](SActionGates& g) { g.paneShown[apLayer] = true; },
         [](SActionGates& g) { g.paneShown[apLayer] = false; }},
        {actShowRulerWindow, [](SActionGates& g) { g.paneShown[apRuler] = true; },
         [](SActionGates& g) { g.paneShown[apLayer] = true; }}, // another pane shows nothing here
    };
    for (const Case& c : cases) {
        SActionGates g = permissive();
        // permissive() sets these four, so the switches that show them would be checked before the
        // on change ran and the first check would fail. A new switch whose flag is set there needs
        // the same treatment, here and in the second half of the loop.
        g.selectedProtected = g.maskEnabled = g.maskVisible = g.gridVisible = false;
        SActionState s = actionRule(c.action, g);
        EXPECT_TRUE(s.checkable) << kMainActionDefs[c.action].name;
        EXPECT_FALSE(s.checked) << kMainActionDefs[c.action].name;
        c.on(g);
        EXPECT_TRUE(actionRule(c.action, g).checked) << kMainActionDefs[c.action].name;
        // Starts over and applies on before off, so that off meets a switch that really was
        // checked. The four flags are cleared again because the new state brings them back.
        g = permissive();
        g.selectedProtected = g.maskEnabled = g.maskVisible = g.gridVisible = false;
        c.on(g);
        c.off(g);
        // The off change of this case only shows the layer pane, while the on change has already
        // marked the ruler pane as shown. Clearing that mark leaves the layer pane alone, and the
        // ruler switch must not take its flag for its own.
        if (c.action == actShowRulerWindow) g.paneShown[apRuler] = false;
        EXPECT_FALSE(actionRule(c.action, g).checked) << kMainActionDefs[c.action].name;
    }
    // A plain command is the counterexample: it must not offer a check at all.
    EXPECT_FALSE(actionRule(ActFileNew, permissive()).checkable);
}

// Tests the mapping from delay to band directly and then through the rules, so a failure tells
// whether the band or the check mark of the items is wrong.
TEST(ActionRules, PlaybackSpeedItemsCheckTheirBandOfDelays) {
    struct Case {
        int32_t wait;
        int32_t band;
    };
    // The cases stand at the edges of the bands: 2 and 4 for band 2, 5 and 8 for band 3, 9 and 16
    // for band 4. From 17 on everything is band 5, however long the delay, and a negative delay
    // counts as 0.
    const Case cases[] = {{-5, 0}, {0, 0}, {1, 1},  {2, 2},  {4, 2},  {5, 3},
                          {8, 3},  {9, 4}, {16, 4}, {17, 5}, {32, 5}, {100000, 5}};
    for (const Case& c : cases) {
        SActionGates g = permissive();
        g.eventWait = c.wait;
        EXPECT_EQ(eventWaitBand(c.wait), c.band) << c.wait;
        for (int32_t i = 0; i <= 5; ++i) {
            // The item is found by adding to ActEventWait0, so the six items must follow each
            // other in the enum in the order of their bands. For a delay of 8 the band is 3:
            // ActEventWait3 is checked and the other five are not.
            const SActionState s = actionRule(eMainAction(ActEventWait0 + i), g);
            EXPECT_TRUE(s.checkable);
            EXPECT_EQ(s.checked, i == c.band) << "delay " << c.wait << ", item " << i;
        }
    }
}

// Captions depend on the state, so the same action is asked again after one gate at a time has
// changed. The texts are compared whole, including the access key at the end.
TEST(ActionRules, CaptionsNameWhatTheCommandActsOn) {
    SActionGates g = permissive();
    g.activeIsSet = false;
    EXPECT_EQ(actionRule(ActLyrDup, g).caption, "レイヤーを複製(&D)");
    EXPECT_EQ(actionRule(ActLyrDel, g).caption, "レイヤーを削除(&E)");
    EXPECT_EQ(actionRule(ActLyrMergeD, g).caption, "下のレイヤーと結合(&M)");
    // Only this flag changes, and all three captions switch from the layer to the layer set. For
    // ActLyrMergeD the meaning changes too: a set is merged in itself and does not need a layer
    // below that it can combine with.
    g.activeIsSet = true;
    EXPECT_EQ(actionRule(ActLyrDup, g).caption, "レイヤーセットを複製(&D)");
    EXPECT_EQ(actionRule(ActLyrDel, g).caption, "レイヤーセットを削除(&E)");
    EXPECT_EQ(actionRule(ActLyrMergeD, g).caption, "レイヤーセットを結合(&M)");
    // A set among several selected layers is no set to copy or delete.
    g.single = false;
    EXPECT_EQ(actionRule(ActLyrDup, g).caption, "レイヤーを複製(&D)");
    EXPECT_EQ(actionRule(ActLyrDel, g).caption, "レイヤーを削除(&E)");
    // Without a window there is no set either.
    g = permissive();
    // Left on deliberately, so that the closed window alone must bring back the plain layer
    // caption.
    g.activeIsSet = true;
    g.ac = false;
    EXPECT_EQ(actionRule(ActLyrDup, g).caption, "レイヤーを複製(&D)");

    g = permissive();
    g.selectedClipped = true;
    EXPECT_EQ(actionRule(ActLyrClipUnder, g).caption, "クリッピング解除(&R)");
    g.selectedClipped = false;
    EXPECT_EQ(actionRule(ActLyrClipUnder, g).caption, "下のレイヤーでクリッピング(&C)");
    g.freeTransform = true; // disabled: the caption stays as it was
    EXPECT_EQ(actionRule(ActLyrClipUnder, g).caption, "");

    g = permissive();
    EXPECT_EQ(actionRule(ActFilterRepeat, g).caption, "ぼかし(&L)");
    // Known but not allowed now: still named.
    g.raster = false;
    const SActionState s = actionRule(ActFilterRepeat, g);
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.caption, "ぼかし(&L)");
    // Now there is no filter to repeat. The name is still in lastFilterName, but it must not be
    // used without the flag.
    g.lastFilter = false;
    EXPECT_EQ(actionRule(ActFilterRepeat, g).caption, "");
}

// While a text layer is edited, undo, redo, paste, select all, cut, copy and deselect take their
// answers from the text editor's counts and the clipboard. The test closes the document's own
// gates for them first, so an enabled command can only have got its answer from the editor.
TEST(ActionRules, EditingATextLayerLeavesOnlyWhatTheTextEditorServes) {
    SActionGates g = permissive();
    g.textEditing = true;
    g.canUndo = g.canRedo = false; // the document's own history does not count
    g.clipImage = false;
    // One step to undo and none to redo, later 0 and 2. Undo and redo swap their answers, so
    // neither can be reading the other's count.
    g.textUndoCount = 1;
    g.textRedoCount = 0;
    g.textSelCount = 0;
    EXPECT_TRUE(enabled(ActEditUndo, g));
    EXPECT_FALSE(enabled(ActEditRedo, g));
    g.textRedoCount = 2;
    EXPECT_TRUE(enabled(ActEditRedo, g));
    g.textUndoCount = 0;
    EXPECT_FALSE(enabled(ActEditUndo, g));
    // Paste takes text (or an image file) and select all is always the editor's.
    EXPECT_TRUE(enabled(ActEditPasteNew, g));
    // clipImage is already false, so paste was enabled through this gate alone. Outside text
    // editing it is the reverse: the row of ActEditPasteNew needs clipImage and ignores this one.
    g.clipTextOrImageFile = false;
    EXPECT_FALSE(enabled(ActEditPasteNew, g));
    EXPECT_TRUE(enabled(ActSelAll, g));
    // Cut, copy and deselect follow the editor's selection; deselect needs no mask.
    g.mask[0][1] = false;
    for (eMainAction a : {ActEditCut, ActEditCopyLayer, ActSelCancel}) EXPECT_FALSE(enabled(a, g));
    // Any selection will do. Deselect now runs although M(0, set) is closed, which would hold it
    // back outside text editing.
    g.textSelCount = 3;
    for (eMainAction a : {ActEditCut, ActEditCopyLayer, ActSelCancel})
        EXPECT_TRUE(enabled(a, g)) << kMainActionDefs[a].name;
    // Everything else that asks for modal, the filters and the layer
    // transforms wait for the edit to end.
    for (eMainAction a :
         {ActFileNew, ActFileSave, ActImgSize, ActLyrNew, ActLyrDup, ActMaskNew, ActEditFill, ActEventWait1,
          ActFilterRepeat, actFilterGauss, actLyrFlipLR, ActLyrTrans, ActEditCopyImage})
        EXPECT_FALSE(enabled(a, g)) << kMainActionDefs[a].name;
    // The same gates give different answers for different numbers: during the edit 53 passes while
    // 0 and 54 are refused. Once the window is gone, 54 passes as well, although textEditing is
    // still set.
    EXPECT_TRUE(canTextAction(53, g));
    EXPECT_FALSE(canTextAction(0, g)) << "no action";
    EXPECT_FALSE(canTextAction(54, g));
    g.ac = false;
    EXPECT_TRUE(canTextAction(54, g)) << "without a window nothing is being edited";
}

// Compares the whole set of enabled actions, so a command that newly ignores or newly obeys the
// transform shows up by name. The commands added to the two shared sets are those whose rows list
// transform under keeping.
TEST(ActionRules, AFreeTransformHoldsBackModalCommandsButNotTheView) {
    // The expected view commands need more than a window: two open windows for arranging, rulers
    // for ActViewSnapRuler and canZoomAuto for ActViewAtcualPixel. They are all on only because
    // the state starts out permissive.
    SActionGates g = permissive();
    g.freeTransform = true;
    std::set<eMainAction> expected = kAlwaysThere;
    expected.insert(kViewCommands.begin(), kViewCommands.end());
    expected.insert({ActFileClose, ActViewSel, ActLyrReleaseClipGroup, ActLyrMergeClipGroup, ActLyrGroupDel,
                     ActLyrGroupI, ActLyrGroupO, ActLyrMergeG});
    // The layer transforms turn the running transform itself.
    expected.insert({actLyrFlipLR, actLyrFlipTB, ActLyrRot90, ActLyrRot270, actLyrRot180, ActLyrRot,
                     ActLyrScale, ActLyrTrans, ActLyrDistort});
    EXPECT_EQ(names(enabledIn(g)), names(expected));
}

TEST(ActionRules, PlaybackLeavesTheViewAndItsOwnControls) {
    // A playing window accepts no editing command: E and M are false.
    SActionGates g = permissive();
    // Setting playing does not touch the edit and mask tables of this fake state, so they are
    // closed by hand to match what a playing window reports.
    noEditAtAll.change(g);
    g.playing = true;
    // Closing E and M does not hold back undo, as the batch render test shows, so the history has
    // to be emptied separately.
    g.canUndo = g.canRedo = false;
    g.recording = false;
    for (eMainAction a : {ActEditFill, ActEditCut, ActLyrNew, ActImgSize, ActSelAll, actFilterBlur,
                          actRlrParallel, ActLyrTrans, ActEditUndo, ActMaskNew})
        EXPECT_FALSE(enabled(a, g)) << kMainActionDefs[a].name;
    for (eMainAction a : {ActEventPause, ActEventStep, ActEventStop, ActViewZoomI, ActViewRot90,
                          ActViewFlipHor, ActFileClose, ActEventWait3})
        EXPECT_TRUE(enabled(a, g)) << kMainActionDefs[a].name;
    // Pause and step depend on this gate, stop does not: a playback that cannot be paused must
    // still be possible to end.
    g.supportPlayPause = false; // an older event file plays through
    EXPECT_FALSE(enabled(ActEventPause, g));
    EXPECT_FALSE(enabled(ActEventStep, g));
    EXPECT_TRUE(enabled(ActEventStop, g));
}

TEST(ActionRules, BatchRenderDisablesEveryEditAndMaskCommand) {
    // In render and viewer mode the window refuses every edit: whatever the
    // document allows, only the commands that ask no E or M stay.
    SActionGates g = permissive();
    // Everything else stays permissive, so a command missing from the result is missing because of
    // E or M, or because it needs a state that permissive() does not set. ActLyrRasterize is such
    // a case: it asks for no E or M but wants a text layer. The pause, step and stop commands want
    // a running playback.
    noEditAtAll.change(g);
    std::set<eMainAction> expected = kAlwaysThere;
    expected.insert(kViewCommands.begin(), kViewCommands.end());
    // Printing is absent because it asks for E(0, set), and ActViewSel because it asks for M(0,
    // set). Undo, redo and saving stay, as they depend on the window and on gates of their own.
    expected.insert(
        {ActFileNew,      ActFileNewFromCB,   ActFileOpen,       ActEventOpen,     ActFileClose,
         ActFileSave,     ActFileSaveAs,      ActEventSaveAs,    ActFileRevert,    ActFileNewFromTwain32,
         ActEventUpload,  ActEditUndo,        ActEditRedo,       ActEditCopyImage, ActEditUndoClear,
         ActEventRecStop, ActEditShortCutOpt, ActEditPresetFile, ActEditOpt,       ActEventWait0,
         ActEventWait1,   ActEventWait2,      ActEventWait3,     ActEventWait4,    ActEventWait5});
    EXPECT_EQ(names(enabledIn(g)), names(expected));
}
