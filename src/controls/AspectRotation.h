// The brush-shape control: the owner's picture of the nib with an ellipse
// over it whose three handles drag the radius (or an image nib's scale), the
// minimum radius and, together, the aspect and rotation. Aspect and rotation
// are shown as numbers that take typed values in place; a drop arrow asks for
// the nib list and a round switch toggles the owner's preview between the two
// radii and the fall-off mapping.
#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

#include "controls/Appearance.h"
#include "controls/BrushShapeMath.h"
#include "controls/MemoryGraphic.h"
#include "controls/NumEdit.h"
#include "controls/NumMngr.h"

enum TAspectRotationPart : int32_t {
    arNone,
    arPreview,
    arRadius,
    arShapeScale,
    arMinRadius,
    arAspectRotation,
    arGradient,
    arDrop,
    arAspectLabel,
    arRotationLabel
};

class TAspectRotation : public QWidget {
public:
    explicit TAspectRotation(QWidget* parent = nullptr);
    ~TAspectRotation() override;

    void SetParams(float ARadius, float AMinRadius, float AAspect, float ARotation, float AFlat, float AAdd,
                   bool AAntiAlias);
    void SetAspectRotation(float AAspect, float ARotation);
    void SetShapeImage(bool AUseShapeImage, const sSize& AShapeSize, float AShapeScale);

    float Radius() const { return FRadius; }
    void setRadius(float v) { SetParams(v, FMinRadius, Aspect(), Rotation(), FFlat, FAdd, FAntiAlias); }
    float MinRadius() const { return FMinRadius; }
    void setMinRadius(float v) { SetParams(FRadius, v, Aspect(), Rotation(), FFlat, FAdd, FAntiAlias); }
    float Aspect() const { return FAspect.Value(); }
    void setAspect(float v) { SetAspectRotation(v, Rotation()); }
    float Rotation() const { return FRotation.Value(); }
    void setRotation(float v) { SetAspectRotation(Aspect(), v); }
    float Flat() const { return FFlat; }
    float Add() const { return FAdd; }
    bool AntiAlias() const { return FAntiAlias; }
    float ShapeScale() const { return FShapeScale; }
    void setShapeScale(float v);
    bool UseShapeImage() const { return FUseShapeImage; }
    float MaxRadius() const { return FMaxRadius; }
    // Takes effect on the next change; the current radius is left alone.
    void setMaxRadius(float v) { FMaxRadius = clampMaxRadius(v); }
    bool Gradient() const { return FGradient; }
    void setGradient(bool v);
    bool SupportAspect() const { return FSupportAspect; }
    void setSupportAspect(bool v);
    bool SupportDrop() const { return FSupportDrop; }
    void setSupportDrop(bool v);
    bool ReadOnly() const { return FReadOnly; }
    void setReadOnly(bool v) { FReadOnly = v; }
    TAspectRotationPart DragPart() const { return FDragPart; }
    TColor32 BodyHeavy = color32(85, 85, 85, 255), BodyLight = color32(170, 170, 170, 255);
    float DisplayScale = 1.0f;

    // The owner paints the nib here from OnDrawPreview.
    TMemoryGraphic& Preview() { return FWork; }
    const TMemoryGraphic& Image() const { return FImage; }
    const TRect& AspectRect() const { return FAspectRect; }
    const TRect& RotationRect() const { return FRotationRect; }
    const TRect& PreviewRect() const { return FPreviewRect; }
    const TRect& GradientRect() const { return FGradientRect; }
    const TRect& DropArrowRect() const { return FDropArrowRect; }
    TPointSingle HandlePoint(int32_t i) const { return FPoints[i]; }
    TPointSingle MinHandlePoint() const { return FMinPoints[0]; }
    TAspectRotationPart GetAreaType(const QPoint& pos) const;
    // The in-place number edit while it is open, else null.
    TCaptureNumEdit* Editor() const { return FEditing ? FEdit : nullptr; }
    // The hint of a part (short and long text separated by '|').
    static QString PartHint(TAspectRotationPart part);

    std::function<void(TAspectRotation&)> OnChange;
    std::function<void(TAspectRotation&)> OnDrawPreview;
    std::function<void(TAspectRotation&, int32_t X, int32_t Y)> OnShowPopupForm;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void Change();
    void DrawShape();
    void DrawImages();
    void layout();
    void calcPoints();
    void modelChanged();
    void updateLooks(TAspectRotationPart part);
    void beginEdit(TNumMngr& model, const TRect& r);
    void editEnd();
    TPointSingle centre() const;
    float previewRadius() const;

    TMemoryGraphic FImage, FWork;
    TRect FPreviewRect{2, 2, 82, 71};
    TPointSingle FPoints[33]{};
    TPointSingle FMinPoints[25]{};
    TRect FDropArrowRect{}, FGradientRect{};
    TGlyphState FDropArrowState = gsNone, FGradientState = gsNone;
    bool FHover = false;
    TAspectRotationPart FDragPart = arNone;
    QPoint FLastPos;
    bool FUseShapeImage = false;
    sSize FShapeSize{0, 0};
    float FShapeScale = 100;
    float FRadius = 1.0f, FMinRadius = 50, FFlat = 0, FAdd = 0;
    TNumMngr FAspect, FRotation;
    bool FAntiAlias = true;
    float FMaxRadius = 500;
    bool FSupportDrop = false, FSupportAspect = true, FGradient = false;
    QString FAspectUnit = "%", FRotationUnit = QString::fromUtf8("°");
    TRect FAspectRect{}, FRotationRect{};
    int32_t FAspectUnitWidth = 0, FRotationUnitWidth = 0;
    float FOldValue = 0;
    TCaptureNumEdit* FEdit = nullptr;
    TNumMngr* FEditModel = nullptr;
    bool FEditing = false;
    bool FReadOnly = false;
    bool FInSetParams = false;
};
