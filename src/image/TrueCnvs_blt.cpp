// TMTC: copies into the image, blits out of it, and the exchange with
// 8-bit channels.
#include <cstdint>
#include <cstring>

#include "image/TrueCnvs.h"
#include "image/TrueCnvs_rows.h"
#include "image/layerRowDispatch.h"

using layerrows::RowKind;
using layerrows::SRowForm;
using tcrows::rowAt;

namespace {

// Clips a copy between two enabled images; false when either holds no
// pixels or nothing overlaps.
bool clipCopy(const CDibCore& dst, const CDibCore& src, sPos& pos, sBox& box) {
    if (!dst.isEnable() || !src.isEnable()) return false;
    return clipBltRect(dst.FPSZ(), src.FPSZ(), pos, box);
}

// Row j of a copy within one image that moves the box down must run
// bottom-up, or the rows it writes would be read again as source.
int32_t rowIndex(bool bottomUp, int32_t j, int32_t h) {
    return bottomUp ? h - 1 - j : j;
}

void copyRows(const TCDataStruct& dst, const sPos& p, const TCDataStruct& src, const sBox& b) {
    const bool bottomUp = &dst == &src && p.y > b.y;
    const size_t n = static_cast<size_t>(b.w) * 4;
    for (int32_t k = 0; k < b.h; ++k) {
        const int32_t j = rowIndex(bottomUp, k, b.h);
        std::memmove(rowAt(dst, p.x, p.y + j), rowAt(src, b.x, b.y + j), n);
    }
}

// row(dst row, source row, width) over the clipped box.
template <class Row>
void eachRow(const TCDataStruct& dst, const sPos& p, const TCDataStruct& src, const sBox& b, Row row) {
    const bool bottomUp = &dst == &src && p.y > b.y;
    for (int32_t k = 0; k < b.h; ++k) {
        const int32_t j = rowIndex(bottomUp, k, b.h);
        row(rowAt(dst, p.x, p.y + j), rowAt(src, b.x, b.y + j), b.w);
    }
}

// put(dst pixel, source pixel, alpha(source pixel)) along a row.
template <class Put, class Alpha> auto perPixelRow(Put put, Alpha alpha) {
    return [put, alpha](sBGRA* d, const sBGRA* s, int32_t n) {
        for (int32_t i = 0; i < n; ++i) put(d + i, s[i].all, alpha(s[i]));
    };
}

template <class Put, class Alpha>
void putRows(const TCDataStruct& dst, const sPos& p, const TCDataStruct& src, const sBox& b, Put put,
             Alpha alpha) {
    eachRow(dst, p, src, b, perPixelRow(put, alpha));
}

bool rowsOverlap(const sBGRA* d, const sBGRA* s, int32_t n) {
    const auto dBegin = reinterpret_cast<uintptr_t>(d), sBegin = reinterpret_cast<uintptr_t>(s);
    const uintptr_t bytes = uintptr_t(n) * sizeof(sBGRA);
    return dBegin < sBegin + bytes && sBegin < dBegin + bytes;
}

// A row through the layer-mode row function of form at opacity. A row that
// overlaps its source (a blit within one image) keeps the per-pixel put,
// whose pixel-by-pixel order the row function does not promise.
template <class PerPixel> auto formRow(SRowForm form, uint32_t opacity, PerPixel perPixel) {
    return [form, opacity, perPixel](sBGRA* d, const sBGRA* s, int32_t n) {
        if (rowsOverlap(d, s, n))
            perPixel(d, s, n);
        else
            layerrows::runRowForm(form, d, s, n, opacity);
    };
}

// The row form of a put called at the same opacity for every pixel. The
// row functions count the low byte of the opacity only, the kernels may
// not: a larger one keeps the per-pixel put.
SRowForm fixedForm(fptrPixelPut4core put, uint32_t param) {
    return param <= 255 ? layerrows::rowFormOfFixedKernel(put) : SRowForm{};
}

// The blit of bltPartEx2: a store copies whole rows, a layer kernel with a
// row twin runs whole rows, anything else runs the put at a fixed alpha.
void blitPut(const TCDataStruct& dst, const sPos& p, const TCDataStruct& src, const sBox& b, uint32_t param,
             fptrPixelPut4core put) {
    const SRowForm form = fixedForm(put, param);
    tcrows::withPut(put, [&](auto fn) {
        if constexpr (decltype(fn)::isStore) {
            copyRows(dst, p, src, b);
        } else {
            const auto perPixel = perPixelRow(fn, [param](const sBGRA&) { return param; });
            if (form.kind == RowKind::PerPixel)
                eachRow(dst, p, src, b, perPixel);
            else
                eachRow(dst, p, src, b, formRow(form, param, perPixel));
        }
    });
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
        for (int32_t i = 0; i < b.w; ++i) d[i].all = s[i] != 0 ? 0xFF000000u | (s[i] * 0x010101u) : 0u;
    }
    return true;
}

