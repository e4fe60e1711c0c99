// TMTC: flips and turns, reductions, nearest-neighbour scaling, the rotating
// blit and the bounding rectangle.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/TrueCnvs.h"
#include "image/TrueCnvs_rows.h"

using tcrows::rowAt;

// ======================================================================
// Flips and turns

bool TMTC::flipLR(const sBox& box) {
    sBox b = box;
    if (!isEnable() || !clipping(b)) return false;
    for (int32_t y = b.y; y < b.y + b.h; ++y) {
        sBGRA* row = rowAt(*this, b.x, y);
        for (int32_t i = 0; i < b.w / 2; ++i) std::swap(row[i].all, row[b.w - 1 - i].all);
    }
    return true;
}

bool TMTC::flipLR() {
    return flipLR(sBox{0, 0, m_dwWidth, m_dwHeight});
}

bool TMTC::flipTB(const sBox& box) {
    sBox b = box;
    if (!isEnable() || !clipping(b)) return false;
    for (int32_t i = 0; i < b.h / 2; ++i) {
        sBGRA* top = rowAt(*this, b.x, b.y + i);
        sBGRA* bottom = rowAt(*this, b.x, b.y + b.h - 1 - i);
        std::swap_ranges(top, top + b.w, bottom);
    }
    return true;
}

bool TMTC::flipTB() {
    return flipTB(sBox{0, 0, m_dwWidth, m_dwHeight});
}

bool TMTC::rot180(const sBox& box) {
    sBox b = box;
    if (!isEnable() || !clipping(b)) return false;
    for (int32_t i = 0; i < b.h / 2; ++i) {
        sBGRA* top = rowAt(*this, b.x, b.y + i);
        sBGRA* bottom = rowAt(*this, b.x, b.y + b.h - 1 - i);
        for (int32_t k = 0; k < b.w; ++k) std::swap(top[k].all, bottom[b.w - 1 - k].all);
    }
    if (b.h % 2 != 0) {
        sBGRA* mid = rowAt(*this, b.x, b.y + b.h / 2);
        std::reverse(mid, mid + b.w);
    }
    return true;
}

bool TMTC::rot180() {
    return rot180(sBox{0, 0, m_dwWidth, m_dwHeight});
}

bool TMTC::FilterRotate180(TMTC& dst) const {
    if (!isEnable() || !dst.isEnable() || dst.FPSZ() != FPSZ()) return false;
    // Into itself the turn must be done by exchanging pixels.
    if (&dst == this) return dst.rot180();
    for (int32_t y = 0; y < m_dwHeight; ++y) {
        sBGRA* d = rowAt(dst, 0, y);
        const sBGRA* s = rowAt(*this, 0, m_dwHeight - 1 - y);
        for (int32_t x = 0; x < m_dwWidth; ++x) d[x] = s[m_dwWidth - 1 - x];
    }
    return true;
}

namespace {

// A quarter turn writes every pixel elsewhere, so it needs a second image
// of the turned size.
bool canTurnInto(const TMTC& src, const TMTC& dst) {
    return src.isEnable() && dst.isEnable() && &src != &dst && dst.m_dwWidth == src.m_dwHeight &&
           dst.m_dwHeight == src.m_dwWidth;
}

} // namespace

bool TMTC::FilterRotateRight(TMTC& dst) const {
    if (!canTurnInto(*this, dst)) return false;
    for (int32_t r = 0; r < dst.m_dwHeight; ++r) {
        sBGRA* d = rowAt(dst, 0, r);
        for (int32_t c = 0; c < dst.m_dwWidth; ++c) d[c] = *pixelAt(r, m_dwHeight - 1 - c);
    }
    return true;
}

bool TMTC::FilterRotateLeft(TMTC& dst) const {
    if (!canTurnInto(*this, dst)) return false;
    for (int32_t r = 0; r < dst.m_dwHeight; ++r) {
        sBGRA* d = rowAt(dst, 0, r);
        for (int32_t c = 0; c < dst.m_dwWidth; ++c) d[c] = *pixelAt(m_dwWidth - 1 - r, c);
    }
    return true;
}

// ======================================================================
// Reductions
//
// Steps are 22.10 fixed point. They and the sample positions are kept in 64
// bits, so very wide images cannot wrap the products around.

