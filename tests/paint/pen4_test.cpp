// The level-4 dab renderer: dab set-up, the flow-alpha path, each render
// mode against a naive computation, and one reviewed golden per mode.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "image/strokePut.h"
#include "image/vtc.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paintTestSupport.h"

namespace {

using painttest::Call;
using painttest::ScopedRecorder;

// The stroke is declared before the renderer because members are built in order and the renderer
// is given the stroke's address. For the same reason a Rig must not be copied: the copy's renderer
// would still point at the first stroke.
struct Rig {
    TStroke stroke{0};
    CPenRender render{&stroke, false};
    explicit Rig(float radius = 6.0f, uint8_t mode = PRMODE_Std) {
        SPenParam p{};
        initPenParam(p, radius);
        render.changePenParam(p);
        render.changeGradeParam(SGradeMapParam{GMAP_ROUNDTOP, 150, 100});
        // Later calls can pass 255 for the mode or shape to keep what is set here.
        render.changeMode(mode, PSMODE_Std, 0, 0);
        // Set before updatePenColor, so that the update sees the new colour.
        stroke.m_drawColor = 0xFF2050C0u;
        render.updatePenColor();
    }
    // The first two effects share param1 and the third goes into param2. Each call starts from an
    // empty attribute block, so effects left out are sent as 0 and do not keep earlier values.
    void effects(uint16_t e1, uint16_t e2 = 0, uint16_t e3 = 0) {
        SPenRenderAttr a{};
        a.param1.w0 = e1;
        a.param1.w1 = e2;
        a.param2.w0 = e3;
        render.changeRenderParam(a, 3);
    }
};

// A target with a fixed pattern of colours and alphas.
std::unique_ptr<TMTC> patternImage(int32_t w, int32_t h, uint32_t seed) {
    // The same size and seed give the same bytes on each run, which the pinned hashes further down
    // depend on.
    auto img = std::make_unique<TMTC>(w, h);
    painttest::fillPattern(*img, seed);
    return img;
}

// The pixels a dab covers and their alphas, read from the renderer after
// the dab.
struct DabAlphas {
    // The right and bottom edges are exclusive and the alphas are stored row by row. For the
    // rectangle {6, 8, 19, 21}, 13 wide, pixel (7,9) is entry 14. The accessor does no range
    // check, so callers test the rectangle first.
    sRect rect;
    std::vector<uint32_t> a;
    uint32_t at(int32_t x, int32_t y) const {
        return a[size_t(y - rect.y0) * size_t(rect.x1 - rect.x0) + size_t(x - rect.x0)];
    }
};
DabAlphas alphasOf(const CPenRender& r) {
    // The rectangle belongs to the last dab only, so this has to run before the next one is drawn.
    DabAlphas d{r.renderParam.rect, {}};
    for (int32_t y = d.rect.y0; y < d.rect.y1; ++y)
        for (int32_t x = d.rect.x0; x < d.rect.x1; ++x) d.a.push_back(r.nibAlpha(x, y));
    return d;
}

} // namespace

TEST(PenRender4, CreationDefaults) {
    TStroke s(0);
    CPenRender r(&s, true);
    EXPECT_EQ(r.renderAttr.renderVersion, prVersion4);
    EXPECT_EQ(r.penParam, (SPenParam{1000, 1000, 0, 1000}));
    EXPECT_EQ(r.penColor.fgCol.all, 0x00FFFFFFu);
    EXPECT_TRUE(r.shapeMap->enbAreaMap && r.shapeMap->enbRadiusMap && r.shapeMap->enbGradeMap);
    EXPECT_EQ(r.mapObj->mapMaxIdx, 2047);
    // setStroke hands back the stroke it replaces. With none attached there is no colour source,
    // and updatePenColor reports false.
    EXPECT_EQ(r.setStroke(nullptr), &s);
    EXPECT_FALSE(r.updatePenColor());
    // changeMode with 255s and a negative sub-mode changes only the type.
    EXPECT_TRUE(r.changeMode(255, 255, 1, -1));
    EXPECT_EQ(r.renderAttr.renderMode, PRMODE_Std);
    EXPECT_TRUE(r.isEnbRender1());
    // The result tells whether something changed, so repeating the same call gives false.
    EXPECT_FALSE(r.changeMode(255, 255, 1, -1));
}

