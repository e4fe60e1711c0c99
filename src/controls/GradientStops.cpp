/*
 * Holds an ordered list of colour stops and applies edits to it while keeping the ends fixed at 0
 * and 1 and joined pairs together. An edit typically turns its index into a real one with resolve,
 * checks that the change is allowed, alters FStops and ends in modified, which calls StopsChanged
 * before OnChange. Edits that also move the selection call StopsChanged themselves and leave the
 * event to setSelectIndex, so listeners hear of them once. Stops travel to and from a colour slot
 * group as records with 16.16 fixed-point positions and 8-bit colours, and a loaded group is
 * repaired to the list's rules before it replaces the stops.
 */
#include "controls/GradientStops.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "image/Numeric.h"

namespace {

TColorPickerValue rgbValue(float r, float g, float b) {
    return rgbToPickerColor({r, g, b});
}

} // namespace

TGradientEditPos TGradientEditPos::make(float position) {
    TGradientEditPos p;
    p.FPosition = position;
    p.FColor = rgbValue(0, 0, 0);
    return p;
}

TGradientEditPos TGradientEditPos::make(float position, TGradientEditPosType type,
                                        const TColorPickerValue& color, float opaque) {
    TGradientEditPos p;
    p.FPosition = position;
    p.FType = type;
    p.FColor = color;
    p.FOpaque = opaque;
    return p;
}

bool TGradientEditPos::SetColorSlot(const sCRSlot& s) {
    if (s.used == 0 || s.enable == 0) return false;
    // Positions in a record are 16.16 fixed point, so a left of 32768 is 0.5.
    FPosition = float(s.left) / 65536.0f;
    // The top byte of col holds the kind and the lower three hold red, green and blue from the
    // lowest byte up. A kind other than foreground or background is read as a custom colour.
    const uint8_t kind = uint8_t(s.col >> 24);
    FType = kind == crkForeground ? gepForeground : kind == crkBackground ? gepBackground : gepCustom;
    FColor = rgbValue(float(s.col & 0xFF) / 255.0f, float((s.col >> 8) & 0xFF) / 255.0f,
                      float((s.col >> 16) & 0xFF) / 255.0f);
    FOpaque = float(s.opaque) / 255.0f;
    // The record's flag is inverted: union_ 0 means joined to the next stop. GetColorSlot writes
    // it the same way round, so both must change together.
    FUnionRight = s.union_ == 0;
    return true;
}

// Next is the position of the following stop and serves only to work out the width. For a typed
// stop the colour written is the copy in FColor, not the current Foreground or Background.
sCRSlot TGradientEditPos::GetColorSlot(int32_t id, float next) const {
    sCRSlot s{};
    s.enable = 1;
    s.used = 1;
    s.union_ = FUnionRight ? 0 : 1;
    s.opaque = uint8_t(std::clamp<int64_t>(Trunc(FOpaque * 255 + 0.5f), 0, 255));
    s.id = id;
    const TColor32 c = pickerColorToColor32(FColor, 255);
    const uint32_t kind = FType == gepForeground   ? crkForeground
                          : FType == gepBackground ? crkBackground
                                                   : crkOwn;
    s.col = uint32_t(c.R) | (uint32_t(c.G) << 8) | (uint32_t(c.B) << 16) | (kind << 24);
    s.left = int32_t(Trunc(FPosition * 65536 + 0.5f));
    // The width is the difference of two rounded ends, not a rounded difference, so it reaches
    // exactly to the left of the next record. From 0.5 to 0.75 this gives 49152 - 32768 = 16384.
    s.width = int32_t(Trunc(next * 65536 + 0.5f)) - s.left;
    s.rate = 65536;
    return s;
}

TGradientStops::TGradientStops() {
    Foreground = rgbValue(0, 0, 0);
    Background = rgbValue(1, 1, 1);
    setDefaultStops();
}

