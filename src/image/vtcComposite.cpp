// Composites of the tiled image with plain images: from the tiled image into
// a TMTC or a channel, and from a TMTC or a channel into the tiled image.
// The composites between two tiled images are in vtcComposite_tiled.cpp.
#include "image/vtcComposite.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "image/paintKernels.h"
#include "image/pixelThreads.h"
#include "image/strokePut.h"
#include "image/vtcComposite_rows.h"

using vtccomp::SRowPut;

namespace vtccomp {

bool prepareLayerPut(const SLayerBlendAttr& obj, SPixelOp& op) {
    const SLayerParam* row = getLayerParam(obj.FLayerMode);
    if (!row || !row->fnPutA) return false;
    op = row->fnPutA;
    if (obj.ditherEnable) {
        setupDissolvePut(row->fnPutA.pixel, obj.dizRand, obj.dither);
        op = dissolvePut;
    }
    return true;
}

bool isLayerTableOp(const SPixelOp& op) {
    if (op == opPixelPutAlpha || op == opPixelPutColorAlpha) return true;
    for (uint32_t m = 0; m < LM_MAX_NUM; ++m) {
        const SLayerParam* row = getLayerParam(m);
        if (row && (op == row->fnBlt || op == row->fnMix || op == row->fnPutA)) return true;
    }
    return false;
}

bool isMergeKernel(fptrPixelPut4core k) {
    if (!k) return false;
    for (uint32_t m = 0; m < LM_MAX_NUM; ++m) {
        const SLayerParam* row = getLayerParam(m);
        if (k == getLayerMergeKernel(m) || (row && (k == row->fnPut || k == row->fnMix.pixel ||
                                                    k == row->fnBlt.pixel || k == row->fnPutA.pixel)))
            return true;
    }
    for (const SModePairMerge& e : ModePairMergeTable)
        if (k == e.kernel) return true;
    return false;
}

} // namespace vtccomp

// ======================================================================
// From the tiled image into a plain image

namespace {

sBox dstPiece(const sPos& dp, const sBox& piece) {
    return sBox{dp.x, dp.y, piece.w, piece.h};
}

// The put over the piece, source rows from the tile or its background.
// Invisible backgrounds are skipped (and passed over).
void putPieceTo(const CBlockVMTC& img, TMTC& dst, const SBlockPack& p, const sPos& dp, const sBox& piece,
                const SRowPut& rp) {
    if (p.commit) {
        for (int32_t i = 0; i < piece.h; ++i) {
            // The destination rows lie a whole image row apart, beyond what
            // the processor fetches ahead by itself.
            if (i + 2 < piece.h) {
                const char* ahead = reinterpret_cast<const char*>(dst.pixelAt(dp.x, dp.y + i + 2));
                __builtin_prefetch(ahead, 1);
                __builtin_prefetch(ahead + size_t(piece.w) * 4 - 1, 1);
            }
            rp.row(dst.pixelAt(dp.x, dp.y + i), img.tilePixel(p, piece.x, piece.y + i), piece.w);
        }
    } else if (p.bgCol.A > 0) {
        for (int32_t i = 0; i < piece.h; ++i) rp.fill(dst.pixelAt(dp.x, dp.y + i), p.bgCol.all, piece.w);
    } else {
        rp.passOver(int64_t(piece.w) * piece.h);
    }
}

using vtccomp::isLayerTableOp;
using vtccomp::kParallelPixels;

// walk(dpos, box) over bands of whole tile rows of img, on several threads
// when parallel is set and the box is large. The pieces of different bands
// write different destination pixels, so the bytes are those of one walk.
// True when any band's walk was.
template <class Walk>
bool walkInBands(const CBlockImage& img, const sPos& dpos, const sBox& box, bool parallel, Walk&& walk) {
    const int32_t y0 = std::max(box.y, 0),
                  y1 = int32_t(std::min<int64_t>(int64_t(box.y) + box.h, img.imageSize.y));
    const int64_t w = std::min<int64_t>(int64_t(box.x) + box.w, img.imageSize.x) - std::max(box.x, 0);
    if (!parallel || pixelThreadCount() < 2 || y1 <= y0 || w <= 0 || w * (y1 - y0) < kParallelPixels)
        return walk(dpos, box);
    const int32_t unit = img.BLOCK_UNIT;
    const int32_t firstRow = y0 / unit, rows = (y1 - 1) / unit - firstRow + 1;
    std::atomic<bool> any{false};
    parallelPieces(rows, 1, [&](int32_t first, int32_t end) {
        const int32_t top = std::max(y0, (firstRow + first) * unit);
        const int32_t bottom = std::min(y1, (firstRow + end) * unit);
        const sBox band{box.x, top, box.w, bottom - top};
        if (walk(sPos{dpos.x, dpos.y + (top - box.y)}, band)) any.store(true, std::memory_order_relaxed);
    });
    return any.load();
}

// Walks the pieces until a tile lookup fails; true when all were found.
template <class F>
bool walkToUntilMissing(const CBlockVMTC& img, const CDibCore& dst, const sPos& dpos, const sBox& box,
                        F&& fn) {
    bool ok = true;
    img.walkAreaTo(dst.FPSZ(), dpos, box, [&](const sPos& dp, const sBox& piece) {
        if (!ok) return;
        const SBlockPack* p = img.blockOfPixel(piece.x, piece.y);
        if (!p) {
            ok = false;
            return;
        }
        fn(*p, dp, piece);
    });
    return ok;
}

} // namespace

