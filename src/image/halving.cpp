#include "image/halving.h"

#include "image/average4.h"
#include "image/pixelThreads.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// ---- pixel rules ----

using average4::averageFour;
using average4::divAlpha;
using average4::kRecip;

// The pixel rules of the whole-image halving. Unlike the pyramid average
// they round alpha down and leave a pixel with nothing visible untouched.
struct Px32 {
    using Image = CBlockVMTC;
    using T = sBGRA;
    static T* base(const SBlockPack& p) { return reinterpret_cast<sBGRA*>(p.vAddr); }
    static bool visible(const SBlockPack& p) { return p.bgCol.A > 0; }
    static T background(const SBlockPack& p) { return p.bgCol; }
    static void pair(T& d, T p0, T p1) {
        const uint32_t s = uint32_t(p0.A) + p1.A;
        if (s == 0) return;
        const uint64_t m = kRecip[s];
        d.A = static_cast<uint8_t>(s >> 1);
        d.B = divAlpha(uint32_t(p0.B) * p0.A + uint32_t(p1.B) * p1.A, m);
        d.G = divAlpha(uint32_t(p0.G) * p0.A + uint32_t(p1.G) * p1.A, m);
        d.R = divAlpha(uint32_t(p0.R) * p0.A + uint32_t(p1.R) * p1.A, m);
    }
    static void quad(T& d, T p0, T p1, T p2, T p3) {
        const uint32_t s = uint32_t(p0.A) + p1.A + p2.A + p3.A;
        if (s == 0) return;
        const uint64_t m = kRecip[s];
        d.A = static_cast<uint8_t>(s >> 2);
        d.B = divAlpha(
            uint32_t(p0.B) * p0.A + uint32_t(p1.B) * p1.A + uint32_t(p2.B) * p2.A + uint32_t(p3.B) * p3.A, m);
        d.G = divAlpha(
            uint32_t(p0.G) * p0.A + uint32_t(p1.G) * p1.A + uint32_t(p2.G) * p2.A + uint32_t(p3.G) * p3.A, m);
        d.R = divAlpha(
            uint32_t(p0.R) * p0.A + uint32_t(p1.R) * p1.A + uint32_t(p2.R) * p2.A + uint32_t(p3.R) * p3.A, m);
    }
};

struct Px8 {
    using Image = CBlockVCH;
    using T = uint8_t;
    static T* base(const SBlockPack& p) { return p.vAddr; }
    static bool visible(const SBlockPack& p) { return (p.bgCol.all & 255u) != 0; }
    static T background(const SBlockPack& p) { return static_cast<uint8_t>(p.bgCol.all); }
    static void pair(T& d, T p0, T p1) { d = static_cast<uint8_t>((uint32_t(p0) + p1) >> 1); }
    static void quad(T& d, T p0, T p1, T p2, T p3) {
        d = static_cast<uint8_t>((uint32_t(p0) + p1 + p2 + p3) >> 2);
    }
};

// ---- whole-image halving ----

enum EHalve { hvX, hvY, hvXY };

// One source tile's w x h pixels at s into its part of the destination tile at d.
template <class P, EHalve D>
void halvePart(typename P::T* d, int32_t dStride, const typename P::T* s, int32_t sStride, int32_t w,
               int32_t h) {
    using T = typename P::T;
    const int32_t hw = w >> 1, hh = h >> 1;
    if constexpr (D == hvX) {
        for (int32_t y = 0; y < h; ++y) {
            const T* sr = s + y * sStride;
            T* dr = d + y * dStride;
            for (int32_t x = 0; x < hw; ++x) P::pair(dr[x], sr[2 * x], sr[2 * x + 1]);
            if (w & 1) dr[hw] = sr[w - 1];
        }
    } else if constexpr (D == hvY) {
        for (int32_t y = 0; y < hh; ++y) {
            const T* s0 = s + 2 * y * sStride;
            const T* s1 = s0 + sStride;
            T* dr = d + y * dStride;
            for (int32_t x = 0; x < w; ++x) P::pair(dr[x], s0[x], s1[x]);
        }
        if (h & 1) std::memcpy(d + hh * dStride, s + (h - 1) * sStride, size_t(w) * sizeof(T));
    } else {
        for (int32_t y = 0; y < hh; ++y) {
            const T* s0 = s + 2 * y * sStride;
            const T* s1 = s0 + sStride;
            T* dr = d + y * dStride;
            for (int32_t x = 0; x < hw; ++x)
                P::quad(dr[x], s0[2 * x], s0[2 * x + 1], s1[2 * x + 1], s1[2 * x]);
            if (w & 1) P::pair(dr[hw], s0[w - 1], s1[w - 1]);
        }
        if (h & 1) {
            const T* sr = s + (h - 1) * sStride;
            T* dr = d + hh * dStride;
            for (int32_t x = 0; x < hw; ++x) P::pair(dr[x], sr[2 * x], sr[2 * x + 1]);
            if (w & 1) dr[hw] = sr[w - 1];
        }
    }
}

