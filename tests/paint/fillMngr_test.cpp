// Figure fills and the rotated ellipse, checked against the coverage rules
// worked by hand and against naive scanline and area computations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "paint/Stroke.h"
#include "paint/elps.h"
#include "paint/fillMngr.h"
#include "paint/patMngr.h"
#include "paintTestSupport.h"

using painttest::Call;
using painttest::ScopedRecorder;

namespace {

SFillLimits layer(int32_t w, int32_t h) {
    SFillLimits l;
    l.layerSize = {w, h};
    return l;
}

// Alpha per pixel of the recorded puts.
std::map<std::pair<int32_t, int32_t>, uint32_t> byPixel(const std::vector<Call>& calls) {
    std::map<std::pair<int32_t, int32_t>, uint32_t> m;
    for (const Call& c : calls) m[{c.x, c.y}] = c.a;
    return m;
}

// Writes through the recorder when the filler starts painting.
void recordPuts(ScopedRecorder& r) {
    r.ctx.slots.SetPixelEx4 = painttest::recordEx4;
}

void recordInner8(uint8_t*, uint32_t value, uint32_t alpha) {
    painttest::currentRecorder()->calls.push_back({-1, -1, value, alpha});
}

// The ellipse through a0 and b0 (a diameter) whose other axis vertex is c0
// when c0 is at least as far from the centre as a0, and otherwise the one
// with a0 and b0 as axis vertices through c0: the value of its equation at
// p, 1 on the ellipse.
double ellipseEquation(const sFPos& p, const sFPos& a0, const sFPos& b0, const sFPos& c0) {
    const double ox = (a0.x + b0.x) / 2.0, oy = (a0.y + b0.y) / 2.0;
    double ax = a0.x - ox, ay = a0.y - oy, cx = c0.x - ox, cy = c0.y - oy;
    if (ax * ax + ay * ay > cx * cx + cy * cy) {
        std::swap(ax, cx);
        std::swap(ay, cy);
    }
    // Axis u along c with semi-axis |c|; the other semi-axis from a.
    const double r1 = std::hypot(cx, cy), ux = cx / r1, uy = cy / r1;
    const double au = ax * ux + ay * uy, av = -ax * uy + ay * ux;
    const double r2sq = av * av / (1.0 - au * au / (r1 * r1));
    const double pu = (p.x - ox) * ux + (p.y - oy) * uy, pv = -(p.x - ox) * uy + (p.y - oy) * ux;
    return pu * pu / (r1 * r1) + pv * pv / r2sq;
}

} // namespace

TEST(FillMngr, BoxCoverageOfHalfPixelCorners) {
    TStroke stroke(0);
    stroke.m_drawColor = 0x00336699u;
    ScopedRecorder r;
    TMTC img(32, 32);
    CFillMngr f(layer(32, 32), &stroke, true);
    ASSERT_TRUE(f.initBoxFill({10.5f, 10.5f}, {12.5f, 12.5f}));
    sBox box;
    f.getUpdateBox(box);
    EXPECT_EQ(box, (sBox{10, 10, 4, 4}));
    f.dispatchMode(nullptr);
    recordPuts(r);
    EXPECT_EQ(f.boxFill(img), 4);
    // Rows 10..13 cover 0.5, 1, 1, 0.5 of their height, and each row's
    // first and last pixel half its width.
    const float rowCov[4] = {0.5f, 1.0f, 1.0f, 0.5f};
    std::vector<Call> want;
    for (int32_t y = 10; y < 14; ++y)
        for (int32_t x = 10; x < 14; ++x) {
            const bool edge = x == 10 || x == 13;
            const double o = rowCov[y - 10];
            const uint32_t a = uint32_t(edge ? o * 0.5 * 255.0 : o * 255.0);
            want.push_back({x, y, 0x00336699u, a});
        }
    EXPECT_EQ(r.rec.calls, want) << painttest::show(r.rec.calls, 20);
    EXPECT_EQ(r.rec.wrongAddress, 0);
}

