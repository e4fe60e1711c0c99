// The add blend's rows for the plain x86-64 level (SSE2, which every such
// processor has): onto an opaque destination (fnBlt of LM_ADD) and onto one
// with its own alpha (fnMix of LM_ADD) at the scaled opacity, eight pixels a
// step. They give exactly the bytes of the per-pixel
// kernels and return how many leading pixels they wrote (a multiple of
// eight); the caller finishes the row.
#pragma once

#include <cstdint>

#include "image/pixelOps.h"

int32_t addBlendRowSse2(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity);
int32_t addMixRowSse2(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t opacity);
