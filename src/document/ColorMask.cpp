// Selection by colour range: the renderer, the preparation of its source and
// the path from a rendered channel to the replaced mask, its event and its
// undo step.
#include "document/ColorMask.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "document/Layer.h"
#include "document/Paper.h"
#include "document/PaperServices.h"
#include "document/mask2.h"
#include "document/paperEventUtil.h"
#include "document/undoUty.h"
#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/dibSection.h"
#include "image/halving.h"
#include "image/vtc.h"
#include "platform/UiServices.h"

void initColorMask(SColorMask& p) {
    p = SColorMask{};
}

int32_t colorRangeFalloff(int32_t d, int32_t R) {
    // With no radius only an exact match counts: distance 0 gives 255, anything more gives 0.
    if (R <= 0) return d <= R ? 255 : 0;
    // Both ends are decided on integers: within R the weight is full, from
    // 1.5 R on it is nothing, exactly as the division would say.
    if (d <= R) return 255;
    if (int64_t(d) * 2 >= int64_t(R) * 3) return 0;
    // The weight is linear in the squared distance. For R = 200 and d = 250, t is 0.25 and the
    // result 128.
    const float t = float(1.5 - double(d) / double(R));
    if (t <= 0.0f) return 0;
    if (t >= 0.5f) return 255;
    return int32_t(t * 512.0f);
}

void CColorMask::setParam(const SColorMask& param, CBlockVMTC* src, TChannel* dest, const CMaskData* mask,
                          const TPoint& mofs) {
    // Only the mode is taken from param; the colours and their count go to Rendering. The pointers
    // are borrowed and must stay valid until Rendering returns.
    m_mode = param.mode;
    m_src = src;
    m_dest = dest;
    m_mask = mask;
    m_mofs = mofs;
}

namespace {

// A picked colour made ready for the pixel loop. R is a squared radius, comparable with
// colorRangeDistance without a square root.
struct SPick {
    uint32_t col;
    int32_t R;
    bool add;
};

// Picks act one after another on a value held within 0..255, so their order matters. Starting from
// 0, adding 255 and then subtracting 255 ends at 0, while the reverse order ends at 255.
inline uint32_t applyPicks(uint32_t px, uint32_t v, const SPick* picks, int32_t count) {
    const uint32_t a = px >> 24;
    for (int32_t i = 0; i < count; ++i) {
        const SPick& p = picks[i];
        int32_t f = colorRangeFalloff(colorRangeDistance(p.col, px), p.R);
        // A colour out of reach stays out however transparent the pixel is, because the boost
        // below is a share of f. For f = 128 and alpha 127 it adds 64, giving 192.
        if (f == 0) continue;
        // A partly transparent pixel is taken more strongly than its colour
        // alone would say.
        if (f < 255 && a < 255) f = std::min(255, f + int32_t(uint32_t(f) * (255 - a) / 255));
        if (p.add)
            v = std::min<uint32_t>(v + uint32_t(f), 255);
        else
            v = v > uint32_t(f) ? v - uint32_t(f) : 0;
    }
    return v;
}

// Row y of img from x rightwards, a tile run at a time, the tiles committed
// (the renderer's source is always a private copy): fn(pixels, x, count).
template <class Fn> void eachRun(CBlockVMTC& img, int32_t y, Fn&& fn) {
    const int32_t w = img.imageSize.x, unit = img.BLOCK_UNIT;
    for (int32_t x = 0; x < w;) {
        // A run ends at the tile border because a pixel pointer is good only within its tile's
        // row. With tiles of 32, a width of 70 is visited as 32, 32 and 6.
        const int32_t n = std::min(w - x, unit - (x % unit));
        // A tile that yields no pointer is passed over without calling fn.
        if (sBGRA* p = img.seekPixelNC(x, y)) fn(p, x, n);
        x += n;
    }
}

// Box of src placed at dpos in img, clipped to both; alphaAll >= 0 sets every
// copied alpha to that value.
void copyInto(CBlockVMTC& img, const TMTC& src, const sPos& dpos, int32_t alphaAll) {
    // A negative dpos cuts off the start of src: with dpos.x = -20, column 0 of img receives
    // column 20 of src.
    const int32_t x0 = std::max(0, dpos.x), y0 = std::max(0, dpos.y);
    const int32_t x1 = std::min(img.imageSize.x, dpos.x + src.m_dwWidth);
    const int32_t y1 = std::min(img.imageSize.y, dpos.y + src.m_dwHeight);
    const int32_t unit = img.BLOCK_UNIT;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1;) {
            const int32_t n = std::min(x1 - x, unit - (x % unit));
            if (sBGRA* d = img.seekPixelNC(x, y)) {
                // Pixels are replaced, not blended, so transparent source pixels overwrite what
                // img held.
                std::memcpy(d, src.seek(x - dpos.x, y - dpos.y), size_t(n) * 4);
                if (alphaAll >= 0)
                    for (int32_t i = 0; i < n; ++i) d[i].A = uint8_t(alphaAll);
            }
            x += n;
        }
    }
}

} // namespace

