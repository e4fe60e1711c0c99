// The newest engine's dab renderer: single dabs against a naive supersampled
// dab and against golden hashes reviewed that way, the edge cases of the
// rasterisers, the parameter setters and the erase and water-colour dabs.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "image/Numeric.h"
#include "image/pixelOps.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen5.h"
#include "paintTestSupport.h"
#include "pen5TestSupport.h"

using pen5test::Coverage;
using pen5test::DabCase;

namespace {

// One fall-off shared by most of the round-nib tests, so that their dabs differ only in nib and
// position.
const SGradeMapParam kSoftMap{GMAP_CIRCLE, 200, 100};

// Five radii, each as a round nib, a 30% flat nib at 0 degrees and the same at 37 degrees, with
// soft and then hard edges: 5 x 3 x 2 = 30 cases. The order is part of the data, since the golden
// hashes are matched to it by index.
constexpr DabCase kCases[] = {
    {0.1f, 1000, 0, false},   {0.1f, 300, 0, false},   {0.1f, 300, 370, false},  {0.1f, 1000, 0, true},
    {0.1f, 300, 0, true},     {0.1f, 300, 370, true},  {0.6f, 1000, 0, false},   {0.6f, 300, 0, false},
    {0.6f, 300, 370, false},  {0.6f, 1000, 0, true},   {0.6f, 300, 0, true},     {0.6f, 300, 370, true},
    {1.5f, 1000, 0, false},   {1.5f, 300, 0, false},   {1.5f, 300, 370, false},  {1.5f, 1000, 0, true},
    {1.5f, 300, 0, true},     {1.5f, 300, 370, true},  {10.0f, 1000, 0, false},  {10.0f, 300, 0, false},
    {10.0f, 300, 370, false}, {10.0f, 1000, 0, true},  {10.0f, 300, 0, true},    {10.0f, 300, 370, true},
    {50.0f, 1000, 0, false},  {50.0f, 300, 0, false},  {50.0f, 300, 370, false}, {50.0f, 1000, 0, true},
    {50.0f, 300, 0, true},    {50.0f, 300, 370, true},
};
// Large enough that no case is cut: the widest dab reaches from 60.8 - 50 = 10.8 to 110.8 across,
// and down to 62.2 + 50 = 112.2.
constexpr int32_t kW = 128, kH = 128;
// The fractions differ on the two axes, so a mix-up of x and y or of sub-rows shows. The opacity
// below 1 brings the scaling of each alpha into the comparison.
constexpr float kX = 60.3f, kY = 61.7f, kP = 0.8f;

std::string name(const DabCase& c) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "r=%g flat=%d deg=%d aa=%s", double(c.radius), c.flatRate, c.degree,
                  c.antiOff ? "off" : "on");
    return buf;
}

// Golden hashes of each case's flow-alpha channel and 32-bit image (pattern
// background, default puts), reviewed once against the naive dab below.
struct Golden {
    // ch hashes what render1chPen leaves in the channel, img what render4chPen leaves in the
    // image.
    uint64_t ch, img;
};
// The included rows are bare initialisers in the order of kCases. GoldenHashes prints a row in the
// same form for each case that no longer matches.
constexpr Golden kGolden[] = {
#include "pen5_golden.inc"
};
// Catches a case added without its hashes, or the reverse, but not two cases that changed places.
static_assert(std::size(kGolden) == std::size(kCases));

