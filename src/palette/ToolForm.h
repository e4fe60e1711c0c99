// The tool palette: one for the whole program, made by the main window at its
// first activation. Its own client area is the narrow tool strip (sixteen
// tool buttons with their detail menus, the tool colour pair and the
// gradient and tone check lists); it owns the brush state every document
// paints with (the stroke, both dab renderers, the current nib) and the five
// preset collections, and it pushes the brush being edited into that state
// whenever it changes.
//
// The tool state and its rules live apart from the widgets (tools/toolState.h);
// the document window reaches the palette only through IDrawWinPalette and
// the document through IToolPalette.
#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "controls/ColorMngr.h"
#include "document/PaperServices.h"
#include "options/brushOptionRules.h"
#include "panes/DockFloat.h"
#include "settings/fileDialogs_kinds.h"
#include "tools/toolKeys.h"
#include "tools/toolState.h"
#include "view/DrawWinHost.h"

class QAction;
class QMenu;
class QTimer;
class CGradMngr;
class CGradeMapObj;
class CPenMethodMngr;
class CPenRender;
class CPenRender5;
class CPenShapeMngr;
class CPenShapeObj;
class CToneMngr;
class TCustomDockView;
class TFrameOptBrushUtil;
class TGradientListView;
class TNumMngr;
class TQsDockView;
class TEventListView;
class TLayerListView;
class TRulerListView;
class TMaskListView;
class CAppProfile;
struct TDockFloatViewParam;
class TPaintParam;
class TPenMethodListView;
class TPenNibListView;
class TQsGlyphButton;
class TQsListView;
class TStroke;
class TSwatchListView;
class TToneListView;
class TSwatchMngr;
class TTwinColorCell;
struct TColorPickerValue;
struct SViewPanes;
struct SOldOptionView;
struct SPenRenderAttr;
struct SStrokeParam;
class TPaper;
struct SPresetFolders;

// What the palette asks of the main window: the paint level a painting tool
// needs, and the tool keys of the shortcuts.
class IToolFormHost : public IToolKeyMap {
public:
    virtual void switchPaintLevel(ePaintLevel /*level*/) {}
    uint16_t keyOfToolDetail(TToolDetail) const override { return 0; }
    TToolDetail nextToolDetail(TToolKind, TToolDetail d) const override { return d; }
    // The shortcut command bound to a key (0: none).
    virtual int32_t commandFromKey(int32_t /*vkey*/, bool /*shift*/, bool /*alt*/, bool /*ctrl*/) {
        return 0;
    }
    // Tab: the palette's windows hidden when shown, shown when hidden.
    virtual void toggleToolWindows() {}
    // The main window's action of an object name (nil: none), for the pane
    // menus' items that run a main-window command.
    virtual QAction* mainAction(const char* /*name*/) const { return nullptr; }
    // The main window's client area in screen pixels (the default layout's
    // frame); empty without a main window.
    virtual QRect clientScreenRect() const { return {}; }
    // A place to save a collection that came from no file; empty: cancelled.
    virtual std::string askPresetPath(TOpenFilterType /*kind*/) { return {}; }
    // The layer keys: the active layer one place up (+1) or down (-1), or
    // the next visible layer above or below made active.
    virtual void moveActiveLayer(int32_t /*dir*/) {}
    virtual void selectVisibleLayer(int32_t /*dir*/) {}
};

// The palette's panes in the order their places are saved and looked up.
enum TToolPaneKind : int32_t {
    tpOption,
    tpNavigator,
    tpInfomation,
    tpColor,
    tpSwatch,
    tpBrushList,
    tpNibList,
    tpLayer,
    tpMask,
    tpRuler,
    tpEvent,
    tpLoupe,
    kToolPaneCount,
};

// The strip's size and the tool buttons' cells.
inline constexpr int32_t kToolStripWidth = 56;
inline constexpr int32_t kToolStripHeight = 296;
inline constexpr int32_t kToolButtonWidth = 27;
inline constexpr int32_t kToolButtonHeight = 21;

class TToolForm : public TDockFloatForm, public IDrawWinPalette, public IToolPalette {
public:
    // host may be null (no paint level, no tool keys). folders name where
    // the default preset collections are looked up. With sharedGradients the
    // gradient list shows that collection, which its owner loads; without,
    // the palette keeps and loads its own.
    explicit TToolForm(IToolFormHost* host, const SPresetFolders& folders, QWidget* parent = nullptr,
                       CGradMngr* sharedGradients = nullptr);
    ~TToolForm() override;

