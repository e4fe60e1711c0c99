// Nib records, their accessors and the nib preset object.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "paint/penShp.h"

namespace {

// The refusal test asks for channels with a side of 0, so the fill runs only once the channel
// reports itself enabled. The caller owns the channel either way and hands it on to attachImage.
std::unique_ptr<TChannel> channelOf(int32_t w, int32_t h, uint8_t fill = 0) {
    auto ch = std::make_unique<TChannel>(w, h);
    if (ch->isEnable()) ch->PixelFill(fill);
    return ch;
}

} // namespace

// Degrees are kept as whole tenths, rounded to nearest and then wrapped into 0..3599. Rounding
// comes first: 359.96 gives 3599.6, rounds to 3600 and wraps to 0, while -0.06 gives -0.6, rounds
// to -1 and wraps to 3599. NaN is stored as 0.
TEST(PenParam, DegreeIsStoredExactlyAndWrapped) {
    struct Case {
        float a;
        int32_t stored;
    } cases[] = {
        {-30.0f, 3300}, // truncation used to store 330.1 degrees
        {330.0f, 3300}, {725.0f, 50},  {0.0f, 0},       {-0.04f, 0},  {-0.06f, 3599},
        {359.96f, 0},   {12.34f, 123}, {-725.0f, 3550}, {3600.0f, 0}, {NAN, 0},
    };
    for (const Case& c : cases) {
        SPenParam p;
        initPenParam(p, 10.0f);
        setPenParamDegree(p, c.a);
        EXPECT_EQ(p.degree, c.stored) << c.a;
    }
    SPenParam p;
    initPenParam(p, 10.0f);
    // Writing the field directly bypasses the setter's rounding, so the getters must report 3301
    // as it stands: 330.1 as a float, 330 as an integer.
    p.degree = 3301; // as older builds stored -30
    EXPECT_FLOAT_EQ(getPenParamDegree(p), 330.1f);
    EXPECT_EQ(getPenParamDegreeInt(p), 330);
    // The setter answers the value it replaced, in degrees, not the new one.
    EXPECT_FLOAT_EQ(setPenParamDegree(p, 10.0f), 330.1f);
}

// The rate is kept in thousandths, so 0.5 becomes 500 and 0.011 becomes 11, just above the lower
// bound. Zero, negative values and NaN all end at the minimum, so a stored rate is never 0.
TEST(PenParam, FlatIsClampedToWhatTheRasterisersTake) {
    struct Case {
        float v;
        int32_t stored;
    } cases[] = {{1.5f, 1000},
                 {0.5f, 500},
                 {0.0f, PEN_FLAT_RATE_MIN},
                 {0.004f, PEN_FLAT_RATE_MIN},
                 {-1.0f, PEN_FLAT_RATE_MIN},
                 {0.011f, 11},
                 {NAN, PEN_FLAT_RATE_MIN}};
    for (const Case& c : cases) {
        SPenParam p;
        initPenParam(p, 10.0f);
        setPenParamFlat(p, c.v);
        EXPECT_EQ(p.flatRate, c.stored) << c.v;
    }
    // Literal bounds here, so a changed constant shows up even though the table above follows
    // PEN_FLAT_RATE_MIN.
    EXPECT_EQ(clampPenFlatRate(0), 10);
    EXPECT_EQ(clampPenFlatRate(5000), 1000);
}

// Radius is held in hundredths and the minimum radius in thousandths, and the two round ties
// differently, which the values here pin down.
TEST(PenParam, RadiusAndMinimumRounding) {
    SPenParam p;
    initPenParam(p, 0.125f); // 12.5 rounds to even
    EXPECT_EQ(p.radius, 12);
    EXPECT_EQ(p.radiusMin, 1000);
    EXPECT_EQ(p.flatRate, 1000);
    EXPECT_EQ(p.degree, 0);
    // The float nearest 2.345 lies slightly above it, so the exact product is just past 234.5 and
    // no tie: it rounds up to 235.
    setPenParamRadius(p, 2.345f);
    EXPECT_EQ(p.radius, 235);
    EXPECT_EQ(getPenParamRadiusInt(p), 2);
    // The raw setter takes hundredths without scaling and returns the previous raw value.
    EXPECT_EQ(setPenParamRadiusRaw(p, 700), 235);
    setPenParamRadiusMin(p, 0.0625f); // 62.5 rounds half up here
    EXPECT_EQ(p.radiusMin, 63);
    EXPECT_EQ(getPenParamRadiusMinPercent(p), 6);
    // A hundred times 1e30 is far beyond int32_t, where a plain cast would be undefined. The
    // result has to saturate.
    setPenParamRadius(p, 1e30f);
    EXPECT_EQ(p.radius, INT32_MAX);
}

