// The selection outline at screen resolution.
#include "view/viewAnts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "view/viewCache.h"
#include "viewTestSupport.h"

namespace {

// Any non-zero value counts as an outline pixel, whichever dash it belongs to. The box is
// half-open and is not clipped here, so callers keep it inside the size given to resize().
int32_t countOn(const TAntsOutline& a, const sBox& b) {
    int32_t n = 0;
    for (int32_t y = b.y; y < b.y + b.h; ++y)
        for (int32_t x = b.x; x < b.x + b.w; ++x) n += a.at(x, y) != 0;
    return n;
}

} // namespace

TEST(ViewAnts, OnePixelSelectionAt800PercentIsAnEightPixelHollowSquare) {
    TChannel mask(20, 20);
    mask.PixelFill(0);
    mask.seek(5, 5)[0] = 255;
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "mirrored" : "plain");
        // 36000 is 100 %, so 288000 makes one document pixel 8 view pixels wide.
        const TViewGeom g = makeTestView(288000, 0, flip, {20, 20});
        TAntsOutline ants;
        ants.resize(g.FViewportSize);
        ants.update(g, mask, g.levelSize(0), sBox{0, 0, 160, 120});
        // The square the outline pixels span.
        int32_t x0 = 160, y0 = 120, x1 = -1, y1 = -1;
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 160; ++x)
                if (ants.at(x, y)) {
                    // The extremes start inverted, so an outline with no pixels yields a negative
                    // width and fails the size check below.
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        ASSERT_EQ(x1 - x0 + 1, 8);
        ASSERT_EQ(y1 - y0 + 1, 8);
        const sBox sq{x0, y0, 8, 8};
        // Where the document pixel lies in the view.
        const sFPos c = g.PaperPos2ViewPos(sFPos{5.5f, 5.5f}, 0);
        // The pixel's middle, 5.5, lies half of 8 view pixels in from the square's edge. The
        // tolerance of 1 leaves room for rounding and for the mirrored view.
        EXPECT_NEAR(c.x, x0 + 4, 1.0);
        EXPECT_NEAR(c.y, y0 + 4, 1.0);
        // Four sides of 8 share their corners: 4 * 8 - 4 = 28.
        EXPECT_EQ(countOn(ants, sBox{0, 0, 160, 120}), 28) << "only the square's edge";
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                EXPECT_EQ(ants.at(sq.x + x, sq.y + y) != 0, x == 0 || y == 0 || x == 7 || y == 7)
                    << x << ", " << y;
    }
}

TEST(ViewAnts, AWholeDocumentSelectionOutlinesTheDocumentBorder) {
    TChannel mask(30, 20);
    mask.PixelFill(255);
    const TViewGeom g = makeTestView(36000, 0, false, {30, 20});
    TAntsOutline ants;
    ants.resize(g.FViewportSize);
    ants.update(g, mask, g.levelSize(0), sBox{0, 0, 160, 120});
    const sPos o = g.PaperPos2ViewPosInt(sPos{0, 0}, 0);
    // Top and bottom rows take 30 pixels each; the sides add 18 each, because their corners are
    // already counted. The mask's end thus acts as an edge, with the outline on the selected side.
    EXPECT_EQ(countOn(ants, sBox{0, 0, 160, 120}), 2 * 30 + 2 * 18);
    EXPECT_NE(ants.at(o.x, o.y), 0);
    EXPECT_NE(ants.at(o.x + 29, o.y + 19), 0);
    EXPECT_EQ(ants.at(o.x + 1, o.y + 1), 0);
}

TEST(ViewAnts, ScrollingMovesTheOutlineAndRecomputesTheUncoveredStrips) {
    TChannel mask(60, 50);
    mask.PixelFill(0);
    mask.fillBox(sBox{10, 12, 30, 20}, 200);
    struct Shift {
        int32_t dx, dy;
    };
    // The moves cover one axis, both axes, and a full viewport width, after which none of the old
    // outline is left to reuse.
    for (const Shift s : {Shift{9, 0}, Shift{-5, 7}, Shift{0, -11}, Shift{160, 0}})
        for (bool flip : {false, true}) {
            SCOPED_TRACE(testing::Message() << s.dx << ", " << s.dy << (flip ? " mirrored" : ""));
            TViewGeom g = makeTestView(72000, 30, flip, {60, 50});
            TAntsOutline ants;
            ants.resize(g.FViewportSize);
            ants.update(g, mask, g.levelSize(0), sBox{0, 0, 160, 120});
            // Without this, two empty outlines would compare equal and prove nothing.
            ASSERT_GT(countOn(ants, sBox{0, 0, 160, 120}), 0);
            // The geometry moves first, so the strips are computed for the new centre, by the same
            // distance as the stored outline.
            g.shiftCenter(s.dx, s.dy);
            sBox strips[2];
            const int32_t n = ants.shift(s.dx, s.dy, strips);
            for (int32_t k = 0; k < n; ++k) ants.update(g, mask, g.levelSize(0), strips[k]);
            TAntsOutline fresh;
            fresh.resize(g.FViewportSize);
            fresh.update(g, mask, g.levelSize(0), sBox{0, 0, 160, 120});
            for (int32_t y = 0; y < 120; ++y)
                for (int32_t x = 0; x < 160; ++x) ASSERT_EQ(ants.at(x, y), fresh.at(x, y)) << x << ", " << y;
        }
}

TEST(ViewAnts, DashesAreFourPixelsOfEachColourAlongTheDiagonals) {
    TChannel mask(20, 20);
    mask.PixelFill(255);
    const TViewGeom g = makeTestView(36000, 0, false, {20, 20}, {20, 20});
    TAntsOutline ants;
    ants.resize(g.FViewportSize);
    ants.update(g, mask, g.levelSize(0), sBox{0, 0, 20, 20});
    TMTC img(20, 20);
    for (int32_t offset : {0, 3}) {
        // Repainted for each offset, so the pixels of the previous draw cannot pass for this
        // one's.
        img.PixelFill(0x11223344u);
        ants.draw(img, sBox{0, 0, 20, 20}, offset);
        // On row 0 only x and the offset matter. Offset 0 gives white at 0 to 3 and black at 4 to
        // 7; offset 3 gives white at 0, then black at 1 to 4.
        for (int32_t x = 0; x < 20; ++x)
            EXPECT_EQ(img.getColor(x, 0), ((x + offset) & 4) ? 0x00000000u : 0x00FFFFFFu) << x;
        EXPECT_EQ(img.getColor(5, 5), 0x11223344u) << "inside the outline nothing changes";
    }
    ants.clear();
    EXPECT_FALSE(ants.any());
}

TEST(ViewAnts, ScrolledInStripsCoverExactlyWhatCameIntoView) {
    sBox s[2];
    EXPECT_EQ(scrolledInStrips({100, 80}, 0, 0, s), 0);
    // The right strip takes the full height, and the top one stops at 90, so their shared corner
    // is not computed twice.
    ASSERT_EQ(scrolledInStrips({100, 80}, 10, -5, s), 2);
    EXPECT_EQ(s[0], (sBox{90, 0, 10, 80}));
    EXPECT_EQ(s[1], (sBox{0, 0, 90, 5}));
    // A move by the whole width exposes everything, and a single strip covers it.
    ASSERT_EQ(scrolledInStrips({100, 80}, -100, 0, s), 1);
    EXPECT_EQ(s[0], (sBox{0, 0, 100, 80}));
}
