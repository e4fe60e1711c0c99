// A small square picker with a marker the user clicks or drags, over a grid:
// the radial blur's centre. The position is the marker's place as fractions
// 0..1 of the area.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "controls/MemoryGraphic.h"
#include "image/Color32.h"

// The marker's fraction under a mouse coordinate of a side of size `side`,
// clamped to 0..1; the middle when the side leaves no room.
float trackAreaPosFromMouse(int32_t m, int32_t side);

class TTrackArea : public QWidget {
public:
    explicit TTrackArea(QWidget* parent = nullptr);

    float HorzPos() const { return FPosition.x; }
    float VertPos() const { return FPosition.y; }
    // Nothing when both equal the current position; otherwise the change
    // event, then the redraw.
    void SetPosition(float x, float y);
    // Moves the control and sizes its picture at once, shown or not.
    void SetBounds(int32_t x, int32_t y, int32_t w, int32_t h);
    QPointer<QWidget> FocusControl;
    std::function<void(TTrackArea&)> OnChange;
    const TMemoryGraphic& Image() const { return FImage; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void drawTrackArea();
    void fitImage();
    void followMouse(const QPointF& p);
    TMemoryGraphic FImage;
    TPointSingle FPosition{0.5f, 0.5f};
    QPoint FGrid{3, 3};
    bool FDown = false;
};
