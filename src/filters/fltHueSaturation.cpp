// Hue and saturation: hue shift, saturation scale, colorize and lightness
// by a straight or a power curve. The current generation works in integer
// HSL on a copy of the unfiltered layer; the older one, kept for drawings
// recorded by older builds, works in 16.16 HSL on the layer itself.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "filters/fltColorFilters.h"
#include "image/TrueCnvs.h"
#include "image/colorSpace.h"
#include "image/vtc.h"
#include "image/vtcComposite.h"

namespace {

// Both filters unpack the record into this form, turn it into three lookup tables for hue,
// saturation and lightness, then run the pixels under the mask through them. With the linear
// curve, lightness is applied to the B, G and R bytes after any HSL step; with the power curve it
// replaces the L of the HSL colour. The tables hold plain integers for the current generation and,
// except for the linear lightness table, values shifted left by 16 for the older one.
struct SHueSatRecord {
    int32_t hue, saturation, lightness;
    bool colorize, linear;
};

// Reads 14 bytes: three 32-bit integers, then two flag bytes. It checks neither pointer nor
// length, so callers must test size and null first. The memcpy calls avoid any alignment demand on
// the record.
SHueSatRecord readHueSat(const void* record) {
    const auto* b = static_cast<const uint8_t*>(record);
    SHueSatRecord r;
    std::memcpy(&r.hue, b, 4);
    std::memcpy(&r.saturation, b + 4, 4);
    std::memcpy(&r.lightness, b + 8, 4);
    r.colorize = b[12] != 0;
    r.linear = b[13] != 0;
    return r;
}

// Adding 360 first brings small negative shifts into range: -30 gives 330. Below -360 the result
// stays negative, so -400 gives -40. The 64-bit sum cannot overflow.
int32_t effectiveHue(int32_t h) {
    // The remainder keeps the dividend's sign, as recorded drawings expect.
    return int32_t((int64_t(h) + 360) % 360);
}

// Whole turns of hue count as no shift, and the choice of curve is not consulted.
bool nothingToDo(const SHueSatRecord& r) {
    return effectiveHue(r.hue) == 0 && r.saturation == 0 && r.lightness == 0 && !r.colorize;
}

// The power curve is only defined while both runs have a length; damaged
// records beyond that are held at the ends instead of writing past the table.
int32_t powerLightness(int32_t l) {
    return std::clamp(l, -127, 127);
}

// Calls store for indices 0 to 255 in order, since len1 + 1 + len2 is 256 for every L. The first
// run climbs from 0 to 128 with exponent 1/k, the second from there to 255 with exponent k. For
// lightness 50, k is 0.65 and len1 is 78, so input 78 maps to 128; for -50 it takes input 178 to
// get there.
template <class Store> void powerTable(int32_t lightness, Store&& store) {
    const int32_t L = powerLightness(lightness);
    const float k = float(1.0L - std::abs(L) * 0.007L);
    const float kinv = float(1.0L / k);
    const int32_t len1 = 128 - L, len2 = L + 127;
    int32_t n = 0;
    for (int32_t i = 0; i <= len1; ++i) store(n++, fltPower(float(i) / float(len1), kinv) * 128);
    for (int32_t j = 1; j <= len2; ++j) store(n++, fltPower(float(j) / float(len2), k) * 127 + 128);
}

int32_t hueIndex(int32_t h) {
    return std::clamp(h, 0, 359);
}

} // namespace

// Colorize gives every entry the same hue; otherwise the entry is the rotated input, so with hue
// -30 input 50 becomes (330 + 50) % 360 = 20. The shift is done unsigned because v can be
// negative.
void buildHueTable(int32_t table[360], int32_t hue, bool colorize, bool fix) {
    const int32_t h = effectiveHue(hue);
    for (int32_t i = 0; i < 360; ++i) {
        const int32_t v = colorize ? h : (h + i) % 360;
        table[i] = fix ? int32_t(uint32_t(v) << 16) : v;
    }
}

