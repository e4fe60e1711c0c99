// The shared pixel passes, averages and kernels of the filter routines.
#include <algorithm>
#include <cmath>
#include <vector>

#include "document/mask2.h"
#include "filters/FilterUtil4.h"
#include "filters/FilterUtil5.h"
#include "filters/fltKernelRows.h"
#include "filters/fltTableRows.h"
#include "image/Numeric.h"
#include "image/TrueCnvs.h"
#include "image/strokePut.h"
#include "image/vtc.h"
#include "image/vtcComposite.h"

namespace {

using PutFn = void (*)(sBGRA*, uint32_t, uint32_t);
// Chosen once per pass, so the pixel loops call through one pointer instead of testing the flag at
// each pixel.
PutFn putOf(bool keepAlpha) {
    return keepAlpha ? pixelPutAlpha : putPixelMixAlpha;
}

uint32_t weightAt(const sFlt4Params* p, int32_t x, int32_t y) {
    return p->fnEffectMask(p->maskData, &p->layerPos, x, y);
}

const sBGRA& pixelOf(const TMTC& img, int32_t x, int32_t y) {
    return *reinterpret_cast<const sBGRA*>(img.seek(x, y));
}

// The flow image covers the layer's whole tile grid; a rectangle beyond it
// would read outside the image, so such a block is refused.
bool flowCovers(const sFlt4Params* p) {
    // x1 and y1 are exclusive, so equality is still inside: on an image 100 wide, x1 = 100 reads
    // up to column 99.
    return p->dstRect.x1 <= p->flowTC->m_dwWidth && p->dstRect.y1 <= p->flowTC->m_dwHeight &&
           p->dstRect.x0 >= 0 && p->dstRect.y0 >= 0;
}

bool layerCovers(const sFlt4Params* p) {
    return p->dstRect.x0 >= 0 && p->dstRect.y0 >= 0 && p->dstRect.x1 <= p->layerTC->imageSize.x &&
           p->dstRect.y1 <= p->layerTC->imageSize.y;
}

// The loop shared by the grey table filters. colourOf gets the pixel as it stands and returns the
// packed colour to put. The weight is read before the pixel is sought, so a pixel of weight 0 does
// not commit its tile, unlike in restoreFromFlow.
template <class Fn> bool greyPass(const sFlt4Params* p, bool keepAlpha, Fn&& colourOf) {
    if (!isFlt4ParamsValid(p) || !layerCovers(p)) return false;
    const PutFn put = putOf(keepAlpha);
    for (int32_t y = p->dstRect.y0; y < p->dstRect.y1; ++y)
        for (int32_t x = p->dstRect.x0; x < p->dstRect.x1; ++x) {
            const uint32_t w = weightAt(p, x, y);
            if (w == 0) continue;
            sBGRA* d = p->layerTC->seekPixelNC(x, y);
            if (!d) continue;
            put(d, colourOf(*d), w);
        }
    return true;
}

} // namespace

