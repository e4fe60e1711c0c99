/*
 * Paints a sample brush stroke into an off-screen picture and copies that picture to the widget on
 * each paint event. Changes of parameters, mode, frame colour or size lead to BuildPicture, which
 * draws the background, sends the points of brushStrokePreviewPath through one of three engines
 * chosen by mode, and finishes eraser pictures with a checkerboard. Pencil strokes gather in
 * FAlphaImage first and are coloured by PaintCoverage; the other modes paint straight into
 * FPreviewImage. The legacy engine is walked here step by step, while levels 4 and 5 leave that to
 * their stroke managers. FStrokeManager3 is shared by all three engines.
 */
#include "controls/BrushStrokePreview.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "image/Numeric.h"
#include "image/drawPrims.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/roundDab.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
// What the engines take as the neutral colour of the layer they paint on.
constexpr uint32_t kStartColour = 0x00FFFFFFu;

// This test and isLegacy rely on the order of TPaintMode: legacy modes lie before pmPencil4 and
// level 5 starts at pmPencil5. A mode between the two goes to DrawStroke4, so a new enum value has
// to be inserted in the right range.
bool isLevel5(TPaintMode m) {
    return m >= pmPencil5;
}
bool isLegacy(TPaintMode m) {
    return m < pmPencil4;
}
bool isEraser(TPaintMode m) {
    return m == pmEraser3 || m == pmEraser4 || m == pmEraser5;
}
// SetPaintParam replaces these same modes by an air brush before it builds, so the true branch is
// met only after SetBrushType. Keep the two lists in step.
bool showsCheckBoard(TPaintMode m) {
    switch (m) {
    case pmBlur1:
    case pmBlur3:
    case pmFingerTip3:
    case pmBurn3:
    case pmDodge3:
    case pmBlur4:
    case pmFingerTip4:
    case pmSpread4:
    case pmBurn4:
    case pmDodge4:
        return true;
    default:
        return false;
    }
}

// The legacy segment walk of each mode: how thin the pen gets without
// pressure, below which width every step gets a dab, and below which width
// the steps are halved.
struct SLegacyWalk {
    // Share of the pen width left at zero pressure. Zero or less means that the pen's own minimum
    // percentage, m_penMin, is used instead.
    float widthRatio;
    float singleDabBelow;
    float doubleDensityBelow;
};
// For pmPencil3 a pen narrower than 8 gets a dab at every step, and one narrower than 2 also walks
// in half steps. A limit of 0 switches the rule off, since a width is not below it.
SLegacyWalk legacyWalk(TPaintMode m) {
    switch (m) {
    case pmPencil3:
        return {-1.0f, 8.0f, 2.0f};
    case pmWaterColor3:
        return {0.333f, 0.0f, 0.0f};
    case pmEraser3:
        return {1.0f, 4.0f, 3.0f};
    case pmBlur3:
    case pmBlur1:
        return {1.0f, 0.0f, 0.0f};
    default:
        return {-1.0f, 0.0f, 0.0f};
    }
}

float rampPressure(float num, float den) {
    // A side with no room to ramp is drawn at full pressure: dividing by
    // zero here would hand NaN pressures to the engine.
    if (!(den > 0.0f)) return 1.0f;
    const float v = std::clamp(num / den, 0.0f, 1.0f);
    // The exponent below 1 lifts the middle of the ramp: halfway along, the pressure is about 0.55
    // instead of 0.5.
    return float(std::pow(double(v), 0.85));
}

} // namespace