// Each case is drawn through both entry points with a recorder in place of the pixel routine. Hard
// dabs are then bounded pixel by pixel between a grown and a shrunk ellipse, while soft dabs are
// compared by their worst pixel and by their total alpha.
TEST(PenRender5Dab, EveryPixelIsPutOnceAndCloseToTheNaiveSupersampledDab) {
    for (const DabCase& c : kCases) {
        SCOPED_TRACE(name(c));
        CPenRender5 r(nullptr, false);
        pen5test::setNib(r, c, kSoftMap);
        for (int four = 0; four < 2; ++four) {
            const Coverage cov = four ? pen5test::coverage4ch(r, kW, kH, kX, kY, kP, c.radius)
                                      : pen5test::coverage1ch(r, kW, kH, kX, kY, kP, c.radius);
            EXPECT_EQ(cov.repeated, 0);
            EXPECT_EQ(cov.wrongAddress, 0);
            // The flat rate is read back from the renderer, because the setter may raise it and
            // the reference has to describe the nib that was really drawn.
            const std::vector<double> ref = pen5test::naiveDab(r.mapObj(), kW, kH, kX, kY, kP, c.radius,
                                                               r.penParam().flatRate, c.degree, c.antiOff);
            if (c.antiOff) {
                // A hard dab gives the full alpha to every pixel a chord
                // meets. A line's chords are all centred for the line's
                // leading edge, which moves those of a sheared nib along
                // the line by up to 11/12 of the shear: what the dab touches
                // lies within the ellipse grown by that, and what it leaves
                // is all but uncovered by the ellipse shrunk by it.
                const double m = 11.0 / 12.0 * std::fabs(r.ellipseFrame(c.radius).shear) + 0.05;
                // Drawn at opacity 1 with hard edges, so each value is plain coverage times 255
                // and does not depend on the fall-off table or on kP.
                const std::vector<double> outer = pen5test::naiveDab(
                    r.mapObj(), kW, kH, kX, kY, 1.0f, c.radius, r.penParam().flatRate, c.degree, true, m);
                // For the smallest flat nibs the shrunk half axis drops below zero, as in 0.1 x
                // 0.3 - 0.05 = -0.02. naiveDab then returns all zeros and only the outer bound
                // still tests anything.
                const std::vector<double> inner = pen5test::naiveDab(
                    r.mapObj(), kW, kH, kX, kY, 1.0f, c.radius, r.penParam().flatRate, c.degree, true, -m);
                for (int32_t y = 0; y < kH; ++y)
                    for (int32_t x = 0; x < kW; ++x) {
                        // A put pixel must touch the grown ellipse, however slightly; its value is
                        // not checked here but in HardEdgesGiveEveryTouchedPixelTheFullAlpha.
                        if (cov.at(x, y) >= 0) {
                            EXPECT_GT(outer[size_t(y * kW + x)], 0.0) << x << "," << y;
                        } else {
                            // A sixth of full coverage, 42.5, is one sub-row of six: a pixel may
                            // be left out when the ellipse covers less than that.
                            EXPECT_LT(inner[size_t(y * kW + x)], 255.0 / 6.0) << x << "," << y;
                        }
                    }
                // The sums below compare weighted alphas, which a hard dab does not have: it gives
                // a barely touched pixel the full value.
                continue;
            }
            double sumDab = 0, sumRef = 0, worst = 0;
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x) {
                    // A pixel that was never put is -1 in the coverage and counts as 0, so a
                    // missing pixel shows up as an error of its whole reference value.
                    const double a = std::max(0, cov.at(x, y)), e = ref[size_t(y * kW + x)];
                    sumDab += a;
                    sumRef += e;
                    worst = std::max(worst, std::fabs(a - e));
                }
            // The dab samples 6 x 6 and weights a pixel's partial coverage by
            // the fall-off at its middle, so single edge pixels of a small
            // dab may differ by a sixth of a row; the whole dab barely.
            EXPECT_LE(worst, c.radius < 2.0f ? 110.0 : 60.0) << "4ch=" << four;
            // The allowance is 3% of the total plus two full pixels. The fixed 510 carries the
            // tiny dabs: at radius 0.1 the whole reference is below 7, and 3% of that would allow
            // nothing.
            EXPECT_NEAR(sumDab, sumRef, 0.03 * sumRef + 2 * 255.0) << "4ch=" << four;
        }
    }
}

// Pins the exact bytes of both paths through the default puts, where the comparison with the naive
// dab allows a tolerance.
TEST(PenRender5Dab, GoldenHashes) {
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const DabCase& c = kCases[i];
        SCOPED_TRACE(name(c));
        CPenRender5 r(nullptr, false);
        pen5test::setNib(r, c, kSoftMap);
        // A fresh context for each case, so that no slot set by another test or case can change
        // the bytes being hashed.
        SPutContext ctx;
        CPutContextScope use(ctx);
        TChannel ch(kW, kH);
        painttest::fillChannel(ch, 0);
        r.render1chPen(ch, SPenPoint5{kX, kY, kP}, 255, c.radius);
        TMTC img(kW, kH);
        // The pattern gives the blend different destination pixels to read, which a flat
        // background would not.
        painttest::fillPattern(img, 7);
        r.render4chPen(img, SPenPoint5{kX, kY, kP}, 0xC0305070u, c.radius);
        const uint64_t hc = painttest::hashChannel(ch), hi = painttest::hashImage(img);
        EXPECT_EQ(hc, kGolden[i].ch);
        EXPECT_EQ(hi, kGolden[i].img);
        // Both hashes are printed even if only one differs, because a row of the table holds the
        // pair.
        if (hc != kGolden[i].ch || hi != kGolden[i].img)
            std::printf("    {0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull},\n", hc, hi);
    }
}

