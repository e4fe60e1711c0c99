/*
 * Turns the values of the filter dialogs' controls into the parameter records the filters read,
 * and back again. A static table describes each dialog's rows, and its row order fixes the meaning
 * of the value arrays that fltDlgEncode and fltDlgDecode exchange. One process-wide memory table
 * holds a record per dialog, first filled through that same encoder, and the repeat functions
 * start from it, renewing only seed and lock. The radial blur also keeps its centre with a
 * reference size, so its repeat rescales and updates that memory. The remaining functions map the
 * zoom slider and answer null-tolerant queries about layers and their pixels.
 */
#include "filterdlg/fltDlgParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/Layer.h"
#include "document/Paper.h"
#include "filters/FilterReplay4.h"
#include "filters/blurFilters.h"
#include "filters/fltColorFilters.h"
#include "filters/fltGeometry.h"
#include "image/Numeric.h"
#include "image/vtc.h"
#include "image/vtcComposite.h"

// ---- zoom slider ----

namespace {

float clamp01(float p) {
    return p < 0 ? 0.0f : p > 1 ? 1.0f : p;
}

} // namespace

// Every intermediate is stored as a single float, as the slider's own
// arithmetic does, so that both directions agree within single precision.
float previewTrackIn(float p, float zoomMin, float zoomMax) {
    p = clamp01(p);
    const float mn = zoomMin / 100.0f, mx = zoomMax / 100.0f;
    // With a minimum of 100 % the divisor of k below would be zero, so this return has to come
    // first.
    if (mn == 1.0f) return p;
    // k is the span above 100 % divided by the span below it. For 10..400 % it is 3 / 0.9 = 3.333,
    // and x = 1 then gives 3 / 6 = 0.5, the middle of the slider; x = mn gives 0 and x = mx gives
    // 1.
    const float k = (mx - 1.0f) / (1.0f - mn);
    const float kmn = k * mn;
    const float x = (mx - mn) * p + mn;
    return (x * k - kmn) / ((k - 1.0f) * x + (mx - kmn));
}

// The algebraic inverse of previewTrackIn, so a change to one formula needs the matching change in
// the other. For 10..400 %, p = 0.5 gives v = 1, that is 100 %, and returns 0.9 / 3.9 = 0.231,
// which previewTrackIn maps back to 0.5.
float previewTrackOut(float p, float zoomMin, float zoomMax) {
    p = clamp01(p);
    const float mn = zoomMin / 100.0f, mx = zoomMax / 100.0f;
    if (mn == 1.0f) return p;
    const float k = (mx - 1.0f) / (1.0f - mn);
    const float kmn = k * mn;
    const float v = ((mx - kmn) * p + kmn) / (k - (k - 1.0f) * p);
    return (v - mn) / (mx - mn);
}

// The tighter axis decides: content of 400 x 400 in a 200 x 100 pane gives 50 and 25, so the
// result is 25. Small content is not enlarged past 100, and empty content answers 100 before any
// division.
long double previewFitPercent(int32_t dstW, int32_t dstH, int32_t contentW, int32_t contentH) {
    if (contentW <= 0 || contentH <= 0) return 100;
    const long double fx = static_cast<long double>(dstW) * 100 / contentW;
    const long double fy = static_cast<long double>(dstH) * 100 / contentH;
    return std::min({fx, fy, 100.0L});
}

// ---- the dialog table ----

