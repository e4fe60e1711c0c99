/*
 * Shows a gamma value as a filled curve and lets the mouse change it. Drags and double clicks go
 * through setGamma, which clamps the value, reports it and calls render. That draws the curve into
 * FWork at four times the size, averages it down into FImage and adds a frame and a dotted cross.
 * paintEvent copies FImage and writes the number over it, so a change of value or size needs a new
 * render first.
 */
#include "controls/PressureGamma.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "controls/Appearance.h"
#include "controls/BrushShapeMath.h"
#include "controls/Hint.h"
#include "image/Numeric.h"

TPressureGamma::TPressureGamma(QWidget* parent) : QWidget(parent) {
    setControlHint(this, "筆圧補正|左・上方向にドラッグ: 筆圧補正を減少, 右・上方向にドラッグ: "
                         "筆圧補正を増大, Shift + ドラッグ: アジャスト, ダブルクリック: 筆圧補正をリセット");
}

void TPressureGamma::setGamma(float v) {
    if (v < 0) v = 0;
    // An unchanged value stops here, so setting the same gamma again raises no OnChange, even from
    // within a listener.
    if (v == FGamma) return;
    FGamma = v;
    // Listeners already read the new value, but the picture is still the old one until render has
    // run.
    Change();
    render();
}

void TPressureGamma::setReadOnly(bool v) {
    FReadOnly = v;
}

void TPressureGamma::Change() {
    if (OnChange) OnChange(*this);
}

void TPressureGamma::render() {
    const int32_t W = width(), H = height();
    // Below five pixels nothing is left inside the two-pixel border, and the earlier image stays.
    if (W < 5 || H < 5) return;
    if (FImage.Width() != W || FImage.Height() != H) {
        FImage.SetSize(W, H);
        // Four samples each way per face pixel: a widget 104 wide has a face of 100 and a work
        // image 400 wide.
        FWork.SetSize((W - 4) * 4, (H - 4) * 4);
    }
    FImage.DrawRectangle({0, 0, W, H}, 1, clGrayText32, blendReplace, blendReplace);
    FImage.DrawRectangle({1, 1, W - 1, H - 1}, 1, clWindow32, blendReplace, blendReplace);

    const int32_t w = FWork.Width(), h = FWork.Height();
    FWork.setColor(clBtnFace32);
    FWork.Clear();
    TColor32 tint = clHighlight32;
    tint.A = 128;
    const float a = alphaFactor(128);
    for (int32_t x = 0; x < w; ++x) {
        const double t = double(x) / double(w);
        const double y = std::pow(t, double(FGamma));
        // The first tinted row, counted from the top. With h = 400, gamma 2 and t = 0.5, y is 0.25
        // and Y is 300, so rows 300 to 399 are filled. At gamma 0 y is 1 throughout and whole
        // columns are filled.
        const int64_t Y = std::max<int64_t>(0, Trunc(double(h) - y * double(h) + 0.5));
        for (int64_t yy = Y; yy < h; ++yy)
            putPixel32(*FWork.Seek(x, int32_t(yy)), tint, a, a, lerpChannel, lerpChannel);
    }
    // Each face pixel is the mean of its 4 x 4 block of the work image.
    for (int32_t y = 0; y < H - 4; ++y)
        for (int32_t x = 0; x < W - 4; ++x) {
            uint32_t s[4] = {0, 0, 0, 0};
            for (int32_t j = 0; j < 4; ++j)
                for (int32_t i = 0; i < 4; ++i) {
                    const TColor32 c = *FWork.Seek(x * 4 + i, y * 4 + j);
                    s[0] += c.B;
                    s[1] += c.G;
                    s[2] += c.R;
                    s[3] += c.A;
                }
            // Sixteen samples add up to at most 16 * 255 = 4080 per channel, so dividing by 16
            // fits a byte again. The offset of 2 skips the border.
            FImage.SetPixel(
                x + 2, y + 2,
                color32(uint8_t(s[0] / 16), uint8_t(s[1] / 16), uint8_t(s[2] / 16), uint8_t(s[3] / 16)));
        }
    // A dotted cross through the middle.
    TColor32 dot = clWindowText32;
    dot.A = 51;
    const float da = alphaFactor(51);
    auto put = [&](int32_t x, int32_t y) {
        if (FImage.GetContains(x, y)) putPixel32(*FImage.Seek(x, y), dot, da, 1.0f, lerpChannel, blendKeep);
    };
    const int32_t ix = 2, iy = 2, iw = W - 4, ih = H - 4;
    // The cross is two pixels thick, from yc and xc to the next row and column. With W = 104 the
    // columns are 51 and 52, exactly central.
    const int32_t yc = iy + (ih - 1) / 2, xc = ix + (iw - 1) / 2;
    // Dots are set on alternate pixels inward from both ends, which keeps the line symmetric: for
    // iw = 100 the left half runs over 2 to 50 and the right half over 101 down to 53.
    for (int32_t i = (iw - 1) / 4; i >= 0; --i) {
        put(ix + 2 * i, yc), put(ix + 2 * i, yc + 1);
        put(ix + iw - 2 * i - 1, yc), put(ix + iw - 2 * i - 1, yc + 1);
    }
    for (int32_t i = (ih - 1) / 4; i >= 0; --i) {
        put(xc, iy + 2 * i), put(xc + 1, iy + 2 * i);
        put(xc, iy + ih - 2 * i - 1), put(xc + 1, iy + ih - 2 * i - 1);
    }
    update();
}

void TPressureGamma::paintEvent(QPaintEvent*) {
    if (!FImage.Prepared()) return;
    QPainter p(this);
    FImage.Draw(p, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
    p.setPen(QColor(clWindowFrame32.R, clWindowFrame32.G, clWindowFrame32.B));
    p.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignRight | Qt::AlignBottom,
               QString::asprintf("%0.2f", double(FGamma)));
}

void TPressureGamma::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    render();
}

void TPressureGamma::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && mayDrag()) {
        FDragging = true;
        FLastPos = e->position().toPoint();
    }
}

void TPressureGamma::mouseMoveEvent(QMouseEvent* e) {
    if (!FDragging || !mayDrag()) return;
    const QPoint p = e->position().toPoint();
    // Both directions are summed into one step: 5 pixels right and 2 up make 3, since y grows
    // downwards.
    const int32_t d = (p.x() - FLastPos.x()) + (p.y() - FLastPos.y());
    // Stored on each handled move, so the next step is measured from here and not from the press.
    FLastPos = p;
    setGamma(pressureGammaDrag(FGamma, d, e->modifiers() & Qt::ShiftModifier));
}

void TPressureGamma::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && !FReadOnly) FDragging = false;
}

void TPressureGamma::mouseDoubleClickEvent(QMouseEvent*) {
    // A gamma of 1 makes the curve a straight diagonal.
    if (!FReadOnly && isEnabled()) setGamma(1.0f);
}
