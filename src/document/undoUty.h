// The undo model: entries, the two history lists and the managers.
//
// Every undoable operation of a document pushes one entry (CUndoData) that
// names the operation with a udCmdName; undo takes the newest entry of the
// undo list, applies it and moves it (or a fresh inverse) to the redo list,
// and redo does the reverse. Nothing of the history is ever written to a
// file. CUndoMngrEx is the document-wide history; the plain CUndoMngr is the
// per-layer store of the oldest documents, which holds pixel entries only.
//
// Entry content. Pixel entries keep the changed box, widened to the 32-pixel
// tile grid, in a sparse tiled image, so untouched tiles cost nothing. Alpha
// entries keep a byte block. Command entries (flips, inversions) keep nothing:
// each command is its own inverse. The other kinds (property values, layer
// structure, masks, rulers) keep objects: layers taken out of the list, saved
// copies, whole layer managers. Those are made and applied by the document's
// handlers (IUndoHandlers below); this model owns the lists, the limits, the
// memory accounting and the ownership of what the entries hold.
//
// Ownership. Who holds an object an entry refers to depends on the command
// and on the list the entry waits in: a deleted layer belongs to its entry
// while the entry waits for undo, and to the document again once undo has
// put it back. Each row of the command table says so for both lists. An
// entry's slots (CUndoRef) hold their objects either as owners, taken over
// as std::unique_ptr, or as plain references, so what an entry frees is
// what it holds as an owner; a step moves an object out of an entry with
// take() and back in with own(). The managers check every entry they keep
// against its row, so an entry never frees what the document still holds.
//
// Threads: only the user-interface thread touches the history; no lock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "image/byteBuf.h"
#include "image/exUtils.h"
#include "image/vtc.h"

class CLayerData;
class CLayerMngr;
class TPaper;
class CUndoMngrEx;

// ---- kinds of entries and the command table ----

// One byte.
enum udDataType : uint8_t {
    uddtNothing = 0,
    uddtImage = 1,   // pixels of a box of a layer
    uddtAlpha = 2,   // alpha bytes of a box of a layer
    uddtCmd = 3,     // a pixel command that is its own inverse
    uddtValue = 4,   // layer or paper property values
    uddtComplex = 5, // layer-structure changes
    uddtMask = 6,    // mask-list changes
    uddtRuler = 7,   // ruler changes
};

// What an undo must refresh, and how the model accounts for an entry: a set
// of flags held in 16 bits, the flag of ordinal n in bit n.
using udUpdateType = uint16_t;
inline constexpr udUpdateType udutNone = 0;
inline constexpr udUpdateType udutAll = 1u << 0;     // refresh the whole view
inline constexpr udUpdateType udutCanvas = 1u << 1;  // the canvas changed; the whole paper is refreshed
inline constexpr udUpdateType udutRepos = 1u << 2;   // with udutCanvas: the paper size changed
inline constexpr udUpdateType udutActSize = 1u << 3; // refresh the active layer's whole image
inline constexpr udUpdateType udutHeavy = 1u << 4;   // counts against the limit even without an image
inline constexpr udUpdateType udutPtr = 1u << 5;     // dataPtr is a plain memory block freed with the entry
inline constexpr udUpdateType udutLayer = 1u << 6;   // the layer list changed
inline constexpr udUpdateType udutMask = 1u << 7;    // the mask changed (box not moved by the layer offset)
inline constexpr udUpdateType udutAnts = 1u << 8;    // the marching ants change
inline constexpr udUpdateType udutRuler = 1u << 9;   // the rulers changed
inline constexpr udUpdateType udutNoActiveLayer = 1u << 10;
inline constexpr udUpdateType udutNoRefreshFlow = 1u << 11;
inline constexpr udUpdateType udutChgLayerView = 1u << 12;
inline constexpr udUpdateType udutNoChgView = 1u << 13;

