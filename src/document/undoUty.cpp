// The undo entry: the command table, what an entry owns, its pixels and its
// memory. The lists and managers are in undoUty_mngr.cpp, the commands that
// an entry applies to layers in undoUty_cmd.cpp.
#include "document/undoUty.h"

#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

#include "document/Layer.h"
#include "image/vtcComposite.h"

// ======================================================================
// The command table

constexpr SUndoCmdInfo udCmdTable[UD_CMD_COUNT] = {
    {udcnNothing, uddtImage, 0x0000},
    {udcnImageBox, uddtImage, 0x0000},
    {udcnImageAll, uddtImage, 0x0000},
    {udcnImageStroke, uddtImage, 0x0000},
    {udcnImageFont, uddtImage, 0x0000},
    {udcnImagePaste, uddtImage, 0x0000},
    {udcnImageFilter, uddtImage, 0x0000},
    {udcnCmdFlipLR, uddtCmd, 0x0000},
    {udcnCmdFlipTB, uddtCmd, 0x0000},
    {udcnCmdNot, uddtCmd, 0x0000},
    {udcnCmdRot180, uddtCmd, 0x0000},
    {udcnCmdNotAlpha, uddtCmd, 0x0000},
    {udcnCmdVisFlipLR, uddtCmd, 0x0001},
    {udcnCmdVisFlipTB, uddtCmd, 0x0001},
    {udcnCmdVisNot, uddtCmd, 0x0001},
    {udcnCmdVisRot180, uddtCmd, 0x0001},
    {udcnAlphaFill, uddtAlpha, 0x0030},
    {udcnValuePaperColor, uddtValue, 0x0001},
    {udcnValueLayerTrans, uddtValue, 0x1801},
    {udcnValueLayerGroupTrans, uddtValue, 0x0801},
    {udcnValueLayerDither, uddtValue, 0x1801},
    {udcnValueLayerMode, uddtValue, 0x1801},
    {udcnValueLayerVisible, uddtValue, 0x1C01},
    {udcnValueLayerPos, uddtValue, 0x0001},
    {udcnValueLayerSelectPos, uddtValue, 0x01C0},
    {udcnValueLayerName, uddtValue, 0x2040},
    {udcnValueLayerMaskProtected, uddtValue, 0x0040},
    {udcnValueLayerRasterizeText, uddtValue, 0x0040},
    {udcnValueLayerProperties, uddtValue, 0x0060},
    {udcnValueLayerClipping, uddtValue, 0x1001},
    {udcnComplexLayerBindClippingGroup, uddtComplex, 0x0011},
    {udcnComplexLayerReleaseClippingGroup, uddtComplex, 0x0021},
    {udcnComplexBindClippingGroupEx, uddtComplex, 0x0011},
    {udcnComplexTransformLayer, uddtComplex, 0x1181},
    {udcnMaskTransform, uddtMask, 0x0180},
    {udcnComplexAddLayer, uddtComplex, 0x0011},
    {udcnComplexDelLayer, uddtComplex, 0x0011},
    {udcnComplexDupLayer, uddtComplex, 0x0011},
    {udcnComplexPasteLayer, uddtComplex, 0x0011},
    {udcnComplexPasteTextLayer, uddtComplex, 0x0011},
    {udcnComplexMoveLayer, uddtComplex, 0x0001},
    {udcnComplexBindLayer, uddtComplex, 0x0019},
    {udcnComplexBindAllLayers, uddtComplex, 0x0011},
    {udcnComplexMoveLayerPos, uddtComplex, 0x0013},
    {udcnComplexMoveLayerSelectPos, uddtComplex, 0x0193},
    {udcnComplexMoveLayersPos, uddtComplex, 0x0011},
    {udcnComplexMoveLayersSelectPos, uddtComplex, 0x0191},
    {udcnComplexMoveLayersSelectArea, uddtComplex, 0x0191},
    {udcnComplexReplaceLayer, uddtComplex, 0x0011},
    {udcnComplexSplitWithMask, uddtComplex, 0x0031},
    {udcnComplexLayerGroup, uddtComplex, 0x0051},
    {udcnComplexDelLayerGroup, uddtComplex, 0x0031},
    {udcnComplexBindLayerGroup, uddtComplex, 0x0013},
    {udcnComplexDelGroupLayers, uddtComplex, 0x0011},
    {udcnComplexMoveLayerGroup, uddtComplex, 0x0041},
    {udcnComplexMoveLayerGroupPos, uddtComplex, 0x0013},
    {udcnComplexMoveLayerGroupSelPos, uddtComplex, 0x0193},
    {udcnComplexRasterizeTextLayer, uddtComplex, 0x0013},
    {udcnComplexCutOutsideLayer, uddtComplex, 0x0041},
    {udcnComplexClearWithMask, uddtComplex, 0x0051},
    {udcnComplexProperties, uddtComplex, 0x0041},
    {udcnComplexAddLayerset, uddtComplex, 0x0011},
    {udcnComplexInsertLayerset, uddtComplex, 0x0011},
    {udcnComplexDuplicateLayerset, uddtComplex, 0x0011},
    {udcnComplexDeleteLayerset, uddtComplex, 0x0011},
    {udcnComplexMergeLayerset, uddtComplex, 0x0019},
    {udcnComplexCutOutsideLayerset, uddtComplex, 0x0041},
    {udcnComplexAddLayersetFromSelectedLayers, uddtComplex, 0x0011},
    {udcnComplexLinkLayer, uddtComplex, 0x2040},
    {udcnComplexMoveLayerLinkPos, uddtComplex, 0x0013},
    {udcnComplexMoveLayerLinkSelPos, uddtComplex, 0x0193},
    {udcnComplexAddTextLayer, uddtComplex, 0x0002},
    {udcnComplexEditTextLayer, uddtComplex, 0x0002},
    {udcnComplexMoveTextLayer, uddtComplex, 0x0002},
    {udcnComplexInsertLayers, uddtComplex, 0x0001},
    {udcnComplexDeleteLayers, uddtComplex, 0x0011},
    {udcnComplexDuplicateLayers, uddtComplex, 0x0011},
    {udcnComplexPasteLayers, uddtComplex, 0x0011},
    {udcnComplexOpacity, uddtComplex, 0x1801},
    {udcnComplexMaskprotect, uddtComplex, 0x0040},
    {udcnComplexClippingLayers, uddtComplex, 0x1001},
    {udcnComplexLinkLayers, uddtComplex, 0x2040},
    {udcnComplexMoveSelectedLayers, uddtComplex, 0x0011},
    {udcnComplexMoveSelectedLayersMask, uddtComplex, 0x0191},
    {udcnComplexMoveSelectedLayersSelectedArea, uddtComplex, 0x0191},
    {udcnComplexFlipSelectedLayersHorizontally, uddtComplex, 0x0191},
    {udcnComplexFlipSelectedLayersVertically, uddtComplex, 0x0191},
    {udcnComplexRotateSelectedLayers90, uddtComplex, 0x0191},
    {udcnComplexRotateSelectedLayers180, uddtComplex, 0x0191},
    {udcnComplexRotateSelectedLayers270, uddtComplex, 0x0191},
    {udcnComplexVisible, uddtComplex, 0x0021},
    {udcnComplexVisOnlyLayer, uddtComplex, 0x0021},
    {udcnComplexVisAllLayer, uddtComplex, 0x0021},
    {udcnComplexVisFlipLayer, uddtComplex, 0x0021},
    {udcnComplexVisLayerGroup, uddtComplex, 0x0C21},
    {udcnComplexRot90All, uddtComplex, 0x0007},
    {udcnComplexResize, uddtComplex, 0x0017},
    {udcnComplexReso, uddtComplex, 0x0017},
    {udcnComplexCrop, uddtComplex, 0x0017},
    {udcnMaskInsert, uddtMask, 0x0190},
    {udcnMaskInsert2, uddtMask, 0x0190},
    {udcnMaskPaste, uddtMask, 0x0190},
    {udcnMaskRemove, uddtMask, 0x0190},
    {udcnMaskReplace, uddtMask, 0x0190},
    {udcnMaskActivate, uddtMask, 0x0180},
    {udcnMaskMove, uddtMask, 0x0180},
    {udcnMaskInvert, uddtMask, 0x0180},
    {udcnMaskMovePos, uddtMask, 0x0180},
    {udcnMaskState, uddtMask, 0x0080},
    {udcnMaskBind, uddtMask, 0x0190},
    {udcnMaskName, uddtMask, 0x2000},
    {udcnRulerInsert, uddtRuler, 0x0200},
    {udcnRulerDuplicate, uddtRuler, 0x0200},
    {udcnRulerRemove, uddtRuler, 0x0200},
    {udcnRulerMove, uddtRuler, 0x0200},
    {udcnRulerActivate, uddtRuler, 0x0202},
    {udcnRulerName, uddtRuler, 0x0200},
    {udcnRulerOption, uddtRuler, 0x0202},
    {udcnRulerDens, uddtRuler, 0x0202},
    {udcnRulerVisible, uddtRuler, 0x0202},
    {udcnRulerPersEdit, uddtRuler, 0x0202},
    {udcnRulerParallelEdit, uddtRuler, 0x0202},
    {udcnRulerRadiantEdit, uddtRuler, 0x0202},
    {udcnRulerCircleEdit, uddtRuler, 0x0202},
};

