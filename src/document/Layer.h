// The layer record: one entry of a document's flat layer list.
//
// The same record serves four kinds of entry: a raster layer, a text layer,
// and the two markers that open and close a layer set. A raster layer owns
// its tiled image with four reduced copies (the mipmap pyramid the document
// window shows at lower zooms), a small preview for the layer list, and its
// attributes. A text layer also owns its styled text and five rendered text
// images. The record is passive: the layer list and the document operations
// decide; the record stores, resizes, copies and derives.
//
// Coordinates: a layer image may be larger than the paper. viewPos is the
// position of the paper's origin inside the layer image, so paper point p is
// image point p + viewPos. A text layer lies on the paper at its text box.
//
// Threads: the merge thread reads layers (images, mode, opacity, dither)
// while the user-interface thread works; the user-interface thread stops the
// merge before it changes a layer. Nothing here keeps hidden state that a
// read would change, except that the dissolve composites set up the calling
// thread's own dissolve put.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/exUtils.h"
#include "image/layerModes.h"
#include "image/vch.h"
#include "image/vtc.h"
#include "image/vtcComposite.h"
#include "platform/ScopedInstall.h"
#include "text/fontUty.h"
#include "text/layerTextEngine.h"

class CUndoMngr;
struct SUndoResult;

// ---- kinds, sheet colours, tables ----

// Stored in documents and events as one byte.
enum eLayerType : uint8_t {
    ltRaster = 0,
    ltText = 1,
    ltSetBegin = 2,
    ltSetEnd = 3,
    ltMax = 4, // the number of kinds, never stored in a layer
};

// The tint of the layer's row in the layer list. One byte in documents.
enum TLayerSheetColor : uint8_t {
    lscNone = 0,
    lscRed = 1,
    lscOrange = 2,
    lscYellow = 3,
    lscGreen = 4,
    lscBlue = 5,
    lscViolet = 6,
    lscGray = 7,
    lscCustomRGB = 8,
};
struct TLayerSheetColorInfo {
    TLayerSheetColor SheetColor = lscNone;
    uint32_t CustomSheetColor = 0; // used with lscCustomRGB
    bool operator==(const TLayerSheetColorInfo&) const = default;
};

// The undo and redo limits of a layer's own history (the oldest documents).
inline constexpr int32_t LAYER_UNDO_LIMIT = 8;

// Levels of a layer's image pyramid: level n has tiles of 32 >> n pixels.
inline constexpr int32_t LAYER_MIPMAP_COUNT = 5;
// The deepest nesting of layer sets. The document header stores the group
// level in one byte, and group levels index per-level tables.
inline constexpr int32_t LAYER_GROUP_LEVEL_MAX = 250;

// Scale of each mipmap level: {1, 1}, {1, 2}, {1, 4}, {1, 8}, {1, 16}.
extern const TFraction LayerMipmapScale[LAYER_MIPMAP_COUNT];
// Whether a kind of entry can be painted on: raster layers only.
extern const bool LayerTypeDrawable[ltMax + 1];

// ---- what the layer list view tells the records ----

// The edge length of the preview box the layer list view shows. Records fit
// their previews into it (when they size a preview, when a layer is copied,
// when the list is made). The list view sets it; until then the default.
inline constexpr int32_t LAYER_PREVIEW_MAX_DEFAULT = 64;
int32_t getLayerPreviewMax();
// Values below 1 count as 1.
void setLayerPreviewMax(int32_t v);

// ---- the text a text layer carries ----
//
// The characters with their font, style, metrics and outlines (text/fontUty.h).
// Laying the text out and rendering glyphs is the text engine's work, which
// the layer reaches through ILayerTextEngine (text/layerTextEngine.h).

// The five rendered text images, levels 0..4.
using TLayerTextImages = std::array<std::unique_ptr<TMTC>, LAYER_MIPMAP_COUNT>;

// What a text edit or move of a text layer changes, kept by its undo entry
// and exchanged with the layer on undo and redo.
struct STextLayerState {
    std::unique_ptr<TFontList> list;          // the characters (none for a move)
    std::unique_ptr<TLayerTextImages> images; // the rendered text (none for a move)
    TPoint dstPos{0, 0};
    sBox box{0, 0, 0, 0};
    uint64_t calcMemSize() const;
};

// ---- the record ----

