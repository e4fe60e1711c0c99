// The palette's twelve panes: each a dock pane with its caption, tag, popup
// menu and size limits, holding the controls of that pane at their places.
// A pane is built once; the layout code docks it into a floating window.
#include <QMenu>

#include <algorithm>

#include "controls/LoupeCtrl.h"
#include "document/Paper.h"
#include "palette/ToolForm.h"
#include "panels/EventListView.h"
#include "panels/LayerListView.h"
#include "panels/MaskListView.h"
#include "panels/PresetLV.h"
#include "panels/RulerListView.h"
#include "panes/QsDockView.h"
#include "tools/mode.h"
#include "view/DrawWin.h"

namespace {

constexpr int32_t kPaneWidth = 210;
// The row of small buttons under a list.
constexpr int32_t kButtonRowHeight = 16;
constexpr int32_t kLoupeMax = 320;

// A list fills its pane's width and its height above the button row, so a
// taller pane shows more rows.
void stretchList(QWidget* list, const TQsDockView* pane, int32_t top, int32_t below) {
    if (!list || !pane) return;
    list->setGeometry(0, top, pane->width(), std::max(pane->height() - top - below, 1));
}

// top: the height of a button row above the list.
void placeList(QWidget* list, TQsDockView* pane, int32_t below, int32_t top = 0) {
    if (!list) return;
    list->setParent(pane);
    list->setGeometry(0, top, kPaneWidth, 80);
    list->show();
    pane->OnResize = [list, top, below](TQsDockView* p) { stretchList(list, p, top, below); };
    stretchList(list, pane, top, below);
}

} // namespace

QMenu* TToolForm::newPaneMenu(const char* objectName) {
    auto* m = new QMenu(this);
    m->setObjectName(QString::fromLatin1(objectName));
    return m;
}

TQsDockView* TToolForm::newPane(const char* objectName, const char* caption, int32_t tag, QMenu* menu) {
    // Free of any window until the layout docks it.
    auto* v = new TQsDockView(nullptr);
    v->setObjectName(QString::fromLatin1(objectName));
    v->setCaption(QString::fromUtf8(caption));
    v->Tag = tag;
    if (menu) v->SetPopupMenu(menu);
    v->resize(kPaneWidth, v->height());
    return v;
}

void TToolForm::CreatePanes() {
    // The colour holders built below take the colours from the palette
    // afterwards; their first values must not become the brush's colours.
    {
        TPaletteFlagScope building(FState.FPalStat, psColorUpdate);
        createPaneShells();
    }
}

void TToolForm::createPaneShells() {
    if (FOptionView) return;
    PopOption = newPaneMenu("PopOption");
    PopNavigator = newPaneMenu("PopNavigator");
    PopLog = newPaneMenu("PopLog");
    PopSwatch = newPaneMenu("PopSwatch");
    PopColor = newPaneMenu("PopColor");
    PopBrush = newPaneMenu("PopBrush");
    PopLayer = newPaneMenu("PopLayer");
    PopMask = newPaneMenu("PopMask");
    PopRuler = newPaneMenu("PopRuler");
    PopLoupe = newPaneMenu("PopLoupe");
    PopPenNib = newPaneMenu("PopPenNib");

    // Option pane: its frames show the current tool's options; it never
    // gets shorter than the tallest of them.
    FOptionView = newPane("OptionView", toolNameOf(FState.FToolMode).c_str(), 1, PopOption);
    FOptionView->setMinimumHeight(162);
    FOptionView->resize(kPaneWidth, 162);
    AttachOptionView(FOptionView, PopOption);

    FNavigatorView = newPane("NavigatorView", "ナビゲータ", 2, PopNavigator);
    BuildNavigatorContent(FNavigatorView);

    // The information pane's rows are fixed: it is never resized vertically.
    FInfomationView = newPane("InfomationView", "情報", 3, nullptr);
    BuildInfomationContent(FInfomationView);
    FInfomationView->setMinimumHeight(FInfomationView->height());
    FInfomationView->setMaximumHeight(FInfomationView->height());

    FColorView = newPane("ColorView", "カラー", 6, PopColor);
    BuildColorContent(FColorView);
    createColorMenus();
    FColorView->setMaximumHeight(266);

    FSwatchView = newPane("SwatchView", "色見本", 5, PopSwatch);
    placeList(FLstSwt, FSwatchView, kButtonRowHeight);

    FPenMtdView = newPane("BrushListView", "ブラシ集", 7, PopBrush);
    placeList(FLstPenMtd, FPenMtdView, kButtonRowHeight);
    UpdatePenMtdView();

    FPenNibView = newPane("PenNibListView", "ペン先集", 12, PopPenNib);
    placeList(FLstPenNib, FPenNibView, kButtonRowHeight);
    UpdatePenNibView();

    FLayerView = newPane("LayerView", "レイヤー", 8, PopLayer);
    FLstLayer = new TLayerListView(FLayerView);
    FLstLayer->setObjectName(QStringLiteral("FLstLayer"));
    FLstLayer->setSupportCommand({lvcSelect, lvcMove, lvcDrag, lvcDrop, lvcEditDialog});
    // A new active layer changes what the palette's controls show.
    FLstLayer->OnChange = [this](TQsListView&) {
        if (FWindow) FWindow->UpdateControls();
    };
    placeList(FLstLayer, FLayerView, kButtonRowHeight + 1, 20);
    if (FWindow && FWindow->paper && FWindow->paper->isReady()) FLstLayer->Attach(FWindow);
    FMaskView = newPane("MaskView", "マスク", 9, PopMask);
    FLstMask = new TMaskListView(FMaskView);
    FLstMask->setObjectName(QStringLiteral("FLstMask"));
    FLstMask->setSupportCommand({lvcSelect, lvcMove, lvcDrag, lvcDrop, lvcEditDialog});
    placeList(FLstMask, FMaskView, kButtonRowHeight + 1, 1);
    if (FWindow && FWindow->paper && FWindow->paper->isReady()) FLstMask->Attach(FWindow);
    FRulerView = newPane("RulerView", "定規", 10, PopRuler);
    FLstRuler = new TRulerListView(FRulerView);
    FLstRuler->setObjectName(QStringLiteral("FLstRuler"));
    FLstRuler->setSupportCommand({lvcSelect, lvcMove, lvcDrag, lvcDrop, lvcEditDialog});
    // A ruler shown or hidden changes what the window's commands offer.
    FLstRuler->OnChange = [this](TQsListView&) { FLstRulerChange(); };
    placeList(FLstRuler, FRulerView, 0, 20);

    FEventView = newPane("EventView", "イベント", 4, PopLog);
    FLstEvent = new TEventListView(FEventView);
    FLstEvent->setObjectName(QStringLiteral("FLstEvent"));
    placeList(FLstEvent, FEventView, 0);

    FLoupeView = newPane("LoupeView", "ルーペ", 11, PopLoupe);
    FLoupeView->setMaximumHeight(kLoupeMax);
    BuildLoupeContent(FLoupeView);
    FLoupeView->OnResize = [this](TQsDockView* p) { LoupeViewResize(p); };
    createEventMenus();
    createPaneButtons();
    createPaneMenus();
    UpdateLayerView();
    UpdateMaskView();
    UpdateRulerView(true);
}

