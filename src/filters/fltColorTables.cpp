// The colour table routines: each builds a 256-entry table and hands it to
// one of the shared table passes; alpha via density works pixel by pixel.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "filters/fltColorFilters.h"
#include "image/Numeric.h"
#include "image/TrueCnvs.h"
#include "image/strokePut.h"
#include "image/vtc.h"
#include "paint/gradate.h"

// Colour adjustments become 256-entry tables: a routine checks its parameter block and record
// size, fills a table on its own stack from the record and returns the result of the shared pass
// it hands the table to. Power curves come from fltPower, and truncClamp turns their results, NaN
// and infinity included, into table bytes. Apart from the gradient map, each table's alpha is its
// own index. Alpha via density has no table: it reads pixels from flowTC, derives alpha from their
// luminance and writes to the layer under the selection mask.
long double fltPower(long double b, long double e) {
    if (e == std::trunc(e) && std::fabs(e) <= 2147483647.0L) {
        // Whole exponents multiply, so that a zero or negative base still
        // gives the exact integer power (0^0 = 1).
        int64_t n = int64_t(e);
        const bool negative = n < 0;
        if (negative) n = -n;
        long double r = 1.0L, x = b;
        // The set bits of n pick which repeated squares enter the product: b^5 is b times b^4. The
        // largest accepted exponent takes 31 rounds.
        while (n > 0) {
            if (n & 1) r *= x;
            x *= x;
            n >>= 1;
        }
        return negative ? 1.0L / r : r;
    }
    // Zero has no logarithm, so it is settled first. A negative base gives NaN below, which
    // truncClamp maps to its lower bound.
    if (b == 0.0L) return 0.0L;
    return std::exp2l(e * std::log2l(b));
}

float gammaPower(float a, float b) {
    return float(fltPower(a, b));
}

int32_t truncClamp(long double v, int32_t lo, int32_t hi) {
    // NaN must be caught first: it fails both comparisons below, and converting it to an integer
    // is undefined.
    if (std::isnan(v)) return lo;
    if (v <= (long double)lo) return lo;
    if (v >= (long double)hi) return hi;
    return int32_t(std::trunc(v));
}

namespace {

bool sizeIs(const sFlt4Params* p, int32_t size, int32_t want) {
    return isFlt4ParamsValid(p) && size == want;
}

void fillTable(sBGRA table[256], int (*fn)(int)) {
    for (int i = 0; i < 256; ++i) {
        const uint8_t v = uint8_t(fn(i));
        table[i] = sBGRA{.B = v, .G = v, .R = v, .A = uint8_t(i)};
    }
}

int32_t readInt(const void* record, int32_t offset) {
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
    return v;
}
float readFloat(const void* record, int32_t offset) {
    float v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, 4);
    return v;
}
uint8_t readByte(const void* record, int32_t offset) {
    return static_cast<const uint8_t*>(record)[offset];
}

} // namespace

// ---- levels ----

int32_t levelsByteToFix(uint32_t b) {
    // Rounds so that 255 becomes exactly 65536 and 128 becomes 32897; levelsFixToByte brings both
    // back unchanged.
    return std::min<int32_t>(int32_t(Trunc(double(b) * 257.00392156862745 + 0.5)), 65536);
}
int32_t levelsPercentToFix(uint32_t g) {
    return int32_t(Trunc(double(g) * 655.36 + 0.5));
}
uint32_t levelsFixToByte(int32_t v) {
    return uint32_t(std::clamp<int64_t>(Trunc(double(v) * 0.0038909912109375 + 0.5), 0, 255));
}

