// CMaskData and CMaskMngr: building, combining, reshaping and rescaling
// masks, and the mask list's slots.
#include "document/mask2.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <exception>
#include <new>
#include <typeinfo>

#include "document/Layer.h"
#include "image/halving.h"
#include "image/maskDerive.h"
#include "image/pixelOps.h"
#include "platform/UiServices.h"

namespace {

// Every constructor of CMaskData ends in the fetch_add on this counter, so a copy of a mask also
// gets an identifier of its own. Relaxed order is enough because only the distinctness of the
// numbers counts; no other data is published through them.
std::atomic<int32_t> g_maskCounter{0};
std::atomic<int32_t> g_maskPreviewMax{MASK_PREVIEW_MAX_DEFAULT};

// Every byte value at its own address, so that a reader of an uncommitted
// tile can be pointed at the tile's background without committing it.
struct SByteValues {
    uint8_t v[256];
    constexpr SByteValues() : v{} {
        for (int32_t i = 0; i < 256; ++i) v[i] = uint8_t(i);
    }
};
// The table is static, so a pointer into it stays valid for the whole run. It is good for one
// pixel only: the byte after value 7 is 8, not 7 again, so a reader must not run along it as along
// a tile row.
constexpr SByteValues kByteValues{};

// The copies and combines of the tiled images skip a piece whose tile cannot
// be committed, and still answer true. A mask built from such pieces would
// silently lack parts of the selection, so the list watches the tile
// allocations while it builds one and drops the result when any failed; the
// operation then reports failure and its caller decides what to show.
// Watches nest; the outermost one installs the allocator and hands every
// request on to the allocator it found.
class SCommitWatch {
public:
    SCommitWatch() : m_outer(t_watch) {
        // Only the outermost watch swaps the allocator. A nested one keeps m_prevFn null, which is
        // why watchAlloc climbs the chain before it asks for memory.
        if (!m_outer) m_prevFn = setBlockAllocFunc(&watchAlloc);
        t_watch = this;
    }
    // Watches have to end in the reverse order of their creation, as scoped locals do. Otherwise
    // t_watch would point at a dead object, or the allocator would be put back while a watch still
    // relies on it.
    ~SCommitWatch() {
        t_watch = m_outer;
        if (!m_outer) setBlockAllocFunc(m_prevFn);
    }
    SCommitWatch(const SCommitWatch&) = delete;
    SCommitWatch& operator=(const SCommitWatch&) = delete;

    bool failed() const { return m_failed; }

private:
    static void* watchAlloc(size_t bytes) {
        SCommitWatch* outermost = t_watch;
        while (outermost->m_outer) outermost = outermost->m_outer;
        // A null previous function means no allocator had been installed, so malloc serves the
        // request.
        void* p = outermost->m_prevFn ? outermost->m_prevFn(bytes) : std::malloc(bytes);
        // One failed request marks every watch open on this thread, so an outer operation also
        // learns of a tile lost inside a nested one.
        if (!p)
            for (SCommitWatch* w = t_watch; w; w = w->m_outer) w->m_failed = true;
        return p;
    }

    static thread_local SCommitWatch* t_watch;
    SCommitWatch* m_outer;
    TBlockAllocFunc m_prevFn = nullptr;
    bool m_failed = false;
};
thread_local SCommitWatch* SCommitWatch::t_watch = nullptr;

// Combine step for copyArea that keeps the smaller byte; createMask uses it to subtract a
// selection.
void minByte(uint8_t* dst, uint8_t a) {
    if (a < *dst) *dst = a;
}

// v / 2^n with the magnitude rounded up (division truncates toward zero).
int32_t levelOrigin(int32_t v, int32_t n) {
    // The sum is made in 64 bits because v + d - 1 can pass the 32-bit range. For n = 2, d is 4: v
    // = 5 gives 8 / 4 = 2 and v = -5 gives -8 / 4 = -2, so both signs move equally far from zero.
    const int64_t d = int64_t(1) << n;
    return int32_t(v >= 0 ? (int64_t(v) + d - 1) / d : (int64_t(v) - d + 1) / d);
}

// Rounds up, so 5 becomes 3 and 1 stays 1: a non-empty image keeps at least one pixel on every
// level.
int32_t ceilHalf(int32_t v) {
    return int32_t((int64_t(v) + 1) / 2);
}

// The size of a rectangle, or false when it would not fit an image.
bool rectImageSize(const sRect& r, sSize& s) {
    // The differences are taken in 64 bits, since a union of far-apart rectangles can be wider
    // than an int32_t holds. On false, s is left as it was.
    const int64_t w = int64_t(r.x1) - r.x0, h = int64_t(r.y1) - r.y0;
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return false;
    s = {int32_t(w), int32_t(h)};
    return true;
}

} // namespace

// ======================================================================
// Process-wide settings

int32_t getMaskPreviewMax() {
    return g_maskPreviewMax.load(std::memory_order_relaxed);
}

void setMaskPreviewMax(int32_t v) {
    // The floor of 1 keeps the preview box that updatePreview hands to makePreview from being
    // empty.
    g_maskPreviewMax.store(std::max(v, 1), std::memory_order_relaxed);
}

int32_t maskUniqueIDCounter() {
    // Gives the number the next mask will take without reserving it; a mask made meanwhile on
    // another thread may get it first.
    return g_maskCounter.load(std::memory_order_relaxed);
}

// ======================================================================
// CMaskData: construction

CMaskData::CMaskData(int32_t index_)
    : index(index_), uniqueID(g_maskCounter.fetch_add(1, std::memory_order_relaxed)),
      previewTC(std::make_unique<TTC>()) {}

// A constructor cannot answer whether the levels were made, so callers test hasMask() afterwards.
CMaskData::CMaskData(int32_t index_, int32_t width, int32_t height) : CMaskData(index_) {
    createMask(width, height);
}

// The copy keeps the index, view position, title, preview and levels but has a new uniqueID. When
// a level cannot be copied, the copy ends up without an image; callers such as duplicateMask
// detect that by comparing hasMask() of the source and the copy.
CMaskData::CMaskData(const CMaskData& src) : CMaskData(src.index) {
    viewPos = src.viewPos;
    title = src.title;
    if (src.previewTC && src.previewTC->isEnable() &&
        previewTC->Resize(src.previewTC->m_dwWidth, src.previewTC->m_dwHeight))
        previewTC->copyArea(0, 0, *src.previewTC);
    if (!src.hasMask()) return;
    for (const auto& level : src.FMasks) {
        auto copy = std::make_unique<CBlockVCH>(level->imageSize.x, level->imageSize.y, level->BLOCK_UNIT);
        if (!copy->isEnable() || !copy->simpleCopy(*level)) {
            // All levels or none: a partial stack would break the rule that each level is the
            // halving of the one below it.
            dropLevels();
            return;
        }
        FMasks.push_back(std::move(copy));
    }
    maskTC = FMasks[0].get();
}

