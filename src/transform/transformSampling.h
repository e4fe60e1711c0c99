// What the transform renderers share: reading single pixels of a tiled
// image, the clipped footprint of area integration, and the anisotropic
// sample that blends neighbouring ripmap levels.
//
// Positions handed over as integers are in 1/64 pixel: pixel i spans 64i ..
// 64i + 63, and a position belongs to pixel p >> 6.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/pixelThreads.h"
#include "transform/selectTransform.h"

namespace xform {

// Reads single pixels, looking a tile up again only when the tile changes.
// A pixel outside the image reads as 0 and inGrid says so; an uncommitted
// tile reads as its background (the low byte of it for a mask). The part of
// an edge tile beyond the image is outside too: what it holds depends on
// whether the tile was ever committed (an undo leaves it so, a replay that
// never saw the undone step does not), never on the picture.
template <class Img> class CPixelReader {
public:
    explicit CPixelReader(const Img& img) : FImg(img) {}
    bool inGrid(int32_t x, int32_t y) { return pack(x, y) != nullptr; }
    uint32_t get(int32_t x, int32_t y) {
        const SBlockPack* p = pack(x, y);
        if (!p) return 0;
        const uint32_t v =
            p->commit ? STilePixel<typename Img::Pixel>::value(*FImg.tilePixel(*p, x, y)) : p->bgCol.all;
        return sizeof(typename Img::Pixel) == 1 ? (v & 0xFFu) : v;
    }

private:
    const SBlockPack* pack(int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= FImg.imageSize.x || y >= FImg.imageSize.y) return nullptr;
        const int32_t bx = int32_t(uint32_t(x) >> FImg.BLOCK_SHIFT),
                      by = int32_t(uint32_t(y) >> FImg.BLOCK_SHIFT);
        if (bx != FBx || by != FBy) {
            FPack = FImg.blockOfPixel(x, y);
            FBx = bx;
            FBy = by;
        }
        return FPack;
    }
    const Img& FImg;
    const SBlockPack* FPack = nullptr;
    int32_t FBx = -1, FBy = -1;
};

// fn(y) for the rows y0 .. y1 - 1 on the pixel threads. Every row is
// computed the same way whoever runs it and written by one thread alone, so
// the bytes do not depend on the thread count.
template <class F> void forRows(int32_t y0, int32_t y1, F&& fn) {
    parallelPieces(y1 - y0, 8, [&](int32_t first, int32_t end) {
        for (int32_t y = y0 + first; y < y0 + end; ++y) fn(y);
    });
}

// fn(y, x0, x1) for the columns x0 .. x1 - 1 of every row y of box, on the
// pixel threads: bands of rows cut into spans of columns, each span worked
// down its rows before the next, so that the source pixels a resampling
// reads for a span stay in cache while its rows are worked (a whole row of
// a turned frame walks across the source and finds none of it cached).
// Spans are wide enough that what a call sets up for its span is small
// beside the span's samples. Every pixel is computed the same way whoever
// runs it and written by one thread alone, so the bytes do not depend on
// the split.
template <class F> void forSpans(const sBox& box, F&& fn) {
    constexpr int32_t kBand = 8, kSpan = 256;
    parallelPieces(box.h, kBand, [&](int32_t first, int32_t end) {
        for (int32_t b0 = first; b0 < end; b0 += kBand) {
            const int32_t b1 = std::min(end, b0 + kBand);
            for (int32_t x0 = box.x; x0 < box.x + box.w; x0 += kSpan) {
                const int32_t x1 = std::min(box.x + box.w, x0 + kSpan);
                for (int32_t y = box.y + b0; y < box.y + b1; ++y) fn(y, x0, x1);
            }
        }
    });
}

// The records of columns x0 .. x1 - 1 of row y, contiguous; nullptr when
// the records do not cover all of them.
inline const TTransformInfo* recordRow(const TSelectTransform& t, int32_t x0, int32_t x1, int32_t y) {
    const TTransformInfo* first = t.transformInfoAt(x0, y);
    return first && t.transformInfoAt(x1 - 1, y) ? first : nullptr;
}

// ---- area integration ----

enum class eFootprint {
    NoSource, // a corner without a source, or no corner inside the source
    Empty,    // corners inside, but the box clipped to the source is empty
    Value     // box64 holds the clipped box
};

struct SFootprint {
    sRect box64;    // the clipped box in 1/64 pixel relative to the origin
    float fraction; // clipped area / whole area
    bool partial;   // part of the box lies outside the source
};

