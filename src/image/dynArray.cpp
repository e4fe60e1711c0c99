/*
 * Manages malloc blocks described by small records of pointer, count and element size. Allocation
 * goes through blockBytes, which checks the byte count, and then reallocBlock, which either
 * returns a block of that size or frees the old one. The record is updated only after that, so a
 * null pointer goes with zeroed counts after a failed allocation. The grid and point list versions
 * repeat the scheme of the plain array with their own count rules.
 */
#include "image/dynArray.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Byte count of num elements of size bytes, or -1 when either is negative or
// the product cannot be a block on this machine.
int64_t blockBytes(int32_t num, int32_t size) {
    if (num < 0 || size < 0) return -1;
    int64_t bytes = int64_t(num) * int64_t(size);
    // Two non-negative 32-bit factors multiply to less than 2^62, so the product itself cannot
    // overflow; this test matters where ptrdiff_t is narrower than 64 bits.
    if (uint64_t(bytes) > uint64_t(PTRDIFF_MAX)) return -1;
    return bytes;
}

// Resizes p to bytes, keeping its leading bytes. A zero or invalid size, or a
// refused allocation, frees p and answers false, so the caller never keeps a
// block that does not match its record.
bool reallocBlock(void*& p, int64_t bytes) {
    if (bytes <= 0) {
        std::free(p);
        p = nullptr;
        return false;
    }
    // A failed realloc leaves the old block allocated, so the result goes to q first and p can
    // still be freed.
    void* q = std::realloc(p, size_t(bytes));
    if (!q) {
        std::free(p);
        p = nullptr;
        return false;
    }
    p = q;
    return true;
}

} // namespace

// ---- SDynArray ----

void dynInit(SDynArray& a) {
    a = SDynArray{};
}

bool dynFillByte(SDynArray& a, uint8_t b) {
    if (!a.ptr) return false;
    std::memset(a.ptr, b, size_t(dynByteSize(a)));
    return true;
}

void dynFree(SDynArray& a) {
    std::free(a.ptr);
    dynInit(a);
}

void* dynDetach(SDynArray& a) {
    void* p = a.ptr;
    dynInit(a);
    return p;
}

bool dynAlloc(SDynArray& a, int32_t size, int32_t num) {
    // Bytes laid out for another element size mean nothing under the new one.
    if (size != a.size) dynFree(a);
    if (a.ptr && num == a.num) return true;
    // On failure the old block is already freed; dynInit only clears the stale count and size.
    if (!reallocBlock(a.ptr, blockBytes(num, size))) {
        dynInit(a);
        return false;
    }
    a.num = num;
    a.size = size;
    return true;
}

// Works through a second record because dynAlloc would discard the bytes on a new element size. A
// count of 0 fails and leaves a as it was.
bool dynResize(SDynArray& a, int32_t size, int32_t num) {
    if (!a.ptr) return dynAlloc(a, size, num);
    if (size == a.size && num == a.num) return true;
    SDynArray t{};
    if (!dynAlloc(t, size, num)) return false;
    // From 6 elements of 4 bytes to 3 of 6, min(24, 18) = 18 bytes are kept.
    int64_t keep = dynByteSize(a) < dynByteSize(t) ? dynByteSize(a) : dynByteSize(t);
    std::memcpy(t.ptr, a.ptr, size_t(keep));
    std::free(a.ptr);
    a = t;
    return true;
}

bool dynMove(SDynArray& dst, SDynArray& src) {
    // Overwriting a live pointer would leak its block.
    if (dst.ptr) return false;
    dst = src;
    dynInit(src);
    return true;
}

bool dynCopy(SDynArray& dst, const SDynArray& src) {
    if (src.ptr) {
        // Reuses the block of dst where it can; on failure dst has lost its former contents.
        if (!dynAlloc(dst, src.size, src.num)) return false;
        std::memcpy(dst.ptr, src.ptr, size_t(dynByteSize(src)));
        return true;
    }
    if (dst.ptr) return false;
    dst = src;
    return true;
}

// ---- SDynArray2D ----

void dyn2DInit(SDynArray2D& a) {
    a = SDynArray2D{};
}

bool dyn2DFillByte(SDynArray2D& a, uint8_t b) {
    if (!a.ptr) return false;
    std::memset(a.ptr, b, size_t(dyn2DByteSize(a)));
    return true;
}

bool dyn2DFillElement(SDynArray2D& a, const void* element) {
    if (!a.ptr || !element) return false;
    auto* d = static_cast<uint8_t*>(a.ptr);
    for (int32_t i = 0; i < a.num; ++i, d += a.elmsz) std::memcpy(d, element, size_t(a.elmsz));
    return true;
}

void dyn2DFree(SDynArray2D& a) {
    std::free(a.ptr);
    dyn2DInit(a);
}

// Kept bytes stay in linear order, not in place: widening from 4 to 5 turns old element (0, 1),
// index 4, into (4, 0).
bool dyn2DAlloc(SDynArray2D& a, int32_t elmsz, int32_t w, int32_t h) {
    if (elmsz != a.elmsz) dyn2DFree(a);
    if (a.ptr && w == a.size.x && h == a.size.y) return true;
    int64_t num = (w < 0 || h < 0) ? -1 : int64_t(w) * int64_t(h);
    // If the count is out of range, reallocBlock is never called and the old block still exists,
    // hence dyn2DFree below and not just dyn2DInit.
    if (num < 0 || num > INT32_MAX || !reallocBlock(a.ptr, blockBytes(int32_t(num), elmsz))) {
        dyn2DFree(a);
        return false;
    }
    a.size = {w, h};
    a.num = int32_t(num);
    a.elmsz = elmsz;
    return true;
}

// ---- point lists ----

namespace {

template <class R> bool posListAlloc(R& a, int32_t num) {
    if (a.ptr && num == a.num) return true;
    void* p = a.ptr;
    if (!reallocBlock(p, blockBytes(num, 8))) {
        a.num = 0;
        a.ptr = nullptr;
        return false;
    }
    a.num = num;
    a.ptr = static_cast<decltype(a.ptr)>(p);
    return true;
}

} // namespace

// posListAlloc counts 8 bytes a point for both lists.
static_assert(sizeof(sPos) == 8 && sizeof(sFPos) == 8);

void dynPosInit(SDynPos& a) {
    a = SDynPos{};
}

void dynPosFree(SDynPos& a) {
    std::free(a.ptr);
    dynPosInit(a);
}

bool dynPosAlloc(SDynPos& a, int32_t num) {
    return posListAlloc(a, num);
}

void dynFPosInit(SDynFPos& a) {
    a = SDynFPos{};
}

void dynFPosFree(SDynFPos& a) {
    std::free(a.ptr);
    dynFPosInit(a);
}

bool dynFPosAlloc(SDynFPos& a, int32_t num) {
    return posListAlloc(a, num);
}