namespace {

struct SmallenSteps {
    int64_t sx, sy;
};

bool smallenSteps(const TMTC& src, const TMTC& dst, SmallenSteps& st) {
    if (!src.isEnable() || !dst.isEnable() || src.m_dwWidth < 1 || src.m_dwHeight < 1 || dst.m_dwWidth < 1 ||
        dst.m_dwHeight < 1)
        return false;
    st.sx = (int64_t(src.m_dwWidth) << 10) / dst.m_dwWidth;
    st.sy = (int64_t(src.m_dwHeight) << 10) / dst.m_dwHeight;
    return true;
}

int32_t clampIndex(int64_t v, int32_t n) {
    return static_cast<int32_t>(v < 0 ? 0 : (v >= n ? n - 1 : v));
}

// The box average of FilterSmallen for the destination pixels of r.
void smallenRect(const TMTC& src, TMTC& dst, const SmallenSteps& st, const sRect& r) {
    const int32_t bx = src.m_dwWidth / dst.m_dwWidth;
    const int32_t by = src.m_dwHeight / dst.m_dwHeight;
    const uint64_t count = uint64_t(bx + 1) * uint64_t(by + 1);
    for (int32_t y = r.y0; y < r.y1; ++y) {
        const int64_t y0 = (st.sy * y) >> 10;
        sBGRA* d = rowAt(dst, 0, y);
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const int64_t x0 = (st.sx * x) >> 10;
            uint64_t sb = 0, sg = 0, sr = 0, sa = 0;
            for (int32_t j = 0; j <= by; ++j) {
                const sBGRA* row = rowAt(src, 0, clampIndex(y0 + j, src.m_dwHeight));
                for (int32_t i = 0; i <= bx; ++i) {
                    const sBGRA& p = row[clampIndex(x0 + i, src.m_dwWidth)];
                    sb += p.B;
                    sg += p.G;
                    sr += p.R;
                    sa += p.A;
                }
            }
            d[x].B = static_cast<uint8_t>(sb / count);
            d[x].G = static_cast<uint8_t>(sg / count);
            d[x].R = static_cast<uint8_t>(sr / count);
            d[x].A = static_cast<uint8_t>(sa / count);
        }
    }
}

} // namespace

bool TMTC::FilterSmallen(TMTC& dst) const {
    SmallenSteps st;
    if (!smallenSteps(*this, dst, st)) return false;
    smallenRect(*this, dst, st, sRect{0, 0, dst.m_dwWidth, dst.m_dwHeight});
    return true;
}

bool TMTC::FilterSmallenPart(TMTC& dst, int32_t x, int32_t y, int32_t w, int32_t h) const {
    SmallenSteps st;
    if (!smallenSteps(*this, dst, st)) return false;
    sBox b{x, y, w, h};
    if (!dst.clipping(b)) return false;
    smallenRect(*this, dst, st, boxToRect(b));
    return true;
}

bool TMTC::FilterSmallenHQ(TMTC& dst) const {
    SmallenSteps st;
    if (!smallenSteps(*this, dst, st)) return false;
    const int64_t qx = st.sx / 4, qy = st.sy / 4;
    for (int32_t y = 0; y < dst.m_dwHeight; ++y) {
        const sBGRA* rows[4];
        for (int32_t j = 0; j < 4; ++j)
            rows[j] = rowAt(*this, 0, clampIndex((st.sy * y + qy * j) >> 10, m_dwHeight));
        sBGRA* d = rowAt(dst, 0, y);
        for (int32_t x = 0; x < dst.m_dwWidth; ++x) {
            int32_t cols[4];
            for (int32_t i = 0; i < 4; ++i) cols[i] = clampIndex((st.sx * x + qx * i) >> 10, m_dwWidth);
            uint32_t sb = 0, sg = 0, sr = 0, sa = 0;
            for (const sBGRA* row : rows) {
                for (int32_t c : cols) {
                    sb += row[c].B;
                    sg += row[c].G;
                    sr += row[c].R;
                    sa += row[c].A;
                }
            }
            d[x].B = static_cast<uint8_t>(sb >> 4);
            d[x].G = static_cast<uint8_t>(sg >> 4);
            d[x].R = static_cast<uint8_t>(sr >> 4);
            d[x].A = static_cast<uint8_t>(sa >> 4);
        }
    }
    return true;
}

// ======================================================================
// Nearest-neighbour scaling

namespace {

// a / b in 16.16, rounded half to even, without the 32-bit ceiling of
// fixDiv: a huge ratio only matters when it is stepped once, but must not
// wrap around.
int64_t stepRatio(int32_t a, int32_t b) {
    return Round(static_cast<long double>(a) / b * 65536.0L);
}

} // namespace

bool TMTC::stretchImage(const TMTC& src, const sBox& dstBox, const sBox& srcBox) {
    sBox sb = srcBox, db = dstBox;
    if (!isEnable() || !src.isEnable()) return false;
    if (!intersectBox(sb, sBox{0, 0, src.m_dwWidth, src.m_dwHeight})) return false;
    if (!intersectBox(db, sBox{0, 0, m_dwWidth, m_dwHeight})) return false;
    const int64_t stepX = stepRatio(sb.w, db.w);
    const int64_t stepY = stepRatio(sb.h, db.h);
    const int64_t uEnd = int64_t(sb.w) << 16;
    const int64_t vEnd = int64_t(sb.y + sb.h) << 16;
    int64_t v = int64_t(sb.y) << 16;
    int32_t rows = 0;
    for (; v < vEnd && rows < db.h; v += stepY, ++rows) {
        const sBGRA* s = rowAt(src, sb.x, static_cast<int32_t>(v >> 16));
        sBGRA* d = rowAt(*this, db.x, db.y + rows);
        int32_t n = 0;
        for (int64_t u = 0; u < uEnd && n < db.w; u += stepX, ++n) d[n] = s[u >> 16];
        // A step rounded up can run off the source before the row is full;
        // the rest of the row repeats its last pixel instead of keeping
        // whatever was there (the first pixel is always written).
        for (; n < db.w; ++n) d[n] = d[n - 1];
    }
    // Likewise rows left over at the bottom repeat the last row written.
    const size_t rowBytes = static_cast<size_t>(db.w) * 4;
    for (; rows < db.h; ++rows)
        std::memcpy(rowAt(*this, db.x, db.y + rows), rowAt(*this, db.x, db.y + rows - 1), rowBytes);
    return true;
}