// The dither seed of a record nobody has given one. Never the clock: a
// replay must dissolve exactly as the recording did. A document gives each
// layer it adds a seed of its own (CLayerMngr::newDitherSeed); replacements
// and copies keep the seed of the layer they stand for.
inline constexpr uint32_t kLayerDitherSeed = 0;

class CLayerData {
public:
    // A record without images: index as given, the next uniqueID, hidden,
    // opaque, mode 0 (multiply), group level 0, dither off at density 255
    // with the generator at kLayerDitherSeed, expanded, no set partner.
    // With withUndo the layer keeps its own pixel history (limits
    // LAYER_UNDO_LIMIT each), as the oldest documents did; documents with
    // a document-wide history free it again.
    CLayerData(int32_t index, bool withUndo);
    ~CLayerData();
    CLayerData(const CLayerData&) = delete;
    CLayerData& operator=(const CLayerData&) = delete;

    // ---- creation ----

    // Drops any previous content, then builds level 0 (32-pixel tiles)
    // filled with the mode's neutral colour at alpha 0, the four reduced
    // levels, the preview and five empty text images; the layer becomes
    // visible, unlocked and opaque. False (and no images) when an image
    // cannot be made.
    bool createLayer(int32_t width, int32_t height, TLayerMode mode, eLayerType layerType);
    // createLayer with src's level-0 size, mode and kind, then copy(src).
    bool createLayer(const CLayerData& src);
    // Hidden (the set partner too), images, preview and text dropped, and
    // the own history emptied (it described those pixels).
    void destroyLayer();

    // ---- properties ----
    //
    // The setters of Visible, Mode, Opacity and MaskProtected pass the value
    // on to the set partner, so the two markers of a set always agree.

    bool Visible() const { return FVisible; }
    void setVisible(bool v);
    bool ParentVisible() const { return FParentVisible; }
    void setParentVisible(bool v) { FParentVisible = v; }
    TLayerMode Mode() const { return FLayerMode; }
    void setMode(TLayerMode m);
    uint8_t Opacity() const { return FOpacity; }
    void setOpacity(uint8_t o);
    bool MaskProtected() const { return FLockTransparent; }
    void setMaskProtected(bool v);
    eLayerType LayerType() const { return FLayerType; }
    // A kind other than text drops the text data; text creates the text
    // images when missing. Nothing when the kind does not change.
    void setLayerType(eLayerType t);

    // The record's blend attributes as the composites take them.
    SLayerBlendAttr blendAttr() const;

    // ---- identity ----

    // Takes over another layer's identity (a merged or rebuilt layer
    // replacing it).
    void __setUniqueID(int32_t id) { uniqueID = id; }
    // The list's renumbering.
    void __setIndex(int32_t i) { index = i; }
    // The layer keeps its own history (same as hasUndo).
    bool wantsOwnUndo() const { return hasUndo(); }

    // ---- geometry ----

    // (-viewPos, level-0 size - viewPos): the layer's rectangle on the paper.
    void getLayerRect(sRect& r) const;
    // Level 0 is wider or taller than the paper it was made for.
    bool hasExtendSize() const;
    // viewPos.x lies in 0 .. image width - viewSize.x, y likewise; with
    // clamp each coordinate is clamped into its range (the upper bound wins
    // when the range is empty).
    bool checkViewPos(bool clamp);
    // Moves the layer by +delta on the paper, redraws the preview; returns
    // checkViewPos(false).
    bool moveParallel(const TPoint& delta);
    // The paper's origin inside the image of a level (clamped to 0..4):
    // viewPos (for a text layer minus the text box position) divided by
    // 2^level, the magnitude rounded up.
    int32_t GetMipmapOriginX(int32_t level) const;
    int32_t GetMipmapOriginY(int32_t level) const;
    void GetMipmapOriginPos(int32_t level, TPoint& pos) const;
    // Level clamped to 0..4; nullptr before createLayer.
    CBlockVMTC* getMipmapImage(int32_t level) const;
    // Level clamped to 0..4; nullptr without text images.
    TMTC* getTextImage(int32_t level) const;
    // Level 0 to w x h, levels 1..4 each half the one below (rounded up).
    // Pixels are not kept.
    bool Resize(int32_t w, int32_t h);
    // img becomes level 0; the old level 0 is handed back. Levels 1..4 are
    // resized by halving; their pixels are not rebuilt.
    std::unique_ptr<CBlockVMTC> replaceImage(std::unique_ptr<CBlockVMTC> img);
    // A new raster layer of the given size and this mode (same index, an
    // own history when this one has one), its view moved by offset, holding
    // this level 0 at offset. Attributes are not copied. nullptr when it
    // cannot be made.
    std::unique_ptr<CLayerData> createResizeLayer(const sSize& size, const TPoint& offset) const;

