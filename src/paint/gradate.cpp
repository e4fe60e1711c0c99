/*
 * Keeps the colour stops of a gradient and turns image points into colours. A stop group holds
 * records with widths; refresh derives from them the start (left) and length (rate) of each span
 * on a scale from 0 to 65536, and getColor mixes the two stops around a position. CGradation maps
 * a point through its geometry, repetition and mirroring to such a position and asks the group for
 * the colour. The drawing functions do this per pixel. After widths or records change, refresh has
 * to run before colours are fetched, since lookups use the derived values.
 */
#include "paint/gradate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "image/colorSpace.h"
#include "image/pixelOps.h"

namespace {

// Gradient ids are handed out process-wide, starting at 1.
std::atomic<int32_t> g_nextGradId{1};

// fetch_add returns the value before the addition, so the first id is 1, and threads that ask at
// the same time get different ids.
int32_t nextGradId() {
    return g_nextGradId.fetch_add(1);
}

constexpr double kTwoPi = 6.283185307179586;

// round(a / b * 65536) of two 16.16 values; 0 for b = 0.
int32_t fixDivChecked(int64_t a, int64_t b) {
    if (b == 0) return 0;
    return static_cast<int32_t>(Round(double(a) / double(b) * 65536.0));
}

// The two colours mixed per byte: a + floor((b - a) * t / 65536).
uint32_t mixColor(uint32_t a, uint32_t b, int64_t t) {
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        const int64_t ca = (a >> sh) & 0xFF, cb = (b >> sh) & 0xFF;
        const int64_t v = ca + (((cb - ca) * t) >> 16);
        out |= (uint32_t(v) & 0xFFu) << sh;
    }
    return out;
}

// A 16.16 position from a fraction: at most 0 and at least 65536 stand for
// the ends, so anything beyond them (and a NaN) is held there.
int32_t fractionToPos(double t) {
    const double v = t * 65536.0;
    if (!(v > 0.0)) return 0;
    if (v >= 65536.0) return 65536;
    return static_cast<int32_t>(Round(v));
}

} // namespace

void initGradAttr(SGradAttr& attr) {
    attr = SGradAttr{};
}

// enable and used stay 0, so the record does not count as a stop. The top byte of col holds the
// colour kind, here crkOwn; opacity lives apart in opaque.
sCRSlot emptyCRSlot(int32_t index) {
    sCRSlot s{};
    s.union_ = 1;
    s.opaque = 255;
    s.id = index;
    s.col = uint32_t(crkOwn) << 24;
    return s;
}

// ======================================================================
// CColorSlotGroup

CColorSlotGroup::CColorSlotGroup(int32_t count) {
    reset(count);
}

// Leaves no record in use: slotMaxIdx is the highest used index, while slotList also holds spare
// empty records behind it. A count of 0 or less keeps the earlier growth step; a count of 2 sets
// the step to 4 and makes 4 spare records.
void CColorSlotGroup::reset(int32_t count) {
    if (count > 0) growNum = std::max(count, 4);
    slotMaxIdx = topIdx = endIdx = -1;
    widthSum = enbNum = 0;
    name = "untitled";
    slotList.clear();
    ensureRecords(std::min(growNum, CRSLOT_MAX_RECORDS));
}

