// What the parameter dialogs of the filters know without a window: the
// preview pane's zoom slider mapping, each dialog's control rows and how
// they fill the filter's parameter record, the values remembered from the
// last accepted dialog, and the records a repeated filter is applied with.
//
// The remembered values live in memory only, for the life of the process.
// They are kept in the shape of the last accepted record, so that a repeat
// applies exactly what the dialog applied; the dialogs convert them back to
// what their controls show.
#pragma once

#include <cstdint>

#include "filters/FilterUtil4.h"
#include "filters/fltObj.h"

// ---- the zoom slider of the preview pane ----
//
// The slider shows a linear position between the model's minimum and
// maximum percentage, bent so that 100 % sits in its middle. zoomMin and
// zoomMax are percentages. Both clamp p into 0..1 first and leave it
// unchanged when the minimum is 100 %.
float previewTrackIn(float p, float zoomMin, float zoomMax);
float previewTrackOut(float p, float zoomMin, float zoomMax);
// The largest zoom (percent, at most 100) at which content fits dst.
long double previewFitPercent(int32_t dstW, int32_t dstH, int32_t contentW, int32_t contentH);

// ---- the dialogs ----

enum eFltDlg : int32_t {
    fdMosaic,
    fdMedian,
    fdMotionBlur,
    fdNoise,
    fdDiffuse,
    fdPosterize,
    fdSharpenCustom,
    fdGaussianBlur,
    fdTwirl,
    fdEmboss,
    fdWave,
    fdColorHalftone,
    fdPolar,
    fdRadialBlur,
    fdCount
};

inline constexpr int32_t kFltDlgMaxNums = 5;
inline constexpr int32_t kFltDlgMaxOptions = 3;

// One number row: a model with its edit and usually a slider or dial.
struct SFltDlgNum {
    const char* label;
    const char* unit; // nullptr: none
    float min, max, modelDefault, step;
    const char* format;
    bool wrap;  // -180..180 within the range
    bool dial;  // a clockwise dial instead of a slider
    bool track; // has a slider or dial
    bool centreLine;
    float centre; // 0: none
};

enum eFltDlgOption : int32_t { fdoNone, fdoCheck, fdoRadio, fdoSeedButton };
struct SFltDlgOption {
    eFltDlgOption kind;
    const char* caption; // check box, button or the radio group's caption
    const char* items[3];
    int32_t itemCount;
};

enum eFltDlgOpening : int32_t { fdoLast, fdoForm };

struct SFltDlgDesc {
    eFltDlg kind;
    const char* caption;
    int32_t recordSize;
    eFltDlgOpening opening;
    bool previewBoxOff; // the check box always opens unchecked
    int32_t numCount;
    SFltDlgNum nums[kFltDlgMaxNums];
    int32_t optionCount;
    SFltDlgOption options[kFltDlgMaxOptions];
    fptrFilter4 routine;
    int32_t code; // the filter event's code
};

const SFltDlgDesc& fltDlgDesc(eFltDlg kind);

// What a record takes besides the controls: the seed and the layer's
// transparency lock.
struct SFltDlgFresh {
    uint32_t seed = 0;
    bool lock = false;
};

// Big enough for every record of these dialogs.
union UFltDlgRecord {
    sFltObj2 r2;
    sFltObj4 r4;
    uint8_t bytes[16];
};

// The record from the controls' values (nums in row order, options as
// check state or item index); bytes not named are 0.
void fltDlgEncode(eFltDlg kind, const float* nums, const int32_t* options, const SFltDlgFresh& fresh,
                  UFltDlgRecord& out);
// The controls' values from a remembered record.
void fltDlgDecode(eFltDlg kind, const UFltDlgRecord& rec, float* nums, int32_t* options);

// The remembered state of one dialog.
struct SFltDlgMemory {
    UFltDlgRecord rec{};
    bool preview = true;
};
// The remembered state of the radial blur: the centre with the size of the
// operation rectangle it was set for.
struct SRadialBlurMemory {
    int32_t lastX = 0, lastY = 0;
    int32_t refW = 256, refH = 256;
    uint8_t amount = 1;
    bool preview = false;
};

SFltDlgMemory& fltDlgMemory(eFltDlg kind);
SRadialBlurMemory& radialBlurMemory();
// Everything back to its state at program start.
void resetFltDlgMemory();

// The record a repeat applies: the remembered values with a fresh seed and
// the layer's current lock. False (out untouched) for an unknown kind.
bool fltDlgLastParams(eFltDlg kind, const SFltDlgFresh& fresh, UFltDlgRecord& out);
// The radial blur's repeat: the remembered centre scaled to the operation
// rectangle w x h, which becomes the new reference with it. False, out
// untouched, while the reference size is not positive.
bool radialBlurLastParams(int32_t w, int32_t h, bool lock, sFltObj2& out);
// The record of the radial blur dialog.
void radialBlurEncode(float amount, float x, float y, bool lock, sFltObj2& out);

// ---- what the forms ask of the document ----
//
// (Kept here, away from the widget sources: the layer's header and the
// number edits' name their alignments alike.)

class CLayerData;
class IFltDrawWindow;
// The layer's transparency lock; false without a bound layer.
bool fltDlgLayerLock(const CFlt4Core& core);
// The layer with an image at index of the window's document, or nullptr.
CLayerData* fltDlgLayerOf(IFltDrawWindow* window, int32_t layerIndex);
// The size of the layer's image.
sSize fltDlgLayerSize(const CLayerData& layer);
// The operation rectangle under the document's active selection.
bool fltDlgOperationRect(IFltDrawWindow* window, const CLayerData& layer, sRect& rect);
// The image's pixels of rect into dst (size of rect); what lies outside the
// image is transparent black.
void fltDlgReadImage(const CBlockVMTC& img, const sRect& rect, TMTC& dst);
