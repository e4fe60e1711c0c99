// The colour table routines and alpha via density on a seeded picture under
// a graded selection, each pixel against a naive computation of the same
// formula written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "filters/filterSimd.h"
#include "filters/fltColorFilters.h"
#include "filters/fltTableRows.h"
#include "fltSeeded.h"
#include "image/pixelOps.h"
#include "image/pixelThreads.h"
#include "image/strokePut.h"

namespace {

// The three weights add up to 65536, so a grey pixel keeps its exact value: 200 in each channel
// gives 200 and white gives 255. The shift drops the fraction, so a pure blue of 2 gives 14944 >>
// 16, which is 0.
uint8_t lum(sBGRA c) {
    return uint8_t((19595u * c.R + 38469u * c.G + 7472u * c.B) >> 16);
}

// Naive per-channel maps, one for red, green and blue.
struct ChannelMaps {
    // Each map takes and returns a channel value as int; mapped() narrows the result to a byte, so
    // a map has to stay within 0 to 255 by itself.
    std::function<int(int)> r, g, b;
};
ChannelMaps same(std::function<int(int)> f) {
    return {f, f, f};
}

// Quotient in 16.16 fixed point, where 65536 stands for 1, rounded to nearest rather than
// truncated. The divisor must not be zero, since the double result could then not be converted to
// an integer; the levels record used here keeps white and black apart in every channel.
int32_t naiveFixDiv(int64_t a, int64_t b) {
    return int32_t(std::nearbyint(double(a) / double(b) * 65536.0));
}

// Levels as the formulas read, one channel k (0 all, 1 red, 2 green, 3 blue).
int naiveLevels(const uint8_t rec[24], int k, int i) {
    // Spreads a byte over 0 to 65536 so that 255 lands exactly on 1.0; 100 becomes 25700.
    auto toFix = [](int b) { return std::min(int(b * 257.00392156862745 + 0.5), 65536); };
    auto one = [&](int kk, int32_t v) {
        const int32_t B = toFix(rec[kk]), W = toFix(rec[8 + kk]);
        // Gamma byte 100 becomes 65536, an exponent of 1, which leaves the curve straight.
        const int32_t G = int32_t(rec[4 + kk] * 655.36 + 0.5);
        int32_t t = std::clamp(naiveFixDiv(v - B, W - B), 0, 65536);
        int32_t r;
        // Up to gamma 100 the curve is t to the power G. Above it the curve is mirrored through
        // the centre, 1 - (1 - t) to the power (2 - G). Bytes 60 and 140 therefore both work with
        // an exponent of about 0.6, one from the dark end and one from the light end. The casts to
        // float before and after the power are part of the expected rounding.
        if (G <= 65536)
            r = int32_t(
                float(std::pow((long double)(float(t) / 65536.0f), (long double)(float(G) / 65536.0f))) *
                65536.0);
        else
            r = 65536 - int32_t(float(std::pow((long double)(float(65536 - t) / 65536.0f),
                                               (long double)(float(131072 - G) / 65536.0f))) *
                                65536.0);
        r = std::clamp(r, 0, 65536);
        const int32_t OB = toFix(rec[12 + kk]), OW = toFix(rec[16 + kk]);
        // The product is widened to 64 bits because r and the output span can each reach 65536,
        // which overflows 32 bits. An output black above output white gives a negative span and so
        // a falling ramp.
        return std::clamp(int32_t((int64_t(r) * (OW - OB)) >> 16) + OB, 0, 65536);
    };
    // The channel's own levels run first and the all-channel levels run on their result. Swapping
    // the two changes the outcome as soon as both differ from the defaults.
    const int32_t v = one(0, one(k, toFix(i)));
    return std::min(int(v * (255.0 / 65536.0) + 0.5), 255);
}

struct RoutineCase {
    const char* name;
    fptrFilter4 routine;
    // Passed to Filter as raw bytes together with its size; an empty record is passed as a null
    // pointer and size 0.
    std::vector<uint8_t> record;
    // The new colour of a selected pixel before the put, or nothing for the
    // cases with their own expectation.
    std::function<sBGRA(sBGRA)> colour;
    bool greyPass = false;
};

// Packs the values as consecutive 32-bit integers in the machine's byte order and leaves the rest
// zero. The size must be at least four times the number of values, as the copy is not bounded.
std::vector<uint8_t> rec32(std::initializer_list<int32_t> v, size_t size) {
    std::vector<uint8_t> r(size, 0);
    size_t o = 0;
    for (int32_t x : v) std::memcpy(r.data() + (o++) * 4, &x, 4);
    return r;
}

// Alpha passes through unchanged, which is what lets the callers compare whole pixels afterwards.
sBGRA mapped(sBGRA c, const ChannelMaps& m) {
    c.R = uint8_t(m.r(c.R)), c.G = uint8_t(m.g(c.G)), c.B = uint8_t(m.b(c.B));
    return c;
}

std::vector<RoutineCase> colourCases() {
    std::vector<RoutineCase> v;
    v.push_back(
        {"invert", fltInvert4, {}, [](sBGRA c) { return mapped(c, same([](int i) { return 255 - i; })); }});
    v.push_back({"solarize", fltSolarize4, {}, [](sBGRA c) {
                     return mapped(c, same([](int i) { return std::min(i, 255 - i); }));
                 }});
    v.push_back({"grayscale", fltGrayscale4, {}, [](sBGRA c) {
                     const uint8_t l = lum(c);
                     return sBGRA{.B = l, .G = l, .R = l, .A = c.A};
                 }});
    // Five levels with truncating integer steps: 50 falls in band 0 and gives 0, 51 starts band 1
    // and gives 255 / 4 = 63, and 204 starts band 4 and gives 255. Only input 255 reaches band 5,
    // whose 318 the minimum brings back to 255.
    v.push_back({"posterize 5", fltPosterize4, rec32({5}, 8), [](sBGRA c) {
                     return mapped(c, same([](int i) {
                                       return std::min(int(std::floor(i * 5 / 255.0)) * 255 / 4, 255);
                                   }));
                 }});
    // The threshold itself counts as white: luminance 99 gives 0 and 100 gives 255.
    v.push_back({"binarize 100", fltBinarize4, rec32({100}, 8), [](sBGRA c) {
                     const uint8_t e = lum(c) >= 100 ? 255 : 0;
                     return sBGRA{.B = e, .G = e, .R = e, .A = c.A};
                 }});
    v.push_back(
        {"brightness linear 10, contrast 30", fltBrightnessContrast4, rec32({10, 30, 1}, 16), [](sBGRA c) {
             // Positive contrast divides by a shrinking denominator. For 30 it is 65536 - 19631 =
             // 45905, a slope of about 1.43.
             const double den = 65536 - std::floor((30 * 65436 + 50) / 100.0);
             return mapped(c, same([den](int i) {
                               // Brightness 10 acts on both sides of the slope around 127: 117 is
                               // 127 - 10 and 137 is 127 + 10. Input 127 gives 14.27, truncated to
                               // 14, and so 151. Truncation is towards zero, so values below 117
                               // round upwards.
                               const double q = (i - 117) * 65536.0 / den;
                               return std::clamp(int(std::trunc(q)) + 137, 0, 255);
                           }));
         }});
    v.push_back({"brightness linear -20, contrast -40", fltBrightnessContrast4, rec32({-20, -40, 1}, 16),
                 [](sBGRA c) {
                     // Negative contrast multiplies instead of dividing. For -40 the factor is
                     // 65536 - 26213 = 39323, about 0.6, and with the pivot moved from 147 to 107
                     // the outputs run from 19 for input 0 to 171 for input 255.
                     const int num = int(std::trunc((-40 * 65536 + 50) / 100.0)) + 65536;
                     return mapped(c, same([num](int i) {
                                       const double q = (i - 147) * double(num) / 65536.0;
                                       return std::clamp(int(std::trunc(q)) + 107, 0, 255);
                                   }));
                 }});
    // Every channel gets its own black, gamma, white and output range, so a routine that mixed up
    // two channels or skipped the all-channel step would not match. Gammas 140 and 60 take the two
    // different branches of the curve.
    uint8_t lev[24] = {10,  0, 30, 5, 100, 140, 60,  100, 250, 255, 200,
                       220, 0, 20, 0, 40,  255, 230, 255, 210, 0};
    std::vector<uint8_t> levRec(lev, lev + 24);
    v.push_back({"levels", fltLevels4, levRec, [levRec](sBGRA c) {
                     c.R = uint8_t(naiveLevels(levRec.data(), 1, c.R));
                     c.G = uint8_t(naiveLevels(levRec.data(), 2, c.G));
                     c.B = uint8_t(naiveLevels(levRec.data(), 3, c.B));
                     return c;
                 }});
    std::vector<uint8_t> bal(16, 0);
    // Exponents in the order red, green, blue. The middle one is the identity exponent; the outer
    // ones brighten and darken, so exchanged channels would show.
    const float ex[3] = {0.5f, 1.0f, 2.2f};
    std::memcpy(bal.data(), ex, 12);
    v.push_back(
        {"colour balance", fltColorBalance4, bal, [ex](sBGRA c) {
             auto f = [](float e) {
                 return [e](int i) {
                     // The power is narrowed to float before scaling and the result truncated, not
                     // rounded: 64 with exponent 0.5 gives 127.7 and so 127.
                     return std::clamp(
                         int(float(std::pow((long double)(float(i) / 255.0f), (long double)e)) * 255.0), 0,
                         255);
                 };
             };
             return mapped(c, {f(ex[0]), f(ex[1]), f(ex[2])});
         }});
    return v;
}

// The parameter says whether the layer is locked. The services object is a member so that it
// exists before each test body starts and outlasts the pictures and filter objects made in it.
class FltColourTables : public ::testing::TestWithParam<bool> {
protected:
    ScopedUiServices ui;
};

TEST_P(FltColourTables, everyRoutineEqualsItsFormulaUnderTheSelection) {
    const bool locked = GetParam();
    for (const RoutineCase& c : colourCases()) {
        SCOPED_TRACE(c.name);
        // A new picture for each routine, because Filter changes the layer in place and the
        // expectation starts from the pixels captured just before it.
        SeededPicture pic(locked);
        const auto before = pixelsOf(*pic.doc.layer().imageTC);
        CFlt4Core core(&pic.doc.win, pic.doc.flow(), 0, c.routine);
        ASSERT_TRUE(core.CheckParams());
        ASSERT_TRUE(core.Filter(c.record.empty() ? nullptr : c.record.data(), int32_t(c.record.size())));
        int bad = 0;
        // Each row stops at its first wrong pixel and the whole check after five such rows, so a
        // broken routine reports a handful of failures instead of one per pixel.
        for (int32_t y = 0; y < kSide && bad < 5; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const sBGRA old{.all = before[size_t(y) * kSide + x]};
                sBGRA want = old;
                const uint32_t m = pic.weight(x, y);
                // Weight 0 means outside the selection, where the pixel must keep all four bytes.
                // Elsewhere the mapped colour is put over the old one with the selection weight.
                if (m) pixelPutAlpha(&want, c.colour(old).all, m);
                const uint32_t got = pic.doc.layer().imageTC->getColor(x, y);
                if (got != want.all) {
                    ADD_FAILURE() << std::hex << x << "," << y << " got " << got << " want " << want.all;
                    ++bad;
                    break;
                }
            }
        // A wrong record size writes nothing.
        const auto after = pixelsOf(*pic.doc.layer().imageTC);
        // The claimed size is four bytes more than the buffer holds, so the size has to be refused
        // before the record is read. The comparison is with the already filtered pixels, not the
        // original ones.
        EXPECT_FALSE(core.Filter(c.record.data(), int32_t(c.record.size()) + 4));
        EXPECT_EQ(pixelsOf(*pic.doc.layer().imageTC), after);
    }
}

TEST_P(FltColourTables, alphaViaDensityTurnsDarknessIntoOpacityAndLeavesALockedLayer) {
    const bool locked = GetParam();
    for (int32_t option : {0, 1}) {
        SCOPED_TRACE(option);
        SeededPicture pic(locked);
        const auto before = pixelsOf(*pic.doc.layer().imageTC);
        CFlt4Core core(&pic.doc.win, pic.doc.flow(), 0, fltAlphaViaDensity4);
        // Locking shows up in two different ways: the permission check says no, while Filter still
        // returns true and leaves the pixels as they were.
        EXPECT_EQ(alphaViaDensityAllowed(core), !locked);
        const sFltObj2 r{{.all = int32_t(0xFF2050C0u)}, {.all = option}};
        ASSERT_TRUE(core.Filter(&r, 8)) << "a recorded event on a locked layer still succeeds";
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const sBGRA old{.all = before[size_t(y) * kSide + x]};
                sBGRA want = old;
                const uint32_t m = pic.weight(x, y);
                if (m && !locked) {
                    // Luminance is taken from the original pixel, before any recolouring, and
                    // decides the alpha below.
                    const uint32_t L = lum(old);
                    sBGRA col{.B = 0xC0, .G = 0x50, .R = 0x20, .A = 0};
                    // With option 1 the record's colour is first blended with the old one by the
                    // selection weight: weight 128 over a blue of 0 gives 192 * 128 / 255 = 96. A
                    // white pixel keeps its old colour, as its new alpha is 0 anyway.
                    if (option && L < 255) {
                        col.B = uint8_t((0xC0 * m + old.B * (255 - m)) / 255);
                        col.G = uint8_t((0x50 * m + old.G * (255 - m)) / 255);
                        col.R = uint8_t((0x20 * m + old.R * (255 - m)) / 255);
                    } else if (option) {
                        col = old;
                    }
                    // Darkness scales the alpha the pixel already had. Opaque black stays at 255,
                    // white drops to 0, and grey 128 with alpha 100 gives 127 * 100 / 255 = 49.
                    col.A = uint8_t((255 - L) * old.A / 255);
                    // The weight is applied here for both options, so with option 1 it has acted
                    // on the colour twice by the end.
                    putPixelMixAlpha(&want, col.all, m);
                }
                ASSERT_EQ(pic.doc.layer().imageTC->getColor(x, y), want.all) << x << "," << y;
            }
    }
}

