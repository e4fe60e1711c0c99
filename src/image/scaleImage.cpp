#include "image/scaleImage.h"

#include "image/average4.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "image/Numeric.h"
#include "image/pixelThreads.h"
#include "image/vch.h"
#include "image/vtc.h"

namespace {

// How an area's extent along one axis falls onto the pixel grid: a partial
// leading pixel, whole pixels, a partial trailing pixel; or, when n is -1,
// the whole extent inside the one pixel `first`.
struct AxisSplit {
    int64_t first; // the pixel the extent starts in
    int64_t whole; // the first whole pixel
    int64_t n;     // whole pixels; -1 when the extent lies inside one pixel
    int64_t last;  // the pixel of the trailing partial border
    float w0, w1;  // covered fractions of the leading and trailing pixels (0: no such pixel)
    float len;     // the extent, in pixels
};

// An extent in fixed point with `shift` fraction bits (16.16 positions of
// the resampler, 1/64 pixel of the transform samplers).
inline AxisSplit splitFixed(int64_t a0, int64_t a1, int shift) {
    const int64_t one = int64_t(1) << shift;
    const float unit = 1.0f / float(one);
    const int64_t s = (a0 + one - 1) & ~(one - 1);
    const int64_t e = a1 & ~(one - 1);
    AxisSplit r;
    r.first = a0 >> shift;
    r.whole = s >> shift;
    r.n = (e - s) >> shift;
    r.last = e >> shift;
    r.w0 = float(s - a0) * unit;
    r.w1 = float(a1 - e) * unit;
    r.len = float(a1 - a0) * unit;
    return r;
}

// An extent in pixels, 0 <= a0 <= a1 <= the image side.
AxisSplit splitFloat(float a0, float a1) {
    const float s = std::ceil(a0);
    const float e = std::floor(a1);
    AxisSplit r;
    r.first = int64_t(std::floor(a0));
    r.whole = int64_t(s);
    r.n = int64_t(e) - int64_t(s);
    r.last = int64_t(e);
    r.w0 = s - a0;
    r.w1 = a1 - e;
    r.len = a1 - a0;
    return r;
}

// The row or column of a span sampler that has only one.
constexpr AxisSplit kSinglePixel{0, 0, -1, 0, 0.0f, 0.0f, 1.0f};

inline void addScaled(sfRGBA& sum, const sfRGBA& t, float w) {
    sum.r += t.r * w;
    sum.g += t.g * w;
    sum.b += t.b * w;
    sum.a += t.a * w;
}

// One row of the area at row `row`.
template <class Sampler, class Sum>
[[gnu::always_inline]] inline void accumulateSpan(Sum& sum, const AxisSplit& X, int64_t row, Sampler& s) {
    if (X.w0 > 0.0f) s.addW(sum, X.first, row, X.w0);
    for (int64_t i = 0; i < X.n; ++i) s.add(sum, X.whole + i, row);
    if (X.w1 > 0.0f) s.addW(sum, X.last, row, X.w1);
}

// Sums the area into sum (which starts at 0) and answers the total weight
// the store divides by. Every area sampler goes through this one walk so
// that they weigh borders identically.
template <class Sampler, class Sum>
[[gnu::always_inline]] inline float accumulateArea(Sum& sum, const AxisSplit& X, const AxisSplit& Y,
                                                   Sampler& s) {
    if (X.n < 0 && Y.n < 0) {
        s.add(sum, X.first, Y.first);
        return 1.0f;
    }
    if (X.n < 0) {
        // One column: the x coverage is the same for every pixel, so only
        // the y weights matter.
        if (Y.w0 > 0.0f) s.addW(sum, X.first, Y.first, Y.w0);
        for (int64_t j = 0; j < Y.n; ++j) s.add(sum, X.first, Y.whole + j);
        if (Y.w1 > 0.0f) s.addW(sum, X.first, Y.last, Y.w1);
        return Y.len;
    }
    if (Y.n < 0) {
        accumulateSpan(sum, X, Y.first, s);
        return X.len;
    }
    if (Y.w0 > 0.0f) {
        Sum t{};
        accumulateSpan(t, X, Y.first, s);
        addScaled(sum, t, Y.w0);
    }
    for (int64_t j = 0; j < Y.n; ++j) accumulateSpan(sum, X, Y.whole + j, s);
    if (Y.w1 > 0.0f) {
        Sum t{};
        accumulateSpan(t, X, Y.last, s);
        addScaled(sum, t, Y.w1);
    }
    return X.len * Y.len;
}

// The four sums of a 32-bit pixel (B, G, R, A) in the lanes of one SSE
// register. Each lane takes the float operations the four sfRGBA fields take,
// in the same order and without contraction, so the sums are bit for bit
// those of the scalar code.
struct Lanes {
    __m128 v;
};

inline void addScaled(Lanes& sum, const Lanes& t, float w) {
    sum.v = _mm_add_ps(sum.v, _mm_mul_ps(t.v, _mm_set1_ps(w)));
}

// truncByte of the four lanes as the bytes of one pixel: a NaN or a value
// not above 0 gives 0 (max takes its second operand then), one of 255 or
// more 255, and the rest truncate.
inline uint32_t truncBytes(__m128 v) {
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i i = _mm_cvttps_epi32(v);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, i), i)));
}

// CScaleImage::storePixel: every lane biasedMean(sum, total).
inline uint32_t storeLanes(const Lanes& sum, float total) {
    const __m128 t = _mm_set1_ps(total), bias = _mm_set1_ps(0.01f);
    if (total >= 1.0f) return truncBytes(_mm_div_ps(_mm_add_ps(bias, sum.v), t));
    return truncBytes(_mm_add_ps(_mm_div_ps(sum.v, t), bias));
}

// CScaleImage::storePixelPremul: colours over the alpha sum, alpha over the
// area, each with the bias added after dividing.
inline uint32_t storeLanesPremul(const Lanes& sum, float total) {
    const float a = _mm_cvtss_f32(_mm_shuffle_ps(sum.v, sum.v, _MM_SHUFFLE(3, 3, 3, 3)));
    if (a == 0.0f) return 0x00FFFFFFu;
    const __m128 divisor = _mm_setr_ps(a, a, a, total);
    return truncBytes(_mm_add_ps(_mm_div_ps(sum.v, divisor), _mm_set1_ps(0.01f)));
}

