// The preset popup panel: construction, the frame's own buttons, the menu
// and its commands, the kept settings and the close rule.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>

#include "controls/GlyphMngr.h"
#include "controls/ItemPicker.h"
#include "controls/MemoryGraphic.h"
#include "controls/MenuExec.h"
#include "controls/NumPopup.h"
#include "controls/PresetPreview.h"
#include "panels/PresetSets.h"
#include "panels/QsPop.h"
#include "platform/qt/msgBox.h"
#include "settings/appPrf.h"

namespace {

// This is both the opening size and the first minimum. SetPreviewHeight later moves the minimum
// height along with the preview, so the minimum is not fixed at 101.
constexpr int32_t kPopupWidth = 227, kPopupHeight = 101;
// The edge band that resizes the frameless panel.
constexpr int32_t kSizeGrip = 3;

// The order is tied by index to the disp arrays in PresetPopupMenuPopup and MenuDispChange, so a
// type added or moved here must be added or moved in both.
constexpr TListViewType kDispTypes[] = {lvText, lvIconS, lvIconM, lvIconL, lvListS, lvListM, lvListL};
// Pairs by index with the prev arrays in PresetPopupMenuPopup and MenuPreviewChange.
constexpr TPopupPreviewHeight kPreviewTypes[] = {pphNone, pphSmall, pphDefault, pphLarge};

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Fills the first two %s marks in order. The pattern must hold exactly these two, since a missing
// one makes find return npos and replace throw. The second search starts again from the beginning,
// so word must not contain %s itself. Callers with no tail pass an empty one to use up the second
// mark.
QString fmt(const char* pattern, const char* word, const char* tail) {
    std::string s = pattern;
    s.replace(s.find("%s"), 2, word);
    s.replace(s.find("%s"), 2, tail);
    return QString::fromStdString(s);
}

} // namespace

// The hidden preview counts as -4 so that the sum in bottomSpace still comes out right: 22 - 4 + 2
// = 20 pixels, which is the 16 pixel control row with 2 above and 2 below. The default height
// gives 22 + 96 + 2 = 120.
int32_t popupPreviewHeight(TPopupPreviewHeight h) {
    switch (h) {
    case pphNone:
        return -4;
    case pphSmall:
        return 48;
    case pphLarge:
        return 192;
    default:
        return 96;
    }
}

// A command of the panel in progress: the panel is not closed (and so not
// freed) under it; a close asked meanwhile follows when it returns.
class TPopupBusy {
public:
    // Guards are counted and may nest: the menu press holds one while RunMenuItem takes a second.
    // The destructor of the outermost one may close the panel, so code after its scope must not
    // touch the form.
    explicit TPopupBusy(TPresetPopupForm& f) : FForm(f) { FForm.enterBusy(); }
    ~TPopupBusy() { FForm.leaveBusy(); }
    TPopupBusy(const TPopupBusy&) = delete;
    TPopupBusy& operator=(const TPopupBusy&) = delete;

private:
    TPresetPopupForm& FForm;
};

TPresetPopupForm::TPresetPopupForm(QWidget* owner) : TListPopupForm(owner) {
    setWindowTitle("PresetPopupForm");
    resize(kPopupWidth, kPopupHeight);
    setMinimumSize(kPopupWidth, kPopupHeight);
    // Without tracking, moves arrive only while a button is held, and the close and menu glyphs
    // would not light up under the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);

    // The item and set captions given here are placeholders; PresetPopupMenuPopup rewrites them
    // with the words of the shown kind each time the menu opens.
    PresetPopupMenu = new QMenu(this);
    auto add = [this](const char* caption) { return PresetPopupMenu->addAction(u8(caption)); };
    MenuItemAppend = add("新規アイテム(&N)...");
    MenuItemDuplicate = add("アイテムを複製(&D)");
    MenuItemDelete = add("アイテムを削除(&R)...");
    PresetPopupMenu->addSeparator();
    MenuItemEdit = add("アイテムを編集(&E)...");
    PresetPopupMenu->addSeparator();
    MenuDispAll = add("全てのアイテムを表示(&L)");
    MenuDispAll->setCheckable(true);
    PresetPopupMenu->addSeparator();
    MenuDispText = add("テキストを表示(&1)");
    MenuDispIconS = add("アイコン(小)を表示(&2)");
    MenuDispIconM = add("アイコンを表示(&3)");
    MenuDispIconL = add("アイコン(大)を表示(&4)");
    MenuDispListS = add("リスト(小)を表示(&5)");
    MenuDispListM = add("リストを表示(&6)");
    MenuDispListL = add("リスト(大)を表示(&7)");
    PresetPopupMenu->addSeparator();
    MenuPreviewHide = add("プレビューを隠す(&H)");
    MenuPreviewS = add("プレビュー(小)を表示(&P)");
    MenuPreviewM = add("プレビューを表示(&I)");
    MenuPreviewL = add("プレビュー(大)を表示(&W)");
    PresetPopupMenu->addSeparator();
    MenuSetRevert = add("セットを復帰(&V)...");
    MenuSetAppend = add("セットを追加(&A)...");
    MenuSetSave = add("セットを保存(&S)...");
    MenuSetOpen = add("セットの置き換え(&O)...");
    for (QAction* a :
         {MenuDispText, MenuDispIconS, MenuDispIconM, MenuDispIconL, MenuDispListS, MenuDispListM,
          MenuDispListL, MenuPreviewHide, MenuPreviewS, MenuPreviewM, MenuPreviewL})
        a->setCheckable(true);
}

