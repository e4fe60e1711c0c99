// The stroke record, the smoother, the interpolator and the newest engine's
// stroke manager.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen5.h"
#include "paint/strkmngr.h"
#include "paintTestSupport.h"

namespace {

TEST(StrokeParam, DefaultsAndSetters) {
    SStrokeParam p{};
    initStrokeParam(p);
    EXPECT_EQ(p, (SStrokeParam{false, false, 1000, 100, 100, 0, 0, 1, iptBSpline, 10, 10, 0}));
    EXPECT_TRUE(setStrokeOpaque(p, 0.5f));
    // Setters return whether the stored value changed, so giving the same 0.5 again yields false.
    // The value is held in thousandths: 0.5 is stored as 500.
    EXPECT_FALSE(setStrokeOpaque(p, 0.5f));
    EXPECT_EQ(getStrokeOpaqueInt(p), 500);
    EXPECT_FLOAT_EQ(getStrokeOpaque(p), 0.5f);
    EXPECT_TRUE(setStrokePrsGamma(p, 1.5f));
    EXPECT_EQ(p.prsGamma, 150);
    EXPECT_FALSE(setStrokePrsGammaInt(p, 150));
    EXPECT_FLOAT_EQ(getStrokePrsGamma(p), 1.5f);
    // Spacing is kept in hundredths of the dab size, times ten.
    EXPECT_FALSE(setStrokeSpacing(p, 0.1f));
    // 0.254 comes to 25 whole hundredths and is stored as 250, so the third decimal is lost.
    EXPECT_TRUE(setStrokeSpacing(p, 0.254f));
    EXPECT_EQ(p.spacing, 250);
    // The integer setter takes hundredths, not the stored unit: 7 is kept as 70 and reads back as
    // 0.07.
    EXPECT_TRUE(setStrokeSpacingInt(p, 7));
    EXPECT_EQ(p.spacing, 70);
    EXPECT_FLOAT_EQ(getStrokeSpacing(p), 0.07f);
    // Nothing a record carries makes the conversion undefined.
    setStrokeOpaque(p, NAN);
    // NaN has no integer value, so it ends up as 0, and a float beyond the integer range is held
    // at INT32_MAX.
    EXPECT_EQ(p.opaque, 0);
    setStrokeOpaque(p, 1e30f);
    EXPECT_EQ(p.opaque, INT32_MAX);
}

// ---- smoother ----

TEST(Smoother, LevelZeroPassesPointsThrough) {
    CSmoother s;
    EXPECT_FALSE(s.setSmoothLevel(-1));
    ASSERT_TRUE(s.setSmoothLevel(0));
    ASSERT_TRUE(s.start({1, 2, 0.5f}));
    s.add({4, 7, 0.25f});
    SStrokeData d{};
    ASSERT_TRUE(s.getSmoothData(d));
    EXPECT_EQ(d.x, 4);
    EXPECT_EQ(d.y, 7);
    EXPECT_EQ(d.p, 0.25f);
}

// Until start has given the smoother its first point, add refuses input and both getters return
// false.
TEST(Smoother, NotEnabledBeforeStart) {
    CSmoother s;
    SStrokeData d{};
    EXPECT_FALSE(s.isEnabled());
    EXPECT_FALSE(s.add({1, 1, 1}));
    EXPECT_FALSE(s.getSmoothData(d));
    EXPECT_FALSE(s.getLastData(d));
}

TEST(Smoother, MiddleOfAStraightLineStaysOnItAndAnOutlierMovesItAQuarter) {
    CSmoother a, b;
    // Both smoothers get the same thirteen points, so any later difference between them can come
    // only from the point added after this loop.
    for (CSmoother* s : {&a, &b}) {
        s->setSmoothLevel(2);
        ASSERT_TRUE(s->start({0, 0, 1}));
        for (int i = 1; i <= 12; ++i) s->add({float(i), 2.0f * float(i), 1});
    }
    SStrokeData d{};
    ASSERT_TRUE(a.getSmoothData(d));
    // The middle entry trails the newest point by two places (the older half
    // still remembers the start) and lies on the line y = 2x.
    EXPECT_NEAR(d.x, 10.0f, 0.05f);
    EXPECT_NEAR(d.y, 2.0f * d.x, 1e-4);
    SStrokeData last{};
    ASSERT_TRUE(a.getLastData(last));
    EXPECT_EQ(last.x, 12.0f);
    // An outlier 8 pixels off the line enters one window and not the other.
    a.add({13, 26, 1});
    b.add({13, 26 + 8, 1});
    SStrokeData da{}, db{};
    a.getSmoothData(da);
    b.getSmoothData(db);
    EXPECT_FLOAT_EQ(db.x, da.x);
    // The outlier is 8 pixels off in y and the smoothed point moves by 2, so at level 2 the newest
    // point has a weight of one quarter in the middle entry.
    EXPECT_FLOAT_EQ(db.y - da.y, 2.0f);
}

TEST(Smoother, LastDistanceRunsThroughTheOlderMidpoints) {
    CSmoother s;
    s.setSmoothLevel(1);
    s.start({0, 0, 0.1f});
    s.add({4, 0, 0.9f});
    s.add({4, 4, 0.3f});
    // By hand: the first add makes the middle (2, 0) and keeps the sum of
    // the others at x 2; the second shifts (2, 0) to the end and makes the
    // middle ((2 + 4) / 2, (0 + 4) / 2) = (3, 2). From (3, 2) through the
    // midpoint (2.5, 1) to (2, 0).
    SStrokeData mid{};
    s.getSmoothData(mid);
    EXPECT_EQ(mid.x, 3.0f);
    EXPECT_EQ(mid.y, 2.0f);
    // Pressures pass unsmoothed.
    EXPECT_EQ(mid.p, 0.9f);
    // Each of the two legs is half a pixel in x and one in y, a length of sqrt(1.25), and together
    // they make sqrt(5). The straight way from (3, 2) to (2, 0) has the same length here because
    // the midpoint lies on it.
    EXPECT_FLOAT_EQ(s.getLastDistance(), std::sqrt(5.0f));
}

// ---- interpolater ----

TEST(Interpolater, LinearGivesTheNewestSegmentFromTheStart) {
    CInterpolater ip;
    std::vector<SStrokeData> pts;
    // With no start point there is no segment, so the call reports false.
    EXPECT_FALSE(ip.getInterpolatePoints(pts));
    ip.start({1, 1, 0.5f});
    ip.add({4, 5, 1});
    ASSERT_TRUE(ip.getInterpolatePoints(pts));
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].x, 1);
    EXPECT_EQ(pts[1].x, 4);
    EXPECT_EQ(pts[1].y, 5);
}