TEST(PenRender4, DabsThatDrawNothing) {
    Rig rig;
    auto img = patternImage(32, 32, 1);
    // The return values alone would not show a dab that wrote pixels and then reported failure, so
    // the canvas is hashed as well.
    const uint64_t before = painttest::hashImage(*img);
    EXPECT_FALSE(rig.render.render(*img, SStrokeData{10, 10, 0.0f}, 0xFF000000u, 5.0f));
    EXPECT_FALSE(rig.render.render(*img, SStrokeData{-40, 10, 1.0f}, 0xFF000000u, 5.0f));
    EXPECT_FALSE(rig.render.render(*img, SStrokeData{1e9f, 10, 1.0f}, 0xFF000000u, 5.0f));
    // NaN fails every ordered comparison, so a range test that only looks for values too small or
    // too large would let it through.
    EXPECT_FALSE(rig.render.render(*img, SStrokeData{NAN, 10, 1.0f}, 0xFF000000u, 5.0f));
    // Beyond the largest nib.
    EXPECT_FALSE(rig.render.render(*img, SStrokeData{10, 10, 1.0f}, 0xFF000000u, 600.0f));
    EXPECT_EQ(painttest::hashImage(*img), before);
}

TEST(PenRender4, StandardDabAgainstTheNibDefinition) {
    // The alpha of each pixel from the nib's definition, in double: the
    // fall-off at the distance of the pixel centre times the part of the
    // pixel inside the rim, times the opacity.
    Rig rig(6.0f);
    ScopedRecorder sr;
    // The recorder stands in for the put, so the canvas stays as it was and the test sees the
    // alphas the renderer hands over, before any blending.
    sr.ctx.slots.SetPixelEx4 = painttest::recordEx4;
    auto img = patternImage(32, 32, 2);
    sr.rec.image = img.get();
    ASSERT_TRUE(rig.render.render(*img, SStrokeData{12.3f, 14.6f, 0.8f}, 0xFF336699u, 6.0f));
    // The bounds are the circle's extent rounded outwards: 12.3 - 6 = 6.3 gives 6 and 12.3 + 6 =
    // 18.3 gives 19, exclusive. Vertically 8.6 gives 8 and 20.6 gives 21.
    EXPECT_EQ(rig.render.renderParam.rect, (sRect{6, 8, 19, 21}));
    const int32_t* table = rig.render.mapObj->getMapTable();
    int32_t checked = 0;
    for (const Call& c : sr.rec.calls) {
        EXPECT_EQ(c.col, 0xFF336699u);
        const double dx = c.x + 0.5 - 12.3, dy = c.y + 0.5 - 14.6;
        const double d = std::hypot(dx, dy);
        // The distance is scaled so that the rim falls on index 2047. Pixels whose centre lies
        // just outside it would run past the table, hence the min. Dividing by 65536 brings the
        // entry to the scale of the recorded alpha.
        const double fall = table[std::min(2047, int32_t(d / 6.0 * 2047))] / 65536.0;
        // A ramp one pixel wide centred on the rim: distance 5.5 gives 1, 6 gives 0.5 and 6.5
        // gives 0.
        const double cover = std::clamp(6.0 - d + 0.5, 0.0, 1.0);
        // The tolerance is 14.75 levels, because this linear ramp only approximates the part of a
        // square pixel inside a circle.
        EXPECT_NEAR(double(c.a), fall * cover * 0.8, 0.05 * 255 + 2) << c.x << "," << c.y;
        ++checked;
    }
    // Keeps the loop from passing on too few calls: a circle of radius 6 covers about 113 pixels.
    EXPECT_GT(checked, 100);
    EXPECT_EQ(sr.rec.wrongAddress, 0);
}

TEST(PenRender4, AntiAliasOffDrawsEveryCoveredCellAtTheDabOpacity) {
    Rig rig(4.0f);
    rig.render.changePenAttr(SPenAttr{1});
    ScopedRecorder sr;
    sr.ctx.slots.SetPixelEx4 = painttest::recordEx4;
    auto img = patternImage(20, 20, 3);
    ASSERT_TRUE(rig.render.render(*img, SStrokeData{10, 10, 0.5f}, 0xFF000000u, 4.0f));
    ASSERT_FALSE(sr.rec.calls.empty());
    // Neither the fall-off nor the rim coverage enters here. Opacity 0.5 is 32768 in 16.16 fixed
    // point, so 255 becomes 127 for the centre and the edge alike.
    for (const Call& c : sr.rec.calls) EXPECT_EQ(c.a, (255u * 32768u) >> 16);
}

