// TFlowImage: binding to a layer, sizing, and the reduced copies.
#include "document/FlowImage.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "document/Layer.h"
#include "document/Paper.h"
#include "image/fillMappedImage.h"
#include "image/pixelThreads.h"
#include "image/scaleImage.h"
#include "image/vtcComposite.h"
#include "paint/Stroke.h"
#include "platform/BatchRender.h"

namespace {

constexpr int32_t kDefaultTileSize = 32;
// Pixels of one mipmap level a thread is handed at least.
constexpr int32_t kFlowMipmapPixelsPerPiece = 64 * 1024;

int32_t roundUpTo(int32_t v, int32_t unit) {
    return int32_t((int64_t(v) + unit - 1) / unit * unit);
}

// Every page of a level made the level's own at once. A render's strokes
// reach most of the working copy sooner or later, and there a page taken
// on first touch costs a fault, or for a page of the fill pattern that was
// read before, a fault and a flush of every core's address cache; made all
// at once, in large pages where the system has them, they cost one call
// and a fill. The pixels are reset by the load that follows. A very large
// paper keeps taking pages as they are touched, so that its render holds
// memory only where it paints.
constexpr size_t kHoldAllPagesMax = size_t(256) << 20;

void holdAllPages(TFillMappedTC& img) {
    const size_t bytes = img.isEnable() ? size_t(img.getImageDataBytes()) : 0;
    if (bytes > 0 && bytes <= kHoldAllPagesMax && !img.allHeld()) img.holdAll(FLOW_BEYOND_LAYER);
}

// Whether loading img writes every page of dst: a layer with pixels of its
// own in every tile, over the whole of the level. Such a load costs the same
// memory whether the pages are taken one fault at a time or all at once.
bool loadWritesEveryPage(const CBlockVMTC& img, const TFillMappedTC& dst) {
    if (!img.isEnable() || !dst.isEnable()) return false;
    const int32_t U = img.BLOCK_UNIT;
    if (int64_t(img.repSize.x) * U < dst.m_dwWidth || int64_t(img.repSize.y) * U < dst.m_dwHeight)
        return false;
    for (int32_t row = 0; row < img.repSize.y; ++row)
        for (int32_t col = 0; col < img.repSize.x; ++col)
            if (const SBlockPack* p = img.peekBlock(col, row); !p || !p->commit) return false;
    return true;
}

// The coverage is cleared by giving its pages back, and a window's first
// stroke after a load would take every page it covers one fault at a time:
// a large brush's first dab took some hundreds, several milliseconds on a
// virtual machine, inside the step. Made on a thread of their own after the
// load, they are there before the pen comes down. A paper's coverage above
// this keeps taking its pages as strokes touch them, so that it holds
// memory only where it is painted.
constexpr size_t kMakeCoverageMax = size_t(64) << 20;

int32_t clampLevel(int32_t level) {
    return clampInt(level, 0, FLOW_MIPMAP_COUNT - 1);
}

// Level l of the cache := the tiled image img, and every pixel beyond img
// := FLOW_BEYOND_LAYER. Brushes that pick colour up around a dab (rub pens,
// water colours, blurs) read there near the layer's edges: what they find
// must depend on nothing but the layer, or a recorded stroke would replay
// with whatever an earlier layer, an undone stroke or the paper before a
// crop left in the copy. The rows img covers are reset to the background
// most of its empty tiles read as, so only the tiles that hold pixels or
// another background are copied and take memory.
void loadLevel(const CBlockVMTC& img, TFillMappedTC& dst) {
    if (!img.isEnable() || !dst.isEnable()) return;
    const int32_t W = dst.m_dwWidth, H = dst.m_dwHeight;
    const int32_t w = std::min(img.imageSize.x, W), h = std::min(img.imageSize.y, H);
    if (w <= 0 || h <= 0) {
        dst.resetAll(FLOW_BEYOND_LAYER);
        return;
    }
    const SBlockPack* empty = nullptr;
    for (int32_t row = 0; row < img.repSize.y && !empty; ++row)
        for (int32_t col = 0; col < img.repSize.x && !empty; ++col)
            if (const SBlockPack* p = img.peekBlock(col, row); p && !p->commit) empty = p;
    if (!empty) {
        dst.resetAll(FLOW_BEYOND_LAYER);
        CopyToEx(img, dst, sPos{0, 0}, boxFromSize(img.imageSize));
        return;
    }
    const uint32_t bg = empty->bgCol.all;
    if (bg == FLOW_BEYOND_LAYER) {
        dst.resetAll(bg);
    } else if (w == W || int64_t(w) > int64_t(W) - w) {
        // Whichever part is written in full takes memory: the narrower.
        dst.resetRows(0, h, bg);
        dst.resetRows(h, H, FLOW_BEYOND_LAYER);
        if (w < W) dst.fillBoxNC(sBox{w, 0, W - w, h}, FLOW_BEYOND_LAYER);
    } else {
        dst.resetAll(FLOW_BEYOND_LAYER);
        dst.fillBoxNC(sBox{0, 0, w, h}, bg);
    }

    const int32_t U = img.BLOCK_UNIT;
    for (int32_t row = 0; row < img.repSize.y; ++row)
        for (int32_t col = 0; col < img.repSize.x; ++col) {
            const SBlockPack* p = img.blockAt(col, row);
            if (!p || (!p->commit && p->bgCol.all == bg)) continue;
            const int32_t x0 = col * U, y0 = row * U;
            const int32_t pw = std::min(w - x0, U), ph = std::min(h - y0, U);
            if (pw <= 0 || ph <= 0) continue;
            for (int32_t j = 0; j < ph; ++j) {
                sBGRA* d = dst.pixelAt(x0, y0 + j);
                if (p->commit)
                    std::memcpy(d, p->vAddr + size_t(j) * size_t(U) * 4, size_t(pw) * 4);
                else
                    std::fill_n(&d->all, pw, p->bgCol.all);
            }
        }
}

} // namespace

