// The layer list: lookup, the active layer, inserting and removing records,
// default captions, list-view rows, nesting and visibility.
#include "document/LayerMngr.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>

#include "document/layerWalk.h"

const int32_t LayerTypeRows[ltMax + 1] = {1, 1, 0, 1, 0};

const char* layerListFailureText(eLayerListFailure failure) {
    switch (failure) {
    case eLayerListFailure::InvalidIndex:
        return kInvalidLayerIndexText;
    case eLayerListFailure::InitFailed:
        return kLayerInitFailedText;
    case eLayerListFailure::AddFailed:
        return kLayerAddFailedText;
    case eLayerListFailure::MoveFailed:
        return kLayerMoveFailedText;
    case eLayerListFailure::BindResizeFailed:
        return kLayerBindResizeFailedText;
    case eLayerListFailure::None:
        break;
    }
    return nullptr;
}

namespace {

int32_t rowsOf(const CLayerData& l) {
    return LayerTypeRows[l.FLayerType <= ltMax ? l.FLayerType : ltMax];
}

} // namespace

// ======================================================================
// Creation

CLayerMngr::CLayerMngr(int32_t capacity) {
    FItems.reserve(size_t(std::max(capacity, 0)));
    const int32_t pm = getLayerPreviewMax();
    prevSize = {pm, pm};
}

CLayerMngr::~CLayerMngr() {
    deleteAll();
}

// ======================================================================
// Counting and lookup

int32_t CLayerMngr::getTextLayerCount() const {
    int32_t n = 0;
    for (const auto& l : FItems)
        if (l->FLayerType == ltText) ++n;
    return n;
}

int32_t CLayerMngr::indexOf(const CLayerData* layer) const {
    if (!layer) return -1;
    // The record's own index is right unless the list changed without
    // renumbering since.
    if (chkIndex(layer->index) && FItems[size_t(layer->index)].get() == layer) return layer->index;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == layer) return int32_t(i);
    return -1;
}

int32_t CLayerMngr::index2id(int32_t i) const {
    const CLayerData* l = getLayer(i);
    return l ? l->uniqueID : -1;
}

int32_t CLayerMngr::findLayer(int32_t id) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->uniqueID == id) return int32_t(i);
    return -1;
}

bool CLayerMngr::findLayer(int32_t id, int32_t& index, CLayerData*& layer) const {
    index = findLayer(id);
    layer = getLayer(index);
    return layer != nullptr;
}

// ======================================================================
// Active layer and numbering

int32_t CLayerMngr::setCurIndex(int32_t i) {
    if (chkIndex(i)) FActiveIndex = i;
    return FActiveIndex;
}

void CLayerMngr::chkCurIndex() {
    const int32_t n = Count();
    if (FActiveIndex >= n) FActiveIndex = n - 1;
    if (n == 0) {
        FActiveIndex = -1;
        return;
    }
    if (isKind(FActiveIndex, ltSetBegin)) {
        const int32_t e = setEndOf(FActiveIndex);
        // An unpaired begin marker cannot be resolved to its set; the layer
        // above it is the nearest thing the user can act on.
        FActiveIndex = std::min(e >= 0 ? e : FActiveIndex + 1, n - 1);
    }
}

void CLayerMngr::renumberIndex() {
    for (size_t i = 0; i < FItems.size(); ++i) FItems[i]->__setIndex(int32_t(i));
}

int32_t CLayerMngr::getPairIndex(int32_t i) const {
    const CLayerData* l = getLayer(i);
    if (!l || (l->FLayerType != ltSetBegin && l->FLayerType != ltSetEnd) || !l->FLayerSetPair) return -1;
    return indexOf(l->FLayerSetPair);
}

int32_t CLayerMngr::setEndOf(int32_t begin) const {
    const int32_t e = getPairIndex(begin);
    // A partner below the begin marker would send the walks backwards.
    return (e > begin && isKind(begin, ltSetBegin)) ? e : -1;
}

// ======================================================================
// Inserting and removing

int32_t CLayerMngr::smallestUnused(std::vector<int32_t> used) {
    std::sort(used.begin(), used.end());
    int32_t k = 1;
    for (const int32_t v : used) {
        if (v == k)
            ++k;
        else if (v > k)
            break;
    }
    return k;
}

void CLayerMngr::reserveFor(size_t extra) {
    // Growing by doubling keeps a run of insertions from reallocating each time.
    if (FItems.size() + extra > FItems.capacity())
        FItems.reserve(std::max(FItems.size() + extra, FItems.capacity() * 2));
}

