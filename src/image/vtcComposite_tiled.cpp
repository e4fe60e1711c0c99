// Composites between two tiled images, and the clipped compositing of a
// layer onto the layer below it.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <vector>

#include "image/paintKernels.h"
#include "image/pixelThreads.h"
#include "image/vtcComposite.h"
#include "image/vtcComposite_rows.h"

using vtccomp::ensureCommitted;
using vtccomp::localBox;
using vtccomp::packOf;
using vtccomp::SRowPut;
using vtccomp::walkTiled;

namespace {

int32_t saturate32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

sPos localPos(const CBlockImage& img, const sBox& piece) {
    return sPos{piece.x & img.BLOCK_UNIT_MASK, piece.y & img.BLOCK_UNIT_MASK};
}

// A composite of an image onto itself reads the source as it was before:
// op runs with a copy of src when the two are one image. False when the
// copy cannot be made.
template <class Op> bool withDistinctSource(const CBlockVMTC& dst, const CBlockVMTC& src, Op&& op) {
    if (&dst != &src) return op(src);
    const CBlockVMTC copy(src);
    if (!copy.isEnable() || copy.getCommitBlockCount() != src.getCommitBlockCount()) return false;
    return op(copy);
}

// The source piece's rows through rp onto the destination piece; both tiles
// are committed. A piece as wide as both tiles lies in one stretch of each,
// in the order of its rows, so it goes as one row: the row functions work
// pixel by pixel in order and never see where a row ends.
void putRows(CBlockVMTC& img, const SBlockPack& d, const sBox& dpiece, const CBlockVMTC& src,
             const SBlockPack& s, const sBox& spiece, const SRowPut& rp) {
    if (dpiece.w == img.BLOCK_UNIT && spiece.w == src.BLOCK_UNIT) {
        rp.row(img.tilePixel(d, dpiece.x, dpiece.y), src.tilePixel(s, spiece.x, spiece.y),
               dpiece.w * dpiece.h);
        return;
    }
    for (int32_t i = 0; i < dpiece.h; ++i)
        rp.row(img.tilePixel(d, dpiece.x, dpiece.y + i), src.tilePixel(s, spiece.x, spiece.y + i), dpiece.w);
}

// rp with colour c over the destination piece (committed).
void fillRows(CBlockVMTC& img, const SBlockPack& d, const sBox& dpiece, uint32_t c, const SRowPut& rp) {
    if (dpiece.w == img.BLOCK_UNIT) {
        rp.fill(img.tilePixel(d, dpiece.x, dpiece.y), c, dpiece.w * dpiece.h);
        return;
    }
    for (int32_t i = 0; i < dpiece.h; ++i) rp.fill(img.tilePixel(d, dpiece.x, dpiece.y + i), c, dpiece.w);
}

// The source piece, its rows or its background, through rp onto the
// destination piece (committed).
void putPiece(CBlockVMTC& img, const SBlockPack& d, const sBox& dpiece, const CBlockVMTC& src,
              const SBlockPack& s, const sBox& spiece, const SRowPut& rp) {
    if (s.commit)
        putRows(img, d, dpiece, src, s, spiece, rp);
    else
        fillRows(img, d, dpiece, s.bgCol.all, rp);
}

// What a piece of walkInTwoPasses does: everything at once, all but the
// rows, or the rows alone.
enum class EPass { Both, Prepare, Rows };

// bands(first, end, top, bottom) over bands of destination tile rows of the
// clipped box on several threads: the rows first .. end - 1 of the tile grid
// counted from the box's first, top .. bottom - 1 in pixels. No piece of
// walkTiled crosses a destination tile row, so the pieces of the bands'
// walks are the pieces of the whole walk.
template <class Bands>
void inTileRowBands(const CBlockVMTC& img, const CBlockVMTC& src, const sPos& dpos, const sBox& box,
                    Bands&& bands) {
    sPos p = dpos;
    sBox b = box;
    if (!clipBltRect(img.imageSize, src.imageSize, p, b)) return;
    const int32_t shift = img.BLOCK_SHIFT;
    const int32_t firstRow = p.y >> shift, rows = ((p.y + b.h - 1) >> shift) - firstRow + 1;
    parallelPieces(rows, 1, [&](int32_t first, int32_t end) {
        const int32_t top = std::max(p.y, (firstRow + first) << shift);
        const int32_t bottom = std::min(p.y + b.h, (firstRow + end) << shift);
        bands(sPos{p.x, top}, sBox{b.x, b.y + (top - p.y), b.w, bottom - top});
    });
}

// True when no piece of the walk needs the first walk: every source and
// destination tile is there and every destination tile holds memory
// already. The first walk of every caller then has nothing to do (no
// commit, no background change, no stop), so the rows may go at once. A
// read-only look in bands on several threads, stopping at the first piece
// that needs more.
bool nothingToPrepare(const CBlockVMTC& img, const CBlockVMTC& src, const sPos& dpos, const sBox& box) {
    std::atomic<bool> needs{false};
    inTileRowBands(img, src, dpos, box, [&](const sPos& bandPos, const sBox& band) {
        walkTiled(img, src, bandPos, band, [&](const sBox& dpiece, const sBox& spiece) {
            if (needs.load(std::memory_order_relaxed)) return;
            const SBlockPack* d = img.blockOfPixel(dpiece.x, dpiece.y);
            if (!src.blockOfPixel(spiece.x, spiece.y) || !d || !d->commit)
                needs.store(true, std::memory_order_relaxed);
        });
    });
    return !needs.load();
}

// piece(dpiece, spiece, pass) over the pieces of walkTiled; piece returns
// false to stop the walk there. On one thread, for a small box or an op that
// is not pure, this is one walk doing everything. Otherwise a first walk on
// the calling thread does all but the rows (tile commits, whose memory comes
// from this thread's allocator, and background changes, in the order of the
// pieces), and a second one puts the rows, in bands of destination tile rows
// on several threads. The pieces never overlap in the destination, a piece
// whose rows go to a tile finds it committed by the first walk, and a
// piece's decision depends only on the commits and backgrounds, so the
// bytes are those of one walk. After a stop, the rows go in order, up to
// the piece that stopped. The first walk is left out when a look on all
// threads finds nothing for it to do (a composite onto an image whose tiles
// all hold memory, as the merged image's and most layers' do). False when
// nothing overlaps.
template <class Piece>
bool walkInTwoPasses(CBlockVMTC& img, const CBlockVMTC& src, const sPos& dpos, const sBox& box, bool pure,
                     Piece&& piece) {
    const bool split = pure && pixelThreadCount() > 1 && int64_t(box.w) * box.h >= vtccomp::kParallelPixels;
    const auto rows = [&](const sPos& bandPos, const sBox& band) {
        walkTiled(img, src, bandPos, band,
                  [&](const sBox& dpiece, const sBox& spiece) { piece(dpiece, spiece, EPass::Rows); });
    };
    if (split && nothingToPrepare(img, src, dpos, box)) {
        // A clipped box that is empty has no tile without memory either.
        sPos p = dpos;
        sBox b = box;
        if (!img.isEnable() || !src.isEnable() || !clipBltRect(img.imageSize, src.imageSize, p, b))
            return false;
        inTileRowBands(img, src, dpos, box, rows);
        return true;
    }
    bool stopped = false;
    int64_t done = 0;
    const bool any = walkTiled(img, src, dpos, box, [&](const sBox& dpiece, const sBox& spiece) {
        if (stopped) return;
        if (piece(dpiece, spiece, split ? EPass::Prepare : EPass::Both))
            ++done;
        else
            stopped = true;
    });
    if (!split || !any) return any;
    if (stopped) {
        walkTiled(img, src, dpos, box, [&](const sBox& dpiece, const sBox& spiece) {
            if (done-- > 0) piece(dpiece, spiece, EPass::Rows);
        });
        return any;
    }
    inTileRowBands(img, src, dpos, box, rows);
    return any;
}

// The blend walk of bltWithEx and blendWithEx. A source background takes
// part when its opacity under rp is above 0 (or always, with putInvisible).
// Stops at the first tile missing or not committed.
bool blendWalk(CBlockVMTC& img, const CBlockVMTC& src, const sPos& dpos, const sBox& box, const SRowPut& rp,
               bool putInvisible, bool pure) {
    bool ok = true;
    walkInTwoPasses(img, src, dpos, box, pure, [&](const sBox& dpiece, const sBox& spiece, EPass pass) {
        // The source first: a piece it leaves unchanged never looks the
        // destination tile up, which would give its row records.
        const SBlockPack* s = src.blockOfPixel(spiece.x, spiece.y);
        if (!s) return pass == EPass::Rows || (ok = false);
        const bool invisible = !s->commit && !putInvisible && rp.alphaFor(s->bgCol.all) == 0;
        if (invisible) {
            if (pass != EPass::Rows) rp.passOver(int64_t(dpiece.w) * dpiece.h);
            return true;
        }
        SBlockPack* d = packOf(img, dpiece.x, dpiece.y);
        if (!d) return pass == EPass::Rows || (ok = false);
        if (pass != EPass::Rows) {
            if (!ensureCommitted(img, *d)) return ok = false;
            if (pass == EPass::Prepare) return true;
        }
        putPiece(img, *d, dpiece, src, *s, spiece, rp);
        return true;
    });
    return ok;
}

// dA scales a destination alpha as TMTC::mixWith does.
uint8_t mixScaleAlpha(uint8_t a, uint32_t dA) {
    return uint8_t((a * dA * 32897u) >> 23);
}

// The mix walks: viewMix(D view, S view, local position, local box) for a
// committed source tile, fillMix(D view, local box, B) for a background on
// a tile that holds memory, bgMix(D's background, B) for a whole uncommitted
// destination tile. A destination tile without memory stops the walk (false).
// With pure set, the rows go on several threads as in walkInTwoPasses: a
// piece whose destination tile holds memory after the first walk is one
// whose rows were to be mixed, as a background mix only ever lands on a tile
// that no other piece touches.
template <class ViewMix, class FillMix, class BgMix>
bool mixWalk(CBlockVMTC& img, const CBlockVMTC& src, const sPos& dpos, const sBox& box, bool pure,
             ViewMix&& viewMix, FillMix&& fillMix, BgMix&& bgMix) {
    bool ok = true;
    const bool any =
        walkInTwoPasses(img, src, dpos, box, pure, [&](const sBox& dpiece, const sBox& spiece, EPass pass) {
            const SBlockPack* s = src.blockOfPixel(spiece.x, spiece.y);
            SBlockPack* d = packOf(img, dpiece.x, dpiece.y);
            if (!s || !d) return true;
            if (pass == EPass::Rows) {
                if (!d->commit) return true;
            } else if (!s->commit && !d->commit && img.blkpkCheckAll(*d, dpiece)) {
                bgMix(d->bgCol, s->bgCol.all);
                return true;
            } else if (!ensureCommitted(img, *d)) {
                return ok = false;
            } else if (pass == EPass::Prepare) {
                return true;
            }
            if (s->commit)
                viewMix(*img.viewOf(*d), *src.viewOf(*s), localPos(img, dpiece), localBox(src, spiece));
            else
                fillMix(*img.viewOf(*d), localBox(img, dpiece), s->bgCol.all);
            return true;
        });
    return any && ok;
}

} // namespace

