// The transform renderers: what an identity, a whole-pixel move and a 2:1
// reduction give with each sampling kind, the footprint cut by the source's
// edge, the level blend rules, the levels and kinds a renderer refuses, the
// opacity and convexity gates, and every renderer on a rotated frame with
// perspective against a plain per-pixel computation and a golden hash.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/mask2.h"
#include "image/layerModes.h"
#include "image/pixelThreads.h"
#include "image/scaleImage.h"
#include "transform/selectTransform.h"
#include "transform/transformSampling.h"

namespace {

constexpr uint32_t kClear = 0x00FFFFFFu;

uint32_t bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return b | g << 8 | r << 16 | a << 24;
}

// A layer of w x h with its paper origin at image viewPos, seeded colours
// over box (image coordinates) with alphas from 0 to 255 (a pixel of alpha
// 0 is transparent white, as a layer keeps it), nothing elsewhere.
std::unique_ptr<CLayerData> noiseLayer(int32_t w, int32_t h, TPoint viewPos, const sBox& box, uint32_t seed,
                                       bool opaque = false) {
    auto l = std::make_unique<CLayerData>(0, false);
    EXPECT_TRUE(l->createLayer(w, h, LM_STD, ltRaster));
    l->viewPos = viewPos;
    std::mt19937 rng(seed);
    for (int32_t y = box.y; y < box.y + box.h; ++y)
        for (int32_t x = box.x; x < box.x + box.w; ++x) {
            const uint32_t r = rng();
            uint32_t a = opaque ? 255 : (r >> 24) % 5 == 0 ? 0 : (r >> 24);
            if (!opaque && (r & 7) == 0) a = 255;
            l->imageTC->setPixel(x, y,
                                 a == 0 ? kClear : bgra(r & 0xFF, (r >> 8) & 0xFF, (r >> 16) & 0xFF, a));
        }
    l->updateMipmapCaches();
    return l;
}

// A selection of w x h with seeded bytes over box (mask coordinates).
void noiseMask(CMaskData& m, const sBox& box, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t y = box.y; y < box.y + box.h; ++y)
        for (int32_t x = box.x; x < box.x + box.w; ++x) {
            const uint32_t r = rng();
            m.maskTC->setPixel(x, y, uint8_t((r & 3) == 0 ? 255 : r >> 24));
        }
    m.updateMipmap();
}

void setFrame(TSelectTransform& t, const sFPos (&c)[4]) {
    for (size_t i = 0; i < 4; ++i) t.FViewPoints[i] = c[i];
    t.SnapViewPoints();
    t.FPosCalculated = t.FAllPosCalculated = false;
}

void moveFrame(TSelectTransform& t, float dx, float dy) {
    sFPos c[4];
    for (size_t i = 0; i < 4; ++i) c[i] = {t.FFirstPoints[i].x + dx, t.FFirstPoints[i].y + dy};
    setFrame(t, c);
}

// The first rectangle turned 30 degrees about its centre, its top-right
// corner pulled in for perspective.
void rotateWithPerspective(TSelectTransform& t) {
    const sFPos ctr = t.FFirstPoints[mtCenter];
    const double a = 30.0 * M_PI / 180.0;
    sFPos c[4];
    for (size_t i = 0; i < 4; ++i) {
        const double x = t.FFirstPoints[i].x - ctr.x, y = t.FFirstPoints[i].y - ctr.y;
        c[i] = {float(ctr.x + x * std::cos(a) - y * std::sin(a)),
                float(ctr.y + x * std::sin(a) + y * std::cos(a))};
    }
    c[1].x -= 5.0f;
    c[1].y += 3.0f;
    setFrame(t, c);
}

uint64_t fnv(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}
uint64_t hashImage(const TMTC& img) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        h = fnv(reinterpret_cast<const uint8_t*>(img.pixelAt(0, y)), size_t(img.m_dwWidth) * 4, h);
    return h;
}

// The area a layer covers on the paper.
sRect paperRectOf(const CLayerData& l) {
    sRect r;
    EXPECT_TRUE(l.findRect(&r));
    offsetRect(r, -l.viewPos.x, -l.viewPos.y);
    return r;
}

struct SLayerDoc {
    CLayerMngr layers;
    int32_t li = -1;
    CLayerData* layer = nullptr;
    explicit SLayerDoc(std::unique_ptr<CLayerData> l) {
        li = layers.insertLayer(0, std::move(l));
        layer = layers.getLayer(li);
    }
};

const eMappingMethod kEventKinds[] = {mmIntegration, mmAnisotropic};
const eMappingMethod kAllKinds[] = {mmNearestNeighbor, mmIntegration, mmAnisotropic};

} // namespace

// ---- exact cases ----

