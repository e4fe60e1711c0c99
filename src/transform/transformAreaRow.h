// Area integration of a whole row of destination pixels at once, for the
// transform's renders: the footprints of a row are clipped eight or sixteen
// at a time (AVX2, AVX-512, where the processor has them), then each
// footprint is averaged with the image's row table looked up once. The
// bytes are those of clipFootprint, averageBoxTC and coveredByte, one pixel
// at a time.
#pragma once

#include <cstdint>

#include "transform/transformSampling.h"

namespace xform {

// For pixels i < n of a row whose footprint corners are top[i], top[i + 1],
// bottom[i] and bottom[i + 1]: out[i] := the clipped footprint's average in
// img (src, origin as clipFootprint takes them) with its alpha scaled by
// the covered part, wherever the one-pixel form gives a value; out[i] is
// left alone elsewhere. written, when given, gets 1 for the pixels written
// and 0 for the others.
void integrateRow(const sFPos* top, const sFPos* bottom, int32_t n, const sFRect& src, float originX,
                  float originY, const TMTC& img, sBGRA* out, uint8_t* written = nullptr,
                  eSimdLevel level = eSimdLevel::Best);

} // namespace xform
