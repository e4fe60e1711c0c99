// The nib preview drawn into a 32-bit image.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/Color32.h"
#include "paint/nibDraw.h"
#include "paint/paintParam.h"
#include "paint/toolIcons.h"

namespace {

// Both inks have 0xFF in the top byte, which the gradient test shifts down as alpha, so neither
// can be confused with the 0 of an unpainted pixel.
constexpr uint32_t kInk = 0xFF2040A0u;
constexpr uint32_t kLight = 0xFFC0C0C0u;

TColor32 col(uint32_t v) {
    TColor32 c;
    c.all = v;
    return c;
}

// The record is initialised before the radius is set, so a test changes just the fields it is
// about and leaves the rest at their defaults.
TShapeImageParam roundNib(float radius) {
    TShapeImageParam r;
    initShapeImageParam(r);
    r.Radius = radius;
    return r;
}

// The box of the pixels that are not transparent black.
sBox paintedBox(const TMTC& im) {
    // The minimum starts past the far edge and the maximum at -1, so the first painted pixel
    // replaces all four.
    int32_t x0 = im.m_dwWidth, y0 = im.m_dwHeight, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < im.m_dwHeight; ++y)
        for (int32_t x = 0; x < im.m_dwWidth; ++x)
            if (im.getColor(x, y) != 0) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    // A maximum still at -1 means nothing was painted. Both ends are inclusive, hence the +1:
    // columns 12 to 27 give 27 - 12 + 1 = 16.
    return x1 < 0 ? sBox{0, 0, 0, 0} : sBox{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

} // namespace

TEST(NibDraw, DigitizedRoundNibCoversThePixelsWhoseCentreIsInside) {
    TShapeImageParam r = roundNib(5.0f);
    r.Digitize = true;
    // A minimum radius of 1.0 lets the heavy colour fill the whole nib, so no ring in the light
    // colour appears and one ink is enough to compare with.
    r.MinRadius = 1.0f;
    TMTC im(32, 32);
    ASSERT_TRUE(drawNibShape(im, r, col(kInk), 1.0f, false, col(kLight)));
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            // Pixel indices run from 0 to 31, so the middle of the image lies between 15 and 16.
            // Pixel (20, 17) gives 20.25 + 2.25 = 22.5 and is inside, while (20, 18) gives 26.5
            // and is outside.
            const double dx = x - 15.5, dy = y - 15.5;
            const bool inside = dx * dx + dy * dy <= 25.0;
            EXPECT_EQ(im.getColor(x, y), inside ? kInk : 0u) << x << "," << y;
        }
}

TEST(NibDraw, FlatFillShowsTheMinimumRadiusInTheHeavyColour) {
    TShapeImageParam r = roundNib(10.0f);
    r.Digitize = true;
    // The minimum radius is a fraction of the radius: 0.5 of 10 puts the edge between the two
    // colours 5 pixels out.
    r.MinRadius = 0.5f;
    TMTC im(32, 32);
    ASSERT_TRUE(drawNibShape(im, r, col(kInk), 1.0f, false, col(kLight)));
    EXPECT_EQ(im.getColor(15, 15), kInk);
    EXPECT_EQ(im.getColor(15 + 7, 15), kLight); // between 5 and 10 pixels out
    // Column 26 is 10.5 pixels from the centre at 15.5, just past the radius of 10.
    EXPECT_EQ(im.getColor(15 + 11, 15), 0u);
}

TEST(NibDraw, AspectAndRotationShapeTheEllipse) {
    TShapeImageParam r = roundNib(8.0f);
    r.Digitize = true;
    r.Aspect = 0.5f;
    r.MinRadius = 1.0f;
    TMTC flat(40, 40), turned(40, 40);
    ASSERT_TRUE(drawNibShape(flat, r, col(kInk), 1.0f, false, col(kLight)));
    r.Rotation = 90.0f;
    ASSERT_TRUE(drawNibShape(turned, r, col(kInk), 1.0f, false, col(kLight)));
    const sBox a = paintedBox(flat), b = paintedBox(turned);
    // Radius 8 spans 16 columns, and the aspect of 0.5 shrinks only the height, to 8 rows. The
    // quarter turn then has to swap the two.
    EXPECT_EQ(a.w, 16);
    EXPECT_EQ(a.h, 8);
    EXPECT_EQ(b.w, a.h);
    EXPECT_EQ(b.h, a.w);
    // Scale 2 doubles the nib.
    r.Rotation = 0.0f;
    ASSERT_TRUE(drawNibShape(flat, r, col(kInk), 2.0f, false, col(kLight)));
    EXPECT_EQ(paintedBox(flat).w, 32);
}

TEST(NibDraw, GradientFallsOffFromTheCentre) {
    TShapeImageParam r = roundNib(12.0f);
    r.AirMap = pamLinear;
    TMTC im(32, 32);
    ASSERT_TRUE(drawNibShape(im, r, col(kInk), 1.0f, true, col(kLight)));
    // Starting above the largest 8-bit alpha lets the first comparison pass whatever the centre
    // holds.
    uint32_t last = 256;
    for (int32_t x = 16; x < 32; ++x) {
        const uint32_t a = im.getColor(x, 15) >> 24;
        EXPECT_LE(a, last) << x;
        last = a;
    }
    // This pixel is about 0.7 pixels from the centre, so a linear fall-off over 12 pixels still
    // leaves about 94 percent, near 240.
    EXPECT_GT(im.getColor(15, 15) >> 24, 230u);
    EXPECT_EQ(im.getColor(15 + 13, 15), 0u);
    // Halfway out the linear map gives about half.
    EXPECT_NEAR(double(im.getColor(15 + 6, 15) >> 24), 127.0, 12.0);
}