int32_t levelsInputMap(int32_t v, int32_t black, int32_t gamma, int32_t white, bool midpoint) {
    // A white equal to the black leaves no range to stretch: the channel
    // becomes a hard threshold at that value.
    if (white == black) return v >= white ? 65536 : 0;
    // The position of v between black and white in 16.16. With black above white the divisor is
    // negative, so a higher v gives a lower t and the channel inverts.
    int32_t t = fixDiv(v - black, white - black);
    int32_t r;
    if (midpoint) {
        // Two straight lines meet at mid, which maps to one half. A gamma of 32768 puts mid at
        // 16384: t = 40960 then gives 12288 / 49152, a quarter, plus the half, so 49152.
        const int32_t mid = (gamma + 1) / 2;
        if (t > mid) {
            const int32_t den = 65536 - mid;
            r = den == 0 ? 65536 : fixDiv(fixMul(t - mid, 32768), den) + 32768;
        } else {
            // A midpoint at 0 thresholds the same way.
            r = mid == 0 ? 0 : fixDiv(fixMul(t, 32768), mid);
        }
    } else {
        t = std::clamp(t, 0, 65536);
        if (gamma <= 65536) {
            r = truncClamp((long double)gammaPower(float(t) / 65536.0f, float(gamma) / 65536.0f) * 65536, 0,
                           65536);
        } else {
            // Above 1.0 the curve is mirrored: one minus (1 - t) to the power 2 - gamma. At gamma
            // 1.5, t = 0.75 gives 1 - 0.25^0.5 = 0.5, just as t = 0.25 does at gamma 0.5.
            r = 65536 - truncClamp((long double)gammaPower(float(65536 - t) / 65536.0f,
                                                           float(131072 - gamma) / 65536.0f) *
                                       65536,
                                   0, 65536);
        }
    }
    return std::clamp(r, 0, 65536);
}

int32_t levelsOutputMap(int32_t r, int32_t outBlack, int32_t outWhite) {
    return std::clamp(fixMul(r, outWhite - outBlack) + outBlack, 0, 65536);
}

void buildLevelsTable(sBGRA table[256], const uint8_t rec[24]) {
    const bool midpoint = rec[20] != 0;
    // The record holds one byte per k in each group of four: input black at 0, gamma in percent at
    // 4, input white at 8, output black at 12, output white at 16.
    auto map = [&](int k, int32_t v) {
        const int32_t r = levelsInputMap(v, levelsByteToFix(rec[k]), levelsPercentToFix(rec[4 + k]),
                                         levelsByteToFix(rec[8 + k]), midpoint);
        return levelsOutputMap(r, levelsByteToFix(rec[12 + k]), levelsByteToFix(rec[16 + k]));
    };
    for (int i = 0; i < 256; ++i) {
        const int32_t x = levelsByteToFix(uint32_t(i));
        // The channel's own map (1 red, 2 green, 3 blue) runs first and map 0, common to all
        // three, works on its result. Both stay in 16.16, so rounding to a byte happens once.
        table[i].R = uint8_t(levelsFixToByte(map(0, map(1, x))));
        table[i].G = uint8_t(levelsFixToByte(map(0, map(2, x))));
        table[i].B = uint8_t(levelsFixToByte(map(0, map(3, x))));
        table[i].A = uint8_t(i);
    }
}

bool fltLevels4(sFlt4Params* p, const void* record, int32_t size) {
    if (!sizeIs(p, size, kFltObj6Size) || !record) return false;
    sBGRA table[256];
    buildLevelsTable(table, static_cast<const uint8_t*>(record));
    return applyChannelTables(p, table, true);
}

// ---- brightness and contrast ----

void buildBrightnessContrastLinearTable(sBGRA table[256], int32_t b, int32_t c) {
    int32_t num, den;
    if (c >= 0) {
        num = 65536;
        // Contrast 100 leaves a divisor of 100, a gain of about 655. The cap of 65535 keeps the
        // divisor at 1 or more for larger values.
        den = 65536 - int32_t(std::min<int64_t>((int64_t(c) * 65436 + 50) / 100, 65535));
    } else {
        num = int32_t(std::min<int64_t>((int64_t(c) * 65536 + 50) / 100 + 65536, 65536));
        den = 65536;
    }
    for (int32_t i = 0; i < 256; ++i) {
        // The product wraps in 32 bits as recorded drawings expect; the
        // brightness enters both before and after the contrast.
        const int32_t prod = int32_t(uint32_t(b - 127 + i) * uint32_t(num));
        // Contrast pivots on 127: without brightness, entry 127 has a zero product and stays put.
        // At contrast 0 and brightness 10, entry 100 gives -17 + 10 + 127 = 120.
        const int64_t v = int64_t(prod / den) + b + 127;
        const uint8_t e = uint8_t(std::clamp<int64_t>(v, 0, 255));
        table[i] = sBGRA{.B = e, .G = e, .R = e, .A = uint8_t(i)};
    }
}

namespace {
float toneExponent(int32_t v) {
    const float k = float(1.0L - 0.007L * std::abs((long double)v));
    return v < 0 ? k : float(1.0L / k);
}
} // namespace

