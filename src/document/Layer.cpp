// CLayerData: creation, properties, geometry, attributes, preview, pixels
// and text layers. The blits and the pyramid rebuild are in Layer_blit.cpp,
// the flips and turns in Layer_flip.cpp, the own history in Layer_undo.cpp.
#include "document/Layer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include "document/readBudget.h"
#include "document/undoUty.h"
#include "image/halving.h"
#include "image/scaleImage.h"
#include "text/textEngine.h"

// Keeps one layer's pixels as a pyramid of five tiled images and holds its attributes, preview and
// text images. createLayer builds the pyramid, with imageTC an alias of its level 0, and
// destroyLayer empties the object so that it can be created again. Most pixel changes go to level
// 0, and the smaller levels have to be brought up to date after it. A text layer draws its glyph
// list into five images placed by FTextBox, and the derived-layer methods turn those into raster
// pixels. Text goes through one process-wide engine, and visibility, mode, opacity and the
// transparency lock spread to a paired layer through their setters.
const TFraction LayerMipmapScale[LAYER_MIPMAP_COUNT] = {{1, 1}, {1, 2}, {1, 4}, {1, 8}, {1, 16}};
const bool LayerTypeDrawable[ltMax + 1] = {true, false, false, false, false};

namespace {

std::atomic<int32_t> g_layerCounter{0};
std::atomic<int32_t> g_layerPreviewMax{LAYER_PREVIEW_MAX_DEFAULT};
ILayerTextEngine* g_textEngine = nullptr;

constexpr uint32_t kTransparentWhite = 0x00FFFFFFu;

int32_t clampLevel(int32_t level) {
    return clampInt(level, 0, LAYER_MIPMAP_COUNT - 1);
}

// ceil(v / 2^n) for v >= 0.
int32_t ceilShift(int32_t v, int32_t n) {
    return int32_t((int64_t(v) + (int64_t(1) << n) - 1) >> n);
}

// Text images are kept in whole 16-pixel steps so that four halvings come
// out even.
int32_t roundUp16(int32_t v) {
    return v <= 0 ? 0 : int32_t((int64_t(v) + 15) & ~int64_t(15));
}

// Whether the text images of box (five levels, each a quarter of the one
// before) take no more than a whole document may.
bool textImagesFit(const sBox& box) {
    auto side = [](int32_t v) { return v <= 0 ? int64_t(0) : (int64_t(v) + 15) & ~int64_t(15); };
    const int64_t level0 = side(box.w) * side(box.h) * 4;
    return level0 + level0 / 3 <= kDocumentMemoryCap;
}

} // namespace

// ======================================================================
// Process-wide settings

int32_t getLayerPreviewMax() {
    return g_layerPreviewMax.load(std::memory_order_relaxed);
}

void setLayerPreviewMax(int32_t v) {
    g_layerPreviewMax.store(std::max(v, 1), std::memory_order_relaxed);
}

ILayerTextEngine& layerTextEngine() {
    return g_textEngine ? *g_textEngine : fontTextEngine();
}

// The engine is not owned, so it has to outlive its use here; nullptr goes back to the font
// engine. The old pointer is returned so that a caller can put it back. The pointer is a plain one
// without synchronisation, so change it only while no other thread works on text.
ILayerTextEngine* setLayerTextEngine(ILayerTextEngine* engine) {
    ILayerTextEngine* prev = g_textEngine;
    g_textEngine = engine;
    return prev;
}

// The value is the ID the next layer will get, not the last one given out: the constructor takes
// the counter's old value while adding one, so the first layer has ID 0. Reading it reserves
// nothing.
int32_t layerUniqueIDCounter() {
    return g_layerCounter.load(std::memory_order_relaxed);
}

// ======================================================================
// TFontList

