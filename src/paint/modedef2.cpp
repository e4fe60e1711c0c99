/*
 * Answers questions about brush modes from constant tables indexed by enumeration value. Most mode
 * queries go through paintModeInfo, which drops bit 7 and returns a row or nullptr, and the
 * callers turn nullptr into their own fallback. The conversions to render attributes, draw modes
 * and preset categories test the unmasked value instead. Blend modes and air maps have a table for
 * each direction, and several air-map conversions lose information, so a round trip need not
 * return the starting value. The order of the enumerations is part of the logic: tables, range
 * tests and plus-or-minus-one conversions all depend on it.
 */
#include "paint/modedef2.h"

#include <cmath>

namespace {

constexpr TPaintParamTypes bit(TPaintParamType t) {
    return paintParamBit(t);
}

// One bit for each of the 24 parameters, 0xFFFFFF; a parameter added to the enumeration is
// included once the count is raised.
constexpr TPaintParamTypes kAllParams = (TPaintParamTypes(1) << PAINT_PARAM_TYPE_COUNT) - 1;
constexpr TPaintParamTypes kEffects = bit(ppEffect1) | bit(ppEffect2) | bit(ppEffect3);

// Offered by every tool; all but the oldest blur also take a user icon.
constexpr TPaintParamTypes kCommon =
    bit(ppItemName) | bit(ppDensity) | bit(ppPrsGamma) | bit(ppPrsRadius) | bit(ppRadius) | bit(ppMinRadius);
constexpr TPaintParamTypes kLegacy = kCommon | bit(ppUserIcon);
// The level-4 engine has neither stroke smoothing nor the legacy soft edge;
// level 5 lacks only the soft edge.
constexpr TPaintParamTypes kLevel4 =
    kAllParams & ~(kEffects | bit(ppInterpolateType) | bit(ppSmoothLevel) | bit(ppSmoothEdge));
constexpr TPaintParamTypes kLevel5 = kAllParams & ~(kEffects | bit(ppSmoothEdge));

// The row number is the TPaintMode value, so rows must keep the order of that enumeration. A
// missing row would still compile: the tail of the array would be zeroed, giving level pl1 and a
// null toolName that paintModeToolName would then assign to a string.
constexpr SPaintModeInfo kModes[PAINT_MODE_COUNT] = {
    {pl1, pamtNo, DM_BLUR2, PRMODE_Blur, 0, 0, 4, kCommon | bit(ppEffect1), "ぼかし"},
    {pl2, pamtNo, DM_PEN, PRMODE_Std, 0, 1, 0,
     kLegacy | bit(ppPrsDensity) | bit(ppUseGradient) | bit(ppUseTone), "鉛筆"},
    {pl2, pamtNo, DM_ERASE, PRMODE_Erase, 0, 0, 3,
     kLegacy | bit(ppPrsDensity) | bit(ppAirMap) | bit(ppSmoothEdge), "消しゴム"},
    {pl2, pamtNo, DM_WC, PRMODE_WC, 0, 0, 1,
     kLegacy | kEffects | bit(ppPrsDensity) | bit(ppUseGradient) | bit(ppUseTone) | bit(ppAirMap) |
         bit(ppSmoothEdge),
     "透明水彩"},
    {pl2, pamt2, DM_AIRBRUSH, PRMODE_Std, 0, 0, 5,
     kLegacy | bit(ppSpace) | bit(ppPrsDensity) | bit(ppUseGradient) | bit(ppUseTone) | bit(ppAirMap),
     "エアーブラシ"},
    {pl2, pamtNo, DM_BLUR, PRMODE_Blur, 0, 0, 2, kLegacy | bit(ppEffect1) | bit(ppUseTone), "ぼかし"},
    {pl2, pamt2, DM_RUBPEN, PRMODE_RubDouble, 0, 0, 6,
     kLegacy | bit(ppSpace) | bit(ppPrsDensity) | bit(ppUseTone) | bit(ppAirMap), "指先"},
    {pl2, pamt2, DM_DARKEN, PRMODE_GammaL, 0, 0, 7,
     kLegacy | bit(ppSpace) | bit(ppEffect1) | bit(ppPrsDensity) | bit(ppUseTone) | bit(ppAirMap),
     "焼き込み"},
    {pl2, pamt2, DM_LIGHTEN, PRMODE_GammaL, 1, 0, 8,
     kLegacy | bit(ppSpace) | bit(ppEffect1) | bit(ppPrsDensity) | bit(ppUseTone) | bit(ppAirMap),
     "覆い焼き"},
    {pl4, pamt4, DM_PEN, PRMODE_Std, 0, 1, 0, kLevel4, "鉛筆"},
    {pl4, pamt4, DM_ERASE, PRMODE_Erase, 0, 0, 3, kLevel4, "消しゴム"},
    {pl4, pamt4, DM_WC, PRMODE_WC, 0, 0, 1, kLevel4 | kEffects, "透明水彩"},
    {pl4, pamt4, DM_AIRBRUSH, PRMODE_Std, 0, 0, 5, kLevel4, "エアーブラシ"},
    {pl4, pamt4, DM_BLUR, PRMODE_Blur, 0, 0, 2, kLevel4 | bit(ppEffect1), "ぼかし"},
    {pl4, pamt4, DM_RUBPEN, PRMODE_RubDouble, 0, 0, 6, kLevel4, "指先"},
    {pl4, pamt4, DM_RUBPEN, PRMODE_RubSingle, 0, 0, TOOL_ICON_SPREAD, kLevel4, "のばし"},
    {pl4, pamt4, DM_DARKEN, PRMODE_GammaL, 0, 0, 7, kLevel4 | bit(ppEffect1), "焼き込み"},
    {pl4, pamt4, DM_LIGHTEN, PRMODE_GammaL, 1, 0, 8, kLevel4 | bit(ppEffect1), "覆い焼き"},
    {pl5, pamt4, DM_PEN, PRMODE_Std, 0, 1, 0, kLevel5, "鉛筆"},
    {pl5, pamt4, DM_ERASE, PRMODE_Erase, 0, 0, 3, kLevel5, "消しゴム"},
    {pl5, pamt4, DM_WC, PRMODE_WC, 0, 0, 1, kLevel5 | kEffects, "透明水彩"},
    {pl5, pamt4, DM_AIRBRUSH, PRMODE_Std, 0, 0, 5, kLevel5, "エアーブラシ"},
};

// Indexed by TBlendMode. No layer mode appears twice, which is what lets the inverse table below
// give back the same blend mode.
constexpr TLayerMode kBlendToLayer[BLEND_MODE_COUNT] = {
    LM_PASSTHROUGH, LM_STD,       LM_LIGHT,      LM_SCR,         LM_DODGE,      LM_ADD,
    LM_DARK,        LM_MUL,       LM_BURN,       LM_SUBNEG,      LM_SUB,        LM_OVLY,
    LM_SOFTLIGHT,   LM_HARDLIGHT, LM_VIVIDLIGHT, LM_LINEARLIGHT, LM_PINLIGHT,   LM_DIF,
    LM_EXCLUSION,   LM_HUE,       LM_SATURATION, LM_COLOR,       LM_LUMINOSITY,
};

// The inverse table, built from the forward one so the two can never disagree;
// the extra entry LM_MAX_NUM falls back to the standard mode.
struct SLayerToBlend {
    TBlendMode t[LM_MAX_NUM + 1];
    constexpr SLayerToBlend() : t() {
        // Layer modes that no blend mode maps to keep this value.
        for (auto& v : t) v = bmStandard;
        // If two blend modes shared a layer mode, the later one would win here. As the object is
        // constexpr, a layer mode too large for the array stops compilation instead of writing
        // past its end.
        for (int32_t b = 0; b < BLEND_MODE_COUNT; ++b) t[kBlendToLayer[b]] = static_cast<TBlendMode>(b);
    }
};
constexpr SLayerToBlend kLayerToBlend;

// Gamma, flat and square all become ABMAP_FLAT90, and pamNo shares ABMAP_LINEAR with pamLinear, so
// airMapToPaintAirMap cannot recover which of them was chosen.
constexpr eAirMap kPaintToAirMap[PAINT_AIR_MAP_COUNT] = {
    ABMAP_LINEAR, ABMAP_FLAT90,   ABMAP_FLAT90, ABMAP_CIRCLE,
    ABMAP_FLAT90, ABMAP_ROUNDTOP, ABMAP_PINTOP, ABMAP_LINEAR,
};
// Flat has no grade map of its own and shares GMAP_CIRCLE with circle; the way back gives one
// answer for both.
constexpr uint8_t kPaintToGradeMap[PAINT_AIR_MAP_COUNT] = {
    GMAP_LINEAR, GMAP_GAMMA, GMAP_CIRCLE, GMAP_CIRCLE, GMAP_SQUARE, GMAP_ROUNDTOP, GMAP_PINTOP, GMAP_NONE,
};
// The last entry, for ABMAP_MAX_NUM itself, is why the lookup tests with <= and not <.
constexpr TPaintAirMap kAirMapToPaint[ABMAP_MAX_NUM + 1] = {
    pamFlat, pamCircle, pamRoundTop, pamLinear, pamPinTop, pamNo,
};
constexpr TPaintAirMap kGradeMapToPaint[GMAP_MAX_NUM + 1] = {
    pamCircle, pamSquare, pamRoundTop, pamLinear, pamGamma, pamPinTop, pamNo,
};

// The exponent that makes the gamma curve pass through 0.3 at half the radius.
const double kGammaExponent = std::log(0.3) / std::log(0.5);

float curveLinear(float x) {
    return 1.0f - x;
}
float curveGamma(float x) {
    // The exponent is about 1.737. At x = 0.5 the result is 0.3, and at x = 0.75 it is 0.25 to
    // that power, 0.09. Beyond x = 1 the base turns negative and the result is NaN, so callers
    // must keep x within 0..1.
    return static_cast<float>(std::pow(1.0 - double(x), kGammaExponent));
}
float curveFlat(float) {
    return 1.0f;
}
float curveCircle(float x) {
    // The root also needs x to be no greater than 1.
    return static_cast<float>(std::sqrt(1.0 - double(x) * double(x)));
}
float curveSquare(float x) {
    return 1.0f - x * x;
}
float curveRoundTop(float x) {
    // A cubic that is level at both ends: it gives 1 at the centre, 0.5 halfway and 0 at the rim.
    return 2.0f * x * x * x - 3.0f * x * x + 1.0f;
}
float curvePinTop(float x) {
    const double w = 1.0 - double(x);
    // A quarter circle curving the other way from curveCircle: halfway out it has already dropped
    // to about 0.13, where curveCircle still gives 0.87.
    return static_cast<float>(1.0 - std::sqrt(1.0 - w * w));
}

// Indexed by TPaintAirMap. Apart from curveFlat, the functions all start at 1 for x = 0 and end at
// 0 for x = 1.
constexpr TAirMapCurve kCurves[PAINT_AIR_MAP_COUNT] = {
    curveLinear, curveGamma, curveFlat, curveCircle, curveSquare, curveRoundTop, curvePinTop, curveFlat,
};

enum class EffectFamily { Other, Blur, WaterColor, Burn, Dodge };

// Joins the generations of a tool, so that a label depends on the kind of tool and not on its
// engine level.
EffectFamily effectFamily(uint32_t mode) {
    switch (mode & 127) {
    case pmBlur1:
    case pmBlur3:
    case pmBlur4:
        return EffectFamily::Blur;
    case pmWaterColor3:
    case pmWaterColor4:
    case pmWaterColor5:
        return EffectFamily::WaterColor;
    case pmBurn3:
    case pmBurn4:
        return EffectFamily::Burn;
    case pmDodge3:
    case pmDodge4:
        return EffectFamily::Dodge;
    default:
        return EffectFamily::Other;
    }
}

void effectLabel(uint32_t mode, int32_t index, bool longForm, std::string& label) {
    // Set first so that it remains for tools without an effect family and for a water-colour index
    // outside 0..2. The other families treat any index but 0 as their second label.
    label = "効果";
    switch (effectFamily(mode)) {
    case EffectFamily::Blur:
        label = index == 0 ? "ぼかし強度" : "ぼかし";
        break;
    case EffectFamily::WaterColor:
        if (index == 0)
            label = "のばし効果";
        else if (index == 1)
            label = "ぼかし効果";
        else if (index == 2)
            label = longForm ? "効果の影響距離" : "影響距離";
        break;
    case EffectFamily::Burn:
        label = index == 0 ? "露光量" : "焼き込み";
        break;
    case EffectFamily::Dodge:
        label = index == 0 ? "露光量" : "覆い焼き";
        break;
    case EffectFamily::Other:
        break;
    }
}

} // namespace

