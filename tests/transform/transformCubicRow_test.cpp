// The transform's AVX2 and AVX-512 forms held to their plain twins: the
// cubic samples worked eight and sixteen at a time against sampleCubicTC
// one at a time, and the records and renders of seeded frames on every
// instruction set the processor has.
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "image/pixelThreads.h"
#include "seededLayer.h"
#include "transform/selectTransform.h"
#include "transform/transformCubicRow.h"
#include "transform/transformSampling.h"

namespace {

// Puts the fast forms' switch back as it was.
class CSimdScope {
public:
    explicit CSimdScope(bool on) : m_prev(xform::transformSimdAllowed()) {
        xform::setTransformSimdAllowed(on);
    }
    ~CSimdScope() { xform::setTransformSimdAllowed(m_prev); }
    CSimdScope(const CSimdScope&) = delete;
    CSimdScope& operator=(const CSimdScope&) = delete;

private:
    bool m_prev;
};

// Puts the transform's instruction set limit back as it was.
class CLimitScope {
public:
    explicit CLimitScope(xform::eSimdLevel level) : m_prev(xform::setTransformSimdLimit(level)) {}
    ~CLimitScope() { xform::setTransformSimdLimit(m_prev); }
    CLimitScope(const CLimitScope&) = delete;
    CLimitScope& operator=(const CLimitScope&) = delete;

private:
    xform::eSimdLevel m_prev;
};

bool hasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

// 150 x 100 in tiles of 32 (the last column and row of tiles partial): seeded
// pixels of every alpha, a tile without memory, a tile that holds only a
// background, and a block whose alphas cancel in the cubic sum.
std::unique_ptr<CBlockVMTC> sourceImage() {
    auto img = std::make_unique<CBlockVMTC>(150, 100);
    std::mt19937 rng(7);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 150; ++x) {
            if ((x >= 32 && x < 64 && y < 32) || (x >= 64 && x < 96 && y >= 32 && y < 64)) continue;
            const uint32_t r = rng();
            uint32_t a = r >> 24;
            if ((r & 7) == 0) a = 0;
            if ((r & 7) == 1) a = 255;
            // Sparse alpha here and there: sums of either sign and near 0.
            if (x >= 96 && y >= 64 && (r & 3)) a = 0;
            img->setPixel(x, y, (r & 0x00FFFFFFu) | a << 24);
        }
    img->maskImage(sBox{64, 32, 32, 32}, 0xFFFFFFFFu, 0x7F10E0A0u);
    // At phase 0 the taps weigh 1/64 (corners), -5/64 (edges) and 25/64
    // (the middle four): middle alphas of 1 against edge alphas summing to
    // 20 leave an alpha sum of exactly 0, and one corner of 1 leaves 1/64.
    const uint32_t edge[8] = {3, 3, 3, 3, 2, 2, 2, 2};
    for (int32_t b = 0; b < 2; ++b) {
        const int32_t x0 = 4 + 8 * b, y0 = 40;
        int32_t e = 0;
        for (int32_t j = 0; j < 4; ++j)
            for (int32_t i = 0; i < 4; ++i) {
                const bool corner = (i == 0 || i == 3) && (j == 0 || j == 3);
                const bool middle = (i == 1 || i == 2) && (j == 1 || j == 2);
                const uint32_t a = middle ? 1 : corner ? (b == 1 && i == 0 && j == 0 ? 1 : 0) : edge[e++];
                img->setPixel(x0 + i, y0 + j, 0x00C0FF20u | a << 24);
            }
    }
    return img;
}

} // namespace

