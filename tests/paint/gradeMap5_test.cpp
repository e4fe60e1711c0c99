// The newest engine's fall-off table and image nib.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "image/pixelThreads.h"
#include "paint/gradeMap5.h"
#include "paint/penShp.h"

namespace {

// The table written out the long way: each entry takes the value of the
// last curve step whose index range reaches it.
std::vector<int32_t> naiveTable(int32_t count, int type, int32_t flatRate, int32_t addRate) {
    std::vector<double> c(254);
    double s = 1;
    for (int i = 0; i < 254; ++i) {
        switch (type) {
        case GMAP_CIRCLE:
            c[i] = std::sqrt(254.0 * 254.0 - (254.0 - i) * (254.0 - i));
            break;
        case GMAP_SQUARE:
        case GMAP_ROUNDTOP: {
            const double k = type == GMAP_SQUARE ? 506 : 253;
            if (i > 0) s += float(100.0 / (1.0 + (k - i) * 99.0 / k));
            c[i] = i == 0 ? 1.0 : std::sqrt(float(s));
            break;
        }
        case GMAP_LINEAR:
            c[i] = i;
            break;
        case GMAP_PINTOP:
            c[i] = std::pow(float(i + 1), 2.5f);
            break;
        default:
            c[i] = 2.0 * float(1.0 + std::sin(-(253.0 - i) * M_PI / 508.0));
        }
        c[i] = float(c[i]);
    }
    const int32_t maxIdx = count - 1;
    const int32_t addV = 254 * addRate / 1000, flatEnd = maxIdx * flatRate / 1000;
    std::vector<int32_t> t(size_t(count), 0);
    for (int32_t i = 0; i <= flatEnd; ++i) t[size_t(i)] = 255;
    int32_t prevEnd = flatEnd + 1;
    for (int k = 0; k < 254; ++k) {
        const int32_t e = int32_t(c[k] / c[253] * (maxIdx - flatEnd) + flatEnd);
        for (int32_t i = prevEnd; i <= e; ++i) t[size_t(i)] = (255 - k) * (254 - addV) / 254 + addV;
        prevEnd = e;
    }
    return t;
}

std::unique_ptr<CPenShapeObj> imageNib(int32_t w, int32_t h, uint8_t ink, int32_t flatRate = 1000,
                                       int32_t degree = 0) {
    auto nib = std::make_unique<CPenShapeObj>();
    SGradeMapParam map{GMAP_LINEAR, 1000, 0};
    SPenParam param{1000, flatRate, degree, 1000};
    nib->setData(&map, &param, nullptr);
    auto ch = std::make_unique<TChannel>(w, h);
    ch->PixelFill(ink);
    EXPECT_TRUE(nib->attachImage(std::move(ch), false));
    return nib;
}

// The bounding box of the cells holding at least half coverage.
sRect inkBox(const CPenBitmapShape5& s) {
    sRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t j = 0; j < s.FShapeSize.y; ++j)
        for (int32_t i = 0; i < s.FShapeSize.x; ++i)
            if (s.FPenShapeArray[size_t(j) * size_t(s.FShapeSize.x) + size_t(i)] >= 32768) {
                r.x0 = std::min(r.x0, i);
                r.y0 = std::min(r.y0, j);
                r.x1 = std::max(r.x1, i + 1);
                r.y1 = std::max(r.y1, j + 1);
            }
    return r;
}

} // namespace

TEST(GradeMap5, TableMatchesTheStepDefinitionForEveryType) {
    for (int type = 0; type <= 7; ++type)
        for (auto [flat, add] : {std::pair{0, 0}, {500, 0}, {0, 300}, {1000, 0}, {250, 1000}, {999, 1}}) {
            CGradeMapObj5 m(1024);
            m.setParam({uint8_t(type), flat, add});
            const std::vector<int32_t> expected = naiveTable(1024, type, flat, add);
            for (int32_t i = 0; i < 1024; ++i)
                ASSERT_EQ(m.table()[i], expected[size_t(i)])
                    << type << " flat " << flat << " add " << add << " @" << i;
        }
}

TEST(GradeMap5, TableEnds) {
    CGradeMapObj5 m(1024);
    // Flat 0: the first curve step rewrites entry 0; the rim holds 2.
    EXPECT_EQ(m.table()[0], 254);
    EXPECT_EQ(m.table()[1023], 2);
    // Flat 1000: all full but the rim entry, which every step rewrites.
    m.setParam({GMAP_LINEAR, 1000, 0});
    EXPECT_EQ(m.table()[0], 255);
    EXPECT_EQ(m.table()[1022], 255);
    EXPECT_EQ(m.table()[1023], 2);
    // Add 1000 keeps every entry at the floor 254 or above.
    m.setParam({GMAP_CIRCLE, 0, 1000});
    for (int32_t i = 0; i < 1024; ++i) ASSERT_GE(m.table()[i], 254);
    // Rates from replayed records outside 0..1000 are built as the nearest end.
    m.setParam({GMAP_LINEAR, 5000, -3});
    EXPECT_EQ(m.table()[1022], 255);
    EXPECT_EQ(m.table()[1023], 2);
}

