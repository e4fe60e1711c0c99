/*
 * Draws the square thumbnails for a layer or a mask in three steps. The image is fitted to the
 * square by its longer side, reduced into a temporary bitmap and copied into a QImage, and then
 * the frame and the document's rectangle go on top. Fit and scale travel together in TPreviewFit,
 * so the rectangle lands on the same pixels as the reduced image. If the fit or the reduction
 * fails, the plain face-coloured square is returned.
 */
#include "dialogs/lyrPreview.h"

#include <algorithm>

#include "image/Numeric.h"
#include "image/TrueCnvs.h"
#include "image/halving.h"
#include "image/vch.h"
#include "image/vtc.h"

namespace {

constexpr uint32_t kCheckLight = 0xFFFFFFFFu, kCheckDark = 0xFFCCCCCCu;

// Positions outside the picture are dropped, so callers may draw outlines that run past its
// border, as a document larger than its layer does.
void put(QImage& img, int32_t x, int32_t y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < img.width() && y < img.height())
        reinterpret_cast<uint32_t*>(img.scanLine(y))[x] = c;
}

// A one-pixel outline of (l, t) .. (r, b), both inclusive.
void frame(QImage& img, int32_t l, int32_t t, int32_t r, int32_t b, uint32_t topLeft, uint32_t bottomRight) {
    for (int32_t x = l; x <= r; ++x) {
        put(img, x, t, topLeft);
        put(img, x, b, bottomRight);
    }
    // The columns come after the rows and decide the shared corners: top right takes bottomRight,
    // bottom left takes topLeft.
    for (int32_t y = t; y <= b; ++y) {
        put(img, l, y, topLeft);
        put(img, r, y, bottomRight);
    }
    put(img, r, t, bottomRight);
    put(img, l, b, topLeft);
}

QImage blank(int32_t size, const TPreviewColors& colors) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(colors.face);
    return img;
}

// The line and bevel round a thumbnail at fit (in picture pixels).
void frameThumbnail(QImage& img, const TPreviewFit& f, const TPreviewColors& colors) {
    frame(img, f.x - 1, f.y - 1, f.x + f.w, f.y + f.h, colors.line, colors.line);
    frame(img, f.x - 2, f.y - 2, f.x + f.w + 1, f.y + f.h + 1, colors.shadow, colors.light);
}

void drawDocRect(QImage& img, const TPreviewFit& f, const TPoint& pos, const sSize& doc, bool clampInside,
                 uint32_t color) {
    // Both edges are rounded from their own positions instead of adding a rounded width. At scale
    // 0.25, position 10 and width 50 give edges 3 and 15.
    int32_t l = previewEdge(pos.x, f.scale), t = previewEdge(pos.y, f.scale);
    int32_t r = previewEdge(pos.x + doc.x, f.scale), b = previewEdge(pos.y + doc.y, f.scale);
    if (clampInside) {
        l = std::clamp(l, 0, f.w);
        r = std::clamp(r, 0, f.w);
        t = std::clamp(t, 0, f.h);
        b = std::clamp(b, 0, f.h);
    }
    // A rectangle that rounding or clamping has left without width or height draws nothing. This
    // also covers a mask lying wholly beside the document.
    if (r <= l || b <= t) return;
    // r and b are one past the last pixel, while frame takes inclusive corners.
    frame(img, f.x + l, f.y + t, f.x + r - 1, f.y + b - 1, color, color);
}

} // namespace

TPreviewFit fitPreview(int32_t w, int32_t h, int32_t side) {
    TPreviewFit f;
    // The zero width left in f is how callers recognise that there is nothing to fit.
    if (w <= 0 || h <= 0 || side <= 0) return f;
    const int32_t longSide = std::max(w, h), shortSide = std::min(w, h);
    // 300 x 200 in a side of 100 gives 67 for the short side, then y = 16 and a scale of 1/3. For
    // 10000 x 10 the result would be 0 and is raised to 1.
    const int32_t fitted =
        std::max<int32_t>(1, int32_t(Trunc(static_cast<long double>(shortSide) * side / longSide + 0.5L)));
    f.w = w >= h ? side : fitted;
    f.h = w >= h ? fitted : side;
    f.x = (side - f.w) / 2;
    f.y = (side - f.h) / 2;
    f.scale = double(side) / double(longSide);
    return f;
}

int32_t previewEdge(int32_t v, double scale) {
    return int32_t(Trunc(v * scale + 0.5));
}

QImage layerPreview(const CBlockVMTC& image, const TPoint& pos, const sSize& doc, int32_t size,
                    const TPreviewColors& colors) {
    QImage img = blank(size, colors);
    const int32_t w = image.imageSize.x, h = image.imageSize.y;
    // The 4 pixels taken off leave 2 on each side, which frameThumbnail fills with the line and
    // the bevel.
    TPreviewFit f = fitPreview(w, h, size - 4);
    if (f.w <= 0) return img;
    f.x += 2;
    f.y += 2;
    TMTC thumb(f.w, f.h);
    if (!thumb.isEnable() || !FilterSmallenPart(image, thumb, 0, 0, f.w, f.h, 0, 0, w, h)) return img;
    for (int32_t y = 0; y < f.h; ++y) {
        for (int32_t x = 0; x < f.w; ++x) {
            const sBGRA s = *thumb.pixelAt(x, y);
            // Cells are counted from the thumbnail's corner, so the top left cell is light
            // whatever the margin.
            const sBGRA bg{.all = ((x >> 2) + (y >> 2)) & 1 ? kCheckDark : kCheckLight};
            const uint32_t a = s.A, na = 255 - a;
            // The weights a and na add up to 255: alpha 0 shows only the checkerboard, alpha 255
            // only the layer.
            const uint32_t r = div255(s.R * a + bg.R * na), g = div255(s.G * a + bg.G * na),
                           b = div255(s.B * a + bg.B * na);
            put(img, f.x + x, f.y + y, 0xFF000000u | r << 16 | g << 8 | b);
        }
    }
    frameThumbnail(img, f, colors);
    drawDocRect(img, f, pos, doc, false, colors.docRect);
    return img;
}

QImage maskPreview(const CBlockVCH* mask, const TPoint& pos, const sSize& doc, int32_t size,
                   const TPreviewColors& colors) {
    QImage img = blank(size, colors);
    if (!mask || !mask->isEnable() || mask->imageSize.x <= 0 || mask->imageSize.y <= 0) {
        // No held image: the document's own outline.
        TPreviewFit f = fitPreview(doc.x, doc.y, size - 4);
        if (f.w <= 0) return img;
        frame(img, f.x + 2, f.y + 2, f.x + 2 + f.w - 1, f.y + 2 + f.h - 1, colors.docRect, colors.docRect);
        return img;
    }
    const int32_t w = mask->imageSize.x, h = mask->imageSize.y;
    TPreviewFit f = fitPreview(w, h, size - 4);
    f.x += 2;
    f.y += 2;
    TMTC thumb(f.w, f.h);
    if (!thumb.isEnable() || !FilterSmallenPart(*mask, thumb, 0, 0, f.w, f.h, 0, 0, w, h)) return img;
    for (int32_t y = 0; y < f.h; ++y)
        for (int32_t x = 0; x < f.w; ++x)
            put(img, f.x + x, f.y + y, 0xFF000000u | (thumb.getColor(x, y) & 0xFFFFFFu));
    frameThumbnail(img, f, colors);
    // Unlike the layer picture, edges beyond the mask image are pulled onto the thumbnail's
    // border.
    drawDocRect(img, f, pos, doc, true, colors.docRect);
    return img;
}
