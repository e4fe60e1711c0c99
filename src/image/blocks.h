// Sparse tiled images: the common base of the layer image (CBlockVMTC) and
// the mask image (CBlockVCH).
//
// An image of any size is cut into a grid of square tiles. A tile holds
// memory only once something is written into it (it is then committed);
// until then its one background value stands for every pixel of it, so an
// empty or uniformly filled layer costs next to nothing. The base knows no
// pixel format: it owns the grid, the commit bookkeeping and the walkers that
// cut an operation's area into pieces that never cross a tile boundary.
//
// Threads: the merge thread reads layers and masks while the user-interface
// thread works, and the user-interface thread stops the merge before it
// changes them. So every read here (lookups, getColor, content searches)
// leaves the image untouched and keeps no "current tile" of its own; a caller
// that wants one keeps it itself. Writers are one thread at a time.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "image/channel.h"
#include "image/dynArray.h"
#include "image/exUtils.h"
#include "image/pixelOps.h"

class TMemoryPool;

// The record of one tile of the grid: all a tile costs until it is touched.
// Where it lies follows from its place in the grid (blockPos, blockBox); its
// view is made when a caller asks for one (viewOf). Records take memory a row
// of tiles at a time, once a tile of the row is written (rowReady): an image
// never written holds no records, only the grid's address range and flags.
struct SBlockPack {
    uint8_t* vAddr;    // tile memory (the whole unit, rows top-down), none while uncommitted
    sBGRA bgCol;       // what every pixel reads as while uncommitted
    bool commit;       // the tile holds memory
    uint8_t unitShift; // log2 of the unit edge, also for tiles cut by the image edge

    // The unit edge length: every tile holds unit() x unit() pixels.
    int32_t unit() const { return int32_t(1) << unitShift; }
};
using psBlockPack = SBlockPack*;
static_assert(sizeof(SBlockPack) == 16, "a tile record stays two words");

// Where tile memory comes from: by default the tile store or the heap, on a
// 64-byte boundary either way. Tests install a function that refuses, to see
// how the images cope; it must return heap memory, memory of the tile store
// (allocTileMemory), or nullptr. Per calling
// thread (so a test never disturbs another thread's allocations); returns the
// previous function. nullptr restores the default.
using TBlockAllocFunc = void* (*)(size_t bytes);
TBlockAllocFunc setBlockAllocFunc(TBlockAllocFunc fn);

class CBlockImage;

// Walker callbacks. The two values are handed through unchanged from the
// walker's caller (an opacity, a colour, the address of a parameter record
// ...), so they are pointer-sized. Results are ignored by the walkers.
using fptrBlkFlt = bool (*)(CBlockImage* dst, const sBox* box, uintptr_t v1, uintptr_t v2);
using fptrBlkEfctTo = bool (*)(CDibCore* dst, CBlockImage* src, const sPos* dpos, const sBox* box,
                               uintptr_t v1, uintptr_t v2);
using fptrBlkEfctFrom = bool (*)(CBlockImage* dst, CDibCore* src, const sPos* dpos, const sBox* box,
                                 uintptr_t v1, uintptr_t v2);
using fptrBlkEfct = bool (*)(CBlockImage* dst, CBlockImage* src, const sPos* dpos, const sBox* box,
                             uintptr_t v1, uintptr_t v2);

class CBlockImage {
public:
    // Sets the tile geometry (u x u tiles; u must be a power of two) and the
    // members for a w x h image of b bytes a pixel whose tiles start with
    // background bg. No grid yet: the subclass constructor builds it, so
    // isEnable() is false until then.
    CBlockImage(int32_t w, int32_t h, uint32_t b, int32_t u, uint32_t bg = 0x00FFFFFFu);
    virtual ~CBlockImage();
    CBlockImage(const CBlockImage&) = delete;
    CBlockImage& operator=(const CBlockImage&) = delete;