// One byte; the order is fixed (the table below is indexed by it).
enum udCmdName : uint8_t {
    udcnNothing = 0,
    udcnImageBox = 1,
    udcnImageAll = 2,
    udcnImageStroke = 3,
    udcnImageFont = 4,
    udcnImagePaste = 5,
    udcnImageFilter = 6,
    udcnCmdFlipLR = 7,
    udcnCmdFlipTB = 8,
    udcnCmdNot = 9,
    udcnCmdRot180 = 10,
    udcnCmdNotAlpha = 11,
    udcnCmdVisFlipLR = 12,
    udcnCmdVisFlipTB = 13,
    udcnCmdVisNot = 14,
    udcnCmdVisRot180 = 15,
    udcnAlphaFill = 16,
    udcnValuePaperColor = 17,
    udcnValueLayerTrans = 18,
    udcnValueLayerGroupTrans = 19,
    udcnValueLayerDither = 20,
    udcnValueLayerMode = 21,
    udcnValueLayerVisible = 22,
    udcnValueLayerPos = 23,
    udcnValueLayerSelectPos = 24,
    udcnValueLayerName = 25,
    udcnValueLayerMaskProtected = 26,
    udcnValueLayerRasterizeText = 27,
    udcnValueLayerProperties = 28,
    udcnValueLayerClipping = 29,
    udcnComplexLayerBindClippingGroup = 30,
    udcnComplexLayerReleaseClippingGroup = 31,
    udcnComplexBindClippingGroupEx = 32,
    udcnComplexTransformLayer = 33,
    udcnMaskTransform = 34, // a mask entry, although it stands among the complex commands
    udcnComplexAddLayer = 35,
    udcnComplexDelLayer = 36,
    udcnComplexDupLayer = 37,
    udcnComplexPasteLayer = 38,
    udcnComplexPasteTextLayer = 39,
    udcnComplexMoveLayer = 40,
    udcnComplexBindLayer = 41,
    udcnComplexBindAllLayers = 42,
    udcnComplexMoveLayerPos = 43,
    udcnComplexMoveLayerSelectPos = 44,
    udcnComplexMoveLayersPos = 45,
    udcnComplexMoveLayersSelectPos = 46,
    udcnComplexMoveLayersSelectArea = 47,
    udcnComplexReplaceLayer = 48,
    udcnComplexSplitWithMask = 49,
    udcnComplexLayerGroup = 50,
    udcnComplexDelLayerGroup = 51,
    udcnComplexBindLayerGroup = 52,
    udcnComplexDelGroupLayers = 53,
    udcnComplexMoveLayerGroup = 54,
    udcnComplexMoveLayerGroupPos = 55,
    udcnComplexMoveLayerGroupSelPos = 56,
    udcnComplexRasterizeTextLayer = 57,
    udcnComplexCutOutsideLayer = 58,
    udcnComplexClearWithMask = 59,
    udcnComplexProperties = 60,
    udcnComplexAddLayerset = 61,
    udcnComplexInsertLayerset = 62,
    udcnComplexDuplicateLayerset = 63,
    udcnComplexDeleteLayerset = 64,
    udcnComplexMergeLayerset = 65,
    udcnComplexCutOutsideLayerset = 66,
    udcnComplexAddLayersetFromSelectedLayers = 67,
    udcnComplexLinkLayer = 68,
    udcnComplexMoveLayerLinkPos = 69,
    udcnComplexMoveLayerLinkSelPos = 70,
    udcnComplexAddTextLayer = 71,
    udcnComplexEditTextLayer = 72,
    udcnComplexMoveTextLayer = 73,
    udcnComplexInsertLayers = 74,
    udcnComplexDeleteLayers = 75,
    udcnComplexDuplicateLayers = 76,
    udcnComplexPasteLayers = 77,
    udcnComplexOpacity = 78,
    udcnComplexMaskprotect = 79,
    udcnComplexClippingLayers = 80,
    udcnComplexLinkLayers = 81,
    udcnComplexMoveSelectedLayers = 82,
    udcnComplexMoveSelectedLayersMask = 83,
    udcnComplexMoveSelectedLayersSelectedArea = 84,
    udcnComplexFlipSelectedLayersHorizontally = 85,
    udcnComplexFlipSelectedLayersVertically = 86,
    udcnComplexRotateSelectedLayers90 = 87,
    udcnComplexRotateSelectedLayers180 = 88,
    udcnComplexRotateSelectedLayers270 = 89,
    udcnComplexVisible = 90,
    udcnComplexVisOnlyLayer = 91,
    udcnComplexVisAllLayer = 92,
    udcnComplexVisFlipLayer = 93,
    udcnComplexVisLayerGroup = 94,
    udcnComplexRot90All = 95,
    udcnComplexResize = 96,
    udcnComplexReso = 97,
    udcnComplexCrop = 98,
    udcnMaskInsert = 99,
    udcnMaskInsert2 = 100,
    udcnMaskPaste = 101,
    udcnMaskRemove = 102,
    udcnMaskReplace = 103,
    udcnMaskActivate = 104,
    udcnMaskMove = 105,
    udcnMaskInvert = 106,
    udcnMaskMovePos = 107,
    udcnMaskState = 108,
    udcnMaskBind = 109,
    udcnMaskName = 110,
    udcnRulerInsert = 111,
    udcnRulerDuplicate = 112,
    udcnRulerRemove = 113,
    udcnRulerMove = 114,
    udcnRulerActivate = 115,
    udcnRulerName = 116,
    udcnRulerOption = 117,
    udcnRulerDens = 118,
    udcnRulerVisible = 119,
    udcnRulerPersEdit = 120,
    udcnRulerParallelEdit = 121,
    udcnRulerRadiantEdit = 122,
    udcnRulerCircleEdit = 123,
};
inline constexpr int32_t UD_CMD_COUNT = 124;

// How an entry holds an object it refers to, at one moment of its life.
enum udOwnership : uint8_t {
    udoNone = 0,   // not the entry's: the document holds it (or nobody needs it freed)
    udoObject = 1, // the entry's: freed with it; a list of layers leaves its layers alone
    udoDeep = 2,   // the entry's, and a list of layers holds its layers too
};

// Who holds an object of an entry while the entry waits in each list: in
// the undo list after its push and after a redo, in the redo list after an
// undo. The step moves the object between the document and the entry.
struct SUndoOwners {
    udOwnership waitUndo;
    udOwnership waitRedo;
    constexpr udOwnership in(bool nowRedo) const { return nowRedo ? waitRedo : waitUndo; }
};

struct SUndoCmdInfo {
    udCmdName cmdName; // equal to the row index
    udDataType dataType;
    udUpdateType updateType;
    SUndoOwners dataObj; // who holds the entry's dataObj
    SUndoOwners dataPtr; // who holds its dataPtr
    uint8_t ownedValues; // bit n: the object of dataValn is the entry's, in both lists
};

