// The stroke pixel-put slots, the air maps and the small 32-bit puts that work
// on the destination alpha.
//
// The older brush engines, the fills and several document operations draw
// single pixels through four slots instead of calling a put directly. The
// slots are chosen once per stroke from the stroke's switches (screen tone,
// gradation, transparency protection) and from whether the document has an
// active selection mask, so that the drawing loops stay free of tests.
//
// Everything mutable here (the slots, the current window with its tone
// manager and mask, the air-map table, the gamma curve, the hooks below) is
// per thread. Strokes are drawn on the user-interface thread; a merge or
// filter thread that draws a dab sees its own untouched defaults.
//
// The mask, the document and the tone manager live in layers above this one.
// The slots reach them through SStrokePutHooks, which the application fills
// on the user-interface thread at start-up; a hook left empty answers as if
// the thing it asks about were absent.
#pragma once

#include <cstdint>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/drawPrims.h"
#include "image/exUtils.h"
#include "image/pixelOps.h"

class TDrawWindow;
class TPaper;
class CMaskData;
class CToneMngr;

// ---- air maps ----

// Fall-off shapes of the air-brush dabs. Stored in presets and drawing
// events; the value never changes.
enum eAirMap : uint8_t {
    ABMAP_FLAT90 = 0,
    ABMAP_CIRCLE = 1,
    ABMAP_ROUNDTOP = 2,
    ABMAP_LINEAR = 3,
    ABMAP_PINTOP = 4,
    ABMAP_MAX_NUM = 5, // the number of shapes, not a shape
};

// Entries of an air map and of the gamma curve; index 0 is the dab centre,
// the last the rim.
inline constexpr int32_t AIRMAP_SIZE = 2048;
// The full air-map value, 255 in 16.16.
inline constexpr uint32_t AIRMAP_FULL = 255u << 16;

// Fills table (AIRMAP_SIZE entries, 16.16, 0 .. AIRMAP_FULL) with the
// fall-off of kind & 127. Drawing events carry the kind, so one outside the
// list is possible: it builds the linear fall-off.
void buildAirMap(uint32_t* table, eAirMap kind);
// entry i := (i / 2047)^gamma in 16.16 rounded to nearest (0 .. 65536). A
// value outside 0 .. 1 (only a negative or NaN gamma gives one) is clamped.
void buildGammaAirMap(uint32_t* table, float gamma);
// v is a lightness 0 .. 255 << 16 (clamped into that range); the result is
// table[((v >> 13) * 2047) div 2040] * 255, again 0 .. 255 << 16 for a table
// of 0 .. 65536 (larger entries count as 65536).
int32_t lookupCurve(const uint32_t* table, int32_t v);

// This thread's air map, rebuilt by setAirMap, and the kind it was last built
// for (ABMAP_LINEAR until the first build). The dab renderers read it by
// distance from the dab centre.
uint32_t* getAirMapTable();
eAirMap getAirMapKind();
// This thread's gamma curve for the lightness-curve put; the brush code
// rebuilds it with buildGammaAirMap. The identity curve until then.
uint32_t* getGammaCurveTable();

// ---- the stroke's switches ----

// The part of a stroke that chooses its puts. The brush engine's stroke
// carries these fields by deriving from this record.
struct TStrokePutSwitches {
    eAirMap m_abMap = ABMAP_LINEAR;
    bool m_bUseTone = false;
    bool m_bUseGradation = false;
    bool m_bProtectMask = false;

    // Stores the transparency protection; with refresh the put slots are
    // chosen again (setupStrokePutFunctions). True when the value changed.
    bool switchMaskProtection(bool on, bool refresh);
};

// Stores kind in the stroke (when given). Unless force is set, nothing more
// when kind is the kind the table was last built for; otherwise records kind
// and rebuilds this thread's air map.
void setAirMap(TStrokePutSwitches* stroke, eAirMap kind, bool force);

// ---- slots ----

// The inner 8-bit put: value at opacity alpha into *dst.
using fptrPixelPut1core = void (*)(uint8_t* dst, uint32_t value, uint32_t alpha);

// The four slots. The per-pixel puts of this unit call the inner puts through
// them; callers read a slot once per dab or row and call it per pixel. A slot
// is never null.
struct SStrokePutSlots {
    fptrSetPixelEx1 SetPixelEx1;
    fptrSetPixelEx4 SetPixelEx4;
    fptrPixelPut1core innerPut8;
    fptrPixelPut4core innerPut32;
};

// The calling thread's slots. The brush code may swap innerPut32 for the
// duration of a dab; CStrokePutSlotsGuard puts everything back.
SStrokePutSlots& strokePutSlots();

