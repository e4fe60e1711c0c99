// Tiles: a regular pattern of two or three colours, in squares or in rows
// of nearly equilateral triangles with about one pixel of soft edge. The
// pattern starts at the selection's corner and does not read the layer.
#include <algorithm>
#include <cmath>

#include "filters/fltRoutine.h"
#include "filters/fltTextures.h"

namespace {

// Fills the selection with repeating cells, each painted from a small cycle of colours. The entry
// routine checks the block and the record, then hands both to the painter for the recorded type;
// the painters check and read them again, so they can also be called directly. Cells are counted
// from the corner of maskRect and clipped to dstRect, so the pattern does not shift when only a
// part is drawn. A colour's alpha serves as opacity: it is folded into the weight given to the
// put, while the colour itself goes in opaque.
struct STilesRecord {
    int32_t type = 0, nc = 2, W = 0;
    sBGRA c[3]{};
};

// False for a record no dialog makes: an unknown type, a width below 8, or
// more colours than the record holds.
bool readTiles(STilesRecord& s, const void* record) {
    const sFltObj4& r = *static_cast<const sFltObj4*>(record);
    s.type = r.data0.b0;
    if (r.data0.b1 > 1) return false;
    // The colour index runs modulo nc, so it stays inside c, and the third colour is used only
    // when nc is 3.
    s.nc = r.data0.b1 + 2;
    s.W = r.data0.w1;
    s.c[0].all = uint32_t(r.data1.all);
    s.c[1].all = uint32_t(r.data2.all);
    s.c[2].all = uint32_t(r.data3.all);
    return s.type <= 1 && s.W >= 8;
}

// Rounds up so that a partly covered last cell is counted: 20 over 8 gives 27 / 8 = 3. An empty
// extent gives no cells.
int32_t ceilDiv(int32_t a, int32_t b) {
    return a <= 0 ? 0 : (a + b - 1) / b;
}

} // namespace

bool fltTiles4(sFlt4Params* p, const void* record, int32_t size) {
    // The last argument is false because no colour is read from the flow image, so its size does
    // not matter here.
    if (!fltr::ready(p, record, size, kFltObj4Size, false)) return false;
    STilesRecord s;
    if (!readTiles(s, record)) return false;
    return s.type == 0 ? tilesTriangles(p, record, size) : tilesSquares(p, record, size);
}

// Draws squares whatever type the record names, as long as readTiles accepts it.
bool tilesSquares(sFlt4Params* p, const void* record, int32_t size) {
    if (!fltr::ready(p, record, size, kFltObj4Size, false)) return false;
    STilesRecord s;
    if (!readTiles(s, record)) return false;
    const sRect& M = p->maskRect;
    const sRect& D = p->dstRect;
    const fptrPixelPut4core put = fltr::lockPut(p);
    const int32_t W = s.W, cols = ceilDiv(M.x1 - M.x0, W), rows = ceilDiv(M.y1 - M.y0, W);
    for (int32_t r = 0; r < rows; ++r) {
        // Each row starts one colour further on. Two colours form a checkerboard, three form
        // diagonal bands.
        int32_t k = r % s.nc;
        for (int32_t col = 0; col < cols; ++col, k = (k + 1) % s.nc) {
            sBGRA colour = s.c[k];
            const uint32_t a = colour.A;
            colour.A = 255;
            const int32_t tx = M.x0 + col * W, ty = M.y0 + r * W;
            // A tile wholly outside dstRect ends with x0 >= x1 or y0 >= y1, and the loops skip it.
            const int32_t x0 = std::max(tx, D.x0), x1 = std::min(tx + W, D.x1);
            const int32_t y0 = std::max(ty, D.y0), y1 = std::min(ty + W, D.y1);
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x) {
                    const uint32_t m = fltr::weightAt(p, x, y);
                    if (m == 0) continue;
                    // Asked for only after the weight test, so unselected pixels do not touch the
                    // layer's storage.
                    sBGRA* px = p->layerTC->seekPixelNC(x, y);
                    // Opacity 128 under weight 128 puts the colour at 16384 / 255 = 64.
                    if (px) put(px, colour.all, (a * m) / 255);
                }
        }
    }
    return true;
}

