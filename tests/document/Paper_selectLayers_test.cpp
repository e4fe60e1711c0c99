// Selections reshaped or made from layers, and a layer split by the
// selection: each result against a naive computation over the paper, what
// each records, and undo and redo of each to the same document hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Paper_docHash.h"
#include "Paper_selfillSupport.h"
#include "image/pixelOps.h"

namespace {

using doc_hash::documentHash;

// Drives the selection commands of one paper and holds their results against values worked out
// pixel by pixel in the tests. A test lays out nodes, has document build them, puts a mask in
// place where it needs one and passes the command to roundTrip, which hands it to the document
// hash check together with undo and redo. That check ends with the change undone, so a test calls
// redo before it looks at the result. maskAt then reads the active mask in paper coordinates, and
// rec.packets holds what the command recorded.
class PaperSelectLayers : public SelFillTest {
protected:
    void roundTrip(const std::function<bool()>& change) {
        doc_hash::expectRoundTrip(
            *P, change, [&] { return undo(); }, [&] { return redo(); });
    }
    // The active mask's byte at a paper point, 0 outside its image.
    int32_t maskAt(int32_t x, int32_t y) {
        // getMaskValue answers a negative number for a point outside the mask image. Counting that
        // as 0 lets the loops run past the paper and treat uncovered points as unselected.
        const int32_t v = masks().getActiveMask()->getMaskValue(x, y);
        return v < 0 ? 0 : v;
    }
    std::vector<SNode> nodes;
};

// ---- one pixel more or less ----

TEST_F(PaperSelectLayers, GrowWidensTheImageWhereTheContentTouchesItsBorder) {
    struct Case {
        const char* name;
        sRect content;
        int32_t left, top; // the margins the image gains there
        sSize size;
    };
    // The mask starts at 20 x 16 and gains one column or row on the sides its content touches. In
    // the last case the content touches left, top and right but not the bottom, so the width
    // becomes 1 + 20 + 1 = 22 and the height 1 + 16 = 17.
    const Case cases[] = {
        {"inside", {6, 5, 11, 9}, 0, 0, {20, 16}},
        {"touching the left", {0, 5, 4, 9}, 1, 0, {21, 16}},
        {"touching left, top and right", {0, 0, 20, 3}, 1, 1, {22, 17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nodes = {raster(LM_STD, 255, 3)};
        document(nodes);
        maskOver(c.content, 255);
        // The naive grow: the 3 x 3 maximum on the paper, the image's own
        // pixels read beyond its edge as the nearest edge pixel.
        auto old = [&](int32_t x, int32_t y) {
            x = std::clamp(x, 0, 19);
            y = std::clamp(y, 0, 15);
            return maskAt(x, y);
        };
        // The values go in row by row from (-1, -1) to (20, 16), 22 x 18 of them, and k walks them
        // in the same order below. They have to be taken before the grow runs, because old reads
        // the live active mask.
        std::vector<int32_t> want;
        for (int32_t y = -1; y <= 16; ++y)
            for (int32_t x = -1; x <= 20; ++x) {
                int32_t v = 0;
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx) v = std::max(v, old(x + dx, y + dy));
                want.push_back(v);
            }
        roundTrip([&] { return P->eventSelectInflate2(nullptr, 0, -1, true, true); });
        ASSERT_TRUE(redo());
        const CMaskData& m = *masks().getActiveMask();
        EXPECT_EQ(m.maskTC->imageSize, c.size);
        // viewPos is the mask pixel that lies at the paper origin. A new left column therefore
        // moves it to x = 1, and the old content keeps its place on the paper.
        EXPECT_EQ(m.viewPos, (TPoint{c.left, c.top}));
        size_t k = 0;
        for (int32_t y = -1; y <= 16; ++y)
            for (int32_t x = -1; x <= 20; ++x, ++k) {
                // Only the image the grow widened holds the new border.
                const bool inImage =
                    x >= -c.left && y >= -c.top && x < c.size.x - c.left && y < c.size.y - c.top;
                ASSERT_EQ(maskAt(x, y), inImage ? want[k] : 0) << x << "," << y;
            }
        EXPECT_TRUE(P->isMaskEnabled() && P->isMaskVisible());
        // Both grow commands record under number 10. The last value tells them apart: 1 here, 0
        // for eventSelectInflate in the next test.
        EXPECT_EQ(rec.packets.front(), "mask 10 0 0 1 1");
    }
}

TEST_F(PaperSelectLayers, ShrinkTakesTheMinimumAndTheOlderGrowKeepsTheImage) {
    nodes = {raster(LM_STD, 255, 3)};
    document(nodes);
    // A value of 200 shows that the shrink keeps a partial selection as it is. The 8 x 6 rectangle
    // loses one pixel per side and leaves 6 x 4, x from 5 to 10 and y from 4 to 7.
    maskOver({4, 3, 12, 9}, 200);
    roundTrip([&] { return P->eventSelectInflate2(nullptr, 0, -1, false, true); });
    ASSERT_TRUE(redo());
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(maskAt(x, y), x >= 5 && x < 11 && y >= 4 && y < 8 ? 200 : 0) << x << "," << y;
    // The older grow never widens the image, even at its border.
    maskOver({0, 0, 5, 5}, 255);
    ASSERT_TRUE(P->eventSelectInflate(nullptr, 0, -1, true, true));
    EXPECT_EQ(masks().getActiveMask()->maskTC->imageSize, (sSize{20, 16}));
    EXPECT_EQ(masks().getActiveMask()->viewPos, (TPoint{0, 0}));
    // (5, 5) meets the filled square only at its corner pixel (4, 4), so this holds only if
    // diagonal neighbours count.
    EXPECT_EQ(maskAt(5, 5), 255);
    EXPECT_EQ(rec.packets.back(), "mask 10 0 0 1 0");
    // An empty mask is refused.
    ASSERT_TRUE(masks().getActiveMask()->createMask(20, 16));
    rec.packets.clear();
    EXPECT_FALSE(P->eventSelectInflate2(nullptr, 0, -1, true, true));
    EXPECT_TRUE(rec.packets.empty());
}

TEST_F(PaperSelectLayers, ExpandAndContractByAWidth) {
    nodes = {raster(LM_STD, 255, 3)};
    document(nodes);
    maskOver({8, 6, 9, 7}, 255);
    P->setMaskState(false, false);
    roundTrip([&] { return P->eventSelectExpand(0, 2, 0, true); });
    ASSERT_TRUE(redo());
    // The octagon of width 2 around one pixel: |dx| + |dy| <= 3.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            // The shape is a 5 x 5 square without its four corners: (10, 7) has 2 + 1 = 3 and is
            // selected, (10, 8) has 2 + 2 = 4 and is not.
            const int32_t dx = std::abs(x - 8), dy = std::abs(y - 6);
            ASSERT_EQ(maskAt(x, y), dx <= 2 && dy <= 2 && dx + dy <= 3 ? 255 : 0) << x << "," << y;
        }
    EXPECT_FALSE(P->isMaskEnabled() || P->isMaskVisible()) << "the mask state is left alone";
    // Contracting by the same width brings the octagon back to the one pixel it grew from.
    roundTrip([&] { return P->eventSelectContract(0, 2, 0, true); });
    ASSERT_TRUE(redo());
    EXPECT_EQ(maskAt(8, 6), 255);
    EXPECT_EQ(maskAt(7, 6), 0);
    EXPECT_EQ(rec.packets.front(), "mask 25 0 0 2 0");
    // The document has one layer, so layer index 5 is refused.
    EXPECT_FALSE(P->eventSelectExpand(5, 2, 0, true));
}

// ---- new masks from layers ----

TEST_F(PaperSelectLayers, FromLayerReadsLightnessOrAlpha) {
    for (const int32_t kind : {int32_t(mlcValue), int32_t(mlcMask)}) {
        SCOPED_TRACE(kind);
        nodes = {raster(LM_STD, 255, 3), raster(LM_STD, 255, 17)};
        nodes[1].viewPos = {2, 1};
        // Larger than the 20 x 16 paper and shifted against it, so a mask cut to the paper or laid
        // at its origin would fail the checks below.
        nodes[1].size = {24, 20};
        document(nodes);
        const CLayerData& l = *P->getLayerData(1);
        const int32_t count = P->getMaskCount();
        // Undo leaves the mask state as it is.
        P->EnableSelection();
        roundTrip([&] { return P->eventSelectFromLayer(nullptr, 1, -1, kind, matNew, true); });
        ASSERT_TRUE(redo());
        ASSERT_EQ(P->getMaskCount(), count + 1);
        const CMaskData& m = *masks().getActiveMask();
        // The new mask goes in above mask 0 and becomes the active one, which is why getActiveMask
        // finds it and the packet names mask 1.
        EXPECT_EQ(m.index, 1);
        EXPECT_EQ(m.viewPos, l.viewPos);
        EXPECT_EQ(m.title, std::string(kMaskCaptionText) + "(" + l.title + ")");
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 24; ++x) {
                sBGRA c;
                c.all = l.imageTC->getColor(x, y);
                // The weights add up to 65536, so white gives exactly 255 and selects nothing,
                // while opaque black selects fully. Opaque pure red gives 19595 * 255 >> 16 = 76
                // and a mask value of 179.
                const uint32_t lum = (19595u * c.R + 38469u * c.G + 7472u * c.B) >> 16;
                const uint32_t want = kind == mlcValue ? mul255(c.A, 255 - lum) : c.A;
                ASSERT_EQ(uint32_t(m.maskTC->getColor(x, y)), want) << x << "," << y;
            }
        EXPECT_TRUE(P->isMaskEnabled() && P->isMaskVisible());
        EXPECT_EQ(rec.packets.front(), "mask 23 1 1 " + std::to_string(kind) + " 0");
    }
    EXPECT_FALSE(P->eventSelectFromLayer(nullptr, 1, -1, 2, matNew, true));
    EXPECT_FALSE(P->eventSelectFromLayer(nullptr, 9, -1, mlcMask, matNew, true));
}

