// Flipping and turning the content of a layer: the workers behind flipping
// or rotating several layers together. Each reads an untouched copy of the
// layer (the source) and writes the transformed pixels into the layer itself
// (the target), replacing what was there.
//
// The flips move whole strips of source tiles through a small scratch image,
// so a strip is read from the tiles as they are stored (uncommitted ones by
// their background) and written back in one pass; the quarter turns go pixel
// by pixel, since a tile's rows become columns.
#include <algorithm>

#include "document/Layer.h"

namespace {

constexpr uint32_t kTransparentWhite = 0x00FFFFFFu;

// The strips of one source image cut along its tiles: rows (horizontal) or
// columns of [lo, hi) in image coordinates, each within one tile.
template <class F> void forEachStrip(int32_t lo, int32_t hi, int32_t shift, F&& fn) {
    for (int64_t t = lo >> shift; t <= int64_t((hi - 1) >> shift); ++t) {
        const int32_t a = std::max<int32_t>(lo, int32_t(t << shift));
        const int32_t b = std::min<int32_t>(hi, int32_t((t + 1) << shift));
        if (a < b) fn(a, b - a);
    }
}

// Where a strip starts in image coordinates, and its size.
struct SStrip {
    sBox srcBox; // in the source image
    sPos dstPos; // in the target image
};

// The strips of srcRect (paper) one source tile thick across the flip axis,
// each with the position its mirrored copy takes in the target: dstCorner is
// the paper corner the mirrored rectangle starts at.
template <class F>
bool forEachFlipStrip(const CLayerData& target, const CLayerData& source, const sRect& srcRect,
                      const sPos& dstCorner, bool horz, F&& fn) {
    const CBlockVMTC* s = source.imageTC;
    if (!s || !target.imageTC || !s->isEnable() || !target.imageTC->isEnable()) return false;
    const int32_t w = srcRect.x1 - srcRect.x0, h = srcRect.y1 - srcRect.y0;
    if (w <= 0 || h <= 0) return false;
    const sPos sv = source.viewPos, tv = target.viewPos;
    const int32_t sx0 = srcRect.x0 + sv.x, sy0 = srcRect.y0 + sv.y;
    if (horz) {
        forEachStrip(sy0, sy0 + h, s->BLOCK_SHIFT, [&](int32_t y, int32_t n) {
            fn(SStrip{{sx0, y, w, n}, {dstCorner.x + tv.x, dstCorner.y + (y - sy0) + tv.y}});
        });
    } else {
        forEachStrip(sx0, sx0 + w, s->BLOCK_SHIFT, [&](int32_t x, int32_t n) {
            fn(SStrip{{x, sy0, n, h}, {dstCorner.x + (x - sx0) + tv.x, dstCorner.y + tv.y}});
        });
    }
    return true;
}

void mirror(TMTC& img, const sBox& box, bool horz) {
    if (horz)
        img.flipLR(box);
    else
        img.flipTB(box);
}

bool flipPlain(CLayerData& target, const CLayerData& source, const sRect& srcRect, const sRect& dstRect,
               bool horz) {
    const int32_t unit = source.imageTC ? source.imageTC->BLOCK_UNIT : 0;
    const int32_t w = srcRect.x1 - srcRect.x0, h = srcRect.y1 - srcRect.y0;
    if (unit <= 0 || w <= 0 || h <= 0) return false;
    TMTC scratch(horz ? w : unit, horz ? unit : h);
    if (!scratch.isEnable()) return false;
    const bool walked = forEachFlipStrip(target, source, srcRect, dstRect.p0(), horz, [&](const SStrip& st) {
        const sBox local{0, 0, st.srcBox.w, st.srcBox.h};
        scratch.fillBoxC(local, kTransparentWhite);
        CopyToEx(*source.imageTC, scratch, sPos{0, 0}, st.srcBox);
        mirror(scratch, local, horz);
        bltFromEx(*target.imageTC, scratch, st.dstPos, local, 255, storePixel32);
    });
    if (!walked) return false;
    target.imageTC->shrinkMemory(false);
    return true;
}

bool flipInMask(CLayerData& target, const CLayerData& source, const sRect& area, const CBlockVCH& mask,
                const sPos& maskViewPos, bool horz) {
    const int32_t unit = source.imageTC ? source.imageTC->BLOCK_UNIT : 0;
    const int32_t w = area.x1 - area.x0, h = area.y1 - area.y0;
    const SLayerParam* normal = getLayerParam(LM_STD);
    if (unit <= 0 || w <= 0 || h <= 0 || !normal || !mask.isEnable()) return false;
    const sSize size{horz ? w : unit, horz ? unit : h};
    TMTC scratch(size);
    TChannel channel(size);
    if (!scratch.isEnable() || !channel.isEnable()) return false;
    const sPos sv = source.viewPos;
    const bool walked = forEachFlipStrip(target, source, area, area.p0(), horz, [&](const SStrip& st) {
        const sBox local{0, 0, st.srcBox.w, st.srcBox.h};
        // The same strip of the mask, through its own view position.
        const sBox maskBox{st.srcBox.x - sv.x + maskViewPos.x, st.srcBox.y - sv.y + maskViewPos.y,
                           st.srcBox.w, st.srcBox.h};
        // The strip lands where it was taken from (the area mirrors onto
        // itself), so both passes write at the strip's own place.
        const sPos at = st.dstPos;
        const auto load = [&](bool keepSelected) {
            scratch.fillBoxC(local, kTransparentWhite);
            channel.fillBox(local, 0);
            CopyToEx(*source.imageTC, scratch, sPos{0, 0}, st.srcBox);
            mask.copyTo(channel, sPos{0, 0}, maskBox, false);
            scratch.clipByAlphaChannel(channel, sPos{0, 0}, local, !keepSelected);
        };
        // First the unselected part stays in place, replacing the target ...
        load(false);
        bltFromEx(*target.imageTC, scratch, at, local, 255, storePixel32);
        // ... then the selected part, mirrored, is laid over it.
        load(true);
        mirror(scratch, local, horz);
        bltFromEx(*target.imageTC, scratch, at, local, 255, normal->fnMix);
    });
    if (!walked) return false;
    target.imageTC->shrinkMemory(false);
    return true;
}

// The two rectangles in their images, clipped; false when either is empty.
bool clipTurnRects(const CLayerData& target, const CLayerData& source, const sRect& srcRect,
                   const sRect& dstRect, sRect& s, sRect& d) {
    if (!source.imageTC || !target.imageTC) return false;
    s = srcRect;
    offsetRect(s, source.viewPos.x, source.viewPos.y);
    d = dstRect;
    offsetRect(d, target.viewPos.x, target.viewPos.y);
    return clipRectToSize(s, source.imageTC->imageSize) && clipRectToSize(d, target.imageTC->imageSize);
}

// target pixel (x0 + i, y0 + j) := source pixel at from(i, j) for the whole
// target rectangle.
template <class From>
bool turnQuarter(CLayerData& target, const CLayerData& source, const sRect& srcRect, const sRect& dstRect,
                 From&& from) {
    sRect s, d;
    if (!clipTurnRects(target, source, srcRect, dstRect, s, d)) return false;
    const CBlockVMTC& src = *source.imageTC;
    CBlockVMTC& dst = *target.imageTC;
    for (int32_t j = 0; j < d.y1 - d.y0; ++j) {
        for (int32_t i = 0; i < d.x1 - d.x0; ++i) {
            const sPos p = from(s, i, j);
            dst.setPixel(d.x0 + i, d.y0 + j, src.getColor2(p.x, p.y));
        }
    }
    dst.shrinkMemory(false);
    return true;
}

} // namespace

