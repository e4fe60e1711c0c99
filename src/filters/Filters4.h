// Bilinear samplers of the geometric filters and blurs: a 32-bit BGRA image
// read at a 16.16 point, each neighbour weighted by its bilinear weight and
// its own alpha, colours un-premultiplied at the end. They differ in how
// the far neighbour is found at the right and bottom edges, whether the
// result saturates, and (one of them) in float colour rounding. Positions
// are the callers' to keep inside the image.
#pragma once

#include <cstdint>

#include "image/exUtils.h"

class TMTC;

using fptrSampler = uint32_t (*)(const TMTC& image, int32_t x, int32_t y);
using fptrSampler2 = uint32_t (*)(const TMTC& image, const sFXPos& a, const sFXPos& b);

// What a point without any weight gives: white with alpha 0.
inline constexpr uint32_t kNoSample = 0x00FFFFFFu;

// The per-axis fraction 0..4096 (2048 never occurs): the weight of the far
// neighbour; the near one gets 4096 minus it.
inline uint32_t samplerFraction(int32_t v) {
    uint32_t f = (uint32_t(v) & 0xFFFFu) >> 4;
    return f >= 2048 ? f + 1 : f;
}

// Far neighbour min(x0 + 1, size - 1).
uint32_t sampleBilinearClamped(const TMTC& image, int32_t x, int32_t y);
uint32_t sampleBilinearClampedSat(const TMTC& image, int32_t x, int32_t y);
// The alpha-weighted mean of two clamped samples.
uint32_t sampleTwoPoint(const TMTC& image, const sFXPos& a, const sFXPos& b);
uint32_t sampleTwoPointSat(const TMTC& image, const sFXPos& a, const sFXPos& b);
// out[x - x0] for x in [x0, x1): the two-point sample (saturating when sat
// is set) of (x, y) + (dx, dy) and (x, y) - (dx, dy) in 16.16, each point
// clamped into the image first.
void sampleTwoPointRow(const TMTC& image, int32_t y, int32_t x0, int32_t x1, fixp dx, fixp dy, bool sat,
                       uint32_t* out);
// Far neighbour x0 + 1, wrapped to 0 at the size.
uint32_t sampleBilinearWrap(const TMTC& image, int32_t x, int32_t y);
uint32_t sampleBilinearWrapSat(const TMTC& image, int32_t x, int32_t y);
// Far neighbour (x0 + 1) and (size - 1): power-of-two sizes only.
uint32_t sampleBilinearWrapPow2(const TMTC& image, int32_t x, int32_t y);
uint32_t sampleBilinearWrapPow2Sat(const TMTC& image, int32_t x, int32_t y);
uint32_t sampleBilinearWrapPow2Float(const TMTC& image, int32_t x, int32_t y);

// v mod m brought into [0, m).
double posMod(double m, double v);
