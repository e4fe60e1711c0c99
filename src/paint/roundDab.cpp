#include "paint/roundDab.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/layerModes.h"
#include "image/pixelOps.h"
#include "image/pixelThreads.h"
#include "image/strokePut.h"

namespace {

// Whole-pixel coordinates of a float edge, held inside a range no image
// reaches, so that a hostile centre or radius can neither overflow nor make a
// loop run for ever. Not a number counts as 0.
constexpr double kCoordLimit = 1.0e9;

int64_t toCoord(double v) {
    if (!(v == v)) return 0;
    if (v > kCoordLimit) return int64_t(kCoordLimit);
    if (v < -kCoordLimit) return -int64_t(kCoordLimit);
    return static_cast<int64_t>(v);
}

int64_t floorCoord(float v) {
    return toCoord(std::floor(double(v)));
}
int64_t ceilCoord(float v) {
    return toCoord(std::ceil(double(v)));
}

// The dab box of (x, y, r) cut to the image; off is how far the cut moved the
// top-left corner. False when nothing is left.
bool dabBox(const CDibCore& img, float x, float y, float r, sRect& box, sPos& off) {
    if (!img.isEnable()) return false;
    const int64_t l = floorCoord(x - r), t = floorCoord(y - r);
    const int64_t rr = ceilCoord(x + r), b = ceilCoord(y + r);
    const int64_t x0 = l > 0 ? l : 0, y0 = t > 0 ? t : 0;
    const int64_t x1 = rr < img.m_dwWidth ? rr : img.m_dwWidth;
    const int64_t y1 = b < img.m_dwHeight ? b : img.m_dwHeight;
    if (x0 >= x1 || y0 >= y1) return false;
    box = {int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
    const int64_t ox = x0 - l, oy = y0 - t;
    off = {int32_t(ox < INT32_MAX ? ox : INT32_MAX), int32_t(oy < INT32_MAX ? oy : INT32_MAX)};
    return true;
}

// The 16.16 opacity of an air dab; 0 when nothing is to be painted.
uint64_t airDabOpacity(float opacity) {
    if (!(opacity > 0.0f)) return 0;
    if (opacity > 1.0f) opacity = 1.0f;
    return static_cast<uint64_t>(Round(opacity * 65536.0f));
}

// The air-map alpha of the pixel (px, py).
inline uint32_t airDabAlpha(const uint32_t* table, uint64_t o, int32_t px, int32_t py, float x, float y,
                            float r) {
    const float dx = (float(px) + 0.5f) - x;
    const float dy = (float(py) + 0.5f) - y;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (!(d < r)) return 0;
    // 0 <= d < r here, so the index is never negative; rounding can at most
    // bring it to the last entry, which the test below keeps it at.
    int64_t i = Trunc(2047.0f * d / r);
    if (i > AIRMAP_SIZE - 1) i = AIRMAP_SIZE - 1;
    return static_cast<uint32_t>((uint64_t(table[i]) * o) >> 32);
}

// ---- air dabs a span at a time ----
//
// With the plain 32-bit slot the inner put is called without the slot, and
// the air map is read for four pixels at a time: square root and division
// are correctly rounded in SSE2 lanes as in scalar code, and nothing is
// contracted, so every index is the one airDabAlpha computes. With one of
// the two usual inner puts, both of which leave a pixel alone at alpha 0,
// only the pixels inside the circle need a put: each row then takes the
// columns that can lie inside (the chord widened by two pixels, as long as
// the coordinates are small enough for a float to hold them to a fraction
// of a pixel).

constexpr float kSpanCoordLimit = 1048576.0f;

// A dab's rows go to other threads only when its box holds at least this
// many pixels (radius 90 and up): waking them and waiting for them costs
// about as much as blending several thousand pixels, and on a busy machine
// a helper may find no core for a while. Timed on one thread and on eight
// with the machine loaded, dabs of radius 50 to 80 drew no faster shared
// out, those of radius 100 and 200 about a quarter faster.
constexpr int64_t kMinThreadedDabPixels = 32768;
// Once the rows are shared, a piece holds at least this many pixels of the
// box: a piece costs one atomic step, and small pieces let the threads
// finish together although the rows of a circle differ in length.
constexpr int64_t kMinDabPiecePixels = 2048;

// Air-map indices of the n pixels from column x0 of the row whose centre
// lies dy2 = dy * dy (squared distance across) from the dab centre; -1 for
// those outside the circle.
void airDabRowIndices(int32_t x0, int32_t n, float x, float dy2, float r, int32_t* out) {
    const __m128 vx = _mm_set1_ps(x), vdy2 = _mm_set1_ps(dy2), vr = _mm_set1_ps(r);
    const __m128 half = _mm_set1_ps(0.5f), scale = _mm_set1_ps(2047.0f);
    const __m128i steps = _mm_setr_epi32(0, 1, 2, 3);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 px = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x0 + i), steps));
        const __m128 dx = _mm_sub_ps(_mm_add_ps(px, half), vx);
        const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), vdy2));
        const __m128i inside = _mm_castps_si128(_mm_cmplt_ps(d, vr));
        const __m128i idx = _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(scale, d), vr));
        const __m128i none = _mm_set1_epi32(-1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_or_si128(_mm_and_si128(inside, idx), _mm_andnot_si128(inside, none)));
    }
    for (; i < n; ++i) {
        const float dx = (float(x0 + i) + 0.5f) - x;
        const float d = std::sqrt(dx * dx + dy2);
        out[i] = d < r ? int32_t(Trunc(2047.0f * d / r)) : -1;
    }
}