// Raises no event, which lets the constructor use it before a derived class exists to receive
// StopsChanged; other callers follow it with modified.
void TGradientStops::setDefaultStops() {
    FStops.clear();
    FStops.push_back(TGradientEditPos::make(0));
    FStops.push_back(TGradientEditPos::make(1, gepCustom, rgbValue(1, 1, 1), 1));
    FSelectIndex = 0;
}

void TGradientStops::modified() {
    StopsChanged();
    Change();
}

void TGradientStops::setSelectIndex(int32_t i) {
    if (!IsValidIndex(i)) return;
    // A pair is selected through its first stop, so an index on the second steps back by one.
    if (i > 0 && FStops[size_t(i - 1)].FUnionRight) --i;
    FSelectIndex = i;
    // Both notifications go out even when the index was selected already; RemoveStop and
    // FlipPosition rely on this for their only Change.
    SelectionChanged();
    Change();
}

TGradientEditCommand TGradientStops::GetCommandType(int32_t X) const {
    const float w = float(FBarWidth);
    for (const TGradientEditPos& p : FStops) {
        // A marker is hit within 7 pixels either side of its centre. With a bar of 200 and a stop
        // at 0.5, m is 100 and X from 100 to 114 selects.
        const int64_t m = Trunc(w * p.FPosition + 0.5f);
        if (std::llabs(int64_t(X) - 7 - m) < 8) return gecSelect;
    }
    return gecAdd;
}

int32_t TGradientStops::GetNearestIndex(int32_t X) const {
    const float x = float(X - 7), w = float(FBarWidth);
    // Points before or beyond the bar belong to the end stops, so the loop only has to deal with
    // points between two stops.
    if (x < 1) return 0;
    if (x >= w) return Count() - 1;
    int32_t i = 0;
    for (; i + 1 < Count(); ++i) {
        const float a = w * FStops[size_t(i)].FPosition, b = w * FStops[size_t(i + 1)].FPosition;
        // A tie goes to the left stop. With a bar of 100 and stops at 0, 0.25 and 1, x = 50 is 25
        // from the second stop and 50 from the third, so the result is 1.
        if (a <= x && x <= b) return (x - a <= b - x) ? i : i + 1;
    }
    return i;
}

// Like the other getters, it leaves v untouched when it returns false.
bool TGradientStops::GetPosition(float& v, int32_t i) const {
    i = resolve(i);
    if (!IsValidIndex(i)) return false;
    v = FStops[size_t(i)].FPosition;
    return true;
}

bool TGradientStops::GetType(TGradientEditPosType& v, int32_t i) const {
    i = resolve(i);
    if (!IsValidIndex(i)) return false;
    v = FStops[size_t(i)].FType;
    return true;
}

bool TGradientStops::GetColor(TColorPickerValue& v, int32_t i) const {
    i = resolve(i);
    if (!IsValidIndex(i)) return false;
    v = FStops[size_t(i)].FColor;
    return true;
}

bool TGradientStops::GetOpaque(float& v, int32_t i) const {
    i = resolve(i);
    if (!IsValidIndex(i)) return false;
    v = FStops[size_t(i)].FOpaque;
    return true;
}

// Needs a valid index. Returning i + 1 unchecked relies on the flag being set on inner stops only,
// which the union, flip and load code sees to.
int32_t TGradientStops::partnerOf(int32_t i) const {
    if (FStops[size_t(i)].FUnionRight) return i + 1;
    if (i > 0 && FStops[size_t(i - 1)].FUnionRight) return i - 1;
    return -1;
}

bool TGradientStops::GetSibling(int32_t& left, int32_t& right, int32_t& partner, int32_t i) const {
    i = resolve(i);
    if (!IsValidIndex(i)) return false;
    partner = partnerOf(i);
    // Neighbours are counted from the outer edges of the pair. With stops 2 and 3 of five joined,
    // either index gives left 1 and right 4; for the first stop lo - 1 is already the -1 that
    // means none.
    const int32_t lo = partner >= 0 ? std::min(i, partner) : i;
    const int32_t hi = partner >= 0 ? std::max(i, partner) : i;
    left = lo - 1;
    right = hi + 1 < Count() ? hi + 1 : -1;
    return true;
}