TEST(TransformRender, IdentityAndWholePixelMovesReproduceTheLayer) {
    SLayerDoc doc(noiseLayer(48, 40, {3, 2}, sBox{8, 6, 20, 16}, 7));
    const CLayerData& L = *doc.layer;
    const sRect used = paperRectOf(L);
    const struct { float dx, dy; } moves[] = {{0, 0}, {5, -3}, {-2, 4}};
    for (const auto& mv : moves) {
        // Events: a destination over the frame's bounds.
        for (eMappingMethod kind : kEventKinds) {
            TSelectTransform t(&doc.layers, doc.li, nullptr);
            ASSERT_TRUE(t.setFirstParam(used, transTargetLayer, kind, {48, 40}, 0));
            // A single-precision homography lands a hair short of whole pixels,
            // which area integration and the cubic taps see; the bilinear map is
            // exact.
            if (kind != mmNearestNeighbor) t.setPerspectiveRatio(0);
            moveFrame(t, mv.dx, mv.dy);
            sRect b;
            t.calcTransformRect(b);
            TMTC dst(b.x1 - b.x0, b.y1 - b.y0);
            dst.PixelFill(kClear);
            t.CopyTransformImage(dst, L, boxFromSize({dst.m_dwWidth, dst.m_dwHeight}), b.x0, b.y0, 0);
            for (int32_t y = 0; y < dst.m_dwHeight; ++y)
                for (int32_t x = 0; x < dst.m_dwWidth; ++x) {
                    const int32_t px = x + b.x0 - int32_t(mv.dx), py = y + b.y0 - int32_t(mv.dy);
                    const uint32_t src = L.imageTC->getColor(px + L.viewPos.x, py + L.viewPos.y);
                    // Integration leaves a pixel without alpha as it was; the
                    // cubic sample of nothing is transparent black.
                    const uint32_t want = (src >> 24) || kind == mmIntegration ? src : 0u;
                    ASSERT_EQ(dst.getColor(x, y), want)
                        << "kind " << kind << " move " << mv.dx << "," << mv.dy << " at " << x << "," << y;
                }
        }
        // Composition: the paper at level 0, only pixels with alpha drawn.
        for (eMappingMethod kind : kAllKinds) {
            TSelectTransform t(&doc.layers, doc.li, nullptr);
            ASSERT_TRUE(t.setFirstParam(used, transTargetLayer, kind, {48, 40}, 0));
            // A single-precision homography lands a hair short of whole pixels,
            // which area integration and the cubic taps see; the bilinear map is
            // exact.
            if (kind != mmNearestNeighbor) t.setPerspectiveRatio(0);
            moveFrame(t, mv.dx, mv.dy);
            TMTC dst(48, 40);
            dst.PixelFill(0x12345678u);
            t.TransformLayer(dst, L, sBox{0, 0, 48, 40}, 0, 255, storePixel32);
            for (int32_t y = 0; y < 40; ++y)
                for (int32_t x = 0; x < 48; ++x) {
                    const int32_t px = x - int32_t(mv.dx), py = y - int32_t(mv.dy);
                    const uint32_t src = L.imageTC->getColor(px + L.viewPos.x, py + L.viewPos.y);
                    const uint32_t want = (src >> 24) != 0 ? src : 0x12345678u;
                    ASSERT_EQ(dst.getColor(x, y), want)
                        << "kind " << kind << " move " << mv.dx << "," << mv.dy << " at " << x << "," << y;
                }
        }
    }
}

