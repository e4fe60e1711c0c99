// The flow image: the document's working copy of one layer while a stroke
// or a fill is in progress.
//
// The brush engine draws into a plain image holding the layer's pixels (and
// into an 8-bit coverage channel, the flow alpha) instead of into the
// layer's sparse tiles; four smaller copies follow the merged-image pyramid,
// so the document window can show the stroke at every zoom before it is
// written back. The merge shows the flow image in place of its layer while
// the document says so.
//
// The image is in layer coordinates: pixel (x, y) is pixel (x, y) of the
// bound layer's level-0 tiled image. It is sized in whole tiles and only
// grows (unless told to shrink), so binding another layer of the same
// document normally costs only the copy. Beyond the layer's image every
// level reads FLOW_BEYOND_LAYER once the layer is loaded.
//
// Threads: written by the user-interface thread; the merge thread reads the
// cache images while the user-interface thread has stopped changing them.
// A thread of the flow image's own makes the coverage's pages after a load
// (see makeCoverageAhead); it changes no byte.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <thread>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "image/vtc.h"

class TPaper;
class TFillMappedTC;

// What the working image holds.
enum eFlowImageType : uint8_t {
    fitEmpty = 0,       // nothing bound
    fitActiveLayer = 1, // a copy of layer m_layerIdx
    fitVramCache = 2,   // reserved: nothing sets it
};

inline constexpr int32_t FLOW_MIPMAP_COUNT = 5;
// What the images read beyond the bound layer's image (and everywhere while
// nothing is bound): clear white, as new memory of the cache reads.
inline constexpr uint32_t FLOW_BEYOND_LAYER = 0x00FFFFFFu;

class TFlowImage {
public:
    // Empty images, no layer bound.
    explicit TFlowImage(TPaper* Paper);
    ~TFlowImage();
    TFlowImage(const TFlowImage&) = delete;
    TFlowImage& operator=(const TFlowImage&) = delete;

    // Binds the flow image to layer idx, whose level-0 tiled image is blk:
    // grows the images to cover blk's whole tile grid and reloads them from
    // the layer's five levels (with a cleared flow alpha) when they grew,
    // when force is set, when another layer was bound or when nothing is
    // loaded. True when the images were (re)loaded. In every case viewPos
    // and viewSize follow the layer and the paper, and the document's active
    // stroke is pointed at idx. False, with nothing loaded, when an image
    // cannot be grown.
    bool SetFlow(int32_t idx, CBlockVMTC* blk, bool force);
    // Fits the size to the document's largest layer, rounded up to whole
    // tiles; without shrink it never gets smaller. When the size changes the
    // images are cleared and nothing is bound any more. True when it changed.
    bool changeSize(bool shrink);
    // The pixels of level 0 in box (layer coordinates) that lie beyond a
    // layer image of layerSize := FLOW_BEYOND_LAYER. A stroke's dabs reach
    // past the layer's edges into the working image; taken away when the
    // stroke ends, they cannot be picked up by a later stroke that a replay
    // of the drawing would draw without them.
    void clearBeyondLayer(const sBox& box, const sSize& layerSize);
    // Every coverage byte := 0.
    void clearAlpha();
    // Waits until the coverage's pages made ahead after a load are made;
    // at once when none are being made.
    void waitCoverageMade();
    // Cache level 0..4 (clamped); level 0 is m_image.
    TMTC* getMipmapImage(int32_t level) const;
    // Rebuilds cache levels 1..4 over a rectangle of level-0 coordinates,
    // widened to whole tiles: the whole active layer, a box, or a rectangle
    // (nothing for nullptr).
    void updateMipmap();
    void updateMipmap(int32_t AX, int32_t AY, int32_t AW, int32_t AH);
    void updateMipmap(const sRect* ARect);
    // Notes a rectangle of level 0 whose cache levels are rebuilt later, by
    // flushMipmap: a stroke's steps overlap many times over, and while it
    // runs only the level in view is merged.
    void deferMipmap(const sRect& r);
    // Rebuilds what deferMipmap noted; nothing when nothing is waiting.
    void flushMipmap();
    // A render reads the full-size level alone: its merges of the smaller
    // ones wait until no stroke runs, and then read the layers. There the
    // levels above 0 are not made at all; whoever reads one while a stroke
    // runs calls this first, which makes them from the bound layer and the
    // strokes' waiting rectangle. Nothing when they are there. False when
    // they cannot be made.
    bool makeUpperLevels();
    // Whether levels 1..4 are left out (a render) and hold nothing.
    bool upperLevelsLeftOut() const { return m_upperLeftOut; }
    // Bytes of pixel memory the five images and the coverage hold of their
    // own: the pages written since they were last loaded or cleared.
    int64_t heldBytes() const;
    // viewPos in pixels of a level (clamped to 0..4), its magnitude rounded up.
    int32_t GetMipmapOriginX(int32_t AIndex) const;
    int32_t GetMipmapOriginY(int32_t AIndex) const;

    TPaper* m_paper = nullptr; // the owning document, not owned
    TMTC* m_image = nullptr;   // the working image, item 0 of m_mipmapCache
    std::unique_ptr<TChannel> m_alpha;
    int32_t m_layerIdx = -1;
    eFlowImageType m_imageType = fitEmpty;
    std::array<std::unique_ptr<TMTC>, FLOW_MIPMAP_COUNT> m_mipmapCache;
    TPoint viewPos{0, 0};              // the bound layer's viewPos
    sSize viewSize{0, 0};              // the paper size when it was bound
    sRect m_mipmapPending{0, 0, 0, 0}; // level 0 whose cache levels wait, empty when none
    // Lent to a fill on another layer (see TPaper's bucket fill): the layer
    // the images hold whole but where the fill wrote, -1 when not lent.
    // Bound to m_layerIdx meanwhile without a load, since the fill reads
    // none of the layer's pixels from here and writes only the rectangle
    // m_lentTouched (level 0, layer coordinates), which alone is loaded
    // again from the lending layer when the flow goes back to it. A load
    // (SetFlow, changeSize) ends the lend.
    int32_t m_lentFrom = -1;
    sRect m_lentTouched{0, 0, 0, 0};

private:
    bool m_upperLeftOut = false;
    // Makes the coverage's pages after a load; joined before the coverage
    // is cleared, resized or freed.
    std::thread m_coverageMaker;
    // Starts making every page of the coverage on m_coverageMaker, where
    // the paper is not too large for it and no render runs.
    void makeCoverageAhead();
    // The five cache images to w x h, each further level half the one below
    // (rounded up). False at the first that fails.
    bool resizeCache(int32_t w, int32_t h);
    // Level 0 and levels 1..4 of layer idx into the cache.
    void loadFromLayer(int32_t idx, const CBlockVMTC& blk);
    TFillMappedTC& level(int32_t l) const;
    // The tile edge of the active layer (32 without one).
    int32_t activeTileSize() const;
};