    // ---- tool state ----
    const TToolState& state() const { return FState; }
    TToolDetail ToolMode() const { return FState.FToolMode; }
    // Makes d the current tool (every path of a tool change ends here).
    void ChangeToolMode(TToolDetail d);
    void ChangeToolKind(TToolKind k, bool cycle);
    void ChangeToolByKey(uint16_t key, TToolKind k, bool cycle);
    // True when s differed from the current sub kind.
    bool ChangeToolSubMode(TToolSubKind s, bool forceEnd);
    void SetToolSubMode(TToolSubKind s) override { FState.FToolSubMode = s; }
    TToolDetail GetNextDetail(TToolDetail d) const;
    void setLastTools();
    void setNextDetails();
    // The button of a kind (nullptr for tkRuler and values beyond the kinds)
    // and the kind of a control; false for any other control.
    TQsGlyphButton* GetToolButton(TToolKind k) const;
    bool GetToolKind(const QObject* control, TToolKind& k) const;
    bool GetToolDetail(const QAction* item, TToolDetail& d) const;
    // The detail menu of a kind's button; nullptr for a button without one.
    QMenu* ToolMenu(TToolKind k) const;
    // Press of a tool button (Alt held: cycle), click of a tool menu item,
    // a tool menu about to open.
    void BtnClick(QObject* sender);
    void MenuClick(QObject* sender);
    void MenuPopup(QMenu* menu);
    // The other pen end touched the tablet.
    void setStylusSwitch(TStylusSwitch end);

    // ---- keys and temporary tools ----
    // One key press the shortcuts and the document window left; true when
    // consumed. shift is a TShiftState.
    bool ProcessKey(uint32_t key, uint16_t shift);
    // Every key press first, every key release last.
    void HookKey();
    void UnhookKey();
    void UnhookSysMode(bool forceEnd);
    // The tool-shift timer's tick (polls the program clock).
    void ToolShiftTimerTimer();
    uint8_t ToolWindowStatus() const { return FShift.status; }
    TToolDetail OldToolMode() const { return FOldToolMode; }

    // ---- brush steps ----
    // The radius (or an image nib's scale) one step along its slider's
    // curve, or with minRadius the minimum radius one big step. Always true.
    bool SetPenNibSizeNext(bool minRadius);
    bool SetPenNibSizePrev(bool minRadius);
    // The nib turned 15 degrees clockwise or anticlockwise.
    bool SetPenNibRotCW();
    bool SetPenNibRotACW();
    // The stroke method (a TSubPaintMode, 0 .. 6); false for any other value.
    bool SetStrokeOpt(int32_t mode);
    // The tool opacity in percent, passed on to the brush of a painting tool.
    bool SetToolDensity(int32_t percent);
    TSubPaintMode SubPaintMode() const { return FSubPaintMode; }
    TNumMngr& NumNibRadius() const { return *FNumNibRadius; }
    TNumMngr& NumNibShpScl() const { return *FNumNibShpScl; }
    TNumMngr& NumNibMinRad() const { return *FNumNibMinRad; }
    TNumMngr& NumNibRotation() const { return *FNumNibRotation; }
    TNumMngr& NumToolDens() const { return *FNumToolDens; }

    // ---- playback ----
    bool IsPlay() const { return FIsPlay; }
    // Whether the bound window is playing; false without one.
    bool GetPlayMode() const;
    // The player laid out and filled for the played brush.
    void UpdateEventView();
    void UpdateEventParam();
    // A replayed brush given as the recorder's records; false, nothing
    // shown, when the fall-off map or the nib is missing or the records fit
    // no mode.
    bool SetPlayPenMtd(const CGradeMapObj* gradeMap, const CPenShapeObj* shape, const SPenRenderAttr& attr,
                       const SStrokeParam& param, bool useGrad, bool useTone);
    // The replayed colours, as TColor32 values.
    void SetPlayColor(uint32_t foreground, uint32_t background);
    // The player's buttons (sender: which), a press on its progress bar,
    // and the player's and the event list's menus.
    void FBtnEventClick(QObject* sender);
    void FPlayProgressMouseDown(QObject* sender);
    void PopEventPopup();
    void MenuEventClick(QObject* sender);
    void PopLogPopup();
    void MenuLogClick(QObject* sender);
    class TFrameOptEvent* FrameOptEvent() const {
        return FFrameOptEvent;
    }
    // The option pane's menu during playback.
    QMenu* PopEvent = nullptr;
    QAction* MenuPause = nullptr;
    QAction* MenuStep = nullptr;
    QAction* MenuSpeed = nullptr;
    QAction* MenuStop = nullptr;
    // "ウェイトなし" and "&1" .. "&9"; the last four are hidden.
    std::array<QAction*, 10> MenuWait{};
    QAction* MenuClearLog = nullptr;
    QAction* MenuLogCapacity = nullptr;
    // The pen-tip tool kinds outside and during playback back to the hand
    // and the pencil, after the palette was made.
    void resetPlayTools() { FState.FLastPlayTool = {tkPencil, tkGrabber}; }

    // ---- colours ----
    void InitColor();
    void ExChangeColors();
    TColorPickerValue ForegroundColor() const;
    void setForegroundColor(const TColorPickerValue& v);
    TColorPickerValue BackgroundColor() const;
    void setBackgroundColor(const TColorPickerValue& v);
    // The tool cell changed (sender the cell) or the stroke's colours did
    // (sender the stroke): the cell, the stroke and the settings follow.
    void ChangeColor(const void* sender);
    void UpdateColorView();

