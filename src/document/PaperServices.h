// What the document asks of the parts of the program around it: the
// application's settings and main window, the tool palette, and the live
// previews of a free transform or of a moved selection that the merge draws
// in place of a layer.
//
// The document knows none of those objects; it calls these interfaces. The
// application installs its host at start-up (before any document exists);
// tests install their own. The two preview objects are made by the document's
// transform and move operations and owned by the document while an edit is in
// progress.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "image/exUtils.h"
#include "paint/penTypes.h"
#include "platform/ScopedInstall.h"

class CEventMngr;
class TMTC;
class TPaper;
class TStroke;
class CToneMngr;
class CColorSlotGroup;
class CGradMngr;
class CLayerData;
class TChannel;
struct SQlyHeader;
class CPenRender;
class CPenRender5;

// ---- the tool palette ----

class IToolPalette {
public:
    virtual ~IToolPalette() = default;
    // The colour stops of the gradient selected in the palette, nullptr when none.
    virtual CColorSlotGroup* SelectColorSlotGroupRef() = 0;
    // Refreshes the layer pane for the active document.
    virtual void UpdateLayerView() = 0;
    // Refreshes the mask pane; with an index only that row of the mask list.
    virtual void UpdateMaskView() = 0;
    virtual void UpdateMaskView(int32_t maskIndex) = 0;
};

// ---- the application ----

// The settings' defaults for the bucket fill and the magic wand.
struct SPaperFillDefaults {
    int32_t fillLimit = 60;
    int32_t fillTarget = 0;
    int32_t wandLimit = 60;
    int32_t wandTarget = 0;
};

class IPaperHost {
public:
    virtual ~IPaperHost() = default;
    // The undo and redo depth of the settings.
    virtual int32_t undoMax() = 0;
    // The caption shows the full path rather than the file name.
    virtual bool titleFullpath() = 0;
    // The main window's current stroke and tone manager: a new document
    // starts recording with them.
    virtual TStroke* mainStroke() = 0;
    virtual CToneMngr* mainToneMngr() = 0;
    // The stroke paper's operations draw with: the player's while its window
    // replays drawing events, else the tool palette's.
    virtual TStroke* activeStroke(const TPaper& paper) = 0;
    // Whether the renderer of a paint level (4 or 5) that paper paints with
    // draws coverage into the flow alpha, which the document then colours.
    virtual bool renderDrawsCoverage(const TPaper& paper, ePaintLevel level) = 0;
    // The tool palette, nullptr before it exists.
    virtual IToolPalette* toolPalette() = 0;
    // The main window's gradient presets, whose working copy documents
    // paint with; nullptr when there are none.
    virtual CGradMngr* gradMngr() { return nullptr; }
    // Settings the selection and fill operations read: with useOldShortCut
    // Ctrl, not Alt, subtracts from a selection; the bucket fill's and the
    // magic wand's sample source (0 the layer, 1 the merged picture) and
    // tolerance when the caller passes none.
    virtual bool useOldShortCut() { return false; }
    virtual SPaperFillDefaults fillDefaults() { return {}; }
    // The renderers of paint levels 4 and 5 that paper paints with: the
    // player's while its window replays drawing events, else the tool
    // palette's; nullptr when there are none.
    virtual CPenRender* activePenRender(const TPaper&) { return nullptr; }
    virtual CPenRender5* activePenRender5(const TPaper&) { return nullptr; }
    // The main window's paint level, which a document takes when its
    // stroke managers are made.
    virtual ePaintLevel mainPaintLevel() { return PAINT_LEVEL_Qs5; }
    // The document window's copy of layer `layer` limited by the selection
    // of mask `mask` to the clipboard; false when nothing was copied.
    virtual bool copyLayerToClipboardWithMask(TPaper&, int32_t /*layer*/, int32_t /*mask*/) { return false; }
};

