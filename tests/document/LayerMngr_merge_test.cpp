// Merged layers built by the layer list: a layer merged into the one below,
// flattened clipping groups and flattened sets, pass-through sets by the
// current and by the older rule. Every pixel is checked against the same
// composition done by hand, one pixel at a time, with the mode table's
// kernels.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "LayerMngr_testSupport.h"
#include "document/LayerMngr.h"
#include "image/paintKernels.h"
#include "support/RecordingUiServices.h"

namespace {

// The version number passed to the merge calls picks the rule they follow. Tests loop over both
// constants where the two rules must give the same pixels.
constexpr uint32_t kCurrent = 0x60000;
constexpr uint32_t kOlderSets = 0x40000; // older set merge, current kernels

// Varied colours and alphas, some fully transparent and some opaque.
uint32_t pattern(uint32_t seed, int32_t x, int32_t y) {
    // Casting to unsigned first makes the multiplications wrap, so the hash is well defined and
    // gives the same pixel on every run. The expected values rely on this, because they call
    // pattern again instead of storing what was painted.
    uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ (seed * 83492791u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    uint32_t a = (h >> 24) & 0xFF;
    if ((x + y + int32_t(seed)) % 7 == 0) a = 0;
    // This comes after the transparent rule, so opaque wins where both match. With seed 1, pixel
    // (3, 3) gives 7 % 7 == 0 and 10 % 5 == 0 and ends up with alpha 255. The colour bits are kept
    // even at alpha 0, so clear pixels still carry varied colours.
    if ((x + 2 * y + int32_t(seed)) % 5 == 0) a = 255;
    return (h & 0x00FFFFFFu) | (a << 24);
}

// Fills the whole image in image coordinates, ignoring viewPos. A layer that needs another size
// must be resized before it is painted.
void paint(CLayerData& l, uint32_t seed) {
    CBlockVMTC& img = *l.imageTC;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) img.setPixel(x, y, pattern(seed, x, y));
}

// Turns an in-place kernel into a function of values, so compositions can be written as nested
// steps. What belongs in a depends on the kernel: fnMix and fnBlt get the source alpha already
// scaled by the opacity, while fnPutA and mergeStd get the opacity alone.
uint32_t put(fptrPixelPut4core k, uint32_t d, uint32_t s, uint32_t a) {
    sBGRA p;
    p.all = d;
    k(&p, s, a);
    return p.all;
}

uint32_t alphaOf(uint32_t c) {
    return c >> 24;
}

// The kernel expected when a layer or a flattened set goes onto the canvas of a set.
fptrPixelPut4core mixOf(TLayerMode m) {
    return getLayerParam(m)->fnMix.pixel;
}
// The kernel expected when a clipped member goes onto the base of its clipping group.
fptrPixelPut4core bltOf(TLayerMode m) {
    return getLayerParam(m)->fnBlt.pixel;
}

// A canvas starts as the mode's background colour with alpha 0, not as zero bits. Pixels are
// compared as whole 32-bit values, so the colour under a clear pixel counts too.
uint32_t emptyPixel(TLayerMode m) {
    sBGRA c = getLayerModeBgColor(m);
    c.A = 0;
    return c.all;
}

// Compares level 0 of a layer with expected(x, y) in image coordinates.
void expectPixels(const CLayerData& l, const std::function<uint32_t(int32_t, int32_t)>& expected) {
    const CBlockVMTC& img = *l.imageTC;
    int32_t bad = 0;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) {
            const uint32_t want = expected(x, y), got = img.getColor(x, y);
            // The counter rises for every mismatch, but only the first five are printed; the check
            // after the loop still fails with the full count.
            if (want != got && ++bad <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << std::hex << got << " want "
                              << want;
        }
    EXPECT_EQ(bad, 0);
}

class LayerMngrMergeTest : public ::testing::Test {
protected:
    LayerMngrMergeTest() { m.setPaperSize(kTestPaper, kTestPaper); }
    // Members are built in this order and destroyed in reverse, so both scoped objects outlive the
    // layer list declared after them.
    ScopedPreviewMax preview{8};
    ScopedUiServices services;
    CLayerMngr m;
    // Looks the layer up on each call, so after a merge L(0) is the layer now at that place, not
    // the one painted earlier.
    CLayerData& L(int32_t i) { return *m.getLayer(i); }
};

// ---- pass-through sets ----

// A normal base, then a pass-through set at opacity 128 holding a multiply
// layer, all inside a normal set.
class LayerMngrPassThroughTest : public LayerMngrMergeTest {
protected:
    LayerMngrPassThroughTest() {
        // Indices: 0 outer begin, 1 base, 2 inner begin, 3 multiply layer, 4 inner end, 5 outer
        // end. A set's mode and opacity are set on its end marker, hence L(4) and L(5).
        buildLayers(m, "[ R [ R ]p ]");
        paint(L(1), 1);
        paint(L(3), 2);
        L(3).setMode(LM_MUL);
        L(4).setOpacity(128);
    }
    uint32_t base(int32_t x, int32_t y) const { return pattern(1, x, y); }
    uint32_t mul(int32_t x, int32_t y) const { return pattern(2, x, y); }
    // What lies below the pass-through set inside the outer set.
    uint32_t below(int32_t x, int32_t y) const {
        return put(mixOf(LM_STD), emptyPixel(LM_STD), base(x, y), alphaOf(base(x, y)));
    }
};

TEST_F(LayerMngrPassThroughTest, CurrentRuleBlendsIntoACopyAndMixesItBackAtTheSetOpacity) {
    CLayerMngr::LayerPtr r = m.getMergedLayerSet(5, kCurrent);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->FLayerType, ltRaster);
    EXPECT_EQ(r->FLayerMode, LM_STD);
    EXPECT_EQ(r->imageTC->imageSize, (sSize{kTestPaper, kTestPaper}));
    expectPixels(*r, [&](int32_t x, int32_t y) {
        // The layers of the set are blended into a copy of what lies below, and the copy is then
        // mixed back over the original at 128. The set's opacity therefore acts once on the
        // finished result, not on each layer.
        const uint32_t under = below(x, y);
        const uint32_t copy = put(mixOf(LM_MUL), under, mul(x, y), alphaOf(mul(x, y)));
        return put(mixPassThrough, under, copy, 128);
    });
}

