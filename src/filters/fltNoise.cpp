// Noise and diffuse: random offsets and random neighbours drawn from the
// record's seed. The draws follow the selection's rectangle row by row,
// whatever part of it is being drawn, so a preview of part of the
// selection shows the same pixels as the final result.
#include <algorithm>
#include <cmath>

#include "filters/blurFilters.h"
#include "filters/scaleImageFilter.h"
#include "image/TrueCnvs.h"
#include "image/scaleImage.h"
#include "image/vtc.h"

namespace {

using PutFn = void (*)(sBGRA*, uint32_t, uint32_t);

bool dstInside(const sFlt4Params* p) {
    const sRect& d = p->dstRect;
    const sSize s = p->layerTC->imageSize;
    return d.x0 >= 0 && d.y0 >= 0 && d.x1 <= s.x && d.y1 <= s.y && d.x1 <= p->flowTC->m_dwWidth &&
           d.y1 <= p->flowTC->m_dwHeight;
}

// Every position of the selection's rectangle from its top row down to the
// last row of D, row by row: draw(x, y) makes the position's draws and
// answers whether it lies in D, visit(x, y, m) then handles it.
template <class Draw, class Visit> void walkDraws(const sFlt4Params* p, Draw&& draw, Visit&& visit) {
    const sRect& M = p->maskRect;
    const sRect& D = p->dstRect;
    for (int32_t y = M.y0; y < D.y1; ++y)
        for (int32_t x = M.x0; x < M.x1; ++x) {
            draw(x, y);
            if (y < D.y0 || x < D.x0 || x >= D.x1) continue;
            const uint32_t m = p->fnEffectMask(p->maskData, &p->layerPos, x, y);
            if (m) visit(x, y, m);
        }
}

uint8_t clampByte(int64_t v) {
    return uint8_t(std::clamp<int64_t>(v, 0, 255));
}

uint32_t applyMode(int32_t mode, sBGRA c, sBGRA p) {
    if (mode == 0) return c.all;
    for (int k = 0; k < 4; ++k) {
        uint8_t& b = reinterpret_cast<uint8_t*>(&c)[k];
        const uint8_t q = reinterpret_cast<const uint8_t*>(&p)[k];
        b = mode == 1 ? std::min(b, q) : std::max(b, q);
    }
    return c.all;
}

} // namespace

bool fltNoise4(sFlt4Params* p, const void* record, int32_t size) {
    if (size != kFltObj4Size || !record || !isFlt4ParamsValid(p) || !dstInside(p)) return false;
    const sFltObj4& r = *static_cast<const sFltObj4*>(record);
    const int64_t A = r.data0.all;
    const bool mono = r.data1.all != 0;
    const uint32_t n = uint32_t(2 * A);
    TFltRandom rnd{uint32_t(r.data2.all)};
    int64_t d[3] = {0, 0, 0}; // red, green, blue
    walkDraws(
        p,
        [&](int32_t, int32_t) {
            if (mono)
                d[0] = d[1] = d[2] = rnd.Random(n);
            else
                for (int64_t& v : d) v = rnd.Random(n);
        },
        [&](int32_t x, int32_t y, uint32_t m) {
            sBGRA* px = p->layerTC->seekPixelNC(x, y);
            if (!px) return;
            sBGRA c = *px;
            c.R = clampByte(c.R + d[0] - A);
            c.G = clampByte(c.G + d[1] - A);
            c.B = clampByte(c.B + d[2] - A);
            // Noise moves colours only: the alpha stays.
            pixelPutAlpha(px, c.all, m);
        });
    return true;
}

bool fltDiffuse4(sFlt4Params* p, const void* record, int32_t size) {
    if (size != kFltObj4Size || !record || !isFlt4ParamsValid(p) || !dstInside(p)) return false;
    const sFltObj4& r = *static_cast<const sFltObj4*>(record);
    const int64_t R = r.data0.all;
    const int32_t mode = r.data1.all;
    // A recorded run under another transparency lock would not give the
    // recorded pixels: it is refused rather than replayed differently.
    if (mode < 0 || mode > 2 || (r.data3.b2 != 0) != p->layerPrt) return false;
    const PutFn put = p->layerPrt ? pixelPutAlpha : putPixelMixAlpha;
    const TMTC& flow = *p->flowTC;
    const int32_t W = p->layerTC->imageSize.x, H = p->layerTC->imageSize.y;
    TFltRandom rnd{uint32_t(r.data2.all)};

    if (r.data3.b0 == 0) {
        const uint32_t span = uint32_t(2 * R + 1);
        int64_t sx = 0, sy = 0;
        walkDraws(
            p,
            [&](int32_t x, int32_t y) {
                sx = x + int64_t(rnd.Random(span)) - R;
                sy = y + int64_t(rnd.Random(span)) - R;
            },
            [&](int32_t x, int32_t y, uint32_t m) {
                sBGRA* px = p->layerTC->seekPixelNC(x, y);
                if (!px) return;
                const sBGRA c = *flow.pixelAt(int32_t(std::clamp<int64_t>(sx, 0, W - 1)),
                                              int32_t(std::clamp<int64_t>(sy, 0, H - 1)));
                put(px, applyMode(mode, c, *px), m);
            });
        return true;
    }

    CScaleImageTMTC scaler(&flow, nullptr);
    const sRect bounds{0, 0, (W - 1) << 16, (H - 1) << 16};
    int64_t sx = 0, sy = 0;
    walkDraws(
        p,
        [&](int32_t x, int32_t y) {
            const double dist = double(rnd.Random(uint32_t(R * 65536 + 1)));
            const double theta = double(float(rnd.Random(360))) * M_PI / 180.0;
            sy = int64_t(std::trunc(std::sin(theta) * dist)) + (int64_t(y) << 16) + 0x8000;
            sx = int64_t(std::trunc(std::cos(theta) * dist)) + (int64_t(x) << 16) + 0x8000;
        },
        [&](int32_t x, int32_t y, uint32_t m) {
            sBGRA* px = p->layerTC->seekPixelNC(x, y);
            if (!px) return;
            sBGRA c{.all = 0};
            // The sampler keeps half a pixel inside the bounds; a point
            // further out only needs to stay a valid 16.16 value.
            const int64_t lim = int64_t(1) << 30;
            samplePointInside(c, scaler, scaleAlphaCover, bounds,
                              sFXPos{int32_t(std::clamp(sx, -lim, lim)), int32_t(std::clamp(sy, -lim, lim))});
            put(px, applyMode(mode, c, *px), m);
        });
    return true;
}