bool bltTo(const CBlockVMTC& img, TMTC& dst, const sPos& dpos, const sBox& box, uint32_t alpha, bool fast) {
    if (!img.isEnable() || !dst.isEnable()) return false;
    return walkInBands(img, dpos, box, true, [&](const sPos& bandPos, const sBox& band) {
        return img.walkAreaTo(dst.FPSZ(), bandPos, band, [&](const sPos& dp, const sBox& piece) {
            const SBlockPack* p = img.blockOfPixel(piece.x, piece.y);
            if (!p) return;
            if (p->commit)
                img.viewOf(*p)->bltEx(dst, dp, vtccomp::localBox(img, piece), alpha);
            else if (!fast || p->bgCol.A > 0)
                dst.fillBoxNC(dstPiece(dp, piece), p->bgCol.all);
        });
    });
}

bool bltTo(const CBlockVMTC& img, TMTC& dst, int32_t dx, int32_t dy, uint32_t alpha, bool fast) {
    return bltTo(img, dst, sPos{dx, dy}, boxFromSize(img.imageSize), alpha, fast);
}

namespace {

void putTo(const CBlockVMTC& img, TMTC& dst, const sPos& dpos, const sBox& box, const SPixelOp& op,
           const SRowPut& rp) {
    walkInBands(img, dpos, box, isLayerTableOp(op), [&](const sPos& bandPos, const sBox& band) {
        return walkToUntilMissing(img, dst, bandPos, band,
                                  [&](const SBlockPack& p, const sPos& dp, const sBox& piece) {
                                      putPieceTo(img, dst, p, dp, piece, rp);
                                  });
    });
}

} // namespace

void bltToEx(const CBlockVMTC& img, TMTC& ADstImage, const sPos& ADstPos, const sBox& ASrcBox,
             uint32_t AAlpha, const SPixelOp& ABlendFunc) {
    if (AAlpha == 0 || !ABlendFunc || !img.isEnable() || !ADstImage.isEnable()) return;
    putTo(img, ADstImage, ADstPos, ASrcBox, ABlendFunc, SRowPut::scaled(ABlendFunc, AAlpha));
}

void blendToEx(const CBlockVMTC& img, TMTC& ADstImage, const sPos& ADstPos, const sBox& ASrcBox,
               uint32_t AAlpha, const SPixelOp& ABlendFunc) {
    if (AAlpha == 0 || !ABlendFunc || !img.isEnable() || !ADstImage.isEnable()) return;
    putTo(img, ADstImage, ADstPos, ASrcBox, ABlendFunc, SRowPut::fixed(ABlendFunc, AAlpha));
}

