// Round dabs on 8-bit and 32-bit images, the dab lattice, and the default
// dab puts.
#include <cmath>
#include <cstdint>

#include "image/drawPrims.h"
#include "image/drawPrims_util.h"
#include "image/strokePut.h"

// ---- dab puts ----

void defaultChannelDabPut(TChannel& image, int32_t x, int32_t y, uint32_t value, uint32_t alpha) {
    if (!image.isEnable() || !isInsideSize(x, y, image.m_dwWidth, image.m_dwHeight)) return;
    uint8_t* p = image.seek(x, y);
    const uint32_t v = mul255(value & 255u, alpha & 255u);
    if (v > *p) *p = static_cast<uint8_t>(v);
}

void defaultTCDabPut(TMTC& image, int32_t x, int32_t y, uint32_t colour, uint32_t alpha) {
    if (!image.isEnable() || !isInsideSize(x, y, image.m_dwWidth, image.m_dwHeight)) return;
    pixelPutAlpha(image.pixelAt(x, y), colour, alpha);
}

// A context whose dab put was cleared draws with the default.
fptrChannelDabPut getChannelDabPut() {
    const fptrChannelDabPut put = currentPutContext().channelDabPut;
    return put != nullptr ? put : defaultChannelDabPut;
}
fptrTCDabPut getTCDabPut() {
    const fptrTCDabPut put = currentPutContext().tcDabPut;
    return put != nullptr ? put : defaultTCDabPut;
}

// ---- the sampling grid ----