// Integer halves and eighths place the wave. With 200 x 80, margin 20 and step 5, the middle is y
// = 40 and the amplitude 10. At x = 60, a quarter of the 160 span, the sine is 1, so y = 30, and
// the pressure ratio is 40 / 80. The end xEnd itself is not added. A step below 1 is refused
// because the loop would not advance.
std::vector<SStrokeData> brushStrokePreviewPath(int32_t clientW, int32_t clientH, int32_t margin,
                                                int32_t step) {
    std::vector<SStrokeData> pts;
    const int32_t m = margin;
    const int32_t xEnd = clientW - m;
    if (step < 1 || clientH < 1 || xEnd <= m) return pts;
    const int32_t half = clientW / 2;
    const float yMid = float(clientH / 2);
    const float amp = float(clientH / 8);
    const float span = float(xEnd - m);
    pts.push_back({float(m), yMid, 0.0f});
    float x = float(m);
    for (int32_t ix = m + step; ix < xEnd; ix += step) {
        x += float(step);
        const float t = x - float(m);
        const float y = yMid - amp * float(std::sin(2.0 * M_PI * double(t) / double(span)));
        // The right ramp is shorter by 1 so that the first pixel past the middle has the ratio 1:
        // with xEnd = 180 and half = 100, x = 101 gives 79 / 79.
        const float p = ix <= half ? rampPressure(t, float(half - m))
                                   : rampPressure(float(xEnd) - x, float(xEnd - half - 1));
        pts.push_back({x, y, p});
    }
    return pts;
}

TBrushStrokePreview::TBrushStrokePreview(QWidget* parent)
    : QWidget(parent), FStrokeManager3(std::make_unique<TStroke>(2)) {
    // The preview is only looked at, so mouse events pass through to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Both renderers receive the stroke's pointer and each manager also receives its renderer, so
    // this order is fixed. The members are declared in the same order, which makes destruction run
    // from the managers back to the stroke.
    FShapeRender4 = std::make_unique<CPenRender>(FStrokeManager3.get(), true);
    FShapeRender5 = std::make_unique<CPenRender5>(FStrokeManager3.get(), true);
    FStrokeManager4 = std::make_unique<CStrokeMngr>(FStrokeManager3.get(), FShapeRender4.get());
    FStrokeManager5 = std::make_unique<CStrokeMngr5>(FStrokeManager3.get(), FShapeRender5.get());
    FStrokeManager5->setInterpolateType(iptLinear);
    FStrokeManager5->setSmoothLevel(0);
    initStrokeParam(FStrokeParam);
    FPenRenderAttr = SPenRenderAttr{};
}

TBrushStrokePreview::~TBrushStrokePreview() = default;

void TBrushStrokePreview::SetPaintParam(const TPaintParam& param) {
    // FSetParam lets the first call through even if its parameters equal the ones FPaintParam was
    // constructed with; without it no stroke would be shown.
    if (FSetParam && FPaintParam.isSameParameters(param)) return;
    FBrushType = param.FMode;
    param.Write(FStrokeManager3.get(), false);
    param.Write(&FPenShape);
    param.Write(FStrokeParam);
    param.Write(FPenRenderAttr);
    switch (FBrushType) {
    case pmBlur1:
    case pmBlur3:
    case pmFingerTip3:
    case pmBurn3:
    case pmDodge3:
        // Comes after the writes above because it overrides what they put into FPenRenderAttr.
        // FPaintParam is read from the caller's param, not from this substitute.
        FBrushType = pmAirBrush3;
        FPenRenderAttr.renderMode = 0;
        break;
    case pmBlur4:
    case pmFingerTip4:
    case pmSpread4:
    case pmBurn4:
    case pmDodge4:
        FBrushType = pmAirBrush4;
        FPenRenderAttr.renderMode = 0;
        break;
    default:
        break;
    }
    FSetParam = true;
    BuildPicture();
    repaint();
    FPaintParam.Read(param);
}

void TBrushStrokePreview::SetColor(uint32_t colour) {
    FStrokeManager3->setFgCol(colour);
}

// Takes the mode as it is, without the air-brush substitution of SetPaintParam. The nib and stroke
// parameters from the last SetPaintParam stay in use.
void TBrushStrokePreview::SetBrushType(TPaintMode mode) {
    if (mode == FBrushType) return;
    FBrushType = mode;
    BuildPicture();
    update();
}

void TBrushStrokePreview::SetFrameColor(uint32_t colour) {
    if (colour == FFrameColor) return;
    FFrameColor = colour;
    BuildPicture();
    update();
}

void TBrushStrokePreview::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    BuildPicture();
}

