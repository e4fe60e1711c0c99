// Colour records of the controls and the conversions between RGB and the HSV
// and HSL models that the colour pickers and the hue fills use.
//
// Hue is in radians. The inverse conversions turn it into one of 1536 steps a
// turn (six sectors of 256), so that the pickers' integer colours come out the
// same whichever way round the user dragged. Everything here is a pure
// function; nothing allocates.
#pragma once

#include <cstdint>

#include "image/exUtils.h"
#include "image/pixelOps.h"

// TColor32 (image/pixelOps.h) is the pixel of every memory bitmap: blue,
// green, red, alpha in memory, `all` the 32-bit value with blue in the low byte.
using PColor32 = TColor32*;

struct TColorSingle {
    float b, g, r, a;
};
struct TPointSingle {
    float x, y;
};
union TRectSingle {
    struct {
        float Left, Top, Right, Bottom;
    };
    struct {
        TPointSingle TopLeft, BottomRight;
    };
};

// The window system's colour value: red in bits 0..7, green 8..15, blue 16..23.
using TColorRef = uint32_t;

// Converts hue, saturation and V (or L) to bytes; the hue and saturation fills
// of the memory bitmap take one of the two converters below.
using TColorConvProc = void (*)(uint8_t& R, uint8_t& G, uint8_t& B, float H, float S, float V);
// The shaping function of evalShapingCurve.
using TMapProc = float (*)(float A);

inline constexpr TColor32 color32(uint8_t B, uint8_t G, uint8_t R, uint8_t A) {
    TColor32 c{};
    c.B = B;
    c.G = G;
    c.R = R;
    c.A = A;
    return c;
}
inline constexpr TColor32 color32(uint32_t bgra) {
    TColor32 c{};
    c.all = bgra;
    return c;
}
TColor32 colorToColor32(TColorRef color, uint8_t A);
TColorRef color32ToColor(TColor32 c);

TRectSingle rectSingle(float left, float top, float right, float bottom);
TRectSingle boundsSingle(float left, float top, float width, float height);

// Hue in -pi..pi: red at 0, green at 2pi/3, blue at -2pi/3.
void colorRgbToHsv(float R, float G, float B, float& H, float& S, float& V);
void colorRgbToHsl(float R, float G, float B, float& H, float& S, float& L);
// Any hue; it wraps.
void colorHsvToRgb(float H, float S, float V, float& R, float& G, float& B);
void colorHsvToRgbBytes(uint8_t& R, uint8_t& G, uint8_t& B, float H, float S, float V);
void colorHslToRgb(float H, float S, float L, float& R, float& G, float& B);
void colorHslToRgbBytes(uint8_t& R, uint8_t& G, uint8_t& B, float H, float S, float L);

// The hue as a step of 1/1536 turn, truncated toward zero and wrapped into
// 0..1535.
int32_t hueStep(float H);

// BG + Trunc((FG - BG) * A), low 8 bits: the ordinary alpha blend of every
// drawing primitive (it has the shape of a blend callback).
uint8_t lerpChannel(uint8_t BG, uint8_t FG, float A);
TColor32 lerpColor32(TColor32 c0, TColor32 c1, float t);

// Map over X, with the flat part AFlat (0..1) held at Map(0) and the floor
// AAdd lifted; 1 at X = 0 and whenever AFlat or AAdd reach 1.
float evalShapingCurve(TMapProc map, float X, float AFlat, float AAdd);
