// Between two plain 32-bit images the resampler reads and writes pixels
// directly and keeps four sums in one vector register; a class derived from
// it takes the virtual accumulate operations a pixel at a time. Both must
// give the same bytes for every ratio, box and alpha. The same holds between
// two tiled masks and two tiled layer images, whose direct paths also run on
// several threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "document/layerGeometry.h"
#include "document/mask2.h"
#include "image/channel.h"
#include "image/pixelThreads.h"
#include "image/scaleImage.h"

namespace {

// The same image pair, under another type: the virtual path.
class CScaleImageTMTCVirtual : public CScaleImageTMTC {
public:
    using CScaleImageTMTC::CScaleImageTMTC;
};

struct ScaleCase {
    sSize src, dst;
    sBox srcBox, dstBox;
};

const ScaleCase kCases[] = {
    {{64, 48}, {32, 24}, {0, 0, 64, 48}, {0, 0, 32, 24}},    // 2 : 1
    {{60, 45}, {40, 30}, {0, 0, 60, 45}, {0, 0, 40, 30}},    // 1.5 : 1
    {{40, 30}, {60, 45}, {0, 0, 40, 30}, {0, 0, 60, 45}},    // 1 : 1.5
    {{13, 7}, {91, 50}, {0, 0, 13, 7}, {0, 0, 91, 50}},      // 1 : 7, the rate rounded past the end
    {{97, 61}, {7, 5}, {0, 0, 97, 61}, {0, 0, 7, 5}},        // 13.9 : 1
    {{50, 50}, {50, 50}, {3, 5, 41, 37}, {2, 9, 45, 30}},    // part boxes, different per axis
    {{50, 50}, {40, 40}, {-5, -5, 80, 80}, {-3, 4, 60, 60}}, // boxes cut by the images
    {{1, 1}, {17, 3}, {0, 0, 1, 1}, {0, 0, 17, 3}},          // one source pixel
    {{100, 70}, {37, 29}, {0, 0, 100, 70}, {0, 0, 37, 29}},  // 2.7 : 1, four border cases a column
    {{31, 90}, {90, 31}, {0, 0, 31, 90}, {0, 0, 90, 31}},    // enlarged across, reduced down
};

TEST(ScaleImageDirect, SameBytesAsTheVirtualPath) {
    std::mt19937 rng(4242);
    for (const ScaleCase& c : kCases) {
        TMTC src(c.src);
        for (int32_t y = 0; y < c.src.y; ++y) {
            for (int32_t x = 0; x < c.src.x; ++x) {
                uint32_t v = uint32_t(rng());
                if (rng() % 4 == 0) v &= 0x00FFFFFFu;
                if (rng() % 4 == 0) v |= 0xFF000000u;
                src.pixelAt(x, y)->all = v;
            }
        }
        for (bool weighted : {false, true}) {
            TMTC direct(c.dst), virt(c.dst);
            direct.PixelFill(0x12345678u);
            virt.PixelFill(0x12345678u);
            CScaleImageTMTC a(&src, &direct);
            CScaleImageTMTCVirtual b(&src, &virt);
            const bool okA = weighted ? a.scale2(c.srcBox, c.dstBox) : a.scale(c.srcBox, c.dstBox);
            const bool okB = weighted ? b.scale2(c.srcBox, c.dstBox) : b.scale(c.srcBox, c.dstBox);
            ASSERT_EQ(okA, okB);
            for (int32_t y = 0; y < c.dst.y; ++y)
                for (int32_t x = 0; x < c.dst.x; ++x)
                    ASSERT_EQ(direct.pixelAt(x, y)->all, virt.pixelAt(x, y)->all)
                        << c.src.x << "x" << c.src.y << " -> " << c.dst.x << "x" << c.dst.y << " weighted "
                        << weighted << " at " << x << "," << y;
        }
    }
}

// The same mask pair, under another type: the virtual path.
class CScaleMaskImageVirtual : public CScaleMaskImage {
public:
    using CScaleMaskImage::CScaleMaskImage;
};

// Tiles with memory of random bytes, and tiles without memory of random
// backgrounds (of the image's pixel size).
void fillMixedTiles(CBlockImage& img, std::mt19937& rng) {
    const uint32_t bgMask = img.pixelBytes == 1 ? 255u : 0xFFFFFFFFu;
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        SBlockPack& p = img.getBlockBase()[i];
        if (rng() % 3 == 0) {
            p.bgCol.all = uint32_t(rng()) & bgMask;
            continue;
        }
        img.commitBlock(&p);
        for (uint32_t k = 0; k < img.unitBytes; ++k) p.vAddr[k] = uint8_t(rng());
    }
}

