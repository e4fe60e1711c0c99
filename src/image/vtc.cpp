// CBlockVMTC: construction, tiles, pixel access, whole-area operations,
// memory and content searches. Rows, turns and alpha buffers are in
// vtc_geom.cpp.
#include "image/vtc.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "image/colorSpace.h"
#include "image/layerModes.h"

// ======================================================================
// Construction and tiles

namespace {

constexpr uint32_t kInitColor = 0x00FFFFFFu;

// All pixels of a tile memory equal to the first / all alphas 0. Worked in
// runs so the common early mismatch costs little and the rest vectorises.
bool allEqual(const uint32_t* p, size_t n) {
    const uint32_t first = p[0];
    constexpr size_t kRun = 64;
    for (size_t i = 0; i < n; i += kRun) {
        const size_t e = std::min(n, i + kRun);
        uint32_t diff = 0;
        for (size_t k = i; k < e; ++k) diff |= p[k] ^ first;
        if (diff != 0) return false;
    }
    return true;
}

bool allTransparent(const uint32_t* p, size_t n) {
    constexpr size_t kRun = 64;
    for (size_t i = 0; i < n; i += kRun) {
        const size_t e = std::min(n, i + kRun);
        uint32_t any = 0;
        for (size_t k = i; k < e; ++k) any |= p[k];
        if ((any & 0xFF000000u) != 0) return false;
    }
    return true;
}

void fillTile(const SBlockPack& pack, uint32_t v) {
    std::fill_n(reinterpret_cast<uint32_t*>(pack.vAddr), pack.vLength / 4, v);
}

} // namespace

CBlockVMTC::CBlockVMTC(int32_t w, int32_t h) : CBlockImage(w, h, 4, 32) {
    init();
}

CBlockVMTC::CBlockVMTC(int32_t w, int32_t h, int32_t blockSize) : CBlockImage(w, h, 4, blockSize) {
    init();
}

// The copy takes src's tile size, so mipmap levels copy as well as level 0.
CBlockVMTC::CBlockVMTC(const CBlockVMTC& src)
    : CBlockImage(src.imageSize.x, src.imageSize.y, 4, src.BLOCK_UNIT) {
    init();
    if (isEnable()) simpleCopy(src);
}

CBlockVMTC::~CBlockVMTC() {
    freeGrid();
    dynFree(ytblArray);
}

void CBlockVMTC::init() {
    initColor.all = kInitColor;
    if (BLOCK_UNIT <= 0 || !dynAlloc(ytblArray, int32_t(sizeof(int32_t)), BLOCK_UNIT)) {
        freeGrid();
        return;
    }
    auto* t = static_cast<int32_t*>(ytblArray.ptr);
    for (int32_t y = 0; y < BLOCK_UNIT; ++y) t[y] = y * BLOCK_UNIT * 4;
    buildGrid();
}

bool CBlockVMTC::isEnable() const {
    return enable && ytblArray.ptr != nullptr;
}

bool CBlockVMTC::commitBlock(SBlockPack* pack) {
    if (pack->commit) return true;
    if (!CBlockImage::commitBlock(pack)) return false;
    viewOf(*pack)->commit(pack->vAddr);
    fillTile(*pack, pack->bgCol.all);
    return true;
}

bool CBlockVMTC::decommitBlock(SBlockPack* pack) {
    if (pack->commit && pack->obj) viewOf(*pack)->decommit();
    return CBlockImage::decommitBlock(pack);
}

bool CBlockVMTC::makeBlockView(SBlockPack* pack) {
    if (pack->obj) return true;
    pack->bgCol = initColor;
    pack->obj = new (std::nothrow) TVMTC(pack, static_cast<paInt>(ytblArray.ptr));
    return pack->obj != nullptr;
}

SBlockPack* CBlockVMTC::seekBlock(int32_t x, int32_t y, bool need) {
    // Shifted unsigned: a negative coordinate lands far outside the grid.
    return seekBlockBP(int32_t(uint32_t(x) >> BLOCK_SHIFT), int32_t(uint32_t(y) >> BLOCK_SHIFT), need);
}

