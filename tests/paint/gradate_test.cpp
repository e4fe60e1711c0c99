// Gradients: the stop layout, the colour lookup, each gradient form against a
// naive per-pixel formula written here from the rules, the gradient painted
// through coverage, and the stop editing operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "image/colorSpace.h"
#include "image/pixelOps.h"
#include "paint/gradate.h"

namespace {

// The low byte is red and the top byte is the colour's kind, not an alpha. With the default kind,
// rgb(1, 2, 3) is 0xFF030201, because crkOwn is 255, as the record bytes checked below show.
constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t kind = crkOwn) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(kind) << 24);
}
// Swaps the kind byte for alpha 255, so that a colour given to a stop can be compared with a
// looked-up colour, whose top byte is opacity.
constexpr uint32_t opaque(uint32_t c) {
    return (c & 0x00FFFFFFu) | 0xFF000000u;
}

struct Stop {
    uint32_t col;
    uint8_t op;
    // A relative weight, not a length: it sizes the span from this stop to the next one. The last
    // stop starts no span, so its width has no effect on the layout.
    int32_t width;
};

// refresh() comes last because positions are derived from the finished set of widths. A failed
// ASSERT here returns from this helper alone; the calling test runs on.
void fill(CColorSlotGroup& g, const std::vector<Stop>& stops) {
    for (size_t i = 0; i < stops.size(); ++i)
        ASSERT_TRUE(g.setColor(int32_t(i), stops[i].col, stops[i].op, stops[i].width));
    ASSERT_TRUE(g.refresh());
}

// ---- the naive model ----

// The stops' positions and the colour at a 16.16 position, from the rules:
// spans in proportion to the widths (all but the last stop's), each byte
// mixed as a + floor((b - a) * t / 65536).
struct NaiveStops {
    std::vector<Stop> stops;

    // The opacity takes the place of the kind byte, so at() can mix all four bytes in one loop.
    uint32_t colorOf(size_t i) const { return (stops[i].col & 0xFFFFFFu) | (uint32_t(stops[i].op) << 24); }

    uint32_t at(int32_t f) const {
        // Needs at least one stop. A single stop has no span, so its colour holds at any position.
        if (stops.size() < 2 || f <= 0) return colorOf(0);
        if (f >= 65536) return colorOf(stops.size() - 1);
        // Summed as double, so large widths cannot overflow the model.
        double sum = 0;
        for (size_t i = 0; i + 1 < stops.size(); ++i) sum += stops[i].width;
        long long left = 0;
        for (size_t i = 0; i + 1 < stops.size(); ++i) {
            const long long rate = std::llrint(double(stops[i].width) * 65536.0 / sum);
            // left < f holds at the start of each turn, so a span of rate 0 cannot be chosen and
            // the division below never meets a zero rate. A position on a border belongs to the
            // span that ends there: with widths 3, 5, 0, 7, position 24576 is the end of the first
            // span, with t = 65536.
            if (left + rate >= f) {
                const long long t = std::llrint(double(f - left) * 65536.0 / double(rate));
                uint32_t out = 0;
                for (int sh = 0; sh < 32; sh += 8) {
                    const long long a = (colorOf(i) >> sh) & 255, b = (colorOf(i + 1) >> sh) & 255;
                    const long long d = (b - a) * t;
                    // Integer division truncates towards zero, so a falling byte needs its
                    // magnitude rounded up to get a floor. From 200 to 100 with t = 1, d is -100
                    // and q is -1, which gives 199; plain division would leave 200.
                    const long long q = d >= 0 ? d / 65536 : -((-d + 65535) / 65536);
                    out |= uint32_t(a + q) << sh;
                }
                return out;
            }
            left += rate;
        }
        // Reached when rounded rates add up to less than 65536. Seven equal spans get 9362 each
        // and end at 65534, so position 65535 lies in none of them.
        return colorOf(stops.size() - 1);
    }
};