bool CColorMask::Rendering(const SPicCol* cols, int32_t count) {
    // Cleared before the checks, so a failed call leaves zeros and not the counts of an earlier
    // run.
    m_selectCnt = m_lowCnt = m_highCnt = 0;
    if (!m_src || !m_dest || !m_src->isEnable() || !m_dest->isEnable()) return false;
    const int32_t w = m_src->imageSize.x, h = m_src->imageSize.y;
    if (m_dest->m_dwWidth < w || m_dest->m_dwHeight < h) return false;
    // This keeps the loop below within the fixed picks array.
    count = std::clamp(count, 0, kColorRangeMaxColors);
    if (count > 0 && !cols) return false;
    SPick picks[kColorRangeMaxColors];
    for (int32_t i = 0; i < count; ++i) {
        const int32_t r = cols[i].range;
        // The doubled square sets the reach: range 10 gives R = 200, fading out at 300. Range 255
        // gives 130050, which fades out at 195075, exactly the squared distance between black and
        // white.
        picks[i] = SPick{cols[i].col, 2 * r * r, cols[i].sign != 0};
    }
    // A mask without an image sets no limit, so the whole source is rendered.
    const CMaskData* mask = maskHasImage(m_mask) ? m_mask : nullptr;
    uint32_t selectCnt = 0, lowCnt = 0, highCnt = 0;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* out = m_dest->seek(0, y);
        eachRun(*m_src, y, [&](const sBGRA* px, int32_t x0, int32_t n) {
            for (int32_t i = 0; i < n; ++i) {
                const int32_t x = x0 + i;
                // Pixels the mask excludes keep their value in dest and enter none of the counts.
                if (mask && mask->effectMask(x + m_mofs.x, y + m_mofs.y, 255) == 0) continue;
                const uint32_t c = px[i].all;
                // Alpha 0 or 1 is treated as no colour at all: the pixel counts as low and dest is
                // not written.
                if ((c >> 24) < 2) {
                    ++lowCnt;
                    continue;
                }
                // The value already in dest is the starting point, so a second call would build on
                // the first. Callers wanting a fresh result clear the channel.
                const uint32_t v = applyPicks(c, out[x], picks, count);
                out[x] = uint8_t(v);
                // Selected and low split the processed pixels between them at 1; the high count is
                // the part of the selected ones that reached 255.
                selectCnt += v > 1;
                lowCnt += v <= 1;
                highCnt += v == 255;
            }
        });
    }
    m_selectCnt = selectCnt;
    m_lowCnt = lowCnt;
    m_highCnt = highCnt;
    return true;
}

bool colorRangeSourceSize(const TPaper& P, const CLayerData& layer, const SColorMask& param, sSize& size) {
    if (param.isVRAM == 1) {
        size = P.paperSize();
    } else {
        if (!layer.imageTC) return false;
        size = layer.imageTC->imageSize;
    }
    return size.x > 0 && size.y > 0;
}

