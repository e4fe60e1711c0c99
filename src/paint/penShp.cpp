/*
 * Implements the nib parameters and the nib object built on them. Parameters are stored as scaled
 * integers: radius in hundredths, minimum radius and flatness in thousandths, angle in tenths of a
 * degree. A nib is either standard, sized by its stored radius, or an image, sized by its channel
 * and zoom; attachImage and changeZoom keep the stored radius at zoom x 100. Ids come from one
 * shared counter, and attaching an image takes a fresh one so that maps kept for the old id are
 * not reused.
 */
#include "paint/penShp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

namespace {

// Atomic, so nibs constructed on different threads get different ids. Counting starts at 1, while
// CPenShape's m_imageId starts at 0 and so matches no freshly numbered nib.
std::atomic<int32_t> g_nextShapeId{1};

// Row order is the order in which appendDefaultShapes adds the nibs. The constant fixes the array
// size, so raising it without adding a row compiles and yields a value-initialised entry.
const SPenShapeData kDefaultShapes[PEN_DEFAULT_SHAPES] = {
    {{GMAP_LINEAR, 1000, 0}, {100, 1000, 0, 750}, {0}},   {{GMAP_LINEAR, 1000, 0}, {1600, 1000, 0, 333}, {0}},
    {{GMAP_LINEAR, 1000, 0}, {1200, 1000, 0, 1000}, {0}}, {{GMAP_LINEAR, 0, 0}, {1200, 1000, 0, 1000}, {0}},
    {{GMAP_LINEAR, 0, 0}, {3000, 1000, 0, 600}, {0}},     {{GMAP_LINEAR, 0, 0}, {1500, 1000, 0, 600}, {0}},
    {{GMAP_CIRCLE, 0, 0}, {2500, 1000, 0, 600}, {0}},
};

} // namespace

// ---- SPenParam ----

void initPenParam(SPenParam& p, float radius) {
    p = {};
    const double r = double(radius) * 100.0;
    // A radius of 10.0 is stored as 1000. NaN fails the comparison just as an oversized value
    // does, and both give 0 instead of an undefined conversion to int.
    p.radius = std::fabs(r) < 2147483647.0 ? int32_t(Round(r)) : 0;
    p.radiusMin = 1000;
    p.flatRate = 1000;
    p.degree = 0;
}

bool samePenParam(const SPenParam& a, const SPenParam& b) {
    return a == b;
}

float getPenParamRadius(const SPenParam& p) {
    return float(p.radius) / 100.0f;
}
int32_t getPenParamRadiusInt(const SPenParam& p) {
    // Integer division drops the fraction: 1299 gives 12.
    return p.radius / 100;
}
int32_t getPenParamRadiusRaw(const SPenParam& p) {
    return p.radius;
}
int32_t setPenParamRadiusRaw(SPenParam& p, int32_t raw) {
    const int32_t old = p.radius;
    // Stored without a range check, in hundredths: 250 means a radius of 2.5.
    p.radius = raw;
    return old;
}
float setPenParamRadius(SPenParam& p, float r) {
    const float old = getPenParamRadius(p);
    p.radius = truncHalfUpInt(double(r) * 100.0);
    return old;
}

float getPenParamRadiusMin(const SPenParam& p) {
    return float(p.radiusMin) / 1000.0f;
}
int32_t getPenParamRadiusMinPercent(const SPenParam& p) {
    return p.radiusMin / 10;
}
float setPenParamRadiusMin(SPenParam& p, float v) {
    const float old = getPenParamRadiusMin(p);
    p.radiusMin = truncHalfUpInt(double(v) * 1000.0);
    return old;
}

int32_t clampPenFlatRate(int32_t flatRate) {
    // The lower bound keeps the flatness away from zero, by which the rasterisers would divide.
    // The file reader and setPenParamFlat both go through here.
    return clampInt(flatRate, PEN_FLAT_RATE_MIN, PEN_FLAT_RATE_MAX);
}
float getPenParamFlat(const SPenParam& p) {
    return float(p.flatRate) / 1000.0f;
}
int32_t getPenParamFlatPercent(const SPenParam& p) {
    return p.flatRate / 10;
}
float setPenParamFlat(SPenParam& p, float v) {
    const float old = getPenParamFlat(p);
    p.flatRate = clampPenFlatRate(truncHalfUpInt(double(v) * 1000.0));
    return old;
}

