/*
 * Turns each pen point into one dab. render and renderPen1 call prepareDab, which fills
 * renderParam with the centre, box and opacity and builds the nib map; the mode's routine then
 * runs over the box, takes each pixel's weight from nibAlpha and hands it to a put function.
 * renderParam and shapeMap hold the current dab only, so the step routines rely on a prepareDab
 * that succeeded. startRender must come before the dabs of the water colour, rub and lightness
 * modes, and setBlurParam before blur dabs, because those modes use state prepared there.
 */
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "image/strokePut.h"
#include "image/vtc.h"
#include "paint/Stroke.h"
#include "paint/pen.h"

namespace {

// Dab centres beyond this many pixels would leave the 16.16 range.
constexpr float kDabPosLimit = 30000.0f;

// The installed 32-bit kernel replaced by put until the scope ends.
class CKernelSwap {
public:
    // With active false the installed kernel stays in use, which is how the protected-mask cases
    // keep it. The guard member is constructed before this body runs, so it exists before the slot
    // is overwritten.
    explicit CKernelSwap(fptrPixelPut4core put, bool active = true) {
        if (active) strokePutSlots().innerPut32 = put;
    }

private:
    CStrokePutSlotsGuard m_guard;
};

uint32_t bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return (b & 0xFFu) | ((g & 0xFFu) << 8) | ((r & 0xFFu) << 16) | ((a & 0xFFu) << 24);
}

} // namespace

// The nib map is given a bare pointer to the fall-off table. mapObj is declared before shapeMap,
// so it is built first and destroyed last; keep that order in the class.
CPenRender::CPenRender(TStroke* stroke, bool useStdOnly)
    : Fstroke(stroke), mapObj(std::make_unique<CGradeMapObj>(PEN4_GRADE_MAP_ENTRIES)),
      shapeMap(std::make_unique<CPenShape>(mapObj.get())), FUseStdOnly(useStdOnly) {
    shapeMap->switchAreaMap(true);
    shapeMap->switchRadiusMap(true);
    shapeMap->switchGradeMap(true);
    penColor.fgCol.all = 0x00FFFFFFu;
    penColor.bgCol.all = 0;
    penParam = {1000, 1000, 0, 1000};
    penAttr.antiOff = 0;
    renderAttr.renderVersion = prVersion4;
}

CPenRender::~CPenRender() = default;

TStroke* CPenRender::setStroke(TStroke* stroke) {
    TStroke* old = Fstroke;
    Fstroke = stroke;
    return old;
}

void CPenRender::getPenShapeData(SPenShapeData& d) const {
    d.map = mapObj->mapParam;
    d.param = penParam;
    d.attr = penAttr;
}

bool CPenRender::changePenParam(const SPenParam& p) {
    if (penParam == p) return false;
    penParam = p;
    return true;
}

bool CPenRender::changePenAttr(const SPenAttr& a) {
    if (penAttr == a) return false;
    penAttr = a;
    return true;
}

bool CPenRender::changePenColor(const SPenColor& c) {
    if (penColor.fgCol.all == c.fgCol.all && penColor.bgCol.all == c.bgCol.all) return false;
    penColor = c;
    return true;
}

// The nib's grade map is derived from the table, so it is refreshed after the table changes and
// left alone when the parameters are the same.
bool CPenRender::changeGradeParam(const SGradeMapParam& p) {
    if (!mapObj->setParam(p)) return false;
    shapeMap->updateGradeMap();
    return true;
}

// The three results go into locals first because chaining the calls with || would skip the later
// ones as soon as one reported a change.
bool CPenRender::setPenShapeData(const SPenShapeData& d) {
    const bool a = changeGradeParam(d.map);
    const bool b = changePenParam(d.param);
    const bool c = changePenAttr(d.attr);
    return a || b || c;
}