TEST_F(LayerMngrPassThroughTest, OlderRuleScalesTheLayerOpacityAndBlendsDirectly) {
    CLayerMngr::LayerPtr r = m.getMergedLayerSet(5, kOlderSets);
    ASSERT_NE(r, nullptr);
    expectPixels(*r, [&](int32_t x, int32_t y) {
        // There is no copy here: the set's opacity goes into the source alpha, so an opaque
        // multiply pixel is blended straight onto the canvas with alpha 128.
        return put(mixOf(LM_MUL), below(x, y), mul(x, y), mul255(alphaOf(mul(x, y)), 128));
    });
    EXPECT_EQ(L(3).FOpacity, 255); // lent for the blend, given back
}

TEST_F(LayerMngrPassThroughTest, PassThroughModeBecomesNormalOnTheMergedLayer) {
    L(5).setMode(LM_PASSTHROUGH);
    L(5).title = "outer";
    L(5).setOpacity(90);
    for (uint32_t version : {kCurrent, kOlderSets}) {
        CLayerMngr::LayerPtr r = m.getMergedLayerSet(5, version);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->FLayerMode, LM_STD);
        EXPECT_EQ(r->title, "outer");
        EXPECT_EQ(r->FOpacity, 90);
        // The result is a single raster layer, so it must not point at a begin marker as the end
        // marker it replaces did.
        EXPECT_EQ(r->FLayerSetPair, nullptr);
    }
}

// ---- flattening sets ----

