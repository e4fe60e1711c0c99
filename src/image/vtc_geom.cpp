// CBlockVMTC: rows, flips and turns, the alpha byte buffers of undo and the
// diagnostic writer.
#include <algorithm>
#include <cstring>

#include "image/dibSection.h"
#include "image/vtc.h"

// ======================================================================
// Rows

int32_t CBlockVMTC::copyLine(int32_t x, int32_t y, int32_t ch, const uint8_t* src, int32_t len) {
    // A pixel is four bytes, so ch must be 0 to 3. Any other value would address a byte of a
    // neighbouring pixel, and the call returns 0 before touching the image.
    if (ch < 0 || ch > 3) return 0;
    // The lambda gets a run of n adjacent pixels and done, the offset of that run within src, so
    // each byte reaches its own pixel however the row is split.
    return rowRuns(x, y, len, [&](sBGRA* d, int32_t done, int32_t n) {
        uint8_t* b = reinterpret_cast<uint8_t*>(d) + ch;
        // The stride of 4 leaves the other three channels of each pixel as they were.
        for (int32_t i = 0; i < n; ++i) b[4 * i] = src[done + i];
    });
}

int32_t CBlockVMTC::getLine(int32_t x, int32_t y, int32_t ch, uint8_t* dst, int32_t len) {
    if (ch < 0 || ch > 3) return 0;
    // The reverse of copyLine: one channel is gathered into packed bytes. Only positions covered
    // by a run are written here, the rest of dst is left alone.
    return rowRuns(x, y, len, [&](const sBGRA* s, int32_t done, int32_t n) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(s) + ch;
        for (int32_t i = 0; i < n; ++i) dst[done + i] = b[4 * i];
    });
}

// Writes a row of 1-bit pixels, eight to a byte with the leftmost in the top bit. A set bit gives
// black, a clear one white, and alpha is not touched. The result is the number of source bytes
// consumed, 0 when the start lies outside the image.
int32_t CBlockVMTC::copyLine1(int32_t x, int32_t y, const uint8_t* src, int32_t blen) {
    // The row starts on a multiple of 8, so x = 13 writes from pixel 8 on.
    const int32_t x8 = x & ~7;
    if (blen <= 0 || !isInsideSize(x8, y, imageSize.x, imageSize.y)) return 0;
    // Bits for pixels beyond the image edge are consumed but not written, so
    // the part of an edge tile outside the image keeps its background.
    const int32_t bytes = std::min(blen, (imageSize.x - x8 + 7) / 8);
    // With an image 100 wide, x8 = 96 and blen = 4, bytes is 1 and end is 100: four pixels are
    // written and the last four bits of the byte are dropped.
    const int32_t end = std::min(imageSize.x, x8 + bytes * 8);
    for (int32_t px = x8; px < end;) {
        // A run stops at the tile's right edge, because the pointer fetched below is good for one
        // tile row only.
        const int32_t n = std::min(end - px, BLOCK_UNIT - (px & BLOCK_UNIT_MASK));
        // A null pointer skips this run, but px still moves on, so later tiles get their pixels.
        if (auto* d = reinterpret_cast<sBGRA*>(seekBlockPixel(px, y, true))) {
            for (int32_t i = 0; i < n; ++i) {
                // Bits are counted from x8, not from the run's start: k = 10 reads byte 1 with
                // mask 0x20.
                const int32_t k = px + i - x8;
                const bool set = (src[k >> 3] & (0x80 >> (k & 7))) != 0;
                const uint8_t v = set ? 0 : 255;
                d[i].B = v;
                d[i].G = v;
                d[i].R = v;
            }
        }
        px += n;
    }
    return bytes;
}

// ======================================================================
// Flips and turns

bool CBlockVMTC::flipBox(const sBox& box, int32_t kind) {
    if (!isEnable()) return false;
    // The flip works within the clipped box. A box from x = -10 with width 30 is cut to pixels 0
    // to 19 and mirrored about the middle of those 20.
    sBox b = box;
    // When clipping leaves nothing, no pixel moves and the call still returns true.
    if (clipping(b)) {
        // Only the box travels through the temporary: the result is the
        // same as moving the whole image out and back, at a fraction of the
        // memory on a large layer.
        TMTC tmp(b.w, b.h);
        // Failing here leaves the image unchanged, since nothing has been written back yet.
        if (!tmp.isEnable()) return false;
        storeTo(tmp, {0, 0}, b, false);
        if (kind == 0)
            tmp.flipLR();
        else if (kind == 1)
            tmp.flipTB();
        else
            tmp.rot180();
        storeFrom(tmp, b.pos(), {0, 0, b.w, b.h});
    }
    shrinkMemory(false);
    return true;
}

bool CBlockVMTC::flipLR(const sBox& box) {
    return flipBox(box, 0);
}

bool CBlockVMTC::flipTB(const sBox& box) {
    return flipBox(box, 1);
}

bool CBlockVMTC::rot180(const sBox& box) {
    return flipBox(box, 2);
}

// Quarter turn clockwise: source row y becomes column h - 1 - y. For an image 4 wide and 3 high,
// (0, 0) goes to (2, 0) and (3, 2) to (0, 3). A larger dst is accepted, and its surplus pixels are
// not written.
bool CBlockVMTC::makeRotateRight(TMTC& dst) const {
    const int32_t w = imageSize.x, h = imageSize.y;
    if (!isEnable() || !dst.isEnable() || dst.m_dwWidth < h || dst.m_dwHeight < w) return false;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) dst.pixelAt(h - 1 - y, x)->all = getColor(x, y);
    return true;
}

