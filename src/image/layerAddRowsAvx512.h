// The add onto a destination with its own alpha (fnMix of LM_ADD) sixteen
// pixels a step, for processors with AVX-512 F and BW, and a faster form for
// those with the byte permutes of VBMI as well. They give exactly the bytes
// of the per-pixel kernel and return how many leading pixels they wrote (a
// multiple of sixteen); the caller finishes the row.
#pragma once

#include <cstdint>

#include "image/pixelOps.h"

int32_t addMixRowAvx512(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity);
int32_t addMixRowAvx512Vbmi(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity);
// q[i] = floor(x[i] / den[i]) for x below 2^17 and den 1..255 through the
// quotient these rows divide with (AVX-512 F).
void floorDivideAvx512(const int32_t* x, const int32_t* den, int32_t* q, int32_t count);
