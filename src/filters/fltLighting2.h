// The vectors, matrices and lighting renderer of the second filter
// generation. Its lighting differs from the current one (amplitudes, double
// arithmetic, the pixel at height 0, up to sixteen lights and the rule that
// the first light not reaching a pixel ends its sum), and recorded drawings
// depend on each difference, so both exist.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "filters/fltObj.h"
#include "image/exUtils.h"

class CBlockVMTC;
class CMaskData;

struct TVector2 {
    float x = 0, y = 0;
    // x' = cos x - sin y, y' = sin x + cos y.
    void Rotate(float angle);
    float Size() const;
    void Mul(float s);
};

struct TVector3;

// Sixteen doubles in row order; only the upper-left 3 x 3 block transforms.
struct T44Matrix {
    double m00 = 0, m01 = 0, m02 = 0, m03 = 0, m10 = 0, m11 = 0, m12 = 0, m13 = 0;
    double m20 = 0, m21 = 0, m22 = 0, m23 = 0, m30 = 0, m31 = 0, m32 = 0, m33 = 0;
    void InitMatrix();
    void SetXRotation(double a);
    void SetYRotation(double a);
    void SetZRotation(double a);
    // dst := src as a row vector times the 3 x 3 block, stored as floats.
    void RotTransfer(const TVector3& src, TVector3& dst) const;
};

struct TVector3 {
    float x = 0, y = 0, z = 0;
    void Sets(float ax, float ay, float az) { x = ax, y = ay, z = az; }
    float Size() const;
    double DotProduct(const TVector3& o) const;
    // Scaled to the length; a zero vector stays.
    void SetSize(double length);
    // Extended precision; 0 when the points coincide.
    double Distance(const TVector3& o) const;
    void Sub(const TVector3& o);
    void RotateArroundX(double a);
    void RotateArroundY(double a);
    void RotateArroundZ(double a);
};

// One light prepared for an image of W x H.
struct TLight {
    eFltLightKind m_kind = flkPoint;
    TVector3 m_pos, m_dir;
    double m_r = 0, m_g = 0, m_b = 0;
    double m_range = 0;
    double m_wide = 0;
    double m_x = 0, m_y = 0, m_z = 0;
    void setParam(const SFltLight& rec, int32_t W, int32_t H);
};

class TLighting {
public:
    static constexpr int32_t kMaxLights = 16;
    void ClearLight();
    // A light beyond the sixteenth is ignored.
    void AddLight(const SFltLight& rec, int32_t W, int32_t H);
    void SetAmb(sBGRA colour, int32_t percent);
    // Lights every pixel of src into dst (same size) through the mask at
    // offset; false when an image is missing or the sizes differ.
    bool Rendering(const CBlockVMTC* src, CBlockVMTC* dst, const TPoint& offset, const CMaskData* mask) const;

    int32_t m_lightnum = 0;
    std::vector<TLight> m_LightList;
    double m_ambR = 0, m_ambG = 0, m_ambB = 0;
};

// The fall-off curves of t.
double lightPointFalloff(double t);
double lightConeFalloff(double t);
double lightWarmShape(double t);
double lightSpotShape(double t);