float getPenParamDegree(const SPenParam& p) {
    return float(p.degree) / 10.0f;
}
int32_t getPenParamDegreeInt(const SPenParam& p) {
    return p.degree / 10;
}
float setPenParamDegree(SPenParam& p, float a) {
    const float old = getPenParamDegree(p);
    // floor(x + 0.5) rounds negative angles to their nearest tenth as well;
    // truncation would move them a tenth towards zero (-30 to 330.1).
    double n = std::fmod(std::floor(double(a) * 10.0 + 0.5), 3600.0);
    // Only NaN differs from itself. An infinite angle arrives here as NaN too, because fmod of
    // infinity is NaN; both become 0.
    if (!(n == n)) n = 0.0;
    // fmod keeps the sign of its first argument, so -30 degrees arrives as -300 and becomes 3300.
    // The stored angle is thus within 0..3599.
    if (n < 0.0) n += 3600.0;
    p.degree = int32_t(n) % 3600;
    return old;
}

void initPenAttr(SPenAttr& a) {
    a.antiOff = 0;
}
bool samePenAttr(const SPenAttr& a, const SPenAttr& b) {
    return a == b;
}
bool isAntiOffAttr(const SPenAttr& a) {
    return a.antiOff != 0;
}
bool setAntiOffAttr(SPenAttr& a, bool on) {
    // Any nonzero value counts as on, and storing normalises it to 0 or 1. The result is the
    // previous state, which setAntiOff compares to detect a change.
    const bool old = a.antiOff != 0;
    a.antiOff = on ? 1 : 0;
    return old;
}

void initShapeData(SPenShapeData& d) {
    initGradeMapParam(d.map);
    initPenParam(d.param, 10.0f);
    initPenAttr(d.attr);
}

bool defaultShapeData(int32_t i, SPenShapeData& d) {
    if (i < 0 || i >= PEN_DEFAULT_SHAPES) return false;
    d = kDefaultShapes[i];
    return true;
}

// ---- CPenShapeObj ----

CPenShapeObj::CPenShapeObj() {
    // The other constructors delegate to this one, so each construction draws exactly one id.
    Fid = g_nextShapeId.fetch_add(1);
    initGradeMapParam(gradMap);
    initPenParam(penParam, 10.0f);
    initPenAttr(penAttr);
}

CPenShapeObj::CPenShapeObj(const SGradeMapParam* map, const SPenParam* param, const SPenAttr* attr)
    : CPenShapeObj() {
    setData(map, param, attr);
}

CPenShapeObj::CPenShapeObj(const SPenShapeData& data) : CPenShapeObj() {
    setData(data);
}

CPenShapeObj::~CPenShapeObj() = default;

int32_t CPenShapeObj::setNewID() {
    const int32_t old = Fid;
    Fid = g_nextShapeId.fetch_add(1);
    return old;
}

int32_t CPenShapeObj::__setID(int32_t id) {
    const int32_t old = Fid;
    // The shared counter is not touched, so keeping the id distinct is up to the caller.
    Fid = id;
    return old;
}

bool CPenShapeObj::setData(const SGradeMapParam* map, const SPenParam* param, const SPenAttr* attr) {
    enable = true;
    // The nib becomes standard but shapeCH is left in place. An image nib therefore needs
    // attachImage after this call.
    shapeType = pstStd;
    setDataOnly(map, param, attr);
    return true;
}

bool CPenShapeObj::setData(const SPenShapeData& data) {
    return setData(&data.map, &data.param, &data.attr);
}

bool CPenShapeObj::setData(const TQs2PenAttr& qs2attr, const SPenParam* param, const SPenAttr* attr) {
    enable = true;
    shapeType = pstStd;
    Qs2PenAttr = qs2attr;
    // The null map leaves gradMap as it was; here the fall-off comes in through Qs2PenAttr.
    setDataOnly(nullptr, param, attr);
    return true;
}

