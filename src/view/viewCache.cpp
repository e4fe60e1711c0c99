/*
 * Keeps the resampled view between repaints and copies boxes of it into a second image for
 * composing. A scroll moves the cached pixels and answers the uncovered strips, which the caller
 * must resample before beginCompose copies them.
 */
#include "view/viewCache.h"

#include <algorithm>
#include <cstdlib>

int32_t scrolledInStrips(const sSize& size, int32_t dx, int32_t dy, sBox strips[2]) {
    const int32_t w = size.x, h = size.y;
    // An empty view also ends here, even without a shift, and answers one empty strip.
    if (std::abs(dx) >= w || std::abs(dy) >= h) {
        strips[0] = {0, 0, w, h};
        return 1;
    }
    int32_t n = 0;
    // What the column strip leaves, so the corner is not resampled twice: 100 x 80 with dx = -10,
    // dy = 5 gives {0, 0, 10, 80} and {10, 75, 90, 5}.
    sBox rest{0, 0, w, h};
    if (dx < 0) {
        strips[n++] = {0, 0, -dx, h};
        rest = {-dx, 0, w + dx, h};
    } else if (dx > 0) {
        strips[n++] = {w - dx, 0, dx, h};
        rest = {0, 0, w - dx, h};
    }
    if (dy < 0)
        strips[n++] = {rest.x, 0, rest.w, -dy};
    else if (dy > 0)
        strips[n++] = {rest.x, h - dy, rest.w, dy};
    return n;
}

bool TViewCache::ensureSize(const sSize& viewport) {
    // Taking the current size into the maximum means a smaller viewport never reallocates.
    const int32_t w = std::max({1, viewport.x, FPaperViewImage.m_dwWidth});
    const int32_t h = std::max({1, viewport.y, FPaperViewImage.m_dwHeight});
    if (FPaperViewImage.isEnable() && FPaperViewImage.m_dwWidth == w && FPaperViewImage.m_dwHeight == h &&
        FVRAMImage.isEnable())
        return true;
    // Growing loses the cached pixels; the caller resamples the whole view.
    return FPaperViewImage.Resize(w, h) && FVRAMImage.Resize(w, h);
}

bool TViewCache::resample(const SViewResampleJob& job, const sBox& box, bool smooth, bool smoothAllowed) {
    return StretchZoomRot(job, box, smooth, smoothAllowed);
}

void TViewCache::fill(const sBox& box, uint32_t colour) {
    FPaperViewImage.fillBoxC(box, colour);
}

int32_t TViewCache::scroll(const sSize& viewport, int32_t dx, int32_t dy, sBox strips[2]) {
    const int32_t n = scrolledInStrips(viewport, dx, dy, strips);
    if (n == 0 || (n == 1 && strips[0] == sBox{0, 0, viewport.x, viewport.y})) return n;
    // New pixel (x, y) shows what old pixel (x + dx, y + dy) showed.
    const sBox keep{std::max(0, dx), std::max(0, dy), viewport.x - std::abs(dx), viewport.y - std::abs(dy)};
    FPaperViewImage.copyArea(FPaperViewImage, sPos{std::max(0, -dx), std::max(0, -dy)}, keep);
    return n;
}

void TViewCache::beginCompose(const sBox& box) {
    FVRAMImage.copyArea(FPaperViewImage, box.pos(), box);
}