TEST(PenParam, AttrAndShapeData) {
    SPenAttr a;
    initPenAttr(a);
    EXPECT_FALSE(isAntiOffAttr(a));
    // The return value is the former state, so false here means the flag was off before, not that
    // the call failed.
    EXPECT_FALSE(setAntiOffAttr(a, true));
    EXPECT_EQ(a.antiOff, 1);
    SPenShapeData d;
    initShapeData(d);
    EXPECT_EQ(d.map, (SGradeMapParam{GMAP_LINEAR, 0, 0}));
    // The fields run radius, flatRate, degree, radiusMin. The default therefore reads as radius
    // 10.00, full flatness, no rotation and a minimum of 100 percent.
    EXPECT_EQ(d.param, (SPenParam{1000, 1000, 0, 1000}));
    EXPECT_EQ(d.attr.antiOff, 0);
}

TEST(PenParam, DefaultNibs) {
    const SPenShapeData expected[] = {
        {{GMAP_LINEAR, 1000, 0}, {100, 1000, 0, 750}, {0}},
        {{GMAP_LINEAR, 1000, 0}, {1600, 1000, 0, 333}, {0}},
        {{GMAP_LINEAR, 1000, 0}, {1200, 1000, 0, 1000}, {0}},
        {{GMAP_LINEAR, 0, 0}, {1200, 1000, 0, 1000}, {0}},
        {{GMAP_LINEAR, 0, 0}, {3000, 1000, 0, 600}, {0}},
        {{GMAP_LINEAR, 0, 0}, {1500, 1000, 0, 600}, {0}},
        {{GMAP_CIRCLE, 0, 0}, {2500, 1000, 0, 600}, {0}},
    };
    // Valid preset numbers are 0 to 6, and the calls after the loop probe the first number on
    // either side. The first preset, for instance, is radius 1.00 with a minimum of 75 percent.
    for (int32_t i = 0; i < 7; ++i) {
        SPenShapeData d;
        ASSERT_TRUE(defaultShapeData(i, d));
        EXPECT_EQ(d.map, expected[i].map) << i;
        EXPECT_EQ(d.param, expected[i].param) << i;
    }
    SPenShapeData d;
    EXPECT_FALSE(defaultShapeData(7, d));
    EXPECT_FALSE(defaultShapeData(-1, d));
}

// Ids come from a counter shared by all nibs, so the checks compare order rather than exact
// values, which depend on how many nibs were made earlier in the run.
TEST(PenShapeObj, NewNibsTakeIncreasingIds) {
    CPenShapeObj a, b;
    EXPECT_GT(b.Fid, a.Fid);
    EXPECT_FALSE(a.enable);
    EXPECT_EQ(a.penParam.radius, 1000);
    const int32_t old = a.Fid;
    // A fresh id is drawn from the same counter, so a ends up above b although it was created
    // first. Both id setters return the id they replace.
    EXPECT_EQ(a.setNewID(), old);
    EXPECT_GT(a.Fid, b.Fid);
    const int32_t cur = a.Fid;
    EXPECT_EQ(a.__setID(5), cur);
    EXPECT_EQ(a.Fid, 5);
}

// The expected numbers fit a lower bound of 400 / shorter side, at least 1, and an upper bound of
// 51200 / longer side, at most 500. For 300 x 100 that is 4 and 51200 / 300 = 170. The zoom starts
// at 100 and is brought into the range: 200 for 2 x 2, 51 for 1000 x 250. For 1 x 51200 the bounds
// cross (400 and 1), and the upper one wins.
TEST(PenShapeObj, AttachImageSetsTheZoomRange) {
    struct Case {
        int32_t w, h;
        sRange range;
        int32_t zoom;
    } cases[] = {{300, 100, {4, 170}, 100},
                 {2, 2, {200, 500}, 200},
                 {512, 512, {1, 100}, 100},
                 {1000, 250, {1, 51}, 51},
                 {1, 51200, {400, 1}, 1}};
    for (const Case& c : cases) {
        CPenShapeObj nib;
        const int32_t id = nib.Fid;
        ASSERT_TRUE(nib.attachImage(channelOf(c.w, c.h), true)) << c.w << "x" << c.h;
        EXPECT_TRUE(nib.hasImage());
        EXPECT_EQ(nib.zoomRng, c.range) << c.w << "x" << c.h;
        EXPECT_EQ(nib.zoomRate, c.zoom) << c.w << "x" << c.h;
        // With an image attached, the radius field carries the zoom percentage in hundredths, so
        // zoomRate and penParam.radius must move together.
        EXPECT_EQ(nib.penParam.radius, c.zoom * 100);
        EXPECT_EQ(nib.imageRadius, std::max(c.w, c.h));
        EXPECT_NE(nib.Fid, id);
    }
}