uint8_t* CBlockVMTC::seekBlockPixel(int32_t x, int32_t y, bool need) {
    SBlockPack* p = seekBlock(x, y, need);
    if (!p || !p->commit) return nullptr;
    return reinterpret_cast<uint8_t*>(tilePixel(*p, x, y));
}

// ======================================================================
// Pixel access

uint32_t CBlockVMTC::PixelGet(int32_t x, int32_t y) const {
    if (imageSize.x <= 0 || imageSize.y <= 0) return 0;
    sPos p{x, y};
    clampPosToSize(p, imageSize);
    return getColor(p.x, p.y);
}

uint8_t CBlockVMTC::PixelGetY(int32_t x, int32_t y) const {
    const SBlockPack* p = blockOfPixel(x, y);
    if (!p) return 0;
    return static_cast<uint8_t>(luminance(p->commit ? tilePixel(*p, x, y) : &p->bgCol));
}

psBGRA CBlockVMTC::seekPixelNC(int32_t x, int32_t y) {
    return reinterpret_cast<psBGRA>(seekBlockPixel(x, y, true));
}

psBGRA CBlockVMTC::seekPixel(int32_t x, int32_t y) {
    if (imageSize.x <= 0 || imageSize.y <= 0) return nullptr;
    sPos p{x, y};
    clampPosToSize(p, imageSize);
    return seekPixelNC(p.x, p.y);
}

// ======================================================================
// Whole-area operations

template <class OnBg, class OnView>
bool CBlockVMTC::applyArea(const sBox& box, OnBg&& onBg, OnView&& onView) {
    if (!isEnable()) return false;
    return walkArea(box, [&](const sBox& piece) {
        SBlockPack* pack = packAt(piece.x >> BLOCK_SHIFT, piece.y >> BLOCK_SHIFT);
        if (!pack) return;
        if (!pack->commit && blkpkCheckAll(*pack, piece)) {
            onBg(pack->bgCol);
            return;
        }
        // Committing fills the tile with its background first; a tile that
        // cannot be had is left as it was.
        if (!commitBlock(pack)) return;
        onView(*viewOf(*pack), sBox{piece.x & BLOCK_UNIT_MASK, piece.y & BLOCK_UNIT_MASK, piece.w, piece.h});
    });
}

bool CBlockVMTC::effectXor(const sBox& box, uint32_t mask) {
    return applyArea(
        box, [=](sBGRA& bg) { bg.all ^= mask; }, [=](TVMTC& v, const sBox& b) { v.effectXor(b, mask); });
}

bool CBlockVMTC::FilterXor(uint32_t mask) {
    return effectXor(boxFromSize(imageSize), mask);
}

bool CBlockVMTC::maskImage(const sBox& box, uint32_t mask, uint32_t data) {
    const uint32_t set = data & mask;
    return applyArea(
        box, [=](sBGRA& bg) { bg.all = (bg.all & ~mask) | set; },
        [=](TVMTC& v, const sBox& b) { v.maskImage(b, mask, data); });
}

bool CBlockVMTC::fillImage(const sBox& box, uint32_t color) {
    return maskImage(box, 0x00FFFFFFu, color);
}

bool CBlockVMTC::fillImageAll(uint32_t color) {
    return fillImage(boxFromSize(imageSize), color);
}

bool CBlockVMTC::setAlpha(const sBox& box, uint8_t val) {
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
    SBlockPack* p = getBlockBase();
    for (int32_t i = 0; i < getBlockCount(); ++i) {
        if (p[i].commit)
            fillTile(p[i], val);
        else
            p[i].bgCol.all = val;
    }
}

void CBlockVMTC::ClearAll() {
    PixelFill(kInitColor);
}

// ======================================================================
// Memory and content

bool CBlockVMTC::shrinkBlock(SBlockPack& pack, bool shrinkTransparent) {
    if (!pack.commit) return false;
    // The whole memory counts, also the part of an edge tile beyond the
    // image, which still holds the background the tile was committed with.
    const auto* px = reinterpret_cast<const uint32_t*>(pack.vAddr);
    const size_t n = pack.vLength / 4;
    uint32_t bg;
    if (shrinkTransparent && (px[0] >> 24) == 0) {
        // Colours of pixels nobody can see are not worth the memory.
        if (!allTransparent(px, n)) return false;
        bg = kInitColor;
    } else {
        if (!allEqual(px, n)) return false;
        bg = px[0];
    }
    pack.bgCol.all = bg;
    decommitBlock(&pack);
    return true;
}

