// Layer sets, groups, links and clipping groups: the four relations that
// tie entries of the flat layer list together.
#include <algorithm>
#include <exception>
#include <new>
#include <unordered_map>
#include <vector>

#include "document/LayerMngr.h"
#include "document/layerWalk.h"

// ======================================================================
// Layer sets

int32_t CLayerMngr::InsertLayerSet(int32_t index, TLayerMode mode, const std::string& caption, bool visible) {
    if (index < 0) return failWith(eLayerListFailure::InvalidIndex, -1);
    // Both markers or neither.
    if (!canAddLayers(2)) return failWith(eLayerListFailure::AddFailed, -1);
    // Stays -1 until the begin marker is in the list, so the catch block can tell whether there is
    // an entry to take back out.
    int32_t bpos = -1;
    try {
        // The indexes given here are provisional; renumberIndex sets the final ones once both
        // markers are in the list.
        auto b = std::make_unique<CLayerData>(index, false);
        auto e = std::make_unique<CLayerData>(index + 1, false);
        if (!b->createLayer(wholeSize.x, wholeSize.y, mode, ltSetBegin) ||
            !e->createLayer(wholeSize.x, wholeSize.y, mode, ltSetEnd))
            return failWith(eLayerListFailure::InitFailed, -1);
        b->setDitherState(newDitherSeed(index, 0));
        e->setDitherState(newDitherSeed(index, 1));
        b->FLayerSetPair = e.get();
        e->FLayerSetPair = b.get();
        // The caller's caption goes on the end marker, which stands for the set in the other set
        // methods; the begin marker gets a fixed one.
        b->title = kLayerSetBeginCaption;
        e->title = caption;
        // e is moved into the list below, so this plain pointer is what still reaches the end
        // marker afterwards.
        CLayerData* end = e.get();
        // Both slots first, so the second insertion cannot fail half-way.
        reserveFor(2);
        bpos = insertAt(index, std::move(b));
        insertAt(bpos + 1, std::move(e));
        renumberIndex();
        end->setVisible(visible);
        ++FTotalLayerset;
        // With the begin marker placed at 3 the result is 4: the end marker's index, which is what
        // ExtractLayerSet, DeleteLayerSet and MoveLayerSet expect as set.
        return end->index;
    } catch (const std::exception&) {
        if (chkIndex(bpos) && FItems[size_t(bpos)]->FLayerType == ltSetBegin)
            FItems.erase(FItems.begin() + bpos);
        renumberIndex();
        return failWith(eLayerListFailure::AddFailed, -1);
    }
}

// Hands the set over to the caller, bottom entry first and both markers included; a set spanning 2
// to 5 gives four entries. The result is empty when set is not an end marker or its pair cannot be
// found, and the list is then unchanged.
CLayerMngr::LayerList CLayerMngr::ExtractLayerSet(int32_t set) {
    LayerList out;
    if (!isKind(set, ltSetEnd)) return out;
    const int32_t b = getPairIndex(set);
    if (b < 0 || b > set) return out;
    // Reserving first means no allocation can fail in the loop, when some layers would already
    // have left the list.
    out.reserve(size_t(set - b + 1));
    for (int32_t j = b; j <= set; ++j) out.push_back(std::move(FItems[size_t(j)]));
    // The moved-from slots hold null pointers, so they must go before anything walks the list
    // again.
    FItems.erase(FItems.begin() + b, FItems.begin() + set + 1);
    renumberIndex();
    return out;
}

bool CLayerMngr::DeleteLayerSet(int32_t set) {
    if (!isKind(set, ltSetEnd)) return false;
    const int32_t b = getPairIndex(set);
    if (b < 0 || b > set) return false;
    // From the top, the end marker first.
    for (int32_t j = set; j >= b; --j) FItems[size_t(j)].reset();
    FItems.erase(FItems.begin() + b, FItems.begin() + set + 1);
    renumberIndex();
    return true;
}

