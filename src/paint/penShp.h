// Nib presets: the tip of a brush.
//
// A nib is either standard (a round or elliptic dab with a fall-off map, a
// radius, a minimum radius, a flatness and an angle) or an image nib (an
// 8-bit image stamped at a zoom percentage). The numbers live in small
// integer records that brush collections, nib collections and drawing
// events store as they are; the accessors below are the only code that
// converts between them and the floating-point values of the user interface.
//
// A nib image stores ink as dark bytes (0 = full ink). The renderers take a
// nib without owning it; a brush preset owns its own copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "image/strokePut.h"
#include "paint/gradeMap.h"

// ---- the records ----

// radius x 100; flatRate height / width x 1000; degree angle x 10 in
// 0..3599; radiusMin the minimum radius as a fraction x 1000.
struct SPenParam {
    int32_t radius;
    int32_t flatRate;
    int32_t degree;
    int32_t radiusMin;
    bool operator==(const SPenParam&) const = default;
};
static_assert(sizeof(SPenParam) == 16);

struct SPenAttr {
    int32_t antiOff; // 1: no anti-aliasing
    bool operator==(const SPenAttr&) const = default;
};

// The nib attribute of the two oldest engine generations.
struct TQs2PenAttr {
    eAirMap AirMapType;
    bool SmoothEdge;
    bool operator==(const TQs2PenAttr&) const = default;
};

struct SPenShapeData {
    SGradeMapParam map;
    SPenParam param;
    SPenAttr attr;
};

enum ePenShapeType : uint8_t { pstStd = 0, pstImage = 1, pstMaxNum = 2 };

// The smallest flat rate the dab rasterisers of both engines can divide by
// (1 %): a flatness of 0 would make the ellipse infinitely thin.
inline constexpr int32_t PEN_FLAT_RATE_MIN = PEN_FLAT_RATE_MIN_PERCENT * 10;
inline constexpr int32_t PEN_FLAT_RATE_MAX = 1000;
// The larger side of an image nib: beyond it even a zoom of 1 % would leave
// the zoom range empty.
inline constexpr int32_t PEN_IMAGE_SIDE_MAX = 51200;
// The number of built-in nibs (defaultShapeData).
inline constexpr int32_t PEN_DEFAULT_SHAPES = 7;

// ---- SPenParam and SPenAttr accessors ----

// All zero, then radius := round(radius x 100) (ties to even), radiusMin
// 1000, flatRate 1000, degree 0.
void initPenParam(SPenParam& p, float radius);
bool samePenParam(const SPenParam& a, const SPenParam& b);
float getPenParamRadius(const SPenParam& p);
int32_t getPenParamRadiusInt(const SPenParam& p);
int32_t getPenParamRadiusRaw(const SPenParam& p);
// Each setter returns the previous value in its own unit.
int32_t setPenParamRadiusRaw(SPenParam& p, int32_t raw);
float setPenParamRadius(SPenParam& p, float r);
float getPenParamRadiusMin(const SPenParam& p);
int32_t getPenParamRadiusMinPercent(const SPenParam& p);
float setPenParamRadiusMin(SPenParam& p, float v);
float getPenParamFlat(const SPenParam& p);
int32_t getPenParamFlatPercent(const SPenParam& p);
// flatRate := trunc(v x 1000 + 0.5) clamped to PEN_FLAT_RATE_MIN..1000.
float setPenParamFlat(SPenParam& p, float v);
// flatRate clamped into the range the rasterisers take; what a reader of
// stored records applies.
int32_t clampPenFlatRate(int32_t flatRate);
float getPenParamDegree(const SPenParam& p);
int32_t getPenParamDegreeInt(const SPenParam& p);
// degree := the angle x 10 rounded to nearest (halves up), wrapped into
// 0..3599, so that -30 stores 3300 exactly as 330 does.
float setPenParamDegree(SPenParam& p, float a);

void initPenAttr(SPenAttr& a);
bool samePenAttr(const SPenAttr& a, const SPenAttr& b);
bool isAntiOffAttr(const SPenAttr& a);
bool setAntiOffAttr(SPenAttr& a, bool on);

