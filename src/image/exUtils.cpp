/*
 * Collects the small helpers the image code leans on: ranges and rectangles, plane geometry, 16.16
 * fixed-point arithmetic, byte fills, a repeatable random sequence, a sort and a few platform
 * queries. Rectangles are half-open, with x1 and y1 just past the last pixel, while boxes hold an
 * origin and a size; the box functions often convert to rectangles and back. Apart from the random
 * generator, whose state lives in the caller's SRand, the functions keep no state between calls.
 * Many change their first argument in place, so its value after a false result matters.
 */
#include "image/exUtils.h"

#include <cmath>
#include <cpuid.h>
#include <cstring>

#include "platform/UiServices.h"

void makeRange(sRange& r, int32_t a, int32_t b) {
    r.min = a < b ? a : b;
    r.max = a < b ? b : a;
}

void extendRange(sRange& r, int32_t v) {
    if (v < r.min)
        r.min = v;
    else if (v > r.max)
        r.max = v;
}

// a and b are both inputs and outputs: they leave as the smallest and largest of the three values,
// so both are read before either is written.
void minMax3(int32_t& a, int32_t& b, int32_t c) {
    int32_t lo = a, hi = a;
    if (b < lo) lo = b;
    if (b > hi) hi = b;
    if (c < lo) lo = c;
    if (c > hi) hi = c;
    a = lo;
    b = hi;
}

float fractionToFloat(const TFraction& f) {
    // A zero denominator yields a large finite number, so no infinity or NaN enters later
    // arithmetic.
    if (f.Denominator == 0) return 32767.0f;
    return float(f.Numerator) / float(f.Denominator);
}

// The points are opposite corners in any order, and the greater one lies just outside the box: (5,
// 2) and (1, 6) first give width -4, then the box x 1, y 2, w 4, h 4.
sBox boxFromPoints(const sPos& p, const sPos& q) {
    sBox b{p.x, p.y, q.x - p.x, q.y - p.y};
    if (b.w < 0) {
        b.x += b.w;
        b.w = -b.w;
    }
    if (b.h < 0) {
        b.y += b.h;
        b.h = -b.h;
    }
    return b;
}

// Rounds outwards so that partly covered pixels are included: 1.2 .. 3.1 becomes 1 .. 4.
sRect fRectToRect(const sFRect& f) {
    return {int32_t(std::floor(f.x0)), int32_t(std::floor(f.y0)), int32_t(std::ceil(f.x1)),
            int32_t(std::ceil(f.y1))};
}

sBox fRectToBox(const sFRect& f) {
    return rectToBox(fRectToRect(f));
}

// Unlike boxFromPoints, this adds 1 to the far edges, so the pixel at the greater point is inside.
sFRect fRectFromPoints(const sFPos& p, const sFPos& q) {
    float x0 = p.x < q.x ? p.x : q.x, x1 = p.x < q.x ? q.x : p.x;
    float y0 = p.y < q.y ? p.y : q.y, y1 = p.y < q.y ? q.y : p.y;
    return {x0, y0, x1 + 1.0f, y1 + 1.0f};
}

void extendRectByPoint(sRect& r, const sPos& p) {
    if (p.x < r.x0)
        r.x0 = p.x;
    else if (p.x >= r.x1)
        r.x1 = p.x + 1;
    if (p.y < r.y0)
        r.y0 = p.y;
    else if (p.y >= r.y1)
        r.y1 = p.y + 1;
}

// The far edges are exclusive, so the last pixel inside s is at x1 - 1, y1 - 1; extendRectByPoint
// adds the 1 back.
void extendRectByCorners(sRect& r, const sRect& s) {
    extendRectByPoint(r, {s.x0, s.y0});
    extendRectByPoint(r, {s.x1 - 1, s.y0});
    extendRectByPoint(r, {s.x0, s.y1 - 1});
    extendRectByPoint(r, {s.x1 - 1, s.y1 - 1});
}

void unionRect(sRect& r, const sRect& s) {
    if (s.x0 < r.x0) r.x0 = s.x0;
    if (s.y0 < r.y0) r.y0 = s.y0;
    if (s.x1 > r.x1) r.x1 = s.x1;
    if (s.y1 > r.y1) r.y1 = s.y1;
}