TEST(PenRender4, SmallFlowAlphaDabsAreDrawnByRowsAndByColumns) {
    struct Case {
        float radius;
        // The radii bracket both limits: 0.5 and 2.99 take two passes, 0.4 and 3.0 only one.
        bool twice;
    } cases[] = {{0.4f, false}, {0.5f, true}, {2.0f, true}, {2.99f, true}, {3.0f, false}, {5.0f, false}};
    for (const Case& c : cases) {
        Rig rig(c.radius);
        // 255 keeps the render mode and the 1 turns on flow alpha, which draws into an 8-bit
        // channel through SetPixelEx1.
        rig.render.changeMode(255, PSMODE_Std, 1, -1);
        ScopedRecorder sr;
        sr.ctx.slots.SetPixelEx1 = painttest::recordEx1;
        TChannel ch(20, 20);
        sr.rec.channel = &ch;
        ASSERT_TRUE(rig.render.renderPen1(ch, SStrokeData{9.3f, 10.6f, 1.0f}, 255, c.radius)) << c.radius;
        // A second pass puts every pixel of the first again.
        std::map<std::pair<int32_t, int32_t>, int32_t> seen;
        for (const Call& k : sr.rec.calls) ++seen[{k.x, k.y}];
        int32_t repeated = 0;
        // One pixel put more than once is enough to prove a second pass, since a single pass
        // visits a pixel at most once.
        for (const auto& [p, n] : seen) repeated += n > 1;
        EXPECT_EQ(repeated > 0, c.twice) << c.radius;
        // Whichever passes ran, the shape mode must read as it did before the dab, or the next dab
        // would start from the wrong one.
        EXPECT_EQ(rig.render.renderAttr.shapeMode, PSMODE_Std);
        EXPECT_EQ(sr.rec.wrongAddress, 0);
    }
}

TEST(PenRender4, LightnessCurveOfBurnAndDodge) {
    ScopedRecorder sr;
    for (uint8_t sub : {0, 1}) {
        Rig rig(5.0f, PRMODE_GammaL);
        rig.render.changeMode(255, 255, 0, sub);
        rig.effects(500);
        auto img = patternImage(8, 8, 4);
        // The curve is worked out when the stroke starts, so the sub-mode and the effect have to
        // be set before this call.
        ASSERT_TRUE(rig.render.startRender(*img, 0, 4, 4, 1));
        TAirMapTable expect{};
        for (int32_t i = 0; i < AIRMAP_SIZE; ++i) {
            // Squaring lowers the values between 0 and 1 and the root raises them: entry 1023,
            // about half, becomes roughly 16368 for sub-mode 0 and 46330 for sub-mode 1, where
            // 65536 stands for 1.
            const double v = std::pow(i / 2047.0, sub == 0 ? 2.0 : 0.5);
            expect[size_t(i)] = uint32_t(std::nearbyint(v * 65536.0));
        }
        for (int32_t i = 0; i < AIRMAP_SIZE; ++i)
            ASSERT_NEAR(double(getGammaCurveTable()[i]), double(expect[size_t(i)]), 1.0) << i;
    }
}

