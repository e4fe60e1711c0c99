// The buttons of the layer, mask, ruler, brush, nib and swatch panes: where
// they sit, when each may be used, and what a click does. The document
// operations themselves belong to the document window and the main window's
// actions; the panes only decide when to offer them and keep themselves in
// step with the active document.
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "controls/GlyphMngr.h"
#include "controls/Hint.h"
#include "controls/ItemPicker.h"
#include "controls/MenuExec.h"
#include "controls/NumPopup.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "paint/modedef2.h"
#include "paint/penMethod.h"
#include "paint/penShp.h"
#include "palette/PaneButtons.h"
#include "palette/ToolForm.h"
#include "panels/LayerListView.h"
#include "panels/MaskListView.h"
#include "panels/PresetLV.h"
#include "panels/RulerListView.h"
#include "panes/QsDockView.h"
#include "platform/UiServices.h"
#include "platform/qt/msgBox.h"
#include "rulers/Perspective.h"
#include "rulers/rulerData.h"
#include "view/DrawWin.h"

namespace {

// Windows virtual-key code of the Alt key, as GetKeyState expects it.
constexpr int32_t VK_MENU_ = 0x12;
constexpr int32_t kBtnW = 18, kBtnH = 16;

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Opacity as the layer pane shows it: whole percent, rounded half up.
uint8_t percentToByte(float p) {
    // The +0.5 before trunc does the rounding: 50 % gives 127.5 + 0.5 = 128, and 100 % gives
    // 255.5, cut to 255. The clamp keeps a percentage outside 0 to 100 from wrapping round in the
    // cast to a byte.
    const int32_t v = int32_t(std::trunc(p * 255 / 100 + 0.5f));
    return uint8_t(std::clamp(v, 0, 255));
}

// The way back loses detail, because 256 byte values share 101 percentages: 127 and 128 both show
// as 50, and byte 1 shows as 0. A whole percent turned into a byte and back stays the same, but a
// byte turned into a percent and back may not. Code that needs the exact opacity therefore keeps
// the byte, as FOldLyrDens does.
int32_t byteToPercent(uint8_t b) {
    return std::clamp(int32_t(std::trunc(b * 100 / 255.0f + 0.5f)), 0, 100);
}

// GetKeyState reports a held key in the top bit of a signed short, so a negative result means the
// key is down.
bool altHeld() {
    return GetKeyState(VK_MENU_) < 0;
}

// Folds three conditions into one null test: there is a window, it has a paper, and the paper is
// ready. Code holding a non-null result may use w->paper without a check of its own.
TDrawWindow* readyWindow(TDrawWindow* w) {
    return w && w->paper && w->paper->isReady() ? w : nullptr;
}

// Builds a glyph button of the common size as a child of the pane, which then owns it through Qt's
// parent rule. It starts disabled; the pane updates or createPaneButtons enable it once its
// conditions are met.
TQsGlyphButton* paneButton(QWidget* pane, const char* name, TQsGlyphType glyph, int32_t left, int32_t top,
                           const char* hint) {
    auto* b = new TQsGlyphButton(pane);
    b->setObjectName(QString::fromLatin1(name));
    b->setGlyphType(glyph);
    b->setGeometry(left, top, kBtnW, kBtnH);
    setControlHint(b, hint);
    b->setEnabled(false);
    b->show();
    return b;
}

// Makes the button one that stays down. Allowing the whole group to be up lets a button that is
// alone in its group be released again, so each caller passes a group number not used by another
// button of the same pane.
TQsGlyphButton* toggle(TQsGlyphButton* b, int32_t group) {
    b->SetGroupIndex(group);
    b->SetAllowAllUp(true);
    return b;
}

// The pictures of the perspective planes: a floor seen from above the
// horizon, and the left and right walls.
QImage planePicture(TPersSnapState plane) {
    QImage img(14, 12, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared before anything is painted on it.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(32, 32, 32));
    p.setBrush(QColor(120, 160, 220));
    QPolygon poly;
    switch (plane) {
    case pssFloor:
        poly << QPoint(4, 6) << QPoint(9, 6) << QPoint(13, 11) << QPoint(0, 11);
        break;
    case pssWall1:
        poly << QPoint(1, 0) << QPoint(7, 3) << QPoint(7, 8) << QPoint(1, 11);
        break;
    case pssWall2:
        poly << QPoint(12, 0) << QPoint(6, 3) << QPoint(6, 8) << QPoint(12, 11);
        break;
    }
    p.drawPolygon(poly);
    return img;
}

// The three plane buttons share group 4, so pressing one releases the others, and since the group
// may be all up, no plane at all can be chosen as well.
TQsImageButton* planeButton(QWidget* pane, const char* name, TPersSnapState plane, int32_t left,
                            const char* hint) {
    auto* b = new TQsImageButton(pane);
    b->setObjectName(QString::fromLatin1(name));
    b->SetImage(planePicture(plane));
    b->setGeometry(left, 2, kBtnW, kBtnH);
    setControlHint(b, hint);
    b->SetGroupIndex(4);
    b->SetAllowAllUp(true);
    b->setEnabled(false);
    b->show();
    return b;
}

// The bottom row of a pane keeps to the pane's bottom edge as it grows.
void keepAtBottom(TQsDockView* pane, std::initializer_list<QWidget*> buttons) {
    // The row is held through QPointer because the handler lives as long as the pane, while a
    // button may be destroyed earlier; a vanished button is then skipped.
    std::vector<QPointer<QWidget>> row(buttons.begin(), buttons.end());
    // A handler already set on the pane is kept and called first, so this adds to the resize work
    // instead of replacing it. Calling the function twice for one pane would stack a second
    // handler on the first.
    auto previous = pane->OnResize;
    pane->OnResize = [previous, row](TQsDockView* p) {
        if (previous) previous(p);
        for (const QPointer<QWidget>& b : row)
            if (b) b->move(b->x(), std::max(p->height() - kBtnH, 0));
    };
    // Run once by hand so that the buttons sit right before the first resize. The top of 80 given
    // at creation is thus provisional: a pane 200 high puts the row at 184, and one lower than a
    // button puts it at 0.
    pane->OnResize(pane);
}

// Must hold before a ruler is cast to TPerspectiveData, as the casts in this pane are static and
// check nothing. A null ruler counts as not perspective.
bool isPerspective(const TRulerData* r) {
    return r && (r->rulerType() == typeRulerPersOne || r->rulerType() == typeRulerPersTwo ||
                 r->rulerType() == typeRulerPersThree);
}

// Snapping to rulers is on in the window.
bool snapsToRulers(const TDrawWindow& w) {
    return w.bSnap && w.isSnapRuler();
}

} // namespace

