// The cubic weights, the three tap samplers (against a plain per-tap
// computation, at the image edge and across hard edges), the colour blend
// and the ripmap grids built from a layer and a mask.
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/mask2.h"
#include "image/pixelThreads.h"
#include "transform/selectTransform.h"

namespace {

// The kernel the table stands for, in double.
double kernel(double x) {
    x = std::fabs(x);
    if (x < 1) return x * x * x - 2 * x * x + 1;
    if (x < 2) return -x * x * x + 5 * x * x - 8 * x + 4;
    return 0;
}

// The 32-bit cubic sample tap by tap, as plainly as it can be written.
bool naiveCubicTC(const CBlockVMTC& img, int32_t px, int32_t py, sBGRA& out) {
    const int32_t x0 = int32_t(std::floor((px - 32) / 64.0)) - 1,
                  y0 = int32_t(std::floor((py - 32) / 64.0)) - 1;
    const auto& wx = bicubicWeightTable[size_t(std::abs(px) % 64)];
    const auto& wy = bicubicWeightTable[size_t(std::abs(py) % 64)];
    int32_t lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
    float A = 0, C[3] = {0, 0, 0};
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t x = x0 + i, y = y0 + j;
            const bool inside = x >= 0 && y >= 0 && x < img.imageSize.x && y < img.imageSize.y;
            sBGRA p{};
            if (inside) p.all = img.getColor(x, y);
            const int32_t ch[4] = {p.B, p.G, p.R, p.A};
            for (int32_t k = 0; k < 4; ++k) {
                lo[k] = inside ? std::min(lo[k], ch[k]) : 0;
                hi[k] = std::max(hi[k], ch[k]);
            }
            const float w = wy[size_t(j)] * wx[size_t(i)] * float(p.A);
            A += w;
            C[0] += w * float(p.B);
            C[1] += w * float(p.G);
            C[2] += w * float(p.R);
        }
    if (!(A > 0)) return false;
    auto fit = [&](float v, int32_t k) { return uint8_t(std::clamp<int64_t>(int64_t(v), lo[k], hi[k])); };
    out.A = fit(A + 0.5f, 3);
    out.B = fit(C[0] / A + 0.5f, 0);
    out.G = fit(C[1] / A + 0.5f, 1);
    out.R = fit(C[2] / A + 0.5f, 2);
    return true;
}

uint32_t bgra(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}

} // namespace

TEST(TransformSamplers, CubicTableRows) {
    const std::array<float, 4> row0{-0.125f, 0.625f, 0.625f, -0.125f}, row32{0, 1, 0, 0};
    EXPECT_EQ(bicubicWeightTable[0], row0);
    EXPECT_EQ(bicubicWeightTable[32], row32);
    for (int32_t p = 0; p < 64; ++p) {
        const double t = 5 + p / 64.0, s0 = std::floor(t - 0.5) - 0.5;
        double sum = 0;
        for (int32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(bicubicWeightTable[size_t(p)][size_t(k)], float(kernel(s0 + k - t))) << p << "," << k;
            sum += bicubicWeightTable[size_t(p)][size_t(k)];
        }
        EXPECT_NEAR(sum, 1.0, 1e-6) << p;
    }
}

TEST(TransformSamplers, CubicMaskStaysInsideItsTaps) {
    // Black on the left half, white on the right: a hard edge at x = 8.
    CBlockVCH img(16, 16);
    ASSERT_TRUE(img.isEnable());
    img.fillArea(sBox{8, 0, 8, 16}, 255);
    const int32_t cy = 8 * 64 + 32;
    uint8_t v = 7;
    for (int32_t px = 4 * 64; px < 12 * 64; ++px) {
        sampleCubicCH(v, img, px, cy);
        // The weights alone overshoot to 287 and undershoot to -32 here.
        const double raw = [&] {
            const int32_t x0 = ((px - 32) >> 6) - 1;
            double s = 0;
            for (int32_t k = 0; k < 4; ++k)
                s += bicubicWeightTable[size_t(px & 63)][size_t(k)] * (x0 + k >= 8 ? 255 : 0);
            return s;
        }();
        const int32_t want = int32_t(std::clamp(std::floor(raw + 0.5), 0.0, 255.0));
        ASSERT_EQ(v, want) << px;
    }
    // A pixel centre reads the pixel itself.
    sampleCubicCH(v, img, 9 * 64 + 32, cy);
    EXPECT_EQ(v, 255);
    sampleCubicCH(v, img, 7 * 64 + 32, cy);
    EXPECT_EQ(v, 0);
}