// Indexed by udCmdName. Every dispatch on the kind of a command reads the
// data type here, an entry's update type is always this table's, and an
// entry holds its objects as its row says for the list it waits in.
extern const SUndoCmdInfo udCmdTable[UD_CMD_COUNT];

// Lookups that accept any byte: a value beyond the table reads as
// uddtNothing with no flags, owning nothing.
inline const SUndoCmdInfo* udCmdInfo(udCmdName cmd) {
    return cmd < UD_CMD_COUNT ? &udCmdTable[cmd] : nullptr;
}
inline udDataType udCmdDataType(udCmdName cmd) {
    const SUndoCmdInfo* i = udCmdInfo(cmd);
    return i ? i->dataType : uddtNothing;
}
inline udUpdateType udCmdUpdateType(udCmdName cmd) {
    const SUndoCmdInfo* i = udCmdInfo(cmd);
    return i ? i->updateType : udutNone;
}
// How an entry of cmd waiting in the list nowRedo names (its bNowRedo)
// holds dataObj and dataPtr, and the object of value slot 0..3.
inline udOwnership udDataObjOwnership(udCmdName cmd, bool nowRedo) {
    const SUndoCmdInfo* i = udCmdInfo(cmd);
    return i ? i->dataObj.in(nowRedo) : udoNone;
}
inline udOwnership udDataPtrOwnership(udCmdName cmd, bool nowRedo) {
    const SUndoCmdInfo* i = udCmdInfo(cmd);
    return i ? i->dataPtr.in(nowRedo) : udoNone;
}
inline udOwnership udValueOwnership(udCmdName cmd, int32_t slot) {
    const SUndoCmdInfo* i = udCmdInfo(cmd);
    return i && slot >= 0 && slot < 4 && (i->ownedValues >> slot & 1) ? udoObject : udoNone;
}

// How a push, an undo or a redo ended. True only when it was done. The
// model shows nothing: the failures the user is told of are the caller's
// to report, a push that ran out of memory with kUndoPushFailedText and an
// undo that failed and emptied the history with kLayerUndoFailedText.
enum class udStatus : uint8_t {
    done = 0,
    refused,        // undo disabled, nothing to apply, a kind nobody handles, a missing layer
    noMemory,       // the entry could not be made; nothing changed
    failed,         // the step could not be applied; its entry is gone
    historyCleared, // as failed, and the whole history was emptied
};
struct SUndoResult {
    udStatus status = udStatus::refused;
    constexpr SUndoResult() = default;
    constexpr SUndoResult(udStatus s) : status(s) {}
    constexpr explicit operator bool() const { return status == udStatus::done; }
    constexpr bool operator==(udStatus s) const { return status == s; }
};

// Shown by the application when a push reports udStatus::noMemory.
inline constexpr const char* kUndoPushFailedText = "メモリ不足によりアンドゥ情報の保存に失敗しました";

// ---- what entries refer to ----

// What a reference knows of the kind of object it holds: how to free it,
// how much memory it holds and how to copy it. One record per C++ type.
struct SUndoRefType {
    void (*freeObject)(void* p);
    void (*freeDeep)(void* p);
    uint64_t (*memSize)(const void* p);
    void* (*clone)(const void* p); // nullptr: the kind cannot be copied
    // A list of plain layer pointers: whether it holds its layers is a
    // matter of how the slot owns it (udoObject or udoDeep).
    bool holdsLayers;
};

namespace undo_detail {

template <class T> struct ListOf {
    static constexpr bool value = false;
    static constexpr bool owning = false;
};
template <class U, class A> struct ListOf<std::vector<U*, A>> {
    static constexpr bool value = true;
    static constexpr bool owning = false;
};
template <class U, class D, class A> struct ListOf<std::vector<std::unique_ptr<U, D>, A>> {
    static constexpr bool value = true;
    static constexpr bool owning = true;
};

// The memory an object holds as the history counts it: a list sums its
// elements, an object that can say (calcMemSize: layers, layer managers,
// masks, text lists) says, a byte block counts its bytes, anything else 0.
template <class T> uint64_t memOf(const T& v) {
    if constexpr (ListOf<T>::value) {
        uint64_t s = 0;
        for (const auto& e : v)
            if (e) s += memOf(*e);
        return s;
    } else if constexpr (requires { v.calcMemSize(); }) {
        return uint64_t(v.calcMemSize());
    } else if constexpr (requires { v.byteSize(); }) {
        return uint64_t(v.byteSize());
    } else {
        return 0;
    }
}

template <class T> struct RefOps {
    static_assert(sizeof(T) > 0, "an undo reference needs the complete type");
    static void freeObject(void* p) { delete static_cast<T*>(p); }
    static void freeDeep(void* p) {
        T* t = static_cast<T*>(p);
        if constexpr (ListOf<T>::value && !ListOf<T>::owning)
            for (auto* e : *t) delete e;
        delete t;
    }
    static uint64_t memSize(const void* p) { return memOf(*static_cast<const T*>(p)); }
    // A list of plain pointers copies only the pointers; that is no copy of
    // what the list holds, so it does not count as copyable.
    static constexpr bool cloneable = std::is_copy_constructible_v<T> && !ListOf<T>::value;
    static void* clone(const void* p) {
        if constexpr (cloneable)
            return new T(*static_cast<const T*>(p));
        else
            return nullptr;
    }
    static constexpr SUndoRefType type{freeObject, freeDeep, memSize, cloneable ? &clone : nullptr,
                                       ListOf<T>::value && !ListOf<T>::owning};
};

} // namespace undo_detail

