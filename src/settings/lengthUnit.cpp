/*
 * Looks up a small function for each pair of source and target units, and builds the size limits
 * on that same conversion so that limits and values round alike. The resolution limits and the
 * pixel rounding work without the table. No state is kept between calls.
 */
#include "settings/lengthUnit.h"

namespace {

using Ext = long double;
using Conv = Ext (*)(Ext v, Ext dpi);

// Each entry multiplies and divides in the order the figures are written,
// e.g. pixel to centimetre is 2.54 times the value, then over the dpi.
constexpr Ext kInchCm = 2.54L, kInchMm = 25.4L;
// Rows are the source unit and columns the target, both in TUnitType order, so the four lengths
// must keep the values 0 to 3.
constexpr Conv kTable[4][4] = {
    {[](Ext v, Ext) { return v; }, [](Ext v, Ext d) { return v / d; },
     [](Ext v, Ext d) { return kInchCm * v / d; }, [](Ext v, Ext d) { return kInchMm * v / d; }},
    {[](Ext v, Ext d) { return v * d; }, [](Ext v, Ext) { return v; }, [](Ext v, Ext) { return kInchCm * v; },
     [](Ext v, Ext) { return kInchMm * v; }},
    {[](Ext v, Ext d) { return v * d / kInchCm; }, [](Ext v, Ext) { return v / kInchCm; },
     [](Ext v, Ext) { return v; }, [](Ext v, Ext) { return 10.0L * v; }},
    {[](Ext v, Ext d) { return v * d / kInchMm; }, [](Ext v, Ext) { return v / kInchMm; },
     [](Ext v, Ext) { return v / 10.0L; }, [](Ext v, Ext) { return v; }},
};

bool isLength(TUnitType u) {
    return u >= utpixel && u <= utmm;
}

} // namespace

const char* unitShortName(TUnitType unit) {
    static const char* const kNames[kUnitTypeCount] = {"px", "in", "cm", "mm", "%"};
    return unit >= 0 && unit < kUnitTypeCount ? kNames[unit] : "";
}

float convertUnit(TUnitType from, TUnitType to, float value, float dpi) {
    if (!isLength(from) || !isLength(to)) return value;
    return static_cast<float>(kTable[from][to](value, dpi));
}

void getSizeRangeInUnit(float& minimum, float& maximum, TUnitType unit, float dpi) {
    minimum = convertUnit(utpixel, unit, 8.0f, dpi);
    maximum = convertUnit(utpixel, unit, 10000.0f, dpi);
}

void getResolutionRange(float& minimum, float& maximum, bool physical, float longSideInch) {
    minimum = 72;
    maximum = 600;
    if (!physical || !(longSideInch > 0)) return;
    // A long side of 50 inches lowers the maximum to 10000 / 50 = 200; one of 0.1 inch raises the
    // minimum to 80.
    const float lo = 8.0f / longSideInch, hi = 10000.0f / longSideInch;
    if (lo >= 72) minimum = lo;
    if (hi <= 600) maximum = hi;
}

int32_t roundUnitPixels(float pixels) {
    // The sum is made in double because in float a value just under 0.5 could round up to 1.
    return static_cast<int32_t>(double(pixels) + 0.5);
}
