#include "image/colorSpace.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kTurn = 360 << 16;  // one full turn of hue in 16.16 degrees
constexpr int32_t kFix255 = 0xFF0000; // 255 in 16.16

inline int32_t max3(int32_t a, int32_t b, int32_t c) {
    int32_t m = a > b ? a : b;
    return m > c ? m : c;
}
inline int32_t min3(int32_t a, int32_t b, int32_t c) {
    int32_t m = a < b ? a : b;
    return m < c ? m : c;
}

// Brings a 16.16 hue into one turn. Whole turns do not change the colour, so
// a remainder gives the same channels as stepping turn by turn, without the
// loop on a wild value.
inline int32_t wrapHue(int64_t h) {
    h %= kTurn;
    if (h < 0) h += kTurn;
    return static_cast<int32_t>(h);
}

// One channel of the 16.16 HSL to RGB scheme: rising over the first 60
// degrees, flat at m2 to 180, falling to 240 and flat at m1 for the rest. The
// result is the byte (value * 255) >> 16.
uint8_t hslChannel(int64_t hue, int32_t m1, int32_t m2) {
    const int32_t h = wrapHue(hue);
    int32_t v;
    if (h < (60 << 16))
        v = m1 + fixMul(m2 - m1, h) / 60;
    else if (h < (180 << 16))
        v = m2;
    else if (h < (240 << 16))
        v = m1 + fixMul(m2 - m1, (240 << 16) - h) / 60;
    else
        v = m1;
    return static_cast<uint8_t>((int64_t(v) * 255) >> 16);
}

void hslFixedToRGBWith(const sHSLFixed& hsl, int32_t l, int32_t m2, uint8_t* rgb) {
    const int32_t m1 = 2 * l - m2;
    rgb[0] = hslChannel(int64_t(hsl.h) + (120 << 16), m1, m2);
    rgb[1] = hslChannel(hsl.h, m1, m2);
    rgb[2] = hslChannel(int64_t(hsl.h) - (120 << 16), m1, m2);
}

// Both RGB to 16.16 HSL routines share this body and differ only in how a
// byte becomes a 16.16 fraction of 255.
template <int32_t (*Scale)(uint8_t)> void rgbToHSLFixedWith(const uint8_t* rgb, sHSLFixed& hsl) {
    const uint8_t R = rgb[0], G = rgb[1], B = rgb[2];
    if (R == G && G == B) {
        hsl = {0, int32_t(R) << 16, 0};
        return;
    }
    const int32_t r = Scale(R), g = Scale(G), b = Scale(B);
    const int32_t mx = max3(r, g, b), mn = min3(r, g, b);
    const int32_t sum = mx + mn;
    const int32_t l = sum / 2;
    const int32_t d = mx - mn;
    const int32_t s = fixDiv(d, l > 32768 ? 131072 - sum : sum);
    int32_t h;
    if (R >= G && R >= B)
        h = fixDiv(g - b, d);
    else if (G >= B)
        h = fixDiv(b - r, d) + 2 * FIX_ONE;
    else
        h = fixDiv(r - g, d) + 4 * FIX_ONE;
    h *= 60;
    if (h < 0) h += kTurn;
    hsl.h = h;
    hsl.l = l * 255;
    hsl.s = s * 255;
}

int32_t scaleByDivision(uint8_t c) {
    return int32_t(c) * 65536 / 255;
}
int32_t scaleByMultiply(uint8_t c) {
    return Shr(int32_t(c) * 32897, 7);
}

// The sector and intermediate values of the HSV conversions. They live per
// thread: palette import on the user-interface thread and a merge on its own
// thread may both convert at once.
struct HsvScratch {
    int32_t maxByte, minByte, sector;
    fixp d, rc, gc, bc, hue, frac, p, q, t;
};
thread_local HsvScratch hsvTmp;

} // namespace

int32_t colorDistanceSq(uint32_t c1, uint32_t c2) {
    const int32_t db = int32_t(c1 & 0xFF) - int32_t(c2 & 0xFF);
    const int32_t dg = int32_t((c1 >> 8) & 0xFF) - int32_t((c2 >> 8) & 0xFF);
    const int32_t dr = int32_t((c1 >> 16) & 0xFF) - int32_t((c2 >> 16) & 0xFF);
    return db * db + dg * dg + dr * dr;
}

// ---- integer HSL ----

