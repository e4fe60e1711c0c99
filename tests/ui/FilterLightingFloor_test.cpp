// The lighting and floor filters' dialogs offscreen: the lit thumbnail and
// the side view with their handles, the light kinds, the record each dialog
// builds and remembers for the repeat, the floor's textures from the layer
// or an image file; and both reached from the Filter menu, recorded once,
// undone byte for byte, repeated and replayed into a fresh document.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <new>

#include "app/MainForm.h"
#include "app/actionRules.h"
#include "app/filterCommands.h"
#include "controls/Appearance.h"
#include "controls/ColorCells.h"
#include "dialogAnswer.h"
#include "events/evnt.h"
#include "events/evntFile.h"
#include "filterDlgSupport.h"
#include "filterdlg/LightPreview.h"
#include "filterdlg/fltFloorDlg.h"
#include "filterdlg/fltLightingDlg.h"
#include "filters/fltGeometry.h"
#include "filters/fltLighting.h"
#include "mainWindowTest.h"
#include "paint/Stroke.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Key code the menu test holds down as Alt while it triggers the repeat, which makes the repeat
// open its dialog.
constexpr int32_t VK_MENU_ = 0x12;

// Gives a test the default lighting memory and puts the previous one back afterwards. The member
// initialiser copies the old memory before the constructor body resets it, so the two steps must
// stay in this order. In a fixture it is declared before the form, so the form is built on the
// reset memory and destroyed before the old one returns.
struct LightingMemoryGuard {
    SLightingMemory saved = lightingMemory();
    LightingMemoryGuard() { lightingMemory() = SLightingMemory{}; }
    ~LightingMemoryGuard() { lightingMemory() = saved; }
};
// The same for the floor dialog's memory: copied by the initialiser, reset by the body, restored
// on destruction.
struct FloorMemoryGuard {
    SFloorMemory saved = floorMemory();
    FloorMemoryGuard() { floorMemory() = SFloorMemory{}; }
    ~FloorMemoryGuard() { floorMemory() = saved; }
};

// Builds a light in the centre of the area (position 0.5, 0.5) from angles in degrees, which the
// record keeps in radians. The heading changes sign on the way: heading 30 becomes theta -0.5236,
// while pitch 60 becomes phi +1.0472.
SFltLight lightOf(TLightKind kind, float headingDeg, float pitchDeg, int32_t wide) {
    SFltLight l;
    initFltLight(l);
    l.kind = kind;
    l.power = 100;
    l.color.all = kLightDefaultColour;
    l.range = 100;
    l.posx = l.posy = 0.5f;
    l.posz = 50;
    l.theta = float(-headingDeg * kPi / 180);
    l.phi = float(pitchDeg * kPi / 180);
    l.wide = wide;
    return l;
}

void press(QWidget* w, QPoint p) {
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, p);
}
// Sends a drag step by hand. A move has no button of its own, so the held left button goes into
// the buttons state. sendEvent delivers before it returns, so the next expectation already sees
// the result, and points outside the widget reach it too.
void moveTo(QWidget* w, QPoint p) {
    QMouseEvent e(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
void release(QWidget* w, QPoint p) {
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p);
}

// Every pixel of an image.
std::vector<uint32_t> texturePixels(const TMTC& t) {
    std::vector<uint32_t> v;
    const sSize s = t.FPSZ();
    // Row by row from the top, so comparing two results checks the pixel count and the order as
    // well as the colours.
    for (int32_t y = 0; y < s.y; ++y)
        for (int32_t x = 0; x < s.x; ++x) v.push_back(t.getColor(x, y));
    return v;
}

// A document whose layer is opaque grey g everywhere.
void paintFlat(FltDocument& d, uint32_t g) {
    CBlockVMTC& img = *d.layer().imageTC;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) img.setPixel(x, y, 0xFF000000u | g << 16 | g << 8 | g);
    // The loop wrote straight into the layer's image, so the flow is refreshed before a filter
    // core is set up on the document.
    d.P->RefreshFlow(*d.flow(), 0, false);
}

// ---------------------------------------------------------------------------
// The light preview and the side view.

struct PreviewOver {
    // The order of these three matters: the preview is attached to the core and the core to the
    // document, and members are destroyed in reverse, so nothing outlives what it was set up on.
    FltDocument doc;
    CFlt4Core core;
    TLightPreview preview;
    explicit PreviewOver(const sBox& sel, int32_t w = 420, int32_t h = 420) : doc(w, h) {
        // Selected before the core takes its parameters, because the thumbnail's size and place
        // are expected to follow the selection and not the whole layer.
        doc.select(sel);
        EXPECT_TRUE(core.SetParams(&doc.win, doc.flow(), 0, fltLighting4, false));
        preview.resize(208, 208);
        preview.show();
        EXPECT_TRUE(preview.Attach(core));
    }
};

// The longer side becomes 160 and the other follows in proportion. For 400 x 100 the height is 100
// * 160 / 400 = 40, and centring in 208 puts the thumbnail at (24, 84).
TEST(LightPreview, theSelectionIsReducedTo160OnItsLongerSideAndCentred) {
    struct Case {
        sBox sel;
        int tw, th;
    };
    // The last two are the rounding cases: 100 * 160 / 399 is 40.1 and gives 40, while 1 * 160 /
    // 400 is 0.4 and is held at 1, so a thin selection still has a row to show.
    const Case cases[] = {
        {{10, 10, 400, 100}, 160, 40}, {{10, 10, 100, 100}, 160, 160}, {{10, 10, 50, 400}, 20, 160},
        {{10, 10, 399, 100}, 160, 40}, {{10, 10, 400, 1}, 160, 1},
    };
    for (const Case& c : cases) {
        // Packs the size into one number for the failure message: 400 x 100 reads as 400100.
        SCOPED_TRACE(c.sel.w * 1000 + c.sel.h);
        PreviewOver v(c.sel);
        EXPECT_EQ(v.preview.TargetSize(), QSize(c.tw, c.th));
        EXPECT_EQ(v.preview.TargetPos(), QPoint((208 - c.tw) / 2, (208 - c.th) / 2));
        EXPECT_EQ(v.preview.Work().Width(), c.tw);
        EXPECT_EQ(v.preview.Pos(), QPoint(104, 104)) << "the light starts in the centre";
    }
}