// The opacity number runs in percent from 0 to 100, with 100 as its default. Layers store a byte,
// so values pass through percentToByte and byteToPercent on the way.
SPaneButtons::SPaneButtons(TToolForm* owner) : QObject(owner) {
    NumLyrDens.SetValues(100, 0, 100);
    NumLyrDens.setValueDefault(100);
}

// ---- shared state words ----

bool TToolForm::paneCanEdit() const {
    // True implies that FWindow is set and has a ready paper, which is why the handlers below use
    // FWindow->paper directly after this test. The test has to come first in each of them.
    TDrawWindow* w = readyWindow(FWindow);
    return w && w->canAcceptEditCmd(false, true, true, true);
}

namespace {

// No free transform runs in the document (its preview owns the layers) and
// no text is typed on the canvas (its editor owns the active layer).
bool quietOf(TDrawWindow* w) {
    // False without a window. The paper is used unchecked, so a window passed in should come from
    // readyWindow.
    return w && !w->paper->freeTransformer() && !w->isTextEditing();
}

// Also false without a window, so a false result alone does not prove that there is one. Callers
// combine it with quietOf, which does.
bool fileBusy(TDrawWindow* w) {
    return w && !w->canChangeView();
}

// A main-window action run as if chosen from its menu: its handler checks
// its own state first, so an action whose state is stale still does the
// right thing.
bool runMainAction(IToolFormHost* host, const char* name) {
    // The signal is emitted directly because QAction::trigger() does nothing on a disabled action
    // and flips a checkable one. Here the handler runs either way and receives the present check
    // state. The result is false when there is no host or it knows no such action.
    QAction* a = host ? host->mainAction(name) : nullptr;
    if (!a) return false;
    Q_EMIT a->triggered(a->isChecked());
    return true;
}

} // namespace

// ---- building ----