void TFontList::scaleFontSize(float sx, float sy, bool halveSpacing) {
    if (FItems.empty()) return;
    const float f = std::fabs(1.0f - sx) > std::fabs(1.0f - sy) ? sx : sy;
    // Written as a negated comparison so that a NaN factor is turned away along with zero and
    // negative ones.
    if (!(f > 0.0f)) return;
    for (auto& item : FItems) {
        // Held to the sizes the font window offers: a size of 0 draws nothing.
        const double scaled = std::floor(double(item->FFontData.size) * double(f) + 0.5);
        item->FFontData.size = int32_t(std::clamp(scaled, 1.0, 999.0));
        if (halveSpacing) {
            item->FStyleData.kerning /= 2;
            item->FStyleData.leading /= 2;
        }
    }
    // The sizes above were changed behind the engine's back, so the metrics that depend on them
    // are taken anew before anyone lays the text out.
    layerTextEngine().refreshMetrics(*this);
}

// ======================================================================
// Creation and destruction

CLayerData::CLayerData(int32_t index_, bool withUndo)
    : index(index_), uniqueID(g_layerCounter.fetch_add(1, std::memory_order_relaxed)) {
    setDitherState(kLayerDitherSeed);
    if (withUndo) undoMngr = std::make_unique<CUndoMngr>(LAYER_UNDO_LIMIT, LAYER_UNDO_LIMIT);
}

CLayerData::~CLayerData() {
    // A partner that has been paired with another marker since is no longer
    // ours to hide or to unlink.
    if (FLayerSetPair && FLayerSetPair->FLayerSetPair != this) FLayerSetPair = nullptr;
    // destroyLayer hides the layer, and through the link its partner too, so the partner's pointer
    // is cut only afterwards. Cut first, the partner would still be visible; not cut at all, it
    // would point to freed memory.
    destroyLayer();
    if (FLayerSetPair) FLayerSetPair->FLayerSetPair = nullptr;
}

// Whatever the layer held is gone even when this fails. Allocation failures come back as false,
// either from isEnable or from a caught exception, and leave a layer without images. The undo
// manager object survives, with its history emptied.
bool CLayerData::createLayer(int32_t width, int32_t height, TLayerMode mode, eLayerType layerType) {
    destroyLayer();
    try {
        auto level0 = std::make_unique<CBlockVMTC>(width, height);
        if (!level0->isEnable()) return false;
        viewPos = {0, 0};
        viewSize = {width, height};
        setVisible(true);
        setMaskProtected(false);
        FOpacity = 255;
        setMode(mode);
        sBGRA bg = getLayerModeBgColor(mode);
        bg.A = 0;
        level0->PixelFill(bg.all);
        previewTC = std::make_unique<TMTC>();
        // Takes its shape from viewSize, which therefore has to be set before this call.
        resizePreview();
        FLayerType = layerType;
        makeTextImages();
        FClipped = false;
        // Every level has level 0's grid of tiles, with tiles half as large.
        const sSize tiles = level0->repSize;
        FImages[0] = std::move(level0);
        imageTC = FImages[0].get();
        for (int32_t n = 1; n < LAYER_MIPMAP_COUNT; ++n) {
            // The tile edges are 16, 8, 4 and 2. A grid four tiles wide at level 0 thus gives
            // levels of 64, 32, 16 and 8 pixels, and a tile at one level covers the same part of
            // the picture as the tile with the same index at any other.
            const int32_t u = 32 >> n;
            FImages[size_t(n)] = std::make_unique<CBlockVMTC>(tiles.x * u, tiles.y * u, u);
            if (!FImages[size_t(n)]->isEnable()) {
                destroyLayer();
                return false;
            }
        }
        return true;
    } catch (const std::exception&) {
        destroyLayer();
        return false;
    }
}

bool CLayerData::createLayer(const CLayerData& src) {
    if (!src.imageTC) return false;
    if (!createLayer(src.imageTC->imageSize.x, src.imageTC->imageSize.y, src.FLayerMode, src.FLayerType))
        return false;
    return copy(src);
}

// imageTC only points into FImages[0], so it is cleared together with the levels. Safe to call on
// a layer that has no images, as the constructor's state and createLayer's failure paths need.
void CLayerData::destroyLayer() {
    setVisible(false);
    imageTC = nullptr;
    for (auto& level : FImages) level.reset();
    previewTC.reset();
    initTextParam(false);
    if (undoMngr) undoMngr->cleanAll();
}

// ======================================================================
// Properties

void CLayerData::setVisible(bool v) {
    FVisible = v;
    if (FLayerSetPair && FLayerSetPair->FVisible != v) FLayerSetPair->setVisible(v);
}

