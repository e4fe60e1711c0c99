// The sparse tiled BGRA image behind every raster layer and its mipmap
// levels, also the large working image of filters and transforms.
//
// Tiles are 32 x 32 pixels by default (mipmap levels use smaller ones), rows
// top-down without padding. A tile is seen as a small TMTC through a TVMTC
// made on use that owns no memory, so per-tile pixel work reuses the
// plain-image routines. An uncommitted tile reads as its background colour;
// writers commit tiles on demand and shrinkMemory hands back the memory of
// tiles that became uniform again. What layers and masks share is in
// tiledImage.h.
//
// Reads (getColor, PixelGet, the find... searches) never change the image,
// so the merge thread may read while nothing writes (see blocks.h).
#pragma once

#include <cstdint>
#include <string>

#include "image/TrueCnvs.h"
#include "image/blocks.h"
#include "image/byteBuf.h"
#include "image/tiledImage.h"

// The view of one layer tile.
using TVMTC = TTileView<TMTC>;

// 32 x 32 tiles at level 0, every tile starting uncommitted with background
// $00FFFFFF; the construction forms are the template's.
class CBlockVMTC : public TTiledImage<sBGRA, TMTC, 32, 0x00FFFFFFu> {
public:
    using TTiledImage::TTiledImage;
    explicit CBlockVMTC(const CBlockVMTC& src) : TTiledImage(src) {}

    // ---- pixel access ----
    //
    // getColor, PixelGet, setPixel, seekPixelNC and seekPixel: see
    // TTiledImage.

    // initColor outside the image, else getColor.
    uint32_t getColor2(int32_t x, int32_t y) const {
        return isInsideSize(x, y, imageSize.x, imageSize.y) ? getColor(x, y) : initColor.all;
    }
    // Luminance of the pixel or background; 0 outside the grid.
    uint8_t PixelGetY(int32_t x, int32_t y) const;

    // ---- whole-area operations ----
    //
    // Over box clipped to the image; a piece that covers an uncommitted tile
    // wholly changes only the background, any other piece commits its tile.
    // Each returns whether the clipped area was non-empty.

    // effectXor and FilterXor: see TTiledImage.
    // pixel := (pixel and not mask) or (data and mask).
    bool maskImage(const sBox& box, uint32_t mask, uint32_t data);
    // Colour set, alpha kept.
    bool fillImage(const sBox& box, uint32_t color);
    bool fillImageAll(uint32_t color);
    bool setAlpha(const sBox& box, uint8_t val);
    bool setAlphaAll(uint8_t val);
    // Colour := the neutral colour of layer mode (lm and 127), alpha kept.
    bool clearImage(const sBox& box, uint32_t lm);
    bool clearImage(uint32_t lm);
    // Every pixel of every tile := val (backgrounds of uncommitted tiles,
    // whole memory of committed ones); nothing is committed or freed.
    void PixelFill(uint32_t val);
    // The same with $00FFFFFF.
    void ClearAll();

    // ---- memory and content ----

    // Decommits every committed tile whose memory is one value (it becomes
    // the background); with AShrinkTransparent also every tile whose pixels
    // all have alpha 0 (background $00FFFFFF). Returns how many.
    int32_t shrinkMemory(bool AShrinkTransparent);
    // The same for the tiles touched by ARect (nullptr: the whole image).
    void shrinkMemory(const sRect* ARect, bool AShrinkTransparent);
    // findBlockRect (tiles committed or with a visible background): see
    // TTiledImage.
    // The same, a committed tile counting only when a pixel of it is visible.
    bool findVisibleRect(sRect& ARect) const;
    // Exact bounding rectangle of the pixels with alpha above 0.
    using TTiledImage::findRect;
    // The same searched only inside ASearchRect; false when either is missing.
    bool findRect(const sRect* ASearchRect, sRect* AFindRect) const;

    // ---- rows ----
    //
    // Between a caller buffer and byte ch (0 blue .. 3 alpha) of the pixels
    // of row y from x rightwards, at most width - x of them; tiles touched are
    // committed. 0 unless ch is 0..3 and (x, y) lies in the image. Return the
    // bytes moved.
    int32_t copyLine(int32_t x, int32_t y, int32_t ch, const uint8_t* src, int32_t len);
    int32_t getLine(int32_t x, int32_t y, int32_t ch, uint8_t* dst, int32_t len);
    // 1-bit rows from (x rounded down to 8, y): each source byte gives 8
    // pixels, highest bit first; a set bit makes the colour black, a clear one
    // white, alpha kept. Returns the source bytes consumed.
    int32_t copyLine1(int32_t x, int32_t y, const uint8_t* src, int32_t blen);

    // ---- geometry ----

    // Mirror or turn a box of the image by half a turn, then return uniform
    // tiles to memory (shrinkMemory(false)). False when the temporary copy
    // cannot be made.
    bool flipLR(const sBox& box);
    bool flipTB(const sBox& box);
    bool rot180(const sBox& box);
    // This image turned a quarter turn clockwise (right) or anticlockwise
    // into dst, which must be at least height x width.
    bool makeRotateRight(TMTC& dst) const;
    bool makeRotateLeft(TMTC& dst) const;
    bool rot90(TMTC& dst, bool right) const;
    // The same into another tiled image, the turned image's top-left corner
    // at ofs; what falls outside dst is dropped.
    bool makeRotateRight(const sPos& ofs, CBlockVMTC& dst) const;
    bool makeRotateLeft(const sPos& ofs, CBlockVMTC& dst) const;
    bool rot90(const sPos& ofs, CBlockVMTC& dst, bool right) const;

    // ---- diagnostic files ----

    // The whole image, backgrounds included, as a 24-bit BMP (alpha dropped).
    bool saveBmp(const std::string& path) const;
    // The alpha bytes as an 8-bit grey BMP.
    bool saveBmpAlpha(const std::string& path) const;
    // Not supported: writes nothing.
    bool saveBmp32(const std::string&) const { return false; }

    // The first background of every tile.
    sBGRA initColor{.all = 0x00FFFFFFu};

private:
    bool flipBox(const sBox& box, int32_t kind);
    template <class Place> bool rotateInto(CBlockVMTC& dst, Place&& place) const;
};

// ---- alpha byte buffers of undo ----

// box clipped to img (written back); buf := its alpha bytes (PixelGet).
// False when nothing remains or the buffer cannot be had.
bool blockVMTCAlphaToByteBuf(SByteBuf& buf, const CBlockVMTC& img, sBox& box);
// Alpha of the pixels under buf placed at pos := buf's bytes, then uniform
// tiles are returned (shrinkMemory(false)). False when buf is empty or
// nothing of it lies in img.
bool byteBufAlphaToBlockVMTC(const SByteBuf& buf, CBlockVMTC& img, const sPos& pos);
// Exchanges every pixel's alpha with buf's byte at the same place (buf must
// be exactly img's size), then shrinkMemory(false). False when the sizes
// differ or a tile could not be committed.
bool swapBlockVMTCAlpha(SByteBuf& buf, CBlockVMTC& img);
