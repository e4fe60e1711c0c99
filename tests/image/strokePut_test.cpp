// The stroke put unit: the air maps against their curves computed here, the
// choice of the put slots over every combination of its inputs, each slot
// routine with a mask image and recording doubles of the tone and gradient
// sources, the puts on the destination alpha against plain integer
// arithmetic, and the installing of put contexts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/colorSpace.h"
#include "image/drawPrims.h"
#include "image/pixelOps.h"
#include "image/strokePut.h"

namespace {

// ---- doubles of the window's sources ----

uint32_t mulShift255(uint32_t x) {
    // Multiplying by 32897 and shifting right by 23 gives the truncated x / 255 for any x up to
    // 65535, and the product still fits in 32 bits. For 255 * 128 = 32640 it gives 128; for 128 *
    // 200 = 25600 it gives 100.
    return (x * 32897u) >> 23;
}

// Stands in for the window's tone pattern with one value at each position, so an expected opacity
// is plain a * value / 255. The counter is mutable because the interface's method is const.
struct FakeTone final : IToneSource {
    uint8_t value = 255; // the pattern value everywhere
    mutable int calls = 0;
    uint32_t effect(int32_t, int32_t, uint32_t a) const override {
        ++calls;
        return mulShift255(a * value);
    }
};

// Answers with the same colour whatever the position. Its byte order is the reverse of the pixel's
// for red and blue, which lets the slot tests see whether the routine under test swaps them.
struct FakeGrad final : IGradSource {
    uint32_t rgba = 0; // red in the low byte
    mutable int calls = 0;
    uint32_t color(int32_t, int32_t) const override {
        ++calls;
        return rgba;
    }
};

// ---- recording inner puts ----

struct Recorded {
    int calls = 0;
    uint32_t col = 0, a = 0;
    const void* dst = nullptr;
};
// The slots hold plain function pointers, which cannot carry an object with them, so the recording
// puts leave what they saw in a global. SetUp clears it before each fixture test.
Recorded g_rec;

// Stores its arguments and leaves the pixel alone, so a test sees the exact colour and opacity
// that a slot routine worked out, before any blending rounds them.
void recordPut32(sBGRA* dst, uint32_t col, uint32_t a) {
    ++g_rec.calls;
    g_rec.dst = dst;
    g_rec.col = col;
    g_rec.a = a;
}
// Shares the record with the 32-bit double; the byte value lands in the col field and the opacity
// in a.
void recordPut8(uint8_t* dst, uint32_t value, uint32_t alpha) {
    ++g_rec.calls;
    g_rec.dst = dst;
    g_rec.col = value;
    g_rec.a = alpha;
}

struct RecordedEx {
    int calls = 0;
    const void* dst = nullptr;
    int32_t x = 0, y = 0;
    uint32_t col = 0, a = 0;
};
RecordedEx g_recEx;

// The right-hand side is built before the assignment, so the old call count is read and raised
// while the other fields are replaced.
void recordEx1(uint8_t* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0) {
    g_recEx = {g_recEx.calls + 1, dst, x, y, col, a0};
}
void recordEx4(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0) {
    g_recEx = {g_recEx.calls + 1, dst, x, y, col, a0};
}

// Every test paints through a fresh context of its own, installed for the
// test, so this thread's default context is never touched. An 8 x 8 mask,
// fully selected, stands ready; target() hands the context the mask and the
// two sources as a document and its window would.
class StrokePut : public ::testing::Test {
protected:
    // The order of these members matters. They are destroyed from last to first, so the scope puts
    // the previous context back while ctx still exists, and ctx goes before the mask and the
    // sources it points to.
    CBlockVCH mask{8, 8};
    FakeTone tone;
    FakeGrad grad;
    SPutContext ctx;
    // Holds on to ctx for the length of the test, so it has to be declared after it.
    CPutContextScope use{ctx};

    void SetUp() override {
        // The tests write into the mask and read it through the slots, so a mask image that could
        // not be set up ends the test here.
        ASSERT_TRUE(mask.isEnable());
        fillMask(255);
        // Both records are globals and would otherwise carry counts over from the test before.
        g_rec = {};
        g_recEx = {};
    }

    void fillMask(uint8_t v) {
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) mask.setPixel(x, y, v);
    }

    // Until this is called the context has neither mask nor sources, and some tests rely on that.
    // It also sets the mask pointer anew, so a test that wants no mask clears ctx.mask after the
    // call.
    void target(sPos maskOffset = {0, 0}) {
        ctx.mask = &mask;
        ctx.maskOffset = maskOffset;
        ctx.tone = &tone;
        ctx.grad = &grad;
    }
};

// ---- air maps ----

constexpr uint32_t kFull = 255u << 16;

// The curves as written: the position i / 2047 held as a float, the curve in
// extended precision, truncated.
uint32_t airMapFormula(eAirMap kind, int i) {
    // The narrowing to float is part of the expected value: the curves are then truncated, so a
    // position kept in higher precision could move an entry by one.
    const float v = static_cast<float>(static_cast<long double>(i) / 2047.0L);
    const long double lv = v;
    // The product is taken in 64 bits because 16711680 * 2047 is far beyond 32 bits. The quotient
    // is rounded to nearest, unlike the truncated curves below.
    const auto mulDiv = [](int64_t a, int64_t b, int64_t c) {
        return uint32_t(std::llround(double(a * b) / c));
    };
    switch (kind) {
    case ABMAP_FLAT90:
        // Full up to entry 1844, then a straight fall over the remaining 203 steps (2047 - 1844),
        // which ends at exactly 0 on the rim.
        return i < 1844 ? kFull : kFull - mulDiv(kFull, i - 1844, 203);
    case ABMAP_CIRCLE:
        return uint32_t(std::truncl(std::sqrt(1.0L - lv * lv) * 16711680.0L));
    case ABMAP_ROUNDTOP:
        // The cubic 2v^3 - 3v^2 + 1 is 1 at the centre, 0.5 halfway and 0 at the rim, and is level
        // at both ends.
        return uint32_t(std::truncl((2.0L * lv * lv * lv - 3.0L * lv * lv + 1.0L) * 16711680.0L));
    case ABMAP_LINEAR:
        return mulDiv(kFull, 2047 - i, 2047);
    case ABMAP_PINTOP: {
        // The subtraction is done in float before widening, so w carries float rounding as well.
        // With w = 1 at the centre the curve is full; with w = 0 at the rim it is 0, and it drops
        // steeply near the centre.
        const long double w = 1.0f - v;
        return uint32_t(std::truncl((1.0L - std::sqrt(1.0L - w * w)) * 16711680.0L));
    }
    default:
        return 0;
    }
}

