// The nib maps of the level-4 dab renderer.
//
// For the current nib (round, elliptic or image) CPenShape precomputes, on a
// grid of cells around the nib centre, three maps of the same size: the
// radius map (distance from the centre over the radius, 16.16, 1.0 at the
// rim), the area map (the anti-aliased coverage of each cell, 0..65536) and
// the data map (fall-off x coverage, 0..255 x 65536) that the renderer reads
// per pixel through getValueCenter.
//
// Centred maps (buildRound, buildEllipse, buildImage) are supersampled at up
// to 5 cells a pixel and kept while the radius and shape stay the same; the
// radius is quantised first so that pressure changes rebuild only when the
// size really moves. The real-time maps (makeCircleMap, makeEllipseMap) are
// built at one cell a pixel for a dab at its exact sub-pixel position, for
// every dab.
//
// Lengths and positions are 16.16 unless said otherwise. Drawings are
// replayed from their events, so every value is computed exactly as stated;
// the floating-point parts run in single precision.
#pragma once

#include <cstdint>
#include <vector>

#include "image/exUtils.h"
#include "paint/gradeMap.h"

class CPenShapeObj;

// The largest nib diameter, 1024 pixels in 16.16.
inline constexpr int64_t PEN_SHAPE4_DIAMETER_MAX = int64_t(1024) << 16;

// The radius rounded down to a multiple of 0.5 pixel from 10 pixels up, of
// 0.25 pixel from 3 up, of 0.125 pixel below, and never below 1/16 pixel.
fixp quantizePenRadius4(fixp r);
// The cells a pixel for a map of m whole pixels on its longer side.
int32_t penShapeRate4(int32_t m);
// The coverage of the pixel square of half side h around (x, y) by the
// circle of radius R about the origin, cut at the circle's tangent nearest
// to the point (d is the point's distance from the origin); 0..65536.
fixp penPixelCoverage4(fixp x, fixp y, fixp d, fixp R, fixp h);

class CPenShape {
public:
    // What the maps were last built as; a centred build only reuses maps of
    // its own kind.
    enum class Kind : uint8_t { None, Round, Ellipse, Image, RealTime };

    bool enable = false;
    bool enbRadiusMap = true;
    bool enbAreaMap = false;
    bool enbGradeMap = true;
    fixp radius = 0;        // for an image nib zoom x 65536
    int32_t flatrate = 100; // percent
    int32_t degree = 0;     // whole degrees, as the caller passes it
    float radian = 0.0f;
    fixp fsin = 0, fcos = FIX_ONE;
    sSize szR{0, 0};     // half extents of the map area
    sSize szRreq{0, 0};  // half extents asked for
    TPoint center{0, 0}; // the nib centre inside the map
    sRect penRect{0, 0, 0, 0};
    CGradeMapObj* mapObj = nullptr;         // not owned
    const CPenShapeObj* shapeObj = nullptr; // not owned
    std::vector<int32_t> shapeAry;          // radius map
    std::vector<int32_t> areaAry;           // area map
    std::vector<int32_t> dataAry;           // data map
    int32_t rate = 1;                       // cells a pixel along each axis
    sSize isize{0, 0};                      // whole pixels
    sSize zsize{0, 0};                      // cells
    SEllipseParam elps{};

    // Flags radius map and fall-off on, area map off; then buildRound(10).
    explicit CPenShape(CGradeMapObj* mapObj);
    virtual ~CPenShape() = default;
    CPenShape(const CPenShape&) = delete;
    CPenShape& operator=(const CPenShape&) = delete;

    // Each sets its flag; when it changed the next build rebuilds and the
    // result is true.
    bool switchAreaMap(bool on);
    bool switchRadiusMap(bool on);
    bool switchGradeMap(bool on);
    // The data map again from the radius and area maps, after the fall-off
    // table changed.
    void updateGradeMap();

    // Centred maps. False when the quantised radius is beyond the limit
    // (the maps stay as they were) or memory fails (enable false).
    bool buildRound(fixp r);
    // flat in percent (1..100), deg in whole degrees.
    bool buildEllipse(fixp r, int32_t flat, int32_t deg);
    // The nib's image at its zoom, flatness and angle; unless force, maps
    // built for the same nib id, zoom, flatness and angle are kept. False
    // when the nib is missing, disabled or has no image.
    bool buildImage(const CPenShapeObj* nib, bool force);

    // Maps at one cell a pixel for a dab at (cx, cy), scanned by rows or by
    // columns. enable stays false, so the next centred build rebuilds.
    bool makeCircleMap(fixp cx, fixp cy, bool rows, fixp r);
    bool makeEllipseMap(fixp cx, fixp cy, bool rows, int32_t deg, int32_t flat, fixp r);

    // The data-map cell under center + (dx, dy); 0 outside the maps.
    int32_t getValueCenter(fixp dx, fixp dy) const {
        const int64_t i = ((int64_t(center.x) + dx) * rate) >> 16;
        const int64_t j = ((int64_t(center.y) + dy) * rate) >> 16;
        if (i < 0 || j < 0 || i >= zsize.x || j >= zsize.y) return 0;
        return dataAry[size_t(j) * size_t(zsize.x) + size_t(i)];
    }

    Kind kind() const { return m_kind; }

private:
    Kind m_kind = Kind::None;
    int32_t m_imageId = 0; // the nib id the image maps were built for

    // Sizes and clears the maps for half extents (halfW, halfH), turned by
    // the angle when rotate is set; oneCell gives one cell a pixel. False
    // when memory fails.
    bool setupSize(fixp halfW, fixp halfH, bool rotate, bool oneCell = false);
    // Fills the radius and area maps of a circle of radius r (pixels) seen
    // through the turn and flattening (none for a round nib).
    void fillCentred(float r, bool turned, fixp fy);
    void fillImage(const CPenShapeObj& nib);
    void setAngle(int32_t deg);
    // The real-time maps from the rasterisers of the area and the distance
    // (each returns the centre cell); centreCell when neither runs.
    template <class Area, class Distance> bool fillRealTime(sPos centreCell, Area area, Distance distance);
};
