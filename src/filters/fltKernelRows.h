// The row form of the alpha-weighted small kernels (applyKernelAlpha):
// each source row premultiplied once into a ring, every output pixel summed
// from the ring, the rows of the layer cut into pieces on the pixel
// threads when every pixel is selected. Rows whose pixels all share one
// alpha (an opaque layer's) are summed as bytes, without the alpha. The
// same bytes as the per-pixel form, in every vector form and at any thread
// count.
#pragma once

#include <cstdint>

#include "filters/FilterUtil4.h"

// Runs the trimmed kernel (weights row by row over box, non-zero edges) over
// p->dstRect when the row form takes it: offset 0, box within 5 x 5 and
// holding the pixel itself, a weight sum other than 0 and sums that fit 32
// bits. False when it does not (nothing written) or could not finish (a
// buffer could not be had); the caller then takes the per-pixel form, which
// reads only the unfiltered copy and so writes every pixel the same again.
// p must have passed the caller's checks.
bool kernelAlphaRows(const sFlt4Params* p, const int32_t* weights, const sBox& box, int32_t offset);

// Find edges over p->dstRect in the same rows: each colour channel 255 less
// a fifth of its weighted differences to the eight neighbours (edges
// repeated), put by the colour-only put. False when a buffer could not be
// had; the routine then takes its per-pixel form, which writes every pixel
// the same again. p must have passed the routine's checks.
bool findEdgesRows(const sFlt4Params* p);