// Differences from the identity are summed: brightness over the whole range, contrast over each
// half. At contrast 50, g1 is about 1.54 and darkens the lower half, while g2 is 0.65 and lightens
// the upper.
void buildBrightnessContrastCurveTable(sBGRA table[256], int32_t b, int32_t c) {
    const float g0 = toneExponent(-b), g1 = toneExponent(c), g2 = toneExponent(-c);
    float d[256];
    for (int i = 0; i < 256; ++i) {
        const long double x = (long double)i / 255;
        d[i] = float(fltPower(x, g0) - x);
    }
    // Each half runs x from 0 to 1, where positive powers change neither end, so the halves meet
    // without a contrast shift. At contrast 50 alone, entry 64 has x = 0.504 and a power of about
    // 0.348; the difference times 255 is about -39.7, giving 24.
    for (int i = 0; i < 128; ++i) {
        const long double x = (long double)i / 127;
        d[i] = float(d[i] + (fltPower(x, g1) - x));
        d[128 + i] = float(d[128 + i] + (fltPower(x, g2) - x));
    }
    for (int i = 0; i < 256; ++i) {
        const uint8_t e = uint8_t(truncClamp(i + (long double)d[i] * 255, 0, 255));
        table[i] = sBGRA{.B = e, .G = e, .R = e, .A = uint8_t(i)};
    }
}

bool fltBrightnessContrast4(sFlt4Params* p, const void* record, int32_t size) {
    if (!sizeIs(p, size, kFltObj4Size) || !record) return false;
    sBGRA table[256];
    // Held where the tables' arithmetic (b - 127 + i, and -b and -c) stays
    // within 32 bits; every value inside keeps the bytes it always made.
    const int32_t b = std::clamp(readInt(record, 0), INT32_MIN + 127, INT32_MAX - 255);
    const int32_t c = std::max(readInt(record, 4), -INT32_MAX);
    if (readByte(record, 8) != 0)
        buildBrightnessContrastLinearTable(table, b, c);
    else
        buildBrightnessContrastCurveTable(table, b, c);
    return applyChannelTables(p, table, true);
}

// ---- colour balance, posterize, binarize and the fixed tables ----

bool fltColorBalance4(sFlt4Params* p, const void* record, int32_t size) {
    if (!sizeIs(p, size, kFltObj4Size) || !record) return false;
    // One exponent per channel. An exponent of 2 takes entry 128 to 64, and 0.5 takes it to 180; a
    // NaN makes the whole channel 0.
    const float er = readFloat(record, 0), eg = readFloat(record, 4), eb = readFloat(record, 8);
    sBGRA table[256];
    for (int i = 0; i < 256; ++i) {
        const float x = float(i) / 255.0f;
        table[i].R = uint8_t(truncClamp((long double)gammaPower(x, er) * 255, 0, 255));
        table[i].G = uint8_t(truncClamp((long double)gammaPower(x, eg) * 255, 0, 255));
        table[i].B = uint8_t(truncClamp((long double)gammaPower(x, eb) * 255, 0, 255));
        table[i].A = uint8_t(i);
    }
    return applyChannelTables(p, table, true);
}

void buildPosterizeTable(sBGRA table[256], int32_t levels) {
    const int32_t n = std::clamp(levels, 2, 255);
    for (int32_t i = 0; i < 256; ++i) {
        // i * n / 255 picks the band and n - 1 spreads the bands over 0..255, hence at least 2
        // levels. With 4 levels, 63 gives 0, 64 gives 85 and 128 gives 170; entry 255 reaches 340,
        // which the clamp brings back.
        const uint8_t e = uint8_t(std::clamp((i * n / 255 * 255) / (n - 1), 0, 255));
        table[i] = sBGRA{.B = e, .G = e, .R = e, .A = uint8_t(i)};
    }
}

bool fltPosterize4(sFlt4Params* p, const void* record, int32_t size) {
    if (!sizeIs(p, size, kFltObj2Size) || !record) return false;
    sBGRA table[256];
    buildPosterizeTable(table, readInt(record, 0));
    return applyChannelTables(p, table, true);
}

bool fltBinarize4(sFlt4Params* p, const void* record, int32_t size) {
    if (!sizeIs(p, size, kFltObj2Size) || !record) return false;
    // Values from the record's byte upwards become white: 128 gives t = 127. As t stops at 0, a
    // byte of 0 acts like 1 and entry 0 stays black.
    const int32_t t = std::clamp(int32_t(readByte(record, 0)) - 1, 0, 254);
    sBGRA table[256];
    for (int32_t i = 0; i < 256; ++i) {
        const uint8_t e = i > t ? 255 : 0;
        table[i] = sBGRA{.B = e, .G = e, .R = e, .A = uint8_t(i)};
    }
    return applyGreyTable(p, table, true);
}