void CLayerData::setMode(TLayerMode m) {
    FLayerMode = m;
    if (FLayerSetPair && FLayerSetPair->FLayerMode != m) FLayerSetPair->setMode(m);
}

void CLayerData::setOpacity(uint8_t o) {
    FOpacity = o;
    if (FLayerSetPair && FLayerSetPair->FOpacity != o) FLayerSetPair->setOpacity(o);
}

void CLayerData::setMaskProtected(bool v) {
    FLockTransparent = v;
    if (FLayerSetPair && FLayerSetPair->FLockTransparent != v) FLayerSetPair->setMaskProtected(v);
}

// Leaving ltText throws away the glyph list, the text images and the text box, so whatever is
// needed of them has to be drawn into pixels first. Entering ltText only makes empty images; the
// glyph list has to come from elsewhere.
void CLayerData::setLayerType(eLayerType t) {
    if (t == FLayerType) return;
    FLayerType = t;
    if (t != ltText)
        initTextParam(false);
    else
        makeTextImages();
}

SLayerBlendAttr CLayerData::blendAttr() const {
    SLayerBlendAttr a;
    a.FLayerMode = FLayerMode;
    a.FOpacity = FOpacity;
    a.ditherEnable = ditherEnable;
    a.dither = dither;
    a.dizRand = dizRand;
    return a;
}

// ======================================================================
// Geometry

void CLayerData::getLayerRect(sRect& r) const {
    const sSize s = imageTC ? imageTC->imageSize : sSize{0, 0};
    r = {-viewPos.x, -viewPos.y, s.x - viewPos.x, s.y - viewPos.y};
}

bool CLayerData::hasExtendSize() const {
    return imageTC && (imageTC->imageSize.x > viewSize.x || imageTC->imageSize.y > viewSize.y);
}

// The layer covers the whole paper while viewPos lies between 0 and the image's surplus over the
// paper: 0 to 200 for an image of 1200 on a paper of 1000. The result tells how it was before any
// clamping.
bool CLayerData::checkViewPos(bool clamp) {
    const sSize s = imageTC ? imageTC->imageSize : sSize{0, 0};
    const int32_t hx = s.x - viewSize.x, hy = s.y - viewSize.y;
    const bool ok = inRange(viewPos.x, 0, hx) && inRange(viewPos.y, 0, hy);
    if (clamp) {
        viewPos.x = clampInt(viewPos.x, 0, hx);
        viewPos.y = clampInt(viewPos.y, 0, hy);
    }
    return ok;
}

// Moving the picture right by 10 lowers viewPos.x by 10, since the paper's corner then falls on a
// pixel further left. The position is not clamped; false tells the caller that the image no longer
// covers the paper.
bool CLayerData::moveParallel(const TPoint& delta) {
    viewPos.x -= delta.x;
    viewPos.y -= delta.y;
    updatePreview();
    return checkViewPos(false);
}

// At level 1 a v of 5 gives 3 and -5 gives -3, so the two directions stay symmetric. Level is
// clamped to the levels there are, and the sums are made in 64 bits.
int32_t CLayerData::mipmapOrigin(int32_t v, int32_t level) const {
    const int64_t d = LayerMipmapScale[clampLevel(level)].Denominator;
    // Division truncates toward zero, so the magnitude is rounded up.
    const int64_t r = v >= 0 ? (int64_t(v) + d - 1) / d : (int64_t(v) - d + 1) / d;
    return int32_t(r);
}

// A text image starts at the corner of its text box, not at the paper's, so the box position takes
// the place of viewPos with its sign turned: a box at x = 40 gives -40 at level 0.
int32_t CLayerData::GetMipmapOriginX(int32_t level) const {
    return mipmapOrigin(isTextLayer() ? -FTextBox.x : viewPos.x, level);
}

int32_t CLayerData::GetMipmapOriginY(int32_t level) const {
    return mipmapOrigin(isTextLayer() ? -FTextBox.y : viewPos.y, level);
}

void CLayerData::GetMipmapOriginPos(int32_t level, TPoint& pos) const {
    pos = {GetMipmapOriginX(level), GetMipmapOriginY(level)};
}

CBlockVMTC* CLayerData::getMipmapImage(int32_t level) const {
    return FImages[size_t(clampLevel(level))].get();
}