void rgbToHSL(const sBGR& c, sHSL& hsl) {
    // Spread each channel to 0..65536 (255 gives exactly 65536) so that the
    // hue and saturation quotients keep some precision.
    auto spread = [](uint8_t v) { return static_cast<int32_t>((uint64_t(v) * 2155937792ull) >> 23); };
    const int32_t r = spread(c.R), g = spread(c.G), b = spread(c.B);
    const int32_t mx = max3(r, g, b), mn = min3(r, g, b);
    const int32_t d = mx - mn;
    if (d == 0) {
        hsl.h = 0;
        hsl.s = 0;
        hsl.l = Shr(mx * 255, 16);
        return;
    }
    int32_t h;
    if (r == mx)
        h = (g - b) * 60 / d;
    else if (g != mx)
        h = (r - g) * 60 / d + 240;
    else
        h = (b - r) * 60 / d + 120;
    if (h < 0) h += 360;
    hsl.h = h;
    hsl.l = Shr((mx + mn) * 255, 17);
    hsl.s = hsl.l < 128 ? d * 255 / (mx + mn) : d * 255 / (131072 - mx - mn);
}

void hslToRGB(const sHSL& hsl, sBGR& c) {
    const int32_t L = hsl.l, S = hsl.s;
    if (S == 0) {
        c.R = c.G = c.B = static_cast<uint8_t>(L);
        return;
    }
    const int32_t C = static_cast<int32_t>(div255(uint32_t(2 * S * (L > 127 ? 255 - L : L))));
    const int32_t mn = L - Shr(C, 1);
    const int32_t mx = mn + C;
    const uint32_t split = uint32_t(hsl.h) * 1092u;
    const uint32_t sector = split >> 16;
    const int32_t f = int32_t(split & 0xFFFF);
    const int32_t rising = Shr(L * 65536 + (f - 32768) * C, 16);
    const int32_t falling = Shr(L * 65536 - (f - 32768) * C, 16);
    int32_t r, g, b;
    switch (sector) {
    case 0:
        r = mx, g = rising, b = mn;
        break;
    case 1:
        r = falling, g = mx, b = mn;
        break;
    case 2:
        r = mn, g = mx, b = rising;
        break;
    case 3:
        r = mn, g = falling, b = mx;
        break;
    case 4:
        r = rising, g = mn, b = mx;
        break;
    case 5:
        r = mx, g = mn, b = falling;
        break;
    default:
        return;
    }
    c.R = static_cast<uint8_t>(r);
    c.G = static_cast<uint8_t>(g);
    c.B = static_cast<uint8_t>(b);
}

// ---- 16.16 HSL ----

void rgbBytesToHSLFixed(const uint8_t* rgb, sHSLFixed& hsl) {
    rgbToHSLFixedWith<scaleByDivision>(rgb, hsl);
}
void rgbToHSLFixed(const uint8_t* rgb, sHSLFixed& hsl) {
    rgbToHSLFixedWith<scaleByMultiply>(rgb, hsl);
}

void hslFixedToRGBBytes(const sHSLFixed& hsl, uint8_t* rgb) {
    if (hsl.s == 0) {
        rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(Shr(hsl.l, 16));
        return;
    }
    const int32_t l = hsl.l / 255, s = hsl.s / 255;
    const int32_t m2 = l <= 32768 ? fixMul(l, FIX_ONE + s) : l + s - fixMul(l, s);
    hslFixedToRGBWith(hsl, l, m2, rgb);
}

void hslToRGBFixed(const sHSLFixed& hsl, uint8_t* rgb) {
    if (hsl.s == 0) {
        rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(Shr(hsl.l, 16));
        return;
    }
    const int32_t l = static_cast<int32_t>((int64_t(hsl.l) * 32897) >> 23);
    const int32_t s = static_cast<int32_t>((int64_t(hsl.s) * 32897) >> 23);
    // 64-bit products: l * (s + 1.0) reaches 2^32 at l = 0.5, s = 1.0.
    const int32_t m2 = l < 32769 ? static_cast<int32_t>((int64_t(l) * (s + 65536)) >> 16)
                                 : l + s - static_cast<int32_t>((int64_t(l) * s) >> 16);
    sHSLFixed wrapped = hsl;
    wrapped.h = wrapHue(hsl.h);
    hslFixedToRGBWith(wrapped, l, m2, rgb);
}

void colorToHSLFixed(uint32_t col, sHSLFixed& hsl) {
    const uint8_t rgb[3] = {uint8_t(col >> 16), uint8_t(col >> 8), uint8_t(col)};
    rgbBytesToHSLFixed(rgb, hsl);
}