bool TGradientStops::GetRange(float& lo, float& hi, int32_t i) const {
    int32_t l, r, u;
    i = resolve(i);
    if (!GetSibling(l, r, u, i)) return false;
    // A missing neighbour is replaced by the stop's own position, so an end stop has no room on
    // that side.
    lo = l >= 0 ? FStops[size_t(l)].FPosition : FStops[size_t(i)].FPosition;
    hi = r >= 0 ? FStops[size_t(r)].FPosition : FStops[size_t(i)].FPosition;
    return true;
}

// Takes the index literally, without falling back to the selection, so callers that want the
// fallback must resolve first.
bool TGradientStops::CanMove(int32_t i) const {
    return i > 0 && i < Count() - 1;
}

bool TGradientStops::SetPosition(float v, int32_t i) {
    i = resolve(i);
    if (!CanMove(i)) return false;
    float lo, hi;
    // The limits come from the neighbours beyond the pair. Clamping to them keeps the list in
    // order without sorting, and a partner takes the same value so that the hard edge stays one
    // position.
    GetRange(lo, hi, i);
    v = std::clamp(v, lo, hi);
    FStops[size_t(i)].FPosition = v;
    const int32_t u = partnerOf(i);
    if (u >= 0) FStops[size_t(u)].FPosition = v;
    modified();
    return true;
}

bool TGradientStops::SetType(TGradientEditPosType v, int32_t i) {
    i = resolve(i);
    if (!IsValidIndex(i)) return false;
    TGradientEditPos& p = FStops[size_t(i)];
    if (p.FType == v) return true;
    p.FType = v;
    // The typed kinds take a copy of the current colour here. Going back to custom keeps the last
    // copy as the stop's own colour.
    if (v == gepForeground) p.FColor = Foreground;
    if (v == gepBackground) p.FColor = Background;
    modified();
    return true;
}

bool TGradientStops::SetColor(const TColorPickerValue& v, int32_t i) {
    i = resolve(i);
    // A typed stop refuses a colour of its own; it has to be made custom with SetType first.
    if (!IsValidIndex(i) || FStops[size_t(i)].FType != gepCustom) return false;
    FStops[size_t(i)].FColor = v;
    modified();
    return true;
}

bool TGradientStops::SetOpaque(float v, int32_t i) {
    i = resolve(i);
    if (!IsValidIndex(i)) return false;
    if (FStops[size_t(i)].FOpaque == v) return true;
    // Stored as given; the limit to 0..255 is applied where the value becomes a byte, in
    // GetColorSlot and DisplayColor.
    FStops[size_t(i)].FOpaque = v;
    modified();
    return true;
}

bool TGradientStops::MoveCenter(int32_t i) {
    i = resolve(i);
    if (!CanMove(i)) return false;
    int32_t l, r, u;
    GetSibling(l, r, u, i);
    if (l < 0 || r < 0) return false;
    const float c = (FStops[size_t(l)].FPosition + FStops[size_t(r)].FPosition) / 2;
    FStops[size_t(i)].FPosition = c;
    if (u >= 0) FStops[size_t(u)].FPosition = c;
    modified();
    return true;
}