// Both pictures are resized together and therefore have one size, or are both empty after a
// failure. From 200 x 50 a request for 100 x 80 gives 200 x 80. Growing refills the pictures, so
// the caller has to draw afterwards, as BuildPicture does.
bool TBrushStrokePreview::GrowImages(int32_t w, int32_t h) {
    if (w <= FPreviewImage.m_dwWidth && h <= FPreviewImage.m_dwHeight) return true;
    // The pictures only grow: a preview that is resized back and forth
    // keeps its memory.
    const int32_t nw = std::max(w, FPreviewImage.m_dwWidth), nh = std::max(h, FPreviewImage.m_dwHeight);
    if (!FPreviewImage.Resize(nw, nh) || !FAlphaImage.Resize(nw, nh)) {
        FPreviewImage.Resize(0, 0);
        FAlphaImage.Resize(0, 0);
        return false;
    }
    FPreviewImage.PixelFill(kWhite);
    FAlphaImage.PixelFill(0);
    return true;
}

void TBrushStrokePreview::paintEvent(QPaintEvent*) {
    // The picture may be larger than the control, or empty after GrowImages failed, so the smaller
    // size counts.
    const int32_t w = std::min(width(), FPreviewImage.m_dwWidth);
    const int32_t h = std::min(height(), FPreviewImage.m_dwHeight);
    if (w < 1 || h < 1) return;
    // This format shows pixels as opaque whatever their top byte holds; transparency has to be
    // turned into visible colour before this point.
    QImage img(w, h, QImage::Format_RGB32);
    for (int32_t y = 0; y < h; ++y)
        std::copy_n(reinterpret_cast<const uint32_t*>(FPreviewImage.pixelAt(0, y)), w,
                    reinterpret_cast<uint32_t*>(img.scanLine(y)));
    QPainter p(this);
    p.drawImage(0, 0, img);
}

void TBrushStrokePreview::BuildPicture() {
    const int32_t cw = width(), ch = height();
    if (cw < 1 || ch < 1 || !GrowImages(cw, ch)) return;
    // Builds that stop at an empty control or a failed allocation are not counted.
    ++FBuildCount;
    // The preview paints through its own put context so that a stroke being
    // drawn on a document keeps its slots, tone and mask.
    SPutContext ctx;
    CPutContextScope use(ctx);
    setupStrokePutFunctions(ctx, nullptr);
    setAirMap(ctx, nullptr, FStrokeManager3->m_abMap, true);

    DrawBackground(cw, ch);
    // Before the first SetPaintParam there is no brush to show, and the picture holds only the
    // background and frame.
    if (FSetParam) {
        if (isLevel5(FBrushType))
            DrawStroke5(cw, ch);
        else if (isLegacy(FBrushType))
            DrawStrokeLegacy(cw, ch);
        else
            DrawStroke4(cw, ch);
    }
    // Has to follow the stroke, because the eraser lowers the alpha of the black band and the
    // board is mixed in by that alpha.
    if (isEraser(FBrushType))
        FPreviewImage.mixInvCheckBoard({0, 0, cw, ch}, {0, 0}, {8, 8}, 0xFFE0E0E0u, 0xFFC8C8C8u);
}

void TBrushStrokePreview::DrawBackground(int32_t cw, int32_t ch) {
    const sBox box{0, 0, cw, ch};
    if (showsCheckBoard(FBrushType)) {
        // White with alpha 0 lets the checkerboard mixed in next show over the whole picture.
        FPreviewImage.maskImage(box, 0xFFFFFFFFu, 0x00FFFFFFu);
        FPreviewImage.mixInvCheckBoard({0, 0, cw, ch}, {0, 0}, {12, 12}, 0xFFEFEFEFu, 0xFF050505u);
    } else {
        FPreviewImage.maskImage(box, 0xFFFFFFFFu, isEraser(FBrushType) ? kBlack : kWhite);
    }
    // The frame colour is a system colour value: red in the low byte.
    const uint32_t c = FFrameColor;
    // Swaps red and blue and adds full alpha: 0x000080FF becomes 0xFFFF8000.
    const uint32_t frame = 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
    // These boxes are position and size, not two corners. The frame is laid down before the
    // stroke, which may therefore paint over it.
    FPreviewImage.maskImage({0, 0, cw, 1}, 0xFFFFFFFFu, frame);
    FPreviewImage.maskImage({0, ch - 1, cw, 1}, 0xFFFFFFFFu, frame);
    FPreviewImage.maskImage({0, 0, 1, ch}, 0xFFFFFFFFu, frame);
    FPreviewImage.maskImage({cw - 1, 0, 1, ch}, 0xFFFFFFFFu, frame);
}

