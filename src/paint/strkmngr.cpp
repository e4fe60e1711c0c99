// The stroke record, the smoother and the interpolator.
#include "paint/strkmngr.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "image/Numeric.h"

// ---- SStrokeParam ----

namespace {

// trunc(v) held inside the 32-bit range, NaN as 0: a dialog or a replayed
// record never makes the conversion undefined.
int32_t truncInt(double v) {
    // Only NaN differs from itself, so this test catches it before the range checks, which NaN
    // would pass through to the cast.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(Trunc(v));
}

// The result tells the setters' callers whether the record really changed; storing an equal value
// counts as no change.
bool store(int32_t& field, int32_t v) {
    if (field == v) return false;
    field = v;
    return true;
}

} // namespace

void initStrokeParam(SStrokeParam& p) {
    p = SStrokeParam{false, false, 1000, 100, 100, 0, 0, 1, iptBSpline, 10, 10, 0};
}

float getStrokeOpaque(const SStrokeParam& p) {
    return float(p.opaque) / 1000.0f;
}
int32_t getStrokeOpaqueInt(const SStrokeParam& p) {
    return p.opaque;
}
// The product is cut, not rounded, and no 0..1000 limit is applied here. 0.5f stores 500, while
// 0.7f, which as a float lies just below 0.7, stores 699.
bool setStrokeOpaque(SStrokeParam& p, float v) {
    return store(p.opaque, truncInt(double(v) * 1000.0));
}

float getStrokePrsGamma(const SStrokeParam& p) {
    return float(p.prsGamma) / 100.0f;
}
bool setStrokePrsGamma(SStrokeParam& p, float v) {
    return store(p.prsGamma, truncInt(double(v) * 100.0));
}
bool setStrokePrsGammaInt(SStrokeParam& p, int32_t n) {
    return store(p.prsGamma, n);
}

float getStrokeSpacing(const SStrokeParam& p) {
    return float(p.spacing) / 1000.0f;
}
bool setStrokeSpacing(SStrokeParam& p, float v) {
    return setStrokeSpacingInt(p, truncInt(double(v) * 100.0 + 0.5));
}
bool setStrokeSpacingInt(SStrokeParam& p, int32_t n) {
    // Multiplying in double lets a huge n saturate at the 32-bit limit instead of overflowing.
    return store(p.spacing, truncInt(double(n) * 10.0));
}

// ---- CSmoother ----

bool CSmoother::setSmoothLevel(int32_t L) {
    // Only the level changes here, not the buffer. After a change to a started smoother, isEnabled
    // sees the wrong size and add and the getters refuse until start is called again.
    if (L < 0) return false;
    sampleCount = L;
    return true;
}

bool CSmoother::start(const SStrokeData& point) {
    try {
        // Filling the whole window with the first point means the very first add already has a
        // full set of values to average. The size is worked out in 64 bits because 2L + 1 can
        // exceed int32_t.
        strokeDataArray.assign(size_t(2 * int64_t(sampleCount) + 1), point);
    } catch (const std::bad_alloc&) {
        // An empty buffer can never match 2L + 1, so a failed start leaves the smoother disabled.
        strokeDataArray.clear();
        return false;
    } catch (const std::length_error&) {
        strokeDataArray.clear();
        return false;
    }
    dataCount = 0;
    isFirstCalc = true;
    prevXSum = prevYSum = 0.0f;
    return true;
}