// dst is where the near edge of the set lands: its begin marker when it moves down, its end marker
// when it moves up. A dst past the top is cut to the last index, and one within the set itself is
// refused.
bool CLayerMngr::MoveLayerSet(int32_t set, int32_t dst) {
    if (!isKind(set, ltSetEnd) || dst < 0) return false;
    const int32_t b = getPairIndex(set), e = set;
    if (b < 0 || b > e) return false;
    dst = std::min(dst, Count() - 1);
    if (b <= dst && dst <= e) return false;
    // In a list of six, a set at 1 to 3 moved to 5 gives the order 0, 4, 5, 1, 2, 3 and ends at 5;
    // moved to 0 it occupies 0 to 2. The entries passed over keep their order.
    auto first = FItems.begin();
    if (dst < b)
        std::rotate(first + dst, first + b, first + e + 1); // the set starts at dst
    else
        std::rotate(first + b, first + e + 1, first + dst + 1); // the set ends at dst
    renumberIndex();
    return true;
}

void CLayerMngr::ExpandLayerSet(int32_t set) {
    if (!isKind(set, ltSetEnd)) return;
    CLayerData& e = *FItems[size_t(set)];
    e.ChangeExpand();
    // Both markers carry the same expand flag, whichever of them is asked.
    if (e.FLayerSetPair) e.FLayerSetPair->FIsExpand = e.FIsExpand;
}

// Gives the box that encloses the begin marker's view size and the set's contents. Inner sets are
// measured by calling this method again on their begin markers. box stays all zero when begin has
// no matching end.
void CLayerMngr::calcLayersetArea(int32_t begin, sBox& box) const {
    box = {0, 0, 0, 0};
    const int32_t end = setEndOf(begin);
    if (end < 0) return;
    const CLayerData& bl = *FItems[size_t(begin)];
    box = {0, 0, bl.viewSize.x, bl.viewSize.y};
    // Every entry counts, shown or not. Clipped layers cannot paint outside
    // their base, and an inner set's members are in its own area already
    // (visiting them again would cost twice as much per level of nesting).
    struct SArea : SLayerWalkVisitor {
        const CLayerMngr& list;
        sBox& box;
        SArea(const CLayerMngr& l, sBox& b) : list(l), box(b) {}
        bool layer(int32_t j, int32_t) {
            const CLayerData& l = *list.getLayer(j);
            // viewPos is the negated position of the image: a layer with viewPos (10, 20) has its
            // corner at (-10, -20). A raster layer without an image adds nothing.
            if (l.FLayerType == ltRaster && l.imageTC)
                unionBox(box,
                         sBox{-l.viewPos.x, -l.viewPos.y, l.imageTC->imageSize.x, l.imageTC->imageSize.y});
            else if (l.FLayerType == ltText)
                unionBox(box, l.FTextBox);
            return true;
        }
        // An inner set is measured from its begin marker alone, so paired and unpaired markers
        // share one path.
        bool set(int32_t b, int32_t, int32_t) { return unpaired(b); }
        bool unpaired(int32_t b) {
            sBox inner;
            list.calcLayersetArea(b, inner);
            unionBox(box, inner);
            return true;
        }
    } area(*this, box);
    // The walk starts above the set's own begin marker; starting on it would measure this same set
    // again without end.
    walkLayerList(*this, SLayerWalkRules{SLayerWalkRules::ShowAll, SLayerWalkRules::NoSet, true}, begin + 1,
                  end, area);
}

bool CLayerMngr::CanMoveLayerset(int32_t dst, int32_t set) const {
    if (dst < 0 || dst > Count() || !isKind(set, ltSetEnd) || dst == set) return false;
    const int32_t b = getPairIndex(set);
    if (b < 0) return false;
    // Targets from the begin marker to the end marker are refused, as a set cannot move into
    // itself. A set at 2 to 5 accepts 1 or 6 but not 2 or 4.
    return dst < b || dst > set;
}

