/*
 * Replays recorded filter events on one layer. The playGen2 functions take their parameters as
 * 32-bit words, or as structs for lighting and floor, and hand a body to runGen2, which backs up
 * the tiles, finds the mask and the rectangle to work on, runs the body and refreshes the layer.
 * Bodies that sample the picture read the backup and write the live image, so no pixel is computed
 * from one already changed. Clouds and tiles generate their pixels and lay them over what is
 * there. Bad parameters either restore the layer, which counts as success, or fail before anything
 * is drawn.
 */
#include "filters/FilterReplay2.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "document/Layer.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "filters/FilterUtil5.h"
#include "filters/InfinitePlane.h"
#include "filters/blurFilters.h"
#include "filters/fltLighting2.h"
#include "filters/fltUtil.h"
#include "image/strokePut.h"
#include "image/vtc.h"
#include "platform/UiServices.h"

namespace {

// Takes the word's bits as a float, so 0x3F800000 gives 1.0. Infinities and NaN come through
// unchanged, which is why the callers test for them.
float floatOf(uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// What a body works with.
struct SGen2 {
    // The references point into objects that runGen2 holds, so an SGen2 must not outlive that
    // call.
    const CBlockVMTC& backup;
    CLayerData& layer;
    CBlockVMTC& img;
    const CMaskData* mask; // nullptr: nothing selected, every pixel at 255
    TPoint offset{0, 0};
    sRect R{0, 0, 0, 0};
    bool lock = false;
    uint32_t weight(int32_t x, int32_t y) const {
        return mask ? mask->effectMask(x + offset.x, y + offset.y, 255) : 255u;
    }
    // The layer back as it was: nothing changes.
    bool restore() { return img.simpleCopy(backup); }
};

// Common frame of the replays. A false from the body skips both the restore and the refresh, so a
// body has to return it while the layer is still untouched; cloudsBody and tilesBody do so before
// their first write.
template <class Body> bool runGen2(const SFltReplayArgs& a, bool shrink, Body&& body) {
    TPaper* P = a.drawWindow ? a.drawWindow->paper() : nullptr;
    CLayerData* layer = P ? P->getLayerData(a.layerIndex) : nullptr;
    if (!layer || !layer->imageTC) return false;
    std::unique_ptr<CBlockVMTC> backup;
    if (!backupLayerTiles(backup, *layer)) return false;
    TWaitCursor wait;
    const CMaskData* mask = P->getActiveMaskData();
    SGen2 g{*backup, *layer, *layer->imageTC, mask && mask->hasMask() ? mask : nullptr};
    // Turns layer coordinates into mask coordinates: with the mask's view at 10 and the layer's at
    // 4 the offset is 6, and layer pixel 3 reads mask pixel 9.
    if (g.mask) g.offset = TPoint{mask->viewPos.x - layer->viewPos.x, mask->viewPos.y - layer->viewPos.y};
    if (!clipToMaskRect(*layer, g.mask, g.R)) return false;
    g.lock = layer->MaskProtected();
    bool ok = false;
    try {
        ok = body(g);
    } catch (const std::bad_alloc&) {
        // The bodies allocate work buffers, so memory can run out partway; the layer goes back to
        // its backup before the failure is reported.
        g.restore();
        return false;
    }
    if (!ok) return false;
    if (shrink) layer->imageTC->shrinkMemory(false);
    refreshLayerAfterFilter(a.flow, a.drawWindow, a.layerIndex);
    return true;
}

// Converts to 16.16 fixed point, cutting toward zero: 1.5 gives 98304. Values outside the int32
// range saturate, so 40000 gives INT32_MAX, and NaN fails the comparison and ends as INT32_MIN.
// Without this the cast would be undefined.
int32_t fix16(double v) {
    const double t = std::trunc(v * 65536.0);
    if (!(std::fabs(t) < 2147483647.0)) return t > 0 ? INT32_MAX : INT32_MIN;
    return int32_t(t);
}

// With the lock, m weighs the sample into the pixel. Without it the sample replaces the whole
// pixel, alpha included, whatever m is; callers have already skipped m = 0.
void putSample(SGen2& g, int32_t x, int32_t y, sBGRA s, uint32_t m) {
    sBGRA* d = g.img.seekPixelNC(x, y);
    if (!d) return;
    if (g.lock)
        pixelPutAlpha(d, s.all, m);
    else
        *d = s;
}

// ---- Gaussian blur ----

struct SGaussSums {
    double w = 0, a = 0, aw = 0, b = 0, g = 0, r = 0;
    int32_t n = 0;
    // Colour is weighted by kernel and alpha together, so transparent pixels do not bleed their
    // colour in, while alpha is a plain mean over the samples. Red 200 at alpha 255 and red 0 at
    // alpha 0, both with weight 0.5, give red 200 and alpha 127.
    void add(sBGRA p, double wt) {
        w += wt, a += p.A, n += 1, aw += p.A * wt;
        b += p.B * wt * p.A, g += p.G * wt * p.A, r += p.R * wt * p.A;
    }
    // These sums are the divisors in colour() or signs of an empty result; samples that are all
    // transparent give a = 0 and no colour.
    bool ok() const { return w != 0 && a != 0 && n != 0 && aw != 0; }
    uint32_t colour() const {
        return uint32_t(int32_t(b / aw)) | uint32_t(int32_t(g / aw)) << 8 | uint32_t(int32_t(r / aw)) << 16 |
               uint32_t(int32_t(a / n)) << 24;
    }
};

// Blurs in two passes, columns from the backup into T and then rows from T into the image, which
// costs two short sums per pixel instead of a square one.
bool gaussBody(SGen2& g, float sigma) {
    // Written as a negation so that NaN is caught along with zero and negative values.
    if (!(sigma > 0)) return g.restore();
    const int32_t W = g.backup.imageSize.x, H = g.backup.imageSize.y;
    std::vector<float> kx(static_cast<size_t>(W)), ky(static_cast<size_t>(H));
    int32_t rx = 0, ry = 0;
    makeGaussTablesFloat(kx.data(), W, ky.data(), H, std::fabs(sigma), rx, ry);
    // T spans from the layer's origin to the far corner of R, so layer coordinates index it
    // without an offset. Its fill is transparent white, which stands where the first pass finds no
    // colour.
    const int32_t tw = g.R.x1, th = g.R.y1;
    std::vector<uint32_t> T(size_t(tw) * size_t(th), 0x00FFFFFFu);
    for (int32_t x = g.R.x0; x < g.R.x1; ++x)
        for (int32_t y = g.R.y0; y < g.R.y1; ++y) {
            SGaussSums s;
            for (int32_t k = -ry; k <= ry; ++k) {
                // The kernel's centre lies at H / 2 in its table. Taps outside the table or the
                // image are dropped, and dividing by the sums actually collected makes up for them
                // at the edges.
                const int32_t ki = H / 2 + k, yy = y + k;
                if (ki < 0 || ki >= H || yy < 0 || yy >= H) continue;
                s.add(sBGRA{.all = g.backup.getColor(x, yy)}, ky[size_t(ki)]);
            }
            if (s.ok()) T[size_t(y) * size_t(tw) + size_t(x)] = s.colour();
        }
    for (int32_t y = g.R.y0; y < g.R.y1; ++y)
        for (int32_t x = g.R.x0; x < g.R.x1; ++x) {
            const uint32_t m = g.weight(x, y);
            if (m == 0) continue;
            SGaussSums s;
            for (int32_t k = -rx; k <= rx; ++k) {
                const int32_t ki = W / 2 + k, xx = x + k;
                // The extra test against tw is needed because T ends at the right side of R, which
                // may come before the layer's edge.
                if (ki < 0 || ki >= W || xx < 0 || xx >= W || xx >= tw) continue;
                s.add(sBGRA{.all = T[size_t(y) * size_t(tw) + size_t(xx)]}, kx[size_t(ki)]);
            }
            if (!s.ok()) continue;
            sBGRA* d = g.img.seekPixelNC(x, y);
            if (!d) continue;
            if (g.lock)
                pixelPutAlpha(d, s.colour(), m);
            else
                putPixelMixAlpha(d, s.colour(), m);
        }
    return true;
}

// ---- clouds and rocks ----

struct SCloudRand {
    // A linear congruential generator modulo 2^32 whose upper part is scaled to 0 .. 254. Starting
    // from 0, the first draw sets val to 1 and returns 0, the second sets it to 134775814 and
    // returns 8.
    uint32_t val;
    uint32_t draw() {
        val = val * 134775813u + 1u;
        return uint32_t((255ull * val) >> 32);
    }
};

// Blends from a at t = 0 to b at t = 255. Multiplying by 32897 and shifting by 23 stands in for
// the division by 255, and 8388735 is 255 * 32897. The factor is slightly high, so equal inputs
// survive the truncation: 200 and 200 give 200. A t above 255 would wrap the subtraction.
uint32_t mixByte(uint32_t a, uint32_t b, uint32_t t) {
    return uint32_t((uint64_t(a) * (8388735u - t * 32897u) + uint64_t(b) * t * 32897u) >> 23);
}

// G (gw x gh) stretched over tw x th by cosine interpolation.
bool cosineStretch(std::vector<uint8_t>& N, int32_t tw, int32_t th, const std::vector<uint8_t>& G, int32_t gw,
                   int32_t gh) {
    // The cosine ease flattens the blend near the grid points: entry 64 is 37 and entry 128 is
    // 128.
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (int i = 0; i < 256; ++i) t[size_t(i)] = uint32_t((1 - std::cos(3.1415927 * i / 256)) / 2 * 256);
        return t;
    }();
    // Grid cells per output pixel in 16.16. With gw = 4 and tw = 256 the step is 1024, so x = 100
    // falls in cell 1 with table index 144.
    const int64_t stepX = int64_t(double(gw) / tw * 65536), stepY = int64_t(double(gh) / th * 65536);
    // Each column's two grid columns and weight, found once for all rows.
    std::vector<int32_t> c0(static_cast<size_t>(tw)), c1(static_cast<size_t>(tw));
    std::vector<uint32_t> cw(static_cast<size_t>(tw));
    for (int32_t x = 0; x < tw; ++x) {
        const int64_t fx = x * stepX;
        const int32_t ix = int32_t(fx >> 16);
        // The right neighbour of the last column wraps to the first, so copies of the tile join
        // without a seam.
        c0[size_t(x)] = wrapMod(ix, gw), c1[size_t(x)] = wrapMod(ix + 1, gw);
        // This is the left column's share, hence the subtraction: at fraction 0 it is 255 and the
        // left value passes unchanged. The row weight wy is not inverted, because there the upper
        // row is the first argument.
        cw[size_t(x)] = 255 - std::min<uint32_t>(table[size_t((fx & 65535) >> 8)], 255);
    }
    // Each band writes only its own rows of N and reads shared tables that no longer change, so
    // the bands need no lock.
    return runFilterBands(0, th, [&](int32_t yBegin, int32_t yEnd) {
        for (int32_t y = yBegin; y < yEnd; ++y) {
            const int64_t fy = y * stepY;
            const uint32_t wy = std::min<uint32_t>(table[size_t((fy & 65535) >> 8)], 255);
            const int32_t iy = int32_t(fy >> 16);
            const uint8_t* r0 = G.data() + size_t(wrapMod(iy, gh)) * size_t(gw);
            const uint8_t* r1 = G.data() + size_t(wrapMod(iy + 1, gh)) * size_t(gw);
            uint8_t* out = N.data() + size_t(y) * size_t(tw);
            for (int32_t x = 0; x < tw; ++x) {
                const size_t a = size_t(c0[size_t(x)]), b = size_t(c1[size_t(x)]);
                const uint32_t top = mixByte(r0[b], r0[a], cw[size_t(x)]);
                const uint32_t bottom = mixByte(r1[b], r1[a], cw[size_t(x)]);
                out[x] = uint8_t(mixByte(top, bottom, wy));
            }
        }
    });
}

// The taps of one axis of n: for every position, the wrapped indexes and
// weights of the kernel entries that lie in its table, in kernel order.
struct SWrapTaps {
    std::vector<int32_t> offset; // kernel distances d with n / 2 + d in 0 .. n - 1
    std::vector<double> weight;
    SWrapTaps(const std::vector<float>& k, int32_t n, int32_t r) {
        for (int32_t d = -r; d <= r; ++d) {
            // On an axis shorter than the kernel the outer entries fall away: n = 5 and r = 3 keep
            // only the distances -2 to 2.
            const int32_t ki = n / 2 + d;
            if (ki < 0 || ki >= n) continue;
            offset.push_back(d);
            weight.push_back(k[size_t(ki)]);
        }
    }
};

// One output of the value-weighted blur: -1 when nothing counts.
template <class Read> int32_t valueBlur(const SWrapTaps& t, int32_t n, int32_t pos, Read&& read) {
    double sw = 0, sv = 0, svw = 0, sv2w = 0;
    const int32_t cnt = int32_t(t.offset.size());
    for (size_t i = 0; i < t.offset.size(); ++i) {
        int32_t q = pos + t.offset[i];
        // In C++ the remainder of a negative number is not positive, so positions before the start
        // go through wrapMod and only those past the end use the plain operator.
        q = q < 0 ? wrapMod(q, n) : q >= n ? q % n : q;
        const double w = t.weight[i];
        const double v = read(q);
        sw += w, sv += v, svw += v * w, sv2w += v * v * w;
    }
    if (sw == 0 || sv == 0 || cnt == 0 || svw == 0) return -1;
    // Each value weighs itself once more, which pulls the result toward the brighter samples: 100
    // and 200 at equal weights give 166, where a plain mean gives 150.
    return int32_t(int64_t(sv2w / svw) & 255);
}

// The accumulator blurred with wrap-around taps, each weighted by its value.
bool blurByValue(std::vector<uint8_t>& N, const std::vector<uint8_t>& A, int32_t tw, int32_t th) {
    std::vector<float> kx(static_cast<size_t>(tw)), ky(static_cast<size_t>(th));
    int32_t rx = 0, ry = 0;
    makeGaussTablesFloat(kx.data(), tw, ky.data(), th, 1.5f, rx, ry);
    const SWrapTaps tx(kx, tw, rx), ty(ky, th, ry);
    std::vector<uint8_t> T(A.size(), 0);
    // Every output depends on the input alone, so bands of rows run on the
    // pixel threads and give the same bytes at any thread count.
    const bool vertical = runFilterBands(0, th, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = 0; x < tw; ++x) {
                const int32_t v =
                    valueBlur(ty, th, y, [&](int32_t yy) { return A[size_t(yy) * size_t(tw) + size_t(x)]; });
                if (v >= 0) T[size_t(y) * size_t(tw) + size_t(x)] = uint8_t(v);
            }
    });
    // The row pass reads all of T, so it may start only after the column pass has finished on
    // every band.
    return vertical && runFilterBands(0, th, [&](int32_t y0, int32_t y1) {
               for (int32_t y = y0; y < y1; ++y) {
                   const uint8_t* row = T.data() + size_t(y) * size_t(tw);
                   for (int32_t x = 0; x < tw; ++x) {
                       const int32_t v = valueBlur(tx, tw, x, [&](int32_t xx) { return row[xx]; });
                       if (v >= 0) N[size_t(y) * size_t(tw) + size_t(x)] = uint8_t(v);
                   }
               }
           });
}

