// The tool palette: construction, destruction, the preset collections and
// the cursor tables.
#include "palette/ToolForm.h"
#include "palette/OldOptionView.h"
#include "palette/PaneButtons.h"
#include "palette/ViewPanes.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

#include <filesystem>

#include "controls/ColorCells.h"
#include "controls/GlyphMngr.h"
#include "controls/Hint.h"
#include "controls/ItemPicker.h"
#include "controls/NumMngr.h"
#include "controls/cursors.h"
#include "paint/Stroke.h"
#include "paint/gradMngr.h"
#include "paint/paintParam.h"
#include "paint/patMngr.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "paint/penMethod.h"
#include "paint/penShapeMngr.h"
#include "paint/penShp.h"
#include "paint/presetCollection.h"
#include "paint/presetFolders.h"
#include "paint/swatchMngr.h"
#include "palette/ToolForm_popups.h"
#include "panels/PresetLV.h"
#include "platform/UiServices.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

// kind is also the index of the button in FButtons and of its menu in FMenus; column and row are
// multiplied by the button size in createToolButtons.
struct SToolButtonDef {
    TToolKind kind;
    int32_t column, row;
    const char* hint;
};

// The strip: two columns of eight, every button in one radio group.
constexpr SToolButtonDef kButtons[] = {
    {tkPencil, 0, 0, "鉛筆"},
    {tkEraser, 1, 0, "消しゴム"},
    {tkWaterColor, 0, 1, "透明水彩"},
    {tkAirBrush, 1, 1, "エアーブラシ"},
    {tkBlurFinger, 0, 2, "ぼかし / 指先 / のばし"},
    {tkBurnDodge, 1, 2, "焼き込み / 覆い焼き"},
    {tkFillFigure, 0, 3, "図形塗りつぶし"},
    {tkFillGradient, 1, 3, "塗りつぶし / グラデーション"},
    {tkSelect, 0, 4, "選択"},
    {tkMagicWand, 1, 4, "自動選択"},
    {tkLayerMove, 0, 5, "レイヤー移動"},
    {tkText, 1, 5, "文字"},
    {tkTrim, 0, 6, "切り抜き"},
    {tkSpuit, 1, 6, "スポイト"},
    {tkGrabber, 0, 7, "手のひら"},
    {tkZoom, 1, 7, "ズーム"},
};

// One item of a tool menu; a null caption is a rule.
struct SToolMenuItem {
    const char* caption;
    // Rules carry a value here only to fill the field: createToolMenus goes on to the next item
    // before reading it.
    TToolDetail detail;
    const char* hint = nullptr;
};
struct SToolMenuDef {
    TToolKind kind;
    // An initializer_list only refers to its items. They live as long as kMenus because it is
    // brace-initialised at namespace scope; a definition built inside a function and returned
    // would be left pointing at dead items.
    std::initializer_list<SToolMenuItem> items;
};

