// Level-4 fall-off tables and the circle and ellipse coverage maps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "paint/gradeMap.h"

namespace {

constexpr int32_t kFull = 255 * 65536;

fixp fx(double v) {
    return fixp(std::llrint(v * 65536.0));
}

struct Map {
    sSize size;
    std::vector<int32_t> cells;
    Map(int32_t w, int32_t h, int32_t fill = 0) : size{w, h}, cells(size_t(w) * size_t(h), fill) {}
    int32_t at(int32_t x, int32_t y) const { return cells[size_t(y) * size_t(size.x) + size_t(x)]; }
    double sum() const {
        double s = 0;
        for (int32_t v : cells) s += v / 65536.0;
        return s;
    }
};

} // namespace

TEST(GradeMapParam, SettersRoundAndClampToTenthsOfAPercent) {
    struct Case {
        float v;
        int32_t stored;
    } cases[] = {{0.5f, 500}, {1.5f, 1000}, {-0.2f, 0}, {0.4995f, 500}, {0.0004f, 0}, {NAN, 0}};
    for (const Case& c : cases) {
        SGradeMapParam p;
        initGradeMapParam(p);
        setFlatRate(p, c.v);
        setAddRate(p, c.v);
        EXPECT_EQ(p.flatRate, c.stored) << c.v;
        EXPECT_EQ(p.addRate, c.stored) << c.v;
    }
    SGradeMapParam p{GMAP_LINEAR, 250, 0};
    EXPECT_FLOAT_EQ(setFlatRate(p, 0.7f), 0.25f); // the previous value
    EXPECT_EQ(getFlatRatePercent(p), 70);
}

TEST(GradeMapObj, FlatOrFullFloorGivesFullAlphaEverywhere) {
    for (uint8_t type = GMAP_CIRCLE; type < GMAP_MAX_NUM; ++type) {
        CGradeMapObj m(2048);
        ASSERT_TRUE(m.enable);
        for (SGradeMapParam p : {SGradeMapParam{type, 1000, 0}, SGradeMapParam{type, 0, 1000}}) {
            m.setParam(p);
            for (int32_t i = 0; i <= m.mapMaxIdx; ++i) {
                ASSERT_EQ(m.mapAry[size_t(i)], kFull) << int(type) << " " << i;
                ASSERT_EQ(m.sqMapAry[size_t(i)], kFull) << int(type) << " " << i;
            }
        }
    }
}

// The tables against the curves of each type evaluated in double precision:
// the float arithmetic of the build may lose at most a unit or two.
TEST(GradeMapObj, TablesFollowTheCurveOfEachType) {
    auto curve = [](int type, double x) {
        switch (type) {
        case GMAP_CIRCLE:
            return std::sqrt(std::max(0.0, 1 - x * x));
        case GMAP_SQUARE:
            return 1 - x * x;
        case GMAP_ROUNDTOP:
            return 2 * x * x * x - 3 * x * x + 1;
        case GMAP_GAMMA:
            return std::pow(1 - x, std::log(0.3) / std::log(0.5));
        case GMAP_PINTOP:
            return 1 - std::sqrt(std::max(0.0, 1 - (1 - x) * (1 - x)));
        default:
            return 1 - x;
        }
    };
    for (int type = 0; type <= 7; ++type) {
        for (int32_t flat : {0, 300}) {
            CGradeMapObj m(2048);
            m.setParam({uint8_t(type), flat, 200});
            const double f = flat / 1000.0, a = 0.2;
            for (int32_t i = 0; i < 2048; i += 7) {
                const double t = i / 2047.0 - f;
                const double y = t > 0 ? curve(type, t / (1 - f)) : 1;
                const double ys = t > 0 ? curve(type, std::sqrt(t / (1 - f))) : 1;
                ASSERT_NEAR(m.mapAry[size_t(i)], (y * (1 - a) + a) * kFull, 400) << type << " " << i;
                ASSERT_NEAR(m.sqMapAry[size_t(i)], (ys * (1 - a) + a) * kFull, 400) << type << " " << i;
            }
        }
    }
    // The gamma curve passes through 0.3 halfway.
    CGradeMapObj g(2049);
    g.setParam({GMAP_GAMMA, 0, 0});
    EXPECT_NEAR(g.mapAry[1024] / double(kFull), 0.3, 1e-4);
}