// Drags the angle handle round a light at (104, 104). The distance from the centre sets the pitch,
// reaching 90 at 24 pixels, and the direction sets the heading, with upwards counted as positive.
TEST(LightPreview, theAngleHandleLaysTheLightFlatBeyond24PixelsAndStraightDownOnItsCentre) {
    PreviewOver v({10, 10, 100, 100});
    TLightPreview& p = v.preview;
    p.SetParams(lightOf(lkWarm, 0, 0, 40), kLightDefaultAmbient, 0, true);
    int changes = 0;
    p.OnChange = [&](TLightPreview&) { ++changes; };
    press(&p, QPoint(119, 104));
    EXPECT_EQ(p.DragPart(), lppAngle);
    moveTo(&p, QPoint(164, 104));
    EXPECT_EQ(p.Pitch(), 90.0f);
    // Offsets count from (103, 103), so the pointer at (164, 104) is 61 right and 1 down, a
    // heading of about -0.94 degrees. 61 is beyond the 24 pixel ring, so the pitch above stays at
    // 90.
    EXPECT_EQ(p.Heading(), float(std::atan2(-1.0, 61.0) * 180 / kPi));
    EXPECT_NEAR(std::hypot(p.AnglePos().x, p.AnglePos().y), 24.0, 1e-4) << "the handle lies on its ring";
    // The pointer's (-1, -1) offset is the light's centre.
    moveTo(&p, QPoint(103, 103));
    EXPECT_EQ(p.Pitch(), 0.0f);
    moveTo(&p, QPoint(104, 74));
    // From (103, 103) the pointer is 1 right and 29 up, a heading of about 88 degrees.
    EXPECT_EQ(p.Heading(), float(std::atan2(29.0, 1.0) * 180 / kPi)) << "upwards is a positive heading";
    release(&p, QPoint(104, 74));
    EXPECT_EQ(p.DragPart(), lppNull);
    // One change for each of the three moves at the least. The bound is open because the press may
    // report one too.
    EXPECT_GE(changes, 3);
    // This event still claims a held left button, so it is the ended drag in the control, not the
    // button state, that must make it do nothing.
    moveTo(&p, QPoint(150, 150));
    EXPECT_EQ(p.Heading(), float(std::atan2(29.0, 1.0) * 180 / kPi)) << "no drag after the release";
}

// The spread is twice the angle between the heading and the pointer, held to 3..180. The setter is
// tried at both ends first, then the handle.
TEST(LightPreview, theSpreadStaysBetween3And180ByDragAndBySetter) {
    PreviewOver v({10, 10, 100, 100});
    TLightPreview& p = v.preview;
    p.SetParams(lightOf(lkSpot, 0, 45, 40), kLightDefaultAmbient, 0, true);
    p.setDiffuse(1);
    EXPECT_EQ(p.Diffuse(), 3.0f);
    p.setDiffuse(400);
    EXPECT_EQ(p.Diffuse(), 180.0f);
    // Back to a middle value, so that the 3 and the 180 expected below come from the drag and not
    // from the setter calls.
    p.setDiffuse(40);
    // Along the heading the cone closes, to 3 degrees.
    press(&p, QPoint(104 + 32, 104));
    EXPECT_EQ(p.DragPart(), lppDiffuse);
    // This is 34 right and 0 up from (103, 103). The light's heading is 0, so the angle between
    // them is 0 and the doubled value is raised to 3.
    moveTo(&p, QPoint(104 + 33, 103));
    EXPECT_EQ(p.Diffuse(), 3.0f);
    // Square to it the cone opens to twice the angle.
    moveTo(&p, QPoint(103, 104 + 40));
    // The pointer is 0 across and 41 down, which is -90 degrees; doubled without its sign that
    // makes a spread of 180.
    EXPECT_NEAR(p.Diffuse(), 2 * std::fabs(std::atan2(-41.0, 0.0) * 180 / kPi), 1e-4);
    // Behind the light it cannot open beyond 180.
    moveTo(&p, QPoint(104 - 40, 103));
    // 39 to the left lies 180 degrees from the heading. Doubling gives 360, which is cut to 180.
    EXPECT_EQ(p.Diffuse(), 180.0f);
    release(&p, QPoint(64, 103));
}

TEST(LightPreview, aPointLightMovesOnEveryClickAndShowsNoAimHandles) {
    PreviewOver v({10, 10, 400, 100});
    TLightPreview& p = v.preview;
    p.SetParams(lightOf(lkPoint, 30, 60, 60), kLightDefaultAmbient, 0, true);
    // A click where a directional light has its angle handle moves it.
    const float heading = p.Heading();
    // The point is 20 right of the centre. A directional light could take this press as a grab of
    // its angle handle, but a point light must start a position drag at once.
    press(&p, QPoint(104 + 20, 104));
    EXPECT_EQ(p.DragPart(), lppPos);
    EXPECT_EQ(p.Pos(), QPoint(124, 104));
    EXPECT_EQ(p.Heading(), heading);
    // Above the 40 pixels high image the handle stops one image height from
    // the centre while the position holds at one and a half.
    moveTo(&p, QPoint(124, 0));
    EXPECT_EQ(p.Pos(), QPoint(124, 104 - 40));
    // The pointer is 104 pixels above the centre of a 40 pixel high image, or -2.6 heights, which
    // is held at -1.5. The drawn handle has the tighter limit of one height, hence 104 - 40 above.
    EXPECT_EQ(p.Y(), -1.5f);
    // The position counts in image widths from the centre, so 20 pixels of 160 are 0.125. The
    // vertical limit leaves it untouched.
    EXPECT_EQ(p.X(), 20.0f / 160);
    release(&p, QPoint(124, 0));
}

