// The ruler option frame on the palette's option pane: the ruler tool shows
// it for the active ruler; a slider drag or a value edit changes the ruler's
// temporary record while it lasts and records one event at its end (none
// without a change); the ruler pane's list lets the edit and plane buttons
// go; frame edits replay into the same rulers byte for byte.
#include "palette/ToolForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "controls/GraphicTrackbar.h"
#include "controls/ItemPicker.h"
#include "controls/NumMngr.h"
#include "document/Paper.h"
#include "document/Paper_testSupport.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "mainWindowTest.h"
#include "options/FrameOptRuler.h"
#include "palette/PaneButtons.h"
#include "panels/RulerListView.h"
#include "panes/QsDockView.h"
#include "platform/Stream.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/rulerMngr.h"
#include "rulers/rulerRecord.h"
#include "settings/appPrf.h"
#include "support/PlayDriver.h"
#include "view/DrawWin.h"

namespace {

// Extended precision, so that radians() rounds to float once, at its final cast; the dial test
// compares its result with a stored angle for exact equality.
constexpr long double kPiL = 3.14159265358979323846264338327950288L;

float radians(float degrees) {
    return static_cast<float>(static_cast<long double>(degrees) * kPiL / 180.0L);
}

// The point of the dial at an angle (degrees, clockwise from the right).
QPoint dialPoint(const QWidget& dial, double degrees, double radius = 12) {
    // Widget y grows downward, so a positive sine moves down and the angle runs clockwise. On a 40
    // by 40 dial, 90 degrees gives (20, 32).
    const double a = degrees * M_PI / 180;
    // Rounding to whole pixels bends the angle a little. For an even-sized dial, 30 degrees at
    // radius 12 is offset (10.39, 6), which becomes (10, 6), or about 31 degrees; callers
    // therefore compare with a tolerance or read the frame's value back.
    return QPoint(int(std::lround(dial.width() / 2.0 + radius * std::cos(a))),
                  int(std::lround(dial.height() / 2.0 + radius * std::sin(a))));
}

} // namespace

