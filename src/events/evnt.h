// Vocabulary of the drawing-event stream: packet groups, status and
// information codes, the recorder's status flags and state, and the packed
// payload records of every packet.
//
// A stream is a plain run of packets: a two-byte header {group, code} and a
// payload whose length follows from the header and, for variable packets, from
// a field of the payload's fixed part (EventPacket.h). Every record below is the
// exact little-endian byte layout of the stream, so the sizes are pinned by
// static_assert and nothing here may hold a pointer.
#pragma once

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "event records are overlaid on little-endian stream bytes");

// ---------------------------------------------------------------------------
// Groups

constexpr uint8_t EVG_STATUS = 0;        // state that later events need
constexpr uint8_t EVG_INFO = 1;          // information record (recording time)
constexpr uint8_t EVG_PAPER = 2;         // whole-document operations
constexpr uint8_t EVG_LAYER = 4;         // layer operations
constexpr uint8_t EVG_LAYERGROUP = 5;    // layer group (link level) operations
constexpr uint8_t EVG_FILL = 6;          // fills and figure fills
constexpr uint8_t EVG_LAYERSET = 7;      // layer set operations
constexpr uint8_t EVG_SELECT = 10;       // selections and masks
constexpr uint8_t EVG_IMAGE = 12;        // image paste
constexpr uint8_t EVG_ALPHA = 13;        // alpha and mask images
constexpr uint8_t EVG_RULER = 14;        // rulers
constexpr uint8_t EVG_STROKE_BATCH = 17; // code = number of stroke points
constexpr uint8_t EVG_STROKE_LAST = 18;  // last batch, ends the stroke
constexpr uint8_t EVG_FILTER0 = 32;      // filter with 0, 2, 4 or 6 values
constexpr uint8_t EVG_FILTER2 = 33;
constexpr uint8_t EVG_FILTER4 = 34;
constexpr uint8_t EVG_FILTER6 = 35;
constexpr uint8_t EVG_FILTER_COMPLEX = 38; // filter with a parameter block

// Stroke begin: the group tells the kind of stroke and brush engine. The
// recorder writes only the paint level 2, 4 and newest forms; the others come
// from recordings of older builds.
constexpr uint8_t EVG_STROKE_OLD16 = 16;
constexpr uint8_t EVG_STROKE_OLD20 = 20;
constexpr uint8_t EVG_STROKE_OLD21 = 21;
constexpr uint8_t EVG_STROKE_OLD22 = 22;
constexpr uint8_t EVG_STROKE2 = 23;
constexpr uint8_t EVG_STROKE2_SHAPE = 24;
constexpr uint8_t EVG_STROKE4 = 48;
constexpr uint8_t EVG_STROKE4_SHAPE = 49;
constexpr uint8_t EVG_STROKE5 = 80;
constexpr uint8_t EVG_STROKE5_SHAPE = 81;

// Codes of a stroke begin packet: with a 4-byte target, or (older builds
// only) without one, meaning the active layer.
constexpr uint8_t EVC_STROKE_TARGET = 0;
constexpr uint8_t EVC_STROKE_NO_TARGET = 16;

// The recorder buffers this many points before it writes a full batch.
constexpr uint32_t EV_STROKE_BATCH_MAX = 16;

constexpr bool isStrokeBeginGroup(uint8_t group) {
    switch (group) {
    case EVG_STROKE_OLD16:
    case EVG_STROKE_OLD20:
    case EVG_STROKE_OLD21:
    case EVG_STROKE_OLD22:
    case EVG_STROKE2:
    case EVG_STROKE2_SHAPE:
    case EVG_STROKE4:
    case EVG_STROKE4_SHAPE:
    case EVG_STROKE5:
    case EVG_STROKE5_SHAPE:
        return true;
    default:
        return false;
    }
}

// Paper codes the store itself needs.
constexpr uint8_t EVP_BEGIN = 254; // begin of a recording
constexpr uint8_t EVP_END = 255;   // end of a recording, appended while a file is saved
// The oldest merge of every shown layer into the lowest one, no payload: the
// oldest player makes it, and a document that records while it runs writes
// it here so that its replay makes it too.
constexpr uint8_t EVP_COMBINE_VISIBLE = 40;

// ---------------------------------------------------------------------------
// Status codes (group 0)