// map (GMAP_LINEAR, 0, 0), param initPenParam(10), attr initPenAttr.
void initShapeData(SPenShapeData& d);
// Row i (0..6) of the built-in nibs; false for any other i.
bool defaultShapeData(int32_t i, SPenShapeData& d);

// ---- CPenShapeObj ----

class CPenShapeObj {
public:
    bool enable = false;
    ePenShapeType shapeType = pstStd;
    int32_t Fid = 0;
    SGradeMapParam gradMap{};
    SPenParam penParam{};
    SPenAttr penAttr{};
    TQs2PenAttr Qs2PenAttr{ABMAP_LINEAR, false};
    std::string Fname;
    sRange zoomRng{100, 100};
    int32_t zoomRate = 100;
    std::unique_ptr<TChannel> shapeCH; // the nib image; none for a standard nib
    int32_t imageRadius = 0;           // the longer image side

    // Not enabled, a new id, standard, parameters as initShapeData.
    CPenShapeObj();
    CPenShapeObj(const SGradeMapParam* map, const SPenParam* param, const SPenAttr* attr);
    explicit CPenShapeObj(const SPenShapeData& data);
    virtual ~CPenShapeObj();
    CPenShapeObj(const CPenShapeObj&) = delete;
    CPenShapeObj& operator=(const CPenShapeObj&) = delete;

    // Ids come from one process-wide counter starting at 1.
    int32_t setNewID();
    int32_t __setID(int32_t id);
    int32_t getID() const { return Fid; }

    // Enabled, standard, then setDataOnly.
    bool setData(const SGradeMapParam* map, const SPenParam* param, const SPenAttr* attr);
    bool setData(const SPenShapeData& data);
    // The older-level form: enabled, standard, the older attribute stored.
    bool setData(const TQs2PenAttr& qs2attr, const SPenParam* param, const SPenAttr* attr);
    // Stores whichever parts are given.
    void setDataOnly(const SGradeMapParam* map, const SPenParam* param, const SPenAttr* attr);
    bool getData(SPenShapeData& data) const;
    void setFormerData(const TQs2PenAttr& qs2attr);
    // Always hands out the stored attribute; true only for an enabled
    // standard nib.
    bool getFormerData(TQs2PenAttr& qs2attr) const;

    bool hasImage() const;
    bool hasZoom() const { return hasImage(); }
    // True when the type changed.
    bool setGradeMapType(uint8_t t);
    // True when the stored radius changed.
    bool setRadiusSingle(float r);
    float getRadiusSingle() const;
    int32_t getRadiusIntX100() const;
    float getRadiusMinSingle() const;
    // For an image nib getImageScale x max(width, height) / 2, else the radius.
    float RealRadius() const;
    bool isAntiOff() const;
    bool setAntiOff(bool on);

    // False when source is not enabled (or is this nib). A standard source:
    // the image is dropped and the parameters and older attribute copied; an
    // image source: the parameters, a copy of its image and its zoom.
    bool copy(const CPenShapeObj& source);
    // Frees the image and becomes a standard nib with initPenParam(10) as its
    // pen parameters (map and attribute kept). False when there was no image.
    bool clearImage();
    // Attaches a copy of an 8-bit channel.
    bool setImage(const TChannel& channel, bool resetParams);
    // Attaches the luminance of a 32-bit image, parameters reset.
    bool setImage(const TMTC& image);
    // Takes ownership of channel (also on failure, when it is freed). The
    // channel must hold pixels with both sides at least 1 and the larger
    // side at most PEN_IMAGE_SIDE_MAX; otherwise false and the nib is left
    // as it was. The zoom range is 400 div the smaller side (at least 1,
    // and 1 when below 2) to min(51200 div the larger side, 500); the zoom
    // 100 clamped into it; the pen radius the zoom x 100 (with resetParams
    // through initPenParam, which also resets the other pen parameters);
    // a new id.
    bool attachImage(std::unique_ptr<TChannel> channel, bool resetParams);
    // Only for an image nib, z unlike the zoom and inside the range.
    bool changeZoom(int32_t z);
    float getImageScale() const { return float(zoomRate) / 100.0f; }

    void ConvertToFormerAirMapType();
    void ConvertToNewAirMapType();
};