TPresetPopupForm::~TPresetPopupForm() {
    // The models outlive nothing of the row, but their controls are freed
    // with the panel after them: unbind first.
    FNumGradRep.OnChange = nullptr;
    FNumToneX.OnChange = FNumToneY.OnChange = FNumToneScl.OnChange = nullptr;
    for (TQsGlyphButton* b :
         {FBtnGradLine, FBtnGradRad, FBtnGradCir, FBtnGradRet, FBtnGradInf, FBtnGradRemind, FBtnToneInvert})
        if (b) b->OnClick = nullptr;
    // setupList made the list a child widget, so it is destroyed by the QWidget base after this
    // body has run. With the callbacks cleared, nothing it does on the way out can call into a
    // half-destroyed panel.
    if (FListView) {
        FListView->OnChange = nullptr;
        FListView->OnModified = nullptr;
    }
}

// ---- geometry ----

TRect TPresetPopupForm::ListRect() const {
    // The width is taken from the unlit glyph whatever FArrowState is, so that hovering cannot
    // shift the list. 11 stands in when there is no appearance manager. In a 227 pixel panel the
    // list then ends at 212 and the menu glyph starts at 214.
    int32_t w = 11;
    if (const TAppearanceManager* am = appearanceManager()) w = am->GetArrowImage(1, gsNone).Width();
    return TRect{0, 0, width() - w - 4, height() - bottomSpace()};
}

// With neither preview object the list takes the full height. Otherwise 22 pixels hold the control
// row and its gaps, followed by the preview and a 2 pixel margin.
int32_t TPresetPopupForm::bottomSpace() const {
    if (!FGradPreview && !FTonePreview) return 0;
    return 22 + popupPreviewHeight(FPreviewHeight) + 2;
}

TRect TPresetPopupForm::GetCloseRect() const {
    int32_t w = 11, h = 11;
    if (const TAppearanceManager* am = appearanceManager()) {
        const TMemoryGraphic& img = am->GetArrowImage(6, FCloseState);
        w = img.Width();
        h = img.Height();
    }
    return TRect{width() - 2 - w, 2, width() - 2, 2 + h};
}

TRect TPresetPopupForm::GetMenuRect() const {
    int32_t w = 11, h = 11;
    if (const TAppearanceManager* am = appearanceManager()) {
        const TMemoryGraphic& img = am->GetArrowImage(1, FArrowState);
        w = img.Width();
        h = img.Height();
    }
    const int32_t x = width() - w - 2;
    return TRect{x, 20, x + w, 20 + h};
}

// The list must not be null. The order matters: FListView is set before layoutChildren, which
// places the list through it, and show comes last because setParent hides a widget.
void TPresetPopupForm::setupList(TQsListView* list) {
    FListView = list;
    list->setParent(this);
    list->setSupportCommand({lvcSelect, lvcEditDialog});
    layoutChildren();
    list->show();
}

