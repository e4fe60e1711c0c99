#include "view/viewResample.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "image/Numeric.h"
#include "image/pixelOps.h"
#include "image/pixelThreads.h"

SViewSampler::SViewSampler(const TViewGeom& g)
    : C(g.FShiftCos), S(g.FShiftSin), cx(g.FViewCenter.x), cy(g.FViewCenter.y), halfW(g.FViewportSize.x / 2),
      halfH(g.FViewportSize.y / 2), flip(g.FViewFlipHorizontal) {}

int32_t viewSourceStep(const TViewGeom& g) {
    return int32_t(Trunc(4096.0 / double(g.GetZoomLevel(g.GetImageIndex()))));
}

eViewResampler chooseViewResampler(const TViewGeom& g, bool smooth, bool smoothAllowed) {
    if (!(smooth && smoothAllowed)) return eViewResampler::Simple;
    // A whole-number magnification at a right angle samples pixel centres
    // exactly: smoothing would change nothing but blur the edges.
    if (g.isSimpleScale() && (g.FViewSin == 0.0f || g.FViewCos == 0.0f)) return eViewResampler::Simple;
    return viewSourceStep(g) <= 4096 ? eViewResampler::Enlarge : eViewResampler::Reduce;
}

namespace {

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}

// The steps k of 0..n-1 with lo <= v0 + k * d < hi, as [a, b). The source
// line crosses the image once, so the steps inside form one run.
void stepRange(int64_t v0, int64_t d, int64_t lo, int64_t hi, int32_t n, int32_t& a, int32_t& b) {
    int64_t ka, kb;
    if (d == 0) {
        const bool in = lo <= v0 && v0 < hi;
        ka = 0;
        kb = in ? n : 0;
    } else if (d > 0) {
        ka = -floorDiv(v0 - lo, d); // ceil((lo - v0) / d)
        kb = -floorDiv(v0 - hi, d);
    } else {
        const int64_t e = -d;
        ka = floorDiv(v0 - hi, e) + 1;
        kb = floorDiv(v0 - lo, e) + 1;
    }
    ka = std::clamp<int64_t>(ka, 0, n);
    kb = std::clamp<int64_t>(kb, 0, n);
    a = int32_t(ka);
    b = int32_t(std::max(ka, kb));
}

// The walk of one row of the box: the k-th pixel walked and its source
// position. A mirrored view walks the row from its right end.
struct SRowWalk {
    sBGRA* row;
    int32_t w;
    bool flip;
    int64_t X0, Y0, C, S;
    sBGRA* at(int32_t k) const { return flip ? row + (w - 1 - k) : row + k; }
};

SRowWalk rowWalk(const SViewSampler& s, TMTC& dst, const sBox& b, int32_t y, int64_t h) {
    const int32_t first = s.flip ? b.x + b.w - 1 : b.x;
    return SRowWalk{dst.pixelAt(b.x, y), b.w, s.flip, s.X(first, y) + h, s.Y(first, y) + h, s.C, s.S};
}

// The run of steps whose position lies in [lo, hiX) x [lo, hiY).
void insideRun(const SRowWalk& r, int64_t loX, int64_t hiX, int64_t loY, int64_t hiY, int32_t& a,
               int32_t& b) {
    int32_t ax, bx, ay, by;
    stepRange(r.X0, r.C, loX, hiX, r.w, ax, bx);
    stepRange(r.Y0, r.S, loY, hiY, r.w, ay, by);
    a = std::max(ax, ay);
    b = std::max(a, std::min(bx, by));
}

// Runs body(k, X, Y) over the run and fills the rest of the row with bg.
template <class Body> void walkRow(const SRowWalk& r, int32_t a, int32_t b, uint32_t bg, Body&& body) {
    for (int32_t k = 0; k < a; ++k) r.at(k)->all = bg;
    int64_t X = r.X0 + a * r.C, Y = r.Y0 + a * r.S;
    for (int32_t k = a; k < b; ++k, X += r.C, Y += r.S) body(r.at(k), X, Y);
    for (int32_t k = b; k < r.w; ++k) r.at(k)->all = bg;
}