bool CSmoother::add(const SStrokeData& point) {
    if (!isEnabled()) return false;
    SStrokeData* e = strokeDataArray.data();
    const int32_t L = sampleCount;
    for (int32_t i = 2 * L; i > 0; --i) e[i] = e[i - 1];
    e[0] = point;
    ++dataCount;
    // With level 0 the window is a single entry that is both newest and middle, so the raw point
    // is the result. Returning here also avoids dividing by 2L = 0 below.
    if (L == 0) return true;
    float sx, sy;
    // The first add sums the window in full, leaving out the middle entry; later adds only update
    // that sum.
    if (isFirstCalc) {
        sx = sy = 0.0f;
        for (int32_t i = 0; i <= 2 * L; ++i) {
            if (i == L) continue;
            sx += e[i].x;
            sy += e[i].y;
        }
        isFirstCalc = false;
    } else {
        // With L = 1, start at x = 0 and add 4: the window is 4, 0, 0, the sum 4 and the middle 2,
        // and 4 - 0 - 4 + 2 = 2 is carried over. Adding 8 shifts to 8, 4, 2; the sum is 2 + 8 = 10
        // and the middle becomes 5.
        sx = prevXSum + e[0].x;
        sy = prevYSum + e[0].y;
    }
    e[L].x = sx / float(2 * L);
    e[L].y = sy / float(2 * L);
    // After the next shift the window again holds every entry but its
    // middle one: the oldest drops out, the new middle leaves the sum and
    // the smoothed point joins it.
    prevXSum = sx - e[2 * L].x - e[L - 1].x + e[L].x;
    prevYSum = sy - e[2 * L].y - e[L - 1].y + e[L].y;
    return true;
}

bool CSmoother::isEnabled() const {
    return sampleCount >= 0 && strokeDataArray.size() == size_t(2 * sampleCount + 1);
}

// The result lags L points behind the input, and its pressure is the one that came in with that
// older point.
bool CSmoother::getSmoothData(SStrokeData& point) const {
    if (!isEnabled()) return false;
    point = strokeDataArray[size_t(sampleCount)];
    return true;
}

bool CSmoother::getLastData(SStrokeData& point) const {
    if (!isEnabled()) return false;
    point = strokeDataArray[0];
    return true;
}

// With L = 1 and x = 8, 5, 2 the path runs 5, 3.5, 2, a length of 3. With L = 0 it starts and ends
// at the same entry and gives 0.
float CSmoother::getLastDistance() const {
    if (!isEnabled()) return 0.0f;
    const SStrokeData* e = strokeDataArray.data();
    const int32_t L = sampleCount;
    float len = 0.0f;
    float px = e[L].x, py = e[L].y;
    auto to = [&](float x, float y) {
        len += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
        px = x;
        py = y;
    };
    for (int32_t i = L; i < 2 * L; ++i) to((e[i].x + e[i + 1].x) / 2.0f, (e[i].y + e[i + 1].y) / 2.0f);
    to(e[2 * L].x, e[2 * L].y);
    return len;
}

// ---- CInterpolater ----

CInterpolater::CInterpolater() {
    // refine yields at most 31 middle points, so with both ends a piece holds no more than 33 and
    // the buffer does not grow.
    interpolateDataArray.reserve(kPointCapacity);
}

bool CInterpolater::setType(eInterpolateType t) {
    if (t == iptType) return false;
    iptType = t;
    return true;
}

bool CInterpolater::start(const SStrokeData& point) {
    // Equal entries make the first linear piece a zero-length segment, not a jump from the origin.
    for (SStrokeData& e : strokeDataArray) e = point;
    dataCount = 1;
    return true;
}

void CInterpolater::add(const SStrokeData& point) {
    for (int32_t i = 3; i > 0; --i) strokeDataArray[i] = strokeDataArray[i - 1];
    strokeDataArray[0] = point;
    ++dataCount;
}

// The weights sum to 6, hence the division. At t = 0 the position is (e3 + 4 e2 + e1) / 6 and at t
// = 1 (e2 + 4 e1 + e0) / 6, so after the next add the new piece starts exactly where this one
// ended. Pressure runs linearly from e1 to e0 and joins up the same way.
SStrokeData CInterpolater::splineAt(float t) const {
    const SStrokeData& e0 = strokeDataArray[0];
    const SStrokeData& e1 = strokeDataArray[1];
    const SStrokeData& e2 = strokeDataArray[2];
    const SStrokeData& e3 = strokeDataArray[3];
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float b0 = -t3 + 3.0f * t2 - 3.0f * t + 1.0f;
    const float b1 = 3.0f * t3 - 6.0f * t2 + 4.0f;
    const float b2 = -3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f;
    const float b3 = t3;
    SStrokeData r;
    r.x = float((double(e3.x) * b0 + double(e2.x) * b1 + double(e1.x) * b2 + double(e0.x) * b3) / 6.0);
    r.y = float((double(e3.y) * b0 + double(e2.y) * b1 + double(e1.y) * b2 + double(e0.y) * b3) / 6.0);
    r.p = e0.p * t + e1.p * (1.0f - t);
    return r;
}