// The inner put pixelPutAlpha is the normal blend at a, so a span goes
// through the normal blend row with each pixel's alpha in its source alpha
// byte (at opacity 255 the row blends at exactly that alpha).
// putPixelAlphaOver is the same onto opaque pixels; a span with any other
// pixel takes it a pixel at a time. Any other inner put is called directly
// for every pixel of the box, those outside the circle with alpha 0 as the
// pixel path calls it, so that a put which acts at alpha 0 acts the same.
bool isBlendPut(fptrPixelPut4core inner) {
    return inner == putPixelAlphaOver || inner == pixelPutAlpha;
}

// Rows first .. end - 1 of the dab's box. Every value arrives as an
// argument of its own, so that the pixel writes, which may alias anything,
// do not make the compiler read them again for each pixel. The air map comes
// from the caller: it belongs to the painting thread's put context, which
// other threads do not see.
void airDabSpanRows(TMTC& image, const uint32_t* table, uint32_t colour, float x, float y, float r,
                    uint64_t o, sRect box, fptrPixelPut4core inner, int32_t first, int32_t end) {
    const bool over = inner == putPixelAlphaOver, blend = isBlendPut(inner);
    const bool narrow =
        blend && std::fabs(x) < kSpanCoordLimit && std::fabs(y) < kSpanCoordLimit && r < kSpanCoordLimit;
    const size_t width = size_t(box.x1 - box.x0);
    const uint32_t rgb = colour & 0x00FFFFFFu;
    // Kept per thread: every piece of every dab would allocate them again.
    thread_local std::vector<int32_t> idxRow;
    thread_local std::vector<sBGRA> srcRow;
    if (idxRow.size() < width) idxRow.resize(width);
    if (srcRow.size() < width) srcRow.resize(width);
    int32_t* const idx = idxRow.data();
    sBGRA* const src = srcRow.data();
    for (int32_t py = box.y0 + first; py < box.y0 + end; ++py) {
        const float dy = (float(py) + 0.5f) - y;
        int32_t x0 = box.x0, x1 = box.x1;
        if (narrow) {
            const double h2 = double(r) * double(r) - double(dy) * double(dy);
            const double h = (h2 > 0 ? std::sqrt(h2) : 0.0) + 2.0;
            x0 = std::max<int32_t>(x0, int32_t(std::floor(double(x) - h)));
            x1 = std::min<int32_t>(x1, int32_t(std::ceil(double(x) + h)));
            if (x0 >= x1) continue;
        }
        const int32_t n = x1 - x0;
        airDabRowIndices(x0, n, x, dy * dy, r, idx);
        sBGRA* d = image.pixelAt(x0, py);
        auto alphaOf = [&](int32_t i) {
            const int32_t k = idx[size_t(i)];
            return k < 0 ? 0u
                         : static_cast<uint32_t>((uint64_t(table[std::min(k, AIRMAP_SIZE - 1)]) * o) >> 32);
        };
        if (!blend) {
            for (int32_t i = 0; i < n; ++i) inner(d + i, colour, alphaOf(i));
            continue;
        }
        for (int32_t i = 0; i < n; ++i) src[size_t(i)].all = rgb | alphaOf(i) << 24;
        bool opaque = true;
        if (over) {
            uint32_t all = 0xFFu;
            for (int32_t i = 0; i < n; ++i) all &= d[i].A;
            opaque = all == 0xFFu;
        }
        if (opaque) {
            layerBlendRow(LM_STD, d, src, n, 255);
        } else {
            for (int32_t i = 0; i < n; ++i) putPixelAlphaOver(d + i, colour, src[size_t(i)].A);
        }
    }
}

