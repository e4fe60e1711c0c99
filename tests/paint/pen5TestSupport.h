// Helpers of the newest engine's tests: single dabs rendered into fresh
// targets, and the naive supersampled dab they are held against.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "paint/gradeMap5.h"
#include "paint/pen5.h"
#include "paintTestSupport.h"

namespace pen5test {

struct DabCase {
    float radius;
    int32_t flatRate; // 0..1000
    int32_t degree;   // tenths of a degree
    bool antiOff;
};

inline void setNib(CPenRender5& r, const DabCase& c, const SGradeMapParam& map) {
    SPenParam p{};
    initPenParam(p, c.radius);
    p.flatRate = c.flatRate;
    p.degree = c.degree;
    r.changePenParam(p);
    SPenAttr a{};
    a.antiOff = c.antiOff ? 1 : 0;
    r.changePenAttr(a);
    r.changeGradeParam(map);
}

// Every put of one flow-alpha dab, with the pixels put more than once.
struct Coverage {
    int32_t w = 0, h = 0;
    std::vector<int32_t> alpha; // -1 where nothing was put
    int32_t puts = 0, repeated = 0, wrongAddress = 0;
    int32_t at(int32_t x, int32_t y) const { return alpha[size_t(y) * size_t(w) + size_t(x)]; }
};

// The alphas render1chPen (four false) or render4chPen in the standard
// mode (the colour is not kept) hands to the pixel routine for one dab.
inline Coverage coverage(CPenRender5& r, bool four, int32_t w, int32_t h, float x, float y, float p,
                         float radius) {
    painttest::ScopedRecorder sr;
    TChannel ch(w, h);
    TMTC img(w, h);
    if (four) {
        sr.ctx.slots.SetPixelEx4 = painttest::recordEx4;
        sr.rec.image = &img;
        r.render4chPen(img, SPenPoint5{x, y, p}, 0xFF112233u, radius);
    } else {
        sr.ctx.slots.SetPixelEx1 = painttest::recordEx1;
        sr.rec.channel = &ch;
        r.render1chPen(ch, SPenPoint5{x, y, p}, 255, radius);
    }
    Coverage c;
    c.w = w;
    c.h = h;
    c.alpha.assign(size_t(w) * size_t(h), -1);
    for (const painttest::Call& k : sr.rec.calls) {
        int32_t& a = c.alpha[size_t(k.y) * size_t(w) + size_t(k.x)];
        if (a >= 0) ++c.repeated;
        a = int32_t(k.a);
        ++c.puts;
    }
    c.wrongAddress = sr.rec.wrongAddress;
    return c;
}
inline Coverage coverage1ch(CPenRender5& r, int32_t w, int32_t h, float x, float y, float p, float radius) {
    return coverage(r, false, w, h, x, y, p, radius);
}
inline Coverage coverage4ch(CPenRender5& r, int32_t w, int32_t h, float x, float y, float p, float radius) {
    return coverage(r, true, w, h, x, y, p, radius);
}

// The dab as a plain average: 32 x 32 samples a pixel of the ellipse of half
// axes r and r x flat along the angle, centred half a pixel right of and
// below (x, y), each weighted by the fall-off table at its elliptic distance.
// grow widens both half axes (or narrows them, when negative).
inline std::vector<double> naiveDab(const CGradeMapObj5& map, int32_t w, int32_t h, float x, float y, float p,
                                    float r, int32_t flatRate, int32_t degree, bool antiOff,
                                    double grow = 0) {
    const double a = r + grow, b = r * double(flatRate / 10) / 100.0 + grow;
    if (a <= 0 || b <= 0) return std::vector<double>(size_t(w) * size_t(h), 0.0);
    int32_t th = degree / 10;
    const double t = double(th) * M_PI / 180.0;
    const double cs = std::cos(t), sn = std::sin(t);
    const double cx = x + 0.5, cy = y + 0.5;
    std::vector<double> out(size_t(w) * size_t(h), 0.0);
    constexpr int n = 32;
    for (int32_t py = 0; py < h; ++py)
        for (int32_t px = 0; px < w; ++px) {
            if (std::hypot(px + 0.5 - cx, py + 0.5 - cy) > a + 1.0) continue;
            double sum = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const double dx = px + (i + 0.5) / n - cx, dy = py + (j + 0.5) / n - cy;
                    const double u = dx * cs + dy * sn, v = -dx * sn + dy * cs;
                    const double d = std::sqrt(u * u / (a * a) + v * v / (b * b));
                    if (d > 1.0) continue;
                    sum += antiOff ? 255.0 : map.getAlpha(float(d));
                }
            out[size_t(py) * size_t(w) + size_t(px)] = sum / (n * n) * p;
        }
    return out;
}

} // namespace pen5test