TEST(GradeMapObj, SetParamRebuildsOnlyOnChangeAndStartNeedsTwoEntries) {
    CGradeMapObj m(16);
    EXPECT_FALSE(m.setParam({GMAP_LINEAR, 0, 0}));
    EXPECT_EQ(m.mapAry[15], 0);
    EXPECT_TRUE(m.setParam({GMAP_LINEAR, 0, 500}));
    EXPECT_EQ(m.mapAry[15], kFull / 2);
    // Rates from a replayed record outside 0..1000 stay inside the table's range.
    EXPECT_TRUE(m.setParam({GMAP_CIRCLE, -500, 3000}));
    EXPECT_EQ(m.mapAry[15], kFull);
    EXPECT_TRUE(m.setParam({GMAP_CIRCLE, 0, -700}));
    EXPECT_EQ(m.mapAry[15], 0);
    CGradeMapObj one(1);
    EXPECT_FALSE(one.enable);
    one.buildMap(); // nothing to build, nothing written
    EXPECT_FALSE(one.start(0));
}

TEST(GradeMapObj, MakeImageDrawsTheProfileFromBothEdges) {
    CGradeMapObj m(2048);
    m.setParam({GMAP_LINEAR, 0, 0});
    TMTC img(12, 10);
    std::fill_n(reinterpret_cast<uint32_t*>(img.m_pBuffer), 120, 0u);
    ASSERT_TRUE(m.makeImage(img, 0x00FF0000u));
    std::vector<int32_t> heights;
    for (int32_t x = 0; x < 12; ++x) {
        int32_t h = 0;
        for (int32_t y = 0; y < 10; ++y)
            if (*reinterpret_cast<uint32_t*>(tcPixelAddr(img, x, y)) == 0xFFFF0000u) ++h;
        heights.push_back(h);
    }
    // half = 5: columns 0 and 11 show entry 2047 (one pixel), columns 5
    // and 6 entry 0 (every row), the others e * 10 / 255 rows above the
    // bottom one.
    for (int32_t x = 0; x < 12; ++x) {
        const int32_t i = x < 6 ? 5 - x : x - 6;
        const int64_t e = m.mapAry[size_t(2047 * i / 5)];
        EXPECT_EQ(heights[size_t(x)], std::min<int64_t>(10, 1 + ((e * 10 / 255) >> 16))) << x;
    }
    EXPECT_EQ(heights[0], 1);
    EXPECT_EQ(heights[5], 10);
    TMTC narrow(2, 4);
    EXPECT_FALSE(m.makeImage(narrow, 0));
}

// ---- coverage maps ----

// Scan lines take the chord through their centres, so the end lines miss
// or add part of the cap beyond them: about sqrt(radius of curvature) at
// each end. This bounds the difference from the analytic area.
double areaTolerance(double area, double curvature) {
    return 2.0 * std::sqrt(curvature) + 0.01 * area;
}

TEST(CircleAreaMap, CoversTheCircleArea) {
    struct Case {
        double cx, cy, r;
    } cases[] = {
        {10.5, 10.5, 2.0}, {12.3, 11.8, 4.7}, {30.0, 30.0, 20.25}, {8.9, 9.1, 0.75}, {20.5, 20.25, 9.0}};
    for (const Case& c : cases) {
        for (bool rows : {true, false}) {
            Map m(64, 64);
            const sPos centre = makeCircleAreaMap(m.cells.data(), m.size, fx(c.cx), fx(c.cy), fx(c.r), rows);
            const double area = M_PI * c.r * c.r;
            EXPECT_NEAR(m.sum(), area, areaTolerance(area, c.r)) << c.r << " rows " << rows;
            EXPECT_EQ(centre.x, int32_t(c.cx) - int32_t(std::floor(c.cx - c.r)));
            EXPECT_EQ(centre.y, int32_t(c.cy) - int32_t(std::floor(c.cy - c.r)));
            // Each scan line holds its chord at its weight: the chord
            // through the line's centre, the weight its part inside the
            // circle's extent across the lines.
            const double c0 = rows ? c.cy : c.cx;
            const int32_t first = int32_t(std::floor(c0 - c.r));
            for (int32_t k = 0; k < 64; ++k) {
                double line = 0;
                for (int32_t q = 0; q < 64; ++q) line += (rows ? m.at(q, k) : m.at(k, q)) / 65536.0;
                const double d = first + k + 0.5 - c0;
                const double chord = c.r * c.r - d * d > 0 ? 2 * std::sqrt(c.r * c.r - d * d) : 0;
                const double w = std::min(first + k + 1.0, c0 + c.r) - std::max(double(first + k), c0 - c.r);
                ASSERT_NEAR(line, w > 0 ? chord * w : 0.0, 1e-3) << c.r << " line " << k;
            }
            for (int32_t v : m.cells) ASSERT_TRUE(v >= 0 && v <= 65536);
        }
    }
}

