/*
 * Draws single pixels of a stroke through function slots held in a per-thread put context, and
 * builds the fall-off tables that context carries. Set-up turns the stroke's switches and the
 * context's mask into a choice of slots. A drawing primitive then enters at pixelAtEx1 or
 * pixelAtEx4, which check bounds and call the chosen slot; the slot weights the opacity by mask
 * and tone, may swap in the gradient colour, and hands over to the inner put, which changes the
 * bytes. Set-up must therefore run after the mask and switches are in place and before the first
 * pixel.
 */
#include "image/strokePut.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "image/Numeric.h"
#include "image/colorSpace.h"

namespace {

using AirMap = std::array<uint32_t, AIRMAP_SIZE>;

// As a divisor this makes the first entry stand for exactly 0 and the last for exactly 1.
constexpr int32_t kLast = AIRMAP_SIZE - 1;
// Entries of the flat shape that stay full before the edge falls off.
constexpr int32_t kFlatFullEntries = 1844;
constexpr int32_t kFlatEdgeSteps = kLast - kFlatFullEntries; // 203
constexpr long double kFullL = 16711680.0L;                  // AIRMAP_FULL

// a * b / c rounded to nearest, halves away from zero, for a, b >= 0 and
// c > 0: the platform's rounding multiply-divide.
constexpr uint32_t mulDivRound(int64_t a, int64_t b, int64_t c) {
    // Adding half of c before the division rounds to nearest: 16711680 * 1 / 203 is 82323.55 and
    // gives 82324. The doubled product reaches about 6.8e10 for these tables, so 32 bits would
    // overflow.
    return static_cast<uint32_t>((2 * a * b + c) / (2 * c));
}

constexpr AirMap makeLinearAirMap() {
    AirMap t{};
    for (int32_t i = 0; i < AIRMAP_SIZE; ++i) t[i] = mulDivRound(AIRMAP_FULL, kLast - i, kLast);
    return t;
}

// i / 2047 as a float, the quotient taken in extended precision first.
constexpr float unitFraction(int32_t i) {
    return static_cast<float>(static_cast<long double>(i) / static_cast<long double>(kLast));
}

// The 16.16 value of f rounded to nearest, ties to even, as floatToFix gives
// it; usable at compile time for the initial curve.
constexpr uint32_t fixOfUnitFloat(float f) {
    // Scaling by a power of two loses no bits here, so the comparison with exactly one half below
    // is reliable.
    const long double v = static_cast<long double>(f) * 65536.0L;
    auto n = static_cast<uint32_t>(v);
    const long double frac = v - static_cast<long double>(n);
    // A tie moves up from an odd n alone: 2.5 stays 2, 3.5 becomes 4.
    if (frac > 0.5L || (frac == 0.5L && (n & 1u) != 0)) ++n;
    return n;
}

// The curve of gamma 1, so that the lightness put changes nothing until the
// brush code builds its own curve.
constexpr AirMap makeIdentityCurve() {
    AirMap t{};
    for (int32_t i = 0; i < AIRMAP_SIZE; ++i) t[i] = fixOfUnitFloat(unitFraction(i));
    return t;
}

// Both tables are compile-time constants because g_pristine is constinit and copies them in its
// initialiser.
constexpr AirMap kLinearAirMap = makeLinearAirMap();
constexpr AirMap kIdentityCurve = makeIdentityCurve();

// Scales a curve value to 16.16 and clamps it to 0 .. AIRMAP_FULL, so rounding noise just outside
// 0 .. 1 cannot wrap to a huge unsigned entry. 0.5 gives 8355840.
uint32_t truncFull(long double unit) {
    const int64_t v = Trunc(unit * kFullL);
    return v <= 0 ? 0u : static_cast<uint32_t>(std::min<int64_t>(v, AIRMAP_FULL));
}

// The curves are evaluated in extended precision from a single-precision
// position, as the dab shapes of recorded drawings were.
void buildFlat90(uint32_t* t) {
    for (int32_t i = 0; i < kFlatFullEntries; ++i) t[i] = AIRMAP_FULL;
    // j = 0 subtracts nothing, so entry 1844 is still full; entry 1845 is 16711680 - 82324 =
    // 16629356, and j = 203 brings entry 2047 to exactly 0.
    for (int32_t j = 0; j <= kFlatEdgeSteps; ++j) {
        t[kFlatFullEntries + j] = AIRMAP_FULL - mulDivRound(AIRMAP_FULL, j, kFlatEdgeSteps);
    }
}

// A quarter circle, sqrt(1 - v * v): flat at the centre and steep at the rim. v never exceeds 1,
// so the root never sees a negative number.
void buildCircle(uint32_t* t) {
    for (int32_t i = 0; i < AIRMAP_SIZE; ++i) {
        const long double v = unitFraction(i);
        t[i] = truncFull(sqrtl(1.0L - v * v));
    }
}

// The cubic 2v^3 - 3v^2 + 1 runs from 1 to 0 with zero slope at both ends; v = 0.5 gives 0.25 -
// 0.75 + 1 = 0.5.
void buildRoundTop(uint32_t* t) {
    for (int32_t i = 0; i < AIRMAP_SIZE; ++i) {
        const long double v = unitFraction(i);
        t[i] = truncFull(2.0L * v * v * v - 3.0L * v * v + 1.0L);
    }
}

void buildLinear(uint32_t* t) {
    std::copy(kLinearAirMap.begin(), kLinearAirMap.end(), t);
}

// A circle arc bent inwards, which leaves a sharp peak at the centre: halfway out w is 0.5 and the
// value is already down to 1 - sqrt(0.75), about 0.13.
void buildPinTop(uint32_t* t) {
    for (int32_t i = 0; i < AIRMAP_SIZE; ++i) {
        const float w = 1.0f - unitFraction(i);
        const long double lw = w;
        t[i] = truncFull(1.0L - sqrtl(1.0L - lw * lw));
    }
}

// Read by every thread that has never changed its context, and never
// written: a thread that asks for its context to change it gets a default
// context of its own first. So the per-pixel routines below reach their
// context through one thread-local pointer that is never null.
constinit SPutContext g_pristine{kLinearAirMap, kIdentityCurve};
// Constant initialisation lets a new thread read the pointer without running an initialiser first.
constinit thread_local SPutContext* t_current = &g_pristine;

// Builds the thread's own context on its first request to change one and makes it current. Staying
// out of line keeps ctx() down to a load and a compare.
[[gnu::noinline]] SPutContext& installThreadDefault() {
    thread_local SPutContext defaults;
    t_current = &defaults;
    return defaults;
}

// For reading, per pixel.
inline const SPutContext& readCtx() {
    return *t_current;
}

// For changing.
inline SPutContext& ctx() {
    SPutContext* c = t_current;
    // The pristine context is shared between threads, so it is swapped for the thread's own before
    // a writable reference leaves here. A reference taken earlier from readCtx still points at the
    // shared one.
    if (c == &g_pristine) [[unlikely]]
        return installThreadDefault();
    return *c;
}

inline uint32_t clampOpacity(uint32_t v) {
    return v < 255u ? v : 255u;
}

// Without a mask nothing limits the put.
inline uint32_t maskEffect(const SPutContext& c, int32_t x, int32_t y, uint32_t a) {
    a &= 255u;
    const CBlockVCH* m = c.mask;
    if (m == nullptr) return a;
    // Taken in 64 bits: a hostile offset must not wrap onto the image.
    const int64_t mx = int64_t(x) + c.maskOffset.x, my = int64_t(y) + c.maskOffset.y;
    if (mx < 0 || my < 0 || mx >= m->imageSize.x || my >= m->imageSize.y) return 0;
    // Multiplying by 32897 and shifting by 23 divides by 255, rounding down: a = 128 with m = 128
    // gives 64, and m = 255 leaves a unchanged. The largest product, 255 * 255 * 32897, still fits
    // in 32 unsigned bits.
    return (a * m->getColor(int32_t(mx), int32_t(my)) * 32897u) >> 23;
}

// Without a tone source there is no pattern to weight by.
inline uint32_t toneEffect(const SPutContext& c, int32_t x, int32_t y, uint32_t a) {
    a &= 255u;
    if (c.tone == nullptr) return a;
    // The inner puts look at the low byte alone, so an unclamped 256 from the source would count
    // as 0.
    return clampOpacity(c.tone->effect(x, y, a));
}

// The gradient colour at (x, y) as a pixel colour (blue low), with its alpha.
inline bool gradColour(const SPutContext& c, int32_t x, int32_t y, uint32_t& colour) {
    // colour stays unset on false, so callers must test the result before using it.
    if (c.grad == nullptr) return false;
    colour = rgbaToBGRA(c.grad->color(x, y));
    return true;
}

// The gradient's own alpha scales the opacity. There is no test for 0, so the inner put is also
// called with opacity 0.
void gradPut(const SPutContext& c, sBGRA* dst, int32_t x, int32_t y, uint32_t a0) {
    uint32_t g;
    if (!gradColour(c, x, y, g)) return;
    c.slots.innerPut32(dst, g, mul255(a0 & 255u, g >> 24));
}

// The tone is tested first, so pixels the pattern drops cost no gradient lookup. The gradient's
// alpha stays in the high byte of g, where an inner put such as fadeAlphaPut can still read it.
void toneGradPut(const SPutContext& c, sBGRA* dst, int32_t x, int32_t y, uint32_t a0) {
    const uint32_t v = toneEffect(c, x, y, a0);
    if (v == 0) return;
    uint32_t g;
    if (!gradColour(c, x, y, g)) return;
    c.slots.innerPut32(dst, g, v);
}

} // namespace

