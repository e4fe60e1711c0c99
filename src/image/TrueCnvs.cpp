// TMTC: construction, pixel access, fills, box effects and mixing.
// Copies and blits are in TrueCnvs_blt.cpp, flips, turns, reductions and
// scaling in TrueCnvs_geom.cpp.
#include "image/TrueCnvs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image/TrueCnvs_rows.h"
#include "image/paintKernels.h"
#include "image/pixelOps.h"
#include "image/pixelThreads.h"
#include "image/strokePut.h"
#include "platform/UiServices.h"

using tcrows::rowAt;

// ======================================================================
// The generic mixing rule

void mixPixelEx(sBGRA* d, uint32_t s, uint32_t a, const sTCMixParam& p) {
    // The source's own alpha scaled by a is the coverage used from here on.
    const uint32_t as = mul255(s >> 24, a);
    // With this flag a source without coverage leaves the pixel wholly untouched; without it the
    // colour is still worked out anew below.
    if ((p.flags & mtfNopSrcTP) != 0 && as == 0) return;
    // A copy is needed because d->A is overwritten before the old colour is mixed in.
    const sBGRA entry = *d;
    const uint32_t ad = entry.A;
    // The union of the two coverages; never above 255 because the product is
    // rounded down by less than one.
    const uint32_t an = as + ad - mul255(ad, as);
    d->A = static_cast<uint8_t>(an);
    // Nothing covers the pixel: its alpha is now 0 and its colour bytes stay. This also keeps the
    // divisions by an below from dividing by zero.
    if (an == 0) return;
    sBGRA t;
    // The mix starts from the source colour or from the fixed c0, takes the old pixel at its own
    // alpha through fnPut1, then the source at its coverage through fnPut2.
    t.all = (p.flags & mtfInitSrc) != 0 ? s : p.c0.all;
    p.fnPut1(&t, entry.all, ad);
    p.fnPut2(&t, s, as);
    // Scales a channel up by 255 / an. With an = 128, a value of 100 becomes 199, while 200 would
    // give 398 and is held at 255.
    const auto unmul = [an](uint8_t c) {
        return static_cast<uint8_t>(std::min<uint32_t>(c * 255u / an, 255u));
    };
    d->B = unmul(t.B);
    d->G = unmul(t.G);
    d->R = unmul(t.R);
}

// ======================================================================
// Construction and size

TMTC::TMTC() = default;

// The result of Resize is dropped, so a failed allocation shows only in the state of the object.
TMTC::TMTC(int32_t w, int32_t h) {
    Resize(w, h);
}

TMTC::TMTC(const sSize& size) {
    Resize(size.x, size.y);
}

// Makes a deep copy with a buffer of its own. When either image has no usable buffer the
// constructor returns without copying pixels.
TMTC::TMTC(const TMTC& src) : CDibCore() {
    if (!Resize(src.m_dwWidth, src.m_dwHeight) || !isEnable() || !src.isEnable()) return;
    // Row by row through both tables, so a source stored bottom-up still
    // arrives the right way up.
    const size_t rowBytes = static_cast<size_t>(m_dwWidth) * 4;
    for (int32_t y = 0; y < m_dwHeight; ++y) std::memcpy(seek(0, y), src.seek(0, y), rowBytes);
}

