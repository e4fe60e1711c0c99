// The view dial that floats over the document: a ring with a knob for the
// angle, four buttons for the right angles, a zoom bar with its knob between
// a minus and a plus button, and three icons (100 %, fit to the window,
// mirror). It does not paint itself: the document window draws it into its
// own back buffer through PaintTo, and the control takes the mouse only over
// its parts, so that everywhere else the pointer reaches the document.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "controls/Appearance.h"
#include "controls/MemoryGraphic.h"
#include "controls/ViewCtlGeom.h"

// The icon pictures, normal and active: zoom cancel, actual pixel, mirror,
// mirror pressed. Loaded once when the controls start; every pair has one size.
void loadGrabberImages();
void freeGrabberImages();
const TMemoryGraphic* grabberIcon(int32_t index, bool active);

class TGrabberControl : public QWidget {
public:
    explicit TGrabberControl(QWidget* parent = nullptr);
    ~TGrabberControl() override;

    // Draws the face and the knobs onto an image's painter at (x, y).
    void PaintTo(QPainter& dc, int32_t x, int32_t y) const;
    void DrawImages();
    TGrabberControlPart GetAreaType(int32_t x, int32_t y) const;
    // False when that is the size already.
    bool changeSize(int32_t sizeType);

    float Scale() const { return FScale; }
    void setScale(float v);
    float Rotation() const { return FRotation; }
    void setRotation(float v);
    bool Reverse() const { return FIsReverse; }
    void setReverse(bool v);
    TGrabberControlPart DragPart() const { return FDragPart; }
    TGrabberControlPart ActivePart() const { return FActivePart; }
    const TGrabberGeom& Geom() const { return G; }
    const TMemoryGraphic& Image() const { return FImage; }
    // "short|long", as set for the part under the pointer.
    const QString& HintText() const { return FHint; }

    std::function<void(TGrabberControl&)> OnChange, OnGrabberEnter, OnGrabberExit;

protected:
    void paintEvent(QPaintEvent*) override {}
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    // The parent's resizes: the dial stays in the middle of the view.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void layout();
    void DrawPart(TGrabberControlPart part, bool active);
    void SetActivePart(TGrabberControlPart part);
    // Buttons and icons act; answers whether the part was one of them.
    bool actPart(TGrabberControlPart part);
    void moveTo(int32_t x, int32_t y, Qt::KeyboardModifiers mods);
    void updateHint(int32_t x, int32_t y);
    void hitTest(int32_t x, int32_t y);
    void invalidate();
    void updateMask();

    TGrabberGeom G;
    TMemoryGraphic FImage;
    float FScale = 1.0f;
    float FRotation = 0.0f;
    bool FIsReverse = false;
    sPos FLastPos{0, 0};
    TGrabberControlPart FActivePart = gcNone, FDragPart = gcNone, FHintPart = gcNone;
    TGrabberSize FGrabberSizeType = gsMiddle;
    QString FHint;
    QPointer<QWidget> FWatchedParent;
};
