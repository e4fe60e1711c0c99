// The memory bitmap: life cycle, clipping, block blends and copies, output
// to a painter and text output.
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "controls/MemoryGraphic.h"

namespace {

// Dereferences the pointer from Seek without a check, so the coordinates must lie inside a bitmap
// that has pixels.
TColor32 px(const TMemoryGraphic& g, int32_t x, int32_t y) {
    return *g.Seek(x, y);
}

TEST(MemoryGraphic, LifeCycleAndSizes) {
    // A default-constructed bitmap holds no pixels. Clear and FillRectangle must then report
    // false, and a clamped read answers 0 instead of failing.
    TMemoryGraphic none;
    EXPECT_FALSE(none.Prepared());
    EXPECT_FALSE(none.Clear());
    EXPECT_EQ(none.GetPixelClamped(0, 0).all, 0u);
    EXPECT_FALSE(none.FillRectangle(TRect{0, 0, 5, 5}, color32(0xFF000000u), blendReplace, blendReplace));

    // Zero sizes are raised to 1, so even this bitmap has one valid pixel. With no colour given it
    // starts as white with alpha 0.
    TMemoryGraphic g(0, 0);
    ASSERT_TRUE(g.Prepared());
    EXPECT_EQ(g.Width(), 1);
    EXPECT_EQ(g.Height(), 1);
    EXPECT_EQ(px(g, 0, 0).all, 0x00FFFFFFu);

    // Each side is raised on its own: the width -5 becomes 1 while the height 3 stands.
    g.SetSize(-5, 3);
    EXPECT_EQ(g.Width(), 1);
    EXPECT_EQ(g.Height(), 3);

    // The same size keeps the content; another size clears to Color.
    g.setColor(color32(0x11223344u));
    g.SetSize(4, 4);
    g.SetPixel(2, 2, color32(0xFF0000FFu));
    EXPECT_TRUE(g.SetSize(4, 4));
    EXPECT_EQ(px(g, 2, 2).all, 0xFF0000FFu);
    // Going from 4 to 5 columns counts as another size, so the pixel set at (2, 2) is lost and
    // reads as the Color set above.
    g.setWidth(5);
    EXPECT_EQ(px(g, 2, 2).all, 0x11223344u);
}

TEST(MemoryGraphic, PixelAccessAndClipping) {
    TMemoryGraphic g(10, 10, color32(0u));
    EXPECT_FALSE(g.GetContains(-1, 0));
    EXPECT_TRUE(g.GetContains(9, 9));
    g.SetPixel(0, 9, color32(0xAABBCCDDu));
    g.SetPixel(10, 0, color32(0xFFFFFFFFu)); // outside: nothing
    // Each coordinate is clamped on its own: -3 becomes 0 and 500 becomes 9, which is the pixel
    // just set.
    EXPECT_EQ(g.GetPixelClamped(-3, 500).all, 0xAABBCCDDu);
    // Row 10 is one past the last row of a bitmap 10 high, so there is no line to point at.
    EXPECT_EQ(g.GetScanLine(10), nullptr);
    EXPECT_EQ(g.GetScanLine(9), g.Seek(0, 9));

    TMemoryGraphic five(5, 5);
    int32_t x, y, w, h;
    // Columns -4 to 5 are cut to 0 to 4, so x becomes 0 and w 5. Rows 2 to 4 end exactly at the
    // lower edge and stay as they are.
    ASSERT_TRUE(five.CalcDrawRect(x, y, w, h, -4, 2, 10, 3));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    EXPECT_FALSE(five.CalcDrawRect(x, y, w, h, 5, 0, 2, 2));
    TRect r{7, 7, 8, 8};
    EXPECT_FALSE(five.CalcDrawRect(r, TRect{5, 0, 7, 2}));
    EXPECT_EQ(r, (TRect{7, 7, 8, 8})); // left alone on failure
    // The two corners may come in either order. They are sorted to (1, 1) and (4, 3), the second
    // being exclusive, which gives a width of 3 and a height of 2.
    ASSERT_TRUE(five.CalcDrawRect(x, y, w, h, TPoint{4, 1}, TPoint{1, 3}));
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // Far-off rectangles clip instead of wrapping round.
    EXPECT_FALSE(five.CalcDrawRect(x, y, w, h, INT32_MIN, 0, INT32_MAX, 3));
}

TEST(MemoryGraphic, BlendImageClipsBothSides) {
    TMemoryGraphic src(4, 4), dst(10, 10, color32(0u));
    // Each source pixel carries its own column in blue and row in green, so a copy shifted by even
    // one pixel shows up in the comparison.
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i) src.SetPixel(i, j, color32(uint8_t(i), uint8_t(j), 9, 255));
    // Clipping the target at -2 must move the source start by the same two pixels. Target (0, 0)
    // therefore receives source (2, 2), and just a 2 by 2 corner is written.
    ASSERT_TRUE(dst.BlendImage(-2, -2, 4, 4, src, 0, 0, blendReplace, blendReplace));
    for (int32_t j = 0; j < 10; ++j)
        for (int32_t i = 0; i < 10; ++i) {
            uint32_t want = i < 2 && j < 2 ? color32(uint8_t(i + 2), uint8_t(j + 2), 9, 255).all : 0u;
            EXPECT_EQ(px(dst, i, j).all, want) << i << "," << j;
        }
    EXPECT_FALSE(dst.BlendImage(10, 0, 4, 4, src, 0, 0, blendReplace, blendReplace));