CMaskData::~CMaskData() = default;

// maskTC is only an alias of FMasks[0], which owns the image, so it is cleared before the images
// go.
void CMaskData::dropLevels() {
    maskTC = nullptr;
    FMasks.clear();
}

bool CMaskData::makeUpperLevels() {
    // Every level has level 0's grid of tiles, with tiles half as large.
    for (int32_t n = 1; n < MASK_MIPMAP_COUNT; ++n) {
        // Sizes are halved rounding up, together with the tile size, which keeps the grids equal.
        // With 256-pixel tiles, say, a width of 1001 takes 4 tiles; the next levels are 501 wide
        // with 128-pixel tiles and 251 wide with 64-pixel tiles, again 4 tiles each.
        const CBlockVCH& below = *FMasks[size_t(n - 1)];
        auto level = std::make_unique<CBlockVCH>(ceilHalf(below.imageSize.x), ceilHalf(below.imageSize.y),
                                                 MASK_TILE_SIZE >> n);
        if (!level->isEnable()) return false;
        FMasks.push_back(std::move(level));
    }
    return true;
}

bool CMaskData::createMask(int32_t width, int32_t height) {
    // The old levels go first, so a call that fails, even for a bad size, leaves the mask without
    // an image. The view position and title are not touched.
    dropLevels();
    if (width <= 0 || height <= 0) return false;
    try {
        auto level0 = std::make_unique<CBlockVCH>(width, height);
        // Thrown so that an image that came up without its storage takes the same way out as an
        // allocation that threw by itself.
        if (!level0->isEnable()) throw std::bad_alloc();
        FMasks.push_back(std::move(level0));
        // The alias stays valid while makeUpperLevels appends to FMasks: a growing vector moves
        // the owning pointers, not the images they point to.
        maskTC = FMasks[0].get();
        if (!makeUpperLevels()) throw std::bad_alloc();
    } catch (const std::exception&) {
        // The caller hears of it through the result and decides what to show.
        dropLevels();
    }
    return hasMask();
}

bool CMaskData::createMaskFromValue(const CBlockVMTC& img, bool invert) {
    if (!createMask(img.imageSize.x, img.imageSize.y)) return false;
    makeFromValue(*maskTC, img, invert);
    // Shrinking comes before updateMipmap, so that tiles left without memory take its cheap path,
    // where only the background is handed up. The other builders below keep the same order.
    maskTC->shrinkMemory();
    updateMipmap();
    return true;
}

bool CMaskData::createMaskFromValue(const TMTC& img, bool invert) {
    return createMaskFromValueBefore5507(img, TPoint{0, 0}, invert);
}

bool CMaskData::createMaskFromLayerMask(const CBlockVMTC& img) {
    if (!createMask(img.imageSize.x, img.imageSize.y)) return false;
    makeFromMask(*maskTC, img);
    maskTC->shrinkMemory();
    updateMipmap();
    return true;
}

bool CMaskData::createMaskFromLayerMask(const TMTC& img) {
    return createMaskFromLayerMaskBefore5507(img, TPoint{0, 0});
}

bool CMaskData::createMaskFromValueBefore5507(const TMTC& img, const TPoint& pos, bool invert) {
    // The mask takes the size of img, and pos goes only to the conversion; viewPos is not set
    // here, so a caller that wants the mask placed elsewhere has to set it.
    if (!createMask(img.m_dwWidth, img.m_dwHeight)) return false;
    makeFromValue(*maskTC, img, pos, invert);
    maskTC->shrinkMemory();
    updateMipmap();
    return true;
}

bool CMaskData::createMaskFromLayerMaskBefore5507(const TMTC& img, const TPoint& pos) {
    if (!createMask(img.m_dwWidth, img.m_dwHeight)) return false;
    makeFromMask(*maskTC, img, pos);
    maskTC->shrinkMemory();
    updateMipmap();
    return true;
}

// The mask keeps ownership of the returned level, and a later createMask destroys it. An index out
// of range gives nullptr.
CBlockVCH* CMaskData::getMipmapMask(int32_t level) const {
    return level >= 0 && level < getMipmapCount() ? FMasks[size_t(level)].get() : nullptr;
}

// ======================================================================
// CMaskData: geometry and reading

void CMaskData::getMaskRect(sRect& r) const {
    const sSize s = hasMask() ? maskTC->imageSize : sSize{0, 0};
    // Image pixel m lies on the paper at m - viewPos. An image 100 wide with viewPos.x = 10 covers
    // paper columns -10 up to, not including, 90. Without an image the result is an empty
    // rectangle at -viewPos.
    r = {-viewPos.x, -viewPos.y, s.x - viewPos.x, s.y - viewPos.y};
}

bool CMaskData::getMaskEnbRect(sRect& r) const {
    sRect f;
    // The bounds are worked out in f, so r keeps the caller's value when there is no image or
    // findRect finds nothing. shrinkSize relies on that false to recognise a blank mask.
    if (!hasMask() || !maskTC->findRect(f)) return false;
    offsetRect(f, -viewPos.x, -viewPos.y);
    r = f;
    return true;
}

bool CMaskData::getMaskEnbBlkRect(sRect& r) const {
    sRect f;
    // The bounds come in whole tiles, and the last tile of a row or column can overhang the image,
    // hence the clip to the image size.
    if (!hasMask() || !maskTC->findBlockRect(f) || !clipRectToSize(f, maskTC->imageSize)) return false;
    offsetRect(f, -viewPos.x, -viewPos.y);
    r = f;
    return true;
}

int32_t CMaskData::getViewX(int32_t level) const {
    // The level is clamped to the existing ones, and to 0 when there are none, so the shift in
    // levelOrigin stays in range.
    return levelOrigin(viewPos.x, clampInt(level, 0, std::max(getMipmapCount() - 1, 0)));
}

int32_t CMaskData::getViewY(int32_t level) const {
    return levelOrigin(viewPos.y, clampInt(level, 0, std::max(getMipmapCount() - 1, 0)));
}

void CMaskData::getViewPos(int32_t level, TPoint& pos) const {
    pos = {getViewX(level), getViewY(level)};
}

int32_t CMaskData::getMaskValue(int32_t x, int32_t y) const {
    // Here -1 stands for outside the mask and can be told from an unselected 0. The overload that
    // takes a level answers 0 in both cases.
    if (!hasMask()) return -1;
    const int64_t ix = int64_t(x) + viewPos.x, iy = int64_t(y) + viewPos.y;
    if (ix < 0 || iy < 0 || ix >= maskTC->imageSize.x || iy >= maskTC->imageSize.y) return -1;
    return int32_t(maskTC->getColor(int32_t(ix), int32_t(iy)));
}

