// The drawing primitives of the memory bitmap: the edge cases pixel-exact,
// and the anti-aliased shapes pinned by golden hashes that were reviewed
// against a naive supersampled drawing of the ideal shape (the review runs
// here too, so a changed hash comes with its own evidence).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "controls/MemoryGraphic.h"

namespace {

// The packed form holds alpha in the top byte, then red, green and blue, so 0xFFFF0000 is opaque
// red. The four-argument color32 used further down takes blue, green, red, alpha instead. None is
// zero in all four channels, so a pixel that still equals it was not drawn on.
const TColor32 White = color32(0xFFFFFFFFu), Black = color32(0xFF000000u), None = color32(0u);

// Returns a copy of the pixel. The pointer from Seek is dereferenced unchecked, so x and y must
// lie inside the image.
TColor32 px(const TMemoryGraphic& g, int32_t x, int32_t y) {
    return *g.Seek(x, y);
}

// 64-bit FNV-1a over the pixels in row order. Width and height do not enter the hash, so equal
// hashes mean equal pictures only between images of the same size.
uint64_t hashImage(const TMemoryGraphic& g) {
    uint64_t h = 14695981039346656037ull;
    for (int32_t y = 0; y < g.Height(); ++y)
        for (int32_t x = 0; x < g.Width(); ++x) {
            uint32_t v = px(g, x, y).all;
            // Shifting the bytes out, lowest first, keeps the golden values independent of the
            // machine's byte order.
            for (int b = 0; b < 4; ++b) h = (h ^ ((v >> (8 * b)) & 0xFF)) * 1099511628211ull;
        }
    return h;
}

// ---- rectangles ----

TEST(MemoryGraphicPrims, FillRectangleBlendsOrReplaces) {
    TMemoryGraphic g(4, 4, color32(0x40FFFFFFu));
    // Right and bottom are exclusive: this covers columns 0 and 1, and column 2 must keep its
    // colour.
    ASSERT_TRUE(g.FillRectangle(TRect{0, 0, 2, 4}, color32(0x80000000u), lerpChannel, blendKeep));
    EXPECT_EQ(px(g, 0, 0).all, 0x407F7F7Fu); // 255 - Trunc(255 * 128/255) = 127, alpha kept
    EXPECT_EQ(px(g, 2, 0).all, 0x40FFFFFFu);
    // Clipping leaves exactly row 0 of this rectangle, across the full width.
    ASSERT_TRUE(g.FillRectangle(TRect{-3, -3, 10, 1}, color32(0x12345678u), blendReplace, blendReplace));
    EXPECT_EQ(px(g, 3, 0).all, 0x12345678u);
    EXPECT_EQ(px(g, 3, 1).all, 0x40FFFFFFu);
    // The left side equals the image width, so nothing is visible, and a fill with nothing to draw
    // reports false.
    EXPECT_FALSE(g.FillRectangle(TRect{4, 0, 8, 4}, White, blendReplace, blendReplace));
    // Multiply: white * c = c, at full opacity.
    ASSERT_TRUE(g.FillRectangle(TRect{2, 2, 4, 4}, color32(0xFF804020u), blendMultiply, blendKeep));
    // None of the fills above reached this pixel, so it is still white with alpha 0x40. The colour
    // comes from the multiply, while blendKeep preserves the alpha.
    EXPECT_EQ(px(g, 3, 3).all, 0x40804020u);
}

TEST(MemoryGraphicPrims, GradientsSpanTheVisiblePart) {
    TMemoryGraphic g(10, 3, None);
    TColor32 c0 = color32(0xFF000000u), c1 = color32(0xFFFFFFFFu);
    // One pixel wide: the start colour.
    ASSERT_TRUE(g.FillRectangle(TRect{4, 0, 5, 1}, c0, c1, adLeftRight, blendReplace, blendReplace));
    EXPECT_EQ(px(g, 4, 0).all, c0.all);
    ASSERT_TRUE(g.FillRectangle(TRect{4, 1, 5, 2}, c0, c1, adRightLeft, blendReplace, blendReplace));
    // With a single pixel the reversed direction gives c1. In both directions the pixel takes the
    // colour that belongs at the left end.
    EXPECT_EQ(px(g, 4, 1).all, c1.all);
    // Sticking out on the left: start to end within the visible 10 pixels.
    ASSERT_TRUE(g.FillRectangle(TRect{-20, 2, 10, 3}, c0, c1, adLeftRight, blendReplace, blendReplace));
    EXPECT_EQ(px(g, 0, 2).all, c0.all);
    EXPECT_EQ(px(g, 9, 2).all, c1.all);
    // Ten pixels make nine steps. Measured over the unclipped 30 pixels, column 0 would already be
    // 20/29 of the way to white. The factor multiplies by the float 1/9 rather than dividing i by
    // 9, since the two can round differently and the comparison is exact.
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(px(g, i, 2).R, lerpChannel(0, 255, i * (1.0f / 9))) << i;

    // Four corners.
    TMemoryGraphic q(3, 3, None);
    TColor32 a = color32(0xFF0000FFu), b = color32(0xFF00FF00u), c = color32(0xFFFF0000u),
             d = color32(0xFFFFFFFFu);
    // The corner colours go clockwise from the top left: a, b, c, d.
    ASSERT_TRUE(q.FillRectangle(TRect{0, 0, 3, 3}, a, b, c, d, blendReplace, blendReplace));
    EXPECT_EQ(px(q, 0, 0).all, a.all);
    EXPECT_EQ(px(q, 2, 0).all, b.all);
    EXPECT_EQ(px(q, 2, 2).all, c.all);
    EXPECT_EQ(px(q, 0, 2).all, d.all);
    // The expected centre blends down the left side (a to d) and the right side (b to c) first,
    // then across. Each blend ends in whole bytes, so another order could round differently.
    EXPECT_EQ(px(q, 1, 1).all, lerpColor32(lerpColor32(a, d, 0.5f), lerpColor32(b, c, 0.5f), 0.5f).all);
}

TEST(MemoryGraphicPrims, CheckBoardStartsWithTheFirstColourWhereVisible) {
    TMemoryGraphic g(8, 4, None);
    ASSERT_TRUE(g.FillCheckBoard(TRect{-3, 0, 8, 4}, TSize{4, 4}, White, Black, blendReplace, blendReplace));
    EXPECT_EQ(px(g, 0, 0).all, White.all);
    // Cells are counted from the visible corner, so the first one covers columns 0 to 3. Counted
    // from the rectangle's own left side at -3, column 3 would be 6 pixels in and thus in the
    // second, black cell.
    EXPECT_EQ(px(g, 3, 3).all, White.all);
    EXPECT_EQ(px(g, 4, 0).all, Black.all);
    // A cell of zero width is refused.
    EXPECT_FALSE(g.FillCheckBoard(TRect{0, 0, 8, 4}, TSize{0, 4}, White, Black, blendReplace, blendReplace));
}

TEST(MemoryGraphicPrims, FramesTouchEachPixelOnce) {
    TMemoryGraphic g(7, 6, White);
    // Half opacity exposes a pixel drawn twice: one pass takes 255 to 127, a second would take it
    // on to about 64. An opaque colour would hide the overlap at the corners.
    TColor32 half = color32(0x80000000u);
    ASSERT_TRUE(g.DrawRectangle(TRect{0, 0, 7, 6}, 1, half, lerpChannel, blendKeep));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            bool edge = x == 0 || y == 0 || x == 6 || y == 5;
            EXPECT_EQ(px(g, x, y).R, edge ? 127 : 255) << x << "," << y;
        }
    // Two colours: top and left in the first, right and bottom in the second.
    TMemoryGraphic t(4, 4, None);
    ASSERT_TRUE(t.DrawRectangle(TRect{0, 0, 4, 4}, 1, White, Black, blendReplace, blendReplace));
    EXPECT_EQ(px(t, 0, 3).all, White.all); // the left band runs to the bottom row
    EXPECT_EQ(px(t, 3, 0).all, Black.all); // the right band starts on the top row
    EXPECT_EQ(px(t, 1, 3).all, Black.all);
    EXPECT_EQ(px(t, 1, 1).all, None.all);