constexpr eAirMap kKinds[] = {ABMAP_FLAT90, ABMAP_CIRCLE, ABMAP_ROUNDTOP, ABMAP_LINEAR, ABMAP_PINTOP};

TEST(AirMap, EntriesAtTheCentreTheFlatEdgeAndTheRim) {
    for (eAirMap kind : kKinds) {
        std::vector<uint32_t> t(AIRMAP_SIZE);
        buildAirMap(t.data(), kind);
        // 1843 and 1844 sit on either side of the point where the flat shape switches to its edge;
        // 0 and 2047 are the ends of each curve.
        for (int i : {0, 1843, 1844, 2047}) EXPECT_EQ(t[i], airMapFormula(kind, i)) << int(kind) << " @" << i;
    }
}

TEST(AirMap, EveryShapeFallsFromFullAtTheCentreToZeroAtTheRim) {
    for (eAirMap kind : kKinds) {
        std::vector<uint32_t> t(AIRMAP_SIZE);
        buildAirMap(t.data(), kind);
        // One below full is accepted at the centre, since a curve computed in floating point and
        // truncated may lose the last unit.
        EXPECT_GE(t[0] + 1, kFull) << int(kind);
        EXPECT_LE(t[0], kFull) << int(kind);
        EXPECT_EQ(t[2047], 0u) << int(kind);
        // Equal neighbours are allowed because the flat shape holds one value over its first 1845
        // entries.
        for (int i = 1; i < AIRMAP_SIZE; ++i) ASSERT_LE(t[i], t[i - 1]) << int(kind) << " @" << i;
    }
}

TEST(AirMap, KnownValues) {
    std::vector<uint32_t> t(AIRMAP_SIZE);
    buildAirMap(t.data(), ABMAP_FLAT90);
    EXPECT_EQ(t[1843], kFull);
    EXPECT_EQ(t[1844], kFull);          // the edge starts at full
    EXPECT_EQ(t[1845], kFull - 82324u); // 16711680 / 203, rounded
    buildAirMap(t.data(), ABMAP_LINEAR);
    EXPECT_EQ(t[1024], 8351758u); // 16711680 * 1023 / 2047 = 8351758.007
    buildAirMap(t.data(), ABMAP_CIRCLE);
    EXPECT_EQ(t[0], kFull);
}

TEST_F(StrokePut, SetAirMapRebuildsOnlyForANewKindOrByForce) {
    TStrokePutSwitches stroke;
    uint32_t* t = getAirMapTable();
    EXPECT_EQ(getAirMapKind(), ABMAP_LINEAR);
    EXPECT_EQ(t[1024], airMapFormula(ABMAP_LINEAR, 1024));

    // A marker that no rebuild would produce: while it is still there, the table has not been
    // written again.
    t[5] = 12345;
    setAirMap(&stroke, ABMAP_LINEAR, false);
    EXPECT_EQ(t[5], 12345u) << "same kind without force must not rebuild";
    EXPECT_EQ(stroke.m_abMap, ABMAP_LINEAR);

    stroke.m_abMap = ABMAP_FLAT90;
    setAirMap(&stroke, ABMAP_LINEAR, false);
    EXPECT_EQ(stroke.m_abMap, ABMAP_LINEAR) << "the kind is stored in the stroke even without a rebuild";

    // A null stroke is accepted; the kind then goes only to the context. Force rebuilds the table
    // although the kind is the same, which wipes the marker.
    setAirMap(nullptr, ABMAP_LINEAR, true);
    EXPECT_EQ(t[5], airMapFormula(ABMAP_LINEAR, 5));

    setAirMap(&stroke, ABMAP_CIRCLE, false);
    EXPECT_EQ(stroke.m_abMap, ABMAP_CIRCLE);
    EXPECT_EQ(getAirMapKind(), ABMAP_CIRCLE);
    EXPECT_EQ(t[1500], airMapFormula(ABMAP_CIRCLE, 1500));
}

TEST_F(StrokePut, AirMapKindIgnoresTheHighBitAndFallsBackToLinear) {
    TStrokePutSwitches stroke;
    // The kind is kept with its high bit in both the stroke and the context; only the choice of
    // curve drops it. Code that compares kinds must allow for the extra 128.
    setAirMap(&stroke, eAirMap(128 + ABMAP_PINTOP), false);
    EXPECT_EQ(uint32_t(stroke.m_abMap), 128u + ABMAP_PINTOP);
    EXPECT_EQ(uint32_t(getAirMapKind()), 128u + ABMAP_PINTOP);
    EXPECT_EQ(getAirMapTable()[700], airMapFormula(ABMAP_PINTOP, 700));

    // Kinds arrive from drawing events; one outside the list must not read
    // past the builders.
    setAirMap(&stroke, eAirMap(9), false);
    EXPECT_EQ(getAirMapTable()[700], airMapFormula(ABMAP_LINEAR, 700));
}

// ---- gamma curve ----

uint32_t gammaFormula(int i, float gamma) {
    // Mirrors the precision steps of the table: the power in long double, then narrowed to float,
    // then scaled so that 1.0 becomes 65536 and rounded to nearest.
    const long double x = std::pow(static_cast<long double>(i) / 2047.0L, static_cast<long double>(gamma));
    return uint32_t(std::llrint(static_cast<long double>(static_cast<float>(x)) * 65536.0L));
}

TEST(GammaAirMap, EntriesFollowThePowerCurve) {
    std::vector<uint32_t> t(AIRMAP_SIZE);
    for (float g : {0.5f, 1.0f, 2.0f, 1.0f / 1.7f}) {
        buildGammaAirMap(t.data(), g);
        for (int i = 0; i < AIRMAP_SIZE; ++i) ASSERT_EQ(t[i], gammaFormula(i, g)) << g << " @" << i;
        EXPECT_EQ(t[0], 0u);
        EXPECT_EQ(t[2047], 65536u);
    }
}

TEST(GammaAirMap, ImpossibleGammasStayInsideTheRange) {
    std::vector<uint32_t> t(AIRMAP_SIZE);
    buildGammaAirMap(t.data(), -1.0f);
    // With exponent -1 the power at 0 is infinite and at the other positions is 1 or more, so each
    // entry is held at the top value 65536.
    for (uint32_t v : t) ASSERT_EQ(v, 65536u);
    // NaN curves are NaN except at 1 (1 to any power is 1); they count as 0.
    buildGammaAirMap(t.data(), std::nanf(""));
    for (int i = 0; i < 2047; ++i) ASSERT_EQ(t[i], 0u) << i;
    EXPECT_EQ(t[2047], 65536u);
}