TQsDockView* TToolForm::PaneOf(TToolPaneKind k) const {
    switch (k) {
    case tpOption:
        return FOptionView;
    case tpNavigator:
        return FNavigatorView;
    case tpInfomation:
        return FInfomationView;
    case tpColor:
        return FColorView;
    case tpSwatch:
        return FSwatchView;
    case tpBrushList:
        return FPenMtdView;
    case tpNibList:
        return FPenNibView;
    case tpLayer:
        return FLayerView;
    case tpMask:
        return FMaskView;
    case tpRuler:
        return FRulerView;
    case tpEvent:
        return FEventView;
    case tpLoupe:
        return FLoupeView;
    default:
        return nullptr;
    }
}

void TToolForm::DestroyPanes() {
    // The lists the palette owns leave their panes first; the palette frees
    // them itself.
    for (QWidget* list : std::initializer_list<QWidget*>{FLstSwt, FLstPenMtd, FLstPenNib, FDrpPenMtd})
        if (list) {
            list->hide();
            list->setParent(nullptr);
        }
    // The layer list gives back any visibility an unfinished eye drag
    // changed before its pane goes.
    if (FLstLayer) FLstLayer->Detach();
    if (FLstRuler) FLstRuler->Detach();
    if (FLstMask) FLstMask->Detach();
    TDockFloatManager* m = DockFloatManager();
    for (TQsDockView** v :
         {&FLoupeView, &FEventView, &FRulerView, &FMaskView, &FLayerView, &FPenMtdView, &FPenNibView,
          &FSwatchView, &FColorView, &FOptionView, &FInfomationView, &FNavigatorView}) {
        if (!*v) continue;
        (*v)->OnResize = nullptr;
        if (m) m->RemoveView(*v);
        // A pane still docked in a window the manager no longer lists leaves
        // its group as it goes.
        delete *v;
        *v = nullptr;
    }
    FLstEvent = nullptr;
    FLstLayer = nullptr;
    FLstRuler = nullptr;
    FLstMask = nullptr;
}

void TToolForm::UpdatePaperLists(const void*) {
    UpdateLayerView();
    UpdateMaskView();
    UpdateRulerView(true);
    // An undo or a replay may have changed the ruler the frame shows.
    updateOptionRuler(false);
}

void TToolForm::LoupeViewResize(QObject* sender) {
    auto* pane = qobject_cast<QWidget*>(sender);
    if (!pane) return;
    TLoupeControl* loupe = nullptr;
    for (QObject* c : pane->children())
        if ((loupe = dynamic_cast<TLoupeControl*>(c))) break;
    if (!loupe) return;
    const int32_t w = std::min(pane->width(), kLoupeMax);
    const int32_t h = std::min(pane->height(), kLoupeMax);
    loupe->SetBounds((pane->width() - w) / 2, (pane->height() - h) / 2, w, h);
}
