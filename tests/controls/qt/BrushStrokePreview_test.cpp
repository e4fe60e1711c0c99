// The brush-stroke preview: the sample path, when it redraws, what each
// mode's picture shows, and that its stroke is the engine's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "controls/BrushStrokePreview.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/roundDab.h"

namespace {

uint64_t pictureHash(const TMTC& img, int32_t w, int32_t h) {
    uint64_t hv = 1469598103934665603ull;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t v = img.getColor(x, y);
            for (int i = 0; i < 4; ++i, v >>= 8) hv = (hv ^ (v & 0xFFu)) * 1099511628211ull;
        }
    return hv;
}

// The preview at a fixed size with the defaults of one mode.
struct Shown {
    TBrushStrokePreview view;
    explicit Shown(TPaintMode mode, int w = 160, int h = 48, float radius = 0.0f) {
        view.resize(w, h);
        TPaintParam p(mode);
        if (radius > 0.0f) p.FRadius = radius;
        view.SetPaintParam(p);
    }
    uint32_t at(int x, int y) const { return view.PreviewImage().getColor(x, y); }
};

TEST(BrushStrokePreviewPath, PressuresRampAndStayFinite) {
    const auto pts = brushStrokePreviewPath(200, 60, 10, 4);
    ASSERT_GT(pts.size(), 10u);
    EXPECT_EQ(pts[0].x, 10.0f);
    EXPECT_EQ(pts[0].y, 30.0f);
    EXPECT_EQ(pts[0].p, 0.0f);
    float peak = 0;
    for (const auto& s : pts) peak = std::max(peak, s.p);
    EXPECT_GT(peak, 0.98f);
    EXPECT_LT(pts.back().x, 190.0f);
    EXPECT_LT(pts.back().p, 0.2f);

    // Every width, also those narrower than their margins: pressures in
    // 0..1, never NaN; no room between the margins, no stroke.
    for (int32_t w = 0; w <= 64; ++w)
        for (int32_t m : {0, 1, 5, 20})
            for (int32_t s : {4, 5}) {
                const auto path = brushStrokePreviewPath(w, 40, m, s);
                if (w - m <= m) {
                    EXPECT_TRUE(path.empty()) << w << " " << m;
                }
                for (const auto& pt : path) {
                    EXPECT_TRUE(pt.p >= 0.0f && pt.p <= 1.0f) << w << " " << m << " " << pt.p;
                    EXPECT_TRUE(std::isfinite(pt.y));
                }
            }
}

// Reviewed once by looking at every picture and by the engine runs below:
// thin pencils with pressure, soft air brushes and water colours, black
// bands with a checkerboard stroke for the erasers, and the blur-like modes
// as air-brush strokes of their level.
TEST(BrushStrokePreview, EveryModeMatchesItsGolden) {
    constexpr uint64_t kGolden[PAINT_MODE_COUNT] = {
        0x9a21c652e8e4dc1cull, 0xc7c68cf7c19f2227ull, 0x61d593ffca6c950eull, 0xf2d214a0c3063b0eull,
        0xc396a0527168be8aull, 0xafc15a1ed0f1cccaull, 0x6796a5ba9afd0c06ull, 0x355cf0e5c9bf2b81ull,
        0x355cf0e5c9bf2b81ull, 0x4758d3c55abf434aull, 0xc36328b7ef8c710bull, 0x864dd4781e341681ull,
        0xb4c7d9c16d17276bull, 0xa0d2ef40631918a5ull, 0xb53ff39c56082e97ull, 0xb53ff39c56082e97ull,
        0xa0d2ef40631918a5ull, 0xa0d2ef40631918a5ull, 0xd0539eb7063e2c08ull, 0x774568898584dc72ull,
        0x51cc237f65cfa07dull, 0x1c7241984e50e5d5ull,
    };
    for (int m = 0; m < PAINT_MODE_COUNT; ++m) {
        Shown s{TPaintMode(m)};
        EXPECT_EQ(pictureHash(s.view.PreviewImage(), 160, 48), kGolden[m]) << "mode " << m;
    }
}

