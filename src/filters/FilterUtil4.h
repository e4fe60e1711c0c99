// The filter driver and the contract of the filter routines.
//
// Every filter runs through one driver, CFlt4Core: it binds a document
// window, its flow image and a layer, keeps a tiled backup of the layer,
// hands the routine a parameter block, restores the layer between live
// previews and, when the filter is applied, records its event, hands the
// backup to the undo history and asks for the merge of what changed. A
// routine never touches the document, the recorder or the history: it only
// changes the layer's pixels inside the rectangle it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "document/mask2.h"
#include "filters/fltHost.h"
#include "filters/fltObj.h"
#include "image/exUtils.h"
#include "image/layerModes.h"
#include "image/pixelOps.h"

class CBlockVMTC;
class CLayerData;
class CMaskData;
class TChannel;
class TFlowImage;
class TMTC;

// The effect weight 0..255 of layer image pixel (x, y); pos is the layer's
// view position.
using fptrEffectMaskOnLayer = uint32_t (*)(const CMaskData* mask, const TPoint* pos, int32_t x, int32_t y);

// The mask's value at the pixel's paper position; outside the mask image
// nothing is selected (0).
uint32_t maskEffectAt(const CMaskData* mask, const TPoint* pos, int32_t x, int32_t y);
// No selection: every pixel at full weight.
uint32_t fullMaskEffect(const CMaskData* mask, const TPoint* pos, int32_t x, int32_t y);

// The block every routine receives; made afresh for each call.
struct sFlt4Params {
    CBlockVMTC* layerTC = nullptr; // written by the routine
    TLayerMode layerMode = LM_STD;
    TPoint layerPos{0, 0}; // image coordinate of the paper origin
    bool layerPrt = false; // transparency lock
    const CMaskData* maskData = nullptr;
    sRect maskRect{0, 0, 0, 0};         // the operation rectangle, layer image coordinates
    const CBlockVMTC* bkupTC = nullptr; // the layer before the filter
    const TMTC* flowTC = nullptr;       // flat copy of the unfiltered layer
    TChannel* flowCh = nullptr;
    sRect dstRect{0, 0, 0, 0}; // what the routine must process
    fptrEffectMaskOnLayer fnEffectMask = nullptr;
};

// A filter routine: false, with nothing written, when the block is invalid
// or size is not its record's.
using fptrFilter4 = bool (*)(sFlt4Params* params, const void* record, int32_t size);

class CFlt4Core {
public:
    CFlt4Core() { InitParams(); }
    // Never fails itself: test CheckParams afterwards.
    CFlt4Core(IFltDrawWindow* drawWindow, TFlowImage* flow, int32_t layerIndex, fptrFilter4 filter,
              bool push = true);
    ~CFlt4Core();
    CFlt4Core(const CFlt4Core&) = delete;
    CFlt4Core& operator=(const CFlt4Core&) = delete;

    void InitParams();
    // Binds the layer, takes the selection and the backup; false when the
    // layer is missing, nothing is selected inside it or the backup cannot
    // be had.
    bool SetParams(IFltDrawWindow* drawWindow, TFlowImage* flow, int32_t layerIndex, fptrFilter4 filter,
                   bool push);
    bool CheckParams() const;
    void AttachFilter(fptrFilter4 filter) { fnFilter = filter; }

    // Runs the routine once (rect, when given, cuts the operation
    // rectangle); false without running it when no block can be made.
    bool Filter(const void* record, int32_t size, const sRect* rect = nullptr);
    // Runs the routine over rect alone, for a small view of that part: into
    // a copy of the unfiltered layer, which read receives while it holds
    // the result. The layer itself is never written, so a canvas preview
    // that shows stays whole and a margin the routine writes beyond rect
    // leaves nothing behind to restore. False, with read not called, when
    // the routine fails or no copy can be had.
    bool FilterPart(const void* record, int32_t size, const sRect& rect,
                    const std::function<void(const CBlockVMTC&)>& read);
    // One live-preview pass: the unfiltered layer back, then the routine.
    bool Updates(const void* record, int32_t size);
    // The backup over the layer when a preview is showing; false otherwise.
    // rect receives the layer's view rectangle.
    bool Recovery(sRect* rect = nullptr);
    bool Revert(bool flag = false);

    // Applies the filter for good: with the record flag on, the event, the
    // undo step, the merge and the modified flag follow.
    bool EventFilter(int32_t code);
    bool EventFilter(int32_t code, const sFltObj2& r);
    bool EventFilter(int32_t code, const sFltObj4& r);
    bool EventFilter(int32_t code, const sFltObj6& r);
    bool EventFilter(int32_t code, const sFltObjComplex& r);
    bool EventFilter(int32_t code, const SFltFloor& r);

    bool PushEvent(int32_t code);
    bool PushEvent(int32_t code, const sFltObj2& r);
    bool PushEvent(int32_t code, const sFltObj4& r);
    bool PushEvent(int32_t code, const sFltObj6& r);
    bool PushEvent(int32_t code, const sFltObjComplex& r);
    bool PushEvent(int32_t code, const SFltFloor& r);
    // The backup becomes the undo step when the history takes it.
    bool PushUndo();

    void Destroy();