TFlowImage::TFlowImage(TPaper* Paper) : m_paper(Paper) {
    for (auto& level : m_mipmapCache) level = std::make_unique<TFillMappedTC>();
    m_image = m_mipmapCache[0].get();
    m_alpha = std::make_unique<TChannel>();
}

TFlowImage::~TFlowImage() {
    waitCoverageMade();
}

void TFlowImage::waitCoverageMade() {
    if (m_coverageMaker.joinable()) m_coverageMaker.join();
}

void TFlowImage::makeCoverageAhead() {
    waitCoverageMade();
    if (isBatchRendering() || !m_alpha->isEnable()) return;
    const size_t bytes = size_t(m_alpha->getImageDataBytes());
    if (bytes > kMakeCoverageMax) return;
    uint8_t* p = m_alpha->m_pBuffer;
    try {
        m_coverageMaker = std::thread([p, bytes] { populatePixelMemory(p, bytes); });
    } catch (const std::system_error&) {
        // No thread: the pages come at first touch, as without it.
    }
}

int32_t TFlowImage::activeTileSize() const {
    const CLayerData* l = m_paper ? m_paper->getActiveLayerData() : nullptr;
    return l && l->imageTC && l->imageTC->BLOCK_UNIT > 0 ? l->imageTC->BLOCK_UNIT : kDefaultTileSize;
}

bool TFlowImage::resizeCache(int32_t w, int32_t h) {
    // Nothing in a render reads the smaller levels while they would be
    // current (see makeUpperLevels): they cost memory taken afresh, a load
    // for every layer and a rebuild at every stroke's end.
    m_upperLeftOut = isBatchRendering();
    for (int32_t l = 0; l < FLOW_MIPMAP_COUNT; ++l) {
        TFillMappedTC& img = level(l);
        if (l > 0 && m_upperLeftOut) {
            img.freeMembers();
            continue;
        }
        const bool same = img.isEnable() && img.m_dwWidth == w && img.m_dwHeight == h;
        if (!img.Resize(w, h)) return false;
        // New memory reads clear white, as a cleared cache does, so that
        // the parts no layer load reaches read the same every time and cost
        // nothing.
        if (!same) img.resetAll(FLOW_BEYOND_LAYER);
        w = (w + 1) / 2;
        h = (h + 1) / 2;
    }
    return true;
}

