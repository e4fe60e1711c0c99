// The dab geometry and the rasterisers of CPenRender5: the dab's box, the
// frame of a round or elliptic nib, and the coverage of image, small round
// and chord dabs on 8-bit channels and 32-bit images.
//
// The chord rasteriser is written once over the axis it walks along (rows or
// columns) and the kind of target; the eight members of the renderer are its
// instances.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/Numeric.h"
#include "image/pixelOps.h"
#include "image/strokePut.h"
#include "paint/pen5.h"

namespace {

// Whole-pixel edges of float coordinates, held inside a range no image
// reaches so that nothing overflows; the callers have rejected NaN.
constexpr double kCoordLimit = 1.0e9;

int64_t clampCoord(double v) {
    return int64_t(std::clamp(v, -kCoordLimit, kCoordLimit));
}
int64_t floorCoord(double v) {
    return clampCoord(std::floor(v));
}
int64_t ceilCoord(double v) {
    return clampCoord(std::ceil(v));
}

// Round to nearest, ties to even, for the small values of the per-pixel
// work (well inside 32 bits): the processor's conversion under its default
// rounding, the same as Round without a library call.
inline int32_t roundSmall(double v) {
    return _mm_cvtsd_si32(_mm_set_sd(v));
}
// floor and ceil of values known to be at least 0 and small.
inline int32_t floorPos(float v) {
    return int32_t(v);
}
inline int32_t ceilPos(float v) {
    const int32_t t = int32_t(v);
    return t + (float(t) < v ? 1 : 0);
}

// The sub-sample offsets inside a pixel: 1/12 + k/6.
constexpr float kSub[6] = {1.0f / 12.0f, 3.0f / 12.0f, 5.0f / 12.0f,
                           7.0f / 12.0f, 9.0f / 12.0f, 11.0f / 12.0f};
constexpr float kSixth = 1.0f / 6.0f;

// What every round rasteriser reads of the renderer for one dab.
struct SDabShade {
    const int32_t* map = nullptr; // the fall-off table
    int32_t maxIndex = 0;
    const ADistanceTable* dist = nullptr;
    bool antiOff = false;
    double p = 0.0; // the dab's opacity, held at 1

