// Drawing rulers into the document window's overlay: a 32-bit image in
// window coordinates, cleared to transparent before every redraw. A ruler
// line's pixels take the line's colour with the given alpha outright, so the
// alpha byte is the line's opacity when the window lays the overlay over the
// view.
#pragma once

#include <cstdint>

#include "image/TrueCnvs.h"
#include "image/exUtils.h"

// A line of the overlay: skipped when the whole-pixel box spanning p and q
// misses the image (or an end is not a number), otherwise walked between the
// truncated ends clipped to the image. Cost grows with the visible part
// only, however far outside the ends lie.
void drawOverlayLine(TMTC& dst, const sFPos& p, const sFPos& q, uint32_t colour, uint32_t alpha);
// The same without the box test and the clipping of the ends: pixels
// outside the image are skipped one by one.
void drawOverlayLineNoClip(TMTC& dst, const sFPos& p, const sFPos& q, uint32_t colour, uint32_t alpha);
// The put every ruler line uses: the colour's three bytes and alpha a.
void storeRulerPixel(sBGRA* dst, uint32_t col, uint32_t a);
