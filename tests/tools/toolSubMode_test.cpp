// The remembered tool details as the settings' bit set.
#include <gtest/gtest.h>

#include "tools/toolSubMode.h"

namespace {

std::array<TToolDetail, TOOL_KIND_COUNT> firstDetails() {
    std::array<TToolDetail, TOOL_KIND_COUNT> a{};
    for (int32_t k = 0; k < TOOL_KIND_COUNT; ++k) a[size_t(k)] = initialToolDetail(uint8_t(k));
    return a;
}

TEST(ToolSubMode, FirstDetailsStoreNothing) {
    EXPECT_EQ(toolSubModeBits(firstDetails()), 0u);
}

// Each stored detail sets its own bit alone and reads back as itself.
TEST(ToolSubMode, EachDetailHasItsBitAndReadsBack) {
    struct Case {
        TToolDetail detail;
        int bit;
    };
    const Case cases[] = {
        {tdPencil3, 0},        {tdEraser3, 1},        {tdSeedEraser, 2},   {tdWaterColor3, 3},
        {tdAirBrush3, 4},      {tdFingerTip4, 5},     {tdSpread4, 6},      {tdBlur3, 7},
        {tdFingerTip3, 8},     {tdDodge4, 9},         {tdBurn3, 10},       {tdDodge3, 11},
        {tdFillEllipse, 12},   {tdFillPolygon, 13},   {tdFillLasso, 14},   {tdGradient, 15},
        {tdSelectEllipse, 16}, {tdSelectPolygon, 17}, {tdSelectLasso, 18}, {tdLayerMoveWithSelection, 19},
        {tdSelectText, 20},    {tdPencil4, 21},       {tdEraser4, 22},     {tdWaterColor4, 23},
        {tdAirBrush4, 24},
    };
    for (const Case& c : cases) {
        auto tools = firstDetails();
        const TToolKind kind = toolDetailToToolKind(c.detail);
        tools[kind] = c.detail;
        EXPECT_EQ(toolSubModeBits(tools), 1u << c.bit) << int(c.detail);
        TToolDetail back = tdZoom;
        ASSERT_TRUE(toolSubModeDetail(1u << c.bit, kind, back)) << int(c.detail);
        EXPECT_EQ(back, c.detail);
    }
}

// A load takes each kind's first bit in the kind's order; other kinds'
// bits and kinds outside the set give nothing.
TEST(ToolSubMode, LoadTakesTheFirstBitInTheKindsOrder) {
    TToolDetail d = tdZoom;
    ASSERT_TRUE(toolSubModeDetail((1u << 21) | (1u << 0), tkPencil, d));
    EXPECT_EQ(d, tdPencil3);
    ASSERT_TRUE(toolSubModeDetail((1u << 2) | (1u << 22), tkEraser, d));
    EXPECT_EQ(d, tdEraser4);
    ASSERT_TRUE(toolSubModeDetail(1u << 25, tkBlurFinger, d));
    EXPECT_EQ(d, tdBlur4);
    EXPECT_FALSE(toolSubModeDetail(1u << 12, tkPencil, d));
    EXPECT_FALSE(toolSubModeDetail(0xFFFFFFFFu, tkGrabber, d));
    EXPECT_FALSE(toolSubModeDetail(0xFFFFFFFFu, tkMagicWand, d));
}

} // namespace
