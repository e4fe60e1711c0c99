/*
 * Fills, copies, row transfers and memory trimming for a tiled image of one byte per pixel, in
 * which a uniform tile holds just a background value and no pixel memory. The work is cut into
 * pieces that each lie within one tile; a committed tile is worked on through a view or row
 * pointers, while an uncommitted one is changed by its background alone when a piece covers it
 * wholly. Reading through copyTo leaves the tiles as they are, whereas copyLine and getLine commit
 * those they touch. A tile that cannot be committed is skipped, so true from a copy or fill means
 * the areas met, not that every pixel was written.
 */
#include "image/vch.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

// ======================================================================
// Construction and tiles

void CBlockVCH::initBlockUnit() {
    setBlockUnit(64);
}

// ======================================================================
// Copies

bool CBlockVCH::copy(const TChannel& src, const sPos& dpos, const sBox& box) {
    if (!isEnable() || !src.isEnable()) return false;
    return storeFrom(src, dpos, box);
}

bool CBlockVCH::copy(const TChannel& src, int32_t dx, int32_t dy) {
    return copy(src, {dx, dy}, {0, 0, src.m_dwWidth, src.m_dwHeight});
}

// With fast, uncommitted tiles of background 0 are not written, so dst must already hold 0 there.
bool CBlockVCH::copyTo(TChannel& dst, const sPos& dpos, const sBox& box, bool fast) const {
    if (!isEnable() || !dst.isEnable()) return false;
    return storeTo(dst, dpos, box, fast);
}

bool CBlockVCH::copyTo(TChannel& dst, int32_t dx, int32_t dy, bool fast) const {
    return copyTo(dst, {dx, dy}, boxFromSize(imageSize), fast);
}

bool CBlockVCH::copyArea(const CBlockVCH& src, const sPos& dpos, const sBox& box, fptrMixPixel1 fnPut) {
    // Both grids are cut with one tile size; tiles of another size would be
    // addressed wrongly.
    if (!fnPut || !isEnable() || !src.isEnable() || src.BLOCK_UNIT != BLOCK_UNIT) return false;
    return walkAreaWith(src.imageSize, dpos, box, [&](const sPos& dp, const sBox& sb) {
        const SBlockPack* s = src.blockOfPixel(sb.x, sb.y);
        if (!s) return;
        const bool sCommitted = s->commit;
        // The target tile is committed up front only when the source has real pixels; a uniform
        // source may get by with changing the background.
        SBlockPack* d = seekBlock(dp.x, dp.y, sCommitted);
        if (!d) return;
        const sBox local{dp.x & BLOCK_UNIT_MASK, dp.y & BLOCK_UNIT_MASK, sb.w, sb.h};
        const uint8_t sbg = uint8_t(s->bgCol.all);
        if (sCommitted) {
            if (!d->commit) return; // the commit failed
            const sBox sLocal{sb.x & BLOCK_UNIT_MASK, sb.y & BLOCK_UNIT_MASK, sb.w, sb.h};
            viewOf(*d)->bltEx(*src.viewOf(*s), local.pos(), sLocal, fnPut);
        } else if (d->commit) {
            viewOf(*d)->fillEx(local, sbg, fnPut);
        } else if (blkpkCheckAll(*d, sBox{dp.x, dp.y, sb.w, sb.h})) {
            // Two uniform tiles meet wholly: combine the backgrounds alone.
            uint8_t b = uint8_t(d->bgCol.all);
            fnPut(&b, sbg);
            d->bgCol.all = b;
        } else if (commitBlock(d)) {
            // The piece covers part of a uniform tile: committing fills the tile with its old
            // background first, so pixels outside the piece keep their value.
            viewOf(*d)->fillEx(local, sbg, fnPut);
        }
    });
}

bool CBlockVCH::copyArea(const CBlockVCH& src, const sPos& dpos, const sBox& box) {
    return copyArea(src, dpos, box, &storeByte);
}

bool CBlockVCH::copyArea(const CBlockVCH& src, int32_t dx, int32_t dy) {
    return copyArea(src, {dx, dy}, boxFromSize(src.imageSize));
}

// ======================================================================
// Fills

