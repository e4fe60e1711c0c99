#include "paint/blurDab.h"

#include <cmath>
#include <new>
#include <vector>

#include "image/drawPrims.h"
#include "image/drawPrims_util.h"
#include "image/pixelOps.h"
#include "paint/roundDab.h"

namespace {

// The source pixels a dab reads, copied once: the dab box grown by k on every
// side, positions clamped into the source as PixelGet clamps them.
class CBlurWindow {
public:
    CBlurWindow(const CBlockVMTC& src, const sRect& box, int32_t k)
        : x0(box.x0 - k), y0(box.y0 - k), w(box.x1 - box.x0 + 2 * k), h(box.y1 - box.y0 + 2 * k),
          px(size_t(w) * size_t(h)) {
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i)
                px[size_t(j) * size_t(w) + size_t(i)] = src.PixelGet(x0 + i, y0 + j);
    }
    sBGRA at(int32_t x, int32_t y) const {
        sBGRA c;
        c.all = px[size_t(y - y0) * size_t(w) + size_t(x - x0)];
        return c;
    }

private:
    int32_t x0, y0, w, h;
    std::vector<uint32_t> px;
};

// The fast form of the round blur: per row, the (2k + 1) column sums of the
// square are built at the first pixel inside the circle and then slid one
// column at a time. A circle's pixels of one row are contiguous, so the row
// ends at the first pixel outside after one inside.
template <bool Weighted> bool slidingBlur(TMTC& dst, const CBlockVMTC& src, const SBlurDabArea& a) {
    const int32_t k = a.k;
    const int32_t n = 2 * k + 1;
    const CBlurWindow win(src, a.box, k);
    std::vector<SBlurSums> cols(size_t(n), SBlurSums{});
    const uint8_t* mul = getMulTable();
    const fptrTCDabPut put = getTCDabPut();
    auto columnSum = [&](int32_t x, int32_t py) {
        SBlurSums s;
        for (int32_t j = py - k; j <= py + k; ++j) s.add<Weighted>(win.at(x, j), mul);
        return s;
    };
    for (int32_t py = a.box.y0; py < a.box.y1; ++py) {
        bool inside = false;
        SBlurSums total;
        int32_t head = 0; // the slot of the leftmost column
        for (int32_t px = a.box.x0; px < a.box.x1; ++px) {
            const int64_t d = blurDabDistance(a, px, py);
            if (d >= a.r16) {
                if (inside) break;
                continue;
            }
            if (!inside) {
                inside = true;
                total = SBlurSums{};
                for (int32_t i = 0; i < n; ++i) {
                    cols[size_t(i)] = columnSum(px - k + i, py);
                    total += cols[size_t(i)];
                }
                head = 0;
            } else {
                total -= cols[size_t(head)];
                cols[size_t(head)] = columnSum(px + k, py);
                total += cols[size_t(head)];
                head = head + 1 == n ? 0 : head + 1;
            }
            uint32_t col;
            if (!blurDabColour<Weighted>(total, a, win.at(px + k, py + k).all, col)) continue;
            put(dst, px, py, col, blurDabAlpha(a, d));
        }
    }
    return true;
}

template <bool Weighted>
bool fastBlur(TMTC& dst, const CBlockVMTC& src, int32_t k, float x, float y, float r, float opacity) {
    SBlurDabArea a;
    if (!blurDabArea(dst, k, x, y, r, opacity, a)) return false;
    try {
        return slidingBlur<Weighted>(dst, src, a);
    } catch (const std::bad_alloc&) {
        // The sums of a huge dab did not fit: the plain kernel needs none.
        // Nothing was put yet, so the dab is not drawn twice.
    }
    return Weighted ? blurCircleAlpha(dst, src, k, x, y, r, opacity)
                    : blurCircle(dst, src, k, x, y, r, opacity);
}

} // namespace

bool blurCircleFast(TMTC& dst, const CBlockVMTC& src, int32_t k, float x, float y, float r, float opacity) {
    return fastBlur<false>(dst, src, k, x, y, r, opacity);
}

bool blurCircleAlphaFast(TMTC& dst, const CBlockVMTC& src, int32_t k, float x, float y, float r,
                         float opacity) {
    return fastBlur<true>(dst, src, k, x, y, r, opacity);
}

