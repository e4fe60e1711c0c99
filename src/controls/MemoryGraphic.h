// The off-screen canvas of every custom control, list view, preview and
// painted dialog: a 32-bit top-down image the controls draw into with the
// software primitives below, with text output and with block copies, and
// copy to the screen in their paintEvent.
//
// The pixels live in a QImage of Format_ARGB32, whose bytes are exactly the
// TColor32 layout (blue, green, red, alpha; straight alpha), rows top-down and
// unpadded. Every primitive writes memory directly through two blend
// callbacks, one for the colour channels and one for alpha, so the same
// primitive paints, tints, sets alpha only or multiplies depending on the
// pair passed. Every drawing operation clips and answers false when nothing
// is left to draw (or there is no image).
#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>

#include "image/Color32.h"

class QPainter;

// Per-channel blend: BG the pixel's channel, FG the drawing colour's, A the
// opacity factor 0..1.
using TBlendProc = uint8_t (*)(uint8_t BG, uint8_t FG, float A);

uint8_t blendKeep(uint8_t BG, uint8_t FG, float A);
uint8_t blendReplace(uint8_t BG, uint8_t FG, float A);
// Multiply, then blend by A.
uint8_t blendMultiply(uint8_t BG, uint8_t FG, float A);
// lerpChannel (controls/Color32.h) is the ordinary alpha blend.

enum TAppearanceDirection : int32_t { adTopBottom, adBottomTop, adLeftRight, adRightLeft };
enum TSumColorDirection : int32_t { scTopLeft, scTopRight, scBottomLeft, scBottomRight };
enum TTabState : int32_t { tsDeactive, tsActive };

using TSize = sSize;

// Flags of DrawText, numbered as the callers store them.
inline constexpr uint32_t DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
                          DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100,
                          DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_PATH_ELLIPSIS = 0x4000,
                          DT_END_ELLIPSIS = 0x8000, DT_WORD_ELLIPSIS = 0x40000;

// The opacity factor of an alpha byte.
inline float alphaFactor(uint8_t a) {
    return static_cast<float>(a * 0.00392156862745098);
}

// The shared clip of two buffers: negative positions on either side move
// both, then the size is cut to what both buffers hold; false when nothing
// is left.
bool clipBlock(int32_t DMaxW, int32_t DMaxH, int32_t& DX, int32_t& DY, int32_t& W, int32_t& H, int32_t SMaxW,
               int32_t SMaxH, int32_t& SX, int32_t& SY);

// How the hue, saturation and value fills vary one converter input.
struct TFillAxis;

class TMemoryGraphic {
public:
    // No image; Color is white with alpha 0.
    TMemoryGraphic();
    explicit TMemoryGraphic(TColor32 color);
    TMemoryGraphic(int32_t w, int32_t h);
    TMemoryGraphic(int32_t w, int32_t h, TColor32 color);
    virtual ~TMemoryGraphic();
    TMemoryGraphic(const TMemoryGraphic&) = delete;
    TMemoryGraphic& operator=(const TMemoryGraphic&) = delete;

    TColor32 Color() const { return FColor; }
    void setColor(TColor32 c) { FColor = c; } // does not repaint
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    void setWidth(int32_t w);
    void setHeight(int32_t h);
    bool Prepared() const { return FImage != nullptr && FWidth > 0 && FHeight > 0; }

    // Sides below 1 become 1. The same size keeps the content (and does not
    // retry a failed creation); any other size makes a new image cleared to
    // Color. imageCopy has no effect. True when the image exists.
    bool SetSize(int32_t w, int32_t h, bool imageCopy = false);
    // The whole image := Color.
    bool Clear();

    // Unchecked.
    PColor32 Seek(int32_t x, int32_t y) const { return FImage + (x + static_cast<ptrdiff_t>(y) * FWidth); }
    bool GetContains(int32_t x, int32_t y) const {
        return Prepared() && x >= 0 && x < FWidth && y >= 0 && y < FHeight;
    }
    // Coordinates clamped into the image; 0 without an image.
    TColor32 GetPixelClamped(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, TColor32 c);
    PColor32 GetScanLine(int32_t y) const;

