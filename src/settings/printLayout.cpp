/*
 * Turns a stored layout, an image size and a printer page into the size and offset of the copies
 * in printer dots. TPrintLayout does this for editing: prepare fills its fields, the setters and
 * dragBy change them, and readBack turns them into a TPrintValue again. computePrintTiles works
 * straight from a TPrintValue under similar fitting rules and rounds to whole dots, so a change to
 * fitting in one usually has to be made in the other. sampleTiledPreview is independent of both
 * and averages source pixels into a preview picture.
 */
#include "settings/printLayout.h"

#include <algorithm>
#include <cmath>

#include "image/Numeric.h"
#include "image/TrueCnvs.h"

float printResolution(float documentDpi) {
    return std::clamp(documentDpi, 72.0f, 600.0f);
}

bool TPrintLayout::prepare(const TPrintValue& v, sSize imageSize, float imagePPI,
                           const TPrinterInfo& printer) {
    // Cleared first, so a failed call also disables a layout prepared earlier.
    FPrepared = false;
    if (imageSize.x <= 0 || imageSize.y <= 0 || !(imagePPI > 0)) return false;
    if (printer.Physical.x <= 0 || printer.Physical.y <= 0 || printer.DPI.x <= 0 || printer.DPI.y <= 0)
        return false;
    FImageSize = imageSize;
    FImagePPI = imagePPI;
    FPrinterInfo = printer;
    RepeatX = float(std::clamp(v.RepeatX, 1, 25));
    RepeatY = float(std::clamp(v.RepeatY, 1, 25));
    Auto = v.Auto;
    // Fitting implies centring, since autoSize ends by centring the copies.
    Center = v.Center || v.Auto;
    // Must be set before autoSize or center is called, because both return at once while it is
    // false.
    FPrepared = true;
    if (Auto) {
        autoSize();
        return true;
    }
    const float scale = v.Scale > 0 && std::isfinite(v.Scale) ? v.Scale : 1.0f;
    // A 3000 pixel side at 300 ppi on a 600 dpi printer with scale 1 gives 3000 * 600 / 300 = 6000
    // dots.
    FPrintSize.x = float(imageSize.x) * float(printer.DPI.x) * scale / imagePPI;
    FPrintSize.y = float(imageSize.y) * float(printer.DPI.y) * scale / imagePPI;
    // Only a layout that was never placed is shrunk to the printable area. Auto stays false here,
    // so the user can still change the size afterwards.
    if (!v.Placed && Center) {
        const sRect& p = printer.Printable;
        if (RepeatX * FPrintSize.x > float(p.x1 - p.x0) || RepeatY * FPrintSize.y > float(p.y1 - p.y0)) {
            autoSize();
            Center = true;
            return true;
        }
    }
    if (Center) {
        center();
    } else {
        // Stored offsets are millimetres, and each axis uses its own resolution because a
        // printer's two may differ.
        FPrintOffset.x = dotsFrom(utmm, v.Left, true);
        FPrintOffset.y = dotsFrom(utmm, v.Top, false);
    }
    return true;
}

void TPrintLayout::autoSize() {
    if (!FPrepared) return;
    const sRect& p = FPrinterInfo.Printable;
    // Start from the cell each copy may fill, then shorten one side. A 4000 x 6000 cell and a 1000
    // x 1000 image give factors 4 and 6, so the height drops to 4000.
    float w = float(p.x1 - p.x0) / RepeatX, h = float(p.y1 - p.y0) / RepeatY;
    const float fx = w / float(FImageSize.x), fy = h / float(FImageSize.y);
    // The axis that would be scaled more gives way to the image's aspect.
    if (fy > fx)
        h = float(FImageSize.y) * fx;
    else if (fx > fy)
        w = float(FImageSize.x) * fy;
    FPrintSize = {w, h};
    center();
}

