// The plain 32-bit image: merged views, previews, dab and brush images, flow
// images, thumbnails and every temporary colour picture.
//
// Pixels are sBGRA (blue, green, red, straight alpha), four bytes each, rows
// stored top-down without padding. Subclasses (the DIB-backed image, the tile
// views of layers) may store rows differently or not own their memory, so
// every routine here reaches pixels through the row table (tcPixelAddr), never
// by assuming one contiguous block.
//
// Directions: copyArea, bltWithKey, the mix, fill and alpha routines write
// into this image; bltEx, bltToEx, bltPartEx2, blendToEx, bltPartEx, qs11_Blt,
// the Blt...Part family, the rotations and bltToChannel read from this image
// and write into the image given as argument.
//
// Every routine that takes a position or a box clips (clipBltRect for copies
// between two images, the image's own rectangle for fills) and does nothing,
// answering false, when nothing remains or an image holds no pixels. getColor
// and the ...NC forms are unchecked: their callers guarantee the coordinates.
#pragma once

#include <cstdint>

#include "image/channel.h"
#include "image/colorSpace.h"
#include "image/exUtils.h"
#include "image/mixTypes.h"
#include "image/pixelOps.h"

// A row kernel of bltPartEx: count pixels of a source row onto a destination row.
using fptrBltLine = void (*)(sBGRA* dst, const sBGRA* src, int32_t count, uint32_t param);

// The colour the rotating blit leaves where the source does not reach: grey
// with alpha 0.
inline constexpr uint32_t ROTATION_OUTSIDE_COLOR = 0x00808080u;

// The older two-step mixing rule on one pixel: the destination d (alpha ad)
// takes the source colour s at opacity a through p's two puts, which work on a
// temporary colour started from p.c0 (or from s with mtfInitSrc). The new
// alpha is the union of the two coverages; the colour is the temporary
// divided back by it.
void mixPixelEx(sBGRA* d, uint32_t s, uint32_t a, const sTCMixParam& p);

class TMTC : public CDibCore {
public:
    // ---- construction and size ----

    TMTC();
    // Contents undefined; check isEnable().
    TMTC(int32_t w, int32_t h);
    explicit TMTC(const sSize& size);
    // Same size as src with its pixels. Explicit, so an image is never copied by accident.
    explicit TMTC(const TMTC& src);
    TMTC& operator=(const TMTC&) = delete;

    using CDibCore::Resize;
    // Nothing to do when already enabled at w x h. When the byte size stays the
    // same the buffer is kept (its bytes read in the new shape) and only the
    // row table is rebuilt; otherwise the old memory is released and new
    // memory allocated, contents undefined. A negative or too large size, or
    // running out of memory, gives false and an image of size 0 x 0 that is not
    // enabled, and the debugger output says so.
    bool Resize(int32_t w, int32_t h) override;
    int64_t getImageDataBytes() const override;
    int32_t getPixelBytes() const override { return 4; }
    int32_t getSkipLineSize() const override { return m_dwWidth; }
    uint8_t* seek(int32_t x, int32_t y) const override { return tcPixelAddr(*this, x, y); }

    // The pixel at (x, y) as the sBGRA record, unchecked.
    sBGRA* pixelAt(int32_t x, int32_t y) const { return reinterpret_cast<sBGRA*>(tcPixelAddr(*this, x, y)); }

    // ---- pixel access ----

