// The document window's screen output and merge thread inside a real widget.
#include "document/Paper.h"

#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/Paper_testSupport.h"
#include "document/mask2.h"
#include "settings/appPrf.h"
#include "support/LayerHash.h"
#include "support/PaperTestAccess.h"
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

// A change made under a hold leaves its rectangle to the thread, in view
// too. When the window asks for a merge of its own before the thread has
// begun (the window merged only its own box in view), the held change's
// part of the visible area must still be merged: the view then shows what
// a full merge gives.
TEST_F(DrawWinScreen, AHeldChangeFollowedByAWindowRequestIsMergedInsideTheView) {
    const sBox held{60, 50, 80, 60};
    const sBox own{10, 10, 4, 4};
    {
        // The thread stays out until the end of this block; the end itself
        // restarts nothing, so the two requests below are all it gets.
        TMergeStopGuard hold(*win->paper, false);
        CLayerData& l = *doc[0].layer;
        l.imageTC->fillImage(held, 0xFF2080F0u);
        l.updateMipmapCaches(held);
        win->mergeRestarted(boxToRect(held));
        l.imageTC->fillImage(own, 0xFF10E020u);
        l.updateMipmapCaches(own);
        const sBox vb = win->view.PaperBox2ViewBox(own, 0);
        win->UpdatePaperView(&vb, false);
        win->StartMergeThread(&own, false);
    }
    settle();
    ASSERT_TRUE(win->mergeThread()->allDoneMerge());
    const int32_t L = win->GetImageIndex();
    const TMTC seen(*win->paper->getMergedImageLevel(L));
    const sSize vp = win->view.FViewportSize;
    const QImage shot = win->grab(QRect(0, 0, vp.x, vp.y)).toImage();
    TMergeStopGuard hold(*win->paper, false);
    win->paper->makeMergedImage();
    const TTC& want = *win->paper->getMergedImageLevel(L);
    int32_t bad = 0;
    for (int32_t y = 0; y < want.m_dwHeight; ++y)
        for (int32_t x = 0; x < want.m_dwWidth; ++x) bad += seen.getColor(x, y) != want.getColor(x, y);
    EXPECT_EQ(bad, 0) << "level " << L;
    // And the screen shows it: a pixel inside the held box, at full size.
    ASSERT_EQ(L, 0);
    const sPos at = win->view.PaperPos2ViewPosInt(sFPos{100.5f, 80.5f}, 0);
    ASSERT_TRUE(at.x >= 0 && at.y >= 0 && at.x < vp.x && at.y < vp.y);
    EXPECT_EQ(shot.pixel(at.x, at.y) & 0xFFFFFFu, want.getColor(100, 80) & 0xFFFFFFu);
}

// A scroll while the thread has yet to merge the level in view: the strips
// that come into view show the merged document, as a view drawn whole after
// a full merge does, not the stale or never-merged pixels of the level.
TEST_F(DrawWinScreen, AScrollBeforeTheLevelIsMergedMergesTheStripsThatComeIntoView) {
    win->ChangeZoom(144000, false); // level 0 at 400%: far larger than the view
    settle();
    const sSize vp = win->view.FViewportSize;
    const sBox whole{0, 0, 301, 201};
    {
        // The change waits for a thread that has not begun.
        TMergeStopGuard hold(*win->paper, false);
        CLayerData& l = *doc[0].layer;
        l.imageTC->fillImage(whole, 0xFF2080F0u);
        l.updateMipmapCaches(whole);
        win->setDoneMerge(0, false);
    }
    const struct { int32_t dx, dy; } drags[] = {{-40, 0}, {0, -30}, {25, 35}};
    for (const auto& d : drags) {
        win->scrollView(d.dx, d.dy);
        const TMTC scrolled(win->FViewCache.paperView());
        sBox strips[2];
        const int32_t n = scrolledInStrips(vp, -d.dx, -d.dy, strips);
        ASSERT_GT(n, 0);
        // The reference: every level merged, the view drawn whole.
        TTC fresh(false);
        {
            TMergeStopGuard hold(*win->paper, false);
            win->paper->makeMergedImage();
            win->BltPaperView(nullptr);
            ASSERT_TRUE(fresh.Resize(vp.x, vp.y));
            fresh.copyArea(win->FViewCache.paperView(), sPos{0, 0}, sBox{0, 0, vp.x, vp.y});
        }
        int32_t bad = 0, onPaper = 0;
        for (int32_t k = 0; k < n; ++k)
            for (int32_t y = strips[k].y; y < strips[k].y + strips[k].h; ++y)
                for (int32_t x = strips[k].x; x < strips[k].x + strips[k].w; ++x) {
                    bad += scrolled.getColor(x, y) != fresh.getColor(x, y);
                    onPaper += fresh.getColor(x, y) != win->FBackgroundColor;
                }
        EXPECT_GT(onPaper, 0) << d.dx << "," << d.dy << ": the strips reach the paper";
        EXPECT_EQ(bad, 0) << d.dx << "," << d.dy;
        // Stale again for the next scroll: the level is still being merged.
        TMergeStopGuard hold(*win->paper, false);
        CLayerData& l = *doc[0].layer;
        const uint32_t next = 0xFF000000u | (0x00102030u * uint32_t(&d - drags + 2));
        l.imageTC->fillImage(whole, next);
        l.updateMipmapCaches(whole);
        win->setDoneMerge(0, false);
    }
}

