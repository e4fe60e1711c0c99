#include "image/ringBuf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes of a ring, or 0 when the sizes are unusable or bufLen cannot hold it.
uint32_t ringBytes(int32_t elm, int32_t back, int32_t fore) {
    if (elm < 1 || back < 1 || fore < 0) return 0;
    uint64_t bytes = uint64_t(elm) * (uint64_t(back) + uint64_t(fore));
    return bytes > UINT32_MAX ? 0 : uint32_t(bytes);
}

} // namespace

CRingBuf::CRingBuf(int32_t elmLen_) : elmLen(elmLen_ > 0 ? uint32_t(elmLen_) : 0) {}

CRingBuf::CRingBuf(int32_t elmLen_, int32_t backMax_, int32_t foreMax_) : CRingBuf(elmLen_) {
    alloc(elmLen_, backMax_, foreMax_);
}

CRingBuf::~CRingBuf() {
    std::free(bufPtr);
}

bool CRingBuf::alloc(int32_t elmLen_, int32_t backMax_, int32_t foreMax_) {
    uint32_t bytes = ringBytes(elmLen_, backMax_, foreMax_);
    if (!bytes) return false;
    freeBuf();
    elmLen = uint32_t(elmLen_);
    backMax = backMax_;
    foreMax = foreMax_;
    // Cleared so that reading a place never written (getValue(0) or
    // getTopValue on a fresh ring) gives zeros, not stale heap bytes.
    bufPtr = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!bufPtr) return false;
    bufLen = bytes;
    topPtr = bufPtr;
    return true;
}

bool CRingBuf::restart() {
    if (!isValid()) return false;
    topPtr = bufPtr;
    backCnt = 0;
    foreCnt = 0;
    return true;
}

void CRingBuf::freeBuf() {
    std::free(bufPtr);
    bufLen = 0;
    bufPtr = nullptr;
    elmLen = 0;
    backMax = 0;
    foreMax = 0;
    backCnt = 0;
    foreCnt = 0;
    topPtr = nullptr;
}

uint8_t* CRingBuf::slotAt(int32_t offset) const {
    int32_t n = slotCount();
    int32_t top = int32_t((topPtr - bufPtr) / elmLen);
    int32_t i = int32_t((int64_t(top) + offset) % n);
    if (i < 0) i += n;
    return bufPtr + size_t(i) * elmLen;
}

void CRingBuf::advanceTop() {
    if (topPtr + elmLen < bufPtr + bufLen)
        topPtr += elmLen;
    else
        topPtr = bufPtr;
}

void CRingBuf::retreatTop() {
    if (topPtr > bufPtr)
        topPtr -= elmLen;
    else
        topPtr = bufPtr + bufLen - elmLen;
}

bool CRingBuf::setValue(const void* v) {
    if (!isValid()) return false;
    std::memcpy(topPtr, v, elmLen);
    if (backCnt == 0) {
        backCnt = 1;
        // With every value undone and the ring full, the top place holds the
        // farthest redo value, which has just been overwritten.
        foreCnt = std::min(foreCnt, slotCount() - 1);
    }
    return true;
}

bool CRingBuf::addValue(const void* v) {
    if (!isValid()) return false;
    advanceTop();
    std::memcpy(topPtr, v, elmLen);
    if (backCnt < backMax) ++backCnt;
    foreCnt = 0;
    return true;
}

bool CRingBuf::delValue() {
    if (backCnt <= 0) return false;
    retreatTop();
    --backCnt;
    foreCnt = 0;
    return true;
}

bool CRingBuf::last() {
    if (backCnt <= 0) return false;
    retreatTop();
    --backCnt;
    ++foreCnt;
    return true;
}

bool CRingBuf::next() {
    if (foreCnt <= 0) return false;
    advanceTop();
    ++backCnt;
    --foreCnt;
    return true;
}

bool CRingBuf::getTopValue(void* v) const {
    if (backCnt <= 0 || !isValid()) return false;
    std::memcpy(v, topPtr, elmLen);
    return true;
}

bool CRingBuf::getValue(int32_t offset, void* v) const {
    if (!isValid()) return false;
    if (offset > foreCnt) return false;
    if (offset < 0 && offset < 1 - backCnt) return false;
    std::memcpy(v, slotAt(offset), elmLen);
    return true;
}

int32_t CRingBuf::clearForeCnt() {
    int32_t old = foreCnt;
    foreCnt = 0;
    return old;
}

bool CRingBuf::realloc(int32_t newBack, int32_t newFore) {
    if (newBack == backMax && newFore == foreMax) return true;
    if (newBack < 1 || elmLen < 1) return false;
    int32_t keepBack = std::min(backCnt, newBack);
    int32_t keepFore = std::min(foreCnt, newFore);
    // Redo values without a present value to hang from cannot be kept.
    if (keepFore >= 1 && keepBack < 1) return false;
    uint32_t bytes = ringBytes(int32_t(elmLen), newBack, newFore);
    if (!bytes) return false;
    auto* ring = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!ring) return false;

    // Oldest kept value first, so the old top lands at place keepBack - 1.
    uint8_t* d = ring;
    for (int32_t k = keepBack - 1; k >= 0; --k, d += elmLen) std::memcpy(d, slotAt(-k), elmLen);
    for (int32_t k = 1; k <= keepFore; ++k, d += elmLen) std::memcpy(d, slotAt(k), elmLen);

    std::free(bufPtr);
    bufPtr = ring;
    bufLen = bytes;
    // With nothing kept the top sits on the last place, so the next addValue
    // wraps to the first.
    topPtr = keepBack > 0 ? ring + size_t(keepBack - 1) * elmLen : ring + bytes - elmLen;
    backCnt = keepBack;
    foreCnt = keepFore;
    backMax = newBack;
    foreMax = newFore;
    return true;
}

uint32_t CRingBufDWORD::getTopValue() const {
    if (!topPtr) return 0;
    uint32_t v;
    std::memcpy(&v, topPtr, 4);
    return v;
}