// Builds one noise tile from the seed, blurs it and repeats it over the layer, mixing the two
// colours by its values. A negative band uses the noise directly; otherwise the distance from mid
// grey decides. Words 0 to 2 are foreground, background and seed, word 3 packs width and height,
// and the low half of word 4 is the density.
bool cloudsBody(SGen2& g, const uint32_t* v, int32_t band) {
    const sBGRA fg{.all = v[0]}, bg{.all = v[1]};
    const uint32_t seed = v[2];
    const int32_t tw0 = int32_t(v[3] & 0xFFFF), th0 = int32_t(v[3] >> 16);
    const int32_t density = int32_t(v[4] & 0xFFFF);
    if (density <= 0) return g.restore();
    const int32_t tw = std::min(tw0, g.img.imageSize.x), th = std::min(th0, g.img.imageSize.y);
    if (tw <= 0 || th <= 0) return false;
    // The same density acts ten times as strongly without a band: 50 gives 5 there and 0.5 with
    // one.
    const float amp = float(double(density) / (band < 0 ? 10 : 100));
    SCloudRand rnd{seed};
    // The noise tile lives in a channel of its own size: the tile the
    // record states may exceed the document.
    std::vector<uint8_t> A(size_t(tw) * size_t(th), 128), N(A.size(), 0), G;
    // Cell size and share of each noise layer, coarse to fine. The share of the last entry is not
    // used, since that layer has a fixed strength of 0.125 whatever the density.
    struct {
        int32_t d;
        double f;
    } const octaves[] = {{64, 0.5}, {32, 1.0 / 3}, {16, 0.25}, {8, 0.125}, {3, 1.0 / 12}, {1, 0}};
    for (const auto& o : octaves) {
        const bool last = o.d == 1;
        const float k = last ? 0.125f : float(o.f * amp);
        // A tile smaller than the cell still gets one grid cell; a width of 200 with cells of 64
        // gets 3 columns. The last grid is as large as the tile, so stretching leaves it
        // unchanged.
        const int32_t gw = last ? tw : std::max(1, tw / o.d), gh = last ? th : std::max(1, th / o.d);
        G.assign(size_t(gw) * size_t(gh), 0);
        // The draws run on one thread, in grid order and octave by octave. The picture depends on
        // that sequence, so reordering or skipping a draw changes what a recorded seed produces.
        for (auto& c : G) c = uint8_t(rnd.draw());
        if (!cosineStretch(N, tw, th, G, gw, gh)) return false;
        // K is the strength in 255ths. With amp 0.5 the first octave has k = 0.25 and K = 63, so a
        // noise value of 228 raises the accumulator from 128 to 152. Clamping after each octave
        // makes their order matter.
        const int32_t K = int32_t(double(k) * 255);
        for (size_t i = 0; i < A.size(); ++i)
            A[i] = uint8_t(std::clamp(int32_t(A[i]) + K * (int32_t(N[i]) - 128) / 255, 0, 255));
    }
    if (!blurByValue(N, A, tw, th)) return false;
    const int32_t W = g.img.imageSize.x, H = g.img.imageSize.y;
    // Rounded up so that a partly needed last tile counts: R.x1 = 500 with tiles 200 wide gives 3
    // columns.
    const int32_t cols = (g.R.x1 + tw - 1) / tw, rows = (g.R.y1 + th - 1) / th;
    const int32_t half = band / 2;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
            for (int32_t j = 0; j < th; ++j)
                for (int32_t i = 0; i < tw; ++i) {
                    const int32_t X = c * tw + i, Y = g.R.y0 + r * th + j;
                    // The tile grid may reach past the layer, so the bounds are tested first. The
                    // mask only decides whether a pixel is painted; its partial values do not thin
                    // the colours.
                    if (X < 0 || X >= W || Y < 0 || Y >= H || g.weight(X, Y) == 0) continue;
                    uint32_t t = N[size_t(j) * size_t(tw) + size_t(i)];
                    if (band >= 0) {
                        const int32_t dv = std::abs(int32_t(t) - 128);
                        // Ramps from 0 at mid grey to 255 at half the band's width: band 64 and a
                        // value of 144 give a distance of 16 and t = 127. For a band of 0 or 1,
                        // half is 0, the comparison fails and the division is not reached.
                        t = dv < half ? uint32_t(dv * 255 / half) : 255u;
                    }
                    sBGRA* d = g.img.seekPixelNC(X, Y);
                    if (!d) continue;
                    if (g.lock) {
                        // The background goes down at full strength first, then the foreground by
                        // t over it; the other order would hide the foreground.
                        pixelPutAlpha(d, bg.all, 255);
                        pixelPutAlpha(d, fg.all, t);
                    } else {
                        putPixelAlphaOver(d, bg.all, 255);
                        putPixelAlphaOver(d, fg.all, t);
                    }
                }
    return true;
}