void TToolForm::createPaneButtons() {
    // Each block runs when its pane exists and its first button does not, so the function can be
    // called again after further panes appear without building anything twice or stacking resize
    // handlers.
    SPaneButtons& B = *FPaneBtn;
    if (FLayerView && !B.FDrpLyrMode) {
        QWidget* pane = FLayerView;
        auto* d = new TBlendModeDropDown(pane);
        d->setObjectName(QStringLiteral("FDrpLyrMode"));
        d->setPickerType(ipDrop);
        d->setGeometry(2, 2, 97, 16);
        setControlHint(d, "合成モード");
        // The blend drop-down works in two stages. While its menu is open, the start, hover and
        // end handlers save, preview and restore the mode in memory; a choice then arrives through
        // OnChange and is recorded by LayerBlendChange.
        d->OnChange = [this](TItemPicker& s) { LayerBlendChange(&s); };
        d->OnMenuLoopStart = [this](TBlendModeDropDown&) { LayerBlendPopupStart(); };
        d->OnMenuHover = [this](TBlendModeDropDown&, int32_t mode) { LayerBlendPreview(mode); };
        d->OnMenuLoopEnd = [this](TBlendModeDropDown&) { LayerBlendPopupEnd(); };
        d->show();
        B.FDrpLyrMode = d;
        auto* l = new TQsGlyphLabel(pane);
        l->setObjectName(QStringLiteral("FLblLyrDens"));
        l->setGlyphType(ogDensity);
        l->setGeometry(105, 2, 16, 16);
        setControlHint(l, "レイヤ不透明度|レイヤ不透明度を変更");
        // Dragging the glyph moves the opacity as the slider does, with one
        // recorded change at the end; a double click resets it.
        l->OnBeginDrag = [this](TQsGlyphLabel&, float& p) {
            // Opens the opacity edit before the first movement and hands back the present position
            // through p, so the drag continues from the current value rather than jumping.
            LayerDensityStart();
            p = FPaneBtn->NumLyrDens.Position();
        };
        l->OnDrag = [this](TQsGlyphLabel&, float p) { FPaneBtn->NumLyrDens.setPosition(p); };
        l->OnEndDrag = [this](TQsGlyphLabel&, float p) {
            // The last position goes in before the edit is closed, because LayerDensityEnd records
            // whatever the number holds at that moment.
            FPaneBtn->NumLyrDens.setPosition(p);
            LayerDensityEnd();
        };
        l->OnDblClick = [this](TQsGlyphLabel&) { LayerDensityReset(); };
        l->show();
        B.FLblLyrDens = l;
        auto* e = new TNumLabelEditPopup(pane);
        e->setObjectName(QStringLiteral("EdtLyrDens"));
        e->setFormatString("%1.0f");
        e->setAssociate(&B.NumLyrDens);
        e->setGeometry(123, 1, 37, 17);
        setControlHint(e, "レイヤ不透明度|レイヤ不透明度を変更");
        // The slider shows the change live; the one recorded change comes
        // when it closes.
        e->OnPopupOpen = [this](TCustomNumPopupButton&) { LayerDensityStart(); };
        e->OnPopupClose = [this](TCustomNumPopupButton&) { LayerDensityEnd(); };
        // Typing and the slider use the same start and end pair, and the two may overlap. A second
        // start is ignored while an edit is open, and an end without an open edit does nothing, so
        // overlapping pairs cannot record the same edit twice.
        e->OnEditEnter = [this](TNumLabelEditPopup&) { LayerDensityStart(); };
        e->OnEditExit = [this](TNumLabelEditPopup&) { LayerDensityEnd(); };
        e->show();
        B.EdtLyrDens = e;
        B.NumLyrDens.OnChange = [this](TNumMngr&) { LayerDensityChange(); };
        B.StaticLyrDens = new QLabel(QStringLiteral("%"), pane);
        B.StaticLyrDens->setObjectName(QStringLiteral("StaticLyrDens"));
        B.StaticLyrDens->setGeometry(162, 2, 12, 16);
        B.StaticLyrDens->show();
        B.FBtnPrtLyrA = toggle(paneButton(pane, "FBtnPrtLyrA", ogProtectAlpha, 174, 2,
                                          "透明部分を保護|オン: レイヤーの透明部分を保護する, オフ: "
                                          "レイヤーの透明部分を保護しない"),
                               600);
        B.FBtnPrtLyrA->OnClick = [this](TItemPicker& s) { ProtectLayerAlphaChange(&s); };
        B.FBtnClipping = toggle(
            paneButton(pane, "FBtnClipping", ogLayerClipping, 192, 2, "下のレイヤーでクリッピング"), 601);
        B.FBtnClipping->OnClick = [this](TItemPicker& s) { LayerClippingChange(&s); };
        B.FBtnLyrNew = paneButton(pane, "FBtnLyrNew", ogCreate, 156, 80,
                                  "新規レイヤー|クリック: 標準レイヤーを作成, Alt + クリック: "
                                  "新規レイヤーダイアログを開く, ドロップ: ドラッグしたレイヤーを複製");
        B.FBtnLyrNew->OnClick = [this](TItemPicker&) { BtnLyrNewClick(); };
        B.FBtnSetNew = paneButton(pane, "FBtnSetNew", ogSet, 174, 80,
                                  "新規レイヤーセット|クリック: レイヤーセットを作成");
        B.FBtnSetNew->OnClick = [this](TItemPicker&) { BtnSetNewClick(); };
        B.FBtnLyrDel =
            paneButton(pane, "FBtnLyrDel", ogDelete, 192, 80,
                       "レイヤー削除|クリック: レイヤーを削除, ドロップ: ドラッグしたレイヤーを削除");
        B.FBtnLyrDel->OnClick = [this](TItemPicker&) { BtnLyrDelClick(); };
        keepAtBottom(FLayerView, {B.FBtnLyrNew, B.FBtnSetNew, B.FBtnLyrDel});
        if (FLstLayer)
            FLstLayer->OnChange = [this](TQsListView&) {
                // The window's controls are refreshed before the pane, so the pane then reads the
                // state that results from the new selection.
                if (FWindow) FWindow->UpdateControls();
                LayerListViewChange();
            };
    }
    if (FMaskView && !B.FBtnMskNew) {
        B.FBtnMskNew =
            paneButton(FMaskView, "FBtnMskNew", ogCreate, 174, 80,
                       "新規マスク|クリック: 新規マスクを作成, ドロップ: ドラッグしたマスクを複製");
        B.FBtnMskNew->OnClick = [this](TItemPicker&) { BtnMskNewClick(); };
        B.FBtnMskDel = paneButton(FMaskView, "FBtnMskDel", ogDelete, 192, 80,
                                  "マスク削除|クリック: マスクを削除, ドロップ: ドラッグしたマスクを削除");
        B.FBtnMskDel->OnClick = [this](TItemPicker&) { BtnMskDelClick(); };
        keepAtBottom(FMaskView, {B.FBtnMskNew, B.FBtnMskDel});
    }
    if (FRulerView && !B.FBtnRulerSnap) {
        QWidget* pane = FRulerView;
        // Snap, display and edit each get a group of their own, 1 to 3, so they go up and down
        // independently; the plane buttons below share group 4.
        B.FBtnRulerSnap = toggle(paneButton(pane, "FBtnRulerSnap", ogRuler, 2, 2, "定規へスナップ"), 1);
        B.FBtnRulerDisp = toggle(paneButton(pane, "FBtnRulerDisp", ogDisplayGrid, 20, 2,
                                            "表示切り替え|オン：定規の表示, オフ：定規の非表示"),
                                 2);
        B.FBtnRuler = toggle(paneButton(pane, "FBtnRuler", ogDegree, 38, 2,
                                        "編集|オン：定規への編集有効, オフ：定規への編集無効"),
                             3);
        B.FBtnRulerFloor = planeButton(pane, "FBtnRulerFloor", pssFloor, 74,
                                       "スナップを床に固定|パース定規へのスナップを床に固定する");
        B.FBtnRulerWall1 = planeButton(pane, "FBtnRulerWall1", pssWall1, 92,
                                       "スナップを壁1に固定|パース定規へのスナップを壁1に固定する");
        B.FBtnRulerWall2 = planeButton(pane, "FBtnRulerWall2", pssWall2, 110,
                                       "スナップを壁2に固定|パース定規へのスナップを壁2に固定する");
        B.FBtnRulerNew = paneButton(pane, "FBtnRulerNew", ogCreate, 174, 2,
                                    "定規作成|クリック: 定規を作成, ドロップ: ドラッグした定規を複製");
        B.FBtnRulerDel = paneButton(pane, "FBtnRulerDel", ogDelete, 192, 2,
                                    "定規削除|クリック: 定規を削除, ドロップ: ドラッグした定規を削除");
        // One handler serves the whole row and tells the buttons apart by sender. It is set for
        // double clicks too, so that a quick second press is handled like a single one.
        for (TItemPicker* b :
             {static_cast<TItemPicker*>(B.FBtnRulerSnap), static_cast<TItemPicker*>(B.FBtnRulerDisp),
              static_cast<TItemPicker*>(B.FBtnRuler), B.FBtnRulerFloor.data(), B.FBtnRulerWall1.data(),
              B.FBtnRulerWall2.data(), static_cast<TItemPicker*>(B.FBtnRulerNew),
              static_cast<TItemPicker*>(B.FBtnRulerDel)}) {
            b->OnClick = [this](TItemPicker& s) { BtnRulerClick(&s); };
            b->OnDblClick = [this](TItemPicker& s) { BtnRulerClick(&s); };
        }
        auto* m = new QMenu(this);
        m->setObjectName(QStringLiteral("PopupRulerNew"));
        struct SItem {
            const char* name;
            const char* action;
            const char* caption;
        };
        // An entry without a name stands for a separator. The table is static and its strings are
        // literals, so the action name captured in the lambda below stays valid for as long as the
        // menu lives.
        static const SItem kItems[] = {
            {"MenuRulerNewParallel", "actRlrParallel", "平行線(&R)"},
            {"MenuRulerNewRadiant", "actRlrRadiant", "放射線(&A)"},
            {"MenuRulerNewCircle", "actRlrCircle", "同心円(&C)"},
            {nullptr, nullptr, nullptr},
            {"MenuRulerNewPers1", "actRlrOnePointPers", "1点透視(&O)"},
            {"MenuRulerNewPers2", "actRlrTwoPointPers", "2点透視(&T)"},
            {"MenuRulerNew3", "actRlrThreePointPers", "3点透視(&H)"},
        };
        for (const SItem& it : kItems) {
            if (!it.name) {
                m->addSeparator();
                continue;
            }
            QAction* a = m->addAction(u8(it.caption));
            a->setObjectName(QString::fromLatin1(it.name));
            const char* action = it.action;
            QObject::connect(a, &QAction::triggered, this, [this, action] { runMainAction(FHost, action); });
        }
        B.PopupRulerNew = m;
    }
    // Builds the new and delete pair for the three list panes that differ just in names and hints.
    // The button pointers come in by reference: a filled one means the pair exists already, and
    // new ones are stored straight into the shared button record.
    auto listButtons = [](TQsDockView* pane, QPointer<TQsGlyphButton>& add, QPointer<TQsGlyphButton>& del,
                          const char* addName, const char* delName, const char* addHint,
                          const char* delHint) {
        if (!pane || add) return;
        add = paneButton(pane, addName, ogCreate, 174, 80, addHint);
        del = paneButton(pane, delName, ogDelete, 192, 80, delHint);
        keepAtBottom(pane, {add.data(), del.data()});
    };
    listButtons(FPenMtdView, B.FBtnBrushNew, B.FBtnBrushDel, "FBtnBrushNew", "FBtnBrushDel",
                "新規ブラシ|クリック: 新規ブラシを作成, ドロップ: ドラッグしたブラシを複製",
                "ブラシ削除|クリック: ブラシを削除, Alt + クリック: ブラシを削除( 警告なし ), ドロップ: "
                "ドラッグしたブラシを削除");
    listButtons(FPenNibView, B.FBtnPenNibNew, B.FBtnPenNibDel, "FBtnPenNibNew", "FBtnPenNibDel",
                "新規ペン先|クリック: 新規ペン先を作成, ドロップ: ドラッグしたペン先を複製",
                "ペン先削除|クリック: ペン先を削除, Alt + クリック: ペン先を削除( 警告なし ), ドロップ: "
                "ドラッグしたペン先を削除");
    listButtons(FSwatchView, B.FBtnSwtNew, B.FBtnSwtDel, "FBtnSwtNew", "FBtnSwtDel",
                "新規カラー|クリック: 現在のカラーをスウォッチに追加, ドロップ: ドラッグした色を複製",
                "カラー削除|ドロップ: ドラッグした色を削除");
    // Brushes and nibs can be edited without an open document, so these buttons are enabled here
    // at once instead of waiting for a pane update. The click handlers still refuse when a window
    // is open that cannot accept edits.
    if (B.FBtnBrushNew) {
        B.FBtnBrushNew->OnClick = [this](TItemPicker&) { BtnBrushNewClick(); };
        B.FBtnBrushDel->OnClick = [this](TItemPicker&) { BtnBrushDelClick(); };
        B.FBtnBrushNew->setEnabled(true);
        B.FBtnBrushDel->setEnabled(true);
    }
    if (B.FBtnPenNibNew) {
        B.FBtnPenNibNew->OnClick = [this](TItemPicker&) { BtnPenNibNewClick(); };
        B.FBtnPenNibDel->OnClick = [this](TItemPicker&) { BtnPenNibDelClick(); };
        B.FBtnPenNibNew->setEnabled(true);
        B.FBtnPenNibDel->setEnabled(true);
    }
    if (B.FBtnSwtNew) {
        // A click adds the current drawing colour, as the menu's new item does.
        B.FBtnSwtNew->OnClick = [this](TItemPicker&) {
            if (FLstSwt && FLstSwt->CanPutItem(-1)) FLstSwt->CreateItem(true);
        };
        B.FBtnSwtNew->setEnabled(true);
    }
    createPaneDropTargets();
}

