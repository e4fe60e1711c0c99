// The second paint level's dab walk: how many steps a segment takes, which
// steps get a dab, the dab sizes, and what the dab routines leave behind.
// The colour dabs are held byte for byte to a plain per-pixel computation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "image/colorSpace.h"
#include "image/drawPrims.h"
#include "image/strokePut.h"
#include "image/vtc.h"
#include "paint/Stroke.h"
#include "paint/draw2.h"
#include "paintTestSupport.h"

using namespace painttest;

namespace {

struct Rig {
    TStroke stroke{1};
    TMTC image{64, 48};
    TChannel alpha{64, 48};
    CBlockVMTC layer{64, 48};
    SDraw2State state;
    ScopedRecorder s;

    Rig(TDrawMode mode, float width) {
        image.PixelFill(0xFF204060u);
        fillChannel(alpha, 0);
        stroke.m_drawMode = mode;
        stroke.m_penWidth = width;
        stroke.m_drawColor = 0x00FF0000u;
        // As the document sets a stroke up: the dab puts go through the slots.
        setupStrokePutFunctions(s.ctx, &stroke);
    }
    SDraw2Target target() { return SDraw2Target{image, alpha, &layer, LM_STD}; }
    // The segment from (x0, y0, p0) to (x1, y1, p1), as the history holds it.
    void walk(float x0, float y0, float p0, float x1, float y1, float p1) {
        stroke.setStrokePos(x0, y0, p0, x1, y1, p1);
        Draw2(target(), stroke, state);
    }
};

TEST(Draw2Walk, StepsAndDabsPerSegment) {
    struct Case {
        const char* what;
        TDrawMode mode;
        float width, length;
        int32_t steps, dabs;
    };
    const Case cases[] = {
        {"short pen segment: one step, halved below size 2", DM_PEN, 1.5f, 0.4f, 2, 2},
        {"short eraser segment: one step", DM_ERASE, 5.0f, 0.4f, 1, 1},
        {"thin pen: half steps, a dab on each", DM_PEN, 1.5f, 10.0f, 20, 20},
        {"pen below size 8: a dab on every step", DM_PEN, 5.0f, 10.0f, 10, 10},
        {"pen of size 12: every ceil(12 / 6) = 2nd step", DM_PEN, 12.0f, 12.0f, 12, 6},
        {"eraser 3.5: whole steps, a dab on each", DM_ERASE, 3.5f, 10.0f, 10, 10},
        {"eraser below 3: half steps", DM_ERASE, 2.5f, 10.0f, 20, 20},
        {"eraser of size 8: every 2nd step", DM_ERASE, 8.0f, 10.0f, 10, 5},
        {"second blur: counters only", DM_BLUR2, 10.0f, 8.0f, 8, 3},
        {"air brush without a width: spacing held at 1", DM_AIRBRUSH, 0.0f, 5.0f, 5, 5},
        {"water colour without a width", DM_WC, 0.0f, 3.0f, 3, 3},
    };
    for (const Case& c : cases) {
        Rig rig(c.mode, c.width);
        rig.stroke.setPenSpacing(0.5f);
        rig.walk(10.0f, 10.0f, 1.0f, 10.0f + c.length, 10.0f, 1.0f);
        EXPECT_EQ(rig.stroke.m_penCount, c.steps) << c.what;
        EXPECT_EQ(int32_t(rig.stroke.m_penPutCount), c.dabs) << c.what;
    }
}

TEST(Draw2Walk, ZeroLengthDrawsNothingAndKeepsTheDirection) {
    Rig rig(DM_PEN, 4.0f);
    rig.state.dirW = true;
    rig.walk(5.0f, 5.0f, 1.0f, 5.0f, 5.0f, 0.5f);
    EXPECT_EQ(rig.stroke.m_penCount, 0);
    EXPECT_TRUE(rig.state.dirW);
    EXPECT_EQ(rig.state.dirWold, -1);
    rig.walk(5.0f, 5.0f, 1.0f, 5.0f, 9.0f, 1.0f); // y-major
    EXPECT_FALSE(rig.state.dirW);
    EXPECT_EQ(rig.state.dirWold, 0);
    EXPECT_FLOAT_EQ(rig.state.lastPos.y, 9.5f);
    EXPECT_FLOAT_EQ(rig.state.lastPos.x, 5.5f);
}

TEST(Draw2Walk, DamagedSegmentsDrawNothing) {
    Rig rig(DM_PEN, 4.0f);
    rig.walk(0.0f, 0.0f, 1.0f, 1.0e9f, 0.0f, 1.0f);
    rig.walk(0.0f, 0.0f, 1.0f, NAN, 3.0f, 1.0f);
    rig.stroke.m_drawMode = TDrawMode(12);
    rig.walk(0.0f, 0.0f, 1.0f, 3.0f, 3.0f, 1.0f);
    EXPECT_EQ(rig.stroke.m_penCount, 0);
}

TEST(Draw2Walk, DabSizeFollowsPressureAndTheModesMinimum) {
    TStroke s(0);
    s.m_penWidth = 30.0f;
    s.m_penIfSize = true;
    s.m_penMin = 80.0f;
    s.m_drawMode = DM_WC;
    // Version 0: the water colour's 0.333 wins over the stroke's minimum.
    EXPECT_FLOAT_EQ(draw2DabSize(s, 0.0f), 30.0f * 0.333f);
    EXPECT_FLOAT_EQ(draw2DabSize(s, 1.0f), 30.0f);
    s.m_versionID = 1;
    EXPECT_FLOAT_EQ(draw2DabSize(s, 0.0f), 24.0f);
    s.m_versionID = 0;
    s.m_drawMode = DM_PEN; // no factor of its own
    EXPECT_FLOAT_EQ(draw2DabSize(s, 0.5f), 27.0f);
    s.m_penIfSize = false;
    EXPECT_FLOAT_EQ(draw2DabSize(s, 0.0f), 30.0f);
}

// Which dab routine drew: full circles go through the channel dab put, the
// row and column passes through the 8-bit slot.
struct PenLog {
    const TStroke* stroke = nullptr;
    std::vector<uint32_t> circleDabs, spanDabs;
};
PenLog* g_penLog = nullptr;
void logCircle(TChannel&, int32_t, int32_t, uint32_t, uint32_t) {
    g_penLog->circleDabs.push_back(g_penLog->stroke->m_penPutCount);
}
void logSpan(uint8_t*, int32_t, int32_t, uint32_t, uint32_t) {
    g_penLog->spanDabs.push_back(g_penLog->stroke->m_penPutCount);
}

TEST(Draw2Walk, FirstFivePenDabsAreWholeCircles) {
    Rig rig(DM_PEN, 4.0f);
    PenLog log;
    log.stroke = &rig.stroke;
    g_penLog = &log;
    rig.s.ctx.channelDabPut = logCircle;
    rig.s.ctx.slots.SetPixelEx1 = logSpan;
    rig.walk(10.0f, 10.0f, 1.0f, 20.0f, 12.0f, 1.0f);
    g_penLog = nullptr;
    ASSERT_EQ(rig.stroke.m_penPutCount, 10u);
    ASSERT_FALSE(log.circleDabs.empty());
    ASSERT_FALSE(log.spanDabs.empty());
    for (uint32_t n : log.circleDabs) EXPECT_LT(n, 5u);
    for (uint32_t n : log.spanDabs) EXPECT_GE(n, 5u);
}

TEST(Draw2Dabs, EraserLowersAlphaAndPutsTheSlotBack) {
    Rig rig(DM_ERASE, 5.0f);
    const fptrPixelPut4core before = strokePutSlots().innerPut32;
    draw2Dab(rig.target(), rig.stroke, rig.state, 5.0f, 1.0f, 30.0f, 20.0f);
    EXPECT_EQ(strokePutSlots().innerPut32, before);
    EXPECT_LT(rig.image.getColor(30, 20) >> 24, 255u);
    EXPECT_EQ(rig.image.getColor(2, 2), 0xFF204060u);
    // With transparency protected the eraser paints the neutral colour.
    Rig kept(DM_ERASE, 5.0f);
    kept.stroke.m_bProtectMask = true;
    draw2Dab(kept.target(), kept.stroke, kept.state, 5.0f, 1.0f, 30.0f, 20.0f);
    EXPECT_EQ(kept.image.getColor(30, 20) >> 24, 255u);
    EXPECT_NE(kept.image.getColor(30, 20), 0xFF204060u);
}

TEST(Draw2Dabs, BlurSmudgesTheLayerAndNeedsIt) {
    Rig rig(DM_BLUR, 6.0f);
    rig.stroke.m_penEffect = 50.0f;
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) rig.layer.setPixel(x, y, x < 30 ? 0xFF000000u : 0xFFFFFFFFu);
    rig.stroke.m_bProtectMask = true;
    draw2Dab(rig.target(), rig.stroke, rig.state, 6.0f, 1.0f, 30.0f, 20.0f);
    const uint32_t mid = rig.image.getColor(30, 20);
    EXPECT_NE(mid, 0xFF204060u);
    Rig none(DM_BLUR, 6.0f);
    const SDraw2Target noLayer{none.image, none.alpha, nullptr, LM_STD};
    draw2Dab(noLayer, none.stroke, none.state, 6.0f, 1.0f, 30.0f, 20.0f);
    EXPECT_EQ(hashImage(none.image), [] {
        TMTC t(64, 48);
        t.PixelFill(0xFF204060u);
        return hashImage(t);
    }());
}

