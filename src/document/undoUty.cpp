// The undo entry: the command table, what an entry owns, its pixels and its
// memory. The lists and managers are in undoUty_mngr.cpp, the commands that
// an entry applies to layers in undoUty_cmd.cpp.
#include "document/undoUty.h"

#include <climits>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

#include "document/Layer.h"
#include "document/undoHandlers.h"
#include "image/vtcComposite.h"

// ======================================================================
// The command table

namespace {

// Who holds dataObj or dataPtr: {while the entry waits for undo (after its
// push and after a redo), while it waits for redo (after an undo)}.
constexpr SUndoOwners kDocument{udoNone, udoNone};  // never the entry's: a layer it works on, the document
constexpr SUndoOwners kEntry{udoObject, udoObject}; // always the entry's: a saved copy, a byte block
constexpr SUndoOwners kEntryDeep{udoDeep, udoDeep}; // the same for lists that hold their layers
// Taken out of the document by the step: the entry's until undo puts it back.
constexpr SUndoOwners kTakenOut{udoDeep, udoNone};
// Put into the document by the step: the entry's once undo takes it out.
constexpr SUndoOwners kPutIn{udoNone, udoDeep};
// The same timing as kPutIn, but the slot is released with freeObject instead of freeDeep. It
// suits a single object, such as the merged layer of udcnComplexBindAllLayers or an inserted mask,
// which the document holds until an undo hands it to the entry.
constexpr SUndoOwners kPutInObject{udoNone, udoObject};
// A list that is always the entry's; its layers are taken out of the
// document by the step, or put in by it.
constexpr SUndoOwners kListTakenOut{udoDeep, udoObject};
// While the entry waits for undo, the layers stand in the document, so releasing the entry may
// free just the list. After an undo the list is the last holder of those layers, and the release
// has to be deep or they would leak.
constexpr SUndoOwners kListPutIn{udoObject, udoDeep};

constexpr uint8_t kNoValues = 0;
// Value slots whose objects (texts, byte blocks, a mask manager) are the
// entry's.
constexpr uint8_t valueSlots(int a) {
    // Slot a becomes bit a of the row's mask: slot 0 gives 1, slot 2 gives 4.
    return uint8_t(1u << a);
}
// The two bits are joined, so valueSlots(0, 1) is 1 | 2 = 3 and valueSlots(1, 2) is 2 | 4 = 6.
constexpr uint8_t valueSlots(int a, int b) {
    return uint8_t(valueSlots(a) | valueSlots(b));
}

} // namespace