// Mirrors the gradient by reversing the list and then repairing positions and pair flags, which
// the reversal alone leaves wrong.
bool TGradientStops::FlipPosition() {
    const int32_t n = Count();
    if (n < 2) return false;
    std::vector<bool> flags(size_t(n), false);
    std::reverse(FStops.begin(), FStops.end());
    // The flags are copied first because the shift below overwrites them. With stops 1 and 2 of
    // five joined, the reversed flag lands on index 3 and moves to 2, where the pair now starts.
    for (int32_t k = 0; k < n; ++k) flags[size_t(k)] = FStops[size_t(k)].FUnionRight;
    // The ends exchange their stops but stay at the ends of the bar.
    FStops.front().FPosition = 0;
    FStops.back().FPosition = 1;
    for (int32_t k = 1; k < n - 1; ++k) FStops[size_t(k)].FPosition = 1 - FStops[size_t(k)].FPosition;
    // Reversed, a pair's flag sits on its second stop; move it to the first.
    for (int32_t k = 0; k < n - 1; ++k) FStops[size_t(k)].FUnionRight = flags[size_t(k + 1)];
    FStops[size_t(n - 1)].FUnionRight = false;
    FStops[size_t(n - 2)].FUnionRight = false;
    StopsChanged();
    // The selection follows its stop to the mirrored index, and setSelectIndex corrects it if that
    // is now the second of a pair. It also raises Change, hence StopsChanged above instead of
    // modified.
    setSelectIndex(n - 1 - FSelectIndex);
    return true;
}

// Both stops must be inner ones, and neither may belong to a pair already: the flag before i, on i
// and after i must all be clear. The range tests come first because they guard the indexing.
bool TGradientStops::CanUnionRight(int32_t i) const {
    return i > 0 && i < Count() - 2 && !FStops[size_t(i)].FUnionRight && !FStops[size_t(i - 1)].FUnionRight &&
           !FStops[size_t(i + 1)].FUnionRight;
}

bool TGradientStops::CanUnionLeft(int32_t i) const {
    return CanUnionRight(i - 1);
}

TGradientEditUnion TGradientStops::GetUnion(int32_t i) const {
    i = resolve(i);
    if (!IsValidIndex(i) || i == 0 || i == Count() - 1) return geuNone;
    if (FStops[size_t(i)].FUnionRight) return geuRight;
    if (FStops[size_t(i - 1)].FUnionRight) return geuLeft;
    return geuNone;
}

bool TGradientStops::UnionRight(int32_t i) {
    i = resolve(i);
    if (!CanUnionRight(i)) return false;
    // The stop named by the index is the one that moves; its partner stays where it is. UnionLeft
    // does the same toward the other side.
    FStops[size_t(i)].FPosition = FStops[size_t(i + 1)].FPosition;
    FStops[size_t(i)].FUnionRight = true;
    modified();
    return true;
}

bool TGradientStops::UnionLeft(int32_t i) {
    i = resolve(i);
    if (!CanUnionLeft(i)) return false;
    FStops[size_t(i)].FPosition = FStops[size_t(i - 1)].FPosition;
    FStops[size_t(i - 1)].FUnionRight = true;
    // The pair's first stop is now i - 1, and a pair is selected through its first stop.
    FSelectIndex = i - 1;
    modified();
    return true;
}

bool TGradientStops::DisUnion(int32_t i) {
    i = resolve(i);
    if (!IsValidIndex(i)) return false;
    // The index may be either half of the pair, so both possible flags are cleared. The positions
    // stay equal until one of the stops is moved.
    FStops[size_t(i)].FUnionRight = false;
    if (i > 0) FStops[size_t(i - 1)].FUnionRight = false;
    modified();
    return true;
}

bool TGradientStops::CanSplit(int32_t i, int32_t n) const {
    return i >= 0 && i < Count() - 1 && n >= 1 && int64_t(n) + Count() <= FCapacity;
}