TEST(GradeMap5, GetAlphaRoundsHalfToEvenAndClamps) {
    CGradeMapObj5 m(1024);
    m.setParam({GMAP_LINEAR, 0, 0});
    const int32_t* t = m.table();
    EXPECT_EQ(m.getAlpha(-1.0f), t[0]);
    EXPECT_EQ(m.getAlpha(2.0f), t[1023]);
    EXPECT_EQ(m.getAlpha(NAN), t[0]);
    EXPECT_EQ(m.getAlpha(0.5f), t[512]); // 511.5 rounds to 512
    CGradeMapObj5 five(5);
    five.setParam({GMAP_LINEAR, 0, 0});
    EXPECT_EQ(five.getAlpha(0.125f), five.table()[0]); // 0.5 rounds to 0
    EXPECT_EQ(five.getAlpha(0.375f), five.table()[2]); // 1.5 rounds to 2
    EXPECT_FALSE(m.setParam({GMAP_LINEAR, 0, 0}));
    EXPECT_EQ(m.getFlatRate(), 0);
}

TEST(PenBitmapShape5, CalcRateByRotatedSize) {
    CGradeMapObj5 map(1024);
    CPenBitmapShape5 s(&map);
    const std::pair<int32_t, int32_t> cases[] = {{1, 2}, {2, 2},  {3, 3},  {4, 5},  {6, 5},  {7, 4},
                                                 {8, 2}, {15, 2}, {16, 1}, {29, 1}, {30, 1}, {400, 1}};
    for (auto [m, rate] : cases) {
        s.FRotateSize = {m, 1};
        EXPECT_EQ(s.calcRate(), rate) << m;
        s.FRotateSize = {1, m};
        EXPECT_EQ(s.calcRate(), rate) << m;
    }
}

TEST(PenBitmapShape5, BuildsTheUnturnedImageCellForPixel) {
    // A 300 x 100 image at zoom 100, flat 100 %, no angle: one cell a pixel,
    // cell (i, j) averaging image pixel (i, j), the array one pixel larger.
    CGradeMapObj5 map(1024);
    map.setParam({GMAP_LINEAR, 1000, 0});
    auto nib = imageNib(300, 100, 0);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 300; ++x) *nib->shapeCH->seek(x, y) = uint8_t((x * 7 + y * 13) % 256);
    CPenBitmapShape5 s(&map);
    ASSERT_TRUE(s.buildImage(nib.get()));
    EXPECT_TRUE(s.FEnable);
    EXPECT_EQ(s.FRate, 1);
    EXPECT_EQ(s.FRotateRect, (sSize{150 << 16, 50 << 16}));
    EXPECT_EQ(s.FShapeSize, (sSize{301, 101}));
    EXPECT_EQ(s.FCenter, (TPoint{150 * 65536 + 32768, 50 * 65536 + 32768}));
    for (int32_t j = 0; j < 101; ++j)
        for (int32_t i = 0; i < 301; ++i) {
            const int32_t cell = s.FPenShapeArray[size_t(j) * 301 + size_t(i)];
            if (i == 300 || j == 100) {
                ASSERT_EQ(cell, 0) << i << "," << j;
                continue;
            }
            const double expected = 65536.0 - double(*nib->shapeCH->seek(i, j)) / 255.0 * 65536.0;
            ASSERT_NEAR(cell, expected, 1.0) << i << "," << j;
        }
    // The centre cell, and nothing far outside.
    EXPECT_EQ(s.getCenterValue(0, 0), s.FPenShapeArray[50 * 301 + 150]);
    EXPECT_EQ(s.getCenterValue(-151 * 65536, 0), 0);
    EXPECT_EQ(s.getCenterValue(0, 60 * 65536), 0);
    EXPECT_EQ(s.getCenterValue(INT32_MIN, INT32_MAX), 0);
}

TEST(PenBitmapShape5, AngleFlatnessAndZoomShapeTheInk) {
    CGradeMapObj5 map(1024);
    map.setParam({GMAP_LINEAR, 1000, 0});
    struct Case {
        int32_t flat, degree, zoom;
        sSize ink; // the inked cells' extent
    } cases[] = {
        {1000, 0, 100, {300, 100}},
        {1000, 900, 100, {100, 300}},
        // The flatness scales both the offset and the sample box, so a
        // half-flat nib shows a quarter of the image's height.
        {500, 0, 100, {300, 25}},
        {1000, 0, 50, {150, 50}},
        {1000, 0, 170, {301, 101}}, // the array keeps the zoom of the build
    };
    for (const Case& c : cases) {
        auto nib = imageNib(300, 100, 0, c.flat, c.degree);
        CPenBitmapShape5 s(&map);
        ASSERT_TRUE(s.buildImage(nib.get()));
        ASSERT_TRUE(nib->changeZoom(c.zoom) || c.zoom == 100);
        ASSERT_TRUE(s.makeShape());
        const sRect r = inkBox(s);
        EXPECT_NEAR(r.x1 - r.x0, c.ink.x, 1) << c.flat << " " << c.degree << " " << c.zoom;
        EXPECT_NEAR(r.y1 - r.y0, c.ink.y, 1) << c.flat << " " << c.degree << " " << c.zoom;
    }
}

