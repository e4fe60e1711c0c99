// CPenRender5: parameters, the stroke's start and end, and the dab kinds
// (flow alpha, standard, water colour, erase). The geometry and the
// rasterisers are in pen5_raster.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/mask2.h"
#include "image/Numeric.h"
#include "image/pixelOps.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen5.h"

// Turns pen settings and single pen points into dabs on a one-channel or four-channel target. A
// dab call first picks its pixel functions, then prepares either a bitmap nib or a sheared
// ellipse, which leaves position, extents, colour and pressure in FRenderParam. The four-channel
// path then branches on render mode; erase and water colour alter FRenderParam and finish through
// the standard dab. Water colour keeps its running colours in the stroke, so startRender has to
// seed them before the first dab, and endRender puts back the nib zoom that the dabs changed.
const ADistanceTable& penDistanceTable() {
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid.
    static const ADistanceTable* table = [] {
        auto* t = new ADistanceTable;
        for (int32_t i = 0; i < DISTANCE_TABLE_SIZE; ++i)
            for (int32_t j = 0; j < DISTANCE_TABLE_SIZE; ++j)
                (*t)[size_t(i)][size_t(j)] = std::sqrt(float(i * i + j * j)) / 512.0f;
        return t;
    }();
    return *table;
}

// FBitmapShape is given the raw pointer held by FMapObj, so the map object has to be constructed
// first.
CPenRender5::CPenRender5(TStroke* stroke, bool useStdOnly)
    : FStroke(stroke), FMapObj(std::make_unique<CGradeMapObj5>(kMapEntries)),
      FBitmapShape(std::make_unique<CPenBitmapShape5>(FMapObj.get())), FUseStdOnly(useStdOnly) {
    // Every byte is cleared because changeMode compares the whole record with memcmp.
    std::memset(&FRenderAttr, 0, sizeof(FRenderAttr));
    FRenderAttr.renderVersion = prVersion5;
    initPenParam(FPenParam, 10.0f);
    initPenAttr(FPenAttr);
}

CPenRender5::~CPenRender5() = default;

// Hands back the previous stroke, so a caller can restore it later. The pointer is only stored,
// and null is accepted: water colour dabs then draw nothing.
TStroke* CPenRender5::setStroke(TStroke* stroke) {
    TStroke* prev = FStroke;
    FStroke = stroke;
    return prev;
}

// A nib without an image selects the round pen but can still supply its parameters; a null nib
// does only the former. The nib is held by raw pointer and must outlive its use here.
void CPenRender5::setPenShapeObj(CPenShapeObj* nib, bool withGrade, bool withParam, bool withAttr) {
    if (nib != nullptr && nib->hasImage()) {
        FShapeObj = nib;
        FUseBitmap = true;
        FBitmapShape->buildImage(nib);
    } else {
        FShapeObj = nullptr;
        FUseBitmap = false;
        FBitmapZoom = 0;
    }
    if (nib == nullptr) return;
    if (withParam) changePenParam(nib->penParam);
    if (withAttr) changePenAttr(nib->penAttr);
    if (withGrade) changeGradeParam(nib->gradMap);
}

bool CPenRender5::changePenParam(const SPenParam& p) {
    SPenParam q = p;
    // Clamping comes before the comparison, so an out-of-range rate that clamps to the current
    // value counts as no change.
    q.flatRate = clampPenFlatRate(q.flatRate);
    if (q == FPenParam) return false;
    FPenParam = q;
    return true;
}

bool CPenRender5::changePenAttr(const SPenAttr& a) {
    if (a == FPenAttr) return false;
    FPenAttr = a;
    return true;
}

bool CPenRender5::changeGradeParam(const SGradeMapParam& g) {
    return FMapObj->setParam(g);
}