TEST_F(StrokePut, GammaCurveStartsAsTheIdentity) {
    std::vector<uint32_t> t(AIRMAP_SIZE);
    buildGammaAirMap(t.data(), 1.0f);
    const uint32_t* g = getGammaCurveTable();
    for (int i = 0; i < AIRMAP_SIZE; ++i) ASSERT_EQ(g[i], t[i]) << i;
}

TEST(LookupCurve, IndexesByLightnessAndScalesBy255) {
    std::vector<uint32_t> t(AIRMAP_SIZE);
    // Entries of three times their index let the result show which entry was read; the two ends
    // get values of their own so that clamping to either end can be recognised.
    for (int i = 0; i < AIRMAP_SIZE; ++i) t[i] = uint32_t(i) * 3;
    t[0] = 111;
    t[2047] = 65536;
    EXPECT_EQ(lookupCurve(t.data(), 0), 111 * 255);
    // Full lightness shifts down to 2040, and 2040 * 2047 / 2040 picks the last entry, 2047. Its
    // 65536 times 255 is 16711680, which is full lightness again.
    EXPECT_EQ(lookupCurve(t.data(), int32_t(kFull)), int32_t(kFull));
    // (128 << 16) >> 13 = 1024; 1024 * 2047 / 2040 = 1027.
    EXPECT_EQ(lookupCurve(t.data(), 128 << 16), 1027 * 3 * 255);
    // The low 13 bits are dropped, so lightness 8191 still reads entry 0.
    EXPECT_EQ(lookupCurve(t.data(), (1 << 13) - 1), 111 * 255);
    // Out of range lightness and oversized entries are held to the table.
    EXPECT_EQ(lookupCurve(t.data(), -5), 111 * 255);
    // Lightness above 255 << 16 would index past the end of the table; it reads the last entry
    // instead.
    EXPECT_EQ(lookupCurve(t.data(), 300 << 16), int32_t(kFull));
    t[0] = 0xFFFFFFFFu;
    // 0xFFFFFFFF * 255 does not fit the result, so the entry has to be limited before or during
    // the scaling for this to come out as full.
    EXPECT_EQ(lookupCurve(t.data(), 0), int32_t(kFull));
}

// ---- choosing the slots ----

struct SlotRow {
    // The three inputs of the choice. The gradient switch makes no difference to the 8-bit
    // routine, so rows that differ only in grad share the same ex1.
    bool tone, grad, masked;
    fptrSetPixelEx1 ex1;
    fptrSetPixelEx4 ex4;
};

// The choice as a table.
const SlotRow kSlotTable[] = {
    {true, true, true, putEx1MaskTone, putEx4MaskToneGrad},
    {true, true, false, putEx1Tone, putEx4ToneGrad},
    {true, false, true, putEx1MaskTone, putEx4MaskTone},
    {true, false, false, putEx1Tone, putEx4Tone},
    {false, true, true, putEx1Mask, putEx4MaskGrad},
    {false, true, false, setPixelEx1Thunk, putEx4Grad},
    {false, false, true, putEx1Mask, putEx4Mask},
    {false, false, false, setPixelEx1Thunk, setPixelEx4Thunk},
};

const SlotRow& expectedRow(bool tone, bool grad, bool masked) {
    for (const SlotRow& r : kSlotTable) {
        if (r.tone == tone && r.grad == grad && r.masked == masked) return r;
    }
    // The table holds all eight combinations of the three flags, so the loop finds a row each
    // time; this return only gives the function a value on every path.
    return kSlotTable[0];
}

TEST_F(StrokePut, SetupChoosesTheSlotsOverEveryInput) {
    // Which document state gives a mask is the document's builder's to say
    // (tests/document/Paper_put_test.cpp); here the context has one or not.
    for (bool masked : {false, true}) {
        // Each of the three low bits drives one switch, so 5 means tone and alpha protection
        // without gradation. With and without a mask this makes 16 rounds.
        for (int bits = 0; bits < 8; ++bits) {
            TStrokePutSwitches stroke;
            stroke.m_bUseTone = (bits & 1) != 0;
            stroke.m_bUseGradation = (bits & 2) != 0;
            stroke.m_bProtectMask = (bits & 4) != 0;
            ctx.mask = masked ? &mask : nullptr;
            // The dab puts go back to their defaults in each round, so the checks below show that
            // this set-up call exchanged them, not an earlier one.
            ctx.channelDabPut = defaultChannelDabPut;
            ctx.tcDabPut = defaultTCDabPut;
            // Null serves as a marker here: the set-up must leave it as it is. The usual put is
            // stored again at the end of the round.
            strokePutSlots().innerPut8 = nullptr;

            setupStrokePutFunctions(&stroke);

            const SStrokePutSlots& s = strokePutSlots();
            const SlotRow& want = expectedRow(stroke.m_bUseTone, stroke.m_bUseGradation, masked);
            SCOPED_TRACE(testing::Message() << "masked " << masked << " switches " << bits);
            EXPECT_EQ(s.SetPixelEx1, want.ex1);
            EXPECT_EQ(s.SetPixelEx4, want.ex4);
            // Alpha protection decides only the inner put: pixelPutAlpha with it,
            // putPixelAlphaOver without. It has no influence on which slot routine is chosen.
            EXPECT_EQ(s.innerPut32, stroke.m_bProtectMask ? &pixelPutAlpha : &putPixelAlphaOver);
            EXPECT_EQ(s.innerPut8, nullptr) << "the 8-bit inner put is not the setup's to choose";
            EXPECT_EQ(getChannelDabPut(), &pixelAtEx1);
            EXPECT_EQ(getTCDabPut(), &pixelAtEx4);
            EXPECT_EQ(ctx.mask, masked ? &mask : nullptr) << "the set-up leaves the mask alone";
            strokePutSlots().innerPut8 = maxPutByte;
        }
    }
}

TEST_F(StrokePut, SetupOfAContextLeavesTheInstalledOneAlone) {
    SPutContext other;
    other.mask = &mask;
    TStrokePutSwitches stroke;
    stroke.m_bUseTone = true;
    stroke.m_bProtectMask = true;
    stroke.m_abMap = ABMAP_CIRCLE;
    // This form writes to the context it is given, not to the installed one. The checks cover both
    // sides: other has the mask, tone and circle choices, while ctx still has what it was created
    // with.
    setupStrokePutFunctions(other, &stroke);
    EXPECT_EQ(other.slots.SetPixelEx4, &putEx4MaskTone);
    EXPECT_EQ(other.slots.innerPut32, &pixelPutAlpha);
    EXPECT_EQ(other.airMapKind, ABMAP_CIRCLE);
    EXPECT_EQ(other.airMap[1500], airMapFormula(ABMAP_CIRCLE, 1500));
    EXPECT_EQ(other.tcDabPut, &pixelAtEx4);
    EXPECT_EQ(&currentPutContext(), &ctx);
    EXPECT_EQ(ctx.slots.SetPixelEx4, &setPixelEx4Thunk);
    EXPECT_EQ(ctx.slots.innerPut32, &pixelPutAlpha);
    EXPECT_EQ(ctx.airMapKind, ABMAP_LINEAR);
    EXPECT_EQ(ctx.tcDabPut, &defaultTCDabPut);
}

