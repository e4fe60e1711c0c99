// The glyph manager's tinting, its tables and the glyph label's drag.
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "controls/QsUI.h"
// Qt files include the engine's painting headers, whose plain names (such as
// `slots`) must not meet Qt's keyword macros.
#include "image/strokePut.h"
#include "paint/modedef2.h"

namespace {

// Tests the glyph manager and the draggable glyph label without opening a main form. The manager
// turns a vertical strip of cells into one tinted picture per kind and state: green selects a
// colour between background and ink, and red becomes alpha. The label borrows its pictures from
// the same manager, so the tests can compare addresses. The appearance manager is created before
// the glyph manager and freed after it, and gm is valid only between those calls.
struct Glyphs : ::testing::Test {
    TQsGlyphManager* gm = nullptr;
    void SetUp() override {
        createAppearanceManager();
        gm = &createGlyphManager();
    }
    void TearDown() override {
        freeGlyphManager();
        freeAppearanceManager();
    }
};

// Works out the tint independently of the manager: green 255 gives c0, green 0 gives c1, and
// values between are blended and cut toward zero. From 200 to 100 with green 128, the step is -100
// * 127 / 255 = -49.8, cut to -49, which gives 151.
uint8_t expectedChannel(uint8_t c0, uint8_t c1, uint8_t green) {
    return uint8_t(c0 + int32_t((int32_t(c1) - int32_t(c0)) * ((255 - green) / 255.0f)));
}

TEST_F(Glyphs, TintRunsFromBackgroundToInkAndCoverageIsAlpha) {
    QImage strip(GLYPH_SIZE, GLYPH_SIZE * GLYPH_COUNT, QImage::Format_RGB32);
    // Pure green means background colour with no coverage, so every pixel that is not set below
    // stays transparent.
    strip.fill(qRgb(0, 255, 0));
    const struct { int green, red; } px[] = {{255, 200}, {0, 255}, {128, 10}, {77, 0}};
    const int32_t kind = ogZoom;
    // The cells are stacked downwards, so row 5 of this kind lies at kind * GLYPH_SIZE + 5. Blue
    // is set to 99 and plays no part in the expected values.
    for (int i = 0; i < 4; ++i) strip.setPixel(i, kind * GLYPH_SIZE + 5, qRgb(px[i].red, px[i].green, 99));
    ASSERT_TRUE(gm->SetGlyphs(strip));
    // The two arrays are indexed by the glyph state and give the background and ink colours of
    // states 0, 1 and 2.
    const TColor32 from[3] = {clWindow32, clHighlightText32, clBtnFace32};
    const TColor32 to[3] = {clWindowText32, clHighlight32, clGrayText32};
    for (int s = 0; s < 3; ++s) {
        const TMemoryGraphic& g = gm->GetGlyphs(kind, TGlyphState(s));
        for (int i = 0; i < 4; ++i) {
            TColor32 p = *g.Seek(i, 5);
            EXPECT_EQ(p.R, expectedChannel(from[s].R, to[s].R, uint8_t(px[i].green))) << s << " " << i;
            EXPECT_EQ(p.G, expectedChannel(from[s].G, to[s].G, uint8_t(px[i].green))) << s << " " << i;
            EXPECT_EQ(p.B, expectedChannel(from[s].B, to[s].B, uint8_t(px[i].green))) << s << " " << i;
            EXPECT_EQ(p.A, px[i].red);
        }
        // Green 255 is exactly the background, green 0 exactly the ink.
        EXPECT_EQ(g.Seek(0, 5)->all & 0xFFFFFF, from[s].all & 0xFFFFFF);
        EXPECT_EQ(g.Seek(1, 5)->all & 0xFFFFFF, to[s].all & 0xFFFFFF);
    }
    // A strip of another shape is refused and changes nothing.
    EXPECT_FALSE(gm->SetGlyphs(QImage(24, 24, QImage::Format_RGB32)));
    // Pixel 3 was given red 0, so its alpha is still 0 after the refused strip.
    EXPECT_EQ(gm->GetGlyphs(kind, gsNone).Seek(3, 5)->A, 0);
}

TEST_F(Glyphs, BuiltInStripHasOneDistinctPictureForEveryKind) {
    const QImage& strip = builtinGlyphStrip();
    ASSERT_EQ(strip.width(), GLYPH_SIZE);
    ASSERT_EQ(strip.height(), GLYPH_SIZE * GLYPH_COUNT);
    std::set<std::vector<QRgb>> seen;
    std::vector<int32_t> duplicates;
    for (int32_t k = 0; k < GLYPH_COUNT; ++k) {
        std::vector<QRgb> cell;
        int inked = 0;
        for (int32_t y = 0; y < GLYPH_SIZE; ++y)
            for (int32_t x = 0; x < GLYPH_SIZE; ++x) {
                QRgb p = strip.pixel(x, k * GLYPH_SIZE + y);
                cell.push_back(p);
                // A pixel counts as inked when it is more than half covered (red) and lies nearer
                // to the ink than to the background (green).
                inked += qRed(p) > 128 && qGreen(p) < 128;
            }
        EXPECT_GT(inked, 10) << "glyph " << k << " is empty";
        // insert reports false in second when an equal cell is already in the set, so k is then a
        // repeat of an earlier kind.
        if (!seen.insert(cell).second) duplicates.push_back(k);
    }
    // gtest evaluates the streamed message only on failure, so front() is never called on an empty
    // vector.
    EXPECT_TRUE(duplicates.empty()) << "glyph " << duplicates.front() << " repeats an earlier one";
}

TEST_F(Glyphs, DisabledGlyphLiesBetweenFaceAndGreyText) {
    const TMemoryGraphic& g = gm->GetGlyphs(ogZoom, gsDisabled);
    ASSERT_EQ(g.Width(), 24);
    ASSERT_EQ(g.Height(), 24);
    int opaque = 0;
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            TColor32 p = *g.Seek(x, y);
            // Partly covered pixels are left out; the colour range is checked on fully opaque
            // ones.
            if (p.A != 255) continue;
            ++opaque;
            // Either system colour may be the brighter one, so the bounds are sorted instead of
            // assuming an order.
            EXPECT_GE(p.G, std::min(clBtnFace32.G, clGrayText32.G));
            EXPECT_LE(p.G, std::max(clBtnFace32.G, clGrayText32.G));
        }
    // Without an opaque pixel the loop above would have checked nothing.
    EXPECT_GT(opaque, 0);
    TGraphicGlyphSet set;
    gm->GetGlyphSet(ogZoom, set);
    // The set holds the address of the manager's own picture, not a copy.
    EXPECT_EQ(set[gsDisabled], &g);
}