// Answers whether moving the single entry src to dst leaves the set markers properly nested. It
// plays the move through without touching the list.
bool CLayerMngr::keepsSetsNested(int32_t src, int32_t dst) const {
    if (!chkIndex(src)) return false;
    // Other layers can stand anywhere without disturbing the order of the markers.
    if (!isKind(src, ltSetBegin) && !isKind(src, ltSetEnd)) return true;
    const int32_t pos = clampInt(dst, 0, Count() - 1);
    // The markers in the order the move leaves them, checked as brackets.
    std::vector<const CLayerData*> open;
    // With five entries, src 1 and pos 3 are read in the order 0, 2, 3, 1, 4; src 3 and pos 1 in
    // the order 0, 3, 1, 2, 4. The entries between the two places shift by one to close the gap.
    for (int32_t k = 0; k < Count(); ++k) {
        // The layer standing at k after the move.
        const int32_t i = k == pos    ? src
                          : pos < src ? (k < pos || k > src ? k : k - 1)
                                      : (k < src || k > pos ? k : k + 1);
        const CLayerData* l = getLayer(i);
        if (l->FLayerType == ltSetBegin) {
            open.push_back(l);
        } else if (l->FLayerType == ltSetEnd) {
            // An end marker has to close the set opened last. This catches an end moved below its
            // own begin as well as two sets that would cross.
            if (open.empty() || open.back() != l->FLayerSetPair) return false;
            open.pop_back();
        }
    }
    return open.empty();
}

bool CLayerMngr::CanDropIntoLayerset(int32_t src, int32_t dst) const {
    if (!chkIndex(src) || !chkIndex(dst) || src == dst || !isKind(src, ltSetEnd)) return false;
    if (!isKind(dst, ltSetEnd)) return true;
    const int32_t b = getPairIndex(dst);
    if (b < 0) return false;
    // A set that already lies inside dst is refused: with dst spanning 2 to 8, a src of 5 fails
    // while 1 or 9 passes.
    return src < b || src > dst;
}

// ======================================================================
// Groups

bool CLayerMngr::initGroupAry(bool refresh) {
    // A copy made before the list changed size would be read out of step
    // with the list (and past its end).
    if (refresh || groupAry.size() != FItems.size()) {
        try {
            groupAry.resize(FItems.size());
        } catch (const std::bad_alloc&) {
            // An emptied copy cannot be mistaken for a current one, since its size no longer
            // matches the list.
            groupAry.clear();
            return false;
        }
        for (size_t i = 0; i < FItems.size(); ++i) groupAry[i] = uint8_t(FItems[i]->groupLevel);
        return true;
    }
    // Equal sizes are taken as proof that the copy is current. A reorder or a level changed on the
    // layers alone goes unnoticed here, so callers ask for a refresh after one.
    return !groupAry.empty();
}

bool CLayerMngr::groupAryReady(bool refresh) {
    return initGroupAry(refresh) && groupAry.size() == FItems.size();
}

int32_t CLayerMngr::getMaxGroupLevel() {
    if (!groupAryReady(true)) return -1;
    int32_t best = 0;
    for (const uint8_t v : groupAry) best = std::max<int32_t>(best, v);
    return best;
}

// A group is not stored as such: its members are the unbroken run directly above the head with a
// higher level. For levels 0, 1, 2, 1, 0 entry 0 has three members and entry 1 has one. groupAry
// must be current.
int32_t CLayerMngr::countGroupMemberAry(int32_t i) const {
    const uint8_t lv = groupLevelAt(i);
    int32_t n = 0;
    for (int32_t j = i + 1; j < Count() && groupLevelAt(j) > lv; ++j) ++n;
    return n;
}

int32_t CLayerMngr::countGroupMember(int32_t i, bool refresh) {
    if (!chkIndex(i) || !groupAryReady(refresh)) return -1;
    return countGroupMemberAry(i);
}

// The head is the nearest entry below i with a lower level. For levels 0, 1, 2, 1 and i = 3 the
// head is 0, and maxLevel receives 2, the highest level met on the way.
int32_t CLayerMngr::findGroupParentAry(int32_t i, int32_t* maxLevel) const {
    const uint8_t lv = groupLevelAt(i);
    int32_t best = lv;
    for (int32_t j = i - 1; j >= 0; --j) {
        const uint8_t v = groupLevelAt(j);
        if (v < lv) {
            if (maxLevel) *maxLevel = best;
            return j;
        }
        best = std::max<int32_t>(best, v);
    }
    if (maxLevel) *maxLevel = lv;
    return -1;
}

int32_t CLayerMngr::findGroupParent(int32_t i, int32_t* maxLevel, bool refresh) {
    if (!chkIndex(i) || !groupAryReady(refresh)) return -1;
    return findGroupParentAry(i, maxLevel);
}