void airDabSpans(TMTC& image, uint32_t colour, float x, float y, float r, uint64_t o, const sRect& box,
                 fptrPixelPut4core inner) {
    const int32_t width = box.x1 - box.x0, height = box.y1 - box.y0;
    const uint32_t* table = getAirMapTable();
    // The two usual puts read nothing but their own pixel, so the rows of a
    // large dab may go to several threads with the bytes of one; any other
    // put (a dissolve draws from one random sequence) keeps the rows in order.
    if (isBlendPut(inner) && int64_t(width) * height >= kMinThreadedDabPixels) {
        parallelPieces(height, int32_t(std::max<int64_t>(1, kMinDabPiecePixels / width)),
                       [&](int32_t first, int32_t end) {
                           airDabSpanRows(image, table, colour, x, y, r, o, box, inner, first, end);
                       });
        return;
    }
    airDabSpanRows(image, table, colour, x, y, r, o, box, inner, 0, height);
}

void airDab(TMTC& image, uint32_t colour, float x, float y, float r, float opacity, fptrSetPixelEx4 put) {
    const uint64_t o = airDabOpacity(opacity);
    if (o == 0) return;
    sRect box;
    sPos off;
    if (!dabBox(image, x, y, r, box, off)) return;
    if (put == setPixelEx4Thunk) {
        if (const fptrPixelPut4core inner = strokePutSlots().innerPut32) {
            airDabSpans(image, colour, x, y, r, o, box, inner);
            return;
        }
    }
    const uint32_t* table = getAirMapTable();
    for (int32_t py = box.y0; py < box.y1; ++py) {
        sBGRA* row = image.pixelAt(0, py);
        for (int32_t px = box.x0; px < box.x1; ++px)
            put(row + px, px, py, colour, airDabAlpha(table, o, px, py, x, y, r));
    }
}

// ---- anti-aliased spans ----

// A span's byte: trunc(v) held in 0..255.
inline uint32_t spanByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint32_t>(v);
}

// The span of half length h around c on line i (a row, or a column with
// columns set), coverage v. Pixels go in increasing order along the line.
void aaSpan(TChannel& ch, bool columns, int64_t i, float c, float h, float v, uint32_t value,
            fptrSetPixelEx1 put) {
    if (v == 0.0f) return;
    const int32_t lines = columns ? ch.m_dwWidth : ch.m_dwHeight;
    const int32_t length = columns ? ch.m_dwHeight : ch.m_dwWidth;
    if (i < 0 || i >= lines) return;
    const int64_t s0 = floorCoord(c - h);
    const int64_t s1 = ceilCoord(c + h) - 1;
    int64_t n = s1 - s0 + 1;
    float fFirst, fLast = 0.0f;
    if (n <= 1) {
        n = 1;
        fFirst = 2.0f * h;
    } else {
        fFirst = (float(s0) + 1.0f) - (c - h);
        fLast = 1.0f - (std::ceil(c + h) - (c + h));
    }
    const int64_t sLast = s0 + n - 1;
    const uint32_t vFirst = spanByte(fFirst * v * 255.0f);
    const uint32_t vInner = spanByte(v * 255.0f);
    const uint32_t vLast = spanByte(fLast * v * 255.0f);
    const int64_t start = s0 < 0 ? 0 : s0;
    const int64_t end = sLast < length - 1 ? sLast : length - 1;
    for (int64_t s = start; s <= end; ++s) {
        uint32_t a;
        if (s == sLast && n > 1)
            a = vLast;
        else if (s == s0)
            a = vFirst;
        else
            a = vInner;
        const int32_t px = columns ? int32_t(i) : int32_t(s);
        const int32_t py = columns ? int32_t(s) : int32_t(i);
        put(channelPixelAddr(ch, px, py), px, py, value, a);
    }
}

