// The tool palette's state apart from its widgets: the current tool and sub
// kind, the detail remembered per tool button, per pen end and per tool key,
// the busy flags that stop the palette's own writes from re-entering its
// handlers, and the cursor tables. Plain data and plain functions, so that
// the rules of a tool choice can be driven without a window.
#pragma once

#include <array>
#include <cstdint>

#include "paint/modedef2.h"
#include "paint/penTypes.h"
#include "tools/mode.h"

// The palette's change flags, one per group of settings a handler writes.
enum TPaletteState : uint8_t {
    psNone = 0,
    psToolModeUpdate,
    psToolDensityUpdate,
    psSeedRangeUpdate,
    psToolAntiAliasUpdate,
    psPenSpaceUpdate,
    psBrushEffectUpdate,
    psPressureGammaUpdate,
    psNibShapeScaleUpdate,
    psNibRadiusUpdate,
    psNibMinRadiusUpdate,
    psNibAspectUpdate,
    psNibRotationUpdate,
    psNibAirMapUpdate,
    psNibFlatUpdate,
    psNibAddUpdate,
    psNibUsePressureScaleUpdate,
    psNibUsePressureDensityUpdate,
    psPaintParamChange,
    psOptionUpdate,
    psStylusSwitchUpdate,
    psGradientUpdate,
    psGradAttrUpdate,
    psToneUpdate,
    psDisplayCenterUpdate,
    psDisplayScaleUpdate,
    psDisplayRotationUpdate,
    psColorUpdate,
    psGrabberControlUpdate,
    psLayerBlendUpdate,
    psLayerDensityUpdate,
    psToolNameUpdate,
    psChangeToolMode,
    psPenMtdUpdate,
    psNibShapeUpdate,
    psChangeOptionViewSize,
    psPlayModeUpdate,
    psChangeOptionView,
};
inline constexpr int32_t PALETTE_STATE_COUNT = 38;

class TPaletteStatus {
public:
    bool has(TPaletteState s) const { return (m_bits >> s) & 1u; }
    void include(TPaletteState s) { m_bits |= uint64_t(1) << s; }
    void exclude(TPaletteState s) { m_bits &= ~(uint64_t(1) << s); }
    bool empty() const { return m_bits == 0; }

private:
    uint64_t m_bits = 0;
};

// Holds a flag for a scope; the flag is cleared on every way out.
class TPaletteFlagScope {
public:
    TPaletteFlagScope(TPaletteStatus& st, TPaletteState s) : m_st(st), m_s(s) { m_st.include(s); }
    ~TPaletteFlagScope() { m_st.exclude(m_s); }
    TPaletteFlagScope(const TPaletteFlagScope&) = delete;
    TPaletteFlagScope& operator=(const TPaletteFlagScope&) = delete;

private:
    TPaletteStatus& m_st;
    TPaletteState m_s;
};

// The tool keys the shortcuts bind: which key a detail has (0 for none) and
// which detail follows a detail of a kind when its key is pressed again.
class IToolKeyMap {
public:
    virtual ~IToolKeyMap() = default;
    virtual uint16_t keyOfToolDetail(TToolDetail detail) const = 0;
    virtual TToolDetail nextToolDetail(TToolKind kind, TToolDetail detail) const = 0;
};

// Only the letter keys remember a detail.
inline constexpr int32_t TOOL_KEY_COUNT = 26;
// The slot of a tool key, -1 for a key outside 'A' to 'Z'.
int32_t toolKeySlot(uint16_t key);

struct TToolState {
    TToolState();

    TToolDetail FToolMode = tdPencil4;
    TToolSubKind FToolSubMode = tskDrawLocus;
    TStylusSwitch FStylus = ssNib;
    std::array<TToolKind, 2> FLastTool{tkPencil, tkEraser};
    std::array<TToolDetail, TOOL_KIND_COUNT> FLastTools{};
    std::array<TToolDetail, TOOL_KEY_COUNT> FLastToolsEx{};
    std::array<TToolDetail, TOOL_DETAIL_COUNT> FNextDetails{};
    // Indexed by "playing": the pen-tip tool kind outside and during playback.
    std::array<TToolKind, 2> FLastPlayTool{tkPencil, tkGrabber};
    TPaletteStatus FPalStat;

    // The kind last chosen with the pen end in use.
    TToolKind currentKind() const { return FLastTool[FStylus]; }
    // Remembers d for the key bound to it (nothing for an unbound key or a
    // key that has no slot).
    void rememberKeyDetail(const IToolKeyMap& keys, TToolDetail d);
    // The detail a tool key brings back; false when the key has no slot.
    bool keyDetail(uint16_t key, TToolDetail& d) const;
};

// Refills the per-key details from the bindings: every detail in ordinal
// order (the last of a shared key wins), then the position grabber for its
// key, then the current tool for its key.
void setLastTools(TToolState& st, const IToolKeyMap& keys);
// Refills the cycle of details from the bindings; the magic wand, both
// grabbers and the zoom have fixed entries.
void setNextDetails(TToolState& st, const IToolKeyMap& keys);

// The detail a tool button of kind k selects: the kind's remembered detail,
// or with cycling the next one when k is already the kind in use and no
// tool change runs.
TToolDetail toolOfKind(const TToolState& st, TToolKind k, bool cycle);
// The same for a tool key; false when the key has no slot.
bool toolOfKey(const TToolState& st, uint16_t key, TToolKind k, bool cycle, TToolDetail& d);

// The main window's paint level a painting tool asks for; false for a tool
// that does not paint.
bool paintLevelOfTool(TToolDetail d, ePaintLevel& level);

// ---- cursors ----

// The slot a user's cursor file is registered in, and the slot nothing is
// registered in (the screen's default cursor).
inline constexpr int16_t kUserCursorSlot = 38;
inline constexpr int16_t kDefaultCursorSlot = 54;

using TBrushCursors = std::array<int16_t, PAINT_MODE_COUNT>;
using TToolCursors = std::array<int16_t, TOOL_SUB_KIND_COUNT>;

// The painting tools' cursors: the precision cursor, the user's cursor in its
// slot when one was loaded, else the tool-shaped cursors.
TBrushCursors brushCursorTable(bool precision, bool userCursorLoaded);
TToolCursors toolCursorTable(bool precision);
