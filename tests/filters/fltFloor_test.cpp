// The floor filter: fog, far drawing, the put rules and the record
// versions, over small textures.
#include <gtest/gtest.h>

#include <cmath>

#include "filters/Filters4.h"
#include "filters/fltGeometry.h"
#include "fltBlurSupport.h"
#include "image/strokePut.h"

namespace {

// Base of the tests below; ui lives from before a test's body until after it, so it covers each
// document made there.
class FltFloor : public ::testing::Test {
protected:
    ScopedUiServices ui;
};

// A 16 x 16 texture of seeded colours; translucent makes every fourth
// texel half transparent.
std::unique_ptr<TMTC> texture(uint32_t seed, bool translucent) {
    // The side of 16 is a power of two, which the wrap-by-mask addressing needs. The same seed
    // gives the same texels in every run.
    auto t = std::make_unique<TMTC>(16, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // One texel in four of each row, shifted from row to row: x = 0, 4, 8, 12 in row 0 and
            // x = 3, 7, 11, 15 in row 1.
            const uint32_t a = translucent && (x + y) % 4 == 0 ? 0x80u : 0xFFu;
            *t->pixelAt(x, y) = sBGRA{.all = (seed & 0x00FFFFFFu) | a << 24};
        }
    return t;
}

// A record with both planes usable. The setup owns the textures and rec holds plain pointers to
// them, so it must outlive every run of rec or of a copy of it.
struct FloorSetup {
    std::unique_ptr<TMTC> ceil = texture(3, true), floor = texture(9, true);
    SFltFloor rec;
    FloorSetup() {
        initFltFloor(rec);
        SFltFloorParam& f = rec.sfloor;
        // With y 100 and skyheight 200 the planes lie equally far from the eye, at y = 100 above
        // and y - skyheight = -100 below.
        f.x = 50, f.z = 50, f.y = 100.f, f.head = 0.3f, f.pitch = 0.f;
        f.eye2scr = 100, f.skyheight = 200, f.alpha = 30, f.farcol.all = 0x00406080u;
        // In texEnbFlag bit 1 enables the ceiling and bit 2 the floor.
        f.texEnbFlag = 3, f.drawfar = 1, f.version = 3, f.maxfar = 40;
        // Sizes equal to the textures' own make the texture scale 1 in both directions.
        f.tex0w = f.tex0h = f.tex1w = f.tex1h = 16;
        rec.stex[0].tc = ceil.get();
        rec.stex[1].tc = floor.get();
    }
};

// Runs fn on a fresh 48 x 40 document and returns the layer afterwards. A selection of width 0
// means none. Without ok a failing filter fails the test; with ok the result is handed to the
// caller to judge.
std::vector<uint32_t> runFloor(const SFltFloor& rec, fptrFilter4 fn, bool locked = false,
                               sBox sel = {0, 0, 0, 0}, bool* ok = nullptr) {
    FltDocument doc{48, 40};
    if (sel.w) doc.select(sel);
    doc.layer().setMaskProtected(locked);
    FltBound b(doc);
    const bool r = fn(&b.p, &rec, kFltFloorSize);
    if (ok) *ok = r;
    EXPECT_TRUE(r || ok);
    return pixelsOf(*doc.layer().imageTC);
}

TEST_F(FltFloor, fullOpacityDrawsEveryPlanePixelOpaque) {
    FloorSetup s;
    s.rec.sfloor.alpha = 100;
    s.ceil = texture(3, false), s.floor = texture(9, false);
    // The assignment above freed the textures the constructor had put in the record, so its
    // pointers must be set again before the run.
    s.rec.stex[0].tc = s.ceil.get(), s.rec.stex[1].tc = s.floor.get();
    const auto px = runFloor(s.rec, fltFloor4v3);
    for (size_t i = 0; i < px.size(); ++i) {
        if (i / 48 == 20) continue; // the horizon row mixes in the fog
        ASSERT_EQ(px[i] >> 24, 255u) << i;
    }
}

TEST_F(FltFloor, withoutFarDrawingPixelsBeyondTheFogDistanceAreClearedOrKept) {
    FloorSetup s;
    s.rec.sfloor.drawfar = 0, s.rec.sfloor.maxfar = 30, s.rec.sfloor.clear = 1;
    // Never filtered, so it holds the starting picture that runFloor's own documents of this size
    // begin with.
    FltDocument ref{48, 40};
    const auto before = pixelsOf(*ref.layer().imageTC);
    for (const bool org : {false, true}) {
        s.rec.sfloor.useOrgPic = org;
        const auto px = runFloor(s.rec, fltFloor4v3);
        // Rows near the horizon lie beyond the short fog distance; the top
        // and bottom rows are near.
        for (int32_t x = 0; x < 48; ++x) {
            // By plainFloor's formulas the fog distance here is 741, while row 20 lies about 5130
            // away and row 21 about 1710; row 39, at about 132, is drawn.
            const size_t i = size_t(20) * 48 + x, j = size_t(21) * 48 + x;
            EXPECT_EQ(px[i], org ? before[i] : 0x00FFFFFFu) << x;
            EXPECT_EQ(px[j], org ? before[j] : 0x00FFFFFFu) << x;
        }
        EXPECT_NE(px[size_t(39) * 48 + 5], org ? before[size_t(39) * 48 + 5] : 0x00FFFFFFu);
    }
}

TEST_F(FltFloor, versionsAgreeInTransparentFogAndDifferOnlyInColourFog) {
    FloorSetup s;
    s.rec.sfloor.clear = 1;
    std::vector<uint32_t> out[3];
    // Versions 1 and 2 go through fltFloor4, version 3 through fltFloor4v3; the record's version
    // and the routine change together.
    for (int v = 1; v <= 3; ++v) {
        s.rec.sfloor.version = uint8_t(v);
        out[v - 1] = runFloor(s.rec, v < 3 ? fltFloor4 : fltFloor4v3);
    }
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[1], out[2]);
    // Colour fog is where the sampler depends on the version; with transparent fog all versions
    // share the saturating one.
    s.rec.sfloor.clear = 0;
    s.rec.sfloor.version = 2;
    const auto v2 = runFloor(s.rec, fltFloor4);
    s.rec.sfloor.version = 3;
    const auto v3 = runFloor(s.rec, fltFloor4v3);
    EXPECT_NE(v2, v3) << "the float sampler rounds translucent texels differently";
}