// ---- tiles ----

// One tile of mw x mh at (tx, ty), cover(i, j) giving each tile pixel's
// coverage. Only the part inside the layer is visited, so a tile of any
// recorded size costs no more than the layer.
template <class Cover>
void drawTile(SGen2& g, int32_t mw, int32_t mh, int32_t tx, int32_t ty, sBGRA col, Cover&& cover) {
    // The corners are 64-bit because a recorded size added to a position could overflow 32 bits.
    const int64_t x0 = std::max<int64_t>(tx, 0), y0 = std::max<int64_t>(ty, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(tx) + mw, g.img.imageSize.x);
    const int64_t y1 = std::min<int64_t>(int64_t(ty) + mh, g.img.imageSize.y);
    for (int64_t Y = y0; Y < y1; ++Y)
        for (int64_t X = x0; X < x1; ++X) {
            const uint32_t v = cover(int32_t(X - tx), int32_t(Y - ty));
            if (v == 0 || g.weight(int32_t(X), int32_t(Y)) == 0) continue;
            // The colour's alpha and the coverage are combined by their minimum, so full coverage
            // leaves the colour's own alpha.
            const uint32_t o = std::min<uint32_t>(col.A, v);
            sBGRA* d = g.img.seekPixelNC(int32_t(X), int32_t(Y));
            if (!d) continue;
            if (g.lock)
                putPixelColorAlpha(d, col.all, o);
            else
                putPixelAlphaOver(d, col.all, o);
        }
}

