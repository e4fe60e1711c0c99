// The history lists and the two managers: limits, trimming, pushes and the
// application of the newest entry.
#include <algorithm>
#include <climits>
#include <exception>
#include <new>

#include "document/LayerMngr.h"
#include "document/undoUty.h"

namespace {

// box clipped to an image of size s, in 64 bits so that a box near the ends
// of the 32-bit range cannot overflow; (0, 0, 0, 0) when it misses the image.
sBox clipToImage(const sBox& box, const sSize& s) {
    const int64_t x0 = std::max<int64_t>(box.x, 0), y0 = std::max<int64_t>(box.y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(box.x) + std::max(box.w, 0), s.x);
    const int64_t y1 = std::min<int64_t>(int64_t(box.y) + std::max(box.h, 0), s.y);
    if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
    return {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

} // namespace

// ======================================================================
// CUndoList

CUndoList::CUndoList(int32_t limit, bool canExtend) {
    changeLimit(limit, canExtend);
}

void CUndoList::changeLimit(int32_t limit, bool canExtend) {
    bCanExtend = canExtend;
    FCapacity = std::max(limit, 4);
}

void CUndoList::addTop(std::unique_ptr<CUndoData> entry) {
    if (!entry) return;
    if (!bCanExtend)
        while (Count() >= FCapacity) deleteBottom();
    FItems.push_front(std::move(entry));
}

CUndoData* CUndoList::getAt(int32_t index) const {
    return index >= 0 && index < Count() ? FItems[size_t(index)].get() : nullptr;
}

std::unique_ptr<CUndoData> CUndoList::popAt(int32_t index) {
    if (index < 0 || index >= Count()) return nullptr;
    std::unique_ptr<CUndoData> e = std::move(FItems[size_t(index)]);
    FItems.erase(FItems.begin() + index);
    return e;
}

bool CUndoList::deleteAt(int32_t index) {
    return popAt(index) != nullptr;
}

bool CUndoList::deleteBottom() {
    if (FItems.empty()) return false;
    FItems.pop_back();
    return true;
}

void CUndoList::deleteAll() {
    while (deleteBottom()) {
    }
}

bool CUndoList::copy(const CUndoList& src) {
    if (&src == this) return true;
    bCanExtend = src.bCanExtend;
    FCapacity = src.FCapacity;
    deleteAll();
    try {
        for (const auto& e : src.FItems) FItems.push_back(std::make_unique<CUndoData>(*e));
    } catch (const std::bad_alloc&) {
        deleteAll();
        return false;
    }
    return true;
}

uint64_t CUndoList::getUsedMemSize() const {
    uint64_t s = 0;
    for (const auto& e : FItems) s += e->getUsedMemSize();
    return s;
}

int32_t CUndoList::getHeavyCount() const {
    int32_t n = 0;
    for (const auto& e : FItems)
        if (e->isHeavy()) ++n;
    return n;
}

// ======================================================================
// CUndoMngr

CUndoMngr::CUndoMngr(int32_t undoLimit, int32_t redoLimit)
    : undoMaxCnt(undoLimit), redoMaxCnt(redoLimit), undoList(undoLimit, false), redoList(redoLimit, false) {}

CUndoMngr::~CUndoMngr() {
    cleanAll();
}

int32_t CUndoMngr::cleanUndoLimit() {
    int32_t n = 0;
    while (undoList.Count() > undoMaxCnt && undoList.deleteBottom()) ++n;
    return n;
}

bool CUndoMngr::copy(const CUndoMngr& src) {
    if (&src == this) return true;
    undoMaxCnt = src.undoMaxCnt;
    redoMaxCnt = src.redoMaxCnt;
    const bool u = undoList.copy(src.undoList);
    const bool r = redoList.copy(src.redoList);
    return u && r;
}

void CUndoMngr::addToUndoList(std::unique_ptr<CUndoData> entry) {
    undoList.addTop(std::move(entry));
}

void CUndoMngr::addToRedoList(std::unique_ptr<CUndoData> entry) {
    redoList.addTop(std::move(entry));
}

void CUndoMngr::finishPush(std::unique_ptr<CUndoData> entry) {
    addToUndoList(std::move(entry));
    cleanUndoLimit();
    cleanRedoAll();
}

SUndoResult CUndoMngr::pushUndo(int32_t layerIdx, int32_t layerID, udCmdName cmd, const sBox& box,
                                const CBlockVMTC& src) {
    if (!isUndoEnable()) return udStatus::refused;
    try {
        // Nothing outside the layer is kept: a box past its edges would
        // only cost an image of the box's size.
        sBox b = clipToImage(box, src.imageSize);
        auto e = std::make_unique<CUndoData>(layerID, cmd, b);
        e->layerIdx = layerIdx;
        if (!e->copy(src, b)) throw std::bad_alloc();
        finishPush(std::move(e));
        return udStatus::done;
    } catch (const std::exception&) {
        return udStatus::noMemory;
    }
}

bool CUndoMngr::popPixels(bool redo, CBlockVMTC& image, sBox& box) {
    CUndoList& from = redo ? redoList : undoList;
    const CUndoData* top = from.getAt(0);
    if (!top) return false;
    const sBox b = top->getBox();
    // The present pixels are kept before anything is written, so that a
    // failure leaves both the image and the history as they were.
    std::unique_ptr<CUndoData> inverse;
    try {
        sBox ib = clipToImage(b, image.imageSize);
        inverse = std::make_unique<CUndoData>(top->layerID, top->cmdName, ib);
        inverse->layerIdx = top->layerIdx;
        if (!inverse->copy(image, ib)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::unique_ptr<CUndoData> old = from.popAt(0);
    old->copyTo(image);
    old.reset();
    box = b;
    inverse->bNowRedo = !redo;
    try {
        if (redo)
            addToUndoList(std::move(inverse));
        else
            addToRedoList(std::move(inverse));
    } catch (const std::bad_alloc&) {
        // The pixels are back; only the way forward again is lost.
    }
    return true;
}

bool CUndoMngr::popUndo(CBlockVMTC& image, sBox& box) {
    return popPixels(false, image, box);
}

bool CUndoMngr::popRedo(CBlockVMTC& image, sBox& box) {
    return popPixels(true, image, box);
}

// ======================================================================
// CUndoMngrEx: limits

CUndoMngrEx::CUndoMngrEx(TPaper* paper, CLayerMngr* owner, int32_t undoLimit, int32_t redoLimit,
                         int32_t autoExt)
    : CUndoMngr(undoLimit, redoLimit), ownerPaper(paper), ownerObj(owner), autoExtCnt(autoExt) {
    undoList.changeLimit(undoLimit, true);
    redoList.changeLimit(redoLimit, true);
}

int32_t CUndoMngrEx::cleanUndoLimit() {
    const int64_t most = int64_t(undoMaxCnt) + autoExtCnt;
    int32_t n = 0;
    while (undoList.Count() > most && undoList.deleteBottom()) ++n;
    return n;
}

bool CUndoMngrEx::copy(const CUndoMngr& src) {
    const bool ok = CUndoMngr::copy(src);
    if (const auto* ex = dynamic_cast<const CUndoMngrEx*>(&src)) autoExtCnt = ex->autoExtCnt;
    return ok;
}

void CUndoMngrEx::addLimited(CUndoList& list, int32_t limit, std::unique_ptr<CUndoData> entry) {
    if (!entry) return;
    if (list.bCanExtend) {
        // At most limit heavy entries stay, the new one included, and a
        // light entry makes no room for itself by pushing out a heavy one
        // the limit holds; the light entries older than the oldest kept
        // heavy one go. At limit 0 nothing is held: the newest entry stays
        // alone.
        const bool heavyIn = entry->isHeavy();
        int32_t heavy = list.getHeavyCount();
        while (!list.isEmpty() && heavy >= limit) {
            const bool oldestHeavy = list.getAt(list.Count() - 1)->isHeavy();
            if (oldestHeavy && !heavyIn && limit > 0 && heavy == limit) break;
            if (oldestHeavy) --heavy;
            list.deleteBottom();
        }
    }
    list.addTop(std::move(entry));
}

void CUndoMngrEx::addToUndoList(std::unique_ptr<CUndoData> entry) {
    addLimited(undoList, undoMaxCnt, std::move(entry));
}

void CUndoMngrEx::addToRedoList(std::unique_ptr<CUndoData> entry) {
    addLimited(redoList, redoMaxCnt, std::move(entry));
}

namespace {

// Deletes the oldest entries until no more than limit heavy ones remain.
void trimHeavy(CUndoList& list, int32_t limit) {
    int32_t heavy = list.getHeavyCount();
    while (!list.isEmpty() && heavy > limit) {
        if (list.getAt(list.Count() - 1)->isHeavy()) --heavy;
        list.deleteBottom();
    }
}

} // namespace

bool CUndoMngrEx::changeLimit(int32_t undoLimit, int32_t redoLimit) {
    if (undoLimit < 1) {
        undoLimit = 0;
        redoLimit = 0;
    } else {
        redoLimit = std::max(std::min(undoLimit, redoLimit), 0);
    }
    bool changed = false;
    if (undoLimit != undoMaxCnt) {
        undoMaxCnt = undoLimit;
        trimHeavy(undoList, undoLimit);
        changed = true;
    }
    if (redoLimit != redoMaxCnt) {
        redoMaxCnt = redoLimit;
        trimHeavy(redoList, redoLimit);
        changed = true;
    }
    return changed;
}

bool CUndoMngrEx::getTopUndo(CUndoData*& entry) const {
    entry = undoList.getAt(0);
    return entry != nullptr;
}

bool CUndoMngrEx::getTopRedo(CUndoData*& entry) const {
    entry = redoList.getAt(0);
    return entry != nullptr;
}

int32_t CUndoMngrEx::getTopUndoLayerID() const {
    const CUndoData* e = undoList.getAt(0);
    return e ? e->layerID : -1;
}

int32_t CUndoMngrEx::getTopRedoLayerID() const {
    const CUndoData* e = redoList.getAt(0);
    return e ? e->layerID : -1;
}

// ======================================================================
// CUndoMngrEx: pushes

template <class Make> SUndoResult CUndoMngrEx::pushMade(udCmdName cmd, const sBox* box, Make&& make) {
    try {
        auto e = std::make_unique<CUndoData>(udCmdDataType(cmd), cmd);
        // A refused entry is freed here with whatever it took over; so is
        // one that owns what the document holds or leaves unowned what only
        // it would free.
        if (!make(*e) || !e->ownershipAgreesWithTable()) return udStatus::refused;
        if (box) e->setBox(*box);
        finishPush(std::move(e));
        return udStatus::done;
    } catch (const std::exception&) {
        return udStatus::noMemory;
    }
}

SUndoResult CUndoMngrEx::pushUndo(CLayerData* layer, const sBox& box, udCmdName cmd) {
    if (!isUndoEnable() || !layer || !layer->imageTC) return udStatus::refused;
    // Only what lies on the layer is kept, and only there does a command act.
    const sBox b = clipToImage(box, layer->imageTC->imageSize);
    switch (udCmdDataType(cmd)) {
    case uddtImage:
        return CUndoMngr::pushUndo(layer->index, layer->uniqueID, cmd, b, *layer->imageTC);
    case uddtAlpha:
        return pushMade(cmd, nullptr, [&](CUndoData& e) {
            e.layerIdx = layer->index;
            return e.setAlpha(layer->uniqueID, *layer->imageTC, b, cmd);
        });
    case uddtCmd:
        return pushMade(cmd, nullptr, [&](CUndoData& e) {
            e.setCmd(layer->uniqueID, b, cmd);
            e.layerIdx = layer->index;
            e.dataObj.refer(layer); // never the entry's
            return true;
        });
    default:
        return udStatus::refused;
    }
}

SUndoResult CUndoMngrEx::pushUndo(SUndoArg obj, SUndoArg value, SUndoArg value2, udCmdName cmd) {
    if (!isUndoEnable() || udCmdDataType(cmd) != uddtValue || obj.ref.empty() || !FHandlers)
        return udStatus::refused;
    return pushMade(cmd, nullptr,
                    [&](CUndoData& e) { return FHandlers->makeValueEntry(*this, e, obj, value, value2); });
}

SUndoResult CUndoMngrEx::pushUndo(SUndoArg obj, udCmdName cmd, SUndoArgs args) {
    return pushUndoForm3(obj, cmd, args, nullptr);
}

SUndoResult CUndoMngrEx::pushUndo(SUndoArg obj, udCmdName cmd, SUndoArgs args, const sBox& box) {
    return pushUndoForm3(obj, cmd, args, &box);
}

SUndoResult CUndoMngrEx::pushUndoForm3(SUndoArg& obj, udCmdName cmd, SUndoArgs& args, const sBox* box) {
    if (!isUndoEnable()) return udStatus::refused;
    switch (udCmdDataType(cmd)) {
    case uddtImage: {
        const CBlockVMTC* img = obj.ref.get<CBlockVMTC>();
        if (!img || !img->isEnable()) return udStatus::refused;
        return pushMade(cmd, box, [&](CUndoData& e) {
            // A given image is taken over; a lent one stays the caller's,
            // so the entry keeps a copy of it.
            std::unique_ptr<CBlockVMTC> own = obj.ref.take<CBlockVMTC>();
            if (!own) own = std::make_unique<CBlockVMTC>(*img);
            if (!own->isEnable() || own->getCommitBlockCount() != img->getCommitBlockCount())
                throw std::bad_alloc();
            const sBox whole = boxFromSize(own->imageSize);
            e.setImage(args.val[0].num.all, args.val[1].num.all, cmd, whole, std::move(own));
            return true;
        });
    }
    case uddtValue:
    case uddtComplex:
    case uddtMask:
    case uddtRuler:
        if (!FHandlers) return udStatus::refused;
        return pushMade(cmd, box, [&](CUndoData& e) { return FHandlers->makeEntry(*this, e, obj, args); });
    default:
        return udStatus::refused;
    }
}

// ======================================================================
// CUndoMngrEx: undo and redo

bool CUndoMngrEx::popUndo() {
    return undoList.deleteAt(0);
}

bool CUndoMngrEx::popRedo() {
    return redoList.deleteAt(0);
}

bool CUndoMngrEx::popUndo(int32_t& layerIdx, CLayerData* layer, sBox& box) {
    return applyTop(false, layerIdx, layer, box);
}

bool CUndoMngrEx::popRedo(int32_t& layerIdx, CLayerData* layer, sBox& box) {
    return applyTop(true, layerIdx, layer, box);
}

bool CUndoMngrEx::keep(bool redo, std::unique_ptr<CUndoData> entry) {
    // An entry that holds its objects otherwise than its row says would
    // free what the document holds, or leave unfreed what only it holds.
    if (!entry->ownershipAgreesWithTable()) return false;
    try {
        if (redo)
            addToUndoList(std::move(entry));
        else
            addToRedoList(std::move(entry));
    } catch (const std::bad_alloc&) {
        // The step is done; only the way back to it is lost.
    }
    return true;
}

namespace {

// The pixels of an entry belong to exactly one layer: never apply them to
// another one that happens to be passed.
bool layerFits(const CLayerData* layer, const CUndoData& e) {
    return layer && layer->imageTC && layer->imageTC->isEnable() && layer->uniqueID == e.layerID;
}

} // namespace

bool CUndoMngrEx::applyAlpha(bool redo, CLayerData& layer, sBox& box) {
    CUndoList& from = redo ? redoList : undoList;
    std::unique_ptr<CUndoData> old = from.popAt(0);
    CBlockVMTC& img = *layer.imageTC;
    const sBox b = old->getBox();
    // The inverse: the alpha bytes the box holds now.
    std::unique_ptr<CUndoData> inverse;
    try {
        inverse = std::make_unique<CUndoData>(uddtAlpha, old->cmdName);
        if (!inverse->setAlpha(old->layerID, img, b, old->cmdName)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    inverse->layerIdx = old->layerIdx;
    inverse->bNowRedo = !redo;
    if (!old->doAlpha(img)) return false;
    old.reset();
    box = b;
    layer.updateMipmapCaches(b);
    layer.updatePreview();
    return keep(redo, std::move(inverse));
}

bool CUndoMngrEx::applyCmd(bool redo, CLayerData* layer, sBox& box) {
    CUndoList& from = redo ? redoList : undoList;
    std::unique_ptr<CUndoData> e = from.popAt(0);
    const udCmdName c = e->cmdName;
    bool ok = false;
    if (c >= udcnCmdVisFlipLR && c <= udcnCmdVisRot180) {
        ok = ownerObj && e->doCmd(*ownerObj);
    } else if (c >= udcnCmdFlipLR && c <= udcnCmdNotAlpha) {
        // The layer found by the entry's identifier, not the one dataObj
        // remembers: that one may have left the document since. A text
        // layer answers false for a command that did its part.
        ok = layer && layer->uniqueID == e->layerID && (e->doCmd(*layer) || layer->FLayerType != ltRaster);
    }
    if (!ok) return false;
    box = e->getBox();
    e->bNowRedo = !redo;
    return keep(redo, std::move(e)); // its own inverse: moves over unchanged
}

bool CUndoMngrEx::applyTop(bool redo, int32_t& layerIdx, CLayerData* layer, sBox& box) {
    CUndoList& from = redo ? redoList : undoList;
    const CUndoData* top = from.getAt(0);
    if (!top) return false;
    switch (top->dataType) {
    case uddtImage: {
        // The pixel undo leaves an entry in place when its inverse cannot
        // be kept; here the step is then given up like any failed one.
        if (!layerFits(layer, *top) ||
            !(redo ? CUndoMngr::popRedo(*layer->imageTC, box) : CUndoMngr::popUndo(*layer->imageTC, box))) {
            from.deleteAt(0);
            return false;
        }
        layer->updateMipmapCaches(box);
        layer->updatePreview();
        return true;
    }
    case uddtAlpha:
        if (!layerFits(layer, *top)) {
            from.deleteAt(0);
            return false;
        }
        return applyAlpha(redo, *layer, box);
    case uddtCmd:
        return applyCmd(redo, layer, box);
    case uddtValue:
    case uddtComplex:
    case uddtMask:
    case uddtRuler: {
        std::unique_ptr<CUndoData> e = from.popAt(0);
        if (!FHandlers) return false;
        bool ok = false;
        try {
            ok = FHandlers->applyEntry(*this, e, layerIdx, layer, box);
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok) return false;
        return !e || keep(redo, std::move(e));
    }
    default:
        from.deleteAt(0);
        return false;
    }
}