TEST_F(StrokePut, SetupTakesTheStrokesAirMap) {
    TStrokePutSwitches stroke;
    stroke.m_abMap = ABMAP_ROUNDTOP;
    setupStrokePutFunctions(&stroke);
    EXPECT_EQ(getAirMapKind(), ABMAP_ROUNDTOP);
    EXPECT_EQ(getAirMapTable()[900], airMapFormula(ABMAP_ROUNDTOP, 900));
}

TEST_F(StrokePut, WithoutAMaskTheDabIsNotLimited) {
    TMTC img(8, 8);
    img.PixelFill(0xFF000000u);
    TStrokePutSwitches stroke;
    // A mask that would select nothing, but the context has none: the
    // document's mask switch was off (see the builder's tests).
    fillMask(0);
    target();
    // Has to come after target(), which stores the mask pointer again.
    ctx.mask = nullptr;
    setupStrokePutFunctions(&stroke);
    exDrawCircle(img, 4.0f, 4.0f, 3.5f, 0x00FFFFFFu, 1.0f, true, false);
    EXPECT_EQ(img.getColor(4, 4), 0xFFFFFFFFu);
}

TEST_F(StrokePut, ADabThroughTheSlotsIsLimitedByTheMask) {
    // The mask selects the left half of the layer; it lies one pixel to the
    // right of the layer, so layer column x reads mask column x + 1.
    for (int32_t y = 0; y < 8; ++y) {
        // Mask columns 0 to 4 are selected. With the offset of 1, layer column 3 reads mask column
        // 4 and is painted, while layer column 4 reads mask column 5 and is not.
        for (int32_t x = 0; x < 8; ++x) mask.setPixel(x, y, x < 5 ? 255 : 0);
    }
    target({1, 0});
    TStrokePutSwitches stroke;
    setupStrokePutFunctions(&stroke);

    TMTC img(8, 8);
    img.PixelFill(0x00000000u);
    exDrawCircle(img, 4.0f, 4.0f, 4.0f, 0x00204080u, 1.0f, false, false);
    EXPECT_EQ(img.getColor(3, 4), 0xFF204080u) << "selected: source-over at full opacity";
    EXPECT_EQ(img.getColor(4, 4), 0u) << "not selected: untouched";
    EXPECT_EQ(img.getColor(6, 4), 0u);
}

TEST_F(StrokePut, PaperSetupTakesTheLayerLockAndTheReplayOfTheFirstLevel) {
    target();
    // One paper state and the stroke's switch before the set-up, followed by the switch and the
    // inner put expected after it. The last two can disagree: a first-level replay uses the
    // alpha-keeping put while the stroke's own switch stays off.
    struct Case {
        int32_t layers;
        bool lock, playing, qs1, protectBefore;
        bool protectAfter;
        fptrPixelPut4core inner;
    };
    const Case cases[] = {
        {1, true, false, false, false, true, pixelPutAlpha},
        {1, false, false, false, true, false, putPixelAlphaOver},
        // Without layers the stroke keeps its own switch.
        {0, true, false, false, false, false, putPixelAlphaOver},
        // Replaying a first-level drawing keeps the alpha whatever the stroke says.
        {1, false, true, true, false, false, pixelPutAlpha},
        {1, false, true, false, false, false, putPixelAlphaOver},
        {1, false, false, true, false, false, putPixelAlphaOver},
    };
    for (const Case& k : cases) {
        // With at least one layer, the layer's lock overwrites the stroke's switch in both
        // directions: it turns it on in the first case and off in the second.
        ctx.layerCount = k.layers;
        ctx.layerLockTransparent = k.lock;
        ctx.playingEvents = k.playing;
        // The replay rule needs playingEvents and this flag together; the last two cases set only
        // one of them and get the ordinary put.
        ctx.paintLevelQs1 = k.qs1;
        TStrokePutSwitches stroke;
        stroke.m_bProtectMask = k.protectBefore;
        setupStrokePutForPaper(ctx, &stroke);
        EXPECT_EQ(stroke.m_bProtectMask, k.protectAfter) << k.layers << k.lock << k.playing << k.qs1;
        EXPECT_EQ(strokePutSlots().innerPut32, k.inner) << k.layers << k.lock << k.playing << k.qs1;
    }
}

TEST_F(StrokePut, SwitchMaskProtectionReportsAChangeAndRefreshesOnRequest) {
    TStrokePutSwitches stroke;
    setupStrokePutFunctions(&stroke);
    EXPECT_TRUE(stroke.switchMaskProtection(true, false));
    EXPECT_EQ(strokePutSlots().innerPut32, &putPixelAlphaOver) << "no refresh asked";
    // The result tells whether the switch changed, not whether a refresh took place. Here nothing
    // changes and the answer is false, yet the refresh that was asked for still runs and moves the
    // inner put to pixelPutAlpha.
    EXPECT_FALSE(stroke.switchMaskProtection(true, true));
    EXPECT_EQ(strokePutSlots().innerPut32, &pixelPutAlpha);
}

TEST_F(StrokePut, RefreshRebuildsTheAirMapByForce) {
    TStrokePutSwitches stroke;
    stroke.m_abMap = ABMAP_LINEAR;
    // The kind is already linear, so only a forced rebuild can replace this altered entry.
    getAirMapTable()[10] = 1;
    refreshStrokePut(&stroke);
    EXPECT_EQ(getAirMapTable()[10], airMapFormula(ABMAP_LINEAR, 10));
    EXPECT_EQ(strokePutSlots().SetPixelEx4, &setPixelEx4Thunk);
}