void unionBox(sBox& b, const sBox& c) {
    sRect r = boxToRect(b);
    extendRectByCorners(r, boxToRect(c));
    b = rectToBox(r);
}

// Splits outer minus inner into at most four pieces that do not overlap, so out needs room for
// four and inner must lie within outer. The top and bottom strips take the full width, the side
// strips only the rows of inner. For outer 0, 0, 10, 10 and inner 2, 3, 5, 7 the areas are 30 + 8
// + 20 + 30 = 88, which is 100 less the 12 of inner.
int32_t rectDifference(const sRect& inner, const sRect& outer, sRect* out) {
    int32_t n = 0;
    if (inner.y0 > outer.y0) out[n++] = {outer.x0, outer.y0, outer.x1, inner.y0};
    if (outer.x0 < inner.x0) out[n++] = {outer.x0, inner.y0, inner.x0, inner.y1};
    if (inner.x1 < outer.x1) out[n++] = {inner.x1, inner.y0, outer.x1, inner.y1};
    if (inner.y1 < outer.y1) out[n++] = {outer.x0, inner.y1, outer.x1, outer.y1};
    return n;
}

// One axis of intersectRect. Only the bound that the clip moves is tested
// against the far side of the other rectangle, exactly as stored selections
// and update boxes were computed; the final emptiness test catches the rest.
static bool intersectAxis(int32_t& a0, int32_t& a1, int32_t c0, int32_t c1) {
    // Ranges that merely touch pass here: 5 .. 8 clipped to 8 .. 12 becomes the empty 8 .. 8,
    // which intersectRect then rejects.
    if (c0 > a0)
        a0 = c0;
    else if (a0 > c1)
        return false;
    if (c1 < a1)
        a1 = c1;
    else if (a1 < c0)
        return false;
    return true;
}

// r is clipped in place as the test proceeds, so after false it may be partly changed and is no
// longer the original rectangle.
bool intersectRect(sRect& r, const sRect& clip) {
    if (!intersectAxis(r.x0, r.x1, clip.x0, clip.x1)) return false;
    if (!intersectAxis(r.y0, r.y1, clip.y0, clip.y1)) return false;
    return r.x0 < r.x1 && r.y0 < r.y1;
}

bool intersectFRect(sFRect& f, const sFRect& clip) {
    if (clip.x0 > f.x0) f.x0 = clip.x0;
    if (clip.y0 > f.y0) f.y0 = clip.y0;
    if (clip.x1 < f.x1) f.x1 = clip.x1;
    if (clip.y1 < f.y1) f.y1 = clip.y1;
    return f.x0 < f.x1 && f.y0 < f.y1;
}

bool clipRectToSize(sRect& r, const sSize& size) {
    return intersectRect(r, rectFromSize(size));
}

