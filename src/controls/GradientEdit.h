// The bar of the gradient editor: the stops as a colour ramp over a
// checkerboard with a diamond marker under each stop. A click on a marker
// selects its stop, a click between markers adds one, a drag moves the
// selected stop between its neighbours, and releasing an inner stop outside
// the control removes it. The stop rules live in TGradientStops.
#pragma once

#include <QWidget>

#include "controls/GradientStops.h"
#include "controls/MemoryGraphic.h"

class TGradientEdit : public QWidget, public TGradientStops {
public:
    explicit TGradientEdit(QWidget* parent = nullptr);

    const TMemoryGraphic& Image() const { return FImage; }
    const TMemoryGraphic& Work() const { return FWork; }
    const TRect& InnerRect() const { return FInnerRect; }
    // The left edge of a stop's marker in the face.
    int32_t MarkerX(int32_t i) const;
    int32_t MarkerY() const { return (FImage.Height() - 15) / 2 + 1; }
    bool Dragging() const { return FDragging; }
    bool Invalid() const { return FInvalid; }

    TColor32 CheckColor1 = color32(0xFFFFFFFFu), CheckColor2 = color32(0xFFCCCCCCu);
    TSize CheckSize{4, 4};

protected:
    void StopsChanged() override;
    void SelectionChanged() override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void layout(int32_t w, int32_t h);
    void drawRamp();
    void drawFace();
    float barPosition(int32_t X) const;

    TMemoryGraphic FImage, FWork;
    TRect FInnerRect{6, 0, 25, 17};
    int32_t FLastX = 0;
    bool FDragging = false;
    bool FInvalid = false;
};

// The diamond markers: split for the first stop of a joined pair.
const TMemoryGraphic& gradientMarkerImage(bool split, bool selected);
