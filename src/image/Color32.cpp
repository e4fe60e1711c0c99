#include "image/Color32.h"

#include <algorithm>
#include <cmath>

#include "image/Numeric.h"

namespace {

constexpr double PI_3 = 1.0471975511965979;
// 1536 steps a turn over 2 pi.
constexpr double HUE_STEPS = 244.46199258915124;

// Trunc of a value that may be far out of range (a hue the caller never
// wrapped, a NaN from a degenerate drag): such a value is reduced first, so
// the conversion to an integer stays defined.
int64_t truncSafe(double v) {
    if (!std::isfinite(v)) return 0;
    if (std::fabs(v) >= 4.0e15) v = std::fmod(v, 1536.0 * 1024.0);
    return Trunc(v);
}

int32_t wrapStep(int64_t s) {
    int32_t m = static_cast<int32_t>(s % 1536);
    return m < 0 ? m + 1536 : m;
}

// d of the hue table for each channel: how far below V it sits, in 1/255.
void sectorDrops(int32_t step, int32_t& dr, int32_t& dg, int32_t& db) {
    int32_t f = step % 256;
    switch (step / 256) {
    case 0:
        dr = 0, dg = 255 - f, db = 255;
        break;
    case 1:
        dr = f, dg = 0, db = 255;
        break;
    case 2:
        dr = 255, dg = 0, db = 255 - f;
        break;
    case 3:
        dr = 255, dg = f, db = 0;
        break;
    case 4:
        dr = 255 - f, dg = 255, db = 0;
        break;
    default:
        dr = 0, dg = 255, db = f;
        break;
    }
}

float clamp01(float v) {
    if (!(v > 0.0f)) return 0.0f;
    return v >= 1.0f ? 1.0f : v;
}

// The hue numerator shared by both forward conversions.
float hueOf(float R, float G, float B, float mx, float d) {
    float h;
    if (mx == R)
        h = G - B;
    else if (mx == G)
        h = (B - R) + 2 * d;
    else
        h = (R - G) - 2 * d;
    return static_cast<float>(PI_3 * h / d);
}

float hueToX(int64_t s, float p, float q) {
    int32_t w = wrapStep(s);
    float t = static_cast<float>(w) / 256.0f;
    if (w < 256) return p + (q - p) * t;
    if (w < 768) return q;
    if (w < 1024) return p + (q - p) * (4.0f - t);
    return p;
}

uint8_t unitToByte(float x) {
    return static_cast<uint8_t>(std::clamp<int64_t>(truncSafe(x * 255.0 + 0.5), 0, 255));
}

void hslPQ(float S, float L, float& p, float& q) {
    q = L <= 0.5f ? L * (1 + S) : L + S - L * S;
    p = 2 * L - q;
}

} // namespace

TColor32 colorToColor32(TColorRef color, uint8_t A) {
    return color32(uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color), A);
}

TColorRef color32ToColor(TColor32 c) {
    return TColorRef(c.R) | (TColorRef(c.G) << 8) | (TColorRef(c.B) << 16);
}

TRectSingle rectSingle(float left, float top, float right, float bottom) {
    TRectSingle r;
    r.Left = left, r.Top = top, r.Right = right, r.Bottom = bottom;
    return r;
}

TRectSingle boundsSingle(float left, float top, float width, float height) {
    return rectSingle(left, top, left + width, top + height);
}

void colorRgbToHsv(float R, float G, float B, float& H, float& S, float& V) {
    if (R == G && G == B) {
        H = 0, S = 0, V = B;
        return;
    }
    float mx = std::max(std::max(R, G), B);
    float mn = std::min(std::min(R, G), B);
    float d = mx - mn;
    V = mx;
    S = d / mx;
    H = hueOf(R, G, B, mx, d);
}

