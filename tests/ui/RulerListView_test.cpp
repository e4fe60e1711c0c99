// The rulers pane's list on a real document, driven by synthesised mouse and
// keyboard input: each gesture that changes the document records one event
// and one undo step, gestures that change nothing record nothing, and the
// rows show each ruler's kind picture and title.
#include "panels/RulerListView.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "controls/Appearance.h"
#include "document/Paper.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "mainWindowTest.h"
#include "palette/ToolForm.h"
#include "panels/LayerRowImages.h"
#include "panes/QsDockView.h"
#include "rulers/rulerData.h"
#include "rulers/ui/RulerDialogs.h"
#include "rulers/ui/RulerOptFrame.h"
#include "settings/appPrf.h"
#include "ui/dialogAnswer.h"
#include "view/DrawWin.h"

namespace {

// Attaches a ruler list to the window of a freshly made document and checks that both stay in
// step. The fixture opens the main form, creates the paper, waits for the merge thread to settle
// and only then attaches the list and measures its rows. Tests aim their clicks with rowAt(), read
// the event and undo counters before a gesture and compare them afterwards. Option dialogs are
// answered by a function placed in rulerDialogAnswerSlot(), so no person is needed to close them.
class RulerListViewTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The slot is shared by the whole process. It is saved here and put back in TearDown,
        // because the answers set by the tests capture their local variables by reference.
        savedAnswer = rulerDialogAnswerSlot();
        openForm();
        ASSERT_TRUE(form->createNewPaper(64, 48, "rulers", false, 72));
        w = form->AC();
        ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
        // A new document holds one ruler of each kind, none shown.
        ASSERT_EQ(w->paper->getRulerCount(), 6);
        view = std::make_unique<TRulerListView>();
        view->setSupportCommand({lvcSelect, lvcMove, lvcDrag, lvcDrop, lvcEditDialog});
        view->resize(240, 400);
        view->show();
        view->Attach(w);
        QCoreApplication::processEvents();
        // The click positions and the picture checks are worked out from this height; with zero,
        // all rows would fall on one spot.
        rowH = view->GetItemHeight();
        ASSERT_GT(rowH, 0);
    }
    void TearDown() override {
        // The list is attached to a window obtained from the form, so it has to go first.
        view.reset();
        form.reset();
        rulerDialogAnswerSlot() = savedAnswer;
        MainWindowTest::TearDown();
    }
    // Rows start 2 pixels below the top of the view. A negative dy means the middle of the row:
    // with rows 30 high, rowAt(2) is at y = 2 + 60 + 15 = 77.
    QPoint rowAt(int32_t row, int32_t dy = -1) const {
        return QPoint(120, 2 + row * rowH + (dy < 0 ? rowH / 2 : dy));
    }
    // Builds the move by hand so that it carries the left button as held, which is what tells a
    // drag from mere hovering. The button argument is NoButton because a move is not caused by a
    // press.
    void move(QPoint p) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), view->mapToGlobal(QPointF(p)), Qt::NoButton,
                      Qt::LeftButton, {});
        QCoreApplication::sendEvent(view.get(), &e);
    }
    uint32_t events() { return w->paper->recorder()->eventCnt; }
    int32_t undos() { return w->paper->undoMngr()->getUndoCnt(); }
    // Copies the titles in list order, so that two snapshots can be compared after a reorder.
    std::vector<std::string> titles() {
        std::vector<std::string> t;
        for (int32_t i = 0; i < w->paper->getRulerCount(); ++i)
            t.push_back(w->paper->getRulerData(i)->title());
        return t;
    }

    TRulerDialogAnswer savedAnswer;
    TDrawWindow* w = nullptr;
    std::unique_ptr<TRulerListView> view;
    int32_t rowH = 0;
};

} // namespace