// Items appear in the order given. A kind without a row, such as tkSpuit or tkZoom, gets no menu,
// and its button then gets no drop-down.
const SToolMenuDef kMenus[] = {
    {tkPencil,
     {{"鉛筆", tdPencil5, "鉛筆|クリック: 鉛筆ツールを選択( A )"},
      {nullptr, tdPencil5},
      {"鉛筆 - 4互換", tdPencil4, "鉛筆 - 4互換|クリック: ver4互換の鉛筆ツールを選択( A )"},
      {nullptr, tdPencil5},
      {"鉛筆 - 3互換", tdPencil3, "鉛筆 - 3互換|クリック: ver3互換の鉛筆ツールを選択( A )"}}},
    {tkEraser,
     {{"消しゴム", tdEraser5},
      {"マジック消しゴム", tdSeedEraser},
      {nullptr, tdEraser5},
      {"消しゴム - 4互換", tdEraser4},
      {nullptr, tdEraser5},
      {"消しゴム - 3互換", tdEraser3}}},
    {tkWaterColor,
     {{"透明水彩", tdWaterColor5},
      {nullptr, tdPencil5},
      {"透明水彩 - 4互換", tdWaterColor4},
      {nullptr, tdPencil5},
      {"透明水彩 - 3互換", tdWaterColor3}}},
    {tkAirBrush,
     {{"エアーブラシ", tdAirBrush5},
      {nullptr, tdPencil5},
      {"エアーブラシ - 4互換", tdAirBrush4},
      {nullptr, tdPencil5},
      {"エアーブラシ - 3互換", tdAirBrush3}}},
    {tkBlurFinger,
     {{"ぼかし", tdBlur4},
      {"指先", tdFingerTip4},
      {"のばし", tdSpread4},
      {nullptr, tdPencil5},
      {"ぼかし - 3互換", tdBlur3},
      {"指先 - 3互換", tdFingerTip3}}},
    {tkBurnDodge,
     {{"焼き込み", tdBurn4},
      {"覆い焼き", tdDodge4},
      {nullptr, tdPencil5},
      {"焼き込み - 3互換", tdBurn3},
      {"覆い焼き - 3互換", tdDodge3}}},
    {tkFillFigure,
     {{"矩形塗りつぶし", tdFillRectangle},
      {"楕円塗りつぶし", tdFillEllipse},
      {"多角形塗りつぶし", tdFillPolygon},
      {"自由塗りつぶし", tdFillLasso}}},
    {tkFillGradient, {{"塗りつぶし", tdSeedFill}, {"グラデーション", tdGradient}}},
    {tkSelect,
     {{"矩形選択", tdSelectRectangle},
      {"楕円選択", tdSelectEllipse},
      {"多角形選択", tdSelectPolygon},
      {"自由選択", tdSelectLasso}}},
    {tkLayerMove, {{"レイヤ移動", tdLayerMove}, {"レイヤ移動(選択範囲追随)", tdLayerMoveWithSelection}}},
    {tkText, {{"文字描画", tdFillText}, {"文字選択", tdSelectText}}},
};

// Each tool action carries its TToolDetail as an int under this dynamic property, so that one
// handler can serve all the menus.
const char* const kDetailProperty = "toolDetail";

} // namespace

// The order of the steps matters. Buttons look up their menus, the renderers and brush lists take
// the stroke, and the lists attach to the collections, so each of these must exist before its
// user. When sharedGradients is given it is borrowed and must stay alive as long as the palette
// uses it.
TToolForm::TToolForm(IToolFormHost* host, const SPresetFolders& folders, QWidget* parent,
                     CGradMngr* sharedGradients)
    : TDockFloatForm(parent, false) {
    setObjectName(QStringLiteral("ToolForm"));
    if (!host) {
        // Without a host the palette owns a plain IToolFormHost, so FHost is not null in either
        // case. A host passed in is only borrowed.
        FOwnHost = std::make_unique<IToolFormHost>();
        host = FOwnHost.get();
    }
    FHost = host;
    // Kept as a copy because the LoadDefault methods read it on later calls too; it has to be set
    // before createPresets makes the first of them.
    FFolders = std::make_unique<SPresetFolders>(folders);
    FGrad = sharedGradients;
    // The palette's own client area is exactly the tool strip.
    setFixedSize(kToolStripWidth, kToolStripHeight);
    FGhostSize = {1, 1};
    FPlayParam = std::make_unique<TPaintParam>(pmPencil5);

    // Menus come first: createToolButtons reads FMenus to decide which buttons get a drop-down.
    createToolMenus();
    createToolButtons();

    // The brush state every document paints with.
    FStroke = std::make_unique<TStroke>(2);
    // Both renderers hold the raw pointer to the one stroke, so the stroke has to be created first
    // and must not be replaced behind them.
    FPenRender = std::make_unique<CPenRender>(FStroke.get(), false);
    FPenRender5 = std::make_unique<CPenRender5>(FStroke.get(), false);

    // Collections come before the lists that attach to them.
    createPresets(folders);
    createLists();
    createNibModels();
    createOptionFrames();

    // The zoom steps of the document window reach from 3.125 % to 3200 %.
    FNumDispScale = std::make_unique<TNumMngr>();
    // The limits are 100 divided and multiplied by 32, five halvings or doublings either way from
    // actual size.
    FNumDispScale->SetValues(100, 3.125f, 3200);
    FNumDispScale->SetWraps(false, 3.125f, 3200);
    FNumDispScale->setValueDefault(100);
    FViewPanes = new SViewPanes(this);
    FPaneBtn = new SPaneButtons(this);

    // The first SetPlayMode(false) of the main window chooses the first tool.
    FIsPlay = true;
    FUseOldOptionView = appProfile().UseOldOptionView;
    FToolShiftTimer = new QTimer(this);
    // Ticks while a tool key is held; the hold itself is measured on the
    // program clock, so the tick only has to come often enough.
    FToolShiftTimer->setSingleShot(false);
    FToolShiftTimer->setInterval(10);
    connect(FToolShiftTimer, &QTimer::timeout, this, [this] { ToolShiftTimerTimer(); });
    FOldToolSubKind = tskDrawLocus;
    // Starting tables without precision or user cursors; SetCursorTable replaces them with what
    // the preferences ask for.
    FBrushCursors = brushCursorTable(false, false);
    FToolCursors = toolCursorTable(false);
    // Handed the whole palette, so it runs once everything above is built; the destructor undoes
    // it first.
    installPalettePopups(*this);
}