// Pixels survive only when the size is unchanged. Otherwise the content has to be drawn anew, and
// after a failure the old image is gone too.
bool TMTC::Resize(int32_t w, int32_t h) {
    if (isEnable() && w == m_dwWidth && h == m_dwHeight) return true;
    // A negative count marks a size that is refused; it ends in the same clean-up as a failed
    // allocation.
    const int64_t newBytes = checkedImageBytes(w, h, 4);
    const auto fail = [this] {
        freeMembers();
        OutputDebugStringW("TMTC::Resize: caught an exception!\n");
        return false;
    };
    if (newBytes < 0) return fail();
    const int64_t oldBytes = checkedImageBytes(m_dwWidth, m_dwHeight, 4);
    // This is met, for example, when 200 x 100 becomes 100 x 200, 80000 bytes either way. The old
    // bytes stay in the buffer but fall into different rows and columns.
    if (m_pBuffer != nullptr && oldBytes == newBytes) {
        // Same number of bytes: the buffer is reused as it is, only the rows
        // are cut anew.
        std::free(m_pTable);
        // Cleared at once, so that the member does not hold a freed pointer while the new table is
        // made and the clean-up in fail cannot free it twice.
        m_pTable = nullptr;
        m_dwWidth = w;
        m_dwHeight = h;
        m_pTable = newRowTable(h, w * 4, true);
        if (m_pTable == nullptr) return fail();
        return true;
    }
    // The old buffer goes first, so the two images do not have to fit in memory together.
    freeMembers();
    if (!allocateImage(w, h, 4, true)) return fail();
    m_dwWidth = w;
    m_dwHeight = h;
    return true;
}

// Widened before multiplying, as the product of two 32-bit sides and 4 can pass the 32-bit range.
int64_t TMTC::getImageDataBytes() const {
    return int64_t(m_dwWidth) * int64_t(m_dwHeight) * 4;
}

// ======================================================================
// Pixel access

namespace {

// A position outside is moved to the nearest edge pixel, so reads beyond the border repeat it. An
// empty image has no such pixel, which is why callers test hasPixels first.
const sBGRA& clampedPixel(const TMTC& img, int32_t x, int32_t y) {
    sPos p{x, y};
    clampPosToSize(p, img.FPSZ());
    return *img.pixelAt(p.x, p.y);
}

bool hasPixels(const TMTC& img) {
    return img.isEnable() && img.m_dwWidth > 0 && img.m_dwHeight > 0;
}

} // namespace

uint32_t TMTC::PixelGet(int32_t x, int32_t y) const {
    if (!hasPixels(*this)) return 0;
    return clampedPixel(*this, x, y).all;
}

uint8_t TMTC::PixelGetY(int32_t x, int32_t y) const {
    if (!hasPixels(*this)) return 0;
    return static_cast<uint8_t>(luminance(&clampedPixel(*this, x, y)));
}

// Adds to the caller's totals instead of setting them. A window reaching over the border counts
// the edge pixels again, so the number of samples to divide by stays the same; an image without
// pixels adds nothing.
void TMTC::PixelGetAdd(int32_t x, int32_t y, int32_t& r, int32_t& g, int32_t& b) const {
    if (!hasPixels(*this)) return;
    const sBGRA& p = clampedPixel(*this, x, y);
    r += p.R;
    g += p.G;
    b += p.B;
}

// The totals are ordered red, green, blue, the reverse of the channels in memory.
void TMTC::sumPixel(int32_t x, int32_t y, int32_t* acc) const {
    if (!hasPixels(*this)) return;
    const sBGRA& p = clampedPixel(*this, x, y);
    acc[0] += p.R;
    acc[1] += p.G;
    acc[2] += p.B;
}

void TMTC::sumPixel(int32_t x, int32_t y, sdRGBA& acc) const {
    if (!hasPixels(*this)) return;
    const sBGRA& p = clampedPixel(*this, x, y);
    acc.r += p.R;
    acc.g += p.G;
    acc.b += p.B;
}

void TMTC::sumAlphaPixel(int32_t x, int32_t y, sBGRA bg, int32_t* acc) const {
    if (!hasPixels(*this)) return;
    const sBGRA& p = clampedPixel(*this, x, y);
    const int32_t a = p.A;
    // The pixel is laid over bg before it is added, so transparent pixels count as background.
    // With a = 128, black over a white bg adds 127 * 255 / 255 = 127.
    acc[0] += ((255 - a) * bg.R + a * p.R) / 255;
    acc[1] += ((255 - a) * bg.G + a * p.G) / 255;
    acc[2] += ((255 - a) * bg.B + a * p.B) / 255;
}

// Writing does not clamp as the reading methods do: a position outside is refused with false, so
// the edge pixels are not painted by mistake.
bool TMTC::setColor(int32_t x, int32_t y, uint32_t colour, uint32_t alpha) {
    if (!isEnable() || !isInsideSize(x, y, m_dwWidth, m_dwHeight)) return false;
    pixelPutAlpha(pixelAt(x, y), colour, alpha);
    return true;
}