TEST(NibDraw, DigitizedImageNibPaintsItsInkedPixels) {
    std::vector<uint8_t> bytes(8 * 6);
    // In a nib image 255 means no ink. Every third byte is blank, and the others reach at most 47
    // * 5 = 235, so none wraps or becomes 255 by accident.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (i % 3 == 0) ? 255 : uint8_t(i * 5);
    TShapeImageParam r;
    initShapeImageParam(r);
    r.UseShapeImage = true;
    // The record points into the vector's storage, so the vector must stay alive and unresized
    // while the nib is drawn.
    r.ShapeImage = bytes.data();
    r.ShapeImageSize = {8, 6};
    r.Digitize = true;
    // The image has the nib's own size, so at scale 1 each nib byte lands on the pixel with the
    // same coordinates.
    TMTC im(8, 6);
    ASSERT_TRUE(drawNibShape(im, r, col(kInk), 1.0f, false, col(kLight)));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(im.getColor(x, y), bytes[size_t(y * 8 + x)] < 255 ? kInk : 0u) << x << "," << y;

    // Blended, each pixel takes the ink by its coverage over the halo
    // (drawn alone from a nib without ink), and is opaque.
    std::vector<uint8_t> blank(bytes.size(), 255);
    TShapeImageParam haloOnly = r;
    haloOnly.ShapeImage = blank.data();
    haloOnly.Digitize = false;
    TMTC halo(8, 6);
    ASSERT_TRUE(drawNibShape(halo, haloOnly, col(kInk), 1.0f, false, col(kLight)));
    r.Digitize = false;
    // The image still holds the digitized ink, while the expected colours start from a halo drawn
    // on a fresh image, so the earlier picture must not show through.
    ASSERT_TRUE(drawNibShape(im, r, col(kInk), 1.0f, false, col(kLight)));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint8_t v = bytes[size_t(y * 8 + x)];
            TColor32 expect = *halo.pixelAt(x, y);
            if (v < 255) {
                // Where the halo left nothing there is no colour to mix with, so the ink is taken
                // whole. Otherwise a byte of 35 weighs the ink by 220 / 255, about 0.86.
                expect = expect.A == 0 ? col(kInk) : lerpColor32(expect, col(kInk), float(255 - v) / 255.0f);
                expect.A = 255;
            }
            EXPECT_EQ(im.getColor(x, y), expect.all) << x << "," << y;
        }
}

TEST(NibDraw, RefusesWhatCannotBeDrawn) {
    TMTC im(16, 16);
    TShapeImageParam r = roundNib(4.0f);
    EXPECT_FALSE(drawNibShape(im, r, col(kInk), 0.0f, true, col(kLight)));
    r.Radius = 0.0f;
    EXPECT_FALSE(drawNibShape(im, r, col(kInk), 1.0f, true, col(kLight)));
    // The radius is still 0 here, but the nib now claims an image whose bytes were never set,
    // which must be refused as well.
    r.UseShapeImage = true; // no bytes
    EXPECT_FALSE(drawNibShape(im, r, col(kInk), 1.0f, true, col(kLight)));
    TMTC empty;
    // The nib is a valid one, so the image without pixels is the only reason left to refuse.
    EXPECT_FALSE(drawNibShape(empty, roundNib(4.0f), col(kInk), 1.0f, true, col(kLight)));
}

TEST(NibDraw, ParameterSetDrawsItsNibAndIcon) {
    TPaintParam p(pmAirBrush5);
    p.FDigitize = true;
    TMTC im(48, 48);
    ASSERT_TRUE(p.DrawShape(im, col(kInk), 1.0f, false, col(kLight)));
    // The box counts pixels of either colour, so it measures the full diameter of 2 * 15 even
    // though the heavy colour covers just the default minimum radius.
    EXPECT_EQ(paintedBox(im).w, 30); // radius 15

    TMTC canvas(40, 40);
    // A recognisable background shows afterwards that the icon did not spill outside its
    // rectangle.
    canvas.PixelFill(0x11111111u);
    ASSERT_TRUE(p.DrawIcon(canvas, sBox{4, 4, 32, 32}));
    const TMTC* icon = defaultToolIcon(pmAirBrush5);
    ASSERT_NE(icon, nullptr);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) EXPECT_EQ(canvas.getColor(x + 4, y + 4), icon->getColor(x, y));
    EXPECT_EQ(canvas.getColor(0, 0), 0x11111111u);
    EXPECT_FALSE(p.DrawIcon(canvas, sBox{0, 0, 0, 5}));
    // A rectangle partly outside the image is clipped.
    EXPECT_TRUE(p.DrawIcon(canvas, sBox{-8, 30, 32, 32}));
}