bool CPenRender::setPenShapeObj(CPenShapeObj* nib, bool withGrade, bool withParam, bool withAttr) {
    bool changed = false;
    if (nib && nib->hasImage()) {
        // Compared before the members are overwritten; afterwards the old nib could no longer be
        // told from the new one.
        changed = shapeObj != nib || !bShapeImg;
        shapeObj = nib;
        bShapeImg = true;
        shapeMap->buildImage(nib, true);
    } else {
        changed = bShapeImg;
        shapeObj = nullptr;
        bShapeImg = false;
        shapeImgR = 0;
    }
    // A standard nib is detached as an image above but still hands over its parameters here. The
    // |= form runs every requested call even when changed is already true.
    if (nib) {
        if (withParam) changed |= changePenParam(nib->penParam);
        if (withAttr) changed |= changePenAttr(nib->penAttr);
        if (withGrade) changed |= changeGradeParam(nib->gradMap);
    }
    return changed;
}

bool CPenRender::changeMode(uint8_t renderMode, uint8_t shapeMode, uint8_t renderType,
                            int32_t subRenderMode) {
    // The old record is kept so that the result reflects real differences: setting a mode to the
    // value it already has returns false.
    const SPenRenderAttr old = renderAttr;
    if (renderMode != 255) renderAttr.renderMode = renderMode;
    if (subRenderMode >= 0) renderAttr.subRenderMode = uint8_t(subRenderMode);
    renderAttr.renderType = renderType;
    if (shapeMode != 255) renderAttr.shapeMode = shapeMode;
    return old.renderMode != renderAttr.renderMode || old.subRenderMode != renderAttr.subRenderMode ||
           old.renderType != renderAttr.renderType || old.shapeMode != renderAttr.shapeMode;
}

bool CPenRender::changeRenderMode(const SPenRenderAttr& a) {
    return changeMode(a.renderMode, a.shapeMode, a.renderType, a.subRenderMode);
}

// Bit 0 carries effect 1 and effect 2 together, since both are halves of param1, and bit 1 covers
// effect 3. A mask of 0 changes nothing and returns false.
bool CPenRender::changeRenderParam(const SPenRenderAttr& a, uint32_t mask) {
    // The record is packed: its words are read and written by value.
    bool changed = false;
    if (mask & 1) {
        changed |= renderAttr.param1.all != a.param1.all;
        renderAttr.param1.all = a.param1.all;
    }
    if (mask & 2) {
        changed |= renderAttr.param2.all != a.param2.all;
        renderAttr.param2.all = a.param2.all;
    }
    if (mask & 4) {
        changed |= renderAttr.param3.all != a.param3.all;
        renderAttr.param3.all = a.param3.all;
    }
    return changed;
}

bool CPenRender::changeRenderAttr(const SPenRenderAttr& a, uint32_t mask) {
    const bool m = changeRenderMode(a);
    const bool p = changeRenderParam(a, mask);
    return m || p;
}

// Unlike the change methods, true here means that a stroke was attached, not that a colour
// differs.
bool CPenRender::updatePenColor() {
    if (!Fstroke) return false;
    penColor.fgCol.all = Fstroke->m_drawColor;
    penColor.bgCol.all = Fstroke->m_bgCol;
    return true;
}

// ---- what the stroke manager asks ----

float CPenRender::getPenRadius() const {
    // For an image nib the "radius" is a zoom value, and it is the one startRender stored. A
    // standard nib keeps hundredths of a pixel, so 250 gives 2.5.
    if (bShapeImg && shapeObj) return float(shapeImgR);
    return float(penParam.radius) / 100.0f;
}

float CPenRender::getPenMinRadius(float radius) const {
    if (bShapeImg && shapeObj) {
        // From the zoom the stroke began with (the radius asked about), not
        // the nib's present zoom, which every dab of the stroke moves.
        const int64_t zMin = shapeObj->zoomRng.min;
        // Interpolates between the smallest zoom and the given one. With zMin 10, radius 110 and
        // radiusMin 500, the share is 50 percent and the result is 10 + 100 * 50 / 100 = 60.
        const int64_t z = int64_t(radius);
        return float(zMin + (z - zMin) * (penParam.radiusMin / 10) / 100);
    }
    // radiusMin counts thousandths of the radius: 250 with a radius of 8 gives 2.
    return radius * float(penParam.radiusMin) / 1000.0f;
}

