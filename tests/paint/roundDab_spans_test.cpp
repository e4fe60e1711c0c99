// Air dabs through the plain slot run a span at a time, with any inner put
// (the two usual ones through the normal blend row, others called directly);
// they must leave exactly the bytes of the same dab put a pixel at a time
// through a slot that only forwards to the inner put, on any number of
// threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "image/pixelThreads.h"
#include "image/strokePut.h"
#include "paint/roundDab.h"

namespace {

// setPixelEx4Thunk under another address, so the dab takes the pixel path.
void forwardEx4(sBGRA* dst, int32_t /*x*/, int32_t /*y*/, uint32_t col, uint32_t a0) {
    strokePutSlots().innerPut32(dst, col, a0);
}

// An inner put that writes even at alpha 0: the span form must still call
// it for every pixel of the box.
void writeAlphaEvenAtZero(sBGRA* dst, uint32_t col, uint32_t a) {
    dst->all = (col & 0x00FFFFFFu) | (a & 255u) << 24;
}

struct Dab {
    float x, y, r, opacity;
};

TEST(DrawAirDabSpans, SameBytesAsThePixelPath) {
    std::mt19937 rng(31337);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    std::vector<Dab> dabs;
    for (int i = 0; i < 300; ++i)
        dabs.push_back({uni(-20.0f, 100.0f), uni(-20.0f, 80.0f), uni(0.0f, 40.0f), uni(0.01f, 1.2f)});
    // Sub-pixel, exact centres, larger than the image, hostile.
    dabs.insert(dabs.end(), {{40.0f, 30.0f, 0.3f, 1.0f},
                             {40.5f, 30.5f, 7.0f, 1.0f},
                             {40.0f, 30.0f, 500.0f, 0.7f},
                             {std::nanf(""), 30.0f, 5.0f, 1.0f},
                             {40.0f, 30.0f, std::nanf(""), 1.0f},
                             {3e6f, 3e6f, 5e6f, 1.0f}});
    for (fptrPixelPut4core inner : {pixelPutAlpha, putPixelAlphaOver, eraseAlphaPut, writeAlphaEvenAtZero}) {
        for (eAirMap kind : {ABMAP_LINEAR, ABMAP_ROUNDTOP, ABMAP_PINTOP}) {
            SPutContext ctx;
            CPutContextScope use(ctx);
            setAirMap(nullptr, kind, true);
            strokePutSlots().innerPut32 = inner;
            TMTC bySpan(80, 60), byPixel(80, 60);
            for (int32_t y = 0; y < 60; ++y) {
                for (int32_t x = 0; x < 80; ++x) {
                    // The top half opaque, the bottom half of every alpha.
                    const uint32_t c = uint32_t(rng());
                    bySpan.pixelAt(x, y)->all = y < 30 ? c | 0xFF000000u : c;
                    byPixel.pixelAt(x, y)->all = bySpan.pixelAt(x, y)->all;
                }
            }
            for (const Dab& d : dabs) {
                const uint32_t colour = uint32_t(rng());
                strokePutSlots().SetPixelEx4 = setPixelEx4Thunk;
                drawAirDab(bySpan, colour, d.x, d.y, d.r, d.opacity);
                strokePutSlots().SetPixelEx4 = forwardEx4;
                drawAirDab(byPixel, colour, d.x, d.y, d.r, d.opacity);
                // After every dab: a later one over the whole image would
                // hide what an earlier one left wrong.
                for (int32_t y = 0; y < 60; ++y)
                    for (int32_t x = 0; x < 80; ++x)
                        ASSERT_EQ(bySpan.pixelAt(x, y)->all, byPixel.pixelAt(x, y)->all)
                            << "air map " << int(kind) << " dab at " << d.x << "," << d.y << " r " << d.r
                            << ", pixel " << x << "," << y;
            }
        }
    }
}

// Large dabs share their rows among threads: on 1, 2, 3 and 8 threads each
// leaves the bytes of the pixel path, which runs on the calling thread.
TEST(DrawAirDabSpans, LargeDabsGiveTheBytesOfThePixelPathOnAnyThreadCount) {
    constexpr int32_t W = 480, H = 420;
    std::mt19937 rng(4242);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    std::vector<Dab> dabs;
    for (int i = 0; i < 16; ++i)
        dabs.push_back({uni(-100.0f, 580.0f), uni(-100.0f, 520.0f), uni(60.0f, 260.0f), uni(0.05f, 1.0f)});
    dabs.push_back({240.5f, 210.5f, 400.0f, 0.8f}); // past every edge
    TMTC start(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const uint32_t c = uint32_t(rng());
            start.pixelAt(x, y)->all = x < W / 2 ? c | 0xFF000000u : c;
        }
    auto fromStart = [&](TMTC& out) {
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) out.pixelAt(x, y)->all = start.pixelAt(x, y)->all;
    };
    for (fptrPixelPut4core inner : {pixelPutAlpha, putPixelAlphaOver}) {
        SPutContext ctx;
        CPutContextScope use(ctx);
        setAirMap(nullptr, ABMAP_ROUNDTOP, true);
        strokePutSlots().innerPut32 = inner;
        TMTC byPixel(W, H);
        fromStart(byPixel);
        strokePutSlots().SetPixelEx4 = forwardEx4;
        std::vector<uint32_t> colours;
        for (const Dab& d : dabs) {
            colours.push_back(uint32_t(rng()));
            drawAirDab(byPixel, colours.back(), d.x, d.y, d.r, d.opacity);
        }
        strokePutSlots().SetPixelEx4 = setPixelEx4Thunk;
        for (int32_t threads : {1, 2, 3, 8}) {
            CPixelThreadsScope use(threads);
            TMTC bySpan(W, H);
            fromStart(bySpan);
            for (size_t i = 0; i < dabs.size(); ++i)
                drawAirDab(bySpan, colours[i], dabs[i].x, dabs[i].y, dabs[i].r, dabs[i].opacity);
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x)
                    ASSERT_EQ(bySpan.pixelAt(x, y)->all, byPixel.pixelAt(x, y)->all)
                        << threads << " threads, pixel " << x << "," << y;
        }
    }
}

} // namespace
