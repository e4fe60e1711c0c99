/*
 * Turns light records into positions, directions and amplitudes, then adds their light and an
 * ambient term to each pixel of an image. TLighting::AddLight has TLight::setParam prepare a
 * light, using the vector and matrix types to turn its direction; SetAmb stores the ambient term.
 * Rendering only reads that state, so both belong before it, with the W and H of the image to be
 * lit. The order in which lights are added matters, because a light that misses a pixel also shuts
 * out those after it.
 */
#include "filters/fltLighting2.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/mask2.h"
#include "image/pixelOps.h"
#include "image/vtc.h"

using Ext = long double;

void TVector2::Rotate(float angle) {
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    // Both results are formed before either is stored, as each needs the old x and y.
    const float nx = float(c * x - s * y), ny = float(s * x + c * y);
    x = nx, y = ny;
}
float TVector2::Size() const {
    return float(std::sqrt(double(x) * x + double(y) * y));
}
void TVector2::Mul(float s) {
    x *= s, y *= s;
}

// The rotation setters start here, so that no cell of an earlier rotation survives in a reused
// matrix.
void T44Matrix::InitMatrix() {
    *this = T44Matrix{};
    m00 = m11 = m22 = m33 = 1;
}
void T44Matrix::SetXRotation(double a) {
    InitMatrix();
    m11 = std::cos(a), m12 = -std::sin(a), m21 = std::sin(a), m22 = std::cos(a);
}
// The signs suit row vectors: (0, 0, -1) turned by a becomes (sin a, 0, -cos a).
void T44Matrix::SetYRotation(double a) {
    InitMatrix();
    m00 = std::cos(a), m02 = std::sin(a), m20 = -std::sin(a), m22 = std::cos(a);
}
void T44Matrix::SetZRotation(double a) {
    InitMatrix();
    m00 = std::cos(a), m01 = std::sin(a), m10 = -std::sin(a), m11 = std::cos(a);
}
// The sums are finished before Sets writes, so d may be the same vector as s.
void T44Matrix::RotTransfer(const TVector3& s, TVector3& d) const {
    const float x = float(s.x * m00 + s.y * m10 + s.z * m20);
    const float y = float(s.x * m01 + s.y * m11 + s.z * m21);
    const float z = float(s.x * m02 + s.y * m12 + s.z * m22);
    d.Sets(x, y, z);
}

float TVector3::Size() const {
    return float(std::sqrt(double(x) * x + double(y) * y + double(z) * z));
}
double TVector3::DotProduct(const TVector3& o) const {
    return double(x) * o.x + double(y) * o.y + double(z) * o.z;
}
void TVector3::SetSize(double length) {
    const double L = Size();
    if (L <= 0) return;
    const double k = (1 / L) * length;
    x = float(x * k), y = float(y * k), z = float(z * k);
}
double TVector3::Distance(const TVector3& o) const {
    // Widened before subtracting, so that the differences are not rounded to float.
    const Ext dx = Ext(o.x) - x, dy = Ext(o.y) - y, dz = Ext(o.z) - z;
    const Ext s = dx * dx + dy * dy + dz * dz;
    return s > 0 ? double(std::sqrt(s)) : 0.0;
}
void TVector3::Sub(const TVector3& o) {
    x -= o.x, y -= o.y, z -= o.z;
}
void TVector3::RotateArroundX(double a) {
    T44Matrix m;
    m.SetXRotation(a);
    const TVector3 c = *this;
    m.RotTransfer(c, *this);
}
void TVector3::RotateArroundY(double a) {
    T44Matrix m;
    m.SetYRotation(a);
    const TVector3 c = *this;
    m.RotTransfer(c, *this);
}
void TVector3::RotateArroundZ(double a) {
    T44Matrix m;
    m.SetZRotation(a);
    const TVector3 c = *this;
    m.RotTransfer(c, *this);
}

void TLight::setParam(const SFltLight& r, int32_t W, int32_t H) {
    const int32_t s = std::max(W, H);
    m_kind = eFltLightKind(r.kind);
    // Half the colour plus 128, so even a black light adds 128 at full power, and a channel of 255
    // adds 255.5.
    m_r = (r.color.R / 2.0 + 128) * r.power / 100;
    m_g = (r.color.G / 2.0 + 128) * r.power / 100;
    m_b = (r.color.B / 2.0 + 128) * r.power / 100;
    // The cosine at the cone's rim, with wide taken as a percentage: 50 gives 0.5, and 0 gives 1,
    // a closed cone.
    m_wide = 1 - r.wide / 100.0;
    m_range = double(int32_t(int64_t(r.range) * s)) / 100;
    m_x = double(W) * r.posx;
    m_y = double(H) * r.posy;
    m_z = double(int32_t(int64_t(r.posz) * s)) / 100;
    TVector3 d;
    d.Sets(0, 0, -1);
    if (m_kind == flkPoint) {
        d.RotateArroundY(0);
        d.RotateArroundZ(0);
    } else {
        // Turning theta by half a circle cancels the sign that a negative phi gives the sine, so
        // phi = -0.5 and phi = 0.5 yield the same direction.
        const double theta = r.phi < 0 ? double(r.theta) - std::numbers::pi : double(r.theta);
        // The Y rotation has to come first: the starting vector lies on the Z axis, where a Z
        // rotation would not move it and theta would be lost.
        d.RotateArroundY(r.phi);
        d.RotateArroundZ(theta);
    }
    d.SetSize(1);
    m_dir = d;
    m_pos.Sets(float(m_x), float(m_y), float(m_z));
}

