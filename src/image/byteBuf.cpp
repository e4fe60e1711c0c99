/*
 * Moves boxes of bytes between a channel and a malloc'd buffer, clipping first and then copying
 * row by row. A record must be initialised before its first use, because allocating or attaching
 * may free whatever pointer it holds.
 */
#include "image/byteBuf.h"

#include <cstdlib>
#include <cstring>

#include "image/channel.h"

namespace {

// Intersects (x, y, w, h) with (0, 0, sw, sh) in 64 bits, so that boxes near
// the ends of the 32-bit range cannot wrap; false when nothing remains.
bool clipToSize(sBox& b, int32_t sw, int32_t sh) {
    // With x = -5, w = 20 and sw = 10, x0 becomes 0 and x1 goes from 15 to 10, leaving a width of
    // 10.
    int64_t x0 = b.x > 0 ? b.x : 0, y0 = b.y > 0 ? b.y : 0;
    int64_t x1 = int64_t(b.x) + b.w, y1 = int64_t(b.y) + b.h;
    if (x1 > sw) x1 = sw;
    if (y1 > sh) y1 = sh;
    if (x1 <= x0 || y1 <= y0) return false;
    b = {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
    return true;
}

} // namespace

void byteBufInit(SByteBuf& b) {
    // Forgets the pointer without freeing it, which is what lets byteBufDetach hand the block
    // over.
    b = SByteBuf{};
}

void byteBufFree(SByteBuf& b) {
    std::free(b.ptr);
    byteBufInit(b);
}

bool byteBufAlloc(SByteBuf& b, int32_t w, int32_t h) {
    // A matching size keeps the block and its old bytes.
    if (b.ptr && b.w == w && b.h == h) return true;
    byteBufFree(b);
    if (w <= 0 || h <= 0) return false;
    b.ptr = static_cast<uint8_t*>(std::malloc(size_t(w) * size_t(h)));
    if (!b.ptr) return false;
    b.w = w;
    b.h = h;
    return true;
}

void byteBufAttach(SByteBuf& b, const sSize& size, uint8_t* ptr) {
    byteBufFree(b);
    b = {size.x, size.y, ptr};
}

uint8_t* byteBufDetach(SByteBuf& b) {
    uint8_t* p = b.ptr;
    byteBufInit(b);
    return p;
}

bool byteBufFromChannel(SByteBuf& b, const TChannel& ch, sBox& box) {
    if (!ch.isEnable()) return false;
    sBox c = box;
    if (!clipToSize(c, ch.m_dwWidth, ch.m_dwHeight)) return false;
    // Written back before the allocation, so box is already clipped even if that fails.
    box = c;
    if (!byteBufAlloc(b, c.w, c.h)) return false;
    for (int32_t i = 0; i < c.h; ++i) std::memcpy(byteBufAddr(b, 0, i), ch.seek(c.x, c.y + i), size_t(c.w));
    return true;
}

bool byteBufToChannel(const SByteBuf& b, TChannel& ch, const sPos& pos) {
    if (!b.ptr || !ch.isEnable()) return false;
    sBox c = {pos.x, pos.y, b.w, b.h};
    if (!clipToSize(c, ch.m_dwWidth, ch.m_dwHeight)) return false;
    // The part cut off at the left and top is skipped in the buffer too: pos.x = -3 gives c.x = 0
    // and sx = 3.
    const int32_t sx = c.x - pos.x, sy = c.y - pos.y;
    for (int32_t i = 0; i < c.h; ++i)
        std::memcpy(ch.seek(c.x, c.y + i), byteBufAddr(b, sx, sy + i), size_t(c.w));
    return true;
}