// ---- air maps ----

void buildAirMap(uint32_t* table, eAirMap kind) {
    // The top bit of the kind is ignored, so 129 builds the circle just as 1 does.
    switch (static_cast<uint32_t>(kind) & 127u) {
    case ABMAP_FLAT90:
        return buildFlat90(table);
    case ABMAP_CIRCLE:
        return buildCircle(table);
    case ABMAP_ROUNDTOP:
        return buildRoundTop(table);
    case ABMAP_PINTOP:
        return buildPinTop(table);
    case ABMAP_LINEAR:
    default:
        return buildLinear(table);
    }
}

void buildGammaAirMap(uint32_t* table, float gamma) {
    const long double g = gamma;
    for (int32_t i = 0; i < AIRMAP_SIZE; ++i) {
        // Gamma 0 makes every entry 1, entry 0 included, since 0 to the power 0 is 1. Gamma 2
        // gives entry 1024 the value 0.25024, stored as 16400.
        long double x = powl(static_cast<long double>(i) / static_cast<long double>(kLast), g);
        // Written as a negated test so that NaN lands on 0 as well.
        if (!(x >= 0.0L)) x = 0.0L;
        if (x > 1.0L) x = 1.0L;
        table[i] = static_cast<uint32_t>(floatToFix(static_cast<float>(x)));
    }
}