    TMemoryGraphic five(5, 5, None);
    // Two edges of 3 need 6 pixels and the side has 5. The form with four colours refuses this,
    // while the form with one colour accepts the same edge below.
    EXPECT_FALSE(
        five.DrawRectangle(TRect{0, 0, 5, 5}, 3, White, White, White, White, blendReplace, blendReplace));
    // Comparing with a fresh image shows that the refusal comes before any pixel is written.
    EXPECT_EQ(hashImage(five), hashImage(TMemoryGraphic(5, 5, None)));
    EXPECT_TRUE(five.DrawRectangle(TRect{0, 0, 5, 5}, 3, White, blendReplace, blendReplace));
    EXPECT_FALSE(five.DrawRectangle(TRect{0, 0, 5, 5}, 0, White, blendReplace, blendReplace));
}

TEST(MemoryGraphicPrims, RoundRectangleCorners) {
    TMemoryGraphic g(6, 5, White);
    ASSERT_TRUE(g.DrawRoundRectangle(TRect{0, 0, 6, 5}, 1, Black, lerpChannel, blendKeep));
    // The outermost pixel of each corner stays untouched.
    for (auto [x, y] : {std::pair{0, 0}, {5, 0}, {0, 4}, {5, 4}})
        EXPECT_EQ(px(g, x, y).R, 255) << x << "," << y;
    // The other three pixels of each 2 x 2 corner block get half weight, including the one
    // diagonally inside.
    for (auto [x, y] : {std::pair{1, 0},
                        {0, 1},
                        {1, 1},
                        {4, 0},
                        {5, 1},
                        {4, 1},
                        {1, 4},
                        {0, 3},
                        {1, 3},
                        {4, 4},
                        {5, 3},
                        {4, 3}})
        EXPECT_EQ(px(g, x, y).R, 128) << x << "," << y; // 255 - Trunc(255 * 0.5)
    // Full weight starts where the corner blocks end: columns 2 and 3 along the top, and just row
    // 2 down the left side of this 6 x 5 shape.
    EXPECT_EQ(px(g, 2, 0).R, 0);
    EXPECT_EQ(px(g, 0, 2).R, 0);
    EXPECT_EQ(px(g, 2, 2).R, 255);
    TMemoryGraphic small(3, 3, White);
    // A side of 3 cannot hold two corner blocks of 2 pixels each, and the call reports false.
    EXPECT_FALSE(small.DrawRoundRectangle(TRect{0, 0, 3, 3}, 1, Black, lerpChannel, blendKeep));
}