// ======================================================================
// Copies and blends

bool copyArea(CBlockVMTC& img, const CBlockVMTC& src, const sPos& dpos, const sBox& box) {
    return withDistinctSource(img, src, [&](const CBlockVMTC& from) {
        return walkTiled(img, from, dpos, box, [&](const sBox& dpiece, const sBox& spiece) {
            const SBlockPack* s = from.blockOfPixel(spiece.x, spiece.y);
            SBlockPack* d = packOf(img, dpiece.x, dpiece.y);
            if (!s || !d) return;
            if (!s->commit && !d->commit && img.blkpkCheckAll(*d, dpiece)) {
                d->bgCol = s->bgCol;
                return;
            }
            if (!ensureCommitted(img, *d)) return;
            for (int32_t i = 0; i < dpiece.h; ++i) {
                sBGRA* row = img.tilePixel(*d, dpiece.x, dpiece.y + i);
                if (s->commit)
                    std::memcpy(row, from.tilePixel(*s, spiece.x, spiece.y + i), size_t(dpiece.w) * 4);
                else
                    tcrows::fillRow(row, s->bgCol.all, dpiece.w);
            }
        });
    });
}

bool copyArea(CBlockVMTC& img, const CBlockVMTC& src) {
    return copyArea(img, src, sPos{0, 0}, boxFromSize(src.imageSize));
}