namespace {

constexpr bool tableRowsInOrder() {
    for (int32_t i = 0; i < UD_CMD_COUNT; ++i)
        if (udCmdTable[i].cmdName != i) return false;
    return true;
}
static_assert(tableRowsInOrder(), "every row of the command table stands at its command");

// ======================================================================
// Ownership rules

bool in(udCmdName c, std::initializer_list<int32_t> set) {
    for (int32_t v : set)
        if (c == v) return true;
    return false;
}
bool inRange(udCmdName c, int32_t lo, int32_t hi) {
    return c >= lo && c <= hi;
}

} // namespace

udOwnership udDataObjOwnership(udCmdName c, bool nowRedo) {
    // Masks and rulers taken out of their lists, and saved copies of them.
    if (in(c, {udcnMaskTransform, udcnMaskInsert, udcnMaskRemove, udcnMaskReplace, udcnMaskBind,
               udcnRulerOption}) ||
        inRange(c, udcnRulerInsert, udcnRulerMove) || inRange(c, udcnRulerPersEdit, udcnRulerCircleEdit))
        return udoObject;
    // A new mask: in the mask list while waiting for undo, the entry's after.
    if (in(c, {udcnMaskInsert2, udcnMaskPaste})) return nowRedo ? udoObject : udoNone;
    // The text list copy of a rasterized text layer is the entry's own (no
    // operation pushes it, but nothing else would free it).
    if (c == udcnValueLayerRasterizeText) return udoObject;
    // Layers added by the step: in the document until undone.
    if (in(c, {udcnComplexAddLayer, udcnComplexDupLayer, udcnComplexPasteLayer, udcnComplexPasteTextLayer,
               udcnComplexSplitWithMask, udcnComplexAddTextLayer}))
        return nowRedo ? udoDeep : udoNone;
    // Layers removed by the step: the entry's until undo puts them back.
    if (in(c, {udcnComplexDelLayer, udcnComplexDelLayerGroup})) return nowRedo ? udoNone : udoDeep;
    if (c == udcnComplexBindAllLayers) return nowRedo ? udoObject : udoDeep;
    if (c == udcnComplexDeleteLayers) return nowRedo ? udoObject : udoDeep;
    if (in(c, {udcnComplexDuplicateLayers, udcnComplexPasteLayers})) return nowRedo ? udoDeep : udoObject;
    // Saved copies, lists that own their layers, managers, byte lists.
    if (in(c, {udcnComplexLayerBindClippingGroup,
               udcnComplexBindClippingGroupEx,
               udcnComplexTransformLayer,
               udcnComplexBindLayer,
               udcnComplexBindLayerGroup,
               udcnComplexDelGroupLayers,
               udcnComplexMoveLayerGroupPos,
               udcnComplexMoveLayerGroupSelPos,
               udcnComplexRasterizeTextLayer,
               udcnComplexCutOutsideLayer,
               udcnComplexProperties,
               udcnComplexAddLayerset,
               udcnComplexDuplicateLayerset,
               udcnComplexDeleteLayerset,
               udcnComplexMergeLayerset,
               udcnComplexCutOutsideLayerset,
               udcnComplexMoveLayerLinkPos,
               udcnComplexMoveLayerLinkSelPos,
               udcnComplexEditTextLayer,
               udcnComplexInsertLayers,
               udcnComplexOpacity,
               udcnComplexMaskprotect,
               udcnComplexClippingLayers,
               udcnComplexResize,
               udcnComplexReso,
               udcnComplexCrop}) ||
        inRange(c, udcnComplexMoveLayerPos, udcnComplexReplaceLayer) ||
        inRange(c, udcnComplexMoveSelectedLayers, udcnComplexRotateSelectedLayers270))
        return udoDeep;
    return udoNone;
}