// The footprint of one destination pixel from its four corners (top-left,
// top-right, bottom-left, bottom-right), clipped to the source rectangle.
inline eFootprint clipFootprint(const sFPos& c00, const sFPos& c10, const sFPos& c01, const sFPos& c11,
                                const sFRect& src, float originX, float originY, SFootprint& f) {
    const sFPos* c[4] = {&c00, &c10, &c01, &c11};
    bool inside = false;
    for (const sFPos* p : c) {
        if (std::isnan(p->x) || std::isnan(p->y)) return eFootprint::NoSource;
        if (p->x >= src.x0 && p->x < src.x1 && p->y >= src.y0 && p->y < src.y1) inside = true;
    }
    if (!inside) return eFootprint::NoSource;
    const float xmin = std::min(std::min(c00.x, c10.x), std::min(c01.x, c11.x));
    const float xmax = std::max(std::max(c00.x, c10.x), std::max(c01.x, c11.x));
    const float ymin = std::min(std::min(c00.y, c10.y), std::min(c01.y, c11.y));
    const float ymax = std::max(std::max(c00.y, c10.y), std::max(c01.y, c11.y));
    const float A = (xmax - xmin) * (ymax - ymin);
    const float x0 = std::max(xmin, src.x0), x1 = std::min(xmax, src.x1);
    const float y0 = std::max(ymin, src.y0), y1 = std::min(ymax, src.y1);
    // A box without area has nothing to average (and would divide by 0).
    if (!(x1 > x0) || !(y1 > y0)) return eFootprint::Empty;
    const float Ac = (x1 - x0) * (y1 - y0);
    f.partial = Ac < A;
    f.fraction = f.partial ? Ac / A : 1.0f;
    auto fix = [](float v, float o) { return int32_t(std::floor((v - o) * 64.0f)); };
    f.box64 = {fix(x0, originX), fix(y0, originY), fix(x1, originX), fix(y1, originY)};
    return eFootprint::Value;
}

// A byte scaled by the covered part of its footprint, rounded half away
// from zero.
inline uint8_t coveredByte(uint8_t v, const SFootprint& f) {
    if (!f.partial) return v;
    return uint8_t(std::clamp(roundHalfAway(float(v) * f.fraction), 0, 255));
}

// The footprint of destination pixel (x, y) from the corner grid; false
// when a corner lies outside what the grid covers.
inline bool gridCorners(const TSelectTransform& t, int32_t x, int32_t y, const sFPos*& c00, const sFPos*& c10,
                        const sFPos*& c01, const sFPos*& c11) {
    c00 = t.calcPosAt(x, y);
    c10 = t.calcPosAt(x + 1, y);
    c01 = t.calcPosAt(x, y + 1);
    c11 = t.calcPosAt(x + 1, y + 1);
    return c00 && c10 && c01 && c11;
}

// The grid points of columns x0 .. x1 - 1 of grid row y, contiguous;
// nullptr when the grid does not cover all of them.
inline const sFPos* gridRow(const TSelectTransform& t, int32_t x0, int32_t x1, int32_t y) {
    const sFPos* first = t.calcPosAt(x0, y);
    return first && t.calcPosAt(x1 - 1, y) ? first : nullptr;
}

// ---- anisotropic sampling ----

// The first of the four cubic taps of a position: one column left of the
// pixel whose centre lies at or before p. Worked wide so that no position
// overflows.
inline int32_t cubicTapStart(int32_t p) {
    return int32_t((int64_t(p) - 32) >> 6) - 1;
}

// The row of bicubicWeightTable a position reads.
inline uint32_t cubicPhase(int32_t p) {
    return (p < 0 ? 0u - uint32_t(p) : uint32_t(p)) & 63u;
}

// The records of columns x0 .. x1 - 1 of row y: the records themselves when
// they cover the row, else a copy in scratch where a column without a
// record has no source.
inline const TTransformInfo* recordsOfRow(const TSelectTransform& t, int32_t x0, int32_t x1, int32_t y,
                                          std::vector<TTransformInfo>& scratch) {
    if (const TTransformInfo* row = recordRow(t, x0, x1, y)) return row;
    scratch.resize(size_t(x1 - x0));
    for (int32_t x = x0; x < x1; ++x) {
        const TTransformInfo* r = t.transformInfoAt(x, y);
        scratch[size_t(x - x0)] = r ? *r : TTransformInfo{{kNoSource, kNoSource}, 0, 0, 0, 0};
    }
    return scratch.data();
}