// The pixels of a plain 32-bit image read directly: the accumulate
// operations of CScaleImage (plain or alpha-weighted) without a virtual call.
template <bool Premul> struct DirectSampler {
    const TMTC& img;

    __m128 load(int64_t x, int64_t y) const { return value(img.pixelAt(int32_t(x), int32_t(y))->all); }
    static __m128 value(uint32_t pixel) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i px = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(pixel)), zero);
        if constexpr (Premul) {
            // B * A, G * A, R * A, A: products of at most 255 * 255 are exact
            // in unsigned 16-bit lanes.
            const __m128i alpha = _mm_shufflelo_epi16(px, _MM_SHUFFLE(3, 3, 3, 3));
            const __m128i weights =
                _mm_or_si128(_mm_and_si128(alpha, _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0)),
                             _mm_setr_epi16(0, 0, 0, 1, 0, 0, 0, 0));
            return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_mullo_epi16(px, weights), zero));
        }
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(px, zero));
    }
    void add(Lanes& sum, int64_t x, int64_t y) const { sum.v = _mm_add_ps(sum.v, load(x, y)); }
    void addW(Lanes& sum, int64_t x, int64_t y, float w) const {
        sum.v = _mm_add_ps(sum.v, _mm_mul_ps(load(x, y), _mm_set1_ps(w)));
    }
};

// clamp(trunc(v), 0, 255), also for values a float-to-int conversion could
// not hold.
inline uint8_t truncByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(Trunc(v));
}

// clamp(round(v), 0, 255), rounding half to even.
inline uint8_t roundByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(Round(v));
}

// clamp(trunc((0.01 + sum) / total)). Weighted border pixels make the sum
// of a uniform area land just below the whole value; the bias lifts it
// back. For an area below one pixel (enlargements) the bias is added to the
// mean instead: added before dividing it would grow with the enlargement
// (+10 levels at 1000 : 1 where a destination pixel straddles two source
// pixels).
inline uint8_t biasedMean(float sum, float total) {
    if (total >= 1.0f) return truncByte((0.01f + sum) / total);
    return truncByte(sum / total + 0.01f);
}

// The CScaleImage accumulators through the virtual operations.
template <bool Premul> struct VirtualSampler {
    CScaleImage& self;
    void add(sfRGBA& sum, int64_t x, int64_t y) {
        const uint8_t* p = self.seekSrc(int32_t(x), int32_t(y));
        if constexpr (Premul)
            self.addPixelPremul(sum, p);
        else
            self.addPixel(sum, p);
    }
    void addW(sfRGBA& sum, int64_t x, int64_t y, float w) {
        const uint8_t* p = self.seekSrc(int32_t(x), int32_t(y));
        if constexpr (Premul)
            self.addPixelPremulWeighted(sum, p, w);
        else
            self.addPixelWeighted(sum, p, w);
    }
};

// Alpha-weighted sums over 32-bit pixels that a reader hands out by value
// (so that a mask can scale the alpha on the way).
template <class Reader> struct PremulSampler {
    Reader& read;
    void add(sfRGBA& sum, int64_t x, int64_t y) {
        const sBGRA p = read(x, y);
        sum.r += float(uint32_t(p.R) * p.A);
        sum.g += float(uint32_t(p.G) * p.A);
        sum.b += float(uint32_t(p.B) * p.A);
        sum.a += float(p.A);
    }
    void addW(sfRGBA& sum, int64_t x, int64_t y, float w) {
        const sBGRA p = read(x, y);
        sum.r += float(uint32_t(p.R) * p.A) * w;
        sum.g += float(uint32_t(p.G) * p.A) * w;
        sum.b += float(uint32_t(p.B) * p.A) * w;
        sum.a += float(p.A) * w;
    }
};

template <class Reader> struct ByteSampler {
    Reader& read;
    void add(sfRGBA& sum, int64_t x, int64_t y) { sum.r += float(read(x, y)); }
    void addW(sfRGBA& sum, int64_t x, int64_t y, float w) { sum.r += float(read(x, y)) * w; }
};

// The alpha-weighted colour and the mean alpha of an area, rounded to nearest.
template <class Reader>
bool averageBoxSplit(sBGRA& out, const AxisSplit& X, const AxisSplit& Y, Reader read) {
    PremulSampler<Reader> s{read};
    sfRGBA sum{0.0f, 0.0f, 0.0f, 0.0f};
    const float area = accumulateArea(sum, X, Y, s);
    if (sum.a == 0.0f) return false;
    out.R = roundByte(sum.r / sum.a);
    out.G = roundByte(sum.g / sum.a);
    out.B = roundByte(sum.b / sum.a);
    out.A = roundByte(sum.a / area);
    return true;
}

// The pixel a 1/64-pixel extent lies in, or -1 when it reaches into a
// second one. An empty extent lies in the pixel of its position.
inline int64_t onePixel64(int64_t a0, int64_t a1) {
    const int64_t p = a0 >> 6;
    return (a1 > a0 ? (a1 - 1) >> 6 : p) == p ? p : -1;
}

// The 1/64-pixel box samplers: a box inside one pixel copies it; otherwise
// the alpha-weighted colour and the mean alpha, rounded to nearest.
template <class Reader>
bool averageBox64(sBGRA& out, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Reader read) {
    const int64_t px = onePixel64(x0, x1), py = onePixel64(y0, y1);
    if (px >= 0 && py >= 0) {
        out = read(px, py);
        return true;
    }
    return averageBoxSplit(out, splitFixed(x0, x1, 6), splitFixed(y0, y1, 6), read);
}

// Clips a 1/64-pixel box to an image of size (w, h). False when nothing of
// it lies in the image (or it is inverted).
bool clipBox64(const sRect& box, int32_t w, int32_t h, int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1) {
    x0 = box.x0 < 0 ? 0 : box.x0;
    y0 = box.y0 < 0 ? 0 : box.y0;
    x1 = std::min<int64_t>(box.x1, int64_t(w) * 64);
    y1 = std::min<int64_t>(box.y1, int64_t(h) * 64);
    return x0 < int64_t(w) * 64 && y0 < int64_t(h) * 64 && x0 <= x1 && y0 <= y1;
}

inline int64_t fixMul64(int64_t a, int64_t b) {
    return (a * b) >> 16;
}

} // namespace

// ---- CScaleImage ----

void CScaleImage::addPixel(sfRGBA& sum, const uint8_t* pixel) {
    const sBGRA* p = reinterpret_cast<const sBGRA*>(pixel);
    sum.r += float(p->R);
    sum.g += float(p->G);
    sum.b += float(p->B);
    sum.a += float(p->A);
}

void CScaleImage::addPixelWeighted(sfRGBA& sum, const uint8_t* pixel, float w) {
    const sBGRA* p = reinterpret_cast<const sBGRA*>(pixel);
    sum.r += float(p->R) * w;
    sum.g += float(p->G) * w;
    sum.b += float(p->B) * w;
    sum.a += float(p->A) * w;
}

void CScaleImage::storePixel(void* dst, const sfRGBA& sum, float total) {
    sBGRA* d = static_cast<sBGRA*>(dst);
    d->B = biasedMean(sum.b, total);
    d->G = biasedMean(sum.g, total);
    d->R = biasedMean(sum.r, total);
    d->A = biasedMean(sum.a, total);
}

