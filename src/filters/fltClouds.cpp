// Clouds, rocks and plasma: generated textures coloured into the selection.
// Clouds with options build a seamless value-noise tile anchored at the
// layer's origin, so a preview of part of the selection shows the final
// pixels; clouds and plasma stretch one plasma over the selection.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "filters/blurFilters.h"
#include "filters/fltRoutine.h"
#include "filters/fltTextures.h"
#include "image/layerModes.h"
#include "paint/modedef2.h"

namespace {

// Half a cosine wave rising from 0 at index 0 through 0.5 at 128; index 255 stays just below 1,
// which belongs to the next cell's start.
struct SEaseTable {
    float e[256];
    SEaseTable() {
        const long double pi = 3.14159265358979323846264338327950288L;
        for (int i = 0; i < 256; ++i) e[i] = float((1.0L - std::cos(i * pi / 256.0L)) * 0.5L);
    }
};

void putColorAlphaOver(sBGRA* dst, uint32_t col, uint32_t a) {
    // The multiply and shift divide by 255 rounding down, exactly for products of two bytes: 128 *
    // 128 = 16384 gives 64. The largest product, 65025 * 32897, still fits 32 bits.
    putPixelAlphaOver(dst, col, ((col >> 24) * (a & 0xFFu) * 32897u) >> 23);
}

// The blend of a mode as its layer mode composes onto a pixel with alpha.
template <TBlendMode B> void blendModePut(sBGRA* dst, uint32_t col, uint32_t a) {
    // Each mode has its own instantiation and so its own static, looked up when that mode is first
    // drawn.
    static const fptrPixelPut4core fn = getLayerParam(blendModeToLayerMode(B))->fnMix.pixel;
    fn(dst, col, a);
}

template <size_t... I> constexpr auto blendPuts(std::index_sequence<I...>) {
    return std::array<fptrPixelPut4core, sizeof...(I)>{blendModePut<TBlendMode(I)>...};
}
const auto kBlendPuts = blendPuts(std::make_index_sequence<BLEND_MODE_COUNT>{});

// c1 with its colour moved towards c0 by v; c1's alpha.
uint32_t mixTowards(sBGRA c1, sBGRA c0, uint32_t v) {
    pixelPutAlpha(&c1, c0.all, v);
    return c1.all;
}

// One entry per octave, coarse to fine: the tile size is divided by the first to get the grid, and
// the strength by the second.
constexpr int32_t kOctaveDivisor[6] = {64, 32, 16, 8, 3, 1};
constexpr float kOctaveWeight[6] = {2.0f, 3.0f, 4.0f, 8.0f, 12.0f, 8.0f};

// Index v into 0 .. n - 1 the way the smoothing wraps: a negative index
// plus n, anything past the end modulo n (kept in range even when the
// kernel is wider than the channel).
int32_t wrapIndex(int32_t v, int32_t n) {
    // The remainder keeps the sign of v, so one addition is enough: -5 with n = 3 gives -2, then
    // 1. n must not be 0.
    v %= n;
    return v < 0 ? v + n : v;
}

} // namespace

const float* cloudEaseTable() {
    static const SEaseTable t;
    return t.e;
}

// Gives null for a mode past the table, which callers must test before drawing. The lock chooses
// the routine only up to bmStandard; the other modes use the same one either way.
fptrPixelPut4core cloudsPut(uint32_t blendMode, bool locked) {
    if (blendMode >= uint32_t(BLEND_MODE_COUNT)) return nullptr;
    if (blendMode <= bmStandard) return locked ? pixelPutAlpha : putColorAlphaOver;
    return kBlendPuts[blendMode];
}

bool fillRandomChannel(TChannel& ch, SRand& rnd, const sSize& size) {
    // A usable channel that already has the size is refilled in place.
    if (ch.m_dwWidth != size.x || ch.m_dwHeight != size.y || !ch.isEnable())
        if (!ch.Resize(size.x, size.y) || !ch.isEnable()) return false;
    for (int32_t y = 0; y < size.y; ++y) {
        uint8_t* row = ch.seek(0, y);
        // One number is drawn per pixel, row by row; changing this order would change the texture
        // a seed gives.
        for (int32_t x = 0; x < size.x; ++x) row[x] = uint8_t(nextRand(rnd));
    }
    return true;
}

