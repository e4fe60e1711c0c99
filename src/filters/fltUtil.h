// Small sampling and kernel helpers of the older filter routines.
#pragma once

#include <cstdint>

#include "image/pixelOps.h"

class CBlockVMTC;
class TMTC;

// v mod n brought into 0 .. n - 1 for negative v as well.
int32_t wrapMod(int32_t v, int32_t n);
bool isInsideImage(const CBlockVMTC& image, int32_t x, int32_t y);
bool isInsideImage(const TMTC& image, int32_t x, int32_t y);

// The bilinear colour at 16.16 point (fx, fy). The integer part truncates
// toward zero while the fraction is taken from the two's-complement bits,
// also for negative coordinates (stored drawings depend on it). Corners
// outside the image add neither colour nor weight; no weight gives 0.
sBGRA sampleBilinear(const CBlockVMTC& image, int32_t fx, int32_t fy, bool wrap);
sBGRA sampleBilinear(const TMTC& image, int32_t fx, int32_t fy, bool wrap);
// target (x, y) := the wrapped sample of source at (fx, fy).
void setPixelBilinearWrapped(const CBlockVMTC& source, CBlockVMTC& target, int32_t x, int32_t y, int32_t fx,
                             int32_t fy);

// 3 x 3 floating-point kernels, weights row by row.
using TKernel3x3 = double[9];
void clearKernel3x3(TKernel3x3& k);
// out := in / sum of in; a sum of 0 counts as 1.
void normalizeKernel3x3(TKernel3x3& out, const TKernel3x3& in);
// block: 3 rows of 3 pixels. Each channel's weighted sum clamped to 0..255
// and truncated.
sBGRA applyKernel3x3(const TKernel3x3& k, const sBGRA block[9]);