udOwnership udDataPtrOwnership(udCmdName c, bool nowRedo) {
    if (udCmdUpdateType(c) & udutPtr) return udoObject; // a plain memory block
    if (in(c, {udcnComplexTransformLayer, udcnComplexClearWithMask, udcnComplexResize, udcnComplexReso,
               udcnComplexCrop}) ||
        inRange(c, udcnComplexMoveSelectedLayers, udcnComplexRotateSelectedLayers270))
        return udoObject;
    if (c == udcnComplexBindAllLayers) return nowRedo ? udoObject : udoNone;
    if (c == udcnComplexAddLayersetFromSelectedLayers) return nowRedo ? udoDeep : udoNone;
    if (c == udcnComplexEditTextLayer) return udoDeep;
    return udoNone;
}

udOwnership udValueOwnership(udCmdName c, int32_t slot) {
    switch (c) {
    case udcnValueLayerName: // the titles before and after
        return slot == 0 || slot == 1 ? udoObject : udoNone;
    case udcnComplexLayerGroup: // the group levels before and after
    case udcnMaskName:          // the titles before and after
        return slot == 1 || slot == 2 ? udoObject : udoNone;
    case udcnRulerName:
        return slot == 2 || slot == 3 ? udoObject : udoNone;
    case udcnComplexClearWithMask: // the alpha bytes before
    case udcnComplexReso:          // the mask manager before
        return slot == 0 ? udoObject : udoNone;
    default: // the document itself (95, 96, 97) is never the entry's
        return udoNone;
    }
}