TEST_F(PaperSelectLayers, FromLayersetUnitesTheMembersAlphaButNotClippedOnes) {
    // 0 raster, 1 begin, 2 base, 3 clipped to it, 4 inner begin, 5 inner
    // raster, 6 inner end, 7 end.
    SNode base = opaque({1, 1, 5, 4});
    // The three boxes do not overlap, so a clipped member wrongly taken in would show as its own
    // block at (10, 10).
    SNode member = opaque({10, 10, 4, 4});
    SNode inner = opaque({14, 2, 3, 5});
    nodes = {raster(LM_STD, 255, 3),
             layerSet(LM_STD, 255, {base, clippedCopy(member), layerSet(LM_STD, 255, {inner})})};
    document(nodes);
    ASSERT_EQ(P->getLayerData(7)->FLayerType, ltSetEnd);
    ASSERT_TRUE(P->getLayerData(3)->FClipped);
    P->EnableSelection();
    // A set is named by the row of its end, here 7. The begin row is refused further down, just
    // like a plain member.
    roundTrip([&] { return P->eventSelectFromLayerset(nullptr, 7, -1, true); });
    ASSERT_TRUE(redo());
    const CMaskData& m = *masks().getActiveMask();
    EXPECT_EQ(m.title, P->getLayerData(7)->title);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const bool inBase = x >= 1 && x < 6 && y >= 1 && y < 5;
            const bool inInner = x >= 14 && x < 17 && y >= 2 && y < 7;
            ASSERT_EQ(maskAt(x, y), inBase || inInner ? 255 : 0) << x << "," << y;
        }
    EXPECT_EQ(rec.packets.front(), "mask 34 7 1 1 0");
    // A layer that is no set's row is refused.
    rec.packets.clear();
    EXPECT_FALSE(P->eventSelectFromLayerset(nullptr, 2, -1, true));
    EXPECT_FALSE(P->eventSelectFromLayerset(nullptr, 1, -1, true));
    EXPECT_TRUE(rec.packets.empty());
}

