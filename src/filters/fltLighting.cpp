// The lighting filter's light classes and pixel routine. The light's
// arithmetic rounds to single precision where its values are stored, as
// recorded lighting events expect.
#include "filters/fltLighting.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "filters/fltRoutine.h"

namespace {

constexpr long double kPi = 3.14159265358979323846264338327950288L;

// The clamp comes before the cast because converting a value outside the int32_t range is
// undefined behaviour. Fractions are cut toward zero: 99.9 gives 99.
int32_t truncInt(long double v) {
    return int32_t(std::clamp<long double>(std::trunc(v), INT32_MIN, INT32_MAX));
}

} // namespace

// Squared cosine over a quarter turn: 1 at t = 0, 0.5 at t = 0.5 and 0 at t = 1, so the light
// fades out without a visible edge at its reach.
float TLight4::Falloff(float t) const {
    const long double c = std::cos(t * kPi / 2);
    return float(c * c);
}

// range and posz are percentages of the longer side M, while posx and posy are fractions of w and
// h.
void TLight4::SetParam(const SFltLight& l, int32_t w, int32_t h) {
    const int64_t M = std::max(w, h);
    FR = float((long double)(int64_t(l.color.R) * l.power) / 100);
    FG = float((long double)(int64_t(l.color.G) * l.power) / 100);
    FB = float((long double)(int64_t(l.color.B) * l.power) / 100);
    const int64_t reach = int64_t(l.range) * M;
    FDark = reach <= 0;
    // FRange is the reciprocal of the reach, so a distance times FRange is a fraction of it. With
    // range 50 and M = 200 the reach is 100 pixels and FRange 0.01; 50 pixels away gives t = 0.5.
    FRange = FDark ? 0.0f : float(100.0L / reach);
    FX = float((long double)w * l.posx);
    FY = float((long double)h * l.posy);
    FZ = float((long double)(int64_t(l.posz) * M) / 100);
}

bool TLight4::CalcPixel(int32_t& r, int32_t& g, int32_t& b, float x, float y) const {
    r = g = b = 0;
    if (FDark) return false;
    const long double dx = (long double)FX - x, dy = (long double)FY - y, dz = FZ;
    const float t = float(std::sqrt(dx * dx + dy * dy + dz * dz) * FRange);
    // Written as a negation so that a NaN counts as out of reach too.
    if (!(t < 1)) return false;
    if (t <= 0) {
        r = truncInt(FR), g = truncInt(FG), b = truncInt(FB);
        return true;
    }
    const float f = Falloff(t);
    r = truncInt((long double)FR * f), g = truncInt((long double)FG * f), b = truncInt((long double)FB * f);
    return true;
}

void TDirLight4::SetParam(const SFltLight& l, int32_t w, int32_t h) {
    // Has to run first: the base assigns FDark afresh and would undo the cone test below.
    TLight4::SetParam(l, w, h);
    const float sp = float(std::sin((long double)l.phi));
    FU = float(std::cos((long double)l.theta) * sp);
    FV = float(std::sin((long double)l.theta) * sp);
    FW = float(-std::cos((long double)l.phi));
    // wide is the full opening angle in degrees: 120 gives 1 - cos 60 = 0.5 and FWide = 2. The
    // cosine is even, so a negative angle would look open; hence the separate test of wide.
    const long double open = 1 - std::cos((long double)l.wide / 2 * kPi / 180);
    // A cone without an opening (only in a damaged record) lights nothing.
    if (!(open > 0) || l.wide <= 0) {
        FDark = true;
        FWide = 0;
    } else {
        FWide = float(1 / open);
    }
}

bool TDirLight4::CalcPixel(int32_t& r, int32_t& g, int32_t& b, float x, float y) const {
    r = g = b = 0;
    if (FDark) return false;
    const float dx = float((long double)FX - x), dy = float((long double)FY - y);
    // At the light itself there is no direction and d would be 0, so the pixel gets nothing, where
    // a point light gives its full colour.
    if (dx == 0 && dy == 0 && FZ == 0) return false;
    const float d = float(std::sqrt((long double)dx * dx + (long double)dy * dy + (long double)FZ * FZ));
    const float c = float(((long double)FU * dx + (long double)FV * dy + (long double)FW * FZ) / d);
    const float t = float((long double)d * FRange);
    // c is -1 on the axis, because dx, dy and FZ lead from the pixel back to the light. With FWide
    // = 2, a pixel 60 degrees off the axis has c = -0.5 and s = 1: the rim, already unlit.
    const float s = float((1 + (long double)c) * FWide);
    if (!(t < 1 && s < 1)) return false;
    const float f = Filter(t, s);
    r = truncInt((long double)FR * f), g = truncInt((long double)FG * f), b = truncInt((long double)FB * f);
    return true;
}

