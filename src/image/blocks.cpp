#include "image/blocks.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <malloc.h>
#include <sys/mman.h>

#include "image/tileMemory.h"

namespace {

// Tile memory comes and goes in bulk (a scaled or merged layer commits
// thousands of tiles, undo and the merge free as many). By default the heap
// hands freed memory at its top back to the system and takes blocks of
// 128 KiB and more straight from it, so the next bulk commit pays a page
// fault for every page again, which costs far more than the tiles' pixel
// work. Freed memory is kept for reuse instead, up to a bound.
void keepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

void* defaultBlockAlloc(size_t bytes) {
    static const bool kept = (keepFreedMemory(), true);
    (void)kept;
#if !defined(__SANITIZE_ADDRESS__)
    // Tiles of the usual sizes come from the store of tile memory; an
    // address-checked build keeps them on the heap, where every tile has
    // guard bytes around it.
    if (void* p = allocTileMemory(bytes)) return p;
#endif
    // On a cache-line boundary, as the store's tiles are, so that the row
    // kernels see the same alignment whichever way a tile came.
    void* p = nullptr;
    return posix_memalign(&p, 64, bytes) == 0 ? p : nullptr;
}

// Per thread, so that a test making allocations fail never reaches the
// merge thread or another test's thread.
thread_local TBlockAllocFunc tlsBlockAlloc = &defaultBlockAlloc;

// Largest tile edge: a 4096 x 4096 tile of 4 bytes is 64 MiB, well inside
// the 32-bit byte count of a pack.
constexpr int32_t kMaxBlockUnit = 4096;

} // namespace

TBlockAllocFunc setBlockAllocFunc(TBlockAllocFunc fn) {
    const TBlockAllocFunc prev = tlsBlockAlloc;
    tlsBlockAlloc = fn ? fn : &defaultBlockAlloc;
    return prev == &defaultBlockAlloc ? nullptr : prev;
}

// ======================================================================
// Construction, grid

CBlockImage::CBlockImage(int32_t w, int32_t h, uint32_t b, int32_t u, uint32_t bg) {
    firstBg = bg;
    pixelBytes = b;
    setBlockUnit(u);
    imageSize = {w, h};
}

CBlockImage::~CBlockImage() {
    freeGrid();
}

void CBlockImage::setBlockUnit(int32_t u) {
    // The offset and index arithmetic (and, shift) only holds for powers of
    // two; anything else leaves a geometry that builds no grid.
    if (u < 1 || u > kMaxBlockUnit || (u & (u - 1)) != 0 || pixelBytes < 1 || pixelBytes > 4) {
        unitSize = {0, 0};
        BLOCK_UNIT = 0;
        BLOCK_UNIT_MASK = 0;
        BLOCK_SHIFT = 0;
        unitBytes = 0;
        return;
    }
    unitSize = {u, u};
    BLOCK_UNIT = u;
    BLOCK_UNIT_MASK = u - 1;
    BLOCK_SHIFT = log2Floor(uint32_t(u));
    unitBytes = uint32_t(u) * uint32_t(u) * pixelBytes;
}

void CBlockImage::initBlockUnit() {
    setBlockUnit(32);
}