TEST(PenBitmapShape5, FlatZeroFromAnOldRecordDoesNotDivideByZero) {
    CGradeMapObj5 map(1024);
    map.setParam({GMAP_LINEAR, 1000, 0});
    auto nib = imageNib(40, 40, 0);
    nib->penParam.flatRate = 0; // set raw, as a replayed record may
    CPenBitmapShape5 s(&map);
    ASSERT_TRUE(s.buildImage(nib.get()));
    EXPECT_EQ(s.FFlatRate, 1);
    const sRect r = inkBox(s);
    EXPECT_NEAR(r.y1 - r.y0, 1, 1); // flattened to a line
}

TEST(PenBitmapShape5, RebuildsWhenZoomOrFallOffChange) {
    CGradeMapObj5 map(1024);
    map.setParam({GMAP_LINEAR, 1000, 0});
    auto nib = imageNib(64, 64, 0);
    CPenBitmapShape5 s(&map);
    ASSERT_TRUE(s.buildImage(nib.get()));
    const std::vector<int32_t> full = s.FPenShapeArray;
    ASSERT_TRUE(s.makeShape());
    EXPECT_EQ(s.FPenShapeArray, full);

    map.setParam({GMAP_LINEAR, 0, 0});
    ASSERT_TRUE(s.makeShape());
    EXPECT_LT(s.getCenterValue(30 << 16, 0), full[size_t(32 * s.FShapeSize.x + 62)]);
    const std::vector<int32_t> soft = s.FPenShapeArray;

    ASSERT_TRUE(nib->changeZoom(50));
    ASSERT_TRUE(s.makeShape());
    EXPECT_EQ(s.getCenterValue(20 << 16, 0), 0);
    ASSERT_TRUE(nib->changeZoom(100));
    ASSERT_TRUE(s.makeShape());
    EXPECT_EQ(s.FPenShapeArray, soft);
    // A fill taken back from the kept ones is the fill a new nib makes.
    for (int32_t z : {90, 80, 70, 60, 50, 40, 30, 90, 80}) {
        ASSERT_TRUE(nib->changeZoom(z));
        ASSERT_TRUE(s.makeShape());
        CPenBitmapShape5 fresh(&map);
        ASSERT_TRUE(fresh.buildImage(nib.get()));
        fresh.FRadius = s.FRadius; // the array as built at zoom 100
        ASSERT_TRUE(fresh.setupSize(64 * 32768, 64 * 32768, true));
        ASSERT_TRUE(fresh.makeShape());
        ASSERT_EQ(fresh.FPenShapeArray, s.FPenShapeArray) << z;
    }
    ASSERT_TRUE(nib->changeZoom(100));

    // A new image under the same nib object is seen as well.
    auto ch = std::make_unique<TChannel>(64, 64);
    ch->PixelFill(255);
    ASSERT_TRUE(nib->attachImage(std::move(ch), false));
    ASSERT_TRUE(s.makeShape());
    EXPECT_EQ(s.getCenterValue(0, 0), 0);
}

TEST(PenBitmapShape5, FillIsTheSameOnAnyThreadCount) {
    CGradeMapObj5 map(1024);
    map.setParam({GMAP_ROUNDTOP, 100, 50});
    auto nib = imageNib(120, 90, 0, 800, 300);
    for (int32_t y = 0; y < 90; ++y)
        for (int32_t x = 0; x < 120; ++x) *nib->shapeCH->seek(x, y) = uint8_t((x * x + 5 * y) & 0xFF);
    std::vector<int32_t> one;
    for (int32_t threads : {1, 2, 5, 8}) {
        CPixelThreadsScope use(threads);
        CPenBitmapShape5 s(&map);
        ASSERT_TRUE(s.buildImage(nib.get()));
        if (one.empty())
            one = s.FPenShapeArray;
        else
            ASSERT_EQ(s.FPenShapeArray, one) << threads;
    }
}

TEST(PenBitmapShape5, RefusesNibsWithoutImage) {
    CGradeMapObj5 map(1024);
    CPenBitmapShape5 s(&map);
    CPenShapeObj plain;
    plain.setData(nullptr, nullptr, nullptr);
    EXPECT_FALSE(s.buildImage(&plain));
    EXPECT_FALSE(s.buildImage(nullptr));
    EXPECT_FALSE(s.makeShape());
    EXPECT_FALSE(s.FEnable);
    EXPECT_EQ(s.getCenterValue(0, 0), 0);
}
