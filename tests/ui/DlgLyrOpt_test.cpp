// The layer and mask properties dialog: position ranges and rounding, the
// opacity and density bytes, the compact layouts, the sheet colours the list
// has no entry for, and the picture of the held image.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include <cstring>

#include "dialogAnswer.h"
#include "dialogs/DlgLyrOpt.h"
#include "image/Numeric.h"
#include "image/vch.h"
#include "image/vtc.h"
#include "paint/modedef2.h"

namespace {

// Images wider than 1000 or taller than 800 exceed the document, which is what makes cropping
// available in the tests below.
constexpr sSize kDoc{1000, 800};

// A fully opaque layer in the standard mode; the fields not set here keep the record's defaults,
// among them dithering switched off.
TLayerOptionValue layerValue(int16_t x = 0, int16_t y = 0) {
    TLayerOptionValue v;
    v.X = x;
    v.Y = y;
    v.Name = "layer";
    v.LayerMode = LM_STD;
    v.Opaque = 255;
    return v;
}

// The limit on either side is the smaller of the held width and 10000 less that width, and the
// range is then stretched to take in the starting position.
TEST(DlgLyrOpt, PositionRangeFollowsTheHeldSize) {
    struct Case {
        int32_t heldW;
        int16_t x;
        bool crop;
        float lo, hi;
    } cases[] = {
        {3000, 0, true, -3000, 3000},    // m = min(3000, 7000)
        {8000, 0, true, -2000, 2000},    // m = min(8000, 2000)
        {500, 0, false, -500, 500},      // not wider than the document
        {1000, 0, false, -1000, 1000},   // as wide: nothing to cut
        {3000, 5000, true, -3000, 5000}, // a start outside widens the range
        {3000, -3500, true, -3500, 3000},
    };
    for (const Case& c : cases) {
        // At 600 the images are lower than the document's 800, so the width alone decides whether
        // ChkCrop is enabled.
        CBlockVMTC img(c.heldW, 600);
        TFormLayerOption f;
        f.setLayer(layerValue(c.x), img, kDoc);
        EXPECT_EQ(f.ChkCrop->isEnabled(), c.crop) << c.heldW;
        EXPECT_EQ(f.NumX.ValueMin(), c.lo) << c.heldW << " " << c.x;
        EXPECT_EQ(f.NumX.ValueMax(), c.hi) << c.heldW << " " << c.x;
        // A start outside the limits is kept as it is: 5000 stays 5000 and is not pulled back to
        // 3000.
        EXPECT_EQ(f.NumX.Value(), float(c.x));
        EXPECT_EQ(f.LblWidth->text().toStdString(), std::to_string(c.heldW));
        EXPECT_EQ(f.NumY.ValueMax(), 600.0f);
    }
    // A taller image alone enables cropping too.
    CBlockVMTC tall(400, 900);
    TFormLayerOption f;
    f.setLayer(layerValue(), tall, kDoc);
    EXPECT_TRUE(f.ChkCrop->isEnabled());
}

// Halves go away from zero, so -12.5 gives -13 where rounding half up would give -12. One form
// serves every case, so the new text also has to replace the old.
TEST(DlgLyrOpt, TypedPositionsRoundHalfAwayFromZero) {
    struct Case {
        const char* typed;
        int16_t x;
    } cases[] = {{"-12.5", -13}, {"12.5", 13}, {"-12.4", -12}, {"0.5", 1}, {"-0.5", -1}, {"2999.5", 3000}};
    CBlockVMTC img(3000, 600);
    TFormLayerOption f;
    f.setLayer(layerValue(), img, kDoc);
    for (const Case& c : cases) {
        typeInto(f.EdtX, c.typed);
        typeInto(f.EdtY, c.typed);
        TLayerOptionValue v;
        f.readLayer(v);
        EXPECT_EQ(v.X, c.x) << c.typed;
        // The image is 600 high, so Y is held to 600 either way: 2999.5 gives 3000 in X but 600 in
        // Y.
        EXPECT_EQ(v.Y, std::clamp<int16_t>(c.x, -600, 600)) << c.typed;
    }
}

// Every opacity and density byte shows as its percentage and comes back
// unchanged, so opening and confirming the dialog changes nothing.
TEST(DlgLyrOpt, EveryByteSurvivesTheDialog) {
    CBlockVMTC img(100, 100);
    TFormLayerOption f;
    for (int b = 0; b < 256; ++b) {
        TLayerOptionValue in = layerValue();
        in.Opaque = uint8_t(b);
        // Density runs against opacity. As b and 255 - b are never equal, mixing up the two fields
        // would fail at every step.
        in.DitherDensity = uint8_t(255 - b);
        in.Dither = true;
        f.setLayer(in, img, kDoc);
        TLayerOptionValue out;
        f.readLayer(out);
        ASSERT_EQ(out.Opaque, b);
        ASSERT_EQ(out.DitherDensity, 255 - b);
    }
    TLayerOptionValue in = layerValue();
    in.Opaque = 128;
    f.setLayer(in, img, kDoc);
    // 128 * 100 / 255 is 50.19608; the edit keeps the fraction, because a whole percentage could
    // not tell all 256 bytes apart.
    EXPECT_FLOAT_EQ(f.NumOpaque.Value(), 50.19608f);
    in.Opaque = 255;
    f.setLayer(in, img, kDoc);
    EXPECT_EQ(f.NumOpaque.Value(), 100.0f);
    EXPECT_EQ(f.EdtOpaque->text().toStdString(), "100");
}

// The density edit opens when ChkDither is clicked, and its percentage is turned into a byte by
// rounding.
TEST(DlgLyrOpt, DitherDensityOnlyWhileDitherIsOn) {
    CBlockVMTC img(100, 100);
    TFormLayerOption f;
    f.setLayer(layerValue(), img, kDoc);
    f.show();
    EXPECT_FALSE(f.EdtDither->isEnabled());
    QTest::mouseClick(f.ChkDither, Qt::LeftButton, {}, QPoint(8, 10));
    EXPECT_TRUE(f.EdtDither->isEnabled());
    typeInto(f.EdtDither, "50");
    TLayerOptionValue v;
    f.readLayer(v);
    EXPECT_TRUE(v.Dither);
    // Half of 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(v.DitherDensity, 128);
}

// A raster layer gets the full form. The two other types get a short one without position and
// dithering, and of those only the text layer has its name locked.
TEST(DlgLyrOpt, CompactLayouts) {
    struct Case {
        eLayerType type;
        int height;
        bool position, nameEnabled;
    } cases[] = {
        {ltRaster, 372, true, true},
        {ltText, 148, false, false},
        {ltSetEnd, 148, false, true},
    };
    CBlockVMTC img(100, 100);
    for (const Case& c : cases) {
        TFormLayerOption f;
        TLayerOptionValue v = layerValue();
        v.LayerType = c.type;
        f.setLayer(v, img, kDoc);
        // Visibility is asked below, and Qt reports a child as visible only once its window is
        // shown.
        f.show();
        EXPECT_EQ(f.height(), c.height) << int(c.type);
        EXPECT_EQ(f.GrpPosition->isVisible(), c.position) << int(c.type);
        EXPECT_EQ(f.ChkDither->isVisible(), c.position) << int(c.type);
        EXPECT_EQ(f.EdtLayerName->isEnabled(), c.nameEnabled) << int(c.type);
        // The general group has to end inside the shortened window, or its lower controls would be
        // cut off.
        EXPECT_LE(f.GrpGeneral->geometry().bottom(), c.height) << int(c.type);
    }
}

// The mask form has one fixed height whether or not a mask is held. Without one the position and
// crop controls are disabled, but the record still comes back unchanged.
TEST(DlgLyrOpt, MaskLayout) {
    CBlockVCH mask(3000, 500);
    // The casts give both entries the same type, which a braced list needs before a loop can run
    // over it.
    for (const CBlockVCH* m :
         {static_cast<const CBlockVCH*>(&mask), static_cast<const CBlockVCH*>(nullptr)}) {
        TFormLayerOption f;
        f.setMask({-12, 7, false, "mask 1"}, m, kDoc);
        f.show();
        EXPECT_EQ(f.height(), 230);
        EXPECT_EQ(f.windowTitle().toStdString(), "マスクのプロパティ");
        EXPECT_FALSE(f.CmbDrawMode->isVisible());
        EXPECT_FALSE(f.EdtOpaque->isVisible());
        EXPECT_FALSE(f.ChkDither->isVisible());
        EXPECT_EQ(f.GrpGeneral->height(), 60);
        EXPECT_TRUE(f.EdtLayerName->isEnabled());
        const bool held = m != nullptr;
        EXPECT_EQ(f.EdtX->isEnabled(), held);
        EXPECT_EQ(f.EdtY->isEnabled(), held);
        EXPECT_EQ(f.ChkCrop->isEnabled(), held);
        TMaskOptionValue v;
        f.readMask(v);
        // Also holds for the null mask: the disabled edits must still return the position they
        // were given.
        EXPECT_EQ(v.X, -12);
        EXPECT_EQ(v.Y, 7);
        EXPECT_EQ(v.Name, "mask 1");
    }
}

TEST(DlgLyrOpt, SheetColourWithoutAListEntryIsKept) {
    CBlockVMTC img(100, 100);
    for (TLayerSheetColor sc : {lscGray, lscCustomRGB}) {
        TLayerOptionValue in = layerValue();
        in.SheetColor = {sc, 0x00336699u};
        // The dialog writes into this record, so the original is kept apart for the comparison.
        TLayerOptionValue out = in;
        answerModal<TFormLayerOption>([](TFormLayerOption& f) { clickOK(f.ButtonOK); });
        // OK without touching the list must not replace a colour that the list cannot show.
        ASSERT_TRUE(showLayerOptionDialog(out, img, kDoc));
        EXPECT_EQ(out.SheetColor, in.SheetColor) << int(sc);

        // Picking an entry of the list replaces it; the custom colour rides along.
        answerModal<TFormLayerOption>([](TFormLayerOption& f) {
            f.CmbSheetColor->setCurrentIndex(lscBlue);
            clickOK(f.ButtonOK);
        });
        ASSERT_TRUE(showLayerOptionDialog(out, img, kDoc));
        EXPECT_EQ(out.SheetColor.SheetColor, lscBlue);
        // The custom value is preserved even though the blue entry makes no use of it.
        EXPECT_EQ(out.SheetColor.CustomSheetColor, 0x00336699u);
    }
}

// One pass through OK, in which each changed control has to reach the record, and one through
// Cancel, in which nothing may.
TEST(DlgLyrOpt, ShowReturnsTheRecord) {
    CBlockVMTC img(3000, 600);
    TLayerOptionValue v = layerValue(100, 0);
    v.LayerMode = LM_MUL;
    answerModal<TFormLayerOption>([](TFormLayerOption& f) {
        // The list is indexed by blend mode, not by layer mode, so LM_MUL appears as bmMultiple;
        // the way back goes through blendModeToLayerMode.
        EXPECT_EQ(f.CmbDrawMode->currentIndex(), int(bmMultiple));
        typeInto(f.EdtX, "-12.5");
        // This click needs an enabled box, which the 3000 pixel wide image provides against a
        // document of 1000.
        QTest::mouseClick(f.ChkCrop, Qt::LeftButton, {}, QPoint(8, 10));
        typeInto(f.EdtLayerName, "ink");
        f.CmbDrawMode->setCurrentIndex(bmScreen);
        typeInto(f.EdtOpaque, "10");
        clickOK(f.ButtonOK);
    });
    ASSERT_TRUE(showLayerOptionDialog(v, img, kDoc));
    EXPECT_EQ(v.X, -13);
    EXPECT_TRUE(v.Crop);
    EXPECT_EQ(v.Name, "ink");
    EXPECT_EQ(v.LayerMode, blendModeToLayerMode(bmScreen));
    // 10 percent of 255 is 25.5, which rounds to 26.
    EXPECT_EQ(v.Opaque, 26);

    TLayerOptionValue kept = v;
    answerModal<TFormLayerOption>([](TFormLayerOption& f) {
        typeInto(f.EdtLayerName, "other");
        QTest::mouseClick(f.ButtonCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(showLayerOptionDialog(kept, img, kDoc));
    EXPECT_EQ(kept.Name, "ink");
}

// ---- the picture ----

// The picture drawn a second, plain way for a layer of one colour: the
// face, the thumbnail over its checkerboard, the line and the bevel round
// it, and the document's rectangle.
QImage naivePicture(int w, int h, uint32_t argb, const TPoint& pos, const sSize& doc, const TPreviewColors& c,
                    bool mask) {
    // The side of 112 is the 108 pixel thumbnail square plus two pixels all round for the line and
    // the bevel.
    QImage img(112, 112, QImage::Format_ARGB32);
    img.fill(c.face);
    // Points outside the picture are dropped, so the document's rectangle may run over the edge
    // without the callers checking.
    auto set = [&](int x, int y, uint32_t v) {
        if (x >= 0 && y >= 0 && x < 112 && y < 112) img.setPixel(x, y, v);
    };
    const int side = 108;
    const int lng = std::max(w, h), shrt = std::min(w, h);
    // The long side fills 108 and the short side is scaled and rounded: 1500 of 3000 gives 54, 800
    // of 1000 gives 86. At least one pixel always remains.
    const int fitted = std::max(1, int(std::floor(double(shrt) * side / lng + 0.5)));
    const int tw = w >= h ? side : fitted, th = w >= h ? fitted : side;
    const int ox = 2 + (side - tw) / 2, oy = 2 + (side - th) / 2;
    const uint32_t a = argb >> 24;
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            if (mask) {
                set(ox + x, oy + y, 0xFF000000u | (argb & 0xFFFFFF));
                continue;
            }
            // Squares of four pixels counted from the thumbnail's own corner, starting with white
            // at the top left.
            const uint32_t bg = ((x / 4 + y / 4) % 2) ? 0xCC : 0xFF;
            uint32_t out = 0xFF000000u;
            for (int sh : {16, 8, 0}) {
                const uint32_t ch = (argb >> sh) & 0xFF;
                // For red 0x33 at alpha 0x80 over white: (51 * 128 + 255 * 127) / 255 = 152.
                out |= ((ch * a + bg * (255 - a)) / 255) << sh; // exact for these values
            }
            set(ox + x, oy + y, out);
        }
    // Both corners are inclusive. The bottom and right sides are drawn last, so the top right
    // corner takes their colour, while the bottom left is set back to the top-left one.
    auto rect = [&](int l, int t, int r, int b, uint32_t tl, uint32_t br) {
        for (int x = l; x <= r; ++x) set(x, t, tl);
        for (int y = t; y <= b; ++y) set(l, y, tl);
        for (int x = l; x <= r; ++x) set(x, b, br);
        for (int y = t; y <= b; ++y) set(r, y, br);
        set(l, b, tl);
    };
    rect(ox - 1, oy - 1, ox + tw, oy + th, c.line, c.line);
    // On the long side this ring reaches pixels 0 and 111, the very edge of the picture.
    rect(ox - 2, oy - 2, ox + tw + 1, oy + th + 1, c.shadow, c.light);
    const double scale = double(side) / lng;
    // For the 3000 wide image the scale is 0.036, so a document at (1000, 200) gets its left edge
    // at 36, top at 7, right at 72 and bottom at 36.
    auto edge = [&](int v) { return int(std::trunc(v * scale + 0.5)); };
    int l = edge(pos.x), t = edge(pos.y), r = edge(pos.x + doc.x), b = edge(pos.y + doc.y);
    if (mask) {
        // A mask's rectangle is cut to the thumbnail. At (-500, 300) on a 2000 x 1000 mask the
        // left edge -27 becomes 0 and the bottom edge 59 becomes 54.
        l = std::clamp(l, 0, tw), r = std::clamp(r, 0, tw), t = std::clamp(t, 0, th),
        b = std::clamp(b, 0, th);
    }
    // The right and bottom edges are exclusive, hence the - 1. Drawn last, the rectangle covers
    // the line and the bevel where it crosses them.
    rect(ox + l, oy + t, ox + r - 1, oy + b - 1, c.docRect, c.docRect);
    return img;
}

// The first pixel where two pictures differ, for the failure message.
std::string firstDifference(const QImage& a, const QImage& b) {
    // Runs row by row over the size of the first picture, so the second must be at least as large.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                char buf[80];
                std::snprintf(buf, sizeof buf, "(%d, %d): %08X vs %08X", x, y, a.pixel(x, y), b.pixel(x, y));
                return buf;
            }
    return "none";
}

// Compares the preview with the plain drawing pixel for pixel, with no tolerance, for a wide, a
// tall and a document-sized image.
TEST(DlgLyrOptPreview, LayerThumbnailWithTheDocumentRectangle) {
    const TPreviewColors colors;
    struct Case {
        int w, h;
        TPoint pos;
    } cases[] = {
        {3000, 1500, {1000, 200}}, // wide: the document inside the held image
        {600, 2400, {-100, 50}},   // tall, the document partly outside
        {1000, 800, {0, 0}},       // the document itself
    };
    for (const Case& c : cases) {
        CBlockVMTC img(c.w, c.h);
        // A single colour stays the same when scaled down, so the plain drawing can do without any
        // resampling.
        img.PixelFill(0x80336699u); // half-transparent blue-grey
        const QImage got = layerPreview(img, c.pos, kDoc, 112, colors);
        const QImage want = naivePicture(c.w, c.h, 0x80336699u, c.pos, kDoc, colors, false);
        EXPECT_TRUE(got == want) << c.w << " x " << c.h << " first difference " << firstDifference(got, want);
    }
}

TEST(DlgLyrOptPreview, MaskThumbnailAndTheOutlineWithoutOne) {
    const TPreviewColors colors;
    CBlockVCH mask(2000, 1000);
    // Level 0x60 has to come out as the opaque grey 0xFF606060 that the plain drawing is given.
    ASSERT_TRUE(mask.fillArea(sBox{0, 0, 2000, 1000}, 0x60));
    // Whatever the mask form writes for a level, the picture shows it as
    // grey at full opacity; the rectangle stays inside the thumbnail.
    const QImage got = maskPreview(&mask, {-500, 300}, kDoc, 112, colors);
    const QImage want = naivePicture(2000, 1000, 0xFF606060u, {-500, 300}, kDoc, colors, true);
    EXPECT_TRUE(got == want) << firstDifference(got, want);

    // Without a mask: the document's outline alone, fitted like an image.
    QImage outline(112, 112, QImage::Format_ARGB32);
    outline.fill(colors.face);
    // 1000 x 800 in 108: 108 x 86 at (2, 13).
    for (int x = 2; x < 110; ++x)
        outline.setPixel(x, 13, colors.docRect), outline.setPixel(x, 98, colors.docRect);
    // 86 rows starting at 13 end at 98, and 108 columns starting at 2 end at 109.
    for (int y = 13; y < 99; ++y)
        outline.setPixel(2, y, colors.docRect), outline.setPixel(109, y, colors.docRect);
    // With no mask there is neither a thumbnail nor a line or bevel, just the outline on the face
    // colour.
    const QImage none = maskPreview(nullptr, {0, 0}, kDoc, 112, colors);
    EXPECT_TRUE(none == outline) << firstDifference(none, outline);
}

// Offsets count from the 108 square itself, without the two pixel border. A height of 54 leaves
// (108 - 54) / 2 = 27 above, and a width raised from 0 to 1 leaves 107 / 2 = 53 on the left.
TEST(DlgLyrOptPreview, Fit) {
    struct Case {
        int w, h;
        TPreviewFit fit;
    } cases[] = {
        {3000, 1500, {0, 27, 108, 54, 0}},
        {1, 5000, {53, 0, 1, 108, 0}}, // never thinner than a pixel
        {108, 108, {0, 0, 108, 108, 0}},
    };
    for (const Case& c : cases) {
        const TPreviewFit f = fitPreview(c.w, c.h, 108);
        EXPECT_EQ(f.x, c.fit.x);
        EXPECT_EQ(f.y, c.fit.y);
        EXPECT_EQ(f.w, c.fit.w);
        EXPECT_EQ(f.h, c.fit.h);
    }
}

} // namespace