bool CBlockImage::buildGrid() {
    enable = false;
    if (m_grid) freeGrid();
    if (imageSize.x <= 0 || imageSize.y <= 0 || BLOCK_UNIT <= 0) {
        freeGrid();
        return false;
    }
    const int64_t across = (int64_t(imageSize.x) + BLOCK_UNIT - 1) >> BLOCK_SHIFT;
    const int64_t down = (int64_t(imageSize.y) + BLOCK_UNIT - 1) >> BLOCK_SHIFT;
    // The records are everything a size allocates up front (tile memory and
    // views come only with use), and their count and bytes must fit 32-bit
    // counts.
    if (across * down > int64_t(INT32_MAX / sizeof(SBlockPack))) {
        freeGrid();
        return false;
    }
    const size_t bytes = size_t(across * down) * sizeof(SBlockPack);
    // A large grid comes straight from the system: its pages cost memory
    // only once a row on them is written, and go back whole when it is
    // freed. A small one is not worth a mapping.
    constexpr size_t kMapFrom = size_t(64) << 10;
    void* mem = nullptr;
    if (bytes >= kMapFrom) {
        mem =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mem == MAP_FAILED) mem = nullptr;
        m_gridMapped = mem != nullptr;
    } else {
        mem = std::malloc(bytes);
        m_gridMapped = false;
    }
    m_rowReady.reset(new (std::nothrow) std::atomic<uint8_t>[size_t(down)]());
    if (!mem || !m_rowReady) {
        m_grid = static_cast<SBlockPack*>(mem);
        m_gridCount = int32_t(across * down);
        freeGrid();
        return false;
    }
    m_grid = static_cast<SBlockPack*>(mem);
    m_gridCount = int32_t(across * down);
    m_readyRows.store(0, std::memory_order_relaxed);
    repSize = {int32_t(across), int32_t(down)};
    m_blank = SBlockPack{};
    m_blank.vAddr = nullptr;
    m_blank.bgCol.all = firstBg;
    m_blank.commit = false;
    m_blank.unitShift = uint8_t(BLOCK_SHIFT);
    enable = true;
    return true;
}

SBlockPack* CBlockImage::makeRowReady(int32_t row) const {
    SBlockPack* p = m_grid + size_t(row) * size_t(repSize.x);
    const std::lock_guard<std::mutex> lock(m_rowLock);
    if (m_rowReady[size_t(row)].load(std::memory_order_relaxed)) return p;
    const size_t n = size_t(repSize.x);
    // Copied in doubling blocks: a sanitised build turns each copy of a
    // record into a checked memcpy call, which made a long row cost
    // seconds there.
    p[0] = m_blank;
    for (size_t done = 1; done < n; done *= 2)
        std::memcpy(p + done, p, std::min(done, n - done) * sizeof(SBlockPack));
    m_readyRows.fetch_add(1, std::memory_order_relaxed);
    m_rowReady[size_t(row)].store(1, std::memory_order_release);
    return p;
}

SBlockPack* CBlockImage::getBlockBase() const {
    if (!m_grid) return nullptr;
    if (m_readyRows.load(std::memory_order_relaxed) != repSize.y)
        for (int32_t row = 0; row < repSize.y; ++row) readyRow(row);
    return m_grid;
}

void CBlockImage::releaseGridMemory() {
    if (m_grid) {
        if (m_gridMapped)
            munmap(m_grid, size_t(m_gridCount) * sizeof(SBlockPack));
        else
            std::free(m_grid);
    }
    m_grid = nullptr;
    m_gridCount = 0;
    m_gridMapped = false;
    m_rowReady.reset();
    m_readyRows.store(0, std::memory_order_relaxed);
}

void CBlockImage::freeGrid() {
    if (m_grid && m_rowReady) forEachReadyPack([this](SBlockPack& p) { decommitBlock(&p); });
    releaseGridMemory();
    imageSize = {0, 0};
    repSize = {0, 0};
    enable = false;
}

bool CBlockImage::Resize(int32_t w, int32_t h) {
    freeGrid();
    imageSize = {w, h};
    buildGrid();
    return isEnable();
}

// ======================================================================
// Tiles

bool CBlockImage::commitBlock(SBlockPack* pack) {
    if (pack->commit) return true;
    if (!commitBlockUnfilled(pack)) return false;
    fillBlock(*pack, pack->bgCol.all);
    return true;
}

bool CBlockImage::commitBlockUnfilled(SBlockPack* pack) {
    if (pack->commit) return true;
    void* mem = nullptr;
    try {
        mem = tlsBlockAlloc(unitBytes);
    } catch (...) {
        mem = nullptr;
    }
    if (!mem) return false;
    pack->vAddr = static_cast<uint8_t*>(mem);
    pack->commit = true;
    FTotalCommitSize += unitBytes;
    return true;
}

