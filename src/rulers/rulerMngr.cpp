/*
 * Keeps an ordered list that owns its rulers, together with a table of the functions that make
 * them. The create calls look up the function for their type, build a ruler and pass it to
 * addData, which titles it, inserts it and makes it active. Inserting, removing and moving all end
 * by renumbering, so that a ruler's stored index follows its place. Whole-list changes run either
 * in place or on a second list built ruler by ruler.
 */
#include "rulers/rulerMngr.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// One slot per TRulerType value; filled at start-up, read afterwards.
std::array<TRulerCreator, typeRulerCircle + 1>& creators() {
    // A function-local static is built on the first call, so a creator set during another file's
    // static initialisation already finds the table filled and is not overwritten later.
    static std::array<TRulerCreator, typeRulerCircle + 1> table = [] {
        std::array<TRulerCreator, typeRulerCircle + 1> t{};
        for (int i = typeRulerPersOne; i <= typeRulerCircle; ++i) t[size_t(i)] = makeRulerOfKind;
        return t;
    }();
    return table;
}

} // namespace

// The table is indexed without a bounds check, so the type test here and in getRulerCreator is
// what keeps the access inside it.
void setRulerCreator(TRulerType type, TRulerCreator creator) {
    if (isKnownRulerType(type)) creators()[type] = creator;
}

TRulerCreator getRulerCreator(TRulerType type) {
    return isKnownRulerType(type) ? creators()[type] : nullptr;
}

std::string defaultRulerTitle() {
    // The counter already counts the ruler being titled. Offsetting by five
    // makes the first ruler a user adds after the six default rulers of a
    // new document number 2; wrap-around like the counter itself.
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(rulerCounter()) - 5u);
    // A counter of 7 gives number 2; a counter below 5 gives a negative one, 3 ending in -2.
    return "定規" + std::to_string(n);
}

TRulerMngr::TRulerMngr() = default;
TRulerMngr::~TRulerMngr() = default;

void TRulerMngr::renumber(size_t from) {
    for (size_t i = from; i < FList.size(); ++i) FList[i]->setIndex(static_cast<int32_t>(i));
}

void TRulerMngr::setActiveIndex(int32_t idx) {
    FActiveIndex = FList.empty() ? idx : clampInt(idx, 0, Count() - 1);
}

TRulerData* TRulerMngr::getRulerData(int32_t idx) const {
    return idx >= 0 && idx < Count() ? FList[static_cast<size_t>(idx)].get() : nullptr;
}

TRulerData* TRulerMngr::getActiveData() const {
    return getRulerData(FActiveIndex);
}

bool TRulerMngr::addData(int32_t idx, std::unique_ptr<TRulerData> obj) {
    if (!obj) return false;
    bool result = true;
    if (idx < 0 || idx > Count()) {
        idx = 0;
        result = false;
    }
    // Replaces whatever title obj came with; a caller that wants another title must set it after
    // this call, as duplicateData does.
    obj->setTitle(defaultRulerTitle());
    FList.insert(FList.begin() + idx, std::move(obj));
    renumber(size_t(idx));
    FActiveIndex = idx;
    return result;
}

int32_t TRulerMngr::insertData(int32_t idx, std::unique_ptr<TRulerData>& obj) {
    if (!obj || idx < 0 || idx > Count()) return -1;
    // The checks come first because this move empties the caller's pointer; on -1 it must still
    // own the ruler.
    FList.insert(FList.begin() + idx, std::move(obj));
    renumber(size_t(idx));
    return idx + 1;
}

bool TRulerMngr::setData(int32_t idx, std::unique_ptr<TRulerData>& obj) {
    if (!obj || idx < 0 || idx >= Count()) return false;
    FList[static_cast<size_t>(idx)] = std::move(obj);
    return true;
}

bool TRulerMngr::duplicateData(int32_t idx) {
    const TRulerData* src = getRulerData(idx);
    if (!src) return false;
    std::unique_ptr<TRulerData> copy = copyRulerData(*src);
    if (!copy) return false;
    copy->takeNewIdentity();
    TRulerData* added = copy.get();
    addData(idx + 1, std::move(copy));
    // Overrides the default title from addData. Both src and added are still valid here: the
    // insertion may reallocate the vector, but that moves the owning pointers, not the rulers.
    added->setTitle(src->title());
    return true;
}