TMTC* CLayerData::getTextImage(int32_t level) const {
    return FTextImages ? (*FTextImages)[size_t(clampLevel(level))].get() : nullptr;
}

// Each level is sized from the one just below it, rounded up, so the loop has to run upward: a
// level 101 wide asks for 51 above it. The calls stand left of && so that a failure at one level
// does not keep the others from being sized. Only sizes are settled here; no pixels are averaged.
bool CLayerData::resizeUpperLevels() {
    if (!FImages[0]) return false;
    bool ok = true;
    for (int32_t n = 1; n < LAYER_MIPMAP_COUNT; ++n) {
        const sSize below = FImages[size_t(n - 1)]->imageSize;
        const int32_t w = int32_t((int64_t(below.x) + 1) / 2), h = int32_t((int64_t(below.y) + 1) / 2);
        auto& level = FImages[size_t(n)];
        if (!level) {
            const int32_t u = std::max(FImages[0]->BLOCK_UNIT >> n, 1);
            level = std::make_unique<CBlockVMTC>(w, h, u);
            ok = level->isEnable() && ok;
        } else {
            ok = level->Resize(w, h) && ok;
        }
    }
    return ok;
}

bool CLayerData::Resize(int32_t w, int32_t h) {
    if (!FImages[0]) return false;
    const bool ok = FImages[0]->Resize(w, h);
    if (ok) {
        // Cleared as a new layer of its mode is, so a layer resized and
        // resized back reads as one never resized (a turn undone must leave
        // what a replay, which never turned, has).
        sBGRA bg = getLayerModeBgColor(FLayerMode);
        bg.A = 0;
        FImages[0]->PixelFill(bg.all);
    }
    // The upper levels follow level 0's actual size even when its resize failed. viewPos, viewSize
    // and the preview are left to the caller.
    return resizeUpperLevels() && ok;
}

// The caller becomes the owner of the old level 0, and imageTC moves to the new one. The upper
// levels are only resized, so their pixels have to be rebuilt by whoever swaps the image. With a
// null img the layer is left without a level 0 and the upper levels stay as they are.
std::unique_ptr<CBlockVMTC> CLayerData::replaceImage(std::unique_ptr<CBlockVMTC> img) {
    std::unique_ptr<CBlockVMTC> old = std::move(FImages[0]);
    FImages[0] = std::move(img);
    imageTC = FImages[0].get();
    resizeUpperLevels();
    return old;
}

// The sibling is a raster layer whatever this one is, and has the same index but a uniqueID of its
// own. Its viewSize is the given size until the caller sets the paper's. Null when the images
// cannot be made.
std::unique_ptr<CLayerData> CLayerData::makeSibling(const sSize& size, bool withUndo) const {
    auto n = std::make_unique<CLayerData>(index, withUndo);
    if (!n->createLayer(size.x, size.y, FLayerMode, ltRaster)) return nullptr;
    // It stands for this layer: a dithered merge into it dissolves alike.
    n->dizRand = dizRand;
    return n;
}

std::unique_ptr<CLayerData> CLayerData::createResizeLayer(const sSize& size, const TPoint& offset) const {
    auto n = makeSibling(size, hasUndo());
    if (!n) return nullptr;
    // The pixels move by offset inside the new image, and viewPos moves with them, so the picture
    // stays put on the paper: with viewPos.x 10 and an offset of 32 the paper's corner is at pixel
    // 42.
    n->viewPos = {viewPos.x + offset.x, viewPos.y + offset.y};
    n->viewSize = viewSize;
    if (imageTC) ::copyArea(*n->imageTC, *imageTC, offset, boxFromSize(imageTC->imageSize));
    return n;
}

// ======================================================================
// Attributes

void CLayerData::copyAttr(const CLayerData& src, bool withText) {
    title = src.title;
    setVisible(src.FVisible);
    setMaskProtected(src.FLockTransparent);
    setMode(src.FLayerMode);
    FOpacity = src.FOpacity;
    groupLevel = src.groupLevel;
    dither = src.dither;
    ditherEnable = src.ditherEnable;
    dizRand = src.dizRand;
    FClipped = src.FClipped;
    linkIndex = src.linkIndex;
    FTextDstPos = src.FTextDstPos;
    FTextBox = src.FTextBox;
    FLayerType = src.FLayerType;
    FIsExpand = src.FIsExpand;
    if (src.isTextLayer() && withText) {
        if (!FTextList) FTextList = std::make_unique<TFontList>();
        FTextList->copyAll(src.FTextList.get());
    }
    FSheetColor = src.FSheetColor;
}

