// The paint modes of the brush tools and what each means to the brush
// engine: its engine generation, the parameters its option pane offers, the
// fall-off family it accepts, the legacy draw mode and the render attributes
// it drives, its preset category, tool name, effect labels and icon. Also the
// brush-side blend modes and their layer modes, the conversions between the
// three air-map enumerations, the air-map fall-off curves and the zoom range
// of image nibs.
//
// Everything here is constant data and lookups without state, safe from any
// thread. Enumeration arguments arrive as bytes from presets and events, so
// every lookup masks its argument to 0..127 and answers a fixed fallback for
// a value outside its table instead of reading past it.
#pragma once

#include <cstdint>
#include <string>

#include "image/exUtils.h"
#include "image/layerModes.h"
#include "image/strokePut.h"
#include "paint/penTypes.h"

// The brush tools, stored in presets and events. The digit names the engine
// generation: 0-8 the two legacy generations, 9-17 paint level 4, 18-21
// paint level 5.
enum TPaintMode : uint8_t {
    pmBlur1 = 0,
    pmPencil3,
    pmEraser3,
    pmWaterColor3,
    pmAirBrush3,
    pmBlur3,
    pmFingerTip3,
    pmBurn3,
    pmDodge3,
    pmPencil4,
    pmEraser4,
    pmWaterColor4,
    pmAirBrush4,
    pmBlur4,
    pmFingerTip4,
    pmSpread4,
    pmBurn4,
    pmDodge4,
    pmPencil5,
    pmEraser5,
    pmWaterColor5,
    pmAirBrush5,
};
inline constexpr int32_t PAINT_MODE_COUNT = 22;

// The engine generations as the tools see them: pl1 and pl2 the legacy line
// engine, pl4 and pl5 the stroke managers of paint levels 4 and 5.
enum TPaintLevel : uint8_t { pl1 = 0, pl2, pl4, pl5 };

// Brush-preset categories: value n belongs to paint mode n + 1 (pmBlur1 has
// no category of its own).
enum TPenMethodType : uint8_t {
    pmtPencil = 0,
    pmtEraser,
    pmtWaterColor,
    pmtAirBrush,
    pmtBlur,
    pmtFingerTip,
    pmtBurn,
    pmtDodge,
    pmtPencil4,
    pmtEraser4,
    pmtWaterColor4,
    pmtAirBrush4,
    pmtBlur4,
    pmtFingerTip4,
    pmtSpread4,
    pmtBurn4,
    pmtDodge4,
    pmtPencil5,
    pmtEraser5,
    pmtWaterColor5,
    pmtAirBrush5,
};
inline constexpr int32_t PEN_METHOD_TYPE_COUNT = 21;
// The category answered for a mode or preset that has none.
inline constexpr uint8_t PEN_METHOD_TYPE_NONE = 255;

// One field of the tool parameters each; bit n of TPaintParamTypes.
enum TPaintParamType : uint8_t {
    ppItemName = 0,
    ppUserIcon,
    ppDensity,
    ppSpace,
    ppEffect1,
    ppEffect2,
    ppEffect3,
    ppPrsGamma,
    ppPrsDensity,
    ppPrsRadius,
    ppUseGradient,
    ppUseTone,
    ppInterpolateType,
    ppSmoothLevel,
    ppRadius,
    ppMinRadius,
    ppAspect,
    ppRotation,
    ppAirMap,
    ppFlat,
    ppAdd,
    ppShapeImage,
    ppSmoothEdge,
    ppDigitize,
};
inline constexpr int32_t PAINT_PARAM_TYPE_COUNT = 24;
using TPaintParamTypes = uint32_t;
inline constexpr TPaintParamTypes paintParamBit(TPaintParamType t) {
    return TPaintParamTypes(1) << t;
}
inline constexpr bool hasPaintParam(TPaintParamTypes set, TPaintParamType t) {
    return (set & paintParamBit(t)) != 0;
}

// The fall-off profile of a dab from centre to rim, as the user chooses it.
enum TPaintAirMap : uint8_t {
    pamLinear = 0,
    pamGamma,
    pamFlat,
    pamCircle,
    pamSquare,
    pamRoundTop,
    pamPinTop,
    pamNo,
};
inline constexpr int32_t PAINT_AIR_MAP_COUNT = 8;

// Which fall-off choice a tool has: none, the legacy one (eAirMap) or that of
// paint levels 4 and 5 (eGradeMap).
enum TPaintAirMapType : uint8_t { pamtNo = 0, pamt2, pamt4 };

// The brush-side blend modes, in the order of their list.
enum TBlendMode : uint8_t {
    bmPassThrough = 0,
    bmStandard,
    bmLighten,
    bmScreen,
    bmDodge,
    bmDodgeLinear,
    bmDarken,
    bmMultiple,
    bmBurn,
    bmBurnLinear,
    bmBurnLinearNega,
    bmOverlay,
    bmSoftlight,
    bmHardlight,
    bmVividlight,
    bmLinearlight,
    bmPinlight,
    bmDifference,
    bmExclusion,
    bmHue,
    bmSaturation,
    bmColor,
    bmLuminosity,
};
inline constexpr int32_t BLEND_MODE_COUNT = 23;

// The user's choice of stroke interpolation.
enum TInterpolateType : uint8_t { itLinear = 0, itBSpline };

// The icon column: an index into the nine built-in tool icons, or the
// separate icon of the spread tool.
inline constexpr int8_t TOOL_ICON_SPREAD = 9;
inline constexpr int8_t TOOL_ICON_NONE = -1;

