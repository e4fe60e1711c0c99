// The ruler option frame: the rows each kind of ruler shows and where, the
// values its labels show, the dial's Shift steps and the slider reports,
// driven through synthesised input.
#include "options/FrameOptRuler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "controls/GraphicTrackbar.h"
#include "controls/NumLabel.h"
#include "controls/NumMngr.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "support/RecordingUiServices.h"

namespace {

// Key code for services.ui.pressKey. The dial test sets it together with Qt::ShiftModifier, so the
// key state of the services and the Qt event agree.
constexpr int32_t VK_SHIFT_ = 0x10;
constexpr long double kPiL = 3.14159265358979323846264338327950288L;

// Works in long double and rounds to float once at the end. The last test compares the result with
// the frame's angle for exact equality, where a rounding in between could differ in the last bit.
float radians(float degrees) {
    return static_cast<float>(static_cast<long double>(degrees) * kPiL / 180.0L);
}

// The point of the dial at an angle (degrees, clockwise from the right).
QPoint dialPoint(const QWidget& dial, double degrees, double radius = 12) {
    const double a = degrees * M_PI / 180;
    // Rounding to whole pixels moves the angle: at radius 12 one pixel is almost 5 degrees. Tests
    // therefore work out what they expect from the returned point with dialDegrees, and not from
    // the angle they asked for.
    return QPoint(int(std::lround(dial.width() / 2.0 + radius * std::cos(a))),
                  int(std::lround(dial.height() / 2.0 + radius * std::sin(a))));
}

// The angle the dial reads at a pixel, as a second way of working it out:
// 0 at the right, growing clockwise (y grows downwards), -180 .. 180.
double dialDegrees(const QWidget& dial, QPoint p) {
    return std::atan2(p.y() - dial.height() / 2.0, p.x() - dial.width() / 2.0) * 180 / M_PI;
}

// Which of the frame's rows are shown.
struct SRowsShown {
    // The order matters, since rowsShown and the case table fill these by position: {true, true,
    // false, true, false} means angle, opacity and snap.
    bool angle, opacity, lock, snap, diameters;
    bool operator==(const SRowsShown&) const = default;
};

// The two diameter rows count as one and must both be visible, so a single one showing reads as
// none. For the plain widgets isHidden looks at their own hidden state, not at whether the frame
// is on screen.
SRowsShown rowsShown(const TFrameOptRuler& f) {
    return {!f.tbrRot()->isHidden(), f.OpacityRow().isVisible(), !f.chkLockHeight()->isHidden(),
            !f.cmbSnapWay()->isHidden(), f.DiameterXRow().isVisible() && f.DiameterYRow().isVisible()};
}

// Rows are compared as text so that a failure prints them by name, as in "angle 1 opacity 1 lock 0
// snap 1 diameters 0".
std::string describe(const SRowsShown& s) {
    return std::string("angle ") + (s.angle ? "1" : "0") + " opacity " + (s.opacity ? "1" : "0") + " lock " +
           (s.lock ? "1" : "0") + " snap " + (s.snap ? "1" : "0") + " diameters " + (s.diameters ? "1" : "0");
}

// Returns a visible ruler owned by the caller. The concrete type follows the switch, and the tests
// rely on that when they cast the base pointer back with static_cast.
std::unique_ptr<TRulerData> makeRuler(TRulerType type) {
    const sRect area{0, 0, 400, 300};
    std::unique_ptr<TRulerData> r;
    switch (type) {
    case typeRulerPersOne:
    case typeRulerPersTwo:
    case typeRulerPersThree: {
        // Held by its own type first, because the starting layout is chosen by a method of
        // TPerspectiveData before the pointer moves into the base one.
        auto p = std::make_unique<TPerspectiveData>(false);
        if (type == typeRulerPersOne)
            p->initOnePointParam(area);
        else if (type == typeRulerPersTwo)
            p->initTwoPointParam(area);
        else
            p->initThreePointParam(area);
        r = std::move(p);
        break;
    }
    case typeRulerParallel:
        r = std::make_unique<TParallelData>(false);
        break;
    case typeRulerRadiation:
        r = std::make_unique<TRadiantData>(area, false);
        break;
    // Takes typeRulerCircle and any type not named above.
    default:
        r = std::make_unique<TCircleRulerData>(area, false);
        break;
    }
    r->setVisible(true);
    return r;
}

class RulerFrame : public ::testing::Test {
protected:
    void SetUp() override {
        frame.resize(200, 160);
        frame.show();
        // The callbacks only record the sender's address. Tests compare these pointers for
        // identity and never follow them.
        frame.FOnChange = [this](const void* s) { changes.push_back(s); };
        frame.FOnMouseDownTrackBar = [this](const void* s) { downs.push_back(s); };
        frame.FOnMouseUpTrackBar = [this](const void* s) { ups.push_back(s); };
    }
    // Declared before the frame, so the services exist before it is built and outlive it.
    ScopedUiServices services;
    TFrameOptRuler frame;
    std::vector<const void*> changes, downs, ups;
};

} // namespace