bool copyArea(CBlockVMTC& img, const CBlockVMTC& ASrcImage, const sPos& ADstPos, const sBox& ASrcBox,
              uint32_t ASrcAlpha) {
    return bltWithEx(img, ASrcImage, ADstPos, ASrcBox, ASrcAlpha, getLayerParam(LM_STD)->fnMix);
}

bool bltWithEx(CBlockVMTC& img, const CBlockVMTC& ASrcImage, const sPos& ADstPos, const sBox& ASrcBox,
               uint32_t AAlpha, const SPixelOp& ABlendFunc) {
    if (AAlpha == 0 || !ABlendFunc) return true;
    const SRowPut rp = SRowPut::scaled(ABlendFunc, AAlpha);
    return withDistinctSource(img, ASrcImage, [&](const CBlockVMTC& from) {
        return blendWalk(img, from, ADstPos, ASrcBox, rp, false, vtccomp::isLayerTableOp(ABlendFunc));
    });
}

bool blendWithEx(CBlockVMTC& img, const CBlockVMTC& ASrcImage, const sPos& ADstPos, const sBox& ASrcBox,
                 uint32_t AAlpha, const SPixelOp& ABlendFunc) {
    if (AAlpha == 0 || !ABlendFunc) return true;
    const SRowPut rp = SRowPut::fixed(ABlendFunc, AAlpha);
    return withDistinctSource(img, ASrcImage, [&](const CBlockVMTC& from) {
        return blendWalk(img, from, ADstPos, ASrcBox, rp, true, vtccomp::isLayerTableOp(ABlendFunc));
    });
}

