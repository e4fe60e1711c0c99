// The dab renderer of the newest brush engine.
//
// The stroke manager (strkmngr.h) places dabs along a stroke and hands each
// one to CPenRender5 with a position, an opacity and a radius. The renderer
// picks the nib (a round or elliptic dab shaped by its fall-off table, or an
// image nib turned and zoomed), works out how strongly the dab covers each
// pixel and hands every covered pixel to the pixel routine of the installed
// put context (strokePut.h), which applies the mask, the screen tone and the
// blend rule of the stroke.
//
// A dab either writes its coverage into the 8-bit flow-alpha channel
// (render1chPen: the pencils, bit 0 of the render type) or paints the pen
// colour into the 32-bit target (render4chPen) as a standard, water-colour
// or erase dab.
//
// Round dabs are anti-aliased by 6 x 6 sub-samples a pixel; only the pixels
// at the ends of each chord are sub-sampled, the fall-off comes from a
// distance table and the fall-off table, and the core of the dab where the
// fall-off is full is filled with one constant. Drawings are replayed from
// their events, so every rounding here is fixed and documented beside it.
//
// A renderer belongs to the user-interface thread. An erase dab swaps the
// installed context's 32-bit put for its duration.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/drawPrims.h"
#include "image/exUtils.h"
#include "paint/gradeMap5.h"
#include "paint/penShp.h"
#include "paint/penTypes.h"

class TStroke;
class CMaskData;

// The dab being drawn.
struct SPenRenderParam5 {
    sFPos pos{0.0f, 0.0f};   // centre, target pixels
    sFSize size{0.0f, 0.0f}; // half extents, at least 0.1
    float pres = 0.0f;       // opacity 0..1
    sRect rect{0, 0, 0, 0};  // covered pixels cut to the target, x1 and y1 exclusive
    TPoint ofs{0, 0};        // how far rect was cut at the left and top
    uint32_t color = 0;      // the value handed to the pixel routine
};

// One dab: target pixel position and opacity 0..1.
struct SPenPoint5 {
    float x, y, p;
};

// Entry [i][j] = sqrt(i^2 + j^2) / 512: the distance of an offset given in
// 512ths of the dab's half extents, 1 at the rim along an axis.
inline constexpr int32_t DISTANCE_TABLE_SIZE = 513;
using ADistanceTable = std::array<std::array<float, DISTANCE_TABLE_SIZE>, DISTANCE_TABLE_SIZE>;
// Built once for the process and shared by every renderer (it never changes).
const ADistanceTable& penDistanceTable();

// Whether the round rasterisers may use their eight-lane forms where the
// processor has AVX2 (the default); the four-lane forms give the same bytes,
// and tests turn the wide ones off to check the narrow ones. Returns the
// setting before.
bool setPen5WideLanes(bool on);
// Whether the wide forms may use AVX-512 where the processor has it, with
// BW and VL (the default): the same operations with masks in 512-bit
// registers, the same bytes. Returns the setting before.
bool setPen5MaskLanes(bool on);

// The ellipse frame of a round nib: chords run along rows (columns false) or
// columns; each chord is centred on the line through the dab centre with the
// slope shear and, moved back by that offset, the ellipse is axis-aligned
// with the half axes s.
struct SEllipseFrame5 {
    sFSize s{0.0f, 0.0f};
    float shear = 0.0f;
    bool columns = false;
};

class CPenRender5 {
public:
    // The fall-off table's size.
    static constexpr int32_t kMapEntries = 1024;

    // Takes the stroke (not owned) and whether to paint through the plain
    // pixel routines only (no mask, no screen tone: the brush preview).
    CPenRender5(TStroke* stroke, bool useStdOnly);
    ~CPenRender5();
    CPenRender5(const CPenRender5&) = delete;
    CPenRender5& operator=(const CPenRender5&) = delete;

    // Attaches another stroke; the previous one.
    TStroke* setStroke(TStroke* stroke);
    TStroke* getStroke() const { return FStroke; }

    // An image nib is attached (its image turned into the nib array); a
    // round nib or none detaches it. With a nib, its pen parameters, its
    // attribute and its fall-off go to the setters below as asked. The nib
    // is not owned and must outlive its use here; image dabs change its
    // zoom, and endRender puts it back.
    void setPenShapeObj(CPenShapeObj* nib, bool withGrade = true, bool withParam = true,
                        bool withAttr = true);

    // Each true when something changed.
    // The flat rate is held at PEN_FLAT_RATE_MIN and above: the ellipse
    // frame divides by it.
    bool changePenParam(const SPenParam& p);
    bool changePenAttr(const SPenAttr& a);
    bool changeGradeParam(const SGradeMapParam& g);
    // 255 keeps renderMode and shapeMode, a negative subRenderMode keeps
    // that; the render type is always stored.
    bool changeMode(uint8_t renderMode, uint8_t shapeMode, uint8_t renderType, int32_t subRenderMode);
    // The record's modes (its renderVersion is never taken).
    bool changeRenderMode(const SPenRenderAttr& a);
    // param1, param2, param3 by mask bits 0, 1, 2.
    bool changeRenderParam(const SPenRenderAttr& a, uint32_t mask);
    bool changeRenderAttr(const SPenRenderAttr& a, uint32_t mask);

    // The pen colours from the stroke; false (nothing changed) without one.
    bool updatePenColor();
    bool isEnbRender1() const { return (FRenderAttr.renderType & 1) != 0; }

