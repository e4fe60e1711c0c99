// Every transfer of pixels between a layer's tiled image (CBlockVMTC) and
// anything else: copies to and from plain images, exact tile-aware copies
// between tiled images, opacity blits, mixing, compositing a layer onto
// another layer or the merged image with its blend mode, opacity and
// dissolve, clipped compositing (a layer clipped to the layer below) and
// extraction of one colour byte into a channel.
//
// All of them respect the sparse representation: an uncommitted source tile
// contributes its background colour, a destination tile is committed only
// when something really lands in it, and where a whole uncommitted
// destination tile takes a uniform result only its background changes.
//
// The tiled image is always the first argument; for the blits "from" a
// plain image or another tiled image it is the destination, for the blits
// "to" it is the source. Where two tiled images meet, their tile sizes may
// differ: pieces are cut along both grids.
//
// The composites that take an op (SPixelOp) run whole tile rows through the
// op's row function: the mode's row function for the kernels of the mode
// table, a loop over the pixel function for a bare put.
//
// Threads: the operations keep no state of their own, but the dissolved
// composites (a layer with ditherEnable) set up the calling thread's dissolve
// put, so one thread runs one of them at a time.
#pragma once

#include <cstdint>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "image/mixTypes.h"
#include "image/pixelOps.h"
#include "image/vtc.h"

// What the composites need of a layer: its blend mode, opacity and dissolve.
// The layer object hands its own fields over.
struct SLayerBlendAttr {
    uint8_t FLayerMode = 3; // TLayerMode, LM_STD; the high bit is ignored
    uint8_t FOpacity = 255;
    bool ditherEnable = false;
    uint8_t dither = 0; // dissolve level
    // The layer's dissolve generator. The composites work on a copy, so the
    // same layer always dissolves into the same pattern.
    SRand dizRand{};
};

// ======================================================================
// From the tiled image into a plain image (img is the source)

// box of img to dst at dpos: committed tiles through TMTC::bltEx at alpha,
// uncommitted ones store their background exactly (all four bytes, at full
// strength whatever alpha is). With fast set, uncommitted tiles whose
// background is invisible are skipped: for destinations cleared before.
// False when the clipped area is empty.
bool bltTo(const CBlockVMTC& img, TMTC& dst, const sPos& dpos, const sBox& box, uint32_t alpha, bool fast);
// The whole of img at (dx, dy).
bool bltTo(const CBlockVMTC& img, TMTC& dst, int32_t dx, int32_t dy, uint32_t alpha, bool fast);
// ABlendFunc(dst pixel, pixel, mul255(pixel alpha, AAlpha)); backgrounds of
// uncommitted tiles likewise, invisible ones skipped. Nothing when AAlpha is 0.
void bltToEx(const CBlockVMTC& img, TMTC& ADstImage, const sPos& ADstPos, const sBox& ASrcBox,
             uint32_t AAlpha, const SPixelOp& ABlendFunc);
// The same with AAlpha handed to the put unscaled.
void blendToEx(const CBlockVMTC& img, TMTC& ADstImage, const sPos& ADstPos, const sBox& ASrcBox,
               uint32_t AAlpha, const SPixelOp& ABlendFunc);
// Exact copy: pixels of committed tiles, backgrounds (invisible ones too) of
// the others.
void CopyToEx(const CBlockVMTC& img, TMTC& ADstImage, const sPos& ADstPos, const sBox& ASrcBox);
// Mixes into dst with TMTC::mixWith (committed tiles) or TMTC::mixFill with
// the background (uncommitted ones). False when the clipped area is empty.
bool mixTo(const CBlockVMTC& img, TMTC& dst, const sPos& dpos, const sBox& box, uint32_t dA, uint32_t sA,
           fptrPixelPut4core fnPut);
// The same through TMTC::mixWithEx / mixFillEx with mix.
bool mixToEx(const CBlockVMTC& img, TMTC& dst, const sPos& dpos, const sBox& box, uint32_t dA, uint32_t sA,
             const sTCMixParam& mix);
