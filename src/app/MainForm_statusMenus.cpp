// The status bar's popup menus: zoom to a table scale, turn the view, choose
// what the size panel shows, and the tablet's type and coordinate mode.
#include "document/Paper.h"

#include <QMenu>
#include <QStatusBar>

#include <array>

#include "app/MainForm.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"
#include "view/WinTab32.h"

namespace {

// A scale of 36000 is 100%, so one percent is 360 units: 18000 is 50% and 27000 is 75%. The index
// doubles as the menu tag, so an entry added here needs its caption at the same place in
// kZoomCaptions and a new count in createStatusMenus.
constexpr std::array<int32_t, 23> kZoomTable = {
    1125,  1500,  2250,  3000,   4500,   6000,   9000,   12000,  18000,  24000,  27000,  36000,
    48000, 54000, 72000, 108000, 144000, 216000, 288000, 432000, 576000, 864000, 1152000};
constexpr const char* kZoomCaptions[23] = {
    "3.1%", "4.1%", "6.3%", "8.3%", "12.5%", "16.7%", "25%",  "33.3%", "50%",   "66.6%", "75%",  "100%",
    "133%", "150%", "200%", "300%", "400%",  "600%",  "800%", "1200%", "1600%", "2400%", "3200%"};
// Angles are negative where the captions are positive, the same turn of sign that formatStatusRot
// makes for the status bar.
constexpr float kRotAngles[4] = {0.0f, -90.0f, -180.0f, -270.0f};
constexpr const char* kRotCaptions[4] = {"0°", "90°", "180°", "270°"};
// The order must follow the values of TStatusType, because MenuStatusClick casts the index
// straight to it.
constexpr const char* kStatusCaptions[4] = {"画像サイズ", "全使用メモリ", "レイヤ使用メモリ",
                                            "アンドゥ使用メモリ"};

// Menu captions are shown as given: an "&" in them is no hot key.
QString plain(const char* s) {
    return QString::fromUtf8(s).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The captions array must hold at least count entries. An item's index is kept twice: as its data,
// which the popup handlers read to set the check marks, and in the lambda that reports the click.
// The menu belongs to owner.
QMenu* makeMenu(QWidget* owner, const char* const* captions, int32_t count,
                const std::function<void(int32_t)>& click) {
    auto* m = new QMenu(owner);
    for (int32_t i = 0; i < count; ++i) {
        QAction* a = m->addAction(plain(captions[i]));
        a->setCheckable(true);
        a->setData(i);
        // click is copied into the lambda, since the reference may be to a temporary that is gone
        // once makeMenu returns.
        QObject::connect(a, &QAction::triggered, m, [click, i] { click(i); });
    }
    return m;
}

} // namespace

// Returns 0 for a tag outside the table, a value that no entry has. Tag 11 gives 36000, the 100%
// entry.
int32_t statusZoomTableValue(int32_t tag) {
    return tag >= 0 && tag < int32_t(kZoomTable.size()) ? kZoomTable[size_t(tag)] : 0;
}

// The counts are written by hand and must match the caption arrays, or makeMenu would read past
// their end.
void TMainForm::createStatusMenus() {
    PopZoom = makeMenu(this, kZoomCaptions, 23, [this](int32_t t) { MenuZoomClick(t); });
    PopRotate = makeMenu(this, kRotCaptions, 4, [this](int32_t i) { MenuRotClick(i); });
    PopReso = makeMenu(this, kStatusCaptions, 4, [this](int32_t i) { MenuStatusClick(i); });
    static constexpr const char* types[] = {"タブレット 1 ( ワコム )", "タブレット 2 ( その他 )"};
    PopTabletType = makeMenu(this, types, 2, [this](int32_t i) { MenuTabletTypeClick(i); });
    static constexpr const char* modes[] = {"OS 座標モード", "タブレット座標モード( 精細 )"};
    PopTabletMode = makeMenu(this, modes, 2, [this](int32_t i) { MenuTabletModeClick(i == 1); });
    PopZoom->setObjectName(QStringLiteral("PopZoom"));
    PopRotate->setObjectName(QStringLiteral("PopRotate"));
    PopReso->setObjectName(QStringLiteral("PopReso"));
    PopTabletType->setObjectName(QStringLiteral("PopTabletType"));
    PopTabletMode->setObjectName(QStringLiteral("PopTabletMode"));
    // Check marks and enabled states are set anew just before a menu opens. Code that changes the
    // zoom, the angle or the tablet therefore need not touch the menus, and the toggle that a
    // click makes on a checkable item is put right by the next opening.
    connect(PopZoom, &QMenu::aboutToShow, this, [this] { PopZoomPopup(); });
    connect(PopRotate, &QMenu::aboutToShow, this, [this] { PopRotatePopup(); });
    connect(PopReso, &QMenu::aboutToShow, this, [this] { PopResoPopup(); });
    connect(PopTabletType, &QMenu::aboutToShow, this, [this] { PopTabletTypePopup(); });
    connect(PopTabletMode, &QMenu::aboutToShow, this, [this] { PopTabletModePopup(); });
}

void TMainForm::PopZoomPopup() {
    TDrawWindow* w = AC();
    const bool on = w && w->canChangeView();
    for (QAction* a : PopZoom->actions()) {
        a->setEnabled(on);
        // The scale must equal the table entry exactly; at a zoom between two entries no item is
        // checked.
        a->setChecked(w && w->view.FViewScale == kZoomTable[size_t(a->data().toInt())]);
    }
}

void TMainForm::PopRotatePopup() {
    TDrawWindow* w = AC();
    for (QAction* a : PopRotate->actions()) {
        a->setEnabled(w != nullptr);
        // An exact comparison of floats, which works for an angle set from this same table. A view
        // turned to -45 checks no item.
        a->setChecked(w && w->view.FViewDegree == kRotAngles[a->data().toInt()]);
    }
}

// Items need a document to be enabled, but the check mark follows FStatusType even without one.
void TMainForm::PopResoPopup() {
    TDrawWindow* w = AC();
    for (QAction* a : PopReso->actions()) {
        a->setEnabled(w && w->paper);
        a->setChecked(a->data().toInt() == int32_t(FStatusType));
    }
}

namespace {

// A null tablet counts as not usable, so callers can pass m_tablet.get() untested.
bool tabletUsable(const TWinTab32* t) {
    return t && t->isEnable() && t->isOpened();
}

} // namespace

void TMainForm::PopTabletTypePopup() {
    const bool on = tabletUsable(m_tablet.get());
    for (QAction* a : PopTabletType->actions()) {
        a->setEnabled(on);
        // Compares "is zero" on both sides, so a stored type other than 0 checks the second item:
        // for 3, the first item gives false == true and the second false == false.
        a->setChecked((appProfile().tabletType == 0) == (a->data().toInt() == 0));
    }
}

void TMainForm::PopTabletModePopup() {
    const bool on = tabletUsable(m_tablet.get());
    for (QAction* a : PopTabletMode->actions()) {
        a->setEnabled(on);
        // Item 1 stands for tablet coordinates, so it is checked when DrawToolMode is true, and
        // item 0 when it is false.
        a->setChecked(appProfile().DrawToolMode == (a->data().toInt() == 1));
    }
}

void TMainForm::MenuZoomClick(int32_t tag) {
    TDrawWindow* w = AC();
    // The tests made when the menu opened are made again here, and a tag out of range must not
    // reach the table.
    if (!w || !w->canChangeView() || tag < 0 || tag >= int32_t(kZoomTable.size())) return;
    // The window keeps its view centre.
    w->ChangeZoom(kZoomTable[size_t(tag)], true, true);
}

void TMainForm::MenuRotClick(int32_t index) {
    TDrawWindow* w = AC();
    if (!w || index < 0 || index > 3) return;
    w->dispatchRotate(kRotAngles[index]);
}

// The choice shows at once, because outputStatus fills the panel anew from the active document.
void TMainForm::MenuStatusClick(int32_t type) {
    if (type < 0 || type > 3) return;
    FStatusType = TStatusType(type);
    outputStatus();
}

void TMainForm::MenuTabletTypeClick(int32_t type) {
    if (!tabletUsable(m_tablet.get())) return;
    // Anything but 0 is stored as 1. The profile and the tablet both get the type before the
    // reopening below, so that the tablet opens with it.
    appProfile().tabletType = type == 0 ? 0 : 1;
    m_tablet->m_type = appProfile().tabletType;
    // The same type again still reopens the tablet, which is how a user
    // wakes a tablet that stopped answering.
    closeTablet();
    openTablet();
    outputStatusTabletType(appProfile().tabletType);
}

// As with the type, the mode is stored before the tablet is closed and opened again. The panel
// then shows the chosen mode whether or not the opening succeeded.
void TMainForm::MenuTabletModeClick(bool tabletCoordinates) {
    if (!tabletUsable(m_tablet.get())) return;
    appProfile().DrawToolMode = tabletCoordinates;
    closeTablet();
    openTablet();
    outputStatusTabletMode(tabletCoordinates);
}

// left and width come from findStatusPart and count from the bar's left edge.
void TMainForm::popupStatusMenu(QMenu* menu, int32_t left, int32_t width) {
    if (!menu) return;
    // Centred on the panel, standing on the status bar's top edge.
    const QPoint top = statusBar()->mapToGlobal(QPoint(left + width / 2, 0));
    // A menu that has not been shown yet has no final size, so its size hint is used. For a panel
    // at left 64 and width 64 the centre is 96; a menu 100 wide and 200 high then starts 46 from
    // the bar's left edge and 200 above its top.
    const QSize size = menu->sizeHint();
    menu->popup(QPoint(top.x() - size.width() / 2, top.y() - size.height()));
}
