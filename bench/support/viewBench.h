// What the view benchmarks share: a 3000 x 2000 document seen through a
// 1920 x 1080 viewport, and the pixels of its level image.
#pragma once

#include <cstdint>

#include "image/TrueCnvs.h"
#include "tools/viewGeom.h"

inline TViewGeom makeBenchView(int32_t scale, float degree) {
    TViewGeom g;
    g.FViewScale = scale;
    g.FPaperSize = {3000, 2000};
    g.FViewportSize = {1920, 1080};
    g.SetViewDegree(degree);
    g.MoveToCenter();
    return g;
}

// Opaque colours that change from pixel to pixel.
inline void paintBenchLevel(TMTC& img) {
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x)
            img.pixelAt(x, y)->all = 0xFF000000u | uint32_t((x * 37 + y * 11) & 255) |
                                     (uint32_t((x * 5 + y * 29) & 255) << 8) |
                                     (uint32_t((x ^ y) & 255) << 16);
}