// Stretches grid over w x h with eased interpolation and adds its deviation from 128, times
// amplitude, to acc. acc must hold at least w x h, and w and h must not be 0.
void addCosineOctave(TChannel& acc, const TChannel& grid, int32_t w, int32_t h, float amplitude) {
    const float* e = cloudEaseTable();
    const int32_t cw = grid.m_dwWidth, ch = grid.m_dwHeight;
    // Grid cells per pixel in 16.16: a grid 4 wide over 256 pixels steps by 1024, so a cell spans
    // 64 pixels. The 64-bit shift keeps wide grids from overflowing.
    const int32_t sx = int32_t(std::trunc(double(int64_t(cw) << 16) / w));
    const int32_t sy = int32_t(std::trunc(double(int64_t(ch) << 16) / h));
    const long double amp = amplitude;
    int32_t py = 0;
    for (int32_t y = 0; y < h; ++y, py += sy) {
        // The top 8 of the 16 fraction bits select the easing weight.
        const long double ey = e[(py & 0xFFFF) >> 8];
        int32_t y0 = py >> 16, y1 = y0 + 1;
        if (y0 >= ch) y0 %= ch;
        // The neighbour past the last grid row is row 0, which makes the tile join without a seam;
        // columns do the same.
        if (y1 >= ch) y1 %= ch;
        const uint8_t* r0 = grid.seek(0, y0);
        const uint8_t* r1 = grid.seek(0, y1);
        uint8_t* out = acc.seek(0, y);
        int32_t px = 0;
        for (int32_t x = 0; x < w; ++x, px += sx) {
            const long double ex = e[(px & 0xFFFF) >> 8];
            int32_t x0 = px >> 16, x1 = x0 + 1;
            if (x0 >= cw) x0 %= cw;
            if (x1 >= cw) x1 %= cw;
            const int32_t p00 = r0[x0], p10 = r0[x1], p01 = r1[x0], p11 = r1[x1];
            const long double v =
                (p11 - p01 - p10 + p00) * ex * ey + (p01 - p00) * ey + (p10 - p00) * ex + p00;
            // With v 200, amp 0.5 and 128 already there, 36 is added to give 164. Each octave is
            // clamped to a byte on its own, so the order of octaves affects the result.
            const long double s = std::trunc((v - 128) * amp + out[x] + 0.5L);
            out[x] = uint8_t(std::clamp<long double>(s, 0, 255));
        }
    }
}

// Smooths in two passes, columns into mid and then rows into target, wrapping at the edges to keep
// the tile seamless. With a positive sigma, target is not resized: only the area common to both
// channels is written.
bool blurChannelWrapped(TChannel& target, const TChannel& source, float sigma) {
    // The negated test sends NaN here as well as zero and negative values; the source is then
    // copied unblurred.
    if (!(sigma > 0)) {
        if (!target.Resize(source.m_dwWidth, source.m_dwHeight) || !target.isEnable()) return false;
        for (int32_t y = 0; y < source.m_dwHeight; ++y)
            std::copy_n(source.seek(0, y), source.m_dwWidth, target.seek(0, y));
        return true;
    }
    const int32_t w = std::min(target.m_dwWidth, source.m_dwWidth);
    const int32_t h = std::min(target.m_dwHeight, source.m_dwHeight);
    if (w < 1 || h < 1) return false;
    TChannel mid(w, h);
    if (!mid.isEnable()) return false;
    // A pixel whose whole window is black is not written by the pass; it
    // stays black rather than whatever the memory held.
    mid.PixelFill(0);
    std::vector<int32_t> X(static_cast<size_t>(w)), Y(static_cast<size_t>(h));
    int32_t rX = 0, rY = 0;
    makeGaussTablesFixed(X.data(), w, Y.data(), h, sigma, rX, rY);

    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y) {
            uint32_t S1 = 0, S2 = 0;
            for (int32_t j = 0; j <= 2 * rY; ++j) {
                const uint32_t p = source.getColor(x, wrapIndex(y - rY + j, h));
                // The table's peak sits at h / 2, so j = rY pairs the centre weight with the pixel
                // itself.
                const uint32_t g = uint32_t(Y[size_t(wrapIndex(h / 2 - rY + j, h))]);
                S1 += p * g;
                // Weighting each value by itself favours bright pixels: 100 and 200 under equal
                // weights give 50000 / 300 = 166, not 150. With weights totalling 65536 the
                // largest sum, 65025 * 65536, just fits 32 bits.
                S2 += p * p * g;
            }
            if (S1 != 0) *mid.seek(x, y) = uint8_t(S2 / S1);
        }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t S1 = 0, S2 = 0;
            for (int32_t j = 0; j <= 2 * rX; ++j) {
                const uint32_t p = mid.getColor(wrapIndex(x - rX + j, w), y);
                const uint32_t g = uint32_t(X[size_t(wrapIndex(w / 2 - rX + j, w))]);
                S1 += p * g;
                S2 += p * p * g;
            }
            // Here a window that is black throughout leaves the target pixel as it was.
            if (S1 != 0) *target.seek(x, y) = uint8_t(S2 / S1);
        }
    return true;
}

