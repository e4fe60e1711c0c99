// CLayerData: moving a layer's pixels into other images and layers with its
// blend mode, opacity and dither; the image blends that take a layer's
// settings; the pyramid rebuild; the painted-rectangle search.
#include <algorithm>

#include "document/Layer.h"
#include "image/halving.h"
#include "image/paintKernels.h"
#include "image/pixelThreads.h"

namespace {

// Tiles of one mipmap level a thread is handed at least.
constexpr int32_t kMipmapTilesPerPiece = 64;

// Version bits of the older blends: the low word picks how many mode pairs
// have a kernel of their own; bit 16 makes the two-row rule skip transparent
// source pixels.
uint32_t pairCategory(uint32_t ver) {
    return ver & 0xFFFFu;
}
bool nopSrcTP(uint32_t ver) {
    return (ver & 0x10000u) != 0;
}

// The opacity a blend runs at: the layer's, scaled by the caller's.
uint32_t scaledOpacity(uint8_t layerOpacity, uint32_t AOpacity) {
    return mul255(layerOpacity, std::min<uint32_t>(AOpacity, 255));
}

// From version 0x50001 on a dithered source layer merged into another layer
// keeps its dither.
constexpr uint32_t kDitherMergeVersion = 0x50001;

// Wraps op in the calling thread's dissolve put for a dithered layer; the
// generator is copied, so the layer's own state never advances.
SPixelOp withDissolve(const SPixelOp& op, bool enable, const SRand& rand, uint8_t level) {
    if (!enable) return op;
    setupDissolvePut(op.pixel, rand, level);
    return SPixelOp{dissolvePut};
}

// Calls fn(destination pixel, source colour) for every pixel of box of img
// placed at pos in dst that has something to give: pixels of committed tiles
// and the backgrounds of uncommitted tiles when visible. False when the area
// clips away.
template <class F>
bool forEachSourcePixel(const CBlockVMTC& img, TMTC& dst, const sPos& pos, const sBox& box, F&& fn) {
    if (!img.isEnable() || !dst.isEnable()) return false;
    return img.walkAreaTo(dst.FPSZ(), pos, box, [&](const sPos& dp, const sBox& piece) {
        const SBlockPack* pack = img.blockOfPixel(piece.x, piece.y);
        if (!pack || (!pack->commit && pack->bgCol.A == 0)) return;
        for (int32_t j = 0; j < piece.h; ++j) {
            sBGRA* d = dst.pixelAt(dp.x, dp.y + j);
            for (int32_t i = 0; i < piece.w; ++i)
                fn(d + i,
                   pack->commit ? img.tilePixel(*pack, piece.x + i, piece.y + j)->all : pack->bgCol.all);
        }
    });
}

// The two-row rule of the older mix onto a target with alpha, for one pixel.
// The source's coverage a joins the target's da; the colour is worked on a
// temporary started from c0 (or the source), with the target put into it at
// its own alpha and the source put with the mode's paint kernel, then
// divided back by the joined alpha.
struct SOldMixRule {
    sBGRA c0;
    bool initSrc;
    fptrPixelPut4core kernel;

    void operator()(sBGRA* d, uint32_t s, uint32_t o) const {
        const uint32_t sa = s >> 24;
        if (sa == 0) return;
        const uint32_t a = mul255(sa, o);
        const uint32_t da = d->A;
        const uint32_t A = da + a - mul255(da, a);
        if (da > 254) {
            kernel(d, s, a);
            d->A = uint8_t(A);
            return;
        }
        if (A == 0) return;
        sBGRA t;
        t.all = initSrc ? s : c0.all;
        pixelPutAlpha(&t, d->all, da);
        kernel(&t, s, a);
        const auto unmul = [A](uint8_t c) { return uint8_t(std::min<uint32_t>(c * 255u / A, 255u)); };
        d->B = unmul(t.B);
        d->G = unmul(t.G);
        d->R = unmul(t.R);
        d->A = uint8_t(A);
    }
};

// The older whole-image mix onto a target with alpha (view images): the
// pair kernel of (normal, mode) or the two-row rule of the mix parameter,
// with the target at full opacity.
bool oldMixTo(const CBlockVMTC& img, TMTC& dst, const sPos& pos, const sBox& box, uint8_t mode,
              uint32_t opacity, uint32_t ver) {
    if (fptrPixelPut4core k = findModePairKernel(LM_STD, mode, pairCategory(ver)))
        return ::mixTo(img, dst, pos, box, 255, opacity, k);
    const SLayerParam* std_ = getLayerParam(LM_STD);
    const SLayerParam* row = getLayerParam(mode);
    if (!std_ || !row) return false;
    return ::mixToEx(img, dst, pos, box, 255, opacity, makeOldLayerMixParam(*std_, *row, nopSrcTP(ver)));
}

} // namespace