void CopyToEx(const CBlockVMTC& img, TMTC& ADstImage, const sPos& ADstPos, const sBox& ASrcBox) {
    if (!img.isEnable() || !ADstImage.isEnable()) return;
    walkInBands(img, ADstPos, ASrcBox, true, [&](const sPos& bandPos, const sBox& band) {
        return walkToUntilMissing(
            img, ADstImage, bandPos, band, [&](const SBlockPack& p, const sPos& dp, const sBox& piece) {
                for (int32_t i = 0; i < piece.h; ++i) {
                    sBGRA* d = ADstImage.pixelAt(dp.x, dp.y + i);
                    if (p.commit)
                        std::memcpy(d, img.tilePixel(p, piece.x, piece.y + i), size_t(piece.w) * 4);
                    else
                        tcrows::fillRow(d, p.bgCol.all, piece.w);
                }
            });
    });
}

namespace {

// The mixes of the tiled image into a plain one: mixView(D, tile view,
// position in D, box in the tile) for a committed tile, mixFill(D, box in D,
// background) for the others; in bands on several threads when the kernels
// are pure.
template <class MixView, class MixFill>
bool mixInto(const CBlockVMTC& img, TMTC& dst, const sPos& dpos, const sBox& box, bool pure,
             MixView&& mixView, MixFill&& mixFill) {
    return walkInBands(img, dpos, box, pure, [&](const sPos& bandPos, const sBox& band) {
        return img.walkAreaTo(dst.FPSZ(), bandPos, band, [&](const sPos& dp, const sBox& piece) {
            const SBlockPack* p = img.blockOfPixel(piece.x, piece.y);
            if (!p) return;
            if (p->commit)
                mixView(*img.viewOf(*p), dp, vtccomp::localBox(img, piece));
            else
                mixFill(dstPiece(dp, piece), p->bgCol.all);
        });
    });
}

} // namespace

bool mixTo(const CBlockVMTC& img, TMTC& dst, const sPos& dpos, const sBox& box, uint32_t dA, uint32_t sA,
           fptrPixelPut4core fnPut) {
    if (!fnPut || !img.isEnable() || !dst.isEnable()) return false;
    return mixInto(
        img, dst, dpos, box, vtccomp::isMergeKernel(fnPut),
        [&](const TVMTC& v, const sPos& dp, const sBox& b) { dst.mixWith(v, dp, b, dA, sA, fnPut); },
        [&](const sBox& b, uint32_t c) { dst.mixFill(b, c, dA, sA, fnPut); });
}

bool mixToEx(const CBlockVMTC& img, TMTC& dst, const sPos& dpos, const sBox& box, uint32_t dA, uint32_t sA,
             const sTCMixParam& mix) {
    if (!img.isEnable() || !dst.isEnable()) return false;
    const auto pure = [](fptrPixelPut4core k) { return !k || vtccomp::isMergeKernel(k); };
    return mixInto(
        img, dst, dpos, box, pure(mix.fnPut1) && pure(mix.fnPut2),
        [&](const TVMTC& v, const sPos& dp, const sBox& b) { dst.mixWithEx(v, dp, b, dA, sA, mix); },
        [&](const sBox& b, uint32_t c) { dst.mixFillEx(b, c, dA, sA, mix); });
}

bool layerBltTo(const CBlockVMTC& img, TMTC& dst, const SLayerBlendAttr& obj, const sPos& dpos,
                const sBox& box, bool part) {
    // A partial redraw dissolves with the layer's own generator as a whole
    // redraw does, so that the part drawn matches its surroundings.
    (void)part;
    if (obj.FOpacity == 0 || !img.isEnable() || !dst.isEnable()) return false;
    SPixelOp op;
    if (!vtccomp::prepareLayerPut(obj, op)) return false;
    const SRowPut rp = SRowPut::fixed(op, obj.FOpacity);
    // A dissolved layer draws from one generator in the order of its pieces.
    return walkInBands(img, dpos, box, !obj.ditherEnable, [&](const sPos& bandPos, const sBox& band) {
        return img.walkAreaTo(dst.FPSZ(), bandPos, band, [&](const sPos& dp, const sBox& piece) {
            if (const SBlockPack* p = img.blockOfPixel(piece.x, piece.y))
                putPieceTo(img, dst, *p, dp, piece, rp);
        });
    });
}

