// The colour pickers through synthesised presses and what they paint.
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "controls/ColPicks.h"

namespace {

constexpr float PI_F = 3.14159265f;

// The factory gets no parent, so the unique_ptr is the sole owner of the widget. The space is a
// request: a picker that does not accept it stays in its own, so a test that depends on the space
// has to compare ColorSpace() afterwards.
std::unique_ptr<TCustomColorPicker> picker(int32_t kind, int w, int h, TColorPickerSpace space) {
    std::unique_ptr<TCustomColorPicker> p(makeColorPicker(kind, nullptr));
    p->resize(w, h);
    p->SetColorSpace(space);
    p->show();
    return p;
}

// The move is sent straight to the widget, so a target outside it, such as y = -40, still arrives,
// as it does for a held mouse. It carries LeftButton as the pressed button and NoButton as its
// cause, which is how Qt describes a drag.
void drag(QWidget& w, QPoint from, QPoint to) {
    QTest::mousePress(&w, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, to);
}

TEST(ColorPickers, SynthesisedPresses) {
    struct Case {
        const char* name;
        int32_t kind;
        int w, h;
        TColorPickerSpace space;
        THSVSingle start; // set in HSV before the press
        QPoint press, release;
        // Expected components in the picker's family order; NAN: not checked.
        float c0, c1, c2;
    } cases[] = {
        {"square top-right is S 1 V 1 at the hue",
         0,
         284,
         266,
         cpHSV,
         {1.0f, 0.2f, 0.3f},
         {260, 5},
         {260, 5},
         1.0f,
         1,
         1},
        {"above the hue bar stays at its top",
         0,
         284,
         266,
         cpHSV,
         {1.0f, 0.2f, 0.3f},
         {274, 100},
         {274, -40},
         2 * PI_F,
         0.2f,
         0.3f},
        {"above the saturation bar stays at 1",
         0,
         284,
         266,
         cpSHV,
         {1.0f, 0.2f, 0.3f},
         {274, 100},
         {274, -40},
         1.0f,
         1,
         0.3f},
        {"square bottom-left of RGB takes G and B to 0",
         0,
         284,
         266,
         cpRGB,
         {2.0943952f, 1, 1},
         {5, 260},
         {5, 260},
         0,
         0,
         0},
        {"triangle: right of the apex",
         2,
         200,
         200,
         cpHSL,
         {0.5f, 0.2f, 0.2f},
         {172, 99},
         {172, 99},
         NAN,
         1,
         0.5f},
        {"triangle: left of the base",
         2,
         200,
         200,
         cpHSL,
         {0.5f, 0.2f, 0.2f},
         {60, 70},
         {60, 70},
         NAN,
         0,
         88.0f / 118},
        {"triangle: ring below the centre keeps -pi/2",
         2,
         200,
         200,
         cpHSL,
         {0.5f, 0.2f, 0.2f},
         {100, 190},
         {100, 190},
         -PI_F / 2,
         NAN,
         NAN},
        {"slider band left of slider 1 clamps to 0",
         1,
         200,
         100,
         cpRGB,
         {0, 0, 1},
         {1, 26},
         {1, 26},
         1,
         0,
         1},
        {"slider band right of slider 0 clamps to 1",
         1,
         200,
         100,
         cpRGB,
         {0, 0, 0},
         {199, 8},
         {199, 8},
         1,
         0,
         0},
        {"disc centre is saturation 0 at the kept lightness",
         3,
         284,
         266,
         cpLHS,
         {0, 1, 0.5f},
         {133, 133},
         {133, 133},
         NAN,
         0,
         0.25f},
        {"below the lightness bar stays at 0",
         3,
         284,
         266,
         cpLHS,
         {0, 1, 1},
         {274, 100},
         {274, 400},
         0,
         NAN,
         NAN},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        auto p = picker(t.kind, t.w, t.h, t.space);
        ASSERT_EQ(p->ColorSpace(), t.space);
        // The start colour is set before OnChange is assigned, so the count covers the mouse input
        // alone.
        p->Manager().SetHSV(t.start);
        int changes = 0;
        p->OnChange = [&](TCustomColorPicker&) { ++changes; };
        if (t.press == t.release)
            QTest::mouseClick(p.get(), Qt::LeftButton, {}, t.press);
        else
            drag(*p, t.press, t.release);
        // A lower bound, because the press and the move of a drag may both report a change.
        EXPECT_GE(changes, 1);
        float c[3];
        // The components come in the order of the colour family, not of the letters in the space:
        // the cpSHV case starts at H 1, S 0.2, V 0.3 and expects 1, 1, 0.3 once the saturation bar
        // is dragged past its top.
        familyComponents(p->GetColor(), t.space, c);
        const float want[3] = {t.c0, t.c1, t.c2};
        for (int i = 0; i < 3; ++i) {
            if (std::isnan(want[i])) continue;
            EXPECT_NEAR(c[i], want[i], 1e-5) << "component " << i;
        }
        // The start went in through SetHSV, yet the colour handed out must carry the picker's own
        // space.
        EXPECT_EQ(p->GetColor().space, t.space);
    }
}

TEST(ColorPickers, SlidersPickTheBandPressedAndStopWhenReleased) {
    auto p = picker(1, 200, 100, cpHSV);
    auto* s = static_cast<TSliderColorPicker*>(p.get());
    QTest::mousePress(p.get(), Qt::LeftButton, {}, QPoint(100, 45)); // in slider 2's band
    // The height of the press chooses the slider, and the choice holds until the release sets the
    // index back to -1.
    EXPECT_EQ(s->DragIndex(), 2);
    QTest::mouseRelease(p.get(), Qt::LeftButton, {}, QPoint(100, 45));
    EXPECT_EQ(s->DragIndex(), -1);
    // 96 / 191 is about 0.503, not 0.5: the position counts along the slider's travel, which is
    // shorter than the width of 200.
    EXPECT_NEAR(p->GetColor().hsv.v, 96.0f / 191, 1e-6);
}

// The triangle takes cpHSV and cpHSL. A refused space has to leave the space in force, and cpLHS
// is refused although it names the same components as cpHSL.
TEST(ColorPickers, UnacceptedSpaceChangesNothing) {
    auto p = picker(2, 200, 200, cpHSV);
    p->Manager().SetRGB({0.2f, 0.4f, 0.6f});
    const TColorPickerValue before = p->GetColor();
    p->SetColorSpace(cpRGB);
    EXPECT_EQ(p->ColorSpace(), cpHSV);
    EXPECT_EQ(comparePickerValues(before, p->GetColor()), 0);
    p->SetColorSpace(cpLHS);
    EXPECT_EQ(p->ColorSpace(), cpHSV);
}

TEST(ColorPickers, ReplacingKeepsTheColourObject) {
    QWidget host;
    TCustomColorPicker* p = makeColorPicker(0, &host);
    p->setGeometry(3, 4, 284, 266);
    p->SetColorSpace(cpRGB);
    p->Manager().SetRGB({0.1f, 0.7f, 0.3f});
    int changes = 0;
    p->OnChange = [&](TCustomColorPicker&) { ++changes; };
    // The address is kept to prove that a replacement hands over this very colour object, not an
    // equal copy.
    TColorManager* model = &p->Manager();

    // replaceColorPicker can change the pointer it is given, so the call with the unchanged kind
    // gets a copy to compare with p.
    TCustomColorPicker* same = p;
    EXPECT_TRUE(replaceColorPicker(same, 0, cpHSV));
    EXPECT_EQ(same, p);
    EXPECT_EQ(p->ColorSpace(), cpRGB) << "the same kind changes nothing";

    // From here p points to a different widget; the colour object, parent, geometry and OnChange
    // all have to come across.
    EXPECT_TRUE(replaceColorPicker(p, 2, cpRGB));
    EXPECT_EQ(colorPickerKind(p), 2);
    EXPECT_EQ(&p->Manager(), model);
    EXPECT_EQ(p->ColorSpace(), cpHSL) << "the triangle keeps its own space";
    EXPECT_EQ(p->GetColor().rgb.g, 0.7f);
    EXPECT_EQ(p->parentWidget(), &host);
    EXPECT_EQ(p->geometry(), QRect(3, 4, 284, 266));
    // This is 40 left of and 30 above the centre (142, 133), the same offset as the press at (60,
    // 70) on the 200 x 200 triangle in the table.
    QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(60 + 42, 70 + 33));
    // The count has run since before the replacements, so a total of 1 leaves room for the click
    // and for no change reported by replacing.
    EXPECT_EQ(changes, 1) << "OnChange moved over";

