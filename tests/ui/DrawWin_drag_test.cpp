// The drag tools through the main window's document window with synthesised
// drags: a layer or selection move stays pending until something needs the
// document and is then recorded once with the whole offset; the gradient
// and the crop are recorded at the release; the recording replays into a
// fresh window and renders in another process to the same bytes.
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
#include "document/undoUty.h"
#include "events/evntFile.h"
#include "events/renderOut.h"
#include "mainWindowTest.h"
#include "paint/Stroke.h"
#include "palette/ToolForm.h"
#include "renderCheck.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

constexpr int32_t VK_SHIFT_ = 0x10, VK_MENU_ = 0x12;

uint64_t hashImage(const auto& img) {
    uint64_t h = 1469598103934665603ull;
    h = (h ^ uint64_t(img.imageSize.x) << 32 ^ uint32_t(img.imageSize.y)) * 1099511628211ull;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) h = (h ^ img.getColor(x, y)) * 1099511628211ull;
    return h;
}

// Every layer's and mask's pixels with their offsets, in order.
std::vector<uint64_t> pixelHashes(TPaper& P) {
    std::vector<uint64_t> out;
    CLayerMngr& lm = P.layers();
    for (int32_t i = 0; i < lm.Count(); ++i)
        if (const CLayerData* l = lm.getLayer(i); l->imageTC) {
            out.push_back(hashImage(*l->imageTC));
            out.push_back(uint64_t(uint32_t(l->viewPos.x)) << 32 | uint32_t(l->viewPos.y));
        }
    if (CMaskMngr* mm = P.masks())
        for (int32_t i = 0; i < mm->getMaskCount(); ++i)
            if (const CMaskData* m = mm->getMask(i); m->maskTC) {
                out.push_back(hashImage(*m->maskTC));
                out.push_back(uint64_t(uint32_t(m->viewPos.x)) << 32 | uint32_t(m->viewPos.y));
            }
    return out;
}

int32_t undoCount(const TPaper& P) {
    return P.undoMngr() ? P.undoMngr()->getUndoCnt() : -1;
}

// The paper colour of a layer at a paper point (0 off the layer).
uint32_t layerPixelOf(TPaper& P, int32_t index, int32_t x, int32_t y) {
    const CLayerData* l = P.getLayerData(index);
    const int32_t lx = x + l->viewPos.x, ly = y + l->viewPos.y;
    if (lx < 0 || ly < 0 || lx >= l->imageTC->imageSize.x || ly >= l->imageTC->imageSize.y) return 0;
    return l->imageTC->getColor(lx, ly);
}

uint32_t layerPixel(TPaper& P, int32_t x, int32_t y) {
    return layerPixelOf(P, P.ActiveLayer(), x, y);
}

class DrawWinDrag : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        appProfile().eventWait = 0;
        appProfile().UseOldShortCut = false;
        appProfile().layerMoveClickSelect = false;
        openForm();
    }
    TDrawWindow* newPaper(int32_t w, int32_t h) {
        if (!form->createNewPaper(w, h, "drag", false, 72)) return nullptr;
        TDrawWindow* win = form->AC();
        // The first layer is opaque white: the moves work on a clear one.
        if (!win->createLayer(LM_STD)) return nullptr;
        settle(win);
        return win;
    }
    // Unlike the shared drag, every move carries the modifiers too.
    void drag(TDrawWindow* w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mousePress(w, Qt::LeftButton, mods, from);
        for (int i = 1; i <= 4; ++i) {
            clock.advance(30);
            QMouseEvent move(QEvent::MouseMove, QPointF(from + (to - from) * i / 4),
                             w->mapToGlobal(QPointF(from + (to - from) * i / 4)), Qt::NoButton,
                             Qt::LeftButton, mods);
            QCoreApplication::sendEvent(w, &move);
        }
        QTest::mouseRelease(w, Qt::LeftButton, mods, to);
        settle(w);
    }
    void key(TDrawWindow* w, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        w->setFocus();
        QTest::keyClick(w, k, mods);
    }
    // A 20 x 10 opaque block at (10, 10) on the active layer.
    void block(TPaper& P) {
        ASSERT_TRUE(
            P.eventFillRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{10, 10}, sFPos{29, 19}, true, true));
    }
};

} // namespace

