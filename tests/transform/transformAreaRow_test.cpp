// Area integration a row at a time, on each instruction set the processor
// has, held to the one-pixel form it replaces (clipFootprint, averageBoxTC
// and coveredByte per pixel): rows of corner grids from turns, reductions,
// enlargements, perspective and frames reaching past the source, with
// corners that are not numbers and boxes without area; and whole event
// renders of seeded frames against the same per-pixel computation over the
// transformer's own grid and work image. The composition of a layer, which
// goes through the same rows, gives the same bytes on every instruction
// set (its reviewed hash is held in the golden test).
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "image/layerModes.h"
#include "image/pixelThreads.h"
#include "image/scaleImage.h"
#include "seededLayer.h"
#include "transform/selectTransform.h"
#include "transform/transformAreaRow.h"
#include "transform/transformSampling.h"

namespace {

using xform::eSimdLevel;

constexpr uint32_t kUntouched = 0xA5A5A5A5u;

// Puts the transform's instruction set limit back as it was.
class CLimitScope {
public:
    explicit CLimitScope(eSimdLevel level) : m_prev(xform::setTransformSimdLimit(level)) {}
    ~CLimitScope() { xform::setTransformSimdLimit(m_prev); }
    CLimitScope(const CLimitScope&) = delete;
    CLimitScope& operator=(const CLimitScope&) = delete;

private:
    eSimdLevel m_prev;
};

// The levels this processor can run, narrowest first.
std::vector<eSimdLevel> levels() {
    std::vector<eSimdLevel> out;
    for (eSimdLevel l : {eSimdLevel::Plain, eSimdLevel::Avx2, eSimdLevel::Avx512})
        if (xform::usableSimdLevel(l) == l) out.push_back(l);
    return out;
}

const char* name(eSimdLevel l) {
    return l == eSimdLevel::Avx512 ? "AVX-512" : l == eSimdLevel::Avx2 ? "AVX2" : "plain";
}

// Seeded pixels of every alpha, runs of alpha 0 and of 255.
void fillSeeded(TMTC& img, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x) {
            const uint32_t r = rng();
            uint32_t a = r >> 24;
            if ((r & 7) == 0 || (x / 9 + y / 7) % 5 == 0) a = 0;
            if ((r & 7) == 1) a = 255;
            img.pixelAt(x, y)->all = (r & 0x00FFFFFFu) | a << 24;
        }
}

// What the renders did pixel by pixel before rows were worked at once.
void referenceRow(const sFPos* top, const sFPos* bottom, int32_t n, const sFRect& src, const TMTC& img,
                  sBGRA* out, uint8_t* wrote) {
    for (int32_t i = 0; i < n; ++i) {
        xform::SFootprint f;
        if (xform::clipFootprint(top[i], top[i + 1], bottom[i], bottom[i + 1], src, src.x0, src.y0, f) !=
            xform::eFootprint::Value)
            continue;
        sBGRA c{};
        if (!averageBoxTC(c, img, f.box64)) continue;
        c.A = xform::coveredByte(c.A, f);
        out[i] = c;
        wrote[i] = 1;
    }
}

using TMap = std::function<sFPos(float, float)>;

sFPos affine(float x, float y, float a, float s, float tx, float ty) {
    const float c = std::cos(a) * s, n = std::sin(a) * s;
    return {c * x - n * y + tx, n * x + c * y + ty};
}

} // namespace