// ======================================================================
// The colour dabs against a plain computation, pixel by pixel

namespace naive {

// The B, G and R of col over the pixel at opacity a; the pixel's alpha stays.
void pixelPutAlpha(sBGRA& d, uint32_t col, uint32_t a) {
    a &= 255;
    if (a == 0) return;
    const sBGRA s{.all = col};
    if (a == 255) {
        d.B = s.B;
        d.G = s.G;
        d.R = s.R;
        return;
    }
    const uint64_t keep = 8388735u - a * 32897u, take = a * 32897u;
    auto mix = [&](uint8_t dv, uint8_t sv) { return uint8_t((keep * dv + take * sv) >> 23); };
    d.B = mix(d.B, s.B);
    d.G = mix(d.G, s.G);
    d.R = mix(d.R, s.R);
}

// The put of an unprotected stroke: the alpha rises as the colour goes on.
void alphaOver(sBGRA& d, uint32_t col, uint32_t a) {
    a &= 255;
    if (a == 0) return;
    if (a == 255) {
        d.all = (col & 0x00FFFFFFu) | 0xFF000000u;
        return;
    }
    if (d.A == 255) {
        pixelPutAlpha(d, col, a);
        return;
    }
    const uint32_t raised = d.A + a * (255u - d.A) / 255u;
    d.A = uint8_t(raised);
    pixelPutAlpha(d, col, a * 255u / raised);
}

// The alpha becomes the a-weighted mix of the colour's and its own.
void mixAlpha(sBGRA& d, uint32_t col, uint32_t a) {
    const uint64_t t = uint64_t(a) * 32897u;
    const uint32_t mixed = uint32_t((uint64_t(col >> 24) * t + uint64_t(d.A) * (8388735u - t)) >> 23);
    d.A = uint8_t(mixed);
    if (mixed > 0) pixelPutAlpha(d, col, a);
}

// The lightness through the gamma curve, put back at opacity a.
void lightnessCurve(sBGRA& d, uint32_t a, const uint32_t* curve) {
    sHSLFixed hsl;
    colorToHSLFixed(d.all, hsl);
    hsl.l = int32_t(curve[((hsl.l >> 13) * 2047) / 2040] * 255u);
    sBGRA c = d;
    hslFixedToColor(hsl, &c);
    pixelPutAlpha(d, c.all, a);
}

// The level-1 put of B, G and R through the signed half-difference table.
void signedPut(sBGRA& d, uint32_t col, uint32_t a) {
    if (a == 0) return;
    const sBGRA s{.all = col};
    auto step = [a](uint8_t dv, uint8_t sv) {
        if (a == 255) return sv;
        const int32_t diff = int8_t(uint8_t((sv >> 1) - (dv >> 1)));
        return uint8_t(dv + uint8_t((2 * diff * int32_t(a)) / 255));
    };
    d.B = step(d.B, s.B);
    d.G = step(d.G, s.G);
    d.R = step(d.R, s.R);
}

// An air dab of radius r at (x, y): every pixel of its box gets the air-map
// entry of its distance from the centre, scaled by the opacity.
// colourAt(px, py) gives the colour a pixel is put with.
void airDab(TMTC& img, float x, float y, float r, float opacity,
            const std::function<bool(int32_t, int32_t, uint32_t&)>& colourAt,
            const std::function<void(sBGRA&, uint32_t, uint32_t)>& put) {
    if (!(opacity > 0.0f)) return;
    const uint64_t o = uint64_t(std::nearbyint(opacity * 65536.0f));
    const uint32_t* air = getAirMapTable();
    const int32_t x0 = std::max(0, int32_t(std::floor(x - r))), y0 = std::max(0, int32_t(std::floor(y - r)));
    const int32_t x1 = std::min(img.m_dwWidth, int32_t(std::ceil(x + r)));
    const int32_t y1 = std::min(img.m_dwHeight, int32_t(std::ceil(y + r)));
    for (int32_t py = y0; py < y1; ++py)
        for (int32_t px = x0; px < x1; ++px) {
            const float dx = (float(px) + 0.5f) - x, dy = (float(py) + 0.5f) - y;
            const float d = std::sqrt(dx * dx + dy * dy);
            const uint64_t e = d < r ? air[int32_t(2047.0f * d / r)] : 0;
            uint32_t col = 0;
            if (!colourAt(px, py, col)) return;
            put(*img.pixelAt(px, py), col, uint32_t((e * o) >> 32));
        }
}

} // namespace naive