// 255 where the pixel centre (x + 0.5, y + 0.5) falls inside the triangle.
uint32_t triangleCover(const double (&p)[3][2], int32_t x, int32_t y) {
    // The sign tells on which side of the line from a to b the point lies. Accepting all signs
    // positive or all negative makes the corner order irrelevant, and zero counts as inside.
    const auto edge = [](const double* a, const double* b, double px, double py) {
        return (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
    };
    const double cx = x + 0.5, cy = y + 0.5;
    const double e0 = edge(p[0], p[1], cx, cy), e1 = edge(p[1], p[2], cx, cy), e2 = edge(p[2], p[0], cx, cy);
    return ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) ? 255u : 0u;
}

bool tilesBody(SGen2& g, const uint32_t* v) {
    // Word 0 packs three numbers: 0x00200103 is count 3, shape 1 and size 32.
    const int32_t count = int32_t(v[0] & 0xFF), shape = int32_t((v[0] >> 8) & 0xFF),
                  size = int32_t(v[0] >> 16);
    // Only three colours travel with the event: another count names none.
    if (count < 1 || count > 3) return false;
    // Handled before the loops, which divide by size.
    if (size == 0) return g.restore();
    const sBGRA c[3] = {sBGRA{.all = v[1]}, sBGRA{.all = v[2]}, sBGRA{.all = v[3]}};
    const sRect& R = g.R;
    if (shape == 0) {
        const auto full = [](int32_t, int32_t) { return 255u; };
        for (int32_t j = 0; j < (R.y1 + size - 1) / size; ++j)
            for (int32_t i = 0; i < (R.x1 + size - 1) / size; ++i)
                drawTile(g, size, size, R.x0 + i * size, R.y0 + j * size, c[(i + j) % count], full);
        return true;
    }
    // An unknown shape paints nothing and still counts as replayed.
    if (shape != 1) return true;
    // Height of an equilateral triangle with side size. For 32, hf is about 27.7, which gives w =
    // 16, h = 27 and a cell of 34 by 29.
    const double hf = std::sqrt(3.0) * size / 2;
    const int32_t w = std::max(1, size / 2), h = std::max(1, int32_t(hf));
    const int32_t mw = 2 * w + 2, mh = h + 2;
    // Corners are rounded and moved in by one pixel, which leaves a margin inside the cell; the -
    // 1 in x and y below takes the shift back. For size 32 the upright triangle has corners (17,
    // 1), (1, 29) and (33, 29).
    const auto rnd = [](double d) { return std::nearbyint(d) + 1; };
    const double pu[3][2] = {{rnd(size / 2.0), rnd(0)}, {rnd(0), rnd(hf)}, {rnd(size), rnd(hf)}};
    const double pd[3][2] = {{rnd(0), rnd(0)}, {rnd(size / 2.0), rnd(hf)}, {rnd(size), rnd(0)}};
    const auto up = [&](int32_t x, int32_t y) { return triangleCover(pu, x, y); };
    const auto down = [&](int32_t x, int32_t y) { return triangleCover(pd, x, y); };
    int32_t extra = 0;
    for (int32_t j = 0; j < (R.y1 + h - 1) / h; ++j) {
        const int32_t y = int32_t(hf) * j + R.y0 - 1;
        // Odd rows start w further left, so they need additional triangles to reach the right
        // edge.
        if (j % 2) ++extra;
        const int32_t n = (R.x1 + w - 1) / w + 1 + extra;
        for (int32_t i = 0; i < n; ++i) {
            // Neighbours are only half a side apart, so their cells overlap, and the alternating
            // upright and inverted triangles interlock in the row.
            const int32_t x = w * i + R.x0 - w - 1 - (j % 2 ? w : 0);
            if (i % 2)
                drawTile(g, mw, mh, x, y, c[i % count], down);
            else
                drawTile(g, mw, mh, x, y, c[i % count], up);
        }
    }
    return true;
}

} // namespace