TEST(Interpolater, SplineWaitsForFourPointsAndEndsAtTheKnots) {
    CInterpolater ip;
    // True means the type changed, so a new interpolater does not begin as a spline. The repeated
    // call changes nothing and returns false.
    EXPECT_TRUE(ip.setType(iptBSpline));
    EXPECT_FALSE(ip.setType(iptBSpline));
    std::vector<SStrokeData> pts;
    ip.start({0, 0, 0});
    ip.add({10, 0, 0.2f});
    EXPECT_FALSE(ip.getInterpolatePoints(pts));
    ip.add({20, 10, 0.4f});
    EXPECT_FALSE(ip.getInterpolatePoints(pts));
    ip.add({20, 30, 0.8f});
    ASSERT_TRUE(ip.getInterpolatePoints(pts));
    // t = 0 is (e3 + 4 e2 + e1) / 6, t = 1 is (e2 + 4 e1 + e0) / 6; the
    // pressure runs from e1's to e0's.
    EXPECT_FLOAT_EQ(pts.front().x, (0 + 40 + 20) / 6.0f);
    // The curve does not pass through the given points: it starts at (10, 1.67) and ends at about
    // (18.33, 11.67), near the second and third points but not on them.
    EXPECT_FLOAT_EQ(pts.front().y, (0 + 0 + 10) / 6.0f);
    EXPECT_FLOAT_EQ(pts.back().x, (10 + 80 + 20) / 6.0f);
    EXPECT_FLOAT_EQ(pts.back().y, (0 + 40 + 30) / 6.0f);
    EXPECT_FLOAT_EQ(pts.front().p, 0.4f);
    EXPECT_FLOAT_EQ(pts.back().p, 0.8f);
    // A bend is refined: each chord stays within half a pixel of the
    // curve at its middle, checked against the curve evaluated afresh.
    EXPECT_GT(pts.size(), 2u);
    // 33 points are 32 chords, the upper bound on how finely one segment may be split.
    EXPECT_LE(pts.size(), 33u);
    // An independent evaluation in double of the uniform cubic B-spline. The four weights sum to 6
    // for every t, hence the division: at t = 0 they are 1, 4, 1 and 0.
    auto curve = [](double t) {
        const double e3[2] = {0, 0}, e2[2] = {10, 0}, e1[2] = {20, 10}, e0[2] = {20, 30};
        const double b0 = (1 - t) * (1 - t) * (1 - t), b1 = 3 * t * t * t - 6 * t * t + 4,
                     b2 = -3 * t * t * t + 3 * t * t + 3 * t + 1, b3 = t * t * t;
        return std::pair<double, double>{(e3[0] * b0 + e2[0] * b1 + e1[0] * b2 + e0[0] * b3) / 6,
                                         (e3[1] * b0 + e2[1] * b1 + e1[1] * b2 + e0[1] * b3) / 6};
    };
    // Every point lies on the curve (its t found by pressure, which is
    // linear in t).
    for (const SStrokeData& q : pts) {
        // Pressure runs linearly from 0.4 to 0.8 over the segment, so this inverts it: a pressure
        // of 0.6 gives t = 0.5.
        const double t = (q.p - 0.4) / 0.4;
        const auto [x, y] = curve(t);
        EXPECT_NEAR(q.x, x, 1e-3);
        EXPECT_NEAR(q.y, y, 1e-3);
    }
    // Strictly rising pressure means strictly rising t, so the points come in order along the
    // curve and none is given twice.
    for (size_t i = 1; i < pts.size(); ++i) EXPECT_GT(pts[i].p, pts[i - 1].p);
}

