// A seeded picture under a graded selection for the pixel routines' tests.
#pragma once

#include <algorithm>

#include "fltTestSupport.h"

inline constexpr int32_t kSide = 256;

// A picture with seeded colours and alphas (some transparent) and a
// selection whose weights run 0..255 over a box that leaves a border out.
struct SeededPicture {
    FltDocument doc{kSide, kSide};
    explicit SeededPicture(bool locked) {
        uint32_t seed = 20240611u;
        CBlockVMTC& img = *doc.layer().imageTC;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                seed = seed * 1664525u + 1013904223u;
                uint32_t c = seed;
                if ((c >> 24) < 40) c &= 0x00FFFFFFu; // some transparent pixels
                img.setPixel(x, y, c);
            }
        doc.P->RefreshFlow(*doc.flow(), 0, false);
        doc.select({17, 9, 200, 230}, 255);
        CMaskData* mask = doc.P->getActiveMaskData();
        for (int32_t y = 9; y < 239; ++y)
            for (int32_t x = 17; x < 217; ++x) mask->maskTC->setPixel(x, y, uint8_t((x * 7 + y * 3) & 255));
        doc.layer().setMaskProtected(locked);
    }
    uint32_t weight(int32_t x, int32_t y) {
        return uint32_t(std::max(doc.P->getActiveMaskData()->getMaskValue(x, y), 0));
    }
};