TFillMappedTC& TFlowImage::level(int32_t l) const {
    return static_cast<TFillMappedTC&>(*m_mipmapCache[size_t(l)]);
}

void TFlowImage::loadFromLayer(int32_t idx, const CBlockVMTC& blk) {
    // Every level is the layer's now: nothing of the old pixels waits.
    m_mipmapPending = sRect{0, 0, 0, 0};
    // A render plays layer after layer into this copy as fast as it can: the
    // pages the strokes took stay for the next layer's strokes, which would
    // take most of them again one at a time. A window gives them back, so
    // a large paper costs memory only where the current layer is painted.
    // A level the layer writes whole (an opened picture) takes its pages
    // all at once too, and gives them back as a window's do once loaded.
    const bool batch = isBatchRendering();
    const CLayerData* layer = m_paper ? m_paper->getLayerData(idx) : nullptr;
    for (int32_t l = 0; l < FLOW_MIPMAP_COUNT; ++l) {
        const CBlockVMTC* img = l == 0 ? &blk : layer ? layer->getMipmapImage(l) : nullptr;
        const bool hold = batch || (img && loadWritesEveryPage(*img, level(l)));
        level(l).keepOwnPages = hold;
        if (hold) holdAllPages(level(l));
        if (img) loadLevel(*img, level(l));
        level(l).keepOwnPages = batch;
    }
}

bool TFlowImage::SetFlow(int32_t idx, CBlockVMTC* blk, bool force) {
    if (!blk || !blk->isEnable()) return false;
    const int32_t W = std::max(blk->BLOCK_UNIT * blk->repSize.x, m_image->m_dwWidth);
    const int32_t H = std::max(blk->BLOCK_UNIT * blk->repSize.y, m_image->m_dwHeight);

    bool loaded = false;
    if (m_image->m_dwWidth < W || m_image->m_dwHeight < H) {
        // A half-grown cache holds nothing that may be shown again.
        if (!resizeCache(W, H)) {
            m_imageType = fitEmpty;
            return false;
        }
        waitCoverageMade();
        auto alpha = std::make_unique<TChannel>(W, H);
        if (!alpha->isEnable()) {
            m_imageType = fitEmpty;
            return false;
        }
        loadFromLayer(idx, *blk);
        zeroPixelMemory(alpha->m_pBuffer, size_t(alpha->getImageDataBytes()));
        m_alpha = std::move(alpha);
        m_layerIdx = idx;
        loaded = true;
    } else if (force || idx != m_layerIdx || m_imageType != fitActiveLayer) {
        blk->shrinkMemory(false);
        loadFromLayer(idx, *blk);
        clearAlpha();
        m_layerIdx = idx;
        loaded = true;
    }
    if (loaded) {
        m_imageType = fitActiveLayer;
        m_lentFrom = -1;
        makeCoverageAhead();
    }

    if (m_paper) {
        if (const CLayerData* layer = m_paper->getLayerData(idx)) viewPos = layer->viewPos;
        viewSize = m_paper->paperSize();
        if (TStroke* stroke = m_paper->getActiveStroke()) stroke->SetDrawLayer(idx);
    }
    return loaded;
}

