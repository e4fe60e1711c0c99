// A resolution change scales each layer a tile at a time on the pixel
// threads; the layers it gives must be, byte for byte, what the plain
// pixel-by-pixel area average gives, at one thread and at several, so that
// recorded changes replay to the pixels they recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Paper_testSupport.h"
#include "document/Layer.h"
#include "image/layerModes.h"
#include "image/pixelThreads.h"
#include "image/scaleImage.h"
#include "image/vtc.h"

namespace {

// The reference: every destination pixel through the virtual seeks, one by
// one, on this thread.
class NaiveLayerScaler final : public CScaleImage {
public:
    NaiveLayerScaler(const CBlockVMTC& src, CBlockVMTC& dst) : m_src(src), m_dst(dst) {
        srcSize = src.imageSize;
        dstSize = dst.imageSize;
    }
    const uint8_t* seekSrc(int32_t x, int32_t y) override {
        m_read.all = m_src.getColor(x, y);
        if (!m_src.blockOfPixel(x, y)) m_read.all = 0x00FFFFFFu;
        return reinterpret_cast<const uint8_t*>(&m_read);
    }
    uint8_t* seekDst(int32_t x, int32_t y) override {
        sBGRA* d = m_dst.seekPixelNC(x, y);
        return reinterpret_cast<uint8_t*>(d ? d : &m_lost);
    }

private:
    const CBlockVMTC& m_src;
    CBlockVMTC& m_dst;
    sBGRA m_read{};
    sBGRA m_lost{};
};

int32_t scaledSide(int32_t v, float s) {
    return int32_t(std::floor((long double)v * s + 0.5L));
}

// Each layer's image scaled to w x h (paper), the naive way.
std::vector<std::unique_ptr<CBlockVMTC>> naiveLayers(const TPaper& P, int32_t w, int32_t h, bool weighted) {
    std::vector<std::unique_ptr<CBlockVMTC>> out;
    for (int32_t i = 0; i < P.getLayerCount(); ++i) {
        const CLayerData& l = *P.getLayerData(i);
        const float sx = float(w) / float(l.viewSize.x), sy = float(h) / float(l.viewSize.y);
        const sSize size{scaledSide(l.imageTC->imageSize.x, sx), scaledSide(l.imageTC->imageSize.y, sy)};
        auto dst = std::make_unique<CBlockVMTC>(size.x, size.y);
        // The fresh layer's ground, as a new layer of the mode has it.
        sBGRA bg = getLayerModeBgColor(l.Mode());
        bg.A = 0;
        dst->PixelFill(bg.all);
        NaiveLayerScaler s(*l.imageTC, *dst);
        const sBox from = boxFromSize(l.imageTC->imageSize), to = boxFromSize(size);
        EXPECT_TRUE(weighted ? s.scale2(from, to) : s.scale(from, to));
        out.push_back(std::move(dst));
    }
    return out;
}

std::string firstDifference(const CBlockVMTC& got, const CBlockVMTC& want) {
    if (got.imageSize.x != want.imageSize.x || got.imageSize.y != want.imageSize.y)
        return "size " + std::to_string(got.imageSize.x) + "x" + std::to_string(got.imageSize.y) + " not " +
               std::to_string(want.imageSize.x) + "x" + std::to_string(want.imageSize.y);
    for (int32_t y = 0; y < want.imageSize.y; ++y)
        for (int32_t x = 0; x < want.imageSize.x; ++x)
            if (got.getColor(x, y) != want.getColor(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return "";
}

// Three layers: one painted over part of the paper (mixed alpha), one
// opaque and larger than the paper, one left empty in a mode whose ground
// is not white.
std::unique_ptr<TPaper> paintedPaper() {
    auto P = makeTestPaper(150, 100);
    const int32_t a = P->CreateLayer(0, LM_STD, 255, true);
    paintTestPixels(*P->getLayerData(a), sBox{13, 7, 101, 66}, 3, 0);
    const int32_t b = P->CreateLayer(1, 190, 130, LM_MUL, ltRaster, 255, true);
    paintTestPixels(*P->getLayerData(b), sBox{0, 0, 0, 0}, 5, 1);
    P->getLayerData(b)->viewPos = {20, 15};
    P->CreateLayer(2, LM_SCR, 255, true);
    return P;
}

TEST(PaperResolutionBytes, EveryFormScalesLikeTheNaiveAverageAtAnyThreadCount) {
    ScopedUiServices ui;
    const int32_t threads = pixelThreadCount();
    const struct {
        int32_t code, w, h;
    } cases[] = {
        {38, 230, 157}, {38, 61, 40}, {12, 151, 99}, {12, 97, 300}, {9, 230, 157}, {9, 33, 21},
    };
    for (const int32_t t : {1, 4}) {
        setPixelThreadCount(t);
        for (const auto& c : cases) {
            SCOPED_TRACE("code " + std::to_string(c.code) + " to " + std::to_string(c.w) + "x" +
                         std::to_string(c.h) + " on " + std::to_string(t) + " threads");
            auto P = paintedPaper();
            const auto want = naiveLayers(*P, c.w, c.h, c.code != 9);
            TFlowImage* flow = P->getActiveFlow();
            const bool ok = c.code == 38   ? P->eventEditResolutionHQ3(flow, c.w, c.h, 1, false, false)
                            : c.code == 12 ? P->eventEditResolutionHQ2(flow, c.w, c.h, 1, false)
                                           : P->eventEditResolutionHQ(flow, c.w, c.h, 1, false);
            ASSERT_TRUE(ok);
            ASSERT_EQ(P->getLayerCount(), int32_t(want.size()));
            for (int32_t i = 0; i < P->getLayerCount(); ++i)
                EXPECT_EQ(firstDifference(*P->getLayerData(i)->imageTC, *want[size_t(i)]), "")
                    << "layer " << i;
        }
    }
    setPixelThreadCount(threads);
}

} // namespace