// Behind the plain pixel routines the dab calls the inner put itself, with
// the commonest ones inlined; the bytes must be those of the routine.
void viaMaxPut(uint8_t* d, int32_t, int32_t, uint32_t col, uint32_t a) {
    // Being a different function from the plain slot, this makes the dab hand over each pixel
    // through the pointer instead of taking its direct route.
    maxPutByte(d, col, a);
}
void viaInner32(sBGRA* d, int32_t, int32_t, uint32_t col, uint32_t a) {
    // The inner put is looked up at each call, so the wrapper follows whichever one the context
    // holds, default or source-over.
    strokePutSlots().innerPut32(d, col, a);
}

// Paints each random dab twice, once by the direct route and once through the wrappers above, and
// compares hashes of both targets. It does so for the default inner put and again for source-over.
TEST(PenRender5Dab, DirectPutsGiveTheBytesOfThePixelRoutines) {
    uint32_t seed = 12345;
    // A small linear congruential generator whose unsigned overflow is the intended modulus. The
    // top 24 bits fit a float exactly and give a fraction from 0 up to but not including 1, the
    // same sequence on each platform.
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 60; ++i) {
        // Braced initialisers are evaluated left to right, so the draws fall to the same fields
        // with any compiler. Every seventh dab is hard, 9 of the 60.
        const DabCase c{next(0.2f, 30.0f), int32_t(next(10, 1000)), int32_t(next(0, 3599)), i % 7 == 0};
        // Centres run 5 pixels past the 64-pixel target on each side, so cut dabs are covered as
        // well.
        const float x = next(-5, 69), y = next(-5, 69), p = next(0.05f, 1.0f);
        SCOPED_TRACE(name(c));
        CPenRender5 r(nullptr, false);
        pen5test::setNib(r, c, kSoftMap);
        for (bool over : {false, true}) {
            // First index: direct or through the wrappers; second index: channel or image.
            uint64_t h[2][2];
            for (int generic = 0; generic < 2; ++generic) {
                SPutContext ctx;
                CPutContextScope use(ctx);
                if (over) setupStrokePutFunctions(nullptr); // source-over behind the plain routine
                // Comes after the set-up of the slots, so that the wrappers are what the dab finds
                // there, and replaces only the outer routines: the inner put under test stays the
                // same in both runs.
                if (generic) {
                    strokePutSlots().SetPixelEx1 = viaMaxPut;
                    strokePutSlots().SetPixelEx4 = viaInner32;
                }
                TChannel ch(64, 64);
                // A backdrop above zero makes the result depend on what the put reads, not only on
                // what it writes.
                painttest::fillChannel(ch, 40);
                r.render1chPen(ch, SPenPoint5{x, y, p}, 255, c.radius);
                TMTC img(64, 64);
                painttest::fillPattern(img, 3);
                r.render4chPen(img, SPenPoint5{x, y, p}, 0x80604020u, c.radius);
                h[generic][0] = painttest::hashChannel(ch);
                h[generic][1] = painttest::hashImage(img);
            }
            EXPECT_EQ(h[0][0], h[1][0]);
            EXPECT_EQ(h[0][1], h[1][1]) << "over=" << over;
        }
    }
}

TEST(PenRender5Dab, FlowAlphaAndImageDabsAgreeWhereBothUseChords) {
    // Both paths use the chord rasterisers from radius 2 on.
    for (const DabCase& c : kCases) {
        // Below this radius the two paths may rasterise differently, so equality is not required
        // of them.
        if (c.radius < 2.0f) continue;
        SCOPED_TRACE(name(c));
        CPenRender5 r(nullptr, false);
        pen5test::setNib(r, c, kSoftMap);
        // Untouched pixels are -1 in both vectors, so this also demands that the same set of
        // pixels was put.
        EXPECT_EQ(pen5test::coverage1ch(r, kW, kH, kX, kY, kP, c.radius).alpha,
                  pen5test::coverage4ch(r, kW, kH, kX, kY, kP, c.radius).alpha);
    }
}

// The centre lies at pos + 0.5. With six samples a side the nearest ones are 1/12 of a pixel off
// on both axes, about 0.118 away, which is outside the radius of 0.1.
TEST(PenRender5Dab, TinyRoundDabOnAPixelCentreDrawsNothing) {
    CPenRender5 r(nullptr, false);
    // Whole-number pos puts the centre on a pixel centre; no sub-sample lies
    // within 0.1 of it.
    EXPECT_EQ(pen5test::coverage1ch(r, 16, 16, 5.0f, 7.0f, 1.0f, 0.1f).puts, 0);
    EXPECT_EQ(pen5test::coverage4ch(r, 16, 16, 5.0f, 7.0f, 1.0f, 0.1f).puts, 0);
}

