/*
 * Shows a gradient as a framed ramp with a diamond marker for its stops, and edits the stops by
 * mouse. drawRamp renders the colours into FWork, drawFace copies that into FImage and adds the
 * markers, and paintEvent only puts FImage on the screen. A change of stops redraws both images in
 * that order, a change of selection only the face. A press selects or adds a stop, a drag moves
 * it, and a release outside the control asks for its removal, with FInvalid marking that state
 * meanwhile.
 */
#include "controls/GradientEdit.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

#include "controls/Appearance.h"
#include "image/Numeric.h"

namespace {

// Index 0 outside the diamond, 1 its rim, 2 the band inside, 3 the core; the
// split form carries a rim-coloured line down the middle.
int32_t markerIndex(int32_t x, int32_t y, bool split) {
    // Distance in steps from the centre (7, 7) of the 15 pixel square: (7, 0) gives 7, the rim;
    // (4, 5) gives 5, the band; (7, 3) gives 4, the core.
    const int32_t d = std::abs(x - 7) + std::abs(y - 7);
    if (d > 7) return 0;
    if (split) {
        if (x == 7) return 1;
        if (x == 6 || x == 8) return 2;
    }
    if (d == 7) return 1;
    if (d >= 5) return 2;
    return 3;
}

void buildMarker(TMemoryGraphic& img, bool split, bool selected) {
    img.setColor(clBtnFaceClear32);
    img.SetSize(15, 15);
    img.Clear();
    TColor32 pal[4];
    if (selected) {
        pal[0] = clBtnFaceClear32;
        pal[1] = clWindowFrame32;
        pal[2] = clHighlightText32;
        pal[3] = clHighlight32;
    } else {
        pal[0] = clBtnFaceClear32;
        pal[1] = clGrayText32;
        pal[2] = clBtnFace32;
        pal[3] = clGrayText32;
        // Starts at 1 to leave the ground colour as it is; the diamond itself becomes translucent.
        for (int k = 1; k < 4; ++k) pal[k].A = 170;
    }
    for (int32_t y = 0; y < 15; ++y)
        for (int32_t x = 0; x < 15; ++x) img.SetPixel(x, y, pal[markerIndex(x, y, split)]);
}

} // namespace

const TMemoryGraphic& gradientMarkerImage(bool split, bool selected) {
    // Rebuilt on every call so that a change of the system colours shows.
    static TMemoryGraphic images[2][2];
    // The reference points to a static image that the next call with the same flags redraws.
    TMemoryGraphic& img = images[split][selected];
    buildMarker(img, split, selected);
    return img;
}

TGradientEdit::TGradientEdit(QWidget* parent) : QWidget(parent) {
    FImage.setColor(clBtnFace32);
    FWork.setColor(clBtnFace32);
    layout(32, 17);
}

int32_t TGradientEdit::MarkerX(int32_t i) const {
    return int32_t(Trunc(float(BarWidth()) * Stop(i).FPosition + 0.5f));
}

// Converts a mouse X back to a position; 7 is the ramp's offset of 6 plus its frame pixel. The
// result is not limited: X 0 gives a negative value.
float TGradientEdit::barPosition(int32_t X) const {
    return BarWidth() > 0 ? float(X - 7) / float(BarWidth()) : 0.0f;
}

void TGradientEdit::layout(int32_t w, int32_t h) {
    // Below these the markers and the frame no longer fit.
    if (w < 33) w = 32;
    if (h < 18) h = 17;
    FImage.SetSize(w, h);
    FWork.SetSize(w - 13, h);
    // At the minimum width of 32 the ramp is 19 pixels wide and the bar inside its frame 17. A
    // marker at position 1 then covers pixels 17 to 31 and just fits.
    FInnerRect = {6, 0, w - 7, h};
    setBarWidth(FInnerRect.x1 - FInnerRect.x0 - 2);
    drawRamp();
    drawFace();
}