// The host without an application: the default undo depth of the settings
// (100), file names in captions, no stroke, no renderer, no palette.
class DefaultPaperHost : public IPaperHost {
public:
    int32_t undoMax() override { return 100; }
    bool titleFullpath() override { return false; }
    TStroke* mainStroke() override { return nullptr; }
    CToneMngr* mainToneMngr() override { return nullptr; }
    TStroke* activeStroke(const TPaper&) override { return nullptr; }
    bool renderDrawsCoverage(const TPaper&, ePaintLevel) override { return false; }
    IToolPalette* toolPalette() override { return nullptr; }
};

// The installed host (never null; the default until one is installed).
// setPaperHost(nullptr) restores the default; returns the previous one. Read
// on the user-interface thread only.
IPaperHost& paperHost();
IPaperHost* setPaperHost(IPaperHost* host);

// ---- previews the merge draws in place of a layer ----
//
// Boxes are in pixels of the pyramid level being merged; each call draws the
// preview of the given layer over that box of dst. "Copy" replaces the box
// (alpha included), "Blt" blends onto an opaque target keeping its alpha,
// "Mix" blends onto a target with alpha.

// The free transform in progress.
class IPaperTransformPreview {
public:
    virtual ~IPaperTransformPreview() = default;
    // Set up with its first corners and transforming pixels rather than
    // only the selection.
    virtual bool isTransformingImage() const = 0;
    // The four transformed corners form a convex quadrilateral.
    virtual bool transformPointsIsConvex() const = 0;
    // The document's stop flag, passed on so a running preview gives up too.
    virtual void setStopMergeFlag(bool value) = 0;
    virtual void CopyTransformImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level,
                                    uint32_t opacity) = 0;
    virtual void BltTransformImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level,
                                   uint32_t opacity) = 0;
    virtual void MixTransformImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level,
                                   uint32_t version, uint32_t opacity) = 0;
    // While the frame rests: layer index as applying the transform now would
    // make it, drawn by the merge like any layer; nullptr while the frame is
    // dragged or when it cannot be had (the drawings above serve then).
    virtual const CLayerData* restingLayer(const TPaper& /*paper*/, int32_t /*index*/) { return nullptr; }
};

// A selected area being moved.
class IPaperMovePreview {
public:
    virtual ~IPaperMovePreview() = default;
    virtual void CopyMoveImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level) = 0;
    virtual void BltMoveImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level) = 0;
    virtual void MixMoveImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level) = 0;
    // The preview's colour at paper point (x, y) of a level.
    virtual uint32_t GetColor(const CLayerData& layer, int32_t x, int32_t y, int32_t level) = 0;
};

// ---- the packets the document's operations record ----
//
// Each call appends one packet to the document's recorder and answers
// whether it did. The installed writers default to the recorder's own
// (events/evntRecord.h); tests install doubles. The operations carry out
// their change whatever the answer.
// The values of a ruler edit packet (group 14, codes 16 to 19 and 33 to 40);
// each code carries the ones it needs.
struct SRulerEditArgs {
    int32_t index = 0;   // the vanishing point (16)
    int32_t command = 0; // the edit command (16, 17, 38)
    sFPos pos[4]{};      // target (16), corners (17), centre (35), offset or radius (38 to 40)
    float angle = 0;     // eye level (18), parallel (33), ellipse (39)
    uint32_t color = 0;  // 34, 36, 40
    int32_t dens = 0, space = 0, snapWay = 0;
};

class IPaperRecorder {
public:
    virtual ~IPaperRecorder() = default;
    // A new picture: paper and first-layer sizes, resolution, canvas hidden,
    // first layer transparent, ruler version.
    virtual bool pushEventCreatePaperEx(CEventMngr& rec, int32_t pw, int32_t ph, int32_t lw, int32_t lh,
                                        int32_t dpi, bool ctp, bool ltp, int32_t rulerVersion) = 0;
    // The begin packet of the event stream.
    virtual bool pushEventBegin(CEventMngr& rec) = 0;
    virtual bool pushEventPaperColor(CEventMngr& rec, uint32_t color) = 0;
    virtual bool pushEventLayerTrans(CEventMngr& rec, int32_t index, int32_t opacity) = 0;
    // A layer grouped in or out, with every layer's group level before and
    // after.
    virtual bool pushEventLayerGroup(CEventMngr& rec, bool in, int32_t index, int32_t layerCount,
                                     std::span<const uint8_t> before, std::span<const uint8_t> after) = 0;