    // ---- brush dispatch ----
    // The first set-up after the main window made the palette.
    void InitFirstTime();
    void DispatchPaintParam();
    void DispatchOpaque(float op);
    void DispatchGradToneParam();
    void UpdateGhostSize();
    // A change of the brush being edited; a change of the brush pane's list.
    void PaintParamChange(const void* sender);
    void FLstPenMtdChange();
    void GradientChange(QObject* sender);
    void ToneChange(QObject* sender);
    void FDrpPenMtdChangePaintMode(QObject* sender);
    // "設定を保存": the edited brush into its preset, then dispatched.
    void OptionSave();

    // ---- refresh ----
    void UpdateToolView();
    void UpdatePenMtdView();
    void UpdatePenNibView();

    // ---- cursors ----
    // Rebuilds both tables from the settings; a cursor file that does not
    // load leaves the tool-shaped cursors.
    void SetCursorTable();
    const TBrushCursors& BrushCursors() const { return FBrushCursors; }
    const TToolCursors& ToolCursors() const { return FToolCursors; }

    // ---- presets ----
    bool LoadDefaultPMT(bool make);
    bool LoadDefaultPSH(bool make);
    bool LoadDefaultQGS(bool make);
    bool LoadDefaultQTS(bool make);
    bool LoadDefaultQPL(bool make);
    bool LoadPMT(const std::string& path, bool append);
    bool LoadPSH(const std::string& path, bool append);
    bool LoadQGS(const std::string& path, bool append);
    bool LoadQTS(const std::string& path, bool append);
    bool LoadQPL(const std::string& path, bool append);
    void AfterLoadPMT(bool append);
    void AfterLoadQGS(bool append);
    void AfterLoadQTS(bool append);
    void AfterLoadQPL(bool append);

    // ---- the shared brush ----
    TStroke* Stroke() const { return FStroke.get(); }
    CPenRender* PenRender() const { return FPenRender.get(); }
    CPenRender5* PenRender5() const { return FPenRender5.get(); }
    CPenShapeObj* SelectPenNibObjRef() const { return FPenNibObj.get(); }
    TPaintParam* AliasParam() const;
    CPenMethodMngr* PenMtdMngr() const { return FPenMtdMngr.get(); }
    CPenShapeMngr* PenNibMngr() const { return FPenNibMngr.get(); }
    CGradMngr* GradMngr() const { return FGrad; }
    CToneMngr* ToneMngr() const { return FToneMngr.get(); }
    TSwatchMngr* SwtMngr() const;
    const TPaintParam& PlayParam() const { return *FPlayParam; }

    // ---- controls (the panes place the ones outside the strip) ----
    TTwinColorCell* ToolCell() const { return FToolCell; }
    TGradientListView* ChkGrad() const { return FChkGrad; }
    TToneListView* ChkTone() const { return FChkTone; }
    TPenMethodListView* DrpPenMtd() const { return FDrpPenMtd; }
    TPenMethodListView* LstPenMtd() const { return FLstPenMtd; }
    TPenNibListView* LstPenNib() const { return FLstPenNib; }
    TSwatchListView* LstSwt() const { return FLstSwt; }
    TNumMngr& NumDispScale() const { return *FNumDispScale; }

    // ---- panes ----
    // Builds the twelve panes once; none is docked until LoadSettings or
    // ResetPosition places it.
    void CreatePanes();
    // Takes every pane out of its window and frees it.
    void DestroyPanes();
    TQsDockView* PaneOf(TToolPaneKind k) const;
    TEventListView* LstEvent() const { return FLstEvent; }
    TLayerListView* LstLayer() const { return FLstLayer; }
    TRulerListView* LstRuler() const { return FLstRuler; }
    TMaskListView* LstMask() const { return FLstMask; }
    // The loupe control keeps to at most 320 square, centred in its pane.
    void LoupeViewResize(QObject* sender);
    void createPaneShells();

    TQsDockView* FOptionView = nullptr;
    TQsDockView* FNavigatorView = nullptr;
    TQsDockView* FInfomationView = nullptr;
    TQsDockView* FEventView = nullptr;
    TQsDockView* FSwatchView = nullptr;
    TQsDockView* FColorView = nullptr;
    TQsDockView* FPenMtdView = nullptr;
    TQsDockView* FLayerView = nullptr;
    TQsDockView* FMaskView = nullptr;
    TQsDockView* FRulerView = nullptr;
    TQsDockView* FLoupeView = nullptr;
    TQsDockView* FPenNibView = nullptr;
    // The panes' popup menus; their items come with the panes' commands.
    QMenu* PopOption = nullptr;
    QMenu* PopNavigator = nullptr;
    QMenu* PopLog = nullptr;
    QMenu* PopSwatch = nullptr;
    QMenu* PopColor = nullptr;
    // The colour layout buttons' drop-down menu.
    QMenu* PopColSamp = nullptr;
    QMenu* PopBrush = nullptr;
    QMenu* PopLayer = nullptr;
    QMenu* PopMask = nullptr;
    QMenu* PopRuler = nullptr;
    QMenu* PopLoupe = nullptr;
    QMenu* PopPenNib = nullptr;