// ======================================================================
// Onto plain images

void CLayerData::clearImage() {
    if (imageTC) imageTC->clearImage(FLayerMode);
}

bool CLayerData::bltTo(TMTC& dst, int32_t x, int32_t y) const {
    if (!imageTC) return false;
    return layerBltTo(*imageTC, dst, blendAttr(), sPos{x, y}, boxFromSize(imageTC->imageSize), false);
}

bool CLayerData::bltPartTo(TMTC& dst, int32_t x, int32_t y, int32_t w, int32_t h) const {
    if (!imageTC) return false;
    return layerBltTo(*imageTC, dst, blendAttr(), sPos{x, y}, sBox{x, y, w, h}, true);
}

bool CLayerData::oldBltTo(TMTC& dst, int32_t x, int32_t y) const {
    if (!imageTC) return false;
    return layerOldBltTo(*imageTC, dst, blendAttr(), sPos{x, y}, boxFromSize(imageTC->imageSize));
}

bool CLayerData::oldBltPartTo(TMTC& dst, int32_t x, int32_t y, int32_t w, int32_t h) const {
    if (!imageTC) return false;
    return layerOldBltTo(*imageTC, dst, blendAttr(), sPos{x, y}, sBox{x, y, w, h});
}

bool CLayerData::oldBltTo(CBlockVMTC& dst, int32_t x, int32_t y) const {
    if (!imageTC) return false;
    return ::oldBltTo(*imageTC, dst, blendAttr(), sPos{x, y}, boxFromSize(imageTC->imageSize));
}

void CLayerData::bltToEx(TMTC& ADstImage, int32_t AMipmapIndex, const sPos& ADstPos, const sBox& ASrcBox,
                         uint32_t AVersion, uint32_t AOpacity) const {
    if (!usesCurrentBlendKernels(AVersion)) {
        bltToEx_Before55(ADstImage, AMipmapIndex, ADstPos, ASrcBox, AOpacity);
        return;
    }
    const CBlockVMTC* img = getMipmapImage(AMipmapIndex);
    const SLayerParam* row = getLayerParam(FLayerMode);
    if (!img || !row) return;
    const SPixelOp put = withDissolve(row->fnBlt, ditherEnable, dizRand, dither);
    ::bltToEx(*img, ADstImage, ADstPos, ASrcBox, scaledOpacity(FOpacity, AOpacity), put);
}

void CLayerData::bltToEx_Before55(TMTC& ADstImage, int32_t AMipmapIndex, const sPos& ADstPos,
                                  const sBox& ASrcBox, uint32_t AOpacity) const {
    const CBlockVMTC* img = getMipmapImage(AMipmapIndex);
    const SLayerParam* row = getLayerParam(FLayerMode);
    if (!img || !row || FOpacity == 0) return;
    // The paint kernel scales by the colour's alpha itself, so the opacity
    // goes in unscaled.
    const SPixelOp put = withDissolve(row->fnPutA, ditherEnable, dizRand, dither);
    ::blendToEx(*img, ADstImage, ADstPos, ASrcBox, scaledOpacity(FOpacity, AOpacity), put);
}

bool CLayerData::mixToEx(TMTC& ADstImage, int32_t AMipmapIndex, const sPos& ADstPos, const sBox& ASrcBox,
                         uint32_t AVersion, uint32_t AOpacity) const {
    if (!usesCurrentBlendKernels(AVersion))
        return mixToEx_Before55(ADstImage, AMipmapIndex, ADstPos, ASrcBox, AVersion, AOpacity);
    const CBlockVMTC* img = getMipmapImage(AMipmapIndex);
    const SLayerParam* row = getLayerParam(FLayerMode);
    if (!img || !row) return false;
    sPos p = ADstPos;
    sBox b = ASrcBox;
    if (!ADstImage.isEnable() || !clipBltRect(ADstImage.FPSZ(), img->imageSize, p, b)) return false;
    const uint32_t o = scaledOpacity(FOpacity, AOpacity);
    if (o == 0) return false;
    if (ditherEnable) {
        ::bltToEx(*img, ADstImage, ADstPos, ASrcBox, o, withDissolve(row->fnMix, true, dizRand, dither));
    } else if ((FLayerMode & 127) == LM_PASSTHROUGH) {
        // The pass-through kernel fades the target towards the composed
        // result by the opacity, which therefore goes in unscaled.
        ::blendToEx(*img, ADstImage, ADstPos, ASrcBox, o, row->fnMix);
    } else {
        ::bltToEx(*img, ADstImage, ADstPos, ASrcBox, o, row->fnMix);
    }
    return true;
}