int32_t CMaskData::getMaskValue(int32_t x, int32_t y, int32_t level) const {
    const CBlockVCH* img = getMipmapMask(level);
    if (!img || !img->isEnable()) return 0;
    // The paper point is expected in the scale of the level, and the view position is brought to
    // that scale too.
    const int64_t ix = int64_t(x) + getViewX(level), iy = int64_t(y) + getViewY(level);
    if (ix < 0 || iy < 0 || ix >= img->imageSize.x || iy >= img->imageSize.y) return 0;
    return int32_t(img->getColor(int32_t(ix), int32_t(iy)));
}

uint32_t CMaskData::effectMask(int32_t x, int32_t y, uint32_t a) const {
    // The range test takes x and y as image pixels: no viewPos is added, unlike in getMaskValue.
    if (!hasMask() || !isInsideSize(x, y, maskTC->imageSize.x, maskTC->imageSize.y)) return 0;
    return effectMaskNC(x, y, a);
}

// ======================================================================
// CMaskData: applying

bool CMaskData::copyTo(CBlockVMTC& dst, const TPoint& pos) const {
    // No mask means no restriction, so dst is left alone and the answer is true. When a mask
    // exists but misses dst, the answer is false and the alpha has already been set to 0.
    if (!hasMask()) return true;
    dst.setAlphaAll(0);
    // Mask image point m lies at paper m - viewPos, which is dst point
    // m - viewPos - pos.
    sPos dpos{-viewPos.x - pos.x, -viewPos.y - pos.y};
    sBox box = boxFromSize(maskTC->imageSize);
    if (!clipBltRect(dst.imageSize, maskTC->imageSize, dpos, box)) return false;
    std::vector<uint8_t> row(size_t(box.w));
    const int32_t u = maskTC->BLOCK_UNIT;
    for (int32_t j = 0; j < box.h; ++j) {
        const int32_t y = box.y + j;
        // Runs of one mask tile; an empty uncommitted tile leaves the 0 there.
        for (int32_t i = 0; i < box.w;) {
            const int32_t x = box.x + i;
            // A row is contiguous in memory only inside one tile, so each run stops at the tile's
            // edge. With 64-pixel tiles a run starting at x = 60 is 4 pixels long, and the
            // following ones start on a tile edge.
            const int32_t n = std::min(box.w - i, u - (x & maskTC->BLOCK_UNIT_MASK));
            const SBlockPack* p = maskTC->blockOfPixel(x, y);
            if (p && p->commit) {
                dst.copyLine(dpos.x + i, dpos.y + j, 3, maskTC->tilePixel(*p, x, y), n);
            } else if (p && (p->bgCol.all & 255u) != 0) {
                // An uncommitted tile has no pixels to copy from, so its background is spread into
                // the row buffer. The buffer is as wide as the clipped box, so any run fits.
                std::fill_n(row.begin(), n, uint8_t(p->bgCol.all));
                dst.copyLine(dpos.x + i, dpos.y + j, 3, row.data(), n);
            }
            i += n;
        }
    }
    return true;
}

bool CMaskData::effectTo(TMTC& img) const {
    if (!hasMask()) return true;
    // The mask is placed at -viewPos, which makes pixel 0,0 of img the paper's origin.
    return effectToAlphaChannel(*maskTC, img, sPos{-viewPos.x, -viewPos.y}, boxFromSize(maskTC->imageSize),
                                false);
}

// ======================================================================
// CMaskData: levels, memory, preview

bool CMaskData::updateMipmap() {
    if (!hasMask()) return false;
    bool ok = true;
    // Levels are built from the bottom up, because each one is read as the source of the next. A
    // tile that fails makes the result false, but the remaining tiles and levels are still built.
    for (int32_t n = 1; n < getMipmapCount(); ++n) {
        const CBlockVCH& lower = *FMasks[size_t(n - 1)];
        CBlockVCH& upper = *FMasks[size_t(n)];
        // Every level has level 0's grid, so tile (col, row) of one level
        // sits over the same tile of the level below. A file may declare a
        // huge mask that is all background: a tile pair without memory only
        // hands the background up, and rows of tiles that hold no records
        // on either level are skipped whole when their backgrounds agree,
        // so such a mask costs a look at each row and no memory for rows
        // nobody wrote.
        const bool sameGrid = upper.repSize.x == lower.repSize.x && upper.repSize.y == lower.repSize.y;
        for (int32_t row = 0; row < lower.repSize.y; ++row) {
            if (sameGrid && !lower.rowReady(row) && !upper.rowReady(row) &&
                lower.blankPack().bgCol.all == upper.blankPack().bgCol.all)
                continue;
            for (int32_t col = 0; col < lower.repSize.x; ++col) {
                const SBlockPack* lo = lower.peekBlock(col, row);
                const SBlockPack* up = upper.peekBlock(col, row);
                // Both tiles have to be without memory: a committed upper tile still holds old
                // pixels and must be recomputed even when the lower one is plain background.
                if (sameGrid && lo && up && !lo->commit && !up->commit) {
                    // Written only where it differs, so that the row of an
                    // untouched level is not made for nothing.
                    if (up->bgCol.all != lo->bgCol.all)
                        if (SBlockPack* w = upper.seekBlockBP(col, row, false)) w->bgCol = lo->bgCol;
                    continue;
                }
                // The call stands before ok in the condition; the other way round, the first
                // failure would short-circuit and leave all later tiles stale.
                ok = updatePyramidTileVCH(upper, lower, col, row) && ok;
            }
        }
        // Done before this level becomes the lower one of the next round, so its uncommitted tiles
        // can be passed up as backgrounds.
        upper.shrinkMemory();
    }
    return ok;
}

uint64_t CMaskData::calcMemSize() const {
    uint64_t sum = 0;
    if (!hasMask()) return 0;
    for (const auto& level : FMasks) sum += level->getImageDataBytes();
    return sum;
}

bool CMaskData::makePreview(int32_t w, int32_t h, int32_t maxW, int32_t maxH) {
    if (w <= 0 || h <= 0) return false;
    int32_t pw, ph;
    // The longer side of the paper takes its limit and the other follows the aspect ratio. A paper
    // of 1000 x 2000 in a 64 x 64 box gives 32 x 64; a paper of 1 x 1000 would give a width of 0
    // and gets 1.
    if (w <= h) {
        ph = maxH;
        pw = int32_t((int64_t(w) * maxH) / h);
        if (pw < 2) pw = 1;
    } else {
        pw = maxW;
        ph = int32_t((int64_t(h) * maxW) / w);
        if (ph < 2) ph = 1;
    }
    if (!previewTC) previewTC = std::make_unique<TTC>();
    // A preview that already has the right size is kept and painted over. For a mask without an
    // image updatePreview returns early, so a newly sized preview stays at the 0 fill while a kept
    // one is not changed.
    if (!previewTC->isEnable() || previewTC->m_dwWidth != pw || previewTC->m_dwHeight != ph) {
        if (!previewTC->Resize(pw, ph)) return false;
        previewTC->PixelFill(0);
    }
    updatePreview(w, h);
    return true;
}

