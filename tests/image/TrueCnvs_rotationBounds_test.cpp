// The rotating blit steps 16.16 source positions along each row; a scale far
// beyond any view (or one that is not a number) must not overflow that walk.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "image/TrueCnvs.h"

namespace {

constexpr uint32_t kOutside = 0x12345678u;

int32_t countNot(const TMTC& img, uint32_t colour) {
    int32_t n = 0;
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x) n += img.pixelAt(x, y)->all != colour;
    return n;
}

} // namespace

// At these scales every destination pixel (half a pixel or more from the
// destination centre) maps billions of pixels away from the source. At 1e10
// a 32768-pixel row starts beyond 64 bits and its step, cut to 32 bits,
// would be negative.
TEST(TMTCGeomRotation, HugeOrUndefinedScalesMapEverythingOutside) {
    TMTC src(4, 4);
    TMTC dst(32768, 2);
    ASSERT_TRUE(src.isEnable() && dst.isEnable());
    src.PixelFill(0xFF00FF00u);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float scale : {1.0e10f, -1.0e10f, 1.0e20f, 3.0e38f, inf, nan}) {
        for (float angle : {0.0f, 0.7f, nan}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + " angle " + std::to_string(angle));
            dst.PixelFill(0u);
            ASSERT_TRUE(src.BltRotation(dst, sPos{2, 2}, angle, scale, kOutside));
            EXPECT_EQ(countNot(dst, kOutside), 0);
        }
    }
}

// A scale of 32768 or more no longer fits a 32-bit 16.16 step, yet a wide
// source still has pixels there: at scale 40000 the two destination pixels
// (half a pixel either side of the centre) take source columns 30000 and
// 70000 of the row.
TEST(TMTCGeomRotation, ScaleBeyondSixteenBitsStepsWithoutWrapping) {
    TMTC src(100000, 1);
    ASSERT_TRUE(src.isEnable());
    for (int32_t x = 0; x < src.m_dwWidth; ++x) src.pixelAt(x, 0)->all = 0xFF000000u | uint32_t(x);
    TMTC dst(2, 1);
    ASSERT_TRUE(dst.isEnable());
    // Row 0 lies half a pixel below the destination centre, 20000 source
    // rows at this scale; a centre y of -20000 brings it back to row 0.
    ASSERT_TRUE(src.BltRotation(dst, sPos{50000, -20000}, 0.0f, 40000.0f, kOutside));
    EXPECT_EQ(dst.pixelAt(0, 0)->all, 0xFF000000u | 30000u);
    EXPECT_EQ(dst.pixelAt(1, 0)->all, 0xFF000000u | 70000u);
}