TEST(TransformRender, IdentityAndWholePixelMovesReproduceTheMask) {
    CMaskData mask(0, 40, 36);
    ASSERT_TRUE(mask.hasMask());
    mask.viewPos = {2, 1};
    noiseMask(mask, sBox{6, 5, 17, 13}, 11);
    const sRect first{4, 4, 21, 17}; // mask (6, 5) .. (23, 18) on the paper
    const struct { float dx, dy; } moves[] = {{0, 0}, {3, 2}, {-4, 0}};
    for (const auto& mv : moves) {
        auto want = [&](int32_t px, int32_t py) -> uint8_t {
            const int32_t sx = px - int32_t(mv.dx), sy = py - int32_t(mv.dy);
            if (sx < first.x0 || sx >= first.x1 || sy < first.y0 || sy >= first.y1) return 0;
            return uint8_t(mask.maskTC->getColor(sx + 2, sy + 1));
        };
        for (eMappingMethod kind : kEventKinds) {
            CMaskData copy(mask);
            TSelectTransform t(nullptr, 0, nullptr);
            ASSERT_TRUE(t.setSrcMask(&copy));
            ASSERT_TRUE(t.setFirstParam(first, transTargetSelection, kind, {40, 36}, 0));
            // A single-precision homography lands a hair short of whole pixels,
            // which area integration and the cubic taps see; the bilinear map is
            // exact.
            if (kind != mmNearestNeighbor) t.setPerspectiveRatio(0);
            moveFrame(t, mv.dx, mv.dy);
            sRect b;
            t.calcTransformRect(b);
            TChannel ch(b.x1 - b.x0, b.y1 - b.y0);
            ch.PixelFill(0);
            t.CopyTransformMask(ch, nullptr, b.x0, b.y0, 0);
            for (int32_t y = 0; y < ch.m_dwHeight; ++y)
                for (int32_t x = 0; x < ch.m_dwWidth; ++x)
                    ASSERT_EQ(ch.getColor(x, y), want(x + b.x0, y + b.y0)) << kind << " " << x << "," << y;
            EXPECT_FALSE(t.FAllPosCalculated) << "the event form always leaves its positions to be remade";
        }
        // The marching ants at level 0 (nearest, whatever the kind says).
        CMaskData copy(mask);
        TSelectTransform t(nullptr, 0, nullptr);
        ASSERT_TRUE(t.setSrcMask(&copy));
        ASSERT_TRUE(t.setFirstParam(first, transTargetSelection, mmAnisotropic, {40, 36}, 0));
        moveFrame(t, mv.dx, mv.dy);
        TChannel ch(40, 36);
        ch.PixelFill(9);
        t.CopyTransformMask(ch, nullptr, 0);
        for (int32_t y = 0; y < 36; ++y)
            for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(ch.getColor(x, y), want(x, y)) << x << "," << y;
    }
}

TEST(TransformRender, HalfScaleWithAnisotropicSamplingIsTheLevelOneRipmap) {
    SLayerDoc doc(noiseLayer(40, 40, {0, 0}, sBox{4, 4, 32, 32}, 21));
    TSelectTransform t(&doc.layers, doc.li, nullptr);
    ASSERT_TRUE(t.setFirstParam(sRect{4, 4, 36, 36}, transTargetLayer, mmAnisotropic, {40, 40}, 0));
    const sFPos half[4] = {{4, 4}, {20, 4}, {20, 20}, {4, 20}};
    setFrame(t, half);
    TMTC dst(16, 16);
    dst.PixelFill(kClear);
    t.CopyTransformImage(dst, *doc.layer, sBox{0, 0, 16, 16}, 4, 4, 0);
    const CBlockVMTC* r11 = t.ripmap(1, 1);
    ASSERT_NE(r11, nullptr);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // A transparent ripmap pixel leaves the cubic sample black.
            const uint32_t want = r11->getColor(x, y);
            ASSERT_EQ(dst.getColor(x, y), (want >> 24) ? want : 0u) << x << "," << y;
        }
}

TEST(TransformRender, FootprintHalfOutsideTheSourceKeepsHalfItsAlphaOrValue) {
    // An opaque layer of one colour with alpha 101: half of 101 is 50.5,
    // which rounds away from zero to 51 (to even it would be 50).
    auto l = std::make_unique<CLayerData>(0, false);
    ASSERT_TRUE(l->createLayer(32, 32, LM_STD, ltRaster));
    for (int32_t y = 10; y < 20; ++y)
        for (int32_t x = 10; x < 20; ++x) l->imageTC->setPixel(x, y, bgra(30, 60, 90, 101));
    l->updateMipmapCaches();
    SLayerDoc doc(std::move(l));
    TSelectTransform t(&doc.layers, doc.li, nullptr);
    ASSERT_TRUE(t.setFirstParam(sRect{10, 10, 20, 20}, transTargetLayer, mmIntegration, {32, 32}, 0));
    t.setPerspectiveRatio(0);
    moveFrame(t, 0.5f, 0);
    sRect b;
    t.calcTransformRect(b);
    ASSERT_EQ(b, (sRect{10, 10, 21, 20}));
    TMTC dst(11, 10);
    dst.PixelFill(kClear);
    t.CopyTransformImage(dst, *doc.layer, sBox{0, 0, 11, 10}, 10, 10, 0);
    for (int32_t y = 0; y < 10; ++y) {
        EXPECT_EQ(dst.getColor(0, y), bgra(30, 60, 90, 51)) << "left edge, row " << y;
        EXPECT_EQ(dst.getColor(5, y), bgra(30, 60, 90, 101)) << "inside, row " << y;
        EXPECT_EQ(dst.getColor(10, y), bgra(30, 60, 90, 51)) << "right edge, row " << y;
    }
    // The mask scales its value the same way.
    CMaskData mask(0, 32, 32);
    mask.maskTC->fillArea(sBox{10, 10, 10, 10}, 101);
    TSelectTransform m(nullptr, 0, nullptr);
    ASSERT_TRUE(m.setSrcMask(&mask));
    ASSERT_TRUE(m.setFirstParam(sRect{10, 10, 20, 20}, transTargetSelection, mmIntegration, {32, 32}, 0));
    m.setPerspectiveRatio(0);
    moveFrame(m, 0.5f, 0);
    TChannel ch(11, 10);
    m.CopyTransformMask(ch, nullptr, 10, 10, 0);
    EXPECT_EQ(ch.getColor(0, 3), 51);
    EXPECT_EQ(ch.getColor(4, 3), 101);
    EXPECT_EQ(ch.getColor(10, 3), 51);
}

