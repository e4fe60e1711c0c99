// The work image of a rub (finger-tip) pen: a copy of the pixels around a
// dab position, taken with clamped edges, that the rub modes smear from one
// dab position to the next.
#pragma once

#include <cstdint>

#include "image/TrueCnvs.h"
#include "image/exUtils.h"

class CPenTC : public TMTC {
public:
    sBox imgBox{};   // where the copy came from in the source
    sFPos center{};  // the dab centre
    sSize iszR{};    // integer half size: ceil(radius) + 3 in both axes
    sFSize fszR{};   // the radius in x and y
    sFPos fracOfs{}; // fractional part of the centre

    CPenTC() = default;

    // Centre, sizes and fraction back to zero; the pixels stay.
    void clear();
    // Copies the (2 iszR + 1)-square box of source around (trunc(x), trunc(y)),
    // parts outside the source repeating its nearest edge pixel. False when
    // the image cannot be sized (or the radius is not a usable number).
    bool init(const TMTC& source, float x, float y, float radius);
    // Where a dab of this radius starts in the copy: both offsets
    // max(iszR.x - ceil(radius - fracOfs.x), 0). False when ceil(radius)
    // exceeds iszR.x.
    bool getOffset(sPos& offset, float radius) const;
    // The same per axis for a dab of half size (16.16): false when the whole
    // part of either size exceeds iszR; else max(iszR - ceil(size - fracOfs), 0),
    // the ceiling taken in 16.16.
    bool getOffset(sPos& offset, const sFXSize& size) const;
};
