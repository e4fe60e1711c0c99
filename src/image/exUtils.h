// Geometry records, 16.16 fixed point, small numeric and memory helpers.
//
// Every image, layer, selection and event speaks in these records. Rectangles
// are half-open: an sRect covers x0 <= x < x1 and y0 <= y < y1. All functions
// are free functions on plain values; nothing here allocates or keeps state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/Numeric.h"

using Byte = uint8_t;
using Word = uint16_t;
using Cardinal = uint32_t;
using DWORD = uint32_t;

struct sSize {
    int32_t x, y;
    bool operator==(const sSize&) const = default;
};
struct sPos {
    int32_t x, y;
    bool operator==(const sPos&) const = default;
};
using TPoint = sPos;

struct sRect {
    int32_t x0, y0, x1, y1;
    bool operator==(const sRect&) const = default;
    sPos p0() const { return {x0, y0}; }
    sPos p1() const { return {x1, y1}; }
};
// The platform rectangle (left, top, right, bottom, right and bottom exclusive)
// has the same layout and meaning as sRect.
using TRect = sRect;

struct sBox {
    int32_t x, y, w, h;
    bool operator==(const sBox&) const = default;
    sPos pos() const { return {x, y}; }
    sSize size() const { return {w, h}; }
};
struct sRange {
    int32_t min, max;
    bool operator==(const sRange&) const = default;
};
struct sFRange {
    float min, max;
};
struct sFPos {
    float x, y;
    bool operator==(const sFPos&) const = default;
};
struct sFSize {
    float x, y;
};
struct sFRect {
    float x0, y0, x1, y1;
    bool operator==(const sFRect&) const = default;
};
struct sFXPos {
    fixp x, y;
    bool operator==(const sFXPos&) const = default;
};
struct sFXSize {
    fixp x, y;
};
struct TFraction {
    int32_t Numerator, Denominator;
};
struct SRand {
    uint32_t seed;
    sRange range;
    uint32_t cnt;
    uint32_t val;
};
union LDATA {
    int32_t all;
    struct {
        uint16_t w0, w1;
    };
    struct {
        int16_t s0, s1;
    };
    struct {
        uint8_t b0, b1, b2, b3;
    };
    float _float;
};

static_assert(sizeof(sRect) == 16 && sizeof(sBox) == 16 && sizeof(sSize) == 8 && sizeof(SRand) == 20);
static_assert(sizeof(LDATA) == 4);

using psSize = sSize*;
using psPos = sPos*;
using psRect = sRect*;
using psBox = sBox*;
using psRange = sRange*;
using psFPos = sFPos*;
using psFSize = sFSize*;
using psFXPos = sFXPos*;
using psFXSize = sFXSize*;
using pasPos = sPos*;
using pasFPos = sFPos*;
using paInt = int32_t*;
using paBYTE = uint8_t*;
using pfixp = fixp*;
using TBoolArray = std::vector<bool>;

enum TSupportSIMDType {
    stNoCPUID,
    stNoSIMD,
    stMMX,
    stSSE,
    stSSE2,
    stSSE3,
    stSSSE3,
    stSSE41,
    stSSE42,
    stAVX,
    stAVX2
};