template <class T> void fillPart(T* d, int32_t dStride, int32_t w, int32_t h, T v) {
    for (int32_t y = 0; y < h; ++y) std::fill_n(d + y * dStride, w, v);
}

// Works the area in groups of source tiles, one destination tile per group:
// two tiles side by side (x), one above the other (y) or a 2 x 2 block (xy).
template <class P, EHalve D>
bool halveBlock(typename P::Image& dst, const typename P::Image& src, const sRect& rect) {
    using T = typename P::T;
    if (!dst.isEnable() || !src.isEnable()) return false;
    const int32_t u = src.BLOCK_UNIT;
    if (dst.BLOCK_UNIT != u || u < 2) return false;
    sRect r = rect;
    if (!clipRectToSize(r, src.imageSize)) return false;

    constexpr bool hx = D != hvY, hy = D != hvX;
    const int32_t spanX = hx ? 2 * u : u, spanY = hy ? 2 * u : u;
    const int32_t x0 = r.x0 & ~(spanX - 1), y0 = r.y0 & ~(spanY - 1);
    const int32_t x1 =
        int32_t(std::min<int64_t>(src.imageSize.x, (int64_t(r.x1) + spanX) & ~int64_t(spanX - 1)));
    const int32_t y1 =
        int32_t(std::min<int64_t>(src.imageSize.y, (int64_t(r.y1) + spanY) & ~int64_t(spanY - 1)));
    const int32_t half = u >> 1;

    // The destination tiles are committed first, in the order of the
    // groups, on the calling thread (tile memory comes from that thread's
    // allocator); then the bands of groups are halved on as many threads as
    // the area is worth, each group writing its own destination tile.
    const int32_t bands = (y1 - y0 + spanY - 1) / spanY, groups = (x1 - x0 + spanX - 1) / spanX;
    std::vector<SBlockPack*> packs(size_t(bands) * size_t(groups));
    bool ok = true;
    for (int32_t j = 0; j < bands; ++j) {
        for (int32_t i = 0; i < groups; ++i) {
            SBlockPack* dp = dst.seekBlockBP((x0 + i * spanX) / spanX, (y0 + j * spanY) / spanY, true);
            if (!dp || !dp->commit) {
                ok = false;
                dp = nullptr;
            }
            packs[size_t(j) * size_t(groups) + size_t(i)] = dp;
        }
    }
    const int32_t minBands = std::max<int32_t>(1, 65536 / std::max<int32_t>(1, (x1 - x0) * spanY));
    parallelPieces(bands, minBands, [&](int32_t first, int32_t end) {
        for (int32_t j = first; j < end; ++j) {
            const int32_t by = y0 + j * spanY;
            const int32_t bandH = std::min(spanY, y1 - by);
            for (int32_t i = 0; i < groups; ++i) {
                SBlockPack* dp = packs[size_t(j) * size_t(groups) + size_t(i)];
                if (!dp) continue;
                const int32_t bx = x0 + i * spanX;
                const int32_t groupW = std::min(spanX, x1 - bx);
                T* dBase = P::base(*dp);
                const int32_t dStride = dp->unit();
                for (int32_t ty = 0; ty < (hy ? 2 : 1); ++ty) {
                    const int32_t h = std::min(u, bandH - ty * u);
                    if (h <= 0) break;
                    for (int32_t tx = 0; tx < (hx ? 2 : 1); ++tx) {
                        const int32_t w = std::min(u, groupW - tx * u);
                        if (w <= 0) break;
                        const SBlockPack* sp = src.blockAt(bx / u + tx, by / u + ty);
                        if (!sp) continue;
                        T* d = dBase + ty * half * dStride + tx * half;
                        if (sp->commit)
                            halvePart<P, D>(d, dStride, P::base(*sp), sp->unit(), w, h);
                        else if (P::visible(*sp))
                            fillPart(d, dStride, hx ? (w + 1) >> 1 : w, hy ? (h + 1) >> 1 : h,
                                     P::background(*sp));
                    }
                }
            }
        }
    });
    return ok;
}