// Pixels, then which tiles hold memory.
template <class Img> std::vector<uint32_t> contentOf(const Img& img) {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) v.push_back(img.getColor(x, y));
    for (int32_t i = 0; i < img.getBlockCount(); ++i) v.push_back(img.getBlockBase()[i].commit ? 1u : 0u);
    return v;
}

TEST(ScaleImageDirect, TiledMasksGiveTheBytesOfTheVirtualPathOnAnyThreadCount) {
    std::vector<ScaleCase> cases(std::begin(kCases), std::end(kCases));
    // Large enough for several threads.
    cases.push_back({{700, 500}, {300, 220}, {0, 0, 700, 500}, {0, 0, 300, 220}});
    cases.push_back({{200, 150}, {700, 520}, {0, 0, 200, 150}, {3, 10, 690, 505}});
    std::mt19937 rng(777);
    for (const ScaleCase& c : cases) {
        CBlockVCH src(c.src.x, c.src.y), start(c.dst.x, c.dst.y);
        fillMixedTiles(src, rng);
        fillMixedTiles(start, rng);
        for (bool weighted : {false, true}) {
            auto run = [&](bool direct, int32_t threads) {
                CPixelThreadsScope use(threads);
                CBlockVCH dst(start);
                std::unique_ptr<CScaleMaskImage> s =
                    direct ? std::make_unique<CScaleMaskImage>(&src, &dst)
                           : std::make_unique<CScaleMaskImageVirtual>(&src, &dst);
                EXPECT_TRUE(weighted ? s->scale2(c.srcBox, c.dstBox) : s->scale(c.srcBox, c.dstBox));
                return contentOf(dst);
            };
            const std::vector<uint32_t> virt = run(false, 1);
            for (int32_t threads : {1, 3, 8})
                EXPECT_TRUE(run(true, threads) == virt)
                    << c.src.x << "x" << c.src.y << " -> " << c.dst.x << "x" << c.dst.y << " weighted "
                    << weighted << " on " << threads;
        }
    }
}

// The same layer pair, under another type: the virtual path.
class CScaleLayerImageVirtual : public CScaleLayerImage {
public:
    using CScaleLayerImage::CScaleLayerImage;
};

// Between two tiled layer images (the scaled layers of the layer commands)
// the direct path adds four sums at once (two columns at once with AVX2,
// the last odd column alone) and runs on several threads.
TEST(ScaleImageDirect, TiledLayersGiveTheBytesOfTheVirtualPathOnAnyThreadCount) {
    std::vector<ScaleCase> cases(std::begin(kCases), std::end(kCases));
    cases.push_back({{700, 500}, {525, 375}, {0, 0, 700, 500}, {0, 0, 525, 375}});
    cases.push_back({{200, 150}, {700, 520}, {0, 0, 200, 150}, {3, 10, 690, 505}});
    cases.push_back({{701, 333}, {527, 251}, {0, 0, 701, 333}, {0, 0, 527, 250}});
    cases.push_back({{300, 300}, {301, 300}, {5, 7, 290, 281}, {1, 0, 299, 299}});
    cases.push_back({{640, 480}, {211, 161}, {0, 0, 640, 480}, {0, 0, 211, 161}});
    struct SRestore {
        int32_t was = setScaleSimdForTest(1);
        ~SRestore() { setScaleSimdForTest(was); }
    } restore;
    std::mt19937 rng(779);
    for (const ScaleCase& c : cases) {
        CBlockVMTC src(c.src.x, c.src.y), start(c.dst.x, c.dst.y);
        fillMixedTiles(src, rng);
        fillMixedTiles(start, rng);
        for (bool weighted : {false, true}) {
            auto run = [&](bool direct, int32_t threads) {
                CPixelThreadsScope use(threads);
                CBlockVMTC dst(start);
                std::unique_ptr<CScaleLayerImage> s =
                    direct ? std::make_unique<CScaleLayerImage>(&src, &dst)
                           : std::make_unique<CScaleLayerImageVirtual>(&src, &dst);
                EXPECT_TRUE(weighted ? s->scale2(c.srcBox, c.dstBox) : s->scale(c.srcBox, c.dstBox));
                return contentOf(dst);
            };
            const std::vector<uint32_t> virt = run(false, 1);
            for (int32_t simd : {0, 1}) {
                setScaleSimdForTest(simd);
                for (int32_t threads : {1, 2, 3, 8})
                    EXPECT_TRUE(run(true, threads) == virt)
                        << c.src.x << "x" << c.src.y << " -> " << c.dst.x << "x" << c.dst.y << " weighted "
                        << weighted << " on " << threads << " vector level " << simd;
            }
        }
    }
}

