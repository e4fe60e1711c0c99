// The mipmap pyramid of a layer and the merged images of a document are made
// on several threads for large areas: the bytes must be those of the tile by
// tile build on one thread, at any thread count.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "document/Layer.h"
#include "document/Paper.h"
#include "document/Paper_testSupport.h"
#include "image/halving.h"
#include "image/pixelThreads.h"
#include "support/RecordingUiServices.h"

namespace {

// Random level-0 content: committed tiles of noise, tiles of one colour
// (committed and not), fully transparent ones, so that the build meets
// every case of a tile.
void fillLevelZero(CBlockVMTC& img, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        SBlockPack& p = img.getBlockBase()[i];
        const uint32_t kind = rng() % 4;
        p.bgCol.all = kind == 0 ? 0x00FFFFFFu : rng();
        if (kind == 1) continue;
        ASSERT_TRUE(img.commitBlock(&p));
        auto* px = reinterpret_cast<uint32_t*>(p.vAddr);
        const uint32_t one = rng();
        for (uint32_t k = 0; k < img.unitBytes / 4; ++k)
            px[k] = kind == 2 ? one : kind == 3 ? rng() & 0x00FFFFFFu : rng();
    }
}

// The build on one thread, tile by tile, as a layer made its pyramid before
// the work was shared out.
void referencePyramid(CLayerData& l, const sRect& r) {
    const int32_t shift = l.imageTC->BLOCK_SHIFT;
    const int32_t c0 = r.x0 >> shift, c1 = (r.x1 - 1) >> shift, r0 = r.y0 >> shift, r1 = (r.y1 - 1) >> shift;
    for (int32_t level = 0; level + 1 < LAYER_MIPMAP_COUNT; ++level) {
        CBlockVMTC& upper = *l.getMipmapImage(level + 1);
        for (int32_t row = r0; row <= r1; ++row)
            for (int32_t col = c0; col <= c1; ++col)
                ASSERT_TRUE(updatePyramidTileVMTC(upper, *l.getMipmapImage(level), col, row));
        const int32_t u = upper.BLOCK_UNIT;
        const sRect tiles{c0 * u, r0 * u, (c1 + 1) * u, (r1 + 1) * u};
        upper.shrinkMemory(&tiles, true);
    }
}

// The first tile in which two images differ (commit, background or bytes),
// or "".
std::string firstTileDifference(const CBlockVMTC& a, const CBlockVMTC& b) {
    if (a.getBlockCount() != b.getBlockCount() || a.unitBytes != b.unitBytes) return "grid";
    // The count of memory too: tiles that get or lose memory on several
    // threads must not lose a step of it.
    if (a.getImageDataBytes() != b.getImageDataBytes()) return "memory count";
    for (int32_t i = 0; i < a.getBlockCount(); ++i) {
        const SBlockPack& p = a.getBlockBase()[i];
        const SBlockPack& q = b.getBlockBase()[i];
        if (p.commit != q.commit) return "commit of tile " + std::to_string(i);
        if (!p.commit && p.bgCol.all != q.bgCol.all) return "background of tile " + std::to_string(i);
        if (p.commit && std::memcmp(p.vAddr, q.vAddr, a.unitBytes) != 0)
            return "pixels of tile " + std::to_string(i);
    }
    return "";
}

std::unique_ptr<CLayerData> layerWithContent(int32_t w, int32_t h, uint32_t seed) {
    auto l = std::make_unique<CLayerData>(0, false);
    EXPECT_TRUE(l->createLayer(w, h, LM_STD, ltRaster));
    fillLevelZero(*l->imageTC, seed);
    return l;
}

} // namespace

