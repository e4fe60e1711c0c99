// The document's layer list: one flat list of layer records, index 0 at the
// bottom, composited from index 0 upward.
//
// Layer sets are not nested objects. A set is a begin marker (lower index)
// and an end marker (higher index) in the same flat list with the set's
// content between them; the end marker carries the set's name and stands for
// the set everywhere (its row in the list view, its index in operations).
// Groups (the older form of grouping, by group level), links (shared link
// numbers) and clipping groups (clipped layers above a base) are attributes
// of the records that the list interprets.
//
// The list owns its records. It keeps the active index, renumbers every
// record's index after each public change, makes the default and copy
// captions, maps list positions to rows of the layer list view (a collapsed
// set shows only its end marker), answers nesting, visibility, group, link
// and clipping questions, and builds the merged layers that replace layers,
// clipping groups and sets when they are flattened.
//
// Threads: the user-interface thread owns the list. The merge thread reads
// layers only while the user-interface thread has stopped changing them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "image/exUtils.h"
#include "image/layerModes.h"

class CUndoMngrEx;
struct SUndoResult;

// ---- texts ----

// The default caption is this text followed by a number.
inline constexpr const char* kLayerCaptionText = "レイヤー";
// The word that marks a copy in copy captions ("name - word(2)").
inline constexpr const char* kLayerCopyCaptionText = "コピー";
// The caption of every set begin marker.
inline constexpr const char* kLayerSetBeginCaption = "</Layer Set>";

// Texts the application shows when an operation of the list fails (the
// list itself shows nothing; see lastFailure).
inline constexpr const char* kInvalidLayerIndexText = "不正なレイヤーインデックスです";
inline constexpr const char* kLayerInitFailedText = "レイヤーの初期化に失敗しました";
inline constexpr const char* kLayerAddFailedText = "レイヤーの追加に失敗しました";
inline constexpr const char* kLayerMoveFailedText = "レイヤー移動に失敗しました";
inline constexpr const char* kLayerUndoFailedText =
    "アンドゥに失敗しました\rすべてのアンドゥはクリアされます";
inline constexpr const char* kLayerBindResizeFailedText =
    "レイヤーのサイズ変更失敗により、レイヤー結合ができませんでした";

// Why the last operation of the list that failed did so.
enum class eLayerListFailure : uint8_t {
    None,
    InvalidIndex,     // kInvalidLayerIndexText
    InitFailed,       // kLayerInitFailedText: a layer could not be made
    AddFailed,        // kLayerAddFailedText: no room for it in the list
    MoveFailed,       // kLayerMoveFailedText
    BindResizeFailed, // kLayerBindResizeFailedText
};

// The text for a failure; nullptr for None.
const char* layerListFailureText(eLayerListFailure failure);

// ---- limits and tables ----

// The most layers a document holds (markers count).
inline constexpr int32_t LAYER_COUNT_LIMIT = 10000;
// The capacity the document asks for when it makes its list.
inline constexpr int32_t LAYER_LIST_DEFAULT_CAPACITY = 24;
// Grouping in is refused once any layer has reached this level.
inline constexpr int32_t LAYER_GROUP_IN_LIMIT = 249;

// Rows of the layer list view per kind of entry: a set shows as one row,
// its end marker; its begin marker has none.
extern const int32_t LayerTypeRows[ltMax + 1];

// What the undo of a link or unlink restores: one layer's link number.
struct SLinkBackup {
    int16_t index;
    int16_t linkIndex;
};

// The version word that selects the blend kernels and the merge of sets.
// Above this the stack-of-copies merge of pass-through sets is used.
inline constexpr uint32_t kLayerSetMergeVersionCurrent = 0x40000;
// Bit of the version: a merged layer takes all attributes of the lower one.
inline constexpr uint32_t kLayerBindCopyAllAttr = 0x20000;

class CLayerMngr {
public:
    using LayerPtr = std::unique_ptr<CLayerData>;
    // A run of records taken out of the list, in list order; owns them.
    using LayerList = std::vector<LayerPtr>;

