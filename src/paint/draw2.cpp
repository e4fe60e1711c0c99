/*
 * Draws the newest finished segment of a stroke as a row of dabs, in a way chosen by the draw
 * mode. The walk goes from history entry 2 to entry 1 in steps along the longer axis, and a dab
 * falls where the stroke's step counter meets the spacing. Pen dabs go into the alpha target as
 * coverage, those of the other drawing modes into the image. Step counter, dab count and progress
 * live in the stroke and run on between segments, so segments must be drawn in order.
 */
#include "paint/draw2.h"

#include <cmath>

#include "image/drawPrims.h"
#include "image/drawPrims_util.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/blurDab.h"
#include "paint/roundDab.h"

namespace {

// The size factor is a single-precision 0.333, not a third: recorded
// drawings replay with it.
constexpr SDraw2Mode kModes[DM_MAX_NUM] = {
    {-1.0f, 8, 2},  // DM_PEN
    {0.333f, 0, 0}, // DM_WC
    {1.0f, 0, 0},   // DM_BLUR
    {1.0f, 4, 3},   // DM_ERASE
    {1.0f, 0, 0},   // DM_BLUR2
    {-1.0f, 0, 0},  // DM_AIRBRUSH
    {-1.0f, 0, 0},  // DM_RUBPEN
    {-1.0f, 0, 0},  // DM_DARKEN
    {-1.0f, 0, 0},  // DM_LIGHTEN
};

// A segment longer than this crosses no document; only a damaged recording
// has one, and walking it would take for ever.
constexpr float kMaxWalk = 16777216.0f;

// A pressure through the stroke's gamma; recorded pressures outside 0 .. 1
// (or not numbers) are held there first, so the power stays defined.
float gammaPressure(float p, float gamma) {
    if (!(p > 0.0f)) return 0.0f;
    if (p > 1.0f) p = 1.0f;
    return std::pow(p, gamma);
}

float clampUnit(float p) {
    if (!(p > 0.0f)) return 0.0f;
    return p > 1.0f ? 1.0f : p;
}

void penDab(const SDraw2Target& t, TStroke& s, const SDraw2State& st, float d, float pressure, float x,
            float y) {
    if (d < 3.0f) {
        putAACircleRows(t.alpha, 255, 0, x, y, d, pressure);
        putAACircleColumns(t.alpha, 255, 0, x, y, d, pressure);
    } else if (s.m_penPutCount < 5) {
        // The first dabs are whole circles; after them each dab only has
        // to fill in across the walk's main direction.
        exDrawCircle8(t.alpha, x, y, d, 255, pressure, true, true);
    } else if (!st.dirW) {
        putAACircleRows(t.alpha, 255, 0, x, y, d, pressure);
    } else {
        putAACircleColumns(t.alpha, 255, 0, x, y, d, pressure);
    }
}

// Loading rises with the weighted distance travelled: at m_penSpeed 50 and m_penWidth 10 the
// divisor is 1000, so a progress of 250 gives 0.25. A zero divisor means full loading from the
// first dab.
void waterColourDab(const SDraw2Target& t, TStroke& s, float d, float pressure, float x, float y) {
    const float divisor = s.m_penSpeed * s.m_penWidth * 2.0f;
    float loading = divisor == 0.0f ? 1.0f : s.m_penProgress / divisor;
    if (loading > 1.0f) loading = 1.0f;
    using drawprims::truncInt32;
    // The four canvas samples lie below, above, right and left of the dab: for x = y = 20.5 and d
    // = 5 they are (20, 26), (20, 16), (26, 20) and (16, 20).
    const int32_t sx[4] = {truncInt32(double(x)), truncInt32(double(x)), truncInt32(double(x + d + 1.0f)),
                           truncInt32(double(x - d + 1.0f))};
    const int32_t sy[4] = {truncInt32(double(y + d + 1.0f)), truncInt32(double(y - d + 1.0f)),
                           truncInt32(double(y)), truncInt32(double(y))};
    const float env = 2.55f * s.m_penEnv;
    // Must precede the circle: it samples the canvas before this dab covers it and stores the
    // colour the circle is drawn with. An m_penEnv of 50 gives opacity 127.
    s.mixWaterColor(t.image, loading, sx, sy, uint32_t(env > 0.0f ? (env < 255.0f ? Trunc(env) : 255) : 0));
    const float a = s.getOpaque() * (s.m_penIfTrans ? 0.35f * pressure : 0.35f);
    exDrawCircle(t.image, x, y, d, s.m_wcWork.blendCol[1].all, a, true, s.m_penIfEdge);
}

} // namespace

const SDraw2Mode* draw2Mode(uint32_t dm) {
    return dm < uint32_t(DM_MAX_NUM) ? &kModes[dm] : nullptr;
}

float draw2DabSize(const TStroke& stroke, float q) {
    const float w = stroke.m_penWidth;
    if (!stroke.m_penIfSize) return w;
    const SDraw2Mode* mode = draw2Mode(stroke.m_drawMode);
    const float factor = mode ? mode->sizeFactor : -1.0f;
    const float r = (stroke.m_versionID < 1 && factor > 0.0f) ? factor : stroke.m_penMin / 100.0f;
    return (w - w * r) * q + w * r;
}

// The result counts walk steps, not pixels, and comes from the full pen width: spacing 0.1 at
// width 25 gives ceil(2.5) = 3. If either end is thinner than the mode's limit, every step gets a
// dab.
int64_t draw2Spacing(const TStroke& stroke, float size0, float size1) {
    const SDraw2Mode* mode = draw2Mode(stroke.m_drawMode);
    const float limit = mode ? float(mode->spacingLimit) : 0.0f;
    if (size0 < limit || size1 < limit) return 1;
    // A zero width (or spacing) would give 0 here, and the walk takes the
    // step count modulo the spacing: every step then gets a dab.
    const int64_t s = drawprims::truncInt(std::ceil(double(stroke.getPenSpacing() * stroke.m_penWidth)));
    return s < 1 ? 1 : s;
}