bool TFlowImage::changeSize(bool shrink) {
    sSize mx;
    if (!m_paper || !m_paper->getMaxSize(&mx)) return false;
    const int32_t t = activeTileSize();
    int32_t w = roundUpTo(mx.x, t), h = roundUpTo(mx.y, t);
    if (!shrink) {
        w = std::max(w, m_image->m_dwWidth);
        h = std::max(h, m_image->m_dwHeight);
    }
    if (w == m_image->m_dwWidth && h == m_image->m_dwHeight) return false;

    m_imageType = fitEmpty;
    m_lentFrom = -1;
    m_mipmapPending = sRect{0, 0, 0, 0};
    const bool ok = resizeCache(w, h);
    waitCoverageMade();
    for (int32_t l = 0; l < FLOW_MIPMAP_COUNT; ++l)
        if (level(l).isEnable()) level(l).resetAll(FLOW_BEYOND_LAYER);
    if (ok && m_alpha->Resize(w, h)) clearAlpha();
    viewPos = {0, 0};
    viewSize = m_paper->paperSize();
    return true;
}

void TFlowImage::clearBeyondLayer(const sBox& box, const sSize& layerSize) {
    TFillMappedTC& img = level(0);
    if (!img.isEnable()) return;
    sBox b = box;
    if (!clipBoxToSize(b, img.FPSZ())) return;
    int32_t yEnd = b.y + b.h;
    // Whole rows below the layer are reset, which gives their pages back.
    if (b.x == 0 && b.w == img.m_dwWidth) {
        const int32_t from = std::max(b.y, layerSize.y);
        if (from < yEnd) {
            img.resetRows(from, yEnd, FLOW_BEYOND_LAYER);
            yEnd = from;
        }
    }
    for (int32_t y = b.y; y < yEnd; ++y) {
        // Inside the layer's rows only the part right of it lies beyond.
        const int32_t x0 = y < layerSize.y ? std::max(b.x, layerSize.x) : b.x;
        uint32_t* row = &img.pixelAt(0, y)->all;
        // Written only where it differs, so untouched pages stay untouched.
        for (int32_t x = x0; x < b.x + b.w; ++x)
            if (row[x] != FLOW_BEYOND_LAYER) row[x] = FLOW_BEYOND_LAYER;
    }
}

void TFlowImage::clearAlpha() {
    waitCoverageMade();
    if (!m_alpha->isEnable()) return;
    const size_t bytes = size_t(m_alpha->getImageDataBytes());
    // A render plays layer after layer into the same coverage, and the
    // strokes of the next layer take most of its pages again: given back,
    // each would cost a fault and a flush of every core's address cache,
    // far more than clearing it where it is.
    if (isBatchRendering())
        std::memset(m_alpha->m_pBuffer, 0, bytes);
    else
        // Given back rather than written: a paper-sized channel costs
        // memory only where a stroke left coverage.
        zeroPixelMemory(m_alpha->m_pBuffer, bytes);
}

int64_t TFlowImage::heldBytes() const {
    int64_t bytes = 0;
    for (int32_t l = 0; l < FLOW_MIPMAP_COUNT; ++l) bytes += level(l).heldBytes();
    if (m_alpha->isEnable())
        bytes += privatePageBytes(m_alpha->m_pBuffer, size_t(m_alpha->getImageDataBytes()));
    return bytes;
}

TMTC* TFlowImage::getMipmapImage(int32_t level) const {
    return m_mipmapCache[size_t(clampLevel(level))].get();
}

void TFlowImage::updateMipmap() {
    const CLayerData* l = m_paper ? m_paper->getActiveLayerData() : nullptr;
    if (!l || !l->imageTC) return;
    const sRect r = rectFromSize(l->imageTC->imageSize);
    updateMipmap(&r);
}

void TFlowImage::updateMipmap(int32_t AX, int32_t AY, int32_t AW, int32_t AH) {
    const sRect r{AX, AY, AX + AW, AY + AH};
    updateMipmap(&r);
}

