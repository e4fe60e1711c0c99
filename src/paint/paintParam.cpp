/*
 * Keeps the settings of one paint tool and converts them to and from strokes, presets, nibs and
 * older parameter records. A mode picks a row of defaults and the set of supported parameters; the
 * Read overloads for whole tools start from those defaults and then lay the source's values over
 * them. The Write overloads go the other way, the larger ones built from the small record writers.
 * Nib images are held here with 0 as full ink and in channels with 255 as full ink, so the bytes
 * are inverted at each crossing between the two. FMode, FPaintLevel and FSupportParams steer the
 * conversions and must be set before a nib is read.
 */
#include "paint/paintParam.h"

#include <algorithm>
#include <new>

#include "paint/Stroke.h"
#include "paint/penMethod.h"
#include "paint/toolIcons.h"

namespace {

// The values of one tool's defaults row that differ between tools.
struct SParamDefaults {
    float density;
    float effect1, effect2, effect3;
    bool prsDensity, prsRadius;
    TInterpolateType interpolate;
    int32_t smooth;
    // minRadius is a share of the radius, not a length: the pmEraser3 row with 5 and 0.5 gives a
    // core of 2.5.
    float radius, minRadius;
    TPaintAirMap airMap;
    float flat;
};

// Indexed directly by TPaintMode, so the rows must stay in the order of that enum. A new mode
// needs its row at the matching place: missing rows at the end would compile and be filled with
// zeros.
constexpr SParamDefaults kDefaults[PAINT_MODE_COUNT] = {
    {1.0f, 0, 0, 0, false, false, itLinear, 0, 1, 0, pamNo, 0},             // pmBlur1
    {1.0f, 0, 0, 0, false, true, itLinear, 0, 1, 0, pamNo, 0},              // pmPencil3
    {1.0f, 0, 0, 0, true, true, itLinear, 0, 5, 0.5f, pamNo, 0},            // pmEraser3
    {1.0f, 50, 20, 30, true, true, itLinear, 0, 15, 0.1f, pamNo, 0},        // pmWaterColor3
    {1.0f, 0, 0, 0, true, true, itLinear, 0, 10, 0.1f, pamGamma, 0},        // pmAirBrush3
    {1.0f, 20, 0, 0, false, false, itLinear, 0, 10, 0, pamLinear, 0},       // pmBlur3
    {1.0f, 0, 0, 0, false, false, itLinear, 0, 10, 0, pamRoundTop, 0},      // pmFingerTip3
    {0.5f, 0, 0, 0, false, false, itLinear, 0, 10, 0, pamRoundTop, 0},      // pmBurn3
    {0.5f, 0, 0, 0, false, false, itLinear, 0, 10, 0, pamRoundTop, 0},      // pmDodge3
    {1.0f, 0, 0, 0, false, true, itLinear, 0, 1, 0.1f, pamRoundTop, 1},     // pmPencil4
    {1.0f, 0, 0, 0, true, true, itLinear, 0, 10, 0.25f, pamRoundTop, 1},    // pmEraser4
    {0.2f, 60, 40, 40, true, true, itLinear, 0, 10, 0.1f, pamRoundTop, 0},  // pmWaterColor4
    {0.1f, 0, 0, 0, true, true, itLinear, 0, 15, 0.1f, pamRoundTop, 0},     // pmAirBrush4
    {1.0f, 20, 0, 0, false, false, itLinear, 0, 10, 0, pamRoundTop, 1},     // pmBlur4
    {1.0f, 0, 0, 0, false, false, itLinear, 0, 10, 0.1f, pamRoundTop, 0},   // pmFingerTip4
    {1.0f, 0, 0, 0, false, false, itLinear, 0, 10, 0.1f, pamRoundTop, 0},   // pmSpread4
    {1.0f, 20, 0, 0, false, false, itLinear, 0, 10, 0.1f, pamRoundTop, 1},  // pmBurn4
    {1.0f, 20, 0, 0, false, false, itLinear, 0, 10, 0.1f, pamRoundTop, 1},  // pmDodge4
    {1.0f, 0, 0, 0, true, true, itBSpline, 2, 1, 0.1f, pamRoundTop, 1},     // pmPencil5
    {1.0f, 0, 0, 0, true, true, itBSpline, 2, 10, 0.1f, pamRoundTop, 1},    // pmEraser5
    {0.5f, 60, 30, 40, true, true, itBSpline, 2, 15, 0.1f, pamRoundTop, 1}, // pmWaterColor5
    {0.2f, 0, 0, 0, true, true, itBSpline, 2, 15, 0.1f, pamRoundTop, 0},    // pmAirBrush5
};

// The unsigned parameter makes one comparison enough: a mode of -1 arrives as 4294967295 and is
// refused like one past the end.
bool isPaintMode(uint32_t mode) {
    return mode < uint32_t(PAINT_MODE_COUNT);
}

// An effect value as the unsigned 16-bit word presets and render records
// keep.
uint16_t effectWord(float v) {
    // Clamping comes before the narrowing cast, which would otherwise wrap: 70000 is kept as 65535
    // instead of turning into 4464, and -3 becomes 0.
    return uint16_t(clampInt(truncHalfUpInt(v), 0, 65535));
}

// Asks only for operator== of T. A float that is not a number compares unequal to itself, so it is
// stored again each time.
template <class T> void setIfChanged(T& field, const T& v) {
    if (!(field == v)) field = v;
}

// The nib image's half longer side: the radius at scale 1.
float halfLongerSide(const sSize& s) {
    // Divides as float to keep the half of an odd side: 31 x 20 gives 15.5.
    return float(std::max(s.x, s.y)) / 2.0f;
}

} // namespace

