// Masks (stored selections) and the document's mask list.
//
// A mask is an 8-bit image (0 = not selected, 255 = fully selected) lying on
// the paper, kept as a sparse tiled image with four reduced levels for the
// document window at lower zooms, a thumbnail for the mask list view and a
// title. The current mask of the list is the active selection that painting,
// fills and filters respect.
//
// Coordinates are those of layers: viewPos is the position of the paper's
// origin inside the mask image, so the mask covers the paper rectangle
// (-viewPos, image size - viewPos) and paper point p is image point
// p + viewPos.
//
// The list combines a new selection image with a stored mask (copy, union,
// subtraction, intersection), inverts, extends, trims and rescales masks.
// Operations that take a mask out of a slot hand it to the caller (which
// gives it to an undo entry or frees it); a slot always holds a mask, a
// "deleted" mask being one without image that keeps the slot and the title.
//
// Threads: the user-interface thread owns the list and stops the merge
// before it changes a mask; reads leave the masks untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/dibSection.h"
#include "image/exUtils.h"
#include "image/scaleImage.h"
#include "image/vch.h"
#include "image/vtc.h"

class TPaper;

// ---- combine types, conversions, texts ----

// How a new selection meets the stored mask. One byte in events.
enum eMaskAddType : uint8_t {
    matNew = 0, // the selection replaces the mask
    matAdd = 1, // union (larger byte)
    matSub = 2, // the selection is taken away
    matAnd = 3, // intersection (product)
};

// What a mask made from a layer reads. One byte in events.
enum eMaskLayerConv : uint8_t {
    mlcValue = 0, // brightness times alpha
    mlcMask = 1,  // alpha
};

// The default caption is this text followed by a number.
inline constexpr const char* kMaskCaptionText = "マスク";
// What the application shows when the image of a mask cannot be made (the
// mask operations only report the failure).
inline constexpr const char* kMaskCreateFailedText = "CMaskData::createMask: exception!";

// Level 0 and four reduced levels; level n has tiles of 64 >> n pixels.
inline constexpr int32_t MASK_MIPMAP_COUNT = 5;
inline constexpr int32_t MASK_TILE_SIZE = 64;
// The capacity the document asks for when it makes its list.
inline constexpr int32_t MASK_LIST_DEFAULT_CAPACITY = 16;
// The most masks a document holds: the file header stores the count and the
// current index as signed 16-bit numbers, and a longer list could not be
// saved and read back.
inline constexpr int32_t MASK_COUNT_LIMIT = 32767;

// ---- what the mask list view tells the masks ----

// The edge length of the preview box the mask list view shows. Until the
// view sets it, the default.
inline constexpr int32_t MASK_PREVIEW_MAX_DEFAULT = 64;
int32_t getMaskPreviewMax();
// Values below 1 count as 1.
void setMaskPreviewMax(int32_t v);

// ---- the mask ----

class CMaskData final {
public:
    // A mask without image: no levels, an empty preview, the next
    // uniqueID, viewPos (0, 0).
    explicit CMaskData(int32_t index);
    // With an empty (all 0) image of w x h and its four levels. Check hasMask().
    CMaskData(int32_t index, int32_t width, int32_t height);
    // A copy with a new uniqueID: every level, the preview at its size, the
    // index, viewPos and title. When src has an image that cannot be copied
    // the copy has none (check hasMask()).
    explicit CMaskData(const CMaskData& src);
    CMaskData& operator=(const CMaskData&) = delete;
    ~CMaskData();

    // ---- images ----