TEST_F(FltFloor, onlyTheFloorLeavesTheUpperHalfOrClearsIt) {
    FloorSetup s;
    s.rec.sfloor.texEnbFlag = 2;
    FltDocument ref{48, 40};
    const auto before = pixelsOf(*ref.layer().imageTC);
    for (const bool clear : {false, true}) {
        s.rec.sfloor.clear = clear;
        const auto px = runFloor(s.rec, fltFloor4v3);
        // Rows 0 to 18 belong to the ceiling, which is switched off; row 19, next to the horizon,
        // is left unchecked.
        for (size_t i = 0; i < size_t(19) * 48; ++i) ASSERT_EQ(px[i], clear ? 0x00FFFFFFu : before[i]) << i;
        // With the lock the upper half stays as it was in either mode.
        const auto locked = runFloor(s.rec, fltFloor4v3, true);
        for (size_t i = 0; i < size_t(19) * 48; ++i) ASSERT_EQ(locked[i], before[i]) << i;
    }
}

// The floor pixel by pixel: the row's plane distance and the pixel's
// texture position in closed form, the fog, the sampler and the put rule as
// the record and the lock choose them.
std::vector<uint32_t> plainFloor(const SFltFloor& rec, bool v3, bool locked, sBox sel) {
    FltDocument doc{48, 40};
    if (sel.w) doc.select(sel);
    doc.layer().setMaskProtected(locked);
    FltBound b(doc);
    auto px = pixelsOf(*doc.layer().imageTC);
    const SFltFloorParam& f = rec.sfloor;
    // R sets the view (its centre and scale), D the pixels that are visited.
    const sRect R = b.p.maskRect, D = b.p.dstRect;
    const double cxd = (R.x0 + R.x1) / 2.0, cyd = (R.y0 + R.y1) / 2.0;
    // Lengths in the record are percentages of the longer side: 48 x 40 gives 0.48, so an eye2scr
    // of 100 becomes 48 pixels.
    const double S = std::max(R.x1 - R.x0, R.y1 - R.y0) / 100.0;
    const int32_t q = (R.x1 - R.x0 + R.y1 - R.y0) / 4;
    const int32_t Y0 = floatToFix(float((long double)f.y * S)),
                  Y1 = floatToFix(float(((long double)f.y - f.skyheight) * S));
    // The fog distance runs from q at maxfar 0 to 200 q at maxfar 100; for 48 x 40, q is 22 and
    // the range 22 to 4400. The lower bound of 1 keeps the divisions by F valid where q is 0, as
    // for a 1 x 2 rectangle: 3 / 4 = 0.
    const int64_t F = std::max<int64_t>(int64_t(std::pow(f.maxfar / 100.0L, 1.5L) * (199.0L * q) + q), 1);
    // Opacity is A minus the fog, clamped to 255. Alpha 30 gives 76 + 255 = 331, so a pixel stays
    // opaque up to fog 76 and still has 76 left at fog 255.
    const int64_t A = int64_t(f.alpha * 2.55L) + 255;
    const double sH = std::sin(-double(f.head)), cH = std::cos(-double(f.head));
    const double sP = std::sin(-double(f.pitch)), cP = std::cos(-double(f.pitch));
    const double E = f.eye2scr * S;
    const uint32_t fc = f.farcol.all & 0xFFFFFFu;
    const fptrSampler nearFn = f.clear ? sampleBilinearWrapPow2Sat
                               : v3    ? sampleBilinearWrapPow2Float
                                       : sampleBilinearWrapPow2Sat;
    const auto sample = [&](const TMTC* t, int32_t u, int32_t v, uint32_t fog, bool nearRow) {
        // A far row that is not drawn starts from transparent white instead of a texel; its
        // opacity is 0 as well.
        sBGRA c{.all = (nearRow || f.drawfar) ? nearFn(*t, u, v) : 0x00FFFFFFu};
        if (!f.clear) putPixelAlphaOver(&c, fc, fog);
        return c.all;
    };
    const auto put = [&](sBGRA* d, uint32_t c, uint32_t o) {
        sBGRA t{.all = 0x00FFFFFFu};
        if (locked) {
            // The lock keeps the layer's alpha, so a translucent texel is first laid over
            // transparent white and its colour alone is put.
            if (f.clear) putPixelAlphaOver(&t, c, c >> 24), c = t.all;
            putPixelColorAlpha(d, c, o);
        } else if (f.useOrgPic) {
            if (f.clear)
                putPixelMixAlpha(&t, c, o), putPixelAlphaOver(d, t.all, t.A);
            else
                putPixelAlphaOver(d, c, o);
        } else {
            // Resetting the pixel first is what clears it: with opacity 0 nothing is laid on top
            // and transparent white remains.
            d->all = 0x00FFFFFFu;
            if (f.clear)
                putPixelAlphaOver(&t, c, c >> 24), putPixelMixAlpha(d, t.all, o);
            else
                putPixelAlphaOver(d, c, o);
        }
    };
    for (int32_t y = D.y0; y < D.y1; ++y) {
        // The ray of the bottom row, turned up one row per step.
        const double dyB = cyd - D.y1 + 0.5, dx0 = D.x0 - cxd + 0.5, d0 = dyB * sP + cP * E;
        const uint32_t n = uint32_t(D.y1 - 1 - y);
        // The row step is rounded to 16.16 once and then multiplied by n, which equals adding it
        // row by row; rounding the exact position of each row would drift from that. Unsigned
        // arithmetic lets overflow wrap.
        const int32_t U = int32_t(uint32_t(floatToFix(float(cH * dx0 - d0 * sH))) -
                                  n * uint32_t(floatToFix(float(sH * sP))));
        const int32_t V = int32_t(uint32_t(floatToFix(float(sH * dx0 + d0 * cH))) +
                                  n * uint32_t(floatToFix(float(cH * sP))));
        const int32_t W =
            int32_t(uint32_t(floatToFix(float(cP * dyB - sP * E))) + n * uint32_t(floatToFix(float(cP))));
        EXPECT_NE(W, 0) << "the scene keeps the horizon between rows";
        const bool ceiling = W > 0;
        // Both values are 16.16, so the ratio is a plain factor that stretches the ray until it
        // meets the plane. The sign of W has already chosen which plane.
        const double r = double(ceiling ? Y0 : Y1) / W;
        const TMTC* t = rec.stex[ceiling ? 0 : 1].tc;
        if (r == 0 || !(f.texEnbFlag & (ceiling ? 1 : 2))) continue;
        const double su = ceiling ? double(t->m_dwWidth) / f.tex0w : double(t->m_dwWidth) / f.tex1w;
        const double sv = ceiling ? double(t->m_dwHeight) / f.tex0h : -(double(t->m_dwHeight) / f.tex1h);
        // U and V belong to the row's first pixel, so the whole row shares one distance and is
        // near or far as a whole.
        const double du = U * r / 65536, dv = V * r / 65536, dist = std::sqrt(du * du + dv * dv);
        const int64_t k = int64_t(dist * (65536.0 / double(F)));
        const bool nearRow = double(F) > dist;
        const int32_t tw = t->m_dwWidth, th = t->m_dwHeight;
        // The position is reduced modulo the texture before conversion, which keeps distant rows
        // within 16.16 range.
        const int32_t su0 = floatToFix(float(posMod(tw, du * su))) + floatToFix(float(f.x * 2.56L - 0.5L));
        const int32_t sv0 = floatToFix(float(posMod(th, dv * sv))) + floatToFix(float(f.z * 2.56L - 0.5L));
        const int32_t stU = floatToFix(float(posMod(tw, r * cH * su))),
                      stV = floatToFix(float(posMod(th, r * sH * sv)));
        for (int32_t x = D.x0; x < D.x1; ++x) {
            // Skipped before put, since put may clear the pixel even at opacity 0; unselected
            // pixels must stay as they were.
            const uint32_t m = b.weight(x, y);
            if (!m) continue;
            const uint32_t i = uint32_t(x - D.x0);
            // The mask wraps correctly for power-of-two sizes alone: width 16 gives 0xFFFFF, 16
            // texels with 16 fraction bits.
            const int32_t u = int32_t((uint32_t(su0) + i * uint32_t(stU)) & uint32_t((tw << 16) - 1));
            const int32_t v = int32_t((uint32_t(sv0) + i * uint32_t(stV)) & uint32_t((th << 16) - 1));
            // In a near row k is below 65536, so fog grows with distance up to the weight m: at
            // half the fog distance k = 32768, and m = 255 gives 127.
            const uint32_t fog = nearRow ? uint32_t(std::min<int64_t>(255, (k * m) >> 16)) : m;
            const uint32_t o = nearRow || f.drawfar ? uint32_t(std::clamp<int64_t>(A - fog, 0, 255)) : 0u;
            put(reinterpret_cast<sBGRA*>(&px[size_t(y) * 48 + x]), sample(t, u, v, fog, nearRow), o);
        }
    }
    return px;
}