namespace {

// Range limit of the degree rows. The twirl row leaves wrap off, so 720, two full turns, lies
// within its range.
constexpr float kWrapBound = 999;

bool wave2(sFlt4Params* p, const void* r, int32_t s) {
    return fltWave4Gen2(p, r, s);
}

// Indexed directly by eFltDlg, so the entries must stand in the order of the enum; the kind field
// is not searched. The position of a row in nums or options is the index the encoder and decoder
// use for it, so reordering rows means changing both. numCount and optionCount are written by hand
// and must match the entries given.
const SFltDlgDesc kDialogs[fdCount] = {
    {fdMosaic,
     "モザイク",
     kFltObj2Size,
     fdoLast,
     false,
     1,
     {{"サイズ(&C)", "px", 2, 255, 2, 1, "%1.0f", false, false, true, false, 0}},
     0,
     {},
     fltMosaic4,
     26},
    {fdMedian,
     "明るさの中間値",
     kFltObj2Size,
     fdoLast,
     false,
     1,
     {{"半径(&R)", "px", 1, float(kFltMedianRadiusMax), 1, 1, "%1.0f", false, false, true, false, 0}},
     0,
     {},
     fltMedian4,
     86},
    {fdMotionBlur,
     "ぼかし(移動)",
     kFltObj2Size,
     fdoLast,
     false,
     2,
     {{"角度(&A)", "°", -kWrapBound, kWrapBound, 0, 1, "%1.0f", true, true, true, false, 0},
      {"量(&D)", "px", 1, 100, 1, 1, "%1.0f", false, false, true, false, 0}},
     0,
     {},
     fltMotionBlur4,
     4},
    {fdNoise,
     "ノイズ",
     kFltObj4Size,
     fdoLast,
     false,
     1,
     {{"量(&A)", nullptr, 0, 512, 1, 1, "%1.0f", false, false, true, false, 0}},
     2,
     {{fdoCheck, "グレースケール(&M)", {}, 0}, {fdoSeedButton, "再作成(&R)", {}, 0}},
     fltNoise4,
     25},
    {fdDiffuse,
     "拡散",
     kFltObj4Size,
     fdoLast,
     false,
     1,
     {{"範囲(&A)", nullptr, 1, 255, 1, 1, "%1.0f", false, false, true, false, 0}},
     3,
     {{fdoRadio, "モード", {"通常(&N)", "比較(暗)(&D)", "比較(明)(&L)"}, 3},
      {fdoCheck, "放射線状(&S)", {}, 0},
      {fdoSeedButton, "再作成(&R)", {}, 0}},
     fltDiffuse4,
     59},
    {fdPosterize,
     "ポスタリゼーション",
     kFltObj2Size,
     fdoLast,
     false,
     1,
     {{"段階(&L)", nullptr, 2, 254, 2, 1, "%1.0f", false, false, true, false, 0}},
     0,
     {},
     fltPosterize4,
     27},
    {fdSharpenCustom,
     "シャープ(カスタム)",
     kFltObj2Size,
     fdoForm,
     false,
     1,
     {{"量(&A)", nullptr, 0, 1, 0.3f, 0.01f, "%.6g", false, false, true, false, 0}},
     0,
     {},
     fltSharpenCustom4,
     14},
    {fdGaussianBlur,
     "ぼかし(ガウス)",
     kFltObj2Size,
     fdoLast,
     false,
     1,
     {{"量(&A)", nullptr, 0.1f, kFltGaussSigmaMax, 1, 0.1f, "%.4g", false, false, true, false, 0}},
     0,
     {},
     fltGaussianBlur4,
     112},
    {fdTwirl,
     "渦巻き",
     kFltObj2Size,
     fdoLast,
     false,
     1,
     {{"回転角(&A)", "°", -kWrapBound, kWrapBound, 0, 1, "%1.0f", false, false, true, true, 0}},
     0,
     {},
     fltTwirl4,
     68},
    {fdEmboss,
     "エンボス",
     kFltObj4Size,
     fdoLast,
     false,
     3,
     {{"角度(&A)", "°", -kWrapBound, kWrapBound, 0, 1, "%1.0f", true, true, true, false, 0},
      {"高さ(&H)", "px", 0.1f, 100, 1, 1, "%0.6g", false, false, true, false, 0},
      {"量(&M)", "%", 1, 500, 100, 1, "%1.0f", false, false, true, false, 100}},
     0,
     {},
     fltEmboss4,
     50},
    {fdWave,
     "波",
     kFltObj2Size,
     fdoLast,
     false,
     5,
     {{"縦波の数(&N)", nullptr, 1, 50, 0, 1, "%1.0f", false, false, true, false, 0},
      {"縦波の強さ(&S)", nullptr, 0, 100, 10, 1, "%1.0f", false, false, true, false, 0},
      {"横波の数(&U)", nullptr, 1, 50, 0, 1, "%1.0f", false, false, true, false, 0},
      {"横波の強さ(&T)", nullptr, 0, 100, 10, 1, "%1.0f", false, false, true, false, 0},
      {"位相(&H)", nullptr, -kWrapBound, kWrapBound, 0, 1, "%1.0f", true, true, true, true, 0}},
     0,
     {},
     wave2,
     85},
    {fdColorHalftone,
     "カラーハーフトーン",
     kFltObj4Size,
     fdoLast,
     true,
     4,
     {{"直径(&D)", "px", 3, 255, 8, 1, "%1.0f", false, false, true, false, 0},
      {"角度 &R", "°", -kWrapBound, kWrapBound, 0, 1, "%1.0f", true, true, true, false, 0},
      {"角度 &G", "°", -kWrapBound, kWrapBound, 0, 1, "%1.0f", true, true, true, false, 0},
      {"角度 &B", "°", -kWrapBound, kWrapBound, 0, 1, "%1.0f", true, true, true, false, 0}},
     0,
     {},
     fltColorHalftone4,
     48},
    {fdPolar,
     "極座標",
     kFltObj2Size,
     fdoLast,
     false,
     0,
     {},
     1,
     {{fdoRadio, "モード", {"直交座標を極座標に(&R)", "極座標を直交座標に(&O)"}, 2}},
     fltPolarCoordinates4,
     98},
    {fdRadialBlur,
     "ぼかし(ズーム)",
     kFltObj2Size,
     fdoLast,
     false,
     1,
     {{"量(&A)", "px", 1, 100, 1, 1, "%1.0f", false, false, true, false, 0}},
     0,
     {},
     fltRadialBlur4,
     66},
};

// Differs from truncHalf on negative halves: -2.5 becomes -3 here and -2 there.
int32_t rnd(float v) {
    return int32_t(roundHalfAway(double(v)));
}
// Add a half and cut toward zero: the counts of mosaic and median.
int32_t truncHalf(float v) {
    return int32_t(std::trunc(v + 0.5f));
}

// The values at program start, through the same encoder the dialog uses.
UFltDlgRecord startRecord(eFltDlg kind) {
    // Rows follow eFltDlg and columns the dialog's number rows; values left out are 0. These are
    // separate from modelDefault in the table: mosaic starts at 16 though its model default is 2.
    static const float starts[fdCount][kFltDlgMaxNums] = {
        {16},           {8}, {0, 1}, {1}, {1}, {4}, {0.3f}, {1.0f}, {50}, {120, 3.0f, 100}, {1, 10, 1, 10, 0},
        {8, 18, 72, 0}, {},  {1}};
    const int32_t options[kFltDlgMaxOptions] = {};
    UFltDlgRecord r{};
    fltDlgEncode(kind, starts[kind], options, SFltDlgFresh{}, r);
    return r;
}

// The single store behind fltDlgMemory and radialBlurMemory. The radial blur has an ordinary entry
// in m as well, but its centre and reference size live in radial.
struct SMemoryTable {
    SFltDlgMemory m[fdCount];
    SRadialBlurMemory radial;
    SMemoryTable() { reset(); }
    void reset() {
        for (int32_t i = 0; i < fdCount; ++i) {
            m[i].rec = startRecord(eFltDlg(i));
            // The preview starts switched on except for the two blurs named here;
            // SRadialBlurMemory has its own flag, which also starts off.
            m[i].preview = i != fdMotionBlur && i != fdRadialBlur;
        }
        radial = SRadialBlurMemory{};
    }
};

// Built on the first call and kept until the process ends. Callers get references into this one
// instance, so what they write is what the next dialog or repeat reads; access is not locked.
SMemoryTable& memoryTable() {
    static SMemoryTable t;
    return t;
}

} // namespace