// ---- layer pane ----

void TToolForm::LayerListViewChange() {
    UpdateLayerView();
}

void TToolForm::UpdateLayerView() {
    // Changes made to the list below may fire its OnChange, which leads back here through
    // LayerListViewChange. The flag stops that inner call.
    if (!FLstLayer || FPaneBtn->FUpdatingLayerView) return;
    FPaneBtn->FUpdatingLayerView = true;
    // Clears the flag on each way out of the function; left set, it would block later updates of
    // the pane.
    struct SDone {
        bool& flag;
        ~SDone() { flag = false; }
    } done{FPaneBtn->FUpdatingLayerView};
    TDrawWindow* w = readyWindow(FWindow);
    // The paper is compared as well as the window, since one window may come to hold a different
    // paper. The list is detached first in either case, and without a ready window it stays
    // detached.
    if (FLstLayer->DrawWindow() != w || (w && FLstLayer->Paper() != w->paper.get())) {
        FLstLayer->Detach();
        if (w) FLstLayer->Attach(w);
    }
    SPaneButtons& B = *FPaneBtn;
    const bool edit = paneCanEdit();
    const bool quiet = quietOf(w);
    const bool file = fileBusy(w);
    if (FLayerView) FLayerView->setEnabled(!w || quiet);
    // Null when there is no ready window or no active layer; the controls below then show neutral
    // values.
    const CLayerData* active = w ? w->paper->getLayerData(w->paper->ActiveLayer()) : nullptr;
    if (B.FDrpLyrMode) {
        // Setting the drop-down may report a change. With this flag up, LayerBlendChange returns
        // at once instead of writing the shown mode back to the layer.
        TPaletteFlagScope busy(FState.FPalStat, psLayerBlendUpdate);
        B.FDrpLyrMode->setLayerType(active ? active->FLayerType : ltRaster);
        B.FDrpLyrMode->setBlendMode(active ? layerModeToBlendMode(active->Mode()) : bmStandard);
        // The test of quiet comes first because it is false without a window, which protects the
        // use of w after it. With several layers selected the drop-down is disabled, as
        // LayerBlendChange sets the active layer alone.
        B.FDrpLyrMode->setEnabled(quiet && !file && !w->paper->SelectedMultipleLayers());
    }
    {
        // The edit shows the active layer; that is no change of the layer.
        auto onChange = std::move(B.NumLyrDens.OnChange);
        if (active) {
            // Keeps the exact byte, which the rounded percentage cannot give back, as the state to
            // return to before a change is recorded.
            B.FOldLyrDens = active->Opacity();
            B.NumLyrDens.setValue(float(byteToPercent(active->Opacity())));
        } else {
            B.NumLyrDens.Reset();
        }
        B.NumLyrDens.OnChange = std::move(onChange);
    }
    const bool dens = quiet && !file;
    for (QWidget* c : {static_cast<QWidget*>(B.FLblLyrDens), static_cast<QWidget*>(B.EdtLyrDens),
                       static_cast<QWidget*>(B.StaticLyrDens), static_cast<QWidget*>(B.FBtnClipping)})
        if (c) c->setEnabled(dens);
    if (B.FBtnPrtLyrA) {
        // The buttons show what the document says about the selected layers, not what was last
        // clicked. Since edit is true only with a ready window, it also guards the use of w here
        // and in the lines below.
        B.FBtnPrtLyrA->SetDown(edit && w->paper->SelectedLayersIsProtectedMask());
        B.FBtnPrtLyrA->setEnabled(active && active->FLayerType == ltRaster && dens);
    }
    if (B.FBtnClipping) B.FBtnClipping->SetDown(edit && w->paper->SelectedLayersIsCliped());
    if (B.FBtnLyrDel) B.FBtnLyrDel->setEnabled(edit && w->paper->CanLayerDelete() && quiet);
    if (B.FBtnLyrNew) B.FBtnLyrNew->setEnabled(edit && dens);
    if (B.FBtnSetNew) B.FBtnSetNew->setEnabled(edit && dens);
    FLstLayer->setIgnoreMouseEvent(playing());
    FLstLayer->setEnabled(!w || dens);
    FLstLayer->UpdateDisplayPosition(true);
}