TEST(PenRender4, EraseLowersAlphaOrPaintsTheEraseColour) {
    for (bool protect : {false, true}) {
        Rig rig(5.0f, PRMODE_Erase);
        rig.stroke.m_bProtectMask = protect;
        ScopedRecorder sr;
        sr.ctx.slots = SPutContext().slots; // the plain kernel, whatever an earlier test left
        auto img = patternImage(24, 24, 5);
        // The dab changes the canvas in place, so the expected pixels are worked out from this
        // copy.
        const TMTC before(*img);
        // The colour given here is the one painted when the mask is protected. The black passed to
        // render does not appear in the result.
        ASSERT_TRUE(rig.render.startRender(*img, 0xFF10E020u, 12, 12, 1));
        ASSERT_TRUE(rig.render.render(*img, SStrokeData{12, 12, 1.0f}, 0xFF000000u, 5.0f));
        const DabAlphas d = alphasOf(rig.render);
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 24; ++x) {
                sBGRA e = *before.pixelAt(x, y);
                // Checked before the alpha lookup, which has no range check. Pixels outside the
                // rectangle count as alpha 0 and must come out unchanged.
                const bool in = x >= d.rect.x0 && x < d.rect.x1 && y >= d.rect.y0 && y < d.rect.y1;
                const uint32_t a = in ? d.at(x, y) : 0;
                // With protection the erase colour is blended in. Without it only alpha drops,
                // rounded by integer division: 200 at dab alpha 128 loses 25600 / 255 = 100 and
                // keeps 100, while dab alpha 255 clears it fully.
                if (a) {
                    if (protect)
                        pixelPutAlpha(&e, 0xFF10E020u, a);
                    else
                        e.A = uint8_t(e.A - e.A * a / 255);
                }
                ASSERT_EQ(img->pixelAt(x, y)->all, e.all) << x << "," << y << " protect " << protect;
            }
        // The put slots are the context's own again.
        EXPECT_EQ(strokePutSlots().innerPut32, sr.ctx.slots.innerPut32);
    }
}

TEST(PenRender4, BlurAveragesTheLayerWindow) {
    for (bool protect : {false, true}) {
        Rig rig(6.0f, PRMODE_Blur);
        rig.stroke.m_bProtectMask = protect;
        rig.effects(40);
        ScopedRecorder sr;
        sr.ctx.slots = SPutContext().slots; // the plain kernel, whatever an earlier test left
        // Blur reads from this layer and writes to the canvas, so the window never picks up pixels
        // the same dab has already changed.
        CBlockVMTC layer(40, 40);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                layer.setPixel(
                    x, y,
                    sBGRA{{uint8_t(x * 6), uint8_t(y * 5), uint8_t(x * y), uint8_t(x < 20 ? 255 : y * 6)}}
                        .all);
        auto img = patternImage(40, 40, 6);
        const TMTC before(*img);
        ASSERT_TRUE(rig.render.startRender(*img, 0, 3, 3, 1));
        // The layer and the radius have to be handed over before the dab; the window size comes
        // from the radius and the effect.
        rig.render.setBlurParam(&layer, 6.0f);
        EXPECT_EQ(rig.render.blurLen, 2);
        // Near the corner, so that the window reaches past the layer's edge.
        ASSERT_TRUE(rig.render.render(*img, SStrokeData{3.4f, 4.2f, 1.0f}, 0, 6.0f));
        const DabAlphas d = alphasOf(rig.render);
        TMTC expect(before);
        // A reach of 2 to each side makes a window of 5 by 5, hence 25 samples.
        const int32_t k = 2, n = 25;
        for (int32_t y = d.rect.y0; y < d.rect.y1; ++y) {
            // Leading pixels without alpha are skipped, but from the first covered one on the rest
            // of the row goes through the put, even where the alpha is 0 again.
            int32_t x = d.rect.x0;
            while (x < d.rect.x1 && d.at(x, y) == 0) ++x;
            for (; x < d.rect.x1; ++x) {
                int64_t s[4] = {0, 0, 0, 0};
                for (int32_t j = y - k; j <= y + k; ++j)
                    for (int32_t i = x - k; i <= x + k; ++i) {
                        sBGRA p;
                        // Around column 0 the window asks for column -2. The layer's own answer
                        // for places past its edge is used, so the expected sums treat the border
                        // as the layer does.
                        p.all = layer.PixelGet(i, j);
                        // Without protection the colours are weighted by alpha so that clear
                        // pixels do not tint the result. The division truncates for each sample,
                        // and doing it once on the sum would give different bytes.
                        s[0] += protect ? p.B : p.B * p.A / 255;
                        s[1] += protect ? p.G : p.G * p.A / 255;
                        s[2] += protect ? p.R : p.R * p.A / 255;
                        s[3] += p.A;
                    }
                sBGRA& e = *expect.pixelAt(x, y);
                if (protect) {
                    // Colours are plain averages over the 25 samples, but the alpha byte is not
                    // averaged: it comes from the window's last pixel, at its lower right.
                    const uint32_t c = uint32_t(s[0] / n) | uint32_t(s[1] / n) << 8 |
                                       uint32_t(s[2] / n) << 16 |
                                       (layer.PixelGet(x + k, y + k) & 0xFF000000u);
                    pixelPutAlpha(&e, c, d.at(x, y));
                } else if (s[3] > 0) {
                    // Dividing by the alpha sum undoes the weighting: 25 opaque samples of 100
                    // give 2500 * 255 / 6375 = 100. A window with an alpha sum of 0 never gets
                    // here, which also avoids a division by zero.
                    const uint32_t c = uint32_t(s[0] * 255 / s[3]) | uint32_t(s[1] * 255 / s[3]) << 8 |
                                       uint32_t(s[2] * 255 / s[3]) << 16 | uint32_t(s[3] / n) << 24;
                    putPixelMixAlpha(&e, c, d.at(x, y));
                }
            }
        }
        EXPECT_EQ(painttest::hashImage(*img), painttest::hashImage(expect)) << "protect " << protect;
    }
}

