// Counted blocks of fixed-size elements, as plain value records.
//
// The tiled images, the event store, strokes and fills keep their
// variable-length data in these records rather than in std::vector: the
// records are copied, moved and zeroed as plain bytes, an all-zero record is
// the empty state, and a block can be handed over (dynMove, dynDetach) without
// copying. Memory comes from malloc/realloc and goes back with free, so a
// detached block is released with free().
//
// Every operation that allocates answers success as a bool and, on failure,
// leaves the record empty (no memory) unless its comment says otherwise. Byte
// sizes are computed in 64 bits; a negative count or element size fails.
#pragma once

#include <cstdint>

#include "image/exUtils.h"

struct SDynArray {
    int32_t num;  // elements
    void* ptr;    // num * size bytes, or none
    int32_t size; // bytes an element
};
using PDynArray = SDynArray*;

// A size.x by size.y grid of elements, row-major; num = size.x * size.y.
struct SDynArray2D {
    sSize size;
    int32_t num;
    int32_t elmsz;
    void* ptr;
};

struct SDynPos {
    int32_t num;
    pasPos ptr;
};

struct SDynFPos {
    int32_t num;
    pasFPos ptr;
};

// ---- SDynArray ----
void dynInit(SDynArray& a);
inline bool dynIsValid(const SDynArray& a) {
    return a.ptr != nullptr;
}
inline int64_t dynByteSize(const SDynArray& a) {
    return int64_t(a.num) * int64_t(a.size);
}
// Every byte := b; false when a has no memory.
bool dynFillByte(SDynArray& a, uint8_t b);
void dynFree(SDynArray& a);
// Hands the block to the caller (release it with free()) and zeroes the record.
void* dynDetach(SDynArray& a);
// A new element size discards the old block; the same size keeps the leading
// bytes across a change of count. New bytes are not cleared. Nothing happens
// (true) when a holds memory of that count already.
bool dynAlloc(SDynArray& a, int32_t size, int32_t num);
// Keeps min(old bytes, new bytes) across any change of size or count. When the
// new block cannot be had, a keeps its old block and contents.
bool dynResize(SDynArray& a, int32_t size, int32_t num);
// Takes src over when dst has no memory (src is zeroed); else false.
bool dynMove(SDynArray& dst, SDynArray& src);
// dst := a copy of src. An empty src is moved in when dst has no memory
// (true), and refused otherwise (false).
bool dynCopy(SDynArray& dst, const SDynArray& src);

// ---- SDynArray2D ----
void dyn2DInit(SDynArray2D& a);
inline bool dyn2DIsValid(const SDynArray2D& a) {
    return a.ptr != nullptr;
}
inline int64_t dyn2DByteSize(const SDynArray2D& a) {
    return int64_t(a.num) * int64_t(a.elmsz);
}
bool dyn2DFillByte(SDynArray2D& a, uint8_t b);
// Copies the elmsz bytes at element into every element; false without memory.
bool dyn2DFillElement(SDynArray2D& a, const void* element);
void dyn2DFree(SDynArray2D& a);
// Same rules as dynAlloc with (w, h) in place of the count; w * h must fit
// in 32 bits.
bool dyn2DAlloc(SDynArray2D& a, int32_t elmsz, int32_t w, int32_t h);

// ---- point lists ----
void dynPosInit(SDynPos& a);
inline bool dynPosIsValid(const SDynPos& a) {
    return a.ptr != nullptr;
}
void dynPosFree(SDynPos& a);
bool dynPosAlloc(SDynPos& a, int32_t num);

void dynFPosInit(SDynFPos& a);
inline bool dynFPosIsValid(const SDynFPos& a) {
    return a.ptr != nullptr;
}
void dynFPosFree(SDynFPos& a);
bool dynFPosAlloc(SDynFPos& a, int32_t num);