bool playGen2SharpenCustom(const SFltReplayArgs& a, const uint32_t* v) {
    const float amount = floatOf(v[0]);
    // An infinite amount has no kernel (its weights are not numbers): only
    // a damaged record carries one.
    if (std::isinf(amount)) return false;
    return runGen2(a, false, [&](SGen2& g) {
        // Zero, negative and NaN amounts leave the picture as it is and still succeed.
        if (!(amount > 0)) return true;
        // The centre weight falls as the amount grows: 0.5 gives 6.0875 and 1 gives 4.1, barely
        // above the 4 that the neighbours subtract, so the sharpening becomes stronger.
        const double c = std::pow(1.0 - amount, 3) * 15.9 + 4.1;
        const TKernel3x3 k0 = {0, -1, 0, -1, c, -1, 0, -1, 0};
        TKernel3x3 k;
        normalizeKernel3x3(k, k0);
        const int32_t W = g.img.imageSize.x, H = g.img.imageSize.y;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const uint32_t m = g.weight(x, y);
                if (m == 0) continue;
                sBGRA block[9];
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i)
                        block[j * 3 + i].all = g.backup.PixelGet(x + i - 1, y + j - 1);
                sBGRA* d = g.img.seekPixelNC(x, y);
                if (d) pixelPutAlpha(d, applyKernel3x3(k, block).all, m);
            }
        return true;
    });
}

