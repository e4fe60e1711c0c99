// The dialogs' arithmetic without a window: the preview's zoom slider, the
// records the controls make and the records a repeat applies.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "filterDlgSupport.h"

namespace {

// The position of a zoom on the plain linear scale of the model.
float linearOf(float zoom, float mn, float mx) {
    return (zoom - mn) / (mx - mn);
}

} // namespace

TEST(FltDlgZoomSlider, roundTripsAndPutsHundredInTheMiddle) {
    for (float mn : {6.25f, 50.0f, 20.6f}) {
        SCOPED_TRACE(mn);
        for (int32_t i = 0; i <= 256; ++i) {
            const float p = float(i) / 256;
            EXPECT_NEAR(previewTrackOut(previewTrackIn(p, mn, 1600), mn, 1600), p, 2e-6f);
            EXPECT_NEAR(previewTrackIn(previewTrackOut(p, mn, 1600), mn, 1600), p, 2e-6f);
        }
        EXPECT_NEAR(previewTrackIn(linearOf(100, mn, 1600), mn, 1600), 0.5f, 1e-6f);
        EXPECT_NEAR(previewTrackOut(0.5f, mn, 1600), linearOf(100, mn, 1600), 1e-6f);
        // The ends stay the ends, and what lies outside is clamped.
        EXPECT_NEAR(previewTrackIn(0, mn, 1600), 0, 1e-6f);
        EXPECT_NEAR(previewTrackIn(1, mn, 1600), 1, 1e-6f);
        EXPECT_EQ(previewTrackIn(-3, mn, 1600), previewTrackIn(0, mn, 1600));
        EXPECT_EQ(previewTrackOut(7, mn, 1600), previewTrackOut(1, mn, 1600));
    }
    // A range starting at 100 % is not bent.
    EXPECT_EQ(previewTrackIn(0.3f, 100, 1600), 0.3f);
    EXPECT_EQ(previewTrackOut(0.3f, 100, 1600), 0.3f);
    EXPECT_EQ(previewTrackOut(1.5f, 100, 1600), 1.0f);
}

TEST(FltDlgZoomSlider, fitIsTheSmallerSideAndNeverAboveHundred) {
    EXPECT_EQ(previewFitPercent(206, 206, 1000, 500), 20.6L);
    EXPECT_EQ(previewFitPercent(206, 206, 500, 2060), 10.0L);
    EXPECT_EQ(previewFitPercent(206, 206, 40, 30), 100.0L);
}

