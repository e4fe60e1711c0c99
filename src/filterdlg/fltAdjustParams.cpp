/*
 * Packs dialog settings into the fixed-size records that the filters are applied with, and keeps
 * one process-wide store of remembered settings. Each record builder starts from a zeroed record,
 * so bytes it does not set stay 0. The LastParams functions read the store and go through the same
 * builders, so equal settings give equal records whether they come from a dialog or a repeat. The
 * custom kernel is the exception: it is stored and copied out whole.
 */
#include "filterdlg/fltAdjustParams.h"

#include <algorithm>
#include <cstring>

#include "filters/FilterUtil4.h"
#include "image/vtc.h"

namespace {

// Keeps the low 8 bits of v without clamping, so callers pass 0 to 255. The offset is not checked
// against the record's size.
void putByte(void* rec, int32_t at, int32_t v) {
    static_cast<uint8_t*>(rec)[at] = uint8_t(v);
}
// Goes through memcpy because the target address need not suit a 16-bit access. The word is stored
// in the machine's own byte order.
void putWord(void* rec, int32_t at, int32_t v) {
    const uint16_t w = uint16_t(v);
    std::memcpy(static_cast<uint8_t*>(rec) + at, &w, 2);
}

} // namespace

sFltObj4 brightnessContrastRecord(int32_t brightness, int32_t contrast, bool linear) {
    sFltObj4 r{};
    r.data0.all = brightness;
    r.data1.all = contrast;
    r.data2.all = linear ? 1 : 0;
    return r;
}

sFltObj4 gammaRecord(float rr, float g, float b) {
    sFltObj4 r{};
    r.data0._float = rr;
    r.data1._float = g;
    r.data2._float = b;
    return r;
}

sFltObj4 hueSaturationRecord(int32_t hue, int32_t saturation, int32_t lightness, bool monotone, bool linear) {
    sFltObj4 r{};
    r.data0.all = hue;
    r.data1.all = saturation;
    r.data2.all = lightness;
    r.data3.b0 = monotone ? 1 : 0;
    r.data3.b1 = linear ? 1 : 0;
    return r;
}

sFltObj2 thresholdRecord(int32_t threshold) {
    sFltObj2 r{};
    r.data0.b0 = uint8_t(threshold);
    r.data0.b1 = 1;
    return r;
}

sFltObj6 levelsRecord(const SLevelsChannel ch[4], bool linear) {
    sFltObj6 r{};
    for (int32_t c = 0; c < 4; ++c) {
        // Values of one kind sit side by side: for green, c = 2, the five values land in bytes 2,
        // 6, 10, 14 and 18.
        putByte(&r, c, ch[c].inLow);
        putByte(&r, 4 + c, ch[c].grey);
        putByte(&r, 8 + c, ch[c].inHigh);
        putByte(&r, 12 + c, ch[c].outLow);
        putByte(&r, 16 + c, ch[c].outHigh);
    }
    putByte(&r, 20, linear ? 1 : 0);
    return r;
}

// Reverses levelsRecord for one channel and leaves the linear switch in byte 20 unread. c must be
// 0 to 3; a larger one would reach into the next group of bytes.
void levelsChannelOf(const sFltObj6& r, int32_t c, SLevelsChannel& out) {
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    out.inLow = b[c], out.grey = b[4 + c], out.inHigh = b[8 + c], out.outLow = b[12 + c],
    out.outHigh = b[16 + c];
}

uint8_t opacityByte(float percent) {
    // 50 percent gives 127.5 and so 128. The clamp comes before the cast, so 120 percent, which is
    // 306, ends as 255 and does not wrap to 50.
    return uint8_t(std::clamp<int64_t>(roundHalfAway(double(percent) * 255 / 100), 0, 255));
}

float opacityPercent(uint8_t byte) {
    return float(byte) * 100 / 255;
}

sFltObj4 tilesRecord(bool squares, bool three, int32_t width, const uint32_t colour[3],
                     const uint8_t opacity[3]) {
    sFltObj4 r{};
    r.data0.b0 = squares ? 1 : 0;
    r.data0.b1 = three ? 1 : 0;
    r.data0.w1 = uint16_t(width);
    LDATA* c[3] = {&r.data1, &r.data2, &r.data3};
    // The opacity is widened to unsigned before the shift, since a byte promoted to int would
    // reach the sign bit from 128 on. Colour 0xFF102030 with opacity 128 gives 0x80102030.
    for (int i = 0; i < 3; ++i) c[i]->all = int32_t((colour[i] & 0x00FFFFFFu) | uint32_t(opacity[i]) << 24);
    return r;
}

