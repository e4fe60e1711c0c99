// Hand-written AVX2 rows of the blends that most often run over whole
// layers: the normal blend and the add blend onto an opaque destination
// (fnBlt of LM_STD and LM_ADD at the scaled opacity). They give exactly the
// bytes of the per-pixel kernels and work on groups of eight pixels: a group
// whose pixels are all at full strength is copied (normal) or added with
// saturation (add), one whose pixels are all invisible is left alone, and the
// rest is computed in 16-bit lanes, where (255 - a) * d + a * s and s * a fit
// and div255 is the high half of the product with 32897 shifted by 7.
//
// The soft light onto a destination with alpha (fnMix of LM_SOFTLIGHT)
// gathers its table entries eight at a time; the normal blend and the add
// blend also have forms that take sixteen pixels a step, for processors
// with AVX-512 (the add onto a destination with alpha has its own files,
// layerAddRowsAvx2 and layerAddRowsAvx512).
//
// Each returns how many leading pixels it wrote (a multiple of eight, or of
// sixteen); the caller finishes the row. Only for processors with AVX2 (the
// *Avx512 ones with AVX-512 F and BW).
#pragma once

#include <cstdint>

#include "image/pixelOps.h"

int32_t normalBltRowAvx2(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity);
// q[i] = floor(x[i] / den[i]) for x below 2^17 and den 1..255 through the
// quotient the mixes onto a destination with alpha divide with (AVX2).
void floorDivideAvx2(const int32_t* x, const int32_t* den, int32_t* q, int32_t count);
int32_t addBltRowAvx512(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity);
int32_t normalBltRowAvx512(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity);
// fnMix of LM_SOFTLIGHT, reading the soft-light table.
int32_t softLightMixRowAvx2(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity);