void CMaskData::updatePreview(int32_t w, int32_t h) {
    if (!hasMask() || !previewTC || !previewTC->isEnable()) return;
    const int32_t pw = previewTC->m_dwWidth, ph = previewTC->m_dwHeight;
    // The smallest level still at least as wide as the preview.
    int32_t level = getMipmapCount() - 1;
    // Stops as soon as the next level is no wider than the preview. With level widths 1000, 500,
    // 250 and 125 a preview 200 wide uses the 250 one. A level exactly as wide as the preview is
    // passed over for the larger one below it. If none is that small, the last level is used.
    for (int32_t l = 0; l + 1 < getMipmapCount(); ++l) {
        if (FMasks[size_t(l + 1)]->imageSize.x <= pw) {
            level = l;
            break;
        }
    }
    int32_t sw = w, sh = h;
    // The paper is halved with the same rounding as the levels, so the area read still stands for
    // the whole paper: at level 2 a paper 1001 wide becomes 501 and then 251.
    for (int32_t l = 0; l < level; ++l) {
        sw = ceilHalf(sw);
        sh = ceilHalf(sh);
    }
    FilterSmallenPart(*FMasks[size_t(level)], *previewTC, 0, 0, pw, ph, getViewX(level), getViewY(level), sw,
                      sh);
}

// ======================================================================
// CScaleMaskImage

CScaleMaskImage::CScaleMaskImage(CBlockVCH* src, CBlockVCH* dst) : srcImg(src), dstImg(dst) {
    // A missing or disabled image counts as size 0,0.
    srcSize = src && src->isEnable() ? src->imageSize : sSize{0, 0};
    dstSize = dst && dst->isEnable() ? dst->imageSize : sSize{0, 0};
}

const uint8_t* CScaleMaskImage::seekSrc(int32_t x, int32_t y) {
    const SBlockPack* p = srcImg->blockOfPixel(x, y);
    // A point that no tile covers reads as 0, that is, not selected. Reading does not commit a
    // tile in any of the cases.
    if (!p) return &kByteValues.v[0];
    return p->commit ? srcImg->tilePixel(*p, x, y) : &kByteValues.v[p->bgCol.all & 255u];
}

bool CScaleMaskImage::scaleDirect(bool /*premul*/) {
    // Only an object of exactly this class takes the direct tile route. A subclass may bring its
    // own seekSrc or seekDst, which that route need not honour, so it is answered false.
    if (typeid(*this) != typeid(CScaleMaskImage) || !srcImg || !dstImg) return false;
    scaleTiledBytes(*this, *srcImg, *dstImg);
    return true;
}

uint8_t* CScaleMaskImage::seekDst(int32_t x, int32_t y) {
    // A tile that cannot be committed takes the write into a scratch byte;
    // the warning has been shown and the caller sees the failed commit.
    thread_local uint8_t sink = 0;
    uint8_t* p = dstImg->seekPixel(x, y);
    return p ? p : &sink;
}

// ======================================================================
// CMaskMngr: list basics

CMaskMngr::CMaskMngr(TPaper* owner, const sSize& paperSize, int32_t capacity)
    : ownerObj(owner), m_paperSize(paperSize) {
    FItems.reserve(size_t(std::max(capacity, 0)));
    totalNum = 0;
    // On the empty list index 0 equals the count, so setCurIndex creates the first mask, and the
    // next call gives it caption number 1. A new list thus starts with one mask without an image,
    // and totalNum has to be 0 before that.
    setCurIndex(0);
    setDefaultCaption(0, 1);
}

CMaskMngr::~CMaskMngr() = default;

int32_t CMaskMngr::findLastIndexMaskImage() const {
    for (int32_t i = getMaxIndex(); i >= 0; --i)
        if (maskHasImage(getMask(i))) return i;
    return -1;
}

int32_t CMaskMngr::setCurIndex(int32_t i) {
    // An index one past the end asks for a new, untitled mask, as long as the limit allows it. Any
    // other index outside the list leaves the current one as it is, so the caller has to look at
    // the returned value.
    if (i == getMaskCount() && i < MASK_COUNT_LIMIT) FItems.push_back(std::make_unique<CMaskData>(i));
    if (chkIndex(i)) curIndex = i;
    return curIndex;
}

void CMaskMngr::chkCurIndex() {
    // On an empty list this gives -1, which is no valid slot.
    if (curIndex >= getMaskCount()) curIndex = getMaskCount() - 1;
}

void CMaskMngr::renumberIndex() {
    // insertAt, replaceAt, removeAt and deleteAt leave the index fields alone, so whoever changes
    // slots calls this once at the end.
    for (int32_t i = 0; i < getMaskCount(); ++i) FItems[size_t(i)]->__setIndex(i);
}

bool CMaskMngr::hasExtendSize(int32_t i, const sSize& paperSize) const {
    const CMaskData* m = getMask(i < 0 ? curIndex : i);
    if (!maskHasImage(m)) return false;
    const sSize s = m->maskTC->imageSize;
    // True when the image passes the paper on any side. With a paper 100 wide, an image 120 wide
    // does so at viewPos.x = 0 on the right (120 > 100) and at viewPos.x = 20 on the left.
    return m->viewPos.x > 0 || m->viewPos.y > 0 || s.x - m->viewPos.x > paperSize.x ||
           s.y - m->viewPos.y > paperSize.y;
}

uint64_t CMaskMngr::calcMemSize() const {
    uint64_t sum = 0;
    for (const auto& m : FItems) sum += m->calcMemSize();
    return sum;
}

int32_t CMaskMngr::resetTotalNum(int32_t n) {
    const int32_t old = totalNum;
    totalNum = n;
    // The old number is handed back so that the caller can restore it later.
    return old;
}

bool CMaskMngr::setDefaultCaption(int32_t i, int32_t increment) {
    CMaskData* m = getMask(i);
    // The counter moves only when the slot exists, so a refused call uses up no number. An
    // increment of 0 captions the slot with the current number.
    if (!m) return false;
    totalNum += increment;
    m->title = std::string(kMaskCaptionText) + std::to_string(totalNum);
    return true;
}

// ======================================================================
// CMaskMngr: slots

int32_t CMaskMngr::insertAt(int32_t i, MaskPtr&& mask) {
    // A slot always holds a mask.
    if (!mask || i < 0 || i > getMaskCount() || getMaskCount() >= MASK_COUNT_LIMIT) return -1;
    FItems.insert(FItems.begin() + i, std::move(mask));
    return i;
}

CMaskMngr::MaskPtr CMaskMngr::replaceAt(int32_t i, MaskPtr&& mask) {
    if (!mask) return nullptr;
    // An index outside the list appends the mask instead. The nullptr then means that nothing was
    // displaced, not that the call was refused.
    if (!chkIndex(i)) {
        FItems.push_back(std::move(mask));
        return nullptr;
    }
    MaskPtr old = std::move(FItems[size_t(i)]);
    FItems[size_t(i)] = std::move(mask);
    return old;
}