constexpr uint8_t EVS_APP_STAT = 0;
constexpr uint8_t EVS_PAPER_STAT = 1;
constexpr uint8_t EVS_PAPER_COLOR = 2;
constexpr uint8_t EVS_BG_COLOR = 3;
constexpr uint8_t EVS_GRAD_POS = 4;
constexpr uint8_t EVS_GRAD_TYPE = 5;
constexpr uint8_t EVS_TRGT_OBJ = 8;
constexpr uint8_t EVS_FLAGS = 12;
constexpr uint8_t EVS_PEN_FLAGS = 13;
constexpr uint8_t EVS_PEN_ATTR = 16;
constexpr uint8_t EVS_PEN_SIZE = 17;
constexpr uint8_t EVS_PEN_EFFECT = 18;
constexpr uint8_t EVS_FONT_ATTR_A = 32;
constexpr uint8_t EVS_FONT_TEXT = 33;
constexpr uint8_t EVS_FONT_ATTR = 34;
constexpr uint8_t EVS_TEXT_LAYER = 35;
constexpr uint8_t EVS_TONE_OBJ = 36;
constexpr uint8_t EVS_TONE_ID = 37;
constexpr uint8_t EVS_GRAD_GROUP = 40;
constexpr uint8_t EVS_PEN4_SHAPE_IMG = 44;
constexpr uint8_t EVS_PEN4_SHAPE_ID = 45;
constexpr uint8_t EVS_TEXT_DATA = 46;
constexpr uint8_t EVS_FONT_TEXT2 = 47;
constexpr uint8_t EVS_PEN4_MAP = 48;
constexpr uint8_t EVS_PEN4_COLOR = 50;
constexpr uint8_t EVS_PEN4_PARAM = 52;
constexpr uint8_t EVS_PEN4_ATTR = 53;
constexpr uint8_t EVS_PEN4_RENDER_MODE = 56;
constexpr uint8_t EVS_PEN4_RENDER_PARAM = 57;
constexpr uint8_t EVS_PEN4_RENDER_OPT = 58;
constexpr uint8_t EVS_PEN4_STROKE_PARAM = 60;
constexpr uint8_t EVS_PEN5_MAP = 64;
constexpr uint8_t EVS_PEN5_COLOR = 65;
constexpr uint8_t EVS_PEN5_PARAM = 66;
constexpr uint8_t EVS_PEN5_ATTR = 67;
constexpr uint8_t EVS_PEN5_RENDER_MODE = 68;
constexpr uint8_t EVS_PEN5_RENDER_PARAM = 69;
constexpr uint8_t EVS_PEN5_RENDER_OPT = 70;
constexpr uint8_t EVS_PEN5_STROKE_PARAM = 71;
constexpr uint8_t EVS_PEN5_SHAPE_IMG = 74;
constexpr uint8_t EVS_PEN5_SHAPE_ID = 75;
constexpr uint8_t EVS_RULER_ATTR = 80;
constexpr uint8_t EVS_FONT_TEXT2_PASTE = 96;
constexpr uint8_t EVS_PASTE_LAYER = 97;
constexpr uint8_t EVS_STAGED_IMAGE0 = 128;
constexpr uint8_t EVS_STAGED_IMAGE1 = 129;
constexpr uint8_t EVS_COLOR_RANGE = 136;

// Information codes (group 1)
constexpr uint8_t EVI_SYS_TIME = 17;

// ---------------------------------------------------------------------------
// Recorder state

enum eEvStat : uint8_t { esNothing, esRecording, esPlaying, esEnd };

// Which status records have been written since they last changed, and the
// player's flags. The order is that of the stored flag set: the document keeps
// a copy of it (disableEnbStat) and bit 6 is the target record.
enum eEvEnbF : uint8_t {
    enbAppStat,
    enbPaperStat,
    enbPaperColor,
    enbBgColor,
    enbGradPos,
    enbGradType,
    enbTrgtObj,
    enbEvFlags,
    enbPenFlags,
    enbPenAttr,
    enbPenSize,
    enbPenEffect,
    enbFontAttr,
    enbFontText,
    enbToneObj,
    enbGradGroup,
    enbTextLayer,
    enbPen4Map,
    enbPen4Color,
    enbPen4Param,
    enbPen4Attr,
    enbPen4ShapeID,
    enbPen4RenderMode,
    enbPen4RenderParam,
    enbPen4RenderOpt,
    enbPen4StrokeParam,
    enbPen5Map,
    enbPen5Color,
    enbPen5Param,
    enbPen5Attr,
    enbPen5ShapeID,
    enbPen5RenderMode,
    enbPen5RenderParam,
    enbPen5RenderOpt,
    enbPen5StrokeParam,
    enbPasteLayers,
    enbRulerAttr,
    enbStroking,
    enbBreakHdr,
    enbPlayWait,
    enbPlayPause,
    enbPlaying,
    enbPlayEnding,
    enbPlayStroke,
    enbPlayStrokeWait,
    enbPlayStrokeEnd,
    enbPlayShape,
    enbFlagCount
};
static_assert(enbTrgtObj == 6 && enbFlagCount <= 48);

// A set of the flags above (48 bits, as the document stores it).
struct bEvEnbF {
    uint64_t bits = 0;