    // ---- fields ----
    IFltDrawWindow* FDrawWindow = nullptr;
    TFlowImage* FFlowImage = nullptr;
    int32_t FLayerIndex = -1;
    CLayerData* FLayerData = nullptr;
    CMaskData* FMaskData = nullptr;
    sRect FMaskRect{0, 0, 0, 0};
    std::unique_ptr<CBlockVMTC> FBkupTC;
    bool Push = true;
    bool FDirty = false;
    // While a preview shows: the whole tiles (layer pixels) where it differs
    // from the backup, all that a restore copies back.
    sRect FChangedRect{0, 0, 0, 0};
    // What FilterPart writes into: equal to the backup over FPartReady
    // (layer pixels), which grows to what each call reaches, and again
    // after each call.
    std::unique_ptr<CBlockVMTC> FPartTC;
    sRect FPartReady{0, 0, 0, 0};
    fptrFilter4 fnFilter = nullptr;

private:
    template <class Push> bool apply(const void* record, int32_t size, Push&& pushEvent);
    TPaper* paper() const;
};

// false (the block untouched) when the driver is not bound.
bool makeFlt4Params(sFlt4Params& params, const CFlt4Core& core, const sRect* rect = nullptr);
// What every routine asks first.
bool isFlt4ParamsValid(const sFlt4Params* params);
// A tiled copy of every tile of the layer image; false when it cannot be had.
bool backupLayerTiles(std::unique_ptr<CBlockVMTC>& backup, const CLayerData& layer);
// After a routine ran outside EventFilter: mipmaps, list preview, the flow
// image reloaded from the layer, the view and the window.
void refreshLayerAfterFilter(TFlowImage* flow, IFltDrawWindow* drawWindow, int32_t layerIndex);
// Half away from zero, for slider values.
int64_t roundHalfAway(double x);

// ---- the operation rectangle ----

// clipToMaskRect and clipToMaskRectLocal (document/mask2.h) give the rectangle
// an operation covers.

// ---- passes over dstRect ----
//
// Each visits the rows of dstRect top-down and each row left to right, asks
// the effect weight of every pixel and skips weight 0 (unless said
// otherwise). keepAlpha puts with pixelPutAlpha (the pixel's alpha kept),
// otherwise with putPixelMixAlpha. They answer isFlt4ParamsValid.

// table: 256 entries B, G, R, A; each channel looks up its own value. Works
// on the tiles in bands of tile rows on the pixel threads.
bool applyChannelTables(const sFlt4Params* p, const sBGRA* table, bool keepAlpha);
// The whole entry of the pixel's luminance, directly on the tiles.
bool applyGreyTable(const sFlt4Params* p, const sBGRA* table, bool keepAlpha);
// The same with the put colour's alpha := table[pixel alpha].A.
bool applyGreyTableWithAlpha(const sFlt4Params* p, const sBGRA* table, bool keepAlpha);
// (19595 R + 38469 G + 7472 B) >> 16.
inline uint32_t luminance(sBGRA c) {
    return (19595u * c.R + 38469u * c.G + 7472u * c.B) >> 16;
}

// Routines of size 0: the unfiltered layer back under the selection, and
// the selection cleared to transparent black.
bool restoreFromFlow(sFlt4Params* p, const void* record, int32_t size);
bool clearSelection(sFlt4Params* p, const void* record, int32_t size);

// ---- averages over a rectangle of an image (0 when nothing counts) ----

// Per-row alpha-weighted means summed in single precision and divided by
// the height: transparent rows darken the result.
void averageColorRows(sBGRA& out, const TMTC& image, const sRect& rect);
// One alpha-weighted mean over the whole rectangle.
void averageColor(sBGRA& out, const TMTC& image, const sRect& rect);

// ---- integer kernels: weights row by row over box, relative to the pixel ----

// R, G, B of the weighted sum (edges repeated), divided, offset and
// clamped; out.A is left as it was. Nothing when the kernel misses the image.
void kernelPixel(sBGRA& out, const TMTC& src, const sSize& size, int32_t offset, int32_t divisor,
                 const sBox& box, const int32_t* weights, int32_t y, int32_t x);
// Every weighted pixel takes the kernel over flowTC, alpha kept. False when
// p is invalid or divisor is 0.
bool applyKernel(const sFlt4Params* p, const int32_t* weights, const sBox& box, int32_t offset,
                 int32_t divisor);
// The non-zero part of the weights; out holds outBox.w * outBox.h of them.
// All zero: an outBox without positive size.
void trimKernel(int32_t* outWeights, sBox& outBox, const int32_t* weights, const sBox& box);
// The alpha-weighted kernel; false when the kernel misses the image.
bool kernelPixelAlpha(sBGRA& out, const TMTC& src, const sSize& size, int32_t offset, const sBox& box,
                      const int32_t* weights, int32_t y, int32_t x);
bool applyKernelAlpha(const sFlt4Params* p, const int32_t* weights, const sBox& box, int32_t offset,
                      int32_t unused = 0);

// ---- coverage corrections of the clipped samplers ----

// B, G, R := Round(c * t + other * (1 - t)) in single precision; alpha kept.
void blendColorByRatio(sBGRA& color, sBGRA other, float t);
void scaleAlphaByRatio(sBGRA& color, float t);

// ---- the run-time library's generator ----

struct TFltRandom {
    uint32_t seed = 0;
    // 0 .. n - 1 from the next seed.
    uint32_t Random(uint32_t n) {
        seed = seed * 134775813u + 1u;
        return uint32_t((uint64_t(n) * seed) >> 32);
    }
};
void randomColor(TFltRandom& rnd, int32_t out[3], uint32_t n);
void randomGrey(TFltRandom& rnd, int32_t out[3], uint32_t n);