float CPenRender::calcPenSpacing(float radius, float spacing) const {
    // The radius is a zoom in percent here and is first turned into pixels. An image radius of 40
    // at zoom 150 is 60 pixels, and a spacing of 0.25 then gives 15.
    if (bShapeImg && shapeObj) return float(shapeObj->imageRadius) * radius * 0.01f * spacing;
    return radius * spacing;
}

void CPenRender::calcEffectivePenSize(sSize& size, float radius) const {
    if (bShapeImg && shapeObj) {
        // Uses the extents of the map as last built, so for an image nib the radius argument has
        // no effect.
        size = {fixCeilInt(shapeMap->szR.x), fixCeilInt(shapeMap->szR.y)};
        return;
    }
    // The range is limited before the conversion because casting an out-of-range float to an
    // integer is undefined. A radius of 4.2 gives 5; NaN or infinity gives 0.
    const int32_t c = std::isfinite(radius) ? int32_t(std::ceil(std::clamp(radius, 0.0f, kDabPosLimit))) : 0;
    size = {c, c};
}

// ---- stroke start and end ----

bool CPenRender::startRender(TMTC& target, uint32_t eraseColor, float x, float y, float pressure) {
    (void)pressure;
    // Saved because each dab rezooms the nib object; endRender uses this value to put it back.
    shapeImgR = (bShapeImg && shapeObj) ? shapeObj->zoomRate : 0;
    FEraseColor = eraseColor;
    switch (renderAttr.renderMode) {
    case PRMODE_WC:
        if (!Fstroke) return false;
        startWC(target, x, y);
        break;
    case PRMODE_Blur:
        try {
            // Reserves a first size only, for example 11 columns for a radius of 1000. renderBlur
            // enlarges the array when its window needs more, and it never shrinks here.
            const size_t cols = size_t(std::max(penParam.radius / 100, 0)) + 1;
            if (sumAry.size() < cols * 4) sumAry.resize(cols * 4);
        } catch (const std::bad_alloc&) {
            return false;
        }
        break;
    case PRMODE_RubSingle:
    case PRMODE_RubDouble:
        if (!Fstroke) return false;
        Fstroke->initRubPen(target, float(penParam.radius) / 100.0f, x, y);
        break;
    case PRMODE_GammaL: {
        // An effect 1 of 100 gives g = 1.2; sub-mode 0 uses 1.2 and the others its inverse, about
        // 0.833. The curve is built here and not per dab, so a later change of effect 1 waits for
        // the next startRender.
        const float g = 1.0f + 0.002f * float(effect1());
        buildGammaAirMap(getGammaCurveTable(), renderAttr.subRenderMode == 0 ? g : 1.0f / g);
        break;
    }
    default:
        break;
    }
    return true;
}

void CPenRender::setBlurParam(const CBlockVMTC* layerImage, float radius) {
    // Effect 1 is a percentage of the radius: 50 with a radius of 12 gives a half window of 6. The
    // limit here only keeps the conversion in range; renderBlur applies the real bounds.
    blurLen = int32_t(Round(std::clamp(float(effect1()) * radius / 100.0f, -1e6f, 1e6f)));
    // Only the pointer is kept, so the image must stay alive until the last blur dab has been
    // drawn.
    refImage = layerImage;
}

void CPenRender::endRender() {
    // Undoes the zoom changes made by prepareNib. It needs a preceding startRender, since
    // shapeImgR otherwise holds an older value or 0.
    if (bShapeImg && shapeObj) shapeObj->changeZoom(shapeImgR);
}

// ---- dab set-up ----