void CScaleImage::addPixelPremul(sfRGBA& sum, const uint8_t* pixel) {
    const sBGRA* p = reinterpret_cast<const sBGRA*>(pixel);
    sum.r += float(uint32_t(p->R) * p->A);
    sum.g += float(uint32_t(p->G) * p->A);
    sum.b += float(uint32_t(p->B) * p->A);
    sum.a += float(p->A);
}

void CScaleImage::addPixelPremulWeighted(sfRGBA& sum, const uint8_t* pixel, float w) {
    const sBGRA* p = reinterpret_cast<const sBGRA*>(pixel);
    sum.r += float(uint32_t(p->R) * p->A) * w;
    sum.g += float(uint32_t(p->G) * p->A) * w;
    sum.b += float(uint32_t(p->B) * p->A) * w;
    sum.a += float(p->A) * w;
}

void CScaleImage::storePixelPremul(void* dst, const sfRGBA& sum, float total) {
    sBGRA* d = static_cast<sBGRA*>(dst);
    if (sum.a == 0.0f) {
        d->all = 0x00FFFFFFu;
        return;
    }
    d->B = truncByte(sum.b / sum.a + 0.01f);
    d->G = truncByte(sum.g / sum.a + 0.01f);
    d->R = truncByte(sum.r / sum.a + 0.01f);
    d->A = truncByte(sum.a / total + 0.01f);
}

template <bool Premul> void CScaleImage::average(void* dst, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (srcSize.x <= 0 || srcSize.y <= 0) return;
    const int64_t endX = int64_t(srcSize.x) << 16, endY = int64_t(srcSize.y) << 16;
    if (x1 > endX) x1 = endX;
    if (y1 > endY) y1 = endY;
    // Nothing of the source left under the area: use the pixel it starts in.
    if (x1 <= x0) {
        x0 = std::clamp<int64_t>(x0 >> 16, 0, srcSize.x - 1) << 16;
        x1 = x0 + FIX_ONE;
    }
    if (y1 <= y0) {
        y0 = std::clamp<int64_t>(y0 >> 16, 0, srcSize.y - 1) << 16;
        y1 = y0 + FIX_ONE;
    }
    VirtualSampler<Premul> s{*this};
    sfRGBA sum{0.0f, 0.0f, 0.0f, 0.0f};
    const float total = accumulateArea(sum, splitFixed(x0, x1, 16), splitFixed(y0, y1, 16), s);
    if constexpr (Premul)
        storePixelPremul(dst, sum, total);
    else
        storePixel(dst, sum, total);
}

void CScaleImage::areaAverage(void* dst, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    average<false>(dst, x0, y0, x1, y1);
}

void CScaleImage::areaAverage2(void* dst, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    average<true>(dst, x0, y0, x1, y1);
}

namespace {

// The columns of a scale between two plain images as taps: each destination
// column adds source pixel x[k] times w[k] for k = 0 .. count - 1, which is
// what accumulateSpan does (a whole pixel times 1 is the pixel itself) in
// the same order. Columns with fewer taps are padded with weight 0: the sums
// never go below +0, and adding +0 to them changes no bit. The branches on
// which border pixels a column has are thereby gone from the inner loop.
struct SColumnTaps {
    int32_t count = 0;
    std::vector<int32_t> x;
    std::vector<float> w;
    std::vector<float> len;     // the column's extent (X.len)
    std::vector<uint8_t> inOne; // the extent lies inside one pixel (X.n < 0)
};

SColumnTaps columnTaps(const std::vector<AxisSplit>& columns) {
    SColumnTaps t;
    auto each = [](const AxisSplit& X, auto&& tap) {
        if (X.n < 0) {
            tap(X.first, 1.0f);
            return;
        }
        if (X.w0 > 0.0f) tap(X.first, X.w0);
        for (int64_t i = 0; i < X.n; ++i) tap(X.whole + i, 1.0f);
        if (X.w1 > 0.0f) tap(X.last, X.w1);
    };
    for (const AxisSplit& X : columns) {
        int32_t n = 0;
        each(X, [&](int64_t, float) { ++n; });
        t.count = std::max(t.count, n);
    }
    const size_t k = size_t(t.count);
    t.x.resize(columns.size() * k);
    t.w.assign(columns.size() * k, 0.0f);
    for (size_t i = 0; i < columns.size(); ++i) {
        size_t n = 0;
        each(columns[i], [&](int64_t x, float w) {
            t.x[i * k + n] = int32_t(x);
            t.w[i * k + n] = w;
            ++n;
        });
        for (size_t j = n; j < k; ++j) t.x[i * k + j] = t.x[i * k + n - 1];
        t.len.push_back(columns[i].len);
        t.inOne.push_back(columns[i].n < 0 ? 1 : 0);
    }
    return t;
}

inline void addScaled(float& sum, float t, float w) {
    sum += t * w;
}

// The pixels of the direct paths. Each gives the rows of its source (row),
// adds a source pixel of a row times a weight to a sum (tap) as the virtual
// operations add it, and stores a sum into a destination row (outRow,
// store) as the virtual store does.

// Two plain 32-bit images; the four sums in one vector register.
template <bool Premul> struct PlainPixels32 {
    using Sum = Lanes;
    using Row = const uint32_t*;
    using OutRow = sBGRA*;
    const TMTC& src;
    TMTC& dst;

    Row row(int64_t y) const { return reinterpret_cast<const uint32_t*>(src.pixelAt(0, int32_t(y))); }
    [[gnu::always_inline]] void tap(Lanes& sum, Row r, int32_t x, float w) const {
        sum.v = _mm_add_ps(sum.v, _mm_mul_ps(DirectSampler<Premul>::value(r[x]), _mm_set1_ps(w)));
    }
    OutRow outRow(int32_t y) const { return dst.pixelAt(0, y); }
    void store(OutRow r, int32_t x, const Lanes& sum, float total) const {
        r[x].all = Premul ? storeLanesPremul(sum, total) : storeLanes(sum, total);
    }
};

// A row of a tiled image: the row's tile row and the row's offset inside a
// tile, in pixels.
struct TileRow {
    const SBlockPack* packs;
    int32_t offset;
};

inline TileRow tileRowOf(const CBlockImage& img, int32_t y) {
    return {img.packRow(y >> img.BLOCK_SHIFT), (y & img.BLOCK_UNIT_MASK) << img.BLOCK_SHIFT};
}

// Two tiled images of Pixel (uint8_t: masks, one sum; uint32_t: layers, the
// four sums of PlainPixels32): a source tile without memory reads as its
// background, and a destination tile without memory (its commit failed)
// takes no write.
template <class Pixel, bool Premul> struct TiledPixels {
    static constexpr bool kBytes = sizeof(Pixel) == 1;
    static constexpr bool kPremul = Premul;
    using Sum = std::conditional_t<kBytes, float, Lanes>;
    using Row = TileRow;
    using OutRow = TileRow;
    const CBlockImage& src;
    CBlockImage& dst;

    Row row(int64_t y) const { return tileRowOf(src, int32_t(y)); }
    [[gnu::always_inline]] void tap(Sum& sum, const Row& r, int32_t x, float w) const {
        const SBlockPack& p = r.packs[x >> src.BLOCK_SHIFT];
        const Pixel v = p.commit
                            ? reinterpret_cast<const Pixel*>(p.vAddr)[r.offset + (x & src.BLOCK_UNIT_MASK)]
                            : Pixel(p.bgCol.all);
        if constexpr (kBytes)
            sum += float(v) * w;
        else
            sum.v = _mm_add_ps(sum.v, _mm_mul_ps(DirectSampler<Premul>::value(v), _mm_set1_ps(w)));
    }
    OutRow outRow(int32_t y) const { return tileRowOf(dst, y); }
    void store(const Row& r, int32_t x, const Sum& sum, float total) const {
        const SBlockPack& p = r.packs[x >> dst.BLOCK_SHIFT];
        if (!p.commit) return;
        Pixel& d = reinterpret_cast<Pixel*>(p.vAddr)[r.offset + (x & dst.BLOCK_UNIT_MASK)];
        if constexpr (kBytes)
            d = truncByte(sum / total);
        else
            d = Premul ? storeLanesPremul(sum, total) : storeLanes(sum, total);
    }
};

// Two plain 8-bit images (channels, byte arrays): one sum, the rows found
// through the image's own seek once a row.
struct PlainBytes {
    using Sum = float;
    using Row = const uint8_t*;
    using OutRow = uint8_t*;
    CScaleImage* img;