TEST_F(DrawWinDrag, ThreeLayerDragsAreRecordedAsOneMoveBeforeTheNextStroke) {
    TDrawWindow* w = newPaper(120, 90);
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    form->GetStroke()->SetDrawColor(0x00C03010u);
    block(P);
    const std::vector<uint64_t> before = pixelHashes(P);
    const int32_t undoBefore = undoCount(P);

    useTool(tskLayerDragMove);
    drag(w, at(w, 15, 15), at(w, 20, 15));
    drag(w, at(w, 40, 40), at(w, 40, 44));
    drag(w, at(w, 5, 5), at(w, 8, 8));
    EXPECT_TRUE(w->hasDragMoveObject());
    EXPECT_EQ(w->FDragMoveObjectOffsetX, 8);
    EXPECT_EQ(w->FDragMoveObjectOffsetY, 7);
    EXPECT_EQ(undoCount(P), undoBefore) << "nothing recorded while the move is pending";
    // The pending move shows: the block's corner is now at (18, 17).
    EXPECT_NE(layerPixel(P, 18, 17) >> 24, 0u);
    EXPECT_EQ(layerPixel(P, 17, 17) >> 24, 0u);

    useTool(tskDrawLocus);
    drag(w, at(w, 60, 60), at(w, 100, 70));
    EXPECT_FALSE(w->hasDragMoveObject());
    EXPECT_EQ(undoCount(P), undoBefore + 2) << "one move, then the stroke";

    // The same document made by hand: one move of (8, 7) of the block.
    TDrawWindow* ref = newPaper(120, 90);
    ASSERT_NE(ref, nullptr);
    block(*ref->paper);
    ASSERT_EQ(pixelHashes(*ref->paper), before);
    ASSERT_TRUE(ref->paper->MoveLayers(8, 7, false, true));
    settle(ref);
    // Above the stroke the layers agree pixel for pixel.
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 120; ++x)
            ASSERT_EQ(layerPixel(P, x, y), layerPixel(*ref->paper, x, y)) << x << "," << y;
}

TEST_F(DrawWinDrag, AShiftDragKeepsTheLargerAxis) {
    TDrawWindow* w = newPaper(120, 90);
    ASSERT_NE(w, nullptr);
    block(*w->paper);
    useTool(tskLayerDragMove);
    struct Case {
        QPoint by;
        int32_t dx, dy;
    } cases[] = {{{9, 4}, 9, 0}, {{-3, 8}, 0, 8}};
    int32_t sx = 0, sy = 0;
    for (const Case& c : cases) {
        drag(w, at(w, 50, 50), at(w, 50 + c.by.x(), 50 + c.by.y()), Qt::ShiftModifier);
        sx += c.dx;
        sy += c.dy;
        EXPECT_EQ(w->FDragMoveObjectOffsetX, sx);
        EXPECT_EQ(w->FDragMoveObjectOffsetY, sy);
    }
}

TEST_F(DrawWinDrag, ZoomedInTheMovedPixelsFollowThePixelUnderThePointer) {
    TDrawWindow* w = newPaper(120, 90);
    ASSERT_NE(w, nullptr);
    block(*w->paper);
    w->ChangeZoom(4 * kViewScaleOne, false);
    settle(w);
    useTool(tskLayerDragMove);
    // Paper positions in quarters of a pixel: at 400 % each is a whole view
    // pixel. The move counts the pixels the pointer crossed into, not the
    // distance it travelled.
    struct Case {
        float from, to;
        int32_t dx;
    } cases[] = {
        {40.75f, 41.0f, 1},  // a quarter of a pixel, into the next one
        {40.0f, 40.75f, 0},  // three quarters, within one pixel
        {40.75f, 42.25f, 2}, // one and a half, two pixels on
        {41.0f, 39.75f, -2}, // one and a quarter back, two pixels back
    };
    int32_t sx = 0;
    for (const Case& c : cases) {
        drag(w, at(w, c.from, 50), at(w, c.to, 50));
        sx += c.dx;
        EXPECT_EQ(w->FDragMoveObjectOffsetX, sx) << c.from << " -> " << c.to;
        EXPECT_EQ(w->FDragMoveObjectOffsetY, 0) << c.from << " -> " << c.to;
    }
}

