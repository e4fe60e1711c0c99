// The rules behind the brush option frames, apart from their widgets: the
// rows of the brush frame (value model, caption, range, place), which rows a
// paint mode shows, the radius and image-scale ranges, which option frame a
// tool's sub kind gets, and how one edited control lands in the brush being
// edited. Plain data and plain functions, so a test drives them without a
// window.
#pragma once

#include <cstdint>
#include <vector>

#include "image/exUtils.h"
#include "paint/modedef2.h"
#include "tools/mode.h"

class TPaintParam;

// ---- rows of the brush frame ----

enum TBrushOptRow : uint8_t {
    borMaxRadius,
    borBrushScale,
    borMinRadius,
    borDensity,
    borExtend,
    borBlur,
    borReach,
    borBlurStrength,
    borExposure,
    borSpace,
};
inline constexpr int32_t BRUSH_OPT_ROW_COUNT = 10;

// One numeric row: a value model bound to a labelled slider and a number
// edit, with an optional unit label. With useCenter the slider's middle
// stands for centre and each half is scaled on its own.
struct SOptRowDef {
    const char* caption;
    const char* format;
    const char* unit; // "" for none
    const char* hint;
    float min, max, init, step;
    bool useCenter;
    float center;
    // The row's place from the top; rows that replace each other share one.
    int32_t slot;
};
extern const SOptRowDef kBrushOptRows[BRUSH_OPT_ROW_COUNT];

// The vertical grid every option frame lays its rows on.
inline constexpr int32_t kOptRowTop = 2;
inline constexpr int32_t kOptRowPitch = 22;
// A labelled slider needs 21 pixels to draw its bar.
inline constexpr int32_t kOptRowHeight = 21;
inline constexpr int32_t kOptFrameBottomGap = 10;
inline constexpr int32_t optRowTop(int32_t slot) {
    return kOptRowTop + slot * kOptRowPitch;
}

using TBrushOptRows = uint32_t;
inline constexpr TBrushOptRows optRowBit(TBrushOptRow r) {
    return TBrushOptRows(1) << r;
}
// The rows the brush frame shows for a mode, with or without an image nib.
TBrushOptRows brushOptVisibleRows(TPaintMode mode, bool useShapeImage);
// The row the spacing row sits under (22 pixels below its top): reach when
// the watercolour rows show, else blur strength, exposure or density.
TBrushOptRow brushOptSpaceAnchor(TBrushOptRows rows);
// The top of the spacing row, and the frame's height for those rows: the
// bottom of the spacing row when it shows, else of the last effect row, plus
// the bottom gap.
int32_t brushOptSpaceTop(TBrushOptRows rows);
int32_t brushOptHeight(TBrushOptRows rows);

// The maximum-radius range of a mode: false (range untouched) for a mode
// that has no limit of its own.
bool brushRadiusLimit(TPaintMode mode, float& min, float& max, float& centre);
// The largest radius the nib view lets a mode's handle reach; false for a
// mode that keeps what the view had.
bool nibViewMaxRadius(TPaintMode mode, float& maxRadius);
// The image scale range in percent of a nib image of size, and the slider's
// centre: their middle, at most 200.
void brushScaleRange(const sSize& size, float& minPercent, float& maxPercent, float& centrePercent);

// The stroke and distribution frames only exist for the fourth and fifth
// engines.
bool strokeOptCanShow(TPaintMode mode);
bool strokeOptSmoothShows(TPaintMode mode);
bool strokeOptAntiAliasShows(TPaintMode mode);
bool distributeOptCanShow(TPaintMode mode);
bool distributeOptFrameShows(TPaintMode mode);
bool distributeOptRowsShow(TPaintAirMapType airMaps);

// ---- which frame the option pane shows ----

enum TOptionFrameKind : uint8_t {
    ofkNone,
    ofkBrush,
    ofkGradation,
    ofkFillFigure,
    ofkSeedFill,
    ofkSelect,
    ofkFreeTransform,
    ofkLayerMove,
    ofkEyedropper,
    ofkGrabber,
    ofkRuler,
};
// hasActiveRuler: the bound document has a ruler to show.
TOptionFrameKind optionFrameOfSubKind(TToolSubKind sk, bool hasActiveRuler);
// The pane's menu belongs to the painting tools and the gradient, and to
// none of them while a free transform runs.
bool optionViewHasMenu(TToolDetail d, bool freeTransform);

// ---- an edit of the brush frames ----

// The controls of the brush option panel, by what they edit.
enum TBrushOptControl : uint8_t {
    bocNone,
    bocBrushList,
    bocMaxRadius,
    bocBrushScale,
    bocMinRadius,
    bocDensity,
    bocSpace,
    bocEffect1, // extend, blur strength and exposure: one value under three names
    bocEffect2,
    bocEffect3,
    bocNib,
    bocStrokeMethod,
    bocSmoothLevel,
    bocAntiAlias,
    bocGamma,
    bocPrsDensity,
    bocPrsRadius,
    bocFlat,
    bocAdd,
};

// What the control shows: value for the numeric rows, checked for the boxes,
// the nib view's five values for bocNib.
struct SBrushOptValue {
    float value = 0;
    bool checked = false;
    float radius = 0, shapeScale = 0, minRadius = 0, aspect = 0, rotation = 0;
};

struct SBrushOptWrite {
    TPaintParamType index;
    float value;
    bool isBool;
    bool flag;
};

struct SBrushOptEdit {
    bool handled = false;
    // A stored difference: marks the brush changed (and saves it when the
    // settings ask for it).
    bool changed = false;
    // The brush's ghost on the canvas is measured again.
    bool ghost = false;
    // The nib view's radius and minimum radius go to the brush frame's rows.
    bool nibToRows = false;
    std::vector<SBrushOptWrite> writes;
};

// The writes one edited control makes into the brush being edited: only
// parameters the brush's mode supports and only values that really differ.
// changeDisplay: the frame is rearranging itself (radius and scale rows are
// ignored); toolSwitching: a tool change runs (a density edit stores but does
// not count).
SBrushOptEdit brushOptionEdit(const TPaintParam& alias, TBrushOptControl control, const SBrushOptValue& v,
                              bool changeDisplay, bool toolSwitching);