const SPaintModeInfo* paintModeInfo(uint32_t mode) {
    // With bit 7 dropped, 131 finds the same row as 3, while 22 to 127 find none. The pointer
    // leads into the static table and stays valid.
    const uint32_t i = mode & 127;
    return i < uint32_t(PAINT_MODE_COUNT) ? &kModes[i] : nullptr;
}

TPaintLevel paintLevelOfMode(uint32_t mode) {
    const SPaintModeInfo* row = paintModeInfo(mode);
    return row ? row->level : pl5;
}

TPaintParamTypes supportedParamsOfMode(uint32_t mode) {
    const SPaintModeInfo* row = paintModeInfo(mode);
    return row ? row->params : 0;
}

TPaintAirMapType paintAirMapTypeOfMode(uint32_t mode) {
    const SPaintModeInfo* row = paintModeInfo(mode);
    return row ? row->airMapType : pamtNo;
}

bool drawModeOfPaintMode(TDrawMode& dm, uint32_t mode) {
    const SPaintModeInfo* row = paintModeInfo(mode);
    if (!row) return false;
    dm = row->drawMode;
    return true;
}

void paintModeToolName(uint32_t mode, std::string& name) {
    const SPaintModeInfo* row = paintModeInfo(mode);
    name = row ? row->toolName : "";
}

