// The level-4 nib maps: radius quantisation, map geometry, pixel coverage,
// reuse of centred maps, image and real-time maps.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "paint/gradeMap.h"
#include "paint/penShape4.h"
#include "paint/penShp.h"
#include "paintTestSupport.h"

namespace {

constexpr fixp px(double v) {
    return fixp(v * 65536.0);
}

// The part of the pixel square around (x, y) (pixels) on the centre's side
// of the line at distance R perpendicular to (x, y), sampled on a fine grid.
double naiveCoverage(double x, double y, double R) {
    const double d = std::hypot(x, y);
    const double nx = x / d, ny = y / d;
    const int32_t N = 400;
    int32_t in = 0;
    for (int32_t j = 0; j < N; ++j)
        for (int32_t i = 0; i < N; ++i) {
            const double sx = x - 0.5 + (i + 0.5) / N, sy = y - 0.5 + (j + 0.5) / N;
            if (sx * nx + sy * ny <= R) ++in;
        }
    return double(in) / (double(N) * N);
}

struct Shape {
    CGradeMapObj map{2048};
    CPenShape shape{&map};
    Shape() {
        shape.switchAreaMap(true);
        SGradeMapParam p{GMAP_CIRCLE, 200, 50};
        map.setParam(p);
    }
};

uint64_t hashMaps(const CPenShape& s) {
    uint64_t h = 14695981039346656037ull;
    for (const auto* a : {&s.shapeAry, &s.areaAry, &s.dataAry})
        h = painttest::hashBytes(h, reinterpret_cast<const uint8_t*>(a->data()), a->size() * 4);
    return h;
}

} // namespace

TEST(PenShape4, RadiusQuantisation) {
    struct Case {
        double in, out;
    } cases[] = {{10.3, 10.0},  {10.4, 10.0}, {10.5, 10.5},     {10.99, 10.5},    {9.99, 9.75},  {3.1, 3.0},
                 {2.99, 2.875}, {0.2, 0.125}, {0.01, 1.0 / 16}, {-4.0, 1.0 / 16}, {600.7, 600.5}};
    for (const Case& c : cases) EXPECT_EQ(quantizePenRadius4(px(c.in)), px(c.out)) << c.in;
}

TEST(PenShape4, SupersamplingRate) {
    const int32_t expect[][2] = {{1, 2}, {2, 2},  {3, 3},  {4, 5},  {6, 5},  {7, 4},
                                 {8, 2}, {25, 2}, {26, 1}, {49, 1}, {50, 1}, {400, 1}};
    for (const auto& e : expect) EXPECT_EQ(penShapeRate4(e[0]), e[1]) << e[0];
}

TEST(PenShape4, BuildRoundQuantisesAndReusesTheMaps) {
    Shape s;
    ASSERT_TRUE(s.shape.buildRound(px(10.3)));
    EXPECT_TRUE(s.shape.enable);
    EXPECT_EQ(s.shape.radius, px(10.0));
    // 10 pixels: a 21 x 21 pixel box, 2 cells a pixel.
    EXPECT_EQ(s.shape.isize, (sSize{21, 21}));
    EXPECT_EQ(s.shape.rate, 2);
    EXPECT_EQ(s.shape.zsize, (sSize{42, 42}));
    EXPECT_EQ(s.shape.center, (TPoint{px(10.5), px(10.5)}));
    // A mark in the data map survives a second build within the same step.
    s.shape.dataAry[0] = 12345;
    ASSERT_TRUE(s.shape.buildRound(px(10.4)));
    EXPECT_EQ(s.shape.dataAry[0], 12345);
    // Switching the area map off and on forces the next build.
    EXPECT_TRUE(s.shape.switchAreaMap(false));
    EXPECT_FALSE(s.shape.switchAreaMap(false));
    EXPECT_TRUE(s.shape.switchAreaMap(true));
    ASSERT_TRUE(s.shape.buildRound(px(10.4)));
    EXPECT_EQ(s.shape.dataAry[0], 0);
}

TEST(PenShape4, TooLargeARadiusFailsAndKeepsTheMaps) {
    Shape s;
    ASSERT_TRUE(s.shape.buildRound(px(5.0)));
    const uint64_t before = hashMaps(s.shape);
    EXPECT_FALSE(s.shape.buildRound(px(600.0)));
    EXPECT_FALSE(s.shape.buildEllipse(px(600.0), 50, 10));
    EXPECT_TRUE(s.shape.enable);
    EXPECT_EQ(s.shape.radius, px(5.0));
    EXPECT_EQ(hashMaps(s.shape), before);
    EXPECT_TRUE(s.shape.buildRound(px(512.0)));
}