// Takes the same bounds test as setColor but blends through pixelPutSignedTable and reports
// nothing when the position is outside.
void TMTC::qs11_PixelPut(int32_t x, int32_t y, uint32_t colour, uint32_t alpha) {
    if (!isEnable() || !isInsideSize(x, y, m_dwWidth, m_dwHeight)) return;
    pixelPutSignedTable(pixelAt(x, y), colour, alpha);
}

// ======================================================================
// Fills

namespace {

// Pixels below which a piece of a whole-image fill is not worth a thread.
constexpr int32_t kFillPixelsPerPiece = 128 * 1024;

} // namespace

void TMTC::PixelFill(uint32_t v) {
    // When fillShared returns true, no rows are written here.
    if (!isEnable() || fillShared(v)) return;
    // A fresh image meets its pages here first: bands of rows on several
    // threads share out the page faults as well as the writes.
    const int32_t w = m_dwWidth;
    // The second argument is the smallest number of rows for a piece: a width of 1024 gives 131072
    // / 1024 = 128. The inner max guards against width 0, the outer one gives very wide images at
    // least one row.
    parallelPieces(m_dwHeight, std::max(1, kFillPixelsPerPiece / std::max(w, 1)),
                   [&](int32_t first, int32_t end) {
                       for (int32_t y = first; y < end; ++y) tcrows::fillRow(rowAt(*this, 0, y), v, w);
                   });
}

// The caller's box is clipped in place and comes back as the part that was filled; fillBoxC works
// on a copy for callers that need theirs unchanged.
bool TMTC::fillBox(sBox& box, uint32_t v) {
    if (!isEnable() || !clipping(box)) return false;
    fillBoxNC(box, v);
    return true;
}

bool TMTC::fillBox(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t v) {
    sBox b{x, y, w, h};
    return fillBox(b, v);
}

bool TMTC::fillBoxC(const sBox& box, uint32_t v) {
    sBox b = box;
    return fillBox(b, v);
}

// Does no clipping, so the box must already lie inside the image.
void TMTC::fillBoxNC(const sBox& box, uint32_t v) {
    for (int32_t y = box.y; y < box.y + box.h; ++y) tcrows::fillRow(rowAt(*this, box.x, y), v, box.w);
}

// The extra alpha argument makes this overload blend the colour into the pixels, where the ones
// without it overwrite all four channels.
bool TMTC::fillBox(const sBox& box, uint32_t colour, uint32_t alpha) {
    return tcrows::forBox(*this, box, [=](sBGRA& p) { tcrows::putAlphaInline(&p, colour, alpha); });
}

bool TMTC::fillBox(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t alpha) {
    return fillBox(sBox{x, y, w, h}, colour, alpha);
}

bool TMTC::fillBox(const sBox& box, uint32_t colour, uint32_t alpha, const SPixelOp& op) {
    sBox b = box;
    if (!isEnable() || !clipping(b)) return false;
    fillBoxNC(b, colour, alpha, op);
    return true;
}

void TMTC::fillBoxNC(const sBox& box, uint32_t colour, uint32_t alpha, const SPixelOp& op) {
    for (int32_t y = box.y; y < box.y + box.h; ++y)
        op.fillRow(rowAt(*this, box.x, y), colour, box.w, alpha, TPutAlpha::Fixed);
}

// Replaces the colour and keeps the alpha of the pixels; the top byte of the argument is dropped
// so that it cannot leak into them.
void TMTC::fillImageAll(uint32_t colour) {
    tcrows::forAll(*this, [c = colour & 0x00FFFFFFu](sBGRA& p) { p.all = (p.all & 0xFF000000u) | c; });
}

// Bits set in mask come from v and the others stay. Mask 0xFF000000 with v = 0x80123456 sets the
// alpha to 128 and leaves the colour alone.
bool TMTC::maskImage(const sBox& box, uint32_t mask, uint32_t v) {
    const uint32_t set = v & mask;
    return tcrows::forBox(*this, box, [=](sBGRA& p) { p.all = set | (p.all & ~mask); });
}