// Columns: command, data type, update flags, dataObj, dataPtr, owned values.
constexpr SUndoCmdInfo udCmdTable[UD_CMD_COUNT] = {
    {udcnNothing, uddtImage, udutNone, kDocument, kDocument, kNoValues},
    {udcnImageBox, uddtImage, udutNone, kDocument, kDocument, kNoValues},
    {udcnImageAll, uddtImage, udutNone, kDocument, kDocument, kNoValues},
    {udcnImageStroke, uddtImage, udutNone, kDocument, kDocument, kNoValues},
    {udcnImageFont, uddtImage, udutNone, kDocument, kDocument, kNoValues},
    {udcnImagePaste, uddtImage, udutNone, kDocument, kDocument, kNoValues},
    {udcnImageFilter, uddtImage, udutNone, kDocument, kDocument, kNoValues},
    {udcnCmdFlipLR, uddtCmd, udutNone, kDocument, kDocument, kNoValues},
    {udcnCmdFlipTB, uddtCmd, udutNone, kDocument, kDocument, kNoValues},
    {udcnCmdNot, uddtCmd, udutNone, kDocument, kDocument, kNoValues},
    {udcnCmdRot180, uddtCmd, udutNone, kDocument, kDocument, kNoValues},
    {udcnCmdNotAlpha, uddtCmd, udutNone, kDocument, kDocument, kNoValues},
    {udcnCmdVisFlipLR, uddtCmd, udutAll, kDocument, kDocument, kNoValues},
    {udcnCmdVisFlipTB, uddtCmd, udutAll, kDocument, kDocument, kNoValues},
    {udcnCmdVisNot, uddtCmd, udutAll, kDocument, kDocument, kNoValues},
    {udcnCmdVisRot180, uddtCmd, udutAll, kDocument, kDocument, kNoValues},
    {udcnAlphaFill, uddtAlpha, udutHeavy | udutPtr, kDocument, kEntry, kNoValues},
    {udcnValuePaperColor, uddtValue, udutAll, kDocument, kDocument, kNoValues},
    {udcnValueLayerTrans, uddtValue, udutAll | udutNoRefreshFlow | udutChgLayerView, kDocument, kDocument,
     kNoValues},
    {udcnValueLayerGroupTrans, uddtValue, udutAll | udutNoRefreshFlow, kDocument, kDocument, kNoValues},
    {udcnValueLayerDither, uddtValue, udutAll | udutNoRefreshFlow | udutChgLayerView, kDocument, kDocument,
     kNoValues},
    {udcnValueLayerMode, uddtValue, udutAll | udutNoRefreshFlow | udutChgLayerView, kDocument, kDocument,
     kNoValues},
    {udcnValueLayerVisible, uddtValue, udutAll | udutNoActiveLayer | udutNoRefreshFlow | udutChgLayerView,
     kDocument, kDocument, kNoValues},
    {udcnValueLayerPos, uddtValue, udutAll, kDocument, kDocument, kNoValues},
    {udcnValueLayerSelectPos, uddtValue, udutLayer | udutMask | udutAnts, kDocument, kDocument, kNoValues},
    {udcnValueLayerName, uddtValue, udutLayer | udutNoChgView, kDocument, kDocument, valueSlots(0, 1)},
    {udcnValueLayerMaskProtected, uddtValue, udutLayer, kDocument, kDocument, kNoValues},
    {udcnValueLayerRasterizeText, uddtValue, udutLayer, kEntry, kDocument, kNoValues},
    {udcnValueLayerProperties, uddtValue, udutPtr | udutLayer, kDocument, kEntry, kNoValues},
    {udcnValueLayerClipping, uddtValue, udutAll | udutChgLayerView, kDocument, kDocument, kNoValues},
    {udcnComplexLayerBindClippingGroup, uddtComplex, udutAll | udutHeavy, kEntryDeep, kDocument, kNoValues},
    {udcnComplexLayerReleaseClippingGroup, uddtComplex, udutAll | udutPtr, kDocument, kEntry, kNoValues},
    {udcnComplexBindClippingGroupEx, uddtComplex, udutAll | udutHeavy, kEntryDeep, kDocument, kNoValues},
    {udcnComplexTransformLayer, uddtComplex, udutAll | udutMask | udutAnts | udutChgLayerView, kEntryDeep,
     kEntry, kNoValues},
    {udcnMaskTransform, uddtMask, udutMask | udutAnts, kEntry, kDocument, kNoValues},
    {udcnComplexAddLayer, uddtComplex, udutAll | udutHeavy, kPutIn, kDocument, kNoValues},
    {udcnComplexDelLayer, uddtComplex, udutAll | udutHeavy, kTakenOut, kDocument, kNoValues},
    {udcnComplexDupLayer, uddtComplex, udutAll | udutHeavy, kPutIn, kDocument, kNoValues},
    {udcnComplexPasteLayer, uddtComplex, udutAll | udutHeavy, kPutIn, kDocument, kNoValues},
    {udcnComplexPasteTextLayer, uddtComplex, udutAll | udutHeavy, kPutIn, kDocument, kNoValues},
    {udcnComplexMoveLayer, uddtComplex, udutAll, kDocument, kDocument, kNoValues},
    {udcnComplexBindLayer, uddtComplex, udutAll | udutActSize | udutHeavy, kEntryDeep, kDocument, kNoValues},
    {udcnComplexBindAllLayers, uddtComplex, udutAll | udutHeavy, kListTakenOut, kPutInObject, kNoValues},
    {udcnComplexMoveLayerPos, uddtComplex, udutAll | udutCanvas | udutHeavy, kEntryDeep, kDocument,
     kNoValues},
    {udcnComplexMoveLayerSelectPos, uddtComplex, udutAll | udutCanvas | udutHeavy | udutMask | udutAnts,
     kEntryDeep, kDocument, kNoValues},
    {udcnComplexMoveLayersPos, uddtComplex, udutAll | udutHeavy, kEntryDeep, kDocument, kNoValues},
    {udcnComplexMoveLayersSelectPos, uddtComplex, udutAll | udutHeavy | udutMask | udutAnts, kEntryDeep,
     kDocument, kNoValues},
    {udcnComplexMoveLayersSelectArea, uddtComplex, udutAll | udutHeavy | udutMask | udutAnts, kEntryDeep,
     kDocument, kNoValues},
    {udcnComplexReplaceLayer, uddtComplex, udutAll | udutHeavy, kEntryDeep, kDocument, kNoValues},
    {udcnComplexSplitWithMask, uddtComplex, udutAll | udutHeavy | udutPtr, kPutIn, kEntry, kNoValues},
    {udcnComplexLayerGroup, uddtComplex, udutAll | udutHeavy | udutLayer, kDocument, kDocument,
     valueSlots(1, 2)},
    {udcnComplexDelLayerGroup, uddtComplex, udutAll | udutHeavy | udutPtr, kTakenOut, kEntry, kNoValues},
    {udcnComplexBindLayerGroup, uddtComplex, udutAll | udutCanvas | udutHeavy, kEntryDeep, kDocument,
     kNoValues},
    {udcnComplexDelGroupLayers, uddtComplex, udutAll | udutHeavy, kEntryDeep, kDocument, kNoValues},
    {udcnComplexMoveLayerGroup, uddtComplex, udutAll | udutLayer, kDocument, kDocument, kNoValues},
    {udcnComplexMoveLayerGroupPos, uddtComplex, udutAll | udutCanvas | udutHeavy, kEntryDeep, kDocument,
     kNoValues},
    {udcnComplexMoveLayerGroupSelPos, uddtComplex, udutAll | udutCanvas | udutHeavy | udutMask | udutAnts,
     kEntryDeep, kDocument, kNoValues},
    {udcnComplexRasterizeTextLayer, uddtComplex, udutAll | udutCanvas | udutHeavy, kEntryDeep, kDocument,
     kNoValues},
    {udcnComplexCutOutsideLayer, uddtComplex, udutAll | udutLayer, kEntryDeep, kDocument, kNoValues},
    {udcnComplexClearWithMask, uddtComplex, udutAll | udutHeavy | udutLayer, kDocument, kEntry,
     valueSlots(0)},
    {udcnComplexProperties, uddtComplex, udutAll | udutLayer, kEntryDeep, kDocument, kNoValues},
    {udcnComplexAddLayerset, uddtComplex, udutAll | udutHeavy, kEntryDeep, kDocument, kNoValues},
    {udcnComplexInsertLayerset, uddtComplex, udutAll | udutHeavy, kDocument, kDocument, kNoValues},
    {udcnComplexDuplicateLayerset, uddtComplex, udutAll | udutHeavy, kEntryDeep, kDocument, kNoValues},
    {udcnComplexDeleteLayerset, uddtComplex, udutAll | udutHeavy, kEntryDeep, kDocument, kNoValues},
    {udcnComplexMergeLayerset, uddtComplex, udutAll | udutActSize | udutHeavy, kEntryDeep, kDocument,
     kNoValues},
    {udcnComplexCutOutsideLayerset, uddtComplex, udutAll | udutLayer, kEntryDeep, kDocument, kNoValues},
    {udcnComplexAddLayersetFromSelectedLayers, uddtComplex, udutAll | udutHeavy, kEntry, kPutIn, kNoValues},
    {udcnComplexLinkLayer, uddtComplex, udutLayer | udutNoChgView, kDocument, kDocument, kNoValues},
    {udcnComplexMoveLayerLinkPos, uddtComplex, udutAll | udutCanvas | udutHeavy, kEntryDeep, kDocument,
     kNoValues},
    {udcnComplexMoveLayerLinkSelPos, uddtComplex, udutAll | udutCanvas | udutHeavy | udutMask | udutAnts,
     kEntryDeep, kDocument, kNoValues},
    {udcnComplexAddTextLayer, uddtComplex, udutCanvas, kPutIn, kDocument, kNoValues},
    {udcnComplexEditTextLayer, uddtComplex, udutCanvas, kEntryDeep, kEntryDeep, kNoValues},
    {udcnComplexMoveTextLayer, uddtComplex, udutCanvas, kEntry, kDocument, kNoValues},
    {udcnComplexInsertLayers, uddtComplex, udutAll, kEntryDeep, kDocument, kNoValues},
    {udcnComplexDeleteLayers, uddtComplex, udutAll | udutHeavy, kListTakenOut, kDocument, kNoValues},
    {udcnComplexDuplicateLayers, uddtComplex, udutAll | udutHeavy, kListPutIn, kDocument, kNoValues},
    {udcnComplexPasteLayers, uddtComplex, udutAll | udutHeavy, kListPutIn, kDocument, kNoValues},
    {udcnComplexOpacity, uddtComplex, udutAll | udutNoRefreshFlow | udutChgLayerView, kEntryDeep, kDocument,
     kNoValues},
    {udcnComplexMaskprotect, uddtComplex, udutLayer, kEntryDeep, kDocument, kNoValues},
    {udcnComplexClippingLayers, uddtComplex, udutAll | udutChgLayerView, kEntryDeep, kDocument, kNoValues},
    {udcnComplexLinkLayers, uddtComplex, udutLayer | udutNoChgView, kDocument, kDocument, kNoValues},
    {udcnComplexMoveSelectedLayers, uddtComplex, udutAll | udutHeavy, kEntryDeep, kEntry, kNoValues},
    {udcnComplexMoveSelectedLayersMask, uddtComplex, udutAll | udutHeavy | udutMask | udutAnts, kEntryDeep,
     kEntry, kNoValues},
    {udcnComplexMoveSelectedLayersSelectedArea, uddtComplex, udutAll | udutHeavy | udutMask | udutAnts,
     kEntryDeep, kEntry, kNoValues},
    {udcnComplexFlipSelectedLayersHorizontally, uddtComplex, udutAll | udutHeavy | udutMask | udutAnts,
     kEntryDeep, kEntry, kNoValues},
    {udcnComplexFlipSelectedLayersVertically, uddtComplex, udutAll | udutHeavy | udutMask | udutAnts,
     kEntryDeep, kEntry, kNoValues},
    {udcnComplexRotateSelectedLayers90, uddtComplex, udutAll | udutHeavy | udutMask | udutAnts, kEntryDeep,
     kEntry, kNoValues},
    {udcnComplexRotateSelectedLayers180, uddtComplex, udutAll | udutHeavy | udutMask | udutAnts, kEntryDeep,
     kEntry, kNoValues},
    {udcnComplexRotateSelectedLayers270, uddtComplex, udutAll | udutHeavy | udutMask | udutAnts, kEntryDeep,
     kEntry, kNoValues},
    {udcnComplexVisible, uddtComplex, udutAll | udutPtr, kDocument, kEntry, kNoValues},
    {udcnComplexVisOnlyLayer, uddtComplex, udutAll | udutPtr, kDocument, kEntry, kNoValues},
    {udcnComplexVisAllLayer, uddtComplex, udutAll | udutPtr, kDocument, kEntry, kNoValues},
    {udcnComplexVisFlipLayer, uddtComplex, udutAll | udutPtr, kDocument, kEntry, kNoValues},
    {udcnComplexVisLayerGroup, uddtComplex, udutAll | udutPtr | udutNoActiveLayer | udutNoRefreshFlow,
     kDocument, kEntry, kNoValues},
    {udcnComplexRot90All, uddtComplex, udutAll | udutCanvas | udutRepos, kDocument, kEntry, kNoValues},
    {udcnComplexResize, uddtComplex, udutAll | udutCanvas | udutRepos | udutHeavy, kEntryDeep, kEntry,
     kNoValues},
    {udcnComplexReso, uddtComplex, udutAll | udutCanvas | udutRepos | udutHeavy, kEntryDeep, kEntry,
     valueSlots(0)},
    {udcnComplexCrop, uddtComplex, udutAll | udutCanvas | udutRepos | udutHeavy, kEntryDeep, kEntry,
     kNoValues},
    {udcnMaskInsert, uddtMask, udutHeavy | udutMask | udutAnts, kEntry, kDocument, kNoValues},
    {udcnMaskInsert2, uddtMask, udutHeavy | udutMask | udutAnts, kPutInObject, kDocument, kNoValues},
    {udcnMaskPaste, uddtMask, udutHeavy | udutMask | udutAnts, kPutInObject, kDocument, kNoValues},
    {udcnMaskRemove, uddtMask, udutHeavy | udutMask | udutAnts, kEntry, kDocument, kNoValues},
    {udcnMaskReplace, uddtMask, udutHeavy | udutMask | udutAnts, kEntry, kDocument, kNoValues},
    {udcnMaskActivate, uddtMask, udutMask | udutAnts, kDocument, kDocument, kNoValues},
    {udcnMaskMove, uddtMask, udutMask | udutAnts, kDocument, kDocument, kNoValues},
    {udcnMaskInvert, uddtMask, udutMask | udutAnts, kDocument, kDocument, kNoValues},
    {udcnMaskMovePos, uddtMask, udutMask | udutAnts, kDocument, kDocument, kNoValues},
    {udcnMaskState, uddtMask, udutMask, kDocument, kDocument, kNoValues},
    {udcnMaskBind, uddtMask, udutHeavy | udutMask | udutAnts, kEntry, kDocument, kNoValues},
    {udcnMaskName, uddtMask, udutNoChgView, kDocument, kDocument, valueSlots(1, 2)},
    {udcnRulerInsert, uddtRuler, udutRuler, kEntry, kDocument, kNoValues},
    {udcnRulerDuplicate, uddtRuler, udutRuler, kEntry, kDocument, kNoValues},
    {udcnRulerRemove, uddtRuler, udutRuler, kEntry, kDocument, kNoValues},
    {udcnRulerMove, uddtRuler, udutRuler, kEntry, kDocument, kNoValues},
    {udcnRulerActivate, uddtRuler, udutCanvas | udutRuler, kDocument, kDocument, kNoValues},
    {udcnRulerName, uddtRuler, udutRuler, kDocument, kDocument, valueSlots(2, 3)},
    {udcnRulerOption, uddtRuler, udutCanvas | udutRuler, kEntry, kDocument, kNoValues},
    {udcnRulerDens, uddtRuler, udutCanvas | udutRuler, kDocument, kDocument, kNoValues},
    {udcnRulerVisible, uddtRuler, udutCanvas | udutRuler, kDocument, kDocument, kNoValues},
    {udcnRulerPersEdit, uddtRuler, udutCanvas | udutRuler, kEntry, kDocument, kNoValues},
    {udcnRulerParallelEdit, uddtRuler, udutCanvas | udutRuler, kEntry, kDocument, kNoValues},
    {udcnRulerRadiantEdit, uddtRuler, udutCanvas | udutRuler, kEntry, kDocument, kNoValues},
    {udcnRulerCircleEdit, uddtRuler, udutCanvas | udutRuler, kEntry, kDocument, kNoValues},
};