    Row row(int64_t y) const { return img->seekSrc(0, int32_t(y)); }
    [[gnu::always_inline]] void tap(float& sum, Row r, int32_t x, float w) const { sum += float(r[x]) * w; }
    OutRow outRow(int32_t y) const { return img->seekDst(0, y); }
    void store(OutRow r, int32_t x, float sum, float total) const { r[x] = truncByte(sum / total); }
};

// One row of source pixels through column i's taps, added to sum.
template <class Px, int32_t K>
[[gnu::always_inline]] inline void tapRow(typename Px::Sum& sum, const Px& px, const typename Px::Row& row,
                                          const SColumnTaps& t, size_t i) {
    const int32_t n = K > 0 ? K : t.count;
    const int32_t* x = t.x.data() + i * size_t(n);
    const float* w = t.w.data() + i * size_t(n);
    for (int32_t k = 0; k < n; ++k) px.tap(sum, row, x[k], w[k]);
}

// Destination row j of dstBox (counted from its top) of the last scale: the
// areas and the arithmetic of average() (the rows of an area as
// accumulateArea walks them), the pixels read and written through px
// without virtual calls. The row's position is its index times the rate,
// the sum the row loop reaches by adding the rate, so rows may be done in
// any order.
template <class Px, int32_t K>
void scaleRowDirect(const CScaleImage& self, const Px& px, const SColumnTaps& taps, int32_t j) {
    using Sum = typename Px::Sum;
    const int64_t endY = int64_t(self.srcSize.y) << 16;
    int64_t y0 = (int64_t(self.srcBox.y) << 16) + int64_t(j) * self.rate.y;
    int64_t y1 = std::min(y0 + self.rate.y, endY);
    if (y1 <= y0) {
        y0 = std::clamp<int64_t>(y0 >> 16, 0, self.srcSize.y - 1) << 16;
        y1 = y0 + FIX_ONE;
    }
    const AxisSplit Y = splitFixed(y0, y1, 16);
    const typename Px::Row first = px.row(Y.first);
    // Y.last is the row past the end when there is no trailing partial row.
    const typename Px::Row last = px.row(Y.w1 > 0.0f ? Y.last : Y.first);
    const typename Px::OutRow out = px.outRow(self.dstBox.y + j);
    for (int32_t i = 0; i < self.dstBox.w; ++i) {
        const size_t c = size_t(i);
        Sum sum{};
        float total;
        if (Y.n < 0) {
            tapRow<Px, K>(sum, px, first, taps, c);
            total = taps.inOne[c] ? 1.0f : taps.len[c];
        } else {
            if (Y.w0 > 0.0f) {
                Sum t{};
                tapRow<Px, K>(t, px, first, taps, c);
                addScaled(sum, t, Y.w0);
            }
            for (int64_t k = 0; k < Y.n; ++k) tapRow<Px, K>(sum, px, px.row(Y.whole + k), taps, c);
            if (Y.w1 > 0.0f) {
                Sum t{};
                tapRow<Px, K>(t, px, last, taps, c);
                addScaled(sum, t, Y.w1);
            }
            total = taps.inOne[c] ? Y.len : taps.len[c] * Y.len;
        }
        px.store(out, self.dstBox.x + i, sum, total);
    }
}

// Layers on processors with AVX2: two columns at once, the four sums of
// each in one half of a 256-bit register. Every lane takes the operations
// of the one-column path in the same order (contraction is off), so the
// bytes are the same; only the columns' weights, totals and pixels differ
// between the halves, the rows' split is shared.
#define ZUL_SCALE_AVX2 __attribute__((target("avx2")))

std::atomic<int32_t> g_scaleSimd{1};

bool scaleUsesAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has && g_scaleSimd.load(std::memory_order_relaxed) > 0;
}

template <bool Premul>
[[gnu::always_inline]] inline uint32_t tiledPixel(const CBlockImage& img, const TileRow& r, int32_t x) {
    const SBlockPack& p = r.packs[x >> img.BLOCK_SHIFT];
    return p.commit ? reinterpret_cast<const uint32_t*>(p.vAddr)[r.offset + (x & img.BLOCK_UNIT_MASK)]
                    : p.bgCol.all;
}

// Columns c and c + 1 of one source row through their n taps, added to sum.
template <bool Premul>
ZUL_SCALE_AVX2 inline void tapRowPair(__m256& sum, const CBlockImage& src, const TileRow& row,
                                      const SColumnTaps& t, size_t c, int32_t n) {
    const int32_t* xa = t.x.data() + c * size_t(n);
    const float* wa = t.w.data() + c * size_t(n);
    const int32_t* xb = xa + n;
    const float* wb = wa + n;
    for (int32_t k = 0; k < n; ++k) {
        const __m256 v = _mm256_set_m128(DirectSampler<Premul>::value(tiledPixel<Premul>(src, row, xb[k])),
                                         DirectSampler<Premul>::value(tiledPixel<Premul>(src, row, xa[k])));
        sum = _mm256_add_ps(sum, _mm256_mul_ps(v, _mm256_set_m128(_mm_set1_ps(wb[k]), _mm_set1_ps(wa[k]))));
    }
}

