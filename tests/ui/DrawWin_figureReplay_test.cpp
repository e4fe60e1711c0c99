// Figures, fills and selections drawn through the main window's document
// window with synthesised drags are recorded: the saved event file played
// into a fresh window gives the same layers and masks, and a render of it
// by another process gives the same picture, byte for byte.
#include "document/Paper.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Main.h"
#include "app/MainForm.h"
#include "app/appPrf.h"
#include "app/eventPlayer.h"
#include "app/mainActions.h"
#include "app/renderOut.h"
#include "app/renderRun.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/mask2.h"
#include "events/evntFile.h"
#include "paint/Stroke.h"
#include "palette/ToolForm.h"
#include "platform/Clock.h"
#include "renderCheck.h"
#include "support/PaperHash.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"

namespace {

constexpr int32_t VK_SHIFT_ = 0x10;

struct NoDialogs : IMainFormDialogs {
    bool showNewDocumentDialog(TNewPaperRecord&) override { return false; }
    std::string execOpenImageDialog(int32_t&, const std::string&) override { return {}; }
    std::string execEventOpenDialog(int32_t&, const std::string&, bool&) override { return {}; }
    std::string execSaveDialog(const TPaper&, const std::string&) override { return {}; }
};

class DrawWinFigureReplay : public ::testing::Test {
protected:
    void SetUp() override {
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        appProfile().BrushGhost = false;
        appProfile().childWinMax = false;
        appProfile().eventWait = 0;
        appProfile().UseOldShortCut = false;
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>(&dialogs, &player);
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
    }
    void TearDown() override {
        form.reset();
        setClock(prevClock);
        appProfile() = savedProfile;
    }
    void settle(TDrawWindow* w) {
        ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }
    void useTool(TToolSubKind k) { form->toolForm()->ChangeToolSubMode(k, true); }
    QPoint at(TDrawWindow* w, float x, float y) {
        const sPos v = w->view.PaperPos2ViewPosInt(sFPos{x, y}, 0);
        return QPoint(v.x, v.y);
    }
    void drag(TDrawWindow* w, QPoint from, QPoint to) {
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 4; ++i) {
            clock.advance(30);
            QTest::mouseMove(w, from + (to - from) * i / 4);
        }
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
        settle(w);
    }
    void click(TDrawWindow* w, QPoint p) {
        clock.advance(30);
        QTest::mouseMove(w, p);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p);
    }
    bool playOut(TDrawWindow* w) {
        for (int32_t i = 0; i < 100000 && w->m_eventPlaying; ++i) {
            clock.advance(1);
            player.step(*w);
        }
        return !w->m_eventPlaying;
    }

    CAppProfile savedProfile;
    ScopedUiServices services;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    NoDialogs dialogs;
    TEventPlayer player;
    std::unique_ptr<TMainForm> form;
    TempDir dir;
};

} // namespace

TEST_F(DrawWinFigureReplay, FiguresFillsAndSelectionsReplayToTheSameBytes) {
    ASSERT_TRUE(form->createNewPaper(120, 90, "figures", false, 72));
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);
    settle(w);
    TPaper& P = *w->paper;
    ASSERT_TRUE(P.eventFillAll(P.getActiveFlow(), P.ActiveLayer(), 0x00E0D0C0u, true, true));
    form->GetStroke()->SetDrawColor(0x002060C0u);

    useTool(tskDrawRectangle);
    drag(w, at(w, 10, 10), at(w, 40, 30));
    useTool(tskDrawLine);
    services.ui.pressKey(VK_SHIFT_);
    drag(w, at(w, 50, 10), at(w, 90, 25));
    services.ui.releaseKey(VK_SHIFT_);
    useTool(tskDrawEllipse);
    drag(w, at(w, 60, 40), at(w, 110, 80));
    useTool(tskDrawPolygon);
    click(w, at(w, 10, 50));
    click(w, at(w, 40, 45));
    click(w, at(w, 30, 80));
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at(w, 30, 80));
    settle(w);
    useTool(tskDrawCurve);
    drag(w, at(w, 5, 85), at(w, 60, 85));
    clock.advance(30);
    QTest::mouseMove(w, at(w, 30, 60));
    click(w, at(w, 30, 60));
    settle(w);

    form->GetStroke()->SetDrawColor(0x00C03010u);
    useTool(tskFillRectangle);
    drag(w, at(w, 70, 5), at(w, 85, 20));
    useTool(tskFillEllipse);
    drag(w, at(w, 90, 5), at(w, 115, 35));
    useTool(tskFillLasso);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at(w, 15, 60));
    for (QPoint p : {at(w, 35, 60), at(w, 35, 75), at(w, 20, 78)}) {
        clock.advance(30);
        QTest::mouseMove(w, p);
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at(w, 20, 78));
    settle(w);

    // A selection, a second one added with Shift, then a fill through them.
    useTool(tskSelectEllipse);
    drag(w, at(w, 20, 20), at(w, 70, 60));
    ASSERT_TRUE(P.hasActiveMaskImage());
    useTool(tskSelectPolygon);
    services.ui.pressKey(VK_SHIFT_);
    click(w, at(w, 60, 50));
    click(w, at(w, 100, 55));
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at(w, 80, 85));
    services.ui.releaseKey(VK_SHIFT_);
    settle(w);
    form->GetStroke()->SetDrawColor(0x0030A040u);
    useTool(tskFillRectangle);
    drag(w, at(w, 0, 0), at(w, 119, 89));
    settle(w);
    w->StopMergeThread();

    const std::vector<uint64_t> recorded = paperPixelHashes(P);
    ASSERT_GE(recorded.size(), 2u) << "a layer and the selection";
    BgrPicture expected;
    ASSERT_TRUE(mergedPicture(P, expected));
    EXPECT_GE(colourCount(expected), 4u);

    const std::string file = dir.file("figures.fze");
    ASSERT_TRUE(SaveEventFile(file, P, false, -1, -1, true));

    // Played into a fresh window: the same layers and masks.
    TDrawWindow* v = form->openEventFile(file, false);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(playOut(v));
    EXPECT_EQ(v->FPlayEndStat, epsEnd);
    settle(v);
    v->StopMergeThread();
    EXPECT_EQ(paperPixelHashes(*v->paper), recorded);
    // Five figure strokes, four figure fills and two selections.
    EXPECT_EQ(renderReportText(v->m_info),
              "event.begin\t1\r\nevent.end\t1\r\nimage.create.new\t1\r\nlayer.fill.color\t1\r\n"
              "layer.figure.rectangle\t2\r\nlayer.figure.ellipse\t1\r\nlayer.figure.polygon\t1\r\n"
              "layer.draw.stroke\t5\r\nmask.figure.ellipse\t1\r\nmask.figure.polygon\t1\r\n");

    // Rendered by another process: the same picture.
    const std::string out = dir.file("out");
    std::filesystem::create_directories(out);
    const RenderRun r = renderProgram(dir, {"-render", "-png", "-o:" + out, file});
    ASSERT_EQ(r.exitCode, kRenderEnded) << r.out << r.err;
    BgrPicture got;
    ASSERT_TRUE(pngPicture(out + "/figures.png", got));
    ASSERT_EQ(got.w, expected.w);
    ASSERT_EQ(got.h, expected.h);
    EXPECT_TRUE(got.bytes == expected.bytes) << "the render differs from the drawing";
}