void draw2Dab(const SDraw2Target& t, TStroke& s, const SDraw2State& st, float d, float pressure, float x,
              float y) {
    const float opacity = s.getOpaque() * pressure;
    // Built before any case replaces innerPut32, and alive until the dab is drawn.
    CStrokePutSlotsGuard keep;
    SStrokePutSlots& slots = strokePutSlots();
    switch (s.m_drawMode) {
    case DM_PEN:
        penDab(t, s, st, d, pressure, x, y);
        break;
    case DM_WC:
        waterColourDab(t, s, d, pressure, x, y);
        break;
    case DM_BLUR: {
        if (!t.layer) break;
        // The box radius follows the dab size: d = 20 with m_penEffect 30 gives 6. A result of 0
        // still blurs, since the kernels count it as 1.
        const int32_t k = drawprims::truncInt32(double(d * s.m_penEffect / 100.0f));
        if (s.m_bProtectMask) {
            blurCircleFast(t.image, *t.layer, k, x, y, d, opacity);
        } else {
            slots.innerPut32 = putPixelMixAlpha;
            blurCircleAlphaFast(t.image, *t.layer, k, x, y, d, opacity);
        }
        break;
    }
    case DM_ERASE:
        if (!s.m_bProtectMask) slots.innerPut32 = eraseAlphaPut;
        exDrawCircle(t.image, x, y, d, getLayerModeBgColor(t.layerMode).all, opacity, true, s.m_penIfEdge);
        break;
    case DM_AIRBRUSH:
        drawAirDab(t.image, s.m_drawColor, x, y, d, opacity);
        break;
    case DM_RUBPEN:
        // The capture comes first, so it holds the canvas without this dab. Until two captures
        // exist getLastPenTC gives nullptr and nothing is drawn.
        s.nextDoubleRubPen(t.image, x, y);
        if (const CPenTC* last = s.getLastPenTC()) {
            if (!s.m_bProtectMask) slots.innerPut32 = putPixelMixAlpha;
            drawAirDabFromImage(t.image, s.curLayerBG.all, *last, x, y, d, opacity);
        }
        break;
    case DM_DARKEN:
    case DM_LIGHTEN:
        slots.innerPut32 = lightnessCurvePut;
        drawAirDab(t.image, s.m_drawColor, x, y, d, opacity);
        break;
    default: // DM_BLUR2: the document blurs through the coverage afterwards
        break;
    }
}

void Draw2(const SDraw2Target& target, TStroke& stroke, SDraw2State& state) {
    stroke.MinimumRectUpdate();
    const SDraw2Mode* mode = draw2Mode(stroke.m_drawMode);
    if (!mode) return;
    SStrokeData p1, p2;
    stroke.getSD(p1, 1);
    stroke.getSD(p2, 2);
    p1.p = gammaPressure(p1.p, stroke.m_penGamma);
    p2.p = gammaPressure(p2.p, stroke.m_penGamma);
    const float dx = p1.x - p2.x, dy = p1.y - p2.y, dp = p1.p - p2.p;
    const float L = std::fabs(dx) > std::fabs(dy) ? std::fabs(dx) : std::fabs(dy);
    // A zero length has no direction and would divide by zero below; the negated comparison also
    // turns away a length that is not a number.
    if (!std::isfinite(dx + dy + p2.x + p2.y) || !(L <= kMaxWalk) || L == 0.0f) return;
    state.dirW = std::fabs(dx) >= std::fabs(dy);
    float sx = dx, sy = dy, sp = dp;
    // Shorter segments keep their whole length as a single step. Otherwise dx = 10.5 gives 11
    // steps of one pixel, with the last dab 10 pixels from the start.
    if (L >= 1.0f) {
        sx /= L;
        sy /= L;
        sp /= L;
    }
    int64_t n = drawprims::truncInt(std::ceil(double(L)));
    // True length of a step times 4: dx = 30, dy = 40 gives 50 / 40 * 4 = 5.
    const float progress = std::sqrt(dx * dx + dy * dy) / L * 4.0f;

    const float size0 = draw2DabSize(stroke, p2.p), size1 = draw2DabSize(stroke, p1.p);
    const int64_t s = draw2Spacing(stroke, size0, size1);
    const float halving = float(mode->halvingLimit);
    if (size0 < halving || size1 < halving) {
        sx /= 2.0f;
        sy /= 2.0f;
        sp /= 2.0f;
        n *= 2;
    }

    float x = p2.x + 0.5f, y = p2.y + 0.5f, p = p2.p;
    for (int64_t i = 0; i < n; ++i) {
        const float pressure = stroke.m_penIfTrans ? p : 1.0f;
        const float d = draw2DabSize(stroke, p);
        // The counter is not reset per segment, so the spacing carries across joints: with s = 3
        // and a count of 11 at the start, the second step gets the dab.
        if (stroke.m_penCount % s == 0) {
            draw2Dab(target, stroke, state, d, pressure, x, y);
            ++stroke.m_penPutCount;
        }
        x += sx;
        y += sy;
        p += sp;
        state.dirWold = state.dirW ? 1 : 0;
        state.lastPos = {x, y};
        // Rounding the step count up can overshoot: L = 1.5 with pressure rising from 0 to 1 takes
        // two steps of 0.667 and would end at 1.33.
        p = clampUnit(p);
        stroke.IncPenCount();
        stroke.AddPenProgress(progress * p);
    }
}