// The fraction along a gradient at a pixel, from the rules, in doubles.
double naiveFraction(eGradType type, eGradMap map, eGradRep rep, int count, double sx, double sy, double ex,
                     double ey, bool gradeSetFirst, double px, double py) {
    const double vx = ex - sx, vy = ey - sy;
    const double dx = px - sx, dy = py - sy;
    // Angles are in turns, from 0 up to 1. The x == 0 case matters at the start point itself: for
    // (0, 0) it gives a quarter turn, where atan2 would give 0.
    const auto angleOf = [](double x, double y) {
        if (x == 0) return y >= 0 ? 0.25 : 0.75;
        double a = std::atan2(y, x) / 6.283185307179586;
        return a < 0 ? a + 1 : a;
    };
    double t = 0;
    if (type == gtLinear) {
        // The projection onto the start-to-end vector: 0 at the start, 1 at the end, negative
        // behind the start. The two points must differ, or this divides by zero.
        t = (vx * dx + vy * dy) / (vx * vx + vy * vy);
    } else if (type == gtRot) {
        // Both angles lie between 0 and 1, so the difference may be negative and is wrapped by
        // whole turns to measure from the ray through the end point.
        t = angleOf(dx, dy) - angleOf(vx, vy);
        while (t < 0) t += 1;
        while (t > 1) t -= 1;
        // Each of the count sectors runs through the whole gradient. With count 4, a quarter turn
        // gives 0.25 * 4 = 1, which truncation brings back to 0. The repeat mode plays no part in
        // this form.
        t = t * count;
        t -= std::trunc(t);
    } else {
        // With the points set before the type, both axes share the larger extent, which makes
        // circles. For a direction of (40, 18) both radii are 40.
        double ux = std::max(std::fabs(vx), std::fabs(vy)), uy = ux;
        // With the type set first, each axis has its own radius, 40 and 18 in the same example,
        // which makes ellipses. A zero extent borrows the other axis's value, so a vertical
        // direction still has a usable x radius. Signs vanish in the squares.
        if (gradeSetFirst) {
            ux = vx != 0 ? vx : vy;
            uy = vy != 0 ? vy : vx;
        }
        t = std::sqrt((dx / ux) * (dx / ux) + (dy / uy) * (dy / uy));
    }
    if (type != gtRot) {
        // Endless repeats on both sides of the start: -0.3 becomes 0.7. The edges differ, as t = 1
        // folds to 0 but t = -1 gives 1. In the counted mode a t outside 0 to count is left as it
        // is, and the clamp in toPos() turns it into the first or last stop.
        if (rep == grEndless)
            t = t >= 0 ? t - std::trunc(t) : 1 - (-t - std::trunc(-t));
        else if (t > 0 && t < count)
            t -= std::trunc(t);
    }
    // Runs up to the last stop at 0.5 and back: 0.3 becomes 0.6 and 0.75 becomes 0.5. From 1 on
    // the result is 0, so pixels past the end take the first stop rather than the last. This must
    // follow the folding above, which brings t into one period first.
    if (map == gmReturn) t = t <= 0 ? 0 : t <= 0.5 ? 2 * t : t < 1 ? 2 * (1 - t) : 0;
    return t;
}

// Rounds to the nearest position rather than truncating: 0.6 is 39321.6 and becomes 39322.
int32_t toPos(double t) {
    const double v = t * 65536;
    return v <= 0 ? 0 : v >= 65536 ? 65536 : int32_t(std::nearbyint(v));
}

// The counted widths are 3 + 5 + 0 = 8. The zero width puts the last two stops at one position, so
// the colour jumps there, and the differing opacities make the top byte mix as well.
const std::vector<Stop> kFourStops = {
    {rgb(255, 0, 0), 255, 3}, {rgb(0, 200, 40), 128, 5}, {rgb(10, 20, 250), 255, 0}, {rgb(90, 90, 90), 0, 7}};

// ---------------------------------------------------------------------------
// The record and the layout

