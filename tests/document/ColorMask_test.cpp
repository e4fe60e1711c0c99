// Selection by colour range: the fall-off against a naive long-double
// computation, the renderer's per-pixel rules on small fixtures, and the
// document path (mask replaced, gated by the old selection, recorded, undone
// and redone, left alone when nothing is picked out).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Paper_selfillSupport.h"
#include "document/ColorMask.h"
#include "document/Layer.h"
#include "document/mask2.h"
#include "image/channel.h"
#include "image/vtc.h"

namespace {

// The fall-off written the long way: every case through the division.
int32_t naiveFalloff(int32_t d, int32_t R) {
    // The argument is 1.5 - d/R, so a colour counts in full up to d = R and not at all from d =
    // 1.5 R. With range 50, R is 5000 and d = 6000 gives t = 0.3, then 0.3 * 512 = 153.6, cut to
    // 153.
    const float t = float(1.5L - (long double)d / (long double)R);
    if (t <= 0.0f) return 0;
    if (t >= 0.5f) return 255;
    // t is below 0.5 here, so the product stays under 256 and the result fits a byte.
    return int32_t(std::trunc(t * 512.0f));
}

// Takes the colour without its alpha, which is forced to opaque; a false add makes the pick a
// subtracting one.
SPicCol pick(uint32_t bgr, bool add, uint8_t range) {
    SPicCol c{};
    c.col = bgr | 0xFF000000u;
    c.sign = add ? 1 : 0;
    c.range = range;
    return c;
}

TEST(ColorRangeFalloff, AgreesWithTheDivisionEverywhere) {
    // Range 0 is left out because R would be 0 and the naive form divides by it.
    for (int32_t range : {1, 2, 3, 50, 70, 128, 255}) {
        const int32_t R = 2 * range * range;
        // 195075 is 3 * 255 * 255, the largest squared distance between two colours. It is also
        // exactly 1.5 R at range 255, so even the widest range is followed down to 0.
        for (int32_t d = 0; d <= 195075; ++d) {
            ASSERT_EQ(colorRangeFalloff(d, R), naiveFalloff(d, R)) << "range " << range << " d " << d;
            // From 1.5 R on the result stays 0, so going past 2 R adds nothing. At range 1, R is 2
            // and the last d tried is 5.
            if (d > 2 * R) break;
        }
    }
}

// Range 1 has no partial values: R is 2, so d = 2 still gives 255 and d = 3 is already 1.5 R. At
// range 50, d = 7499 lies just inside the limit, but 0.0002 * 512 is cut to 0.
TEST(ColorRangeFalloff, NamedPoints) {
    struct {
        int32_t range, d, want;
    } cases[] = {
        {1, 0, 255},     {1, 1, 255},     {1, 2, 255},   {1, 3, 0},     {1, 4, 0},
        {50, 5000, 255}, {50, 6000, 153}, {50, 7499, 0}, {50, 7500, 0}, {50, 100000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorRangeFalloff(c.d, 2 * c.range * c.range), c.want) << c.range << " " << c.d;
    // The channels differ by 3, 4 and 5. The alphas differ by 255, which would swamp the sum of 50
    // if it were counted.
    EXPECT_EQ(colorRangeDistance(0xFF010203u, 0x00040608u), 9 + 16 + 25) << "alpha takes no part";
}

// One row of pixels, the channel starting at given values, picks applied.
struct SPixelCase {
    const char* name;
    uint32_t pixel;
    uint8_t before;
    std::vector<SPicCol> picks;
    uint8_t want;
};

TEST(ColorRangeRendering, PerPixelRules) {
    // Blue 113 against a picked black at range 70 falls off to exactly 100.
    const uint32_t near100 = 0x00000071u;
    // Picks apply in order and the value is held within 0 to 255 after each one. Subtracting 100
    // from 0 leaves 0, so a later add still gives 100. In the opposite order, range 255 first
    // gives 255 and the subtraction leaves 155. The 100 itself comes from 113 * 113 = 12769 over R
    // = 9800: t is about 0.197, and times 512 that is 100.9.
    const std::vector<SPixelCase> cases = {
        {"range 1 at squared distance 2", 0xFF010100u, 0, {pick(0x000000, true, 1)}, 255},
        {"range 1 at squared distance 3", 0xFF010101u, 0, {pick(0x000000, true, 1)}, 0},
        {"fall-off 100, opaque", 0xFF000000u | near100, 0, {pick(0, true, 70)}, 100},
        {"fall-off 100, alpha 128", 0x80000000u | near100, 0, {pick(0, true, 70)}, 149},
        {"alpha 1 is never selected", 0x01000000u, 7, {pick(0, true, 70)}, 7},
        {"alpha 0 is never selected", 0x00000000u, 9, {pick(0, true, 70)}, 9},
        {"subtracting first has no effect",
         0xFF000000u | near100,
         0,
         {pick(0, false, 70), pick(0, true, 70)},
         100},
        {"subtracting after adding lowers",
         0xFF000000u | near100,
         0,
         {pick(0, true, 255), pick(0, false, 70)},
         155},
        {"adding stops at 255", 0xFF000000u | near100, 200, {pick(0, true, 70)}, 255},
        {"a colour adds to what the channel holds", 0xFF000000u | near100, 20, {pick(0, true, 70)}, 120},
    };
    // Each case alone, so the picks of one do not reach another.
    for (size_t i = 0; i < cases.size(); ++i) {
        CBlockVMTC one(1, 1);
        one.setPixel(0, 0, cases[i].pixel);
        TChannel c1(1, 1);
        *c1.seek(0, 0) = cases[i].before;
        CColorMask cm;
        // A null mask means no gate. The parameters stay zeroed, as the picks and their number go
        // to Rendering directly.
        cm.setParam(SColorMask{}, &one, &c1, nullptr, TPoint{0, 0});
        ASSERT_TRUE(cm.Rendering(cases[i].picks.data(), int32_t(cases[i].picks.size())));
        EXPECT_EQ(int(*c1.seek(0, 0)), int(cases[i].want)) << cases[i].name;
    }
}

TEST(ColorRangeRendering, CountsAndTheMaskGate) {
    // Four pixels: selected, selected to 255, not selected, transparent; the
    // mask lets through all but the second.
    CBlockVMTC src(4, 1);
    src.setPixel(0, 0, 0xFF000071u);
    src.setPixel(1, 0, 0xFF000000u);
    src.setPixel(2, 0, 0xFFFFFFFFu);
    src.setPixel(3, 0, 0x00000000u);
    TChannel ch(4, 1);
    // Rendering adds to what the channel holds, so it has to start from zero.
    ch.PixelFill(0);
    // Six wide, so that the four source pixels still fit after the shift by 2.
    CMaskData mask(0, 6, 1);
    ASSERT_TRUE(mask.hasMask());
    // The source's (x, 0) is the mask's (x + 2, 0).
    for (int32_t x = 0; x < 6; ++x) mask.maskTC->setPixel(x, 0, uint8_t(x == 3 ? 0 : 255));
    const SPicCol c = pick(0, true, 70);
    CColorMask cm;
    cm.setParam(SColorMask{}, &src, &ch, &mask, TPoint{2, 0});
    ASSERT_TRUE(cm.Rendering(&c, 1));
    EXPECT_EQ(int(*ch.seek(0, 0)), 100);
    EXPECT_EQ(int(*ch.seek(1, 0)), 0) << "outside the selection";
    EXPECT_EQ(int(*ch.seek(2, 0)), 0);
    // The three counters add up to 3 for four pixels: the one closed off by the mask enters none
    // of them.
    EXPECT_EQ(cm.m_selectCnt, 1u);
    EXPECT_EQ(cm.m_lowCnt, 2u) << "the far colour and the transparent pixel";
    EXPECT_EQ(cm.m_highCnt, 0u);

    TChannel small(3, 1);
    cm.setParam(SColorMask{}, &src, &small, nullptr, TPoint{0, 0});
    EXPECT_FALSE(cm.Rendering(&c, 1)) << "a channel smaller than the source is refused";
}

// ---- the document path ----

class ColorRangeDoc : public SelFillTest {
protected:
    static constexpr int32_t W = 24, H = 16;
    // Layer 0 of a W x H picture: left half a colour near black (blue 113),
    // right half white, with a transparent column at x = 5.
    void paint() {
        picture(W, H);
        CLayerData& l = *P->getLayerData(0);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                l.imageTC->setPixel(x, y, x == 5 ? 0u : x < W / 2 ? 0xFF000071u : 0xFFFFFFFFu);
    }
    // The naive mask over the paper for one adding colour at range 70.
    static uint8_t want(int32_t x, int32_t y, const sRect* sel) {
        // The rectangle is half-open: x1 and y1 lie outside. A null sel sets no limit.
        if (sel && !(x >= sel->x0 && x < sel->x1 && y >= sel->y0 && y < sel->y1)) return 0;
        if (x == 5) return 0;
        return x < W / 2 ? 100 : 0;
    }
    SColorMask param(int32_t cnt, uint8_t vram = 0) {
        SColorMask p{};
        p.cnt = cnt;
        p.isVRAM = vram;
        return p;
    }
};

TEST_F(ColorRangeDoc, ReplacesTheMaskLimitedToTheSelectionAndUndoes) {
    paint();
    // Spans both halves and the transparent column, so the expected mask holds 100 only at x 2 to
    // 4 and 6 to 11, in rows 3 to 11.
    const sRect sel{2, 3, 18, 12};
    setMaskRect(sel);
    P->EnableSelection();
    const std::vector<uint8_t> before = maskBytes();
    const SPicCol c = pick(0, true, 70);
    ASSERT_TRUE(applyColorRange(*P, 0, -1, param(1), &c, true));
    const std::vector<uint8_t> after = maskBytes();
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            ASSERT_EQ(int(after[size_t(y * W + x)]), int(want(x, y, &sel))) << x << "," << y;
    ASSERT_EQ(rec.packets.size(), 1u);
    // The last two numbers are the size W x H; the one before them follows isVRAM and becomes 1 in
    // the merged image test.
    EXPECT_EQ(rec.packets[0], "colour range 0 0 1 0 24 16");
    const CMaskData* m = masks().getActiveMask();
    EXPECT_EQ(m->viewPos.x, 0);
    EXPECT_EQ(m->maskTC->imageSize.x, W);

    ASSERT_TRUE(undo());
    EXPECT_EQ(maskBytes(), before);
    ASSERT_TRUE(redo());
    EXPECT_EQ(maskBytes(), after);
    // A second undo shows that redo leaves a step that can be taken back again.
    ASSERT_TRUE(undo());
    EXPECT_EQ(maskBytes(), before);
}

TEST_F(ColorRangeDoc, NothingPickedOutLeavesTheDocumentAlone) {
    paint();
    setMaskRect(sRect{0, 0, 4, 4});
    const std::vector<uint8_t> before = maskBytes();
    // Pure red lies far from every pixel.
    const SPicCol c = pick(0xFF0000, true, 1);
    // Picking out nothing still counts as success; false is kept for a layer or mask that does not
    // exist.
    EXPECT_TRUE(applyColorRange(*P, 0, -1, param(1), &c, true));
    EXPECT_EQ(maskBytes(), before);
    EXPECT_TRUE(rec.packets.empty());
    EXPECT_FALSE(undo()) << "no undo step";
    EXPECT_FALSE(applyColorRange(*P, 7, -1, param(1), &c, true)) << "no such layer";
    EXPECT_FALSE(applyColorRange(*P, 0, 9, param(1), &c, true)) << "no such mask";
    EXPECT_TRUE(rec.packets.empty());
}

TEST_F(ColorRangeDoc, TheMergedImageCountsTransparentAreasAsItsColour) {
    paint();
    // Has to follow paint(), as the colours below are read from the merged image.
    P->makeMergedImage();
    const uint32_t shown = P->VRAM()->getColor(5, 0);
    // Picking the merged image's colour of the transparent column selects it.
    const SPicCol c = pick(shown & 0x00FFFFFFu, true, 1);
    ASSERT_TRUE(applyColorRange(*P, 0, -1, param(1, 1), &c, true));
    const std::vector<uint8_t> after = maskBytes();
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const uint32_t v = P->VRAM()->getColor(x, y);
            // At range 1 a pixel is either fully selected, up to distance 2, or not at all. Other
            // pixels whose merged colour is that close are expected to be selected too.
            const int32_t d = colorRangeDistance(v, shown);
            ASSERT_EQ(int(after[size_t(y * W + x)]), d <= 2 ? 255 : 0) << x << "," << y;
        }
    EXPECT_EQ(int(after[5]), 255);
    EXPECT_EQ(rec.packets.back(), "colour range 0 0 1 1 24 16");
}

TEST_F(ColorRangeDoc, ALayerLargerThanThePaperIsRenderedWhole) {
    std::vector<SNode> nodes{raster(LM_STD, 255, 1)};
    nodes[0].size = sSize{W + 40, H + 30};
    nodes[0].viewPos = TPoint{10, 6};
    document(nodes, W, H);
    CLayerData& l = *P->getLayerData(P->getLayerCount() - 1);
    const int32_t idx = P->getLayerCount() - 1;
    // Checked first, because the loops below and the expected mask rely on the layer keeping its
    // full size beyond the paper.
    ASSERT_EQ(l.imageTC->imageSize.x, W + 40);
    for (int32_t y = 0; y < l.imageTC->imageSize.y; ++y)
        for (int32_t x = 0; x < l.imageTC->imageSize.x; ++x)
            l.imageTC->setPixel(x, y, (x + y) % 3 == 0 ? 0xFF000071u : 0xFFFFFFFFu);
    const SPicCol c = pick(0, true, 70);
    ASSERT_TRUE(applyColorRange(*P, idx, -1, param(1), &c, true));
    const CMaskData* m = masks().getActiveMask();
    ASSERT_TRUE(maskHasImage(m));
    // The mask takes the layer's size and position, 64 x 46 at (10, 6), not those of the 24 x 16
    // paper. Mask and layer coordinates therefore agree in the loop below.
    EXPECT_EQ(m->maskTC->imageSize.x, W + 40);
    EXPECT_EQ(m->maskTC->imageSize.y, H + 30);
    EXPECT_EQ(m->viewPos.x, 10);
    EXPECT_EQ(m->viewPos.y, 6);
    for (int32_t y = 0; y < H + 30; ++y)
        for (int32_t x = 0; x < W + 40; ++x)
            ASSERT_EQ(int(m->maskTC->getColor(x, y)), (x + y) % 3 == 0 ? 100 : 0) << x << "," << y;
}

} // namespace