// ---- hue, saturation and value fills ----

TEST(MemoryGraphicPrims, HueRectangleMakesOneTurn) {
    // One pixel per degree, so the pure primaries must fall on columns 0, 120 and 240.
    TMemoryGraphic g(360, 1, None);
    ASSERT_TRUE(
        g.FillHueRectangle(TRect{0, 0, 360, 1}, 0, 1, 1, 1, adLeftRight, blendReplace, blendReplace, true));
    EXPECT_EQ(px(g, 0, 0).all, 0xFFFF0000u);
    EXPECT_EQ(px(g, 120, 0).all, 0xFF00FF00u);
    EXPECT_EQ(px(g, 240, 0).all, 0xFF0000FFu);
    // Every row the same, each pixel the converter's colour of its hue, in
    // both directions and both colour models.
    for (TAppearanceDirection d : {adLeftRight, adRightLeft})
        for (bool hsv : {true, false}) {
            TMemoryGraphic w(24, 3, None);
            ASSERT_TRUE(w.FillHueRectangle(TRect{0, 0, 24, 3}, 0.3f, 0.8f, 0.6f, 1, d, blendReplace,
                                           blendReplace, hsv));
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 24; ++x) {
                    float step = float(x * 6.283185307179586 / 24);
                    // The reversed direction turns the hue the other way from the same start; it
                    // does not mirror the row. Column 0 has hue 0.3 in both cases. The hues leave
                    // the range of one turn, up to about 6.32 and down to about -5.72, so the
                    // converter has to accept such angles.
                    float hue = d == adLeftRight ? 0.3f + step : 0.3f - step;
                    uint8_t R, G, B;
                    (hsv ? colorHsvToRgbBytes : colorHslToRgbBytes)(R, G, B, hue, 0.8f, 0.6f);
                    ASSERT_EQ(px(w, x, y).all, color32(B, G, R, 255).all) << d << hsv << " " << x << "," << y;
                }
        }
    // Opacity D is the colour factor and, as a byte, the foreground alpha.
    TMemoryGraphic h(1, 1, color32(0x00000000u));
    ASSERT_TRUE(
        h.FillHueRectangle(TRect{0, 0, 1, 1}, 0, 1, 1, 0.5f, adLeftRight, lerpChannel, blendReplace, true));
    // Both bytes come from 127.5 yet differ: the red blend truncates to 0x7F, while the opacity
    // becomes alpha 0x80.
    EXPECT_EQ(px(h, 0, 0).all, 0x807F0000u);
}