// ---- the nib preview record ----

void initShapeImageParam(TShapeImageParam& r) {
    r.Radius = 1.0f;
    r.MinRadius = 1.0f;
    r.Aspect = 1.0f;
    r.Rotation = 0.0f;
    r.AirMap = pamLinear;
    r.Flat = 0.0f;
    r.Add = 0.0f;
    r.UseShapeImage = false;
    r.ShapeImage = nullptr;
    r.ShapeImageSize = {0, 0};
    r.ShapeImageScale = 1.0f;
    r.Digitize = false;
    // clear keeps the vector's memory for the next image; freeShapeImageParam also asks for it to
    // be given back.
    r.ownedImage.clear();
}

// Geometry and fall-off stay as they are, so a record that held an image nib can still be drawn
// afterwards, as a plain ellipse.
void freeShapeImageParam(TShapeImageParam& r) {
    r.ownedImage.clear();
    r.ownedImage.shrink_to_fit();
    r.ShapeImage = nullptr;
    r.UseShapeImage = false;
    r.ShapeImageSize = {0, 0};
    r.ShapeImageScale = 1.0f;
}

// A channel's bytes, rows from the top, each inverted: the preview's and
// the tool parameters' sense of a nib image. False for a channel without
// pixels or when memory runs out.
static bool invertedChannelBytes(const TChannel& ch, std::vector<uint8_t>& out, sSize& size) {
    // On failure size is not written, so callers zero it beforehand.
    if (!ch.isEnable() || ch.m_dwWidth <= 0 || ch.m_dwHeight <= 0) return false;
    try {
        // Each side is widened before the product, since 50000 x 50000 no longer fits 32 bits.
        out.resize(size_t(ch.m_dwWidth) * size_t(ch.m_dwHeight));
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    for (int32_t y = 0; y < ch.m_dwHeight; ++y) {
        // Rows are fetched one by one through seek, so only the output has to be tightly packed.
        const uint8_t* src = ch.seek(0, y);
        uint8_t* dst = out.data() + size_t(y) * size_t(ch.m_dwWidth);
        // 255 (full ink in the channel) becomes 0, and 200 becomes 55. The same subtraction undoes
        // itself, which is how Write to a nib gets the channel's values back.
        for (int32_t x = 0; x < ch.m_dwWidth; ++x) dst[x] = uint8_t(255 - src[x]);
    }
    size = {ch.m_dwWidth, ch.m_dwHeight};
    return true;
}

// True means there was a nib, not that its image was copied: if the copy fails, UseShapeImage
// stays false and the record describes an ellipse.
bool shapeImageParamFromPenShape(const CPenShapeObj* nib, TShapeImageParam& r) {
    initShapeImageParam(r);
    if (nib == nullptr) return false;
    r.Radius = nib->RealRadius();
    r.MinRadius = getPenParamRadiusMin(nib->penParam);
    r.Aspect = getPenParamFlat(nib->penParam);
    r.Rotation = getPenParamDegree(nib->penParam);
    r.AirMap = gradeMapToPaintAirMap(nib->gradMap.mapType);
    r.Flat = getFlatRate(nib->gradMap);
    r.Add = getAddRate(nib->gradMap);
    r.Digitize = isAntiOffAttr(nib->penAttr);
    if (nib->hasImage() && invertedChannelBytes(*nib->shapeCH, r.ownedImage, r.ShapeImageSize)) {
        r.UseShapeImage = true;
        // Points into the record's own vector, so it holds only until ownedImage is resized or
        // freed. A plain copy of the record would still point at the bytes of the first one.
        r.ShapeImage = r.ownedImage.data();
        r.ShapeImageScale = nib->getImageScale();
    }
    return true;
}

// ---- TPaintParam ----

TPaintParam::TPaintParam(TPaintMode mode) {
    // SetDefaultParam leaves the id alone, so it has to get its start value here.
    FShapeId = -1;
    SetDefaultParam(mode);
}

// Delegating to the mode constructor gives the members their defaults before Read runs, so the
// object is usable whatever ok says.
TPaintParam::TPaintParam(const TPaintParam& source, bool& ok) : TPaintParam(source.FMode) {
    ok = Read(source);
}

TPaintParam::TPaintParam(const SPenParamQS2& record, bool& ok, TPaintMode mode) : TPaintParam(mode) {
    ok = Read(record);
}

// Resets everything except FShapeId, dropping icon and nib image too. Reads of a whole tool call
// this first, so that what their source lacks falls back to the mode's defaults and nothing of the
// former tool remains.
void TPaintParam::SetDefaultParam(TPaintMode mode) {
    // A value from outside that names no tool gets the newest pencil.
    if (!isPaintMode(mode)) mode = pmPencil5;
    const SPaintModeInfo& info = *paintModeInfo(mode);
    const SParamDefaults& d = kDefaults[mode];
    FMode = mode;
    // The level and the supported sets follow from the mode alone. They decide later which fields
    // are compared and which form of a nib is read or written, so they must change together with
    // FMode.
    FPaintLevel = info.level;
    FSupportParams = info.params;
    FSupportAirMaps = info.airMapType;
    FIconImage.reset();
    FUserIcon = false;
    FShapeImage.clear();
    FShapeImageSize = {0, 0};
    FUseShapeImage = false;
    FDensity = d.density;
    FSpace = 0.1f;
    FEffect1 = d.effect1;
    FEffect2 = d.effect2;
    FEffect3 = d.effect3;
    FPrsGamma = 1.0f;
    FPrsDensity = d.prsDensity;
    FPrsRadius = d.prsRadius;
    FUseGradient = false;
    FUseTone = false;
    FInterpolateType = d.interpolate;
    FSmoothLevel = d.smooth;
    FRadius = d.radius;
    FMinRadius = d.minRadius;
    FWholeDrawRadius = 0.0f;
    FHiDensityRadius = 0.0f;
    FAspect = 1.0f;
    FRotation = 0.0f;
    FAirMap = d.airMap;
    FFlat = d.flat;
    FAdd = 0.0f;
    FShapeImageScale = 1.0f;
    FSmoothEdge = false;
    FDigitize = false;
    FItemName = info.toolName;
}

// ---- properties ----

float TPaintParam::RealRadius() const {
    // For an image nib FRadius plays no part: a 200 x 100 image at scale 0.5 has a radius of 100 x
    // 0.5 = 50.
    return FUseShapeImage ? halfLongerSide(FShapeImageSize) * FShapeImageScale : FRadius;
}

// Follows RealRadius: an ellipse has fixed limits, while those of an image nib come from its size
// and the scale range allowed for that size.
float TPaintParam::RealRadiusMin() const {
    if (!FUseShapeImage) return 0.1f;
    return halfLongerSide(FShapeImageSize) * ScaleMin();
}

float TPaintParam::RealRadiusMax() const {
    if (!FUseShapeImage) return 500.0f;
    return halfLongerSide(FShapeImageSize) * ScaleMax();
}

float TPaintParam::ScaleMin() const {
    if (!FUseShapeImage) return 0.01f;
    float lo, hi;
    // Relies on the call to fill both values; ScaleMin uses the lower one, ScaleMax the upper.
    GetShapeImageScaleRange(lo, hi, FShapeImageSize);
    return lo;
}

float TPaintParam::ScaleMax() const {
    if (!FUseShapeImage) return 5.0f;
    float lo, hi;
    GetShapeImageScaleRange(lo, hi, FShapeImageSize);
    return hi;
}

// The user's icon stays owned by this object, so the pointer ends with the next SetIconImage or
// SetDefaultParam.
const TMTC* TPaintParam::IconImage() const {
    if (FUserIcon && FIconImage) return FIconImage.get();
    return defaultToolIcon(FMode);
}

// The setters from here to setDigitize store what they are given, without clamping. Limits such as
// RealRadiusMax have to be applied by the caller.
void TPaintParam::setItemName(const std::string& v) {
    setIfChanged(FItemName, v);
}
void TPaintParam::setDensity(float v) {
    setIfChanged(FDensity, v);
}
void TPaintParam::setSpace(float v) {
    setIfChanged(FSpace, v);
}
void TPaintParam::setEffect1(float v) {
    setIfChanged(FEffect1, v);
}
void TPaintParam::setEffect2(float v) {
    setIfChanged(FEffect2, v);
}
void TPaintParam::setEffect3(float v) {
    setIfChanged(FEffect3, v);
}
void TPaintParam::setPrsGamma(float v) {
    setIfChanged(FPrsGamma, v);
}
void TPaintParam::setPrsDensity(bool v) {
    setIfChanged(FPrsDensity, v);
}
void TPaintParam::setPrsRadius(bool v) {
    setIfChanged(FPrsRadius, v);
}
void TPaintParam::setUseGradient(bool v) {
    setIfChanged(FUseGradient, v);
}
void TPaintParam::setUseTone(bool v) {
    setIfChanged(FUseTone, v);
}
void TPaintParam::setInterpolateType(TInterpolateType v) {
    setIfChanged(FInterpolateType, v);
}
void TPaintParam::setSmoothLevel(int32_t v) {
    setIfChanged(FSmoothLevel, v);
}
void TPaintParam::setRadius(float v) {
    setIfChanged(FRadius, v);
}
void TPaintParam::setMinRadius(float v) {
    setIfChanged(FMinRadius, v);
}
void TPaintParam::setAspect(float v) {
    setIfChanged(FAspect, v);
}
void TPaintParam::setRotation(float v) {
    setIfChanged(FRotation, v);
}
void TPaintParam::setAirMap(TPaintAirMap v) {
    setIfChanged(FAirMap, v);
}
void TPaintParam::setFlat(float v) {
    setIfChanged(FFlat, v);
}
void TPaintParam::setAdd(float v) {
    setIfChanged(FAdd, v);
}
void TPaintParam::setShapeImageScale(float v) {
    setIfChanged(FShapeImageScale, v);
}
void TPaintParam::setSmoothEdge(bool v) {
    setIfChanged(FSmoothEdge, v);
}
void TPaintParam::setDigitize(bool v) {
    setIfChanged(FDigitize, v);
}

// The old icon is released before the new one is copied, so image must not be the one held here.
// Null, a disabled image or a failed copy all end with the tool's default icon.
void TPaintParam::SetIconImage(const TMTC* image) {
    FIconImage.reset();
    FUserIcon = false;
    if (image == nullptr || !image->isEnable()) return;
    try {
        auto copy = std::make_unique<TMTC>(*image);
        // The copy is tested as well as the source, so that FUserIcon is set only when there are
        // pixels to show.
        if (!copy->isEnable()) return;
        FIconImage = std::move(copy);
        FUserIcon = true;
    } catch (const std::bad_alloc&) {
    }
}

// Takes a channel with 255 as full ink and stores it inverted. Null is the way to remove the
// image. FShapeId is left for the caller to update.
void TPaintParam::SetShapeImage(const TChannel* channel) {
    FShapeImage.clear();
    FShapeImageSize = {0, 0};
    FUseShapeImage = false;
    if (channel == nullptr) return;
    FUseShapeImage = invertedChannelBytes(*channel, FShapeImage, FShapeImageSize);
}

// Takes bytes already in this object's sense, 0 as full ink, and copies them unchanged. They must
// be size.x x size.y bytes without padding between rows.
void TPaintParam::SetShapeImage(const uint8_t* bytes, const sSize& size) {
    FShapeImage.clear();
    FShapeImageSize = {0, 0};
    FUseShapeImage = false;
    if (bytes == nullptr || size.x <= 0 || size.y <= 0) return;
    try {
        FShapeImage.assign(bytes, bytes + size_t(size.x) * size_t(size.y));
    } catch (const std::bad_alloc&) {
        FShapeImage.clear();
        return;
    }
    // Size and flag are set only once the bytes are in place, so a failed copy leaves no image
    // rather than a size without pixels.
    FShapeImageSize = size;
    FUseShapeImage = true;
}

// Compares only what the tool uses: a difference in a parameter the mode does not support is
// ignored. As the modes are equal by then, FSupportParams of this object speaks for both.
bool TPaintParam::isSameParameters(const TPaintParam& o) const {
    if (FMode != o.FMode) return false;
    for (int32_t i = 0; i < PAINT_PARAM_TYPE_COUNT; ++i) {
        const auto t = TPaintParamType(i);
        if (!hasPaintParam(FSupportParams, t)) continue;
        bool same = true;
        switch (t) {
        case ppDensity:
            same = FDensity == o.FDensity;
            break;
        case ppSpace:
            same = FSpace == o.FSpace;
            break;
        case ppEffect1:
            same = FEffect1 == o.FEffect1;
            break;
        case ppEffect2:
            same = FEffect2 == o.FEffect2;
            break;
        case ppEffect3:
            same = FEffect3 == o.FEffect3;
            break;
        case ppPrsGamma:
            same = FPrsGamma == o.FPrsGamma;
            break;
        case ppPrsDensity:
            same = FPrsDensity == o.FPrsDensity;
            break;
        case ppPrsRadius:
            same = FPrsRadius == o.FPrsRadius;
            break;
        case ppInterpolateType:
            same = FInterpolateType == o.FInterpolateType;
            break;
        case ppSmoothLevel:
            same = FSmoothLevel == o.FSmoothLevel;
            break;
        case ppMinRadius:
            same = FMinRadius == o.FMinRadius;
            break;
        case ppAspect:
            same = FAspect == o.FAspect;
            break;
        case ppRotation:
            same = FRotation == o.FRotation;
            break;
        case ppAirMap:
            same = FAirMap == o.FAirMap;
            break;
        case ppFlat:
            same = FFlat == o.FFlat;
            break;
        case ppAdd:
            same = FAdd == o.FAdd;
            break;
        case ppSmoothEdge:
            same = FSmoothEdge == o.FSmoothEdge;
            break;
        case ppDigitize:
            same = FDigitize == o.FDigitize;
            break;
        case ppShapeImage:
            // Images are compared by nib id, not by pixels, which keeps this cheap but makes it
            // depend on FShapeId being kept up to date. Without an image on either side the ids do
            // not matter.
            same = FUseShapeImage == o.FUseShapeImage && (!FUseShapeImage || FShapeId == o.FShapeId);
            break;
        case ppRadius:
            // An image nib is sized by its scale, so the scale is compared in place of the radius.
            same = FUseShapeImage ? FShapeImageScale == o.FShapeImageScale : o.Radius() == FRadius;
            break;
        default:
            break; // name, icon, gradient and tone are not compared
        }
        if (!same) return false;
    }
    return true;
}

void TPaintParam::GetShapeImageParam(TShapeImageParam& r) const {
    initShapeImageParam(r);
    // The plain radius is passed even for an image nib, since the image drawing takes its size
    // from the image and ShapeImageScale.
    r.Radius = FRadius;
    r.MinRadius = FMinRadius;
    r.Aspect = FAspect;
    r.Rotation = FRotation;
    r.AirMap = FAirMap;
    r.Flat = FFlat;
    r.Add = FAdd;
    r.UseShapeImage = FUseShapeImage;
    // Lent, not copied: valid until this object's image is replaced, reset or destroyed.
    // ownedImage stays empty.
    r.ShapeImage = FShapeImage.empty() ? nullptr : FShapeImage.data();
    r.ShapeImageSize = FShapeImageSize;
    r.ShapeImageScale = FShapeImageScale;
    r.Digitize = FDigitize;
}

// ---- Read ----

bool TPaintParam::Read(const TPaintParam& s) {
    // Without this, reading from itself would wipe the source by the reset on the next line.
    if (&s == this) return true;
    SetDefaultParam(s.FMode);
    FItemName = s.FItemName;
    FDensity = s.FDensity;
    FSpace = s.FSpace;
    FEffect1 = s.FEffect1;
    FEffect2 = s.FEffect2;
    FEffect3 = s.FEffect3;
    FPrsGamma = s.FPrsGamma;
    FPrsDensity = s.FPrsDensity;
    FPrsRadius = s.FPrsRadius;
    FUseGradient = s.FUseGradient;
    FUseTone = s.FUseTone;
    FRadius = s.FRadius;
    FMinRadius = s.FMinRadius;
    FWholeDrawRadius = s.FWholeDrawRadius;
    FHiDensityRadius = s.FHiDensityRadius;
    FAspect = s.FAspect;
    FRotation = s.FRotation;
    FAirMap = s.FAirMap;
    FFlat = s.FFlat;
    FAdd = s.FAdd;
    FSmoothEdge = s.FSmoothEdge;
    FDigitize = s.FDigitize;
    FSmoothLevel = s.FSmoothLevel;
    FInterpolateType = s.FInterpolateType;
    // The reset above has already dropped icon and image, so they need copying only where the
    // source has them.
    if (s.FUserIcon) SetIconImage(s.FIconImage.get());
    if (s.FUseShapeImage) SetShapeImage(s.FShapeImage.data(), s.FShapeImageSize);
    // FUseShapeImage is this object's flag after the copy: if the image could not be copied, the
    // scale goes back to 1, though the result is still true.
    FShapeImageScale = FUseShapeImage ? s.FShapeImageScale : 1.0f;
    FShapeId = s.FShapeId;
    return true;
}

bool TPaintParam::Read(const TStroke* stroke) {
    if (stroke == nullptr) return false;
    TPaintMode mode;
    // The mode is settled before anything is changed, so a stroke whose draw mode belongs to no
    // tool leaves the settings untouched.
    if (!paintModeOfDrawMode(mode, stroke->m_drawMode)) return false;
    SetDefaultParam(mode);
    FDensity = stroke->getOpaque();
    FEffect1 = stroke->m_penEffect;
    FEffect2 = stroke->m_penEnv;
    FEffect3 = stroke->m_penSpeed;
    FPrsGamma = stroke->m_penGamma;
    FSmoothEdge = stroke->m_penIfEdge;
    FPrsRadius = stroke->m_penIfSize;
    FPrsDensity = stroke->m_penIfTrans;
    FRadius = stroke->m_penWidth;
    // Strokes keep the minimum radius in percent: 25 there is 0.25 here. Write multiplies it back.
    FMinRadius = stroke->m_penMin / 100.0f;
    FSpace = stroke->getPenSpacing();
    return true;
}

// The part shared by reading a preset and reading separate records. The caller must have set the
// mode first, as SetDefaultParam would overwrite these values.
void TPaintParam::readStrokeAndEffects(const SStrokeParam& sp, const SPenRenderAttr& ra) {
    FPrsRadius = sp.enbPrsRadius;
    FPrsDensity = sp.enbPrsOpaque;
    FWholeDrawRadius = float(sp.everyFreqR);
    FHiDensityRadius = float(sp.highDensityR);
    FSmoothLevel = sp.smooth;
    // Any type other than iptBSpline is taken as linear.
    FInterpolateType = sp.interpolateType == iptBSpline ? itBSpline : itLinear;
    FDensity = getStrokeOpaque(sp);
    FSpace = getStrokeSpacing(sp);
    FPrsGamma = getStrokePrsGamma(sp);
    // The effects are stored as whole words, the first two in param1 and the third in param2, so a
    // fraction does not survive being written and read back.
    FEffect1 = float(ra.param1.w0);
    FEffect2 = float(ra.param1.w1);
    FEffect3 = float(ra.param2.w0);
}

bool TPaintParam::Read(const CPenMethodObj* preset) {
    TPaintMode mode;
    if (!paintModeOfPenMethod(mode, preset)) return false;
    // Must precede the nib, because Read for a nib chooses its conversion by FMode and
    // FPaintLevel.
    SetDefaultParam(mode);
    FItemName = preset->methodName;
    const SPenMethodData& d = preset->methodData;
    FUseGradient = d.renderOpt.enbGrad;
    FUseTone = d.renderOpt.enbTone;
    readStrokeAndEffects(d.strokeParam, d.renderAttr);
    if (preset->orgIconTC) SetIconImage(preset->orgIconTC.get());
    // A preset without a nib keeps the mode's nib values.
    if (preset->shapeObj) Read(preset->shapeObj.get());
    return true;
}

bool TPaintParam::Read(const CGradeMapObj* gradeMap, const CPenShapeObj* nib, const SStrokeParam& strokeParam,
                       const SPenRenderAttr& renderAttr) {
    TPaintMode mode;
    if (gradeMap == nullptr || nib == nullptr || !paintModeOfRenderAttr(mode, renderAttr)) return false;
    SetDefaultParam(mode);
    readStrokeAndEffects(strokeParam, renderAttr);
    // Comes before the three lines below so that the separate grade map has the last word over the
    // fall-off stored in the nib.
    Read(nib);
    FAirMap = gradeMapToPaintAirMap(gradeMap->mapParam.mapType);
    FFlat = getFlatRate(gradeMap->mapParam);
    FAdd = getAddRate(gradeMap->mapParam);
    return true;
}

// Replaces only the nib's share of the settings and keeps the mode, density, spacing and effects.
// The same nib can give different results under different modes.
bool TPaintParam::Read(const CPenShapeObj* nib) {
    if (nib == nullptr) return false;
    // Legacy tools take the fall-off from the nib's older attribute, newer ones from its grade
    // map.
    const bool legacy = isLegacyPaintLevel(FPaintLevel);
    FDigitize = isAntiOffAttr(nib->penAttr);
    FMinRadius = getPenParamRadiusMin(nib->penParam);
    FAspect = getPenParamFlat(nib->penParam);
    FRotation = getPenParamDegree(nib->penParam);
    FAirMap = legacy ? airMapToPaintAirMap(nib->Qs2PenAttr.AirMapType)
                     : gradeMapToPaintAirMap(nib->gradMap.mapType);
    FFlat = getFlatRate(nib->gradMap);
    FAdd = getAddRate(nib->gradMap);
    FSmoothEdge = false;
    // Image and scale are cleared first, so a nib without an image does not inherit the former
    // one.
    SetShapeImage(static_cast<const TChannel*>(nullptr));
    FShapeImageScale = 1.0f;
    // Relies on the enum order, with the modes before pmPencil4 being the older tools. These get
    // neutral shape values and hard edges whatever the nib says, overriding what was read above.
    if (FMode < pmPencil4) {
        FAspect = 1.0f;
        FRotation = 0.0f;
        FFlat = 0.0f;
        FAdd = 0.0f;
        FDigitize = true;
        if (nib->hasImage()) {
            const TChannel& ch = *nib->shapeCH;
            // An image nib survives here only as a radius: 40 x 20 at a zoomRate of 50 gives
            // max(20, 10) x 50 / 100 = 10.
            FRadius = std::max(float(ch.m_dwWidth) / 2.0f, float(ch.m_dwHeight) / 2.0f) *
                      float(nib->zoomRate) / 100.0f;
        } else {
            FRadius = getPenParamRadius(nib->penParam);
        }
        // The legacy nib keeps the soft edge in its older attribute (Write
        // puts it there); without this a saved soft edge would come back off.
        if (nib->enable && nib->shapeType == pstStd) Read(nib->Qs2PenAttr);
    } else if (nib->hasImage()) {
        SetShapeImage(nib->shapeCH.get());
        // FRadius is not touched in this branch, since RealRadius works from the image size and
        // this scale.
        FShapeImageScale = nib->getImageScale();
    } else {
        FRadius = getPenParamRadius(nib->penParam);
    }
    // Keeps the link to the nib that isSameParameters compares and Write hands on.
    FShapeId = nib->Fid;
    return true;
}

// The record names no tool, so the current mode is kept and its defaults are restored before the
// values go in.
bool TPaintParam::Read(const SPenParamQS2& r) {
    SetDefaultParam(FMode);
    FDensity = r.opaque;
    FSpace = r.spacing;
    FEffect1 = r.effect;
    FEffect2 = r.env;
    FEffect3 = r.speed;
    FPrsGamma = r.gamma;
    FPrsDensity = r.ifTrans;
    FPrsRadius = r.ifSize;
    FUseGradient = r.useGrad;
    FUseTone = r.useTone;
    FRadius = r.width;
    FMinRadius = r.min / 100.0f;
    // Only the field the tool supports is taken from the record; the other keeps its default.
    if (hasPaintParam(FSupportParams, ppAirMap))
        FAirMap = airMapToPaintAirMap(uint32_t(r.airMap));
    else if (hasPaintParam(FSupportParams, ppSmoothEdge))
        FSmoothEdge = r.ifEdge;
    return true;
}

// A soft edge is also expressed as a profile, pamCircle when on and pamFlat when off, matching
// what Write puts into this attribute.
bool TPaintParam::Read(const TQs2PenAttr& a) {
    if (hasPaintParam(FSupportParams, ppSmoothEdge)) {
        FSmoothEdge = a.SmoothEdge;
        FAirMap = a.SmoothEdge ? pamCircle : pamFlat;
    } else if (hasPaintParam(FSupportParams, ppAirMap)) {
        FAirMap = airMapToPaintAirMap(a.AirMapType);
    }
    return true;
}

// ---- Write ----

bool TPaintParam::Write(TStroke* stroke, bool notify) const {
    if (stroke == nullptr) return false;
    // DM_PEN stands if the call below sets nothing.
    TDrawMode dm = DM_PEN;
    drawModeOfPaintMode(dm, FMode);
    stroke->SetDrawMode(dm);
    stroke->setOpaque(FDensity);
    stroke->SetPenEffect(FEffect1);
    stroke->SetPenEnv(FEffect2);
    stroke->SetPenGamma(FPrsGamma);
    stroke->SetPenIfEdge(FSmoothEdge);
    stroke->SetPenIfSize(FPrsRadius);
    stroke->SetPenIfTrans(FPrsDensity);
    stroke->SetPenMin(FMinRadius * 100.0f);
    stroke->setPenSpacing(FSpace);
    stroke->SetPenSpeed(FEffect3);
    stroke->SetPenWidth(FRadius);
    if (hasPaintParam(FSupportParams, ppAirMap))
        stroke->m_abMap = paintAirMapToAirMap(FAirMap);
    else if (hasPaintParam(FSupportParams, ppSmoothEdge))
        stroke->SetPenIfEdge(FSmoothEdge);
    // Gradient and tone are switched only on strokes that can carry them; notify is passed through
    // to the stroke.
    if (stroke->isGradationSupported()) stroke->switchGradation(FUseGradient, notify);
    if (stroke->isScreenToneSupported()) stroke->switchScreenTone(FUseTone, notify);
    return true;
}

bool TPaintParam::Write(SStrokeParam& p) const {
    // Resets the whole record, so it has to come before the setters.
    initStrokeParam(p);
    p.enbPrsOpaque = FPrsDensity;
    p.enbPrsRadius = FPrsRadius;
    setStrokeOpaque(p, FDensity);
    setStrokeSpacing(p, FSpace);
    setStrokePrsGamma(p, FPrsGamma);
    p.everyFreqR = truncHalfUpInt(FWholeDrawRadius);
    p.highDensityR = truncHalfUpInt(FHiDensityRadius);
    p.smooth = FSmoothLevel;
    p.interpolateType = FInterpolateType == itBSpline ? iptBSpline : iptLinear;
    return true;
}

bool TPaintParam::Write(SPenRenderAttr& a) const {
    // Fills in the attributes that identify the tool; the effects are then laid over them. A mode
    // without render attributes fails before any effect is written.
    if (!renderAttrOfPaintMode(a, FMode)) return false;
    a.param1.w0 = effectWord(FEffect1);
    a.param1.w1 = effectWord(FEffect2);
    a.param2.w0 = effectWord(FEffect3);
    return true;
}

bool TPaintParam::Write(CPenMethodObj* preset) const {
    if (preset == nullptr) return false;
    try {
        // A preset without a nib gets a new one; an existing nib is rewritten in place.
        if (!preset->shapeObj) preset->shapeObj = std::make_unique<CPenShapeObj>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    SPenRenderAttr attr;
    SStrokeParam sp;
    // The nib and both records are converted before the preset's data, icon and name are touched,
    // so a failure here leaves those three as they were.
    if (!Write(preset->shapeObj.get()) || !Write(attr) || !Write(sp)) return false;
    const SPenRenderOpt opt{FUseGradient, FUseTone};
    preset->setData(&attr, &opt, &sp);
    // Only a user's icon is handed over. The default one follows from the mode and is not stored.
    if (!preset->setIcon(FUserIcon ? FIconImage.get() : nullptr)) return false;
    preset->methodName = FItemName;
    return true;
}

bool TPaintParam::Write(SPenParam& p) const {
    initPenParam(p, 10.0f);
    // One slot serves two meanings: an image nib stores its scale in percent, so 0.5 goes in as
    // 50, and an ellipse stores its radius.
    setPenParamRadius(p, FUseShapeImage ? FShapeImageScale * 100.0f : FRadius);
    setPenParamRadiusMin(p, FMinRadius);
    setPenParamFlat(p, FAspect);
    setPenParamDegree(p, FRotation);
    return true;
}

// True only when the profile has a grade map of its own. For pamFlat and pamNo a substitute is
// filled in and the result is false, which Write for a nib takes as a failure with non-legacy
// tools.
bool TPaintParam::Write(SGradeMapParam& g) const {
    initGradeMapParam(g);
    // Set before the profile is chosen, because some substitutes below replace the flat rate.
    setFlatRate(g, FFlat);
    setAddRate(g, FAdd);
    if (FAirMap != pamFlat && FAirMap != pamNo) {
        g.mapType = paintAirMapToGradeMap(FAirMap);
        return true;
    }
    switch (FSupportAirMaps) {
    case pamt2:
        if (FAirMap == pamFlat) {
            // A flat profile is imitated by a linear one whose flat rate is raised to 0.9, in
            // place of FFlat.
            g.mapType = GMAP_LINEAR;
            setFlatRate(g, 0.9f);
        } else {
            g.mapType = paintAirMapToGradeMap(pamNo);
        }
        break;
    case pamt4:
        g.mapType = GMAP_LINEAR;
        break;
    default:
        // Tools in this branch take the substitute from their soft edge: a circle profile when it
        // is on, otherwise the nearly flat linear one.
        if (FSmoothEdge) {
            g.mapType = GMAP_CIRCLE;
        } else {
            g.mapType = GMAP_LINEAR;
            setFlatRate(g, 0.9f);
        }
        break;
    }
    return false;
}

bool TPaintParam::Write(TQs2PenAttr& a) const {
    // Both fields get a value first, so the record is defined even for a tool that supports
    // neither parameter.
    a.AirMapType = eAirMap(0);
    a.SmoothEdge = false;
    if (hasPaintParam(FSupportParams, ppSmoothEdge)) {
        a.SmoothEdge = FSmoothEdge;
        a.AirMapType = paintAirMapToAirMap(FSmoothEdge ? pamCircle : pamFlat);
    } else if (hasPaintParam(FSupportParams, ppAirMap)) {
        a.AirMapType = paintAirMapToAirMap(FAirMap);
    }
    return true;
}

bool TPaintParam::Write(SPenAttr& a) const {
    initPenAttr(a);
    a.antiOff = FDigitize ? 1 : 0;
    return true;
}

bool TPaintParam::Write(CPenShapeObj* nib) const {
    if (nib == nullptr) return false;
    // The old image goes first, so a nib that had one does not keep it when these settings
    // describe an ellipse.
    nib->clearImage();
    SPenParam param;
    SPenAttr attr;
    Write(param);
    Write(attr);
    // Mirrors Read: legacy tools store their fall-off in the older attribute, the others in a
    // grade map.
    if (isLegacyPaintLevel(FPaintLevel)) {
        TQs2PenAttr qs2;
        Write(qs2);
        nib->setData(qs2, &param, &attr);
    } else {
        SGradeMapParam map;
        if (!Write(map)) return false;
        nib->setData(&map, &param, &attr);
    }
    // The byte count is checked against the size, since the loop below reads x times y bytes
    // without further tests.
    if (FUseShapeImage && FShapeImageSize.x > 0 && FShapeImageSize.y > 0 &&
        FShapeImage.size() >= size_t(FShapeImageSize.x) * size_t(FShapeImageSize.y)) {
        TChannel ch(FShapeImageSize);
        if (!ch.isEnable()) return false;
        for (int32_t y = 0; y < FShapeImageSize.y; ++y) {
            const uint8_t* src = FShapeImage.data() + size_t(y) * size_t(FShapeImageSize.x);
            uint8_t* dst = ch.seek(0, y);
            // Back to the channel's sense, 255 as full ink.
            for (int32_t x = 0; x < FShapeImageSize.x; ++x) dst[x] = uint8_t(255 - src[x]);
        }
        if (!nib->setImage(ch, false)) return false;
        // The zoom is kept in percent, so a scale of 0.5 is written as 50.
        nib->changeZoom(truncHalfUpInt(double(FShapeImageScale) * 100.0));
    }
    // Gives the nib this object's id, so settings read back from it compare equal in
    // isSameParameters.
    nib->__setID(FShapeId);
    return true;
}

bool TPaintParam::Write(SPenParamQS2& r) const {
    // Starts from an empty record. Aspect, rotation, flat and add are not written to it, so
    // reading it back yields the mode's defaults for them.
    r = SPenParamQS2{};
    r.opaque = FDensity;
    r.spacing = FSpace;
    r.effect = FEffect1;
    r.env = FEffect2;
    r.speed = FEffect3;
    r.gamma = FPrsGamma;
    r.ifTrans = FPrsDensity;
    r.ifSize = FPrsRadius;
    r.useGrad = FUseGradient;
    r.useTone = FUseTone;
    r.width = FRadius;
    r.min = FMinRadius * 100.0f;
    // Stands for tools without a choice of profile; the branch below replaces it for the others.
    r.airMap = ABMAP_LINEAR;
    if (hasPaintParam(FSupportParams, ppAirMap))
        r.airMap = paintAirMapToAirMap(FAirMap);
    else if (hasPaintParam(FSupportParams, ppSmoothEdge))
        r.ifEdge = FSmoothEdge;
    return true;
}