template <bool Premul>
ZUL_SCALE_AVX2 void scaleRowPairs(const CScaleImage& self, const TiledPixels<uint32_t, Premul>& px,
                                  const SColumnTaps& taps, int32_t j) {
    const int64_t endY = int64_t(self.srcSize.y) << 16;
    int64_t y0 = (int64_t(self.srcBox.y) << 16) + int64_t(j) * self.rate.y;
    int64_t y1 = std::min(y0 + self.rate.y, endY);
    if (y1 <= y0) {
        y0 = std::clamp<int64_t>(y0 >> 16, 0, self.srcSize.y - 1) << 16;
        y1 = y0 + FIX_ONE;
    }
    const AxisSplit Y = splitFixed(y0, y1, 16);
    const TileRow first = px.row(Y.first);
    const TileRow last = px.row(Y.w1 > 0.0f ? Y.last : Y.first);
    const TileRow out = px.outRow(self.dstBox.y + j);
    const int32_t n = taps.count;
    const __m256 w0 = _mm256_set1_ps(Y.w0), w1 = _mm256_set1_ps(Y.w1);
    int32_t i = 0;
    for (; i + 1 < self.dstBox.w; i += 2) {
        const size_t c = size_t(i);
        __m256 sum = _mm256_setzero_ps();
        float ta, tb;
        if (Y.n < 0) {
            tapRowPair<Premul>(sum, px.src, first, taps, c, n);
            ta = taps.inOne[c] ? 1.0f : taps.len[c];
            tb = taps.inOne[c + 1] ? 1.0f : taps.len[c + 1];
        } else {
            if (Y.w0 > 0.0f) {
                __m256 t = _mm256_setzero_ps();
                tapRowPair<Premul>(t, px.src, first, taps, c, n);
                sum = _mm256_add_ps(sum, _mm256_mul_ps(t, w0));
            }
            for (int64_t k = 0; k < Y.n; ++k)
                tapRowPair<Premul>(sum, px.src, px.row(Y.whole + k), taps, c, n);
            if (Y.w1 > 0.0f) {
                __m256 t = _mm256_setzero_ps();
                tapRowPair<Premul>(t, px.src, last, taps, c, n);
                sum = _mm256_add_ps(sum, _mm256_mul_ps(t, w1));
            }
            ta = taps.inOne[c] ? Y.len : taps.len[c] * Y.len;
            tb = taps.inOne[c + 1] ? Y.len : taps.len[c + 1] * Y.len;
        }
        px.store(out, self.dstBox.x + i, Lanes{_mm256_castps256_ps128(sum)}, ta);
        px.store(out, self.dstBox.x + i + 1, Lanes{_mm256_extractf128_ps(sum, 1)}, tb);
    }
    if (i < self.dstBox.w) {
        // The odd last column alone, as the one-column path makes it.
        Lanes sum{_mm_setzero_ps()};
        const size_t c = size_t(i);
        const auto tapOne = [&](Lanes& s, const TileRow& r) {
            for (int32_t k = 0; k < n; ++k)
                px.tap(s, r, taps.x[c * size_t(n) + size_t(k)], taps.w[c * size_t(n) + size_t(k)]);
        };
        float total;
        if (Y.n < 0) {
            tapOne(sum, first);
            total = taps.inOne[c] ? 1.0f : taps.len[c];
        } else {
            if (Y.w0 > 0.0f) {
                Lanes t{_mm_setzero_ps()};
                tapOne(t, first);
                addScaled(sum, t, Y.w0);
            }
            for (int64_t k = 0; k < Y.n; ++k) tapOne(sum, px.row(Y.whole + k));
            if (Y.w1 > 0.0f) {
                Lanes t{_mm_setzero_ps()};
                tapOne(t, last);
                addScaled(sum, t, Y.w1);
            }
            total = taps.inOne[c] ? Y.len : taps.len[c] * Y.len;
        }
        px.store(out, self.dstBox.x + i, sum, total);
    }
}

template <class Px> struct IsTiledLayer : std::false_type {};
template <bool Premul> struct IsTiledLayer<TiledPixels<uint32_t, Premul>> : std::true_type {};

// Every row of dstBox, on as many threads as the size is worth.
template <class Px> void scaleRowsDirect(const CScaleImage& self, const Px& px) {
    const int64_t endX = int64_t(self.srcSize.x) << 16;
    std::vector<AxisSplit> columns(size_t(self.dstBox.w));
    int64_t x0 = int64_t(self.srcBox.x) << 16;
    for (int32_t i = 0; i < self.dstBox.w; ++i, x0 += self.rate.x) {
        int64_t a0 = x0, a1 = std::min(x0 + self.rate.x, endX);
        if (a1 <= a0) {
            a0 = std::clamp<int64_t>(a0 >> 16, 0, self.srcSize.x - 1) << 16;
            a1 = a0 + FIX_ONE;
        }
        columns[size_t(i)] = splitFixed(a0, a1, 16);
    }
    const SColumnTaps taps = columnTaps(columns);
    // The small tap counts of everyday ratios get loops of known length.
    void (*row)(const CScaleImage&, const Px&, const SColumnTaps&, int32_t) = scaleRowDirect<Px, 0>;
    if (taps.count == 1) row = scaleRowDirect<Px, 1>;
    if (taps.count == 2) row = scaleRowDirect<Px, 2>;
    if (taps.count == 3) row = scaleRowDirect<Px, 3>;
    if constexpr (IsTiledLayer<Px>::value)
        if (scaleUsesAvx2()) row = scaleRowPairs<Px::kPremul>;
    const int32_t minRows = std::max<int32_t>(1, 16384 / std::max<int32_t>(self.dstBox.w, 1));
    parallelPieces(self.dstBox.h, minRows, [&](int32_t from, int32_t to) {
        for (int32_t j = from; j < to; ++j) row(self, px, taps, j);
    });
}

} // namespace

template <bool Premul> bool CScaleImage::scaleLoop(const sBox& sb, const sBox& db) {
    srcBox = sb;
    dstBox = db;
    if (!clipBoxToSize(srcBox, srcSize) || !clipBoxToSize(dstBox, dstSize)) return false;
    rate = {fixDiv(srcBox.w, dstBox.w), fixDiv(srcBox.h, dstBox.h)};
    // Positions advance by repeated addition of the rounded rate, so its
    // rounding error accumulates along a row (which can carry the last
    // pixels of a large enlargement past the source's end).
    // Between two plain images the pixels are read and written directly.
    if (typeid(*this) == typeid(CScaleImageTMTC)) {
        auto& self = static_cast<CScaleImageTMTC&>(*this);
        scaleRowsDirect(self, PlainPixels32<Premul>{*self.srcImg, *self.dstImg});
        return true;
    }
    // So between two channels or byte arrays, whose sums ignore Premul.
    if (typeid(*this) == typeid(CScaleImageCH) || typeid(*this) == typeid(CScaleImageBYTE)) {
        scaleRowsDirect(*this, PlainBytes{this});
        return true;
    }
    if (scaleDirect(Premul)) return true;
    int64_t y0 = int64_t(srcBox.y) << 16;
    for (int32_t dy = dstBox.y; dy < dstBox.y + dstBox.h; ++dy, y0 += rate.y) {
        int64_t x0 = int64_t(srcBox.x) << 16;
        for (int32_t dx = dstBox.x; dx < dstBox.x + dstBox.w; ++dx, x0 += rate.x)
            average<Premul>(seekDst(dx, dy), x0, y0, x0 + rate.x, y0 + rate.y);
    }
    return true;
}