    // ---- settings ----
    // The cursors, the layout of the windows and panes, the remembered tool
    // details, the colours and the list types from the settings.
    bool LoadSettings();
    void SaveSettings();
    // The same into a settings object being written.
    void SaveSettings(CAppProfile& p);
    // The default layout: every pane out of its window and placed afresh.
    void ResetPosition(QObject* sender);
    // Puts the six windows of the default layout in their places (shows them
    // the first time); false when one of them is gone or holds other panes.
    bool placeDefaultLayout(const std::vector<QPointer<TDockFloatForm>>& windows, bool first);
    bool UpdateSettings();
    // Switches the option pane between its two layouts and reloads the
    // current tool into the one now shown.
    void setUseOldOptionView(bool useOld);
    void AttachMenuAction();
    // At program close: modified preset collections saved or not as the
    // settings say; false keeps the program open.
    bool CanClose();
    bool SavePreset(TOpenFilterType kind, bool overWrite, bool confirm);

    // ---- IDrawWinPalette ----
    TToolSubKind toolSubKind() const override { return FState.FToolSubMode; }
    TDrawWindow* window() const override { return FWindow; }
    void SetWindow(TDrawWindow* w) override;
    void SetDisplayCenter(const void* sender, const sPos& paperPos) override;
    void SetDisplayScale(const void* sender, int32_t scale) override;
    // The layer move frame's placing button follows a pending move.
    void setDragObjectMode(bool waiting) override;
    int32_t paletteWidth() const override { return width(); }
    uint32_t brushColor() const override;
    void strokeColorsChanged() override { ChangeColor(FStroke.get()); }
    void SetPlayMode(bool on) override;
    void setPlayPaused(bool paused) override;
    void AppendPlayEvent(int32_t code) override;
    void SetPlayStroke(const TStroke& stroke) override;
    void setPlayColor(uint32_t drawColor) override;
    void SetPlayPaintParam(const TPaintParam& param) override;
    void SetPlayProgress(int32_t pos, int32_t total, uint32_t start) override;
    sSize ghostSize() const override { return FGhostSize; }
    uint8_t toolDetail() const override { return FState.FToolMode; }
    void switchStylus(TStylusSwitch end) override { setStylusSwitch(end); }
    int32_t brushCursor(uint8_t paintMode) const override;
    int32_t toolCursor(TToolSubKind subKind) const override;
    // A button operation's temporary input mode (the middle button's hand).
    bool CheckSysMode(eSYSMODE& mode, int32_t& subCode, bool skipSelectionMove = false) const override;
    void HookSysMode(eSYSMODE mode, int32_t subCode) override;
    void UnhookSysMode() override { UnhookSysMode(false); }
    void HookMouse() override;
    void UnhookMouse() override;
    float SelectNibRadius() const override;
    void penRadiusRange(float& lo, float& hi) const override;
    void SetPenRadius(float radius) override;

    // ---- IToolPalette ----
    CColorSlotGroup* SelectColorSlotGroupRef() override;
    // The layers pane follows the active document.
    void UpdateLayerView() override;
    // The rulers pane follows the active document; with select the active
    // ruler shows as selected.
    void UpdateRulerView() override { UpdateRulerView(true); }
    void UpdateRulerView(bool select);
    // The lists of the document follow it after an undo or a replay.
    void UpdatePaperLists(const void* sender) override;
    // The masks pane follows the active document too.
    void UpdateMaskView() override;
    void UpdateMaskView(int32_t) override { UpdateMaskView(); }
    // The layer, mask, brush, nib and ruler panes and the gradient and tone
    // lists locked (false) while a text is typed on the canvas, and back.
    void initTextEdit(bool controlEnabled) override;

private:
    void createToolButtons();
    TQsDockView* newPane(const char* objectName, const char* caption, int32_t tag, QMenu* menu);
    QMenu* newPaneMenu(const char* objectName);
    // The stored layout rebuilt; false when it cannot be used.
    bool LoadLayout();
    void LoadToolSettings();
    void SaveLayout(CAppProfile& p);
    TDockFloatViewParam& viewParamOf(CAppProfile& p, TToolPaneKind k) const;
    void createToolMenus();
    void createLists();
    void createPresets(const SPresetFolders& folders);
    // Steps of a tool change past the guard.
    void runToolChange(TToolDetail d);
    void ApplyPaintParam();
    bool playing() const;
    void StartToolShiftTimer();
    void createNibModels();
    // The nib models show the edited brush; no change event while they
    // take its values.
    void syncNibModels();
    bool stepNibSize(bool minRadius, int32_t dir);
    bool stepNibRotation(float degrees);
    bool IsCursorOnSelection() const;
    bool processCommand(const SToolKeyCommand& c, uint16_t key, bool cycle);

    IToolFormHost* FHost = nullptr;
    std::unique_ptr<IToolFormHost> FOwnHost;
    TToolState FState;
    std::unique_ptr<SPresetFolders> FFolders;