// 255 keeps the current render or shape mode and a negative subRenderMode keeps the current sub
// mode, but renderType has no such value and is overwritten on each call.
bool CPenRender5::changeMode(uint8_t renderMode, uint8_t shapeMode, uint8_t renderType,
                             int32_t subRenderMode) {
    const SPenRenderAttr before = FRenderAttr;
    if (renderMode != 255) FRenderAttr.renderMode = renderMode;
    if (subRenderMode >= 0) FRenderAttr.subRenderMode = uint8_t(subRenderMode);
    FRenderAttr.renderType = renderType;
    if (shapeMode != 255) FRenderAttr.shapeMode = shapeMode;
    return std::memcmp(&before, &FRenderAttr, sizeof(before)) != 0;
}

bool CPenRender5::changeRenderMode(const SPenRenderAttr& a) {
    return changeMode(a.renderMode, a.shapeMode, a.renderType, a.subRenderMode);
}

// Bits 0, 1 and 2 of mask select param1, param2 and param3; a mask of 5 copies the first and
// third. Unselected words stay as they are.
bool CPenRender5::changeRenderParam(const SPenRenderAttr& a, uint32_t mask) {
    // The record is packed: its words are copied by value.
    const int32_t before[3] = {FRenderAttr.param1.all, FRenderAttr.param2.all, FRenderAttr.param3.all};
    if (mask & 1u) FRenderAttr.param1.all = a.param1.all;
    if (mask & 2u) FRenderAttr.param2.all = a.param2.all;
    if (mask & 4u) FRenderAttr.param3.all = a.param3.all;
    return before[0] != FRenderAttr.param1.all || before[1] != FRenderAttr.param2.all ||
           before[2] != FRenderAttr.param3.all;
}

bool CPenRender5::changeRenderAttr(const SPenRenderAttr& a, uint32_t mask) {
    // Both calls are made before the results are combined; joining them directly with || would
    // skip the parameters whenever the mode had changed.
    const bool m = changeRenderMode(a);
    const bool p = changeRenderParam(a, mask);
    return m || p;
}

// Without a stroke the old colours stay. initRender reads fgCol, so for water colour this has to
// run before startRender.
bool CPenRender5::updatePenColor() {
    if (FStroke == nullptr) return false;
    FPenColor.fgCol.all = FStroke->m_drawColor;
    FPenColor.bgCol.all = FStroke->m_bgCol;
    return true;
}

// ---- stroke start and end ----

void CPenRender5::startRender(const TMTC& target, const CMaskData* mask, float x, float y, float pressure,
                              int32_t maskX, int32_t maskY, uint32_t eraseColor) {
    // Dabs rezoom the shared nib, so its zoom is saved here for endRender and getRadius.
    FBitmapZoom = FUseBitmap && FShapeObj != nullptr ? FShapeObj->zoomRate : 0;
    FEraseColor = eraseColor;
    // The mask and its offset must be set before initRender, whose canvas samples go through them.
    FMaskData = mask;
    FMaskOffset = {maskX, maskY};
    initRender(target, x, y, pressure);
}

void CPenRender5::endRender() {
    if (FUseBitmap && FShapeObj != nullptr) FShapeObj->changeZoom(FBitmapZoom);
}

// ---- queries ----

float CPenRender5::getRadius() const {
    // For a bitmap nib the radius is a zoom rate, the one saved at startRender. The round radius
    // is stored in hundredths, so 1000 gives 10.0.
    if (FUseBitmap) return float(FBitmapZoom);
    return float(FPenParam.radius) / 100.0f;
}

float CPenRender5::getMinRadius() const {
    if (FUseBitmap && FShapeObj != nullptr) {
        const int32_t zoomMin = FShapeObj->zoomRng.min;
        // Interpolates between the nib's lowest zoom and its present one, in whole percent. With a
        // minimum of 10, a zoom of 110 and radiusMin 500, the result is 10 + 50 * 100 / 100 = 60.
        return float(zoomMin + (FPenParam.radiusMin / 10) * (FShapeObj->zoomRate - zoomMin) / 100);
    }
    return float(FPenParam.radius) / 100.0f * float(FPenParam.radiusMin) / 1000.0f;
}

// A bitmap nib ignores the radius argument: image radius 40 at zoom 50 with spacing 0.25 gives 5.
float CPenRender5::calcPenSpace(float radius, float spacing) const {
    if (FUseBitmap && FShapeObj != nullptr)
        return float(FShapeObj->imageRadius) * float(FShapeObj->zoomRate) * spacing / 100.0f;
    return radius * spacing;
}

