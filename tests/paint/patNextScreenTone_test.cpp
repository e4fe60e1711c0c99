// Walking a row of a pattern pixel by pixel from the address seekPattern
// gives: every step lands where seekPattern of the next canvas column does,
// wrapping at the pattern's right edge within the same row.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "image/channel.h"
#include "paint/patMngr.h"

namespace {

std::unique_ptr<CPat8> pattern(int32_t w, int32_t h, TPoint ofs) {
    auto p = std::make_unique<CPat8>(w, h, PAT_FLAG_COLOR);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) *p->memCH.seek(x, y) = uint8_t(x * 16 + y);
    p->ofs = ofs;
    return p;
}

} // namespace

TEST(PatternRowWalk, EachStepIsTheNextCanvasColumnWrappedIntoThePattern) {
    struct Case {
        int32_t w, h;
        TPoint ofs;
        int32_t x, y;
    };
    for (const Case c : {Case{5, 3, {0, 0}, 0, 0}, Case{5, 3, {2, 1}, 3, 4}, Case{1, 2, {0, 0}, -7, 1},
                         Case{7, 4, {-3, 9}, -100, -5}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " from " << c.x << "," << c.y);
        const auto pp = pattern(c.w, c.h, c.ofs);
        const CPat8& p = *pp;
        const uint8_t* at = p.seekPattern(c.x, c.y);
        ASSERT_NE(at, nullptr);
        // The column seekPattern chose, worked out on its own.
        int32_t column = ((c.x + c.ofs.x) % c.w + c.w) % c.w;
        ASSERT_EQ(at, p.memCH.seek(column, ((c.y + c.ofs.y) % c.h + c.h) % c.h));
        for (int32_t i = 1; i <= 3 * c.w + 1; ++i) {
            ASSERT_TRUE(p.nextScreenTone(at, column));
            EXPECT_EQ(column, ((c.x + i + c.ofs.x) % c.w + c.w) % c.w) << i;
            EXPECT_EQ(at, p.seekPattern(c.x + i, c.y)) << i;
            EXPECT_EQ(*at, p.getValue(c.x + i, c.y)) << i;
        }
    }
}

TEST(PatternRowWalk, NothingMovesWithoutAnImageOrFromOutsideIt) {
    const auto pp = pattern(4, 2, {0, 0});
    const CPat8& p = *pp;
    const uint8_t* at = p.seekPattern(0, 0);
    int32_t column = 4;
    EXPECT_FALSE(p.nextScreenTone(at, column));
    EXPECT_EQ(column, 4);
    EXPECT_EQ(at, p.seekPattern(0, 0));
    column = -1;
    EXPECT_FALSE(p.nextScreenTone(at, column));
    const uint8_t* none = nullptr;
    column = 0;
    EXPECT_FALSE(p.nextScreenTone(none, column));
    EXPECT_EQ(none, nullptr);
}