// Takes the palette apart by hand because the automatic order would be wrong: the members holding
// the managers are destroyed before the QObject base deletes its child widgets, which would leave
// the lists attached to freed managers.
TToolForm::~TToolForm() {
    removePalettePopups(*this);
    if (FToolShiftTimer) FToolShiftTimer->stop();
    // The option frames let go of the brush before their pane goes.
    destroyOptionFrames();
    DestroyPanes();
    // Buttons and menus first: nothing may fire into a half-freed palette.
    for (TQsGlyphButton*& b : FButtons) {
        if (!b) continue;
        // The handler captures this palette and is dropped before the delete, so a button that
        // changes state while dying cannot call BtnClick.
        b->OnDown = nullptr;
        delete b;
        b = nullptr;
    }
    delete FToolCell;
    FToolCell = nullptr;
    // The lists drop their managers before the managers go; detaching never
    // calls the manager.
    for (TQsListView* v : std::initializer_list<TQsListView*>{FChkGrad, FChkTone, FDrpPenMtd, FLstPenMtd,
                                                              FLstPenNib, FLstSwt}) {
        if (!v) continue;
        // Detaching or deleting a list could otherwise report a change into a palette that is
        // already partly gone.
        v->OnChange = nullptr;
    }
    // The comma joins both steps into one statement, so the null test covers the Detach as well.
    if (FChkGrad) FChkGrad->OnChangeManager = nullptr, FChkGrad->Detach();
    if (FChkTone) FChkTone->OnChangeManager = nullptr, FChkTone->Detach();
    if (FDrpPenMtd)
        FDrpPenMtd->OnChangeManager = nullptr, FDrpPenMtd->OnChangePaintMode = nullptr, FDrpPenMtd->Detach();
    // createLists sets no manager handler on this list or the nib list, so there is none to clear.
    if (FLstPenMtd) FLstPenMtd->Detach();
    if (FLstPenNib) FLstPenNib->Detach();
    delete FChkGrad;
    delete FChkTone;
    delete FDrpPenMtd;
    delete FLstPenMtd;
    delete FLstPenNib;
    // The swatch list owns its collection and frees it with itself.
    delete FLstSwt;
    // With the pointers null, SwtMngr, AliasParam and SelectColorSlotGroupRef answer null to
    // anything that still asks during the rest of the teardown.
    FChkGrad = nullptr;
    FChkTone = nullptr;
    FDrpPenMtd = FLstPenMtd = nullptr;
    FLstPenNib = nullptr;
    FLstSwt = nullptr;
    FPenNibMngr.reset();
    FPenNibObj.reset();
    FPenMtdMngr.reset();
    // FGrad may point to the shared set, so it is only forgotten. FGradMngr frees the palette's
    // own set and is empty when the set was shared.
    FGrad = nullptr;
    FGradMngr.reset();
    FToneMngr.reset();
    // The renderers keep a pointer to the stroke but do not use it while
    // they are freed.
    FStroke.reset();
    FPenRender.reset();
    FPenRender5.reset();
    // The buttons that pointed to these menus through PopupMenu are gone by now.
    for (QMenu*& m : FMenus) {
        delete m;
        m = nullptr;
    }
    FPlayParam.reset();
    delete FToolShiftTimer;
    FToolShiftTimer = nullptr;
}