// ---- reductions ----

int32_t sat32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// (x, y, w, h) clipped to size as a rectangle, summed in 64 bits so that a
// box from an event cannot wrap.
bool clipXYWH(int32_t x, int32_t y, int32_t w, int32_t h, const sSize& size, sRect& r) {
    if (w <= 0 || h <= 0) return false;
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + w, size.x),
                  y1 = std::min<int64_t>(int64_t(y) + h, size.y);
    if (x0 >= x1 || y0 >= y1) return false;
    r = {int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
    return true;
}

// The box filter of FilterSmallenPart; read(x, y) gives a BGRA value.
template <class Read>
bool smallenPart(TMTC& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy,
                 int32_t simgW, int32_t simgH, Read&& read) {
    if (!dst.isEnable()) return false;
    sRect r;
    if (!clipXYWH(dx, dy, dw, dh, dst.FPSZ(), r)) return false;
    // An empty source area has no pixels to average.
    if (simgW <= 0 || simgH <= 0) return false;
    const int32_t W = dst.m_dwWidth, H = dst.m_dwHeight;
    const uint32_t stepX = uint32_t((int64_t(simgW) << 10) / W);
    const uint32_t stepY = uint32_t((int64_t(simgH) << 10) / H);
    const int32_t nx = simgW / W, ny = simgH / H;
    const uint64_t count = uint64_t(nx + 1) * uint64_t(ny + 1);
    for (int32_t y = r.y0; y < r.y1; ++y) {
        const int64_t y0 = int64_t((stepY * uint32_t(y)) >> 10) + sy;
        sBGRA* row = dst.pixelAt(0, y);
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const int64_t x0 = int64_t((stepX * uint32_t(x)) >> 10) + sx;
            // 64-bit sums: a large reduction averages millions of pixels.
            uint64_t b = 0, g = 0, rr = 0, a = 0;
            for (int32_t j = 0; j <= ny; ++j) {
                const int32_t py = sat32(y0 + j);
                for (int32_t i = 0; i <= nx; ++i) {
                    sBGRA c;
                    c.all = read(sat32(x0 + i), py);
                    b += c.B;
                    g += c.G;
                    rr += c.R;
                    a += c.A;
                }
            }
            sBGRA& d = row[x];
            d.B = uint8_t(b / count);
            d.G = uint8_t(g / count);
            d.R = uint8_t(rr / count);
            d.A = uint8_t(a / count);
        }
    }
    return true;
}

// The 22.10 steps of FilterSmallenHQ: from one destination pixel to the
// next, and between the 4 x 4 samples inside one.
struct SHQSteps {
    int64_t stepX, stepY, subX, subY;
};
inline SHQSteps hqSteps(const sSize& s, const sSize& d) {
    return {(int64_t(s.x) << 10) / d.x, (int64_t(s.y) << 10) / d.y, ((int64_t(s.x) << 10) / 4) / d.x,
            ((int64_t(s.y) << 10) / 4) / d.y};
}

