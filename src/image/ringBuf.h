// A ring of fixed-size values shaped like an undo/redo history.
//
// The ring holds backMax + foreMax values. backCnt counts the values at and
// behind the top (the present one and what an undo can go back to), foreCnt
// the undone values ahead of it that a redo can bring back. Adding a value
// drops whatever lay ahead, and once backMax values are held the oldest one
// falls out. Undo (last) and redo (next) only move the top.
#pragma once

#include <cstdint>

class CRingBuf {
public:
    uint32_t bufLen = 0; // bytes of the ring: elmLen * (backMax + foreMax)
    uint8_t* bufPtr = nullptr;
    uint32_t elmLen = 0; // bytes a value
    int32_t backMax = 0;
    int32_t foreMax = 0;
    int32_t backCnt = 0;
    int32_t foreCnt = 0;
    uint8_t* topPtr = nullptr; // the current value

    // No memory yet; alloc or realloc sizes the ring later.
    explicit CRingBuf(int32_t elmLen);
    CRingBuf(int32_t elmLen, int32_t backMax, int32_t foreMax);
    virtual ~CRingBuf();
    CRingBuf(const CRingBuf&) = delete;
    CRingBuf& operator=(const CRingBuf&) = delete;

    // A fresh, empty ring. False, and nothing changed, when elmLen < 1,
    // backMax < 1, foreMax < 0 or the ring would not fit 32 bits of bytes;
    // false with no memory left when the allocation is refused.
    bool alloc(int32_t elmLen, int32_t backMax, int32_t foreMax);
    bool isValid() const { return bufPtr && topPtr && backMax > 0; }
    // Empties the ring, keeping its memory; false when not valid.
    bool restart();
    // Frees the memory and zeroes every field, elmLen included.
    void freeBuf();

    // Overwrites the value at the top (elmLen bytes from v); a backCnt of 0
    // becomes 1. False when the ring has no memory.
    bool setValue(const void* v);
    // Stores v one place ahead of the top and makes it the top; drops the
    // values ahead. False when the ring has no memory.
    bool addValue(const void* v);
    // Discards the top value and the values ahead; false when backCnt is 0.
    bool delValue();
    // Undo step: the top moves back, its value becomes the first one ahead.
    bool last();
    // Redo step: the first value ahead becomes the top.
    bool next();
    // The value at the top; false when backCnt is 0.
    bool getTopValue(void* v) const;
    // offset 0: the top; k > 0: k places ahead (k <= foreCnt); -k: k places
    // behind (k <= backCnt - 1). The top does not move.
    bool getValue(int32_t offset, void* v) const;
    // foreCnt := 0; returns the old foreCnt.
    int32_t clearForeCnt();
    // New maxima keeping the newest min(backCnt, backMax) values behind and
    // the nearest min(foreCnt, foreMax) values ahead, in order.
    bool realloc(int32_t newBack, int32_t newFore);

protected:
    int32_t slotCount() const { return elmLen ? int32_t(bufLen / elmLen) : 0; }
    uint8_t* slotAt(int32_t offset) const;
    void advanceTop();
    void retreatTop();
};

// A ring of 32-bit values passed by value (the event manager's table of event
// start offsets).
class CRingBufDWORD : public CRingBuf {
public:
    CRingBufDWORD() : CRingBuf(4) {}
    CRingBufDWORD(int32_t backMax, int32_t foreMax) : CRingBuf(4, backMax, foreMax) {}

    bool alloc(int32_t backMax, int32_t foreMax) { return CRingBuf::alloc(4, backMax, foreMax); }
    bool setValue(uint32_t v) { return CRingBuf::setValue(&v); }
    bool addValue(uint32_t v) { return CRingBuf::addValue(&v); }
    // The value at the top without looking at backCnt; 0 when there is no
    // memory.
    uint32_t getTopValue() const;
    // The value at the top; false when backCnt is 0.
    bool getTopValue(uint32_t& v) const { return CRingBuf::getTopValue(&v); }
    bool getValue(int32_t offset, uint32_t& v) const { return CRingBuf::getValue(offset, &v); }
};