// Builds one menu per kMenus row and files it under its tool kind. All actions lead to MenuClick,
// which gets the action itself and can read the detail from its property.
void TToolForm::createToolMenus() {
    for (const SToolMenuDef& def : kMenus) {
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("PopTool%1").arg(int(def.kind)));
        for (const SToolMenuItem& it : def.items) {
            if (!it.caption) {
                menu->addSeparator();
                continue;
            }
            QAction* a = menu->addAction(QString::fromUtf8(it.caption));
            a->setCheckable(true);
            a->setProperty(kDetailProperty, int(it.detail));
            if (it.hint) setControlHint(a, it.hint);
            // Passing this as the context ends the connection with the palette; a is captured by
            // value, since the loop variable is gone when the item is chosen.
            connect(a, &QAction::triggered, this, [this, a] { MenuClick(a); });
        }
        // aboutToShow fires before the menu is drawn, so what MenuPopup changes is visible at
        // once.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { MenuPopup(menu); });
        FMenus[def.kind] = menu;
    }
}

// Places the buttons from kButtons, presses the pencil and only then wires the handlers. The later
// lines index FButtons by kind without a null test, so kButtons must keep its rows for tkPencil,
// tkGrabber and tkZoom.
void TToolForm::createToolButtons() {
    for (const SToolButtonDef& def : kButtons) {
        auto* b = new TQsGlyphButton(this);
        b->setObjectName(QStringLiteral("FBtnTool%1").arg(int(def.kind)));
        // The strip has a margin of 1 on the left and 2 at the top: column 1, row 3 starts at x =
        // 1 + one button width, y = 2 + three button heights.
        b->setGeometry(1 + kToolButtonWidth * def.column, 2 + kToolButtonHeight * def.row, kToolButtonWidth,
                       kToolButtonHeight);
        setControlHint(b, def.hint);
        b->SetGroupIndex(1);
        b->SetAllowAllUp(false);
        // The picture is that of the tool kind's initial detail, not of a fixed glyph per button.
        b->setGlyphType(toolDetailToGlyph(initialToolDetail(def.kind)));
        if (QMenu* m = FMenus[def.kind]) {
            b->setPickerType(ipIconDrop);
            b->PopupMenu = m;
        }
        FButtons[def.kind] = b;
    }
    FButtons[tkPencil]->SetDown(true);
    // Wired after the first press so that construction chooses no tool.
    for (const SToolButtonDef& def : kButtons)
        FButtons[def.kind]->OnDown = [this](TItemPicker& p) { BtnClick(&p); };
    // A double click on the hand button shows the whole picture, on the zoom
    // button its actual pixels; each first straightens the view when the
    // preferences say so. The crop button's double click does nothing.
    FButtons[tkGrabber]->OnDblClick = [this](TItemPicker&) {
        // The palette can exist without a document window; a double click then does nothing.
        if (!FWindow) return;
        if (appProfile().RotGrabDblClk) SetDisplayRotation(nullptr, 0);
        FWindow->ZoomAuto(false, true, true);
        UpdateNavigatorView();
    };
    FButtons[tkZoom]->OnDblClick = [this](TItemPicker&) {
        if (!FWindow) return;
        if (appProfile().RotZoomDblClk) SetDisplayRotation(nullptr, 0);
        FWindow->ZoomReset(false);
        UpdateNavigatorView();
    };
}

void TToolForm::createPresets(const SPresetFolders& folders) {
    (void)folders;
    FPenMtdMngr = std::make_unique<CPenMethodMngr>();
    // This load calls AfterLoadPMT while the brush lists do not exist yet; refreshAfterLoad skips
    // null lists, and the lists attach to the filled collection later.
    LoadDefaultPMT(true);
    FPenNibMngr = std::make_unique<CPenShapeMngr>();
    LoadDefaultPSH(true);
    FPenNibObj = std::make_unique<CPenShapeObj>();
    FOldNibIndex = -1;
    // Only a palette without shared gradients makes its own set. createLists loads the default
    // gradients only when FGradMngr exists, so a shared set is left as it is.
    if (!FGrad) {
        FGradMngr = std::make_unique<CGradMngr>(false, SGradAttr{});
        FGrad = FGradMngr.get();
    }
    // Created empty; createLists fills it after FChkTone is attached.
    FToneMngr = std::make_unique<CToneMngr>();
}