void TPrintLayout::center() {
    if (!FPrepared) return;
    // The offset turns negative when the copies are wider than the sheet, which keeps them centred
    // with equal overhang.
    FPrintOffset.x = (float(FPrinterInfo.Physical.x) - RepeatX * FPrintSize.x) / 2;
    FPrintOffset.y = (float(FPrinterInfo.Physical.y) - RepeatY * FPrintSize.y) / 2;
}

float TPrintLayout::getScale(bool logical) const {
    if (!FPrepared) return 1.0f;
    if (logical) return FPrintSize.x / float(FImageSize.x);
    // Undoes the formula in prepare, using the horizontal axis alone: 300 * 6000 / (3000 * 600) =
    // 1.
    return FImagePPI * FPrintSize.x / (float(FImageSize.x) * float(FPrinterInfo.DPI.x));
}

void TPrintLayout::setScalePercent(float percent, bool logical) {
    if (!FPrepared) return;
    if (logical) {
        FPrintSize.x = float(FImageSize.x) * percent / 100;
        FPrintSize.y = float(FImageSize.y) * percent / 100;
    } else {
        FPrintSize.x = float(FImageSize.x) * float(FPrinterInfo.DPI.x) * percent / (FImagePPI * 100);
        FPrintSize.y = float(FImageSize.y) * float(FPrinterInfo.DPI.y) * percent / (FImagePPI * 100);
    }
}

void TPrintLayout::setWidthDots(float w) {
    if (!FPrepared) return;
    FPrintSize.x = w;
    FPrintSize.y = float(FImageSize.y) * w / float(FImageSize.x);
}

void TPrintLayout::setHeightDots(float h) {
    if (!FPrepared) return;
    FPrintSize.y = h;
    FPrintSize.x = float(FImageSize.x) * h / float(FImageSize.y);
}

TRangeF TPrintLayout::physicalRange() const {
    if (!FPrepared) return {1, 1};
    const float s = float(std::min(FImageSize.x, FImageSize.y)),
                l = float(std::max(FImageSize.x, FImageSize.y));
    const float dpi = float(FPrinterInfo.DPI.x);
    // The 1000 is 10 mm times 100 percent, and 100000 is 1000 mm times 100. With a short side of
    // 1000 pixels at 254 dpi, 1 mm becomes 10 dots, so the minimum is 10 percent: 100 dots, or 10
    // mm.
    return {convertUnit(utmm, utpixel, 1000 / s, dpi), convertUnit(utmm, utpixel, 100000 / l, dpi)};
}

TRangeF TPrintLayout::scaleRange() const {
    const TRangeF p = physicalRange();
    if (!FPrepared) return p;
    // The same factor that separates the two results of getScale, so both ranges describe the same
    // printed sizes.
    const float k = FImagePPI / float(FPrinterInfo.DPI.x);
    return {k * p.min, k * p.max};
}

float TPrintLayout::dotsTo(TUnitType unit, float dots, bool horizontal) const {
    if (unit == utpixel) return dots;
    return convertUnit(utpixel, unit, dots, float(horizontal ? FPrinterInfo.DPI.x : FPrinterInfo.DPI.y));
}

float TPrintLayout::dotsFrom(TUnitType unit, float value, bool horizontal) const {
    if (unit == utpixel) return value;
    return convertUnit(unit, utpixel, value, float(horizontal ? FPrinterInfo.DPI.x : FPrinterInfo.DPI.y));
}

TRangeF TPrintLayout::sizeRange(bool width, TUnitType unit) const {
    if (!FPrepared) return {0, 0};
    const float a =
        width ? float(FImageSize.x) / float(FImageSize.y) : float(FImageSize.y) / float(FImageSize.x);
    // a is this side over the other. At a = 2 the range is 20 to 1000 mm, so the other side stays
    // at 10 or more; at a = 0.5 it is 10 to 500 mm, so the other stays within 1000.
    const float lo = a >= 1 ? 10 * a : 10, hi = a >= 1 ? 1000 : 1000 * a;
    return {dotsTo(unit, dotsFrom(utmm, lo, width), width), dotsTo(unit, dotsFrom(utmm, hi, width), width)};
}