// A refused image must leave the nib as it was: the channel, zoom range and id of the first attach
// are compared again after all the refusals.
TEST(PenShapeObj, AttachImageRefusesAnEmptyOrOversizedImage) {
    CPenShapeObj nib;
    ASSERT_TRUE(nib.attachImage(channelOf(300, 100), true));
    const int32_t id = nib.Fid;
    // A side of 0 used to divide the zoom range by zero.
    EXPECT_FALSE(nib.attachImage(channelOf(0, 100), true));
    EXPECT_FALSE(nib.attachImage(channelOf(100, 0), true));
    EXPECT_FALSE(nib.attachImage(nullptr, true));
    EXPECT_FALSE(nib.attachImage(channelOf(PEN_IMAGE_SIDE_MAX + 1, 1), true));
    EXPECT_EQ(nib.shapeCH->m_dwWidth, 300);
    EXPECT_EQ(nib.zoomRng, (sRange{4, 170}));
    EXPECT_EQ(nib.Fid, id);
}

// The second argument decides whether flatRate, degree and radiusMin return to their defaults. The
// radius is overwritten in both cases, since it now holds the zoom: 100 * 100 = 10000.
TEST(PenShapeObj, AttachImageWithoutResetKeepsTheOtherParameters) {
    CPenShapeObj nib;
    SPenParam p{500, 400, 300, 200};
    nib.setData(nullptr, &p, nullptr);
    ASSERT_TRUE(nib.attachImage(channelOf(300, 100), false));
    EXPECT_EQ(nib.penParam, (SPenParam{10000, 400, 300, 200}));
    ASSERT_TRUE(nib.attachImage(channelOf(300, 100), true));
    EXPECT_EQ(nib.penParam, (SPenParam{10000, 1000, 0, 1000}));
}

TEST(PenShapeObj, ChangeZoomStaysInTheRange) {
    CPenShapeObj nib;
    EXPECT_FALSE(nib.changeZoom(50)); // no image
    ASSERT_TRUE(nib.attachImage(channelOf(300, 100), true));
    EXPECT_TRUE(nib.changeZoom(50));
    EXPECT_EQ(nib.penParam.radius, 5000);
    EXPECT_FLOAT_EQ(nib.getImageScale(), 0.5f);
    // The real radius is half the scaled longer side: 300 * 0.5 / 2 = 75.
    EXPECT_FLOAT_EQ(nib.RealRadius(), 75.0f);
    EXPECT_FALSE(nib.changeZoom(50)); // unchanged
    // Zooms outside 4..170 are refused rather than clamped, and both values tried here lie one
    // step beyond an end.
    EXPECT_FALSE(nib.changeZoom(3));
    EXPECT_FALSE(nib.changeZoom(171));
    EXPECT_TRUE(nib.changeZoom(170));
}

TEST(PenShapeObj, CopyAndClearImage) {
    CPenShapeObj src;
    EXPECT_FALSE(CPenShapeObj().copy(src)); // not enabled
    SGradeMapParam map{GMAP_CIRCLE, 100, 200};
    SPenParam param{1234, 500, 900, 300};
    src.setData(&map, &param, nullptr);
    src.setFormerData({ABMAP_PINTOP, true});
    CPenShapeObj dst;
    // The target starts with an image so that copying a nib without one has to remove it and fall
    // back to pstStd.
    ASSERT_TRUE(dst.attachImage(channelOf(8, 8), true));
    ASSERT_TRUE(dst.copy(src));
    EXPECT_FALSE(dst.hasImage());
    EXPECT_EQ(dst.shapeType, pstStd);
    EXPECT_EQ(dst.gradMap, map);
    EXPECT_EQ(dst.penParam, param);
    EXPECT_EQ(dst.Qs2PenAttr, (TQs2PenAttr{ABMAP_PINTOP, true}));

    // No reset here, so the flatRate of 500 set earlier survives the attach and can be looked for
    // in the copy.
    ASSERT_TRUE(src.attachImage(channelOf(300, 100, 77), false));
    ASSERT_TRUE(src.changeZoom(120));
    CPenShapeObj img;
    ASSERT_TRUE(img.copy(src));
    ASSERT_TRUE(img.hasImage());
    // The copy must own a channel of its own. Pixel (299, 99) is the last one, so the whole image
    // has to have been carried over.
    EXPECT_NE(img.shapeCH.get(), src.shapeCH.get());
    EXPECT_EQ(img.shapeCH->getColor(299, 99), 77);
    EXPECT_EQ(img.zoomRate, 120);
    EXPECT_EQ(img.penParam.flatRate, 500);

    // Clearing restores the default pen parameters, because the radius held a zoom, but keeps the
    // grade map. A second call finds no image and answers false.
    EXPECT_TRUE(img.clearImage());
    EXPECT_FALSE(img.hasImage());
    EXPECT_EQ(img.shapeType, pstStd);
    EXPECT_EQ(img.penParam, (SPenParam{1000, 1000, 0, 1000}));
    EXPECT_EQ(img.gradMap, map);
    EXPECT_FALSE(img.clearImage());
}