    // Unchecked.
    uint32_t getColor(int32_t x, int32_t y) const { return pixelAt(x, y)->all; }
    // The pixel at the point clamped into the image (0 for an image without pixels).
    uint32_t PixelGet(int32_t x, int32_t y) const;
    // luminance of the clamped pixel.
    uint8_t PixelGetY(int32_t x, int32_t y) const;
    // Adds red, green and blue of the clamped pixel to the three sums.
    void PixelGetAdd(int32_t x, int32_t y, int32_t& r, int32_t& g, int32_t& b) const;
    // acc[0] += red, acc[1] += green, acc[2] += blue of the clamped pixel.
    void sumPixel(int32_t x, int32_t y, int32_t* acc) const;
    void sumPixel(int32_t x, int32_t y, sdRGBA& acc) const;
    // The clamped pixel laid over bg, ((255 - a) * bg + a * c) / 255 per
    // channel, added like sumPixel.
    void sumAlphaPixel(int32_t x, int32_t y, sBGRA bg, int32_t* acc) const;
    // pixelPutAlpha at (x, y); false outside.
    bool setColor(int32_t x, int32_t y, uint32_t colour, uint32_t alpha);
    // The 24-bit level-1 put at (x, y) (pixelPutSignedTable); the pixel's
    // alpha stays. Nothing outside.
    void qs11_PixelPut(int32_t x, int32_t y, uint32_t colour, uint32_t alpha);

    // ---- fills (this image is the destination) ----