// The thumbnail is lit as the filter lights: worked out here for the pixel
// under a light at height 0 and for one out of its reach.
TEST(LightPreview, theThumbnailIsLitAsWorkedOutByHand) {
    FltDocument doc(100, 100);
    // Painted before the core and the preview are attached, so the thumbnail is made from the flat
    // grey and each expected colour starts from 100.
    paintFlat(doc, 100);
    CFlt4Core core(&doc.win, doc.flow(), 0, fltLighting4, false);
    ASSERT_TRUE(core.CheckParams());
    TLightPreview p;
    p.resize(208, 208);
    ASSERT_TRUE(p.Attach(core));
    SFltLight l = lightOf(lkPoint, 0, 0, 0);
    l.power = 50;
    // A tenth of the 160 pixel side. The centre pixel (80, 80) is inside it and (2, 3), more than
    // 100 pixels away, is well outside.
    l.range = 10; // a reach of 16 thumbnail pixels
    l.posz = 0;
    struct Case {
        uint32_t ambient;
        int32_t lightness;
        uint32_t under, far;
    };
    // Under the light: 100 + trunc(channel x 50 / 100) (R 252, G 249,
    // B 233); the ambient adds colour x lightness / 100 - 255.
    const Case cases[] = {
        {0xFFFFFFFFu, 100, 0xFFE2E0D8u, 0xFF646464u},
        {0xFFFFFFFFu, 50, 0xFF626058u, 0xFF000000u},
        {0xFF000000u, 100, 0xFF000000u, 0xFF000000u},
    };
    for (const Case& c : cases) {
        p.SetParams(l, c.ambient, c.lightness, true);
        // At lightness 100 white adds 255 - 255 = 0, so red is 100 + 126 = 226 (E2). At 50 it adds
        // 127 - 255 = -128 and red falls to 98 (62).
        EXPECT_EQ(p.Work().Seek(80, 80)->all, c.under) << c.lightness;
        // With no light only the ambient acts on the grey: 100 + 0 stays 100 (64), while 100 - 128
        // would be negative and is held at 0.
        EXPECT_EQ(p.Work().Seek(2, 3)->all, c.far) << c.lightness;
    }
}

// Works the side view alone, without a form or a core: first the height, then the tilt on the ring
// of 24, then the spread on the ring of 32.
TEST(LightControl, dragsSetHeightTiltAndSpreadWithinTheirLimits) {
    TLightControl c;
    c.resize(88, 208);
    c.show();
    // The track leaves 38 pixels free at either end, 76 in all, so 132 of the 208 are left for the
    // height.
    EXPECT_EQ(c.InnerHeight(), 208 - 76);
    // The kind is set before the parameters because a point light drops tilt and spread, as the
    // end of this test shows.
    c.SetKind(lkWarm);
    c.SetParams(0.5f, 1.8f, 2.0f, 30, 20);
    const int32_t cy = int32_t(c.DistancePos().y);
    // A height of 0.5 lies in the middle of the control: 0.5 * 132 + 38 = 104.
    EXPECT_EQ(cy, int32_t(std::trunc(0.5 * 132 + 38)));
    // The track's top is the highest the light goes.
    press(&c, QPoint(20, 0));
    EXPECT_EQ(c.Distance(), 1.0f);
    release(&c, QPoint(20, 0));
    // Read again after the drag, since both rings move with the light. 44 is the middle of the 88
    // pixel width.
    const QPoint light(44, int32_t(c.DistancePos().y));
    // On the ring of radius 24: straight right lays it flat, down points it
    // down.
    press(&c, light + QPoint(24, 0));
    EXPECT_EQ(c.Pitch(), 90.0f);
    moveTo(&c, light + QPoint(0, 30));
    EXPECT_EQ(c.Pitch(), 0.0f);
    moveTo(&c, light + QPoint(-30, 1));
    EXPECT_EQ(c.Pitch(), 0.0f) << "beyond straight down it stays at 0";
    release(&c, light);
    // On the ring of radius 32 the spread: along the beam it closes to 3.
    press(&c, light + QPoint(0, 32));
    // The tilt is 0 here, so the beam points straight down and a press below the light lies on it.
    // The angle is 0 and the spread stops at its lower limit.
    EXPECT_EQ(c.Diffuse(), 3.0f);
    moveTo(&c, light + QPoint(40, 0));
    // Straight right is 90 degrees off the downward beam, and twice that is 180.
    EXPECT_NEAR(c.Diffuse(), 180.0f, 1e-4);
    release(&c, light);
    // A point light only moves, and keeps neither tilt nor spread.
    c.SetKind(lkPoint);
    c.SetParams(0.5f, 1.8f, 2.0f, 30, 20);
    EXPECT_EQ(c.Pitch(), 0.0f);
    EXPECT_EQ(c.Diffuse(), 0.0f);
}

// ---------------------------------------------------------------------------
// The lighting dialog.

class LightingDlg : public ::testing::Test {
protected:
    // The core must know the document, the flow and the routine before the form attaches to it, so
    // a failure here stops the test before any value is read.
    void SetUp() override {
        ASSERT_TRUE(core.SetParams(&doc.win, doc.flow(), 0, fltLighting4, false));
        ASSERT_TRUE(form.Attach(&core));
    }
    // Runs while the form, the core and the document all still exist, since the members are only
    // destroyed after TearDown.
    void TearDown() override { core.Revert(); }
    // Sets the box and then calls the form's handler with that box as the sender, which loads the
    // chosen kind's row of values.
    void choose(TLightKind k) {
        form.CmbK->setCurrentIndex(k);
        form.ValueChange(form.CmbK);
    }
    // First member on purpose: the form reads the remembered values, so they have to be at their
    // defaults before it is built.
    LightingMemoryGuard memory;
    ManualClockScope clock;
    FltDocument doc{100, 80};
    CFlt4Core core;
    TFormLighting4 form;
};

