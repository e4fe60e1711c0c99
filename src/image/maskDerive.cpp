#include "image/maskDerive.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "image/colorSpace.h"
#include "image/pixelOps.h"

namespace {

// value(x, y) into every byte of box (mask coordinates, clipped to the mask),
// a tile at a time. A tile that cannot be committed is skipped.
template <class Value> bool writeMaskArea(CBlockVCH& mask, const sBox& box, Value&& value) {
    return mask.walkArea(box, [&](const sBox& piece) {
        SBlockPack* p = mask.seekBlock(piece.x, piece.y, true);
        if (!p || !p->commit) return;
        for (int32_t y = piece.y; y < piece.y + piece.h; ++y) {
            uint8_t* row = mask.tilePixel(*p, piece.x, y);
            for (int32_t i = 0; i < piece.w; ++i) row[i] = value(piece.x + i, y);
        }
    });
}

// The same from a plain image placed at dpos: value(image pixel) for each
// byte the image covers. The whole mask is cleared first.
template <class Value> bool writeMaskFrom(CBlockVCH& mask, const TMTC& tc, const sPos& dpos, Value&& value) {
    if (!mask.isEnable()) return false;
    mask.fillArea(boxFromSize(mask.imageSize), 0);
    if (!tc.isEnable()) return false;
    return mask.walkAreaFrom(tc.FPSZ(), dpos, boxFromSize(tc.FPSZ()), [&](const sPos& dp, const sBox& sb) {
        SBlockPack* p = mask.seekBlock(dp.x, dp.y, true);
        if (!p || !p->commit) return;
        for (int32_t j = 0; j < sb.h; ++j) {
            uint8_t* row = mask.tilePixel(*p, dp.x, dp.y + j);
            const sBGRA* s = tc.pixelAt(sb.x, sb.y + j);
            for (int32_t i = 0; i < sb.w; ++i) row[i] = value(s[i]);
        }
    });
}

// Brightness times alpha, through the product table.
struct SValueOf {
    const uint8_t* mul;
    bool inv;
    uint8_t operator()(sBGRA c) const {
        int32_t v = luminance(&c);
        if (inv) v = 255 - v;
        return mul[v * 256 + c.A];
    }
};

inline void mulAlphaRow(sBGRA* d, int32_t n, const uint8_t* m, bool invert) {
    const uint32_t x = invert ? 255u : 0u;
    for (int32_t i = 0; i < n; ++i) d[i].A = static_cast<uint8_t>(mul255(d[i].A, m[i] ^ x));
}

inline void mulAlphaRow(sBGRA* d, int32_t n, uint32_t m) {
    for (int32_t i = 0; i < n; ++i) d[i].A = static_cast<uint8_t>(mul255(d[i].A, m));
}

// ---- grow and shrink ----

// out[i] := src.PixelGet(xa + i, y) for i < n, a tile run at a time.
void fetchRow(const CBlockVCH& src, int32_t y, int32_t xa, int32_t n, uint8_t* out) {
    const int32_t W = src.imageSize.x;
    y = clampInt(y, 0, src.imageSize.y - 1);
    int32_t i = 0;
    if (xa < 0) {
        const uint8_t edge = static_cast<uint8_t>(src.getColor(0, y));
        while (i < n && xa + i < 0) out[i++] = edge;
    }
    while (i < n && xa + i < W) {
        const int32_t x = xa + i;
        const int32_t run = std::min({n - i, W - x, src.BLOCK_UNIT - (x & src.BLOCK_UNIT_MASK)});
        const SBlockPack* p = src.blockOfPixel(x, y);
        if (p && p->commit)
            std::memcpy(out + i, src.tilePixel(*p, x, y), size_t(run));
        else
            std::memset(out + i, p ? int(p->bgCol.all & 255u) : 0, size_t(run));
        i += run;
    }
    if (i < n) {
        const uint8_t edge = static_cast<uint8_t>(src.getColor(W - 1, y));
        while (i < n) out[i++] = edge;
    }
}

template <bool Max> inline uint8_t pick(uint8_t a, uint8_t b) {
    if constexpr (Max)
        return std::max(a, b);
    else
        return std::min(a, b);
}

// The separable 3 x 3 maximum or minimum of src over r into dst.
template <bool Max> bool filter3x3Fast(CBlockVCH& dst, const CBlockVCH& src, const sRect& rect) {
    if (!dst.isEnable() || !src.isEnable() || src.imageSize.x <= 0 || src.imageSize.y <= 0) return false;
    sRect r = rect;
    if (!clipRectToSize(r, dst.imageSize)) return false;
    const int32_t w = r.x1 - r.x0;
    // Three rows of horizontal results and one raw source row with a pixel
    // of margin on either side.
    std::unique_ptr<uint8_t[]> mem(new (std::nothrow) uint8_t[size_t(w) * 4 + 2]);
    if (!mem) return false;
    uint8_t* rows[3] = {mem.get(), mem.get() + w, mem.get() + 2 * size_t(w)};
    uint8_t* raw = mem.get() + 3 * size_t(w);
    auto horizontal = [&](int32_t y, uint8_t* out) {
        fetchRow(src, y, r.x0 - 1, w + 2, raw);
        for (int32_t i = 0; i < w; ++i) out[i] = pick<Max>(pick<Max>(raw[i], raw[i + 1]), raw[i + 2]);
    };

    for (int32_t y = r.y0; y < r.y1; ++y) {
        if (y == r.y0) {
            horizontal(y - 1, rows[0]);
            horizontal(y, rows[1]);
        } else {
            std::rotate(rows, rows + 1, rows + 3);
        }
        horizontal(y + 1, rows[2]);
        // Rows y - 1 .. y + 1 are in the buffers and no later row has been
        // written yet, so dst may even be src itself.
        for (int32_t x = r.x0; x < r.x1;) {
            const int32_t run = std::min(r.x1 - x, dst.BLOCK_UNIT - (x & dst.BLOCK_UNIT_MASK));
            if (uint8_t* d = dst.seekPixelNC(x, y)) {
                const int32_t i0 = x - r.x0;
                for (int32_t i = 0; i < run; ++i)
                    d[i] = pick<Max>(pick<Max>(rows[0][i0 + i], rows[1][i0 + i]), rows[2][i0 + i]);
            }
            x += run;
        }
    }
    return true;
}

// The plain per-pixel scan of the same.
template <bool Max> bool filter3x3(CBlockVCH& dst, const CBlockVCH& src) {
    if (!dst.isEnable() || !src.isEnable()) return false;
    sRect r;
    if (!src.findBlockRect(r) || !clipRectToSize(r, dst.imageSize)) return false;
    for (int32_t y = r.y0; y < r.y1; ++y) {
        for (int32_t x = r.x0; x < r.x1; ++x) {
            uint8_t v = static_cast<uint8_t>(src.PixelGet(x, y));
            for (int32_t j = -1; j <= 1; ++j)
                for (int32_t i = -1; i <= 1; ++i)
                    v = pick<Max>(v, static_cast<uint8_t>(src.PixelGet(x + i, y + j)));
            if (uint8_t* d = dst.seekPixelNC(x, y)) *d = v;
        }
    }
    return true;
}

} // namespace

