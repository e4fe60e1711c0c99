// The replacement layers of the one-layer turns and scales, and their
// refitting to the tiles that hold pixels.
#include <algorithm>
#include <cmath>
#include <new>
#include <typeinfo>

#include "document/layerGeometry.h"
#include "image/vtcComposite.h"

namespace {

// Builds a replacement layer for a quarter turn, a free turn, a scale or a refit of one layer.
// Each maker first works out a view position, which is the image pixel where the paper's origin
// lies, and a size that reaches at least the paper's far edges. It then gets an empty layer from
// freshLayer, writes the pixels and ends with finishLayer. The caller owns the result, and nullptr
// means that no replacement was made. CScaleLayerImage supplies the scaling with single pixels
// from the tiled images.
constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// A raster layer of size in the old one's mode and index, its attributes,
// view and the paper's viewSize; nullptr when it cannot be made.
std::unique_ptr<CLayerData> freshLayer(const CLayerData& old, const sSize& size, const TPoint& viewPos,
                                       const sSize& paper) {
    if (size.x <= 0 || size.y <= 0) return nullptr;
    try {
        auto n = std::make_unique<CLayerData>(old.index, false);
        if (!n->createLayer(size.x, size.y, old.Mode(), ltRaster)) return nullptr;
        n->copyAttr(old, false);
        // Set after copyAttr, so the new view and paper size stand whatever the attributes brought
        // along.
        n->viewPos = viewPos;
        n->viewSize = paper;
        return n;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Uniform tiles given back, the pyramid rebuilt, the preview sized and drawn.
void finishLayer(CLayerData& n) {
    // Must follow the last pixel write, because the pyramid and the preview are drawn from the
    // pixels as they are now.
    n.imageTC->shrinkMemory(false);
    n.updateMipmapCaches();
    n.resizePreview();
    n.updatePreview();
}

// (a / 65536) truncated toward zero, in 64 bits.
int32_t fixTrunc(int64_t a) {
    // Division, not a shift, gives the truncation: -98304 (-1.5) becomes -1, where a right shift
    // would give -2.
    return int32_t(a / FIX_ONE);
}

} // namespace

// ======================================================================
// CScaleLayerImage

CScaleLayerImage::CScaleLayerImage(const CBlockVMTC* src, CBlockVMTC* dst) : srcImg(src), dstImg(dst) {
    srcSize = src && src->isEnable() ? src->imageSize : sSize{0, 0};
    dstSize = dst && dst->isEnable() ? dst->imageSize : sSize{0, 0};
}

const uint8_t* CScaleLayerImage::seekSrc(int32_t x, int32_t y) {
    // An uncommitted tile reads as its background, which the pack holds in
    // the layout of a pixel.
    const SBlockPack* p = srcImg->blockOfPixel(x, y);
    static const sBGRA kNothing{.all = 0x00FFFFFFu};
    if (!p) return reinterpret_cast<const uint8_t*>(&kNothing);
    // For an uncommitted tile the pointer leads to one shared background value, so it is good for
    // this pixel only and must not be stepped to a neighbour.
    return p->commit ? reinterpret_cast<const uint8_t*>(srcImg->tilePixel(*p, x, y))
                     : reinterpret_cast<const uint8_t*>(&p->bgCol);
}

uint8_t* CScaleLayerImage::seekDst(int32_t x, int32_t y) {
    // A tile that cannot be committed takes the write into a scratch pixel;
    // the caller sees the failed commit in the image.
    thread_local sBGRA sink{};
    sBGRA* p = dstImg->seekPixel(x, y);
    return reinterpret_cast<uint8_t*>(p ? p : &sink);
}

bool CScaleLayerImage::scaleDirect(bool premul) {
    // An object of a derived class gets false, as does one without both images; nothing has been
    // scaled then.
    if (typeid(*this) != typeid(CScaleLayerImage) || !srcImg || !dstImg) return false;
    scaleTiledPixels(*this, *srcImg, *dstImg, premul);
    return true;
}

// ======================================================================
// Quarter turns

std::unique_ptr<CLayerData> makeRotate90Layer(const sSize& paper, const CLayerData& layer, bool cw) {
    if (!layer.imageTC || !layer.imageTC->isEnable()) return nullptr;
    const int32_t W = paper.x, H = paper.y, hw = W / 2, hh = H / 2;
    sRect r;
    layer.getLayerRect(r);
    const int32_t iw = layer.imageTC->imageSize.x, ih = layer.imageTC->imageSize.y;
    // The turn is about the paper's centre, and px, py become the new view position. Paper 200 x
    // 100 under a layer that covers it exactly, turned clockwise: px = 0 + 50 - 100 = -50 and py =
    // 0 + 100 - 50 = 50. The negative px turns into a margin mx of 50, so the 100 wide result sits
    // in columns 50 to 149.
    int32_t px = cw ? r.y1 - H : layer.viewPos.y;
    int32_t py = cw ? layer.viewPos.x : r.x1 - W;
    px += hh - hw;
    py += hw - hh;
    // A turned image that starts left of (above) the paper's origin gets a
    // margin instead of a negative view position.
    const int32_t mx = px < 0 ? -px : 0, my = py < 0 ? -py : 0;
    px = std::max(px, 0);
    py = std::max(py, 0);
    int32_t w = std::max({W, ih, ih + mx}), h = std::max({H, iw, iw + my});
    // From the view position onward the image must still span the whole paper, so w ends up at
    // least W + px, and h likewise.
    if (W - (w - px) >= 1) w += W - (w - px);
    if (H - (h - py) >= 1) h += H - (h - py);
    auto n = freshLayer(layer, sSize{w, h}, TPoint{px, py}, paper);
    if (!n || !layer.imageTC->rot90(sPos{mx, my}, *n->imageTC, cw)) return nullptr;
    finishLayer(*n);
    return n;
}

// ======================================================================
// Free turns

std::unique_ptr<CLayerData> makeRotateLayer(const sSize& paper, const CLayerData& layer, float angle,
                                            eRotateKernel kernel) {
    if (!layer.imageTC || !layer.imageTC->isEnable() || !std::isfinite(angle)) return nullptr;
    const int32_t W = paper.x, H = paper.y;
    const float t = float(static_cast<long double>(angle) * kPiL / 180.0L);
    const fixp s = floatToFix(float(std::sin(static_cast<long double>(t))));
    const fixp c = floatToFix(float(std::cos(static_cast<long double>(t))));
    // Half the paper in 16.16 fixed point, keeping the half pixel of an odd side: W = 5 gives
    // 163840, which is 2.5.
    const sFXPos centre{fixp((uint32_t(W) << 16) >> 1), fixp((uint32_t(H) << 16) >> 1)};
    sRect r;
    layer.getLayerRect(r);
    // The corner extremes are relative to the paper's centre and held in 64 bits, so the sums and
    // differences in axis cannot overflow.
    int64_t xlo = INT64_MAX, xhi = INT64_MIN, ylo = INT64_MAX, yhi = INT64_MIN;
    for (const sPos& p : {sPos{r.x0, r.y0}, sPos{r.x1, r.y0}, sPos{r.x0, r.y1}, sPos{r.x1, r.y1}}) {
        const sFXPos q = rotateFixPoint(
            sFXPos{fixp(uint32_t(p.x) << 16) - centre.x, fixp(uint32_t(p.y) << 16) - centre.y}, c, s);
        xlo = std::min<int64_t>(xlo, q.x);
        xhi = std::max<int64_t>(xhi, q.x);
        ylo = std::min<int64_t>(ylo, q.y);
        yhi = std::max<int64_t>(yhi, q.y);
    }
    // Along one axis: the view position and the extent the turned corners
    // need on that side of the paper.
    const auto axis = [](int64_t lo, int64_t hi, int64_t half, int32_t paperSide, int32_t& view) {
        int32_t candidate;
        if (std::llabs(lo) < half) {
            view = 0;
            candidate = std::max(paperSide, fixTrunc(hi + half));
        } else {
            view = fixTrunc(-lo - half);
            candidate = std::max(paperSide, fixTrunc(hi - lo));
        }
        // The paper's far edge must fit even when the content ends before it. In pixels, with side
        // 100 and half 50, lo = -70 and hi = 30 give view 20 and a candidate of 100, but the
        // result is 120.
        return std::max(paperSide + view, candidate);
    };
    TPoint view{0, 0};
    const int32_t w = axis(xlo, xhi, centre.x, W, view.x);
    const int32_t h = axis(ylo, yhi, centre.y, H, view.y);
    auto n = freshLayer(layer, sSize{w, h}, view, paper);
    if (!n) return nullptr;
    // Both origins are the paper's centre, each in its own image's coordinates, so the centre
    // stays fixed through the turn.
    const sFXPos dstOrigin{fixp((uint32_t(view.x) << 16) + uint32_t(centre.x)),
                           fixp((uint32_t(view.y) << 16) + uint32_t(centre.y))};
    const sFXPos srcOrigin{fixp((uint32_t(layer.viewPos.x) << 16) + uint32_t(centre.x)),
                           fixp((uint32_t(layer.viewPos.y) << 16) + uint32_t(centre.y))};
    if (!rotateLayerImage(*n->imageTC, *layer.imageTC, c, s, srcOrigin, dstOrigin, kernel)) return nullptr;
    finishLayer(*n);
    return n;
}

// ======================================================================
// Scaling

std::unique_ptr<CLayerData> makeZoomedLayer(const sSize& paper, const CLayerData& layer, int32_t w, int32_t h,
                                            bool alphaWeighted) {
    if (!layer.imageTC || !layer.imageTC->isEnable() || w <= 0 || h <= 0) return nullptr;
    const int32_t iw = layer.imageTC->imageSize.x, ih = layer.imageTC->imageSize.y;
    if (iw <= 0 || ih <= 0) return nullptr;
    const TPoint view{int32_t(int64_t(layer.viewPos.x) * w / iw), int32_t(int64_t(layer.viewPos.y) * h / ih)};
    // The part right of the view position holds the scaled image or the paper, whichever is wider.
    // With paper 100 and a 100 wide image at view 10 scaled to 50, view is 5 and nw = max(100, 45)
    // + 5 = 105.
    const int64_t nw = int64_t(std::max(paper.x, w - view.x)) + view.x;
    const int64_t nh = int64_t(std::max(paper.y, h - view.y)) + view.y;
    if (nw > INT32_MAX || nh > INT32_MAX) return nullptr;
    auto n = freshLayer(layer, sSize{int32_t(nw), int32_t(nh)}, view, paper);
    if (!n) return nullptr;
    CScaleLayerImage scaler(layer.imageTC, n->imageTC);
    const sBox from{0, 0, iw, ih}, to{0, 0, w, h};
    if (!(alphaWeighted ? scaler.scale2(from, to) : scaler.scale(from, to))) return nullptr;
    finishLayer(*n);
    return n;
}

// ======================================================================
// Refitting

std::unique_ptr<CLayerData> makeRefitLayer(const sSize& paper, CLayerData& layer, bool& same) {
    same = false;
    if (!layer.imageTC || !layer.imageTC->isEnable()) return nullptr;
    CBlockVMTC& img = *layer.imageTC;
    // This changes the layer passed in, even when no replacement comes of it.
    img.shrinkMemory(false);
    sRect r;
    if (img.findVisibleRect(r))
        offsetRect(r, -layer.viewPos.x, -layer.viewPos.y);
    else
        r = rectFromSize(paper);
    // Joined with the paper, the rectangle starts at or before 0 on both axes, so the new view
    // position is never negative.
    r = {std::min(r.x0, 0), std::min(r.y0, 0), std::max(r.x1, paper.x), std::max(r.y1, paper.y)};
    const sSize size{r.x1 - r.x0, r.y1 - r.y0};
    const int32_t u = img.BLOCK_UNIT;
    // Sizes are compared in whole tiles, rounded up. The same flag tells this nullptr apart from a
    // failure, which leaves it false.
    if ((size.x + u - 1) / u == img.repSize.x && (size.y + u - 1) / u == img.repSize.y) {
        same = true;
        return nullptr;
    }
    auto n = freshLayer(layer, size, TPoint{-r.x0, -r.y0}, paper);
    if (!n) return nullptr;
    // Each pixel keeps its place on the paper.
    const sPos at{-layer.viewPos.x - r.x0, -layer.viewPos.y - r.y0};
    if (!::copyArea(*n->imageTC, img, at, boxFromSize(img.imageSize))) return nullptr;
    finishLayer(*n);
    return n;
}

// False covers both a layer that already fits and a failure; the pointer then keeps its old layer.
// On true the old layer is destroyed, so raw pointers to it or its image are dead.
bool refitLayer(const sSize& paper, std::unique_ptr<CLayerData>& layer) {
    if (!layer) return false;
    bool same = false;
    std::unique_ptr<CLayerData> n = makeRefitLayer(paper, *layer, same);
    if (!n) return false;
    layer = std::move(n);
    return true;
}