    // ---- attributes ----

    // Everything but the view, images, index, identity and set partner;
    // with withText also the text of a text layer.
    void copyAttr(const CLayerData& src, bool withText);
    // copyAttr with text, the view, then the pixels: the five levels of a
    // raster layer tile for tile, the five text images of a text layer, and
    // the preview. A layer with its own history then holds a copy of src's
    // history (an empty one when src keeps none): its earlier steps no
    // longer describe these pixels. A layer without one does not get one.
    // False when a level cannot be copied; the history copy does not count.
    bool copy(const CLayerData& src);
    // groupLevel := v clamped to 0..LAYER_GROUP_LEVEL_MAX; returns it.
    int32_t setGroupLevel(int32_t v);
    int32_t addGroupLevel(int32_t d) { return setGroupLevel(groupLevel + d); }
    void setLinkIndex(int32_t i) { linkIndex = i; }
    void unlink() { linkIndex = 0; }
    void ChangeExpand() { FIsExpand = !FIsExpand; }
    bool isDrawable() const { return LayerTypeDrawable[FLayerType <= ltMax ? FLayerType : ltMax]; }
    // Not passed to the set partner.
    void SetSheetColor(TLayerSheetColor color, uint32_t custom);
    // The dither generator restarted from seed over 0..255.
    void setDitherState(uint32_t seed);

    // ---- preview ----

    // Fits the preview into maxW x maxH keeping the paper's shape, clears it
    // to transparent white; returns the result of the resize.
    bool resizePreview(int32_t maxW, int32_t maxH);
    bool resizePreview() { return resizePreview(getLayerPreviewMax(), getLayerPreviewMax()); }
    // The neutral colour of the mode, alpha 0 when transparent, else 255.
    void initPreview(bool transparent);
    // Redraws the preview from the smallest mipmap level that fits it.
    void updatePreview();

    // ---- pixels ----

    // Alpha of every pixel of all five levels := a.
    void fillAlpha(uint8_t a);
    // Inverts the alpha of level 0; the reduced levels are left to the caller.
    void notAlpha();
    // box of src into level 0 at pos (opacity alpha), then the pyramid over
    // the written box.
    bool bltFrom(const TMTC& src, const sPos& pos, const sBox& box, uint32_t alpha);
    // put over the image of a level: put(pixel, source, mul255(source alpha, opacity)).
    bool bltFromEx(int32_t level, const TMTC& src, const sPos& pos, const sBox& box, uint32_t opacity,
                   const SPixelOp& put);
    // Level 0 into dst at (0, 0) exactly; or a box of it at the box's place.
    void copyTo(TMTC& dst) const;
    void copyTo(TMTC& dst, const sBox& box) const;
    // Committed tile bytes of the five levels plus the preview's bytes.
    uint64_t calcMemSize() const;

    // ---- own history (the oldest documents) ----
    //
    // Used only while the document keeps no document-wide history. Entries
    // hold the tiles of level 0 that a step is about to change; undo writes
    // them back and keeps the present tiles for redo. Every operation is
    // false without an own history.

    bool hasUndo() const { return undoMngr != nullptr; }
    bool canUndo() const;
    bool canRedo() const;
    // Empties the history; the history itself stays.
    void disposeUndo();
    // Frees the history: from now on the layer keeps none.
    void freeUndo();
    // Committed bytes the history holds; 0 without one.
    uint64_t calcUndoMemSize() const;
    // Keeps the whole of level 0, or box of it (clipped to the image and
    // widened to whole 32-pixel tiles), as the newest undo step; a new step
    // drops the redo steps. A push that ran out of memory says so
    // (udStatus::noMemory) and shows nothing.
    SUndoResult pushImageAll();
    SUndoResult pushImagePart(const sBox& box);
    // Writes the newest undo (redo) step back into level 0 and keeps the
    // pixels it replaces as a redo (undo) step. box receives the restored
    // box in level-0 coordinates; the reduced levels and the preview are
    // rebuilt over it, and when dst is given the restored box of level 0 is
    // copied into it at the same place. False when there is no step.
    bool doUndo(TMTC* dst, sBox& box);
    bool doRedo(TMTC* dst, sBox& box);