void buildSaturationTable(int32_t table[256], int32_t s, bool colorize, bool fix) {
    const int32_t top = fix ? 0xFF0000 : 255;
    for (int32_t i = 0; i < 256; ++i) {
        if (colorize) {
            // Percent to 0..255 with rounding: 50 gives 12800 / 100 = 128. Negative values end at
            // 0.
            const int32_t v = std::clamp(int32_t((int64_t(s) * 255 + 50) / 100), 0, 255);
            table[i] = fix ? v << 16 : v;
            continue;
        }
        const int32_t e = fix ? i << 16 : i;
        const int32_t as = s < 0 ? -s : s;
        long double v = e;
        if (s < 0) {
            // A linear scale towards grey: -50 turns 200 into 100, and -100 gives 0. The unsigned
            // product wraps for huge strengths instead of overflowing a signed integer.
            v = e - double(int32_t(uint32_t(e) * uint32_t(as))) / 100.0;
        } else if (s > 0) {
            // The factor 253 leaves a divisor of 2 at strength 100, where 255 would leave zero. At
            // strength 50 the divisor is 128.5, so 100 becomes about 198.9 before clamping.
            v = double(e) / (255.0 - double(int32_t(uint32_t(as) * 253u)) / 100.0) * 255.0 + 0.5;
        }
        table[i] = truncClamp(v, 0, top);
    }
}

// Moves each value towards white or black by a / 255 of the distance. For L = 50, a is 128 and
// input 100 becomes 100 - 50 + 128 = 178; for -50 it becomes 50. At 100 and -100 the table is all
// 255 or all 0.
void buildLightnessTableLinear(int32_t table[256], int32_t L) {
    const int64_t a = (std::abs(int64_t(L)) * 255 + 50) / 100;
    for (int32_t i = 0; i < 256; ++i) {
        int64_t v = i;
        if (L != 0) v = i - (i * a + 127) / 255 + (L > 0 ? a : 0);
        table[i] = int32_t(std::clamp<int64_t>(v, 0, 255));
    }
}

void buildLightnessTablePower(int32_t table[256], int32_t lightness) {
    std::fill(table, table + 256, 0);
    powerTable(lightness, [table](int32_t n, long double v) { table[n] = truncClamp(v, 0, 255); });
}

// Scaling before the clamp keeps the fraction of the curve that the plain table drops.
void buildLightnessTablePowerFix(int32_t table[256], int32_t lightness) {
    std::fill(table, table + 256, 0);
    powerTable(lightness,
               [table](int32_t n, long double v) { table[n] = truncClamp(v * 65536, 0, 0xFF0000); });
}

// ---- current generation ----