// The attributes come first because the type they bring decides which pixels are copied. For a
// raster layer all five levels are copied, so nothing needs rebuilding, and the first level that
// is missing or fails ends the loop with false. The pixel copy works on the levels this layer
// already has and makes none.
bool CLayerData::copy(const CLayerData& src) {
    if (&src == this) return true;
    copyAttr(src, true);
    viewPos = src.viewPos;
    viewSize = src.viewSize;
    bool ok = true;
    if (FLayerType == ltRaster) {
        for (size_t n = 0; n < FImages.size(); ++n) {
            if (!FImages[n] || !src.FImages[n] || !FImages[n]->simpleCopy(*src.FImages[n])) {
                ok = false;
                break;
            }
        }
    } else if (FLayerType == ltText) {
        copyTextImage(src);
    }
    if (previewTC && src.previewTC) src.previewTC->bltEx(*previewTC, 0, 0, 255);
    if (undoMngr) {
        // The copy replaced every pixel, so the steps this layer kept no
        // longer fit it; src's steps do. A failed copy leaves the history
        // empty, which is safe.
        if (src.undoMngr)
            undoMngr->copy(*src.undoMngr);
        else
            undoMngr->cleanAll();
    }
    return ok;
}

int32_t CLayerData::setGroupLevel(int32_t v) {
    // No lower bound would let a level of -1 reach tables indexed by it, and
    // the one stored byte would read back as 255.
    groupLevel = clampInt(v, 0, LAYER_GROUP_LEVEL_MAX);
    return groupLevel;
}

void CLayerData::SetSheetColor(TLayerSheetColor color, uint32_t custom) {
    FSheetColor = {color, custom};
}

void CLayerData::setDitherState(uint32_t seed) {
    initRand(dizRand, seed, 0, 255);
}

// ======================================================================
// Preview

bool CLayerData::resizePreview(int32_t maxW, int32_t maxH) {
    if (!previewTC) previewTC = std::make_unique<TMTC>();
    const int64_t w = viewSize.x, h = viewSize.y;
    int32_t pw, ph;
    if (h >= w) {
        ph = maxH;
        // A layer made for no paper at all has nothing to keep the shape of.
        pw = h > 0 ? int32_t((int64_t(maxH) * w) / h) : 0;
        if (pw < 2) pw = 1;
    } else {
        pw = maxW;
        ph = int32_t((int64_t(maxW) * h) / w);
        if (ph <= 1) ph = 1;
    }
    const bool ok = previewTC->Resize(pw, ph);
    previewTC->PixelFill(kTransparentWhite);
    return ok;
}

void CLayerData::initPreview(bool transparent) {
    if (!previewTC) return;
    sBGRA c = getLayerModeBgColor(FLayerMode);
    c.A = transparent ? 0 : 255;
    previewTC->PixelFill(c.all);
}

void CLayerData::updatePreview() {
    if (!previewTC || !previewTC->isEnable()) return;
    const int32_t pw = previewTC->m_dwWidth, ph = previewTC->m_dwHeight;
    const int32_t vw = std::max(viewSize.x, 0), vh = std::max(viewSize.y, 0);
    // Picks the largest level at which the paper is no wider than the preview, and the smallest
    // level when none is. For a preview 100 wide, a paper of 200 uses level 1 (100) and a paper of
    // 1000 uses level 4, since 125 at level 3 is still too wide.
    int32_t n = LAYER_MIPMAP_COUNT - 1;
    for (int32_t l = 0; l < LAYER_MIPMAP_COUNT; ++l) {
        if (ceilShift(vw, l) <= pw) {
            n = l;
            break;
        }
    }
    const CBlockVMTC* img = FImages[size_t(n)].get();
    if (!img || !img->isEnable()) return;
    FilterSmallenPart(*img, *previewTC, 0, 0, pw, ph, GetMipmapOriginX(n), GetMipmapOriginY(n),
                      ceilShift(vw, n), ceilShift(vh, n));
}

