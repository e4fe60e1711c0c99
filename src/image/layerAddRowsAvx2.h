// The add blend's rows for processors with AVX2, onto an opaque destination
// (fnBlt of LM_ADD) and onto one with its own alpha (fnMix of LM_ADD), at the
// scaled opacity. They give exactly the bytes of the per-pixel kernels.
//
// Each returns how many leading pixels it wrote (a multiple of eight); the
// caller finishes the row. Only for processors with AVX2.
#pragma once

#include <cstdint>

#include "image/pixelOps.h"

int32_t addBlendRowAvx2Fast(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity);
int32_t addMixRowAvx2Fast(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity);