TEST_F(DrawWinScreen, RotatedAndEnlargedViewAndItsScreenshot) {
    // Large squares on the opaque bottom layer, so the picture is easy to read.
    {
        TMergeStopGuard hold(*win->paper);
        CLayerData& l = *doc[0].layer;
        for (int32_t y = 0; y < 201; y += 20)
            for (int32_t x = 0; x < 301; x += 20)
                l.imageTC->fillImage(sBox{x, y, 20, 20}, ((x + y) / 20) % 2 ? 0xFF2050C0u : 0xFFF0E0B0u);
        l.updateMipmapCaches();
        win->paper->makeMergedImage();
    }
    settle();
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

namespace {
// A palette with a brush outline of half size 6.
struct GhostPalette : TMinimalDrawWinPalette {
    sSize ghostSize() const override { return {6, 6}; }
    bool hidden = false;
    bool ghostHiddenByTemporaryTool() const override { return hidden; }
};

int32_t countDiffering(const QImage& a, const QImage& b) {
    int32_t n = 0;
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            n += (a.pixel(x, y) & 0xFFFFFFu) != (b.pixel(x, y) & 0xFFFFFFu);
    return n;
}
} // namespace

TEST_F(DrawWinScreen, ASelectedPixelAt800PercentShowsMarchingAntsThatMoveEachTick) {
    TPaper& P = *win->paper;
    CMaskData* m = P.masks()->getActiveMask();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->createMask(301, 201));
    m->maskTC->setPixel(150, 100, 255);
    m->updateMipmap();
    P.setMaskState(true, true);
    win->ChangeZoom(288000, false);
    win->UpdatePaperView(nullptr, true);
    int32_t on = 0;
    const sSize vp = win->view.FViewportSize;
    for (int32_t y = 0; y < vp.y; ++y)
        for (int32_t x = 0; x < vp.x; ++x) on += win->FAnts.at(x, y) != 0;
    EXPECT_EQ(on, 28) << "an 8 x 8 hollow square";
    const QImage before = win->grab(QRect(0, 0, vp.x, vp.y)).toImage();
    win->Timer1Timer();
    EXPECT_EQ(win->FAntsOffset, 1);
    const QImage after = win->grab(QRect(0, 0, vp.x, vp.y)).toImage();
    // One step along the dashes recolours the pixels at the dash ends only.
    const int32_t changed = countDiffering(before, after);
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, 28);
    win->SwitchSelectionEdgeVisibility();
    EXPECT_FALSE(P.isMaskVisible());
    const QImage hidden = win->grab(QRect(0, 0, vp.x, vp.y)).toImage();
    win->Timer1Timer();
    EXPECT_EQ(win->FAntsOffset, 1) << "no tick moves hidden ants";
    // The screen shows the view image alone again.
    int32_t ants = 0;
    for (int32_t y = 0; y < vp.y; ++y)
        for (int32_t x = 0; x < vp.x; ++x)
            ants +=
                (hidden.pixel(x, y) & 0xFFFFFFu) != (win->FViewCache.paperView().getColor(x, y) & 0xFFFFFFu);
    EXPECT_EQ(ants, 0) << "the outline is gone";
}