TEST(GradStops, RecordLayoutIsTheStoredOne) {
    EXPECT_EQ(offsetof(sCRSlot, opaque), 3u);
    EXPECT_EQ(offsetof(sCRSlot, id), 4u);
    EXPECT_EQ(offsetof(sCRSlot, col), 8u);
    EXPECT_EQ(offsetof(sCRSlot, width), 12u);
    EXPECT_EQ(offsetof(sCRSlot, left), 16u);
    EXPECT_EQ(offsetof(sCRSlot, rate), 20u);
    CColorSlotGroup g(4);
    fill(g, {{rgb(1, 2, 3), 200, 65536}, {rgb(4, 5, 6), 255, 65536}});
    const sCRSlot* addr = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(g.getSlotImage(addr, size));
    // Two records of 24 bytes each, with no header before them.
    ASSERT_EQ(size, 48u);
    // Stop 0 as its bytes: enable, used, union, opaque, id 0, R G B kind,
    // width 65536, left 0, rate 65536.
    const uint8_t want[24] = {1, 1, 1, 200, 0, 0, 0, 0, 1, 2, 3, 255, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    // Numbers wider than a byte are stored low byte first, so 0, 0, 1, 0 is 65536.
    EXPECT_EQ(std::memcmp(addr, want, 24), 0);
    EXPECT_EQ(addr[1].left, 65536);
    // The last stop keeps its width of 65536, yet its rate is 0 because no span begins there.
    EXPECT_EQ(addr[1].rate, 0);
}

TEST(GradStops, RefreshLaysOutTheSpansByWidth) {
    CColorSlotGroup g(4);
    fill(g, kFourStops);
    // 3 + 5 + 0; the last stop's 7 is left out.
    EXPECT_EQ(g.widthSum, 8);
    EXPECT_EQ(g.enbNum, 4);
    // 3/8 and 5/8 of 65536; the zero-width stop and the last share 65536.
    EXPECT_EQ(g.getSlot(0)->left, 0);
    EXPECT_EQ(g.getSlot(0)->rate, 24576);
    EXPECT_EQ(g.getSlot(1)->left, 24576);
    EXPECT_EQ(g.getSlot(1)->rate, 40960);
    EXPECT_EQ(g.getSlot(2)->left, 65536);
    EXPECT_EQ(g.getSlot(2)->rate, 0);
    EXPECT_EQ(g.getSlot(3)->left, 65536);
    EXPECT_TRUE(g.isPacked());
}

TEST(GradStops, RefreshRefusesGroupsWithoutALength) {
    struct Case {
        const char* what;
        std::vector<Stop> stops;
    };
    // The last width is not counted, so the 9 cannot rescue the first case. The second sums to -5
    // + 2 = -3, and the third to INT32_MAX + 5, which does not fit in 32 bits.
    const Case cases[] = {
        {"widths sum to 0", {{rgb(0, 0, 0), 255, 0}, {rgb(1, 1, 1), 255, 9}}},
        {"widths sum below 0", {{rgb(0, 0, 0), 255, -5}, {rgb(1, 1, 1), 255, 2}, {rgb(2, 2, 2), 255, 1}}},
        {"widths beyond 32 bits",
         {{rgb(0, 0, 0), 255, INT32_MAX}, {rgb(1, 1, 1), 255, 5}, {rgb(2, 2, 2), 255, 1}}},
    };
    for (const Case& c : cases) {
        CColorSlotGroup g(4);
        // Results are not asserted here, since the refusal under test is the one from refresh().
        for (size_t i = 0; i < c.stops.size(); ++i)
            g.setColor(int32_t(i), c.stops[i].col, c.stops[i].op, c.stops[i].width);
        EXPECT_FALSE(g.refresh()) << c.what;
        EXPECT_EQ(g.widthSum, 0) << c.what;
        EXPECT_FALSE(g.isRefreshed()) << c.what;
    }
    // A group without any stop is refused too.
    CColorSlotGroup none(4);
    EXPECT_FALSE(none.refresh());
}

TEST(GradStops, GroupsHoldAtMostTheRecordLimit) {
    CColorSlotGroup g(4);
    EXPECT_TRUE(g.setColor(CRSLOT_MAX_RECORDS - 1, rgb(1, 1, 1), 255, 1));
    EXPECT_FALSE(g.setColor(CRSLOT_MAX_RECORDS, rgb(1, 1, 1), 255, 1));
    EXPECT_FALSE(g.setColor(-1, rgb(1, 1, 1), 255, 1));
    // The refused indexes must leave the highest used index as it was.
    EXPECT_EQ(g.slotMaxIdx, CRSLOT_MAX_RECORDS - 1);
}

// ---------------------------------------------------------------------------
// The colour lookup

TEST(GradStops, ColourLookupMatchesTheNaiveModelEverywhere) {
    CColorSlotGroup g(4);
    fill(g, kFourStops);
    const NaiveStops naive{kFourStops};
    // Starts below 0 and ends above 65536 to cover both clamps, and visits each position between,
    // including the span border at 24576.
    for (int32_t f = -3; f <= 65539; ++f) ASSERT_EQ(g.getColor(f), naive.at(f)) << f;
}

TEST(GradStops, MixingFloorsTowardsTheFirstColour) {
    CColorSlotGroup g(4);
    fill(g, {{rgb(200, 200, 200), 200, 1}, {rgb(100, 100, 100), 100, 1}});
    EXPECT_EQ(g.getColor(32768), 0x96969696u); // 150 in every byte
    // The exact value is just under 200, and the floor takes it to 199. Truncating the negative
    // step would give 200 instead.
    EXPECT_EQ(g.getColor(1), 0xC7C7C7C7u);     // 199
    EXPECT_EQ(g.getColor(0), 0xC8C8C8C8u);
    EXPECT_EQ(g.getColor(-7), 0xC8C8C8C8u);
    EXPECT_EQ(g.getColor(65536), 0x64646464u);
    EXPECT_EQ(g.getColor(1 << 30), 0x64646464u);
}

TEST(GradStops, OneStopIsFlat) {
    CColorSlotGroup g(4);
    // With one stop there is no width sum to form, yet refresh() must succeed, unlike a two-stop
    // group whose sum is 0.
    fill(g, {{rgb(7, 8, 9), 77, 123}});
    EXPECT_EQ(g.enbNum, 1);
    for (int32_t f : {-1, 0, 100, 65536, 70000})
        EXPECT_EQ(g.getColor(f), (rgb(7, 8, 9) & 0xFFFFFFu) | (77u << 24));
}

TEST(GradStops, ForegroundAndBackgroundStopsFollowTheColours) {
    CColorSlotGroup g(4);
    fill(g, {{rgb(0, 0, 0, crkForeground), 255, 1},
             {rgb(0, 0, 0, crkBackground), 255, 1},
             {rgb(5, 6, 7), 255, 1}});
    // The foreground comes first, then the background. Both are passed with kind 0, but each stop
    // must keep its own kind byte, or a later change of colours could no longer find it.
    ASSERT_TRUE(g.setColors(rgb(10, 20, 30, 0), rgb(40, 50, 60, 0)));
    EXPECT_EQ(g.getSlot(0)->col, rgb(10, 20, 30, crkForeground));
    EXPECT_EQ(g.getSlot(1)->col, rgb(40, 50, 60, crkBackground));
    EXPECT_EQ(g.getSlot(2)->col, rgb(5, 6, 7));
}

TEST(GradStops, CompareSeesEveryStoredByte) {
    CColorSlotGroup a(4), b(4);
    fill(a, kFourStops);
    fill(b, kFourStops);
    EXPECT_TRUE(a.compare(b));
    b.getSlot(1)->union_ = 0;
    EXPECT_FALSE(a.compare(b));
    // Restored before the id is changed, so the next mismatch can come from the id alone.
    b.getSlot(1)->union_ = a.getSlot(1)->union_;
    b.getSlot(2)->id = 99;
    EXPECT_FALSE(a.compare(b));
}

// A group copied over one with more stops holds the source's stops only,
// and renders like it.
TEST(GradStops, CopyAllLeavesNoStopOfTheDestinationBehind) {
    CColorSlotGroup src(4), dst(4);
    fill(src, {{rgb(1, 1, 1), 255, 1}, {rgb(2, 2, 2), 255, 1}});
    src.setName("two");
    fill(dst, kFourStops);
    ASSERT_TRUE(src.CopyAll(&dst));
    EXPECT_EQ(dst.slotMaxIdx, 1);
    EXPECT_EQ(dst.getName(), "two");
    EXPECT_TRUE(src.compare(dst));
    for (int32_t f = 0; f <= 65536; f += 4096) EXPECT_EQ(dst.getColor(f), src.getColor(f));
    EXPECT_FALSE(src.CopyAll(nullptr));
    // Index 0 stays unused here, so the group has a gap and CopyAll must refuse it.
    CColorSlotGroup unpacked(4);
    unpacked.setColor(1, rgb(3, 3, 3), 255, 1);
    unpacked.setColor(2, rgb(3, 3, 3), 255, 1);
    unpacked.refresh();
    EXPECT_FALSE(unpacked.CopyAll(&dst));
}

TEST(GradStops, MakePackedKeepsOnlyTheStops) {
    CColorSlotGroup g(4);
    g.setColor(1, rgb(10, 0, 0), 255, 1);
    g.setColor(3, rgb(0, 10, 0), 255, 1);
    ASSERT_TRUE(g.refresh());
    EXPECT_FALSE(g.isPacked());
    // The caller owns the returned group. Stops 1 and 3 move to indexes 0 and 1 in the same order,
    // while g itself keeps its gap.
    std::unique_ptr<CColorSlotGroup> p(g.makePacked());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isPacked());
    EXPECT_EQ(p->slotMaxIdx, 1);
    EXPECT_EQ(p->getSlot(1)->col, rgb(0, 10, 0));
}