// ---- splitting ----

TEST_F(PaperSelectLayers, SplitMovesTheSelectedPartIntoACopyAbove) {
    struct Case {
        uint8_t alpha, maskValue;
        int32_t mode;
        bool keep;
        uint8_t source, copy;
    };
    // In mode 0 the two parts stacked again give about the old alpha: 100 over 164 is 100 + 164 -
    // 100 * 164 / 255, roughly 200. Mode 1 shares the alpha out in proportion instead: 200 * 128 /
    // 255 gives 100 for the copy and 200 * 127 / 255 gives 99 for the source, fractions dropped.
    const Case cases[] = {
        {255, 128, 0, false, 127, 128}, // mode 0 takes 255 - m at full alpha
        {200, 128, 0, false, 164, 100}, // 127 * 200 * 255 / (65025 - 25600)
        {255, 128, 1, false, 127, 128}, {200, 128, 1, false, 99, 100},
        {200, 255, 1, false, 0, 200},   {200, 128, 1, true, 200, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.alpha) + " under " + std::to_string(c.maskValue) + " mode " +
                     std::to_string(c.mode) + (c.keep ? " keep" : ""));
        nodes = {opaque({0, 0, 0, 0})};
        document(nodes);
        CLayerData& l = *P->getLayerData(0);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                // Only the alpha is replaced; the painted colours stay, so the colour checks after
                // the split have something to compare.
                sBGRA p;
                p.all = l.imageTC->getColor(x, y);
                p.A = c.alpha;
                l.imageTC->setPixel(x, y, p.all);
            }
        maskOver({3, 2, 9, 7}, c.maskValue);
        // A copy of the pixels from before the split, since the command changes the source layer
        // itself.
        const std::vector<uint32_t> was = layerPixels(l);
        roundTrip([&] { return P->eventSelectSplitLayer(nullptr, 0, -1, c.mode, c.keep, true); });
        ASSERT_TRUE(redo());
        ASSERT_EQ(P->getLayerCount(), 2);
        EXPECT_EQ(P->ActiveLayer(), 1);
        const std::vector<uint32_t> source = layerPixels(*P->getLayerData(0));
        const std::vector<uint32_t> copy = layerPixels(*P->getLayerData(1));
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                const size_t i = size_t(y * 20 + x);
                const bool in = x >= 3 && x < 9 && y >= 2 && y < 7;
                ASSERT_EQ(source[i] >> 24, in ? c.source : c.alpha) << x << "," << y;
                // The source keeps its colour even where the split takes its alpha down to 0, as
                // in the case of 200 under 255.
                ASSERT_EQ(source[i] & 0xFFFFFFu, was[i] & 0xFFFFFFu);
                ASSERT_EQ(copy[i] >> 24, in ? c.copy : 0u) << x << "," << y;
                // Outside the selection the copy is held to alpha 0 alone; its colour there is
                // left open.
                if (in) {
                    ASSERT_EQ(copy[i] & 0xFFFFFFu, was[i] & 0xFFFFFFu);
                }
            }
        // Mode 0 has a command number of its own. For number 24 the mode and the keep flag share
        // one value, so mode 1 with keep is recorded as 1 + 65536 = 65537.
        const std::string packet = c.mode == 0
                                       ? "mask 11 0 0 0 0"
                                       : "mask 24 0 0 " + std::to_string(1 + (c.keep ? 65536 : 0)) + " 0";
        EXPECT_EQ(rec.packets.front(), packet);
    }
}