// ======================================================================
// Mixes

bool mixWith(CBlockVMTC& img, const CBlockVMTC& src, const sPos& dpos, const sBox& box, uint32_t dA,
             uint32_t sA, fptrPixelPut4core fnPut) {
    if (!fnPut) return false;
    return withDistinctSource(img, src, [&](const CBlockVMTC& from) {
        return mixWalk(
            img, from, dpos, box, vtccomp::isMergeKernel(fnPut),
            [&](TVMTC& dv, const TVMTC& sv, const sPos& p, const sBox& b) {
                dv.mixWith(sv, p, b, dA, sA, fnPut);
            },
            [&](TVMTC& dv, const sBox& b, uint32_t c) { dv.mixFill(b, c, dA, sA, fnPut); },
            [&](sBGRA& bg, uint32_t c) {
                // As on a tile with memory, where the fill does nothing at
                // all without source opacity: a tile must read the same
                // whether or not it holds memory.
                if (sA == 0) return;
                bg.A = mixScaleAlpha(bg.A, dA);
                fnPut(&bg, c, sA);
            });
    });
}

bool mixWithEx(CBlockVMTC& img, const CBlockVMTC& src, const sPos& dpos, const sBox& box, uint32_t dA,
               uint32_t sA, const sTCMixParam& mix) {
    return withDistinctSource(img, src, [&](const CBlockVMTC& from) {
        const auto pure = [](fptrPixelPut4core k) { return !k || vtccomp::isMergeKernel(k); };
        return mixWalk(
            img, from, dpos, box, pure(mix.fnPut1) && pure(mix.fnPut2),
            [&](TVMTC& dv, const TVMTC& sv, const sPos& p, const sBox& b) {
                dv.mixWithEx(sv, p, b, dA, sA, mix);
            },
            [&](TVMTC& dv, const sBox& b, uint32_t c) { dv.mixFillEx(b, c, dA, sA, mix); },
            [&](sBGRA& bg, uint32_t c) {
                if (sA == 0) return;
                bg.A = MulTable[std::min(dA, 255u) * 256u + bg.A];
                mixPixelEx(&bg, c, sA, mix);
            });
    });
}

// ======================================================================
// Layer composites

bool layerBlt(CBlockVMTC& img, const CBlockVMTC& src, const SLayerBlendAttr& obj, const sPos& dpos,
              const sBox& box) {
    if (obj.FOpacity == 0) return false;
    const SLayerParam* row = getLayerParam(obj.FLayerMode);
    if (!row || !row->fnPutA) return false;
    const SPixelOp& put = row->fnPutA;
    const uint32_t opacity = obj.FOpacity;
    const SRowPut rp = SRowPut::fixed(put, opacity);
    return withDistinctSource(img, src, [&](const CBlockVMTC& from) {
        // The kernels of the mode table are pure.
        return walkInTwoPasses(img, from, dpos, box, true,
                               [&](const sBox& dpiece, const sBox& spiece, EPass pass) {
                                   // A clear source piece changes nothing: its
                                   // destination is not even looked up.
                                   const SBlockPack* s = from.blockOfPixel(spiece.x, spiece.y);
                                   if (!s || (!s->commit && s->bgCol.A == 0)) return true;
                                   SBlockPack* d = packOf(img, dpiece.x, dpiece.y);
                                   if (!d) return true;
                                   if (pass == EPass::Rows) {
                                       // Committed by the first walk exactly when this piece's
                                       // rows were to be put.
                                       if (!d->commit) return true;
                                   } else if (s->commit || d->commit || !img.blkpkCheckAll(*d, dpiece)) {
                                       if (!ensureCommitted(img, *d) || pass == EPass::Prepare) return true;
                                   } else {
                                       put(&d->bgCol, s->bgCol.all, opacity);
                                       return true;
                                   }
                                   putPiece(img, *d, dpiece, from, *s, spiece, rp);
                                   return true;
                               });
    });
}