int32_t lookupCurve(const uint32_t* table, int32_t v) {
    const uint32_t l = static_cast<uint32_t>(std::clamp<int32_t>(v, 0, static_cast<int32_t>(AIRMAP_FULL)));
    // The shift turns 0 .. 255 in 16.16 into 0 .. 2040, eighths of a level, which 2047 / 2040
    // stretches over the table: lightness 128 gives 1024 and then index 1027, full lightness gives
    // 2047. Capping the entry at 65536 keeps the product below within AIRMAP_FULL.
    const uint32_t e = std::min<uint32_t>(table[((l >> 13) * 2047u) / 2040u], 65536u);
    return static_cast<int32_t>(e * 255u);
}

// ---- the put context ----

SPutContext::SPutContext()
    : slots{setPixelEx1Thunk, setPixelEx4Thunk, maxPutByte, pixelPutAlpha},
      channelDabPut(defaultChannelDabPut), tcDabPut(defaultTCDabPut), airMap(kLinearAirMap),
      gammaCurve(kIdentityCurve) {}

SPutContext& currentPutContext() {
    return ctx();
}

// Reads the pointer directly instead of through ctx(), so installing a context does not create a
// thread default that may never be needed.
CPutContextScope::CPutContextScope(SPutContext& c) : m_prev(t_current) {
    t_current = &c;
}