int8_t toolIconIndexOfMode(uint32_t mode) {
    const SPaintModeInfo* row = paintModeInfo(mode);
    return row ? row->icon : TOOL_ICON_NONE;
}

bool isLegacyPaintLevel(uint32_t level) {
    return level == pl1 || level == pl2;
}

ePaintLevel paintLevelToEPaintLevel(TPaintLevel level) {
    switch (level) {
    case pl1:
        return PAINT_LEVEL_Qs1;
    case pl2:
        return PAINT_LEVEL_Qs2;
    case pl4:
        return PAINT_LEVEL_Qs4;
    default:
        return PAINT_LEVEL_Qs5;
    }
}

bool ePaintLevelToPaintLevel(TPaintLevel& level, uint32_t paintLevel) {
    switch (paintLevel) {
    case PAINT_LEVEL_Qs1:
        level = pl1;
        return true;
    case PAINT_LEVEL_Qs2:
        level = pl2;
        return true;
    case PAINT_LEVEL_Qs4:
        level = pl4;
        return true;
    case PAINT_LEVEL_Qs5:
        level = pl5;
        return true;
    default:
        return false;
    }
}

TPaintMode penMethodTypeToPaintMode(uint32_t level, uint32_t methodType, TPaintMode def) {
    // The sum is cut to a byte, so PEN_METHOD_TYPE_NONE does not survive: 255 + 1 becomes 0, which
    // is pmBlur1. Callers that may hold it have to test for it beforehand.
    if (level == pl2 || level == pl4 || level == pl5) return static_cast<TPaintMode>(uint8_t(methodType + 1));
    return def;
}

