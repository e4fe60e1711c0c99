// The sparse tiled one-byte image behind every mask, selection and derived
// alpha plane of a document.
//
// Tiles are 64 x 64 bytes by default, rows top-down without padding (unlike
// a plain TChannel, whose rows run bottom-up; every copy goes through the row
// tables, so the two meet correctly). Each tile is seen as a small TChannel
// through a TVChannel that owns no memory. Untouched tiles read as their
// background byte, 0 at creation, so an empty selection costs nothing; of a
// pack's bgCol only the low byte is used and the value stays 0..255. What
// layers and masks share is in tiledImage.h.
//
// Reads never change the image, so the merge thread may read while nothing
// writes (see blocks.h).
#pragma once

#include <cstdint>
#include <string>

#include "image/channel.h"
#include "image/pixelOps.h"
#include "image/tiledImage.h"

// The view of one mask tile.
using TVChannel = TTileView<TChannel>;

// Masks use 64 x 64 tiles at level 0, every one uncommitted with background
// 0; the construction forms are the template's.
class CBlockVCH : public TTiledImage<uint8_t, TChannel, 64, 0> {
public:
    using TTiledImage::TTiledImage;
    explicit CBlockVCH(const CBlockVCH& src) : TTiledImage(src) {}

    // Bytes are read and written through the shared accessors (getColor,
    // PixelGet, setPixel, seekPixelNC, seekPixel); 0 outside the image, else
    // getColor:
    uint32_t pixelGet2(int32_t x, int32_t y) const {
        return isInsideSize(x, y, imageSize.x, imageSize.y) ? getColor(x, y) : 0;
    }

    // ---- copies ----
    //
    // Each returns whether the clipped area was non-empty; a piece whose tile
    // cannot be committed is skipped.

    // box of src to dpos here.
    bool copy(const TChannel& src, const sPos& dpos, const sBox& box);
    bool copy(const TChannel& src, int32_t dx, int32_t dy);
    // box of this image to dpos in dst, backgrounds included; with fast set,
    // uncommitted tiles of background 0 are skipped (dst was cleared before).
    bool copyTo(TChannel& dst, const sPos& dpos, const sBox& box, bool fast) const;
    bool copyTo(TChannel& dst, int32_t dx, int32_t dy, bool fast) const;
    // Combines box of src (same tile size) into this image at dpos,
    // fnPut(destination byte, source byte), without expanding uniform tiles
    // where a whole destination tile meets an uncommitted source tile.
    bool copyArea(const CBlockVCH& src, const sPos& dpos, const sBox& box, fptrMixPixel1 fnPut);
    bool copyArea(const CBlockVCH& src, const sPos& dpos, const sBox& box);
    bool copyArea(const CBlockVCH& src, int32_t dx, int32_t dy);

    // ---- fills ----
    //
    // Over the area clipped to the image; a piece that covers an uncommitted
    // tile wholly changes only the background.

    bool fillArea(const sBox& box, uint8_t color);
    // The clipped area is written back into r.
    bool fillArea(sRect& r, uint8_t color);
    // effectXor and FilterXor: see TTiledImage.
    // Fills everything outside r with val: the bands above, below, left and
    // right of it, in that order. True when any band was filled.
    bool fillOutside(const sRect& r, uint8_t val);
    bool fillOutside(const sBox& box, uint8_t val);

    // ---- content and memory ----

    // Decommits every committed tile whose memory is one byte value (it
    // becomes the background). Returns how many.
    int32_t shrinkMemory();
    // findBlockRect (tiles committed or with a non-zero background) and
    // findRect (exact bounds of the non-zero bytes): see TTiledImage.
    // getValidateBlock in pixels: left and top times the unit, right and
    // bottom min(edge * unit - 1, width or height).
    sRect getValidateRect() const;
    // blockPos := dstPos divided by the unit.
    void getBlockPos(const sPos& dstPos, sPos& blockPos) const;

    // ---- rows ----
    //
    // len bytes (at most width - x) between a caller buffer and row y from
    // x, committing the tiles touched. 0 unless (x, y) lies in the image.
    // Return the bytes moved.
    int32_t copyLine(int32_t x, int32_t y, const uint8_t* src, int32_t len);
    int32_t getLine(int32_t x, int32_t y, uint8_t* dst, int32_t len);

    // The whole image, backgrounds included, as an 8-bit grey BMP.
    bool saveBmp(const std::string& path) const;

    // The first background of every tile.
    uint32_t initAlpha = 0;

protected:
    // The default mask tile: 64 x 64.
    void initBlockUnit() override;
};