void TPresetPopupForm::layoutChildren() {
    const TRect r = ListRect();
    if (FListView) FListView->SetBounds(r.x0, r.y0, r.x1 - r.x0, std::max(1, r.y1 - r.y0));
    const int32_t R = r.y1;
    // Takes the left and right edges, not a width, and skips controls that were never made. The
    // gradient and tone rows share the same stretch of the panel, so a panel is expected to hold
    // one set or the other.
    auto place = [R](QWidget* w, int32_t x0, int32_t x1) {
        if (w) w->setGeometry(x0, R + 2, x1 - x0, 16);
    };
    place(FBtnGradLine, 2, 22);
    place(FBtnGradRad, 22, 42);
    place(FBtnGradCir, 42, 62);
    place(FBtnGradRet, 66, 86);
    place(FLblGradRep, 90, 106);
    place(FEdtGradRep, 108, 145);
    place(FBtnGradInf, 147, 167);
    place(FBtnGradRemind, 171, 191);
    place(FLblToneScl, 2, 18);
    place(FEdtToneScl, 20, 57);
    place(FLblToneX, 61, 77);
    place(FEdtToneX, 79, 116);
    place(FLblToneY, 120, 136);
    place(FEdtToneY, 138, 175);
    place(FBtnToneInvert, 179, 197);
    const int32_t h = popupPreviewHeight(FPreviewHeight);
    for (TPresetPreview* p :
         {static_cast<TPresetPreview*>(FGradPreview), static_cast<TPresetPreview*>(FTonePreview)}) {
        if (!p) continue;
        p->setVisible(FPreviewHeight != pphNone);
        // The preview is anchored to the bottom edge. At height 96 the list ends at height() - 120
        // and the preview starts at height() - 98, 22 below it, which clears the control row.
        if (FPreviewHeight != pphNone) p->setGeometry(0, height() - h - 2, r.x1, h);
    }
}

void TPresetPopupForm::SetPreviewHeight(TPopupPreviewHeight Value) {
    if (Value == FPreviewHeight) return;
    // Positive when the preview shrinks. From default to hidden d is 96 - (-4) = 100, and
    // bottomSpace falls from 120 to 20 as well, so the list keeps its height. From default to
    // large d is -96 and the panel grows.
    const int32_t d = popupPreviewHeight(FPreviewHeight) - popupPreviewHeight(Value);
    // Stored before the resize, because resizeEvent lays out the children from this value.
    FPreviewHeight = Value;
    if (d == 0) return;
    // The list keeps its height while the panel changes by d: the bottom
    // part alone takes the difference.
    setMinimumHeight(std::max(1, minimumHeight() - d));
    // The minimum is moved first, since Qt would otherwise stop a shrinking panel at the old
    // minimum.
    resize(width(), height() - d);
    // A hidden widget gets its resize event only when it is shown, so the layout is also done here
    // directly.
    layoutChildren();
    if (FListView) FListView->UpdateDisplayPosition(true);
}

void TPresetPopupForm::resizeEvent(QResizeEvent* e) {
    TListPopupForm::resizeEvent(e);
    layoutChildren();
    update();
}

// ---- painting and the frame's own buttons ----

void TPresetPopupForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const TAppearanceManager* am = appearanceManager();
    if (!am) return;
    // Blends the glyph over an opaque block of the button face colour and paints the result. An
    // image that is not prepared draws nothing.
    auto draw = [&](const TMemoryGraphic& img, const TRect& r) {
        if (!img.Prepared()) return;
        TMemoryGraphic face(img.Width(), img.Height(), clBtnFace32);
        face.Clear();
        face.BlendImage(0, 0, img.Width(), img.Height(), img, 0, 0, lerpChannel, blendKeep);
        face.Draw(p, r.x0, r.y0, face.Width(), face.Height(), 0, 0);
    };
    draw(am->GetArrowImage(6, FCloseState), GetCloseRect());
    draw(am->GetArrowImage(1, FArrowState), GetMenuRect());
}

void TPresetPopupForm::mouseMoveEvent(QMouseEvent* e) {
    const QPoint q = e->position().toPoint();
    const TPoint P{q.x(), q.y()};
    const TGlyphState close = ptInRect(GetCloseRect(), P) ? gsActive : gsNone;
    const TGlyphState arrow = ptInRect(GetMenuRect(), P) ? gsActive : gsNone;
    // Repaints only when a glyph changes state, not on every move.
    if (close != FCloseState || arrow != FArrowState) {
        FCloseState = close;
        FArrowState = arrow;
        update();
    }
    TListPopupForm::mouseMoveEvent(e);
}