    // Drops the old levels and makes empty ones of w x h; returns hasMask().
    // When memory runs out the warning is shown and the mask has no image.
    bool createMask(int32_t width, int32_t height);
    // An image of img's size; each byte := brightness (255 - brightness with
    // invert) times alpha / 255; uniform tiles released; levels rebuilt.
    bool createMaskFromValue(const CBlockVMTC& img, bool invert);
    // The same from a plain image placed at (0, 0).
    bool createMaskFromValue(const TMTC& img, bool invert);
    // The same with byte := alpha.
    bool createMaskFromLayerMask(const CBlockVMTC& img);
    bool createMaskFromLayerMask(const TMTC& img);
    // The forms the older select-from-layer event replays with: the tiled
    // forms are the current ones; the plain forms place img at pos inside
    // the new image (of img's size) instead of at (0, 0).
    bool createMaskFromValueBefore5507(const CBlockVMTC& img, bool invert) {
        return createMaskFromValue(img, invert);
    }
    bool createMaskFromLayerMaskBefore5507(const CBlockVMTC& img) { return createMaskFromLayerMask(img); }
    bool createMaskFromValueBefore5507(const TMTC& img, const TPoint& pos, bool invert);
    bool createMaskFromLayerMaskBefore5507(const TMTC& img, const TPoint& pos);

    // An enabled level-0 image exists.
    bool hasMask() const { return maskTC != nullptr && maskTC->isEnable(); }
    // The image of a level; nullptr outside the existing levels.
    CBlockVCH* getMipmapMask(int32_t level) const;
    int32_t getMipmapCount() const { return int32_t(FMasks.size()); }

    // ---- geometry (paper coordinates) ----

    // (-viewPos, image size - viewPos); empty at -viewPos without image.
    void getMaskRect(sRect& r) const;
    // The rectangle of the non-zero bytes; false when there are none.
    bool getMaskEnbRect(sRect& r) const;
    // The rectangle of the tiles that are committed or have a non-zero
    // background, limited to the image.
    bool getMaskEnbBlkRect(sRect& r) const;
    // The paper origin inside the image of a level (clamped to the existing
    // levels): viewPos divided by 2^level, the magnitude rounded up.
    int32_t getViewX(int32_t level) const;
    int32_t getViewY(int32_t level) const;
    void getViewPos(int32_t level, TPoint& pos) const;

    // ---- reading ----

    // The byte at paper point (x, y); -1 outside the image or without one.
    int32_t getMaskValue(int32_t x, int32_t y) const;
    // The byte at (x, y) of a level in that level's paper scale; 0 outside
    // the level image or for an invalid level.
    int32_t getMaskValue(int32_t x, int32_t y, int32_t level) const;
    // a (0..255) weighted by the byte at mask-image position (x, y):
    // a * m / 255 as (a * m * 32897) >> 23; 0 outside the image.
    uint32_t effectMask(int32_t x, int32_t y, uint32_t a) const;
    // The same without the bounds test: the mask has an image and (x, y)
    // lies in it.
    uint32_t effectMaskNC(int32_t x, int32_t y, uint32_t a) const {
        return (a * maskTC->getColor(x, y) * 32897u) >> 23;
    }

    // ---- applying ----

    // dst's alpha := the mask byte where the mask overlaps dst, its origin
    // lying at paper position pos, and 0 everywhere else. A mask without
    // image restricts nothing: dst is left alone and the result is true.
    // Otherwise whether any overlap existed.
    bool copyTo(CBlockVMTC& dst, const TPoint& pos) const;
    // img placed at the paper origin: alpha := alpha * mask / 255 where the
    // mask overlaps it; pixels outside the mask keep their alpha. True
    // without image; otherwise whether any overlap existed.
    bool effectTo(TMTC& img) const;

    // ---- levels, memory, preview ----

    // Rebuilds levels 1..4 from level 0 tile by tile: an uncommitted tile
    // hands its background up, a committed one is halved into the tile
    // above (any set byte leaves a trace). False when a tile could not be
    // committed.
    bool updateMipmap();
    // Committed bytes of all levels; 0 without image.
    uint64_t calcMemSize() const;
    // Fits the preview to a w x h paper within maxW x maxH (a side below 2
    // becomes 1); an already fitting preview is neither resized nor
    // cleared, another one is resized and filled with 0. On success the
    // preview is redrawn. False for an empty paper or when memory runs out.
    bool makePreview(int32_t w, int32_t h, int32_t maxW, int32_t maxH);
    bool makePreview(int32_t w, int32_t h) {
        return makePreview(w, h, getMaskPreviewMax(), getMaskPreviewMax());
    }
    // Redraws the preview of a w x h paper from the first level whose
    // successor is not wider than the preview, by area reduction.
    void updatePreview(int32_t w, int32_t h);