void TFlowImage::updateMipmap(const sRect* ARect) {
    if (!ARect || !m_image->isEnable()) return;
    sRect r = *ARect;
    if (!clipRectToSize(r, m_image->FPSZ())) return;
    // Whole tiles, so each level is rebuilt exactly where the layer's own
    // pyramid would change.
    const int32_t t = activeTileSize();
    int32_t x0 = r.x0 / t * t, y0 = r.y0 / t * t;
    int32_t x1 = std::min(roundUpTo(r.x1, t), m_image->m_dwWidth);
    int32_t y1 = std::min(roundUpTo(r.y1, t), m_image->m_dwHeight);
    for (int32_t l = 1; l < FLOW_MIPMAP_COUNT; ++l) {
        const TMTC& src = *m_mipmapCache[size_t(l - 1)];
        TMTC& dst = *m_mipmapCache[size_t(l)];
        if (!dst.isEnable()) return;
        // Every row of a level is made from two rows below it alone, so a
        // large area (a whole opened picture) is shared out by rows.
        const int32_t first = y0 / 2, rows = y1 / 2 - first, dx0 = x0 / 2, dx1 = x1 / 2;
        const int32_t minRows = std::max(1, kFlowMipmapPixelsPerPiece / std::max(dx1 - dx0, 1));
        parallelPieces(rows, minRows, [&](int32_t from, int32_t end) {
            for (int32_t y = first + from; y < first + end; ++y) {
                sBGRA* d = dst.pixelAt(0, y);
                const sBGRA* s0 = src.pixelAt(0, 2 * y);
                const sBGRA* s1 = src.pixelAt(0, 2 * y + 1);
                for (int32_t x = dx0; x < dx1; ++x)
                    averageFourPixels(d[x], s0[2 * x], s0[2 * x + 1], s1[2 * x], s1[2 * x + 1]);
            }
        });
        x0 >>= 1;
        y0 >>= 1;
        x1 >>= 1;
        y1 >>= 1;
    }
}

void TFlowImage::deferMipmap(const sRect& r) {
    if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
    if (m_mipmapPending.x1 <= m_mipmapPending.x0 || m_mipmapPending.y1 <= m_mipmapPending.y0)
        m_mipmapPending = r;
    else
        unionRect(m_mipmapPending, r);
}

bool TFlowImage::makeUpperLevels() {
    if (!m_upperLeftOut) return true;
    const TFillMappedTC& base = level(0);
    if (!base.isEnable()) return false;
    int32_t w = base.m_dwWidth, h = base.m_dwHeight;
    for (int32_t l = 1; l < FLOW_MIPMAP_COUNT; ++l) {
        w = (w + 1) / 2;
        h = (h + 1) / 2;
        if (!level(l).Resize(w, h)) {
            for (int32_t k = 1; k <= l; ++k) level(k).freeMembers();
            return false;
        }
        level(l).resetAll(FLOW_BEYOND_LAYER);
    }
    m_upperLeftOut = false;
    // The layer holds what the copy held before the running stroke; the
    // stroke's own steps wait in m_mipmapPending for the flush that follows.
    const CLayerData* layer =
        m_paper && m_imageType == fitActiveLayer ? m_paper->getLayerData(m_layerIdx) : nullptr;
    if (layer)
        for (int32_t l = 1; l < FLOW_MIPMAP_COUNT; ++l)
            if (const CBlockVMTC* img = layer->getMipmapImage(l)) loadLevel(*img, level(l));
    return true;
}

void TFlowImage::flushMipmap() {
    if (m_mipmapPending.x1 <= m_mipmapPending.x0 || m_mipmapPending.y1 <= m_mipmapPending.y0) return;
    const sRect r = m_mipmapPending;
    m_mipmapPending = sRect{0, 0, 0, 0};
    updateMipmap(&r);
}

int32_t TFlowImage::GetMipmapOriginX(int32_t AIndex) const {
    const int32_t d = 1 << clampLevel(AIndex);
    const int32_t v = viewPos.x;
    return v >= 0 ? int32_t((int64_t(v) + d - 1) / d) : int32_t((int64_t(v) - d + 1) / d);
}

int32_t TFlowImage::GetMipmapOriginY(int32_t AIndex) const {
    const int32_t d = 1 << clampLevel(AIndex);
    const int32_t v = viewPos.y;
    return v >= 0 ? int32_t((int64_t(v) + d - 1) / d) : int32_t((int64_t(v) - d + 1) / d);
}