// CalcPixel passes only s < 1, which keeps the base of pow positive; a negative base with this
// exponent would give NaN.
float TWarmLight::Filter(float t, float s) const {
    return float(std::cos(t * kPi / 2) * std::pow(1 - (long double)s * s, 1.2L));
}

// The three straight pieces meet at their ends: 0.8 at s = 0.9, 0.2 at s = 0.95, then 0 at the
// rim.
float TSpotLight::Filter(float t, float s) const {
    float g;
    if (s < 0.9f)
        g = float(1 - 2.0L / 9 * s);
    else if (s < 0.95f)
        g = float(11.6L - 12 * (long double)s);
    else
        g = float(4 - 4 * (long double)s);
    return float(std::cos(t * kPi / 2) * g);
}

std::unique_ptr<TLight4> makeLight4(const SFltLight& light, int32_t w, int32_t h) {
    switch (light.kind) {
    case flkPoint:
        return std::make_unique<TLight4>(light, w, h);
    case flkWarm:
        return std::make_unique<TWarmLight>(light, w, h);
    case flkSpot:
        return std::make_unique<TSpotLight>(light, w, h);
    default:
        return nullptr;
    }
}

// White at 100 percent gives 0 and leaves the pixel as it is; a channel of 200 at 50 percent gives
// 100 - 255 = -155, which darkens.
SLightAmbient lightAmbient(sBGRA amb, int32_t percent) {
    const int64_t L = percent;
    return {amb.B * L / 100 - 255, amb.G * L / 100 - 255, amb.R * L / 100 - 255};
}

sBGRA lightPixel4(const TLight4& lamp, const SLightAmbient& amb, sBGRA s, float x, float y) {
    const auto channel = [](int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); };
    int32_t r = 0, g = 0, b = 0;
    // The result can be ignored, since an unlit pixel gets 0 in each channel.
    lamp.CalcPixel(r, g, b, x, y);
    sBGRA out;
    // Clamped only after the whole sum, so that light can make up for a dark ambient: 100 + 80 -
    // 155 = 25.
    out.B = channel(int64_t(s.B) + b + amb.b);
    out.G = channel(int64_t(s.G) + g + amb.g);
    out.R = channel(int64_t(s.R) + r + amb.r);
    out.A = 255;
    return out;
}

bool fltLighting4(sFlt4Params* p, const void* record, int32_t size) {
    if (!fltr::ready(p, record, size, kFltObjComplexSize, true)) return false;
    const sFltObjComplex& rec = *static_cast<const sFltObjComplex*>(record);
    if (!rec.data) return false;
    const SFltLight light = *static_cast<const SFltLight*>(rec.data);
    const SLightAmbient amb = lightAmbient(sBGRA{.all = uint32_t(rec.data0.all)}, rec.data1.all);
    const sRect& M = p->maskRect;
    const int32_t w = M.x1 - M.x0, h = M.y1 - M.y0;
    const std::unique_ptr<TLight4> lamp = makeLight4(light, w, h);
    if (!lamp) return false;
    // Shifts x and y so that the light's coordinates start at the corner of the mask rectangle,
    // whose size also scaled the light.
    const int32_t ox = M.x0 - p->layerPos.x, oy = M.y0 - p->layerPos.y;
    fltr::forEachWeighted(p, [&](sBGRA* px, int32_t x, int32_t y, uint32_t m) {
        const sBGRA out = lightPixel4(*lamp, amb, fltr::flowAt(p, x, y), float(x - ox), float(y - oy));
        // Lighting changes colours only; every pixel keeps its alpha.
        pixelPutAlpha(px, out.all, m);
    });
    return true;
}
