/*
 * Runs the colour conversions over exhaustive or dense input sweeps and compares each result with
 * one from the ref functions in the unnamed namespace. A sweep feeds the same input to both sides,
 * counts mismatches in local counters and asserts on the counters after the loop, so a broken
 * formula gives one total rather than millions of messages. Short example tables pin known values,
 * and round trips bound how much a conversion there and back may lose. The tests share no mutable
 * state with each other, so they can run in any order; only the threaded test shares counters,
 * between its own two threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "image/colorSpace.h"

// Each conversion is checked against a second, plain transcription of its
// formulas below (64-bit or long double arithmetic, no shared helpers), over
// every 24-bit colour or a dense grid of the other space.

namespace {

// round(a / b * 65536), ties to even.
int32_t refFixDiv(int64_t a, int64_t b) {
    // The long double keeps the quotient precise enough for the final rounding to decide the last
    // bit: 1 / 3 gives 21845.33 and so 21845. b must not be zero, which is why the callers return
    // for greys and black before they divide.
    return static_cast<int32_t>(std::nearbyintl(static_cast<long double>(a) * 65536.0L / b));
}
int64_t refFixMul(int64_t a, int64_t b) {
    // The shift rounds toward minus infinity where a division would round toward zero, so a
    // product of -1 stays -1 instead of becoming 0. That matters for the negative differences
    // passed in.
    return (a * b) >> 16;
}

template <class F> void forEachRGB(F&& f) {
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) f(r, g, b);
}
// Every red and green, blue in steps (255 always included): for the
// conversions whose reference is slow under the sanitizers.
template <class F> void forEachRGBGrid(int stepB, F&& f) {
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g) {
            // The loop stops short of 255 so that the call after it visits 255 exactly once,
            // whatever the step. With a step of 3 it covers 0, 3, ... 252 and then 255, which is
            // 86 blues for each red and green pair.
            for (int b = 0; b < 255; b += stepB) f(r, g, b);
            f(r, g, 255);
        }
}

int maxDiff3(int a0, int a1, int a2, int b0, int b1, int b2) {
    return std::max({std::abs(a0 - b0), std::abs(a1 - b1), std::abs(a2 - b2)});
}

// ---- integer HSL ----

sHSL refRgbToHSL(int64_t R, int64_t G, int64_t B) {
    // Maps a byte to 16.16 so that 255 lands exactly on 1.0: 255 * 32897 / 128 is 65536.99,
    // truncated to 65536.
    const int64_t r = R * 32897 / 128, g = G * 32897 / 128, b = B * 32897 / 128;
    const int64_t mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    // Greys leave here because d divides the hue below. Black and white leave too, and they are
    // the only colours that would make one of the saturation denominators zero.
    if (d == 0) return {0, int32_t(mx * 255 / 65536), 0};
    int64_t h;
    // Red is tested first, so it wins ties: yellow takes this branch and gets 60, where the green
    // branch would also have to reach 60 from the other side.
    if (r == mx)
        h = (g - b) * 60 / d;
    else if (g != mx)
        h = (r - g) * 60 / d + 240;
    else
        h = (b - r) * 60 / d + 120;
    // Only the red branch can go negative. Magenta gives -60 and becomes 300, while a fraction of
    // a degree below zero has already truncated to 0, so 360 is never returned.
    if (h < 0) h += 360;
    const int64_t l = (mx + mn) * 255 / 131072;
    // The test uses the truncated byte lightness, not the exact sum. Pure red has l = 65536 * 255
    // / 131072 = 127 and so divides by mx + mn, giving a saturation of 255.
    const int64_t s = l < 128 ? d * 255 / (mx + mn) : d * 255 / (131072 - mx - mn);
    return {int32_t(h), int32_t(l), int32_t(s)};
}

// false when the hue's sector is 6 or more (nothing written).
bool refHslToRGB(int64_t h, int64_t L, int64_t S, int& R, int& G, int& B) {
    // Tested before the sector, so a grey is written for any hue, even one that would be rejected
    // below.
    if (S == 0) {
        R = G = B = int(L);
        return true;
    }
    // C is the spread between the largest and smallest channel, centred on L. For L = 100 and S =
    // 200 it is 40000 / 255 = 156, so the channels run from 22 to 178.
    const int64_t C = (2 * S * std::min(L, 255 - L)) / 255;
    const int64_t mn = L - C / 2, mx = mn + C;
    // 1092 / 65536 stands in for 1 / 60 and is slightly small, so sector borders come late: hue 60
    // is still sector 0 with f = 65520, and 360 gives 393120, still sector 5. Hue 361 gives 394212
    // and is the first in sector 6. Callers pass hues of 0 or more.
    const int64_t k = (h * 1092) / 65536, f = (h * 1092) % 65536;
    // The middle channel climbs from L - C / 2 at f = 0 through L at f = 32768 towards the
    // maximum; down is its mirror image for the sectors where that channel falls.
    const int64_t up = (L * 65536 + (f - 32768) * C) / 65536;
    const int64_t down = (L * 65536 - (f - 32768) * C) / 65536;
    // One row per sector, in R, G, B order. The sector is checked before the table is indexed.
    const int64_t rows[6][3] = {{mx, up, mn},   {down, mx, mn}, {mn, mx, up},
                                {mn, down, mx}, {up, mn, mx},   {mx, mn, down}};
    if (k > 5) return false;
    R = int(rows[k][0]), G = int(rows[k][1]), B = int(rows[k][2]);
    return true;
}

// ---- 16.16 HSL ----

sHSLFixed refRgbToHSLFixed(int R, int G, int B, bool twin) {
    // Equal channels would make d zero below. The grey level is stored exactly, as the byte in the
    // upper 16 bits, without passing through the lossy scaling.
    if (R == G && G == B) return {0, R * 65536, 0};
    // The two scalings agree at 0 and 255 but can differ by one between them: byte 128 becomes
    // 32897 with twin set and 32896 without it. Each library function must therefore be compared
    // with its own variant.
    auto frac = [twin](int64_t c) { return twin ? (c * 32897) / 128 : c * 65536 / 255; };
    const int64_t r = frac(R), g = frac(G), b = frac(B);
    const int64_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const int64_t sum = mx + mn, l = sum / 2, d = mx - mn;
    // Beyond half lightness the possible spread shrinks towards white, so the divisor switches to
    // the distance from white. Neither divisor can be zero, since black and white have already
    // returned.
    const int64_t s = refFixDiv(d, l > 32768 ? 131072 - sum : sum);
    int64_t h;
    if (R >= G && R >= B)
        h = refFixDiv(g - b, d);
    else if (G >= B)
        h = refFixDiv(b - r, d) + 2 * 65536;
    else
        h = refFixDiv(r - g, d) + 4 * 65536;
    // The multiplication comes after the rounded division, so its rounding error is scaled by 60
    // as well; swapping the two steps would change the low bits. Cyan has a quotient of 1.0, plus
    // 2.0 for the green sector, and ends at 180 degrees.
    h *= 60;
    if (h < 0) h += 360 * 65536;
    // Lightness and saturation go from a full scale of 65536 to one of 0xFF0000, so their upper 16
    // bits hold a byte value.
    return {int32_t(h), int32_t(l * 255), int32_t(s * 255)};
}

int refHslChannel(int64_t h, int64_t m1, int64_t m2) {
    // A hue of exactly one turn is left as it is. It then falls into the last branch and yields
    // m1, the same value as hue 0.
    const int64_t turn = 360 * 65536;
    while (h > turn) h -= turn;
    while (h < 0) h += turn;
    int64_t v;
    // The channel follows a trapezoid around the circle: it rises from m1 to m2 over the first 60
    // degrees, holds m2 up to 180, falls back by 240 and stays at m1. At 30 degrees it is halfway
    // between the two.
    if (h < 60 * 65536)
        v = m1 + refFixMul(m2 - m1, h) / 60;
    else if (h < 180 * 65536)
        v = m2;
    else if (h < 240 * 65536)
        v = m1 + refFixMul(m2 - m1, 240 * 65536 - h) / 60;
    else
        v = m1;
    return int(((v * 255) >> 16) & 0xFF);
}

void refHslFixedToRGB(const sHSLFixed& c, bool twin, int out[3]) {
    if (c.s == 0) {
        out[0] = out[1] = out[2] = (c.l >> 16) & 0xFF;
        return;
    }
    int64_t l, s, m2, h = c.h;
    if (!twin) {
        // Division by 255 brings both values back to a full scale of 65536, since 0xFF0000 / 255
        // is exactly 65536.
        l = c.l / 255, s = c.s / 255;
        m2 = l <= 32768 ? refFixMul(l, 65536 + s) : l + s - refFixMul(l, s);
    } else {
        // A multiply and shift replaces the division by 255, and the full value still comes out at
        // 65536. The product needs about 40 bits, hence the widening before the multiplication.
        l = (int64_t(c.l) * 32897) >> 23, s = (int64_t(c.s) * 32897) >> 23;
        m2 = l < 32769 ? (l * (s + 65536)) >> 16 : l + s - ((l * s) >> 16);
        while (h >= 360 * 65536) h -= 360 * 65536;
        while (h < 0) h += 360 * 65536;
    }
    // m1 and m2 lie symmetrically around the lightness. At half lightness and full saturation m2
    // is 65536 and m1 is 0, the widest possible spread.
    const int64_t m1 = 2 * l - m2;
    // The channels read the same curve a third of a turn apart. For hue 0 red looks at 120 degrees
    // and gets m2, green looks at 0 and blue at -120, which wraps to 240, and both get m1.
    out[0] = refHslChannel(h + 120 * 65536, m1, m2);
    out[1] = refHslChannel(h, m1, m2);
    out[2] = refHslChannel(h - 120 * 65536, m1, m2);
}

// ---- 16.16 HSV and CMYK ----

sHSVFixed refRgbToHSV(int R, int G, int B) {
    const int mx = std::max({R, G, B}), mn = std::min({R, G, B});
    sHSVFixed o{0, 0, mx * 65536};
    // Black has no saturation or hue, and mx is the divisor on the next line.
    if (mx == 0) return o;
    // The quotient is truncated before it is scaled by 255, so the result is a multiple of 255.
    // Doing the multiplication first would keep more bits and no longer match.
    o.s = int32_t((int64_t(mx - mn) * 65536 / mx) * 255);
    if (o.s == 0) return o;
    const int64_t d = int64_t(mx - mn) * 65536;
    // Each value is the channel's distance from the maximum as a share of the spread: 0 for the
    // largest channel, 65536 for the smallest. Their differences give the position inside the
    // sector.
    const int64_t rc = refFixDiv(int64_t(mx - R) * 65536, d), gc = refFixDiv(int64_t(mx - G) * 65536, d),
                  bc = refFixDiv(int64_t(mx - B) * 65536, d);
    int64_t h;
    if (R == mx)
        h = bc - gc;
    else if (G == mx)
        h = 2 * 65536 + rc - bc;
    else
        h = 4 * 65536 + gc - rc;
    h *= 60;
    if (h < 0) h += 360 * 65536;
    o.h = int32_t(h);
    return o;
}

void refHsvToRGB(const sHSVFixed& c, int out[3]) {
    if (c.s == 0) {
        out[0] = out[1] = out[2] = (c.v >> 16) & 0xFF;
        return;
    }
    int64_t h = c.h;
    // Just one turn is added, so hues below -360 degrees are outside what this reference accepts;
    // the sector index would be negative. Large positive hues are brought down by the loop.
    if (h < 0) h += 360 * 65536;
    while (h >= 360 * 65536) h -= 360 * 65536;
    const int64_t sixty = 60 * 65536;
    // k is the sector and f the 16.16 position within it: 90 degrees gives k = 1 and f = 32768.
    const int64_t k = h / sixty, f = ((h - k * sixty) << 16) / sixty;
    const int64_t V = c.v, S = c.s, one = 0xFF0000;
    // p is the smallest channel, q the one falling across the sector and t the one rising. At full
    // saturation and value, 90 degrees gives p = 0 and q = 0x7F8000, so the colour is 127, 255, 0.
    const int64_t p = V * (one - S) / one;
    const int64_t q = V * (one - refFixMul(f, S)) / one;
    const int64_t t = V * (one - refFixMul(65536 - f, S)) / one;
    const int64_t rows[6][3] = {{V, t, p}, {q, V, p}, {p, V, t}, {p, q, V}, {t, p, V}, {V, p, q}};
    for (int i = 0; i < 3; ++i) out[i] = int((rows[k][i] >> 16) & 0xFF);
}

void refCmykToRGB(const sCMYKFixed& c, int out[3]) {
    const int64_t one = 0xFF0000;
    // w is the share of light that black lets through, in 16.16: 65536 without black, 0 at full
    // black, whatever the other inks hold.
    const int64_t w = refFixDiv(one - c.k, one);
    const int64_t inks[3] = {c.c, c.m, c.y};
    // Adding 32768 rounds to the nearest byte instead of truncating. With k at 0x7F8000 and no
    // other ink, w is 32768, the product is 0x7F8000, and the sum 0x800000 gives 128 rather than
    // 127.
    for (int i = 0; i < 3; ++i) out[i] = int(std::min(one, refFixMul(one - inks[i], w) + 32768) >> 16);
}

// ---- hue, chroma, luma (single precision, channel values before rounding) ----

void refHcy(int hue, int chroma, int luma, float out[3] /* R, G, B */) {
    if (chroma == 0) {
        out[0] = out[1] = out[2] = float(luma) / 255.0f;
        return;
    }
    // The weights add up to 1, so adding the same amount to all three channels raises the luma by
    // exactly that amount. The correction with m below relies on this, and oneMinusMax is 1 minus
    // the weight of the largest channel.
    const float wR = 0.2989f, wG = 0.5866f, wB = 0.1145f;
    float c = float(chroma) / 255.0f, y = float(luma) / 255.0f;
    int k = hue / 60;
    // x is the middle channel's share of the chroma, a triangle wave over 120 degrees: 0 at hue 0,
    // 1 at 60, 0.5 at 90 and 0 again at 120.
    float x = 1.0f - std::fabs(float(hue % 120) / 60.0f - 1.0f);
    // The pointers record which channel is largest, middle and smallest in the sector, so the luma
    // formulas below need to be written only once.
    float *pMax, *pMid, *pMin, wMax, wMid, oneMinusMax;
    float& R = out[0];
    float& G = out[1];
    float& B = out[2];
    switch (k) {
    case 0:
        pMax = &R, pMid = &G, pMin = &B, wMax = wR, wMid = wG, oneMinusMax = 0.7011f;
        break;
    case 1:
        pMax = &G, pMid = &R, pMin = &B, wMax = wG, wMid = wR, oneMinusMax = 0.4134f;
        break;
    case 2:
        pMax = &G, pMid = &B, pMin = &R, wMax = wG, wMid = wB, oneMinusMax = 0.4134f;
        break;
    case 3:
        pMax = &B, pMid = &G, pMin = &R, wMax = wB, wMid = wG, oneMinusMax = 0.8855f;
        break;
    case 4:
        pMax = &B, pMid = &R, pMin = &G, wMax = wB, wMid = wR, oneMinusMax = 0.8855f;
        break;
    default:
        pMax = &R, pMid = &B, pMin = &G, wMax = wR, wMid = wB, oneMinusMax = 0.7011f;
        break;
    }
    // m is what must be added to every channel to lift the colour from its own luma to the
    // requested one.
    float m = y - (wMax * c + wMid * x * c);
    if (m < 0.0f) {
        // The colour is too bright for the luma even with its smallest channel at 0, so chroma is
        // reduced until the luma fits. At hue 0 with c = 1 and y = 0.2, m is -0.0989 and c1
        // becomes about 0.669, and 0.2989 * 0.669 is 0.2 again.
        float c1 = c + m / (wMax + wMid * x);
        *pMax = c1, *pMid = x * c1, *pMin = 0.0f;
    } else {
        *pMax = c + m, *pMid = x * c + m, *pMin = m;
        if (*pMax > 1.0f) {
            // The largest channel would pass 1, so chroma is cut until it lands on 1 with the luma
            // kept. At hue 0 with y = 0.8, c2 is 0.2 / 0.7011 = 0.285 and m2 is 0.715, which add
            // up to 1. The divisor is never below the smallest weight, about 0.1145.
            float c2 = (1.0f - y) / (oneMinusMax - wMid * x);
            float m2 = y - (wMax + wMid * x) * c2;
            *pMax = c2 + m2, *pMid = x * c2 + m2, *pMin = m2;
        }
    }
}

} // namespace