bool fltInvert4(sFlt4Params* p, const void*, int32_t size) {
    if (!sizeIs(p, size, 0)) return false;
    sBGRA table[256];
    fillTable(table, [](int i) { return 255 - i; });
    return applyChannelTables(p, table, true);
}

bool fltSolarize4(sFlt4Params* p, const void*, int32_t size) {
    if (!sizeIs(p, size, 0)) return false;
    sBGRA table[256];
    fillTable(table, [](int i) { return std::min(i, 255 - i); });
    return applyChannelTables(p, table, true);
}

bool fltGrayscale4(sFlt4Params* p, const void*, int32_t size) {
    if (!sizeIs(p, size, 0)) return false;
    sBGRA table[256];
    fillTable(table, [](int i) { return i; });
    return applyGreyTable(p, table, true);
}

bool fltGradientMap4(sFlt4Params* p, const void* record, int32_t size) {
    if (!sizeIs(p, size, kFltGradientMapSize) || !record) return false;
    const auto& r = *static_cast<const sFltObjGradientMap*>(record);
    if (!r.crsg) return false;
    CGradation grad(sPos{0, 0}, sPos{0x1FE0000, 0}, r.crsg);
    sBGRA table[256];
    for (int i = 0; i < 256; ++i) {
        // The gradient gives red in the low byte.
        const uint32_t c = grad.getColor(2 * i + 1, 0);
        sBGRA e;
        e.R = uint8_t(c), e.G = uint8_t(c >> 8), e.B = uint8_t(c >> 16), e.A = uint8_t(c >> 24);
        table[r.reverse ? 255 - i : i] = e;
    }
    return applyGreyTableWithAlpha(p, table, r.protect);
}

// ---- alpha via density ----

bool alphaViaDensityAllowed(const CFlt4Core& core) {
    sFlt4Params p;
    return makeFlt4Params(p, core) && !p.layerPrt;
}

bool alphaViaDensityCommand(CFlt4Core& core, int32_t code, const sFltObj2& r) {
    if (!alphaViaDensityAllowed(core)) return false;
    return core.EventFilter(code, r);
}

bool fltAlphaViaDensity4(sFlt4Params* p, const void* record, int32_t size) {
    if (!sizeIs(p, size, kFltObj2Size) || !record) return false;
    if (p->layerPrt) return true;
    const sRect& d = p->dstRect;
    // Tested against both canvases before the first write, since the loop reads flowTC and writes
    // the layer at the same coordinates.
    if (d.x0 < 0 || d.y0 < 0 || d.x1 > p->layerTC->imageSize.x || d.y1 > p->layerTC->imageSize.y ||
        d.x1 > p->flowTC->m_dwWidth || d.y1 > p->flowTC->m_dwHeight)
        return false;
    const sBGRA col{.all = uint32_t(readInt(record, 0))};
    const bool mix = readInt(record, 4) != 0;
    for (int32_t y = d.y0; y < d.y1; ++y)
        for (int32_t x = d.x0; x < d.x1; ++x) {
            const uint32_t m = p->fnEffectMask(p->maskData, &p->layerPos, x, y);
            if (m == 0) continue;
            sBGRA* dst = p->layerTC->seekPixelNC(x, y);
            if (!dst) continue;
            const sBGRA px = *reinterpret_cast<const sBGRA*>(p->flowTC->seek(x, y));
            const uint32_t L = luminance(px);
            sBGRA c = col;
            if (mix) {
                // A pixel of luminance 255 keeps its own colour; its alpha becomes 0 below.
                if (L < 255) {
                    c.B = uint8_t(mix255(col.B, px.B, m));
                    c.G = uint8_t(mix255(col.G, px.G, m));
                    c.R = uint8_t(mix255(col.R, px.R, m));
                } else {
                    c = px;
                }
            }
            // Darkness becomes opacity, scaled by the pixel's own alpha: at luminance 0 an opaque
            // pixel stays at 255, at 255 it drops to 0.
            c.A = uint8_t(mul255(255 - L, px.A));
            putPixelMixAlpha(dst, c.all, m);
        }
    return true;
}