void aaCircle(TChannel& ch, bool columns, uint8_t value, float x, float y, float r, float coverage,
              fptrSetPixelEx1 put) {
    if (!(coverage > 0.0f) || !ch.isEnable()) return;
    // Along rows the circle is cut into rows across y; along columns into
    // columns across x.
    const float across = columns ? x : y;
    const float along = columns ? y : x;
    if (r < 0.5f) {
        aaSpan(ch, columns, floorCoord(across), along, r, coverage * 0.5f, value, put);
        return;
    }
    const int64_t first = floorCoord(across - r);
    const int64_t last = ceilCoord(across + r) - 1;
    const int32_t lines = columns ? ch.m_dwWidth : ch.m_dwHeight;
    const int64_t from = first > 0 ? first : 0;
    const int64_t to = last < lines - 1 ? last : lines - 1;
    for (int64_t i = from; i <= to; ++i) {
        const float d = float(i) - across;
        const float h2 = r * r - d * d;
        if (!(h2 > 0.0f)) continue;
        float v = coverage;
        if (i == first)
            v = (float(i) + 1.0f - (across - r)) * coverage;
        else if (i == last)
            v = ((across + r) - float(i)) * coverage;
        aaSpan(ch, columns, i, along, std::sqrt(h2), v, value, put);
    }
}

// ---- round blur ----

// A sample position held just around the source: PixelGet clamps it into the
// image anyway, and the held value can no longer overflow.
inline int32_t clampSample(int64_t v, int32_t size) {
    if (v < -1) return -1;
    if (v > size) return size;
    return int32_t(v);
}

template <bool Weighted>
bool roundBlur(TMTC& target, const CBlockVMTC& source, int32_t k, float x, float y, float r, float opacity) {
    SBlurDabArea a;
    if (!blurDabArea(target, k, x, y, r, opacity, a)) return false;
    const uint8_t* mul = getMulTable();
    const fptrTCDabPut put = getTCDabPut();
    for (int32_t py = a.box.y0; py < a.box.y1; ++py) {
        for (int32_t px = a.box.x0; px < a.box.x1; ++px) {
            const int64_t d = blurDabDistance(a, px, py);
            if (d >= a.r16) continue;
            SBlurSums s;
            for (int64_t j = -int64_t(a.k); j <= a.k; ++j) {
                const int32_t sy = clampSample(py + j, source.FPSZ().y);
                for (int64_t i = -int64_t(a.k); i <= a.k; ++i) {
                    sBGRA c;
                    c.all = source.PixelGet(clampSample(px + i, source.FPSZ().x), sy);
                    s.add<Weighted>(c, mul);
                }
            }
            uint32_t col;
            if (!blurDabColour<Weighted>(s, a, source.PixelGet(px + a.k, py + a.k), col)) continue;
            put(target, px, py, col, blurDabAlpha(a, d));
        }
    }
    return true;
}

} // namespace

void drawAirDabDirect(TMTC& image, uint32_t colour, float x, float y, float radius, float opacity) {
    airDab(image, colour, x, y, radius, opacity, setPixelEx4Thunk);
}

void drawAirDab(TMTC& image, uint32_t colour, float x, float y, float radius, float opacity) {
    airDab(image, colour, x, y, radius, opacity, strokePutSlots().SetPixelEx4);
}