void CPenShapeObj::setDataOnly(const SGradeMapParam* map, const SPenParam* param, const SPenAttr* attr) {
    // A null pointer keeps that group of values unchanged.
    if (map) gradMap = *map;
    if (param) penParam = *param;
    if (attr) penAttr = *attr;
}

bool CPenShapeObj::getData(SPenShapeData& data) const {
    if (!enable) return false;
    data = {gradMap, penParam, penAttr};
    return true;
}

void CPenShapeObj::setFormerData(const TQs2PenAttr& qs2attr) {
    Qs2PenAttr = qs2attr;
}

bool CPenShapeObj::getFormerData(TQs2PenAttr& qs2attr) const {
    // Filled in even when the result is false, which tells the caller that the nib is disabled or
    // not a standard one.
    qs2attr = Qs2PenAttr;
    return enable && shapeType == pstStd;
}

bool CPenShapeObj::hasImage() const {
    // The channel alone is not enough, since setData can turn a nib back to standard while it
    // still holds one.
    return shapeType == pstImage && isImageEnable(shapeCH.get());
}

bool CPenShapeObj::setGradeMapType(uint8_t t) {
    if (gradMap.mapType == t) return false;
    gradMap.mapType = t;
    return true;
}

bool CPenShapeObj::setRadiusSingle(float r) {
    const int32_t old = penParam.radius;
    setPenParamRadius(penParam, r);
    // Compares the stored hundredths, so moving from 10.0 to 10.001 counts as no change.
    return penParam.radius != old;
}

float CPenShapeObj::getRadiusSingle() const {
    return getPenParamRadius(penParam);
}
int32_t CPenShapeObj::getRadiusIntX100() const {
    return getPenParamRadiusRaw(penParam);
}
float CPenShapeObj::getRadiusMinSingle() const {
    return getPenParamRadiusMin(penParam);
}

float CPenShapeObj::RealRadius() const {
    // Half the longer side after scaling: a 300 x 200 image at scale 0.5 gives 75. The stored
    // radius of an image nib is not used here.
    if (hasImage()) return getImageScale() * float(std::max(shapeCH->m_dwWidth, shapeCH->m_dwHeight)) / 2.0f;
    return getRadiusSingle();
}

bool CPenShapeObj::isAntiOff() const {
    return isAntiOffAttr(penAttr);
}

bool CPenShapeObj::setAntiOff(bool on) {
    return setAntiOffAttr(penAttr, on) != on;
}

bool CPenShapeObj::copy(const CPenShapeObj& source) {
    if (!source.enable) return false;
    // Going on would reset the zoom fields of a standard nib or give an image nib a new id.
    if (&source == this) return true;
    if (source.shapeType == pstStd) {
        shapeCH.reset();
        imageRadius = 0;
        zoomRng = {100, 100};
        zoomRate = 100;
        setData(&source.gradMap, &source.penParam, &source.penAttr);
        Qs2PenAttr = source.Qs2PenAttr;
        return true;
    }
    if (source.shapeType != pstImage || !source.hasImage()) return false;
    // The order matters: setData marks the nib as standard, setImage makes it an image at its
    // starting zoom, and only then can changeZoom apply the source's zoom. Its result is ignored
    // because it is also false when the zoom already matches.
    setData(&source.gradMap, &source.penParam, &source.penAttr);
    if (!setImage(*source.shapeCH, false)) return false;
    changeZoom(source.zoomRate);
    return true;
}

bool CPenShapeObj::clearImage() {
    // The result tells whether a channel was held. Size, flatness and angle return to their
    // defaults either way, while gradMap and penAttr stay.
    const bool had = shapeCH != nullptr;
    shapeCH.reset();
    shapeType = pstStd;
    imageRadius = 0;
    zoomRng = {100, 100};
    zoomRate = 100;
    initPenParam(penParam, 10.0f);
    return had;
}