CMaskMngr::MaskPtr CMaskMngr::removeAt(int32_t i) {
    if (!chkIndex(i)) return nullptr;
    // The slots above move down by one; curIndex and the index fields are left for the caller to
    // bring in line, as removeMask does.
    MaskPtr m = std::move(FItems[size_t(i)]);
    FItems.erase(FItems.begin() + i);
    return m;
}

void CMaskMngr::deleteAt(int32_t i) {
    if (chkIndex(i)) FItems.erase(FItems.begin() + i);
}

void CMaskMngr::deleteAll() {
    FItems.clear();
    chkCurIndex();
}

int32_t CMaskMngr::insertMask(int32_t i) {
    if (i < 0) i = curIndex;
    // The new mask goes in front of the one at i, which moves up a slot. curIndex keeps its
    // number, so it can name a different mask afterwards.
    const int32_t pos = insertAt(i, std::make_unique<CMaskData>(i));
    if (pos < 0) return -1;
    setDefaultCaption(pos, 1);
    renumberIndex();
    return pos;
}

int32_t CMaskMngr::insertMask(int32_t i, MaskPtr&& mask) {
    if (i < 0) i = curIndex;
    const int32_t pos = insertAt(i, std::move(mask));
    renumberIndex();
    return pos;
}

bool CMaskMngr::insertMask(int32_t i, const TChannel& channel, const sSize& size, const TPoint& pos,
                           eMaskAddType addType) {
    // The mask stored at i takes part in the combination but stays in the list; the result is
    // inserted in front of it. A negative index does not stand for the current slot here: insertAt
    // refuses it.
    MaskPtr m = createMask(i, channel, size, pos, addType);
    if (!m || insertAt(i, std::move(m)) < 0) return false;
    renumberIndex();
    return true;
}

int32_t CMaskMngr::duplicateMask(int32_t i) {
    if (i < 0) i = curIndex;
    const CMaskData* src = getMask(i);
    if (!src) return -1;
    auto copy = std::make_unique<CMaskData>(*src);
    // The source had an image and the copy has none: copying failed, and the list is left
    // unchanged.
    if (src->hasMask() && !copy->hasMask()) return -1;
    const int32_t pos = insertAt(i, std::move(copy));
    renumberIndex();
    return pos;
}

int32_t CMaskMngr::moveMask(int32_t dst, int32_t src) {
    if (!chkIndex(dst) || !chkIndex(src) || dst == src) return -1;
    // dst is the slot the mask has after the move. Moving 0 to 2 in A B C D first leaves B C D and
    // then gives B C A D. The insertion cannot be refused, since the removal has just freed a
    // place and dst is at most the new count.
    insertAt(dst, removeAt(src));
    renumberIndex();
    return dst;
}

// ======================================================================
// CMaskMngr: combining

CMaskMngr::MaskPtr CMaskMngr::createMask(int32_t i, const TChannel& channel, const sSize& size,
                                         const TPoint& pos, eMaskAddType addType) {
    // Works on a new mask throughout and only reads the stored one, so a nullptr result leaves the
    // list as it was. Each mode puts the selection down first and then merges the stored mask over
    // it.
    const CMaskData* stored = getMask(i);
    const bool hasStored = maskHasImage(stored);
    // The selection on the paper, and the part of the channel that holds it.
    const sRect S{-pos.x, -pos.y, size.x - pos.x, size.y - pos.y};
    const sBox selBox{0, 0, size.x, size.y};
    sRect R{};
    if (hasStored) stored->getMaskRect(R);

    // Opened before any image is made, so that it sees the tile requests of every copy below.
    SCommitWatch watch;
    MaskPtr result;
    sSize us;
    switch (addType) {
    case matNew:
    case matAdd: {
        // Adding to a slot without an image is the same as a new selection.
        if (addType == matNew || !hasStored) {
            if (size.x <= 0 || size.y <= 0) break;
            result = std::make_unique<CMaskData>(i, size.x, size.y);
            if (!result->hasMask()) break;
            result->maskTC->copy(channel, sPos{0, 0}, selBox);
            result->viewPos = pos;
            break;
        }
        // The new image spans both rectangles. For R = 0,0..100,100 and S = 80,-20..150,50 the
        // union is 0,-20..150,100, an image of 150 x 120; the selection goes to 80,0, the stored
        // mask to 0,20, and viewPos becomes 0,20.
        sRect U = R;
        unionRect(U, S);
        if (!rectImageSize(U, us)) break;
        result = std::make_unique<CMaskData>(i, us.x, us.y);
        if (!result->hasMask()) break;
        result->maskTC->copy(channel, sPos{S.x0 - U.x0, S.y0 - U.y0}, selBox);
        result->maskTC->copyArea(*stored->maskTC, sPos{R.x0 - U.x0, R.y0 - U.y0},
                                 boxFromSize(stored->maskTC->imageSize), &maxByte);
        result->viewPos = {-U.x0, -U.y0};
        break;
    }
    case matSub: {
        // Without a stored image there is nothing to subtract from or intersect with, so this mode
        // and matAnd give nullptr.
        if (!hasStored) break;
        const sSize ms = stored->maskTC->imageSize;
        result = std::make_unique<CMaskData>(i, ms.x, ms.y);
        if (!result->hasMask()) break;
        // min(stored, 255 - selection), worked out on the new image alone so
        // that the stored mask is never changed, not even for a moment.
        result->maskTC->copy(channel, sPos{S.x0 - R.x0, S.y0 - R.y0}, selBox);
        // Where the selection does not reach, the 0 turns into 255 and the minimum keeps the
        // stored value. A stored 200 under a selection of 100 becomes min(200, 155) = 155, and
        // under 255 it becomes 0.
        result->maskTC->FilterXor(255);
        result->maskTC->copyArea(*stored->maskTC, sPos{0, 0}, boxFromSize(ms), &minByte);
        result->viewPos = stored->viewPos;
        break;
    }
    case matAnd: {
        if (!hasStored) break;
        sRect U = R;
        unionRect(U, S);
        if (!rectImageSize(U, us)) break;
        result = std::make_unique<CMaskData>(i, us.x, us.y);
        if (!result->hasMask()) break;
        result->maskTC->copy(channel, sPos{S.x0 - U.x0, S.y0 - U.y0}, selBox);
        result->maskTC->copyArea(*stored->maskTC, sPos{R.x0 - U.x0, R.y0 - U.y0},
                                 boxFromSize(stored->maskTC->imageSize), &mulByte);
        // The multiplying copy touches only the stored mask's rectangle. Outside it the selection
        // would remain as it was copied, though the stored mask selects nothing there.
        result->maskTC->fillOutside(sRect{R.x0 - U.x0, R.y0 - U.y0, R.x1 - U.x0, R.y1 - U.y0}, 0);
        result->viewPos = {-U.x0, -U.y0};
        break;
    }
    }
    if (result && (!result->hasMask() || watch.failed())) result.reset();
    if (result) {
        result->maskTC->shrinkMemory();
        result->updateMipmap();
        updatePreview(result.get());
    }
    return result;
}