// Grows in whole steps: with 4 records, a step of 4 and n = 6, one step is added and want is 8.
// The limit cuts the last step short but never below n, which was tested first. Growth may move
// the records, so pointers obtained earlier from getSlot or getSlotImage no longer hold.
bool CColorSlotGroup::ensureRecords(int32_t n) {
    if (n > CRSLOT_MAX_RECORDS) return false;
    const int32_t have = int32_t(slotList.size());
    if (n <= have) return true;
    const int32_t step = std::max(growNum, 1);
    const int32_t steps = (n - have + step - 1) / step;
    const int32_t want = std::min<int64_t>(int64_t(have) + int64_t(steps) * step, CRSLOT_MAX_RECORDS);
    try {
        // Reserving first means that a failed allocation leaves the list as it was.
        slotList.reserve(size_t(want));
        for (int32_t i = have; i < want; ++i) slotList.push_back(emptyCRSlot(i));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Hands out a pointer into the group's own storage, covering the records in use and not the spare
// ones. It lasts until the list grows or is reset.
bool CColorSlotGroup::getSlotImage(const sCRSlot*& addr, uint32_t& size) const {
    if (slotMaxIdx < 0) {
        addr = nullptr;
        size = 0;
        return false;
    }
    addr = slotList.data();
    size = uint32_t(slotMaxIdx + 1) * uint32_t(sizeof(sCRSlot));
    return true;
}

// Stores the record without deriving anything; the caller runs refresh after the last one. An
// index beyond slotMaxIdx + 1 leaves empty records in between, and the group is then not packed.
bool CColorSlotGroup::setColor(int32_t index, const sCRSlot& rec) {
    if (index < 0 || !ensureRecords(index + 1)) return false;
    slotList[size_t(index)] = rec;
    slotMaxIdx = std::max(slotMaxIdx, index);
    return true;
}

// The top byte of colour is taken as the colour kind, not as alpha, which is why opacity is a
// separate argument.
bool CColorSlotGroup::setColor(int32_t index, uint32_t colour, uint8_t opacity, int32_t width) {
    sCRSlot s = emptyCRSlot(index);
    s.enable = 1;
    s.used = 1;
    s.col = colour;
    s.opaque = opacity;
    s.width = width;
    return setColor(index, s);
}

// Replaces the colour of stops that follow the foreground or background and keeps their kind, so a
// later call can change them again. Stops of another kind and all opacities stay as they are.
// Needs at least two records.
bool CColorSlotGroup::setColors(uint32_t fg, uint32_t bg) {
    if (slotMaxIdx < 1) return false;
    for (int32_t i = 0; i <= slotMaxIdx; ++i) {
        sCRSlot& s = slotList[size_t(i)];
        const uint32_t kind = s.col >> 24;
        if (kind == crkForeground) s.col = (fg & 0x00FFFFFFu) | (kind << 24);
        if (kind == crkBackground) s.col = (bg & 0x00FFFFFFu) | (kind << 24);
    }
    return refresh();
}

// The limit is slotMaxIdx, not the size of the list, so spare records are not given out.
sCRSlot* CColorSlotGroup::getSlot(int32_t index) {
    return index >= 0 && index <= slotMaxIdx ? &slotList[size_t(index)] : nullptr;
}

const sCRSlot* CColorSlotGroup::getSlot(int32_t index) const {
    return index >= 0 && index <= slotMaxIdx ? &slotList[size_t(index)] : nullptr;
}

// Skips records that are not stops. The last index in use gives -1, which ends the loops that walk
// from topIdx.
int32_t CColorSlotGroup::findNext(int32_t index) const {
    if (index < 0 || index >= slotMaxIdx) return -1;
    for (int32_t i = index + 1; i <= slotMaxIdx; ++i)
        if (isStop(i)) return i;
    return -1;
}

int32_t CColorSlotGroup::findPrev(int32_t index) const {
    if (index <= 0 || index > slotMaxIdx) return -1;
    for (int32_t i = index - 1; i >= 0; --i)
        if (isStop(i)) return i;
    return -1;
}

void CColorSlotGroup::recomputeEnds() {
    topIdx = endIdx = -1;
    for (int32_t i = 0; i <= slotMaxIdx; ++i)
        if (isStop(i)) {
            if (topIdx < 0) topIdx = i;
            endIdx = i;
        }
}

// Derives left and rate from the widths. Widths 1 and 3 before the last stop make a sum of 4, so
// the rates are 16384 and 49152 and the lefts 0, 16384 and 65536. The last stop's own width does
// not count, as no span follows it. On failure enbNum stays 0, and isRefreshed then says no.
bool CColorSlotGroup::refresh() {
    enbNum = 0;
    widthSum = 0;
    recomputeEnds();
    if (topIdx < 0 || endIdx < 0) return false;
    if (topIdx == endIdx) {
        enbNum = 1;
        widthSum = 65536;
        slotList[0].left = 0;
        slotList[0].rate = 65536;
        return true;
    }
    // Widths come from files and events: the sum is kept in 64 bits, and a
    // sum beyond 32 bits is refused like one that is not positive.
    int64_t sum = 0;
    int32_t n = 0;
    for (int32_t i = topIdx; i >= 0 && i < endIdx; i = findNext(i)) {
        sum += slotList[size_t(i)].width;
        ++n;
    }
    // The loop counts spans; the last stop is added here.
    ++n;
    if (sum <= 0 || sum > INT32_MAX) return false;
    widthSum = int32_t(sum);
    enbNum = n;
    int64_t total = 0;
    for (int32_t i = topIdx; i >= 0 && i < endIdx; i = findNext(i)) {
        sCRSlot& s = slotList[size_t(i)];
        s.left = int32_t(total);
        s.rate = int32_t(Round(double(int64_t(s.width) * 65536) / double(sum)));
        // Adding up the rounded rates, not the exact shares, makes each span begin just where the
        // one before it ends.
        total += s.rate;
    }
    slotList[size_t(endIdx)].left = 65536;
    slotList[size_t(endIdx)].rate = 0;
    return true;
}

// Tells that a refresh has succeeded, not that nothing changed since: setWidth and setColor leave
// enbNum alone.
bool CColorSlotGroup::isRefreshed() const {
    return enbNum >= 1 && topIdx >= 0 && topIdx <= slotMaxIdx && endIdx >= 0 && endIdx <= slotMaxIdx;
}

// getColor steps from record i to i + 1, which gives the right neighbour only when no empty record
// lies between the stops.
bool CColorSlotGroup::isPacked() const {
    if (!isRefreshed()) return false;
    for (int32_t i = 0; i <= slotMaxIdx; ++i)
        if (!isStop(i)) return false;
    return true;
}

// Builds a new group of the stops alone, moved together without gaps; each record keeps the id it
// had. The caller owns the result. Null means no memory, no stops, or widths that refresh refuses.
CColorSlotGroup* CColorSlotGroup::makePacked() const {
    try {
        auto* g = new CColorSlotGroup(growNum);
        g->name = name;
        int32_t k = 0;
        for (int32_t i = 0; i <= slotMaxIdx; ++i)
            if (isStop(i) && !g->setColor(k++, slotList[size_t(i)])) {
                delete g;
                return nullptr;
            }
        if (!g->refresh()) {
            delete g;
            return nullptr;
        }
        return g;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Compares the records byte by byte, so a different id or left counts as a difference just like a
// colour. The names are not compared.
bool CColorSlotGroup::compare(const CColorSlotGroup& other) const {
    if (!isRefreshed() || !other.isRefreshed() || slotMaxIdx != other.slotMaxIdx) return false;
    return std::memcmp(slotList.data(), other.slotList.data(), size_t(slotMaxIdx + 1) * sizeof(sCRSlot)) == 0;
}

// Expects a packed, refreshed group. With lefts 0, 16384 and 65536, position 32768 passes over the
// first span and lies 16384 into the second, whose rate is 49152: t becomes 21845, a third of the
// way to the last colour. A position on a border belongs to the earlier span and gives its second
// colour unmixed.
uint32_t CColorSlotGroup::getColor(int32_t pos) const {
    if (slotMaxIdx < 0) return 0;
    if (enbNum < 2 || pos <= 0) return slotColor(slotList[0]);
    const int32_t last = std::clamp(endIdx, 0, slotMaxIdx);
    if (pos >= 65536) return slotColor(slotList[size_t(last)]);
    // Both limits keep i + 1 inside the records in use.
    const int32_t spans = std::min(enbNum - 1, slotMaxIdx);
    for (int32_t i = 0; i < spans; ++i) {
        const sCRSlot& s = slotList[size_t(i)];
        if (int64_t(s.left) + s.rate < pos) continue;
        // A span of no length can only match through widths that a file
        // made negative; it ends at its second colour.
        if (s.rate == 0) return slotColor(slotList[size_t(i) + 1]);
        const int64_t t = Round(double((int64_t(pos) - s.left) * 65536) / double(s.rate));
        return mixColor(slotColor(s), slotColor(slotList[size_t(i) + 1]), t);
    }
    // Rates are rounded one by one: seven equal widths give 9362 each, 65534 together, so position
    // 65535 lies in no span and takes the last colour.
    return slotColor(slotList[size_t(last)]);
}

// Refuses a source that is not packed. Room is made before the first change, so a destination that
// cannot grow keeps its name and stops.
bool CColorSlotGroup::CopyAll(CColorSlotGroup* dst) const {
    if (dst == nullptr || !isPacked()) return false;
    if (dst == this) return true;
    // The destination ends up holding exactly these records: stops it had
    // beyond them would otherwise survive the copy and be rendered.
    if (!dst->ensureRecords(slotMaxIdx + 1)) return false;
    dst->name = name;
    for (int32_t i = 0; i < int32_t(dst->slotList.size()); ++i)
        dst->slotList[size_t(i)] = i <= slotMaxIdx ? slotList[size_t(i)] : emptyCRSlot(i);
    dst->slotMaxIdx = slotMaxIdx;
    return dst->refresh();
}

// Without stops topIdx and endIdx are both -1, and an index of -1 would pass the first two tests;
// the third keeps it from reaching the list. The other accessors below test the same way.
int32_t CColorSlotGroup::getWidth(int32_t index) const {
    return index >= topIdx && index <= endIdx && index >= 0 ? slotList[size_t(index)].width : 0;
}

int32_t CColorSlotGroup::getLeft(int32_t index) const {
    return index >= topIdx && index <= endIdx && index >= 0 ? slotList[size_t(index)].left : 0;
}

// Changes the width alone; left and rate keep their old values until refresh runs.
void CColorSlotGroup::setWidth(int32_t index, int32_t w) {
    if (index >= topIdx && index <= endIdx && index >= 0) slotList[size_t(index)].width = w;
}

void CColorSlotGroup::setLeft(int32_t index, int32_t l) {
    if (index >= topIdx && index <= endIdx && index >= 0) slotList[size_t(index)].left = l;
}

// The top byte of the result is the colour kind, not alpha, so it does not suit setSlotColor with
// useAlpha.
uint32_t CColorSlotGroup::getSlotColor(int32_t index) const {
    return index >= topIdx && index <= endIdx && index >= 0 ? slotList[size_t(index)].col : 0;
}

// Makes the stop an own colour, which setColors then leaves alone. With useAlpha, 0x80102030 gives
// colour 0x102030 and opacity 128; without it the opacity is 255.
void CColorSlotGroup::setSlotColor(int32_t index, uint32_t colour, bool useAlpha) {
    if (index < topIdx || index > endIdx || index < 0) return;
    sCRSlot& s = slotList[size_t(index)];
    s.col = (colour & 0x00FFFFFFu) | (uint32_t(crkOwn) << 24);
    s.opaque = useAlpha ? uint8_t(colour >> 24) : 255;
}

// Moves a stop that has neighbours on both sides; for the two ends it does nothing. The widths
// around it are taken from the lefts: between neighbours at 0 and 65536, pos 16384 gives widths
// 16384 and 49152.
void CColorSlotGroup::changeLeft(int32_t index, int32_t pos) {
    const int32_t prev = findPrev(index), next = findNext(index);
    if (prev < 0 || next < 0 || !isStop(index)) return;
    sCRSlot& s = slotList[size_t(index)];
    sCRSlot& p = slotList[size_t(prev)];
    const int64_t w = int64_t(s.width) + p.width;
    s.left = pos;
    p.width = s.left - p.left;
    s.width = slotList[size_t(next)].left - s.left;
    if (int64_t(s.width) + p.width != w) refresh();
}

bool CColorSlotGroup::InsertSlot(int32_t index, int32_t pos, bool useAlpha, uint32_t colour) {
    if (topIdx < 0 || index < topIdx || index > endIdx) return false;
    if (!ensureRecords(slotMaxIdx + 2)) return false;
    // Runs from the back, so that no record is overwritten before it has been moved up.
    for (int32_t i = slotMaxIdx + 1; i > index; --i) slotList[size_t(i)] = slotList[size_t(i) - 1];
    ++slotMaxIdx;
    sCRSlot s = emptyCRSlot(index);
    s.enable = s.used = 1;
    s.col = colour;
    s.opaque = 255;
    slotList[size_t(index)] = s;
    recomputeEnds();
    // Overrides the colour and opacity set above: the kind becomes own, and the top byte of colour
    // serves as opacity only with useAlpha.
    setSlotColor(index, colour, useAlpha);
    changeLeft(index, pos);
    refresh();
    return true;
}

// The first and last stops cannot be deleted, so records on both sides exist.
bool CColorSlotGroup::DeleteSlot(int32_t index) {
    if (topIdx < 0 || index <= topIdx || index >= endIdx) return false;
    // Taken before the records move. The stop before the deleted one gets the whole gap: with
    // lefts 0, 16384 and 65536, deleting index 1 gives it width 65536.
    const int32_t w = slotList[size_t(index) + 1].left - slotList[size_t(index) - 1].left;
    for (int32_t i = index; i < slotMaxIdx; ++i) slotList[size_t(i)] = slotList[size_t(i) + 1];
    slotList[size_t(slotMaxIdx)] = emptyCRSlot(index);
    --slotMaxIdx;
    recomputeEnds();
    slotList[size_t(index) - 1].width = w;
    refresh();
    return true;
}

// Gives the first stop at or after pos. Relies on lefts that rise with the index; a pos behind
// them all gives the last stop, and a group without stops gives -1.
int32_t CColorSlotGroup::getNextIdx_Pos(int32_t pos) const {
    for (int32_t i = topIdx; i >= 0; i = findNext(i))
        if (slotList[size_t(i)].left >= pos) return i;
    return endIdx;
}

// A stop exactly at pos does not count as previous: with lefts 0, 16384 and 65536, pos 16384 gives
// index 0 and pos 20000 gives index 1.
int32_t CColorSlotGroup::getPrevIdx_Pos(int32_t pos) const {
    for (int32_t i = topIdx; i >= 0; i = findNext(i))
        if (slotList[size_t(i)].left >= pos) return std::max(i - 1, 0);
    return topIdx;
}

// Weighs the stop before pos against the one after it, and a tie goes to the later one. A stop
// exactly at pos is found as the later one, at distance 0.
int32_t CColorSlotGroup::getNearIdx_Pos(int32_t pos) const {
    const int32_t q = getPrevIdx_Pos(pos);
    const int32_t n = findNext(q);
    if (n < 0 || q < 0) return q;
    const int64_t dq = int64_t(pos) - slotList[size_t(q)].left;
    const int64_t dn = int64_t(slotList[size_t(n)].left) - pos;
    return dq >= dn ? n : q;
}

bool CColorSlotGroup::getIdxRange(int32_t low, int32_t high, int32_t& a, int32_t& b) const {
    // The bounds start crossed over, so with two or more stops a search without a hit leaves a
    // above b.
    a = endIdx;
    b = topIdx;
    for (int32_t i = topIdx; i >= 0; i = findNext(i)) {
        const int32_t l = slotList[size_t(i)].left;
        if (l >= low && l <= high) {
            a = std::min(a, i);
            b = std::max(b, i);
        }
    }
    if (a >= 0 && a <= b) return true;
    a = b = -1;
    return false;
}

// The ramp spans the clipped box: 5 columns show positions 0, 16384, 32768, 49152 and 65536. The
// colour depends on the column alone, so it is computed once and written downwards.
bool CColorSlotGroup::drawPreview(TMTC& image, const sBox& box) const {
    sBox b = box;
    if (!image.isEnable() || !image.clipping(b)) return false;
    for (int32_t i = 0; i < b.w; ++i) {
        // A ramp one pixel wide shows the first stop.
        const int32_t pos = b.w > 1 ? fixDivChecked(int64_t(i) * 65536, int64_t(b.w - 1) * 65536) : 0;
        const uint32_t c = rgbaToBGRA(getColor(pos));
        for (int32_t j = 0; j < b.h; ++j) image.pixelAt(b.x + i, b.y + j)->all = c;
    }
    return true;
}

// ======================================================================
// CGradObj

CGradObj::CGradObj() : Fid(nextGradId()) {}

// The copy gets an id of its own, not that of the source.
CGradObj::CGradObj(const CGradObj& source) : Fid(nextGradId()) {
    copy(source);
}

// The last width does not enter the sum, so the single span covers the full 65536. The top byte of
// each colour is its kind, with opacity fixed at 255.
CGradObj::CGradObj(uint32_t colour1, uint32_t colour2, const std::string& name) : Fid(nextGradId()) {
    crsg.setColor(0, colour1, 255, 65536);
    crsg.setColor(1, colour2, 255, 65536);
    crsg.setName(name);
    crsg.refresh();
}

void CGradObj::setDefaultName(int32_t n) {
    crsg.setName("untitled" + std::to_string(n));
}

// A repeat count below 1 is raised, since setGradType refuses it.
void CGradObj::copyGradAttr(const SGradAttr& a) {
    attr = a;
    if (attr.gradRepCnt < 1) attr.gradRepCnt = 1;
}

// The attribute is taken over first, even when the stops are then refused; the result speaks of
// the stops.
bool CGradObj::copy(const CGradObj& source) {
    copyGradAttr(source.attr);
    return source.crsg.CopyAll(&crsg);
}

int32_t CGradObj::setNewID() {
    const int32_t old = Fid;
    Fid = nextGradId();
    return old;
}

// Returns the earlier state, so that a caller can put it back.
bool CGradObj::switchEnbGradAttr(bool flag) {
    const bool old = attr.enbAttr != 0;
    attr.enbAttr = flag ? 1 : 0;
    return old;
}

// ======================================================================
// CGradation

CGradation::CGradation(const CColorSlotGroup* group) : CGradation(sPos{0, 0}, sPos{100 << 16, 0}, group) {}

CGradation::CGradation(const sPos& fxStart, const sPos& fxEnd, const CColorSlotGroup* group) {
    setGradGroup(group);
    setPos(fxStart, fxEnd);
    setGradType(gtLinear, gmNormal, grTimes, 1);
}

// Gives the angle as a fraction of a full turn from 0 to 1: (-1, 0) is 0.5 and (1, -1) is 0.875.
// On the vertical axis the result is 0.25 when py and unitSz.y have the same sign, otherwise 0.75.
double CGradation::angleOf(double px, double py) const {
    if (px != 0.0) {
        double a = std::atan2(py, px) / kTwoPi;
        if (a < 0.0) a += 1.0;
        return a;
    }
    const bool up = py >= 0.0;
    return (up == (unitSz.y >= 0.0f)) ? 0.25 : 0.75;
}

void CGradation::setPos(const sPos& fxStart, const sPos& fxEnd) {
    fxpos0 = fxStart;
    fxpos1 = fxEnd;
    fpos0 = {float(fxStart.x) / 65536.0f, float(fxStart.y) / 65536.0f};
    fpos1 = {float(fxEnd.x) / 65536.0f, float(fxEnd.y) / 65536.0f};
    // 16.16 points from an event may lie anywhere: the difference wraps
    // like the 32-bit arithmetic it stands for instead of overflowing.
    V = {int32_t(uint32_t(fxEnd.x) - uint32_t(fxStart.x)), int32_t(uint32_t(fxEnd.y) - uint32_t(fxStart.y))};
    FV = {float(V.x) / 65536.0f, float(V.y) / 65536.0f};
    R2 = FV.x * FV.x + FV.y * FV.y;
    angle = float(angleOf(FV.x, FV.y));
    // For gtGrade the two extents stay apart, so positionAt measures an ellipse; an extent of 0
    // borrows the other one, and both are 0 only when the points coincide. setGradType does not
    // work out unitSz again, so the type in force at this moment decides.
    if (gradAttr.gradType == gtGrade) {
        unitSz.x = FV.x != 0.0f ? FV.x : FV.y;
        unitSz.y = FV.y != 0.0f ? FV.y : FV.x;
    } else {
        const float m = std::max(std::fabs(FV.x), std::fabs(FV.y));
        unitSz = {m, m};
    }
}

void CGradation::getPosFX(sPos& fxStart, sPos& fxEnd) const {
    fxStart = fxpos0;
    fxEnd = fxpos1;
}

// All arguments are tested before the first is stored, so a refused call changes nothing. rotUnit
// is the part of a turn that one repetition takes: 0.25 for a count of 4.
bool CGradation::setGradType(uint8_t type, uint8_t map, uint8_t rep, int32_t count) {
    if (type > gtGrade || map > gmReturn || rep > grEndless || count <= 0) return false;
    gradAttr.gradType = eGradType(type);
    gradAttr.gradMap = eGradMap(map);
    gradAttr.gradRep = eGradRep(rep);
    gradAttr.gradRepCnt = count;
    rotUnit = 1.0f / float(count);
    return true;
}

// Finds a raw fraction t from the geometry, folds it by the repetition, mirrors it if asked and
// scales it to 0..65536. t = 0 is the start point and t = 1 the end point; for gtRot it is the
// turn from the axis.
int32_t CGradation::positionAt(float x, float y) const {
    const double dx = double(x - fpos0.x), dy = double(y - fpos0.y);
    double t;
    switch (gradAttr.gradType) {
    case gtRot:
        t = angleOf(dx, dy) - double(angle);
        while (t < 0.0) t += 1.0;
        while (t > 1.0) t -= 1.0;
        break;
    case gtGrade:
        // Start and end at one point give no unit to measure in: flat.
        if (unitSz.x == 0.0f || unitSz.y == 0.0f) return 0;
        t = std::sqrt((dx / unitSz.x) * (dx / unitSz.x) + (dy / unitSz.y) * (dy / unitSz.y));
        break;
    default:
        // Start and end at one point give no direction: flat.
        if (R2 == 0.0f) return 0;
        // Projects the point onto the axis: for an axis 100 pixels long, a point 25 pixels along
        // it gives 0.25, however far it lies to the side.
        t = (double(FV.x) * dx + double(FV.y) * dy) / double(R2);
        break;
    }
    if (gradAttr.gradType == gtRot) {
        // With a count of 4, t = 0.3 becomes 1.2 and then 0.2, a fifth into the second repetition.
        t = t / double(rotUnit);
        t -= std::trunc(t);
    } else if (gradAttr.gradRep == grEndless) {
        if (t >= 0.0) {
            t -= std::trunc(t);
        } else {
            // Keeps the direction of the ramp before the start point: t = -0.25 becomes 0.75.
            const double u = -t;
            t = 1.0 - (u - std::trunc(u));
        }
    } else if (t > 0.0 && t < double(gradAttr.gradRepCnt)) {
        // Outside the counted repetitions t is left alone, and fractionToPos holds it at an end:
        // with a count of 3, t = 3.5 gives the last colour and t = -0.5 the first.
        t -= std::trunc(t);
    }
    // Runs the ramp forth and back within one repetition: 0.25 and 0.75 both become 0.5. From 1 on
    // the result is 0, because the way back ends at the first colour.
    if (gradAttr.gradMap == gmReturn) {
        if (t <= 0.0)
            t = 0.0;
        else if (t <= 0.5)
            t = 2.0 * t;
        else if (t < 1.0)
            t = 2.0 * (1.0 - t);
        else
            t = 0.0;
    }
    return fractionToPos(t);
}

uint32_t CGradation::getColor(int32_t x, int32_t y) const {
    return usable() ? crsGroup->getColor(positionAt(float(x), float(y))) : 0;
}

uint32_t CGradation::getColor(const sFPos& p) const {
    return usable() ? crsGroup->getColor(positionAt(p.x, p.y)) : 0;
}

// Overwrites the pixels without blending. Points are measured from the image origin, not from the
// box, so clipping does not shift the gradient.
bool CGradation::drawGradation(TMTC& image, const sBox& box) const {
    sBox b = box;
    if (!usable() || !image.isEnable() || !image.clipping(b)) return false;
    for (int32_t y = b.y; y < b.y + b.h; ++y) {
        sBGRA* row = image.pixelAt(b.x, y);
        for (int32_t i = 0; i < b.w; ++i) row[i].all = rgbaToBGRA(getColor(b.x + i, y));
    }
    return true;
}

bool drawGradientPreview(TMTC& image, const CGradObj& gradient) {
    return drawGradientPreview(image, gradient.crsg, gradient.attr);
}

bool drawGradientPreview(TMTC& image, const CColorSlotGroup& stops, const SGradAttr& a) {
    if (!image.isEnable() || a.gradRepCnt < 1) return false;
    const int64_t w = image.m_dwWidth, h = image.m_dwHeight;
    // Repetitions in 16.16. Outside gtRot the previews below scale one repetition by R, held at 10
    // (655360): a larger count shows its first ten, and an endless one always shows ten.
    const int64_t count16 = int64_t(a.gradRepCnt) * 65536;
    int64_t R;
    if (a.gradRep == grEndless)
        R = 655360;
    else if (a.gradType == gtRot)
        R = count16;
    else
        R = std::min<int64_t>(count16, 655360);
    // Half of the last pixel index in 16.16: a width of 101 gives 50.0.
    const sPos centre{int32_t((w - 1) * 32768), int32_t((h - 1) * 32768)};
    sPos p0{0, 0}, p1{0, 0};
    switch (a.gradType) {
    case gtRot:
        p0 = centre;
        // The axis points straight right, so the turn begins there.
        p1 = {int32_t(int64_t(centre.x) * 2), centre.y};
        break;
    case gtGrade:
        p0 = centre;
        p1 = {int32_t(int64_t(centre.x) + fixDivChecked(std::max(centre.x, centre.y), R)), centre.y};
        break;
    default:
        // One repetition of the width: 101 pixels and a count of 4 give an axis of 25 pixels.
        p1 = {fixDivChecked((w - 1) * 65536, R), 0};
        break;
    }
    CGradation g(p0, p1, &stops);
    // The constructor always starts as a single linear run, so the real attributes are set
    // afterwards.
    if (!g.setGradType(a.gradType, a.gradMap, a.gradRep, a.gradRepCnt)) return false;
    return g.drawGradation(image, sBox{0, 0, int32_t(w), int32_t(h)});
}

// Paints the gradient through a coverage mask. pos lies in the destination and box in the mask,
// and clipBltRect trims the two together. The gradient is read at destination coordinates, so
// moving the mask does not move the colours.
bool bltGradientThroughAlpha(TMTC& dst, const TChannel& coverage, const CGradation& grad,
                             fptrPixelPut4core put, const sPos& pos, const sBox& box, uint32_t opacity) {
    const CColorSlotGroup* g = grad.getGradGroup();
    if (put == nullptr || g == nullptr || !g->isRefreshed() || !dst.isEnable() || !coverage.isEnable())
        return false;
    sPos p = pos;
    sBox b = box;
    if (!clipBltRect(dst.FPSZ(), coverage.FPSZ(), p, b)) return false;
    const uint32_t op = opacity < 255 ? opacity : 255;
    for (int32_t j = 0; j < b.h; ++j) {
        const int32_t y = p.y + j;
        sBGRA* row = dst.pixelAt(p.x, y);
        const uint8_t* cov = channelPixelAddr(coverage, b.x, b.y + j);
        for (int32_t i = 0; i < b.w; ++i) {
            const uint32_t c = cov[i];
            // Pixels without coverage are not passed to put and stay as they were.
            if (c == 0) continue;
            const uint32_t col = grad.getColor(p.x + i, y);
            // Coverage, overall opacity and the colour's own alpha multiply to one weight: 255,
            // 128 and 255 give 128.
            put(row + i, rgbaToBGRA(col), mul255(mul255(c, op), col >> 24));
        }
    }
    return true;
}