bool layerOldBltTo(const CBlockVMTC& img, TMTC& dst, const SLayerBlendAttr& ld, const sPos& dpos,
                   const sBox& box) {
    if (!img.isEnable() || !dst.isEnable()) return false;
    const SOldLayerBlendParam& entry = getOldLayerBlendParam(ld.FLayerMode);
    const uint32_t opacity = ld.FOpacity;
    // The kernels of the older table are pure.
    return walkInBands(img, dpos, box, true, [&](const sPos& bandPos, const sBox& band) {
        return img.walkAreaTo(dst.FPSZ(), bandPos, band, [&](const sPos& dp, const sBox& piece) {
            const SBlockPack* p = img.blockOfPixel(piece.x, piece.y);
            if (!p) return;
            if (p->commit)
                entry.fnBltPart(*img.viewOf(*p), vtccomp::localBox(img, piece), dst, dp, opacity);
            else if (p->bgCol.A > 0)
                dst.fillBoxNC(dstPiece(dp, piece), p->bgCol.all, opacity, entry.fnPut);
        });
    });
}

namespace {

// Byte k of the pixels into the channel by screening; a visible background
// overwrites instead when overwriteBackground is set.
bool pixelByteToChannel(const CBlockVMTC& img, TChannel& ch, const sPos& dpos, const sBox& box,
                        TChannelType type, bool overwriteBackground) {
    if (!img.isEnable() || !ch.isEnable()) return false;
    const int32_t k = int32_t(type) & 3;
    const auto screen = [](uint8_t& d, uint32_t s) { d = uint8_t(d + s - mul255(d, s)); };
    bool any = false;
    const bool ok =
        walkToUntilMissing(img, ch, dpos, box, [&](const SBlockPack& p, const sPos& dp, const sBox& piece) {
            any = true;
            if (!p.commit && p.bgCol.A == 0) return;
            const uint32_t bgByte = (p.bgCol.all >> (8 * k)) & 0xFFu;
            // Each row through the channel's own table, whatever its row order.
            for (int32_t i = 0; i < piece.h; ++i) {
                uint8_t* d = channelPixelAddr(ch, dp.x, dp.y + i);
                if (p.commit) {
                    const uint8_t* s =
                        reinterpret_cast<const uint8_t*>(img.tilePixel(p, piece.x, piece.y + i)) + k;
                    for (int32_t j = 0; j < piece.w; ++j) screen(d[j], s[4 * j]);
                } else if (overwriteBackground) {
                    std::fill_n(d, piece.w, uint8_t(bgByte));
                } else {
                    for (int32_t j = 0; j < piece.w; ++j) screen(d[j], bgByte);
                }
            }
        });
    return any && ok;
}

} // namespace

bool bltToChannel(const CBlockVMTC& img, TChannel& ADstChannel, const sPos& ADstPos, const sBox& ASrcBox,
                  TChannelType AType) {
    return pixelByteToChannel(img, ADstChannel, ADstPos, ASrcBox, AType, false);
}

bool bltToChannelBefore5504(const CBlockVMTC& img, TChannel& ADstChannel, const sPos& ADstPos,
                            const sBox& ASrcBox, TChannelType AType) {
    return pixelByteToChannel(img, ADstChannel, ADstPos, ASrcBox, AType, true);
}

bool copyToChannel(const CBlockVMTC& img, TChannel& ADstChannel, const sPos& ADstPos, const sBox& ASrcBox,
                   TChannelType AType) {
    (void)AType;
    if (!img.isEnable() || !ADstChannel.isEnable()) return false;
    sPos p = ADstPos;
    sBox b = ASrcBox;
    return clipBltRect(ADstChannel.FPSZ(), img.imageSize, p, b);
}

// ======================================================================
// From a plain image into the tiled image

namespace {

// fn(tile pack, piece position here, piece box in src) for every piece
// whose tile could be committed; those that cannot are skipped, and the
// answer is false.
template <class F>
bool walkFromCommitted(CBlockVMTC& img, const CDibCore& src, const sPos& dpos, const sBox& box, F&& fn) {
    if (!img.isEnable() || !src.isEnable()) return false;
    // A tile without memory is left as it was and the others still written,
    // but the caller hears that the area did not arrive whole.
    bool whole = true;
    const bool any = img.walkAreaFrom(src.FPSZ(), dpos, box, [&](const sPos& dp, const sBox& sb) {
        SBlockPack* p = vtccomp::packOf(img, dp.x, dp.y);
        if (!p || !vtccomp::ensureCommitted(img, *p)) {
            whole = false;
            return;
        }
        fn(*p, dp, sb);
    });
    return any && whole;
}

sPos tileOffset(const CBlockImage& img, const sPos& p) {
    return sPos{p.x & img.BLOCK_UNIT_MASK, p.y & img.BLOCK_UNIT_MASK};
}

} // namespace