TEST(TransformRender, LevelBlendRules) {
    // A 16 x 16 frame has five ripmap levels each way; each entry is one
    // colour of its own so the sample shows which entries it read. The
    // bilinear taps repeat the edge, so a uniform entry reads its colour
    // wherever the position lands.
    TSelectTransform t(nullptr, 0, nullptr);
    ASSERT_TRUE(t.setFirstParam(sRect{0, 0, 16, 16}, transTargetLayer, mmAnisotropic, {16, 16}, 0));
    ASSERT_EQ(t.FXRipmapCount, 5);
    ASSERT_EQ(t.FYRipmapCount, 5);
    auto value = [](int32_t u, int32_t v) { return uint8_t(20 + 40 * u + 7 * v); };
    for (int32_t v = 0; v < 5; ++v)
        for (int32_t u = 0; u < 5; ++u) t.ripmap(u, v)->PixelFill(bgra(value(u, v), 0, 0, 255));
    auto lerp = [](uint32_t a, uint32_t b, uint32_t w) {
        return uint8_t(((a * (255 - w) + b * w) * 32897) >> 23);
    };
    auto entry = [&](int32_t u, int32_t v) { return static_cast<const CBlockVMTC*>(t.ripmap(u, v)); };
    auto bilinear = [](sBGRA& o, const CBlockVMTC& img, int32_t px, int32_t py) {
        sampleBilinearTC(o, img, px, py);
    };
    const struct {
        int8_t u;
        uint8_t wu;
        int8_t v;
        uint8_t wv;
        uint8_t want;
        const char* what;
    } cases[] = {
        {1, 64, 0, 0, value(1, 0), "weight 64 does not blend"},
        {1, 65, 0, 0, lerp(value(1, 0), value(2, 0), 65), "weight 65 blends"},
        {0, 0, 2, 200, lerp(value(0, 2), value(0, 3), 200), "vertical alone"},
        {4, 250, 0, 0, value(4, 0), "the last level never blends"},
        {9, 250, 0, 0, value(4, 0), "beyond the last level reads the last"},
        {-1, 250, 0, 0, value(0, 0), "a negative level reads level 0 and never blends"},
        {1, 100, 3, 90, lerp(lerp(value(1, 3), value(2, 3), 100), lerp(value(1, 4), value(2, 4), 100), 90),
         "both axes"},
    };
    for (const auto& c : cases) {
        const TTransformInfo r{{5 * 64 + 32, 7 * 64 + 32}, c.u, c.wu, c.v, c.wv};
        sBGRA out{};
        ASSERT_TRUE(xform::anisotropicSample(t, r, entry, bilinear, out));
        EXPECT_EQ(out.B, c.want) << c.what;
        EXPECT_EQ(out.A, 255) << c.what;
    }
}

TEST(TransformRender, EventFormsDrawOnlyLevelZeroAndNotWithNearest) {
    SLayerDoc doc(noiseLayer(32, 32, {0, 0}, sBox{4, 4, 20, 20}, 3, true));
    CMaskData mask(0, 32, 32);
    mask.maskTC->fillArea(sBox{6, 6, 10, 10}, 200);
    struct SCase {
        eMappingMethod kind;
        int32_t level;
        uint32_t gen;
    };
    const SCase cases[] = {{mmIntegration, 1, 2},     {mmAnisotropic, 1, 2},     {mmAnisotropic, 2, 1},
                           {mmNearestNeighbor, 0, 2}, {mmNearestNeighbor, 0, 1}, {mmIntegration, 1, 0}};
    for (const SCase& c : cases) {
        CMaskData copy(mask);
        TSelectTransform t(&doc.layers, doc.li, nullptr);
        ASSERT_TRUE(t.setSrcMask(&copy));
        ASSERT_TRUE(t.setFirstParam(sRect{4, 4, 24, 24}, transTargetBoth, c.kind, {32, 32}, 0));
        t.FTransformProcVersion = c.gen;
        rotateWithPerspective(t);
        TMTC img(40, 40);
        img.PixelFill(0x01020304u);
        TChannel ch(40, 40);
        ch.PixelFill(7);
        t.CopyTransformImage(img, *doc.layer, sBox{0, 0, 40, 40}, -4, -4, c.level);
        t.CopyTransformMask(ch, nullptr, -4, -4, c.level);
        // The masked form: the first generation always draws level 0, and
        // area integration of later ones works at any level.
        const bool maskedDraws = (c.gen == 0 && c.level == 0) || (c.gen >= 1 && c.kind == mmIntegration);
        if (!maskedDraws) t.CopyTransformImageWithMask(img, *doc.layer, sBox{0, 0, 40, 40}, -4, -4, c.level);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                ASSERT_EQ(img.getColor(x, y), 0x01020304u)
                    << c.kind << " level " << c.level << " gen " << c.gen << " at " << x << "," << y;
                ASSERT_EQ(ch.getColor(x, y), 7) << c.kind << " level " << c.level;
            }
    }
}

