// The two images a document window paints from. The view image caches the
// resampled document over the whole viewport; it is refreshed only for the
// boxes that change (a merge, a scrolled-in strip) and whole after a zoom,
// rotation, mirror or resize. The composed image is where every repaint lays
// the overlays (ants, grid, rulers, frames) over a copy of the view image
// before one copy to the screen, so a repaint never resamples. Both only grow.
// Plain pixel code, no window.
#pragma once

#include <cstdint>

#include "image/dibSection.h"
#include "image/exUtils.h"
#include "view/viewResample.h"

// The strips (up to two) of a view of size that come into view when it
// scrolls by (dx, dy): the uncovered columns over the full height, then the
// uncovered rows over the remaining columns. A shift of the whole width or
// height or more answers the whole view; no shift answers none.
int32_t scrolledInStrips(const sSize& size, int32_t dx, int32_t dy, sBox strips[2]);

class TViewCache {
public:
    // At least the viewport's size; false when memory is short.
    bool ensureSize(const sSize& viewport);
    TTC& paperView() { return FPaperViewImage; }
    TTC& vram() { return FVRAMImage; }
    const TTC& paperView() const { return FPaperViewImage; }
    const TTC& vram() const { return FVRAMImage; }

    // Box of the view image resampled from level (see StretchZoomRot);
    // false when nothing was drawn.
    bool resample(const SViewResampleJob& job, const sBox& box, bool smooth, bool smoothAllowed);
    // Box of the view image filled with colour (a document without pixels).
    void fill(const sBox& box, uint32_t colour);
    // The view scrolled by (dx, dy) view pixels within viewport: the cached
    // pixels move along; answers the strips left to resample.
    int32_t scroll(const sSize& viewport, int32_t dx, int32_t dy, sBox strips[2]);
    // The first step of a repaint: box of the view image into the composed image.
    void beginCompose(const sBox& box);

private:
    TTC FPaperViewImage{true};
    TTC FVRAMImage{true};
};