bool CBlockVCH::fillArea(const sBox& box, uint8_t color) {
    // The byte is widened into the whole background word (0x80 becomes 0x00000080), since getColor
    // returns that word and the content searches test it against 0.
    return applyArea(
        box, [=](sBGRA& bg) { bg.all = color; }, [=](View& v, const sBox& b) { v.fillBox(b, color); });
}

bool CBlockVCH::fillArea(sRect& r, uint8_t color) {
    if (!isEnable() || !clipping(r)) return false;
    return fillArea(rectToBox(r), color);
}

bool CBlockVCH::fillOutside(const sRect& r, uint8_t val) {
    const int32_t w = imageSize.x, h = imageSize.y;
    // Clamped first, so edges far outside the image cannot overflow the band sizes.
    const int32_t x0 = clampInt(r.x0, 0, w), x1 = clampInt(r.x1, 0, w);
    const int32_t y0 = clampInt(r.y0, 0, h), y1 = clampInt(r.y1, 0, h);
    bool any = false;
    // The bands overlap in the corners, which is harmless because both store the same value. With
    // w = 100 and r spanning x 20 to 60, columns 0..19 and 60..99 are filled over the full height.
    if (y0 > 0) any |= fillArea(sBox{0, 0, w, y0}, val);
    if (h > y1) any |= fillArea(sBox{0, y1, w, h - y1}, val);
    if (x0 > 0) any |= fillArea(sBox{0, 0, x0, h}, val);
    if (w > x1) any |= fillArea(sBox{x1, 0, w - x1, h}, val);
    return any;
}

bool CBlockVCH::fillOutside(const sBox& box, uint8_t val) {
    // Summed in 64 bits: x = 2147483000 with w = 1000 would overflow int32_t, and is clamped to
    // 2147483647 instead.
    const int64_t x1 = int64_t(box.x) + box.w, y1 = int64_t(box.y) + box.h;
    return fillOutside(sRect{box.x, box.y, int32_t(std::clamp<int64_t>(x1, INT32_MIN, INT32_MAX)),
                             int32_t(std::clamp<int64_t>(y1, INT32_MIN, INT32_MAX))},
                       val);
}

// ======================================================================
// Content and memory

int32_t CBlockVCH::shrinkMemory() {
    // Passing true would give an all-zero tile the background 0x00FFFFFF, which counts as visible
    // in a mask.
    return shrinkAll(false);
}

sRect CBlockVCH::getValidateRect() const {
    const sRect b = getValidateBlock();
    return {b.x0 * BLOCK_UNIT, b.y0 * BLOCK_UNIT, std::min(b.x1 * BLOCK_UNIT - 1, imageSize.x),
            std::min(b.y1 * BLOCK_UNIT - 1, imageSize.y)};
}

void CBlockVCH::getBlockPos(const sPos& dstPos, sPos& blockPos) const {
    const int32_t unit = int32_t(1) << BLOCK_SHIFT;
    blockPos = {dstPos.x / unit, dstPos.y / unit};
}

// ======================================================================
// Rows

int32_t CBlockVCH::copyLine(int32_t x, int32_t y, const uint8_t* src, int32_t len) {
    // Offsets follow the row, so a skipped run leaves a gap and the result can be less than len
    // without the copied bytes being a prefix.
    return rowRuns(x, y, len,
                   [&](uint8_t* d, int32_t done, int32_t n) { std::memcpy(d, src + done, size_t(n)); });
}

int32_t CBlockVCH::getLine(int32_t x, int32_t y, uint8_t* dst, int32_t len) {
    // Bytes of dst belonging to a skipped run, or lying past the image edge, stay untouched.
    return rowRuns(x, y, len,
                   [&](const uint8_t* s, int32_t done, int32_t n) { std::memcpy(dst + done, s, size_t(n)); });
}

// ======================================================================
// Diagnostic file

bool CBlockVCH::saveBmp(const std::string& path) const {
    if (!isEnable()) return false;
    TChannel tmp(imageSize.x, imageSize.y);
    if (!tmp.isEnable()) return false;
    // Not fast, so that zero tiles are written too and the result does not depend on what tmp
    // held.
    copyTo(tmp, 0, 0, false);
    return tmp.save(path, 0);
}
