// The single-pixel put routines, each against a plain per-channel computation
// with real division, over every destination and source byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/pixelOps.h"

namespace {

// Each put routine is run on pixels whose channels are known, and the result is compared with a
// formula that uses ordinary integer division. makeDst and makeCol turn a pair (d, s) into a pixel
// and a colour, expectedPixel applies the formula to blue, green and red, and checkAllPairs walks
// all 65536 pairs and hands back a message that the tests compare with an empty string. Tests with
// literal words pin exact results next to these sweeps, so an error in a formula would not go
// unnoticed there. No test leaves state behind for another.
constexpr uint8_t kDstAlpha = 0x3C;
// Differs from kDstAlpha, so a put that copied the colour's alpha into the destination would show
// up as 0x77 in place of 0x3C.
constexpr uint32_t kColAlpha = 0x77;

// Blue, green and red of the destination run through every byte value in
// different orders, so one loop over (d, s) covers all pairs on each channel.
sBGRA makeDst(uint32_t d) {
    sBGRA p;
    p.B = static_cast<uint8_t>(d);
    // Reversing and XOR each map the 256 byte values one to one, so no value is lost on green or
    // red. For d = 0 the pixel holds blue 0, green 255 and red 0x5A.
    p.G = static_cast<uint8_t>(255 - d);
    p.R = static_cast<uint8_t>(d ^ 0x5A);
    p.A = kDstAlpha;
    return p;
}

// Uses a different XOR constant from makeDst, so the red pairs are not just the blue ones
// repeated. For s = 0x10 the bytes are blue 0x10, green 0xEF and red 0xB5, giving 0x77B5EF10 with
// the default alpha. The alpha is not masked, and bits above its low byte are lost in the shift.
uint32_t makeCol(uint32_t s, uint32_t alpha = kColAlpha) {
    return (s & 0xFF) | ((255 - s) & 0xFF) << 8 | ((s ^ 0xA5) & 0xFF) << 16 | alpha << 24;
}

// Index 0 is blue, 1 green, 2 red and 3 alpha, so channel(0xAABBCCDD, 1) is 0xCC. The order must
// stay in step with channelOf, or expectedPixel would pair different channels.
uint32_t channel(uint32_t c, int i) {
    return (c >> (8 * i)) & 0xFF;
}

// Returns a reference so that expectedPixel can write through it. Any index other than 0 or 1 ends
// up at red, so callers must stay within 0 to 2.
uint8_t& channelOf(sBGRA& p, int i) {
    return i == 0 ? p.B : i == 1 ? p.G : p.R;
}

// Applies a per-channel rule to blue, green and red; alpha is kept.
template <class Rule> sBGRA expectedPixel(sBGRA dst, uint32_t col, const Rule& rule) {
    // Stops before index 3 to leave alpha alone. The cast keeps only the low byte, so a rule has
    // to clamp its own result to 0..255.
    for (int i = 0; i < 3; ++i)
        channelOf(dst, i) = static_cast<uint8_t>(rule(channelOf(dst, i), channel(col, i)));
    return dst;
}

// Runs put over every (d, s) and compares all four bytes with the rule.
// Returns the first mismatch as a message, empty when all agree.
template <class Rule> std::string checkAllPairs(fptrPixelPut4core put, uint32_t a, const Rule& rule) {
    for (uint32_t d = 0; d < 256; ++d) {
        for (uint32_t s = 0; s < 256; ++s) {
            sBGRA p = makeDst(d);
            const uint32_t col = makeCol(s);
            // Must be worked out before the put runs, because the put overwrites p.
            const sBGRA want = expectedPixel(p, col, rule);
            put(&p, col, a);
            if (p.all != want.all) {
                return "a " + std::to_string(a) + " d " + std::to_string(d) + " s " + std::to_string(s) +
                       ": got " + std::to_string(p.all) + " want " + std::to_string(want.all);
            }
        }
    }
    return {};
}

// The weights add up to 255 and the sum is divided once, so only one rounding down takes place.
// With d = 10, s = 20, a = 128 this is (1270 + 2560) / 255 = 15, while dividing the two products
// separately would give 4 + 10 = 14.
uint32_t naiveAlphaPut(uint32_t d, uint32_t s, uint32_t a) {
    a &= 0xFF;
    return ((255 - a) * d + a * s) / 255;
}

// Every opacity, plus values above 255 of which only the low byte counts.
std::vector<uint32_t> testAlphas() {
    std::vector<uint32_t> v;
    for (uint32_t a = 0; a < 256; ++a) v.push_back(a);
    // The low bytes of these are 0, 1, 127, 255, 128, 0, 128 and 255, so both ends and the middle
    // are reached with high bits set.
    for (uint32_t a : {256u, 257u, 383u, 511u, 0x10080u, 0xFFFFFF00u, 0xFFFFFF80u, 0xFFFFFFFFu})
        v.push_back(a);
    return v;
}

TEST(PixelPutAlpha, ScalarAndVectorFormsMatchTheRuleAtEveryOpacity) {
    for (uint32_t a : testAlphas()) {
        const auto rule = [a](uint32_t d, uint32_t s) { return naiveAlphaPut(d, s, a); };
        ASSERT_EQ(checkAllPairs(pixelPutAlpha, a, rule), "");
        ASSERT_EQ(checkAllPairs(pixelPutAlphaSIMD, a, rule), "");
    }
}

TEST(PixelPutAlpha, ScalarAndVectorFormsGiveIdenticalBytes) {
    // Independent of the rule above: the two forms side by side on pixels
    // whose four channels all differ, alpha bytes included.
    uint32_t seed = 12345;
    for (uint32_t a : testAlphas()) {
        for (int i = 0; i < 4096; ++i) {
            // Unsigned arithmetic wraps modulo 2^32, which is well defined, and the fixed start
            // value makes a failing pixel come back on the next run. The seed is not reset per
            // opacity, so the sequence runs on.
            seed = seed * 1664525u + 1013904223u;
            const uint32_t dstAll = seed;
            seed = seed * 1664525u + 1013904223u;
            const uint32_t col = seed;
            sBGRA p1, p2;
            p1.all = p2.all = dstAll;
            pixelPutAlpha(&p1, col, a);
            pixelPutAlphaSIMD(&p2, col, a);
            ASSERT_EQ(p1.all, p2.all) << "a " << a << " dst " << dstAll << " col " << col;
        }
    }
}

TEST(PixelPutAlpha, EdgeCases) {
    struct Case {
        const char* what;
        uint32_t dst, col, a, expected;
    };
    // In the half-way rows each channel is (127 * 0 + 128 * 255) / 255 = 128, or 0x80, and the top
    // 0x80 is the destination's own alpha.
    const Case cases[] = {
        {"opacity 0 changes nothing", 0x11223344, 0xAABBCCDD, 0, 0x11223344},
        {"opacity 255 copies the colour and keeps the alpha", 0x11223344, 0xAABBCCDD, 255, 0x11BBCCDD},
        {"half way from black to white", 0x80000000, 0x00FFFFFF, 128, 0x80808080},
        {"only the low byte counts: 256 is 0", 0x11223344, 0xAABBCCDD, 256, 0x11223344},
        {"only the low byte counts: 0x1FF is 255", 0x11223344, 0xAABBCCDD, 0x1FF, 0x11BBCCDD},
        {"only the low byte counts: 0x180 is 128", 0x80000000, 0x00FFFFFF, 0x180, 0x80808080},
    };
    for (const Case& c : cases) {
        for (fptrPixelPut4core put : {&pixelPutAlpha, &pixelPutAlphaSIMD}) {
            sBGRA p;
            p.all = c.dst;
            put(&p, c.col, c.a);
            EXPECT_EQ(p.all, c.expected) << c.what;
        }
    }
}

TEST(SBGRA, BytesAndWordShareMemoryWithBlueLow) {
    sBGRA p;
    p.all = 0x44332211;
    EXPECT_EQ(p.B, 0x11);
    EXPECT_EQ(p.G, 0x22);
    EXPECT_EQ(p.R, 0x33);
    EXPECT_EQ(p.A, 0x44);
    // Reading through a byte pointer checks the order in memory as well as the member names. Blue
    // at the lowest address and in the low bits of the word holds on a little-endian machine.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
}

TEST(PixelPutColorAlphaSIMD, OpacityScaledByColourAlpha) {
    const uint32_t opacities[] = {0, 1, 2, 127, 128, 200, 254, 255};
    for (uint32_t a : opacities) {
        for (uint32_t ca = 0; ca < 256; ++ca) {
            const uint32_t p = a * ca;
            // Steps of 17 and 15 both divide 255, so 0 and 255 are still reached while the four
            // nested loops stay short.
            for (uint32_t d = 0; d < 256; d += 17) {
                for (uint32_t s = 0; s < 256; s += 15) {
                    sBGRA px = makeDst(d);
                    const uint32_t col = makeCol(s, ca);
                    const sBGRA want = expectedPixel(px, col, [p](uint32_t dv, uint32_t sv) {
                        // The product of two full bytes, 255 * 255, must give the source exactly.
                        // Otherwise the product is rounded down to an opacity first and the blend
                        // is rounded down again: 128 * 200 = 25600 becomes opacity 100.
                        if (p == 65025) return sv;
                        const uint32_t o = p / 255;
                        return ((255 - o) * dv + o * sv) / 255;
                    });
                    pixelPutColorAlphaSIMD(&px, col, a);
                    ASSERT_EQ(px.all, want.all)
                        << "a " << a << " colour alpha " << ca << " d " << d << " s " << s;
                }
            }
        }
    }
}

TEST(PixelPutColorAlphaSIMD, FaintProductChangesNothing) {
    // 1 * 254 is below 255: nothing at all, not even a rounding step.
    sBGRA p;
    p.all = 0x12345678;
    pixelPutColorAlphaSIMD(&p, 0xFEFFFFFF, 1);
    EXPECT_EQ(p.all, 0x12345678u);
    pixelPutColorAlphaSIMD(&p, 0x00FFFFFF, 255);
    EXPECT_EQ(p.all, 0x12345678u);
    // Here the product is 65025, so the colour is copied, yet the top byte stays 0x12: the
    // colour's alpha acts as opacity and is not stored.
    pixelPutColorAlphaSIMD(&p, 0xFFABCDEF, 255);
    EXPECT_EQ(p.all, 0x12ABCDEFu);
}

TEST(StorePixel32, StoresAllFourBytes) {
    sBGRA p;
    p.all = 0x11223344;
    // Opacity 0 does not hold the store back, and unlike the blending puts this one replaces the
    // alpha byte too.
    storePixel32(&p, 0xAABBCCDD, 0);
    EXPECT_EQ(p.all, 0xAABBCCDDu);
}

TEST(PutTables, MatchTheirRulesAtEveryOpacity) {
    struct Case {
        const char* name;
        fptrPixelPut4core put;
        // A plain function pointer, so the lambdas below cannot capture and take the opacity as a
        // third argument.
        uint32_t (*rule)(uint32_t d, uint32_t s, uint32_t a);
    };
    // The rounding order is part of each rule. Multiply first fades the colour towards white, then
    // scales: d = 200, s = 100, a = 128 gives 255 - 77 = 178, then 200 * 178 / 255 = 139. Subtract
    // works in signed int because an unsigned difference below zero would wrap to a huge value.
    const Case cases[] = {
        {"putMulTable", putMulTable,
         [](uint32_t d, uint32_t s, uint32_t a) { return d * (255 - (255 - s) * a / 255) / 255; }},
        {"putAddTable", putAddTable,
         [](uint32_t d, uint32_t s, uint32_t a) { return std::min<uint32_t>(255, d + a * s / 255); }},
        {"putSubTable", putSubTable,
         [](uint32_t d, uint32_t s, uint32_t a) {
             const int r = static_cast<int>(d) - static_cast<int>(a * s / 255);
             return static_cast<uint32_t>(r < 0 ? 0 : r);
         }},
    };
    for (const Case& c : cases) {
        for (uint32_t a = 0; a < 256; ++a) {
            const auto rule = [&c, a](uint32_t d, uint32_t s) { return c.rule(d, s, a); };
            ASSERT_EQ(checkAllPairs(c.put, a, rule), "") << c.name;
        }
    }
}

TEST(PutTables, SaturateAndKeepAlpha) {
    struct Case {
        const char* what;
        fptrPixelPut4core put;
        uint32_t dst, col, a, expected;
    };
    // In the first row red is 200 + 255 and green 200 + 200, both held at 255, while blue is 100 +
    // 100 = 200, or 0xC8, and shows that a sum in range is not clamped.
    const Case cases[] = {
        {"add saturates at 255", putAddTable, 0x40C8C864, 0x00FFC864, 255, 0x40FFFFC8},
        {"sub saturates at 0", putSubTable, 0x40643200, 0x00FFC864, 255, 0x40000000},
        {"add at opacity 0 keeps", putAddTable, 0x40C8C864, 0x00FFFFFF, 0, 0x40C8C864},
        {"mul by white keeps", putMulTable, 0x40C8C864, 0x00FFFFFF, 255, 0x40C8C864},
        {"mul by black clears", putMulTable, 0x40C8C864, 0xFF000000, 255, 0x40000000},
        {"mul at opacity 0 keeps", putMulTable, 0x40C8C864, 0xFF000000, 0, 0x40C8C864},
    };
    for (const Case& c : cases) {
        sBGRA p;
        p.all = c.dst;
        c.put(&p, c.col, c.a);
        EXPECT_EQ(p.all, c.expected) << c.what;
    }
}

TEST(PutTables, OnlyTheLowByteOfTheOpacityCounts) {
    // The opacity indexes the tables; larger values must not reach past them.
    for (fptrPixelPut4core put : {&putMulTable, &putAddTable, &putSubTable}) {
        // These reduce to 100, 255 and 128.
        for (uint32_t a : {256u + 100u, 0xFFFFFFFFu, 0x12345680u}) {
            sBGRA p1, p2;
            p1.all = p2.all = 0x40806020;
            put(&p1, 0x00C0A0E0, a);
            put(&p2, 0x00C0A0E0, a & 0xFF);
            EXPECT_EQ(p1.all, p2.all) << "a " << a;
        }
    }
}

TEST(BytePuts, MatchTheirRules) {
    struct Case {
        const char* name;
        fptrMixPixel1 put;
        uint32_t (*rule)(uint32_t d, uint32_t a);
    };
    // No clamp is needed, since none of the rules can exceed 255 for byte operands. mulByte rounds
    // down: 200 * 128 / 255 is 100.
    const Case cases[] = {
        {"storeByte", storeByte, [](uint32_t, uint32_t a) { return a; }},
        {"maxByte", maxByte, [](uint32_t d, uint32_t a) { return std::max(d, a); }},
        {"mulByte", mulByte, [](uint32_t d, uint32_t a) { return d * a / 255; }},
    };
    for (const Case& c : cases) {
        for (uint32_t d = 0; d < 256; ++d) {
            for (uint32_t a = 0; a < 256; ++a) {
                uint8_t b = static_cast<uint8_t>(d);
                c.put(&b, static_cast<uint8_t>(a));
                ASSERT_EQ(b, c.rule(d, a)) << c.name << " d " << d << " a " << a;
            }
        }
    }
}

TEST(BytePuts, MulByteIsZeroWhenEitherOperandIs) {
    for (uint32_t v = 0; v < 256; ++v) {
        uint8_t b = static_cast<uint8_t>(v);
        mulByte(&b, 0);
        EXPECT_EQ(b, 0);
        // Swaps the roles, so that zero is now the stored byte and v the factor.
        b = 0;
        mulByte(&b, static_cast<uint8_t>(v));
        EXPECT_EQ(b, 0);
    }
}

} // namespace
