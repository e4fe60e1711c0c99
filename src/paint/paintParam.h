// The editable parameters of one brush tool, in the user's units: opacity
// 0..1, spacing as a fraction of the dab diameter, radius in pixels, angle
// in degrees. The tool panes show and change them, a brush preset stores
// them, and they go to the stroke managers and renderers when a stroke
// begins.
//
// TPaintParam converts itself to and from every engine record: the legacy
// pen state TStroke, the stroke record SStrokeParam, the render attributes
// SPenRenderAttr, the nib records SPenParam, SPenAttr, SGradeMapParam and
// TQs2PenAttr, the brush preset CPenMethodObj, the nib preset CPenShapeObj
// and the legacy pen record SPenParamQS2. Every Read first takes the
// defaults of the mode it determines, so whatever the source does not carry
// is that mode's default.
//
// The fields are public: the option panes and the brush editor read and
// write them directly. A TPaintParam owns its icon and nib-image copies;
// objects handed to Read and Write stay with the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "paint/gradeMap.h"
#include "paint/modedef2.h"
#include "paint/penShp.h"
#include "paint/penTypes.h"
#include "paint/strkmngr.h"

class TStroke;
class CPenMethodObj;

// The pen values of the legacy engine as one record; the fields mean what
// the TStroke fields of the same names mean.
struct SPenParamQS2 {
    float min, width, gamma, effect, env, speed;
    bool ifSize, ifTrans, ifEdge, useTone, useGrad;
    float opaque, spacing;
    int32_t airMap; // eAirMap
    bool operator==(const SPenParamQS2&) const = default;
};

// The nib description the nib preview draws. The image bytes (0 = full
// ink, rows from the top) are owned by whoever filled the record: the
// record from shapeImageParamFromPenShape owns a copy (freeShapeImageParam
// frees it), that of TPaintParam::GetShapeImageParam points into the
// parameter set.
struct TShapeImageParam {
    float Radius, MinRadius, Aspect, Rotation;
    TPaintAirMap AirMap;
    float Flat, Add;
    bool UseShapeImage;
    const uint8_t* ShapeImage;
    sSize ShapeImageSize;
    float ShapeImageScale;
    bool Digitize;
    std::vector<uint8_t> ownedImage; // the copy of shapeImageParamFromPenShape
};

// Radius, minimum radius and aspect 1, rotation 0, pamLinear, flat and add
// 0, no image, scale 1, digitize off.
void initShapeImageParam(TShapeImageParam& r);
// The nib's geometry, fall-off and, for an image nib, an owned copy of its
// image inverted to the preview's sense. False without a nib.
bool shapeImageParamFromPenShape(const CPenShapeObj* nib, TShapeImageParam& r);
// Frees the image copy: no image, size 0 x 0, scale 1.
void freeShapeImageParam(TShapeImageParam& r);

class TPaintParam {
public:
    TPaintMode FMode = pmPencil5;
    TPaintLevel FPaintLevel = pl5;
    TPaintParamTypes FSupportParams = 0; // only these are compared by isSameParameters
    TPaintAirMapType FSupportAirMaps = pamtNo;
    std::string FItemName;
    bool FUserIcon = false;
    std::unique_ptr<TMTC> FIconImage; // the user icon
    float FDensity = 1.0f;
    float FSpace = 0.1f;
    float FEffect1 = 0.0f, FEffect2 = 0.0f, FEffect3 = 0.0f;
    float FPrsGamma = 1.0f;
    bool FPrsDensity = false;
    bool FPrsRadius = false;
    bool FUseGradient = false;
    bool FUseTone = false;
    TInterpolateType FInterpolateType = itLinear;
    int32_t FSmoothLevel = 0;
    float FRadius = 1.0f;
    float FMinRadius = 0.0f; // fraction of FRadius
    float FWholeDrawRadius = 0.0f;
    float FHiDensityRadius = 0.0f;
    float FAspect = 1.0f;
    float FRotation = 0.0f;
    TPaintAirMap FAirMap = pamNo;
    float FFlat = 0.0f;
    float FAdd = 0.0f;
    bool FUseShapeImage = false;
    // The nib image, FShapeImageSize.x x .y bytes, rows from the top, 0 =
    // full coverage, 255 = none (the inverse of a nib channel's sense).
    std::vector<uint8_t> FShapeImage;
    sSize FShapeImageSize{0, 0};
    float FShapeImageScale = 1.0f;
    bool FSmoothEdge = false;
    bool FDigitize = false;
    int32_t FShapeId = -1; // the nib preset the values came from

