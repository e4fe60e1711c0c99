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

#include "document/PaperServices.h"
#include "options/brushOptionRules.h"
#include "tools/toolKeys.h"
#include "tools/toolState.h"
#include "view/DrawWinHost.h"

class QAction;
class QMenu;
class QTimer;
class CGradMngr;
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
    // The layer keys: the active layer one place up (+1) or down (-1), or
    // the next visible layer above or below made active.
    virtual void moveActiveLayer(int32_t /*dir*/) {}
    virtual void selectVisibleLayer(int32_t /*dir*/) {}
};

// The strip's size and the tool buttons' cells.
inline constexpr int32_t kToolStripWidth = 56;
inline constexpr int32_t kToolStripHeight = 296;
inline constexpr int32_t kToolButtonWidth = 27;
inline constexpr int32_t kToolButtonHeight = 21;

class TToolForm : public QWidget, public IDrawWinPalette, public IToolPalette {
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
    void SetToolSubMode(TToolSubKind s) { FState.FToolSubMode = s; }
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
    void PaintParamChange(QObject* sender);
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

    // ---- IDrawWinPalette ----
    TToolSubKind toolSubKind() const override { return FState.FToolSubMode; }
    TDrawWindow* window() const override { return FWindow; }
    void SetWindow(TDrawWindow* w) override;
    void SetDisplayCenter(const void*, const sPos&) override {}
    void SetDisplayScale(const void*, int32_t) override {}
    void setDragObjectMode(bool) override {}
    int32_t paletteWidth() const override { return width(); }
    uint32_t brushColor() const override;
    void strokeColorsChanged() override { ChangeColor(FStroke.get()); }
    void SetPlayMode(bool on) override;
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
    void UpdateLayerView() override {}
    void UpdateMaskView() override {}
    void UpdateMaskView(int32_t) override {}

private:
    void createToolButtons();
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
};