// Covers zero and negative opacity, a dab wholly to the left, one wholly below, and centres that
// are not finite. Counting puts instead of comparing pixels also catches a put that would change
// nothing.
TEST(PenRender5Dab, NothingWithoutOpacityOrOverlap) {
    CPenRender5 r(nullptr, false);
    struct {
        float x, y, p;
    } cases[] = {{8, 8, 0.0f},  {8, 8, -1.0f},  {-30, 8, 1.0f},
                 {8, 50, 1.0f}, {NAN, 8, 1.0f}, {8, INFINITY, 1.0f}};
    for (auto& k : cases) {
        EXPECT_EQ(pen5test::coverage1ch(r, 16, 16, k.x, k.y, k.p, 5.0f).puts, 0) << k.x << "," << k.y;
        EXPECT_EQ(pen5test::coverage4ch(r, 16, 16, k.x, k.y, k.p, 5.0f).puts, 0);
    }
    // A radius that is not a number has to end the same way, without a put.
    EXPECT_EQ(pen5test::coverage1ch(r, 16, 16, 8, 8, 1.0f, NAN).puts, 0);
}

TEST(PenRender5Dab, CutDabDrawsOnlyItsOverlap) {
    CPenRender5 r(nullptr, false);
    // The nib keeps its constructed settings; the radius comes with each render call.
    r.changeGradeParam(kSoftMap);
    for (float radius : {1.5f, 6.0f}) {
        SCOPED_TRACE(radius);
        // Centre above the target: the rows inside are those of the whole dab.
        const Coverage above = pen5test::coverage1ch(r, 20, 20, 10.25f, -0.875f, 1.0f, radius);
        // The same dab moved down by 20: -0.875 + 20 = 19.125. These fractions are exact in
        // binary, so both dabs have the same sub-pixel position and their alphas can be compared
        // for equality.
        const Coverage whole = pen5test::coverage1ch(r, 40, 40, 10.25f, 19.125f, 1.0f, radius);
        EXPECT_GT(above.puts, 0);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(above.at(x, y), whole.at(x, y + 20)) << x << "," << y;
        // Centre left of and above it: a chord cut at the left edge counts
        // as reaching it, but nothing lies outside the whole dab.
        const Coverage corner = pen5test::coverage1ch(r, 20, 20, -1.25f, -0.875f, 1.0f, radius);
        // Moved by 20 on both axes, which puts the whole dab well inside the larger target.
        const Coverage whole2 = pen5test::coverage1ch(r, 40, 40, 18.75f, 19.125f, 1.0f, radius);
        EXPECT_GT(corner.puts, 0);
        EXPECT_EQ(corner.wrongAddress, 0);
        // Only one direction is checked, and only whether a pixel was put: the cut at the left
        // edge may change which pixels count as reached and their alphas.
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 20; ++x)
                if (corner.at(x, y) >= 0) {
                    EXPECT_GE(whole2.at(x + 20, y + 20), 0) << x << "," << y;
                }
    }
}

TEST(PenRender5Dab, HardEdgesGiveEveryTouchedPixelTheFullAlpha) {
    CPenRender5 r(nullptr, false);
    for (const DabCase& c : kCases) {
        if (!c.antiOff) continue;
        SCOPED_TRACE(name(c));
        pen5test::setNib(r, c, kSoftMap);
        // The two results live in the list's own array, which lasts as long as the loop, so the
        // reference stays valid.
        for (const Coverage& cov : {pen5test::coverage1ch(r, kW, kH, kX, kY, 0.6f, c.radius),
                                    pen5test::coverage4ch(r, kW, kH, kX, kY, 0.6f, c.radius)})
            for (int32_t a : cov.alpha)
                if (a >= 0) {
                    EXPECT_EQ(a, 153);
                } // round(255 x 0.6)
    }
}

TEST(PenRender5Dab, FullFallOffFillsTheCoreAndKeepsEdgesVisible) {
    CPenRender5 r(nullptr, false);
    r.changeGradeParam(SGradeMapParam{GMAP_LINEAR, 1000, 0});
    const Coverage cov = pen5test::coverage1ch(r, 64, 64, 30.2f, 31.6f, 1.0f, 12.0f);
    int32_t full = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const int32_t a = cov.at(x, y);
            if (a < 0) continue;
            // However small its coverage, a pixel that is put keeps an alpha of at least 1 at full
            // opacity.
            EXPECT_GE(a, 1);
            // The dab's centre is half a pixel beyond the position passed in: 30.2 + 0.5 = 30.7
            // and 31.6 + 0.5 = 32.1.
            const double dx = x + 0.5 - 30.7, dy = y + 0.5 - 32.1;
            // Pixels wholly inside the circle are full (the table's last
            // entry is the only one below 255).
            if (std::sqrt(dx * dx + dy * dy) < 12.0 - 1.5) {
                EXPECT_EQ(a, 255) << x << "," << y;
            }
            full += a == 255;
        }
    // Guards against the check above passing on an empty dab. The disc of radius 10.5 alone has an
    // area of about 346 pixels.
    EXPECT_GT(full, 300);
}