    EXPECT_TRUE(replaceColorPicker(p, 3, cpSHV));
    EXPECT_EQ(p->ColorSpace(), cpSHV);
    TCustomColorPicker* before = p;
    EXPECT_FALSE(replaceColorPicker(p, 7, cpHSV));
    EXPECT_EQ(p, before);
    // The host is not shown, so isVisible() would be false in any case; isHidden() tells whether
    // the picker itself is hidden.
    EXPECT_FALSE(p->isHidden());
}

// ---- pictures against a pixel-by-pixel evaluation ----

TColor32 hsvPixel(float h, float s, float v, bool hsv) {
    uint8_t r, g, b;
    // v is the value when hsv is set and the lightness when it is not.
    if (hsv)
        colorHsvToRgbBytes(r, g, b, h, s, v);
    else
        colorHslToRgbBytes(r, g, b, h, s, v);
    return color32(b, g, r, 255);
}

// Counts the differing pixels of the half-open rectangle r, alpha included. want receives
// coordinates relative to r's top-left corner, so the formulas need not know the layout.
int mismatches(const TMemoryGraphic& img, const TRect& r, const std::function<TColor32(int, int)>& want) {
    int bad = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            if (img.Seek(x, y)->all != want(x - r.x0, y - r.y0).all) ++bad;
    return bad;
}