TEST(TransformRender, FirstGenerationMaskedTransformDrawsWithEveryKind) {
    // Its other kinds used to draw nothing, so replaying such an event
    // erased the layer; now every kind gives the integration result.
    SLayerDoc doc(noiseLayer(32, 32, {1, 2}, sBox{4, 4, 22, 20}, 5));
    CMaskData mask(0, 32, 32);
    noiseMask(mask, sBox{8, 8, 10, 9}, 6);
    uint64_t first = 0;
    for (eMappingMethod kind : kAllKinds) {
        CMaskData copy(mask);
        TSelectTransform t(&doc.layers, doc.li, nullptr);
        ASSERT_TRUE(t.setSrcMask(&copy));
        ASSERT_TRUE(t.setFirstParam(sRect{0, 0, 32, 32}, transTargetBoth, mmIntegration, {32, 32}, 0));
        t.FMappingType = kind;
        t.FTransformProcVersion = 0;
        moveFrame(t, 3, 2);
        TMTC img(32, 32);
        img.PixelFill(kClear);
        t.CopyTransformImageWithMask(img, *doc.layer, sBox{0, 0, 32, 32}, 0, 0, 0);
        // Outside the moved frame (paper 11..21 x 10..19) the layer stays,
        // less its selection.
        sBGRA want{.all = doc.layer->imageTC->getColor(8 + 1, 8 + 2)};
        want.A = uint8_t(mul255(want.A, 255u - mask.maskTC->getColor(8, 8)));
        EXPECT_EQ(img.getColor(8, 8), want.all) << kind;
        if (kind == mmNearestNeighbor)
            first = hashImage(img);
        else
            EXPECT_EQ(hashImage(img), first) << kind;
    }
}

TEST(TransformRender, ViewFormOfTheMaskStopsAtThePaperAndTheEventFormDoesNot) {
    CMaskData mask(0, 40, 20);
    mask.maskTC->fillArea(sBox{20, 4, 10, 10}, 255);
    TSelectTransform t(nullptr, 0, nullptr);
    ASSERT_TRUE(t.setSrcMask(&mask));
    ASSERT_TRUE(t.setFirstParam(sRect{20, 4, 30, 14}, transTargetSelection, mmAnisotropic, {40, 20}, 0));
    moveFrame(t, 15, 0); // now 35 .. 45: five columns beyond the paper
    TChannel view(48, 20);
    t.CopyTransformMask(view, nullptr, 0);
    EXPECT_EQ(view.getColor(38, 8), 255);
    EXPECT_EQ(view.getColor(42, 8), 0) << "beyond the paper";
    TChannel ev(48, 20);
    t.CopyTransformMask(ev, nullptr, 0, 0, 0);
    EXPECT_EQ(ev.getColor(38, 8), 255);
    EXPECT_EQ(ev.getColor(42, 8), 255) << "the event keeps what leaves the paper";
}

TEST(TransformRender, CompositionGates) {
    SLayerDoc doc(noiseLayer(32, 32, {0, 0}, sBox{4, 4, 20, 20}, 9, true));
    CLayerData& L = *doc.layer;
    TSelectTransform t(&doc.layers, doc.li, nullptr);
    ASSERT_TRUE(t.setFirstParam(sRect{4, 4, 24, 24}, transTargetLayer, mmNearestNeighbor, {32, 32}, 0));
    moveFrame(t, 2, 2);
    auto untouched = [](const TMTC& d) {
        for (int32_t y = 0; y < d.m_dwHeight; ++y)
            for (int32_t x = 0; x < d.m_dwWidth; ++x)
                if (d.getColor(x, y) != 0xFF808080u) return false;
        return true;
    };
    TMTC dst(32, 32);
    // Layer opacity 1 times opacity 1 is 0.
    L.FOpacity = 1;
    dst.PixelFill(0xFF808080u);
    t.CopyTransformImage(dst, L, sBox{0, 0, 32, 32}, 0, 1);
    EXPECT_TRUE(untouched(dst));
    t.CopyTransformImage(dst, L, sBox{0, 0, 32, 32}, 0, 255);
    EXPECT_FALSE(untouched(dst)) << "opacity 1 of 255 draws";
    L.FOpacity = 255;
    // A crossed frame: Blt and Mix draw nothing, nor does Copy find records.
    const sFPos bow[4] = {{4, 4}, {24, 24}, {24, 4}, {4, 24}};
    setFrame(t, bow);
    ASSERT_FALSE(t.transformPointsIsConvex());
    dst.PixelFill(0xFF808080u);
    t.BltTransformImage(dst, L, sBox{0, 0, 32, 32}, 0, 255);
    t.MixTransformImage(dst, L, sBox{0, 0, 32, 32}, 0, kLayerBindVersionCurrent, 255);
    t.CopyTransformImage(dst, L, sBox{0, 0, 32, 32}, 0, 255);
    EXPECT_TRUE(untouched(dst));
    // A selection transform draws no layer.
    t.FTransformTarget = transTargetSelection;
    moveFrame(t, 1, 1);
    t.CopyTransformImage(dst, L, sBox{0, 0, 32, 32}, 0, 255);
    EXPECT_TRUE(untouched(dst));
}