void TToolForm::LayerBlendChange(QObject* sender) {
    SPaneButtons& B = *FPaneBtn;
    // The flag test ignores changes that come from UpdateLayerView filling the drop-down, and the
    // scope below does the same for any that this handler causes itself.
    if (playing() || !paneCanEdit() || FState.FPalStat.has(psLayerBlendUpdate)) return;
    TPaletteFlagScope busy(FState.FPalStat, psLayerBlendUpdate);
    TDrawWindow* w = FWindow;
    if (sender == B.FDrpLyrMode.data()) {
        const TLayerMode mode = blendModeToLayerMode(B.FDrpLyrMode->BlendMode());
        w->dragMoveObjectExecute();
        TPaper& P = *w->paper;
        const CLayerData* l = P.getLayerData(P.ActiveLayer());
        if (!l) return;
        // LayerBlendPopupEnd has already put the original mode back, so equality here means the
        // user picked the mode the layer had. Nothing is recorded or marked as modified, but the
        // picture may still need repair.
        if (l->Mode() == mode) {
            // A preview may have shown another mode: the view shows the
            // layer's own again.
            w->SetThreadUpdateMode(umOutOfView);
            w->UpdatePaperView(nullptr, false);
            // The levels out of view were merged with the previewed mode too.
            w->StartMergeThread(static_cast<const sBox*>(nullptr), false);
            w->update();
        } else if (P.EventLayerMode(P.ActiveLayer(), mode, true)) {
            w->setModified(true);
            w->UpdatePaperView(nullptr, false);
            w->StartMergeThread(static_cast<const sBox*>(nullptr), false);
        }
    }
    if (FLstLayer) FLstLayer->update();
}

void TToolForm::LayerBlendPopupStart() {
    if (playing() || !paneCanEdit()) return;
    TPaper& P = *FWindow->paper;
    const CLayerData* l = P.getLayerData(P.ActiveLayer());
    if (!l) return;
    // This update mode stays in force for the whole time the menu is open; LayerBlendPopupEnd sets
    // umAll again.
    FWindow->SetThreadUpdateMode(umViewOnly);
    // Remembered for LayerBlendPopupEnd, as the hover previews overwrite the layer's mode.
    FPaneBtn->FOriginalLayerMode = l->Mode();
}

void TToolForm::LayerBlendPreview(int32_t blendMode) {
    if (playing() || !paneCanEdit()) return;
    // Checked before the cast to unsigned, where a negative index would turn into a very large
    // one.
    if (blendMode < 0 || blendMode >= BLEND_MODE_COUNT) return;
    FWindow->UpdateBlendPreview(blendModeToLayerMode(uint32_t(blendMode)));
}

void TToolForm::LayerBlendPopupEnd() {
    if (playing() || !paneCanEdit()) return;
    FWindow->SetThreadUpdateMode(umAll);
    // The merge thread is stopped before the layer's mode is written, so that it does not go on
    // working with the previewed mode while the original returns.
    FWindow->StopMergeThread();
    TPaper& P = *FWindow->paper;
    // The preview only ever changed the mode in memory: it goes back
    // without a trace, and a chosen mode follows as its own change.
    if (CLayerData* l = P.getLayerData(P.ActiveLayer())) l->setMode(FPaneBtn->FOriginalLayerMode);
}

void TToolForm::LayerClippingChange(QObject* sender) {
    SPaneButtons& B = *FPaneBtn;
    if (playing() || !paneCanEdit() || sender != B.FBtnClipping.data()) return;
    // The action runs only when the button and the document disagree. If the layers are clipped
    // and the button has just gone up, it runs; if both already match, running it would undo the
    // wanted state.
    if (B.FBtnClipping->GetDown() != FWindow->paper->SelectedLayersIsCliped())
        runMainAction(FHost, "ActLyrClipUnder");
    // Sets the button from the document again, so it goes back to its old place if the action
    // changed nothing.
    UpdateLayerView();
}

void TToolForm::ProtectLayerAlphaChange(QObject* sender) {
    SPaneButtons& B = *FPaneBtn;
    if (playing() || !paneCanEdit() || sender != B.FBtnPrtLyrA.data()) return;
    // Works like the clipping button: the action runs just on a difference, and the update
    // afterwards makes the button follow the document.
    if (B.FBtnPrtLyrA->GetDown() != FWindow->paper->SelectedLayersIsProtectedMask())
        runMainAction(FHost, "ActLyrProtectA");
    UpdateLayerView();
}

void TToolForm::LayerDensityStart() {
    // Opens one opacity edit. The flag marks it as open and is set only when the pane may edit, so
    // LayerDensityEnd can rely on the backup taken here whenever it finds the flag.
    if (!paneCanEdit() || FState.FPalStat.has(psLayerDensityUpdate)) return;
    FState.FPalStat.include(psLayerDensityUpdate);
    FWindow->BackupOpacity();
    FWindow->SetThreadUpdateMode(umViewOnly);
}