void blurCircleDab(TMTC& dst, const CBlockVMTC& src, int32_t k, float x, float y, float r) {
    using drawprims::truncInt;
    if (!dst.isEnable() || !std::isfinite(x + y + r)) return;
    // Held where the squares in quarter pixels still fit 64 bits; no document
    // reaches that far.
    if (!(std::fabs(x) <= 1.0e8f && std::fabs(y) <= 1.0e8f)) return;
    if (r > 1.0e6f) r = 1.0e6f;
    if (k < 1) k = 1;
    if (k > kMaxBlurRadius) k = kMaxBlurRadius;
    const int64_t cx = truncInt(4.0f * x), cy = truncInt(4.0f * y), R = truncInt(4.0f * r);
    if (R <= 0) return;
    const int64_t R2 = R * R;
    // The put ignores pixels outside dst, so only the part over it is walked.
    int64_t bx0 = truncInt(x - r), bx1 = truncInt(x + r + 1.0f);
    int64_t by0 = truncInt(y - r), by1 = truncInt(y + r + 1.0f);
    if (bx0 < 0) bx0 = 0;
    if (by0 < 0) by0 = 0;
    if (bx1 > dst.m_dwWidth - 1) bx1 = dst.m_dwWidth - 1;
    if (by1 > dst.m_dwHeight - 1) by1 = dst.m_dwHeight - 1;
    if (bx0 > bx1 || by0 > by1) return;
    const int64_t n = (2 * int64_t(k) + 1) * (2 * int64_t(k) + 1);
    // Each pixel's box of (2k + 1)^2 source pixels is summed from running
    // sums: per column over the box's rows (a row added below and one taken
    // away above as the walk goes down), then across the box's columns.
    // Sums of whole numbers in any order, so the colour is the box average as
    // before; walking every box whole cost (2k + 1)^2 reads a pixel, which a
    // large blur radius made a million.
    const int64_t c0 = bx0 - k, cols = bx1 - bx0 + 1 + 2 * int64_t(k);
    std::vector<uint64_t> colB(size_t(cols), 0), colG(size_t(cols), 0), colR(size_t(cols), 0);
    auto addRow = [&](int64_t j, bool add) {
        for (int64_t c = 0; c < cols; ++c) {
            sBGRA v;
            v.all = src.PixelGet(int32_t(c0 + c), int32_t(j));
            if (add) {
                colB[size_t(c)] += v.B;
                colG[size_t(c)] += v.G;
                colR[size_t(c)] += v.R;
            } else {
                colB[size_t(c)] -= v.B;
                colG[size_t(c)] -= v.G;
                colR[size_t(c)] -= v.R;
            }
        }
    };
    for (int64_t j = by0 - k; j < by0 + k; ++j) addRow(j, true);
    for (int64_t py = by0; py <= by1; ++py) {
        addRow(py + k, true);
        if (py > by0) addRow(py - k - 1, false);
        const int64_t dy = 4 * py - cy;
        uint64_t sb = 0, sg = 0, sr = 0;
        for (int64_t c = 0; c < 2 * int64_t(k); ++c) {
            sb += colB[size_t(c)];
            sg += colG[size_t(c)];
            sr += colR[size_t(c)];
        }
        for (int64_t px = bx0; px <= bx1; ++px) {
            // The box of px: columns px - k .. px + k.
            const size_t in = size_t(px + k - c0);
            sb += colB[in];
            sg += colG[in];
            sr += colR[in];
            const int64_t dx = 4 * px - cx;
            const int64_t d0 = dx * dx + dy * dy;
            const bool inside = d0 < R2 && (dx + 4) * (dx + 4) + dy * dy < R2 &&
                                dx * dx + (dy + 4) * (dy + 4) < R2 &&
                                (dx + 4) * (dx + 4) + (dy + 4) * (dy + 4) < R2;
            if (inside) {
                int64_t op = 255 - d0 * 255 / R2;
                if (op < 0) op = 0;
                sBGRA col;
                col.B = uint8_t(sb / uint64_t(n));
                col.G = uint8_t(sg / uint64_t(n));
                col.R = uint8_t(sr / uint64_t(n));
                col.A = 0;
                dst.qs11_PixelPut(int32_t(px), int32_t(py), col.all, uint32_t(op));
            }
            const size_t out = size_t(px - k - c0);
            sb -= colB[out];
            sg -= colG[out];
            sr -= colR[out];
        }
    }
}

void blurDab3x3(TMTC& dst, const CBlockVMTC& src, const TChannel& coverage, const sBox& box) {
    sBox b = box;
    if (!dst.isEnable() || !clipBoxToSize(b, dst.FPSZ())) return;
    for (int32_t y = b.y; y < b.y + b.h; ++y) {
        for (int32_t x = b.x; x < b.x + b.w; ++x) {
            const uint32_t m = coverage.PixelGet(x, y);
            if (m <= 1) {
                dst.qs11_PixelPut(x, y, src.PixelGet(x, y), 255);
                continue;
            }
            const uint32_t centre = 32 - (m < 31 ? m : 31);
            uint32_t sb = 0, sg = 0, sr = 0;
            for (int32_t j = -1; j <= 1; ++j)
                for (int32_t i = -1; i <= 1; ++i) {
                    sBGRA c;
                    c.all = src.PixelGet(x + i, y + j);
                    const uint32_t wgt = (i == 0 && j == 0) ? centre : 1;
                    sb += c.B * wgt;
                    sg += c.G * wgt;
                    sr += c.R * wgt;
                }
            const uint32_t total = centre + 8;
            sBGRA col;
            col.B = uint8_t(sb / total);
            col.G = uint8_t(sg / total);
            col.R = uint8_t(sr / total);
            col.A = 255;
            dst.qs11_PixelPut(x, y, col.all, 255);
        }
    }
}