void CBlockImage::fillBlock(const SBlockPack& pack, uint32_t v) const {
    uint8_t* p = pack.vAddr;
    switch (pixelBytes) {
    case 4:
        std::fill_n(reinterpret_cast<uint32_t*>(p), unitBytes / 4, v);
        break;
    case 1:
        std::memset(p, int(v & 255u), unitBytes);
        break;
    default:
        // Other pixel sizes: the low bytes of v, lowest first.
        for (uint32_t i = 0; i < unitBytes; ++i) p[i] = uint8_t(v >> (8 * (i % pixelBytes)));
        break;
    }
}

bool CBlockImage::decommitBlock(SBlockPack* pack) {
    if (pack->vAddr && pack->commit) {
        pack->commit = false;
        // The tile may come from the store or from the heap (an allocation
        // function a caller installed, or a size the store does not serve).
        if (!freeTileMemory(pack->vAddr)) std::free(pack->vAddr);
        FTotalCommitSize -= unitBytes;
        pack->vAddr = nullptr;
    }
    return true;
}

int32_t CBlockImage::getCommitBlockCount() const {
    int32_t n = 0;
    for (int32_t row = 0; row < repSize.y; ++row) {
        if (!rowReady(row)) continue;
        const SBlockPack* p = m_grid + size_t(row) * size_t(repSize.x);
        for (int32_t col = 0; col < repSize.x; ++col) n += p[col].commit ? 1 : 0;
    }
    return n;
}

bool CBlockImage::clipping(sRect& r) const {
    return intersectRect(r, rectFromSize(imageSize));
}

bool CBlockImage::clipping(sBox& box) const {
    return intersectBoxRect(box, rectFromSize(imageSize));
}

SBlockPack* CBlockImage::seekBlockBP(int32_t x, int32_t y, bool need) {
    SBlockPack* p = packAt(x, y);
    if (p && need) commitBlock(p);
    return p;
}

// ======================================================================
// Walkers

bool CBlockImage::filterArea(const sBox& box, uintptr_t v1, uintptr_t v2, fptrBlkFlt fnFlt) {
    return walkArea(box, [&](const sBox& piece) { fnFlt(this, &piece, v1, v2); });
}

bool CBlockImage::effectAreaTo(CDibCore& dst, const sPos& dstPos, const sBox& srcBox, uintptr_t v1,
                               uintptr_t v2, fptrBlkEfctTo fn) {
    return walkAreaTo(dst.FPSZ(), dstPos, srcBox,
                      [&](const sPos& dp, const sBox& piece) { fn(&dst, this, &dp, &piece, v1, v2); });
}

bool CBlockImage::effectAreaFrom(CDibCore& src, const sPos& dstPos, const sBox& srcBox, uintptr_t v1,
                                 uintptr_t v2, fptrBlkEfctFrom fn) {
    return walkAreaFrom(src.FPSZ(), dstPos, srcBox,
                        [&](const sPos& dp, const sBox& piece) { fn(this, &src, &dp, &piece, v1, v2); });
}

bool CBlockImage::effectArea(CBlockImage& src, const sPos& dstPos, const sBox& srcBox, uintptr_t v1,
                             uintptr_t v2, fptrBlkEfct fn) {
    return walkAreaWith(src.imageSize, dstPos, srcBox,
                        [&](const sPos& dp, const sBox& piece) { fn(this, &src, &dp, &piece, v1, v2); });
}

// ======================================================================
// Tile-aligned boxes