TEST(TransformSamplers, CubicReadsZeroBeyondTheEdge) {
    CBlockVCH mask(8, 8);
    mask.fillArea(sBox{0, 0, 8, 8}, 200);
    uint8_t v = 0;
    // On the left edge of pixel 0: two taps outside, two of 200.
    sampleCubicCH(v, mask, 0, 3 * 64 + 32);
    EXPECT_EQ(v, 100);
    sampleCubicCH(v, mask, -64 * 3, 3 * 64 + 32);
    EXPECT_EQ(v, 0);

    CBlockVMTC img(8, 8);
    ASSERT_TRUE(img.isEnable());
    img.PixelFill(bgra(10, 20, 250, 255));
    sBGRA c{};
    sampleCubicTC(c, img, 0, 3 * 64 + 32);
    // The colour stays; only alpha fades.
    EXPECT_EQ(c.all, bgra(10, 20, 250, 128));
    // Nothing but transparent taps: the output is left alone.
    c.all = 0x12345678;
    sampleCubicTC(c, img, -64 * 4, 3 * 64 + 32);
    EXPECT_EQ(c.all, 0x12345678u);
    CBlockVMTC clear(8, 8);
    sampleCubicTC(c, clear, 4 * 64, 4 * 64);
    EXPECT_EQ(c.all, 0x12345678u);
}

TEST(TransformSamplers, CubicColourMatchesAPlainComputation) {
    CBlockVMTC img(40, 24);
    ASSERT_TRUE(img.isEnable());
    std::mt19937 rng(93);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const uint32_t r = rng();
            // A third transparent, the rest of any alpha.
            img.setPixel(x, y, (r % 3 == 0) ? (r & 0x00FFFFFFu) : r);
        }
    int32_t compared = 0;
    for (int32_t n = 0; n < 4000; ++n) {
        const int32_t px = int32_t(rng() % (44 * 64)) - 2 * 64, py = int32_t(rng() % (28 * 64)) - 2 * 64;
        sBGRA got;
        got.all = 0xDEADBEEF;
        sBGRA want{};
        if (naiveCubicTC(img, px, py, want)) {
            sampleCubicTC(got, img, px, py);
            ASSERT_EQ(got.all, want.all) << px << "," << py;
            ++compared;
        } else {
            sampleCubicTC(got, img, px, py);
            ASSERT_EQ(got.all, 0xDEADBEEFu);
        }
    }
    EXPECT_GT(compared, 2500);
}

TEST(TransformSamplers, BilinearRepeatsTheEdge) {
    CBlockVMTC img(4, 2);
    ASSERT_TRUE(img.isEnable());
    const uint32_t px[2][4] = {
        {bgra(0, 0, 0, 255), bgra(100, 50, 0, 255), bgra(200, 100, 0, 0), bgra(255, 255, 255, 255)},
        {bgra(40, 40, 40, 40), bgra(0, 0, 0, 0), bgra(8, 8, 8, 8), bgra(1, 2, 3, 4)}};
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) img.setPixel(x, y, px[y][x]);
    sBGRA c;
    // Far outside: the corner pixels.
    sampleBilinearTC(c, img, -500, -500);
    EXPECT_EQ(c.all, px[0][0]);
    sampleBilinearTC(c, img, 5000, 5000);
    EXPECT_EQ(c.all, px[1][3]);
    // Within the outer half of an edge pixel nothing of its neighbour mixes in.
    sampleBilinearTC(c, img, 10, 10);
    EXPECT_EQ(c.all, px[0][0]);
    // Beyond the right edge the last column repeats.
    sampleBilinearTC(c, img, 3 * 64 + 60, 32);
    EXPECT_EQ(c.all, px[0][3]);
    // Each channel straight (alpha does not weight colour), in 64ths.
    for (int32_t sx = 0; sx < 4 * 64; sx += 7)
        for (int32_t sy = 0; sy < 2 * 64; sy += 5) {
            sampleBilinearTC(c, img, sx, sy);
            const double fx = std::clamp((sx - 32) / 64.0, 0.0, 3.0),
                         fy = std::clamp((sy - 32) / 64.0, 0.0, 1.0);
            const int32_t x0 = int32_t(fx), y0 = int32_t(fy);
            const int32_t x1 = std::min(x0 + 1, 3), y1 = std::min(y0 + 1, 1);
            // Whole 64ths of weight toward the far column and row.
            const uint32_t bx = uint32_t(std::lround((fx - x0) * 64)),
                           by = uint32_t(std::lround((fy - y0) * 64));
            for (int32_t k = 0; k < 4; ++k) {
                auto ch = [&](uint32_t v) { return (v >> (8 * k)) & 0xFF; };
                const uint32_t want =
                    (ch(px[y0][x0]) * (64 - bx) * (64 - by) + ch(px[y0][x1]) * bx * (64 - by) +
                     ch(px[y1][x0]) * (64 - bx) * by + ch(px[y1][x1]) * bx * by) >>
                    12;
                ASSERT_EQ((c.all >> (8 * k)) & 0xFF, want) << sx << "," << sy << " channel " << k;
            }
        }
}

