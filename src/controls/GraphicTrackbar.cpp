/*
 * Draws sliders and dials into a memory image and turns mouse points into a position from 0 to 1.
 * The free functions hold the geometry, the shared picture and the pixel work for icons; the base
 * widget holds the position, the events and the image, and its subclasses fill the image in
 * Redraw. A change of state runs Redraw first and then update or repaint, because paintEvent only
 * copies the finished image. Positions set by code pass through the in-filter, while a press or
 * drag sets the position directly, and both end in OnChange.
 */
#include "controls/GraphicTrackbar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls/Appearance.h"
#include "controls/Hover.h"
#include "image/Numeric.h"

namespace {

constexpr double kPi = std::numbers::pi;

float clamp01(float p) {
    return p <= 0 ? 0.0f : (p >= 1 ? 1.0f : p);
}

} // namespace

// The rectangle depends on size, orientation and labelling, so it has to be computed again when
// one of them changes. A vertical bar 20 wide gets l = 6 and covers 6 to 14; a dial gets a square
// fitted to the shorter side.
TRect trackbarInnerRect(TGraphicTrackbarOrientation o, int32_t W, int32_t H, bool labeled) {
    switch (o) {
    case gtHorizontal:
        return labeled ? TRect{3, 0, 3 + (W - 10), H - 5} : TRect{3, 0, 3 + (W - 6), 8};
    case gtVertical: {
        int32_t l = (W - 8) / 2;
        return TRect{l, 2, l + 8, 2 + (H - 4)};
    }
    default: {
        int32_t side = std::min(W, H) - 2;
        return TRect{1, 1, 1 + side, 1 + side};
    }
    }
}

// The inverse of the drawing: a change to the bar's insets or a dial's starting angle has to be
// made on both sides.
float trackbarPointToPosition(TGraphicTrackbarOrientation o, TGraphicTrackbarAlignRot align, int32_t W,
                              int32_t H, int32_t X, int32_t Y, int32_t leftInset) {
    if (o == gtHorizontal) {
        // With W = 109 and no inset the scale is 100 pixels from X = 3, so X = 53 gives 0.5.
        // Points before the start give 0 and points at or past the end give 1.
        int32_t w = W - 9 - leftInset, x = X - (3 + leftInset);
        if (w < 1 || x < 1) return 0;
        return w > x ? float(x) / float(w) : 1.0f;
    }
    if (o == gtVertical) {
        int32_t h = H - 7, y = Y - 3;
        // Vertical bars grow upward: with H = 107 the scale is 100 pixels, and Y = 28 gives (100 -
        // 25) / 100 = 0.75. A point above the scale, or a control too low to have one, gives 1.
        if (h >= 1 && y > 0) return h <= y ? 0.0f : float(h - y) / float(h);
        return 1;
    }
    // Both dials measure the same way.
    double dx = X - W / 2.0, dy = Y - H / 2.0;
    // Both differences are negated, so angle 0 points left and the angle grows clockwise on the
    // screen, the same convention the dial's hand is drawn with.
    double a = std::atan2(-dy, -dx);
    // Tied to the table in drawTrackbarPicture: for each alignment the two shifts add up to half a
    // turn either way, which the 0.5 below cancels. For entry 0, a point straight left has angle 0
    // and gives -0.25 + 0.5 = 0.25.
    static const double shift[4] = {-kPi / 2, kPi, kPi / 2, 0};
    a += shift[align & 3];
    // The shifts can carry the result outside 0..1, so it is wrapped by whole turns. Exactly 1 is
    // left as 1 and not folded to 0.
    double p = a / (2 * kPi) + 0.5;
    while (p < 0) p += 1;
    while (p > 1) p -= 1;
    return float(p);
}

