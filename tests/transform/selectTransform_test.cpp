// The transformer's set-up: the first points of a rectangle, where the
// anchor starts, the work products each sampling kind gets (and that a
// failure to get them refuses the start with nothing changed), the
// properties that invalidate the positions, and the snapshot.
#include <memory>

#include <gtest/gtest.h>

#include "document/mask2.h"
#include "transform/selectTransform.h"

namespace {

// Both pointers are null, so what a test needs reaches the transformer through setSrcMask and
// setFirstParam or by writing its fields.
std::unique_ptr<TSelectTransform> makeTransform() {
    return std::make_unique<TSelectTransform>(nullptr, 0, nullptr);
}

} // namespace

TEST(TSelectTransform, CreationDefaults) {
    auto t = makeTransform();
    EXPECT_EQ(t->FTransformCommand, tcDoNothing);
    EXPECT_EQ(t->FScaleW, 100.0f);
    EXPECT_EQ(t->FScaleH, 100.0f);
    EXPECT_EQ(t->FMarkerTypeOnAnchor, mtCenter);
    EXPECT_EQ(t->MappingType(), mmAnisotropic);
    EXPECT_EQ(t->PerspectiveRatio(), 100);
    EXPECT_EQ(t->FSnapPerspectiveRatio, 0);
    EXPECT_EQ(t->FTransformProcVersion, 2u);
    EXPECT_TRUE(t->FIsSimpleTrans);
    EXPECT_FALSE(t->FIsSetFirstParam);
    EXPECT_FALSE(t->FIsTransformSelect);
    // The points stay at the origin until setFirstParam fills them.
    for (const sFPos& p : t->FViewPoints) EXPECT_EQ(p, (sFPos{0, 0}));
}

// The right and bottom edges are exclusive, so the rectangle is 15 - 10 = 5 wide and 26 - 20 = 6
// high. Its middle is at 12.5 across and 23 down; integer division would lose the half.
TEST(TSelectTransform, FirstPointsOfAnOddRectangleKeepTheirHalfPixel) {
    auto t = makeTransform();
    ASSERT_TRUE(t->setFirstParam(sRect{10, 20, 15, 26}, transTargetLayer, mmNearestNeighbor, {100, 100}, 0));
    sFPos p;
    const struct {
        eMarkerType m;
        sFPos want;
    } cases[] = {
        {mtTopLeft, {10, 20}},   {mtTopRight, {15, 20}},  {mtBottomRight, {15, 26}}, {mtBottomLeft, {10, 26}},
        {mtTop, {12.5f, 20}},    {mtRight, {15, 23}},     {mtBottom, {12.5f, 26}},   {mtLeft, {10, 23}},
        {mtCenter, {12.5f, 23}}, {mtAnchor, {12.5f, 23}},
    };
    // Before any drag the first points and the view points must agree for every marker.
    for (const auto& c : cases) {
        t->getFirstPoint(c.m, p);
        EXPECT_EQ(p, c.want) << "marker " << c.m;
        t->getViewPoint(c.m, p);
        EXPECT_EQ(p, c.want) << "marker " << c.m;
    }
    EXPECT_EQ(t->FTransPoints, t->FFirstPoints);
    EXPECT_EQ(t->FFirstWidth, 5);
    EXPECT_EQ(t->FFirstHeight, 6);
    EXPECT_EQ(t->FDatumPos, (sFPos{12.5f, 23}));
    EXPECT_EQ(t->FLastDatumPos, (sFPos{12.5f, 23}));
    EXPECT_TRUE(t->FIsSetFirstParam);
    // The set-up only places the points; the mapped positions are still to be calculated, so both
    // flags must be down.
    EXPECT_FALSE(t->FPosCalculated);
    EXPECT_FALSE(t->FAllPosCalculated);
}