TEST_F(StrokePut, InitRestoresTheDefaultSlots) {
    // A reference to the live slots, so the checks after the reset read the new values through it.
    SStrokePutSlots& s = strokePutSlots();
    s = {recordEx1, recordEx4, recordPut8, recordPut32};
    ctx.channelDabPut = pixelAtEx1;
    ctx.tcDabPut = pixelAtEx4;
    setAirMap(nullptr, ABMAP_FLAT90, false);
    initPixelPutUnit();
    EXPECT_EQ(getChannelDabPut(), &defaultChannelDabPut);
    EXPECT_EQ(getTCDabPut(), &defaultTCDabPut);
    EXPECT_EQ(s.SetPixelEx1, &setPixelEx1Thunk);
    EXPECT_EQ(s.SetPixelEx4, &setPixelEx4Thunk);
    EXPECT_EQ(s.innerPut8, &maxPutByte);
    EXPECT_EQ(s.innerPut32, &pixelPutAlpha);
    EXPECT_EQ(getAirMapKind(), ABMAP_LINEAR);
    EXPECT_EQ(getAirMapTable()[2000], airMapFormula(ABMAP_LINEAR, 2000));
}

// ---- slot routines ----

struct SlotCase {
    // The colour and opacity expected at the inner put when the routine is called with opacity
    // 255.
    const char* name;
    fptrSetPixelEx4 put;
    bool gradient; // the colour put is the gradient's, not col
    uint32_t alpha;
};

TEST_F(StrokePut, EachSlotRoutineAppliesItsEffectsInOrder) {
    // Mask byte 128 under the pixel, tone value 200, gradient alpha 0x80.
    fillMask(128);
    tone.value = 200;
    grad.rgba = 0x80302010u;
    target();
    strokePutSlots().innerPut32 = recordPut32;
    const uint32_t col = 0x11AABBCCu;
    // The mask step comes first and is truncated before the tone step works on it: 255 becomes
    // 128, then 128 * 200 / 255 = 100. In the cases without a tone the gradient's alpha scales the
    // opacity instead, giving 128 without a mask and 64 with one. With a tone it is left out: 200
    // and 100.
    const uint32_t m = mulShift255(255 * 128); // 128
    const SlotCase cases[] = {
        {"thunk", setPixelEx4Thunk, false, 255},
        {"mask", putEx4Mask, false, m},
        {"tone", putEx4Tone, false, mulShift255(255 * 200)},
        {"mask tone", putEx4MaskTone, false, mulShift255(m * 200)},
        {"grad", putEx4Grad, true, mulShift255(255 * 0x80)},
        {"tone grad", putEx4ToneGrad, true, mulShift255(255 * 200)},
        {"mask grad", putEx4MaskGrad, true, mulShift255(m * 0x80)},
        {"mask tone grad", putEx4MaskToneGrad, true, mulShift255(m * 200)},
    };
    for (const SlotCase& c : cases) {
        g_rec = {};
        sBGRA px{};
        // The pixel position goes along because the mask, tone and gradient are looked up by
        // position, not by address.
        c.put(&px, 2, 3, col, 255);
        EXPECT_EQ(g_rec.calls, 1) << c.name;
        EXPECT_EQ(g_rec.dst, &px) << c.name;
        // The gradient comes red-first; the pixel wants blue first.
        EXPECT_EQ(g_rec.col, c.gradient ? 0x80102030u : col) << c.name;
        EXPECT_EQ(g_rec.a, c.alpha) << c.name;
    }
}

TEST_F(StrokePut, EightBitSlotRoutinesApplyTheirEffects) {
    fillMask(128);
    tone.value = 200;
    target();
    strokePutSlots().innerPut8 = recordPut8;
    struct Case {
        const char* name;
        fptrSetPixelEx1 put;
        uint32_t alpha;
    };
    const Case cases[] = {
        {"thunk", setPixelEx1Thunk, 255},
        {"mask", putEx1Mask, 128},
        {"tone", putEx1Tone, 200},
        {"mask tone", putEx1MaskTone, mulShift255(128 * 200)},
    };
    for (const Case& c : cases) {
        g_rec = {};
        uint8_t b = 0;
        // The value 77 must reach the inner put unchanged, since mask and tone act on the opacity
        // alone: 128, 200, or 100 with both.
        c.put(&b, 1, 1, 77, 255);
        EXPECT_EQ(g_rec.calls, 1) << c.name;
        EXPECT_EQ(g_rec.dst, &b) << c.name;
        EXPECT_EQ(g_rec.col, 77u) << c.name;
        EXPECT_EQ(g_rec.a, c.alpha) << c.name;
    }
}

TEST_F(StrokePut, MaskAndToneZeroLeaveThePixel) {
    fillMask(0);
    tone.value = 0;
    grad.rgba = 0xFF0000FFu;
    target();
    // Real puts are installed instead of recorders, so the test holds whether a routine skips the
    // put at opacity zero or calls it with zero. Only the pixel counts.
    strokePutSlots().innerPut32 = putPixelAlphaOver;
    strokePutSlots().innerPut8 = maxPutByte;
    // putEx4Grad is not in this list because it looks at neither mask nor tone; with the opaque
    // gradient set above it would paint.
    for (fptrSetPixelEx4 put : {putEx4Mask, putEx4Tone, putEx4MaskTone, putEx4ToneGrad, putEx4MaskGrad,
                                putEx4MaskToneGrad, putEx4MaskErase}) {
        sBGRA px;
        px.all = 0x40102030u;
        put(&px, 1, 1, 0xFFFFFFFFu, 255);
        EXPECT_EQ(px.all, 0x40102030u);
    }
    for (fptrSetPixelEx1 put : {putEx1Mask, putEx1Tone, putEx1MaskTone}) {
        uint8_t b = 9;
        put(&b, 1, 1, 255, 255);
        EXPECT_EQ(b, 9);
    }
}

TEST_F(StrokePut, MaskEffectReadsTheMaskAtTheOffsetPosition) {
    // Only mask point (5, 4) is partly selected; layer point (2, 5) lies
    // there with the offset (3, -1).
    mask.setPixel(5, 4, 77);
    target({3, -1});
    strokePutSlots().innerPut32 = recordPut32;
    sBGRA px{};
    // The offset is added to the layer position: (2, 5) + (3, -1) = (5, 4), the point holding 77.
    // The next call, one row up, reads (5, 3), which still holds 255.
    putEx4Mask(&px, 2, 5, 0, 255);
    EXPECT_EQ(g_rec.calls, 1);
    EXPECT_EQ(g_rec.a, 77u);
    putEx4Mask(&px, 2, 4, 0, 255);
    EXPECT_EQ(g_rec.a, 255u);
    // Outside the mask image nothing is selected, however far the offset
    // throws the position.
    for (sPos off : {sPos{-3, 0}, sPos{6, 0}, sPos{0, 4}, sPos{INT32_MAX, 0}, sPos{0, INT32_MIN}}) {
        // The first three offsets lead to (-1, 5), (8, 5) and (2, 9), all outside an 8 x 8 mask.
        // In the fourth the 32-bit sum 2 + INT32_MAX would overflow, so the bounds test must not
        // depend on a wrapped sum.
        g_rec = {};
        ctx.maskOffset = off;
        putEx4Mask(&px, 2, 5, 0, 255);
        // A position outside the mask ends before the inner put; it is not called with opacity 0.
        EXPECT_EQ(g_rec.calls, 0) << off.x << "," << off.y;
    }
}