TEST(TransformAreaRow, RowsGiveTheOnePixelBytesOnEveryInstructionSet) {
    TMTC img(61, 47);
    ASSERT_TRUE(img.isEnable());
    fillSeeded(img, 5);
    // The work image holds the source rectangle; its origin is off the
    // paper's, as a layer's used area is.
    const sFRect src{-3.0f, 2.0f, 58.0f, 49.0f};
    const float nan = std::nanf("");
    const struct {
        const char* what;
        TMap map;
    } maps[] = {
        {"the same place",
         [](float x, float y) {
             return sFPos{x - 2.0f, y + 3.0f};
         }},
        {"a turn of 30 degrees", [](float x, float y) { return affine(x, y, 0.5236f, 1.0f, 10.0f, -8.0f); }},
        {"a quarter turn", [](float x, float y) { return affine(x, y, 1.5708f, 1.0f, 50.0f, 2.0f); }},
        {"a reduction by 3.7", [](float x, float y) { return affine(x, y, 0.2f, 3.7f, -20.0f, -15.0f); }},
        {"an enlargement by 5.3", [](float x, float y) { return affine(x, y, -0.7f, 0.19f, 20.0f, 12.0f); }},
        {"steps of exactly half a pixel",
         [](float x, float y) {
             return sFPos{x * 0.5f - 3.0f, y * 0.5f};
         }},
        {"perspective",
         [](float x, float y) {
             const float d = 1.0f + 0.004f * x + 0.007f * y;
             return sFPos{(1.3f * x + 0.4f * y - 9.0f) / d, (-0.3f * x + 1.1f * y + 4.0f) / d};
         }},
        {"far past the source", [](float x, float y) { return affine(x, y, 0.9f, 2.5f, -70.0f, 30.0f); }},
        {"a collapsed frame",
         [](float, float) {
             return sFPos{20.0f, 20.0f};
         }},
        {"collapsed columns",
         [](float, float y) {
             return sFPos{17.25f, y};
         }},
        {"corners that are not numbers",
         [nan](float x, float y) {
             return (int32_t(x) * 7 + int32_t(y) * 3) % 11 == 0 ? sFPos{nan, y} : sFPos{x * 0.8f, y * 1.3f};
         }},
        {"huge coordinates",
         [](float x, float y) {
             return sFPos{x * 1.0e6f - 3.0e7f, y * 3.0e5f - 1.0e7f};
         }},
    };
    std::mt19937 rng(19);
    for (const auto& m : maps)
        for (int32_t y = -6; y < 60; y += 5) {
            // Row lengths around the vector widths, and a long one.
            for (int32_t n : {1, 7, 8, 9, 15, 16, 17, 40, 75}) {
                const int32_t x0 = int32_t(rng() % 40) - 20;
                std::vector<sFPos> top(size_t(n) + 1), bottom(size_t(n) + 1);
                for (int32_t i = 0; i <= n; ++i) {
                    top[size_t(i)] = m.map(float(x0 + i), float(y));
                    bottom[size_t(i)] = m.map(float(x0 + i), float(y + 1));
                }
                std::vector<sBGRA> want(size_t(n), sBGRA{.all = kUntouched});
                std::vector<uint8_t> wrote(size_t(n), 0);
                referenceRow(top.data(), bottom.data(), n, src, img, want.data(), wrote.data());
                for (eSimdLevel level : levels()) {
                    std::vector<sBGRA> got(size_t(n), sBGRA{.all = kUntouched});
                    std::vector<uint8_t> written(size_t(n), 7);
                    xform::integrateRow(top.data(), bottom.data(), n, src, src.x0, src.y0, img, got.data(),
                                        written.data(), level);
                    for (int32_t i = 0; i < n; ++i) {
                        ASSERT_EQ(got[size_t(i)].all, want[size_t(i)].all)
                            << m.what << ", " << name(level) << ", row " << y << ", pixel " << i << " of "
                            << n;
                        ASSERT_EQ(written[size_t(i)], wrote[size_t(i)])
                            << m.what << ", " << name(level) << ", row " << y << ", pixel " << i;
                    }
                }
            }
        }
}

