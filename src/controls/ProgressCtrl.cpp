/*
 * Draws a progress bar into a memory picture and turns mouse drags on a picture label into
 * numbers. In the bar every change of position, maximum, text type or size ends in Redraw, which
 * rebuilds the whole picture and asks for an update; painting then only copies the finished
 * picture. The label keeps two pictures, normal and disabled, and runs a press, move, release
 * sequence around a start value that its owner may supply when the drag begins.
 */
#include "controls/ProgressCtrl.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "controls/Appearance.h"
#include "controls/GrabberCtrl.h"
#include "controls/GraphicTrackbar.h"
#include "controls/ViewCtlGeom.h"
#include "platform/Clock.h"
#include "platform/uiText.h"

void loadGraphicControlImages() {
    // The stop markers of the gradient editor are made before the dial's
    // icons and freed before them.
    loadGrabberImages();
}

void freeGraphicControlImages() {
    freeGrabberImages();
}

// ---------------------------------------------------------------------------
// Progress bar

TGraphicProgressBar::TGraphicProgressBar(QWidget* parent) : QWidget(parent), FImage(clBtnFace32) {
    // Qt does not clear the background before painting, so the picture has to cover the whole
    // widget; resizeEvent keeps it at least that large.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGraphicProgressBar::resizeEvent(QResizeEvent*) {
    // Sizes below 5 become 4, the smallest Redraw accepts. At 4 pixels the two frames use up
    // everything and the inner area is empty.
    const int32_t w = width() < 5 ? 4 : width(), h = height() < 5 ? 4 : height();
    if (FImage.Prepared() && FImage.Width() == w && FImage.Height() == h) return;
    FImage.SetSize(w, h);
    Redraw();
}

void TGraphicProgressBar::mousePressEvent(QMouseEvent* e) {
    if (OnMouseDown) OnMouseDown(*this, e->button(), e->position().toPoint());
}

// Unlike setPosition, this redraws even when the numbers are unchanged, so a shown time advances.
// All three values are stored before the single Redraw, and the text never mixes old and new ones.
void TGraphicProgressBar::SetPositions(int32_t position, int32_t max, uint32_t time) {
    FStartTime = time;
    FFraction.Numerator = position;
    FFraction.Denominator = max;
    Redraw();
}

void TGraphicProgressBar::setPosition(int32_t v) {
    if (v == FFraction.Numerator) return;
    FFraction.Numerator = v;
    Redraw();
}

void TGraphicProgressBar::setPositionMax(int32_t v) {
    if (v == FFraction.Denominator) return;
    FFraction.Denominator = v;
    Redraw();
}

void TGraphicProgressBar::setTextType(TGraphicProgressBarType v) {
    if (v == FTextType) return;
    FTextType = v;
    Redraw();
}

// The unsigned subtraction stays right when the clock wraps once: a start of 0xFFFFFFF0 and a
// clock of 0x10 give 32. The start time must come from the same clock.
uint32_t TGraphicProgressBar::PastTime() const {
    return timeGetTime() - FStartTime;
}

uint32_t TGraphicProgressBar::RestTime() const {
    return progressRestTime(FFraction.Numerator, FFraction.Denominator, PastTime());
}

// The two time texts read the clock at each call, so the result can be later than the line Redraw
// last put into the picture.
QString TGraphicProgressBar::Text() const {
    switch (FTextType) {
    case gpbPercent:
        return QString::fromStdString(
            progressPercentText(fractionValue(FFraction.Numerator, FFraction.Denominator)));
    case gpbPosition:
        return QStringLiteral("%1 / %2").arg(FFraction.Numerator).arg(FFraction.Denominator);
    case gpbPastTime:
        return QString::fromStdString(uiText(txProgressPastTime, progressTimeText(PastTime())));
    case gpbRestTime:
        return QString::fromStdString(uiText(txProgressRestTime, progressTimeText(RestTime())));
    }
    return {};
}

