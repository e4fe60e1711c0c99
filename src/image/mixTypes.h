// The mix-rule parameter shared by the 32-bit image's two-row mixing routine
// and the layer blend-mode table: the rule's start colour, its flags and the
// two per-pixel puts it applies.
#pragma once

#include <cstdint>

#include "image/pixelOps.h"

// How a layer blend mode behaves; one byte, stored with the mode table.
using bsMixTypeFlag = uint8_t;
enum : uint8_t {
    mtfNega = 1 << 0,     // the mixing rule inverts the destination colours afterwards
    mtfComplex = 1 << 1,  // a non-linear mode
    mtfInitGray = 1 << 2, // the mode's neutral colour is mid grey
    mtfInitSrc = 1 << 3,  // the mixing rule starts from the source colour instead of c0
    mtfHLS = 1 << 4,      // a non-separable mode (hue, saturation, colour, luminosity)
    mtfNeutral = 1 << 5,  // bg is offered as the neutral fill of a new layer
    mtfNopSrcTP = 1 << 6, // the mixing rule skips transparent source pixels
};

// c0: start colour of the mix; fnPut1 puts the lower pixel into it, fnPut2
// the upper one.
struct sTCMixParam {
    sBGRA c0;
    bsMixTypeFlag flags;
    fptrPixelPut4core fnPut1, fnPut2;
};