bool layerBlt(CBlockVMTC& img, const CBlockVMTC& src, const SLayerBlendAttr& obj, int32_t dx, int32_t dy) {
    return layerBlt(img, src, obj, sPos{dx, dy}, boxFromSize(src.imageSize));
}

bool oldBltTo(const CBlockVMTC& img, CBlockVMTC& dst, const SLayerBlendAttr& obj, const sPos& dpos,
              const sBox& box) {
    const SOldLayerBlendParam& entry = getOldLayerBlendParam(obj.FLayerMode);
    const uint32_t opacity = obj.FOpacity;
    bool ok = true;
    const bool any = withDistinctSource(dst, img, [&](const CBlockVMTC& from) {
        // The kernels of the old table are pure; a background put on a whole
        // uncommitted tile leaves it so, and no other piece touches it.
        return walkInTwoPasses(
            dst, from, dpos, box, true, [&](const sBox& dpiece, const sBox& spiece, EPass pass) {
                const SBlockPack* s = from.blockOfPixel(spiece.x, spiece.y);
                if (!s || (!s->commit && s->bgCol.A == 0)) return true;
                SBlockPack* d = packOf(dst, dpiece.x, dpiece.y);
                if (!d) return true;
                if (pass == EPass::Rows) {
                    if (!d->commit) return true;
                } else if (!s->commit && !d->commit && dst.blkpkCheckAll(*d, dpiece)) {
                    entry.fnPut(&d->bgCol, s->bgCol.all, opacity);
                    return true;
                } else if (!ensureCommitted(dst, *d)) {
                    return ok = false;
                } else if (pass == EPass::Prepare) {
                    return true;
                }
                auto dvRef = dst.viewOf(*d);
                TVMTC& dv = *dvRef;
                const sBox db = localBox(dst, dpiece);
                if (s->commit)
                    entry.fnBltPart(*from.viewOf(*s), localBox(from, spiece), dv, db.pos(), opacity);
                else
                    dv.fillBoxNC(db, s->bgCol.all, opacity, entry.fnPut);
                // The first paint level composited onto an opaque picture.
                dv.setAlphaPart(db, 255);
                return true;
            });
    });
    return any && ok;
}

// ======================================================================
// Clipped compositing

void clipBltBlkTCToBlk(CBlockVMTC& img, SBlockPack& dstBlock, const CBlockVMTC& src, const sPos& dpos,
                       const sBox& srcbox, uint32_t alpha, const SPixelOp& fnPut) {
    if (!dstBlock.commit || !fnPut) return;
    const int32_t unit = img.BLOCK_UNIT, mask = img.BLOCK_UNIT_MASK;
    // Never past the tile's memory.
    const int32_t w = std::min(srcbox.w, unit - (dpos.x & mask));
    const int32_t h = std::min(srcbox.h, unit - (dpos.y & mask));
    const int64_t sx = srcbox.x;
    for (int32_t j = 0; j < h; ++j) {
        sBGRA* d = img.tilePixel(dstBlock, dpos.x, dpos.y + j);
        const int32_t sy = saturate32(int64_t(srcbox.y) + j);
        for (int32_t i = 0; i < w; ++i)
            if (d[i].A > 0) fnPut(d + i, src.PixelGet(saturate32(sx + i), sy), alpha);
    }
}

void bltBlkTCToBlk(CBlockVMTC& img, SBlockPack& dstBlock, const CBlockVMTC& src, const sPos& dpos,
                   const sBox& srcbox, uint32_t alpha, const SPixelOp& fnPut) {
    if (!fnPut || !ensureCommitted(img, dstBlock)) return;
    const int32_t unit = img.BLOCK_UNIT, mask = img.BLOCK_UNIT_MASK;
    const int32_t w = std::min(srcbox.w, unit - (dpos.x & mask));
    const int32_t h = std::min(srcbox.h, unit - (dpos.y & mask));
    const int64_t sx = srcbox.x;
    // Source rows are gathered (clamped into src) and go through the op's row.
    std::vector<sBGRA> srow(size_t(std::max(w, 0)));
    for (int32_t j = 0; j < h; ++j) {
        sBGRA* d = img.tilePixel(dstBlock, dpos.x, dpos.y + j);
        const int32_t sy = saturate32(int64_t(srcbox.y) + j);
        for (int32_t i = 0; i < w; ++i) srow[size_t(i)].all = src.PixelGet(saturate32(sx + i), sy);
        fnPut.runRow(d, srow.data(), w, alpha, TPutAlpha::Fixed);
    }
}