bool TMTC::copyArea(const TChannel& ch, const sPos& pos, const sBox& box, uint32_t colour,
                    fptrPixelPut4core put) {
    sPos p = pos;
    sBox b = box;
    if (!clipCopy(*this, ch, p, b)) return false;
    tcrows::withPut(put, [&](auto fn) {
        for (int32_t j = 0; j < b.h; ++j) {
            sBGRA* d = rowAt(*this, p.x, p.y + j);
            const uint8_t* s = ch.seek(b.x, b.y + j);
            for (int32_t i = 0; i < b.w; ++i) fn(d + i, colour, s[i]);
        }
    });
    return true;
}

void TMTC::copyAreaNC(const TMTC& src, const sBox& box) {
    copyAreaNC(src, box.pos(), box);
}

void TMTC::copyAreaNC(const TMTC& src, const sPos& pos, const sBox& box) {
    copyRows(*this, pos, src, box);
}

bool TMTC::bltWithKey(const TMTC& src, const sPos& pos, uint32_t key, uint32_t alpha) {
    sPos p = pos;
    sBox b{0, 0, src.m_dwWidth, src.m_dwHeight};
    if (!clipCopy(*this, src, p, b)) return false;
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
    if (alpha == 255) return dst.copyArea(*this, pos, box);
    if (alpha == 0) return false;
    return bltPartEx2(dst, pos, box, alpha, pixelPutAlpha);
}

bool TMTC::bltPartEx2(TMTC& dst, const sPos& pos, const sBox& box, uint32_t param,
                      fptrPixelPut4core put) const {
    sPos p = pos;
    sBox b = box;
    if (param == 0 || !clipCopy(dst, *this, p, b)) return false;
    blitPut(dst, p, *this, b, param, put);
    return true;
}

bool TMTC::bltPartEx2(TMTC& dst, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x, int32_t y,
                      uint32_t param, fptrPixelPut4core put) const {
    return bltPartEx2(dst, sPos{x, y}, sBox{sx, sy, w, h}, param, put);
}

void TMTC::bltPartEx2NC(TMTC& dst, const sPos& pos, const sBox& box, uint32_t param,
                        fptrPixelPut4core put) const {
    if (param == 0) return;
    blitPut(dst, pos, *this, box, param, put);
}

bool TMTC::bltToEx(TMTC& dst, const sPos& pos, const sBox& box, uint32_t opacity,
                   fptrPixelPut4core put) const {
    sPos p = pos;
    sBox b = box;
    if (!clipCopy(dst, *this, p, b)) return false;
    // The row functions take div255(source alpha * opacity) as this does,
    // but count the low byte of the opacity only.
    const SRowForm form = opacity <= 255 ? layerrows::rowFormOfBlendKernel(put) : SRowForm{};
    tcrows::withPut(put, [&](auto fn) {
        if constexpr (decltype(fn)::isStore) {
            copyRows(dst, p, *this, b);
        } else {
            const auto perPixel =
                perPixelRow(fn, [opacity](const sBGRA& s) { return (s.A * opacity * 32897u) >> 23; });
            if (form.kind == RowKind::PerPixel)
                eachRow(dst, p, *this, b, perPixel);
            else
                eachRow(dst, p, *this, b, formRow(form, opacity, perPixel));
        }
    });
    return true;
}

bool TMTC::blendToEx(TMTC& dst, const sPos& pos, const sBox& box, uint32_t param,
                     fptrPixelPut4core put) const {
    sPos p = pos;
    sBox b = box;
    if (param == 0 || !clipCopy(dst, *this, p, b)) return false;
    // Rows advance by each image's own stride, which also serves images
    // stored bottom-up.
    const ptrdiff_t dstStep = ptrdiff_t(dst.getSkipLineSize());
    const ptrdiff_t srcStep = ptrdiff_t(getSkipLineSize());
    const SRowForm form = fixedForm(put, param);
    tcrows::withPut(put, [&](auto fn) {
        const auto perPixel = perPixelRow(fn, [param](const sBGRA&) { return param; });
        const auto rows = [&](auto row) {
            sBGRA* d = rowAt(dst, p.x, p.y);
            const sBGRA* s = rowAt(*this, b.x, b.y);
            for (int32_t j = 0; j < b.h; ++j, d += dstStep, s += srcStep) row(d, s, b.w);
        };
        if (form.kind == RowKind::PerPixel)
            rows(perPixel);
        else
            rows(formRow(form, param, perPixel));
    });
    return true;
}

bool TMTC::bltPartEx(TMTC& dst, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x, int32_t y,
                     uint32_t param, fptrBltLine rowKernel) const {
    sPos p{x, y};
    sBox b{sx, sy, w, h};
    if (param == 0 || !clipCopy(dst, *this, p, b)) return false;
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
    const int32_t k = static_cast<int32_t>(t) & 3;
    for (int32_t j = 0; j < b.h; ++j) {
        uint8_t* d = ch.seek(p.x, p.y + j);
        const uint8_t* s = seek(b.x, b.y + j) + k;
        for (int32_t i = 0; i < b.w; ++i) {
            const uint32_t c = d[i], v = s[4 * i];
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
        for (int32_t i = 0; i < b.w; ++i) d[i] = static_cast<uint8_t>(luminance(s + i));
    }
    return true;
}

bool TMTC::tcToChannelLuminanceAll(TChannel& ch) const {
    return tcToChannelLuminance(ch, sPos{0, 0}, sBox{0, 0, m_dwWidth, m_dwHeight});
}
