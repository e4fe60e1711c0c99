// Where a document lands on the sheet: the dialog's layout model, the tiles
// the window prints and the tiled preview sampler.
#include <gtest/gtest.h>

#include <vector>

#include "image/TrueCnvs.h"
#include "settings/printLayout.h"

namespace {

// A4 at 600 dpi with unequal margins, so that centring on the sheet and on
// the printable area differ.
TPrinterInfo a4() {
    TPrinterInfo p;
    p.DeviceName = "fake";
    p.FormName = "A4";
    p.Physical = {4961, 7016};
    p.Printable = {100, 120, 4761, 6900};
    p.DPI = {600, 600};
    p.Color = 2;
    return p;
}

TEST(PrintLayout, RealSizeScaleAndLogicalPercent) {
    TPrintLayout L;
    TPrintValue v;
    v.Center = false;
    ASSERT_TRUE(L.prepare(v, {1000, 800}, 100, a4()));
    // At its own 100 dpi on a 600 dpi printer, 100 % is six dots a pixel.
    EXPECT_FLOAT_EQ(L.FPrintSize.x, 6000);
    EXPECT_FLOAT_EQ(L.FPrintSize.y, 4800);
    EXPECT_FLOAT_EQ(L.getScale(false), 1.0f);
    EXPECT_FLOAT_EQ(L.getScale(true), 6.0f);
    // Logical 100 %: one image pixel on one printer dot.
    L.setScalePercent(100, true);
    EXPECT_FLOAT_EQ(L.FPrintSize.x, 1000);
    EXPECT_FLOAT_EQ(L.FPrintSize.y, 800);
    L.setScalePercent(50, false);
    EXPECT_FLOAT_EQ(L.FPrintSize.x, 3000);
    // One side given, the other follows the image's aspect.
    L.setWidthDots(500);
    EXPECT_FLOAT_EQ(L.FPrintSize.y, 400);
    L.setHeightDots(1600);
    EXPECT_FLOAT_EQ(L.FPrintSize.x, 2000);

    // Nothing to lay out without a size or resolution.
    TPrintLayout bad;
    EXPECT_FALSE(bad.prepare(v, {0, 800}, 100, a4()));
    EXPECT_FALSE(bad.prepare(v, {1000, 800}, 0, a4()));
    EXPECT_FALSE(bad.prepare(v, {1000, 800}, 100, TPrinterInfo{}));
    TPrintValue out;
    EXPECT_FALSE(bad.readBack(out));
    EXPECT_FLOAT_EQ(bad.getScale(false), 1.0f);
}

TEST(PrintLayout, AutoSizeFitsThePrintableAreaAndCentresOnTheSheet) {
    const TPrinterInfo p = a4();
    const float pw = float(p.Printable.x1 - p.Printable.x0);
    TPrintLayout L;
    TPrintValue v;
    v.Auto = true;
    v.Center = false;
    ASSERT_TRUE(L.prepare(v, {1000, 800}, 100, p));
    EXPECT_FLOAT_EQ(L.FPrintSize.x, pw) << "a landscape image fits the printable width";
    EXPECT_FLOAT_EQ(L.FPrintSize.y, 800 * pw / 1000);
    // Centred on the whole sheet, not on the printable area.
    EXPECT_FLOAT_EQ(L.FPrintOffset.x, (4961 - pw) / 2);
    EXPECT_NE(L.FPrintOffset.x, float(p.Printable.x0) + (pw - L.FPrintSize.x) / 2);
    EXPECT_FLOAT_EQ(L.FPrintOffset.y, (7016 - L.FPrintSize.y) / 2);

    // Two across halve the copy.
    L.RepeatX = 2;
    L.autoSize();
    EXPECT_FLOAT_EQ(L.FPrintSize.x, pw / 2);
    EXPECT_FLOAT_EQ(L.FPrintOffset.x, (4961 - 2 * (pw / 2)) / 2);

    TPrintValue out;
    ASSERT_TRUE(L.readBack(out));
    EXPECT_TRUE(out.Auto);
    EXPECT_TRUE(out.Center) << "fitting always centres";
    EXPECT_EQ(out.RepeatX, 2);
}

TEST(PrintLayout, OffsetsRoundTripInMillimetres) {
    TPrintLayout L;
    TPrintValue v;
    v.Center = false;
    v.Left = 12.5f;
    v.Top = 30.25f;
    v.Scale = 0.5f;
    v.RepeatX = 3;
    ASSERT_TRUE(L.prepare(v, {640, 480}, 300, a4()));
    EXPECT_NEAR(L.FPrintOffset.x, 12.5 / 25.4 * 600, 0.01);
    TPrintValue out;
    ASSERT_TRUE(L.readBack(out));
    EXPECT_NEAR(out.Left, 12.5f, 1e-4);
    EXPECT_NEAR(out.Top, 30.25f, 1e-4);
    EXPECT_NEAR(out.Scale, 0.5f, 1e-6);
    EXPECT_EQ(out.RepeatX, 3);
    EXPECT_FALSE(out.Center);
}

TEST(PrintLayout, RangesOfScaleAndSize) {
    TPrintLayout L;
    ASSERT_TRUE(L.prepare(TPrintValue{}, {1000, 500}, 100, a4()));
    // A printed short side of 10 mm to a long side of 1000 mm.
    const TRangeF phys = L.physicalRange();
    EXPECT_NEAR(phys.min, 1000.0 / 500 / 25.4 * 600, 0.01);
    EXPECT_NEAR(phys.max, 100000.0 / 1000 / 25.4 * 600, 0.01);
    const TRangeF sc = L.scaleRange();
    EXPECT_NEAR(sc.min, phys.min * 100 / 600, 1e-3);
    // Width of a 2:1 image: 20 mm to 1000 mm; its height 10 mm to 500 mm.
    const TRangeF w = L.sizeRange(true, utmm), h = L.sizeRange(false, utmm);
    EXPECT_NEAR(w.min, 20, 1e-3);
    EXPECT_NEAR(w.max, 1000, 1e-3);
    EXPECT_NEAR(h.min, 10, 1e-3);
    EXPECT_NEAR(h.max, 500, 1e-3);
    EXPECT_NEAR(L.sizeRange(true, utpixel).max, 1000 / 25.4 * 600, 0.01);
}

TEST(PrintLayout, PreviewRectangleHandlesAndDrag) {
    TPrintLayout L;
    TPrintValue v;
    v.Center = false;
    v.Left = 0;
    v.Top = 0;
    v.RepeatX = 2;
    ASSERT_TRUE(L.prepare(v, {1000, 800}, 600, a4())); // 1000 x 800 dots a copy
    const sRect inner{10, 4, 10 + 160, 4 + 226};
    const sRect work = L.workRect(inner);
    const float sx = 160.0f / 4961;
    EXPECT_EQ(work.x0, 10);
    EXPECT_EQ(work.y0, 4);
    EXPECT_EQ(work.x1 - work.x0, int32_t(1000 * sx * 2 + 0.5f));

    EXPECT_EQ(L.hitPart({work.x0 - 6, work.y0 - 6}, work), pppLeftTop);
    EXPECT_EQ(L.hitPart({work.x1 + 5, work.y0 - 6}, work), pppRightTop);
    EXPECT_EQ(L.hitPart({work.x0 + 4, work.y1 + 5}, work), pppLeftBottom);
    EXPECT_EQ(L.hitPart({work.x1 - 5, work.y1 - 5}, work), pppRightBottom);
    EXPECT_EQ(L.hitPart({work.x0 + 20, work.y0 + 12}, work), pppInner);
    EXPECT_EQ(L.hitPart({work.x1 + 20, work.y1 + 20}, work), pppNone);

    // The travel in preview pixels times sheet width / shown width, on both axes.
    ASSERT_TRUE(L.dragBy(10, -4, 160));
    EXPECT_FLOAT_EQ(L.FPrintOffset.x, 10 * 4961.0f / 160);
    EXPECT_FLOAT_EQ(L.FPrintOffset.y, -4 * 4961.0f / 160);
    const TPointF at = L.FPrintOffset;
    L.Center = true;
    EXPECT_FALSE(L.dragBy(5, 5, 160));
    EXPECT_EQ(L.hitPart({work.x0 + 20, work.y0 + 12}, work), pppNone) << "no inner drag while centred";
    L.Center = false;
    L.Auto = true;
    EXPECT_FALSE(L.dragBy(5, 5, 160));
    EXPECT_FLOAT_EQ(L.FPrintOffset.x, at.x);
}

TEST(PrintTiles, ResolutionFitMarginsAndCentre) {
    EXPECT_FLOAT_EQ(printResolution(300), 300);
    EXPECT_FLOAT_EQ(printResolution(50), 72);
    EXPECT_FLOAT_EQ(printResolution(1200), 600);

    const TPrinterInfo p = a4();
    const int32_t pw = p.Printable.x1 - p.Printable.x0;
    SPrintTiles t;
    TPrintValue fit;
    fit.Auto = true;
    fit.RepeatX = 2;
    ASSERT_TRUE(computePrintTiles(fit, {500, 500}, 300, p, t));
    EXPECT_EQ(t.w, int32_t(pw / 2.0f + 0.5f));
    EXPECT_EQ(t.h, t.w) << "a square document stays square";
    EXPECT_EQ(t.x, int32_t(std::floor((4961 - 2 * (pw / 2.0f)) / 2 + 0.5f)));

    TPrintValue margins;
    margins.Center = false;
    margins.Left = 10;
    margins.Top = 10;
    ASSERT_TRUE(computePrintTiles(margins, {300, 200}, 300, p, t));
    EXPECT_EQ(t.x, 236);
    EXPECT_EQ(t.y, 236);
    EXPECT_EQ(t.w, 600) << "300 pixels at 300 dpi on a 600 dpi printer";
    EXPECT_EQ(t.h, 400);

    EXPECT_FALSE(computePrintTiles(margins, {0, 200}, 300, p, t));
    EXPECT_FALSE(computePrintTiles(margins, {300, 200}, 300, TPrinterInfo{}, t));
}

void fillPattern(TMTC& m, int32_t w, int32_t h) {
    ASSERT_TRUE(m.Resize(w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            sBGRA* p = m.pixelAt(x, y);
            p->B = uint8_t(x * 37 + y);
            p->G = uint8_t(y * 53);
            p->R = uint8_t(x * y * 7 + 3);
            p->A = 0; // the preview is opaque whatever the picture holds
        }
}

TEST(PrintPreviewSampler, TilesThreeAcrossAndTwoDown) {
    TMTC src;
    fillPattern(src, 7, 5);
    // One sample a pixel at the copies' own size: each preview pixel is its
    // source pixel, repeating 3 across and 2 down.
    const int32_t W = 40, H = 20;
    std::vector<sBGRA> dst(size_t(W * H), sBGRA{{1, 2, 3, 4}});
    const sRect r{2, 3, 2 + 21, 3 + 10};
    sampleTiledPreview(src, dst.data(), W, H, r, {3, 2}, 1);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const sBGRA d = dst[size_t(y * W + x)];
            if (x < r.x0 || x >= r.x1 || y < r.y0 || y >= r.y1) {
                ASSERT_EQ(d.all, (sBGRA{{1, 2, 3, 4}}).all) << x << "," << y;
                continue;
            }
            const sBGRA s = *src.pixelAt((x - r.x0) % 7, (y - r.y0) % 5);
            ASSERT_EQ(d.R, s.R) << x << "," << y;
            ASSERT_EQ(d.G, s.G);
            ASSERT_EQ(d.B, s.B);
            ASSERT_EQ(d.A, 255);
        }

    // Shrunk with 4 x 4 samples and clipped at the picture's edge: each pixel
    // the integer mean of its 16 samples, the rows and columns found the
    // plain way.
    const sRect big{-5, -3, 30, 17};
    std::vector<sBGRA> out(size_t(W * H));
    sampleTiledPreview(src, out.data(), W, H, big, {3, 2}, 4);
    const double kx = 7.0 * 3 / 35, ky = 5.0 * 2 / 20;
    for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            int sum[3] = {0, 0, 0};
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    const int sx = int((i / 4.0 + (x + 5)) * kx + 0.5) % 7;
                    const int sy = int((j / 4.0 + (y + 3)) * ky + 0.5) % 5;
                    const sBGRA s = *src.pixelAt(sx, sy);
                    sum[0] += s.R, sum[1] += s.G, sum[2] += s.B;
                }
            const sBGRA d = out[size_t(y * W + x)];
            ASSERT_EQ(d.R, sum[0] / 16) << x << "," << y;
            ASSERT_EQ(d.G, sum[1] / 16);
            ASSERT_EQ(d.B, sum[2] / 16);
        }
}

} // namespace
