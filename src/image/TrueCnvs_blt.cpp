// TMTC: copies into the image, blits out of it, and the exchange with
// 8-bit channels.
#include <cstdint>
#include <cstring>

#include "image/TrueCnvs.h"
#include "image/TrueCnvs_rows.h"
#include "image/layerModes.h"

using tcrows::rowAt;

namespace {

// Clips a copy between two enabled images; false when either holds no
// pixels or nothing overlaps.
bool clipCopy(const CDibCore& dst, const CDibCore& src, sPos& pos, sBox& box) {
    // The enable test comes first, so clipping works only on images that hold pixels. pos and box
    // are narrowed in place and together, which is why callers hand in local copies: a box 10
    // pixels wide placed at x = -3 comes back starting 3 pixels further in, 7 wide, with pos.x at
    // 0.
    if (!dst.isEnable() || !src.isEnable()) return false;
    return clipBltRect(dst.FPSZ(), src.FPSZ(), pos, box);
}

// Row j of a copy within one image that moves the box down must run
// bottom-up, or the rows it writes would be read again as source.
int32_t rowIndex(bool bottomUp, int32_t j, int32_t h) {
    // With h = 4 the steps 0, 1, 2, 3 give rows 3, 2, 1, 0 when bottomUp is set.
    return bottomUp ? h - 1 - j : j;
}

void copyRows(const TCDataStruct& dst, const sPos& p, const TCDataStruct& src, const sBox& b) {
    // Only a move down within the same image object needs the reverse order. Moving three rows
    // from y 0 to y 1 must copy row 2 to 3, then 1 to 2, then 0 to 1; top-down, row 1 would be
    // overwritten before it was read. Moving up is right top-down, and with equal y each row only
    // meets itself.
    const bool bottomUp = &dst == &src && p.y > b.y;
    const size_t n = static_cast<size_t>(b.w) * 4;
    for (int32_t k = 0; k < b.h; ++k) {
        const int32_t j = rowIndex(bottomUp, k, b.h);
        // With equal y in one image the two spans can overlap sideways, which memmove allows and
        // memcpy does not.
        std::memmove(rowAt(dst, p.x, p.y + j), rowAt(src, b.x, b.y + j), n);
    }
}

// row(dst row, source row, width) over the clipped box.
template <class Row>
void eachRow(const TCDataStruct& dst, const sPos& p, const TCDataStruct& src, const sBox& b, Row row) {
    // The same row order as copyRows. It settles only overlap between different rows; overlap
    // inside one row is left to the row callback.
    const bool bottomUp = &dst == &src && p.y > b.y;
    for (int32_t k = 0; k < b.h; ++k) {
        const int32_t j = rowIndex(bottomUp, k, b.h);
        row(rowAt(dst, p.x, p.y + j), rowAt(src, b.x, b.y + j), b.w);
    }
}

// put(dst pixel, source pixel, alpha(source pixel)) along a row.
template <class Put, class Alpha>
void putRows(const TCDataStruct& dst, const sPos& p, const TCDataStruct& src, const sBox& b, Put put,
             Alpha alpha) {
    eachRow(dst, p, src, b, [put, alpha](sBGRA* d, const sBGRA* s, int32_t n) {
        // The source colour and its alpha are both read before put writes, so a pixel laid onto
        // itself still blends from its old value.
        for (int32_t i = 0; i < n; ++i) put(d + i, s[i].all, alpha(s[i]));
    });
}

// Both spans are half-open byte ranges, compared as integers because ordering pointers into
// unrelated buffers is not defined. With n = 4 a span is 16 bytes: starts 12 bytes apart overlap,
// starts 16 bytes apart merely touch and give false.
bool rowsOverlap(const sBGRA* d, const sBGRA* s, int32_t n) {
    const auto dBegin = reinterpret_cast<uintptr_t>(d), sBegin = reinterpret_cast<uintptr_t>(s);
    const uintptr_t bytes = uintptr_t(n) * sizeof(sBGRA);
    return dBegin < sBegin + bytes && sBegin < dBegin + bytes;
}

// op over a row at opacity by rule. A row that overlaps its source (a blit
// within one image) takes the op a pixel at a time, whose pixel-by-pixel
// order the row function does not promise; an op that copies moves it as
// memory when moveCopies is set.
void opRow(const SPixelOp& op, sBGRA* d, const sBGRA* s, int32_t n, uint32_t opacity, TPutAlpha rule,
           bool moveCopies) {
    if (rowsOverlap(d, s, n) && !(moveCopies && op.copies))
        pixelLoopRow(op, d, s, n, opacity, rule);
    else
        op.runRow(d, s, n, opacity, rule);
}

// The blit of bltPartEx2 and bltToEx.
void blitOp(const TCDataStruct& dst, const sPos& p, const TCDataStruct& src, const sBox& b, uint32_t opacity,
            const SPixelOp& op, TPutAlpha rule) {
    // Where each row has its own memory, the overlap opRow looks for arises only when a blit
    // within one image keeps its y and shifts sideways by less than the width, or not at all.
    eachRow(dst, p, src, b,
            [&](sBGRA* d, const sBGRA* s, int32_t n) { opRow(op, d, s, n, opacity, rule, true); });
}

// The 24-bit level-1 put in the shape of every other put.
void putSignedTable4(sBGRA* dst, uint32_t col, uint32_t a) {
    pixelPutSignedTable(dst, col, a);
}

} // namespace