bool CScaleImage::scale(const sBox& sb, const sBox& db) {
    return scaleLoop<false>(sb, db);
}
bool CScaleImage::scale2(const sBox& sb, const sBox& db) {
    return scaleLoop<true>(sb, db);
}

template <bool Premul> bool CScaleImage::calcSrcRectClipped(void* dst, const sRect& rect) {
    const int64_t x0 = std::max<int64_t>(rect.x0, 0), y0 = std::max<int64_t>(rect.y0, 0);
    const int64_t x1 = std::min<int64_t>(rect.x1, int64_t(srcSize.x) << 16);
    const int64_t y1 = std::min<int64_t>(rect.y1, int64_t(srcSize.y) << 16);
    if (x0 >= x1 || y0 >= y1) return false;
    average<Premul>(dst, x0, y0, x1, y1);
    return true;
}

bool CScaleImage::calcSrcRect(void* dst, const sRect& rect) {
    return calcSrcRectClipped<false>(dst, rect);
}
bool CScaleImage::calcSrcRect2(void* dst, const sRect& rect) {
    return calcSrcRectClipped<true>(dst, rect);
}
void CScaleImage::calcSrcRectNC(void* dst, const sRect& rect) {
    average<false>(dst, rect.x0, rect.y0, rect.x1, rect.y1);
}
void CScaleImage::calcSrcRectNC2(void* dst, const sRect& rect) {
    average<true>(dst, rect.x0, rect.y0, rect.x1, rect.y1);
}

// ---- the image pairs ----

namespace {
template <class Img> sSize usableSize(const Img* img) {
    return isImageEnable(img) ? img->FPSZ() : sSize{0, 0};
}
} // namespace

void CScaleImageTMTC::reset(const TMTC* src, TMTC* dst) {
    srcImg = src;
    dstImg = dst;
    srcSize = usableSize(src);
    dstSize = usableSize(dst);
}

void CScaleImageCH2TMTC::reset(const TChannel* src, TMTC* dst) {
    srcImg = src;
    dstImg = dst;
    srcSize = usableSize(src);
    dstSize = usableSize(dst);
}

void CScaleImageCH2TMTC::addPixel(sfRGBA& sum, const uint8_t* pixel) {
    sum.r += float(*pixel);
}

void CScaleImageCH2TMTC::addPixelWeighted(sfRGBA& sum, const uint8_t* pixel, float w) {
    sum.r += float(*pixel) * w;
}

void CScaleImageCH2TMTC::storePixel(void* dst, const sfRGBA& sum, float total) {
    sBGRA* d = static_cast<sBGRA*>(dst);
    const uint8_t v = truncByte(sum.r / total);
    d->B = v;
    d->G = v;
    d->R = v;
    d->A = 255;
}

void CScaleImage8::addPixel(sfRGBA& sum, const uint8_t* pixel) {
    sum.r += float(*pixel);
}

void CScaleImage8::addPixelWeighted(sfRGBA& sum, const uint8_t* pixel, float w) {
    sum.r += float(*pixel) * w;
}

void CScaleImage8::storePixel(void* dst, const sfRGBA& sum, float total) {
    *static_cast<uint8_t*>(dst) = truncByte(sum.r / total);
}

void CScaleImageCH::reset(const TChannel* src, TChannel* dst) {
    srcImg = src;
    dstImg = dst;
    srcSize = usableSize(src);
    dstSize = usableSize(dst);
}

void CScaleImageCH_fixp::storePixel(void* dst, const sfRGBA& sum, float total) {
    const float f = sum.r / (total * 255.0f);
    // Limit before converting so that no value leaves the 16.16 range.
    const fixp v = f >= 1.0f ? FIX_ONE : (f > 0.0f ? clampInt(floatToFix(f), 0, FIX_ONE) : 0);
    *static_cast<int32_t*>(dst) = v;
}

CScaleImageBYTE::CScaleImageBYTE(const uint8_t* src, const sSize& dstSz, const sSize& srcSz, uint8_t* dst)
    : srcImg(src), dstImg(dst) {
    if (src != nullptr && srcSz.x > 0 && srcSz.y > 0) srcSize = srcSz;
    if (dst != nullptr && dstSz.x > 0 && dstSz.y > 0) dstSize = dstSz;
}

// ---- area samplers of the selection transform ----

bool averageRectF(sBGRA& out, const TMTC& image, const sFRect& rect) {
    if (!image.isEnable() || image.m_dwWidth <= 0 || image.m_dwHeight <= 0) return false;
    const float x0 = rect.x0 < 0.0f ? 0.0f : rect.x0, y0 = rect.y0 < 0.0f ? 0.0f : rect.y0;
    const float x1 = std::min(rect.x1, float(image.m_dwWidth)),
                y1 = std::min(rect.y1, float(image.m_dwHeight));
    // Also false for coordinates that are not numbers.
    if (!(x0 <= x1 && y0 <= y1)) return false;
    auto read = [&image](int64_t x, int64_t y) { return *image.pixelAt(int32_t(x), int32_t(y)); };
    PremulSampler<decltype(read)> s{read};
    sfRGBA sum{0.0f, 0.0f, 0.0f, 0.0f};
    const float w = accumulateArea(sum, splitFloat(x0, x1), splitFloat(y0, y1), s);
    if (!(sum.a > 0.0f)) return false;
    const float k = w > 0.0f ? 1.0f / w : 1.0f;
    const float a = sum.a * k;
    if (out.A > 0) {
        // Laid over what the pixel already holds.
        const float keep = 255.0f - a;
        out.R = truncByte(keep * float(out.R) / 255.0f + sum.r * k / 255.0f + 0.001f);
        out.G = truncByte(keep * float(out.G) / 255.0f + sum.g * k / 255.0f + 0.001f);
        out.B = truncByte(keep * float(out.B) / 255.0f + sum.b * k / 255.0f + 0.001f);
        out.A = truncByte(keep * float(out.A) / 255.0f + a + 0.001f);
    } else {
        out.R = truncByte(sum.r / sum.a + 0.001f);
        out.G = truncByte(sum.g / sum.a + 0.001f);
        out.B = truncByte(sum.b / sum.a + 0.001f);
        out.A = truncByte(a + 0.001f);
    }
    return true;
}