    // Index: TToolKind; tkRuler has no button here.
    std::array<TQsGlyphButton*, TOOL_KIND_COUNT> FButtons{};
    std::array<QMenu*, TOOL_KIND_COUNT> FMenus{};
    TTwinColorCell* FToolCell = nullptr;
    TGradientListView* FChkGrad = nullptr;
    TToneListView* FChkTone = nullptr;
    TPenMethodListView* FDrpPenMtd = nullptr;
    TPenMethodListView* FLstPenMtd = nullptr;
    TPenNibListView* FLstPenNib = nullptr;
    TSwatchListView* FLstSwt = nullptr;
    TEventListView* FLstEvent = nullptr;
    TLayerListView* FLstLayer = nullptr;
    TRulerListView* FLstRuler = nullptr;
    TMaskListView* FLstMask = nullptr;
    std::unique_ptr<TNumMngr> FNumDispScale;
    std::unique_ptr<TNumMngr> FNumNibRadius;
    std::unique_ptr<TNumMngr> FNumNibShpScl;
    std::unique_ptr<TNumMngr> FNumNibMinRad;
    std::unique_ptr<TNumMngr> FNumNibRotation;
    std::unique_ptr<TNumMngr> FNumToolDens;
    TSubPaintMode FSubPaintMode = spmDrawLocus;
    bool FSyncingNib = false;

    std::unique_ptr<TStroke> FStroke;
    std::unique_ptr<CPenRender> FPenRender;
    std::unique_ptr<CPenRender5> FPenRender5;
    std::unique_ptr<CPenMethodMngr> FPenMtdMngr;
    std::unique_ptr<CPenShapeMngr> FPenNibMngr;
    std::unique_ptr<CPenShapeObj> FPenNibObj;
    std::unique_ptr<CGradMngr> FGradMngr;
    // The gradients the lists show: the palette's own or a shared collection.
    CGradMngr* FGrad = nullptr;
    std::unique_ptr<CToneMngr> FToneMngr;
    std::unique_ptr<TPaintParam> FPlayParam;
    int32_t FOldNibIndex = -1;

    TDrawWindow* FWindow = nullptr;
    bool FIsPlay = true;
    bool FUseOldOptionView = false;
    sSize FGhostSize{1, 1};
    QTimer* FToolShiftTimer = nullptr;
    TToolShift FShift;
    TToolDetail FOldToolMode = tdPencil4;
    TToolSubKind FOldToolSubKind = tskDrawLocus;
    TBrushCursors FBrushCursors{};
    TToolCursors FToolCursors{};

    // ---- option pane: the frames that show the current tool's options ----
public:
    // The frames sit on this host (hidden, without a window of its own)
    // until the option pane takes it.
    QWidget* OptionHost() const { return FOptionHost; }
    TFrameOptBrushUtil* FrameOptBrush() const { return FFrameOptBrush; }
    // The option pane hosts the frames from now on: the host fills the pane,
    // and the pane's caption, menu (popOption for the painting tools and the
    // gradient) and fixed size during a free transform follow the tool.
    void AttachOptionView(TCustomDockView* pane, QMenu* popOption);
    // Rebuilds what the option pane shows when update is true.
    void UpdateOptionView(bool update);
    void UpdateQS55OptionView();
    // One edit of the brush option panel into the brush being edited.
    void BrushOptionFrameChange(const void* sender);
    TOptionFrameKind OptionFrameKind() const { return FOptionFrame; }
    QString OptionCaption() const { return FOptionCaption; }
    bool OptionHasMenu() const { return FOptionMenu; }

private:
    void createOptionFrames();
    void destroyOptionFrames();
    // After a tool change: the radius range of the new brush, then the pane.
    void optionToolChanged(TToolDetail d);
    bool optionFreeTransform() const;
    QWidget* optionSizeTarget() const;
    bool optionDocumentWheel(int32_t delta, const QPoint& global);
    // The control of the brush option panel a sender is, with its value.
    TBrushOptControl optionControlOf(const void* sender, SBrushOptValue& v) const;

    QPointer<QWidget> FOptionHost;
    TFrameOptBrushUtil* FFrameOptBrush = nullptr; // owned by the host
    QPointer<TCustomDockView> FOptionPane;
    QPointer<QMenu> FPopOption;
    TOptionFrameKind FOptionFrame = ofkNone;
    QString FOptionCaption;
    bool FOptionMenu = false;
    int32_t FOptionWidth = 0, FOptionHeight = 0;
    // ==== contents of the navigator, loupe, information and colour panes ====
    // The pane shells are made elsewhere; each builder fills the host it is
    // given with its controls at their places and binds them to the palette.
    // The view values, colours and settings below work whether or not a
    // pane was built: what a missing control would show is kept and shown
    // once it exists.
public:
    void BuildNavigatorContent(QWidget* pane);
    void BuildLoupeContent(QWidget* pane);
    void BuildInfomationContent(QWidget* pane);
    void BuildColorContent(QWidget* pane);
    // The loupe host changed size: the loupe stays centred, at most 320 a side.
    SViewPanes& viewPanes() const { return *FViewPanes; }

