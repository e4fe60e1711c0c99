// The layer-merge kernels, and the tables that documents of older program
// builds need when their drawing events replay. The paint kernels of the
// modes (fnPut and fnPutA) are in the mode table (layerModes.h).
//
// A merge kernel binds a pixel of an upper layer (with its own alpha) into a
// pixel of a lower layer (with its own alpha), for merging two layers into
// one: dst is the lower pixel, col the upper one, a the upper layer's
// opacity.
//
// Every kernel is a pure function of its arguments and the read-only tables,
// safe from any thread. Only the low byte of an opacity counts.
#pragma once

#include <cstdint>

#include "image/TrueCnvs.h"
#include "image/exUtils.h"
#include "image/layerModes.h"
#include "image/mixTypes.h"
#include "image/pixelOps.h"

// ---- merge kernels ----
//
// as = (upper alpha) * a / 255 is the upper pixel's effective alpha.

// putPixelAlphaOver at as: source-over with straight alpha.
void mergeStd(sBGRA* dst, uint32_t col, uint32_t a);
// Both alpha-weighted colours summed; where both pixels have some alpha the
// result is opaque.
void mergeAdd(sBGRA* dst, uint32_t col, uint32_t a);
void mergeMul(sBGRA* dst, uint32_t col, uint32_t a);
void mergeScreen(sBGRA* dst, uint32_t col, uint32_t a);
void mergeDifference(sBGRA* dst, uint32_t col, uint32_t a);
// The lower pixel is taken over white for darken, over black for lighten.
void mergeDarken(sBGRA* dst, uint32_t col, uint32_t a);
void mergeLighten(sBGRA* dst, uint32_t col, uint32_t a);
// The other modes apply the generic mixing rule (mixPixelEx) with the mode's
// record of getLayerMergeMixParam.

// One merge kernel per mode, indexed by TLayerMode; LM_SUB merges with the
// additive kernel, LM_PASSTHROUGH with mergeStd.
extern const fptrPixelPut4core LayerMergeKernels[LM_MAX_NUM];
// The kernel of (mode & 127), nullptr when that is not a mode.
fptrPixelPut4core getLayerMergeKernel(uint32_t mode);
// The generic rule's record of a mode merged by it: c0 of the mode's row, no
// flags, pixelPutAlpha for the lower pixel and the mode's fnPut for the upper
// one. nullptr for the modes with a merge kernel of their own.
const sTCMixParam* getLayerMergeMixParam(uint32_t mode);

// ---- older mixing rules ----

// The two-row rule's parameter for an upper layer of row upper onto a lower
// layer of row lower: the larger c0 (as unsigned 32-bit values), the upper
// row's flags (plus mtfNopSrcTP when asked), the lower row's fnPut for the
// lower pixel and the upper row's for the upper one. The caller scales the
// lower alphas by the lower layer's opacity first, and inverts the lower
// layer's colours afterwards when its row carries mtfNega.
sTCMixParam makeOldLayerMixParam(const SLayerParam& lower, const SLayerParam& upper, bool nopSrcTP);

// Pairs of modes that older builds merged with a bespoke kernel instead of
// the two-row rule.
struct SModePairMerge {
    uint8_t lower, upper;
    fptrPixelPut4core kernel;
};
extern const SModePairMerge ModePairMergeTable[6];
// How many leading pairs each compatibility category may use.
extern const int32_t ModePairSearchLimits[4];
// The kernel of the first pair within the category's limit whose modes are
// the low bytes of lower and upper; nullptr when none. Older documents carry
// the category; one above 3 counts as 3.
fptrPixelPut4core findModePairKernel(uint32_t lower, uint32_t upper, uint32_t category);

// The first paint level's composition of a layer: a part blit for committed
// tiles and a pixel put for the background of empty ones.
// The part blit reads box of src and writes it at pos of dst with opacity.
using fptrOldPartBlt = bool (*)(const TMTC& src, const sBox& box, TMTC& dst, const sPos& pos,
                                uint32_t opacity);
struct SOldLayerBlendParam {
    fptrOldPartBlt fnBltPart;
    SPixelOp fnPut;
};
// LM_MUL, LM_ADD, LM_SUB, then the normal fallback every other mode uses.
extern const SOldLayerBlendParam OldLayerBlendTable[4];
const SOldLayerBlendParam& getOldLayerBlendParam(uint32_t mode);