// ======================================================================
// Copies into this image

bool TMTC::copyArea(int32_t x, int32_t y, const TMTC& src) {
    return copyArea(src, sPos{x, y}, sBox{0, 0, src.m_dwWidth, src.m_dwHeight});
}

bool TMTC::copyArea(const TMTC& src, const sPos& pos, const sBox& box) {
    sPos p = pos;
    sBox b = box;
    if (!clipCopy(*this, src, p, b)) return false;
    copyRows(*this, p, src, b);
    return true;
}

bool TMTC::copyArea(const TChannel& ch, const sPos& pos, const sBox& box) {
    sPos p = pos;
    sBox b = box;
    if (!clipCopy(*this, ch, p, b)) return false;
    for (int32_t j = 0; j < b.h; ++j) {
        sBGRA* d = rowAt(*this, p.x, p.y + j);
        const uint8_t* s = ch.seek(b.x, b.y + j);
        // Multiplying by 0x010101 repeats the byte in blue, green and red without carries, so 0x80
        // becomes 0xFF808080. Zero is kept apart because the formula would otherwise give opaque
        // black instead of an empty pixel.
        for (int32_t i = 0; i < b.w; ++i) d[i].all = s[i] != 0 ? 0xFF000000u | (s[i] * 0x010101u) : 0u;
    }
    return true;
}

bool TMTC::copyArea(const TChannel& ch, const sPos& pos, const sBox& box, uint32_t colour,
                    fptrPixelPut4core put) {
    sPos p = pos;
    sBox b = box;
    if (!clipCopy(*this, ch, p, b)) return false;
    for (int32_t j = 0; j < b.h; ++j) {
        sBGRA* d = rowAt(*this, p.x, p.y + j);
        const uint8_t* s = ch.seek(b.x, b.y + j);
        // put is called for uncovered pixels as well, so it has to accept an alpha of 0.
        for (int32_t i = 0; i < b.w; ++i) put(d + i, colour, s[i]);
    }
    return true;
}

void TMTC::copyAreaNC(const TMTC& src, const sBox& box) {
    copyAreaNC(src, box.pos(), box);
}

// The caller guarantees that box lies inside src and, placed at pos, inside this image. A negative
// width would become a huge byte count in copyRows.
void TMTC::copyAreaNC(const TMTC& src, const sPos& pos, const sBox& box) {
    copyRows(*this, pos, src, box);
}

bool TMTC::bltWithKey(const TMTC& src, const sPos& pos, uint32_t key, uint32_t alpha) {
    sPos p = pos;
    sBox b{0, 0, src.m_dwWidth, src.m_dwHeight};
    if (!clipCopy(*this, src, p, b)) return false;
    // Example: key 0xFFFF00FF also skips a source pixel 0x00FF00FF, since the mask drops the top
    // byte of the difference.
    putRows(
        *this, p, src, b,
        [key](sBGRA* d, uint32_t s, uint32_t a) {
            // The key matches on colour alone: its alpha and the source's never count.
            if (((s ^ key) & 0x00FFFFFFu) != 0) tcrows::putAlphaInline(d, s, a);
        },
        [alpha](const sBGRA&) { return alpha; });
    return true;
}

bool TMTC::bltWithKey(const TMTC& src, int32_t x, int32_t y, uint32_t key, uint32_t alpha) {
    return bltWithKey(src, sPos{x, y}, key, alpha);
}