// The first differing pixel, or "" when the two images hold the same bytes.
std::string firstDifference(const TMTC& got, const TMTC& want) {
    for (int32_t y = 0; y < want.m_dwHeight; ++y)
        for (int32_t x = 0; x < want.m_dwWidth; ++x)
            if (got.getColor(x, y) != want.getColor(x, y)) {
                char b[96];
                std::snprintf(b, sizeof b, "(%d, %d): got %08X, want %08X", x, y, got.getColor(x, y),
                              want.getColor(x, y));
                return b;
            }
    return "";
}

struct DabCase {
    const char* what;
    TDrawMode mode;
    bool protect;
    float x, y, d, pressure;
};

// Air brush, darken and lighten: a round air dab of the draw colour through
// the put the stroke and its mode choose, at the stroke's opacity times the
// dab pressure.
TEST(Draw2Dabs, AirDarkenAndLightenDabsMatchAPlainComputation) {
    const DabCase cases[] = {
        {"air brush", DM_AIRBRUSH, false, 30.3f, 20.7f, 6.5f, 0.8f},
        {"air brush, transparency kept", DM_AIRBRUSH, true, 30.3f, 20.7f, 6.5f, 0.8f},
        {"air brush cut by the corner", DM_AIRBRUSH, false, 1.6f, 45.2f, 5.0f, 1.0f},
        {"small air brush", DM_AIRBRUSH, false, 12.5f, 8.25f, 1.2f, 0.5f},
        {"darken", DM_DARKEN, false, 30.3f, 20.7f, 7.25f, 0.9f},
        {"darken, transparency kept", DM_DARKEN, true, 40.0f, 10.0f, 4.0f, 0.6f},
        {"lighten", DM_LIGHTEN, false, 30.3f, 20.7f, 7.25f, 0.9f},
        {"lighten cut by the edge", DM_LIGHTEN, false, 62.9f, 3.5f, 6.0f, 1.0f},
    };
    for (const DabCase& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.mode, c.d);
        fillPattern(rig.image, 5);
        rig.stroke.m_drawColor = 0x00C83214u;
        rig.stroke.setOpaque(0.75f);
        rig.stroke.m_bProtectMask = c.protect;
        setupStrokePutFunctions(rig.s.ctx, &rig.stroke);
        // The curve a burn (dodge) stroke builds when it begins.
        if (c.mode != DM_AIRBRUSH)
            buildGammaAirMap(getGammaCurveTable(), c.mode == DM_DARKEN ? 1.3f : 1.0f / 1.3f);
        TMTC want(64, 48);
        want.copyArea(0, 0, rig.image);
        const fptrPixelPut4core before = strokePutSlots().innerPut32;

        draw2Dab(rig.target(), rig.stroke, rig.state, c.d, c.pressure, c.x, c.y);

        const uint32_t* curve = getGammaCurveTable();
        naive::airDab(
            want, c.x, c.y, c.d, 0.75f * c.pressure,
            [&](int32_t, int32_t, uint32_t& col) {
                col = rig.stroke.m_drawColor;
                return true;
            },
            [&](sBGRA& px, uint32_t col, uint32_t a) {
                if (c.mode != DM_AIRBRUSH)
                    naive::lightnessCurve(px, a, curve);
                else if (c.protect)
                    naive::pixelPutAlpha(px, col, a);
                else
                    naive::alphaOver(px, col, a);
            });
        EXPECT_EQ(firstDifference(rig.image, want), "");
        EXPECT_NE(hashImage(want), [&] {
            TMTC plain(64, 48);
            fillPattern(plain, 5);
            return hashImage(plain);
        }()) << "the dab changed nothing";
        EXPECT_EQ(strokePutSlots().innerPut32, before);
    }
}