// ======================================================================
// Pixels

void CLayerData::fillAlpha(uint8_t a) {
    for (auto& level : FImages)
        if (level) level->setAlphaAll(a);
}

// The xor turns each alpha a into 255 - a at level 0 and leaves the colour alone, so a second call
// restores it. The smaller levels keep their old alpha until they are rebuilt.
void CLayerData::notAlpha() {
    if (imageTC) imageTC->FilterXor(0xFF000000u);
}

bool CLayerData::bltFrom(const TMTC& src, const sPos& pos, const sBox& box, uint32_t alpha) {
    if (!imageTC) return false;
    // A tile without memory makes the write fail, but the tiles that had
    // memory were written: their mipmaps follow them either way.
    const bool whole = ::bltFrom(*imageTC, src, pos, box, alpha);
    // Clipping needs copies, as pos and box are the caller's. The rebuild covers only the part
    // that lands inside the layer, and is left out when nothing does.
    sPos p = pos;
    sBox b = box;
    if (clipBltRect(imageTC->imageSize, src.FPSZ(), p, b)) updateMipmapCaches(sBox{p.x, p.y, b.w, b.h});
    return whole;
}

// Writes the one level asked for and leaves the others alone, unlike bltFrom, so the caller has to
// keep the pyramid in step.
bool CLayerData::bltFromEx(int32_t level, const TMTC& src, const sPos& pos, const sBox& box, uint32_t opacity,
                           const SPixelOp& put) {
    CBlockVMTC* img = getMipmapImage(level);
    if (!img) return false;
    return ::bltFromEx(*img, src, pos, box, opacity, put);
}

void CLayerData::copyTo(TMTC& dst) const {
    if (imageTC) ::bltTo(*imageTC, dst, 0, 0, 255, false);
}

void CLayerData::copyTo(TMTC& dst, const sBox& box) const {
    if (imageTC) ::bltTo(*imageTC, dst, box.pos(), box, 255, false);
}

// Counts the five levels and the preview; text images and the undo history are not included. A
// negative preview size counts as 0, since it would wrap to a huge unsigned number.
uint64_t CLayerData::calcMemSize() const {
    uint64_t bytes = 0;
    for (const auto& level : FImages)
        if (level) bytes += level->getImageDataBytes();
    if (previewTC) bytes += uint64_t(std::max<int64_t>(previewTC->getImageDataBytes(), 0));
    return bytes;
}

// ======================================================================
// Text layers

void CLayerData::initTextParam(bool keepText) {
    FTextMaskList.reset();
    if (keepText) return;
    FTextList.reset();
    FTextImages.reset();
    FTextDstPos = {0, 0};
    FTextBox = {0, 0, 0, 0};
}

void CLayerData::makeTextImages() {
    if (FTextImages) return;
    auto list = std::make_unique<TLayerTextImages>();
    for (auto& img : *list) img = std::make_unique<TMTC>();
    FTextImages = std::move(list);
}

std::unique_ptr<TLayerTextImages> CLayerData::replaceTextImages(std::unique_ptr<TLayerTextImages> list) {
    std::swap(list, FTextImages);
    return list;
}

void CLayerData::moveText(int32_t dx, int32_t dy) {
    FTextBox.x += dx;
    FTextBox.y += dy;
    FTextDstPos.x += dx;
    FTextDstPos.y += dy;
}