void hslFixedToColor(const sHSLFixed& hsl, sBGRA* dst) {
    uint8_t rgb[3];
    hslFixedToRGBBytes(hsl, rgb);
    dst->B = rgb[2];
    dst->G = rgb[1];
    dst->R = rgb[0];
}

// ---- 16.16 HSV ----

void rgbToHSVFixed(const uint8_t* rgb, sHSVFixed& hsv) {
    HsvScratch& w = hsvTmp;
    const int32_t R = rgb[0], G = rgb[1], B = rgb[2];
    // Ties go to the earlier channel in the order red, green, blue.
    if (R >= G && R >= B)
        w.sector = 0, w.maxByte = R;
    else if (G >= B)
        w.sector = 1, w.maxByte = G;
    else
        w.sector = 2, w.maxByte = B;
    w.minByte = min3(R, G, B);
    hsv.v = w.maxByte << 16;
    if (w.maxByte == 0) {
        hsv.s = 0;
        hsv.h = 0;
        return;
    }
    hsv.s = (((w.maxByte - w.minByte) << 16) / w.maxByte) * 255;
    if (hsv.s == 0) {
        hsv.h = 0;
        return;
    }
    w.d = (w.maxByte - w.minByte) << 16;
    w.rc = fixDiv((w.maxByte - R) << 16, w.d);
    w.gc = fixDiv((w.maxByte - G) << 16, w.d);
    w.bc = fixDiv((w.maxByte - B) << 16, w.d);
    if (w.sector == 0)
        w.hue = w.bc - w.gc;
    else if (w.sector == 1)
        w.hue = 2 * FIX_ONE + w.rc - w.bc;
    else
        w.hue = 4 * FIX_ONE + w.gc - w.rc;
    w.hue *= 60;
    if (w.hue < 0) w.hue += kTurn;
    hsv.h = w.hue;
}

void hsvToRGBFixed(const sHSVFixed& hsv, uint8_t* rgb) {
    if (hsv.s == 0) {
        rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(Shr(hsv.v, 16));
        return;
    }
    HsvScratch& w = hsvTmp;
    // Callers stay above -360 degrees, where one added turn is enough; a
    // remainder gives the same for them and keeps any other hue in range too.
    w.hue = wrapHue(hsv.h);
    w.sector = w.hue / (60 << 16);
    w.frac = (w.hue % (60 << 16)) / 60; // the remainder as a fraction of 60 degrees
    const int64_t V = hsv.v, S = hsv.s;
    w.p = static_cast<fixp>(V * (kFix255 - S) / kFix255);
    w.q = static_cast<fixp>(V * (kFix255 - fixMul(w.frac, fixp(S))) / kFix255);
    w.t = static_cast<fixp>(V * (kFix255 - fixMul(FIX_ONE - w.frac, fixp(S))) / kFix255);
    const fixp v = hsv.v;
    fixp r, g, b;
    switch (w.sector) {
    case 0:
        r = v, g = w.t, b = w.p;
        break;
    case 1:
        r = w.q, g = v, b = w.p;
        break;
    case 2:
        r = w.p, g = v, b = w.t;
        break;
    case 3:
        r = w.p, g = w.q, b = v;
        break;
    case 4:
        r = w.t, g = w.p, b = v;
        break;
    default:
        r = v, g = w.p, b = w.q;
        break;
    }
    rgb[0] = static_cast<uint8_t>(Shr(r, 16));
    rgb[1] = static_cast<uint8_t>(Shr(g, 16));
    rgb[2] = static_cast<uint8_t>(Shr(b, 16));
}

// ---- CMYK ----

void cmykToRGB(const sCMYKFixed& cmyk, uint8_t* rgb) {
    const fixp w = fixDiv(kFix255 - cmyk.k, kFix255);
    auto channel = [w](int32_t ink) {
        const int32_t v = fixMul(kFix255 - ink, w) + 32768;
        return static_cast<uint8_t>(Shr(v < kFix255 ? v : kFix255, 16));
    };
    rgb[0] = channel(cmyk.c);
    rgb[1] = channel(cmyk.m);
    rgb[2] = channel(cmyk.y);
}

// ---- hue, chroma, luma ----