TEST(FillMngr, BoxRulesWithoutAntiAliasOpacityAndClipping) {
    TStroke stroke(0);
    stroke.setOpaque(0.5f);
    TMTC img(20, 20);
    {
        ScopedRecorder r;
        CFillMngr f(layer(20, 20), &stroke, false);
        ASSERT_TRUE(f.initBoxFill({2.3f, 4.0f}, {5.6f, 4.0f}));
        f.dispatchMode(nullptr);
        recordPuts(r);
        EXPECT_EQ(f.boxFill(img), 1); // one row high
        ASSERT_EQ(r.rec.calls.size(), 5u);
        for (const Call& c : r.rec.calls) EXPECT_EQ(c.a, 255u);
    }
    {
        // A box cut by the layer's top edge covers its first visible row
        // wholly; the coverage never exceeds one.
        ScopedRecorder r;
        CFillMngr f(layer(20, 20), &stroke, true);
        ASSERT_TRUE(f.initBoxFill({3.0f, -6.5f}, {5.0f, 2.0f}));
        sBox box;
        f.getUpdateBox(box);
        EXPECT_EQ(box, (sBox{3, 0, 3, 3}));
        f.dispatchMode(nullptr);
        recordPuts(r);
        f.boxFill(img);
        const auto px = byPixel(r.rec.calls);
        EXPECT_EQ(px.size(), 9u);
        for (const auto& [pos, a] : px) EXPECT_EQ(a, uint32_t(0.5 * 255.0)) << pos.first << "," << pos.second;
    }
    {
        ScopedRecorder r;
        CFillMngr f(layer(20, 20), &stroke, true);
        EXPECT_FALSE(f.initBoxFill({25.0f, 3.0f}, {30.0f, 9.0f}));
        EXPECT_EQ(f.boxFill(img), 0);
        EXPECT_FALSE(f.initBoxFill({NAN, 3.0f}, {4.0f, 9.0f}));
    }
}

TEST(FillMngr, SelectionLimitsTheFill) {
    TStroke stroke(0);
    TMTC img(20, 20);
    SFillLimits empty = layer(20, 20);
    empty.maskApplies = true;
    {
        ScopedRecorder r;
        CFillMngr f(empty, &stroke, true);
        EXPECT_FALSE(f.initBoxFill({1, 1}, {10, 10}));
        EXPECT_EQ(f.boxFill(img), 0);
        EXPECT_TRUE(r.rec.calls.empty());
    }
    SFillLimits sel = empty;
    sel.maskHasRect = true;
    sel.maskRect = {4, 5, 8, 7};
    ScopedRecorder r;
    CFillMngr f(sel, &stroke, true);
    ASSERT_TRUE(f.initBoxFill({0, 0}, {19, 19}));
    f.dispatchMode(nullptr);
    recordPuts(r);
    f.boxFill(img);
    const auto px = byPixel(r.rec.calls);
    EXPECT_EQ(px.size(), 8u);
    for (const auto& [pos, a] : px) {
        EXPECT_GE(pos.first, 4);
        EXPECT_LT(pos.first, 8);
        EXPECT_GE(pos.second, 5);
        EXPECT_LT(pos.second, 7);
        EXPECT_EQ(a, 255u);
    }
}

TEST(FillMngr, AlphaModeWritesTheValueIntoAChannel) {
    TStroke stroke(0);
    ScopedRecorder r;
    r.ctx.slots.innerPut8 = recordInner8;
    TChannel ch(16, 16);
    TMTC img(16, 16);
    CFillMngr f(layer(16, 16), &stroke, true);
    ASSERT_TRUE(f.initBoxFill({1.5f, 2.0f}, {3.0f, 2.0f}));
    f.setAlphaMode(0x1C8);
    r.ctx.slots.innerPut8 = recordInner8;
    EXPECT_EQ(f.boxFill(img), 1); // a colour image is not a selection channel
    EXPECT_TRUE(r.rec.calls.empty());
    EXPECT_EQ(f.boxFill(ch), 1);
    const std::vector<Call> want = {{-1, -1, 0xC8, 127}, {-1, -1, 0xC8, 255}, {-1, -1, 0xC8, 255}};
    EXPECT_EQ(r.rec.calls, want) << painttest::show(r.rec.calls);
}