uint8_t paintModeToPenMethodType(uint32_t mode) {
    // Needs its own case, because 0 - 1 cut to a byte would be 255, the value that means no
    // category. The mode is not masked here, so 131 gives PEN_METHOD_TYPE_NONE although
    // paintModeInfo would accept it.
    if (mode == pmBlur1) return pmtBlur;
    if (mode > uint32_t(pmAirBrush5)) return PEN_METHOD_TYPE_NONE;
    return static_cast<uint8_t>(mode - 1);
}

// The render mode alone is ambiguous: pencil and airbrush share PRMODE_Std and are told apart by
// bit 0 of renderType, and burn and dodge share PRMODE_GammaL and are told apart by subRenderMode.
// pmBlur1 is never returned: its attributes equal those of pmBlur3, which is the answer for both.
bool paintModeOfRenderAttr(TPaintMode& mode, const SPenRenderAttr& attr) {
    const bool pencil = (attr.renderType & 1) != 0;
    const bool dodge = attr.subRenderMode != 0;
    TPaintMode m;
    switch (attr.renderVersion) {
    case prVersion2:
        switch (attr.renderMode) {
        case PRMODE_Std:
            m = pencil ? pmPencil3 : pmAirBrush3;
            break;
        case PRMODE_WC:
            m = pmWaterColor3;
            break;
        case PRMODE_Blur:
            m = pmBlur3;
            break;
        case PRMODE_Erase:
            m = pmEraser3;
            break;
        case PRMODE_RubSingle:
        // Version 2 has a single rub tool for both rub modes; versions 4 and 5 separate them into
        // spread and finger tip.
        case PRMODE_RubDouble:
            m = pmFingerTip3;
            break;
        case PRMODE_GammaL:
            m = dodge ? pmDodge3 : pmBurn3;
            break;
        default:
            return false;
        }
        break;
    case prVersion4:
    case prVersion5: {
        const bool v5 = attr.renderVersion == prVersion5;
        switch (attr.renderMode) {
        case PRMODE_Std:
            m = pencil ? (v5 ? pmPencil5 : pmPencil4) : (v5 ? pmAirBrush5 : pmAirBrush4);
            break;
        case PRMODE_WC:
            m = v5 ? pmWaterColor5 : pmWaterColor4;
            break;
        case PRMODE_Erase:
            m = v5 ? pmEraser5 : pmEraser4;
            break;
        case PRMODE_Blur:
            m = pmBlur4;
            break;
        case PRMODE_RubSingle:
            m = pmSpread4;
            break;
        case PRMODE_RubDouble:
            m = pmFingerTip4;
            break;
        case PRMODE_GammaL:
            m = dodge ? pmDodge4 : pmBurn4;
            break;
        default:
            return false;
        }
        break;
    }
    default:
        return false;
    }
    // Written only after a match, so the failing returns above leave the caller's value as it was.
    mode = m;
    return true;
}

