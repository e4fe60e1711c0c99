// The pane windows' arithmetic, without a window: tab layout, hit map, drop
// zones, sizes and snapping.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "panes/DockLayout.h"

using namespace dock;

namespace {

TEST(DockTabs, LayoutOverlapsAndSqueezesRowsWiderThanTheStrip) {
    struct Case {
        const char* what;
        std::vector<TTabEntry> tabs;
        int32_t width;
        std::vector<int32_t> left;
    };
    const Case cases[] = {
        // 4, 55, 106, 157, 208 end at 259: 89 too wide for 170, step 22.25.
        {"five tabs squeezed", {{60}, {60}, {60}, {60}, {60}}, 200, {4, 33, 61, 90, 119}},
        {"three tabs fit", {{60}, {60}, {60}}, 200, {4, 55, 106}},
        {"one pane is never squeezed", {{300}}, 200, {4}},
        // A hidden pane takes no place but counts in the step (38 / 4).
        {"a hidden pane", {{60}, {60, false}, {60}, {60}, {60}}, 200, {4, 0, 45, 87, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(layoutTabs(c.tabs, c.width), c.left);
    }
}

TEST(DockTabs, SqueezedTabsFollowTheRoundedStepOfANaiveLayout) {
    // The same rule computed plainly, for rows of many widths.
    for (int32_t n = 2; n <= 7; ++n)
        for (int32_t w = 30; w <= 90; w += 7) {
            std::vector<TTabEntry> tabs(n, TTabEntry{w});
            const std::vector<int32_t> got = layoutTabs(tabs, 200);
            const int32_t end = 4 + n * (w - 9);
            const int32_t overflow = end - 170;
            for (int32_t k = 0; k < n; ++k) {
                int32_t want = 4 + k * (w - 9);
                if (overflow >= 0)
                    want -= static_cast<int32_t>(std::floor(k * (overflow / float(n - 1)) + 0.5f));
                EXPECT_EQ(got[k], want) << n << " tabs of " << w << ", tab " << k;
            }
            EXPECT_EQ(got[0], 4);
        }
}

TEST(DockTabs, TheTabDrawnLastWinsTheHitMap) {
    const std::vector<TTabEntry> tabs{{60}, {60}, {60}};
    const std::vector<int32_t> left = layoutTabs(tabs, 200); // 4, 55, 106
    std::vector<uint8_t> alpha(60 * 18, 255);
    alpha[0] = 0; // a transparent corner shows what lies below it
    struct Case {
        int32_t active;
        std::vector<int32_t> order;
        int32_t x, y, want;
    };
    const Case cases[] = {
        {1, {0, 2, 1}, 58, 5, 1},   // the active tab over its left neighbour
        {1, {0, 2, 1}, 110, 5, 1},  // and over its right one
        {0, {2, 1, 0}, 110, 5, 1},  // the tab nearer the active one wins
        {0, {2, 1, 0}, 58, 5, 0},   // the active one on top
        {2, {0, 1, 2}, 58, 5, 1},   // left of the active one: later from the left
        {1, {0, 2, 1}, 55, 1, 0},   // tab 1's transparent corner shows tab 0
        {1, {0, 2, 1}, 2, 5, -1},   // left of every tab
        {1, {0, 2, 1}, -50, 5, -1}, // clamped into the map
        {1, {0, 2, 1}, 500, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "active " << c.active << " at " << c.x);
        EXPECT_EQ(tabDrawOrder(tabs, c.active), c.order);
        TTabHitMap map;
        map.reset(200, 19);
        for (int32_t i : c.order) map.stamp(i, left[i], 1, 60, 18, alpha.data());
        EXPECT_EQ(map.tabIndexAt(c.x, c.y), c.want);
    }
}

TEST(DockTabs, StripsAndTheirArrow) {
    EXPECT_EQ(stripHeight(true), 19);
    EXPECT_EQ(stripHeight(false), 23);
    EXPECT_EQ(arrowRect(200, 19, true), boundsRect(181, 2, 17, 15));
    EXPECT_EQ(arrowRect(200, 23, false), boundsRect(181, 6, 17, 15));
}

// Two groups: group 0 (strip 19 + pane 96 = 115 high), group 1 below it
// (strip 23 + pane 96 = 119 high).
std::vector<TGroupMetrics> twoGroups() {
    TGroupMetrics g0;
    g0.validActive = g0.paneVisible = g0.paneDisplay = true;
    g0.first = true;
    g0.paneHeight = 96;
    g0.paneMinHeight = 50;
    TGroupMetrics g1 = g0;
    g1.first = false;
    g1.top = 115;
    return {g0, g1};
}

TEST(DockDrop, ZonesAlongAWindow) {
    const std::vector<TGroupMetrics> g = twoGroups();
    struct Case {
        int32_t y, index;
    };
    const Case cases[] = {
        {0, 2},    {15, 2},   // within 16 of the window's top: before group 0
        {16, 0},   {98, 0},   // a tab of group 0
        {99, 3},   {146, 3},  // 16 above to 32 below group 1's top: before group 1
        {147, 1},  {217, 1},  // a tab of group 1
        {218, -1}, {233, -1}, // the last group's bottom 16 pixels: after it
        {400, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(calcDockIndex(g, c.y), c.index) << "y " << c.y;
    EXPECT_EQ(calcDockIndex({}, 10), -1);
}

TEST(DockDrop, FeedbackRectangles) {
    const std::vector<TGroupMetrics> g = twoGroups();
    TDockRect r{1, 2, 3, 4};
    EXPECT_FALSE(calcDockRect({}, 0, r));
    EXPECT_EQ(r, (TDockRect{1, 2, 3, 4}));
    struct Case {
        int32_t index;
        TDockRect rect;
    };
    const Case cases[] = {
        {0, {0, 0, 200, 115}},   // group 0 and its pane
        {1, {0, 119, 200, 234}}, // below group 1's splitter band
        {2, {0, -4, 200, 4}},    // before group 0
        {3, {0, 113, 200, 121}}, // before group 1
        {-1, {0, 230, 200, 238}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(calcDockRect(g, c.index, r));
        EXPECT_EQ(r, c.rect) << "zone " << c.index;
    }
}

TEST(DockSizes, WindowLimitsFollowTheLastGroup) {
    std::vector<TGroupMetrics> g = twoGroups();
    EXPECT_EQ(calcClientHeight(g), 234);
    EXPECT_EQ(calcMinClientHeight(g), 115 + 23 + 50);
    EXPECT_EQ(calcMinClientWidth(g), kStripMinWidth);
    EXPECT_EQ(calcMaxClientHeight(g), 0); // the last pane has no maximum
    g[1].paneMaxHeight = 150;
    EXPECT_EQ(calcMaxClientHeight(g), 115 + 23 + 150);
    g[0].paneMaxHeight = 0;
    g[1].collapsed = true;
    g[1].paneVisible = false;
    EXPECT_EQ(calcClientHeight(g), 115 + 23);
    EXPECT_EQ(calcMinClientHeight(g), 115 + 23);
    EXPECT_EQ(calcMaxClientHeight(g), 115 + 23); // only its strip
    g[1].paneDisplay = false;
    EXPECT_EQ(calcMinClientHeight(g), 115);
    g[1].validActive = false;
    EXPECT_EQ(paneHeight(g[1]), 0);
    EXPECT_EQ(calcMaxClientHeight({}), 0);
}

TEST(DockSnap, MonitorEdges) {
    const TDockRect monitor{0, 0, 1920, 1080};
    struct Case {
        int32_t left, top, wantLeft, wantTop;
    };
    const Case cases[] = {
        {5, 300, 0, 300},                            // 5 right of the edge: onto it
        {9, 300, 9, 300},                            // 9: left alone
        {-6, 300, 0, 300},                           // beyond the edge: back onto it
        {1920 - 200 - 7, 1080 - 100 + 4, 1720, 980}, // right and bottom edges
    };
    for (const Case& c : cases) {
        TDockRect r = boundsRect(c.left, c.top, 200, 100);
        snapFloatRect(r, {monitor}, nullptr, {});
        EXPECT_EQ(r, boundsRect(c.wantLeft, c.wantTop, 200, 100)) << c.left << "," << c.top;
    }
}

TEST(DockSnap, BesideAnotherWindow) {
    const TDockRect other = boundsRect(100, 100, 200, 300); // right 300, bottom 400
    struct Case {
        const char* what;
        TDockRect from, want;
    };
    const Case cases[] = {
        {"a 6-pixel gap closes and the tops align", boundsRect(306, 105, 150, 150),
         boundsRect(300, 100, 150, 150)},
        {"tops too far apart stay", boundsRect(306, 120, 150, 150), boundsRect(300, 120, 150, 150)},
        {"from the left, bottoms align", boundsRect(100 - 150 - 4, 254, 150, 150),
         boundsRect(-50, 250, 150, 150)},
        {"below it, the left edges align", boundsRect(103, 405, 150, 150), boundsRect(100, 400, 150, 150)},
        {"out of reach", boundsRect(320, 105, 150, 150), boundsRect(320, 105, 150, 150)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDockRect r = c.from;
        snapFloatRect(r, {}, nullptr, {other});
        EXPECT_EQ(r, c.want);
        EXPECT_EQ(r.width(), c.from.width());
        EXPECT_EQ(r.height(), c.from.height());
    }
}

TEST(DockSnap, DistanceUsedOnTheScreenIsNotSpentTwice) {
    // Snapped 5 pixels onto the monitor's edge, the window has 3 left for a
    // neighbour: one 6 pixels away no longer pulls it.
    const TDockRect monitor{0, 0, 1920, 1080};
    const TDockRect client{0, 500, 1000, 900};
    TDockRect r = boundsRect(5, 100, 200, 100);
    snapFloatRect(r, {monitor}, &client, {boundsRect(206, 150, 100, 100)});
    EXPECT_EQ(r, boundsRect(0, 100, 200, 100));
    int32_t dx = 8, dy = 8;
    TDockRect s = boundsRect(5, 100, 200, 100);
    snapInside(s, monitor, dx, dy);
    EXPECT_EQ(dx, 3);
    EXPECT_EQ(dy, 8);
}

} // namespace