TEST(FillMngr, FigureFillTakesTheCurrentPatternWithTheStrokesToneSwitch) {
    CToneMngr tones;
    tones.makeDefault();
    TStroke stroke(0);
    ScopedRecorder r; // the filler chooses the slots of the installed context
    CFillMngr f(layer(8, 8), &stroke, true);
    f.dispatchMode(&tones);
    EXPECT_EQ(f.pattern(), nullptr);
    stroke.m_bUseTone = true;
    f.dispatchMode(&tones);
    EXPECT_EQ(f.pattern(), tones.getPattern(0));
}

TEST(RotEllipse, SetUpFromThreePoints) {
    SRotEllipse e;
    EXPECT_FALSE(e.set({3, 3}, {3, 3}, {5, 9}));
    EXPECT_FALSE(e.set({0, 0}, {10, 10}, {7, 7}));
    std::vector<sFPos> out;
    int32_t count = -1;
    EXPECT_FALSE(rotEllipseOutline(out, {0, 0}, {10, 10}, {7, 7}, count, false));
    EXPECT_EQ(count, 0);

    // Axis-aligned and taller than wide: A2 stays |a1|^2, M is 0.
    ASSERT_TRUE(e.set({0, 10}, {8, 10}, {4, 0}));
    EXPECT_EQ(e.A2, 16.0f);
    EXPECT_EQ(e.M, 0.0f);
    EXPECT_FLOAT_EQ(e.k1, 10.0f);
    EXPECT_EQ(e.rngY, (sRange{0, 20}));
    sFPos p[2];
    ASSERT_EQ(e.rowIntersection(10, p), 2);
    EXPECT_FLOAT_EQ(p[0].x, 0.0f);
    EXPECT_FLOAT_EQ(p[1].x, 8.0f);
    EXPECT_EQ(e.rowIntersection(0, p), 1);
    EXPECT_FLOAT_EQ(p[0].x, 4.0f);
    EXPECT_EQ(e.rowIntersection(-1, p), 0);
    EXPECT_EQ(e.rowIntersection(21, p), 0);
}

TEST(RotEllipse, OutlinePointsLieOnTheEllipse) {
    // A rotated ellipse by two conjugate semi-diameters.
    const sFPos a0{12.0f, 3.0f}, b0{40.0f, 31.0f}, c0{15.0f, 30.0f};
    std::vector<sFPos> rows;
    int32_t count = 0;
    ASSERT_TRUE(rotEllipseOutline(rows, a0, b0, c0, count, false));
    ASSERT_EQ(size_t(count), rows.size());
    for (const sFPos& q : rows) ASSERT_NEAR(ellipseEquation(q, a0, b0, c0), 1.0, 2e-3) << q.x << "," << q.y;
    // The other branch: c0 farther out than a0.
    const sFPos c1{-20.0f, 50.0f};
    ASSERT_TRUE(rotEllipseOutline(rows, a0, b0, c1, count, false));
    for (const sFPos& q : rows) ASSERT_NEAR(ellipseEquation(q, a0, b0, c1), 1.0, 2e-3) << q.x << "," << q.y;
    for (size_t i = 1; i < rows.size(); ++i) ASSERT_GE(rows[i].y, rows[i - 1].y);

    // Curve mode on an axis-aligned ellipse: four mirrored quarters.
    std::vector<sFPos> curve;
    ASSERT_TRUE(rotEllipseOutline(curve, {0, 20}, {60, 20}, {30, 0}, count, true));
    ASSERT_EQ(count % 4, 0);
    ASSERT_GT(count, 8);
    for (const sFPos& q : curve) {
        const double nx = (q.x - 30.0) / 30.0, ny = (q.y - 20.0) / 20.0;
        ASSERT_NEAR(nx * nx + ny * ny, 1.0, 1e-4);
    }
    // Neighbouring points are close: the chord stays near the curve.
    for (size_t i = 1; i < curve.size(); ++i)
        ASSERT_LT(std::hypot(curve[i].x - curve[i - 1].x, curve[i].y - curve[i - 1].y), 12.0f);
}