int32_t CLayerMngr::insertAt(int32_t i, LayerPtr&& layer) {
    // Reserve first: an allocation failure then leaves the caller's record
    // untouched.
    reserveFor(1);
    const int32_t pos = chkIndex(i) ? i : Count();
    FItems.insert(FItems.begin() + pos, std::move(layer));
    return pos;
}

int32_t CLayerMngr::insertNewLayer(int32_t index, int32_t width, int32_t height, TLayerMode mode,
                                   eLayerType layerType, bool withUndo, uint8_t opacity, bool visible,
                                   bool clipRule) {
    if (index < 0) return failWith(eLayerListFailure::InvalidIndex, -1);
    // Every road that makes a layer ends here: files, paste, replay. The file
    // header stores the count in 16 bits, and a list past the limit could
    // not be saved.
    if (!canAddLayer()) return failWith(eLayerListFailure::AddFailed, -1);
    int32_t pos = -1;
    try {
        auto layer = std::make_unique<CLayerData>(index, withUndo);
        if (!layer->createLayer(width, height, mode, layerType))
            return failWith(eLayerListFailure::InitFailed, -1);
        layer->setDitherState(newDitherSeed(index));
        CLayerData* l = layer.get();
        pos = insertAt(index, std::move(layer));
        l->setOpacity(opacity);
        l->setVisible(visible);
        l->viewSize = wholeSize;
        if (clipRule) l->FClipped = isClippingOfUpperLayer(pos);
        if (FActiveIndex < 0) FActiveIndex = 0;
        renumberIndex();
        return pos;
    } catch (const std::exception&) {
        // Take the half-inserted record out again so the list is as before.
        if (chkIndex(pos)) FItems.erase(FItems.begin() + pos);
        renumberIndex();
        return failWith(eLayerListFailure::AddFailed, -1);
    }
}

int32_t CLayerMngr::insertLayer(int32_t index, int32_t width, int32_t height, TLayerMode mode, bool withUndo,
                                uint8_t opacity, bool visible) {
    return insertNewLayer(index, width, height, mode, ltRaster, withUndo, opacity, visible, true);
}

int32_t CLayerMngr::insertLayer(int32_t index, int32_t width, int32_t height, TLayerMode mode,
                                eLayerType layerType, bool withUndo, uint8_t opacity, bool visible) {
    return insertNewLayer(index, width, height, mode, layerType, withUndo, opacity, visible, false);
}

int32_t CLayerMngr::insertLayer(int32_t index, LayerPtr&& layer) {
    if (index < 0 || !layer) return failWith(eLayerListFailure::InvalidIndex, -1);
    // The record stays with the caller when the list is full.
    if (!canAddLayer()) return failWith(eLayerListFailure::AddFailed, -1);
    const int32_t pos = insertAt(index, std::move(layer));
    chkCurIndex();
    renumberIndex();
    return pos;
}

CLayerMngr::LayerPtr CLayerMngr::popAt(int32_t i) {
    if (!chkIndex(i)) return nullptr;
    LayerPtr l = std::move(FItems[size_t(i)]);
    FItems.erase(FItems.begin() + i);
    return l;
}

CLayerMngr::LayerPtr CLayerMngr::removeAt(int32_t i) {
    LayerPtr l = popAt(i);
    chkCurIndex();
    renumberIndex();
    return l;
}

void CLayerMngr::deleteAt(int32_t i) {
    if (!chkIndex(i)) return;
    FItems.erase(FItems.begin() + i);
}

bool CLayerMngr::deleteLayer(int32_t i) {
    if (!chkIndex(i)) return false;
    deleteAt(i);
    chkCurIndex();
    renumberIndex();
    return true;
}

void CLayerMngr::deleteAll() {
    // From the top, so no record outlives a set partner that points at it
    // longer than needed.
    while (!FItems.empty()) FItems.pop_back();
    chkCurIndex();
}