namespace {

using drawprims::clampOpacity;
using drawprims::truncInt;

// Far beyond any image; keeps every squared distance and its fade product
// (d^2 * 255) inside 64 bits.
constexpr double kMaxDabCoord = 16777216.0;

// One dab's grid: the pixel range clipped to the image (inclusive), the
// centre and squared radius in samples.
struct DabGrid {
    int32_t x0, y0, x1, y1;
    int64_t cx, cy, r2;
};

// False when nothing can be drawn: no pixels, r <= 0 (or not a number), a
// radius below one sample, or a range wholly outside the image.
bool setupDab(const CDibCore& img, float cx, float cy, float r, int32_t k, DabGrid& g) {
    if (!img.isEnable()) return false;
    const double dr = r, dx = cx, dy = cy;
    if (!(dr > 0.0) || !(dr <= kMaxDabCoord) || !(std::fabs(dx) <= kMaxDabCoord) ||
        !(std::fabs(dy) <= kMaxDabCoord))
        return false;
    const int64_t kr = truncInt(k * dr);
    if (kr <= 0) return false;
    g.r2 = kr * kr;
    g.cx = truncInt(k * dx);
    g.cy = truncInt(k * dy);
    const int64_t x0 = truncInt(dx - dr), x1 = truncInt(dx + dr);
    const int64_t y0 = truncInt(dy - dr), y1 = truncInt(dy + dr);
    if (x1 < 0 || y1 < 0 || x0 >= img.m_dwWidth || y0 >= img.m_dwHeight) return false;
    g.x0 = static_cast<int32_t>(x0 < 0 ? 0 : x0);
    g.y0 = static_cast<int32_t>(y0 < 0 ? 0 : y0);
    g.x1 = static_cast<int32_t>(x1 >= img.m_dwWidth ? img.m_dwWidth - 1 : x1);
    g.y1 = static_cast<int32_t>(y1 >= img.m_dwHeight ? img.m_dwHeight - 1 : y1);
    return true;
}

// One pixel's place in the dab. count is the number of inside samples of a
// rim pixel (K * K for a covered one); d2 the squared distance of its first
// sample.
struct DabPixel {
    int32_t x, y;
    bool covered;
    int32_t count;
    int64_t d2;
};

// Calls fn(DabPixel) for every pixel of the grid that the dab reaches. With
// cornerTest the corners sort pixels first; without it every pixel is sampled
// and those without an inside sample are passed over.
template <int32_t K, class Fn> void walkDab(const DabGrid& g, bool cornerTest, Fn&& fn) {
    for (int32_t y = g.y0; y <= g.y1; ++y) {
        const int64_t Y = int64_t(K) * y - g.cy;
        const int64_t y2a = Y * Y, y2b = (Y + K) * (Y + K);
        int64_t sy2[K];
        for (int32_t j = 0; j < K; ++j) sy2[j] = (Y + j) * (Y + j);
        for (int32_t x = g.x0; x <= g.x1; ++x) {
            const int64_t X = int64_t(K) * x - g.cx;
            const int64_t x2a = X * X;
            if (cornerTest) {
                const int64_t x2b = (X + K) * (X + K);
                const int32_t outside =
                    (x2a + y2a >= g.r2) + (x2b + y2a >= g.r2) + (x2a + y2b >= g.r2) + (x2b + y2b >= g.r2);
                if (outside == 4) continue;
                if (outside == 0) {
                    fn(DabPixel{x, y, true, K * K, x2a + y2a});
                    continue;
                }
            }
            int32_t count = 0;
            for (int32_t i = 0; i < K; ++i) {
                const int64_t sx2 = (X + i) * (X + i);
                for (int32_t j = 0; j < K; ++j) count += (sx2 + sy2[j] < g.r2);
            }
            if (!cornerTest && count == 0) continue;
            fn(DabPixel{x, y, false, count, x2a + y2a});
        }
    }
}

// The fade weight of a pixel: 255 at the centre falling to 0 at the rim.
inline int32_t fadeWeight(int64_t d2, int64_t r2) {
    const int64_t f = 255 - (d2 * 255) / r2;
    return f > 0 ? static_cast<int32_t>(f) : 0;
}

// The 8-bit round dab. Normal-mode pixels go to normalPut(x, y, alpha), the
// max-mode raises to the channel dab put.
template <class NormalPut>
void drawCircle8Impl(TChannel& ch, float cx, float cy, float r, uint8_t value, float opacity, bool antialias,
                     bool maxMode, NormalPut&& normalPut) {
    DabGrid g;
    if (!setupDab(ch, cx, cy, r, 5, g)) return;
    const float op = clampOpacity(opacity);
    const int32_t full = static_cast<int32_t>(truncInt(255.0 * op));
    const int32_t reduced = static_cast<int32_t>(truncInt(double(value) * op));
    const fptrChannelDabPut dabPut = getChannelDabPut();
    const bool cornerTest = r > 3.0f;
    walkDab<5>(g, cornerTest, [&](const DabPixel& p) {
        if (maxMode) {
            // A rim pixel is raised to its covered share of the dab's own
            // level, so the rim never outshines the middle.
            const int32_t target = (p.covered || !antialias) ? reduced : p.count * reduced / 25;
            if (ch.getColor(p.x, p.y) < target) dabPut(ch, p.x, p.y, 255u, static_cast<uint32_t>(target));
        } else {
            const int32_t a = (p.covered || !antialias) ? full : p.count * full / 25;
            normalPut(p.x, p.y, static_cast<uint32_t>(a));
        }
    });
}

// The 32-bit dab; put(x, y, alpha) writes a pixel.
template <class Put>
void drawCircle32Impl(TMTC& img, float cx, float cy, float r, float opacity, bool antialias, bool fade,
                      Put&& put) {
    DabGrid g;
    if (!setupDab(img, cx, cy, r, 4, g)) return;
    if (r < 3.0f) fade = false;
    const int32_t full = static_cast<int32_t>(truncInt(255.0 * clampOpacity(opacity)));
    walkDab<4>(g, true, [&](const DabPixel& p) {
        const int32_t f = fade ? fadeWeight(p.d2, g.r2) : 255;
        int32_t a;
        if (p.covered)
            a = fade ? (full * f) >> 8 : full;
        else if (!antialias)
            a = full;
        else
            a = fade ? (full * p.count * f) >> 12 : full * p.count / 16;
        put(p.x, p.y, static_cast<uint32_t>(a));
    });
}

} // namespace

// ---- 8-bit dabs ----