bool TPrintLayout::readBack(TPrintValue& v) const {
    if (!FPrepared || FImageSize.x <= 0 || FImageSize.y <= 0 || !(FImagePPI > 0)) return false;
    v.RepeatX = int32_t(Trunc(RepeatX));
    v.RepeatY = int32_t(Trunc(RepeatY));
    v.Auto = Auto;
    // Stored as centred whenever fitting is on, because computePrintTiles reads Center on its own
    // when it chooses the offset.
    v.Center = Auto || Center;
    v.Left = dotsTo(utmm, FPrintOffset.x, true);
    v.Top = dotsTo(utmm, FPrintOffset.y, false);
    v.Scale = getScale(false);
    v.Placed = true;
    return true;
}

sRect TPrintLayout::workRect(const sRect& inner) const {
    // Before preparation the sheet size may be zero and cannot be a divisor, so a one-pixel
    // rectangle is returned.
    if (!FPrepared) return {inner.x0, inner.y0, inner.x0 + 1, inner.y0 + 1};
    const float sx = float(inner.x1 - inner.x0) / float(FPrinterInfo.Physical.x);
    const float sy = float(inner.y1 - inner.y0) / float(FPrinterInfo.Physical.y);
    const float rx = float(Trunc(RepeatX + 0.5f)), ry = float(Trunc(RepeatY + 0.5f));
    const int32_t x = inner.x0 + int32_t(Trunc(FPrintOffset.x * sx + 0.5f));
    const int32_t y = inner.y0 + int32_t(Trunc(FPrintOffset.y * sy + 0.5f));
    // Covers all the repeats together, and is kept at one pixel or more so that a tiny print still
    // has a rectangle.
    const int32_t w = std::max<int32_t>(1, int32_t(Trunc(FPrintSize.x * sx * rx + 0.5f)));
    const int32_t h = std::max<int32_t>(1, int32_t(Trunc(FPrintSize.y * sy * ry + 0.5f)));
    return {x, y, x + w, y + h};
}

TPrintPreviewPart TPrintLayout::hitPart(sPos p, const sRect& r) const {
    // A handle is an 11 x 11 square centred on the pixel just outside the corner. On a small
    // rectangle the squares overlap and the first one tested wins.
    auto in = [&](int32_t x, int32_t y) { return p.x >= x && p.x < x + 11 && p.y >= y && p.y < y + 11; };
    if (in(r.x0 - 6, r.y0 - 6)) return pppLeftTop;
    if (in(r.x1 - 5, r.y0 - 6)) return pppRightTop;
    if (in(r.x0 - 6, r.y1 - 5)) return pppLeftBottom;
    if (in(r.x1 - 5, r.y1 - 5)) return pppRightBottom;
    if (!Center && p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1) return pppInner;
    return pppNone;
}

bool TPrintLayout::dragBy(int32_t dx, int32_t dy, int32_t innerWidth) {
    if (!FPrepared || Auto || Center || innerWidth <= 0) return false;
    // One ratio serves both axes, so the sheet must be shown at its own proportions. A 5000 dot
    // sheet shown 500 wide moves 10 dots for each pixel.
    const float k = float(FPrinterInfo.Physical.x) / float(innerWidth);
    FPrintOffset.x += float(dx) * k;
    FPrintOffset.y += float(dy) * k;
    return true;
}