// Runs every TEST_P of the suite once with false and once with true, including the gradient map
// test defined further down.
INSTANTIATE_TEST_SUITE_P(LockedAndUnlocked, FltColourTables, ::testing::Bool());

// ---- the tables at their edges ----

TEST(FltColourTableEdges, levelsDefaultsAreIdentityAndGammaZeroIsWhite) {
    uint8_t rec[24] = {0, 0, 0, 0, 100, 100, 100, 100, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255, 0};
    sBGRA t[256];
    buildLevelsTable(t, rec);
    // All four bytes of entry i are expected to be i, the alpha byte included.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i].all, uint32_t(i) * 0x01010101u) << i;
    // An exponent of 0 turns every input into 1, even input 0, so the whole table is white. The
    // mask leaves the alpha byte out of the check.
    rec[4] = 0;
    buildLevelsTable(t, rec);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i].all & 0xFFFFFFu, 0xFFFFFFu) << i;
}

TEST(FltColourTableEdges, levelsWithoutARangeOrMidpointThresholdInsteadOfDividingByZero) {
    // Input white equal to black at 100, in both modes: a threshold at 100.
    for (uint8_t midpoint : {0, 1}) {
        uint8_t rec[24] = {100, 0, 0, 0, 100, 100, 100, 100, 100, 255,     255,
                           255, 0, 0, 0, 0,   255, 255, 255, 255, midpoint};
        sBGRA t[256];
        buildLevelsTable(t, rec);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i].R, i >= 100 ? 255 : 0) << int(midpoint) << " " << i;
    }
    // Midpoint mode with gamma byte 0: the midpoint is 0, so black stays
    // black and the rest is squeezed into the upper half.
    uint8_t rec[24] = {0, 0, 0, 0, 0, 100, 100, 100, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255, 1};
    sBGRA t[256];
    buildLevelsTable(t, rec);
    EXPECT_EQ(t[0].R, 0);
    // Input 1 lies just above the midpoint and maps to 127.5 plus half a step, which is 128.
    EXPECT_EQ(t[1].R, 128);
    EXPECT_EQ(t[255].R, 255);
}