TEST(PenShape4, PixelCoverageOnTheRimIsHalf) {
    // On an axis, on a diagonal and at an arbitrary angle.
    const fixp R = px(6.0);
    EXPECT_EQ(penPixelCoverage4(R, 0, R, R, 32768), 32768);
    EXPECT_EQ(penPixelCoverage4(0, -R, R, R, 32768), 32768);
    const fixp c45 = fixp(std::lround(6.0 / std::sqrt(2.0) * 65536.0));
    EXPECT_NEAR(penPixelCoverage4(c45, c45, R, R, 32768), 32768, 2);
    const fixp cx = px(6.0 * 0.8), cy = px(6.0 * 0.6);
    EXPECT_NEAR(penPixelCoverage4(cx, -cy, R, R, 32768), 32768, 2);
}

TEST(PenShape4, PixelCoverageMatchesTheAreaUnderTheTangent) {
    const double R = 4.3;
    int32_t checked = 0;
    for (double y = -5.75; y <= 5.75; y += 0.5)
        for (double x = -5.75; x <= 5.75; x += 0.5) {
            const double d = std::hypot(x, y);
            const fixp c = penPixelCoverage4(px(x), px(y), px(d), px(R), 32768);
            EXPECT_NEAR(c / 65536.0, naiveCoverage(x, y, R), 0.012) << x << "," << y;
            ++checked;
        }
    EXPECT_EQ(checked, 24 * 24);
    // Far cells are scaled down first and give the same answers.
    EXPECT_EQ(penPixelCoverage4(px(40.0), px(30.0), px(50.0), px(60.0), 32768), FIX_ONE);
    EXPECT_EQ(penPixelCoverage4(px(40.0), px(30.0), px(50.0), px(40.0), 32768), 0);
    EXPECT_NEAR(penPixelCoverage4(px(40.0), px(30.0), px(50.0), px(50.25), 32768) / 65536.0,
                naiveCoverage(40.0, 30.0, 50.25), 0.012);
}

// Every cell of centred round or elliptic maps against its definition: the
// distance of the cell (turned and flattened for an ellipse) over the radius,
// the part of the pixel around it under the tangent, the fall-off times it.
void expectCentredMaps(const Shape& s, double r) {
    const CPenShape& m = s.shape;
    const int32_t step = 65536 / m.rate;
    const bool turned = m.kind() == CPenShape::Kind::Ellipse;
    const double fy = turned ? std::nearbyint(100.0 / m.flatrate * 65536.0) / 65536.0 : 1.0;
    const double sn = m.fsin / 65536.0, cs = m.fcos / 65536.0;
    for (int32_t j = 0; j < m.zsize.y; ++j)
        for (int32_t i = 0; i < m.zsize.x; ++i) {
            const size_t k = size_t(j) * size_t(m.zsize.x) + size_t(i);
            const double u = (step / 2 - m.center.x + i * step) / 65536.0;
            const double v = (step / 2 - m.center.y + j * step) / 65536.0;
            const double X = turned ? u * cs - v * sn : u;
            const double Y = turned ? (u * sn + v * cs) * fy : v;
            const double d = std::hypot(X, Y);
            ASSERT_NEAR(m.shapeAry[k], d / r * 65536.0, turned ? 8.0 : 1.0) << i << "," << j;
            ASSERT_NEAR(m.areaAry[k] / 65536.0, naiveCoverage(X, Y, r), 0.012) << i << "," << j;
            const int32_t rv = m.shapeAry[k];
            const int32_t g =
                rv < 65536 ? s.map.mapAry[size_t((int64_t(rv) * 2047) >> 16)] : s.map.mapAry[2047];
            ASSERT_EQ(m.dataAry[k], int32_t((int64_t(g) * m.areaAry[k]) >> 16));
        }
}

TEST(PenShape4, RoundMapsFollowTheirDefinition) {
    Shape s;
    ASSERT_TRUE(s.shape.buildRound(px(2.5)));
    ASSERT_EQ(s.shape.rate, 5);
    expectCentredMaps(s, 2.5);
    // The maps reviewed above.
    EXPECT_EQ(hashMaps(s.shape), 2215257986089255847ull);
}