    // Reserves capacity entries; the preview bound is the layer list view's
    // preview size at this moment.
    explicit CLayerMngr(int32_t capacity = LAYER_LIST_DEFAULT_CAPACITY);
    ~CLayerMngr();
    CLayerMngr(const CLayerMngr&) = delete;
    CLayerMngr& operator=(const CLayerMngr&) = delete;

    void setPaperSize(int32_t w, int32_t h) { wholeSize = {w, h}; }

    // Operations report failure by their result (-1, false, nullptr) and
    // show nothing; this tells the caller why, right after such a result.
    eLayerListFailure lastFailure() const { return FLastFailure; }

    // ---- counting and lookup ----

    int32_t Count() const { return int32_t(FItems.size()); }
    int32_t getLayerCount() const { return Count(); }
    int32_t getMaxIndex() const { return Count() - 1; }
    bool chkIndex(int32_t i) const { return i >= 0 && i < Count(); }
    // nullptr for an invalid index.
    CLayerData* getLayer(int32_t i) const { return chkIndex(i) ? FItems[size_t(i)].get() : nullptr; }
    CLayerData* operator[](int32_t i) const { return getLayer(i); }
    bool canAddLayer() const { return canAddLayers(1); }
    // Room for n more layers (a set takes two, a duplicated set all its members).
    bool canAddLayers(int64_t n) const { return n >= 0 && int64_t(Count()) + n <= int64_t(limitNum); }
    int32_t getTextLayerCount() const;
    // The record's position, -1 when it is not in the list.
    int32_t indexOf(const CLayerData* layer) const;
    // uniqueID of the layer, -1 for an invalid index.
    int32_t index2id(int32_t i) const;
    // Position of the layer with that uniqueID, -1 when none.
    int32_t findLayer(int32_t id) const;
    bool findLayer(int32_t id, int32_t& index, CLayerData*& layer) const;

    // ---- active layer ----

    int32_t ActiveIndex() const { return FActiveIndex; }
    CLayerData* getActiveLayer() const { return getLayer(FActiveIndex); }
    // A valid i becomes the active index; returns the active index.
    int32_t setCurIndex(int32_t i);
    // Pulls the active index back into the list and off a begin marker (onto
    // the set's end marker).
    void chkCurIndex();
    // Every record's index := its position.
    void renumberIndex();

    // ---- inserting and removing ----
    //
    // Forms that take a record take it by rvalue reference and move from it
    // only when it went into the list: on failure the caller still holds it.