// Changes FPenShape itself, so it has to run before the nib is handed to a renderer. An image nib
// 200 high at zoom 100 in h = 50 is reduced to zoom 25; its size of 50 is then cut to ch / 2 = 25
// for the margin. A round nib of radius 40 in h = 60 becomes 15. Small nibs are not enlarged,
// apart from the radius minimum of 0.5.
int32_t TBrushStrokePreview::FitNib(int32_t h, int32_t ch) {
    if (FPenShape.hasImage()) {
        const int32_t ih = FPenShape.shapeCH->m_dwHeight;
        // An empty nib picture would make the zoom calculation divide by zero.
        if (ih < 1) return 0;
        FPenShape.changeZoom(std::min<int32_t>(FPenShape.zoomRate, int32_t(Round(double(h) * 100.0 / ih))));
        const int64_t size = Round(double(ih) * FPenShape.zoomRate / 100.0);
        return int32_t(std::min<int64_t>(ch / 2, size));
    }
    const float r = std::max(std::min(FPenShape.getRadiusSingle(), float(h / 4)), 0.5f);
    FPenShape.setRadiusSingle(r);
    return int32_t(std::min<int64_t>(ch / 2, Round(FPenShape.getRadiusSingle())));
}

void TBrushStrokePreview::PaintCoverage() {
    bltColorThroughAlpha(FPreviewImage, FAlphaImage, {0, 0},
                         {0, 0, FAlphaImage.m_dwWidth, FAlphaImage.m_dwHeight}, FStrokeManager3->m_drawColor,
                         255, false, true);
}

// The first point only starts the stroke; each later one is added and then drawn by stroker. The
// nib is fitted first because its size also sets the margin of the path.
void TBrushStrokePreview::DrawStroke5(int32_t cw, int32_t ch) {
    const int32_t m = FitNib(ch, ch);
    CPenRender5& r = *FShapeRender5;
    r.setStroke(FStrokeManager3.get());
    r.changeRenderAttr(FPenRenderAttr, 7);
    r.setPenShapeObj(&FPenShape, true, true, true);
    r.updatePenColor();
    const bool pencil = FBrushType == pmPencil5;
    // Coverage left from the previous picture would otherwise be coloured again by PaintCoverage.
    if (pencil) FAlphaImage.PixelFill(0);
    CStrokeMngr5& s = *FStrokeManager5;
    s.InitStroke(0, &FPreviewImage, &FAlphaImage, FStrokeManager3.get());
    s.setParam(FStrokeParam);
    s.setSmoothLevel(0);
    s.setInterpolateType(iptLinear);
    const std::vector<SStrokeData> pts = brushStrokePreviewPath(cw, ch, m, 4);
    if (pts.empty() || !s.start(pts[0], nullptr, 0, 0, kStartColour)) return;
    for (size_t i = 1; i < pts.size(); ++i) {
        s.add(pts[i]);
        s.stroker();
    }
    // The renderer is closed before the coverage is coloured, so that the pass works on the
    // finished stroke.
    r.endRender();
    if (pencil) PaintCoverage();
}