// A typed slot for whatever an entry keeps beside its images: a layer, a
// list of layers, a mask, a ruler, a text, a byte block, a manager, the
// document. Pointer-sized and typed: nothing an entry keeps passes through
// a 32-bit number. The slot either owns its object (taken over as a
// std::unique_ptr, freed with the slot) or only refers to one that somebody
// else holds; a step that moves an object between the document and an
// entry moves it in with own() and out with take().
class CUndoRef {
public:
    CUndoRef() = default;
    CUndoRef(CUndoRef&& o) noexcept : m_ptr(o.m_ptr), m_type(o.m_type), m_own(o.m_own) { o.forget(); }
    // Frees what it owned and takes o's object as o held it.
    CUndoRef& operator=(CUndoRef&& o) noexcept {
        if (this != &o) {
            reset();
            m_ptr = o.m_ptr;
            m_type = o.m_type;
            m_own = o.m_own;
            o.forget();
        }
        return *this;
    }
    CUndoRef(const CUndoRef&) = delete;
    CUndoRef& operator=(const CUndoRef&) = delete;
    ~CUndoRef() { reset(); }

    // Takes p over. A list of plain layer pointers given with udoDeep holds
    // its layers too; for any other kind udoDeep means udoObject.
    template <class T> void own(std::unique_ptr<T> p, udOwnership how = udoObject) {
        reset();
        m_ptr = p.release();
        m_type = m_ptr ? &undo_detail::RefOps<T>::type : nullptr;
        m_own = m_ptr ? normalise<T>(how) : udoNone;
    }
    // Refers to p without owning it (nullptr empties the slot).
    template <class T> void refer(T* p) {
        reset();
        m_ptr = p;
        m_type = p ? &undo_detail::RefOps<T>::type : nullptr;
    }
    template <class T> static CUndoRef owning(std::unique_ptr<T> p, udOwnership how = udoObject) {
        CUndoRef r;
        r.own(std::move(p), how);
        return r;
    }
    template <class T> static CUndoRef referring(T* p) {
        CUndoRef r;
        r.refer(p);
        return r;
    }
    // The object when it is held as a T (the T it was stored as), else nullptr.
    template <class T> T* get() const {
        return m_type == &undo_detail::RefOps<T>::type ? static_cast<T*>(m_ptr) : nullptr;
    }
    template <class T> bool holds() const { return get<T>() != nullptr; }
    // Hands an owned T out; the slot goes on referring to it. nullptr (and
    // nothing changes) when the slot holds no T or does not own it. A list
    // held with its layers hands them out with it.
    template <class T> std::unique_ptr<T> take() {
        T* p = get<T>();
        if (!p || m_own == udoNone) return nullptr;
        m_own = udoNone;
        return std::unique_ptr<T>(p);
    }
    // Frees what it owns and empties the slot.
    void reset();
    bool empty() const { return m_ptr == nullptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    void* raw() const { return m_ptr; }
    const SUndoRefType* type() const { return m_type; }
    // udoNone when it only refers (or is empty).
    udOwnership ownership() const { return m_own; }
    bool owned() const { return m_own != udoNone; }
    // True when the slot holds its object as want says: an empty slot
    // agrees with anything, and for a kind that holds no layers udoObject
    // and udoDeep are the same.
    bool agrees(udOwnership want) const { return !m_ptr || m_own == normaliseFor(m_type, want); }
    // Same object, whatever the type it is held as.
    bool refersTo(const void* p) const { return p && m_ptr == p; }

    uint64_t memSize() const { return m_type ? m_type->memSize(m_ptr) : 0; }
    bool canClone() const { return m_type && m_type->clone; }
    // Another slot referring to the same object, owning nothing.
    CUndoRef alias() const {
        CUndoRef r;
        r.m_ptr = m_ptr;
        r.m_type = m_type;
        return r;
    }
    // A slot owning a new copy of the object held as the same type; empty
    // when there is nothing or the kind cannot be copied. Throws
    // std::bad_alloc.
    CUndoRef cloneObject() const;

private:
    template <class T> static udOwnership normalise(udOwnership how) {
        return normaliseFor(&undo_detail::RefOps<T>::type, how);
    }
    static udOwnership normaliseFor(const SUndoRefType* t, udOwnership how) {
        return how == udoDeep && !(t && t->holdsLayers) ? udoObject : how;
    }
    void forget() {
        m_ptr = nullptr;
        m_type = nullptr;
        m_own = udoNone;
    }

    void* m_ptr = nullptr;
    const SUndoRefType* m_type = nullptr;
    udOwnership m_own = udoNone;
};

// A plain w x h byte block kept by an entry: the alpha bytes of an alpha
// entry, and for the document's handlers any other byte array (visibility,
// group levels, alpha before and after a clear).
class CUndoBlock {
public:
    CUndoBlock() = default;
    // w x h bytes, contents undefined. Throws std::bad_alloc when the memory
    // cannot be had; an empty or negative size gives an empty block.
    CUndoBlock(int32_t w, int32_t h);
    CUndoBlock(const CUndoBlock& src); // a copy of the bytes; throws std::bad_alloc
    CUndoBlock& operator=(const CUndoBlock&) = delete;
    ~CUndoBlock() { byteBufFree(buf); }