namespace {

std::vector<uint8_t> rulerChunks(const TPaper& P) {
    TMemoryStream s;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function has a result.
    EXPECT_EQ(writeRulerList(s, *P.rulers()), RULER_OK);
    // The bytes are copied out, since the stream and its memory end with this function.
    return {s.Memory(), s.Memory() + s.Size()};
}

// Each test gets a main window with one 200 by 150 document, the option and ruler panes shown, and
// helpers that drive the frame through synthesised input. Tests take their counts after making a
// ruler and compare differences, so what setup and creation record does not matter.
class RulerOptionPane : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The profile is filled in before openForm(), so the form is built under these settings.
        // The reference is to the shared profile itself, not to a copy.
        CAppProfile& p = appProfile();
        p.mainWinMax = false;
        p.silentFileIO = true;
        p.UseOldOptionView = false;
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        openForm();
        tf = form->toolForm();
        ASSERT_NE(tf, nullptr);
        ASSERT_NE(tf->FrameOptRuler(), nullptr);
        ASSERT_TRUE(form->createNewPaper(200, 150, "rulers", true, 72));
        w = form->AC();
        ASSERT_NE(w, nullptr);
        settle();
        // A Qt widget is visible only when its ancestors are shown too, so the pane's window is
        // shown as well as the pane. editLabel() depends on this: it finds the in-place edit by
        // isVisible().
        for (TToolPaneKind k : {tpOption, tpRuler}) {
            TQsDockView* pane = tf->PaneOf(k);
            ASSERT_NE(pane, nullptr);
            pane->window()->show();
            pane->show();
        }
        // Delivers pending show and layout events, so that widths and heights read by the tests
        // are those of the laid-out panes.
        QCoreApplication::processEvents();
        tf->UpdatePaperLists(nullptr);
    }
    // Hides the base class's settle(w) within this fixture, which is why the base version is
    // called by its qualified name.
    void settle() { MainWindowTest::settle(w); }
    TPaper& paper() { return *w->paper; }
    TFrameOptRuler& frame() { return *tf->FrameOptRuler(); }
    QLabel* label(const char* name) {
        // Found by Qt object name, so renaming a label in the frame breaks the tests that ask for
        // it. An unknown name is reported as a failure and gives null.
        auto* l = frame().findChild<QLabel*>(QString::fromLatin1(name));
        EXPECT_NE(l, nullptr) << name;
        return l;
    }
    int32_t undoSteps() { return paper().undoMngr()->getUndoCnt(); }
    uint32_t events() { return paper().recorder()->eventCnt; }
    void rulerTool() {
        tf->ChangeToolMode(tdRuler);
        w->updateEventProcs(false);
        // The option pane chooses its frame by the sub mode, so the tool change must have reached
        // it. A failed ASSERT in a helper leaves the helper, not the test that called it.
        ASSERT_EQ(tf->state().FToolSubMode, tskRuler);
    }
    // A drag of a slider through synthesised input, from one x to another.
    void dragSlider(QWidget* s, int32_t x0, int32_t x1, int32_t steps = 4) {
        const int32_t y = s->height() / 2;
        QTest::mousePress(s, Qt::LeftButton, {}, QPoint(x0, y));
        // Multiplying before dividing makes the last move land exactly on x1. From 50 to 20 in
        // four steps the moves go to 43, 35, 28 and 20, as integer division truncates towards
        // zero.
        for (int32_t i = 1; i <= steps; ++i) QTest::mouseMove(s, QPoint(x0 + (x1 - x0) * i / steps, y));
        QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(x1, y));
        settle();
    }
    void dialDrag(double from, double to, int32_t steps = 3) {
        QWidget* d = frame().tbrRot();
        QTest::mousePress(d, Qt::LeftButton, {}, dialPoint(*d, from));
        // The angle is interpolated, not the position, so the pointer follows the arc around the
        // dial. From 0 to 30 in three steps it visits 10, 20 and 30 degrees; a smaller end angle
        // turns it anticlockwise.
        for (int32_t i = 1; i <= steps; ++i)
            QTest::mouseMove(d, dialPoint(*d, from + (to - from) * i / steps));
        QTest::mouseRelease(d, Qt::LeftButton, {}, dialPoint(*d, to));
        settle();
    }
    // The label's in-place edit given text, ended by Return or Escape.
    void editLabel(QWidget* label, const char* text, bool accept) {
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(label->width() / 2, label->height() / 2));
        // The shared in-place edit is lent to the label, over it.
        QLineEdit* e = nullptr;
        // The edit is recognised by lying over the label. geometry() is relative to a widget's own
        // parent, so the comparison holds for an edit that shares the label's parent. If several
        // match, the last one is taken.
        for (QLineEdit* x : label->parentWidget()->findChildren<QLineEdit*>())
            if (x->isVisible() && x->geometry().intersects(label->geometry())) e = x;
        ASSERT_NE(e, nullptr);
        // With the old text selected, the first typed key replaces it; otherwise the digits would
        // be added to the value already there.
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, accept ? Qt::Key_Return : Qt::Key_Escape);
        settle();
    }

    TToolForm* tf = nullptr;
    TDrawWindow* w = nullptr;
};

} // namespace

TEST_F(RulerOptionPane, TheRulerToolShowsTheFrameWhileThereIsAnActiveRuler) {
    while (paper().getRulerCount() > 0) ASSERT_TRUE(w->removeRuler(true));
    // The document starts with rulers of its own, so the loop above removes them first; without
    // that, the tool would find an active ruler at once.
    rulerTool();
    EXPECT_FALSE(tf->RulerOptionShown()) << "no ruler to show";
    ASSERT_TRUE(w->createParallelRuler());
    settle();
    EXPECT_TRUE(tf->RulerOptionShown());
    EXPECT_EQ(tf->OptionFrameKind(), ofkRuler);
    // isHidden() reads the widget's own flag and ignores its ancestors, so it tells which rows the
    // frame chose even if the pane itself is not on screen.
    EXPECT_FALSE(frame().cmbSnapWay()->isHidden());
    // The ruler stays active here, which shows that an active ruler is not enough: the ruler tool
    // must be chosen too.
    tf->ChangeToolMode(tdPencil5);
    EXPECT_FALSE(tf->RulerOptionShown());
    rulerTool();
    EXPECT_TRUE(tf->RulerOptionShown());
    // A perspective ruler made active shows its own rows.
    ASSERT_TRUE(w->createTwoPointPers());
    settle();
    EXPECT_TRUE(tf->RulerOptionShown());
    EXPECT_TRUE(frame().cmbSnapWay()->isHidden());
    EXPECT_FALSE(frame().chkLockHeight()->isHidden());
}

