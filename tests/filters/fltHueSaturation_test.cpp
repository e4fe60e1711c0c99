// Hue and saturation in both generations on a seeded picture under a graded
// selection, against tables and per-pixel steps worked out naively here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "filters/fltColorFilters.h"
#include "fltSeeded.h"
#include "image/colorSpace.h"
#include "image/pixelOps.h"

namespace {

// The tests here send a setting to the filter as a 16-byte record and compare the layer, pixel by
// pixel, with a result worked out from the same setting. NaiveTables turns the setting into three
// lookup tables, naiveCurrent or naiveOld passes a source pixel through them, and the selection's
// weight mixes the result over the original. The remaining tests call the table builders at their
// limits and check what the current routine writes outside the selection.
struct HS {
    int32_t h, s, l;
    bool colorize, linear;
};

// The numbers lie at bytes 0, 4 and 8 and the flags at 12 and 13; bytes 14 and 15 stay 0. Copying
// field by field keeps the record independent of how HS is laid out.
std::vector<uint8_t> recordOf(const HS& v) {
    std::vector<uint8_t> r(16, 0);
    std::memcpy(r.data(), &v.h, 4);
    std::memcpy(r.data() + 4, &v.s, 4);
    std::memcpy(r.data() + 8, &v.l, 4);
    r[12] = v.colorize, r[13] = v.linear;
    return r;
}

// The tables as the formulas read, in plain integers or 16.16.
struct NaiveTables {
    int hue[360], sat[256], light[256];
    NaiveTables(const HS& v, bool fix) {
        int hp = (v.h + 360) % 360;
        for (int i = 0; i < 360; ++i) hue[i] = (v.colorize ? hp : (hp + i) % 360) * (fix ? 65536 : 1);
        for (int i = 0; i < 256; ++i) {
            double e = fix ? i * 65536.0 : i;
            // Colorize gives every entry one value: 45 becomes (11475 + 50) / 100 = 115. Below 0
            // an entry loses its percentage; above 0 it is stretched, so at saturation 30 entry
            // 100 becomes int(100 / 179.1 * 255 + 0.5) = 142.
            if (v.colorize)
                e = std::clamp((v.s * 255 + 50) / 100, 0, 255) * (fix ? 65536.0 : 1);
            else if (v.s < 0)
                e = e - double(int(e) * -v.s) / 100.0;
            else if (v.s > 0)
                e = e / (255.0 - (v.s * 253) / 100.0) * 255.0 + 0.5;
            // The cast comes before the clamp, so the value must fit an int: at saturation 100 the
            // last 16.16 entry reaches 16711680 / 2 * 255 = 2130739200, just under the limit.
            sat[i] = std::clamp(int(e), 0, fix ? 0xFF0000 : 255);
        }
        if (v.linear) {
            // Lightness 20 gives a = 51: level 0 rises to 51, and 255 stays because it loses 51
            // and gains it back. Darkening adds nothing back, so 0 stays and 255 falls. The
            // entries are whole levels even with fix, because they are applied to colour bytes.
            const int a = (std::abs(v.l) * 255 + 50) / 100;
            for (int i = 0; i < 256; ++i)
                light[i] = v.l == 0 ? i : std::clamp(i - (i * a + 127) / 255 + (v.l > 0 ? a : 0), 0, 255);
        } else {
            // The curve's two parts meet at 128 and have len1 + 1 and len2 entries, 256 together;
            // lightness 25 gives 104 and 152. Lightness must stay within -127 to 127: at 128 len1
            // is 0 and the first step divides 0 by 0, and further out one part outgrows the table.
            const float k = float(1.0L - std::abs(v.l) * 0.007L), kinv = float(1.0L / k);
            const int len1 = 128 - v.l, len2 = v.l + 127;
            const long double sc = fix ? 65536.0L : 1.0L;
            int n = 0;
            for (int i = 0; i <= len1; ++i)
                light[n++] =
                    int(std::pow((long double)(float(i) / float(len1)), (long double)kinv) * 128 * sc);
            for (int j = 1; j <= len2; ++j)
                light[n++] =
                    int((std::pow((long double)(float(j) / float(len2)), (long double)k) * 127 + 128) * sc);
        }
    }
};

sBGRA naiveCurrent(sBGRA px, const HS& v, const NaiveTables& t) {
    sBGR c{px.B, px.G, px.R};
    const bool convert = (v.h + 360) % 360 != 0 || v.s != 0 || v.colorize;
    sHSL hsl;
    // The curve's table is indexed by HSL lightness, so it needs the conversion even when hue and
    // saturation are unchanged. Linear lightness alone skips the round trip, which could shift a
    // colour by rounding.
    if (!v.linear || convert) {
        rgbToHSL(c, hsl);
        hsl.h = t.hue[hsl.h];
        hsl.s = t.sat[hsl.s];
        if (!v.linear) hsl.l = t.light[hsl.l];
        hslToRGB(hsl, c);
    }
    if (v.linear) c = sBGR{uint8_t(t.light[c.B]), uint8_t(t.light[c.G]), uint8_t(t.light[c.R])};
    return sBGRA{.B = c.B, .G = c.G, .R = c.R, .A = px.A};
}

sBGRA naiveOld(sBGRA px, const HS& v, const NaiveTables& t) {
    sBGRA c = px;
    const bool convert = (v.h + 360) % 360 != 0 || v.s != 0 || v.colorize;
    if (!v.linear || convert) {
        sHSLFixed hsl;
        colorToHSLFixed(c.all, hsl);
        // The whole part of the 16.16 value picks the entry, which then replaces the value, so the
        // source's fraction is dropped.
        hsl.h = t.hue[hsl.h >> 16];
        hsl.s = t.sat[hsl.s >> 16];
        if (!v.linear) hsl.l = t.light[hsl.l >> 16];
        hslFixedToColor(hsl, &c);
    }
    if (v.linear) c.B = uint8_t(t.light[c.B]), c.G = uint8_t(t.light[c.G]), c.R = uint8_t(t.light[c.R]);
    return c;
}

class FltHueSaturation : public ::testing::TestWithParam<bool> {
protected:
    ScopedUiServices ui;
};

TEST_P(FltHueSaturation, bothGenerationsEqualTheirFormulasUnderTheSelection) {
    const bool locked = GetParam();
    const HS cases[] = {
        {40, 30, 20, false, true},  {-90, -50, -35, false, true},   {200, 100, 0, true, true},
        {15, 60, 25, false, false}, {-30, -100, -40, false, false}, {0, 0, 0, false, false},
        {0, 0, 60, false, true},    {120, 45, -10, true, false},
    };
    for (bool old : {false, true})
        for (const HS& v : cases) {
            SCOPED_TRACE(testing::Message() << (old ? "old " : "") << v.h << " " << v.s << " " << v.l << " "
                                            << v.colorize << v.linear);
            SeededPicture pic(locked);
            const auto before = pixelsOf(*pic.doc.layer().imageTC);
            const NaiveTables t(v, old);
            CFlt4Core core(&pic.doc.win, pic.doc.flow(), 0, old ? fltHueSaturationOld4 : fltHueSaturation4);
            const auto rec = recordOf(v);
            ASSERT_TRUE(core.Filter(rec.data(), 16));
            for (int32_t y = 0; y < kSide; ++y)
                for (int32_t x = 0; x < kSide; ++x) {
                    const sBGRA o{.all = before[size_t(y) * kSide + x]};
                    sBGRA want = o;
                    if (const uint32_t m = pic.weight(x, y)) {
                        // An all-zero setting mixes in the source colour directly. The curve's
                        // table is no neutral step, since at lightness 0 some entries above 128
                        // are one lower than their index.
                        if (v.h == 0 && v.s == 0 && v.l == 0 && !v.colorize)
                            putPixelMixAlpha(&want, o.all, m);
                        else
                            pixelPutAlpha(&want, (old ? naiveOld(o, v, t) : naiveCurrent(o, v, t)).all, m);
                    }
                    ASSERT_EQ(pic.doc.layer().imageTC->getColor(x, y), want.all) << x << "," << y;
                }
            EXPECT_FALSE(core.Filter(rec.data(), 12));
        }
}

INSTANTIATE_TEST_SUITE_P(LockedAndUnlocked, FltHueSaturation, ::testing::Bool());

TEST(FltHueSaturationTables, edgesOfTheTables) {
    int32_t t[360];
    buildHueTable(t, -90, false, false);
    EXPECT_EQ(t[0], 270);
    EXPECT_EQ(t[100], 10);
    buildSaturationTable(t, 100, false, false);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 128) << "saturation +100 divides by 2";
    for (int i = 2; i < 256; ++i) ASSERT_EQ(t[i], 255) << i;
    buildSaturationTable(t, -100, false, false);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], 0) << i;
    buildLightnessTableLinear(t, 100);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], 255) << i;
    buildLightnessTableLinear(t, -100);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], 0) << i;

    buildLightnessTablePower(t, 0);
    // At lightness 0 both exponents are 1. Steps of 1 / 128 are exact in single precision, while
    // steps of 1 / 127 are not, and truncation can then drop a level.
    for (int i = 0; i <= 128; ++i) ASSERT_EQ(t[i], i) << i;
    int lower = 0;
    for (int i = 129; i < 256; ++i) {
        ASSERT_TRUE(t[i] == i || t[i] == i - 1) << i;
        lower += t[i] == i - 1;
    }
    EXPECT_GT(lower, 20) << "single-precision steps fall one short above the middle";
    EXPECT_EQ(t[255], 255);
    // A damaged lightness beyond the curve's range fills the table and no more.
    for (int32_t l : {-1000, 128, 5000}) {
        int32_t big[257];
        // This is a guard just past the 256 entries; lengths taken straight from -1000 would make
        // the lower part 1129 entries long.
        big[256] = 12345;
        buildLightnessTablePower(big, l);
        EXPECT_EQ(big[256], 12345) << l;
        buildLightnessTablePowerFix(big, l);
        EXPECT_EQ(big[256], 12345) << l;
    }
}

TEST(FltHueSaturationTables, theCurrentGenerationWritesTheWholeCopyBack) {
    ScopedUiServices ui;
    FltDocument doc(40, 30);
    doc.select({5, 5, 10, 10}, 255);
    const auto before = pixelsOf(*doc.layer().imageTC);
    // Paint outside the selection after the flow was taken: the copy brings
    // the older values back there.
    doc.layer().imageTC->setPixel(30, 20, 0xFF123456u);
    CFlt4Core core(&doc.win, doc.flow(), 0, fltHueSaturation4);
    const auto rec = recordOf({30, 0, 0, false, true});
    ASSERT_TRUE(core.Filter(rec.data(), 16));
    EXPECT_EQ(doc.layer().imageTC->getColor(30, 20), before[20 * 40 + 30]);
    EXPECT_EQ(doc.layer().imageTC->getColor(0, 0), before[0]);
}

} // namespace
