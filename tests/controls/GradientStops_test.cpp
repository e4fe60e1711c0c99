// The stop rules of the gradient editor and its conversion to and from the
// gradient's stop group, without a window.
#include <gtest/gtest.h>

#include "controls/GradientStops.h"

namespace {

TColorPickerValue rgb(float r, float g, float b) {
    return rgbToPickerColor({r, g, b});
}

class Stops : public TGradientStops {
public:
    Stops() { setBarWidth(100); }
    int changes = 0, redraws = 0;
    void StopsChanged() override { ++redraws; }
    std::vector<float> positions() const {
        std::vector<float> v;
        for (int32_t i = 0; i < Count(); ++i) v.push_back(Stop(i).FPosition);
        return v;
    }
    std::vector<bool> joins() const {
        std::vector<bool> v;
        for (int32_t i = 0; i < Count(); ++i) v.push_back(Stop(i).FUnionRight);
        return v;
    }
};

TEST(GradientStops, NewEditorHoldsBlackToWhite) {
    Stops s;
    ASSERT_EQ(s.Count(), 2);
    EXPECT_EQ(s.DisplayColor(0).all, 0xFF000000u);
    EXPECT_EQ(s.DisplayColor(1).all, 0xFFFFFFFFu);
    EXPECT_EQ(s.Stop(0).FPosition, 0.0f);
    EXPECT_EQ(s.Stop(1).FPosition, 1.0f);
    EXPECT_EQ(s.Stop(0).FType, gepCustom);
}

TEST(GradientStops, AddedStopTakesItsNeighboursColourOrType) {
    Stops s;
    EXPECT_EQ(s.AddStop(true, 0.5f), 1);
    EXPECT_EQ(s.Stop(1).FType, gepCustom);
    EXPECT_EQ(s.DisplayColor(1).all, 0xFF808080u); // 0.5 -> Trunc(127.5 + 0.5)
    EXPECT_EQ(s.Stop(1).FOpaque, 1.0f);
    EXPECT_EQ(s.SelectIndex(), 1);

    // Between two foreground stops the new one follows the foreground too;
    // between a foreground and a custom stop it has its own colour.
    Stops t;
    t.Foreground = rgb(1, 0, 0);
    ASSERT_TRUE(t.SetType(gepForeground, 0));
    ASSERT_TRUE(t.SetType(gepForeground, 1));
    EXPECT_EQ(t.AddStop(false, 0.25f), 1);
    EXPECT_EQ(t.Stop(1).FType, gepForeground);
    EXPECT_EQ(t.DisplayColor(1).all, 0xFFFF0000u);
    ASSERT_TRUE(t.SetType(gepCustom, 2));
    EXPECT_EQ(t.AddStop(false, 0.75f), 2);
    EXPECT_EQ(t.Stop(2).FType, gepCustom);

    EXPECT_EQ(s.AddStop(false, 1.5f), -1);
    EXPECT_EQ(s.AddStop(false, -0.1f), -1);
}

TEST(GradientStops, MovesStayBetweenNeighbours) {
    Stops s;
    s.AddStop(false, 0.3f);
    s.AddStop(false, 0.6f);
    EXPECT_TRUE(s.SetPosition(0.9f, 1));
    EXPECT_EQ(s.Stop(1).FPosition, 0.6f);
    EXPECT_TRUE(s.SetPosition(-1.0f, 1));
    EXPECT_EQ(s.Stop(1).FPosition, 0.0f);
    // The ends never move.
    EXPECT_FALSE(s.SetPosition(0.5f, 0));
    EXPECT_FALSE(s.SetPosition(0.5f, 3));
    EXPECT_TRUE(s.MoveCenter(1));
    EXPECT_EQ(s.Stop(1).FPosition, 0.3f);
}

TEST(GradientStops, JoinedPairsMoveAndSelectTogether) {
    Stops s;
    s.AddStop(false, 0.25f);
    s.AddStop(false, 0.5f);
    s.AddStop(false, 0.75f);
    EXPECT_FALSE(s.CanUnionRight(0)); // an end stop
    EXPECT_FALSE(s.CanUnionRight(3)); // its right neighbour is the end
    ASSERT_TRUE(s.UnionRight(1));
    EXPECT_EQ(s.Stop(1).FPosition, 0.5f);
    EXPECT_EQ(s.GetUnion(1), geuRight);
    EXPECT_EQ(s.GetUnion(2), geuLeft);
    EXPECT_FALSE(s.CanUnionRight(3)); // would touch the pair
    s.setSelectIndex(2);
    EXPECT_EQ(s.SelectIndex(), 1);
    EXPECT_TRUE(s.SetPosition(0.6f, 2));
    EXPECT_EQ(s.Stop(1).FPosition, 0.6f);
    EXPECT_EQ(s.Stop(2).FPosition, 0.6f);
    EXPECT_TRUE(s.DisUnion(2));
    EXPECT_EQ(s.GetUnion(1), geuNone);
}

TEST(GradientStops, RemovalTakesThePartnerAndSparesTheEnds) {
    Stops s;
    s.AddStop(false, 0.25f);
    s.AddStop(false, 0.5f);
    s.AddStop(false, 0.75f);
    s.UnionLeft(3); // stops 2 and 3 joined at 0.5
    ASSERT_EQ(s.GetUnion(2), geuRight);
    EXPECT_TRUE(s.RemoveStop(3));
    EXPECT_EQ(s.positions(), (std::vector<float>{0, 0.25f, 1}));
    EXPECT_EQ(s.SelectIndex(), 1);
    EXPECT_FALSE(s.RemoveStop(0));
    EXPECT_FALSE(s.RemoveStop(2));
    EXPECT_EQ(s.Count(), 3);
}

TEST(GradientStops, SplitAddsEvenlySpacedStops) {
    Stops s;
    s.AddStop(false, 0.4f);
    ASSERT_TRUE(s.Split(1, 3));
    ASSERT_EQ(s.Count(), 5);
    EXPECT_FLOAT_EQ(s.Stop(2).FPosition, 0.4f + 0.6f / 3);
    EXPECT_FLOAT_EQ(s.Stop(3).FPosition, 0.4f + 0.6f * 2 / 3);
    // Across a pair the span starts after the partner.
    Stops t;
    t.AddStop(false, 0.5f);
    t.AddStop(false, 0.5f);
    ASSERT_TRUE(t.UnionRight(1));
    ASSERT_TRUE(t.Split(1, 2));
    EXPECT_EQ(t.positions(), (std::vector<float>{0, 0.5f, 0.5f, 0.75f, 1}));
    // The capacity bounds a split.
    t.setCapacity(7);
    EXPECT_TRUE(t.CanSplit(0, 2));
    EXPECT_FALSE(t.CanSplit(0, 3));
    EXPECT_FALSE(t.Split(0, 3));
    EXPECT_FALSE(t.CanSplit(4, 2)); // nothing after the last stop
    EXPECT_EQ(t.Count(), 5);
}

TEST(GradientStops, FlipTwiceRestoresStopsAndJoins) {
    Stops s;
    // Binary fractions, so that 1 - (1 - p) is p again.
    s.AddStop(false, 0.25f);
    s.AddStop(false, 0.5f);
    s.AddStop(false, 0.5f);
    s.AddStop(false, 0.875f);
    ASSERT_TRUE(s.UnionRight(2));
    ASSERT_TRUE(s.SetColor(rgb(1, 0, 0), 1));
    s.setSelectIndex(1);
    const auto pos = s.positions();
    const auto joins = s.joins();
    ASSERT_TRUE(s.FlipPosition());
    EXPECT_EQ(s.DisplayColor(4).all, 0xFFFF0000u);
    EXPECT_EQ(s.DisplayColor(0).all, 0xFFFFFFFFu); // the ends swapped colours
    EXPECT_EQ(s.Stop(0).FPosition, 0.0f);
    EXPECT_EQ(s.GetUnion(2), geuRight); // the pair is joined from its new first stop
    EXPECT_EQ(s.SelectIndex(), 4);
    ASSERT_TRUE(s.FlipPosition());
    EXPECT_EQ(s.positions(), pos);
    EXPECT_EQ(s.joins(), joins);
    EXPECT_EQ(s.DisplayColor(1).all, 0xFFFF0000u);
    EXPECT_EQ(s.SelectIndex(), 1);
}

TEST(GradientStops, ColoursCopyAndExchange) {
    Stops s;
    ASSERT_TRUE(s.SetOpaque(0.5f, 0));
    ASSERT_TRUE(s.ExchangeColor(0, 1));
    EXPECT_EQ(s.DisplayColor(0).all, 0xFFFFFFFFu);
    EXPECT_EQ(s.DisplayColor(1).all, 0x80000000u);
    ASSERT_TRUE(s.CopyColor(0, 1));
    EXPECT_EQ(s.DisplayColor(0).all, 0x80000000u);
    EXPECT_FALSE(s.CopyColor(0, 5));
    // A typed stop refuses its own colour.
    ASSERT_TRUE(s.SetType(gepBackground, 1));
    EXPECT_FALSE(s.SetColor(rgb(1, 0, 0), 1));
    // Setting the current opacity changes nothing and tells nobody.
    int fired = 0;
    s.OnChange = [&] { ++fired; };
    EXPECT_TRUE(s.SetOpaque(0.5f, 0));
    EXPECT_EQ(fired, 0);
}

TEST(GradientStops, NearestAndCommandFollowTheMarkers) {
    Stops s; // bar 100 wide; markers at 0 and 100, offset 7
    EXPECT_EQ(s.GetCommandType(7 + 7), gecSelect);
    EXPECT_EQ(s.GetCommandType(7 + 8), gecAdd);
    EXPECT_EQ(s.GetNearestIndex(7), 0);
    EXPECT_EQ(s.GetNearestIndex(7 + 50), 0); // ties go left
    EXPECT_EQ(s.GetNearestIndex(7 + 51), 1);
    EXPECT_EQ(s.GetNearestIndex(7 + 100), 1);
}

// A group built by hand from the record layout: black foreground at 0, a
// joined pair of half-transparent red and own blue at 0.5, white background at 1.
void buildGroup(CColorSlotGroup& g) {
    auto rec = [](int32_t id, uint32_t col, uint8_t opaque, int32_t width, bool joined) {
        sCRSlot s{};
        s.enable = 1;
        s.used = 1;
        s.union_ = joined ? 0 : 1;
        s.opaque = opaque;
        s.id = id;
        s.col = col;
        s.width = width;
        s.rate = 65536;
        return s;
    };
    g.setColor(0, rec(0, 0x00000000u, 255, 32768, false));
    g.setColor(1, rec(1, 0xFF0000FFu, 128, 0, true));
    g.setColor(2, rec(2, 0xFFFF0000u, 255, 32768, false));
    g.setColor(3, rec(3, 0x01FFFFFFu, 255, -65536, false));
    ASSERT_TRUE(g.refresh());
}

TEST(GradientStops, StopGroupRoundTrip) {
    CColorSlotGroup g(4);
    buildGroup(g);
    Stops s;
    ASSERT_TRUE(s.SetColorSlotGroup(g));
    ASSERT_EQ(s.Count(), 4);
    EXPECT_EQ(s.Stop(0).FType, gepForeground);
    EXPECT_EQ(s.Stop(3).FType, gepBackground);
    EXPECT_EQ(s.positions(), (std::vector<float>{0, 0.5f, 0.5f, 1}));
    EXPECT_EQ(s.GetUnion(1), geuRight);
    EXPECT_EQ(s.DisplayColor(1).all, 0x80FF0000u);

    CColorSlotGroup back(4);
    ASSERT_TRUE(s.GetColorSlotGroup(back));
    EXPECT_TRUE(back.compare(g));
    const sCRSlot* a = nullptr;
    const sCRSlot* b = nullptr;
    uint32_t na = 0, nb = 0;
    ASSERT_TRUE(g.getSlotImage(a, na));
    ASSERT_TRUE(back.getSlotImage(b, nb));
    ASSERT_EQ(na, nb);
    EXPECT_EQ(0, memcmp(a, b, na));

    // And the editor's stops come back unchanged through a group.
    Stops again;
    ASSERT_TRUE(again.SetColorSlotGroup(back));
    EXPECT_EQ(again.positions(), s.positions());
    EXPECT_EQ(again.joins(), s.joins());
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(again.DisplayColor(i).all, s.DisplayColor(i).all);
}

TEST(GradientStops, EmptyGroupGivesTheDefaultPair) {
    Stops s;
    s.AddStop(false, 0.5f);
    CColorSlotGroup empty(4);
    EXPECT_FALSE(s.SetColorSlotGroup(empty));
    ASSERT_EQ(s.Count(), 2);
    EXPECT_EQ(s.DisplayColor(0).all, 0xFF000000u);
    EXPECT_EQ(s.DisplayColor(1).all, 0xFFFFFFFFu);
}

} // namespace