TEST_F(LightingDlg, opensAtThePointLightInTheCentre) {
    EXPECT_EQ(form.CmbK->currentIndex(), int(lkPoint));
    EXPECT_EQ(form.NumX.Value(), 0.0f);
    // Positions are typed in layer pixels from the centre, and the limits follow the 100 x 80
    // layer: 100 to the right and 80 upwards.
    EXPECT_EQ(form.NumX.ValueMax(), 100.0f);
    EXPECT_EQ(form.NumY.ValueMin(), -80.0f);
    EXPECT_EQ(form.FCurData.posx, 0.5f);
    EXPECT_EQ(form.FCurData.power, 300);
    EXPECT_EQ(form.FCurData.range, 100);
    EXPECT_EQ(form.FCurData.color.all, kLightDefaultColour);
    EXPECT_EQ(uint32_t(form.FCurParam.data0.all), kLightDefaultAmbient);
    EXPECT_EQ(form.FCurParam.count, 1);
    EXPECT_EQ(form.FCurParam.eachLen, 56);
    // The record points at the light inside the form and so is only good while the form lives.
    // Whoever keeps the values needs a light of their own for it to point to.
    EXPECT_EQ(form.FCurParam.data, &form.FCurData);
    EXPECT_FALSE(fltLineEdit(form.EditH)->isEnabled());
    EXPECT_EQ(form.windowTitle().toStdString(), "照明");
}