// ======================================================================
// Masks from layers

// The layer is only read (getColor), never committed: the merge thread may
// be reading the same layer while a selection is made from it.
bool makeFromValue(CBlockVCH& mask, const CBlockVMTC& tc, bool inv) {
    if (!mask.isEnable() || !tc.isEnable()) return false;
    const SValueOf value{getMulTable(), inv};
    return writeMaskArea(mask, boxFromSize(tc.imageSize), [&](int32_t x, int32_t y) {
        sBGRA c;
        c.all = tc.getColor(x, y);
        return value(c);
    });
}

bool makeFromValue(CBlockVCH& mask, const TMTC& tc, const sPos& dpos, bool inv) {
    return writeMaskFrom(mask, tc, dpos, SValueOf{getMulTable(), inv});
}

bool makeFromMask(CBlockVCH& mask, const CBlockVMTC& tc) {
    if (!mask.isEnable() || !tc.isEnable()) return false;
    return writeMaskArea(mask, boxFromSize(tc.imageSize),
                         [&](int32_t x, int32_t y) { return static_cast<uint8_t>(tc.getColor(x, y) >> 24); });
}

bool makeFromMask(CBlockVCH& mask, const TMTC& tc, const sPos& dpos) {
    return writeMaskFrom(mask, tc, dpos, [](sBGRA c) { return c.A; });
}

// ======================================================================
// Alpha masking