// The same points painted by the engine on its own, on a plain white
// picture with the frame drawn here: the preview adds nothing to the stroke.
TEST(BrushStrokePreview, StrokeIsTheEnginesOwn) {
    constexpr int32_t W = 160, H = 48;
    for (TPaintMode mode : {pmAirBrush5, pmPencil5, pmWaterColor4, pmAirBrush4}) {
        Shown s{mode, W, H, 30.0f};
        TPaintParam p(mode);
        p.FRadius = 30.0f;
        TStroke stroke(2);
        CPenShapeObj nib;
        SStrokeParam sp;
        SPenRenderAttr ra{};
        p.Write(&stroke, false);
        p.Write(&nib);
        p.Write(sp);
        p.Write(ra);
        nib.setRadiusSingle(std::max(std::min(nib.getRadiusSingle(), float(H / 4)), 0.5f));
        const int32_t margin = std::min<int32_t>(H / 2, int32_t(std::nearbyint(nib.getRadiusSingle())));
        const auto pts = brushStrokePreviewPath(W, H, margin, mode >= pmPencil5 ? 4 : 5);
        TMTC img(W, H);
        TChannel cov(W, H);
        img.PixelFill(0xFFFFFFFFu);
        for (int32_t x = 0; x < W; ++x)
            *img.pixelAt(x, 0) = *img.pixelAt(x, H - 1) = sBGRA{.all = 0xFFA0A0A0u};
        for (int32_t y = 0; y < H; ++y)
            *img.pixelAt(0, y) = *img.pixelAt(W - 1, y) = sBGRA{.all = 0xFFA0A0A0u};
        cov.PixelFill(0);
        SPutContext ctx;
        CPutContextScope use(ctx);
        setupStrokePutFunctions(ctx, nullptr);
        if (mode >= pmPencil5) {
            CPenRender5 r(&stroke, true);
            CStrokeMngr5 mngr(&stroke, &r);
            r.changeRenderAttr(ra, 7);
            r.setPenShapeObj(&nib, true, true, true);
            r.updatePenColor();
            ASSERT_TRUE(mngr.InitStroke(0, &img, &cov, &stroke));
            mngr.setParam(sp);
            mngr.setSmoothLevel(0);
            mngr.setInterpolateType(iptLinear);
            ASSERT_TRUE(mngr.start(pts[0], nullptr, 0, 0, 0x00FFFFFFu));
            for (size_t i = 1; i < pts.size(); ++i) mngr.add(pts[i]), mngr.stroker();
        } else {
            CPenRender r(&stroke, true);
            CStrokeMngr mngr(&stroke, &r);
            r.changeRenderAttr(ra, 7);
            r.setPenShapeObj(&nib, true, true, true);
            r.updatePenColor();
            mngr.reset(0, &img, &cov, nullptr, &stroke);
            mngr.setParam(sp);
            ASSERT_TRUE(mngr.start(pts[0], 0x00FFFFFFu));
            for (size_t i = 1; i < pts.size(); ++i) mngr.add(pts[i]), mngr.stroker();
        }
        if (mode == pmPencil5)
            bltColorThroughAlpha(img, cov, {0, 0}, {0, 0, W, H}, stroke.m_drawColor, 255, false, true);
        EXPECT_EQ(pictureHash(s.view.PreviewImage(), W, H), pictureHash(img, W, H)) << "mode " << int(mode);
        EXPECT_NE(s.at(W / 2, H / 2), 0xFFFFFFFFu) << "mode " << int(mode); // something was painted
    }
}

TEST(BrushStrokePreview, SameParametersDrawOnce) {
    TBrushStrokePreview v;
    v.resize(120, 40);
    TPaintParam p(pmAirBrush5);
    v.SetPaintParam(p);
    const int32_t built = v.BuildCount();
    TPaintParam same(pmAirBrush5);
    v.SetPaintParam(same);
    EXPECT_EQ(v.BuildCount(), built);
    same.setRadius(p.FRadius + 1.0f);
    v.SetPaintParam(same);
    EXPECT_EQ(v.BuildCount(), built + 1);
    // The default parameters of the first mode still draw the first time.
    TBrushStrokePreview fresh;
    fresh.resize(120, 40);
    const int32_t before = fresh.BuildCount();
    fresh.SetPaintParam(TPaintParam(pmPencil5));
    EXPECT_EQ(fresh.BuildCount(), before + 1);
}

TEST(BrushStrokePreview, BlurLikeModesShowAnAirBrushOnWhite) {
    struct Case {
        TPaintMode mode, shown;
    } cases[] = {{pmBlur1, pmAirBrush3},      {pmBlur3, pmAirBrush3},   {pmFingerTip3, pmAirBrush3},
                 {pmBurn3, pmAirBrush3},      {pmDodge3, pmAirBrush3},  {pmBlur4, pmAirBrush4},
                 {pmFingerTip4, pmAirBrush4}, {pmSpread4, pmAirBrush4}, {pmBurn4, pmAirBrush4},
                 {pmDodge4, pmAirBrush4}};
    for (const Case& c : cases) {
        Shown s{c.mode};
        EXPECT_EQ(s.view.BrushType(), c.shown) << int(c.mode);
        EXPECT_EQ(s.at(2, 2), 0xFFFFFFFFu) << int(c.mode);
        EXPECT_EQ(s.at(0, 0), 0xFFA0A0A0u) << int(c.mode);
        int dark = 0;
        for (int x = 0; x < 160; ++x)
            for (int y = 1; y < 47; ++y) dark += (s.at(x, y) & 0xFFu) < 128;
        EXPECT_GT(dark, 20) << int(c.mode);
        // Set directly, the mode shows its checkerboard.
        s.view.SetBrushType(c.mode);
        EXPECT_EQ(s.at(2, 2), 0xFFEFEFEFu) << int(c.mode);
        EXPECT_EQ(s.at(13, 2), 0xFF050505u) << int(c.mode);
    }
}

TEST(BrushStrokePreview, EraserShowsAChequeredStrokeOnBlack) {
    for (TPaintMode mode : {pmEraser3, pmEraser4, pmEraser5}) {
        Shown s{mode, 160, 48, 10.0f};
        EXPECT_EQ(s.at(3, 3), 0xFF000000u) << int(mode);
        const uint32_t mid = s.at(80, 24);
        // Erased all but a trace: the light checkerboard shows through.
        EXPECT_GE(mid & 0xFFu, 0xC0u) << int(mode) << std::hex << " " << mid;
        EXPECT_NE(s.at(80, 24), s.at(88, 24)) << int(mode); // neighbouring cells differ
    }
}

TEST(BrushStrokePreview, GrowsButNeverShrinks) {
    TBrushStrokePreview v;
    v.resize(100, 30);
    v.SetPaintParam(TPaintParam(pmPencil5));
    EXPECT_EQ(v.PreviewImage().m_dwWidth, 100);
    v.resize(60, 50);
    v.show();
    EXPECT_EQ(v.PreviewImage().m_dwWidth, 100);
    EXPECT_EQ(v.PreviewImage().m_dwHeight, 50);
    // A preview narrower than its margins draws without a stroke or fault.
    v.resize(6, 50);
    EXPECT_EQ(v.PreviewImage().getColor(3, 25), 0xFFFFFFFFu);
}

} // namespace