bool CLayerData::mixToEx_Before55(TMTC& ADstImage, int32_t AMipmapIndex, const sPos& ADstPos,
                                  const sBox& ASrcBox, uint32_t ver, uint32_t AOpacity) const {
    const CBlockVMTC* img = getMipmapImage(AMipmapIndex);
    if (!img) return false;
    const uint32_t o = scaledOpacity(FOpacity, AOpacity);
    if (o == 0) return false;
    if (fptrPixelPut4core k = findModePairKernel(LM_STD, FLayerMode, pairCategory(ver)))
        return forEachSourcePixel(*img, ADstImage, ADstPos, ASrcBox,
                                  [&](sBGRA* d, uint32_t s) { k(d, s, o); });
    const SLayerParam* std_ = getLayerParam(LM_STD);
    const SLayerParam* row = getLayerParam(FLayerMode);
    if (!std_ || !row) return false;
    const SOldMixRule rule{std_->c0.all >= row->c0.all ? std_->c0 : row->c0, (row->flags & mtfInitSrc) != 0,
                           row->fnPut};
    return forEachSourcePixel(*img, ADstImage, ADstPos, ASrcBox,
                              [&](sBGRA* d, uint32_t s) { rule(d, s, o); });
}

bool CLayerData::mixToEx(TMTC& dst, const sPos& pos, const sBox& box, uint32_t ver) const {
    if (!imageTC) return false;
    return oldMixTo(*imageTC, dst, pos, box, FLayerMode, FOpacity, ver);
}

bool CLayerData::mipmapMixToEx(TMTC& dst, int32_t mipmapIndex, uint32_t ver) const {
    return mipmapMixToEx(dst, sPos{0, 0}, mipmapIndex, ver);
}

bool CLayerData::mipmapMixToEx(TMTC& dst, const sPos& dstPos, int32_t mipmapIndex, uint32_t ver) const {
    const CBlockVMTC* img = getMipmapImage(mipmapIndex);
    if (!img) return false;
    return oldMixTo(*img, dst, dstPos, boxFromSize(img->imageSize), FLayerMode, FOpacity, ver);
}

bool CLayerData::mipmapMixToEx(TMTC& dst, int32_t mipmapIndex, uint32_t ver, uint32_t parentAlpha) const {
    const CBlockVMTC* img = getMipmapImage(mipmapIndex);
    if (!img || FOpacity == 0 || parentAlpha == 0) return false;
    const uint32_t o = uint32_t(FOpacity) * std::min<uint32_t>(parentAlpha, 255) / 255;
    return oldMixTo(*img, dst, sPos{0, 0}, boxFromSize(img->imageSize), FLayerMode, o, ver);
}

// ======================================================================
// Into another layer

bool CLayerData::bltWithEx(const CLayerData& ASrcLayer, const sPos& ADstPos, const sBox& ASrcBox,
                           uint32_t AVersion) {
    if (!usesCurrentBlendKernels(AVersion)) return mixWithEx_Before55(ASrcLayer, ADstPos, ASrcBox, AVersion);
    const SLayerParam* row = getLayerParam(ASrcLayer.FLayerMode);
    if (!imageTC || !ASrcLayer.imageTC || !row) return false;
    // The target's generator: the merged pixels belong to this layer now.
    const SPixelOp put = withDissolve(row->fnBlt, AVersion >= kDitherMergeVersion && ASrcLayer.ditherEnable,
                                      dizRand, ASrcLayer.dither);
    return ::bltWithEx(*imageTC, *ASrcLayer.imageTC, ADstPos, ASrcBox, ASrcLayer.FOpacity, put);
}

bool CLayerData::mixWithEx(const CLayerData& ASrcLayer, const sPos& ADstPos, const sBox& ASrcBox,
                           uint32_t AVersion) {
    if (!usesCurrentBlendKernels(AVersion)) return mixWithEx_Before55(ASrcLayer, ADstPos, ASrcBox, AVersion);
    const SLayerParam* row = getLayerParam(ASrcLayer.FLayerMode);
    if (!imageTC || !ASrcLayer.imageTC || !row) return false;
    const bool dissolved = AVersion >= kDitherMergeVersion && ASrcLayer.ditherEnable;
    if (!dissolved && (ASrcLayer.FLayerMode & 127) == LM_PASSTHROUGH)
        return ::blendWithEx(*imageTC, *ASrcLayer.imageTC, ADstPos, ASrcBox, ASrcLayer.FOpacity, row->fnMix);
    const SPixelOp put = withDissolve(row->fnMix, dissolved, dizRand, ASrcLayer.dither);
    return ::bltWithEx(*imageTC, *ASrcLayer.imageTC, ADstPos, ASrcBox, ASrcLayer.FOpacity, put);
}

