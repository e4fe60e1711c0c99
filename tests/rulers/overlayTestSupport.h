// Overlays for the ruler drawing tests: a cleared 32-bit image, a hash of its
// pixels, and plain-geometry checks that every drawn pixel lies on one of a
// set of ideal lines and that every ideal line through the view was drawn.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "image/TrueCnvs.h"

inline constexpr uint32_t kClearOverlay = 0x00FFFFFFu;

inline std::unique_ptr<TMTC> makeOverlay(int32_t w, int32_t h) {
    auto img = std::make_unique<TMTC>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) img->pixelAt(x, y)->all = kClearOverlay;
    return img;
}

inline uint64_t overlayHash(const TMTC& img) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x) {
            h ^= img.getColor(x, y);
            h *= 1099511628211ull;
        }
    return h;
}

inline bool isSet(const TMTC& img, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < img.m_dwWidth && y < img.m_dwHeight && img.getColor(x, y) != kClearOverlay;
}

inline int64_t countSet(const TMTC& img) {
    int64_t n = 0;
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x) n += isSet(img, x, y);
    return n;
}

// An ideal line (or ray from its start) in view pixels.
struct IdealLine {
    double px, py, dx, dy; // a point and a unit direction
    bool ray = false;      // only the half from the point on
    double from = 0;       // a ray starts this far from the point
};

inline double distanceTo(const IdealLine& l, double x, double y) {
    const double vx = x - l.px, vy = y - l.py;
    double t = vx * l.dx + vy * l.dy;
    if (l.ray && t < l.from) t = l.from;
    const double qx = l.px + t * l.dx - x, qy = l.py + t * l.dy - y;
    return std::sqrt(qx * qx + qy * qy);
}

// Every set pixel lies within tol of some line (pixel centres count from the
// pixel's corner, as the truncating line walk puts them).
inline void expectPixelsOnLines(const TMTC& img, const std::vector<IdealLine>& lines, double tol,
                                const std::function<bool(int32_t, int32_t)>& exempt = nullptr) {
    int64_t stray = 0;
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x) {
            if (!isSet(img, x, y) || (exempt && exempt(x, y))) continue;
            bool near = false;
            for (const IdealLine& l : lines)
                if (distanceTo(l, x + 0.5, y + 0.5) <= tol) {
                    near = true;
                    break;
                }
            if (!near && ++stray <= 3) ADD_FAILURE() << "stray pixel at " << x << ", " << y;
        }
    EXPECT_EQ(stray, 0);
}

// Every line, sampled every pixel where it crosses the view's inside (one
// pixels in from the border, where clipping moves the ends), has a set pixel within tol of each sample.
inline void expectLinesDrawn(const TMTC& img, const std::vector<IdealLine>& lines, double tol) {
    const double W = img.m_dwWidth, H = img.m_dwHeight, span = W + H;
    for (size_t k = 0; k < lines.size(); ++k) {
        const IdealLine& l = lines[k];
        int misses = 0;
        for (double t = l.ray ? l.from + 1 : -4 * span; t < 4 * span; t += 1.0) {
            const double x = l.px + t * l.dx, y = l.py + t * l.dy;
            if (x < 2 || y < 2 || x > W - 3 || y > H - 3) continue;
            bool found = false;
            const int r = static_cast<int>(std::ceil(tol)) + 1;
            for (int oy = -r; oy <= r && !found; ++oy)
                for (int ox = -r; ox <= r && !found; ++ox) {
                    const int32_t ix = static_cast<int32_t>(std::floor(x)) + ox,
                                  iy = static_cast<int32_t>(std::floor(y)) + oy;
                    if (isSet(img, ix, iy) && std::hypot(ix + 0.5 - x, iy + 0.5 - y) <= tol) found = true;
                }
            if (!found && misses < 3) ADD_FAILURE() << "nothing drawn near " << x << ", " << y;
            misses += !found;
        }
        EXPECT_EQ(misses, 0) << "line " << k << " not drawn";
    }
}