TEST_F(DrawWinDrag, APressInsideTheSelectionOnNothingMovesNothingOutsideItMovesTheLayer) {
    TDrawWindow* w = newPaper(120, 90);
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    block(P);
    // A selection over an empty part of the layer.
    ASSERT_TRUE(
        P.eventSelectRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{60, 40}, sFPos{90, 70}, matNew, true));
    settle(w);
    w->setModified(false);
    useTool(tskLayerDragMove);
    drag(w, at(w, 70, 50), at(w, 80, 55));
    EXPECT_FALSE(w->hasDragMoveObject());
    EXPECT_NE(layerPixel(P, 10, 10) >> 24, 0u) << "the layer stayed";
    EXPECT_FALSE(w->isModified()) << "a drag that moved nothing changes nothing";

    drag(w, at(w, 5, 5), at(w, 10, 5));
    EXPECT_TRUE(w->hasDragMoveObject());
    EXPECT_EQ(w->FDragMoveObjectOffsetX, 5);
    EXPECT_NE(layerPixel(P, 15, 10) >> 24, 0u) << "the whole layer moved";
    EXPECT_EQ(layerPixel(P, 14, 10) >> 24, 0u);
    EXPECT_TRUE(w->isModified());
}

// Inside a selection the layer move tool moves only the selected pixels:
// drags and arrow keys move the selection alone until the move is committed,
// then the layers change once, recorded, and the recording replays.
TEST_F(DrawWinDrag, APressInsideTheSelectionMovesOnlyTheSelectedPixelsOnceAndReplays) {
    TDrawWindow* w = newPaper(120, 90);
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    form->GetStroke()->SetDrawColor(0x00C03010u);
    block(P);
    ASSERT_TRUE(
        P.eventSelectRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{5, 8}, sFPos{19, 14}, matNew, true));
    settle(w);
    const CMaskData& mask = *P.getActiveMaskData();
    constexpr int32_t W = 60, H = 40;
    bool opaque[H][W], selected[H][W];
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            opaque[y][x] = layerPixel(P, x, y) >> 24 == 255;
            const int32_t m = mask.getMaskValue(x, y);
            ASSERT_TRUE(m <= 0 || m == 255) << "a hard-edged selection";
            selected[y][x] = m == 255;
        }
    const uint64_t layerBefore = hashImage(*P.getLayerData(P.ActiveLayer())->imageTC);
    const TPoint maskAt = mask.viewPos;
    const int32_t undoBefore = undoCount(P);

    useTool(tskLayerDragMove);
    drag(w, at(w, 15, 12), at(w, 22, 15));
    ASSERT_TRUE(w->hasDragMoveObject());
    EXPECT_EQ(w->FDragObjectType, DRAGMODE_MOVE_LAYER_SELECTAREA);
    EXPECT_TRUE(P.isMoveLayerSelectArea()) << "the document previews the moved pixels";
    // A second drag pressed outside the selection goes on with the same move.
    drag(w, at(w, 60, 60), at(w, 61, 61));
    services.ui.pressKey(VK_SHIFT_);
    key(w, Qt::Key_Right, Qt::ShiftModifier);
    services.ui.releaseKey(VK_SHIFT_);
    key(w, Qt::Key_Up);
    const int32_t dx = 7 + 1 + 10, dy = 3 + 1 - 1;
    EXPECT_EQ(w->FDragMoveObjectOffsetX, dx);
    EXPECT_EQ(w->FDragMoveObjectOffsetY, dy);
    EXPECT_EQ(P.getActiveMaskData()->viewPos, (TPoint{maskAt.x - dx, maskAt.y - dy}));
    EXPECT_EQ(hashImage(*P.getLayerData(P.ActiveLayer())->imageTC), layerBefore) << "the layer waits";
    EXPECT_EQ(undoCount(P), undoBefore);

    useTool(tskDrawLocus);
    drag(w, at(w, 70, 60), at(w, 110, 80));
    EXPECT_FALSE(w->hasDragMoveObject());
    EXPECT_FALSE(P.isMoveLayerSelectArea());
    EXPECT_EQ(undoCount(P), undoBefore + 2) << "one move of the selected pixels, then the stroke";
    EXPECT_EQ(P.getActiveMaskData()->viewPos, (TPoint{maskAt.x - dx, maskAt.y - dy}));
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const int32_t sx = x - dx, sy = y - dy;
            const bool from = sx >= 0 && sy >= 0 && sx < W && sy < H && selected[sy][sx];
            // Moved pixels land over what stays; their old place is cleared.
            const bool want = (from && opaque[sy][sx]) || (!selected[y][x] && opaque[y][x]);
            ASSERT_EQ(layerPixel(P, x, y) >> 24 == 255, want) << x << "," << y;
        }

    const std::vector<uint64_t> recorded = pixelHashes(P);
    const std::string file = dir.file("area.fze");
    ASSERT_TRUE(SaveEventFile(file, P, false, -1, -1, true));
    TDrawWindow* v = nullptr;
    ASSERT_NO_FATAL_FAILURE(playFile(file, v));
    EXPECT_EQ(pixelHashes(*v->paper), recorded);
}