void TGradientEdit::drawRamp() {
    if (!FWork.Prepared()) return;
    FWork.setColor(clBtnFace32);
    FWork.Clear();
    const int32_t W = FWork.Width(), H = FWork.Height();
    FWork.DrawRectangle({0, 0, W, H}, 1, clWindowFrame32, blendReplace, blendKeep);
    // The board goes under the colours, so translucent stops let it show through.
    FWork.FillCheckBoard({1, 1, W - 1, H - 1}, CheckSize, CheckColor1, CheckColor2, blendReplace, blendKeep);
    const float iw = float(W - 2);
    int32_t x0 = 1;
    for (int32_t i = 1; i < Count(); ++i) {
        // The 1.5 is the frame pixel plus a half for rounding: with iw 17, position 0.5 ends the
        // segment at 10.
        const int32_t x1 = int32_t(Trunc(iw * Stop(i).FPosition + 1.5f));
        // A stop joined to its right neighbour gets no blend between the two, but x0 still moves
        // on.
        if (x0 < x1 && !Stop(i - 1).FUnionRight)
            FWork.FillRectangle({x0, 1, x1, H - 1}, DisplayColor(i - 1), DisplayColor(i), adLeftRight,
                                lerpChannel, blendKeep);
        x0 = x1;
    }
}

void TGradientEdit::drawFace() {
    if (!FImage.Prepared()) return;
    FImage.setColor(clBtnFace32);
    FImage.Clear();
    FImage.BlendImage(6, 0, FWork.Width(), FWork.Height(), FWork, 0, 0, blendReplace, blendKeep);
    const int32_t y = MarkerY(), sel = SelectIndex();
    auto draw = [&](int32_t i, bool selected) {
        const TMemoryGraphic& m = gradientMarkerImage(Stop(i).FUnionRight, selected);
        FImage.BlendImage(MarkerX(i), y, 15, 15, m, 0, 0, lerpChannel, blendKeep);
    };
    const bool haveSel = IsValidIndex(sel);
    // Drawing order decides overlap: the selected marker normally comes last and lies on top, but
    // while the pointer is outside it is drawn first, beneath the others.
    if (FInvalid && haveSel) draw(sel, true);
    for (int32_t i = 0; i < Count(); ++i) {
        if (i == sel) continue;
        if (i > 0 && Stop(i - 1).FUnionRight) continue; // shares its partner's marker
        draw(i, false);
    }
    if (!FInvalid && haveSel) draw(sel, true);
    update();
}

void TGradientEdit::StopsChanged() {
    // The ramp must be ready first, as drawFace copies it.
    drawRamp();
    drawFace();
}

void TGradientEdit::SelectionChanged() {
    drawFace();
}

void TGradientEdit::paintEvent(QPaintEvent*) {
    if (!FImage.Prepared()) return;
    QPainter painter(this);
    FImage.Draw(painter, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

void TGradientEdit::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layout(width(), height());
}

void TGradientEdit::mousePressEvent(QMouseEvent* e) {
    FDragging = false;
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    const int32_t X = e->position().toPoint().x();
    FLastX = X;
    if (GetCommandType(X) == gecSelect)
        setSelectIndex(GetNearestIndex(X));
    else
        AddStop(true, barPosition(X));
    // Dragging starts only once the stop is selected or added, since moves act on SelectIndex.
    FDragging = true;
}

void TGradientEdit::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (FDragging && p.x() != FLastX) {
        FLastX = p.x();
        const bool outside = !rect().contains(p);
        // The face is redrawn here only when the pointer crosses the control's edge.
        if (outside != FInvalid) {
            FInvalid = outside;
            drawFace();
        }
        SetPosition(barPosition(p.x()), SelectIndex());
    }
    QWidget::mouseMoveEvent(e);
}

void TGradientEdit::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && FDragging) {
        FDragging = false;
        const bool wasInvalid = FInvalid;
        // Cleared before any redraw, so the marker returns to the top if RemoveStop refuses or the
        // pointer came back inside.
        FInvalid = false;
        if (!rect().contains(e->position().toPoint())) {
            if (!RemoveStop(SelectIndex())) drawFace();
        } else if (wasInvalid) {
            drawFace();
        }
        return;
    }
    QWidget::mouseReleaseEvent(e);
    FDragging = false;
}