// Saves the calling thread's slots and restores them when it goes out of
// scope, also when the work in between throws.
class CStrokePutSlotsGuard {
public:
    CStrokePutSlotsGuard() : m_saved(strokePutSlots()) {}
    ~CStrokePutSlotsGuard() { strokePutSlots() = m_saved; }
    CStrokePutSlotsGuard(const CStrokePutSlotsGuard&) = delete;
    CStrokePutSlotsGuard& operator=(const CStrokePutSlotsGuard&) = delete;

private:
    SStrokePutSlots m_saved;
};

// ---- what the slots ask of the layers above ----
//
// Each hook may be left null. Opacities passed in and returned are 0..255.
struct SStrokePutHooks {
    // The tone manager to use for a window (the main window's without one,
    // the player's during event playback).
    CToneMngr* (*getToneMngrFor)(TDrawWindow* window) = nullptr;
    // The document shown in a window.
    TPaper* (*getWindowPaper)(TDrawWindow* window) = nullptr;
    // The document's mask switch: masks limit painting.
    bool (*isMaskEnabled)(TPaper* paper) = nullptr;
    // The document's active mask, or null.
    CMaskData* (*getActiveMask)(TPaper* paper) = nullptr;
    // The mask exists and its mask image is enabled.
    bool (*maskHasImage)(CMaskData* mask) = nullptr;
    sPos (*getMaskViewPos)(CMaskData* mask) = nullptr;
    sPos (*getActiveLayerViewPos)(TPaper* paper) = nullptr;
    int32_t (*getLayerCount)(TPaper* paper) = nullptr;
    // The active layer's transparency lock.
    bool (*isActiveLayerLockTransparent)(TPaper* paper) = nullptr;
    // The window that owns the document is replaying drawing events.
    bool (*isOwnerPlayingEvents)(TPaper* paper) = nullptr;
    // The document is at the first paint level.
    bool (*isPaintLevelQs1)(TPaper* paper) = nullptr;

    // Per pixel. a weighted by the mask byte at mask position (x, y), 0
    // outside the mask image.
    uint32_t (*effectMask)(CMaskData* mask, int32_t x, int32_t y, uint32_t a) = nullptr;
    // a weighted by the current screen-tone pattern at (x, y); a unchanged
    // without a pattern.
    uint32_t (*effectScreenTone)(CToneMngr* tone, int32_t x, int32_t y, uint32_t a) = nullptr;
    // The document's gradient colour at (x, y), red in the low byte.
    uint32_t (*calcGradColor)(TPaper* paper, int32_t x, int32_t y) = nullptr;
};

// Replaces the calling thread's hooks. They take effect with the next
// refreshPutMask.
void setStrokePutHooks(const SStrokePutHooks& hooks);
const SStrokePutHooks& getStrokePutHooks();

// ---- choosing the slots ----

// The slots at their defaults (setPixelEx1Thunk, setPixelEx4Thunk,
// maxPutByte, pixelPutAlpha) and the linear air map, rebuilt. Every thread
// starts in this state.
void initPixelPutUnit();
// Makes window the target (null: none) and refreshes the mask.
void setPutTargetWindow(TDrawWindow* window);
TDrawWindow* getPutTargetWindow();
// Takes the tone manager for the target window, its document, and that
// document's active mask when its mask switch is on, with the offset from
// the active layer to the mask (mask viewPos minus layer viewPos) when the
// mask has an image.
void refreshPutMask();
// The state refreshPutMask left: the mask (null when none applies), its
// offset, the tone manager and the document.
CMaskData* getPutMask();
sPos getPutMaskOffset();
CToneMngr* getPutToneMngr();
TPaper* getPutPaper();

// refreshPutMask, the stroke's air map (without force), then the slots from
// the stroke's switches and whether the mask applies (a null stroke counts as
// all switches off):
//   tone       SetPixelEx1: putEx1MaskTone / putEx1Tone
//              SetPixelEx4: putEx4MaskToneGrad / putEx4ToneGrad with
//              gradation, putEx4MaskTone / putEx4Tone without
//   no tone    SetPixelEx1: putEx1Mask / setPixelEx1Thunk
//              SetPixelEx4: putEx4MaskGrad / putEx4Grad with gradation,
//              putEx4Mask / setPixelEx4Thunk without
// (first name with the mask, second without). pixelAtEx1 and pixelAtEx4
// become the dab-put slots of the drawing primitives, and innerPut32 becomes
// pixelPutAlpha when the stroke protects transparency, else
// putPixelAlphaOver.
void setupStrokePutFunctions(TStrokePutSwitches* stroke);
// setupStrokePutFunctions; with a document that has layers, the stroke takes
// the active layer's transparency lock as its protection (which chooses the
// slots again); and while the document's window replays a first-paint-level
// drawing, innerPut32 keeps the destination alpha (pixelPutAlpha) whatever
// the stroke says.
void setupStrokePutForPaper(TStrokePutSwitches* stroke, TPaper* paper);
// The stroke's air map rebuilt by force, then setupStrokePutForPaper without
// a document.
void refreshStrokePut(TStrokePutSwitches* stroke);