TEST(TransformAreaRow, EventRendersGiveThePerPixelBytes) {
    CLayerMngr layers;
    std::mt19937 rng(23);
    const int32_t li = seededLayer(layers, rng);
    ASSERT_GE(li, 0);
    const CLayerData& layer = *layers.getLayer(li);
    int32_t drawnFrames = 0;
    for (int32_t k = 0; k < 16; ++k) {
        // Every corner moved by up to a third of the rectangle: turns,
        // reductions, enlargements and perspective, some frames past the
        // paper.
        std::uniform_real_distribution<float> d(-60.0f, 60.0f);
        const sFPos pull[4] = {{d(rng), d(rng)}, {d(rng), d(rng)}, {d(rng), d(rng)}, {d(rng), d(rng)}};
        std::vector<uint32_t> first;
        for (eSimdLevel level : levels()) {
            CLimitScope limit(level);
            CPixelThreadsScope threads(k % 2 ? 3 : 1);
            TSelectTransform t(&layers, li, nullptr);
            ASSERT_TRUE(
                t.setFirstParam(sRect{2, 2, 187, 158}, transTargetLayer, mmIntegration, {220, 190}, 0));
            for (size_t i = 0; i < 4; ++i)
                t.FViewPoints[i] = {t.FFirstPoints[i].x + pull[i].x, t.FFirstPoints[i].y + pull[i].y};
            t.setPerspectiveRatio(k % 3 == 0 ? 100 : k % 3 == 1 ? 40 : 0);
            t.SnapViewPoints();
            sRect b;
            t.calcTransformRect(b);
            TMTC dst(b.x1 - b.x0, b.y1 - b.y0);
            ASSERT_TRUE(dst.isEnable());
            dst.PixelFill(kUntouched);
            t.CopyTransformImage(dst, layer, sBox{0, 0, dst.m_dwWidth, dst.m_dwHeight}, b.x0, b.y0, 0);
            // The same pixels one at a time from the grid and the work image
            // the render left behind.
            ASSERT_TRUE(t.FBaseImage);
            sRect used;
            ASSERT_TRUE(layer.findRect(&used));
            const sFRect srcF{float(used.x0 - layer.viewPos.x), float(used.y0 - layer.viewPos.y),
                              float(used.x1 - layer.viewPos.x), float(used.y1 - layer.viewPos.y)};
            bool drawn = false;
            std::vector<uint32_t> pixels;
            for (int32_t y = 0; y < dst.m_dwHeight; ++y)
                for (int32_t x = 0; x < dst.m_dwWidth; ++x) {
                    sBGRA want{.all = kUntouched};
                    const sFPos *c00, *c10, *c01, *c11;
                    if (xform::gridCorners(t, x + b.x0, y + b.y0, c00, c10, c01, c11)) {
                        xform::SFootprint f;
                        sBGRA c{};
                        if (xform::clipFootprint(*c00, *c10, *c01, *c11, srcF, srcF.x0, srcF.y0, f) ==
                                xform::eFootprint::Value &&
                            averageBoxTC(c, *t.FBaseImage, f.box64)) {
                            c.A = xform::coveredByte(c.A, f);
                            want = c;
                        }
                    }
                    ASSERT_EQ(dst.getColor(x, y), want.all)
                        << "frame " << k << ", " << name(level) << ", pixel " << x << "," << y;
                    drawn = drawn || want.all != kUntouched;
                    pixels.push_back(want.all);
                }
            drawnFrames += drawn;
            if (first.empty())
                first = pixels;
            else
                ASSERT_EQ(pixels, first) << "frame " << k << ", " << name(level);
        }
    }
    EXPECT_GT(drawnFrames, 10) << "most frames draw something";
}

TEST(TransformAreaRow, CompositionGivesTheSameBytesOnEveryInstructionSet) {
    CLayerMngr layers;
    std::mt19937 rng(29);
    const int32_t li = seededLayer(layers, rng);
    ASSERT_GE(li, 0);
    const CLayerData& layer = *layers.getLayer(li);
    for (int32_t k = 0; k < 12; ++k) {
        std::uniform_real_distribution<float> d(-60.0f, 60.0f);
        const sFPos pull[4] = {{d(rng), d(rng)}, {d(rng), d(rng)}, {d(rng), d(rng)}, {d(rng), d(rng)}};
        std::vector<uint32_t> first;
        for (eSimdLevel level : levels()) {
            CLimitScope limit(level);
            TSelectTransform t(&layers, li, nullptr);
            ASSERT_TRUE(
                t.setFirstParam(sRect{2, 2, 187, 158}, transTargetLayer, mmIntegration, {220, 190}, 0));
            for (size_t i = 0; i < 4; ++i)
                t.FViewPoints[i] = {t.FFirstPoints[i].x + pull[i].x, t.FFirstPoints[i].y + pull[i].y};
            t.setPerspectiveRatio(k % 2 ? 100 : 0);
            t.SnapViewPoints();
            // The paper with a background, the layer laid over it.
            TMTC dst(220, 190);
            ASSERT_TRUE(dst.isEnable());
            dst.PixelFill(0xFF405060u);
            t.TransformLayer(dst, layer, sBox{0, 0, 220, 190}, 0, 200, getLayerParam(LM_STD)->fnMix.pixel);
            std::vector<uint32_t> pixels;
            for (int32_t y = 0; y < 190; ++y)
                for (int32_t x = 0; x < 220; ++x) pixels.push_back(dst.getColor(x, y));
            if (first.empty())
                first = pixels;
            else
                ASSERT_EQ(pixels, first) << "frame " << k << ", " << name(level);
        }
    }
}
