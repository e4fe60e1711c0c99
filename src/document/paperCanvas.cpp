// The layer builders of the whole-document size changes; see paperCanvas.h.
#include "document/paperCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "document/Layer.h"
#include "document/mask2.h"
#include "image/halving.h"
#include "image/scaleImage.h"
#include "image/vtcComposite.h"
#include "platform/ProgressText.h"
#include "platform/UiServices.h"
#include "platform/uiText.h"

namespace paper_canvas {

namespace {

// Area resampling between two tiled layer images. Source tiles are read
// without being committed; a destination pixel whose tile cannot be had is
// written nowhere. The scale runs a tile at a time on the pixel threads with
// the arithmetic of the pixel-by-pixel path, so a large document changes
// resolution in time linear in its pixels and spread over the cores, and a
// replay gives the bytes it recorded.
class CTiledLayerScaler final : public CScaleImage {
public:
    CTiledLayerScaler(const CBlockVMTC& src, CBlockVMTC& dst) : m_src(src), m_dst(dst) {
        srcSize = src.imageSize;
        dstSize = dst.imageSize;
    }
    const uint8_t* seekSrc(int32_t x, int32_t y) override {
        const SBlockPack* p = m_src.blockOfPixel(x, y);
        if (!p) return reinterpret_cast<const uint8_t*>(&m_nothing);
        if (!p->commit) return reinterpret_cast<const uint8_t*>(&p->bgCol);
        return reinterpret_cast<const uint8_t*>(m_src.tilePixel(*p, x, y));
    }
    uint8_t* seekDst(int32_t x, int32_t y) override {
        sBGRA* d = m_dst.seekPixelNC(x, y);
        return reinterpret_cast<uint8_t*>(d ? d : &m_lost);
    }

protected:
    bool scaleDirect(bool premul) override {
        scaleTiledPixels(*this, m_src, m_dst, premul);
        return true;
    }

private:
    const CBlockVMTC& m_src;
    CBlockVMTC& m_dst;
    sBGRA m_nothing{.all = 0x00FFFFFFu};
    sBGRA m_lost{.all = 0};
};

// A new record of old's identity and blend mode, of kind type and size.
LayerPtr newLayerLike(const CLayerData& old, const sSize& size, eLayerType type) {
    if (size.x <= 0 || size.y <= 0) return nullptr;
    try {
        auto n = std::make_unique<CLayerData>(old.index, old.hasUndo());
        if (!n->createLayer(size.x, size.y, old.Mode(), type)) return nullptr;
        n->__setUniqueID(old.uniqueID);
        return n;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Attributes, view, pyramid and preview of a built layer.
LayerPtr finish(LayerPtr n, const CLayerData& old, int32_t mode, const TPoint& viewPos, const sSize& viewSize,
                const sSize& prevSize) {
    if (!n) return nullptr;
    const eLayerType kind = n->FLayerType;
    copyAttributes(*n, old, mode);
    n->FLayerType = kind;
    if (kind == ltText && old.isTextLayer()) n->copyTextImage(old);
    n->viewPos = viewPos;
    n->viewSize = viewSize;
    n->updateMipmapCaches();
    n->resizePreview(prevSize.x, prevSize.y);
    n->updatePreview();
    return n;
}

int32_t scaled(int32_t v, float s) {
    // The product of an integer and a Single is exact in extended precision.
    return int32_t(std::floor((long double)v * s + 0.5L));
}

} // namespace

void copyAttributes(CLayerData& to, const CLayerData& from, int32_t mode) {
    if (mode >= 1 || from.FLayerType != ltRaster) {
        to.copyAttr(from, true);
        return;
    }
    to.title = from.title;
    // The layer it replaces hands on its dissolve pattern, so that a replay
    // of the change gives the same pixels whatever the layer was made by.
    to.dizRand = from.dizRand;
    // The dissolve switch and density change the pixels shown: they stay,
    // as they do when the change is replayed in place.
    to.ditherEnable = from.ditherEnable;
    to.dither = from.dither;
    to.setVisible(from.Visible());
    to.setOpacity(from.Opacity());
    to.setMode(from.Mode());
    to.FLayerType = from.FLayerType;
}

LayerPtr resizedLayer(const CLayerData& old, const TPoint& offset, const sSize& newSize, int32_t mode,
                      const sSize& prevSize) {
    // Old paper coordinates throughout.
    const sRect canvas{-offset.x, -offset.y, newSize.x - offset.x, newSize.y - offset.y};
    const bool raster = old.FLayerType == ltRaster;
    sRect own{0, 0, 0, 0};
    old.getLayerRect(own);
    sRect u = canvas;
    if ((raster || mode < 2) && old.imageTC) extendRectByCorners(u, own);
    LayerPtr n = newLayerLike(old, rectSize(u), old.FLayerType);
    if (!n) return nullptr;
    if (raster && old.imageTC &&
        !copyArea(*n->imageTC, *old.imageTC, sPos{own.x0 - u.x0, own.y0 - u.y0},
                  boxFromSize(old.imageTC->imageSize)))
        return nullptr;
    n = finish(std::move(n), old, mode, TPoint{canvas.x0 - u.x0, canvas.y0 - u.y0}, newSize, prevSize);
    if (n && n->isTextLayer()) n->moveText(offset.x, offset.y);
    return n;
}

LayerPtr croppedLayer(const CLayerData& old, const sBox& box, int32_t mode, const sSize& prevSize) {
    LayerPtr n = newLayerLike(old, sSize{box.w, box.h}, old.FLayerType);
    if (!n) return nullptr;
    if (old.FLayerType == ltRaster && old.imageTC) {
        const sPos at{-(box.x + old.viewPos.x), -(box.y + old.viewPos.y)};
        copyArea(*n->imageTC, *old.imageTC, at, boxFromSize(old.imageTC->imageSize));
    }
    n = finish(std::move(n), old, mode, TPoint{0, 0}, sSize{box.w, box.h}, prevSize);
    if (n && n->isTextLayer()) n->moveText(-box.x, -box.y);
    return n;
}

LayerPtr zoomedLayer(const CLayerData& old, const sSize& newSize, const SZoomRule& rule, int32_t mode,
                     const sSize& prevSize) {
    if ((rule.method != 1 && rule.method != 2) || !old.imageTC || old.viewSize.x <= 0 || old.viewSize.y <= 0)
        return nullptr;
    const float sx = float(newSize.x) / float(old.viewSize.x);
    const float sy = float(newSize.y) / float(old.viewSize.y);
    const sSize size{scaled(old.imageTC->imageSize.x, sx), scaled(old.imageTC->imageSize.y, sy)};
    const eLayerType kind = rule.keepKinds ? old.FLayerType : ltRaster;
    LayerPtr n = newLayerLike(old, size, kind);
    if (!n) return nullptr;
    if (kind == ltRaster) {
        if (rule.method == 1) {
            if (!FilterSmallenHQ(*old.imageTC, *n->imageTC)) return nullptr;
        } else {
            CTiledLayerScaler scaler(*old.imageTC, *n->imageTC);
            const sBox from = boxFromSize(old.imageTC->imageSize), to = boxFromSize(size);
            if (!(rule.alphaWeighted ? scaler.scale2(from, to) : scaler.scale(from, to))) return nullptr;
            n->imageTC->shrinkMemory(false);
        }
    }
    TPoint vp{scaled(old.viewPos.x, sx), scaled(old.viewPos.y, sy)};
    // The view stays inside the image.
    vp.x -= std::max(0, vp.x + newSize.x - size.x);
    vp.y -= std::max(0, vp.y + newSize.y - size.y);
    const bool setRow = kind == ltSetBegin || kind == ltSetEnd;
    const sSize view = setRow && rule.keepSetView ? old.viewSize : newSize;
    n = finish(std::move(n), old, mode, vp, view, prevSize);
    if (!n) return nullptr;
    if (kind != ltText) {
        if (old.isTextLayer()) n->initTextParam(false);
        return n;
    }
    if (rule.textRule == 1) {
        n->moveText(scaled(old.FTextBox.x, sx) - old.FTextBox.x, scaled(old.FTextBox.y, sy) - old.FTextBox.y);
    } else if (rule.textRule == 2) {
        // A text the engine cannot lay out keeps its place and size.
        n->resizeText(false, rule.scaleFonts, sx, sy);
    }
    return n;
}

namespace {

// Every set row of list points at its partner again (by the partner's
// index in the old list, which the new one keeps).
void pairSetRows(CLayerMngr& list, const std::vector<int32_t>& pairs) {
    for (int32_t i = 0; i < list.Count() && size_t(i) < pairs.size(); ++i) {
        CLayerData* l = list.getLayer(i);
        if (l->FLayerType == ltSetBegin || l->FLayerType == ltSetEnd)
            l->FLayerSetPair = list.getLayer(pairs[size_t(i)]);
    }
}

std::vector<int32_t> pairIndexes(const CLayerMngr& list) {
    std::vector<int32_t> pairs(size_t(list.Count()), -1);
    for (int32_t i = 0; i < list.Count(); ++i) {
        const CLayerData* p = list.getLayer(i)->FLayerSetPair;
        pairs[size_t(i)] = p ? list.indexOf(p) : -1;
    }
    return pairs;
}

// Reports the layers done through the UI services' progress, and closes it
// on every path.
class TProgress {
public:
    TProgress(const char* caption, int32_t count) : m_on(caption != nullptr) {
        if (m_on) uiServices().beginProgress(caption, count);
    }
    ~TProgress() {
        if (m_on) uiServices().endProgress();
    }
    void step(int32_t done) {
        if (m_on) uiServices().stepProgress(done);
    }
    void message(const std::string& text) {
        if (m_on) ::progressMessage(text);
    }

private:
    bool m_on;
};

} // namespace

std::unique_ptr<CLayerMngr> buildLayerList(const CLayerMngr& src, const sSize& newSize,
                                           const LayerBuilder& build, const char* caption) {
    try {
        auto list = std::make_unique<CLayerMngr>(std::max(src.Count(), 1));
        list->setPaperSize(newSize.x, newSize.y);
        list->prevSize = src.prevSize;
        list->totalNum = src.totalNum;
        list->FTotalLayerset = src.FTotalLayerset;
        list->limitNum = src.limitNum;
        TProgress progress(caption, src.Count());
        for (int32_t i = 0; i < src.Count(); ++i) {
            progress.message(uiText(txLayerProcessing, src.getLayer(i)->title));
            LayerPtr n = build(*src.getLayer(i), src.prevSize);
            if (!n) return nullptr;
            // A list that puts the layer elsewhere would pair sets wrongly.
            if (list->insertAt(list->Count(), std::move(n)) != i) return nullptr;
            progress.step(i + 1);
        }
        list->renumberIndex();
        pairSetRows(*list, pairIndexes(src));
        list->setCurIndex(src.ActiveIndex());
        return list;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool rebuildLayersInPlace(CLayerMngr& list, const sSize& newSize, const LayerBuilder& build) {
    TWaitCursor wait;
    const std::vector<int32_t> pairs = pairIndexes(list);
    bool ok = true;
    for (int32_t i = 0; i < list.Count() && ok; ++i) {
        LayerPtr n;
        try {
            n = build(*list.getLayer(i), list.prevSize);
        } catch (const std::bad_alloc&) {
            n = nullptr;
        }
        LayerPtr old = n ? list.__replaceLayerData(i, std::move(n)) : nullptr;
        ok = old != nullptr;
        // A set row lets go of its partner before it goes: freeing a paired
        // row hides the partner, which is yet to be rebuilt from what it
        // shows.
        if (old && old->FLayerSetPair) {
            old->FLayerSetPair->FLayerSetPair = nullptr;
            old->FLayerSetPair = nullptr;
        }
    }
    pairSetRows(list, pairs);
    list.setPaperSize(newSize.x, newSize.y);
    return ok;
}

void exchangeLayerLists(CLayerMngr& a, CLayerMngr& b) {
    auto drain = [](CLayerMngr& l) {
        std::vector<LayerPtr> out(size_t(l.Count()));
        for (int32_t i = l.Count(); i-- > 0;) out[size_t(i)] = l.popAt(i);
        return out;
    };
    std::vector<LayerPtr> fromA = drain(a), fromB = drain(b);
    const int32_t activeA = a.ActiveIndex(), activeB = b.ActiveIndex();
    for (LayerPtr& l : fromB) a.insertAt(a.Count(), std::move(l));
    for (LayerPtr& l : fromA) b.insertAt(b.Count(), std::move(l));
    std::swap(a.wholeSize, b.wholeSize);
    std::swap(a.prevSize, b.prevSize);
    std::swap(a.totalNum, b.totalNum);
    std::swap(a.FTotalLayerset, b.FTotalLayerset);
    for (CLayerMngr* l : {&a, &b}) {
        l->renumberIndex();
        l->initGroupAry(true);
    }
    a.setCurIndex(activeB);
    b.setCurIndex(activeA);
}

void exchangeMaskLists(CMaskMngr& a, CMaskMngr& b) {
    auto drain = [](CMaskMngr& l) {
        std::vector<CMaskMngr::MaskPtr> out(size_t(l.getMaskCount()));
        for (int32_t i = l.getMaskCount(); i-- > 0;) out[size_t(i)] = l.removeAt(i);
        return out;
    };
    std::vector<CMaskMngr::MaskPtr> fromA = drain(a), fromB = drain(b);
    for (auto& m : fromB) a.insertAt(a.getMaskCount(), std::move(m));
    for (auto& m : fromA) b.insertAt(b.getMaskCount(), std::move(m));
    std::swap(a.curIndex, b.curIndex);
    std::swap(a.totalNum, b.totalNum);
    const sSize sa = a.paperSize();
    a.setPaperSize(b.paperSize());
    b.setPaperSize(sa);
    a.renumberIndex();
    b.renumberIndex();
}

bool askGoOnWithoutUndo(bool modified) {
    char line[256];
    std::snprintf(line, sizeof line, kNoUndoQuestionText, kNoUndoWhatText);
    std::string text = line;
    if (modified) text += std::string("\r") + kSaveFirstText;
    return uiServices().messageBox(text, mbOKCancel, miWarning) == mrOk;
}

} // namespace paper_canvas