TEST(TSelectTransform, AnchorStartsWhereTheSettingSays) {
    // Setting 0 takes the rectangle's centre, (10 + 30) / 2 = 20 by (10 + 40) / 2 = 25, and
    // setting 1 the paper's, 50 by 50. The anchor counts as moved only when that point differs
    // from the rectangle's centre, which is why the second row stays on mtCenter.
    const struct {
        sRect r;
        uint32_t setting;
        sFPos anchor;
        bool moved;
        eMarkerType on;
    } cases[] = {
        {{10, 10, 30, 40}, 0, {20, 25}, false, mtCenter},
        // The paper centre, which this rectangle shares.
        {{40, 30, 60, 70}, 1, {50, 50}, false, mtCenter},
        {{10, 10, 30, 40}, 1, {50, 50}, true, mtNone},
        // No such setting: the anchor stays at the origin.
        {{10, 10, 30, 40}, 7, {0, 0}, false, mtCenter},
    };
    for (const auto& c : cases) {
        auto t = makeTransform();
        ASSERT_TRUE(t->setFirstParam(c.r, transTargetLayer, mmNearestNeighbor, {100, 100}, c.setting));
        EXPECT_EQ(t->FViewPoints[mtAnchor], c.anchor) << "setting " << c.setting;
        EXPECT_EQ(t->FIsMovedAnchor, c.moved) << "setting " << c.setting;
        EXPECT_EQ(t->FMarkerTypeOnAnchor, c.on) << "setting " << c.setting;
    }
}

TEST(TSelectTransform, RipmapGridsFollowTheRectangle) {
    // A side n gets as many entries as n has binary digits, so the chain need not end at 1. A side
    // of 64 gives 64, 32, 16, 8, 4, 2, 1, while 65 gives 65, 33, 17, 9, 5, 3, 2, seven entries
    // each.
    const struct {
        sRect r;
        eTransformTarget target;
        int32_t xCount, yCount;
    } cases[] = {
        {{5, 5, 6, 6}, transTargetLayer, 1, 1},
        {{0, 0, 2, 3}, transTargetSelection, 2, 2},
        {{0, 0, 100, 7}, transTargetLayer, 7, 3},
        {{0, 0, 64, 65}, transTargetLayer, 7, 7},
    };
    CMaskData mask(0, 200, 200);
    ASSERT_TRUE(mask.hasMask());
    // One set pixel is enough for setSrcMask to accept the mask.
    mask.maskTC->setPixel(3, 3, 255);
    for (const auto& c : cases) {
        auto t = makeTransform();
        // Comes before setFirstParam, because a selection target is refused while there is no base
        // mask.
        ASSERT_TRUE(t->setSrcMask(&mask));
        ASSERT_TRUE(t->setFirstParam(c.r, c.target, mmAnisotropic, {200, 200}, 0));
        EXPECT_EQ(t->FXRipmapCount, c.xCount);
        EXPECT_EQ(t->FYRipmapCount, c.yCount);
        // The target decides which grid is built: the other must be absent, not merely unused.
        const bool layer = c.target != transTargetSelection, sel = c.target != transTargetLayer;
        EXPECT_EQ(t->ripmap(0, 0) != nullptr, layer);
        EXPECT_EQ(t->ripmapMask(0, 0) != nullptr, sel);
        // Entry (u, v) is the rectangle reduced u times across and v times
        // down, each reduction rounding up.
        int32_t w = c.r.x1 - c.r.x0;
        for (int32_t u = 0; u < c.xCount; ++u, w = (w + 1) / 2) {
            int32_t h = c.r.y1 - c.r.y0;
            for (int32_t v = 0; v < c.yCount; ++v, h = (h + 1) / 2) {
                // The two grids hold different image types, so both are cast to their common base
                // for the conditional and the size check.
                const CBlockImage* e = layer ? static_cast<const CBlockImage*>(t->ripmap(u, v))
                                             : static_cast<const CBlockImage*>(t->ripmapMask(u, v));
                ASSERT_NE(e, nullptr);
                EXPECT_EQ(e->imageSize, (sSize{w, h})) << u << "," << v;
            }
        }
        // One column past the last gives null, so a caller can detect the end of the grid.
        EXPECT_EQ(t->ripmap(c.xCount, 0), nullptr);
    }
}

TEST(TSelectTransform, LayerWithSelectionStartsFromTheSelectedPart) {
    CMaskData mask(0, 100, 100);
    ASSERT_TRUE(mask.hasMask());
    mask.viewPos = {10, 0}; // paper x = image x - 10
    // The box is x, y, width and height: image x 30 to 35 and y 40 to 43. Less the view offset of
    // 10 that is paper x 20 to 25, which the first points below must show.
    mask.maskTC->fillArea(sBox{30, 40, 5, 3}, 200);
    for (eMappingMethod kind : {mmAnisotropic, mmIntegration}) {
        auto t = makeTransform();
        ASSERT_TRUE(t->setSrcMask(&mask));
        EXPECT_EQ(mask.viewPos, (TPoint{0, 0}));
        // The rectangle passed in covers the whole paper, but with a selection the start is taken
        // from the bounds of the selected pixels.
        ASSERT_TRUE(t->setFirstParam(sRect{0, 0, 80, 80}, transTargetBoth, kind, {80, 80}, 0));
        EXPECT_EQ(t->FFirstPoints[mtTopLeft], (sFPos{20, 40}));
        EXPECT_EQ(t->FFirstPoints[mtBottomRight], (sFPos{25, 43}));
        // setSrcMask has moved the mask's position to the origin, so it is put back for the next
        // sampling kind.
        mask.viewPos = {10, 0};
    }
}