    // Alpha 0 with lerpChannel leaves the colour; blendReplace on alpha copies the 0.
    TMemoryGraphic clear(1, 1, color32(0x00808080u)), d(1, 1, color32(0xFF102030u));
    d.BlendImage(0, 0, 1, 1, clear, 0, 0, lerpChannel, blendReplace);
    EXPECT_EQ(px(d, 0, 0).all, 0x00102030u);
}

TEST(MemoryGraphic, CopyAndCopyToMoveWholePixels) {
    TMemoryGraphic g(3, 3, color32(0u));
    uint32_t buf[4 * 2];
    // The index goes into both the alpha byte and the lowest byte, for example 0x05000005 for 5,
    // so a copy that dropped alpha would be noticed.
    for (uint32_t i = 0; i < 8; ++i) buf[i] = 0x01000000u * i + i;
    // Both sides clip the 5 by 5 request. The target has 2 by 2 pixels left from (1, 1), and the 4
    // by 2 source has two columns left from column 2. The second row starts at 4 + 2, hence
    // buf[6].
    ASSERT_TRUE(g.Copy(1, 1, 5, 5, reinterpret_cast<TColor32*>(buf), 2, 0, 4, 2));
    EXPECT_EQ(px(g, 1, 1).all, buf[2]);
    EXPECT_EQ(px(g, 2, 1).all, buf[3]);
    EXPECT_EQ(px(g, 1, 2).all, buf[6]);
    EXPECT_EQ(px(g, 0, 0).all, 0u);
    uint32_t out[4] = {};
    // Reads back from (1, 1) into a 2 by 2 buffer, so out[3] is the pixel at (2, 2), which came
    // from buf[7].
    ASSERT_TRUE(g.CopyTo(reinterpret_cast<TColor32*>(out), 0, 0, 2, 2, 2, 2, 1, 1));
    EXPECT_EQ(out[0], buf[2]);
    EXPECT_EQ(out[3], buf[7]);
    // Column 2 lies outside a buffer two pixels wide, so nothing overlaps and the call reports
    // false.
    EXPECT_FALSE(g.CopyTo(reinterpret_cast<TColor32*>(out), 2, 0, 2, 2, 2, 2, 0, 0));
}

TEST(MemoryGraphic, DrawCopiesOrBlendsOntoAPainter) {
    TMemoryGraphic g(4, 4, color32(0x800000FFu)); // half-transparent blue
    QImage target(6, 6, QImage::Format_ARGB32);
    target.fill(0xFF00FF00u);
    {
        // The inner block destroys the painter, which ends painting on the image before its pixels
        // are read or refilled.
        QPainter p(&target);
        ASSERT_TRUE(g.Draw(p, 1, 1, 2, 2, 0, 0));
    }
    EXPECT_EQ(target.pixel(1, 1), 0x800000FFu); // copied, alpha included
    EXPECT_EQ(target.pixel(3, 3), 0xFF00FF00u);
    target.fill(0xFF00FF00u);
    {
        QPainter p(&target);
        ASSERT_TRUE(g.Draw(p, 2, 2, 2, 2, 0, 0, lerpChannel, blendKeep));
    }
    // Blue half over 0 gives 128, green half away lerpChannel(255, 0, 128/255) = 127; alpha kept.
    EXPECT_EQ(target.pixel(2, 2), 0xFF007F80u);
    EXPECT_EQ(target.pixel(1, 1), 0xFF00FF00u);
}

TEST(MemoryGraphic, DrawTextMakesItsRectangleOpaque) {
    TMemoryGraphic g(80, 30, color32(0x00FFFFFFu));
    QFont font("DejaVu Sans");
    // A size in pixels keeps the text independent of the screen resolution, which the width and
    // height limits below rely on.
    font.setPixelSize(12);
    TRect calc{5, 5, 6, 6};
    // DT_CALCRECT keeps the top left corner and moves the right and bottom edges out to fit the
    // text, starting here from a rectangle of one pixel.
    ASSERT_TRUE(g.DrawText("Hello", calc, font, color32(0xFF000000u), DT_CALCRECT | DT_SINGLELINE));
    EXPECT_EQ(calc.x0, 5);
    EXPECT_GT(calc.x1, 5 + 15);
    EXPECT_GE(calc.y1 - calc.y0, 12);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 80; ++x)
            ASSERT_EQ(px(g, x, y).all, 0x00FFFFFFu) << "DT_CALCRECT must not draw";

    TRect r{2, 3, 60, 25};
    // Without DT_CALCRECT the rectangle is input only and comes back unchanged. Its whole area
    // must turn opaque, not just the glyphs, while pixels outside keep alpha 0.
    ASSERT_TRUE(g.DrawText("Hello", r, font, color32(0xFF000000u), DT_SINGLELINE | DT_VCENTER));
    EXPECT_EQ(r, (TRect{2, 3, 60, 25}));
    int dark = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            bool inside = x >= 2 && x < 60 && y >= 3 && y < 25;
            EXPECT_EQ(px(g, x, y).A, inside ? 255 : 0) << x << "," << y;
            // The bitmap was white, so a red value under 128 can come only from the black text. A
            // low count is asked for instead of exact pixels, because glyph shapes depend on the
            // font rendering.
            if (inside && px(g, x, y).R < 128) ++dark;
        }
    EXPECT_GT(dark, 10) << "the text was drawn";
}

} // namespace