// ---- integers, ranges, swaps ----
inline bool inRange(int32_t v, int32_t lo, int32_t hi) {
    return lo <= v && v <= hi;
}
inline bool inRangeF(float v, float lo, float hi) {
    return lo <= v && v <= hi;
}
// When lo > hi the result is hi.
inline int32_t clampInt(int32_t v, int32_t lo, int32_t hi) {
    int32_t r = v > lo ? v : lo;
    return r < hi ? r : hi;
}
inline void clampIntVar(int32_t& v, int32_t lo, int32_t hi) {
    if (v < lo)
        v = lo;
    else if (v > hi)
        v = hi;
}
inline float clampFloat(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
void makeRange(sRange& r, int32_t a, int32_t b);
void extendRange(sRange& r, int32_t v);
inline bool rangeContains(const sRange& r, int32_t v) {
    return r.min <= v && v <= r.max;
}
void minMax3(int32_t& a, int32_t& b, int32_t c);
template <class T>
requires(sizeof(T) == 4) inline void swapInt(T& a, T& b) {
    T t = a;
    a = b;
    b = t;
}
inline void swapBytes(uint8_t& a, uint8_t& b) {
    uint8_t t = a;
    a = b;
    b = t;
}
inline void swapBytes16(uint16_t& w) {
    w = static_cast<uint16_t>((w >> 8) | (w << 8));
}
float fractionToFloat(const TFraction& f);

// ---- building and converting rectangles ----
inline sRect rectFromSize(const sSize& s) {
    return {0, 0, s.x, s.y};
}
inline TRect tRectFromSize(const sSize& s) {
    return {0, 0, s.x, s.y};
}
inline sBox boxFromSize(const sSize& s) {
    return {0, 0, s.x, s.y};
}
inline sBox makeBox(const sPos& p, const sSize& s) {
    return {p.x, p.y, s.x, s.y};
}
inline sRect rectFromPosSize(const sPos& p, const sSize& s) {
    return {p.x, p.y, p.x + s.x, p.y + s.y};
}
sBox boxFromPoints(const sPos& p, const sPos& q);
inline sRect boxToRect(const sBox& b) {
    return {b.x, b.y, b.x + b.w, b.y + b.h};
}
inline TRect boxToTRect(const sBox& b) {
    return boxToRect(b);
}
inline sBox rectToBox(const sRect& r) {
    return {r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
}
inline sBox tRectToBox(const TRect& r) {
    return rectToBox(r);
}
inline sSize rectSize(const sRect& r) {
    return {r.x1 - r.x0, r.y1 - r.y0};
}
inline int32_t rectArea(const sRect& r) {
    return (r.x1 - r.x0) * (r.y1 - r.y0);
}
inline sFRect boxToFRect(const sBox& b) {
    return {float(b.x), float(b.y), float(b.x + b.w), float(b.y + b.h)};
}
sRect fRectToRect(const sFRect& f);
sBox fRectToBox(const sFRect& f);
sFRect fRectFromPoints(const sFPos& p, const sFPos& q);
inline void clearRect(sRect& r) {
    r = {0, 0, 0, 0};
}
inline void clearRect(sBox& b) {
    b = {0, 0, 0, 0};
}

// ---- moving, growing, combining ----
inline void offsetRect(sRect& r, int32_t dx, int32_t dy) {
    r.x0 += dx;
    r.x1 += dx;
    r.y0 += dy;
    r.y1 += dy;
}
inline void offsetPos(sPos& p, int32_t dx, int32_t dy) {
    p.x += dx;
    p.y += dy;
}
inline void offsetPos(sBox& b, int32_t dx, int32_t dy) {
    b.x += dx;
    b.y += dy;
}
inline void deflateRect(sRect& r, int32_t d) {
    r = {r.x0 + d, r.y0 + d, r.x1 - d, r.y1 - d};
}
inline void inflateRect(sRect& r, int32_t d) {
    r = {r.x0 - d, r.y0 - d, r.x1 + d, r.y1 + d};
}
inline void deflateBox(sBox& b, int32_t d) {
    b = {b.x + d, b.y + d, b.w - 2 * d, b.h - 2 * d};
}
void extendRectByPoint(sRect& r, const sPos& p);
void extendRectByCorners(sRect& r, const sRect& s);
void unionRect(sRect& r, const sRect& s);
void unionBox(sBox& b, const sBox& c);
// Writes the bands of outer not covered by inner (top, left, right, bottom);
// returns how many (0..4). out must hold 4 rectangles.
int32_t rectDifference(const sRect& inner, const sRect& outer, sRect* out);

// ---- clipping and tests (true when the result is not empty) ----
// A false result may leave r partly changed.
bool intersectRect(sRect& r, const sRect& clip);
bool intersectFRect(sFRect& f, const sFRect& clip);
bool clipRectToSize(sRect& r, const sSize& size);
bool intersectBoxRect(sBox& b, const sRect& clip);
bool intersectBox(sBox& b, const sBox& clip);
bool clipBoxToSize(sBox& b, const sSize& size);
inline bool ptInRect(const sRect& r, const sPos& p) {
    return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1;
}
inline bool ptInFRect(const sFRect& f, float x, float y) {
    return f.x0 <= x && x < f.x1 && f.y0 <= y && y < f.y1;
}
inline bool ptInBox(const sBox& b, const sPos& p) {
    return b.x <= p.x && p.x < b.x + b.w && b.y <= p.y && p.y < b.y + b.h;
}
inline bool ptInSize(const sPos& p, const sSize& s) {
    return 0 <= p.x && p.x <= s.x - 1 && 0 <= p.y && p.y <= s.y - 1;
}
// Compared unsigned, so negative coordinates fail.
inline bool isInsideSize(int32_t x, int32_t y, int32_t w, int32_t h) {
    return uint32_t(x) < uint32_t(w) && uint32_t(y) < uint32_t(h);
}
inline bool isInsideSizeInclusive(int32_t x, int32_t y, int32_t w, int32_t h) {
    return uint32_t(x) <= uint32_t(w) && uint32_t(y) <= uint32_t(h);
}
inline bool sizeContainsSize(const sSize& a, const sSize& b) {
    return b.x <= a.x && b.y <= a.y;
}
inline bool boxInsideSize(const sBox& b, const sSize& s) {
    return b.x >= 0 && b.y >= 0 && b.x + b.w <= s.x && b.y + b.h <= s.y;
}
void clampPosToSize(sPos& p, const sSize& size);
void clampPosToBox(sPos& p, const sBox& b);
bool moveBoxInside(sBox& b, const sBox& bound);
bool fitRectCentered(sBox& b, const sSize& target, const sSize& source);
bool fitBoxNoEnlarge(sBox& b, const sSize& target, const sSize& source);

// ---- float vectors (radians) ----
float vectorLength(float x, float y);
sPos fposToPos(const sFPos& f);
sFPos fxPosToFPos(const sFXPos& p);
void rotatePoint(sFPos& p, const sFPos& centre, float angle);
float vectorAngle(const sFPos& p0, const sFPos& p1);
float vectorAnglePos(const sPos& p0, const sPos& p1);
float vectorAngleBetween(const sFPos& a, const sFPos& centre, const sFPos& b);
bool linesIntersect(sFPos& p, const sFPos& A, const sFPos& B, const sFPos& C, const sFPos& D);
bool lineIntersection(sFPos& p, const sFPos& A, const sFPos& B, const sFPos& C, const sFPos& D, float limit);
float bicubicWeight(float x);

// ---- 16.16 fixed point ----
fixp floatToFix(float f);
inline float fixToFloat(fixp v) {
    return float(v) * FIX_INV_F;
}
inline fixp fixMul(fixp a, fixp b) {
    return static_cast<fixp>((int64_t(a) * int64_t(b)) >> 16);
}
// The divisor must not be 0.
fixp fixDiv(fixp a, fixp b);
fixp fixSqrt(fixp v);
fixp fixHypot(fixp x, fixp y);
inline int32_t fixToInt(fixp v) {
    return v >> 16;
}
inline int32_t fixFloorInt(fixp v) {
    return v >> 16;
}
inline int32_t fixCeilInt(fixp v) {
    return static_cast<int32_t>((uint32_t(v) + 65535u) & 0xFFFF0000u) >> 16;
}
inline fixp fixCeil(fixp v) {
    return static_cast<fixp>((uint32_t(v) + 65535u) & 0xFFFF0000u);
}
inline int32_t fixFrac(fixp v) {
    return v & 0xFFFF;
}
inline int32_t roundToInt(float f) {
    return static_cast<int32_t>(Round(f));
}

// ---- bits, memory, random numbers ----
int32_t popCount(uint32_t v);
int32_t log2Floor(uint32_t v);
int32_t floatExponent(float f);
inline int32_t shiftRightArith(int32_t v, int32_t n) {
    return v >> (n & 31);
}
inline void prefetchRead(const void* p) {
    __builtin_prefetch(p, 0);
}
void reverseBytes(void* p, int32_t n);
void fillBytes(void* p, uint8_t b, int32_t n);
void fillDWordPattern(void* p, uint32_t v, int32_t n);
void fillDWords(void* p, uint32_t v, int32_t n);
void* copyBytes(void* dst, const void* src, int32_t n);
void initRand(SRand& r, uint32_t seed, int32_t min, int32_t max);
inline uint32_t randStep(uint32_t v) {
    return v * 134775813u + 1u;
}
inline uint32_t mulHigh(uint32_t a, uint32_t b) {
    return uint32_t((uint64_t(a) * b) >> 32);
}
// A value in min .. max-1 (min when the range is empty).
int32_t nextRand(SRand& r);
// Moves r on by n draws as n calls of nextRand would, in O(log n) steps.
void skipRand(SRand& r, uint64_t n);

// ---- sorting, processor ----
using TQuickSortCompare = int32_t (*)(const void* p, const void* q, void* ctx);
// In-place, not stable; see the implementation for the exact pivot rule that
// replay of stored orders depends on.
void quickSort(void* base, int32_t count, int32_t size, TQuickSortCompare compare, void* ctx = nullptr);
TSupportSIMDType detectSimdSupport();

// ---- input utilities (through the application's UI services) ----
bool isKeyDown(int32_t virtualKey);
int32_t setSystemCursor(int32_t id);
int32_t setWaitCursor();
