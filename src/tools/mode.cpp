/*
 * Answers questions about tools from constant tables whose row order is the ordinal order of the
 * header's enumerations. A tool detail leads to its button, name, brush mode and sub kind; the sub
 * kind in turn leads to an input mode and a code that has meaning only within that mode. One
 * reverse search goes from mode and code back to a sub kind. Arguments are plain bytes, so
 * functions that index a table check the bound first and give a "none" answer beyond it. There is
 * no mutable state and no required order of calls.
 */
#include "tools/mode.h"

#include <array>

#include "paint/modedef2.h"

namespace {

// One row per TToolDetail. The row does not name its detail, so its position is the only link to
// the ordinal.
struct SToolDetailRow {
    TToolKind kind;
    const char* base;   // display name without the engine suffix
    const char* suffix; // "4互換", "3互換" or null
    // Signed and wider than a byte, so that -1 can stand beside the values of TPaintMode, which is
    // an unsigned byte.
    int16_t paintMode;  // -1: the tool paints with no brush engine
    TToolSubKind subKind;
    bool density;
};

// Appended by toolNameOf to tell apart rows that share a base name, such as the three pencils.
constexpr const char* k4 = "4互換";
constexpr const char* k3 = "3互換";

// Must stay in step with TToolDetail: a new detail needs its row at the same position, and moving
// a row changes what every later ordinal means. Too few rows still compile and leave zeroed ones
// at the end, whose null base must not reach std::string. Within a kind the order matters too,
// because initialToolDetail takes the first match. Blur, finger tip, spread, burn and dodge rows
// of generation 4 carry no suffix, as the table has no generation 5 of them.
constexpr std::array<SToolDetailRow, TOOL_DETAIL_COUNT> kToolDetails{{
    {tkPencil, "鉛筆", nullptr, pmPencil5, tskDrawLocus, true},
    {tkPencil, "鉛筆", k4, pmPencil4, tskDrawLocus, true},
    {tkPencil, "鉛筆", k3, pmPencil3, tskDrawLocus, true},
    {tkEraser, "消しゴム", nullptr, pmEraser5, tskDrawLocus, true},
    {tkEraser, "マジック消しゴム", nullptr, -1, tskSeedErase, true},
    {tkEraser, "消しゴム", k4, pmEraser4, tskDrawLocus, true},
    {tkEraser, "消しゴム", k3, pmEraser3, tskDrawLocus, true},
    {tkWaterColor, "透明水彩", nullptr, pmWaterColor5, tskDrawLocus, true},
    {tkWaterColor, "透明水彩", k4, pmWaterColor4, tskDrawLocus, true},
    {tkWaterColor, "透明水彩", k3, pmWaterColor3, tskDrawLocus, true},
    {tkAirBrush, "エアーブラシ", nullptr, pmAirBrush5, tskDrawLocus, true},
    {tkAirBrush, "エアーブラシ", k4, pmAirBrush4, tskDrawLocus, true},
    {tkAirBrush, "エアーブラシ", k3, pmAirBrush3, tskDrawLocus, true},
    {tkBlurFinger, "ぼかし", nullptr, pmBlur4, tskDrawLocus, true},
    {tkBlurFinger, "指先", nullptr, pmFingerTip4, tskDrawLocus, true},
    {tkBlurFinger, "のばし", nullptr, pmSpread4, tskDrawLocus, true},
    {tkBlurFinger, "ぼかし", k3, pmBlur3, tskDrawLocus, true},
    {tkBlurFinger, "指先", k3, pmFingerTip3, tskDrawLocus, true},
    {tkBurnDodge, "焼き込み", nullptr, pmBurn4, tskDrawLocus, true},
    {tkBurnDodge, "覆い焼き", nullptr, pmDodge4, tskDrawLocus, true},
    {tkBurnDodge, "焼き込み", k3, pmBurn3, tskDrawLocus, true},
    {tkBurnDodge, "覆い焼き", k3, pmDodge3, tskDrawLocus, true},
    {tkFillFigure, "矩形塗りつぶし", nullptr, -1, tskFillRectangle, true},
    {tkFillFigure, "楕円塗りつぶし", nullptr, -1, tskFillEllipse, true},
    {tkFillFigure, "多角形塗りつぶし", nullptr, -1, tskFillPolygon, true},
    {tkFillFigure, "自由塗りつぶし", nullptr, -1, tskFillLasso, true},
    {tkFillGradient, "塗りつぶし", nullptr, -1, tskSeedFill, true},
    {tkFillGradient, "グラデーション", nullptr, -1, tskGradient, true},
    {tkSelect, "矩形選択", nullptr, -1, tskSelectRectangle, false},
    {tkSelect, "楕円選択", nullptr, -1, tskSelectEllipse, false},
    {tkSelect, "多角形選択", nullptr, -1, tskSelectPolygon, false},
    {tkSelect, "自由選択", nullptr, -1, tskSelectLasso, false},
    {tkMagicWand, "自動選択", nullptr, -1, tskMagicWand, false},
    {tkLayerMove, "レイヤー移動", nullptr, -1, tskLayerDragMove, false},
    {tkLayerMove, "レイヤー移動(選択範囲追随)", nullptr, -1, tskLayerDragMoveWithSelection, false},
    {tkText, "文字描画", nullptr, -1, tskFillText, true},
    {tkText, "文字選択", nullptr, -1, tskSelectText, false},
    {tkRuler, "定規編集", nullptr, -1, tskRuler, false},
    {tkTrim, "切り抜き", nullptr, -1, tskTrim, false},
    {tkSpuit, "スポイト", nullptr, -1, tskSpuitForeground, false},
    {tkGrabber, "手のひら", nullptr, -1, tskGrabberPosition, false},
    {tkGrabber, "手のひら", nullptr, -1, tskGrabberRotation, false},
    {tkZoom, "ズーム", nullptr, -1, tskZoomIn, false},
}};

// Indexed by brush mode, the way back from the paintMode column. It is not an exact inverse: 22
// modes share 21 tools, and tdBlur3 stands at both index 0 and index 5, so a mode turned into a
// tool and back may come out different.
constexpr std::array<TToolDetail, PAINT_MODE_COUNT> kPaintModeTools{
    tdBlur3,  tdPencil3, tdEraser3, tdWaterColor3, tdAirBrush3,   tdBlur3,     tdFingerTip3, tdBurn3,
    tdDodge3, tdPencil4, tdEraser4, tdWaterColor4, tdAirBrush4,   tdBlur4,     tdFingerTip4, tdSpread4,
    tdBurn4,  tdDodge4,  tdPencil5, tdEraser5,     tdWaterColor5, tdAirBrush5,
};

// Indexed by TSubPaintMode, in the same order as the first seven sub kinds.
constexpr std::array<const char*, SUB_PAINT_MODE_COUNT> kSubPaintModeNames{
    "フリーハンド", "単線描画", "曲線描画", "複線描画", "矩形描画", "楕円描画", "多角形描画",
};

// A code can be read only together with its mode: 2 is an ellipse under SYSMODE_FILL, a seed fill
// under SYSMODE_SINGLE and the pen size drag under SYSMODE_GRABBER.
struct SSubKindRow {
    eSYSMODE mode;
    int32_t code;
};

// Indexed by TToolSubKind. Apart from the transforms, each pair of mode and code must stay unique,
// since sysModeToToolSubKind returns the first row that matches.
constexpr std::array<SSubKindRow, TOOL_SUB_KIND_COUNT> kSubKinds{{
    {SYSMODE_PAINT, 0},
    {SYSMODE_DRAW, DRAWMODE_LINE},
    {SYSMODE_DRAW, DRAWMODE_CURVE},
    {SYSMODE_DRAW, DRAWMODE_POLYLINE},
    {SYSMODE_DRAW, DRAWMODE_BOX},
    {SYSMODE_DRAW, DRAWMODE_ELLIPSE},
    {SYSMODE_DRAW, DRAWMODE_POLYGON},
    {SYSMODE_GRABBER, GRABBER_PEN_SIZE},
    {SYSMODE_DRAG, DRAGMODE_GRADATION},
    {SYSMODE_FILL, SHAPE_RECTANGLE},
    {SYSMODE_FILL, SHAPE_ELLIPSE},
    {SYSMODE_FILL, SHAPE_POLYGON},
    {SYSMODE_FILL, SHAPE_LASSO},
    {SYSMODE_SINGLE, SINGLE_SEED_FILL},
    {SYSMODE_SINGLE, SINGLE_SEED_ERASE},
    {SYSMODE_SELECT, SHAPE_RECTANGLE},
    {SYSMODE_SELECT, SHAPE_ELLIPSE},
    {SYSMODE_SELECT, SHAPE_POLYGON},
    {SYSMODE_SELECT, SHAPE_LASSO},
    {SYSMODE_DRAG, DRAGMODE_MOVE_SELECT},
    {SYSMODE_DRAG, DRAGMODE_TRANSFORM_SELECT},
    {SYSMODE_DRAG, DRAGMODE_TRANSFORM_LAYER},
    {SYSMODE_DRAG, DRAGMODE_TRANSFORM_SELECT_WITH_LAYER},
    {SYSMODE_SINGLE, SINGLE_MAGIC_WAND},
    {SYSMODE_DRAG, DRAGMODE_MOVE_LAYER},
    {SYSMODE_DRAG, DRAGMODE_MOVE_LAYERSELECT},
    {SYSMODE_TEXT, TEXT_ENTER},
    {SYSMODE_TEXT, TEXT_SELECT},
    {SYSMODE_RULER, 0},
    {SYSMODE_DRAG, DRAGMODE_CROP},
    {SYSMODE_SPUIT, 0},
    {SYSMODE_GRABBER, GRABBER_POSITION},
    {SYSMODE_GRABBER, GRABBER_ROTATION},
    {SYSMODE_ZOOM, ZOOM_IN},
    {SYSMODE_ZOOM, ZOOM_OUT},
}};

// Picks out the three SYSMODE_DRAG rows that the reverse search has to pass over.
bool isTransformSubKind(uint8_t k) {
    return k == tskTransformSelection || k == tskTransformLayer || k == tskTransformSelectionWithLayer;
}

// The code of a sub kind whose input mode is `mode`; false for every other.
bool subCodeInMode(int32_t& code, uint8_t subKind, eSYSMODE mode) {
    // The bound is tested before the row is read, and code is written only after both tests pass.
    // The callers' promise to leave their output untouched on failure rests on this.
    if (subKind >= TOOL_SUB_KIND_COUNT || kSubKinds[subKind].mode != mode) return false;
    code = kSubKinds[subKind].code;
    return true;
}

} // namespace

