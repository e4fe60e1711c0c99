/*
 * Feeds the area averaging of CScaleImage with the unfiltered layer as seen through the selection,
 * and offers box samplers that trim a box to given bounds. The averaging fetches its pixels
 * through the virtual seekSrc, which composes each one on request, while seekDst leads to the
 * layer's tiles. The free samplers work on any CScaleImage: they cut the box, let the scaler
 * average what is left and pass the kept share to a cover function. An object holds its current
 * pixel and source size as members, so one object cannot serve two samplings at once.
 */
#include "filters/scaleImageFilter.h"

#include <algorithm>

#include "document/mask2.h"
#include "image/TrueCnvs.h"
#include "image/layerModes.h"
#include "image/strokePut.h"
#include "image/vtc.h"

CScaleImageFilter::CScaleImageFilter(const sFlt4Params& params, eEdgeType edgeType, bool useOutMask)
    : Param(params), FUseOutMask(useOutMask), FEdgeType(edgeType) {
    const sSize s = params.layerTC ? params.layerTC->imageSize : sSize{0, 0};
    // One more than the layer on each axis; seekSrc answers the extra column and row with the
    // neutral colour.
    srcSize = dstSize = sSize{s.x + 1, s.y + 1};
    srcBox = dstBox = sBox{0, 0, 0, 0};
    rate = sFXPos{FIX_ONE, FIX_ONE};
    fnPut = params.layerPrt ? pixelPutAlpha : putPixelMixAlpha;
    FUndefCol = getLayerModeBgColor(uint32_t(params.layerMode));
    // With layerPrt set, the neutral colour is an opaque ground and pixels are put on it by
    // pixelPutAlpha; otherwise it starts fully transparent and putPixelMixAlpha is used.
    FUndefCol.A = params.layerPrt ? 255 : 0;
}

// The pixel is built in the member SrcCol and its address returned, so the result holds until the
// next call on this object.
const uint8_t* CScaleImageFilter::seekSrc(int32_t x, int32_t y) {
    SrcCol = FUndefCol;
    const sSize s = Param.layerTC ? Param.layerTC->imageSize : sSize{0, 0};
    // The flow image is checked by its own size as well, since nothing here makes it as large as
    // the layer.
    if (Param.flowTC && 0 <= x && x < s.x && 0 <= y && y < s.y && x < Param.flowTC->m_dwWidth &&
        y < Param.flowTC->m_dwHeight) {
        const uint32_t w =
            Param.fnEffectMask ? Param.fnEffectMask(Param.maskData, &Param.layerPos, x, y) : 255;
        fnPut(&SrcCol, reinterpret_cast<const sBGRA*>(Param.flowTC->seek(x, y))->all, w);
    }
    return reinterpret_cast<const uint8_t*>(&SrcCol);
}

uint8_t* CScaleImageFilter::seekDst(int32_t x, int32_t y) {
    return reinterpret_cast<uint8_t*>(Param.layerTC->seekPixelNC(x, y));
}

template <bool Premul> void CScaleImageFilter::average(sBGRA& out, const sRect& box) {
    // The box is not limited to the source: what lies beyond the layer is
    // read as the neutral colour, so the source is widened for this call.
    const sSize keep = srcSize;
    // The far edges rounded up to whole pixels: x1 = 0x28000, that is 2.5, gives 3. The clamp
    // below lets the size grow but not shrink.
    const int64_t ex = (int64_t(box.x1) + 0xFFFF) >> 16, ey = (int64_t(box.y1) + 0xFFFF) >> 16;
    srcSize.x = int32_t(std::clamp<int64_t>(ex, srcSize.x, INT32_MAX));
    srcSize.y = int32_t(std::clamp<int64_t>(ey, srcSize.y, INT32_MAX));
    if constexpr (Premul)
        areaAverage2(&out, box.x0, box.y0, box.x1, box.y1);
    else
        areaAverage(&out, box.x0, box.y0, box.x1, box.y1);
    // The widening must not outlast the call, or later samplings would work with the size of this
    // box.
    srcSize = keep;
}

void CScaleImageFilter::GetColorAA(sBGRA& out, const sRect& box) {
    average<false>(out, box);
}
void CScaleImageFilter::GetColorAA(sBGRA& out, const sFXPos& p) {
    // This box measures 65537 units a side, one more than a pixel and than the result of pointBox.
    average<false>(out, sRect{p.x - 32768, p.y - 32768, p.x - 32768 + 65537, p.y - 32768 + 65537});
}
void CScaleImageFilter::GetColorAA2(sBGRA& out, const sRect& box) {
    average<true>(out, box);
}
void CScaleImageFilter::GetColorAA2(sBGRA& out, const sFXPos& p) {
    average<true>(out, sRect{p.x - 32768, p.y - 32768, p.x - 32768 + 65537, p.y - 32768 + 65537});
}