// Composites img (a layer image) into dst with the paint kernel fnPutA of
// the layer's mode at the layer's opacity, dissolved when ditherEnable is
// set; tiles with an invisible background are skipped. False when the
// opacity is 0, the mode is unknown or the clipped area is empty. part marks
// a redraw of part of the layer; the pattern of the dissolve does not depend
// on it.
bool layerBltTo(const CBlockVMTC& img, TMTC& dst, const SLayerBlendAttr& obj, const sPos& dpos,
                const sBox& box, bool part);
// The first paint level's composition: the mode's entry of the older table,
// its part blit for committed tiles and its pixel put for visible
// backgrounds, at the layer's opacity; no dissolve. False when the clipped
// area is empty.
bool layerOldBltTo(const CBlockVMTC& img, TMTC& dst, const SLayerBlendAttr& ld, const sPos& dpos,
                   const sBox& box);
// Screens byte AType of each pixel into the channel: d := d + s - d * s / 255.
// Invisible backgrounds are skipped. False when the clipped area is empty.
bool bltToChannel(const CBlockVMTC& img, TChannel& ADstChannel, const sPos& ADstPos, const sBox& ASrcBox,
                  TChannelType AType);
// The form older builds used to select from a layer set: visible backgrounds
// overwrite the channel instead of screening into it.
bool bltToChannelBefore5504(const CBlockVMTC& img, TChannel& ADstChannel, const sPos& ADstPos,
                            const sBox& ASrcBox, TChannelType AType);
// Copies nothing: only tells whether something of the area remains after
// clipping.
bool copyToChannel(const CBlockVMTC& img, TChannel& ADstChannel, const sPos& ADstPos, const sBox& ASrcBox,
                   TChannelType AType);

// ======================================================================
// From a plain image into the tiled image (img is the destination)

// TMTC::bltEx of box of src at dpos with alpha; every destination tile
// touched is committed. A tile that cannot be had is skipped and the others
// written; the answer is then false, as it is when nothing remains after
// clipping. The same holds for mixFrom and bltFromCH.
bool bltFrom(CBlockVMTC& img, const TMTC& src, const sPos& dpos, const sBox& box, uint32_t alpha);
bool bltFrom(CBlockVMTC& img, const TMTC& src, int32_t dx, int32_t dy, uint32_t alpha);
// ABlendFunc(tile pixel, source pixel, mul255(source alpha, AAlpha)). True
// without doing anything when AAlpha is 0 or nothing remains after
// clipping; false at the first tile that cannot be committed.
bool bltFromEx(CBlockVMTC& img, const TMTC& ASrcImage, const sPos& ADstPos, const sBox& ASrcBox,
               uint32_t AAlpha, const SPixelOp& ABlendFunc);
// Source pixels merged in with mergeStd at opacity 255; alpha is not used.
bool mixFrom(CBlockVMTC& img, const TMTC& src, const sPos& dpos, const sBox& box, uint32_t alpha);
// fnPut(pixel, col, channel byte) for each pixel (TMTC::copyArea from a channel).
bool bltFromCH(CBlockVMTC& img, const TChannel& src, const sPos& dpos, const sBox& box, uint32_t col,
               fptrPixelPut4core fnPut);

// ======================================================================
// Between tiled images (img is the destination unless stated)

// Exact tile-aware copy of box of src to dpos. Uniform source tiles landing
// on whole uncommitted destination tiles only set their background.
bool copyArea(CBlockVMTC& img, const CBlockVMTC& src, const sPos& dpos, const sBox& box);
// The whole of src to (0, 0).
bool copyArea(CBlockVMTC& img, const CBlockVMTC& src);
// bltWithEx with blendPixelNormal.
bool copyArea(CBlockVMTC& img, const CBlockVMTC& ASrcImage, const sPos& ADstPos, const sBox& ASrcBox,
              uint32_t ASrcAlpha);