// ======================================================================
// References, blocks and push arguments

void CUndoRef::dispose(udOwnership how) {
    if (m_ptr && m_type) {
        if (how == udoDeep)
            m_type->freeDeep(m_ptr);
        else if (how == udoObject)
            m_type->freeObject(m_ptr);
    }
    clear();
}

CUndoRef CUndoRef::cloneObject() const {
    CUndoRef r;
    if (m_ptr && canClone()) {
        r.m_ptr = m_type->clone(m_ptr);
        r.m_type = r.m_ptr ? m_type : nullptr;
    }
    return r;
}

CUndoBlock::CUndoBlock(int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return;
    if (!byteBufAlloc(buf, w, h)) throw std::bad_alloc();
}

CUndoBlock::CUndoBlock(const CUndoBlock& src) {
    if (!src.isValid()) return;
    if (!byteBufAlloc(buf, src.buf.w, src.buf.h)) throw std::bad_alloc();
    std::memcpy(buf.ptr, src.buf.ptr, size_t(src.byteSize()));
}

SUndoArg& SUndoArg::operator=(SUndoArg&& o) noexcept {
    if (this != &o) {
        if (m_owned) ref.dispose(udoDeep);
        num = o.num;
        ref = std::move(o.ref);
        m_owned = o.m_owned;
        o.m_owned = false;
    }
    return *this;
}

SUndoArg::~SUndoArg() {
    if (m_owned) ref.dispose(udoDeep);
}

// ======================================================================
// The entry