TEST_F(LayerMngrMergeTest, NestedSetIsFlattenedAndMixedAtItsOpacity) {
    // Outer set: a base, a hidden layer, a nested set at opacity 100 holding
    // one layer, and a clipping group (a layer with a clipped layer).
    buildLayers(m, "[ R Rh [ R ] R Rc ]");
    // Indices: 1 base, 2 hidden layer, 3 to 5 nested set, 6 clipping base, 7 clipped layer, 8
    // outer end. No set here is pass-through, so both versions must agree.
    paint(L(1), 1);
    paint(L(2), 9); // hidden: must not show
    paint(L(4), 3);
    L(5).setOpacity(100);
    paint(L(6), 4);
    paint(L(7), 5);
    L(7).setMode(LM_SCR);
    L(7).setOpacity(200);
    for (uint32_t version : {kCurrent, kOlderSets}) {
        CLayerMngr::LayerPtr r = m.getMergedLayerSet(8, version);
        ASSERT_NE(r, nullptr);
        expectPixels(*r, [&](int32_t x, int32_t y) {
            const uint32_t e = emptyPixel(LM_STD);
            uint32_t d = put(mixOf(LM_STD), e, pattern(1, x, y), alphaOf(pattern(1, x, y)));
            // The nested set is flattened on an empty canvas of its own first; its opacity 100 is
            // applied only when the result is mixed into the outer set.
            const uint32_t set = put(mixOf(LM_STD), e, pattern(3, x, y), alphaOf(pattern(3, x, y)));
            d = put(mixOf(LM_STD), d, set, mul255(alphaOf(set), 100));
            // The clipping group: its base with its opacity in the pixels,
            // the clipped layer onto the base's opaque parts.
            uint32_t g = put(blendPixelNormal, e, pattern(4, x, y), alphaOf(pattern(4, x, y)));
            g = put(bltOf(LM_SCR), g, pattern(5, x, y), mul255(alphaOf(pattern(5, x, y)), 200));
            // The finished group goes in as one picture with its own alpha, since the opacities of
            // its members are already in the pixels.
            return put(mixOf(LM_STD), d, g, alphaOf(g));
        });
    }
}

TEST_F(LayerMngrMergeTest, MergedSetCoversTheContentBeyondThePaper) {
    buildLayers(m, "[ R ]");
    CLayerData& wide = L(1);
    wide.Resize(50, 40);
    // viewPos is the negated paper position, so x = 10 puts the left edge at -10. The layer spans
    // -10 to 40, which already contains the 40-pixel paper, so the merged image is 50 by 40 and
    // its coordinates match those of the layer.
    wide.viewPos = {10, 0}; // reaches 10 pixels left of the paper
    paint(wide, 6);
    L(2).title = "set";
    CLayerMngr::LayerPtr r = m.getMergedLayerSet(2, kCurrent);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->imageTC->imageSize, (sSize{50, 40}));
    EXPECT_EQ(r->viewPos, (TPoint{10, 0}));
    // Only the image grows with the content; the view size stays that of the paper.
    EXPECT_EQ(r->viewSize, (sSize{kTestPaper, kTestPaper}));
    EXPECT_EQ(r->title, "set");
    expectPixels(*r, [&](int32_t x, int32_t y) {
        return put(mixOf(LM_STD), emptyPixel(LM_STD), pattern(6, x, y), alphaOf(pattern(6, x, y)));
    });
}

TEST_F(LayerMngrMergeTest, MergedSetNeedsAnEndMarker) {
    buildLayers(m, "R [ R ]");
    // Refused in turn: a plain layer, a begin marker and an index past the end. Index 3 is the end
    // marker and works.
    EXPECT_EQ(m.getMergedLayerSet(0, kCurrent), nullptr);
    EXPECT_EQ(m.getMergedLayerSet(1, kCurrent), nullptr);
    EXPECT_EQ(m.getMergedLayerSet(9, kCurrent), nullptr);
    EXPECT_NE(m.getMergedLayerSet(3, kCurrent), nullptr);
}

