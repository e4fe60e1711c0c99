// Row work shared by the composite operations of the tiled image: a put
// bound to its opacity rule, run over one row of a tile piece either through
// the blend-mode row functions or once a pixel; and the walk that cuts an
// area between two tiled images along both grids.
//
// Internal to the composite sources.
#pragma once

#include <algorithm>
#include <cstdint>

#include "image/TrueCnvs_rows.h"
#include "image/layerModes.h"
#include "image/layerRowDispatch.h"
#include "image/vtc.h"
#include "image/vtcComposite.h"

namespace vtccomp {

using layerrows::rowFormOfBlendKernel;
using layerrows::rowFormOfFixedKernel;
using layerrows::rowFormOfPaintKernel;
using layerrows::RowKind;
using layerrows::SRowForm;

// A put with its opacity rule: scaled puts take mul255(colour alpha,
// opacity), the others take opacity as it is.
class SRowPut {
public:
    // A paint kernel (fnPutA, the dissolve put ...): put(d, s, opacity).
    static SRowPut paint(fptrPixelPut4core put, uint32_t opacity) {
        return SRowPut(put, opacity, false, rowFormOfPaintKernel(put));
    }
    // put(d, s, mul255(s alpha, opacity)).
    static SRowPut scaled(fptrPixelPut4core put, uint32_t opacity) {
        // The row functions count the low byte of the opacity only, the
        // scaled product all of it.
        return SRowPut(put, opacity, true, opacity <= 255 ? rowFormOfBlendKernel(put) : SRowForm{});
    }
    // put(d, s, opacity) for any put.
    static SRowPut fixed(fptrPixelPut4core put, uint32_t opacity) {
        return SRowPut(put, opacity, false, opacity <= 255 ? rowFormOfFixedKernel(put) : SRowForm{});
    }

    // The put over n pixels of a row; d and s must not overlap.
    void row(sBGRA* d, const sBGRA* s, int32_t n) const {
        if (layerrows::runRowForm(form_, d, s, n, opacity_)) return;
        if (scaled_) {
            for (int32_t i = 0; i < n; ++i) put_(d + i, s[i].all, mul255(s[i].A, opacity_));
        } else {
            tcrows::withPut(put_, [&](auto fn) {
                for (int32_t i = 0; i < n; ++i) fn(d + i, s[i].all, opacity_);
            });
        }
    }
    // The put of colour c over n pixels of a row.
    void fill(sBGRA* d, uint32_t c, int32_t n) const {
        if (form_.kind != RowKind::PerPixel) {
            constexpr int32_t kChunk = 64;
            sBGRA src[kChunk];
            std::fill_n(&src[0].all, std::min(n, kChunk), c);
            for (int32_t i = 0; i < n; i += kChunk) row(d + i, src, std::min(kChunk, n - i));
            return;
        }
        const uint32_t a = scaled_ ? mul255(c >> 24, opacity_) : opacity_;
        tcrows::withPut(put_, [&](auto fn) {
            for (int32_t i = 0; i < n; ++i) fn(d + i, c, a);
        });
    }
    // The opacity the put gets for a pixel of colour c.
    uint32_t alphaFor(uint32_t c) const { return scaled_ ? mul255(c >> 24, opacity_) : opacity_; }

private:
    SRowPut(fptrPixelPut4core put, uint32_t opacity, bool scaled, SRowForm form)
        : put_(put), opacity_(opacity), scaled_(scaled), form_(form) {}

    fptrPixelPut4core put_;
    uint32_t opacity_;
    bool scaled_;
    SRowForm form_;
};

// The put of a layer composite: the paint kernel fnPutA of the layer's mode
// or, for a dithered layer, the calling thread's dissolve put set up around
// it with a copy of the layer's generator. False when the mode is unknown.
bool prepareLayerPut(const SLayerBlendAttr& obj, fptrPixelPut4core& put);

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