// Each channel indexes the table by its own value and takes only its own column of that entry: B =
// 10 and G = 20 become table[10].B and table[20].G. False comes back for a refused block, a tile
// that could not be had, or a band that threw; in the last case other bands may already have
// written.
bool applyChannelTables(const sFlt4Params* p, const sBGRA* table, bool keepAlpha) {
    if (!isFlt4ParamsValid(p) || !table || !layerCovers(p)) return false;
    const sRect r = p->dstRect;
    // An empty rectangle is a success and must leave before the loops below, which would otherwise
    // commit tiles for it.
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return true;
    CBlockVMTC& img = *p->layerTC;
    const int32_t unit = img.BLOCK_UNIT, shift = img.BLOCK_SHIFT;
    // Every tile is committed here, on one thread, so that the bands below
    // only look tiles up. Each band holds whole tile rows and each pixel
    // depends on itself alone: the bytes are the same at any thread count.
    for (int32_t ty = r.y0 >> shift; ty <= (r.y1 - 1) >> shift; ++ty)
        for (int32_t tx = r.x0 >> shift; tx <= (r.x1 - 1) >> shift; ++tx)
            if (!img.seekPixelNC(std::max(tx << shift, r.x0), std::max(ty << shift, r.y0))) return false;
    const PutFn put = putOf(keepAlpha);
    // Only when both hold can weightAt and put be bypassed; a partial mask or the other put needs
    // the per-pixel path.
    const bool full = p->fnEffectMask == fullMaskEffect && keepAlpha;
    // The full pass reads each pixel once and writes it once.
    const CChannelTableRows lookUp(table);
    // A tile at a time, its rows one after the other in its memory.
    return runFilterBands(r.y0 >> shift, ((r.y1 - 1) >> shift) + 1, [&](int32_t t0, int32_t t1) {
        // t counts tile rows, not pixel rows, so no two bands share a tile. y0 and y1 cut the tile
        // row to the rectangle: with a shift of 8, tile row 1 is rows 256 to 511, and r.y0 = 300
        // makes it start at 300.
        for (int32_t ty = t0; ty < t1; ++ty) {
            const int32_t y0 = std::max(ty << shift, r.y0), y1 = std::min((ty + 1) << shift, r.y1);
            for (int32_t x = r.x0; x < r.x1;) {
                // Pixels up to the tile's right edge or the rectangle's, whichever is nearer. With
                // a unit of 256 and x = 300, x & 255 is 44 and the run is 212, so the next x is
                // 512, the start of a tile. The mask needs the unit to be a power of two.
                const int32_t run = std::min(unit - (x & (unit - 1)), r.x1 - x);
                // Used without a null test because the loop above has already sought each tile the
                // rectangle touches and left on failure.
                sBGRA* d0 = reinterpret_cast<sBGRA*>(img.seekBlockPixel(x, y0, false));
                // One call may span several rows only if the run is the tile's full width; a
                // narrower run would also change the pixels between its rows, outside the
                // rectangle.
                if (full && run == unit) {
                    // Weight 255 with the alpha kept: the looked-up colour
                    // replaces the pixel's. Whole tile rows lie end to end.
                    lookUp(&d0->all, run * (y1 - y0));
                } else {
                    for (int32_t y = y0; y < y1; ++y) {
                        // Rows within a tile are unit pixels apart, whatever the width of the
                        // layer.
                        sBGRA* d = d0 + size_t(y - y0) * size_t(unit);
                        if (full) {
                            lookUp(&d->all, run);
                            continue;
                        }
                        for (int32_t i = 0; i < run; ++i) {
                            const uint32_t w = weightAt(p, x + i, y);
                            if (w == 0) continue;
                            sBGRA c;
                            c.B = table[d[i].B].B;
                            c.G = table[d[i].G].G;
                            c.R = table[d[i].R].R;
                            c.A = table[d[i].A].A;
                            put(d + i, c.all, w);
                        }
                    }
                }
                x += run;
            }
        }
    });
}

// The luminance picks one entry and all four channels come from it, so the alpha offered to the
// put is the entry's, not the pixel's.
bool applyGreyTable(const sFlt4Params* p, const sBGRA* table, bool keepAlpha) {
    if (!table) return false;
    return greyPass(p, keepAlpha, [table](sBGRA px) { return table[luminance(px)].all; });
}

// Differs from applyGreyTable in the alpha alone, which is looked up by the pixel's own alpha
// instead of its luminance.
bool applyGreyTableWithAlpha(const sFlt4Params* p, const sBGRA* table, bool keepAlpha) {
    if (!table) return false;
    return greyPass(p, keepAlpha, [table](sBGRA px) {
        sBGRA c = table[luminance(px)];
        c.A = table[px.A].A;
        return c.all;
    });
}

// Mixes the flow image's pixel back over the layer's by the mask weight. The routine takes no
// settings, so a size other than 0 is refused before anything is written.
bool restoreFromFlow(sFlt4Params* p, const void*, int32_t size) {
    if (!isFlt4ParamsValid(p) || size != 0 || !flowCovers(p) || !layerCovers(p)) return false;
    for (int32_t y = p->dstRect.y0; y < p->dstRect.y1; ++y)
        for (int32_t x = p->dstRect.x0; x < p->dstRect.x1; ++x) {
            // Weight 0 puts nothing; the pixel is not skipped, so that its
            // tile is committed as the other pixels' are.
            sBGRA* d = p->layerTC->seekPixelNC(x, y);
            if (d) putPixelMixAlpha(d, pixelOf(*p->flowTC, x, y).all, weightAt(p, x, y));
        }
    return true;
}

bool clearSelection(sFlt4Params* p, const void*, int32_t size) {
    if (!isFlt4ParamsValid(p) || size != 0 || !layerCovers(p)) return false;
    for (int32_t y = p->dstRect.y0; y < p->dstRect.y1; ++y)
        for (int32_t x = p->dstRect.x0; x < p->dstRect.x1; ++x) {
            sBGRA* d = p->layerTC->seekPixelNC(x, y);
            // Colour 0 is transparent black, so the weight sets how far the pixel goes towards
            // empty. As in restoreFromFlow, weight 0 still seeks the pixel.
            if (d) putPixelMixAlpha(d, 0, weightAt(p, x, y));
        }
    return true;
}