bool averageBoxTC(sBGRA& out, const TMTC& image, const sRect& box) {
    if (!image.isEnable()) return false;
    int64_t x0, y0, x1, y1;
    if (!clipBox64(box, image.m_dwWidth, image.m_dwHeight, x0, y0, x1, y1)) return false;
    const int64_t px = onePixel64(x0, x1), py = onePixel64(y0, y1);
    if (px >= 0 && py >= 0) {
        out = *image.pixelAt(int32_t(px), int32_t(py));
        return true;
    }
    // The sums of averageBoxSplit in the lanes of one register: each lane
    // takes the operations its sfRGBA field takes, so the bytes are the same.
    const DirectSampler<true> s{image};
    Lanes sum{_mm_setzero_ps()};
    const float area = accumulateArea(sum, splitFixed(x0, x1, 6), splitFixed(y0, y1, 6), s);
    const float a = _mm_cvtss_f32(_mm_shuffle_ps(sum.v, sum.v, _MM_SHUFFLE(3, 3, 3, 3)));
    if (a == 0.0f) return false;
    // roundByte of every lane: NaN or not above 0 gives 0 (max takes its
    // second operand then), 255 or more 255, the rest round half to even in
    // the processor's default mode as Round does.
    __m128 v = _mm_div_ps(sum.v, _mm_setr_ps(a, a, a, area));
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i i = _mm_cvtps_epi32(v);
    out.all = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, i), i)));
    return true;
}

bool averageBoxTCMasked(sBGRA& out, const TMTC& image, const TChannel& mask, const sRect& box) {
    if (!image.isEnable() || !mask.isEnable()) return false;
    int64_t x0, y0, x1, y1;
    if (!clipBox64(box, std::min(image.m_dwWidth, mask.m_dwWidth),
                   std::min(image.m_dwHeight, mask.m_dwHeight), x0, y0, x1, y1))
        return false;
    return averageBox64(out, x0, y0, x1, y1, [&image, &mask](int64_t x, int64_t y) {
        sBGRA p = *image.pixelAt(int32_t(x), int32_t(y));
        p.A = static_cast<uint8_t>(div255(uint32_t(p.A) * mask.getColor(int32_t(x), int32_t(y))));
        return p;
    });
}

bool averageRowSpan(sBGRA& out, const sBGRA* pixels, const sRect& box) {
    if (box.x0 > box.x1) return false;
    const int64_t px = onePixel64(box.x0, box.x1);
    if (px >= 0) {
        out = pixels[px];
        return true;
    }
    return averageBoxSplit(out, splitFixed(box.x0, box.x1, 6), kSinglePixel,
                           [pixels](int64_t x, int64_t) { return pixels[x]; });
}

bool averageColumnSpan(sBGRA& out, const sBGRA* pixels, int32_t stride, const sRect& box) {
    if (box.y0 > box.y1) return false;
    const int64_t py = onePixel64(box.y0, box.y1);
    if (py >= 0) {
        out = pixels[py * stride];
        return true;
    }
    return averageBoxSplit(out, kSinglePixel, splitFixed(box.y0, box.y1, 6),
                           [pixels, stride](int64_t, int64_t y) { return pixels[y * stride]; });
}

bool averageBoxRaw(sBGRA& out, const sBGRA* pixels, int32_t stride, const sRect& box) {
    if (box.x0 > box.x1 || box.y0 > box.y1) return false;
    return averageBox64(out, box.x0, box.y0, box.x1, box.y1,
                        [pixels, stride](int64_t x, int64_t y) { return pixels[x + y * stride]; });
}

bool averageBoxCH(uint8_t& out, const TChannel& image, const sRect& box) {
    if (!image.isEnable()) return false;
    int64_t x0, y0, x1, y1;
    if (!clipBox64(box, image.m_dwWidth, image.m_dwHeight, x0, y0, x1, y1)) return false;
    auto read = [&image](int64_t x, int64_t y) { return image.getColor(int32_t(x), int32_t(y)); };
    const int64_t px = onePixel64(x0, x1), py = onePixel64(y0, y1);
    if (px >= 0 && py >= 0) {
        out = read(px, py);
        return true;
    }
    const AxisSplit X = splitFixed(x0, x1, 6), Y = splitFixed(y0, y1, 6);
    ByteSampler<decltype(read)> s{read};
    sfRGBA sum{0.0f, 0.0f, 0.0f, 0.0f};
    const float area = accumulateArea(sum, X, Y, s);
    if (sum.r == 0.0f) return false;
    out = roundByte(sum.r / area);
    return true;
}

// ---- fitting, rotation and halving ----

namespace {

bool hasPixels(const CDibCore& img) {
    return img.isEnable() && img.m_dwWidth > 0 && img.m_dwHeight > 0;
}

template <class Scaler, class Src> bool scaleToFit(TMTC& dst, const Src& src, bool fit, uint32_t bg) {
    if (!hasPixels(dst) || !hasPixels(src)) return false;
    sBox target = boxFromSize(dst.FPSZ());
    if (fit && !fitBoxNoEnlarge(target, dst.FPSZ(), src.FPSZ())) return false;
    dst.PixelFill(bg);
    Scaler scaler(&src, &dst);
    return scaler.scale(boxFromSize(src.FPSZ()), target);
}

} // namespace

bool scaleTMTCToFit(TMTC& dst, const TMTC& src, bool fit, uint32_t bg) {
    return scaleToFit<CScaleImageTMTC>(dst, src, fit, bg);
}

bool scaleChannelToFitTMTC(TMTC& dst, const TChannel& src, bool fit, uint32_t bg) {
    return scaleToFit<CScaleImageCH2TMTC>(dst, src, fit, bg);
}