TEST_F(RulerOptionPane, AnOpacityDragRecordsOneEventAtTheReleaseAndNoneWithoutAChange) {
    ASSERT_TRUE(w->createParallelRuler());
    rulerTool();
    settle();
    ASSERT_TRUE(tf->RulerOptionShown());
    // Refers to the paper's own ruler, so later checks see its live state. This holds because the
    // test does no undo, which would put another object in its place.
    TRulerData& r = *paper().getActiveRulerData();
    const Byte before = r.dens();
    // Creating the ruler may already have marked the document, so the mark is cleared to make the
    // final isModified() check speak for the drag alone.
    w->setModified(false);
    const int32_t steps = undoSteps();
    const uint32_t recorded = events();

    QWidget* s = frame().OpacityRow().slider;
    const int32_t y = s->height() / 2;
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(s->width() / 4, y));
    EXPECT_TRUE(w->FIsRulerEditing) << "the window shows the temporary record";
    // The temporary density must follow the slider at every move, while dens(), checked after the
    // loop, still holds the old value.
    for (int32_t x : {s->width() / 3, s->width() / 2, s->width() - 20}) {
        QTest::mouseMove(s, QPoint(x, y));
        EXPECT_EQ(r.tmpDens(), rulerPercentToDensity(frame().numOpacity().Value())) << x;
    }
    EXPECT_EQ(r.dens(), before) << "nothing is stored while the slider moves";
    EXPECT_EQ(events(), recorded);
    EXPECT_EQ(undoSteps(), steps);
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(s->width() - 20, y));
    settle();
    const Byte after = rulerPercentToDensity(frame().numOpacity().Value());
    // Guards the checks below: if the drag ended on the old density, a single recorded event would
    // be wrong rather than right.
    ASSERT_NE(after, before);
    EXPECT_EQ(r.dens(), after);
    EXPECT_FALSE(w->FIsRulerEditing);
    EXPECT_EQ(events(), recorded + 1);
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_TRUE(w->isModified());

    // A release where the slider already was records nothing; neither does
    // a press and release of an untouched frame at any density.
    dragSlider(s, s->width() - 20, s->width() - 20, 1);
    EXPECT_EQ(events(), recorded + 1);
    // Taken as parts of 255, only 153 is a whole percentage (60); 217 is about 85.1, 1 about 0.4
    // and 254 about 99.6. Storing a rounded percentage back on release could shift these, so an
    // untouched frame must leave the density alone.
    for (int32_t d : {217, 153, 1, 254}) {
        // Sets the density without recording it: the count stays at recorded + 1 through all four
        // rounds.
        ASSERT_TRUE(paper().eventRulerChangeDens(paper().getActiveRulerIndex(), Byte(d), false));
        tf->updateOptionRuler(false);
        // The frame's handlers are called directly, with no pointer position, so the slider itself
        // cannot move between press and release.
        frame().MouseDown(s, Qt::LeftButton);
        frame().MouseUp(s, Qt::LeftButton);
        settle();
        EXPECT_EQ(r.dens(), d);
        EXPECT_EQ(events(), recorded + 1) << d;
    }
}