TEST(TSelectTransform, SourceMaskNeedsContent) {
    auto t = makeTransform();
    CMaskData empty(0, 50, 50);
    EXPECT_FALSE(t->setSrcMask(&empty));
    EXPECT_FALSE(t->setSrcMask(nullptr));
    EXPECT_FALSE(t->FIsTransformSelect);
    // The refused calls must leave no base mask, or the starts below would be accepted.
    EXPECT_EQ(t->FBaseMask, nullptr);
    // A selection target without a base mask cannot start.
    EXPECT_FALSE(t->setFirstParam(sRect{0, 0, 10, 10}, transTargetSelection, mmAnisotropic, {50, 50}, 0));
    EXPECT_FALSE(t->setFirstParam(sRect{0, 0, 10, 10}, transTargetBoth, mmIntegration, {50, 50}, 0));
    EXPECT_FALSE(t->FIsSetFirstParam);

    CMaskData mask(0, 50, 50);
    mask.maskTC->setPixel(1, 2, 9);
    mask.viewPos = {4, 5};
    // The same transformer is used after the refusals, so they must not keep it from taking a good
    // mask.
    ASSERT_TRUE(t->setSrcMask(&mask));
    EXPECT_TRUE(t->FIsTransformSelect);
    EXPECT_FALSE(t->FModify);
    ASSERT_NE(t->FBaseMask, nullptr);
    // The base mask takes over the position (4, 5) and the pixels, while the source mask's own
    // position goes back to zero.
    EXPECT_EQ(t->FBaseMask->viewPos, (TPoint{4, 5}));
    EXPECT_EQ(t->FBaseMask->maskTC->getColor(1, 2), 9u);
    EXPECT_EQ(mask.viewPos, (TPoint{0, 0}));
}

// The records and the corner grid used to be sized by the paper (twelve
// bytes a pixel of it); they are sized by what is transformed.
TEST(TSelectTransform, WorkArraysAreSizedByTheRectangleNotThePaper) {
    const sSize paper{10000, 7000};
    auto t = makeTransform();
    ASSERT_TRUE(t->setFirstParam(sRect{100, 200, 164, 232}, transTargetLayer, mmAnisotropic, paper, 0));
    // An upper bound only, as the records need not be reserved yet. The rectangle has 64 x 32 =
    // 2048 pixels, the paper 70 million.
    EXPECT_LE(t->FTransformInfoArray.capacity(), size_t(64 * 32));
    t->SnapViewPoints();
    int32_t u, v;
    ASSERT_TRUE(t->calcLayerTransformInfo(u, v));
    EXPECT_EQ(t->FTransformInfoArray.size(), size_t(64 * 32));
    EXPECT_EQ(t->transformInfoRect(), (sRect{100, 200, 164, 232}));
    // Column 99 is just outside and gives null. The last pixel inside is (163, 231), since the
    // right and bottom edges are exclusive.
    EXPECT_EQ(t->transformInfoAt(99, 200), nullptr);
    ASSERT_NE(t->transformInfoAt(163, 231), nullptr);
    // Positions are in 64ths of a pixel, and 32 is the half that leads to the pixel's centre: 163
    // * 64 + 32 = 10464. Nothing has been moved, so the pixel maps onto itself.
    EXPECT_EQ(t->transformInfoAt(163, 231)->tiTransformCenter, (TPoint{163 * 64 + 32, 231 * 64 + 32}));

    auto g = makeTransform();
    ASSERT_TRUE(g->setFirstParam(sRect{100, 200, 164, 232}, transTargetLayer, mmIntegration, paper, 0));
    // This kind stores corners and not pixels, so it needs one more each way, 65 x 33, and its
    // rectangle ends at 165 by 233.
    EXPECT_LE(g->FCalcPosArray.capacity(), size_t(65 * 33));
    g->SnapViewPoints();
    ASSERT_TRUE(g->CalcTransformPos(0));
    EXPECT_EQ(g->FCalcPosArray.size(), size_t(65 * 33));
    EXPECT_EQ(g->calcPosRect(), (sRect{100, 200, 165, 233}));
}