    virtual bool isEnable() const { return enable; }
    // Gives the tile memory (true at once when it has some) and fills every
    // pixel of it with the background; the store knows only how many bytes a
    // pixel takes. False when the memory cannot be had: the tile stays
    // uncommitted and the operation that asked reports the failure (the
    // store shows nothing).
    bool commitBlock(SBlockPack* pack);
    // The same without the fill, for a caller that writes every byte of the
    // tile's unit before anything reads it; an already committed tile keeps
    // its pixels.
    bool commitBlockUnfilled(SBlockPack* pack);
    // Frees the tile memory; bgCol is the caller's to set. Always true.
    bool decommitBlock(SBlockPack* pack);
    // Every pixel of the memory of pack (committed) := v, of which the low
    // pixelBytes bytes count.
    void fillBlock(const SBlockPack& pack, uint32_t v) const;
    // The address of pixel (x, y), committing its tile when need is set; none
    // outside the grid or while the tile holds no memory.
    uint8_t* seekBlockPixel(int32_t x, int32_t y, bool need) {
        SBlockPack* p = seekBlock(x, y, need);
        if (!p || !p->commit) return nullptr;
        return p->vAddr + size_t(((y & BLOCK_UNIT_MASK) << BLOCK_SHIFT) + (x & BLOCK_UNIT_MASK)) * pixelBytes;
    }
    // The pack of the tile holding pixel (x, y) (committed first when need is
    // set); none outside the grid, negative coordinates included.
    SBlockPack* seekBlock(int32_t x, int32_t y, bool need) {
        // Shifted unsigned: a negative coordinate lands far outside the grid.
        return seekBlockBP(int32_t(uint32_t(x) >> BLOCK_SHIFT), int32_t(uint32_t(y) >> BLOCK_SHIFT), need);
    }

    // Frees every tile and the grid, then builds the grid for w x h with the
    // same tiles and pixel bytes. Returns the new isEnable().
    bool Resize(int32_t w, int32_t h);

    // Bytes of tile memory committed now. 64-bit: a large image can hold more
    // than 4 GiB.
    uint64_t getImageDataBytes() const { return FTotalCommitSize; }
    int32_t getCommitBlockCount() const;
    // Intersect with the image; false when nothing remains.
    bool clipping(sRect& r) const;
    bool clipping(sBox& box) const;
    // The first pack, row by row; none without a grid. Every row of records
    // is made real first, so this costs the memory of the whole grid: walk
    // the rows (rowReady, blockAt) where a large grid is mostly untouched.
    SBlockPack* getBlockBase() const;
    int32_t getBlockCount() const { return m_grid ? m_gridCount : 0; }
    // The pack of tile column x, row y; none when x or y are not inside the
    // grid. With need set the pack is committed first, and returned whether
    // or not that worked: a writer checks commit before using the memory.
    SBlockPack* seekBlockBP(int32_t x, int32_t y, bool need);
    // Read-only lookups, safe while other readers work on the same image.
    // blockAt hands out the grid's own record, its row made real first
    // (see rowReady). peekBlock and blockOfPixel, the lookups of the pixel
    // readers, never make a row real: a tile in a row without records of
    // its own reads as the blank record (blankPack), whose place in the
    // grid is not its own, so blockPos and blockBox do not apply to it.
    const SBlockPack* blockAt(int32_t col, int32_t row) const {
        if (uint32_t(col) >= uint32_t(repSize.x) || uint32_t(row) >= uint32_t(repSize.y) || !m_grid)
            return nullptr;
        return readyRow(row) + col;
    }
    const SBlockPack* peekBlock(int32_t col, int32_t row) const {
        if (uint32_t(col) >= uint32_t(repSize.x) || uint32_t(row) >= uint32_t(repSize.y) || !m_grid)
            return nullptr;
        if (!rowReady(row)) return &m_blank;
        return m_grid + (size_t(col) + size_t(row) * size_t(repSize.x));
    }
    // The records of a row of tiles (repSize.x of them), made real first;
    // row inside the grid.
    const SBlockPack* packRow(int32_t row) const { return readyRow(row); }
    // Whether the row of tiles holds records of its own. A row that does
    // not reads, every tile of it, as blankPack: uncommitted, with the
    // background every tile of the grid had when it was built or last
    // filled whole. Rows get records when a tile of theirs is written
    // (seekBlockBP, packAt, getBlockBase), so a large image that is mostly
    // empty keeps records, and system memory, for its written rows alone.
    bool rowReady(int32_t row) const { return m_rowReady[size_t(row)].load(std::memory_order_acquire) != 0; }
    const SBlockPack& blankPack() const { return m_blank; }
    // Bytes of tile records held: the rows that have records of their own.
    uint64_t gridHeldBytes() const {
        return uint64_t(m_readyRows.load(std::memory_order_relaxed)) * uint64_t(repSize.x) *
               sizeof(SBlockPack);
    }
    // The tile's pixels in the image, clipped to the image, by place.
    sBox blockBoxAt(int32_t col, int32_t row) const {
        const int32_t x = col << BLOCK_SHIFT, y = row << BLOCK_SHIFT;
        return {x, y, std::min(imageSize.x - x, BLOCK_UNIT), std::min(imageSize.y - y, BLOCK_UNIT)};
    }
    const SBlockPack* blockOfPixel(int32_t x, int32_t y) const {
        return peekBlock(int32_t(uint32_t(x) >> BLOCK_SHIFT), int32_t(uint32_t(y) >> BLOCK_SHIFT));
    }
    // Column and row of a pack of this grid (a record of its own, never the
    // blank record).
    sPos blockPos(const SBlockPack& pack) const {
        const int32_t i = int32_t(&pack - m_grid);
        return {i % repSize.x, i / repSize.x};
    }
    // The tile's pixels in the image, clipped to the image.
    sBox blockBox(const SBlockPack& pack) const {
        const sPos b = blockPos(pack);
        return blockBoxAt(b.x, b.y);
    }

