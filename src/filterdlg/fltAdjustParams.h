// The records of the colour adjustment, levels and pattern dialogs, built
// from what their controls show, and the values each dialog remembers from
// its last accepted use. Plain code, so that a repeat of the filter and the
// tests need no window.
//
// The remembered values live in memory only, for the life of the process.
#pragma once

#include <cstdint>

#include "filters/fltObj.h"

// ---- brightness and contrast, colour balance, hue and saturation ----

struct SBrightnessContrastMemory {
    int32_t brightness = 0, contrast = 0;
    bool linear = false, preview = true;
};
struct SGammaMemory {
    float r = 1, g = 1, b = 1;
    bool sync = false, preview = true;
};
struct SHueSaturationMemory {
    int32_t hue = 0, saturation = 0, lightness = 0;
    bool monotone = false, linear = false, preview = true;
};
struct SThresholdMemory {
    uint8_t threshold = 128;
    bool preview = true;
};

// Bytes 0-3 brightness, 4-7 contrast, 8-11 the linear switch.
sFltObj4 brightnessContrastRecord(int32_t brightness, int32_t contrast, bool linear);
// Three single-precision factors; bytes 12-15 are 0.
sFltObj4 gammaRecord(float r, float g, float b);
// Bytes 0-11 hue, saturation, lightness; byte 12 monotone, byte 13 linear.
sFltObj4 hueSaturationRecord(int32_t hue, int32_t saturation, int32_t lightness, bool monotone, bool linear);
// Byte 0 the threshold, byte 1 always 1.
sFltObj2 thresholdRecord(int32_t threshold);

// ---- levels ----
//
// Channel c (0 all colours, 1 red, 2 green, 3 blue): byte c input low,
// 4 + c grey point in hundredths, 8 + c input high, 12 + c output low,
// 16 + c output high; byte 20 the linear switch.
struct SLevelsChannel {
    int32_t inLow = 0, grey = 100, inHigh = 255, outLow = 0, outHigh = 255;
};
struct SLevelsMemory {
    SLevelsChannel channel[4];
    bool linear = true, preview = true;
};
sFltObj6 levelsRecord(const SLevelsChannel channel[4], bool linear);
void levelsChannelOf(const sFltObj6& r, int32_t c, SLevelsChannel& out);

// ---- tiles ----

struct STilesMemory {
    bool squares = true, three = false;
    int32_t width = 32;
    uint32_t colour[3] = {0xFF000000u, 0xFF000000u, 0xFF000000u};
    uint8_t opacity[3] = {255, 255, 255};
    bool preview = true;
};
// An opacity in percent as the record's byte, rounded half away.
uint8_t opacityByte(float percent);
// What the byte shows in percent.
float opacityPercent(uint8_t byte);
// colour[i] in BGRA; each alpha byte is replaced by its opacity.
sFltObj4 tilesRecord(bool squares, bool three, int32_t width, const uint32_t colour[3],
                     const uint8_t opacity[3]);

// ---- clouds and rocks ----

struct SCloudsMemory {
    uint32_t colour2 = 0xFF000000u, colour1 = 0xFFFFFFFFu;
    bool rocks = false;
    int32_t width = 256, height = 256;
    int32_t contrast[2] = {100, 100}; // clouds, rocks
    bool wrap = true;
    int32_t softness = 50;
    bool preview = true;
};
inline constexpr int32_t kCloudsDefaultContrast[2] = {100, 100};
// Without wrap-around the pattern is the layer image's full size.
sFltObj6 cloudsRecord(uint32_t colour2, uint32_t colour1, uint32_t seed, bool wrap, int32_t width,
                      int32_t height, int32_t layerW, int32_t layerH, int32_t contrast, bool rocks,
                      int32_t softness);

// ---- plasma ----

struct SPlasmaMemory {
    bool monochrome = false;
    int32_t contrast = 100; // percent
    int32_t blendMode = 1;  // 1..22
    int32_t opacity = 100;  // percent
    bool preview = true;
};
// contrast and opacity in percent, as the models hold them.
sFltObj4 plasmaRecord(uint32_t seed, bool monochrome, float contrast, int32_t blendMode, float opacity);

// ---- custom kernel ----

struct SCustomMemory {
    SFltCustom custom{};
    bool preview = true;
};
// The kernel a first use shows.
void defaultCustomKernel(SFltCustom& c);

// ---- the memory ----

struct SAdjustDlgMemory {
    SBrightnessContrastMemory brightnessContrast;
    SGammaMemory gamma;
    SHueSaturationMemory hueSaturation;
    SThresholdMemory threshold;
    SLevelsMemory levels;
    STilesMemory tiles;
    SCloudsMemory clouds;
    SPlasmaMemory plasma;
    SCustomMemory custom;
    bool gradientReverse = false, gradientPreview = true;
    SAdjustDlgMemory();
};
SAdjustDlgMemory& adjustDlgMemory();
// Everything back to its state at program start.
void resetAdjustDlgMemory();

// ---- the records a repeat applies ----

sFltObj4 brightnessContrastLastParams();
sFltObj4 gammaLastParams();
sFltObj4 hueSaturationLastParams();
sFltObj2 thresholdLastParams();
sFltObj6 levelsLastParams();
sFltObj4 tilesLastParams();
// layerW, layerH: the layer image's size; seed fresh for each repeat.
sFltObj6 cloudsLastParams(uint32_t seed, int32_t layerW, int32_t layerH);
sFltObj4 plasmaLastParams(uint32_t seed);
void customLastParams(SFltCustom& out);