    // The defaults of mode, no nib preset.
    explicit TPaintParam(TPaintMode mode = pmPencil5);
    // The defaults of the source's mode, then Read(source).
    TPaintParam(const TPaintParam& source, bool& ok);
    // The defaults of mode, then Read(record).
    TPaintParam(const SPenParamQS2& record, bool& ok, TPaintMode mode);
    virtual ~TPaintParam() = default;
    TPaintParam(const TPaintParam&) = delete;
    TPaintParam& operator=(const TPaintParam&) = delete;

    // FMode and its table entries, no icon, no image, every value from the
    // mode's defaults, the name the tool's name. FShapeId stays.
    void SetDefaultParam(TPaintMode mode);

    // ---- properties ----

    // 0 while an image nib is used.
    float Radius() const { return FUseShapeImage ? 0.0f : FRadius; }
    // With an image nib half its longer side times its scale.
    float RealRadius() const;
    // With an image nib half its longer side times the smallest / largest
    // scale; else 0.1 / 500.
    float RealRadiusMin() const;
    float RealRadiusMax() const;
    // The image nib's scale range, else 0.01 / 5.
    float ScaleMin() const;
    float ScaleMax() const;
    // The user icon, else the tool's built-in icon (null for none).
    const TMTC* IconImage() const;

    // Each stores the value only when it differs; no clamping.
    void setItemName(const std::string& v);
    void setDensity(float v);
    void setSpace(float v);
    void setEffect1(float v);
    void setEffect2(float v);
    void setEffect3(float v);
    void setPrsGamma(float v);
    void setPrsDensity(bool v);
    void setPrsRadius(bool v);
    void setUseGradient(bool v);
    void setUseTone(bool v);
    void setInterpolateType(TInterpolateType v);
    void setSmoothLevel(int32_t v);
    void setRadius(float v);
    void setMinRadius(float v);
    void setAspect(float v);
    void setRotation(float v);
    void setAirMap(TPaintAirMap v);
    void setFlat(float v);
    void setAdd(float v);
    void setShapeImageScale(float v);
    void setSmoothEdge(bool v);
    void setDigitize(bool v);

    // An owned copy of image; null (or a copy that fails) leaves no user
    // icon.
    void SetIconImage(const TMTC* image);
    // A copy of the channel, rows from the top, every byte inverted; null
    // turns the image nib off.
    void SetShapeImage(const TChannel* channel);
    // A copy of size.x x size.y bytes as they are; the image nib is off
    // when there are none.
    void SetShapeImage(const uint8_t* bytes, const sSize& size);

    // False for another mode; else the parameters this tool offers agree
    // (floating-point values exactly). Gradient, tone, name and icon are
    // not compared.
    bool isSameParameters(const TPaintParam& other) const;
    // The nib description; the image pointer points into this object.
    void GetShapeImageParam(TShapeImageParam& r) const;

    // ---- conversions ----

    bool Read(const TPaintParam& source);
    // The legacy pen (paint levels 1 and 2); false without a stroke or for
    // a draw mode that is no tool.
    bool Read(const TStroke* stroke);
    // False without a preset or for render attributes that fit no mode.
    bool Read(const CPenMethodObj* preset);
    // A replayed brush: false unless a fall-off map and a nib are given
    // and the render attributes fit a mode.
    bool Read(const CGradeMapObj* gradeMap, const CPenShapeObj* nib, const SStrokeParam& strokeParam,
              const SPenRenderAttr& renderAttr);
    // The nib's values into the current mode; false without a nib.
    bool Read(const CPenShapeObj* nib);
    bool Read(const SPenParamQS2& record);
    bool Read(const TQs2PenAttr& attr);

    // False without a stroke. notify: the stroke chooses its put slots anew
    // for a changed gradient or tone switch.
    bool Write(TStroke* stroke, bool notify) const;
    bool Write(SStrokeParam& p) const;
    // False for a mode without render attributes.
    bool Write(SPenRenderAttr& a) const;
    // False without a preset or when a part fails; the preset's nib is
    // created when it has none.
    bool Write(CPenMethodObj* preset) const;
    bool Write(SPenParam& p) const;
    // False, with a map type chosen by the tool's family, for pamFlat and
    // pamNo.
    bool Write(SGradeMapParam& g) const;
    bool Write(TQs2PenAttr& a) const;
    bool Write(SPenAttr& a) const;
    bool Write(CPenShapeObj* nib) const;
    bool Write(SPenParamQS2& record) const;

private:
    // The render attributes' effects and the stroke record into this.
    void readStrokeAndEffects(const SStrokeParam& sp, const SPenRenderAttr& ra);
};
