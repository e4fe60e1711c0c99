// The ruler option pages and dialogs: what a page shows of a committed
// ruler, what it writes into the temporary record (never the committed one),
// the change test that an untouched dialog passes, the layout per kind, and
// the window's commands on a real document, recorded once or not at all.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/MainForm.h"
#include "controls/ColorCells.h"
#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "document/Paper.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "mainWindowTest.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "rulers/ui/RulerDialogs.h"
#include "rulers/ui/RulerOptFrame.h"
#include "settings/appPrf.h"
#include "ui/dialogAnswer.h"
#include "view/DrawWin.h"

namespace {

// Tests the ruler options in layers: the percentage conversions, the pages on rulers built without
// a window, the dialogs around the pages, and finally the commands on a real document. A page is
// loaded from the committed record by initView(), and getRulerOption() carries its fields into the
// temporary record and says whether they differ from what was loaded. The dialog adds the name,
// and the window's command turns a confirmed result into recorded events. Dialogs are answered
// either by a function in the shared answer slot or by keys and clicks sent to the open form.
const sRect kCanvas{0, 0, 800, 600};

// Answers the ruler dialogs through code for one test, and gives the slot
// back afterwards.
struct ScopedRulerAnswer {
    // The member is initialised before the body replaces the slot, so it holds the former answer.
    // Answers often capture test variables by reference; declare the guard after those variables
    // so that it is destroyed before them.
    explicit ScopedRulerAnswer(TRulerDialogAnswer a) : saved(rulerDialogAnswerSlot()) {
        rulerDialogAnswerSlot() = std::move(a);
    }
    ~ScopedRulerAnswer() { rulerDialogAnswerSlot() = saved; }
    TRulerDialogAnswer saved;
};

// The type is the number of vanishing points, 1 to 3, and selects the set of default parameters.
// The rulers start from the canvas rectangle, so positions follow from its size.
std::unique_ptr<TPerspectiveData> persRuler(int32_t type) {
    auto p = std::make_unique<TPerspectiveData>(false);
    if (type == 1) p->initOnePointParam(kCanvas);
    if (type == 2) p->initTwoPointParam(kCanvas);
    if (type == 3) p->initThreePointParam(kCanvas);
    return p;
}

} // namespace

// ---- conversions ----