TEST(MemoryGraphicPrims, SaturationAndValueRampsReverse) {
    TMemoryGraphic g(5, 5, None);
    ASSERT_TRUE(g.FillSaturationValueRectangle(TRect{0, 0, 5, 5}, 0, 1, adLeftRight, adBottomTop,
                                               blendReplace, blendReplace, true));
    // At value 0 the result is black whatever the saturation, so this corner tests the vertical
    // direction alone.
    EXPECT_EQ(px(g, 0, 4).all, 0xFF000000u); // value 0 at the bottom
    EXPECT_EQ(px(g, 0, 0).all, 0xFFFFFFFFu); // saturation 0, value 1
    EXPECT_EQ(px(g, 4, 0).all, 0xFFFF0000u); // full red
    TMemoryGraphic one(1, 1, None);
    ASSERT_TRUE(
        one.FillValueRectangle(TRect{0, 0, 1, 1}, 0, 0, 1, adTopBottom, blendReplace, blendReplace, true));
    EXPECT_EQ(px(one, 0, 0).all, 0xFF000000u); // a single pixel takes the start
    ASSERT_TRUE(one.FillSaturationRectangle(TRect{0, 0, 1, 1}, 0, 1, 1, adRightLeft, blendReplace,
                                            blendReplace, true));
    // Reversed, saturation 0 belongs at the right end and 1 at the left. The single pixel takes
    // the left end, as in the one-pixel gradient, and comes out full red.
    EXPECT_EQ(px(one, 0, 0).all, 0xFFFF0000u);
}

// ---- circles, ellipses, triangles, lines ----

TEST(MemoryGraphicPrims, IntegerCircleEdges) {
    TMemoryGraphic g(11, 11, None);
    ASSERT_TRUE(g.FillCircle(TPoint{0, 0}, 11, White, blendReplace, blendReplace));
    // The box of 11 has its centre at (5, 5) and radius 5. This pixel is exactly 5 away, while the
    // box corner is about 7.07 away and beyond the fringe.
    EXPECT_EQ(px(g, 5, 0).all, White.all);
    EXPECT_EQ(px(g, 0, 0).all, None.all);
    // Partly outside: the disc shrinks to the visible square.
    TMemoryGraphic a(8, 8, None), b(8, 8, None);
    // The visible part is 9 - 3 = 6 columns and 8 - 2 = 6 rows. A smaller whole disc is drawn
    // there, not a cut piece of the large one, hence the comparison with a disc of 6 at (0, 2).
    ASSERT_TRUE(a.FillCircle(TPoint{-3, 2}, 9, White, blendReplace, blendReplace));
    ASSERT_TRUE(b.FillCircle(TPoint{0, 2}, 6, White, blendReplace, blendReplace));
    EXPECT_EQ(hashImage(a), hashImage(b));
    // A wide enough edge is the filled disc.
    TMemoryGraphic ring(11, 11, None);
    // The edge equals the radius, (11 - 1) / 2 = 5, so no hole may remain, not even at the centre
    // pixel. Blending with lerpChannel makes the hashes compare the fringe's opacity too.
    ASSERT_TRUE(ring.DrawCircle(TPoint{0, 0}, 11, 5, White, lerpChannel, lerpChannel));
    TMemoryGraphic disc(11, 11, None);
    ASSERT_TRUE(disc.FillCircle(TPoint{0, 0}, 11, White, lerpChannel, lerpChannel));
    EXPECT_EQ(hashImage(ring), hashImage(disc));
}