TEST_F(FltFloor, everyPutRuleMatchesAPixelByPixelComputation) {
    FloorSetup s;
    // The selection is 35 rows high and centred at 19.5, so a level view would put row 19 exactly
    // on the horizon (W = 0), where plainFloor cannot divide. This pitch lifts the horizon about 6
    // rows, between two rows.
    s.rec.sfloor.pitch = -0.15f;
    s.rec.sfloor.maxfar = 20;
    for (const bool locked : {false, true})
        for (const bool clear : {false, true})
            for (const bool org : {false, true})
                for (const bool drawfar : {false, true}) {
                    SCOPED_TRACE(testing::Message() << locked << clear << org << drawfar);
                    s.rec.sfloor.clear = clear, s.rec.sfloor.useOrgPic = org, s.rec.sfloor.drawfar = drawfar;
                    EXPECT_EQ(runFloor(s.rec, fltFloor4v3, locked, {3, 2, 40, 35}),
                              plainFloor(s.rec, true, locked, {3, 2, 40, 35}));
                    // The older routine runs over the whole layer, the newer one under a
                    // selection. The version is set back below because the next round reuses the
                    // record.
                    s.rec.sfloor.version = 2;
                    EXPECT_EQ(runFloor(s.rec, fltFloor4, locked),
                              plainFloor(s.rec, false, locked, {0, 0, 0, 0}));
                    s.rec.sfloor.version = 3;
                }
}