// ---- slot routines ----
//
// The mask effect is hooks.effectMask at (x + dx, y + dy), the tone effect
// hooks.effectScreenTone at (x, y); each returns the opacity it leaves, and 0
// leaves the pixel untouched where a test of it is stated. Without a mask the
// mask effect passes the opacity through; without a tone manager so does the
// tone effect. Without a document the gradation puts draw nothing.

// inner8(dst, col, a0).
void setPixelEx1Thunk(uint8_t* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0);
// m := mask effect of a0; m > 0: inner8(dst, col, m).
void putEx1Mask(uint8_t* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0);
// v := tone effect of a0; v > 0: inner8(dst, col, v).
void putEx1Tone(uint8_t* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0);
// The mask effect, the tone effect of its result, then inner8.
void putEx1MaskTone(uint8_t* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0);

// inner32(dst, col, a0).
void setPixelEx4Thunk(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0);
// m := mask effect of a0; m > 0: inner32(dst, col, m).
void putEx4Mask(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0);
// v := tone effect of a0; v > 0: inner32(dst, col, v).
void putEx4Tone(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0);
// The mask effect, then putEx4Tone with its result.
void putEx4MaskTone(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0);
// g := the document's gradient colour at (x, y); inner32(dst, g with red and
// blue swapped, mul255(a0, g's alpha)). col is not used.
void putEx4Grad(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0);
// v := tone effect of a0; v > 0: inner32(dst, the gradient colour with red
// and blue swapped, v); the gradient's alpha is not applied.
void putEx4ToneGrad(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0);
// The mask effect, then putEx4Grad / putEx4ToneGrad with its result.
void putEx4MaskGrad(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0);
void putEx4MaskToneGrad(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0);
// m := mask effect of a0; m > 0: inner32(dst, col, m), then the alpha
// becomes 0 when it was 0 before, else A * (255 - m) / 255 of the alpha A the
// put left: the selected part of the pixel is erased.
void putEx4MaskErase(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0);

// SetPixelEx1 / SetPixelEx4 on the pixel at (x, y) when that lies inside the
// image; nothing otherwise. These are the drawing primitives' dab puts while
// a stroke is set up.
void pixelAtEx1(TChannel& image, int32_t x, int32_t y, uint32_t col, uint32_t a0);
void pixelAtEx4(TMTC& image, int32_t x, int32_t y, uint32_t col, uint32_t a0);

// ---- puts on the destination alpha ----
//
// Only the low byte of an opacity counts.

// v := value * alpha / 255 (MulTable); raises *dst to v, never lowers it.
void maxPutByte(uint8_t* dst, uint32_t value, uint32_t alpha);
// Source-over with straight alpha: a = 255 replaces the pixel by the colour
// at alpha 255; onto an opaque pixel pixelPutAlpha; otherwise the alpha
// becomes A' = A + a * (255 - A) / 255 and the colour pixelPutAlpha at
// (a * 255) div A'.
void putPixelAlphaOver(sBGRA* dst, uint32_t col, uint32_t a);
// pixelPutAlpha at the opacity scaled by the colour's own alpha.
void putPixelColorAlpha(sBGRA* dst, uint32_t col, uint32_t a);
// The alpha moves towards the colour's alpha by a (mix255); when it is then
// above 0 the colour moves towards col by a.
void putPixelMixAlpha(sBGRA* dst, uint32_t col, uint32_t a);
// The alpha lowered by alpha * a / 255; the colour stays.
void eraseAlphaPut(sBGRA* dst, uint32_t col, uint32_t a);
// a > 0: the alpha becomes the colour's alpha faded by a,
// (col alpha) * (255 - a) div 255; the colour bytes stay.
void fadeAlphaPut(sBGRA* dst, uint32_t col, uint32_t a);
// The pixel's HSL lightness mapped through this thread's gamma curve, the
// result put over the pixel with pixelPutAlpha at a. col is not used.
void lightnessCurvePut(sBGRA* dst, uint32_t col, uint32_t a);