// A kind outside the enum yields the mosaic entry instead of reading past the table.
const SFltDlgDesc& fltDlgDesc(eFltDlg kind) {
    return kDialogs[kind >= 0 && kind < fdCount ? kind : 0];
}

// v and o must hold at least the entries the kind uses. Clearing the whole union first keeps
// unused bytes at 0. The fields are written through r4 even for dialogs with the two-field record
// size, so those cases must stay within data0 and data1.
void fltDlgEncode(eFltDlg kind, const float* v, const int32_t* o, const SFltDlgFresh& f, UFltDlgRecord& out) {
    std::memset(&out, 0, sizeof out);
    sFltObj4& r = out.r4;
    const uint8_t lock = f.lock ? 1 : 0;
    switch (kind) {
    case fdMosaic:
        r.data0.all = truncHalf(v[0]);
        r.data1.all = lock;
        break;
    case fdMedian:
        r.data0.b0 = uint8_t(truncHalf(v[0]));
        r.data0.b1 = lock;
        break;
    case fdMotionBlur:
        // Row 0 is the angle and row 1 the amount, but the amount goes into the low byte: 45° and
        // 10 px give b0 = 10 and s1 = 45.
        r.data0.b0 = uint8_t(rnd(v[1]));
        r.data0.b1 = 2; // the saturating sampler
        r.data0.s1 = int16_t(rnd(v[0]));
        break;
    case fdNoise:
        r.data0.all = rnd(v[0]);
        r.data1.all = o[0] ? 1 : 0;
        r.data2.all = int32_t(f.seed);
        // The seed keeps its 32 bits; a large one merely reads as negative.
        break;
    case fdDiffuse:
        r.data0.all = rnd(v[0]);
        r.data1.all = o[0];
        r.data2.all = int32_t(f.seed);
        r.data3.b0 = o[1] ? 1 : 0;
        r.data3.b2 = lock;
        break;
    case fdPosterize:
        r.data0.all = rnd(v[0]);
        break;
    case fdSharpenCustom:
    case fdGaussianBlur:
        // Stored unrounded, because these two dialogs step in fractions.
        r.data0._float = v[0];
        break;
    case fdTwirl:
        r.data0.s0 = int16_t(rnd(v[0]));
        r.data0.b2 = 1; // the newer sampler
        break;
    case fdEmboss:
        // The routine takes the light's angle the other way round.
        r.data0.all = rnd(-v[0]);
        r.data1._float = v[1];
        r.data2.all = rnd(v[2]);
        break;
    case fdWave:
        // The bytes are not in row order: counts go to b1 and b0, strengths to b3 and b2. The
        // decoder reads them back in the same pattern.
        r.data0.b1 = uint8_t(rnd(v[0]));
        r.data0.b3 = uint8_t(rnd(v[1]));
        r.data0.b0 = uint8_t(rnd(v[2]));
        r.data0.b2 = uint8_t(rnd(v[3]));
        // The row is in degrees and the record in radians: 180 is stored as about 3.14159.
        r.data1._float = float(double(v[4]) * 0.017453292519943295);
        break;
    case fdColorHalftone:
        r.data0.all = rnd(v[0]);
        r.data1.all = rnd(v[1]);
        r.data2.all = rnd(v[2]);
        r.data3.all = rnd(v[3]);
        break;
    case fdPolar:
        r.data0.b0 = o[0] ? 1 : 0;
        r.data0.b1 = lock;
        break;
    case fdRadialBlur:
        // Only the amount comes from the table's row; the centre is left at 0, 0 here.
        radialBlurEncode(v[0], 0, 0, f.lock, out.r2);
        break;
    case fdCount:
        break;
    }
}

