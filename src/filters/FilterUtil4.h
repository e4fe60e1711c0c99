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
#include <memory>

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

// The layer image's rectangle, cut to the selection's bounding box when the
// mask has one (layer image coordinates); false when nothing selected lies
// in the layer.
bool clipToMaskRect(const CLayerData& layer, const CMaskData* mask, sRect& rect);
// The same in paper coordinates.
bool clipToMaskRectLocal(const CLayerData& layer, const CMaskData* mask, sRect& rect);