namespace {

// One axis of alignBox: the start goes down to a tile edge and the end up to
// one. Worked in 64 bits, since the end of a box near INT_MAX rounds past
// it; an end that would leave the int range stops at the last tile edge
// inside it, where no image reaches, so the result always fits an sBox.
void alignSpan(int32_t& pos, int32_t& len, int32_t unit) {
    const int64_t mask = unit - 1;
    const int64_t start = int64_t(pos) & ~mask;
    int64_t size = (int64_t(pos) + len - start + mask) & ~mask;
    const int64_t lastEdge = int64_t(INT32_MAX) & ~mask;
    size = std::min(size, lastEdge - start);
    size = std::min(size, lastEdge);
    pos = int32_t(start);
    len = int32_t(size);
}

void alignBox(sBox& box, int32_t unit) {
    alignSpan(box.x, box.w, unit);
    alignSpan(box.y, box.h, unit);
}

} // namespace

void CBlockImage::convToBlockBound(sBox& box) const {
    alignBox(box, BLOCK_UNIT);
}

void alignBoxTo32(sBox& box) {
    alignBox(box, 32);
}

// ======================================================================
// Whole-tile copies

bool CBlockImage::copyBlock(SBlockPack& d, const SBlockPack& s) {
    bool ok;
    if (s.commit) {
        ok = commitBlock(&d);
        // memmove: d and s are the same tile when an image copies onto itself.
        if (ok) std::memmove(d.vAddr, s.vAddr, unitBytes);
    } else {
        ok = decommitBlock(&d);
    }
    d.bgCol = s.bgCol;
    return ok;
}

bool CBlockImage::simpleCopy(const CBlockImage& src) {
    // Tiles of another size or format would be read past their end.
    if (!isEnable() || !src.isEnable() || src.BLOCK_UNIT != BLOCK_UNIT || src.pixelBytes != pixelBytes)
        return false;
    const int32_t rows = std::min(repSize.y, src.repSize.y), cols = std::min(repSize.x, src.repSize.x);
    for (int32_t r = 0; r < rows; ++r) {
        // Two rows without records of their own that read the same need
        // no copy, and keep costing nothing.
        if (!src.rowReady(r) && !rowReady(r) && src.blankPack().bgCol.all == m_blank.bgCol.all) continue;
        for (int32_t c = 0; c < cols; ++c)
            if (!copyBlock(*packAt(c, r), *src.peekBlock(c, r))) return false;
    }
    return true;
}

bool CBlockImage::simpleCopy(const CBlockImage& src, const sPos& dpos, const sBox& box) {
    if (!isEnable() || !src.isEnable() || src.BLOCK_UNIT != BLOCK_UNIT || src.pixelBytes != pixelBytes)
        return false;
    sPos p = dpos;
    sBox b = box;
    if (!clipBltRect(imageSize, src.imageSize, p, b)) return false;
    convToBlockBound(b);
    const int32_t sc = b.x >> BLOCK_SHIFT, sr = b.y >> BLOCK_SHIFT;
    const int32_t dc = p.x >> BLOCK_SHIFT, dr = p.y >> BLOCK_SHIFT;
    const int32_t cols = b.w >> BLOCK_SHIFT, rows = b.h >> BLOCK_SHIFT;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            const SBlockPack* s = src.blockAt(sc + c, sr + r);
            SBlockPack* d = packAt(dc + c, dr + r);
            if (!s || !d || !copyBlock(*d, *s)) return false;
        }
    }
    return true;
}

sRect CBlockImage::getValidateBlock() const {
    sRect r{repSize.x, repSize.y, 0, 0};
    if (!m_grid) return r;
    for (int32_t row = 0; row < repSize.y; ++row) {
        // A row without records of its own has no committed tile.
        if (!rowReady(row)) continue;
        const SBlockPack* p = m_grid + size_t(row) * size_t(repSize.x);
        for (int32_t col = 0; col < repSize.x; ++col, ++p) {
            if (!p->commit) continue;
            r.x0 = std::min(r.x0, col);
            r.y0 = std::min(r.y0, row);
            r.x1 = std::max(r.x1, col + 1);
            r.y1 = std::max(r.y1, row + 1);
        }
    }
    return r;
}