// ---- the frame alone ----

TEST_F(RulerFrame, EachKindShowsItsRowsAndARadialRulerItsOpacityFirst) {
    struct Case {
        TRulerType type;
        bool visible;
        SRowsShown rows;
    };
    // A hidden ruler hides all its rows, except that a parallel ruler keeps its snap row.
    const Case cases[] = {
        {typeRulerPersOne, true, {true, true, true, false, false}},
        {typeRulerPersTwo, true, {true, true, true, false, false}},
        {typeRulerPersThree, false, {false, false, false, false, false}},
        {typeRulerPersTwo, false, {false, false, false, false, false}},
        {typeRulerParallel, true, {true, true, false, true, false}},
        {typeRulerParallel, false, {false, false, false, true, false}},
        {typeRulerRadiation, true, {false, true, false, false, false}},
        {typeRulerRadiation, false, {false, false, false, false, false}},
        {typeRulerCircle, true, {true, true, false, false, true}},
        {typeRulerCircle, false, {false, false, false, false, false}},
    };
    // One frame serves all the cases, so each initView must also undo the rows and positions left
    // by the kind before it.
    for (const Case& c : cases) {
        auto r = makeRuler(c.type);
        r->setVisible(c.visible);
        frame.initView(r.get(), false);
        EXPECT_EQ(describe(rowsShown(frame)), describe(c.rows)) << int(c.type) << " visible " << c.visible;
        // The positions are measured from the angle caption, which serves as the reference even
        // for kinds that do not show the angle row.
        const int32_t captionTop = frame.lblRot()->y();
        const int32_t sliderTop = frame.OpacityRow().slider->y();
        const int32_t valueTop = frame.OpacityRow().edit->y();
        if (c.type == typeRulerRadiation) {
            // In the angle row's place: the slider 4 above its caption.
            EXPECT_EQ(sliderTop, captionTop - 4);
            EXPECT_EQ(valueTop, captionTop);
        } else {
            EXPECT_EQ(sliderTop, captionTop + 28) << int(c.type);
            EXPECT_EQ(valueTop, captionTop + 31) << int(c.type);
        }
        if (c.rows.diameters) {
            // QRect::bottom() is the last row inside the rectangle, top + height - 1, hence the +
            // 1 before each gap. A value box at top 50 and 16 high has its bottom at 65, ends at
            // 66, and the first diameter slider starts 10 below that, at 76.
            const QRect first = frame.DiameterXRow().slider->geometry();
            EXPECT_EQ(first.top(), frame.OpacityRow().edit->geometry().bottom() + 1 + 10);
            EXPECT_EQ(frame.DiameterXRow().edit->y(), first.top() + 2);
            EXPECT_EQ(frame.DiameterYRow().slider->y(), first.bottom() + 1 + 6);
        }
        // This also covers the hidden parallel ruler, whose snap row stays in the same place below
        // the opacity row although that row is hidden.
        if (c.rows.snap) {
            EXPECT_EQ(frame.lblSnapWay()->y(), frame.OpacityRow().edit->geometry().bottom() + 1 + 10);
            EXPECT_EQ(frame.cmbSnapWay()->y(), frame.lblSnapWay()->y() - 3);
        }
    }
    EXPECT_TRUE(changes.empty()) << "showing a ruler is no change";
}