    uint64_t byteSize() const { return uint64_t(byteBufSize(buf)); }
    bool isValid() const { return byteBufIsValid(buf); }

    SByteBuf buf{0, 0, nullptr}; // the bytes, rows from the top
};

// One further value handed to a push: a 32-bit number, or an object. An
// object handed over with give() belongs to the push: the entry takes it
// over, and when no entry keeps it (the push is refused or fails) it is
// freed, so the caller never frees it. A list of plain layer pointers is
// given with its layers unless how says udoObject. An object lent with
// lend() stays the caller's: an entry only refers to it. Give what the
// command's row says its entry holds while it waits for undo, lend the rest.
class SUndoArg {
public:
    SUndoArg() = default;
    SUndoArg(int32_t v) { num.all = v; }
    SUndoArg(LDATA v) : num(v) {}

    template <class T> static SUndoArg lend(T* p) {
        SUndoArg a;
        a.ref.refer(p);
        return a;
    }
    template <class T> static SUndoArg give(std::unique_ptr<T> p, udOwnership how = udoDeep) {
        SUndoArg a;
        a.ref.own(std::move(p), how);
        return a;
    }
    // Takes the object out, held as it was given or lent.
    CUndoRef takeRef() { return std::move(ref); }
    bool owned() const { return ref.owned(); }

    LDATA num{};
    CUndoRef ref;
};

// The five further values of push forms 3 and 4: four values (each a number
// or an object) and the data pointer. Form 3 of a pixel command reads the
// layer index from val[0] and the layer identifier from val[1]; the other
// commands read what their handlers define.
struct SUndoArgs {
    std::array<SUndoArg, 4> val;
    SUndoArg data;
};

// ---- the entry ----

class CUndoData {
public:
    // A fresh entry: not enabled, waiting for undo, at (0, 0) with size
    // (0, 0), no layer (-1, -1), no images, objects or values.
    CUndoData(udDataType type, udCmdName cmd);
    // An image entry of command udcnNothing for the layer.
    explicit CUndoData(int32_t layerID);
    // A pixel entry for box: box is first widened outward to the 32-pixel
    // tile grid (the caller's box too); pos and size become that box and
    // image a new empty tiled image of its size (none for an empty box).
    // Throws std::bad_alloc when the image cannot be made, or when the
    // widened box leaves the 32-bit range.
    CUndoData(int32_t layerID, udCmdName cmd, sBox& box);
    // A copy: flags, box, layer identifier (not the index), kind, command,
    // values and both images as images of their own. The data pointer and
    // the objects of the values are copied when the entry owns them (so the
    // two entries never free the same memory) and shared when it only refers
    // to them; an owned object of a kind that cannot be copied is left out,
    // and so is dataObj. Throws std::bad_alloc.
    explicit CUndoData(const CUndoData& src);
    CUndoData& operator=(const CUndoData&) = delete;
    // Frees the images and whatever its slots own.
    ~CUndoData();

    // ---- pixels ----

    // Enables the entry; copies the tiles of src covering box (widened to
    // whole tiles) into image at (0, 0). True also when box misses src
    // (nothing to keep); false when a tile cannot be had or there is no
    // image.
    bool copy(const CBlockVMTC& src, sBox box);
    // Writes image into target with its top-left corner at pos. True when
    // nothing of it lies in target (or there is no image); false when a tile
    // cannot be had.
    bool copyTo(CBlockVMTC& target) const;
    // image := a new w x h tiled image holding box of src at (0, 0); and the
    // same for dataImage. False on failure (image then absent).
    bool makeImage(const sSize& size, const CBlockVMTC& src, const sBox& box);
    bool makeOptImage(const sSize& size, const CBlockVMTC& src, const sBox& box);
    // dataImage's forms of copy and copyTo.
    bool copyOptImage(const CBlockVMTC& src, sBox box);
    bool copyOptImageTo(CBlockVMTC& target) const;

    // ---- setting up ----

    void setIndex(int32_t index) { layerIdx = index; }
    void setPos(int32_t x, int32_t y) { pos = {x, y}; }
    void setPos(const TPoint& p) { pos = p; }
    void setSize(const sSize& s) { size = s; }
    void setBox(const sBox& b) {
        pos = b.pos();
        size = b.size();
    }
    void setCmdName(udCmdName cmd) { cmdName = cmd; }
    // The bare field; the old image is freed.
    void setImage(std::unique_ptr<CBlockVMTC> img) { image = std::move(img); }
    // An enabled image entry holding img (taken over) for box.
    void setImage(int32_t index, int32_t id, udCmdName cmd, const sBox& box, std::unique_ptr<CBlockVMTC> img);
    // An enabled command entry without image.
    void setCmd(int32_t id, const sBox& box, udCmdName cmd);
    // An enabled value entry without image.
    void setValue(int32_t id, udCmdName cmd, int32_t v0, int32_t v1, int32_t v2, int32_t v3);
    void setAttr(bool en, int32_t id, udDataType type, udCmdName cmd, int32_t v0, int32_t v1, int32_t v2,
                 int32_t v3);
    // An enabled alpha entry: the alpha bytes of box (clipped to src) in a
    // byte block (dataPtr), pos and size that clipped box; image freed.
    // False, with the entry unchanged, when box misses src. Throws
    // std::bad_alloc when the block cannot be had.
    bool setAlpha(int32_t id, const CBlockVMTC& src, const sBox& box, udCmdName cmd);