    SDabShade(const CGradeMapObj5& m, const ADistanceTable& d, bool anti, float opacity)
        : map(m.table()), maxIndex(m.maxIndex()), dist(&d), antiOff(anti), p(std::min(double(opacity), 1.0)) {
    }
    // round(a x p), ties to even; a x p is exact in double for a byte a.
    uint32_t out(int32_t a) const { return uint32_t(roundSmall(double(a) * p)); }
    // CGradeMapObj5::getAlpha, inline: the entry at round(maxIndex x d) with
    // d clamped to 0..1.
    int32_t alphaAt(float d) const {
        const float f = d > 0.0f ? std::min(d, 1.0f) : 0.0f;
        return map[roundSmall(double(maxIndex) * double(f))];
    }
    // The distance table at offsets already scaled to 512ths of the half
    // extents (clamped into the table; both are at least 0).
    float distance(float u, float v) const {
        const int32_t i = std::min(roundSmall(u), DISTANCE_TABLE_SIZE - 1);
        const int32_t j = std::min(roundSmall(v), DISTANCE_TABLE_SIZE - 1);
        // The table is symmetric; indexed this way round a line's
        // look-ups stay within one row of it.
        return (*dist)[size_t(j)][size_t(i)];
    }
    // The alpha of a partly covered pixel: count of 36 sub-samples covered,
    // d the distance of the middle of the covered part.
    int32_t partial(float d, int32_t count) const {
        if (antiOff) return 255;
        const int32_t a = alphaAt(d);
        return std::max(1, (a * count + 35) / 36); // ceil(a x count / 36)
    }
};

// The two kinds of target, each with the pixel routine the dab goes to.
// The plain routines only forward to the installed context's inner put, so
// when a dab goes through one of them the inner put is called directly, and
// the commonest inner puts are inlined: the same bytes, without two calls
// and a look-up of the context per pixel.
struct SChannelTarget {
    TChannel& img;
    fptrSetPixelEx1 put;
    int32_t width() const { return img.m_dwWidth; }
    int32_t height() const { return img.m_dwHeight; }
    void plot(int32_t x, int32_t y, uint32_t col, uint32_t a) const {
        if (a != 0) put(channelPixelAddr(img, x, y), x, y, col, a);
    }
};
struct SChannelInner {
    TChannel& img;
    fptrPixelPut1core put;
    int32_t width() const { return img.m_dwWidth; }
    int32_t height() const { return img.m_dwHeight; }
    void plot(int32_t x, int32_t y, uint32_t col, uint32_t a) const {
        if (a != 0) put(channelPixelAddr(img, x, y), col, a);
    }
};
// maxPutByte inlined.
struct SChannelMax {
    TChannel& img;
    const uint8_t* mul = getMulTable();
    int32_t width() const { return img.m_dwWidth; }
    int32_t height() const { return img.m_dwHeight; }
    void plot(int32_t x, int32_t y, uint32_t col, uint32_t a) const {
        uint8_t* d = channelPixelAddr(img, x, y);
        const uint8_t v = mul[(a & 255u) * 256u + (col & 255u)];
        if (v > *d) *d = v;
    }
};
struct SImageTarget {
    TMTC& img;
    fptrSetPixelEx4 put;
    int32_t width() const { return img.m_dwWidth; }
    int32_t height() const { return img.m_dwHeight; }
    void plot(int32_t x, int32_t y, uint32_t col, uint32_t a) const {
        if (a != 0) put(img.pixelAt(x, y), x, y, col, a);
    }
};
struct SImageInner {
    TMTC& img;
    fptrPixelPut4core put;
    int32_t width() const { return img.m_dwWidth; }
    int32_t height() const { return img.m_dwHeight; }
    void plot(int32_t x, int32_t y, uint32_t col, uint32_t a) const {
        if (a != 0) put(img.pixelAt(x, y), col, a);
    }
};
// pixelPutAlpha inlined.
struct SImagePutAlpha {
    TMTC& img;
    int32_t width() const { return img.m_dwWidth; }
    int32_t height() const { return img.m_dwHeight; }
    void plot(int32_t x, int32_t y, uint32_t col, uint32_t a) const {
        pixelPutAlphaInline(img.pixelAt(x, y), col, a);
    }
};

// Runs fn with the target form that fits the pixel routine.
template <class F> void withTarget(TChannel& img, fptrSetPixelEx1 put, F&& fn) {
    if (put != setPixelEx1Thunk) return fn(SChannelTarget{img, put});
    const fptrPixelPut1core inner = strokePutSlots().innerPut8;
    if (inner == maxPutByte) return fn(SChannelMax{img});
    fn(SChannelInner{img, inner});
}
template <class F> void withTarget(TMTC& img, fptrSetPixelEx4 put, F&& fn) {
    if (put != setPixelEx4Thunk) return fn(SImageTarget{img, put});
    const fptrPixelPut4core inner = strokePutSlots().innerPut32;
    if (inner == pixelPutAlpha) return fn(SImagePutAlpha{img});
    fn(SImageInner{img, inner});
}

// A round dab by chord spans. In the frame's terms a line is a row (Columns
// false) or a column; "along" is the axis the chords run on. Pixels at the
// ends of each line's chords are sub-sampled 6 x 6 until a fully covered one
// is met from either side; between them the fall-off alone decides, and the
// core where it is full gets one constant.
template <bool Columns, class Target>
void chordDab(const Target& t, const SDabShade& sh, const SPenRenderParam5& rp, float shear,
              const sFSize& s) {
    const float sA = Columns ? s.y : s.x;
    const float sL = Columns ? s.x : s.y;
    if (!(sA > 0.0f) || !(sL > 0.0f)) return;
    const float cA = (Columns ? rp.pos.y : rp.pos.x) + 0.5f;
    const float cL = (Columns ? rp.pos.x : rp.pos.y) + 0.5f;
    const float kA = 512.0f / sA, kL = 512.0f / sL;
    const int32_t lenA = Columns ? t.height() : t.width();
    const int32_t lenL = Columns ? t.width() : t.height();
    const float margin = std::fabs(shear * sL);
    const int64_t a0 = std::max<int64_t>(0, floorCoord(double(cA - sA - margin)));
    const int64_t a1 = std::min<int64_t>(lenA, ceilCoord(double(cA + sA + margin)));
    const int64_t l0 = std::max<int64_t>(0, floorCoord(double(cL - sL)));
    const int64_t l1 = std::min<int64_t>(lenL, ceilCoord(double(cL + sL)));
    if (a0 >= a1 || l0 >= l1) return;
    const uint32_t col = rp.color;
    const uint32_t full = sh.out(255);
    const float lastA = float(lenA - 1) - kSixth;
    const float sL2 = sL * sL;
    const float vyCap = std::trunc(sL) + (sL - std::trunc(sL)) / 2.0f;
    auto plot = [&](int32_t along, int32_t line, uint32_t a) {
        if (Columns)
            t.plot(line, along, col, a);
        else
            t.plot(along, line, col, a);
    };

    thread_local std::vector<uint8_t> runAlpha;
    if (runAlpha.size() < size_t(lenA)) runAlpha.resize(size_t(lenA));
    for (int32_t line = int32_t(l0); line < int32_t(l1); ++line) {
        const float shift = (cL - float(line)) * shear;
        const float centre = cA - shift;
        float L[6], R[6], dy[6];
        int32_t active = 0;
        int32_t minX = int32_t(a1), maxX = int32_t(a0);
        for (int32_t k = 0; k < 6; ++k) {
            const float d = float(line) + kSub[k] - cL;
            if (!(d * d < sL2)) continue;
            const float h = std::sqrt(sL2 - d * d) * sA / sL;
            const float lk = std::max(float(a0), centre - h);
            const float rk = std::min(float(a1) - kSixth, centre + h);
            if (!(lk <= lastA && rk >= 0.0f)) continue;
            L[active] = lk;
            R[active] = rk;
            dy[active] = d;
            ++active;
            minX = std::min(minX, floorPos(lk));
            maxX = std::max(maxX, floorPos(rk));
        }
        if (active == 0) continue;

        // The sub-sampled alpha of pixel x, or -1 when it is fully covered.
        auto edge = [&](int32_t x) __attribute__((always_inline))->int32_t {
            const float fx = float(x), fx1 = fx + 1.0f;
            int32_t count = 0;
            float dxMax = -sA, dxMin = sA, dyMax = -sL, dyMin = sL;
            for (int32_t k = 0; k < active; ++k) {
                if (!(L[k] <= fx1 && R[k] >= fx)) continue;
                const float a = std::max(fx, L[k]);
                const float b = std::min(fx1, R[k]);
                count += ceilPos(6.0f * (b - a));
                dxMax = std::max(dxMax, b - centre);
                dxMin = std::min(dxMin, a - centre);
                dyMax = std::max(dyMax, dy[k]);
                dyMin = std::min(dyMin, dy[k]);
            }
            if (count == 36) return -1;
            // No sub-sample lies in the pixel: it stays untouched.
            if (count <= 0) return 0;
            const float d = std::min(1.0f, sh.distance(std::fabs(dxMax + dxMin) / 2.0f * kA,
                                                       std::fabs(dyMax + dyMin) / 2.0f * kL));
            return int32_t(sh.out(sh.partial(d, count)));
        };
        for (; minX <= maxX; ++minX) {
            const int32_t a = edge(minX);
            if (a < 0) break;
            plot(minX, line, uint32_t(a));
        }
        if (minX > maxX) continue;
        for (; maxX >= minX; --maxX) {
            const int32_t a = edge(maxX);
            if (a < 0) break;
            plot(maxX, line, uint32_t(a));
        }
        if (minX > maxX) continue;

        // The fully covered part: the fall-off alone, from both ends until
        // it is full, then the constant between.
        const float vy = std::min(std::fabs(float(line) + 0.5f - cL), vyCap) * kL;
        auto inner = [&](int32_t x) __attribute__((always_inline))->int32_t {
            if (sh.antiOff) return -1;
            const float vx = std::fabs(float(x) + 0.5f - centre);
            const int32_t a = sh.alphaAt(sh.distance(vx * kA, vy));
            return a == 255 ? -1 : a;
        };
        // The alphas of each run are worked out first and put after, so
        // that the arithmetic of one pixel need not wait for the put of the
        // one before.
        const int32_t from = minX;
        for (; minX <= maxX; ++minX) {
            const int32_t a = inner(minX);
            if (a < 0) break;
            runAlpha[size_t(minX - from)] = uint8_t(sh.out(a));
        }
        for (int32_t x = from; x < minX; ++x) plot(x, line, runAlpha[size_t(x - from)]);
        if (minX > maxX) continue;
        const int32_t to = maxX;
        for (; maxX > minX; --maxX) {
            const int32_t a = inner(maxX);
            if (a < 0) break;
            runAlpha[size_t(to - maxX)] = uint8_t(sh.out(a));
        }
        for (int32_t x = to; x > maxX; --x) plot(x, line, runAlpha[size_t(to - x)]);
        for (int32_t x = maxX; x >= minX; --x) plot(x, line, full);
    }
}

// A tiny round dab by 36 point samples a pixel, always in the row frame.
template <class Target>
void smallDab(const Target& t, const SDabShade& sh, const SPenRenderParam5& rp, float shear,
              const sFSize& s) {
    if (!(s.x > 0.0f) || !(s.y > 0.0f)) return;
    const float cx = rp.pos.x + 0.5f, cy = rp.pos.y + 0.5f;
    const float margin = std::fabs(shear * s.y);
    const int64_t x0 = std::max<int64_t>(0, floorCoord(double(cx - s.x - margin)));
    const int64_t x1 = std::min<int64_t>(t.width(), ceilCoord(double(cx + s.x + margin)));
    const int64_t y0 = std::max<int64_t>(0, floorCoord(double(cy - s.y)));
    const int64_t y1 = std::min<int64_t>(t.height(), ceilCoord(double(cy + s.y)));
    if (x0 >= x1 || y0 >= y1) return;
    const float sx2 = s.x * s.x, sy2 = s.y * s.y;
    for (int32_t y = int32_t(y0); y < int32_t(y1); ++y) {
        const float centre = cx - (cy - float(y)) * shear;
        for (int32_t x = int32_t(x0); x < int32_t(x1); ++x) {
            int32_t count = 0;
            float dxMin = s.x, dxMax = -s.x, dyMin = s.y, dyMax = -s.y;
            for (int32_t k = 0; k < 6; ++k) {
                const float dy = float(y) + kSub[k] - cy;
                const float ry = dy * dy / sy2;
                auto inside = [&](int32_t i) {
                    const float dx = float(x) + kSub[i] - centre;
                    return ry + dx * dx / sx2 <= 1.0f;
                };
                int32_t i = 0;
                while (i < 6 && !inside(i)) ++i;
                if (i == 6) continue;
                int32_t j = 5;
                while (!inside(j)) --j;
                count += j - i + 1;
                dxMin = std::min(dxMin, float(x) + kSub[i] - centre);
                dxMax = std::max(dxMax, float(x) + kSub[j] - centre);
                dyMin = std::min(dyMin, dy);
                dyMax = std::max(dyMax, dy);
            }
            if (count == 0) continue;
            int32_t a = 255;
            if (!sh.antiOff) {
                const float mx = std::fabs(dxMin + dxMax) / 2.0f;
                const float my = std::fabs(dyMin + dyMax) / 2.0f;
                const float d =
                    mx == 0.0f ? my / s.y : std::sqrt((mx / s.x) * (mx / s.x) + (my / s.y) * (my / s.y));
                a = sh.partial(d, count);
            }
            t.plot(x, y, rp.color, sh.out(a));
        }
    }
}

// An image dab: the nib array's cell under each pixel centre.
template <class Target>
void bitmapDab(const Target& t, const CPenBitmapShape5& shape, bool antiOff, const SPenRenderParam5& rp) {
    const int64_t ox = Round(double(rp.pos.x) * 65536.0);
    const int64_t oy = Round(double(rp.pos.y) * 65536.0);
    const int64_t p = Round(double(rp.pres) * 65536.0);
    auto fix = [](int64_t v) { return fixp(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    for (int32_t j = rp.rect.y0; j < rp.rect.y1; ++j) {
        const fixp dy = fix(int64_t(j) * 65536 + 32768 - oy);
        for (int32_t i = rp.rect.x0; i < rp.rect.x1; ++i) {
            const int64_t c = shape.getCenterValue(fix(int64_t(i) * 65536 + 32768 - ox), dy);
            if (c == 0) continue;
            const int64_t a = ((antiOff ? int64_t(255) * 65536 : c * 255) * p) >> 32;
            if (a > 0) t.plot(i, j, rp.color, uint32_t(std::min<int64_t>(a, 255)));
        }
    }
}

} // namespace

// ---- dab set-up ----

bool CPenRender5::setupRenderParam(const CDibCore& target, const SPenPoint5& pt, uint32_t color, float halfX,
                                   float halfY) {
    if (!(pt.p > 0.0f)) return false;
    // A replayed record may carry anything; a dab without a place or a size
    // draws nothing.
    if (!std::isfinite(pt.x) || !std::isfinite(pt.y) || !std::isfinite(halfX) || !std::isfinite(halfY))
        return false;
    if (!target.isEnable()) return false;
    if (halfX <= 0.1f) halfX = 0.1f;
    if (halfY <= 0.1f) halfY = 0.1f;
    FRenderParam.pos = {pt.x, pt.y};
    FRenderParam.pres = pt.p;
    FRenderParam.size = {halfX, halfY};
    FRenderParam.color = color;
    const int64_t l = floorCoord(double(pt.x - halfX)), tp = floorCoord(double(pt.y - halfY));
    const int64_t r = ceilCoord(double(pt.x + halfX)), b = ceilCoord(double(pt.y + halfY));
    const int64_t x0 = std::max<int64_t>(l, 0), y0 = std::max<int64_t>(tp, 0);
    const int64_t x1 = std::min<int64_t>(r, target.m_dwWidth), y1 = std::min<int64_t>(b, target.m_dwHeight);
    if (x0 >= x1 || y0 >= y1) return false;
    FRenderParam.rect = {int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
    FRenderParam.ofs = {int32_t(x0 - l), int32_t(y0 - tp)};
    return true;
}

void CPenRender5::calcEllipseFrame(sFSize& s, float& shear, float radius, bool& columns) const {
    const float r = radius;
    const int32_t flat = clampPenFlatRate(FPenParam.flatRate) / 10;
    int32_t theta = FPenParam.degree / 10;
    if (theta > 180) theta -= 360;
    columns = (std::abs(theta) > 135 || std::abs(theta) < 45) && flat < 100;
    const float b = r * float(flat) / 100.0f;
    if (theta % 90 == 0 || flat == 100) {
        shear = 0.0f;
        s = theta % 180 == 0 ? sFSize{r, b} : sFSize{b, r};
        return;
    }
    const double th = double(theta) * M_PI / 180.0;
    const double sn = std::sin(th), cs = std::cos(th);
    const double a2 = double(r) * double(r), b2 = double(b) * double(b);
    const double A = cs * cs / a2 + sn * sn / b2;
    const double B = 2.0 * sn * cs * (1.0 / a2 - 1.0 / b2);
    const double C = sn * sn / a2 + cs * cs / b2;
    if (columns) {
        s = {float(std::sqrt(a2 * cs * cs + b2 * sn * sn)), float(1.0 / std::sqrt(C))};
        shear = float(-B / (2.0 * C));
    } else {
        s = {float(1.0 / std::sqrt(A)), float(std::sqrt(a2 * sn * sn + b2 * cs * cs))};
        shear = float(-B / (2.0 * A));
    }
}

SEllipseFrame5 CPenRender5::ellipseFrame(float radius) const {
    SEllipseFrame5 f;
    calcEllipseFrame(f.s, f.shear, radius, f.columns);
    return f;
}

// ---- the rasterisers ----

void CPenRender5::renderBitmap1ch(TChannel& target, const SPenPoint5& /*pt*/) {
    withTarget(target, FSetPixel1Function,
               [&](const auto& t) { bitmapDab(t, *FBitmapShape, FPenAttr.antiOff != 0, FRenderParam); });
}
void CPenRender5::renderBitmap4ch(TMTC& target, const SPenPoint5& /*pt*/) {
    withTarget(target, FSetPixel4Function,
               [&](const auto& t) { bitmapDab(t, *FBitmapShape, FPenAttr.antiOff != 0, FRenderParam); });
}

// The round members differ only in target and rasteriser.
enum { kRows, kColumns, kSmall };

template <int Kind, class Img, class Put>
void CPenRender5::rasteriseRound(Img& target, Put put, float shear, const sFSize& s) {
    const SDabShade sh(*FMapObj, *FDistanceTable, FPenAttr.antiOff != 0, FRenderParam.pres);
    withTarget(target, put, [&](const auto& t) {
        if constexpr (Kind == kSmall)
            smallDab(t, sh, FRenderParam, shear, s);
        else
            chordDab<Kind == kColumns>(t, sh, FRenderParam, shear, s);
    });
}

void CPenRender5::renderSmallRound1ch(TChannel& target, const SPenPoint5&, float shear, const sFSize& s) {
    rasteriseRound<kSmall>(target, FSetPixel1Function, shear, s);
}
void CPenRender5::renderSmallRound4ch(TMTC& target, const SPenPoint5&, float shear, const sFSize& s) {
    rasteriseRound<kSmall>(target, FSetPixel4Function, shear, s);
}
void CPenRender5::renderRoundRows1ch(TChannel& target, const SPenPoint5&, float shear, const sFSize& s) {
    rasteriseRound<kRows>(target, FSetPixel1Function, shear, s);
}
void CPenRender5::renderRoundColumns1ch(TChannel& target, const SPenPoint5&, float shear, const sFSize& s) {
    rasteriseRound<kColumns>(target, FSetPixel1Function, shear, s);
}
void CPenRender5::renderRoundRows4ch(TMTC& target, const SPenPoint5&, float shear, const sFSize& s) {
    rasteriseRound<kRows>(target, FSetPixel4Function, shear, s);
}
void CPenRender5::renderRoundColumns4ch(TMTC& target, const SPenPoint5&, float shear, const sFSize& s) {
    rasteriseRound<kColumns>(target, FSetPixel4Function, shear, s);
}
