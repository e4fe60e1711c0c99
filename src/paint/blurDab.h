// The blur brush's kernels: they smudge a layer by writing averaged colours
// of its pixels, dab by dab, into the working image of a stroke.
//
// All of them read the target layer's tiled image (positions outside it are
// clamped to its border) and write into a plain 32-bit image.
// - blurCircleFast and blurCircleAlphaFast: the round blur dab of the second
//   paint level. Each pixel of the circle takes the mean of the
//   (2k + 1)-square of layer pixels around it, with a linear fall-off to the
//   rim. They give the bytes of blurCircle and blurCircleAlpha (roundDab.h),
//   but keep the square's column sums from pixel to pixel along a row.
// - blurCircleDab: the oldest paint level's blur dab, in quarter pixels.
// - blurDab3x3: the second blur mode of the two oldest levels: a 3 x 3 blur
//   whose strength follows the stroke's coverage.
#pragma once

#include <cstdint>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "image/vtc.h"

// A dab of radius r around (x, y) into dst, k the box radius (below 1 counts
// as 1), through the installed context's 32-bit dab put at the fall-off
// times opacity (0 .. 1). Plain: the mean colour, alpha from the source
// pixel at the square's far corner. Alpha: colours weighted by their alphas,
// the mean alpha, nothing where every sample is transparent. False when the
// dab misses dst. When the column sums cannot be had the plain kernels of
// roundDab.h do the dab.
bool blurCircleFast(TMTC& dst, const CBlockVMTC& src, int32_t k, float x, float y, float r, float opacity);
bool blurCircleAlphaFast(TMTC& dst, const CBlockVMTC& src, int32_t k, float x, float y, float r,
                         float opacity);

// The oldest level's dab: the box from trunc(x - r) to trunc(x + r + 1)
// across and the same down, ends included; with cx = trunc(4x), cy =
// trunc(4y), R = trunc(4r) and dx = 4px - cx, dy = 4py - cy a pixel is drawn
// when all four corners of its 4 x 4 cell lie strictly inside R, at opacity
// 255 - (dx^2 + dy^2) * 255 div R^2 (0 when negative), with the plain mean
// of the (2k + 1)-square (k 0 counts as 1) and alpha 0, through
// TMTC::qs11_PixelPut.
void blurCircleDab(TMTC& dst, const CBlockVMTC& src, int32_t k, float x, float y, float r);

// For each pixel of box (dst coordinates, clipped to dst): m = the coverage
// byte there. m <= 1 puts the source pixel as it is; otherwise c = min(m, 31)
// and the 3 x 3 neighbourhood is averaged with weight 32 - c for the centre
// and 1 for each neighbour (alpha 255). Each result goes through
// TMTC::qs11_PixelPut at full opacity.
void blurDab3x3(TMTC& dst, const CBlockVMTC& src, const TChannel& coverage, const sBox& box);