TEST(MemoryGraphicPrims, EllipseAndGradientEllipseEdges) {
    TMemoryGraphic g(50, 50, None);
    ASSERT_TRUE(
        g.FillEllipse(TPointSingle{25, 25}, TPointSingle{10, 20}, 0, White, blendReplace, blendReplace));
    // This point is 19 from the centre, within 20 but beyond 10, so at angle 0 the second radius
    // is the one along x.
    EXPECT_EQ(px(g, 44, 25).all, White.all); // the long axis lies along x
    EXPECT_EQ(px(g, 25, 44).all, None.all);
    EXPECT_EQ(px(g, 25, 34).all, White.all);

    TMemoryGraphic e(21, 21, None);
    ASSERT_TRUE(e.GradientEllipse(
        TPointSingle{10, 10}, TPointSingle{6, 4}, 0.3f, White, [](float) { return 0.0f; }, 0, 0, blendReplace,
        blendReplace));
    // The profile function returns 0 everywhere, yet the centre pixel is drawn. blendReplace
    // ignores opacity, so the None two pixels away means that pixels of zero strength are skipped,
    // not blended.
    EXPECT_EQ(px(e, 10, 10).all, White.all);
    EXPECT_EQ(px(e, 12, 10).all, None.all);
    // A radius of zero is refused.
    EXPECT_FALSE(e.GradientEllipse(
        TPointSingle{10, 10}, TPointSingle{6, 0}, 0, White, [](float) { return 1.0f; }, 0, 0, blendReplace,
        blendReplace));
    // Two colours: the inside takes col1, the rim col2.
    TMemoryGraphic two(41, 41, None);
    ASSERT_TRUE(two.FillEllipse(TPointSingle{20, 20}, TPointSingle{15, 10}, 0.5f, 0, White, Black,
                                lerpChannel, lerpChannel));
    EXPECT_EQ(px(two, 20, 20).all, White.all);
    // The point lies 14 out along x, beyond 10 and within 15. In this two-colour form the first
    // radius runs along x, whereas the one-colour form above uses its second.
    EXPECT_EQ(px(two, 34, 20).all, Black.all);
}

TEST(MemoryGraphicPrims, TrianglesStayInsideTheirRectangle) {
    for (TAppearanceDirection d : {adTopBottom, adBottomTop, adLeftRight, adRightLeft}) {
        TMemoryGraphic g(12, 12, None);
        ASSERT_TRUE(g.FillIsoscelesTriangle(TRect{2, 3, 9, 10}, White, d, blendReplace, blendReplace));
        TMemoryGraphic h(12, 12, None);
        // The middle colour belongs to the apex and the outer two to the base corners. All are
        // opaque, so alpha tells a drawn black pixel from an untouched one.
        ASSERT_TRUE(
            h.FillIsoscelesTriangle(TRect{2, 3, 9, 10}, Black, White, Black, d, blendReplace, blendReplace));
        int drawn = 0;
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                bool inside = x >= 2 && x < 9 && y >= 3 && y < 10;
                if (!inside) {
                    EXPECT_EQ(px(g, x, y).all, 0u) << d << " " << x << "," << y;
                    EXPECT_EQ(px(h, x, y).all, 0u) << d << " " << x << "," << y;
                }
                drawn += px(g, x, y).A != 0;
                EXPECT_EQ(px(g, x, y).A != 0, px(h, x, y).A != 0) << "same coverage in both forms";
            }
        // Half of the 7 x 7 rectangle is 24.5 pixels. The bound leaves room for the edges but
        // catches an empty or very thin triangle.
        EXPECT_GT(drawn, 20) << d;
    }
    // Apex colour at the apex, base colours at the base corners.
    TMemoryGraphic t(9, 9, None);
    TColor32 c0 = color32(0xFFFF0000u), c1 = color32(0xFF00FF00u), c2 = color32(0xFF0000FFu);
    // The direction says where the apex points: adBottomTop puts it in the middle of the top row
    // and the base on the bottom row.
    ASSERT_TRUE(
        t.FillIsoscelesTriangle(TRect{0, 0, 9, 9}, c0, c1, c2, adBottomTop, blendReplace, blendReplace));
    EXPECT_EQ(px(t, 4, 0).all, c1.all);
    // At the base corners just the channel of the corner's own colour is compared.
    EXPECT_EQ(px(t, 0, 8).R, 255);
    EXPECT_EQ(px(t, 8, 8).B, 255);
    // The three-colour form refuses a rectangle one pixel wide.
    EXPECT_FALSE(
        t.FillIsoscelesTriangle(TRect{0, 0, 1, 9}, c0, c1, c2, adBottomTop, blendReplace, blendReplace));
}

