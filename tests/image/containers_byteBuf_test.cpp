/*
 * Checks how a two-dimensional byte buffer gains, hands over and gives up its block, and how
 * rectangles travel between it and a TChannel. The channel tests paint a value computed from each
 * position, copy, and then recompute the expected value from the coordinates, so a swapped row or
 * a shifted column shows. A copy out of a channel clips the caller's box in place, and that box
 * then says where the buffer belongs when it is written back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "image/byteBuf.h"
#include "image/channel.h"

namespace {

// Within the 7 by 6 channels used here the values do not repeat and stay between 1 and 112, so
// they can't be mistaken for a zero fill or for the 200 and up used below.
uint8_t pattern(int32_t x, int32_t y) {
    return uint8_t(x * 16 + y * 3 + 1);
}

// A channel whose every byte tells its position, written through the row
// table so the bottom-up layout is exercised.
void paint(TChannel& ch) {
    for (int32_t y = 0; y < ch.m_dwHeight; ++y)
        for (int32_t x = 0; x < ch.m_dwWidth; ++x) *ch.seek(x, y) = pattern(x, y);
}

} // namespace

TEST(SByteBuf, AllocKeepsSameSizeAndRefusesEmptySizes) {
    SByteBuf b{};
    ASSERT_TRUE(byteBufAlloc(b, 3, 4));
    EXPECT_EQ(byteBufSize(b), 12);
    // A second request for the same size must keep this address, so pointers into the block stay
    // good.
    uint8_t* p = b.ptr;
    EXPECT_TRUE(byteBufAlloc(b, 3, 4));
    EXPECT_EQ(b.ptr, p);
    *byteBufAddr(b, 2, 3) = 7;
    // Rows are packed without padding: x 2, y 3 at width 3 is byte 3 * 3 + 2 = 11, the last of 12.
    EXPECT_EQ(b.ptr[11], 7);
    // A refused size also drops the block held before, so the buffer ends up invalid with size 0
    // and not with its old contents.
    for (auto [w, h] : {std::pair{0, 4}, std::pair{3, 0}, std::pair{-1, 4}, std::pair{3, -2}}) {
        EXPECT_FALSE(byteBufAlloc(b, w, h)) << w << "x" << h;
        EXPECT_FALSE(byteBufIsValid(b));
        EXPECT_EQ(byteBufSize(b), 0);
    }
    byteBufFree(b);
}

TEST(SByteBuf, AttachAndDetachHandTheBlockOver) {
    SByteBuf b{};
    ASSERT_TRUE(byteBufAlloc(b, 2, 2));
    // The block comes from malloc because the buffer takes ownership and may have to free it
    // itself.
    auto* mine = static_cast<uint8_t*>(std::malloc(6));
    byteBufAttach(b, {3, 2}, mine); // the old block is freed (ASan checks)
    EXPECT_EQ(b.ptr, mine);
    EXPECT_EQ(b.w, 3);
    EXPECT_EQ(b.h, 2);
    uint8_t* back = byteBufDetach(b);
    EXPECT_EQ(back, mine);
    EXPECT_EQ(b.ptr, nullptr);
    EXPECT_EQ(b.w, 0);
    // After the detach the caller owns the block again, and the emptied buffer no longer refers to
    // it.
    std::free(back);
}

TEST(SByteBuf, FromChannelClipsTheBoxAndCopiesRowsTopFirst) {
    TChannel ch(6, 5);
    ASSERT_TRUE(ch.isEnable());
    paint(ch);
    struct Case {
        sBox box, clipped;
    };
    // In the second case columns -2 to 1 shrink to 0 and 1, and rows 1 to 10 shrink to 1 to 4,
    // which gives {0, 1, 2, 4}.
    const Case cases[] = {
        {{1, 1, 3, 2}, {1, 1, 3, 2}}, {{-2, 1, 4, 10}, {0, 1, 2, 4}},       {{4, -3, 5, 5}, {4, 0, 2, 2}},
        {{0, 0, 6, 5}, {0, 0, 6, 5}}, {{-10, -10, 100, 100}, {0, 0, 6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box.x << "," << c.box.y << " " << c.box.w << "x" << c.box.h);
        SByteBuf b{};
        // The call rewrites its box argument, so a copy is passed and the table entry stays as
        // written.
        sBox box = c.box;
        ASSERT_TRUE(byteBufFromChannel(b, ch, box));
        EXPECT_EQ(box, c.clipped);
        ASSERT_EQ(b.w, box.w);
        ASSERT_EQ(b.h, box.h);
        for (int32_t y = 0; y < b.h; ++y)
            for (int32_t x = 0; x < b.w; ++x)
                ASSERT_EQ(*byteBufAddr(b, x, y), pattern(box.x + x, box.y + y)) << x << "," << y;
        byteBufFree(b);
    }
}

TEST(SByteBuf, FromChannelRefusesBoxesOutsideAndEmptyChannels) {
    TChannel ch(6, 5);
    paint(ch);
    // The first three boxes only touch an edge, and the fourth has no width. In the fifth, x + w
    // does not fit in 32 bits; in the last, y + h is exactly 0, so the box ends just above the
    // channel.
    for (sBox box : {sBox{6, 0, 3, 3}, sBox{0, 5, 3, 3}, sBox{-3, 0, 3, 3}, sBox{0, 0, 0, 3},
                     sBox{INT32_MAX - 1, 0, 10, 3}, sBox{0, INT32_MIN + 1, 4, INT32_MAX}}) {
        SByteBuf b{};
        sBox k = box;
        EXPECT_FALSE(byteBufFromChannel(b, ch, k)) << box.x << "," << box.y;
        EXPECT_FALSE(byteBufIsValid(b));
    }
    TChannel empty;
    SByteBuf b{};
    sBox box{0, 0, 2, 2};
    EXPECT_FALSE(byteBufFromChannel(b, empty, box));
}

TEST(SByteBuf, ToChannelWritesOnlyTheClippedRectangle) {
    SByteBuf b{};
    ASSERT_TRUE(byteBufAlloc(b, 3, 4));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 3; ++x) *byteBufAddr(b, x, y) = uint8_t(200 + y * 3 + x);
    // Positions hang over different edges: at {-1, -2} just buffer columns 1 and 2 of rows 2 and 3
    // land in the channel.
    for (sPos pos : {sPos{1, 1}, sPos{-1, -2}, sPos{4, 3}, sPos{-2, 2}, sPos{0, 0}}) {
        SCOPED_TRACE(testing::Message() << pos.x << "," << pos.y);
        TChannel ch(6, 5);
        paint(ch);
        ASSERT_TRUE(byteBufToChannel(b, ch, pos));
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                // Each channel pixel is mapped back to buffer coordinates; those that fall outside
                // the buffer must still hold their painted value.
                const int32_t bx = x - pos.x, by = y - pos.y;
                const bool inside = bx >= 0 && bx < 3 && by >= 0 && by < 4;
                ASSERT_EQ(ch.getColor(x, y), inside ? *byteBufAddr(b, bx, by) : pattern(x, y))
                    << x << "," << y;
            }
    }
    TChannel ch(6, 5);
    // These offsets put the buffer flush against the right, left and top edges with no pixel in
    // common, for example -3 plus width 3 ends at 0.
    EXPECT_FALSE(byteBufToChannel(b, ch, {6, 0}));
    EXPECT_FALSE(byteBufToChannel(b, ch, {-3, 0}));
    EXPECT_FALSE(byteBufToChannel(b, ch, {0, -4}));
    SByteBuf none{};
    EXPECT_FALSE(byteBufToChannel(none, ch, {0, 0}));
    byteBufFree(b);
}

TEST(SByteBuf, RoundTripThroughAChannel) {
    TChannel src(7, 6), dst(7, 6);
    paint(src);
    dst.PixelFill(0);
    SByteBuf b{};
    sBox box{2, 1, 4, 3};
    ASSERT_TRUE(byteBufFromChannel(b, src, box));
    // The box was fully inside the source, so its corner is unchanged and the pixels return to
    // where they came from.
    ASSERT_TRUE(byteBufToChannel(b, dst, box.pos()));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 7; ++x)
            ASSERT_EQ(dst.getColor(x, y), ptInBox(box, {x, y}) ? pattern(x, y) : 0) << x << "," << y;
    byteBufFree(b);
}