// Both pixel values have full alpha, so only the colour can tell them apart: white becomes 255 and
// black 0.
TEST(PenShapeObj, SetImageFromAColourImageTakesItsLuminance) {
    TMTC tc(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) *reinterpret_cast<uint32_t*>(tcPixelAddr(tc, x, y)) = 0xFFFFFFFFu;
    *reinterpret_cast<uint32_t*>(tcPixelAddr(tc, 1, 1)) = 0xFF000000u;
    CPenShapeObj nib;
    SPenParam p{500, 400, 300, 200};
    nib.setData(nullptr, &p, nullptr);
    ASSERT_TRUE(nib.setImage(tc));
    EXPECT_EQ(nib.shapeCH->getColor(0, 0), 255);
    EXPECT_EQ(nib.shapeCH->getColor(1, 1), 0);
    EXPECT_EQ(nib.penParam.flatRate, 1000); // parameters reset
}

// These setters return whether the value changed, unlike the free setPenParam functions, which
// return the old value.
TEST(PenShapeObj, AccessorsReportChange) {
    CPenShapeObj nib;
    EXPECT_TRUE(nib.setRadiusSingle(3.0f));
    EXPECT_FALSE(nib.setRadiusSingle(3.0f));
    EXPECT_EQ(nib.getRadiusIntX100(), 300);
    EXPECT_TRUE(nib.setAntiOff(true));
    EXPECT_FALSE(nib.setAntiOff(true));
    EXPECT_TRUE(nib.setGradeMapType(GMAP_PINTOP));
    EXPECT_FALSE(nib.setGradeMapType(GMAP_PINTOP));
    SPenShapeData d;
    // None of the setters above enables the nib. Only the setData call below does, after which
    // both getters succeed.
    EXPECT_FALSE(nib.getData(d)); // not enabled
    TQs2PenAttr q;
    EXPECT_FALSE(nib.getFormerData(q));
    nib.setData(TQs2PenAttr{ABMAP_CIRCLE, false}, nullptr, nullptr);
    EXPECT_TRUE(nib.getFormerData(q));
    EXPECT_EQ(q.AirMapType, ABMAP_CIRCLE);
    EXPECT_TRUE(nib.getData(d));
}

TEST(PenShapeObj, ConversionsBetweenAirMapGenerations) {
    struct Case {
        TQs2PenAttr former;
        SGradeMapParam map;
    } cases[] = {
        {{ABMAP_FLAT90, false}, {GMAP_ROUNDTOP, 1000, 0}}, {{ABMAP_CIRCLE, false}, {GMAP_CIRCLE, 0, 0}},
        {{ABMAP_ROUNDTOP, false}, {GMAP_ROUNDTOP, 0, 0}},  {{ABMAP_LINEAR, false}, {GMAP_LINEAR, 0, 0}},
        {{ABMAP_PINTOP, false}, {GMAP_PINTOP, 0, 0}},      {{ABMAP_CIRCLE, true}, {GMAP_ROUNDTOP, 0, 0}},
    };
    for (const Case& c : cases) {
        CPenShapeObj nib;
        // Starting from values that no case expects shows that the conversion writes the type and
        // both numbers, leaving nothing behind.
        nib.gradMap = {GMAP_GAMMA, 500, 500};
        nib.setFormerData(c.former);
        nib.ConvertToNewAirMapType();
        EXPECT_EQ(nib.gradMap, c.map) << int(c.former.AirMapType) << c.former.SmoothEdge;
    }
    CPenShapeObj nib;
    nib.gradMap = {GMAP_LINEAR, 0, 1000};
    nib.penAttr.antiOff = 1;
    // The former type starts as ABMAP_CIRCLE, so the ABMAP_FLAT90 found below must come from the
    // conversion, which also clears antiOff.
    nib.setFormerData({ABMAP_CIRCLE, false});
    nib.ConvertToFormerAirMapType();
    EXPECT_EQ(nib.Qs2PenAttr.AirMapType, ABMAP_FLAT90);
    EXPECT_EQ(nib.penAttr.antiOff, 0);
}