    // ---- reading ----

    // pos with the size of image when there is one, else size.
    sBox getBox() const;
    udUpdateType getUpdateType() const { return udCmdUpdateType(cmdName); }
    bool hasImage() const { return image != nullptr; }
    // Holds an image, or its command counts against the limit anyway.
    bool isHeavy() const { return hasImage() || (getUpdateType() & udutHeavy) != 0; }
    void swapValue01() { std::swap(dataVal0, dataVal1); }
    int32_t __replaceLayerID(int32_t id) {
        const int32_t old = layerID;
        layerID = id;
        return old;
    }
    // The byte block of an alpha entry, nullptr when there is none.
    const CUndoBlock* alphaBlock() const { return dataPtr.get<CUndoBlock>(); }
    // The entry holds its objects as its command's row says for the list it
    // waits in (bNowRedo). An alpha entry always owns its byte block,
    // whatever its command. The managers keep no entry that disagrees.
    bool ownershipAgreesWithTable() const;

    // ---- applying ----

    // Writes the kept alpha bytes into img's alpha channel at pos. Needs an
    // enabled alpha entry with its block.
    bool doAlpha(CBlockVMTC& img) const;
    // A command entry of 7-11 on one layer, over the entry's box of its
    // level-0 image (commands 12-15 count as 7-10 here). See undoLayerCmd.
    bool doCmd(CLayerData& layer) const;
    // A command entry of 12-15 (or 7-10) on every layer of the list (only
    // the visible ones when dataVal0 says kCmdVisibleLayersOnly), each over
    // its whole image. False when the command is none of those.
    bool doCmd(CLayerMngr& layers) const;

    // Bytes the entry holds: 0 when not enabled; else the committed tile
    // bytes of image and dataImage, the alpha bytes, and the objects the
    // command counts (layers, layer lists, masks, managers, text lists).
    uint64_t getUsedMemSize() const;

    // ---- fields ----

    bool enable = false;   // the entry holds data; one that does not counts no memory
    bool bNowRedo = false; // waits in the redo list (handlers that reuse an entry flip it)
    TPoint pos{0, 0};      // position of the box in layer (or paper) coordinates
    sSize size{0, 0};      // size of the box when the entry holds no image
    int32_t layerIdx = -1; // the layer's list index when the entry was made
    int32_t layerID = -1;  // uniqueID of the layer the entry belongs to
    // Whether the selection limited drawing before the step and after it
    // (-1: not known); undo and redo put it back, as a replay never sees
    // an undone selection turn it on.
    int8_t maskEnabledBefore = -1, maskEnabledAfter = -1;
    std::unique_ptr<CBlockVMTC> image;
    udDataType dataType = uddtNothing;
    udCmdName cmdName = udcnNothing;
    std::unique_ptr<CBlockVMTC> dataImage; // a second saved image, kept and counted like image
    CUndoRef dataPtr;                      // per-command extra data
    CUndoRef dataObj;                      // per-command object
    LDATA dataVal0{}, dataVal1{}, dataVal2{}, dataVal3{};
    // The values that are objects rather than numbers (texts, byte blocks,
    // a mask manager, the document): slot n belongs to dataValn, whose
    // number is then unused.
    std::array<CUndoRef, 4> dataValRef;
};

// The layer-command routine: one of 7-11 (12-15 taken as 7-10) on a layer,
// over box of its level-0 image (nullptr: the whole image). A raster layer
// is mirrored, turned, or exclusive-ored with 00FFFFFF (colour) or FF000000
// (alpha); the mirrors and the half turn also mirror viewPos inside the
// image; the mipmap levels over the box and the preview are rebuilt. A text
// layer mirrors its text box and position or inverts its text colour and
// answers false; set markers are left alone (false). False too for another
// command or when the image cannot be changed.
bool undoLayerCmd(CLayerData& layer, udCmdName cmd, const sBox* box);
// The command (7-10, or 12-15 counting as those) on every layer of the
// list, or only on the visible ones, each over its whole image.
void undoLayersCmd(CLayerMngr& layers, udCmdName cmd, bool visibleOnly);
// dataVal0 of a command entry of 12-15 that acts on the visible layers only
// (the others on every layer).
inline constexpr int32_t kCmdVisibleLayersOnly = 1;

// ---- the lists ----

// The entries of one direction, newest at index 0; owns them.
class CUndoList {
public:
    // Capacity max(limit, 4). A list that cannot extend never holds more
    // than its capacity and drops its oldest entry to make room; for one
    // that can, the capacity is a reservation and the owner limits the list.
    CUndoList(int32_t limit, bool canExtend);
    ~CUndoList() { deleteAll(); }
    CUndoList(const CUndoList&) = delete;
    CUndoList& operator=(const CUndoList&) = delete;