    // View values. The sender is not told its own change; a document window's
    // report reaches the controls but is not sent back to it.
    void SetClientSize(const void* sender, int32_t width, int32_t height);
    void SetDisplaySize(const void* sender, const sSize& size) override;
    void SetDisplayCenter(const void* sender, int32_t x, int32_t y);
    // scale as a factor (1 = 100 %), radians in the palette's sense (the
    // document window's angle has the opposite sign).
    void SetDisplayScale(const void* sender, float scale);
    void SetDisplayRotation(const void* sender, float radians);
    void UpdateNavigatorView();
    void UpdateNavigatorView(const void*) override { UpdateNavigatorView(); }
    void FPreviewMakeImage();
    // The loupe shows the document around (x, y); with keep (a stroke is
    // being painted) it may stand still, as the settings ask.
    void UpdateLoupeView(TPaper* paper, int32_t x, int32_t y, bool keep);
    // The navigator's wheel: one zoom step per event, towards the user zooms
    // in (Ctrl reverses).
    void NavigatorMouseWheel(bool ctrl, int32_t delta);
    // sender: the zoom-in or zoom-out button.
    void FBtnZoomClick(const void* sender);
    void FBtnFlipHorizontalClick();
    void FGrbCtrlChange();
    void GrabberStart();
    void GrabberEnd();
    // True when the dial took the size and was centred in the window.
    bool ComboOptGrabberSizeChange(int32_t sizeIndex);
    // The view dial follows a newly bound window (w may be null): it stays
    // where it is over the window that already shows it, else it moves
    // there, shows only for the hand tool, and sits in the window's middle.
    void placeViewDial(TDrawWindow* w, bool keep);
    // Whether the dial is to stay over w as it is.
    bool keepViewDial(const TDrawWindow* w) const;

    // Slider filters of the palette's edits: a position 0..1 in place.
    void DispScaleInFilter(float& position) const;
    void DispScaleOutFilter(float& position) const;
    void EdtDispRotOutFilter(float& position) const;
    void EdtNibRadiusInFilter(float& position) const;
    void EdtNibRadiusOutFilter(float& position) const;
    void EdtNibShpSclInFilter(float& position) const;
    void EdtNibShpSclOutFilter(float& position) const;
    void OptScaleInFilter(float& position) const;
    void OptScaleOutFilter(float& position) const;
    // The transform edits' values written into the running free transform
    // (sender: which edit); false, nothing written, without one.
    bool OptTransEditExit(int32_t which, float value);

    // Information pane: kind 0 clears, 1 cursor at view point (x, y), 2 shape
    // start, 3 shape size, 4 drag offset.
    void UpdateInfomationView(TDrawWindow* window, float x, float y, int32_t kind);
    void SetInfomationColor(TColor32 colour);
    // A drag in a document window reports to the pane; another window than
    // the bound one is not the one the pane shows.
    void updateInfomation(TDrawWindow* w, float x, float y, int32_t kind) override;

    // Colour pane.
    // The picker layouts: 0 square and bar, 1 sliders, 2 triangle, 3 circle
    // and bar. byButton: the layout's own button was pressed (Alt then steps
    // the colour space along the layout's cycle).
    void SetColSampKind(int32_t kind, bool byButton);
    void ToggleColSampChgS();
    void ColSpaceChange(TColorPickerSpace space);
    // A colour-space item of either picker menu; any other sender does nothing.
    void ColSpaceChange(const QObject* sender);
    // The picker menus' items follow the current layout, space and slider
    // colours as each menu opens.
    void PopColSampPopup();
    void PopColorPopup();
    void FLstSwtChangeIndex();
    TColor32 FLstSwtPutItem() const;

    // The settings of these panes, from and into the profile.
    void LoadViewPaneSettings();
    void SaveViewPaneSettings() const;
    void SaveViewPaneSettings(CAppProfile& p) const;

private:
    // The colour pane's holders follow the tool cell.
    void UpdateColorPane(const TColorPickerValue& sel);
    // A change from one of the colour pane's controls; false for any other sender.
    bool ChangeColorFromPane(const void* sender);
    void bindViewPanes(TDrawWindow* w);
    void viewOfWindowChanged();
    SViewPanes* FViewPanes = nullptr;

    // ---- option frames of the figure-fill and selection tools (ToolForm_optionShape.cpp) ----
public:
    class TFrameOptFillFigure* FrameOptFillFigure() const {
        return FFrameOptFillFigure;
    }
    class TFrameOptSelect* FrameOptSelect() const {
        return FFrameOptSelect;
    }
    // A box or the opacity of the frame changed: into the settings and the tool.
    void FrameOptFillFigureChange(const void* sender);
    void FrameOptSelectChange(const void* sender);

private:
    void createShapeOptionFrames(class QVBoxLayout& lay);
    void showShapeOptionFrames();
    class TFrameOptFillFigure* FFrameOptFillFigure = nullptr; // owned by the host
    class TFrameOptSelect* FFrameOptSelect = nullptr;         // owned by the host