    // ---- walkers ----
    //
    // Each clips, cuts what remains into pieces that lie inside one tile and
    // calls back once a piece, band by band from the top and in a band from
    // the left. False only when clipping leaves nothing.

    // fnFlt(this, piece) over box clipped to this image.
    bool filterArea(const sBox& box, uintptr_t v1, uintptr_t v2, fptrBlkFlt fnFlt);
    // From this image into dst: fn(dst, this, piece position in dst, piece box here).
    bool effectAreaTo(CDibCore& dst, const sPos& dstPos, const sBox& srcBox, uintptr_t v1, uintptr_t v2,
                      fptrBlkEfctTo fn);
    // From src into this image, pieces cut by this grid at the destination:
    // fn(this, src, piece position here, piece box in src).
    bool effectAreaFrom(CDibCore& src, const sPos& dstPos, const sBox& srcBox, uintptr_t v1, uintptr_t v2,
                        fptrBlkEfctFrom fn);
    // From another tiled image of the same tile size: every piece lies in one
    // source tile and one destination tile.
    bool effectArea(CBlockImage& src, const sPos& dstPos, const sBox& srcBox, uintptr_t v1, uintptr_t v2,
                    fptrBlkEfct fn);

    // The same walks for code that keeps its state in a lambda.
    // fn(const sBox& piece).
    template <class F> bool walkArea(const sBox& box, F&& fn) const {
        sBox b = box;
        if (!clipping(b)) return false;
        cutPieces(b, fn);
        return true;
    }
    // fn(const sPos& piecePosInDst, const sBox& pieceBoxHere), cut by this grid.
    template <class F>
    bool walkAreaTo(const sSize& dstSize, const sPos& dstPos, const sBox& srcBox, F&& fn) const {
        sPos p = dstPos;
        sBox b = srcBox;
        if (!clipBltRect(dstSize, imageSize, p, b)) return false;
        cutPieces(b, [&](const sBox& piece) { fn(sPos{p.x + piece.x - b.x, p.y + piece.y - b.y}, piece); });
        return true;
    }
    // fn(const sPos& piecePosHere, const sBox& pieceBoxInSrc), cut by this grid.
    template <class F>
    bool walkAreaFrom(const sSize& srcSize, const sPos& dstPos, const sBox& srcBox, F&& fn) const {
        sPos p = dstPos;
        sBox b = srcBox;
        if (!clipBltRect(imageSize, srcSize, p, b)) return false;
        cutPieces(sBox{p.x, p.y, b.w, b.h}, [&](const sBox& piece) {
            fn(piece.pos(), sBox{b.x + piece.x - p.x, b.y + piece.y - p.y, piece.w, piece.h});
        });
        return true;
    }
    // fn(const sPos& piecePosHere, const sBox& pieceBoxInSrc), cut first by
    // the source grid, then by this one; both use this image's tile size.
    template <class F>
    bool walkAreaWith(const sSize& srcSize, const sPos& dstPos, const sBox& srcBox, F&& fn) const {
        sPos p = dstPos;
        sBox b = srcBox;
        if (!clipBltRect(imageSize, srcSize, p, b)) return false;
        cutPieces(b, [&](const sBox& sp) {
            const sPos dp{p.x + sp.x - b.x, p.y + sp.y - b.y};
            cutPieces(sBox{dp.x, dp.y, sp.w, sp.h}, [&](const sBox& piece) {
                fn(piece.pos(), sBox{sp.x + piece.x - dp.x, sp.y + piece.y - dp.y, piece.w, piece.h});
            });
        });
        return true;
    }
    // Cuts box (already inside the grid) along this grid; fn(const sBox& piece).
    template <class F> void cutPieces(const sBox& box, F&& fn) const {
        const int32_t xEnd = box.x + box.w, yEnd = box.y + box.h;
        for (int32_t y = box.y; y < yEnd;) {
            const int32_t h = clampInt(yEnd - y, 0, BLOCK_UNIT - (y & BLOCK_UNIT_MASK));
            for (int32_t x = box.x; x < xEnd;) {
                const int32_t w = clampInt(xEnd - x, 0, BLOCK_UNIT - (x & BLOCK_UNIT_MASK));
                fn(sBox{x, y, w, h});
                x += w;
            }
            y += h;
        }
    }