TEST(MemoryGraphicPrims, LineWeights) {
    TMemoryGraphic g(12, 6, color32(0xFF000000u));
    ASSERT_TRUE(g.DrawLine(TPointSingle{0, 2}, TPointSingle{10, 2}, White, lerpChannel, blendKeep));
    for (int32_t x = 0; x < 10; ++x) {
        EXPECT_EQ(px(g, x, 2).R, 255) << x;
        EXPECT_EQ(px(g, x, 3).R, 0) << x;
    }
    // 255 / 4 is 63.75, truncated to 63.
    EXPECT_EQ(px(g, 10, 2).R, 63); // the last step at a quarter
    EXPECT_EQ(px(g, 11, 2).R, 0);

    TMemoryGraphic h(12, 6, color32(0xFF000000u));
    // Halfway between two rows the weight splits evenly, 127.5 each, so the check allows a
    // difference of 1.
    ASSERT_TRUE(h.DrawLine(TPointSingle{0, 2.5f}, TPointSingle{10, 2.5f}, White, lerpChannel, blendKeep));
    for (int32_t x = 0; x < 10; ++x) {
        EXPECT_NEAR(px(h, x, 2).R, 127, 1) << x;
        EXPECT_NEAR(px(h, x, 3).R, 127, 1) << x;
    }
    // End points on the image's far edge touch nothing outside.
    TMemoryGraphic e(5, 5, None);
    EXPECT_TRUE(e.DrawLine(TPointSingle{0, 0}, TPointSingle{9, 9}, White, blendReplace, blendReplace));
    // The line's weight is split over two neighbouring pixels, so along the last column or row the
    // second of them can fall outside the image.
    TPointSingle poly[] = {{0, 0}, {4, 0}, {4, 4}};
    EXPECT_TRUE(e.DrawPolyLine(poly, 3, White, blendReplace, blendReplace));
    // One point makes no segment, and like the zero-length line below it is refused.
    EXPECT_FALSE(e.DrawPolyLine(poly, 1, White, blendReplace, blendReplace));
    EXPECT_FALSE(e.DrawLine(TPointSingle{2, 2}, TPointSingle{2, 2}, White, blendReplace, blendReplace));
}

// The hue discs against a naive walk: every pixel the disc or ring covers
// (blendReplace ignores the fringe's opacity) takes the converter's colour of
// its angle and distance; the rest stays untouched.
TEST(MemoryGraphicPrims, GoldenHueDiscsMatchANaiveWalk) {
    struct Case {
        const char* name;
        int32_t edge; // -1: the hue-saturation disc
        uint64_t golden;
    };
    const Case cases[] = {{"hue-saturation disc", -1, 0x4fe55dd511ed9db6ull},
                          {"hue ring", 5, 0xaa312f6b2624c002ull}};
    for (const Case& cs : cases) {
        // An odd size puts the middle on a pixel, and the extra pixel on each side of the image
        // shows up any drawing outside the box.
        const int32_t n = 33;
        const float H = 0.4f, V = 0.9f, D = 1.0f;
        TMemoryGraphic g(n + 2, n + 2, None);
        if (cs.edge < 0)
            ASSERT_TRUE(
                g.FillHueSaturationCircle(TPoint{1, 1}, n, H, V, D, blendReplace, blendReplace, true));
        else
            ASSERT_TRUE(
                g.DrawHueCircle(TPoint{1, 1}, n, cs.edge, H, 1.0f, V, D, blendReplace, blendReplace, true));
        // Distance and angle use different centres: r = 16 is the middle pixel's index, c = 16.5
        // half the box width. The pixels must match exactly, so the two must not be merged.
        double r = (n - 1) / 2.0, c = n / 2.0;
        for (int32_t y = 0; y < n + 2; ++y)
            for (int32_t x = 0; x < n + 2; ++x) {
                int32_t i = x - 1, j = y - 1;
                double d = std::hypot(i - r, j - r);
                bool inBox = i >= 0 && j >= 0 && i < n && j < n;
                // Only the sign of k is used. The disc covers d < 17, the ring with edge 5 covers
                // 11 < d < 17.
                double k = cs.edge < 0
                               ? r + 1 - d
                               : std::clamp(r + 1 - d, 0.0, 1.0) * std::clamp(d - (r - cs.edge), 0.0, 1.0);
                TColor32 want = None;
                if (inBox && k > 0) {
                    // Rows run downwards, so the vertical difference is taken as c - j to make the
                    // angle grow counterclockwise from the right.
                    float hue = float(std::atan2(c - j, i - c)) + H;
                    // In the fringe d exceeds r: at d = 16.5 the ratio is about 1.03, so it is
                    // capped at full saturation.
                    float s = cs.edge < 0 ? float(std::min(d / r, 1.0)) : 1.0f;
                    uint8_t R, G, B;
                    colorHsvToRgbBytes(R, G, B, hue, s, V);
                    want = color32(B, G, R, 255);
                }
                ASSERT_EQ(px(g, x, y).all, want.all) << cs.name << " at " << x << "," << y;
            }
        // This line is reached only after each pixel has matched the walk. A new hash together
        // with a passing walk therefore points to an outdated constant or a changed case, not to a
        // wrong colour.
        EXPECT_EQ(hashImage(g), cs.golden) << cs.name << ": 0x" << std::hex << hashImage(g);
    }
}