    // A stroke: its first point, each further point and its end (paper
    // coordinates). The writers come with the stroke packets; by default
    // nothing is recorded.
    virtual bool pushEventStrokeBegin(CEventMngr&, float /*x*/, float /*y*/, float /*p*/) { return false; }
    virtual bool pushEventStrokeAdd(CEventMngr&, float /*x*/, float /*y*/, float /*p*/) { return false; }
    virtual bool pushEventStrokeEnd(CEventMngr&) { return false; }
    // Takes back the open stroke's packets instead of ending it: the stroke
    // did not reach the layer, so it must not replay.
    virtual bool cancelEventStroke(CEventMngr&) { return false; }
    // A command on layers index and index2 (2: the layer cleared).
    virtual bool pushEventLayerCmd(CEventMngr&, int32_t /*index*/, int32_t /*index2*/, int32_t /*cmd*/) {
        return false;
    }

    // Undo and redo of the document move the recorded stream by one event.
    // By default these work on the recorder's own event table; a writer
    // that keeps its events elsewhere answers for them itself.
    virtual bool isRecording(const CEventMngr& rec);
    virtual int32_t eventUndoCount(const CEventMngr& rec);
    virtual int32_t eventRedoCount(const CEventMngr& rec);
    virtual bool undoEvent(CEventMngr& rec);
    virtual bool redoEvent(CEventMngr& rec);
    // The redo positions are dropped (a new step, or the history emptied).
    virtual void clearEventRedo(CEventMngr& rec);

    // ---- layer attributes, selections and fills ----
    //
    // Until their writers exist these record nothing and answer false.

    // Opacity (116), transparency lock (117) or clipping (118) of the listed
    // layers, with the active index and the value.
    virtual bool pushEventLayersCmd(CEventMngr&, int32_t /*code*/, int32_t /*active*/, int32_t /*value*/,
                                    std::span<const int32_t> /*indices*/) {
        return false;
    }
    // One value of a layer: blend mode (16, the layer's attributes with
    // the new mode), alpha fill (24), alpha inverted (25, value 0), the
    // selected part cleared (143, value the layer index again).
    virtual bool pushEventLayerValue(CEventMngr&, int32_t /*code*/, int32_t /*layer*/, int32_t /*value*/) {
        return false;
    }
    // The mask packets with two data words: layer index, mask index, words
    // A and B (0 where a packet has none).
    virtual bool pushEventMask(CEventMngr&, int32_t /*code*/, int32_t /*layer*/, int32_t /*mask*/,
                               int32_t /*a*/, int32_t /*b*/) {
        return false;
    }
    virtual bool pushEventMaskName(CEventMngr&, int32_t /*layer*/, int32_t /*mask*/,
                                   const std::string& /*title*/) {
        return false;
    }
    // Figure selections: rectangle (16) and ellipse (27) by two points,
    // polygon (28) by its points; with the combine mode.
    virtual bool pushEventSelectFigure(CEventMngr&, int32_t /*code*/, int32_t /*layer*/, int32_t /*mask*/,
                                       uint8_t /*addType*/, std::span<const sFPos> /*points*/,
                                       bool /*antiAlias*/) {
        return false;
    }
    // Fills of a layer: whole layer (0) and erase (5) with a colour,
    // rectangle (1), gradient (2) and ellipse (10) by two points, polygon
    // (11) by its points.
    virtual bool pushEventFill(CEventMngr&, int32_t /*code*/, int32_t /*layer*/, uint32_t /*color*/,
                               std::span<const sFPos> /*points*/, bool /*antiAlias*/) {
        return false;
    }
    // Bucket fill (7), erasing (8) and magic wand (9): start in layer
    // coordinates, sample source, tolerance, anti-alias, combine mode.
    virtual bool pushEventFloodFill(CEventMngr&, int32_t /*code*/, int32_t /*layer*/, const sPos& /*start*/,
                                    int32_t /*target*/, int32_t /*limit*/, bool /*antiAlias*/,
                                    int32_t /*addType*/) {
        return false;
    }

