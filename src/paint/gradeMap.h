// Fall-off parameters and tables of the level-4 dab renderer, and the
// anti-aliased coverage maps its nibs are built from.
//
// A fall-off table turns the normalised distance of a pixel from the dab
// centre (entry 0 at the centre, the last entry at the rim) into an alpha,
// held as alpha x 65536 (0 .. 255 x 65536). The level-4 table keeps two
// tables: one indexed by the distance itself and one built through the
// square root of the index fraction, for callers that index by squared
// distance.
//
// The coverage maps are arrays of int32 cells in rows of a given width. A
// rasteriser is given the dab centre in 16.16 pixels; the dab's box (from
// floor(centre - extent) to ceil(centre + extent) - 1 on each axis) is laid
// into the map with its first column and row at cell (0, 0), and only cells
// inside the map are written. Each rasteriser returns the whole-pixel
// position of the centre inside the map, (int(cx) - first column,
// int(cy) - first row). Lengths and coverages are 16.16 (65536 = one pixel
// or full coverage). The square roots are taken once per scan line (once
// per written cell for the distance maps), never per sub-sample.
#pragma once

#include <cstdint>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/exUtils.h"
#include "paint/penTypes.h"

// The fall-off of a nib: its curve, the flat full-strength part of the
// radius and the floor the curve never goes below, both in tenths of a
// percent (0..1000). 12 bytes as the renderers and events keep it.
struct SGradeMapParam {
    uint8_t mapType; // eGradeMap
    int32_t flatRate;
    int32_t addRate;
    bool operator==(const SGradeMapParam& o) const {
        return mapType == o.mapType && flatRate == o.flatRate && addRate == o.addRate;
    }
};
static_assert(sizeof(SGradeMapParam) == 12);

// trunc(v + 0.5) held inside the 32-bit range (NaN gives 0): how the rate
// and size setters of the nib records turn a dialog's value into an
// integer, without any value making the conversion undefined.
int32_t truncHalfUpInt(double v);

// (GMAP_LINEAR, 0, 0).
void initGradeMapParam(SGradeMapParam& p);
bool sameGradeMapParam(const SGradeMapParam& a, const SGradeMapParam& b);
int32_t getFlatRatePercent(const SGradeMapParam& p);
int32_t getAddRatePercent(const SGradeMapParam& p);
float getFlatRate(const SGradeMapParam& p);
float getAddRate(const SGradeMapParam& p);
// rate := clamp(trunc(v * 1000 + 0.5), 0, 1000); the previous rate / 1000.
float setFlatRate(SGradeMapParam& p, float v);
float setAddRate(SGradeMapParam& p, float v);

// The level-4 fall-off table pair.
class CGradeMapObj {
public:
    bool enable = false; // both tables allocated
    std::vector<int32_t> mapAry;
    std::vector<int32_t> sqMapAry;
    SGradeMapParam mapParam{};
    int32_t mapMaxIdx = -1;

    // Parameters (GMAP_LINEAR, 0, 0), then start(count).
    explicit CGradeMapObj(int32_t count);
    virtual ~CGradeMapObj() = default;
    CGradeMapObj(const CGradeMapObj&) = delete;
    CGradeMapObj& operator=(const CGradeMapObj&) = delete;

    // Allocates count entries for each table and builds them. False, with
    // enable cleared, when memory fails or count is below 2 (a table needs a
    // centre and a rim).
    bool start(int32_t count);
    // False when p equals the stored parameters; otherwise stores them,
    // rebuilds and returns true.
    bool setParam(const SGradeMapParam& p);
    // Rebuilds both tables when enabled. Rates outside 0..1000 are built as
    // their nearest end.
    void buildMap();
    const int32_t* getMapTable() const { return mapAry.data(); }
    const int32_t* getSqMapTable() const { return sqMapAry.data(); }

    // Draws the table as a profile into box of image (clipped to it): the
    // centre of the box shows the dab centre, both edges the rim, one
    // vertical line in colour a column, from the box's bottom row up to the
    // table's height at that distance. False unless enabled and the clipped
    // box is wider than 2 pixels. An odd width leaves its middle column
    // empty.
    bool makeImage(TMTC& image, const sBox& box, uint32_t colour) const;
    bool makeImage(TMTC& image, uint32_t colour) const;
};

// The curve of a map type at x in 0..1 (1 at the centre, falling to the
// rim); types above GMAP_PINTOP (after taking the type modulo 128) use the
// linear curve.
float gradeMapCurve(uint8_t mapType, float x);

// An elliptic nib about its centre: AA x^2 + BB x y + CC y^2 = DD, x right,
// y down. 60 bytes, as the level-4 nib keeps it.
struct SEllipseParam {
    float a;   // half axis along the nib direction, pixels
    float b;   // a * flat / 100
    float rad; // direction, radians
    float sn, cn;
    float AA, BB, CC, DD;
    float det;
    float w, h; // half width and half height of the bounding box
    float IR;   // 1 / a
    float Flat, IFlat;
};
static_assert(sizeof(SEllipseParam) == 60);

// The flattest nib both engines draw, in percent of its width.
inline constexpr int32_t PEN_FLAT_RATE_MIN_PERCENT = 1;

// Fills every field from the half axis a (pixels), the flatness in percent
// (b = a * flat / 100; below PEN_FLAT_RATE_MIN_PERCENT, NaN included, it is
// taken as that) and the direction in degrees.
void makeEllipseParam(SEllipseParam& e, float a, float flatPercent, float degree);

// ---- coverage maps (see the top of this file) ----

// Area coverage of the circle of radius r at (cx, cy), scanned by rows
// (rows set) or by columns. A radius below 0.5 writes a single row (or
// column) at half weight.
sPos makeCircleAreaMap(int32_t* map, const sSize& size, fixp cx, fixp cy, fixp r, bool rows);
// Distance / r of every cell under a chord, 16.16, not capped at 1.0; cells
// outside keep what the caller put there (1.0). Scanned by rows; rows only
// picks row or column for a radius below 0.5.
sPos makeCircleRadiusMap(int32_t* map, const sSize& size, fixp cx, fixp cy, fixp r, bool rows);
sPos makeEllipseAreaMap(int32_t* map, const sSize& size, fixp cx, fixp cy, const SEllipseParam& e, bool rows);
// The normalised elliptic distance of every covered cell, capped at 1.0.
sPos makeEllipseRadiusMap(int32_t* map, const sSize& size, fixp cx, fixp cy, const SEllipseParam& e,
                          bool rows);