TEST(TransformRender, TransformedRectBoundsFollowThePerspectiveRatio) {
    TSelectTransform t(nullptr, 0, nullptr);
    ASSERT_TRUE(t.setFirstParam(sRect{0, 0, 100, 100}, transTargetLayer, mmNearestNeighbor, {200, 200}, 0));
    const sFPos quad[4] = {{10, 10}, {110, 30}, {100, 120}, {20, 100}};
    setFrame(t, quad);
    sRect r;
    // Bilinear: the first corners land on the frame, the half rectangle on
    // the frame's edge midpoints and the mean of its corners.
    t.setPerspectiveRatio(0);
    ASSERT_TRUE(t.transformedRectBounds(sRect{0, 0, 100, 100}, r, 0));
    EXPECT_EQ(r, (sRect{10, 10, 110, 120}));
    ASSERT_TRUE(t.transformedRectBounds(sRect{0, 0, 50, 50}, r, 0));
    const sRect bil = r;
    EXPECT_EQ(bil, (sRect{10, 10, 60, 65}));
    // At level 1 the same rectangle of level-1 pixels is the whole frame, halved.
    ASSERT_TRUE(t.transformedRectBounds(sRect{0, 0, 50, 50}, r, 1));
    EXPECT_EQ(r, (sRect{5, 5, 55, 60}));
    // The homography also lands the corners on the frame (to within the
    // outward rounding of single precision).
    t.setPerspectiveRatio(100);
    ASSERT_TRUE(t.transformedRectBounds(sRect{0, 0, 100, 100}, r, 0));
    EXPECT_NEAR(r.x0, 10, 1);
    EXPECT_NEAR(r.y1, 120, 1);
    ASSERT_TRUE(t.transformedRectBounds(sRect{0, 0, 50, 50}, r, 0));
    const sRect hom = r;
    EXPECT_NE(hom, bil) << "the homography's centre is not the bilinear one";
    // Half of each lies between them.
    t.setPerspectiveRatio(50);
    ASSERT_TRUE(t.transformedRectBounds(sRect{0, 0, 50, 50}, r, 0));
    EXPECT_GE(r.x1, std::min(bil.x1, hom.x1));
    EXPECT_LE(r.x1, std::max(bil.x1, hom.x1));
    EXPECT_GE(r.y1, std::min(bil.y1, hom.y1));
    EXPECT_LE(r.y1, std::max(bil.y1, hom.y1));
    // A crossed frame falls back to the bilinear bounds.
    const sFPos bow[4] = {{10, 10}, {110, 120}, {100, 20}, {20, 100}};
    setFrame(t, bow);
    ASSERT_TRUE(t.transformedRectBounds(sRect{0, 0, 100, 100}, r, 0));
    EXPECT_EQ(r, (sRect{10, 10, 110, 120}));
}

// ---- the first generation's apply ----

namespace {

// A selection mask list whose active mask is 32 x 32 with a block of 200
// at (8, 8) .. (14, 12), and a transformer of it with the first
// generation's work channels: the cut-out (a pattern) and the result.
struct SLegacyMask {
    CMaskMngr masks{nullptr, sSize{32, 32}};
    CMaskData* active = nullptr;
    std::unique_ptr<TSelectTransform> t;
    SLegacyMask() {
        active = masks.getActiveMask();
        EXPECT_TRUE(active && active->createMask(32, 32));
        active->maskTC->fillArea(sBox{8, 8, 6, 4}, 200);
        t = std::make_unique<TSelectTransform>(nullptr, 0, &masks);
        EXPECT_TRUE(t->setSrcMask(active));
        EXPECT_TRUE(t->setFirstParam(sRect{8, 8, 14, 12}, transTargetSelection, mmIntegration, {32, 32}, 0));
        t->FTrnsChannel = std::make_unique<TChannel>(6, 4);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x) *t->FTrnsChannel->seek(x, y) = pattern(x, y);
        t->FTrnsMaskRect = {0, 0, 6, 4};
        t->FTrnsResultChannel = std::make_unique<TChannel>(32, 32);
    }
    static uint8_t pattern(int32_t x, int32_t y) { return uint8_t(10 + x * 20 + y * 3); }
    void frame(float x0, float y0, float x1, float y1) {
        t->FViewPoints[mtTopLeft] = {x0, y0};
        t->FViewPoints[mtTopRight] = {x1, y0};
        t->FViewPoints[mtBottomRight] = {x1, y1};
        t->FViewPoints[mtBottomLeft] = {x0, y1};
    }
};

} // namespace

