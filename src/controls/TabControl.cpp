/*
 * Draws a row of overlapping tabs, a small arrow button that opens a menu, and a label that
 * shortens a path. Each tab carries ready pictures of its caption for both states. Rebuild places
 * them, blends them into the shown picture and marks the same pixels in a second, hidden one. A
 * click looks up its pixel there to find the tab, so the two pictures must keep the same size and
 * be drawn in the same order.
 */
#include "controls/TabControl.h"

#include <QCursor>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "controls/Hover.h"
#include "controls/MenuExec.h"

// ---- tabs ----

TGraphicTabObject::TGraphicTabObject(const QString& caption) : Caption(caption) {
    for (int32_t state = 0; state < 2; ++state) {
        TMemoryGraphic& img = Images[size_t(state)];
        img.setColor(clNone32);
        img.SetSize(1, 1);
        // Measuring needs a picture to draw on, so a 1 by 1 one is made first. DT_CALCRECT only
        // grows r to the caption's size; the picture is then resized to it and really drawn.
        TRect r{0, 0, 1, 1};
        img.DrawTabImage(caption, r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX, TTabState(state));
        img.SetSize(r.x1 - r.x0, r.y1 - r.y0);
        TRect all{0, 0, img.Width(), img.Height()};
        img.DrawTabImage(caption, all, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER, TTabState(state));
    }
}

TGraphicTabControl::TGraphicTabControl(QWidget* parent)
    : QWidget(parent), FImage(clBtnFace32), FTabHit(clNone32) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    FImage.SetSize(std::max(width(), 1), std::max(height(), 1));
    FTabHit.SetSize(std::max(width(), 1), std::max(height(), 1));
}

TGraphicTabControl::~TGraphicTabControl() = default;

// Returns the new tab's index, or -1 with the list unchanged when either picture could not be
// made. The new tab does not become active by itself.
int32_t TGraphicTabControl::AddTab(const QString& caption) {
    auto tab = std::make_unique<TGraphicTabObject>(caption);
    if (!tab->Images[0].Prepared() || !tab->Images[1].Prepared()) return -1;
    FItems.push_back(std::move(tab));
    Rebuild();
    return TabCount() - 1;
}

int32_t TGraphicTabControl::RemoveTab(int32_t index) {
    if (!IsValidIndex(index)) return -1;
    FItems.erase(FItems.begin() + index);
    return index;
}

// The index is not checked here: one outside the list is stored, and Rebuild then draws no tabs.
// The picture is rebuilt before OnChange runs, and setting the same index again does nothing.
void TGraphicTabControl::setActiveIndex(int32_t v) {
    if (v == FActiveIndex) return;
    FActiveIndex = v;
    Rebuild();
    if (OnChange) OnChange(*this);
}

// Places the shown tabs left to right, then squeezes them evenly if they pass the width less 38.
// Three tabs 80 wide start at 4, 75 and 146 and end at x 217. In a width of 200 the limit is 162,
// so the excess is 55 and the step 27.5; the shifts 0, 28 and 55 give 4, 47 and 91.
void TGraphicTabControl::layoutTabs() {
    int32_t x = 4, shown = 0;
    for (auto& t : FItems)
        if (t->Display) {
            t->Left = x;
            x += t->Images[0].Width() - 9; // neighbours overlap by 9 pixels
            ++shown;
        }
    const int32_t excess = x - (width() - 38);
    // With a single tab there is nothing to squeeze, and the step below would divide by zero.
    if (excess <= 0 || shown < 2) return;
    const double step = double(excess) / double(shown - 1);
    int32_t k = 0;
    for (auto& t : FItems)
        if (t->Display) {
            t->Left -= int32_t(std::trunc(k * step + 0.5));
            ++k;
        }
}

void TGraphicTabControl::drawTab(int32_t index, bool active) {
    const TGraphicTabObject& t = *FItems[size_t(index)];
    const TMemoryGraphic& pic = t.Images[active ? 1 : 0];
    const int32_t y = 1;
    FImage.BlendImage(t.Left, y, pic.Width(), pic.Height(), pic, 0, 0, lerpChannel, blendKeep);
    // The mark carries the tab index in its colour bytes, which hold 0 to 255, and its full alpha
    // tells a tab from the empty background.
    const TColor32 mark = color32(uint8_t(index), uint8_t(index), uint8_t(index), 255);
    for (int32_t py = 0; py < pic.Height(); ++py)
        for (int32_t px = 0; px < pic.Width(); ++px)
            if (pic.Seek(px, py)->A != 0) FTabHit.SetPixel(t.Left + px, y + py, mark);
}