// The same with an inner run [ia, ib) inside [a, b) taken by inner, whose
// positions need no bounds checks.
template <class Edge, class Inner>
void walkRow(const SRowWalk& r, int32_t a, int32_t b, int32_t ia, int32_t ib, uint32_t bg, Edge&& edge,
             Inner&& inner) {
    ia = std::clamp(ia, a, b);
    ib = std::clamp(ib, ia, b);
    for (int32_t k = 0; k < a; ++k) r.at(k)->all = bg;
    int64_t X = r.X0 + a * r.C, Y = r.Y0 + a * r.S;
    for (int32_t k = a; k < ia; ++k, X += r.C, Y += r.S) edge(r.at(k), X, Y);
    for (int32_t k = ia; k < ib; ++k, X += r.C, Y += r.S) inner(r.at(k), X, Y);
    for (int32_t k = ib; k < b; ++k, X += r.C, Y += r.S) edge(r.at(k), X, Y);
    for (int32_t k = b; k < r.w; ++k) r.at(k)->all = bg;
}

// Pixel (px, py) of the level laid over the checker square it lies in.
inline uint32_t overChecker(uint32_t p, int64_t px, int64_t py, const SViewColors& c) {
    sBGRA d;
    d.all = c.checker[((px >> 3) + (py >> 3)) & 1];
    pixelPutAlphaSIMD(&d, p, p >> 24);
    return d.all;
}

// A source pixel for the smoothing paths: the background outside the image,
// laid over the checkerboard when asked.
struct SFetch {
    const TMTC& src;
    int64_t W, H;
    bool checker;
    const SViewColors& colors;
    uint32_t operator()(int64_t px, int64_t py) const {
        if (px < 0 || py < 0 || px >= W || py >= H) return colors.background;
        const uint32_t p = src.getColor(int32_t(px), int32_t(py));
        return checker ? overChecker(p, px, py, colors) : p;
    }
    uint32_t inside(int64_t px, int64_t py) const {
        const uint32_t p = src.getColor(int32_t(px), int32_t(py));
        return checker ? overChecker(p, px, py, colors) : p;
    }
};

inline __m128i widen(uint32_t p) {
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), _mm_setzero_si128());
}
inline uint32_t narrow(__m128i v) {
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, _mm_setzero_si128())));
}
// Four pixels weighted, all four channels at once; each channel's sum must
// stay below 65536.
inline __m128i weigh4(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3, int32_t w0, int32_t w1, int32_t w2,
                      int32_t w3) {
    __m128i s = _mm_mullo_epi16(widen(p0), _mm_set1_epi16(short(w0)));
    s = _mm_add_epi16(s, _mm_mullo_epi16(widen(p1), _mm_set1_epi16(short(w1))));
    s = _mm_add_epi16(s, _mm_mullo_epi16(widen(p2), _mm_set1_epi16(short(w2))));
    return _mm_add_epi16(s, _mm_mullo_epi16(widen(p3), _mm_set1_epi16(short(w3))));
}

// Pixels of one piece of rows at least when a box is shared out.
constexpr int32_t kRowPiecePixels = 16384;

// Pixels of one piece at least when the rows are plain copies: a copy is
// bound by memory, and the pool's hand-over costs more than a stroke step's
// box of copied rows gains from more cores.
constexpr int32_t kCopyPiecePixels = 1 << 19;

// Runs row(y) for every row of box, shared out over the pool in pieces of
// piecePixels at least: every row is resampled on its own, so the pieces
// give the bytes of one pass.
template <class Row> void forEachRow(const sBox& box, Row&& row, int32_t piecePixels = kRowPiecePixels) {
    const int32_t minRows = std::max(1, piecePixels / std::max(box.w, 1));
    parallelPieces(box.h, minRows, [&](int32_t first, int32_t end) {
        for (int32_t y = box.y + first; y < box.y + end; ++y) row(y);
    });
}

} // namespace