    // Clip a rectangle to the image: position and size, a TRect, a TRect in
    // place (left as it was on failure) or the box spanned by two corners.
    bool CalcDrawRect(int32_t& DX, int32_t& DY, int32_t& DW, int32_t& DH, int32_t SX, int32_t SY, int32_t SW,
                      int32_t SH) const;
    bool CalcDrawRect(int32_t& DX, int32_t& DY, int32_t& DW, int32_t& DH, const TRect& r) const;
    bool CalcDrawRect(TRect& DRect, const TRect& SRect) const;
    bool CalcDrawRect(int32_t& DX, int32_t& DY, int32_t& DW, int32_t& DH, const TPoint& p0,
                      const TPoint& p1) const;

    // ---- blocks ----

    bool BlendImage(int32_t DX, int32_t DY, int32_t W, int32_t H, const TMemoryGraphic& src, int32_t SX,
                    int32_t SY, TBlendProc blendRGB, TBlendProc blendA);
    bool BlendImage(int32_t DX, int32_t DY, int32_t W, int32_t H, const TColor32* src, int32_t SX, int32_t SY,
                    int32_t SMaxW, int32_t SMaxH, TBlendProc blendRGB, TBlendProc blendA);
    bool Copy(int32_t DX, int32_t DY, int32_t W, int32_t H, const TColor32* src, int32_t SX, int32_t SY,
              int32_t SMaxW, int32_t SMaxH);
    bool CopyTo(TColor32* dst, int32_t DX, int32_t DY, int32_t W, int32_t H, int32_t DMaxW, int32_t DMaxH,
                int32_t SX, int32_t SY) const;

    // The rectangle (SX, SY, W, H) onto the painter at (DX, DY), replacing
    // what is there.
    bool Draw(QPainter& painter, int32_t DX, int32_t DY, int32_t W, int32_t H, int32_t SX, int32_t SY) const;
    // Blended onto what the painter's image already holds; false unless the
    // painter paints on a 32-bit QImage (a widget cannot be read back).
    bool Draw(QPainter& painter, int32_t DX, int32_t DY, int32_t W, int32_t H, int32_t SX, int32_t SY,
              TBlendProc blendRGB, TBlendProc blendA) const;

    // Text in AColor. With DT_CALCRECT nothing is drawn and r becomes the
    // text's extent from its left and top; otherwise r is not changed and
    // every pixel of r ends opaque (text output leaves alpha alone).
    bool DrawText(const QString& str, TRect& r, const QFont& font, TColor32 AColor, uint32_t DTFormat);
    // One tab of a tab strip (in Appearance.cpp).
    bool DrawTabImage(const QString& str, TRect& r, uint32_t DTFormat, TTabState active);

    // ---- primitives ----

    bool FillRectangle(const TRect& r, TColor32 c, TBlendProc blendRGB, TBlendProc blendA);
    bool FillRectangle(const TRect& r, TColor32 c0, TColor32 c1, TAppearanceDirection dir,
                       TBlendProc blendRGB, TBlendProc blendA);
    // c0 top-left, c1 top-right, c2 bottom-right, c3 bottom-left.
    bool FillRectangle(const TRect& r, TColor32 c0, TColor32 c1, TColor32 c2, TColor32 c3,
                       TBlendProc blendRGB, TBlendProc blendA);
    // False also for a cell side below 1.
    bool FillCheckBoard(const TRect& r, const TSize& cell, TColor32 col1, TColor32 col2, TBlendProc blendRGB,
                        TBlendProc blendA);
    bool DrawRectangle(const TRect& r, int32_t edgeWidth, TColor32 c, TBlendProc blendRGB, TBlendProc blendA);
    bool DrawRectangle(const TRect& r, int32_t edgeWidth, TColor32 cTopLeft, TColor32 cBottomRight,
                       TBlendProc blendRGB, TBlendProc blendA);
    bool DrawRectangle(const TRect& r, int32_t edgeWidth, TColor32 cLeft, TColor32 cTop, TColor32 cRight,
                       TColor32 cBottom, TBlendProc blendRGB, TBlendProc blendA);
    // False when the clipped rectangle is below 4 x 4 (no room for corners).
    bool DrawRoundRectangle(const TRect& r, int32_t edgeWidth, TColor32 c, TBlendProc blendRGB,
                            TBlendProc blendA);