bool TMTC::clipByAlphaChannel(const TChannel& ch, const sPos& pos, const sBox& box, bool invert) {
    sPos p = pos;
    sBox b = box;
    if (!clipCopy(*this, ch, p, b)) return false;
    for (int32_t j = 0; j < b.h; ++j) {
        sBGRA* d = rowAt(*this, p.x, p.y + j);
        const uint8_t* s = ch.seek(b.x, b.y + j);
        for (int32_t i = 0; i < b.w; ++i) {
            // An alpha of 200 under channel byte 51 becomes 40, or 160 with invert, where m is
            // 204. Pixels outside the placed box keep their alpha, inverted or not.
            const uint32_t m = invert ? 255u - s[i] : s[i];
            d[i].A = static_cast<uint8_t>(mul255(d[i].A, m));
        }
    }
    return true;
}

// ======================================================================
// Blits from this image

bool TMTC::bltEx(TMTC& dst, int32_t x, int32_t y, uint32_t alpha) const {
    return bltEx(dst, sPos{x, y}, sBox{0, 0, m_dwWidth, m_dwHeight}, alpha);
}

bool TMTC::bltEx(TMTC& dst, const sPos& pos, const sBox& box, uint32_t alpha) const {
    // The full-strength case differs in kind from the blend: it replaces the destination alpha
    // too, whereas 254 leaves it alone.
    if (alpha == 255) return dst.copyArea(*this, pos, box);
    if (alpha == 0) return false;
    return bltPartEx2(dst, pos, box, alpha, opPixelPutAlpha);
}

bool TMTC::bltPartEx2(TMTC& dst, const sPos& pos, const sBox& box, uint32_t param, const SPixelOp& op) const {
    sPos p = pos;
    sBox b = box;
    if (param == 0 || !clipCopy(dst, *this, p, b)) return false;
    // Fixed hands param unchanged to op for every pixel; the source alpha does not scale it.
    blitOp(dst, p, *this, b, param, op, TPutAlpha::Fixed);
    return true;
}

bool TMTC::bltPartEx2(TMTC& dst, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x, int32_t y,
                      uint32_t param, const SPixelOp& op) const {
    return bltPartEx2(dst, sPos{x, y}, sBox{sx, sy, w, h}, param, op);
}

void TMTC::bltPartEx2NC(TMTC& dst, const sPos& pos, const sBox& box, uint32_t param,
                        const SPixelOp& op) const {
    if (param == 0) return;
    blitOp(dst, pos, *this, box, param, op, TPutAlpha::Fixed);
}

bool TMTC::bltToEx(TMTC& dst, const sPos& pos, const sBox& box, uint32_t opacity, const SPixelOp& op) const {
    sPos p = pos;
    sBox b = box;
    if (!clipCopy(dst, *this, p, b)) return false;
    // Scaled derives each pixel's strength from its own alpha: source alpha 128 at opacity 128
    // gives about 64. Opacity 0 is not turned away here, so the answer is still true when the
    // boxes overlap.
    blitOp(dst, p, *this, b, opacity, op, TPutAlpha::Scaled);
    return true;
}

bool TMTC::blendToEx(TMTC& dst, const sPos& pos, const sBox& box, uint32_t param, const SPixelOp& op) const {
    sPos p = pos;
    sBox b = box;
    if (param == 0 || !clipCopy(dst, *this, p, b)) return false;
    // Rows advance by each image's own stride, which also serves images
    // stored bottom-up.
    const ptrdiff_t dstStep = ptrdiff_t(dst.getSkipLineSize());
    // Steps count pixels, not bytes, since they are added to sBGRA pointers. The signed type lets
    // a negative stride walk backwards through memory.
    const ptrdiff_t srcStep = ptrdiff_t(getSkipLineSize());
    sBGRA* d = rowAt(dst, p.x, p.y);
    const sBGRA* s = rowAt(*this, b.x, b.y);
    for (int32_t j = 0; j < b.h; ++j, d += dstStep, s += srcStep)
        opRow(op, d, s, b.w, param, TPutAlpha::Fixed, false);
    return true;
}

