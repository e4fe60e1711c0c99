// The screentone generator: geometry, spot values, percent table, thresholds.
#include <algorithm>
#include <cmath>

#include "image/Numeric.h"
#include "paint/tone.h"

namespace {

const char* const kTonePatTypeNames[TONE_PAT_TYPE_COUNT] = {
    "円(網)", "円(単)", "円(Cos)", "線", "線(X)", "線(Y)", "スクエア", "クロス", "ダイヤ", "菱形",
};

constexpr double kPi = 3.14159265358979323846;

// The spot functions of the halftone screens, at cell coordinates x, y in
// -1 .. 1; the higher the value, the earlier a pixel is inked.
double spotFunction(int32_t pattern, double x, double y) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    switch (pattern) {
    case tptRound:
        if (ax + ay <= 1.0) return 1.0 - (x * x + y * y);
        return (ax - 1.0) * (ax - 1.0) + (ay - 1.0) * (ay - 1.0) - 1.0;
    case tptSimpleDot:
        return 1.0 - (x * x + y * y);
    case tptCosDot:
        return (std::cos(kPi * x) + std::cos(kPi * y)) / 2.0;
    case tptLine:
        return -ay;
    case tptLineX:
        return x;
    case tptLineY:
        return y;
    case tptSquare:
        return -std::max(ax, ay);
    case tptCross:
        return -std::min(ax, ay);
    case tptDiamond: {
        const double t = ax + ay;
        if (t <= 0.75) return 1.0 - (x * x + y * y);
        if (t <= 1.23) return 1.0 - (0.85 * ax + ay);
        return (ax - 1.0) * (ax - 1.0) + (ay - 1.0) * (ay - 1.0) - 1.0;
    }
    default:
        return (0.9 * ax + ay) / 2.0;
    }
}

// Distance of |v| to the nearest integer.
double distToInt(double v) {
    const double a = std::fabs(v);
    return std::fabs(a - std::floor(a + 0.5));
}

// floor(a / b) for b > 0, exactly: a floating-point quotient corrected by
// its remainder, cheaper than an integer division on every painted pixel.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = int64_t(std::floor(double(a) / double(b)));
    const int64_t r = a - q * b;
    if (r < 0)
        --q;
    else if (r >= b)
        ++q;
    return q;
}

// The fractional part of num / den for den > 0, exactly.
double fracOf(int64_t num, int64_t den) {
    int64_t r = num % den;
    if (r < 0) r += den;
    return double(r) / double(den);
}

} // namespace

void initToneAttr(SToneAttr& attr) {
    attr = SToneAttr{};
}

const char* tonePatTypeName(int32_t pattern) {
    if (pattern < 0 || pattern >= TONE_PAT_TYPE_COUNT) return "???";
    return kTonePatTypeNames[pattern];
}

bool sanitizeToneAttr(SToneAttr& attr) {
    if (!std::isfinite(attr.dpi) || !(attr.dpi > 0.0f)) return false;
    if (!std::isfinite(attr.line) || !(attr.line > 0.0f)) return false;
    if (std::isnan(attr.degree) || std::isnan(attr.percent)) return false;
    const double cell = double(attr.dpi) / attr.line;
    if (cell < TONE_LINE_WIDTH_MIN) attr.dpi = attr.line * TONE_LINE_WIDTH_MIN;
    if (cell > TONE_LINE_WIDTH_MAX) attr.dpi = attr.line * TONE_LINE_WIDTH_MAX;
    attr.degree = std::clamp(attr.degree, 0.0f, TONE_DEGREE_MAX);
    attr.percent = std::clamp(attr.percent, 0.0f, 100.0f);
    attr.band = std::clamp(attr.band, 0, TONE_BAND_MAX);
    return true;
}

