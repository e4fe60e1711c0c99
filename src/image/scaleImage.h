// Area-averaging resampling of images, and the small area samplers and
// reductions built on the same idea.
//
// A destination pixel is the average of the source area it covers; source
// pixels cut by the area's border count with the fraction of them that is
// covered. There is no interpolation kernel, so a reduction never aliases
// and an enlargement repeats source pixels with soft edges where a
// destination pixel straddles two of them.
//
// CScaleImage walks the destination and averages through virtual add, store
// and seek operations, so one loop serves every pair of image kinds; tiled
// layers, masks and the filter sampler derive their own resamplers and
// override seekSrc and seekDst only. Source positions and the scaling rate
// are 16.16 fixed point, the sums single precision: scaled layers and masks
// end up in replayed drawings, so this arithmetic must not change.
//
// Two sets of accumulate operations exist: the plain set averages every
// byte of a pixel on its own (alpha included, colours not weighted by it);
// the alpha-weighted set weights each colour by its pixel's alpha, so fully
// transparent pixels lend no colour to their neighbours.
#pragma once

#include <cstdint>
#include <memory>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/colorSpace.h"
#include "image/exUtils.h"
#include "image/pixelOps.h"

class CScaleImage {
public:
    sSize srcSize{0, 0};
    sSize dstSize{0, 0};
    // The areas of the last scale, after clipping.
    sBox srcBox{0, 0, 0, 0};
    sBox dstBox{0, 0, 0, 0};
    // Source pixels per destination pixel, 16.16 (saturates for ratios of
    // 32768 : 1 and more).
    sFXPos rate{FIX_ONE, FIX_ONE};

    CScaleImage() = default;
    virtual ~CScaleImage() = default;
    CScaleImage(const CScaleImage&) = delete;
    CScaleImage& operator=(const CScaleImage&) = delete;

    // Clips srcBox to the source and dstBox to the destination, stores both
    // and fills every pixel of dstBox with the average of its share of
    // srcBox. False, with nothing written, when either box is empty after
    // clipping. scale2 uses the alpha-weighted set.
    bool scale(const sBox& srcBox, const sBox& dstBox);
    bool scale2(const sBox& srcBox, const sBox& dstBox);

    // The average of rect (16.16 source coordinates, half-open) written as
    // one destination pixel at dst. rect is clipped to the source; false,
    // with nothing written, when nothing remains. The NC forms do not clip:
    // the caller keeps rect inside the source (its right and bottom edges
    // are still limited to the source's).
    bool calcSrcRect(void* dst, const sRect& rect);
    void calcSrcRectNC(void* dst, const sRect& rect);
    bool calcSrcRect2(void* dst, const sRect& rect);
    void calcSrcRectNC2(void* dst, const sRect& rect);

