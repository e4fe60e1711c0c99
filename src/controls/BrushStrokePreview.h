// A sample stroke of a brush, painted by the brush engine of its paint
// level into a picture the size of the control: one sine wave from left to
// right whose pressure rises to full in the middle and falls back, so the
// user sees size, opacity and pressure response at once.
//
// Modes that only change what is already on the canvas (blur, finger tip,
// spread, burn, dodge) have nothing to show on a blank picture; their brushes
// are shown as an air-brush stroke of their level. The eraser paints a black
// band and shows what it removed as a light checkerboard.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "paint/modedef2.h"
#include "paint/paintParam.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "paint/penShp.h"
#include "paint/strkmngr.h"
#include "paint/strkmngr4.h"

class TStroke;

// The points of the sample stroke in a picture of clientW x clientH with a
// margin m at either end and step s: the start (m, clientH div 2) at pressure
// 0, then one sine wave up to clientW - m with the pressure rising to 1 at the
// middle and falling back. A picture too narrow to ramp the pressure on one
// side gets full pressure there; one with no room between its margins gets
// no points at all.
std::vector<SStrokeData> brushStrokePreviewPath(int32_t clientW, int32_t clientH, int32_t margin,
                                                int32_t step);

class TBrushStrokePreview : public QWidget {
public:
    explicit TBrushStrokePreview(QWidget* parent = nullptr);
    ~TBrushStrokePreview() override;

    // Nothing happens when the same parameters are already shown; otherwise
    // the stroke picture is rebuilt and the control repaints.
    void SetPaintParam(const TPaintParam& param);
    // The pen colour of the next picture; nothing is redrawn.
    void SetColor(uint32_t colour);

    // The mode whose picture is built. Set directly, the blur-like modes show
    // their checkerboard background.
    TPaintMode BrushType() const { return FBrushType; }
    void SetBrushType(TPaintMode mode);
    uint32_t FrameColor() const { return FFrameColor; }
    void SetFrameColor(uint32_t colour);

    // The stroke picture; it grows with the control and never shrinks, and
    // only the control's own size of it is shown.
    const TMTC& PreviewImage() const { return FPreviewImage; }
    // How many times the stroke picture was built.
    int32_t BuildCount() const { return FBuildCount; }

    TStroke& StrokeManager3() { return *FStrokeManager3; }
    CPenRender& PenShapeRender4() { return *FShapeRender4; }
    CPenRender5& PenShapeRender5() { return *FShapeRender5; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    TMTC FPreviewImage;
    TChannel FAlphaImage;
    std::unique_ptr<TStroke> FStrokeManager3;
    std::unique_ptr<CPenRender> FShapeRender4;
    std::unique_ptr<CPenRender5> FShapeRender5;
    std::unique_ptr<CStrokeMngr> FStrokeManager4;
    std::unique_ptr<CStrokeMngr5> FStrokeManager5;
    CPenShapeObj FPenShape;
    SStrokeParam FStrokeParam{};
    SPenRenderAttr FPenRenderAttr{};
    TPaintMode FBrushType = pmPencil5;
    TPaintParam FPaintParam{pmPencil5};
    bool FSetParam = false;
    uint32_t FFrameColor = 0xA0A0A0u;
    bool FDirW = false;
    int32_t FBuildCount = 0;

    void BuildPicture();
    // False when memory fails; the pictures are then empty.
    bool GrowImages(int32_t w, int32_t h);
    void DrawBackground(int32_t cw, int32_t ch);
    void DrawStroke5(int32_t cw, int32_t ch);
    void DrawStroke4(int32_t cw, int32_t ch);
    void DrawStrokeLegacy(int32_t cw, int32_t ch);
    // The nib fitted to a picture of height h; the margin of the stroke.
    int32_t FitNib(int32_t h, int32_t ch);
    void PaintCoverage();
    void LegacySegment();
    void LegacyDab(float x, float y, float p, float pw);
};