TEST_F(DrawWinDrag, AnArrowKeyInsideASelectionOverNothingMovesNothing) {
    TDrawWindow* w = newPaper(120, 90);
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    block(P);
    ASSERT_TRUE(
        P.eventSelectRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{60, 40}, sFPos{90, 70}, matNew, true));
    settle(w);
    useTool(tskLayerDragMove);
    key(w, Qt::Key_Right);
    EXPECT_FALSE(w->hasDragMoveObject());
    EXPECT_FALSE(P.isMoveLayerSelectArea());
}

TEST_F(DrawWinDrag, WithClickSelectAPressOnNothingNeitherMovesNorSwitchesTheLayer) {
    TDrawWindow* w = newPaper(120, 90);
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    block(P);
    ASSERT_TRUE(w->createLayer(LM_STD));
    settle(w);
    const int32_t active = P.ActiveLayer();
    // The white first layer would answer every press: hidden, it does not.
    P.getLayerData(0)->setVisible(false);
    appProfile().layerMoveClickSelect = true;
    useTool(tskLayerDragMove);
    drag(w, at(w, 80, 60), at(w, 90, 70));
    EXPECT_FALSE(w->hasDragMoveObject());
    EXPECT_EQ(P.ActiveLayer(), active);
    // On the block the layer below becomes active and moves.
    drag(w, at(w, 15, 15), at(w, 18, 15));
    EXPECT_NE(P.ActiveLayer(), active);
    EXPECT_TRUE(w->hasDragMoveObject());
}

TEST_F(DrawWinDrag, AReleaseWithoutMovementLeavesTheDocumentUnmodified) {
    TDrawWindow* w = newPaper(120, 90);
    ASSERT_NE(w, nullptr);
    block(*w->paper);
    w->setModified(false);
    for (TToolSubKind k : {tskLayerDragMove, tskGradient, tskTrim}) {
        useTool(k);
        const QPoint p = at(w, 15, 15);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, p);
        settle(w);
        EXPECT_FALSE(w->isModified()) << int(k);
    }
}

TEST_F(DrawWinDrag, ACropBeyondThePaperIsClippedWithoutAltAndGrowsTheCanvasWithIt) {
    struct Case {
        bool alt;
        int32_t w, h;
    } cases[] = {{false, 40, 35}, {true, 70, 55}};
    for (const Case& c : cases) {
        TDrawWindow* w = newPaper(60, 50);
        ASSERT_NE(w, nullptr);
        block(*w->paper);
        w->ChangeZoom(kViewScaleOne, false);
        settle(w);
        useTool(tskTrim);
        // Alt pressed at the press would pick colours: it joins mid-drag.
        const QPoint from = at(w, 20, 15), to = at(w, 90, 70);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
        if (c.alt) services.ui.pressKey(VK_MENU_);
        QTest::mouseMove(w, to);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
        if (c.alt) services.ui.releaseKey(VK_MENU_);
        settle(w);
        const sSize s = w->paper->paperSize();
        EXPECT_EQ(s.x, c.w) << c.alt;
        EXPECT_EQ(s.y, c.h) << c.alt;
        // The block (10..29, 10..19) now starts 20 left and 15 up.
        EXPECT_NE(layerPixel(*w->paper, 9, 4) >> 24, 0u) << c.alt;
        EXPECT_EQ(layerPixel(*w->paper, 10, 4) >> 24, 0u) << c.alt;
        EXPECT_TRUE(w->isModified());
    }
}