// Hidden heads are passed over, so the result may be several levels further out than the direct
// head.
int32_t CLayerMngr::findGroupVisibleParent(int32_t i, bool refresh) {
    if (!chkIndex(i) || !groupAryReady(refresh)) return -1;
    // Each head has a lower level than the last, so the chain ends.
    for (int32_t h = findGroupParentAry(i, nullptr); h >= 0; h = findGroupParentAry(h, nullptr))
        if (FItems[size_t(h)]->FVisible) return h;
    return -1;
}

// True when the heads of i are visible all the way out to one at level 0. The visibility of i
// itself is not looked at, and an entry without a head gives false.
bool CLayerMngr::isTopParentVis(int32_t i, bool refresh) {
    if (i < 1 || !chkIndex(i) || !groupAryReady(refresh)) return false;
    for (int32_t h = findGroupParentAry(i, nullptr); h >= 0; h = findGroupParentAry(h, nullptr)) {
        if (!FItems[size_t(h)]->FVisible) return false;
        if (groupLevelAt(h) == 0) return true;
    }
    return false;
}

bool CLayerMngr::canGroupIn(int32_t i, bool refresh) {
    if (i < 1 || i > Count() - 1 || !groupAryReady(refresh)) return false;
    // One entry at the limit anywhere in the list blocks grouping in for the whole list, not just
    // for its own group.
    for (const uint8_t v : groupAry)
        if (v >= LAYER_GROUP_IN_LIMIT) return false;
    // The entry below must be at least as deep, so that after the step i is at most one level
    // above it. Levels 0, 0 may become 0, 1, but levels 0, 1 may not become 0, 2.
    return groupLevelAt(i - 1) >= groupLevelAt(i);
}

bool CLayerMngr::canGroupOut(int32_t i, bool refresh) {
    if (i < 1 || i > Count() - 1) return false;
    if (refresh) initGroupAry(true);
    // This reads the layer's own level, not the copy; the refresh only brings groupAry up to date
    // for the caller.
    return FItems[size_t(i)]->groupLevel > 0;
}

// levels is indexed by list position, not from first, so a whole-list copy such as groupAry is
// passed as it is. The range is cut to the end of the list and of levels, and a negative n changes
// nothing.
bool CLayerMngr::changeGroupLevel(std::span<const uint8_t> levels, int32_t first, int32_t n) {
    if (levels.empty() || !chkIndex(first)) return false;
    const int32_t last = std::min({first + std::max(n, 0), Count(), int32_t(levels.size())});
    for (int32_t j = first; j < last; ++j) FItems[size_t(j)]->setGroupLevel(levels[size_t(j)]);
    return true;
}

bool CLayerMngr::doGroup(int32_t i, bool in, bool refresh) {
    if (!chkIndex(i) || !groupAryReady(refresh)) return false;
    if (in ? !canGroupIn(i, false) : !canGroupOut(i, true)) return false;
    // A head takes its members along, so the shape inside the group is kept. Grouping in entry 1
    // of levels 0, 0, 1, 2 shifts three entries and gives 0, 1, 2, 3.
    const int32_t n = countGroupMemberAry(i) + 1;
    if (n <= 0) return false;
    for (int32_t j = i; j < i + n; ++j) groupAry[size_t(j)] = uint8_t(groupAry[size_t(j)] + (in ? 1 : -1));
    return changeGroupLevel(groupAry, i, n);
}

int32_t CLayerMngr::modifyGroup(int32_t first, int32_t n, int32_t delta, bool refresh) {
    if (!chkIndex(first) || n <= 0 || !groupAryReady(refresh)) return 0;
    // The range is cut at the end of the list, and the cut count is returned: in a list of ten,
    // first 8 with n 5 changes two entries.
    n = std::min(n, Count() - first);
    for (int32_t j = first; j < first + n; ++j) groupAry[size_t(j)] = uint8_t(groupAry[size_t(j)] + delta);
    changeGroupLevel(groupAry, first, n);
    return n;
}

// n must be exactly the head plus its members, so a group cannot be torn apart. dst is a gap in
// the list before the move; the gaps at src, inside the block and directly above it are refused.
bool CLayerMngr::canMoveLayers(int32_t dst, int32_t src, int32_t n, bool refresh) {
    if (!chkIndex(src) || dst < 0 || dst > Count() || !groupAryReady(refresh)) return false;
    if (n != countGroupMemberAry(src) + 1) return false;
    return dst < src || dst > src + n;
}