namespace {

// Compares every row's command with its position at compile time. A command added to the enum in
// the middle without its row shifts the rows after it and stops the build, instead of giving those
// commands the ownership of a neighbour.
constexpr bool tableRowsInOrder() {
    // A row missing at the end is caught too: the array has a fixed size, so the absent row is
    // filled with zeros and its command 0 differs from its index.
    for (int32_t i = 0; i < UD_CMD_COUNT; ++i)
        if (udCmdTable[i].cmdName != i) return false;
    return true;
}
static_assert(tableRowsInOrder(), "every row of the command table stands at its command");

// A plain memory block is released with its entry, whichever list it is in.
constexpr bool ptrBlocksAreOwned() {
    // The rule runs one way. A row with udutPtr must own dataPtr in both states, but a row may own
    // it without the flag, as udcnComplexTransformLayer does. A row with kPutInObject for dataPtr,
    // such as udcnComplexBindAllLayers, can't carry udutPtr because its waitUndo is udoNone.
    for (const SUndoCmdInfo& r : udCmdTable)
        if ((r.updateType & udutPtr) && (r.dataPtr.waitUndo == udoNone || r.dataPtr.waitRedo == udoNone))
            return false;
    return true;
}
static_assert(ptrBlocksAreOwned(), "a command with udutPtr owns its dataPtr in both lists");

} // namespace

