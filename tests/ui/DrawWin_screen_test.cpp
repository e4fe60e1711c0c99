// The document window's screen output and merge thread inside a real widget.
#include "document/Paper.h"

#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/appPrf.h"
#include "document/Layer.h"
#include "document/Paper_testSupport.h"
#include "view/DrawWin.h"

namespace {

class DrawWinScreen : public ::testing::Test {
protected:
    void SetUp() override {
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        area.resize(700, 500);
        area.show();
        win = new TDrawWindow;
        QMdiSubWindow* sub = addDrawWindow(area, win);
        sub->resize(520, 400);
        sub->show();
        TPaper& P = *win->paper;
        P.changePaperSize(P.getActiveFlow(), 301, 201);
        doc = {raster(LM_STD, 255, 1), raster(LM_MUL, 230, 2),
               layerSet(LM_STD, 200, {raster(LM_SCR, 255, 3)})};
        doc[0].alphaKind = 1;
        buildDocument(P, doc);
        {
            TMergeStopGuard hold(P);
            P.makeMergedImage();
        }
        settle();
        win->ChangeZoom(36000, false);
        win->MoveToCenter();
    }
    void TearDown() override {
        area.closeAllSubWindows();
        for (QMdiSubWindow* s : area.subWindowList()) delete s;
        appProfile() = savedProfile;
    }
    void settle() {
        ASSERT_TRUE(win->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }

    ScopedUiServices ui;
    CAppProfile savedProfile;
    QMdiArea area;
    TDrawWindow* win = nullptr;
    std::vector<SNode> doc;
};

} // namespace

TEST_F(DrawWinScreen, AtFullSizeTheViewShowsLevelZeroPixelForPixel) {
    win->UpdatePaperView(nullptr, true);
    const TTC& v = win->FViewCache.paperView();
    const TTC& level0 = *win->paper->getMergedImageLevel(0);
    const sPos o = win->view.PaperPos2ViewPosInt(sPos{0, 0}, 0);
    const sSize vp = win->view.FViewportSize;
    int32_t checked = 0;
    for (int32_t y = 0; y < vp.y; ++y)
        for (int32_t x = 0; x < vp.x; ++x) {
            const int32_t px = x - o.x, py = y - o.y;
            if (px < 0 || py < 0 || px >= 301 || py >= 201) {
                ASSERT_EQ(v.getColor(x, y), win->FBackgroundColor) << x << ", " << y;
                continue;
            }
            ASSERT_EQ(v.getColor(x, y), level0.getColor(px, py)) << x << ", " << y;
            ++checked;
        }
    EXPECT_GT(checked, 0);
    // What a repaint shows is the composed copy of it.
    const QImage shot = win->grab(QRect(0, 0, vp.x, vp.y)).toImage();
    const int32_t x = o.x + 10, y = o.y + 10;
    EXPECT_EQ(shot.pixel(x, y) & 0xFFFFFFu, level0.getColor(10, 10) & 0xFFFFFFu);
}

TEST_F(DrawWinScreen, AChangeHeldAndRestartedIsMergedOnEveryLevelByTheThread) {
    win->ChangeZoom(12000, false); // level 1 in view
    const sBox box{40, 30, 90, 70};
    {
        TMergeStopGuard hold(*win->paper);
        CLayerData& l = *doc[0].layer;
        l.imageTC->fillImage(box, 0xFF2080F0u);
        l.updateMipmapCaches(box);
        win->paper->setLastUpdateRect(boxToRect(box));
    }
    settle();
    EXPECT_TRUE(win->mergeThread()->allDoneMerge());
    std::vector<std::unique_ptr<TMTC>> seen;
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l)
        seen.push_back(std::make_unique<TMTC>(*win->paper->getMergedImageLevel(l)));
    TMergeStopGuard hold(*win->paper);
    win->paper->makeMergedImage();
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) {
        const TTC& want = *win->paper->getMergedImageLevel(l);
        int32_t bad = 0;
        for (int32_t y = 0; y < want.m_dwHeight; ++y)
            for (int32_t x = 0; x < want.m_dwWidth; ++x)
                bad += seen[size_t(l)]->getColor(x, y) != want.getColor(x, y);
        EXPECT_EQ(bad, 0) << "level " << l;
    }
}

TEST_F(DrawWinScreen, RotatedAndEnlargedViewAndItsScreenshot) {
    win->ChangeZoom(72000, false);
    win->SetViewDegree(30);
    win->UpdatePaperView(nullptr, true);
    QCoreApplication::processEvents();
    const QImage shot = win->grab().toImage();
    // The corners uncovered by the turned document show the background.
    EXPECT_EQ(shot.pixel(1, 1) & 0xFFFFFFu, 0xCCCCCCu);
    // Somewhere in the middle the document is shown.
    const sSize vp = win->view.FViewportSize;
    EXPECT_NE(shot.pixel(vp.x / 2, vp.y / 2) & 0xFFFFFFu, 0xCCCCCCu);
    if (const char* dir = std::getenv("ZUL_SCREENSHOT_DIR")) shot.save(QString(dir) + "/view_200_30.png");
}