bool TRulerMngr::removeData(int32_t idx, std::unique_ptr<TRulerData>* extracted) {
    if (idx < 0 || idx >= Count()) return false;
    auto it = FList.begin() + idx;
    if (extracted) *extracted = std::move(*it);
    FList.erase(it);
    // Count() is already the reduced count. Removing position 3 of four makes 2 active; removing
    // the only ruler leaves 0, for which getActiveData answers nullptr.
    FActiveIndex = idx == 0 ? 0 : std::max(-1, std::min(idx - 1, Count() - 1));
    renumber();
    return true;
}

bool TRulerMngr::moveData(int32_t src, int32_t dst) {
    if (src < 0 || src >= Count() || dst < 0 || dst >= Count()) return false;
    std::unique_ptr<TRulerData> obj = std::move(FList[static_cast<size_t>(src)]);
    FList.erase(FList.begin() + src);
    // dst is the final position, counted after the removal: moving 0 to 2 in A B C D gives B C A
    // D. As dst was below the old count, it is at most the new one and so a valid place to insert.
    FList.insert(FList.begin() + dst, std::move(obj));
    FActiveIndex = dst;
    renumber();
    return true;
}

TRulerData* TRulerMngr::createRuler(TRulerType type, const sRect& r, bool initialRuler) {
    TRulerCreator creator = getRulerCreator(type);
    if (!creator) return nullptr;
    std::unique_ptr<TRulerData> ruler = creator(type, r, initialRuler);
    if (!ruler) return nullptr;
    TRulerData* added = ruler.get();
    // An active index of -1 inserts at 0. After the last ruler was removed the index is 0, so 1 is
    // passed to an empty list and addData falls back to 0.
    addData(FActiveIndex + 1, std::move(ruler));
    return added;
}

TRulerData* TRulerMngr::createOnePointPers(const sRect& r, bool initialRuler) {
    return createRuler(typeRulerPersOne, r, initialRuler);
}

TRulerData* TRulerMngr::createTwoPointPers(const sRect& r, bool initialRuler) {
    return createRuler(typeRulerPersTwo, r, initialRuler);
}

TRulerData* TRulerMngr::createThreePointPers(const sRect& r, bool initialRuler) {
    return createRuler(typeRulerPersThree, r, initialRuler);
}

TRulerData* TRulerMngr::createParallelRuler(bool initialRuler) {
    return createRuler(typeRulerParallel, sRect{0, 0, 0, 0}, initialRuler);
}

TRulerData* TRulerMngr::createRadiantRuler(const sRect& r, bool initialRuler) {
    return createRuler(typeRulerRadiation, r, initialRuler);
}

TRulerData* TRulerMngr::createCircleRuler(const sRect& r, bool initialRuler) {
    return createRuler(typeRulerCircle, r, initialRuler);
}

template <class Change> std::unique_ptr<TRulerMngr> TRulerMngr::changeAll(bool asCopy, Change change) {
    if (!asCopy) {
        // Rulers of no known kind have no geometry this list could change.
        for (auto& ruler : FList)
            if (isKnownRulerType(ruler->rulerType())) change(*ruler);
        // nullptr also stands for a failed copy below, so a caller can read it as failure only
        // when it asked for a copy.
        return nullptr;
    }
    auto result = std::make_unique<TRulerMngr>();
    // Set while the new list is empty, so the value is kept unclamped.
    result->setActiveIndex(FActiveIndex);
    for (int32_t i = 0; i < Count(); ++i) {
        std::unique_ptr<TRulerData> copy = copyRulerData(*FList[static_cast<size_t>(i)]);
        if (!copy) return nullptr;
        change(*copy);
        // insertData rather than addData, because the copies must keep their titles and the active
        // index set above must stay. On failure the partly built list is freed with result.
        if (result->insertData(i, copy) < 0) return nullptr;
    }
    return result;
}

std::unique_ptr<TRulerMngr> TRulerMngr::changeSizeAll(const sFSize& sizeRaito, bool asCopy) {
    return changeAll(asCopy, [&](TRulerData& ruler) { ruler.changeSize(sizeRaito); });
}

std::unique_ptr<TRulerMngr> TRulerMngr::movePosAll(const TPoint& moveVal, bool asCopy) {
    return changeAll(asCopy, [&](TRulerData& ruler) { ruler.movePos(moveVal); });
}