// ---------------------------------------------------------------------------
// Stop editing

TEST(GradStops, InsertAndDeleteSplitAndJoinSpans) {
    CColorSlotGroup g(4);
    fill(g, {{rgb(0, 0, 0), 255, 65536}, {rgb(255, 255, 255), 255, 65536}});
    // Cuts the single span of 65536 at 16384, and the old last stop moves up to index 2.
    ASSERT_TRUE(g.InsertSlot(1, 16384, false, rgb(9, 9, 9)));
    EXPECT_EQ(g.enbNum, 3);
    EXPECT_EQ(g.getSlot(1)->left, 16384);
    EXPECT_EQ(g.getSlot(1)->col, rgb(9, 9, 9));
    EXPECT_EQ(g.getColor(16384), opaque(rgb(9, 9, 9)));
    // 16000 is 384 away from stop 1 but 16000 from stop 0; 4000 is nearer to stop 0.
    EXPECT_EQ(g.getNearIdx_Pos(16000), 1);
    EXPECT_EQ(g.getNearIdx_Pos(4000), 0);
    int32_t a = 0, b = 0;
    // The stops lie at 0, 16384 and 65536, so this range holds stops 1 and 2. A range between two
    // stops holds none and reports failure, with -1 in the first index.
    EXPECT_TRUE(g.getIdxRange(10000, 70000, a, b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_FALSE(g.getIdxRange(20000, 30000, a, b));
    EXPECT_EQ(a, -1);

    // The two end stops cannot be deleted; an inner one can, and the stops after it move down.
    EXPECT_FALSE(g.DeleteSlot(0));
    EXPECT_FALSE(g.DeleteSlot(2));
    ASSERT_TRUE(g.DeleteSlot(1));
    EXPECT_EQ(g.enbNum, 2);
    EXPECT_EQ(g.slotMaxIdx, 1);
    // With the inner stop gone the middle is 127.5 again, floored to 0x7F.
    EXPECT_EQ(g.getColor(32768), 0xFF7F7F7Fu);
}

// ---------------------------------------------------------------------------
// The renderer against the naive formula

struct FormCase {
    eGradType type;
    eGradMap map;
    eGradRep rep;
    int count;
};

TEST(Gradation, EachFormMatchesTheNaiveFormulaPixelForPixel) {
    CColorSlotGroup g(4);
    fill(g, kFourStops);
    const NaiveStops naive{kFourStops};
    const FormCase forms[] = {
        {gtLinear, gmNormal, grTimes, 1},   {gtLinear, gmReturn, grTimes, 3},
        {gtLinear, gmNormal, grEndless, 1}, {gtRot, gmNormal, grTimes, 1},
        {gtRot, gmReturn, grTimes, 4},      {gtRot, gmNormal, grEndless, 2},
        {gtGrade, gmNormal, grTimes, 2},    {gtGrade, gmReturn, grEndless, 1},
    };
    // 16.16 points with fractions; the second pair has a vertical direction.
    const sPos points[][2] = {{{10 << 16, 12 << 16}, {50 << 16, 30 << 16}},
                              {{(31 << 16) + 0x8000, 20 << 16}, {(31 << 16) + 0x8000, 5 << 16}}};
    for (const FormCase& fc : forms) {
        for (const auto& pp : points) {
            // Both call orders are drawn because the order decides between circles and ellipses in
            // the gtGrade form.
            for (bool typeFirst : {false, true}) {
                CGradation grad(&g);
                if (typeFirst) {
                    ASSERT_TRUE(grad.setGradType(fc.type, fc.map, fc.rep, fc.count));
                    grad.setPos(pp[0], pp[1]);
                } else {
                    grad.setPos(pp[0], pp[1]);
                    ASSERT_TRUE(grad.setGradType(fc.type, fc.map, fc.rep, fc.count));
                }
                TMTC img(64, 48);
                ASSERT_TRUE(grad.drawGradation(img, sBox{0, 0, 64, 48}));
                // Counted rather than asserted for each pixel, so a broken form gives one message
                // naming its settings.
                int mismatches = 0;
                for (int y = 0; y < 48; ++y)
                    for (int x = 0; x < 64; ++x) {
                        // The pixel's whole coordinates are used as the sample point, without a
                        // half-pixel offset. The first pair starts exactly on a pixel, which
                        // brings in the angle rule for (0, 0).
                        const double t = naiveFraction(fc.type, fc.map, fc.rep, fc.count, pp[0].x / 65536.0,
                                                       pp[0].y / 65536.0, pp[1].x / 65536.0,
                                                       pp[1].y / 65536.0, typeFirst, x, y);
                        // Lookups return RGBA but the image stores BGRA, so the expected colour is
                        // converted before comparing.
                        const uint32_t want = rgbaToBGRA(naive.at(toPos(t)));
                        if (img.getColor(x, y) != want) ++mismatches;
                    }
                EXPECT_EQ(mismatches, 0)
                    << "type " << int(fc.type) << " map " << int(fc.map) << " rep " << int(fc.rep)
                    << " count " << fc.count << " typeFirst " << typeFirst;
            }
        }
    }
}

// The built-in gradient of six stops renders three flat bands of a third.
TEST(Gradation, ZeroWidthStopsMakeThreeFlatBands) {
    CColorSlotGroup g(8);
    const uint32_t B = rgb(0, 0, 255), G = rgb(0, 255, 0), R = rgb(255, 0, 0);
    // The first five widths add up to 65536, so each width is also its span's length. Two stops of
    // one colour make a flat span, and the zero width after it makes a hard edge instead of a
    // blend.
    fill(g, {{B, 255, 21845}, {B, 255, 0}, {G, 255, 21845}, {G, 255, 0}, {R, 255, 21846}, {R, 255, 65536}});
    CGradation grad(sPos{0, 0}, sPos{300 << 16, 0}, &g);
    TMTC img(300, 2);
    ASSERT_TRUE(grad.drawGradation(img, sBox{0, 0, 300, 2}));
    std::vector<uint32_t> row;
    for (int x = 0; x < 300; ++x) row.push_back(img.getColor(x, 1));
    for (int x = 0; x < 300; ++x) {
        // Position 21845 (x = 100) still ends the first span; 43691 (x =
        // 200) lies past the second.
        const uint32_t want = x <= 100 ? B : x < 200 ? G : R;
        ASSERT_EQ(row[size_t(x)], rgbaToBGRA(opaque(want))) << x;
    }
}

TEST(Gradation, RepeatAndReturnAtTheirEdges) {
    CColorSlotGroup g(4);
    fill(g, {{rgb(0, 0, 0), 255, 1}, {rgb(200, 100, 50), 255, 1}});
    // One unit is 10 pixels along x from x = 0.
    CGradation grad(sPos{0, 0}, sPos{10 << 16, 0}, &g);
    ASSERT_TRUE(grad.setGradType(gtLinear, gmNormal, grTimes, 3));
    EXPECT_EQ(grad.getColor(15, 0), g.getColor(32768)); // t 1.5 -> 0.5
    EXPECT_EQ(grad.getColor(32, 0), g.getColor(65536)); // t 3.2 -> last stop
    EXPECT_EQ(grad.getColor(-5, 0), g.getColor(0));     // t -0.5 -> first stop
    ASSERT_TRUE(grad.setGradType(gtLinear, gmReturn, grTimes, 1));
    EXPECT_EQ(grad.getColor(12, 0), g.getColor(0)); // past the end: first stop
    // Half way is the turning point of the return map, so the last stop appears at t = 0.5.
    EXPECT_EQ(grad.getColor(5, 0), g.getColor(65536));
    // The direction has no y part, so y = 7 changes nothing.
    EXPECT_EQ(grad.getColor(3, 7), g.getColor(39322)); // t 0.3 -> 0.6
}

TEST(Gradation, RotaryCountFourRepeatsAroundTheStart) {
    CColorSlotGroup g(4);
    fill(g, {{rgb(0, 0, 0), 255, 1}, {rgb(255, 255, 255), 255, 1}});
    CGradation grad(sPos{20 << 16, 20 << 16}, sPos{30 << 16, 20 << 16}, &g);
    ASSERT_TRUE(grad.setGradType(gtRot, gmNormal, grTimes, 4));
    // The ray through the end point has t = 0.
    for (int x = 21; x < 40; ++x) EXPECT_EQ(grad.getColor(x, 20), g.getColor(0)) << x;
    // A quarter turn on, the same colour again; eight steps in a quarter
    // turn give eight different colours.
    const int offsets[][2] = {{7, 2}, {5, 5}, {2, 9}, {9, 4}};
    for (const auto& o : offsets) {
        const uint32_t c = grad.getColor(20 + o[0], 20 + o[1]);
        // (x, y) becomes (-y, x), a quarter turn about the start point; the next two lines go on
        // by another quarter each.
        EXPECT_EQ(grad.getColor(20 - o[1], 20 + o[0]), c);
        EXPECT_EQ(grad.getColor(20 - o[0], 20 - o[1]), c);
        EXPECT_EQ(grad.getColor(20 + o[1], 20 - o[0]), c);
    }
    std::set<uint32_t> seen;
    for (int k = 0; k < 8; ++k) {
        // The half step keeps the samples away from the seam at the sector's edge, where rounding
        // could pick either end of the gradient.
        const double a = (k + 0.5) / 8.0 * 1.5707963267948966;
        seen.insert(grad.getColor(sFPos{20.0f + float(100 * std::cos(a)), 20.0f + float(100 * std::sin(a))}));
    }
    EXPECT_EQ(seen.size(), 8u);
}

TEST(Gradation, RejectedKindsChangeNothing) {
    CColorSlotGroup g(4);
    fill(g, kFourStops);
    CGradation grad(sPos{0, 0}, sPos{40 << 16, 0}, &g);
    ASSERT_TRUE(grad.setGradType(gtLinear, gmReturn, grTimes, 2));
    const uint32_t before = grad.getColor(13, 4);
    // Each of these four calls has a single bad argument. The valid ones beside it must not be
    // stored either: this call passes gmNormal, yet gmReturn has to remain.
    EXPECT_FALSE(grad.setGradType(gtLinear, gmNormal, grTimes, 0));
    EXPECT_FALSE(grad.setGradType(3, gmNormal, grTimes, 1));
    EXPECT_FALSE(grad.setGradType(gtRot, 2, grTimes, 1));
    EXPECT_FALSE(grad.setGradType(gtRot, gmNormal, 2, 1));
    EXPECT_EQ(grad.getGradAttr().gradRepCnt, 2);
    EXPECT_EQ(grad.getGradAttr().gradMap, gmReturn);
    EXPECT_EQ(grad.getColor(13, 4), before);
}

// Start and end at one point (a replayed event can carry them) give the
// first stop everywhere for the linear and elliptic forms, whichever order
// type and points were set in.
TEST(Gradation, CoincidentPointsAreFlatAtTheStartColour) {
    CColorSlotGroup g(4);
    fill(g, kFourStops);
    // The rotary form is left out, since its fraction is an angle and does not divide by the
    // distance between the points.
    for (eGradType type : {gtLinear, gtGrade}) {
        for (bool typeFirst : {false, true}) {
            CGradation grad(&g);
            if (typeFirst) grad.setGradType(type, gmNormal, grEndless, 1);
            grad.setPos(sPos{5 << 16, 5 << 16}, sPos{5 << 16, 5 << 16});
            if (!typeFirst) grad.setGradType(type, gmNormal, grEndless, 1);
            TMTC img(12, 12);
            // Zero length is not an error: the draw must succeed and fill the box. The naive
            // formula would divide by zero here, so the expected colour is stated directly.
            ASSERT_TRUE(grad.drawGradation(img, sBox{0, 0, 12, 12}));
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 12; ++x)
                    ASSERT_EQ(img.getColor(x, y), rgbaToBGRA(g.getColor(0)))
                        << int(type) << " " << x << "," << y;
        }
    }
}

TEST(Gradation, WithoutStopsNothingIsDrawn) {
    CGradation none(nullptr);
    TMTC img(4, 4);
    // A marker colour, so that any pixel written by the refused draw would show.
    img.PixelFill(0x12345678u);
    EXPECT_FALSE(none.drawGradation(img, sBox{0, 0, 4, 4}));
    EXPECT_EQ(none.getColor(1, 1), 0u);
    EXPECT_EQ(img.getColor(2, 2), 0x12345678u);
}

TEST(Gradation, PreviewSpansTheImage) {
    CGradObj obj(rgb(0, 0, 0), rgb(255, 255, 255), "bw");
    TMTC img(33, 5);
    ASSERT_TRUE(drawGradientPreview(img, obj));
    EXPECT_EQ(img.getColor(0, 2), 0xFF000000u);
    EXPECT_EQ(img.getColor(32, 2), 0xFFFFFFFFu);
    // The gradient runs from the first column to the last, 0 to 32, so column 16 is exactly half
    // way: 127.5, floored to 0x7F.
    EXPECT_EQ(img.getColor(16, 0), 0xFF7F7F7Fu);
    // Written straight into the attribute, past the check in setGradType(), so the preview has to
    // refuse the zero count itself.
    obj.attr.gradRepCnt = 0;
    EXPECT_FALSE(drawGradientPreview(img, obj));
}

TEST(GradStops, RampPreviewOfOneColumnShowsTheFirstStop) {
    CColorSlotGroup g(4);
    fill(g, {{rgb(10, 20, 30), 255, 1}, {rgb(200, 200, 200), 255, 1}});
    TMTC img(8, 3);
    // The box is x, y, width, height. With one column the first and last columns coincide, so the
    // ramp has no length to divide by.
    ASSERT_TRUE(g.drawPreview(img, sBox{2, 0, 1, 3}));
    EXPECT_EQ(img.getColor(2, 1), rgbaToBGRA(opaque(rgb(10, 20, 30))));
    ASSERT_TRUE(g.drawPreview(img, sBox{0, 0, 8, 3}));
    EXPECT_EQ(img.getColor(7, 0), rgbaToBGRA(opaque(rgb(200, 200, 200))));
}

// ---------------------------------------------------------------------------
// Through coverage

void recordPut(sBGRA* dst, uint32_t col, uint32_t a) {
    // The colour's low three bytes and the alpha, packed where the test can
    // read them back.
    dst->all = (col & 0x00FFFFFFu) | (a << 24);
}

TEST(Gradation, ThroughCoverageWeighsCoverageOpacityAndStopAlpha) {
    CColorSlotGroup g(4);
    fill(g, kFourStops);
    CGradation grad(sPos{0, 0}, sPos{30 << 16, 10 << 16}, &g);
    TChannel cov(20, 16);
    // A fixed seed gives the same coverage on each run. At least about a third of the pixels are
    // set to zero, to exercise the untouched case.
    std::mt19937 rnd(5);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) *channelPixelAddr(cov, x, y) = uint8_t(rnd() % 3 == 0 ? 0 : rnd());
    TMTC dst(24, 24);
    dst.PixelFill(0xDEADBEEFu);
    const sPos pos{6, 3};
    const sBox box{2, 1, 16, 14};
    ASSERT_TRUE(bltGradientThroughAlpha(dst, cov, grad, recordPut, pos, box, 180));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            // The box's corner in the coverage lands on pos in the destination: pixel (6, 3) reads
            // coverage (2, 1).
            const int cx = x - pos.x + box.x, cy = y - pos.y + box.y;
            const bool inside = x >= pos.x && y >= pos.y && cx < box.x + box.w && cy < box.y + box.h;
            const uint32_t c = inside ? cov.getColor(cx, cy) : 0;
            uint32_t want = 0xDEADBEEFu;
            // Zero coverage must leave the destination pixel alone. Small coverage whose weighted
            // alpha comes to 0 still reaches the put function: 1 * 180 / 255 is 0, and the pixel
            // is written with alpha 0.
            if (c != 0) {
                // The gradient is sampled at destination coordinates, so moving pos shifts the
                // coverage over a fixed gradient.
                const uint32_t col = grad.getColor(x, y);
                // The two divisions each truncate, and their order matters. Coverage 7 with stop
                // alpha 210 gives 1260 / 255 = 4, then 840 / 255 = 3; a single division of the
                // whole product would give 4.
                const uint32_t a = (((c * 180) / 255) * (col >> 24)) / 255;
                want = (rgbaToBGRA(col) & 0x00FFFFFFu) | (a << 24);
            }
            ASSERT_EQ(dst.getColor(x, y), want) << x << "," << y;
        }
    // The position lies outside the 24 by 24 image, so nothing overlaps and the call reports
    // false.
    EXPECT_FALSE(bltGradientThroughAlpha(dst, cov, grad, recordPut, sPos{30, 30}, box, 180));
    CGradation empty(nullptr);
    EXPECT_FALSE(bltGradientThroughAlpha(dst, cov, empty, recordPut, pos, box, 180));
}

