// The colour stops the gradient stop editor edits, apart from the widget so
// that the stop rules (typed stops, joined pairs, split, mirror, centre) and
// the conversion to and from the gradient's stop group can be driven without
// a window.
//
// Index 0 is the first stop (position 0), index Count() - 1 the last
// (position 1); the inner stops lie between in order and positions never
// decrease. A joined pair is an inner stop with FUnionRight and the inner
// stop after it at the same position (a hard edge); pairs never touch.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "controls/ColorMngr.h"
#include "paint/gradate.h"

enum TGradientEditPosType : int32_t { gepCustom, gepForeground, gepBackground };
enum TGradientEditCommand : int32_t { gecSelect, gecAdd };
enum TGradientEditUnion : int32_t { geuNone, geuLeft, geuRight };

struct TGradientEditPos {
    float FPosition = 0;
    TGradientEditPosType FType = gepCustom;
    TColorPickerValue FColor; // for the typed kinds, the copy taken when the type was set
    float FOpaque = 1;
    bool FUnionRight = false;

    // A custom opaque black stop.
    static TGradientEditPos make(float position);
    static TGradientEditPos make(float position, TGradientEditPosType type, const TColorPickerValue& color,
                                 float opaque);
    // The stop of a record; false (and nothing changed) unless the record
    // holds a switched-on stop.
    bool SetColorSlot(const sCRSlot& slot);
    sCRSlot GetColorSlot(int32_t id, float next) const;
};

class TGradientStops {
public:
    TGradientStops();
    virtual ~TGradientStops() = default;

    int32_t Count() const { return int32_t(FStops.size()); }
    const TGradientEditPos& Stop(int32_t i) const { return FStops[size_t(i)]; }
    int32_t Capacity() const { return FCapacity; }
    void setCapacity(int32_t c) { FCapacity = c; }
    int32_t SelectIndex() const { return FSelectIndex; }
    // Only for a valid index; the second stop of a pair selects the first.
    void setSelectIndex(int32_t i);
    TColorPickerValue Foreground, Background;
    // Width in pixels of the bar the stops are laid over (markers and
    // mouse positions are measured along it).
    int32_t BarWidth() const { return FBarWidth; }

    bool IsValidIndex(int32_t i) const { return i >= 0 && i < Count(); }
    TGradientEditCommand GetCommandType(int32_t X) const;
    int32_t GetNearestIndex(int32_t X) const;

    // An index that is not valid means the selected stop.
    bool GetPosition(float& v, int32_t i) const;
    bool GetType(TGradientEditPosType& v, int32_t i) const;
    bool GetColor(TColorPickerValue& v, int32_t i) const;
    bool GetOpaque(float& v, int32_t i) const;
    bool SetPosition(float v, int32_t i);
    bool SetType(TGradientEditPosType v, int32_t i);
    bool SetColor(const TColorPickerValue& v, int32_t i);
    bool SetOpaque(float v, int32_t i);
    bool CanMove(int32_t i) const;
    bool MoveCenter(int32_t i);
    bool FlipPosition();
    // Indices of the neighbours beyond the stop's pair and of its partner,
    // -1 where there is none.
    bool GetSibling(int32_t& left, int32_t& right, int32_t& partner, int32_t i) const;
    bool GetRange(float& lo, float& hi, int32_t i) const;
    bool CanUnionRight(int32_t i) const;
    bool CanUnionLeft(int32_t i) const;
    TGradientEditUnion GetUnion(int32_t i) const;
    bool UnionRight(int32_t i);
    bool UnionLeft(int32_t i);
    bool DisUnion(int32_t i);
    bool CanSplit(int32_t i, int32_t n) const;
    bool Split(int32_t i, int32_t n);
    bool CopyColor(int32_t dst, int32_t src);
    bool ExchangeColor(int32_t dst, int32_t src);
    // A stop at position, coloured from its neighbours; the new index, -1
    // for a position outside 0..1. Does not look at the capacity.
    int32_t AddStop(bool select, float position);
    // Inner stops only, with a joined partner; selects the stop before.
    bool RemoveStop(int32_t i);

    // The stops into group (no redraw, no event).
    bool GetColorSlotGroup(CColorSlotGroup& group) const;
    // Replaces the stops with the group's. A group without a first and a
    // last stop gives the default black-to-white pair and false.
    bool SetColorSlotGroup(const CColorSlotGroup& group);

    // The stop's colour as shown: its own, or the colour its type follows.
    TColor32 DisplayColor(int32_t i) const;

    std::function<void()> OnChange;

protected:
    // The ramp and the markers are out of date (the widget redraws).
    virtual void StopsChanged() {}
    // Only the selection changed.
    virtual void SelectionChanged() {}
    void Change() {
        if (OnChange) OnChange();
    }
    void setBarWidth(int32_t w) { FBarWidth = w; }

private:
    int32_t resolve(int32_t i) const { return IsValidIndex(i) ? i : FSelectIndex; }
    int32_t partnerOf(int32_t i) const;
    void setDefaultStops();
    void modified();

    std::vector<TGradientEditPos> FStops;
    int32_t FCapacity = 256;
    int32_t FSelectIndex = 0;
    int32_t FBarWidth = 0;
};