bool TMTC::setAlphaPart(const sBox& box, uint8_t a) {
    return maskImage(box, 0xFF000000u, uint32_t(a) << 24);
}

void TMTC::setAlphaAll(uint8_t a) {
    const uint32_t set = uint32_t(a) << 24;
    tcrows::forAll(*this, [=](sBGRA& p) { p.all = set | (p.all & 0x00FFFFFFu); });
}

// The colour bytes stay behind the zero alpha, so raising the alpha later brings the old colours
// back.
void TMTC::AlphaClear() {
    FilterAnd(0x00FFFFFFu);
}

namespace {

// Floor division and the matching remainder, for pattern coordinates left of
// or above a pattern's anchor.
int64_t floorDiv(int64_t a, int64_t b) {
    // The division rounds toward zero in C++: -1 / 8 gives 0 where the cell index has to be -1.
    // Without the step down, the cells on both sides of the anchor would share index 0 and merge
    // into one double cell.
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Walks n pixels of a row whose first pixel lies at pattern x coordinate px,
// in spans of one cell each: span(first pixel, length, cell column parity).
template <class Span> void cellSpans(int64_t px, int32_t n, int32_t cellW, Span&& span) {
    // For px = -3 and cells 8 wide, i0 is -1 and off is 5, so the first span is 3 pixels long and
    // odd, and pattern column 0 starts right after it.
    const int64_t i0 = floorDiv(px, cellW);
    int32_t off = static_cast<int32_t>(px - i0 * cellW);
    bool odd = (i0 & 1) != 0;
    for (int32_t x = 0; x < n;) {
        const int32_t len = std::min(n - x, cellW - off);
        span(x, len, odd);
        x += len;
        // Only the first span can begin inside a cell; the ones after it start on a cell edge.
        off = 0;
        odd = !odd;
    }
}

// Fills the clipped box with the checkerboard whose pattern origin is
// (ox, oy) in image coordinates.
bool fillChecker(TMTC& img, const sBox& box, int64_t ox, int64_t oy, const sSize& cell, uint32_t c0,
                 uint32_t c1) {
    sBox b = box;
    if (!img.isEnable() || cell.x < 1 || cell.y < 1 || !img.clipping(b)) return false;
    for (int32_t y = b.y; y < b.y + b.h; ++y) {
        const bool oddRow = (floorDiv(y - oy, cell.y) & 1) != 0;
        sBGRA* row = rowAt(img, b.x, y);
        cellSpans(b.x - ox, b.w, cell.x, [&](int32_t x, int32_t len, bool oddCol) {
            // Equal parities give c0 and different ones c1, so the cell at the pattern origin has
            // c0.
            tcrows::fillRow(row + x, oddCol != oddRow ? c1 : c0, len);
        });
    }
    return true;
}

} // namespace

bool TMTC::fillCheckBoard(const sBox& box, const sSize& cell, uint32_t c0, uint32_t c1) {
    sBox b = box;
    // Clipping comes first because the pattern is anchored at the corner of the visible part: a
    // box starting at x = -3 still begins with a full cell at column 0.
    if (!isEnable() || !clipping(b)) return false;
    return fillChecker(*this, b, b.x, b.y, cell, c0, c1);
}

bool TMTC::fillCheckBoardEx(const sBox& box, const sSize& cell, uint32_t c0, uint32_t c1) {
    // The pattern is anchored at the image origin, so boxes filled one by one with the same cell
    // size join without a seam.
    return fillChecker(*this, box, 0, 0, cell, c0, c1);
}

bool TMTC::qs11_BltFill(const sBox& box, uint32_t colour, uint32_t alpha) {
    return tcrows::forBox(*this, box, [=](sBGRA& p) { pixelPutSignedTable(&p, colour, alpha); });
}

bool TMTC::qs11_BltFill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t alpha) {
    return qs11_BltFill(sBox{x, y, w, h}, colour, alpha);
}

// ======================================================================
// Box effects