std::unique_ptr<TMTC> createScaledTMTC(const sSize& size, const TMTC& src, bool cropToFit, bool fitAlways,
                                       uint32_t bg) {
    if (size.x <= 0 || size.y <= 0 || !hasPixels(src)) return nullptr;
    try {
        sBox target;
        const bool placed =
            fitAlways ? fitRectCentered(target, size, src.FPSZ()) : fitBoxNoEnlarge(target, size, src.FPSZ());
        if (!placed || target.w <= 0 || target.h <= 0) return nullptr;
        sSize imageSize = size;
        if (cropToFit) {
            imageSize = target.size();
            target.x = 0;
            target.y = 0;
        }
        auto img = std::make_unique<TMTC>(imageSize);
        if (!hasPixels(*img)) return nullptr;
        img->PixelFill(bg);
        CScaleImageTMTC scaler(&src, img.get());
        if (!scaler.scale(boxFromSize(src.FPSZ()), target)) return nullptr;
        return img;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool rotateScaleByteImage(uint8_t* dst, const uint8_t* src, const sSize& dstSize, const sSize& srcSize,
                          const sPos& centre, float angle, float scaleX, float scaleY, uint8_t fill) {
    // 16.16 positions of destination pixels must fit 32 bits.
    constexpr int32_t kMaxSide = 32767;
    if (dst == nullptr || src == nullptr) return false;
    if (dstSize.x <= 0 || dstSize.y <= 0 || srcSize.x <= 0 || srcSize.y <= 0) return false;
    if (dstSize.x > kMaxSide || dstSize.y > kMaxSide || srcSize.x > kMaxSide || srcSize.y > kMaxSide)
        return false;
    const float ix = 1.0f / scaleX, iy = 1.0f / scaleY;
    constexpr float kFixLimit = 32767.0f;
    if (!(std::fabs(ix) < kFixLimit) || !(std::fabs(iy) < kFixLimit)) return false;
    const int64_t c = floatToFix(static_cast<float>(cosl(angle)));
    const int64_t s = floatToFix(static_cast<float>(sinl(angle)));
    const int64_t kx = floatToFix(ix), ky = floatToFix(iy);
    const int64_t hx = kx / 2, hy = ky / 2;
    CScaleImageBYTE sampler(src, dstSize, srcSize, dst);
    const int64_t endX = int64_t(srcSize.x) << 16, endY = int64_t(srcSize.y) << 16;
    for (int32_t y = 0; y < dstSize.y; ++y) {
        const int64_t dy = (int64_t(y) << 16) + 32768 - (int64_t(dstSize.y) << 15);
        uint8_t* row = dst + int64_t(y) * dstSize.x;
        for (int32_t x = 0; x < dstSize.x; ++x) {
            const int64_t dx = (int64_t(x) << 16) + 32768 - (int64_t(dstSize.x) << 15);
            const int64_t u = fixMul64(fixMul64(dx, c) - fixMul64(dy, s), kx) + (int64_t(centre.x) << 16);
            const int64_t v = fixMul64(fixMul64(dx, s) + fixMul64(dy, c), ky) + (int64_t(centre.y) << 16);
            // The sampling box, clipped to the source as calcSrcRect clips.
            const int64_t x0 = std::max<int64_t>(u - hx, 0), y0 = std::max<int64_t>(v - hy, 0);
            const int64_t x1 = std::min(u + hx, endX), y1 = std::min(v + hy, endY);
            if (x0 >= x1 || y0 >= y1)
                row[x] = fill;
            else
                sampler.areaAverage(row + x, x0, y0, x1, y1);
        }
    }
    return true;
}

void averageFourPixels(sBGRA& dst, sBGRA p0, sBGRA p1, sBGRA p2, sBGRA p3) {
    average4::averageFour(dst, p0, p1, p2, p3);
}

void averageFourPixelsPlain(sBGRA& dst, sBGRA p0, sBGRA p1, sBGRA p2, sBGRA p3) {
    dst.B = static_cast<uint8_t>((uint32_t(p0.B) + p1.B + p2.B + p3.B) >> 2);
    dst.G = static_cast<uint8_t>((uint32_t(p0.G) + p1.G + p2.G + p3.G) >> 2);
    dst.R = static_cast<uint8_t>((uint32_t(p0.R) + p1.R + p2.R + p3.R) >> 2);
}

void halveTMTC(TMTC& dst, const TMTC& src, const sBox& box, bool oddY, bool oddX, bool alphaWeighted) {
    sBox b = box;
    if (!dst.isEnable() || !clipBoxToSize(b, dst.FPSZ())) return;
    const bool srcOk = src.isEnable();
    const int32_t sw = src.m_dwWidth, sh = src.m_dwHeight;
    auto at = [&](int64_t x, int64_t y) {
        sBGRA p;
        p.all = 0;
        if (srcOk && x >= 0 && y >= 0 && x < sw && y < sh) p = *src.pixelAt(int32_t(x), int32_t(y));
        return p;
    };
    const int64_t ox = oddX ? 1 : 0, oy = oddY ? 1 : 0;
    for (int32_t y = b.y; y < b.y + b.h; ++y) {
        const int64_t sy = 2 * int64_t(y) - oy;
        for (int32_t x = b.x; x < b.x + b.w; ++x) {
            const int64_t sx = 2 * int64_t(x) - ox;
            sBGRA& d = *dst.pixelAt(x, y);
            const sBGRA p0 = at(sx, sy), p1 = at(sx + 1, sy), p2 = at(sx, sy + 1), p3 = at(sx + 1, sy + 1);
            if (alphaWeighted)
                averageFourPixels(d, p0, p1, p2, p3);
            else
                averageFourPixelsPlain(d, p0, p1, p2, p3);
        }
    }
}

namespace {

// The destination tiles under dstBox committed on the calling thread, in the
// order the pixels would commit them, then every row through px. A tile
// whose whole unit lies in dstBox takes its memory without the background
// fill: every pixel of it is written.
template <class Px> void scaleTiled(const CScaleImage& self, const Px& px) {
    const sBox& b = self.dstBox;
    if (b.w <= 0 || b.h <= 0) return;
    CBlockImage& dst = px.dst;
    const int32_t shift = dst.BLOCK_SHIFT, unit = dst.BLOCK_UNIT;
    const int32_t c0 = b.x >> shift, c1 = (b.x + b.w - 1) >> shift;
    const int32_t r0 = b.y >> shift, r1 = (b.y + b.h - 1) >> shift;
    for (int32_t r = r0; r <= r1; ++r) {
        const bool rowsInside = r * unit >= b.y && (r + 1) * unit <= b.y + b.h;
        for (int32_t c = c0; c <= c1; ++c) {
            SBlockPack* p = dst.seekBlockBP(c, r, false);
            if (!p) continue;
            if (rowsInside && c * unit >= b.x && (c + 1) * unit <= b.x + b.w)
                dst.commitBlockUnfilled(p);
            else
                dst.commitBlock(p);
        }
    }
    scaleRowsDirect(self, px);
}

} // namespace

void scaleTiledBytes(const CScaleImage& self, const CBlockVCH& src, CBlockVCH& dst) {
    scaleTiled(self, TiledPixels<uint8_t, false>{src, dst});
}

void scaleTiledPixels(const CScaleImage& self, const CBlockVMTC& src, CBlockVMTC& dst, bool premul) {
    if (premul)
        scaleTiled(self, TiledPixels<uint32_t, true>{src, dst});
    else
        scaleTiled(self, TiledPixels<uint32_t, false>{src, dst});
}

int32_t setScaleSimdForTest(int32_t level) {
    return g_scaleSimd.exchange(level, std::memory_order_relaxed);
}