// Names are not unique keys: both grabber rows give the same text. Detail 1, for example, gives
// "鉛筆 - 4互換".
std::string toolNameOf(uint8_t detail) {
    if (detail >= TOOL_DETAIL_COUNT) return {};
    const SToolDetailRow& r = kToolDetails[detail];
    std::string name = r.base;
    if (r.suffix) name = name + " - " + r.suffix;
    return name;
}

std::string subPaintModeName(uint8_t mode) {
    std::string name;
    if (mode < SUB_PAINT_MODE_COUNT) name = kSubPaintModeNames[mode];
    return name;
}

bool toolDetailToPaintMode(TPaintMode& mode, uint8_t detail) {
    // The bound test must stay first, as the second test reads the row. The sign test keeps -1
    // from being cast to a byte, where it would become 255.
    if (detail >= TOOL_DETAIL_COUNT || kToolDetails[detail].paintMode < 0) return false;
    mode = TPaintMode(kToolDetails[detail].paintMode);
    return true;
}

// Beyond the table the answer is 43, one past the last detail, which the other lookups here reject
// in turn.
TToolDetail paintModeToToolDetail(uint8_t mode) {
    return mode < PAINT_MODE_COUNT ? kPaintModeTools[mode] : TToolDetail(TOOL_DETAIL_COUNT);
}

