// The selected-area mover: what it draws of a layer whose selected pixels
// move, checked pixel by pixel against the plain rule written out here, and
// its level arithmetic.
#include <gtest/gtest.h>

#include <memory>

#include "document/Layer.h"
#include "document/mask2.h"
#include "image/TrueCnvs.h"
#include "image/layerModes.h"
#include "image/vch.h"
#include "transform/selectMove.h"

namespace {

constexpr int32_t kW = 32, kH = 24;

// An opaque layer of the paper's size whose every pixel differs, and a mask
// selecting (8, 6)-(16, 12) with value v.
struct SFixture {
    std::unique_ptr<CLayerData> layer = std::make_unique<CLayerData>(0, false);
    std::unique_ptr<CMaskData> mask = std::make_unique<CMaskData>(0, kW, kH);
    explicit SFixture(uint8_t v = 255) {
        EXPECT_TRUE(layer->createLayer(kW, kH, LM_STD, ltRaster));
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) layer->imageTC->setPixel(x, y, colourAt(x, y));
        layer->updateMipmapCaches();
        EXPECT_TRUE(mask->hasMask());
        for (int32_t y = 6; y < 12; ++y)
            for (int32_t x = 8; x < 16; ++x) mask->maskTC->setPixel(x, y, v);
        EXPECT_TRUE(mask->updateMipmap());
    }
    static uint32_t colourAt(int32_t x, int32_t y) {
        return 0xFF000000u | uint32_t(x * 7) << 16 | uint32_t(y * 9);
    }
    static bool selected(int32_t x, int32_t y) { return x >= 8 && x < 16 && y >= 6 && y < 12; }
};

std::unique_ptr<TMTC> render(TSelectMove& m, const CLayerData& l) {
    auto t = std::make_unique<TMTC>(kW, kH);
    t->PixelFill(0x00FFFFFFu);
    m.CopyMoveImage(*t, l, 0, 0, 0, sBox{0, 0, kW, kH});
    return t;
}

} // namespace

TEST(SelectMove, FullySelectedPixelsMoveOrAreCopiedToTheOffset) {
    SFixture f;
    const int32_t dx = 5, dy = -3;
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy);
        TSelectMove m;
        ASSERT_TRUE(m.setParam(f.mask.get(), {kW, kH}, copy));
        m.addOffset(dx, dy);
        const auto img = render(m, *f.layer);
        const TMTC& t = *img;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                uint32_t want = SFixture::colourAt(x, y);
                if (SFixture::selected(x - dx, y - dy))
                    want = SFixture::colourAt(x - dx, y - dy);
                else if (!copy && SFixture::selected(x, y))
                    want &= 0x00FFFFFFu; // left behind: no alpha
                ASSERT_EQ(t.getColor(x, y), want) << x << "," << y;
            }
    }
}

TEST(SelectMove, AHalfSelectedPixelLeavesHalfItsAlphaAndCarriesHalf) {
    SFixture f(128);
    TSelectMove m;
    ASSERT_TRUE(m.setParam(f.mask.get(), {kW, kH}, false));
    m.addOffset(0, 10); // the moved area clear of the old one
    const auto img = render(m, *f.layer);
    const TMTC& t = *img;
    // Left behind: 255 x (255 - 128) / 255.
    EXPECT_EQ(t.getColor(9, 7) >> 24, 127u);
    // Carried onto an opaque pixel: half of its colour over the one there.
    sBGRA want;
    want.all = SFixture::colourAt(9, 17);
    blendPixelNormal(&want, SFixture::colourAt(9, 7), 128);
    EXPECT_EQ(t.getColor(9, 17), want.all);
    EXPECT_NE(t.getColor(9, 17), SFixture::colourAt(9, 17));
    EXPECT_NE(t.getColor(9, 17), SFixture::colourAt(9, 7));
}

TEST(SelectMove, LevelOffsetsRoundLeftAndRightAlike) {
    SFixture f;
    TSelectMove m;
    ASSERT_TRUE(m.setParam(f.mask.get(), {kW, kH}, false));
    const struct {
        int32_t dx, dy, level;
        TPoint want;
    } cases[] = {
        {5, -5, 2, {2, -2}}, {-5, 5, 2, {-2, 2}}, {4, -4, 2, {1, -1}},
        {1, -1, 4, {1, -1}}, {7, -7, 0, {7, -7}},
    };
    for (const auto& c : cases) {
        m.moveOffset(c.dx, c.dy);
        EXPECT_EQ(m.levelOffset(c.level), c.want) << c.dx << "," << c.dy << " at " << c.level;
    }
    m.moveOffset(3, 1);
    m.addOffset(3, 1);
    EXPECT_EQ(m.FMoveOffsetX, 0);
    m.moveOffset(2, 0);
    EXPECT_EQ(m.levelOffset(0), (TPoint{5, 1}));
}

TEST(SelectMove, WithoutASelectionThereIsNoMove) {
    SFixture f;
    CMaskData empty(0, kW, kH);
    TSelectMove m;
    EXPECT_FALSE(m.setParam(&empty, {kW, kH}, false));
    EXPECT_FALSE(m.setParam(nullptr, {kW, kH}, false));
}

TEST(SelectMove, TheCompositeBlendsWhatTheCopyDrawsAtEveryLevel) {
    SFixture f;
    TSelectMove m;
    ASSERT_TRUE(m.setParam(f.mask.get(), {kW, kH}, false));
    m.moveOffset(-6, 5);
    for (int32_t level = 0; level < 5; ++level) {
        SCOPED_TRACE(level);
        const int32_t w = (kW + (1 << level) - 1) >> level, h = (kH + (1 << level) - 1) >> level;
        TMTC plain(w, h), blt(w, h);
        plain.PixelFill(0x00FFFFFFu);
        m.CopyMoveImage(plain, *f.layer, level, 0, 0, sBox{0, 0, w, h});
        blt.PixelFill(0xFF204060u);
        m.BltMoveImage(blt, *f.layer, sBox{0, 0, w, h}, level);
        const SLayerParam* row = getLayerParam(LM_STD);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                sBGRA want;
                want.all = 0xFF204060u;
                const uint32_t c = plain.getColor(x, y);
                row->fnBlt.pixel(&want, c, ((c >> 24) * 255u * 32897u) >> 23);
                ASSERT_EQ(blt.getColor(x, y), want.all) << x << "," << y;
                ASSERT_EQ(m.GetColor(*f.layer, x, y, level), c) << x << "," << y;
            }
    }
}

// The mover keeps no image of the paper: a move starts on a paper larger
// than any one image may be, and its composite of a band far down is the
// same as on a paper of the layer's size.
TEST(SelectMove, AMoveNeedsNoImageOfThePaper) {
    SFixture f;
    TSelectMove small, huge;
    ASSERT_TRUE(small.setParam(f.mask.get(), {kW, kH}, false));
    ASSERT_TRUE(huge.setParam(f.mask.get(), {46341, 46341}, false)) << "more than 2^31 bytes of pixels";
    for (TSelectMove* m : {&small, &huge}) m->addOffset(3, 4);
    TMTC a(kW, kH), b(kW, kH);
    a.PixelFill(0xFF102030u);
    b.PixelFill(0xFF102030u);
    small.BltMoveImage(a, *f.layer, sBox{0, 0, kW, kH}, 0);
    huge.BltMoveImage(b, *f.layer, sBox{0, 0, kW, kH}, 0);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) ASSERT_EQ(a.getColor(x, y), b.getColor(x, y)) << x << "," << y;
}
