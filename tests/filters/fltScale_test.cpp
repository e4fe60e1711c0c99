// The filters' resampler reads the unfiltered layer through the selection,
// with everything beyond the layer standing in as the mode's neutral
// colour; the box samplers trim a box and correct for what they cut.
#include <gtest/gtest.h>

#include "filters/scaleImageFilter.h"
#include "fltTestSupport.h"
#include "image/layerModes.h"

namespace {

constexpr int32_t px(int32_t v) {
    return v * 65536;
}

class FltScale : public ::testing::Test {
protected:
    ScopedUiServices ui;
    FltDocument doc{8, 6};
    std::unique_ptr<CFlt4Core> core;
    sFlt4Params p;
    void SetUp() override {
        doc.layer().imageTC->fillImageAll(0x00336699u);
        doc.layer().imageTC->setAlphaAll(255);
        doc.P->RefreshFlow(*doc.flow(), 0, false);
        core = std::make_unique<CFlt4Core>(&doc.win, doc.flow(), 0, restoreFromFlow);
        ASSERT_TRUE(makeFlt4Params(p, *core));
    }
};

TEST_F(FltScale, insideTheLayerThePixelsOutsideItTheNeutralColour) {
    CScaleImageFilter s(p, UndefOutside, false);
    EXPECT_EQ(s.srcSize, (sSize{9, 7}));
    const sBGRA undef = s.FUndefCol;
    EXPECT_EQ(undef.A, 0) << "not transparency-locked";
    EXPECT_EQ(undef.all & 0x00FFFFFFu, getLayerModeBgColor(LM_STD).all & 0x00FFFFFFu);

    sBGRA c{};
    s.GetColorAA(c, sRect{px(2), px(2), px(4), px(3)});
    EXPECT_EQ(c.all, 0xFF336699u);
    s.GetColorAA(c, sRect{px(-5), px(-5), px(-3), px(-3)});
    EXPECT_EQ(c.all, undef.all);
    s.GetColorAA(c, sRect{px(20), px(1), px(22), px(2)});
    EXPECT_EQ(c.all, undef.all) << "the box is not cut at the source's end";

    // Half over the left edge: the plain mean of the layer colour and the
    // neutral one, channel by channel, alpha half.
    s.GetColorAA(c, sRect{px(-1), px(1), px(1), px(2)});
    const sBGRA lay{.all = 0xFF336699u};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ((&c.B)[k], uint8_t((int((&lay.B)[k]) + int((&undef.B)[k])) / 2)) << k;
}

TEST_F(FltScale, theSelectionWeightsTheSourcePixels) {
    doc.select({0, 0, 8, 6}, 0);
    ASSERT_TRUE(makeFlt4Params(p, *core)); // still bound to the first selection
    p.maskData = doc.P->getActiveMaskData();
    p.fnEffectMask = maskEffectAt;
    CScaleImageFilter s(p, NoOutside, false);
    sBGRA c{};
    s.GetColorAA(c, sRect{px(2), px(2), px(3), px(3)});
    EXPECT_EQ(c.all, s.FUndefCol.all) << "an unselected pixel reads as the neutral colour";
}

TEST(FltBoxSamplers, aCutBoxIsCorrectedByTheShareThatRemains) {
    TMTC img(4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) *reinterpret_cast<uint32_t*>(img.seek(x, y)) = 0xFF204060u;
    CScaleImageTMTC scaler(&img, nullptr);
    const sRect bounds{0, 0, px(4), px(4)};
    const sBGRA undef{.all = 0x00000000u};
    sBGRA c{};
    sampleBoxClipped(c, undef, scaler, blendColorByRatio, bounds, sRect{px(1), px(1), px(2), px(2)});
    EXPECT_EQ(c.all, 0xFF204060u);
    // Half of the box lies left of the image: the colour is mixed half with
    // undef (Round(0x60 / 2) = 48), alpha kept.
    sampleBoxClipped(c, undef, scaler, blendColorByRatio, bounds, sRect{px(-1), px(1), px(1), px(2)});
    EXPECT_EQ(c.all, 0xFF102030u);
    sampleBoxClipped(c, undef, scaler, scaleAlphaCover, bounds, sRect{px(-1), px(1), px(1), px(2)});
    EXPECT_EQ(c.all, 0x80204060u);
    sampleBoxClipped(c, undef, scaler, blendColorByRatio, bounds, sRect{px(5), px(1), px(6), px(2)});
    EXPECT_EQ(c.all, undef.all) << "nothing left";
    // The inside form keeps half a pixel inside: a box wholly off the image
    // reads its nearest half pixel, faded by the share kept.
    samplePointInside(c, scaler, scaleAlphaCover, bounds, sFXPos{px(6), px(2)});
    EXPECT_EQ(c.all & 0x00FFFFFFu, 0x204060u);
    EXPECT_EQ(c.A, 128);
}

} // namespace