TEST(Interpolater, StraightEvenPointsNeedNoRefinement) {
    CInterpolater ip;
    ip.setType(iptBSpline);
    std::vector<SStrokeData> pts;
    ip.start({0, 0, 1});
    // For evenly spaced points on a line the spline is that line, here from (5, 3) to (10, 6). One
    // chord is already exact, so only its two ends come back.
    for (int i = 1; i <= 3; ++i) ip.add({float(5 * i), float(3 * i), 1});
    ASSERT_TRUE(ip.getInterpolatePoints(pts));
    EXPECT_EQ(pts.size(), 2u);
}

// ---- stroke manager ----

// A stroke manager with its renderer, stroke and targets.
struct Rig {
    // The order of these members matters. The renderer is built from the stroke's address and the
    // manager from both, so each must exist before the next. In the same way ctx has to precede
    // the scope object made from it.
    TStroke stroke{0};
    CPenRender5 render{&stroke, false};
    CStrokeMngr5 mngr{&stroke, &render};
    TMTC image;
    TChannel channel;
    SPutContext ctx;
    CPutContextScope use{ctx};

    explicit Rig(float radius, int32_t w = 200, int32_t h = 160) : image(w, h), channel(w, h) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) image.pixelAt(x, y)->all = 0xFF808080u;
        painttest::fillChannel(channel, 0);
        // Black over the mid grey painted above: more paint shows as a lower colour value, which
        // the test of the resting pen relies on.
        stroke.m_drawColor = 0xFF000000u;
        SPenParam p{};
        initPenParam(p, radius);
        render.changePenParam(p);
    }
    // Returns a copy of the manager's settings. A test edits the copy and must hand it back
    // through setParam for it to take effect.
    SStrokeParam param() const {
        SStrokeParam p{};
        mngr.getParam(p);
        return p;
    }
    void begin(SStrokeData first) {
        // A failed ASSERT leaves only this function, and the calling test goes on. The macro also
        // requires the return type to stay void.
        ASSERT_TRUE(mngr.InitStroke(3, &image, &channel, &stroke));
        ASSERT_TRUE(mngr.start(first, nullptr, 0, 0, 0xFFFFFFFFu));
    }
    void point(SStrokeData d) {
        // Adding only records the point and stroker does the drawing, so calling both for each
        // point lets tests read counts, boxes and pixels after every single one.
        mngr.add(d);
        mngr.stroker();
    }
};