void TToolForm::createLists() {
    // The colour pair and the two check lists sit under the buttons.
    FToolCell = new TTwinColorCell(this);
    FToolCell->setObjectName(QStringLiteral("FToolCell"));
    FToolCell->setGeometry(9, 178, 40, 40);
    FToolCell->OnChange = [this](TCustomColorCell&) { ChangeColor(FToolCell); };

    FChkGrad = new TGradientListView(this);
    FChkGrad->setObjectName(QStringLiteral("FChkGrad"));
    FChkGrad->setListType(lvCheckDrop);
    FChkGrad->setSupportCommand({lvcSelect, lvcEditDialog});
    FChkGrad->setGeometry(1, 226, 54, 32);
    // Attached before the handlers are set, so attaching cannot call GradientChange on a
    // half-built palette. The tone and brush lists below keep the same order.
    FChkGrad->Attach(FGrad);
    FChkGrad->OnChange = [this](TQsListView& v) { GradientChange(&v); };
    FChkGrad->OnChangeManager = [this](TQsListView& v) { GradientChange(&v); };

    FChkTone = new TToneListView(this);
    FChkTone->setObjectName(QStringLiteral("FChkTone"));
    FChkTone->setListType(lvCheckDrop);
    FChkTone->setSupportCommand({lvcSelect, lvcEditDialog});
    FChkTone->setGeometry(1, 262, 54, 32);
    FChkTone->Attach(FToneMngr.get());
    FChkTone->OnChange = [this](TQsListView& v) { ToneChange(&v); };
    FChkTone->OnChangeManager = [this](TQsListView& v) { ToneChange(&v); };
    // The default sets load after the lists exist so that their refresh
    // reaches them.
    if (FGradMngr) LoadDefaultQGS(true);
    LoadDefaultQTS(true);

    // The controls of the panes are free until the pane builders place them.
    FDrpPenMtd = new TPenMethodListView(nullptr);
    FDrpPenMtd->setObjectName(QStringLiteral("FDrpPenMtd"));
    FDrpPenMtd->setListType(lvDropMulti);
    FDrpPenMtd->setSupportCommand({lvcSelect, lvcEditDialog});
    FDrpPenMtd->setShowAll(false);
    // Both brush lists attach to the same collection and stroke. This one drives painting: its
    // changes go to PaintParamChange, and AliasParam hands out its working copy.
    FDrpPenMtd->Attach(FPenMtdMngr.get(), FStroke.get());
    FDrpPenMtd->OnChange = [this](TQsListView& v) { PaintParamChange(&v); };
    FDrpPenMtd->OnChangeManager = [this](TQsListView& v) { PaintParamChange(&v); };
    FDrpPenMtd->OnChangePaintMode = [this](TQsListView& v) { FDrpPenMtdChangePaintMode(&v); };

    FLstPenMtd = new TPenMethodListView(nullptr);
    FLstPenMtd->setObjectName(QStringLiteral("FLstPenMtd"));
    FLstPenMtd->setListType(lvListS);
    FLstPenMtd->setSupportCommand({lvcSelect, lvcDelete, lvcDrag, lvcDrop, lvcEditDialog});
    // The pane's list follows the preference, while the option pane's list above is set to false
    // whatever the preference says.
    FLstPenMtd->setShowAll(appProfile().ShowAllBrushes);
    FLstPenMtd->Attach(FPenMtdMngr.get(), FStroke.get());
    FLstPenMtd->OnChange = [this](TQsListView&) { FLstPenMtdChange(); };

    FLstPenNib = new TPenNibListView(nullptr);
    FLstPenNib->setObjectName(QStringLiteral("FLstPenNib"));
    FLstPenNib->setListType(lvIconL);
    FLstPenNib->setSupportCommand({lvcSelect, lvcDrag, lvcEditDialog});
    FLstPenNib->Attach(FPenNibMngr.get(), false);

    FLstSwt = new TSwatchListView(nullptr);
    FLstSwt->setObjectName(QStringLiteral("FLstSwt"));
    FLstSwt->setSupportCommand({lvcSelect, lvcMove, lvcAppend, lvcInsert, lvcReplace, lvcDuplicate, lvcDelete,
                                lvcDrag, lvcEditDialog});
    // Ownership of the swatch collection moves into the list, so the palette reaches it only
    // through SwtMngr. The default load below therefore has to come after this line.
    FLstSwt->Attach(std::make_unique<TSwatchMngr>());
    LoadDefaultQPL(true);
}