void drawTrackbarPicture(TMemoryGraphic& img, TGraphicTrackbarOrientation o, TGraphicTrackbarAlignRot align,
                         const TRect& inner, float position, bool centerLine) {
    TAppearanceManager* am = appearanceManager();
    const int32_t W = img.Width(), H = img.Height();
    if (o == gtHorizontal || o == gtVertical) {
        img.DrawRectangle(inner, 1, clBtnShadow32, clBtnHighlight32, blendReplace, blendReplace);
        // The dark frame sits one pixel inside the shadow and highlight edge, and the centre line
        // is confined to this smaller rectangle.
        const TRect frame{inner.x0 + 1, inner.y0 + 1, inner.x1 - 1, inner.y1 - 1};
        img.DrawRectangle(frame, 1, clWindowFrame32, blendReplace, blendReplace);
        if (o == gtHorizontal) {
            if (centerLine) {
                int32_t x = (inner.x0 + inner.x1) / 2;
                img.FillRectangle(TRect{x, frame.y0, x + 1, frame.y1}, clWindowFrame32, blendReplace,
                                  blendReplace);
            }
            // Without an appearance manager the bar is drawn with no thumb.
            if (am) {
                const TMemoryGraphic& thumb = am->GetPosImage(1);
                // The thumb travels over the whole image width less its own, so it stays within
                // the image at both ends: W = 109 and a thumb of 9 at 0.5 give x = 50.
                int32_t x = int32_t((W - thumb.Width()) * position + 0.5f);
                img.BlendImage(x, 2, thumb.Width(), thumb.Height(), thumb, 0, 0, lerpChannel, blendKeep);
            }
        } else {
            if (centerLine) {
                int32_t y = (inner.y0 + inner.y1) / 2;
                img.FillRectangle(TRect{frame.x0, y, frame.x1, y + 1}, clWindowFrame32, blendReplace,
                                  blendReplace);
            }
            if (am) {
                const TMemoryGraphic& thumb = am->GetPosImage(7);
                // Uses 1 - position because y grows downward while the value grows upward.
                int32_t y = int32_t((H - thumb.Height()) * (1 - position) + 0.5f);
                img.BlendImage((W - 10) / 2, y, thumb.Width(), thumb.Height(), thumb, 0, 0, lerpChannel,
                               blendKeep);
            }
        }
        return;
    }
    img.DrawCircle(TPoint{inner.x0, inner.y0}, inner.x1 - inner.x0, 1, clWindowFrame32, lerpChannel,
                   blendKeep);
    // Position 0 points down, left, up or right for entries 0 to 3, and the hand turns clockwise
    // from there. The mask keeps the index within the four entries.
    static const double shift[4] = {-kPi / 2, 0, kPi / 2, kPi};
    const double b = 2 * kPi * position + shift[align & 3];
    // The hand stops 2 pixels short of the nearer edge, measured from the centre of the image.
    const float cx = W / 2.0f, cy = H / 2.0f, r = std::min(cx, cy) - 2;
    img.DrawLine(TPointSingle{cx, cy}, TPointSingle{float(cx - std::cos(b) * r), float(cy - std::sin(b) * r)},
                 clWindowFrame32, lerpChannel, blendKeep);
}

// ---- images from files ----

namespace {

enum TPngTransparency { ptNone, ptBit, ptPartial };

TPngTransparency transparencyOf(const QImage& png) {
    if (!png.hasAlphaChannel()) return ptNone;
    // A palette image carries its transparency as whole colours.
    QImage::Format f = png.format();
    // Tested after hasAlphaChannel, so an indexed image without transparency counts as ptNone and
    // can still be copied.
    if (f == QImage::Format_Indexed8 || f == QImage::Format_Mono || f == QImage::Format_MonoLSB) return ptBit;
    return ptPartial;
}

// Calls put for each destination and source pixel of the block. It returns false, with nothing
// written, for an unprepared target, a null image or a block that clipBlock rejects.
template <class Put>
bool eachPngPixel(TMemoryGraphic& dst, int32_t DX, int32_t DY, int32_t W, int32_t H, int32_t SX, int32_t SY,
                  const QImage& png, Put put) {
    if (!dst.Prepared() || png.isNull()) return false;
    // Has to come before the loops, which address both images with no range check of their own.
    if (!clipBlock(dst.Width(), dst.Height(), DX, DY, W, H, png.width(), png.height(), SX, SY)) return false;
    // This format has 32 bits per pixel and colours not multiplied by alpha, which is what the
    // cast to TColor32 and the blend in blendPngRect depend on.
    const QImage src = png.convertToFormat(QImage::Format_ARGB32);
    for (int32_t j = 0; j < H; ++j) {
        const auto* s = reinterpret_cast<const TColor32*>(src.constScanLine(SY + j)) + SX;
        TColor32* d = dst.Seek(DX, DY + j);
        for (int32_t i = 0; i < W; ++i) put(d[i], s[i]);
    }
    return true;
}

} // namespace