int32_t CLayerMngr::moveLayers(int32_t dst, int32_t src, int32_t n) {
    if (!canMoveLayers(dst, src, n, true)) return -1;
    try {
        // The block takes the level of the entry below the gap, or one more if that entry is a
        // head, as the block then lands among its members. For levels 0, 1, 1, 0, moving entry 3
        // to gap 1 gives it level 1. This is worked out before the rotation, while groupAry still
        // matches the list order.
        int32_t newLevel = 0;
        if (dst > 0) newLevel = groupLevelAt(dst - 1) + (countGroupMemberAry(dst - 1) > 0 ? 1 : 0);
        const int32_t delta = newLevel - groupLevelAt(src);
        // The same difference goes to the whole block, so its inner levels keep their distance
        // from the head.
        for (int32_t j = src; j < src + n; ++j) FItems[size_t(j)]->addGroupLevel(delta);
        auto first = FItems.begin();
        int32_t result;
        if (src < dst) {
            std::rotate(first + src, first + src + n, first + dst);
            // Taking the block out lowers the gap by n: two entries moved from 1 to gap 5 start at
            // 3.
            result = dst - n;
        } else {
            std::rotate(first + dst, first + src, first + src + n);
            result = dst;
        }
        renumberIndex();
        return result;
    } catch (const std::exception&) {
        return failWith(eLayerListFailure::MoveFailed, -1);
    }
}

bool CLayerMngr::canBindBelow(int32_t i) {
    if (i < 1 || i > Count() - 1) return false;
    const CLayerData& a = *FItems[size_t(i)];
    const CLayerData& b = *FItems[size_t(i - 1)];
    const auto drawn = [](const CLayerData& l) { return l.FLayerType == ltRaster || l.FLayerType == ltText; };
    if (!drawn(a) || !drawn(b)) return false;
    // An entry that is itself the head of a group cannot be bound.
    if (countGroupMember(i, true) != 0) return false;
    // The entry below is either a neighbour at the same level or one level further out.
    return b.groupLevel == a.groupLevel || b.groupLevel == a.groupLevel - 1;
}

// ======================================================================
// Links

bool CLayerMngr::setLinkIndex(int32_t i, int32_t v) {
    CLayerData* l = getLayer(i);
    if (!l || v < 0) return false;
    l->setLinkIndex(v);
    return true;
}

int32_t CLayerMngr::getFreeLinkIndex() const {
    std::vector<int32_t> used;
    used.reserve(FItems.size());
    for (const auto& l : FItems)
        if (l->linkIndex > 0) used.push_back(l->linkIndex);
    return smallestUnused(std::move(used));
}

int32_t CLayerMngr::countLinkLayers(int32_t i) const {
    const CLayerData* l = getLayer(i);
    // Zero means unlinked; without this test the unlinked layers would count as partners of each
    // other.
    if (!l || l->linkIndex == 0) return 0;
    int32_t n = 0;
    for (size_t j = 0; j < FItems.size(); ++j)
        if (int32_t(j) != i && FItems[j]->linkIndex == l->linkIndex) ++n;
    return n;
}

bool CLayerMngr::isLinked(int32_t a, int32_t b) const {
    if (!chkIndex(a) || !chkIndex(b) || a == b || !isLinked(a)) return false;
    return FItems[size_t(a)]->linkIndex == FItems[size_t(b)]->linkIndex;
}

bool CLayerMngr::linkLayer(int32_t a, int32_t b) {
    if (!chkIndex(a) || !chkIndex(b) || a == b) return false;
    // An unlinked a first gets a number of its own, which b then takes over, dropping any number
    // it had. The order matters, as b copies what a holds by then.
    if (!isLinked(a)) FItems[size_t(a)]->setLinkIndex(getFreeLinkIndex());
    FItems[size_t(b)]->setLinkIndex(FItems[size_t(a)]->linkIndex);
    return true;
}

bool CLayerMngr::unlinkLayer(int32_t a, int32_t b) {
    if (!isLinked(a, b)) return false;
    FItems[size_t(b)]->unlink();
    // A link needs two holders. This count has to come after b is unlinked, or b would still be
    // counted as a's partner.
    if (countLinkLayers(a) == 0) FItems[size_t(a)]->unlink();
    return true;
}