std::unique_ptr<TChannel> makeCloudTexture(uint32_t seed, int32_t w, int32_t h, float k) {
    if (w < 1 || h < 1) return nullptr;
    SRand rnd{};
    // Seeded once for all six octaves, which draw from the same sequence in turn; adding, dropping
    // or reordering one changes those after it.
    initRand(rnd, seed, 0, 255);
    TChannel acc(w, h);
    auto grid = std::make_unique<TChannel>();
    if (!acc.isEnable()) return nullptr;
    // 128 is the neutral level that the octaves push up or down.
    acc.PixelFill(128);
    for (int o = 0; o < 6; ++o) {
        // A tile 100 wide gets 1 cell at divisor 64 and 6 at 16. A single cell wraps onto itself
        // and is flat along that axis.
        const int32_t cw = w / kOctaveDivisor[o] < 2 ? 1 : w / kOctaveDivisor[o];
        const int32_t ch = h / kOctaveDivisor[o] < 2 ? 1 : h / kOctaveDivisor[o];
        if (!fillRandomChannel(*grid, rnd, {cw, ch})) return nullptr;
        // k scales the first five octaves; the last, one cell per pixel, keeps amplitude 1/8 as
        // constant grain.
        const float amplitude = (o == 5 ? 1.0f : k) / kOctaveWeight[o];
        addCosineOctave(acc, *grid, w, h, amplitude);
    }
    // The last octave's grid already has the tile's size unless the tile is
    // one pixel across; where the smoothing writes nothing its random fill
    // stays.
    if (grid->m_dwWidth != w || grid->m_dwHeight != h) {
        if (!grid->Resize(w, h) || !grid->isEnable()) return nullptr;
        grid->PixelFill(0);
    }
    if (!blurChannelWrapped(*grid, acc, 1.5f)) return nullptr;
    return grid;
}

bool renderCloudsRocks(sFlt4Params* p, sBGRA c0, sBGRA c1, uint32_t seed, int32_t W, int32_t H,
                       int32_t amount, int32_t T) {
    if (!isFlt4ParamsValid(p) || !fltr::dstInLayer(p, false)) return false;
    // Nothing to draw counts as success and leaves the layer untouched.
    if (amount < 1) return true;
    const int32_t tileW = std::min(W, p->layerTC->imageSize.x), tileH = std::min(H, p->layerTC->imageSize.y);
    // A tile without size only comes from a damaged record.
    if (tileW < 1 || tileH < 1) return false;
    const bool rocks = T >= 1;
    // Rocks get half the contrast of clouds: amount 100 gives 0.5 instead of 1.
    const float k = rocks ? float(amount) * 0.005f : float(amount) * 0.01f;
    const std::unique_ptr<TChannel> tex = makeCloudTexture(seed, tileW, tileH, k);
    if (!tex) return false;
    // The colour of each texture value, worked out once.
    uint32_t colourOf[256];
    // Rocks go by distance from the middle value 128, reaching full weight at T / 2. With T = 100,
    // a distance of 20 gives 20 * 5.1 = 102, and 50 or more gives 255.
    const float rockScale = rocks ? float(510.0 / T) : 0.0f;
    for (int32_t v = 0; v < 256; ++v) {
        uint32_t w = uint32_t(v);
        if (rocks) {
            const int32_t d = std::abs(v - 128);
            w = 2 * d < T ? uint32_t(std::trunc(float(d) * rockScale + 0.5f)) : 255u;
        }
        colourOf[v] = mixTowards(c1, c0, w);
    }
    const bool locked = p->layerPrt;
    const sRect& D = p->dstRect;
    // Tiles are counted from the layer's origin, rounded up: D.x1 = 500 with tiles 200 wide needs
    // 3. Those before the destination drop out at the empty-cut test.
    const int32_t cols = (D.x1 + tileW - 1) / tileW, rows = (D.y1 + tileH - 1) / tileH;
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t col = 0; col < cols; ++col) {
            const int32_t tx = col * tileW, ty = row * tileH;
            const sRect cut{std::max(tx, D.x0), std::max(ty, D.y0), std::min(tx + tileW, D.x1),
                            std::min(ty + tileH, D.y1)};
            if (cut.x0 >= cut.x1 || cut.y0 >= cut.y1) continue;
            fltr::forEachWeightedIn(p, cut, [&](sBGRA* px, int32_t x, int32_t y, uint32_t m) {
                const uint32_t c = colourOf[tex->getColor(x - tx, y - ty)];
                if (locked)
                    pixelPutAlphaInline(px, c, m);
                else
                    putPixelAlphaOverInline(px, c, m);
            });
        }
    return true;
}