// The sums of FilterSmallenHQ's 16 samples. A layer pixel's four channels
// add up in two words, blue and red in one, green and alpha in the other,
// each in 16 bits (16 x 255 never carries into the next channel): the same
// per-channel sums as four separate adds.
struct SHQSum32 {
    using V = uint32_t;
    uint32_t lo = 0, hi = 0;
    void add(uint32_t v) {
        lo += v & 0x00FF00FFu;
        hi += (v >> 8) & 0x00FF00FFu;
    }
    uint32_t mean() const {
        return ((lo & 0xFFFFu) >> 4) | (((hi & 0xFFFFu) >> 4) << 8) | ((lo >> 20) << 16) | ((hi >> 20) << 24);
    }
};
struct SHQSum8 {
    using V = uint8_t;
    uint32_t sum = 0;
    void add(uint32_t v) { sum += v; }
    uint8_t mean() const { return uint8_t(sum >> 4); }
};

// Where the samples of one destination tile fall: the tile column and the
// offset in the tile of each of the four sample columns of every destination
// column, and for each sample row the tile memory of that source row (or,
// for a tile without memory, its background). Kept by a pixel thread from
// tile to tile.
struct SHQPlaces {
    std::vector<int32_t> col, off;
    std::vector<const uint8_t*> row; // 4 sample rows of tile columns each
    std::vector<uint32_t> bg;
};

// FilterSmallenHQ's value of every pixel of the destination box b, rows of
// b.w values into out. A sample reads what getColor reads at its position
// (every sample lies inside the source: the steps are rounded down); the
// columns are found once a box and the rows a tile at a time, so that a
// sample is an index into tile memory rather than a tile lookup.
template <class Sum, class Img>
void sampleBoxHQ(const Img& src, const SHQSteps& k, const sBox& b, typename Sum::V* out, SHQPlaces& at) {
    using Px = typename Img::Pixel;
    const int32_t shift = src.BLOCK_SHIFT, mask = src.BLOCK_UNIT_MASK;
    const int32_t lastX = src.imageSize.x - 1, lastY = src.imageSize.y - 1;
    const size_t n = size_t(b.w) * 4;
    at.col.resize(n);
    at.off.resize(n);
    int32_t firstCol = INT32_MAX, lastCol = 0;
    for (int32_t x = 0; x < b.w; ++x)
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t px = std::min(lastX, int32_t((i * k.subX + k.stepX * (b.x + x)) >> 10));
            at.col[size_t(x) * 4 + size_t(i)] = px >> shift;
            at.off[size_t(x) * 4 + size_t(i)] = px & mask;
            firstCol = std::min(firstCol, px >> shift);
            lastCol = std::max(lastCol, px >> shift);
        }
    for (int32_t& c : at.col) c -= firstCol;
    const size_t span = size_t(lastCol - firstCol + 1);
    at.row.resize(4 * span);
    at.bg.resize(4 * span);
    for (int32_t y = 0; y < b.h; ++y) {
        for (int32_t j = 0; j < 4; ++j) {
            const int32_t py = std::min(lastY, int32_t((j * k.subY + k.stepY * (b.y + y)) >> 10));
            for (size_t c = 0; c < span; ++c) {
                const SBlockPack* p = src.peekBlock(firstCol + int32_t(c), py >> shift);
                const bool mem = p && p->commit;
                at.row[size_t(j) * span + c] =
                    mem ? reinterpret_cast<const uint8_t*>(src.tilePixel(*p, 0, py)) : nullptr;
                at.bg[size_t(j) * span + c] = p ? p->bgCol.all : 0;
            }
        }
        typename Sum::V* o = out + size_t(y) * size_t(b.w);
        for (int32_t x = 0; x < b.w; ++x) {
            Sum s;
            for (int32_t j = 0; j < 4; ++j) {
                const uint8_t* const* rows = &at.row[size_t(j) * span];
                const uint32_t* bgs = &at.bg[size_t(j) * span];
                for (int32_t i = 0; i < 4; ++i) {
                    const size_t q = size_t(x) * 4 + size_t(i);
                    const size_t c = size_t(at.col[q]);
                    const uint8_t* r = rows[c];
                    s.add(r ? Img::Traits::value(reinterpret_cast<const Px*>(r)[at.off[q]]) : bgs[c]);
                }
            }
            o[x] = s.mean();
        }
    }
}

