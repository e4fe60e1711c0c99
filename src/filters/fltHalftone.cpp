// Colour halftone: three screens of round dots, one per colour channel,
// each on its own rotated grid; a dot grows with the darkness of its
// channel over the area it covers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "filters/FilterUtil5.h"
#include "filters/blurFilters.h"
#include "image/TrueCnvs.h"
#include "image/pixelThreads.h"
#include "image/vtc.h"
#include "image/vtcComposite.h"

namespace {

struct SScreen {
    float cx, cy;       // the spiral's start, the selection's middle
    float vx[4], vy[4]; // the four turns of the spiral, d * sqrt 2 long
};

struct SHalftone {
    const sFlt4Params* p;
    const TMTC* src; // the layer before the filter
    TMTC* dots;      // white, lowered channel by channel
    int32_t d;
    bool older; // the older routine's average and dot profile
    SScreen screen[3];
};

float screenAngle(int32_t degrees) {
    float a = float(degrees % 360);
    // The screen repeats every 90 degrees.
    if (a < 0) a += 90;
    return a;
}

bool cut(sRect& r, const sRect& by) {
    r = sRect{std::max(r.x0, by.x0), std::max(r.y0, by.y0), std::min(r.x1, by.x1), std::min(r.y1, by.y1)};
    return r.x0 < r.x1 && r.y0 < r.y1;
}

void halftoneDot(const SHalftone& h, int32_t k, float cx, float cy) {
    const float d = float(h.d);
    sRect box{int32_t(std::trunc(cx - d)), int32_t(std::trunc(cy - d)), int32_t(std::ceil(cx + d)),
              int32_t(std::ceil(cy + d))};
    const int32_t half = (box.x1 - box.x0) >> 1;
    if (!cut(box, h.p->maskRect)) return;
    sBGRA avg{.all = 0};
    if (h.older)
        averageColorRows(avg, *h.src, box);
    else
        averageColor(avg, *h.src, box);
    const int32_t density = 255 - reinterpret_cast<const uint8_t*>(&avg)[k];
    const int32_t level = (h.older ? h.d : half) * density;
    const float lr = float(level) / 255.0f, lr2 = lr * lr;
    if (!cut(box, h.p->dstRect)) return;
    for (int32_t y = box.y0; y < box.y1; ++y) {
        const float ey = std::abs(float(y) - cy) - 0.5f;
        for (int32_t x = box.x0; x < box.x1; ++x) {
            const float ex = std::abs(float(x) - cx) - 0.5f;
            const float dist2 = ex * ex + ey * ey;
            if (!h.older && !(lr2 > dist2)) continue;
            const int32_t v = std::clamp(level - int32_t(std::nearbyint(std::sqrt(dist2) * 255.0f)), 0, 255);
            uint8_t& b = reinterpret_cast<uint8_t*>(h.dots->pixelAt(x, y))[k];
            b = uint8_t(std::max(int32_t(b) - v, 0));
        }
    }
}

// A square spiral of runs 1, 1, 2, 2, 3, 3, ... turning by 90 degrees,
// from the middle out past the selection's corners.
void halftoneChannel(const SHalftone& h, int32_t k) {
    const sRect& M = h.p->maskRect;
    const double mw = M.x1 - M.x0, mh = M.y1 - M.y0;
    const int64_t n = int64_t(std::ceil(std::sqrt(mw * mw + mh * mh) * std::sqrt(2.0) / h.d)) + 1;
    const SScreen& s = h.screen[k];
    float x = s.cx, y = s.cy;
    for (int64_t i = 0; i <= n; ++i) {
        const int32_t j = int32_t(i % 4);
        for (int64_t r = 0; r < i / 2 + 1; ++r) {
            halftoneDot(h, k, x, y);
            x += s.vx[j];
            y += s.vy[j];
        }
    }
}

bool setUp(SHalftone& h, sFlt4Params* p, const void* record, int32_t size, TMTC& dots) {
    if (size != kFltObj4Size || !record || !isFlt4ParamsValid(p)) return false;
    const sRect& D = p->dstRect;
    const sRect& M = p->maskRect;
    const sSize s = p->layerTC->imageSize;
    if (D.x0 < 0 || D.y0 < 0 || D.x1 > s.x || D.y1 > s.y || M.x0 < 0 || M.y0 < 0 ||
        M.x1 > p->flowTC->m_dwWidth || M.y1 > p->flowTC->m_dwHeight || p->flowTC->m_dwWidth < s.x ||
        p->flowTC->m_dwHeight < s.y)
        return false;
    const sFltObj4& r = *static_cast<const sFltObj4*>(record);
    // The spiral's length divides by the cell size; only a damaged record
    // carries one below 1. The dialog stops at 255; far above that a dot's
    // box and its 0..255 cone would overflow, and no image is that large.
    constexpr int32_t kMaxCell = 65535;
    if (r.data0.all < 1 || r.data0.all > kMaxCell) return false;
    h.p = p;
    h.src = p->flowTC;
    h.d = r.data0.all;
    const int32_t angles[3] = {r.data3.all, r.data2.all, r.data1.all}; // blue, green, red
    const float cx = float(M.x0) + float(M.x1 - M.x0) / 2.0f, cy = float(M.y0) + float(M.y1 - M.y0) / 2.0f;
    const float len = float(h.d) * 2.0f / std::sqrt(2.0f);
    for (int32_t k = 0; k < 3; ++k) {
        SScreen& sc = h.screen[k];
        sc.cx = cx, sc.cy = cy;
        const float a = screenAngle(angles[k]);
        for (int32_t j = 0; j < 4; ++j) {
            const float phi = (float(90 * j) + a) * float(M_PI) / 180.0f;
            sc.vx[j] = len * std::cos(phi);
            sc.vy[j] = len * std::sin(phi);
        }
    }
    if (!dots.Resize(s.x, s.y) || !dots.isEnable()) return false;
    dots.PixelFill(0xFFFFFFFFu);
    h.dots = &dots;
    return true;
}

} // namespace