    // At i when i is a valid index, else appended; returns the position. No
    // renumbering.
    int32_t insertAt(int32_t i, LayerPtr&& layer);
    // A new raster layer of the paper size at index (appended beyond the
    // end); it joins the clipping group of a clipped layer above it. -1 when
    // the index is negative or the layer cannot be made.
    int32_t insertLayer(int32_t index, int32_t width, int32_t height, TLayerMode mode, bool withUndo,
                        uint8_t opacity, bool visible);
    // The same with a given kind and without the clipping rule.
    int32_t insertLayer(int32_t index, int32_t width, int32_t height, TLayerMode mode, eLayerType layerType,
                        bool withUndo, uint8_t opacity, bool visible);
    int32_t addLayer(int32_t width, int32_t height, TLayerMode mode, bool withUndo, uint8_t opacity,
                     bool visible) {
        return insertLayer(Count(), width, height, mode, withUndo, opacity, visible);
    }
    int32_t addLayerAt(int32_t index, int32_t width, int32_t height, TLayerMode mode, bool withUndo,
                       uint8_t opacity, bool visible) {
        return insertLayer(index, width, height, mode, withUndo, opacity, visible);
    }
    // An existing record at index (appended beyond the end), then the active
    // index checked and the list renumbered. -1 for a negative index.
    int32_t insertLayer(int32_t index, LayerPtr&& layer);
    // Takes the record out without renumbering; nullptr for an invalid index.
    LayerPtr popAt(int32_t i);
    // popAt, then the active index checked and the list renumbered.
    LayerPtr removeAt(int32_t i);
    // Frees the record and drops the entry; nothing is checked or renumbered.
    void deleteAt(int32_t i);
    // deleteAt, the active index checked, the list renumbered; false for an
    // invalid index.
    bool deleteLayer(int32_t i);
    void deleteAll();
    // layer takes position i; the list is renumbered and the record that was
    // there handed back. Nothing happens (nullptr) for an invalid i or a
    // missing layer.
    LayerPtr __replaceLayerData(int32_t i, LayerPtr&& layer);
    // The layer at src to dst clamped into the list; returns the position,
    // -1 when src is invalid or equals dst.
    int32_t moveLayer(int32_t dst, int32_t src);
    // Exchanges record i of this list with record j of other. Both lists
    // may be the same.
    bool swapLayer(int32_t i, CLayerMngr& other, int32_t j, bool renumberOther);
    // Layer dst becomes a copy of layer src; false when an index is invalid
    // or the pixels could not be copied.
    bool copyLayer(int32_t dst, int32_t src);
    // The dither seed for a layer about to be made at index (salt tells
    // apart several made in one step). It is drawn from what the list holds
    // now, never from the clock or a count of past steps: a replay rebuilds
    // the same list before each step and so gives the same seed, and a step
    // undone and made again gets its seed back.
    uint32_t newDitherSeed(int32_t index, uint32_t salt = 0) const;

    // ---- captions ----

    // The caption text followed by totalNum + increment.
    void makeDefaultCaption(int32_t increment, std::string& caption) const;
    // The caption the next new layer would get; the counter stays.
    void getNextCaption(std::string& caption) const { makeDefaultCaption(1, caption); }
    // Advances the counter by increment and names layer i with it.
    bool setDefaultCaption(int32_t i, int32_t increment);
    bool copyCaption(int32_t dst, int32_t src);
    // The caption for a copy of layer i (clamped into the list): its base
    // name, " - ", the copy word, and "(k)" with the smallest number k > 1
    // that no copy of that base uses, when a plain copy exists already.
    void GetCopyCaption(int32_t i, std::string& caption) const;

    // ---- list-view rows and nesting ----

    int32_t getListviewableLayerCount() const;
    // The layer shown in a row; the layer count when the row is beyond the last.
    int32_t ListviewIndex2LayerIndex(int32_t row) const;
    // The row of a layer; the number of rows for a layer that has no row
    // (inside a collapsed set, or a begin marker); -1 for an invalid index.
    int32_t LayerIndex2ListviewIndex(int32_t i) const;
    // The number of sets enclosing i; the markers of a set have the level of
    // the set itself.
    int32_t getNestLevel(int32_t i) const;
    int32_t getMaxNestLevel() const;
    // The end marker of the innermost set enclosing i (i clamped into the
    // list); i itself at nest level 0 or at the top.
    int32_t getParentSet(int32_t i) const;
    // The other marker of the set marker at i, -1 when i is no paired marker.
    int32_t getPairIndex(int32_t i) const;
    // The end marker of the set opening at begin; -1 when begin is no begin
    // marker or has no end marker above it.
    int32_t setEndOf(int32_t begin) const;

    // ---- visibility ----