void CMaskMngr::installAt(int32_t i, MaskPtr&& mask, MaskPtr& old) {
    MaskPtr prev = replaceAt(i, std::move(mask));
    if (prev)
        if (CMaskData* m = getMask(i)) m->title = prev->title;
    renumberIndex();
    old = std::move(prev);
}

bool CMaskMngr::replaceMask(int32_t i, const TChannel& channel, const sSize& size, const TPoint& pos,
                            MaskPtr& old, eMaskAddType addType) {
    MaskPtr m = createMask(i, channel, size, pos, addType);
    if (!m) return false;
    // old receives the mask from before the combination. The mask that shrinkSize replaces
    // afterwards is only an intermediate one and is dropped, so old alone is enough to go back.
    installAt(i, std::move(m), old);
    if (addType == matAdd) shrinkSize(i);
    return true;
}

bool CMaskMngr::replaceMask(int32_t i, MaskPtr& mask) {
    if (!chkIndex(i) || !mask) return false;
    // A swap, so mask then holds the previous content and a second call with it puts that back.
    // The titles travel with the masks here.
    std::swap(FItems[size_t(i)], mask);
    chkCurIndex();
    renumberIndex();
    return true;
}

bool CMaskMngr::deleteMask(int32_t i, MaskPtr& old) {
    if (!chkIndex(i)) return false;
    // The slot stays and gets a mask without an image under the same title, so the list keeps its
    // length and curIndex stays valid; removeMask takes the slot out as well.
    auto empty = std::make_unique<CMaskData>(i);
    empty->title = FItems[size_t(i)]->title;
    old = std::move(FItems[size_t(i)]);
    FItems[size_t(i)] = std::move(empty);
    return true;
}

bool CMaskMngr::removeMask(int32_t i, MaskPtr& old) {
    if (!chkIndex(i)) return false;
    old = removeAt(i);
    // Needed when the last slot was current: with three masks and curIndex 2, a removal leaves two
    // masks and curIndex becomes 1.
    chkCurIndex();
    renumberIndex();
    return true;
}

bool CMaskMngr::copyMask(int32_t dst, int32_t src, MaskPtr& old) {
    if (!chkIndex(dst) || !chkIndex(src)) return false;
    const CMaskData* s = getMask(src);
    auto copy = std::make_unique<CMaskData>(*s);
    if (s->hasMask() && !copy->hasMask()) return false;
    // The copy brings the source's title with it; bindMask, which wants to keep the target's, puts
    // it back afterwards.
    old = replaceAt(dst, std::move(copy));
    renumberIndex();
    return true;
}

bool CMaskMngr::bindMask(int32_t dst, int32_t src, MaskPtr& old, eMaskAddType addType) {
    const CMaskData* s = getMask(src);
    if (!maskHasImage(s) || !chkIndex(dst)) return false;
    const CMaskData* d = getMask(dst);
    if (addType != matNew && d->hasMask()) {
        const sSize size = s->maskTC->imageSize;
        // createMask takes a selection as a flat channel, so the source mask is unpacked into one
        // of its full size and passed on with its own view position.
        TChannel channel(size.x, size.y);
        if (!channel.isEnable()) return false;
        s->maskTC->copyTo(channel, 0, 0, false);
        MaskPtr m = createMask(dst, channel, size, s->viewPos, addType);
        if (!m) return false;
        installAt(dst, std::move(m), old);
        return true;
    }
    // From here on the target has no image or is to be overwritten. matNew and matAdd are then a
    // plain copy, while the other two modes have nothing to work on.
    if (addType != matNew && addType != matAdd) return false;
    // Taken by value, because copyMask moves the target mask out into old and puts a copy titled
    // like the source in its slot.
    const std::string title = d->title;
    if (!copyMask(dst, src, old)) return false;
    getMask(dst)->title = title;
    return true;
}

// ======================================================================
// CMaskMngr: geometry

bool CMaskMngr::getMaskRect(const CMaskData* mask, sRect& r) const {
    if (!mask) return false;
    // r is filled for any mask that is not null, even when the answer is false; false can also
    // mean that the mask has an image but reaches past the canvas.
    mask->getMaskRect(r);
    return mask->hasMask() && insideCanvas(r);
}

int32_t CMaskMngr::findMaxRect(sRect& r) const {
    int32_t n = 0;
    for (const auto& m : FItems) {
        if (!m->hasMask()) continue;
        sRect mr;
        m->getMaskRect(mr);
        // r is widened from the value the caller passed in, not reset, so it has to be set
        // beforehand.
        unionRect(r, mr);
        ++n;
    }
    return n;
}

bool CMaskMngr::makeExtendMask(const CMaskData* mask, MaskPtr& result) const {
    if (!maskHasImage(mask)) return false;
    sRect R;
    mask->getMaskRect(R);
    sRect U = R;
    // The result covers the old image and the whole paper. With a paper of 100 x 100 and a mask at
    // 50,50..150,150 it is 150 x 150, the old pixels go to 50,50 and viewPos is 0,0.
    unionRect(U, rectFromSize(m_paperSize));
    sSize us;
    if (!rectImageSize(U, us)) return false;
    SCommitWatch watch;
    auto m = std::make_unique<CMaskData>(mask->index, us.x, us.y);
    if (!m->hasMask()) return false;
    m->maskTC->copyArea(*mask->maskTC, R.x0 - U.x0, R.y0 - U.y0);
    m->maskTC->shrinkMemory();
    m->updateMipmap();
    m->viewPos = {-U.x0, -U.y0};
    m->title = mask->title;
    // Tested after the copy and the levels are done; result is assigned only on success, so the
    // caller's pointer is untouched otherwise.
    if (watch.failed()) return false;
    result = std::move(m);
    return true;
}

bool CMaskMngr::invertMask(int32_t i) {
    CMaskData* m = getMask(i);
    if (!maskHasImage(m)) return false;
    // Inverts in place and only inside the image's own rectangle; no earlier state is kept.
    m->maskTC->FilterXor(255);
    m->maskTC->shrinkMemory();
    m->updateMipmap();
    return true;
}

bool CMaskMngr::invertMaskEx(int32_t i, MaskPtr& old) {
    CMaskData* m = getMask(i);
    if (!maskHasImage(m)) return false;
    sRect R;
    m->getMaskRect(R);
    // This branch changes the mask in place and leaves old as it was passed in. Only the branch
    // below, which needs a larger image, hands a replaced mask back.
    if (insideCanvas(R)) return invertMask(i);
    MaskPtr extended;
    if (!makeExtendMask(m, extended)) return false;
    // The paper area that the old image did not cover was added as 0 and so becomes 255 here, that
    // is, selected.
    extended->maskTC->FilterXor(255);
    extended->maskTC->shrinkMemory();
    extended->updateMipmap();
    old = replaceAt(i, std::move(extended));
    renumberIndex();
    return true;
}