void TPresetPopupForm::mousePressEvent(QMouseEvent* e) {
    const QPoint q = e->position().toPoint();
    const TPoint P{q.x(), q.y()};
    // Only noted here; the panel closes on release, and only if the release is inside the box too.
    FCloseDown = ptInRect(GetCloseRect(), P);
    if (e->button() != Qt::LeftButton) return;
    if (ptInRect(GetMenuRect(), P)) {
        const TRect m = GetMenuRect();
        const QPoint at = mapToGlobal(QPoint(m.x0, m.y1));
        QAction* chosen = nullptr;
        {
            // The menu runs its own event loop, so a close asked while it or its command runs is
            // held back until this block ends.
            TPopupBusy busy(*this);
            PresetPopupMenuPopup();
            FMenuUp = true;
            chosen = execPopupMenu(*PresetPopupMenu, at, TRect{0, 0, 0, 0});
            FMenuUp = false;
            // The pointer has usually left the glyph by the time the menu closes, so the highlight
            // is dropped here without waiting for a move.
            FArrowState = gsNone;
            update();
            if (chosen) RunMenuItem(chosen);
        }
        // The guard's end may already have closed the panel, so nothing may follow it here.
        return;
    }
    // The panel has no frame of its own: its edges resize it.
    if (!FCloseDown && windowHandle()) {
        // Two edges together make a corner. In a 227 pixel wide panel x from 0 to 2 is the left
        // edge and from 224 to 226 the right one.
        Qt::Edges edges;
        if (q.x() < kSizeGrip) edges |= Qt::LeftEdge;
        if (q.x() >= width() - kSizeGrip) edges |= Qt::RightEdge;
        if (q.y() < kSizeGrip) edges |= Qt::TopEdge;
        if (q.y() >= height() - kSizeGrip) edges |= Qt::BottomEdge;
        if (edges) windowHandle()->startSystemResize(edges);
    }
}

void TPresetPopupForm::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint q = e->position().toPoint();
    if (e->button() == Qt::LeftButton && FCloseDown && ptInRect(GetCloseRect(), TPoint{q.x(), q.y()})) {
        FCloseDown = false;
        // The close box closes as Return does: with OK.
        QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Calls the base handler directly, which skips the menu test in this class's own
        // AppMessage.
        TListPopupForm::AppMessage(this, &ret);
        return;
    }
    FCloseDown = false;
}

// Lets the wheel scroll the list from the frame and the control row too. What the list does not
// use is ignored, so that Qt can offer it to the parent.
void TPresetPopupForm::wheelEvent(QWheelEvent* e) {
    if (FListView && FListView->Scroll(e->modifiers(), e->angleDelta().y(), e->globalPosition().toPoint()))
        e->accept();
    else
        e->ignore();
}

// ---- closing ----

void TPresetPopupForm::AppMessage(QObject* target, QEvent* e) {
    // The panel's own menu takes the keys and clicks while it is up; they
    // are no reason to close.
    if (FMenuUp || PresetPopupMenu->isVisible()) return;
    TListPopupForm::AppMessage(target, e);
}

void TPresetPopupForm::ClosePopUp() {
    // While a command runs the request is only remembered, and leaveBusy repeats it.
    if (FBusy > 0) {
        FCloseAsked = true;
        return;
    }
    // Cleared before closing, so that a later leaveBusy does not close a second time for the same
    // request.
    FCloseAsked = false;
    TListPopupForm::ClosePopUp();
}

void TPresetPopupForm::enterBusy() {
    ++FBusy;
}

void TPresetPopupForm::leaveBusy() {
    // Only the last guard acts. With a menu command the count goes 1, 2, then a close is noted,
    // then 1 and 0, and the panel closes at 0.
    if (--FBusy > 0 || !FCloseAsked) return;
    ClosePopUp();
}

void TPresetPopupForm::showEvent(QShowEvent* e) {
    TListPopupForm::showEvent(e);
    LoadSettings();
}

void TPresetPopupForm::hideEvent(QHideEvent* e) {
    // Tied to hiding rather than to OK, so the layout is kept however the panel goes away.
    SaveSettings();
    TListPopupForm::hideEvent(e);
}

// ---- settings ----

namespace {

// Points into the application profile, so that loading and saving share one mapping from kind to
// fields.
struct TKindSettings {
    int32_t* listType;
    int32_t* prevType; // nil: no preview
    TSizeI* size;
};

// Answers false for swatches and for a list of no known kind, leaving s unset; callers must then
// not read it, and nothing is loaded or saved.
bool kindSettings(const TQsListView* list, TKindSettings& s) {
    CAppProfile& p = appProfile();
    TPresetKind k;
    if (!presetKindOf(list, k)) return false;
    switch (k) {
    case pkPenMethod:
        s = {&p.PopBrushListType, nullptr, &p.PopBrushListSize};
        return true;
    case pkPenNib:
        s = {&p.PopPenNibListType, nullptr, &p.PopPenNibListSize};
        return true;
    case pkGradient:
        s = {&p.PopGradListType, &p.PopGradPrevType, &p.PopGradListSize};
        return true;
    case pkTone:
        s = {&p.PopToneListType, &p.PopTonePrevType, &p.PopToneListSize};
        return true;
    default:
        return false;
    }
}

} // namespace

