// The view model of a document window: zoom in 1/36000 units with its 23
// steps, the pyramid level the view is drawn from, rotation and mirroring,
// the view centre in 1/4096 pixels of that level, and the conversions between
// view and document coordinates. Plain arithmetic, no window: the document
// window holds one of these and adds the redraws.
#pragma once

#include <array>
#include <cstdint>

#include "image/exUtils.h"

inline constexpr int32_t kViewScaleOne = 36000; // 100 %
inline constexpr int32_t kViewScaleMin = 1125;
inline constexpr int32_t kViewScaleMax = 1152000;
inline constexpr int32_t kZoomStepCount = 23;
extern const std::array<int32_t, kZoomStepCount> kZoomSteps;

// The pyramid level a scale is drawn from: 0 above 50 %, one more per halving
// down to level 4.
int32_t imageIndexOfScale(int32_t scale);
// scale / 36000, and the same times 2^level (the zoom of that level's image).
float zoomLevelOfScale(int32_t scale);
float zoomLevelOfScale(int32_t scale, int32_t level);
// The level image is shown pixel for pixel or magnified by a whole number.
bool isSimpleScaleValue(int32_t scale);
// The first step above (last step below) the scale; the scale itself when
// there is none.
int32_t zoomStepUp(int32_t scale);
int32_t zoomStepDown(int32_t scale);

struct sPos64 {
    int64_t x, y;
};

// One scroll bar's settings.
struct TScrollBarParams {
    int32_t min = 0, max = 0, pageSize = 0, smallChange = 20, largeChange = 0, position = 0;
    bool operator==(const TScrollBarParams&) const = default;
};

// The scroll of one automatic-scroll tick for a drag at view point p: none
// inside the box 16 pixels in from each edge, else four times the distance
// to the box on each axis, at most 64 pixels.
sPos autoScrollDelta(const sPos& p, const sSize& viewport);
// The turn in radians from a to b about the viewport centre, as a drag that
// rotates the view applies it (clockwise drags give negative angles).
float dragTurnRad(const sPos& first, const sPos& now, const sSize& viewport);

class TViewGeom {
public:
    TViewGeom();

    // ---- state (fields of the document window) ----
    int32_t FViewScale = kViewScaleOne;
    float FViewRad = 0, FViewDegree = 0, FViewSin = 0, FViewCos = 1;
    int32_t FShiftSin = 0, FShiftCos = 4096; // one view pixel in 1/4096 level pixels
    bool FViewFlipHorizontal = false;
    sPos FViewCenter{0, 0}; // document point at the viewport centre, 12 fraction bits of level i
    sSize FViewportSize{0, 0};
    sSize FPaperSize{0, 0}; // the document, level 0

    int32_t GetImageIndex() const { return imageIndexOfScale(FViewScale); }
    float GetZoomLevel() const { return zoomLevelOfScale(FViewScale); }
    float GetZoomLevel(int32_t level) const { return zoomLevelOfScale(FViewScale, level); }
    bool isSimpleScale() const { return isSimpleScaleValue(FViewScale); }
    bool CanZoomIn() const { return FViewScale < 32 * kViewScaleOne; }
    bool CanZoomOut() const { return int64_t(FViewScale) * 32 > kViewScaleOne; }
    // Size of the document's level image (ceil(W / 2^level)).
    sSize levelSize(int32_t level) const;

    // ---- rotation ----
    void SetViewRad(float rad);
    void SetViewDegree(float degree);
    // FShiftSin and FShiftCos for the present scale and angle.
    void updateShift();

    // ---- conversions; level L of the answer (0: document pixels) ----
    sFPos ViewPos2PaperPos(const sPos& v, int32_t L) const;
    sFPos ViewPos2PaperPos(const sFPos& v, int32_t L) const;
    sPos ViewPos2PaperPosInt(const sPos& v, int32_t L) const;
    sFPos PaperPos2ViewPos(const sFPos& p, int32_t L) const;
    sPos PaperPos2ViewPosInt(const sFPos& p, int32_t L) const;
    sPos PaperPos2ViewPosInt(const sPos& p, int32_t L) const;
    // The bounding box of the converted corners, 5 pixels wider each side.
    sBox ViewBox2PaperBox(const sBox& v, int32_t L) const;
    sBox PaperBox2ViewBox(const sBox& p, int32_t L) const;
    sPos GetViewCenterPaperPos() const;

    // ---- zoom ----
    // One step in or out keeping the document point under view point (x, y);
    // false when the scale is at its end.
    bool ZoomIn(int32_t x, int32_t y);
    bool ZoomOut(int32_t x, int32_t y);
    // Sets a scale (clamped) keeping the view centre, then keeps it in reach.
    void ChangeZoom(int32_t scale);
    void ZoomReset();
    // The scale that fits the rotated document into the viewport less margin
    // on each axis; 0 when the document has no size. Without enlarge a
    // document that fits at 100 % gets 100 %.
    int32_t fitScale(int32_t margin, bool enlarge) const;

    // ---- the view centre ----
    // At a simple scale the centre falls on a whole view pixel.
    void adjustViewCenter();
    void MoveToCenter();
    // Keeps the centre within reach of the rotated document.
    void CalcViewCenterPos();
    // Moves the view by whole view pixels (the centre only).
    void shiftCenter(int32_t dx, int32_t dy);

    // ---- scroll bars ----
    void scrollBars(TScrollBarParams& horz, TScrollBarParams& vert) const;

private:
    // A view point's offset from the viewport centre, mirrored when flipped.
    sFPos viewOffset(float x, float y) const;
    // A whole view point in the fixed point of level i.
    sPos64 viewToFixed(const sPos& v) const;
    // 2^(12 - i + L): level-L pixels to the fixed point of level i.
    double fixScale(int32_t L) const;
    void zoomAbout(int32_t newScale, int32_t x, int32_t y);
};