TEST(StrokeMngr5, StartNeedsARendererAndATarget) {
    TStroke s(0);
    CStrokeMngr5 m(&s, nullptr);
    TMTC img(8, 8);
    m.InitStroke(0, &img, nullptr, &s);
    EXPECT_FALSE(m.start({1, 1, 1}, nullptr, 0, 0, 0));
    CPenRender5 r(&s, false);
    m.setRender(&r);
    // The renderer is present by now, so taking the image away makes the missing target the only
    // reason for the refusal.
    m.SetTarget(nullptr, nullptr);
    EXPECT_FALSE(m.start({1, 1, 1}, nullptr, 0, 0, 0));
    m.SetTarget(&img, nullptr);
    // A start point that is not finite is refused although renderer and image are in place. The
    // next call shows that the channel may be null.
    EXPECT_FALSE(m.start({NAN, 1, 1}, nullptr, 0, 0, 0));
    EXPECT_TRUE(m.start({1, 1, 1}, nullptr, 0, 0, 0));
    EXPECT_EQ(m.getLayerIndex(), 0);
}

TEST(StrokeMngr5, LevelAndTypeSettersReportChanges) {
    Rig rig(4.0f);
    EXPECT_FALSE(rig.mngr.setSmoothLevel(-1));
    // False has two causes here: -1 is not a valid level, while 1 is the level a new manager
    // already has.
    EXPECT_FALSE(rig.mngr.setSmoothLevel(1));
    EXPECT_TRUE(rig.mngr.setSmoothLevel(3));
    EXPECT_EQ(rig.mngr.getSmoothLevel(), 3);
    EXPECT_TRUE(rig.mngr.setInterpolateType(iptLinear));
    EXPECT_FALSE(rig.mngr.setInterpolateType(iptLinear));
    EXPECT_EQ(rig.param().smooth, 3);
}

TEST(StrokeMngr5, SplineDrawsFromTheThirdAddedPointLinearFromTheFirst) {
    for (eInterpolateType t : {iptBSpline, iptLinear}) {
        Rig rig(4.0f);
        // Level 0 removes the smoother's delay, so the counts below show only how many points the
        // interpolater waits for.
        rig.mngr.setSmoothLevel(0);
        rig.mngr.setInterpolateType(t);
        rig.begin({20, 20, 1});
        std::vector<int32_t> counts;
        for (int i = 1; i <= 3; ++i) {
            rig.point({20.0f + 10 * i, 20.0f + 3 * i, 1});
            counts.push_back(rig.mngr.getPenPutCount());
        }
        if (t == iptBSpline) {
            // The start and two added points are three of the four the spline needs. The third
            // added point completes them and the first dabs appear.
            EXPECT_EQ(counts[0], 0);
            EXPECT_EQ(counts[1], 0);
            EXPECT_GT(counts[2], 0);
        } else {
            EXPECT_GT(counts[0], 0);
        }
    }
}

TEST(StrokeMngr5, PenHeldStillPutsOneDabPerPoint) {
    Rig rig(4.0f);
    // With a low opacity five dabs still leave the spot short of black. At full opacity the first
    // could reach it, and the strict comparison below would fail.
    rig.stroke.setOpaque(0.2f);
    rig.mngr.setSmoothLevel(0);
    rig.mngr.setInterpolateType(iptLinear);
    rig.begin({30, 30, 1});
    std::vector<uint8_t> grey;
    for (int i = 1; i <= 5; ++i) {
        rig.point({30, 30, 1});
        // A segment of zero length still puts one dab, otherwise a resting pen would leave no
        // paint.
        EXPECT_EQ(rig.mngr.getPenPutCount(), i);
        grey.push_back(rig.image.pixelAt(30, 30)->G);
    }
    // The opacity builds up at the spot.
    for (size_t i = 1; i < grey.size(); ++i) EXPECT_LT(grey[i], grey[i - 1]);
}