// ---- golden hashes, reviewed against supersampling ----

// Coverage of a pixel by an ideal shape, 16 x 16 samples over the pixel's
// square centred on its integer coordinates.
double superCoverage(int32_t x, int32_t y, const std::function<bool(double, double)>& inside) {
    int n = 0;
    // Samples sit in the middle of their 1/16 cells, from 15/32 before the pixel's centre to 15/32
    // after it, so neither side is favoured.
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) n += inside(x - 0.5 + (i + 0.5) / 16, y - 0.5 + (j + 0.5) / 16);
    return n / 256.0;
}

struct Shape {
    const char* name;
    int32_t w, h;
    // Blending opaque white into alpha 0 with lerpChannel leaves the coverage in the alpha
    // channel, which the comparison below relies on. Other colours or blend procs would break that
    // reading.
    std::function<bool(TMemoryGraphic&)> draw; // white over transparent black, lerpChannel
    std::function<bool(double, double)> ideal;
    uint64_t golden;
    double meanTolerance; // mean absolute coverage difference against the ideal shape
};

// Turns the point into the ellipse's own axes, with a along the axis rotated by rad and b across
// it. As y grows downwards, a positive angle turns clockwise on screen.
bool inEllipse(double x, double y, double cx, double cy, double a, double b, double rad) {
    double ox = x - cx, oy = y - cy;
    double u = ox * std::cos(rad) + oy * std::sin(rad), v = -ox * std::sin(rad) + oy * std::cos(rad);
    return (u * u) / (a * a) + (v * v) / (b * b) <= 1;
}

// The point is inside when it lies on the same side of all three edges; zero counts as inside.
// Both corner orders must be accepted, because the table uses both: the downward triangle gives
// positive signs and the right-pointing one negative.
bool inTriangle(double x, double y, double ax, double ay, double bx, double by, double cx, double cy) {
    auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
        return (qx - px) * (ry - py) - (qy - py) * (rx - px);
    };
    double d1 = side(ax, ay, bx, by, x, y), d2 = side(bx, by, cx, cy, x, y), d3 = side(cx, cy, ax, ay, x, y);
    return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

// Pixel centres are at integer coordinates, so a box of pixels 1 to 15 spans 0.5 to 15.5. The
// ideal shapes therefore reach half a pixel beyond the outermost pixel centres.
const Shape shapes[] = {
    {"disc 15", 17, 17,
     [](TMemoryGraphic& g) {
         return g.FillCircle(TPoint{1, 1}, 15, White, lerpChannel, lerpChannel);
     },
     [](double x, double y) { return std::hypot(x - 8, y - 8) <= 7.5; }, 0xe3ad6af353bf361ull, 0.02},
    {"disc 10.3 at (12.4, 11.7)", 26, 26,
     [](TMemoryGraphic& g) {
         // Here the radius is given directly, and the ideal one is half a pixel larger: 10.3
         // becomes 10.8.
         return g.FillCircle(TPointSingle{12.4f, 11.7f}, 10.3f, White, lerpChannel, lerpChannel);
     },
     [](double x, double y) { return std::hypot(x - 12.4, y - 11.7) <= 10.8; }, 0x113289e654b2b711ull, 0.02},
    {"ring 21 edge 4", 23, 23,
     [](TMemoryGraphic& g) {
         return g.DrawCircle(TPoint{1, 1}, 21, 4, White, lerpChannel, lerpChannel);
     },
     [](double x, double y) {
         // The box of 21 starting at 1 has its centre at 11 and outer radius 10.5; the edge of 4
         // leaves a hole of radius 6.5.
         double d = std::hypot(x - 11, y - 11);
         return d <= 10.5 && d >= 6.5;
     },
     0x9da039592747c725ull, 0.02},
    {"ellipse 14 x 6 at 0.6 rad", 34, 34,
     [](TMemoryGraphic& g) {
         // The second radius, 14, lies along the rotated axis, so it is passed to inEllipse first,
         // as 14.5.
         return g.FillEllipse(TPointSingle{16.5f, 17.0f}, TPointSingle{6, 14}, 0.6f, White, lerpChannel,
                              lerpChannel);
     },
     [](double x, double y) { return inEllipse(x, y, 16.5, 17.0, 14.5, 6.5, 0.6); }, 0x1ca1ff7aa97f9f05ull,
     0.03},
    {"triangle down 15 x 11", 17, 13,
     [](TMemoryGraphic& g) {
         return g.FillIsoscelesTriangle(TRect{1, 1, 16, 12}, White, adTopBottom, lerpChannel, lerpChannel);
     },
     [](double x, double y) { return inTriangle(x, y, 0.5, 0.5, 15.5, 0.5, 8.0, 11.5); },
     0xe9fe5219df855975ull, 0.04},
    {"triangle right 8 x 13", 10, 15,
     [](TMemoryGraphic& g) {
         // Pixels 1 to 8 by 1 to 13 give the base at x = 0.5 and the apex at x = 8.5, halfway down
         // at y = 7.
         return g.FillIsoscelesTriangle(TRect{1, 1, 9, 14}, White, adLeftRight, lerpChannel, lerpChannel);
     },
     [](double x, double y) { return inTriangle(x, y, 0.5, 0.5, 0.5, 13.5, 8.5, 7.0); },
     0x424b6cd7cfc369adull, 0.04},
};