// A circle looks the same at each angle, so the frame must ignore the degree. The comparisons are
// exact because any rounding from a rotation would make equal dabs differ with the angle.
TEST(PenRender5Frame, CircleAtAnyAngleUsesRowsWithoutShear) {
    CPenRender5 r(nullptr, false);
    for (int32_t deg : {0, 370, 900, 1350, 2000, 3599}) {
        SPenParam p{};
        initPenParam(p, 8.0f);
        p.degree = deg;
        r.changePenParam(p);
        const SEllipseFrame5 f = r.ellipseFrame(8.0f);
        EXPECT_FALSE(f.columns) << deg;
        EXPECT_EQ(f.shear, 0.0f);
        EXPECT_EQ(f.s.x, 8.0f);
        EXPECT_EQ(f.s.y, 8.0f);
    }
}

// Columns are expected where the long axis lies nearer the horizontal: 140 degrees is 40 away from
// it and uses columns, 60 degrees uses rows.
TEST(PenRender5Frame, FlatNibsChooseTheirChordsAndHalfExtents) {
    CPenRender5 r(nullptr, false);
    SPenParam p{};
    initPenParam(p, 10.0f);
    p.flatRate = 300;
    struct {
        int32_t degree;
        bool columns;
    } cases[] = {{0, true},    {900, false}, {1800, true}, {370, true},
                 {600, false}, {1400, true}, {2700, false}};
    for (auto& k : cases) {
        p.degree = k.degree;
        r.changePenParam(p);
        const SEllipseFrame5 f = r.ellipseFrame(10.0f);
        EXPECT_EQ(f.columns, k.columns) << k.degree;
        // The sheared frame keeps the ellipse's area: pi s.x s.y = pi a b.
        EXPECT_NEAR(double(f.s.x) * f.s.y, 10.0 * 3.0, 1e-3) << k.degree;
        // An ellipse along the axes is symmetric about its own chords, so their middles line up
        // without shear.
        if (k.degree % 900 == 0) {
            EXPECT_EQ(f.shear, 0.0f);
        }
    }
    // 37 degrees by columns: the bounding half width and the chord through
    // the centre of the ellipse of half axes 10 and 3.
    p.degree = 370;
    r.changePenParam(p);
    const SEllipseFrame5 f = r.ellipseFrame(10.0f);
    const double t = 37 * M_PI / 180, a = 10, b = 3;
    // C is the factor of y squared in the equation of the turned ellipse. On the vertical through
    // the centre x is 0, so C y² = 1 and the half chord is 1 / sqrt(C).
    const double C = std::sin(t) * std::sin(t) / (a * a) + std::cos(t) * std::cos(t) / (b * b);
    EXPECT_NEAR(f.s.x, std::sqrt(a * a * std::cos(t) * std::cos(t) + b * b * std::sin(t) * std::sin(t)),
                1e-4);
    // Here C is about 0.0745 and the half chord 3.66; with a half width of 8.19 the product is
    // again 30, the area rule checked above.
    EXPECT_NEAR(f.s.y, 1 / std::sqrt(C), 1e-4);
}

TEST(PenRender5Params, FlatRateBelowTheSmallestIsHeldThere) {
    // A flat rate of 0 reaching the frame divided by zero.
    CPenRender5 r(nullptr, false);
    SPenParam p{};
    initPenParam(p, 10.0f);
    for (int32_t flat : {0, 5, -100}) {
        p.flatRate = flat;
        // A slanted angle makes the frame work out a real shear, so all three of its values depend
        // on the flat rate.
        p.degree = 370;
        r.changePenParam(p);
        EXPECT_EQ(r.penParam().flatRate, PEN_FLAT_RATE_MIN);
        const SEllipseFrame5 f = r.ellipseFrame(10.0f);
        EXPECT_TRUE(std::isfinite(f.s.x) && std::isfinite(f.s.y) && std::isfinite(f.shear));
        EXPECT_GT(pen5test::coverage1ch(r, 40, 40, 20, 20, 1.0f, 10.0f).puts, 0);
    }
}