    void changeLimit(int32_t limit, bool canExtend);
    int32_t Count() const { return int32_t(FItems.size()); }
    int32_t capacity() const { return FCapacity; }
    bool isEmpty() const { return FItems.empty(); }

    void addTop(std::unique_ptr<CUndoData> entry);
    // nullptr outside 0..count-1.
    CUndoData* getAt(int32_t index) const;
    // Takes the entry out without freeing it; nullptr outside 0..count-1.
    std::unique_ptr<CUndoData> popAt(int32_t index);
    // Frees the entry; false outside 0..count-1.
    bool deleteAt(int32_t index);
    // Frees the oldest entry; false when empty.
    bool deleteBottom();
    // Frees every entry, the oldest first.
    void deleteAll();
    // Takes src's capacity and extension rule, frees its own entries and
    // appends copies of src's in order. False (this list then empty) when
    // an entry cannot be copied.
    bool copy(const CUndoList& src);
    uint64_t getUsedMemSize() const;
    int32_t getHeavyCount() const;

    bool bCanExtend = false;

private:
    std::deque<std::unique_ptr<CUndoData>> FItems;
    int32_t FCapacity = 4;
};

// ---- the managers ----

// The per-layer history of the oldest documents (limits 8 and 8), and the
// base of the document-wide one.
class CUndoMngr {
public:
    // Both lists cannot extend.
    CUndoMngr(int32_t undoLimit, int32_t redoLimit);
    virtual ~CUndoMngr();
    CUndoMngr(const CUndoMngr&) = delete;
    CUndoMngr& operator=(const CUndoMngr&) = delete;

    // Deletes the oldest undo entries while more than the limit wait;
    // returns how many. The redo list is never trimmed by count.
    virtual int32_t cleanUndoLimit();
    // Limits and copies of both lists; false when a list copy fails.
    virtual bool copy(const CUndoMngr& src);
    virtual void addToUndoList(std::unique_ptr<CUndoData> entry);
    virtual void addToRedoList(std::unique_ptr<CUndoData> entry);

    bool isUndoEnable() const { return undoMaxCnt > 0; }
    bool isRedoEnable() const { return redoMaxCnt > 0; }
    bool canUndo() const { return !undoList.isEmpty(); }
    bool canRedo() const { return !redoList.isEmpty(); }
    int32_t getUndoCnt() const { return undoList.Count(); }
    int32_t getRedoCnt() const { return redoList.Count(); }
    void cleanUndoAll() { undoList.deleteAll(); }
    void cleanRedoAll() { redoList.deleteAll(); }
    void cleanAll() {
        cleanUndoAll();
        cleanRedoAll();
    }
    uint64_t getUsedMemSize() const { return undoList.getUsedMemSize() + redoList.getUsedMemSize(); }

    // Saves box of src, clipped to src and widened to the tile grid, as a
    // pixel entry of the layer; a new step discards the redo list. Refused
    // when undo is disabled; noMemory when memory runs out (nothing stored,
    // nothing shown: the caller reports it).
    SUndoResult pushUndo(int32_t layerIdx, int32_t layerID, const sBox& box, const CBlockVMTC& src) {
        return pushUndo(layerIdx, layerID, udcnNothing, box, src);
    }
    SUndoResult pushUndo(int32_t layerIdx, int32_t layerID, udCmdName cmd, const sBox& box,
                         const CBlockVMTC& src);
    // Applies the newest pixel entry to image: box := its box, the present
    // pixels there go into a new entry on the other list and the kept ones
    // are written back. Neither clears the other list. False when the list
    // is empty, and when the inverse cannot be kept (the entry then stays).
    bool popUndo(CBlockVMTC& image, sBox& box);
    bool popRedo(CBlockVMTC& image, sBox& box);

    int32_t undoMaxCnt;
    int32_t redoMaxCnt;
    CUndoList undoList;
    CUndoList redoList;

protected:
    bool popPixels(bool redo, CBlockVMTC& image, sBox& box);
    // The end of every successful push: on the list, trimmed, redo dropped.
    void finishPush(std::unique_ptr<CUndoData> entry);
};

// What the document supplies to make and apply the entries of property
// values, layer structure, masks and rulers. Without it (or for a command it
// does not know) such pushes are refused and such entries are dropped.
class IUndoHandlers {
public:
    virtual ~IUndoHandlers() = default;
    // Push form 2: fills entry (fresh, of uddtValue and the command) from
    // the object and the two values. Objects taken out of the arguments
    // keep how they were handed over (given: the entry's; lent: referred
    // to); what is left behind is freed by the arguments.
    virtual bool makeValueEntry(CUndoMngrEx& mngr, CUndoData& entry, SUndoArg& obj, SUndoArg& value,
                                SUndoArg& value2) = 0;
    // Push forms 3 and 4 for uddtValue, uddtComplex, uddtMask and uddtRuler.
    virtual bool makeEntry(CUndoMngrEx& mngr, CUndoData& entry, SUndoArg& obj, SUndoArgs& args) = 0;
    // Applies an entry of those kinds, already taken out of its list, in
    // the direction its bNowRedo tells. On success entry holds what goes on
    // top of the other list (the same entry, another one, or nothing), its
    // bNowRedo naming that list and its objects held as its row says for
    // it: an object the step puts back into the document leaves the entry
    // with take(), one it takes out goes in with own(). On failure whatever
    // is left in entry is freed. layerIdx and box report the layer to make
    // active and the box that changed.
    virtual bool applyEntry(CUndoMngrEx& mngr, std::unique_ptr<CUndoData>& entry, int32_t& layerIdx,
                            CLayerData* layer, sBox& box) = 0;
};

// The document-wide history: limits count heavy entries only (those with
// pixels or marked heavy), so cheap property steps never push pixel steps
// out, while autoExtCnt more entries of any kind bound the list's length.
class CUndoMngrEx : public CUndoMngr {
public:
    // Both lists extend.
    CUndoMngrEx(TPaper* paper, CLayerMngr* owner, int32_t undoLimit, int32_t redoLimit, int32_t autoExt);