// ---------------------------------------------------------------------------

namespace {
bool clipToImage(sRect& r, const TMTC& image) {
    return image.isEnable() && clipRectToSize(r, sSize{image.m_dwWidth, image.m_dwHeight});
}
} // namespace

// Averages each row weighted by alpha, then takes the plain mean of the rows, so a faint row
// counts as much as an opaque one. For two rows of one pixel, R 200 with A 255 and R 100 with A
// 51, this gives R 150 where averageColor gives 183. Both give A 153.
void averageColorRows(sBGRA& out, const TMTC& image, const sRect& rect) {
    out.all = 0;
    sRect r = rect;
    if (!clipToImage(r, image)) return;
    float accR = 0, accG = 0, accB = 0;
    uint64_t total = 0;
    for (int32_t y = r.y0; y < r.y1; ++y) {
        // A pixel adds at most 255 * 255 = 65025, so these 32-bit sums hold for rows of up to
        // 66051 pixels.
        uint32_t sR = 0, sG = 0, sB = 0, sA = 0;
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const sBGRA c = pixelOf(image, x, y);
            sR += uint32_t(c.R) * c.A;
            sG += uint32_t(c.G) * c.A;
            sB += uint32_t(c.B) * c.A;
            sA += c.A;
        }
        // Skipping avoids a division by zero. The row adds nothing to the sums: a row averaging
        // 200 beside a transparent one ends as 100.
        if (sA == 0) continue;
        accR += float((long double)sR / sA);
        accG += float((long double)sG / sA);
        accB += float((long double)sB / sA);
        total += sA;
    }
    if (total == 0) return;
    // Every row counts in the divisor, transparent ones too.
    const float h = float(r.y1 - r.y0);
    const uint64_t area = uint64_t(r.x1 - r.x0) * uint64_t(r.y1 - r.y0);
    out.R = uint8_t(Trunc(accR / h));
    out.G = uint8_t(Trunc(accG / h));
    out.B = uint8_t(Trunc(accB / h));
    out.A = uint8_t(total / area);
}

// One alpha-weighted mean over the whole rectangle. Colour is divided by the total alpha but alpha
// by the pixel count: R 200 with A 255 beside a transparent pixel gives R 200 and A 127. An image
// or rectangle with nothing to average leaves out at 0.
void averageColor(sBGRA& out, const TMTC& image, const sRect& rect) {
    out.all = 0;
    sRect r = rect;
    if (!clipToImage(r, image)) return;
    uint64_t sR = 0, sG = 0, sB = 0, total = 0;
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const sBGRA c = pixelOf(image, x, y);
            sR += uint64_t(c.R) * c.A;
            sG += uint64_t(c.G) * c.A;
            sB += uint64_t(c.B) * c.A;
            total += c.A;
        }
    if (total == 0) return;
    const uint64_t area = uint64_t(r.x1 - r.x0) * uint64_t(r.y1 - r.y0);
    out.R = uint8_t(sR / total);
    out.G = uint8_t(sG / total);
    out.B = uint8_t(sB / total);
    out.A = uint8_t(total / area);
}

// ---------------------------------------------------------------------------

namespace {

// The kernel's rectangle at pixel (x, y), cut to the image.
bool kernelCut(sRect& cut, const sSize& size, const sBox& box, int32_t y, int32_t x) {
    // box.x and box.y are the offset of the kernel's first cell from the pixel. With box.x = -1
    // and w = 3, pixel 0 covers columns -1 to 1, cut to 0 and 1.
    cut = sRect{x + box.x, y + box.y, x + box.x + box.w, y + box.y + box.h};
    return box.w > 0 && box.h > 0 && clipRectToSize(cut, size);
}

// Visits every weight != 0 with the source pixel under it, rows and columns
// outside the cut repeating its edge.
template <class Fn>
void forKernel(const TMTC& src, const sRect& cut, const sBox& box, const int32_t* weights, int32_t y,
               int32_t x, Fn&& fn) {
    // The cut must not be empty, since clamp needs its low bound at or below its high one;
    // kernelCut is called first for that. With columns 0 and 1 left of -1 to 1, the first weight
    // falls on column 0 again, so edge pixels count more than once and no weight is lost.
    for (int32_t j = 0; j < box.h; ++j) {
        const int32_t sy = std::clamp(y + box.y + j, cut.y0, cut.y1 - 1);
        for (int32_t i = 0; i < box.w; ++i) {
            const int32_t k = weights[j * box.w + i];
            if (k == 0) continue;
            const int32_t sx = std::clamp(x + box.x + i, cut.x0, cut.x1 - 1);
            fn(pixelOf(src, sx, sy), k);
        }
    }
}

uint8_t clampByte(int64_t v) {
    return uint8_t(std::clamp<int64_t>(v, 0, 255));
}

} // namespace