TEST(FltDlgRecords, controlsFillTheNamedBytes) {
    FltDlgMemoryGuard guard;
    struct Case {
        eFltDlg kind;
        std::vector<float> nums;
        std::vector<int32_t> options;
        SFltDlgFresh fresh;
        std::array<uint8_t, 16> bytes;
    };
    const Case cases[] = {
        // Counts of mosaic and median add a half and cut; posterize rounds
        // half away from zero: 2.5 is 3 in all three.
        {fdMosaic, {2.5f}, {}, {0, true}, {3, 0, 0, 0, 1}},
        {fdMedian, {2.5f}, {}, {0, true}, {3, 1}},
        {fdPosterize, {2.5f}, {}, {}, {3}},
        {fdMotionBlur, {-45, 12}, {}, {}, {12, 2, 0xD3, 0xFF}},
        {fdNoise, {40}, {1}, {0x01020304u, false}, {40, 0, 0, 0, 1, 0, 0, 0, 4, 3, 2, 1}},
        {fdDiffuse,
         {7},
         {2, 1},
         {0x0A0B0C0Du, true},
         {7, 0, 0, 0, 2, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A, 1, 0, 1}},
        {fdTwirl, {-2.5f}, {}, {}, {0xFD, 0xFF, 1}},
        {fdEmboss, {120, 3, 150.5f}, {}, {}, {0x88, 0xFF, 0xFF, 0xFF, 0, 0, 0x40, 0x40, 151}},
        {fdWave, {3, 20, 4, 30, 0}, {}, {}, {4, 3, 30, 20}},
        {fdColorHalftone, {8, 18, -72, 0}, {}, {}, {8, 0, 0, 0, 18, 0, 0, 0, 0xB8, 0xFF, 0xFF, 0xFF}},
        {fdPolar, {}, {1}, {0, true}, {1, 1}},
        {fdRadialBlur, {5}, {}, {0, true}, {0, 0, 0, 0, 5, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fltDlgDesc(c.kind).caption);
        float v[kFltDlgMaxNums] = {};
        int32_t o[kFltDlgMaxOptions] = {};
        std::copy(c.nums.begin(), c.nums.end(), v);
        std::copy(c.options.begin(), c.options.end(), o);
        UFltDlgRecord r;
        std::memset(&r, 0xEE, sizeof r);
        fltDlgEncode(c.kind, v, o, c.fresh, r);
        for (size_t i = 0; i < 16; ++i) EXPECT_EQ(r.bytes[i], c.bytes[i]) << "byte " << i;
    }
}

TEST(FltDlgRecords, singleFieldsKeepTheirBits) {
    const float gauss[1] = {2.5f};
    const int32_t none[kFltDlgMaxOptions] = {};
    UFltDlgRecord r;
    fltDlgEncode(fdGaussianBlur, gauss, none, {}, r);
    EXPECT_EQ(std::bit_cast<uint32_t>(r.r2.data0._float), std::bit_cast<uint32_t>(2.5f));
    // 90 degrees as radians in single precision.
    const float wave[5] = {1, 10, 1, 10, 90};
    fltDlgEncode(fdWave, wave, none, {}, r);
    EXPECT_EQ(std::bit_cast<uint32_t>(r.r2.data1._float), std::bit_cast<uint32_t>(1.5707964f));
    float back[kFltDlgMaxNums] = {};
    int32_t opts[kFltDlgMaxOptions] = {};
    fltDlgDecode(fdWave, r, back, opts);
    EXPECT_EQ(back[4], 90.0f);
}

TEST(FltDlgMemory, startValuesServeTheFirstRepeat) {
    FltDlgMemoryGuard guard;
    UFltDlgRecord r{};
    ASSERT_TRUE(fltDlgLastParams(fdEmboss, {}, r));
    EXPECT_EQ(r.r4.data0.all, -120);
    EXPECT_EQ(r.r4.data1._float, 3.0f);
    EXPECT_EQ(r.r4.data2.all, 100);
    ASSERT_TRUE(fltDlgLastParams(fdColorHalftone, {}, r));
    EXPECT_EQ(r.r4.data0.all, 8);
    EXPECT_EQ(r.r4.data1.all, 18);
    EXPECT_EQ(r.r4.data2.all, 72);
    // A repeat takes a fresh seed and the layer's lock of the moment.
    ASSERT_TRUE(fltDlgLastParams(fdDiffuse, {77, true}, r));
    EXPECT_EQ(r.r4.data2.all, 77);
    EXPECT_EQ(r.r4.data3.b2, 1);
    ASSERT_TRUE(fltDlgLastParams(fdMosaic, {0, true}, r));
    EXPECT_EQ(r.r4.data0.all, 16);
    EXPECT_EQ(r.r4.data1.all, 1);
    EXPECT_TRUE(fltDlgMemory(fdMosaic).preview);
    EXPECT_FALSE(fltDlgMemory(fdMotionBlur).preview);
    EXPECT_FALSE(radialBlurMemory().preview);
    // The radial blur's repeat is its own.
    EXPECT_FALSE(fltDlgLastParams(fdRadialBlur, {}, r));
}

TEST(FltDlgMemory, radialCentreFollowsTheSelectionSize) {
    FltDlgMemoryGuard guard;
    SRadialBlurMemory& m = radialBlurMemory();
    m.lastX = 20, m.lastY = -10, m.refW = 200, m.refH = 100, m.amount = 9;
    sFltObj2 r{};
    ASSERT_TRUE(radialBlurLastParams(400, 300, false, r));
    EXPECT_EQ(r.data0.s0, 40);
    EXPECT_EQ(r.data0.s1, -30);
    EXPECT_EQ(r.data1.b0, 9);
    EXPECT_EQ(r.data1.b2, 1);
    ASSERT_TRUE(radialBlurLastParams(200, 100, true, r));
    EXPECT_EQ(r.data0.s0, 20);
    EXPECT_EQ(r.data0.s1, -10);
    EXPECT_EQ(r.data1.b1, 1);
    // Halves round away from zero: 3 * 101 / 202 is 1.5.
    m.lastX = 3, m.lastY = -3, m.refW = 202, m.refH = 202;
    ASSERT_TRUE(radialBlurLastParams(101, 101, false, r));
    EXPECT_EQ(r.data0.s0, 2);
    EXPECT_EQ(r.data0.s1, -2);
    // Without a reference size nothing is given and nothing changes.
    m.refW = 0;
    sFltObj2 untouched{};
    untouched.data0.all = 0x5A5A5A5A;
    EXPECT_FALSE(radialBlurLastParams(50, 50, false, untouched));
    EXPECT_EQ(untouched.data0.all, 0x5A5A5A5A);
    EXPECT_EQ(m.lastX, 2);
}