    // At the first point of a stroke: keeps the image nib's zoom, the
    // erase colour, the mask (not owned; null for none) and its offset,
    // and in water-colour mode picks up the colour under the start point.
    void startRender(const TMTC& target, const CMaskData* mask, float x, float y, float pressure,
                     int32_t maskX, int32_t maskY, uint32_t eraseColor);
    // Puts the image nib's zoom back.
    void endRender();

    // What the stroke manager asks while it places dabs.
    float getRadius() const;
    float getMinRadius() const;
    float calcPenSpace(float radius, float spacing) const;
    float getRenderSizeWidth() const { return FRenderParam.size.x; }
    float getRenderSizeHeight() const { return FRenderParam.size.y; }
    void getRenderingSize(sSize& half) const;

    // One dab. For a round nib radius is in pixels, for an image nib it is
    // the zoom in percent. render1chPen writes value at the dab's coverage
    // into an 8-bit channel; render4chPen paints colour by the render mode.
    void render1chPen(TChannel& target, const SPenPoint5& pt, uint32_t value, float radius);
    void render4chPen(TMTC& target, const SPenPoint5& pt, uint32_t color, float radius);

    // ---- the dab geometry and the rasterisers (pen5_raster.cpp) ----

    // Fills FRenderParam for a dab and cuts its box to the target; false
    // when nothing is to be drawn.
    bool setupRenderParam(const CDibCore& target, const SPenPoint5& pt, uint32_t color, float halfX,
                          float halfY);
    // The frame of the round nib of the present pen parameters at radius.
    void calcEllipseFrame(sFSize& s, float& shear, float radius, bool& columns) const;
    SEllipseFrame5 ellipseFrame(float radius) const;

    void renderBitmap1ch(TChannel& target, const SPenPoint5& pt);
    void renderBitmap4ch(TMTC& target, const SPenPoint5& pt);
    void renderSmallRound1ch(TChannel& target, const SPenPoint5& pt, float shear, const sFSize& s);
    void renderSmallRound4ch(TMTC& target, const SPenPoint5& pt, float shear, const sFSize& s);
    void renderRoundRows1ch(TChannel& target, const SPenPoint5& pt, float shear, const sFSize& s);
    void renderRoundColumns1ch(TChannel& target, const SPenPoint5& pt, float shear, const sFSize& s);
    void renderRoundRows4ch(TMTC& target, const SPenPoint5& pt, float shear, const sFSize& s);
    void renderRoundColumns4ch(TMTC& target, const SPenPoint5& pt, float shear, const sFSize& s);

    // ---- state ----

    const SPenParam& penParam() const { return FPenParam; }
    const SPenAttr& penAttr() const { return FPenAttr; }
    const SPenRenderAttr& renderAttr() const { return FRenderAttr; }
    const SPenRenderParam5& renderParam() const { return FRenderParam; }
    uint8_t renderMode() const { return FRenderAttr.renderMode; }
    uint32_t penFgColor() const { return FPenColor.fgCol.all; }
    uint32_t penBgColor() const { return FPenColor.bgCol.all; }
    const CGradeMapObj5& mapObj() const { return *FMapObj; }
    const CPenBitmapShape5& bitmapShape() const { return *FBitmapShape; }
    bool usesBitmap() const { return FUseBitmap; }

private:
    struct SPenColor {
        sBGRA fgCol{};
        sBGRA bgCol{};
    };

    TStroke* FStroke = nullptr;
    const CMaskData* FMaskData = nullptr;
    TPoint FMaskOffset{0, 0};
    SPenParam FPenParam{};
    SPenAttr FPenAttr{};
    SPenColor FPenColor{};
    std::unique_ptr<CGradeMapObj5> FMapObj;
    CPenShapeObj* FShapeObj = nullptr;
    std::unique_ptr<CPenBitmapShape5> FBitmapShape;
    bool FUseBitmap = false;
    int32_t FBitmapZoom = 0;
    SPenRenderAttr FRenderAttr{};
    SPenRenderParam5 FRenderParam{};
    uint32_t FEraseColor = 0;
    bool FUseStdOnly = false;
    fptrSetPixelEx1 FSetPixel1Function = nullptr;
    fptrSetPixelEx4 FSetPixel4Function = nullptr;

    void choosePixelFunctions();
    // The body of the round rasterisers: Kind picks rows, columns or the
    // small dab (pen5_raster.cpp).
    template <int Kind, class Img, class Put>
    void rasteriseRound(Img& target, Put put, float shear, const sFSize& s);
    // The image nib at the dab's zoom; false when there is nothing to draw.
    bool prepareBitmapDab(const CDibCore& target, const SPenPoint5& pt, uint32_t color, float radius);
    // The round nib's frame and the dab set-up; false when nothing to draw.
    bool prepareRoundDab(const CDibCore& target, const SPenPoint5& pt, uint32_t color, float radius,
                         SEllipseFrame5& frame);
    void renderStd4ch(TMTC& target, float radius, const SEllipseFrame5& frame);
    void renderErase4ch(TMTC& target, float radius, const SEllipseFrame5& frame);
    void renderWC4ch(TMTC& target, float radius, const SEllipseFrame5& frame);
    // Water colour: the stroke's start colour picked up around (x, y).
    void initRender(const TMTC& target, float x, float y, float pressure);
    // Adds the colour of the canvas pixel (x, y) (clamped into the target)
    // over backdrop to sum (R, G, B).
    void sampleCanvas(const TMTC& target, int32_t x, int32_t y, sBGRA backdrop, int32_t sum[3]) const;
};