bool TMTC::effectOr(const sBox& box, uint32_t v) {
    return tcrows::forBox(*this, box, [=](sBGRA& p) { p.all |= v; });
}

bool TMTC::effectAnd(const sBox& box, uint32_t v) {
    return tcrows::forBox(*this, box, [=](sBGRA& p) { p.all &= v; });
}

bool TMTC::effectXor(const sBox& box, uint32_t v) {
    return tcrows::forBox(*this, box, [=](sBGRA& p) { p.all ^= v; });
}

void TMTC::FilterOr(uint32_t v) {
    tcrows::forAll(*this, [=](sBGRA& p) { p.all |= v; });
}

void TMTC::FilterAnd(uint32_t v) {
    tcrows::forAll(*this, [=](sBGRA& p) { p.all &= v; });
}

void TMTC::FilterXor(uint32_t v) {
    tcrows::forAll(*this, [=](sBGRA& p) { p.all ^= v; });
}

// ======================================================================
// Mixing into this image

namespace {

// Clips a mix from src: false when a is 0 or nothing overlaps.
bool clipMix(const TMTC& dst, const TMTC& src, sPos& pos, sBox& box, uint32_t a) {
    // With a at 0 the mix is dropped as a whole, and the target's alpha is not scaled by the
    // opacity either. Otherwise pos and box are narrowed to the overlap.
    if (a == 0 || !dst.isEnable() || !src.isEnable()) return false;
    return clipBltRect(dst.FPSZ(), src.FPSZ(), pos, box);
}

// A table row index must stay inside the product table.
uint32_t opacityRow(uint32_t opacity) {
    // A row has 256 entries, so opacity 255 starts the last one at 65280 and larger values are
    // held there.
    return std::min(opacity, 255u) * 256u;
}

} // namespace

namespace {

// mergeStd inline, for the rows of the commonest merge (a type of its own,
// so that the row loops are made for it).
constexpr auto mergeStdInline = [](sBGRA* dst, uint32_t col, uint32_t a) {
    putPixelAlphaOverInline(dst, col, mul255(col >> 24, a & 0xFFu));
};

template <class Put>
void mixRows(TMTC& self, const TMTC& src, const sPos& p, const sBox& b, uint32_t opacity, uint32_t a,
             Put put) {
    for (int32_t j = 0; j < b.h; ++j) {
        sBGRA* d = rowAt(self, p.x, p.y + j);
        const sBGRA* s = rowAt(src, b.x, b.y + j);
        for (int32_t i = 0; i < b.w; ++i) {
            // The old alpha is scaled before put sees the pixel. The multiply and shift divide by
            // 255 and round down, exact for the product of two bytes: alpha 200 at opacity 128
            // gives 25600 / 255 = 100.
            d[i].A = static_cast<uint8_t>((d[i].A * opacity * 32897u) >> 23);
            put(d + i, s[i].all, a);
        }
    }
}

} // namespace

bool TMTC::mixWith(const TMTC& src, const sPos& pos, const sBox& box, uint32_t opacity, uint32_t a,
                   fptrPixelPut4core put) {
    sPos p = pos;
    sBox b = box;
    if (!clipMix(*this, src, p, b, a)) return false;
    // Passing the function object instead of the pointer gives the loop its own instance without a
    // call for each pixel. The two forms must yield the same bytes, since the choice rests on
    // nothing but the pointer.
    if (put == mergeStd)
        mixRows(*this, src, p, b, opacity, a, mergeStdInline);
    else
        mixRows(*this, src, p, b, opacity, a, put);
    return true;
}

bool TMTC::mixFill(const sBox& box, uint32_t colour, uint32_t opacity, uint32_t a, fptrPixelPut4core put) {
    if (a == 0) return false;
    // A generic lambda, so that the loop is instantiated separately for the inline object and for
    // a function pointer.
    auto fill = [&](auto pixelPut) {
        return tcrows::forBox(*this, box, [&](sBGRA& p) {
            p.A = static_cast<uint8_t>((p.A * opacity * 32897u) >> 23);
            pixelPut(&p, colour, a);
        });
    };
    return put == mergeStd ? fill(mergeStdInline) : fill(put);
}