TEST(TransformLegacy, MaskApplyCopiesAMovedCutOut) {
    SLegacyMask m;
    m.frame(13, 11, 19, 15);
    m.t->FIsSimpleTrans = true;
    ASSERT_TRUE(m.t->transformMask());
    EXPECT_TRUE(m.t->FModify);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const bool in = x >= 13 && x < 19 && y >= 11 && y < 15;
            ASSERT_EQ(m.active->maskTC->getColor(x, y), in ? SLegacyMask::pattern(x - 13, y - 11) : 0)
                << x << "," << y;
        }
}

TEST(TransformLegacy, MaskApplyMapsAScaledCutOutBack) {
    SLegacyMask m;
    m.frame(8, 8, 26, 20); // three times the first rectangle
    m.t->FIsSimpleTrans = false;
    ASSERT_TRUE(m.t->transformMask());
    // Columns 8 .. 25 and rows 8 .. 19: the rounded maximum column and row
    // are left out.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            uint8_t want = 0;
            if (x >= 8 && x <= 25 && y >= 8 && y <= 19) {
                const int32_t sx = std::min(int32_t(float(x - 8) / 3.0f + 0.5f), 5);
                const int32_t sy = std::min(int32_t(float(y - 8) / 3.0f + 0.5f), 3);
                want = SLegacyMask::pattern(sx, sy);
            }
            ASSERT_EQ(m.active->maskTC->getColor(x, y), want) << x << "," << y;
        }
}

TEST(TransformLegacy, MaskApplyRefusalsAndEmptyResults) {
    {
        SLegacyMask m;
        m.frame(13, 11, 19, 15);
        m.t->FMarkerTypeNow = mtAnchor;
        EXPECT_FALSE(m.t->transformMask());
        EXPECT_EQ(m.active->maskTC->getColor(9, 9), 200u) << "unchanged";
        EXPECT_FALSE(m.t->FModify);
    }
    {
        SLegacyMask m;
        m.t->FTrnsResultChannel.reset();
        EXPECT_FALSE(m.t->transformMask()) << "no work channel: nothing done";
        EXPECT_EQ(m.active->maskTC->getColor(9, 9), 200u);
    }
    // Wholly beyond the right edge, or one pixel wide after clamping: the
    // selection is emptied, nothing is drawn.
    const float lefts[] = {40, 31};
    for (float x0 : lefts) {
        SLegacyMask m;
        m.frame(x0, 11, x0 + 6, 15);
        ASSERT_TRUE(m.t->transformMask());
        sRect r;
        EXPECT_FALSE(m.active->maskTC->findRect(r)) << x0;
    }
}