bool playGen2GaussianBlur(const SFltReplayArgs& a, const uint32_t* v) {
    return runGen2(a, true, [&](SGen2& g) { return gaussBody(g, floatOf(v[0])); });
}

// Words 0 to 3 are the number of turns, the circle switch in the low byte, and the centre as
// fractions of the width and height.
bool playGen2Twist(const SFltReplayArgs& a, const uint32_t* v) {
    const float turns = floatOf(v[0]), cx = floatOf(v[2]), cy = floatOf(v[3]);
    const bool circle = (v[1] & 0xFF) != 0;
    return runGen2(a, false, [&](SGen2& g) {
        if (turns == 0 || !std::isfinite(turns) || !std::isfinite(cx) || !std::isfinite(cy))
            return g.restore();
        const double ang = double(turns) * 6.28318;
        const int32_t W = g.backup.imageSize.x, H = g.backup.imageSize.y;
        const int32_t hw = W / 2, hh = H / 2;
        // A centre from a damaged record is kept within reach of the image.
        const int32_t Cxx = int32_t(std::clamp(std::trunc(double(W) * cx), -1e6, 1e6));
        const int32_t Cy = int32_t(std::clamp(std::trunc(double(H) * cy), -1e6, 1e6));
        // Twice the distance from the centre to the farther edge: W = 400 with the centre at 100
        // gives (200 + 100) * 2 = 600. The circle takes the smaller half span as its radius;
        // otherwise rho reaches the farthest corner.
        const int64_t spanX = (hw + std::abs(int64_t(Cxx) - hw)) * 2,
                      spanY = (hh + std::abs(int64_t(Cy) - hh)) * 2;
        const int64_t r = std::min(spanX, spanY) / 2;
        const float rho =
            circle
                ? float(r)
                : float(std::sqrt(double(spanX / 2.0) * (spanX / 2.0) + double(spanY / 2.0) * (spanY / 2.0)));
        for (int32_t y = g.R.y0; y < g.R.y1; ++y)
            for (int32_t x = g.R.x0; x < g.R.x1; ++x) {
                const uint32_t m = g.weight(x, y);
                if (m == 0) continue;
                if (circle && (std::abs(int64_t(Cxx) - x) >= r || std::abs(int64_t(Cy) - y) >= r)) continue;
                TVector2 p{float(x - Cxx), float(y - Cy)};
                const float d = p.Size();
                // Leaves the outside untouched and also keeps a rho of 0 away from the division
                // below.
                if (d >= rho) continue;
                // The full angle applies at the centre and fades linearly to none at rho, so
                // halfway out it is half. The rotation finds where each target pixel reads from,
                // which leaves no holes.
                p.Rotate(float(ang * float(1 - d / rho)));
                const sBGRA s =
                    sampleBilinear(g.backup, fix16(Cxx + double(p.x)), fix16(Cy + double(p.y)), true);
                putSample(g, x, y, s, m);
            }
        return true;
    });
}