// Writes the colour channels only, and nothing at all when the divisor is 0 or the cut is empty.
// The caller must therefore fill out beforehand.
void kernelPixel(sBGRA& out, const TMTC& src, const sSize& size, int32_t offset, int32_t divisor,
                 const sBox& box, const int32_t* weights, int32_t y, int32_t x) {
    sRect cut;
    if (divisor == 0 || !kernelCut(cut, size, box, y, x)) return;
    // 32-bit sums that wrap as the program's integers always did: weights
    // from a damaged custom record must not make the sum undefined.
    uint32_t sR = 0, sG = 0, sB = 0;
    forKernel(src, cut, box, weights, y, x, [&](sBGRA c, int32_t k) {
        // Unsigned products still carry negative weights: 10 times -1 wraps, and the cast back to
        // int32_t below reads it as -10.
        sR += uint32_t(c.R) * uint32_t(k);
        sG += uint32_t(c.G) * uint32_t(k);
        sB += uint32_t(c.B) * uint32_t(k);
    });
    // Widened before the division, so the lowest 32-bit sum over -1 does not overflow. The
    // quotient drops its fraction before the offset is added: 1000 over 9 with offset 10 gives
    // 121.
    out.R = clampByte(int64_t(int32_t(sR)) / divisor + offset);
    out.G = clampByte(int64_t(int32_t(sG)) / divisor + offset);
    out.B = clampByte(int64_t(int32_t(sB)) / divisor + offset);
}

// Reads from the flow image and writes to the layer, so no pixel is computed from neighbours
// already filtered in this pass.
bool applyKernel(const sFlt4Params* p, const int32_t* weights, const sBox& box, int32_t offset,
                 int32_t divisor) {
    if (!isFlt4ParamsValid(p) || divisor == 0 || !weights || !flowCovers(p) || !layerCovers(p)) return false;
    // The flow image can be larger than the layer, as it covers whole tiles. Clipping by the
    // layer's size makes the kernel repeat the layer's edge instead of reading the padding beyond
    // it.
    const sSize size{p->layerTC->imageSize};
    for (int32_t y = p->dstRect.y0; y < p->dstRect.y1; ++y)
        for (int32_t x = p->dstRect.x0; x < p->dstRect.x1; ++x) {
            const uint32_t w = weightAt(p, x, y);
            if (w == 0) continue;
            // Starting from the source pixel keeps its alpha, which kernelPixel never sets, and
            // its colour where the kernel misses the image.
            sBGRA c = pixelOf(*p->flowTC, x, y);
            kernelPixel(c, *p->flowTC, size, offset, divisor, box, weights, y, x);
            sBGRA* d = p->layerTC->seekPixelNC(x, y);
            if (d) pixelPutAlpha(d, c.all, w);
        }
    return true;
}

// Cuts away the outer rows and columns that hold only zeros and packs the rest to the new width. A
// 5 by 5 box at (-2, -2) with weights only in row 2, columns 1 to 3, becomes a 3 by 1 box at (-1,
// 0).
void trimKernel(int32_t* outWeights, sBox& outBox, const int32_t* weights, const sBox& box) {
    int32_t c0 = box.w, c1 = -1, r0 = box.h, r1 = -1;
    for (int32_t j = 0; j < box.h; ++j)
        for (int32_t i = 0; i < box.w; ++i)
            if (weights[j * box.w + i] != 0) {
                c0 = std::min(c0, i);
                c1 = std::max(c1, i);
                r0 = std::min(r0, j);
                r1 = std::max(r1, j);
            }
    // c1 still at -1 means no weight was found. The box gets size 0 and outWeights is left
    // unwritten.
    if (c1 < 0) {
        outBox = sBox{box.x, box.y, 0, 0};
        return;
    }
    // The origin moves by the columns and rows dropped, so each weight stays over the same source
    // pixel.
    outBox = sBox{box.x + c0, box.y + r0, c1 - c0 + 1, r1 - r0 + 1};
    for (int32_t j = 0; j < outBox.h; ++j)
        for (int32_t i = 0; i < outBox.w; ++i)
            outWeights[j * outBox.w + i] = weights[(r0 + j) * box.w + c0 + i];
}