TEST(PenShape4, GetValueCenter) {
    Shape s;
    ASSERT_TRUE(s.shape.buildRound(px(3.0)));
    const CPenShape& m = s.shape;
    const int32_t ci = (m.center.x * m.rate) >> 16, cj = (m.center.y * m.rate) >> 16;
    EXPECT_EQ(s.shape.getValueCenter(0, 0), m.dataAry[size_t(cj) * size_t(m.zsize.x) + size_t(ci)]);
    EXPECT_EQ(s.shape.getValueCenter(0, 0), 255 * 65536);
    EXPECT_EQ(s.shape.getValueCenter(px(40.0), 0), 0);
    EXPECT_EQ(s.shape.getValueCenter(0, px(-40.0)), 0);
    EXPECT_EQ(s.shape.getValueCenter(INT32_MAX, INT32_MIN), 0);
}

TEST(PenShape4, FallOffChangesReachTheDataMap) {
    Shape s;
    ASSERT_TRUE(s.shape.buildRound(px(8.0)));
    const uint64_t before = hashMaps(s.shape);
    s.map.setParam(SGradeMapParam{GMAP_LINEAR, 1000, 0});
    s.shape.updateGradeMap();
    // Flat fall-off: data is the coverage at full alpha.
    for (size_t k = 0; k < s.shape.dataAry.size(); ++k)
        ASSERT_EQ(s.shape.dataAry[k], int32_t((int64_t(255 * 65536) * s.shape.areaAry[k]) >> 16));
    EXPECT_NE(hashMaps(s.shape), before);
    s.shape.switchGradeMap(false);
    ASSERT_TRUE(s.shape.buildRound(px(8.0)));
    EXPECT_EQ(s.shape.getValueCenter(0, 0), 255 * 65536);
}

TEST(PenShape4, EllipseMapsAreTheTurnedCircle) {
    Shape s;
    ASSERT_TRUE(s.shape.buildEllipse(px(6.2), 50, -30));
    const CPenShape& m = s.shape;
    EXPECT_EQ(m.radius, px(6.0));
    EXPECT_EQ(m.flatrate, 50);
    EXPECT_EQ(m.degree, -30);
    EXPECT_EQ(m.kind(), CPenShape::Kind::Ellipse);
    // Along the long axis the rim lies 6 pixels out, across it 3.
    const double rad = -30.0 * M_PI / 180.0;
    auto at = [&](double along, double across) {
        const double x = along * std::cos(rad) + across * std::sin(rad);
        const double y = -along * std::sin(rad) + across * std::cos(rad);
        return s.shape.getValueCenter(px(x), px(y));
    };
    EXPECT_GT(at(5.0, 0.0), 0);
    EXPECT_EQ(at(7.5, 0.0), 0);
    EXPECT_GT(at(0.0, 2.0), 0);
    EXPECT_EQ(at(0.0, 4.5), 0);
    // The same ellipse again is kept; a round build at the same radius is not
    // taken for it.
    s.shape.dataAry[0] = 777;
    ASSERT_TRUE(s.shape.buildEllipse(px(6.2), 50, -30));
    EXPECT_EQ(s.shape.dataAry[0], 777);
    ASSERT_TRUE(s.shape.buildRound(px(6.0)));
    EXPECT_EQ(s.shape.kind(), CPenShape::Kind::Round);
    ASSERT_TRUE(s.shape.buildEllipse(px(6.2), 50, -30));
    expectCentredMaps(s, 6.0);
    EXPECT_EQ(hashMaps(s.shape), 7376101820103612621ull);
}