TEST(FillMngr, EllipseAreaMatchesTheAnalyticOne) {
    struct Case {
        sFPos p0, p1;
    };
    for (const Case& c :
         {Case{{10, 20}, {109, 69}}, Case{{5.5f, 7.25f}, {44.5f, 90.75f}}, Case{{3, 3}, {203, 203}}}) {
        for (int32_t version : {0, 1}) {
            SCOPED_TRACE(c.p1.x);
            TStroke stroke(0);
            ScopedRecorder r;
            TMTC img(256, 256);
            CEllipseFiller f(layer(256, 256), &stroke, true, version);
            ASSERT_TRUE(f.initEllipseFill(c.p0, c.p1));
            f.dispatchMode(nullptr);
            recordPuts(r);
            EXPECT_GT(f.ellipseFill(img), 0);
            double area = 0;
            for (const auto& [pos, a] : byPixel(r.rec.calls)) area += a / 255.0;
            const double w = c.p1.x - c.p0.x + 1, h = c.p1.y - c.p0.y + 1;
            const double exact = std::acos(-1.0) * w * h / 4.0;
            EXPECT_NEAR(area / exact, 1.0, 0.02) << area << " vs " << exact;
            // Nothing outside the update box.
            sBox box;
            f.getUpdateBox(box);
            for (const Call& k : r.rec.calls) {
                ASSERT_GE(k.x, box.x);
                ASSERT_LT(k.x, box.x + box.w);
                ASSERT_GE(k.y, box.y);
                ASSERT_LT(k.y, box.y + box.h);
            }
        }
    }
}

TEST(FillMngr, PolygonWithAHoleIsFilledEvenOdd) {
    // An outer square with an inner square walked the other way, joined by a
    // horizontal bridge, which adds no edge.
    const std::vector<sFPos> pts = {{2, 2},   {40, 2},  {40, 40}, {2, 40},  {2, 20},  {12, 20},
                                    {12, 30}, {30, 30}, {30, 10}, {12, 10}, {12, 20}, {2, 20}};
    TStroke stroke(0);
    ScopedRecorder r;
    TMTC img(48, 48);
    CPolygonFiller f(layer(48, 48), &stroke, false);
    ASSERT_TRUE(f.initPolygonFill(pts.data(), int32_t(pts.size())));
    f.dispatchMode(nullptr);
    recordPuts(r);
    f.polygonFill(img);
    std::set<std::pair<int32_t, int32_t>> got;
    for (const Call& c : r.rec.calls) got.insert({c.x, c.y});

    // The naive scanline: crossings of the line y + 0.5 with every
    // non-horizontal edge (half-open in y), sorted and paired.
    std::set<std::pair<int32_t, int32_t>> want;
    for (int32_t y = 0; y < 48; ++y) {
        const double sy = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < pts.size(); ++i) {
            const sFPos& a = pts[i];
            const sFPos& b = pts[(i + 1) % pts.size()];
            if ((a.y <= sy) != (b.y <= sy)) xs.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int32_t x = int32_t(std::floor(xs[i])); x < int32_t(std::ceil(xs[i + 1])); ++x)
                want.insert({x, y});
    }
    EXPECT_EQ(got, want);
    EXPECT_FALSE(got.count({20, 20})); // the hole
    EXPECT_TRUE(got.count({6, 20}));   // the ring
}