void CPenRender5::getRenderingSize(sSize& half) const {
    if (FUseBitmap) {
        // Fixed-point extents are rounded up, so a partly covered pixel still counts.
        half = {(FBitmapShape->FRotateRect.x + FIX_ONE - 1) >> FIX_SHIFT,
                (FBitmapShape->FRotateRect.y + FIX_ONE - 1) >> FIX_SHIFT};
        return;
    }
    half = {int32_t(std::ceil(FRenderParam.size.x)), int32_t(std::ceil(FRenderParam.size.y))};
}

// ---- dabs ----

void CPenRender5::choosePixelFunctions() {
    // The slots are read again for each dab, so a replaced slot function takes effect from the
    // next one.
    const SStrokePutSlots& slots = strokePutSlots();
    FSetPixel1Function = FUseStdOnly ? setPixelEx1Thunk : slots.SetPixelEx1;
    FSetPixel4Function = FUseStdOnly ? setPixelEx4Thunk : slots.SetPixelEx4;
}

bool CPenRender5::prepareBitmapDab(const CDibCore& target, const SPenPoint5& pt, uint32_t color,
                                   float radius) {
    // The self-comparison rejects NaN. Infinities pass and are caught by the clamp, which keeps
    // the integer conversion defined.
    if (FShapeObj == nullptr || !(radius == radius)) return false;
    const double z = std::clamp(double(radius) + 0.5, -2.0e9, 2.0e9);
    FShapeObj->changeZoom(int32_t(z));
    // The shape has to be made after the zoom change, since the extents below come from its
    // FRotateRect.
    if (!FBitmapShape->makeShape()) return false;
    return setupRenderParam(target, pt, color, float(FBitmapShape->FRotateRect.x) * FIX_INV_F,
                            float(FBitmapShape->FRotateRect.y) * FIX_INV_F);
}

bool CPenRender5::prepareRoundDab(const CDibCore& target, const SPenPoint5& pt, uint32_t color, float radius,
                                  SEllipseFrame5& frame) {
    if (!std::isfinite(radius)) return false;
    frame = ellipseFrame(radius);
    // Shear widens the box along one axis only. With s = (4, 2) and shear 0.5, a column frame
    // spans 4 by 0.5 * 4 + 2 = 4, a row frame 0.5 * 2 + 4 = 5 by 2.
    const float sh = std::fabs(frame.shear);
    const float hx = frame.columns ? frame.s.x : sh * frame.s.y + frame.s.x;
    const float hy = frame.columns ? sh * frame.s.x + frame.s.y : frame.s.y;
    return setupRenderParam(target, pt, color, hx, hy);
}

// Render mode plays no part here. The small-dab rasteriser takes over below radius 2, against 1
// for four channels.
void CPenRender5::render1chPen(TChannel& target, const SPenPoint5& pt, uint32_t value, float radius) {
    choosePixelFunctions();
    if (FUseBitmap) {
        if (prepareBitmapDab(target, pt, value, radius)) renderBitmap1ch(target, pt);
        return;
    }
    SEllipseFrame5 f;
    if (!prepareRoundDab(target, pt, value, radius, f)) return;
    if (radius < 2.0f)
        renderSmallRound1ch(target, pt, f.shear, f.s);
    else if (f.columns)
        renderRoundColumns1ch(target, pt, f.shear, f.s);
    else
        renderRoundRows1ch(target, pt, f.shear, f.s);
}

void CPenRender5::render4chPen(TMTC& target, const SPenPoint5& pt, uint32_t color, float radius) {
    choosePixelFunctions();
    // Stays unfilled for a bitmap nib; renderStd4ch tests FUseBitmap before it reads the frame.
    SEllipseFrame5 f;
    if (FUseBitmap) {
        if (!prepareBitmapDab(target, pt, color, radius)) return;
    } else if (!prepareRoundDab(target, pt, color, radius, f)) {
        return;
    }
    switch (FRenderAttr.renderMode) {
    case PRMODE_Std:
        renderStd4ch(target, radius, f);
        break;
    case PRMODE_WC:
        renderWC4ch(target, radius, f);
        break;
    case PRMODE_Erase:
        renderErase4ch(target, radius, f);
        break;
    default: // the other modes belong to the level-4 renderer
        break;
    }
}

