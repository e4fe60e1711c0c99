// The palette's settings: the layout of its floating windows and panes, the
// default layout, the remembered tool details and list types, the refresh
// after the preferences, and the check for modified presets at close.
#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "controls/GlyphMngr.h"
#include "controls/ItemPicker.h"
#include "controls/NumPopup.h"
#include "paint/gradMngr.h"
#include "paint/gradSetFile.h"
#include "paint/patMngr.h"
#include "paint/penMethod.h"
#include "paint/penShapeMngr.h"
#include "paint/presetCollection.h"
#include "paint/presetFolders.h"
#include "paint/swatchMngr.h"
#include "palette/ToolForm.h"
#include "panels/EventListView.h"
#include "panels/LayerListView.h"
#include "panels/MaskListView.h"
#include "panels/PresetLV.h"
#include "panels/RulerListView.h"
#include "panes/QsDockView.h"
#include "platform/UiServices.h"
#include "settings/appPrf.h"
#include "tools/toolSubMode.h"

namespace {

constexpr int32_t kDefaultTabHeight = 150;
constexpr int32_t kDefaultListHeight = 200;

bool validPlace(const TDockFloatViewParam& v) {
    return v.ParentForm >= 0 && v.ParentPane >= 0 && v.ViewIndex >= 0 && v.Width >= 1 && v.Height > 0;
}

bool samePlace(const TDockFloatViewParam& a, int32_t form, int32_t pane, int32_t view) {
    return a.ParentForm == form && a.ParentPane == pane && a.ViewIndex == view;
}

// The frame the window manager puts around a window: its own once it has
// one; before the manager has framed it, the guess (nothing offscreen).
QMargins frameOf(const QWidget* w, const QMargins& guess) {
    const QRect f = w->frameGeometry(), g = w->geometry();
    if (f == g) return guess;
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

void setListTypeFrom(TQsListView* list, int32_t stored) {
    // A stored type outside the enumeration or not supported by the list
    // keeps the list's own.
    if (list && stored >= lvIconS && stored <= lvDropMulti) list->setListType(TListViewType(stored));
}

} // namespace

TDockFloatViewParam& TToolForm::viewParamOf(CAppProfile& p, TToolPaneKind k) const {
    switch (k) {
    case tpOption:
        return p.OptionViewParam;
    case tpNavigator:
        return p.NavigatorViewParam;
    case tpInfomation:
        return p.InfomationViewParam;
    case tpColor:
        return p.ColorViewParam;
    case tpSwatch:
        return p.SwatchViewParam;
    case tpBrushList:
        return p.BrushListViewParam;
    case tpNibList:
        return p.PenNibListViewParam;
    case tpLayer:
        return p.LayerViewParam;
    case tpMask:
        return p.MaskViewParam;
    case tpRuler:
        return p.RulerViewParam;
    case tpEvent:
        return p.EventViewParam;
    case tpLoupe:
    default:
        return p.LoupeViewParam;
    }
}

// ---- loading ----

bool TToolForm::LoadSettings() {
    SetCursorTable();
    if (!LoadLayout()) ResetPosition(nullptr);
    LoadToolSettings();
    return true;
}

bool TToolForm::LoadLayout() {
    TDockFloatManager* m = DockFloatManager();
    if (!m || !FOptionView) return false;
    CAppProfile& p = appProfile();
    // The tables hold 16 windows and 16 groups; a count beyond them is no
    // layout this program wrote.
    if (p.FloatFormCount <= 0 || p.FloatFormCount > kFloatFormMax) return false;
    int32_t groups = 0;
    for (int32_t i = 0; i < p.FloatFormCount; ++i) {
        if (p.FloatForms[i].PaneCount < 0) return false;
        groups += p.FloatForms[i].PaneCount;
        if (groups > kFloatPaneMax) return false;
    }
    for (int32_t k = 0; k < kToolPaneCount; ++k)
        if (!validPlace(viewParamOf(p, TToolPaneKind(k)))) return false;

    // The stored places are client boxes (see the manager's save): set as
    // such, the window manager keeps the client where it is put and adds its
    // frame outside.
    const TDockFloatFormParam& tp = p.ToolFormParam;
    setGeometry(QRect(QPoint(tp.X, tp.Y), size()));
    setVisible(tp.Visible);

    int32_t group = 0;
    for (int32_t i = 0; i < p.FloatFormCount; ++i) {
        const TDockFloatFormParam& fp = p.FloatForms[i];
        if (fp.PaneCount <= 0) continue;
        TDockFloatForm* w = m->AddForm();
        if (!w) return false;
        w->setGeometry(fp.X, fp.Y, fp.Width, fp.Height);
        for (int32_t j = 0; j < fp.PaneCount; ++j, ++group) {
            const TDockFloatPaneParam& gp = p.FloatPanes[group];
            // Twelve panes at most: a longer group names places no pane has.
            if (gp.ViewCount > kToolPaneCount) return false;
            for (int32_t v = 0; v < gp.ViewCount; ++v) {
                TQsDockView* found = nullptr;
                TToolPaneKind kind = tpOption;
                for (int32_t k = 0; k < kToolPaneCount && !found; ++k) {
                    const TDockFloatViewParam& vp = viewParamOf(p, TToolPaneKind(k));
                    if (!samePlace(vp, i, j, v)) continue;
                    // The older option pane's place is no pane of this palette
                    // (a place it never stored is none).
                    if (validPlace(p.QS5OptionViewParam) && samePlace(p.QS5OptionViewParam, i, j, v))
                        continue;
                    TQsDockView* pane = PaneOf(TToolPaneKind(k));
                    if (pane && !pane->DockViewManager()) {
                        found = pane;
                        kind = TToolPaneKind(k);
                    }
                }
                if (!found) return false;
                w->ClearAligns();
                w->DockView(j, found);
                found->SetViewParam(viewParamOf(p, kind));
                w->SetAligns(false);
            }
            if (TDockViewManager* g = w->Pane(j)) {
                if (g->IsValidIndex(gp.ActiveView)) g->setActiveIndex(gp.ActiveView);
                g->setCollapsed(gp.Collapse);
            }
        }
        w->setGeometry(fp.X, fp.Y, fp.Width, fp.Height);
        w->SetAligns(false);
        if (fp.Visible) w->ShowMM();
        if (!fp.Visible) w->hide();
    }

    // A pane the stored layout left out still shows, alone in a window.
    const QRect client = FHost->clientScreenRect();
    for (int32_t k = 0; k < kToolPaneCount; ++k) {
        TQsDockView* pane = PaneOf(TToolPaneKind(k));
        if (!pane || (pane->DockViewManager() && pane->DockFloatForm())) continue;
        m->RemoveView(pane);
        TDockFloatForm* w = m->AddForm();
        if (!w) return false;
        w->DockView(0, pane);
        w->resize(pane->width(), w->height());
        w->ShowMM();
        if (!client.isEmpty()) w->move(client.center() - QPoint(w->width() / 2, w->height() / 2));
    }
    return true;
}

void TToolForm::LoadToolSettings() {
    const CAppProfile& p = appProfile();
    // Each kind's key starts on the kind's first detail.
    for (TToolKind k : {tkPencil, tkEraser, tkWaterColor, tkAirBrush, tkFillFigure, tkFillGradient, tkSelect,
                        tkMagicWand, tkLayerMove, tkText})
        FState.rememberKeyDetail(*FHost, initialToolDetail(k));
    for (TToolKind k : kToolSubModeKinds) {
        TToolDetail d;
        if (!toolSubModeDetail(p.ToolSubMode, k, d)) continue;
        if (k == tkPencil) {
            ChangeToolMode(d);
            continue;
        }
        FState.FLastTools[k] = d;
        FState.rememberKeyDetail(*FHost, d);
        if (TQsGlyphButton* b = GetToolButton(k)) b->setGlyphType(toolDetailToGlyph(d));
    }
    setListTypeFrom(FLstSwt, p.SwathListType);
    setListTypeFrom(FLstPenMtd, p.BrushListType);
    setListTypeFrom(FLstPenNib, p.PenNibListType);
    setListTypeFrom(FLstLayer, p.LayerListType);
    setListTypeFrom(FLstMask, p.MaskListType);
    setListTypeFrom(FLstRuler, p.RulerListType);
    if (FLstEvent) FLstEvent->setCapacity(p.EventCapacity < 0 ? 5 : p.EventCapacity);
    LoadViewPaneSettings();
    UpdateSettings();
}

// ---- saving ----

void TToolForm::SaveSettings() {
    SaveSettings(appProfile());
}

void TToolForm::SaveSettings(CAppProfile& p) {
    // The pane's own size is stored, never the player's or a transform's.
    restoreOptionViewSize();
    p.ToolSubMode = toolSubModeBits(FState.FLastTools);
    if (p.UseLastFile) {
        if (FPenMtdMngr) p.brushFile = FPenMtdMngr->LastPath();
        if (FPenNibMngr) p.nibFile = FPenNibMngr->LastPath();
        if (TSwatchMngr* s = SwtMngr()) p.palFile = s->LastPath();
        if (FGrad) p.gradFile = FGrad->LastPath();
        if (FToneMngr) p.toneFile = FToneMngr->LastPath();
    }
    SaveLayout(p);
    if (FLstSwt) p.SwathListType = FLstSwt->ListType();
    if (FLstPenMtd) p.BrushListType = FLstPenMtd->ListType();
    if (FLstPenNib) p.PenNibListType = FLstPenNib->ListType();
    if (FLstLayer) p.LayerListType = FLstLayer->ListType();
    if (FLstMask) p.MaskListType = FLstMask->ListType();
    if (FLstRuler) p.RulerListType = FLstRuler->ListType();
    if (FLstEvent) p.EventCapacity = FLstEvent->Capacity();
    SaveViewPaneSettings(p);
}

void TToolForm::SaveLayout(CAppProfile& p) {
    if (TDockFloatManager* m = DockFloatManager()) m->SaveLayout(p);
    for (int32_t k = 0; k < kToolPaneCount; ++k)
        if (const TQsDockView* pane = PaneOf(TToolPaneKind(k)))
            pane->GetViewParam(viewParamOf(p, TToolPaneKind(k)));
}

// ---- the default layout ----

void TToolForm::ResetPosition(QObject* /*sender*/) {
    TDockFloatManager* m = DockFloatManager();
    if (!m || !FOptionView) return;
    for (int32_t k = 0; k < kToolPaneCount; ++k) {
        TQsDockView* pane = PaneOf(TToolPaneKind(k));
        m->RemoveView(pane);
        pane->setDisplay(true);
        pane->setCollapsed(false);
        pane->ResetBounds();
    }
    FLoupeView->resize(FLoupeView->width(), FLoupeView->width());
    // Windows a half-read layout left without panes go as well.
    for (int32_t i = m->Count() - 1; i >= 1; --i) m->RemoveForm(m->GetForm(i));

    // The windows of the default layout, top to bottom: four beside the
    // right edge of the document area, two to the left of those.
    std::vector<QPointer<TDockFloatForm>> ws;
    for (auto tabs :
         {std::initializer_list<TQsDockView*>{FNavigatorView, FLoupeView, FInfomationView, FEventView},
          {FColorView, FSwatchView},
          {FRulerView},
          {FLayerView, FMaskView},
          {FPenMtdView, FPenNibView},
          {FOptionView}}) {
        TDockFloatForm* w = m->AddForm();
        if (!w) return;
        for (TQsDockView* v : tabs) w->DockView(0, v);
        w->resize(std::max(w->minimumWidth(), FOptionView->width()), w->height());
        ws.emplace_back(w);
    }
    if (!placeDefaultLayout(ws, true)) return;
    // At the first start the palette lays itself out before the window
    // manager has framed any window: once the main window is framed, the
    // windows are placed again with the frames they have, so that they stack
    // edge to edge.
    QWidget* owner = m->Owner();
    if (owner && owner->frameGeometry() == owner->geometry() && owner->isVisible() &&
        QGuiApplication::platformName() != QLatin1String("offscreen")) {
        auto* poll = new QTimer(this);
        poll->setInterval(50);
        connect(poll, &QTimer::timeout, this, [this, poll, ws, tries = 0]() mutable {
            TDockFloatManager* fm = DockFloatManager();
            QWidget* o = fm ? fm->Owner() : nullptr;
            const bool framed = o && o->frameGeometry() != o->geometry();
            if (framed || ++tries >= 100) {
                poll->stop();
                poll->deleteLater();
            }
            if (framed) placeDefaultLayout(ws, false);
        });
        poll->start();
    }
}

bool TToolForm::placeDefaultLayout(const std::vector<QPointer<TDockFloatForm>>& ws, bool first) {
    TDockFloatManager* m = DockFloatManager();
    if (!m || ws.size() != 6) return false;
    for (const QPointer<TDockFloatForm>& w : ws)
        if (!w || w->Count() != 1) return false;
    QRect r = FHost->clientScreenRect();
    if (r.isEmpty() && QGuiApplication::primaryScreen())
        r = QGuiApplication::primaryScreen()->availableGeometry();
    // Windows are placed by their outer frames. A window the manager has not
    // framed yet takes the main window's frame for its own, and is put by its
    // client box, which the manager keeps where it is put.
    const QMargins guess = m->Owner() ? frameOf(m->Owner(), QMargins()) : QMargins();
    auto place = [&](QWidget* w, QPoint outer, int32_t outerHeight) {
        const QMargins f = frameOf(w, guess);
        const int32_t h = outerHeight > 0 ? std::max(outerHeight - f.top() - f.bottom(), 1) : w->height();
        w->setGeometry(QRect(outer + QPoint(f.left(), f.top()), QSize(w->width(), h)));
    };
    if (first) hide();
    place(this, r.topLeft(), 0);
    if (first) ShowMM();

    // Each tab, from the last to the first, is made active and the window
    // sized to `height` (outer), so every tab takes that height and the
    // first ends active.
    auto put = [&](TDockFloatForm* w, QPoint at, int32_t height) {
        place(w, at, 0);
        if (first) w->ShowMM();
        TDockViewManager* g = w->Pane(0);
        for (int32_t i = g->Count() - 1; i >= 0; --i) {
            g->setActiveIndex(i);
            place(w, at, height);
            w->SetAligns(false);
        }
    };
    auto outerWidth = [&](const TDockFloatForm* w) {
        const QMargins f = frameOf(w, guess);
        return w->width() + f.left() + f.right();
    };
    auto below = [&](const TDockFloatForm* w) {
        return w->geometry().bottom() + 1 + frameOf(w, guess).bottom();
    };

    const QMargins f = frameOf(ws[0], guess);
    const int32_t x = r.right() + 1 - (FOptionView->width() + f.left() + f.right());
    put(ws[0], {x, r.top()}, kDefaultTabHeight);
    put(ws[1], {x, below(ws[0])}, kDefaultTabHeight);
    put(ws[2], {x, below(ws[1])}, kDefaultTabHeight);
    put(ws[3], {x, below(ws[2])}, std::max(r.bottom() + 1 - below(ws[2]), 1));
    FMaskView->resize(FMaskView->width(), FLayerView->height());
    put(ws[4], {x - outerWidth(ws[0]), r.top()}, kDefaultListHeight);
    put(ws[5], {x - outerWidth(ws[0]), below(ws[4])}, std::max(r.bottom() + 1 - below(ws[4]), 1));
    if (QWidget* owner = m->Owner()) owner->activateWindow();
    return true;
}

// ---- preferences ----

void TToolForm::setUseOldOptionView(bool useOld) {
    if (useOld == FUseOldOptionView) return;
    TPaletteFlagScope busy(FState.FPalStat, psChangeOptionView);
    FUseOldOptionView = useOld;
    if (FIsPlay) {
        // The player moves to the layout now in use, its progress and
        // buttons as they were.
        leaveOldPlayer();
        showEventOptionView();
        return;
    }
    ShowOptionLayout(useOld);
    UpdateOptionView(true);
    ChangeToolMode(FState.FToolMode);
}

bool TToolForm::UpdateSettings() {
    static const char* const kSliderEdits[] = {
        "EdtToolDens",       "EdtOptDens",        "EdtDispScale",   "EdtBrushSpace",   "EdtBrushEfct1",
        "EdtBrushEfct2",     "EdtBrushEfct3",     "EdtNibRadius",   "EdtNibShpScl",    "EdtNibMinRad",
        "EdtGradRep",        "EdtSeedRange",      "EdtLyrDens",     "EdtOptDatXRange", "EdtOptDatYRange",
        "EdtOptScaleWRange", "EdtOptScaleHRange", "EdtOptRotRange", "EdtSmoothLevel"};
    const CAppProfile& p = appProfile();
    const TGraphicTrackbarOrientation o = p.UseVertSlider ? gtVertical : gtHorizontal;
    std::vector<QWidget*> roots{this};
    for (int32_t k = 0; k < kToolPaneCount; ++k)
        if (TQsDockView* pane = PaneOf(TToolPaneKind(k))) roots.push_back(pane);
    for (QWidget* root : roots)
        for (QWidget* c : root->findChildren<QWidget*>()) {
            const QString name = c->objectName();
            if (name == QLatin1String("FBtnToolSave")) {
                // Brushes saved at every change need no save button.
                c->setEnabled(!p.DrawToolAutoSave);
                continue;
            }
            auto* edit = dynamic_cast<TCustomNumPopupButton*>(c);
            if (!edit) continue;
            for (const char* n : kSliderEdits)
                if (name == QLatin1String(n)) edit->Orientation = o;
        }
    return true;
}

void TToolForm::AttachMenuAction() {
    struct SItemAction {
        const char* item;
        const char* action;
    };
    static const SItemAction kItems[] = {
        {"MenuLayerNew", "ActLyrNew"},
        {"MenuLayerDuplicate", "ActLyrDup"},
        {"MenuLayerDelete", "ActLyrDel"},
        {"MenuLayerMergeDown", "ActLyrMergeD"},
        {"MenuLayerMergeVisible", "ActLyrMergeV"},
        {"MenuLayerIntegrate", "ActLyrMergeV2"},
        {"MenuLayerDuplicatePart", "ActLyrSelDup"},
        {"MenuLayerSeparate", "ActLyrSelNew"},
        {"MenuLayerClipping", "ActLyrClipUnder"},
        {"MenuLayerReleaseClippingGroup", "ActLyrReleaseClipGroup"},
        {"MenuLayerBindClippingGroup", "ActLyrMergeClipGroup"},
        {"MenuLayerAlphaClear", "ActLyrClearA"},
        {"MenuLayerAlphaFill", "ActLyrFillA"},
        {"MenuLayerAlphaInvert", "ActLyrInvertA"},
        {"MenuLayerAlphaExchange", "ActLyrSel2A"},
        {"MenuLayerAlphaProtect", "ActLyrProtectA"},
        {"MenuLayerFilpHorizontal", "actLyrFlipLR"},
        {"MenuLayerFlipVertical", "actLyrFlipTB"},
        {"MenuLayerRot90", "ActLyrRot90"},
        {"MenuLayerRot270", "ActLyrRot270"},
        {"MenuLayerRot180", "actLyrRot180"},
        {"MenuLayerRot", "ActLyrRot"},
        {"MenuLayerScale", "ActLyrScale"},
        {"MenuLayerTransform", "ActLyrTrans"},
        {"MenuLayerHide", "ActViewCurLyr"},
        {"MenuLayerShowAll", "ActViewAllLyr"},
        {"MenuLayerHideAll", "ActViewNoLyr"},
        {"MenuLayerReverse", "ActViewFlipLyr"},
        {"MenuLayerRasterize", "ActLyrRasterize"},
        {"MenuLayerCrop", "ActLyrTrimOut"},
        {"MenuLayerOption", "ActLyrOpt"},
        {"MenuMaskNew", "ActMaskNew"},
        {"MenuMaskNewFromDensity", "ActMaskNewFromLyrD"},
        {"MenuMaskNewFromAlpha", "ActMaskNewFromLyrA"},
        {"MenuMaskDuplicate", "ActMaskDup"},
        {"MenuMaskDelete", "ActMaskDel"},
        {"MenuMaskCrop", "ActMaskTrimOut"},
        {"MenuMaskOption", "ActMaskOption"},
    };
    std::vector<QMenu*> menus;
    for (QMenu* top : {PopLayer, PopMask}) {
        if (!top) continue;
        menus.push_back(top);
        // The items of the submenus (transparency, transform, visibility) too.
        for (QMenu* sub : top->findChildren<QMenu*>()) menus.push_back(sub);
    }
    for (QMenu* menu : menus) {
        for (const SItemAction& it : kItems) {
            QAction* item = menu->findChild<QAction*>(QLatin1String(it.item));
            QAction* act = FHost->mainAction(it.action);
            if (!item || !act || !menu->actions().contains(item)) continue;
            // The main window's action takes the item's place: its caption,
            // state and shortcut show, and the item's own shortcut goes.
            item->setShortcut(QKeySequence());
            menu->insertAction(item, act);
            menu->removeAction(item);
        }
    }
}

// ---- close ----

bool TToolForm::CanClose() {
    const int32_t mode = appProfile().PresetSaveAsQuit;
    if (mode == 2) return true;
    const bool overWrite = mode == 1;
    for (TOpenFilterType kind : {ofPenMethodsW, ofPenShapesW, ofColorPalettesW, ofGradientsW, ofScreenTonesW})
        if (!SavePreset(kind, overWrite, !overWrite)) return false;
    return true;
}

bool TToolForm::SavePreset(TOpenFilterType kind, bool overWrite, bool confirm) {
    (void)overWrite;
    const char* name = nullptr;
    bool modified = false;
    std::string path;
    std::function<bool(const std::string&)> save;
    switch (kind) {
    case ofPenMethodsW:
        if (!FPenMtdMngr) return true;
        name = "ブラシ集";
        modified = FPenMtdMngr->Modified();
        path = FPenMtdMngr->LastPath();
        save = [this](const std::string& to) {
            if (FPenMtdMngr->save(to) != PRESET_OK) return false;
            FPenMtdMngr->setLastPath(to);
            return true;
        };
        break;
    case ofPenShapesW:
        if (!FPenNibMngr) return true;
        name = "ペン先集";
        modified = FPenNibMngr->Modified();
        path = FPenNibMngr->LastPath();
        save = [this](const std::string& to) {
            if (FPenNibMngr->save(to) != PRESET_OK) return false;
            FPenNibMngr->setLastPath(to);
            return true;
        };
        break;
    case ofColorPalettesW:
        if (!SwtMngr()) return true;
        name = "色見本";
        modified = SwtMngr()->Modified();
        path = SwtMngr()->LastPath();
        save = [this](const std::string& to) {
            if (!SwtMngr()->Save(to)) return false;
            SwtMngr()->setLastPath(to);
            SwtMngr()->setModified(false);
            return true;
        };
        break;
    case ofGradientsW:
        if (!FGrad) return true;
        name = "グラデーション";
        modified = FGrad->Modified();
        path = FGrad->LastPath();
        save = [this](const std::string& to) {
            if (saveGradientSetFile(to, *FGrad) != 0) return false;
            FGrad->setLastPath(to);
            FGrad->setModified(false);
            return true;
        };
        break;
    case ofScreenTonesW:
        if (!FToneMngr) return true;
        name = "スクリーントーン";
        modified = FToneMngr->Modified();
        path = FToneMngr->LastPath();
        save = [this](const std::string& to) { return FToneMngr->save(to) == 0; };
        break;
    default:
        return true;
    }
    if (!modified) return true;
    // Saving without a question, a brush or nib collection made from the
    // built-in defaults goes to the default file of the user's preset
    // folder, where the next start looks for it.
    const char* defaultName = kind == ofPenMethodsW  ? PMT_DEFAULT_FILE
                              : kind == ofPenShapesW ? PSH_DEFAULT_FILE
                                                     : nullptr;
    if (path.empty() && !confirm && defaultName && FFolders && !FFolders->presetPath.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(FFolders->presetPath, ec);
        path = (std::filesystem::path(FFolders->presetPath) / defaultName).string();
    }
    // Any other collection made from the built-in defaults came from no
    // file: it is never written to an empty path, its place is asked for
    // first.
    if (confirm || path.empty()) {
        const std::string text =
            path.empty() ? std::string("「") + name + "」は変更されています。保存しますか？"
                         : std::string("「") + name + "」(" + path + ")は変更されています。保存しますか？";
        const TMsgBoxResult r = uiServices().messageBox(text, mbYesNoCancel, miQuestion);
        if (r == mrNo) return true;
        if (r != mrYes) return false;
    }
    if (path.empty()) {
        path = FHost->askPresetPath(kind);
        if (path.empty()) return false;
    }
    if (!save(path)) {
        // The program stays open so that nothing is lost.
        showWarning(std::string("「") + name + "」を保存できませんでした。\n" + path);
        return false;
    }
    return true;
}