// ======================================================================
// Rotating blit

bool TMTC::BltRotationPart(TMTC& dst, const sPos& centre, const sBox& box, float angle, float scale,
                           uint32_t outside) const {
    sBox b = box;
    if (!isEnable() || !dst.isEnable() || !dst.clipping(b)) return false;
    const long double cx = static_cast<long double>(dst.m_dwWidth / 2) - 0.5L;
    const long double cy = static_cast<long double>(dst.m_dwHeight / 2) - 0.5L;
    const float c = static_cast<float>(cosl(angle) * static_cast<long double>(scale));
    const float s = static_cast<float>(sinl(angle) * static_cast<long double>(scale));
    // The steps in 16.16, not cut to 32 bits, which would wrap at a scale of
    // 32768.
    const long double duf = nearbyintl(c * 65536.0L), dvf = nearbyintl(s * 65536.0L);
    // Positions stay in 64 bits so a source wider than 32767 pixels still
    // compares right.
    const int64_t uMax = int64_t(m_dwWidth) << 16, vMax = int64_t(m_dwHeight) << 16;
    const long double fx0 = static_cast<long double>(b.x) - cx;
    // A row whose walk ends within this stays in 64 bits all the way.
    constexpr long double kWalkLimit = 4611686018427387904.0L; // 2^62
    auto fits = [](long double v) { return std::fabs(v) < kWalkLimit; };
    for (int32_t y = b.y; y < b.y + b.h; ++y) {
        const long double fy = static_cast<long double>(y) - cy;
        const long double uf = nearbyintl((c * fx0 - s * fy + centre.x + 0.5L) * 65536.0L);
        const long double vf = nearbyintl((s * fx0 + c * fy + centre.y + 0.5L) * 65536.0L);
        sBGRA* d = rowAt(dst, b.x, y);
        if (!(fits(uf) && fits(vf) && fits(uf + duf * b.w) && fits(vf + dvf * b.w))) {
            // Only a scale far beyond any view gets here (or one that is not
            // a number): each position is worked out on its own in long
            // double, which cannot overflow.
            for (int32_t x = 0; x < b.w; ++x) {
                const long double pu = uf + duf * x, pv = vf + dvf * x;
                if (pu >= 0.0L && pu < uMax && pv >= 0.0L && pv < vMax)
                    d[x] = *pixelAt(static_cast<int32_t>(int64_t(pu) >> 16),
                                    static_cast<int32_t>(int64_t(pv) >> 16));
                else
                    d[x].all = outside;
            }
            continue;
        }
        int64_t u = int64_t(uf), v = int64_t(vf);
        const int64_t du = int64_t(duf), dv = int64_t(dvf);
        for (int32_t x = 0; x < b.w; ++x, u += du, v += dv) {
            if (u >= 0 && u < uMax && v >= 0 && v < vMax)
                d[x] = *pixelAt(static_cast<int32_t>(u >> 16), static_cast<int32_t>(v >> 16));
            else
                d[x].all = outside;
        }
    }
    return true;
}

bool TMTC::BltRotation(TMTC& dst, const sPos& centre, float angle, float scale, uint32_t outside) const {
    return BltRotationPart(dst, centre, sBox{0, 0, dst.m_dwWidth, dst.m_dwHeight}, angle, scale, outside);
}

// ======================================================================
// Bounding rectangle

bool TMTC::findRect(sRect& r) const {
    if (!isEnable()) return false;
    bool found = false;
    for (int32_t y = 0; y < m_dwHeight; ++y) {
        const sBGRA* row = rowAt(*this, 0, y);
        int32_t left = 0;
        while (left < m_dwWidth && row[left].A == 0) ++left;
        if (left == m_dwWidth) continue;
        int32_t right = m_dwWidth - 1;
        while (row[right].A == 0) --right;
        if (!found) {
            r = {left, y, right + 1, y + 1};
            found = true;
            continue;
        }
        r.x0 = std::min(r.x0, left);
        r.x1 = std::max(r.x1, right + 1);
        r.y1 = y + 1;
    }
    return found;
}