bool bltFrom(CBlockVMTC& img, const TMTC& src, const sPos& dpos, const sBox& box, uint32_t alpha) {
    if (!img.isEnable() || !src.isEnable()) return false;
    // First every tile gets its memory, on this thread (the image's count of
    // memory is not shared out). At full strength the blit is a copy of
    // every pixel, so a tile it covers wholly skips the background fill.
    bool whole = true;
    const bool any = img.walkAreaFrom(src.FPSZ(), dpos, box, [&](const sPos& dp, const sBox& sb) {
        SBlockPack* p = vtccomp::packOf(img, dp.x, dp.y);
        const bool covered = alpha == 255 && sb.w == img.BLOCK_UNIT && sb.h == img.BLOCK_UNIT;
        if (!p || !(p->commit || (covered ? img.commitBlockUnfilled(p) : img.commitBlock(p)))) whole = false;
    });
    if (!any) return false;
    // Then the pixels, bands of tile rows on several threads: each band
    // writes tiles of its own. A tile that could not be had is left out.
    walkInBands(img, dpos, box, true, [&](const sPos& bandPos, const sBox& band) {
        img.walkAreaFrom(src.FPSZ(), bandPos, band, [&](const sPos& dp, const sBox& sb) {
            SBlockPack* p = vtccomp::packOf(img, dp.x, dp.y);
            if (p && p->commit) src.bltEx(*img.viewOf(*p), tileOffset(img, dp), sb, alpha);
        });
        return true;
    });
    return whole;
}

bool bltFrom(CBlockVMTC& img, const TMTC& src, int32_t dx, int32_t dy, uint32_t alpha) {
    return bltFrom(img, src, sPos{dx, dy}, sBox{0, 0, src.m_dwWidth, src.m_dwHeight}, alpha);
}

bool bltFromEx(CBlockVMTC& img, const TMTC& ASrcImage, const sPos& ADstPos, const sBox& ASrcBox,
               uint32_t AAlpha, const SPixelOp& ABlendFunc) {
    if (AAlpha == 0 || !ABlendFunc || !img.isEnable() || !ASrcImage.isEnable()) return true;
    const SRowPut rp = SRowPut::scaled(ABlendFunc, AAlpha);
    bool ok = true;
    img.walkAreaFrom(ASrcImage.FPSZ(), ADstPos, ASrcBox, [&](const sPos& dp, const sBox& sb) {
        if (!ok) return;
        SBlockPack* p = vtccomp::packOf(img, dp.x, dp.y);
        if (!p || !vtccomp::ensureCommitted(img, *p)) {
            ok = false;
            return;
        }
        for (int32_t i = 0; i < sb.h; ++i)
            rp.row(img.tilePixel(*p, dp.x, dp.y + i), ASrcImage.pixelAt(sb.x, sb.y + i), sb.w);
    });
    return ok;
}

bool mixFrom(CBlockVMTC& img, const TMTC& src, const sPos& dpos, const sBox& box, uint32_t alpha) {
    // The merge always runs at full opacity; the source alphas carry it.
    (void)alpha;
    return walkFromCommitted(img, src, dpos, box, [&](SBlockPack& p, const sPos& dp, const sBox& sb) {
        src.bltPartEx2(*img.viewOf(p), tileOffset(img, dp), sb, 255, SPixelOp{mergeStd});
    });
}

bool bltFromCH(CBlockVMTC& img, const TChannel& src, const sPos& dpos, const sBox& box, uint32_t col,
               fptrPixelPut4core fnPut) {
    if (!fnPut) return false;
    return walkFromCommitted(img, src, dpos, box, [&](SBlockPack& p, const sPos& dp, const sBox& sb) {
        img.viewOf(p)->copyArea(src, tileOffset(img, dp), sb, col, fnPut);
    });
}