    void __setUniqueID(int32_t id) { uniqueID = id; }
    void __setIndex(int32_t i) { index = i; }

    // ---- fields ----

    int32_t index = 0;
    int32_t uniqueID = 0;
    // Level 0, also FMasks[0]; nullptr without image.
    CBlockVCH* maskTC = nullptr;
    // Levels 0..4; empty without image.
    std::vector<std::unique_ptr<CBlockVCH>> FMasks;
    std::unique_ptr<TTC> previewTC;
    std::string title; // UTF-8
    TPoint viewPos{0, 0};

private:
    void dropLevels();
    // Levels 1..4 made empty for the current level 0.
    bool makeUpperLevels();
};

// The process-wide mask counter: the uniqueID the next mask will take.
int32_t maskUniqueIDCounter();

// The mask has an enabled image (false for nullptr).
inline bool maskHasImage(const CMaskData* m) {
    return m != nullptr && m->hasMask();
}

// ---- resampling of mask images ----

// The area resampler between two tiled mask images; sizes are taken from the
// images. Source tiles are read without being committed.
class CScaleMaskImage : public CScaleImage8 {
public:
    CScaleMaskImage(CBlockVCH* src, CBlockVCH* dst);

    const uint8_t* seekSrc(int32_t x, int32_t y) override;
    uint8_t* seekDst(int32_t x, int32_t y) override;

    CBlockVCH* srcImg = nullptr;
    CBlockVCH* dstImg = nullptr;

protected:
    bool scaleDirect(bool premul) override;
};

// ---- the mask list ----

class CMaskMngr {
public:
    using MaskPtr = std::unique_ptr<CMaskData>;

    // ownerObj := owner (not owned; may be nullptr); the paper size is the
    // one the owner gives (setPaperSize when it changes). The list starts
    // with one empty mask captioned with the default caption 1, current.
    CMaskMngr(TPaper* owner, const sSize& paperSize, int32_t capacity = MASK_LIST_DEFAULT_CAPACITY);
    ~CMaskMngr();
    CMaskMngr(const CMaskMngr&) = delete;
    CMaskMngr& operator=(const CMaskMngr&) = delete;

    void setPaperSize(const sSize& size) { m_paperSize = size; }
    const sSize& paperSize() const { return m_paperSize; }

    // ---- counting, lookup, current mask ----

    int32_t getMaskCount() const { return int32_t(FItems.size()); }
    int32_t getMaxIndex() const { return getMaskCount() - 1; }
    bool chkIndex(int32_t i) const { return i >= 0 && i < getMaskCount(); }
    // nullptr for an invalid index.
    CMaskData* getMask(int32_t i) const { return chkIndex(i) ? FItems[size_t(i)].get() : nullptr; }
    CMaskData* getActiveMask() const { return getMask(curIndex); }
    bool hasMask(int32_t i) const { return getMask(i) != nullptr; }
    bool hasActiveMask() const { return hasMask(curIndex); }
    bool hasMask() const { return !FItems.empty(); }
    // The highest index whose mask has an image, -1 when none.
    int32_t findLastIndexMaskImage() const;
    // i = count appends an empty mask first; a valid i becomes current.
    // Returns the current index.
    int32_t setCurIndex(int32_t i);
    // curIndex := count - 1 when it is not below count.
    void chkCurIndex();
    // Every mask's index := its position.
    void renumberIndex();
    // Mask i (the current one for i < 0) has an image reaching beyond a
    // paper of paperSize.
    bool hasExtendSize(int32_t i, const sSize& paperSize) const;
    uint64_t calcMemSize() const;
    // Sets the caption counter; returns the old value.
    int32_t resetTotalNum(int32_t n);
    // For an existing mask: the counter grows by increment and the mask is
    // titled with the caption text and the counter.
    bool setDefaultCaption(int32_t i, int32_t increment);