namespace {

// One axis of the clipped walk: the tile's first pixel inside the piece and
// the piece's length, for tile k of n starting at offset o, total length len.
struct SSpan {
    int32_t start, len;
};
SSpan spanOf(int64_t k, int64_t n, int32_t o, int64_t len, int32_t unit) {
    if (n == 1) return {o, int32_t(len)};
    if (k == 0) return {o, unit - o};
    if (k == n - 1) return {0, int32_t((o + len) & (unit - 1))};
    return {0, unit};
}

} // namespace

void clipBltBlkTCFrom(CBlockVMTC& img, const CBlockVMTC& src, const sPos& dpos, const sBox& box,
                      uint32_t alpha, const SPixelOp& fnPut) {
    if (!fnPut || !img.isEnable() || !src.isEnable()) return;
    if (&img == &src) {
        // Reading the base while writing it would feed the composite its
        // own results.
        const CBlockVMTC copy(src);
        if (copy.isEnable()) clipBltBlkTCFrom(img, copy, dpos, box, alpha, fnPut);
        return;
    }
    // 64-bit, so that no position or size near the ends of the range wraps.
    int64_t px = dpos.x, py = dpos.y, bx = box.x, by = box.y, bw = box.w, bh = box.h;
    if (px < 0) {
        bx -= px;
        bw += px;
        px = 0;
    }
    if (py < 0) {
        by -= py;
        bh += py;
        py = 0;
    }
    if (bx < 0) {
        px -= bx;
        bw += bx;
        bx = 0;
    }
    if (by < 0) {
        py -= by;
        bh += by;
        by = 0;
    }
    if (bw < 1 || bh < 1) return;
    const int32_t shift = img.BLOCK_SHIFT, mask = img.BLOCK_UNIT_MASK, unit = img.BLOCK_UNIT;
    const int64_t col0 = px >> shift, row0 = py >> shift;
    if (col0 >= img.repSize.x || row0 >= img.repSize.y) return;
    const int32_t ox = int32_t(px & mask), oy = int32_t(py & mask);
    const int64_t ncols = ((ox + bw) >> shift) + 1, nrows = ((oy + bh) >> shift) + 1;
    // Tiles beyond the grid are skipped; stop there rather than count them.
    const int64_t colEnd = std::min<int64_t>(ncols, img.repSize.x - col0);
    const int64_t rowEnd = std::min<int64_t>(nrows, img.repSize.y - row0);
    for (int64_t r = 0; r < rowEnd; ++r) {
        const SSpan ys = spanOf(r, nrows, oy, bh, unit);
        if (ys.len < 1) continue;
        const int32_t ty = int32_t(((row0 + r) << shift) + ys.start);
        for (int64_t c = 0; c < colEnd; ++c) {
            const SSpan xs = spanOf(c, ncols, ox, bw, unit);
            if (xs.len < 1) continue;
            SBlockPack* pack = img.seekBlockBP(int32_t(col0 + c), int32_t(row0 + r), false);
            if (!pack || (!pack->commit && pack->bgCol.A == 0)) continue;
            const int32_t tx = int32_t(((col0 + c) << shift) + xs.start);
            // Source positions follow the destination; PixelGet clamps them.
            const sBox sb{saturate32(bx + (tx - px)), saturate32(by + (ty - py)), xs.len, ys.len};
            if (pack->commit)
                clipBltBlkTCToBlk(img, *pack, src, sPos{tx, ty}, sb, alpha, fnPut);
            else
                bltBlkTCToBlk(img, *pack, src, sPos{tx, ty}, sb, alpha, fnPut);
        }
    }
}

bool clipBltBlkTCToLyr(CBlockVMTC& img, const CBlockVMTC& src, const SLayerBlendAttr& obj, const sPos& dpos,
                       const sBox& box, bool part) {
    // As in layerBltTo, a partial redraw dissolves with the layer's own
    // generator.
    (void)part;
    if (obj.FOpacity == 0) return false;
    SPixelOp op;
    if (!vtccomp::prepareLayerPut(obj, op)) return false;
    clipBltBlkTCFrom(img, src, dpos, box, obj.FOpacity, op);
    return true;
}