bool effectToAlphaChannel(const CBlockVCH& mask, TMTC& ADstImage, const sPos& ADstPos, const sBox& ASrcBox,
                          bool AInvert) {
    if (!mask.isEnable() || !ADstImage.isEnable()) return false;
    return mask.walkAreaTo(ADstImage.FPSZ(), ADstPos, ASrcBox, [&](const sPos& dp, const sBox& piece) {
        const SBlockPack* p = mask.blockOfPixel(piece.x, piece.y);
        if (!p) return;
        for (int32_t j = 0; j < piece.h; ++j) {
            sBGRA* d = ADstImage.pixelAt(dp.x, dp.y + j);
            if (p->commit)
                mulAlphaRow(d, piece.w, mask.tilePixel(*p, piece.x, piece.y + j), AInvert);
            else
                mulAlphaRow(d, piece.w, AInvert ? 255u - (p->bgCol.all & 255u) : (p->bgCol.all & 255u));
        }
    });
}

bool effectToAlphaChannel(const CBlockVCH& mask, CBlockVMTC& ADstBlockImage, const sPos& ADstPos,
                          const sBox& ASrcBox, bool AInvert) {
    CBlockVMTC& dst = ADstBlockImage;
    if (!mask.isEnable() || !dst.isEnable()) return false;
    sPos pos = ADstPos;
    sBox box = ASrcBox;
    if (!clipBltRect(dst.imageSize, mask.imageSize, pos, box)) return false;

    // Pieces that lie in one mask tile and one layer tile: cut by the mask
    // grid first, then each part by the layer grid.
    bool ok = true;
    mask.cutPieces(box, [&](const sBox& mp) {
        if (!ok) return;
        const SBlockPack* m = mask.blockOfPixel(mp.x, mp.y);
        if (!m) {
            ok = false;
            return;
        }
        const sBox dpart{pos.x + mp.x - box.x, pos.y + mp.y - box.y, mp.w, mp.h};
        dst.cutPieces(dpart, [&](const sBox& piece) {
            if (!ok) return;
            SBlockPack* l = dst.seekBlock(piece.x, piece.y, false);
            if (!l) {
                ok = false;
                return;
            }
            if (!m->commit) {
                uint32_t v = m->bgCol.all & 255u;
                if (AInvert) v = 255u - v;
                // Only a piece spanning a whole unit keeps the tile uniform:
                // an edge tile's memory beyond the image is part of it too.
                if (!l->commit && dst.blkpkCheckUnit(piece)) {
                    l->bgCol.A = static_cast<uint8_t>(mul255(l->bgCol.A, v));
                    return;
                }
                if (!dst.commitBlock(l)) {
                    ok = false;
                    return;
                }
                for (int32_t y = piece.y; y < piece.y + piece.h; ++y)
                    mulAlphaRow(dst.tilePixel(*l, piece.x, y), piece.w, v);
                return;
            }
            if (!dst.commitBlock(l)) {
                ok = false;
                return;
            }
            const int32_t mx = mp.x + piece.x - dpart.x, my = mp.y + piece.y - dpart.y;
            for (int32_t j = 0; j < piece.h; ++j)
                mulAlphaRow(dst.tilePixel(*l, piece.x, piece.y + j), piece.w, mask.tilePixel(*m, mx, my + j),
                            AInvert);
        });
    });
    return ok;
}

// ======================================================================
// Selection grow and shrink

bool makeInflate(CBlockVCH& dst, const CBlockVCH& src) {
    return filter3x3<true>(dst, src);
}

bool makeDeflate(CBlockVCH& dst, const CBlockVCH& src) {
    return filter3x3<false>(dst, src);
}

bool makeInflateFast(CBlockVCH& dst, const CBlockVCH& src) {
    sRect r;
    if (!src.findBlockRect(r)) return false;
    inflateRect(r, 1);
    return makeInflateFastCore(dst, src, r);
}

bool makeInflateFast_Old(CBlockVCH& dst, const CBlockVCH& src) {
    sRect r;
    if (!src.findBlockRect(r)) return false;
    return makeInflateFastCore(dst, src, r);
}

bool makeInflateFastCore(CBlockVCH& dst, const CBlockVCH& src, const sRect& r) {
    return filter3x3Fast<true>(dst, src, r);
}

bool makeDeflateFast(CBlockVCH& dst, const CBlockVCH& src) {
    sRect r;
    if (!src.findBlockRect(r)) return false;
    return filter3x3Fast<false>(dst, src, r);
}
