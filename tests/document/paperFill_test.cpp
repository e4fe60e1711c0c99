// The limits of a figure fill on a document: the active layer's size, and
// the selection's bounds on the layer while the selection applies.
#include <gtest/gtest.h>

#include "Paper_testSupport.h"
#include "document/paperFill.h"

TEST(PaperFill, LimitsFollowTheActiveLayerAndTheSelection) {
    auto P = makeTestPaper(32, 24);
    std::vector<SNode> doc = {raster(LM_STD, 255, 1), raster(LM_STD, 255, 2)};
    doc[1].size = {40, 30};
    doc[1].viewPos = {2, 4};
    buildDocument(*P, doc);
    ASSERT_EQ(inside(*P).layerMngr->setCurIndex(1), 1);
    CMaskData* mask = inside(*P).maskMngr->getActiveMask();
    ASSERT_NE(mask, nullptr);
    ASSERT_TRUE(mask->createMask(40, 30));
    mask->viewPos = {5, 1};

    // Without the selection: the layer image.
    SFillLimits l = paperFillLimits(*P, true);
    EXPECT_EQ(l.layerSize, (sSize{40, 30}));
    EXPECT_FALSE(l.maskApplies);

    // The switch on and the mask empty: nothing may be written.
    inside(*P).bEnbMask = true;
    l = paperFillLimits(*P, true);
    EXPECT_TRUE(l.maskApplies);
    EXPECT_FALSE(l.maskHasRect);
    EXPECT_FALSE(paperFillLimits(*P, false).maskApplies);

    // Selected mask pixels (10..40, 6..12) lie on the paper at (5..35, 5..11),
    // cut to the paper's 32 columns, and on the layer at (7..34, 9..15).
    ASSERT_TRUE(mask->maskTC->fillArea(sBox{10, 6, 30, 6}, 255));
    l = paperFillLimits(*P, true);
    ASSERT_TRUE(l.maskHasRect);
    EXPECT_EQ(l.maskRect, (sRect{7, 9, 34, 15}));
}
