// Drawing the document into the view: the merged image of the pyramid level
// in use, zoomed, rotated and mirrored as the view model says, into a 32-bit
// view image. Plain pixel code, no window: the document window calls it, and
// tests and benchmarks run it on their own images.
//
// A view pixel (x, y) samples the level image at the fixed-point position
// (12 fraction bits of a level pixel) (dx*C - dy*S + cx + h, dx*S + dy*C +
// cy + h) with dx = x - vw/2 (vw/2 - x in a mirrored view), dy = y - vh/2,
// (C, S) the view model's source step and h an offset of the resampler.
// Everything is integer arithmetic, so every thread and machine gets the same
// bytes.
//
// Three resamplers: nearest pixel (exact views and interactive changes),
// area weighted for enlarged views and bilinear for reduced ones; each of the
// two smoothing ones in an opaque form and one that first lays every source
// pixel over the document-fixed checkerboard (the canvas colour hidden).
#pragma once

#include <cstdint>

#include "image/TrueCnvs.h"
#include "image/exUtils.h"
#include "tools/viewGeom.h"

// Colours of the view. Alpha bytes are 0: the screen shows colour only.
struct SViewColors {
    uint32_t background = 0x00CCCCCC;               // outside the document
    uint32_t checker[2] = {0x00C8C8C8, 0x00E0E0E0}; // 8 x 8 squares of the level
};

// The fixed-point walk of view pixels through a level image.
struct SViewSampler {
    int64_t C = 4096, S = 0; // one view pixel to the right, in level fixed point
    int64_t cx = 0, cy = 0;  // the view centre
    int32_t halfW = 0, halfH = 0;
    bool flip = false;

    explicit SViewSampler(const TViewGeom& g);
    // The position of view pixel (x, y) before the resampler's offset.
    int64_t X(int32_t x, int32_t y) const { return offX(x) * C - int64_t(y - halfH) * S + cx; }
    int64_t Y(int32_t x, int32_t y) const { return offX(x) * S + int64_t(y - halfH) * C + cy; }
    int64_t offX(int32_t x) const { return flip ? int64_t(halfW) - x : int64_t(x) - halfW; }
};

enum class eViewResampler : uint8_t { Simple, Enlarge, Reduce };

// The resampler the dispatcher picks: smoothing needs both smooth (no
// interactive zoom or rotation) and smoothAllowed (the window's switch).
eViewResampler chooseViewResampler(const TViewGeom& g, bool smooth, bool smoothAllowed);
// Trunc(4096 / z): the source step of one view pixel at the level's zoom.
int32_t viewSourceStep(const TViewGeom& g);

// One resampling job: box of dst (view pixels) from the level image src.
struct SViewResampleJob {
    const TViewGeom& view;
    const TMTC& src;
    TMTC& dst;
    // The document's canvas colour is hidden: transparency shows the checkerboard.
    bool checker = false;
    SViewColors colors{};
};

void SimpleZoomRot(const SViewResampleJob& job, const sBox& box);
void EnlargeZoomRot(const SViewResampleJob& job, const sBox& box);
void ReduceZoomRot(const SViewResampleJob& job, const sBox& box);
// Clips box to dst and to the viewport, then runs the chosen resampler; false
// when nothing was drawn (empty box, level image without pixels).
bool StretchZoomRot(const SViewResampleJob& job, sBox box, bool smooth, bool smoothAllowed);