bool flipLayerHorizontally(CLayerData& target, const CLayerData& source, const sRect& srcRect,
                           const sRect& dstRect) {
    return flipPlain(target, source, srcRect, dstRect, true);
}

bool flipLayerVertically(CLayerData& target, const CLayerData& source, const sRect& srcRect,
                         const sRect& dstRect) {
    return flipPlain(target, source, srcRect, dstRect, false);
}

bool flipLayerHorizontallyInMask(CLayerData& target, const CLayerData& source, const sRect& area,
                                 const CBlockVCH& mask, const sPos& maskViewPos) {
    return flipInMask(target, source, area, mask, maskViewPos, true);
}

bool flipLayerVerticallyInMask(CLayerData& target, const CLayerData& source, const sRect& area,
                               const CBlockVCH& mask, const sPos& maskViewPos) {
    return flipInMask(target, source, area, mask, maskViewPos, false);
}

bool rotateLayer180(CLayerData& target, const CLayerData& source, const sRect& srcRect,
                    const sRect& dstRect) {
    const CBlockVMTC* s = source.imageTC;
    const int32_t w = srcRect.x1 - srcRect.x0, h = srcRect.y1 - srcRect.y0;
    if (!s || !target.imageTC || w <= 0 || h <= 0) return false;
    TMTC scratch(w, 1);
    if (!scratch.isEnable()) return false;
    const sBox local{0, 0, w, 1};
    const sPos sv = source.viewPos, tv = target.viewPos;
    // Source rows from the bottom upward land on target rows from the top
    // downward, each mirrored.
    for (int32_t j = 0; j < h; ++j) {
        scratch.PixelFill(kTransparentWhite);
        CopyToEx(*s, scratch, sPos{0, 0}, sBox{srcRect.x0 + sv.x, srcRect.y1 - 1 - j + sv.y, w, 1});
        scratch.flipLR(local);
        bltFromEx(*target.imageTC, scratch, sPos{dstRect.x0 + tv.x, dstRect.y0 + j + tv.y}, local, 255,
                  storePixel32);
    }
    target.imageTC->shrinkMemory(false);
    return true;
}

bool rotateLayer90(CLayerData& target, const CLayerData& source, const sRect& srcRect, const sRect& dstRect) {
    return turnQuarter(target, source, srcRect, dstRect, [](const sRect& s, int32_t i, int32_t j) {
        return sPos{s.x0 + j, s.y1 - 1 - i};
    });
}

bool rotateLayer270(CLayerData& target, const CLayerData& source, const sRect& srcRect,
                    const sRect& dstRect) {
    return turnQuarter(target, source, srcRect, dstRect, [](const sRect& s, int32_t i, int32_t j) {
        return sPos{s.x1 - 1 - j, s.y0 + i};
    });
}