// ---- clipping groups ----

TEST_F(LayerMngrMergeTest, ClippingGroupPassesOverAHiddenSet) {
    // Base, a hidden clipped set, a clipped layer.
    buildLayers(m, "R [ R ]ch Rc");
    paint(L(0), 1);
    L(0).setOpacity(210);
    paint(L(2), 2);
    paint(L(4), 3);
    L(4).setMode(LM_MUL);
    // The base and the topmost clipped layer must both lead to the same group. Layer 2 is painted
    // but belongs to the hidden set, so it has no part in the expected pixels.
    for (int32_t i : {0, 4}) {
        CLayerMngr::LayerPtr r = m.getBindClippingGroupLayer(i, kCurrent);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->FOpacity, 255); // the base's opacity is in the pixels
        expectPixels(*r, [&](int32_t x, int32_t y) {
            // The base's opacity goes into the alpha before the clipped layer is blended, so the
            // clipped layer lands on an already faded base.
            const uint32_t g = put(blendPixelNormal, emptyPixel(LM_STD), pattern(1, x, y),
                                   mul255(alphaOf(pattern(1, x, y)), 210));
            return put(bltOf(LM_MUL), g, pattern(3, x, y), alphaOf(pattern(3, x, y)));
        });
    }
}

TEST_F(LayerMngrMergeTest, ClippingGroupWithAVisibleSetMember) {
    buildLayers(m, "R [ R ]c");
    paint(L(0), 1);
    paint(L(2), 2);
    L(3).setOpacity(150);
    CLayerMngr::LayerPtr r = m.getBindClippingGroupLayer(3, kCurrent);
    ASSERT_NE(r, nullptr);
    expectPixels(*r, [&](int32_t x, int32_t y) {
        const uint32_t e = emptyPixel(LM_STD);
        const uint32_t g = put(blendPixelNormal, e, pattern(1, x, y), alphaOf(pattern(1, x, y)));
        // A set used as a clipped member is flattened by itself with the mix kernel, then put on
        // the base with the blt kernel at the set's opacity.
        const uint32_t set = put(mixOf(LM_STD), e, pattern(2, x, y), alphaOf(pattern(2, x, y)));
        return put(bltOf(LM_STD), g, set, mul255(alphaOf(set), 150));
    });
}

TEST_F(LayerMngrMergeTest, NoClippingGroupNoLayer) {
    buildLayers(m, "R R Rc [ R ]c");
    // Layer 0 has an unclipped layer above it and so forms no group; index 9 is past the end.
    EXPECT_EQ(m.getBindClippingGroupLayer(0, kCurrent), nullptr);
    EXPECT_EQ(m.getBindClippingGroupLayer(9, kCurrent), nullptr);
}

TEST_F(LayerMngrMergeTest, OlderClipGroupFlatteningSkipsHiddenMembers) {
    buildLayers(m, "R Rc Rch");
    paint(L(0), 1);
    paint(L(1), 2);
    paint(L(2), 3);
    L(1).setMode(LM_ADD);
    L(1).setOpacity(170);
    CLayerMngr::LayerPtr r = m.bindClipGroup(0);
    ASSERT_NE(r, nullptr);
    expectPixels(*r, [&](int32_t x, int32_t y) {
        const uint32_t d = pattern(1, x, y);
        if (alphaOf(d) == 0) return d; // nothing shows where the base is clear
        // fnPutA is given the bare opacity 170, not the opacity multiplied by the pixel's alpha.
        // The hidden layer 2 adds nothing.
        return put(getLayerParam(LM_ADD)->fnPutA.pixel, d, pattern(2, x, y), 170);
    });
}

// ---- two layers ----

