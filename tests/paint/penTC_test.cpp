// The rub-pen work image: what it copies (clamped at the source's edges) and
// where a dab of a given radius starts in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "paint/penTC.h"
#include "paintTestSupport.h"

using namespace painttest;

namespace {

// The three cases put the box over the top left corner, over the bottom right corner, and around
// an inner point with radius 0, where only the margin of 3 remains.
TEST(CPenTC, CopiesTheBoxAroundTheCentreWithClampedEdges) {
    TMTC src(10, 8);
    fillPattern(src, 4);
    struct Case {
        float x, y, r;
    };
    for (const Case& c : {Case{0.3f, 0.2f, 2.0f}, Case{9.9f, 7.5f, 1.2f}, Case{5.5f, 4.25f, 0.0f}}) {
        CPenTC tc;
        ASSERT_TRUE(tc.init(src, c.x, c.y, c.r));
        // The work image has an odd side, so that the centre pixel sits at index half. For radius
        // 1.2 half is 2 + 3 = 5, the side is 11, and with centre x 9.9 the box starts at 9 - 5 =
        // 4.
        const int32_t half = int32_t(std::ceil(c.r)) + 3;
        EXPECT_EQ(tc.iszR, (sSize{half, half}));
        EXPECT_EQ(tc.imgBox, (sBox{int32_t(c.x) - half, int32_t(c.y) - half, 2 * half + 1, 2 * half + 1}));
        EXPECT_EQ(tc.center, (sFPos{c.x, c.y}));
        EXPECT_FLOAT_EQ(tc.fracOfs.x, c.x - std::floor(c.x));
        EXPECT_FLOAT_EQ(tc.fracOfs.y, c.y - std::floor(c.y));
        ASSERT_EQ(tc.m_dwWidth, 2 * half + 1);
        for (int32_t j = 0; j < tc.m_dwHeight; ++j)
            for (int32_t i = 0; i < tc.m_dwWidth; ++i) {
                const int32_t sx = std::clamp(tc.imgBox.x + i, 0, 9), sy = std::clamp(tc.imgBox.y + j, 0, 7);
                ASSERT_EQ(tc.getColor(i, j), src.getColor(sx, sy)) << i << "," << j;
            }
    }
}

TEST(CPenTC, CornerCaptureRepeatsTheCornerPixel) {
    TMTC src(6, 6);
    fillPattern(src, 1);
    CPenTC tc;
    ASSERT_TRUE(tc.init(src, 0.0f, 0.0f, 1.0f)); // half size 4: the box starts at (-4, -4)
    for (int32_t j = 0; j <= 4; ++j)
        for (int32_t i = 0; i <= 4; ++i) EXPECT_EQ(tc.getColor(i, j), src.getColor(0, 0));
    // Column 5 and row 4 map to source pixel (1, 0), the first one past the repeated corner.
    EXPECT_EQ(tc.getColor(5, 4), src.getColor(1, 0));
}

// The expected offsets fit half - ceil(radius - fraction) on each axis. Radius 4.2 gives ceil(3.9)
// = 4 and ceil(3.4) = 4, so 5 - 4 = 1. Radius 0.2 gives ceil(-0.1) = 0, so the dab starts at the
// centre, 5. A radius above half is refused.
TEST(CPenTC, OffsetOfARadius) {
    TMTC src(20, 20);
    CPenTC tc;
    ASSERT_TRUE(tc.init(src, 10.3f, 10.8f, 2.0f)); // half size 5, fractions 0.3 and 0.8
    struct Case {
        float r;
        bool ok;
        int32_t offset;
    };
    for (const Case& c : {Case{2.0f, true, 3}, Case{0.2f, true, 5}, Case{5.0f, true, 0}, Case{4.2f, true, 1},
                          Case{5.1f, false, 0}, Case{40.0f, false, 0}}) {
        sPos o{-9, -9};
        ASSERT_EQ(tc.getOffset(o, c.r), c.ok) << c.r;
        if (c.ok) {
            EXPECT_EQ(o, (sPos{c.offset, c.offset})) << c.r;
        }
    }
}

TEST(CPenTC, OffsetOfAFixedPointSizePerAxis) {
    TMTC src(20, 20);
    CPenTC tc;
    ASSERT_TRUE(tc.init(src, 10.25f, 10.75f, 2.0f));
    sPos o;
    // Sizes are 16.16 fixed point, so 2 << 16 is 2.0, and each axis uses its own fraction.
    ASSERT_TRUE(tc.getOffset(o, sFXSize{2 << 16, 3 << 16}));
    EXPECT_EQ(o, (sPos{5 - 2, 5 - 3})); // ceil(1.75) = 2, ceil(2.25) = 3
    ASSERT_TRUE(tc.getOffset(o, sFXSize{5 << 16, 0}));
    EXPECT_EQ(o, (sPos{0, 5}));
    EXPECT_FALSE(tc.getOffset(o, sFXSize{6 << 16, 0}));
    // 5.0 plus 65536 is 6.0, which tests the limit on the y axis as the line above does on x.
    EXPECT_FALSE(tc.getOffset(o, sFXSize{0, (5 << 16) + 65536}));
}

// NaN and huge values have no usable integer size, so they must be refused before any conversion
// to int32_t.
TEST(CPenTC, RefusesRadiiThatAreNoSize) {
    TMTC src(8, 8);
    CPenTC tc;
    EXPECT_FALSE(tc.init(src, 4.0f, 4.0f, std::nanf("")));
    EXPECT_FALSE(tc.init(src, 4.0f, 4.0f, 1e30f));
    EXPECT_FALSE(tc.init(src, std::nanf(""), 4.0f, 2.0f));
    sPos o;
    EXPECT_FALSE(tc.getOffset(o, std::nanf("")));
    tc.clear();
    EXPECT_EQ(tc.iszR, (sSize{0, 0}));
}

} // namespace
