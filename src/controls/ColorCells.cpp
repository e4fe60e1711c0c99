/*
 * Draws two kinds of colour swatch widget into an off-screen picture and turns mouse presses into
 * colour changes. The colour setters that notify compare the new value with the stored one and end
 * in changed(), which calls the listener before the picture is redrawn and painted. Painting only
 * copies the finished picture, so whatever alters the look has to run UpdateImage() first. In the
 * twin cell the status flags choose between committed and pick-up colours, and the active part
 * chooses the swatch that the general colour calls address.
 */
#include "controls/ColorCells.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "controls/Appearance.h"
#include "controls/ColorPickerDlg.h"

namespace {

TColorPickerValue white() {
    return rgbToPickerColor({1, 1, 1});
}

// Does not check for inversion; the minimum picture sizes in the UpdateImage() methods, 6 and 8
// pixels, leave at least 2 pixels inside both frames.
TRect shrunk(const TRect& r, int32_t d) {
    return {r.x0 + d, r.y0 + d, r.x1 - d, r.y1 - d};
}

} // namespace

// ---- the common base ----

TCustomColorCell::TCustomColorCell(QWidget* parent) : QWidget(parent), FImage(clBlack32) {
    // The picture covers the whole widget, so Qt need not erase the background before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// OnChange comes first, so a colour that the handler sets is included in the redraw that follows.
// During the call the picture is still the old one.
void TCustomColorCell::changed() {
    if (OnChange) OnChange(*this);
    UpdateImage();
    repaint();
}

void TCustomColorCell::SetSelectColor(const TColorPickerValue& v) {
    // A result of 1, where only the space differs, also counts as a change.
    if (comparePickerValues(FSelectColor.GetColor(), v) == 0) return;
    FSelectColor.SetColor(v);
    changed();
}

void TCustomColorCell::SetPickupColor(const TColorPickerValue& v) {
    if (comparePickerValues(FPickupColor.GetColor(), v) == 0) return;
    FPickupColor.SetColor(v);
    changed();
}

void TCustomColorCell::resizeEvent(QResizeEvent*) {
    UpdateImage();
}

void TCustomColorCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (FImage.Prepared()) FImage.Draw(p, 0, 0, width(), height(), 0, 0);
}

// ---- picker cell ----

TPickerColorCell::TPickerColorCell(QWidget* parent) : TCustomColorCell(parent) {
    // The base constructor cannot do this, as a virtual call there would not reach this class's
    // override.
    UpdateImage();
}

void TPickerColorCell::SetInitialColor(const TColorPickerValue& v) {
    if (comparePickerValues(FInitialColor.GetColor(), v) == 0) return;
    FInitialColor.SetColor(v);
    UpdateImage();
    repaint();
}

void TPickerColorCell::setDrawInitialColor(bool v) {
    if (v == FDrawInitialColor) return;
    FDrawInitialColor = v;
    UpdateImage();
    repaint();
}

void TPickerColorCell::UpdateImage() {
    const int32_t w = std::max(6, width()), h = std::max(6, height());
    if (FImage.Width() != w || FImage.Height() != h) FImage.SetSize(w, h);
    TRect r{0, 0, w, h};
    FImage.DrawRectangle(r, 1, clBtnShadow32, clBtnHighlight32, blendReplace, blendReplace);
    r = shrunk(r, 1);
    FImage.DrawRectangle(r, 1, clWindowFrame32, blendReplace, blendReplace);
    r = shrunk(r, 1);
    if (FDrawInitialColor) {
        // With h = 25, d is 10: the initial colour spans y 2 to 13 and the selected colour 12 to
        // 23. The later fill wins the shared row, so an odd height leaves no gap.
        const int32_t d = (h - 4) / 2;
        r.y1 -= d;
        FImage.FillRectangle(r, colorManagerToColor32(FInitialColor), blendReplace, blendReplace);
        r.y0 += d;
        r.y1 += d;
    }
    FImage.FillRectangle(r, colorManagerToColor32(FSelectColor), blendReplace, blendReplace);
    // Comes last so that it blends over the frames and both colours.
    if (!isEnabled()) FImage.FillRectangle({0, 0, w, h}, clBtnFaceTwoThirds32, lerpChannel, blendReplace);
}