// The count and the list change together, because Rendering indexes the list by m_lightnum. The
// ambient term stays.
void TLighting::ClearLight() {
    m_lightnum = 0;
    m_LightList.clear();
}

void TLighting::AddLight(const SFltLight& rec, int32_t W, int32_t H) {
    if (m_lightnum >= kMaxLights) return;
    TLight l;
    l.setParam(rec, W, H);
    m_LightList.push_back(l);
    ++m_lightnum;
}

// Divides as double and keeps the fraction: 255 at 50 percent gives -127.5, where lightAmbient
// gives -128.
void TLighting::SetAmb(sBGRA c, int32_t p) {
    m_ambR = double(int64_t(c.R) * p) / 100 - 255;
    m_ambG = double(int64_t(c.G) * p) / 100 - 255;
    m_ambB = double(int64_t(c.B) * p) / 100 - 255;
}

double lightPointFalloff(double t) {
    const double c = std::cos(std::numbers::pi / 2 * t);
    return c * c;
}
double lightConeFalloff(double t) {
    return std::cos(std::numbers::pi / 2 * t);
}
double lightWarmShape(double t) {
    return std::pow(1 - t * t, 1.2);
}
// Falls slowly from 1 to 0.8 at t = 0.9, steeply to 0.2 at 0.95, then to 0 at the rim.
double lightSpotShape(double t) {
    if (t < 0.9) return 1 - 0.2 * t / 0.9;
    if (t < 0.95) return 0.8 - 0.6 * (t - 0.9) / 0.05;
    return 0.2 - 0.2 * (t - 0.95) / 0.05;
}

bool TLighting::Rendering(const CBlockVMTC* src, CBlockVMTC* dst, const TPoint& off,
                          const CMaskData* mask) const {
    if (!src || !dst || src->imageSize.x != dst->imageSize.x || src->imageSize.y != dst->imageSize.y)
        return false;
    const bool hasMask = mask && mask->hasMask();
    const int32_t W = src->imageSize.x, H = src->imageSize.y;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const uint32_t m = hasMask ? mask->effectMask(x + off.x, y + off.y, 255) : 255u;
            // Skipped pixels are not copied from src, so dst keeps whatever it held there.
            if (m == 0) continue;
            const sBGRA p{.all = src->getColor(x, y)};
            double R = p.R, G = p.G, B = p.B;
            TVector3 P;
            P.Sets(float(x), float(y), 0);
            // Each break ends the sum for this pixel but keeps what earlier lights added. A light
            // of an unknown kind matches neither branch and is passed over.
            for (int32_t i = 0; i < m_lightnum; ++i) {
                const TLight& l = m_LightList[size_t(i)];
                const double d = P.Distance(l.m_pos);
                if (l.m_kind == flkPoint) {
                    // A point light exactly at the pixel adds its full amplitude, and also ends
                    // the sum.
                    if (d <= 0) {
                        R += l.m_r, G += l.m_g, B += l.m_b;
                        break;
                    }
                    if (d >= l.m_range) break;
                    const double f = lightPointFalloff(d / l.m_range);
                    R += l.m_r * f, G += l.m_g * f, B += l.m_b * f;
                } else if (l.m_kind == flkWarm || l.m_kind == flkSpot) {
                    if (d <= 0 || d >= l.m_range) break;
                    // D leads from the pixel to the light, against m_dir, so c is -1 on the axis.
                    TVector3 D = l.m_pos;
                    D.Sub(P);
                    D.SetSize(1);
                    const double c = l.m_dir.DotProduct(D);
                    // The second test keeps the divisor below above 0.
                    if (c >= -l.m_wide || l.m_wide >= 1) break;
                    // 0 on the axis, 1 at the rim: with m_wide = 0.5, c = -0.75 gives 0.25 / 0.5 =
                    // 0.5.
                    const double t = (1 - std::fabs(c)) / (1 - l.m_wide);
                    const double shape = l.m_kind == flkWarm ? lightWarmShape(t) : lightSpotShape(t);
                    const double g = lightConeFalloff(d / l.m_range) * shape;
                    R += l.m_r * g, G += l.m_g * g, B += l.m_b * g;
                }
            }
            const auto chan = [](double v) {
                float f = float(v);
                if (!(f > 0)) f = 0; // a NaN as well
                if (f > 255) f = 255;
                return uint32_t(int32_t(f));
            };
            // The ambient term is added after the loop, so it also applies where a break cut the
            // lights short.
            const uint32_t col =
                chan(B + m_ambB) | chan(G + m_ambG) << 8 | chan(R + m_ambR) << 16 | 0xFF000000u;
            sBGRA* d = dst->seekPixelNC(x, y);
            if (d) pixelPutAlpha(d, col, m);
        }
    return true;
}