CLayerMngr::LayerPtr CLayerMngr::__replaceLayerData(int32_t i, LayerPtr&& layer) {
    if (!chkIndex(i) || !layer) return nullptr;
    LayerPtr old = std::move(FItems[size_t(i)]);
    FItems[size_t(i)] = std::move(layer);
    // A set's marker handed over to a copy (a move, an undo exchanging it
    // back) takes its partner along: the partner left pointing at the old
    // one would be hidden when that one is freed, which a replay does at
    // once and a recording only when its undo step goes.
    CLayerData* now = FItems[size_t(i)].get();
    CLayerData* partner = old->FLayerSetPair;
    if (partner && partner != now && partner->FLayerSetPair == old.get() &&
        (now->FLayerType == ltSetBegin || now->FLayerType == ltSetEnd)) {
        partner->FLayerSetPair = now;
        now->FLayerSetPair = partner;
        old->FLayerSetPair = nullptr;
        // The two markers share what the set shows as: an undo that puts an
        // older marker back takes the set's mode, opacity and the rest back
        // with it, or the partner would keep what the undone change gave it.
        partner->setVisible(now->FVisible);
        partner->setMode(now->FLayerMode);
        partner->setOpacity(now->FOpacity);
        partner->setMaskProtected(now->FLockTransparent);
        partner->FClipped = now->FClipped;
    }
    renumberIndex();
    return old;
}

int32_t CLayerMngr::moveLayer(int32_t dst, int32_t src) {
    if (!chkIndex(src) || src == dst) return -1;
    const int32_t pos = clampInt(dst, 0, Count() - 1);
    auto first = FItems.begin();
    if (pos < src)
        std::rotate(first + pos, first + src, first + src + 1);
    else if (pos > src)
        std::rotate(first + src, first + src + 1, first + pos + 1);
    renumberIndex();
    return pos;
}

bool CLayerMngr::swapLayer(int32_t i, CLayerMngr& other, int32_t j, bool renumberOther) {
    if (!chkIndex(i) || !other.chkIndex(j)) return false;
    std::swap(FItems[size_t(i)], other.FItems[size_t(j)]);
    renumberIndex();
    if (renumberOther && &other != this) other.renumberIndex();
    return true;
}

bool CLayerMngr::copyLayer(int32_t dst, int32_t src) {
    CLayerData* d = getLayer(dst);
    const CLayerData* s = getLayer(src);
    if (!d || !s) return false;
    return d->copy(*s);
}