bool blendPngRect(TMemoryGraphic& dst, int32_t DX, int32_t DY, int32_t W, int32_t H, int32_t SX, int32_t SY,
                  const QImage& png) {
    switch (transparencyOf(png)) {
    case ptBit:
        // Palette transparency is not blended: nothing is drawn and the caller gets false.
        return false;
    case ptNone:
        return copyPngRect(dst, DX, DY, W, H, SX, SY, png);
    case ptPartial:
        break;
    }
    // Ordinary source-over mixing per channel: alpha 128 with 255 over 0 gives 128. The target's
    // alpha is left alone, so an opaque picture stays opaque.
    return eachPngPixel(dst, DX, DY, W, H, SX, SY, png, [](TColor32& d, TColor32 s) {
        const uint32_t a = s.A;
        d.B = uint8_t(div255(d.B * (255 - a) + s.B * a));
        d.G = uint8_t(div255(d.G * (255 - a) + s.G * a));
        d.R = uint8_t(div255(d.R * (255 - a) + s.R * a));
    });
}

bool copyPngRect(TMemoryGraphic& dst, int32_t DX, int32_t DY, int32_t W, int32_t H, int32_t SX, int32_t SY,
                 const QImage& png) {
    // Only an image with partial transparency passes its alpha on; for the others the target keeps
    // its own.
    const bool copyAlpha = transparencyOf(png) == ptPartial;
    return eachPngPixel(dst, DX, DY, W, H, SX, SY, png, [copyAlpha](TColor32& d, TColor32 s) {
        d.B = s.B;
        d.G = s.G;
        d.R = s.R;
        if (copyAlpha) d.A = s.A;
    });
}

bool fillCheckerRect(TMemoryGraphic& dst, const TRect& r, int32_t cx, int32_t cy, TBlendProc blendRGB,
                     TBlendProc blendA, TColor32 colorA, TColor32 colorB) {
    return dst.FillCheckBoard(r, TSize{cx, cy}, colorA, colorB, blendRGB, blendA);
}

// ---- the common machinery ----

TTrackbarBase::TTrackbarBase(QWidget* parent, bool labeled)
    : QWidget(parent), FImage(4, 4, clBtnFace32), FLabeled(labeled) {
    // Qt then does not clear the background before painting, so paintEvent must cover the whole
    // widget, which is why the image follows the widget's size.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTrackbarBase::SetOrientation(TGraphicTrackbarOrientation o) {
    if (o == FOrientation) return;
    FOrientation = o;
    // Redraw reads FInnerRect, so the rectangle for the new orientation must be in place first.
    FInnerRect = trackbarInnerRect(o, width(), height(), FLabeled);
    Redraw();
    update();
}

void TTrackbarBase::SetAlignRot(TGraphicTrackbarAlignRot a) {
    if (a == FAlignRot) return;
    FAlignRot = a;
    Redraw();
    update();
}

void TTrackbarBase::setCenterLine(bool v) {
    if (v == FCenterLine) return;
    FCenterLine = v;
    Redraw();
    update();
}