TEST_F(RulerFrame, LabelsShowDiametersOpacityAndAngleAsTheRulerHasThem) {
    TCircleRulerData c(sRect{0, 0, 400, 300}, false);
    c.setVisible(true);
    SCircleRulerData d = c.rulerData();
    // The labels show diameters, so the radii are doubled: 120.5 reads 241 and 40 reads 80.
    d.radius = {120.5f, 40};
    c.copyData(d);
    c.setDens(204);
    frame.initView(&c, false);
    EXPECT_EQ(frame.DiameterXRow().edit->text(), "241");
    EXPECT_EQ(frame.DiameterYRow().edit->text(), "80");
    EXPECT_EQ(frame.OpacityRow().edit->text(), "80");

    // The edited record with useEditData, the stored one without.
    SCircleRulerData e = d;
    // Only the temporary record gets these radii. The second initView below has to find 241 again,
    // which shows that the stored record was not touched.
    e.radius = {10, 20};
    c.setTmpRulerData(e);
    frame.initView(&c, true);
    EXPECT_EQ(frame.DiameterXRow().edit->text(), "20");
    frame.initView(&c, false);
    EXPECT_EQ(frame.DiameterXRow().edit->text(), "241");

    // Opacity bytes as whole percentages, halves to even, never below 1.
    const std::pair<Byte, const char*> opacities[] = {{204, "80"},  {153, "60"}, {128, "50"},
                                                      {255, "100"}, {1, "1"},    {0, "1"}};
    for (const auto& [dens, shown] : opacities) {
        c.setDens(dens);
        frame.initView(&c, false);
        EXPECT_EQ(frame.OpacityRow().edit->text(), shown) << int(dens);
    }

    // An angle of pi/4 shows "45" until the dial is turned to it.
    TParallelData l(false);
    l.setVisible(true);
    l.setAngle(float(M_PI / 4), false);
    frame.initView(&l, false);
    EXPECT_EQ(frame.lblRotValue()->text(), "45");
    const QPoint at = dialPoint(*frame.tbrRot(), 45);
    // Makes sure the rounded pixel lies exactly on the diagonal. Otherwise the dial would rightly
    // read another angle and the checks below would fail for the wrong reason.
    ASSERT_DOUBLE_EQ(dialDegrees(*frame.tbrRot(), at), 45.0);
    QTest::mousePress(frame.tbrRot(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(frame.tbrRot(), Qt::LeftButton, {}, at);
    EXPECT_FLOAT_EQ(frame.numRot().Value(), 45.0f);
    // The same angle now reads with a decimal, because the value came from the dial and not from
    // the ruler.
    EXPECT_EQ(frame.lblRotValue()->text(), "45.0");
    // Stops the test before back() is called on an empty vector.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), static_cast<const void*>(frame.tbrRot()));
}

TEST_F(RulerFrame, ShiftTurnsTheDialInFifteenDegreeSteps) {
    auto r = makeRuler(typeRulerParallel);
    frame.initView(r.get(), false);
    TGraphicTrackbar& dial = *frame.tbrRot();
    for (double degrees : {50.0, 53.0, 97.0, -37.0, 172.0, -100.0, 7.0}) {
        const QPoint at = dialPoint(dial, degrees);
        // The expected step comes from the angle of the pixel itself. A reading of 48.4 gives
        // 228.4 / 15 = 15.2, so 15 steps from -180, which is 45; a reading of 55 gives 15.7, so 16
        // steps and 60.
        const double read = dialDegrees(dial, at);
        // The nearest 15-degree step, worked out from the pixel.
        const double step = std::floor((read + 180) / 15 + 0.5) * 15 - 180;
        services.ui.pressKey(VK_SHIFT_);
        QTest::mousePress(&dial, Qt::LeftButton, Qt::ShiftModifier, at);
        QTest::mouseRelease(&dial, Qt::LeftButton, Qt::ShiftModifier, at);
        // Released before the second press, which must see no Shift from either source.
        services.ui.releaseKey(VK_SHIFT_);
        // 180 and -180 are the same direction, so both sides are folded to -180 before they are
        // compared.
        const double shifted = frame.numRot().Value() == 180 ? -180 : frame.numRot().Value();
        EXPECT_NEAR(shifted, step == 180 ? -180 : step, 1e-4) << degrees;
        // Stricter than the tolerance above: the stored float must be an exact multiple of 15.
        EXPECT_EQ(std::fmod(std::fabs(frame.numRot().Value()), 15.0f), 0.0f) << degrees;
        // Without Shift the dial takes the pixel's own angle.
        QTest::mousePress(&dial, Qt::LeftButton, {}, at);
        QTest::mouseRelease(&dial, Qt::LeftButton, {}, at);
        EXPECT_NEAR(frame.numRot().Value(), read, 1e-3) << degrees;
    }
}

TEST_F(RulerFrame, TheLeftButtonOnTheDialOrASliderReportsDownAndUp) {
    // A circle ruler shows the angle, the opacity and both diameters, so all four tracks are on
    // screen.
    auto r = makeRuler(typeRulerCircle);
    frame.initView(r.get(), false);
    const std::vector<QWidget*> tracks = {frame.tbrRot(), frame.OpacityRow().slider,
                                          frame.DiameterXRow().slider, frame.DiameterYRow().slider};
    for (QWidget* t : tracks) {
        const QPoint mid(t->width() / 2, t->height() / 2);
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            downs.clear();
            ups.clear();
            QTest::mousePress(t, b, {}, mid);
            QTest::mouseRelease(t, b, {}, mid);
            const size_t expected = b == Qt::LeftButton ? 1 : 0;
            // An assertion and not an expectation, since downs[0] and ups[0] are read next.
            ASSERT_EQ(downs.size(), expected) << t->objectName().toStdString() << " button " << int(b);
            ASSERT_EQ(ups.size(), expected) << t->objectName().toStdString();
            // The widget is cast to TTrackbarBase before the addresses are compared, because in a
            // class with several bases pointers to different bases of one object can differ.
            if (expected) {
                // The slider, as its change reports name it.
                EXPECT_EQ(downs[0], static_cast<const void*>(dynamic_cast<TTrackbarBase*>(t)));
                EXPECT_EQ(ups[0], downs[0]);
            }
        }
    }
    // A press on the caption or on the frame's own background reports nothing.
    downs.clear();
    QTest::mouseClick(frame.lblRot(), Qt::LeftButton);
    QTest::mouseClick(&frame, Qt::LeftButton, {}, QPoint(frame.width() - 2, frame.height() - 2));
    EXPECT_TRUE(downs.empty());
}

TEST_F(RulerFrame, SlidersKeepWholeValuesAndTheSpaceBarLeavesTheLockAlone) {
    auto r = makeRuler(typeRulerPersTwo);
    // Starts the lock from a known state, so that one click must leave it checked.
    static_cast<TPerspectiveData*>(r.get())->setLockHeight(false);
    frame.initView(r.get(), false);
    TTrackbarBase& opacity = *frame.OpacityRow().slider;
    for (int32_t x : {opacity.width() / 3, opacity.width() / 2 + 7, opacity.width() - 12}) {
        changes.clear();
        QTest::mousePress(&opacity, Qt::LeftButton, {}, QPoint(x, opacity.height() / 2));
        QTest::mouseRelease(&opacity, Qt::LeftButton, {}, QPoint(x, opacity.height() / 2));
        const float v = frame.numOpacity().Value();
        EXPECT_EQ(v, std::trunc(v)) << x;
        EXPECT_EQ(frame.OpacityRow().edit->text(), QString::number(int(v)));
        ASSERT_FALSE(changes.empty());
        EXPECT_TRUE(frame.isOpacity(changes.back()));
        // The slider has been moved, so the density comes from the percentage and the 0 passed in
        // must not come back.
        EXPECT_EQ(frame.density(0), rulerPercentToDensity(v));
    }

    QCheckBox& lock = *frame.chkLockHeight();
    lock.setFocus();
    changes.clear();
    // Space normally toggles a QCheckBox that has the focus; this one must stay unchecked and
    // report nothing.
    QTest::keyClick(&lock, Qt::Key_Space);
    EXPECT_FALSE(lock.isChecked());
    EXPECT_TRUE(changes.empty());
    // Hits the box at its left edge, halfway down.
    QTest::mouseClick(&lock, Qt::LeftButton, {}, QPoint(6, lock.height() / 2));
    EXPECT_TRUE(lock.isChecked());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], static_cast<const void*>(&lock));
}