    // Every pixel := v.
    void PixelFill(uint32_t v);
    // An image whose rows may share memory fills itself with v here, the
    // only whole-image write it can take without a row of its own for each
    // row; false for an image that stores each row apart.
    virtual bool fillShared(uint32_t /*v*/) { return false; }
    void fillAll(uint32_t v) { PixelFill(v); }
    // Clips box in place (the caller sees the clipped box) and stores v in
    // every pixel of it. fillBoxC clips a copy instead.
    bool fillBox(sBox& box, uint32_t v);
    bool fillBox(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t v);
    bool fillBoxC(const sBox& box, uint32_t v);
    void fillBoxNC(const sBox& box, uint32_t v);
    // pixelPutAlpha(pixel, colour, alpha) over the clipped box.
    bool fillBox(const sBox& box, uint32_t colour, uint32_t alpha);
    bool fillBox(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t alpha);
    // op(pixel, colour, alpha) over the clipped (or unclipped) box, a row at
    // a time through the op's row function.
    bool fillBox(const sBox& box, uint32_t colour, uint32_t alpha, const SPixelOp& op);
    void fillBoxNC(const sBox& box, uint32_t colour, uint32_t alpha, const SPixelOp& op);
    // Blue, green and red of every pixel := those of colour; alpha kept.
    void fillImageAll(uint32_t colour);
    // pixel := (v and mask) or (pixel and not mask) over the clipped box.
    bool maskImage(const sBox& box, uint32_t mask, uint32_t v);
    bool setAlphaPart(const sBox& box, uint8_t a);
    void setAlphaAll(uint8_t a);
    // Every alpha := 0.
    void AlphaClear();
    // The clipped box tiled with cells of cell.x by cell.y from its top-left
    // corner; cell (i, j) takes c0 when i + j is even, else c1. The last cells
    // are cut at the box edge. False also for a cell size below 1.
    bool fillCheckBoard(const sBox& box, const sSize& cell, uint32_t c0, uint32_t c1);
    // The same pattern anchored at the image origin: cell (i, j) is the one
    // holding pixels (i * cell.x .., j * cell.y ..), so neighbouring boxes
    // drawn apart join seamlessly.
    bool fillCheckBoardEx(const sBox& box, const sSize& cell, uint32_t c0, uint32_t c1);
    // The 24-bit level-1 put over the clipped box.
    bool qs11_BltFill(const sBox& box, uint32_t colour, uint32_t alpha);
    bool qs11_BltFill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t alpha);

    // ---- copies into this image ----

    // The whole of src with its top-left at (x, y).
    bool copyArea(int32_t x, int32_t y, const TMTC& src);
    // box of src to pos, row by row; src may be this image.
    bool copyArea(const TMTC& src, const sPos& pos, const sBox& box);
    // Channel byte v > 0 gives the opaque grey (v, v, v, 255), 0 gives 0.
    bool copyArea(const TChannel& ch, const sPos& pos, const sBox& box);
    // put(pixel, colour, channel byte): the channel is colour's coverage.
    bool copyArea(const TChannel& ch, const sPos& pos, const sBox& box, uint32_t colour,
                  fptrPixelPut4core put);
    void copyAreaNC(const TMTC& src, const sBox& box);
    void copyAreaNC(const TMTC& src, const sPos& pos, const sBox& box);
    // The whole of src at pos through pixelPutAlpha at alpha, skipping the
    // source pixels whose blue, green and red equal key's.
    bool bltWithKey(const TMTC& src, const sPos& pos, uint32_t key, uint32_t alpha);
    bool bltWithKey(const TMTC& src, int32_t x, int32_t y, uint32_t key, uint32_t alpha);
    // box of ch placed at pos scales the alphas here: alpha * m / 255, or
    // alpha * (255 - m) / 255 with invert.
    bool clipByAlphaChannel(const TChannel& ch, const sPos& pos, const sBox& box, bool invert);

    // ---- blits from this image into dst ----

    // Alpha 255 copies all four bytes, 0 does nothing, anything else blends
    // the colours with pixelPutAlpha (dst alphas kept).
    bool bltEx(TMTC& dst, int32_t x, int32_t y, uint32_t alpha) const;
    bool bltEx(TMTC& dst, const sPos& pos, const sBox& box, uint32_t alpha) const;
    // The blits below run whole rows through the op's row function, except
    // rows that overlap their source (a blit within one image): those take
    // the op a pixel at a time, reading pixels already written, unless the op
    // copies (then the rows move as memory).
    //
    // op(dst pixel, source pixel, param) over box placed at pos; nothing when param is 0.
    bool bltPartEx2(TMTC& dst, const sPos& pos, const sBox& box, uint32_t param, const SPixelOp& op) const;
    bool bltPartEx2(TMTC& dst, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x, int32_t y,
                    uint32_t param, const SPixelOp& op) const;
    void bltPartEx2NC(TMTC& dst, const sPos& pos, const sBox& box, uint32_t param, const SPixelOp& op) const;
    // op(dst pixel, source pixel, source alpha * opacity / 255).
    bool bltToEx(TMTC& dst, const sPos& pos, const sBox& box, uint32_t opacity, const SPixelOp& op) const;
    // As bltPartEx2, stepping rows by each image's getSkipLineSize.
    bool blendToEx(TMTC& dst, const sPos& pos, const sBox& box, uint32_t param, const SPixelOp& op) const;
    // One rowKernel(dst row, source row, width, param) call a row of the
    // clipped box; nothing when param is 0.
    bool bltPartEx(TMTC& dst, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x, int32_t y,
                   uint32_t param, fptrBltLine rowKernel) const;
    bool BltMulPart(TMTC& dst, const sPos& pos, uint32_t opacity, const sBox& box) const;
    bool BltAddPart(TMTC& dst, const sPos& pos, uint32_t opacity, const sBox& box) const;
    bool BltSubPart(TMTC& dst, const sPos& pos, uint32_t opacity, const sBox& box) const;
    bool BltMul(TMTC& dst, int32_t x, int32_t y, uint32_t opacity) const;
    bool BltAdd(TMTC& dst, int32_t x, int32_t y, uint32_t opacity) const;
    bool BltSub(TMTC& dst, int32_t x, int32_t y, uint32_t opacity) const;
    // Alpha 255 or more copies, 0 does nothing, else the 24-bit level-1 put.
    bool qs11_Blt(TMTC& dst, int32_t x, int32_t y, uint32_t alpha) const;
    bool qs11_BltPart(TMTC& dst, const sPos& pos, uint32_t alpha, const sBox& box) const;
    // Channel byte c := c + v - c * v / 255, v the byte t of the source
    // pixel: the union of the two coverages.
    bool bltToChannel(TChannel& ch, const sPos& pos, TChannelType t, const sBox& box) const;
    // Channel byte := luminance of the source pixel.
    bool tcToChannelLuminance(TChannel& ch, const sPos& pos, const sBox& box) const;
    bool tcToChannelLuminanceAll(TChannel& ch) const;
    // Fills the clipped box of dst with this image turned by angle (radians)
    // and scaled so that one destination pixel steps scale source pixels,
    // source point centre landing at dst's centre; nearest pixel. Places the
    // source does not cover take outside.
    bool BltRotationPart(TMTC& dst, const sPos& centre, const sBox& box, float angle, float scale,
                         uint32_t outside = ROTATION_OUTSIDE_COLOR) const;
    bool BltRotation(TMTC& dst, const sPos& centre, float angle, float scale,
                     uint32_t outside = ROTATION_OUTSIDE_COLOR) const;

    // ---- mixing into this image ----

    // False when a is 0. Each destination alpha is first scaled by opacity,
    // then put(pixel, source pixel, a).
    bool mixWith(const TMTC& src, const sPos& pos, const sBox& box, uint32_t opacity, uint32_t a,
                 fptrPixelPut4core put);
    bool mixFill(const sBox& box, uint32_t colour, uint32_t opacity, uint32_t a, fptrPixelPut4core put);
    // The same with the alpha scaled through MulTable and the two-step rule
    // of mixPixelEx.
    bool mixWithEx(const TMTC& src, const sPos& pos, const sBox& box, uint32_t opacity, uint32_t a,
                   const sTCMixParam& param);
    bool mixFillEx(const sBox& box, uint32_t colour, uint32_t opacity, uint32_t a, const sTCMixParam& param);
    // Every pixel of the clipped rectangle with alpha below 255 is laid over
    // colour and takes colour's alpha byte.
    bool mixInvFill(const sRect& r, uint32_t colour);
    // The same over a checkerboard of cells anchored at origin (cell (i, j)
    // c0 when i + j is even, else c1).
    bool mixInvCheckBoard(const sRect& r, const sPos& origin, const sSize& cell, uint32_t c0, uint32_t c1);
    // Flattens every pixel with alpha below 255 over bg and makes it opaque.
    void convert32to24(uint32_t bg);

    // ---- whole-image and box effects ----

    bool effectOr(const sBox& box, uint32_t v);
    bool effectAnd(const sBox& box, uint32_t v);
    bool effectXor(const sBox& box, uint32_t v);
    void FilterOr(uint32_t v);
    void FilterAnd(uint32_t v);
    void FilterXor(uint32_t v);
    void effectXorAll(uint32_t v) { FilterXor(v); }
    // Colours inverted, alpha kept.
    void FilterNot() { FilterXor(0x00FFFFFFu); }
    bool flipLR(const sBox& box);
    bool flipLR();
    bool flipTB(const sBox& box);
    bool flipTB();
    void FilterMirror() { flipLR(); }
    void FilterUpsideDown() { flipTB(); }
    // Turns the clipped box half a turn in place.
    bool rot180(const sBox& box);
    bool rot180();
    // dst, of this image's size, := this image turned half a turn.
    bool FilterRotate180(TMTC& dst) const;
    // dst, of size height x width, := this image turned a quarter clockwise / anticlockwise.
    bool FilterRotateRight(TMTC& dst) const;
    bool FilterRotateLeft(TMTC& dst) const;
    // Reductions into the whole of dst: box averages, and 4 x 4 samples a
    // destination pixel. False when either image is empty.
    bool FilterSmallen(TMTC& dst) const;
    bool FilterSmallenHQ(TMTC& dst) const;
    // FilterSmallen only for the destination pixels of (x, y, w, h) clipped to dst.
    bool FilterSmallenPart(TMTC& dst, int32_t x, int32_t y, int32_t w, int32_t h) const;
    // Nearest-neighbour scaling of srcBox of src into dstBox of this image.
    bool stretchImage(const TMTC& src, const sBox& dstBox, const sBox& srcBox);
    // Bounding rectangle of the pixels with alpha > 0; false when there are none.
    bool findRect(sRect& r) const;
};
