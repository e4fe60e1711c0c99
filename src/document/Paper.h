// The document: one open picture with its layers, masks, selection, undo
// history, drawing-event recorder, rulers, gradient, merged-image pyramid and
// flow image.
//
// Each document window creates one TPaper and frees it when it closes (after
// it has ended its merge thread). Nearly every document operation is a
// method here, split over several sources by topic. Conventions of the
// operations:
// - A name beginning with event or Event is a change that can be recorded:
//   its last flag (undo) makes it write its packet to the recorder and keep
//   undo data; replay, undo and redo pass false.
// - A name beginning with org is the bare change.
// - A change of pixels or of the layer structure leaves in FLastUpdateRect the
//   paper rectangle the window must merge and repaint afterwards.
// - Layers are addressed by their index in the flat layer list (0 at the
//   bottom), masks by their index in the mask list. Paper point p is point
//   p + viewPos of a layer's image.
//
// Threads. The document window's merge thread reads the layers and writes the
// merged images while the user-interface thread works. The two never touch
// them at the same time: before the user-interface thread changes pixels or
// structure, or merges itself, it holds the merge with a TMergeStopGuard (which
// makes a running merge give up and waits until the thread is idle); the
// merge thread brackets each piece of work with beginMergeWork and
// endMergeWork. See TMergeStopGuard below.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/PaperServices.h"
#include "image/exUtils.h"
#include "paint/penTypes.h"

// The document holds these by pointer; a caller that uses one includes its
// header.
class CColorSlotGroup;
class CEventMngr;
class CPenRender;
class CPenRender5;
class CStrokeMngr;
class CStrokeMngr5;
class CGradation;
class CLayerData;
class CLayerMngr;
class CMaskMngr;
class CMergeBelowCache;
class CUndoMngrEx;
class TChannel;
class TDrawWindow;
class TEvent;
class TFlowImage;
class TFontTextEditor;
class TMTC;
class TRulerMngr;
class TSelectMng;
struct TSelect;
class TStroke;
struct SGradAttr;
struct SPutContext;
struct TStrokePutSwitches;
class TTC;
class TSharedRowTC;
struct TLayerSheetColorInfo;
struct TLayerOptionValue;
struct SQlyHeader;
enum TLayerMode : uint8_t;
enum eLayerType : uint8_t;
enum udCmdName : uint8_t;
enum eMaskAddType : uint8_t;
class CMaskData;
struct SUndoResult;
class SUndoArg;
struct SUndoArgs;

// Only the caption reads it.
enum TPaperMode : uint8_t { PM_NORMAL = 0, PM_NETWORK = 1, PM_SHUTDOWN = 2 };

// Levels of the merged-image pyramid: level 0 at paper size, each further one
// half the one below, rounded up.
inline constexpr int32_t MERGED_IMAGE_LEVEL_COUNT = 5;
// What merged and scratch images hold where nothing was merged: white with
// alpha 0.
inline constexpr uint32_t MERGED_IMAGE_CLEAR = 0x00FFFFFFu;
// A merge composes its box a band of this many rows at a time, so that the
// scratch images it composes sets and clipping groups in need be no taller
// than one band however tall the paper is.
inline constexpr int32_t MERGED_IMAGE_BAND = 256;
// The name of the event by which the merge thread reports that it is idle;
// the document number follows it.
inline constexpr const char* kThreadUpdateEventName = "QS_ThreadUpdate";
// How long one wait for the merge thread lasts before pending window
// messages are handled.
inline constexpr uint32_t MERGE_WAIT_SLICE_MS = 50;

// Why the last guarded document operation failed. The operation returns
// failure and shows nothing; the application shows paperFailureText (and,
// after an exception, its message).
enum TPaperFailure : uint8_t { pfNone = 0, pfOutOfMemory = 1, pfException = 2 };
inline constexpr const char* kPaperMemErrorText = "メモリ不足のため実行できませんでした";
inline constexpr const char* kPaperStdErrorText = "例外発生のため実行できません";
// The text for a failure; nullptr for pfNone.
const char* paperFailureText(TPaperFailure failure);
inline constexpr const char* kPaperNetworkCaption = "ネットワーク";

// Group levels run from 0 to this (LAYER_GROUP_LEVEL_MAX of the layer
// record; Paper.cpp checks that the two agree).
inline constexpr int32_t PAPER_GROUP_LEVEL_MAX = 250;

// One entry of the group table of the layer merge events: per group level,
// the last layer met at that level.
struct SLyrGrpAttr {
    int32_t index;
    int32_t group;
    uint8_t trans;
};
using tblLyrGrpAttr = std::array<SLyrGrpAttr, PAPER_GROUP_LEVEL_MAX + 1>;

// Bytes the document estimates for itself: the merged pyramid (17 bytes a
// paper pixel, a third more for the smaller levels) and what its lists hold.
// 64-bit, so that large papers do not wrap.
uint64_t paperUsedMemory(const sSize& paperSize, uint64_t layerBytes, uint64_t maskBytes, uint64_t undoBytes);

class TPaper {
public:
    // The merge routine chosen by the layer-composition version: merges box
    // (pixels of the level; nullptr: the whole level) of one pyramid level.
    using TMergeLayerFunction = std::function<void(int32_t AImageIndex, const sBox* AUpdateBox)>;
    using TPaperChangeReadyState = std::function<void(TPaper& Sender, bool AValue)>;
    // Called when the last merge hold ends, with FLastUpdateRect: the window
    // restarts its merge thread for the changed rectangle.
    using TMergeRestart = std::function<void(TPaper& Sender, const sRect& ARect)>;

    // The document of window dw (may be null); documentNumber is the main
    // window's counter for the window being made and names the document's
    // merge event. The new document is empty (paper 0 x 0) and not ready.
    TPaper(TDrawWindow* dw, int32_t documentNumber);
    ~TPaper();
    TPaper(const TPaper&) = delete;
    TPaper& operator=(const TPaper&) = delete;

    void setOwner(TDrawWindow* dw) { m_ownerDW = dw; }
    void setOnChangeReadyState(TPaperChangeReadyState fn) { FOnChangeReadyState = std::move(fn); }
    // Tells the listener, when one is set.
    void DoChangeReadyState(bool AValue);
    void setOnRestartMerge(TMergeRestart fn) { FOnRestartMerge = std::move(fn); }

    // ---- paper ----

    // Sets the paper size and resizes everything sized by it: the layer list
    // and mask list learn it, the selection and the flow image follow, and
    // each merged level, clipping scratch and set scratch image L becomes
    // ceil(w / 2^L) x ceil(h / 2^L), cleared. Holds the merge meanwhile.
    void changePaperSize(TFlowImage* flow, int32_t w, int32_t h);
    void changePaperColor(uint32_t col) { m_canvascolor = col; }
    bool isPaintLevelQs1() const { return actPaintLevel == PAINT_LEVEL_Qs1; }
    void SwitchVisibleGrid() { m_visGrid = !m_visGrid; }
    bool isVisibleGrid() const { return m_visGrid; }
    // (0, 0, paper width, paper height).
    sRect paperRect() const { return rectFromSize(m_paperSize); }
    const sRect& LastUpdateRect() const { return FLastUpdateRect; }
    // Stores r clipped to the paper.
    void setLastUpdateRect(const sRect& r);
    std::string GetCaption() const;

    // ---- new documents ----
    //
    // Each holds the merge, leaves FLastUpdateRect the whole paper and
    // answers false (recording why, see lastFailure) when the picture could
    // not be made; the document then stays not ready.

    // Makes the selection of width x height, then a new picture of that size
    // with the canvas shown and a transparent first layer.
    bool LayerCreate(const std::string& Filename, TFlowImage* flow, int32_t width, int32_t height);
    // The selection of width x height when the document has none yet (a
    // replayed recording makes its picture without LayerCreate); false when
    // it cannot be made.
    bool ensureSelection(int32_t width, int32_t height);
    // Turns an empty document into a new picture of paper pw x ph whose
    // first layer is lw x lh (at paint level 1: the paper size in multiply
    // mode); ctp hides the canvas colour, ltp makes the first layer
    // transparent (not at paint level 1). Always recorded; the document is
    // ready afterwards.
    bool eventEditCreate(const std::string& name, TFlowImage* flow, int32_t pw, int32_t ph, int32_t lw,
                         int32_t lh, int32_t dpi, bool ctp, bool ltp);
    // x x y for both the paper and the first layer.
    bool eventEditCreate(const std::string& Filename, TFlowImage* flow, int32_t x, int32_t y, int32_t dpi,
                         bool ctp, bool ltp);
    // The default rulers of a new picture over the paper, each titled, the
    // last one active: parallel, radial, with a ruler version other than 0
    // an ellipse, then the one-, two- and three-point perspectives. Neither
    // recorded nor undoable: a new picture's recording says which version
    // its rulers are and the player makes them again. Nothing without a
    // ruler list.
    void setInitialtRuler(uint16_t rulerVersion);
    // The ruler version a new picture records and makes its rulers with.
    static constexpr uint16_t kCreateRulerVersion = 1;
    // The begin packet of the event stream.
    bool eventBeginRecording();
    // The canvas colour; with undo recorded first.
    void EventEditPC(uint32_t color, bool undo);

    // ---- layers ----

