// The colour model and the picker geometry, without any window.
#include <gtest/gtest.h>

#include <cmath>

#include "controls/ColorMngr.h"
#include "controls/ColorPickMath.h"

namespace {

constexpr float PI_F = 3.14159265f;

struct Counted {
    TColorManager m;
    int changes = 0;
    Counted() {
        m.FOnChange = [this] { ++changes; };
    }
};

TEST(ColorManager, HsvEditOfAGreyKeepsItsHueInHsl) {
    Counted c;
    c.m.SetHSV({2.0f, 0, 0.5f});
    EXPECT_EQ(c.changes, 1);
    const TRGBSingle rgb = c.m.GetRGB();
    EXPECT_FLOAT_EQ(rgb.r, 0.5f);
    EXPECT_FLOAT_EQ(rgb.g, 0.5f);
    EXPECT_FLOAT_EQ(rgb.b, 0.5f);
    EXPECT_EQ(c.m.GetHSL().h, 2.0f) << "the grey's converted hue would be 0";
    EXPECT_EQ(c.m.GetHSL().s, 0.0f);
    EXPECT_FLOAT_EQ(c.m.GetHSL().l, 0.5f);

    // An HSL edit hands its hue to HSV the same way.
    c.m.SetHSL({-1.0f, 0, 0.25f});
    EXPECT_EQ(c.m.GetHSV().h, -1.0f);
    EXPECT_FLOAT_EQ(c.m.GetRGB().g, 0.25f);
    // An RGB edit takes both hues from RGB again.
    c.m.SetRGB({0.3f, 0.3f, 0.3f});
    EXPECT_EQ(c.m.GetHSV().h, 0.0f);
    EXPECT_EQ(c.m.GetHSL().h, 0.0f);
    EXPECT_EQ(c.changes, 3);
}

TEST(ColorManager, UnchangedValuesFireNothing) {
    Counted c;
    c.m.SetRGB({0.2f, 0.4f, 0.6f});
    ASSERT_EQ(c.changes, 1);
    c.m.SetRGB({0.2f, 0.4f, 0.6f});
    c.m.SetHSV(c.m.GetHSV());
    c.m.SetHSL(c.m.GetHSL());
    EXPECT_EQ(c.changes, 1);
}

TEST(ColorManager, SetValuesTakesNaturalOrderWhateverThePermutation) {
    struct Case {
        TColorPickerSpace space;
        float a, b, cc;
        float r, g, bb;
    } cases[] = {
        {cpBRG, 1, 0, 0.5f, 1, 0, 0.5f},      // r, g, b order even for BRG
        {cpVHS, 0, 1, 1, 1, 0, 0},            // h, s, v: pure red
        {cpLHS, 0, 1, 0.5f, 1, 0, 0},         // h, s, l: pure red
        {cpSHV, 2 * PI_F / 3, 1, 1, 0, 1, 0}, // green
    };
    for (const Case& t : cases) {
        TColorManager m;
        m.SetValues(t.space, t.a, t.b, t.cc);
        EXPECT_NEAR(m.GetRGB().r, t.r, 1e-5) << t.space;
        EXPECT_NEAR(m.GetRGB().g, t.g, 1e-5) << t.space;
        EXPECT_NEAR(m.GetRGB().b, t.bb, 1e-5) << t.space;
        EXPECT_EQ(m.Space(), cpRGB) << "SetValues leaves the editing space alone";
    }
}

TEST(ColorManager, SetColorCopiesWithoutConvertingAndFiresNothing) {
    Counted c;
    c.m.SetRGB({1, 0, 0});
    const int before = c.changes;
    TColorPickerValue v = c.m.GetColor();
    v.space = cpSHL;
    c.m.SetColor(v);
    EXPECT_EQ(c.m.Space(), cpSHL);
    EXPECT_EQ(c.m.GetColor().space, cpSHL);
    EXPECT_EQ(c.m.GetRGB().r, 1.0f);

    // Inconsistent representations are taken as given: no conversion.
    TColorPickerValue odd;
    odd.space = cpHSV;
    odd.rgb = {0.1f, 0.2f, 0.3f};
    odd.hsv = {3, 0.5f, 0.5f};
    odd.hsl = {1, 1, 1};
    c.m.SetColor(odd);
    EXPECT_EQ(comparePickerValues(c.m.GetColor(), odd), 0);
    EXPECT_EQ(c.changes, before);
}

TEST(ColorManager, CompareAndByteConversions) {
    TColorPickerValue a = rgbToPickerColor({0.5f, 0.5f, 0.5f});
    TColorPickerValue b = a;
    EXPECT_EQ(comparePickerValues(a, b), 0);
    b.space = cpHSV;
    EXPECT_EQ(comparePickerValues(a, b), 1);
    b.hsl.h = 0.1f;
    EXPECT_EQ(comparePickerValues(a, b), 2);

    const TColor32 grey = pickerColorToColor32(a, 77);
    EXPECT_EQ(grey.R, 128);
    EXPECT_EQ(grey.G, 128);
    EXPECT_EQ(grey.B, 128);
    EXPECT_EQ(grey.A, 77);

    // Every byte survives the way through the picker value.
    for (int v = 0; v < 256; ++v) {
        const TColorPickerValue p =
            color32ToPickerColor(color32(uint8_t(v), uint8_t(255 - v), uint8_t(v), 9));
        EXPECT_EQ(p.space, cpRGB);
        const TColor32 back = pickerColorToColor32(p, 255);
        ASSERT_EQ(back.B, v);
        ASSERT_EQ(back.G, 255 - v);
        ASSERT_EQ(back.R, v);
    }
    // Out-of-range components stop at the ends instead of wrapping.
    TColorPickerValue wild;
    wild.rgb = {1.5f, -0.5f, 1.0f};
    const TColor32 w = pickerColorToColor32(wild, 255);
    EXPECT_EQ(w.R, 255);
    EXPECT_EQ(w.G, 0);
}

TEST(ColorPickMath, TriangleAreaPicksInHsl) {
    // 200 x 200: the triangle's area is (66, 40)-(169, 159), w 102, h 118.
    const TTriangleLayout l = triangleLayout(200, 200, cpHSL);
    ASSERT_EQ(l.area, (TRect{66, 40, 169, 159}));
    struct Case {
        TPoint p;
        float sat, light;
    } cases[] = {
        {{168, 99}, 1, 0.5f},       // the apex itself
        {{172, 99}, 1, 0.5f},       // right of the apex
        {{60, 70}, 0, 88.0f / 118}, // left of the base: grey of that height
        {{60, 300}, 0, 0},          // far below the base: clamped
        {{66, 158}, 0, 0},          // the black corner
        {{66, 40}, 0, 1},           // the white corner
        {{117, 99}, 0.5f, 0.5f},    // halfway to the apex
    };
    for (const Case& t : cases) {
        float s = -1, v = -1;
        triangleAreaPick(l, cpHSL, t.p, s, v);
        EXPECT_NEAR(s, t.sat, 0.01) << t.p.x << "," << t.p.y;
        EXPECT_NEAR(v, t.light, 0.01) << t.p.x << "," << t.p.y;
    }
    EXPECT_EQ(trianglePartAt(l, {100, 190}), tcpCircle);
    EXPECT_FLOAT_EQ(triangleRingHue(l, {100, 190}), -PI_F / 2);
    EXPECT_EQ(trianglePartAt(l, {100, 100}), tcpArea);
    EXPECT_EQ(trianglePartAt(l, {199, 199}), tcpNone);
    EXPECT_EQ(trianglePartAt(l, {-1, 100}), tcpNone);
}

TEST(ColorPickMath, MarkersSitOnThePickedPoint) {
    // Picking where a marker's centre is gives back the marker's components.
    const TAreaBarLayout l = areaBarLayout(284, 266);
    for (float f : {0.0f, 0.25f, 0.5f, 1.0f}) {
        float c[3] = {f * 6.2831853f, f, 1 - f};
        const TPoint m = squareMarker(l, cpHSV, c);
        float back[3] = {c[0], -1, -1};
        pickSquare(l, cpHSV, {m.x + 5 + PICKER_MARKER / 2 - 5, m.y + 5}, back);
        EXPECT_NEAR(back[1], c[1], 1.0 / 255) << f;
        EXPECT_NEAR(back[2], c[2], 1.0 / 255) << f;
    }
    // A hue below zero comes back into the bar.
    float neg[3] = {-1.0f, 0, 0};
    const TPoint b = barMarker(l, cpHSV, neg);
    EXPECT_GE(b.y, 0);
    EXPECT_LE(b.y, l.q - 11);
}

} // namespace