TEST_F(StrokePut, WithoutServicesTheEffectsPassTheOpacityThrough) {
    // The fixture's context has neither mask nor sources.
    ASSERT_EQ(currentPutContext().tone, nullptr);
    ASSERT_EQ(currentPutContext().mask, nullptr);
    strokePutSlots().innerPut32 = recordPut32;
    sBGRA px{};
    putEx4MaskTone(&px, 0, 0, 0x123456u, 0x1C8); // only the low byte counts
    EXPECT_EQ(g_rec.calls, 1);
    EXPECT_EQ(g_rec.a, 0xC8u);
    // No document to ask for a gradient: nothing is drawn.
    g_rec = {};
    // Missing sources are treated differently: an absent mask or tone leaves the opacity as it is,
    // but an absent gradient leaves no colour to paint, so the inner put is not reached.
    putEx4Grad(&px, 0, 0, 0x123456u, 255);
    putEx4ToneGrad(&px, 0, 0, 0x123456u, 255);
    EXPECT_EQ(g_rec.calls, 0);
}

TEST_F(StrokePut, MaskEraseErasesTheSelectedShare) {
    fillMask(128);
    target();
    strokePutSlots().innerPut32 = pixelPutAlpha;
    const uint32_t col = 0xFF0000FFu;
    sBGRA px;
    px.all = 0xC8804020u; // alpha 200
    // Two steps happen in one call: the inner put blends the colour at the mask's 128, then the
    // alpha is scaled by the unselected share, 200 * 127 / 255 = 99.
    putEx4MaskErase(&px, 1, 1, col, 255);
    sBGRA want;
    want.all = 0xC8804020u;
    pixelPutAlpha(&want, col, 128);
    want.A = uint8_t(200 * 127 / 255);
    EXPECT_EQ(px.all, want.all);

    // An empty pixel stays empty, whatever the put did to its alpha.
    strokePutSlots().innerPut32 = putPixelAlphaOver;
    px.all = 0x00804020u;
    putEx4MaskErase(&px, 1, 1, col, 255);
    EXPECT_EQ(px.A, 0);
    EXPECT_NE(px.all & 0xFFFFFFu, 0x804020u);
}

TEST_F(StrokePut, PixelAtPutsOnlyInsideTheImage) {
    strokePutSlots().SetPixelEx1 = recordEx1;
    strokePutSlots().SetPixelEx4 = recordEx4;
    TChannel ch(4, 3);
    TMTC img(4, 3);
    // (3, 2) is the last point inside a 4 x 3 image. The loop further down steps just over each of
    // the four borders.
    pixelAtEx1(ch, 3, 2, 9, 200);
    EXPECT_EQ(g_recEx.calls, 1);
    // The routine turns the coordinates into an address and hands both on, since the slot needs
    // the address for the pixel and the position for its effects.
    EXPECT_EQ(g_recEx.dst, ch.seek(3, 2));
    EXPECT_EQ(g_recEx.x, 3);
    EXPECT_EQ(g_recEx.y, 2);
    EXPECT_EQ(g_recEx.col, 9u);
    EXPECT_EQ(g_recEx.a, 200u);
    pixelAtEx4(img, 1, 0, 0x123456u, 7);
    EXPECT_EQ(g_recEx.calls, 2);
    EXPECT_EQ(g_recEx.dst, img.pixelAt(1, 0));
    EXPECT_EQ(g_recEx.col, 0x123456u);
    for (sPos p : {sPos{-1, 0}, sPos{4, 0}, sPos{0, -1}, sPos{0, 3}}) {
        pixelAtEx1(ch, p.x, p.y, 1, 1);
        pixelAtEx4(img, p.x, p.y, 1, 1);
    }
    TChannel none;
    TMTC noImage;
    pixelAtEx1(none, 0, 0, 1, 1);
    pixelAtEx4(noImage, 0, 0, 1, 1);
    // Still the two calls from the points inside: neither the outside positions nor the images
    // without pixels reached a slot.
    EXPECT_EQ(g_recEx.calls, 2);
}

// ---- puts on the destination alpha ----

int lerp(int d, int s, int a) {
    // Both products are added before the one truncating division. Dividing them separately could
    // lose a unit: for d = s = 1 and a = 128 this gives 1, two divisions would give 0.
    return ((255 - a) * d + a * s) / 255;
}

uint32_t naiveColourPut(uint32_t d, uint32_t s, int a) {
    // The destination's alpha is carried over and the source's top byte is ignored; only the three
    // colour bytes are blended.
    uint32_t out = d & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const int dc = int(d >> (8 * c) & 255), sc = int(s >> (8 * c) & 255);
        out |= uint32_t(lerp(dc, sc, a)) << (8 * c);
    }
    return out;
}

uint32_t withAlpha(uint32_t c, uint32_t a) {
    return (c & 0xFFFFFFu) | a << 24;
}

// The alpha bytes are zero because the tests put in their own alpha with withAlpha.
const uint32_t kColours[] = {0x00000000u, 0x00FFFFFFu, 0x00804020u, 0x0013F07Fu};

TEST(MaxPutByte, RaisesToValueTimesAlphaAndNeverLowers) {
    for (int d : {0, 1, 100, 254, 255}) {
        for (int v = 0; v < 256; ++v) {
            for (int a = 0; a < 256; ++a) {
                uint8_t b = uint8_t(d);
                maxPutByte(&b, uint32_t(v), uint32_t(a));
                // v * a / 255 is truncated and wins only when it is larger. On a byte of 100,
                // value 255 at 128 gives 128, while value 200 at 128 gives 100 and changes
                // nothing.
                ASSERT_EQ(b, std::max(d, v * a / 255)) << d << " " << v << " " << a;
            }
        }
    }
}

