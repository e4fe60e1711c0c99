// The rules of the palette's keys apart from its widgets: what a shortcut
// command does, when a held tool key makes its tool temporary, which
// temporary input mode the modifier keys held at a press on the canvas ask
// for, and the key steps of the brush size. Plain data and plain functions,
// driven by the tests without a window.
#pragma once

#include <cstdint>

#include "tools/mode.h"

// ---- shortcut commands the palette acts on ----

enum class EToolKeyAction : uint8_t {
    none,         // not the palette's: left unconsumed
    toolKind,     // ChangeToolByKey with kind
    swapColors,   // foreground and background exchanged
    initColors,   // black and white again
    rulerEdit,    // the ruler edit button toggled
    density,      // tool density arg (10 .. 100)
    brushStep,    // arg -1 previous, +1 next brush
    radiusStep,   // arg +1 larger, -1 smaller; minRadius for the minimum radius
    rotationStep, // arg +1 clockwise, -1 anticlockwise
    layerMove,    // arg +1 the active layer up, -1 down
    layerSelect,  // arg +1 the next visible layer above, -1 below
    strokeMethod, // arg 0 .. 6
};

struct SToolKeyCommand {
    EToolKeyAction action = EToolKeyAction::none;
    TToolKind kind = tkPencil;
    int32_t arg = 0;
    bool minRadius = false;
};

// What a shortcut command id means to the palette.
SToolKeyCommand toolKeyCommand(uint16_t id);

// ---- the palette's key and mouse hooks ----

enum TToolWindowState : uint8_t {
    twsToolModeChanged = 0x01, // the pressed key acted; its repeats are swallowed
    twsToolShiftMode = 0x02,   // the current tool is the temporary one of a held key
    twsHookKey = 0x04,         // a key is down
    twsHookMouse = 0x08,       // a button operation runs on the canvas
    twsHookSysMode = 0x10,     // a temporary input mode of modifier keys is active
};

// The tool-shift timer measured on the program's clock: it runs from a tool
// key's press and fires once when the key has been held for the hold time.
// It is polled (by the palette's own ticking and at every hook), so a test
// clock drives it exactly.
struct TToolShift {
    uint8_t status = 0;
    bool running = false;
    uint32_t startedAt = 0;

    bool has(uint8_t bit) const { return status & bit; }
    void start(bool useToolShift, uint32_t now) {
        if (!useToolShift || running) return;
        running = true;
        startedAt = now;
    }
    // Fires the timer when its time is up; true when it fired now.
    bool poll(bool useToolShift, uint32_t holdMs, uint32_t now) {
        if (!running || uint32_t(now - startedAt) < holdMs) return false;
        running = false;
        if (useToolShift) status |= twsToolShiftMode;
        return true;
    }
    // A key release: true when the tool before the shift must come back.
    bool keyUp(bool useToolShift) {
        status &= uint8_t(~twsToolModeChanged);
        if (useToolShift) running = false;
        bool back = false;
        if (has(twsToolShiftMode) && has(twsHookKey) && !has(twsHookMouse)) {
            back = true;
            status &= uint8_t(~twsToolShiftMode);
        }
        status &= uint8_t(~twsHookKey);
        return back;
    }
    // A button release: true when the tool before the shift must come back
    // (its key was let go while the button was down).
    bool mouseUp(bool playing) {
        if (!has(twsHookMouse)) return false;
        bool back = false;
        if (!playing && has(twsToolShiftMode) && !has(twsHookKey)) {
            back = true;
            status &= uint8_t(~twsToolShiftMode);
        }
        status &= uint8_t(~twsHookMouse);
        return back;
    }
};

// ---- temporary input modes of held modifier keys ----

struct SSysModeQuery {
    // Keys held now.
    bool alt = false, ctrl = false, shift = false, space = false;
    // The older assignment of modifier keys.
    bool oldScheme = false;
    bool layerMoveWithCtrlKey = false;
    // The current tool's mode and its code inside the mode.
    eSYSMODE mode = SYSMODE_PAINT;
    int32_t subCode = 0;
    // The document window and its document.
    bool windowSet = false;
    bool freeTransform = false;
    bool hasActiveMask = false;
    bool activeLayerIsText = false;
    bool textEditorOpen = false;
    bool playing = false;
    bool skipSelectionMove = false;
    // Asked only when the selection move is a candidate.
    bool (*cursorOnSelection)(const void* ctx) = nullptr;
    const void* ctx = nullptr;
};

// The mode a press on the canvas takes with the keys held now; false when
// the current tool's own mode stays.
bool checkSysModeRule(const SSysModeQuery& q, eSYSMODE& mode, int32_t& subCode);

// ---- pen size steps ----

// One key step along the radius slider's curve: the slider position p
// (0..1 over the radius range 0.1 .. 500) moved by a constant distance in
// slider space, so small radii change by fractions of a pixel and large ones
// by many. dir +1 grows, -1 shrinks. Single precision throughout, as the
// slider computes it.
float radiusStepPosition(float p, int32_t dir);
// The same along the image-nib scale curve over the scale range lo .. hi
// (1 = 100 % sits at the middle of the slider).
float scaleStepPosition(float p, float lo, float hi, int32_t dir);
// The slider's distance per key step.
inline constexpr float kNibSizeKeyStep = 0.028f;
// The nib turns by this many degrees per key step.
inline constexpr float kNibRotationKeyStep = 15.0f;