// The steps depend on each other: sizes first, then glyphs, then the scaled position, then the box
// measured from both, and only then the images. When the box is too large, the old position and
// box are used again, but the glyph list keeps its new sizes. A layer without text has nothing to
// do and returns true.
bool CLayerData::resizeText(bool spacing, bool scaleFonts, float sx, float sy) {
    if (!isTextLayer() || !FTextList || FTextList->Count() == 0) return true;
    ILayerTextEngine& eng = layerTextEngine();
    // Laid out anew, spacing no window could give would carry the box, and
    // the images made for it, anywhere.
    FTextList->holdToFontWindow();
    if (scaleFonts) FTextList->scaleFontSize(sx, sy, spacing);
    bool ok = eng.renderGlyphRange(*FTextList, 0, FTextList->Count() - 1);
    const TPoint oldPos = FTextDstPos;
    // The product of an integer and a Single is exact in extended precision.
    FTextDstPos = {int32_t(std::floor((long double)FTextDstPos.x * sx + 0.5L)),
                   int32_t(std::floor((long double)FTextDstPos.y * sy + 0.5L))};
    sBox box{FTextDstPos.x, FTextDstPos.y, 0, 0};
    ok = eng.calcTextBox(*FTextList, FTextDstPos, box) && ok;
    if (!textImagesFit(box)) {
        // Metrics no font has laid the text out over more than a document
        // may hold: the text keeps its place and box.
        FTextDstPos = oldPos;
        drawTextIntoBox();
        return false;
    }
    FTextBox = box;
    return drawTextIntoBox() && ok;
}

bool CLayerData::drawTextIntoBox() {
    // A text read from a file is drawn here first: what it states beyond the
    // font window's range goes no further than the window could take it.
    if (FTextList) FTextList->holdToFontWindow();
    makeTextImages();
    // A box 40 wide gives images of 48, 24, 12, 6 and 3 pixels, so each level is exactly half the
    // one below.
    const int32_t w0 = roundUp16(FTextBox.w), h0 = roundUp16(FTextBox.h);
    for (int32_t n = 0; n < LAYER_MIPMAP_COUNT; ++n) {
        TMTC& img = *(*FTextImages)[size_t(n)];
        img.Resize(w0 >> n, h0 >> n);
        img.PixelFill(kTransparentWhite);
    }
    sRect drawn{};
    const bool ok =
        !FTextList ||
        layerTextEngine().drawText(*FTextList, sPos{FTextDstPos.x - FTextBox.x, FTextDstPos.y - FTextBox.y},
                                   drawn, *(*FTextImages)[0]);
    updateTextImageMipmap();
    return ok;
}

// Runs from the largest level up the pyramid, as each level averages the finished one below it in
// blocks of 2 x 2. The bounds are the smaller of both sizes, so images that do not match are never
// read or written outside.
void CLayerData::updateTextImageMipmap() {
    if (!FTextImages) return;
    for (size_t n = 1; n < FTextImages->size(); ++n) {
        const TMTC* src = (*FTextImages)[n - 1].get();
        TMTC* dst = (*FTextImages)[n].get();
        if (!src || !dst || !src->isEnable() || !dst->isEnable()) continue;
        const int32_t w = std::min(dst->m_dwWidth, src->m_dwWidth / 2);
        const int32_t h = std::min(dst->m_dwHeight, src->m_dwHeight / 2);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                averageFourPixels(*dst->pixelAt(x, y), *src->pixelAt(2 * x, 2 * y),
                                  *src->pixelAt(2 * x + 1, 2 * y), *src->pixelAt(2 * x + 1, 2 * y + 1),
                                  *src->pixelAt(2 * x, 2 * y + 1));
            }
        }
    }
}

// Needs both layers to be of type ltText already, which is why copy sets the attributes first.
// Each image takes the size of its source before the pixels are copied; a level that cannot be
// resized is passed over.
void CLayerData::copyTextImage(const CLayerData& src) {
    if (!isTextLayer() || !src.isTextLayer() || !src.FTextImages || &src == this) return;
    makeTextImages();
    for (size_t n = 0; n < FTextImages->size(); ++n) {
        const TMTC* s = (*src.FTextImages)[n].get();
        TMTC& d = *(*FTextImages)[n];
        if (!s) continue;
        if (d.Resize(s->m_dwWidth, s->m_dwHeight) && s->isEnable()) d.copyArea(0, 0, *s);
    }
}

bool CLayerData::invertTextColor() {
    if (!isTextLayer() || !FTextList) return true;
    for (int32_t i = 0; i < FTextList->Count(); ++i) {
        // Only the colour turns; its alpha stays, so that a second invert
        // (the undo) gives the colour back.
        sBGRA& c = FTextList->getTextData(i)->FStyleData.color;
        c.all ^= 0x00FFFFFFu;
    }
    const bool rendered =
        FTextList->Count() == 0 || layerTextEngine().renderGlyphRange(*FTextList, 0, FTextList->Count() - 1);
    // redrawText stands first so that the images are drawn again even when a glyph failed to
    // render; the result still tells of either failure.
    return redrawText() && rendered;
}

