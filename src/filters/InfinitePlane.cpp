/*
 * Casts a ray through each node of a pixel grid: pitch, then heading turn the ray, it is cut with
 * the plane at height 0 or at the sky height, and the hit is kept as texture position, clamped
 * distance and plane index. The calls build on each other: Initialize sizes the arrays and sets
 * the distance limits, SetCamera stores position and angles, SetHeadingPitch fills the nodes from
 * both, and Rendering only reads them. A new camera therefore shows only once SetHeadingPitch has
 * run again.
 */
#include "filters/InfinitePlane.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "document/mask2.h"
#include "filters/fltUtil.h"
#include "image/TrueCnvs.h"
#include "image/strokePut.h"
#include "image/vtc.h"

bool CInfinitePlane::Initialize(int32_t W, int32_t H, int32_t maxfar) {
    if (W < 0 || H < 0) return false;
    // One node more than pixels on each axis; Rendering stops short of the last column and row.
    m_bx = W + 1;
    m_by = H + 1;
    const size_t n = size_t(m_bx) * size_t(m_by);
    try {
        m_morphu.assign(n, 0.0);
        m_morphv.assign(n, 0.0);
        m_morphz.assign(n, 0.0);
        m_texindex.assign(n, 0);
    } catch (const std::bad_alloc&) {
        // The arrays are emptied while m_bx and m_by stay set; Rendering sees the size mismatch
        // and refuses to draw.
        m_morphu = {}, m_morphv = {}, m_morphz = {}, m_texindex = {};
        return false;
    }
    m_maxnear = uint32_t((W + H) / 4);
    const double f = maxfar < 1 ? 1.0 : double(maxfar);
    // Grows from near m_maxnear to 200 times it at maxfar 100. For 800 x 600, m_maxnear is 350;
    // maxfar 25 gives 0.125 * 69650 + 350, cut to 9056.
    m_maxfar = uint32_t(std::trunc(std::pow(f / 100, 1.5) * (200.0 * m_maxnear - m_maxnear) + m_maxnear));
    return true;
}

void CInfinitePlane::SetCamera(double mx, double my, double mz, double heading, double pitch, double bank) {
    m_mx = mx, m_my = my, m_mz = mz;
    m_H = heading, m_P = pitch, m_B = bank;
}

// Call only after Initialize returned true: the loop writes every node without checking the array
// sizes.
void CInfinitePlane::SetHeadingPitch(const TMTC* t0, const TMTC* t1, double e, double sky) {
    m_texture[0] = t0;
    m_texture[1] = t1;
    const double sinP = std::sin(m_P), cosP = std::cos(m_P);
    const double sinH = std::sin(m_H), cosH = std::cos(m_H);
    for (int32_t j = 0; j < m_by; ++j)
        for (int32_t i = 0; i < m_bx; ++i) {
            const double sx = i - m_bx / 2.0, sy = j - m_by / 2.0;
            const double dy = sy * cosP - e * sinP;
            const double dz = sy * sinP + e * cosP;
            const double a = sx * cosH - dz * sinH;
            const double b = sx * sinH + dz * cosH;
            double U, V;
            if (dy == 0) {
                // A level ray meets neither plane; the huge V avoids the division by zero and
                // drives the distance up to m_maxfar.
                U = 0, V = 1073741824.0;
            } else {
                const double h = dy > 0 ? sky : 0;
                // Scale at which the ray, starting at camera height m_my, reaches height h; the
                // same factor carries a and b to the hit.
                const double t = (h - m_my) / dy;
                U = t * a + m_mx;
                V = t * b + m_mz;
            }
            double Z = std::sqrt((U - m_mx) * (U - m_mx) + (V - m_mz) * (V - m_mz));
            if (Z > m_maxfar) Z = m_maxfar;
            if (Z < m_maxnear) Z = m_maxnear;
            const int32_t idx = dy >= 0 ? 1 : 0;
            // The upper plane's texture is mirrored in V, after the distance was taken from the
            // unmirrored hit.
            if (idx == 1) V = -V;
            const size_t k = size_t(j) * size_t(m_bx) + size_t(i);
            m_morphu[k] = U, m_morphv[k] = V, m_morphz[k] = Z;
            m_texindex[k] = idx;
        }
}