    int32_t ActiveLayer() const;
    int32_t MaxLayerIndex() const;
    int32_t getLayerCount() const;
    CLayerData* getLayerData(int32_t idx) const;
    CLayerData* getActiveLayerData() const;
    int32_t getListviewableLayerCount() const;
    int32_t ListviewIndex2LayerIndex(int32_t AListIndex) const;
    int32_t LayerIndex2ListviewIndex(int32_t ALayerIndex) const;
    bool isParentLayersetVisible(int32_t AIndex) const;
    // lscNone for an index outside the list.
    TLayerSheetColorInfo GetParentLayersetSheetColorInfo(int32_t AIndex) const;
    // The active layer is a set's end marker and AIndex lies within that set.
    bool isInsideActiveLayerset(int32_t AIndex) const;
    // The largest image width and the largest image height over all layers;
    // false without layers.
    bool getMaxSize(sSize* size) const;
    // An empty raster layer of w x h inserted at idx (its own undo history
    // only at paint level 1), taking the group level of the layer below (of
    // the top layer when idx is beyond it, 0 at idx 0). Returns the new
    // index, or the list's negative result.
    int32_t CreateLayer(int32_t idx, int32_t w, int32_t h, TLayerMode lm, int32_t trans, bool vis);
    // The paper size.
    int32_t CreateLayer(int32_t idx, TLayerMode lm, int32_t trans, bool vis);
    // A layer of the given kind, never with its own undo history.
    int32_t CreateLayer(int32_t AIndex, int32_t AWidth, int32_t AHeight, TLayerMode AMode, eLayerType AType,
                        int32_t ATrans, bool AVisible);
    bool DeleteLayer(int32_t index);
    // Copies layer src into dst, then its caption.
    bool CopyLayer(int32_t src, int32_t dst);
    // The box of the layer's tiled image cleared for its blend mode.
    bool ClearLayer(int32_t index, const sBox& box);
    bool ResizePreview(int32_t index);
    void fillLayerMask(int32_t idx, uint32_t val);
    void setOldMaskMode(int32_t idx, TLayerMode lm);
    bool chkOldMaskMode(int32_t idx, TLayerMode lm);
    void updatePreview(int32_t idx);
    void updatePreviewAll();
    void AfterLayerEvent(int32_t index) { updatePreview(index); }
    int32_t getClippingLayerCount(int32_t idx) const;
    bool isClippedLayer(int32_t idx) const;
    bool isClippingGroup(int32_t idx) const;
    // Discards the layer's own undo history (documents of the first paint level).
    void EventEditUndoDisposeIndex(int32_t index);
    // Layer index gets the inverse of its visibility, every other layer its
    // former visibility.
    void orgEventLayerVisibleFlip(int32_t index);
    // The mode of the layer the stroke draws into (LM_STD without one).
    TLayerMode getStrokeLM(const TStroke& Stroke) const;
    void getLayerOfs(int32_t idx, sPos& pos) const;
    void LayerPosToPaperPos(int32_t idx, sPos& pos) const;
    void PaperPosToLayerPos(int32_t idx, sPos& pos) const;
    void PaperPosToLayerPos(int32_t idx, float& x, float& y) const;
    // box of src written into the layer's level 0 at dpos (opacity Alpha),
    // with the pyramid over it; the second form the whole of src at (dx, dy).
    bool bltToLayer(int32_t idx, const TMTC& src, const sPos& dpos, const sBox& box, uint32_t Alpha);
    bool bltToLayer(int32_t idx, const TMTC& src, int32_t dx, int32_t dy, uint32_t Alpha);
    // box of the layer's level 0 read into dst at dpos; the second form the
    // whole layer image.
    bool bltFromLayer(TMTC& dst, int32_t idx, const sPos& dpos, const sBox& box, uint32_t Alpha,
                      bool fast) const;
    bool bltFromLayer(TMTC& dst, int32_t idx, int32_t dx, int32_t dy, uint32_t Alpha, bool fast) const;
    // Makes layer index active (a set's begin marker: its end marker), the
    // only selected layer, and binds flow (when given) to it. Nothing is
    // recorded; an invalid index is ignored.
    void EventLayerActive(TFlowImage* flow, int32_t index);
    // The layer's opacity; false for an invalid index or an unchanged value.
    bool EventLayerTrans(int32_t index, int32_t opacity, bool undo);
    // Moves layer index with its whole group one group level in or out;
    // false when the layer list refuses.
    bool eventLayerGroup(TFlowImage* flow, int32_t index, bool in, bool record);
    // Takes every layer out of its groups, each layer's opacity first
    // multiplied by the opacities of the groups it was in.
    void ungroupAllLayers();
    // Layer i moves together with some selected layer.
    bool CanDragMove(int32_t ADstIndex) const;

    // ---- flow image ----

    TFlowImage* getActiveFlow() const { return FFlowImage.get(); }
    bool SetFlow(TFlowImage& flow, int32_t index, bool force);
    void ClearFlowAlpha();
    // With f2l the whole working image goes into layer index; without, it
    // is reloaded from the layer. Then the flow alpha is cleared and the
    // cache rebuilt.
    void RefreshFlow(TFlowImage& flow, int32_t index, bool f2l);
    // The same for rectangle r (layer coordinates, clipped to the working
    // image) only.
    void RefreshFlow(TFlowImage& flow, int32_t index, const sRect& r, bool f2l);
    // After a stroke step: the coverage coloured into the working image for
    // the paper box, then the cache rebuilt there.
    void updateFlowArea(TFlowImage& flow, TStroke& stroke, const sBox& box);
    // Colours the coverage of the paper box into the working image when the
    // stroke paints through coverage; false when it does not. stepOfStroke:
    // a running stroke's step, whose colour a render may put off until the
    // stroke's end or a merge reads it; anything else (a fill, text, a step
    // whose box is read at once) is coloured here and now.
    bool effectAlphaPaint(TFlowImage& flow, TStroke& Stroke, const sBox& box, bool stepOfStroke = false);
    bool isUsingAlphaPaint(const TStroke& Stroke) const;
    // The coverage composers; boxes in layer coordinates. Each first restores
    // the layer's pixels under the box, so one operation's coverage never
    // adds up with itself.
    // Each answers whether it composed anything.
    bool flowBltAlphaStd(TFlowImage& flow, TStroke& Stroke, const sBox& box, bool stepOfStroke = false);
    bool flowBltAlphaEraseMask(TFlowImage& flow, TStroke& Stroke, const sBox& box);
    // The second blur mode: the layer blurred through the coverage.
    bool flowBltAlphaBlur2(TFlowImage& flow, TStroke& Stroke, const sBox& box);
    bool flowBltAlphaQS2(TFlowImage& flow, TStroke& Stroke, const sBox& box, bool stepOfStroke = false);
    bool flowBltAlphaQS4(TFlowImage& flow, TStroke& Stroke, const sBox& box, bool stepOfStroke = false);
    TStroke* getActiveStroke() const { return paperHost().activeStroke(*this); }
    // Copies level AMipmapIndex of the active mask into ADstChannel, the
    // mask lying (ADX, ADY) further on the paper meanwhile: with AMaskBox
    // only that box (paper pixels of the level, moved in place into mask
    // coordinates) at the box's corner, else the whole mask at (0, 0).
    // Untouched tiles are written as their background with
    // ADecommitBlockFill, else those of background 0 are skipped. False
    // without an active mask image or when nothing was copied.
    bool CopyActiveMask(TChannel& ADstChannel, int32_t AMipmapIndex, sBox* AMaskBox, int32_t ADX, int32_t ADY,
                        bool ADecommitBlockFill) const;
    // Fills ctx for a stroke or fill on the active layer and chooses its puts
    // for stroke (Paper_put.cpp). The caller sets the window's part first.
    void buildPutContext(SPutContext& ctx, TStrokePutSwitches* stroke) const;

    // ---- strokes and paint levels (Paper_stroke.cpp, Paper_paintLevel.cpp) ----
    //
    // A stroke is one begin, many adds and one end at the document's paint
    // level: 1 and 2 draw with the stroke itself (level 2 through Draw2), 4
    // with the level-4 manager, 5 with the newest one. Points are paper
    // coordinates; the engines draw in the target layer's (paper point +
    // the flow image's viewPos) into the flow image, which the merge shows
    // in place of the layer until the end writes it back. With undo each
    // writes its packet and the end keeps the undo copy of the stroke's box.
    // Every one answers false, drawing nothing, when the stroke's target
    // layer (m_drawLayer) is no raster layer of the list, when the level's
    // manager is missing, or (add and end) when no stroke was begun on it.
    bool EventStrokeBegin(TFlowImage& flow, TStroke& Stroke, float x, float y, float p, bool undo);
    bool eventStrokeBegin2(TFlowImage& flow, TStroke& Stroke, float x, float y, float p, bool undo);
    bool eventStrokeBegin4(TFlowImage& flow, TStroke& Stroke, float x, float y, float p, bool undo);
    bool eventStrokeBegin5(TFlowImage& flow, TStroke& Stroke, float x, float y, float p, bool undo);
    // AUpdateBox (when given) receives the paper box the step changed.
    bool EventStrokeAdd(TFlowImage& flow, TStroke& Stroke, float mx, float my, float Press, bool undo,
                        sBox* AUpdateBox);
    bool EventStrokeAdd2(TFlowImage& flow, TStroke& Stroke, float mx, float my, float Press, bool undo,
                         sBox* AUpdateBox);
    bool eventStrokeAdd4(TFlowImage& flow, TStroke& Stroke, float x, float y, float p, bool undo);
    // Pressure 0 closes the stroke: the point goes in smoothing level + 1
    // times, and FLastUpdateRect covers all their boxes.
    bool eventStrokeAdd5(TFlowImage& flow, TStroke& Stroke, float x, float y, float p, bool undo);
    // box receives the paper box of the whole stroke (levels 1 and 2 for
    // EventStrokeEnd).
    bool EventStrokeEnd(TFlowImage& flow, TStroke& Stroke, sBox& box, bool undo);
    bool eventStrokeEnd4(TFlowImage& flow, TStroke& Stroke, sBox& box, bool undo);
    bool eventStrokeEnd5(TFlowImage& flow, TStroke& Stroke, sBox& box, bool undo);
    // The newest step at levels 1, 2, 4 and 5.
    void Draw(TFlowImage& flow, TStroke& Stroke);
    void Draw2(TFlowImage& flow, TStroke& Stroke);
    void Draw4(TFlowImage& flow, TStroke& Stroke);
    void Draw5(TFlowImage& flow, TStroke& Stroke);
    // The paper box of the newest step.
    void getLastUpdateBox(const TStroke& AStroke, sBox& ABox) const;
    // False above maxPaintLevel or for no level; level 1 drops the document
    // history (its layers keep their own).
    bool switchPaintLevel(ePaintLevel level);
    // Makes both stroke managers for the host's renderers and switches to
    // the host's paint level; false when a manager could not be made.
    bool startPaintModeQS5();
    void closePaintModeQS5();
    // The same for the second newest engine alone: its manager for the
    // host's renderer and stroke, the document going up to level 4 (true at
    // once when it already has that manager). Closing frees it and takes
    // the document back to level 2; false, nothing changed, when there is no
    // such manager, or when the document runs the newest engine too, which
    // closePaintModeQS5 closes.
    bool startPaintModeQS4();
    bool closePaintModeQS4();
    // Turns a first-level document into a second-level one: document
    // history, opaque layers and flow alpha, then the newest engine.
    bool changePaintModeQS1toQS2();
    CPenRender* getActivePenRender() const { return paperHost().activePenRender(*this); }
    CPenRender5* getActivePenRender5() const { return paperHost().activePenRender5(*this); }
    // Both managers bound to the active renderers and stroke, or to none.
    void setActiveObject();
    void resetStrokeManagers();
    void dispatchStrokeMngr(bool act);
    void syncStroke();
    void SetInfluenceOpaqueStroke4(bool AInfluence);
    CStrokeMngr* strokeManager4() const { return strokeMngr4.get(); }
    CStrokeMngr5* strokeManager5() const { return strokeMngr5.get(); }
    ePaintLevel maxLevel() const { return maxPaintLevel; }

    // ---- whole-layer and figure changes outside the stroke road (Paper_layerFill.cpp) ----
    //
    // Each works through the flow image (when given) and reloads it from the
    // layer afterwards, so the two agree. Most serve the replay of older
    // drawings; indices come from files and are checked.

