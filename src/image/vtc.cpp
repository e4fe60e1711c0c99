// CBlockVMTC: pixel access, whole-area operations, memory and content
// searches. Rows, turns and alpha buffers are in
// vtc_geom.cpp.
#include "image/vtc.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "image/colorSpace.h"
#include "image/layerModes.h"

// ======================================================================
// Pixel access

uint8_t CBlockVMTC::PixelGetY(int32_t x, int32_t y) const {
    const SBlockPack* p = blockOfPixel(x, y);
    if (!p) return 0;
    // An uncommitted tile passes its background as if it were the pixel, so both cases share one
    // formula.
    return static_cast<uint8_t>(luminance(p->commit ? tilePixel(*p, x, y) : &p->bgCol));
}

// ======================================================================
// Whole-area operations

bool CBlockVMTC::maskImage(const sBox& box, uint32_t mask, uint32_t data) {
    // Bits of data outside the mask are dropped first. With mask $00FFFFFF and data $FF445566, set
    // is $00445566, and a pixel $80112233 becomes $80445566.
    const uint32_t set = data & mask;
    return applyArea(
        box, [=](sBGRA& bg) { bg.all = (bg.all & ~mask) | set; },
        [=](View& v, const sBox& b) { v.maskImage(b, mask, data); });
}

bool CBlockVMTC::fillImage(const sBox& box, uint32_t color) {
    return maskImage(box, 0x00FFFFFFu, color);
}

bool CBlockVMTC::fillImageAll(uint32_t color) {
    return fillImage(boxFromSize(imageSize), color);
}

bool CBlockVMTC::setAlpha(const sBox& box, uint8_t val) {
    // Widened before the shift, because 128 or more shifted by 24 would not fit a signed int; 200
    // gives $C8000000.
    return maskImage(box, 0xFF000000u, uint32_t(val) << 24);
}

bool CBlockVMTC::setAlphaAll(uint8_t val) {
    return setAlpha(boxFromSize(imageSize), val);
}

bool CBlockVMTC::clearImage(const sBox& box, uint32_t lm) {
    return maskImage(box, 0x00FFFFFFu, getLayerModeBgColor(lm & 127).all);
}

bool CBlockVMTC::clearImage(uint32_t lm) {
    return clearImage(boxFromSize(imageSize), lm);
}

void CBlockVMTC::PixelFill(uint32_t val) {
    if (!isEnable()) return;
    forEachReadyPack([&](SBlockPack& p) {
        if (p.commit)
            fillBlock(p, val);
        else
            p.bgCol.all = val;
    });
    // Rows without records were not visited above. They read the blank background, so it has to
    // change too or they would keep the old colour.
    setBlankBackground(val);
}

void CBlockVMTC::ClearAll() {
    PixelFill(0x00FFFFFFu);
}

// ======================================================================
// Memory and content

int32_t CBlockVMTC::shrinkMemory(bool AShrinkTransparent) {
    return shrinkAll(AShrinkTransparent);
}

void CBlockVMTC::shrinkMemory(const sRect* ARect, bool AShrinkTransparent) {
    sRect r = ARect ? *ARect : rectFromSize(imageSize);
    if (!isEnable() || !clipRectToSize(r, imageSize)) return;
    // Starts are rounded down to a tile edge, so a tile touched only in part is examined whole:
    // with 32-pixel tiles, y0 = 40 starts at 32.
    for (int32_t y = r.y0 & ~BLOCK_UNIT_MASK; y < r.y1; y += BLOCK_UNIT) {
        // A row without records of its own has no memory to give back.
        if (!rowReady(y >> BLOCK_SHIFT)) continue;
        for (int32_t x = r.x0 & ~BLOCK_UNIT_MASK; x < r.x1; x += BLOCK_UNIT) {
            SBlockPack* p = seekBlock(x, y, false);
            // Ends the whole walk, not just this row; tiles already shrunk stay so.
            if (!p) return;
            shrinkBlock(*p, AShrinkTransparent);
        }
    }
}

bool CBlockVMTC::findVisibleRect(sRect& ARect) const {
    // The result is exact only to whole tiles. A committed tile is scanned as one run of pixels,
    // which works because its rows have no padding.
    return unitRectUnion(ARect, [this](const SBlockPack& p) {
        if (!p.commit) return p.bgCol.A != 0;
        return !allInvisible(reinterpret_cast<const sBGRA*>(p.vAddr),
                             size_t(BLOCK_UNIT) * size_t(BLOCK_UNIT));
    });
}

bool CBlockVMTC::findRect(const sRect* ASearchRect, sRect* AFindRect) const {
    if (!ASearchRect || !AFindRect || !isEnable()) return false;
    // Works on a copy: the caller's search rectangle stays unclipped, and both pointers may name
    // the same rectangle.
    sRect s = *ASearchRect;
    if (!clipRectToSize(s, imageSize)) return false;
    return visibleBounds(s, *AFindRect);
}