bool playGen2Emboss(const SFltReplayArgs& a, const uint32_t* v) {
    const float angle = floatOf(v[0]), distance = floatOf(v[1]);
    return runGen2(a, true, [&](SGen2& g) {
        if (!(distance > 0) || !std::isfinite(angle)) return g.restore();
        // The offset starts as a unit vector along y, turned by the angle and then stretched to
        // the distance; the two samples lie at that offset on opposite sides of the pixel.
        TVector2 d{0, 1};
        d.Rotate(angle);
        d.Mul(distance);
        for (int32_t y = g.R.y0; y < g.R.y1; ++y)
            for (int32_t x = g.R.x0; x < g.R.x1; ++x) {
                const uint32_t m = g.weight(x, y);
                if (m == 0) continue;
                const sBGRA p =
                    sampleBilinear(g.backup, fix16(x - double(d.x)), fix16(y - double(d.y)), true);
                const sBGRA q =
                    sampleBilinear(g.backup, fix16(x + double(d.x)), fix16(y + double(d.y)), true);
                const auto ch = [](uint8_t s, uint8_t t) {
                    // Equal samples give mid grey 128, and the extremes 255 against 0 and 0
                    // against 255 give 255 and 1, so the sum fits a byte without clamping.
                    return uint32_t((int32_t(s) - int32_t(t)) / 2 + 128);
                };
                const uint32_t col = ch(p.B, q.B) | ch(p.G, q.G) << 8 | ch(p.R, q.R) << 16 | 0xFF000000u;
                sBGRA* dst = g.img.seekPixelNC(x, y);
                if (dst) pixelPutAlpha(dst, col, m);
            }
        return true;
    });
}