void DrawCircle8(TChannel& ch, float cx, float cy, float r, uint8_t value, float opacity, bool antialias,
                 bool maxMode, fptrSetPixelEx1 strokePut) {
    if (!maxMode && strokePut == nullptr) return;
    drawCircle8Impl(ch, cx, cy, r, value, opacity, antialias, maxMode,
                    [&](int32_t x, int32_t y, uint32_t a) { strokePut(ch.seek(x, y), x, y, value, a); });
}

void exDrawCircle8(TChannel& ch, float cx, float cy, float r, uint8_t value, float opacity, bool antialias,
                   bool maxMode) {
    const fptrChannelDabPut dabPut = getChannelDabPut();
    drawCircle8Impl(ch, cx, cy, r, value, opacity, antialias, maxMode,
                    [&](int32_t x, int32_t y, uint32_t a) { dabPut(ch, x, y, value, a); });
}

void qs11_DrawCircle(TChannel& ch, float cx, float cy, float r, uint8_t value, float opacity, bool maxMode,
                     bool fade) {
    DabGrid g;
    if (!setupDab(ch, cx, cy, r, 5, g)) return;
    const int32_t v = static_cast<int32_t>(truncInt(double(value) * clampOpacity(opacity)));
    walkDab<5>(g, r > 3.0f, [&](const DabPixel& p) {
        const int32_t f = fade ? fadeWeight(p.d2, g.r2) : 255;
        uint8_t* dst = ch.seek(p.x, p.y);
        if (p.covered) {
            const int32_t a = fade ? (v * f) >> 8 : v;
            if (!maxMode || *dst < a) *dst = static_cast<uint8_t>(a);
            return;
        }
        const int32_t a = fade ? ((v * p.count * f) >> 8) / 25 : v * p.count / 25;
        if (maxMode) {
            if (*dst < a) *dst = static_cast<uint8_t>(a);
        } else {
            pixelPutSignedTable1(dst, value, static_cast<uint8_t>(a));
        }
    });
}

void drawPattern(TChannel& ch, float startX, float startY, float limitX, float limitY, float stepX,
                 float stepY, float r) {
    if (!ch.isEnable() || !(stepX > 0.0f) || !(stepY > 0.0f)) return;
    limitX = clampFloat(limitX, 2.0f, static_cast<float>(ch.m_dwWidth));
    limitY = clampFloat(limitY, 2.0f, static_cast<float>(ch.m_dwHeight));
    // A step too small to move a float coordinate would never end the loop.
    for (float y = startY; y <= limitY; y += stepY) {
        for (float x = startX; x <= limitX; x += stepX) {
            exDrawCircle8(ch, x, y, r, 255, 1.0f, true, false);
            if (!(x + stepX > x)) break;
        }
        if (!(y + stepY > y)) break;
    }
}

// ---- 32-bit dabs ----

void qs11_DrawCircle(TMTC& img, float cx, float cy, float r, uint32_t colour, float opacity, bool antialias,
                     bool fade) {
    drawCircle32Impl(img, cx, cy, r, opacity, antialias, fade, [&](int32_t x, int32_t y, uint32_t a) {
        pixelPutSignedTable(img.pixelAt(x, y), colour, a);
    });
}

void DrawCircle(TMTC& img, float cx, float cy, float r, uint32_t colour, float opacity, bool antialias,
                bool fade, fptrSetPixelEx4 strokePut) {
    if (strokePut == nullptr) return;
    drawCircle32Impl(img, cx, cy, r, opacity, antialias, fade, [&](int32_t x, int32_t y, uint32_t a) {
        strokePut(img.pixelAt(x, y), x, y, colour, a);
    });
}

void exDrawCircle(TMTC& img, float cx, float cy, float r, uint32_t colour, float opacity, bool antialias,
                  bool fade) {
    const fptrTCDabPut dabPut = getTCDabPut();
    drawCircle32Impl(img, cx, cy, r, opacity, antialias, fade,
                     [&](int32_t x, int32_t y, uint32_t a) { dabPut(img, x, y, colour, a); });
}