// Follows the same order as DrawStroke5 with the level 4 manager and renderer, and with points 5
// pixels apart instead of 4.
void TBrushStrokePreview::DrawStroke4(int32_t cw, int32_t ch) {
    const int32_t m = FitNib(FPreviewImage.m_dwHeight, ch);
    CPenRender& r = *FShapeRender4;
    r.setStroke(FStrokeManager3.get());
    r.changeRenderAttr(FPenRenderAttr, 7);
    r.setPenShapeObj(&FPenShape, true, true, true);
    r.updatePenColor();
    const bool pencil = FBrushType == pmPencil4;
    if (pencil) FAlphaImage.PixelFill(0);
    CStrokeMngr& s = *FStrokeManager4;
    s.reset(0, &FPreviewImage, &FAlphaImage, nullptr, FStrokeManager3.get());
    s.setParam(FStrokeParam);
    const std::vector<SStrokeData> pts = brushStrokePreviewPath(cw, ch, m, 5);
    if (pts.empty() || !s.start(pts[0], kStartColour)) return;
    for (size_t i = 1; i < pts.size(); ++i) {
        s.add(pts[i]);
        s.stroker();
    }
    r.endRender();
    if (pencil) PaintCoverage();
}

void TBrushStrokePreview::DrawStrokeLegacy(int32_t cw, int32_t ch) {
    TStroke& st = *FStrokeManager3;
    // Writes the limited width back into the shared stroke, where LegacySegment and LegacyDab read
    // it.
    st.SetPenWidth(std::max(std::min(st.m_penWidth, float(FPreviewImage.m_dwHeight / 4)), 0.5f));
    const int32_t m = int32_t(std::min<int64_t>(ch / 2, Round(st.m_penWidth)));
    const std::vector<SStrokeData> pts = brushStrokePreviewPath(cw, ch, m, 5);
    if (pts.empty()) return;
    st.InitPreviewStroke(FPreviewImage, pts[0].x, pts[0].y, pts[0].p);
    const bool pencil = FBrushType == pmPencil3;
    if (pencil) FAlphaImage.PixelFill(0);
    for (size_t i = 1; i < pts.size(); ++i) {
        // LegacySegment reads the last two stored points, so it has to run after each single
        // AddStroke.
        st.AddStroke(pts[i].x, pts[i].y, pts[i].p);
        LegacySegment();
    }
    if (pencil) PaintCoverage();
}

// Walks from b, the earlier point, to a, the later one, in steps of one pixel along the longer
// axis, and puts dabs on the way. For dx = 5 and dy = 2, L is 5, so five steps of (1, 0.4) are
// taken. A distance below one pixel is covered in a single step.
void TBrushStrokePreview::LegacySegment() {
    TStroke& st = *FStrokeManager3;
    SStrokeData a, b;
    st.getSD(a, 1);
    st.getSD(b, 2);
    a.p = float(std::pow(double(a.p), double(st.m_penGamma)));
    b.p = float(std::pow(double(b.p), double(st.m_penGamma)));
    const float dx = a.x - b.x, dy = a.y - b.y, dp = a.p - b.p;
    const float L = std::max(std::fabs(dx), std::fabs(dy));
    // Two points at the same place have nothing to walk, and the divisions by L below need it to
    // be nonzero.
    if (L == 0.0f) return;
    FDirW = std::fabs(dx) >= std::fabs(dy);
    float sx = dx, sy = dy, sp = dp;
    if (L >= 1.0f) sx /= L, sy /= L, sp /= L;
    float x = b.x + 0.5f, y = b.y + 0.5f, p = b.p;
    int64_t n = int64_t(std::ceil(L));
    const float factor = 4.0f * std::sqrt(dx * dx + dy * dy) / L;

    const SLegacyWalk walk = legacyWalk(FBrushType);
    const float w = st.m_penWidth;
    float minW = w;
    if (st.m_penIfSize)
        minW =
            (st.m_versionID > 0 || walk.widthRatio <= 0.0f) ? w * st.m_penMin / 100.0f : w * walk.widthRatio;
    auto widthAt = [&](float pr) { return st.m_penIfSize ? (w - minW) * pr + minW : w; };
    // Dabs are q steps apart: spacing 0.1 at width 25 gives 2.5, rounded up to 3. The minimum of 1
    // also keeps the remainder in the loop from dividing by zero.
    int64_t q = int64_t(std::ceil(st.getPenSpacing() * w));
    if (q < 1) q = 1;
    const float w0 = widthAt(b.p), w1 = widthAt(a.p);
    // Testing both ends makes the denser setting apply to the whole segment as soon as one end is
    // thin.
    if (w0 < walk.singleDabBelow || w1 < walk.singleDabBelow) q = 1;
    if (w0 < walk.doubleDensityBelow || w1 < walk.doubleDensityBelow) {
        n *= 2;
        sx /= 2, sy /= 2, sp /= 2;
    }
    for (int64_t i = 0; i < n; ++i) {
        // m_penCount belongs to the stroke, not to the segment, so the dab spacing carries on
        // across path points.
        if (st.m_penCount % q == 0) {
            LegacyDab(x, y, st.m_penIfTrans ? p : 1.0f, widthAt(p));
            // Counted after the dab, so LegacyDab sees how many were put before it.
            ++st.m_penPutCount;
        }
        x += sx, y += sy, p += sp;
        // Rounding in the repeated additions could carry the pressure slightly outside its range.
        p = std::clamp(p, 0.0f, 1.0f);
        st.IncPenCount();
        st.AddPenProgress(factor * p);
    }
}

