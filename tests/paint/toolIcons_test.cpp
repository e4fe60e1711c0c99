// The built-in tool icons and the icon of each paint mode.
#include <gtest/gtest.h>

#include <set>

#include "paint/modedef2.h"
#include "paint/toolIcons.h"
#include "paintTestSupport.h"

TEST(ToolIcons, NineSharedPicturesAndTheSpreadIcon) {
    std::set<uint64_t> hashes;
    for (int32_t i = 0; i < TOOL_ICON_COUNT; ++i) {
        const TMTC* img = toolIconImage(i);
        // Stops the test here on null, since the checks below dereference the image.
        ASSERT_NE(img, nullptr) << i;
        EXPECT_EQ(img->m_dwWidth, 32);
        EXPECT_EQ(img->m_dwHeight, 32);
        // Drawn on opaque white, and not left blank.
        int32_t inked = 0;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                EXPECT_EQ(img->pixelAt(x, y)->A, 255);
                // Adds 1 for each pixel that is not opaque white, so the count covers all 1024
                // pixels of the icon.
                inked += img->pixelAt(x, y)->all != 0xFFFFFFFFu;
            }
        EXPECT_GT(inked, 20) << i;
        hashes.insert(painttest::hashImage(*img));
    }
    // The second blur shows the first one's picture; the others all differ.
    EXPECT_EQ(toolIconImage(4), toolIconImage(2));
    // Nine indices give eight hashes because 4 and 2 share one image; fewer would mean two other
    // icons have the same pixels.
    EXPECT_EQ(hashes.size(), 8u);
    EXPECT_EQ(toolIconImage(-1), nullptr);
    EXPECT_EQ(toolIconImage(9), nullptr);
    ASSERT_NE(spreadToolIconImage(0), nullptr);
    EXPECT_EQ(hashes.count(painttest::hashImage(*spreadToolIconImage(0))), 0u);
    EXPECT_EQ(spreadToolIconImage(1), nullptr);
}

TEST(ToolIcons, DefaultIconOfEachPaintMode) {
    for (uint32_t mode = 0; mode <= 21; ++mode) {
        const int8_t i = toolIconIndexOfMode(mode);
        const TMTC* expect = i == TOOL_ICON_SPREAD ? spreadToolIconImage(0) : toolIconImage(i);
        EXPECT_EQ(defaultToolIcon(mode), expect) << mode;
        // Needed beside the comparison above: an index out of range gives null from toolIconImage,
        // and two nulls would compare equal.
        EXPECT_NE(defaultToolIcon(mode), nullptr) << mode;
    }
    EXPECT_EQ(defaultToolIcon(22), nullptr);
    // The low bits alone would read as mode 1, so this fails if the mode is cut to a narrower type
    // before its range check.
    EXPECT_EQ(defaultToolIcon(0x80000001u), nullptr);
}
