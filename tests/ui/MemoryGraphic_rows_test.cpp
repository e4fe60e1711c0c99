// The whole-row forms of the plain fills (replace, and alpha only) and of
// the plain block copy give the pixels the per-pixel blend gives, at every
// width, so that the vector steps and their tails agree.
#include <gtest/gtest.h>

#include "controls/MemoryGraphic.h"

namespace {

// A distinct pixel everywhere, alpha included.
void pattern(TMemoryGraphic& g) {
    for (int32_t y = 0; y < g.Height(); ++y)
        for (int32_t x = 0; x < g.Width(); ++x)
            g.SetPixel(x, y, color32(uint8_t(x * 7), uint8_t(y * 13), uint8_t(x + y), uint8_t(100 + x)));
}

// The blend of one pixel done by hand: colour and alpha procs in turn.
TColor32 byHand(TColor32 bg, TColor32 c, TBlendProc rgb, TBlendProc a) {
    return color32(rgb(bg.B, c.B, 1.0f), rgb(bg.G, c.G, 1.0f), rgb(bg.R, c.R, 1.0f), a(bg.A, c.A, 1.0f));
}

TEST(MemoryGraphicRows, PlainFillsMatchThePerPixelBlendAtEveryWidth) {
    const TColor32 c = color32(11, 22, 33, 200);
    const struct { TBlendProc rgb, a; } modes[] = {{blendReplace, blendReplace}, {blendKeep, blendReplace}};
    for (const auto& m : modes)
        for (int32_t w = 1; w <= 11; ++w) {
            TMemoryGraphic g(16, 3), ref(16, 3);
            pattern(g);
            pattern(ref);
            ASSERT_TRUE(g.FillRectangle({2, 1, 2 + w, 2}, c, m.rgb, m.a));
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 16; ++x) {
                    TColor32 want = *ref.Seek(x, y);
                    if (y == 1 && x >= 2 && x < 2 + w) want = byHand(want, c, m.rgb, m.a);
                    ASSERT_EQ(g.Seek(x, y)->all, want.all) << "width " << w << " at " << x << "," << y;
                }
        }
}

TEST(MemoryGraphicRows, ReplacingBlockIsACopy) {
    TMemoryGraphic src(9, 4), dst(12, 6, color32(1, 2, 3, 4));
    pattern(src);
    ASSERT_TRUE(dst.BlendImage(-1, 2, 9, 4, src, 0, 0, blendReplace, blendReplace)); // clipped on the left
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const bool in = y >= 2 && x < 8;
            const uint32_t want = in ? src.Seek(x + 1, y - 2)->all : color32(1, 2, 3, 4).all;
            ASSERT_EQ(dst.Seek(x, y)->all, want) << x << "," << y;
        }
}

} // namespace
