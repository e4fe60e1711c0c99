// The eyedropper and the single-click tools through the main window's
// document window with synthesised clicks: which colour each button takes
// and from where, and single clicks that wait for the merge keep their
// order and the selection keys of their press.
#include "document/Paper.h"

#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/Main.h"
#include "app/MainForm.h"
#include "document/Layer.h"
#include "document/mask2.h"
#include "mainWindowTest.h"
#include "paint/Stroke.h"
#include "palette/ToolForm.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

constexpr int32_t VK_SHIFT_ = 0x10;

uint32_t layerPixel(TPaper& P, int32_t layer, int32_t x, int32_t y) {
    const CLayerData* l = P.getLayerData(layer);
    const int32_t lx = x + l->viewPos.x, ly = y + l->viewPos.y;
    if (lx < 0 || ly < 0 || lx >= l->imageTC->imageSize.x || ly >= l->imageTC->imageSize.y) return 0;
    return l->imageTC->getColor(lx, ly);
}

int32_t maskValue(TPaper& P, int32_t x, int32_t y) {
    return P.getViewMaskValue(x, y, 0);
}

class DrawWinSpuit : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        appProfile().UseOldShortCut = false;
        appProfile().UseRBtnPicker = true;
        appProfile().fillTarget = 0;
        appProfile().wandTarget = 0;
        openForm();
    }
    void TearDown() override {
        if (w && w->mergeThread()) w->mergeThread()->setSliceHook({});
        form.reset();
        MainWindowTest::TearDown();
    }
    // A 60 x 40 paper: white, then a clear layer with a red block
    // (10..29, 10..19) and above it a clear layer with a blue block
    // (20..39, 10..19). The red layer is active.
    void build() {
        ASSERT_TRUE(form->createNewPaper(60, 40, "spuit", false, 72));
        w = form->AC();
        TPaper& P = *w->paper;
        ASSERT_TRUE(w->createLayer(LM_STD));
        form->GetStroke()->SetDrawColor(0x00FF0000u);
        ASSERT_TRUE(
            P.eventFillRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{10, 10}, sFPos{29, 19}, true, true));
        red = P.ActiveLayer();
        ASSERT_TRUE(w->createLayer(LM_STD));
        form->GetStroke()->SetDrawColor(0x000000FFu);
        ASSERT_TRUE(
            P.eventFillRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{20, 10}, sFPos{39, 19}, true, true));
        P.EventLayerActive(P.getActiveFlow(), red);
        form->GetStroke()->SetDrawColor(0x00123456u);
        form->GetStroke()->setBgCol(0x00654321u);
        settle();
    }
    void settle() { MainWindowTest::settle(w); }
    QPoint at(float x, float y) {
        const sPos v = w->view.PaperPos2ViewPosInt(sFPos{x + 0.5f, y + 0.5f}, 0);
        return QPoint(v.x, v.y);
    }
    void click(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mousePress(w, b, mods, p);
        QTest::mouseRelease(w, b, mods, p);
    }
    // A press and release put in the queue, handled when events are.
    void postClick(QPoint p) {
        const QPointF g = w->mapToGlobal(QPointF(p));
        QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, QPointF(p), g,
                                                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(p), g,
                                                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    // Keeps the merge thread busy until release() (or the timer) lets it go.
    void holdMerge() {
        held = true;
        w->mergeThread()->setSliceHook([this](int32_t) {
            while (held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        w->StartMergeThread(static_cast<const sRect*>(nullptr), false);
        for (int i = 0; i < 2000 && w->mergeThread()->isIdle(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(w->mergeThread()->isIdle()) << "the merge is busy";
    }

    TDrawWindow* w = nullptr;
    int32_t red = -1;
    std::atomic<bool> held{false};
};

} // namespace

TEST_F(DrawWinSpuit, TheEyedropperTakesColoursByButtonAndSource) {
    build();
    TStroke& s = *form->GetStroke();
    useTool(tskSpuitForeground);
    // Right button: the background colour, from the merged picture (blue on top).
    click(at(25, 15), Qt::RightButton);
    EXPECT_EQ(s.m_bgCol & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(s.m_drawColor & 0xFFFFFFu, 0x123456u);
    // Ctrl: the active layer alone, red under the blue.
    click(at(25, 15), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(s.m_drawColor & 0xFFFFFFu, 0xFF0000u);
    struct Case {
        const char* what;
        QPoint p;
        Qt::KeyboardModifiers mods;
    } nothing[] = {
        {"a clear pixel of the active layer", at(45, 30), Qt::ControlModifier},
        {"outside the paper", at(70, 30), Qt::NoModifier},
    };
    for (const Case& c : nothing) {
        s.SetDrawColor(0x00123456u);
        click(c.p, Qt::LeftButton, c.mods);
        EXPECT_EQ(s.m_drawColor & 0xFFFFFFu, 0x123456u) << c.what;
    }
    // Without Ctrl the merged picture's white.
    click(at(45, 30));
    EXPECT_EQ(s.m_drawColor & 0xFFFFFFu, 0xFFFFFFu);
}

TEST_F(DrawWinSpuit, TheRightButtonOfAPaintToolPicksTheForegroundOrWithShiftTheBackground) {
    build();
    TStroke& s = *form->GetStroke();
    useTool(tskSeedFill);
    click(at(25, 15), Qt::RightButton);
    EXPECT_EQ(s.m_drawColor & 0xFFFFFFu, 0x0000FFu);
    click(at(12, 12), Qt::RightButton, Qt::ShiftModifier);
    EXPECT_EQ(s.m_bgCol & 0xFFFFFFu, 0xFF0000u);
    EXPECT_FALSE(w->paper->getLayerData(red)->imageTC == nullptr);
}

TEST_F(DrawWinSpuit, TwoSeedFillsWaitingForTheMergeFillInClickOrder) {
    appProfile().fillTarget = 1;
    build();
    TPaper& P = *w->paper;
    useTool(tskSeedFill);
    form->GetStroke()->SetDrawColor(0x0000A000u);
    holdMerge();
    QTimer::singleShot(150, [this] { held = false; });
    postClick(at(5, 5));   // the white around the blocks
    postClick(at(15, 15)); // the red block's visible part
    for (int i = 0; i < 200 && (!w->FSingleDownList.empty() || w->m_singleBusy || held); ++i)
        QTest::qWait(10);
    held = false;
    settle();
    EXPECT_EQ(layerPixel(P, red, 5, 5) & 0xFFFFFFu, 0x00A000u);
    EXPECT_EQ(layerPixel(P, red, 15, 15) & 0xFFFFFFu, 0x00A000u);
    // The second click is the last step: undone, only the first fill stays.
    uint16_t ut = 0;
    ASSERT_TRUE(w->Undo(ut));
    settle();
    EXPECT_EQ(layerPixel(P, red, 5, 5) & 0xFFFFFFu, 0x00A000u);
    EXPECT_EQ(layerPixel(P, red, 15, 15) & 0xFFFFFFu, 0xFF0000u);
}

TEST_F(DrawWinSpuit, AWandClickKeepsTheCombineModeOfItsPress) {
    appProfile().wandTarget = 1;
    build();
    TPaper& P = *w->paper;
    ASSERT_TRUE(
        P.eventSelectRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{50, 30}, sFPos{55, 35}, matNew, true));
    settle();
    useTool(tskMagicWand);
    holdMerge();
    services.ui.pressKey(VK_SHIFT_);
    QTimer::singleShot(50, [this] { services.ui.releaseKey(VK_SHIFT_); });
    QTimer::singleShot(150, [this] { held = false; });
    click(at(12, 12));
    held = false;
    settle();
    EXPECT_GT(maskValue(P, 12, 12), 127) << "the wand's area";
    EXPECT_GT(maskValue(P, 52, 32), 127) << "added to, not replaced";
}

TEST_F(DrawWinSpuit, AClickOutsideTheActiveLayerDoesNothing) {
    build();
    TPaper& P = *w->paper;
    // The layer's image starts at paper x 30.
    w->StopMergeThread();
    P.getLayerData(red)->viewPos = TPoint{-30, 0};
    settle();
    w->setModified(false);
    useTool(tskSeedFill);
    click(at(5, 5));
    settle();
    EXPECT_FALSE(w->isModified());
    EXPECT_TRUE(w->FSingleDownList.empty());
}

TEST_F(DrawWinSpuit, AClickWaitingForTheMergeRefusesCommandsAndGivesUpAfterItsLimit) {
    appProfile().fillTarget = 1;
    build();
    w->setModified(false);
    useTool(tskSeedFill);
    w->m_singleWaitLimit = 200;
    holdMerge();
    bool commandAccepted = true, closeAccepted = true;
    QTimer::singleShot(20, [&] {
        commandAccepted = w->canAcceptEditCmd(true, false, true, true);
        w->FormCloseQuery(closeAccepted);
    });
    // The clock moves on while the click waits.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [this] { clock.advance(50); });
    tick.start(10);
    click(at(5, 5));
    tick.stop();
    held = false;
    settle();
    EXPECT_FALSE(commandAccepted) << "no command runs inside the wait";
    EXPECT_FALSE(closeAccepted) << "nor does the window close";
    EXPECT_FALSE(w->m_singleBusy);
    EXPECT_TRUE(w->FSingleDownList.empty());
    EXPECT_FALSE(w->isModified()) << "a click that gave up fills nothing";
    EXPECT_TRUE(w->canAcceptEditCmd(true, false, true, true));
}