bool TGradientStops::Split(int32_t i, int32_t n) {
    i = resolve(i);
    if (!CanSplit(i, n)) return false;
    const float p0 = FStops[size_t(i)].FPosition;
    // For a pair the stretch to divide begins after the partner, so the far end is two stops on.
    const int32_t next = FStops[size_t(i)].FUnionRight ? i + 2 : i + 1;
    const float p1 = FStops[size_t(next)].FPosition;
    // Dividing into n parts takes n - 1 new stops: from 0 to 1 with n = 4 they fall at 0.25, 0.5
    // and 0.75. AddStop without selecting raises no Change, so one event follows for the whole
    // split.
    for (int32_t k = 1; k < n; ++k) AddStop(false, p0 + (p1 - p0) * float(k) * (1.0f / float(n)));
    Change();
    return true;
}

// Type, colour and opacity are copied, while position and pair flag stay with dst. Both indices
// must be valid here; there is no fallback to the selection.
bool TGradientStops::CopyColor(int32_t dst, int32_t src) {
    if (!IsValidIndex(dst) || !IsValidIndex(src)) return false;
    TGradientEditPos& d = FStops[size_t(dst)];
    const TGradientEditPos& s = FStops[size_t(src)];
    d.FType = s.FType;
    d.FColor = s.FColor;
    d.FOpaque = s.FOpaque;
    modified();
    return true;
}

bool TGradientStops::ExchangeColor(int32_t dst, int32_t src) {
    if (!IsValidIndex(dst) || !IsValidIndex(src)) return false;
    TGradientEditPos& d = FStops[size_t(dst)];
    TGradientEditPos& s = FStops[size_t(src)];
    std::swap(d.FType, s.FType);
    std::swap(d.FColor, s.FColor);
    std::swap(d.FOpaque, s.FOpaque);
    modified();
    return true;
}

int32_t TGradientStops::AddStop(bool select, float position) {
    // Written as a negated test so that a NaN position is refused as well.
    if (!(position >= 0 && position <= 1)) return -1;
    int32_t k = 0;
    // Counts the inner stops left of position; the new one goes in at k + 1, between the ends even
    // for 0 or 1. At the position of a pair the search stops at its first half, so the new stop
    // lands before the pair and not inside it.
    for (int32_t j = 1; j < Count() - 1; ++j) {
        if (FStops[size_t(j)].FPosition >= position) break;
        ++k;
    }
    const TGradientEditPos& L = FStops[size_t(k)];
    const TGradientEditPos& R = FStops[size_t(k + 1)];
    const float span = R.FPosition - L.FPosition;
    // Neighbours at practically one position would make the division blow up, so the colour is
    // then taken halfway between them.
    const float t = span <= 1.1920929e-07f ? 0.5f : (position - L.FPosition) / span;
    TGradientEditPos p;
    p.FPosition = position;
    p.FOpaque = L.FOpaque + (R.FOpaque - L.FOpaque) * t;
    // Between two stops of the same typed kind the new one keeps that kind and goes on following
    // the colour; otherwise the blend becomes a custom colour.
    if (L.FType == R.FType && L.FType != gepCustom) {
        p.FType = L.FType;
        p.FColor = L.FType == gepForeground ? Foreground : Background;
    } else {
        p.FType = gepCustom;
        const TRGBSingle a = L.FColor.rgb, b = R.FColor.rgb;
        p.FColor = rgbValue(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t);
    }
    // The insertion may move the storage, so L and R must not be used after this line.
    FStops.insert(FStops.begin() + (k + 1), p);
    StopsChanged();
    if (select) setSelectIndex(k + 1);
    return k + 1;
}

bool TGradientStops::RemoveStop(int32_t i) {
    if (!CanMove(i)) return false;
    if (FStops[size_t(i)].FUnionRight) {
        FStops.erase(FStops.begin() + i, FStops.begin() + i + 2);
    } else if (FStops[size_t(i - 1)].FUnionRight) {
        FStops.erase(FStops.begin() + (i - 1), FStops.begin() + i + 1);
        // Steps back to where the pair began, so that i - 1 below is the stop before the pair.
        --i;
    } else {
        FStops.erase(FStops.begin() + i);
    }
    // StopsChanged can read the selection, so the index has to be valid for the shorter list
    // before the call, although setSelectIndex replaces it right after.
    FSelectIndex = std::min(FSelectIndex, Count() - 1);
    StopsChanged();
    setSelectIndex(i - 1);
    return true;
}