TEST(PenRender4, BlurOverATransparentLayerPutsNothing) {
    Rig rig(5.0f, PRMODE_Blur);
    rig.effects(50);
    ScopedRecorder sr;
    sr.ctx.slots.SetPixelEx4 = painttest::recordEx4;
    CBlockVMTC layer(30, 30); // every pixel $00FFFFFF
    auto img = patternImage(30, 30, 7);
    ASSERT_TRUE(rig.render.startRender(*img, 0, 15, 15, 1));
    rig.render.setBlurParam(&layer, 5.0f);
    // The dab counts as drawn although no pixel was put, unlike the call below without a layer,
    // which reports false.
    EXPECT_TRUE(rig.render.render(*img, SStrokeData{15, 15, 1.0f}, 0, 5.0f));
    EXPECT_TRUE(sr.rec.calls.empty());
    // No layer image: no dab.
    rig.render.setBlurParam(nullptr, 5.0f);
    EXPECT_FALSE(rig.render.render(*img, SStrokeData{15, 15, 1.0f}, 0, 5.0f));
}

TEST(PenRender4, WaterColourPicksUpAndMixesTheCanvas) {
    Rig rig(4.0f, PRMODE_WC);
    rig.effects(60, 50, 0);
    ScopedRecorder sr;
    TMTC img(30, 30);
    img.PixelFill(0xFF406080u);
    // The start colour is picked up from the canvas under the starting point, so the canvas must
    // be filled before this call.
    ASSERT_TRUE(rig.render.startRender(img, 0, 15.7f, 15.2f, 1));
    // The running colours live in the stroke and not in the renderer, so this reference keeps
    // showing the current state after later dabs.
    const SWaterColorWork& wc = rig.stroke.m_wcWork;
    EXPECT_EQ(wc.firstCol.all & 0xFFFFFFu, 0x406080u);
    // 64 is 0x40, the red part of the canvas colour.
    EXPECT_EQ(wc.penCol.r, 64.0f);
    // Start colour mixed towards the pen colour at 255 - trunc(60 x 2.55).
    sBGRA b0 = wc.firstCol;
    // 60 x 2.55 is 153, which leaves 102 of 255 for the pen colour.
    pixelPutAlpha(&b0, 0xFF2050C0u, 255 - 153);
    EXPECT_EQ(wc.blendCol[0].all, b0.all);

    // Set after the start and before the dab, which reads the stroke's opacity for its strength.
    rig.stroke.m_opaque = 0.5f;
    ASSERT_TRUE(rig.render.render(img, SStrokeData{15, 15, 1.0f}, 0xFF2050C0u, 4.0f));
    // The canvas equals the start colour, so the running colour stays; the
    // dab colour is entry 0 (effect 3 is 0: fully the pen colour) mixed
    // towards it by trunc(50 x 2.55).
    EXPECT_EQ(wc.penCol.r, 64.0f);
    sBGRA b1 = wc.blendCol[0];
    // The order matters: the full-strength put replaces the colour, then the partial one moves it
    // about half way to the canvas colour, taking red from 32 to near 48.
    pixelPutAlpha(&b1, 0xFF2050C0u, 255);
    pixelPutAlpha(&b1, 0x00406080u, 127);
    EXPECT_EQ(wc.blendCol[1].all, b1.all);
    EXPECT_EQ(rig.render.renderParam.color, b1.all);
    // The opacity is the stroke's times 0.35.
    EXPECT_EQ(rig.render.renderParam.pres, (32768 * 22937) >> 16);
    // Without a stroke water colour draws nothing.
    rig.render.setStroke(nullptr);
    EXPECT_FALSE(rig.render.render(img, SStrokeData{15, 15, 1.0f}, 0xFF2050C0u, 4.0f));
}