TEST_F(RulerOptionPane, TheDialTurnsEachKindAndRecordsTheTurnOnce) {
    rulerTool();
    // Each kind, made through the window's command, and its stored angle.
    for (const char* kind : {"parallel", "perspective", "ellipse"}) {
        const std::string k = kind;
        const bool made = k == "parallel"      ? w->createParallelRuler()
                          : k == "perspective" ? w->createTwoPointPers()
                                               : w->createCircleRuler();
        ASSERT_TRUE(made) << kind;
        // The angle is kept in a different place for each kind; a perspective ruler turns by its
        // eye level. The casts are unchecked and rely on the active ruler being the one just made
        // for k.
        const auto angleOf = [&k](TRulerData& r) {
            if (k == "parallel") return static_cast<TParallelData&>(r).rulerData().angle;
            if (k == "perspective") return static_cast<TPerspectiveData&>(r).eyeLevel().angle;
            return static_cast<TCircleRulerData&>(r).rulerData().angle;
        };
        settle();
        ASSERT_TRUE(tf->RulerOptionShown()) << kind;
        TRulerData& r = *paper().getActiveRulerData();
        const float before = angleOf(r);
        const uint32_t recorded = events();
        dialDrag(0, 30);
        // Read back instead of assumed to be 30, because the pointer can only hit whole pixels.
        // The stored angle must then equal this value in radians exactly.
        const float degrees = frame().numRot().Value();
        EXPECT_NEAR(degrees, 30, 1.5) << kind;
        EXPECT_EQ(angleOf(r), radians(degrees)) << kind;
        EXPECT_NE(angleOf(r), before) << kind;
        EXPECT_EQ(events(), recorded + 1) << kind;
        EXPECT_EQ(label("lblRotValue")->text(), QString::asprintf("%1.1f", degrees)) << kind;
        // Pressed and released at the same place again: no change.
        dialDrag(degrees, degrees, 1);
        EXPECT_EQ(events(), recorded + 1) << kind;
    }
}

TEST_F(RulerOptionPane, ADiameterTypedInItsLabelIsRecordedOnceAndEscapeRecordsNothing) {
    ASSERT_TRUE(w->createCircleRuler());
    rulerTool();
    settle();
    // Valid only until the undo below, which replaces the ruler object; after it the ruler is
    // fetched again.
    auto& c = *dynamic_cast<TCircleRulerData*>(paper().getActiveRulerData());
    // A copy by value, so the original figures outlive both the edits and the undo.
    const SCircleRulerData before = c.rulerData();
    const uint32_t recorded = events();
    QWidget* label = this->label("lblDiameterX");

    editLabel(label, "333", false);
    EXPECT_EQ(events(), recorded);
    EXPECT_EQ(c.rulerData().radius.x, before.radius.x);
    EXPECT_FALSE(w->FIsRulerEditing);

    editLabel(label, "200", true);
    EXPECT_EQ(events(), recorded + 1);
    // The label takes a diameter and the ruler stores a radius, so 200 becomes 100. The other axis
    // and the angle must stay as they were.
    EXPECT_EQ(c.rulerData().radius.x, 100.0f);
    EXPECT_EQ(c.rulerData().radius.y, before.radius.y);
    EXPECT_EQ(c.rulerData().angle, before.angle);
    EXPECT_FALSE(w->FIsRulerEditing);
    // The undo step gives the diameter back, and the frame shows it.
    uint16_t ut = 0;
    ASSERT_TRUE(w->Undo(ut));
    settle();
    // (The undo puts the stored copy back in the ruler's place.)
    auto* back = dynamic_cast<TCircleRulerData*>(paper().getActiveRulerData());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->rulerData().radius.x, before.radius.x);
    EXPECT_EQ(frame().numDiameterX().Value(), 2 * before.radius.x);
}

TEST_F(RulerOptionPane, ChoosingAnotherRulerInTheListLetsTheEditAndPlaneButtonsGo) {
    SPaneButtons& B = tf->paneButtons();
    ASSERT_TRUE(w->createParallelRuler());
    ASSERT_TRUE(w->createTwoPointPers());
    settle();
    tf->UpdateRulerView(true);
    // A new ruler goes in after the active one (the document starts with
    // rulers of its own).
    const int32_t pers = paper().getActiveRulerIndex(), parallel = pers - 1;
    ASSERT_EQ(paper().getRulerData(parallel)->rulerType(), typeRulerParallel);
    ASSERT_TRUE(B.FBtnRulerFloor->isEnabled());
    QTest::mouseClick(B.FBtnRulerFloor.data(), Qt::LeftButton);
    // Both buttons must really be down before the list selection, or finding them up afterwards
    // would prove nothing.
    ASSERT_TRUE(B.FBtnRulerFloor->GetDown());
    QTest::mouseClick(B.FBtnRuler.data(), Qt::LeftButton);
    ASSERT_TRUE(B.FBtnRuler->GetDown());
    ASSERT_EQ(tf->ToolMode(), tdRuler);

    tf->LstRuler()->SetSelectIndex(parallel);
    settle();
    EXPECT_EQ(paper().getActiveRulerIndex(), parallel);
    EXPECT_FALSE(B.FBtnRulerFloor->GetDown()) << "a parallel ruler has no floor";
    EXPECT_FALSE(B.FBtnRuler->GetDown());
    EXPECT_NE(tf->ToolMode(), tdRuler);
    // The perspective ruler still keeps to its floor.
    EXPECT_EQ(static_cast<TPerspectiveData*>(paper().getRulerData(pers))->snapState(), 1u << pssFloor);
}