TPickerColorCellPart TPickerColorCell::GetPartFromPoint(QPoint p) const {
    if (p.x() < 2 || p.x() > width() - 2 || p.y() < 2 || p.y() > height() - 2) return pccNonClient;
    // Half the height is the split that UpdateImage() draws: 2 + (25 - 4) / 2 and 25 / 2 are both
    // 12.
    return FDrawInitialColor && p.y() < height() / 2 ? pccInitialColor : pccSelectColor;
}

void TPickerColorCell::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    if (OnMouseDown) OnMouseDown(*this, p);
    if (!FCallPickerDialog || GetPartFromPoint(p) == pccNonClient) return;
    // The dialog edits a copy, so a false result leaves the cell's colour untouched.
    TColorPickerValue v = GetSelectColor();
    if (colorPickerDialog(v, this)) SetSelectColor(v);
}

void TPickerColorCell::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The disabled look is part of the picture, so repainting alone would copy the old state.
    if (e->type() != QEvent::EnabledChange) return;
    UpdateImage();
    update();
}

// ---- twin cell ----

TTwinColorCell::TTwinColorCell(QWidget* parent) : TCustomColorCell(parent) {
    FImage.setColor(clBtnFace32);
    FBackgroundColor.SetColor(white());
    FBGPickupColor.SetColor(white());
    UpdateImage();
}

TColorPickerValue TTwinColorCell::ForegroundColor() const {
    return (FStatus & tccsPickupForegroundColor) ? FPickupColor.GetColor() : FSelectColor.GetColor();
}

void TTwinColorCell::setForegroundColor(const TColorPickerValue& v) {
    // The base setter is named explicitly: a plain SetSelectColor() would reach this class's
    // override and recurse endlessly while the foreground is active.
    if (FStatus & tccsPickupForegroundColor)
        SetPickupColor(v);
    else
        TCustomColorCell::SetSelectColor(v);
}

TColorPickerValue TTwinColorCell::BackgroundColor() const {
    return (FStatus & tccsPickupBackgroundColor) ? FBGPickupColor.GetColor() : FBackgroundColor.GetColor();
}

void TTwinColorCell::setBackgroundColor(const TColorPickerValue& v) {
    TColorManager& m = (FStatus & tccsPickupBackgroundColor) ? FBGPickupColor : FBackgroundColor;
    if (comparePickerValues(m.GetColor(), v) == 0) return;
    m.SetColor(v);
    changed();
}

// Every active part but the background counts as the foreground, including tccNonClient while
// activation is off. GetSelectColor() follows the same rule.
void TTwinColorCell::SetSelectColor(const TColorPickerValue& v) {
    if (FActivePart == tccBackgroundColor)
        setBackgroundColor(v);
    else
        setForegroundColor(v);
}

TColorPickerValue TTwinColorCell::GetSelectColor() const {
    return FActivePart == tccBackgroundColor ? BackgroundColor() : ForegroundColor();
}

// While a pick-up runs for this part, the swatch goes on showing the pick-up colour, and ending
// the pick-up overwrites the value stored here.
void TTwinColorCell::SetSelectColors(float A1, float A2, float A3, TColorPickerSpace space) {
    (FActivePart == tccBackgroundColor ? FBackgroundColor : FSelectColor).SetValues(space, A1, A2, A3);
    changed();
}

void TTwinColorCell::ExchangeColors() {
    const TColorPickerValue fg = FSelectColor.GetColor();
    FSelectColor.SetColor(FBackgroundColor.GetColor());
    FBackgroundColor.SetColor(fg);
    changed();
}

void TTwinColorCell::setActivePart(TTwinColorCellPart p) {
    if (!FActivate || p == FActivePart || p == tccNonClient) return;
    FActivePart = p;
    if (OnActivePartChange) OnActivePartChange(*this);
    UpdateImage();
    repaint();
}

void TTwinColorCell::setActivate(bool v) {
    if (v == FActivate) return;
    // Stored before setActivePart() is called, since that returns at once while FActivate is
    // false.
    FActivate = v;
    if (!v)
        FActivePart = tccNonClient;
    else if (FActivePart == tccNonClient)
        setActivePart(tccForegroundColor);
}

