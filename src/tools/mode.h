// The vocabulary of tools that the tool palette and the document window
// share: the tool buttons, the tools proper, the brush engine mode a
// painting tool drives, the input mode a tool puts the document window in and
// the code that tells that mode's handlers what to do. Constant tables and
// pure functions over them; every enumeration is one byte and its ordinals
// index the tables.
#pragma once

#include <cstdint>
#include <string>

// The brush engine mode, defined by the brush engine (paint/modedef2.h).
// Declared here by name so that window code can read these tables without
// the engine's headers.
enum TPaintMode : uint8_t;

// The pen end in use.
enum TStylusSwitch : uint8_t { ssNib = 0, ssTail = 1 };

// One per tool button of the palette.
enum TToolKind : uint8_t {
    tkPencil = 0,
    tkEraser,
    tkWaterColor,
    tkAirBrush,
    tkBlurFinger,
    tkBurnDodge,
    tkFillFigure,
    tkFillGradient,
    tkSelect,
    tkMagicWand,
    tkLayerMove,
    tkText,
    tkRuler,
    tkTrim,
    tkSpuit,
    tkGrabber,
    tkZoom,
};
inline constexpr int32_t TOOL_KIND_COUNT = 17;

// The tool proper; painting tools carry their engine generation in the name.
enum TToolDetail : uint8_t {
    tdPencil5 = 0,
    tdPencil4,
    tdPencil3,
    tdEraser5,
    tdSeedEraser,
    tdEraser4,
    tdEraser3,
    tdWaterColor5,
    tdWaterColor4,
    tdWaterColor3,
    tdAirBrush5,
    tdAirBrush4,
    tdAirBrush3,
    tdBlur4,
    tdFingerTip4,
    tdSpread4,
    tdBlur3,
    tdFingerTip3,
    tdBurn4,
    tdDodge4,
    tdBurn3,
    tdDodge3,
    tdFillRectangle,
    tdFillEllipse,
    tdFillPolygon,
    tdFillLasso,
    tdSeedFill,
    tdGradient,
    tdSelectRectangle,
    tdSelectEllipse,
    tdSelectPolygon,
    tdSelectLasso,
    tdMagicWand,
    tdLayerMove,
    tdLayerMoveWithSelection,
    tdFillText,
    tdSelectText,
    tdRuler,
    tdTrim,
    tdSpuit,
    tdGrabberPosition,
    tdGrabberRotation,
    tdZoom,
};
inline constexpr int32_t TOOL_DETAIL_COUNT = 43;

// How a painting tool lays down its stroke.
enum TSubPaintMode : uint8_t {
    spmDrawLocus = 0,
    spmDrawLine,
    spmDrawCurve,
    spmDrawMultiLine,
    spmDrawRectangle,
    spmDrawEllipse,
    spmDrawPolygon,
};
inline constexpr int32_t SUB_PAINT_MODE_COUNT = 7;

// What the current tool does on the canvas. The first seven follow
// TSubPaintMode in the same order.
enum TToolSubKind : uint8_t {
    tskDrawLocus = 0,
    tskDrawLine,
    tskDrawCurve,
    tskDrawMultiLine,
    tskDrawRectangle,
    tskDrawEllipse,
    tskDrawPolygon,
    tskChangePenSize,
    tskGradient,
    tskFillRectangle,
    tskFillEllipse,
    tskFillPolygon,
    tskFillLasso,
    tskSeedFill,
    tskSeedErase,
    tskSelectRectangle,
    tskSelectEllipse,
    tskSelectPolygon,
    tskSelectLasso,
    tskSelectDragMove,
    tskTransformSelection,
    tskTransformLayer,
    tskTransformSelectionWithLayer,
    tskMagicWand,
    tskLayerDragMove,
    tskLayerDragMoveWithSelection,
    tskFillText,
    tskSelectText,
    tskRuler,
    tskTrim,
    tskSpuitForeground,
    tskGrabberPosition,
    tskGrabberRotation,
    tskZoomIn,
    tskZoomOut,
};
inline constexpr int32_t TOOL_SUB_KIND_COUNT = 35;
// The answer of sysModeToToolSubKind for a pair no sub kind has.
inline constexpr uint8_t TOOL_SUB_KIND_NONE = 255;

