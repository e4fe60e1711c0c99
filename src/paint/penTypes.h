// Enumerations and small records shared by the pen state, the paint-mode
// tables, the dab renderers, the presets and the drawing events.
//
// Every value here is stored in brush collections, documents or recorded
// drawing events, so the numbering never changes.
#pragma once

#include <cstdint>

#include "image/exUtils.h"

// The brush-engine generation a document paints with. Paint levels 1 and 2
// draw with the pen state itself, level 4 and level 5 through their stroke
// managers and dab renderers. A new document starts at level 2; level 1 only
// serves documents and event streams of the oldest builds.
enum ePaintLevel : uint8_t {
    PAINT_LEVEL_Qs1 = 0,
    PAINT_LEVEL_Qs2 = 1,
    PAINT_LEVEL_Qs4 = 2,
    PAINT_LEVEL_Qs5 = 3,
    PAINT_LEVEL_MAX_NUM = 4, // the number of levels, not a level
};

// The draw modes of the legacy pen (paint levels 1 and 2).
enum TDrawMode : uint8_t {
    DM_PEN = 0,
    DM_WC = 1,
    DM_BLUR = 2,
    DM_ERASE = 3,
    DM_BLUR2 = 4,
    DM_AIRBRUSH = 5,
    DM_RUBPEN = 6,
    DM_DARKEN = 7,
    DM_LIGHTEN = 8,
    DM_MAX_NUM = 9, // the number of modes, not a mode
};

// The engine generation a render record was made for.
enum TPenRenderVersion : uint8_t { prVersion2 = 0, prVersion4 = 1, prVersion5 = 2 };

// What a dab does to the pixels it covers.
enum ePenRenderMode : uint8_t {
    PRMODE_Std = 0,
    PRMODE_WC = 1,
    PRMODE_Blur = 2,
    PRMODE_Erase = 3,
    PRMODE_RubSingle = 4,
    PRMODE_RubDouble = 5,
    PRMODE_GammaL = 6,
    PRMODE_MAX_NUM = 7, // the number of modes, not a mode
};

// How a nib is placed: centred and reused, or rebuilt at each dab's exact
// sub-pixel position.
enum ePenShapeMode : uint8_t { PSMODE_Std = 0, PSMODE_RealTimeXY = 1 };

// The fall-off families of the paint-level-4 and level-5 nibs.
enum eGradeMap : uint8_t {
    GMAP_CIRCLE = 0,
    GMAP_SQUARE = 1,
    GMAP_ROUNDTOP = 2,
    GMAP_LINEAR = 3,
    GMAP_GAMMA = 4,
    GMAP_PINTOP = 5,
    GMAP_MAX_NUM = 6, // the number of maps, not a map
};
// The value the tables give for "no fall-off map".
inline constexpr uint8_t GMAP_NONE = 255;

// The render attributes of a brush: 17 bytes exactly as brush collections and
// drawing events store them. Bit 0 of renderType paints through the flow
// alpha (the pencils). The three effect values of a brush are the words
// param1.w0, param1.w1 and param2.w0.
#pragma pack(push, 1)
struct SPenRenderAttr {
    uint8_t renderVersion; // TPenRenderVersion
    uint8_t renderMode;    // ePenRenderMode
    uint8_t subRenderMode; // 0, or 1 for the dodge of PRMODE_GammaL
    uint8_t shapeMode;     // ePenShapeMode
    uint8_t renderType;
    LDATA param1;
    LDATA param2;
    LDATA param3;
};
#pragma pack(pop)
static_assert(sizeof(SPenRenderAttr) == 17);

// One input point of a stroke in flow-image pixels, with its pressure 0..1.
struct SStrokeData {
    float x, y, p;
};
static_assert(sizeof(SStrokeData) == 12);
using PStrokeData = SStrokeData*;