// FilterSmallenHQ a destination tile at a time. A tile whose pixels all
// come out equal keeps no memory and takes the value as its background.
// Going through committed memory and the shrink alone would keep every edge
// tile, whose memory beyond the image edge still holds its old background.
// The samples of a run of tiles are taken on the pixel threads (reads of
// the source only); each tile's memory is then taken or given back on this
// thread, in tile order.
template <class Sum, class Img> bool smallenHQ(const Img& src, Img& dst) {
    using V = typename Sum::V;
    if (!src.isEnable() || !dst.isEnable()) return false;
    const sSize ss = src.imageSize, ds = dst.imageSize;
    if (ss.x <= 0 || ss.y <= 0 || ds.x <= 0 || ds.y <= 0) return false;
    const SHQSteps k = hqSteps(ss, ds);
    const size_t area = size_t(dst.BLOCK_UNIT) * size_t(dst.BLOCK_UNIT);
    const int32_t run = std::max(1, pixelThreadCount()) * 4;
    std::vector<V> tiles(area * size_t(run));
    std::vector<uint8_t> sameTile(static_cast<size_t>(run));
    const int32_t count = dst.getBlockCount();
    for (int32_t first = 0; first < count; first += run) {
        const int32_t n = std::min(run, count - first);
        parallelPieces(n, 1, [&](int32_t i0, int32_t i1) {
            SHQPlaces at;
            for (int32_t i = i0; i < i1; ++i) {
                const sBox b = dst.blockBox(dst.getBlockBase()[first + i]);
                V* tile = &tiles[size_t(i) * area];
                if (b.w <= 0 || b.h <= 0) continue;
                sampleBoxHQ<Sum>(src, k, b, tile, at);
                const size_t px = size_t(b.w) * size_t(b.h);
                sameTile[size_t(i)] = std::all_of(tile, tile + px, [&](V v) { return v == tile[0]; });
            }
        });
        for (int32_t i = 0; i < n; ++i) {
            SBlockPack& p = dst.getBlockBase()[first + i];
            const sBox b = dst.blockBox(p);
            if (b.w <= 0 || b.h <= 0) continue;
            const V* tile = &tiles[size_t(i) * area];
            if (sameTile[size_t(i)]) {
                dst.decommitBlock(&p);
                p.bgCol.all = tile[0];
                continue;
            }
            // A tile without memory would leave its old background: a
            // failed reduction, never a finished one.
            if (!dst.commitBlock(&p)) return false;
            for (int32_t y = 0; y < b.h; ++y)
                std::memcpy(dst.tilePixel(p, b.x, b.y + y), &tile[size_t(y) * b.w], size_t(b.w) * sizeof(V));
        }
    }
    return true;
}

} // namespace

// ======================================================================
// Pyramid tiles

bool halveTileVMTC(SBlockPack& dst, const SBlockPack& src) {
    if (!dst.commit || !src.commit || !dst.vAddr || !src.vAddr) return false;
    const int32_t w = dst.unit(), h = dst.unit(), sStride = src.unit();
    if (w <= 0 || h <= 0 || src.unit() < 2 * w) return false;
    sBGRA* d = reinterpret_cast<sBGRA*>(dst.vAddr);
    const sBGRA* s = reinterpret_cast<const sBGRA*>(src.vAddr);
    for (int32_t y = 0; y < h; ++y) {
        const sBGRA* r0 = s + 2 * y * sStride;
        const sBGRA* r1 = r0 + sStride;
        sBGRA* dr = d + y * w;
        for (int32_t x = 0; x < w; ++x)
            averageFour(dr[x], r0[2 * x], r0[2 * x + 1], r1[2 * x + 1], r1[2 * x]);
    }
    return true;
}