    // Deletes the oldest undo entries while more than undoMaxCnt + autoExtCnt wait.
    int32_t cleanUndoLimit() override;
    // Also takes autoExtCnt from another CUndoMngrEx.
    bool copy(const CUndoMngr& src) override;
    // The oldest entries are deleted while the list's heavy count is at
    // least the limit, except that a light entry never makes a heavy one
    // go while the limit holds it; then the entry goes on top. At limit 0
    // the list thus keeps the newest entry alone.
    void addToUndoList(std::unique_ptr<CUndoData> entry) override;
    void addToRedoList(std::unique_ptr<CUndoData> entry) override;

    // An undo limit below 1 sets both to 0; else redo := min(undo, redo). A
    // lowered limit deletes the oldest entries of its list until its heavy
    // count fits. True when either limit changed. Capacities stay.
    bool changeLimit(int32_t undoLimit, int32_t redoLimit);
    // Used when a whole-document command swaps the layer list; returns the old one.
    CLayerMngr* __replaceOwner(CLayerMngr* obj) {
        CLayerMngr* old = ownerObj;
        ownerObj = obj;
        return old;
    }
    void setHandlers(IUndoHandlers* h) { FHandlers = h; }
    IUndoHandlers* handlers() const { return FHandlers; }

    // The newest entry, left in place; false when the list is empty.
    bool getTopUndo(CUndoData*& entry) const;
    bool getTopRedo(CUndoData*& entry) const;
    // Its layerID, -1 for an empty list.
    int32_t getTopUndoLayerID() const;
    int32_t getTopRedoLayerID() const;

    using CUndoMngr::pushUndo;
    // Every push reports how it ended (SUndoResult) and shows nothing. An
    // entry whose objects are not held as its command's row says for the
    // undo list is refused (what was given is freed).
    //
    // Form 1, by the command's data type: pixels of box (clipped to the
    // layer's image) of the layer's image, its alpha bytes, or a command
    // entry (dataObj refers to the layer). Other kinds are refused.
    SUndoResult pushUndo(CLayerData* layer, const sBox& box, udCmdName cmd);
    // Form 2: a value entry of a uddtValue command for a non-empty object.
    SUndoResult pushUndo(SUndoArg obj, SUndoArg value, SUndoArg value2, udCmdName cmd);
    // Form 3: a pixel command takes obj as a ready CBlockVMTC of saved
    // pixels (given, the entry owns it; lent, it keeps a copy; box (0, 0,
    // its size)); the other kinds are made by the handlers.
    SUndoResult pushUndo(SUndoArg obj, udCmdName cmd, SUndoArgs args);
    // Form 4: form 3, then the new entry's box := box.
    SUndoResult pushUndo(SUndoArg obj, udCmdName cmd, SUndoArgs args, const sBox& box);

    using CUndoMngr::popRedo;
    using CUndoMngr::popUndo;
    // Drop the newest entry; false when the list is empty.
    bool popUndo();
    bool popRedo();
    // Apply the newest entry by its own data type: pixels and alpha bytes
    // onto layer's level-0 image (its mipmaps over the box and its preview
    // rebuilt), commands on layer or on every layer of ownerObj, the other
    // kinds through the handlers. layer is the one the entry's layerID
    // names. An entry that cannot be applied is dropped (false), and so is
    // one that a handler leaves holding its objects otherwise than its row
    // says for the list it would go to.
    bool popUndo(int32_t& layerIdx, CLayerData* layer, sBox& box);
    bool popRedo(int32_t& layerIdx, CLayerData* layer, sBox& box);

    TPaper* ownerPaper;   // not owned
    CLayerMngr* ownerObj; // the document's layer list, not owned
    int32_t autoExtCnt;   // 32 for every document

private:
    void addLimited(CUndoList& list, int32_t limit, std::unique_ptr<CUndoData> entry);
    // Puts an applied entry on top of the other list; false (the entry
    // freed) when it disagrees with its row.
    bool keep(bool redo, std::unique_ptr<CUndoData> entry);
    bool applyTop(bool redo, int32_t& layerIdx, CLayerData* layer, sBox& box);
    bool applyAlpha(bool redo, CLayerData& layer, sBox& box);
    bool applyCmd(bool redo, CLayerData* layer, sBox& box);
    // A fresh entry of cmd filled by make(entry), then pushed; noMemory when
    // memory runs out.
    template <class Make> SUndoResult pushMade(udCmdName cmd, const sBox* box, Make&& make);
    SUndoResult pushUndoForm3(SUndoArg& obj, udCmdName cmd, SUndoArgs& args, const sBox* box);

    IUndoHandlers* FHandlers = nullptr;
};
