// The blur kernels: the sliding-sum round blurs against the brute-force
// ones (every pixel's whole square summed anew) on random layers, and the
// two older kernels against naive computations written here from their
// rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "image/vtc.h"
#include "paint/blurDab.h"
#include "paint/roundDab.h"
#include "paintTestSupport.h"

using namespace painttest;

namespace {

// Random colours; the alphas mix transparent, partial and opaque pixels,
// and a block of the layer is left untouched (white, alpha 0).
void fillRandom(CBlockVMTC& img, uint32_t seed) {
    std::mt19937 rng(seed);
    const uint8_t alphas[] = {0, 0, 1, 40, 128, 254, 255, 255};
    for (int32_t y = 0; y < img.FPSZ().y; ++y)
        for (int32_t x = 0; x < img.FPSZ().x; ++x) {
            if (x >= 32 && y >= 32) continue;
            sBGRA c;
            c.all = rng() & 0x00FFFFFFu;
            c.A = alphas[rng() & 7];
            img.setPixel(x, y, c.all);
        }
}

std::vector<Call> dabCalls(bool fast, bool weighted, const CBlockVMTC& src, int32_t k, float x, float y,
                           float r, float opacity, bool& drawn) {
    TMTC target(70, 50);
    ScopedRecorder s;
    s.ctx.tcDabPut = recordTCDab;
    if (fast)
        drawn = weighted ? blurCircleAlphaFast(target, src, k, x, y, r, opacity)
                         : blurCircleFast(target, src, k, x, y, r, opacity);
    else
        drawn = weighted ? blurCircleAlpha(target, src, k, x, y, r, opacity)
                         : blurCircle(target, src, k, x, y, r, opacity);
    return s.rec.calls;
}

TEST(BlurCircleFast, EveryPutEqualsTheBruteForceBoxMean) {
    CBlockVMTC src(60, 45);
    ASSERT_TRUE(src.isEnable());
    fillRandom(src, 11);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-8.0f, 78.0f), rad(0.2f, 14.0f), op(0.0f, 1.2f);
    int32_t drawnCount = 0;
    for (int32_t i = 0; i < 120; ++i) {
        const int32_t k = int32_t(rng() % 9); // 0 counts as 1
        const float x = pos(rng), y = pos(rng), r = rad(rng), o = op(rng);
        for (bool weighted : {false, true}) {
            bool fastDrawn = false, plainDrawn = false;
            const std::vector<Call> got = dabCalls(true, weighted, src, k, x, y, r, o, fastDrawn);
            const std::vector<Call> want = dabCalls(false, weighted, src, k, x, y, r, o, plainDrawn);
            EXPECT_EQ(fastDrawn, plainDrawn);
            ASSERT_EQ(got, want) << "weighted " << weighted << " k " << k << " at " << x << "," << y << " r "
                                 << r << "\n"
                                 << show(got) << "\n"
                                 << show(want);
            drawnCount += fastDrawn;
        }
    }
    EXPECT_GT(drawnCount, 100); // most cases meet the target
}

TEST(BlurCircleFast, CentreTakesTheSquaresMeanAtFullOpacity) {
    // Opaque source: both forms put the plain mean of the square at the
    // centre, where the fall-off is whole.
    CBlockVMTC src(40, 40);
    std::mt19937 rng(3);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) src.setPixel(x, y, rng() | 0xFF000000u);
    for (int32_t k : {0, 1, 4}) {
        const int32_t kk = std::max(k, 1);
        uint32_t sb = 0, sg = 0, sr = 0, n = 0;
        for (int32_t j = -kk; j <= kk; ++j)
            for (int32_t i = -kk; i <= kk; ++i) {
                sBGRA c;
                c.all = src.getColor(20 + i, 20 + j);
                sb += c.B, sg += c.G, sr += c.R, ++n;
            }
        for (bool weighted : {false, true}) {
            bool drawn = false;
            const std::vector<Call> calls = dabCalls(true, weighted, src, k, 20.5f, 20.5f, 6.0f, 1.0f, drawn);
            const auto centre = std::find_if(calls.begin(), calls.end(),
                                             [](const Call& c) { return c.x == 20 && c.y == 20; });
            ASSERT_NE(centre, calls.end());
            EXPECT_EQ(centre->a, 255u);
            EXPECT_EQ(centre->col & 0xFFFFFFu, (sr / n) << 16 | (sg / n) << 8 | (sb / n))
                << "k " << k << " weighted " << weighted;
        }
    }
}

TEST(BlurCircleFast, MissingTheTargetDrawsNothing) {
    CBlockVMTC src(16, 16);
    fillRandom(src, 2);
    for (bool weighted : {false, true}) {
        bool drawn = true;
        EXPECT_TRUE(dabCalls(true, weighted, src, 2, -10.0f, 5.0f, 3.0f, 1.0f, drawn).empty());
        EXPECT_FALSE(drawn);
        EXPECT_TRUE(dabCalls(true, weighted, src, 2, 5.0f, 1.0e12f, 3.0f, 1.0f, drawn).empty());
        EXPECT_FALSE(drawn);
    }
}

// ---- the oldest level's dab ----