TEST(LayerPyramid, SharedOutBuildGivesTheBytesOfTheTileByTileBuild) {
    // 1250 x 930: 40 x 30 tiles, the last column and row cut.
    const sRect areas[] = {{0, 0, 1250, 930}, {100, 37, 1100, 900}, {0, 0, 33, 930}};
    for (const sRect& area : areas) {
        auto want = layerWithContent(1250, 930, 5);
        referencePyramid(*want, area);
        for (const int32_t threads : {1, 8}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", area x " + std::to_string(area.x0));
            CPixelThreadsScope use(threads);
            auto got = layerWithContent(1250, 930, 5);
            got->updateMipmapCaches(area);
            for (int32_t level = 1; level < LAYER_MIPMAP_COUNT; ++level)
                EXPECT_EQ(firstTileDifference(*got->getMipmapImage(level), *want->getMipmapImage(level)), "")
                    << "level " << level;
        }
    }
}

// A picture pasted over a whole layer (what opening a file does) leaves the
// layer's pyramid and the document's merged images as the one-thread build
// makes them.
TEST(LayerPyramid, PastedPictureGivesTheSamePyramidAndMergedImagesAtAnyThreadCount) {
    ScopedUiServices ui;
    constexpr int32_t w = 1100, h = 700;
    TMTC picture(w, h);
    std::mt19937 rng(9);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            // Some tiles transparent, some of one colour, the rest noise.
            picture.pixelAt(x, y)->all = (x / 32 + y / 32) % 5 == 0   ? 0x00123456u
                                         : (x / 32 + y / 32) % 5 == 1 ? 0xFF336699u
                                                                      : uint32_t(rng());
    std::vector<std::vector<uint8_t>> merged[2];
    for (const int32_t threads : {1, 8}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        CPixelThreadsScope use(threads);
        auto P = makeNewPicture(w, h);
        ASSERT_TRUE(P->eventLayerPaste(P->getActiveFlow(), 0, picture, nullptr, "", false));
        CLayerData& l = *P->getLayerData(0);
        // The layer's pixels are the picture's.
        TMTC back(w, h);
        l.copyTo(back);
        ASSERT_EQ(std::memcmp(back.seek(0, 0), picture.seek(0, 0), size_t(w) * h * 4), 0);
        // Its pyramid is the one built from them on one thread.
        auto want = std::make_unique<CLayerData>(0, false);
        ASSERT_TRUE(want->createLayer(w, h, LM_STD, ltRaster));
        for (int32_t i = 0; i < want->imageTC->getBlockCount(); ++i) {
            const SBlockPack& src = l.imageTC->getBlockBase()[i];
            SBlockPack& dst = want->imageTC->getBlockBase()[i];
            dst.bgCol = src.bgCol;
            if (!src.commit) continue;
            ASSERT_TRUE(want->imageTC->commitBlock(&dst));
            std::memcpy(dst.vAddr, src.vAddr, want->imageTC->unitBytes);
        }
        referencePyramid(*want, sRect{0, 0, w, h});
        EXPECT_EQ(firstTileDifference(*l.imageTC, *want->imageTC), "");
        for (int32_t level = 1; level < LAYER_MIPMAP_COUNT; ++level)
            EXPECT_EQ(firstTileDifference(*l.getMipmapImage(level), *want->getMipmapImage(level)), "")
                << "level " << level;
        P->makeMergedImage();
        for (int32_t level = 0; level < MERGED_IMAGE_LEVEL_COUNT; ++level) {
            const TTC& m = *P->getMergedImageLevel(level);
            std::vector<uint8_t> bytes;
            for (int32_t y = 0; y < m.m_dwHeight; ++y)
                bytes.insert(bytes.end(), m.seek(0, y), m.seek(0, y) + size_t(m.m_dwWidth) * 4);
            merged[threads == 1 ? 0 : 1].push_back(std::move(bytes));
        }
    }
    ASSERT_EQ(merged[0].size(), merged[1].size());
    for (size_t level = 0; level < merged[0].size(); ++level)
        EXPECT_TRUE(merged[0][level] == merged[1][level]) << level;
}