TEST(CircleAreaMap, TinyCircleIsOneHalfWeightSpan) {
    Map m(4, 4);
    const sPos centre = makeCircleAreaMap(m.cells.data(), m.size, fx(5.5), fx(7.5), fx(0.3), true);
    // Span 0.6 at weight 0.5 in the single row, in the first cell of the box.
    EXPECT_EQ(m.at(0, 0), 19661);
    EXPECT_NEAR(m.sum(), 0.3, 1e-4);
    EXPECT_EQ(centre.x, 0);
    EXPECT_EQ(centre.y, 0);
}

TEST(CircleAreaMap, ScanLineThroughTheTopWritesNothing) {
    // r = 2 about y = 2.5: rows 0 and 4 have their centres on the rim.
    Map m(8, 8);
    makeCircleAreaMap(m.cells.data(), m.size, fx(4.0), fx(2.5), fx(2.0), true);
    for (int32_t y = 0; y < 5; ++y) {
        int32_t lit = 0;
        for (int32_t x = 0; x < 8; ++x) lit += m.at(x, y) != 0;
        EXPECT_EQ(lit != 0, y >= 1 && y <= 3) << y;
    }
}

TEST(CircleAreaMap, StaysInsideASmallMap) {
    // The box is 19 x 19; spans and lines beyond the map are cut.
    for (bool rows : {true, false}) {
        Map m(12, 10);
        makeCircleAreaMap(m.cells.data(), m.size, fx(9.5), fx(9.5), fx(9.0), rows);
        EXPECT_EQ(m.at(11, 9), 65536);
        EXPECT_GT(m.sum(), 60.0);
    }
    makeCircleAreaMap(nullptr, sSize{12, 10}, fx(9.5), fx(9.5), fx(9.0), true);
}

TEST(CircleRadiusMap, InnerCellsHoldTheirNormalisedDistance) {
    const double cx = 10.3, cy = 9.8, r = 6.5;
    Map m(32, 32, 65536);
    const sPos c = makeCircleRadiusMap(m.cells.data(), m.size, fx(cx), fx(cy), fx(r), true);
    const int32_t x0 = int32_t(std::floor(cx - r)), y0 = int32_t(std::floor(cy - r));
    EXPECT_EQ(c.x, 10 - x0);
    int32_t checked = 0;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const double px = x0 + x + 0.5, py = y0 + y + 0.5;
            const double dy = py - cy;
            const double hc = r * r - dy * dy > 0 ? std::sqrt(r * r - dy * dy) : -1;
            const bool inner = hc > 0 && px - 0.5 >= cx - hc && px + 0.5 <= cx + hc;
            if (inner) {
                ASSERT_NEAR(m.at(x, y), std::hypot(px - cx, dy) / r * 65536.0, 2.0) << x << "," << y;
                ++checked;
            } else if (hc < 0) {
                ASSERT_EQ(m.at(x, y), 65536) << x << "," << y;
            }
        }
    EXPECT_GT(checked, 80);
}

TEST(CircleRadiusMap, TinyCircleWritesOneRowOrOneColumn) {
    for (bool rows : {true, false}) {
        Map m(3, 3, 65536);
        makeCircleRadiusMap(m.cells.data(), m.size, fx(1.5), fx(1.5), fx(0.25), rows);
        // The one cell holds the middle of its covered part: the centre itself.
        EXPECT_EQ(m.at(0, 0), 0);
        int32_t written = 0;
        for (int32_t v : m.cells) written += v != 65536;
        EXPECT_EQ(written, 1);
    }
}

