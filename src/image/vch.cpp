#include "image/vch.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

// ======================================================================
// Construction and tiles

namespace {

bool allBytesEqual(const uint8_t* p, size_t n) {
    const uint8_t first = p[0];
    constexpr size_t kRun = 256;
    for (size_t i = 0; i < n; i += kRun) {
        const size_t e = std::min(n, i + kRun);
        uint8_t diff = 0;
        for (size_t k = i; k < e; ++k) diff |= uint8_t(p[k] ^ first);
        if (diff != 0) return false;
    }
    return true;
}

} // namespace

CBlockVCH::CBlockVCH(int32_t w, int32_t h) : CBlockImage(w, h, 1, 64) {
    init();
}

CBlockVCH::CBlockVCH(int32_t AWidth, int32_t AHeight, int32_t ABlocksize)
    : CBlockImage(AWidth, AHeight, 1, ABlocksize) {
    init();
}

// The copy takes src's tile size, so mipmap levels copy as well as level 0.
CBlockVCH::CBlockVCH(const CBlockVCH& src)
    : CBlockImage(src.imageSize.x, src.imageSize.y, 1, src.BLOCK_UNIT) {
    init();
    if (isEnable()) simpleCopy(src);
}

CBlockVCH::~CBlockVCH() {
    freeGrid();
    dynFree(ytblArray);
}

void CBlockVCH::init() {
    initAlpha = 0;
    if (BLOCK_UNIT <= 0 || !dynAlloc(ytblArray, int32_t(sizeof(int32_t)), BLOCK_UNIT)) {
        freeGrid();
        return;
    }
    auto* t = static_cast<int32_t*>(ytblArray.ptr);
    for (int32_t y = 0; y < BLOCK_UNIT; ++y) t[y] = y * BLOCK_UNIT;
    buildGrid();
}

bool CBlockVCH::isEnable() const {
    return enable && ytblArray.ptr != nullptr;
}

void CBlockVCH::initBlockUnit() {
    setBlockUnit(64);
}

bool CBlockVCH::commitBlock(SBlockPack* pack) {
    if (pack->commit) return true;
    if (!CBlockImage::commitBlock(pack)) return false;
    viewOf(*pack)->commit(pack->vAddr);
    std::memset(pack->vAddr, int(pack->bgCol.all & 255u), pack->vLength);
    return true;
}

bool CBlockVCH::decommitBlock(SBlockPack* pack) {
    if (pack->commit && pack->obj) viewOf(*pack)->decommit();
    return CBlockImage::decommitBlock(pack);
}

bool CBlockVCH::makeBlockView(SBlockPack* pack) {
    if (pack->obj) return true;
    pack->bgCol.all = initAlpha;
    pack->obj = new (std::nothrow) TVChannel(pack, static_cast<paInt>(ytblArray.ptr));
    return pack->obj != nullptr;
}

SBlockPack* CBlockVCH::seekBlock(int32_t x, int32_t y, bool need) {
    // Shifted unsigned: a negative coordinate lands far outside the grid.
    return seekBlockBP(int32_t(uint32_t(x) >> BLOCK_SHIFT), int32_t(uint32_t(y) >> BLOCK_SHIFT), need);
}

uint8_t* CBlockVCH::seekBlockPixel(int32_t x, int32_t y, bool need) {
    SBlockPack* p = seekBlock(x, y, need);
    if (!p || !p->commit) return nullptr;
    return tilePixel(*p, x, y);
}

// ======================================================================
// Pixel access

uint32_t CBlockVCH::PixelGet(int32_t x, int32_t y) const {
    if (imageSize.x <= 0 || imageSize.y <= 0) return 0;
    sPos p{x, y};
    clampPosToSize(p, imageSize);
    return getColor(p.x, p.y);
}

uint8_t* CBlockVCH::seekPixelNC(int32_t x, int32_t y) {
    return seekBlockPixel(x, y, true);
}

uint8_t* CBlockVCH::seekPixel(int32_t x, int32_t y) {
    if (imageSize.x <= 0 || imageSize.y <= 0) return nullptr;
    sPos p{x, y};
    clampPosToSize(p, imageSize);
    return seekPixelNC(p.x, p.y);
}

// ======================================================================
// Copies

