// The appearance manager: colours from the palette, the pre-rendered images
// and tab drawing.
#include <QApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include "controls/Appearance.h"
#include "controls/WndBase.h"

namespace {

// Pins down single pixels and sizes of the pictures the appearance manager prepares. SetUp creates
// a fresh manager for each test and TearDown frees it; the pictures are fetched by index and
// state, then sampled through px and compared with the global cl…32 colours. Tab drawing takes no
// manager argument but still depends on the shared one, so a manager has to exist before
// DrawTabImage is called.
struct AppearanceTest : ::testing::Test {
    void SetUp() override { am = &createAppearanceManager(); }
    void TearDown() override { freeAppearanceManager(); }
    TAppearanceManager* am = nullptr;
};

// Returns a copy of one pixel. The result of Seek is dereferenced unchecked, so x and y must lie
// inside the picture: for position image 7, 10 wide and 7 high, that is 0 to 9 and 0 to 6.
TColor32 px(const TMemoryGraphic& g, int32_t x, int32_t y) {
    return *g.Seek(x, y);
}

TEST_F(AppearanceTest, ColoursComeFromThePalette) {
    QColor face = QGuiApplication::palette().color(QPalette::Active, QPalette::Button);
    EXPECT_EQ(clBtnFace32.R, face.red());
    EXPECT_EQ(clBtnFace32.B, face.blue());
    EXPECT_EQ(clBtnFace32.A, 255);
    EXPECT_EQ(clBtnFaceHalf32.A, 128);
    // Alpha sits in the top byte, so the mask leaves only the colour: the half variant must differ
    // from the full one in alpha alone.
    EXPECT_EQ(clBtnFaceHalf32.all & 0xFFFFFF, clBtnFace32.all & 0xFFFFFF);
    EXPECT_EQ(clHighlightHalf32.A, 128);
    // A third of 255 is 85 and two thirds are 170; the half, 127.5, is taken as 128.
    EXPECT_EQ(clBtnFaceThird32.A, 85);
    EXPECT_EQ(clBtnFaceTwoThirds32.A, 170);
    EXPECT_EQ(clBtnFaceClear32.A, 0);
    // An invalid QColor() does not compare equal to this opaque black, so the fallback has to be a
    // real colour.
    EXPECT_EQ(sysColor(25), QColor(0, 0, 0)); // no such index
}

TEST_F(AppearanceTest, IndicesAreMaskedAndSizesFixed) {
    // Addresses are compared, not pixels: 131 must lead to the very picture stored for 3, not to
    // an equal copy.
    EXPECT_EQ(&am->GetArrowImage(128 + 3, gsNone), &am->GetArrowImage(3, gsNone));
    EXPECT_EQ(TAppearanceManager::GetGrabberSize(gsSmall), 11);
    EXPECT_EQ(TAppearanceManager::GetGrabberSize(gsMiddle), 13);
    EXPECT_EQ(TAppearanceManager::GetGrabberSize(gsLarge), 15);
    EXPECT_EQ(am->GetGrabberImage(0, gsLarge, gsActive).Width(), 15);
    EXPECT_EQ(am->GetPosImage(7).Width(), 10);
    EXPECT_EQ(am->GetPosImage(7).Height(), 7);
    EXPECT_EQ(am->GetMenuImage(gsNone).Width(), 17);
    EXPECT_EQ(am->ClippingImage().Width(), 9);
}

TEST_F(AppearanceTest, StatesDifferOnlyInColours) {
    // Both references are held at once, so each state needs a picture of its own; a shared buffer
    // redrawn for each call would break the comparison.
    const TMemoryGraphic& n = am->GetArrowImage(0, gsNone);
    const TMemoryGraphic& a = am->GetArrowImage(0, gsActive);
    // Same coverage (alpha) everywhere; the rim takes the highlight when active.
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 11; ++x) EXPECT_EQ(px(n, x, y).A, px(a, x, y).A) << x << "," << y;
    EXPECT_EQ(px(a, 5, 0).all & 0xFFFFFF, clHighlight32.all & 0xFFFFFF);
    EXPECT_EQ(px(n, 5, 0).all & 0xFFFFFF, clBtnShadow32.all & 0xFFFFFF);
    EXPECT_EQ(px(n, 0, 0).A, 0); // outside the round button
}

TEST_F(AppearanceTest, RingMarker) {
    const TMemoryGraphic& ring = am->GetPosImage(0);
    // Column 5 is read from the centre outwards: clear at row 5, white at row 2, black at row 0.
    EXPECT_EQ(px(ring, 5, 5).A, 0);             // transparent centre
    EXPECT_EQ(px(ring, 5, 0).all, 0xFF000000u); // only the outer ring reaches the top row
    EXPECT_EQ(px(ring, 5, 2).all, 0xFFFFFFFFu); // white inside the black rim
}