namespace {

// Low 32 bits of trunc(v * 65536); values beyond 64 bits (a node far past
// the horizon) wrap as their low bits would.
uint32_t fix16(double v) {
    const double t = std::trunc(v * 65536.0);
    // Written as a negated test so that NaN gives 0 too, like magnitudes the 64-bit conversion
    // could not hold.
    if (!(std::fabs(t) < 9.2e18)) return 0;
    return uint32_t(uint64_t(int64_t(t)));
}

} // namespace

bool CInfinitePlane::Rendering(CBlockVMTC& image, sBGRA farcol, const sRect&, bool lock, const TPoint& off,
                               const CMaskData* mask, bool drawfar, bool useOrgPic, bool clear,
                               int32_t alpha) const {
    if (m_bx < 1 || m_by < 1 || m_morphu.size() != size_t(m_bx) * size_t(m_by)) return false;
    if (image.imageSize.x < m_bx - 1 || image.imageSize.y < m_by - 1) return false;
    const bool hasMask = mask && mask->hasMask();
    const uint32_t maxfar = m_maxfar == 0 ? 1 : m_maxfar;
    for (int32_t y = 0; y + 1 < m_by; ++y) {
        const size_t row = size_t(y) * size_t(m_bx);
        // Decided once for the whole row from its first node, so a row is either textured
        // throughout or not at all.
        const bool far = !drawfar && m_morphz[row] >= double(m_maxfar);
        for (int32_t x = 0; x + 1 < m_bx; ++x) {
            const uint32_t m = hasMask ? mask->effectMask(x + off.x, y + off.y, 255) : 255u;
            if (m == 0) continue;
            const size_t k = row + size_t(x);
            const uint32_t U16 = fix16(m_morphu[k]), V16 = fix16(m_morphv[k]), Z16 = fix16(m_morphz[k]);
            const uint32_t z = Z16 >> 16;
            uint32_t a = 255;
            int32_t lim;
            sBGRA c{.all = 0x00FFFFFFu};
            if (!far) {
                // a grows with distance: z 4528 of 9056 gives 127, leaving 128 plus alpha as the
                // opacity limit. With alpha 255 the limit is at least 255 and the mask alone
                // decides.
                if (z < m_maxfar) a = z * 255u / maxfar;
                lim = int32_t(255 - a) + alpha;
                const TMTC* tex = m_texture[m_texindex[k] & 1];
                if (tex) c = sampleBilinear(*tex, int32_t(U16), int32_t(V16), true);
            } else {
                if (m_maxfar > Z16) a = z * 255u / maxfar;
                lim = int32_t(255 - a);
            }
            const int32_t op = std::min(int32_t(m), lim);
            // A negative alpha can push the limit below zero; it then counts as fully transparent.
            const uint32_t opa = op < 0 ? 0u : uint32_t(op);
            sBGRA* dst = image.seekPixelNC(x, y);
            if (!dst) continue;
            sBGRA tmp{.all = 0x00FFFFFFu};
            if (clear) {
                if (!lock && !useOrgPic) {
                    dst->all = 0x00FFFFFFu;
                    putPixelAlphaOver(&tmp, c.all, c.A);
                    putPixelMixAlpha(dst, tmp.all, opa);
                } else if (!lock) {
                    putPixelMixAlpha(&tmp, c.all, opa);
                    putPixelAlphaOver(dst, tmp.all, tmp.A);
                } else {
                    putPixelAlphaOver(&tmp, c.all, c.A);
                    putPixelColorAlpha(dst, tmp.all, opa);
                }
            } else {
                tmp = c;
                // Only this branch tints with the far colour, more strongly with distance; with
                // clear set, distance acts through opa alone.
                if (!far) putPixelAlphaOver(&tmp, farcol.all, a);
                if (!lock && !useOrgPic) {
                    dst->all = 0x00FFFFFFu;
                    putPixelAlphaOver(dst, tmp.all, opa);
                } else if (!lock) {
                    putPixelAlphaOver(dst, tmp.all, opa);
                } else {
                    putPixelColorAlpha(dst, tmp.all, opa);
                }
            }
        }
    }
    return true;
}