    // ---- option frames of seed fill, the wand and the layer move (ToolForm_optionTools.cpp) ----
public:
    class TFrameOptSeedFill* FrameOptSeedFill() const {
        return FFrameOptSeedFill;
    }
    class TFrameOptLayerMove* FrameOptLayerMove() const {
        return FFrameOptLayerMove;
    }
    class TFrameOptGradation* FrameOptGradation() const {
        return FFrameOptGradation;
    }
    class TFrameOptGrabber* FrameOptGrabber() const {
        return FFrameOptGrabber;
    }
    class TFrameOptEyedropper* FrameOptEyedropper() const {
        return FFrameOptEyedropper;
    }
    void FrameOptSeedFillChange(const void* sender);
    void FrameOptLayerMoveChange(const void* sender);
    void FrameOptGradationChange(const void* sender);
    void FrameOptGrabberChange(const void* sender);
    void FrameOptEyedropperChange(const void* sender);

private:
    void createToolOptionFrames(class QVBoxLayout& lay);
    void showToolOptionFrames();
    // The settings of the hand and eyedropper frames into the frames and
    // the view dial, and back.
    void loadToolFrameSettings(const CAppProfile& p);
    void saveToolFrameSettings(CAppProfile& p) const;
    // Another gradient chosen in the gradient frame's list.
    void FrameOptGradationSelect();
    class TFrameOptSeedFill* FFrameOptSeedFill = nullptr;     // owned by the host
    class TFrameOptLayerMove* FFrameOptLayerMove = nullptr;   // owned by the host
    class TFrameOptGradation* FFrameOptGradation = nullptr;   // owned by the host
    class TFrameOptGrabber* FFrameOptGrabber = nullptr;       // owned by the host
    class TFrameOptEyedropper* FFrameOptEyedropper = nullptr; // owned by the host

    // ---- the free-transform values (ToolForm_optionTransform.cpp) ----
public:
    class TFrameOptFreeTransform* FrameOptFreeTransform() const {
        return FFrameOptFreeTransform;
    }
    void InitTransformParam(int32_t w, int32_t h, float x, float y) override;
    void setTransScale(float w, float h) override;
    void setTransAngle(float degrees) override;
    void setTransDat(float x, float y) override;
    void setTransDist(float h, float v);
    // The older layout's confirm button of the layer move.
    void BtnMoveClick();
    float transAngle() const override;
    void changeTransAngle(float degrees) override;
    void transformStateChanged() override;
    // The ranges of the older layout's position edits from the document's size.
    void setTransPopup();
    // A value of the newer frame, and one of the older layout's edits
    // (0 x, 1 y, 2 width, 3 height, 4 rotation, 5 and 6 the skews).
    void FrameOptFreeTransformChange(const void* sender);
    void TransformParamChange(int32_t which);
    void BtnTransformApplyClick();
    void BtnTransformCancelClick();
    // The transform frame's edit begins or ends.
    void FrameOptFreeTransformEnter();
    void FrameOptFreeTransformExit();

private:
    void createTransformOptionFrame(class QVBoxLayout& lay);
    class TFrameOptFreeTransform* FFrameOptFreeTransform = nullptr; // owned by the host

    // ---- the ruler option frame (ToolForm_optionRuler.cpp) ----
public:
    class TFrameOptRuler* FrameOptRuler() const {
        return FFrameOptRuler;
    }
    // The frame shows the active ruler of the bound document while the
    // ruler tool is on (the temporary record with useEditData), or hides.
    void updateOptionRuler(bool useEditData) override;
    // Whether the pane shows the ruler frame now.
    bool RulerOptionShown() const;
    // The frame's live change (on the ruler's temporary record), the start
    // of a slider drag or value edit, and its end, which records the change.
    void FrameOptRulerChange(const void* sender);
    void FrameOptRulerTrackDown(const void* sender);
    void FrameOptRulerTrackUp(const void* sender);
    void FrameOptRulerEditStart(const void* sender);
    void FrameOptRulerEditEnd(const void* sender);
    // Another ruler of the ruler pane's list became active.
    void FLstRulerChange();

private:
    void createRulerOptionFrame(class QVBoxLayout& lay);
    void showRulerOptionFrame(bool show, bool useEditData);
    // The active ruler the frame edits: a window, the frame shown and an
    // active ruler; nullptr otherwise.
    class TRulerData* optionRuler() const;
    void rulerEditBegin(const void* sender);
    void rulerEditCommit(const void* sender);
    class TFrameOptRuler* FFrameOptRuler = nullptr; // owned by the host
    // The frame scrolls inside this area when the pane is too short for it.
    QPointer<QWidget> FRulerScroll;

    // ---- the older option layout (ToolForm_oldOption.cpp) ----
public:
    SOldOptionView* OldOptionView() const { return FOld.get(); }
    bool UseOldOptionView() const { return FUseOldOptionView; }
    // Which of the two layouts the pane offers now (the frames, or the
    // older controls of a painting tool).
    bool OptionViewVisible() const { return FOptionViewVisible; }
    bool OldOptionViewVisible() const { return FOldOptionViewVisible; }
    void ShowOptionLayout(bool useOld);
    // The pane at width x height; fixed keeps the user from resizing it.
    void setOptionViewSize(int32_t width, int32_t height, bool fixed);
    void UpdateQS5OptionView();
    void ToolAntiAliasChange(const void* sender);
    void ReedSeedParam();
    void SeedParamChange(const void* sender);
    void ReadGradAttr();
    void GradAttrChange(const void* sender);
    void ToolNameChange(const void* sender);
    // The number a glyph label of the pane drives; nil for any other.
    TNumMngr* GetNumMngr(const QObject* label) const;
    void LblBeginDrag(const QObject* sender, float& position);
    void LblDrag(const QObject* sender, float position);
    void LblEndDrag(const QObject* sender, float position);
    void LblDblClick(const QObject* sender);
    void CheckAspectRockClick(const void* sender);
    void CheckCenterClick(const void* sender);

