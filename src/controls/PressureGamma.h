// The pen-pressure curve: output = input ^ Gamma, tinted below the curve,
// edited by dragging anywhere on it (right or down raises it) and reset to
// 1.0 by a double click.
#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

#include "controls/MemoryGraphic.h"

class TPressureGamma : public QWidget {
public:
    explicit TPressureGamma(QWidget* parent = nullptr);

    float Gamma() const { return FGamma; }
    // A negative value becomes 0; a different value is stored, announced and drawn.
    void setGamma(float v);
    bool ReadOnly() const { return FReadOnly; }
    void setReadOnly(bool v);
    bool Dragging() const { return FDragging; }
    // The curve without the value text (that is written over it when painting).
    const TMemoryGraphic& Image() const { return FImage; }

    std::function<void(TPressureGamma&)> OnChange;

protected:
    virtual void Change();
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool mayDrag() const { return isVisible() && isEnabled() && !FReadOnly; }
    void render();

    TMemoryGraphic FImage;
    TMemoryGraphic FWork; // four times the inner area, averaged down for a smooth edge
    float FGamma = 1.0f;
    QPoint FLastPos;
    bool FDragging = false;
    bool FReadOnly = false;
};