TEST(TransformLegacy, TransImageSplitsTheLayer) {
    auto l = std::make_unique<CLayerData>(0, false);
    ASSERT_TRUE(l->createLayer(32, 32, LM_STD, ltRaster));
    l->viewPos = {2, 1};
    l->FOpacity = 77;
    for (int32_t y = 6; y < 9; ++y)
        for (int32_t x = 5; x < 9; ++x)
            l->imageTC->setPixel(x, y, bgra(uint8_t(x * 9), uint8_t(y * 7), 40, 255));
    l->updateMipmapCaches();
    // The whole used area moves.
    {
        TSelectTransform t(nullptr, 0, nullptr);
        ASSERT_TRUE(t.setFirstParam(sRect{3, 5, 7, 8}, transTargetLayer, mmIntegration, {32, 32}, 0));
        ASSERT_TRUE(t.setTransImage(*l));
        ASSERT_EQ(t.FBaseImage->m_dwWidth, 6);
        ASSERT_EQ(t.FBaseImage->m_dwHeight, 5);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x)
                ASSERT_EQ(t.FBaseImage->getColor(x, y), l->imageTC->getColor(x + 4, y + 5)) << x << "," << y;
        for (int32_t y = 6; y < 9; ++y)
            for (int32_t x = 5; x < 9; ++x) ASSERT_EQ(t.FDelLayer->imageTC->getColor(x, y) >> 24, 0u);
        EXPECT_EQ(t.FLyrTrans, 77);
        EXPECT_EQ(t.FTrnsImageViewPos, (TPoint{2, 1}));
        EXPECT_TRUE(t.FIsTransformImage);
        ASSERT_NE(t.FBaseLayer, nullptr);
        EXPECT_EQ(t.FBaseLayer->viewPos, (TPoint{2, 1}));
    }
    // Only the selected pixels move; the rest stays in the layer.
    {
        CMaskData mask(0, 32, 32);
        mask.maskTC->fillArea(sBox{3, 5, 2, 3}, 255); // paper, image (5, 6) .. (7, 9)
        TSelectTransform t(nullptr, 0, nullptr);
        ASSERT_TRUE(t.setSrcMask(&mask));
        ASSERT_TRUE(t.setFirstParam(sRect{3, 5, 5, 8}, transTargetSelection, mmIntegration, {32, 32}, 0));
        t.FTrnsChannel = std::make_unique<TChannel>(2, 3);
        t.FTrnsChannel->PixelFill(255);
        *t.FTrnsChannel->seek(1, 2) = 0; // one pixel of the rectangle not selected
        ASSERT_TRUE(t.setTransImage(*l));
        ASSERT_EQ(t.FBaseImage->m_dwWidth, 4);
        ASSERT_EQ(t.FBaseImage->m_dwHeight, 5);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                const int32_t ix = x + 4, iy = y + 5;
                const bool ring = x == 0 || y == 0 || x == 3 || y == 4;
                const bool selected = !ring && !(ix == 6 && iy == 8);
                const uint32_t src = l->imageTC->getColor(ix, iy);
                if (ring)
                    ASSERT_EQ(t.FBaseImage->getColor(x, y), kClear);
                else if (selected) {
                    ASSERT_EQ(t.FBaseImage->getColor(x, y), src) << x << "," << y;
                    ASSERT_EQ(t.FDelLayer->imageTC->getColor(ix, iy), src & 0x00FFFFFFu);
                } else {
                    ASSERT_EQ(t.FBaseImage->getColor(x, y), src & 0x00FFFFFFu);
                    ASSERT_EQ(t.FDelLayer->imageTC->getColor(ix, iy), src);
                }
            }
        // Without its cut-out channel nothing is made.
        TSelectTransform u(nullptr, 0, nullptr);
        CMaskData mask2(mask);
        ASSERT_TRUE(u.setSrcMask(&mask2));
        ASSERT_TRUE(u.setFirstParam(sRect{3, 5, 5, 8}, transTargetSelection, mmIntegration, {32, 32}, 0));
        EXPECT_FALSE(u.setTransImage(*l));
        EXPECT_EQ(u.FDelLayer, nullptr);
    }
    // An empty layer has nothing to move.
    CLayerData empty(0, false);
    ASSERT_TRUE(empty.createLayer(8, 8, LM_STD, ltRaster));
    TSelectTransform t(nullptr, 0, nullptr);
    ASSERT_TRUE(t.setFirstParam(sRect{0, 0, 4, 4}, transTargetLayer, mmIntegration, {8, 8}, 0));
    EXPECT_FALSE(t.setTransImage(empty));
    EXPECT_FALSE(t.FIsTransformImage);
}

TEST(TransformRender, CubicColourSamplerGivesTheBytesOfItsPlainForm) {
    // Committed tiles of seeded pixels, an uncommitted tile of a visible
    // background, an edge tile cut by the image, and positions inside, on
    // tile seams and beyond every edge.
    CBlockVMTC img(75, 70);
    ASSERT_TRUE(img.isEnable());
    std::mt19937 rng(94);
    for (int32_t y = 0; y < 70; ++y)
        for (int32_t x = 0; x < 75; ++x) {
            if (x >= 32 && x < 64 && y < 32) continue;
            const uint32_t r = rng();
            img.setPixel(x, y, (r & 0x03) == 0 ? (r & 0x00FFFFFFu) : r);
        }
    img.fillImage(sBox{32, 0, 32, 32}, 0x80402010u);
    int32_t written = 0;
    for (int32_t i = 0; i < 200000; ++i) {
        const int32_t px = int32_t(rng() % (85 * 64)) - 5 * 64, py = int32_t(rng() % (80 * 64)) - 5 * 64;
        sBGRA fast{.all = 0x5A5A5A5Au}, plain{.all = 0x5A5A5A5Au};
        sampleCubicTC(fast, img, px, py);
        sampleCubicTCScalar(plain, img, px, py);
        ASSERT_EQ(fast.all, plain.all) << px << "," << py;
        written += plain.all != 0x5A5A5A5Au;
    }
    EXPECT_GT(written, 100000);
}