// ======================================================================
// Slots and blocks

void CUndoRef::reset() {
    // Frees through the type record, because the slot holds an untyped pointer. With udoNone
    // neither branch runs, so an object that the document owns outlives the entry that refers to
    // it.
    if (m_ptr && m_type) {
        if (m_own == udoDeep)
            m_type->freeDeep(m_ptr);
        else if (m_own == udoObject)
            m_type->freeObject(m_ptr);
    }
    // Done for a borrowed pointer as well as a freed one, so that a later reset finds nothing left
    // to release.
    forget();
}

// The result is empty when the slot is empty, when its type can't be cloned, or when the clone
// comes back null. A caller that needs the object has to test for that.
CUndoRef CUndoRef::cloneObject() const {
    CUndoRef r;
    if (m_ptr && canClone()) {
        r.m_ptr = m_type->clone(m_ptr);
        // Type and ownership follow the new pointer, so a failed clone leaves a wholly empty slot
        // and not a null pointer marked as owned.
        r.m_type = r.m_ptr ? m_type : nullptr;
        // The copy belongs to the new slot as udoObject, whatever ownership the source slot had.
        r.m_own = r.m_ptr ? udoObject : udoNone;
    }
    return r;
}

// A width or height of zero or less makes a block without a buffer and does not throw. Callers
// tell it apart with isValid(), as doAlpha does before reading it.
CUndoBlock::CUndoBlock(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return;
    if (!byteBufAlloc(buf, w, h)) throw std::bad_alloc();
}

