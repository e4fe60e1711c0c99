// The small types the owner-drawn list views, the preset popup and the
// floating pane framework share, and the placement records the settings keep
// for the palette's floating windows and views.
#pragma once

#include <cstdint>
#include <initializer_list>

// Display style of a list view.
enum TListViewType : int32_t {
    lvIconS = 0,
    lvIconM = 1,
    lvIconL = 2,
    lvListS = 3,
    lvListM = 4,
    lvListL = 5,
    lvText = 6,
    lvDrop = 7,
    lvCheckDrop = 8,
    lvDropMulti = 9
};

// Restrictions a list view reports for one item.
enum TListViewItemType : int32_t {
    lviDisableDrag = 0,
    lviFixedIndex = 1,
    lviFixedName = 2,
    lviFixedValue = 3
};

// Commands a list view supports and reports to its owner.
enum TListViewCommandType : int32_t {
    lvcSelect = 0,
    lvcMove = 1,
    lvcAppend = 2,
    lvcInsert = 3,
    lvcReplace = 4,
    lvcDuplicate = 5,
    lvcDelete = 6,
    lvcDrag = 7,
    lvcDrop = 8,
    lvcEditDialog = 9
};

enum TListViewDirection : int32_t { lvdTopDown = 0, lvdBottomUp = 1 };

// Drawing state of one item.
enum TListViewItemState : int32_t { lviNone = 0, lviSelect = 1, lviDragTarget = 2, lviDropTarget = 3 };

// Size of the preview strip in the preset popup.
enum TPopupPreviewHeight : int32_t { pphNone = 0, pphSmall = 1, pphDefault = 2, pphLarge = 3 };

// A set of one of the enumerations above: bit n stands for value n.
template <class E> class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> items) {
        for (E e : items) include(e);
    }
    constexpr bool contains(E e) const { return (m_bits >> unsigned(e)) & 1u; }
    constexpr void include(E e) { m_bits |= 1u << unsigned(e); }
    constexpr void exclude(E e) { m_bits &= ~(1u << unsigned(e)); }
    constexpr uint32_t bits() const { return m_bits; }
    constexpr bool operator==(const TEnumSet&) const = default;

private:
    uint32_t m_bits = 0;
};

using TListViewTypes = TEnumSet<TListViewType>;
using TListViewItemTypes = TEnumSet<TListViewItemType>;
using TListViewCommandTypes = TEnumSet<TListViewCommandType>;
using TListViewItemStatus = TEnumSet<TListViewItemState>;

// Placement of one floating palette window (and of the tool palette itself).
struct TDockFloatFormParam {
    int32_t PaneCount = 0; // panes stacked in the window
    bool Visible = false;
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    bool operator==(const TDockFloatFormParam&) const = default;
};

// One pane of a floating window.
struct TDockFloatPaneParam {
    int32_t ParentForm = 0; // index of the floating window
    int32_t PaneIndex = 0;  // position within that window
    int32_t ViewCount = 0;
    int32_t ActiveView = 0;
    bool Collapse = false;
    bool operator==(const TDockFloatPaneParam&) const = default;
};

// Placement of one pane view.
struct TDockFloatViewParam {
    int32_t ParentForm = 0; // floating window that holds the view
    int32_t ParentPane = 0; // pane within that window
    int32_t ViewIndex = 0;  // tab position within the pane
    bool Visible = false;
    int32_t Width = 0, Height = 0;
    bool operator==(const TDockFloatViewParam&) const = default;
};
