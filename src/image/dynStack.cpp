/*
 * Keeps elements packed from the start of one block, with dataTop held at count elements past the
 * base by each operation. If the allocation fails the capacity is 0, so pushes are refused and set
 * overflow.
 */
#include "image/dynStack.h"

#include <cstring>

CDynStack::CDynStack(int32_t elementSize, int32_t capacity) {
    if (dynAlloc(dataAry, elementSize, capacity)) dataTop = static_cast<uint8_t*>(dataAry.ptr);
}

CDynStack::~CDynStack() {
    dynFree(dataAry);
}

bool CDynStack::resetStack() {
    overflow = false;
    count = 0;
    dataTop = static_cast<uint8_t*>(dataAry.ptr);
    return dataTop != nullptr;
}

bool CDynStack::push(const void* element) {
    if (count >= dataAry.num || !dataTop) {
        overflow = true;
        return false;
    }
    std::memcpy(dataTop, element, size_t(dataAry.size));
    ++count;
    dataTop += dataAry.size;
    return true;
}

bool CDynStack::pop(void* element) {
    if (count <= 0) return false;
    dataTop -= dataAry.size;
    std::memcpy(element, dataTop, size_t(dataAry.size));
    --count;
    return true;
}

// Costs a move of all remaining elements: with 3 elements of 4 bytes, 8 bytes slide down and
// dataTop drops from base + 12 to base + 8.
bool CDynStack::unshift(void* element) {
    if (count <= 0) return false;
    auto* base = static_cast<uint8_t*>(dataAry.ptr);
    size_t sz = size_t(dataAry.size);
    std::memcpy(element, base, sz);
    std::memmove(base, base + sz, sz * size_t(count - 1));
    dataTop -= dataAry.size;
    --count;
    return true;
}