TEST(ColorPickerPictures, AreaAndBarEqualThePerPixelConversion) {
    for (TColorPickerSpace space : {cpHSV, cpSHL, cpVHS}) {
        SCOPED_TRACE(space);
        auto p = picker(0, 284, 266, space);
        p->Manager().SetHSV({1.0f, 0.5f, 0.7f});
        p->SetColor(p->GetColor());
        p->UpdateImage();
        auto* cp = static_cast<TColorPicker*>(p.get());
        const TRect a = cp->Layout().area, b = cp->Layout().bar;
        const int n = a.x1 - a.x0, bh = b.y1 - b.y0;
        float c[3];
        familyComponents(p->GetColor(), space, c);
        // Dividing by len - 1 makes the last pixel exactly 1. The hue formulas divide by the full
        // length instead, because a last pixel at 2 pi would repeat the hue of the first.
        const auto ramp = [](int i, int len) { return float(i) / float(len - 1); };
        // Hue falls from the top of the bar downwards: row 0 gives 0, the same hue as 2 pi, and a
        // quarter of the way down gives -pi/2, the same as 3 pi/2.
        const auto barHue = [&](int j) { return -float(j * 6.283185307179586 / bh); };
        std::function<TColor32(int, int)> area, bar;
        // The letters of the space give the layout: the first component is on the bar, the second
        // runs across the area and the third rises from its bottom. For cpSHL that is saturation
        // on the bar, hue across and lightness upwards.
        if (space == cpHSV) {
            area = [&](int i, int j) { return hsvPixel(c[0], ramp(i, n), 1 - ramp(j, n), true); };
            bar = [&](int, int j) { return hsvPixel(barHue(j), c[1], c[2], true); };
        } else if (space == cpSHL) {
            area = [&](int i, int j) {
                return hsvPixel(float(i * 6.283185307179586 / n), c[1], 1 - ramp(j, n), false);
            };
            bar = [&](int, int j) { return hsvPixel(c[0], 1 - ramp(j, bh), c[2], false); };
        } else {
            area = [&](int i, int j) {
                return hsvPixel(float(i * 6.283185307179586 / n), 1 - ramp(j, n), c[2], true);
            };
            bar = [&](int, int j) { return hsvPixel(c[0], c[1], 1 - ramp(j, bh), true); };
        }
        EXPECT_EQ(mismatches(p->Work(), a, area), 0);
        EXPECT_EQ(mismatches(p->Work(), b, bar), 0);
    }
}