    bool has(eEvEnbF f) const { return (bits >> f) & 1u; }
    void include(eEvEnbF f) { bits |= uint64_t(1) << f; }
    void exclude(eEvEnbF f) { bits &= ~(uint64_t(1) << f); }
    void clear() { bits = 0; }
    bool empty() const { return bits == 0; }
    bool operator==(const bEvEnbF&) const = default;
};

// ---------------------------------------------------------------------------
// Packed records. Widths are those of the stream; reserved bytes are written 0.

#pragma pack(push, 1)

struct SEventHdr {
    uint8_t group;
    uint8_t code;
};
static_assert(sizeof(SEventHdr) == 2);

// Shared pieces
struct SEvPoint {
    int32_t x, y;
};
static_assert(sizeof(SEvPoint) == 8);

struct SEvRect { // x1 and y1 exclusive
    int32_t x0, y0, x1, y1;
};
static_assert(sizeof(SEvRect) == 16);

struct SEvBox {
    int32_t x, y, w, h;
};
static_assert(sizeof(SEvBox) == 16);

struct SEvFPoint {
    float x, y;
};
static_assert(sizeof(SEvFPoint) == 8);

// Layer attribute flags of SEvLayerAttr.flags
constexpr uint16_t EV_LAYER_VISIBLE = 1;
constexpr uint16_t EV_LAYER_LOCK_TRANSPARENT = 2;
constexpr uint16_t EV_LAYER_CLIPPED = 4;
constexpr uint16_t EV_LAYER_DITHER = 16;

struct SEvLayerAttr {
    uint16_t idx;
    uint8_t mode; // TLayerMode
    uint8_t opacity;
    uint16_t flags; // EV_LAYER_...
};
static_assert(sizeof(SEvLayerAttr) == 6);

struct SEvLayerAttrEx {
    SEvLayerAttr attr;
    uint8_t dither;    // density
    uint8_t layerType; // eLayerType
    uint32_t ditherRand;
    uint32_t resv0; // staged paste layer: the link index
    uint16_t resv1;
};
static_assert(sizeof(SEvLayerAttrEx) == 18);

// One input point of a stroke; pressure exactly 0 only flushes the newest
// engine's smoother.
struct SEvStrokePoint {
    float x, y, p;
};
static_assert(sizeof(SEvStrokePoint) == 12);

// Payload of a stroke begin packet with code 0.
struct SEvStrokeTarget {
    uint16_t layer;  // the pen's draw layer
    uint16_t select; // the active mask
};
static_assert(sizeof(SEvStrokeTarget) == 4);

// --- Status records (group 0) ----------------------------------------------

struct SEvAppStat { // 0
    uint16_t verMajor, verMinor, extFlags, resv0;
    uint32_t resv1;
};
static_assert(sizeof(SEvAppStat) == 12);

struct SEvPaperStat { // 1
    uint32_t layerBindVersion;
    uint32_t resv0, resv1, resv2;
};
static_assert(sizeof(SEvPaperStat) == 16);

struct SEvPaperColor { // 2
    uint8_t color[3];  // blue, green, red
    uint8_t pad;
};
static_assert(sizeof(SEvPaperColor) == 4);

struct SEvBgColor {   // 3
    uint8_t color[3]; // blue, green, red
    uint8_t flags;    // bit 0 canvas colour hidden, bit 1 background pattern shown
};
static_assert(sizeof(SEvBgColor) == 4);

struct SEvGradPos { // 4, 16.16 fixed point
    SEvPoint fxpos0, fxpos1;
};
static_assert(sizeof(SEvGradPos) == 16);

struct SEvGradType { // 5; also the head of the gradient stops (40)
    uint8_t kind, map, rep, res0;
    uint16_t repCnt;
    uint16_t slotlen; // byte length of the stops that follow (40 only)
    uint32_t res2;
};
static_assert(sizeof(SEvGradType) == 12);

struct SEvTrgtObj { // 8; 65535 = the current one on replay
    uint16_t layer, select;
};
static_assert(sizeof(SEvTrgtObj) == 4);

struct SEvFlags {   // 12
    uint16_t flags; // bit 0 mask use, bit 1 screentone, bit 3 gradient
};
static_assert(sizeof(SEvFlags) == 2);

struct SEvPenFlags { // 13
    uint16_t flags;  // pressure changes bit 0 size, bit 1 opacity, bit 2 edge
};
static_assert(sizeof(SEvPenFlags) == 2);

struct SEvPenAttr { // 16
    uint8_t color[3];
    uint8_t mode;
    float opaque;
};
static_assert(sizeof(SEvPenAttr) == 8);

struct SEvPenSize { // 17
    float size, min;
};
static_assert(sizeof(SEvPenSize) == 8);

struct SEvPenEffect { // 18
    float effect, env, speed, gamma, space;
    uint8_t gradmap; // eAirMap
    uint8_t pad1;
};
static_assert(sizeof(SEvPenEffect) == 22);

