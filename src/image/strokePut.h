// The painting state of a stroke or fill (its put context), the air maps and
// the small 32-bit puts that work on the destination alpha.
//
// The older brush engines, the fills and several document operations draw
// single pixels through four put slots instead of calling a put directly.
// The slots are chosen once per stroke from the stroke's switches (screen
// tone, gradation, transparency protection) and from whether a selection mask
// applies, so that the drawing loops stay free of tests.
//
// Everything those puts read travels in one SPutContext: the slots, the dab
// puts of the drawing primitives, the mask, the screen tone and gradation
// sources, the air map and the gamma curve. The document builds a context for
// one stroke or fill (its buildPutContext), the window adds what only it
// knows, and a CPutContextScope installs it on the calling thread while the
// stroke or fill is drawn. Tests and benchmarks build the context they need.
// A thread with nothing installed paints through a default context of its
// own (plain puts, no mask, no tone, the linear air map), so a merge or
// filter thread that draws a dab never sees a stroke's state.
#pragma once

#include <array>
#include <cstdint>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/drawPrims.h"
#include "image/exUtils.h"
#include "image/pixelOps.h"
#include "image/vch.h"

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

// ---- the stroke's switches ----

// The part of a stroke that chooses its puts. The brush engine's stroke
// carries these fields by deriving from this record.
struct TStrokePutSwitches {
    eAirMap m_abMap = ABMAP_LINEAR;
    bool m_bUseTone = false;
    bool m_bUseGradation = false;
    bool m_bProtectMask = false;

    // Stores the transparency protection; with refresh the installed
    // context's put slots are chosen again (setupStrokePutFunctions). True
    // when the value changed.
    bool switchMaskProtection(bool on, bool refresh);
};

// ---- what the puts ask of the outside ----
//
// Small interfaces the window fills; a null pointer in the context means the
// thing is absent. Opacities passed in and returned are 0..255.

// The screen-tone pattern of the stroke.
class IToneSource {
public:
    virtual ~IToneSource() = default;
    // a weighted by the pattern at (x, y); a unchanged without a pattern.
    virtual uint32_t effect(int32_t x, int32_t y, uint32_t a) const = 0;
};

// The document's gradient.
class IGradSource {
public:
    virtual ~IGradSource() = default;
    // The gradient colour at (x, y), red in the low byte, alpha in the high.
    virtual uint32_t color(int32_t x, int32_t y) const = 0;
};

// ---- the put context ----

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

using TAirMapTable = std::array<uint32_t, AIRMAP_SIZE>;

// The default slots (declared again below with their rules).
void setPixelEx1Thunk(uint8_t* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0);
void setPixelEx4Thunk(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0);
void maxPutByte(uint8_t* dst, uint32_t value, uint32_t alpha);

struct SPutContext {
    // Default slots (setPixelEx1Thunk, setPixelEx4Thunk, maxPutByte,
    // pixelPutAlpha), default dab puts, nothing limiting, the linear air map
    // and the identity gamma curve.
    SPutContext();
    // The same with the given tables.
    constexpr SPutContext(const TAirMapTable& air, const TAirMapTable& gamma)
        : slots{setPixelEx1Thunk, setPixelEx4Thunk, maxPutByte, pixelPutAlpha},
          channelDabPut(defaultChannelDabPut), tcDabPut(defaultTCDabPut), airMap(air), gammaCurve(gamma) {}

    SStrokePutSlots slots;
    // The dab puts the drawing primitives write through (drawPrims.h).
    fptrChannelDabPut channelDabPut;
    fptrTCDabPut tcDabPut;

    // The selection mask, when one limits painting: the put at layer
    // position (x, y) is weighted by the byte at (x, y) + maskOffset of this
    // image, and dropped outside it. Not owned.
    const CBlockVCH* mask = nullptr;
    sPos maskOffset{0, 0};
    // Not owned.
    const IToneSource* tone = nullptr;
    const IGradSource* grad = nullptr;

    // What setupStrokePutForPaper reads of the document: its layer count, the
    // active layer's transparency lock, whether it is at the first paint
    // level. The document's builder fills them.
    int32_t layerCount = 0;
    bool layerLockTransparent = false;
    bool paintLevelQs1 = false;
    // The window that shows the document is replaying drawing events; set by
    // whoever builds the context.
    bool playingEvents = false;

    // The air map the dab renderers read by distance from the dab centre,
    // built for airMapKind, and the gamma curve of the lightness-curve put.
    eAirMap airMapKind = ABMAP_LINEAR;
    TAirMapTable airMap;
    TAirMapTable gammaCurve;
};

// The calling thread's installed context, its default one when none is.
SPutContext& currentPutContext();

// Installs ctx on the calling thread for the scope's lifetime and puts the
// one before back at its end, also when the work in between throws. Scopes
// nest; ctx must outlive the scope.
class CPutContextScope {
public:
    explicit CPutContextScope(SPutContext& ctx);
    ~CPutContextScope();
    CPutContextScope(const CPutContextScope&) = delete;
    CPutContextScope& operator=(const CPutContextScope&) = delete;

private:
    SPutContext* m_prev;
};

// The installed context's slots. The brush code may swap innerPut32 for the
// duration of a dab; CStrokePutSlotsGuard puts everything back.
SStrokePutSlots& strokePutSlots();

// Saves the installed context's slots and restores them when it goes out of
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

// The installed context's air map and the kind it was last built for, and
// its gamma curve for the lightness-curve put (the brush code rebuilds it
// with buildGammaAirMap when a burn or dodge stroke begins).
uint32_t* getAirMapTable();
eAirMap getAirMapKind();
uint32_t* getGammaCurveTable();