    // ---- text layers ----

    // Frees the second text list; without keepText also the text, the text
    // images, the text position and box.
    void initTextParam(bool keepText);
    bool isTextLayer() const { return FLayerType == ltText; }
    // The kind becomes text or raster; no text data is made or dropped.
    void setTextLayer(bool b) { FLayerType = b ? ltText : ltRaster; }
    // Five empty text images when there are none.
    void makeTextImages();
    // Installs other text images and hands back the old ones.
    std::unique_ptr<TLayerTextImages> replaceTextImages(std::unique_ptr<TLayerTextImages> list);
    void moveText(int32_t dx, int32_t dy);
    // For a text layer with characters: optionally scales the fonts,
    // renders the glyphs again, moves the text position by (sx, sy), lays
    // the text out anew into freshly sized text images and rebuilds their
    // pyramid. False when the text engine failed a step (the steps are all
    // taken regardless; what the engine could not give stays empty).
    bool resizeText(bool spacing, bool scaleFonts, float sx, float sy);
    // The five text images sized for the text box (level 0 rounded up to
    // 16 pixels, each further level half the one below), cleared, and the
    // text drawn into them from its position. False when the text engine
    // failed to draw.
    bool drawTextIntoBox();
    // Each text level n (1..4) := the alpha-weighted 2 x 2 average of level n - 1.
    void updateTextImageMipmap();
    // Both text layers: the five text images take src's sizes and pixels.
    void copyTextImage(const CLayerData& src);
    // Every character's colour := its complement, opaque; text redrawn.
    // False when the text engine failed.
    bool invertTextColor();
    // Text images cleared to 0, the text drawn into level 0, pyramid rebuilt.
    // False when the text engine failed to draw.
    bool redrawText();

    // ---- blits and mixes ----
    //
    // version is the document's layer-composition version: above
    // kLayerBindVersionLegacy the current kernels, otherwise the forms named
    // _Before55, which replay drawings of older builds as those builds
    // blended. Where an opacity argument is taken, the layer's opacity is
    // scaled by it (a * b / 255, the argument counted up to 255).