bool CMaskMngr::cutOutside(int32_t i, MaskPtr& old) {
    const CMaskData* m = getMask(i);
    if (!maskHasImage(m)) return false;
    sRect R;
    m->getMaskRect(R);
    // Nothing lies outside, so nothing is replaced: false here means no change, as it does for a
    // failure.
    if (insideCanvas(R)) return false;
    SCommitWatch watch;
    auto n = std::make_unique<CMaskData>(m->index, m_paperSize.x, m_paperSize.y);
    if (!n->hasMask()) return false;
    // The new image is the paper itself, so the old one goes in at its paper position, and
    // whatever falls outside is lost.
    n->maskTC->copyArea(*m->maskTC, R.x0, R.y0);
    n->maskTC->shrinkMemory();
    n->updateMipmap();
    updatePreview(n.get());
    n->title = m->title;
    if (watch.failed()) return false;
    old = replaceAt(i, std::move(n));
    renumberIndex();
    return true;
}

bool CMaskMngr::cutOutside(int32_t i) {
    MaskPtr old;
    return cutOutside(i, old);
}

bool CMaskMngr::shrinkSize(int32_t i, MaskPtr& old) {
    const CMaskData* m = getMask(i);
    if (!maskHasImage(m)) return false;
    sRect R;
    m->getMaskRect(R);
    if (insideCanvas(R)) return false;
    sRect E;
    // A blank mask has no bounds to shrink to, so it is simply brought to paper size.
    if (!m->getMaskEnbRect(E)) return cutOutside(i, old);
    const sSize es = rectSize(E);
    // At least the paper size, so the result can still reach past the paper. Paper 100 x 100,
    // image at -300,0..200,100 and selected pixels in -50,10..20,40: the pixels need 70 x 30, the
    // new image is 100 x 100, the old one is copied to -250,-10 and viewPos becomes 50,-10.
    const sSize ns{std::max(m_paperSize.x, es.x), std::max(m_paperSize.y, es.y)};
    SCommitWatch watch;
    auto n = std::make_unique<CMaskData>(m->index, ns.x, ns.y);
    if (!n->hasMask()) return false;
    n->maskTC->copyArea(*m->maskTC, R.x0 - E.x0, R.y0 - E.y0);
    n->maskTC->shrinkMemory();
    n->updateMipmap();
    n->viewPos = {-E.x0, -E.y0};
    updatePreview(n.get());
    n->title = m->title;
    if (watch.failed()) return false;
    old = replaceAt(i, std::move(n));
    renumberIndex();
    return true;
}

bool CMaskMngr::shrinkSize(int32_t i) {
    MaskPtr old;
    return shrinkSize(i, old);
}

// ======================================================================
// CMaskMngr: reading, previews

int32_t CMaskMngr::getMaskValue(int32_t x, int32_t y, int32_t level) const {
    const CMaskData* m = getActiveMask();
    return maskHasImage(m) ? m->getMaskValue(x, y, level) : 0;
}

void CMaskMngr::updatePreview(CMaskData* mask) const {
    if (mask) mask->makePreview(m_paperSize.x, m_paperSize.y, getMaskPreviewMax(), getMaskPreviewMax());
}

void CMaskMngr::updatePreviewAll() const {
    for (const auto& m : FItems) updatePreview(m.get());
}

// ======================================================================
// CMaskMngr: rescaling

CMaskMngr::MaskPtr CMaskMngr::makeResizeMask(int32_t i, const sSize& newPaperSize, int32_t method) const {
    const CMaskData* m = getMask(i);
    if (!m || (method != 1 && method != 2) || m_paperSize.x <= 0 || m_paperSize.y <= 0) return nullptr;
    // 16.16 factors, rounded half to even as every replayed scale is.
    const int64_t fx = Round((long double)newPaperSize.x / m_paperSize.x * 65536.0L);
    const int64_t fy = Round((long double)newPaperSize.y / m_paperSize.y * 65536.0L);
    // A mask without an image still has to yield one, because the callers take nullptr for a
    // failure.
    if (!m->hasMask()) {
        auto n = std::make_unique<CMaskData>(m->index);
        n->title = m->title;
        return n;
    }
    const int64_t nw = (int64_t(m->maskTC->imageSize.x) * fx) >> 16;
    const int64_t nh = (int64_t(m->maskTC->imageSize.y) * fy) >> 16;
    // The sizes are cut off, not rounded, so a mask one pixel wide at half scale comes to 0 and is
    // refused.
    if (nw <= 0 || nh <= 0 || nw > INT32_MAX || nh > INT32_MAX) return nullptr;
    SCommitWatch watch;
    auto n = std::make_unique<CMaskData>(m->index, int32_t(nw), int32_t(nh));
    if (!n->hasMask()) return nullptr;
    if (method == 1) {
        if (!FilterSmallenHQ(*m->maskTC, *n->maskTC)) return nullptr;
    } else {
        CScaleMaskImage scaler(m->maskTC, n->maskTC);
        scaler.scale(boxFromSize(m->maskTC->imageSize), boxFromSize(n->maskTC->imageSize));
        n->maskTC->shrinkMemory();
    }
    // The view position scales with the image; negative positions (a mask
    // lying right of or below the paper's origin) round down like the rest.
    n->viewPos = {int32_t((int64_t(m->viewPos.x) * fx) >> 16), int32_t((int64_t(m->viewPos.y) * fy) >> 16)};
    n->title = m->title;
    n->updateMipmap();
    // Sized from the new paper, because m_paperSize still holds the old one; that is why
    // updatePreview is not used here.
    n->makePreview(newPaperSize.x, newPaperSize.y);
    if (watch.failed()) return nullptr;
    return n;
}

bool CMaskMngr::changeResolution(const sSize& newPaperSize, int32_t method) {
    for (int32_t i = 0; i < getMaskCount(); ++i) {
        // Slots are replaced as the loop goes, so after a false result those before i already have
        // the new size. m_paperSize must keep the old size until the loop ends, since every factor
        // is divided by it. makeResizeMaskMngr builds a separate list and leaves its source alone.
        MaskPtr n = makeResizeMask(i, newPaperSize, method);
        if (!n) return false;
        FItems[size_t(i)] = std::move(n);
    }
    renumberIndex();
    return true;
}

// ======================================================================
// Unit routines

void getMaskAddTypeCaption(int32_t addType, std::string& caption) {
    switch (addType) {
    case matNew:
        caption = "選択範囲をコピー(&C)";
        break;
    case matAdd:
        caption = "選択範囲に加える(&A)";
        break;
    case matSub:
        caption = "選択範囲から取り除く(&R)";
        break;
    case matAnd:
        caption = "共通部分に置き換える(&E)";
        break;
    default:
        // An unknown type clears the text, so nothing the caller had in it is left over.
        caption.clear();
        break;
    }
}