TEST_F(LayerMngrMergeTest, BindLayerCoversBothRectanglesAndKeepsTheLowerIdentity) {
    // dstGroup and srcGroup are the group levels of the lower and upper layer. allAttr tells
    // whether the link number is expected to survive the merge; the older version resets it to 0.
    struct Case {
        uint32_t version;
        int32_t dstGroup, srcGroup;
        bool allAttr;
    };
    for (const Case& c :
         {Case{kCurrent, 0, 0, true}, Case{0x40000, 0, 0, false}, Case{kCurrent, 0, 1, true}}) {
        CLayerMngr list;
        list.setPaperSize(kTestPaper, kTestPaper);
        buildLayers(list, "R R R");
        CLayerData& dst = *list.getLayer(0);
        CLayerData& src = *list.getLayer(1);
        paint(dst, 1);
        dst.setOpacity(200);
        dst.setLinkIndex(4);
        dst.title = "lower";
        dst.setGroupLevel(c.dstGroup);
        src.Resize(20, 20);
        src.viewPos = {10, -25}; // paper (-10, 25) .. (10, 45)
        paint(src, 2);
        src.setOpacity(180);
        src.setGroupLevel(c.srcGroup);
        // Read before the merge, because bindLayer puts a different layer object at index 0 under
        // the same id.
        const int32_t id = dst.uniqueID;

        // Receives the former lower layer, so for a while two objects carry the same uniqueID:
        // this one and the merged layer in the list.
        CLayerMngr::LayerPtr kept;
        ASSERT_TRUE(list.bindLayer(0, 1, c.version, &kept));
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->uniqueID, id);
        const CLayerData& n = *list.getLayer(0);
        EXPECT_NE(&n, kept.get());
        EXPECT_EQ(n.uniqueID, id);
        EXPECT_EQ(n.index, 0);
        EXPECT_EQ(n.title, "lower");
        EXPECT_EQ(n.linkIndex, c.allAttr ? 4 : 0);
        EXPECT_EQ(n.FOpacity, 255); // the merge leaves the layer opaque
        // The lower layer covers (0, 0) to (40, 40) and the upper one (-10, 25) to (10, 45).
        // Together they span -10 to 40 by 0 to 45, hence 50 by 45 with viewPos (10, 0).
        EXPECT_EQ(n.imageTC->imageSize, (sSize{50, 45}));
        EXPECT_EQ(n.viewPos, (TPoint{10, 0}));
        EXPECT_EQ(list.getLayer(1), &src); // the caller takes src out
        EXPECT_EQ(src.FOpacity, 180);
        // A member of the lower layer's group blends at the group's opacity.
        const uint32_t sA = c.dstGroup < c.srcGroup ? mul255(180, 200) : 180;
        expectPixels(n, [&](int32_t x, int32_t y) {
            // Image column 0 is paper column -10, so the lower layer starts at column 10. Rows 40
            // to 44 lie below it and start empty.
            uint32_t d = x >= 10 && y < kTestPaper ? pattern(1, x - 10, y) : emptyPixel(LM_STD);
            if (x < 20 && y >= 25) {
                sBGRA p;
                p.all = d;
                // The lower layer's opacity goes into the destination alpha before the upper pixel
                // is merged onto it.
                p.A = uint8_t(mul255(p.A, 200));
                d = put(mergeStd, p.all, pattern(2, x, y - 25), sA);
            }
            return d;
        });
    }
}

TEST_F(LayerMngrMergeTest, BindLayerWithAClippedUpperLayer) {
    buildLayers(m, "R Rc");
    paint(L(0), 1);
    paint(L(1), 2);
    L(1).setOpacity(140);
    ASSERT_TRUE(m.bindLayer(0, 1, kCurrent));
    // L(0) is already the merged layer here. Clear base pixels must come through unchanged,
    // including their colour bits.
    expectPixels(L(0), [&](int32_t x, int32_t y) {
        const uint32_t d = pattern(1, x, y);
        if (alphaOf(d) == 0) return d;
        return put(getLayerParam(LM_STD)->fnPutA.pixel, d, pattern(2, x, y), 140);
    });
}