bool fltHueSaturation4(sFlt4Params* p, const void* record, int32_t size) {
    if (!isFlt4ParamsValid(p) || size != kFltObj4Size || !record) return false;
    const SHueSatRecord r = readHueSat(record);
    if (nothingToDo(r)) return restoreFromFlow(p, nullptr, 0);
    const sRect& d = p->dstRect;
    if (d.x0 < 0 || d.y0 < 0 || d.x1 > p->flowTC->m_dwWidth || d.y1 > p->flowTC->m_dwHeight) return false;

    int32_t hueT[360], satT[256], lightT[256];
    buildHueTable(hueT, r.hue, r.colorize, false);
    buildSaturationTable(satT, r.saturation, r.colorize, false);
    if (r.linear)
        buildLightnessTableLinear(lightT, r.lightness);
    else
        buildLightnessTablePower(lightT, r.lightness);
    // With the linear curve and lightness alone, the HSL round trip is skipped, so its integer
    // rounding cannot alter the colours.
    const bool convert = effectiveHue(r.hue) != 0 || r.saturation != 0 || r.colorize;

    // Without the copy nothing can be written; the caller must not record
    // a step for it.
    TMTC work(*p->flowTC);
    if (!work.isEnable()) return false;
    for (int32_t y = d.y0; y < d.y1; ++y)
        for (int32_t x = d.x0; x < d.x1; ++x) {
            const uint32_t m = p->fnEffectMask(p->maskData, &p->layerPos, x, y);
            if (m == 0) continue;
            sBGRA* px = reinterpret_cast<sBGRA*>(work.seek(x, y));
            sBGR c{px->B, px->G, px->R};
            if (r.linear) {
                if (convert) {
                    sHSL hsl;
                    rgbToHSL(c, hsl);
                    hsl.h = hueT[hueIndex(hsl.h)];
                    hsl.s = satT[std::clamp(hsl.s, 0, 255)];
                    hslToRGB(hsl, c);
                }
                c.B = uint8_t(lightT[c.B]), c.G = uint8_t(lightT[c.G]), c.R = uint8_t(lightT[c.R]);
            } else {
                sHSL hsl;
                rgbToHSL(c, hsl);
                hsl.h = hueT[hueIndex(hsl.h)];
                hsl.s = satT[std::clamp(hsl.s, 0, 255)];
                hsl.l = lightT[std::clamp(hsl.l, 0, 255)];
                hslToRGB(hsl, c);
            }
            const sBGRA out{.B = c.B, .G = c.G, .R = c.R, .A = 0};
            pixelPutAlphaSIMD(px, out.all, m);
        }
    // The whole copy goes back, so unselected pixels receive their own
    // values from before the filter.
    return bltFrom(*p->layerTC, work, 0, 0, 255);
}

// ---- older generation ----

bool fltHueSaturationOld4(sFlt4Params* p, const void* record, int32_t size) {
    if (!isFlt4ParamsValid(p) || size != kFltObj4Size || !record) return false;
    const SHueSatRecord r = readHueSat(record);
    if (nothingToDo(r)) return restoreFromFlow(p, nullptr, 0);
    const sRect& d = p->dstRect;
    // The bounds are those of the layer, because this routine reads and writes the layer's own
    // pixels. It therefore needs the layer to hold the unfiltered colours on entry. Every failure
    // returns before the first write.
    if (d.x0 < 0 || d.y0 < 0 || d.x1 > p->layerTC->imageSize.x || d.y1 > p->layerTC->imageSize.y)
        return false;

    int32_t hueT[360], satT[256], lightT[256];
    buildHueTable(hueT, r.hue, r.colorize, true);
    buildSaturationTable(satT, r.saturation, r.colorize, true);
    if (r.linear)
        buildLightnessTableLinear(lightT, r.lightness);
    else
        buildLightnessTablePowerFix(lightT, r.lightness);
    const bool convert = effectiveHue(r.hue) != 0 || r.saturation != 0 || r.colorize;
    // Drops the 16 fraction bits to get a table index, so 0x807FFF selects entry 128.
    auto index = [](int32_t v) { return std::clamp(v >> 16, 0, 255); };

    for (int32_t y = d.y0; y < d.y1; ++y)
        for (int32_t x = d.x0; x < d.x1; ++x) {
            const uint32_t m = p->fnEffectMask(p->maskData, &p->layerPos, x, y);
            if (m == 0) continue;
            sBGRA* px = p->layerTC->seekPixelNC(x, y);
            if (!px) continue;
            sBGRA c = *px;
            // The power curve needs the conversion even for lightness alone, as it acts on L.
            if (!r.linear || convert) {
                sHSLFixed hsl;
                colorToHSLFixed(c.all, hsl);
                hsl.h = hueT[hueIndex(hsl.h >> 16)];
                hsl.s = satT[index(hsl.s)];
                if (!r.linear) hsl.l = lightT[index(hsl.l)];
                hslFixedToColor(hsl, &c);
            }
            if (r.linear) c.B = uint8_t(lightT[c.B]), c.G = uint8_t(lightT[c.G]), c.R = uint8_t(lightT[c.R]);
            pixelPutAlpha(px, c.all, m);
        }
    return true;
}