void colorRgbToHsl(float R, float G, float B, float& H, float& S, float& L) {
    float mx = std::max(std::max(R, G), B);
    float mn = std::min(std::min(R, G), B);
    if (mx <= 0) {
        H = S = L = 0;
        return;
    }
    if (mn >= 1) {
        H = 0, S = 0, L = 1;
        return;
    }
    L = (mx + mn) / 2;
    float d = mx - mn;
    S = L <= 0.5f ? d / (mx + mn) : d / (2 - mx - mn);
    H = d < 0.0001f ? 0.0f : hueOf(R, G, B, mx, d);
}

int32_t hueStep(float H) {
    return wrapStep(truncSafe(H * HUE_STEPS));
}

void colorHsvToRgb(float H, float S, float V, float& R, float& G, float& B) {
    V = clamp01(V);
    R = G = B = V;
    if (!(S > 0)) return;
    S = std::min(S, 1.0f);
    float sv = S * V;
    int32_t dr, dg, db;
    sectorDrops(hueStep(H), dr, dg, db);
    R = V - dr * sv / 255;
    G = V - dg * sv / 255;
    B = V - db * sv / 255;
}

void colorHsvToRgbBytes(uint8_t& R, uint8_t& G, uint8_t& B, float H, float S, float V) {
    V = clamp01(V);
    S = clamp01(S);
    uint8_t base = static_cast<uint8_t>(Trunc(V * 255.0 + 0.5));
    R = G = B = base;
    if (!(S > 0)) return;
    float sv = S * V;
    int32_t dr, dg, db;
    sectorDrops(hueStep(H), dr, dg, db);
    R = uint8_t(base - Trunc(dr * sv + 0.5));
    G = uint8_t(base - Trunc(dg * sv + 0.5));
    B = uint8_t(base - Trunc(db * sv + 0.5));
}

namespace {

// The three channels of a coloured HSL value, each 120 degrees (512 steps)
// apart, turned into the caller's type by conv.
template <class T, class Conv> void hslChannels(float H, float S, float L, T& R, T& G, T& B, Conv conv) {
    float p, q;
    hslPQ(S, L, p, q);
    int64_t s = truncSafe(H * HUE_STEPS);
    R = conv(hueToX(s + 512, p, q));
    G = conv(hueToX(s, p, q));
    B = conv(hueToX(s - 512, p, q));
}

} // namespace

void colorHslToRgb(float H, float S, float L, float& R, float& G, float& B) {
    R = G = B = L;
    if (S > 0) hslChannels(H, S, L, R, G, B, clamp01);
}

void colorHslToRgbBytes(uint8_t& R, uint8_t& G, uint8_t& B, float H, float S, float L) {
    // L is not clamped: the byte keeps the low 8 bits, as the pickers expect
    // of a value they already hold in range.
    R = G = B = static_cast<uint8_t>(truncSafe(L * 255.0 + 0.5));
    if (S > 0) hslChannels(H, S, L, R, G, B, unitToByte);
}

uint8_t lerpChannel(uint8_t BG, uint8_t FG, float A) {
    return static_cast<uint8_t>(BG + truncSafe((int32_t(FG) - int32_t(BG)) * A));
}

TColor32 lerpColor32(TColor32 c0, TColor32 c1, float t) {
    return color32(lerpChannel(c0.B, c1.B, t), lerpChannel(c0.G, c1.G, t), lerpChannel(c0.R, c1.R, t),
                   lerpChannel(c0.A, c1.A, t));
}

float evalShapingCurve(TMapProc map, float X, float AFlat, float AAdd) {
    if (X == 0 || AFlat >= 1 || AAdd >= 1) return 1.0f;
    float y;
    if (AFlat == 0) {
        y = map(X);
    } else {
        float u = std::clamp((X - AFlat) / (1 - AFlat), 0.0f, 1.0f);
        y = map(u);
    }
    if (AAdd != 0) y = (1 - AAdd) * y + AAdd;
    return std::clamp(y, 0.0f, 1.0f);
}