// The bytes of a fixed scene under every put rule, reviewed once by eye (a
// chequered floor and ceiling receding into the fog); any change to the
// arithmetic shows here.
TEST_F(FltFloor, aFixedSceneGivesTheSameBytes) {
    FloorSetup s;
    // The hash takes whole 32-bit pixels, not single bytes, and depends on the order of the runs,
    // so reordering the loops changes the expected value.
    uint64_t h = 1469598103934665603ull;
    for (const bool locked : {false, true})
        for (const bool clear : {false, true})
            for (const bool org : {false, true}) {
                s.rec.sfloor.clear = clear, s.rec.sfloor.useOrgPic = org;
                for (const uint32_t v : runFloor(s.rec, fltFloor4v3, locked, {3, 2, 40, 35}))
                    h = (h ^ v) * 1099511628211ull;
                for (const uint32_t v : runFloor(s.rec, fltFloor4, locked)) h = (h ^ v) * 1099511628211ull;
            }
    EXPECT_EQ(h, 9587269525243492783ull);
}

// Looking level from a rectangle of odd height puts the horizon on row 20:
// with the floor alone its far colour is averaged with transparent black.
TEST_F(FltFloor, aHorizonWithOnePlaneHasHalfTheFarColoursAlpha) {
    FloorSetup s;
    SFltFloorParam& f = s.rec.sfloor;
    f.texEnbFlag = 2, f.alpha = 100, f.drawfar = 1, f.clear = 0;
    // 41 rows have their centre at 20.5, and row 20 is sampled at 20.5, so its ray is exactly
    // level.
    FltDocument doc{48, 41};
    doc.layer().setMaskProtected(true);
    FltBound b(doc);
    // Copied before the filter runs, since the expected row is put over the unfiltered pixels.
    auto want = pixelsOf(*doc.layer().imageTC);
    sBGRA far{.all = sampleBilinearWrapPow2Float(*s.floor, 16 << 8, 16 << 8)};
    putPixelAlphaOver(&far, f.farcol.all & 0xFFFFFFu, 255);
    sBGRA c{};
    // Halving each channel is the average with transparent black; alpha 255 becomes 127.
    c.B = uint8_t(far.B >> 1), c.G = uint8_t(far.G >> 1), c.R = uint8_t(far.R >> 1),
    c.A = uint8_t(far.A >> 1);
    for (int32_t x = 0; x < 48; ++x)
        putPixelColorAlpha(reinterpret_cast<sBGRA*>(&want[size_t(20) * 48 + x]), c.all, 255);
    ASSERT_TRUE(fltFloor4v3(&b.p, &s.rec, kFltFloorSize));
    const auto got = pixelsOf(*doc.layer().imageTC);
    EXPECT_EQ(c.A, 127);
    // Row 20 alone is compared; other rows have no expected values here.
    EXPECT_TRUE(std::equal(got.begin() + 20 * 48, got.begin() + 21 * 48, want.begin() + 20 * 48));
}