// One row of the paint-mode table.
struct SPaintModeInfo {
    TPaintLevel level;
    TPaintAirMapType airMapType;
    TDrawMode drawMode;
    ePenRenderMode renderMode;
    uint8_t subRenderMode;
    uint8_t renderType; // bit 0 only for the pencils
    int8_t icon;        // 0..8, or TOOL_ICON_SPREAD
    TPaintParamTypes params;
    const char* toolName; // UTF-8
};

// The row of (mode & 127), or nullptr when that is not a paint mode.
const SPaintModeInfo* paintModeInfo(uint32_t mode);

// ---- lookups of the paint-mode table ----

// pl5 for a value that is not a paint mode.
TPaintLevel paintLevelOfMode(uint32_t mode);
// 0 (nothing offered) for a value that is not a paint mode.
TPaintParamTypes supportedParamsOfMode(uint32_t mode);
// pamtNo for a value that is not a paint mode.
TPaintAirMapType paintAirMapTypeOfMode(uint32_t mode);
// The legacy draw mode; false (dm untouched) for a value that is not a paint mode.
bool drawModeOfPaintMode(TDrawMode& dm, uint32_t mode);
// The tool name; empty for a value that is not a paint mode.
void paintModeToolName(uint32_t mode, std::string& name);
// 0..8, TOOL_ICON_SPREAD, or TOOL_ICON_NONE for a value that is not a paint mode.
int8_t toolIconIndexOfMode(uint32_t mode);

// True for pl1 and pl2.
bool isLegacyPaintLevel(uint32_t level);
// The document's paint level and the tools' engine generation: the same four
// generations in the same order.
ePaintLevel paintLevelToEPaintLevel(TPaintLevel level);
// False (level untouched) for PAINT_LEVEL_MAX_NUM and above.
bool ePaintLevelToPaintLevel(TPaintLevel& level, uint32_t paintLevel);

// methodType + 1 when level is pl2, pl4 or pl5; otherwise def unchanged.
// Nothing checks that the result is a mode of that level.
TPaintMode penMethodTypeToPaintMode(uint32_t level, uint32_t methodType, TPaintMode def);
// pmBlur1 and pmBlur3 both give pmtBlur; any other mode n gives n - 1;
// PEN_METHOD_TYPE_NONE above pmAirBrush5.
uint8_t paintModeToPenMethodType(uint32_t mode);

// The inverse of the render-attribute column (paint level 5 has no blur, rub
// or lightness modes; its records of those modes give the level-4 modes).
// False, mode untouched, for a record that fits no mode.
bool paintModeOfRenderAttr(TPaintMode& mode, const SPenRenderAttr& attr);
// The same on a brush preset's render attributes (preset->methodData.renderAttr);
// false without a preset. A template so that it serves the preset class
// without this header depending on it.
template <class TPreset> bool paintModeOfPenMethod(TPaintMode& mode, const TPreset* preset) {
    return preset != nullptr && paintModeOfRenderAttr(mode, preset->methodData.renderAttr);
}
// paintModeToPenMethodType of the preset's mode; PEN_METHOD_TYPE_NONE when
// it fits no mode.
template <class TPreset> uint8_t penMethodTypeOfObj(const TPreset* preset) {
    TPaintMode mode;
    return paintModeOfPenMethod(mode, preset) ? paintModeToPenMethodType(mode) : PEN_METHOD_TYPE_NONE;
}
// Clears attr (render version prVersion5, all else 0), then fills the render
// mode, sub mode and type of the mode's row and the version of its
// generation. False, with only the cleared record, above pmAirBrush5.
bool renderAttrOfPaintMode(SPenRenderAttr& attr, uint32_t mode);
// The level-2 mode of a legacy pen's draw mode (DM_BLUR2 gives pmBlur1);
// false, mode untouched, for anything else.
bool paintModeOfDrawMode(TPaintMode& mode, uint32_t drawMode);

// ---- blend modes ----

// LM_STD for a value that is not a blend mode.
TLayerMode blendModeToLayerMode(uint32_t bm);
// The exact inverse; LM_MAX_NUM and anything else that is not a layer mode
// give bmStandard.
TBlendMode layerModeToBlendMode(uint32_t lm);
// The display name of the blend mode's layer mode.
void GetBlendModeName(uint32_t bm, std::string& name);

// ---- air maps ----

// ABMAP_LINEAR for a value that is not a TPaintAirMap.
eAirMap paintAirMapToAirMap(uint32_t am);
// GMAP_NONE for pamNo and for a value that is not a TPaintAirMap.
uint8_t paintAirMapToGradeMap(uint32_t am);
// pamNo for ABMAP_MAX_NUM and anything beyond.
TPaintAirMap airMapToPaintAirMap(uint32_t am);
// pamNo for GMAP_MAX_NUM, GMAP_NONE and anything else beyond.
TPaintAirMap gradeMapToPaintAirMap(uint32_t gm);

// The fall-off f(x) of an air map for x from 0 (centre) to 1 (rim).
using TAirMapCurve = float (*)(float x);
// pamFlat, pamNo and anything unknown give the constant 1.
TAirMapCurve airMapCurve(uint32_t airMap);

// ---- effect labels ----

// The label of effect parameter index (0, 1, 2) of a mode.
void effectParamLabel(uint32_t mode, int32_t index, std::string& label);
// The same in its long form, as a tool's parameter pane names it.
void effectParamLongLabel(uint32_t mode, int32_t index, std::string& label);
// "label|labelの変更" of the long label: the short and long hint of a change.
void effectChangeCaption(uint32_t mode, int32_t index, std::string& caption);

// ---- image nibs ----

// The zoom range of an image nib of size.x by size.y: min = 4 / shorter
// side, at least 0.01; max = 512 / longer side, at most 5.0. A side of 0 (or
// less) gives the limit itself.
void GetShapeImageScaleRange(float& min, float& max, const sSize& size);