    int32_t getVisibleCount() const;
    // Visible raster and text layers, not counting the content of hidden sets.
    int32_t getVisibleCountEx() const;
    // Every layer's visibility in list order; false for an empty list.
    bool makeVisBackup(std::vector<uint8_t>& buffer) const;
    // The layer's visibility (a set marker's partner follows).
    void SetLayerVisible(int32_t i, bool v);
    // Layers first .. first + n - 1 (n cut to the list); returns how many.
    int32_t changeVis(int32_t first, int32_t n, bool v);
    bool visAll(bool v);
    // Shows layer i alone. A set is walked into when it holds i; every other
    // entry met, the end marker of a set that holds i included, is shown
    // only when it is i, so a layer inside a set ends up hidden with its set.
    // Recorded drawings replay with this behaviour.
    bool visOnly(int32_t i);
    // The same, keeping the sets that hold i shown: what the user means.
    bool visOnlyEx(int32_t i);
    // Inverts the visibility of every layer; a visible set inverts its
    // content, a hidden set is shown with its content untouched.
    bool visFlip();
    // i is visible, and so are its clipping base and every enclosing set.
    bool isLayerVisible(int32_t i) const;
    bool isParentLayersetVisible(int32_t i) const;
    // The sheet colour of the innermost enclosing set that has one; its
    // SheetColor is lscNone when none has.
    void GetParentLayersetSheetColorInfo(int32_t i, TLayerSheetColorInfo& info) const;

    // ---- previews and memory ----

    void updatePreviewAll();
    bool resizeLayerPreview(int32_t i) { return resizeLayerPreview(i, prevSize.x, prevSize.y); }
    bool resizeLayerPreview(int32_t i, int32_t w, int32_t h);
    // A raster layer larger than the paper, or a set holding one.
    bool hasExtendSize(int32_t i) const;
    // Rebuilds the reduced levels of every layer from its level 0.
    void makeAllLayersMipmap();
    uint64_t calcMemSize() const;
    // Some layer has its own undo store (the oldest documents).
    bool hasUndoMngr() const;
    // Frees every layer's own history: from then on the document's history
    // is the only one.
    void freeUndoMngrAll();
    // The bytes the layers' own histories hold.
    uint64_t calcUndoMemSize() const;

    // ---- undo ----

    // Applies the newest step of the document's history: index receives the
    // position of the layer it belongs to, box the changed box, updateType
    // what the view must refresh. A step whose layer has left the list is
    // dropped (udStatus::refused). A step that fails empties the whole
    // history (udStatus::historyCleared), so no later step builds on a
    // broken state; the caller tells the user (kLayerUndoFailedText).
    SUndoResult doUndo(CUndoMngrEx& undo, int32_t& index, sBox& box, uint16_t& updateType);
    // The same for the redo list, keeping the history (udStatus::failed).
    SUndoResult doRedo(CUndoMngrEx& undo, int32_t& index, sBox& box, uint16_t& updateType);

    // ---- layer sets ----

    // An empty set at index: begin marker at index, end marker (caption
    // caption) above it; returns the end marker's position, -1 on failure.
    int32_t InsertLayerSet(int32_t index, TLayerMode mode, const std::string& caption, bool visible);
    // The whole set (begin marker, content, end marker) out of the list, in
    // order; empty when set is no end marker. The list is renumbered.
    LayerList ExtractLayerSet(int32_t set);
    // Frees the whole set; false when set is no end marker.
    bool DeleteLayerSet(int32_t set);
    // Moves the whole set below position dst (dst at or below the begin
    // marker: the set starts at dst) or up to end at dst (dst above the end
    // marker). False when dst lies within the set.
    bool MoveLayerSet(int32_t set, int32_t dst);
    // Toggles the expanded state of both markers.
    void ExpandLayerSet(int32_t set);
    // The paper box the content of the set opening at begin covers, the
    // paper included; (0, 0, 0, 0) unless begin is a begin marker.
    void calcLayersetArea(int32_t begin, sBox& box) const;
    // dst is a place in 0 .. count outside the set.
    bool CanMoveLayerset(int32_t dst, int32_t set) const;
    // Whether the layer at src, alone moved to dst (clamped into the list),
    // leaves every set closing where it opens: each end marker above its own
    // begin marker with any set between them whole. A layer that is no
    // marker always may; one marker moved past another marker may not.
    bool keepsSetsNested(int32_t src, int32_t dst) const;
    // Whether layer dst may be dropped into the set whose end marker is src:
    // any layer may, a set only when it does not hold src.
    bool CanDropIntoLayerset(int32_t src, int32_t dst) const;

