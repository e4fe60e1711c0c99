// The program's settings object: facts about the system and the program's
// folders, and every value the program keeps in the per-user settings store
// under "Software\hollowmere\VELDRANEZUL\<section>".
//
// One instance lives for the whole process (appProfile()); every part of the
// program reads and changes its fields directly. It is filled and loaded
// after the command line was read and before the main window exists, and
// saved after the main window closed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "image/pixelOps.h"
#include "platform/Registry.h"
#include "tools/listDockTypes.h"

enum eLangType : int32_t { ltJapanese = 0, ltKorean = 1, ltEnglish = 2 };

struct TSizeI {
    int32_t cx = 0, cy = 0;
    bool operator==(const TSizeI&) const = default;
};
struct TPointI {
    int32_t x = 0, y = 0;
    bool operator==(const TPointI&) const = default;
};
// Two 16-bit halves of one stored 32-bit value: cx low, cy high.
struct TSizeShort {
    int16_t cx = 0, cy = 0;
    bool operator==(const TSizeShort&) const = default;
};

// One document-size preset of the new-document dialog.
struct TPaperSizePreset {
    int32_t unit = 0; // the length unit, stored as its number
    int32_t dpi = 0;
    float width = 0, height = 0; // in that unit
    bool transparent = false;
    bool operator==(const TPaperSizePreset&) const = default;
};

// What the system says about itself; systemFacts() asks the real system,
// tests fill their own.
struct TSystemFacts {
    int32_t localeID = 0;
    int32_t codePage = 0;
    int32_t osVersion = 0;
    int32_t monitorNum = 1;
    int32_t screenWidth = 0, screenHeight = 0; // 0: unknown, no upper clamp
    std::string windowsPath;
    std::string exePath;   // the program file, with its folder
    std::string tmpPath;   // with its trailing delimiter
    std::string documents; // the user's documents folder
};
TSystemFacts systemFacts();

inline constexpr int kFloatFormMax = 16;
inline constexpr int kFloatPaneMax = 16;
inline constexpr int kPaperPresetCount = 6;

class CAppProfile {
public:
    // ---- system record (never stored) ----
    int32_t localeID = 0;
    int32_t curCP = 0;
    eLangType langType = ltJapanese;
    bool platformNT = false;
    int32_t osVersion = 0;
    int32_t monitorNum = 0;
    int32_t screenWidth = 0, screenHeight = 0;
    std::string windowsPath, appPath, appName, tmpPath, documentPath;
    bool UseInstaller = false;
    std::string presetPath;

    // ---- fields without a stored value ----
    bool EnbLblDrag = false, EnbLblDblClk = false;
    bool zoomToolAsButton = false, useAutoPopup = false;
    std::string fontText;
    int32_t psdSaveVer = 0;

    // ---- "fileIO" ----
    std::string loadPath, savePath, eventPath, palPath, palFile, tonePath, toneFile, gradPath, gradFile,
        penPath, nibFile, brushFile;
    uint32_t FileIODir = 0;
    int32_t pictLoadExtIdx = 0, eventLoadExtIdx = 0;
    bool silentFileIO = false, UseDateFileName = false, jpegUseProgressive = false, jpegUseSmooth = false;
    int32_t jpegValSmooth = 0, jpegQType = 0, jpegQuality = 0, jpegQVHigh = 0, jpegQHigh = 0, jpegQStd = 0,
            jpegQLow = 0;
    int32_t psdSaveFlags = 0;

    // ---- "config" ----
    int32_t appVerID = 0, lastCP = 0, lastLCID = 0;
    TSizeI gridSize;
    int32_t undoMax = 100, fillLimit = 0, fillTarget = 0, wandLimit = 0, wandTarget = 0;
    bool fillAntiAlias = false, wandAntiAlias = false;
    int32_t gradType = 0, gradMap = 0, gradRep = 0, gradRepCnt = 0;
    bool ignoreTablet = false;
    int32_t eventWait = 0, tabletType = 0;
    bool UseRBtnPicker = false, useAutoScroll = false, rgbPalBarFixed = false, useZoomAntialias = false,
         useFilePreview = false, showScrollBar = false, titleFullpath = false;
    int32_t mouseMBtnFunc = 0;
    float opaquePaint = 0, opaqueAreaFill = 0, opaqueSeedFill = 0, opaqueGradate = 0, opaqueDraw = 0,
          opaqueLine = 0, opaqueFont = 0;
    bool DrawToolMode = true, AutoFreeHand = false, UseOldShortCut = false, UseLastFile = false;
    int32_t PresetSaveAsQuit = 0;
    uint32_t GridColor = 0;
    bool DrawToolAutoSave = false;
    int32_t DrawToolCursor = 0, OtherToolCursor = 0;
    std::string CursorFile;
    bool BrushGhost = false, ShowGhostCenter = false, UseGrabCtrl = false, CellExchange = false;
    uint32_t EnbAutoSize = 0;
    bool PlayAntiOff = false;
    int32_t RotateStepAngle = 0;
    bool ForceDispParam = false, WheelZoomReverse = false, UseToolShift = false;
    uint32_t ToolShiftStartTime = 0, TransformAnchorPos = 0;
    bool RotZoomDblClk = false, RotGrabDblClk = false, ToolFindNext = false, UseVertSlider = false;
    uint32_t ToolSubMode = 0;
    bool fillCenter = false, fillAspectRock = false, fillFigureAntiAlias = false, selectCenter = false,
         selectAspectRock = false, selectAntiAlias = false, layerMoveClickSelect = false,
         layerMoveWithCtrlKey = false;
    uint32_t layerMoveDistance = 0;
    bool colorPickupWhileDragging = false, actualPixelsWithHandDoubleClick = false;