TToolSubKind toolDetailToToolSubKind(uint8_t detail) {
    return detail < TOOL_DETAIL_COUNT ? kToolDetails[detail].subKind : TToolSubKind(TOOL_SUB_KIND_COUNT);
}

// A plain cast is enough because both enumerations begin with the same seven values; inserting a
// sub kind among them would break it.
TToolSubKind subPaintModeToToolSubKind(uint8_t mode) {
    return mode < SUB_PAINT_MODE_COUNT ? TToolSubKind(mode) : TToolSubKind(TOOL_SUB_KIND_COUNT);
}

TToolKind toolDetailToToolKind(uint8_t detail) {
    return detail < TOOL_DETAIL_COUNT ? kToolDetails[detail].kind : TToolKind(TOOL_KIND_COUNT);
}

TToolDetail initialToolDetail(uint8_t kind) {
    // Kind 1, the eraser, stops at row 3 and gives tdEraser5. A kind that no row has runs through
    // to the count.
    for (int32_t d = 0; d < TOOL_DETAIL_COUNT; ++d)
        if (kToolDetails[d].kind == kind) return TToolDetail(d);
    return TToolDetail(TOOL_DETAIL_COUNT);
}

bool toolDetailHasDensity(uint8_t detail) {
    return detail < TOOL_DETAIL_COUNT && kToolDetails[detail].density;
}

