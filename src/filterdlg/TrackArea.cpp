/*
 * Draws a picker picture once per change and turns mouse points into fractions of the area. A
 * press or drag goes through followMouse, which stores the new position, redraws FImage and then
 * reports it through OnChange; SetPosition is the route for callers. Painting only copies FImage,
 * so a change of state shows up only after drawTrackArea has run. FDown ties moves to an earlier
 * left press.
 */
#include "filterdlg/TrackArea.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "controls/Appearance.h"

namespace {

// The classic scheme's colours (B, G, R, A).
constexpr TColor32 kFace = color32(0xF0, 0xF0, 0xF0, 0xFF);
constexpr TColor32 kGrayText = color32(0x6D, 0x6D, 0x6D, 0xFF);
constexpr TColor32 kHighlight = color32(0xFF, 0xFF, 0xFF, 0xFF);
constexpr TColor32 kShadow = color32(0xA0, 0xA0, 0xA0, 0xFF);
constexpr TColor32 kWindowFrame = color32(0x00, 0x00, 0x00, 0xFF);

} // namespace

float trackAreaPosFromMouse(int32_t m, int32_t side) {
    const float p = side - 4 > 0 ? float(m - 2) / float(side - 4) : 0.5f;
    return std::clamp(p, 0.0f, 1.0f);
}

TTrackArea::TTrackArea(QWidget* parent) : QWidget(parent), FImage(kFace) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TTrackArea::SetPosition(float x, float y) {
    if (x == FPosition.x && y == FPosition.y) return;
    FPosition = {x, y};
    if (OnChange) OnChange(*this);
    drawTrackArea();
}

void TTrackArea::SetBounds(int32_t x, int32_t y, int32_t w, int32_t h) {
    // Qt holds back the resize event of a hidden widget, so the picture is fitted here directly;
    // if the event has already run, fitImage finds the size unchanged.
    setGeometry(x, y, w, h);
    fitImage();
}

// A side below 5 leaves no room for the grid: the picture keeps 4.
void TTrackArea::fitImage() {
    const int32_t w = width() < 5 ? 4 : width(), h = height() < 5 ? 4 : height();
    if (FImage.Width() != w || FImage.Height() != h) {
        FImage.SetSize(w, h);
        drawTrackArea();
    }
}

void TTrackArea::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fitImage();
}

void TTrackArea::drawTrackArea() {
    if (!FImage.Prepared()) return;
    const int32_t W = FImage.Width(), H = FImage.Height();
    FImage.Clear();
    for (int32_t i = 1; i <= FGrid.x(); ++i) {
        // With W = 105 and three lines this gives x = 27, 52 and 77.
        const int32_t x = ((W - 5) * i) / (FGrid.x() + 1) + 2;
        FImage.FillRectangle(TRect{x, 0, x + 1, H}, kGrayText, blendReplace, blendReplace);
    }
    for (int32_t j = 1; j <= FGrid.y(); ++j) {
        const int32_t y = ((H - 5) * j) / (FGrid.y() + 1) + 2;
        FImage.FillRectangle(TRect{0, y, W, y + 1}, kGrayText, blendReplace, blendReplace);
    }
    if (TAppearanceManager* am = appearanceManager()) {
        const TMemoryGraphic& mark = am->GetPosImage(0);
        const int32_t mw = mark.Width(), mh = mark.Height();
        // The added 2.5 centres the mark on the grid's scale: W = 105, position 0.5 and a mark 9
        // wide give 48, so its middle pixel is 52, on the middle line.
        const int32_t mx = int32_t(std::trunc(float(W - 5) * FPosition.x - float(mw) / 2 + 2.5f));
        const int32_t my = int32_t(std::trunc(float(H - 5) * FPosition.y - float(mh) / 2 + 2.5f));
        if (mark.Prepared()) FImage.BlendImage(mx, my, mw, mh, mark, 0, 0, lerpChannel, blendKeep);
    }
    // The frame goes on last so that a mark near the edge cannot cover it.
    FImage.DrawRectangle(TRect{0, 0, W, H}, 1, kHighlight, kShadow, blendReplace, blendReplace);
    FImage.DrawRectangle(TRect{1, 1, W - 1, H - 1}, 1, kWindowFrame, blendReplace, blendReplace);
    update();
}

void TTrackArea::paintEvent(QPaintEvent*) {
    if (!FImage.Prepared()) return;
    QPainter p(this);
    FImage.Draw(p, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

void TTrackArea::followMouse(const QPointF& pos) {
    FPosition = {trackAreaPosFromMouse(int32_t(pos.x()), width()),
                 trackAreaPosFromMouse(int32_t(pos.y()), height())};
    drawTrackArea();
    if (OnChange) OnChange(*this);
}

void TTrackArea::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isVisible() || !isEnabled()) return;
    FDown = true;
    if (FocusControl) FocusControl->setFocus();
    followMouse(e->position());
}

void TTrackArea::mouseMoveEvent(QMouseEvent* e) {
    if (!FDown || !isVisible() || !isEnabled()) return;
    followMouse(e->position());
}

void TTrackArea::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) FDown = false;
}