struct SEvFontAttrA {  // 32, replay only
    uint8_t lfont[60]; // LOGFONTA
    uint16_t spacing, leading, resv0, resv1;
};
static_assert(sizeof(SEvFontAttrA) == 68);

struct SEvTextHead { // 33: then len bytes of text
    uint16_t len;
};
static_assert(sizeof(SEvTextHead) == 2);

struct SEvFontAttr {   // 34
    uint8_t lfont[92]; // LOGFONTW
    uint16_t spacing, leading, resv0, resv1;
};
static_assert(sizeof(SEvFontAttr) == 100);

// 35 (text-layer create) is an SEvLayerCreate.

struct SEvToneObjHead { // 36: then n bytes of packed image
    uint32_t serial;
    uint8_t resv[8];
    uint8_t blockHeader[72]; // pattern block header; its u16 at +4 is the name length here
    uint8_t name[64];
    uint32_t rawSize;
    uint32_t packedSize;
    uint32_t n; // packed size rounded up to even
};
static_assert(sizeof(SEvToneObjHead) == 160);

struct SEvToneID { // 37
    uint32_t serial;
    uint8_t objType;
    uint8_t flags; // bit 0 negative, bit 1 tone
    float d;
    uint16_t zoom;
    SEvPoint ofs;
};
static_assert(sizeof(SEvToneID) == 20);

// 40: an SEvGradType whose slotlen is n, then n / 24 colour stops.

struct SEvPenShapeImgHead { // 44, 74: then n bytes of packed image
    uint32_t serial;
    uint16_t zoomRate;
    uint16_t resv0;
    uint16_t zoomMin, zoomMax;
    uint8_t resv1[8];
    uint32_t width, height;
    uint32_t rawSize;
    uint32_t packedSize;
    uint32_t n; // packed size rounded up to even
};
static_assert(sizeof(SEvPenShapeImgHead) == 40);

struct SEvPenShapeID { // 45 (SEvPen4ShapeID), 75 (SEvPen5ShapeID)
    uint32_t serial;
    uint16_t flags, zoom;
    uint16_t resv0, resv1;
    uint32_t resv2;
    SEvPoint imgSize;
};
static_assert(sizeof(SEvPenShapeID) == 24);
using SEvPen4ShapeID = SEvPenShapeID;
using SEvPen5ShapeID = SEvPenShapeID;

struct SEvTextData { // 46
    uint16_t idx;    // text layer
    uint16_t length; // characters
    uint8_t align, vert, mask;
    uint16_t resv0, resv1;
    uint8_t resv2; // 1 = put the saved text position and box back on replay
};
static_assert(sizeof(SEvTextData) == 12);

struct SEvFontText2Head { // 47, 96: then n bytes of outline runs
    uint16_t charCode;
    uint8_t fontName[125]; // length byte and up to 124 bytes of 8-bit text
    uint16_t charSet;
    uint16_t fontSize;
    uint8_t fontParam[60];
    uint8_t fontParam2[20];
    int32_t x, y;
    uint32_t flags;
    uint32_t value;
    uint16_t n; // bytes of outline runs, 16 a run
    uint8_t resv[5];
};
static_assert(sizeof(SEvFontText2Head) == 234);

struct SEvTextOutLineData {
    SEvFPoint startPoint, endPoint;
};
static_assert(sizeof(SEvTextOutLineData) == 16);

struct SEvPenMap { // 48 (SEvPen4Map), 64 (SEvPen5Map)
    uint16_t mapType, flatRate, addRate, resv;
};
static_assert(sizeof(SEvPenMap) == 8);
using SEvPen4Map = SEvPenMap;
using SEvPen5Map = SEvPenMap;

struct SEvPenColor { // 50, 65
    uint32_t fgCol, bgCol;
};
static_assert(sizeof(SEvPenColor) == 8);
using SEvPen4Color = SEvPenColor;
using SEvPen5Color = SEvPenColor;

struct SEvPenParam { // 52, 66
    uint16_t radius, radiusMin, flatRate, degree;
    uint8_t shapeType;
    uint8_t resv0;
    uint16_t resv1;
};
static_assert(sizeof(SEvPenParam) == 12);
using SEvPen4Param = SEvPenParam;
using SEvPen5Param = SEvPenParam;

struct SEvPenAttr45 { // 53, 67
    int32_t antiOff;
    uint16_t resv0, resv1, resv2, resv3;
};
static_assert(sizeof(SEvPenAttr45) == 12);
using SEvPen4Attr = SEvPenAttr45;
using SEvPen5Attr = SEvPenAttr45;

struct SEvPenRenderMode { // 56, 68
    uint8_t flags, renderMode, subRenderMode, shapeMode;
    uint16_t resv1, resv2;
};
static_assert(sizeof(SEvPenRenderMode) == 8);
using SEvPen4RenderMode = SEvPenRenderMode;
using SEvPen5RenderMode = SEvPenRenderMode;