bool TMTC::mixWithEx(const TMTC& src, const sPos& pos, const sBox& box, uint32_t opacity, uint32_t a,
                     const sTCMixParam& param) {
    sPos p = pos;
    sBox b = box;
    if (!clipMix(*this, src, p, b, a)) return false;
    // One table row holds the scaled alpha for all 256 input values at this opacity, so the loop
    // needs just a lookup.
    const uint8_t* scale = MulTable + opacityRow(opacity);
    for (int32_t j = 0; j < b.h; ++j) {
        sBGRA* d = rowAt(*this, p.x, p.y + j);
        const sBGRA* s = rowAt(src, b.x, b.y + j);
        for (int32_t i = 0; i < b.w; ++i) {
            // Must come before mixPixelEx, which takes the pixel's alpha as the coverage already
            // present.
            d[i].A = scale[d[i].A];
            mixPixelEx(d + i, s[i].all, a, param);
        }
    }
    return true;
}

bool TMTC::mixFillEx(const sBox& box, uint32_t colour, uint32_t opacity, uint32_t a,
                     const sTCMixParam& param) {
    if (a == 0) return false;
    const uint8_t* scale = MulTable + opacityRow(opacity);
    return tcrows::forBox(*this, box, [&](sBGRA& p) {
        p.A = scale[p.A];
        mixPixelEx(&p, colour, a, param);
    });
}

// Lays the colour beneath the image instead of over it: the ground starts as colour, the old pixel
// is put on it at its own alpha, and the result replaces the pixel. Opaque pixels hide the ground
// and are skipped.
bool TMTC::mixInvFill(const sRect& r, uint32_t colour) {
    sRect c = r;
    if (!isEnable() || !clipping(c)) return false;
    tcrows::forBoxNC(*this, rectToBox(c), [=](sBGRA& p) {
        if (p.A == 255) return;
        sBGRA t;
        t.all = colour;
        tcrows::putAlphaInline(&t, p.all, p.A);
        p = t;
    });
    return true;
}

// The same mix from below as mixInvFill, with a checkerboard as the ground. The pattern hangs on
// origin and not on the rectangle, so redrawing a part of the image meets the same cells.
bool TMTC::mixInvCheckBoard(const sRect& r, const sPos& origin, const sSize& cell, uint32_t c0, uint32_t c1) {
    sRect c = r;
    if (!isEnable() || cell.x < 1 || cell.y < 1 || !clipping(c)) return false;
    const sBox b = rectToBox(c);
    for (int32_t y = b.y; y < b.y + b.h; ++y) {
        // Widened before the subtraction, so an origin far outside the image cannot overflow.
        const bool oddRow = (floorDiv(int64_t(y) - origin.y, cell.y) & 1) != 0;
        sBGRA* row = rowAt(*this, b.x, y);
        cellSpans(int64_t(b.x) - origin.x, b.w, cell.x, [&](int32_t x, int32_t len, bool oddCol) {
            const uint32_t under = oddCol != oddRow ? c1 : c0;
            for (sBGRA* p = row + x; p != row + x + len; ++p) {
                if (p->A == 255) continue;
                sBGRA t;
                t.all = under;
                tcrows::putAlphaInline(&t, p->all, p->A);
                *p = t;
            }
        });
    }
    return true;
}

void TMTC::convert32to24(uint32_t bg) {
    sBGRA g;
    g.all = bg;
    tcrows::forAll(*this, [g](sBGRA& p) {
        if (p.A == 255) return;
        const int32_t a = p.A;
        // The signed difference lets a channel move down as well as up. With a = 128, c = 0 over b
        // = 255 gives -128 + 255 = 127, and c = 255 over b = 0 gives 128.
        const auto flat = [a](int32_t c, int32_t b) { return static_cast<uint8_t>((c - b) * a / 255 + b); };
        p.B = flat(p.B, g.B);
        p.G = flat(p.G, g.G);
        p.R = flat(p.R, g.R);
        p.A = 255;
    });
}