// Null until createLists has built the list and again once the destructor has freed it; callers
// must test for it.
TSwatchMngr* TToolForm::SwtMngr() const {
    return FLstSwt ? FLstSwt->Manager() : nullptr;
}

// Points into the option pane's brush list, so the result must not be kept beyond that list, and
// writing through it changes the list's own parameters.
TPaintParam* TToolForm::AliasParam() const {
    return FDrpPenMtd ? &FDrpPenMtd->AliasRef() : nullptr;
}

// An empty gradient list gives null, so the alias is asked for only when there is at least one
// item.
CColorSlotGroup* TToolForm::SelectColorSlotGroupRef() {
    return FChkGrad && FChkGrad->ItemCount() > 0 ? FChkGrad->AliasCSGRef() : nullptr;
}

// ---- presets ----

bool TToolForm::LoadDefaultPMT(bool make) {
    if (!FPenMtdMngr) return false;
    CAppProfile& prf = appProfile();
    // With make set the collection may build its defaults; the lists are refreshed only when the
    // load reports success.
    const bool ok = FPenMtdMngr->loadDefault(make, prf.brushFile, *FFolders);
    if (ok) AfterLoadPMT(false);
    return ok;
}

bool TToolForm::LoadDefaultPSH(bool make) {
    if (!FPenNibMngr) return false;
    return FPenNibMngr->loadDefault(make, appProfile().nibFile, *FFolders);
}

bool TToolForm::LoadDefaultQGS(bool make) {
    if (!FGrad) return false;
    CAppProfile& prf = appProfile();
    // The path goes in through a local structure and is copied back below, whether or not the load
    // succeeded, so a gradient file chosen by loadDefault reaches the profile.
    SGradDefaultPaths paths{prf.gradFile, FFolders->presetPath, FFolders->appPath, FFolders->useInstaller};
    const bool ok = FGrad->loadDefault(paths, make);
    prf.gradFile = paths.gradFile;
    if (ok) AfterLoadQGS(false);
    return ok;
}

bool TToolForm::LoadDefaultQTS(bool make) {
    if (!FToneMngr) return false;
    CAppProfile& prf = appProfile();
    // Same round trip as for the gradients: toneFile returns to the profile even after a failed
    // load.
    SToneDefaultPaths paths{prf.toneFile, FFolders->presetPath, FFolders->appPath, FFolders->useInstaller};
    const bool ok = FToneMngr->loadDefault(paths, make);
    prf.toneFile = paths.toneFile;
    if (ok) AfterLoadQTS(false);
    return ok;
}

bool TToolForm::LoadDefaultQPL(bool make) {
    TSwatchMngr* m = SwtMngr();
    if (!m) return false;
    const bool ok = m->LoadDefault(make, appProfile().palFile, *FFolders);
    if (ok) AfterLoadQPL(false);
    return ok;
}

bool TToolForm::LoadPMT(const std::string& path, bool append) {
    if (!FPenMtdMngr) return false;
    // The collection's own load completes the list and answers true even
    // when the file could not be read; the palette must know, so that only
    // a real load refreshes the lists.
    int32_t missing = 0;
    // A failing code shows its own warning; the count of unread brushes is looked at only when the
    // code is PRESET_OK.
    const int32_t code = FPenMtdMngr->loadBrushCollection(path, append, missing);
    if (code != PRESET_OK)
        showWarning(presetMessage(PRESET_LOAD_FAILED_FMT, PMT_COLLECTION_NAME, code, false));
    else if (missing > 0)
        showWarning(presetMessage(PRESET_NOT_ALL_READ_FMT, PMT_COLLECTION_NAME, missing, true));
    // Runs after a failed load too, so that the collection is still usable. makeDefault is called
    // only when check() answers false.
    const bool complete = FPenMtdMngr->check() || FPenMtdMngr->makeDefault();
    // A load that skipped some brushes still counts as a success: the user was warned, and the
    // lists are refreshed.
    if (code != PRESET_OK || !complete) return false;
    // A replacing load changes every brush the lists show.
    AfterLoadPMT(append);
    return true;
}