int32_t CBlockVMTC::shrinkMemory(bool AShrinkTransparent) {
    int32_t count = 0;
    SBlockPack* p = getBlockBase();
    for (int32_t i = 0; i < getBlockCount(); ++i) count += shrinkBlock(p[i], AShrinkTransparent) ? 1 : 0;
    return count;
}

void CBlockVMTC::shrinkMemory(const sRect* ARect, bool AShrinkTransparent) {
    sRect r = ARect ? *ARect : rectFromSize(imageSize);
    if (!isEnable() || !clipRectToSize(r, imageSize)) return;
    for (int32_t y = r.y0 & ~BLOCK_UNIT_MASK; y < r.y1; y += BLOCK_UNIT) {
        for (int32_t x = r.x0 & ~BLOCK_UNIT_MASK; x < r.x1; x += BLOCK_UNIT) {
            SBlockPack* p = seekBlock(x, y, false);
            if (!p) return;
            shrinkBlock(*p, AShrinkTransparent);
        }
    }
}

namespace {

template <class Counts> bool unitRectUnion(const CBlockVMTC& img, sRect& r, Counts&& counts) {
    bool found = false;
    sRect acc{};
    const SBlockPack* p = img.getBlockBase();
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        if (!counts(p[i])) continue;
        const int32_t x = p[i].bpos.x * img.BLOCK_UNIT, y = p[i].bpos.y * img.BLOCK_UNIT;
        const sRect t{x, y, x + img.BLOCK_UNIT, y + img.BLOCK_UNIT};
        if (found)
            unionRect(acc, t);
        else
            acc = t;
        found = true;
    }
    if (found) r = acc;
    return found;
}

bool rectContains(const sRect& outer, const sRect& inner) {
    return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

} // namespace

bool CBlockVMTC::findBlockRect(sRect& r) const {
    return unitRectUnion(*this, r, [](const SBlockPack& p) { return p.commit || p.bgCol.A != 0; });
}

bool CBlockVMTC::findVisibleRect(sRect& ARect) const {
    return unitRectUnion(*this, ARect, [](const SBlockPack& p) {
        if (!p.commit) return p.bgCol.A != 0;
        return !allTransparent(reinterpret_cast<const uint32_t*>(p.vAddr), p.vLength / 4);
    });
}

bool CBlockVMTC::visibleBounds(const sRect& search, sRect& r) const {
    // Tile by tile rather than column by column: an uncommitted tile answers
    // for its whole piece at once, and a tile inside what is already found
    // cannot widen it.
    bool found = false;
    sRect acc{};
    cutPieces(rectToBox(search), [&](const sBox& piece) {
        const sRect pr = boxToRect(piece);
        if (found && rectContains(acc, pr)) return;
        const SBlockPack* p = blockOfPixel(piece.x, piece.y);
        if (!p) return;
        sRect hit;
        if (!p->commit) {
            if (p->bgCol.A == 0) return;
            hit = pr;
        } else {
            hit = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
            for (int32_t y = piece.y; y < piece.y + piece.h; ++y) {
                const sBGRA* row = tilePixel(*p, piece.x, y);
                int32_t l = 0;
                while (l < piece.w && row[l].A == 0) ++l;
                if (l == piece.w) continue;
                int32_t rr = piece.w - 1;
                while (row[rr].A == 0) --rr;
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

bool CBlockVMTC::findRect(sRect& r) const {
    sRect s;
    if (!isEnable() || !findBlockRect(s) || !clipRectToSize(s, imageSize)) return false;
    return visibleBounds(s, r);
}

bool CBlockVMTC::findRect(const sRect* ASearchRect, sRect* AFindRect) const {
    if (!ASearchRect || !AFindRect || !isEnable()) return false;
    sRect s = *ASearchRect;
    if (!clipRectToSize(s, imageSize)) return false;
    return visibleBounds(s, *AFindRect);
}