struct SEvPenRenderParam { // 57, 69
    uint32_t param1, param2, param3, resv0;
};
static_assert(sizeof(SEvPenRenderParam) == 16);
using SEvPen4RenderParam = SEvPenRenderParam;
using SEvPen5RenderParam = SEvPenRenderParam;

struct SEvPenRenderOpt { // 58, 70
    uint16_t flags;      // bit 0 gradient, bit 1 tone
    uint16_t resv;
};
static_assert(sizeof(SEvPenRenderOpt) == 4);
using SEvPen4RenderOpt = SEvPenRenderOpt;
using SEvPen5RenderOpt = SEvPenRenderOpt;

struct SEvPen4StrokeParam { // 60
    uint16_t flags, opaque, resv0, prsGamma, spacing, everyFreqR, highDensityR, resv1;
};
static_assert(sizeof(SEvPen4StrokeParam) == 16);

struct SEvPen5StrokeParam { // 71
    uint16_t flags, opaque, version, prsGamma, spacing, everyFreqR, highDensityR;
    uint8_t smooth;
    uint8_t interpolateType;
    uint32_t resv2, resv3, resv4, resv5;
};
static_assert(sizeof(SEvPen5StrokeParam) == 32);

struct SEvRulerAttr { // 80
    uint16_t index, rulerType;
    uint8_t dens, visible;
    uint16_t resv0, resv1;
};
static_assert(sizeof(SEvRulerAttr) == 10);

struct SEvPasteLayerHead { // 97: then n bytes (attributes, name, text, image)
    uint16_t idx;
    int32_t width, height; // of the staged box
    uint8_t bpp;           // 32
    uint8_t version;       // 1
    uint32_t n;            // everything after this head, rounded up to even
    uint16_t nameLen;
    uint32_t imageBytes; // width * height * 4, 0 for an empty layer
    int32_t layerWidth, layerHeight;
    SEvPoint origin;  // of the staged box inside the layer image
    SEvPoint viewPos; // of the layer
    // The layer's sheet colour (TLayerSheetColor, 0 none) and its RGB for
    // the custom one; recordings that left these bytes zero have none.
    uint8_t sheetColor;
    uint8_t resv[3];
    uint32_t customSheetColor;
};
static_assert(sizeof(SEvPasteLayerHead) == 54);

// 128, 129 (staged images) are SEvImageHead records.

struct SEvColorRangeHead { // 136: then n bytes
    uint32_t n;
};
static_assert(sizeof(SEvColorRangeHead) == 4);

// --- Information records (group 1) -----------------------------------------

struct SEvInfoHead { // then n bytes
    uint32_t n;
};
static_assert(sizeof(SEvInfoHead) == 4);