TEST(TransformCubicRow, EightAtATimeGivesTheOnePixelBytes) {
    if (!hasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    const auto img = sourceImage();
    std::mt19937 rng(132);
    std::vector<xform::SCubicRequest> req;
    // Whole pixels and every phase, over the image, its edges and beyond.
    for (int32_t i = 0; i < 200000; ++i) {
        const int32_t px = int32_t(rng() % (170 * 64)) - 10 * 64, py = int32_t(rng() % (120 * 64)) - 10 * 64;
        req.push_back({img.get(), px, py});
    }
    // The blocks whose alpha cancels, at phase 0 (taps from column 4 and 12).
    req.push_back({img.get(), 6 * 64, 42 * 64});
    req.push_back({img.get(), 14 * 64, 42 * 64});
    // Far positions, as a centre left of the first rectangle gives after
    // its unsigned shift, and no image at all.
    for (int32_t p : {INT32_MIN, INT32_MAX, -1, 0, 63, 64 * 149 + 63, 0x7FFFFFC0, -0x40000000})
        for (int32_t q : {0, 64 * 50, INT32_MAX, INT32_MIN}) req.push_back({img.get(), p, q});
    req.push_back({nullptr, 100, 100});
    req.push_back({img.get(), 5, 5}); // an odd count: a partial last batch
    const int32_t n = int32_t(req.size());
    std::vector<uint32_t> plain(size_t(n), 0xDEADBEEFu);
    xform::sampleCubicTCMany(req.data(), n, plain.data(), xform::eCubicForm::Plain);
    // Eight at a time, and sixteen (with eight for the rest) where the
    // processor has AVX-512.
    std::vector<xform::eCubicForm> forms{xform::eCubicForm::Avx2};
    if (xform::usableSimdLevel(xform::eSimdLevel::Avx512) == xform::eSimdLevel::Avx512)
        forms.push_back(xform::eCubicForm::Avx512);
    for (xform::eCubicForm form : forms) {
        std::vector<uint32_t> fast(size_t(n), 0xDEADBEEFu);
        xform::sampleCubicTCMany(req.data(), n, fast.data(), form);
        int32_t none = 0;
        for (int32_t i = 0; i < n; ++i) {
            sBGRA one{};
            if (req[size_t(i)].img)
                sampleCubicTC(one, *req[size_t(i)].img, req[size_t(i)].px, req[size_t(i)].py);
            ASSERT_EQ(plain[size_t(i)], one.all) << i;
            ASSERT_EQ(fast[size_t(i)], one.all) << "form " << int(form) << ", request " << i << " at "
                                                << req[size_t(i)].px << "," << req[size_t(i)].py;
            none += one.all == 0;
        }
        EXPECT_EQ(fast[200000], 0u) << "an alpha sum of 0 gives no value";
        EXPECT_NE(fast[200001], 0u) << "an alpha sum of 1/64 gives one";
        EXPECT_GT(none, 1000) << "samples without a value are among them";
    }
}

TEST(TransformCubicRow, FastRecordsAndRendersMatchThePlainForms) {
    CLayerMngr layers;
    std::mt19937 rng(11);
    const int32_t li = seededLayer(layers, rng);
    ASSERT_GE(li, 0);
    const CLayerData& layer = *layers.getLayer(li);
    // Seeded frames: every corner moved by up to a third of the rectangle,
    // so that turns, reductions, enlargements and perspective all occur.
    for (int32_t k = 0; k < 24; ++k) {
        std::uniform_real_distribution<float> d(-60.0f, 60.0f);
        const sFPos pull[4] = {{d(rng), d(rng)}, {d(rng), d(rng)}, {d(rng), d(rng)}, {d(rng), d(rng)}};
        const uint32_t ratio = k % 4 == 3 ? 40 : 100;
        // The widest forms, AVX2 at most, and the plain forms.
        std::vector<TTransformInfo> records[3];
        std::vector<uint32_t> pixels[3];
        bool drawn[3] = {};
        for (int32_t f = 0; f < 3; ++f) {
            CSimdScope simd(f < 2);
            CLimitScope limit(f == 1 ? xform::eSimdLevel::Avx2 : xform::eSimdLevel::Best);
            CPixelThreadsScope threads(k % 2 ? 3 : 1);
            TSelectTransform t(&layers, li, nullptr);
            ASSERT_TRUE(
                t.setFirstParam(sRect{2, 2, 187, 158}, transTargetLayer, mmAnisotropic, {220, 190}, 0));
            for (size_t i = 0; i < 4; ++i)
                t.FViewPoints[i] = {t.FFirstPoints[i].x + pull[i].x, t.FFirstPoints[i].y + pull[i].y};
            t.setPerspectiveRatio(ratio);
            t.SnapViewPoints();
            sRect b;
            t.calcTransformRect(b);
            TMTC dst(b.x1 - b.x0, b.y1 - b.y0);
            ASSERT_TRUE(dst.isEnable());
            dst.PixelFill(0x00FFFFFFu);
            t.CopyTransformImage(dst, layer, sBox{0, 0, dst.m_dwWidth, dst.m_dwHeight}, b.x0, b.y0, 0);
            const sRect r = t.transformInfoRect();
            for (int32_t y = r.y0; y < r.y1; ++y)
                for (int32_t x = r.x0; x < r.x1; ++x) records[f].push_back(*t.transformInfoAt(x, y));
            for (int32_t y = 0; y < dst.m_dwHeight; ++y)
                for (int32_t x = 0; x < dst.m_dwWidth; ++x) {
                    pixels[f].push_back(dst.getColor(x, y));
                    drawn[f] = drawn[f] || dst.getColor(x, y) != 0x00FFFFFFu;
                }
        }
        for (int32_t f = 1; f < 3; ++f) {
            ASSERT_EQ(records[0].size(), records[f].size()) << "frame " << k << ", form " << f;
            for (size_t i = 0; i < records[0].size(); ++i) {
                const TTransformInfo &a = records[0][i], &b = records[f][i];
                ASSERT_TRUE(
                    a.tiTransformCenter.x == b.tiTransformCenter.x &&
                    a.tiTransformCenter.y == b.tiTransformCenter.y && a.tiURipmapLevel == b.tiURipmapLevel &&
                    a.tiURipmapInterpolate == b.tiURipmapInterpolate &&
                    a.tiVRipmapLevel == b.tiVRipmapLevel && a.tiVRipmapInterpolate == b.tiVRipmapInterpolate)
                    << "frame " << k << ", form " << f << ", record " << i;
            }
            ASSERT_EQ(pixels[0], pixels[f]) << "frame " << k << ", form " << f;
            // A frame folded over itself draws nothing either way.
            EXPECT_EQ(drawn[0], drawn[f]) << "frame " << k << ", form " << f;
        }
    }
}