bool TMTC::bltPartEx(TMTC& dst, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x, int32_t y,
                     uint32_t param, fptrBltLine rowKernel) const {
    sPos p{x, y};
    sBox b{sx, sy, w, h};
    if (param == 0 || !clipCopy(dst, *this, p, b)) return false;
    // Rows run top to bottom and the kernel gets them without an overlap test, so for a blit
    // within one image the result depends on the kernel's own order.
    for (int32_t j = 0; j < b.h; ++j)
        rowKernel(rowAt(dst, p.x, p.y + j), rowAt(*this, b.x, b.y + j), b.w, param);
    return true;
}

bool TMTC::BltMulPart(TMTC& dst, const sPos& pos, uint32_t opacity, const sBox& box) const {
    return bltPartEx2(dst, pos, box, opacity, putMulTable);
}

bool TMTC::BltAddPart(TMTC& dst, const sPos& pos, uint32_t opacity, const sBox& box) const {
    return bltPartEx2(dst, pos, box, opacity, putAddTable);
}

bool TMTC::BltSubPart(TMTC& dst, const sPos& pos, uint32_t opacity, const sBox& box) const {
    return bltPartEx2(dst, pos, box, opacity, putSubTable);
}

bool TMTC::BltMul(TMTC& dst, int32_t x, int32_t y, uint32_t opacity) const {
    return BltMulPart(dst, sPos{x, y}, opacity, sBox{0, 0, m_dwWidth, m_dwHeight});
}

bool TMTC::BltAdd(TMTC& dst, int32_t x, int32_t y, uint32_t opacity) const {
    return BltAddPart(dst, sPos{x, y}, opacity, sBox{0, 0, m_dwWidth, m_dwHeight});
}

bool TMTC::BltSub(TMTC& dst, int32_t x, int32_t y, uint32_t opacity) const {
    return BltSubPart(dst, sPos{x, y}, opacity, sBox{0, 0, m_dwWidth, m_dwHeight});
}

bool TMTC::qs11_Blt(TMTC& dst, int32_t x, int32_t y, uint32_t alpha) const {
    return qs11_BltPart(dst, sPos{x, y}, alpha, sBox{0, 0, m_dwWidth, m_dwHeight});
}

bool TMTC::qs11_BltPart(TMTC& dst, const sPos& pos, uint32_t alpha, const sBox& box) const {
    if (alpha >= 255) return dst.copyArea(*this, pos, box);
    if (alpha == 0) return false;
    return bltPartEx2(dst, pos, box, alpha, putSignedTable4);
}

// ======================================================================
// Into 8-bit channels

bool TMTC::bltToChannel(TChannel& ch, const sPos& pos, TChannelType t, const sBox& box) const {
    sPos p = pos;
    sBox b = box;
    if (!clipCopy(ch, *this, p, b)) return false;
    // The channel type serves as a byte offset into the pixel, 0 for blue up to 3 for alpha; the
    // mask keeps it within the four bytes.
    const int32_t k = static_cast<int32_t>(t) & 3;
    for (int32_t j = 0; j < b.h; ++j) {
        uint8_t* d = ch.seek(p.x, p.y + j);
        const uint8_t* s = seek(b.x, b.y + j) + k;
        for (int32_t i = 0; i < b.w; ++i) {
            const uint32_t c = d[i], v = s[4 * i];
            // Example: c = 100 and v = 51 give 100 + 51 - 20 = 131. A full channel byte stays 255
            // and an empty one takes v, so the sum fits a byte and repeated blits only build
            // coverage up.
            d[i] = static_cast<uint8_t>(c + v - mul255(c, v));
        }
    }
    return true;
}

bool TMTC::tcToChannelLuminance(TChannel& ch, const sPos& pos, const sBox& box) const {
    sPos p = pos;
    sBox b = box;
    if (!clipCopy(ch, *this, p, b)) return false;
    for (int32_t j = 0; j < b.h; ++j) {
        uint8_t* d = ch.seek(p.x, p.y + j);
        const sBGRA* s = rowAt(*this, b.x, b.y + j);
        // This overwrites the channel byte, unlike the union in bltToChannel, so earlier coverage
        // inside the box is lost.
        for (int32_t i = 0; i < b.w; ++i) d[i] = static_cast<uint8_t>(luminance(s + i));
    }
    return true;
}

bool TMTC::tcToChannelLuminanceAll(TChannel& ch) const {
    // The box has this image's size: a larger channel keeps its bytes beyond it, and a smaller one
    // receives only the part that fits.
    return tcToChannelLuminance(ch, sPos{0, 0}, sBox{0, 0, m_dwWidth, m_dwHeight});
}