TEST(RulerOptionMath, PercentagesRoundBothWaysAndEveryDensitySurvivesAnUntouchedField) {
    // Halves round up: 10 percent of 255 is 25.5 and becomes 26, 50 percent is 127.5 and becomes
    // 128. On the way back 26 is 10.2 percent, shown as 10.
    struct Case {
        float percent;
        Byte density;
    } cases[] = {{1, 3}, {10, 26}, {50, 128}, {60, 153}, {80, 204}, {100, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(percentToDensity(c.percent), c.density);
        EXPECT_EQ(densityToPercent(c.density), int32_t(c.percent));
    }
    // Every whole percentage comes back as itself.
    for (int p = 0; p <= 100; ++p) EXPECT_EQ(densityToPercent(percentToDensity(float(p))), p) << p;
    // A byte between two percentages is kept while its field is untouched.
    for (int d = 0; d <= 255; ++d) {
        const float shown = float(densityToPercent(Byte(d)));
        // There are 256 bytes but only 101 whole percentages, so some bytes share one: 127 and 128
        // both show as 50, and converting 50 again would give 128. Equal shown and loaded values
        // therefore return the old byte.
        EXPECT_EQ(readBackDensity(shown, shown, Byte(d)), d) << d;
    }
    // NAN compares equal to nothing, so the field counts as edited and 50 is converted.
    EXPECT_EQ(readBackDensity(50, NAN, 0), 128) << "a field never loaded reads its own value";
}

// ---- the parallel, radial and ellipse pages ----

TEST(RulerOptFrame, ANewParallelRulerShowsSixtyPercentAndSpacingFiftyAndAnUntouchedPageChangesNothing) {
    TParallelData r(false);
    ASSERT_EQ(r.dens(), 153);
    TFrameOptParallel f;
    f.initView(&r);
    EXPECT_EQ(f.numOpacity().Value(), 60);
    EXPECT_EQ(f.numSpace().Value(), 50);
    EXPECT_EQ(cellRgb(f.FColorCell()), kDefaultRulerColor & 0xFFFFFF);
    // A stale edit in the temporary record stays as it is when nothing changed.
    SParallelData stale = r.rulerData();
    // The values 7 and 9 differ from the committed spacing 50 and density 153, so any write by the
    // untouched page would show.
    stale.space = 7;
    r.setTmpRulerData(stale);
    r.setTmpDens(9);
    // Starts as true so that the page has to clear it; a result left alone would fail the check.
    bool changed = true;
    ASSERT_TRUE(f.getRulerOption(&r, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(r.tmpRulerData().space, 7);
    EXPECT_EQ(r.tmpDens(), 9);

    f.numOpacity().setValue(50);
    f.numSpace().setValue(120);
    ASSERT_TRUE(f.getRulerOption(&r, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(r.tmpDens(), 128);
    EXPECT_EQ(r.tmpRulerData().space, 120);
    // The page has no field for the angle, so an edit must leave it equal to the committed one.
    EXPECT_EQ(r.tmpRulerData().angle, r.rulerData().angle);
    EXPECT_EQ(r.dens(), 153) << "the committed record is never written";
    EXPECT_EQ(r.rulerData().space, 50);
}

TEST(RulerOptFrame, EveryDensityAndColourSurvivesAnUntouchedPage) {
    // Several of these bytes are not exact percentages: 1 shows as 0 and 254 as 100. Writing back
    // the shown number would alter them.
    for (int d : {0, 1, 2, 127, 128, 200, 254, 255}) {
        SCOPED_TRACE(d);
        TRadiantData r(kCanvas, false);
        r.setDens(Byte(d));
        // The colour is set under both values of the flag, so that neither record keeps its first
        // colour. Its top byte is not full opacity, and the page must not take that for a change.
        for (bool editing : {false, true}) r.setColor(0x7F010203u, editing);
        TFrameOptRadiant f;
        f.initView(&r);
        bool changed = true;
        ASSERT_TRUE(f.getRulerOption(&r, changed));
        EXPECT_FALSE(changed);
    }
}

TEST(RulerOptFrame, AColourKeepsTheCommittedOpacityByteAndTheRadialSpacingIsWhole) {
    TRadiantData r(kCanvas, false);
    for (bool editing : {false, true}) r.setColor(0x40102030u, editing);
    TFrameOptRadiant f;
    f.initView(&r);
    EXPECT_EQ(f.numSpace().Value(), 10);
    // The cell supplies only red, green and blue: 1.0, 0.5 and 0.0 become FF, 80 and 00, since
    // 127.5 rounds up. The 0x40 on top comes from the committed colour.
    f.FColorCell().SetSelectColor(rgbToPickerColor({1.0f, 0.5f, 0.0f}));
    f.numSpace().setValue(44.6f);
    bool changed = false;
    ASSERT_TRUE(f.getRulerOption(&r, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(r.tmpRulerData().color, 0x40FF8000u);
    EXPECT_EQ(r.tmpRulerData().space, 45) << "the spacing is taken as the edit shows it";
    EXPECT_EQ(r.rulerData().color, 0x40102030u);
}

TEST(RulerOptFrame, AnEllipseShowsDiametersAndTakesHalfOfThemWithoutMovingItsHandles) {
    TCircleRulerData r(kCanvas, false);
    r.setRadius({200, 100}, false);
    r.setRadius({200, 100}, true);
    TFrameOptCircle f;
    f.initView(&r);
    EXPECT_EQ(f.numDiameterX().Value(), 400);
    EXPECT_EQ(f.numDiameterY().Value(), 200);
    bool changed = true;
    ASSERT_TRUE(f.getRulerOption(&r, changed));
    EXPECT_FALSE(changed);
    // An odd diameter shows that the half is kept as a fraction: 301 gives 150.5. The other
    // diameter is untouched and its radius stays 100.
    f.numDiameterX().setValue(301);
    ASSERT_TRUE(f.getRulerOption(&r, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(r.tmpRulerData().radius.x, 150.5f);
    EXPECT_EQ(r.tmpRulerData().radius.y, 100.0f);
    EXPECT_EQ(r.tmpRulerData().ctrlRight, r.rulerData().ctrlRight) << "the document places the handles";
    EXPECT_EQ(r.rulerData().radius.x, 200.0f);
}

TEST(RulerOptFrame, APageRefusesNoRulerAndARulerOfAnotherKind) {
    TFrameOptParallel f;
    TRadiantData other(kCanvas, false);
    // Set to true before each of the first two calls, because a refusal must also clear the flag
    // and not merely return false.
    bool changed = true;
    EXPECT_FALSE(f.getRulerOption(nullptr, changed));
    EXPECT_FALSE(changed);
    changed = true;
    EXPECT_FALSE(f.getRulerOption(&other, changed));
    EXPECT_FALSE(changed);
    TFrameOptPers p;
    EXPECT_FALSE(p.getRulerOption(&other, changed));
}

TEST(RulerOptFrame, SlidersAndModelsMirrorEachOtherAndEachChangeIsReportedOnce) {
    TFrameOptParallel f;
    TParallelData r(false);
    f.initView(&r);
    std::vector<const void*> senders;
    // Records who reported each change. Moving a slider also moves its number and the other way
    // round, so a naive echo would report the same change twice.
    f.FOnChange = [&](const void* s) { senders.push_back(s); };
    TRulerOptFrame::TOptRow& space = f.Row(1);
    // The spacing's slider is split at 100: its middle is 100.
    space.tbr->SetPosition(0.5f);
    EXPECT_EQ(f.numSpace().Value(), 100);
    space.tbr->SetPosition(0.2f);
    // Position 0.2 is two fifths of the way through the lower half, which runs from 1 to 100: 99 *
    // 0.4 + 1 = 40.6, rounded to 41.
    EXPECT_EQ(f.numSpace().Value(), std::floor(99 * 0.4f + 1 + 0.5f)) << "a slider lands on whole values";
    f.numOpacity().setValue(25);
    EXPECT_FLOAT_EQ(f.opacityRow().tbr->GetPosition(), f.numOpacity().Position());
    // Two slider moves and one number make three reports. The sender is the control that was
    // changed, so the slider for the first and the number for the last.
    ASSERT_EQ(senders.size(), 3u);
    EXPECT_EQ(senders[0], space.tbr);
    EXPECT_EQ(senders[2], &f.numOpacity());
    f.ValueChange(&r);
    EXPECT_EQ(senders.size(), 3u) << "a stranger raises nothing";
}

// ---- the perspective page ----

TEST(FrameOptPers, RowsOfTheTypeAreShownAndLaidOutWithoutGaps) {
    using P = TFrameOptPers;
    // The sums follow the layout. The last visible vanishing point row starts at 37, 63 or 89, a
    // step of 26 per row; a row is 20 high, 15 more lead to the floor row, and walls follow 6
    // apart. For type 1 the floor is at 37 + 20 + 15 = 72, the wall at 98 and the bottom at 128.
    struct Case {
        int32_t type;
        bool vanish2, vanish3, wall2;
        int32_t floorTop, wall1Top, frameBottom;
    } cases[] = {
        {1, false, false, false, 37 + 20 + 15, 72 + 20 + 6, 98 + 20 + 10},
        {2, true, false, true, 63 + 20 + 15, 98 + 26, 124 + 26 + 20 + 10},
        {3, true, true, true, 89 + 20 + 15, 124 + 26, 150 + 26 + 20 + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto r = persRuler(c.type);
        TFrameOptPers f;
        f.initView(r.get());
        EXPECT_EQ(f.RulerType(), c.type);
        int shown = 0;
        // Uses isHidden() because the page itself is never shown, and isVisible() is false for the
        // children of a parent that is not visible.
        for (int32_t i = 0; i < f.RowCount(); ++i) shown += !f.Row(i).cell->isHidden();
        // Four rows are shown for each type: eye level, first vanishing point, floor and first
        // wall. That makes 4, 6 and 7 rows for the three types.
        EXPECT_EQ(shown, 4 + int(c.vanish2) + int(c.vanish3) + int(c.wall2));
        // These checks look at a different control in each row, since hiding a row has to cover
        // all of its controls and not just the colour cell.
        EXPECT_EQ(f.Row(P::prVanish2).chk->isHidden(), !c.vanish2);
        EXPECT_EQ(f.Row(P::prVanish3).tbr->isHidden(), !c.vanish3);
        EXPECT_EQ(f.Row(P::prWall2).label->isHidden(), !c.wall2);
        EXPECT_EQ(f.Row(P::prFloor).box->y(), c.floorTop);
        EXPECT_EQ(f.Row(P::prFloor).cell->y(), c.floorTop);
        EXPECT_EQ(f.Row(P::prFloor).edt->y(), c.floorTop);
        EXPECT_EQ(f.Row(P::prFloor).chk->y(), c.floorTop + 1);
        EXPECT_EQ(f.Row(P::prFloor).label->y(), c.floorTop + 2);
        EXPECT_EQ(f.Row(P::prWall1).box->y(), c.wall1Top);
        EXPECT_EQ(f.FrameRect().y1, c.frameBottom);
        EXPECT_EQ(f.FrameRect().x1, f.width());
    }
}

TEST(FrameOptPers, ANewEyeLevelShowsFullOpacityInBlackAndWritesTheAlphaRounded) {
    auto r = persRuler(2);
    ASSERT_EQ(r->eyeLevel().color, 0xFF000000u);
    TFrameOptPers f;
    f.initView(r.get());
    TRulerOptFrame::TOptRow& eye = f.Row(TFrameOptPers::prEyeLevel);
    EXPECT_EQ(eye.num->Value(), 100);
    EXPECT_EQ(cellRgb(*eye.cell), 0u);
    EXPECT_TRUE(eye.chk->isChecked());
    for (auto [percent, alpha] : {std::pair{50.0f, 128u}, {80.0f, 204u}}) {
        eye.num->setValue(percent);
        bool changed = false;
        ASSERT_TRUE(f.getRulerOption(r.get(), changed));
        EXPECT_TRUE(changed);
        // The colour is black, so the whole value is the alpha byte in the top position: 50
        // percent gives 0x80000000.
        EXPECT_EQ(r->tmpEyeLevel().color, alpha << 24);
        EXPECT_EQ(r->eyeLevel().color, 0xFF000000u) << "the committed copy stays";
    }
}

TEST(FrameOptPers, AnUntouchedPageReportsNoChangeYetRewritesTheTemporaryCopy) {
    auto r = persRuler(3);
    TFrameOptPers f;
    f.initView(r.get());
    SPersOptions other = r->tmpOptions();
    // Inverts the colours but not the alpha, so the temporary copy differs from the committed one
    // before the page is read.
    for (uint32_t& c : other.color) c ^= 0x00FFFFFFu;
    r->setTmpOptions(other);
    bool changed = true;
    ASSERT_TRUE(f.getRulerOption(r.get(), changed));
    EXPECT_FALSE(changed);
    // Here the page differs from the parallel one, which leaves a stale temporary record alone:
    // the perspective page writes its loaded values back even when it reports no change.
    EXPECT_EQ(r->tmpEyeLevel(), r->eyeLevel());
    EXPECT_EQ(r->tmpVanishings(), r->vanishingPoints());
    EXPECT_EQ(r->tmpGridPoint(), r->gridPoint());
}

TEST(FrameOptPers, UntickingAVanishingPointHidesBothOfItsLines) {
    auto r = persRuler(2);
    TFrameOptPers f;
    f.initView(r.get());
    // One tick box stands for both lines of its vanishing point. The other point and the committed
    // record must stay visible.
    f.Row(TFrameOptPers::prVanish2).chk->setChecked(false);
    bool changed = false;
    ASSERT_TRUE(f.getRulerOption(r.get(), changed));
    EXPECT_TRUE(changed);
    ASSERT_EQ(r->tmpVanishings().size(), 2u);
    EXPECT_FALSE(r->tmpVanishings()[1].persLine1.visible);
    EXPECT_FALSE(r->tmpVanishings()[1].persLine2.visible);
    EXPECT_TRUE(r->tmpVanishings()[0].persLine1.visible);
    EXPECT_TRUE(r->vanishingPoints()[1].persLine2.visible);
}

TEST(FrameOptPers, AOnePointRulerKeepsItsSecondWallAndTheHiddenRowIsNoChange) {
    auto r = persRuler(1);
    // A colour unlike the defaults and a hidden wall make it visible if the page were to write its
    // own row over them.
    r->setWall2Color(0x11223344u);
    r->setWall2Visible(false);
    TFrameOptPers f;
    f.initView(r.get());
    // The hidden row holds something else; it must not count.
    TRulerOptFrame::TOptRow& wall2 = f.Row(TFrameOptPers::prWall2);
    wall2.num->setValue(3);
    wall2.chk->setChecked(true);
    bool changed = true;
    ASSERT_TRUE(f.getRulerOption(r.get(), changed));
    EXPECT_FALSE(changed);
    // The second wall of the temporary record comes from the committed one, not from the 3 percent
    // and the tick set in the hidden row.
    EXPECT_EQ(r->tmpGridPoint().wall2Color, 0x11223344u);
    EXPECT_FALSE(r->tmpGridPoint().wall2Visible);
}

// ---- the dialogs ----

TEST(RulerOptionForm, TheFormIsSizedByTheKindsPage) {
    struct Case {
        std::unique_ptr<TRulerData> ruler;
        int32_t frameHeight; // of the line pages; 0 for perspective
    };
    // Each case owns its ruler through a unique_ptr and so cannot be copied; the entries are
    // filled one by one.
    Case cases[4];
    cases[0].ruler = std::make_unique<TParallelData>(false);
    cases[1].ruler = std::make_unique<TRadiantData>(kCanvas, false);
    cases[2].ruler = std::make_unique<TCircleRulerData>(kCanvas, false);
    cases[3].ruler = persRuler(1);
    for (Case& c : cases) {
        SCOPED_TRACE(int(c.ruler->rulerType()));
        TFormRulerOption form;
        form.initView(c.ruler.get());
        TRulerOptFrame* frame = form.Frame();
        ASSERT_NE(frame, nullptr);
        const QRect display = form.GroupBoxDisplay->geometry(), general = form.GroupBoxGeneral->geometry();
        EXPECT_EQ(display.topLeft(), QPoint(3, 8));
        // The two layouts are sized differently: the perspective page has fixed widths for group
        // and form, while for the others the group takes the page's size and the form adds the OK
        // button and 26 for the margins.
        if (isPerspectiveRulerType(c.ruler->rulerType())) {
            // 10 below the group's top, or below its title where the style
            // draws that above the frame line.
            EXPECT_GE(frame->y(), 10);
            EXPECT_EQ(display.height(), frame->y() + frame->FrameRect().y1);
            EXPECT_EQ(display.width(), 380);
            EXPECT_EQ(form.width(), 475);
        } else {
            EXPECT_EQ(display.width(), frame->width());
            EXPECT_EQ(display.height(), frame->height() + 20);
            EXPECT_EQ(general.x(), display.x());
            EXPECT_EQ(general.width(), display.width());
            EXPECT_EQ(form.width(), display.width() + form.btnOK->width() + 26);
        }
        // The groups are stacked with a gap of 6, and the form ends 35 below the second. A taller
        // page thus pushes down everything beneath it.
        EXPECT_EQ(general.y(), display.y() + display.height() + 6);
        EXPECT_EQ(form.height(), general.y() + general.height() + 35);
        EXPECT_EQ(form.edtName->text().toStdString(), c.ruler->title());
        EXPECT_EQ(form.edtName->maxLength(), 32766);
    }
    TFormRulerOption none;
    // Without a ruler the form can still be set up, but it gets no page, so callers have to expect
    // a null Frame().
    none.initView(nullptr);
    EXPECT_EQ(none.Frame(), nullptr);
}

TEST(RulerOptionForm, EnterInANumberEditTakesTheValueAndKeepsTheDialogOpen) {
    TParallelData r(false);
    std::string name = "a";
    bool changed = false;
    bool checked = false;
    // The function works on the dialog while the call further down has it open. It has to end by
    // pressing OK, as the Enter key alone leaves the dialog waiting.
    answerModal<TFormRulerOption>([&](TFormRulerOption& form) {
        auto* edit = form.Frame()->Row(0).edt;
        typeInto(edit, "42");
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.isVisible()) << "Enter does not close the dialog";
        EXPECT_FALSE(edit->hasFocus()) << "the focus has left the edit";
        EXPECT_EQ(form.Frame()->Row(0).num->Value(), 42);
        checked = true;
        clickOK(form.btnOK);
    });
    ASSERT_TRUE(execRulerOptionDialog(nullptr, &r, name, changed));
    // Proves that the function ran; otherwise its checks would have been skipped silently.
    EXPECT_TRUE(checked);
    EXPECT_TRUE(changed);
    // 42 percent is 107.1, stored as 107. The dialog leaves it in the temporary record; committing
    // is up to the caller.
    EXPECT_EQ(r.tmpDens(), percentToDensity(42));
}

TEST(RulerNameForm, OkTakesTheTextAndCancelLeavesTheName) {
    std::string name = "定規1";
    {
        ScopedRulerAnswer a([](QDialog& d) {
            auto& f = dynamic_cast<TFormRulerName&>(d);
            EXPECT_EQ(f.windowTitle().toStdString(), "定規名の変更");
            EXPECT_EQ(f.EditRulerName->text().toStdString(), "定規1");
            EXPECT_EQ(f.EditRulerName->maxLength(), 32766);
            // The text is changed before cancelling, so a name taken over in spite of the cancel
            // would be noticed.
            f.EditRulerName->setText(QString::fromUtf8("遠景"));
            return mrCancelResult;
        });
        EXPECT_FALSE(execRulerNameDialog(name));
        EXPECT_EQ(name, "定規1");
    }
    // The block above has already given the slot back. This time the open dialog gets real keys,
    // so that the effect of Enter itself is tested.
    answerModal<TFormRulerName>([](TFormRulerName& f) {
        typeInto(f.EditRulerName, "far");
        QTest::keyClick(f.EditRulerName, Qt::Key_Return);
    });
    EXPECT_TRUE(execRulerNameDialog(name)) << "Enter is OK in the name dialog";
    EXPECT_EQ(name, "far");
}

TEST(RulerOptionForm, NoRulerNoDialog) {
    int shown = 0;
    // Would accept the dialog if one came up, and counts it, so an attempt to show one cannot go
    // unnoticed.
    ScopedRulerAnswer a([&](QDialog&) {
        ++shown;
        return mrOK;
    });
    std::string name;
    bool changed = true;
    EXPECT_FALSE(execRulerOptionDialog(nullptr, nullptr, name, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(shown, 0);
}

// ---- the window's commands on a document ----

namespace {

// Gives each test a window with a settled document, so that the commands go through the real
// recorder and undo manager.
class RulerCommandTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        openForm();
        ASSERT_TRUE(form->createNewPaper(64, 48, "rulers", false, 72));
        w = form->AC();
        ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
    }
    // Makes the ruler of the kind active.
    TRulerData& activate(TRulerType type) {
        TPaper& P = *w->paper;
        for (int32_t i = 0; i < P.getRulerCount(); ++i)
            if (P.getRulerData(i)->rulerType() == type) {
                // The tests read their event and undo counts after this call, so whatever the
                // activation does stays out of the differences they check.
                P.eventRulerActivate(i, true, false);
                return *P.getRulerData(i);
            }
        ADD_FAILURE() << "no ruler of the kind";
        // ADD_FAILURE() marks the test as failed but does not return, and a reference is needed
        // here, so the active ruler is handed out instead.
        return *P.getActiveRulerData();
    }
    uint32_t events() { return w->paper->recorder()->eventCnt; }
    int32_t undos() { return w->paper->undoMngr()->getUndoCnt(); }

    TDrawWindow* w = nullptr;
};

} // namespace

TEST_F(RulerCommandTest, CancelKeepsTheCommittedRulerThoughThePreviewChangedTheTemporaryRecord) {
    auto& r = dynamic_cast<TParallelData&>(activate(typeRulerParallel));
    const uint32_t e0 = events();
    const int32_t u0 = undos();
    bool previewed = false;
    ScopedRulerAnswer a([&](QDialog& d) {
        auto& f = dynamic_cast<TFormRulerOption&>(d);
        EXPECT_EQ(f.FDrawWindow, w);
        // Changing the number is enough to start the preview; no button is pressed. 50 percent
        // must reach the temporary record as 128 while the committed 153 stays.
        f.Frame()->Row(0).num->setValue(50);
        // Taken down while the dialog is open, because cancelling resets the temporary record and
        // the evidence would be gone.
        previewed = r.tmpDens() == 128 && r.dens() == 153;
        return mrCancelResult;
    });
    EXPECT_FALSE(doRulerOptionWin(*w));
    EXPECT_TRUE(previewed) << "the preview writes the temporary record";
    EXPECT_EQ(r.dens(), 153);
    EXPECT_EQ(r.tmpDens(), 153) << "an abandoned preview is put away";
    EXPECT_EQ(events(), e0);
    EXPECT_EQ(undos(), u0);
}

TEST_F(RulerCommandTest, OkRecordsOnlyWhatChangedAndUndoGivesItBack) {
    // Options and name are recorded separately: the two-point ruler changes both and yields two
    // events, the circle only its name and yields one. OK without any change yields none.
    struct Case {
        TRulerType type;
        float opacity; // <0: untouched
        const char* name;
        uint32_t newEvents;
    } cases[] = {
        {typeRulerParallel, -1, nullptr, 0}, {typeRulerRadiation, 50, nullptr, 1},
        {typeRulerCircle, -1, "円", 1},      {typeRulerPersTwo, 50, "奥行", 2},
        {typeRulerPersOne, -1, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        TRulerData& r = activate(c.type);
        const std::string title = r.title();
        const Byte dens = r.dens();
        const uint32_t e0 = events();
        const int32_t u0 = undos();
        ScopedRulerAnswer a([&](QDialog& d) {
            auto& f = dynamic_cast<TFormRulerOption&>(d);
            // The first row is the opacity on the line pages but the eye level on the perspective
            // page, which is why the result is checked in two different places below.
            if (c.opacity >= 0) f.Frame()->Row(0).num->setValue(c.opacity);
            if (c.name) f.edtName->setText(QString::fromUtf8(c.name));
            return mrOK;
        });
        // True means the dialog was confirmed, not that something changed; it also holds for the
        // untouched rulers.
        EXPECT_TRUE(doRulerOptionWin(*w));
        EXPECT_EQ(events(), e0 + c.newEvents);
        EXPECT_EQ(undos(), u0 + int32_t(c.newEvents));
        if (c.name) {
            EXPECT_EQ(r.title(), c.name);
        }
        if (c.opacity >= 0 && !isPerspectiveRulerType(c.type)) {
            EXPECT_EQ(r.dens(), 128);
        }
        if (c.opacity >= 0 && isPerspectiveRulerType(c.type)) {
            EXPECT_EQ(dynamic_cast<TPerspectiveData&>(r).eyeLevel().color >> 24, 128u);
        }
        // Taken before undoing, because the ruler has to be looked up again afterwards; r may no
        // longer be the one in the list.
        const int32_t idx = w->paper->getActiveRulerIndex();
        // One undo per recorded event; for the two-point ruler it takes both to get back the name
        // and the eye level.
        for (uint32_t i = 0; i < c.newEvents; ++i) {
            uint16_t ut = 0;
            ASSERT_TRUE(w->Undo(ut));
        }
        // Undo puts its own copy of the ruler back in the list.
        const TRulerData& back = *w->paper->getRulerData(idx);
        EXPECT_EQ(back.title(), title);
        EXPECT_EQ(back.dens(), dens);
        if (isPerspectiveRulerType(c.type)) {
            EXPECT_EQ(dynamic_cast<const TPerspectiveData&>(back).eyeLevel().color, 0xFF000000u);
        }
    }
}

TEST_F(RulerCommandTest, TheNameCommandRecordsOneRenameAndNothingOnCancelOrTheSameName) {
    TRulerData& r = activate(typeRulerRadiation);
    const uint32_t e0 = events();
    // The answers run in order on one ruler: a cancelled "x", then the name it already has, then a
    // new one. Only the last may record an event, hence the single one expected at the end.
    for (auto [answer, text] : {std::pair{mrCancelResult, "x"}, {mrOK, "放射線"}, {mrOK, "光"}}) {
        // Structured bindings cannot be captured directly before C++20, so both are copied into
        // captures of their own.
        ScopedRulerAnswer a([&, answer = answer, text = text](QDialog& d) {
            dynamic_cast<TFormRulerName&>(d).EditRulerName->setText(QString::fromUtf8(text));
            return answer;
        });
        // Confirming an unchanged name still returns true; only cancelling gives false.
        EXPECT_EQ(doRulerNameWin(*w), answer == mrOK);
    }
    EXPECT_EQ(events(), e0 + 1);
    EXPECT_EQ(r.title(), "光");
}