void TBrushStrokePreview::LegacyDab(float x, float y, float p, float pw) {
    TStroke& st = *FStrokeManager3;
    switch (FBrushType) {
    case pmPencil3:
        // Thin dabs get both the row and the column pass. Wider ones start with full circles while
        // fewer than five dabs have been put, then use the one pass that FDirW selects for the
        // segment's main direction.
        if (pw < 3.0f) {
            drawAACircleRows(FAlphaImage, 255, 1, x, y, pw, p);
            drawAACircleColumns(FAlphaImage, 255, 1, x, y, pw, p);
        } else if (st.m_penPutCount < 5) {
            DrawCircle8(FAlphaImage, x, y, pw, 255, p, true, false, setPixelEx1Thunk);
        } else if (FDirW) {
            drawAACircleColumns(FAlphaImage, 255, 1, x, y, pw, p);
        } else {
            drawAACircleRows(FAlphaImage, 255, 1, x, y, pw, p);
        }
        break;
    case pmEraser3: {
        // The guard lives in this case's own block, around the exchange of innerPut32 for the put
        // that works on alpha.
        CStrokePutSlotsGuard keep;
        strokePutSlots().innerPut32 = eraseAlphaPut;
        DrawCircle(FPreviewImage, x, y, pw, 0x00FFFFFFu, st.getOpaque() * p, true, st.m_penIfEdge,
                   setPixelEx4Thunk);
        break;
    }
    case pmAirBrush3:
        drawAirDabDirect(FPreviewImage, st.m_drawColor, x, y, pw, st.getOpaque() * p);
        break;
    case pmWaterColor3: {
        // The mixing share f grows with the progress made and stops at 1: speed 5 and width 10
        // give div = 100, so progress 25 means 0.25. A zero product counts as fully progressed and
        // avoids the division.
        const float div = st.m_penSpeed * st.m_penWidth * 2.0f;
        const float f = div == 0.0f ? 1.0f : std::min(st.m_penProgress / div, 1.0f);
        const float o = st.m_penIfTrans ? 0.35f * p : 0.35f;
        // The x and y lists pair up as four places around the dab: below, above, right and left of
        // its centre.
        const int32_t sxs[4] = {int32_t(Trunc(x)), int32_t(Trunc(x)), int32_t(Trunc(x + pw + 1.0f)),
                                int32_t(Trunc(x - pw + 1.0f))};
        const int32_t sys[4] = {int32_t(Trunc(y + pw + 1.0f)), int32_t(Trunc(y - pw + 1.0f)),
                                int32_t(Trunc(y)), int32_t(Trunc(y))};
        st.mixWaterColor(FPreviewImage, f, sxs, sys,
                         uint32_t(std::clamp<int64_t>(Trunc(2.55f * st.m_penEnv), 0, 255)));
        DrawCircle(FPreviewImage, x, y, pw, st.m_wcWork.blendCol[1].all, st.getOpaque() * o, true,
                   st.m_penIfEdge, setPixelEx4Thunk);
        break;
    }
    default:
        break; // the legacy blur modes have nothing to put on a blank picture
    }
}