bool halveTileVCH(SBlockPack& dst, const SBlockPack& src) {
    if (!dst.commit || !src.commit || !dst.vAddr || !src.vAddr) return false;
    const int32_t w = dst.unit(), h = dst.unit(), sStride = src.unit();
    if (w <= 0 || h <= 0 || src.unit() < 2 * w) return false;
    uint8_t* d = dst.vAddr;
    const uint8_t* s = src.vAddr;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* r0 = s + 2 * y * sStride;
        const uint8_t* r1 = r0 + sStride;
        uint8_t* dr = d + y * w;
        for (int32_t x = 0; x < w; ++x)
            dr[x] = static_cast<uint8_t>(r0[2 * x] | r0[2 * x + 1] | r1[2 * x + 1] | r1[2 * x]);
    }
    return true;
}

namespace {

template <class Img, class Halve>
bool updatePyramidTile(Img& upper, const Img& lower, int32_t col, int32_t row, Halve&& halve) {
    // The lower tile is only read: a row of it without records reads as
    // the blank record and stays so.
    const SBlockPack* lo = lower.peekBlock(col, row);
    SBlockPack* up = upper.seekBlockBP(col, row, false);
    if (!lo || !up) return false;
    if (!lo->commit) {
        upper.decommitBlock(up);
        up->bgCol = lo->bgCol;
        return true;
    }
    if (!upper.commitBlock(up)) return false;
    return halve(*up, *lo);
}

} // namespace

bool updatePyramidTileVMTC(CBlockVMTC& upper, const CBlockVMTC& lower, int32_t col, int32_t row) {
    return updatePyramidTile(upper, lower, col, row, halveTileVMTC);
}

bool updatePyramidTileVCH(CBlockVCH& upper, const CBlockVCH& lower, int32_t col, int32_t row) {
    return updatePyramidTile(upper, lower, col, row, halveTileVCH);
}

// ======================================================================
// Whole-image halving

bool halveBlockVMTCX(CBlockVMTC& dst, const CBlockVMTC& src, const sRect& r) {
    return halveBlock<Px32, hvX>(dst, src, r);
}
bool halveBlockVMTCY(CBlockVMTC& dst, const CBlockVMTC& src, const sRect& r) {
    return halveBlock<Px32, hvY>(dst, src, r);
}
bool halveBlockVMTCXY(CBlockVMTC& dst, const CBlockVMTC& src, const sRect& r) {
    return halveBlock<Px32, hvXY>(dst, src, r);
}
bool halveBlockVCHX(CBlockVCH& dst, const CBlockVCH& src, const sRect& r) {
    return halveBlock<Px8, hvX>(dst, src, r);
}
bool halveBlockVCHY(CBlockVCH& dst, const CBlockVCH& src, const sRect& r) {
    return halveBlock<Px8, hvY>(dst, src, r);
}
bool halveBlockVCHXY(CBlockVCH& dst, const CBlockVCH& src, const sRect& r) {
    return halveBlock<Px8, hvXY>(dst, src, r);
}

// ======================================================================
// Reductions and previews

bool FilterSmallenPart(const CBlockVMTC& src, TMTC& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                       int32_t sx, int32_t sy, int32_t simgW, int32_t simgH) {
    if (!src.isEnable()) return false;
    return smallenPart(dst, dx, dy, dw, dh, sx, sy, simgW, simgH,
                       [&](int32_t x, int32_t y) { return src.PixelGet(x, y); });
}

bool FilterSmallenPart(const CBlockVCH& src, TMTC& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                       int32_t sx, int32_t sy, int32_t simgW, int32_t simgH) {
    if (!src.isEnable()) return false;
    // A grey of the byte with alpha 0: the average of such pixels is again
    // the grey of the averaged byte.
    return smallenPart(dst, dx, dy, dw, dh, sx, sy, simgW, simgH,
                       [&](int32_t x, int32_t y) { return src.pixelGet2(x, y) * 0x010101u; });
}

namespace {

// Whether every tile of img is without memory and of one background (v).
bool uniformBackground(const CBlockVMTC& img, uint32_t& v) {
    v = img.blankPack().bgCol.all;
    for (int32_t r = 0; r < img.repSize.y; ++r) {
        if (!img.rowReady(r)) continue;
        const SBlockPack* row = img.packRow(r);
        for (int32_t c = 0; c < img.repSize.x; ++c)
            if (row[c].commit || row[c].bgCol.all != v) return false;
    }
    return true;
}

} // namespace