TEST(ColorPickerPictures, RingEqualsThePerPixelHueWhereFullyCovered) {
    for (TColorPickerSpace space : {cpHSV, cpHSL}) {
        auto p = picker(2, 200, 200, space);
        // For s = 200 the ring's square is 196 wide and the band 25 thick, so r is 97.5 and inner
        // 72.5.
        const int s = 200, n = s - 4, edge = s / 8;
        const float r = (n - 1) / 2.0f, inner = r - edge;
        int checked = 0, bad = 0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const float dx = i - r, dy = j - r, d = std::sqrt(dx * dx + dy * dy);
                if (d > r || d < inner + 1) continue; // the anti-aliased rims
                // The row is subtracted so that hue grows anticlockwise. Straight below the
                // centre, at i = 98, the angle is -pi/2, as the ring case in the table expects.
                const float h = std::atan2(n / 2.0f - j, i - n / 2.0f);
                // Value 1 in HSV and lightness 0.5 in HSL both give the pure hue at saturation 1.
                const TColor32 want = hsvPixel(h, 1, space == cpHSV ? 1.0f : 0.5f, space == cpHSV);
                const TColor32 got = *p->Work().Seek(2 + i, 2 + j);
                ++checked;
                if ((got.all & 0xFFFFFF) != (want.all & 0xFFFFFF)) ++bad;
            }
        // Guards against a loop that skips nearly everything and then finds no bad pixel.
        EXPECT_GT(checked, 5000);
        EXPECT_EQ(bad, 0) << space;
    }
}

TEST(ColorPickerPictures, SwitchOffGivesFixedBars) {
    // A disc picker in LHS without the switch shows a grey ramp whatever the colour.
    auto p = picker(3, 284, 266, cpLHS);
    // The colour set next is a strong red, so a bar that still followed it would fail the grey
    // test in the rows below.
    p->SetSliderColorChange(false);
    p->Manager().SetRGB({0.9f, 0.1f, 0.3f});
    p->UpdateImage();
    const TRect b = static_cast<TCircleColorPicker*>(p.get())->Layout().bar;
    for (int y = b.y0; y < b.y1; ++y) {
        const TColor32 c = *p->Work().Seek(b.x0 + 3, y);
        ASSERT_EQ(c.R, c.G);
        ASSERT_EQ(c.G, c.B);
    }
    EXPECT_EQ(p->Work().Seek(b.x0, b.y0)->R, 255);
    EXPECT_EQ(p->Work().Seek(b.x0, b.y1 - 1)->R, 0);
}

TEST(ColorPickerPictures, MarkersAreComposedOverTheWorkPicture) {
    auto p = picker(0, 284, 266, cpHSV);
    p->Manager().SetHSV({0, 1, 1});
    const TMemoryGraphic& img = p->ComposedImage();
    // Red: the square marker at the area's top-right corner, the bar's at its bottom.
    const TRect boxes[2] = {{255, 0, 266, 11}, {269, 255, 280, 266}};
    int inside = 0, outside = 0;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            // Work() holds the picture without markers, so a pixel that differs was changed by a
            // marker.
            if (img.Seek(x, y)->all == p->Work().Seek(x, y)->all) continue;
            (ptInRect(boxes[0], {x, y}) || ptInRect(boxes[1], {x, y}) ? inside : outside)++;
        }
    // Without this lower bound a picture with no markers at all would pass the check on outside.
    EXPECT_GT(inside, 40);
    EXPECT_EQ(outside, 0);
}

} // namespace
