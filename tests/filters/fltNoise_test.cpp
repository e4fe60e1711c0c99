// Noise and diffuse: seeded draws tied to the selection's rectangle.
#include <gtest/gtest.h>

#include <algorithm>

#include "fltBlurSupport.h"
#include "image/strokePut.h"

namespace {

// Checks that fltNoise4 and fltDiffuse4 draw from a seeded generator in an order fixed by the
// selection, so that a preview shows the same pixels as the final run. Lcg repeats the generator's
// arithmetic and lets the first test predict the noise exactly. Preview runs pass a cut rectangle
// to makeFlt4Params, which narrows dstRect while the draws still follow the whole selection. The
// other tests cover amount zero, grey noise, refused records and the rules each diffuse mode
// keeps.
class FltNoise : public ::testing::Test {
protected:
    ScopedUiServices ui;
};

struct Lcg {
    uint32_t s;
    uint32_t next(uint32_t n) {
        // The product is meant to wrap at 32 bits. The new state is then scaled by taking the high
        // word of a 64-bit product, which gives a value from 0 to n - 1: from state 1 the next is
        // 134775814, and next(60) returns 1.
        s = s * 0x08088405u + 1u;
        return uint32_t((uint64_t(s) * n) >> 32);
    }
};

TEST_F(FltNoise, noiseDrawsRedGreenBlueForEveryPositionOfTheSelectionFromItsTop) {
    FltDocument doc{30, 20};
    doc.select({4, 3, 20, 14});
    auto core = std::make_unique<CFlt4Core>(&doc.win, doc.flow(), 0, restoreFromFlow);
    sFlt4Params p;
    const sRect cut{8, 6, 15, 12}; // a preview of part of the selection
    ASSERT_TRUE(makeFlt4Params(p, *core, &cut));
    ASSERT_EQ(p.dstRect, cut);
    auto want = pixelsOf(*doc.layer().imageTC);
    Lcg g{77};
    // Rows below the preview are left out because their draws come later and can't affect the
    // pixels compared. Rows above it must be walked, since they use up draws.
    for (int32_t y = 3; y < 12; ++y)
        for (int32_t x = 4; x < 24; ++x) {
            // All three draws are made before the position is tested, in the order red, green,
            // blue. The selection is 20 wide, so rows 3 to 5 use 180 draws and the first four
            // columns of row 6 another 12, all before pixel (8, 6). Skipping first would shift the
            // whole sequence.
            const int32_t r = int32_t(g.next(60)), gr = int32_t(g.next(60)), b = int32_t(g.next(60));
            if (y < 6 || x < 8 || x >= 15) continue;
            sBGRA* px = reinterpret_cast<sBGRA*>(&want[size_t(y) * 30 + x]);
            sBGRA c = *px;
            // Amount 30 draws from 0 to 59, and taking off 30 gives a shift from -30 to 29. The
            // sum is clamped, so 250 + 29 becomes 255 instead of wrapping to 23.
            c.R = uint8_t(std::clamp(c.R + r - 30, 0, 255));
            c.G = uint8_t(std::clamp(c.G + gr - 30, 0, 255));
            c.B = uint8_t(std::clamp(c.B + b - 30, 0, 255));
            pixelPutAlpha(px, c.all, 255);
        }
    const sFltObj4 rec = obj4(30, 0, 77, 0);
    ASSERT_TRUE(fltNoise4(&p, &rec, kFltObj4Size));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), want);
}

// A preview over part of the selection equals that part of the full run.
TEST_F(FltNoise, aPreviewOfPartOfTheSelectionShowsTheFinalPixels) {
    const struct {
        fptrFilter4 fn;
        sFltObj4 rec;
        const char* name;
    } cases[] = {{fltNoise4, obj4(40, 0, 5, 0), "noise"},
                 {fltNoise4, obj4(40, 1, 5, 0), "grey noise"},
                 {fltDiffuse4, obj4(3, 0, 9, 0), "square diffuse"},
                 {fltDiffuse4, obj4(4, 2, 9, 1), "radial diffuse"}};
    for (const auto& c : cases) {
        std::vector<uint32_t> full, part;
        for (const bool preview : {false, true}) {
            FltDocument doc{32, 24};
            doc.select({3, 2, 25, 20});
            auto core = std::make_unique<CFlt4Core>(&doc.win, doc.flow(), 0, restoreFromFlow);
            sFlt4Params p;
            // The cut lies inside the selection with a margin on all sides, so draws are used up
            // both above it and to its left.
            const sRect cut{10, 7, 20, 15};
            ASSERT_TRUE(makeFlt4Params(p, *core, preview ? &cut : nullptr));
            ASSERT_TRUE(c.fn(&p, &c.rec, kFltObj4Size)) << c.name;
            (preview ? part : full) = pixelsOf(*doc.layer().imageTC);
        }
        for (int32_t y = 7; y < 15; ++y)
            for (int32_t x = 10; x < 20; ++x)
                ASSERT_EQ(part[size_t(y) * 32 + x], full[size_t(y) * 32 + x]) << c.name;
        // Without this check the loop above would also pass if the cut were ignored and both runs
        // painted the whole selection.
        EXPECT_NE(part, full) << c.name << ": the preview draws its part only";
    }
}

