// The whole-degree hue the colour edits show, at the ends of its range and
// for values no converter gives but a caller might pass.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "controls/ColorMngr.h"

namespace {

TEST(HueDegrees, RoundsHalfUpOnBothSidesOfZeroIntoOneTurn) {
    constexpr double kDegToRad = 0.017453292519943295;
    struct Case {
        double degrees;
        int32_t shown;
    };
    const Case cases[] = {
        {0, 0},        {-0.0, 0},   {0.4, 0},      {0.6, 1},      {179.6, 180},  {180, 180}, {-180, 180},
        {-179.6, 180}, {-150, 210}, {-149.6, 210}, {-150.4, 210}, {-150.6, 209}, {-0.4, 0},  {-0.6, 359},
        {359.4, 359},  {359.6, 0},  {360, 0},      {725.2, 5},    {-725.2, 355},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(hueDegrees(float(c.degrees * kDegToRad)), c.shown);
    }
}

TEST(HueDegrees, AHueThatIsNoNumberOrHugeStaysInRange) {
    EXPECT_EQ(hueDegrees(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(hueDegrees(std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(hueDegrees(-std::numeric_limits<float>::infinity()), 0);
    for (float h : {1e30f, -1e30f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()}) {
        const int32_t d = hueDegrees(h);
        EXPECT_GE(d, 0) << h;
        EXPECT_LT(d, 360) << h;
    }
}

} // namespace