TEST(StrokeMngr5, SpacingFollowsTheRadiusButNeverBelowHalfOfASmallOne) {
    // spacing 0.1: a step of radius x 0.1, at least half the radius at 1
    // pixel and below.
    struct {
        // Length is the segment to draw, step the expected distance between dabs. In the last case
        // 0.6 x 0.1 would be 0.06, so the floor of half the radius applies and gives 0.3.
        float radius, length, step;
        int32_t dabs;
    } cases[] = {{10.0f, 20.0f, 1.0f, 20}, {5.0f, 10.0f, 0.5f, 20}, {0.6f, 2.9f, 0.3f, 10}};
    for (auto& k : cases) {
        SCOPED_TRACE(k.radius);
        Rig rig(k.radius);
        rig.mngr.setSmoothLevel(0);
        rig.mngr.setInterpolateType(iptLinear);
        rig.begin({40, 40, 1});
        rig.point({40 + k.length, 40, 1});
        // The count includes a dab at the segment's start but none exactly at its end. Length 20
        // at step 1 gives dabs at 0 to 19, and length 2.9 at step 0.3 gives ten, the last at 2.7.
        EXPECT_EQ(rig.mngr.getPenPutCount(), k.dabs);
        EXPECT_NEAR(rig.stroke.m_penProgress, float(k.dabs) * k.step, 1e-4);
        // The residue is how far past the segment's end the next dab is due: 10 x 0.3 - 2.9 = 0.1
        // in the last case, 0 in the other two.
        EXPECT_NEAR(rig.mngr.getResidueDist(), float(k.dabs) * k.step - k.length, 1e-4);
    }
}

TEST(StrokeMngr5, ResidueCarriesAcrossSegmentsAndStartsAtZero) {
    Rig rig(10.0f);
    rig.mngr.setSmoothLevel(0);
    rig.mngr.setInterpolateType(iptLinear);
    rig.begin({40, 40, 1});
    // Steps of 1 pixel over segments of a quarter: dabs at 40, 41 and 42.
    for (int i = 1; i <= 10; ++i) rig.point({40 + 0.25f * float(i), 40, 1});
    // The path ends at 42.5 and the next dab is due at 43, hence the residue of 0.5. Without the
    // carry each quarter-pixel segment would begin with a dab of its own.
    EXPECT_EQ(rig.mngr.getPenPutCount(), 3);
    EXPECT_EQ(rig.mngr.getResidueDist(), 0.5f);
    rig.mngr.ResetStroke(0);
    EXPECT_EQ(rig.mngr.getResidueDist(), 0.0f);
    EXPECT_EQ(rig.mngr.getPenPutCount(), 0);
}

TEST(StrokeMngr5, ZeroSpacingStillMovesOn) {
    // A spacing of 0 from a replayed record never advanced along the path.
    Rig rig(5.0f);
    SStrokeParam p = rig.param();
    p.spacing = 0;
    p.smooth = 0;
    p.interpolateType = iptLinear;
    rig.mngr.setParam(p);
    rig.begin({40, 40, 1});
    rig.point({50, 40, 1});
    // Half of radius 5 is 2.5, so the dabs fall at 40, 42.5, 45 and 47.5. The one due at 50 sits
    // on the end and is left to the next segment.
    EXPECT_EQ(rig.mngr.getPenPutCount(), 4); // steps of radius / 2
}

TEST(StrokeMngr5, ZeroPressureDabsKeepATenthOfAPixel) {
    Rig rig(8.0f);
    SStrokeParam p = rig.param();
    p.enbPrsRadius = true;
    p.smooth = 2;
    p.interpolateType = iptLinear;
    rig.mngr.setParam(p);
    SPenParam pp = rig.render.penParam();
    // With a minimum radius above 0 the dab would never shrink far enough for the floor of a tenth
    // to show.
    pp.radiusMin = 0;
    rig.render.changePenParam(pp);
    rig.begin({40, 40, 1});
    for (int i = 1; i <= 6; ++i) rig.point({40.0f + 3 * i, 40, 1});
    // The pen rests at pressure 0 until two smoothed points have none.
    for (int i = 0; i <= p.smooth + 1; ++i) rig.point({58, 40, 0});
    // Four resting points are added. Level 2 hands out the pressure from two places back, so the
    // third yields the first zero and the fourth gives a segment with no pressure at either end.
    EXPECT_FLOAT_EQ(rig.render.renderParam().size.x, 0.1f);
    EXPECT_FLOAT_EQ(rig.render.renderParam().size.y, 0.1f);
}

