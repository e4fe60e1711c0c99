/*
 * Holds the settings of a brush stroke and draws its segments as runs of dabs. A table indexed by
 * draw mode says which pen settings the mode supports, and the width, spacing and support queries
 * read it. Starting a stroke resets the counters and the sample history and prepares the colour,
 * rub pen or gamma state its mode needs. DrawLine then walks one segment, puts dabs into the image
 * or the channel, and records the touched area from history slots 1 and 2. A stroke must therefore
 * be started first, and those two slots must hold the segment before DrawLine runs.
 */
#include "paint/Stroke.h"

#include <atomic>
#include <cmath>

#include "image/drawPrims.h"
#include "image/drawPrims_util.h"

namespace {

// getPenSpacing takes a row's spacing only when it is zero or more, so a negative entry hands the
// choice to the stroke's own m_penSpacing.
constexpr float kNoFixedSpacing = -1.0f;

// drawModeInfo indexes this by the mode's number, so the rows must stay in the order of the DM_
// values.
constexpr SDrawModeInfo kDrawModes[DM_MAX_NUM] = {
    // spacing, min, ifSize, ifTrans, ifEdge, effect, env, speed, tone, gradation
    {1.0f / 6.0f, true, true, true, false, false, false, false, true, true},     // DM_PEN
    {1.0f / 12.0f, true, true, true, true, true, true, true, true, true},        // DM_WC
    {0.25f, true, true, false, false, true, false, false, true, false},          // DM_BLUR
    {0.25f, true, true, true, true, false, false, false, false, false},          // DM_ERASE
    {0.25f, false, false, false, false, false, false, false, false, false},      // DM_BLUR2
    {kNoFixedSpacing, true, true, true, false, true, false, false, true, true},  // DM_AIRBRUSH
    {kNoFixedSpacing, true, true, true, false, true, false, false, true, false}, // DM_RUBPEN
    {kNoFixedSpacing, true, true, true, false, true, true, false, true, false},  // DM_DARKEN
    {kNoFixedSpacing, true, true, true, false, true, true, false, true, false},  // DM_LIGHTEN
};

// Null until a query is set; opacity then comes from the stroke alone. It is atomic so that
// setting and reading it may happen on different threads.
std::atomic<fptrActiveDocumentPaintLevel> g_paintLevelQuery{nullptr};

// The order is x0, x1, y0, y1. The sides are inverted so that the first extension replaces all
// four. A box taken from it before that has a negative size: 65534 to -65534 gives a width of
// -131068.
constexpr SUpdateRange kEmptyRange = {65535.0f, -65535.0f, 65535.0f, -65535.0f};

// A float edge or position as a whole coordinate (truncated); not a number
// and values beyond 1e9 (no real stroke has them) are held at safe values.
int32_t edgeToInt(double v) {
    // Only NaN differs from itself. These tests must come before the cast, because converting a
    // value an int32_t cannot hold is undefined.
    if (!(v == v)) return 0;
    if (v > 1.0e9) return 1000000000;
    if (v < -1.0e9) return -1000000000;
    return static_cast<int32_t>(v);
}

// clampFloat for pen values that come from recordings: not a number, which
// passes every comparison, is held at the low end.
float clampPenValue(float v, float lo, float hi) {
    return v == v ? clampFloat(v, lo, hi) : lo;
}

void rangeToBox(const SUpdateRange& r, sBox& box) {
    // Rounded down to even on both sides, so that boxes of successive steps
    // line up with the halved views.
    const int32_t x0 = edgeToInt(std::floor(double(r.x0))) & ~1;
    const int32_t y0 = edgeToInt(std::floor(double(r.y0))) & ~1;
    // Adding one before clearing the low bit takes the far side up to an even number, so the box
    // still covers the whole range: 3.2 to 6.4 becomes 2 to 8, a width of 6. A side that is
    // already even stays.
    const int32_t x1 = (edgeToInt(std::ceil(double(r.x1))) + 1) & ~1;
    const int32_t y1 = (edgeToInt(std::ceil(double(r.y1))) + 1) & ~1;
    box = {x0, y0, x1 - x0, y1 - y0};
}

// A NaN side fails its comparison and leaves the range as it was.
void extendUpdateRange(SUpdateRange& r, float x0, float y0, float x1, float y1) {
    if (x0 < r.x0) r.x0 = x0;
    if (y0 < r.y0) r.y0 = y0;
    if (x1 > r.x1) r.x1 = x1;
    if (y1 > r.y1) r.y1 = y1;
}

// An opacity in 0..255 for the pixel puts.
uint32_t opacityByte(int64_t v) {
    return uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// A segment longer than this crosses no document (sides stop at 10000
// pixels); such a segment can only come from a damaged recording, and
// walking it would take for ever.
constexpr float kMaxWalk = 16777216.0f;

} // namespace

// Null for a number outside the table, which callers must test for; a negative mode turns into a
// large unsigned number and is refused too.
const SDrawModeInfo* drawModeInfo(uint32_t dm) {
    return dm < uint32_t(DM_MAX_NUM) ? &kDrawModes[dm] : nullptr;
}

void setActiveDocumentPaintLevelQuery(fptrActiveDocumentPaintLevel query) {
    g_paintLevelQuery.store(query);
}

// On false the level may not have been written, so callers test the result before reading it.
bool getActiveDocumentPaintLevel(ePaintLevel& level) {
    const fptrActiveDocumentPaintLevel query = g_paintLevelQuery.load();
    return query != nullptr && query(level);
}

// ---- construction and pen values ----

TStroke::TStroke(int32_t versionId) : m_versionID(versionId) {
    m_abMap = ABMAP_LINEAR;
    // Naming the class binds the call to this version of setOpaque, with no virtual dispatch
    // during construction.
    TStroke::setOpaque(1.0f);
}

void TStroke::SetDrawColor(uint32_t colour) {
    if (m_drawColor == colour) return;
    m_drawColor = colour;
    m_changed = true;
}

void TStroke::SetDrawLayer(int32_t index) {
    m_drawLayer = index;
}
// Writes the same m_drawColor as SetDrawColor but does not raise m_changed.
void TStroke::setFgCol(uint32_t colour) {
    m_drawColor = colour;
}
void TStroke::setBgCol(uint32_t colour) {
    m_bgCol = colour;
}
// The floor of 0.01 keeps a stroke from becoming fully transparent, and NaN lands there as well.
void TStroke::setOpaque(float v) {
    m_opaque = clampPenValue(v, 0.01f, 1.0f);
}

// Returns whether the flag really changed. With notify set, the put functions are set up again
// even when it did not.
bool TStroke::switchScreenTone(bool on, bool notify) {
    const bool changed = m_bUseTone != on;
    m_bUseTone = on;
    if (changed) m_changed = true;
    if (notify) setupStrokePutFunctions(this);
    return changed;
}

bool TStroke::switchGradation(bool on, bool notify) {
    const bool changed = m_bUseGradation != on;
    m_bUseGradation = on;
    if (changed) m_changed = true;
    if (notify) setupStrokePutFunctions(this);
    return changed;
}

bool TStroke::switchMaskProtection(bool on, bool notify) {
    return TStrokePutSwitches::switchMaskProtection(on, notify);
}

bool TStroke::isScreenToneSupported() const {
    const SDrawModeInfo* row = drawModeInfo(m_drawMode);
    return row && row->tone;
}

bool TStroke::isGradationSupported() const {
    const SDrawModeInfo* row = drawModeInfo(m_drawMode);
    return row && row->gradation;
}

void TStroke::SetDrawMode(TDrawMode mode) {
    if (m_drawMode == mode) return;
    m_drawMode = mode;
    m_changed = true;
}

void TStroke::SetPenMin(float v) {
    if (m_penMin == v) return;
    m_penMin = v;
    m_changed = true;
}

void TStroke::SetPenWidth(float v) {
    if (m_penWidth != v) {
        m_penWidth = v;
        m_changed = true;
    }
    // Runs even when the value is unchanged, so the stored width stays within 0.1 to 500. The 0
    // passed by initPenSetting is therefore held as 0.1.
    m_penWidth = clampPenValue(m_penWidth, 0.1f, 500.0f);
}

void TStroke::SetPenIfSize(bool b) {
    if (m_penIfSize == b) return;
    m_penIfSize = b;
    m_changed = true;
}

void TStroke::SetPenIfTrans(bool b) {
    if (m_penIfTrans == b) return;
    m_penIfTrans = b;
    m_changed = true;
}

void TStroke::SetPenIfEdge(bool b) {
    if (m_penIfEdge == b) return;
    m_penIfEdge = b;
    m_changed = true;
}

void TStroke::SetPenEffect(float v) {
    // Held as SetPenEffectAdd holds it: the blur's sample size and the water
    // colour's pick-up are sized by it.
    v = clampPenValue(v, 0.0f, 100.0f);
    if (m_penEffect == v) return;
    m_penEffect = v;
    m_changed = true;
}

void TStroke::SetPenEnv(float v) {
    if (m_penEnv == v) return;
    m_penEnv = v;
    m_changed = true;
}

void TStroke::SetPenSpeed(float v) {
    if (m_penSpeed == v) return;
    m_penSpeed = v;
    m_changed = true;
}

void TStroke::SetPenGamma(float v) {
    if (m_penGamma == v) return;
    m_penGamma = clampPenValue(v, 0.01f, 6.0f);
    m_changed = true;
}

// The Add setters shift a value by a difference and hold the result in its range; unlike the plain
// setters they leave m_changed alone.
void TStroke::SetPenMinAdd(float d) {
    m_penMin = clampPenValue(m_penMin + d, 0.0f, 100.0f);
}
void TStroke::SetPenEffectAdd(float d) {
    m_penEffect = clampPenValue(m_penEffect + d, 0.0f, 100.0f);
}
void TStroke::SetPenEnvAdd(float d) {
    m_penEnv = clampPenValue(m_penEnv + d, 0.0f, 100.0f);
}
void TStroke::SetPenSpeedAdd(float d) {
    m_penSpeed = clampPenValue(m_penSpeed + d, 0.0f, 100.0f);
}
void TStroke::SetPenWidthAdd(float d) {
    m_penWidth = clampPenValue(m_penWidth + d, 0.1f, 500.0f);
}

// At PAINT_LEVEL_Qs1 strokes count as fully opaque. m_opaque itself is kept, so the set opacity
// applies again once the level is a different one.
float TStroke::getOpaque() const {
    ePaintLevel level;
    if (getActiveDocumentPaintLevel(level) && level == PAINT_LEVEL_Qs1) return 1.0f;
    return m_opaque;
}

uint32_t TStroke::OpaqueDWORD() const {
    ePaintLevel level;
    if (getActiveDocumentPaintLevel(level) && level == PAINT_LEVEL_Qs1) return 255;
    // Truncated, not rounded: an opacity of 0.1 is 25.5 and gives 25.
    return static_cast<uint32_t>(Trunc(getOpaque() * 255.0f));
}

void TStroke::setPenSpacing(float v) {
    m_penSpacing = clampPenValue(v, 0.02f, 2.0f);
}

// A mode's fixed spacing wins over the stored one: DM_WC answers 1/12 whatever setPenSpacing was
// given, while DM_AIRBRUSH answers the stored value. A mode without a table row also uses the
// stored value.
float TStroke::getPenSpacing() const {
    const SDrawModeInfo* row = drawModeInfo(m_drawMode);
    float s = (row && row->fixedSpacing >= 0.0f) ? row->fixedSpacing : m_penSpacing;
    return s < 0.02f ? 0.02f : s;
}

// This and the queries below tell what the mode supports, not what the user switched on;
// GetPenWidth needs both before pressure changes the width.
bool TStroke::IfPenMinEnabled() const {
    const SDrawModeInfo* row = drawModeInfo(m_drawMode);
    return row && row->penMin;
}
bool TStroke::IfPenIfSizeEnabled() const {
    const SDrawModeInfo* row = drawModeInfo(m_drawMode);
    return row && row->ifSize;
}
bool TStroke::IfPenIfTransEnabled() const {
    const SDrawModeInfo* row = drawModeInfo(m_drawMode);
    return row && row->ifTrans;
}
bool TStroke::IfPenIfEdgeEnabled() const {
    const SDrawModeInfo* row = drawModeInfo(m_drawMode);
    return row && row->ifEdge;
}
bool TStroke::IfPenEffectEnabled() const {
    const SDrawModeInfo* row = drawModeInfo(m_drawMode);
    return row && row->effect;
}
bool TStroke::IfPenEnvEnabled() const {
    const SDrawModeInfo* row = drawModeInfo(m_drawMode);
    return row && row->env;
}
bool TStroke::IfPenSpeedEnabled() const {
    const SDrawModeInfo* row = drawModeInfo(m_drawMode);
    return row && row->speed;
}

// Fills in the default settings for drawMode but does not make it the current mode; SetDrawMode
// does that. Everything is first put to a common baseline, so each case lists only what differs
// and nothing is left over from the previous mode.
void TStroke::initPenSetting(TDrawMode drawMode) {
    SetPenWidth(0.0f);
    SetPenMin(0.0f);
    SetPenEffect(0.0f);
    SetPenEnv(0.0f);
    SetPenSpeed(0.0f);
    SetPenIfSize(false);
    SetPenIfTrans(false);
    SetPenIfEdge(false);
    SetPenGamma(1.0f);
    switchScreenTone(false, true);
    switchGradation(false, true);
    setOpaque(1.0f);
    setPenSpacing(0.5f);
    switch (drawMode) {
    case DM_PEN:
        SetPenMin(75.0f);
        SetPenWidth(1.0f);
        SetPenIfSize(true);
        SetPenIfTrans(true);
        break;
    case DM_WC:
        SetPenMin(33.3f);
        SetPenWidth(16.0f);
        SetPenEffect(65.0f);
        SetPenEnv(40.0f);
        SetPenSpeed(30.0f);
        SetPenIfSize(true);
        SetPenIfTrans(true);
        SetPenIfEdge(false);
        break;
    case DM_BLUR:
        SetPenMin(100.0f);
        SetPenWidth(12.0f);
        SetPenEffect(10.0f);
        break;
    case DM_ERASE:
        SetPenMin(100.0f);
        SetPenWidth(12.0f);
        SetPenIfTrans(true);
        SetPenIfEdge(true);
        break;
    // Keeps the baseline, including the smallest width of 0.1.
    case DM_BLUR2:
        break;
    case DM_AIRBRUSH:
        SetPenMin(60.0f);
        SetPenWidth(30.0f);
        setPenSpacing(0.15f);
        setOpaque(0.1f);
        SetPenIfSize(true);
        SetPenIfTrans(true);
        setAirMap(this, ABMAP_LINEAR, true);
        break;
    case DM_RUBPEN:
        SetPenMin(60.0f);
        SetPenWidth(15.0f);
        setPenSpacing(0.04f);
        setOpaque(0.6f);
        SetPenIfTrans(true);
        setAirMap(this, ABMAP_LINEAR, true);
        break;
    case DM_DARKEN:
    case DM_LIGHTEN:
        SetPenMin(60.0f);
        SetPenWidth(25.0f);
        SetPenEffect(50.0f);
        setPenSpacing(0.15f);
        setOpaque(0.2f);
        SetPenIfSize(true);
        SetPenIfTrans(true);
        setAirMap(this, ABMAP_CIRCLE, true);
        break;
    default:
        break;
    }
}

// The width grows in a straight line from m_penMin percent at no pressure to the full width at
// pressure 1. With width 30 and minimum 60, pressures 0, 0.5 and 1 give 18, 24 and 30. DrawLine
// uses the result as a radius. The pressure is not clamped here, so one outside 0 to 1 gives a
// width outside those ends.
float TStroke::GetPenWidth(float p) const {
    const float w = m_penWidth;
    if (IfPenIfSizeEnabled() && m_penIfSize) {
        const float m = w * m_penMin / 100.0f;
        return m + (w - m) * p;
    }
    return w;
}

// ---- history ----

void TStroke::getSD(SStrokeData& sample, int32_t i) const {
    // An index outside the eight slots answers with the newest sample.
    sample = strokeData[(i >= 0 && i < 8) ? i : 0];
}

// Places a segment straight into the slots MinimumRectUpdate reads, start in 2 and end in 1; the
// newest sample in slot 0 is untouched.
void TStroke::setStrokePos(float x0, float y0, float p0, float x1, float y1, float p1) {
    strokeData[2] = {x0, y0, p0};
    strokeData[1] = {x1, y1, p1};
}

void TStroke::AddStroke(float x, float y, float p) {
    // Runs from the oldest slot down so that each sample is copied before it is overwritten; the
    // oldest drops out.
    for (int32_t i = 7; i > 0; --i) strokeData[i] = strokeData[i - 1];
    strokeData[0] = {x, y, p};
    if (!m_bRawPoint) {
        // Smooths the path by replacing the previous sample with the midpoint of its neighbours.
        // With x at 0 in slot 2, 10 in slot 1 and a new sample at 4, slot 1 becomes 2. The
        // smoothed point is only final once the next sample has arrived, so a segment from slot 2
        // to slot 1 trails the pen by one sample.
        strokeData[1] = {(strokeData[0].x + strokeData[2].x) / 2.0f,
                         (strokeData[0].y + strokeData[2].y) / 2.0f,
                         (strokeData[0].p + strokeData[2].p) / 2.0f};
    }
}

void TStroke::resetHistory(float x, float y) {
    // Filling every slot keeps points of the last stroke out of the first midpoints. Pressure
    // starts at zero, whatever the pen reports.
    for (SStrokeData& sd : strokeData) sd = {x, y, 0.0f};
}

// ---- stroke begin ----

void TStroke::initBeginStroke(TMTC& image, sBGRA layerBG, float x, float y, float p) {
    InitBeginStrokeOld(image, layerBG, x, y, p, 0.0f, 0.0f);
}

void TStroke::InitBeginStrokeOld(TMTC& image, sBGRA layerBG, float x, float y, float p, float originX,
                                 float originY) {
    m_penPutCount = 0;
    m_penCount = 0;
    m_penProgress = 0.0f;
    curLayerBG = layerBG;
    updtRangeAll = kEmptyRange;
    // The origin shifts only the history; startDrawMode gets the unshifted position because it
    // samples the image there.
    resetHistory(x + originX, y + originY);
    startDrawMode(image, x, y, p);
}

// Starts like InitBeginStrokeOld, but with a white background of zero alpha and without restarting
// updtRangeAll.
void TStroke::InitPreviewStroke(TMTC& image, float x, float y, float p) {
    m_penPutCount = 0;
    m_penCount = 0;
    m_penProgress = 0.0f;
    curLayerBG.all = 0x00FFFFFFu;
    resetHistory(x, y);
    startDrawMode(image, x, y, p);
}

void TStroke::startDrawMode(TMTC& image, float x, float y, float) {
    switch (m_drawMode) {
    case DM_WC: {
        // The colour under the start of the stroke: the mean of 11 x 11
        // pixels around it. The start is held within 1e9 pixels so the
        // sample positions cannot overflow (they are clamped into the image).
        const int32_t cx = edgeToInt(double(x)), cy = edgeToInt(double(y));
        int32_t r = 0, g = 0, b = 0;
        for (int32_t j = -5; j <= 5; ++j)
            for (int32_t i = -5; i <= 5; ++i) image.PixelGetAdd(cx + i, cy + j, r, g, b);
        sBGRA& first = m_wcWork.firstCol;
        first.all = 0;
        first.B = uint8_t(b / 121);
        first.G = uint8_t(g / 121);
        first.R = uint8_t(r / 121);
        // The running colour starts as the picked-up colour; mixWaterColor then lets it follow the
        // canvas from dab to dab.
        m_wcWork.penCol = {float(first.R), float(first.G), float(first.B), 0.0f};
        m_wcWork.blendCol[0] = first;
        // A higher effect leaves more of the picked-up colour. The default of 65 puts the draw
        // colour over it with opacity 255 - 165 = 90; at 100 none is added, and at 0 it goes on at
        // full opacity.
        pixelPutSignedTable(&m_wcWork.blendCol[0], m_drawColor,
                            opacityByte(255 - Trunc(m_penEffect * 255.0f / 100.0f)));
        break;
    }
    case DM_RUBPEN:
        initRubPen(image, m_penWidth, x, y);
        break;
    case DM_DARKEN:
        // Darken and lighten use reciprocal values: an effect of 50 gives 1.1 here and 1 / 1.1 for
        // lighten, and an effect of 0 gives 1 for both.
        buildGammaAirMap(getGammaCurveTable(), 1.0f + 0.002f * m_penEffect);
        break;
    case DM_LIGHTEN:
        buildGammaAirMap(getGammaCurveTable(), 1.0f / (1.0f + 0.002f * m_penEffect));
        break;
    default:
        break;
    }
}

// ---- touched areas ----

void TStroke::MinimumRectUpdate() {
    const float w = m_penWidth + 2.0f;
    const SStrokeData& a = strokeData[1];
    const SStrokeData& b = strokeData[2];
    updtRange = {a.x - w, a.x + w, a.y - w, a.y + w};
    extendUpdateRange(updtRange, b.x - w, b.y - w, b.x + w, b.y + w);
    extendUpdateRange(updtRangeAll, updtRange.x0, updtRange.y0, updtRange.x1, updtRange.y1);
}

void TStroke::GetMinimumMoveRange(sBox& box) const {
    rangeToBox(updtRange, box);
}
void TStroke::GetMinimumStrokeRange(sBox& box) const {
    rangeToBox(updtRangeAll, box);
}

// ---- rub pens ----

namespace {
TPoint roundedPos(float x, float y) {
    return {int32_t(Round(x)), int32_t(Round(y))};
}
} // namespace

// Loads slot 0 at the start position and sets the count to 0, which makes getLastPenTC answer null
// until the pen has moved to another pixel.
void TStroke::initRubPen(const TMTC& image, float radius, float x, float y) {
    actPenTC = 0;
    lastPos = roundedPos(x, y);
    penTC[0].clear();
    penTC[1].clear();
    penTC[0].init(image, x, y, radius);
}

// Reloads slot 0 at each new pixel. False means the rounded position has not changed and nothing
// was loaded.
bool TStroke::nextSingleRubPen(const TMTC& image, float radius, float x, float y) {
    const TPoint p = roundedPos(x, y);
    if (p == lastPos) return false;
    lastPos = p;
    actPenTC = 1;
    penTC[0].init(image, x, y, radius);
    return true;
}

// Alternates the two slots so that the previous load survives beside the new one. The first move
// loads slot 1 and leaves the start in slot 0; the second loads slot 0 and leaves the first move
// in slot 1.
bool TStroke::nextDoubleRubPen(const TMTC& image, float radius, float x, float y) {
    const TPoint p = roundedPos(x, y);
    if (p == lastPos) return false;
    lastPos = p;
    ++actPenTC;
    penTC[actPenTC & 1].init(image, x, y, radius);
    return true;
}

CPenTC* TStroke::getPenTC(int32_t i) {
    return (i == 0 || i == 1) ? &penTC[i] : nullptr;
}

CPenTC* TStroke::getLastPenTC() {
    if (actPenTC < 1) return nullptr;
    // After nextDoubleRubPen this is the slot loaded before the current one. After
    // nextSingleRubPen the count is 1, so it is slot 0, the one just loaded.
    return &penTC[(actPenTC + 1) & 1];
}

// ---- the legacy line ----

void TStroke::dabWaterColor(TMTC& image, float x, float y, float p) {
    // Pressure takes the radius from a third of the width to all of it: a width of 16 runs from
    // about 5.3 to 16. m_penMin plays no part.
    const float r = m_penIfSize ? m_penWidth * (1.0f + 2.0f * p) / 3.0f : m_penWidth;
    const float a = m_penIfTrans ? 0.35f * p : 0.35f;
    // How far the stroke has carried the paint: the dab colour moves from
    // the picked-up colour towards the draw colour along the stroke.
    const float divisor = m_penSpeed * m_penWidth * 2.0f;
    // With speed 30 and width 16 the divisor is 960, so a progress of 240 gives 0.25. A speed of 0
    // loads the draw colour fully at once and avoids dividing by zero.
    float t = divisor == 0.0f ? 1.0f : m_penProgress / divisor;
    t = clampPenValue(t, 0.0f, 1.0f);

    // The canvas around the dab drags the running colour along.
    const float reach = r + 1.0f;
    // Four points one pixel beyond the dab's radius: right, left, below and above. They are read
    // before this dab is drawn.
    const int32_t sx[4] = {edgeToInt(double(x + reach)), edgeToInt(double(x - reach)), edgeToInt(double(x)),
                           edgeToInt(double(x))};
    const int32_t sy[4] = {edgeToInt(double(y)), edgeToInt(double(y)), edgeToInt(double(y + reach)),
                           edgeToInt(double(y - reach))};
    mixWaterColor(image, t, sx, sy, opacityByte(Trunc(m_penEnv * 255.0f / 100.0f)));
    qs11_DrawCircle(image, x, y, r, m_wcWork.blendCol[1].all, a, true, m_penIfEdge);
}

void TStroke::mixWaterColor(const TMTC& image, float loading, const int32_t sx[4], const int32_t sy[4],
                            uint32_t runOpacity) {
    // blendCol[0] stays the mix made at the start of the stroke; blendCol[1] is rebuilt from it
    // for each dab, so the loading does not pile up.
    m_wcWork.blendCol[1] = m_wcWork.blendCol[0];
    pixelPutSignedTable(&m_wcWork.blendCol[1], m_drawColor, opacityByte(Trunc(loading * 255.0f)));
    int32_t sr = 0, sg = 0, sb = 0;
    for (int32_t i = 0; i < 4; ++i) image.PixelGetAdd(sx[i], sy[i], sr, sg, sb);
    const float avg[3] = {float(sr / 4), float(sg / 4), float(sb / 4)};
    float* run[3] = {&m_wcWork.penCol.r, &m_wcWork.penCol.g, &m_wcWork.penCol.b};
    // The most a channel may move per dab. An environment of 40 allows 4 levels, so a channel at
    // 100 with a canvas mean of 110 goes to 104, 108 and then 110. Taking the mean once it is
    // within a step stops the colour from swinging around it.
    const float step = m_penEnv / 10.0f;
    for (int32_t c = 0; c < 3; ++c) {
        const float diff = avg[c] - *run[c];
        if (std::fabs(diff) <= step)
            *run[c] = avg[c];
        else
            *run[c] += diff > 0.0f ? step : -step;
    }
    auto channel = [](float v) { return uint32_t(v <= 0.0f ? 0 : (v >= 255.0f ? 255 : uint32_t(v))); };
    const uint32_t running =
        (channel(m_wcWork.penCol.r) << 16) | (channel(m_wcWork.penCol.g) << 8) | channel(m_wcWork.penCol.b);
    pixelPutSignedTable(&m_wcWork.blendCol[1], running, runOpacity);
}

void TStroke::DrawLine(TMTC& image, TChannel& channel, float x0, float y0, float p0, float x1, float y1,
                       float p1, const IStrokeLayer& layer) {
    // Comes before the checks below, so the touched range grows even for a segment that is then
    // refused.
    MinimumRectUpdate();
    const float dx = std::fabs(x1 - x0);
    const float dy = std::fabs(y1 - y0);
    const uint32_t bg = getLayerModeBgColor(layer.strokeLayerMode()).all;

    // Pressures are not yet checked here, so the widths they give may be
    // anything; the truncations saturate.
    using drawprims::truncInt;
    // A dab is placed at every k-th step, and wider pens get a larger k. For DM_PEN a width of 16
    // gives 16 / 8 + 1 = 3. Where the two ends differ in width, the smaller k is taken so that the
    // thin end stays closed.
    int64_t k = 1;
    switch (m_drawMode) {
    case DM_PEN: {
        const int64_t k0 = truncInt(GetPenWidth(p0) / 8.0f) + 1, k1 = truncInt(GetPenWidth(p1) / 8.0f) + 1;
        k = k0 < k1 ? k0 : k1;
        break;
    }
    case DM_WC:
        k = Trunc(m_penWidth / 12.0f) + 1;
        break;
    case DM_BLUR:
    case DM_BLUR2:
        k = Trunc(m_penWidth / 4.0f) + 1;
        break;
    case DM_ERASE: {
        const int64_t k0 = truncInt(GetPenWidth(p0) / 4.0f) + 1, k1 = truncInt(GetPenWidth(p1) / 4.0f) + 1;
        k = k0 < k1 ? k0 : k1;
        break;
    }
    default:
        break;
    }
    // k divides the step count below, so it must not be zero; a negative width could otherwise
    // make it so.
    if (k < 1) k = 1;

    // A tie walks along y.
    const bool xMajor = dx > dy;
    const float major = xMajor ? dx : dy;
    // Written as a negated comparison so that a NaN length is refused too. Any infinite or NaN
    // input makes the sum non-finite, so one test covers all six values.
    if (!(major <= kMaxWalk) || !std::isfinite(x0 + y0 + p0 + x1 + y1 + p1)) return;
    const float majorSigned = xMajor ? x1 - x0 : y1 - y0;
    const float minorSigned = xMajor ? y1 - y0 : x1 - x0;
    float stepMajor = majorSigned < 0.0f ? -1.0f : 1.0f;
    float stepMinor = major != 0.0f ? minorSigned / major : 0.0f;
    float stepP = major != 0.0f ? (p1 - p0) / major : 0.0f;
    // One step per pixel along the longer axis plus one, so both ends are visited: 0 to 10 takes
    // 11 steps. A segment of no length still gets one.
    const int64_t whole = Trunc(major) + 1;
    int64_t n = whole;

    // Thin pens walk in half pixels with twice the steps, 22 instead of 11 for a length of 10. For
    // DM_PEN an end thinner than 2 has already made k 1, so no step is skipped.
    bool half = false;
    if (m_drawMode == DM_PEN)
        half = GetPenWidth(p0) < 2.0f || GetPenWidth(p1) < 2.0f;
    else if (m_drawMode == DM_ERASE)
        half = m_penWidth < 3.0f;
    if (half) {
        stepMajor /= 2.0f;
        stepMinor /= 2.0f;
        stepP /= 2.0f;
        n *= 2;
    }
    // Four times the distance covered per whole step, so at full pressure a segment adds four
    // times its length. With the DM_WC defaults the 960 needed for full loading is reached after
    // 240 pixels.
    const float progressStep = std::sqrt(dx * dx + dy * dy) / float(whole) * 4.0f;

    float x = x0, y = y0, p = p0;
    for (int64_t s = 0; s < n; ++s) {
        // m_penCount runs on from segment to segment, so the dab spacing does not restart at each
        // joint.
        if (m_penCount % k == 0) {
            p = clampPenValue(p, 0.0f, 1.0f);
            const float px = x + 0.5f, py = y + 0.5f;
            switch (m_drawMode) {
            case DM_PEN: {
                const float a = m_penIfTrans ? p : 1.0f;
                const float r = GetPenWidth(p);
                // Below a radius of 1 only the run across the walk is drawn, from 1 up to 8 both
                // are, and from 8 on the circle alone.
                if (r >= 1.0f) qs11_DrawCircle(channel, px, py, r, 255, a, true, false);
                // A run across the walk keeps pens thinner than the circle
                // sampling continuous.
                if (r < 8.0f) {
                    if (xMajor)
                        qs61DrawAntiYLine(channel, edgeToInt(double(px)), 255, true, a, py + r, py - r);
                    else
                        qs61DrawAntiXLine(channel, edgeToInt(double(py)), 255, true, a, px + r, px - r);
                }
                break;
            }
            case DM_WC:
                dabWaterColor(image, px, py, p);
                break;
            case DM_BLUR:
                // The size handed to the blur is the effect's share of the width: 12 at 10 percent
                // is 1.2, cut to 1.
                layer.blurCircleDab(image, drawprims::truncInt32(double(m_penWidth * m_penEffect / 100.0f)),
                                    px, py, m_penWidth);
                break;
            case DM_ERASE:
                // Erasing paints the background colour of the layer's mode. Pressure changes only
                // the opacity here; the radius is the full width.
                qs11_DrawCircle(image, px, py, m_penWidth, bg, m_penIfTrans ? p : 1.0f, true, m_penIfEdge);
                break;
            case DM_BLUR2:
                // Each dab is weak, at most 32 of 255 at full pressure and 16 at half.
                qs11_DrawCircle(channel, px, py, m_penWidth, uint8_t(opacityByte(Trunc(32.0f * p))), 1.0f,
                                true, true);
                break;
            // The remaining modes place no dabs here, though the walk still advances the step
            // count and the progress.
            default:
                break;
            }
        }
        if (xMajor) {
            x += stepMajor;
            y += stepMinor;
        } else {
            y += stepMajor;
            x += stepMinor;
        }
        p += stepP;
        // Counted on every step, with or without a dab, since the spacing test above depends on
        // it.
        IncPenCount();
        AddPenProgress(progressStep * p);
    }
}
