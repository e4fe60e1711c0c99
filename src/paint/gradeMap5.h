// The fall-off table and the image nib of the newest dab renderer.
//
// CGradeMapObj5 turns the normalised distance from a dab's centre (0 at the
// centre, 1 at the rim) into an alpha 0..255 through a table, so that the
// per-pixel work of the round rasterisers is one lookup. CPenBitmapShape5
// turns a nib preset's image, rotated, flattened and zoomed, into an array
// of 16.16 coverage cells already multiplied by the fall-off, supersampled
// at up to 5 cells a pixel for small nibs; the image rasterisers read it
// through getCenterValue.
//
// The renderer owns one of each and keeps them for its lifetime; the nib
// itself is not owned. Drawings are replayed from their events, so every
// value here is computed exactly as stated in the comments.
#pragma once

#include <cstdint>
#include <vector>

#include "image/exUtils.h"
#include "paint/gradeMap.h"

class CPenShapeObj;

class CGradeMapObj5 {
public:
    // count entries (at least 1), parameters (GMAP_LINEAR, 0, 0), table built.
    explicit CGradeMapObj5(int32_t count);

    // False when p equals the stored parameters; otherwise stores them,
    // rebuilds and returns true.
    bool setParam(const SGradeMapParam& p);
    // Rates outside 0..1000 (possible in replayed records) are built as
    // their nearest end.
    void buildMap();
    // The entry at round(maxIndex x fraction) (ties to even), the fraction
    // clamped to 0..1 first (NaN counts as 0).
    int32_t getAlpha(float fraction) const;
    // Percent.
    int32_t getFlatRate() const { return FMapParam.flatRate / 10; }
    int32_t getAddRate() const { return FMapParam.addRate / 10; }

    const SGradeMapParam& param() const { return FMapParam; }
    const int32_t* table() const { return FMapTable.data(); }
    int32_t maxIndex() const { return FMaxIndex; }
    // Changes whenever the table is rebuilt, so that what was built from it
    // can tell whether it is still current.
    uint32_t stamp() const { return FStamp; }

private:
    std::vector<int32_t> FMapTable;
    SGradeMapParam FMapParam{};
    int32_t FMaxIndex = -1;
    uint32_t FStamp = 0;
};

class CPenBitmapShape5 {
public:
    // Lengths are 16.16 unless said otherwise.
    bool FEnable = false;
    fixp FRadius = 0;        // zoom percent x 65536 at buildImage
    int32_t FFlatRate = 100; // percent, 1..100
    int32_t FDegree = 0;     // the nib's angle negated, whole degrees
    float FRadian = 0.0f;
    fixp FSin = 0, FCos = FIX_ONE;
    sSize FBitmapRect{0, 0}; // half the image's width and height
    sSize FRotateRect{0, 0}; // half extents of the turned, zoomed image
    TPoint FCenter{0, 0};    // the nib centre inside the array
    sRect FPenRect{0, 0, 0, 0};
    CGradeMapObj5* FMapObj = nullptr;
    const CPenShapeObj* FShapeObj = nullptr;
    std::vector<int32_t> FPenShapeArray; // FShapeSize.x x FShapeSize.y cells
    int32_t FRate = 1;                   // cells a pixel along each axis
    sSize FRotateSize{0, 0};             // whole pixels
    sSize FShapeSize{0, 0};              // FRotateSize x FRate

    explicit CPenBitmapShape5(CGradeMapObj5* mapObj) : FMapObj(mapObj) {}

    // Takes the nib's angle and flatness, sizes the array for its image at
    // its present zoom and fills it. False (FEnable stays false) when the
    // nib is missing, disabled or has no image, or memory fails.
    bool buildImage(const CPenShapeObj* nib);
    // Sizes the array for an image of the half extents, turned by the angle
    // when rotate is set. False when memory fails.
    bool setupSize(fixp halfW, fixp halfH, bool rotate);
    int32_t calcRate() const;
    // Fills the array from the nib's image at the nib's present zoom. Along
    // a stroke the pressure moves the zoom back and forth, so the last few
    // fills are kept by everything they depend on (nib and image, angle,
    // flatness, array geometry, zoom and fall-off table) and a fill that
    // would repeat one of them takes it back instead.
    bool makeShape();
    // The cell under (dx, dy), relative to the nib centre; 0 outside.
    int32_t getCenterValue(fixp dx, fixp dy) const;

    // How many earlier fills are kept, and at most how many cells in all.
    static constexpr size_t kCachedFills = 6;
    static constexpr int64_t kCachedCellsMax = int64_t(1) << 22;

private:
    struct Key {
        const void* image = nullptr;
        const CGradeMapObj5* map = nullptr;
        int32_t nibId = 0;
        int32_t zoom = 0;
        uint32_t mapStamp = 0;
        fixp radius = 0;
        int32_t flatRate = 0;
        int32_t degree = 0;
        sSize bitmapRect{0, 0}, rotateRect{0, 0}, shapeSize{0, 0};
        TPoint center{0, 0};
        bool operator==(const Key&) const = default;
    };
    struct Fill {
        Key key;
        std::vector<int32_t> cells;
    };
    bool m_filled = false; // FPenShapeArray holds the fill of m_key
    Key m_key;
    std::vector<Fill> m_cache; // most recently used last
    Key currentKey() const;
    // Moves the present fill into the cache (when there is one).
    void stashFill();
    void fill(int32_t zoom);
};
