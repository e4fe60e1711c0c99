// Operations of the tiled mask image that meet layer pixels: a mask built
// from a layer's brightness or alpha (selection from a layer), a layer's
// alpha multiplied by a mask (clearing or cutting the selected part), and a
// selection grown or shrunk by one pixel (3 x 3 maximum or minimum).
//
// In every function the first argument is the mask. Colours of layers are
// never changed, only alpha bytes. Callers shrink the results
// (shrinkMemory) afterwards: the writers here commit every tile they touch.
#pragma once

#include <cstdint>

#include "image/TrueCnvs.h"
#include "image/exUtils.h"
#include "image/vch.h"
#include "image/vtc.h"

// ---- masks from layers ----
//
// Each returns whether the area written was non-empty. The forms taking a
// tiled layer cover (0, 0, layer size) clipped to the mask and leave the
// rest of the mask alone; the forms taking a plain image first fill the
// whole mask with 0, then cover the image placed at dpos.

// byte := v * alpha / 255 (rounded down), v being the pixel's luminance, or
// 255 - luminance with inv.
bool makeFromValue(CBlockVCH& mask, const CBlockVMTC& tc, bool inv);
bool makeFromValue(CBlockVCH& mask, const TMTC& tc, const sPos& dpos, bool inv);
// byte := the pixel's alpha.
bool makeFromMask(CBlockVCH& mask, const CBlockVMTC& tc);
bool makeFromMask(CBlockVCH& mask, const TMTC& tc, const sPos& dpos);

// ---- alpha masking ----
//
// The alpha of each destination pixel from ADstPos on := alpha * m / 255
// (div255), m being the mask byte of ASrcBox at the same place (255 - m with
// AInvert). The boxes are clipped to both images first; false when nothing
// remains.

bool effectToAlphaChannel(const CBlockVCH& mask, TMTC& ADstImage, const sPos& ADstPos, const sBox& ASrcBox,
                          bool AInvert);
// Into a tiled layer: where a uniform mask tile meets a whole uncommitted
// layer tile only that tile's background alpha changes. False as well when a
// layer tile cannot be committed; the pieces done before it stay changed.
bool effectToAlphaChannel(const CBlockVCH& mask, CBlockVMTC& ADstBlockImage, const sPos& ADstPos,
                          const sBox& ASrcBox, bool AInvert);

// ---- selection grow and shrink ----
//
// dst := the 3 x 3 maximum (grow) or minimum (shrink) of src over a
// rectangle clipped to dst; src is read clamped at its edge, so a selection
// touching the image edge does not shrink from outside. Bytes of dst outside
// the rectangle are not touched: dst is expected to be empty or a copy of
// src. False when src has no content tile or the rectangle is empty; the
// fast forms also when their row buffers cannot be had (nothing written).

// Over src's findBlockRect, a plain 3 x 3 scan per pixel.
bool makeInflate(CBlockVCH& dst, const CBlockVCH& src);
bool makeDeflate(CBlockVCH& dst, const CBlockVCH& src);
// Over src's findBlockRect grown by one pixel, so that content touching a
// tile edge grows across it.
bool makeInflateFast(CBlockVCH& dst, const CBlockVCH& src);
// Over src's findBlockRect itself; kept for replaying events of older builds,
// whose grown selections stop at the edge of the content tiles.
bool makeInflateFast_Old(CBlockVCH& dst, const CBlockVCH& src);
// The separable maximum over r (clipped to dst): each source row's
// horizontal maximum is computed once and serves three output rows.
bool makeInflateFastCore(CBlockVCH& dst, const CBlockVCH& src, const sRect& r);
// The separable minimum over src's findBlockRect.
bool makeDeflateFast(CBlockVCH& dst, const CBlockVCH& src);