TEST(TransformSamplers, LerpColorEndsAreExact) {
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; b += 3) {
            uint8_t o;
            lerpColor(o, uint8_t(a), uint8_t(b), 255, 0);
            ASSERT_EQ(o, a);
            lerpColor(o, uint8_t(a), uint8_t(b), 0, 255);
            ASSERT_EQ(o, b);
        }
    sBGRA ca, cb, o;
    ca.all = 0x80FF1002u;
    cb.all = 0x017F20FEu;
    lerpColor(o, ca, cb, 255, 0);
    EXPECT_EQ(o.all, ca.all);
    lerpColor(o, ca, cb, 0, 255);
    EXPECT_EQ(o.all, cb.all);
    lerpColor(o, ca, cb, 128, 127);
    EXPECT_EQ(o.B, (0x02 * 128 + 0xFE * 127) / 255);
}

// ---- ripmap grids ----

namespace {

// A layer of w x h whose paper origin lies at viewPos inside the image,
// opaque 2 x 2 blocks of distinct colours over box (so that every halving
// is an exact average), transparent elsewhere.
std::unique_ptr<CLayerData> blockLayer(int32_t w, int32_t h, TPoint viewPos, const sBox& box) {
    auto l = std::make_unique<CLayerData>(0, false);
    EXPECT_TRUE(l->createLayer(w, h, LM_MUL, ltRaster));
    l->viewPos = viewPos;
    for (int32_t y = box.y; y < box.y + box.h; ++y)
        for (int32_t x = box.x; x < box.x + box.w; ++x)
            l->imageTC->setPixel(x, y, bgra(uint8_t(x / 2 * 16), uint8_t(y / 2 * 16), 77, 255));
    return l;
}

} // namespace

TEST(TransformRipmaps, LayerGridPlacesAndHalves) {
    // The first rectangle (paper 8..24 x 4..12) holds the layer's pixels
    // at image (10..26, 6..14) since the paper origin is at image (2, 2).
    auto layer = blockLayer(64, 32, {2, 2}, sBox{10, 6, 16, 8});
    TSelectTransform t(nullptr, 0, nullptr);
    ASSERT_TRUE(t.setFirstParam(sRect{8, 4, 24, 12}, transTargetLayer, mmAnisotropic, {64, 32}, 0));
    ASSERT_EQ(t.FXRipmapCount, 5);
    ASSERT_EQ(t.FYRipmapCount, 4);
    // A stale value in an entry the build does not reach stays.
    t.ripmap(4, 0)->setPixel(0, 0, 0x11223344u);
    ASSERT_TRUE(t.buildLayerRipmaps(*layer, 2, 1));
    const CBlockVMTC& e00 = *t.ripmap(0, 0);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(e00.getColor(x, y), layer->imageTC->getColor(x + 10, y + 6)) << x << "," << y;
    // Reduced entries: (u, v) pixel (x, y) is the block at (x 2^u, y 2^v),
    // for the blocks are uniform at 2 x 2 and averaging equal colours is exact.
    const struct { int32_t u, v; } reachedEntries[] = {{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}};
    for (const auto& e : reachedEntries) {
        const CBlockVMTC& img = *t.ripmap(e.u, e.v);
        const int32_t sx = 1 << e.u, sy = 1 << e.v;
        if (sx > 2 || sy > 2) continue; // coarser than the blocks: checked by the average below
        for (int32_t y = 0; y < img.imageSize.y; ++y)
            for (int32_t x = 0; x < img.imageSize.x; ++x)
                ASSERT_EQ(img.getColor(x, y), e00.getColor(x * sx, y * sy))
                    << e.u << "," << e.v << " " << x << "," << y;
    }
    // (2, 0): four columns to one, opaque: colour the average of two block colours.
    const sBGRA p{.all = t.ripmap(2, 0)->getColor(1, 0)};
    EXPECT_EQ(p.A, 255);
    EXPECT_EQ(p.B, (7 * 16 + 8 * 16) / 2); // image columns 14..17
    EXPECT_EQ(t.ripmap(4, 0)->getColor(0, 0), 0x11223344u);
    EXPECT_EQ(t.ripmap(0, 2)->getColor(0, 0), 0x00FFFFFFu); // never written
}