    // Hue, saturation and value fills: hsv picks the HSV converter, else HSL
    // (the third value is then L). D is the opacity.
    bool FillHueRectangle(const TRect& r, float H, float S, float V, float D, TAppearanceDirection dir,
                          TBlendProc blendRGB, TBlendProc blendA, bool hsv);
    bool FillSaturationRectangle(const TRect& r, float H, float V, float D, TAppearanceDirection dir,
                                 TBlendProc blendRGB, TBlendProc blendA, bool hsv);
    bool FillValueRectangle(const TRect& r, float H, float S, float D, TAppearanceDirection dir,
                            TBlendProc blendRGB, TBlendProc blendA, bool hsv);
    bool FillHueValueRectangle(const TRect& r, float H, float S, float D, TAppearanceDirection dirH,
                               TAppearanceDirection dirV, TBlendProc blendRGB, TBlendProc blendA, bool hsv);
    bool FillHueSaturationRectangle(const TRect& r, float H, float V, float D, TAppearanceDirection dirH,
                                    TAppearanceDirection dirS, TBlendProc blendRGB, TBlendProc blendA,
                                    bool hsv);
    bool FillSaturationValueRectangle(const TRect& r, float H, float D, TAppearanceDirection dirS,
                                      TAppearanceDirection dirV, TBlendProc blendRGB, TBlendProc blendA,
                                      bool hsv);

    bool FillCircle(const TPointSingle& center, float radius, TColor32 c, TBlendProc blendRGB,
                    TBlendProc blendA);
    bool FillCircle(const TPoint& pos, int32_t diameter, TColor32 c, TBlendProc blendRGB, TBlendProc blendA);
    bool DrawCircle(const TPoint& pos, int32_t diameter, int32_t edgeWidth, TColor32 c, TBlendProc blendRGB,
                    TBlendProc blendA);
    bool FillHueCircle(const TPoint& pos, int32_t diameter, float H, float S, float V, float D,
                       TBlendProc blendRGB, TBlendProc blendA, bool hsv);
    bool FillHueSaturationCircle(const TPoint& pos, int32_t diameter, float H, float V, float D,
                                 TBlendProc blendRGB, TBlendProc blendA, bool hsv);
    bool FillHueValueCircle(const TPoint& pos, int32_t diameter, float H, float S, float D,
                            TBlendProc blendRGB, TBlendProc blendA, bool hsv);
    bool DrawHueCircle(const TPoint& pos, int32_t diameter, int32_t edgeWidth, float H, float S, float V,
                       float D, TBlendProc blendRGB, TBlendProc blendA, bool hsv);

    // The larger radius lies along radian.
    bool FillEllipse(const TPointSingle& center, const TPointSingle& radius, float radian, TColor32 c,
                     TBlendProc blendRGB, TBlendProc blendA);
    // col1 inside the inner ellipse (radii scaled by minRad), col2 at the rim.
    bool FillEllipse(const TPointSingle& center, const TPointSingle& radius, float minRad, float radian,
                     TColor32 col1, TColor32 col2, TBlendProc blendRGB, TBlendProc blendA);
    // Linear fall-off from the centre to the rim.
    bool GradientEllipse(const TPointSingle& center, const TPointSingle& radius, float radian, TColor32 c,
                         TBlendProc blendRGB, TBlendProc blendA);
    // Fall-off shaped by map with evalShapingCurve.
    bool GradientEllipse(const TPointSingle& center, const TPointSingle& radius, float radian, TColor32 c,
                         TMapProc map, float AFlat, float AAdd, TBlendProc blendRGB, TBlendProc blendA);