TEST_F(DrawWinDrag, DragsKeysGradientFillsWandAndCropReplayToTheSameBytes) {
    TDrawWindow* w = newPaper(120, 90);
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    form->GetStroke()->SetDrawColor(0x002060C0u);
    block(P);

    useTool(tskLayerDragMove);
    drag(w, at(w, 15, 15), at(w, 20, 18));
    drag(w, at(w, 15, 15), at(w, 18, 20));
    // A selection, nudged three times by ten with Shift: one recorded move.
    useTool(tskSelectRectangle);
    drag(w, at(w, 50, 20), at(w, 80, 50));
    ASSERT_TRUE(P.hasActiveMaskImage());
    const TPoint maskAt = P.getActiveMaskData()->viewPos;
    services.ui.pressKey(VK_SHIFT_);
    for (int i = 0; i < 3; ++i) key(w, Qt::Key_Right, Qt::ShiftModifier);
    services.ui.releaseKey(VK_SHIFT_);
    EXPECT_TRUE(w->hasDragMoveObject());
    EXPECT_EQ(P.getActiveMaskData()->viewPos.x, maskAt.x - 30) << "shown moved";
    const int32_t undoBefore = undoCount(P);
    useTool(tskGradient);
    drag(w, at(w, 0, 0), at(w, 119, 89));
    EXPECT_FALSE(w->hasDragMoveObject());
    EXPECT_EQ(undoCount(P), undoBefore + 2) << "the selection move, then the gradient";
    EXPECT_EQ(P.getActiveMaskData()->viewPos.x, maskAt.x - 30);

    // A seed fill inside the moved selection and a wand click, each
    // recorded as it lands.
    form->GetStroke()->SetDrawColor(0x00C08020u);
    useTool(tskSeedFill);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at(w, 95, 35));
    settle(w);
    useTool(tskMagicWand);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at(w, 95, 35));
    settle(w);

    useTool(tskTrim);
    drag(w, at(w, 5, 5), at(w, 110, 80));
    settle(w);
    w->StopMergeThread();
    EXPECT_EQ(P.paperSize().x, 105);
    EXPECT_EQ(P.paperSize().y, 75);

    const std::vector<uint64_t> recorded = pixelHashes(P);
    BgrPicture expected;
    ASSERT_TRUE(mergedPicture(P, expected));
    const std::string file = dir.file("drag.fze");
    ASSERT_TRUE(SaveEventFile(file, P, false, -1, -1, true));

    TDrawWindow* v = nullptr;
    ASSERT_NO_FATAL_FAILURE(playFile(file, v));
    EXPECT_EQ(pixelHashes(*v->paper), recorded);
    // Two layer drags and three nudges: one move each.
    EXPECT_EQ(renderReportText(v->m_info),
              "event.begin\t1\r\nevent.end\t1\r\nimage.create.new\t1\r\nlayer.create.new\t1\r\n"
              "layer.property.offset\t1\r\nlayer.fill.gradient\t1\r\nlayer.fill.flood\t1\r\n"
              "layer.figure.rectangle\t1\r\nmask.property.offset\t1\r\nmask.fill.flood\t1\r\nmask.figure."
              "rectangle\t1\r\n"
              "image.property.size.crop2\t1\r\n");

    expectRenderedPicture(dir, file, expected);
}

// Not a check: pictures for a person to look at, written where
// ZUL_SCREENSHOT_DIR says (best under a real X server): a dragged layer
// waiting with its placing button, a gradient line being drawn and a wand
// selection.
TEST_F(DrawWinDrag, PicturesOfAMovedLayerAGradientLineAndAWandSelection) {
    const char* shots = std::getenv("ZUL_SCREENSHOT_DIR");
    if (!shots) GTEST_SKIP() << "not a check: pictures for a person to look at";
    TDrawWindow* w = newPaper(300, 200);
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    form->GetStroke()->SetDrawColor(0x00C03010u);
    ASSERT_TRUE(
        P.eventFillRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{40, 40}, sFPos{140, 120}, true, true));
    settle(w);
    auto shoot = [&](QWidget* target, const char* name) {
        QCoreApplication::processEvents();
        QTest::qWait(150);
        target->grab().save(QString(shots) + "/" + name);
    };
    useTool(tskLayerDragMove);
    drag(w, at(w, 60, 60), at(w, 120, 90));
    form->toolForm()->ChangeToolMode(tdLayerMove);
    QWidget* host = form->toolForm()->OptionHost();
    host->resize(220, 120);
    host->show();
    shoot(form.get(), "layer_moved_pending.png");
    shoot(host, "layer_move_frame.png");
    useTool(tskGradient);
    const QPoint a = at(w, 20, 180), b = at(w, 280, 20);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 4; ++i) move(w, a + (b - a) * i / 4);
    shoot(form.get(), "gradient_line.png");
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, b);
    settle(w);
    useTool(tskMagicWand);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at(w, 250, 30));
    settle(w);
    shoot(form.get(), "wand_selection.png");
}