TEST_F(DrawWinScreen, TheBrushOutlineLeavesNoTrailAndATemporaryToolHidesIt) {
    GhostPalette pal;
    IDrawWinPalette* prev = setDrawWinPalette(&pal);
    appProfile().BrushGhost = true;
    win->UpdatePaperView(nullptr, true);
    const sSize vp = win->view.FViewportSize;
    const QImage clean = win->grab(QRect(0, 0, vp.x, vp.y)).toImage();
    win->DrawBrushGhost(100, 80, true);
    const QImage one = win->grab(QRect(0, 0, vp.x, vp.y)).toImage();
    EXPECT_GT(countDiffering(clean, one), 0);
    for (int32_t x = 100; x < 160; x += 7) win->DrawBrushGhost(x, 80, true);
    win->DrawBrushGhost(100, 80, true);
    EXPECT_EQ(countDiffering(one, win->grab(QRect(0, 0, vp.x, vp.y)).toImage()), 0) << "no trail";
    win->EraseBrushGhost();
    EXPECT_EQ(countDiffering(clean, win->grab(QRect(0, 0, vp.x, vp.y)).toImage()), 0);
    pal.hidden = true;
    win->DrawBrushGhost(100, 80, true);
    EXPECT_FALSE(win->FGhostVis);
    setDrawWinPalette(prev);
}

TEST_F(DrawWinScreen, DuringPlaybackAMergeRequestMergesEveryLevelAtOnce) {
    win->setEventPlaying(true);
    const uint32_t cycles = win->mergeThread()->cycles();
    const sBox box{10, 10, 60, 40};
    {
        TMergeStopGuard hold(*win->paper);
        CLayerData& l = *doc[0].layer;
        l.imageTC->fillImage(box, 0xFF00FF00u);
        l.updateMipmapCaches(box);
    }
    const sRect r = boxToRect(box);
    win->StartMergeThread(&r, false);
    // Already merged, on this thread, before anything else runs.
    const uint32_t want = win->paper->GetMergedColor(sPos{30, 30});
    EXPECT_EQ(win->paper->getMergedImageLevel(0)->getColor(30, 30), want);
    settle();
    EXPECT_EQ(win->mergeThread()->cycles(), cycles) << "the thread merged nothing";
    win->setEventPlaying(false);
}

TEST_F(DrawWinScreen, AZoomToALevelStillMergingRedrawsWhenTheThreadReportsIt) {
    win->ChangeZoom(12000, false); // level 1
    win->setDoneMerge(1, false);
    win->FViewCache.paperView().fillBoxC(sBox{0, 0, 50, 50}, 0x00ABCDEFu);
    win->UpdateView(true);
    EXPECT_EQ(win->FViewCache.paperView().getColor(5, 5), 0x00ABCDEFu)
        << "not resampled before the level is ready";
    settle();
    QCoreApplication::processEvents();
    EXPECT_TRUE(win->isDoneMerge(1));
    EXPECT_NE(win->FViewCache.paperView().getColor(5, 5), 0x00ABCDEFu)
        << "the merge-ready message redrew the view";
}

// The window's merge thread meets a merge it cannot make: the user is told
// once, on this thread, the window and its document stay, and nothing more
// is merged or reported however often the window asks.
TEST_F(DrawWinScreen, AMergeOutOfMemoryWarnsOnceAndKeepsTheDocument) {
    TPaper& P = *win->paper;
    const int32_t layers = P.getLayerCount();
    const uint64_t first = layerHash(*P.getLayerData(0));
    inside(P).FMergeLayerFunction = [](int32_t, const sBox*) { throw std::bad_alloc(); };
    ui.ui.warnings.clear();
    for (int i = 0; i < 3; ++i) {
        win->StartMergeThread(static_cast<const sRect*>(nullptr), false, false);
        settle();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(win->mergeThread()->failure(), pfOutOfMemory);
    EXPECT_EQ(ui.ui.warnings, std::vector<std::string>{kPaperMemErrorText});
    ASSERT_EQ(win->paper.get(), &P);
    EXPECT_EQ(P.getLayerCount(), layers);
    EXPECT_EQ(layerHash(*P.getLayerData(0)), first);
    // The window still paints what it had.
    win->repaint();
}