bool CBlockVCH::copy(const TChannel& src, const sPos& dpos, const sBox& box) {
    if (!isEnable() || !src.isEnable()) return false;
    return walkAreaFrom(src.FPSZ(), dpos, box, [&](const sPos& dp, const sBox& sb) {
        SBlockPack* d = seekBlock(dp.x, dp.y, true);
        if (!d || !d->commit) return;
        src.BltPart(*viewOf(*d), {dp.x & BLOCK_UNIT_MASK, dp.y & BLOCK_UNIT_MASK}, sb);
    });
}

bool CBlockVCH::copy(const TChannel& src, int32_t dx, int32_t dy) {
    return copy(src, {dx, dy}, {0, 0, src.m_dwWidth, src.m_dwHeight});
}

bool CBlockVCH::copyTo(TChannel& dst, const sPos& dpos, const sBox& box, bool fast) const {
    if (!isEnable() || !dst.isEnable()) return false;
    return walkAreaTo(dst.FPSZ(), dpos, box, [&](const sPos& dp, const sBox& piece) {
        const SBlockPack* p = blockOfPixel(piece.x, piece.y);
        if (!p) return;
        if (p->commit)
            viewOf(*p)->BltPart(dst, dp,
                                {piece.x & BLOCK_UNIT_MASK, piece.y & BLOCK_UNIT_MASK, piece.w, piece.h});
        else if (!fast || p->bgCol.all != 0)
            dst.fillBox(sBox{dp.x, dp.y, piece.w, piece.h}, uint8_t(p->bgCol.all));
    });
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

template <class OnBg, class OnView> bool CBlockVCH::applyArea(const sBox& box, OnBg&& onBg, OnView&& onView) {
    if (!isEnable()) return false;
    return walkArea(box, [&](const sBox& piece) {
        SBlockPack* pack = packAt(piece.x >> BLOCK_SHIFT, piece.y >> BLOCK_SHIFT);
        if (!pack) return;
        if (!pack->commit && blkpkCheckAll(*pack, piece)) {
            onBg(pack->bgCol.all);
            return;
        }
        if (!commitBlock(pack)) return;
        onView(*viewOf(*pack), sBox{piece.x & BLOCK_UNIT_MASK, piece.y & BLOCK_UNIT_MASK, piece.w, piece.h});
    });
}

bool CBlockVCH::fillArea(const sBox& box, uint8_t color) {
    return applyArea(
        box, [=](uint32_t& bg) { bg = color; }, [=](TVChannel& v, const sBox& b) { v.fillBox(b, color); });
}

bool CBlockVCH::fillArea(sRect& r, uint8_t color) {
    if (!isEnable() || !clipping(r)) return false;
    return fillArea(rectToBox(r), color);
}

bool CBlockVCH::effectXor(const sBox& box, uint8_t mask) {
    return applyArea(
        box, [=](uint32_t& bg) { bg ^= mask; }, [=](TVChannel& v, const sBox& b) { v.effectXor(b, mask); });
}

bool CBlockVCH::FilterXor(uint8_t mask) {
    return effectXor(boxFromSize(imageSize), mask);
}

bool CBlockVCH::fillOutside(const sRect& r, uint8_t val) {
    const int32_t w = imageSize.x, h = imageSize.y;
    // Clamped first, so edges far outside the image cannot overflow the band sizes.
    const int32_t x0 = clampInt(r.x0, 0, w), x1 = clampInt(r.x1, 0, w);
    const int32_t y0 = clampInt(r.y0, 0, h), y1 = clampInt(r.y1, 0, h);
    bool any = false;
    if (y0 > 0) any |= fillArea(sBox{0, 0, w, y0}, val);
    if (h > y1) any |= fillArea(sBox{0, y1, w, h - y1}, val);
    if (x0 > 0) any |= fillArea(sBox{0, 0, x0, h}, val);
    if (w > x1) any |= fillArea(sBox{x1, 0, w - x1, h}, val);
    return any;
}

bool CBlockVCH::fillOutside(const sBox& box, uint8_t val) {
    const int64_t x1 = int64_t(box.x) + box.w, y1 = int64_t(box.y) + box.h;
    return fillOutside(sRect{box.x, box.y, int32_t(std::clamp<int64_t>(x1, INT32_MIN, INT32_MAX)),
                             int32_t(std::clamp<int64_t>(y1, INT32_MIN, INT32_MAX))},
                       val);
}

// ======================================================================
// Content and memory

int32_t CBlockVCH::shrinkMemory() {
    int32_t count = 0;
    SBlockPack* p = getBlockBase();
    for (int32_t i = 0; i < getBlockCount(); ++i) {
        if (!p[i].commit || !allBytesEqual(p[i].vAddr, p[i].vLength)) continue;
        p[i].bgCol.all = p[i].vAddr[0];
        decommitBlock(&p[i]);
        ++count;
    }
    return count;
}

bool CBlockVCH::findBlockRect(sRect& r) const {
    bool found = false;
    sRect acc{};
    const SBlockPack* p = getBlockBase();
    for (int32_t i = 0; i < getBlockCount(); ++i) {
        if (!p[i].commit && p[i].bgCol.all == 0) continue;
        const int32_t x = p[i].bpos.x * BLOCK_UNIT, y = p[i].bpos.y * BLOCK_UNIT;
        const sRect t{x, y, x + BLOCK_UNIT, y + BLOCK_UNIT};
        if (found)
            unionRect(acc, t);
        else
            acc = t;
        found = true;
    }
    if (found) r = acc;
    return found;
}

bool CBlockVCH::findRect(sRect& r) const {
    sRect s;
    if (!isEnable() || !findBlockRect(s) || !clipRectToSize(s, imageSize)) return false;
    // Tile by tile: an uncommitted tile answers for its whole piece, and a
    // piece inside what is already found cannot widen it.
    bool found = false;
    sRect acc{};
    cutPieces(rectToBox(s), [&](const sBox& piece) {
        const sRect pr = boxToRect(piece);
        if (found && acc.x0 <= pr.x0 && acc.y0 <= pr.y0 && pr.x1 <= acc.x1 && pr.y1 <= acc.y1) return;
        const SBlockPack* p = blockOfPixel(piece.x, piece.y);
        if (!p) return;
        sRect hit;
        if (!p->commit) {
            if (p->bgCol.all == 0) return;
            hit = pr;
        } else {
            hit = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
            for (int32_t y = piece.y; y < piece.y + piece.h; ++y) {
                const uint8_t* row = tilePixel(*p, piece.x, y);
                int32_t l = 0;
                while (l < piece.w && row[l] == 0) ++l;
                if (l == piece.w) continue;
                int32_t rr = piece.w - 1;
                while (row[rr] == 0) --rr;
                hit.x0 = std::min(hit.x0, piece.x + l);
                hit.x1 = std::max(hit.x1, piece.x + rr + 1);
                hit.y0 = std::min(hit.y0, y);
                hit.y1 = y + 1;
            }
            if (hit.x0 == INT32_MAX) return;
        }
        if (found)
            unionRect(acc, hit);
        else
            acc = hit;
        found = true;
    });
    if (found) r = acc;
    return found;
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
    if (len <= 0 || !isInsideSize(x, y, imageSize.x, imageSize.y)) return 0;
    const int32_t count = std::min(len, imageSize.x - x);
    int32_t moved = 0;
    for (int32_t done = 0; done < count;) {
        const int32_t px = x + done;
        const int32_t n = std::min(count - done, BLOCK_UNIT - (px & BLOCK_UNIT_MASK));
        if (uint8_t* d = seekBlockPixel(px, y, true)) {
            std::memcpy(d, src + done, size_t(n));
            moved += n;
        }
        done += n;
    }
    return moved;
}

int32_t CBlockVCH::getLine(int32_t x, int32_t y, uint8_t* dst, int32_t len) {
    if (len <= 0 || !isInsideSize(x, y, imageSize.x, imageSize.y)) return 0;
    const int32_t count = std::min(len, imageSize.x - x);
    int32_t moved = 0;
    for (int32_t done = 0; done < count;) {
        const int32_t px = x + done;
        const int32_t n = std::min(count - done, BLOCK_UNIT - (px & BLOCK_UNIT_MASK));
        if (const uint8_t* s = seekBlockPixel(px, y, true)) {
            std::memcpy(dst + done, s, size_t(n));
            moved += n;
        }
        done += n;
    }
    return moved;
}

// ======================================================================
// Diagnostic file

bool CBlockVCH::saveBmp(const std::string& path) const {
    if (!isEnable()) return false;
    TChannel tmp(imageSize.x, imageSize.y);
    if (!tmp.isEnable()) return false;
    copyTo(tmp, 0, 0, false);
    return tmp.save(path, 0);
}