// A move still pending when the document is saved, exported or its
// recording written is committed first, once: the file holds what the
// window showed, and so does the recording.
TEST_F(DrawWinDrag, SavingCommitsAPendingMoveFirstAndTheRecordingHoldsIt) {
    struct Case {
        const char* name;
        bool area; // the selected pixels, else the whole layer
        const char* file;
    } cases[] = {
        {"selected pixels saved", true, "area.qsi"},
        {"layer saved", false, "layer.qsi"},
        {"selected pixels exported", true, "area.png"},
        {"layer exported", false, "layer.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDrawWindow* w = newPaper(120, 90);
        ASSERT_NE(w, nullptr);
        TPaper& P = *w->paper;
        form->GetStroke()->SetDrawColor(0x00C03010u);
        block(P);
        if (c.area) {
            ASSERT_TRUE(P.eventSelectRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{5, 8}, sFPos{19, 14},
                                          matNew, true));
        }
        settle(w);
        const int32_t top = P.ActiveLayer();
        useTool(tskLayerDragMove);
        drag(w, at(w, 15, 12), at(w, 40, 30));
        ASSERT_TRUE(w->hasDragMoveObject());
        const int32_t undoBefore = undoCount(P);
        const std::string path = dir.file(c.file);
        ASSERT_TRUE(w->savePaper(path, true));
        EXPECT_FALSE(w->hasDragMoveObject());
        EXPECT_FALSE(P.isMoveLayerSelectArea());
        EXPECT_EQ(undoCount(P), undoBefore + 1) << "the move, recorded once";
        settle(w);
        // The block's corner went from (10, 10) to (35, 28).
        ASSERT_NE(layerPixel(P, 35, 28) >> 24, 0u);
        ASSERT_EQ(layerPixel(P, 10, 10) >> 24, 0u);

        // The file, opened as a copy (the saved path is this window's).
        const std::string copy = dir.file(std::string("copy-") + c.file);
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        TDrawWindow* back = form->openFile(copy);
        ASSERT_NE(back, nullptr);
        settle(back);
        TPaper& B = *back->paper;
        for (int32_t y = 0; y < 90; ++y)
            for (int32_t x = 0; x < 120; ++x) {
                const uint32_t want = layerPixel(P, x, y);
                if (std::string(c.file).ends_with(".png")) {
                    // The flat picture: the layer over the white one.
                    const uint32_t flat = (want >> 24) == 255 ? want & 0xFFFFFFu : 0xFFFFFFu;
                    const CLayerData& l = *B.getLayerData(0);
                    ASSERT_EQ(l.imageTC->getColor(x + l.viewPos.x, y + l.viewPos.y) & 0xFFFFFFu, flat)
                        << x << "," << y;
                } else {
                    ASSERT_EQ(layerPixelOf(B, top, x, y), want) << x << "," << y;
                }
            }

        // The recording replays to the document the window holds.
        const std::string events = dir.file(std::string(c.file) + ".fze");
        ASSERT_TRUE(SaveEventFile(events, P, false, -1, -1, true));
        TDrawWindow* v = nullptr;
        ASSERT_NO_FATAL_FAILURE(playFile(events, v));
        EXPECT_EQ(pixelHashes(*v->paper), pixelHashes(P));
    }
}

// Enter applies a pending move, as it applies a free transform, and only
// when a move is pending.
TEST_F(DrawWinDrag, EnterCommitsAPendingMove) {
    for (bool area : {true, false}) {
        SCOPED_TRACE(area);
        TDrawWindow* w = newPaper(120, 90);
        ASSERT_NE(w, nullptr);
        TPaper& P = *w->paper;
        block(P);
        if (area) {
            ASSERT_TRUE(P.eventSelectRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{5, 8}, sFPos{19, 14},
                                          matNew, true));
        }
        settle(w);
        const int32_t undoBefore = undoCount(P);
        useTool(tskLayerDragMove);
        key(w, Qt::Key_Return);
        EXPECT_EQ(undoCount(P), undoBefore) << "nothing pending, nothing recorded";
        drag(w, at(w, 15, 12), at(w, 25, 20));
        ASSERT_TRUE(w->hasDragMoveObject());
        key(w, Qt::Key_Return);
        settle(w);
        EXPECT_FALSE(w->hasDragMoveObject());
        EXPECT_FALSE(P.isMoveLayerSelectArea());
        EXPECT_EQ(undoCount(P), undoBefore + 1);
        EXPECT_NE(layerPixel(P, 20, 18) >> 24, 0u);
    }
}