// Redraws both pictures from nothing, so old marks cannot outlive a change of layout.
void TGraphicTabControl::Rebuild() {
    FTabHit.setColor(clNone32);
    FTabHit.Clear();
    FImage.Clear();
    TRect R{0, 0, FImage.Width(), FImage.Height()};
    // The frame is as high as the first tab's picture plus one row; without tabs it surrounds the
    // whole control.
    if (!FItems.empty()) R.y1 = R.y0 + FItems[0]->Images[0].Height() + 1;
    FImage.DrawRectangle(R, 1, clBtnHighlight32, clBtnShadow32, blendReplace, blendReplace);
    FImage.DrawRectangle(TRect{R.x0 + 1, R.y0 + 1, R.x1 - 1, R.y1 - 1}, 1, clWindowFrame32, blendReplace,
                         blendReplace);
    if (IsValidIndex(FActiveIndex)) {
        layoutTabs();
        // Tabs left of the active one are drawn rightward and those right of it leftward, so each
        // covers the neighbour farther from the active tab, which comes last and lies on top. The
        // marks overwrite each other in the same order, so a click finds the tab that is seen
        // there.
        for (int32_t i = 0; i < FActiveIndex; ++i)
            if (FItems[size_t(i)]->Display) drawTab(i, false);
        for (int32_t i = TabCount() - 1; i > FActiveIndex; --i)
            if (FItems[size_t(i)]->Display) drawTab(i, false);
        drawTab(FActiveIndex, true);
    }
    update();
}

void TGraphicTabControl::paintEvent(QPaintEvent*) {
    if (!FImage.Prepared()) return;
    QPainter painter(this);
    FImage.Draw(painter, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

void TGraphicTabControl::resizeEvent(QResizeEvent*) {
    // At least one pixel each way, so a collapsed control still asks for a valid picture size.
    FImage.SetSize(std::max(width(), 1), std::max(height(), 1));
    FTabHit.SetSize(std::max(width(), 1), std::max(height(), 1));
    Rebuild();
}

void TGraphicTabControl::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isUsableControl(this)) return;
    const QPoint p = e->position().toPoint();
    const TColor32 hit = FTabHit.GetPixelClamped(p.x(), p.y());
    // Zero alpha means the click missed every tab; the index is checked against the list before it
    // is used.
    if (hit.A != 0 && IsValidIndex(hit.R)) setActiveIndex(hit.R);
}

// ---- drop-down menu button ----

TDropDownMenu::TDropDownMenu(QWidget* parent) : QWidget(parent) {
    resize(11, 11);
}

void TDropDownMenu::Popup() {
    if (!PopupMenu) return;
    // The menu opens at the button's lower left corner, in screen coordinates.
    const QPoint p = mapToGlobal(QPoint(0, height()));
    FDown = true;
    // An action run from the menu may delete this button. The guarded pointer is then null, and no
    // member is touched after the call.
    QPointer<TDropDownMenu> alive(this);
    execPopupMenu(*PopupMenu, p, TRect{0, 0, 0, 0});
    if (!alive) return;
    FDown = false;
    FGlyphState = gsNone;
    update();
}

void TDropDownMenu::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Filled first, so a plain button face remains when there is no appearance manager or arrow
    // picture.
    painter.fillRect(rect(), sysColor(COLOR_BTNFACE));
    const TAppearanceManager* am = appearanceManager();
    if (!am) return;
    const TMemoryGraphic& arrow = am->GetArrowImage(1, FGlyphState);
    if (!arrow.Prepared()) return;
    // Blend the arrow over the button face in a picture of the button.
    TMemoryGraphic face(width(), height(), clBtnFace32);
    face.Clear();
    face.BlendImage(0, 0, arrow.Width(), arrow.Height(), arrow, 0, 0, lerpChannel, blendKeep);
    face.Draw(painter, 0, 0, face.Width(), face.Height(), 0, 0);
}

void TDropDownMenu::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) {
        if (!isEnabled())
            FGlyphState = gsDisabled;
        else
            FGlyphState = rect().contains(mapFromGlobal(QCursor::pos())) ? gsActive : gsNone;
        update();
    }
    QWidget::changeEvent(e);
}

void TDropDownMenu::enterEvent(QEnterEvent*) {
    if (!hoverEnter(this)) return;
    FGlyphState = gsActive;
    update();
}

void TDropDownMenu::leaveEvent(QEvent*) {
    if (!hoverExit(this)) return;
    FGlyphState = gsNone;
    update();
}

void TDropDownMenu::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && isUsableControl(this)) Popup();
}

// ---- path label ----

TPathLabel::TPathLabel(QWidget* parent) : QLabel(parent) {
    // Keeps a path that happens to look like markup from being shown as rich text.
    setTextFormat(Qt::PlainText);
    setPath(QString());
}

QString TPathLabel::Caption() const {
    return FModified ? FPath + "*" : FPath;
}

void TPathLabel::setPath(const QString& p) {
    FPath = p;
    // The label's own text holds the full caption, while paintEvent draws the shortened one from
    // ShownText.
    setText(Caption());
    update();
}

void TPathLabel::setModified(bool v) {
    FModified = v;
    setText(Caption());
    update();
}

QString TPathLabel::ShownText() const {
    // The path gives way in the middle; the modified mark always shows.
    const QFontMetrics fm(font());
    const QString mark = FModified ? QStringLiteral("*") : QString();
    // The mark's width is set aside first: with 200 pixels and a mark of 6, the path gets 194. In
    // a very narrow label the room stops at 0.
    const int32_t room = std::max(0, contentsRect().width() - fm.horizontalAdvance(mark));
    return fm.elidedText(FPath, Qt::ElideMiddle, room) + mark;
}

// Replaces QLabel's painting, so the colour for the disabled state is chosen here.
void TPathLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, ShownText());
}