TEST(MemoryGraphicPrims, GoldenShapesMatchTheirIdealCoverage) {
    for (const Shape& s : shapes) {
        TMemoryGraphic g(s.w, s.h, None);
        ASSERT_TRUE(s.draw(g)) << s.name;
        double sum = 0;
        for (int32_t y = 0; y < s.h; ++y)
            for (int32_t x = 0; x < s.w; ++x) {
                double ours = px(g, x, y).A / 255.0;
                double ideal = superCoverage(x, y, s.ideal);
                sum += std::fabs(ours - ideal);
                // The fringe may sit half a pixel off the ideal edge, never more.
                EXPECT_LT(std::fabs(ours - ideal), 0.75) << s.name << " at " << x << "," << y;
            }
        // The mean includes the blank border, so a larger image would dilute the error and loosen
        // this check.
        EXPECT_LT(sum / (s.w * s.h), s.meanTolerance) << s.name;
        EXPECT_EQ(hashImage(g), s.golden) << s.name << ": 0x" << std::hex << hashImage(g);
    }
}

// A line puts weight 1 on each major step, split over two pixels around the
// ideal minor coordinate (a quarter on the last step).
TEST(MemoryGraphicPrims, GoldenLineCentredOnTheIdealLine) {
    TMemoryGraphic g(24, 16, color32(0xFF000000u));
    float x0 = 1.3f, y0 = 2.6f, x1 = 21.7f, y1 = 12.2f;
    ASSERT_TRUE(g.DrawLine(TPointSingle{x0, y0}, TPointSingle{x1, y1}, White, lerpChannel, blendKeep));
    // Adding a half and truncating rounds to nearest for coordinates that are not negative: 1.3
    // gives column 1 and 21.7 gives column 22.
    int32_t first = int32_t(x0 + 0.5f), last = int32_t(x1 + 0.5f);
    double slope = (y1 - y0) / (x1 - x0);
    for (int32_t x = first; x <= last; ++x) {
        double sum = 0, moment = 0;
        for (int32_t y = 0; y < 16; ++y) {
            double w = px(g, x, y).R / 255.0;
            sum += w;
            // The weighted mean of the rows recovers the position between pixels: 0.4 on row 2 and
            // 0.6 on row 3 give 2.6.
            moment += w * y;
        }
        double want = x == last ? 0.25 : 1.0;
        EXPECT_NEAR(sum, want, 0.02) << x;
        // The start height belongs to the rounded first column, not to x = 1.3, so column 1
        // expects 2.6 and each further column adds about 0.47.
        double ideal = y0 + (x - first) * slope;
        // Dividing by the column's own sum makes the position check valid for the last column too,
        // where the weight is just a quarter.
        EXPECT_NEAR(moment / sum, ideal, 0.05) << x;
    }
    EXPECT_EQ(hashImage(g), 0xdf62f864a049b848ull) << "0x" << std::hex << hashImage(g);
}

} // namespace