TEST(FillMngr, PolygonEdgesAreAntiAliasedLikeTheirSlope) {
    // A triangle with one flat edge: coverage rises along it, full inside.
    const sFPos pts[] = {{2.0f, 2.0f}, {60.0f, 12.0f}, {2.0f, 22.0f}};
    TStroke stroke(0);
    ScopedRecorder r;
    TMTC img(64, 32);
    CPolygonFiller f(layer(64, 32), &stroke, true);
    ASSERT_TRUE(f.initPolygonFill(pts, 3));
    f.dispatchMode(nullptr);
    recordPuts(r);
    EXPECT_EQ(f.polygonFill(img), 20);
    const auto px = byPixel(r.rec.calls);
    EXPECT_EQ(px.at({3, 12}), 255u);
    // Along row 4 the upper edge climbs 5.8 pixels per row: the pixels near
    // its end fade out.
    uint32_t last = 255;
    for (int32_t x = 10; x < 15; ++x) {
        const auto it = px.find({x, 4});
        if (it == px.end()) break;
        EXPECT_LE(it->second, last);
        last = it->second;
    }
    EXPECT_LT(last, 255u);
    CPolygonFiller g(layer(64, 32), &stroke, true);
    EXPECT_FALSE(g.initPolygonFill(pts, 2));
}

TEST(FillMngr, FiguresFarOutsideAnyImageAreHandledQuietly) {
    TStroke stroke(0);
    ScopedRecorder r;
    TMTC img(32, 32);
    {
        CEllipseFiller f(layer(32, 32), &stroke, true, 1);
        EXPECT_FALSE(f.initEllipseFill({-1e20f, 3.0f}, {1e20f, 9.0f}));
        EXPECT_FALSE(f.initEllipseFill({3.0f, -1e20f}, {9.0f, 1e20f}));
        EXPECT_EQ(f.ellipseFill(img), 0);
    }
    {
        // A polygon reaching far beyond the layer is cut to it.
        const sFPos pts[] = {{-3e30f, 4.0f}, {3e30f, 4.0f}, {3e30f, 9.0f}, {-3e30f, 9.0f}};
        CPolygonFiller f(layer(32, 32), &stroke, false);
        ASSERT_TRUE(f.initPolygonFill(pts, 4));
        f.dispatchMode(nullptr);
        recordPuts(r);
        f.polygonFill(img);
        EXPECT_EQ(byPixel(r.rec.calls).size(), 32u * 5u);
    }
    std::vector<sFPos> out;
    int32_t count = 0;
    EXPECT_FALSE(rotEllipseOutline(out, {0, -1e12f}, {0, 1e12f}, {5, 0}, count, false));
}

TEST(FillMngr, EllipseRowsAreTheChordsOfTheInscribedEllipse) {
    // Without anti-aliasing each row y is the chord of the ellipse inscribed
    // in the figure's box at the height y, from the pixel holding its left
    // end to the one holding its right end.
    const sFPos p0{7.0f, 5.0f}, p1{49.0f, 36.0f};
    TStroke stroke(0);
    ScopedRecorder r;
    TMTC img(64, 48);
    CEllipseFiller f(layer(64, 48), &stroke, false, 0);
    ASSERT_TRUE(f.initEllipseFill(p0, p1));
    f.dispatchMode(nullptr);
    recordPuts(r);
    f.ellipseFill(img);
    std::set<std::pair<int32_t, int32_t>> got;
    for (const Call& c : r.rec.calls) got.insert({c.x, c.y});

    const double cx = (p0.x + p1.x + 1) / 2.0, cy = (p0.y + p1.y + 1) / 2.0;
    const double a = (p1.x - p0.x + 1) / 2.0, b = (p1.y - p0.y + 1) / 2.0;
    std::set<std::pair<int32_t, int32_t>> want;
    for (int32_t y = int32_t(std::floor(cy - b)); y < int32_t(std::ceil(cy + b)); ++y) {
        const double t = (y - cy) / b;
        if (t * t > 1.0) continue;
        const double half = a * std::sqrt(1.0 - t * t);
        for (int32_t x = int32_t(std::floor(cx - half)); x < int32_t(std::ceil(cx + half)); ++x)
            want.insert({x, y});
    }
    EXPECT_EQ(got, want);
}