    // True when box, a piece inside pack's tile, covers the tile's whole box
    // (clipped to the image).
    // A piece starting on the tile's corner starts at the tile's origin, so
    // the tile's clipped size follows from the piece alone.
    bool blkpkCheckAll(const SBlockPack&, const sBox& box) const {
        return (box.x & BLOCK_UNIT_MASK) == 0 && (box.y & BLOCK_UNIT_MASK) == 0 &&
               box.w == std::min(imageSize.x - box.x, BLOCK_UNIT) &&
               box.h == std::min(imageSize.y - box.y, BLOCK_UNIT);
    }
    // True when box, a piece inside one tile, spans a whole unit of it (an
    // edge tile's piece never does).
    bool blkpkCheckUnit(const sBox& box) const {
        return (box.x & BLOCK_UNIT_MASK) == 0 && (box.y & BLOCK_UNIT_MASK) == 0 && box.w == BLOCK_UNIT &&
               box.h == BLOCK_UNIT;
    }
    // pos := its offsets inside its tile.
    void convToBlockOffset(sPos& pos) const {
        pos.x &= BLOCK_UNIT_MASK;
        pos.y &= BLOCK_UNIT_MASK;
    }
    // Widens box to whole tiles.
    void convToBlockBound(sBox& box) const;

    // Copies every tile of src into the tile at the same grid position (both
    // images enabled, same tile size and pixel bytes); stops with false at the
    // first tile that cannot be committed.
    bool simpleCopy(const CBlockImage& src);
    // Copies the whole tiles covering box in src to the tiles at dpos, which
    // is expected to lie on the tile grid.
    bool simpleCopy(const CBlockImage& src, const sPos& dpos, const sBox& box);
    // Bounding rectangle of the committed tiles, in tile units:
    // (min column, min row, max column + 1, max row + 1); (tiles across,
    // tiles down, 0, 0) when none is committed.
    sRect getValidateBlock() const;
    // Kept for the callers that hand a pool over; tile memory does not come
    // from it.
    void setMemoryPool(TMemoryPool* mp) { FMemoryPool = mp; }