TEST(FltColourTableEdges, brightnessPosterizeAndBinarizeEnds) {
    sBGRA t[256];
    buildBrightnessContrastLinearTable(t, 10, 0);
    // With contrast 0 the slope is 1 and only the two brightness shifts remain, so 10 adds 20 and
    // inputs from 235 up saturate.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i].R, std::min(i + 20, 255)) << "brightness counts twice " << i;
    buildBrightnessContrastCurveTable(t, 0, 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i].R, i) << "the neutral curve " << i;
    buildPosterizeTable(t, 2);
    // The second band starts where i * 2 / 255 reaches 1, at 127.5, so 128 is the first white
    // input.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i].G, i < 128 ? 0 : 255) << i;
    buildPosterizeTable(t, 1);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i].G, i < 128 ? 0 : 255) << "clamped to two levels " << i;
}

TEST(FltColourTableEdges, binarizeThresholdZeroActsAsOne) {
    ScopedUiServices ui;
    FltDocument doc(4, 1);
    // The third pixel has a non-zero channel but luminance 0, so it tells a test of the luminance
    // from a test for pure black. With a real threshold of 0 all four pixels would turn white.
    const uint32_t px[4] = {0xFF000000u, 0xFF010101u, 0xFF000002u, 0xFF808080u};
    for (int x = 0; x < 4; ++x) doc.layer().imageTC->setPixel(x, 0, px[x]);
    doc.P->RefreshFlow(*doc.flow(), 0, false);
    CFlt4Core core(&doc.win, doc.flow(), 0, fltBinarize4);
    const sFltObj2 r{{.all = 0}, {.all = 0}};
    ASSERT_TRUE(core.Filter(&r, 8));
    // Luminance 0 (including pure blue 2) stays black, luminance 1 whitens.
    EXPECT_EQ(doc.layer().imageTC->getColor(0, 0), 0xFF000000u);
    EXPECT_EQ(doc.layer().imageTC->getColor(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(doc.layer().imageTC->getColor(2, 0), 0xFF000000u);
    EXPECT_EQ(doc.layer().imageTC->getColor(3, 0), 0xFFFFFFFFu);
}

TEST(FltColourTableEdges, powerOfWholeAndBrokenExponents) {
    EXPECT_EQ(fltPower(0.0L, 0.0L), 1.0L);
    EXPECT_EQ(fltPower(2.0L, -2.0L), 0.25L);
    EXPECT_EQ(fltPower(0.0L, 0.5L), 0.0L);
    EXPECT_EQ(gammaPower(0.25f, 0.5f), 0.5f);
    // Not-a-number fails every comparison, so it slips through a plain pair of bounds checks and
    // needs its own answer.
    EXPECT_EQ(truncClamp(std::nanl(""), 0, 255), 0);
    // Truncation goes towards zero, so -0.9 gives 0 although the lower bound would allow -1.
    EXPECT_EQ(truncClamp(-0.9L, -5, 5), 0);
    // The value fits no integer type, so the clamp has to come before the conversion.
    EXPECT_EQ(truncClamp(1e30L, 0, 255), 255);
}

} // namespace

namespace {

// What the recorder holds after a filter was applied from the menu.
TEST(FltColourTableCommands, refusedFiltersRecordNothing) {
    ScopedUiServices ui;
    FltDocument doc;
    doc.layer().setMaskProtected(true);
    CEventMngr& rec = *doc.P->recorder();
    const sFltObj2 r{{.all = int32_t(0xFF000000u)}, {.all = 0}};
    {
        CFlt4Core core(&doc.win, doc.flow(), 0, fltAlphaViaDensity4);
        // The recorder's length is the reference for a refusal: an unchanged length means that no
        // packet was appended. The merge list and the modified count cover the window's side of
        // the same promise.
        const uint32_t len = rec.curLength;
        EXPECT_FALSE(alphaViaDensityCommand(core, 63, r)) << "a locked layer";
        EXPECT_EQ(rec.curLength, len);
        EXPECT_TRUE(doc.win.merges.empty());
        EXPECT_EQ(doc.win.modifiedCalls, 0);
    }
    doc.layer().setMaskProtected(false);
    {
        CFlt4Core core(&doc.win, doc.flow(), 0, fltAlphaViaDensity4);
        const uint32_t len = rec.curLength;
        ASSERT_TRUE(alphaViaDensityCommand(core, 63, r));
        // Only the packets added after the saved length are read, and the last of them must carry
        // the code given to the command.
        const auto ps = fltPacketsOf(rec, len);
        ASSERT_FALSE(ps.empty());
        EXPECT_EQ(ps.back().code, 63);
    }
    {
        // A custom filter of scale 0 fails before anything is recorded.
        CFlt4Core core(&doc.win, doc.flow(), 0, fltCustom4);
        // Zero initialisation leaves the scale at 0; the single matrix entry keeps the matrix
        // itself from being all zero.
        SFltCustom cu{};
        cu.matrix[12] = 1;
        sFltObjComplex c;
        initFltObjComplex(c, 1, sizeof cu);
        c.data = &cu;
        const auto before = pixelsOf(*doc.layer().imageTC);
        const uint32_t len = rec.curLength;
        EXPECT_FALSE(core.EventFilter(51, c));
        EXPECT_EQ(rec.curLength, len);
        EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
    }
}

} // namespace

namespace {

// Two stops, an opaque orange and a half-transparent blue, laid out and
// packed as the gradient map receives them.
std::unique_ptr<CColorSlotGroup> twoStops() {
    // The working group is local and ends with this function; the caller owns the packed one that
    // is returned.
    CColorSlotGroup g(4);
    auto rec = [](int32_t id, uint32_t col, uint8_t opaque, int32_t width) {
        sCRSlot s{};
        s.enable = 1, s.used = 1, s.union_ = 1, s.opaque = opaque, s.id = id, s.col = col, s.width = width;
        s.rate = 65536;
        return s;
    };
    g.setColor(0, rec(0, 0x0240A0FFu, 255, 65536));
    g.setColor(1, rec(1, 0x02FF3010u, 100, -65536));
    // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(g.refresh());
    return std::unique_ptr<CColorSlotGroup>(g.makePacked());
}

TEST_P(FltColourTables, gradientMapTakesTheColourAtTheLuminanceAndTheAlphaAtTheAlpha) {
    const bool locked = GetParam();
    auto group = twoStops();
    ASSERT_TRUE(group);
    for (int variant = 0; variant < 4; ++variant) {
        // Bit 0 of the variant is reverse and bit 1 is protect, so the four rounds cover each
        // combination.
        const bool reverse = variant & 1, protect = variant & 2;
        SCOPED_TRACE(variant);
        SeededPicture pic(locked);
        const auto before = pixelsOf(*pic.doc.layer().imageTC);
        sFltObjGradientMap r;
        initFltObjGradientMap(r);
        // The record only borrows the group; the test keeps ownership and uses it again in every
        // variant.
        r.crsg = group.get();
        r.reverse = reverse;
        r.protect = protect;
        // The table straight from the gradient at the pixel centres of a
        // 510-pixel run.
        CGradation grad(sPos{0, 0}, sPos{0x1FE0000, 0}, group.get());
        sBGRA t[256];
        for (int i = 0; i < 256; ++i) {
            // Entry i is read at x = 2i + 1, so entry 100 comes from 201, or goes to index 155
            // when reversed. The gradient delivers red in the low byte while sBGRA has blue there,
            // hence the reordering.
            const uint32_t c = grad.getColor(2 * i + 1, 0);
            t[reverse ? 255 - i : i] =
                sBGRA{.B = uint8_t(c >> 16), .G = uint8_t(c >> 8), .R = uint8_t(c), .A = uint8_t(c >> 24)};
        }
        // With equal ends the reversed variants could pass without reversing anything.
        EXPECT_NE(t[0].all, t[255].all);
        CFlt4Core core(&pic.doc.win, pic.doc.flow(), 0, fltGradientMap4);
        ASSERT_TRUE(core.Filter(&r, kFltGradientMapSize));
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const sBGRA o{.all = before[size_t(y) * kSide + x]};
                sBGRA want = o;
                if (const uint32_t m = pic.weight(x, y)) {
                    sBGRA c = t[lum(o)];
                    // Two lookups in one table: the colour at the pixel's luminance and the alpha
                    // at its old alpha. Reverse therefore turns both around.
                    c.A = t[o.A].A;
                    // Protect selects the put that the other colour tables use; without it the
                    // looked-up alpha is mixed into the pixel as well.
                    protect ? pixelPutAlpha(&want, c.all, m) : putPixelMixAlpha(&want, c.all, m);
                }
                ASSERT_EQ(pic.doc.layer().imageTC->getColor(x, y), want.all) << x << "," << y;
            }
    }
    SeededPicture pic(locked);
    CFlt4Core core(&pic.doc.win, pic.doc.flow(), 0, fltGradientMap4);
    sFltObjGradientMap r;
    initFltObjGradientMap(r);
    EXPECT_FALSE(core.Filter(&r, kFltGradientMapSize)) << "no stops";
}

} // namespace

