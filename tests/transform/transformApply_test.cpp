// The frame set from an event's points.
#include <cmath>

#include <gtest/gtest.h>

#include "transform/selectTransform.h"

// Twelve points (i + 0.5, 2i) are handed over. The call accepts the count, and the ten slots of
// the view, snapped and transformed points must each hold the input exactly.
TEST(TransformSetPoints, ACountAboveTenCopiesTheTenPointsOfAFrame) {
    TSelectTransform t(nullptr, 0, nullptr);
    ASSERT_TRUE(t.setFirstParam(sRect{0, 0, 10, 10}, transTargetLayer, mmAnisotropic, {32, 32}, 0));
    sFPos pts[12];
    for (int32_t i = 0; i < 12; ++i) pts[i] = {float(i) + 0.5f, float(2 * i)};
    // Both flags are raised by hand, so the false values expected at the end come from the call
    // itself.
    t.FPosCalculated = t.FAllPosCalculated = true;
    ASSERT_TRUE(t.setTransformPoints(pts, 12));
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(t.FViewPoints[i], pts[i]) << i;
        EXPECT_EQ(t.FSnapViewPoints[i], pts[i]) << i;
        EXPECT_EQ(t.FTransPoints[i], pts[i]) << i;
    }
    EXPECT_FALSE(t.FPosCalculated);
    EXPECT_FALSE(t.FAllPosCalculated);
}

TEST(TransformSetPoints, FewerPointsLeaveTheRestAndBadOnesChangeNothing) {
    TSelectTransform t(nullptr, 0, nullptr);
    ASSERT_TRUE(t.setFirstParam(sRect{0, 0, 10, 10}, transTargetLayer, mmAnisotropic, {32, 32}, 0));
    const TStdTransformPoints first = t.FViewPoints;
    const sFPos two[2] = {{1, 2}, {11, 3}};
    ASSERT_TRUE(t.setTransformPoints(two, 2));
    EXPECT_EQ(t.FViewPoints[0], two[0]);
    EXPECT_EQ(t.FViewPoints[1], two[1]);
    for (size_t i = 2; i < 10; ++i) EXPECT_EQ(t.FViewPoints[i], first[i]) << i;

    const TStdTransformPoints kept = t.FViewPoints;
    // The NaN sits in the third point while view point 0 still holds (1, 2), so copying the valid
    // points before it would show up as a changed frame.
    const sFPos bad[4] = {{0, 0}, {10, 0}, {10, NAN}, {0, 10}};
    EXPECT_FALSE(t.setTransformPoints(bad, 4));
    EXPECT_FALSE(t.setTransformPoints(two, -1));
    EXPECT_EQ(t.FViewPoints, kept);
}

TEST(TransformSetPoints, TheFourCornersBringTheirMidpointsAndAnUnmovedAnchor) {
    TSelectTransform t(nullptr, 0, nullptr);
    ASSERT_TRUE(t.setFirstParam(sRect{0, 0, 10, 10}, transTargetLayer, mmAnisotropic, {32, 32}, 0));
    // The midpoints are means of neighbouring corners: top x is (2 + 12) / 2 = 7 and right y is (2
    // + 8) / 2 = 5.
    t.setTransformPoints({2, 2}, {12, 2}, {12, 8}, {2, 8});
    EXPECT_EQ(t.FViewPoints[mtTop], (sFPos{7, 2}));
    EXPECT_EQ(t.FViewPoints[mtRight], (sFPos{12, 5}));
    EXPECT_EQ(t.FViewPoints[mtBottom], (sFPos{7, 8}));
    EXPECT_EQ(t.FViewPoints[mtLeft], (sFPos{2, 5}));
    EXPECT_EQ(t.FViewPoints[mtCenter], (sFPos{7, 5}));
    EXPECT_EQ(t.FViewPoints[mtAnchor], (sFPos{7, 5}));
}