// Weights each colour by its alpha, so transparent pixels lower the alpha without tinting the
// colour: two taps of weight 1, R 200 with A 255 and a transparent one, give R 200 and A 127.
// False means the kernel misses the image and out is untouched.
bool kernelPixelAlpha(sBGRA& out, const TMTC& src, const sSize& size, int32_t offset, const sBox& box,
                      const int32_t* weights, int32_t y, int32_t x) {
    sRect cut;
    if (!kernelCut(cut, size, box, y, x)) return false;
    int64_t sR = 0, sG = 0, sB = 0, sAW = 0, sW = 0;
    forKernel(src, cut, box, weights, y, x, [&](sBGRA c, int32_t k) {
        const int64_t a = int64_t(c.A) * k;
        sR += c.R * a;
        sG += c.G * a;
        sB += c.B * a;
        sAW += a;
        sW += k;
    });
    // Either sum can be 0, through transparent taps or weights that cancel out. Neither can then
    // be divided by, and the pixel itself plus the offset is used.
    if (sAW != 0 && sW != 0) {
        out.R = clampByte(sR / sAW + offset);
        out.G = clampByte(sG / sAW + offset);
        out.B = clampByte(sB / sAW + offset);
        out.A = clampByte(sAW / sW + offset);
        return true;
    }
    // The kernel may lie to one side of the pixel, so the position is pulled into the cut before
    // reading.
    const sBGRA c = pixelOf(src, std::clamp(x, cut.x0, cut.x1 - 1), std::clamp(y, cut.y0, cut.y1 - 1));
    out.B = clampByte(int64_t(c.B) + offset);
    out.G = clampByte(int64_t(c.G) + offset);
    out.R = clampByte(int64_t(c.R) + offset);
    out.A = clampByte(int64_t(c.A) + offset);
    return true;
}

bool applyKernelAlpha(const sFlt4Params* p, const int32_t* weights, const sBox& box, int32_t offset,
                      int32_t) {
    if (!isFlt4ParamsValid(p)) return false;
    // These cases leave the layer unchanged yet report success. The product is taken in 64 bits so
    // that large sides cannot overflow past the limit that bounds the buffer below.
    if (!weights || box.w <= 0 || box.h <= 0 || int64_t(box.w) * box.h > 65536 || !flowCovers(p) ||
        !layerCovers(p))
        return true;
    std::vector<int32_t> trimmed(size_t(box.w) * size_t(box.h));
    sBox tb{};
    trimKernel(trimmed.data(), tb, weights, box);
    if (tb.w <= 0 && tb.h <= 0) return true;
    // The row routine is tried first, and the pixel loop below runs only when it returns false.
    if (kernelAlphaRows(p, trimmed.data(), tb, offset)) return true;
    const PutFn put = putOf(p->layerPrt);
    const sSize size{p->layerTC->imageSize};
    for (int32_t y = p->dstRect.y0; y < p->dstRect.y1; ++y)
        for (int32_t x = p->dstRect.x0; x < p->dstRect.x1; ++x) {
            const uint32_t w = weightAt(p, x, y);
            if (w == 0) continue;
            // Keeps the source pixel as the value to put when kernelPixelAlpha returns false.
            sBGRA c = pixelOf(*p->flowTC, x, y);
            kernelPixelAlpha(c, *p->flowTC, size, offset, tb, trimmed.data(), y, x);
            sBGRA* d = p->layerTC->seekPixelNC(x, y);
            if (d) put(d, c.all, w);
        }
    return true;
}

// ---------------------------------------------------------------------------

void blendColorByRatio(sBGRA& color, sBGRA other, float t) {
    // t is the share of color that stays: 100 with 200 at t = 0.25 gives 25 + 150 = 175. Alpha is
    // not touched.
    const float u = 1.0f - t;
    for (uint8_t* c : {&color.B, &color.G, &color.R}) {
        // The distance from B picks the same channel in other, which relies on B, G and R being
        // neighbouring bytes.
        const uint8_t o = (&other.B)[c - &color.B];
        const float v = float(*c) * t + float(o) * u;
        *c = clampByte(Round(v));
    }
}

void scaleAlphaByRatio(sBGRA& color, float t) {
    // A ratio above 1 stops at 255: 200 at 1.5 would be 300.
    color.A = clampByte(Round(float(float(color.A) * t)));
}

void randomColor(TFltRandom& rnd, int32_t out[3], uint32_t n) {
    // Three draws, in the order of out. randomGrey makes only one, so exchanging the two shifts
    // every later number taken from the same generator.
    for (int i = 0; i < 3; ++i) out[i] = int32_t(rnd.Random(n));
}

void randomGrey(TFltRandom& rnd, int32_t out[3], uint32_t n) {
    out[0] = out[1] = out[2] = int32_t(rnd.Random(n));
}