// Switching kind replaces all the values of the light, so each pass is independent of the one
// before. The point light is tried between the two aimed kinds to show that its zeros do not stay
// behind.
TEST_F(LightingDlg, eachKindLoadsItsRowOfTheTable) {
    struct Case {
        TLightKind kind;
        float tilt, heading, spread, intensity, range;
        bool aimed;
    };
    const Case cases[] = {
        {lkWarm, 30, 120, 10, 180, 200, true},
        {lkPoint, 0, 0, 0, 300, 100, false},
        {lkSpot, 30, 120, 10, 180, 200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        choose(c.kind);
        EXPECT_EQ(form.NumP.Value(), c.tilt);
        EXPECT_EQ(form.NumH.Value(), c.heading);
        EXPECT_EQ(form.NumF.Value(), c.spread);
        EXPECT_EQ(form.NumI.Value(), c.intensity);
        EXPECT_EQ(form.NumR.Value(), c.range);
        for (QWidget* wdg : std::initializer_list<QWidget*>{fltLineEdit(form.EditH), fltLineEdit(form.EditP),
                                                            fltLineEdit(form.EditF), form.LabelH})
            EXPECT_EQ(wdg->isEnabled(), c.aimed);
        EXPECT_EQ(form.FCurData.kind, int32_t(c.kind));
        EXPECT_EQ(form.FCurData.wide, c.aimed ? 10 : 0);
        // The sign turns here as in lightOf: heading 120 is stored as theta -2.0944, while the
        // tilt of 30 keeps its sign as 0.5236.
        EXPECT_EQ(form.FCurData.theta, c.aimed ? float(-120 * kPi / 180) : 0.0f);
        EXPECT_EQ(form.FCurData.phi, c.aimed ? float(30 * kPi / 180) : 0.0f);
        EXPECT_EQ(form.FLight->Kind(), c.kind);
        // Only near, because the preview gets the heading back from radians held in a float.
        EXPECT_NEAR(form.FPreview->Heading(), c.heading, 1e-3);
    }
    // A directional light never has a closed cone.
    form.NumF.setValue(0);
    EXPECT_EQ(form.NumF.Value(), 3.0f);
    // The defaults button goes back to the point light, kind box included.
    form.ValueChange(form.ButtonD);
    EXPECT_EQ(form.CmbK->currentIndex(), int(lkPoint));
    EXPECT_FALSE(fltLineEdit(form.EditF)->isEnabled());
    EXPECT_EQ(form.FCurData.wide, 0);
}

// The open dialog works with the typed 120.4 degrees, but what it remembers on OK is whole
// degrees, so the repeat gets 120.
TEST_F(LightingDlg, aFractionalHeadingIsUsedExactlyAndRoundedForTheRepeat) {
    choose(lkSpot);
    form.NumH.setValue(120.4f);
    form.NumX.setValue(25);  // a quarter of the layer's width right
    form.NumY.setValue(-40); // half its height up
    form.NumL.setValue(-20);
    EXPECT_EQ(form.FCurData.theta, float(-double(120.4f) * kPi / 180));
    // 0.5 + 25 / 100 = 0.75 across, and likewise 0.5 - 40 / 80 = 0 down, the upper edge of the
    // layer.
    EXPECT_EQ(form.FCurData.posx, 0.75f);
    EXPECT_EQ(form.FCurData.posy, 0.0f);
    EXPECT_EQ(form.FCurParam.data1.all, -20);
    // Closing with OK is what writes the memory that getLastLightingParams reads below.
    form.done(mrOK);
    sFltObjComplex rec;
    // The record only points to its lights, so it is set up for one element of this size and the
    // light itself is a separate variable that must live as long as the record is used.
    initFltObjComplex(rec, 1, sizeof(SFltLight));
    SFltLight light{};
    ASSERT_TRUE(getLastLightingParams(rec, light));
    EXPECT_EQ(rec.data, &light);
    EXPECT_EQ(light.kind, int32_t(lkSpot));
    EXPECT_EQ(light.theta, float(kPi / 180 * -120));
    EXPECT_EQ(light.phi, float(kPi / 180 * 30));
    EXPECT_EQ(light.wide, 10);
    EXPECT_EQ(light.posx, 0.75f);
    EXPECT_EQ(rec.data1.all, -20);
    EXPECT_EQ(uint32_t(rec.data0.all), kLightDefaultAmbient);
}

TEST_F(LightingDlg, dragsInEitherViewReachTheValuesAndTheOtherView) {
    form.show();
    choose(lkWarm);
    // Half an image width left of the centre, well off the handle.
    press(form.FPreview, QPoint(104 - 80, 104));
    release(form.FPreview, QPoint(104 - 80, 104));
    // The 100 x 80 layer is shown 160 x 128: 80 pixels are half its width.
    EXPECT_FLOAT_EQ(form.NumX.Value(), -50);
    // 0.5 less half a width is 0, the left edge of the layer.
    EXPECT_EQ(form.FCurData.posx, 0.0f);
    EXPECT_NEAR(form.NumH.Value(), 120.0f, 1e-3) << "moving the light keeps its aim";
    // The top of the side view's track is the highest light.
    press(form.FLight, QPoint(10, 0));
    release(form.FLight, QPoint(10, 0));
    EXPECT_EQ(form.NumD.Value(), 300.0f);
    EXPECT_EQ(form.FCurData.posz, 300);
    // The tilt edited by number reaches both views.
    form.NumP.setValue(60);
    EXPECT_EQ(form.FPreview->Pitch(), 60.0f);
    EXPECT_EQ(form.FLight->Pitch(), 60.0f);
}

// What the dialog applies is what the routine makes of its record.
TEST_F(LightingDlg, theAcceptedRecordLightsTheLayerAsTheRoutineDoes) {
    // A second document and core, apart from the fixture's, so that the layer can be changed by
    // the filter and compared with a reference of the same 60 x 40 size.
    FltDocument d(60, 40);
    CFlt4Core c(&d.win, d.flow(), 0, fltLighting4, true);
    ASSERT_TRUE(c.CheckParams());
    sFltObjComplex rec;
    initFltObjComplex(rec, 1, sizeof(SFltLight));
    SFltLight light{};
    ASSERT_TRUE(executeLightingDialog(rec, light, c, nullptr, [](QDialog& dlg) {
        auto& f = dynamic_cast<TFormLighting4&>(dlg);
        f.CmbK->setCurrentIndex(lkWarm);
        f.ValueChange(f.CmbK);
        f.NumH.setValue(45.5f);
        f.done(mrOK);
        return mrOK;
    }));
    EXPECT_EQ(rec.data, &light);
    // The accepted record keeps the fraction: only the repeat's values are rounded to whole
    // degrees.
    EXPECT_EQ(light.theta, float(-double(45.5f) * kPi / 180));
    // The dialog only fills in the record. This call lights the layer, under the same code 74 that
    // the menu test expects in the recording.
    ASSERT_TRUE(c.EventFilter(74, rec));
    EXPECT_EQ(layerPixels(d), filteredReference(60, 40, fltLighting4, &rec, kFltObjComplexSize));
    // Cancel hands back nothing.
    SFltLight untouched = light;
    EXPECT_FALSE(executeLightingDialog(rec, light, c, nullptr, [](QDialog&) { return mrCancelResult; }));
    EXPECT_TRUE(isEqualFltLight(untouched, light));
}

// ---------------------------------------------------------------------------
// The floor dialog.

class FloorDlg : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(core.SetParams(&doc.win, doc.flow(), 0, fltFloor4v3, false));
        // Stands in for the file dialog: it hands over nextFile, and an empty nextFile answers as
        // a cancelled dialog would. Tests set nextFile before they call a button's handler.
        form.AskFile = [this](std::string& p) {
            p = nextFile;
            return !nextFile.empty();
        };
        ASSERT_TRUE(form.Attach(&core));
    }
    void TearDown() override { core.Revert(); }
    // Saves a picture of a single colour into the test's own directory. One colour survives any
    // scaling unchanged, so the tests can name the exact texture pixels they expect.
    std::string writeImage(const char* name, int w, int h, QRgb c) {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(c);
        const std::string p = dir.file(name);
        EXPECT_TRUE(img.save(QString::fromStdString(p), "PNG"));
        return p;
    }
    FloorMemoryGuard memory;
    ManualClockScope clock;
    ScopedUiServices services;
    TempDir dir;
    FltDocument doc{100, 80};
    CFlt4Core core;
    TFormFloor4 form;
    std::string nextFile;
};