TEST(PutPixelAlphaOver, SourceOverWithStraightAlpha) {
    for (uint32_t dc : kColours) {
        for (uint32_t sc : kColours) {
            for (int A = 0; A < 256; ++A) {
                for (int a = 0; a < 256; ++a) {
                    uint32_t want = withAlpha(dc, uint32_t(A));
                    if (a == 255) {
                        want = withAlpha(sc, 255);
                    } else if (a > 0 && A == 255) {
                        want = naiveColourPut(want, sc, a);
                    } else if (a > 0) {
                        // Worked through with A = 128 and a = 128: the new alpha is 128 + 128 *
                        // 127 / 255 = 191, and the colour weight is 128 * 255 / 191 = 170. As a is
                        // above 0 here, the divisor is at least a, so it cannot be zero and the
                        // weight stays within 255.
                        const int an = A + a * (255 - A) / 255;
                        want = withAlpha(naiveColourPut(want, sc, a * 255 / an), uint32_t(an));
                    }
                    sBGRA px;
                    px.all = withAlpha(dc, uint32_t(A));
                    // A nonzero top byte goes in with the colour but does not appear in the
                    // expected value: this put takes its opacity from the third argument alone.
                    putPixelAlphaOver(&px, sc | 0x5A000000u, uint32_t(a));
                    ASSERT_EQ(px.all, want)
                        << std::hex << dc << " " << sc << std::dec << " " << A << " " << a;
                }
            }
        }
    }
}

TEST(PutPixelAlphaOver, HalfOntoNothingGivesTheSourceColourAtHalfAlpha) {
    sBGRA px;
    px.all = 0x00FFFFFFu;
    putPixelAlphaOver(&px, 0x00123456u, 128);
    // With nothing underneath, the new alpha is 128 and the colour weight 128 * 255 / 128 = 255,
    // so the white stored in the empty pixel does not mix into the result.
    EXPECT_EQ(px.all, 0x80123456u);
}

// Pairs a put with its plain version. The naive functions are lambdas without captures, which
// convert to an ordinary function pointer.
struct AlphaPutCase {
    const char* name;
    fptrPixelPut4core put;
    uint32_t (*naive)(uint32_t dst, uint32_t col, int a);
};

const AlphaPutCase kAlphaPuts[] = {
    {"putPixelColorAlpha", putPixelColorAlpha,
     [](uint32_t d, uint32_t s, int a) { return naiveColourPut(d, s, a * int(s >> 24) / 255); }},
    {"putPixelMixAlpha", putPixelMixAlpha,
     [](uint32_t d, uint32_t s, int a) {
         // The alpha moves from the destination's towards the source's by a. When the result is 0
         // the colour bytes stay as they were, and otherwise they blend with the same a.
         const int an = (int(s >> 24) * a + int(d >> 24) * (255 - a)) / 255;
         const uint32_t t = withAlpha(d, uint32_t(an));
         return an > 0 ? naiveColourPut(t, s, a) : t;
     }},
    {"eraseAlphaPut", eraseAlphaPut,
     [](uint32_t d, uint32_t, int a) {
         // The erased part is truncated and then subtracted. For A = 200 and a = 128 this is 200 -
         // 100 = 100, whereas 200 * 127 / 255 would give 99, so the two forms cannot replace each
         // other.
         const int A = int(d >> 24);
         return withAlpha(d, uint32_t(A - A * a / 255));
     }},
    {"fadeAlphaPut", fadeAlphaPut,
     [](uint32_t d, uint32_t s, int a) {
         // The new alpha comes from the source's alpha, not from the destination's. Opacity 0
         // therefore needs its own case: the formula would store the source's alpha there instead
         // of leaving the pixel.
         return a == 0 ? d : withAlpha(d, uint32_t(int(s >> 24) * (255 - a) / 255));
     }},
};

TEST(AlphaPuts, MatchPlainArithmetic) {
    for (const AlphaPutCase& c : kAlphaPuts) {
        for (uint32_t dc : {kColours[1], kColours[3]}) {
            for (int A = 0; A < 256; A += 5) {
                for (int sa = 0; sa < 256; sa += 7) {
                    for (int a = 0; a < 256; ++a) {
                        const uint32_t d = withAlpha(dc, uint32_t(A));
                        // The exclusive or flips some bits in each colour byte, so source and
                        // destination differ in all three channels.
                        const uint32_t s = withAlpha(0x00C0406Fu ^ dc, uint32_t(sa));
                        sBGRA px;
                        px.all = d;
                        c.put(&px, s, uint32_t(a));
                        ASSERT_EQ(px.all, c.naive(d, s, a)) << c.name << " " << A << " " << sa << " " << a;
                        // Only the low byte of the opacity counts.
                        px.all = d;
                        // Adding 512 leaves the low byte alone, so the result must equal that of
                        // the plain opacity.
                        c.put(&px, s, uint32_t(a) + 512);
                        ASSERT_EQ(px.all, c.naive(d, s, a)) << c.name << " high bits";
                    }
                }
            }
        }
    }
}

// Puts this thread's gamma curve back as it was, for the tests that run
// after one that rewrites it.
class ScopedGammaCurve {
public:
    // Works on the table of whichever context is installed, both when saving and when restoring,
    // so the same context must be installed at both times. As a local in a fixture test it goes
    // before the fixture's own scope does.
    ScopedGammaCurve() { std::copy_n(getGammaCurveTable(), AIRMAP_SIZE, saved.begin()); }
    ~ScopedGammaCurve() { std::copy(saved.begin(), saved.end(), getGammaCurveTable()); }
    ScopedGammaCurve(const ScopedGammaCurve&) = delete;
    ScopedGammaCurve& operator=(const ScopedGammaCurve&) = delete;

private:
    std::array<uint32_t, AIRMAP_SIZE> saved{};
};

TEST_F(StrokePut, LightnessCurvePutMapsTheLightness) {
    const ScopedGammaCurve restore;
    uint32_t* curve = getGammaCurveTable();
    const uint32_t d = 0x7F3080C0u;
    // A curve at 0 darkens to black, one at full to white.
    std::fill(curve, curve + AIRMAP_SIZE, 0u);
    sBGRA px;
    px.all = d;
    // The colour argument is white and the pixel still turns black: this put takes nothing from
    // it. The alpha byte 0x7F is kept.
    lightnessCurvePut(&px, 0xFFFFFFFFu, 255);
    EXPECT_EQ(px.all, 0x7F000000u);
    std::fill(curve, curve + AIRMAP_SIZE, 65536u);
    px.all = d;
    lightnessCurvePut(&px, 0, 100);
    // At opacity 100 the pixel goes only part of the way, from its old colour towards the white
    // that the curve gives.
    EXPECT_EQ(px.all, naiveColourPut(d, 0xFFFFFFu, 100));

    // A real curve: the pixel's lightness looked up, colour rebuilt, blended.
    buildGammaAirMap(curve, 2.0f);
    sHSLFixed hsl;
    colorToHSLFixed(d, hsl);
    // The same index and scale as lookupCurve: lightness is shifted down to 0..2040, stretched to
    // 0..2047, and the entry times 255 brings it back to the lightness range.
    const int32_t l = int32_t(curve[((uint32_t(hsl.l) >> 13) * 2047) / 2040] * 255);
    hsl.l = l;
    sBGRA mapped;
    mapped.all = d;
    hslFixedToColor(hsl, &mapped);
    px.all = d;
    lightnessCurvePut(&px, 0x12345678u, 200);
    // The expected pixel is the old one blended towards the rebuilt colour at 200; the curve's
    // result is not stored directly.
    EXPECT_EQ(px.all, naiveColourPut(d, mapped.all, 200));
    EXPECT_LT(px.R, 0xC0) << "a gamma above 1 darkens";

    px.all = d;
    lightnessCurvePut(&px, 0, 256); // low byte 0
    EXPECT_EQ(px.all, d);
}