struct SEvInfoSysTime { // code 17: a SYSTEMTIME in UTC
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
static_assert(sizeof(SEvInfoSysTime) == 16);

// --- Records shared by several groups --------------------------------------

// Two 16-bit values and two 32-bit values: paper merges (2/10, 2/13), layer
// commands with values (4/10, 38-41, 48-51, 85), clipping groups (4/54, 55,
// 86), layer groups (5/8, 11, 12, 13, 16), selection commands with values
// (10/7-10, 13, 14, 22-26, 34).
struct SEvIdxData2 {
    uint16_t idx, value16;
    uint32_t valueA, valueB;
};
static_assert(sizeof(SEvIdxData2) == 12);

// Two 16-bit values: single-layer commands (4/1-5, 8, 9, 24, 25, 32-37, 142,
// 143), links (4/64, 65), layer visibility (2/24-27), selection commands
// (10/0-6, 11, 20, 21).
struct SEvIdxPair {
    uint16_t idx0, idx1;
};
static_assert(sizeof(SEvIdxPair) == 4);

// Rename (4/19, 26 and 10/12, 15): then len bytes of name.
struct SEvObjName {
    uint16_t idx, len;
};
static_assert(sizeof(SEvObjName) == 4);

// Free transform with corner points (4/80, 10/33): then count points.
struct SEvFreeTransform {
    uint16_t idx;
    uint8_t method, simple, target, mapping, ratio, version;
    uint16_t count;
    uint8_t resv[4];
};
static_assert(sizeof(SEvFreeTransform) == 14);

// Free transform of older builds (4/56, 57 and 10/32).
struct SEvFreeTransformOld {
    SEvPoint pt[4];
    uint8_t option;
    uint8_t resv;
};
static_assert(sizeof(SEvFreeTransformOld) == 34);

// Image record (group 12 and staged images 0/128, 0/129): then the optional
// SQlyHeader (72 bytes), the name and the raw image, n bytes in all.
struct SEvImageHead {
    uint16_t layer;
    uint32_t width, height;
    uint8_t bpp;   // 32
    uint8_t extra; // 1: a 72-byte SQlyHeader follows
    uint32_t n;
    uint16_t nameLen;
    uint32_t imageBytes;
};
static_assert(sizeof(SEvImageHead) == 22);

// --- Group 2, paper ---------------------------------------------------------

struct SEvCreatePaperOld { // 0, replay only
    uint32_t width, height, value0, value1;
};
static_assert(sizeof(SEvCreatePaperOld) == 16);

struct SEvPaperColorCmd { // 1
    uint32_t color;
};
static_assert(sizeof(SEvPaperColorCmd) == 4);

struct SEvResize {   // 2 (replay only), 37; also the resolution changes 3, 9, 12, 38, 39
    uint16_t anchor; // resize: high byte first anchor argument; resolution: its argument
    uint32_t width, height;
};
static_assert(sizeof(SEvResize) == 10);
using SEvResolution = SEvResize;

struct SEvCropOld { // 6, replay only
    uint16_t option;
    SEvRect rect;
};
static_assert(sizeof(SEvCropOld) == 18);

struct SEvCreatePaperEx { // 8
    uint32_t width, height;
    uint32_t layerWidth, layerHeight;
    uint32_t dpi;
    uint8_t canvasColor; // 0 when the canvas-colour switch is 1, else 255
    uint8_t transparent; // 0 when the background is transparent, else 255
    uint16_t verRuler;   // initial-ruler switch
    uint32_t resv;
};
static_assert(sizeof(SEvCreatePaperEx) == 28);

struct SEvCropOld2 { // 11, replay only
    uint16_t option;
    uint16_t value;
    SEvRect rect;
};
static_assert(sizeof(SEvCropOld2) == 20);

struct SEvCropEx { // 36
    uint16_t layer;
    uint16_t mode;
    SEvRect rect; // the operation's rectangle argument as passed
};
static_assert(sizeof(SEvCropEx) == 20);

// --- Group 4, layer ---------------------------------------------------------

struct SEvLayerCreate { // 0; also status 35
    uint16_t idx;
    uint32_t width, height;
    uint8_t mode, opacity;
    uint16_t flags; // bit 0 filled, bit 1 transparency lock
};
static_assert(sizeof(SEvLayerCreate) == 14);

struct SEvLayerCreateEx { // 11, 14; group 7 codes 1 and 16 share the layout
    uint16_t idx;
    uint32_t width, height;
    uint8_t resv0[8];
    uint8_t mode, opacity;
    uint16_t flags;
    uint32_t color;
    uint8_t resv1[12];
    uint16_t count; // layer set created from layers (7/16): listed layers
    uint16_t nameLen;
};
static_assert(sizeof(SEvLayerCreateEx) == 42);
using SEvLayersetCreate = SEvLayerCreateEx;

struct SEvLayerMove { // 6, 66
    uint16_t idx;
    uint16_t resv;
    int32_t dx, dy;
};
static_assert(sizeof(SEvLayerMove) == 12);

struct SEvLayerMoveEx { // 7; 73 uses state as its switch and mode as reserved
    uint16_t idx;
    uint8_t state, mode;
    int32_t dx, dy;
};
static_assert(sizeof(SEvLayerMoveEx) == 12);

struct SEvLayerSelectMove { // 12, 13, 67
    uint16_t idx, mask;
    int32_t dx, dy;
    uint16_t state; // 13 only
    uint8_t resv[6];
};
static_assert(sizeof(SEvLayerSelectMove) == 20);

struct SEvLayerMoveSelectArea { // 96
    uint16_t idx, mask;
    int32_t dx, dy;
    uint8_t option;
    uint8_t resv[7];
};
static_assert(sizeof(SEvLayerMoveSelectArea) == 20);

struct SEvLayersTransform { // 131: then k u16 layers, then m points
    uint16_t idx;
    uint8_t method, simple, target, mapping, ratio, version;
    uint16_t count;   // m points
    uint16_t listLen; // k layers
    uint8_t resv[2];
};
static_assert(sizeof(SEvLayersTransform) == 14);

struct SEvDrawText { // 68, 71
    SEvPoint pos;
    SEvRect box;
    uint8_t resv[4];
};
static_assert(sizeof(SEvDrawText) == 28);

struct SEvMoveText { // 69
    uint16_t idx;
    int32_t dx, dy;
    uint8_t resv[4];
};
static_assert(sizeof(SEvMoveText) == 14);

struct SEvPasteTextLayer { // 72: then n bytes (SQlyHeader, text header, name)
    uint32_t n;
    uint32_t resv;
};
static_assert(sizeof(SEvPasteTextLayer) == 8);

struct SEvLayersVisible { // 81: then count flag bytes
    uint16_t visible;
    uint16_t count;
};
static_assert(sizeof(SEvLayersVisible) == 4);

struct SEvLayersCmd { // 112-118, 132-136, 138, 140, 144-150: then count u16; 119 alone
    uint16_t dst;
    uint16_t count;
    uint32_t data;
    uint32_t resv;
};
static_assert(sizeof(SEvLayersCmd) == 12);

struct SEvLayersMove { // 128, 129, 130: then count u16
    uint16_t value0, value1;
    int32_t dx, dy;
    uint16_t count;
    uint8_t option;
    uint8_t resv[7];
};
static_assert(sizeof(SEvLayersMove) == 22);

struct SEvLayerProperties { // 160: then nameLen bytes when flags bit 0
    uint16_t idx;
    uint16_t flags;
    uint8_t crop, layerMode, opaque, dither, ditherDensity, sheetColor;
    uint32_t customSheetColor;
    int16_t x, y;
    uint16_t nameLen;
    uint16_t resv;
};
static_assert(sizeof(SEvLayerProperties) == 22);

// --- Group 5, layer group ---------------------------------------------------

struct SEvGroupIn { // 0, 1: then n bytes of levels (before, then after)
    uint16_t idx;
    uint32_t layerCount;
    uint8_t v1, v2; // 1, 2
    uint8_t resv0[4];
    uint32_t n; // 2 * layerCount
    uint8_t resv1[8];
};
static_assert(sizeof(SEvGroupIn) == 24);

struct SEvGroupMovePos { // 9, 10
    uint16_t idx;
    int16_t maskIdx;
    int32_t dx, dy;
    uint32_t count;
    uint32_t packed; // layer count, mask count in the high 16 bits
};
static_assert(sizeof(SEvGroupMovePos) == 20);

// --- Group 6, fill ----------------------------------------------------------

struct SEvFillCmd { // 0, 1, 2, 3, 5, 6
    uint16_t layer;
    uint32_t color;
    SEvPoint p0, p1;
};
static_assert(sizeof(SEvFillCmd) == 22);

struct SEvFillCmdAA { // 10
    SEvFillCmd cmd;
    uint8_t option;
    uint8_t resv;
};
static_assert(sizeof(SEvFillCmdAA) == 24);

struct SEvFillPolyOld { // 4, replay only: then count points
    uint16_t layer, count;
};
static_assert(sizeof(SEvFillPolyOld) == 4);

struct SEvFillPoly { // 11: then count points
    uint16_t layer, count;
    uint8_t option, resv;
};
static_assert(sizeof(SEvFillPoly) == 6);

struct SEvFloodFill { // 7, 8, 9
    uint16_t layer;
    SEvPoint pt;
    uint8_t source, tolerance, antiAlias, mode;
    uint8_t resv[2];
};
static_assert(sizeof(SEvFloodFill) == 16);

// --- Group 7, layer set -----------------------------------------------------

struct SEvLayersetInsert { // 2
    uint16_t src, dst;
    uint8_t resv[8];
};
static_assert(sizeof(SEvLayersetInsert) == 12);

struct SEvLayersetCmd { // 3, 4, 5
    uint16_t idx;
    uint16_t resv0;
    uint32_t option;
    uint32_t resv1;
};
static_assert(sizeof(SEvLayersetCmd) == 12);

// --- Group 10, selection and mask -------------------------------------------

struct SEvSelectDraw { // 16, 17, 19
    uint16_t layer, mask;
    uint8_t mode, resv;
    SEvPoint p0, p1;
};
static_assert(sizeof(SEvSelectDraw) == 22);

struct SEvSelectDrawAA { // 27
    SEvSelectDraw cmd;
    uint8_t option, resv;
};
static_assert(sizeof(SEvSelectDrawAA) == 24);

struct SEvSelectPolyOld { // 18, replay only: then count points
    uint16_t layer, mask;
    uint8_t mode, resv;
    uint16_t count;
};
static_assert(sizeof(SEvSelectPolyOld) == 8);

struct SEvSelectPoly { // 28: then count points
    uint16_t layer, mask;
    uint8_t mode, resv0;
    uint16_t count;
    uint8_t option, resv1;
};
static_assert(sizeof(SEvSelectPoly) == 10);

// --- Group 13, alpha and mask images ---------------------------------------

struct SEvAlphaHead { // 0, 1, 4, 16, 17, 32: then n bytes of packed image
    uint16_t layer, idx2;
    int32_t width, height; // of the layer image
    SEvPoint pos;
    uint8_t kind;
    uint8_t value[3];
    uint16_t value16;
    SEvBox box; // of the packed area
    uint32_t n; // packed size rounded up to even
    uint32_t rawSize;
    uint32_t packedSize;
};
static_assert(sizeof(SEvAlphaHead) == 54);

struct SEvAlphaHeadEx { // 2, 3, 5: then n bytes of packed image
    uint16_t layer, idx2;
    SEvPoint pt[3];
    uint8_t resv0[8];
    uint8_t kind;
    uint8_t value[3];
    uint16_t value16;
    uint16_t resv1;
    SEvBox box;
    uint32_t n;
    uint32_t rawSize;
    uint32_t packedSize;
};
static_assert(sizeof(SEvAlphaHeadEx) == 72);

struct SEvAlphaPaste { // 33: then the name (nameLen), then n bytes
    uint16_t mask;
    SEvBox box;
    uint8_t kind; // 7
    uint8_t sw;
    SEvPoint pos;
    uint16_t nameLen;
    uint32_t rawSize;
    uint32_t packedSize;
    uint32_t n; // packed size + nameLen rounded up to even
    uint16_t resv0;
    uint32_t resv1;
    uint16_t resv2;
};
static_assert(sizeof(SEvAlphaPaste) == 50);

// --- Group 14, ruler --------------------------------------------------------

struct SEvRulerCreate { // 0: then the title
    SEvRect rect;
    uint16_t titleLen;
    uint8_t resv[4];
};
static_assert(sizeof(SEvRulerCreate) == 22);

struct SEvRulerCmd { // 1, 2, 4, 7
    uint16_t idx;
    uint16_t rulerType;
    uint8_t resv0;
    uint8_t value;
    uint8_t resv1[4];
};
static_assert(sizeof(SEvRulerCmd) == 10);

struct SEvRulerOrder { // 3
    uint16_t idx0, idx1;
    uint8_t resv[4];
};
static_assert(sizeof(SEvRulerOrder) == 8);

struct SEvRulerName { // 5: then len bytes of title
    uint16_t len;
};
static_assert(sizeof(SEvRulerName) == 2);

struct SEvRulerDens { // 6
    uint16_t idx;
    uint8_t dens;
    uint8_t resv[5];
};
static_assert(sizeof(SEvRulerDens) == 8);

struct SEvRulerPaste { // 8: then the title, then the ruler record
    uint16_t titleLen;
    uint16_t recordLen;
    uint8_t resv[4];
};
static_assert(sizeof(SEvRulerPaste) == 8);

struct SEvRulerPersPoint { // 16
    uint16_t idx0, idx1;
    int32_t x, y;
    uint8_t resv[4];
};
static_assert(sizeof(SEvRulerPersPoint) == 16);

struct SEvRulerPersFloor { // 17
    uint16_t idx;
    SEvPoint pt[4];
    uint8_t resv[4];
};
static_assert(sizeof(SEvRulerPersFloor) == 38);

struct SEvRulerPersRot { // 18
    uint16_t cmd;        // 21
    uint32_t value;
    uint16_t resv;
};
static_assert(sizeof(SEvRulerPersRot) == 8);

struct SEvRulerPersOpt { // 19
    uint32_t value[7];
    uint8_t option[7];
    uint8_t resv;
};
static_assert(sizeof(SEvRulerPersOpt) == 36);

struct SEvRulerAngle { // 33
    uint32_t angle;
    uint16_t resv;
};
static_assert(sizeof(SEvRulerAngle) == 6);

struct SEvRulerOpt { // 34, 36
    uint32_t color;
    uint16_t value, option, resv;
};
static_assert(sizeof(SEvRulerOpt) == 10);

struct SEvRulerSnap { // 37
    uint8_t value, resv;
};
static_assert(sizeof(SEvRulerSnap) == 2);

struct SEvRulerMoveRadiant { // 35
    int32_t x, y;
    uint16_t resv;
};
static_assert(sizeof(SEvRulerMoveRadiant) == 10);

struct SEvRulerMoveCircle { // 38
    uint16_t value;
    SEvPoint pt;
    uint8_t resv[4];
};
static_assert(sizeof(SEvRulerMoveCircle) == 14);

struct SEvRulerOptCircle { // 39, 40
    uint32_t value;
    SEvPoint pt;
    uint8_t resv[4];
};
static_assert(sizeof(SEvRulerOptCircle) == 16);

// --- Filters (groups 32 to 35 and 38) ---------------------------------------

// Groups 32 to 35: layer, mask and N 32-bit parameter values.
template <int N> struct SEvFilterN {
    uint16_t layer, select;
    uint32_t value[N];
};
template <> struct SEvFilterN<0> { uint16_t layer, select; };
static_assert(sizeof(SEvFilterN<0>) == 4 && sizeof(SEvFilterN<2>) == 12 && sizeof(SEvFilterN<4>) == 20 &&
              sizeof(SEvFilterN<6>) == 28);

struct SEvFilterComplex { // group 38: then allLen bytes (count records of eachLen)
    uint16_t layer, select;
    uint16_t allLen;
    uint16_t count;
    uint16_t eachLen;
    uint32_t resv0, resv1;
    uint32_t data[8];
};
static_assert(sizeof(SEvFilterComplex) == 50);

#pragma pack(pop)