void TTrackbarBase::SetPosition(float p) {
    p = clamp01(p);
    // The filter runs after the clamp and before the comparison, so a value it snaps back to the
    // current position causes neither a redraw nor an event.
    if (OnInFilter) OnInFilter(*this, p);
    if (p == FPosition) return;
    FPosition = p;
    Redraw();
    // Repaint paints at once, where update would wait for the event loop, so the new position is
    // on screen before OnChange runs.
    repaint();
    DoChange();
}

float TTrackbarBase::GetPosition() const {
    // The filter works on a copy, so FPosition keeps the unfiltered value that the drawing uses.
    float p = FPosition;
    if (OnOutFilter) OnOutFilter(const_cast<TTrackbarBase&>(*this), p);
    return p;
}

void TTrackbarBase::DoChange() {
    if (OnChange) OnChange(*this);
}

// Unlike SetPosition it does not compare with the old value, so each followed mouse point raises
// OnChange even if the position stays the same.
void TTrackbarBase::followPoint(const QPoint& p) {
    // Set directly: the in-filter is for positions from outside.
    FPosition = clamp01(
        trackbarPointToPosition(FOrientation, FAlignRot, width(), height(), p.x(), p.y(), LeftInset()));
    Redraw();
    repaint();
    DoChange();
}

void TTrackbarBase::paintEvent(QPaintEvent*) {
    if (!FImage.Prepared()) return;
    QPainter painter(this);
    FImage.Draw(painter, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

void TTrackbarBase::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (width() == FImage.Width() && height() == FImage.Height()) return;
    FInnerRect = trackbarInnerRect(FOrientation, width(), height(), FLabeled);
    // The image is kept at least 4 by 4 even when the widget is smaller or has no size yet.
    FImage.SetSize(std::max(width(), 4), std::max(height(), 4));
    Redraw();
    update();
}

void TTrackbarBase::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::EnabledChange) {
        Redraw();
        update();
    }
}

void TTrackbarBase::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isUsableControl(this)) return QWidget::mousePressEvent(e);
    FDown = true;
    if (FocusControl) FocusControl->setFocus(Qt::MouseFocusReason);
    // The position jumps to the pressed point at once, without waiting for a move.
    followPoint(e->position().toPoint());
}

void TTrackbarBase::mouseMoveEvent(QMouseEvent* e) {
    QWidget::mouseMoveEvent(e);
    // The call to hoverEnter stands first so that it runs on moves without a button too; with the
    // operands swapped it would be skipped unless a drag is on.
    if (hoverEnter(this, false) && FDown) followPoint(e->position().toPoint());
}

void TTrackbarBase::mouseReleaseEvent(QMouseEvent* e) {
    QWidget::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton) FDown = false;
}

// ---- plain slider ----

TGraphicTrackbar::TGraphicTrackbar(QWidget* parent) : TTrackbarBase(parent, false) {}

void TGraphicTrackbar::Redraw() {
    FImage.Clear();
    drawTrackbarPicture(FImage, FOrientation, FAlignRot, FInnerRect, FPosition, FCenterLine);
}

// ---- labelled slider ----

TLabeledGraphicTrackbar::TLabeledGraphicTrackbar(QWidget* parent) : TTrackbarBase(parent, true) {
    // Alpha is forced to 255 because fills blend by the colour's alpha, and this one has to cover
    // what is beneath it completely.
    FInnerRectBgColor = color32(clBtnFace32.B, clBtnFace32.G, clBtnFace32.R, 255);
    FGradationType = GradHorizontal; // so that the setter below derives the corners
    setGradationType(GradVertical);
    // Without tracking Qt sends moves only while a button is down, and the icon test in
    // mouseMoveEvent needs the others as well.
    setMouseTracking(true);
}

void TLabeledGraphicTrackbar::Repaint() {
    Redraw();
    repaint();
}

void TLabeledGraphicTrackbar::setLabelAlign(TLabelAlign a) {
    if (a == FLabelAlign) return;
    FLabelAlign = a;
    FLabelFormat = (FLabelFormat & ~DT_RIGHT) | (a == laRight ? DT_RIGHT : 0);
    Repaint();
}