TEST_F(RulerListViewTest, ClicksActivateShowAndHideRulersRecordingEachChangeOnce) {
    TPaper& P = *w->paper;
    // The steps share one document and run in order, each starting from the state the one before
    // it left. That is why the same click on row 1 counts one event at first and none straight
    // after.
    struct Step {
        const char* what;
        int32_t row; // -1: below the last ruler
        Qt::KeyboardModifiers mods;
        int32_t active;
        int32_t shownRuler; // the ruler whose display is checked
        bool shown;
        bool preview;
        uint32_t newEvents;
    } steps[] = {
        {"a plain click activates and shows", 1, {}, 1, 1, true, true, 1},
        {"a plain click on the active, shown ruler changes nothing", 1, {}, 1, 1, true, true, 0},
        {"Alt hides the active ruler and keeps it active", 1, Qt::AltModifier, 1, 1, false, true, 1},
        {"Alt again shows it", 1, Qt::AltModifier, 1, 1, true, true, 1},
        {"Shift or Ctrl on a ruler do nothing", 2, Qt::ShiftModifier, 1, 2, false, true, 0},
        {"", 2, Qt::ControlModifier, 1, 1, true, true, 0},
        {"a click below the last ruler hides the active one", -1, {}, 1, 1, false, false, 1},
        {"a second click below has nothing to hide", -1, {}, 1, 1, false, false, 0},
        {"a plain click shows it again", 1, {}, 1, 1, true, true, 1},
        {"another ruler becomes active and shown", 3, {}, 3, 3, true, true, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const uint32_t e0 = events();
        const int32_t u0 = undos();
        // The new document has six rulers, so 2 + 6 * rowH is the lower edge of the last row and
        // 10 more is empty space.
        const QPoint at = s.row < 0 ? QPoint(120, 2 + 6 * rowH + 10) : rowAt(s.row);
        QTest::mouseClick(view.get(), Qt::LeftButton, s.mods, at);
        EXPECT_EQ(P.getActiveRulerIndex(), s.active);
        // The ruler checked need not be the active one: after the Shift click on row 2, ruler 2
        // must still be hidden while ruler 1 stays active.
        EXPECT_EQ(P.getRulerData(s.shownRuler)->visible(), s.shown);
        EXPECT_EQ(view->UseSelectPreview(), s.preview);
        // Without the select preview the list reports -1, although the document still remembers
        // its active ruler. Hiding with Alt keeps the preview, a click below the rows drops it.
        EXPECT_EQ(view->SelectIndexField(), s.preview ? s.active : -1);
        EXPECT_EQ(events(), e0 + s.newEvents);
        EXPECT_EQ(undos(), u0 + int32_t(s.newEvents));
    }
}

TEST_F(RulerListViewTest, ADragReordersWithOneRecordedMoveThatUndoTakesBack) {
    const std::vector<std::string> before = titles();
    const uint32_t e0 = events();
    const int32_t u0 = undos();
    // The drop point is 3 pixels above the lower edge of the third row, in the half that puts the
    // ruler behind that row.
    const QPoint from = rowAt(0), to = rowAt(2, rowH - 3);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
    // At i = 4 the path ends exactly on the drop point, so the release comes where the last move
    // was.
    for (int i = 1; i <= 4; ++i) move(from + (to - from) * i / 4);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, to);
    const std::vector<std::string> after = titles();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0], before[1]);
    EXPECT_EQ(after[1], before[2]);
    EXPECT_EQ(after[2], before[0]) << "the first ruler lands after the third";
    EXPECT_EQ(w->paper->getActiveRulerIndex(), 2) << "the moved ruler is active";
    // The press activated the first ruler: one activation and one move.
    EXPECT_EQ(events(), e0 + 2);
    EXPECT_EQ(undos(), u0 + 2);
    uint16_t ut = 0;
    // The move was recorded last, so a single undo restores the order; the activation by the press
    // is a separate step beneath it.
    ASSERT_TRUE(w->Undo(ut));
    EXPECT_EQ(titles(), before);
}