void TToolForm::LayerDensityChange() {
    if (playing() || !paneCanEdit()) return;
    // Fractions of a percent are dropped before the conversion: a slider at 49.9 counts as 49,
    // which gives 124.95 + 0.5 and so byte 125. LayerDensityEnd does the same, so the recorded
    // value equals the last one shown live.
    const uint8_t v = percentToByte(std::trunc(FPaneBtn->NumLyrDens.Value()));
    // Live only: the one recorded change comes when the edit closes.
    if (FWindow->paper->ChangeLayersOpacity(v, false))
        FWindow->StartMergeThread(static_cast<const sBox*>(nullptr), false);
    if (!FState.FPalStat.has(psLayerDensityUpdate)) {
        // A typed value with no slider open is a change of its own.
        FWindow->StopMergeThread();
        // The live change above has already altered the layers. The old opacity goes back first so
        // that the recorded change does not start from the new value and find nothing to do.
        FWindow->paper->ChangeLayersOpacity(FPaneBtn->FOldLyrDens, false);
        FWindow->doSelectedLayersOpacity(v, true);
        // The next typed change starts from here.
        FPaneBtn->FOldLyrDens = v;
        if (FLstLayer) FLstLayer->update();
    }
}

void TToolForm::LayerDensityEnd() {
    if (!FState.FPalStat.has(psLayerDensityUpdate)) return;
    // The flag is cleared before the test for editing, so an edit is closed even if the document
    // has become locked meanwhile; otherwise later starts would be ignored.
    FState.FPalStat.exclude(psLayerDensityUpdate);
    if (!paneCanEdit()) return;
    TDrawWindow* w = FWindow;
    w->StopMergeThread();
    w->SetThreadUpdateMode(umOutOfView);
    // The value comes from the number, not from the layers, so restoring the opacities in the next
    // line does not lose it. The restore in turn lets the recorded change start from the state
    // before the drag.
    const uint8_t v = percentToByte(std::trunc(FPaneBtn->NumLyrDens.Value()));
    w->RestoreOpacity();
    w->doSelectedLayersOpacity(v, true);
    FPaneBtn->FOldLyrDens = v;
    if (FLstLayer) FLstLayer->update();
}

void TToolForm::LayerDensityReset() {
    if (playing() || !paneCanEdit()) return;
    SPaneButtons& B = *FPaneBtn;
    {
        // The number is reset silently, as its handler would record a change of the selected
        // layers. The reset below is applied to the active layer alone.
        auto onChange = std::move(B.NumLyrDens.OnChange);
        B.NumLyrDens.Reset();
        B.NumLyrDens.OnChange = std::move(onChange);
    }
    TDrawWindow* w = FWindow;
    w->SetThreadUpdateMode(umOutOfView);
    const uint8_t v = percentToByte(B.NumLyrDens.Value());
    const int32_t active = w->paper->ActiveLayer();
    // A recorded change is made only if the opacity really differs. With the default of 100 % the
    // new byte is 255, so a layer that stood at 255 gets a plain unrecorded write, which still
    // clears anything a live drag left behind.
    if (v != B.FOldLyrDens) {
        // Whatever a live drag left is put back first, so that the recorded
        // change starts from the stored opacity.
        w->paper->EventLayerTrans(active, B.FOldLyrDens, false);
        w->doLayerOpacity(active, v, true);
        B.FOldLyrDens = v;
    } else {
        w->doLayerOpacity(active, v, false);
    }
    if (FLstLayer) FLstLayer->update();
}

void TToolForm::BtnLyrNewClick() {
    if (!paneCanEdit()) return;
    // With Alt held the main window's action takes over; a plain click creates a standard layer
    // directly, and the document is marked as modified only if that succeeds.
    if (altHeld())
        runMainAction(FHost, "ActLyrNew");
    else if (FWindow->createLayer(LM_STD))
        FWindow->setModified(true);
    UpdateLayerView();
}

void TToolForm::BtnSetNewClick() {
    if (!paneCanEdit()) return;
    if (FWindow->doLayersetCreate(false)) FWindow->setModified(true);
    UpdateLayerView();
}

void TToolForm::BtnLyrDelClick() {
    // Tested again here although the button is disabled in the same case, because its state dates
    // from the last pane update and may be out of date.
    if (!paneCanEdit() || !FWindow->paper->CanLayerDelete()) return;
    runMainAction(FHost, "ActLyrDel");
    UpdateLayerView();
}

// ---- mask pane ----

void TToolForm::UpdateMaskView() {
    if (!FLstMask) return;
    TDrawWindow* w = readyWindow(FWindow);
    // Same rule as for the layer list: attach again when either the window or its paper has
    // changed, always after detaching.
    if (FLstMask->DrawWindow() != w || (w && FLstMask->Paper() != w->paper.get())) {
        FLstMask->Detach();
        if (w) FLstMask->Attach(w);
    }
    SPaneButtons& B = *FPaneBtn;
    const bool edit = paneCanEdit();
    const bool open = quietOf(w) && !fileBusy(w);
    if (B.FBtnMskNew) B.FBtnMskNew->setEnabled(edit && open);
    // The last mask cannot be deleted, so the button needs at least two. BtnMskDelClick repeats
    // the test for the case that the count has changed since this update.
    if (B.FBtnMskDel) B.FBtnMskDel->setEnabled(edit && open && w->paper->getMaskCount() > 1);
    FLstMask->setIgnoreMouseEvent(playing());
    // Without a document the list stays enabled; it is locked only while an open one is
    // transforming, editing text or busy.
    FLstMask->setEnabled(!w || open);
    FLstMask->UpdateDisplayPosition(true);
}

void TToolForm::BtnMskNewClick() {
    if (!paneCanEdit()) return;
    runMainAction(FHost, "ActMaskNew");
    UpdateMaskView();
}

void TToolForm::BtnMskDelClick() {
    if (!paneCanEdit() || FWindow->paper->getMaskCount() <= 1) return;
    runMainAction(FHost, "ActMaskDel");
    UpdateMaskView();
}

// ---- ruler pane ----