// The rub pen smears: the dab takes its colours from the work image the
// stroke picked up, where that is opaque, else the layer's background.
TEST(Draw2Dabs, RubPenDabsMatchAPlainComputation) {
    const DabCase cases[] = {
        {"rub pen", DM_RUBPEN, false, 30.3f, 20.7f, 6.5f, 0.8f},
        {"rub pen, transparency kept", DM_RUBPEN, true, 30.3f, 20.7f, 6.5f, 0.8f},
        {"rub pen cut by the corner", DM_RUBPEN, false, 2.4f, 2.1f, 5.5f, 1.0f},
    };
    for (const DabCase& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.mode, c.d);
        fillPattern(rig.image, 9);
        // Some of what is picked up is fully transparent.
        for (int32_t y = 0; y < 48; y += 3)
            for (int32_t x = 0; x < 64; x += 2) rig.image.pixelAt(x, y)->A = 0;
        rig.stroke.setOpaque(0.6f);
        rig.stroke.m_bProtectMask = c.protect;
        rig.stroke.curLayerBG.all = 0x40F0E0D0u;
        setupStrokePutFunctions(rig.s.ctx, &rig.stroke);
        // A twin stroke picks up the same work images from the same pixels.
        TStroke twin{1};
        twin.m_drawMode = c.mode;
        twin.m_penWidth = c.d;
        const float startX = c.x + 2.0f;
        rig.stroke.initRubPen(rig.image, c.d, startX, c.y);
        twin.initRubPen(rig.image, c.d, startX, c.y);
        TMTC want(64, 48);
        want.copyArea(0, 0, rig.image);
        ASSERT_TRUE(twin.nextDoubleRubPen(want, c.d, c.x, c.y));
        const CPenTC* src = twin.getLastPenTC();
        ASSERT_NE(src, nullptr);
        const fptrPixelPut4core before = strokePutSlots().innerPut32;

        draw2Dab(rig.target(), rig.stroke, rig.state, c.d, c.pressure, c.x, c.y);

        // The dab's place in the work image, moved on by as much as the image
        // edge cut off the dab's box.
        ASSERT_LE(int32_t(std::ceil(c.d)), src->iszR.x);
        const int32_t at = std::max(src->iszR.x - int32_t(std::ceil(c.d - src->fracOfs.x)), 0);
        const int32_t left = int32_t(std::floor(c.x - c.d)), top = int32_t(std::floor(c.y - c.d));
        naive::airDab(
            want, c.x, c.y, c.d, 0.6f * c.pressure,
            [&](int32_t px, int32_t py, uint32_t& col) {
                const sBGRA s{.all = src->getColor(at + px - left, at + py - top)};
                col = s.A != 0 ? s.all : rig.stroke.curLayerBG.all;
                return true;
            },
            [&](sBGRA& px, uint32_t col, uint32_t a) {
                if (c.protect)
                    naive::pixelPutAlpha(px, col, a);
                else
                    naive::mixAlpha(px, col, a);
            });
        EXPECT_EQ(firstDifference(rig.image, want), "");
        EXPECT_EQ(strokePutSlots().innerPut32, before);
    }
}

