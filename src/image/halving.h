// Reduced copies of the tiled images: the tile halving behind the image
// pyramids of layers and masks, the halving of a whole tiled image by two,
// and the area-averaging reductions and previews of thumbnails.
//
// Pyramids. A layer keeps five images with tiles of 32, 16, 8, 4 and 2
// pixels, a mask five with tiles of 64 .. 4. Every level has the same grid
// of tiles, so tile (column, row) of a level is made from the same tile of
// the level below alone and a change climbs the pyramid tile by tile without
// looking at neighbours. The layer and the mask walk their levels and tiles;
// the routines here do one tile.
//
// The whole-image halving leaves a destination pixel alone where its source
// pixels hold nothing visible, so callers that build a fresh reduction clear
// the destination first.
#pragma once

#include <cstdint>

#include "image/TrueCnvs.h"
#include "image/exUtils.h"
#include "image/vch.h"
#include "image/vtc.h"

// ---- pyramid tiles ----

// dst (a committed tile of half src's edge length) := src (committed)
// halved: each pixel from its 2 x 2 source pixels, alpha (sum + 3) >> 2 (so
// a single faint pixel still shows one level up) and each colour weighted by
// alpha; where all four alphas are 0 the pixel becomes transparent and keeps
// its colour. False, with nothing written, when either tile has no memory or
// src is not twice dst's size.
bool halveTileVMTC(SBlockPack& dst, const SBlockPack& src);
// The same for mask tiles, each byte the bitwise or of its 2 x 2 source bytes,
// so that any selected source byte leaves a trace in the smaller level.
bool halveTileVCH(SBlockPack& dst, const SBlockPack& src);

// One pyramid step for tile (col, row): when the lower tile is committed the
// upper one is committed and halved from it; otherwise the upper tile gives
// its memory back and takes the lower tile's background. False when the
// tile is outside either grid or the upper tile cannot be committed (the
// warning has been shown then). The caller shrinks the upper level
// afterwards.
bool updatePyramidTileVMTC(CBlockVMTC& upper, const CBlockVMTC& lower, int32_t col, int32_t row);
bool updatePyramidTileVCH(CBlockVCH& upper, const CBlockVCH& lower, int32_t col, int32_t row);

// ---- whole-image halving ----
//
// Halves the part of src covered by r (source pixels) into dst by two in x,
// in y or in both. dst needs src's tile size and at least half of src's size
// (rounded up) in the halved directions; its tiles are committed as they are
// written. The area worked is r widened outwards to whole source tile pairs
// in the halved directions and whole tiles in the other, within src.
//
// 32-bit pairs and quads: alpha := sum >> 1 (or >> 2), colour := sum(c * a) /
// sum(a); nothing is written where the alpha sum is 0. Masks average the
// bytes. An odd last column or row is copied (xy halving: averaged along the
// other direction, the corner copied). An uncommitted source tile fills its
// part with its background when that is visible (alpha above 0, or a byte
// above 0) and leaves its part alone otherwise.
//
// False when either image is not enabled, the tile sizes differ, r misses
// src or a destination tile could not be committed (the rest is still done).
bool halveBlockVMTCX(CBlockVMTC& dst, const CBlockVMTC& src, const sRect& r);
bool halveBlockVMTCY(CBlockVMTC& dst, const CBlockVMTC& src, const sRect& r);
bool halveBlockVMTCXY(CBlockVMTC& dst, const CBlockVMTC& src, const sRect& r);
bool halveBlockVCHX(CBlockVCH& dst, const CBlockVCH& src, const sRect& r);
bool halveBlockVCHY(CBlockVCH& dst, const CBlockVCH& src, const sRect& r);
bool halveBlockVCHXY(CBlockVCH& dst, const CBlockVCH& src, const sRect& r);

// ---- reductions and previews ----

// The area (sx, sy, simgW, simgH) of src reduced onto the whole of dst, only
// the destination pixels of (dx, dy, dw, dh) clipped to dst being written.
// Steps are 22.10 fixed point; each destination pixel is the plain average
// (every channel, alpha included) of the (simgW div dst width + 1) x
// (simgH div dst height + 1) source pixels from its mapped position. The
// layer form reads clamped to the image; the mask form reads 0 outside it
// and writes grey pixels with alpha 0. False when the clipped rectangle or
// the source area is empty.
bool FilterSmallenPart(const CBlockVMTC& src, TMTC& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                       int32_t sx, int32_t sy, int32_t simgW, int32_t simgH);
bool FilterSmallenPart(const CBlockVCH& src, TMTC& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                       int32_t sx, int32_t sy, int32_t simgW, int32_t simgH);

// The whole of src reduced into dst (normally smaller): each destination
// pixel the plain average of a 4 x 4 grid of samples spread over its source
// area. Destination tiles whose pixels all come out equal end without
// memory, with that value as background. False when either image is empty.
bool FilterSmallenHQ(const CBlockVMTC& src, CBlockVMTC& dst);
bool FilterSmallenHQ(const CBlockVCH& src, CBlockVCH& dst);

// Nearest-neighbour preview of a docw x doch document image: each pixel (x,
// y) of (dx, dy, dw, dh) clipped to dst := src pixel (x * docw div dst width,
// y * doch div dst height), clamped. sx and sy are not used. False when the
// clipped rectangle is empty.
bool makePreview(const CBlockVMTC& src, TMTC& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                 int32_t sy, int32_t docw, int32_t doch);

// Bilinear grey preview of a mask: srcBox of src is stretched over dstBox of
// dst (16.16 steps); each pixel whose source position lies inside the mask
// becomes an opaque grey of the interpolated byte. Neighbours beyond the
// right or bottom edge repeat the edge byte. False when dstBox misses dst or
// either box is empty.
bool makePreviewImg(const CBlockVCH& src, TMTC& dst, const sBox& dstBox, const sBox& srcBox);
