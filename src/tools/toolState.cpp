/*
 * Resolves a tool button or tool key to a concrete tool detail and builds the cursor tables. Key
 * bindings flow through setLastTools and setNextDetails into the tables of TToolState, and
 * toolOfKind and toolOfKey then read those tables. Both take the state as const, so a lookup never
 * advances the cycle by itself: the caller has to store the detail it gets.
 */
#include "tools/toolState.h"

namespace {
// A key slot no tool choice has written yet.
constexpr TToolDetail kNoDetail = TToolDetail(TOOL_DETAIL_COUNT);
} // namespace

// 'A' gives slot 0 and 'Z' slot 25; a lowercase letter has no slot.
int32_t toolKeySlot(uint16_t key) {
    return key >= 'A' && key <= 'Z' ? int32_t(key - 'A') : -1;
}

TToolState::TToolState() {
    for (int32_t k = 0; k < TOOL_KIND_COUNT; ++k) FLastTools[size_t(k)] = initialToolDetail(uint8_t(k));
    FLastToolsEx.fill(kNoDetail);
    // Each detail follows itself until setNextDetails runs, so cycling before that keeps the tool.
    for (int32_t d = 0; d < TOOL_DETAIL_COUNT; ++d) FNextDetails[size_t(d)] = TToolDetail(d);
}

void TToolState::rememberKeyDetail(const IToolKeyMap& keys, TToolDetail d) {
    const uint16_t key = keys.keyOfToolDetail(d);
    if (key == 0) return;
    const int32_t slot = toolKeySlot(key);
    if (slot >= 0) FLastToolsEx[size_t(slot)] = d;
}

// True means only that the key has a slot. The detail may still be kNoDetail, which a caller must
// replace before using it, as toolOfKey does.
bool TToolState::keyDetail(uint16_t key, TToolDetail& d) const {
    const int32_t slot = toolKeySlot(key);
    if (slot < 0) return false;
    d = FLastToolsEx[size_t(slot)];
    return true;
}

void setLastTools(TToolState& st, const IToolKeyMap& keys) {
    for (int32_t d = 0; d < TOOL_DETAIL_COUNT; ++d) st.rememberKeyDetail(keys, TToolDetail(d));
    st.rememberKeyDetail(keys, tdGrabberPosition);
    // Comes last so that the current tool wins a shared key: if details 3 and 7 share a letter,
    // the loop leaves 7, and this line puts 3 back when 3 is in use.
    st.rememberKeyDetail(keys, st.FToolMode);
}

void setNextDetails(TToolState& st, const IToolKeyMap& keys) {
    for (int32_t i = 0; i < TOOL_DETAIL_COUNT; ++i) {
        const TToolDetail d = TToolDetail(i);
        st.FNextDetails[size_t(i)] = keys.nextToolDetail(toolDetailToToolKind(d), d);
    }
    // These entries overwrite what the loop stored, so they must follow it. The rotation grabber
    // leads to the position grabber, which then stays on itself.
    st.FNextDetails[tdMagicWand] = tdMagicWand;
    st.FNextDetails[tdGrabberPosition] = tdGrabberPosition;
    st.FNextDetails[tdGrabberRotation] = tdGrabberPosition;
    st.FNextDetails[tdZoom] = tdZoom;
}

namespace {
TToolDetail nextOf(const TToolState& st, TToolDetail d) {
    return d < TOOL_DETAIL_COUNT ? st.FNextDetails[d] : d;
}
// While psToolModeUpdate is set the palette is changing the tool itself, and a lookup then must
// not step on to the next detail.
bool cycles(const TToolState& st, TToolKind k, bool cycle) {
    return cycle && k == st.currentKind() && !st.FPalStat.has(psToolModeUpdate);
}
} // namespace

TToolDetail toolOfKind(const TToolState& st, TToolKind k, bool cycle) {
    const TToolDetail d = k < TOOL_KIND_COUNT ? st.FLastTools[k] : tdPencil5;
    return cycles(st, k, cycle) ? nextOf(st, d) : d;
}

bool toolOfKey(const TToolState& st, uint16_t key, TToolKind k, bool cycle, TToolDetail& out) {
    TToolDetail d;
    if (!st.keyDetail(key, d)) return false;
    // A key that no choice has written yet brings back the kind's own detail.
    if (d == kNoDetail) d = k < TOOL_KIND_COUNT ? st.FLastTools[k] : tdPencil5;
    // Cycling goes on from the key's own detail, which can differ from the one its kind remembers.
    out = cycles(st, k, cycle) ? nextOf(st, d) : d;
    return true;
}

// On false the level is left untouched.
bool paintLevelOfTool(TToolDetail d, ePaintLevel& level) {
    TPaintMode m;
    if (!toolDetailToPaintMode(m, d)) return false;
    switch (paintLevelOfMode(m)) {
    case pl5:
        level = PAINT_LEVEL_Qs5;
        break;
    case pl4:
        level = PAINT_LEVEL_Qs4;
        break;
    default:
        level = PAINT_LEVEL_Qs2;
        break;
    }
    return true;
}

TBrushCursors brushCursorTable(bool precision, bool userCursorLoaded) {
    TBrushCursors t{};
    if (precision) {
        t.fill(34);
        return t;
    }
    if (userCursorLoaded) {
        t.fill(kUserCursorSlot);
        return t;
    }
    // The entries stand in the order of the paint modes. A list that is too short still compiles
    // and leaves slot 0 for the rest.
    static constexpr int16_t normal[PAINT_MODE_COUNT] = {
        16,                                 // pmBlur1
        12, 13, 14, 15, 16, 17, 19, 20,     // generation 3
        12, 13, 14, 15, 16, 17, 18, 19, 20, // generation 4
        12, 13, 14, 15,                     // generation 5
    };
    for (size_t i = 0; i < t.size(); ++i) t[i] = normal[i];
    return t;
}

TToolCursors toolCursorTable(bool precision) {
    TToolCursors t{};
    for (int32_t i = 0; i < TOOL_SUB_KIND_COUNT; ++i) {
        // A case sets only what differs from these defaults; one that sets both keeps its cursor
        // in precision mode too.
        int16_t normal = 5, fine = 34;
        switch (TToolSubKind(i)) {
        case tskChangePenSize:
            fine = 5;
            break;
        case tskSeedFill:
            normal = 21;
            break;
        case tskSeedErase:
            normal = 13;
            break;
        case tskMagicWand:
            normal = 22;
            break;
        case tskLayerDragMove:
        case tskLayerDragMoveWithSelection:
            normal = fine = 26;
            break;
        case tskFillText:
        case tskSelectText:
            normal = fine = 27;
            break;
        case tskRuler:
            normal = fine = kDefaultCursorSlot;
            break;
        case tskSpuitForeground:
            normal = 28;
            break;
        case tskGrabberPosition:
        case tskGrabberRotation:
            normal = fine = 31;
            break;
        case tskZoomIn:
            normal = fine = 32;
            break;
        case tskZoomOut:
            normal = fine = 33;
            break;
        default:
            break;
        }
        t[size_t(i)] = precision ? fine : normal;
    }
    return t;
}