// The same channel and byte-array pairs, under other types: the virtual path.
class CScaleImageCHVirtual : public CScaleImageCH {
public:
    using CScaleImageCH::CScaleImageCH;
};
class CScaleImageBYTEVirtual : public CScaleImageBYTE {
public:
    using CScaleImageBYTE::CScaleImageBYTE;
};

// A channel's rows, top first, with nothing between them.
std::vector<uint8_t> rowsOf(const TChannel& ch) {
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < ch.m_dwHeight; ++y)
        v.insert(v.end(), ch.seek(0, y), ch.seek(0, y) + ch.m_dwWidth);
    return v;
}

// Between two channels and between two byte arrays the direct path runs on
// several threads too.
TEST(ScaleImageDirect, ChannelsAndByteArraysGiveTheBytesOfTheVirtualPathOnAnyThreadCount) {
    std::vector<ScaleCase> cases(std::begin(kCases), std::end(kCases));
    cases.push_back({{700, 500}, {300, 220}, {0, 0, 700, 500}, {0, 0, 300, 220}});
    cases.push_back({{200, 150}, {700, 520}, {0, 0, 200, 150}, {3, 10, 690, 505}});
    std::mt19937 rng(778);
    for (const ScaleCase& c : cases) {
        TChannel src(c.src), start(c.dst);
        for (int32_t y = 0; y < c.src.y; ++y)
            for (int32_t x = 0; x < c.src.x; ++x) *src.seek(x, y) = uint8_t(rng());
        for (int32_t y = 0; y < c.dst.y; ++y)
            for (int32_t x = 0; x < c.dst.x; ++x) *start.seek(x, y) = uint8_t(rng());
        for (bool bytes : {false, true}) {
            for (bool weighted : {false, true}) {
                auto run = [&](bool direct, int32_t threads) {
                    CPixelThreadsScope use(threads);
                    if (bytes) {
                        std::vector<uint8_t> from = rowsOf(src), to = rowsOf(start);
                        std::unique_ptr<CScaleImage> s;
                        if (direct)
                            s = std::make_unique<CScaleImageBYTE>(from.data(), c.dst, c.src, to.data());
                        else
                            s = std::make_unique<CScaleImageBYTEVirtual>(from.data(), c.dst, c.src,
                                                                         to.data());
                        EXPECT_TRUE(weighted ? s->scale2(c.srcBox, c.dstBox) : s->scale(c.srcBox, c.dstBox));
                        return to;
                    }
                    TChannel dst(start);
                    std::unique_ptr<CScaleImage> s;
                    if (direct)
                        s = std::make_unique<CScaleImageCH>(&src, &dst);
                    else
                        s = std::make_unique<CScaleImageCHVirtual>(&src, &dst);
                    EXPECT_TRUE(weighted ? s->scale2(c.srcBox, c.dstBox) : s->scale(c.srcBox, c.dstBox));
                    return rowsOf(dst);
                };
                const std::vector<uint8_t> virt = run(false, 1);
                for (int32_t threads : {1, 3, 8})
                    EXPECT_TRUE(run(true, threads) == virt)
                        << c.src.x << "x" << c.src.y << " -> " << c.dst.x << "x" << c.dst.y << " bytes "
                        << bytes << " weighted " << weighted << " on " << threads;
            }
        }
    }
}

} // namespace
