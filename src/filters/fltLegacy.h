// The oldest generation of filter bodies, kept so that drawings recorded
// with it replay to the same pixels. They work directly on a layer's tiled
// image: the source is a backup of it taken before the filter, the
// selection is the document's active mask (none: everything at 255), and
// their arithmetic is extended precision with single-precision roundings
// where recorded results depend on them.
#pragma once

#include <cstdint>

#include "image/exUtils.h"
#include "image/pixelOps.h"

class CBlockVMTC;
class CLayerData;
class CMaskData;

// One 3 x 3 neighbourhood: weights and pixels row by row.
struct TPixelMatrix {
    float m_f00 = 0, m_f01 = 0, m_f02 = 0, m_f10 = 0, m_f11 = 0, m_f12 = 0, m_f20 = 0, m_f21 = 0, m_f22 = 0;
    sBGRA m_p00{}, m_p01{}, m_p02{}, m_p10{}, m_p11{}, m_p12{}, m_p20{}, m_p21{}, m_p22{};
    void SetWeights(const float w[9]);
    void SetPixels(const sBGRA p[9]);
    // Only the middle row of weights takes part, applied to the pixels
    // above, at and below the centre: recorded drawings were sharpened
    // vertically only. Normalised by those three weights (a sum of 0 counts
    // as 1); every channel, alpha included, clamped to 0..255.
    sBGRA Apply() const;
};

// The three tables of the colour-table bodies (one value per channel).
struct SLegacyColorTables {
    uint8_t red[256], green[256], blue[256];
};

// ---- neighbourhood bodies ----

bool applyPixelMatrix(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask,
                      const float weights[9]);
bool legacySharpen(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask);
bool legacySharpenMore(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask);
// A distance of 0 (or not a number) only comes from a damaged event: the
// layer is left alone and the body fails. So does one of kLegacyStreakLimit
// or more: the streak's 16.16 steps cannot hold it, and its samples per
// pixel would keep a replay busy for hours.
inline constexpr float kLegacyStreakLimit = 32768.0f;
bool legacyMotionBlur(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, float distance,
                      float angle, bool keepAlpha);
// An amount of 0, or of kLegacyStreakLimit or more, fails the same way.
bool legacyRadialBlur(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, float amount,
                      int32_t centreX, int32_t centreY, bool keepAlpha);
bool legacyNoise(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, int32_t amount,
                 bool greyscale, uint32_t seed, sRect* outRect = nullptr);
bool legacyMosaic(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, int32_t cellSize,
                  bool keepAlpha, sRect* outRect = nullptr);
bool legacyGrayscale(CLayerData& layer, const CMaskData* mask);

// ---- colour-table bodies; clip, when given, is cut to what was done ----

bool applyColorTables(const SLegacyColorTables& tables, CLayerData& layer, const CMaskData* mask,
                      sRect* clip);
// false, nothing built, for levels outside 2..254.
bool buildLegacyPosterizeTables(SLegacyColorTables& t, int32_t levels);
// false, nothing built, when mid lies on low or high.
bool buildLegacyLevelsTables(SLegacyColorTables& t, int32_t low, int32_t mid, int32_t high, int32_t outLow,
                             int32_t outHigh);
void buildLegacyBrightnessContrastTables(SLegacyColorTables& t, int32_t contrast, int32_t brightness);
bool legacyPosterize(CLayerData& layer, const CMaskData* mask, int32_t levels, sRect* clip);
bool legacyLevels(CLayerData& layer, const CMaskData* mask, int32_t low, int32_t mid, int32_t high,
                  int32_t outLow, int32_t outHigh, sRect* clip);
bool legacyBrightnessContrast(CLayerData& layer, const CMaskData* mask, int32_t contrast, int32_t brightness,
                              sRect* clip);
// Saturation above 100 or a lightness outside -127..127 only come from
// damaged events: the layer is left alone and the body fails.
bool legacyHueSaturation(CLayerData& layer, const CMaskData* mask, int32_t hue, int32_t saturation,
                         int32_t lightness, sRect* clip);
// The 16.16 tables of legacyHueSaturation; false for the values above.
bool buildLegacyHueSaturationTables(int32_t saturationTable[256], int32_t lightnessTable[256],
                                    int32_t saturation, int32_t lightness);
float legacyCurveFactor(float v);