void drawAirDabFromImage(TMTC& image, uint32_t colour, const CPenTC& source, float x, float y, float radius,
                         float opacity) {
    const uint64_t o = airDabOpacity(opacity);
    if (o == 0) return;
    sRect box;
    sPos off;
    if (!dabBox(image, x, y, radius, box, off)) return;
    sPos at;
    if (!source.getOffset(at, radius)) return;
    const fptrSetPixelEx4 put = strokePutSlots().SetPixelEx4;
    const uint32_t* table = getAirMapTable();
    const bool hasSource = source.isEnable();
    const int64_t sx0 = int64_t(at.x) + off.x - box.x0;
    const int64_t sy0 = int64_t(at.y) + off.y - box.y0;
    for (int32_t py = box.y0; py < box.y1; ++py) {
        sBGRA* row = image.pixelAt(0, py);
        const int64_t sy = sy0 + py;
        for (int32_t px = box.x0; px < box.x1; ++px) {
            const int64_t sx = sx0 + px;
            // The copy covers the dab whenever getOffset accepts the radius;
            // a read outside it falls back to the given colour all the same.
            uint32_t c = colour;
            if (hasSource && sx >= 0 && sy >= 0 && sx < source.m_dwWidth && sy < source.m_dwHeight) {
                const uint32_t s = source.getColor(int32_t(sx), int32_t(sy));
                if ((s >> 24) != 0) c = s;
            }
            put(row + px, px, py, c, airDabAlpha(table, o, px, py, x, y, radius));
        }
    }
}

void drawAACircleRows(TChannel& ch, uint8_t value, uint8_t, float x, float y, float radius, float coverage) {
    aaCircle(ch, false, value, x, y, radius, coverage, setPixelEx1Thunk);
}

void drawAACircleColumns(TChannel& ch, uint8_t value, uint8_t, float x, float y, float radius,
                         float coverage) {
    aaCircle(ch, true, value, x, y, radius, coverage, setPixelEx1Thunk);
}

void putAACircleRows(TChannel& ch, uint8_t value, uint8_t, float x, float y, float radius, float coverage) {
    aaCircle(ch, false, value, x, y, radius, coverage, strokePutSlots().SetPixelEx1);
}

void putAACircleColumns(TChannel& ch, uint8_t value, uint8_t, float x, float y, float radius,
                        float coverage) {
    aaCircle(ch, true, value, x, y, radius, coverage, strokePutSlots().SetPixelEx1);
}

bool blurDabArea(const CDibCore& target, int32_t k, float x, float y, float r, float opacity,
                 SBlurDabArea& a) {
    // A centre beyond the coordinate range reaches no image, and a radius
    // beyond it covers every image all the same; held so, every 16.16 value
    // below fits 64 bits.
    if (!(std::fabs(x) <= float(kCoordLimit) && std::fabs(y) <= float(kCoordLimit))) return false;
    if (r > float(kCoordLimit)) r = float(kCoordLimit);
    sPos off;
    if (!dabBox(target, x, y, r, a.box, off)) return false;
    a.k = k < 1 ? 1 : (k > kMaxBlurRadius ? kMaxBlurRadius : k);
    // 16.16 without the 32-bit cut of floatToFix, which would wrap a centre
    // or radius of 32768 pixels.
    a.x16 = Round(double(x) * 65536.0);
    a.y16 = Round(double(y) * 65536.0);
    a.r16 = Round(double(r) * 65536.0);
    float oc = opacity;
    if (!(oc > 0.0f)) oc = 0.0f;
    if (oc > 1.0f) oc = 1.0f;
    a.opacity = static_cast<uint32_t>(Trunc(oc * 255.0f));
    a.count = (2 * uint64_t(a.k) + 1) * (2 * uint64_t(a.k) + 1);
    return true;
}

int64_t blurDabDistance(const SBlurDabArea& a, int32_t px, int32_t py) {
    const int64_t dx = (int64_t(px) * 65536 + 32768) - a.x16;
    const int64_t dy = (int64_t(py) * 65536 + 32768) - a.y16;
    // Each square as a 16.16 product, the root of the sum rounded. The
    // squares are taken in long double: exact (as integers would be) below
    // 65536 pixels, where the 64-bit integer square of a 16.16 distance
    // already overflows past 46340 pixels.
    const long double ldx = (long double)dx, ldy = (long double)dy;
    const long double sq = std::floor(ldx * ldx / 65536.0L) + std::floor(ldy * ldy / 65536.0L);
    return Round(std::sqrt(sq / 65536.0L) * 65536.0L);
}