// Scopes must end in reverse order on the thread that opened them, or a context that has already
// gone could become current again.
CPutContextScope::~CPutContextScope() {
    t_current = m_prev;
}

// The reference belongs to the context current at the call. CStrokePutSlotsGuard asks again when
// it ends, so a context scope opened after the guard has to close before it.
SStrokePutSlots& strokePutSlots() {
    return ctx().slots;
}

// Writing through this pointer leaves airMapKind as it was, so a later setAirMap of the same kind
// needs force to replace the written entries.
uint32_t* getAirMapTable() {
    return ctx().airMap.data();
}

eAirMap getAirMapKind() {
    return readCtx().airMapKind;
}

uint32_t* getGammaCurveTable() {
    return ctx().gammaCurve.data();
}

bool TStrokePutSwitches::switchMaskProtection(bool on, bool refresh) {
    const bool changed = m_bProtectMask != on;
    m_bProtectMask = on;
    // Comes after the store because set-up reads m_bProtectMask. It works on the installed
    // context, and runs even when the value did not change.
    if (refresh) setupStrokePutFunctions(this);
    return changed;
}

void setAirMap(SPutContext& c, TStrokePutSwitches* stroke, eAirMap kind, bool force) {
    if (stroke != nullptr) stroke->m_abMap = kind;
    // The raw kind is compared, before the top bit is dropped, so going from 1 to 129 rebuilds an
    // identical table.
    if (!force && kind == c.airMapKind) return;
    c.airMapKind = kind;
    buildAirMap(c.airMap.data(), kind);
}

void setAirMap(TStrokePutSwitches* stroke, eAirMap kind, bool force) {
    setAirMap(ctx(), stroke, kind, force);
}

// ---- choosing the slots ----

void initPixelPutUnit() {
    SPutContext& c = ctx();
    c.slots = {setPixelEx1Thunk, setPixelEx4Thunk, maxPutByte, pixelPutAlpha};
    c.channelDabPut = defaultChannelDabPut;
    c.tcDabPut = defaultTCDabPut;
    setAirMap(c, nullptr, ABMAP_LINEAR, true);
}

void setupStrokePutFunctions(SPutContext& c, TStrokePutSwitches* stroke) {
    // Without a stroke the air map stays as it is.
    if (stroke != nullptr) setAirMap(c, stroke, stroke->m_abMap, false);
    const bool tone = stroke != nullptr && stroke->m_bUseTone;
    const bool grad = stroke != nullptr && stroke->m_bUseGradation;
    const bool protect = stroke != nullptr && stroke->m_bProtectMask;
    // Decided once, here: a mask added to c later is ignored by a slot chosen without one until
    // set-up runs again.
    const bool masked = c.mask != nullptr;
    SStrokePutSlots& s = c.slots;
    if (tone) {
        s.SetPixelEx1 = masked ? putEx1MaskTone : putEx1Tone;
        if (grad) {
            s.SetPixelEx4 = masked ? putEx4MaskToneGrad : putEx4ToneGrad;
        } else {
            s.SetPixelEx4 = masked ? putEx4MaskTone : putEx4Tone;
        }
    } else {
        s.SetPixelEx1 = masked ? putEx1Mask : setPixelEx1Thunk;
        if (grad) {
            s.SetPixelEx4 = masked ? putEx4MaskGrad : putEx4Grad;
        } else {
            s.SetPixelEx4 = masked ? putEx4Mask : setPixelEx4Thunk;
        }
    }
    // These replace the default dab puts, so that the drawing primitives also go through the slots
    // chosen above.
    c.channelDabPut = pixelAtEx1;
    c.tcDabPut = pixelAtEx4;
    s.innerPut32 = protect ? pixelPutAlpha : putPixelAlphaOver;
}

