// Row work shared by the composite operations of the tiled image: an op
// bound to its opacity rule, run over one row of a tile piece through the
// op's row function; and the walk that cuts an area between two tiled
// images along both grids.
//
// Internal to the composite sources.
#pragma once

#include <algorithm>
#include <cstdint>

#include "image/TrueCnvs_rows.h"
#include "image/dissolvePass.h"
#include "image/layerModes.h"
#include "image/vtc.h"
#include "image/vtcComposite.h"

namespace vtccomp {

// An op with its opacity rule: scaled ops take mul255(colour alpha,
// opacity), the others take opacity as it is.
class SRowPut {
public:
    // op(d, s, mul255(s alpha, opacity)).
    static SRowPut scaled(const SPixelOp& op, uint32_t opacity) {
        return SRowPut(op, opacity, TPutAlpha::Scaled);
    }
    // op(d, s, opacity): paint kernels (fnPutA, the dissolve put ...) and
    // anything else at one opacity.
    static SRowPut fixed(const SPixelOp& op, uint32_t opacity) {
        return SRowPut(op, opacity, TPutAlpha::Fixed);
    }

    // The op over n pixels of a row; d and s must not overlap.
    void row(sBGRA* d, const sBGRA* s, int32_t n) const { op_.runRow(d, s, n, opacity_, rule_); }
    // The op with colour c over n pixels of a row.
    void fill(sBGRA* d, uint32_t c, int32_t n) const { op_.fillRow(d, c, n, opacity_, rule_); }
    // n pixels left out of the walk (see passOverPixels).
    void passOver(int64_t n) const { passOverPixels(op_, n); }
    // The opacity the op gets for a pixel of colour c.
    uint32_t alphaFor(uint32_t c) const {
        return rule_ == TPutAlpha::Scaled ? mul255(c >> 24, opacity_) : opacity_;
    }

private:
    SRowPut(const SPixelOp& op, uint32_t opacity, TPutAlpha rule) : op_(op), opacity_(opacity), rule_(rule) {}

    SPixelOp op_;
    uint32_t opacity_;
    TPutAlpha rule_;
};

// The op of a layer composite: the paint kernel fnPutA of the layer's mode
// or, for a dithered layer, the calling thread's dissolve put set up around
// it with a copy of the layer's generator. False when the mode is unknown.
bool prepareLayerPut(const SLayerBlendAttr& obj, SPixelOp& op);

// Ops of the layer mode table and the two plain puts: pure functions of
// their arguments, free to run on any thread in any order of pieces. A
// dissolve put is not (it draws from its generator pixel by pixel, on the
// thread it was set up on), nor is anything else a caller hands in.
bool isLayerTableOp(const SPixelOp& op);
// Whether k is one of the merge kernels of the mode tables, whose result
// depends on nothing but their arguments.
bool isMergeKernel(fptrPixelPut4core k);

// Below this many pixels a composite stays on the calling thread.
constexpr int64_t kParallelPixels = 256 * 256;

// A pack of img, for writing.
inline SBlockPack* packOf(CBlockVMTC& img, int32_t x, int32_t y) {
    return img.seekBlockBP(int32_t(uint32_t(x) >> img.BLOCK_SHIFT), int32_t(uint32_t(y) >> img.BLOCK_SHIFT),
                           false);
}

// Committed first when it was not; false when the memory cannot be had.
inline bool ensureCommitted(CBlockVMTC& img, SBlockPack& pack) {
    return pack.commit || img.commitBlock(&pack);
}

// The piece's position inside its tile.
inline sBox localBox(const CBlockImage& img, const sBox& piece) {
    return sBox{piece.x & img.BLOCK_UNIT_MASK, piece.y & img.BLOCK_UNIT_MASK, piece.w, piece.h};
}

// Clips box of src at dpos in dst, then cuts it along src's grid and each
// part along dst's grid: fn(piece in dst, the same piece in src). Every
// piece lies in one tile of each. False when nothing remains.
template <class F>
bool walkTiled(const CBlockVMTC& dst, const CBlockVMTC& src, const sPos& dpos, const sBox& box, F&& fn) {
    if (!dst.isEnable() || !src.isEnable()) return false;
    sPos p = dpos;
    sBox b = box;
    if (!clipBltRect(dst.imageSize, src.imageSize, p, b)) return false;
    src.cutPieces(b, [&](const sBox& sp) {
        const sPos dp{p.x + sp.x - b.x, p.y + sp.y - b.y};
        dst.cutPieces(sBox{dp.x, dp.y, sp.w, sp.h}, [&](const sBox& piece) {
            fn(piece, sBox{sp.x + piece.x - dp.x, sp.y + piece.y - dp.y, piece.w, piece.h});
        });
    });
    return true;
}

} // namespace vtccomp