bool FilterSmallenHQ(const CBlockVMTC& src, CBlockVMTC& dst) {
    // Sixteen samples of one value average to that value: a source of one
    // background (an empty layer) gives every tile that background, without
    // a sample taken, as the walk below would.
    uint32_t v = 0;
    if (src.isEnable() && dst.isEnable() && src.imageSize.x > 0 && src.imageSize.y > 0 &&
        dst.imageSize.x > 0 && dst.imageSize.y > 0 && uniformBackground(src, v)) {
        SBlockPack* packs = dst.getBlockBase();
        for (int32_t i = 0; i < dst.getBlockCount(); ++i) {
            SBlockPack& p = packs[i];
            const sBox b = dst.blockBox(p);
            if (b.w <= 0 || b.h <= 0) continue;
            dst.decommitBlock(&p);
            p.bgCol.all = v;
        }
        return true;
    }
    return smallenHQ<SHQSum32>(src, dst);
}

bool FilterSmallenHQ(const CBlockVCH& src, CBlockVCH& dst) {
    return smallenHQ<SHQSum8>(src, dst);
}

bool makePreview(const CBlockVMTC& src, TMTC& dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t,
                 int32_t, int32_t docw, int32_t doch) {
    if (!src.isEnable() || !dst.isEnable()) return false;
    sRect r;
    if (!clipXYWH(dx, dy, dw, dh, dst.FPSZ(), r)) return false;
    const int64_t W = dst.m_dwWidth, H = dst.m_dwHeight;
    for (int32_t y = r.y0; y < r.y1; ++y) {
        const int32_t py = sat32(int64_t(y) * doch / H);
        sBGRA* row = dst.pixelAt(0, y);
        for (int32_t x = r.x0; x < r.x1; ++x) row[x].all = src.PixelGet(sat32(int64_t(x) * docw / W), py);
    }
    return true;
}

bool makePreviewImg(const CBlockVCH& src, TMTC& dst, const sBox& dstBox, const sBox& srcBox) {
    if (!src.isEnable() || !dst.isEnable()) return false;
    if (dstBox.w <= 0 || dstBox.h <= 0 || srcBox.w <= 0 || srcBox.h <= 0) return false;
    sBox b = dstBox;
    if (!clipBoxToSize(b, dst.FPSZ())) return false;
    // Source step per destination pixel in 16.16.
    const int64_t kx = fixDiv(srcBox.w, dstBox.w), ky = fixDiv(srcBox.h, dstBox.h);
    const int32_t mw = src.imageSize.x, mh = src.imageSize.y;
    for (int32_t y = b.y; y < b.y + b.h; ++y) {
        const int64_t fy = int64_t(y - dstBox.y) * ky + (int64_t(srcBox.y) << 16);
        const int64_t iy = fy >> 16;
        if (iy < 0 || iy >= mh) continue;
        const uint64_t wy = uint64_t(fy & 0xFFFF);
        sBGRA* row = dst.pixelAt(0, y);
        for (int32_t x = b.x; x < b.x + b.w; ++x) {
            const int64_t fx = int64_t(x - dstBox.x) * kx + (int64_t(srcBox.x) << 16);
            const int64_t ix = fx >> 16;
            if (ix < 0 || ix >= mw) continue;
            const uint64_t wx = uint64_t(fx & 0xFFFF);
            // PixelGet clamps, so the last column and row repeat instead of
            // fading towards 0.
            const int32_t x0 = int32_t(ix), y0 = int32_t(iy);
            const uint64_t p00 = src.PixelGet(x0, y0), p10 = src.PixelGet(x0 + 1, y0);
            const uint64_t p01 = src.PixelGet(x0, y0 + 1), p11 = src.PixelGet(x0 + 1, y0 + 1);
            const uint64_t top = p00 * (65536 - wx) + p10 * wx;
            const uint64_t bottom = p01 * (65536 - wx) + p11 * wx;
            const uint32_t v = uint32_t((top * (65536 - wy) + bottom * wy) >> 32);
            row[x].all = 0xFF000000u | (v * 0x010101u);
        }
    }
    return true;
}