bool renderAttrOfPaintMode(SPenRenderAttr& attr, uint32_t mode) {
    // Clearing comes before the range test, so even a failed call overwrites whatever the caller
    // had stored.
    attr = SPenRenderAttr{};
    attr.renderVersion = prVersion5;
    if (mode > uint32_t(pmAirBrush5)) return false;
    const SPaintModeInfo& row = kModes[mode];
    attr.renderMode = row.renderMode;
    attr.subRenderMode = row.subRenderMode;
    attr.renderType = row.renderType;
    // Relies on each generation being one unbroken run of the enumeration: 0 to 8 are version 2, 9
    // to 17 version 4, and 18 to 21 keep the version 5 set above. A mode inserted elsewhere would
    // get the wrong version.
    if (mode <= pmDodge3)
        attr.renderVersion = prVersion2;
    else if (mode <= pmDodge4)
        attr.renderVersion = prVersion4;
    return true;
}

bool paintModeOfDrawMode(TPaintMode& mode, uint32_t drawMode) {
    // Indexed by TDrawMode. If DM_MAX_NUM grew without a new entry, the gap would be filled with
    // 0, which is pmBlur1.
    static constexpr TPaintMode kTable[DM_MAX_NUM] = {
        pmPencil3, pmWaterColor3, pmBlur3, pmEraser3, pmBlur1, pmAirBrush3, pmFingerTip3, pmBurn3, pmDodge3,
    };
    if (drawMode >= uint32_t(DM_MAX_NUM)) return false;
    mode = kTable[drawMode];
    return true;
}