void TLabeledGraphicTrackbar::setIconImage(const QImage& icon) {
    // A deep copy, so the widget does not depend on pixel memory that the caller's image may only
    // refer to.
    FPngIcon = icon.copy();
    Repaint();
}

bool TLabeledGraphicTrackbar::HasIconImage() const {
    return !FPngIcon.isNull() && FPngIcon.width() >= 1 && FPngIcon.height() > 0;
}

void TLabeledGraphicTrackbar::setMinimumWidth(int32_t w) {
    // Limited by the width the widget has at the time of the call, so the result depends on
    // whether it has been sized yet.
    w = std::clamp(w, 0, std::max(width(), 0));
    if (w == FMinimumWidth) return;
    FMinimumWidth = w;
    Repaint();
}

void TLabeledGraphicTrackbar::setBarColor1(TColor32 c) {
    if (c.all == FBarColor1.all) return;
    FBarColor1 = c;
    Repaint();
}

void TLabeledGraphicTrackbar::setBarColor2(TColor32 c) {
    if (c.all == FBarColor2.all) return;
    FBarColor2 = c;
    Repaint();
}

// The corner colours are derived only here, so it does its work for an unchanged type too, and new
// bar colours reach the corners with the next call. GradHorizontal runs from top to bottom, any
// other type from left to right.
void TLabeledGraphicTrackbar::setGradationType(TGradationType g) {
    FGradationType = g;
    if (g == GradHorizontal) {
        FTopLeftColor = FTopRightColor = FBarColor1;
        FBottomLeftColor = FBottomRightColor = FBarColor2;
    } else {
        FTopLeftColor = FBottomLeftColor = FBarColor1;
        FTopRightColor = FBottomRightColor = FBarColor2;
    }
    Repaint();
}

void TLabeledGraphicTrackbar::setDrawType(TQsTrackbarType t) {
    if (t == FType) return;
    FType = t;
    Repaint();
}

void TLabeledGraphicTrackbar::setCaption(const QString& s) {
    if (s == FCaption) return;
    FCaption = s;
    Repaint();
}

// The base passes this to trackbarPointToPosition, so the mouse scale starts after the icon and
// the minimum part of the bar. With an icon and a minimum of 20 it is 36.
int32_t TLabeledGraphicTrackbar::LeftInset() const {
    return FMinimumWidth + (HasIconImage() ? 16 : 0);
}

bool TLabeledGraphicTrackbar::onIcon(int32_t X) const {
    return HasIconImage() && X <= FPngIcon.width();
}

void TLabeledGraphicTrackbar::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && onIcon(e->position().toPoint().x())) {
        // A press on the icon neither starts a drag nor moves the bar, and it is not handed to the
        // base class.
        FDown = false;
        return;
    }
    TTrackbarBase::mousePressEvent(e);
}

void TLabeledGraphicTrackbar::mouseMoveEvent(QMouseEvent* e) {
    // Set before the base handler runs, because a drag redraws in there and the drawing reads this
    // flag.
    FIsCursorEnter = FDown || onIcon(e->position().toPoint().x());
    TTrackbarBase::mouseMoveEvent(e);
}

void TLabeledGraphicTrackbar::enterEvent(QEnterEvent* e) {
    TTrackbarBase::enterEvent(e);
    FIsCursorEnter = true;
    Repaint();
}

void TLabeledGraphicTrackbar::leaveEvent(QEvent* e) {
    TTrackbarBase::leaveEvent(e);
    // Siblings are sent a leave on every hovered move; only a change redraws.
    if (!FIsCursorEnter) return;
    FIsCursorEnter = false;
    Repaint();
}

void TLabeledGraphicTrackbar::Redraw() {
    FImage.Clear();
    if (FOrientation == gtHorizontal)
        drawHorizontal();
    else
        drawTrackbarPicture(FImage, FOrientation, FAlignRot, FInnerRect, FPosition, FCenterLine);
}