TEST_F(FltFloor, damagedRecordsFailOrStaySafe) {
    FloorSetup s;
    bool ok = true;
    SFltFloor none = s.rec;
    // The copy has pointers of its own, so clearing them leaves s.rec usable for the later cases.
    none.stex[0].tc = none.stex[1].tc = nullptr;
    runFloor(none, fltFloor4v3, false, {0, 0, 0, 0}, &ok);
    EXPECT_FALSE(ok) << "no texture";
    // Twelve is not a power of two. The other plane gets no texture below, so the filter has
    // nothing else to draw.
    auto odd = std::make_unique<TMTC>(12, 16);
    odd->fillAll(0xFF00FF00u);
    SFltFloor bad = s.rec;
    bad.stex[0].tc = odd.get(), bad.stex[1].tc = nullptr;
    runFloor(bad, fltFloor4v3, false, {0, 0, 0, 0}, &ok);
    EXPECT_FALSE(ok) << "a texture the wrap mask cannot address";
    SFltFloor nan = s.rec;
    nan.sfloor.head = std::nanf("");
    runFloor(nan, fltFloor4, false, {0, 0, 0, 0}, &ok);
    EXPECT_FALSE(ok);
    // A rectangle of 1 x 2 has no fog distance of its own: the shortest.
    runFloor(s.rec, fltFloor4v3, false, {10, 10, 1, 2}, &ok);
    EXPECT_TRUE(ok);
    SFltFloor zeroSize = s.rec;
    // The floor's texture scale divides by tex1w, so that plane cannot be drawn; the ceiling still
    // can, and the filter succeeds.
    zeroSize.sfloor.tex1w = 0;
    runFloor(zeroSize, fltFloor4v3, false, {0, 0, 0, 0}, &ok);
    EXPECT_TRUE(ok) << "the ceiling alone";
    SFltFloor huge = s.rec;
    huge.sfloor.y = 3e30f, huge.sfloor.eye2scr = INT32_MAX, huge.sfloor.skyheight = INT32_MIN;
    // No result is expected of these extremes, whether success or failure; the case checks that
    // the call returns.
    runFloor(huge, fltFloor4v3, false, {0, 0, 0, 0}, &ok);
}

} // namespace