void TToolForm::UpdateRulerView(bool select) {
    if (!FLstRuler) return;
    TDrawWindow* w = readyWindow(FWindow);
    if (FLstRuler->DrawWindow() != w || (w && FLstRuler->Paper() != w->paper.get())) {
        FLstRuler->Detach();
        if (w) FLstRuler->Attach(w);
    }
    SPaneButtons& B = *FPaneBtn;
    const bool edit = paneCanEdit();
    // When editing is not possible, the active ruler is taken as null and the count as 0, so the
    // code below treats a locked document like one without rulers.
    const TRulerData* active = edit ? w->paper->getActiveRulerData() : nullptr;
    const bool pers = edit && isPerspective(active);
    const int32_t count = edit ? w->paper->getRulerCount() : 0;
    // With no rulers the highlighted row is cleared in any case. Otherwise it moves to the active
    // ruler only if the caller asks for that; with select false the list keeps its present row.
    if (count == 0)
        FLstRuler->SetSelectPreviewIndex(-1);
    else if (select && w)
        FLstRuler->SetSelectPreviewIndex(w->paper->getActiveRulerIndex());
    FLstRuler->setIgnoreMouseEvent(playing());
    FLstRuler->setEnabled(!w || (quietOf(w) && !fileBusy(w)));
    FLstRuler->setUseSelectPreview(FLstRuler->IsValidIndex(FLstRuler->SelectIndexField()));
    // Whether a row is chosen decides about the buttons that act on an existing ruler. The plane
    // buttons need a perspective ruler on top of that, while the new button needs no ruler at all.
    const bool chosen = FLstRuler->UseSelectPreview() && !(w && w->paper->freeTransformer());
    for (TItemPicker* b :
         {static_cast<TItemPicker*>(B.FBtnRulerSnap), static_cast<TItemPicker*>(B.FBtnRulerDisp),
          static_cast<TItemPicker*>(B.FBtnRuler), static_cast<TItemPicker*>(B.FBtnRulerDel)})
        if (b) b->setEnabled(chosen);
    for (TItemPicker* b : {B.FBtnRulerFloor.data(), B.FBtnRulerWall1.data(), B.FBtnRulerWall2.data()})
        if (b) b->setEnabled(chosen && pers);
    if (B.FBtnRulerNew) B.FBtnRulerNew->setEnabled(edit && quietOf(w));
    if (B.FBtnRulerSnap) B.FBtnRulerSnap->SetDown(edit && snapsToRulers(*w));
    // Reads the button's own enabled state, so the loop that sets it has to run before this line.
    if (B.FBtnRulerDisp)
        B.FBtnRulerDisp->SetDown(B.FBtnRulerDisp->isEnabled() && count > 0 && active && active->visible());
    if (pers) {
        // The plane buttons show the plane the active perspective keeps to.
        const TPersSnapStateSet s = static_cast<const TPerspectiveData*>(active)->snapState();
        if (B.FBtnRulerFloor) B.FBtnRulerFloor->SetDown(s & (1u << pssFloor));
        if (B.FBtnRulerWall1) B.FBtnRulerWall1->SetDown(s & (1u << pssWall1));
        if (B.FBtnRulerWall2) B.FBtnRulerWall2->SetDown(s & (1u << pssWall2));
    }
    // Hiding the rulers ends their editing: nothing left to edit is shown.
    if (B.FBtnRuler && B.FBtnRuler->GetDown() && B.FBtnRulerDisp && !B.FBtnRulerDisp->GetDown() &&
        FState.FToolMode == tdRuler) {
        FState.FToolMode = B.FPreChangeTool;
        FState.FToolSubMode = B.FPreChangeToolSub;
        B.FBtnRuler->SetDown(false);
        if (w) {
            w->UpdateControls();
            w->updateEventProcs(false);
        }
        UpdateOptionView(true);
    }
    FLstRuler->UpdateDisplayPosition(true);
}

void TToolForm::BtnRulerClick(QObject* sender) {
    TDrawWindow* w = readyWindow(FWindow);
    if (!w || !w->canChangeView()) return;
    SPaneButtons& B = *FPaneBtn;
    TPaper& P = *w->paper;
    // Showing or hiding, creating and deleting first end a running ruler edit. The nested call
    // arrives with the edit button as sender, which is not one of these three, so it goes no
    // deeper. Hiding during an edit thus takes two steps: the nested call restores the former tool
    // with the ruler shown, then the display branch hides it.
    if (B.FBtnRuler && B.FBtnRuler->GetDown() &&
        (sender == B.FBtnRulerDisp.data() || sender == B.FBtnRulerNew.data() ||
         sender == B.FBtnRulerDel.data())) {
        B.FBtnRuler->SetDown(false);
        BtnRulerClick(B.FBtnRuler);
    }
    // Read after the nested call, which may itself have changed the ruler.
    const int32_t activeIdx = P.getActiveRulerIndex();
    TRulerData* active = P.getActiveRulerData();
    // Handles a click on a plane button. The result is false without an active ruler, and the
    // caller then leaves without a pane update. For another kind of ruler the button is simply
    // released.
    auto plane = [&](TItemPicker* b, TPersSnapState p) {
        if (!active) return false;
        if (!isPerspective(active)) {
            b->SetDown(false);
        } else {
            // The button ends up opposite to what the ruler held, whether or not the click has
            // already moved it. If the floor was held, the button ends up; if it was not, it ends
            // down. setPersSnap then copies the buttons to the ruler, so they must be settled
            // before it is called.
            const bool holds = static_cast<TPerspectiveData*>(active)->snapState() & (1u << p);
            if (holds && b->GetDown()) b->SetDown(false);
            // The clicked plane is the one kept to; the others let go.
            if (!holds && !b->GetDown()) b->SetDown(true);
        }
        setPersSnap();
        return true;
    };
    if (sender == B.FBtnRulerSnap.data()) {
        w->changeSnapRuler();
        w->UpdateControls();
    } else if (sender == B.FBtnRulerDisp.data()) {
        w->dragMoveObjectExecute();
        if (!active) return;
        // The new state is the reverse of the ruler's own visibility rather than the button's
        // position; the button is set from the ruler in the update at the end.
        if (P.eventRulerActivate(activeIdx, !active->visible(), true)) w->setModified(true);
        w->update();
    } else if (sender == B.FBtnRuler.data()) {
        w->dragMoveObjectExecute();
        // A hidden ruler is shown before its editing starts. Without this, UpdateRulerView at the
        // end would find the display button up and stop the edit at once.
        if (B.FBtnRulerDisp && !B.FBtnRulerDisp->GetDown() && active) {
            B.FBtnRulerDisp->SetDown(true);
            if (P.eventRulerActivate(activeIdx, true, true)) w->setModified(true);
        }
        if (FState.FToolMode == tdRuler) {
            FState.FToolMode = B.FPreChangeTool;
            FState.FToolSubMode = B.FPreChangeToolSub;
            B.FBtnRuler->SetDown(false);
        } else {
            // Saved only when coming from another tool, so the ruler tool itself is never stored
            // here as the one to return to.
            B.FPreChangeTool = FState.FToolMode;
            B.FPreChangeToolSub = FState.FToolSubMode;
            FState.FToolMode = tdRuler;
            FState.FToolSubMode = tskRuler;
            B.FBtnRuler->SetDown(true);
        }
        w->update();
        w->UpdateControls();
        w->updateEventProcs(false);
        UpdateOptionView(true);
    } else if (sender == B.FBtnRulerFloor.data()) {
        if (!plane(B.FBtnRulerFloor, pssFloor)) return;
    } else if (sender == B.FBtnRulerWall1.data()) {
        if (!plane(B.FBtnRulerWall1, pssWall1)) return;
    } else if (sender == B.FBtnRulerWall2.data()) {
        if (!plane(B.FBtnRulerWall2, pssWall2)) return;
    } else if (sender == B.FBtnRulerNew.data()) {
        if (B.PopupRulerNew) {
            QWidget* b = B.FBtnRulerNew;
            // The menu opens at the button's lower left corner. The rectangle passed along is the
            // button in screen coordinates, as left, top, right and bottom. A null result means
            // that nothing was chosen.
            const QPoint at = b->mapToGlobal(QPoint(0, b->height()));
            const QPoint tl = b->mapToGlobal(QPoint(0, 0));
            if (QAction* a = execPopupMenu(*B.PopupRulerNew, at,
                                           TRect{tl.x(), tl.y(), tl.x() + b->width(), tl.y() + b->height()}))
                a->trigger();
        }
    } else if (sender == B.FBtnRulerDel.data()) {
        if (P.getRulerCount() > 0) runMainAction(FHost, "actRlrDel");
    }
    // Brings the buttons and the list in line with the document after whichever branch ran, and
    // selects the active ruler's row.
    UpdateRulerView(true);
}

