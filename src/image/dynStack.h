// A fixed-capacity stack of fixed-size elements.
//
// The capacity is chosen once; a push that does not fit is refused and
// remembered in overflow, so that a caller working through a large area (the
// seed fill) can stop and report a partial result instead of growing without
// bound. Elements can be taken from the top (pop) or from the bottom
// (unshift), which lets the same store serve as a first-in-first-out list.
#pragma once

#include <cstdint>

#include "image/dynArray.h"

class CDynStack {
public:
    SDynArray dataAry{};        // capacity elements
    bool overflow = false;      // a push was refused since the last reset
    uint8_t* dataTop = nullptr; // next free element
    int32_t count = 0;          // elements held

    CDynStack(int32_t elementSize, int32_t capacity);
    virtual ~CDynStack();
    CDynStack(const CDynStack&) = delete;
    CDynStack& operator=(const CDynStack&) = delete;

    bool isOk() const { return dynIsValid(dataAry); }
    bool isEmpty() const { return count < 1; }
    bool isFull() const { return count >= dataAry.num; }
    // Empties the stack and clears overflow; false when there is no memory.
    bool resetStack();
    // Copies dataAry.size bytes from element; false (and overflow set) when full.
    bool push(const void* element);
    // Copies the newest element out; false when empty.
    bool pop(void* element);
    // Copies the oldest element out and moves the others down; false when empty.
    bool unshift(void* element);
};
