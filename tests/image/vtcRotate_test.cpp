// The free turn of a tiled image reads most samples straight from tile
// memory and walks the destination tile by tile; every pixel must still be
// the bilinear mix of the rules, read pixel by pixel, whatever the tile
// sizes, the angle, the uncommitted tiles and the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "image/pixelThreads.h"
#include "image/vtcRotate.h"

namespace {

constexpr uint32_t kOutside = 0x00FFFFFFu;

// The rules written out for one sample point: the square at the point
// truncated toward zero, each axis weighted by 1 - its fraction on the low
// side (a whole 1 when there is none), the fourth weight what is left.
uint32_t naiveSample(const CBlockVMTC& src, const sFXPos& p, eRotateKernel kernel) {
    const int32_t x0 = p.x / 65536, y0 = p.y / 65536;
    const auto low = [](int32_t v) {
        const int32_t f = v & 0xFFFF;
        return f == 0 ? 65536 : 65536 - f;
    };
    const int64_t wl = low(p.x), wt = low(p.y);
    int64_t w[4] = {(wl * wt) >> 16, ((65536 - wl) * wt) >> 16, (wl * (65536 - wt)) >> 16, 0};
    w[3] = 65536 - w[0] - w[1] - w[2];
    const sPos at[4] = {{x0, y0}, {x0 + 1, y0}, {x0, y0 + 1}, {x0 + 1, y0 + 1}};
    uint32_t px[4];
    for (int i = 0; i < 4; ++i) {
        const bool inside =
            at[i].x >= 0 && at[i].y >= 0 && at[i].x < src.imageSize.x && at[i].y < src.imageSize.y;
        px[i] = inside ? src.getColor(at[i].x, at[i].y) : kOutside;
    }
    const auto byte = [](uint32_t v, int k) { return int64_t((v >> (8 * k)) & 0xFF); };
    int64_t sa = 0;
    for (int i = 0; i < 4; ++i) sa += w[i] * byte(px[i], 3);
    uint32_t out = uint32_t(std::min<int64_t>(sa >> 16, 255)) << 24;
    for (int k = 0; k < 3; ++k) {
        int64_t sum = 0, v = 0;
        if (kernel == eRotateKernel::plain) {
            for (int i = 0; i < 4; ++i) sum += w[i] * byte(px[i], k);
            v = sum >> 16;
        } else {
            for (int i = 0; i < 4; ++i)
                sum += w[i] * int64_t(float(byte(px[i], k) * byte(px[i], 3)) / 255.0f);
            v = sa ? int64_t(double(sum) / double(sa) * 255.0) : 0;
        }
        out |= uint32_t(std::clamp<int64_t>(v, 0, 255)) << (8 * k);
    }
    return out;
}

// Random pixels with every kind of alpha, but a few tiles left uncommitted
// over backgrounds of their own.
void fillSource(CBlockVMTC& img, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) {
            const uint32_t r = rng(), kind = r >> 30;
            const uint32_t a = kind == 0 ? 0u : kind == 1 ? 255u : (r >> 22) & 0xFF;
            img.setPixel(x, y, (rng() & 0x00FFFFFFu) | a << 24);
        }
    const uint32_t backgrounds[] = {0x00FFFFFFu, 0x80402010u, 0xFF00FF00u, 0x00000000u};
    for (int32_t i = 1; i < img.getBlockCount(); i += 3) {
        SBlockPack* p = img.getBlockBase() + i;
        img.decommitBlock(p);
        p->bgCol.all = backgrounds[i % 4];
    }
}

struct RotateCase {
    int32_t srcW, srcH, srcUnit, dstW, dstH, dstUnit;
    float angle;
    sFXPos srcOrigin, dstOrigin;
};

// Odd sizes, tiles of 16 and 32 on either side, angles that leave the point
// whole, negative or near the tile seams, origins with fractions; the tall
// destinations give eight threads bands enough.
const RotateCase kCases[] = {
    {75, 53, 32, 101, 203, 32, 30.0f, {37 << 16, 26 << 16}, {50 << 16, 101 << 16}},
    {75, 53, 16, 101, 203, 32, -117.5f, {(37 << 16) + 32768, (26 << 16) + 32768}, {50 << 16, 101 << 16}},
    {61, 97, 16, 83, 171, 16, 90.0f, {30 << 16, 48 << 16}, {41 << 16, 85 << 16}},
    {61, 97, 32, 83, 171, 16, 0.0f, {(30 << 16) + 12345, 48 << 16}, {41 << 16, (85 << 16) + 999}},
    {33, 31, 16, 129, 141, 32, 200.3f, {16 << 16, 15 << 16}, {64 << 16, 70 << 16}},
    {130, 67, 32, 97, 131, 32, 0.01f, {65 << 16, 33 << 16}, {48 << 16, 65 << 16}},
    {130, 67, 32, 97, 131, 16, -45.0f, {-(3 << 16) - 777, 33 << 16}, {48 << 16, -(5 << 16)}},
};

TEST(VtcRotate, EveryPixelIsTheNaiveMixOnAnyThreadCount) {
    for (const RotateCase& rc : kCases) {
        CBlockVMTC src(rc.srcW, rc.srcH, rc.srcUnit);
        ASSERT_TRUE(src.isEnable());
        fillSource(src, uint32_t(rc.srcW * 131 + rc.srcH));
        const double t = double(rc.angle) * 3.14159265358979323846 / 180.0;
        const fixp c = floatToFix(float(std::cos(t))), s = floatToFix(float(std::sin(t)));
        for (eRotateKernel kernel : {eRotateKernel::plain, eRotateKernel::alphaWeighted}) {
            std::vector<uint32_t> want(size_t(rc.dstW) * rc.dstH);
            for (int32_t y = 0; y < rc.dstH; ++y)
                for (int32_t x = 0; x < rc.dstW; ++x)
                    want[size_t(y) * rc.dstW + x] =
                        naiveSample(src, rotateSourcePoint(x, y, c, s, rc.srcOrigin, rc.dstOrigin), kernel);
            for (int32_t threads : {1, 2, 3, 8}) {
                SCOPED_TRACE(std::to_string(rc.angle) + " degrees, kernel " + std::to_string(int(kernel)) +
                             ", " + std::to_string(threads) + " threads");
                CPixelThreadsScope scope(threads);
                CBlockVMTC dst(rc.dstW, rc.dstH, rc.dstUnit);
                ASSERT_TRUE(rotateLayerImage(dst, src, c, s, rc.srcOrigin, rc.dstOrigin, kernel));
                int32_t wrong = 0;
                for (int32_t y = 0; y < rc.dstH; ++y)
                    for (int32_t x = 0; x < rc.dstW; ++x)
                        if (dst.getColor(x, y) != want[size_t(y) * rc.dstW + x] && ++wrong <= 3)
                            ADD_FAILURE()
                                << "pixel " << x << "," << y << ": " << std::hex << dst.getColor(x, y)
                                << " against " << want[size_t(y) * rc.dstW + x];
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

TEST(VtcRotate, RefusesTheSameImageOnBothSides) {
    CBlockVMTC img(20, 20);
    EXPECT_FALSE(rotateLayerImage(img, img, FIX_ONE, 0, {0, 0}, {0, 0}, eRotateKernel::plain));
}

} // namespace