    // ---- "color" ----
    sBGRA colorFG{}, colorBG{};

    // ---- "paper" ----
    TPaperSizePreset paperSizeTbl[kPaperPresetCount];

    // ---- "window" ----
    TPointI mainWinPos;
    TSizeI mainWinSize;
    bool mainWinMax = false, childWinMax = false;
    TPointI fontDlgPos;
    TSizeI fontDlgSize;
    int32_t FloatFormCount = 0;
    TDockFloatFormParam FloatForms[kFloatFormMax];
    TDockFloatPaneParam FloatPanes[kFloatPaneMax];
    TDockFloatFormParam ToolFormParam;
    TDockFloatViewParam OptionViewParam, QS5OptionViewParam, NavigatorViewParam, LoupeViewParam,
        InfomationViewParam, ColorViewParam, SwatchViewParam, BrushListViewParam, PenNibListViewParam,
        LayerViewParam, MaskViewParam, RulerViewParam, EventViewParam;
    TSizeShort NavigatorContains;
    bool PreviewCounterRotate = false, OptionListDblClick = false;
    int32_t ColorSampler = 0, SwathListType = 0, BrushListType = 0, EventCapacity = 0, LayerListType = 0,
            MaskListType = 0, PenNibListType = 0, RulerListType = 0, LoupeMagnification = 0;
    bool LoupeCenter = false;
    int32_t LoupeStroking = 0;
    TSizeI PopBrushListSize, PopPenNibListSize, PopGradListSize, PopToneListSize;
    int32_t PopBrushListType = 0, PopPenNibListType = 0, PopGradListType = 0, PopToneListType = 0;
    int32_t PopGradPrevType = 0, PopTonePrevType = 0;
    int32_t EdtBrushListType = 0, EdtPenNibListType = 0, EdtGradListType = 0, EdtToneListType = 0;
    bool ShowAllBrushes = false;
    int32_t GrabberSize = 0;
    bool OptBrushCollapsed = false, OptStrokeMethodCollapsed = false, OptStrokeCollapsed = false,
         OptGammaCollapsed = false, OptDistributeCollapsed = false, UseOldOptionView = false,
         ToolBarView = false;
    int32_t ToolBarLeft = 0;

    // ---- "font" ----
    std::string fontFace;
    int32_t fontPoint = 0, fontCharset = 0, fontSpacing = 0, fontLeading = 0;
    bool fontItalic = false, fontBold = false, fontVertical = false, fontUnderline = false,
         fontStrikeOut = false, fontUseFont = false, fontPreview = false;

    // ---- operations ----
    bool initSystemInfo(const TSystemFacts& facts);
    // initSystemInfo, then the sections "fileIO", "config", "color",
    // "paper", "window", "font" from the store.
    bool loadAppProfile(const TSystemFacts& facts, TRegistryStore& store);
    // The sections "window", "fileIO", "config", "color", "paper", "font"
    // into the store, then the store into its file. False only when the file
    // could not be written (see the store's lastError); a section whose key
    // cannot be opened is skipped without a word.
    bool saveAppProfile(TRegistryStore& store);

    // Asked first when the "window" section is written: the main window and
    // the tool palette put their placement and layout into the object.
    std::function<void(CAppProfile&)> collectWindowLayout;
    // Off for a run no user saw (a render, no display): the window section
    // keeps what the last interactive run stored.
    bool saveWindowLayout = true;

    // The section readers and writers; each answers whether its key opened.
    bool readFileIO(TRegistryStore& store);
    bool writeFileIO(TRegistryStore& store);
    bool readConfig(TRegistryStore& store);
    bool writeConfig(TRegistryStore& store);
    bool readColor(TRegistryStore& store);
    bool writeColor(TRegistryStore& store);
    bool readPaper(TRegistryStore& store);
    bool writePaper(TRegistryStore& store);
    bool readWindow(TRegistryStore& store);
    bool writeWindow(TRegistryStore& store);
    bool readFont(TRegistryStore& store);
    bool writeFont(TRegistryStore& store);
};

// "Software\hollowmere\VELDRANEZUL" and the key path of one section.
extern const char* const APP_REG_ROOT;
std::string appRegKey(const std::string& section);

// The process's settings object.
CAppProfile& appProfile();

// The playback speed item (0..5) a delay of eventWait checks.
int32_t eventWaitBand(int32_t wait);