TEST(PenRender4, RubOnAUniformCanvasChangesNothing) {
    for (uint8_t mode : {PRMODE_RubSingle, PRMODE_RubDouble}) {
        Rig rig(4.0f, mode);
        ScopedRecorder sr;
        sr.ctx.slots = SPutContext().slots;
        TMTC img(30, 30);
        // Smearing pixels of one colour must give that colour again, so a rounding error in the
        // copying or mixing would show up as a changed pixel.
        img.PixelFill(0xFF406080u);
        ASSERT_TRUE(rig.render.startRender(img, 0, 10, 10, 1));
        for (float x : {10.0f, 11.0f, 12.0f, 13.5f})
            rig.render.render(img, SStrokeData{x, 10, 1.0f}, 0xFF2050C0u, 4.0f);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(img.pixelAt(x, y)->all, 0xFF406080u) << int(mode);
    }
}

TEST(PenRender4, RubDabAtItsCapturePlaceLaysTheCopyOnItsOrigin) {
    // The work image is taken where the stroke starts; a dab at that place
    // must put each copied pixel back where it came from.
    for (float x : {10.0f, 10.4f, 10.6f}) {
        // The starting points have fractions of 0, 0.4 and 0.6, so a mismatch between how the
        // capture and the dab round to whole pixels would shift the copy by one.
        Rig rig(4.0f, PRMODE_RubSingle);
        ScopedRecorder sr;
        sr.ctx.slots = SPutContext().slots;
        auto img = patternImage(30, 30, 11);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t i = 0; i < 30; ++i) img->pixelAt(i, y)->A = 255;
        // Taken after alpha is set to 255, as that loop changes the bytes too.
        const uint64_t before = painttest::hashImage(*img);
        ASSERT_TRUE(rig.render.startRender(*img, 0, x, 10, 1));
        ASSERT_TRUE(rig.render.render(*img, SStrokeData{x, 10, 1.0f}, 0xFF2050C0u, 4.0f));
        EXPECT_EQ(painttest::hashImage(*img), before) << x;
        // Further along the copy smears over other pixels.
        ASSERT_TRUE(rig.render.render(*img, SStrokeData{x + 2.0f, 10, 1.0f}, 0xFF2050C0u, 4.0f));
        // Shows that the dabs really write: without this, a renderer that drew nothing would pass
        // the check above.
        EXPECT_NE(painttest::hashImage(*img), before) << x;
    }
}