namespace {

// A second reference when the entry only refers to the object, a copy of
// its own when it owns it, so that two entries never free one object;
// nothing for an owned object that cannot be copied.
CUndoRef copyRef(const CUndoRef& src, udOwnership own) {
    return own == udoNone ? src.alias() : src.cloneObject();
}

// A tiled image of src's size and tiles holding src's pixels. Throws
// std::bad_alloc when a tile cannot be had.
std::unique_ptr<CBlockVMTC> copyImage(const CBlockVMTC& src) {
    auto img = std::make_unique<CBlockVMTC>(src.imageSize.x, src.imageSize.y, src.BLOCK_UNIT);
    if (src.isEnable() && (!img->isEnable() || !img->simpleCopy(src))) throw std::bad_alloc();
    return img;
}

// box of src into dst at dpos. Whole tiles move as they are when both sides
// lie on the same tile grid, which is how pixel entries are cut; anything
// else is copied exactly. True when nothing of the box lands in dst.
bool copyTiles(CBlockVMTC& dst, const sPos& dpos, const CBlockVMTC& src, const sBox& box) {
    if (!dst.isEnable() || !src.isEnable()) return false;
    sPos p = dpos;
    sBox b = box;
    if (!clipBltRect(dst.imageSize, src.imageSize, p, b)) return true;
    const int32_t m = dst.BLOCK_UNIT_MASK;
    if (src.BLOCK_UNIT == dst.BLOCK_UNIT && ((p.x | p.y | b.x | b.y) & m) == 0)
        return dst.simpleCopy(src, p, b);
    return copyArea(dst, src, p, b);
}

bool imageHeld(const std::unique_ptr<CBlockVMTC>& img) {
    return img && img->isEnable();
}

uint64_t boxBytes(const sSize& s) {
    return s.x > 0 && s.y > 0 ? uint64_t(s.x) * uint64_t(s.y) : 0;
}

} // namespace

CUndoData::CUndoData(udDataType type, udCmdName cmd) : dataType(type), cmdName(cmd) {}

CUndoData::CUndoData(int32_t id) : CUndoData(uddtImage, udcnNothing) {
    layerID = id;
}

CUndoData::CUndoData(int32_t id, udCmdName cmd, sBox& box) : CUndoData(uddtImage, cmd) {
    layerID = id;
    if (box.w <= 0 || box.h <= 0) {
        box.w = box.h = 0;
    } else {
        alignBoxTo32(box);
        image = std::make_unique<CBlockVMTC>(box.w, box.h);
        if (!image->isEnable()) throw std::bad_alloc();
    }
    setBox(box);
}

CUndoData::CUndoData(const CUndoData& src) : CUndoData(src.dataType, src.cmdName) {
    // Once the delegated constructor has run, a throw below runs the
    // destructor, which frees whatever was already copied.
    enable = src.enable;
    bNowRedo = src.bNowRedo;
    pos = src.pos;
    size = src.size;
    layerID = src.layerID;
    dataVal0 = src.dataVal0;
    dataVal1 = src.dataVal1;
    dataVal2 = src.dataVal2;
    dataVal3 = src.dataVal3;
    if (src.image) image = copyImage(*src.image);
    if (src.dataImage) dataImage = copyImage(*src.dataImage);
    dataPtr = copyRef(src.dataPtr, src.ownershipOfDataPtr());
    for (int32_t i = 0; i < 4; ++i)
        dataValRef[size_t(i)] = copyRef(src.dataValRef[size_t(i)], udValueOwnership(cmdName, i));
}

CUndoData::~CUndoData() {
    enable = false;
    image.reset();
    dataImage.reset();
    dataObj.dispose(ownershipOfDataObj());
    dataPtr.dispose(ownershipOfDataPtr());
    for (int32_t i = 0; i < 4; ++i) dataValRef[size_t(i)].dispose(udValueOwnership(cmdName, i));
}

udOwnership CUndoData::ownershipOfDataPtr() const {
    const udOwnership o = udDataPtrOwnership(cmdName, bNowRedo);
    if (o == udoNone && dataType == uddtAlpha && dataPtr.holds<CUndoBlock>()) return udoObject;
    return o;
}

// ---- pixels ----

bool CUndoData::copy(const CBlockVMTC& src, sBox box) {
    enable = true;
    if (!image) return true; // an empty box keeps nothing
    src.convToBlockBound(box);
    return copyTiles(*image, sPos{0, 0}, src, box);
}

bool CUndoData::copyTo(CBlockVMTC& target) const {
    if (!image) return true;
    return copyTiles(target, pos, *image, boxFromSize(image->imageSize));
}

bool CUndoData::copyOptImage(const CBlockVMTC& src, sBox box) {
    if (!dataImage) return false;
    src.convToBlockBound(box);
    return copyTiles(*dataImage, sPos{0, 0}, src, box);
}

bool CUndoData::copyOptImageTo(CBlockVMTC& target) const {
    if (!dataImage) return true;
    return copyTiles(target, pos, *dataImage, boxFromSize(dataImage->imageSize));
}