// Repaints from the outside in: two one-pixel frames, the face, the bar and then the text. The
// face must be renewed first because the bar is blended over it; without that, repeated calls
// would build up the bar's colour. A picture 200 wide leaves an inner area from 2 to 198, so the
// full bar is 196 pixels.
void TGraphicProgressBar::Redraw() {
    if (!FImage.Prepared() || FImage.Width() < 4 || FImage.Height() < 4) return;
    const int32_t w = FImage.Width(), h = FImage.Height();
    FImage.DrawRectangle({0, 0, w, h}, 1, clGrayText32, blendReplace, blendKeep);
    FImage.DrawRectangle({1, 1, w - 1, h - 1}, 1, clWindow32, blendReplace, blendKeep);
    TRect inner{2, 2, w - 2, h - 2};
    FImage.FillRectangle(inner, clBtnFace32, blendReplace, blendKeep);
    const int32_t fill =
        progressFillWidth(fractionValue(FFraction.Numerator, FFraction.Denominator), inner.x1 - inner.x0);
    if (fill > 0)
        FImage.FillRectangle({inner.x0, inner.y0, inner.x0 + fill, inner.y1}, clHighlightHalf32, lerpChannel,
                             blendKeep);
    FImage.DrawText(Text(), inner, font(), clWindowText32,
                    DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    update();
}

void TGraphicProgressBar::paintEvent(QPaintEvent*) {
    if (!FImage.Prepared()) return;
    QPainter p(this);
    FImage.Draw(p, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

// ---------------------------------------------------------------------------
// Drag label

TGraphicLabel::TGraphicLabel(QWidget* parent) : QWidget(parent) {}

void TGraphicLabel::SetImage(const QImage& png) {
    // A null image is ignored and both earlier pictures stay.
    if (png.isNull()) return;
    FImage.setColor(clNone32);
    FImage.SetSize(png.width(), png.height());
    FImage.Clear();
    copyPngRect(FImage, 0, 0, png.width(), png.height(), 0, 0, png);
    // Dark, opaque parts become solid grey; light or clear parts vanish.
    FImageDisabled.setColor(clNone32);
    FImageDisabled.SetSize(FImage.Width(), FImage.Height());
    for (int32_t y = 0; y < FImage.Height(); ++y) {
        const TColor32* s = FImage.GetScanLine(y);
        TColor32* d = FImageDisabled.GetScanLine(y);
        for (int32_t x = 0; x < FImage.Width(); ++x) {
            const double light = (double(s[x].B) + s[x].G + s[x].R) / 3;
            d[x] = clGrayText32;
            // Alpha falls as the pixel gets lighter: opaque black keeps 255, opaque white gets 0,
            // and an opaque grey of 128 gets 127.
            d[x].A = uint8_t(int32_t((255 - light) * s[x].A / 255));
        }
    }
    update();
}

void TGraphicLabel::applyMouseStyle() {
    // Deaf while read-only; hearing again whenever it is enabled and editable,
    // whatever order the two switches were turned in.
    setAttribute(Qt::WA_TransparentForMouseEvents, FReadOnly);
}

void TGraphicLabel::setReadOnly(bool v) {
    if (v == FReadOnly) return;
    FReadOnly = v;
    // Making a disabled label editable again does not touch the mouse attribute here; changeEvent
    // does it once the label is enabled. Read-only is applied at once in either state.
    if (v || isEnabled()) applyMouseStyle();
}

void TGraphicLabel::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) {
        if (isEnabled() && !FReadOnly) applyMouseStyle();
        update();
    }
    QWidget::changeEvent(e);
}

void TGraphicLabel::paintEvent(QPaintEvent*) {
    const TMemoryGraphic& img = isEnabled() ? FImage : FImageDisabled;
    if (!img.Prepared()) return;
    // A picture larger than the label is centred too and cut at the edges: 30 pixels in a width of
    // 20 start at -5.
    QPainter p(this);
    // Straight alpha, so Qt's source-over is the ordinary blend.
    p.drawImage((width() - img.Width()) / 2, (height() - img.Height()) / 2, img.image());
}

void TGraphicLabel::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    FLastX = int32_t(e->position().x());
    FDragging = true;
    // The handler gets FStartPosition by reference and can put the current value there. FPosition
    // is copied only afterwards, so it begins at the value the handler chose.
    if (OnBeginDrag) OnBeginDrag(*this, FStartPosition);
    FPosition = FStartPosition;
}

void TGraphicLabel::mouseMoveEvent(QMouseEvent* e) {
    if (!FDragging) return;
    // The value comes from the total distance since the press, not from the previous move, so
    // rounding errors do not add up.
    FPosition = dragLabelValue(int32_t(e->position().x()) - FLastX, FStartPosition);
    if (OnDrag) OnDrag(*this, FPosition);
}

void TGraphicLabel::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !FDragging) return;
    // Cleared before the callback, so Dragging() is already false inside OnEndDrag. The value is
    // worked out once more because the release point may differ from the last move.
    FDragging = false;
    FPosition = dragLabelValue(int32_t(e->position().x()) - FLastX, FStartPosition);
    if (OnEndDrag) OnEndDrag(*this, FPosition);
}

// Qt's own handler would pass the event on to mousePressEvent, so it is not called. The release
// that follows finds FDragging false and is ignored.
void TGraphicLabel::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double click starts no drag.
    if (OnDblClick) OnDblClick(*this);
    e->accept();
}