// Writes only the entries the kind has, so the caller must preset the others: polar leaves v alone
// and mosaic leaves o alone. Seed and lock are not handed back.
void fltDlgDecode(eFltDlg kind, const UFltDlgRecord& rec, float* v, int32_t* o) {
    const sFltObj4& r = rec.r4;
    switch (kind) {
    case fdMosaic:
    case fdNoise:
    case fdDiffuse:
    case fdPosterize:
        v[0] = float(r.data0.all);
        if (kind == fdNoise) o[0] = r.data1.all != 0;
        // The radio group has three items, so the stored mode is held to 0..2 before it serves as
        // an item index.
        if (kind == fdDiffuse) o[0] = std::clamp(r.data1.all, 0, 2), o[1] = r.data3.b0 != 0;
        break;
    case fdMedian:
        v[0] = r.data0.b0;
        break;
    case fdMotionBlur:
        v[0] = r.data0.s1;
        v[1] = r.data0.b0;
        break;
    case fdSharpenCustom:
    case fdGaussianBlur:
        v[0] = r.data0._float;
        break;
    case fdTwirl:
        v[0] = r.data0.s0;
        break;
    case fdEmboss:
        // Undoes the encoder's sign change: a stored -120 shows as 120. Widening to 64 bits first
        // keeps the negation from overflowing at the lowest 32-bit value.
        v[0] = float(-int64_t(r.data0.all));
        v[1] = r.data1._float;
        v[2] = float(r.data2.all);
        break;
    case fdWave:
        v[0] = r.data0.b1;
        v[1] = r.data0.b3;
        v[2] = r.data0.b0;
        v[3] = r.data0.b2;
        v[4] = float(double(r.data1._float) * 57.29577951308232);
        break;
    case fdColorHalftone:
        v[0] = float(r.data0.all), v[1] = float(r.data1.all), v[2] = float(r.data2.all);
        v[3] = float(r.data3.all);
        break;
    case fdPolar:
        o[0] = r.data0.b0 ? 1 : 0;
        break;
    case fdRadialBlur:
        v[0] = r.data1.b0;
        break;
    case fdCount:
        break;
    }
}

// The reference is writable and an unknown kind falls back to the mosaic entry, so pass a valid
// kind before storing anything.
SFltDlgMemory& fltDlgMemory(eFltDlg kind) {
    return memoryTable().m[kind >= 0 && kind < fdCount ? kind : 0];
}

SRadialBlurMemory& radialBlurMemory() {
    return memoryTable().radial;
}

void resetFltDlgMemory() {
    memoryTable().reset();
}

