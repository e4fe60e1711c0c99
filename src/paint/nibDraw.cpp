#include "paint/nibDraw.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "image/Color32.h"
#include "image/scaleImage.h"

namespace {

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// Lays colour over p at coverage k (0..1): a blend by coverage, or with
// hard a plain replacement where the coverage reaches one half.
void coverPixel(sBGRA& p, TColor32 c, float k, bool hard) {
    if (!(k > 0.0f)) return;
    if (hard) {
        if (k >= 0.5f) p = c;
        return;
    }
    k = std::min(k, 1.0f);
    if (p.A == 0) {
        // Nothing below: the colour itself, not a blend toward black, at
        // the coverage's share of its alpha.
        p = c;
        p.A = lerpChannel(0, c.A, k);
        return;
    }
    p.B = lerpChannel(p.B, c.B, k);
    p.G = lerpChannel(p.G, c.G, k);
    p.R = lerpChannel(p.R, c.R, k);
    p.A = lerpChannel(p.A, c.A, k);
}

// Calls put(pixel, edge, d) for every pixel of image near the ellipse of
// half axes a (along angle) and b about centre: edge the pixel's coverage
// by the rim (0..1, one pixel wide), d its normalised elliptic distance
// from the centre (1 at the rim).
template <class Put> void ellipseLoop(TMTC& image, sFPos centre, float a, float b, float angle, Put put) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float ex = std::sqrt(a * a * c * c + b * b * s * s), ey = std::sqrt(a * a * s * s + b * b * c * c);
    const int32_t x0 = std::max(0, int32_t(std::floor(centre.x - ex - 1)));
    const int32_t y0 = std::max(0, int32_t(std::floor(centre.y - ey - 1)));
    const int32_t x1 = std::min(image.m_dwWidth - 1, int32_t(std::ceil(centre.x + ex + 1)));
    const int32_t y1 = std::min(image.m_dwHeight - 1, int32_t(std::ceil(centre.y + ey + 1)));
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            const float dx = float(x) - centre.x, dy = float(y) - centre.y;
            const float u = dx * c + dy * s, v = -dx * s + dy * c;
            const float d = std::sqrt((u / a) * (u / a) + (v / b) * (v / b));
            // The distance to the rim in pixels, measured across the
            // narrower axis: one pixel of soft edge.
            const float edge = std::clamp((1.0f - d) * b + 0.5f, 0.0f, 1.0f);
            if (edge > 0.0f) put(*image.pixelAt(x, y), edge, d);
        }
}

bool drawStandardNib(TMTC& image, const TShapeImageParam& r, TColor32 colour, float scale, bool gradient,
                     TColor32 fillValue, sFPos centre, float angle) {
    const float a = r.Radius * scale, b = a * r.Aspect;
    if (!(a > 0.0f) || !(b > 0.0f)) return false;
    const bool hard = r.Digitize;
    if (gradient) {
        const TAirMapCurve curve = airMapCurve(r.AirMap);
        ellipseLoop(image, centre, a, b, angle, [&](sBGRA& p, float edge, float d) {
            coverPixel(p, colour, evalShapingCurve(curve, std::min(d, 1.0f), r.Flat, r.Add) * edge, hard);
        });
        return true;
    }
    const float inner = std::clamp(r.MinRadius, 0.0f, 1.0f);
    ellipseLoop(image, centre, a, b, angle, [&](sBGRA& p, float edge, float d) {
        // The core of the minimum radius in colour, one pixel of blend to
        // the rim colour.
        const float t = inner > 0.0f ? std::clamp((inner - d) * b + 0.5f, 0.0f, 1.0f) : 0.0f;
        coverPixel(p, hard ? (t >= 0.5f ? colour : fillValue) : lerpColor32(fillValue, colour, t), edge,
                   hard);
    });
    return true;
}

bool drawImageNib(TMTC& image, const TShapeImageParam& r, TColor32 colour, float scale, TColor32 fillValue,
                  sFPos centre, float angle) {
    const sSize src = r.ShapeImageSize;
    if (r.ShapeImage == nullptr || src.x <= 0 || src.y <= 0) return false;
    const float zoom = r.ShapeImageScale * scale;
    if (!(zoom > 0.0f)) return false;
    if (!r.Digitize) {
        const float half = float(std::max(src.x, src.y)) / 2.0f;
        const float a = std::sqrt(2.0f) * half * zoom, b = a * r.Aspect;
        if (a > 0.0f && b > 0.0f)
            ellipseLoop(image, centre, a, b, angle, [&](sBGRA& p, float edge, float d) {
                coverPixel(p, fillValue, (1.0f - d) * edge, false);
            });
    }
    const sSize dstSize = image.FPSZ();
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(dstSize.x) * size_t(dstSize.y));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const float zoomY = r.Aspect > 0.0f ? zoom * r.Aspect : zoom;
    if (!rotateScaleByteImage(bytes.data(), r.ShapeImage, dstSize, src, sPos{src.x / 2, src.y / 2}, -angle,
                              zoom, zoomY, 255))
        return false;
    for (int32_t y = 0; y < dstSize.y; ++y)
        for (int32_t x = 0; x < dstSize.x; ++x) {
            const uint8_t v = bytes[size_t(y) * size_t(dstSize.x) + size_t(x)];
            // Digitized too, ink is where the byte is below 255: read as
            // coverage the byte itself would paint the whole picture
            // outside the nib, which the turned image fills with 255.
            const float k = float(255 - v) / 255.0f;
            if (k <= 0.0f) continue;
            sBGRA& p = *image.pixelAt(x, y);
            coverPixel(p, colour, r.Digitize ? 1.0f : k, r.Digitize);
            p.A = 255;
        }
    return true;
}

} // namespace

bool drawNibShape(TMTC& image, const TShapeImageParam& r, TColor32 colour, float scale, bool gradient,
                  TColor32 fillValue) {
    if (!image.isEnable() || image.m_dwWidth <= 0 || image.m_dwHeight <= 0) return false;
    if (!(scale > 0.0f)) return false;
    image.PixelFill(0);
    const sFPos centre{float(image.m_dwWidth) / 2.0f - 0.5f, float(image.m_dwHeight) / 2.0f - 0.5f};
    const float angle = r.Rotation * kDegToRad;
    if (r.UseShapeImage) return drawImageNib(image, r, colour, scale, fillValue, centre, angle);
    return drawStandardNib(image, r, colour, scale, gradient, fillValue, centre, angle);
}