bool CPenShapeObj::setImage(const TChannel& channel, bool resetParams) {
    if (!channel.isEnable()) return false;
    std::unique_ptr<TChannel> copy;
    try {
        copy = std::make_unique<TChannel>(channel);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return attachImage(std::move(copy), resetParams);
}

bool CPenShapeObj::setImage(const TMTC& image) {
    if (!image.isEnable()) return false;
    std::unique_ptr<TChannel> ch;
    try {
        ch = std::make_unique<TChannel>(image.m_dwWidth, image.m_dwHeight);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The new channel is asked isEnable before the conversion writes to it, as construction
    // without an exception is not taken as proof that it can be used.
    if (!ch->isEnable() || !image.tcToChannelLuminanceAll(*ch)) return false;
    return attachImage(std::move(ch), true);
}

bool CPenShapeObj::attachImage(std::unique_ptr<TChannel> channel, bool resetParams) {
    // The zoom range divides by the smaller side, and a side beyond the
    // largest would leave no zoom at all: such images are refused.
    if (!isImageEnable(channel.get())) return false;
    const int32_t w = channel->m_dwWidth, h = channel->m_dwHeight;
    const int32_t lo = std::min(w, h), hi = std::max(w, h);
    if (lo < 1 || hi > PEN_IMAGE_SIDE_MAX) return false;
    // Every refusal lies above this point, so a rejected image leaves the nib as it was. From here
    // on the nib owns the channel.
    shapeCH = std::move(channel);
    shapeType = pstImage;
    imageRadius = hi;
    // The lower limit follows the shorter side and the upper one the longer side. A 200 x 50 image
    // gets 8 to 256 and starts at 100; a 640 x 640 image gets 1 to 80 and starts at 80, with a
    // stored radius of 8000.
    zoomRng.min = 400 / lo;
    if (zoomRng.min < 2) zoomRng.min = 1;
    zoomRng.max = std::min(51200 / hi, 500);
    zoomRate = clampInt(100, zoomRng.min, zoomRng.max);
    // Both branches store zoom x 100 as the radius. The reset also restores minimum radius,
    // flatness and angle, which the other branch keeps.
    if (resetParams)
        initPenParam(penParam, float(zoomRate));
    else
        setPenParamRadiusRaw(penParam, zoomRate * 100);
    // CPenShape::buildImage keeps maps whose nib id, zoom, flatness and angle match, so a new
    // image under the old id could be drawn with the old maps.
    setNewID();
    return true;
}

bool CPenShapeObj::changeZoom(int32_t z) {
    // False also when z is already the current zoom, so it does not always mean a refusal.
    if (!hasImage() || z == zoomRate || !rangeContains(zoomRng, z)) return false;
    zoomRate = z;
    setPenParamRadiusRaw(penParam, z * 100);
    return true;
}

void CPenShapeObj::ConvertToFormerAirMapType() {
    // A full rate of 1000 in either field selects ABMAP_FLAT90; with lower rates AirMapType keeps
    // its value.
    if (gradMap.flatRate >= 1000 || gradMap.addRate >= 1000) Qs2PenAttr.AirMapType = ABMAP_FLAT90;
    penAttr.antiOff = 0;
}

void CPenShapeObj::ConvertToNewAirMapType() {
    // Round top with both rates 0 is the starting point, and it remains the result for a smooth
    // edge and for types the switch does not list.
    gradMap = {GMAP_ROUNDTOP, 0, 0};
    if (Qs2PenAttr.SmoothEdge) return;
    switch (Qs2PenAttr.AirMapType) {
    case ABMAP_FLAT90:
        // The map type stays round top and only the rate marks the nib as flat.
        // ConvertToFormerAirMapType turns this 1000 back into ABMAP_FLAT90.
        gradMap.flatRate = 1000;
        break;
    case ABMAP_CIRCLE:
        gradMap.mapType = GMAP_CIRCLE;
        break;
    case ABMAP_LINEAR:
        gradMap.mapType = GMAP_LINEAR;
        break;
    case ABMAP_PINTOP:
        gradMap.mapType = GMAP_PINTOP;
        break;
    default:
        break;
    }
}