TEST(PenShape4, ImageNibMaps) {
    Shape s;
    CPenShapeObj nib;
    auto ch = std::make_unique<TChannel>(8, 6);
    // Ink (dark) in the left half, paper in the right.
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) *ch->seek(x, y) = x < 4 ? 0 : 255;
    ASSERT_TRUE(nib.attachImage(std::move(ch), true));
    nib.enable = true;
    ASSERT_TRUE(nib.changeZoom(200));
    EXPECT_FALSE(s.shape.buildImage(nullptr, false));
    ASSERT_TRUE(s.shape.buildImage(&nib, false));
    const CPenShape& m = s.shape;
    EXPECT_EQ(m.radius, 200 * 65536);
    EXPECT_EQ(m.szRreq, (sSize{8 * 32768, 6 * 32768}));
    EXPECT_EQ(m.szR, (sSize{px(8.0), px(6.0)}));
    // The inked half covers, the paper half does not.
    EXPECT_EQ(s.shape.getValueCenter(px(-4.0), 0) > 0, true);
    EXPECT_EQ(s.shape.getValueCenter(px(4.0), 0), 0);
    // Kept for the same nib and zoom, rebuilt by force or for a new zoom.
    s.shape.dataAry[0] = 99;
    ASSERT_TRUE(s.shape.buildImage(&nib, false));
    EXPECT_EQ(s.shape.dataAry[0], 99);
    ASSERT_TRUE(s.shape.buildImage(&nib, true));
    EXPECT_NE(s.shape.dataAry[0], 99);
    // Every cell against its definition: the distance over half the zoomed
    // diagonal, and the ink under the cell's box of the image.
    const double k = 1.0 / std::hypot(8.0, 6.0);
    const int32_t step = 65536 / m.rate;
    for (int32_t j = 0; j < m.zsize.y; ++j)
        for (int32_t i = 0; i < m.zsize.x; ++i) {
            const size_t c = size_t(j) * size_t(m.zsize.x) + size_t(i);
            const double u = (step / 2 - m.center.x + i * step) / 65536.0;
            const double v = (step / 2 - m.center.y + j * step) / 65536.0;
            ASSERT_NEAR(m.shapeAry[c], std::hypot(u, v) * k * 65536.0, 2.0);
            // The box in image pixels: half a pixel wide about u / 2 + ox
            // (ox: where the nib centre falls in the image).
            const double bx = u / 2.0 + (m.center.x - (m.szR.x - m.szRreq.x)) / 65536.0;
            const double by = v / 2.0 + (m.center.y - (m.szR.y - m.szRreq.y)) / 65536.0;
            // Boxes cut by the image's edge are the resampler's to weigh.
            if (bx < 0.25 || bx > 7.75 || by < 0.25 || by > 5.75) continue;
            const double expect = std::clamp((4.0 - (bx - 0.25)) / 0.5, 0.0, 1.0);
            ASSERT_NEAR(m.areaAry[c] / 65536.0, expect, 0.002) << u << "," << v;
        }
    EXPECT_EQ(hashMaps(s.shape), 16588926734417980404ull);
    // A round nib whose radius in 16.16 equals the image's zoom x 65536
    // (both 200, both flat 100) is built, not taken for the image maps.
    ASSERT_TRUE(s.shape.buildRound(px(200.0)));
    EXPECT_EQ(s.shape.kind(), CPenShape::Kind::Round);
    EXPECT_EQ(s.shape.szR, (sSize{px(200.0), px(200.0)}));
    ASSERT_TRUE(nib.changeZoom(100));
    ASSERT_TRUE(s.shape.buildImage(&nib, false));
    EXPECT_EQ(s.shape.szR, (sSize{px(4.0), px(3.0)}));
    // A disabled nib builds nothing.
    nib.enable = false;
    EXPECT_FALSE(s.shape.buildImage(&nib, true));
}

TEST(PenShape4, RealTimeCircleUsesTheRasterisers) {
    Shape s;
    const fixp cx = px(20.3), cy = px(7.8), r = px(2.6);
    for (bool rows : {true, false}) {
        ASSERT_TRUE(s.shape.makeCircleMap(cx, cy, rows, r));
        const CPenShape& m = s.shape;
        EXPECT_FALSE(m.enable);
        EXPECT_EQ(m.rate, 1);
        // The same coverage as the rasteriser writes into a map of that size.
        std::vector<int32_t> area(m.areaAry.size(), 0);
        const sPos c = makeCircleAreaMap(area.data(), m.zsize, cx, cy, r, rows);
        EXPECT_EQ(area, m.areaAry);
        EXPECT_EQ(m.center, (TPoint{c.x * 65536 + 32768, c.y * 65536 + 32768}));
        // The pixel under the dab centre, as the renderer asks for it.
        EXPECT_GT(s.shape.getValueCenter(px(20.5) - cx, px(7.5) - cy), 0);
    }
    // The next centred build rebuilds.
    ASSERT_TRUE(s.shape.buildRound(r));
    EXPECT_TRUE(s.shape.enable);
    EXPECT_EQ(s.shape.rate, 5);
}

TEST(PenShape4, RealTimeEllipse) {
    Shape s;
    ASSERT_TRUE(s.shape.makeEllipseMap(px(10.0), px(10.0), true, 45, 40, px(5.0)));
    std::vector<int32_t> area(s.shape.areaAry.size(), 0);
    makeEllipseAreaMap(area.data(), s.shape.zsize, px(10.0), px(10.0), s.shape.elps, true);
    EXPECT_EQ(area, s.shape.areaAry);
    EXPECT_FALSE(s.shape.makeEllipseMap(px(10.0), px(10.0), true, 45, 40, px(600.0)));
}
