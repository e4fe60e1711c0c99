/*
 * Keeps one colour in RGB, HSV and HSL form side by side and converts it to and from 32-bit
 * pixels. Setting one form derives the other two, with RGB as the go-between for HSV and HSL, and
 * Change() follows once all three are stored. SetColor() instead copies a complete value as it
 * stands.
 */
#include "controls/ColorMngr.h"

#include <algorithm>
#include <cmath>

#include "image/Numeric.h"

namespace {

// Compares exactly, so even the smallest float difference counts as a new colour.
bool same(const TRGBSingle& a, const TRGBSingle& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}
bool same(const THSVSingle& a, const THSVSingle& b) {
    return a.h == b.h && a.s == b.s && a.v == b.v;
}
bool same(const THSLSingle& a, const THSLSingle& b) {
    return a.h == b.h && a.s == b.s && a.l == b.l;
}

THSVSingle hsvOf(const TRGBSingle& c) {
    THSVSingle o;
    colorRgbToHsv(c.r, c.g, c.b, o.h, o.s, o.v);
    return o;
}
THSLSingle hslOf(const TRGBSingle& c) {
    THSLSingle o;
    colorRgbToHsl(c.r, c.g, c.b, o.h, o.s, o.l);
    return o;
}

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
uint8_t unitByte(float x) {
    // Clamped, so that a caller's out-of-range component cannot wrap around.
    return static_cast<uint8_t>(std::clamp<int64_t>(Trunc(static_cast<double>(x) * 255 + 0.5), 0, 255));
}

} // namespace

// Rounds before wrapping, so 359.6 degrees becomes 360 and then 0. Minus 90 degrees gives 270, and
// a hue that is not finite gives 0.
int32_t hueDegrees(float radians) {
    constexpr double kRadToDeg = 57.29577951308232;
    const double degrees = std::floor(double(radians) * kRadToDeg + 0.5);
    if (!std::isfinite(degrees)) return 0;
    // fmod keeps the sign of its dividend; a huge hue stays in range too.
    double turn = std::fmod(degrees, 360.0);
    if (turn < 0) turn += 360;
    return int32_t(turn);
}

void familyComponents(const TColorPickerValue& v, TColorPickerSpace s, float c[3]) {
    switch (spaceFamily(s)) {
    case 0:
        c[0] = v.rgb.r, c[1] = v.rgb.g, c[2] = v.rgb.b;
        break;
    case 1:
        c[0] = v.hsv.h, c[1] = v.hsv.s, c[2] = v.hsv.v;
        break;
    default:
        c[0] = v.hsl.h, c[1] = v.hsl.s, c[2] = v.hsl.l;
        break;
    }
}

void TColorManager::SetRGB(const TRGBSingle& rgb) {
    if (same(rgb, FRGB)) return;
    FRGB = rgb;
    FHSV = hsvOf(rgb);
    FHSL = hslOf(rgb);
    Change();
}

void TColorManager::SetHSV(const THSVSingle& hsv) {
    if (same(hsv, FHSV)) return;
    FHSV = hsv;
    colorHsvToRgb(hsv.h, hsv.s, hsv.v, FRGB.r, FRGB.g, FRGB.b);
    FHSL = hslOf(FRGB);
    // A grey has no hue in RGB: with s = 0 and v = 0.5 all channels are 0.5. Copying the caller's
    // hue keeps it from being lost in the conversion.
    FHSL.h = hsv.h;
    Change();
}

void TColorManager::SetHSL(const THSLSingle& hsl) {
    if (same(hsl, FHSL)) return;
    FHSL = hsl;
    colorHslToRgb(hsl.h, hsl.s, hsl.l, FRGB.r, FRGB.g, FRGB.b);
    FHSV = hsvOf(FRGB);
    FHSV.h = hsl.h;
    Change();
}

void TColorManager::SetValues(TColorPickerSpace space, float c1, float c2, float c3) {
    switch (spaceFamily(space)) {
    case 0:
        SetRGB({c1, c2, c3});
        break;
    case 1:
        SetHSV({c1, c2, c3});
        break;
    default:
        SetHSL({c1, c2, c3});
        break;
    }
}

// Takes all three forms without converting, which keeps the hue of a grey, and does not call
// Change().
void TColorManager::SetColor(const TColorPickerValue& v) {
    switch (comparePickerValues(GetColor(), v)) {
    case 1:
        FSpace = v.space;
        break;
    case 2:
        FSpace = v.space;
        FRGB = v.rgb;
        FHSV = v.hsv;
        FHSL = v.hsl;
        break;
    default:
        break;
    }
}

int32_t comparePickerValues(const TColorPickerValue& a, const TColorPickerValue& b) {
    // Tested before the space, so 2 is returned even when the space differs too.
    if (!same(a.rgb, b.rgb) || !same(a.hsv, b.hsv) || !same(a.hsl, b.hsl)) return 2;
    return a.space == b.space ? 0 : 1;
}

TColor32 pickerColorToColor32(const TColorPickerValue& v, uint8_t alpha) {
    return color32(unitByte(v.rgb.b), unitByte(v.rgb.g), unitByte(v.rgb.r), alpha);
}

TColorPickerValue rgbToPickerColor(const TRGBSingle& rgb) {
    return {cpRGB, rgb, hsvOf(rgb), hslOf(rgb)};
}

// Drops alpha. Bytes survive the round trip: 128 / 255 * 255 + 0.5 truncates to 128.
TColorPickerValue color32ToPickerColor(TColor32 c) {
    return rgbToPickerColor({c.R / 255.0f, c.G / 255.0f, c.B / 255.0f});
}

TColor32 colorManagerToColor32(const TColorManager& m) {
    return pickerColorToColor32(m.GetColor(), 255);
}