TEST_F(DrawWinFigureReplay, TheViewMenuSwitchesTheGridAndGridSnapping) {
    ASSERT_TRUE(form->createNewPaper(64, 48, "grid", false, 72));
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->paper->isVisibleGrid());
    EXPECT_FALSE(w->canSnapGrid());
    form->executeAction(ActViewGrid);
    EXPECT_TRUE(w->paper->isVisibleGrid());
    form->executeAction(ActViewSnapGrid);
    EXPECT_EQ(w->FSnapType, sntSnapGrid);
    EXPECT_TRUE(w->canSnapGrid());
    form->executeAction(ActViewSnap);
    EXPECT_FALSE(w->canSnapGrid()) << "snapping switched off";
    form->executeAction(ActViewSnap);
    form->executeAction(ActViewGrid);
    EXPECT_FALSE(w->canSnapGrid()) << "a hidden grid snaps nothing";
    EXPECT_FALSE(w->isModified()) << "the grid is no change of the document";
}

// Not a check: pictures for a person to look at, written where
// ZUL_SCREENSHOT_DIR says (best under a real X server): the rubber band of a
// fill rectangle and of an open polygon selection over the grid, the grid
// at two zooms, and the fill tool's option frame.
TEST_F(DrawWinFigureReplay, PicturesOfTheRubberBandAndTheGrid) {
    const char* shots = std::getenv("ZUL_SCREENSHOT_DIR");
    if (!shots) GTEST_SKIP() << "not a check: pictures for a person to look at";
    ASSERT_TRUE(form->createNewPaper(400, 300, "grid", false, 72));
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);
    settle(w);
    TPaper& P = *w->paper;
    ASSERT_TRUE(P.eventFillAll(P.getActiveFlow(), P.ActiveLayer(), 0x00F0E8D8u, true, true));
    appProfile().gridSize = TSizeI{32, 32};
    appProfile().GridColor = 0x80000000u;
    form->executeAction(ActViewGrid);
    form->executeAction(ActViewSnapGrid);
    auto shoot = [&](QWidget* target, const char* name) {
        QCoreApplication::processEvents();
        QTest::qWait(150);
        target->grab().save(QString(shots) + "/" + name);
    };
    useTool(tskFillRectangle);
    const QPoint a = at(w, 40, 40), b = at(w, 150, 110);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 4; ++i) {
        clock.advance(30);
        QTest::mouseMove(w, a + (b - a) * i / 4);
    }
    shoot(form.get(), "fill_rubber_band.png");
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, b);
    settle(w);
    useTool(tskSelectPolygon);
    click(w, at(w, 200, 60));
    click(w, at(w, 330, 90));
    clock.advance(30);
    QTest::mouseMove(w, at(w, 260, 220));
    shoot(form.get(), "select_polygon_open.png");
    QTest::keyClick(w, Qt::Key_Escape);
    w->ChangeZoom(kViewScaleOne / 2, false);
    settle(w);
    shoot(form.get(), "grid_50.png");
    w->ChangeZoom(kViewScaleOne * 2, false);
    settle(w);
    shoot(form.get(), "grid_200.png");
    useTool(tskFillEllipse);
    form->toolForm()->ChangeToolMode(tdFillEllipse);
    QWidget* host = form->toolForm()->OptionHost();
    host->resize(220, 200);
    host->show();
    shoot(host, "option_fill_ellipse.png");
}