eSYSMODE toolSubKindToSysMode(uint8_t subKind) {
    return subKind < TOOL_SUB_KIND_COUNT ? kSubKinds[subKind].mode : SYSMODE_MAX_NUM;
}

int32_t toolSubKindToSubCode(uint8_t subKind) {
    return subKind < TOOL_SUB_KIND_COUNT ? kSubKinds[subKind].code : -1;
}

// A linear search over the sub kinds. Grabber mode with code 2 gives tskChangePenSize, while paint
// mode with any code but 0 gives TOOL_SUB_KIND_NONE.
uint8_t sysModeToToolSubKind(uint8_t sysMode, uint8_t subCode) {
    for (int32_t k = 0; k < TOOL_SUB_KIND_COUNT; ++k) {
        // Without this skip, drag codes 6 to 8 would come back as transforms.
        if (isTransformSubKind(uint8_t(k))) continue;
        if (kSubKinds[k].mode == sysMode && kSubKinds[k].code == subCode) return uint8_t(k);
    }
    return TOOL_SUB_KIND_NONE;
}

// Judged by mode alone, not by code, so selecting and the magic wand count as editing as well.
// Values from SYSMODE_MAX_NUM up count as not editing.
bool isEditingSysMode(uint8_t sysMode) {
    return sysMode < SYSMODE_MAX_NUM && sysMode != SYSMODE_ZOOM && sysMode != SYSMODE_SPUIT &&
           sysMode != SYSMODE_GRABBER;
}

bool toolSubKindToDrawMode(eDRAWMODE& code, uint8_t subKind) {
    // The helper writes an int32_t, which a one-byte enumeration cannot be bound to, so the code
    // passes through a local and is converted only on success.
    int32_t c;
    if (!subCodeInMode(c, subKind, SYSMODE_DRAW)) return false;
    code = eDRAWMODE(c);
    return true;
}

bool toolSubKindToDragMode(eDRAGMODE& code, uint8_t subKind) {
    int32_t c;
    if (!subCodeInMode(c, subKind, SYSMODE_DRAG)) return false;
    code = eDRAGMODE(c);
    return true;
}

// Gives a SHAPE_ code. Fill and select share those codes, so the mode test is what keeps a
// selection tool from being taken for a fill.
bool toolSubKindToFillShape(int32_t& code, uint8_t subKind) {
    return subCodeInMode(code, subKind, SYSMODE_FILL);
}

bool toolSubKindToSelectShape(int32_t& code, uint8_t subKind) {
    return subCodeInMode(code, subKind, SYSMODE_SELECT);
}

bool toolSubKindToSingleMode(int32_t& code, uint8_t subKind) {
    return subCodeInMode(code, subKind, SYSMODE_SINGLE);
}

bool toolSubKindToGrabberMode(int32_t& code, uint8_t subKind) {
    return subCodeInMode(code, subKind, SYSMODE_GRABBER);
}