void TPresetPopupForm::LoadSettings() {
    TKindSettings s;
    if (!FListView || !kindSettings(FListView, s)) return;
    const int32_t t = *s.listType;
    if (t >= lvIconS && t <= lvDropMulti && FListView->SupportType().contains(TListViewType(t)))
        FListView->setListType(TListViewType(t));
    // Applied before the size, because SetPreviewHeight changes both the panel's height and its
    // minimum. The stored size is that of the whole panel, preview included, so it has to have the
    // last word.
    if (s.prevType && *s.prevType >= pphNone && *s.prevType <= pphLarge)
        SetPreviewHeight(TPopupPreviewHeight(*s.prevType));
    // A size never stored (the settings' -1) leaves the panel's own.
    if (s.size->cx > 0 && s.size->cy > 0)
        resize(std::max(s.size->cx, minimumWidth()), std::max(s.size->cy, minimumHeight()));
}

void TPresetPopupForm::SaveSettings() {
    TKindSettings s;
    if (!FListView || !kindSettings(FListView, s)) return;
    *s.listType = FListView->ListType();
    if (s.prevType) *s.prevType = FPreviewHeight;
    *s.size = TSizeI{width(), height()};
}

// ---- menu ----

void TPresetPopupForm::PresetPopupMenuPopup() {
    TQsListView* L = FListView;
    if (!L) return;
    // n is one past the last item, the place where a new or duplicated item goes. The enabled and
    // visible states set below are also what RunMenuItem checks before it runs anything.
    const int32_t n = L->ItemCount(), s = L->SelectIndex();
    const TPresetKindText W = presetKindText(L);
    MenuItemAppend->setEnabled(L->CanPutItem(n));
    MenuItemAppend->setText(fmt("新規%s(&N)%s", W.item, "..."));
    MenuItemDuplicate->setEnabled(L->CanDuplicateItem(n, *L, s));
    MenuItemDuplicate->setText(fmt("%sを複製(&D)%s", W.item, ""));
    MenuItemDelete->setEnabled(L->CanDeleteItem(s));
    MenuItemDelete->setText(fmt("%sを削除(&R)%s", W.item, "..."));
    MenuItemEdit->setEnabled(L->CanEditItem(s));
    MenuItemEdit->setText(fmt("%sを編集(&E)%s", W.item, "..."));
    MenuDispAll->setVisible(FUseDispAll);
    MenuDispAll->setChecked(FDispAll);
    const QAction* disp[] = {MenuDispText,  MenuDispIconS, MenuDispIconM, MenuDispIconL,
                             MenuDispListS, MenuDispListM, MenuDispListL};
    for (size_t i = 0; i < std::size(kDispTypes); ++i) {
        auto* a = const_cast<QAction*>(disp[i]);
        a->setVisible(L->SupportType().contains(kDispTypes[i]));
        a->setChecked(L->ListType() == kDispTypes[i]);
    }
    QAction* prev[] = {MenuPreviewHide, MenuPreviewS, MenuPreviewM, MenuPreviewL};
    for (size_t i = 0; i < std::size(kPreviewTypes); ++i) {
        prev[i]->setVisible(FSupportPreview);
        prev[i]->setChecked(FPreviewHeight == kPreviewTypes[i]);
    }
    // Reverting needs a set file to read and changes to drop.
    MenuSetRevert->setEnabled(presetSetFileExists(*L) && L->Modified());
    MenuSetRevert->setText(fmt("%sを復帰(&V)%s", W.set, "..."));
    MenuSetAppend->setEnabled(L->CanAppendItem(*L, s));
    MenuSetAppend->setText(fmt("%sを追加(&A)%s", W.set, "..."));
    MenuSetSave->setEnabled(n > 0);
    MenuSetSave->setText(fmt("%sを保存(&S)%s", W.set, "..."));
    MenuSetOpen->setEnabled(true);
    MenuSetOpen->setText(fmt("%sを置き換え(&O)%s", W.set, "..."));
}