// Each setter returns true only when something it stores changes, so repeating a call must give
// false. The steps build on each other: later checks rely on the mode and parameters left by
// earlier ones.
TEST(PenRender5Params, SettersReportChanges) {
    CPenRender5 r(nullptr, false);
    SPenParam p{};
    initPenParam(p, 4.0f);
    EXPECT_TRUE(r.changePenParam(p));
    EXPECT_FALSE(r.changePenParam(p));
    SPenAttr a{1};
    EXPECT_TRUE(r.changePenAttr(a));
    EXPECT_FALSE(r.changePenAttr(a));
    EXPECT_TRUE(r.changeGradeParam(kSoftMap));
    EXPECT_FALSE(r.changeGradeParam(kSoftMap));

    EXPECT_TRUE(r.changeMode(PRMODE_WC, PSMODE_RealTimeXY, 1, 1));
    const SPenRenderAttr before = r.renderAttr();
    // 255, 255 and a negative sub-mode change only the render type.
    EXPECT_TRUE(r.changeMode(255, 255, 0, -1));
    EXPECT_EQ(r.renderAttr().renderMode, before.renderMode);
    EXPECT_EQ(r.renderAttr().shapeMode, before.shapeMode);
    EXPECT_EQ(r.renderAttr().subRenderMode, before.subRenderMode);
    EXPECT_EQ(r.renderAttr().renderType, 0);
    EXPECT_FALSE(r.changeMode(255, 255, 0, -1));
    EXPECT_EQ(r.renderAttr().renderVersion, prVersion5);

    SPenRenderAttr ra{};
    ra.renderVersion = prVersion2;
    ra.renderMode = PRMODE_WC;
    ra.shapeMode = PSMODE_RealTimeXY;
    ra.subRenderMode = 1;
    ra.param1.all = 0x00320014;
    ra.param2.all = 7;
    ra.param3.all = 9;
    // The second argument is a bit mask of the parameters to take: 2 selects param2 alone, so
    // param1 stays 0. The version asked for is ignored and remains prVersion5.
    EXPECT_TRUE(r.changeRenderAttr(ra, 2));
    EXPECT_EQ(r.renderAttr().renderVersion, prVersion5);
    EXPECT_EQ(int32_t(r.renderAttr().param1.all), 0);
    EXPECT_EQ(int32_t(r.renderAttr().param2.all), 7);
    EXPECT_FALSE(r.changeRenderAttr(ra, 2));
    // 5 is bits 0 and 2, which brings in param1 and param3.
    EXPECT_TRUE(r.changeRenderParam(ra, 5));
    EXPECT_EQ(int32_t(r.renderAttr().param1.all), 0x00320014);
    EXPECT_EQ(int32_t(r.renderAttr().param3.all), 9);
    EXPECT_FALSE(r.isEnbRender1());
    r.changeMode(255, 255, 1, -1);
    EXPECT_TRUE(r.isEnbRender1());
}

TEST(PenRender5Params, PenColourComesFromTheStroke) {
    CPenRender5 r(nullptr, false);
    // Without a stroke there is no colour to take, and the call reports that nothing was updated.
    EXPECT_FALSE(r.updatePenColor());
    TStroke s(0);
    s.m_drawColor = 0xFF102030u;
    s.m_bgCol = 0xFFFFFFFEu;
    EXPECT_EQ(r.setStroke(&s), nullptr);
    EXPECT_TRUE(r.updatePenColor());
    EXPECT_EQ(r.penFgColor(), 0xFF102030u);
    EXPECT_EQ(r.penBgColor(), 0xFFFFFFFEu);
}

// Entry [j][i] is the length of (i, j) divided by 512, so 300 and 400 give 500 / 512. Index 512 is
// valid on both axes, and towards the far corner values exceed 1, which users of the table have to
// clamp.
TEST(PenRender5Params, DistanceTable) {
    const ADistanceTable& t = penDistanceTable();
    EXPECT_EQ(t[0][0], 0.0f);
    EXPECT_EQ(t[512][0], 1.0f);
    EXPECT_EQ(t[0][512], 1.0f);
    EXPECT_FLOAT_EQ(t[300][400], 500.0f / 512.0f);
    EXPECT_FLOAT_EQ(t[512][512], float(std::sqrt(2.0)));
}