void TLabeledGraphicTrackbar::drawHorizontal() {
    TRect R = FInnerRect;
    // A control this small is left with the cleared image only; the limits correspond to a width
    // of 23 and a height of 21.
    if (R.x1 < 16 || R.y1 < 16) return;
    // The picture stays opaque: colours blend by their alpha, alpha stays.
    auto fill = [&](const TRect& r, TColor32 c) { FImage.FillRectangle(r, c, lerpChannel, blendKeep); };
    fill(R, FInnerRectBgColor);
    const int32_t rightBeforeIcon = R.x1;
    if (HasIconImage()) {
        // Takes the middle 16 by 16 pixels without scaling: a 48 pixel icon is read from offset
        // 16. The bar then starts 16 pixels further right.
        blendPngRect(FImage, 0, 1, 16, 16, (FPngIcon.width() - 16) / 2, (FPngIcon.height() - 16) / 2,
                     FPngIcon);
        R.x0 += 16;
    }
    FImage.DrawRectangle(R, 1, clWindowFrame32, lerpChannel, blendKeep);
    // Type1 wipes the upper half of the frame, leaving an outline around the lower half only; its
    // bar therefore starts at the top row, while the other types start below the frame line.
    if (FType == Type1) fill(TRect{R.x0, R.y0, R.x1, (R.y0 + R.y1) / 2}, FInnerRectBgColor);
    TRect B{R.x0 + 1, R.y0, R.x1 - 1, R.y1 - 1};
    if (FType != Type1) B.y0 += 1;
    // The bar is painted over its full width first and the part beyond the position is covered
    // afterwards. The gradient thus keeps its scale, and moving the position uncovers more of it
    // instead of stretching it.
    if (FType == Type3)
        fillCheckerRect(FImage, B, 2, 1, lerpChannel, blendKeep, FBarColor2, FBarColor1);
    else
        FImage.FillRectangle(B, FTopLeftColor, FTopRightColor, FBottomRightColor, FBottomLeftColor,
                             lerpChannel, blendKeep);
    const int32_t bw = B.x1 - B.x0;
    // The position spreads over what the minimum leaves free: with bw = 100, a minimum of 20 and
    // position 0.5, the bar ends 20 + 40 = 60 pixels from B.x0. At position 0 the minimum part is
    // still shown.
    const int32_t x = B.x0 + FMinimumWidth + int32_t(std::floor((bw - FMinimumWidth) * FPosition + 0.5f));
    fill(TRect{x, B.y0, B.x1, B.y1}, FInnerRectBgColor);
    // An empty bar gets no light top row and no dark bottom row.
    if (B.x0 < x) {
        fill(TRect{B.x0, B.y0, x, B.y0 + 1}, color32(255, 255, 255, 128));
        fill(TRect{B.x0, B.y1 - 1, rightBeforeIcon, B.y1}, color32(0, 0, 0, 40));
    }
    // While hovered or dragged the end of the bar is a two pixel handle around x; otherwise it is
    // a faint line, left out when the bar is empty.
    if (FIsCursorEnter)
        fill(TRect{x - 1, B.y0 + 1, x + 1, B.y1}, clHighlight32);
    else if (x > B.x0)
        fill(TRect{x, B.y0, x + 1, B.y1 - 1}, color32(192, 192, 192, 128));
    // Drawn after the bar so that the caption stays readable over it. R has already been moved
    // past the icon, so the text starts there as well.
    TRect text{R.x0 + 3, R.y0, R.x1 - 3, R.y1};
    FImage.DrawText(FCaption, text, font(), clMenuText32, FLabelFormat);
    if (FCenterLine) {
        // The centre mark is a tick in the lowest third of the frame, 10 pixels for a height of
        // 30.
        const int32_t cx = (R.x0 + R.x1) / 2 - 1, h = R.y1 - R.y0;
        fill(TRect{cx, R.y1 - h / 3, cx + 1, R.y1}, clWindowFrame32);
    }
}