    // ---- slots ----
    //
    // Forms that take a mask take it by rvalue reference and move from it
    // only when it went into the list: on failure the caller still holds it.
    // These do not renumber.

    // At a valid i, appended for i = count, else -1 (also when the list
    // already holds MASK_COUNT_LIMIT masks); returns the position.
    int32_t insertAt(int32_t i, MaskPtr&& mask);
    // mask takes a valid slot i and the old mask comes back; for an invalid
    // i it is appended and nullptr comes back.
    MaskPtr replaceAt(int32_t i, MaskPtr&& mask);
    // Takes the mask out; nullptr for an invalid index.
    MaskPtr removeAt(int32_t i);
    // Frees the mask and drops the slot.
    void deleteAt(int32_t i);
    // Frees every mask, then chkCurIndex.
    void deleteAll();

    // ---- inserting, moving, exchanging (these renumber) ----

    // An empty mask with the next default caption at i (current for i < 0);
    // returns the position, -1 when i is beyond the end.
    int32_t insertMask(int32_t i);
    // A given mask at i (current for i < 0).
    int32_t insertMask(int32_t i, MaskPtr&& mask);
    // createMask(i, ...) inserted at i; false when it cannot be made or
    // inserted (the new mask is then freed).
    bool insertMask(int32_t i, const TChannel& channel, const sSize& size, const TPoint& pos,
                    eMaskAddType addType);
    // A copy of mask i (current for i < 0) inserted at i, so the copy stands
    // below its source; returns its position, -1 on failure.
    int32_t duplicateMask(int32_t i);
    // The mask at src taken out and inserted at dst; returns dst, -1 unless
    // both are valid and different.
    int32_t moveMask(int32_t dst, int32_t src);

    // ---- combining ----

    // The mask that results from a selection channel (of size, the paper
    // origin at pos inside it) meeting the mask at i under addType; levels
    // and preview made. nullptr when it cannot be made, when matSub or
    // matAnd find no stored image, or for another type. The list is not
    // changed.
    MaskPtr createMask(int32_t i, const TChannel& channel, const sSize& size, const TPoint& pos,
                       eMaskAddType addType);
    // createMask, then the result takes slot i and the old mask's title; the
    // old mask comes back in old. matAdd results are trimmed afterwards
    // (shrinkSize(i)).
    bool replaceMask(int32_t i, const TChannel& channel, const sSize& size, const TPoint& pos, MaskPtr& old,
                     eMaskAddType addType);
    // Exchanges the mask at a valid i with mask.
    bool replaceMask(int32_t i, MaskPtr& mask);
    // A valid slot gets an empty mask with the old title; the old mask
    // comes back.
    bool deleteMask(int32_t i, MaskPtr& old);
    // Takes the mask out of the list.
    bool removeMask(int32_t i, MaskPtr& old);
    // Slot dst gets a copy of mask src; the mask that was there comes back.
    bool copyMask(int32_t dst, int32_t src, MaskPtr& old);
    // Combines mask src into mask dst under addType (a copy for matNew and
    // for matAdd onto a mask without image; matSub and matAnd need one).
    // dst keeps its title; the old dst comes back.
    bool bindMask(int32_t dst, int32_t src, MaskPtr& old, eMaskAddType addType);

    // ---- geometry ----

    // The mask's paper rectangle; true only when it has an image and the
    // rectangle lies inside the paper.
    bool getMaskRect(const CMaskData* mask, sRect& r) const;
    // Grows r over the rectangle of every mask with an image (r is not
    // cleared first); returns their number.
    int32_t findMaxRect(sRect& r) const;
    // A mask covering both the mask's rectangle and the paper, holding the
    // old image at its place; levels rebuilt, title kept.
    bool makeExtendMask(const CMaskData* mask, MaskPtr& result) const;
    // 255 - b over level 0 of mask i, levels rebuilt. False for an invalid
    // index or a mask without image.
    bool invertMask(int32_t i);
    // invertMask when the mask lies inside the paper; otherwise the mask is
    // first extended over the paper and replaces slot i (old comes back).
    bool invertMaskEx(int32_t i, MaskPtr& old);
    // For a mask reaching beyond the paper: a paper-sized mask holding the
    // part on the paper replaces it. False for a mask inside the paper.
    bool cutOutside(int32_t i, MaskPtr& old);
    bool cutOutside(int32_t i);
    // For a mask reaching beyond the paper: a mask just large enough for
    // its non-zero bytes (at least the paper size) replaces it; a mask with
    // no non-zero byte is cut to the paper.
    bool shrinkSize(int32_t i, MaskPtr& old);
    bool shrinkSize(int32_t i);