bool CLayerMngr::makeAllLinkBackup(std::vector<int32_t>& buffer) const {
    buffer.clear();
    try {
        buffer.reserve(FItems.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (const auto& l : FItems) buffer.push_back(l->linkIndex);
    return true;
}

// Records the link numbers that linking b to a concerns, before the change. If a is b's one
// partner it is recorded in the loop, and as it is linked the last test does not record it twice.
std::vector<SLinkBackup> CLayerMngr::makeLinkBackup(int32_t a, int32_t b) const {
    std::vector<SLinkBackup> out;
    if (!chkIndex(a) || !chkIndex(b)) return out;
    const auto record = [&](int32_t i) {
        out.push_back({int16_t(i), int16_t(FItems[size_t(i)]->linkIndex)});
    };
    record(b);
    // A partner left alone by b's leaving loses its link too.
    if (countLinkLayers(b) == 1) {
        const int32_t v = FItems[size_t(b)]->linkIndex;
        for (int32_t j = 0; j < Count(); ++j)
            if (j != b && FItems[size_t(j)]->linkIndex == v) {
                record(j);
                break;
            }
    }
    if (!isLinked(a)) record(a);
    return out;
}

std::vector<SLinkBackup> CLayerMngr::makeUnlinkBackup(int32_t a, int32_t b) const {
    std::vector<SLinkBackup> out;
    if (!chkIndex(a) || !chkIndex(b)) return out;
    out.push_back({int16_t(b), int16_t(FItems[size_t(b)]->linkIndex)});
    // With one partner left, a loses its number too when b is unlinked, so its number is kept as
    // well.
    if (countLinkLayers(a) == 1) out.push_back({int16_t(a), int16_t(FItems[size_t(a)]->linkIndex)});
    return out;
}

void CLayerMngr::renumberLinkIndex(std::span<CLayerData* const> layers) const {
    // The old numbers are read before any is rewritten, so a new number can
    // never be mistaken for an old one still waiting.
    std::vector<int32_t> old(layers.size(), 0);
    std::unordered_map<int32_t, int32_t> uses;
    for (size_t i = 0; i < layers.size(); ++i) {
        old[i] = layers[i] ? layers[i]->linkIndex : 0;
        if (old[i] != 0) ++uses[old[i]];
    }
    std::unordered_map<int32_t, int32_t> renamed;
    int32_t next = getFreeLinkIndex();
    for (size_t k = layers.size(); k-- > 0;) {
        CLayerData* l = layers[k];
        if (!l || old[k] == 0) continue;
        // A number held once among these layers has no partner here and becomes 0. Old numbers 4,
        // 4, 7 leave the first two sharing one new number and the third unlinked.
        if (uses[old[k]] < 2) {
            l->setLinkIndex(0);
            continue;
        }
        auto it = renamed.find(old[k]);
        if (it == renamed.end()) it = renamed.emplace(old[k], next++).first;
        l->setLinkIndex(it->second);
    }
}

bool CLayerMngr::canMoveTogether(int32_t a, int32_t b) const {
    if (!chkIndex(a) || !chkIndex(b)) return false;
    const CLayerData& la = *FItems[size_t(a)];
    const CLayerData& lb = *FItems[size_t(b)];
    if (la.FLayerType == ltSetBegin || lb.FLayerType == ltSetBegin || lb.FLayerType == ltSetEnd) return false;
    // A layer goes with itself, except an end marker, which stands for its set.
    if (a == b) return la.FLayerType != ltSetEnd;
    if (la.FLayerType != ltSetEnd && la.linkIndex == 0) return false;
    if (isLinked(a, b)) return true;
    // Dragging a set takes along what lies strictly between its markers, linked or not.
    if (la.FLayerType == ltSetEnd) {
        const int32_t begin = getPairIndex(a);
        if (begin >= 0 && begin < b && b < a) return true;
    }
    // b also follows when a set around it is linked to a. linked holds just the latest answer, so
    // the walk has to end at the first hit.
    bool linked = false;
    forEachEnclosingSet(b, [&](int32_t e) {
        linked = isLinked(a, e);
        return !linked;
    });
    return linked;
}

// ======================================================================
// Clipping groups

int32_t CLayerMngr::countClipMember(int32_t base) const {
    // Counts entries, not layers: above base 0, a clipped raster at 1 and a clipped set at 2 to 4
    // give four, both markers included. A clipped or pass-through base has no members.
    const CLayerData* bl = getLayer(base);
    if (!bl || base == Count() - 1 || bl->FClipped || bl->FLayerMode == LM_PASSTHROUGH) return 0;
    int32_t j = base + 1;
    // The members of a set stand above its end marker, so a begin marker given as base is first
    // skipped to there.
    if (bl->FLayerType == ltSetBegin) {
        const int32_t e = setEndOf(base);
        if (e < 0) return 0;
        j = e + 1;
    }
    int32_t n = 0;
    while (j < Count()) {
        const CLayerData& l = *FItems[size_t(j)];
        // An end marker here closes the set around the base, and clipping does not reach beyond
        // it.
        if (l.FLayerType == ltSetEnd || !l.FClipped || l.FLayerMode == LM_PASSTHROUGH) break;
        if (l.FLayerType == ltSetBegin) {
            const int32_t e = setEndOf(j);
            if (e < 0) break;
            n += e - j + 1;
            j = e + 1;
        } else {
            ++n;
            ++j;
        }
    }
    return n;
}

// Walks down over clipped entries to the one they are clipped to, stepping over a clipped set as a
// whole. An unclipped i is its own base. Reaching a begin marker ends the walk there, so callers
// must expect one as the result.
int32_t CLayerMngr::getClipParent(int32_t i) const {
    if (i < 1 || !chkIndex(i)) return i;
    int32_t j = i;
    while (j > 0) {
        const CLayerData& l = *FItems[size_t(j)];
        if (!l.FClipped || l.FLayerType == ltSetBegin) break;
        if (l.FLayerType == ltSetEnd) {
            if (l.FLayerMode == LM_PASSTHROUGH) break;
            const int32_t b = getPairIndex(j);
            if (b < 0 || b >= j) break;
            j = b - 1;
        } else {
            --j;
        }
    }
    return std::max(j, 0);
}

bool CLayerMngr::isClippedLayer(int32_t i) const {
    const CLayerData* l = getLayer(i);
    return l && l->FClipped;
}

bool CLayerMngr::isClippingOfUpperLayer(int32_t i) const {
    if (i < 0) return false;
    const CLayerData* up = getLayer(i + 1);
    // An end marker directly above means that i is the topmost entry of its set, not that
    // something is clipped to it.
    return up && up->FClipped && up->FLayerType != ltSetEnd && up->FLayerMode != LM_PASSTHROUGH;
}

bool CLayerMngr::isClippingGroup(int32_t i) const {
    if (!chkIndex(i)) return false;
    const int32_t b = getClipParent(i);
    const CLayerData* bl = getLayer(b);
    // The walk in getClipParent may end on a begin marker or a pass-through set, and neither
    // counts as a base here.
    if (!bl || bl->FClipped || bl->FLayerType == ltSetBegin || bl->FLayerMode == LM_PASSTHROUGH) return false;
    return isClippingOfUpperLayer(b);
}

// Both markers must agree: countClipMember comes from below and reads the begin marker, while
// getClipParent comes from above and reads the end marker.
void CLayerMngr::setClippedPair(CLayerData& l, bool v) {
    l.FClipped = v;
    if (l.FLayerSetPair) l.FLayerSetPair->FClipped = v;
}

bool CLayerMngr::releaseClipGroup(int32_t i) {
    if (!chkIndex(i)) return false;
    const int32_t b = getClipParent(i);
    // Counted before any flag is cleared, because the count itself depends on FClipped.
    const int32_t n = countClipMember(b);
    // A begin marker as base has its members above its end marker.
    int32_t j = isKind(b, ltSetBegin) ? setEndOf(b) + 1 : b + 1;
    const int32_t last = j + n;
    while (j < last && j < Count()) {
        CLayerData& l = *FItems[size_t(j)];
        setClippedPair(l, false);
        // A clipped set is released through its markers and then skipped, so clipping among its
        // own members stays as it was.
        const int32_t e = l.FLayerType == ltSetBegin ? setEndOf(j) : -1;
        j = e > j ? e + 1 : j + 1;
    }
    return true;
}
