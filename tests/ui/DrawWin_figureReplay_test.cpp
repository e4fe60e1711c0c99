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
#include "app/mainActions.h"
#include "app/renderRun.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/mask2.h"
#include "events/evntFile.h"
#include "events/renderOut.h"
#include "mainWindowTest.h"
#include "paint/Stroke.h"
#include "palette/ToolForm.h"
#include "renderCheck.h"
#include "settings/appPrf.h"
#include "support/PaperHash.h"
#include "view/DrawWin.h"

namespace {

constexpr int32_t VK_SHIFT_ = 0x10;

class DrawWinFigureReplay : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        appProfile().eventWait = 0;
        appProfile().UseOldShortCut = false;
        openForm();
    }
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
    move(w, at(w, 30, 60));
    click(w, at(w, 30, 60));
    settle(w);

    form->GetStroke()->SetDrawColor(0x00C03010u);
    useTool(tskFillRectangle);
    drag(w, at(w, 70, 5), at(w, 85, 20));
    useTool(tskFillEllipse);
    drag(w, at(w, 90, 5), at(w, 115, 35));
    useTool(tskFillLasso);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at(w, 15, 60));
    for (QPoint p : {at(w, 35, 60), at(w, 35, 75), at(w, 20, 78)}) move(w, p);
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
    TDrawWindow* v = nullptr;
    ASSERT_NO_FATAL_FAILURE(playFile(file, v));
    EXPECT_EQ(paperPixelHashes(*v->paper), recorded);
    // Five figure strokes, four figure fills and two selections.
    EXPECT_EQ(renderReportText(v->m_info),
              "event.begin\t1\r\nevent.end\t1\r\nimage.create.new\t1\r\nlayer.fill.color\t1\r\n"
              "layer.figure.rectangle\t2\r\nlayer.figure.ellipse\t1\r\nlayer.figure.polygon\t1\r\n"
              "layer.draw.stroke\t5\r\nmask.figure.ellipse\t1\r\nmask.figure.polygon\t1\r\n");

    // Rendered by another process: the same picture.
    expectRenderedPicture(dir, file, expected);
}

// Selections made at 400 % through points inside pixels take whole pixels;
// the recording replays and renders to the same bytes.
TEST_F(DrawWinFigureReplay, SelectionsMadeAtFourHundredPercentReplayToTheSameBytes) {
    ASSERT_TRUE(form->createNewPaper(64, 48, "zoomed", false, 72));
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);
    w->ChangeZoom(4 * kViewScaleOne, false);
    w->MoveToCenter();
    settle(w);
    TPaper& P = *w->paper;
    ASSERT_TRUE(P.eventFillAll(P.getActiveFlow(), P.ActiveLayer(), 0x00E0D0C0u, true, true));

    // Pressed inside pixel (10, 12), released inside (33, 25): the pixels
    // from the one pressed up to the one released, that one left out.
    useTool(tskSelectRectangle);
    drag(w, at(w, 10.8f, 12.3f), at(w, 33.6f, 25.9f));
    int32_t wrong = 0;
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const bool inside = x >= 10 && x <= 32 && y >= 12 && y <= 24;
            wrong += (P.getViewMaskValue(x, y, 0) > 127) != inside;
        }
    EXPECT_EQ(wrong, 0) << "pixels selected other than (10, 12) to (32, 24)";

    // A lasso and an ellipse added with Shift, then a fill through them.
    services.ui.pressKey(VK_SHIFT_);
    useTool(tskSelectLasso);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at(w, 40.7f, 5.2f));
    for (QPoint p : {at(w, 58.9f, 9.5f), at(w, 55.1f, 30.6f), at(w, 42.3f, 20.8f)}) move(w, p);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at(w, 42.3f, 20.8f));
    settle(w);
    useTool(tskSelectEllipse);
    drag(w, at(w, 4.6f, 30.7f), at(w, 30.2f, 45.9f));
    services.ui.releaseKey(VK_SHIFT_);
    form->GetStroke()->SetDrawColor(0x0030A040u);
    useTool(tskFillRectangle);
    drag(w, at(w, 0, 0), at(w, 63, 47));
    settle(w);
    w->StopMergeThread();

    const std::vector<uint64_t> recorded = paperPixelHashes(P);
    BgrPicture expected;
    ASSERT_TRUE(mergedPicture(P, expected));
    const std::string file = dir.file("zoomed.fze");
    ASSERT_TRUE(SaveEventFile(file, P, false, -1, -1, true));
    TDrawWindow* v = nullptr;
    ASSERT_NO_FATAL_FAILURE(playFile(file, v));
    EXPECT_EQ(paperPixelHashes(*v->paper), recorded);
    EXPECT_EQ(renderReportText(v->m_info),
              "event.begin\t1\r\nevent.end\t1\r\nimage.create.new\t1\r\nlayer.fill.color\t1\r\n"
              "layer.figure.rectangle\t1\r\nmask.figure.rectangle\t1\r\nmask.figure.ellipse\t1\r\n"
              "mask.figure.polygon\t1\r\n");
    expectRenderedPicture(dir, file, expected);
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
    for (int i = 1; i <= 4; ++i) move(w, a + (b - a) * i / 4);
    shoot(form.get(), "fill_rubber_band.png");
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, b);
    settle(w);
    useTool(tskSelectPolygon);
    click(w, at(w, 200, 60));
    click(w, at(w, 330, 90));
    move(w, at(w, 260, 220));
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