    const sSize& FPSZ() const { return imageSize; }

    // The geometry, read by the tile routines of the layers and masks. Set by
    // the constructor and Resize only.
    uint32_t unitBytes = 0;  // bytes of one tile
    uint32_t pixelBytes = 0; // bytes of one pixel (4 or 1)
    sSize unitSize{0, 0};    // tile width and height
    int32_t BLOCK_UNIT = 0;  // tile edge length
    int32_t BLOCK_UNIT_MASK = 0;
    int32_t BLOCK_SHIFT = 0;
    sSize imageSize{0, 0};
    sSize repSize{0, 0}; // tiles across and down

protected:
    // The default tile geometry (32 x 32 here). Only meaningful before the
    // grid is built: the grid is cut with the geometry it was built with.
    virtual void initBlockUnit();
    // Builds the grid for the current image size: one record a tile, every
    // tile uncommitted with the first background. The records are all a size
    // allocates, so they are what the size is checked against. Any failure
    // frees what was built and leaves the image without a grid (size 0 x 0,
    // not enabled).
    bool buildGrid();
    // Frees every tile and the grid; size 0 x 0, not enabled.
    // Subclass destructors call it while their overrides are still theirs.
    void freeGrid();
    void setBlockUnit(int32_t u);
    // The copy of one tile; the result is that of the commit or decommit.
    bool copyBlock(SBlockPack& d, const SBlockPack& s);
    // The writable record of tile column col, row row (its row made real
    // first); none outside the grid.
    SBlockPack* packAt(int32_t col, int32_t row) {
        if (uint32_t(col) >= uint32_t(repSize.x) || uint32_t(row) >= uint32_t(repSize.y) || !m_grid)
            return nullptr;
        return readyRow(row) + col;
    }
    // fn(pack) for every record of the rows that have records of their
    // own; the tiles of the other rows all read as the blank record, which
    // setBlankBackground changes for them at once.
    template <class F> void forEachReadyPack(F&& fn) {
        for (int32_t row = 0; row < repSize.y; ++row) {
            if (!rowReady(row)) continue;
            SBlockPack* p = m_grid + size_t(row) * size_t(repSize.x);
            for (int32_t col = 0; col < repSize.x; ++col) fn(p[col]);
        }
    }
    void setBlankBackground(uint32_t bg) { m_blank.bgCol.all = bg; }

    bool enable = false;
    // The background of every tile of a new grid.
    uint32_t firstBg = 0x00FFFFFFu;
    TMemoryPool* FMemoryPool = nullptr;
    uint64_t FTotalCommitSize = 0;

private:
    SBlockPack* readyRow(int32_t row) const {
        SBlockPack* p = m_grid + size_t(row) * size_t(repSize.x);
        return rowReady(row) ? p : makeRowReady(row);
    }
    SBlockPack* makeRowReady(int32_t row) const;
    void releaseGridMemory();

    // The records, one a tile, row by row. A large grid is mapped straight
    // from the system, so that rows nobody writes never take memory.
    SBlockPack* m_grid = nullptr;
    int32_t m_gridCount = 0;
    bool m_gridMapped = false;
    SBlockPack m_blank{};
    // One flag a row of tiles: set once the row's records are written. Rows
    // are made real under the lock, by readers of a const image too.
    std::unique_ptr<std::atomic<uint8_t>[]> m_rowReady;
    mutable std::atomic<int32_t> m_readyRows{0};
    mutable std::mutex m_rowLock;
};

// convToBlockBound with a fixed 32-pixel tile, for the undo store.
void alignBoxTo32(sBox& box);
