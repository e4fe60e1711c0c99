// Drawing rulers into the document window's overlay: a 32-bit image in
// window coordinates, cleared to transparent before every redraw. A ruler
// line's pixels take the line's colour with the given alpha outright, so the
// alpha byte is the line's opacity when the window lays the overlay over the
// view.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/exUtils.h"

// A line of the overlay: skipped when the whole-pixel box spanning p and q
// misses the image (or an end is not a number), otherwise walked between the
// truncated ends clipped to the image. Cost grows with the visible part
// only, however far outside the ends lie.
void drawOverlayLine(TMTC& dst, const sFPos& p, const sFPos& q, uint32_t colour, uint32_t alpha);
// Many lines of one colour, whose drawing order does not matter: the same
// pixels as drawOverlayLine on each, with the steep ones walked a band of
// rows at a time so that a dense field stays in the cache. They are all
// drawn by flush or at the latest when the batch ends.
class TOverlayLineBatch {
public:
    TOverlayLineBatch(TMTC& dst, uint32_t colour, uint32_t alpha);
    ~TOverlayLineBatch();
    TOverlayLineBatch(const TOverlayLineBatch&) = delete;
    TOverlayLineBatch& operator=(const TOverlayLineBatch&) = delete;
    void add(const sFPos& p, const sFPos& q);
    void flush();

private:
    TMTC& FDst;
    uint32_t FValue;
    std::vector<std::array<int64_t, 4>> FLines;
};
// The same without the box test and the clipping of the ends: pixels
// outside the image are skipped one by one.
void drawOverlayLineNoClip(TMTC& dst, const sFPos& p, const sFPos& q, uint32_t colour, uint32_t alpha);
// The put every ruler line uses: the colour's three bytes and alpha a.
void storeRulerPixel(sBGRA* dst, uint32_t col, uint32_t a);