void setupStrokePutFunctions(TStrokePutSwitches* stroke) {
    setupStrokePutFunctions(ctx(), stroke);
}

void setupStrokePutForPaper(SPutContext& c, TStrokePutSwitches* stroke) {
    setupStrokePutFunctions(c, stroke);
    if (stroke != nullptr && c.layerCount > 0) {
        // Refresh is off because it would choose slots in the installed context, which need not be
        // c; the call below does it for c. The lock overwrites the stroke's own protection
        // setting.
        stroke->switchMaskProtection(c.layerLockTransparent, false);
        setupStrokePutFunctions(c, stroke);
    }
    // The first paint level kept the layer's alpha; its drawings replay so.
    if (c.playingEvents && c.paintLevelQs1) c.slots.innerPut32 = pixelPutAlpha;
}

void refreshStrokePut(TStrokePutSwitches* stroke) {
    // Forced, so entries written by hand are replaced too; the set-up that follows then finds the
    // kind unchanged and does not build again.
    if (stroke != nullptr) setAirMap(stroke, stroke->m_abMap, true);
    setupStrokePutFunctions(stroke);
}

// ---- slot routines ----

void setPixelEx1Thunk(uint8_t* dst, int32_t /*x*/, int32_t /*y*/, uint32_t col, uint32_t a0) {
    // The inner put is looked up at each call, so swapping innerPut8 takes effect even for a
    // caller that already holds this slot's address.
    readCtx().slots.innerPut8(dst, col, a0);
}

void putEx1Mask(uint8_t* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0) {
    const SPutContext& c = readCtx();
    const uint32_t m = maskEffect(c, x, y, a0);
    if (m > 0) c.slots.innerPut8(dst, col, m);
}

void putEx1Tone(uint8_t* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0) {
    const SPutContext& c = readCtx();
    const uint32_t v = toneEffect(c, x, y, a0);
    if (v > 0) c.slots.innerPut8(dst, col, v);
}

void putEx1MaskTone(uint8_t* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0) {
    const SPutContext& c = readCtx();
    // Opacity 0 is passed on without a test; with maxPutByte it changes nothing, as a value of 0
    // never raises a byte.
    c.slots.innerPut8(dst, col, toneEffect(c, x, y, maskEffect(c, x, y, a0)));
}

void setPixelEx4Thunk(sBGRA* dst, int32_t /*x*/, int32_t /*y*/, uint32_t col, uint32_t a0) {
    readCtx().slots.innerPut32(dst, col, a0);
}

void putEx4Mask(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0) {
    const SPutContext& c = readCtx();
    const uint32_t m = maskEffect(c, x, y, a0);
    if (m > 0) c.slots.innerPut32(dst, col, m);
}

void putEx4Tone(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0) {
    const SPutContext& c = readCtx();
    const uint32_t v = toneEffect(c, x, y, a0);
    if (v > 0) c.slots.innerPut32(dst, col, v);
}

void putEx4MaskTone(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0) {
    putEx4Tone(dst, x, y, col, maskEffect(readCtx(), x, y, a0));
}

void putEx4Grad(sBGRA* dst, int32_t x, int32_t y, uint32_t /*col*/, uint32_t a0) {
    gradPut(readCtx(), dst, x, y, a0);
}

void putEx4ToneGrad(sBGRA* dst, int32_t x, int32_t y, uint32_t /*col*/, uint32_t a0) {
    toneGradPut(readCtx(), dst, x, y, a0);
}

void putEx4MaskGrad(sBGRA* dst, int32_t x, int32_t y, uint32_t /*col*/, uint32_t a0) {
    const SPutContext& c = readCtx();
    gradPut(c, dst, x, y, maskEffect(c, x, y, a0));
}

void putEx4MaskToneGrad(sBGRA* dst, int32_t x, int32_t y, uint32_t /*col*/, uint32_t a0) {
    const SPutContext& c = readCtx();
    toneGradPut(c, dst, x, y, maskEffect(c, x, y, a0));
}

