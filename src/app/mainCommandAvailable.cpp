// Which of the main window's commands the program can run so far. An action
// whose command, dialog or subsystem is still to come stays in its menu,
// disabled, and running it does nothing; the command's arrival adds it here.
#include <algorithm>
#include <iterator>

#include "app/actionRules.h"

namespace {

constexpr eMainAction kAvailable[] = {
    // File: the main window's own roads and the document window's saves.
    ActFileNew, ActFileNewFromCB, ActFileOpen, ActEventOpen, ActFileClose, ActFileSave, ActFileSaveAs,
    ActEventSaveAs, ActFileRevert, ActFileExit,
    // One layer as a picture of its own.
    ActLyrSaveAs,
    // Edit.
    ActEditUndo, ActEditRedo, ActEditCut, ActEditCopyLayer, ActEditCopyImage, ActEditPasteNew, ActEditFill,
    ActEditDelete, ActEditDens2A, ActEditUndoClear, ActEventRecStop,
    // The shortcut editor and the preferences.
    ActEditShortCutOpt, ActEditOpt,
    // Image: the whole-document commands without a dialog.
    ActImgFlipV, ActImgFlipH, ActImgRot90, ActImgRot180, ActImgRot270, ActImgInvert, ActImgTrim,
    // The commands that ask through a dialog first.
    ActImgSize, ActImgReso, ActLyrNew, ActLyrOpt, ActMaskOption, ActSelExp, ActSelCol2,
    // A text layer turned into pixels.
    ActLyrRasterize,
    // Selection by colour range, through its dialog.
    ActSelColorRange,
    // The layer, layer-set, visibility and selection commands without a
    // dialog, and the canvas colour.
    ActImgCanvasCol, ActLyrDup, ActLyrDel, ActLyrSelDup, ActLyrSelNew, ActLyrClipUnder,
    ActLyrReleaseClipGroup, ActLyrMergeClipGroup, ActLyrClearA, ActLyrFillA, ActLyrInvertA, ActLyrSel2A,
    ActLyrProtectA, ActLyrMergeD, ActLyrMergeV, ActLyrMergeV2, ActLyrTrimOut, ActLyrsetNew, ActViewCurLyr,
    ActViewAllLyr, ActViewNoLyr, ActViewFlipLyr, actLyrFlipLR, actLyrFlipTB, ActLyrRot90, ActLyrRot270,
    actLyrRot180, ActSelAll, ActSelCancel, ActSelInvert, ActSelExp1, ActSelCol1, ActMaskNewFromLyrD,
    ActMaskNewFromLyrA,
    // The mask list's commands on the active mask, and using the selection.
    ActMaskNew, ActMaskDel, ActMaskDup, ActSelEnable, ActMaskTrimOut,
    // The link groups, which the palette's menus reach.
    ActLyrGroupI, ActLyrGroupO, ActLyrMergeG, ActLyrGroupDel,
    // The canvas colour shown or the transparency as a checkerboard.
    ActViewBGPat,
    // The free transform of the selection and of the layers.
    ActSelTrans, ActLyrScale, ActLyrRot, ActLyrDistort, ActLyrTrans,
    // The local help. The web pages and the event upload have no service
    // to reach: they stay in their menus, disabled.
    actOpenHtmlHelp, actAboutBox,
    // Printing, to a printer or a PDF file.
    ActFilePrinterSetup, ActFilePrintPreview, ActFilePrint,
    // Scanning through SANE.
    ActFileNewFromTwain32,
    // The preset-set editor.
    ActEditPresetFile,
    // The last filter again.
    ActFilterRepeat,
    // The view of the document window.
    ActViewZoomI, ActViewZoomO, ActViewZoomCancel, ActViewAtcualPixel, ActViewSizeFit, ActViewReset,
    ActViewRot0, ActViewRot90, ActViewRot180, ActViewRot270, ActViewRotateCW, ActViewRotateCCW,
    ActViewFlipHor, ActViewAA, ActViewSel,
    // The grid and its snapping.
    ActViewGrid, ActViewSnap, ActViewSnapGrid,
    // The rulers: made, duplicated, deleted and set up from the Ruler menu,
    // and snapping to them.
    ActViewSnapRuler, actRlrParallel, actRlrRadiant, actRlrCircle, actRlrOnePointPers, actRlrTwoPointPers,
    actRlrThreePointPers, actRlrDup, actRlrDel, actRlrProperty,
    // Playback: pause, step and stop, and its speed (a setting).
    ActEventPause, ActEventStep, ActEventStop, ActEventWait0, ActEventWait1, ActEventWait2, ActEventWait3,
    ActEventWait4, ActEventWait5,
    // The multiple-document area arranges its windows itself.
    actWindowCascade, actWindowTileHorizontal, actWindowTileVertical, actWindowArrange, actWindowMinimizeAll,
    // The tool bar is the main window's own.
    actShowToolBar,
    // The tool palette's window, its panes and their default layout.
    actShowToolBox, actShowCtrlWindow, actShowPreviewWindow, ActShowInfomationView, ActShowEventView,
    actShowColorWindow, actShowPalWindow, actShowPenMtdList, actShowLayerWindow, actShowSelectWindow,
    ActShowLoupeWindow, actShowPenNibList, actShowRulerWindow, actWindowInitAllPos,
    // The filters that take no parameters.
    actFilterMono, actFilterNega, actFilterSolarization, actFilterBlur, actFilterBlurStrong, actFilterSharp4,
    actFilterSharpStrong4, actFilterFindEdge,
    // The pixel filters with a parameter dialog.
    actFilterMosaic4, actFilterMedian4, actFilterBlurMove4, actFilterBlurZoom, actFilterNoise4,
    actFilterDifuse, actFilterPoster4, actFilterSharpCustom4, actFilterGauss, actFilterTwist,
    actFilterEmboss4, actFilterWave, actFilterHalftone, actFilterPolar,
    // The colour adjustments, levels, the patterns and the custom kernel.
    actFilterContrast4, actFilterGamma4, actFilterHLS4, actFilterMonotone, actFilterLevels4, actFilterTile,
    actFilterRock, actFilterPlasma, actFilterCustom55,
    // The lighting and the floor.
    actFilterLighting, actFilterFloor,
    // The clouds with their fixed records, and the gradient map.
    actFilterCloud, actFilterCloud2, actFilterGradateMap};

} // namespace

bool mainCommandAvailable(eMainAction a) {
    return std::find(std::begin(kAvailable), std::end(kAvailable), a) != std::end(kAvailable);
}
