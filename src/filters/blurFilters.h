// The blur, noise and cell filters of the filter menu. Each is a filter
// routine (fptrFilter4) over the block of the filter driver; see
// FilterUtil4.h for the contract they share.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/FilterUtil4.h"

class TMTC;

// ---- Gaussian kernels ----

// The blur radius of sigma, Trunc(3 sigma + 0.5); 0 for sigma <= 0 and at
// most limit, so that a sigma from a damaged record cannot overflow it.
int32_t gaussRadius(float sigma, int32_t limit);
// 2r + 1 weights for k = -r .. r: Trunc(Single(exp(-k^2 / 2 sigma^2)) * 2048),
// the centre 2048; not normalised.
std::vector<int32_t> makeGaussKernel2048(int32_t r, float sigma);
// Tables a (na entries) and b (nb entries) of the Gaussian centred on
// n div 2, each normalised to sum 1. rA and rB: one more than the largest
// distance from the centre whose weight is still 0.01 (0 when none is).
void makeGaussTablesFloat(float* a, int32_t na, float* b, int32_t nb, float sigma, int32_t& rA, int32_t& rB);
// The same tables in 16.16 fixed point, rounded.
void makeGaussTablesFixed(int32_t* a, int32_t na, int32_t* b, int32_t nb, float sigma, int32_t& rA,
                          int32_t& rB);

// Record sFltObj2: data0 sigma (single precision bits).
// The separable blur on the pixel threads.
bool fltGaussianBlur4(sFlt4Params* params, const void* record, int32_t size);
// How far round the part it is asked for fltGaussianBlur4 reads and writes
// the layer it runs on, in pixels, for a layer of width by height; -1 when
// it refuses the record.
int32_t fltGaussianBlurReach(const void* record, int32_t size, int32_t width, int32_t height);
// The older single-threaded blur that drawings of older builds replay.
bool fltGaussianBlurOld4(sFlt4Params* params, const void* record, int32_t size);

// ---- motion and radial blur (sFltObj2) ----

// byte 0 distance, byte 1 method (0 area samples; 1, 2 two-point bilinear,
// 2 saturating), bytes 2-3 the angle of methods 1 and 2 (degrees), data1 the
// single-precision angle of method 0.
bool fltMotionBlur4(sFlt4Params* params, const void* record, int32_t size);
// s0, s1: centre offset from the selection's middle; byte 4 amount; byte 6
// 1 for the saturating sampler.
bool fltRadialBlur4(sFlt4Params* params, const void* record, int32_t size);

// ---- noise and diffuse (sFltObj4) ----

// data0 amount, data1 monochrome, data2 seed.
bool fltNoise4(sFlt4Params* params, const void* record, int32_t size);
// data0 radius, data1 mode (0 normal, 1 darken, 2 lighten), data2 seed,
// data3.b0 radial, data3.b2 the transparency lock the command ran under.
bool fltDiffuse4(sFlt4Params* params, const void* record, int32_t size);

// ---- colour halftone (sFltObj4) ----

// data0 cell size, data1..data3 the screen angles of red, green and blue.
bool fltColorHalftone4(sFlt4Params* params, const void* record, int32_t size);
bool fltColorHalftoneOld4(sFlt4Params* params, const void* record, int32_t size);

// ---- mosaic and median (sFltObj2) ----

// data0 cell size, data1 keep alpha.
bool fltMosaic4(sFlt4Params* params, const void* record, int32_t size);
// data0.b0 radius, data0.b1 keep alpha.
bool fltMedian4(sFlt4Params* params, const void* record, int32_t size);
// The medians of the four histograms into out; a colour threshold of 0
// (no visible pixel) gives 0.
void medianFromHistograms(sBGRA& out, const uint32_t* red, uint32_t alphaThreshold, uint32_t colourThreshold,
                          const uint32_t* alpha, const uint32_t* blue, const uint32_t* green);