void TToolForm::setPersSnap() {
    TDrawWindow* w = readyWindow(FWindow);
    if (!w) return;
    // Copies the three plane buttons to the active perspective ruler. A missing button counts as
    // up, and with all three up no plane is fixed. Other kinds of ruler are left alone.
    TRulerData* r = w->paper->getActiveRulerData();
    if (!isPerspective(r)) return;
    SPaneButtons& B = *FPaneBtn;
    auto down = [](TItemPicker* b) { return b && b->GetDown(); };
    static_cast<TPerspectiveData*>(r)->setSnapMode(down(B.FBtnRulerFloor), down(B.FBtnRulerWall1),
                                                   down(B.FBtnRulerWall2));
}

// ---- brush and nib panes ----

namespace {

// The question before a brush or nib is deleted; Alt skips it.
bool confirmDelete(const char* what) {
    if (altHeld()) return true;
    // Both callers pass a word of three characters, which makes 63 bytes of UTF-8 with the
    // sentence around it. snprintf would cut a longer text rather than write past the buffer.
    char text[256];
    std::snprintf(text, sizeof text, "選択された%sを削除してよろしいですか？", what);
    // Any answer other than yes keeps the item.
    return askConfirmation(text, mbYesNo) == mrYes;
}

} // namespace

void TToolForm::BtnBrushNewClick() {
    // Brushes do not belong to a document, so having no window is no obstacle; only an open window
    // that cannot accept edits blocks the click. The three handlers after this one that belong to
    // buttons apply the same test.
    if (FWindow && !paneCanEdit()) return;
    if (FLstPenMtd && FLstPenMtd->CanPutItem(FLstPenMtd->GetItemCount())) FLstPenMtd->CreateItem(true);
}

void TToolForm::BtnBrushDelClick() {
    if (FWindow && !paneCanEdit()) return;
    if (!FLstPenMtd) return;
    const int32_t i = FLstPenMtd->SelectIndex();
    // Whether the item can be deleted is settled before the question, so the user is not asked
    // about something that could not be removed anyway.
    if (!FLstPenMtd->CanDeleteItem(i) || !confirmDelete("ブラシ")) return;
    FLstPenMtd->DeleteItem(i, true);
}

// Adds a nib to the list, taken from the selected brush where possible. A list that uses aliases
// makes the item itself. Otherwise the brush's own shape is the source, then the current nib in
// FPenNibObj, and with neither the result is false and nothing is added.
bool TToolForm::createNibFromBrush() {
    if (!FLstPenNib) return false;
    if (FLstPenNib->UseAlias()) return FLstPenNib->CreateItem(true);
    const CPenMethodObj* brush =
        FLstPenMtd ? FLstPenMtd->GetPenMtdObjRef(FLstPenMtd->SelectIndex()) : nullptr;
    const CPenShapeObj* source = brush && brush->shapeObj ? brush->shapeObj.get() : FPenNibObj.get();
    if (!source) return false;
    // The work is done on a copy, so the conversion below cannot alter the brush or the current
    // nib. The source pointer is merely borrowed.
    CPenShapeObj nib;
    if (!nib.copy(*source)) return false;
    // Brushes of the second generation keep their fall-off in the older
    // kinds; a nib of its own takes the newer ones.
    if (FLstPenMtd && FLstPenMtd->PaintLevel() == pl2) nib.ConvertToNewAirMapType();
    return FLstPenNib->CreateItem(nib, true);
}

void TToolForm::BtnPenNibNewClick() {
    if (FWindow && !paneCanEdit()) return;
    // The position asked about is the one after the last item, where a new nib would go. The
    // result of the creation is not used, so a failed one leaves the list as it was without a
    // message.
    if (FLstPenNib && FLstPenNib->CanPutItem(FLstPenNib->GetItemCount())) createNibFromBrush();
}

void TToolForm::BtnPenNibDelClick() {
    if (FWindow && !paneCanEdit()) return;
    if (!FLstPenNib) return;
    // Follows the same order as deleting a brush: find the selected item, check that it may go,
    // ask unless Alt is held, then delete.
    const int32_t i = FLstPenNib->SelectIndex();
    if (!FLstPenNib->CanDeleteItem(i) || !confirmDelete("ペン先")) return;
    FLstPenNib->DeleteItem(i, true);
}