void CPenRender5::renderStd4ch(TMTC& target, float radius, const SEllipseFrame5& f) {
    // The point is rebuilt from FRenderParam, not passed in, so that the pressure renderWC4ch
    // writes there reaches the rasterisers.
    const SPenPoint5 pt{FRenderParam.pos.x, FRenderParam.pos.y, FRenderParam.pres};
    if (FUseBitmap)
        renderBitmap4ch(target, pt);
    else if (radius < 1.0f)
        renderSmallRound4ch(target, pt, f.shear, f.s);
    else if (f.columns)
        renderRoundColumns4ch(target, pt, f.shear, f.s);
    else
        renderRoundRows4ch(target, pt, f.shear, f.s);
}

void CPenRender5::renderErase4ch(TMTC& target, float radius, const SEllipseFrame5& f) {
    // Must be declared before the slot is changed and live until the dab is drawn, because the
    // slots are shared beyond this object.
    CStrokePutSlotsGuard keep;
    // With m_bProtectMask set, the current put function stays and only the colour changes.
    if (FStroke == nullptr || !FStroke->m_bProtectMask) strokePutSlots().innerPut32 = eraseAlphaPut;
    FRenderParam.color = FEraseColor;
    renderStd4ch(target, radius, f);
}

// ---- water colour ----

void CPenRender5::sampleCanvas(const TMTC& target, int32_t x, int32_t y, sBGRA backdrop,
                               int32_t sum[3]) const {
    // Points off the canvas repeat the nearest edge pixel. The target must not be empty, or the
    // clamp bounds would cross.
    x = std::clamp(x, 0, target.m_dwWidth - 1);
    y = std::clamp(y, 0, target.m_dwHeight - 1);
    const sBGRA px = *target.pixelAt(x, y);
    uint32_t a = px.A;
    if (maskHasImage(FMaskData)) a = FMaskData->effectMask(x + FMaskOffset.x, y + FMaskOffset.y, a);
    // Lays the pixel over the backdrop by its masked alpha and adds to sum. Backdrop 200, pixel
    // 100 and alpha 51 give (200 * 204 + 100 * 51) / 255 = 180.
    sum[0] += int32_t(div255(backdrop.R * (255u - a) + px.R * a));
    sum[1] += int32_t(div255(backdrop.G * (255u - a) + px.G * a));
    sum[2] += int32_t(div255(backdrop.B * (255u - a) + px.B * a));
}

void CPenRender5::initRender(const TMTC& target, float x, float y, float /*pressure*/) {
    if (FRenderAttr.renderMode != PRMODE_WC || FStroke == nullptr || !target.isEnable()) return;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    const int32_t x0 = int32_t(std::clamp(double(Trunc(x)), -1.0e9, 1.0e9));
    const int32_t y0 = int32_t(std::clamp(double(Trunc(y)), -1.0e9, 1.0e9));
    int32_t sum[3] = {0, 0, 0};
    // 11 by 11 samples, hence the division by 121 below; the average cannot exceed 255.
    for (int32_t j = -5; j <= 5; ++j)
        for (int32_t i = -5; i <= 5; ++i) sampleCanvas(target, x0 + i, y0 + j, FPenColor.fgCol, sum);
    SWaterColorWork& wc = FStroke->m_wcWork;
    wc.firstCol.R = uint8_t(sum[0] / 121);
    wc.firstCol.G = uint8_t(sum[1] / 121);
    wc.firstCol.B = uint8_t(sum[2] / 121);
    wc.penCol.r = float(wc.firstCol.R);
    wc.penCol.g = float(wc.firstCol.G);
    wc.penCol.b = float(wc.firstCol.B);
    wc.blendCol[0] = wc.firstCol;
    // A higher effect1 mixes in less pen colour: 40 gives 255 - 102 = 153, and 100 gives 0.
    const int32_t effect1 = FRenderAttr.param1.w0;
    pixelPutAlpha(&wc.blendCol[0], FPenColor.fgCol.all,
                  uint32_t(255 - Trunc(double(effect1) * 255.0 / 100.0)));
}