namespace {

// One word folded into a running 32-bit hash (the finaliser of MurmurHash3,
// so that neighbouring inputs give unrelated seeds).
uint32_t foldSeed(uint32_t h, uint32_t v) {
    h ^= v;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

} // namespace

uint32_t CLayerMngr::newDitherSeed(int32_t index, uint32_t salt) const {
    // Every layer's seed in order: layers stacked on one another then
    // dissolve in patterns of their own, while the result stays a function
    // of the list alone.
    uint32_t h = foldSeed(0x811C9DC5u, uint32_t(Count()));
    for (const LayerPtr& l : FItems) h = foldSeed(h, l ? l->dizRand.seed : 0);
    h = foldSeed(h, uint32_t(index));
    return foldSeed(h, salt);
}

// ======================================================================
// Default captions

void CLayerMngr::makeDefaultCaption(int32_t increment, std::string& caption) const {
    caption = kLayerCaptionText;
    caption += std::to_string(int64_t(totalNum) + increment);
}

bool CLayerMngr::setDefaultCaption(int32_t i, int32_t increment) {
    CLayerData* l = getLayer(i);
    if (!l) return false;
    totalNum += increment;
    makeDefaultCaption(0, l->title);
    return true;
}

bool CLayerMngr::copyCaption(int32_t dst, int32_t src) {
    CLayerData* d = getLayer(dst);
    const CLayerData* s = getLayer(src);
    if (!d || !s) return false;
    d->title = s->title;
    return true;
}

// ======================================================================
// List-view rows

int32_t CLayerMngr::getListviewableLayerCount() const {
    int32_t rows = 0;
    for (int32_t i = Count() - 1; i >= 0; --i) {
        const CLayerData& l = *FItems[size_t(i)];
        rows += rowsOf(l);
        if (l.FLayerType == ltSetEnd && !l.FIsExpand) {
            const int32_t b = getPairIndex(i);
            // The content and the begin marker of a collapsed set add nothing.
            if (b >= 0 && b < i) i = b;
        }
    }
    return rows;
}

namespace {

// The rows of the list view from the bottom: every entry but the begin
// markers, and of a collapsed set only its end marker. The walk stops at
// the first entry for which at(entry, its first row) answers true.
constexpr SLayerWalkRules kRowRules{SLayerWalkRules::ShowAll, SLayerWalkRules::EverySet, false, true};

template <class At> struct SRows : SLayerWalkVisitor {
    const CLayerMngr& list;
    At at;
    int32_t row = 0;
    SRows(const CLayerMngr& l, At a) : list(l), at(a) {}
    bool layer(int32_t i, int32_t) {
        if (at(i, row)) return false;
        row += rowsOf(*list.getLayer(i));
        return true;
    }
    bool close(int32_t i, int32_t c) { return layer(i, c); }
};

} // namespace

int32_t CLayerMngr::ListviewIndex2LayerIndex(int32_t row) const {
    if (row < 0) return 0;
    int32_t found = Count();
    SRows rows(*this, [&](int32_t i, int32_t r) {
        if (r != row) return false;
        found = i;
        return true;
    });
    walkLayerList(*this, kRowRules, 0, Count(), rows);
    return found;
}

int32_t CLayerMngr::LayerIndex2ListviewIndex(int32_t index) const {
    if (!chkIndex(index)) return -1;
    SRows rows(*this, [&](int32_t i, int32_t) { return i == index; });
    walkLayerList(*this, kRowRules, 0, Count(), rows);
    return rows.row;
}

// ======================================================================
// Nesting

int32_t CLayerMngr::getNestLevel(int32_t i) const {
    if (!chkIndex(i)) return 0;
    const int32_t n = Count();
    // Counting the open sets takes the shorter side of the list: below i a
    // begin marker opens a set, above i an end marker does.
    const bool fromBelow = i <= n / 2;
    int32_t open = 0;
    for (int32_t j = fromBelow ? 0 : i + 1; j < (fromBelow ? i : n); ++j) {
        const eLayerType t = FItems[size_t(j)]->FLayerType;
        if (t == ltSetBegin)
            ++open;
        else if (t == ltSetEnd)
            --open;
    }
    int32_t level = fromBelow ? open : -open;
    // A marker sees its own partner on the far side.
    if (FItems[size_t(i)]->FLayerType == (fromBelow ? ltSetEnd : ltSetBegin)) --level;
    return level;
}

int32_t CLayerMngr::getMaxNestLevel() const {
    int32_t open = 0, best = 0;
    for (const auto& l : FItems) {
        if (l->FLayerType == ltSetBegin) {
            best = std::max(best, open);
            ++open;
        } else if (l->FLayerType == ltSetEnd) {
            --open;
            best = std::max(best, open);
        } else {
            best = std::max(best, open);
        }
    }
    return best;
}

int32_t CLayerMngr::getParentSet(int32_t i) const {
    const int32_t n = Count();
    if (n == 0) return -1;
    i = clampInt(i, 0, n - 1);
    if (getNestLevel(i) == 0 || i == n - 1) return i;
    int32_t counter = 0;
    for (int32_t j = i + 1; j < n; ++j) {
        const eLayerType t = FItems[size_t(j)]->FLayerType;
        if (t == ltSetEnd)
            ++counter;
        else if (t == ltSetBegin)
            --counter;
        if (counter > 0) return j;
    }
    // An unpaired marker of a damaged list: no enclosing end marker.
    return i;
}

// ======================================================================
// Visibility

int32_t CLayerMngr::getVisibleCount() const {
    int32_t n = 0;
    for (const auto& l : FItems)
        if (l->FVisible) ++n;
    return n;
}

int32_t CLayerMngr::getVisibleCountEx() const {
    struct SCount : SLayerWalkVisitor {
        const CLayerMngr& list;
        int32_t n = 0;
        explicit SCount(const CLayerMngr& l) : list(l) {}
        bool layer(int32_t j, int32_t) {
            const eLayerType t = list.getLayer(j)->FLayerType;
            if (t == ltRaster || t == ltText) ++n;
            return true;
        }
    } count(*this);
    walkLayerList(*this, SLayerWalkRules{SLayerWalkRules::Hidden, SLayerWalkRules::EverySet, false}, 0,
                  Count(), count);
    return count.n;
}

bool CLayerMngr::makeVisBackup(std::vector<uint8_t>& buffer) const {
    buffer.clear();
    if (FItems.empty()) return false;
    try {
        buffer.resize(FItems.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < FItems.size(); ++i) buffer[i] = FItems[i]->FVisible ? 1 : 0;
    return true;
}

void CLayerMngr::SetLayerVisible(int32_t i, bool v) {
    if (CLayerData* l = getLayer(i)) l->setVisible(v);
}

int32_t CLayerMngr::changeVis(int32_t first, int32_t n, bool v) {
    if (!chkIndex(first) || n <= 0) return 0;
    n = std::min(n, Count() - first);
    for (int32_t j = first; j < first + n; ++j) FItems[size_t(j)]->setVisible(v);
    return n;
}

bool CLayerMngr::visAll(bool v) {
    if (FItems.empty()) return false;
    for (auto& l : FItems) l->setVisible(v);
    return true;
}

bool CLayerMngr::visOnlyImpl(int32_t i, bool keepHoldingSets) {
    if (!chkIndex(i)) return false;
    const int32_t n = Count();
    int32_t j = 0;
    while (j < n) {
        CLayerData& l = *FItems[size_t(j)];
        if (l.FLayerType == ltSetBegin) {
            const int32_t e = setEndOf(j);
            if (e > j) {
                if (i == j || i == e) {
                    l.setVisible(true);
                    j = e + 1;
                } else if (j < i && i < e) {
                    l.setVisible(true);
                    ++j;
                } else {
                    l.setVisible(false);
                    j = e + 1;
                }
                continue;
            }
        }
        // The walk meets an end marker only inside a set it entered, one
        // that holds i.
        if (!(keepHoldingSets && l.FLayerType == ltSetEnd)) l.setVisible(j == i);
        ++j;
    }
    return true;
}

bool CLayerMngr::visOnly(int32_t i) {
    return visOnlyImpl(i, false);
}

bool CLayerMngr::visOnlyEx(int32_t i) {
    return visOnlyImpl(i, true);
}

void CLayerMngr::flipSetContent(int32_t begin, int32_t end) {
    // begin -1 and end Count(): the whole list.
    for (int32_t j = begin + 1; j < end; ++j) {
        CLayerData& l = *FItems[size_t(j)];
        if (l.FLayerType == ltSetBegin) {
            const int32_t e = setEndOf(j);
            if (e > j && e < end) {
                if (l.FVisible)
                    flipSetContent(j, e);
                else
                    l.setVisible(true);
                j = e;
                continue;
            }
        }
        l.setVisible(!l.FVisible);
    }
}

bool CLayerMngr::visFlip() {
    if (FItems.empty()) return false;
    flipSetContent(-1, Count());
    return true;
}

bool CLayerMngr::isLayerVisible(int32_t i) const {
    const CLayerData* l = getLayer(i);
    if (!l || !l->FVisible) return false;
    const int32_t base = getClipParent(i);
    if (base != i && chkIndex(base) && !FItems[size_t(base)]->FVisible) return false;
    return isParentLayersetVisible(i);
}

bool CLayerMngr::isParentLayersetVisible(int32_t i) const {
    if (!chkIndex(i)) return false;
    bool visible = true;
    forEachEnclosingSet(i, [&](int32_t e) {
        visible = FItems[size_t(e)]->FVisible;
        return visible;
    });
    return visible;
}

void CLayerMngr::GetParentLayersetSheetColorInfo(int32_t i, TLayerSheetColorInfo& info) const {
    info.SheetColor = lscNone;
    forEachEnclosingSet(i, [&](int32_t e) {
        const TLayerSheetColorInfo& c = FItems[size_t(e)]->FSheetColor;
        if (c.SheetColor == lscNone) return true;
        info = c;
        return false;
    });
}

// ======================================================================
// Previews and memory

void CLayerMngr::updatePreviewAll() {
    for (auto& l : FItems) l->updatePreview();
}

bool CLayerMngr::resizeLayerPreview(int32_t i, int32_t w, int32_t h) {
    CLayerData* l = getLayer(i);
    return l && l->resizePreview(w, h);
}

bool CLayerMngr::hasExtendSize(int32_t i) const {
    const CLayerData* l = getLayer(i);
    if (!l) return false;
    if (l->FLayerType == ltRaster) return l->hasExtendSize();
    if (l->FLayerType != ltSetEnd) return false;
    const int32_t b = getPairIndex(i);
    if (b < 0 || b >= i) return false;
    for (int32_t j = b + 1; j < i; ++j) {
        const CLayerData& c = *FItems[size_t(j)];
        if (c.FLayerType == ltRaster && c.hasExtendSize()) return true;
    }
    return false;
}

void CLayerMngr::makeAllLayersMipmap() {
    for (auto& l : FItems) l->updateMipmapCaches();
}

uint64_t CLayerMngr::calcMemSize() const {
    uint64_t bytes = 0;
    for (const auto& l : FItems) bytes += l->calcMemSize();
    return bytes;
}

bool CLayerMngr::hasUndoMngr() const {
    for (const auto& l : FItems)
        if (l->undoMngr) return true;
    return false;
}
