// The colour the pickers, colour cells and the picker dialog edit: one colour
// held as RGB, HSV and HSL at once, with the space the user edits it in.
//
// Greys have no hue, and converting one from RGB gives hue 0. So that a user
// who edits in HSV or HSL keeps the hue they chose even through grey, an HSV
// or HSL edit copies its hue into the other hue space instead of taking the
// converted one; an RGB edit recomputes both hues.
#pragma once

#include <cstdint>
#include <functional>

#include "image/Color32.h"

// The editing spaces. The letters name what a picker shows: the first on its
// one-dimensional bar, the second across its area, the third upwards.
enum TColorPickerSpace : int32_t { cpRGB, cpGRB, cpBRG, cpHSV, cpSHV, cpVHS, cpHSL, cpSHL, cpLHS };
inline constexpr int32_t COLOR_PICKER_SPACES = 9;

// A set of spaces, one bit per TColorPickerSpace.
using TColorPickerSpaces = uint32_t;
inline constexpr TColorPickerSpaces spaceBit(TColorPickerSpace s) {
    return TColorPickerSpaces(1) << s;
}

// Components 0..1; hue in radians.
struct TRGBSingle {
    float r, g, b;
};
struct THSVSingle {
    float h, s, v;
};
struct THSLSingle {
    float h, s, l;
};

struct TColorPickerValue {
    TColorPickerSpace space = cpRGB;
    TRGBSingle rgb{0, 0, 0};
    THSVSingle hsv{0, 0, 0};
    THSLSingle hsl{0, 0, 0};
};

// 0: RGB, 1: HSV, 2: HSL.
inline int32_t spaceFamily(TColorPickerSpace s) {
    return s / 3;
}
// A hue in radians as the colour edits show it: whole degrees 0..359,
// rounded half up on both sides of zero, so that a hue stored as -150
// degrees (the converters give -pi..pi) shows 210, not 211, and one just
// short of a full turn shows 0. A hue that is not a number shows 0.
int32_t hueDegrees(float radians);
// The three components of the space's family in their natural order
// (r, g, b or h, s, v or h, s, l).
void familyComponents(const TColorPickerValue& v, TColorPickerSpace s, float c[3]);

class TColorManager {
public:
    TColorManager() = default;
    ~TColorManager() { FOnChange = nullptr; }
    TColorManager(const TColorManager&) = delete;
    TColorManager& operator=(const TColorManager&) = delete;

    // Each stores and converts only when a component differs, then fires
    // OnChange.
    void SetRGB(const TRGBSingle& rgb);
    void SetHSV(const THSVSingle& hsv);
    void SetHSL(const THSLSingle& hsl);
    // Components in the family's natural order, whatever the permutation.
    void SetValues(TColorPickerSpace space, float c1, float c2, float c3);

    TRGBSingle GetRGB() const { return FRGB; }
    THSVSingle GetHSV() const { return FHSV; }
    THSLSingle GetHSL() const { return FHSL; }
    TColorPickerSpace Space() const { return FSpace; }
    TColorPickerValue GetColor() const { return {FSpace, FRGB, FHSV, FHSL}; }
    // Takes the value as given (no conversion) and fires nothing: a value
    // that differs only in its space changes only the space.
    void SetColor(const TColorPickerValue& v);

    void Change() {
        if (FOnChange) FOnChange();
    }
    std::function<void()> FOnChange;

private:
    TColorPickerSpace FSpace = cpRGB;
    TRGBSingle FRGB{0, 0, 0};
    THSVSingle FHSV{0, 0, 0};
    THSLSingle FHSL{0, 0, 0};
};

// 0 equal, 1 only the spaces differ, 2 a component differs (as floats).
int32_t comparePickerValues(const TColorPickerValue& a, const TColorPickerValue& b);
// Each channel trunc(component * 255 + 0.5).
TColor32 pickerColorToColor32(const TColorPickerValue& v, uint8_t alpha);
TColorPickerValue color32ToPickerColor(TColor32 c);
TColorPickerValue rgbToPickerColor(const TRGBSingle& rgb);
// The colour bytes of the manager; the alpha byte is 255 (callers use only
// the colour).
TColor32 colorManagerToColor32(const TColorManager& m);