    // ---- groups ----
    //
    // The queries work on a scratch copy of every layer's group level.
    // refresh = false reuses the copy of an earlier refresh (it is refreshed
    // anyway when the list changed size since).

    bool initGroupAry(bool refresh);
    const std::vector<uint8_t>& __getGroupAry() const { return groupAry; }
    int32_t getMaxGroupLevel();
    // The number of layers directly above i with a greater level; -1 for an
    // invalid index.
    int32_t countGroupMember(int32_t i, bool refresh);
    // The nearest layer below i with a lower level, -1 when none. maxLevel
    // (when given) receives the greatest level from just above that layer up
    // to i.
    int32_t findGroupParent(int32_t i, int32_t* maxLevel, bool refresh);
    int32_t findGroupVisibleParent(int32_t i, bool refresh);
    bool isTopParentVis(int32_t i, bool refresh);
    bool canGroupIn(int32_t i, bool refresh);
    bool canGroupOut(int32_t i, bool refresh);
    // Writes levels[first .. first + n - 1] into the layers (n cut to the
    // list and to levels).
    bool changeGroupLevel(std::span<const uint8_t> levels, int32_t first, int32_t n);
    // Moves layer i with its whole group one level in or out.
    bool doGroup(int32_t i, bool in, bool refresh);
    // Adds delta (as a byte) to the levels of layers first .. first + n - 1;
    // returns how many changed.
    int32_t modifyGroup(int32_t first, int32_t n, int32_t delta, bool refresh);
    bool canMoveLayers(int32_t dst, int32_t src, int32_t n, bool refresh);
    // Moves the group of n layers at src to dst, re-levelled to fit where it
    // lands; returns the group's new position, -1 on failure.
    int32_t moveLayers(int32_t dst, int32_t src, int32_t n);
    bool canBindBelow(int32_t i);

    // ---- links ----

    bool setLinkIndex(int32_t i, int32_t v);
    // The smallest positive link number no layer uses.
    int32_t getFreeLinkIndex() const;
    bool linkLayer(int32_t a, int32_t b);
    bool unlinkLayer(int32_t a, int32_t b);
    // The number of other layers sharing i's non-zero link number.
    int32_t countLinkLayers(int32_t i) const;
    bool isLinked(int32_t i) const { return countLinkLayers(i) > 0; }
    bool isLinked(int32_t a, int32_t b) const;
    bool makeAllLinkBackup(std::vector<int32_t>& buffer) const;
    // The link numbers that linking (unlinking) a and b will change.
    std::vector<SLinkBackup> makeLinkBackup(int32_t a, int32_t b) const;
    std::vector<SLinkBackup> makeUnlinkBackup(int32_t a, int32_t b) const;
    // Renumbers the link groups of layers about to be added so that they
    // join no group of this list.
    void renumberLinkIndex(std::span<CLayerData* const> layers) const;
    // Whether layer b moves when layer a is moved.
    bool canMoveTogether(int32_t a, int32_t b) const;

    // ---- clipping groups ----

    // The number of entries clipped onto base (a clipped set counts with
    // both markers and its content).
    int32_t countClipMember(int32_t base) const;
    // The base i is clipped onto; i itself when it is not clipped.
    int32_t getClipParent(int32_t i) const;
    bool isClippedLayer(int32_t i) const;
    bool isClippingOfUpperLayer(int32_t i) const;
    bool isClippingGroup(int32_t i) const;
    // Unclips every member of i's clipping group.
    bool releaseClipGroup(int32_t i);

    // ---- merging ----
    //
    // version is the document's layer-composition version: it is handed to
    // every blend and selects the merge of sets.