TEST_F(RulerOptionPane, FrameEditsReplayIntoTheSameRulersByteForByte) {
    rulerTool();
    // A parallel ruler: turned, fainter, three snap directions.
    ASSERT_TRUE(w->createParallelRuler());
    settle();
    dialDrag(10, 55);
    QWidget* opacity = frame().OpacityRow().slider;
    dragSlider(opacity, opacity->width() / 2, opacity->width() / 5);
    QComboBox& way = *frame().cmbSnapWay();
    way.setCurrentIndex(2);
    // In Qt, setCurrentIndex() does not emit activated(), which stands for a choice by the user,
    // so the signal is emitted by hand.
    way.activated(2);
    settle();
    EXPECT_EQ(static_cast<TParallelData*>(paper().getActiveRulerData())->rulerData().snapWay, proWay3);
    // An ellipse: turned, a diameter typed.
    ASSERT_TRUE(w->createCircleRuler());
    settle();
    dialDrag(-20, -70);
    editLabel(label("lblDiameterY"), "150", true);
    // A perspective ruler: its eye level turned and its opacity dragged.
    ASSERT_TRUE(w->createThreePointPers());
    settle();
    dialDrag(0, -12);
    // The slider is asked for again now that the frame shows a different kind of ruler.
    opacity = frame().OpacityRow().slider;
    dragSlider(opacity, opacity->width() / 3, opacity->width() - 15);
    // Stops the background merging before the document's rulers and recorded events are read.
    w->StopMergeThread();

    TPaper& A = paper();
    const std::vector<uint8_t> rulers = rulerChunks(A);
    const int32_t count = A.getRulerCount();
    CEventMngr& src = *A.recorder();
    std::vector<uint8_t> bytes(src.curLength);
    ASSERT_EQ(src.readData(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
    auto B = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    CEventMngr& m = *B->recorder();
    // Drops whatever the new paper has recorded by itself, so the copied events are the whole
    // store and begin at offset 0.
    m.clearStore();
    ASSERT_EQ(m.writeDataEx(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
    // The store is filled first, then set to play from its start; playAll() comes last.
    m.curStatus = esPlaying;
    m.playTopPos = 0;
    ASSERT_TRUE(B->startPaintModeQS5());
    const SPlayDriverResult res = playAll(m);
    ASSERT_TRUE(res.ok);
    ASSERT_EQ(B->getRulerCount(), count);
    // The whole list is compared, including the rulers the document started with, so the replay
    // must rebuild those as well as the edited ones.
    EXPECT_EQ(rulerChunks(*B), rulers);
}

TEST_F(RulerOptionPane, PicturesOfTheFrameForAParallelAndAPerspectiveRuler) {
    const char* shots = std::getenv("ZUL_SCREENSHOT_DIR");
    if (!shots) GTEST_SKIP() << "not a check: pictures for a person to look at";
    rulerTool();
    const auto shoot = [&](const char* name) {
        settle();
        // Gives the window system time to paint the panes, because the picture is taken from the
        // screen and not from the widget.
        QTest::qWait(150);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(QString(shots) + "/" + name);
    };
    ASSERT_TRUE(w->createParallelRuler());
    dialDrag(0, 30);
    shoot("ruler_frame_parallel.png");
    ASSERT_TRUE(w->createTwoPointPers());
    dialDrag(0, -10);
    shoot("ruler_frame_perspective.png");
}