// ---- records and simple helpers ----

TEST(ColorRecords, ByteOrderAndSizes) {
    sRGBA c{};
    // R must be the lowest byte of the packed value and A the highest, which ties this expectation
    // to little-endian storage.
    c.all = 0x44332211u;
    EXPECT_EQ(c.R, 0x11);
    EXPECT_EQ(c.G, 0x22);
    EXPECT_EQ(c.B, 0x33);
    EXPECT_EQ(c.A, 0x44);
    sBGR p[2] = {{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(p)[3], 4); // packed, three bytes a pixel
    EXPECT_EQ(sizeof(sdRGBA), 16u);
    EXPECT_EQ(sizeof(sfRGBA), 16u);
}

// The largest possible result is 195075, from black to white, and a difference in the top byte
// alone counts as none.
TEST(ColorDistanceSq, IgnoresAlphaAndSumsSquares) {
    EXPECT_EQ(colorDistanceSq(0x12345678u, 0xFF345678u), 0);
    EXPECT_EQ(colorDistanceSq(0x00FFFFFFu, 0xAA000000u), 3 * 255 * 255);
    EXPECT_EQ(colorDistanceSq(0x00010203u, 0x00040000u), 3 * 3 + 2 * 2 + 3 * 3);
}

TEST(Luminance, WeightsOfRedGreenBlue) {
    const std::array<int, 3> colours[] = {
        {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {17, 200, 93}};
    for (auto [r, g, b] : colours) {
        // The three weights add up to 65536, so white comes out as exactly 255 despite the
        // truncating shift.
        const int want = (19595 * r + 38469 * g + 7472 * b) >> 16;
        EXPECT_EQ(lumaOf(r, g, b), want);
        const sBGR p3{uint8_t(b), uint8_t(g), uint8_t(r)};
        sBGRA p4{};
        // The alpha of 9 would show up in the result if it leaked into the sum.
        p4.B = uint8_t(b), p4.G = uint8_t(g), p4.R = uint8_t(r), p4.A = 9;
        EXPECT_EQ(luminance(&p3), want);
        EXPECT_EQ(luminance(&p4), want);
    }
    EXPECT_EQ(lumaOf(255, 255, 255), 255);
}

// ---- integer HSL ----

TEST(RgbToHSL, Examples) {
    struct Case {
        int r, g, b;
        sHSL want;
    };
    for (const Case& c : {Case{255, 255, 255, {0, 255, 0}}, Case{255, 0, 0, {0, 127, 255}},
                          Case{0, 0, 0, {0, 0, 0}}, Case{0, 255, 0, {120, 127, 255}},
                          Case{0, 0, 255, {240, 127, 255}}, Case{255, 0, 255, {300, 127, 255}}}) {
        // No valid result is negative, so a field the conversion forgets to write cannot pass as a
        // correct 0.
        sHSL h{-1, -1, -1};
        rgbToHSL(sBGR{uint8_t(c.b), uint8_t(c.g), uint8_t(c.r)}, h);
        EXPECT_EQ(h.h, c.want.h) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(h.l, c.want.l) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(h.s, c.want.s) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(RgbToHSL, EveryColourMatchesFormulasAndComesBackClose) {
    int64_t bad = 0, far = 0;
    forEachRGB([&](int r, int g, int b) {
        sHSL h;
        const sBGR px{uint8_t(b), uint8_t(g), uint8_t(r)};
        rgbToHSL(px, h);
        const sHSL w = refRgbToHSL(r, g, b);
        if (h.h != w.h || h.l != w.l || h.s != w.s) ++bad;
        EXPECT_TRUE(h.h >= 0 && h.h < 360 && h.l >= 0 && h.l <= 255 && h.s >= 0 && h.s <= 255);
        // Whole degrees and the shifts lose a little: a few units plus what
        // about a degree and a half of hue moves the middle channel.
        sBGR back{};
        hslToRGB(h, back);
        const int chroma = std::max({r, g, b}) - std::min({r, g, b});
        // The allowance grows with chroma, from 3 units for greys to 9 at a chroma of 255.
        if (maxDiff3(back.R, back.G, back.B, r, g, b) > 3 + chroma / 42.5) ++far;
    });
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(far, 0);
}

// Hues such as 1000 and -5 write nothing for a coloured input, so this pins that zero saturation
// is handled before the hue is looked at.
TEST(HslToRGB, GreyWhateverTheHue) {
    for (int hue : {0, 59, 200, 359, 360, 1000, -5}) {
        for (int l : {0, 1, 128, 255}) {
            sBGR c{};
            hslToRGB(sHSL{hue, l, 0}, c);
            EXPECT_EQ(c.R, l);
            EXPECT_EQ(c.G, l);
            EXPECT_EQ(c.B, l);
        }
    }
}

TEST(HslToRGB, MatchesFormulasOverAllInputs) {
    int64_t bad = 0, written = 0;
    // The range runs past 360 on purpose: 361 and 362 fall in sector 6, where both sides must
    // agree that nothing is written.
    for (int h = 0; h <= 362; ++h)
        for (int l = 0; l < 256; ++l)
            for (int s = 0; s < 256; ++s) {
                // Recognisable starting bytes let the else branch detect a write that should not
                // have happened.
                sBGR c{7, 8, 9};
                hslToRGB(sHSL{h, l, s}, c);
                int R, G, B;
                if (refHslToRGB(h, l, s, R, G, B)) {
                    ++written;
                    if (c.R != R || c.G != G || c.B != B) ++bad;
                } else if (c.B != 7 || c.G != 8 || c.R != 9) {
                    ++bad;
                }
            }
    EXPECT_EQ(bad, 0);
    // Guards against an empty success, where the reference rejects every hue and no colour is ever
    // compared.
    EXPECT_GT(written, 0);
}

TEST(HslToRGB, SectorSixAndNegativeHuesWriteNothing) {
    for (int hue : {361, 400, 1000, -1, -360}) {
        sBGR c{1, 2, 3};
        hslToRGB(sHSL{hue, 100, 200}, c);
        EXPECT_EQ(c.B, 1) << hue;
        EXPECT_EQ(c.G, 2) << hue;
        EXPECT_EQ(c.R, 3) << hue;
    }
}

// ---- 16.16 HSL ----

TEST(RgbToHSLFixed, BothScalingsMatchFormulasOverADenseGrid) {
    int64_t bad = 0, badTwin = 0, badColor = 0;
    forEachRGBGrid(3, [&](int r, int g, int b) {
        const uint8_t rgb[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
        sHSLFixed a, t, c;
        rgbBytesToHSLFixed(rgb, a);
        rgbToHSLFixed(rgb, t);
        // The packed form has red in bits 16 to 23 and blue lowest. Its top byte is set to a
        // non-zero value that must not influence the result, which has to equal that of
        // rgbBytesToHSLFixed.
        colorToHSLFixed(uint32_t(0xAB000000u | (r << 16) | (g << 8) | b), c);
        const sHSLFixed wa = refRgbToHSLFixed(r, g, b, false), wt = refRgbToHSLFixed(r, g, b, true);
        if (a.h != wa.h || a.l != wa.l || a.s != wa.s) ++bad;
        if (t.h != wt.h || t.l != wt.l || t.s != wt.s) ++badTwin;
        if (c.h != a.h || c.l != a.l || c.s != a.s) ++badColor;
    });
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(badTwin, 0);
    EXPECT_EQ(badColor, 0);
}

TEST(RgbToHSLFixed, Examples) {
    const uint8_t red[3] = {255, 0, 0}, grey[3] = {77, 77, 77}, cyan[3] = {0, 255, 255};
    sHSLFixed h;
    rgbBytesToHSLFixed(red, h);
    EXPECT_EQ(h.h, 0);
    EXPECT_EQ(h.l, 32768 * 255);
    EXPECT_EQ(h.s, 0xFF0000);
    rgbToHSLFixed(grey, h);
    EXPECT_EQ(h.h, 0);
    EXPECT_EQ(h.l, 77 << 16);
    EXPECT_EQ(h.s, 0);
    rgbToHSLFixed(cyan, h);
    EXPECT_EQ(h.h, 180 << 16);
}

TEST(HslFixedToRGB, BothScalingsMatchFormulasOverAGrid) {
    // Hues well outside one turn, negative ones and exact multiples of a turn
    // take the wrapping paths; lightness and saturation run over every byte
    // value and some values in between.
    std::vector<int32_t> hues;
    // The step is not a whole number of degrees, so the low 16 bits of the hue vary too. At 800
    // degrees the value is about 52 million and fits in 32 bits.
    for (int64_t h = -800LL * 65536; h <= 800LL * 65536; h += 65536LL * 7 + 12345) hues.push_back(int32_t(h));
    for (int turns = -2; turns <= 2; ++turns)
        for (int deg : {0, 60, 120, 180, 240}) hues.push_back((turns * 360 + deg) * 65536);
    int64_t bad = 0, badTwin = 0;
    for (int32_t h : hues)
        for (int32_t l = 0; l <= 0xFF0000; l += 0xFF0000 / 255 + 4099)
            for (int32_t s = 0; s <= 0xFF0000; s += 0xFF0000 / 85 + 77) {
                const sHSLFixed c{h, l, s};
                uint8_t a[3], t[3];
                int wa[3], wt[3];
                hslFixedToRGBBytes(c, a);
                hslToRGBFixed(c, t);
                refHslFixedToRGB(c, false, wa);
                refHslFixedToRGB(c, true, wt);
                if (a[0] != wa[0] || a[1] != wa[1] || a[2] != wa[2]) ++bad;
                if (t[0] != wt[0] || t[1] != wt[1] || t[2] != wt[2]) ++badTwin;
            }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(badTwin, 0);
}

TEST(HslFixedToRGB, ColoursComeBackWithinOne) {
    int64_t far = 0, farTwin = 0, farColor = 0;
    forEachRGBGrid(3, [&](int r, int g, int b) {
        const uint8_t rgb[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
        sHSLFixed h;
        uint8_t o[3];
        rgbBytesToHSLFixed(rgb, h);
        hslFixedToRGBBytes(h, o);
        if (maxDiff3(o[0], o[1], o[2], r, g, b) > 1) ++far;
        sBGRA px{};
        px.all = 0x5A000000u;
        hslFixedToColor(h, &px);
        // This compares with the bytes of hslFixedToRGBBytes and must run before h and o are
        // reused for the other scaling below. The alpha set beforehand has to survive.
        if (px.R != o[0] || px.G != o[1] || px.B != o[2] || px.A != 0x5A) ++farColor;
        rgbToHSLFixed(rgb, h);
        hslToRGBFixed(h, o);
        if (maxDiff3(o[0], o[1], o[2], r, g, b) > 1) ++farTwin;
    });
    EXPECT_EQ(far, 0);
    EXPECT_EQ(farTwin, 0);
    EXPECT_EQ(farColor, 0);
}

TEST(HslFixedToRGB, GreyAndPrimaries) {
    uint8_t o[3];
    hslToRGBFixed(sHSLFixed{123 << 16, 200 << 16, 0}, o);
    EXPECT_EQ(o[0], 200);
    EXPECT_EQ(o[1], 200);
    EXPECT_EQ(o[2], 200);
    // Full saturation, half lightness: the pure hues (within the one unit
    // lost by the truncating scale).
    const std::array<int, 4> pure[] = {{0, 255, 0, 0}, {120, 0, 255, 0}, {240, 0, 0, 255}, {360, 255, 0, 0}};
    for (auto [deg, r, g, b] : pure) {
        hslFixedToRGBBytes(sHSLFixed{deg << 16, 0x7F8000, 0xFF0000}, o);
        EXPECT_LE(maxDiff3(o[0], o[1], o[2], r, g, b), 1) << deg;
        hslToRGBFixed(sHSLFixed{deg << 16, 0x7F8000, 0xFF0000}, o);
        EXPECT_LE(maxDiff3(o[0], o[1], o[2], r, g, b), 1) << deg;
    }
}

// ---- 16.16 HSV ----

TEST(RgbToHSVFixed, Examples) {
    struct Case {
        uint8_t r, g, b;
        int32_t h, s, v;
    };
    for (const Case& c :
         {Case{0, 0, 0, 0, 0, 0}, Case{90, 90, 90, 0, 0, 90 << 16}, Case{255, 0, 0, 0, 0xFF0000, 0xFF0000},
          Case{0, 255, 0, 120 << 16, 0xFF0000, 0xFF0000}, Case{0, 0, 255, 240 << 16, 0xFF0000, 0xFF0000},
          Case{255, 255, 0, 60 << 16, 0xFF0000, 0xFF0000}, // red wins the tie
          Case{255, 0, 255, 300 << 16, 0xFF0000, 0xFF0000},
          Case{0, 255, 255, 180 << 16, 0xFF0000, 0xFF0000}}) {
        const uint8_t rgb[3] = {c.r, c.g, c.b};
        sHSVFixed h{-1, -1, -1};
        rgbToHSVFixed(rgb, h);
        EXPECT_EQ(h.h, c.h) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(h.s, c.s) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(h.v, c.v) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(RgbToHSVFixed, MatchesFormulasAndComesBackWithinOne) {
    int64_t bad = 0, far = 0, valueLost = 0;
    forEachRGBGrid(3, [&](int r, int g, int b) {
        const uint8_t rgb[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
        sHSVFixed h;
        rgbToHSVFixed(rgb, h);
        const sHSVFixed w = refRgbToHSV(r, g, b);
        if (h.h != w.h || h.s != w.s || h.v != w.v) ++bad;
        uint8_t o[3];
        hsvToRGBFixed(h, o);
        if (maxDiff3(o[0], o[1], o[2], r, g, b) > 1) ++far;
        // The value field carries the largest channel unscaled in its upper bits, so that channel
        // must return exactly, without the one unit allowed to the others.
        if (std::max({o[0], o[1], o[2]}) != std::max({r, g, b})) ++valueLost;
    });
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(far, 0);
    EXPECT_EQ(valueLost, 0);
}

TEST(HsvToRGBFixed, MatchesFormulasOverAGrid) {
    int64_t bad = 0;
    // The sweep begins at exactly minus one turn, the lowest hue that a single added turn can
    // bring back into range, and goes beyond three turns on the positive side.
    for (int64_t h = -360LL * 65536; h < 1100LL * 65536; h += 65536LL * 3 + 4567)
        for (int32_t s = 0; s <= 0xFF0000; s += 0xFF0000 / 51 + 313)
            for (int32_t v = 0; v <= 0xFF0000; v += 0xFF0000 / 51 + 97) {
                const sHSVFixed c{int32_t(h), s, v};
                uint8_t o[3];
                int w[3];
                hsvToRGBFixed(c, o);
                refHsvToRGB(c, w);
                if (o[0] != w[0] || o[1] != w[1] || o[2] != w[2]) ++bad;
            }
    EXPECT_EQ(bad, 0);
}

TEST(HsvToRGBFixed, HueWrapsAndGreyIgnoresIt) {
    const sHSVFixed base{300 << 16, 0xB00000, 0xE00000};
    uint8_t a[3], b[3];
    hsvToRGBFixed(base, a);
    // All three are 300 degrees after wrapping: -60 + 360, 660 - 360 and 1020 - 720.
    for (int32_t h : {-60 << 16, 660 << 16, 1020 << 16}) {
        hsvToRGBFixed(sHSVFixed{h, base.s, base.v}, b);
        EXPECT_EQ(std::vector<uint8_t>(a, a + 3), std::vector<uint8_t>(b, b + 3)) << (h >> 16);
    }
    hsvToRGBFixed(sHSVFixed{77 << 16, 0, 0x800000}, a);
    EXPECT_EQ(a[0], 128);
    EXPECT_EQ(a[1], 128);
    EXPECT_EQ(a[2], 128);
    hsvToRGBFixed(sHSVFixed{120 << 16, 0xFF0000, 0xFF0000}, a);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[1], 255);
    EXPECT_EQ(a[2], 0);
}

// The merge thread and the user-interface thread may both convert; each must
// get the results it would get alone.
TEST(HsvConversions, ConcurrentThreadsGetTheirOwnResults) {
    // Holds the input triples together with the results computed on one thread, which serve as the
    // expected values once two threads run.
    struct Job {
        std::vector<uint8_t> in;
        std::vector<sHSVFixed> hsv;
        std::vector<uint8_t> back;
    };
    auto makeJob = [](uint32_t seed) {
        Job j;
        for (int i = 0; i < 4096; ++i) {
            // Unsigned arithmetic wraps by definition, so each seed gives the same bytes in every
            // run and a failure can be repeated.
            seed = seed * 1664525u + 1013904223u;
            j.in.push_back(uint8_t(seed >> 24));
            j.in.push_back(uint8_t(seed >> 16));
            j.in.push_back(uint8_t(seed >> 8));
        }
        for (size_t i = 0; i < j.in.size(); i += 3) {
            sHSVFixed h;
            uint8_t o[3];
            rgbToHSVFixed(&j.in[i], h);
            hsvToRGBFixed(h, o);
            j.hsv.push_back(h);
            j.back.insert(j.back.end(), o, o + 3);
        }
        return j;
    };
    const Job jobs[2] = {makeJob(1), makeJob(0xC0FFEE)};
    std::atomic<int64_t> wrong{0};
    std::atomic<int> ready{0};
    auto run = [&](const Job& j) {
        ready.fetch_add(1);
        // Both threads wait here until the other has arrived. Without this the first could finish
        // before the second starts, and nothing would run concurrently.
        while (ready.load() < 2) {
        }
        for (int pass = 0; pass < 40; ++pass)
            for (size_t i = 0, n = 0; i < j.in.size(); i += 3, ++n) {
                sHSVFixed h;
                uint8_t o[3];
                rgbToHSVFixed(&j.in[i], h);
                // The stored HSV is used instead of the h just computed, so a fault in one
                // direction is not carried into the check of the other.
                hsvToRGBFixed(j.hsv[n], o);
                if (h.h != j.hsv[n].h || h.s != j.hsv[n].s || h.v != j.hsv[n].v || o[0] != j.back[i] ||
                    o[1] != j.back[i + 1] || o[2] != j.back[i + 2])
                    wrong.fetch_add(1);
            }
    };
    // The jobs are passed by reference and only read. They outlive the threads because both are
    // joined before the function returns.
    std::thread t0(run, std::cref(jobs[0])), t1(run, std::cref(jobs[1]));
    t0.join();
    t1.join();
    EXPECT_EQ(wrong.load(), 0);
}

// ---- CMYK ----

TEST(CmykToRGB, Examples) {
    struct Case {
        sCMYKFixed in;
        int r, g, b;
    };
    // Full black must give 0 with any mix of inks, and the last case separates rounding from
    // truncation, since 127.5 has to become 128.
    for (const Case& c : {Case{{0, 0, 0, 0}, 255, 255, 255}, Case{{0, 0, 0, 0xFF0000}, 0, 0, 0},
                          Case{{0x123456, 0xFF0000, 0x7F8000, 0xFF0000}, 0, 0, 0},
                          Case{{0xFF0000, 0, 0, 0}, 0, 255, 255}, Case{{0, 0, 0, 0x7F8000}, 128, 128, 128}}) {
        uint8_t o[3];
        cmykToRGB(c.in, o);
        EXPECT_EQ(o[0], c.r);
        EXPECT_EQ(o[1], c.g);
        EXPECT_EQ(o[2], c.b);
    }
}

TEST(CmykToRGB, MatchesFormulasOverAGrid) {
    int64_t bad = 0;
    std::vector<int32_t> steps;
    for (int32_t v = 0; v < 0xFF0000; v += 0xFF0000 / 40 + 1234) steps.push_back(v);
    // The uneven step never lands on the full value, so it is added by hand; full ink and full
    // black are the ends of the range.
    steps.push_back(0xFF0000);
    for (int32_t c : steps)
        for (int32_t m : steps)
            for (int32_t k : steps) {
                // Yellow runs opposite to cyan, so it varies over its whole range without a fourth
                // nested loop.
                const sCMYKFixed in{c, m, 0xFF0000 - c, k};
                uint8_t o[3];
                int w[3];
                cmykToRGB(in, o);
                refCmykToRGB(in, w);
                if (o[0] != w[0] || o[1] != w[1] || o[2] != w[2]) ++bad;
            }
    EXPECT_EQ(bad, 0);
}

// ---- hue, chroma, luma ----

TEST(HcyToRGB, EveryInputMatchesFormulasAndStaysInRange) {
    int64_t bad = 0, outOfRange = 0;
    for (int h = 0; h < 360; ++h)
        for (int c = 0; c < 256; ++c)
            for (int y = 0; y < 256; ++y) {
                uint8_t o[3];
                hcyToRGB(sHCY{h, c, y}, o);
                float f[3];
                refHcy(h, c, y, f);
                const int64_t R = Round(f[0] * 255.0f), G = Round(f[1] * 255.0f), B = Round(f[2] * 255.0f);
                // The range is checked on the wide values, because the narrowing to a byte on the
                // next line would turn 256 into 0 and hide an overshoot.
                if (std::min({R, G, B}) < 0 || std::max({R, G, B}) > 255) ++outOfRange;
                // hcyToRGB stores blue first, while the reference fills its array red first, so
                // the indices are crossed.
                if (o[0] != uint8_t(B) || o[1] != uint8_t(G) || o[2] != uint8_t(R)) ++bad;
            }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(outOfRange, 0);
}

TEST(HcyToRGB, KeepsTheLumaAndTheHue) {
    // Whatever the requested chroma, the result has (nearly) the requested luma:
    // an unreachable combination gives up chroma, not luma.
    int64_t lumaOff = 0, hueOff = 0;
    for (int h = 0; h < 360; h += 7)
        for (int c = 1; c < 256; c += 5)
            for (int y = 0; y < 256; y += 3) {
                uint8_t o[3];
                hcyToRGB(sHCY{h, c, y}, o);
                const int R = o[2], G = o[1], B = o[0];
                const double exact = 0.2989 * R + 0.5866 * G + 0.1145 * B;
                // Rounding moves each channel by at most half a unit and the weights add up to 1,
                // so rounding alone shifts the luma by no more than about 0.5.
                if (std::fabs(exact - y) > 1.0) ++lumaOff;
                // Where enough chroma survives, the hue is the requested one.
                const int mx = std::max({R, G, B}), mn = std::min({R, G, B});
                // With a small spread the byte rounding dominates the measured hue: one unit out
                // of 40 is already 1.5 degrees.
                if (mx - mn >= 40) {
                    double hue;
                    if (R == mx)
                        hue = 60.0 * (G - B) / (mx - mn);
                    else if (G == mx)
                        hue = 60.0 * (B - R) / (mx - mn) + 120;
                    else
                        hue = 60.0 * (R - G) / (mx - mn) + 240;
                    if (hue < 0) hue += 360;
                    double dh = std::fabs(hue - h);
                    // Takes the shorter way round the circle, so 359 and 1 are 2 degrees apart and
                    // not 358.
                    dh = std::min(dh, 360 - dh);
                    if (dh > 3.0) ++hueOff;
                }
            }
    EXPECT_EQ(lumaOff, 0);
    EXPECT_EQ(hueOff, 0);
}

TEST(HcyToRGB, ZeroChromaIsGreyAtTheLuma) {
    for (int y : {0, 1, 128, 255}) {
        uint8_t o[3];
        hcyToRGB(sHCY{200, 0, y}, o);
        EXPECT_EQ(o[0], y);
        EXPECT_EQ(o[1], y);
        EXPECT_EQ(o[2], y);
    }
}

// ---- byte order and rows ----

TEST(ByteOrder, SwapsFirstAndThirdBytes) {
    uint8_t src[3] = {1, 2, 3}, dst[3] = {};
    EXPECT_EQ(bgrToRGB(src, dst), dst);
    EXPECT_EQ(dst[0], 3);
    EXPECT_EQ(dst[1], 2);
    EXPECT_EQ(dst[2], 1);
    // With source and destination the same, both outer bytes must be read before either is
    // written, or one of them would be lost.
    EXPECT_EQ(rgbToBGR(dst, dst), dst); // in place
    EXPECT_EQ(dst[0], 1);
    EXPECT_EQ(dst[2], 3);
    EXPECT_EQ(rgbaToBGRA(0x11223344u), 0x11443322u);
    EXPECT_EQ(bgraToRGBA(0x11443322u), 0x11223344u);
    uint32_t c = 0xA0B0C0D0u;
    swapRBInPlace(&c);
    EXPECT_EQ(c, 0xA0D0C0B0u);
}

TEST(RowConversion, WidensAndNarrowsKeepingDestinationAlpha) {
    const sBGR src[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    sBGRA wide[4];
    // Each entry gets its own alpha, 0x11 to 0x44, so a copied or shifted alpha is noticed. The
    // fourth entry lies past the count and acts as a guard.
    for (int i = 0; i < 4; ++i) wide[i].all = 0x11000000u * uint32_t(i + 1) | 0xEEEEEEu;
    row24To32(wide, src, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(wide[i].B, src[i].B);
        EXPECT_EQ(wide[i].G, src[i].G);
        EXPECT_EQ(wide[i].R, src[i].R);
        EXPECT_EQ(wide[i].A, 0x11 * (i + 1));
    }
    EXPECT_EQ(wide[3].all, 0x44EEEEEEu); // past count: untouched
    sBGR narrow[4] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {42, 42, 42}};
    // The input is the row widened above, so this also proves that the round trip restores the
    // source pixels.
    row32To24(narrow, wide, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(narrow[i].B, src[i].B);
        EXPECT_EQ(narrow[i].G, src[i].G);
        EXPECT_EQ(narrow[i].R, src[i].R);
    }
    EXPECT_EQ(narrow[3].B, 42);
}

// ---- interpolation and fills ----

TEST(LerpColor, PerByteQuotientTruncatesTowardZero) {
    // want is for lerpColor, which truncates the byte difference before adding it; wantFixed is
    // for lerpColorFixed, which keeps 16 fractional bits until the end. They differ only where a
    // falling channel leaves a remainder.
    struct Case {
        uint32_t a, b;
        int32_t num, den;
        uint32_t want, wantFixed;
    };
    for (const Case& c : {
             Case{0x00000000u, 0xFFFFFFFFu, 1, 2, 0x7F7F7F7Fu, 0x7F7F7F7Fu},
             Case{0x0A0A0A0Au, 0x00000000u, 1, 3, 0x07070707u, 0x06060606u}, // 10 - 3 vs 10 - 3.33
             Case{0x10203040u, 0x50403020u, 0, 9, 0x10203040u, 0x10203040u},
             Case{0x10203040u, 0x50403020u, 9, 9, 0x50403020u, 0x50403020u},
             Case{0x00FF00FFu, 0xFF00FF00u, 1 << 30, 1 << 30, 0xFF00FF00u, 0xFF00FF00u}, // large weights
         }) {
        uint32_t d = 0xDEADBEEFu, f = 0xDEADBEEFu;
        lerpColor(&d, c.a, c.b, c.num, c.den);
        lerpColorFixed(&f, c.a, c.b, c.num, c.den);
        EXPECT_EQ(d, c.want) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(f, c.wantFixed) << std::hex << c.a << " " << c.b;
    }
}

TEST(LerpColor, MatchesFormulaOverWeights) {
    int64_t bad = 0;
    // Two of the bytes fall from a to b and two rise, so both signs of the difference are
    // exercised.
    const uint32_t a = 0x80FF3300u, b = 0x10207FFEu;
    for (int32_t den = 1; den < 300; den += 7)
        for (int32_t num = 0; num <= den; ++num) {
            uint32_t d, f, w = 0, wf = 0;
            lerpColor(&d, a, b, num, den);
            lerpColorFixed(&f, a, b, num, den);
            for (int i = 0; i < 4; ++i) {
                const int64_t ca = (a >> (8 * i)) & 0xFF, cb = (b >> (8 * i)) & 0xFF;
                w |= uint32_t(ca + (cb - ca) * num / den) << (8 * i);
                // The sum is never negative for weights from 0 to den, so the shift simply drops
                // the fraction.
                wf |= uint32_t(((ca << 16) + ((cb - ca) << 16) * num / den) >> 16) << (8 * i);
            }
            if (d != w || f != wf) ++bad;
        }
    EXPECT_EQ(bad, 0);
}

TEST(FillGreyRamp, RampFromBlackToWhiteKeepsAlpha) {
    for (int count : {2, 3, 256, 1000}) {
        // The extra entry at the end must keep its value, which catches a write past count.
        std::vector<sBGRA> v(size_t(count) + 1);
        for (auto& p : v) p.all = 0x3C123456u;
        fillGreyRamp(v.data(), count);
        for (int i = 0; i < count; ++i) {
            // The last index gives exactly 255; a count of 3 yields 0, 127 and 255. The
            // multiplication by 0x010101 below repeats the grey level in all three colour bytes.
            const int g = i * 255 / (count - 1);
            EXPECT_EQ(v[i].all, 0x3C000000u | uint32_t(g * 0x010101)) << count << " " << i;
        }
        EXPECT_EQ(v[count].all, 0x3C123456u);
    }
    sBGRA one;
    one.all = 0x01020304u;
    fillGreyRamp(&one, 1); // no ramp from a single entry
    EXPECT_EQ(one.all, 0x01020304u);
}

TEST(DWords, FillFromAndCopy) {
    const uint32_t v = 0xCAFEBABEu;
    uint32_t buf[6] = {1, 2, 3, 4, 5, 6};
    fillDWordsFrom(buf + 1, &v, 4);
    EXPECT_EQ(buf[0], 1u);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(buf[i], v);
    EXPECT_EQ(buf[5], 6u);
    uint32_t seq[6] = {1, 2, 3, 4, 5, 6};
    // The destination starts one element after the source. A plain forward copy would read values
    // it had just overwritten and spread the first 1 over the block, so the copy must behave like
    // memmove.
    copyDWords(seq + 1, seq, 4); // overlapping blocks
    EXPECT_EQ(std::vector<uint32_t>(seq, seq + 6), (std::vector<uint32_t>{1, 1, 2, 3, 4, 6}));
    copyDWords(seq, seq + 1, 0);
    EXPECT_EQ(seq[0], 1u);
}