// Starting a pick-up replaces the whole status, so an earlier one still running loses its flag and
// is not committed here.
void TTwinColorCell::commitPickups() {
    if (FStatus & tccsPickupForegroundColor) FSelectColor.SetColor(FPickupColor.GetColor());
    if (FStatus & tccsPickupBackgroundColor) FBackgroundColor.SetColor(FBGPickupColor.GetColor());
}

void TTwinColorCell::EndPickupForeground() {
    // Must precede clearing the flag, which commitPickups() tests. With no pick-up running nothing
    // is copied, yet OnChange still fires.
    commitPickups();
    FStatus &= ~uint32_t(tccsPickupForegroundColor);
    changed();
}

void TTwinColorCell::EndPickupBackground() {
    commitPickups();
    FStatus &= ~uint32_t(tccsPickupBackgroundColor);
    changed();
}

TTwinColorCellPart TTwinColorCell::GetPartFromPoint(QPoint p) const {
    const int32_t W = width(), H = height(), a = W / 3, b = H / 3;
    auto in = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        return p.x() >= x && p.x() < x + w && p.y() >= y && p.y() < y + h;
    };
    // In a 30 by 30 cell the foreground takes 0 to 19 on both axes, the background 10 to 29, and
    // the exchange corner x 20 to 29, y 0 to 9. The foreground is tested first because it lies on
    // top in the overlap.
    if (in(0, 0, W - a, H - b)) return tccForegroundColor;
    if (in(a, b, W - a, H - b)) return tccBackgroundColor;
    if (in(W - a, 0, a, b)) return tccExchangeColor;
    return tccNonClient;
}

void TTwinColorCell::UpdateImage() {
    const int32_t w = std::max(8, width()), h = std::max(8, height());
    if (FImage.Width() != w || FImage.Height() != h) FImage.SetSize(w, h);
    FImage.setColor(clBtnFace32);
    FImage.Clear();
    const int32_t a = w / 3, b = h / 3;
    auto swatch = [&](TRect r, bool active, TColor32 fill) {
        FImage.DrawRectangle(r, 1, active ? clHighlight32 : clGrayText32, blendReplace, blendKeep);
        FImage.DrawRectangle(shrunk(r, 1), 1, active ? clHighlightText32 : clBtnFace32, blendReplace,
                             blendKeep);
        FImage.FillRectangle(shrunk(r, 2), fill, blendReplace, blendKeep);
    };
    // The background goes first so that the foreground swatch covers it where they overlap.
    swatch({a, b, w, h}, FActivePart == tccBackgroundColor, pickerColorToColor32(BackgroundColor(), 255));
    swatch({0, 0, w - a, h - b}, FActivePart == tccForegroundColor,
           pickerColorToColor32(ForegroundColor(), 255));
    TAppearanceManager* am = appearanceManager();
    // The arrow needs a corner of 11 by 11 pixels, so it appears from a cell size of 33 by 33.
    if (am && a >= 11 && b >= 11) {
        const TMemoryGraphic& arrow = am->GetArrowImage(5, gsNone);
        FImage.BlendImage(w - arrow.Width(), 0, arrow.Width(), arrow.Height(), arrow, 0, 0, lerpChannel,
                          blendKeep);
    }
}

void TTwinColorCell::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    const TTwinColorCellPart part = GetPartFromPoint(p);
    if (part == tccForegroundColor || part == tccBackgroundColor)
        setActivePart(part);
    else if (part == tccExchangeColor)
        ExchangeColors();
    // Runs after the part was activated or the colours swapped, so the handler sees the new state.
    if (OnMouseDown) OnMouseDown(*this, p);
}

void TTwinColorCell::mouseDoubleClickEvent(QMouseEvent* e) {
    // The first press of the double click already did the press's work.
    if (e->button() != Qt::LeftButton) return;
    if (GetPartFromPoint(e->position().toPoint()) != FActivePart) return;
    TColorPickerValue v = GetSelectColor();
    if (colorPickerDialog(v, this)) SetSelectColor(v);
}