void putEx4MaskErase(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0) {
    const SPutContext& c = readCtx();
    const uint32_t m = maskEffect(c, x, y, a0);
    if (m == 0) return;
    // Must be read before the put, which may raise the alpha of an empty pixel; the erase would
    // then leave part of that behind.
    const bool wasEmpty = dst->A == 0;
    c.slots.innerPut32(dst, col, m);
    // With m = 100, a pixel the put leaves at alpha 255 ends at 155; with m = 255 it ends at 0.
    dst->A = wasEmpty ? 0 : MulTable[dst->A * 256u + (255u - m)];
}

void pixelAtEx1(TChannel& image, int32_t x, int32_t y, uint32_t col, uint32_t a0) {
    // The slot routines receive a bare pixel pointer and cannot check it, so the bounds test has
    // to happen here.
    if (!image.isEnable() || !isInsideSize(x, y, image.m_dwWidth, image.m_dwHeight)) return;
    readCtx().slots.SetPixelEx1(image.seek(x, y), x, y, col, a0);
}

void pixelAtEx4(TMTC& image, int32_t x, int32_t y, uint32_t col, uint32_t a0) {
    if (!image.isEnable() || !isInsideSize(x, y, image.m_dwWidth, image.m_dwHeight)) return;
    readCtx().slots.SetPixelEx4(image.pixelAt(x, y), x, y, col, a0);
}

// ---- puts on the destination alpha ----

void maxPutByte(uint8_t* dst, uint32_t value, uint32_t alpha) {
    const uint8_t v = MulTable[(alpha & 255u) * 256u + (value & 255u)];
    // Taking the maximum keeps overlapping dabs from adding up: 80 put over 100 leaves 100.
    if (v > *dst) *dst = v;
}

// On an empty pixel a = 100 gives alpha 100 and colour opacity 100 * 255 / 100 = 255, so the old
// colour of the invisible pixel does not show through.
void putPixelAlphaOver(sBGRA* dst, uint32_t col, uint32_t a) {
    putPixelAlphaOverInline(dst, col, a);
}

void putPixelColorAlpha(sBGRA* dst, uint32_t col, uint32_t a) {
    pixelPutAlpha(dst, col, div255((a & 255u) * (col >> 24)));
}

void putPixelMixAlpha(sBGRA* dst, uint32_t col, uint32_t a) {
    a &= 255u;
    const uint32_t an = mix255(col >> 24, dst->A, a);
    dst->A = static_cast<uint8_t>(an);
    // When the alpha ends at 0 the colour bytes are left as they were.
    if (an > 0) pixelPutAlpha(dst, col, a);
}

void eraseAlphaPut(sBGRA* dst, uint32_t /*col*/, uint32_t a) {
    a &= 255u;
    if (a == 0) return;
    // The part taken off is at most the alpha itself, so the subtraction cannot go below 0.
    dst->A = static_cast<uint8_t>(dst->A - MulTable[dst->A * 256u + a]);
}

void fadeAlphaPut(sBGRA* dst, uint32_t col, uint32_t a) {
    a &= 255u;
    if (a == 0) return;
    // The old destination alpha plays no part, so repeated puts do not build up: colour alpha 200
    // at a = 128 gives 200 * 127 / 255 = 99 each time.
    dst->A = static_cast<uint8_t>(((col >> 24) * (255u - a)) / 255u);
}

void lightnessCurvePut(sBGRA* dst, uint32_t /*col*/, uint32_t a) {
    a &= 255u;
    if (a == 0) return;
    sHSLFixed hsl;
    colorToHSLFixed(dst->all, hsl);
    hsl.l = lookupCurve(readCtx().gammaCurve.data(), hsl.l);
    // The mapped colour is built in a copy, so that pixelPutAlpha still blends it with the
    // unchanged pixel.
    sBGRA t = *dst;
    hslFixedToColor(hsl, &t);
    pixelPutAlpha(dst, t.all, a);
}