void CPenRender5::renderWC4ch(TMTC& target, float radius, const SEllipseFrame5& f) {
    if (FStroke == nullptr) return;
    SWaterColorWork& wc = FStroke->m_wcWork;
    const int32_t effect2 = FRenderAttr.param1.w1;
    const int32_t effect3 = FRenderAttr.param2.w0;
    // How far the stroke has come, against the length over which the pen
    // colour takes over from the picked-up one.
    const double len = double(effect3) * (double(FPenParam.radius) / 100.0) * 2.0;
    // A 16.16 fraction, full when the length is zero. With effect3 5 and radius 1000 the length is
    // 100; progress 25 gives 16384, which becomes a blend amount of 63.
    int64_t fr = 65536;
    if (len != 0.0)
        fr = std::min<int64_t>(
            65536, Round(std::clamp(double(FStroke->m_penProgress) / len * 65536.0, -1.0e15, 1.0e15)));
    // Restarts from the colour fixed at stroke start, so this mix does not pile up from dab to
    // dab; only penCol carries over.
    wc.blendCol[1] = wc.blendCol[0];
    pixelPutAlpha(&wc.blendCol[1], FRenderParam.color, uint32_t((fr * 255) >> 16) & 255u);

    const float x = FRenderParam.pos.x, y = FRenderParam.pos.y;
    const float w = FRenderParam.size.x, h = FRenderParam.size.y;
    auto at = [](float v) { return int32_t(std::clamp(double(Round(v)), -1.0e9, 1.0e9)); };
    // Four samples near the top, bottom, left and right of the dab, with the colour just mixed as
    // backdrop.
    int32_t sum[3] = {0, 0, 0};
    sampleCanvas(target, at(x), at(y - h + 1.0f), wc.blendCol[1], sum);
    sampleCanvas(target, at(x), at(y + h + 1.0f), wc.blendCol[1], sum);
    sampleCanvas(target, at(x - w + 1.0f), at(y), wc.blendCol[1], sum);
    sampleCanvas(target, at(x + w + 1.0f), at(y), wc.blendCol[1], sum);

    // The running colour follows the canvas by at most step a dab.
    const int64_t step = Round(double(effect2) / 10.0 * 65536.0);
    float* pen[3] = {&wc.penCol.r, &wc.penCol.g, &wc.penCol.b};
    uint8_t bytes[3];
    for (int32_t c = 0; c < 3; ++c) {
        int64_t p = Round(double(*pen[c]) * 65536.0);
        const int64_t tgt = int64_t(sum[c] / 4) * 65536;
        // Snaps to the target when it is nearer than one step, which prevents overshoot. With
        // effect2 30 the step is 3 levels: 100 moves to 103 for a target of 110, while 108 lands
        // on 110.
        if (std::llabs(tgt - p) < step)
            p = tgt;
        else
            p += tgt > p ? step : -step;
        *pen[c] = float(double(p) / 65536.0);
        bytes[c] = uint8_t(std::clamp<int64_t>(p >> 16, 0, 255));
    }
    sBGRA mixed{};
    mixed.R = bytes[0];
    mixed.G = bytes[1];
    mixed.B = bytes[2];
    // effect2 also sets how strongly the running colour shows: 30 gives 76 of 255.
    pixelPutAlpha(&wc.blendCol[1], mixed.all, uint32_t(Trunc(double(effect2) * 2.55)) & 255u);

    const float o = FStroke->m_penIfTrans ? FRenderParam.pres : FStroke->getOpaque();
    const int64_t o16 = Round(double(o) * 65536.0);
    // Scales the opacity by 22937 / 65536, about 0.35, and overwrites the dab's pressure, so it
    // must come before renderStd4ch.
    FRenderParam.pres = float(double((o16 * 22937) >> 16) / 65536.0);
    FRenderParam.color = wc.blendCol[1].all;
    renderStd4ch(target, radius, f);
}