bool CPenRender::setupDab(const SStrokeData& point, float halfW, float halfH, uint32_t colour,
                          const sSize& size) {
    // Written as a negated comparison so that a NaN opacity is rejected along with zero and
    // negative ones.
    if (!(point.p > 0.0f)) return false;
    // Keeps the box from collapsing for a tiny or zero radius; the nib is then built from this
    // enlarged extent.
    halfW = std::max(halfW, 0.1f);
    halfH = std::max(halfH, 0.1f);
    if (!(std::fabs(point.x) + halfW < kDabPosLimit) || !(std::fabs(point.y) + halfH < kDabPosLimit))
        return false;
    SRenderParam& rp = renderParam;
    // 16.16 values: 1.5 becomes 98304. The limit of 30000 checked above gives at most 1966080000,
    // which fits a signed 32-bit number even with the half extent added.
    rp.pos = {fixp(Round(point.x * 65536.0f)), fixp(Round(point.y * 65536.0f))};
    // An opacity above 1 would wrap the 8-bit alpha of the puts.
    rp.pres = fixp(std::min<int64_t>(Round(point.p * 65536.0f), FIX_ONE));
    rp.sizeR = {fixp(Round(halfW * 65536.0f)), fixp(Round(halfH * 65536.0f))};
    rp.color = colour;
    // Rounded outwards so that partly covered edge pixels are included. A centre of 10.5 with a
    // half width of 2 spans 8.5 to 12.5 and gives columns 8 to 12, with x1 = 13.
    const sRect whole{fixFloorInt(rp.pos.x - rp.sizeR.x), fixFloorInt(rp.pos.y - rp.sizeR.y),
                      fixCeilInt(rp.pos.x + rp.sizeR.x), fixCeilInt(rp.pos.y + rp.sizeR.y)};
    rp.rect = {std::max(whole.x0, 0), std::max(whole.y0, 0), std::min(whole.x1, size.x),
               std::min(whole.y1, size.y)};
    // When the box starts at -3 the clipped box starts at 0 and the offset is 3. paintRubImage
    // needs it to stay aligned with the picked-up image.
    rp.ofs = {rp.rect.x0 - whole.x0, rp.rect.y0 - whole.y0};
    return rp.rect.x0 < rp.rect.x1 && rp.rect.y0 < rp.rect.y1;
}

bool CPenRender::prepareNib(float radius) {
    if (bShapeImg && shapeObj) {
        // The radius of an image nib is its zoom, rounded to a whole step: 99.6 becomes 100. This
        // alters the attached nib object itself, not a copy.
        shapeObj->changeZoom(int32_t(Trunc(std::clamp(radius, 0.0f, 1e6f) + 0.5f)));
        return shapeMap->buildImage(shapeObj, false);
    }
    const SRenderParam& rp = renderParam;
    const bool realTime = renderAttr.shapeMode == PSMODE_RealTimeXY;
    // flatRate is stored in tenths of a percent and cut to whole percents, so 1000 counts as round
    // while 995 becomes 99 and takes the ellipse path.
    const int32_t flat = clampPenFlatRate(penParam.flatRate) / 10;
    if (flat == 100) {
        // Real-time maps also take the dab's centre, while the others depend on the extent alone.
        // Both read renderParam, so setupDab must have run for this dab.
        return realTime ? shapeMap->makeCircleMap(rp.pos.x, rp.pos.y, bShapeDirX, rp.sizeR.x)
                        : shapeMap->buildRound(rp.sizeR.x);
    }
    // Tenths of a degree are cut to whole degrees, so 455 becomes 45. The map builders receive the
    // angle with its sign reversed.
    const int32_t deg = penParam.degree / 10;
    return realTime ? shapeMap->makeEllipseMap(rp.pos.x, rp.pos.y, bShapeDirX, -deg, flat, rp.sizeR.x)
                    : shapeMap->buildEllipse(rp.sizeR.x, flat, -deg);
}

bool CPenRender::prepareDab(const SStrokeData& point, float radius, uint32_t colour, const sSize& size) {
    // An image nib is built first because setupDab needs the extents of the finished map. The
    // opacity is tested early so that an invisible dab does not rezoom the nib.
    if (bShapeImg && shapeObj) {
        if (!(point.p > 0.0f) || !prepareNib(radius)) return false;
        return setupDab(point, fixToFloat(shapeMap->szR.x), fixToFloat(shapeMap->szR.y), colour, size);
    }
    // A standard nib goes the other way round: its map is built from the centre and extent that
    // setupDab stores, and not at all when the box is empty.
    return setupDab(point, radius, radius, colour, size) && prepareNib(radius);
}

// ---- the per-dab steps ----