// Works on a copy, so the remembered record keeps its old seed and lock. The radial blur is
// refused because its centre depends on the size of the rectangle; radialBlurLastParams handles
// it.
bool fltDlgLastParams(eFltDlg kind, const SFltDlgFresh& fresh, UFltDlgRecord& out) {
    if (kind < 0 || kind >= fdCount || kind == fdRadialBlur) return false;
    out = fltDlgMemory(kind).rec;
    sFltObj4& r = out.r4;
    const uint8_t lock = fresh.lock ? 1 : 0;
    // The fields set here must be the ones fltDlgEncode uses for seed and lock. Kinds that reach
    // the default carry neither, and their record is repeated as it is.
    switch (kind) {
    case fdMosaic:
        r.data1.all = lock;
        break;
    case fdMedian:
    case fdPolar:
        r.data0.b1 = lock;
        break;
    case fdNoise:
        r.data2.all = int32_t(fresh.seed);
        break;
    case fdDiffuse:
        r.data2.all = int32_t(fresh.seed);
        r.data3.b2 = lock;
        break;
    default:
        break;
    }
    return true;
}

// The centre is rounded to whole pixels and narrowed to 16 bits, the amount to 8 bits, so callers
// must keep within those ranges.
void radialBlurEncode(float amount, float x, float y, bool lock, sFltObj2& out) {
    std::memset(&out, 0, sizeof out);
    out.data0.s0 = int16_t(rnd(x));
    out.data0.s1 = int16_t(rnd(y));
    out.data1.b0 = uint8_t(rnd(amount));
    out.data1.b1 = lock ? 1 : 0;
    out.data1.b2 = 1; // the saturating sampler
}

// Unlike fltDlgLastParams this changes the memory. A remembered x of 64 for width 256 becomes 64 *
// 512 / 256 = 128 at width 512, and 128 with 512 is what the next repeat starts from. Pass
// positive sizes: a stored 0 makes the next call return false.
bool radialBlurLastParams(int32_t w, int32_t h, bool lock, sFltObj2& out) {
    SRadialBlurMemory& m = radialBlurMemory();
    if (m.refW <= 0 || m.refH <= 0) return false;
    // The products in 32-bit integers, the quotients in floating point.
    const int32_t x = int32_t(roundHalfAway(double(int32_t(uint32_t(m.lastX) * uint32_t(w))) / m.refW));
    // Multiplying as unsigned lets a product beyond 32 bits wrap instead of being a signed
    // overflow.
    const int32_t y = int32_t(roundHalfAway(double(int32_t(uint32_t(m.lastY) * uint32_t(h))) / m.refH));
    radialBlurEncode(m.amount, float(x), float(y), lock, out);
    // Stored only after both quotients are taken, since they need the old centre and reference
    // size. Centre and size must change together, or the next scaling would mix two rectangles.
    m.lastX = x, m.lastY = y;
    m.refW = w, m.refH = h;
    return true;
}

// ---- document queries ----

bool fltDlgLayerLock(const CFlt4Core& core) {
    return core.FLayerData && core.FLayerData->MaskProtected();
}

// Answers nullptr at the first missing link: window, document, layer or the layer's image.
CLayerData* fltDlgLayerOf(IFltDrawWindow* window, int32_t layerIndex) {
    TPaper* P = window ? window->paper() : nullptr;
    CLayerData* l = P ? P->getLayerData(layerIndex) : nullptr;
    return l && l->imageTC ? l : nullptr;
}

sSize fltDlgLayerSize(const CLayerData& layer) {
    return layer.imageTC ? layer.imageTC->imageSize : sSize{0, 0};
}

// Without a window or document it returns false before rect is touched.
bool fltDlgOperationRect(IFltDrawWindow* window, const CLayerData& layer, sRect& rect) {
    TPaper* P = window ? window->paper() : nullptr;
    return P && clipToMaskRect(layer, P->getActiveMaskData(), rect);
}

// Copies the part common to rect and dst, starting at the top left; pixels of dst beyond it keep
// their contents. An empty or inverted rect copies nothing.
void fltDlgReadImage(const CBlockVMTC& img, const sRect& rect, TMTC& dst) {
    const int32_t w = std::min(rect.x1 - rect.x0, dst.m_dwWidth),
                  h = std::min(rect.y1 - rect.y0, dst.m_dwHeight);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t sx = rect.x0 + x, sy = rect.y0 + y;
            // Tested per pixel so that getColor is asked only for coordinates inside the image.
            // With rect.x0 = -2 the first two columns become 0 and the third reads image column 0.
            const bool in = sx >= 0 && sy >= 0 && sx < img.imageSize.x && sy < img.imageSize.y;
            dst.pixelAt(x, y)->all = in ? img.getColor(sx, sy) : 0;
        }
}
