// Length units of the size dialogs and the one conversion between them at a
// resolution in pixels per inch. Percent is listed with the units but never
// converted here: a dialog that offers it works the percentage out itself.
#pragma once

#include <cstdint>

enum TUnitType : int32_t { utpixel = 0, utinch = 1, utcm = 2, utmm = 3, utpercent = 4 };
inline constexpr int32_t kUnitTypeCount = 5;

// "px", "in", "cm", "mm", "%"; an out-of-range unit gives "".
const char* unitShortName(TUnitType unit);

// A length from one of the four length units into another at dpi. The
// arithmetic runs in extended precision in a fixed order and the result is
// rounded to single precision, so every dialog agrees on the same figures.
// Percent on either side has no conversion: the value comes back unchanged.
float convertUnit(TUnitType from, TUnitType to, float value, float dpi);

// The allowed document side, 8 to 10000 pixels, in unit at dpi.
void getSizeRangeInUnit(float& minimum, float& maximum, TUnitType unit, float dpi);

// The allowed resolution: 72 to 600 pixels per inch, narrowed for a
// document given in physical units so that its long side (in inches) stays
// between 8 and 10000 pixels.
void getResolutionRange(float& minimum, float& maximum, bool physical, float longSideInch);

// The whole pixels a caller makes of a converted length: add 0.5, truncate.
int32_t roundUnitPixels(float pixels);