bool CLayerData::mixWithEx_Before55(const CLayerData& ld, const sPos& pos, const sBox& box, uint32_t ver) {
    const SLayerParam* lower = getLayerParam(FLayerMode);
    const SLayerParam* upper = getLayerParam(ld.FLayerMode);
    if (!imageTC || !ld.imageTC || !lower || !upper) return false;
    bool r;
    if (fptrPixelPut4core k = findModePairKernel(FLayerMode, ld.FLayerMode, pairCategory(ver)))
        r = ::mixWith(*imageTC, *ld.imageTC, pos, box, FOpacity, ld.FOpacity, k);
    else
        r = ::mixWithEx(*imageTC, *ld.imageTC, pos, box, FOpacity, ld.FOpacity,
                        makeOldLayerMixParam(*lower, *upper, nopSrcTP(ver)));
    // The opacity has gone into the pixels.
    FOpacity = 255;
    if ((lower->flags & mtfNega) != 0) imageTC->FilterXor(0x00FFFFFFu);
    return r;
}

bool CLayerData::mixWith(const CLayerData& ld) {
    if (!imageTC) return false;
    return mixWith(ld, sPos{0, 0}, boxFromSize(imageTC->imageSize));
}

bool CLayerData::mixWith(const CLayerData& ld, const sPos& pos, const sBox& box) {
    const fptrPixelPut4core k = getLayerMergeKernel(ld.FLayerMode);
    if (!imageTC || !ld.imageTC || !k) return false;
    const bool r = ::mixWith(*imageTC, *ld.imageTC, pos, box, FOpacity, ld.FOpacity, k);
    FOpacity = 255;
    return r;
}

// ======================================================================
// The pyramid and the painted rectangle

void CLayerData::updateMipmapCaches() {
    if (imageTC) updateMipmapCaches(rectFromSize(imageTC->imageSize));
}

void CLayerData::updateMipmapCaches(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom) {
    updateMipmapCaches(sRect{ALeft, ATop, ARight, ABottom});
}

void CLayerData::updateMipmapCaches(const sBox& ABox) {
    updateMipmapCaches(boxToRect(ABox));
}

void CLayerData::updateMipmapCaches(const sRect& updateRect) {
    if (!imageTC) return;
    for (const auto& level : FImages)
        if (!level || !level->isEnable()) return;
    sRect r = updateRect;
    if (!clipRectToSize(r, imageTC->imageSize)) return;
    // Every level has the same grid, so the range of tiles is the same on all.
    const int32_t shift = imageTC->BLOCK_SHIFT;
    const int32_t c0 = r.x0 >> shift, c1 = (r.x1 - 1) >> shift;
    const int32_t r0 = r.y0 >> shift, r1 = (r.y1 - 1) >> shift;
    for (int32_t l = 0; l + 1 < LAYER_MIPMAP_COUNT; ++l) {
        const CBlockVMTC& lower = *FImages[size_t(l)];
        CBlockVMTC& upper = *FImages[size_t(l + 1)];
        // Each upper tile follows the lower tile at the same place alone.
        // Tiles get or give back their memory here, on this thread (the
        // image's count of memory is not shared out); the halving of large
        // areas (an opened picture, a whole-layer change) is then shared
        // out by rows of tiles, with the bytes of one thread.
        bool anyToHalve = false;
        for (int32_t row = r0; row <= r1; ++row) {
            // A row of blank records hands its blank up: when the row above
            // reads the same, neither needs records of its own.
            if (!lower.rowReady(row) && !upper.rowReady(row) &&
                upper.blankPack().bgCol.all == lower.blankPack().bgCol.all)
                continue;
            for (int32_t col = c0; col <= c1; ++col) {
                const SBlockPack* lo = lower.peekBlock(col, row);
                SBlockPack* up = upper.seekBlockBP(col, row, false);
                if (!lo || !up) continue;
                if (!lo->commit) {
                    upper.decommitBlock(up);
                    up->bgCol = lo->bgCol;
                } else if (upper.commitBlock(up)) {
                    anyToHalve = true;
                }
            }
        }
        const int32_t cols = c1 - c0 + 1;
        const int32_t minRows = std::max(1, kMipmapTilesPerPiece / cols);
        if (anyToHalve)
            parallelPieces(r1 - r0 + 1, minRows, [&](int32_t first, int32_t end) {
                for (int32_t row = r0 + first; row < r0 + end; ++row)
                    for (int32_t col = c0; col <= c1; ++col) {
                        const SBlockPack* lo = lower.peekBlock(col, row);
                        // Only rows with a committed tile get here, and
                        // those the loop above gave records of their own.
                        if (!lo || !lo->commit) continue;
                        SBlockPack* up = upper.seekBlockBP(col, row, false);
                        if (up && up->commit) halveTileVMTC(*up, *lo);
                    }
            });
        const int32_t u = upper.BLOCK_UNIT;
        const sRect tiles{c0 * u, r0 * u, (c1 + 1) * u, (r1 + 1) * u};
        upper.shrinkMemory(&tiles, true);
    }
}