// ---------------------------------------------------------------------------

void scaleAlphaCover(sBGRA& color, sBGRA, float t) {
    scaleAlphaByRatio(color, t);
}

namespace {

// v into lo .. hi; bounds narrower than the margin give lo.
int32_t clampInto(int32_t v, int32_t lo, int32_t hi) {
    // Bounds that cross give lo whatever v is: with lo = 0 and hi = -100, v = 50 takes the first
    // branch and v = -200 the second, and both return 0.
    return v > hi ? (hi < lo ? lo : hi) : (v < lo ? lo : v);
}

fixp areaOf(const sRect& b) {
    return fixMul(b.x1 - b.x0, b.y1 - b.y0);
}

// Trims the box like sampleBoxClipped but keeps a remainder of half a pixel, so there is a colour
// to read even for a box wholly outside; no undef colour is needed.
template <bool Second>
void insideSample(sBGRA& out, CScaleImage& scaler, fptrCoverFix cover, const sRect& bounds,
                  const sRect& box) {
    const fixp full = areaOf(box);
    sRect c = box;
    // The near edges stop half a pixel before the far bound and the far edges half a pixel after
    // the near one. With bounds from 0 to 10 pixels, a box from -3 to -2 becomes 0 to 0.5.
    c.x0 = clampInto(c.x0, bounds.x0, bounds.x1 - 32768);
    c.y0 = clampInto(c.y0, bounds.y0, bounds.y1 - 32768);
    c.x1 = clampInto(c.x1, bounds.x0 + 32768, bounds.x1);
    c.y1 = clampInto(c.y1, bounds.y0 + 32768, bounds.y1);
    const fixp cut = areaOf(c);
    if constexpr (Second)
        scaler.calcSrcRectNC2(&out, c);
    else
        scaler.calcSrcRectNC(&out, c);
    // A box smaller than half a pixel can come out larger than it went in; cut is then not below
    // full and no correction is made.
    if (cut < full && full > 0 && cover) cover(out, out, float(cut) / float(full));
}

sRect pointBox(const sFXPos& p) {
    return sRect{p.x - 32768, p.y - 32768, p.x - 32768 + 65536, p.y - 32768 + 65536};
}

} // namespace

void sampleBoxClipped(sBGRA& out, sBGRA undef, CScaleImage& scaler, fptrCoverFix cover, const sRect& bounds,
                      const sRect& box) {
    const fixp full = areaOf(box);
    const sRect c{clampInto(box.x0, bounds.x0, bounds.x1), clampInto(box.y0, bounds.y0, bounds.y1),
                  clampInto(box.x1, bounds.x0, bounds.x1), clampInto(box.y1, bounds.y0, bounds.y1)};
    const fixp cut = areaOf(c);
    // Less than 1/65536 of a pixel's area counts as nothing left. Past this test cut is at least
    // 1, so full is above 0 wherever the division below is reached.
    if (cut < 1) {
        out = undef;
        return;
    }
    scaler.calcSrcRectNC(&out, c);
    if (cut < full && cover) cover(out, undef, float(cut) / float(full));
}

void samplePointClipped(sBGRA& out, sBGRA undef, CScaleImage& scaler, fptrCoverFix cover, const sRect& bounds,
                        const sFXPos& p) {
    sampleBoxClipped(out, undef, scaler, cover, bounds, pointBox(p));
}

void sampleBoxInside(sBGRA& out, CScaleImage& scaler, fptrCoverFix cover, const sRect& bounds,
                     const sRect& box) {
    insideSample<false>(out, scaler, cover, bounds, box);
}
void samplePointInside(sBGRA& out, CScaleImage& scaler, fptrCoverFix cover, const sRect& bounds,
                       const sFXPos& p) {
    insideSample<false>(out, scaler, cover, bounds, pointBox(p));
}
void sampleBoxInside2(sBGRA& out, CScaleImage& scaler, fptrCoverFix cover, const sRect& bounds,
                      const sRect& box) {
    insideSample<true>(out, scaler, cover, bounds, box);
}
void samplePointInside2(sBGRA& out, CScaleImage& scaler, fptrCoverFix cover, const sRect& bounds,
                        const sFXPos& p) {
    insideSample<true>(out, scaler, cover, bounds, pointBox(p));
}