void SimpleZoomRot(const SViewResampleJob& job, const sBox& box) {
    const SViewSampler s(job.view);
    const int64_t h = viewSourceStep(job.view) / 2; // view pixel centres
    const int64_t W4 = int64_t(job.src.m_dwWidth) * 4096, H4 = int64_t(job.src.m_dwHeight) * 4096;
    const SViewColors& c = job.colors;
    const bool copies = !job.checker && s.S == 0 && s.C == 4096 && !s.flip;
    forEachRow(
        box,
        [&](int32_t y) {
            const SRowWalk r = rowWalk(s, job.dst, box, y, h);
            int32_t a, b;
            insideRun(r, 0, W4, 0, H4, a, b);
            if (job.checker)
                walkRow(r, a, b, c.background, [&](sBGRA* d, int64_t X, int64_t Y) {
                    d->all = c.checker[((X >> 15) + (Y >> 15)) & 1];
                    const uint32_t p = job.src.getColor(int32_t(X >> 12), int32_t(Y >> 12));
                    pixelPutAlphaSIMD(d, p, p >> 24);
                });
            else if (r.S == 0 && a < b) {
                // An upright view reads one source row.
                const sBGRA* row = job.src.pixelAt(0, int32_t(r.Y0 >> 12));
                if (r.C == 4096 && !r.flip) {
                    // Pixel for pixel: the run is a copy.
                    for (int32_t k = 0; k < a; ++k) r.at(k)->all = c.background;
                    std::memcpy(r.at(a), row + ((r.X0 + a * r.C) >> 12), size_t(b - a) * sizeof(sBGRA));
                    for (int32_t k = b; k < r.w; ++k) r.at(k)->all = c.background;
                } else {
                    walkRow(r, a, b, c.background, [&](sBGRA* d, int64_t X, int64_t) { *d = row[X >> 12]; });
                }
            } else
                walkRow(r, a, b, c.background, [&](sBGRA* d, int64_t X, int64_t Y) {
                    d->all = job.src.getColor(int32_t(X >> 12), int32_t(Y >> 12));
                });
        },
        copies ? kCopyPiecePixels : kRowPiecePixels);
}

void EnlargeZoomRot(const SViewResampleJob& job, const sBox& box) {
    const SViewSampler s(job.view);
    const int64_t step = viewSourceStep(job.view);
    // Weights count q x q parts of a source pixel's share of the footprint.
    int32_t k = 1;
    while ((step >> k) >= 9) ++k;
    const int32_t q = std::max<int32_t>(1, int32_t(step >> k));
    // The reciprocal rounded up: the weights sum to q x q, so a flat area
    // (every footprint's share the same colour) comes out as that colour
    // exactly; rounded to nearest it came out a level darker at most zooms.
    // The excess, under q x q x 255 / 65536, never reaches the next level.
    const __m128i R = _mm_set1_epi16(short((65536 + q * q - 1) / (q * q)));
    const int64_t W4 = int64_t(job.src.m_dwWidth) * 4096, H4 = int64_t(job.src.m_dwHeight) * 4096;
    const SFetch fetch{job.src, job.src.m_dwWidth, job.src.m_dwHeight, job.checker, job.colors};
    const int64_t e = step - 1;
    forEachRow(box, [&](int32_t y) {
        const SRowWalk r = rowWalk(s, job.dst, box, y, 0);
        int32_t a, b;
        insideRun(r, 1 - step, W4, 1 - step, H4, a, b);
        walkRow(r, a, b, job.colors.background, [&](sBGRA* d, int64_t X, int64_t Y) {
            const int64_t x0 = X >> 12, x1 = (X + e) >> 12, y0 = Y >> 12, y1 = (Y + e) >> 12;
            const bool whole = X >= 0 && X < W4 - step && Y >= 0 && Y < H4 - step;
            if (whole && x0 == x1 && y0 == y1) {
                d->all = fetch.inside(x0, y0);
                return;
            }
            const int32_t wx = x0 != x1 ? int32_t((((X + e) & ~int64_t(4095)) - X) >> k) : q;
            const int32_t wy = y0 != y1 ? int32_t((((Y + e) & ~int64_t(4095)) - Y) >> k) : q;
            uint32_t p00, p10, p01, p11;
            if (whole) {
                p00 = fetch.inside(x0, y0);
                p10 = fetch.inside(x1, y0);
                p01 = fetch.inside(x0, y1);
                p11 = fetch.inside(x1, y1);
            } else {
                p00 = fetch(x0, y0);
                p10 = fetch(x1, y0);
                p01 = fetch(x0, y1);
                p11 = fetch(x1, y1);
            }
            const __m128i sum =
                weigh4(p00, p10, p01, p11, wx * wy, (q - wx) * wy, wx * (q - wy), (q - wx) * (q - wy));
            d->all = narrow(_mm_mulhi_epu16(sum, R));
        });
    });
}