TEST(PenRender5Modes, EraseLowersAlphaUnlessTransparencyIsProtected) {
    for (bool protect : {false, true}) {
        SCOPED_TRACE(protect);
        TStroke s(0);
        s.m_bProtectMask = protect;
        CPenRender5 r(&s, false);
        r.changeMode(PRMODE_Erase, 255, 0, -1);
        r.changeGradeParam(SGradeMapParam{GMAP_LINEAR, 1000, 0});
        SPutContext ctx;
        CPutContextScope use(ctx);
        // Kept to show below that the dab leaves the installed inner put as it found it, whichever
        // way it erased.
        const SStrokePutSlots before = strokePutSlots();
        TMTC img(32, 32);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x) img.pixelAt(x, y)->all = 0xC0406080u;
        // The last argument is the erase colour. It has to be given before the dab, and it is what
        // the protected case paints, not the black passed to render4chPen.
        r.startRender(img, nullptr, 16, 16, 1.0f, 0, 0, 0xFFFFFFFFu);
        r.render4chPen(img, SPenPoint5{15.5f, 15.5f, 1.0f}, 0xFF000000u, 6.0f);
        // The dab's centre is at 15.5 + 0.5 = 16, the corner of this pixel, so the pixel lies in
        // the full core.
        const sBGRA c = *img.pixelAt(16, 16);
        if (!protect) {
            // The colour stays; the alpha is gone at the core.
            EXPECT_EQ(c.all & 0xFFFFFFu, 0x406080u);
            EXPECT_EQ(c.A, 0);
        } else {
            // The current put paints the erase colour, alpha kept.
            EXPECT_EQ(c.all, 0xC0FFFFFFu);
        }
        // The corner is far outside the radius of 6 and shows that erasing stays within the dab.
        EXPECT_EQ(img.pixelAt(0, 0)->all, 0xC0406080u);
        EXPECT_EQ(strokePutSlots().innerPut32, before.innerPut32);
    }
}

TEST(PenRender5Modes, OtherModesDrawNothing) {
    CPenRender5 r(nullptr, false);
    for (uint8_t m : {uint8_t(PRMODE_Blur), uint8_t(PRMODE_RubSingle), uint8_t(PRMODE_RubDouble),
                      uint8_t(PRMODE_GammaL), uint8_t(9)}) {
        r.changeMode(m, 255, 0, -1);
        EXPECT_EQ(pen5test::coverage4ch(r, 16, 16, 8, 8, 1.0f, 4.0f).puts, 0) << int(m);
    }
}

// A water-colour renderer on a 40 x 40 canvas of one colour.
struct WaterColour {
    // The order of the members matters: the renderer is given the address of the stroke and the
    // scope that of the context, so each must be built before its user and destroyed after it.
    TStroke s{0};
    CPenRender5 r{&s, false};
    SPutContext ctx;
    CPutContextScope use{ctx};
    TMTC img{40, 40};

    WaterColour(uint32_t pen, uint32_t canvas, uint16_t effect1, uint16_t effect2, uint16_t effect3) {
        s.m_drawColor = pen;
        r.changeMode(PRMODE_WC, 255, 0, -1);
        SPenRenderAttr ra{};
        ra.param1.w0 = effect1;
        ra.param1.w1 = effect2;
        ra.param2.w0 = effect3;
        // Mask 3 takes param1 and param2, the two that carry the effects.
        r.changeRenderParam(ra, 3);
        // The stroke's colour must reach the renderer before startRender, which sets up the
        // running colours from it and from the canvas.
        r.updatePenColor();
        img.PixelFill(canvas);
        r.startRender(img, nullptr, 20, 20, 1.0f, 0, 0, 0);
    }
    void dab(float radius) { r.render4chPen(img, SPenPoint5{20, 20, 1.0f}, s.m_drawColor, radius); }
};

TEST(PenRender5Modes, WaterColourOnAnEmptyCanvasPicksUpThePenColour) {
    WaterColour wc(0xFF3060A0u, 0x00FFFFFFu, 40, 30, 20);
    // A reference, not a copy, so the checks after the dab see the values it has updated.
    const SWaterColorWork& w = wc.s.m_wcWork;
    EXPECT_EQ(w.firstCol.all & 0xFFFFFFu, 0x3060A0u);
    EXPECT_EQ(w.penCol.r, float(0x30));
    EXPECT_EQ(w.penCol.b, float(0xA0));
    EXPECT_EQ(w.blendCol[0].all & 0xFFFFFFu, 0x3060A0u);
    // Installed after the constructor has run, so it takes over from the fixture's context for the
    // dab alone; being declared later, it is also released first.
    painttest::ScopedRecorder sr;
    sr.ctx.slots.SetPixelEx4 = painttest::recordEx4;
    wc.dab(5.0f);
    EXPECT_EQ(w.blendCol[1].all & 0xFFFFFFu, 0x3060A0u);
    // The dab paints that colour at 0.35 of the stroke's opacity.
    ASSERT_FALSE(sr.rec.calls.empty());
    uint32_t most = 0;
    for (const painttest::Call& k : sr.rec.calls) {
        EXPECT_EQ(k.col & 0xFFFFFFu, 0x3060A0u);
        most = std::max(most, k.a);
    }
    // This is 89.25 rounded down, the most that a fully covered pixel at the middle can get.
    EXPECT_LE(most, 89u); // round(255 x 22937 / 65536)
    // The lower bound leaves room for fall-off at the brightest pixel, yet shows that the dab was
    // not fainter than intended.
    EXPECT_GE(most, 80u);
}

