// The point and small-window filters of the filter menu: colour tables
// (levels, brightness/contrast, colour balance, posterize, binarize,
// invert, grayscale, solarize, gradient map), alpha via density, hue and
// saturation, and the fixed kernels (blurs, sharpens, custom 5 x 5, find
// edges, emboss). Each is a routine of the driver's contract: false, with
// nothing written, when the block is invalid or the record size is not the
// routine's.
#pragma once

#include <cstdint>

#include "filters/FilterUtil4.h"

// ---- numbers shared by the colour routines ----

// b raised to e in extended precision: whole exponents by repeated
// multiplication, others through 2^(e log2 b); 0 for a zero base.
long double fltPower(long double b, long double e);
// a raised to b, rounded to single precision.
float gammaPower(float a, float b);
// Trunc toward zero clamped to lo..hi; a NaN gives lo, infinities their end.
int32_t truncClamp(long double v, int32_t lo, int32_t hi);

// ---- the tables (256 entries blue, green, red, alpha) ----

void buildLevelsTable(sBGRA table[256], const uint8_t record[24]);
void buildBrightnessContrastLinearTable(sBGRA table[256], int32_t brightness, int32_t contrast);
void buildBrightnessContrastCurveTable(sBGRA table[256], int32_t brightness, int32_t contrast);
void buildPosterizeTable(sBGRA table[256], int32_t levels);

// 16.16 helpers of the levels table.
int32_t levelsByteToFix(uint32_t b);
int32_t levelsPercentToFix(uint32_t g);
uint32_t levelsFixToByte(int32_t v);
int32_t levelsInputMap(int32_t v, int32_t black, int32_t gamma, int32_t white, bool midpoint);
int32_t levelsOutputMap(int32_t r, int32_t outBlack, int32_t outWhite);

// ---- colour table routines ----

bool fltLevels4(sFlt4Params* p, const void* record, int32_t size);             // sFltObj6
bool fltBrightnessContrast4(sFlt4Params* p, const void* record, int32_t size); // sFltObj4
bool fltColorBalance4(sFlt4Params* p, const void* record, int32_t size);       // sFltObj4
bool fltPosterize4(sFlt4Params* p, const void* record, int32_t size);          // sFltObj2
bool fltBinarize4(sFlt4Params* p, const void* record, int32_t size);           // sFltObj2
bool fltInvert4(sFlt4Params* p, const void* record, int32_t size);             // none
bool fltGrayscale4(sFlt4Params* p, const void* record, int32_t size);          // none
bool fltSolarize4(sFlt4Params* p, const void* record, int32_t size);           // none
bool fltGradientMap4(sFlt4Params* p, const void* record, int32_t size);        // sFltObjGradientMap
// sFltObj2: data0 the colour, data1 non-zero mixes it with the pixel by the
// selection. A locked layer is left alone and the routine still succeeds,
// because recorded drawings hold such events; the menu refuses it first
// (alphaViaDensityAllowed).
bool fltAlphaViaDensity4(sFlt4Params* p, const void* record, int32_t size);
// Whether the command may run on the driver's layer: not on a locked one,
// where it would record a step that changes nothing.
bool alphaViaDensityAllowed(const CFlt4Core& core);
// The menu's road: refused on a locked layer, otherwise applied and
// recorded under code.
bool alphaViaDensityCommand(CFlt4Core& core, int32_t code, const sFltObj2& r);

// ---- hue and saturation (sFltObj4) ----

// Works on a copy of the unfiltered layer and writes the whole copy back.
bool fltHueSaturation4(sFlt4Params* p, const void* record, int32_t size);
// The older generation: 16.16 tables, the layer edited in place.
bool fltHueSaturationOld4(sFlt4Params* p, const void* record, int32_t size);

void buildLightnessTableLinear(int32_t table[256], int32_t lightness);
void buildLightnessTablePower(int32_t table[256], int32_t lightness);
void buildLightnessTablePowerFix(int32_t table[256], int32_t lightness);
// fix: the entries in 16.16.
void buildHueTable(int32_t table[360], int32_t hue, bool colorize, bool fix);
void buildSaturationTable(int32_t table[256], int32_t saturation, bool colorize, bool fix);

// ---- kernels ----

bool fltBlurOld4(sFlt4Params* p, const void* record, int32_t size);
bool fltBlur4(sFlt4Params* p, const void* record, int32_t size);
bool fltBlurMoreOld4(sFlt4Params* p, const void* record, int32_t size);
bool fltBlurMore4(sFlt4Params* p, const void* record, int32_t size);
bool fltSharpen4(sFlt4Params* p, const void* record, int32_t size);
bool fltSharpenMore4(sFlt4Params* p, const void* record, int32_t size);
bool fltSharpenCustom4(sFlt4Params* p, const void* record, int32_t size); // sFltObj2, data0 float
bool fltCustom4(sFlt4Params* p, const void* record, int32_t size);        // sFltObjComplex -> SFltCustom
bool fltFindEdges4(sFlt4Params* p, const void* record, int32_t size);
bool fltEmboss4(sFlt4Params* p, const void* record, int32_t size); // sFltObj4
// The weight k of the custom sharpen kernel for amount a.
int32_t sharpenCustomWeight(float amount);