    // ---- the pen-nib popup of the nib views (ToolForm_nibPopup.cpp) ----
    void FLstPenNibChange();
    // sender: the nib view whose drop arrow was pressed.
    void FAspRotShowPopup(const void* sender, int32_t x, int32_t y);
    void FAspRotDrawPreview(const void* sender);
    void FPopPenNibPopupOpen();
    void FPopPenNibListChange();
    void FPopPenNibPopupClose();
    class TPresetPopupForm* PenNibPopup() const {
        return FPopPenNib;
    }
    int32_t OldNibIndex() const { return FOldNibIndex; }

private:
    void createOldOptionView(class QVBoxLayout& lay);
    void destroyOldOptionView();
    // The older controls' host is being freed.
    void oldOptionHostGone();
    // The older controls shown, placed and enabled for the current tool.
    void UpdateOldOptionView();
    void oldPaintParamChange(const void* sender);
    // Every older control from the brush being edited.
    void loadOldControls();
    void ClearPenNibSelection(const void* sender);
    bool oldLayoutActive() const;
    std::unique_ptr<SOldOptionView> FOld;
    class TPresetPopupForm* FPopPenNib = nullptr;
    bool FOptionViewVisible = true, FOldOptionViewVisible = false;

    // ---- the list panes' buttons, popup menus and drop targets
    // (ToolForm_paneCmd.cpp, ToolForm_paneMenus.cpp, ToolForm_drops.cpp) ----
public:
    struct SPaneButtons& paneButtons() const {
        return *FPaneBtn;
    }
    // Whether the bound window takes a pane button's edit now; false without one.
    bool paneCanEdit() const;
    void LayerListViewChange();
    void LayerBlendChange(QObject* sender);
    void LayerBlendPopupStart();
    void LayerBlendPreview(int32_t blendMode);
    void LayerBlendPopupEnd();
    void LayerClippingChange(QObject* sender);
    void ProtectLayerAlphaChange(QObject* sender);
    void LayerDensityStart();
    void LayerDensityChange();
    void LayerDensityEnd();
    void LayerDensityReset();
    void BtnLyrNewClick();
    void BtnSetNewClick();
    void BtnLyrDelClick();
    void BtnMskNewClick();
    void BtnMskDelClick();
    void BtnRulerClick(QObject* sender);
    void setPersSnap();
    void BtnBrushNewClick();
    void BtnBrushDelClick();
    void BtnPenNibNewClick();
    void BtnPenNibDelClick();
    // The option pane's buttons on the brush or gradient list of the tool.
    void FBtnToolNewClick();
    void FBtnToolDelClick();
    // Each pane menu's state before it opens, and its items' clicks.
    void PopOptionPopup();
    void PopBrushPopup();
    void PopPenNibPopup();
    void PopSwatchPopup();
    void PopLayerPopup();
    void PopMaskPopup();
    void PopRulerPopup();
    void PopNavigatorPopup();
    void PopLoupePopup();
    void MenuOptionClick(QObject* sender);
    void MenuBrushClick(QObject* sender);
    void MenuPenNibClick(QObject* sender);
    void MenuSwatchClick(QObject* sender);
    void MenuLayerClick(QObject* sender);
    void MenuMaskClick(QObject* sender);
    void MenuRulerClick(QObject* sender);
    void MenuNavigatorClick(QObject* sender);
    void MenuLoupeClick(QObject* sender);
    // A list item dragged over one of the panes' new or delete buttons:
    // whether it is taken, and what dropping it does.
    bool PaneButtonDragOver(QObject* target, QObject* source);
    bool PaneButtonDragDrop(QObject* target, QObject* source);

private:
    void createPaneButtons();
    void createPaneMenus();
    // The colour pane's menu and its layout buttons' menu.
    void createColorMenus();
    void createPaneDropTargets();
    // A new nib made from the brush list's selected brush; false when none.
    bool createNibFromBrush();
    struct SPaneButtons* FPaneBtn = nullptr;

    // ---- the player (ToolForm_play.cpp) ----
    void createEventFrame(class QVBoxLayout& lay);
    void createEventMenus();
    // The player takes the pane: frames hidden, caption, menu and the
    // player's fixed size.
    void showEventOptionView();
    // The pane's own size back after the player or a free transform.
    void restoreOptionViewSize();
    // Shows the gradient and tone switches of the played stroke.
    void showPlaySwitches(bool useGrad, bool useTone);
    // The older layout's player: its own controls on the pane, the brush
    // controls showing the played brush and answering no edit.
    void createOldPlayer();
    void showOldPlayer();
    void leaveOldPlayer();
    void setOldReadOnly(bool readOnly);
    bool oldPlayerShown() const;
    void UpdateOldEventView();
    // The hint of the older player's tool glyph: the played mode's tool.
    void setPlayBrushName(TPaintMode mode);
    class TFrameOptEvent* FFrameOptEvent = nullptr; // owned by the host
    // The played stroke's background (TColor32): the window passes only
    // the draw colour.
    uint32_t FPlayBack = 0xFFFFFFFFu;
};
