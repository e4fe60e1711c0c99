// The two mouse controls of the lighting dialog. TLightPreview shows the
// selected part of the layer reduced to fit 160 x 160, lit with the current
// light, with a handle to place the light, aim it and open its cone;
// TLightControl is a side view in which the light's height, tilt and cone
// are dragged. Both report mouse changes and those of the setters that say
// so through OnChange.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "controls/MemoryGraphic.h"
#include "filters/fltObj.h"

class CFlt4Core;
class TMTC;

enum TLightKind : int32_t { lkPoint = flkPoint, lkWarm = flkWarm, lkSpot = flkSpot };
enum TLightPreviewPart : int32_t { lppNull, lppPos, lppAngle, lppDiffuse };
enum TLightControlPart : int32_t { lcpNull, lcpDistance, lcpPitch, lcpDiffuse };

// The kind table's colour and the ambient colour every opening starts from.
inline constexpr uint32_t kLightDefaultColour = 0xFFFCF9E9u;  // B 233, G 249, R 252
inline constexpr uint32_t kLightDefaultAmbient = 0xFFFFFEC7u; // B 199, G 254, R 255

class TLightPreview : public QWidget {
public:
    explicit TLightPreview(QWidget* parent = nullptr);
    ~TLightPreview() override;

    // Reduces the driver's operation rectangle of the flow image; false when
    // it is empty or the images cannot be had.
    bool Attach(const CFlt4Core& core);
    void SetParams(const SFltLight& light, uint32_t ambient, int32_t lightness, bool redraw);

    float X() const { return FRelativePos.x; }
    float Y() const { return FRelativePos.y; }
    void setX(float v);
    void setY(float v);
    float Heading() const { return FHeading; }
    float Pitch() const { return FPitch; }
    float Diffuse() const { return FDiffuse; }
    void setHeading(float v) { setAngle(v, FPitch); }
    void setPitch(float v) { setAngle(FHeading, v); }
    void setDiffuse(float v);
    // These redraw the lit image without notifying.
    void setZ(int32_t v);
    void setSourceColor(uint32_t v);
    void setIntensity(int32_t v);
    void setRange(int32_t v);
    void setAmbientColor(uint32_t v);
    void setLightness(int32_t v);
    void setKind(TLightKind k);

    // The light the lit image is drawn with, as a filter record.
    SFltLight previewLight() const;

    std::function<void(TLightPreview&)> OnChange;
    const TMemoryGraphic& Image() const { return FImage; }
    // The lit image alone, over its checkerboard.
    const TMemoryGraphic& Work() const { return FWork; }
    QPoint Pos() const { return FPos; }
    QPoint TargetPos() const { return FTargetPos; }
    QSize TargetSize() const { return FTargetSize; }
    TPointSingle AnglePos() const { return FAnglePos; }
    TLightPreviewPart DragPart() const { return FDragPart; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void setAngle(float heading, float pitch);
    void calcPos();
    void calcHandles();
    void notify();
    void drawHandle();
    void drawWork();
    void redraw();
    void moveTo(QPoint p);

    TLightKind FKind = lkPoint;
    TMemoryGraphic FImage, FPosImage, FWork;
    std::unique_ptr<TMTC> FSrcTC;
    QPoint FPos;
    TPointSingle FRelativePos{0, 0};
    QPoint FTargetPos;
    QSize FTargetSize{160, 160};
    QSize FSrcSize{160, 160};
    float FHeading = 0, FPitch = 0, FDiffuse = 0;
    TPointSingle FAnglePos{0, 0}, FDiffusePos0{0, 0}, FDiffusePos1{0, 0};
    int32_t FZ = 50;
    uint32_t FSourceColor = kLightDefaultColour;
    int32_t FIntensity = 300, FRange = 100;
    uint32_t FAmbientColor = kLightDefaultAmbient;
    int32_t FLightness = 0;
    TLightPreviewPart FDragPart = lppNull;
};

class TLightControl : public QWidget {
public:
    explicit TLightControl(QWidget* parent = nullptr);

    // A point light takes pitch and spread as 0. Nothing happens unless a
    // value differs; then it notifies and draws.
    void SetParams(float distance, float intensity, float range, float pitch, float diffuse);
    void SetDistance(float v) { SetParams(v, FIntensity, FRange, FPitch, FDiffuse); }
    void SetIntensity(float v) { SetParams(FDistance, v, FRange, FPitch, FDiffuse); }
    void SetRange(float v) { SetParams(FDistance, FIntensity, v, FPitch, FDiffuse); }
    void SetPitch(float v) { SetParams(FDistance, FIntensity, FRange, v, FDiffuse); }
    void SetDiffuse(float v) { SetParams(FDistance, FIntensity, FRange, FPitch, v); }
    void SetKind(TLightKind k);

    float Distance() const { return FDistance; }
    float Intensity() const { return FIntensity; }
    float Range() const { return FRange; }
    float Pitch() const { return FPitch; }
    float Diffuse() const { return FDiffuse; }
    TLightKind Kind() const { return FKind; }
    TPointSingle DistancePos() const { return FDistancePos; }
    int32_t InnerTop() const { return FInnerTop; }
    int32_t InnerHeight() const { return FInnerHeight; }

    std::function<void(TLightControl&)> OnChange;
    const TMemoryGraphic& Image() const { return FImage; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void calcPoints();
    void renderWork();
    void redraw();
    void moveTo(QPoint p);

    TMemoryGraphic FImage, FWork;
    float FDistance = 0.5f, FIntensity = 100.0f, FRange = 100.0f, FPitch = 0, FDiffuse = 45;
    TPointSingle FDistancePos{0, 0}, FPitchPos{0, 0}, FDiffusePos0{0, 0}, FDiffusePos1{0, 0};
    int32_t FInnerTop = 38, FInnerHeight = 0;
    QPoint FLastPos;
    TLightControlPart FDragPart = lcpNull;
    TLightKind FKind = lkPoint;
};