    // The triangle fills the clipped rectangle, base on one side and apex at
    // the middle of the opposite one; dir is where it points.
    bool FillIsoscelesTriangle(const TRect& r, TColor32 c, TAppearanceDirection dir, TBlendProc blendRGB,
                               TBlendProc blendA);
    // c1 at the apex, c0 and c2 at the base corners (c0 left or top).
    bool FillIsoscelesTriangle(const TRect& r, TColor32 c0, TColor32 c1, TColor32 c2,
                               TAppearanceDirection dir, TBlendProc blendRGB, TBlendProc blendA);

    bool DrawLine(TPointSingle p0, TPointSingle p1, TColor32 c, TBlendProc blendRGB, TBlendProc blendA);
    bool DrawPolyLine(const TPointSingle* pos, int32_t count, TColor32 c, TBlendProc blendRGB,
                      TBlendProc blendA);

    // A QImage over the same memory (null without an image), for painting
    // with QPainter; it owns nothing, so it must not outlive a resize.
    QImage image() const;

private:
    void releaseImage();
    // Blends src onto dst, both raw buffers, after clipping.
    static bool blendBlock(TColor32* dst, int32_t DMaxW, int32_t DMaxH, int32_t DX, int32_t DY, int32_t W,
                           int32_t H, const TColor32* src, int32_t SMaxW, int32_t SMaxH, int32_t SX,
                           int32_t SY, TBlendProc blendRGB, TBlendProc blendA);
    bool fillAxes(const TRect& r, float D, TBlendProc blendRGB, TBlendProc blendA, bool hsv,
                  const TFillAxis& h, const TFillAxis& s, const TFillAxis& v);
    template <class Colour>
    bool circleLoop(const TPoint& pos, int32_t diameter, int32_t edgeWidth, TBlendProc blendRGB,
                    TBlendProc blendA, Colour colour);
    // The hue discs and rings; radialInput names the input that runs 0..1
    // from the centre outwards.
    enum TRadialInput { radialNone, radialSaturation, radialValue };
    bool hueDisc(const TPoint& pos, int32_t diameter, int32_t edgeWidth, float H, float S, float V, float D,
                 TBlendProc blendRGB, TBlendProc blendA, bool hsv, TRadialInput radialInput);
    template <class Cover>
    bool ellipseLoop(const TPointSingle& center, float a, float b, float radian, Cover cover);
    template <class Colour>
    bool triangleLoop(const TRect& r, TAppearanceDirection dir, Colour colour, TBlendProc blendRGB,
                      TBlendProc blendA, bool needTwo);
    bool drawBands(int32_t X, int32_t Y, int32_t W, int32_t H, int32_t ew, TColor32 cLeft, TColor32 cTop,
                   TColor32 cRight, TColor32 cBottom, TBlendProc blendRGB, TBlendProc blendA);

    QImage FQImage; // owns the pixels; never handed out, so FImage stays valid
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TColor32 FColor = color32(0x00FFFFFFu);
    PColor32 FImage = nullptr;
};

// Opacity and coverage put of one pixel: colour channels through blendRGB
// with A, alpha through blendA with AA.
inline void putPixel32(TColor32& p, TColor32 c, float A, float AA, TBlendProc blendRGB, TBlendProc blendA) {
    p.R = blendRGB(p.R, c.R, A);
    p.G = blendRGB(p.G, c.G, A);
    p.B = blendRGB(p.B, c.B, A);
    p.A = blendA(p.A, c.A, AA);
}
// The coverage rule: full below k >= 1, A * k and k in the fringe, nothing at k <= 0.
inline void coverPixel32(TColor32& p, TColor32 c, float A, float k, TBlendProc blendRGB, TBlendProc blendA) {
    if (k >= 1.0f)
        putPixel32(p, c, A, 1.0f, blendRGB, blendA);
    else if (k > 0.0f)
        putPixel32(p, c, A * k, k, blendRGB, blendA);
}