bool CToneMaker::computeGeometry(float s, float deg, SGeometry& g) {
    if (!std::isfinite(s) || !(s > 0.0f) || !std::isfinite(deg)) return false;
    const float radian = float(double(deg) * 0.017453292519943295);
    const float fa = float(double(s) * std::sin(double(radian)));
    const float fb = float(double(s) * std::cos(double(radian)));

    // The smallest whole number of cells after which both cell vector
    // components land (nearly) on whole pixels: the super-cell side.
    const double m = std::max(fa, fb);
    const double nLimit = m > 0.0 ? std::floor(512.0 / m) - 1.0 : 0.0;
    int32_t per = 1;
    if (nLimit >= 1.0) {
        const int32_t last = int32_t(std::min(nLimit, 1e6));
        double best = 10.0;
        int32_t bestI = 1;
        per = 0;
        for (int32_t i = 1; i <= last; ++i) {
            const double e = distToInt(double(i) * fa) + distToInt(double(i) * fb);
            if (e < 0.05) {
                per = i;
                break;
            }
            if (e < best) {
                best = e;
                bestI = i;
            }
        }
        if (per == 0) per = bestI;
    }
    const double a = Trunc(double(per) * fa + 0.15);
    const double b = Trunc(double(per) * fb + 0.15);
    if (a < 0.0 || b < 0.0 || a + b < 1.0 || a > 4096.0 || b > 4096.0) return false;

    g.A = int32_t(a);
    g.B = int32_t(b);
    g.n = per;
    g.U = float(std::sqrt(a * a + b * b));
    g.sn = float(a / g.U);
    g.cn = float(b / g.U);
    g.d = g.U / float(per);
    g.degree = deg;
    g.k = float((g.B - g.A) / 2);
    g.trueDeg = float(std::atan2(a, b) * 180.0 / kPi);
    return g.d >= TONE_CELL_MIN && g.d <= TONE_CELL_MAX && g.n >= 1;
}

bool CToneMaker::buildTone(int32_t pattern, int32_t bandIn, float cellSize, float deg, float percentIn) {
    const bool sameGeometry = isValid() && cellSize == d && deg == degree;
    bool rebuild = !sameGeometry || pattern != patType;
    if (!sameGeometry) {
        SGeometry g{};
        if (!computeGeometry(cellSize, deg, g)) return false;
        const int32_t w = g.A + g.B, h = std::max(g.A, g.B);
        TChannel fresh(w, h);
        if (!fresh.isEnable()) return false;
        std::vector<float> values;
        values.resize(size_t(w) * size_t(h));
        d = g.d;
        degree = g.degree;
        sn = g.sn;
        cn = g.cn;
        U = g.U;
        A = g.A;
        B = g.B;
        n = g.n;
        k = g.k;
        trueDeg = g.trueDeg;
        tileW = w;
        tileH = h;
        kInt = (g.B - g.A) / 2;
        lenSq = int64_t(A) * A + int64_t(B) * B;
        tileCH.Resize(w, h);
        tileCH.PixelFill(0);
        valAry.swap(values);
        rebuild = true;
    }
    percent = std::isnan(percentIn) ? 0.0f : std::clamp(percentIn, 0.0f, 100.0f);
    patType = pattern;
    band = bandIn;
    if (rebuild) rebuildTile();
    makeThresholds();
    return true;
}