// The water colour mixes its dab colour from the draw colour, by how far
// the stroke has gone, and from a running colour that follows the canvas
// around the dab; the circle itself is the anti-aliased 32-bit dab.
TEST(Draw2Dabs, WaterColourDabsMatchAPlainComputation) {
    struct Case {
        const char* what;
        float progress, speed, env, pressure;
        bool ifTrans;
    };
    const Case cases[] = {
        {"loading under way", 30.0f, 5.0f, 40.0f, 0.7f, true},
        {"fully loaded", 500.0f, 5.0f, 40.0f, 0.7f, false},
        {"no speed: fully loaded", 3.0f, 0.0f, 25.0f, 1.0f, true},
        {"no pick-up", 10.0f, 4.0f, 0.0f, 0.5f, true},
        {"running colour jumps to the average", 60.0f, 5.0f, 100.0f, 0.9f, true},
    };
    const float x = 30.6f, y = 21.3f, d = 6.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(DM_WC, 8.0f);
        fillPattern(rig.image, 13);
        TStroke& s = rig.stroke;
        s.m_drawColor = 0x002080E0u;
        s.setOpaque(0.9f);
        s.m_penProgress = c.progress;
        s.m_penSpeed = c.speed;
        s.m_penEnv = c.env;
        s.m_penIfTrans = c.ifTrans;
        s.m_penIfEdge = true;
        s.m_wcWork.blendCol[0].all = 0xFF506070u;
        s.m_wcWork.penCol.r = 100.0f;
        s.m_wcWork.penCol.g = 150.25f;
        s.m_wcWork.penCol.b = 30.5f;
        setupStrokePutFunctions(rig.s.ctx, &s);
        TMTC want(64, 48);
        want.copyArea(0, 0, rig.image);

        // The dab colour, worked out by hand.
        const float divisor = c.speed * 8.0f * 2.0f;
        const float loading = divisor == 0.0f ? 1.0f : std::min(c.progress / divisor, 1.0f);
        sBGRA work = s.m_wcWork.blendCol[0];
        naive::signedPut(work, s.m_drawColor, uint32_t(loading * 255.0f));
        const int32_t sx[4] = {int32_t(x), int32_t(x), int32_t(x + d + 1.0f), int32_t(x - d + 1.0f)};
        const int32_t sy[4] = {int32_t(y + d + 1.0f), int32_t(y - d + 1.0f), int32_t(y), int32_t(y)};
        int32_t sum[3] = {0, 0, 0};
        for (int32_t i = 0; i < 4; ++i) {
            const sBGRA p{.all = want.getColor(sx[i], sy[i])};
            sum[0] += p.R;
            sum[1] += p.G;
            sum[2] += p.B;
        }
        float run[3] = {100.0f, 150.25f, 30.5f};
        for (int32_t k = 0; k < 3; ++k) {
            const float avg = float(sum[k] / 4), step = c.env / 10.0f;
            if (std::fabs(avg - run[k]) <= step)
                run[k] = avg;
            else
                run[k] += avg > run[k] ? step : -step;
        }
        sBGRA running{};
        running.R = uint8_t(run[0]);
        running.G = uint8_t(run[1]);
        running.B = uint8_t(run[2]);
        // Worked in extended precision: 2.55 x 100 is 255 there, 254 in double.
        naive::signedPut(work, running.all, uint32_t(2.55L * (long double)c.env));
        const float opacity = 0.9f * (c.ifTrans ? 0.35f * c.pressure : 0.35f);

        draw2Dab(rig.target(), s, rig.state, d, c.pressure, x, y);

        EXPECT_EQ(s.m_wcWork.blendCol[1].all & 0x00FFFFFFu, work.all & 0x00FFFFFFu);
        EXPECT_EQ(s.m_wcWork.penCol.r, run[0]);
        EXPECT_EQ(s.m_wcWork.penCol.g, run[1]);
        EXPECT_EQ(s.m_wcWork.penCol.b, run[2]);
        exDrawCircle(want, x, y, d, work.all, opacity, true, true);
        EXPECT_EQ(firstDifference(rig.image, want), "");
    }
}

} // namespace