void CInterpolater::refine(float t0, float t1, const SStrokeData& a, const SStrokeData& b) {
    // Bounds the recursion: intervals down to 1/16 are still split, those of 1/32 are not.
    if (t1 - t0 < 1.0f / 16.0f) return;
    const float tm = (t0 + t1) / 2.0f;
    const SStrokeData m = splineAt(tm);
    const float dx = m.x - (a.x + b.x) / 2.0f;
    const float dy = m.y - (a.y + b.y) / 2.0f;
    // Compares the squared distance between curve middle and chord middle with 0.5 squared. The
    // negated form also stops on NaN, which would otherwise recurse to full depth.
    if (!(dx * dx + dy * dy >= 0.25f)) return;
    // Points come out in curve order: the first half, the middle, the rest.
    refine(t0, tm, a, m);
    interpolateDataArray.push_back(m);
    refine(tm, t1, m, b);
}

bool CInterpolater::getInterpolatePoints(std::vector<SStrokeData>& list) {
    list.clear();
    if (dataCount < 1) return false;
    if (iptType != iptBSpline) {
        list.push_back(strokeDataArray[1]);
        list.push_back(strokeDataArray[0]);
        return true;
    }
    // start counts as the first point, so the spline needs three adds. For x = 0, 6, 12, 18 the
    // piece runs from 6 to 12, and being straight it comes out as just these two points.
    if (dataCount < 4) return false;
    interpolateDataArray.clear();
    const SStrokeData a = splineAt(0.0f);
    const SStrokeData b = splineAt(1.0f);
    // refine adds only points strictly between its ends, so both ends are pushed here, around the
    // call.
    interpolateDataArray.push_back(a);
    refine(0.0f, 1.0f, a, b);
    interpolateDataArray.push_back(b);
    list.assign(interpolateDataArray.begin(), interpolateDataArray.end());
    return true;
}

// ---- update boxes ----

void addStrokeUpdateBox(sRect& current, sRect& all, int32_t x, int32_t y, int32_t halfWidth,
                        int32_t halfHeight, bool first, bool reset) {
    // The sums run in 64 bits and are held to half the 32-bit range, so a far-off dab cannot wrap
    // around.
    auto edge = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    const sRect box{edge(int64_t(x) - halfWidth - 2), edge(int64_t(y) - halfHeight - 2),
                    edge(int64_t(x) + halfWidth + 2), edge(int64_t(y) + halfHeight + 2)};
    auto unite = [](sRect& a, const sRect& b) {
        a.x0 = std::min(a.x0, b.x0);
        a.y0 = std::min(a.y0, b.y0);
        a.x1 = std::max(a.x1, b.x1);
        a.y1 = std::max(a.y1, b.y1);
    };
    // The old contents are discarded, not united; otherwise a zeroed box would pull the image
    // origin into the stroke's area.
    if (first) {
        current = all = box;
        return;
    }
    if (reset)
        current = box;
    else
        unite(current, box);
    unite(all, box);
}

sBox evenStrokeBox(const sRect& r) {
    // Clearing the lowest bit rounds down for negative values too: -3 becomes -4. A span of 3..7
    // becomes 2..8, a width of 6.
    const int32_t x0 = r.x0 & ~1, y0 = r.y0 & ~1;
    const int32_t x1 = int32_t((int64_t(r.x1) + 1) & ~int64_t(1));
    const int32_t y1 = int32_t((int64_t(r.y1) + 1) & ~int64_t(1));
    return {x0, y0, x1 - x0, y1 - y0};
}

bool clearFlowAlphaBox(TChannel& channel, const sBox* box) {
    if (box == nullptr) {
        channel.PixelFill(0);
        return true;
    }
    return channel.fillBox(*box, 0);
}