TEST_F(PaperSelectLayers, SplitNeedsAShownLayerAndAnEnabledSelection) {
    nodes = {opaque({0, 0, 0, 0}), raster(LM_STD, 255, 4)};
    document(nodes);
    maskOver({3, 2, 9, 7}, 255);
    // canSplitLayerWithMask takes no layer index and answers for the active layer, so layer 0 has
    // to be made active first.
    P->EventLayerActive(nullptr, 0);
    EXPECT_TRUE(P->canSplitLayerWithMask());
    const uint64_t before = documentHash(*P);
    EXPECT_FALSE(P->eventSelectSplitLayer(nullptr, 0, -1, 2, false, true)) << "no such mode";
    P->getLayerData(0)->setVisible(false);
    EXPECT_FALSE(P->canSplitLayerWithMask());
    EXPECT_FALSE(P->eventSelectSplitLayer(nullptr, 0, -1, 1, false, true));
    P->getLayerData(0)->setVisible(true);
    // One of the two mask state flags being off is enough for a refusal.
    P->setMaskState(true, false);
    EXPECT_FALSE(P->canSplitLayerWithMask());
    EXPECT_FALSE(P->eventSelectSplitLayer(nullptr, 0, -1, 1, false, true));
    P->setMaskState(true, true);
    // Layer visibility and mask state are both back as they were when the hash was taken, so a
    // difference here could only come from a refused split.
    EXPECT_EQ(documentHash(*P), before);
    EXPECT_TRUE(rec.packets.empty());
}

} // namespace