TEST(StrokeMngr5, NonFinitePointsAreDroppedAndPressuresHeld) {
    Rig rig(4.0f);
    rig.mngr.setSmoothLevel(0);
    rig.mngr.setInterpolateType(iptLinear);
    rig.begin({20, 20, 1});
    rig.point({NAN, 20, 1});
    rig.point({20, INFINITY, 1});
    SStrokeData last{};
    ASSERT_TRUE(rig.mngr.getLast(last));
    // Both bad points were dropped whole, so the last point is still the one from begin.
    EXPECT_EQ(last.x, 20);
    rig.mngr.add({30, 20, 7.0f});
    rig.mngr.getLast(last);
    // A bad pressure does not cost the point: 7 is held at 1 and NaN becomes 0, while the position
    // is taken in.
    EXPECT_EQ(last.p, 1.0f);
    rig.mngr.add({30, 20, NAN});
    rig.mngr.getLast(last);
    EXPECT_EQ(last.p, 0.0f);
}

// ---- update boxes ----

sRect changedRect(const TMTC& before, const TMTC& after, bool& any) {
    // Starts inside out so that the first differing pixel sets all four edges. The right and
    // bottom edges are exclusive: one change at (5, 7) gives (5, 7, 6, 8). With no change the
    // rectangle stays inverted, so callers must look at any first.
    sRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    any = false;
    for (int32_t y = 0; y < after.m_dwHeight; ++y)
        for (int32_t x = 0; x < after.m_dwWidth; ++x)
            if (before.pixelAt(x, y)->all != after.pixelAt(x, y)->all) {
                any = true;
                r = {std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x + 1), std::max(r.y1, y + 1)};
            }
    return r;
}

bool inside(const sRect& r, const sBox& b) {
    return r.x0 >= b.x && r.y0 >= b.y && r.x1 <= b.x + b.w && r.y1 <= b.y + b.h;
}

// A wavy stroke of 200 points with changing pressure.
SStrokeData wave(int i) {
    // Over 200 points x runs from 20 to about 179 and y stays within 40 to 120. With radius 6 the
    // stroke keeps clear of the borders of the 200 x 160 image, so no edge cuts the boxes compared
    // later.
    return {20.0f + 0.8f * float(i), 80.0f + 40.0f * std::sin(float(i) * 0.07f),
            0.2f + 0.8f * std::fabs(std::sin(float(i) * 0.05f))};
}

struct StrokeResult {
    uint64_t hash;
    std::vector<sBox> boxes;
};

StrokeResult paintWave(bool checkBoxes) {
    Rig rig(6.0f, 200, 160);
    SStrokeParam p = rig.param();
    p.enbPrsRadius = true;
    p.enbPrsOpaque = true;
    p.smooth = 2;
    rig.mngr.setParam(p);
    SPenParam pp = rig.render.penParam();
    pp.radiusMin = 300;
    pp.flatRate = 400;
    pp.degree = 300;
    rig.render.changePenParam(pp);
    TMTC start(rig.image);
    rig.begin(wave(0));
    StrokeResult out;
    auto step = [&](SStrokeData d) {
        // A fresh copy for each point, so the comparison finds just the pixels this one step
        // changed.
        TMTC before(rig.image);
        rig.point(d);
        sBox b{};
        rig.mngr.getUpdateBox(b);
        // The box is stored before the early returns, so the list has the same length whether or
        // not the boxes are checked, and two runs can be compared.
        out.boxes.push_back(b);
        if (!checkBoxes) return;
        bool any = false;
        const sRect ch = changedRect(before, rig.image, any);
        // The first steps draw nothing while the spline waits for points, and the inverted
        // rectangle of an unchanged image must not be tested against the box.
        if (!any) return;
        EXPECT_TRUE(inside(ch, b)) << "box " << b.x << "," << b.y << " " << b.w << "x" << b.h;
    };
    for (int i = 1; i < 200; ++i) step(wave(i));
    // The smoother trails the pen by two places at level 2, so the last position is repeated three
    // times to bring the held-back points through.
    for (int i = 0; i <= p.smooth; ++i) step({wave(199).x, wave(199).y, 0});
    sBox all{};
    rig.mngr.getUpdateAllBox(all);
    out.boxes.push_back(all);
    if (checkBoxes) {
        bool any = false;
        const sRect ch = changedRect(start, rig.image, any);
        EXPECT_TRUE(any);
        EXPECT_TRUE(inside(ch, all));
        // Little more: the even alignment and the margins of the segment
        // boxes (8 + 2 pixels around a segment's start) at most.
        EXPECT_GE(ch.x0 - all.x, 0);
        EXPECT_LE(ch.x0 - all.x, 12);
        EXPECT_LE(ch.y0 - all.y, 12);
        EXPECT_LE(all.x + all.w - ch.x1, 12);
        EXPECT_LE(all.y + all.h - ch.y1, 12);
    }
    out.hash = painttest::hashImage(rig.image);
    rig.mngr.endStroke();
    return out;
}