// Stores kind in the stroke (when given). Unless force is set, nothing more
// when kind is the kind ctx's table was last built for; otherwise records
// kind and rebuilds ctx's air map. The second form works on the installed
// context.
void setAirMap(SPutContext& ctx, TStrokePutSwitches* stroke, eAirMap kind, bool force);
void setAirMap(TStrokePutSwitches* stroke, eAirMap kind, bool force);

// ---- choosing the slots ----

// The installed context's slots and dab puts at their defaults and its
// linear air map rebuilt; mask, sources and document facts stay.
void initPixelPutUnit();

// The stroke's air map (without force), then ctx's slots from the stroke's
// switches and whether ctx has a mask (a null stroke counts as all switches
// off):
//   tone       SetPixelEx1: putEx1MaskTone / putEx1Tone
//              SetPixelEx4: putEx4MaskToneGrad / putEx4ToneGrad with
//              gradation, putEx4MaskTone / putEx4Tone without
//   no tone    SetPixelEx1: putEx1Mask / setPixelEx1Thunk
//              SetPixelEx4: putEx4MaskGrad / putEx4Grad with gradation,
//              putEx4Mask / setPixelEx4Thunk without
// (first name with the mask, second without). pixelAtEx1 and pixelAtEx4
// become the dab puts of the drawing primitives, and innerPut32 becomes
// pixelPutAlpha when the stroke protects transparency, else
// putPixelAlphaOver. innerPut8 is not the set-up's to choose. The second
// form works on the installed context.
void setupStrokePutFunctions(SPutContext& ctx, TStrokePutSwitches* stroke);
void setupStrokePutFunctions(TStrokePutSwitches* stroke);
// setupStrokePutFunctions; with a document that has layers (layerCount > 0)
// the stroke takes the active layer's transparency lock as its protection
// (which chooses the slots again); and while the window replays a
// first-paint-level drawing, innerPut32 keeps the destination alpha
// (pixelPutAlpha) whatever the stroke says.
void setupStrokePutForPaper(SPutContext& ctx, TStrokePutSwitches* stroke);
// The stroke's air map rebuilt by force, then setupStrokePutFunctions, both
// on the installed context.
void refreshStrokePut(TStrokePutSwitches* stroke);

// ---- slot routines ----
//
// They read the installed context. The mask effect is a * m / 255 (as
// (a * m * 32897) >> 23) for the mask byte m at (x, y) + maskOffset, 0
// outside the mask image; the tone effect is tone->effect at (x, y). Each
// returns the opacity it leaves, and 0 leaves the pixel untouched where a
// test of it is stated. Without a mask the mask effect passes the opacity
// through; without a tone source so does the tone effect. Without a gradient
// source the gradation puts draw nothing.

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
// g := the gradient colour at (x, y); inner32(dst, g with red and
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
// The pixel's HSL lightness mapped through the installed context's gamma curve, the
// result put over the pixel with pixelPutAlpha at a. col is not used.
void lightnessCurvePut(sBGRA* dst, uint32_t col, uint32_t a);

// putPixelAlphaOver, inline for the row loops of the span forms and the dab
// rasterisers.
inline void putPixelAlphaOverInline(sBGRA* dst, uint32_t col, uint32_t a) {
    a &= 255u;
    if (a == 0) return;
    if (a == 255) {
        dst->all = col | 0xFF000000u;
        return;
    }
    const uint32_t ad = dst->A;
    if (ad == 255) {
        pixelPutAlphaInline(dst, col, a);
        return;
    }
    // Never 0: it is at least a.
    const uint32_t an = ad + MulTable[a * 256u + (255u - ad)];
    dst->A = static_cast<uint8_t>(an);
    pixelPutAlphaInline(dst, col, (a * 255u) / an);
}

// ---- span forms ----
//
// A put over n pixels of one row: pixel k lies at dst + k and at layer
// position (x + k, y), its opacity is alpha[k], and an opacity of 0 leaves
// the pixel untouched. The bytes are those of the per-pixel put called on
// each pixel from left to right; the forms of the plain puts work on several
// pixels at once.

void pixelPutAlphaSpan(sBGRA* dst, uint32_t col, const uint8_t* alpha, int32_t n);
// Whether the plain spans may use AVX-512 where the processor has it (the
// default): the same bytes. Returns the setting before.
bool setStrokeSpanMaskLanes(bool on);
void putPixelAlphaOverSpan(sBGRA* dst, uint32_t col, const uint8_t* alpha, int32_t n);
void maxPutByteSpan(uint8_t* dst, uint32_t value, const uint8_t* alpha, int32_t n);
// Any inner put: the forms above for their puts, else the put per pixel.
void innerPut32Span(fptrPixelPut4core put, sBGRA* dst, uint32_t col, const uint8_t* alpha, int32_t n);
void innerPut8Span(fptrPixelPut1core put, uint8_t* dst, uint32_t value, const uint8_t* alpha, int32_t n);
// Any slot: for the plain slots the installed inner put's span, else the
// slot per pixel.
void setPixelEx4Span(fptrSetPixelEx4 slot, sBGRA* dst, int32_t x, int32_t y, uint32_t col,
                     const uint8_t* alpha, int32_t n);
void setPixelEx1Span(fptrSetPixelEx1 slot, uint8_t* dst, int32_t x, int32_t y, uint32_t col,
                     const uint8_t* alpha, int32_t n);