TEST_F(RulerListViewTest, TheNameBoxRecordsOneRenameOnLeavingAndNothingAfterEscape) {
    TPaper& P = *w->paper;
    const std::string old = P.getRulerData(1)->title();
    // The cases build on each other: after "near" is committed, Escape must drop "x", and
    // confirming the unchanged "near" must record nothing.
    struct Case {
        const char* text;
        int how; // 0 Return, 1 focus leaves, 2 Escape
        const char* title;
        uint32_t newEvents;
    } cases[] = {{"far", 0, "far", 1}, {"near", 1, "near", 1}, {"x", 2, "near", 0}, {"near", 0, "near", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const uint32_t e0 = events();
        ASSERT_TRUE(view->ShowNameEditBox(1));
        QLineEdit* box = view->NameEditBox();
        ASSERT_TRUE(box->isVisible());
        EXPECT_EQ(box->maxLength(), 32766);
        typeInto(box, c.text);
        if (c.how == 0) QTest::keyClick(box, Qt::Key_Return);
        if (c.how == 1) view->setFocus();
        if (c.how == 2) QTest::keyClick(box, Qt::Key_Escape);
        // Lets pending events, such as those of a focus change, arrive before the box is checked.
        QCoreApplication::processEvents();
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(P.getRulerData(1)->title(), c.title);
        EXPECT_EQ(events(), e0 + c.newEvents);
    }
    // Makes sure the renames really moved the title away from its first value.
    EXPECT_NE(old, "near");
}

TEST_F(RulerListViewTest, ADoubleClickOnTheNameBandOpensTheOptionsOfThatRuler) {
    // The first press of a double click comes as a press of its own.
    auto doubleClick = [this](QPoint p) {
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(view.get(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, p);
    };
    std::vector<int> kinds;
    // Stands in for the person at the dialog: it notes which page the form holds, with one number
    // per page type, and cancels so that the ruler stays as it was. The cast to a reference throws
    // if some other dialog comes up.
    rulerDialogAnswerSlot() = [&](QDialog& d) {
        auto& f = dynamic_cast<TFormRulerOption&>(d);
        kinds.push_back(f.FFramePers       ? 1
                        : f.FFrameParallel ? 4
                        : f.FFrameRadiant  ? 5
                        : f.FFrameCircle   ? 6
                                           : 0);
        EXPECT_EQ(f.FDrawWindow, w);
        return mrCancelResult;
    };
    TRect band;
    ASSERT_TRUE(view->GetNameEditRect(2, band));
    EXPECT_EQ(band.x0, 2);
    // Row 2 spans 2 + 2 * rowH to 2 + 3 * rowH. The band must begin below the row's top edge,
    // which leaves the strip that the click off the band needs.
    EXPECT_GT(band.y0, 2 + 2 * rowH);
    EXPECT_LE(band.y1, 2 + 3 * rowH);
    EXPECT_GT(band.y1 - band.y0, rowH / 2) << "the band holds most of the row";
    doubleClick(rowAt(2));
    ASSERT_EQ(kinds, std::vector<int>{6}) << "the ellipse ruler's page";
    EXPECT_EQ(w->paper->getActiveRulerIndex(), 2);
    // Off the band, at the row's top edge: no dialog.
    doubleClick(rowAt(4, band.y0 - 2 - 2 * rowH - 2));
    EXPECT_EQ(kinds.size(), 1u);
    doubleClick(rowAt(4));
    // Row 4 is a perspective ruler; the three perspective kinds share one page, noted as 1.
    EXPECT_EQ(kinds, (std::vector<int>{6, 1}));
}

TEST_F(RulerListViewTest, RowsShowTheKindPictureAndTheTitle) {
    // The ruler kinds in the list's order, as the new document made them.
    const TRulerType kinds[] = {typeRulerParallel, typeRulerRadiation, typeRulerCircle,
                                typeRulerPersOne,  typeRulerPersTwo,   typeRulerPersThree};
    const QImage face = renderListView(*view);
    // The icon cell is one pixel lower than the row pitch. The 25 pixel picture is centred in a
    // square of that size: with rows 36 high the cell is 35 and the picture starts 5 pixels in.
    const int32_t cellH = rowH - 1;
    for (int32_t row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(w->paper->getRulerData(row)->rulerType(), kinds[row]);
        // The pictures are indexed from the one-point perspective kind, which is therefore number
        // 0.
        const TMemoryGraphic& pic = rulerKindImage(kinds[row] - typeRulerPersOne);
        ASSERT_EQ(pic.Width(), 25);
        const int32_t x0 = 2 + (cellH - 25) / 2, y0 = 2 + row * rowH + (cellH - 25) / 2;
        int opaque = 0, clear = 0;
        for (int32_t y = 0; y < 25; ++y)
            for (int32_t x = 0; x < 25; ++x) {
                const TColor32 p = pic.GetPixelClamped(x, y);
                const QRgb got = face.pixel(x0 + x, y0 + y);
                // Opaque pixels must appear unchanged and fully clear ones must show the button
                // face. Pixels with an alpha in between are blended and are not compared.
                if (p.A == 255) {
                    ++opaque;
                    EXPECT_EQ(got & 0xFFFFFF, uint32_t(p.R) << 16 | uint32_t(p.G) << 8 | p.B)
                        << x << "," << y;
                } else if (p.A == 0) {
                    ++clear;
                    EXPECT_EQ(got & 0xFFFFFF,
                              uint32_t(clBtnFace32.R) << 16 | uint32_t(clBtnFace32.G) << 8 | clBtnFace32.B)
                        << x << "," << y;
                }
            }
        // Without these minimum counts a picture that is wholly clear or wholly opaque would leave
        // one of the two comparisons untested.
        EXPECT_GT(opaque, 20);
        EXPECT_GT(clear, 20);
        // The title starts right of the icon square: some dark text pixels
        // lie there, none left of the square's edge in the name band.
        int text = 0;
        for (int32_t y = 2 + row * rowH; y < 2 + row * rowH + cellH; ++y)
            for (int32_t x = 2 + cellH; x < 2 + cellH + 60; ++x) text += qGray(face.pixel(x, y)) < 80;
        EXPECT_GT(text, 10);
    }
}

TEST_F(RulerListViewTest, ThePaletteShowsTheListInItsRulersPaneMirroringTheDocument) {
    TToolForm* pal = form->toolForm();
    ASSERT_NE(pal, nullptr);
    TRulerListView* list = pal->LstRuler();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->parentWidget(), static_cast<QWidget*>(pal->FRulerView));
    EXPECT_EQ(list->DrawWindow(), w);
    EXPECT_EQ(list->ItemCount(), 6);
    // The change is made in the document, not by a click in the list, so the list can only learn
    // of it through the update that follows.
    ASSERT_TRUE(w->paper->eventRulerActivate(2, true, true));
    pal->UpdateRulerView(true);
    EXPECT_EQ(list->SelectIndexField(), 2);
    EXPECT_TRUE(list->UseSelectPreview());
    uint16_t ut = 0;
    ASSERT_TRUE(w->Undo(ut));
    // No update is called by hand here, so the undo itself has to refresh the list. Index 5, the
    // last ruler, was active before the activation.
    EXPECT_EQ(list->SelectIndexField(), 5) << "undo brings the list along";
}

// ZUL_SCREENSHOT_DIR says: the list, and each kind's dialog, for a person to
// look at.
TEST_F(RulerListViewTest, PicturesOfTheListAndTheDialogs) {
    const char* shots = std::getenv("ZUL_SCREENSHOT_DIR");
    if (!shots) GTEST_SKIP() << "not a check: pictures for a person to look at";
    // Activates a ruler first, so that the picture contains a selected row.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, rowAt(4));
    renderListView(*view).save(QString(shots) + "/ruler_list.png");
    for (int32_t row : {0, 1, 2, 3, 4, 5}) {
        // The row is captured by value because it names the picture file; a fresh answer is
        // installed for each ruler.
        rulerDialogAnswerSlot() = [&, row](QDialog& d) {
            auto& f = dynamic_cast<TFormRulerOption&>(d);
            f.show();
            f.Frame()->Row(0).num->setValue(30);
            QCoreApplication::processEvents();
            f.grab().save(QString(shots) + QString("/ruler_option_%1.png").arg(row));
            return mrCancelResult;
        };
        // The option command works on the active ruler, so the click chooses whose dialog opens.
        // The answer cancels, hence the false below.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, rowAt(row));
        EXPECT_FALSE(doRulerOptionWin(*w));
    }
}