// The standard dab row by row: a row's nib alphas first, then the slot over
// them as one span (zeros stay untouched), which puts the same bytes as the
// slot per pixel.
template <class Put> void CPenRender::eachDabRow(Put&& put) const {
    const sRect& r = renderParam.rect;
    const int32_t n = r.x1 - r.x0;
    // Reused between dabs and only ever enlarged. The next row overwrites it, so put must not keep
    // the pointer.
    thread_local std::vector<uint8_t> rowAlpha;
    if (rowAlpha.size() < size_t(n)) rowAlpha.resize(size_t(n));
    for (int32_t j = r.y0; j < r.y1; ++j) {
        // The cast loses nothing, as setupDab limits the opacity to 65536. A nib value of 255 <<
        // 16 gives 255 at full opacity and 127 at half.
        for (int32_t i = 0; i < n; ++i) rowAlpha[size_t(i)] = uint8_t(nibAlpha(r.x0 + i, j));
        put(r.x0, j, rowAlpha.data(), n);
    }
}

void CPenRender::renderStd(TMTC& target) {
    // Fetched anew for each dab, so a put context installed between two dabs takes effect with the
    // next one.
    const fptrSetPixelEx4 put = FUseStdOnly ? setPixelEx4Thunk : strokePutSlots().SetPixelEx4;
    eachDabRow([&](int32_t x, int32_t y, const uint8_t* alpha, int32_t n) {
        setPixelEx4Span(put, target.pixelAt(x, y), x, y, renderParam.color, alpha, n);
    });
}

void CPenRender::renderStd1(TChannel& channel) {
    const fptrSetPixelEx1 put = FUseStdOnly ? setPixelEx1Thunk : strokePutSlots().SetPixelEx1;
    eachDabRow([&](int32_t x, int32_t y, const uint8_t* alpha, int32_t n) {
        setPixelEx1Span(put, channel.seek(x, y), x, y, renderParam.color, alpha, n);
    });
}

bool CPenRender::render(TMTC& target, const SStrokeData& point, uint32_t colour, float radius) {
    if (!target.isEnable()) return false;
    // renderParam may already be overwritten when this fails, so after a false result it does not
    // describe a drawn dab.
    if (!prepareDab(point, radius, colour, {target.m_dwWidth, target.m_dwHeight})) return false;
    switch (renderAttr.renderMode) {
    case PRMODE_Std:
        renderStd(target);
        return true;
    case PRMODE_WC:
        return renderWC(target);
    case PRMODE_Blur:
        return renderBlur(target);
    case PRMODE_Erase:
        return renderErase(target);
    case PRMODE_RubSingle:
        return renderRub(target, point, radius, false);
    case PRMODE_RubDouble:
        return renderRub(target, point, radius, true);
    case PRMODE_GammaL:
        return renderGamma(target);
    default:
        return false;
    }
}

// Goes straight to the standard row loop: the render mode plays no part in channel dabs.
bool CPenRender::drawOne(TChannel& channel, const SStrokeData& point, uint32_t value, float radius) {
    if (!prepareDab(point, radius, value, {channel.m_dwWidth, channel.m_dwHeight})) return false;
    renderStd1(channel);
    return true;
}

bool CPenRender::renderPen1(TChannel& channel, const SStrokeData& point, uint32_t value, float radius) {
    if (!channel.isEnable()) return false;
    const uint8_t shapeMode = renderAttr.shapeMode;
    const bool dirX = bShapeDirX;
    // Forces a map built for the exact centre. The shape mode and scan direction are the
    // renderer's own settings, so both are restored after drawing.
    renderAttr.shapeMode = PSMODE_RealTimeXY;
    bool drawn;
    // Small dabs scanned one way only come out lopsided: draw them by rows
    // and again by columns.
    if (radius >= 0.5f && radius < 3.0f) {
        // Both passes put their pixels into the channel, and the result of the second is returned.
        // A radius of 2.9 takes two passes, 3.0 takes one.
        bShapeDirX = true;
        drawOne(channel, point, value, radius);
        bShapeDirX = false;
        drawn = drawOne(channel, point, value, radius);
    } else {
        drawn = drawOne(channel, point, value, radius);
    }
    renderAttr.shapeMode = shapeMode;
    bShapeDirX = dirX;
    return drawn;
}

// ---- erase and lightness ----