TEST_F(FltNoise, amountZeroLeavesTheLayerAndGreyNoiseMovesTheChannelsAlike) {
    FltDocument doc{16, 12};
    FltBound b(doc);
    const auto before = pixelsOf(*doc.layer().imageTC);
    sFltObj4 rec = obj4(0, 0, 3, 0);
    // Amount 0 is a valid record that succeeds without changing a pixel, unlike the refused
    // records elsewhere.
    ASSERT_TRUE(fltNoise4(&b.p, &rec, kFltObj4Size));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);

    CBlockVMTC& img = *doc.layer().imageTC;
    // A flat mid grey leaves room in both directions. Any difference between the channels
    // afterwards can come only from the noise.
    img.fillImageAll(0x00808080u);
    img.setAlphaAll(200);
    rec = obj4(100, 1, 3, 0);
    ASSERT_TRUE(fltNoise4(&b.p, &rec, kFltObj4Size));
    bool moved = false;
    for (uint32_t px : pixelsOf(img)) {
        const sBGRA c{.all = px};
        ASSERT_EQ(c.R, c.G);
        ASSERT_EQ(c.G, c.B);
        ASSERT_EQ(c.A, 200);
        moved |= c.R != 0x80;
    }
    EXPECT_TRUE(moved);
    EXPECT_FALSE(fltNoise4(&b.p, &rec, kFltObj2Size));
}

TEST_F(FltNoise, diffuseRefusesAnUnknownModeOrAnotherTransparencyLock) {
    FltDocument doc{16, 12};
    FltBound b(doc);
    const auto before = pixelsOf(*doc.layer().imageTC);
    // Modes 3 and -1 lie just outside the accepted 0 to 2. The last record has a valid mode but
    // asks for locked transparency on a layer that is not locked.
    const sFltObj4 bad[] = {obj4(2, 3, 1, 0), obj4(2, -1, 1, 0), obj4(2, 0, 1, 0x00010000)};
    for (const auto& r : bad) EXPECT_FALSE(fltDiffuse4(&b.p, &r, kFltObj4Size));
    // The opposite mismatch: the layer is now locked and the record says it is not. Both
    // directions must be refused.
    b.p.layerPrt = true;
    const sFltObj4 unlocked = obj4(2, 0, 1, 0);
    EXPECT_FALSE(fltDiffuse4(&b.p, &unlocked, kFltObj4Size));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
}

TEST_F(FltNoise, squareDiffuseTakesANeighbourAndDarkenOnlyNeverRaisesAChannel) {
    for (const int32_t mode : {0, 1, 2})
        for (const uint8_t radial : {0, 1}) {
            FltDocument doc{20, 14};
            FltBound b(doc);
            const auto src = flowPixels(doc);
            const sFltObj4 rec = obj4(1, mode, 11, radial);
            ASSERT_TRUE(fltDiffuse4(&b.p, &rec, kFltObj4Size));
            const auto got = pixelsOf(*doc.layer().imageTC);
            for (int32_t y = 0; y < 14; ++y)
                for (int32_t x = 0; x < 20; ++x) {
                    const sBGRA g{.all = got[size_t(y) * 20 + x]}, o{.all = src[size_t(y) * 20 + x]};
                    // The four bytes are compared one by one, so the rule covers alpha as well as
                    // the colours: mode 1 never raises a byte and mode 2 never lowers one.
                    for (int k = 0; k < 4; ++k) {
                        const uint8_t gv = reinterpret_cast<const uint8_t*>(&g)[k];
                        const uint8_t ov = reinterpret_cast<const uint8_t*>(&o)[k];
                        if (mode == 1) {
                            ASSERT_LE(gv, ov) << x << "," << y;
                        } else if (mode == 2) {
                            ASSERT_GE(gv, ov) << x << "," << y;
                        }
                    }
                    // The neighbour search applies to the plain square mode only. The other modes
                    // may combine channels, and the radial form picks its source differently.
                    if (mode != 0 || radial) continue;
                    bool found = false; // a pixel of the 3 x 3 neighbourhood, edges repeated
                    for (int32_t j = -1; j <= 1; ++j)
                        for (int32_t i = -1; i <= 1; ++i) {
                            // A neighbour is first put over the pixel's own old value at full
                            // strength, because the layer receives the mixed result and not the
                            // neighbour's raw bytes.
                            sBGRA put = o;
                            putPixelMixAlpha(
                                &put, src[size_t(std::clamp(y + j, 0, 13)) * 20 + std::clamp(x + i, 0, 19)],
                                255);
                            found |= put.all == g.all;
                        }
                    ASSERT_TRUE(found) << x << "," << y;
                }
        }
}

} // namespace