void naiveCircleDab(TMTC& out, const TMTC& start, const CBlockVMTC& src, int32_t k, float x, float y,
                    float r) {
    for (int32_t j = 0; j < start.m_dwHeight; ++j)
        for (int32_t i = 0; i < start.m_dwWidth; ++i) out.pixelAt(i, j)->all = start.getColor(i, j);
    if (k == 0) k = 1;
    const int64_t cx = int64_t(4.0f * x), cy = int64_t(4.0f * y), R = int64_t(4.0f * r);
    const int64_t n = (2 * k + 1) * (2 * k + 1);
    for (int64_t py = int64_t(y - r); py <= int64_t(y + r + 1.0f); ++py)
        for (int64_t px = int64_t(x - r); px <= int64_t(x + r + 1.0f); ++px) {
            if (px < 0 || py < 0 || px >= out.m_dwWidth || py >= out.m_dwHeight) continue;
            const int64_t dx = 4 * px - cx, dy = 4 * py - cy;
            bool in = true;
            for (int64_t ex : {dx, dx + 4})
                for (int64_t ey : {dy, dy + 4}) in = in && ex * ex + ey * ey < R * R;
            if (!in) continue;
            const int64_t o = std::max<int64_t>(0, 255 - (dx * dx + dy * dy) * 255 / (R * R));
            int64_t sb = 0, sg = 0, sr = 0;
            for (int64_t b = -k; b <= k; ++b)
                for (int64_t a = -k; a <= k; ++a) {
                    sBGRA c;
                    c.all = src.getColor(int32_t(std::clamp<int64_t>(px + a, 0, src.FPSZ().x - 1)),
                                         int32_t(std::clamp<int64_t>(py + b, 0, src.FPSZ().y - 1)));
                    sb += c.B, sg += c.G, sr += c.R;
                }
            const uint32_t col = uint32_t(sr / n) << 16 | uint32_t(sg / n) << 8 | uint32_t(sb / n);
            pixelPutSignedTable(out.pixelAt(int32_t(px), int32_t(py)), col, uint32_t(o));
        }
}

TEST(BlurCircleDab, MatchesTheQuarterPixelRule) {
    CBlockVMTC src(40, 30);
    fillRandom(src, 9);
    struct Case {
        int32_t k;
        float x, y, r;
    };
    for (const Case& c : {Case{0, 12.3f, 9.8f, 5.6f}, Case{2, 1.2f, 28.7f, 7.1f}, Case{1, 38.0f, 15.5f, 2.2f},
                          Case{3, 20.0f, 15.0f, 30.0f}, Case{1, -3.0f, -2.0f, 4.0f},
                          // Boxes wider than the image, from its edges.
                          Case{45, 20.0f, 15.0f, 12.0f}, Case{17, 39.5f, 0.5f, 9.0f}}) {
        TMTC dst(40, 30);
        fillPattern(dst, 4);
        TMTC want(40, 30);
        naiveCircleDab(want, dst, src, c.k, c.x, c.y, c.r);
        blurCircleDab(dst, src, c.k, c.x, c.y, c.r);
        EXPECT_EQ(hashImage(dst), hashImage(want)) << "k " << c.k << " at " << c.x << "," << c.y;
    }
}

// ---- the coverage blur ----

TEST(BlurDab3x3, CoverageSetsTheCentreWeight) {
    CBlockVMTC src(20, 20);
    fillRandom(src, 5);
    TChannel cov(20, 20);
    std::mt19937 rng(1);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) cov.seek(x, y)[0] = uint8_t(rng() % 5 == 0 ? rng() & 1 : rng());
    TMTC dst(20, 20);
    fillPattern(dst, 8);
    TMTC want(20, 20);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            uint32_t& w = want.pixelAt(x, y)->all;
            w = dst.getColor(x, y);
            if (x < 2 || y < 3 || x >= 18 || y >= 19) continue; // outside the box: untouched
            const uint32_t m = cov.getColor(x, y);
            if (m <= 1) {
                pixelPutSignedTable(&w, src.getColor(x, y), 255);
                continue;
            }
            const uint32_t centre = 32 - std::min<uint32_t>(m, 31);
            uint32_t s[3] = {0, 0, 0};
            for (int32_t j = -1; j <= 1; ++j)
                for (int32_t i = -1; i <= 1; ++i) {
                    const uint32_t c = src.getColor(std::clamp(x + i, 0, 19), std::clamp(y + j, 0, 19));
                    const uint32_t wgt = (i == 0 && j == 0) ? centre : 1;
                    for (int32_t ch = 0; ch < 3; ++ch) s[ch] += ((c >> (8 * ch)) & 255) * wgt;
                }
            const uint32_t total = centre + 8;
            pixelPutSignedTable(&w, (s[2] / total) << 16 | (s[1] / total) << 8 | (s[0] / total), 255);
        }
    blurDab3x3(dst, src, cov, sBox{2, 3, 16, 16});
    EXPECT_EQ(hashImage(dst), hashImage(want));
}

TEST(BlurDab3x3, CoverageOfOneCopiesTheLayerPixel) {
    CBlockVMTC src(8, 8);
    fillRandom(src, 6);
    TChannel cov(8, 8);
    fillChannel(cov, 1);
    TMTC dst(8, 8);
    dst.PixelFill(0x80000000u);
    blurDab3x3(dst, src, cov, sBox{-4, -4, 40, 40}); // clipped to the image
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(dst.getColor(x, y), (src.getColor(x, y) & 0xFFFFFFu) | 0x80000000u);
}

} // namespace