TEST(EllipseParam, BoundingBoxOfATurnedEllipse) {
    SEllipseParam e;
    makeEllipseParam(e, 10.0f, 50.0f, 0.0f);
    EXPECT_NEAR(e.w, 10.0f, 1e-4);
    EXPECT_NEAR(e.h, 5.0f, 1e-4);
    makeEllipseParam(e, 10.0f, 50.0f, 90.0f);
    EXPECT_NEAR(e.w, 5.0f, 1e-3);
    EXPECT_NEAR(e.h, 10.0f, 1e-3);
    makeEllipseParam(e, 10.0f, 50.0f, 45.0f);
    EXPECT_NEAR(e.w, std::sqrt(62.5f), 1e-3);
    EXPECT_FLOAT_EQ(e.IFlat, 2.0f);
    // Flatness 0 (older records) is drawn as the flattest nib, 1 %.
    for (float flat : {0.0f, -5.0f, NAN}) {
        makeEllipseParam(e, 10.0f, flat, 0.0f);
        EXPECT_FLOAT_EQ(e.b, 0.1f);
        EXPECT_FLOAT_EQ(e.IFlat, 100.0f);
        EXPECT_TRUE(std::isfinite(e.h) && e.h > 0.0f);
    }
}

TEST(EllipseAreaMap, CoversTheEllipseArea) {
    struct Case {
        double cx, cy, a, flat, deg;
    } cases[] = {
        {20.5, 20.5, 10, 50, 0}, {20.2, 19.7, 12, 30, 30}, {20, 20, 15, 80, 135}, {20.4, 20.4, 4, 25, 60}};
    for (const Case& c : cases) {
        SEllipseParam e;
        makeEllipseParam(e, float(c.a), float(c.flat), float(c.deg));
        for (bool rows : {true, false}) {
            Map m(48, 48);
            makeEllipseAreaMap(m.cells.data(), m.size, fx(c.cx), fx(c.cy), e, rows);
            const double area = M_PI * c.a * c.a * c.flat / 100.0;
            // The flattest ends curve with radius a^2 / b.
            EXPECT_NEAR(m.sum(), area, areaTolerance(area, c.a * 100.0 / c.flat))
                << c.deg << " rows " << rows;
        }
    }
}

TEST(EllipseAreaMap, RoundEllipseMatchesTheCircle) {
    SEllipseParam e;
    makeEllipseParam(e, 7.0f, 100.0f, 0.0f);
    Map a(20, 20), b(20, 20);
    const sPos pa = makeEllipseAreaMap(a.cells.data(), a.size, fx(9.3), fx(9.6), e, true);
    const sPos pb = makeCircleAreaMap(b.cells.data(), b.size, fx(9.3), fx(9.6), fx(7.0), true);
    EXPECT_EQ(pa, pb);
    for (size_t i = 0; i < a.cells.size(); ++i) ASSERT_NEAR(a.cells[i], b.cells[i], 4) << i;
}

TEST(EllipseRadiusMap, DistanceAlongTheAxesIsNormalisedAndCapped) {
    // a = 10 along 30 degrees, b = 5.
    SEllipseParam e;
    makeEllipseParam(e, 10.0f, 50.0f, 30.0f);
    Map m(32, 32, 65536);
    const double cx = 16.5, cy = 16.5;
    makeEllipseRadiusMap(m.cells.data(), m.size, fx(cx), fx(cy), e, true);
    const int32_t x0 = int32_t(std::floor(cx - e.w)), y0 = int32_t(std::floor(cy - e.h));
    // The analytic normalised distance: the major axis runs along
    // (cos, -sin) in this y-down frame.
    const double cs = std::cos(M_PI / 6), sn = std::sin(M_PI / 6);
    auto norm = [&](double px, double py) {
        const double u = (px - cx) * cs - (py - cy) * sn, v = (px - cx) * sn + (py - cy) * cs;
        return std::sqrt(u * u / 100.0 + v * v / 25.0);
    };
    int32_t checked = 0;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const double px = x0 + x + 0.5, py = y0 + y + 0.5;
            // Inner cells: the span covers them whole, so they hold the
            // value at their centre.
            if (norm(px - 1, py) < 0.95 && norm(px + 1, py) < 0.95 && norm(px, py) < 0.95) {
                ASSERT_NEAR(m.at(x, y), norm(px, py) * 65536.0, 3.0) << x << "," << y;
                ++checked;
            }
        }
    EXPECT_GT(checked, 80);
    EXPECT_EQ(m.at(0, 0), 65536);
    for (int32_t v : m.cells) ASSERT_LE(v, 65536);
}