    // Merges layer src into layer dst in place: dst is replaced by a layer
    // covering both rectangles. The replaced record goes to keptDst when
    // given, else it is freed. src stays in the list for the caller to take
    // out. False (list unchanged) when the bigger layer cannot be made, or
    // when version selects no merge (dst replaced).
    bool bindLayer(int32_t dst, int32_t src, uint32_t version, LayerPtr* keptDst = nullptr);
    // A new raster layer holding upper merged onto base; nullptr for set
    // markers or on failure.
    LayerPtr getBindLayer(int32_t base, int32_t upper, uint32_t version) const;
    // The older flattening of base's clipping group.
    LayerPtr bindClipGroup(int32_t base) const;
    // The flattened clipping group of i; nullptr when i is in none.
    LayerPtr getBindClippingGroupLayer(int32_t i, uint32_t version) const;
    // The flattened set whose end marker is at set; nullptr when set is no
    // end marker or a layer cannot be made.
    LayerPtr getMergedLayerSet(int32_t set, uint32_t version) const;
    // Every shown layer of the list composited onto target by the rules of
    // version, as a set's content is; nullptr (target freed) on failure.
    LayerPtr mergeVisibleLayers(LayerPtr target, uint32_t version) const;

    // ---- fields ----

    int32_t limitNum = LAYER_COUNT_LIMIT;
    // The paper size; every new layer is made for it.
    sSize wholeSize{0, 0};
    // Bounds of layer previews.
    sSize prevSize{0, 0};
    // Counter behind the default captions.
    int32_t totalNum = 0;
    // Sets ever made in this list.
    int32_t FTotalLayerset = 0;

private:
    void reserveFor(size_t extra);
    // The smallest positive number not in used.
    static int32_t smallestUnused(std::vector<int32_t> used);
    int32_t insertNewLayer(int32_t index, int32_t width, int32_t height, TLayerMode mode,
                           eLayerType layerType, bool withUndo, uint8_t opacity, bool visible, bool clipRule);
    bool isKind(int32_t i, eLayerType t) const {
        const CLayerData* l = getLayer(i);
        return l && l->FLayerType == t;
    }
    void flipSetContent(int32_t begin, int32_t end);
    bool visOnlyImpl(int32_t i, bool keepHoldingSets);
    // Calls fn(end) for each end marker of a set enclosing i, innermost
    // first, while fn returns true.
    template <class Fn> void forEachEnclosingSet(int32_t i, Fn&& fn) const;
    void setClippedPair(CLayerData& l, bool v);
    uint8_t groupLevelAt(int32_t i) const { return groupAry[size_t(i)]; }
    bool groupAryReady(bool refresh);
    int32_t countGroupMemberAry(int32_t i) const;
    int32_t findGroupParentAry(int32_t i, int32_t* maxLevel) const;
    LayerPtr mergeLayerSet(int32_t begin, int32_t end, uint32_t version) const;
    template <class R> R failWith(eLayerListFailure failure, R result) const {
        FLastFailure = failure;
        return result;
    }
    LayerPtr newMergeTarget(int32_t begin, int32_t end, TLayerMode& mode) const;
    SUndoResult applyHistoryStep(CUndoMngrEx& undo, bool redo, int32_t& index, sBox& box,
                                 uint16_t& updateType);

    std::vector<LayerPtr> FItems;
    int32_t FActiveIndex = -1;
    std::vector<uint8_t> groupAry;
    mutable eLayerListFailure FLastFailure = eLayerListFailure::None;
};

template <class Fn> inline void CLayerMngr::forEachEnclosingSet(int32_t i, Fn&& fn) const {
    if (!chkIndex(i)) return;
    // A begin marker is enclosed by what encloses its set.
    int32_t start = i + 1;
    if (isKind(i, ltSetBegin)) {
        const int32_t e = setEndOf(i);
        if (e > i) start = e + 1;
    }
    int32_t depth = 0;
    for (int32_t j = start; j < Count(); ++j) {
        const eLayerType t = FItems[size_t(j)]->FLayerType;
        if (t == ltSetBegin) {
            ++depth;
        } else if (t == ltSetEnd) {
            if (depth > 0) {
                --depth;
            } else if (!fn(j)) {
                return;
            }
        }
    }
}
