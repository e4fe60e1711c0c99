// The playback pane's progress bar (a translucent bar in a sunken frame with
// a percentage, a count or a time) and its drag labels (a picture that turns
// a horizontal drag into a changing number, a hundred pixels a unit).
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "controls/MemoryGraphic.h"

enum TGraphicProgressBarType : int32_t { gpbPercent, gpbPosition, gpbPastTime, gpbRestTime };

// Makes the pictures the graphic controls share; loadGraphicControlImages
// is idempotent, freeGraphicControlImages undoes it.
void loadGraphicControlImages();
void freeGraphicControlImages();

class TGraphicProgressBar : public QWidget {
public:
    explicit TGraphicProgressBar(QWidget* parent = nullptr);

    void SetPositions(int32_t position, int32_t max, uint32_t time);
    int32_t Position() const { return FFraction.Numerator; }
    void setPosition(int32_t v);
    int32_t PositionMax() const { return FFraction.Denominator; }
    void setPositionMax(int32_t v);
    TGraphicProgressBarType TextType() const { return FTextType; }
    void setTextType(TGraphicProgressBarType v);
    uint32_t StartTime() const { return FStartTime; }
    void setStartTime(uint32_t t) { FStartTime = t; }
    uint32_t PastTime() const;
    uint32_t RestTime() const;
    // The line the bar shows now.
    QString Text() const;
    const TMemoryGraphic& Image() const { return FImage; }
    // Renews the face (the owner calls it, or sets Position, when the shown
    // times should advance).
    void Redraw();

    // Every press of a mouse button on the bar, with the bar's point.
    std::function<void(TGraphicProgressBar&, Qt::MouseButton, QPoint)> OnMouseDown;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    TMemoryGraphic FImage;
    TFraction FFraction{0, 100};
    uint32_t FStartTime = 0;
    TGraphicProgressBarType FTextType = gpbPercent;
};

class TGraphicLabel : public QWidget {
public:
    explicit TGraphicLabel(QWidget* parent = nullptr);

    void SetImage(const QImage& png);
    bool ReadOnly() const { return FReadOnly; }
    void setReadOnly(bool v);
    bool Dragging() const { return FDragging; }
    float PositionValue() const { return FPosition; }
    const TMemoryGraphic& Picture() const { return FImage; }
    const TMemoryGraphic& PictureDisabled() const { return FImageDisabled; }

    std::function<void(TGraphicLabel&, float&)> OnBeginDrag;
    std::function<void(TGraphicLabel&, float)> OnDrag, OnEndDrag;
    std::function<void(TGraphicLabel&)> OnDblClick;

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void applyMouseStyle();

    TMemoryGraphic FImage, FImageDisabled;
    bool FDragging = false;
    int32_t FLastX = 0;
    float FStartPosition = 0, FPosition = 0;
    bool FReadOnly = false;
};