bool TGradientStops::GetColorSlotGroup(CColorSlotGroup& group) const {
    const int32_t n = Count();
    if (n < 2) return false;
    // The records are built in a temporary group, so a failure in setColor or refresh returns
    // before group is touched.
    auto tmp = std::make_unique<CColorSlotGroup>(n);
    for (int32_t i = 0; i < n; ++i) {
        const float next = i + 1 < n ? FStops[size_t(i + 1)].FPosition : 0.0f;
        if (!tmp->setColor(i, FStops[size_t(i)].GetColorSlot(i, next))) return false;
    }
    if (!tmp->refresh()) return false;
    tmp->setName(group.getName());
    return tmp->CopyAll(&group);
}

bool TGradientStops::SetColorSlotGroup(const CColorSlotGroup& g) {
    FSelectIndex = 0;
    const sCRSlot* first = g.getSlot(0);
    const sCRSlot* last = g.isRefreshed() && g.endIdx > 0 ? g.getSlot(g.endIdx) : nullptr;
    TGradientEditPos a, b;
    if (!first || !last || !a.SetColorSlot(*first) || !b.SetColorSlot(*last)) {
        // Nothing to read the ends from: start again from the default pair.
        setDefaultStops();
        modified();
        return false;
    }
    std::vector<TGradientEditPos> stops;
    stops.push_back(a);
    for (int32_t i = 1; i < g.endIdx; ++i) {
        TGradientEditPos p;
        // Inner records that are missing, unused or switched off are skipped, so the number of
        // stops can be smaller than the number of slots.
        if (const sCRSlot* s = g.getSlot(i); s && p.SetColorSlot(*s)) stops.push_back(p);
    }
    stops.push_back(b);
    const int32_t n = int32_t(stops.size());
    // The ends are fixed and positions never decrease, whatever the records say.
    stops.front().FPosition = 0;
    stops.back().FPosition = 1;
    // Runs left to right against the already corrected neighbour: inner positions of 0.6 and 0.4
    // become 0.6 and 0.6.
    for (int32_t i = 1; i < n - 1; ++i)
        stops[size_t(i)].FPosition =
            std::clamp(stops[size_t(i)].FPosition, stops[size_t(i - 1)].FPosition, 1.0f);
    // Only whole pairs of inner stops at one position stay joined.
    stops.front().FUnionRight = false;
    stops.back().FUnionRight = false;
    // Has to follow the clamping, since a pair is recognised by exactly equal positions. Accepting
    // a pair clears its second flag, so in a run of joined stops the first two form the pair.
    for (int32_t i = 1; i < n - 1; ++i) {
        TGradientEditPos& p = stops[size_t(i)];
        if (!p.FUnionRight) continue;
        if (i + 1 >= n - 1 || stops[size_t(i - 1)].FUnionRight ||
            stops[size_t(i + 1)].FPosition != p.FPosition)
            p.FUnionRight = false;
        else
            stops[size_t(i + 1)].FUnionRight = false;
    }
    FStops = std::move(stops);
    modified();
    return true;
}

// Typed stops show the current Foreground or Background, not the copy in FColor, so changing those
// colours shows without touching the stops. An opacity of 0.5 gives alpha 128. The index must be
// valid.
TColor32 TGradientStops::DisplayColor(int32_t i) const {
    const TGradientEditPos& p = FStops[size_t(i)];
    const TColorPickerValue& c = p.FType == gepForeground   ? Foreground
                                 : p.FType == gepBackground ? Background
                                                            : p.FColor;
    return pickerColorToColor32(c, uint8_t(std::clamp<int64_t>(Trunc(p.FOpaque * 255 + 0.5f), 0, 255)));
}