namespace {

TEST(FltColourTableThreads, theChannelPassGivesTheSameBytesAtAnyThreadCount) {
    ScopedUiServices ui;
    std::vector<std::vector<uint32_t>> results;
    for (int32_t threads : {1, 3, 8})
        for (bool selected : {false, true}) {
            SeededPicture pic(false);
            // Index 0 makes no mask current, which gives the run without a selection.
            if (!selected) pic.doc.P->masks()->setCurIndex(0);
            CPixelThreadsScope scope(threads);
            CFlt4Core core(&pic.doc.win, pic.doc.flow(), 0, fltBrightnessContrast4);
            const sFltObj4 r{{.all = 12}, {.all = 40}, {.all = 0}, {.all = 0}};
            ASSERT_TRUE(core.Filter(&r, 16));
            results.push_back(pixelsOf(*pic.doc.layer().imageTC));
        }
    // Results are stored in pairs, unselected at even and selected at odd positions, so i % 2
    // names the single-thread result of the same kind.
    for (size_t i = 2; i < results.size(); ++i) EXPECT_EQ(results[i], results[i % 2]) << i;
    // Shows that the selection had an effect, without which the two kinds of run would be the same
    // test.
    EXPECT_NE(results[0], results[1]);
}

} // namespace

namespace {

constexpr EFilterSimd kForms[] = {EFilterSimd::Plain, EFilterSimd::Avx2, EFilterSimd::Avx512};

// Runs of every length up to a few registers and a long one, from every
// start within a register, each pixel against its lookup written out here;
// the pixels either side of a run keep their bytes.
TEST(FltChannelTableRows, everyFormLooksUpEachColourChannelAndKeepsAlphaAndTheNeighbours) {
    std::mt19937 rng(71);
    for (int round = 0; round < 4; ++round) {
        sBGRA table[256];
        // The alpha bytes of the table are random too, so a form that copied them into the pixels
        // would be caught.
        for (sBGRA& e : table) e.all = rng();
        for (const EFilterSimd form : kForms) {
            const CChannelTableRows rows(table, form);
            // The processor's widest form is the one asked for, so that this
            // test does run the byte permutes where they exist.
            if (form == EFilterSimd::Avx512 && filterSimdLevel() == EFilterSimd::Avx512 &&
                __builtin_cpu_supports("avx512vbmi"))
                EXPECT_EQ(rows.form(), EFilterSimd::Avx512);
            // The lengths sit on and beside multiples of 16, the number of pixels in a 512-bit
            // register, to reach both the full steps and the leftovers. Length 0 must change
            // nothing.
            for (const int32_t n : {0, 1, 2, 7, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 1031})
                for (int32_t start = 0; start < 16; start += 5) {
                    SCOPED_TRACE(testing::Message()
                                 << "form " << int(form) << " n " << n << " start " << start);
                    // Leaves 16 pixels behind the run, and as many as start in front of it, to
                    // catch writes past either end.
                    std::vector<uint32_t> px(size_t(start + n + 16));
                    for (uint32_t& v : px) v = rng();
                    const std::vector<uint32_t> before = px;
                    rows(px.data() + start, n);
                    for (size_t i = 0; i < px.size(); ++i) {
                        const sBGRA old{.all = before[i]};
                        sBGRA want = old;
                        if (i >= size_t(start) && i < size_t(start + n))
                            want.B = table[old.B].B, want.G = table[old.G].G, want.R = table[old.R].R;
                        ASSERT_EQ(px[i], want.all) << i;
                    }
                }
        }
    }
}

// With no selection each colour table routine takes the whole-tile pass:
// on a layer whose sides end inside a tile, with transparent and half
// transparent pixels, every form gives each pixel its formula's colour and
// keeps its alpha.
TEST(FltColourTableForms, everyRoutineEqualsItsFormulaOverAWholeLayerInEveryForm) {
    ScopedUiServices ui;
    for (const RoutineCase& c : colourCases()) {
        if (c.name == std::string("grayscale") || c.name == std::string("binarize 100"))
            continue; // grey pass
        for (const EFilterSimd form : kForms) {
            SCOPED_TRACE(testing::Message() << c.name << " form " << int(form));
            // Has to be in force before the filter is set up and run, and ends with each round so
            // that the next form starts from a clean limit.
            const CFilterSimdLimit limit(form);
            FltDocument doc(150, 97);
            std::mt19937 rng(5);
            CBlockVMTC& img = *doc.layer().imageTC;
            for (int32_t y = 0; y < 97; ++y)
                for (int32_t x = 0; x < 150; ++x) {
                    uint32_t v = rng();
                    // Alphas below 60 become 0 and those from 60 to 119 become 255; the rest stay
                    // random. Transparent pixels keep random colours, because the formula has to
                    // be applied to them as well.
                    if ((v >> 24) < 60)
                        v &= 0x00FFFFFFu;
                    else if ((v >> 24) < 120)
                        v |= 0xFF000000u;
                    img.setPixel(x, y, v);
                }
            doc.P->RefreshFlow(*doc.flow(), 0, false);
            const auto before = pixelsOf(img);
            CFlt4Core core(&doc.win, doc.flow(), 0, c.routine);
            ASSERT_TRUE(core.CheckParams());
            sFlt4Params p;
            ASSERT_TRUE(makeFlt4Params(p, core));
            ASSERT_EQ(p.fnEffectMask, fullMaskEffect); // the whole-tile pass, not the weighted one
            ASSERT_TRUE(core.Filter(c.record.empty() ? nullptr : c.record.data(), int32_t(c.record.size())));
            const auto after = pixelsOf(img);
            for (size_t i = 0; i < after.size(); ++i) {
                const sBGRA old{.all = before[i]};
                // No put is involved here: with the full mask the mapped colour replaces the old
                // one directly, whatever the pixel's alpha.
                sBGRA want = c.colour(old);
                want.A = old.A;
                ASSERT_EQ(after[i], want.all) << std::hex << i << " was " << old.all;
            }
        }
    }
}

} // namespace