TEST(StrokeMngr5, SameStrokeTwiceGivesTheSamePixelsAndBoxes) {
    // Only the first run checks its boxes. Equal results therefore also show that reading the
    // image between points does not affect the stroke.
    const StrokeResult a = paintWave(true);
    const StrokeResult b = paintWave(false);
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_EQ(a.boxes, b.boxes);
}

TEST(StrokeMngr5, UpdateBoxesAreAlignedToEvenPixels) {
    Rig rig(2.0f);
    rig.mngr.setSmoothLevel(0);
    rig.mngr.setInterpolateType(iptLinear);
    rig.begin({13.4f, 21.6f, 1});
    rig.point({13.4f, 21.6f, 1});
    // One dab at (13, 22) with half extents 2: (9, 18, 17, 26); the
    // segment box (3, 12, 23, 32) came first and, no dab being placed yet,
    // the dab's box replaced it.
    EXPECT_EQ(rig.mngr.getUpdateRect(), (sRect{9, 18, 17, 26}));
    sBox b{};
    rig.mngr.getUpdateBox(b);
    // The left edge 9 goes down to 8 and the right edge 17 up to 18, giving width 10. Top 18 and
    // bottom 26 are even already, so the height stays 8.
    EXPECT_EQ(b, (sBox{8, 18, 10, 8}));
    rig.point({15.0f, 21.6f, 1});
    rig.mngr.getUpdateAllBox(b);
    const sRect all = rig.mngr.getUpdateRectAll();
    EXPECT_EQ(b.x, all.x0 & ~1);
    // Adding 1 before clearing the lowest bit rounds the far edge up, so alignment can only
    // enlarge the box and never cuts off a painted pixel.
    EXPECT_EQ(b.x + b.w, (all.x1 + 1) & ~1);
}

TEST(StrokeMngr5, FlowAlphaStrokesPaintTheChannelAndClearIt) {
    Rig rig(5.0f);
    rig.render.changeMode(255, 255, 1, -1);
    rig.mngr.setSmoothLevel(0);
    rig.mngr.setInterpolateType(iptLinear);
    const uint64_t img = painttest::hashImage(rig.image);
    rig.begin({30, 30, 1});
    rig.point({60, 40, 1});
    EXPECT_EQ(painttest::hashImage(rig.image), img);
    // (45, 35) is the middle of the segment, where the dabs overlap most evenly.
    EXPECT_GT(*rig.channel.seek(45, 35), 200);
    sBox all{};
    rig.mngr.getUpdateAllBox(all);
    // Only the stroke's box is cleared, yet the loop below looks at the whole channel, so it also
    // proves that no paint lies outside that box.
    EXPECT_TRUE(rig.mngr.clearFlowAlpha(&all, false));
    for (int32_t y = 0; y < rig.channel.m_dwHeight; ++y)
        for (int32_t x = 0; x < rig.channel.m_dwWidth; ++x)
            ASSERT_EQ(*rig.channel.seek(x, y), 0) << x << "," << y;
    // A colour stroke leaves the channel alone unless forced.
    rig.render.changeMode(255, 255, 0, -1);
    EXPECT_FALSE(rig.mngr.clearFlowAlpha(nullptr, false));
    EXPECT_TRUE(rig.mngr.clearFlowAlpha(nullptr, true));
}

TEST(StrokeMngr5, SyncTakesTheStrokesOpacityAndColour) {
    Rig rig(4.0f);
    rig.stroke.setOpaque(0.25f);
    rig.stroke.m_drawColor = 0xFF0000FFu;
    // Opacity and colour were changed on the stroke after the manager and renderer were built. The
    // opacity goes to the manager's settings as 250 thousandths, the colour to the renderer.
    rig.mngr.syncStroke();
    EXPECT_EQ(rig.param().opaque, 250);
    EXPECT_EQ(rig.render.penFgColor(), 0xFF0000FFu);
}

} // namespace
