// Colour records and the RGB <-> HSV / HSL conversions, against the values
// worked out by hand and against a naive float form of the hue table.
#include <gtest/gtest.h>

#include <cmath>

#include "image/Color32.h"

namespace {

// Checks the colour records, the conversions between RGB and HSV or HSL in both directions, and
// the channel blending and shaping helpers. Hues are in radians and the RGB side returns them
// signed, so blue is -2 * PI / 3. On the way back hueStep turns a hue into one of 1536 steps, six
// sectors of 256, and the big loop compares every step with a table written out in plain
// arithmetic.
constexpr float PI = 3.14159265358979f;

TEST(Color32, RecordsAndWindowsColourValues) {
    EXPECT_EQ(color32(1, 2, 3, 4).all, 0x04030201u);
    // The Windows colour value has red in its lowest byte, so 0x123456 splits into blue 0x12,
    // green 0x34 and red 0x56. The way back drops the alpha of 7.
    TColor32 c = colorToColor32(0x123456, 7);
    EXPECT_EQ(c.B, 0x12);
    EXPECT_EQ(c.G, 0x34);
    EXPECT_EQ(c.R, 0x56);
    EXPECT_EQ(c.A, 7);
    EXPECT_EQ(color32ToColor(c), 0x123456u);
    // The last two arguments are a width and a height: right is 1 + 3 = 4 and bottom 2 + 4 = 6.
    TRectSingle r = boundsSingle(1, 2, 3, 4);
    EXPECT_EQ(r.Right, 4);
    EXPECT_EQ(r.BottomRight.y, 6);
}

TEST(Color32, RgbToHsvAndHsl) {
    float h, s, v;
    colorRgbToHsv(0.5f, 0.5f, 0.5f, h, s, v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(v, 0.5f);
    colorRgbToHsv(0, 0, 1, h, s, v);
    EXPECT_NEAR(h, -2 * PI / 3, 1e-6);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(v, 1);
    // A tie between red and green counts as a red maximum.
    colorRgbToHsv(1, 1, 0, h, s, v);
    EXPECT_NEAR(h, PI / 3, 1e-6);

    colorRgbToHsl(0, 0, 0, h, s, v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(v, 0);
    colorRgbToHsl(1, 1, 1, h, s, v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(v, 1);
    // Green leads by only 0.00005, which is too little for a hue: it stays 0 instead of 2 * PI /
    // 3, while the saturation is still above 0.
    colorRgbToHsl(0.5f, 0.50005f, 0.5f, h, s, v);
    EXPECT_EQ(h, 0);
    EXPECT_GT(s, 0);
}

TEST(Color32, HueStepsWrapNegativeHues) {
    // -0.5 * 244.46 is -122.23, cut towards zero to -122, and 1536 - 122 = 1414. Rounding down
    // instead would give 1413.
    EXPECT_EQ(hueStep(-0.5f), 1414);
    EXPECT_EQ(hueStep(0), 0);
    EXPECT_EQ(hueStep(2 * PI + 0.01f), hueStep(0.01f));
    // Far-off and undefined hues stay defined.
    EXPECT_GE(hueStep(1e30f), 0);
    EXPECT_EQ(hueStep(NAN), 0);
}

TEST(Color32, HsvToBytes) {
    uint8_t r, g, b;
    colorHsvToRgbBytes(r, g, b, 0, 1, 1);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    // Without saturation the hue has no effect, and 0.5 * 255 = 127.5 rounds up to 128.
    colorHsvToRgbBytes(r, g, b, 2.3f, 0, 0.5f);
    EXPECT_EQ(r, 128);
    EXPECT_EQ(g, 128);
    EXPECT_EQ(b, 128);
    // A value above 1 is limited to full brightness instead of wrapping round in the byte.
    colorHsvToRgbBytes(r, g, b, 0, 0, 1.7f);
    EXPECT_EQ(r, 255);
    // H = -0.5: step 1414, sector 5, f = 134: red full, green 0, blue 255 - 134.
    colorHsvToRgbBytes(r, g, b, -0.5f, 1, 1);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 255 - 134);
}

// Every step of the wheel against the hue table in plain float arithmetic.
TEST(Color32, HsvToRgbMatchesTheSectorTableOnEveryStep) {
    for (int step = 0; step < 1536; ++step) {
        // The factor is 1536 / (2 * PI). Aiming at the middle of a step keeps float rounding from
        // tipping the hue into its neighbour.
        float H = (step + 0.5f) / 244.46199258915124f;
        ASSERT_EQ(hueStep(H), step);
        int f = step % 256, sec = step / 256;
        double want[3]; // r, g, b as fractions
        // Both run over the full 0 to 1 within a sector, so 1 - down equals up. Step 300 is sector
        // 1 with f = 44: red is 1 - 44 / 255, or 211 as a byte, and green is full.
        double up = f / 255.0, down = (255 - f) / 255.0;
        switch (sec) {
        case 0:
            want[0] = 1, want[1] = 1 - down, want[2] = 0;
            break;
        case 1:
            want[0] = 1 - up, want[1] = 1, want[2] = 0;
            break;
        case 2:
            want[0] = 0, want[1] = 1, want[2] = 1 - down;
            break;
        case 3:
            want[0] = 0, want[1] = 1 - up, want[2] = 1;
            break;
        case 4:
            want[0] = 1 - down, want[1] = 0, want[2] = 1;
            break;
        default:
            want[0] = 1, want[1] = 0, want[2] = 1 - up;
            break;
        }
        float r, g, b;
        colorHsvToRgb(H, 1, 1, r, g, b);
        EXPECT_NEAR(r, want[0], 1e-6) << step;
        EXPECT_NEAR(g, want[1], 1e-6) << step;
        EXPECT_NEAR(b, want[2], 1e-6) << step;
        uint8_t R, G, B;
        colorHsvToRgbBytes(R, G, B, H, 1, 1);
        EXPECT_EQ(R, int(std::floor(want[0] * 255 + 0.5))) << step;
        EXPECT_EQ(G, int(std::floor(want[1] * 255 + 0.5))) << step;
        EXPECT_EQ(B, int(std::floor(want[2] * 255 + 0.5))) << step;
    }
}

TEST(Color32, HslToRgb) {
    uint8_t r, g, b;
    colorHslToRgbBytes(r, g, b, 1, 0, 0.5f);
    EXPECT_EQ(r, 128);
    EXPECT_EQ(g, 128);
    EXPECT_EQ(b, 128);
    colorHslToRgbBytes(r, g, b, 0, 1, 0.5f);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    // The extra 0.001 is less than one step, which is about 0.0041, so the result is still pure
    // green.
    colorHslToRgbBytes(r, g, b, 2 * PI / 3 + 0.001f, 1, 0.5f);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 0);
    float R, G, B;
    // At saturation 1 the strongest channel is twice the lightness, hence blue 0.5.
    colorHslToRgb(-2 * PI / 3 - 0.001f, 1, 0.25f, R, G, B);
    EXPECT_NEAR(R, 0, 1e-6);
    EXPECT_NEAR(G, 0, 1e-6);
    EXPECT_NEAR(B, 0.5f, 1e-6);
    // Round trips through the forward conversion come back within a step.
    for (float h : {-3.0f, -1.0f, 0.2f, 1.5f, 3.0f}) {
        float hh, ss, ll;
        colorHslToRgb(h, 0.6f, 0.4f, R, G, B);
        colorRgbToHsl(R, G, B, hh, ss, ll);
        // The hue tolerance is wider than the others because the hue is cut to whole steps on the
        // way to RGB.
        EXPECT_NEAR(hh, h, 0.01f);
        EXPECT_NEAR(ss, 0.6f, 1e-4);
        EXPECT_NEAR(ll, 0.4f, 1e-4);
    }
}

TEST(Color32, LerpAndShapingCurve) {
    EXPECT_EQ(lerpChannel(10, 250, 0.5f), 130);
    EXPECT_EQ(lerpChannel(250, 10, 0.5f), 130);
    EXPECT_EQ(lerpChannel(77, 200, 0), 77);
    EXPECT_EQ(lerpColor32(color32(0, 0, 0, 0), color32(255, 100, 50, 200), 1).all,
              color32(255, 100, 50, 200).all);

    TMapProc sq = [](float x) { return x * x; };
    TMapProc zero = [](float) { return 0.0f; };
    // At position 0 the result is 1 even though the map itself gives 0; a flat part of 1 does the
    // same in the next line.
    EXPECT_EQ(evalShapingCurve(zero, 0, 0, 0), 1);
    EXPECT_EQ(evalShapingCurve(zero, 0.3f, 1, 0), 1);
    EXPECT_EQ(evalShapingCurve(sq, 0.5f, 0, 0), 0.25f);
    // With a flat part of 0.5 everything up to 0.5 maps to Map(0).
    EXPECT_EQ(evalShapingCurve(sq, 0.4f, 0.5f, 0), 0);
    // The rest beyond the flat part is stretched to 0 to 1: (0.75 - 0.5) / 0.5 = 0.5, squared
    // 0.25.
    EXPECT_EQ(evalShapingCurve(sq, 0.75f, 0.5f, 0), 0.25f);
    // The last argument is a floor: the map gives 0 and the result is still 0.25. The next line
    // shows the upper limit of 1.
    EXPECT_EQ(evalShapingCurve(zero, 0.75f, 0, 0.25f), 0.25f);
    EXPECT_EQ(evalShapingCurve([](float) { return 7.0f; }, 0.5f, 0, 0), 1);
}

} // namespace
