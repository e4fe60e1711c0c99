// The lighting filter: one coloured light and an ambient colour over the
// layer. The light classes turn a light record into an additive colour per
// pixel; the lighting dialog's previews use the same classes.
#pragma once

#include <cstdint>
#include <memory>

#include "filters/FilterUtil4.h"
#include "filters/fltObj.h"

// The point light, and the base of the directional ones. Positions are in
// pixels of the lit rectangle.
class TLight4 {
public:
    TLight4() = default;
    TLight4(const SFltLight& light, int32_t w, int32_t h) { SetParam(light, w, h); }
    virtual ~TLight4() = default;

    virtual float Falloff(float t) const;
    virtual void SetParam(const SFltLight& light, int32_t w, int32_t h);
    // The light's colour at (x, y); false, with 0 in each, where it does not
    // reach.
    virtual bool CalcPixel(int32_t& r, int32_t& g, int32_t& b, float x, float y) const;
    bool CalcPixelPreview(int32_t& r, int32_t& g, int32_t& b, float x, float y) const {
        return CalcPixel(r, g, b, x, y);
    }

    float FR = 0, FG = 0, FB = 0;
    float FX = 0, FY = 0, FZ = 0;
    float FRange = 0;
    // A reach of 0 (only in a damaged record) lights nothing.
    bool FDark = false;
};

// A light with a direction and a cone.
class TDirLight4 : public TLight4 {
public:
    TDirLight4() = default;
    void SetParam(const SFltLight& light, int32_t w, int32_t h) override;
    bool CalcPixel(int32_t& r, int32_t& g, int32_t& b, float x, float y) const override;
    // The strength at reach fraction t and cone fraction s (0 on the axis,
    // 1 at the rim).
    virtual float Filter(float t, float s) const = 0;

    float FU = 0, FV = 0, FW = -1;
    float FWide = 0;
};

class TWarmLight : public TDirLight4 {
public:
    TWarmLight() = default;
    TWarmLight(const SFltLight& light, int32_t w, int32_t h) { SetParam(light, w, h); }
    float Filter(float t, float s) const override;
};

class TSpotLight : public TDirLight4 {
public:
    TSpotLight() = default;
    TSpotLight(const SFltLight& light, int32_t w, int32_t h) { SetParam(light, w, h); }
    float Filter(float t, float s) const override;
};

// The light of a record's kind for a rectangle of w x h; nullptr for a kind
// that is none of the three.
std::unique_ptr<TLight4> makeLight4(const SFltLight& light, int32_t w, int32_t h);

// The ambient term per channel: the ambient colour scaled by the lightness
// percentage, less full white.
struct SLightAmbient {
    int64_t b = 0, g = 0, r = 0;
};
SLightAmbient lightAmbient(sBGRA ambient, int32_t percent);

// The lit colour of src at (x, y) of the lit rectangle, opaque.
sBGRA lightPixel4(const TLight4& lamp, const SLightAmbient& amb, sBGRA src, float x, float y);

// Record sFltObjComplex (size kFltObjComplexSize) whose block is one
// SFltLight; data0 the ambient colour, data1 the lightness in percent.
bool fltLighting4(sFlt4Params* params, const void* record, int32_t size);