void ReduceZoomRot(const SViewResampleJob& job, const sBox& box) {
    const SViewSampler s(job.view);
    const int64_t h = viewSourceStep(job.view) / 2; // the footprint's centre
    const int64_t W4 = int64_t(job.src.m_dwWidth) * 4096, H4 = int64_t(job.src.m_dwHeight) * 4096;
    const SFetch fetch{job.src, job.src.m_dwWidth, job.src.m_dwHeight, job.checker, job.colors};
    forEachRow(box, [&](int32_t y) {
        const SRowWalk r = rowWalk(s, job.dst, box, y, h);
        int32_t a, b;
        insideRun(r, -2047, W4 + 2048, -2047, H4 + 2048, a, b);
        // Where all four neighbours lie inside the image.
        int32_t ia, ib;
        insideRun(r, 2048, W4 - 2048, 2048, H4 - 2048, ia, ib);
        auto pixel = [&](sBGRA* d, int64_t X, int64_t Y, auto&& get) {
            const int64_t x0 = (X - 2048) >> 12, x1 = (X + 2048) >> 12;
            const int64_t y0 = (Y - 2048) >> 12, y1 = (Y + 2048) >> 12;
            const int32_t fx = int32_t((4096 - ((X + 2048) & 4095)) >> 8);
            const int32_t fy = int32_t((4096 - ((Y + 2048) & 4095)) >> 8);
            const __m128i sum = weigh4(get(x0, y0), get(x1, y0), get(x0, y1), get(x1, y1), fx * fy,
                                       (16 - fx) * fy, fx * (16 - fy), (16 - fx) * (16 - fy));
            d->all = narrow(_mm_srli_epi16(sum, 8));
        };
        walkRow(
            r, a, b, ia, ib, job.colors.background,
            [&](sBGRA* d, int64_t X, int64_t Y) { pixel(d, X, Y, fetch); },
            [&](sBGRA* d, int64_t X, int64_t Y) {
                pixel(d, X, Y, [&](int64_t px, int64_t py) { return fetch.inside(px, py); });
            });
    });
}

bool StretchZoomRot(const SViewResampleJob& job, sBox box, bool smooth, bool smoothAllowed) {
    if (!job.src.isEnable() || job.src.m_dwWidth <= 0 || job.src.m_dwHeight <= 0 || !job.dst.isEnable())
        return false;
    if (!clipBoxToSize(box, job.dst.FPSZ()) || !clipBoxToSize(box, job.view.FViewportSize)) return false;
    switch (chooseViewResampler(job.view, smooth, smoothAllowed)) {
    case eViewResampler::Enlarge:
        EnlargeZoomRot(job, box);
        break;
    case eViewResampler::Reduce:
        ReduceZoomRot(job, box);
        break;
    default:
        SimpleZoomRot(job, box);
        break;
    }
    return true;
}