    // ---- layers added, deleted, copied, moved, renamed and pasted ----

    // A layer-list packet of group 4: its code, its integer fields in
    // order, and a name where the packet has one. Packets of other groups
    // that carry only such fields come as group * 100 + code.
    virtual bool pushEventLayerOp(CEventMngr&, int32_t /*code*/, std::span<const int32_t> /*values*/,
                                  const std::string& /*name*/) {
        return false;
    }
    // An image pasted as a new layer (code 4) or into layer index (3),
    // with the clipboard header when there was one.
    virtual bool pushEventLayerImage(CEventMngr&, int32_t /*code*/, int32_t /*index*/, const TMTC& /*image*/,
                                     const SQlyHeader* /*hdr*/, const std::string& /*name*/) {
        return false;
    }
    // A mask pasted at index, the active layer beside it.
    virtual bool pushEventPasteMask(CEventMngr&, int32_t /*active*/, int32_t /*index*/,
                                    const TChannel& /*ch*/, const TPoint& /*pos*/,
                                    const std::string& /*title*/) {
        return false;
    }
    // A selection made from an 8-bit image in layer coordinates (select
    // text, 17) with its combine mode.
    virtual bool pushEventSelectAlpha(CEventMngr&, int32_t /*code*/, int32_t /*layer*/, uint8_t /*addType*/,
                                      const TChannel& /*alpha*/) {
        return false;
    }
    // A selection by colour range: its parameters and picked colours, then
    // the rendered channel in the layer's (or the paper's) coordinates.
    virtual bool pushEventAlphaColorRange(CEventMngr&, int32_t /*layer*/, int32_t /*mask*/,
                                          const struct SColorMask& /*param*/, const struct SPicCol* /*cols*/,
                                          const TChannel& /*ch*/) {
        return false;
    }
    // A text layer pasted: the clipboard header, the text header and the
    // characters.
    virtual bool pushEventPasteTextLayer(CEventMngr&, const SQlyHeader& /*hdr*/,
                                         const struct SBlkTextData& /*text*/, const class TFontList& /*list*/,
                                         const std::string& /*name*/) {
        return false;
    }
    // A text drawn into layer idx (a new text layer first with newLayer) or,
    // with targetMask, into the selection: the paper size, the text's
    // position and box, and its characters.
    virtual bool pushEventLayerDrawText(CEventMngr&, int32_t /*idx*/, int32_t /*w*/, int32_t /*h*/,
                                        const sPos& /*pos*/, const sBox& /*box*/,
                                        const class TFontList& /*list*/, bool /*newLayer*/,
                                        bool /*targetMask*/) {
        return false;
    }
    // A text layer's text moved by (dx, dy).
    virtual bool pushEventLayerMoveText(CEventMngr&, int32_t /*idx*/, int32_t /*dx*/, int32_t /*dy*/) {
        return false;
    }
    // A text layer turned into a raster layer of its text.
    virtual bool pushEventLayerRasterizeText(CEventMngr&, int32_t /*idx*/) { return false; }
    // A ruler pasted at index.
    virtual bool pushEventPasteRuler(CEventMngr&, int32_t /*index*/, const class TRulerData& /*ruler*/) {
        return false;
    }
    // A ruler made over r (code 0), as the active ruler at index.
    virtual bool pushEventRulerCreate(CEventMngr&, int32_t /*index*/, const class TRulerData& /*ruler*/,
                                      const sRect& /*r*/) {
        return false;
    }
    // A command of the ruler list (codes 1 to 7) with its two values.
    virtual bool pushEventRulerCmd(CEventMngr&, int32_t /*index*/, const class TRulerData& /*ruler*/,
                                   int32_t /*a*/, int32_t /*b*/, int32_t /*code*/) {
        return false;
    }
    // An edit of one ruler (codes 16 to 19, 33 to 40).
    virtual bool pushEventRulerEdit(CEventMngr&, const class TRulerData& /*ruler*/, int32_t /*code*/,
                                    const SRulerEditArgs& /*args*/) {
        return false;
    }