bool CPenRender::renderErase(TMTC& target) {
    const bool protect = Fstroke && Fstroke->m_bProtectMask;
    // With a protected mask the installed kernel stays, so the erase colour is painted by the
    // stroke's own rule instead of through the erase kernel.
    CKernelSwap swap(eraseAlphaPut, !protect);
    // Replaces the colour passed to render; the erase colour comes from startRender.
    renderParam.color = FEraseColor;
    renderStd(target);
    return true;
}

bool CPenRender::renderGamma(TMTC& target) {
    // Relies on the curve that startRender built for this mode.
    CKernelSwap swap(lightnessCurvePut);
    renderStd(target);
    return true;
}

// ---- water colour ----

void CPenRender::startWC(TMTC& target, float x, float y) {
    SWaterColorWork& wc = Fstroke->m_wcWork;
    const int32_t x0 = int32_t(Trunc(std::clamp(x, -kDabPosLimit, kDabPosLimit)));
    const int32_t y0 = int32_t(Trunc(std::clamp(y, -kDabPosLimit, kDabPosLimit)));
    int32_t r = 0, g = 0, b = 0;
    // Sums an 11 by 11 block around the starting point, hence the division by 121 below.
    for (int32_t j = -5; j <= 5; ++j)
        for (int32_t i = -5; i <= 5; ++i) target.PixelGetAdd(x0 + i, y0 + j, r, g, b);
    wc.firstCol.B = uint8_t(b / 121);
    wc.firstCol.G = uint8_t(g / 121);
    wc.firstCol.R = uint8_t(r / 121);
    // Kept as floats because renderWC moves these channels by fractions of a level from dab to
    // dab.
    wc.penCol.r = float(wc.firstCol.R);
    wc.penCol.g = float(wc.firstCol.G);
    wc.penCol.b = float(wc.firstCol.B);
    wc.blendCol[0] = wc.firstCol;
    // Effect 1 is the percentage of the picked-up colour to keep. At 40, keep is 102 and the pen
    // colour goes on with alpha 153; from 100 upwards the pen colour adds nothing.
    const int32_t keep = int32_t(std::min<int64_t>(Trunc(double(effect1()) * 255.0 / 100.0), 255));
    pixelPutAlpha(&wc.blendCol[0], penColor.fgCol.all, uint32_t(255 - keep));
}

bool CPenRender::renderWC(TMTC& target) {
    if (!Fstroke) return false;
    SWaterColorWork& wc = Fstroke->m_wcWork;
    SRenderParam& rp = renderParam;
    // How far the stroke has run into its colour: fully the pen colour after
    // effect 3 diameters.
    const float L = float(effect3()) * (float(penParam.radius) / 100.0f) * 2.0f;
    // With a radius of 10 pixels and effect 3 at 2, L is 40; after a progress of 10, f is 16384
    // and the alpha below is 63. A zero L means the full pen colour from the first dab and avoids
    // a division by zero.
    const int64_t f =
        L == 0.0f ? FIX_ONE : std::clamp<int64_t>(Round(Fstroke->m_penProgress / L * 65536.0f), 0, FIX_ONE);
    // Each dab starts again from the colour mixed at the stroke's start, so the blend follows the
    // progress and does not build up over dabs.
    wc.blendCol[1] = wc.blendCol[0];
    pixelPutAlpha(&wc.blendCol[1], rp.color, uint32_t((f * 255) >> 16));

    const int32_t cx = rp.pos.x >> 16, cy = rp.pos.y >> 16;
    const fixp w = rp.sizeR.x, h = rp.sizeR.y;
    // Collects four samples, at the top, bottom, left and right ends of the dab, to learn which
    // colour the pen is running over.
    int32_t sum[3] = {0, 0, 0}; // R, G, B
    target.PixelGetAdd(cx, (rp.pos.y - h + 1) >> 16, sum[0], sum[1], sum[2]);
    target.PixelGetAdd(cx, (rp.pos.y + h + 1) >> 16, sum[0], sum[1], sum[2]);
    target.PixelGetAdd((rp.pos.x - w + 1) >> 16, cy, sum[0], sum[1], sum[2]);
    target.PixelGetAdd((rp.pos.x + w + 1) >> 16, cy, sum[0], sum[1], sum[2]);

    // The most a channel may move per dab, in tenths of a level: effect 2 at 25 allows 2.5 levels.
    const int64_t step = Round(float(effect2()) / 10.0f * 65536.0f);
    float* pc[3] = {&wc.penCol.r, &wc.penCol.g, &wc.penCol.b};
    uint32_t byte[3];
    for (int32_t c = 0; c < 3; ++c) {
        int64_t p = Round(*pc[c] * 65536.0f);
        const int64_t t = int64_t(sum[c] / 4) * 65536;
        // Snaps to the target when it is closer than one step, which prevents swinging around it.
        // From 100 towards 110 with a step of 2.5 the channel becomes 102.5; the byte is 102, but
        // the next dab goes on from 102.5.
        if (std::llabs(t - p) < step)
            p = t;
        else
            p += t > p ? step : -step;
        *pc[c] = float(p) / 65536.0f;
        byte[c] = uint32_t(p >> 16);
    }
    // The arrays run R, G, B while bgra takes blue first, hence the reversed indices. Effect 2
    // also sets the strength of this mix: 50 gives alpha 127.
    pixelPutAlpha(&wc.blendCol[1], bgra(byte[2], byte[1], byte[0], 0),
                  uint32_t(std::min<int64_t>(Trunc(double(effect2()) * 2.55), 255)));

    const fixp opacity = Fstroke->m_penIfTrans ? rp.pres : fixp(Round(Fstroke->getOpaque() * 65536.0f));
    // Scales the opacity to about 0.35, so a full dab reaches a nib alpha of at most 89. It must
    // be set before renderStd, because nibAlpha reads it for each pixel.
    rp.pres = fixMul(opacity, 22937);
    rp.color = wc.blendCol[1].all;
    renderStd(target);
    return true;
}