// Sets every number away from the centre values and checks the record field by field. The
// positions x and z are stored with 50 added, so 10 becomes 60 and 5 becomes 55.
TEST_F(FloorDlg, theControlsMapOntoTheRecord) {
    EXPECT_FALSE(form.CheckBoxPreview->isChecked()) << "the canvas preview opens off";
    form.X.Num.setValue(10);
    form.Y.Num.setValue(-20);
    form.Z.Num.setValue(5);
    form.H.Num.setValue(90);
    form.P.Num.setValue(-45);
    form.S.Num.setValue(150);
    form.E.Num.setValue(300);
    form.D.Num.setValue(30);
    form.O.Num.setValue(80);
    form.RadT->setChecked(true);
    form.ValueChange(form.RadT);
    form.ChkI->setChecked(false);
    form.ChkL->setChecked(false);
    form.ValueChange(form.ChkL);
    const SFltFloorParam& p = form.FCurParam.sfloor;
    EXPECT_EQ(p.x, 60);
    // This is 80 * 1.5 = 120, scaled by the sky height of 300. Y was typed before E, so the record
    // has to be worked out again when E changes.
    EXPECT_EQ(p.y, float(80 * float(300.0 / 200)));
    EXPECT_EQ(p.z, 55);
    EXPECT_EQ(p.head, float(90 * 0.017453292519943295));
    EXPECT_EQ(p.pitch, float(-45 * 0.017453292519943295));
    EXPECT_EQ(p.bank, 0.0f);
    EXPECT_EQ(p.eye2scr, 150);
    EXPECT_EQ(p.skyheight, 300);
    EXPECT_EQ(int(p.maxfar), 30);
    EXPECT_EQ(p.alpha, 80);
    EXPECT_EQ(int(p.clear), 1);
    EXPECT_EQ(int(p.drawfar), 0);
    EXPECT_EQ(int(p.useOrgPic), 0);
    // One bit for each plane, so 3 means both are on. Switching the ceiling off below clears the
    // lowest bit and leaves 2.
    EXPECT_EQ(int(p.texEnbFlag), 3);
    EXPECT_EQ(int(p.texTypeFlag), 0);
    EXPECT_EQ(int(p.version), 3);
    // With no image file chosen both textures come from the layer, so the sizes are those of the
    // 100 x 80 document.
    EXPECT_EQ(int(p.tex0w), 100);
    EXPECT_EQ(int(p.tex1h), 80);
    EXPECT_FALSE(form.FCell->isEnabled()) << "a transparent fog has no colour";
    // One plane stays on.
    form.ChkR->setChecked(false);
    form.ValueChange(form.ChkR);
    // The box of the last plane left is locked, so the two can never both be switched off. The
    // button for the ceiling's image is locked along with its plane.
    EXPECT_FALSE(form.ChkF->isEnabled());
    EXPECT_FALSE(form.Btn1->isEnabled());
    EXPECT_EQ(int(form.FCurParam.sfloor.texEnbFlag), 2);
}

TEST_F(FloorDlg, anImageFileIsSqueezedInto256AndTheLayerComesBackOnRelease) {
    // Taken before any file is loaded. Both planes start with the layer's picture, so this one
    // copy serves for the floor's check and for the release of the ceiling.
    const std::vector<uint32_t> fromLayer = texturePixels(*form.FCurTex[0]);
    nextFile = writeImage("ceiling.png", 1000, 500, qRgb(200, 100, 50));
    form.ValueChange(form.Btn1);
    EXPECT_TRUE(form.FRoofTex);
    EXPECT_TRUE(form.Btn2->isEnabled());
    const SFltFloorParam& p = form.FCurParam.sfloor;
    // The record keeps the size of the file, 1000 x 500, although the texture itself is scaled to
    // 256 x 256 and loses those proportions.
    EXPECT_EQ(int(p.tex0w), 1000);
    EXPECT_EQ(int(p.tex0h), 500);
    EXPECT_EQ(int(p.texTypeFlag), 1);
    EXPECT_EQ(form.FCurParam.stex[0].path, nextFile);
    EXPECT_EQ(form.FCurTex[0]->FPSZ().x, 256);
    // The vector's length also proves the height, which the line above does not check. 200, 100,
    // 50 are C8, 64, 32.
    EXPECT_EQ(texturePixels(*form.FCurTex[0]), std::vector<uint32_t>(256 * 256, 0xFFC86432u));

    // A file that cannot be read warns with its path and keeps the texture.
    const std::string bad = dir.file("broken.png");
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the handler tries to read it.
    std::ofstream(bad) << "not a picture";
    nextFile = bad;
    form.ValueChange(form.Btn3);
    ASSERT_EQ(services.ui.warnings.size(), 1u);
    EXPECT_EQ(services.ui.warnings[0], "画像ファイルを開くことができませんでした\r    path = " + bad);
    EXPECT_FALSE(form.FFloorTex);
    EXPECT_FALSE(form.Btn4->isEnabled());
    EXPECT_EQ(texturePixels(*form.FCurTex[1]), fromLayer);
    // Cancelling the file dialog changes nothing and warns of nothing.
    nextFile.clear();
    form.ValueChange(form.Btn3);
    EXPECT_EQ(services.ui.warnings.size(), 1u);

    // Release: the ceiling is the layer's picture again.
    form.ValueChange(form.Btn2);
    EXPECT_FALSE(form.FRoofTex);
    EXPECT_FALSE(form.Btn2->isEnabled());
    EXPECT_EQ(int(form.FCurParam.sfloor.tex0w), 100);
    EXPECT_EQ(int(form.FCurParam.sfloor.texTypeFlag), 0);
    EXPECT_TRUE(form.FCurParam.stex[0].path.empty());
    EXPECT_EQ(texturePixels(*form.FCurTex[0]), fromLayer);
}

TEST_F(FloorDlg, theRepeatTakesTheLastValuesAndTheKeptImage) {
    const std::vector<uint32_t> fromLayer = texturePixels(*form.FCurTex[1]);
    nextFile = writeImage("ceiling.png", 300, 200, qRgb(10, 20, 30));
    form.ValueChange(form.Btn1);
    form.X.Num.setValue(-7);
    form.E.Num.setValue(50);
    form.Y.Num.setValue(3);
    // Copied while the form is open, to be compared byte by byte with what the repeat builds.
    const SFltFloorParam shown = form.FCurParam.sfloor;
    form.done(mrOK);

    SFltFloor rec;
    initFltFloor(rec);
    // The record only points at its textures, so these two belong to the caller and must outlive
    // every use of rec.
    TMTC t0, t1;
    ASSERT_TRUE(getLastFloorParams(rec, t0, t1, core));
    EXPECT_EQ(std::memcmp(&rec.sfloor, &shown, sizeof shown), 0) << "the same 63 bytes as the dialog's";
    EXPECT_EQ(rec.stex[0].tc, &t0);
    // The 300 x 200 image was kept as scaled pixels: 10, 20, 30 are 0A, 14, 1E.
    EXPECT_EQ(texturePixels(t0), std::vector<uint32_t>(256 * 256, 0xFF0A141Eu));
    EXPECT_EQ(texturePixels(t1), fromLayer);
    // The repeat gets the ceiling as pixels and not as a file name, so it does not have to read
    // the image file again.
    EXPECT_TRUE(rec.stex[0].path.empty());
}