bool renderColorRange(const CLayerData& layer, const TTC* vram, TChannel& dest, const CMaskData* mask,
                      const SColorMask& param, const SPicCol* cols, int32_t& selectCnt) {
    selectCnt = 0;
    try {
        std::unique_ptr<CBlockVMTC> src;
        TPoint ofs{0, 0};
        if (param.isVRAM == 1) {
            if (!vram || !vram->isEnable()) return false;
            // The copy takes its size from the merged image itself, so the check against dest
            // further down tests the real source.
            src = std::make_unique<CBlockVMTC>(vram->m_dwWidth, vram->m_dwHeight);
            if (!src->isEnable()) return false;
            // Where the layers leave the paper clear, the shown colour counts.
            copyInto(*src, *vram, sPos{0, 0}, 255);
            if (maskHasImage(mask)) ofs = mask->viewPos;
        } else {
            if (!layer.imageTC || !layer.imageTC->isEnable()) return false;
            // Copied so that text can be laid over the pixels without changing the layer.
            src = std::make_unique<CBlockVMTC>(*layer.imageTC);
            if (!src->isEnable()) return false;
            if (layer.isTextLayer()) {
                if (const TMTC* text = layer.getTextImage(0))
                    copyInto(*src, *text, sPos{layer.FTextBox.x, layer.FTextBox.y}, -1);
            }
            // Subtracting the layer's viewPos and adding the mask's turns a layer position into a
            // mask position. With 100 and 30 the offset is -70, so layer column 100 reads mask
            // column 30.
            if (maskHasImage(mask))
                ofs = TPoint{mask->viewPos.x - layer.viewPos.x, mask->viewPos.y - layer.viewPos.y};
            sRect r{};
            // Only the verdict matters here and r is discarded, since Rendering tests the mask
            // pixel by pixel.
            if (!clipToMaskRect(layer, mask, r)) return false;
        }
        // The channel must hold the whole source: a layer may be larger than
        // the paper.
        if (dest.m_dwWidth < src->imageSize.x || dest.m_dwHeight < src->imageSize.y) return false;
        CColorMask cm;
        cm.setParam(param, src.get(), &dest, mask, ofs);
        if (!cm.Rendering(cols, param.cnt)) return false;
        // The unsigned count is capped so that it cannot turn negative in the signed result.
        selectCnt = int32_t(std::min<uint32_t>(cm.m_selectCnt, INT32_MAX));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool applyColorRange(TPaper& P, int32_t layer, int32_t mask, const SColorMask& param, const SPicCol* cols,
                     bool record) {
    if (!P.masks()) return false;
    const int32_t m = mask < 0 ? P.getActiveMaskIndex() : mask;
    const CLayerData* l = P.getLayerData(layer);
    const CMaskData* md = P.getMaskData(m);
    if (!l || !md) return false;
    // A count out of range is refused here, whereas Rendering would quietly clamp it and the
    // recorded param would no longer match what was drawn.
    if (param.cnt < 0 || param.cnt > kColorRangeMaxColors || (param.cnt > 0 && !cols)) return false;
    sSize size{};
    if (!colorRangeSourceSize(P, *l, param, size)) return false;
    // The merged image is read while the merge is held, so that the merge
    // thread never writes what the renderer reads.
    TMergeStopGuard hold(P);
    TWaitCursor wait;
    try {
        TChannel ch(size);
        if (!ch.isEnable()) return false;
        // Rendering adds to what the channel holds, so it has to start from zero.
        ch.PixelFill(0);
        int32_t count = 0;
        if (!renderColorRange(*l, P.VRAM(), ch, md, param, cols, count)) return false;
        // The count covers values above 1 only, so a result made up of zeros and ones also leaves
        // the mask as it is.
        if (count <= 0) return true;
        // The resolved index m is passed on, not the argument, so the event and the undo step name
        // the actual mask even when the caller gave a negative one.
        return replaceMaskByColorRange(P, ch, layer, m, param, cols, record);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool replaceMaskByColorRange(TPaper& P, const TChannel& ch, int32_t layer, int32_t mask,
                             const SColorMask& param, const SPicCol* cols, bool record) {
    CMaskMngr* masks = P.masks();
    const CLayerData* l = P.getLayerData(layer);
    // The checks are repeated because this function is also entered directly with a recorded
    // channel, without applyColorRange before it.
    if (!masks || !l || !l->imageTC || !masks->chkIndex(mask)) return false;
    sSize size{};
    if (!colorRangeSourceSize(P, *l, param, size)) return false;
    // The new mask is placed where its source lay: at the origin for the merged image, at the
    // layer's viewPos otherwise.
    const TPoint pos = param.isVRAM == 1 ? TPoint{0, 0} : l->viewPos;
    if (!ch.isEnable() || ch.m_dwWidth < size.x || ch.m_dwHeight < size.y) return false;
    // When called from applyColorRange this guard nests inside the one held there.
    TMergeStopGuard hold(P);
    CMaskMngr::MaskPtr old;
    // old receives the former mask. It moves into the undo step when recording and is otherwise
    // released on return.
    if (!masks->replaceMask(mask, ch, size, pos, old, matNew)) return false;
    if (record) {
        if (CEventMngr* rec = P.recorder())
            paperRecorder().pushEventAlphaColorRange(*rec, layer, mask, param, cols, ch);
        // The undo step is pushed even when there is no recorder. Its values are read after the
        // replacement, so uniqueID belongs to the mask now in place.
        P.pushUndo(SUndoArg::give(std::move(old)), udcnMaskReplace,
                   paper_util::undoValues({mask, masks->getMask(mask)->uniqueID}));
    }
    P.EnableSelection();
    P.updateSelectWindow(-1);
    return true;
}

// ======================================================================
// The dialog's reduced preview

TPoint colorRangeLayerPos(const CLayerData& layer) {
    return layer.viewPos;
}

SColorRangeArea colorRangeSourceArea(const TPaper& P, const CLayerData& layer, int32_t t, int32_t side) {
    SColorRangeArea a;
    const TPoint pos = t == 1 ? TPoint{0, 0} : layer.viewPos;
    const sSize size = t == 1 ? P.paperSize() : layer.imageTC ? layer.imageTC->imageSize : sSize{0, 0};
    const CMaskData* mask = P.getActiveMaskData();
    sRect r{};
    const bool ok = t == 1 ? clipToMaskRectLocal(layer, mask, r) : clipToMaskRect(layer, mask, r);
    const TTC* vram = P.VRAM();
    const int32_t vw = vram ? vram->m_dwWidth : P.paperSize().x;
    const int32_t vh = vram ? vram->m_dwHeight : P.paperSize().y;
    if (maskHasImage(mask) && ok) {
        a.srcw = size.x;
        a.srch = size.y;
        // The origin is shifted so that the box fits the merged image: width 800 at 300 in an
        // image of 1000 starts at 200. The inner max keeps the clamp's bounds in order when the
        // source is the larger one.
        a.copybox = sBox{std::clamp(pos.x, 0, std::max(0, vw - size.x)),
                         std::clamp(pos.y, 0, std::max(0, vh - size.y)), size.x, size.y};
    } else {
        // Each edge is pulled into the source's rectangle separately, so a selection wholly
        // outside collapses to an empty box.
        r.x0 = std::clamp(r.x0, pos.x, pos.x + size.x);
        r.x1 = std::clamp(r.x1, pos.x, pos.x + size.x);
        r.y0 = std::clamp(r.y0, pos.y, pos.y + size.y);
        r.y1 = std::clamp(r.y1, pos.y, pos.y + size.y);
        a.srcw = r.x1 - r.x0;
        a.srch = r.y1 - r.y0;
        a.copybox = sBox{r.x0, r.y0, a.srcw, a.srch};
    }
    // An empty area becomes one pixel, which keeps the divisions below and the bitmaps made from
    // these sizes valid. copybox is not adjusted.
    a.srcw = std::max(1, a.srcw);
    a.srch = std::max(1, a.srch);
    a.prew = a.preh = side;
    // The shorter side is truncated but never below 1. For side 200, an area of 300 x 400 becomes
    // 150 x 200.
    if (a.srch > a.srcw) a.prew = std::max(1, int32_t(double(a.srcw) / double(a.srch) * side));
    if (a.srch < a.srcw) a.preh = std::max(1, int32_t(double(a.srch) / double(a.srcw) * side));
    return a;
}

std::unique_ptr<CBlockVMTC> colorRangePreviewSource(const TPaper& P, const CLayerData& layer, int32_t t,
                                                    const SColorRangeArea& a) {
    try {
        auto out = std::make_unique<CBlockVMTC>(a.prew, a.preh);
        // The area is first gathered at full resolution, so the memory needed follows srcw x srch
        // and not the preview's size.
        CBlockVMTC S(a.srcw, a.srch);
        if (!out->isEnable() || !S.isEnable()) return nullptr;
        if (t == 1) {
            // The negated box origin brings the area's top left corner to (0, 0) of S.
            if (const TTC* v = P.VRAM()) copyInto(S, *v, sPos{-a.copybox.x, -a.copybox.y}, 255);
        } else if (layer.isTextLayer()) {
            if (const TMTC* text = layer.getTextImage(0))
                copyInto(S, *text, sPos{layer.FTextBox.x - a.copybox.x, layer.FTextBox.y - a.copybox.y}, -1);
        } else if (layer.imageTC) {
            for (int32_t y = 0; y < a.srch; ++y)
                eachRun(S, y, [&](sBGRA* px, int32_t x0, int32_t n) {
                    // The runs follow the tiles of S, and the layer is read by coordinate, so
                    // copybox need not line up with the layer's tiles.
                    for (int32_t i = 0; i < n; ++i)
                        px[i].all = layer.imageTC->getColor2(x0 + i + a.copybox.x, y + a.copybox.y);
                });
        }
        // A failed reduction ends in nullptr as well, so callers have to test the result.
        if (!FilterSmallenHQ(S, *out)) return nullptr;
        return out;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