    // Colour of level 0 := the mode's neutral colour, alpha kept.
    void clearImage();
    // Level 0 composited onto dst at (x, y) with the mode's paint kernel,
    // opacity and dither; bltPartTo the box (x, y, w, h) at its own place.
    bool bltTo(TMTC& dst, int32_t x, int32_t y) const;
    bool bltPartTo(TMTC& dst, int32_t x, int32_t y, int32_t w, int32_t h) const;
    // The same with the first paint level's rules (no dither).
    bool oldBltTo(TMTC& dst, int32_t x, int32_t y) const;
    bool oldBltPartTo(TMTC& dst, int32_t x, int32_t y, int32_t w, int32_t h) const;
    bool oldBltTo(CBlockVMTC& dst, int32_t x, int32_t y) const;
    // ASrcBox of the level's image onto an opaque ADstImage at ADstPos.
    void bltToEx(TMTC& ADstImage, int32_t AMipmapIndex, const sPos& ADstPos, const sBox& ASrcBox,
                 uint32_t AVersion, uint32_t AOpacity) const;
    void bltToEx_Before55(TMTC& ADstImage, int32_t AMipmapIndex, const sPos& ADstPos, const sBox& ASrcBox,
                          uint32_t AOpacity) const;
    // The same onto an image with alpha. False when nothing was drawn.
    bool mixToEx(TMTC& ADstImage, int32_t AMipmapIndex, const sPos& ADstPos, const sBox& ASrcBox,
                 uint32_t AVersion, uint32_t AOpacity) const;
    bool mixToEx_Before55(TMTC& ADstImage, int32_t AMipmapIndex, const sPos& ADstPos, const sBox& ASrcBox,
                          uint32_t ver, uint32_t AOpacity) const;
    // The older mix of level 0 onto an image with alpha, for view images:
    // the pair kernel of (normal, this mode) or the two-row rule, at the
    // layer's opacity. The low 16 bits of ver choose which pairs count; bit
    // 16 makes the rule skip transparent source pixels.
    bool mixToEx(TMTC& dst, const sPos& pos, const sBox& box, uint32_t ver) const;
    // The same for a whole mipmap level, at (0, 0) or at dstPos; the last
    // form scales the layer's opacity by parentAlpha / 255 and does nothing
    // when either is 0.
    bool mipmapMixToEx(TMTC& dst, int32_t mipmapIndex, uint32_t ver) const;
    bool mipmapMixToEx(TMTC& dst, const sPos& dstPos, int32_t mipmapIndex, uint32_t ver) const;
    bool mipmapMixToEx(TMTC& dst, int32_t mipmapIndex, uint32_t ver, uint32_t parentAlpha) const;
    // ASrcLayer's level 0 composited into this level 0 as onto an opaque
    // target (bltWithEx) or a target with alpha (mixWithEx), at the source's
    // mode and opacity. The older versions merge by mixWithEx_Before55.
    bool bltWithEx(const CLayerData& ASrcLayer, const sPos& ADstPos, const sBox& ASrcBox, uint32_t AVersion);
    bool mixWithEx(const CLayerData& ASrcLayer, const sPos& ADstPos, const sBox& ASrcBox, uint32_t AVersion);
    // The older merge of ld into this layer: the pair kernel of the two
    // modes, or the two-row rule; this layer ends opaque, and a mode of this
    // layer that inverts has its whole image inverted afterwards.
    bool mixWithEx_Before55(const CLayerData& ld, const sPos& pos, const sBox& box, uint32_t ver);
    // Merges ld's level 0 in with the merge kernel of ld's mode, ld's opacity
    // and this layer's opacity; this layer ends opaque. The first form takes
    // this layer's whole image box at (0, 0).
    bool mixWith(const CLayerData& ld);
    bool mixWith(const CLayerData& ld, const sPos& pos, const sBox& box);
    // Rebuilds levels 1..4 over the level-0 tiles that the area touches (in
    // level-0 image coordinates); no argument: the whole image.
    void updateMipmapCaches();
    void updateMipmapCaches(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom);
    void updateMipmapCaches(const sBox& ABox);
    void updateMipmapCaches(const sRect& updateRect);
    // The bounding rectangle of the painted pixels of level 0, searched
    // inside the tiles level 1 holds. False for nullptr or when none.
    bool findRect(sRect* ARect) const;
    // Stores clip (on the set partner too); returns the previous value.
    bool ChangeUnderLyrClip(bool clip);

    // ---- derived layers ----

    // A raster layer holding this text layer's rendered text over the union
    // of the paper and the text box; nullptr for other kinds or on failure.
    std::unique_ptr<CLayerData> getRasterizeLayer() const;
    // The lower layer of a merge as a raster layer of the given size, its
    // opacity baked into the pixels; nullptr on failure.
    std::unique_ptr<CLayerData> getBindBaseLayer(const sSize& size, const TPoint& offset) const;

    // ---- fields ----

    int32_t index = 0;
    int32_t uniqueID = 0;
    std::string title; // UTF-8
    TPoint viewPos{0, 0};
    sSize viewSize{0, 0};
    bool ditherEnable = false;
    uint8_t dither = 255;
    // Mipmap levels 0..4; level 0 is also imageTC.
    std::array<std::unique_ptr<CBlockVMTC>, LAYER_MIPMAP_COUNT> FImages;
    TLayerMode FLayerMode = LM_MUL;
    bool FVisible = false;
    bool FParentVisible = false; // stored visibility of the enclosing set
    uint8_t FOpacity = 255;
    bool FLockTransparent = false;
    SRand dizRand{};
    int32_t groupLevel = 0;
    int32_t linkIndex = 0;         // 0: not linked
    CBlockVMTC* imageTC = nullptr; // FImages[0], owned there
    std::unique_ptr<TMTC> previewTC;
    // The own pixel history of the oldest documents; nullptr unless the
    // layer was made with one.
    std::unique_ptr<CUndoMngr> undoMngr;
    eLayerType FLayerType = ltRaster;
    bool FIsExpand = true;
    CLayerData* FLayerSetPair = nullptr; // the other marker of a set; not owned
    bool FClipped = false;
    std::unique_ptr<TFontList> FTextList;
    std::unique_ptr<TFontList> FTextMaskList;
    TPoint FTextDstPos{0, 0};
    sBox FTextBox{0, 0, 0, 0};
    std::unique_ptr<TLayerTextImages> FTextImages;
    TLayerSheetColorInfo FSheetColor;

private:
    // Levels 1..4 resized by halving from level 0.
    bool resizeUpperLevels();
    // A new raster layer of size with this index, mode and dither
    // generator, or nullptr.
    std::unique_ptr<CLayerData> makeSibling(const sSize& size, bool withUndo) const;
    int32_t mipmapOrigin(int32_t v, int32_t level) const;
    bool applyOwnHistory(bool redo, TMTC* dst, sBox& box);
};