bool playGen2Wave(const SFltReplayArgs& a, const uint32_t* v) {
    const float Ax = floatOf(v[0]), Ay = floatOf(v[1]), Fx = floatOf(v[2]), Fy = floatOf(v[3]),
                ph = floatOf(v[4]);
    return runGen2(a, false, [&](SGen2& g) {
        // A wave whose amplitude or frequency is 0 on both axes moves nothing. Adding all the
        // terms lets one test catch an infinity or NaN in any of them.
        if ((Fx * Ax == 0 && Fy * Ay == 0) || !std::isfinite(Fx * Ax + Fy * Ay + ph)) return g.restore();
        const int32_t W = g.backup.imageSize.x, H = g.backup.imageSize.y;
        // The shift is a column part plus a row part, so the sines and cosines are computed once
        // per column and row instead of once per pixel.
        std::vector<int32_t> tx1(static_cast<size_t>(W)), tx2(static_cast<size_t>(W)),
            ty1(static_cast<size_t>(H)), ty2(static_cast<size_t>(H));
        for (int32_t i = 0; i < W; ++i) {
            // The phase is added before the frequency multiplies, so it is scaled too. With phase
            // 0 and Fx = 2, a quarter of the width gives t near pi and a horizontal shift near
            // -Ax.
            const double t = (double(float(double(i) / W * 2 * 3.14159)) + ph) * Fx;
            tx1[size_t(i)] = fix16(std::cos(t) * Ax), tx2[size_t(i)] = fix16(std::sin(t) * Ax);
        }
        for (int32_t j = 0; j < H; ++j) {
            const double t = (double(float(double(j) / H * 2 * 3.14159)) + ph) * Fy;
            ty1[size_t(j)] = fix16(std::cos(t) * Ay), ty2[size_t(j)] = fix16(std::sin(t) * Ay);
        }
        for (int32_t y = g.R.y0; y < g.R.y1; ++y)
            for (int32_t x = g.R.x0; x < g.R.x1; ++x) {
                const uint32_t m = g.weight(x, y);
                if (m == 0) continue;
                // Added as unsigned because table entries can sit at the int32 limits, where a
                // signed sum would overflow with undefined results.
                const int32_t fx =
                    int32_t((uint32_t(x) << 16) + uint32_t(tx1[size_t(x)]) + uint32_t(ty1[size_t(y)]));
                const int32_t fy =
                    int32_t((uint32_t(y) << 16) + uint32_t(tx2[size_t(x)]) + uint32_t(ty2[size_t(y)]));
                putSample(g, x, y, sampleBilinear(g.backup, fx, fy, true), m);
            }
        return true;
    });
}

bool playGen2Tiles(const SFltReplayArgs& a, const uint32_t* v) {
    const int32_t count = int32_t(v[0] & 0xFF);
    // Tested here as well, so that a bad count fails before the layer is backed up.
    if (count < 1 || count > 3) return false;
    return runGen2(a, true, [&](SGen2& g) { return tilesBody(g, v); });
}

bool playGen2CloudsRocks37(const SFltReplayArgs& a, const uint32_t* v) {
    // The -1 selects the form without a band, with its stronger amplitude.
    return runGen2(a, true, [&](SGen2& g) { return cloudsBody(g, v, -1); });
}

bool playGen2CloudsRocks38(const SFltReplayArgs& a, const uint32_t* v) {
    // The upper half of word 4 is the band and the lower half the density: 0x00400032 is band 64
    // and density 50. A 16-bit field cannot be negative, so this form takes the band branch.
    const int32_t band = int32_t(v[4] >> 16);
    return runGen2(a, true, [&](SGen2& g) { return cloudsBody(g, v, band); });
}

bool playGen2Lighting(const SFltReplayArgs& a, uint32_t ambient, int32_t percent, const SFltLight& light) {
    return runGen2(a, false, [&](SGen2& g) {
        TLighting l;
        l.ClearLight();
        l.SetAmb(sBGRA{.all = ambient}, percent);
        l.AddLight(light, g.backup.imageSize.x, g.backup.imageSize.y);
        // Rendering gets the mask and offset themselves, since it goes over the pixels without
        // g.weight.
        return l.Rendering(&g.backup, &g.img, g.offset, g.mask);
    });
}

bool playGen2Floor(const SFltReplayArgs& a, const SFltFloor& floor) {
    return runGen2(a, false, [&](SGen2& g) {
        const SFltFloorParam& f = floor.sfloor;
        // Both textures are needed; if either is absent the layer stays as it was and the replay
        // succeeds.
        if (!floor.stex[0].tc || !floor.stex[1].tc) return g.restore();
        const int32_t W = g.img.imageSize.x, H = g.img.imageSize.y;
        CInfinitePlane plane;
        if (!plane.Initialize(W, H, f.maxfar)) return false;
        // Lengths are percentages of the longer side, so the scene scales with the layer: on 800
        // by 600, a value of 50 becomes 400.
        const double s = double(float(std::max(W, H)));
        const double mx = f.x * s / 100, my = double(f.y) * s / 100, mz = f.z * s / 100;
        const double e = f.eye2scr * s / 100, sky = f.skyheight * s / 100;
        // Turns percent into 0 .. 255, so 50 gives 127; the product is 64-bit so that a large
        // recorded value cannot overflow it.
        const int32_t alpha = int32_t(int64_t(f.alpha) * 255 / 100);
        plane.SetCamera(mx, my, mz, f.head, f.pitch, f.bank);
        // Despite its name this call passes the two textures, the eye distance and the sky height;
        // the angles went in with SetCamera.
        plane.SetHeadingPitch(floor.stex[0].tc, floor.stex[1].tc, e, sky);
        return plane.Rendering(g.img, f.farcol, g.R, g.lock, g.offset, g.mask, f.drawfar != 0,
                               f.useOrgPic != 0, f.clear != 0, alpha);
    });
}