// The record holds c0 and c1 in data0 and data1, the seed in data2, the tile's width and height in
// data3, then amount and T in data4.
bool fltCloudsRocks4(sFlt4Params* p, const void* record, int32_t size) {
    if (!fltr::ready(p, record, size, kFltObj6Size, false)) return false;
    const sFltObj6& r = *static_cast<const sFltObj6*>(record);
    return renderCloudsRocks(p, sBGRA{.all = uint32_t(r.data0.all)}, sBGRA{.all = uint32_t(r.data1.all)},
                             uint32_t(r.data2.all), r.data3.w0, r.data3.w1, r.data4.w0, r.data4.w1);
}

// The record holds two colours in data0 and data1, the seed in data2, and in data3 a plasma
// parameter in 1/256 units (w0), the blend mode (b2) and the opacity (b3).
bool fltClouds4(sFlt4Params* p, const void* record, int32_t size) {
    if (!fltr::ready(p, record, size, kFltObj4Size, false)) return false;
    const sFltObj4& r = *static_cast<const sFltObj4*>(record);
    const sRect& M = p->maskRect;
    // Only a damaged record names a mode beyond the table.
    const fptrPixelPut4core put = cloudsPut(r.data3.b2 & 0x7Fu, p->layerPrt);
    if (!put) return false;
    const sBGRA A{.all = uint32_t(r.data0.all)}, B{.all = uint32_t(r.data1.all)};
    const uint32_t O = r.data3.b3;
    // The plasma is sized to the whole mask rectangle and read relative to its corner, so a
    // pixel's value does not depend on which part is being drawn.
    TPlasma plasma;
    const TChannel* ch =
        plasma.Generate(M.x1 - M.x0, M.y1 - M.y0, uint32_t(r.data2.all), float(r.data3.w0) / 256.0f);
    if (!ch) return false;
    fltr::forEachWeighted(p, [&](sBGRA* px, int32_t x, int32_t y, uint32_t m) {
        const uint32_t opacity = mul255(m, O);
        if (opacity == 0) return;
        // Texture value 0 keeps colour A and higher values move towards B; A's alpha is used
        // throughout.
        put(px, mixTowards(A, B, ch->getColor(x - M.x0, y - M.y0)), opacity);
    });
    return true;
}

bool fltPlasma4(sFlt4Params* p, const void* record, int32_t size) {
    if (!fltr::ready(p, record, size, kFltObj4Size, false)) return false;
    const sFltObj4& r = *static_cast<const sFltObj4*>(record);
    // The single-channel form is handed to fltClouds4 as a record of its own, running from opaque
    // black to opaque white with this record's seed, mode and opacity.
    if (r.data1.b0 != 0) {
        sFltObj4 clouds{};
        clouds.data0.all = int32_t(0xFF000000u);
        clouds.data1.all = int32_t(0xFFFFFFFFu);
        clouds.data2.all = r.data0.all;
        clouds.data3.w0 = r.data1.w1;
        clouds.data3.b2 = r.data2.b0;
        clouds.data3.b3 = r.data2.b1;
        return fltClouds4(p, &clouds, kFltObj4Size);
    }
    const sRect& M = p->maskRect;
    const fptrPixelPut4core put = cloudsPut(r.data2.b0, p->layerPrt);
    if (!put) return false;
    const uint32_t O = r.data2.b1;
    TPlasma3 plasma;
    // Generates three channels, which become blue, green and red below.
    if (!plasma.Generate(M.x1 - M.x0, M.y1 - M.y0, uint32_t(r.data0.all), float(r.data1.w1) / 256.0f))
        return false;
    fltr::forEachWeighted(p, [&](sBGRA* px, int32_t x, int32_t y, uint32_t m) {
        const uint32_t opacity = mul255(m, O);
        if (opacity == 0) return;
        const int32_t u = x - M.x0, v = y - M.y0;
        sBGRA c;
        c.B = plasma.FChannel1->getColor(u, v);
        c.G = plasma.FChannel2->getColor(u, v);
        c.R = plasma.FChannel3->getColor(u, v);
        // Full alpha leaves the opacity unchanged in putColorAlphaOver, since 255 * a / 255 is a.
        c.A = 255;
        put(px, c.all, opacity);
    });
    return true;
}