TEST(PenRender5Modes, WaterColourMovesTheRunningColourByAtMostItsStep) {
    // Effect 2 of 50: 5 levels a dab.
    WaterColour wc(0xFF000000u, 0xFFC8C8C8u, 0, 50, 0);
    // The canvas is opaque, so the running colour starts from its 0xC8 = 200 and not from the
    // black pen.
    EXPECT_EQ(wc.s.m_wcWork.penCol.g, 200.0f);
    // The canvas under the dab was painted black meanwhile.
    wc.img.PixelFill(0xFF000000u);
    wc.dab(4.0f);
    // The canvas now pulls towards 0, but one dab may move the colour by only 5 levels: 200
    // becomes 195, and the next dab makes it 190.
    EXPECT_EQ(wc.s.m_wcWork.penCol.g, 195.0f);
    wc.dab(4.0f);
    EXPECT_EQ(wc.s.m_wcWork.penCol.g, 190.0f);
}

// ---- image nibs ----

std::unique_ptr<CPenShapeObj> diskNib(int32_t side) {
    auto nib = std::make_unique<CPenShapeObj>();
    auto ch = std::make_unique<TChannel>(side, side);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            // Distances run from the middle of the image to pixel centres. For a side of 16 the
            // limit is 16 x 16 / 4 = 64, a disc of radius 8 that touches all four sides.
            const double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0;
            *ch->seek(x, y) = dx * dx + dy * dy < side * side / 4.0 ? 0 : 255; // ink is dark
        }
    nib->enable = true;
    // The channel is handed over to the nib here. EXPECT is used because a fatal ASSERT cannot
    // appear in a function that returns a value.
    EXPECT_TRUE(nib->attachImage(std::move(ch), true));
    return nib;
}

TEST(PenRender5Bitmap, HardImageDabGivesEveryInkedCellTheRoundedDownAlpha) {
    auto nib = diskNib(16);
    nib->penAttr.antiOff = 1;
    CPenRender5 r(nullptr, false);
    // The renderer gets a plain pointer while the test keeps ownership; the nib is declared first
    // and so outlives it.
    r.setPenShapeObj(nib.get());
    ASSERT_TRUE(r.usesBitmap());
    const Coverage cov = pen5test::coverage1ch(r, 40, 40, 20.0f, 20.0f, 0.6f, 100.0f);
    EXPECT_GT(cov.puts, 100);
    EXPECT_EQ(cov.repeated, 0);
    for (int32_t a : cov.alpha)
        if (a >= 0) {
            // The product needs 64 bits: 255 x 65536 x 39322 is far beyond 32. The shift drops the
            // fraction, and 153.0016 becomes 153.
            EXPECT_EQ(a, (int64_t(255) * 65536 * Round(0.6f * 65536.0f)) >> 32);
        }
}

TEST(PenRender5Bitmap, ZoomComesBackAfterTheStroke) {
    auto nib = diskNib(20);
    CPenRender5 r(nullptr, false);
    r.setPenShapeObj(nib.get());
    // Read before startRender, since the dabs that follow write their own zoom into the nib.
    const int32_t zoom = nib->zoomRate;
    TMTC img(64, 64);
    r.startRender(img, nullptr, 30, 30, 1.0f, 0, 0, 0);
    EXPECT_EQ(r.getRadius(), float(zoom));
    for (float z : {60.0f, 80.0f, 45.0f}) pen5test::coverage4ch(r, 64, 64, 30, 30, 1.0f, z);
    // Shows that the dabs really changed the zoom; without this the check after endRender could
    // pass with nothing to restore.
    EXPECT_NE(nib->zoomRate, zoom);
    r.endRender();
    EXPECT_EQ(nib->zoomRate, zoom);
}

TEST(PenRender5Bitmap, RoundNibDetachesTheImage) {
    auto nib = diskNib(12);
    CPenRender5 r(nullptr, false);
    r.setPenShapeObj(nib.get());
    EXPECT_TRUE(r.usesBitmap());
    CPenShapeObj round;
    r.setPenShapeObj(&round);
    EXPECT_FALSE(r.usesBitmap());
    // With the image gone, the radius is again that of the round pen and no longer the nib's zoom.
    EXPECT_EQ(r.getRadius(), 10.0f);
}

} // namespace