// The sample of record r from the ripmap grid: the level of each axis,
// blended with the next coarser one when its weight is above 64 and a
// coarser level exists. entry(u, v) gives the ripmap, sample(out, img, px,
// py) reads it; every sample starts from Px{}.
template <class Px, class Entry, class Sample>
bool anisotropicSample(const TSelectTransform& t, const TTransformInfo& r, Entry entry, Sample sample,
                       Px& out) {
    const int32_t xc = t.FXRipmapCount, yc = t.FYRipmapCount;
    if (xc <= 0 || yc <= 0) return false;
    const int32_t u = std::clamp<int32_t>(r.tiURipmapLevel, 0, xc - 1);
    const int32_t v = std::clamp<int32_t>(r.tiVRipmapLevel, 0, yc - 1);
    const bool blendU = r.tiURipmapLevel >= 0 && r.tiURipmapLevel < xc - 1 && r.tiURipmapInterpolate > 64;
    const bool blendV = r.tiVRipmapLevel >= 0 && r.tiVRipmapLevel < yc - 1 && r.tiVRipmapInterpolate > 64;
    const sFPos f0 = t.FFirstPoints[mtTopLeft];
    // The differences are shifted as unsigned: a centre left of the first
    // rectangle lands far outside every ripmap and reads as nothing.
    const uint32_t dx = uint32_t(r.tiTransformCenter.x) - uint32_t(int32_t(std::floor(f0.x)) * 64);
    const uint32_t dy = uint32_t(r.tiTransformCenter.y) - uint32_t(int32_t(std::floor(f0.y)) * 64);
    auto at = [&](int32_t uu, int32_t vv) {
        Px s{};
        const auto* img = entry(uu, vv);
        if (img) sample(s, *img, int32_t(dx >> uu), int32_t(dy >> vv));
        return s;
    };
    const uint32_t wu = r.tiURipmapInterpolate, wv = r.tiVRipmapInterpolate;
    const Px s00 = at(u, v);
    if (blendU && blendV) {
        Px top, bottom;
        lerpColor(top, s00, at(u + 1, v), 255 - wu, wu);
        lerpColor(bottom, at(u, v + 1), at(u + 1, v + 1), 255 - wu, wu);
        lerpColor(out, top, bottom, 255 - wv, wv);
    } else if (blendU) {
        lerpColor(out, s00, at(u + 1, v), 255 - wu, wu);
    } else if (blendV) {
        lerpColor(out, s00, at(u, v + 1), 255 - wv, wv);
    } else {
        out = s00;
    }
    return true;
}

// Whether the transform's computations take their AVX2 forms where the
// processor has them (the default). Tests turn it off to hold those forms
// to the plain ones, and put it back.
void setTransformSimdAllowed(bool on);
bool transformSimdAllowed();
// Allowed and the processor has AVX2.
bool transformAvx2();

// The instruction sets a row computation of the transform may take; Best is
// the widest the processor has within the limit below (Plain when the
// fast forms are not allowed).
enum class eSimdLevel { Plain, Avx2, Avx512, Best };
eSimdLevel transformSimdLevel();
// Holds Best to at most level (Best: no limit), so that a test or a
// benchmark can run the narrower forms on a processor with wider ones;
// answers the limit before, for putting it back.
eSimdLevel setTransformSimdLimit(eSimdLevel level);
// level itself, or what Best stands for now; never wider than the
// processor has.
eSimdLevel usableSimdLevel(eSimdLevel level);

// Every integer rectangle the renderers derive from float corners.
struct SCornerBounds {
    float x0, y0, x1, y1;
};
inline SCornerBounds cornerMinMax(const TStdTransformPoints& p) {
    SCornerBounds b{p[0].x, p[0].y, p[0].x, p[0].y};
    for (size_t i = 1; i < 4; ++i) {
        b.x0 = std::min(b.x0, p[i].x);
        b.y0 = std::min(b.y0, p[i].y);
        b.x1 = std::max(b.x1, p[i].x);
        b.y1 = std::max(b.y1, p[i].y);
    }
    return b;
}

// A float coordinate that fits an int32_t rectangle after floor or ceil.
inline bool usableCoordinate(float v) {
    return std::isfinite(v) && std::fabs(v) < 1.0e9f;
}

// The bounding rectangle of the corners divided by 2^level and moved by
// (-shiftX, -shiftY); with clipToPaper each coordinate is first limited to
// the paper. False when a corner is not usable.
bool cornerRect(const TStdTransformPoints& p, int32_t level, bool clipToPaper, const sSize& paper,
                int32_t shiftX, int32_t shiftY, sRect& out);

// Makes img at least w x h (its content then has no meaning); false when
// that cannot be had.
bool ensureSize(std::unique_ptr<TMTC>& img, int32_t w, int32_t h);
bool ensureSize(std::unique_ptr<TChannel>& ch, int32_t w, int32_t h);

// Counts, on this thread, work memory a computation asked for and could
// not have (transformWorkFailures reads it), so that a render which drew
// nothing for want of memory is told from one with nothing to draw.
void noteWorkFailure();

} // namespace xform