bool TToolForm::LoadPSH(const std::string& path, bool append) {
    if (!FPenNibMngr) return false;
    const bool ok = FPenNibMngr->load(path, append);
    if (ok) UpdatePenNibView();
    return ok;
}

bool TToolForm::LoadQGS(const std::string& path, bool append) {
    if (!FGrad) return false;
    const bool ok = FGrad->load(path, append);
    if (ok) AfterLoadQGS(append);
    return ok;
}

bool TToolForm::LoadQTS(const std::string& path, bool append) {
    if (!FToneMngr) return false;
    const bool ok = FToneMngr->load(path, append);
    if (ok) AfterLoadQTS(false);
    return ok;
}

bool TToolForm::LoadQPL(const std::string& path, bool append) {
    TSwatchMngr* m = SwtMngr();
    if (!m) return false;
    const bool ok = m->Load(path, append);
    if (ok) AfterLoadQPL(append);
    return ok;
}

namespace {
// Brings one list up to date with its changed collection. A null list is accepted because the
// first brush load happens before the lists are built.
void refreshAfterLoad(TQsListView* v, bool append, bool selectFirst) {
    if (!v) return;
    // Appending leaves the selection where it was and only recomputes the display. After a
    // replacement the old selection means nothing, so item 0 is taken, unless the caller passes
    // selectFirst as false, as AfterLoadPMT does for the pane's list.
    if (append || !selectFirst)
        v->UpdateDisplayPosition(true);
    else
        v->SelectItem(0, true);
}
} // namespace

void TToolForm::AfterLoadPMT(bool append) {
    // The option pane's list takes the first brush; the pane's list shows
    // the collection as it now is.
    refreshAfterLoad(FDrpPenMtd, append, true);
    refreshAfterLoad(FLstPenMtd, append, false);
}

void TToolForm::AfterLoadQGS(bool append) {
    refreshAfterLoad(FChkGrad, append, true);
    // A replaced set changes the current gradient, so the paint parameters are sent out again.
    // During createLists this can run before FDrpPenMtd exists, when AliasParam still answers
    // null.
    if (!append) DispatchPaintParam();
}

void TToolForm::AfterLoadQTS(bool append) {
    refreshAfterLoad(FChkTone, append, true);
}

void TToolForm::AfterLoadQPL(bool append) {
    refreshAfterLoad(FLstSwt, append, true);
}

// ---- cursors ----

void TToolForm::SetCursorTable() {
    const CAppProfile& prf = appProfile();
    // Precision wins over a user cursor: the file is not even looked at when this is set.
    const bool precision = prf.DrawToolCursor == 1;
    bool userCursor = false;
    if (!precision && !prf.CursorFile.empty()) {
        // Takes the lookup error, so that an unreachable path counts as no file instead of
        // throwing.
        std::error_code ec;
        // A file that is there but is no cursor leaves the tool-shaped
        // cursors rather than an empty slot.
        if (std::filesystem::is_regular_file(prf.CursorFile, ec))
            userCursor = setUserCursorFile(prf.CursorFile);
    }
    // Both tables are rebuilt whole. The brush cursors depend on DrawToolCursor and the user file,
    // the others on OtherToolCursor alone.
    FBrushCursors = brushCursorTable(precision, userCursor);
    FToolCursors = toolCursorTable(prf.OtherToolCursor == 1);
    // Told last, so the window picks its cursor from the new tables.
    if (FWindow) FWindow->UpdateControls();
}

// A mode outside the table gets the default slot, so callers may pass an unchecked value.
int32_t TToolForm::brushCursor(uint8_t paintMode) const {
    return paintMode < PAINT_MODE_COUNT ? FBrushCursors[paintMode] : kDefaultCursorSlot;
}

// Bounded in the same way by TOOL_SUB_KIND_COUNT.
int32_t TToolForm::toolCursor(TToolSubKind subKind) const {
    return subKind < TOOL_SUB_KIND_COUNT ? FToolCursors[subKind] : kDefaultCursorSlot;
}