void hcyToRGB(const sHCY& hcy, uint8_t* bgr) {
    if (hcy.c == 0) {
        bgr[0] = bgr[1] = bgr[2] = static_cast<uint8_t>(hcy.y);
        return;
    }
    // Channel indices 0 red, 1 green, 2 blue. Each sector names the channel
    // that carries the chroma and the one that carries the hue's slope.
    static constexpr float kWeight[3] = {0.2989f, 0.5866f, 0.1145f};
    static constexpr float kOneMinusWeight[3] = {0.7011f, 0.4134f, 0.8855f};
    static constexpr int kMax[6] = {0, 1, 1, 2, 2, 0};
    static constexpr int kMid[6] = {1, 0, 2, 1, 0, 2};

    const float c = float(hcy.c) / 255.0f;
    const float y = float(hcy.y) / 255.0f;
    int32_t k = hcy.h / 60;
    if (k < 0) k = 0;
    if (k > 5) k = 5;
    const float x = 1.0f - std::fabs(float(hcy.h % 120) / 60.0f - 1.0f);
    const int iMax = kMax[k], iMid = kMid[k], iMin = 3 - iMax - iMid;
    const float wMax = kWeight[iMax], wMid = kWeight[iMid];

    float ch[3];
    const float m = y - (wMax * c + wMid * x * c);
    if (m < 0.0f) {
        // Too dark for this chroma at this hue: keep the luma, lower the chroma.
        const float c1 = c + m / (wMax + wMid * x);
        ch[iMax] = c1;
        ch[iMid] = x * c1;
        ch[iMin] = 0.0f;
    } else {
        ch[iMax] = c + m;
        ch[iMid] = x * c + m;
        ch[iMin] = m;
        if (ch[iMax] > 1.0f) {
            // Too light: the largest channel would pass white.
            const float c2 = (1.0f - y) / (kOneMinusWeight[iMax] - wMid * x);
            const float m2 = y - (wMax + wMid * x) * c2;
            ch[iMax] = c2 + m2;
            ch[iMid] = x * c2 + m2;
            ch[iMin] = m2;
        }
    }
    bgr[0] = static_cast<uint8_t>(Round(ch[2] * 255.0f));
    bgr[1] = static_cast<uint8_t>(Round(ch[1] * 255.0f));
    bgr[2] = static_cast<uint8_t>(Round(ch[0] * 255.0f));
}

// ---- byte order and rows ----

uint8_t* bgrToRGB(const uint8_t* src, uint8_t* dst) {
    const uint8_t a = src[0], b = src[1], c = src[2];
    dst[0] = c;
    dst[1] = b;
    dst[2] = a;
    return dst;
}

uint8_t* rgbToBGR(const uint8_t* src, uint8_t* dst) {
    return bgrToRGB(src, dst);
}

void swapRBInPlace(uint32_t* col) {
    *col = rgbaToBGRA(*col);
}

void row24To32(sBGRA* dst, const sBGR* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        dst[i].B = src[i].B;
        dst[i].G = src[i].G;
        dst[i].R = src[i].R;
    }
}

void row32To24(sBGR* dst, const sBGRA* src, int32_t count) {
    for (int32_t i = 0; i < count; ++i) dst[i] = {src[i].B, src[i].G, src[i].R};
}

// ---- interpolation and fills ----

void lerpColor(uint32_t* dst, uint32_t a, uint32_t b, int32_t num, int32_t den) {
    uint32_t out = 0;
    for (unsigned sh = 0; sh < 32; sh += 8) {
        const int64_t ca = (a >> sh) & 0xFF, cb = (b >> sh) & 0xFF;
        const int64_t v = ca + (cb - ca) * num / den;
        out |= (uint32_t(v) & 0xFFu) << sh;
    }
    *dst = out;
}

void lerpColorFixed(uint32_t* dst, uint32_t a, uint32_t b, int32_t num, int32_t den) {
    uint32_t out = 0;
    for (unsigned sh = 0; sh < 32; sh += 8) {
        const int64_t ca = int64_t((a >> sh) & 0xFF) << 16, cb = int64_t((b >> sh) & 0xFF) << 16;
        const int64_t v = ca + (cb - ca) * num / den;
        out |= (uint32_t(v >> 16) & 0xFFu) << sh;
    }
    *dst = out;
}

void fillGreyRamp(sBGRA* dst, int32_t count) {
    if (count < 2) return;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t v = static_cast<uint8_t>(int64_t(i) * 255 / (count - 1));
        dst[i].B = dst[i].G = dst[i].R = v;
    }
}

void fillDWordsFrom(void* dst, const void* src, int32_t count) {
    uint32_t v;
    std::memcpy(&v, src, 4);
    auto* p = static_cast<uint8_t*>(dst);
    for (int32_t i = 0; i < count; ++i) std::memcpy(p + 4 * size_t(i), &v, 4);
}

void copyDWords(void* dst, const void* src, int32_t count) {
    if (count > 0) std::memmove(dst, src, 4 * size_t(count));
}