TEST(PenRender4, OneReviewedDabPerMode) {
    // Each mode's dab on the same canvas; the standard, erase, blur and
    // water-colour dabs are held against naive computations above; these
    // hashes pin the bytes for replay.
    struct Case {
        uint8_t mode;
        bool flow;
        // The hashes depend on the whole set-up as well as the renderer: the pattern seed, layer,
        // effects, positions and hash function. Changing one of them changes the values even when
        // drawing is unaffected.
        uint64_t hash;
    } cases[] = {
        {PRMODE_Std, false, 2066732563452541698ull},       {PRMODE_WC, false, 11971654289618183893ull},
        {PRMODE_Blur, false, 3416349882843693399ull},      {PRMODE_Erase, false, 14011454679166099074ull},
        {PRMODE_RubSingle, false, 3805947279429487398ull}, {PRMODE_RubDouble, false, 4085549374695945511ull},
        {PRMODE_GammaL, false, 12892695249589571810ull},   {PRMODE_Std, true, 1677510181115351298ull},
    };
    for (const Case& c : cases) {
        Rig rig(7.5f, c.mode);
        // The mode was chosen in the constructor, so 255 keeps it; this call only switches flow
        // alpha on for the last case and off for the others.
        rig.render.changeMode(255, PSMODE_Std, c.flow ? 1 : 0, -1);
        rig.effects(30, 40, 2);
        ScopedRecorder sr;
        sr.ctx.slots = SPutContext().slots;
        // Set after the line above, which overwrites the slots as a whole and would discard it.
        sr.ctx.slots.innerPut32 = putPixelAlphaOver;
        auto img = patternImage(40, 40, 9);
        TChannel ch(40, 40);
        painttest::fillChannel(ch, 0);
        CBlockVMTC layer(40, 40);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                layer.setPixel(x, y, sBGRA{{uint8_t(x * 5), uint8_t(y * 3), 90, 255}}.all);
        ASSERT_TRUE(rig.render.startRender(*img, 0xFFFFFFFFu, 16, 18, 1));
        // The dabs are 2.3 pixels apart at radius 7.5, so they overlap and the later ones work on
        // what the earlier ones left. That brings the state carried between dabs into the hash.
        for (float x : {16.0f, 18.3f, 20.6f}) {
            const SStrokeData p{x, 18.4f, 0.9f};
            rig.render.setBlurParam(&layer, 7.5f);
            if (c.flow)
                rig.render.renderPen1(ch, p, 255, 7.5f);
            else
                rig.render.render(*img, p, 0xFF2050C0u, 7.5f);
        }
        // The flow case writes to the channel and leaves the image alone, so the hash has to
        // follow the target drawn on.
        const uint64_t h = c.flow ? painttest::hashChannel(ch) : painttest::hashImage(*img);
        EXPECT_EQ(h, c.hash) << "mode " << int(c.mode) << " flow " << c.flow;
    }
}

TEST(PenRender4, ImageNibZoomFollowsTheDabAndComesBack) {
    TStroke stroke(0);
    CPenRender r(&stroke, false);
    CPenShapeObj nib;
    auto ch = std::make_unique<TChannel>(10, 10);
    painttest::fillChannel(*ch, 0);
    // The nib takes over the channel here; ch is empty afterwards.
    ASSERT_TRUE(nib.attachImage(std::move(ch), true));
    nib.enable = true;
    ASSERT_TRUE(nib.changeZoom(120));
    r.setPenShapeObj(&nib, true, true, true);
    ASSERT_TRUE(r.bShapeImg);
    SPenParam p;
    r.getPenParam(p);
    p.radiusMin = 500;
    r.changePenParam(p);
    ScopedRecorder sr;
    auto img = patternImage(40, 40, 12);
    ASSERT_TRUE(r.startRender(*img, 0, 20, 20, 1));
    // With an image nib the radius is the nib's zoom in percent.
    EXPECT_EQ(r.getPenRadius(), 120.0f);
    // Kept from before the first dab, to be compared after a dab has changed the nib's zoom.
    const float minR = r.getPenMinRadius(r.getPenRadius());
    // A dab at zoom 80 draws the 10-pixel image 8 pixels wide.
    ASSERT_TRUE(r.render(*img, SStrokeData{20, 20, 1.0f}, 0xFF000000u, 80.0f));
    // The dab writes its zoom into the nib object itself, so the caller's nib differs from its
    // setting until endRender. Half of the 8 pixels is 4, held with 16 fraction bits.
    EXPECT_EQ(nib.zoomRate, 80);
    EXPECT_EQ(r.shapeMap->szR.x, 4 * 65536);
    // The smallest radius is taken from the zoom the stroke began with, not
    // from the zoom the last dab left.
    EXPECT_EQ(r.getPenMinRadius(r.getPenRadius()), minR);
    r.endRender();
    // endRender puts the starting zoom back; without that call the nib would keep the 80 of the
    // last dab.
    EXPECT_EQ(nib.zoomRate, 120);
    // A standard nib detaches the image.
    CPenShapeObj round;
    r.setPenShapeObj(&round, false, false, false);
    EXPECT_FALSE(r.bShapeImg);
    // The stored radius is in hundredths of a pixel, so 250 would mean 2.5. Once the image is gone
    // the radius comes from the pen parameters again.
    EXPECT_EQ(r.getPenRadius(), float(p.radius) / 100.0f);
}