uint32_t blurDabAlpha(const SBlurDabArea& a, int64_t d) {
    const uint32_t w = static_cast<uint32_t>(255 - d * 255 / a.r16);
    return getMulTable()[w * 256 + a.opacity];
}

bool blurCircleAlpha(TMTC& target, const CBlockVMTC& source, int32_t k, float x, float y, float radius,
                     float opacity) {
    return roundBlur<true>(target, source, k, x, y, radius, opacity);
}

bool blurCircle(TMTC& target, const CBlockVMTC& source, int32_t k, float x, float y, float radius,
                float opacity) {
    return roundBlur<false>(target, source, k, x, y, radius, opacity);
}

// Rows of one piece when a colour is put through coverage on several threads.
constexpr int32_t kColourRowsPerPiece = 32;

bool bltColorThroughAlpha(TMTC& dst, const TChannel& coverage, const sPos& pos, const sBox& box,
                          uint32_t colour, uint32_t opacity, bool maxAlpha, bool plainPut) {
    if (!dst.isEnable() || !coverage.isEnable()) return false;
    sPos p = pos;
    sBox b = box;
    if (!clipBltRect(dst.FPSZ(), coverage.FPSZ(), p, b)) return false;
    const fptrSetPixelEx4 put = plainPut ? setPixelEx4Thunk : strokePutSlots().SetPixelEx4;
    const uint32_t op = opacity < 255 ? opacity : 255;
    // The plain puts leave a pixel of opacity 0 alone and have row forms: a
    // stroke step goes through them a row at a time, its rows shared out.
    const fptrPixelPut4core inner = strokePutSlots().innerPut32;
    if (!maxAlpha && put == setPixelEx4Thunk && (inner == putPixelAlphaOver || inner == pixelPutAlpha)) {
        parallelPieces(b.h, kColourRowsPerPiece, [&](int32_t first, int32_t end) {
            std::vector<uint8_t> alpha(size_t(b.w));
            for (int32_t j = first; j < end; ++j) {
                const uint8_t* c = coverage.seek(b.x, b.y + j);
                for (int32_t i = 0; i < b.w; ++i) alpha[size_t(i)] = uint8_t(mul255(c[i], op));
                innerPut32Span(inner, dst.pixelAt(p.x, p.y + j), colour, alpha.data(), b.w);
            }
        });
        return true;
    }
    for (int32_t j = 0; j < b.h; ++j) {
        const int32_t cy = b.y + j;
        sBGRA* row = dst.pixelAt(p.x, p.y + j);
        for (int32_t i = 0; i < b.w; ++i) {
            const int32_t cx = b.x + i;
            const uint32_t c = coverage.getColor(cx, cy);
            sBGRA* d = row + i;
            if (maxAlpha) {
                if (c == 0) continue;
                if (d->A < c) d->A = uint8_t(c);
            }
            put(d, cx, cy, colour, mul255(c, op));
        }
    }
    return true;
}

bool fwdBltPartEx2(TMTC& a, const TMTC& b, const sPos& pos, const sBox& box, uint32_t opacity) {
    return b.bltPartEx2(a, pos, box, opacity, getLayerParam(LM_STD)->fnPutA);
}

bool fwdBltMulPart(TMTC& a, const TMTC& b, const sPos& pos, uint32_t opacity, const sBox& box) {
    return b.BltMulPart(a, pos, opacity, box);
}

bool fwdBltAddPart(TMTC& a, const TMTC& b, const sPos& pos, uint32_t opacity, const sBox& box) {
    return b.BltAddPart(a, pos, opacity, box);
}

bool fwdBltSubPart(TMTC& a, const TMTC& b, const sPos& pos, uint32_t opacity, const sBox& box) {
    return b.BltSubPart(a, pos, opacity, box);
}
