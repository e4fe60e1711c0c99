// The anisotropic samples of a whole row of records at once, for the
// transform events: every cubic sample the row needs is gathered first and
// worked sixteen or eight at a time (AVX-512, AVX2, where the processor has
// them), then each
// pixel blends its levels. The bytes are those of anisotropicSample with
// sampleCubicTC, one pixel at a time.
#pragma once

#include <cstdint>

#include "transform/selectTransform.h"

namespace xform {

// One cubic sample: the ripmap (none reads as 0) and the position in it in
// 1/64 pixel.
struct SCubicRequest {
    const CBlockVMTC* img;
    int32_t px, py;
};

// Which form works the samples (Best: the widest transformSimdLevel
// allows); tests hold the fast ones to the plain one.
enum class eCubicForm { Plain, Avx2, Avx512, Best };

// out[i] := the sampleCubicTC value of req[i] started from 0, for i < n.
void sampleCubicTCMany(const SCubicRequest* req, int32_t n, uint32_t* out,
                       eCubicForm form = eCubicForm::Best);

// Which records a row samples: those with a source whose centre, moved by
// (dx, dy), lies inside x0 <= x < x1, y0 <= y < y1 (all in 1/64 pixel).
struct SSourceWindow {
    int64_t dx, dy, x0, y0, x1, y1;
};

// For every record rec[i], i < n, that the window takes, out[i] := its
// anisotropic sample with the cubic sampler (anisotropicSample with
// sampleCubicTC); the others are left alone. False, with nothing written,
// when the transformer has no ripmap grid (anisotropicSample would give no
// value for any record).
bool anisotropicCubicRow(const TSelectTransform& t, const TTransformInfo* rec, const SSourceWindow& win,
                         int32_t n, sBGRA* out, eCubicForm form = eCubicForm::Best);

} // namespace xform