// Follows the steps of intersectAxis but works on local copies, so b stays untouched when the
// answer is false.
bool intersectBoxRect(sBox& b, const sRect& clip) {
    // Boxes can come from files and events: x + w is formed in 64 bits so a
    // box reaching past the 32-bit range clips instead of wrapping around.
    int64_t x0 = b.x, y0 = b.y, x1 = x0 + b.w, y1 = y0 + b.h;
    if (clip.x0 > x0)
        x0 = clip.x0;
    else if (x0 > clip.x1)
        return false;
    if (clip.x1 < x1)
        x1 = clip.x1;
    else if (x1 < clip.x0)
        return false;
    if (clip.y0 > y0)
        y0 = clip.y0;
    else if (y0 > clip.y1)
        return false;
    if (clip.y1 < y1)
        y1 = clip.y1;
    else if (y1 < clip.y0)
        return false;
    if (x0 >= x1 || y0 >= y1) return false;
    // The casts cannot lose anything: the edges now lie within the 32-bit clip, and as clipping
    // only shrinks the box, the new sizes do not exceed the old ones.
    b = {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
    return true;
}

bool intersectBox(sBox& b, const sBox& clip) {
    return intersectBoxRect(b, boxToRect(clip));
}

bool clipBoxToSize(sBox& b, const sSize& size) {
    return intersectBoxRect(b, rectFromSize(size));
}

// Both sizes must be at least 1 for the result to be a pixel inside the area.
void clampPosToSize(sPos& p, const sSize& size) {
    if (p.x < 0)
        p.x = 0;
    else if (p.x > size.x - 1)
        p.x = size.x - 1;
    if (p.y < 0)
        p.y = 0;
    else if (p.y > size.y - 1)
        p.y = size.y - 1;
}

void clampPosToBox(sPos& p, const sBox& b) {
    if (b.w >= 1)
        p.x = clampInt(p.x, b.x, b.x + b.w - 1);
    else
        p.x = b.x;
    if (b.h >= 1)
        p.y = clampInt(p.y, b.y, b.y + b.h - 1);
    else
        p.y = b.y;
}

bool moveBoxInside(sBox& b, const sBox& bound) {
    if (b.w > bound.w || b.h > bound.h) return false;
    sPos p{b.x, b.y};
    // The room the box's origin may move in; a box exactly as large as the
    // bound has a room of width 0, which clampPosToBox pins to its origin.
    clampPosToBox(p, {bound.x, bound.y, bound.w - b.w + 1, bound.h - b.h + 1});
    b.x = p.x;
    b.y = p.y;
    return true;
}

// Scales source to the largest size that fits target with its proportions kept, and centres it. A
// 400 x 200 source in a 100 x 100 target is the wider one, so it takes the full width, gets height
// 100 * 200 / 400 = 50 and starts at y = 25. The products are formed in 64 bits, and a very thin
// source still gets one pixel.
bool fitRectCentered(sBox& b, const sSize& target, const sSize& source) {
    float sa = float(source.x) / float(source.y);
    float ta = float(target.x) / float(target.y);
    if (sa == ta) {
        b = {0, 0, target.x, target.y};
    } else if (sa > ta) {
        int32_t h = int32_t(int64_t(target.x) * source.y / source.x);
        if (h < 1) h = 1;
        b = {0, (target.y - h) / 2, target.x, h};
    } else {
        int32_t w = int32_t(int64_t(source.x) * target.y / source.y);
        if (w < 1) w = 1;
        b = {(target.x - w) / 2, 0, w, target.y};
    }
    return true;
}

bool fitBoxNoEnlarge(sBox& b, const sSize& target, const sSize& source) {
    if (source.x <= target.x && source.y <= target.y) {
        b = {(target.x - source.x) / 2, (target.y - source.y) / 2, source.x, source.y};
        return true;
    }
    return fitRectCentered(b, target, source);
}

float vectorLength(float x, float y) {
    // The squares of large floats would overflow in float precision.
    long double lx = x, ly = y;
    return float(sqrtl(lx * lx + ly * ly));
}

sPos fposToPos(const sFPos& f) {
    // The small push keeps a coordinate that rounding left just under a whole number, such as
    // 2.995, from dropping to the pixel before.
    return {int32_t(std::floor(f.x + 0.01f)), int32_t(std::floor(f.y + 0.01f))};
}

sFPos fxPosToFPos(const sFXPos& p) {
    return {float(p.x) * FIX_INV_F, float(p.y) * FIX_INV_F};
}

void rotatePoint(sFPos& p, const sFPos& centre, float angle) {
    // Both offsets are taken before p is written, since the new y still needs the old x.
    long double dx = (long double)p.x - centre.x, dy = (long double)p.y - centre.y;
    long double c = cosl(angle), s = sinl(angle);
    p.x = float(dx * c - dy * s + centre.x);
    p.y = float(dx * s + dy * c + centre.y);
}

// Gives the direction from p0 to p1 in radians, 0 for coinciding points. Vertical directions are
// answered separately, and straight towards negative y gives 3/2 pi, whereas atan2l gives nearly
// -pi/2 for a direction just beside it. Code that compares angles must allow for that jump of a
// full turn.
float vectorAngle(const sFPos& p0, const sFPos& p1) {
    float dx = p1.x - p0.x, dy = p1.y - p0.y;
    if (dx == 0.0f) {
        if (dy == 0.0f) return 0.0f;
        return dy > 0.0f ? 1.5707964f : 4.712389f;
    }
    return float(atan2l(dy, dx));
}

float vectorAnglePos(const sPos& p0, const sPos& p1) {
    return vectorAngle({float(p0.x), float(p0.y)}, {float(p1.x), float(p1.y)});
}

// Takes the angle from the dot product, so it is between 0 and pi and does not tell which side b
// is on.
float vectorAngleBetween(const sFPos& a, const sFPos& centre, const sFPos& b) {
    long double ux = (long double)a.x - centre.x, uy = (long double)a.y - centre.y;
    long double vx = (long double)b.x - centre.x, vy = (long double)b.y - centre.y;
    long double lu = sqrtl(ux * ux + uy * uy), lv = sqrtl(vx * vx + vy * vy);
    if (lu == 0 || lv == 0) return 0.0f;
    long double c = (ux * vx + uy * vy) / (lu * lv);
    // Rounding can push the cosine of parallel vectors slightly past 1, where acosl would return
    // NaN.
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    return float(acosl(c));
}

// Intersects the infinite lines through AB and CD; whether p lies on either segment is not tested.
// s1 and s2 are signed areas of the triangles that A and B form with CD, and p divides AB in the
// ratio s1 to s2. With A (0, 0), B (4, 0), C (1, -1), D (1, 1) they are 1 and 3, so p.x = 4 * 1 /
// 4 = 1.
bool linesIntersect(sFPos& p, const sFPos& A, const sFPos& B, const sFPos& C, const sFPos& D) {
    float dx = D.x - C.x, dy = D.y - C.y;
    float s1 = ((A.y - C.y) * dx - (A.x - C.x) * dy) / 2.0f;
    float s2 = ((C.y - B.y) * dx - (C.x - B.x) * dy) / 2.0f;
    float s = s1 + s2;
    // The sum is zero for parallel lines and for a line given by two equal points.
    if (s == 0.0f) {
        p = {0.0f, 0.0f};
        return false;
    }
    p.x = A.x + (B.x - A.x) * s1 / s;
    p.y = A.y + (B.y - A.y) * s1 / s;
    return true;
}

// Bounds the coordinates before and after the calculation, since nearly parallel lines can meet
// very far away. Each coordinate is clamped on its own, so an end point beyond limit also changes
// the direction of its line.
bool lineIntersection(sFPos& p, const sFPos& A, const sFPos& B, const sFPos& C, const sFPos& D, float limit) {
    auto cl = [limit](sFPos q) {
        return sFPos{clampFloat(q.x, -limit, limit), clampFloat(q.y, -limit, limit)};
    };
    bool ok = linesIntersect(p, cl(A), cl(B), cl(C), cl(D));
    p = cl(p);
    return ok;
}

// Cubic convolution kernel reaching two samples to each side. It is 1 at distance 0 and 0 at 1 and
// 2, so samples are reproduced exactly; halfway between samples the weights are -0.125, 0.625,
// 0.625 and -0.125, which add up to 1.
float bicubicWeight(float x) {
    float t = std::fabs(x);
    if (t <= 1.0f) return t * t * t - 2.0f * t * t + 1.0f;
    if (t <= 2.0f) return -t * t * t + 5.0f * t * t - 8.0f * t + 4.0f;
    return 0.0f;
}

// 16.16 format: 1.5 becomes 98304. There is no saturation as in fixDiv, so the scaled value has to
// fit in fixp.
fixp floatToFix(float f) {
    return fixp(Round((long double)f * 65536.0L));
}

fixp fixDiv(fixp a, fixp b) {
    if (b == 0) return a >= 0 ? INT32_MAX : INT32_MIN;
    // The two scale factors cancel in the division, so the quotient is scaled again: 3.0 / 2.0 is
    // 196608 / 131072 * 65536 = 98304.
    long double q = (long double)a / b * 65536.0L;
    if (q >= 2147483647.0L) return INT32_MAX;
    if (q <= -2147483648.0L) return INT32_MIN;
    return fixp(Round(q));
}

fixp fixSqrt(fixp v) {
    // The square root of a negative length has no meaning; 0 keeps callers' geometry finite.
    if (v <= 0) return 0;
    return fixp(Round(sqrtl((long double)v / 65536.0L) * 65536.0L));
}

fixp fixHypot(fixp x, fixp y) {
    long double fx = (long double)x / 65536.0L, fy = (long double)y / 65536.0L;
    long double r = sqrtl(fx * fx + fy * fy) * 65536.0L;
    // Two legs that fit may have a hypotenuse that does not: 30000 and 30000 give about 42426,
    // past the 32767 limit of the format.
    if (r >= 2147483647.0L) return INT32_MAX;
    return fixp(Round(r));
}

int32_t popCount(uint32_t v) {
    return __builtin_popcount(v);
}

int32_t log2Floor(uint32_t v) {
    // __builtin_clz is undefined for 0, so 0 gets the same answer as 1.
    return v == 0 ? 0 : 31 - __builtin_clz(v);
}

// Reads the exponent field without its bias: 8.0 gives 3, zero and subnormals give -127, infinity
// and NaN give 128. The sign bit is masked away.
int32_t floatExponent(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return int32_t((bits >> 23) & 255) - 127;
}

void reverseBytes(void* p, int32_t n) {
    auto* b = static_cast<uint8_t*>(p);
    for (int32_t i = 0, j = n - 1; i < n / 2; ++i, --j) swapBytes(b[i], b[j]);
}

void fillBytes(void* p, uint8_t b, int32_t n) {
    // A negative n would turn into an enormous size_t.
    if (n > 0) std::memset(p, b, size_t(n));
}

// n counts bytes. The one to three bytes left after the whole words each receive the low byte of
// v, not the continuation of the pattern: with n = 10, bytes 8 and 9 are both the low byte.
// Copying with memcpy lets p be unaligned.
void fillDWordPattern(void* p, uint32_t v, int32_t n) {
    if (n <= 0) return;
    auto* b = static_cast<uint8_t*>(p);
    int32_t words = n / 4;
    for (int32_t i = 0; i < words; ++i) std::memcpy(b + 4 * i, &v, 4);
    for (int32_t i = words * 4; i < n; ++i) b[i] = uint8_t(v);
}

// n is a byte count here too, not a number of words.
void fillDWords(void* p, uint32_t v, int32_t n) {
    fillDWordPattern(p, v, n);
}

void* copyBytes(void* dst, const void* src, int32_t n) {
    // Forwards, one byte at a time: an overlapping copy to a higher address
    // repeats the leading bytes, which pattern fills rely on.
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    for (int32_t i = 0; i < n; ++i) d[i] = s[i];
    return dst;
}

void initRand(SRand& r, uint32_t seed, int32_t min, int32_t max) {
    r.seed = seed;
    r.range = {min, max};
    r.cnt = 0;
    r.val = seed;
}

int32_t nextRand(SRand& r) {
    r.cnt += 1;
    r.val = randStep(r.val);
    return r.range.min + int32_t(mulHigh(uint32_t(r.range.max - r.range.min), r.val));
}

// Jumps ahead in at most 64 rounds whatever n is; n = 5, binary 101, combines the one-step and
// four-step forms.
void skipRand(SRand& r, uint64_t n) {
    // The step is v * a + c modulo 2^32; n steps compose to v * A + C, built
    // by squaring the step (A, C) over the bits of n.
    uint32_t a = 134775813u, c = 1u, A = 1u, C = 0u;
    r.cnt += uint32_t(n);
    for (; n != 0; n >>= 1) {
        if (n & 1u) {
            // Both lines must use the same a and c, those of the current power of two.
            A *= a;
            C = C * a + c;
        }
        // Doing the step twice gives a * a * v + c * (a + 1), so c has to be updated while a still
        // holds the old factor.
        c *= a + 1u;
        a *= a;
    }
    r.val = r.val * A + C;
}

namespace {

inline void swapElements(uint8_t* a, uint8_t* b, int32_t size) {
    if (a == b) return;
    for (int32_t i = 0; i < size; ++i) swapBytes(a[i], b[i]);
}

// Sorts lo .. hi, both inclusive, by repeatedly swapping the largest element to the end and
// shortening the range.
void selectionSortRange(uint8_t* lo, uint8_t* hi, int32_t size, TQuickSortCompare cmp, void* ctx) {
    while (hi > lo) {
        uint8_t* max = lo;
        for (uint8_t* p = lo + size; p <= hi; p += size)
            if (cmp(p, max, ctx) > 0) max = p;
        swapElements(max, hi, size);
        hi -= size;
    }
}

} // namespace

// In-place quicksort with an explicit stack of ranges instead of recursion. lo and hi point to the
// first and last element of the current range, and short ranges go to selectionSortRange. Equal
// elements may change their order.
void quickSort(void* base, int32_t count, int32_t size, TQuickSortCompare cmp, void* ctx) {
    if (count < 2 || size <= 0) return;
    constexpr int kStack = 30;
    constexpr int32_t kCutoff = 8;
    uint8_t* loStack[kStack];
    uint8_t* hiStack[kStack];
    int sp = 0;
    uint8_t* lo = static_cast<uint8_t*>(base);
    // Widening before the multiplication keeps the byte offset from overflowing 32 bits.
    uint8_t* hi = lo + ptrdiff_t(count - 1) * size;

    for (;;) {
        int64_t n = (hi - lo) / size + 1;
        if (n <= kCutoff) {
            selectionSortRange(lo, hi, size, cmp, ctx);
        } else {
            // The middle element becomes the pivot and waits at lo, so input that is already
            // sorted still splits evenly.
            swapElements(lo + (n / 2) * size, lo, size);
            uint8_t* i = lo;
            // The scans step before they compare, so i starts on the pivot and j one element past
            // the end.
            uint8_t* j = hi + size;
            for (;;) {
                do i += size;
                while (i <= hi && cmp(i, lo, ctx) <= 0);
                do j -= size;
                while (j > lo && cmp(j, lo, ctx) >= 0);
                // Both scans pass over elements equal to the pivot. If all are equal, i runs past
                // hi and j down to lo, and neither side has anything left to sort.
                if (j < i) break;
                swapElements(i, j, size);
            }
            // The pivot lands in its final place at j. Elements between j and i equal it, so just
            // lo .. j - size and i .. hi remain.
            swapElements(lo, j, size);
            // Push the larger part, go on with the smaller: the stack stays
            // below log2(count) entries.
            if ((j - 1 - lo) >= (hi - i)) {
                if (lo + size < j) {
                    loStack[sp] = lo;
                    hiStack[sp] = j - size;
                    ++sp;
                }
                if (i < hi) {
                    lo = i;
                    continue;
                }
            } else {
                if (i < hi) {
                    loStack[sp] = i;
                    hiStack[sp] = hi;
                    ++sp;
                }
                if (lo + size < j) {
                    hi = j - size;
                    continue;
                }
            }
        }
        // Reached when the current range is sorted or its smaller part has fewer than two
        // elements; the next postponed range is then taken up.
        if (sp == 0) return;
        --sp;
        lo = loStack[sp];
        hi = hiStack[sp];
    }
}

TSupportSIMDType detectSimdSupport() {
    unsigned eax, ebx, ecx, edx;
    // x86-64 processors always have the identification instruction.
    if (__get_cpuid_max(0, nullptr) < 1) return stNoSIMD;
    __cpuid(1, eax, ebx, ecx, edx);
    const struct {
        unsigned* reg;
        unsigned bit;
        TSupportSIMDType level;
    } steps[] = {{&edx, 23, stMMX},  {&edx, 25, stSSE},   {&edx, 26, stSSE2}, {&ecx, 0, stSSE3},
                 {&ecx, 9, stSSSE3}, {&ecx, 19, stSSE41}, {&ecx, 20, stSSE42}};
    TSupportSIMDType r = stNoSIMD;
    for (const auto& s : steps) {
        // The table must stay in ascending order: the first missing feature ends the search, even
        // if a later bit is set.
        if (!(*s.reg & (1u << s.bit))) break;
        r = s.level;
    }
    return r;
}

bool isKeyDown(int32_t virtualKey) {
    // Masking with 0x80 ignores the toggle state that keys such as Caps Lock report in bit 0.
    return (GetKeyState(virtualKey) & 0x80) != 0;
}

int32_t setSystemCursor(int32_t id) {
    return uiServices().setCursor(id);
}

int32_t setWaitCursor() {
    return setSystemCursor(IDC_WAIT_ID);
}