namespace {

bool makeFrom(std::unique_ptr<CBlockVMTC>& slot, const sSize& size, const CBlockVMTC& src, const sBox& box) {
    slot.reset();
    try {
        auto img = std::make_unique<CBlockVMTC>(size.x, size.y);
        if (!img->isEnable() || !copyTiles(*img, sPos{0, 0}, src, box)) return false;
        slot = std::move(img);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

bool CUndoData::makeImage(const sSize& sz, const CBlockVMTC& src, const sBox& box) {
    return makeFrom(image, sz, src, box);
}

bool CUndoData::makeOptImage(const sSize& sz, const CBlockVMTC& src, const sBox& box) {
    return makeFrom(dataImage, sz, src, box);
}

// ---- setting up ----

void CUndoData::setImage(int32_t index, int32_t id, udCmdName cmd, const sBox& box,
                         std::unique_ptr<CBlockVMTC> img) {
    enable = true;
    layerIdx = index;
    layerID = id;
    dataType = uddtImage;
    cmdName = cmd;
    setBox(box);
    image = std::move(img);
}

void CUndoData::setCmd(int32_t id, const sBox& box, udCmdName cmd) {
    enable = true;
    layerID = id;
    dataType = uddtCmd;
    cmdName = cmd;
    setBox(box);
    image.reset();
}

void CUndoData::setValue(int32_t id, udCmdName cmd, int32_t v0, int32_t v1, int32_t v2, int32_t v3) {
    setAttr(true, id, uddtValue, cmd, v0, v1, v2, v3);
    image.reset();
}

void CUndoData::setAttr(bool en, int32_t id, udDataType type, udCmdName cmd, int32_t v0, int32_t v1,
                        int32_t v2, int32_t v3) {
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
    sBox b = box;
    if (!src.isEnable() || !src.clipping(b)) return false;
    auto block = std::make_unique<CUndoBlock>();
    if (!blockVMTCAlphaToByteBuf(block->buf, src, b)) throw std::bad_alloc();
    dataPtr.dispose(ownershipOfDataPtr());
    dataPtr.set(block.release());
    enable = true;
    layerID = id;
    dataType = uddtAlpha;
    cmdName = cmd;
    setBox(b);
    image.reset();
    return true;
}

// ---- reading and applying ----

sBox CUndoData::getBox() const {
    return image ? makeBox(pos, image->imageSize) : makeBox(pos, size);
}

bool CUndoData::doAlpha(CBlockVMTC& img) const {
    const CUndoBlock* block = dataPtr.get<CUndoBlock>();
    if (!enable || dataType != uddtAlpha || !block || !block->isValid()) return false;
    return byteBufAlphaToBlockVMTC(block->buf, img, pos);
}

// ---- memory ----

uint64_t CUndoData::getUsedMemSize() const {
    if (!enable) return 0;
    uint64_t s = 0;
    if (imageHeld(image)) s += image->getImageDataBytes();
    if (imageHeld(dataImage)) s += dataImage->getImageDataBytes();
    switch (dataType) {
    case uddtAlpha:
        if (const CUndoBlock* block = dataPtr.get<CUndoBlock>())
            s += block->byteSize();
        else if (dataPtr)
            s += boxBytes(size);
        break;
    case uddtMask:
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
        case udcnComplexResize:
        case udcnComplexCrop:
            s += dataObj.memSize();
            break;
        // A layer that is out of the list while the entry waits for redo.
        case udcnComplexAddLayer:
        case udcnComplexDupLayer:
        case udcnComplexPasteLayer:
        case udcnComplexPasteTextLayer:
        case udcnComplexAddTextLayer:
            if (bNowRedo) s += dataObj.memSize();
            break;
        // A layer that is out of the list while the entry waits for undo.
        case udcnComplexDelLayer:
        case udcnComplexDelLayerGroup:
            if (!bNowRedo) s += dataObj.memSize();
            break;
        case udcnComplexSplitWithMask:
            // The new layer, and the source's alpha bytes (a whole image of
            // the new layer's size) that the entry always keeps.
            if (bNowRedo) s += dataObj.memSize();
            if (const CLayerData* l = dataObj.get<CLayerData>(); l && l->imageTC)
                s += boxBytes(l->imageTC->imageSize);
            break;
        case udcnComplexReso:
            s += dataObj.memSize() + dataValRef[0].memSize();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return s;
}