TEST(TransformRipmaps, RebuildOnSeveralThreadsLeavesNothingOfTheLastBuild) {
    // An opaque layer first, then one that is mostly transparent, where the
    // halvings write nothing and the cleared white must show through.
    const auto full = blockLayer(80, 48, {0, 0}, sBox{0, 0, 80, 48});
    const auto sparse = blockLayer(80, 48, {0, 0}, sBox{22, 6, 10, 6});
    TSelectTransform fresh(nullptr, 0, nullptr), reused(nullptr, 0, nullptr);
    for (TSelectTransform* t : {&fresh, &reused})
        ASSERT_TRUE(t->setFirstParam(sRect{0, 0, 80, 48}, transTargetLayer, mmAnisotropic, {80, 48}, 0));
    ASSERT_TRUE(fresh.buildLayerRipmaps(*sparse, 3, 2));
    {
        CPixelThreadsScope threads(4);
        ASSERT_TRUE(reused.buildLayerRipmaps(*full, 3, 2));
        ASSERT_TRUE(reused.buildLayerRipmaps(*sparse, 3, 2));
    }
    int32_t white = 0;
    for (int32_t v = 0; v < fresh.FYRipmapCount; ++v)
        for (int32_t u = 0; u < fresh.FXRipmapCount; ++u) {
            const CBlockVMTC& a = *fresh.ripmap(u, v);
            const CBlockVMTC& b = *reused.ripmap(u, v);
            ASSERT_EQ(a.imageSize, b.imageSize);
            for (int32_t y = 0; y < a.imageSize.y; ++y)
                for (int32_t x = 0; x < a.imageSize.x; ++x) {
                    ASSERT_EQ(b.getColor(x, y), a.getColor(x, y)) << u << "," << v << " " << x << "," << y;
                    white += a.getColor(x, y) == 0x00FFFFFFu;
                }
        }
    EXPECT_GT(white, 1000) << "most of every entry is the cleared white";
}

TEST(TransformRipmaps, SingleLevelAxisBuildsNothingAlongIt) {
    CMaskData mask(0, 40, 40);
    ASSERT_TRUE(mask.hasMask());
    mask.maskTC->fillArea(sBox{5, 5, 1, 16}, 255);
    TSelectTransform t(nullptr, 0, nullptr);
    ASSERT_TRUE(t.setSrcMask(&mask));
    ASSERT_TRUE(t.setFirstParam(sRect{5, 5, 6, 21}, transTargetSelection, mmAnisotropic, {40, 40}, 0));
    ASSERT_EQ(t.FXRipmapCount, 1);
    ASSERT_EQ(t.FYRipmapCount, 5);
    EXPECT_EQ(t.ripmapMask(1, 0), nullptr);
    // Asking for more levels than exist builds what exists.
    ASSERT_TRUE(t.buildMaskRipmaps(3, 9));
    for (int32_t v = 0; v < 5; ++v) {
        const CBlockVCH& e = *t.ripmapMask(0, v);
        EXPECT_EQ(e.imageSize, (sSize{1, (16 + (1 << v) - 1) >> v}));
        EXPECT_EQ(e.getColor(0, 0), 255u) << v;
    }
    // Nothing to build from.
    TSelectTransform none(nullptr, 0, nullptr);
    EXPECT_FALSE(none.buildMaskRipmaps(1, 1));
    EXPECT_FALSE(none.buildImageRipmaps(1, 1));
}

TEST(TransformRipmaps, MaskedLayerTakesItsSelection) {
    CLayerMngr layers;
    const int32_t li = layers.insertLayer(0, blockLayer(32, 32, {0, 0}, sBox{0, 0, 32, 32}));
    ASSERT_GE(li, 0);
    CMaskData mask(0, 32, 32);
    mask.maskTC->fillArea(sBox{4, 6, 8, 4}, 255);
    mask.maskTC->fillArea(sBox{4, 6, 2, 4}, 51);
    TSelectTransform t(&layers, li, nullptr);
    ASSERT_TRUE(t.setSrcMask(&mask));
    ASSERT_TRUE(t.setFirstParam(sRect{0, 0, 32, 32}, transTargetBoth, mmAnisotropic, {32, 32}, 0));
    ASSERT_EQ(t.FFirstPoints[mtTopLeft], (sFPos{4, 6}));
    ASSERT_TRUE(t.buildMaskedImageRipmaps(0, 0));
    const CBlockVMTC& e00 = *t.ripmap(0, 0);
    const CBlockVMTC& img = *layers.getLayer(li)->imageTC;
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            sBGRA want{.all = img.getColor(x + 4, y + 6)};
            // Each pixel meets the selection byte of its own paper position.
            want.A = uint8_t(div255(want.A * (x < 2 ? 51u : 255u)));
            ASSERT_EQ(e00.getColor(x, y), want.all) << x << "," << y;
        }
    // The same list without its layer has nothing to build from.
    TSelectTransform other(&layers, li + 5, nullptr);
    ASSERT_TRUE(other.setSrcMask(&mask));
    ASSERT_TRUE(other.setFirstParam(sRect{0, 0, 32, 32}, transTargetBoth, mmAnisotropic, {32, 32}, 0));
    EXPECT_FALSE(other.buildMaskedImageRipmaps(0, 0));
    EXPECT_FALSE(other.buildImageRipmaps(0, 0));
}