// The document window's input mode; indexes its table of handler sets.
enum eSYSMODE : uint8_t {
    SYSMODE_PAINT = 0,
    SYSMODE_ZOOM,
    SYSMODE_SPUIT,
    SYSMODE_GRABBER,
    SYSMODE_SINGLE,
    SYSMODE_DRAG,
    SYSMODE_DRAW,
    SYSMODE_FILL,
    SYSMODE_SELECT,
    SYSMODE_TEXT,
    SYSMODE_RULER,
    SYSMODE_MAX_NUM,
};

// Figure kinds of SYSMODE_DRAW.
enum eDRAWMODE : uint8_t {
    DRAWMODE_BOX = 0,
    DRAWMODE_POLYGON,
    DRAWMODE_ELLIPSE,
    DRAWMODE_LINE,
    DRAWMODE_POLYLINE,
    DRAWMODE_CURVE,
    DRAWMODE_MAX_NUM,
};

// Operations of SYSMODE_DRAG.
enum eDRAGMODE : uint8_t {
    DRAGMODE_MOVE_LAYER = 0,
    DRAGMODE_MOVE_LAYER_SELECTAREA,
    DRAGMODE_MOVE_SELECT,
    DRAGMODE_MOVE_LAYERSELECT,
    DRAGMODE_GRADATION,
    DRAGMODE_CROP,
    DRAGMODE_TRANSFORM_SELECT,
    DRAGMODE_TRANSFORM_LAYER,
    DRAGMODE_TRANSFORM_SELECT_WITH_LAYER,
    DRAGMODE_MAX_NUM,
};

// Shape codes of the fill and select modes (the first three agree with
// eDRAWMODE).
enum : int32_t { SHAPE_RECTANGLE = 0, SHAPE_POLYGON = 1, SHAPE_ELLIPSE = 2, SHAPE_LASSO = 3 };
// Single-click codes.
enum : int32_t { SINGLE_SEED_FILL = 2, SINGLE_MAGIC_WAND = 3, SINGLE_SEED_ERASE = 4 };
// Grabber codes.
enum : int32_t { GRABBER_POSITION = 0, GRABBER_ROTATION = 1, GRABBER_PEN_SIZE = 2 };
// Zoom codes and text codes.
enum : int32_t { ZOOM_IN = 0, ZOOM_OUT = 1 };
enum : int32_t { TEXT_ENTER = 0, TEXT_SELECT = 1 };

// Display name of a tool ("" beyond the table).
std::string toolNameOf(uint8_t detail);
// Display name of a stroke sub-mode; "" beyond the table.
std::string subPaintModeName(uint8_t mode);
// The brush mode of the 21 painting tools; false (out untouched) for others.
bool toolDetailToPaintMode(TPaintMode& mode, uint8_t detail);
// The tool a brush of this mode selects (pmBlur1 has none of its own).
TToolDetail paintModeToToolDetail(uint8_t mode);
// A value beyond its table gets the count of the answer's enumeration (or
// SYSMODE_MAX_NUM, or sub code -1) from the functions below, never a real entry.
// The sub kind choosing the tool selects; tskDrawLocus means "take it from
// the stroke sub-mode".
TToolSubKind toolDetailToToolSubKind(uint8_t detail);
TToolSubKind subPaintModeToToolSubKind(uint8_t mode);
TToolKind toolDetailToToolKind(uint8_t detail);
// The detail each tool button starts with: the first of its kind.
TToolDetail initialToolDetail(uint8_t kind);
// Whether the palette's tool opacity control applies to the tool.
bool toolDetailHasDensity(uint8_t detail);

eSYSMODE toolSubKindToSysMode(uint8_t subKind);
int32_t toolSubKindToSubCode(uint8_t subKind);
// The sub kind with this input mode and sub code; TOOL_SUB_KIND_NONE where
// none has it (the transforms have no way back: no temporary switch enters one).
uint8_t sysModeToToolSubKind(uint8_t sysMode, uint8_t subCode);
// Whether the input mode changes the document.
bool isEditingSysMode(uint8_t sysMode);

// The narrower mappings: true with the code for the sub kinds of their mode,
// false (out untouched) for every other sub kind.
bool toolSubKindToDrawMode(eDRAWMODE& code, uint8_t subKind);
bool toolSubKindToDragMode(eDRAGMODE& code, uint8_t subKind);
bool toolSubKindToFillShape(int32_t& code, uint8_t subKind);
bool toolSubKindToSelectShape(int32_t& code, uint8_t subKind);
bool toolSubKindToSingleMode(int32_t& code, uint8_t subKind);
bool toolSubKindToGrabberMode(int32_t& code, uint8_t subKind);