TEST_F(Glyphs, IndicesAreTakenModulo128AndStayInside) {
    // Equal addresses show that the index wraps to the same stored picture: 128 + ogPlay is ogPlay
    // again.
    EXPECT_EQ(&gm->GetGlyphs(128 + ogPlay, gsActive), &gm->GetGlyphs(ogPlay, gsActive));
    // An index in range but without ink still yields a full-size picture, with a transparent
    // middle.
    const TMemoryGraphic& blank = gm->GetGlyphs(120, gsNone);
    EXPECT_EQ(blank.Width(), 24);
    EXPECT_EQ(blank.Seek(12, 12)->A, 0);
    EXPECT_EQ(paintModeToGlyph(0), ogBlur1);
    EXPECT_EQ(paintModeToGlyph(15), ogSpread4);
    EXPECT_EQ(paintModeToGlyph(21), ogAirBrush5);
    EXPECT_EQ(paintModeToGlyph(128 + 9), ogPencil4);
    EXPECT_EQ(toolDetailToGlyph(TToolDetail(0)), ogPencil5);
    // 21 and 22 are neighbours on either side of a boundary in the mapping: the last brush-like
    // tool here and the first figure tool.
    EXPECT_EQ(toolDetailToGlyph(TToolDetail(21)), ogDodge1);
    EXPECT_EQ(toolDetailToGlyph(TToolDetail(22)), ogFillRectangle);
    EXPECT_EQ(toolDetailToGlyph(TToolDetail(37)), ogRuler);
    EXPECT_EQ(toolDetailToGlyph(TToolDetail(42)), ogZoom);
}

TEST_F(Glyphs, LabelDragReportsOneUnitPerHundredPixels) {
    QWidget panel;
    TQsGlyphLabel label(&panel);
    // The width of 400 keeps all the drag points used below, up to x 300, inside the label.
    label.setGeometry(0, 0, 400, 30);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(label.Image(), &gm->GetGlyphs(ogPencil4, gsNone));
    std::vector<float> drags;
    float ended = -100;
    // The start value is handed over through the reference; the label adds the distance dragged to
    // it.
    label.OnBeginDrag = [](TQsGlyphLabel&, float& p) { p = 1.0f; };
    label.OnDrag = [&](TQsGlyphLabel&, float p) { drags.push_back(p); };
    label.OnEndDrag = [&](TQsGlyphLabel&, float p) { ended = p; };
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(50, 10));
    QTest::mouseMove(&label, QPoint(20, 10));
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(300, 10));
    // The single move gives one OnDrag call; the release reports through OnEndDrag instead.
    ASSERT_EQ(drags.size(), 1u);
    // The distance is measured from the press at x 50: the move to 20 gives 1.0 - 0.30 = 0.7, and
    // the release at 300 gives 1.0 + 2.50 = 3.5. The value is not limited to 1.
    EXPECT_FLOAT_EQ(drags[0], 0.7f);
    EXPECT_FLOAT_EQ(ended, 3.5f);
    EXPECT_FALSE(label.Dragging());
    // The second press of a double click starts nothing.
    QTest::mouseDClick(&label, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_FALSE(label.Dragging());

    label.setGlyphType(ogZoom);
    // The label changes picture with its enabled state, so the disabled variant must appear
    // without another call to setGlyphType.
    label.setEnabled(false);
    EXPECT_EQ(label.Image(), &gm->GetGlyphs(ogZoom, gsDisabled));
    label.setEnabled(true);
    EXPECT_EQ(label.Image(), &gm->GetGlyphs(ogZoom, gsNone));
    label.setReadOnly(true);
    // A read-only label lets mouse events pass through to the widget beneath, so no drag can start
    // on it.
    EXPECT_TRUE(label.testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