// ---- blur ----

bool CPenRender::renderBlur(TMTC& target) {
    if (!refImage) return false;
    // A half window of 0 is raised to 1, giving a 3 by 3 average. At the upper limit n is 1001,
    // and the area and column sums still fit 32 bits.
    const int32_t k = std::clamp(blurLen, 1, PEN4_BLUR_LEN_MAX);
    const int32_t n = 2 * k + 1;
    try {
        if (sumAry.size() < size_t(n) * 4) sumAry.resize(size_t(n) * 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const bool protect = Fstroke && Fstroke->m_bProtectMask;
    CKernelSwap swap(putPixelMixAlpha, !protect);
    const fptrSetPixelEx4 put = strokePutSlots().SetPixelEx4;
    const int32_t area = n * n;
    const CBlockVMTC& src = *refImage;
    // The sums of column x over rows y - k .. y + k into slot s.
    auto columnSum = [&](int32_t* s, int32_t x, int32_t y) {
        s[0] = s[1] = s[2] = s[3] = 0;
        for (int32_t r = y - k; r <= y + k; ++r) {
            sBGRA p;
            p.all = src.PixelGet(x, r);
            if (protect) {
                s[0] += p.B;
                s[1] += p.G;
                s[2] += p.R;
            } else {
                // Colours are weighted by their alpha so that transparent pixels do not bleed
                // their hidden colour into the average. With a protected mask they are averaged
                // unweighted instead.
                s[0] += int32_t(div255(uint32_t(p.B) * p.A));
                s[1] += int32_t(div255(uint32_t(p.G) * p.A));
                s[2] += int32_t(div255(uint32_t(p.R) * p.A));
                s[3] += p.A;
            }
        }
    };
    const sRect& rc = renderParam.rect;
    for (int32_t y = rc.y0; y < rc.y1; ++y) {
        int32_t x = rc.x0;
        while (x < rc.x1 && nibAlpha(x, y) == 0) ++x;
        if (x >= rc.x1) continue;
        int64_t total[4] = {0, 0, 0, 0};
        // Fills the whole window once for the row's first visible pixel. Each later pixel reads
        // only one new column, so the cost per pixel grows with n and not with n squared.
        for (int32_t c = 0; c < n; ++c) {
            int32_t* s = &sumAry[size_t(c) * 4];
            columnSum(s, x - k + c, y);
            for (int32_t q = 0; q < 4; ++q) total[q] += s[q];
        }
        int32_t oldest = 0; // the slot of the window's leftmost column
        sBGRA* row = target.pixelAt(0, y);
        for (;; ++x) {
            const uint32_t a = nibAlpha(x, y);
            if (protect) {
                const uint32_t alpha = src.PixelGet(x + k, y + k) >> 24;
                put(row + x, x, y,
                    bgra(uint32_t(total[0] / area), uint32_t(total[1] / area), uint32_t(total[2] / area),
                         alpha),
                    a);
            } else if (total[3] > 0) {
                // Dividing by the alpha sum undoes the weighting. Three opaque pixels of blue 200
                // in a window of nine give 600 * 255 / 765 = 200 with alpha 765 / 9 = 85. A fully
                // transparent window is skipped, which also avoids dividing by zero.
                put(row + x, x, y,
                    bgra(uint32_t(total[0] * 255 / total[3]), uint32_t(total[1] * 255 / total[3]),
                         uint32_t(total[2] * 255 / total[3]), uint32_t(total[3] / area)),
                    a);
            }
            if (x + 1 >= rc.x1) break;
            int32_t* s = &sumAry[size_t(oldest) * 4];
            // The leaving column must be subtracted before columnSum overwrites its slot.
            for (int32_t q = 0; q < 4; ++q) total[q] -= s[q];
            columnSum(s, x + k + 1, y);
            for (int32_t q = 0; q < 4; ++q) total[q] += s[q];
            // The slots form a ring. With n = 3, slot 0 takes the new right-hand column and slot 1
            // becomes the leftmost.
            oldest = (oldest + 1) % n;
        }
    }
    return true;
}

// ---- rub pens ----

void CPenRender::paintRubImage(TMTC& target, const CPenTC& tc) {
    sPos o;
    if (!tc.getOffset(o, renderParam.sizeR)) return;
    const sRect& r = renderParam.rect;
    // Skips the part of the image that lies under the clipped edge; without it a dab at the left
    // or top border would show shifted content.
    o.x += renderParam.ofs.x;
    o.y += renderParam.ofs.y;
    const int32_t w = r.x1 - r.x0, h = r.y1 - r.y0;
    // The dab is left out entirely when its box does not fit inside the image, so the row pointers
    // below stay within it.
    if (!tc.isEnable() || o.x < 0 || o.y < 0 || o.x + w > tc.m_dwWidth || o.y + h > tc.m_dwHeight) return;
    const fptrSetPixelEx4 put = strokePutSlots().SetPixelEx4;
    for (int32_t j = 0; j < h; ++j) {
        sBGRA* row = target.pixelAt(r.x0, r.y0 + j);
        const sBGRA* from = tc.pixelAt(o.x, o.y + j);
        for (int32_t i = 0; i < w; ++i) {
            // A picked-up pixel with alpha 0 holds no colour to smear, so the dab's own colour is
            // used there.
            const uint32_t c = from[i].A == 0 ? renderParam.color : from[i].all;
            put(row + i, r.x0 + i, r.y0 + j, c, nibAlpha(r.x0 + i, r.y0 + j));
        }
    }
}

bool CPenRender::renderRub(TMTC& target, const SStrokeData& point, float radius, bool twoImages) {
    if (!Fstroke) return false;
    const bool protect = Fstroke->m_bProtectMask;
    if (twoImages) {
        // The double pen advances before painting, so the image fetched next belongs to this
        // point. The call comes before the swap and runs with the installed kernel.
        Fstroke->nextDoubleRubPen(target, radius, point.x, point.y);
        const CPenTC* last = Fstroke->getLastPenTC();
        if (!last) return false;
        CKernelSwap swap(putPixelMixAlpha, !protect);
        paintRubImage(target, *last);
        return true;
    }
    {
        // The inner scope ends the swap before nextSingleRubPen runs, so that call sees the
        // installed kernel again.
        CKernelSwap swap(putPixelMixAlpha, !protect);
        if (const CPenTC* tc = Fstroke->getPenTC(0)) paintRubImage(target, *tc);
    }
    // The single pen advances after painting: this dab uses the image held from before, and the
    // call then works on a target that already contains the dab.
    Fstroke->nextSingleRubPen(target, radius, point.x, point.y);
    return true;
}