TEST_F(AppearanceTest, LinksEyesAndCheckBoxes) {
    const TMemoryGraphic& off = am->GetLinkImage(0);
    const TMemoryGraphic& on = am->GetLinkImage(1);
    EXPECT_EQ(px(off, 4, 4).all, 0u); // frame only
    EXPECT_EQ(px(on, 4, 1).A, 145);   // mask value as alpha
    // The colour bits must equal the full text colour although alpha is 145, so the pixels are not
    // premultiplied.
    EXPECT_EQ(px(on, 4, 1).all & 0xFFFFFF, clWindowText32.all & 0xFFFFFF);
    EXPECT_EQ(px(off, 0, 0).all, clBtnShadow32.all);
    EXPECT_EQ(px(off, 12, 12).all, clBtnHighlight32.all);

    const TMemoryGraphic& hidden = am->GetEyeImage(0, gsNone);
    const TMemoryGraphic& visible = am->GetEyeImage(1, gsNone);
    EXPECT_EQ(px(hidden, 0, 0).all, px(visible, 0, 0).all);
    // Written as the mark's offset plus a pixel inside it: (2,3) + (4,1) = (6,4).
    EXPECT_EQ(px(hidden, 2 + 4, 3 + 1).all, 0u);
    EXPECT_EQ(px(visible, 2 + 4, 3 + 1).all, clWindowText32.all);

    const TMemoryGraphic& unchecked = am->GetCheckBoxImage(0, gsNone);
    const TMemoryGraphic& checked = am->GetCheckBoxImage(1, gsNone);
    EXPECT_EQ(px(unchecked, 5, 5).all, clWindow32.all);
    EXPECT_EQ(px(unchecked, 0, 0).all, clBtnShadow32.all);
    EXPECT_NE(px(checked, 2 + 1, 2 + 3).all, clWindow32.all); // a mark pixel of 255
}

TEST_F(AppearanceTest, ClippingMarker) {
    const TMemoryGraphic& c = am->ClippingImage();
    EXPECT_EQ(px(c, 0, 0).all, 0u);
    EXPECT_EQ(px(c, 3, 1).A, 255);
    // The blend factor is 204 / 255 = 0.8, so a face channel of 240 and a text channel of 0 give
    // about 48.
    EXPECT_EQ(px(c, 3, 1).R, lerpChannel(clBtnFace32.R, clWindowText32.R, 204 / 255.0f));
}

TEST_F(AppearanceTest, TabImageMeasuresAndDraws) {
    TMemoryGraphic g(1, 1, clNone32);
    TRect r{};
    // DT_CALCRECT turns the call into a measurement that fills r, which is why an empty box and a
    // 1 x 1 picture are enough.
    ASSERT_TRUE(g.DrawTabImage("Layer", r, DT_CALCRECT | DT_SINGLELINE, tsActive));
    EXPECT_EQ(r.y1, 18);
    // 21 wider than the text in the tab's own font.
    TMemoryGraphic m(1, 1);
    TRect text{0, 0, 1, 1};
    QFont f;
    ASSERT_TRUE(chooseUIFont(f, SHIFTJIS_CHARSET));
    ASSERT_TRUE(m.DrawText("Layer", text, f, clWindowText32, DT_CALCRECT | DT_SINGLELINE));
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.x1, text.x1 + 21);

    TMemoryGraphic tab(60, 18, clNone32);
    TRect t{0, 0, 60, 18};
    ASSERT_TRUE(tab.DrawTabImage("Layer", t, DT_SINGLELINE | DT_VCENTER, tsDeactive));
    EXPECT_EQ(px(tab, 20, 0).all, clWindowFrame32.all);
    EXPECT_EQ(px(tab, 20, 17).all, clBtnHighlight32.all); // inactive: the last row lit
    EXPECT_EQ(px(tab, 20, 16).all, clWindowFrame32.all);
    EXPECT_EQ(px(tab, 0, 17).all, clBtnHighlight32.all); // the tab's edge picture
    EXPECT_EQ(px(tab, 0, 0).all, 0u);
    // From here on am dangles and must not be used. TearDown frees the manager once more, so a
    // second free has to be harmless.
    freeAppearanceManager();
    EXPECT_FALSE(tab.DrawTabImage("Layer", t, 0, tsActive));
}

} // namespace