void TPresetPopupForm::RunMenuItem(QAction* item) {
    // Visible here is the action's own property, not whether the menu is open. An entry switched
    // off by the last PresetPopupMenuPopup is refused even when called directly.
    if (!item || !item->isEnabled() || !item->isVisible() || !FListView) return;
    // Takes its own guard, so that the command is also covered when it does not come from the
    // mouse press.
    TPopupBusy busy(*this);
    if (item == MenuItemAppend || item == MenuItemDuplicate || item == MenuItemDelete || item == MenuItemEdit)
        MenuItemChange(item);
    else if (item == MenuDispAll)
        MenuDispAllClick();
    else if (item == MenuPreviewHide || item == MenuPreviewS || item == MenuPreviewM || item == MenuPreviewL)
        MenuPreviewChange(item);
    else if (item == MenuSetRevert || item == MenuSetAppend || item == MenuSetSave || item == MenuSetOpen)
        MenuSetChange(item);
    else
        MenuDispChange(item);
}

void TPresetPopupForm::MenuItemChange(QAction* item) {
    TQsListView* L = FListView;
    const int32_t n = L->ItemCount(), s = L->SelectIndex();
    if (item == MenuItemAppend) {
        L->CreateItem(true);
    } else if (item == MenuItemEdit) {
        L->EditItemValue(s);
    } else if (item == MenuItemDelete) {
        const std::string text =
            fmt("選択された%sを削除してよろしいですか？%s", presetKindText(L).item, "").toStdString();
        // Any answer other than yes keeps the item.
        if (askConfirmation(text, mbYesNo) == mrYes) L->DeleteItem(s, true);
    } else if (item == MenuItemDuplicate) {
        L->DuplicateItem(n, s, true);
    }
}

void TPresetPopupForm::MenuDispChange(QAction* item) {
    const QAction* disp[] = {MenuDispText,  MenuDispIconS, MenuDispIconM, MenuDispIconL,
                             MenuDispListS, MenuDispListM, MenuDispListL};
    // An action that is none of these matches nothing and changes nothing, which makes this a
    // harmless last branch for RunMenuItem.
    for (size_t i = 0; i < std::size(kDispTypes); ++i)
        if (disp[i] == item) FListView->setListType(kDispTypes[i]);
}

void TPresetPopupForm::MenuPreviewChange(QAction* item) {
    if (!FSupportPreview) return;
    const QAction* prev[] = {MenuPreviewHide, MenuPreviewS, MenuPreviewM, MenuPreviewL};
    for (size_t i = 0; i < std::size(kPreviewTypes); ++i)
        if (prev[i] == item) SetPreviewHeight(kPreviewTypes[i]);
}

void TPresetPopupForm::MenuDispAllClick() {
    FDispAll = !MenuDispAll->isChecked();
    MenuDispAll->setChecked(FDispAll);
    // Only the brush method list can narrow itself to one type; for other lists the flag is merely
    // kept.
    if (auto* pm = dynamic_cast<TPenMethodListView*>(FListView)) pm->setShowAll(FDispAll);
}

void TPresetPopupForm::MenuSetChange(QAction* item) {
    TQsListView* L = FListView;
    TPresetKind kind;
    if (!presetKindOf(L, kind)) return;
    const TPresetPopupSetHost& host = presetPopupSetHost();
    // An installed host hook takes over the loading; otherwise the set is read straight into this
    // list. With append false the current items are replaced.
    auto load = [&](const std::string& path, bool append) {
        return host.load ? host.load(kind, path, append) : loadPresetSet(*L, path, append);
    };
    if (item == MenuSetRevert) {
        // The index stays the same but may now stand for a different item, so it is selected again
        // after a successful load.
        if (load(presetSetPath(*L), false)) L->SelectItem(L->SelectIndex(), true);
    } else if (item == MenuSetAppend || item == MenuSetOpen) {
        const bool append = item == MenuSetAppend;
        std::string path;
        // A cancelled path dialog ends the condition before load runs, so the list and its
        // selection stay as they were.
        if (askPresetSetPath(kind, false, presetSetPath(*L), path, this) && load(path, append))
            L->SelectItem(L->SelectIndex(), true);
    } else if (item == MenuSetSave) {
        if (host.save)
            host.save(kind);
        else
            savePresetSetAs(*L, this);
    }
}

TPresetPopupSetHost& presetPopupSetHost() {
    // Made on the first call and shared by all panels. Its hooks may be left empty, since
    // MenuSetChange tests each before calling it.
    static TPresetPopupSetHost host;
    return host;
}