bool computePrintTiles(const TPrintValue& v, sSize doc, float dpi, const TPrinterInfo& p, SPrintTiles& out) {
    if (doc.x <= 0 || doc.y <= 0 || !(dpi > 0) || p.DPI.x <= 0 || p.DPI.y <= 0) return false;
    const int32_t rx = std::max(v.RepeatX, 1), ry = std::max(v.RepeatY, 1);
    const float W = float(doc.x), H = float(doc.y);
    float w = W * float(p.DPI.x) * v.Scale / dpi, h = H * float(p.DPI.y) * v.Scale / dpi;
    bool centre = v.Center;
    // A layout never made in the dialog: the picture's own size when it fits
    // the printable area, else fitted to it and centred.
    const bool fit = !v.Placed && v.Center &&
                     (float(rx) * w > float(p.Printable.x1 - p.Printable.x0) ||
                      float(ry) * h > float(p.Printable.y1 - p.Printable.y0));
    if (fit) centre = true;
    if (v.Auto || fit) {
        w = float(p.Printable.x1 - p.Printable.x0) / float(rx);
        h = float(p.Printable.y1 - p.Printable.y0) / float(ry);
        const float fx = w / W, fy = h / H;
        if (fy > fx)
            h = H * fx;
        else if (fy < fx)
            w = W * fy;
    }
    float left, top;
    if (centre) {
        left = (float(p.Physical.x) - float(rx) * w) / 2;
        top = (float(p.Physical.y) - float(ry) * h) / 2;
    } else {
        left = convertUnit(utmm, utpixel, v.Left, float(p.DPI.x));
        top = convertUnit(utmm, utpixel, v.Top, float(p.DPI.y));
    }
    // floor rounds negative offsets properly: -2.6 becomes -3, where adding 0.5 and truncating
    // would give -2.
    out.x = int32_t(std::floor(left + 0.5f));
    out.y = int32_t(std::floor(top + 0.5f));
    out.w = int32_t(Trunc(w + 0.5f));
    out.h = int32_t(Trunc(h + 0.5f));
    // A copy that rounds to zero dots on either side is reported as nothing to print.
    return out.w > 0 && out.h > 0;
}

void sampleTiledPreview(const TMTC& src, sBGRA* dst, int32_t dstW, int32_t dstH, const sRect& rect,
                        sSize repeat, int32_t n) {
    const sSize m = src.FPSZ();
    if (!src.isEnable() || m.x <= 0 || m.y <= 0 || !dst || n < 1) return;
    const int32_t rw = rect.x1 - rect.x0, rh = rect.y1 - rect.y0;
    if (rw <= 0 || rh <= 0) return;
    // Clipping limits only the loops. Samples are still measured from the corner of rect, so a
    // partly hidden preview does not shift.
    const int32_t x0 = std::max(rect.x0, 0), y0 = std::max(rect.y0, 0);
    const int32_t x1 = std::min(rect.x1, dstW), y1 = std::min(rect.y1, dstH);
    // Source pixels per preview pixel over all copies. With a 100 pixel source, 2 repeats and a
    // rectangle 50 wide this is 4, so column 30 starts at 120, which the remainder wraps to 20 in
    // the second copy.
    const double kx = double(m.x) * std::max(repeat.x, 1) / rw, ky = double(m.y) * std::max(repeat.y, 1) / rh;
    const int32_t n2 = n * n;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            int32_t acc[3] = {0, 0, 0};
            for (int32_t j = 0; j < n; ++j) {
                const int32_t sy = int32_t(Trunc((double(j) / n + (y - rect.y0)) * ky + 0.5) % m.y);
                for (int32_t i = 0; i < n; ++i) {
                    const int32_t sx = int32_t(Trunc((double(i) / n + (x - rect.x0)) * kx + 0.5) % m.x);
                    src.sumPixel(sx, sy, acc);
                }
            }
            sBGRA& d = dst[size_t(y) * size_t(dstW) + size_t(x)];
            // The sums are divided by the number of samples, dropping the fraction.
            d.R = uint8_t(acc[0] / n2);
            d.G = uint8_t(acc[1] / n2);
            d.B = uint8_t(acc[2] / n2);
            d.A = 255;
        }
}
