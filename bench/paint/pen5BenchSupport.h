// What the benchmarks of the newest engine's dabs share: where the dabs of
// one round go and the nib they are drawn with.
#pragma once

#include <cmath>

#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/pen5.h"

namespace pen5bench {

// 64 dabs a round; their centres wander around the middle of a 1024 x 1024
// target.
inline constexpr int32_t kImage = 1024;
inline constexpr int kDabs = 64;

inline void dabAt(int i, float& x, float& y) {
    x = 512.0f + float(i % 17) * 3.7f - 30.0f;
    y = 512.0f + float(i % 13) * 2.9f - 20.0f;
}

// A soft round nib, or an elliptic one of 30 % at 37 degrees.
inline void setNib(CPenRender5& r, float radius, bool elliptic) {
    SPenParam p{};
    initPenParam(p, radius);
    if (elliptic) {
        p.flatRate = 300;
        p.degree = 370;
    }
    r.changePenParam(p);
    r.changeGradeParam(SGradeMapParam{GMAP_CIRCLE, 200, 100});
}

// A renderer with its targets and the default puts of a stroke: one round
// of soft dabs at opacity 0.5 into the flow-alpha channel or the image.
struct DabRig {
    float radius;
    bool elliptic, four;
    SPutContext ctx;
    CPutContextScope use{ctx};
    TStroke stroke{0};
    CPenRender5 r{&stroke, false};
    TMTC img{kImage, kImage};
    TChannel ch{kImage, kImage};

    DabRig(float radius_, bool elliptic_, bool four_) : radius(radius_), elliptic(elliptic_), four(four_) {
        setupStrokePutFunctions(nullptr);
        setNib(r, radius, elliptic);
        img.PixelFill(0xFF808080u);
        ch.PixelFill(0);
    }
    void round() {
        for (int i = 0; i < kDabs; ++i) {
            float x, y;
            dabAt(i, x, y);
            if (four)
                r.render4chPen(img, SPenPoint5{x, y, 0.5f}, 0xFF336699u, radius);
            else
                r.render1chPen(ch, SPenPoint5{x, y, 0.5f}, 255, radius);
        }
    }
    // Covered megapixels of one round.
    double coveredMP() const { return kDabs * M_PI * radius * radius * (elliptic ? 0.3 : 1.0) / 1e6; }
};

} // namespace pen5bench