TEST_F(RulerFrame, PercentagesBecomeDensitiesByTruncationAndUntouchedValuesKeepTheirs) {
    // The percentage is multiplied by 2.55 and cut off: 50 is 127.5 and gives 127, 1 is 2.55 and
    // gives 2, 99.9 is 254.7 and gives 254.
    const std::pair<float, Byte> cases[] = {{60, 153},  {80, 204}, {50, 127},
                                            {100, 255}, {1, 2},    {99.9f, 254}};
    for (const auto& [percent, dens] : cases) EXPECT_EQ(rulerPercentToDensity(percent), dens) << percent;
    // A density shown as a percentage often does not come back from it
    // (217 shows as 85.098 and gives 216): the frame keeps what it was given
    // until the user moves the value.
    auto r = makeRuler(typeRulerParallel);
    int32_t notBack = 0;
    // The counter is wider than Byte, which would wrap from 255 to 0 and never end the loop.
    for (int32_t d = 0; d < 256; ++d) {
        r->setDens(Byte(d));
        frame.initView(r.get(), false);
        // The argument is the density the ruler came with, and it must be returned as it is while
        // the value has not been moved.
        EXPECT_EQ(frame.density(Byte(d)), Byte(d)) << d;
        if (rulerPercentToDensity(frame.numOpacity().Value()) != d) ++notBack;
    }
    EXPECT_GT(notBack, 0) << "the guard is needed";
    // Likewise an angle and radii given back exactly.
    auto c = makeRuler(typeRulerCircle);
    auto* circle = static_cast<TCircleRulerData*>(c.get());
    circle->setAngle(0.3f, false);
    frame.initView(c.get(), false);
    // Exact equality: a trip through degrees and back could change the last bit of 0.3.
    EXPECT_EQ(frame.angleRadians(0.3f), 0.3f);
    // Setting the number counts as a move, so the 0.3 passed in is ignored and 30 degrees come
    // back as about 0.5236.
    frame.numRot().setValue(30);
    EXPECT_EQ(frame.angleRadians(0.3f), radians(30));
}
