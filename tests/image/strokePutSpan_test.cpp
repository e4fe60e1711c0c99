// The span forms of the stroke puts against the per-pixel puts, left to
// right, on random rows: backdrops with opaque, clear and partial alphas,
// opacities weighted towards 0 and 255, every length up to a few groups of
// eight and four plus a tail.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "image/strokePut.h"

namespace {

struct RandomRow {
    std::vector<sBGRA> pixels;
    std::vector<uint8_t> bytes, alpha;
    uint32_t col = 0;
};

RandomRow randomRow(std::mt19937& rng, int32_t n) {
    RandomRow r;
    r.pixels.resize(size_t(n));
    r.bytes.resize(size_t(n));
    r.alpha.resize(size_t(n));
    // Whole rows of opaque pixels take the four-at-once path of the
    // source-over put; mixed ones its per-pixel fallback.
    const bool allOpaque = rng() % 2 == 0;
    for (int32_t k = 0; k < n; ++k) {
        uint32_t v = rng();
        const uint32_t pick = rng() % 4;
        if (allOpaque || pick == 0) v |= 0xFF000000u;
        if (!allOpaque && pick == 1) v &= 0x00FFFFFFu;
        r.pixels[size_t(k)].all = v;
        r.bytes[size_t(k)] = uint8_t(rng());
        const uint32_t a = rng() % 5;
        r.alpha[size_t(k)] = a == 0 ? 0 : a == 1 ? 255 : uint8_t(rng());
    }
    r.col = rng();
    return r;
}

using Span32 = void (*)(sBGRA*, uint32_t, const uint8_t*, int32_t);

TEST(StrokePutSpan, PlainSpansMatchTheirPuts) {
    struct Case {
        const char* name;
        Span32 span;
        fptrPixelPut4core put;
    };
    const Case cases[] = {
        {"pixelPutAlpha", pixelPutAlphaSpan, pixelPutAlpha},
        {"putPixelAlphaOver", putPixelAlphaOverSpan, putPixelAlphaOver},
        {"inner putPixelAlphaOver",
         [](sBGRA* d, uint32_t c, const uint8_t* a, int32_t n) {
             innerPut32Span(putPixelAlphaOver, d, c, a, n);
         },
         putPixelAlphaOver},
        {"inner eraseAlphaPut",
         [](sBGRA* d, uint32_t c, const uint8_t* a, int32_t n) { innerPut32Span(eraseAlphaPut, d, c, a, n); },
         eraseAlphaPut},
    };
    std::mt19937 rng(5);
    // With the processor's widest lanes and with AVX2 at most.
    for (const bool widest : {true, false}) {
        const bool before = setStrokeSpanMaskLanes(widest);
        for (const Case& c : cases)
            for (int32_t round = 0; round < 300; ++round) {
                // Eight pixels past the span, which stay as they are.
                const int32_t n = round % 40;
                RandomRow r = randomRow(rng, n + 8);
                std::vector<sBGRA> want = r.pixels;
                for (int32_t k = 0; k < n; ++k)
                    if (r.alpha[size_t(k)] != 0) c.put(&want[size_t(k)], r.col, r.alpha[size_t(k)]);
                c.span(r.pixels.data(), r.col, r.alpha.data(), n);
                for (int32_t k = 0; k < n + 8; ++k)
                    EXPECT_EQ(r.pixels[size_t(k)].all, want[size_t(k)].all)
                        << c.name << " round " << round << " k " << k << " widest " << widest;
            }
        setStrokeSpanMaskLanes(before);
    }
}

TEST(StrokePutSpan, SourceOverMatchesOnEveryPairOfAlphas) {
    // Every destination alpha against every opacity, in rows of mixed
    // alphas so that no group is all opaque: the per-pixel fallback of the
    // span must give the put's bytes everywhere.
    for (const bool widest : {true, false}) {
        const bool before = setStrokeSpanMaskLanes(widest);
        for (uint32_t ad = 0; ad < 256; ++ad) {
            std::vector<sBGRA> got(256), want(256);
            std::vector<uint8_t> alpha(256);
            for (uint32_t a = 0; a < 256; ++a) {
                const uint32_t v = ((a * 2654435761u) & 0x00FFFFFFu) | (a % 3 == 0 ? 0u : ad) << 24;
                got[a].all = want[a].all = v;
                alpha[a] = uint8_t(a);
                putPixelAlphaOver(&want[a], 0x00C08040u, a);
            }
            putPixelAlphaOverSpan(got.data(), 0x00C08040u, alpha.data(), 256);
            for (uint32_t a = 0; a < 256; ++a)
                ASSERT_EQ(got[a].all, want[a].all) << "ad " << ad << " a " << a << " widest " << widest;
        }
        setStrokeSpanMaskLanes(before);
    }
}

TEST(StrokePutSpan, ByteSpansMatchTheirPuts) {
    std::mt19937 rng(6);
    for (const bool widest : {true, false}) {
        const bool before = setStrokeSpanMaskLanes(widest);
        for (int32_t round = 0; round < 400; ++round) {
            // Up to two groups of sixteen and a tail, and sixteen bytes past
            // the span that stay as they are.
            const int32_t n = round % 40;
            RandomRow r = randomRow(rng, n + 16);
            const bool viaInner = round % 2 != 0;
            std::vector<uint8_t> want = r.bytes;
            for (int32_t k = 0; k < n; ++k) maxPutByte(&want[size_t(k)], r.col, r.alpha[size_t(k)]);
            if (viaInner)
                innerPut8Span(maxPutByte, r.bytes.data(), r.col, r.alpha.data(), n);
            else
                maxPutByteSpan(r.bytes.data(), r.col, r.alpha.data(), n);
            EXPECT_EQ(r.bytes, want) << "round " << round << " widest " << widest;
        }
        setStrokeSpanMaskLanes(before);
    }
}

// The thirty-two- and eight-at-once paths of the maximum put on every opacity
// and value (rows of 256 and of 251: whole groups and a tail),
// over backdrops below, at and above the result.
TEST(StrokePutSpan, ByteSpanMatchesOnEveryOpacityAndValue) {
    for (const bool widest : {true, false}) {
        const bool before = setStrokeSpanMaskLanes(widest);
        std::mt19937 rng(8);
        std::vector<uint8_t> alpha(256);
        for (int32_t a = 0; a < 256; ++a) alpha[size_t(a)] = uint8_t(a);
        for (const int32_t n : {256, 251})
            for (uint32_t v = 0; v < 256; ++v) {
                std::vector<uint8_t> got(256), want(256);
                for (uint8_t& b : got) b = uint8_t(rng() % 2 == 0 ? rng() : 0);
                want = got;
                const int32_t from = 256 - n;
                for (int32_t a = from; a < 256; ++a) maxPutByte(&want[size_t(a)], v, uint32_t(a));
                maxPutByteSpan(got.data() + from, v, alpha.data() + from, n);
                EXPECT_EQ(got, want) << "value " << v << " length " << n << " widest " << widest;
            }
        setStrokeSpanMaskLanes(before);
    }
}

// Slots other than the plain ones get each pixel with its position, left to
// right, and never one at opacity 0; the plain ones go to the installed
// inner put's span.
struct SlotCall {
    int32_t x, y;
    uint32_t col, a;
    const void* dst;
    bool operator==(const SlotCall&) const = default;
};
thread_local std::vector<SlotCall>* t_calls = nullptr;
void recordSlot4(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a) {
    t_calls->push_back({x, y, col, a, dst});
}
void recordSlot1(uint8_t* dst, int32_t x, int32_t y, uint32_t col, uint32_t a) {
    t_calls->push_back({x, y, col, a, dst});
}

TEST(StrokePutSpan, SlotSpansPassPositionsAndSkipZeros) {
    std::vector<SlotCall> calls;
    t_calls = &calls;
    std::mt19937 rng(7);
    RandomRow r = randomRow(rng, 13);
    r.alpha[3] = 0;
    std::vector<SlotCall> want4, want1;
    for (int32_t k = 0; k < 13; ++k)
        if (r.alpha[size_t(k)] != 0) {
            want4.push_back({40 + k, 9, r.col, r.alpha[size_t(k)], &r.pixels[size_t(k)]});
            want1.push_back({40 + k, 9, r.col, r.alpha[size_t(k)], &r.bytes[size_t(k)]});
        }
    setPixelEx4Span(recordSlot4, r.pixels.data(), 40, 9, r.col, r.alpha.data(), 13);
    EXPECT_EQ(calls, want4);
    calls.clear();
    setPixelEx1Span(recordSlot1, r.bytes.data(), 40, 9, r.col, r.alpha.data(), 13);
    EXPECT_EQ(calls, want1);
    t_calls = nullptr;

    SPutContext ctx;
    CPutContextScope use(ctx);
    ctx.slots.innerPut32 = eraseAlphaPut;
    std::vector<sBGRA> want = r.pixels;
    for (int32_t k = 0; k < 13; ++k) eraseAlphaPut(&want[size_t(k)], r.col, r.alpha[size_t(k)]);
    setPixelEx4Span(setPixelEx4Thunk, r.pixels.data(), 40, 9, r.col, r.alpha.data(), 13);
    for (int32_t k = 0; k < 13; ++k) EXPECT_EQ(r.pixels[size_t(k)].all, want[size_t(k)].all) << k;
}

} // namespace