    // The layer's colour := its mode's neutral colour; alpha 255 at paint
    // level 1, else 0. False for an invalid index or no raster layer.
    bool EventLayerClear(TFlowImage* flow, int32_t index, bool undo);
    // Every pixel := color, alpha 255 (only the colour, alpha kept, when the
    // main stroke protects transparency above level 1). Nothing recorded.
    bool orgEventLayerFill(TFlowImage* flow, int32_t index, uint32_t color);
    // color through the selection's coverage (no selection: the whole layer
    // opaque) into layer index, written back; the second form for a layer
    // of the list, with the flow image and the pyramid kept in step.
    bool qsFill(TFlowImage& flow, int32_t index, const TSelect& Select, uint32_t color);
    bool EventLayerFill(TFlowImage& flow, const TSelect& Select, int32_t index, uint32_t color);
    // Box (layer pixels) of layers 0..23 only: colour set, alpha kept; or
    // the mode's neutral colour at alpha 255.
    bool EventLayerRectFill(TFlowImage& flow, int32_t index, int32_t x, int32_t y, int32_t w, int32_t h,
                            uint32_t color);
    bool EventLayerRectCut(TFlowImage& flow, int32_t index, int32_t x, int32_t y, int32_t w, int32_t h);
    // The polygon (paper points) as a new selection of Select's active slot,
    // filled with color or the neutral colour; slot 0 is emptied after.
    bool EventLayerPolyFill(TFlowImage& flow, int32_t index, TSelectMng& Select, const sPos* points,
                            int32_t num, uint32_t color);
    bool EventLayerPolyCut(TFlowImage& flow, int32_t index, TSelectMng& Select, const sPos* points,
                           int32_t num);
    // A straight line (paper points) as a one-segment first-level stroke
    // on the stroke's target layer, recorded.
    bool EventLayerLine(TFlowImage& flow, TStroke& Stroke, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // The bounding box of the points grown by 2 pixels on every side; false
    // without points.
    static bool calcPointsBox(const sPos* points, int32_t num, int32_t& x, int32_t& y, int32_t& w,
                              int32_t& h);
    // The older merge of every visible layer (Paper_combine.cpp): possible
    // when at least two are visible and all have one mode (firstMode, the
    // lowest visible firstLayer, c visible layers); each next visible layer
    // is then composed into the lowest and deleted.
    bool CanLayerCombine(TLayerMode& firstMode, int32_t& firstLayer, int32_t& c);
    bool EventLayerCombine(TFlowImage* flow);

    // ---- gradient (Paper_grad.cpp) ----
    //
    // The document's gradient: its two points in 16.16 paper pixels, its
    // type and the colour stops it renders, which are the gradient tool's
    // working copy, or the player's while drawing events are replayed.

    // Integer points (each coordinate shifted into 16.16), float points
    // (rounded into 16.16), and 16.16 points as they are.
    void setGradation(const sPos& p0, const sPos& p1);
    void setGradation(const sFPos& p0, const sFPos& p1);
    void setGradationFX(const sPos& p0, const sPos& p1);
    // False (points 0) when the document has no gradient.
    bool getGradationFX(sPos& p0, sPos& p1) const;
    // Type, map, repeat mode and count into attr (enbAttr untouched).
    void getGradType(SGradAttr& attr) const;
    // Binds the current colour stops, then sets the kind; false when the
    // kind is out of range or there is no gradient.
    bool setGradType(uint8_t gt, uint8_t gm, uint8_t gr, int32_t rep);
    // setGradType with the gradient tool's working copy's attribute (the
    // defaults when there is no gradient tool), or the defaults.
    bool dispatchGradType();
    bool dispatchDefaultGradType();
    // The player's stops while replaying, else the gradient tool's working
    // copy's (nullptr when there is none).
    CColorSlotGroup* getCurGradColorGroup() const;
    // The gradient's colour (red low) at a paper point; 0 without one.
    uint32_t calcGradColor(const sPos& pos) const;
    CGradation* gradation() const { return m_grad.get(); }

    // ---- merged images ----

    TTC* VRAM() const;
    // nullptr outside 0..4.
    TTC* getMergedImageLevel(int32_t index) const;
    // The same level as the merge stores into it; nullptr outside 0..4.
    TSharedRowTC* mergedLevel(int32_t index) const;
    // What a running stroke's merges keep of the layers below its own; made
    // on first use, emptied whenever a stroke begins or ends.
    CMergeBelowCache& mergeBelowCache();
    void dropMergeBelowCache();
    // Canvas colour at full opacity over box when it is shown, else the
    // clear value.
    void fillCanvasColor(TMTC& tc, const sBox& box) const;
    // Refused unless the canvas colour is white; false when nothing changes.
    bool switchVisCanvasColor(bool sw, bool bg, bool updt);
    bool switchVisCanvasColor(bool sw) { return switchVisCanvasColor(sw, bVisBGPat, true); }
    bool switchVisBGPattern(bool bg);
    // Shrinks the merged picture into m_preview over box (preview pixels);
    // with the canvas hidden, transparency shows as a checkerboard or white.
    void makePreviewImage(const sBox& box, bool merge);
    void UpdateVRAM(bool grid, bool updateCache);

    uint32_t LayerBindVersion() const { return FLayerBindVersion; }
    // A new value picks the merge routine and rebuilds every level.
    void setLayerBindVersion(uint32_t value);
    // Merges box of one level (clamped to 0..4; nullptr: the whole level).
    void UpdateMergedImage(int32_t AImageIndex, const sBox* AUpdateBox);
    // The same paper area on all five levels (nullptr: the whole paper).
    void UpdateMergedImages(const sBox* AUpdateBox);
    void makeMergedImage();
    void makeMergedImage(int32_t AIndex) { UpdateMergedImage(AIndex, nullptr); }
    // The merged colour at a paper point of level 0.
    uint32_t GetMergedColor(const sPos& APos) const;
    // The two merge routines and their layer-set routines.
    void mergeLayers(int32_t AImageIndex, const sBox* AUpdateBox);
    void mergeLayersLegacy(int32_t AImageIndex, const sBox* AUpdateBox);
    // Composes the set whose begin marker is s into M over box (level
    // pixels), starting from box of parent when given; with prepare the
    // nested sets are composed into their begin markers first. False when s
    // is no begin marker.
    bool mergeLayerSet(int32_t s, TMTC& M, bool prepare, const sBox& box, int32_t level, const TMTC* parent);
    bool mergeLayerSetLegacy(int32_t s, TMTC& M, bool prepare, const sBox& box, int32_t level);
    // Records layer idx in the group table; its effective opacity (0 when
    // hidden).
    uint8_t updtGrpLyrTbl(int32_t idx, tblLyrGrpAttr& ltbl) const;
    // Previews: a free transform of pixels, a moved selected area.
    bool isTransformImage() const { return FFreeTransformer && FFreeTransformer->isTransformingImage(); }
    bool isMoveLayerSelectArea() const { return FSelectSplitter != nullptr; }
    // The scratch images of a level the merge composes sets and clipping
    // groups in (level clamped to 0..4).
    TMTC* mergeScratch(int32_t level) const;
    TMTC* clippingScratch(int32_t level) const;
    TMTC* targetScratch(int32_t level) const;
    // The merge takes the flow image in place of its layer, or over every
    // layer at the end.
    bool useFlowImage() const { return FUseFlowImage; }
    void setUseFlowImage(bool value) {
        if (value != FUseFlowImage) dropMergeBelowCache();
        FUseFlowImage = value;
    }
    bool mergeFlowImageLast() const { return FMergeFlowImageLast; }
    void setMergeFlowImageLast(bool value) { FMergeFlowImageLast = value; }
    IPaperTransformPreview* freeTransformer() const { return FFreeTransformer.get(); }
    IPaperMovePreview* selectSplitter() const { return FSelectSplitter.get(); }
    // The on-canvas text editor is typing a selection.
    bool useFlowImageWithTextSelect() const;

    // ---- merge thread ----

    bool StopMergeFlag() const { return FStopMergeFlag.load(); }
    // Also the free transform's flag.
    void setStopMergeFlag(bool value);
    // The merge thread: before a piece of work. Marks the thread busy, then
    // answers false (marking it idle again) when the merge is held or
    // stopped. Marking busy first is what lets a holder that saw the thread
    // idle trust that it stays out.
    bool beginMergeWork();
    // The merge thread: after a piece of work.
    void endMergeWork();
    // The user-interface thread is holding the merge.
    bool isMergeHeld() const { return FMergeHoldCount.load() > 0; }
    // Waits until the merge thread is idle: MERGE_WAIT_SLICE_MS at a time,
    // handling pending window messages after each slice that ran out, except
    // during playback. Stops on any other wait result.
    void waitForMergeIdle();
    const std::string& threadUpdateEventName() const { return FThreadUpdateEventName; }

    // ---- undo and redo (Paper_undo.cpp, Paper_redo.cpp) ----
    //
    // Pushes answer how they ended; a refused push (undo disabled, no
    // history) is no failure of the operation that pushes.

    bool isUsingNewUndo() const { return undoMngrEx != nullptr; }
    bool isUndoEnable() const;
    bool CanLayerUndo(int32_t index) const;
    bool canLayerRedo(int32_t index) const;
    // Bytes held by that layer's own history.
    uint64_t UndoBufferSize(int32_t index) const;
    // The layer's whole image; then as the box form.
    SUndoResult pushUndo(int32_t index, udCmdName cmd);
    SUndoResult pushUndo(CLayerData* layer, udCmdName cmd);
    // Pixels, alpha bytes or a command entry by the command's data type.
    SUndoResult pushUndo(CLayerData* layer, const sBox& box, udCmdName cmd);
    // Value entries.
    SUndoResult pushUndo(SUndoArg obj, SUndoArg value, SUndoArg value2, udCmdName cmd);
    // Image, value, structure, mask and ruler entries; the second form sets
    // the entry's box afterwards.
    SUndoResult pushUndo(SUndoArg obj, udCmdName cmd, SUndoArgs args);
    SUndoResult noteMaskSwitch(SUndoResult r, udCmdName cmd);
    SUndoResult pushUndo(SUndoArg obj, udCmdName cmd, SUndoArgs args, const sBox& box);
    // The document history when there is one, else the layer's own.
    SUndoResult UndoStock(int32_t index, udCmdName cmd);
    SUndoResult undoStockPart(int32_t index, const sBox& box, udCmdName cmd);
    SUndoResult undoStockPart(int32_t index, int32_t x, int32_t y, int32_t w, int32_t h, udCmdName cmd);
    SUndoResult orgUndoStock(int32_t index);
    SUndoResult orgUndoStockPart(int32_t index, int32_t x, int32_t y, int32_t w, int32_t h);
    // Frees the whole history (and the recorder's redo positions).
    void disposeUndoAll();
    void disposeRedo();
    // Every layer's own history too.
    void EventEditUndoDispose();
    // Applies a changed undo depth of the settings; false when the
    // recorder's ring could not be resized (limits then unchanged).
    bool dispatchUndoCount();
    // One step back (forward) of the document and the recorder together.
    // index becomes the step's layer; rect the paper area to refresh;
    // update the step's refresh flags. False when nothing was done.
    bool eventLayerUndo(TFlowImage* flow, int32_t& index, sRect& rect, uint16_t& update);
    bool eventLayerRedo(TFlowImage* flow, int32_t& index, sRect& rect, uint16_t& update);
    // The layer's own pixel history, for documents without a document one.
    bool orgEventLayerUndo(TFlowImage* flow, int32_t index, sRect& rect);
    void dispatchCanvasSize(TFlowImage* flow, int32_t index, bool repos);
    // The mask state without recording (the undo of a mask state step).
    bool isMaskVisible() const { return bVisMask; }
    bool isMaskEnabled() const { return bEnbMask; }
    void setMaskState(bool visible, bool enabled) {
        bVisMask = visible;
        bEnbMask = enabled;
    }

    // ---- several layers, layer rectangles, selections and fills ----
    //
    // (Paper_active.cpp, Paper_layerRect.cpp, Paper_select.cpp,
    // Paper_fillEvents.cpp.) Rectangles are paper rectangles; "the content
    // rectangle" of a raster layer is that of its pixels with alpha above 0.

    // The highest visible layer with colour at paper point (x, y); hidden
    // layers and those of opacity 0 count with their clipping members as
    // absent. -1 when none.
    int32_t getTopLevelLayerIndex(int32_t X, int32_t Y) const;
    // Activates that layer (with the document's flow image) when found.
    void EventLayerActive(int32_t X, int32_t Y, bool& AActive);
    bool SelectedMultipleLayers() const { return FSelectedLayerIndexList.size() > 1; }
    bool SelectedLayer(int32_t AIndex) const;
    // A valid index, not yet selected and no set's begin marker.
    void selectLayer(int32_t AIndex);
    void selectLayers(int32_t ABeginIndex, int32_t AEndIndex);
    // Never the active layer.
    void deselectLayer(int32_t AIndex);
    void deselectAllLayers() { FSelectedLayerIndexList.clear(); }
    void deselectLayersExceptActive();
    bool SelectLinkGroup() { return false; }
    bool CanSelectedLayersMaskProtect() const;
    bool SelectedLayersIsProtectedMask() const;
    bool SelectedLayersIsCliped() const;
    // Whether the selected layers may be dropped at list position ADstIndex.
    bool CanMoveSelectedLayers(int32_t ADstIndex) const;
    // Live opacity preview: every layer's opacity kept, then put back.
    void BackupAllLayersOpacity();
    void RestoreAllLayersOpacity();
    bool ChangeLayersOpacity(int32_t AOpacity, bool AUndo);
    bool EventMultipleLayersOpacity(const std::vector<int32_t>& AIndexList, int32_t AOpacity, bool AUndo);
    bool ProtectLayers(bool AProtect, bool AUndo);
    bool EventMultipleLayersMaskProtect(const std::vector<int32_t>& AIndexList, bool AProtect, bool AUndo);
    bool ChangeLayersClipping(bool AClipping, bool AUndo);
    bool EventMultipleLayersClipping(const std::vector<int32_t>& AIndexList, bool AClipping, bool AUndo);
    void EventMultipleLayersLink(const std::vector<int32_t>&, bool) {}

    // With limit, cut to the active mask's content rectangle (and true even
    // when nothing is left).
    bool calcLayerRect(int32_t index, sRect& rect, bool limit) const;
    // The layer and the layers above it with a deeper group level.
    bool calcLayerGroupRect(int32_t index, sRect& rect) const;
    // Every layer that moves with it (raster content, text boxes).
    bool calcMoveLayerRect(int32_t index, sRect& rect) const;
    bool calcTransformLayerRect(int32_t index, sRect& rect) const;
    // The paper grown by every visible layer's content.
    void calcAllViewLayerRect(sRect& rect) const;
    bool hasOpaquePixelInSelectArea() const;
    bool EventLayerMode(int32_t index, TLayerMode mode, bool undo);

    bool hasActiveMask() const;
    bool hasActiveMaskImage() const;
    bool isActiveMaskExtend() const;
    int32_t getActiveMaskIndex() const;
    CMaskData* getActiveMaskData() const;
    CMaskData* getMaskData(int32_t index) const;
    int32_t getMaskCount() const;
    int32_t getViewMaskValue(int32_t x, int32_t y, int32_t n) const;
    void EnableSelection() { bEnbMask = bVisMask = true; }
    void updateSelectWindow(int32_t index);
    void updateSelectWindowAll();
    void updateMaskPreview();
    // The combine mode the modifier keys ask for (matNew without a mask image).
    eMaskAddType getMaskAddType() const;
    bool eventSelectRect(TFlowImage* flow, int32_t layer, const sFPos& p0, const sFPos& p1, eMaskAddType mode,
                         bool undo);
    bool eventSelectPolygon(TFlowImage* flow, int32_t layer, const sFPos* points, int32_t count,
                            eMaskAddType mode, bool antiAlias, bool undo);
    bool eventSelectEllipse(TFlowImage* flow, int32_t layer, int32_t version, const sFPos& p0,
                            const sFPos& p1, eMaskAddType mode, bool antiAlias, bool undo);
    bool eventSelectAll(TFlowImage* flow, int32_t layer, bool undo);
    bool eventSelectDelete(TFlowImage* flow, int32_t layer, bool undo);
    bool eventSelectInvert(TFlowImage* flow, int32_t layer, bool undo);
    bool eventSelectActivate(TFlowImage* flow, int32_t layer, int32_t mask, bool undo);
    bool eventSelectName(TFlowImage* flow, int32_t layer, int32_t mask, const std::string& title, bool undo);
    bool eventSelectInsert(TFlowImage* flow, int32_t layer, int32_t mask, bool undo);
    bool eventSelectRemove(TFlowImage* flow, int32_t layer, int32_t mask, bool undo);
    bool eventSelectDuplicate(TFlowImage* flow, int32_t layer, int32_t mask, bool undo);
    bool eventSelectCutOutside(TFlowImage* flow, int32_t layer, int32_t mask, bool undo);
    bool eventSelectMove(TFlowImage* flow, int32_t layer, int32_t dst, int32_t src, bool undo);
    bool eventSelectBind(TFlowImage* flow, int32_t layer, int32_t dst, int32_t src, eMaskAddType mode,
                         bool undo);
    bool eventMaskVisible(bool value, bool undo);
    bool eventMaskEnable(bool value, bool undo);
    bool eventMoveActiveMask(int32_t dx, int32_t dy, bool undo);
    // The active mask made from the text drawn into the flow alpha, combined
    // by the modifier keys; the second form takes the combine mode as
    // recorded.
    bool eventSelectText(TFlowImage* flow, int32_t layer, bool undo);
    bool eventSelectText(TFlowImage* flow, int32_t layer, eMaskAddType mode, bool undo);

    // Points in layer coordinates.
    bool eventFillRect(TFlowImage* flow, int32_t layer, const sFPos& p0, const sFPos& p1, bool storeUndo,
                       bool undo);
    bool eventFillPolygon(TFlowImage* flow, int32_t layer, const sFPos* points, int32_t count, bool antiAlias,
                          bool undo);
    bool eventFillEllipse(TFlowImage* flow, int32_t layer, int32_t version, const sFPos& p0, const sFPos& p1,
                          bool antiAlias, bool undo);
    bool eventFillAll(TFlowImage* flow, int32_t layer, uint32_t color, bool storeUndo, bool undo);
    bool eventLayerGradation(TFlowImage* flow, int32_t layer, const sFPos& p0, const sFPos& p1,
                             bool pointsOnly, bool undo);
    bool eventLayerMaskFill(TFlowImage* flow, int32_t layer, uint8_t alpha, bool undo);
    bool eventLayerMaskNega(TFlowImage* flow, int32_t layer, bool undo);
    bool eventSelectCopyLayerMask(TFlowImage* flow, int32_t layer, int32_t mask, bool undo);
    bool eventLayerDeleteWithMaskEx(int32_t layer, bool undo);
    // A paper-sized copy of the layer (source 0) or of the merged picture
    // (1), black where it has nothing; the caller owns it.
    std::unique_ptr<TMTC> makeViewImage2(int32_t layer, int32_t source) const;
    // Start in layer coordinates; source and tolerance -1 take the settings.
    bool eventFloodFill(TFlowImage* flow, int32_t layer, const sPos& start, bool antiAlias, bool erase,
                        bool undo, int32_t source = -1, int32_t tolerance = -1);
    bool eventMagicWand2(TFlowImage* flow, int32_t layer, const sPos& start, eMaskAddType mode,
                         bool antiAlias, bool undo, int32_t source = -1, int32_t tolerance = -1);
    // The apply steps of the two: the area waits in the flow alpha; start in
    // paper coordinates; the finder's version is not kept.
    bool __eventFloodFill(TFlowImage* flow, int32_t layer, const sPos& start, bool antiAlias, bool erase,
                          bool undo, uint16_t version);
    bool __eventMagicWand2(TFlowImage* flow, int32_t layer, const sPos& start, eMaskAddType mode,
                           bool antiAlias, bool undo, uint16_t version);
    // Replay of finished fill results (the player decodes them into the flow
    // alpha): the selection at the layer's place or at pos with size, the
    // colour (or the erase) through the area, on the layer as it is or on a
    // copy of it resized to size at pos.
    bool __eventMagicWand_Old(TFlowImage* flow, int32_t layer, eMaskAddType mode);
    bool __eventMagicWandEx(TFlowImage* flow, int32_t layer, eMaskAddType mode, const sPos& pos,
                            const sSize& size);
    bool __eventSeedFill_Old(TFlowImage* flow, int32_t layer, bool erase);
    bool __eventSeedFillEx(TFlowImage* flow, int32_t layer, bool erase, const sPos& pos, const sSize& size);
    // The older clearing of the selected part: the erase colour laid over
    // the whole layer through the selection.
    bool eventLayerDeleteWithMask(int32_t layer, uint32_t color, bool storeUndo, bool undo);
    // A new layer of size holding the layer's pixels of the paper box at
    // (x, y), which lands at the paper origin; attributes copied.
    std::unique_ptr<CLayerData> copyLayerBox(const CLayerData& layer, const sSize& size, int32_t x,
                                             int32_t y) const;

    // ---- adding, deleting, copying, moving, renaming and pasting layers ----
    //
    // (Paper_layerEvents.cpp.) Each checks first and changes nothing when
    // refused; with undo it records its packet once the change is made and
    // pushes one undo entry. Names are UTF-8.

    // Room for one more layer; with chklm other than -1 also a blend mode
    // in range.
    bool CanLayerAdd(int32_t chklm) const;
    // At least one layer stays after the selected layers are deleted.
    bool CanLayerDelete() const;
    // At active + 1 (inside an expanded set whose end marker is active), of
    // paper size, opaque and visible.
    bool eventLayerAdd(TFlowImage* flow, TLayerMode lm, bool undo);
    bool eventLayerAdd(TFlowImage* flow, int32_t idx, int32_t w, int32_t h, TLayerMode lm, int32_t trans,
                       bool vis, bool undo);
    void orgEventLayerAdd(TFlowImage* flow, TLayerMode lm);
    // A layer inserted at idx inside a group joins it.
    bool chgGroupLevelOnInsertLayer(int32_t idx);
    // col: BGRA fill colour.
    bool eventLayerAddEx(TFlowImage* flow, int32_t idx, int32_t w, int32_t h, TLayerMode lm, int32_t trans,
                         uint32_t col, const std::string& str, bool vis, bool undo);
    bool EventLayerDelete(TFlowImage* flow, int32_t index, bool undo);
    void orgEventLayerDelete(TFlowImage* flow, int32_t index);
    // A set's end marker deletes the set, any other layer itself.
    bool doLayerDelete(TFlowImage* flow, int32_t idx, bool undo);
    bool eventLayerCopy(TFlowImage* flow, int32_t index, bool undo);
    void orgEventLayerCopy(TFlowImage* flow, int32_t index);
    // Layer src moves to list position dst.
    bool EventLayerInsert(TFlowImage* flow, int32_t src, int32_t dst, bool undo);
    bool eventLayerName(TFlowImage* flow, int32_t idx, const std::string& name, bool undo);
    // idx -1: the active layer; val -1 toggles, 0 clears, above 0 sets.
    bool eventLayerMaskProtected(int32_t idx, int32_t val, bool undo);
    // Applies the fields of AProperty named by the LOV_ bits of
    // AModifiedProperty.
    bool eventLayerProperty(int32_t AIndex, const TLayerOptionValue& AProperty, uint32_t AModifiedProperty,
                            bool AUndo);
    // tc as a new layer at active + 1, at least paper-sized; hdr may be null.
    bool eventPasteNewLayer(TFlowImage* flow, const TMTC& tc, const SQlyHeader* hdr, const std::string& nam,
                            bool undo);
    // tc over the top-left box of layer idx that both cover.
    bool eventLayerPaste(TFlowImage* flow, int32_t idx, const TMTC& tc, const SQlyHeader* hdr,
                         const std::string& name, bool undo);
    // The same two pastes as older builds recorded them, the name an 8-bit
    // code-page buffer (up to its first zero byte); the new layer goes on
    // top of the list and is only made current.
    bool eventPasteNewLayerA(TFlowImage* flow, const TMTC& tc, const SQlyHeader* hdr, const std::string& namA,
                             bool undo);
    bool eventLayerPasteA(TFlowImage* flow, int32_t idx, const TMTC& tc, const SQlyHeader* hdr,
                          const std::string& nameA, bool undo);
    // A new mask at ADstIdx holding ASrcCh, at AViewPos, made current.
    bool eventPasteMask(int32_t ADstIdx, const TChannel* ASrcCh, const TPoint& AViewPos,
                        const std::string& ATitle, bool AUndo);

    // Merging layers (Paper_layerMerge.cpp). The merged layer keeps the
    // lower layer's identifier.
    bool CanLayerCombLower(int32_t index);
    // index into index - 1 in place (at the first paint level by the older
    // blit, never recorded).
    bool EventLayerCombLower(TFlowImage* flow, int32_t index, bool undo);
    bool eventLayerBindBelow(TFlowImage* flow, int32_t idx, uint32_t ver, bool undo);
    // A new merged layer in place of the two.
    bool eventLayerBindBelowEx(TFlowImage* AFlowImage, int32_t AIndex, uint32_t ABindVersion, bool AUndo);
    // Every shown layer merged into one new layer at the bottom, painted on
    // the canvas colour (opaque with AFillCanvas); hidden layers stay.
    bool eventAllVisibleLayerMerge(TFlowImage* AFlowImage, bool AFillCanvas, uint32_t AVersion, bool AUndo);
    // The older flattening of every shown layer into the bottom one: top
    // receives the lowest shown index (-1 for none); possible when two or
    // more are shown and the lowest is layer 0 (tp 0 also asks a bottom
    // mode that ver allows). tp 0 composes with the tile blit and makes the
    // result opaque; otherwise the layer blends of version ver.
    bool canBindLayerAll(int32_t& top, int32_t tp, uint32_t ver) const;
    bool eventBindLayerAll(TFlowImage* flow, int32_t tp, uint32_t ver, bool undo);

    // Layer sets (Paper_layerSets.cpp), named by their end marker's index.
    std::string getLayersetDefaultCaption() const;
    // An empty set at AIndex.
    bool eventLayersetCreate(int32_t AIndex, TLayerMode AMode, const std::string& ACaption, bool AUndo);
    bool eventLayersetDelete(int32_t AIndex, bool AUndo);
    // The set ending at ASrc moved to ADst (below, the set starts there;
    // above, it ends there); refused for a place inside the set.
    bool eventLayersetInsert(int32_t ASrc, int32_t ADst, bool AUndo);
    // A copy of the set ending at AIndex, nested sets paired among the
    // copies, directly above it; with AChangeCaption it takes a copy caption.
    bool eventLayersetDuplicate(int32_t AIndex, bool AChangeCaption, bool AUndo);
    // Opens or closes the set in the list views; neither recorded nor undone.
    void eventLayersetExpand(int32_t AIndex);
    int32_t getLayersetNestLevel(int32_t AIndex) const;
    bool CanMoveLayerset(int32_t ADst, int32_t ASrc) const;
    // Whether every selected layer (any, when none is) may go into the set
    // ending at ADst; the second form asks it for layer ASrc alone.
    bool CanDropIntoLayerset(int32_t ADst) const;
    bool CanDropIntoLayerset(int32_t ADst, int32_t ASrc) const;
    // The set flattened into one layer at its begin marker's place.
    bool eventLayersetMerge(int32_t AIndex, uint32_t AVersion, bool AUndo);
    // Pairs the markers of a list just read and gives each begin marker its
    // end marker's state. A list whose markers do not nest is refused whole
    // (lastFailure pfException, the message saying which marker is
    // unmatched).
    bool setLayerSetPair();
    static constexpr const char* kLayersetPairEndText = "layer set end marker without a begin marker";
    static constexpr const char* kLayersetPairBeginText = "layer set begin marker without an end marker";

    // ---- moving layers on the paper, groups, links (Paper_layerMove.cpp, Paper_layerGroup.cpp) ----
    //
    // A move never loses pixels: a layer whose image would leave part of the
    // paper uncovered is replaced by a larger copy holding the whole old
    // image. Offsets are paper pixels. Every operation that moves several
    // layers makes all the copies it needs before it changes anything, so a
    // move that fails changes nothing.

    // Bit 1: the moved image no longer covers the paper horizontally; bit 2
    // vertically.
    int32_t calcLayerMoveState(const CLayerData& layer, int32_t dx, int32_t dy) const;
    // The larger image for a move of state: its view position, its size and
    // where the old image goes inside it (x, y, old width, old height).
    static void calcMovedLayerGeometry(const CLayerData& layer, TPoint& viewPos, sSize& size, sBox& copyPos,
                                       int32_t state, int32_t dx, int32_t dy);
    // A copy of the layer (all attributes) at size holding its old image at
    // copyPos; nullptr when it cannot be made.
    std::unique_ptr<CLayerData> makeMovedLayer(const CLayerData& layer, const sSize& size,
                                               const sBox& copyPos, const TPoint& viewPos) const;
    // The copy a move of the layer by (dx, dy) of state (above 0) replaces
    // it with: the whole old image moved, the paper covered again; nullptr
    // when it cannot be made.
    std::unique_ptr<CLayerData> makeMovedCopy(const CLayerData& layer, int32_t state, int32_t dx,
                                              int32_t dy) const;
    // One layer; a group head moves its group, a linked layer its links.
    bool eventLayerMove(TFlowImage* flow, int32_t index, int32_t dx, int32_t dy, bool record);
    // One raster layer replaced by its larger copy (attrMode is recorded).
    bool eventLayerMoveEx(TFlowImage* flow, int32_t index, int32_t state, int32_t dx, int32_t dy,
                          int32_t attrMode, bool record);
    // Every layer that moves with layer index (a set with its content and
    // links), with the active mask when withMask.
    bool eventLayerMoveEx2(TFlowImage* flow, int32_t index, int32_t dx, int32_t dy, bool withMask,
                           bool record);
    // The mask's viewPos decreases by offset; false without that mask.
    bool moveSelect(int32_t maskIndex, const TPoint& offset, bool updateWindow);
    // A raster layer with the selection of mask maskIndex.
    bool eventLayerSelectMove(TFlowImage* flow, int32_t index, int32_t maskIndex, const TPoint& offset,
                              bool record);
    bool eventLayerSelectMoveEx(TFlowImage* flow, int32_t index, int32_t maskIndex, int32_t state,
                                const TPoint& offset, bool record);
    // The count layers from index (a group); the layer and its links.
    bool eventLayerGroupMove(TFlowImage* flow, int32_t index, int32_t count, const TPoint& offset,
                             bool record);
    bool eventLayerLinkMove(TFlowImage* flow, int32_t index, const TPoint& offset, bool record);
    // The same with the selection of mask maskIndex (without its image as
    // the moves above).
    bool eventLayerGroupSelectMove(TFlowImage* flow, int32_t index, int32_t maskIndex, int32_t count,
                                   const TPoint& offset, bool record);
    bool eventLayerLinkSelectMove(TFlowImage* flow, int32_t index, int32_t maskIndex, const TPoint& offset,
                                  bool record);
    // The oldest drawings' move: the image made paper-sized again, the old
    // one at (dx, dy) in it; nothing recorded.
    void orgEventLayerMove(TFlowImage* flow, int32_t index, int32_t dx, int32_t dy);

    bool canGroup(int32_t index, bool in, bool refresh);
    bool canGroup(bool in, bool refresh) { return canGroup(ActiveLayer(), in, refresh); }
    // The layers index .. index + count - 1 shown or hidden.
    bool eventLayerGroupVisible(int32_t index, int32_t count, bool visible, bool record);
    bool hasLayerGroup();
    // The layer with its members (1 at least).
    int32_t getLayerGroupCount(int32_t index);
    int32_t getActiveLayerGroupCount() { return getLayerGroupCount(ActiveLayer()); }
    // The group of count layers at index moved to list position dst.
    bool eventLayerGroupInsert(TFlowImage* flow, int32_t index, int32_t count, int32_t dst, bool record);
    // The group's head deleted; its members move up one level.
    bool eventLayerGroupDelete(TFlowImage* flow, int32_t index, bool record);
    bool canGroupDelLayers(int32_t index);
    // The whole group of count layers at index deleted.
    bool eventGroupDelLayers(TFlowImage* flow, int32_t index, int32_t count, bool record);
    bool GetLinkIndexBackup(std::vector<int32_t>& buffer) const;
    // Layers linked to no other lose their link number.
    void optimizeLinkIndex();
    bool isLinked(int32_t index) const;
    bool isLinked(int32_t a, int32_t b) const;
    bool LinkedWithSelectedLayers(int32_t index) const;
    // Links a and b, or unlinks them when they are linked.
    bool eventLayerLink(int32_t a, int32_t b, bool record);

    // ---- several layers moved in the list, deleted, duplicated and pasted ----
    //
    // (Paper_layersMulti.cpp.) The lists name layers by index, in any
    // order; an end marker stands for its whole set and a begin marker on
    // its own is passed over. An index outside the list refuses the whole
    // operation. The entry forms work on the selected layers and record.

    // The selection (or the active layer) moved to list position ADstIndex.
    bool InsertLayers(int32_t ADstIndex);
    bool EventMultipleLayersInsert(TFlowImage* AFlowImage, const std::vector<int32_t>& AIndexList,
                                   int32_t ADstIndex, bool AUndo);
    // Into the set whose end marker is ADstIndex: those from below at the
    // bottom of its content, those from above at the top.
    bool DropLayers(int32_t ADstIndex);
    bool EventMultipleLayersDrop(TFlowImage* AFlowImage, const std::vector<int32_t>& AIndexList,
                                 int32_t ADstIndex, bool AUndo);
    // Refused when no layer would be left.
    bool DeleteLayers();
    bool EventMultipleLayersDelete(TFlowImage* AFlowImage, const std::vector<int32_t>& AIndexList,
                                   bool AUndo);
    // Each copy directly above its source, sets copied whole with their own
    // marker pairs; every copy is made before any goes in.
    bool DuplicateLayers();
    bool EventMultipleLayersDuplicate(TFlowImage* AFlowImage, const std::vector<int32_t>& AIndexList,
                                      bool AUndo);
    // The layers inserted above the active one, the first on top, and
    // selected. The document takes them (the list is emptied) unless it
    // answers false, when nothing was inserted: an empty list, or a layer of
    // no known kind.
    bool EventPasteLayers(std::vector<std::unique_ptr<CLayerData>>& APasteLayerList, int32_t ADstIndex,
                          bool AUndo);

    // ---- several layers moved, flipped and turned on the paper (Paper_layersFlip.cpp) ----
    //
    // The entry forms take every layer that moves with a selected one. A
    // layer whose content would leave its image is replaced by a larger
    // one; the replaced layers go to the history. Only raster layers turn;
    // the move also moves text layers. Every new layer is made before any
    // replaces its old one, so an operation that fails changes nothing.

    bool MoveLayers(int32_t ADX, int32_t ADY, bool AMoveMask, bool AUndo);
    // With AMoveMask the active mask travels with the layers.
    bool EventMultipleLayersMove(TFlowImage* AFlowImage, const std::vector<int32_t>& AIndexList, int32_t ADX,
                                 int32_t ADY, bool AMoveMask, bool AUndo);
    // Within the active mask when it holds an image, else whole.
    bool FlipSelectedLayersHorizontally();
    bool FlipSelectedLayersVertically();
    // Refused while a mask image is active (180: the current mask).
    bool RotateLayers90();
    bool RotateLayers180();
    bool RotateLayers270();
    // Whole contents mirrored within the union of their rectangles; false
    // when no listed raster layer has content.
    bool EventMultipleLayersFlipHorizontally(const std::vector<int32_t>& AIndexList, bool AUndo);
    bool EventMultipleLayersFlipVertically(const std::vector<int32_t>& AIndexList, bool AUndo);
    // What mask AMaskIndex selects mirrored within its enabled rectangle,
    // the mask with it; false when the mask selects nothing.
    bool EventMultipleLayersFlipHorizontally(const std::vector<int32_t>& AIndexList, int32_t AMaskIndex,
                                             bool AUndo);
    bool EventMultipleLayersFlipVertically(const std::vector<int32_t>& AIndexList, int32_t AMaskIndex,
                                           bool AUndo);
    // Clockwise on the screen, half a turn, anticlockwise, about the centre
    // of the union of the contents.
    bool EventMultipleLayersRotate90(const std::vector<int32_t>& AIndexList, bool AUndo);
    bool EventMultipleLayersRotate180(const std::vector<int32_t>& AIndexList, bool AUndo);
    bool EventMultipleLayersRotate270(const std::vector<int32_t>& AIndexList, bool AUndo);
    // Older recordings: the new layers keep only the blend mode, viewSize
    // and title of the old ones.
    bool EventMultipleLayersFlipHorizontallyBefore5512(const std::vector<int32_t>& AIndexList, bool AUndo);
    bool EventMultipleLayersFlipVerticallyBefore5512(const std::vector<int32_t>& AIndexList, bool AUndo);
    bool EventMultipleLayersFlipHorizontallyBefore5512(const std::vector<int32_t>& AIndexList,
                                                       int32_t AMaskIndex, bool AUndo);
    bool EventMultipleLayersFlipVerticallyBefore5512(const std::vector<int32_t>& AIndexList,
                                                     int32_t AMaskIndex, bool AUndo);
    bool EventMultipleLayersRotate90Before5512(const std::vector<int32_t>& AIndexList, bool AUndo);
    bool EventMultipleLayersRotate180Before5512(const std::vector<int32_t>& AIndexList, bool AUndo);
    bool EventMultipleLayersRotate270Before5512(const std::vector<int32_t>& AIndexList, bool AUndo);

    // ---- clipping, visibility, opacity and cut-outside (Paper_layerVis.cpp) ----

    bool isIndexValid(int32_t index) const { return index >= 0 && index <= MaxLayerIndex(); }
    // r: the paper grown by the layers first .. first + count - 1 (whose
    // visibility equals visible); the number of layers that grew it.
    int32_t findMaxVisRect(int32_t first, int32_t count, sRect& r, bool visible) const;
    int32_t findMaxVisRect(sRect& r, bool visible) const {
        return findMaxVisRect(0, getLayerCount(), r, visible);
    }
    int32_t findMaxRect(int32_t first, int32_t count, sRect& r) const;
    int32_t findMaxRect(sRect& r) const { return findMaxRect(0, getLayerCount(), r); }
    // A layer reaching beyond the paper cut down to the paper.
    bool eventLayerCutOutside(TFlowImage* flow, int32_t index, bool record);
    // The same for a raster layer or every raster layer of a set (by its end
    // marker); false when a copy cannot be made.
    bool eventLayerCutOutsideEx(TFlowImage* flow, int32_t index, bool record);
    // Toggles the layer's clipping onto the layer below.
    bool eventLayerClipping(int32_t index, bool record);
    // The clipping group of index released, or merged into one layer.
    bool eventReleaseClippingGroup(int32_t index, bool record);
    bool eventBindClippingGroupEx(int32_t index, uint32_t version, bool record);
    int32_t getVisibleLayerCount() const;
    bool eventLayerVisOnly(int32_t index, bool record);
    bool eventLayerVisOnlyEx(int32_t index, bool record);
    bool eventLayerVisAll(int32_t index, bool visible, bool record);
    void eventLayerVisFlip(int32_t index, bool record);
    // No history, no update rectangle.
    void SetLayerTrans(int32_t index, int32_t opacity);
    bool EventLayerVisible(int32_t index, bool visible, bool record);
    bool GetVisibleBackup(std::vector<uint8_t>& buffer) const;
    // The layers with a non-zero flag shown or hidden; backup (the
    // visibility before, from GetVisibleBackup) goes to the history.
    bool EventLayersVisible(bool visible, std::span<const uint8_t> flags, std::vector<uint8_t>& backup,
                            bool record);
    bool eventLayerDither(int32_t index, bool enable, int32_t density, bool record);

    // ---- flipping, inverting and turning layers and the document ----
    //
    // (Paper_layerCmd.cpp, Paper_layerTransform.cpp, Paper_rot90.cpp.) cmd
    // is a layer command of the undo model: udcnCmdFlipLR, udcnCmdFlipTB,
    // udcnCmdNot or udcnCmdRot180 on one layer, the forms 12-15 on several.
    // A text layer mirrors where its text lies or inverts its colour.

    // The command on the whole layer.
    bool eventLayerCmd(TFlowImage* flow, int32_t index, udCmdName cmd, bool undo);
    bool orgEventLayerMirror(TFlowImage* flow, int32_t index, bool undo);
    bool orgEventLayerUpsideDown(TFlowImage* flow, int32_t index, bool undo);
    bool orgEventLayerNegaposi(TFlowImage* flow, int32_t index, bool undo);
    bool orgEventLayer180(TFlowImage* flow, int32_t index, bool undo);
    // The command inside the selection of mask maskIndex (-1: the active
    // one), the changed pixels laid back through the mask; alpha too when
    // alphaMayChange. Without a selection eventLayerCmd.
    bool eventLayerCmdEx(TFlowImage* flow, int32_t index, int32_t maskIndex, udCmdName cmd,
                         bool alphaMayChange, bool undo);
    // eventLayerCmdEx with the active mask, alpha changing unless locked.
    bool eventLayerFlipLR(TFlowImage* flow, int32_t index, bool undo);
    bool eventLayerFlipTB(TFlowImage* flow, int32_t index, bool undo);
    bool eventLayerNega(TFlowImage* flow, int32_t index, bool undo);
    bool eventLayerRot180(TFlowImage* flow, int32_t index, bool undo);
    bool isLayerMaskProtected(int32_t index) const;
    bool LayerHasExtendsize(int32_t index) const;
    bool ActiveLayerHasExtendSize() const;
    // A command of 12-15 on every visible layer, or on every layer.
    bool eventVisLayerCmd(TFlowImage* flow, udCmdName cmd, bool undo);
    bool eventAllLayerCmd(TFlowImage* flow, udCmdName cmd, bool undo);
    // The menu's whole-picture commands, recorded.
    void EventEditMirror(TFlowImage* flow, bool all);
    void EventEditUpsideDown(TFlowImage* flow, bool all);
    void EventEditNegaPosi(TFlowImage* flow, bool all);
    void EventEdit180(TFlowImage* flow, bool all);
    // The whole document a quarter turn: every layer, mask and ruler, the
    // paper's sides exchanged. False, with nothing changed, when the turned
    // layers cannot all be made.
    bool doRot90(bool clockwise);
    bool EventEditRotate(TFlowImage* flow, bool clockwise, bool undo);
    // One raster layer replaced by its turned or scaled form (see
    // layerGeometry.h); the second forms use the alpha-weighted kernels.
    bool eventLayerRotate90(TFlowImage* flow, int32_t index, bool clockwise, bool undo);
    bool eventLayerRotate(TFlowImage* flow, int32_t index, float angle, bool undo);
    bool eventLayerRotate2(TFlowImage* flow, int32_t index, float angle, bool undo);
    bool eventLayerZoom(TFlowImage* flow, int32_t index, int32_t width, int32_t height, bool undo);
    bool eventLayerZoom2(TFlowImage* flow, int32_t index, int32_t width, int32_t height, bool undo);

    // A new set at AIndex (counted before the listed layers leave) around
    // the listed layers, an end marker taking its whole set; they keep
    // their order inside it and stay selected (Paper_layerSets.cpp). The
    // second form takes the selected layers and records.
    bool eventLayersetCreateFromSelectedLayers(int32_t AIndex, TLayerMode AMode, const std::string& ACaption,
                                               const std::vector<int32_t>& AIndexList, bool AUndo);
    bool layersetCreateFromSelectedLayers(int32_t AIndex, TLayerMode AMode, const std::string& ACaption);
    // A paper-sized text layer at active + 1 holding textList (the layer owns
    // it) at the text header's position and box, the clipboard header's
    // attributes and nam applied; false for a header of another kind.
    bool eventPasteNewTextLayer(const SQlyHeader& hdr, const std::string& nam,
                                const struct SBlkTextData& textData,
                                std::unique_ptr<class TFontList> textList, bool undo);

    // ---- text layers (Paper_text.cpp) ----
    //
    // A committed text: list drawn into the text layer idx at pos (a
    // selection text, list->FMask set, into the active mask instead). box
    // comes in as the text's old box and goes out as the new one. With undo
    // the layer takes a copy of the list and the change is recorded and
    // undoable (makeTextLayer: idx was made for it); with isEventPlay the
    // glyphs are first rendered from their stored outlines.
    // ---- the on-canvas text editor ----
    // Starts editing: the editor works on a copy of list (a new text without
    // one) at dstPos; a selection text (targetMask) keeps the active mask
    // for undo and shows its glyphs through the flow image.
    void createCustomTextEditor(void* wnd, const TPoint& dstPos, const sBox& box, const TFontList* list,
                                bool targetMask, bool makeTextLayer);
    // Ends editing, confirmed or not; the editor's text is gone after it.
    void destroyCustomTextEditor(bool isComplete);
    // The active layer becomes a text layer holding the editor's text;
    // false without an editor or an active layer.
    bool copyToTextLayer();
    TFontTextEditor* customTextEditor() const { return FCustomTextEditor.get(); }
    bool hasCustomTextEditor() const { return FHasCustomTextEditor; }

    bool eventDrawText(int32_t idx, TFontList* list, const TPoint& pos, sBox& box, bool undo,
                       bool makeTextLayer, bool isEventPlay);
    // The drawing itself: the text's five images made anew (with undo) for
    // the new box, or the selection's glyphs into the flow's alpha.
    bool drawText(CLayerData* ld, TFontList* list, const TPoint& pos, sBox& box, bool undo);
    // A text layer's text moved; false for another kind of layer. With undo
    // the text box spans the old and the new place.
    bool eventTextMove(int32_t idx, int32_t dx, int32_t dy, bool undo);
    // The same with the box widened whether or not undo is kept: a replayed
    // text-tool move (widen without undo) leaves the box it recorded.
    bool eventTextMove(int32_t idx, int32_t dx, int32_t dy, bool undo, bool widen);
    // The text layer at idx replaced by a raster layer of its text.
    bool eventRasterizeText(int32_t idx, bool undo);
    // That raster layer, made for a text layer (rasterLayer freed first).
    bool getText2RasterizeLayer(const CLayerData* textLayer, std::unique_ptr<CLayerData>& rasterLayer) const;
    // The layer below the active one is a text layer.
    bool isLowerTextLayer() const;
    // One character appended to layer idx's text (its selection text with
    // targetMask); false without the layer.
    bool eventAddText(int32_t idx, const struct TEditTextData& obj, bool targetMask);
    // Layer idx's text parameters reset (its lists kept with targetMask).
    bool initTextParam(int32_t idx, bool targetMask);
    // Text of the older builds, drawn as glyph coverage into the flow's
    // alpha (bound to ALayerIndex): the coverage painted in the stroke's
    // colour over box ABox of the flow image and written into the layer;
    // with AUndo the box of the stroke's target layer kept for undo. False
    // when the flow holds no coverage for that layer.
    bool eventDrawTextOld(int32_t ALayerIndex, TStroke& AStroke, const sBox& ABox, bool AUndo);

    // The ruler inserted at rulerIdx (0..count) keeping its own title; a
    // title too long for the packet's 16-bit byte length is refused.
    bool eventPasteNewRuler(int32_t rulerIdx, std::unique_ptr<class TRulerData> ruler, bool undo);

    // ---- rulers (Paper_rulers.cpp) ----
    //
    // Every change of the ruler list or of a ruler goes through one of these,
    // so that it is recorded and can be undone; the player calls them with
    // undo off. Each answers false, with nothing changed or recorded, for an
    // index naming no ruler (or no ruler of the kind it edits). With undo the
    // packet and the undo entry are written before the change unless a
    // comment says otherwise.
    int32_t getRulerCount() const;
    int32_t getActiveRulerIndex() const;
    class TRulerData* getActiveRulerData() const;
    class TRulerData* getRulerData(int32_t idx) const;
    // idx becomes active with visibility vis; false when it already is.
    bool eventRulerActivate(int32_t idx, bool vis, bool undo);
    // The ruler at dst (the one being moved) goes to src, which becomes
    // active; recorded packets carry the arguments in this order.
    bool eventRulerMove(int32_t dst, int32_t src, bool undo);
    // A copy right after idx, with an identity of its own, as the active
    // ruler (recorded after the change).
    bool eventRulerDuplicate(int32_t idx, bool undo);
    bool eventRulerRemove(int32_t idx, bool undo);
    // Recorded after the change; a title too long for the packet's 16-bit
    // byte length is refused.
    bool eventRulerChangeName(int32_t idx, const std::string& name, bool undo);
    // The options edited in obj (the ruler at idx for a perspective ruler)
    // through the kind's own option operation.
    bool eventRulerChangeOption(int32_t idx, class TRulerData& obj, bool undo);
    bool eventRulerChangeDens(int32_t idx, Byte dens, bool undo);
    // Recorded after the change.
    bool eventRulerVisible(int32_t idx, bool visible, bool undo);
    // A new ruler over r, active and (once recorded) visible; recorded after
    // the change.
    bool eventCreateOnePointPers(const sRect& r, bool undo);
    bool eventCreateTwoPointPers(const sRect& r, bool undo);
    bool eventCreateThreePointPers(const sRect& r, bool undo);
    bool eventCreateRadiantRuler(const sRect& r, bool undo);
    bool eventCreateCircleRuler(const sRect& r, bool undo);
    bool eventCreateParallelRuler(bool undo);
    // A perspective handle moved to a corrected target (command 1 to 20),
    // or the floor's corners (a floor command). Recorded, the caller
    // completes the edit (the drag's temporary copy is already prepared);
    // replayed, the document prepares and completes it.
    bool eventPersMove(int32_t rulerIdx, int32_t vanishIdx, int32_t cmd, const sFPos& movePos, bool undo);
    bool eventPersMoveFloor(int32_t rulerIdx, int32_t cmd, const sFPos& floor1, const sFPos& floor2,
                            const sFPos& floor3, const sFPos& floor4, bool undo);
    // The eye level of obj (the ruler at idx) turned to angle.
    bool eventPersRot(int32_t idx, class TPerspectiveData& obj, float angle, bool undo);
    // Commits the options written into the temporary copy of obj (the
    // perspective ruler at idx).
    bool eventPersChangeOption(int32_t idx, class TRulerData& obj, bool undo);
    // False also when the angle is the ruler's already.
    bool eventParallelRulerEdit(int32_t idx, float angle, bool undo);
    bool eventParallelChangeOption(int32_t idx, uint32_t col, uint16_t dens, uint16_t space, bool undo);
    bool eventParallelChangeSnapWay(int32_t idx, uint16_t snapWay, bool undo);
    bool eventRadiantRulerMove(int32_t idx, const sFPos& pos, bool undo);
    bool eventRadiantChangeOption(int32_t idx, uint32_t col, uint16_t dens, uint16_t space, bool undo);
    bool eventCircleRulerEditMove(int32_t idx, uint16_t cmd, const sFSize& moveVal, bool undo);
    bool eventCircleRulerEditOpt(int32_t idx, float angle, const sFSize& radius, bool undo);
    // The packet carries the density in the colour's top byte, which the
    // ruler's colour does not take (it keeps its own opacity byte).
    bool eventCircleRulerChangeOption(int32_t idx, uint32_t color, Byte dens, const sFSize& radius,
                                      bool undo);

    // Selections reshaped or made from layers, and a layer split by the
    // selection (Paper_selectLayers.cpp). A mask index of -1 is the active
    // mask. The one-pixel grow or shrink: the current form widens the image
    // by a pixel on each side the content touches, the older one keeps the
    // image as it is.
    bool eventSelectInflate2(TFlowImage* flow, int32_t layer, int32_t mask, bool grow, bool undo);
    bool eventSelectInflate(TFlowImage* flow, int32_t layer, int32_t mask, bool grow, bool undo);
    // By a width (shape: recorded, no effect); the mask state stays.
    bool eventSelectExpand(int32_t mask, int32_t width, int32_t shape, bool undo);
    bool eventSelectContract(int32_t mask, int32_t width, int32_t shape, bool undo);
    // A new mask above refMask from the layer's lightness (kind mlcValue:
    // dark opaque pixels select most) or alpha (mlcMask); every combine mode
    // makes a mask of its own.
    bool eventSelectFromLayer(TFlowImage* flow, int32_t layer, int32_t refMask, int32_t kind,
                              eMaskAddType mode, bool undo);
    // A new mask above refMask from the alpha of the members of the set
    // whose row (end marker) is layer, clipped members left out.
    bool eventSelectFromLayerset(TFlowImage* flow, int32_t layer, int32_t refMask, bool undo);
    bool canSplitLayerWithMask() const;
    // A copy of the layer holding its selected part goes above it; unless
    // keep, the selected part leaves the layer (mode 1; mode 0 is the older
    // erase the plain split packet replays).
    bool eventSelectSplitLayer(TFlowImage* flow, int32_t layer, int32_t mask, int32_t mode, bool keep,
                               bool undo);
    // The bodies of the reshapes above.
    bool inflateMask(int32_t layer, int32_t mask, bool grow, bool current, bool undo);
    bool reshapeMaskByWidth(int32_t mask, int32_t width, int32_t shape, bool expand, bool undo);

    // ---- canvas size, crop and resolution (Paper_canvas.cpp, Paper_crop.cpp, Paper_resolution.cpp) ----
    //
    // The whole document changes size. The current forms build new layer
    // (mask, ruler) lists, exchange them with the document's and keep the
    // old ones as one undo step; when memory is short for that they ask
    // whether to go on without undo, then change the document's lists in
    // place and drop the history. mode: 0 keeps only a raster layer's title
    // besides visibility, opacity and blend mode, 1 and above every
    // attribute; with 2 or 3 a canvas resize gives every non-raster layer
    // the new canvas size. Each answers whether the document changed.

    // Where the old content's top-left lands in a canvas of newSize, per
    // axis 0, (new - old) / 2 truncated toward zero, or new - old by anchor
    // (3 x column + row); (0, 0) for anchor 9 and above.
    static TPoint calcAnchorOffset(const sSize& newSize, const sSize& oldSize, int32_t anchor);
    // Every mask's viewPos decreases by offset (the masks move by +offset on
    // the paper); false without masks.
    bool moveMask(const TPoint& offset);
    // The canvas becomes w x h with the content placed by anchor; layers
    // keep every pixel. The older form leaves the rulers alone.
    bool eventEditResize2(TFlowImage* flow, int32_t w, int32_t h, int32_t anchor, int32_t mode, bool undo);
    bool eventEditResize(TFlowImage* flow, int32_t w, int32_t h, int32_t anchor, int32_t mode, bool undo);
    // The oldest form: every layer exactly w x h, masks and rulers as they are.
    bool orgEventEditResize(TFlowImage* flow, int32_t w, int32_t h, int32_t anchor);
    // The paper becomes box (paper coordinates); what lies outside is
    // dropped. False, showing why, when memory is short.
    bool eventEditCrop2(TFlowImage* flow, int32_t layer, const sBox& box, bool undo, int32_t mode);
    bool eventEditCrop(TFlowImage* flow, int32_t layer, const sBox& box, bool undo, int32_t mode);
    // Every layer and mask resampled for a paper of w x h; with scaleText
    // the fonts of text layers scale too.
    bool eventEditResolutionHQ3(TFlowImage* flow, int32_t w, int32_t h, int32_t mode, bool scaleText,
                                bool undo);
    bool eventEditResolutionHQ2(TFlowImage* flow, int32_t w, int32_t h, int32_t mode, bool undo);
    bool eventEditResolutionHQ(TFlowImage* flow, int32_t w, int32_t h, int32_t mode, bool undo);
    bool eventEditResolutionOld(TFlowImage* flow, int32_t w, int32_t h, int32_t mode, bool undo);
    bool orgEventEditResolution(TFlowImage* flow, int32_t w, int32_t h);
    // The document's layers, masks (when given) and rulers (when given)
    // exchange places with these, and the paper takes the size the layer
    // list was made for: the whole-document changes and their undo.
    void __exchangeLists(TFlowImage* flow, CLayerMngr& layers, CMaskMngr* masks,
                         std::unique_ptr<TRulerMngr>* rulers);
    // What one whole-document change does (paperCanvas.h), and the body
    // every form runs it through.
    struct SWholeChange;
    bool __changeWhole(TFlowImage* flow, const SWholeChange& change, bool undo);
    // A group and a clipping group merged into one layer, the selected part
    // of a layer cut, and the older selections from a layer or a set that
    // older drawings replay (Paper_groupMerge.cpp, Paper_cutLayer.cpp,
    // Paper_selectLayers.cpp).
    bool canLayerGroupBind(int32_t index);
    // The count layers from index (a group) into one layer at index.
    bool eventLayerGroupBind(TFlowImage* flow, int32_t index, int32_t count, bool record);
    // The older merge: the clipping group of index onto its raster base.
    bool eventBindClippingGroup(int32_t index, bool record);
    // With undo the selected part goes to the clipboard first; a copy that
    // fails leaves the layer as it is.
    bool eventEditCutLayer(TFlowImage* flow, int32_t layer, int32_t mask, bool undo);
    bool eventSelectFromLayerBefore5507(TFlowImage* flow, int32_t layer, int32_t refMask, int32_t kind,
                                        eMaskAddType mode, bool undo);
    // A layer that is no set's row makes a mask from its alpha above the
    // next mask.
    bool eventSelectFromLayersetBefore5504(TFlowImage* flow, int32_t layer, int32_t refMask, bool undo);

    // ---- memory and failures ----

    // The estimate of paperUsedMemory for merged level 0; Layer and undo
    // receive the layer list's and the undo history's bytes.
    uint64_t UsedMemory(uint64_t& Layer, uint64_t& undo) const;
    // The undo manager's bytes, or the layers' own histories without one.
    uint64_t calcUndoMemSize() const;
    // Record why a guarded operation failed (it then returns failure).
    void err_memHandler();
    void err_stdHandler(const char* what);
    TPaperFailure lastFailure() const { return FLastFailure; }
    // The exception's message after pfException, else empty.
    const std::string& lastFailureMessage() const { return FLastFailureMessage; }
    void clearFailure();

    // ---- previews in progress (made by the transform and move operations) ----

    void setFreeTransformer(std::unique_ptr<IPaperTransformPreview> t);
    void setSelectSplitter(std::unique_ptr<IPaperMovePreview> m) { FSelectSplitter = std::move(m); }

    // ---- state ----

    const std::string& fileName() const { return m_filename; }
    void setFileName(const std::string& name) { m_filename = name; }
    // Changed since it was made, opened or saved.
    bool isModified() const { return FIsModified; }
    void setModifiedFlag(bool v) { FIsModified = v; }
    const sSize& paperSize() const { return m_paperSize; }
    int32_t paperDPI() const { return m_paperDPI; }
    // The print resolution alone: it touches no pixel, so it is neither
    // recorded nor undone, and does not mark the document modified.
    void setPaperDPI(int32_t dpi) { m_paperDPI = dpi; }
    uint32_t canvasColor() const { return m_canvascolor; }
    bool isCanvasColorVisible() const { return bVisCanvasCol; }
    bool isBGPatternVisible() const { return bVisBGPat; }
    bool isReady() const { return m_ready; }
    ePaintLevel paintLevel() const { return actPaintLevel; }
    TPaperMode paperMode() const { return m_paperMode; }
    // The preview of the whole document (navigator).
    TMTC* preview() const { return m_preview.get(); }
    // The owned parts; any of the last four may be absent when it could not
    // be made.
    CLayerMngr& layers() const { return *layerMngr; }
    CMaskMngr* masks() const { return maskMngr.get(); }
    TSelectMng* selection() const { return m_select.get(); }
    CUndoMngrEx* undoMngr() const { return undoMngrEx.get(); }
    CEventMngr* recorder() const { return eventMngr.get(); }
    TRulerMngr* rulers() const { return FRulerMngr.get(); }
    const std::vector<int32_t>& selectedLayerIndexList() const { return FSelectedLayerIndexList; }

private:
    // The pastes behind the current and the older forms: code is the packet
    // written, recordedName the name bytes as that packet carries them.
    bool pasteNewLayer(TFlowImage* flow, const TMTC& tc, const SQlyHeader* hdr, const std::string& nam,
                       int32_t code, const std::string& recordedName, bool undo);
    bool pasteIntoLayer(TFlowImage* flow, int32_t idx, const TMTC& tc, const SQlyHeader* hdr,
                        const std::string& name, int32_t code, const std::string& recordedName, bool undo);

    // Tests reach the fields through this (defined in tests/support).
    friend struct TPaperTestAccess;
    // The document file's reader and writer store the canvas flags and the
    // name (qsiFile.cpp).
    friend struct TPaperFileAccess;

    // The body of eventLayerUndo (redo false) and eventLayerRedo.
    bool stepHistory(bool redo, TFlowImage* flow, int32_t& index, sRect& rect, uint16_t& update);
    // The colour, density and spacing of a parallel or radial ruler: one
    // body for both kinds, recorded under the kind's own code and undo step.
    template <class TLineRuler>
    bool changeLineRulerOption(int32_t idx, uint32_t col, uint16_t dens, uint16_t space, bool undo,
                               udCmdName cmd, int32_t code);
    // The same on the layer's own pixel history (documents without a
    // document-wide one).
    bool stepOwnHistory(bool redo, TFlowImage* flow, int32_t index, sRect& rect);

    // ---- fields ----

    std::string m_filename;
    ePaintLevel maxPaintLevel = PAINT_LEVEL_Qs2;
    ePaintLevel actPaintLevel = PAINT_LEVEL_Qs2;
    TDrawWindow* m_ownerDW = nullptr; // not owned
    bool bVisCanvasCol = true;
    bool bVisBGPat = false;
    uint32_t m_canvascolor = 0xFFFFFFu; // 0x00RRGGBB
    TPaperMode m_paperMode = PM_NORMAL;
    int32_t m_paperDPI = 0;
    sSize m_paperSize{0, 0};
    bool bVisMask = false;
    bool bEnbMask = false;
    bool m_noEventAddMode = false;
    bool m_ready = false;
    bool m_visGrid = false;
    sSize m_gridSize{25, 25};
    int32_t m_netID = 0;
    int32_t m_netConnect = 0;
    // The document's gradient; absent only when it could not be made.
    std::unique_ptr<CGradation> m_grad;
    std::unique_ptr<TTC> m_vram;
    // Rows of one value share memory: an empty paper costs next to nothing.
    std::array<std::unique_ptr<TSharedRowTC>, MERGED_IMAGE_LEVEL_COUNT> FMergedImageList;
    std::unique_ptr<TFlowImage> FFlowImage;
    std::unique_ptr<TFontTextEditor> FCustomTextEditor;
    bool FHasCustomTextEditor = false;
    bool FUseFlowImage = false;
    bool FMergeFlowImageLast = false;
    std::unique_ptr<CMergeBelowCache> FMergeBelowCache;
    sRect FLastUpdateRect{0, 0, 0, 0};
    std::unique_ptr<TMTC> m_preview;
    std::unique_ptr<CLayerMngr> layerMngr;
    std::unique_ptr<CMaskMngr> maskMngr;
    std::vector<int32_t> FSelectedLayerIndexList;
    // Made by the first picture of the document.
    std::unique_ptr<TSelectMng> m_select;
    // Absent at paint level 1, where layers keep their own histories.
    std::unique_ptr<CUndoMngrEx> undoMngrEx;
    std::unique_ptr<CEventMngr> eventMngr;
    std::unique_ptr<TRulerMngr> FRulerMngr;
    std::atomic<bool> FStopMergeFlag{false};
    std::shared_ptr<TEvent> FThreadUpdateEvent;
    uint32_t FLayerBindVersion = 0;
    bool FNowUndoOrRedo = false;
    bool FIsModified = false;
    TMergeLayerFunction FMergeLayerFunction;
    std::vector<int32_t> FTemporaryOpacityList;
    bool m_bDirW = false;
    int32_t m_bDirWold = -1;
    sFPos m_lastPos{0.0f, 0.0f};
    TPaperChangeReadyState FOnChangeReadyState;
    std::unique_ptr<IPaperTransformPreview> FFreeTransformer;
    std::unique_ptr<IPaperMovePreview> FSelectSplitter;
    // Per level: the scratch image a layer set is composed in, the one a
    // clipping group is composed in, and the one a band of the level is
    // composed in before it is stored. Each is the level's width by one band
    // (or the level where that is smaller); the first two hold
    // MERGED_IMAGE_CLEAR outside a merge.
    std::array<std::unique_ptr<TMTC>, MERGED_IMAGE_LEVEL_COUNT> FTmpMergeImageList;
    std::array<std::unique_ptr<TMTC>, MERGED_IMAGE_LEVEL_COUNT> FTmpClippingImageList;
    std::array<std::unique_ptr<TMTC>, MERGED_IMAGE_LEVEL_COUNT> FTmpTargetImageList;
    TMTC* FTmpClippingImage = nullptr; // level 0 of the list above
    TPaperFailure FLastFailure = pfNone;
    std::string FLastFailureMessage;
    // The stroke managers of paint levels 4 and 5, made by startPaintModeQS5.
    std::unique_ptr<CStrokeMngr> strokeMngr4;
    std::unique_ptr<CStrokeMngr5> strokeMngr5;
    // The document-wide history in place of the layers' own ones (left
    // absent when it cannot be made).
    void makeUndoMngr();

    friend class TMergeStopGuard;

    std::string FThreadUpdateEventName;
    // Holds by the user-interface thread, nested.
    std::atomic<int32_t> FMergeHoldCount{0};
    // Some guard has seen the merge thread idle since the holds began; until
    // then every new guard waits as well. User-interface thread only.
    bool FMergeStopped = false;
    TMergeRestart FOnRestartMerge;
};

// Holds a document's merge for its lifetime. The first (outermost) guard
// raises the stop flag so that a running merge gives up, waits until the
// merge thread is idle, then lowers the flag again: while any guard lives the
// merge thread starts no work (beginMergeWork answers false), and the
// user-interface thread may change layers and merge on its own. When the
// outermost guard ends, the document's restart handler is told
// FLastUpdateRect. Guards nest: one taken while an outer guard still waits (a
// window message handled during that wait) waits as well, so no guard ever
// returns before the merge has stopped. User-interface thread only.
// restartAfter false: the holder leaves nothing unmerged (it merged the
// whole document itself), so its end, when outermost, restarts nothing.
class TMergeStopGuard {
public:
    explicit TMergeStopGuard(TPaper& paper, bool restartAfter = true);
    ~TMergeStopGuard();
    TMergeStopGuard(const TMergeStopGuard&) = delete;
    TMergeStopGuard& operator=(const TMergeStopGuard&) = delete;

private:
    TPaper& m_paper;
    bool m_restartAfter;
};