    // The per-pixel average behind all of the above, in 16.16 source
    // coordinates. Positions are 64-bit so that sources of 32768 pixels and
    // more stay addressable. An area that is empty once its right and bottom
    // edges are limited to the source (a destination pixel of a large
    // enlargement that starts at the source's end because the rate was
    // rounded up, or a rate rounded to 0) takes the one source pixel at its
    // start, kept inside the source, instead of reading past the source or
    // dividing by an area of 0.
    void areaAverage(void* dst, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
    void areaAverage2(void* dst, int64_t x0, int64_t y0, int64_t x1, int64_t y1);

    // ---- the accumulate operations ----
    // The accumulator's fields hold R, G, B and A of 32-bit pixels; the
    // 8-bit classes use r alone. total is the covered area in pixels.

    virtual void addPixel(sfRGBA& sum, const uint8_t* pixel);
    virtual void addPixelWeighted(sfRGBA& sum, const uint8_t* pixel, float w);
    // Each byte := clamp(trunc((0.01 + sum) / total)); the small bias lifts
    // sums that land just below a whole value. For an area below one pixel
    // (enlargements) the bias is added to the mean instead, so that it stays
    // a hundredth of a level.
    virtual void storePixel(void* dst, const sfRGBA& sum, float total);
    // Colours are added as c * A, alpha as A.
    virtual void addPixelPremul(sfRGBA& sum, const uint8_t* pixel);
    virtual void addPixelPremulWeighted(sfRGBA& sum, const uint8_t* pixel, float w);
    // A transparent area gives white with alpha 0; otherwise each colour :=
    // clamp(trunc(sumC / sumA + 0.01)) and alpha := clamp(trunc(sumA / total + 0.01)).
    virtual void storePixelPremul(void* dst, const sfRGBA& sum, float total);

    // Address of source pixel (x, y) and of destination pixel (x, y). Only
    // called for points inside the respective size.
    virtual const uint8_t* seekSrc(int32_t x, int32_t y) = 0;
    virtual uint8_t* seekDst(int32_t x, int32_t y) = 0;

protected:
    // A scale of the clipped boxes without the virtual operations, for a
    // class that has one (the boxes and rate are set); false to take the
    // virtual path. Classes derived from one with a direct path must take
    // the virtual one. premul: the alpha-weighted set (scale2).
    virtual bool scaleDirect(bool /*premul*/) { return false; }

private:
    template <bool Premul> bool scaleLoop(const sBox& srcBox, const sBox& dstBox);
    template <bool Premul> bool calcSrcRectClipped(void* dst, const sRect& rect);
    template <bool Premul> void average(void* dst, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
};

class CBlockVCH;

// The scale of self's clipped boxes between two tiled 8-bit images with the
// arithmetic of CScaleImage8, without a virtual call a pixel and on several
// threads. The destination tiles under the box are committed first, on the
// calling thread and in the order the pixels would commit them; a tile
// whose commit fails takes no write, as on the pixel-by-pixel path.
void scaleTiledBytes(const CScaleImage& self, const CBlockVCH& src, CBlockVCH& dst);

class CBlockVMTC;

// The same between two tiled 32-bit images with the arithmetic of
// CScaleImage (the alpha-weighted set with premul); a source tile without
// memory reads as its background.
void scaleTiledPixels(const CScaleImage& self, const CBlockVMTC& src, CBlockVMTC& dst, bool premul);

// The widest vector path the tiled layer scaling may take (0: the 128-bit
// one, 1: AVX2 where the processor has it); returns the one before. For
// tests that compare the paths.
int32_t setScaleSimdForTest(int32_t level);

// Between two 32-bit images.
class CScaleImageTMTC : public CScaleImage {
public:
    const TMTC* srcImg = nullptr;
    TMTC* dstImg = nullptr;

    // dst may be null when only calcSrcRect is used.
    CScaleImageTMTC(const TMTC* src, TMTC* dst) { reset(src, dst); }
    // An image without pixels counts as size 0 x 0.
    void reset(const TMTC* src, TMTC* dst);

    const uint8_t* seekSrc(int32_t x, int32_t y) override { return tcPixelAddr(*srcImg, x, y); }
    uint8_t* seekDst(int32_t x, int32_t y) override { return tcPixelAddr(*dstImg, x, y); }
};

// From an 8-bit channel into a 32-bit image: the average becomes an opaque grey.
class CScaleImageCH2TMTC : public CScaleImage {
public:
    const TChannel* srcImg = nullptr;
    TMTC* dstImg = nullptr;

    CScaleImageCH2TMTC(const TChannel* src, TMTC* dst) { reset(src, dst); }
    void reset(const TChannel* src, TMTC* dst);

    void addPixel(sfRGBA& sum, const uint8_t* pixel) override;
    void addPixelWeighted(sfRGBA& sum, const uint8_t* pixel, float w) override;
    // B = G = R := clamp(trunc(sum / total)), alpha 255. No bias: masks and
    // channels scaled on replay must come out as they were recorded.
    void storePixel(void* dst, const sfRGBA& sum, float total) override;
    // One channel has no alpha to weight by: the second set is the first.
    void addPixelPremul(sfRGBA& sum, const uint8_t* pixel) override { addPixel(sum, pixel); }
    void addPixelPremulWeighted(sfRGBA& sum, const uint8_t* pixel, float w) override {
        addPixelWeighted(sum, pixel, w);
    }
    void storePixelPremul(void* dst, const sfRGBA& sum, float total) override { storePixel(dst, sum, total); }

    const uint8_t* seekSrc(int32_t x, int32_t y) override { return channelPixelAddr(*srcImg, x, y); }
    uint8_t* seekDst(int32_t x, int32_t y) override { return tcPixelAddr(*dstImg, x, y); }
};

// The accumulate operations of one byte a pixel.
class CScaleImage8 : public CScaleImage {
public:
    void addPixel(sfRGBA& sum, const uint8_t* pixel) override;
    void addPixelWeighted(sfRGBA& sum, const uint8_t* pixel, float w) override;
    // The byte := clamp(trunc(sum / total)), without the bias of the 32-bit
    // store: masks scaled on replay depend on these bytes.
    void storePixel(void* dst, const sfRGBA& sum, float total) override;
    // One channel has no alpha to weight by: the second set is the first.
    void addPixelPremul(sfRGBA& sum, const uint8_t* pixel) override { addPixel(sum, pixel); }
    void addPixelPremulWeighted(sfRGBA& sum, const uint8_t* pixel, float w) override {
        addPixelWeighted(sum, pixel, w);
    }
    void storePixelPremul(void* dst, const sfRGBA& sum, float total) override { storePixel(dst, sum, total); }
};

// Between two channels.
class CScaleImageCH : public CScaleImage8 {
public:
    const TChannel* srcImg = nullptr;
    TChannel* dstImg = nullptr;

    CScaleImageCH(const TChannel* src, TChannel* dst) { reset(src, dst); }
    void reset(const TChannel* src, TChannel* dst);

    const uint8_t* seekSrc(int32_t x, int32_t y) override { return channelPixelAddr(*srcImg, x, y); }
    uint8_t* seekDst(int32_t x, int32_t y) override { return channelPixelAddr(*dstImg, x, y); }
};

// A channel's coverage as a 16.16 fraction (255 -> 65536): calcSrcRect
// writes an int32_t, which is what the nib and pattern builders want.
class CScaleImageCH_fixp : public CScaleImageCH {
public:
    using CScaleImageCH::CScaleImageCH;
    // *(int32_t*)dst := clamp(floatToFix(sum / (total * 255)), 0, 65536).
    void storePixel(void* dst, const sfRGBA& sum, float total) override;
    void storePixelPremul(void* dst, const sfRGBA& sum, float total) override { storePixel(dst, sum, total); }
};

// Between two plain byte arrays of unpadded rows.
class CScaleImageBYTE : public CScaleImage8 {
public:
    const uint8_t* srcImg = nullptr;
    uint8_t* dstImg = nullptr;

    // The destination size is taken only with a destination; negative sizes count as 0.
    CScaleImageBYTE(const uint8_t* src, const sSize& dstSize, const sSize& srcSize, uint8_t* dst = nullptr);

    const uint8_t* seekSrc(int32_t x, int32_t y) override { return srcImg + x + int64_t(y) * srcSize.x; }
    uint8_t* seekDst(int32_t x, int32_t y) override { return dstImg + x + int64_t(y) * dstSize.x; }
};

// ---- area samplers of the selection transform ----
//
// All weight colours by alpha and sum in single precision. The box samplers
// take an sRect in 1/64 pixel; border pixels weigh the covered fraction.
// Boxes and rectangles are first clipped to the image (and the mask), so a
// footprint reaching past the image averages only what lies inside it.

// The average of rect (pixels, half-open) laid into out: over out's own
// colour when out has alpha, replacing it when not. Nothing happens (false)
// when the area holds no alpha.
bool averageRectF(sBGRA& out, const TMTC& image, const sFRect& rect);
// out := the alpha-weighted colour and the mean alpha of box, rounded to
// nearest; a box inside one pixel copies that pixel. out is left as it was
// (false) when the box holds no alpha or nothing of it lies in the image.
bool averageBoxTC(sBGRA& out, const TMTC& image, const sRect& box);
// averageBoxTC with each pixel's alpha first scaled by the mask byte at the
// same place (div255); a box inside one pixel copies it with alpha A * m / 255.
bool averageBoxTCMasked(sBGRA& out, const TMTC& image, const TChannel& mask, const sRect& box);
// The same over raw 32-bit pixels, pixel (x, y) at pixels[x + y * stride]:
// along one row (box.x0 .. box.x1 of the row at pixels), along one column
// (box.y0 .. box.y1 of the column at pixels), or any box. Unchecked: the
// caller keeps the box inside its pixels.
bool averageRowSpan(sBGRA& out, const sBGRA* pixels, const sRect& box);
bool averageColumnSpan(sBGRA& out, const sBGRA* pixels, int32_t stride, const sRect& box);
bool averageBoxRaw(sBGRA& out, const sBGRA* pixels, int32_t stride, const sRect& box);
// The weighted mean of the bytes of box, rounded to nearest; a box inside
// one pixel copies it. out is left as it was (false) when the weighted sum
// is 0 or nothing of the box lies in the channel.
bool averageBoxCH(uint8_t& out, const TChannel& image, const sRect& box);

// ---- fitting, rotation and halving ----

// Fills dst with bg and scales the whole source into all of dst, or with
// fit into the source's own size centred when it fits and else the largest
// centred box of its aspect. False (dst untouched) when an image is empty.
bool scaleTMTCToFit(TMTC& dst, const TMTC& src, bool fit, uint32_t bg);
bool scaleChannelToFitTMTC(TMTC& dst, const TChannel& src, bool fit, uint32_t bg);
// A new image of size holding src scaled into the aspect fit (fitAlways) or
// the centre-or-fit placement over bg; with cropToFit the image is only as
// large as that placement. Null on any failure.
std::unique_ptr<TMTC> createScaledTMTC(const sSize& size, const TMTC& src, bool cropToFit, bool fitAlways,
                                       uint32_t bg);

// Every byte of the dstSize destination samples the source through a box of
// 1 / scale source pixels around the point that the destination pixel's
// centre maps to: the destination centre lands on centre, turned by angle
// (radians). Boxes wholly outside the source give fill. False, with nothing
// written, for missing pixels, an empty destination, an empty source, sides
// of 32768 or more, or a scale whose inverse is not a finite 16.16 value.
bool rotateScaleByteImage(uint8_t* dst, const uint8_t* src, const sSize& dstSize, const sSize& srcSize,
                          const sPos& centre, float angle, float scaleX, float scaleY, uint8_t fill);

// The 2 x 2 averages of the pyramid builders.
// alpha := (sum of alphas + 3) >> 2; when not 0, each colour := sum(c * a) / sum(a)
// (when 0 the colours of dst stay).
void averageFourPixels(sBGRA& dst, sBGRA p0, sBGRA p1, sBGRA p2, sBGRA p3);
// Each colour := (sum of the four) >> 2; dst's alpha stays.
void averageFourPixelsPlain(sBGRA& dst, sBGRA p0, sBGRA p1, sBGRA p2, sBGRA p3);
// Every pixel (x, y) of box (clipped to dst) := the average of source pixels
// (2x - ox .. 2x - ox + 1, 2y - oy .. 2y - oy + 1), ox / oy being 1 with
// oddX / oddY; source positions outside src count as transparent black.
void halveTMTC(TMTC& dst, const TMTC& src, const sBox& box, bool oddY, bool oddX, bool alphaWeighted);