// ---------------------------------------------------------------------------
// Both from the Filter menu of the main window.

uint64_t hashLayers(TPaper& P) {
    // Folds the pixels of all layers into one number, in layer, row and column order, so a pixel
    // that moves changes it as well as one that changes colour. Layers without an image add
    // nothing, and neither the layer count nor the sizes go in.
    uint64_t h = 1469598103934665603ull;
    CLayerMngr& lm = P.layers();
    for (int32_t i = 0; i < lm.Count(); ++i)
        if (const CLayerData* l = lm.getLayer(i); l->imageTC)
            for (int32_t y = 0; y < l->imageTC->imageSize.y; ++y)
                for (int32_t x = 0; x < l->imageTC->imageSize.x; ++x)
                    h = (h ^ l->imageTC->getColor(x, y)) * 1099511628211ull;
    return h;
}

class LightingFloorMenu : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        appProfile().eventWait = 0;
        // Set before the form opens and pointed at the test's own directory, so nothing is read
        // from or left in the user's presets.
        appProfile().presetPath = dir.path().string();
        openForm();
        ASSERT_TRUE(form->createNewPaper(90, 60, "lf", false, 72));
        w = form->AC();
        ASSERT_NE(w, nullptr);
        // Two recorded fills, so the replay starts from the same picture.
        TPaper& P = *w->paper;
        form->GetStroke()->SetDrawColor(0x002060C0u);
        ASSERT_TRUE(
            P.eventFillRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{5, 5}, sFPos{50, 40}, true, true));
        form->GetStroke()->SetDrawColor(0x00C08020u);
        ASSERT_TRUE(
            P.eventFillRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{30, 20}, sFPos{85, 55}, true, true));
        settle(w);
    }
    // -1 stands for a paper without an undo manager, which cannot be mistaken for an empty undo
    // list.
    int32_t undoCount() const { return w->paper->undoMngr() ? w->paper->undoMngr()->getUndoCnt() : -1; }
    int filterEvents(uint32_t from, int code) const {
        int n = 0;
        // A packet with the wanted code counts 1 and any other in this group 100, so a result of 1
        // proves both that the event was recorded and that it came alone: one stray beside it
        // would give 101.
        for (const SFltPacket& p : fltPacketsOf(*w->paper->recorder(), from))
            if (p.group == EVG_FILTER_COMPLEX) n += p.code == code ? 1 : 100;
        return n;
    }
    std::string repeatCaption() {
        // The caption is refreshed first, as it names the last filter. Anything from the tab on,
        // where Qt menus put the shortcut, is cut off; without a tab the whole text is returned.
        form->updateAction(ActFilterRepeat);
        const std::string s = form->action(ActFilterRepeat)->text().toStdString();
        return s.substr(0, s.find('\t'));
    }

    LightingMemoryGuard lighting;
    FloorMemoryGuard floor;
    TDrawWindow* w = nullptr;
};