bool CLayerData::findRect(sRect* ARect) const {
    if (!ARect || !imageTC || !FImages[1]) return false;
    sRect r;
    if (!FImages[1]->findBlockRect(r)) return false;
    // Level 1 has half the pixels: its tile rectangle doubled covers the
    // same tiles of level 0.
    r = {r.x0 * 2, r.y0 * 2, r.x1 * 2, r.y1 * 2};
    return imageTC->findRect(&r, ARect);
}

bool CLayerData::ChangeUnderLyrClip(bool clip) {
    const bool old = FClipped;
    FClipped = clip;
    if (FLayerSetPair && FLayerSetPair->FClipped != clip) FLayerSetPair->ChangeUnderLyrClip(clip);
    return old;
}

// ======================================================================
// Image blends with a layer's settings

void blendImageWithLayerMode(TMTC& target, const TMTC& src, const sPos& pos, const sBox& srcBox,
                             const CLayerData& layer, uint32_t version, uint32_t AOpacity) {
    const SLayerParam* row = getLayerParam(layer.FLayerMode);
    const uint32_t o = scaledOpacity(layer.FOpacity, AOpacity);
    // A kernel at opacity 0 need not leave the target as it was.
    if (!row || o == 0) return;
    // Never a generator seeded from the clock: fills that sample the merged
    // picture and the rendered output must come out the same however often
    // it was drawn.
    const SPixelOp put =
        withDissolve(getLayerBltKernel(*row, version), layer.ditherEnable, layer.dizRand, layer.dither);
    if (usesCurrentBlendKernels(version))
        src.bltToEx(target, pos, srcBox, o, put);
    else
        src.bltPartEx2(target, pos, srcBox, o, put);
}

bool mixImageWithLayerMode(TMTC& target, const TMTC& src, const CLayerData& layer, const sPos& pos,
                           const sBox& srcBox, uint32_t version, uint32_t AOpacity) {
    if (!usesCurrentBlendKernels(version))
        return mixImageWithLayerModeBefore55(target, src, layer, pos, srcBox, version, AOpacity);
    const SLayerParam* row = getLayerParam(layer.FLayerMode);
    const uint32_t o = scaledOpacity(layer.FOpacity, AOpacity);
    sPos p = pos;
    sBox b = srcBox;
    if (!row || o == 0 || !clipBltRect(target.FPSZ(), src.FPSZ(), p, b)) return true;
    if ((layer.FLayerMode & 127) == LM_PASSTHROUGH)
        src.blendToEx(target, pos, srcBox, o, row->fnMix);
    else
        src.bltToEx(target, pos, srcBox, o, row->fnMix);
    return true;
}

bool mixImageWithLayerModeBefore55(TMTC& target, const TMTC& src, const CLayerData& layer, const sPos& pos,
                                   const sBox& srcBox, uint32_t version, uint32_t AOpacity) {
    const uint32_t o = scaledOpacity(layer.FOpacity, AOpacity);
    if (o == 0) return true;
    if (fptrPixelPut4core k = findModePairKernel(LM_STD, layer.FLayerMode, pairCategory(version))) {
        target.mixWith(src, pos, srcBox, 255, o, k);
        return true;
    }
    const SLayerParam* std_ = getLayerParam(LM_STD);
    const SLayerParam* row = getLayerParam(layer.FLayerMode);
    if (std_ && row)
        target.mixWithEx(src, pos, srcBox, 255, o, makeOldLayerMixParam(*std_, *row, nopSrcTP(version)));
    return true;
}