sFltObj6 cloudsRecord(uint32_t colour2, uint32_t colour1, uint32_t seed, bool wrap, int32_t width,
                      int32_t height, int32_t layerW, int32_t layerH, int32_t contrast, bool rocks,
                      int32_t softness) {
    sFltObj6 r{};
    r.data0.all = int32_t(colour2);
    r.data1.all = int32_t(colour1);
    r.data2.all = int32_t(seed);
    putWord(&r, 12, wrap ? width : layerW);
    putWord(&r, 14, wrap ? height : layerH);
    putWord(&r, 16, contrast);
    putWord(&r, 18, rocks ? softness : 0);
    return r;
}

sFltObj4 plasmaRecord(uint32_t seed, bool monochrome, float contrast, int32_t blendMode, float opacity) {
    sFltObj4 r{};
    r.data0.all = int32_t(seed);
    putByte(&r, 4, monochrome ? 1 : 0);
    // 100 percent becomes 256 here but 255 in the opacity byte below, which has no room for 256.
    putWord(&r, 6, int32_t(roundHalfAway(double(contrast) * 256 / 100)));
    putByte(&r, 8, blendMode);
    putByte(&r, 9, int32_t(roundHalfAway(double(opacity) * 255 / 100)));
    return r;
}

void defaultCustomKernel(SFltCustom& c) {
    // The weights add up to 4, the same value as scale.
    static constexpr int32_t k[25] = {0, 0, 0, 0, 0, 0, -2, -3, 0, 0, 0, -3, 4,
                                      3, 0, 0, 0, 3, 2, 0,  0,  0, 0, 0, 0};
    std::copy(std::begin(k), std::end(k), c.matrix);
    c.scale = 4;
    c.offset = 0;
}

SAdjustDlgMemory::SAdjustDlgMemory() {
    defaultCustomKernel(custom.custom);
}

SAdjustDlgMemory& adjustDlgMemory() {
    static SAdjustDlgMemory m;
    return m;
}

void resetAdjustDlgMemory() {
    // Assigns into the existing object, so references taken earlier stay valid and see the
    // defaults.
    adjustDlgMemory() = SAdjustDlgMemory{};
}

sFltObj4 brightnessContrastLastParams() {
    const auto& m = adjustDlgMemory().brightnessContrast;
    return brightnessContrastRecord(m.brightness, m.contrast, m.linear);
}
sFltObj4 gammaLastParams() {
    const auto& m = adjustDlgMemory().gamma;
    return gammaRecord(m.r, m.g, m.b);
}
sFltObj4 hueSaturationLastParams() {
    const auto& m = adjustDlgMemory().hueSaturation;
    return hueSaturationRecord(m.hue, m.saturation, m.lightness, m.monotone, m.linear);
}
sFltObj2 thresholdLastParams() {
    return thresholdRecord(adjustDlgMemory().threshold.threshold);
}
sFltObj6 levelsLastParams() {
    const auto& m = adjustDlgMemory().levels;
    return levelsRecord(m.channel, m.linear);
}
sFltObj4 tilesLastParams() {
    const auto& m = adjustDlgMemory().tiles;
    return tilesRecord(m.squares, m.three, m.width, m.colour, m.opacity);
}
sFltObj6 cloudsLastParams(uint32_t seed, int32_t layerW, int32_t layerH) {
    const auto& m = adjustDlgMemory().clouds;
    // Clouds and rocks remember separate contrasts; the rocks switch picks the one that goes into
    // the record.
    return cloudsRecord(m.colour2, m.colour1, seed, m.wrap, m.width, m.height, layerW, layerH,
                        m.contrast[m.rocks ? 1 : 0], m.rocks, m.softness);
}
sFltObj4 plasmaLastParams(uint32_t seed) {
    const auto& m = adjustDlgMemory().plasma;
    return plasmaRecord(seed, m.monochrome, float(m.contrast), m.blendMode, float(m.opacity));
}
void customLastParams(SFltCustom& out) {
    out = adjustDlgMemory().custom.custom;
}