// Copying a block without a buffer gives another one without a buffer. Otherwise the bytes are
// duplicated, so that both blocks can be destroyed independently.
CUndoBlock::CUndoBlock(const CUndoBlock& src) {
    if (!src.isValid()) return;
    if (!byteBufAlloc(buf, src.buf.w, src.buf.h)) throw std::bad_alloc();
    // One copy of the whole buffer is enough because both were allocated by the same call with the
    // same width and height.
    std::memcpy(buf.ptr, src.buf.ptr, size_t(src.byteSize()));
}

// ======================================================================
// The entry

namespace {

// A second reference when the entry only refers to the object, a copy of
// its own when it owns it, so that two entries never free one object;
// nothing for an owned object that cannot be copied.
CUndoRef copyRef(const CUndoRef& src) {
    return src.owned() ? src.cloneObject() : src.alias();
}

// box widened outward to the 32-pixel tile grid, in 64 bits; false when the
// result leaves the 32-bit range.
bool widenToTiles(sBox& box) {
    // The arithmetic is in 64 bits because x + w of two valid 32-bit values can already overflow
    // before any rounding.
    constexpr int64_t kTile = 32;
    // Rounds down to a multiple of 32. Integer division truncates towards zero, so negative values
    // need their own branch: 33 gives 32, -1 gives -(32 / 32) * 32 = -32, and -32 stays -32.
    const auto down = [](int64_t v) {
        return v >= 0 ? v / kTile * kTile : -((-v + kTile - 1) / kTile) * kTile;
    };
    const int64_t x0 = down(box.x), y0 = down(box.y);
    // Rounding up is rounding down with the sign turned twice. For x = 10 and w = 30 the right
    // edge 40 becomes -down(-40) = 64, so the box covers 0 to 64.
    const int64_t x1 = -down(-(int64_t(box.x) + box.w)), y1 = -down(-(int64_t(box.y) + box.h));
    // No lower check is needed: the smallest 32-bit value is itself a multiple of 32, so rounding
    // x or y down can't pass it.
    if (x1 > INT32_MAX || y1 > INT32_MAX) return false; // the box would end past the range
    // The ends may fit while their distance does not. With x = -100 and w = 2147483647 the box
    // runs from -128 to 2147483552, which makes a width of 2147483680, above the 32-bit limit.
    if (x1 - x0 > INT32_MAX || y1 - y0 > INT32_MAX) return false;
    box = {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
    return true;
}

// A tiled image of src's size and tiles holding src's pixels. Throws
// std::bad_alloc when a tile cannot be had.
std::unique_ptr<CBlockVMTC> copyImage(const CBlockVMTC& src) {
    // The tile size is taken from the source, so that the copy has the same tile layout as well as
    // the same dimensions.
    auto img = std::make_unique<CBlockVMTC>(src.imageSize.x, src.imageSize.y, src.BLOCK_UNIT);
    // A source that is not enabled has no pixels to take, so its copy keeps just the dimensions
    // and this is no error. For an enabled source, a failed allocation and a failed copy both end
    // in the exception.
    if (src.isEnable() && (!img->isEnable() || !img->simpleCopy(src))) throw std::bad_alloc();
    return img;
}

// box of src into dst at dpos. Whole tiles move as they are when both sides
// lie on the same tile grid, which is how pixel entries are cut; anything
// else is copied exactly. True when nothing of the box lands in dst.
bool copyTiles(CBlockVMTC& dst, const sPos& dpos, const CBlockVMTC& src, const sBox& box) {
    // Missing pixel storage on either side is a failure, unlike a box that falls outside, which
    // counts as success below.
    if (!dst.isEnable() || !src.isEnable()) return false;
    sPos p = dpos;
    sBox b = box;
    // Position and box are clipped together as local copies, so that a part cut from one side is
    // cut from the other and the caller's values stay as they were.
    if (!clipBltRect(dst.imageSize, src.imageSize, p, b)) return true;
    const int32_t m = dst.BLOCK_UNIT_MASK;
    // Tested after clipping, because clipping can move an origin off the grid. The four origins
    // are joined with OR, so one stray low bit is enough to refuse: with a mask of 31, origins 0,
    // 32 and 64 pass, while a single 5 sends the box to the exact copy.
    if (src.BLOCK_UNIT == dst.BLOCK_UNIT && ((p.x | p.y | b.x | b.y) & m) == 0)
        return dst.simpleCopy(src, p, b);
    return copyArea(dst, src, p, b);
}

// Lets the memory count skip both an absent image and one without storage.
bool imageHeld(const std::unique_ptr<CBlockVMTC>& img) {
    return img && img->isEnable();
}

// One byte per pixel, as in an alpha block. Both sides are widened before the product: 50000 by
// 50000 is 2500000000, too large for a signed 32-bit result. An empty or negative size counts as
// 0.
uint64_t boxBytes(const sSize& s) {
    return s.x > 0 && s.y > 0 ? uint64_t(s.x) * uint64_t(s.y) : 0;
}

} // namespace

CUndoData::CUndoData(udDataType type, udCmdName cmd) : dataType(type), cmdName(cmd) {}

CUndoData::CUndoData(int32_t id) : CUndoData(uddtImage, udcnNothing) {
    layerID = id;
}

// Prepares an entry for pixels but copies none; copy() fills the image later. The box is changed
// for the caller too: it comes back widened to the tile grid, or with zero width and height when
// it was empty.
CUndoData::CUndoData(int32_t id, udCmdName cmd, sBox& box) : CUndoData(uddtImage, cmd) {
    layerID = id;
    if (box.w <= 0 || box.h <= 0) {
        // Without an area no image is made. copy() and copyTo() take the null image as nothing to
        // do and report success.
        box.w = box.h = 0;
    } else {
        // A box at 10, 40 of 30 by 30 becomes one at 0, 32 of 64 by 64. A box that can't be
        // widened within 32 bits is reported like a failed allocation, so callers have one
        // exception to handle.
        if (!widenToTiles(box)) throw std::bad_alloc();
        image = std::make_unique<CBlockVMTC>(box.w, box.h);
        if (!image->isEnable()) throw std::bad_alloc();
    }
    // Stored after the widening, so that the position lies on the tile grid and matches the
    // image's first pixel. With the unwidened position, copyTo() would put the pixels back
    // shifted.
    setBox(box);
}

CUndoData::CUndoData(const CUndoData& src) : CUndoData(src.dataType, src.cmdName) {
    // Once the delegated constructor has run, a throw below runs the
    // destructor, which frees whatever was already copied.
    enable = src.enable;
    // The side the entry waits on goes along with the slots, because ownershipAgreesWithTable()
    // reads the expected owners by it.
    bNowRedo = src.bNowRedo;
    pos = src.pos;
    size = src.size;
    layerID = src.layerID;
    maskEnabledBefore = src.maskEnabledBefore;
    maskEnabledAfter = src.maskEnabledAfter;
    dataVal0 = src.dataVal0;
    dataVal1 = src.dataVal1;
    dataVal2 = src.dataVal2;
    dataVal3 = src.dataVal3;
    // The pixels are duplicated, not shared: each entry holds its image in a unique_ptr and frees
    // it alone.
    if (src.image) image = copyImage(*src.image);
    if (src.dataImage) dataImage = copyImage(*src.dataImage);
    dataPtr = copyRef(src.dataPtr);
    for (size_t i = 0; i < 4; ++i) dataValRef[i] = copyRef(src.dataValRef[i]);
}

CUndoData::~CUndoData() {
    enable = false;
    // The slots free what they own as they go.
}

// Checks the slots against the table for the side the entry is on now. The answer is meaningful
// once a step has moved its objects and set bNowRedo to match; halfway through a step the two can
// differ.
bool CUndoData::ownershipAgreesWithTable() const {
    const SUndoCmdInfo* row = udCmdInfo(cmdName);
    const SUndoOwners none = {udoNone, udoNone};
    // A command without a row is expected to own nothing in dataObj and dataPtr.
    const SUndoOwners obj = row ? row->dataObj : none;
    SUndoOwners ptr = row ? row->dataPtr : none;
    // setAlpha() accepts a command from its caller, and that command's row may say that dataPtr is
    // not owned. The alpha block belongs to the entry all the same, on both sides, so the row is
    // overruled here.
    if (dataType == uddtAlpha && dataPtr.holds<CUndoBlock>()) ptr = {udoObject, udoObject};
    if (!dataObj.agrees(obj.in(bNowRedo)) || !dataPtr.agrees(ptr.in(bNowRedo))) return false;
    // The value slots are looked up by command and slot number without bNowRedo: their owner does
    // not change between undo and redo.
    for (int32_t i = 0; i < 4; ++i)
        if (!dataValRef[size_t(i)].agrees(udValueOwnership(cmdName, i))) return false;
    return true;
}

// ---- pixels ----

bool CUndoData::copy(const CBlockVMTC& src, sBox box) {
    // Set before the pixels are taken, so the entry is enabled even when the copy below returns
    // false. The caller has to act on the result.
    enable = true;
    if (!image) return true; // an empty box keeps nothing
    // The source box is moved to the tile bounds so that whole tiles can be taken. It is passed by
    // value, so the caller's box is untouched, and copyTiles() clips whatever exceeds the entry's
    // image.
    src.convToBlockBound(box);
    return copyTiles(*image, sPos{0, 0}, src, box);
}

bool CUndoData::copyTo(CBlockVMTC& target) const {
    if (!image) return true;
    // The whole image goes back to where it was taken from. Parts outside the target are clipped,
    // and an image wholly outside still counts as success.
    return copyTiles(target, pos, *image, boxFromSize(image->imageSize));
}

bool CUndoData::copyOptImage(const CBlockVMTC& src, sBox box) {
    // Here a missing image is a failure, while copy() accepts it: dataImage has to be made before
    // this call, and no constructor makes one from a box.
    if (!dataImage) return false;
    src.convToBlockBound(box);
    return copyTiles(*dataImage, sPos{0, 0}, src, box);
}

bool CUndoData::copyOptImageTo(CBlockVMTC& target) const {
    // Putting back is lenient where taking was strict: an entry without the optional image has
    // nothing to restore.
    if (!dataImage) return true;
    // The optional image has no position of its own and shares pos with the main one, so both must
    // have been cut from the same corner.
    return copyTiles(target, pos, *dataImage, boxFromSize(dataImage->imageSize));
}

namespace {

// The old image goes first, which keeps the peak memory down but means that src must not be the
// image in the slot itself. After a failure the slot is empty and does not hold the former image.
bool makeFrom(std::unique_ptr<CBlockVMTC>& slot, const sSize& size, const CBlockVMTC& src, const sBox& box) {
    slot.reset();
    try {
        auto img = std::make_unique<CBlockVMTC>(size.x, size.y);
        // The image takes the size asked for, not that of the box, and a larger box is cut to it.
        // The image enters the slot after the copy succeeds, so a partly filled one is never kept.
        if (!img->isEnable() || !copyTiles(*img, sPos{0, 0}, src, box)) return false;
        slot = std::move(img);
        return true;
    } catch (const std::bad_alloc&) {
        // An allocation failure is turned into the same false as a failed copy, so callers of
        // makeImage() and makeOptImage() need no handler for it.
        return false;
    }
}

} // namespace

// Replaces just the pixels. The entry's position, size and enable flag stay as they were, so the
// caller sets the position that copyTo() will use.
bool CUndoData::makeImage(const sSize& sz, const CBlockVMTC& src, const sBox& box) {
    return makeFrom(image, sz, src, box);
}

bool CUndoData::makeOptImage(const sSize& sz, const CBlockVMTC& src, const sBox& box) {
    return makeFrom(dataImage, sz, src, box);
}

// ---- setting up ----

void CUndoData::setImage(int32_t index, int32_t id, udCmdName cmd, const sBox& box,
                         std::unique_ptr<CBlockVMTC> img) {
    // Unlike the other setters below, this one records the layer's index along with its
    // identifier.
    enable = true;
    layerIdx = index;
    layerID = id;
    dataType = uddtImage;
    cmdName = cmd;
    // The box is stored as given, without widening. Pixels cut off the tile grid still go back
    // correctly, but through the exact copy instead of whole tiles.
    setBox(box);
    // The entry takes the image over. A null image is accepted and makes copyTo() succeed without
    // drawing.
    image = std::move(img);
}

void CUndoData::setCmd(int32_t id, const sBox& box, udCmdName cmd) {
    enable = true;
    layerID = id;
    dataType = uddtCmd;
    cmdName = cmd;
    setBox(box);
    // The entry is described by its command and box, so pixels left from an earlier use are
    // dropped. Otherwise getBox() would report that image's size instead of the box set above.
    image.reset();
}

void CUndoData::setValue(int32_t id, udCmdName cmd, int32_t v0, int32_t v1, int32_t v2, int32_t v3) {
    // setAttr() writes no box, so a caller that needs one sets it separately.
    setAttr(true, id, uddtValue, cmd, v0, v1, v2, v3);
    image.reset();
}

void CUndoData::setAttr(bool en, int32_t id, udDataType type, udCmdName cmd, int32_t v0, int32_t v1,
                        int32_t v2, int32_t v3) {
    // Writes the plain fields and nothing else: box, images and object slots keep what they held.
    // Each value is written through its full 32 bits, so no byte or word of an earlier value
    // remains.
    enable = en;
    layerID = id;
    dataType = type;
    cmdName = cmd;
    dataVal0.all = v0;
    dataVal1.all = v1;
    dataVal2.all = v2;
    dataVal3.all = v3;
}

bool CUndoData::setAlpha(int32_t id, const CBlockVMTC& src, const sBox& box, udCmdName cmd) {
    // Clipping works on a local copy. When nothing of the box lies in the image the call returns
    // false with the entry unchanged.
    sBox b = box;
    if (!src.isEnable() || !src.clipping(b)) return false;
    auto block = std::make_unique<CUndoBlock>();
    // The bytes go into a separate block first. If this throws, the block is freed and the entry
    // still has its former contents.
    if (!blockVMTCAlphaToByteBuf(block->buf, src, b)) throw std::bad_alloc();
    dataPtr.own(std::move(block));
    enable = true;
    layerID = id;
    dataType = uddtAlpha;
    cmdName = cmd;
    // The clipped box is stored, because the block begins at its corner. If a box at x = -5 with
    // width 20 is cut to x = 0 and width 15, keeping -5 would put the alpha back five pixels too
    // far left.
    setBox(b);
    image.reset();
    return true;
}

// ---- reading and applying ----

sBox CUndoData::getBox() const {
    // An image's own dimensions take precedence over the stored size, since makeImage() can
    // replace the image without touching size.
    return image ? makeBox(pos, image->imageSize) : makeBox(pos, size);
}

bool CUndoData::doAlpha(CBlockVMTC& img) const {
    const CUndoBlock* block = dataPtr.get<CUndoBlock>();
    // Everything is checked before the first pixel is written, so a false from here means that img
    // is unchanged.
    if (!enable || dataType != uddtAlpha || !block || !block->isValid()) return false;
    return putAlphaBackByTiles(block->buf, img, pos);
}

// ---- memory ----

uint64_t CUndoData::getUsedMemSize() const {
    // A disabled entry reports nothing, even if it still holds images.
    if (!enable) return 0;
    uint64_t s = 0;
    // The two images count for every data type; the switch below adds what the object slots hold.
    if (imageHeld(image)) s += image->getImageDataBytes();
    if (imageHeld(dataImage)) s += dataImage->getImageDataBytes();
    switch (dataType) {
    case uddtAlpha:
        // A byte block knows its own size. For any other object the cost is estimated as one byte
        // per pixel of the entry's box, so 64 by 64 adds 4096.
        if (const CUndoBlock* block = dataPtr.get<CUndoBlock>())
            s += block->byteSize();
        else if (dataPtr)
            s += boxBytes(size);
        break;
    case uddtMask:
        // For the other mask commands the count stays at the images above.
        if (cmdName == udcnMaskInsert2 || cmdName == udcnMaskPaste) s += dataObj.memSize();
        break;
    case uddtComplex:
        switch (cmdName) {
        // Lists of layers, single layers and layer managers the entry keeps.
        case udcnComplexLayerBindClippingGroup:
        case udcnComplexBindLayerGroup:
        case udcnComplexDelGroupLayers:
        case udcnComplexMoveLayerGroupPos:
        case udcnComplexMoveLayerGroupSelPos:
        case udcnComplexMoveLayerLinkPos:
        case udcnComplexMoveLayerLinkSelPos:
        case udcnComplexBindLayer:
        case udcnComplexBindAllLayers:
        case udcnComplexMoveLayerPos:
        case udcnComplexMoveLayerSelectPos:
        case udcnComplexReplaceLayer:
        case udcnComplexRasterizeTextLayer:
        case udcnComplexEditTextLayer:
        case udcnComplexMoveTextLayer:
        case udcnComplexResize:
        case udcnComplexCrop:
            // Counted on both sides of undo and redo, because for these commands the entry keeps
            // layers or saved copies in either state, or exchanges them with the document.
            s += dataObj.memSize();
            break;
        // The text pixels a quarter turn keeps for its undo.
        case udcnComplexRot90All:
            s += dataPtr.memSize();
            break;
        // A layer that is out of the list while the entry waits for redo.
        case udcnComplexAddLayer:
        case udcnComplexDupLayer:
        case udcnComplexPasteLayer:
        case udcnComplexPasteTextLayer:
        case udcnComplexAddTextLayer:
            // Before an undo the layer stands in the document and dataObj merely refers to it.
            // Counting it then would charge the history for memory that dropping the entry does
            // not release.
            if (bNowRedo) s += dataObj.memSize();
            break;
        // A layer that is out of the list while the entry waits for undo.
        case udcnComplexDelLayer:
        case udcnComplexDelLayerGroup:
            // The opposite of the added layers: the deleted layer is the entry's until an undo
            // puts it back, which is the kTakenOut row of the table.
            if (!bNowRedo) s += dataObj.memSize();
            break;
        case udcnComplexSplitWithMask:
            // The new layer, and the source's alpha bytes (a whole image of
            // the new layer's size) that the entry always keeps.
            if (bNowRedo) s += dataObj.memSize();
            // Read through dataObj on both sides, since the slot still refers to the layer while
            // the document owns it. A new layer of 100 by 80 adds 8000 bytes for the kept alpha,
            // on top of its own memory while it is out of the list.
            if (const CLayerData* l = dataObj.get<CLayerData>(); l && l->imageTC)
                s += boxBytes(l->imageTC->imageSize);
            break;
        case udcnComplexReso:
            // Value slot 0 is counted here because this command's row gives that slot's object to
            // the entry.
            s += dataObj.memSize() + dataValRef[0].memSize();
            break;
        // Other commands add nothing here, so a new command that keeps large objects needs its own
        // case or the total will leave them out.
        default:
            break;
        }
        break;
    default:
        break;
    }
    return s;
}