// The process-wide layer counter: the uniqueID the next record will take.
int32_t layerUniqueIDCounter();

// ---- unit routines ----

// The colour of every pixel of img := the neutral colour of mode, alpha kept.
void clearImageForMode(TMTC& img, uint32_t mode);

// box of src onto the opaque target at pos with layer's mode, opacity
// (scaled by AOpacity) and dither. The dither runs on a copy of the layer's
// generator, so the same box always dissolves alike. Older versions use the
// paint kernel.
void blendImageWithLayerMode(TMTC& target, const TMTC& src, const sPos& pos, const sBox& srcBox,
                             const CLayerData& layer, uint32_t version, uint32_t AOpacity);
// box of src onto a target with alpha with layer's mode and opacity (scaled
// by AOpacity), never dithered. Older versions mix by the pair kernel or the
// two-row rule (mixImageWithLayerModeBefore55). Always true.
bool mixImageWithLayerMode(TMTC& target, const TMTC& src, const CLayerData& layer, const sPos& pos,
                           const sBox& srcBox, uint32_t version, uint32_t AOpacity);
bool mixImageWithLayerModeBefore55(TMTC& target, const TMTC& src, const CLayerData& layer, const sPos& pos,
                                   const sBox& srcBox, uint32_t version, uint32_t AOpacity);

// ---- turning the content of a layer ----
//
// Several layers are flipped or turned together by copying each one
// untouched (source) and writing its content, transformed, into the layer
// itself (target). Rectangles are on the paper; each layer's viewPos moves
// them into its image. Pixels are replaced outright (alpha included);
// target tiles that end uniform are given back afterwards. False when a
// scratch image cannot be had or nothing was to be done.

// srcRect mirrored left to right with its top-left landing at dstRect's.
// Worked in strips one source tile high.
bool flipLayerHorizontally(CLayerData& target, const CLayerData& source, const sRect& srcRect,
                           const sRect& dstRect);
// srcRect mirrored top to bottom, in strips one source tile wide.
bool flipLayerVertically(CLayerData& target, const CLayerData& source, const sRect& srcRect,
                         const sRect& dstRect);
// Within area: the pixels the mask selects are mirrored (and laid over),
// the rest stay where they are. The mask image lies on the paper at minus
// maskViewPos. Where the mask is partly set, the pixel stays partly and
// lands partly mirrored.
bool flipLayerHorizontallyInMask(CLayerData& target, const CLayerData& source, const sRect& area,
                                 const CBlockVCH& mask, const sPos& maskViewPos);
bool flipLayerVerticallyInMask(CLayerData& target, const CLayerData& source, const sRect& area,
                               const CBlockVCH& mask, const sPos& maskViewPos);
// srcRect turned half a turn into the rectangle of its size at dstRect's top-left.
bool rotateLayer180(CLayerData& target, const CLayerData& source, const sRect& srcRect, const sRect& dstRect);
// Quarter turns, clockwise (90) and anticlockwise (270), pixel by pixel:
// target pixel (x0 + i, y0 + j) of dstRect := source pixel (sx0 + j,
// sy1 - 1 - i), respectively (sx1 - 1 - j, sy0 + i), of srcRect, each
// rectangle clipped to its image first. Nothing when either clips away.
bool rotateLayer90(CLayerData& target, const CLayerData& source, const sRect& srcRect, const sRect& dstRect);
bool rotateLayer270(CLayerData& target, const CLayerData& source, const sRect& srcRect, const sRect& dstRect);