// Quarter turn the other way: in the same 4 by 3 image, (0, 0) goes to (0, 3) and (3, 2) to (2,
// 0).
bool CBlockVMTC::makeRotateLeft(TMTC& dst) const {
    const int32_t w = imageSize.x, h = imageSize.y;
    if (!isEnable() || !dst.isEnable() || dst.m_dwWidth < h || dst.m_dwHeight < w) return false;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) dst.pixelAt(y, w - 1 - x)->all = getColor(x, y);
    return true;
}

bool CBlockVMTC::rot90(TMTC& dst, bool right) const {
    return right ? makeRotateRight(dst) : makeRotateLeft(dst);
}

// Shared loop of the turns between tiled images. The functor place maps a source pixel to its
// destination. Pixels landing outside dst are dropped, so an offset may be negative, and pixels of
// dst that nothing lands on keep their values.
template <class Place> bool CBlockVMTC::rotateInto(CBlockVMTC& dst, Place&& place) const {
    // Turning an image into itself would read pixels already overwritten.
    if (&dst == this || !isEnable() || !dst.isEnable()) return false;
    // Walking the source rather than the destination leaves no holes, because a quarter turn maps
    // pixels one to one.
    for (int32_t y = 0; y < imageSize.y; ++y) {
        for (int32_t x = 0; x < imageSize.x; ++x) {
            const sPos t = place(x, y);
            if (isInsideSize(t.x, t.y, dst.imageSize.x, dst.imageSize.y))
                dst.setPixel(t.x, t.y, getColor(x, y));
        }
    }
    return true;
}

// ofs is where the top-left corner of the turned image, h wide and w high, lands in dst.
bool CBlockVMTC::makeRotateRight(const sPos& ofs, CBlockVMTC& dst) const {
    const int32_t h = imageSize.y;
    return rotateInto(dst, [&](int32_t x, int32_t y) { return sPos{ofs.x + h - 1 - y, ofs.y + x}; });
}

bool CBlockVMTC::makeRotateLeft(const sPos& ofs, CBlockVMTC& dst) const {
    const int32_t w = imageSize.x;
    return rotateInto(dst, [&](int32_t x, int32_t y) { return sPos{ofs.x + y, ofs.y + w - 1 - x}; });
}

bool CBlockVMTC::rot90(const sPos& ofs, CBlockVMTC& dst, bool right) const {
    return right ? makeRotateRight(ofs, dst) : makeRotateLeft(ofs, dst);
}

// ======================================================================
// Diagnostic file

bool CBlockVMTC::saveBmp(const std::string& path) const {
    if (!isEnable()) return false;
    TMTC tmp(imageSize.x, imageSize.y);
    if (!tmp.isEnable()) return false;
    storeTo(tmp, {0, 0}, boxFromSize(imageSize), false);
    return saveBitmap(tmp, path, 0);
}

bool CBlockVMTC::saveBmpAlpha(const std::string& path) const {
    if (!isEnable()) return false;
    TChannel tmp(imageSize.x, imageSize.y);
    if (!tmp.isEnable()) return false;
    for (int32_t y = 0; y < imageSize.y; ++y)
        for (int32_t x = 0; x < imageSize.x; ++x) *tmp.seek(x, y) = uint8_t(getColor(x, y) >> 24);
    return tmp.save(path, 0);
}

// ======================================================================
// Alpha byte buffers

bool blockVMTCAlphaToByteBuf(SByteBuf& buf, const CBlockVMTC& img, sBox& box) {
    // The order matters: box is clipped in place before the buffer is sized from it, so the caller
    // gets back the area the buffer really covers.
    if (!img.isEnable() || !img.clipping(box) || !byteBufAlloc(buf, box.w, box.h)) return false;
    for (int32_t y = 0; y < box.h; ++y) {
        uint8_t* d = byteBufAddr(buf, 0, y);
        for (int32_t x = 0; x < box.w; ++x) d[x] = uint8_t(img.PixelGet(box.x + x, box.y + y) >> 24);
    }
    return true;
}

bool byteBufAlphaToBlockVMTC(const SByteBuf& buf, CBlockVMTC& img, const sPos& pos) {
    if (!byteBufIsValid(buf) || !img.isEnable()) return false;
    sBox b{pos.x, pos.y, buf.w, buf.h};
    if (!img.clipping(b)) return false;
    for (int32_t y = b.y; y < b.y + b.h; ++y) {
        // Clipping may have cut the left or top of the buffer. With pos.x = -3, b.x is 0 and the
        // row is read from byte 3.
        const uint8_t* s = byteBufAddr(buf, b.x - pos.x, y - pos.y);
        for (int32_t x = b.x; x < b.x + b.w; ++x) {
            const uint32_t c = img.PixelGet(x, y);
            img.setPixel(x, y, (c & 0x00FFFFFFu) | (uint32_t(s[x - b.x]) << 24));
        }
    }
    img.shrinkMemory(false);
    return true;
}

// Exchanges alpha between image and buffer, so buf afterwards holds what the image had. The sizes
// must match exactly, as there is no offset or clipping.
bool swapBlockVMTCAlpha(SByteBuf& buf, CBlockVMTC& img) {
    if (!byteBufIsValid(buf) || !img.isEnable() || buf.w != img.imageSize.x || buf.h != img.imageSize.y)
        return false;
    bool all = true;
    for (int32_t y = 0; y < buf.h; ++y) {
        uint8_t* s = byteBufAddr(buf, 0, y);
        for (int32_t x = 0; x < buf.w; ++x) {
            // Where no pixel can be reached, the byte stays in buf and the result becomes false,
            // while the remaining pixels are still exchanged.
            if (psBGRA p = img.seekPixelNC(x, y))
                swapBytes(p->A, s[x]);
            else
                all = false;
        }
    }
    img.shrinkMemory(false);
    return all;
}