// ABlendFunc(d, s, mul255(s alpha, AAlpha)) for each source pixel; a source
// background whose scaled alpha is 0 adds nothing. True without doing
// anything when AAlpha is 0 or nothing remains after clipping; false at the
// first destination tile that cannot be committed.
bool bltWithEx(CBlockVMTC& img, const CBlockVMTC& ASrcImage, const sPos& ADstPos, const sBox& ASrcBox,
               uint32_t AAlpha, const SPixelOp& ABlendFunc);
// The same with AAlpha unscaled; invisible source backgrounds are put too.
bool blendWithEx(CBlockVMTC& img, const CBlockVMTC& ASrcImage, const sPos& ADstPos, const sBox& ASrcBox,
                 uint32_t AAlpha, const SPixelOp& ABlendFunc);
// Mixes with the rule of TMTC::mixWith: each destination alpha scaled by dA,
// then fnPut(pixel, source pixel, sA). False when the clipped area is empty.
bool mixWith(CBlockVMTC& img, const CBlockVMTC& src, const sPos& dpos, const sBox& box, uint32_t dA,
             uint32_t sA, fptrPixelPut4core fnPut);
// The same with the rule of TMTC::mixWithEx.
bool mixWithEx(CBlockVMTC& img, const CBlockVMTC& src, const sPos& dpos, const sBox& box, uint32_t dA,
               uint32_t sA, const sTCMixParam& mix);
// Composites src (a layer image) in with the paint kernel fnPutA of obj's
// mode at obj's opacity (no dissolve); invisible source backgrounds are
// skipped. False when the opacity is 0, the mode is unknown or the clipped
// area is empty.
bool layerBlt(CBlockVMTC& img, const CBlockVMTC& src, const SLayerBlendAttr& obj, const sPos& dpos,
              const sBox& box);
bool layerBlt(CBlockVMTC& img, const CBlockVMTC& src, const SLayerBlendAttr& obj, int32_t dx, int32_t dy);
// img is the source here: composites it into the tiled image dst with the
// first paint level's rules at obj's opacity; the alpha of every destination
// pixel reached becomes 255, except on whole uncommitted tiles, whose
// background alone takes the put.
bool oldBltTo(const CBlockVMTC& img, CBlockVMTC& dst, const SLayerBlendAttr& obj, const sPos& dpos,
              const sBox& box);

// ---- clipped compositing (img is the base layer) ----

// Composites src, a layer clipped to img, only where img's pixels are
// visible, with the put and dissolve of layerBltTo. False (nothing done)
// when obj's opacity is 0 or its mode unknown.
bool clipBltBlkTCToLyr(CBlockVMTC& img, const CBlockVMTC& src, const SLayerBlendAttr& obj, const sPos& dpos,
                       const sBox& box, bool part);
// The walk behind it: box of src (read with PixelGet, clamped into src) at
// dpos. A committed tile takes fnPut(pixel, source, alpha) where its pixel
// is visible; an uncommitted tile with a visible background is committed
// and takes it on every pixel of the piece; one with an invisible
// background is skipped.
void clipBltBlkTCFrom(CBlockVMTC& img, const CBlockVMTC& src, const sPos& dpos, const sBox& box,
                      uint32_t alpha, const SPixelOp& fnPut);
// The two per-tile steps of that walk, for one piece of dstBlock (a tile of
// img): dpos is the piece's top-left pixel in img (it and the piece's size
// srcbox.w x srcbox.h stay inside the tile's unit), srcbox its place in src.
// clipBltBlkTCToBlk needs a committed tile and puts only where the pixel is
// visible; bltBlkTCToBlk commits the tile and puts everywhere.
void clipBltBlkTCToBlk(CBlockVMTC& img, SBlockPack& dstBlock, const CBlockVMTC& src, const sPos& dpos,
                       const sBox& srcbox, uint32_t alpha, const SPixelOp& fnPut);
void bltBlkTCToBlk(CBlockVMTC& img, SBlockPack& dstBlock, const CBlockVMTC& src, const sPos& dpos,
                   const sBox& srcbox, uint32_t alpha, const SPixelOp& fnPut);