// Runs both entries one after the other on the same document. Each pass takes its own starting
// hash, undo count and recording position, so the second does not depend on the first.
TEST_F(LightingFloorMenu, eachEntryRecordsOneEventAndOneUndoStepAndRepeatsUnderItsName) {
    struct Case {
        eMainAction action;
        int code;
        const char* caption;
        std::function<void(QDialog&)> fill;
    };
    const Case cases[] = {
        {actFilterLighting, 74, "照明(&L)",
         [](QDialog& d) {
             auto& f = dynamic_cast<TFormLighting4&>(d);
             f.CmbK->setCurrentIndex(lkSpot);
             f.ValueChange(f.CmbK);
             clickOK(f.ButtonOK);
         }},
        {actFilterFloor, 99, "床(&L)",
         [](QDialog& d) {
             auto& f = dynamic_cast<TFormFloor4&>(d);
             f.H.Num.setValue(30);
             clickOK(f.ButtonOK);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        form->updateAction(c.action);
        EXPECT_TRUE(form->action(c.action)->isEnabled());
        const uint64_t before = hashLayers(*w->paper);
        const uint32_t from = w->paper->recorder()->curLength;
        const int32_t undo = undoCount();
        // Cleared so that the check after the command shows the filter itself set it and not the
        // fills from SetUp.
        w->setModified(false);
        // The answer has to be in place before the action starts, since executeAction does not
        // return until the modal dialog is closed.
        answerModal<QDialog>(c.fill);
        form->executeAction(c.action);
        settle(w);
        const uint64_t once = hashLayers(*w->paper);
        EXPECT_NE(once, before);
        EXPECT_EQ(filterEvents(from, c.code), 1);
        EXPECT_EQ(undoCount(), undo + 1);
        EXPECT_TRUE(w->isModified());
        EXPECT_EQ(repeatCaption(), c.caption);

        form->executeAction(ActEditUndo);
        settle(w);
        EXPECT_EQ(hashLayers(*w->paper), before) << "undo gives the layer back byte for byte";
        // The redo brings the filtered layer back, so the repeat below is a second application and
        // its result can be told from the first.
        form->executeAction(ActEditRedo);
        settle(w);
        EXPECT_EQ(hashLayers(*w->paper), once);

        // Without Alt the repeat asks nothing; with Alt its dialog opens,
        // and cancelling it leaves the layer.
        const uint32_t again = w->paper->recorder()->curLength;
        form->executeAction(ActFilterRepeat);
        settle(w);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(filterEvents(again, c.code), 1);
        const uint64_t twice = hashLayers(*w->paper);
        EXPECT_NE(twice, once);
        bool asked = false;
        services.ui.pressKey(VK_MENU_);
        // This answer only notes that a dialog came up and never presses OK, so the layer has to
        // stay as it was.
        answerModal<QDialog>([&](QDialog&) { asked = true; });
        form->executeAction(ActFilterRepeat);
        services.ui.releaseKey(VK_MENU_);
        settle(w);
        EXPECT_TRUE(asked);
        EXPECT_EQ(hashLayers(*w->paper), twice);
    }

    // The recording replays into a fresh document to the same layers.
    w->StopMergeThread();
    // Hashed after the merge thread has stopped, as is done for the replayed window below, so both
    // sums are taken with the layers at rest.
    const uint64_t recorded = hashLayers(*w->paper);
    const std::string file = dir.file("light.fze");
    ASSERT_TRUE(SaveEventFile(file, *w->paper, false, -1, -1, true));
    TDrawWindow* v = form->openEventFile(file, false);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(playOut(v));
    settle(v);
    v->StopMergeThread();
    EXPECT_EQ(hashLayers(*v->paper), recorded);
}

TEST_F(LightingFloorMenu, aFloorWithAnImageCeilingReplaysFromTheRecording) {
    const std::string png = dir.file("sky.png");
    {
        QImage img(1000, 500, QImage::Format_ARGB32);
        // A gradient, so that a ceiling replayed turned, shifted or scaled otherwise changes the
        // hash, which one flat colour would hide. x / 4 and y / 2 both end at 249 and stay within
        // a channel.
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 1000; ++x) img.setPixel(x, y, qRgb(x / 4, y / 2, 90));
        ASSERT_TRUE(img.save(QString::fromStdString(png), "PNG"));
    }
    const uint32_t from = w->paper->recorder()->curLength;
    ASSERT_TRUE(runDialogFilter(
        *w, actFilterFloor, false,
        [](QDialog& d) {
            auto& f = dynamic_cast<TFormFloor4&>(d);
            f.ValueChange(f.Btn1);
            EXPECT_EQ(int(f.FCurParam.sfloor.tex0w), 1000);
            f.P.Num.setValue(-20);
            f.done(mrOK);
            return mrOK;
        },
        [&](std::string& p) {
            p = png;
            return true;
        }));
    settle(w);
    EXPECT_EQ(filterEvents(from, 99), 1);
    w->StopMergeThread();
    const uint64_t recorded = hashLayers(*w->paper);
    const std::string file = dir.file("floor.fze");
    ASSERT_TRUE(SaveEventFile(file, *w->paper, false, -1, -1, true));
    TDrawWindow* v = form->openEventFile(file, false);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(playOut(v));
    settle(v);
    v->StopMergeThread();
    EXPECT_TRUE(services.ui.warnings.empty()) << "the ceiling image travels with the recording";
    EXPECT_EQ(hashLayers(*v->paper), recorded);
}

TEST_F(LightingFloorMenu, runningOutOfMemoryInsideAnEntryWarnsAndLeavesTheDocumentUsable) {
    for (eMainAction a : {actFilterLighting, actFilterFloor}) {
        SCOPED_TRACE(int(a));
        // The warnings of the first entry are dropped, so the count of one below holds for each
        // entry on its own.
        services.ui.warnings.clear();
        const uint64_t before = hashLayers(*w->paper);
        const uint32_t events = w->paper->recorder()->eventCnt;
        // The return type is spelled out because the body only throws; without a return statement
        // it would be deduced as void.
        EXPECT_FALSE(runDialogFilter(*w, a, false, [](QDialog& d) -> int32_t {
            // The canvas preview is showing when the memory runs out.
            auto& f = dynamic_cast<TFormFilter&>(d);
            f.CheckBoxPreview->setChecked(true);
            // setChecked does not send Qt's clicked signal, so the handler is called by hand to
            // put the preview on the canvas before the exception.
            f.CheckBoxPreviewClick();
            throw std::bad_alloc();
        }));
        settle(w);
        ASSERT_EQ(services.ui.warnings.size(), 1u);
        EXPECT_EQ(services.ui.warnings[0], kPaperMemErrorText);
        // The hash was taken before the dialog, so an equal one means that the canvas preview was
        // taken back while the exception was handled.
        EXPECT_EQ(hashLayers(*w->paper), before);
        EXPECT_EQ(w->paper->recorder()->eventCnt, events);
        // No dialog answer is passed here, so the command has to run from its remembered values.
        // The guards reset those and nothing was accepted in this test, so they are the defaults.
        EXPECT_TRUE(runDialogFilter(*w, a, true)) << "the next command still runs";
        settle(w);
    }
}

// Not a check: pictures for a person to look at, written where
// ZUL_SCREENSHOT_DIR says: the Filter menu's drawing entries, the lighting
// dialog with its views and the floor dialog.
TEST_F(LightingFloorMenu, PicturesOfTheLightingAndFloorDialogs) {
    const char* shots = std::getenv("ZUL_SCREENSHOT_DIR");
    if (!shots) GTEST_SKIP() << "not a check: pictures for a person to look at";
    // Handles the waiting events and then leaves the dialog 150 ms to draw its views before the
    // picture is taken. The directory must exist already, as saving does not create it.
    const auto shoot = [&](QDialog& d, const char* name) {
        QCoreApplication::processEvents();
        QTest::qWait(150);
        d.grab().save(QString(shots) + "/" + name);
    };
    runDialogFilter(*w, actFilterLighting, false, [&](QDialog& d) {
        auto& f = dynamic_cast<TFormLighting4&>(d);
        f.show();
        f.CmbK->setCurrentIndex(lkSpot);
        f.ValueChange(f.CmbK);
        f.NumX.setValue(-20);
        shoot(d, "lighting_dialog.png");
        // Both dialogs are cancelled, so the floor is pictured over the same layer as the
        // lighting.
        return mrCancelResult;
    });
    runDialogFilter(*w, actFilterFloor, false, [&](QDialog& d) {
        d.show();
        shoot(d, "floor_dialog.png");
        return mrCancelResult;
    });
}

} // namespace
