// A plain w x h byte image, rows stored from the top without padding.
//
// Used to lift a box out of an 8-bit channel (or an alpha plane) and put it
// back later. Memory comes from malloc and goes back with free; an all-zero
// record is the empty buffer.
#pragma once

#include <cstdint>

#include "image/exUtils.h"

class TChannel;

struct SByteBuf {
    int32_t w;
    int32_t h;
    uint8_t* ptr;
};

void byteBufInit(SByteBuf& b);
void byteBufFree(SByteBuf& b);
// True at once when b holds memory of that size; else frees and takes w * h
// bytes (not cleared). False, with b empty, for an empty or negative size or
// a refused allocation.
bool byteBufAlloc(SByteBuf& b, int32_t w, int32_t h);
inline bool byteBufIsValid(const SByteBuf& b) {
    return b.ptr != nullptr;
}
// w * h, 0 when there is no memory.
inline int64_t byteBufSize(const SByteBuf& b) {
    return b.ptr ? int64_t(b.w) * int64_t(b.h) : 0;
}
// Frees b, then takes over ptr (a malloc'd block of size.x * size.y bytes).
void byteBufAttach(SByteBuf& b, const sSize& size, uint8_t* ptr);
// Hands the block to the caller (release it with free()) and zeroes b.
uint8_t* byteBufDetach(SByteBuf& b);
inline uint8_t* byteBufAddr(const SByteBuf& b, int32_t x, int32_t y) {
    return b.ptr + (ptrdiff_t(y) * b.w + x);
}

// Clips box to the channel (the clipped box is written back), sizes b to it
// and copies its rows in, top row first. False when nothing of the box lies
// in the channel or the buffer cannot be had.
bool byteBufFromChannel(SByteBuf& b, const TChannel& ch, sBox& box);
// Copies b into the channel with its top-left corner at pos, clipped to the
// channel. False when b is empty or nothing of it lies in the channel.
bool byteBufToChannel(const SByteBuf& b, TChannel& ch, const sPos& pos);
