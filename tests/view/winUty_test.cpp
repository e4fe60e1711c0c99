#include "platform/qt/winUty.h"

#include <gtest/gtest.h>

TEST(WinUty, ArrowKeyDelta) {
    const std::pair<int32_t, sPos> keys[] = {{37, {-1, 0}}, {38, {0, -1}}, {39, {1, 0}}, {40, {0, 1}}};
    for (const auto& [vk, step] : keys) {
        sPos d{9, 9};
        EXPECT_TRUE(arrowKeyDelta(vk, &d)) << vk;
        EXPECT_EQ(d, step) << vk;
        EXPECT_TRUE(arrowKeyDelta(vk)) << vk;
    }
    for (int32_t vk : {33 /* page up */, 36, 41, 0, -1}) {
        sPos d{9, 9};
        EXPECT_FALSE(arrowKeyDelta(vk, &d)) << vk;
        EXPECT_EQ(d, (sPos{9, 9})) << vk;
    }
}

TEST(WinUty, FitBoxInside) {
    const sBox screen{0, 0, 1920, 1080};
    sPos p;
    // Half off the right edge: moved to end at 1920.
    EXPECT_TRUE(fitBoxInside({1700, 100, 400, 300}, screen, p));
    EXPECT_EQ(p, (sPos{1520, 100}));
    // Wider than the screen: stays.
    EXPECT_FALSE(fitBoxInside({-100, 50, 3000, 300}, screen, p));
    EXPECT_EQ(p, (sPos{-100, 50}));
    // Already inside, and off the top-left corner of a second screen on the left.
    EXPECT_FALSE(fitBoxInside({10, 10, 400, 300}, screen, p));
    EXPECT_TRUE(fitBoxInside({-2000, -50, 400, 300}, {-1920, 0, 3840, 1080}, p));
    EXPECT_EQ(p, (sPos{-1920, 0}));
}