TLayerMode blendModeToLayerMode(uint32_t bm) {
    const uint32_t i = bm & 127;
    return i < uint32_t(BLEND_MODE_COUNT) ? kBlendToLayer[i] : LM_STD;
}

TBlendMode layerModeToBlendMode(uint32_t lm) {
    const uint32_t i = lm & 127;
    // The upper bound is inclusive because the table has one entry more than there are layer
    // modes.
    return i <= uint32_t(LM_MAX_NUM) ? kLayerToBlend.t[i] : bmStandard;
}

void GetBlendModeName(uint32_t bm, std::string& name) {
    getLayerModeName(blendModeToLayerMode(bm), name);
}

eAirMap paintAirMapToAirMap(uint32_t am) {
    const uint32_t i = am & 127;
    return i < uint32_t(PAINT_AIR_MAP_COUNT) ? kPaintToAirMap[i] : ABMAP_LINEAR;
}

uint8_t paintAirMapToGradeMap(uint32_t am) {
    const uint32_t i = am & 127;
    return i < uint32_t(PAINT_AIR_MAP_COUNT) ? kPaintToGradeMap[i] : GMAP_NONE;
}

TPaintAirMap airMapToPaintAirMap(uint32_t am) {
    const uint32_t i = am & 127;
    return i <= uint32_t(ABMAP_MAX_NUM) ? kAirMapToPaint[i] : pamNo;
}

TPaintAirMap gradeMapToPaintAirMap(uint32_t gm) {
    const uint32_t i = gm & 127;
    return i <= uint32_t(GMAP_MAX_NUM) ? kGradeMapToPaint[i] : pamNo;
}

TAirMapCurve airMapCurve(uint32_t airMap) {
    // Unlike the conversions above, this does not drop bit 7: 131 gives the flat curve, while
    // paintAirMapToAirMap reads it as 3.
    return airMap < uint32_t(PAINT_AIR_MAP_COUNT) ? kCurves[airMap] : curveFlat;
}

void effectParamLabel(uint32_t mode, int32_t index, std::string& label) {
    effectLabel(mode, index, false, label);
}

void effectParamLongLabel(uint32_t mode, int32_t index, std::string& label) {
    effectLabel(mode, index, true, label);
}

void effectChangeCaption(uint32_t mode, int32_t index, std::string& caption) {
    std::string label;
    effectParamLongLabel(mode, index, label);
    // For pmBurn4 and index 0 this gives "露光量|露光量の変更".
    caption = label + "|" + label + "の変更";
}

// An image of 1000 x 200 gives min = 4 / 200 = 0.02 and max = 512 / 1000 = 0.512, so the zoomed
// shorter side is at least 4 pixels and the longer at most 512. For 100 x 50, min is 0.08, but 512
// / 100 = 5.12 exceeds the cap and max stays 5.0. The tests for a side above 0 also prevent a
// division by zero.
void GetShapeImageScaleRange(float& min, float& max, const sSize& size) {
    const int32_t shorter = size.x < size.y ? size.x : size.y;
    const int32_t longer = size.x < size.y ? size.y : size.x;
    min = 0.01f;
    if (shorter > 0) {
        const float v = 4.0f / float(shorter);
        if (v > min) min = v;
    }
    max = 5.0f;
    if (longer > 0) {
        const float v = 512.0f / float(longer);
        if (v < max) max = v;
    }
}