// ---------------------------------------------------------------------------
// Presets

TEST(GradObj, IdsAreFreshAndCopiesCarryAttributeAndStops) {
    CGradObj a(rgb(1, 2, 3), rgb(4, 5, 6), "a");
    a.attr.gradType = gtGrade;
    a.attr.gradRepCnt = 5;
    CGradObj b(a);
    // A copy takes a new, higher id instead of the source's, so two presets with equal contents
    // can still be told apart.
    EXPECT_GT(b.Fid, a.Fid);
    EXPECT_EQ(b.attr, a.attr);
    EXPECT_TRUE(b.crsg.compare(a.crsg));
    const int32_t old = b.Fid;
    // Returns the id being replaced, not the new one.
    EXPECT_EQ(b.setNewID(), old);
    EXPECT_GT(b.Fid, old);
    SGradAttr bad;
    bad.gradRepCnt = -4;
    // A bad count is raised to 1 here, not refused as setGradType() does.
    b.copyGradAttr(bad);
    EXPECT_EQ(b.attr.gradRepCnt, 1);
    EXPECT_FALSE(b.switchEnbGradAttr(true));
    EXPECT_TRUE(b.switchEnbGradAttr(false));
    b.setDefaultName(7);
    EXPECT_EQ(b.crsg.getName(), "untitled7");
}

} // namespace