// Each cell holds one whole triangle in the middle, coloured cT, and half a triangle on either
// side, coloured cL and cR.
bool tilesTriangles(sFlt4Params* p, const void* record, int32_t size) {
    if (!fltr::ready(p, record, size, kFltObj4Size, false)) return false;
    STilesRecord s;
    if (!readTiles(s, record)) return false;
    const sRect& M = p->maskRect;
    const sRect& D = p->dstRect;
    const fptrPixelPut4core put = fltr::lockPut(p);
    const int32_t W = s.W;
    // The height of an equilateral triangle is its side times half the root of three, rounded here
    // to whole pixels: a width of 8 gives 6.93, so 7.
    const int32_t H = int32_t(std::trunc(double(W) * 0.8660254 + 0.5));
    const int32_t cols = ceilDiv(M.x1 - M.x0, W), rows = ceilDiv(M.y1 - M.y0, H);
    const float Wf = float(W), Hf = float(H), halfW = Wf / 2;
    for (int32_t r = 0; r < rows; ++r) {
        // The index moves on by two in each cell, so one cell's cR is the next cell's cL and the
        // two halves join into a single triangle.
        int32_t k = r % s.nc;
        for (int32_t col = 0; col < cols; ++col) {
            const sBGRA cL = s.c[k];
            k = (k + 1) % s.nc;
            const sBGRA cT = s.c[k];
            k = (k + 1) % s.nc;
            const sBGRA cR = s.c[k];
            const int32_t tx = M.x0 + col * W, ty = M.y0 + r * H;
            const int32_t x0 = std::max({tx, M.x0, D.x0}), x1 = std::min({tx + W, M.x1, D.x1});
            const int32_t y0 = std::max({ty, M.y0, D.y0}), y1 = std::min({ty + H, M.y1, D.y1});
            for (int32_t y = y0; y < y1; ++y) {
                const int32_t j = y - ty;
                const int32_t jj = (r & 1) == 0 ? j : H - 1 - j;
                for (int32_t x = x0; x < x1; ++x) {
                    const uint32_t m = fltr::weightAt(p, x, y);
                    if (m == 0) continue;
                    const int32_t i = x - tx;
                    // The share of the side colour, 0 inside the middle triangle and 1 beyond its
                    // edge. Multiplying by the width makes it change by 1 per column, which gives
                    // the soft edge. For W = 8, H = 7 and jj = 0, column 4 gives -3.21, clamped to
                    // 0, and column 0 gives 0.79.
                    float t = Wf * ((float(jj) + 0.5f) * 0.5f / Hf +
                                    (std::fabs(halfW - float(i)) + 0.5f) / Wf - 0.5f);
                    t = std::clamp(t, 0.0f, 1.0f);
                    // The side colour; on an odd width the middle column is
                    // shared by both sides and takes their mean.
                    float S[4];
                    if (W == 2 * i - 1) {
                        S[0] = (float(cL.B) + float(cR.B)) * 0.5f;
                        S[1] = (float(cL.G) + float(cR.G)) * 0.5f;
                        S[2] = (float(cL.R) + float(cR.R)) * 0.5f;
                        S[3] = (float(cL.A) + float(cR.A)) * 0.5f;
                    } else {
                        const sBGRA c = float(i) >= halfW ? cR : cL;
                        S[0] = c.B, S[1] = c.G, S[2] = c.R, S[3] = c.A;
                    }
                    const float AT = cT.A;
                    const float a = S[3] * t + AT * (1 - t);
                    // Each colour counts by its opacity as well as its share. With cT opaque, the
                    // side transparent and t = 0.5, wa is 0.5 and wb is 0, so the result keeps
                    // cT's pure colour at opacity 127.5.
                    const float wa = AT * (1 - t) / 255, wb = S[3] * t / 255;
                    // A transparent side fades the other colour's opacity
                    // instead of mixing towards a colour that is not there.
                    if (a == 0 || wa + wb == 0) continue;
                    // The test above has already skipped a zero sum, so the division is defined.
                    const float inv = 1 / (wa + wb);
                    sBGRA out;
                    // A weighted mean of two bytes cannot exceed 255, so adding a half and
                    // truncating rounds to nearest without overflow.
                    out.B = uint8_t(std::trunc((float(cT.B) * wa + S[0] * wb) * inv + 0.5f));
                    out.G = uint8_t(std::trunc((float(cT.G) * wa + S[1] * wb) * inv + 0.5f));
                    out.R = uint8_t(std::trunc((float(cT.R) * wa + S[2] * wb) * inv + 0.5f));
                    out.A = 255;
                    // The mixed opacity reaches the put through the weight: 127.5 under full
                    // weight 255 rounds to 128.
                    const uint32_t opacity = uint32_t(std::trunc(float(m) * a / 255 + 0.5f));
                    sBGRA* px = p->layerTC->seekPixelNC(x, y);
                    if (px) put(px, out.all, opacity);
                }
            }
        }
    }
    return true;
}