bool fltColorHalftone4(sFlt4Params* p, const void* record, int32_t size) {
    SHalftone h{};
    TMTC dots;
    if (!setUp(h, p, record, size, dots)) return false;
    const sSize s = p->layerTC->imageSize;
    TMTC out(s);
    if (!out.isEnable()) return false;
    for (int32_t y = 0; y < s.y; ++y)
        std::memcpy(out.pixelAt(0, y), p->flowTC->pixelAt(0, y), size_t(s.x) * 4);
    if (pixelThreadCount() < 3) {
        for (int32_t k = 0; k < 3; ++k) halftoneChannel(h, k);
    } else {
        // Each channel writes its own byte of the dot image.
        TFilterThreadManager m;
        for (int32_t k = 0; k < 3; ++k) m.add([&h, k] { halftoneChannel(h, k); });
        if (!m.execute()) return false;
    }
    const sRect& D = p->dstRect;
    for (int32_t y = D.y0; y < D.y1; ++y)
        for (int32_t x = D.x0; x < D.x1; ++x)
            pixelPutAlpha(out.pixelAt(x, y), dots.pixelAt(x, y)->all,
                          p->fnEffectMask(p->maskData, &p->layerPos, x, y));
    return bltFrom(*p->layerTC, out, 0, 0, 255);
}

bool fltColorHalftoneOld4(sFlt4Params* p, const void* record, int32_t size) {
    SHalftone h{};
    TMTC dots;
    if (!setUp(h, p, record, size, dots)) return false;
    h.older = true;
    for (int32_t k = 0; k < 3; ++k) halftoneChannel(h, k);
    const sRect& D = p->dstRect;
    for (int32_t y = D.y0; y < D.y1; ++y)
        for (int32_t x = D.x0; x < D.x1; ++x) {
            sBGRA* d = p->layerTC->seekPixelNC(x, y);
            if (d)
                pixelPutAlpha(d, dots.pixelAt(x, y)->all, p->fnEffectMask(p->maskData, &p->layerPos, x, y));
        }
    return true;
}
