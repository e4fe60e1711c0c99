// The layer builders of the whole-document size changes (canvas size, crop,
// resolution): what one layer becomes, and the two ways of applying that to
// a whole list, into a new list (kept apart for undo) or in place (when
// memory is short). Not for use outside the document.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/undoUty.h"
#include "image/exUtils.h"

class CMaskMngr;

namespace paper_canvas {

using LayerPtr = CLayerMngr::LayerPtr;

// What a change makes of one layer (nullptr when it cannot): a new record
// with the old one's identity, sized and filled for the new paper, its
// previews fitted into prevSize.
using LayerBuilder = std::function<LayerPtr(const CLayerData& old, const sSize& prevSize)>;

// How much of a layer's attributes a copy takes. Mode 0 gives a raster layer
// its title besides visibility, opacity, blend mode and kind; 1 and above
// everything (text layers and set rows always take everything).
void copyAttributes(CLayerData& to, const CLayerData& from, int32_t mode);

// The canvas grown or cut to newSize with the old paper's origin landing at
// offset. A raster layer keeps every pixel: its image covers its old
// rectangle and the new canvas. With mode 2 or 3 other kinds get exactly the
// new canvas size. Text moves by offset.
LayerPtr resizedLayer(const CLayerData& old, const TPoint& offset, const sSize& newSize, int32_t mode,
                      const sSize& prevSize);
// Exactly box (paper coordinates) of the layer; what lies outside is dropped.
// Text moves by minus the box position.
LayerPtr croppedLayer(const CLayerData& old, const sBox& box, int32_t mode, const sSize& prevSize);

// How a layer is resampled to a new resolution.
struct SZoomRule {
    int32_t method = 2;        // 1: area reduction; 2: area resampling
    bool alphaWeighted = true; // method 2: colours weighted by alpha
    bool keepKinds = true;     // false: every layer becomes a raster layer
    int32_t textRule = 2;      // 0 leave text, 1 move its box, 2 scale and lay out anew
    bool scaleFonts = true;    // textRule 2: the font sizes scale too
    bool keepSetView = true;   // set rows keep their viewSize
};
// The layer resampled for a paper of newSize: scale factors newSize /
// viewSize, the image floor(size x factor + 0.5), viewPos scaled the same
// way and pulled back where viewPos + viewSize would pass the image's edge.
LayerPtr zoomedLayer(const CLayerData& old, const sSize& newSize, const SZoomRule& rule, int32_t mode,
                     const sSize& prevSize);

// A new list for a paper of newSize holding build(layer) of every layer of
// src in order, set rows paired again, the same active index and counters.
// nullptr when a layer cannot be built; progress goes through the UI
// services when caption is given.
std::unique_ptr<CLayerMngr> buildLayerList(const CLayerMngr& src, const sSize& newSize,
                                           const LayerBuilder& build, const char* caption = nullptr);
// Each layer of list replaced by build(layer) in turn, so that only one old
// layer at a time is held twice; set rows paired again. False at the first
// layer that cannot be built (the layers before it are already replaced).
bool rebuildLayersInPlace(CLayerMngr& list, const sSize& newSize, const LayerBuilder& build);

// The contents of two lists change places: layers, active index, paper and
// preview sizes, counters.
void exchangeLayerLists(CLayerMngr& a, CLayerMngr& b);
// The same for masks: masks, current index, caption counter and paper size.
void exchangeMaskLists(CMaskMngr& a, CMaskMngr& b);

// The question asked when undo data cannot be kept; true to go on without
// undo (the history is then dropped).
bool askGoOnWithoutUndo(bool modified);
inline constexpr const char* kNoUndoQuestionText = "メモリ不足のため%sは実行できませんがよろしいですか?";
inline constexpr const char* kNoUndoWhatText = "アンドゥ";
inline constexpr const char* kSaveFirstText = "* 実行前にファイルを保存しておくことをおすすめします *";
inline constexpr const char* kCropFailedText = "メモリ不足により%sの実行に失敗しました";
inline constexpr const char* kCropWhatText = "切り抜き";
inline constexpr const char* kResolutionProgressText = "解像度を変更しています";

} // namespace paper_canvas

// One whole-document change as __changeWhole runs it.
struct TPaper::SWholeChange {
    enum TMaskRule : uint8_t { masksMove, masksResampleHQ, masksResampleOld, masksStay };
    enum TRulerRule : uint8_t { rulersMove, rulersScale, rulersStay };

    udCmdName cmd = udcnComplexResize;
    sSize newSize{0, 0};
    // Builds each new layer, into a new list or in place of the old one
    // alike: a replay changes the layers in place, and must make the layers
    // the recording built.
    paper_canvas::LayerBuilder build;
    // A crop always builds new lists and fails with its warning when it
    // cannot; the other changes fall back to changing the lists in place.
    bool alwaysBuild = false;
    TMaskRule masks = masksMove;
    TPoint maskOffset{0, 0}; // masksMove: moveMask's argument
    TRulerRule rulers = rulersStay;
    TPoint rulerOffset{0, 0};
    sFSize rulerScale{1.0f, 1.0f};
    // Writes the packet; called once the change is sure to go ahead, before
    // the document changes.
    std::function<void()> packet;
    const char* progressCaption = nullptr;
    bool remergeAfter = false;
};