    // ---- canvas size, crop and resolution ----

    // The canvas resized to w x h (2/37); the packet's anchor word is
    // mode * 256 + anchor.
    virtual bool pushEventResize(CEventMngr&, int32_t /*w*/, int32_t /*h*/, int32_t /*anchor*/,
                                 int32_t /*mode*/) {
        return false;
    }
    // The paper cropped to box, paper coordinates (2/36).
    virtual bool pushEventCrop(CEventMngr&, int32_t /*layer*/, int32_t /*mode*/, const sBox& /*box*/) {
        return false;
    }
    // A resolution change to w x h (code 3, 9 or 39), after the text of
    // every text layer, which the change draws anew.
    virtual bool pushEventResolution(CEventMngr&, int32_t /*code*/, int32_t /*w*/, int32_t /*h*/,
                                     int32_t /*mode*/) {
        return false;
    }
    // ---- several layers moved on the paper and pasted ----

    // Several layers moved (128 without the selection, 129 with it) or their
    // selected area moved (130): the two 16-bit values (active layer, mask),
    // the offset, the option (the selection moves along; for 130 the copy
    // flag) and the layers.
    virtual bool pushEventLayersMove(CEventMngr&, int32_t /*code*/, int32_t /*active*/, int32_t /*mask*/,
                                     int32_t /*dx*/, int32_t /*dy*/, int32_t /*option*/,
                                     std::span<const int32_t> /*indices*/) {
        return false;
    }
    // Layers pasted at position: each staged first, then the paste with its
    // value. False for an empty list.
    virtual bool pushEventPasteLayers(CEventMngr&, int32_t /*position*/,
                                      std::span<const CLayerData* const> /*layers*/, int32_t /*value*/) {
        return false;
    }
    // ---- flips and turns of layers and of the document ----

    // A layer command with two data words: inside the selection (48-51:
    // layer, mask, the alpha flag, 0), turned by an angle (38, 40: layer, 0,
    // the angle's float bits, 0) or scaled (39, 41: layer, 0, width, height).
    virtual bool pushEventLayerCmdEx(CEventMngr&, int32_t /*code*/, int32_t /*layer*/, int32_t /*second*/,
                                     int32_t /*a*/, int32_t /*b*/) {
        return false;
    }
    // A command on the whole document without data: the quarter turns (4,
    // 5) and the flips, inversion and half turn of the visible layers
    // (16-19) or of every layer (32-35).
    virtual bool pushEventPaperCmd(CEventMngr&, int32_t /*code*/) { return false; }
};

class NoPaperRecorder : public IPaperRecorder {
public:
    bool pushEventCreatePaperEx(CEventMngr&, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool,
                                int32_t) override {
        return false;
    }
    bool pushEventBegin(CEventMngr&) override { return false; }
    bool pushEventPaperColor(CEventMngr&, uint32_t) override { return false; }
    bool pushEventLayerTrans(CEventMngr&, int32_t, int32_t) override { return false; }
    bool pushEventLayerGroup(CEventMngr&, bool, int32_t, int32_t, std::span<const uint8_t>,
                             std::span<const uint8_t>) override {
        return false;
    }
};

// The installed packet writers (never null). setPaperRecorder(nullptr)
// restores the default; returns the previous one. User-interface thread only.
IPaperRecorder& paperRecorder();
IPaperRecorder* setPaperRecorder(IPaperRecorder* recorder);

// Installs packet writers for its lifetime and restores the previous ones.
using TScopedPaperRecorder = TScopedInstall<IPaperRecorder, setPaperRecorder>;