// Draws into the images at their present size, where drawTextIntoBox would size them again, so it
// suits only changes that leave FTextBox as it is.
bool CLayerData::redrawText() {
    if (!FTextImages) return true;
    // The ground the text images are made on.
    for (auto& img : *FTextImages)
        if (img) img->PixelFill(kTransparentWhite);
    TMTC* level0 = (*FTextImages)[0].get();
    bool ok = true;
    if (FTextList && level0) {
        sRect drawn{};
        ok = layerTextEngine().drawText(
            *FTextList, sPos{FTextDstPos.x - FTextBox.x, FTextDstPos.y - FTextBox.y}, drawn, *level0);
    }
    updateTextImageMipmap();
    return ok;
}

// ======================================================================
// Derived layers

std::unique_ptr<CLayerData> CLayerData::getRasterizeLayer() const {
    if (!isTextLayer()) return nullptr;
    // The new image covers the paper and the text box together, so text beyond the paper is kept.
    // With a paper 200 wide and a box 300 wide at x = -20, it is 300 wide, viewPos.x is 20 and the
    // text starts at pixel 0.
    sBox b{0, 0, viewSize.x, viewSize.y};
    unionBox(b, FTextBox);
    auto n = makeSibling(b.size(), false);
    if (!n) return nullptr;
    n->copyAttr(*this, true);
    // copyAttr has just made the copy a text layer; this turns it back and drops its copied text
    // and box. The lines below therefore read this layer's FTextBox, not the copy's.
    n->setLayerType(ltRaster);
    n->viewSize = viewSize;
    n->viewPos = {std::max(0, -FTextBox.x), std::max(0, -FTextBox.y)};
    const sPos at{FTextBox.x + n->viewPos.x, FTextBox.y + n->viewPos.y};
    const TMTC* text = getTextImage(0);
    if (text && text->isEnable() &&
        !::bltFromEx(*n->imageTC, *text, at, boxFromSize(text->FPSZ()), 255, getLayerParam(LM_STD)->fnMix))
        return nullptr;
    n->updateMipmapCaches(sBox{at.x, at.y, FTextBox.w, FTextBox.h});
    return n;
}

std::unique_ptr<CLayerData> CLayerData::getBindBaseLayer(const sSize& size, const TPoint& offset) const {
    auto n = makeSibling(size, hasUndo());
    if (!n) return nullptr;
    if (FLayerType == ltRaster) {
        n->viewPos = {viewPos.x + offset.x, viewPos.y + offset.y};
        n->viewSize = viewSize;
        if (imageTC && !::copyArea(*n->imageTC, *imageTC, offset, boxFromSize(imageTC->imageSize), FOpacity))
            return nullptr;
        n->copyAttr(*this, true);
        // The opacity is already worked into the pixels, so the layer's own goes to 255; kept at
        // 128 it would count twice and leave about a quarter. This has to follow copyAttr, which
        // brings the old value back.
        n->setOpacity(255);
    } else if (FLayerType == ltText) {
        // The text box is in paper coordinates, so the paper's corner falls at offset and the text
        // at offset plus the box position. For a raster layer the old viewPos has to be added as
        // well.
        n->viewPos = offset;
        n->viewSize = viewSize;
        const TMTC* text = getTextImage(0);
        const sPos at{offset.x + FTextBox.x, offset.y + FTextBox.y};
        if (text && text->isEnable() &&
            !::bltFromEx(*n->imageTC, *text, at, boxFromSize(text->FPSZ()), FOpacity,
                         getLayerParam(LM_STD)->fnMix))
            return nullptr;
        n->copyAttr(*this, false);
        n->setLayerType(ltRaster);
        n->setOpacity(255);
    }
    return n;
}

// ======================================================================
// Unit routines

void clearImageForMode(TMTC& img, uint32_t mode) {
    sBox b;
    // An image that yields no box is left untouched.
    if (!img.getBox(b)) return;
    img.maskImage(b, 0x00FFFFFFu, getLayerModeBgColor(mode).all);
}