// ---- installing contexts ----

TEST_F(StrokePut, GuardRestoresTheSlots) {
    // A copy, not a reference, since a reference would follow the changes made under the guard and
    // the comparison would prove nothing.
    const SStrokePutSlots before = strokePutSlots();
    {
        CStrokePutSlotsGuard guard;
        strokePutSlots().innerPut32 = eraseAlphaPut;
        strokePutSlots().SetPixelEx4 = putEx4MaskErase;
    }
    EXPECT_EQ(strokePutSlots().innerPut32, before.innerPut32);
    EXPECT_EQ(strokePutSlots().SetPixelEx4, before.SetPixelEx4);
}

TEST(PutContextScope, ScopesNestAndPutTheContextBeforeBack) {
    // Whatever was installed before the test; the scopes must lead back to this very object, so
    // addresses are compared.
    SPutContext& outside = currentPutContext();
    SPutContext a, b;
    {
        CPutContextScope useA(a);
        EXPECT_EQ(&currentPutContext(), &a);
        {
            CPutContextScope useB(b);
            EXPECT_EQ(&currentPutContext(), &b);
            // Slot and air map calls made without a context argument act on the innermost
            // installed one, here b.
            strokePutSlots().innerPut32 = eraseAlphaPut;
            setAirMap(nullptr, ABMAP_FLAT90, true);
        }
        EXPECT_EQ(&currentPutContext(), &a);
        EXPECT_EQ(strokePutSlots().innerPut32, &pixelPutAlpha) << "b's changes stayed in b";
        EXPECT_EQ(getAirMapKind(), ABMAP_LINEAR);
    }
    EXPECT_EQ(&currentPutContext(), &outside);
    // A scope installs the object itself and discards nothing when it ends: b still holds the put
    // and the table written while it was installed.
    EXPECT_EQ(b.slots.innerPut32, &eraseAlphaPut);
    // Entry 1900 lies on the falling edge of the flat shape, where it differs clearly from the
    // linear map that b started with.
    EXPECT_EQ(b.airMap[1900], airMapFormula(ABMAP_FLAT90, 1900));
}

TEST(PutContextScope, AThrowLeavesThePreviousContextInstalled) {
    SPutContext& outside = currentPutContext();
    SPutContext a;
    try {
        // Declared inside the try block, so unwinding destroys the scope and puts the previous
        // context back before the handler runs.
        CPutContextScope useA(a);
        throw std::runtime_error("stroke failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(&currentPutContext(), &outside);
}

TEST(PutContextScope, AFreshContextHoldsTheDefaults) {
    // No mask, no sources, default puts, the linear air map and the identity
    // curve.
    SPutContext fresh;
    EXPECT_EQ(fresh.mask, nullptr);
    EXPECT_EQ(fresh.tone, nullptr);
    EXPECT_EQ(fresh.grad, nullptr);
    EXPECT_EQ(fresh.channelDabPut, &defaultChannelDabPut);
    EXPECT_EQ(fresh.tcDabPut, &defaultTCDabPut);
    EXPECT_EQ(fresh.airMapKind, ABMAP_LINEAR);
    for (int i : {0, 700, 2047}) EXPECT_EQ(fresh.airMap[size_t(i)], airMapFormula(ABMAP_LINEAR, i));
    std::vector<uint32_t> identity(AIRMAP_SIZE);
    buildGammaAirMap(identity.data(), 1.0f);
    EXPECT_TRUE(std::equal(identity.begin(), identity.end(), fresh.gammaCurve.begin()));
    // A cleared dab put counts as the default.
    fresh.channelDabPut = nullptr;
    fresh.tcDabPut = nullptr;
    CPutContextScope use(fresh);
    EXPECT_EQ(getChannelDabPut(), &defaultChannelDabPut);
    EXPECT_EQ(getTCDabPut(), &defaultTCDabPut);
}

TEST_F(StrokePut, AnotherThreadKeepsItsOwnSlotsAndAirMap) {
    target();
    TStrokePutSwitches stroke;
    stroke.m_bUseTone = true;
    stroke.m_abMap = ABMAP_CIRCLE;
    setupStrokePutFunctions(&stroke);
    // Makes sure this thread really has settings of its own, so that finding defaults in the other
    // thread means something.
    ASSERT_EQ(strokePutSlots().SetPixelEx4, &putEx4MaskTone);

    bool defaults = false, linear = false, noTarget = false;
    // The findings are written to plain variables and checked here only after join(), which orders
    // the other thread's writes before these reads.
    std::thread other([&] {
        const SStrokePutSlots& s = strokePutSlots();
        defaults = s.SetPixelEx1 == &setPixelEx1Thunk && s.SetPixelEx4 == &setPixelEx4Thunk &&
                   s.innerPut8 == &maxPutByte && s.innerPut32 == &pixelPutAlpha;
        linear =
            getAirMapKind() == ABMAP_LINEAR && getAirMapTable()[1500] == airMapFormula(ABMAP_LINEAR, 1500);
        const SPutContext& own = currentPutContext();
        // The address check shows that the new thread works on a context other than the fixture's;
        // the null pointers show that the mask and sources set here did not travel along.
        noTarget = &own != &ctx && own.mask == nullptr && own.tone == nullptr && own.grad == nullptr;
        // Changing them here leaves the first thread alone.
        strokePutSlots().innerPut32 = eraseAlphaPut;
        setAirMap(nullptr, ABMAP_FLAT90, true);
    });
    other.join();
    EXPECT_TRUE(defaults);
    EXPECT_TRUE(linear);
    EXPECT_TRUE(noTarget);
    // These are the values from this thread's own set-up: no alpha protection and the circle map,
    // not the erase put and flat map that the other thread stored.
    EXPECT_EQ(strokePutSlots().innerPut32, &putPixelAlphaOver);
    EXPECT_EQ(getAirMapKind(), ABMAP_CIRCLE);
    EXPECT_EQ(getAirMapTable()[1500], airMapFormula(ABMAP_CIRCLE, 1500));
}

} // namespace