namespace {

std::unique_ptr<CMaskMngr> makeResizeMaskMngr(const CMaskMngr& src, const sSize& newPaperSize,
                                              int32_t method) {
    TWaitCursor wait;
    auto list = std::make_unique<CMaskMngr>(src.ownerObj, newPaperSize, MASK_LIST_DEFAULT_CAPACITY);
    // The constructor has already put one mask in the list. Left there, it would end up behind the
    // copies as an extra slot.
    list->deleteAll();
    for (int32_t i = 0; i < src.getMaskCount(); ++i) {
        CMaskMngr::MaskPtr m = src.makeResizeMask(i, newPaperSize, method);
        if (!m || list->insertAt(i, std::move(m)) < 0) return nullptr;
    }
    list->renumberIndex();
    // Set only now, because deleteAll has brought curIndex to -1 and the constructor has counted
    // its own mask. With totalNum taken over, the next caption goes on from the source's
    // numbering.
    list->curIndex = src.curIndex;
    list->totalNum = src.totalNum;
    return list;
}

} // namespace

std::unique_ptr<CMaskMngr> makeResizeMaskMngrOld(const CMaskMngr& src, const sSize& newPaperSize) {
    return makeResizeMaskMngr(src, newPaperSize, 1);
}

std::unique_ptr<CMaskMngr> makeResizeMaskMngrHQ(const CMaskMngr& src, const sSize& newPaperSize) {
    return makeResizeMaskMngr(src, newPaperSize, 2);
}

// The mirror goes through the band one tile row (column) at a time, so the
// band stays small however large the mask is, and only the rows (columns) of
// r inside that tile row (column) pass through it: dst may be src itself.
bool flipMaskLR(CMaskData& dst, const CMaskData& src, TChannel& band, const sRect& r) {
    if (!dst.hasMask() || !src.hasMask() || !band.isEnable()) return false;
    const int32_t u = src.maskTC->BLOCK_UNIT;
    const int32_t rw = r.x1 - r.x0, rh = r.y1 - r.y0;
    if (rw <= 0 || rh <= 0) return false;
    // The band must be as wide as r, because a row is mirrored whole, but only as high as one tile
    // row, or as r when that is lower.
    if (band.m_dwWidth < rw || band.m_dwHeight < std::min(u, rh)) return false;
    const int32_t top = r.y0 + src.viewPos.y, bottom = r.y1 + src.viewPos.y;
    // Tile rows are counted in the source image. With 64-pixel tiles, top = 50 and bottom = 200
    // give tile rows 0 to 3, handled as 50..64, 64..128, 128..192 and 192..200.
    const int32_t first = Div(top, u), last = Div(std::max(0, bottom - 1), u);
    for (int32_t b = first; b <= last; ++b) {
        const int32_t y0 = std::max(b * u, top), y1 = std::min(b * u + u, bottom);
        if (y1 <= y0) continue;
        const int32_t h = y1 - y0;
        // Cleared on each pass, so that where r reaches past the source image the band holds 0 and
        // not rows of the pass before.
        band.fillBox(0, 0, rw, h, 0);
        src.maskTC->copyTo(band, sPos{0, 0}, sBox{r.x0 + src.viewPos.x, y0, rw, h}, false);
        band.flipLR(sRect{0, 0, rw, h});
        // The row is taken from the source image to the paper and from there into dst, since the
        // two masks may have different view positions.
        dst.maskTC->copy(band, sPos{r.x0 + dst.viewPos.x, y0 - src.viewPos.y + dst.viewPos.y},
                         sBox{0, 0, rw, h});
    }
    dst.maskTC->shrinkMemory();
    return true;
}

bool flipMaskTB(CMaskData& dst, const CMaskData& src, TChannel& band, const sRect& r) {
    if (!dst.hasMask() || !src.hasMask() || !band.isEnable()) return false;
    const int32_t u = src.maskTC->BLOCK_UNIT;
    const int32_t rw = r.x1 - r.x0, rh = r.y1 - r.y0;
    if (rw <= 0 || rh <= 0) return false;
    // The same scheme turned by 90 degrees: whole columns are mirrored, so the band needs the full
    // height of r and the width of one tile column at most.
    if (band.m_dwHeight < rh || band.m_dwWidth < std::min(u, rw)) return false;
    const int32_t left = r.x0 + src.viewPos.x, right = r.x1 + src.viewPos.x;
    const int32_t first = Div(left, u), last = Div(std::max(0, right - 1), u);
    for (int32_t b = first; b <= last; ++b) {
        const int32_t x0 = std::max(b * u, left), x1 = std::min(b * u + u, right);
        if (x1 <= x0) continue;
        const int32_t w = x1 - x0;
        band.fillBox(0, 0, w, rh, 0);
        src.maskTC->copyTo(band, sPos{0, 0}, sBox{x0, r.y0 + src.viewPos.y, w, rh}, false);
        band.flipTB(sRect{0, 0, w, rh});
        // Only the columns need converting from source to paper to dst; the rows start at r.y0,
        // which is a paper position already.
        dst.maskTC->copy(band, sPos{x0 - src.viewPos.x + dst.viewPos.x, r.y0 + dst.viewPos.y},
                         sBox{0, 0, w, rh});
    }
    dst.maskTC->shrinkMemory();
    return true;
}

bool clipToMaskRect(const CLayerData& layer, const CMaskData* mask, sRect& rect) {
    if (!layer.imageTC) return false;
    // rect is in pixels of the layer's image and is set before the mask is looked at. Without a
    // mask the whole image is the answer, and when the mask is blank or misses the layer, rect
    // still holds the whole image beside the false result.
    rect = sRect{0, 0, layer.imageTC->imageSize.x, layer.imageTC->imageSize.y};
    if (!mask || !mask->hasMask()) return true;
    sRect r{};
    if (!mask->maskTC->findRect(r)) return false;
    // Goes from mask pixels over the paper to layer pixels. With layer.viewPos.x = 20 and mask
    // viewPos.x = 5, mask column 10 is paper column 5 and layer column 25, a shift of 15.
    const int32_t dx = layer.viewPos.x - mask->viewPos.x, dy = layer.viewPos.y - mask->viewPos.y;
    r = sRect{r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy};
    if (!intersectRect(r, rect)) return false;
    rect = r;
    return true;
}

bool clipToMaskRectLocal(const CLayerData& layer, const CMaskData* mask, sRect& rect) {
    if (!clipToMaskRect(layer, mask, rect)) return false;
    // Moves the result from layer pixels to paper coordinates. On false this step is skipped, so
    // rect is then not in paper coordinates.
    rect = sRect{rect.x0 - layer.viewPos.x, rect.y0 - layer.viewPos.y, rect.x1 - layer.viewPos.x,
                 rect.y1 - layer.viewPos.y};
    return true;
}