TEST_F(LayerMngrMergeTest, BindLayerWithAnUnknownVersionFailsButLeavesTheLayersSound) {
    buildLayers(m, "R R");
    paint(L(0), 1);
    paint(L(1), 2);
    L(1).setOpacity(99);
    const int32_t id = L(0).uniqueID;
    EXPECT_FALSE(m.bindLayer(0, 1, 0x60004));
    EXPECT_EQ(L(0).uniqueID, id);
    EXPECT_EQ(L(1).FOpacity, 99);
    expectPixels(L(0), [&](int32_t x, int32_t y) { return pattern(1, x, y); });
    // The version is a known one in these two calls, so the refusal comes from the indices: a
    // layer onto itself, and an upper index past the end.
    EXPECT_FALSE(m.bindLayer(0, 0, kCurrent));
    EXPECT_FALSE(m.bindLayer(0, 5, kCurrent));
}

TEST_F(LayerMngrMergeTest, GetBindLayerShowsAClippedLayerOnlyOverTheBase) {
    buildLayers(m, "R Rc [ ]");
    CLayerData& base = L(0);
    for (int32_t y = 0; y < kTestPaper; ++y)
        for (int32_t x = 0; x < kTestPaper; ++x)
            base.imageTC->setPixel(x, y, x < 20 ? 0xFFFF0000u : 0x00000000u);
    for (int32_t y = 0; y < kTestPaper; ++y)
        for (int32_t x = 0; x < kTestPaper; ++x) L(1).imageTC->setPixel(x, y, 0xFF0000FFu);
    CLayerMngr::LayerPtr r = m.getBindLayer(0, 1, kCurrent);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->uniqueID, base.uniqueID);
    // Columns 19 and 20 sit on either side of the edge, 0 and 39 at the borders. One row is enough
    // because the rows are identical.
    for (int32_t x : {0, 19, 20, 39}) {
        const uint32_t c = r->imageTC->getColor(x, 7);
        EXPECT_EQ(alphaOf(c), x < 20 ? 255u : 0u) << x;
        // The colour is checked only where the pixel is visible; for clear pixels the test asks
        // for no particular colour.
        if (x < 20) {
            EXPECT_EQ(c, 0xFF0000FFu) << x;
        }
    }
    EXPECT_EQ(m.getBindLayer(0, 2, kCurrent), nullptr); // a set marker
    EXPECT_EQ(m.getBindLayer(3, 0, kCurrent), nullptr);
}

TEST_F(LayerMngrMergeTest, GetBindLayerWritesATextLayerAtItsBox) {
    buildLayers(m, "R T");
    paint(L(0), 1);
    CLayerData& text = L(1);
    TMTC& img = *text.getTextImage(0);
    ASSERT_TRUE(img.Resize(8, 6));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) img.pixelAt(x, y)->all = pattern(7, x, y);
    // A text layer is placed by its box, not by viewPos, and the box has the same 8 by 6 size as
    // the text image. It spans columns -3 to 5, which widens the 40-pixel result to 43.
    text.FTextBox = {-3, 5, 8, 6}; // reaches 3 pixels left of the paper
    text.setOpacity(120);
    CLayerMngr::LayerPtr r = m.getBindLayer(0, 1, kCurrent);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->imageTC->imageSize, (sSize{43, 40}));
    EXPECT_EQ(r->viewPos, (TPoint{3, 0}));
    expectPixels(*r, [&](int32_t x, int32_t y) {
        uint32_t d = x >= 3 ? put(blendPixelNormal, emptyPixel(LM_STD), pattern(1, x - 3, y),
                                  alphaOf(pattern(1, x - 3, y)))
                            : emptyPixel(LM_STD);
        // Both the text and the result start at paper column -3, so x needs no shift, while rows
        // are counted from the box top at 5.
        if (x < 8 && y >= 5 && y < 11)
            d = put(mixOf(LM_STD), d, pattern(7, x, y - 5), mul255(alphaOf(pattern(7, x, y - 5)), 120));
        return d;
    });
}

} // namespace