    // ---- reading, previews ----

    // The current mask's getMaskValue at a level; 0 without image.
    int32_t getMaskValue(int32_t x, int32_t y, int32_t level) const;
    void updatePreview(CMaskData* mask) const;
    void updatePreview() const { updatePreview(getActiveMask()); }
    void updatePreviewAll() const;

    // ---- rescaling for a new paper size ----

    // A rescaled copy of mask i: method 1 area-reduces with 4 x 4 samples,
    // method 2 resamples by area. nullptr for an invalid index, another
    // method or when memory runs out.
    MaskPtr makeResizeMask(int32_t i, const sSize& newPaperSize, int32_t method) const;
    MaskPtr makeResizeMaskOld(int32_t i, const sSize& newPaperSize) const {
        return makeResizeMask(i, newPaperSize, 1);
    }
    MaskPtr makeResizeMaskHQ(int32_t i, const sSize& newPaperSize) const {
        return makeResizeMask(i, newPaperSize, 2);
    }
    // Every mask replaced by its rescaled copy; stops with false at the first
    // failure. The paper size stays for the owner to set.
    bool changeResolutionOld(const sSize& newPaperSize) { return changeResolution(newPaperSize, 1); }
    bool changeResolutionHQ(const sSize& newPaperSize) { return changeResolution(newPaperSize, 2); }

    // ---- fields ----

    TPaper* ownerObj = nullptr;
    int32_t curIndex = -1;
    // Counter behind the default captions.
    int32_t totalNum = 0;

private:
    bool changeResolution(const sSize& newPaperSize, int32_t method);
    // Puts a freshly built mask into slot i with the old title and hands
    // the old mask back.
    void installAt(int32_t i, MaskPtr&& mask, MaskPtr& old);
    bool insideCanvas(const sRect& r) const {
        return r.x0 >= 0 && r.y0 >= 0 && r.x1 <= m_paperSize.x && r.y1 <= m_paperSize.y;
    }

    std::vector<MaskPtr> FItems;
    sSize m_paperSize{0, 0};
};

// ---- unit routines ----

// The menu caption of a combine type; an empty text for any other value.
void getMaskAddTypeCaption(int32_t addType, std::string& caption);

// A new list (same owner, capacity 16, the new paper size) holding rescaled
// copies of all masks at their indexes, the same current index and caption
// counter; the wait cursor is shown meanwhile. nullptr when a mask cannot be
// rescaled.
std::unique_ptr<CMaskMngr> makeResizeMaskMngrOld(const CMaskMngr& src, const sSize& newPaperSize);
std::unique_ptr<CMaskMngr> makeResizeMaskMngrHQ(const CMaskMngr& src, const sSize& newPaperSize);

// Mirror the part of src inside paper rectangle r into dst (masks of the same
// geometry, possibly the same mask), a band of one tile row (column) at a
// time through the caller's band channel, at least r wide (high) and one
// tile high (wide). False when a mask has no image or the band is too small.
bool flipMaskLR(CMaskData& dst, const CMaskData& src, TChannel& band, const sRect& r);
bool flipMaskTB(CMaskData& dst, const CMaskData& src, TChannel& band, const sRect& r);

// ---- the operation rectangle ----

class CLayerData;

// The layer image's rectangle, cut to the selection's bounding box when the
// mask has one (layer image coordinates); false when nothing selected lies
// in the layer.
bool clipToMaskRect(const CLayerData& layer, const CMaskData* mask, sRect& rect);
// The same in paper coordinates.
bool clipToMaskRectLocal(const CLayerData& layer, const CMaskData* mask, sRect& rect);