void CToneMaker::rebuildTile() {
    // The spot value of each tile pixel centre. The cell coordinates are
    // fractions with the denominator 2 (A^2 + B^2) / n; taking them exactly
    // keeps pixels that lie one super-cell apart at the same value.
    const int32_t shape = (patType < 0 || patType >= TONE_PAT_TYPE_COUNT) ? tptRhomboid : patType;
    const int64_t den = 2 * lenSq;
    for (int32_t j = 0; j < tileH; ++j) {
        const int64_t py2 = 2 * int64_t(j + kInt) + 1;
        for (int32_t i = 0; i < tileW; ++i) {
            const int64_t px2 = 2 * int64_t(i) + 1;
            const double fx = fracOf(int64_t(n) * (px2 * B - py2 * A), den);
            const double fy = fracOf(int64_t(n) * (px2 * A + py2 * B), den);
            valAry[size_t(j) * size_t(tileW) + size_t(i)] =
                float(-spotFunction(shape, 2.0 * fx - 1.0, 2.0 * fy - 1.0));
        }
    }

    // Normalised over the true smallest and largest value; a screen whose
    // values are all equal becomes all 0 rather than a division by zero.
    float lo = valAry[0], hi = valAry[0];
    for (float v : valAry) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const float span = hi - lo;
    for (float& v : valAry) v = span > 0.0f ? (v - lo) / span : 0.0f;

    // The percent table: the value at each percentile of the sorted values,
    // with the runs of equal entries around it.
    std::vector<float> sorted(valAry);
    std::sort(sorted.begin(), sorted.end());
    const int64_t c = int64_t(sorted.size());
    for (int32_t p = 0; p <= 100; ++p) mapTbl[p].value = sorted[size_t(std::min(c * p / 100, c - 1))];
    for (int32_t p = 0; p <= 100; ++p) {
        int32_t before = 0, after = 0;
        while (p - before - 1 >= 0 && mapTbl[p - before - 1].value == mapTbl[p].value) ++before;
        while (p + after + 1 <= 100 && mapTbl[p + after + 1].value == mapTbl[p].value) ++after;
        mapTbl[p].equalBefore = before;
        mapTbl[p].equalAfter = after;
    }
}

void CToneMaker::makeThresholds() {
    const int32_t q = int32_t(Trunc(percent));
    const SMapEntry& e = mapTbl[q];
    limitL = mapTbl[q - std::min(std::max(band, e.equalBefore), q)].value;
    limitR = mapTbl[q + std::min(std::max(band, e.equalAfter), 100 - q)].value;
    range = limitR - limitL;
    for (int32_t j = 0; j < tileH; ++j) {
        uint8_t* row = tileCH.seek(0, j);
        const float* vals = &valAry[size_t(j) * size_t(tileW)];
        for (int32_t i = 0; i < tileW; ++i) {
            const float v = vals[i];
            if (v <= limitL)
                row[i] = 0;
            else if (v >= limitR)
                row[i] = 255;
            else
                row[i] = uint8_t(Trunc((v - limitL) * 255.0f / range));
        }
    }
}

uint8_t CToneMaker::getTone(int32_t x, int32_t y) const {
    if (!isValid()) return 0;
    // The super-cell holding the pixel centre, exactly: u and v scaled by
    // 2 (A^2 + B^2).
    const int64_t x2 = 2 * int64_t(x) + 1, y2 = 2 * int64_t(y) + 1;
    const int64_t den = 2 * lenSq;
    const int64_t iu = floorDiv(x2 * B - y2 * A, den);
    const int64_t iv = floorDiv(x2 * A + y2 * B, den);
    int64_t tx = int64_t(x) - (iu * B + iv * A);
    const int64_t ty = int64_t(y) - (iv * B - iu * A);
    int64_t r = ty - kInt;
    // Fold the super-cell into the stored tile by whole lattice steps.
    if (r >= 0) {
        if (tx < A) {
            if (r >= A) tx += B, r -= A;
        } else if (r >= B) {
            tx -= A, r -= B;
        }
    } else if (tx < B) {
        if (-r <= B)
            tx += A, r += B;
        else
            tx += A - B, r += A + B;
    } else if (-r <= A) {
        tx -= B, r += A;
    } else {
        tx += A - B, r += A + B;
    }
    tx = std::clamp<int64_t>(tx, 0, tileW - 1);
    r = std::clamp<int64_t>(r, 0, tileH - 1);
    return uint8_t(255 - tileCH.getColor(int32_t(tx), int32_t(r)));
}

bool CToneMaker::fill(TChannel& ch, int32_t x0, int32_t y0) const {
    if (!ch.isEnable() || !isValid()) return false;
    for (int32_t j = 0; j < ch.m_dwHeight; ++j) {
        uint8_t* row = ch.seek(0, j);
        for (int32_t i = 0; i < ch.m_dwWidth; ++i) row[i] = getTone(x0 + i, y0 + j);
    }
    return true;
}