TEST(TSelectTransform, AFailedAllocationRefusesTheStartWithNothingChanged) {
    auto t = makeTransform();
    ASSERT_TRUE(t->setFirstParam(sRect{1, 2, 11, 12}, transTargetLayer, mmAnisotropic, {50, 50}, 0));
    const TStdTransformPoints before = t->FFirstPoints;
    // Ripmaps of a billion pixels square cannot be had.
    const int32_t huge = 1 << 30;
    EXPECT_FALSE(t->setFirstParam(sRect{0, 0, huge, huge}, transTargetLayer, mmAnisotropic, {50, 50}, 0));
    EXPECT_EQ(t->FFirstPoints, before);
    // Still the grid of the first start: a side of 10 gives 10, 5, 3, 2. The refused start must
    // not have replaced or emptied it.
    EXPECT_EQ(t->FXRipmapCount, 4);
    ASSERT_NE(t->ripmap(0, 0), nullptr);
    EXPECT_EQ(t->ripmap(0, 0)->imageSize, (sSize{10, 10}));

    auto fresh = makeTransform();
    EXPECT_FALSE(fresh->setFirstParam(sRect{0, 0, huge, huge}, transTargetLayer, mmAnisotropic, {50, 50}, 0));
    EXPECT_FALSE(fresh->FIsSetFirstParam);
    // On a transformer that had no earlier start, the failure must also leave no partly built
    // grid.
    EXPECT_TRUE(fresh->FRipmapArray.empty());
    // An empty rectangle is no transform either.
    EXPECT_FALSE(fresh->setFirstParam(sRect{5, 5, 5, 9}, transTargetLayer, mmNearestNeighbor, {50, 50}, 0));
    EXPECT_FALSE(fresh->FIsSetFirstParam);
}

TEST(TSelectTransform, PropertiesInvalidateOnlyOnChange) {
    auto t = makeTransform();
    ASSERT_TRUE(t->setFirstParam(sRect{0, 0, 8, 8}, transTargetLayer, mmAnisotropic, {8, 8}, 0));
    // Set by hand, as no calculation runs here; each later check then shows whether the setter
    // cleared it.
    t->FPosCalculated = true;
    t->setPerspectiveRatio(250);
    // A ratio of 250 leaves both the value and the calculated positions as they were.
    EXPECT_EQ(t->PerspectiveRatio(), 100);
    EXPECT_TRUE(t->FPosCalculated);
    t->setPerspectiveRatio(100);
    EXPECT_TRUE(t->FPosCalculated);
    t->setPerspectiveRatio(40);
    EXPECT_EQ(t->PerspectiveRatio(), 40);
    EXPECT_FALSE(t->FPosCalculated);

    t->FPosCalculated = true;
    t->setMappingType(mmAnisotropic);
    EXPECT_TRUE(t->FPosCalculated);
    t->setMappingType(mmNearestNeighbor);
    EXPECT_EQ(t->MappingType(), mmNearestNeighbor);
    EXPECT_FALSE(t->FPosCalculated);
}

TEST(TSelectTransform, SnapshotTakesPointsAndRatio) {
    auto t = makeTransform();
    ASSERT_TRUE(t->setFirstParam(sRect{0, 0, 8, 8}, transTargetLayer, mmNearestNeighbor, {8, 8}, 0));
    bool changed = false;
    // The flag is written both ways: it goes true here and back to false on the next call, when
    // nothing differs.
    t->SnapViewPoints(changed);
    EXPECT_TRUE(changed); // the ratio was 0 in the empty snapshot
    EXPECT_EQ(t->FSnapViewPoints, t->FViewPoints);
    EXPECT_EQ(t->FSnapPerspectiveRatio, 100);
    t->SnapViewPoints(changed);
    EXPECT_FALSE(changed);
    // Moving the anchor alone, by one pixel, must count as a change. The call that reports it also
    // stores the new points, so the next change can come only from the ratio.
    t->FViewPoints[mtAnchor].x += 1;
    t->SnapViewPoints(changed);
    EXPECT_TRUE(changed);
    t->setPerspectiveRatio(10);
    t->SnapViewPoints(changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(t->FSnapPerspectiveRatio, 10);
}
