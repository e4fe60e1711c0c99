// The free transform through the main window's document window: a corner
// handle dragged on the canvas and applied is one recorded event whose
// pixels are the document's own transform of those corners, and it replays
// to the same bytes; the modifier and arrow keys, the cursors, the status
// hint of a concave frame; the commands (a second start, the tool to return
// to, a refused apply, the popup menu, the questions of the close and of a
// tool button) and the transform values of both option layouts.
#include "document/Paper.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "app/mainActions.h"
#include "controls/GraphicTrackbar.h"
#include "controls/ItemPicker.h"
#include "controls/NumMngr.h"
#include "controls/cursors.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/mask2.h"
#include "document/paperTransform.h"
#include "document/undoUty.h"
#include "events/evntFile.h"
#include "events/evntMngr.h"
#include "mainWindowTest.h"
#include "options/FrameOptTransform.h"
#include "paint/Stroke.h"
#include "palette/OldOptionView.h"
#include "palette/ToolForm.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"
#include "view/eventSaveDialog.h"

namespace {

constexpr int32_t VK_SHIFT_ = 0x10;
const char* const kConcave = "凹みのある形には変形できません。";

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

class DrawWinTransform : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        appProfile().eventWait = 0;
        appProfile().UseOldShortCut = false;
        appProfile().UseOldOptionView = false;
        appProfile().TransformAnchorPos = 0;
        openForm();
    }
    TToolForm& palette() { return *form->toolForm(); }
    // A paper with a clear layer over the white one, and on it an 80 x 60
    // block at (20, 15): its handles lie well apart at any zoom.
    TDrawWindow* newPaper(int32_t w = 120, int32_t h = 90) {
        if (!form->createNewPaper(w, h, "xf", false, 72)) return nullptr;
        TDrawWindow* win = form->AC();
        if (!win->createLayer(LM_STD)) return nullptr;
        TPaper& P = *win->paper;
        form->GetStroke()->SetDrawColor(0x00C03010u);
        if (!P.eventFillRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{20, 15}, sFPos{99, 74}, true, true))
            return nullptr;
        settle(win);
        return win;
    }
    QPoint at(TDrawWindow* w, sFPos p) {
        const sPos v = w->view.PaperPos2ViewPosInt(p, 0);
        return QPoint(v.x, v.y);
    }
    sFPos marker(TDrawWindow* w, eMarkerType m) { return w->freeTransform()->FViewPoints[size_t(m)]; }
    void move(TDrawWindow* w, QPoint to, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent e(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, buttons,
                      mods);
        QCoreApplication::sendEvent(w, &e);
    }
    void drag(TDrawWindow* w, QPoint from, QPoint to) {
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 4; ++i) {
            clock.advance(30);
            move(w, from + (to - from) * i / 4, Qt::LeftButton);
        }
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
        settle(w);
    }
    void key(TDrawWindow* w, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        w->setFocus();
        QTest::keyClick(w, k, mods);
    }
};

} // namespace

// A corner dragged and applied: one event, the pixels of the document's own
// transform of the same frame, and the recording replays to the same bytes.
TEST_F(DrawWinTransform, ACornerDragAppliedIsOneEventThatReplaysToTheSameBytes) {
    TDrawWindow* w = newPaper();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    useTool(tskDrawLocus);
    const std::vector<uint64_t> before = pixelHashes(P);
    const int32_t undoBefore = undoCount(P);
    const uint32_t eventsBefore = P.recorder()->eventCnt;

    w->transformLayer(tmFreeTransform);
    ASSERT_NE(w->freeTransform(), nullptr);
    EXPECT_TRUE(w->isFreeTransform());
    EXPECT_EQ(palette().toolSubKind(), tskTransformSelectionWithLayer);
    const sFPos corner = marker(w, mtBottomRight);
    drag(w, at(w, corner), at(w, sFPos{corner.x + 12, corner.y + 7}));
    EXPECT_EQ(P.recorder()->eventCnt, eventsBefore) << "nothing is recorded while the handles move";
    const TSelectTransform& t = *w->freeTransform();
    EXPECT_TRUE(t.FModify);
    const TStdTransformPoints frame = t.FViewPoints;
    const bool simple = t.FIsSimpleTrans;
    const uint16_t ratio = t.PerspectiveRatio();

    ASSERT_TRUE(w->transformEnd(true));
    settle(w);
    EXPECT_EQ(w->freeTransform(), nullptr);
    EXPECT_EQ(palette().toolSubKind(), tskDrawLocus);
    EXPECT_EQ(P.recorder()->eventCnt, eventsBefore + 1);
    EXPECT_EQ(undoCount(P), undoBefore + 1);
    EXPECT_TRUE(w->isModified());
    const std::vector<uint64_t> recorded = pixelHashes(P);
    EXPECT_NE(recorded, before);

    // The document's own transform of the same frame, made by hand.
    TDrawWindow* ref = newPaper();
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(pixelHashes(*ref->paper), before);
    auto r = doSelectedLayersTransform(*ref->paper, tmFreeTransform);
    ASSERT_NE(r, nullptr);
    r->FViewPoints = frame;
    r->FIsSimpleTrans = simple;
    r->setPerspectiveRatio(ratio);
    r->FModify = true;
    ref->StopMergeThread();
    ASSERT_TRUE(doTransformEnd(*ref->paper, std::move(r), true));
    settle(ref);
    EXPECT_EQ(pixelHashes(*ref->paper), recorded);

    const std::string file = dir.file("transform.fze");
    ASSERT_TRUE(SaveEventFile(file, P, false, -1, -1, true));
    TDrawWindow* v = nullptr;
    ASSERT_NO_FATAL_FAILURE(playFile(file, v));
    EXPECT_EQ(pixelHashes(*v->paper), recorded);
}

TEST_F(DrawWinTransform, AModifierDuringADragRechoosesTheCommandAtOnce) {
    TDrawWindow* w = newPaper();
    ASSERT_NE(w, nullptr);
    w->transformLayer(tmFreeTransform);
    ASSERT_NE(w->freeTransform(), nullptr);
    TSelectTransform& t = *w->freeTransform();
    const QPoint from = at(w, marker(w, mtTopLeft));
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    move(w, from + QPoint(-8, -5), Qt::LeftButton);
    const eTransformCommand plain = t.FTransformCommand;
    EXPECT_EQ(plain, t.GetTransformCommand(csNone));
    ASSERT_NE(t.GetTransformCommand(csShift), plain);
    services.ui.pressKey(VK_SHIFT_);
    w->WMKeyDown(VK_SHIFT_, 0);
    EXPECT_EQ(t.FTransformCommand, t.GetTransformCommand(csShift));
    services.ui.releaseKey(VK_SHIFT_);
    uint32_t k = VK_SHIFT_;
    w->FormKeyUp(k, 0);
    EXPECT_EQ(t.FTransformCommand, plain);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, from + QPoint(-8, -5));
    settle(w);
    EXPECT_TRUE(w->transformEnd(false));
}

TEST_F(DrawWinTransform, CursorsFollowTheHandleDirectionAndThePointer) {
    // The sectors themselves: 22.5 degrees either side of each direction.
    const struct {
        float deg;
        int32_t scale, rotate;
    } cases[] = {{0, 40, 44},   {20, 40, 44},  {30, 41, 45},     {90, 42, 46},  {180, 40, 48},
                 {-20, 40, 44}, {300, 43, 51}, {337.6f, 40, 44}, {-45, 43, 51}, {135, 43, 47}};
    for (const auto& c : cases) {
        EXPECT_EQ(transformScaleCursor(c.deg), c.scale) << c.deg;
        EXPECT_EQ(transformRotateCursor(c.deg), c.rotate) << c.deg;
    }

    TDrawWindow* w = newPaper(200, 160);
    ASSERT_NE(w, nullptr);
    w->transformLayer(tmFreeTransform);
    ASSERT_NE(w->freeTransform(), nullptr);
    // The right edge's handle points along the paper's x axis; the view's
    // angle turns it on the screen.
    for (const auto& c : {std::pair{20.0f, 40}, std::pair{30.0f, 41}}) {
        w->SetViewDegree(c.first);
        ASSERT_FLOAT_EQ(w->view.FViewDegree, c.first);
        move(w, at(w, marker(w, mtRight)), Qt::NoButton);
        EXPECT_EQ(w->freeTransform()->FMarkerTypeNow, mtRight);
        EXPECT_EQ(w->FCursorNumber, c.second) << c.first;
    }
    w->SetViewDegree(0);
    // Outside the frame the handles turn it: right of the anchor 44, above
    // 46 (the frame moved down first, to leave room above it).
    for (int32_t i = 0; i < 40; ++i) w->WMKeyDown(0x28, 0);
    const sFPos a = marker(w, mtAnchor);
    move(w, at(w, sFPos{a.x + 80, a.y}), Qt::NoButton);
    EXPECT_EQ(w->FCursorNumber, 44);
    move(w, at(w, sFPos{a.x, a.y - 60}), Qt::NoButton);
    EXPECT_EQ(w->FCursorNumber, 46);
    move(w, at(w, a), Qt::NoButton);
    EXPECT_EQ(w->FCursorNumber, CR_TRANSFORMANCHOR);
}

TEST_F(DrawWinTransform, ArrowKeysMoveTheTransformOnePixelWithOrWithoutAButton) {
    TDrawWindow* w = newPaper();
    ASSERT_NE(w, nullptr);
    w->transformLayer(tmFreeTransform);
    ASSERT_NE(w->freeTransform(), nullptr);
    const sFPos tl = marker(w, mtTopLeft);
    key(w, Qt::Key_Right);
    key(w, Qt::Key_Down);
    key(w, Qt::Key_Down);
    EXPECT_FLOAT_EQ(marker(w, mtTopLeft).x, tl.x + 1);
    EXPECT_FLOAT_EQ(marker(w, mtTopLeft).y, tl.y + 2);
    // With the button held on the inside the key still nudges.
    const QPoint inside = at(w, marker(w, mtCenter));
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, inside);
    w->WMKeyDown(0x25, 0); // left
    EXPECT_FLOAT_EQ(marker(w, mtTopLeft).x, tl.x);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, inside);
    settle(w);
    EXPECT_TRUE(w->transformEnd(false));
}

// A corner pulled across the opposite one: the hint says the shape cannot
// be applied, an apply is refused and keeps the transform with its menu and
// hint; pulled back, the hint goes; a cancel always ends it.
TEST_F(DrawWinTransform, AConcaveFrameIsShownRefusedAndCancelledButNeverApplied) {
    TDrawWindow* w = newPaper();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    useTool(tskSelectRectangle);
    const uint32_t events = P.recorder()->eventCnt;
    w->transformLayer(tmDistort);
    ASSERT_NE(w->freeTransform(), nullptr);
    const sFPos tl = marker(w, mtTopLeft), br = marker(w, mtBottomRight);
    const QPoint start = at(w, tl), across = at(w, sFPos{br.x + 6, br.y + 6});
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, start);
    move(w, across, Qt::LeftButton);
    EXPECT_FALSE(w->freeTransform()->transformPointsIsConvex());
    EXPECT_EQ(form->statusText(stiHint), kConcave);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, across);
    settle(w);
    EXPECT_EQ(form->statusText(stiHint), kConcave);

    services.ui.warnings.clear();
    EXPECT_FALSE(w->transformEnd(true));
    ASSERT_EQ(services.ui.warnings.size(), 1u);
    EXPECT_EQ(services.ui.warnings[0], kConcave);
    EXPECT_NE(w->freeTransform(), nullptr) << "the refused apply keeps the transform";
    EXPECT_TRUE(w->isFreeTransform());
    EXPECT_NE(w->PopupTransformMenu, nullptr);
    EXPECT_EQ(form->statusText(stiHint), kConcave) << "and its status text";

    // Back to convex: the hint goes.
    drag(w, across, start);
    EXPECT_TRUE(w->freeTransform()->transformPointsIsConvex());
    EXPECT_EQ(form->statusText(stiHint), "");
    drag(w, start, across);
    EXPECT_TRUE(w->transformEnd(false));
    EXPECT_EQ(w->freeTransform(), nullptr);
    EXPECT_EQ(palette().toolSubKind(), tskSelectRectangle);
    EXPECT_EQ(P.recorder()->eventCnt, events);
    EXPECT_EQ(form->statusText(stiHint), "");
}

TEST_F(DrawWinTransform, ASecondStartSwitchesModeAndTheEndReturnsTheToolUsedBefore) {
    TDrawWindow* w = newPaper();
    ASSERT_NE(w, nullptr);
    useTool(tskFillRectangle);
    w->transformLayer(tmScale);
    ASSERT_NE(w->freeTransform(), nullptr);
    const TSelectTransform* first = w->freeTransform();
    w->transformLayer(tmRotate);
    EXPECT_EQ(w->freeTransform(), first) << "the same transform goes on";
    EXPECT_EQ(first->FTransformMode, tmRotate);
    EXPECT_EQ(w->FLastToolSubKind, tskFillRectangle);

    // The popup menu checks the mode and sets it.
    ASSERT_NE(w->PopupTransformMenu, nullptr);
    w->PopupTransformMenuPopup();
    const QList<QAction*> items = w->PopupTransformMenu->actions();
    ASSERT_EQ(items.size(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(items[i]->isEnabled());
        EXPECT_EQ(items[i]->isChecked(), i == int32_t(tmRotate));
    }
    items[3]->trigger();
    EXPECT_EQ(w->freeTransform()->FTransformMode, tmPerspective);

    EXPECT_TRUE(w->transformEnd(false));
    EXPECT_EQ(palette().toolSubKind(), tskFillRectangle);
    w->PopupTransformMenuPopup();
    for (QAction* a : items) EXPECT_FALSE(a->isEnabled()) << "no transform, no item";
    EXPECT_FALSE(w->transformEnd(false)) << "nothing to end";

    // A flip of the layers with a selection goes through a transform too.
    TPaper& P = *w->paper;
    ASSERT_TRUE(
        P.eventSelectRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{28, 18}, sFPos{45, 27}, matNew, true));
    settle(w);
    useTool(tskSelectRectangle);
    const sFPos tlBefore = sFPos{28, 18};
    ASSERT_TRUE(w->FlipLayersHorizontally());
    ASSERT_NE(w->freeTransform(), nullptr);
    EXPECT_GT(marker(w, mtTopLeft).x, tlBefore.x) << "flipped: the left corner is now on the right";
    EXPECT_TRUE(w->transformEnd(true));
    EXPECT_EQ(palette().toolSubKind(), tskSelectRectangle);
}

TEST_F(DrawWinTransform, TheCloseQuestionAndTheToolButtonsWaitForTheTransform) {
    TDrawWindow* w = newPaper();
    ASSERT_NE(w, nullptr);
    useTool(tskDrawLocus);
    w->setModified(true);
    w->transformLayer(tmFreeTransform);
    ASSERT_NE(w->freeTransform(), nullptr);

    // Every tool is held while the transform runs.
    for (int32_t k = 0; k < TOOL_KIND_COUNT; ++k)
        if (TQsGlyphButton* b = palette().GetToolButton(TToolKind(k))) {
            EXPECT_FALSE(b->isEnabled()) << k;
        }

    // Cancel keeps the window, the transform and the tool.
    services.ui.answers = {mrCancel};
    bool can = true;
    w->FormCloseQuery(can);
    EXPECT_FALSE(can);
    EXPECT_NE(w->freeTransform(), nullptr);
    TQsGlyphButton* eraser = palette().GetToolButton(tkEraser);
    ASSERT_NE(eraser, nullptr);
    services.ui.answers = {mrCancel};
    palette().BtnClick(eraser);
    EXPECT_NE(w->freeTransform(), nullptr);
    EXPECT_EQ(palette().toolSubKind(), tskTransformSelectionWithLayer);

    // "適用しない" drops the transform and the tool changes.
    services.ui.answers = {mrNo};
    palette().BtnClick(eraser);
    EXPECT_EQ(w->freeTransform(), nullptr);
    EXPECT_EQ(palette().toolSubKind(), tskDrawLocus);
    for (int32_t k = 0; k < TOOL_KIND_COUNT; ++k)
        if (TQsGlyphButton* b = palette().GetToolButton(TToolKind(k))) {
            EXPECT_TRUE(b->isEnabled()) << k;
        }
}

// The newer frame: its values drive the transform, a drag reports back
// without a change event, and nothing is applied without a transform.
TEST_F(DrawWinTransform, TheTransformFrameAppliesTypedValuesAndShowsDraggedOnes) {
    TDrawWindow* w = newPaper(101, 60);
    ASSERT_NE(w, nullptr);
    w->transformLayer(tmFreeTransform);
    ASSERT_NE(w->freeTransform(), nullptr);
    TFrameOptFreeTransform* f = palette().FrameOptFreeTransform();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->isHidden());
    // A document 101 pixels wide: x reaches half the paper beyond each side.
    EXPECT_FLOAT_EQ(f->NumMngrX().ValueMin(), -50);
    EXPECT_FLOAT_EQ(f->NumMngrX().ValueMax(), 151);
    EXPECT_FLOAT_EQ(f->NumMngrX().ValueCenter(), 50);
    EXPECT_FLOAT_EQ(f->NumMngrX().Value(), marker(w, mtAnchor).x);

    // With the lock the other scale follows the ratio the edit began with.
    f->NumMngrWidth().setValue(200);
    EXPECT_FLOAT_EQ(w->freeTransform()->FScaleW, 200);
    EXPECT_FLOAT_EQ(w->freeTransform()->FScaleH, 100);
    f->chkFix()->setChecked(true);
    f->edtEnter(&f->NumMngrHeight());
    EXPECT_FLOAT_EQ(f->FixedRatio(), 2.0f);
    f->NumMngrHeight().setValue(50);
    EXPECT_FLOAT_EQ(f->NumMngrWidth().Value(), 100);
    EXPECT_FLOAT_EQ(w->freeTransform()->FScaleW, 100);
    EXPECT_FLOAT_EQ(w->freeTransform()->FScaleH, 50);
    f->chkFix()->setChecked(false);
    f->NumMngrWidth().setValue(0);
    EXPECT_FLOAT_EQ(f->NumMngrWidth().Value(), 0.1f);
    EXPECT_FLOAT_EQ(w->freeTransform()->FScaleW, 0.1f);
    f->NumMngrWidth().setValue(100);
    f->NumMngrHeight().setValue(100);

    // The dial snaps to a 24th of a turn with Shift.
    EXPECT_FLOAT_EQ(snapDialPosition(0.30f), 7.0f / 24);
    services.ui.pressKey(VK_SHIFT_);
    f->tbrRot()->SetPosition(0.30f);
    services.ui.releaseKey(VK_SHIFT_);
    EXPECT_FLOAT_EQ(f->tbrRot()->GetPosition(), 0.30f) << "the stored position stays";
    EXPECT_NEAR(f->NumMngrRot().Value(), 7.0f / 24 * 360 - 180, 1e-3);

    // A drag reports its values; the present value fires nothing.
    int32_t changes = 0;
    const auto keep = f->FOnChange;
    f->FOnChange = [&](const void* s) {
        ++changes;
        keep(s);
    };
    palette().setTransScale(f->NumMngrWidth().Value(), f->NumMngrHeight().Value());
    EXPECT_EQ(changes, 0);
    const float shown = f->NumMngrX().Value();
    palette().setTransDat(shown, f->NumMngrY().Value());
    EXPECT_EQ(changes, 0);
    key(w, Qt::Key_Right);
    EXPECT_FLOAT_EQ(f->NumMngrX().Value(), shown + 1) << "the arrow key's move is shown";
    f->FOnChange = keep;

    // Without a transform, or during playback, an edit changes nothing.
    EXPECT_TRUE(w->transformEnd(false));
    const std::vector<uint64_t> after = pixelHashes(*w->paper);
    f->NumMngrWidth().setValue(50);
    EXPECT_EQ(pixelHashes(*w->paper), after);
    EXPECT_EQ(w->freeTransform(), nullptr);
}

// The older layout: the lock copies the typed scale, 0 becomes 0.1, the
// position ranges follow the document, and the buttons end the transform.
TEST_F(DrawWinTransform, TheOlderLayoutsValuesDriveTheTransformToo) {
    appProfile().UseOldOptionView = true;
    palette().setUseOldOptionView(true);
    TDrawWindow* w = newPaper(101, 60);
    ASSERT_NE(w, nullptr);
    useTool(tskDrawLocus);
    w->transformLayer(tmFreeTransform);
    ASSERT_NE(w->freeTransform(), nullptr);
    SOldOptionView& O = *palette().OldOptionView();
    EXPECT_FALSE(O.BtnTransformApply->isHidden());
    EXPECT_TRUE(palette().FrameOptFreeTransform()->isHidden());

    O.FBtnScaleFix->SetDown(true);
    O.NumTrans[2].setValue(50);
    EXPECT_FLOAT_EQ(O.NumTrans[3].Value(), 50);
    EXPECT_FLOAT_EQ(w->freeTransform()->FScaleW, 50);
    EXPECT_FLOAT_EQ(w->freeTransform()->FScaleH, 50);
    O.FBtnScaleFix->SetDown(false);
    O.NumTrans[3].setValue(0);
    EXPECT_FLOAT_EQ(O.NumTrans[3].Value(), 0.1f);
    EXPECT_FLOAT_EQ(w->freeTransform()->FScaleH, 0.1f);

    palette().setTransPopup();
    EXPECT_FLOAT_EQ(O.NumTrans[0].ValueMin(), -50);
    EXPECT_FLOAT_EQ(O.NumTrans[0].ValueMax(), 151);
    EXPECT_FLOAT_EQ(O.NumTrans[0].ValueCenter(), 50);

    // During playback the edits change nothing.
    const float scaleH = w->freeTransform()->FScaleH;
    palette().SetPlayMode(true);
    O.NumTrans[3].setValue(80);
    EXPECT_FLOAT_EQ(w->freeTransform()->FScaleH, scaleH);
    palette().SetPlayMode(false);

    palette().BtnTransformCancelClick();
    EXPECT_EQ(w->freeTransform(), nullptr);
    EXPECT_EQ(palette().toolSubKind(), tskDrawLocus);
}

// A rotated selection's frame as the window paints it: the outline and the
// handles in the frame's grey at the turned corners, in both layouts. With
// ZUL_SHOT_DIR set the window is also saved there for a look.
TEST_F(DrawWinTransform, TheRotatedSelectionsFrameIsPaintedAtItsTurnedHandles) {
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older);
        appProfile().UseOldOptionView = older;
        palette().setUseOldOptionView(older);
        TDrawWindow* w = newPaper();
        ASSERT_NE(w, nullptr);
        TPaper& P = *w->paper;
        ASSERT_TRUE(P.eventSelectRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{24, 16}, sFPos{70, 50},
                                      matNew, true));
        settle(w);
        useTool(older ? tskDrawLocus : tskSelectRectangle);
        w->transformSelect();
        ASSERT_NE(w->freeTransform(), nullptr);
        palette().changeTransAngle(30);
        EXPECT_NEAR(w->freeTransform()->FRotateAngle * 180 / M_PI, 30, 1e-3);
        settle(w);
        const QImage shot = form->grab().toImage();
        const QImage view = w->grab().toImage();
        if (const char* d = std::getenv("ZUL_SHOT_DIR"))
            shot.save(QString::fromUtf8(d) + (older ? "/transform_older.png" : "/transform_newer.png"));
        // Near each corner's handle square a pixel of the frame's grey.
        for (int32_t m = mtTopLeft; m <= mtLeft; ++m) {
            const sFPos c = w->view.PaperPos2ViewPos(marker(w, eMarkerType(m)), 0);
            bool found = false;
            for (int32_t dy = -5; dy <= 5 && !found; ++dy)
                for (int32_t dx = -5; dx <= 5 && !found; ++dx) {
                    const QPoint q(int32_t(std::lround(c.x)) + dx, int32_t(std::lround(c.y)) + dy);
                    found = view.rect().contains(q) && (view.pixel(q) & 0xFFFFFF) == 0xAAAAAA;
                }
            EXPECT_TRUE(found) << "handle " << m;
        }
        EXPECT_TRUE(w->transformEnd(true));
        EXPECT_EQ(w->freeTransform(), nullptr);
    }
}

namespace {

// The event save dialog answering with a path of the test's.
struct AnswerEventSave : IEventSaveDialog {
    std::string path;
    bool execute(std::string& out, const std::string&, std::string& folder) override {
        out = path;
        folder = std::filesystem::path(path).parent_path().string();
        return true;
    }
};

} // namespace

// An open transform is applied, recorded once, before the document is saved
// or its recording written: the file and the recording hold what the window
// showed.
TEST_F(DrawWinTransform, SaveAndEventExportApplyAnOpenTransformFirst) {
    AnswerEventSave answer;
    IEventSaveDialog* prev = setEventSaveDialog(&answer);
    struct Restore {
        IEventSaveDialog* prev;
        ~Restore() { setEventSaveDialog(prev); }
    } restore{prev};
    for (bool events : {false, true}) {
        SCOPED_TRACE(events ? "event export" : "save");
        TDrawWindow* w = newPaper();
        ASSERT_NE(w, nullptr);
        TPaper& P = *w->paper;
        w->transformLayer(tmFreeTransform);
        ASSERT_NE(w->freeTransform(), nullptr);
        key(w, Qt::Key_Right);
        key(w, Qt::Key_Down);
        settle(w);
        const int32_t undoBefore = undoCount(P);
        const std::string path = dir.file(events ? "xf-events.fze" : "xf.qsi");
        if (events) {
            answer.path = path;
            ASSERT_TRUE(w->exportEventDlg(false));
        } else {
            ASSERT_TRUE(w->savePaper(path, true));
        }
        EXPECT_EQ(w->freeTransform(), nullptr);
        EXPECT_EQ(undoCount(P), undoBefore + 1) << "the transform, recorded once";
        settle(w);
        const CLayerData& l = *P.getLayerData(P.ActiveLayer());
        auto at = [&](int32_t x, int32_t y) {
            const int32_t lx = x + l.viewPos.x, ly = y + l.viewPos.y;
            return lx >= 0 && ly >= 0 && lx < l.imageTC->imageSize.x && ly < l.imageTC->imageSize.y
                       ? l.imageTC->getColor(lx, ly)
                       : 0u;
        };
        // The block (20..99, 15..74) moved one right and one down.
        EXPECT_EQ(at(20, 16) >> 24, 0u);
        EXPECT_EQ(at(21, 16) >> 24, 255u);
        EXPECT_EQ(at(100, 75) >> 24, 255u);
        std::string replay = path;
        if (!events) {
            replay = dir.file("xf-after-save.fze");
            ASSERT_TRUE(SaveEventFile(replay, P, false, -1, -1, true));
        }
        TDrawWindow* v = nullptr;
        ASSERT_NO_FATAL_FAILURE(playFile(replay, v));
        EXPECT_EQ(pixelHashes(*v->paper), pixelHashes(P));
    }
}

// While a transform takes the selection along, the marching ants show the
// selection where the frame puts it; once it ends, where it landed.
TEST_F(DrawWinTransform, TheAntsFollowATransformedSelection) {
    struct Case {
        const char* name;
        bool layers; // with the layers, else the selection alone
    } cases[] = {{"selection with the layer", true}, {"selection alone", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDrawWindow* w = newPaper();
        ASSERT_NE(w, nullptr);
        TPaper& P = *w->paper;
        w->ChangeZoom(kViewScaleOne, false);
        ASSERT_TRUE(P.eventSelectRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{30, 20}, sFPos{60, 50},
                                      matNew, true));
        w->UpdateAnts(nullptr, 0, 0);
        settle(w);
        // The columns the ants cover, leftmost and rightmost.
        auto span = [&] {
            const sSize vp = w->FAnts.size();
            int32_t x0 = vp.x, x1 = -1;
            for (int32_t y = 0; y < vp.y; ++y)
                for (int32_t x = 0; x < vp.x; ++x)
                    if (w->FAnts.at(x, y) != 0) {
                        x0 = std::min(x0, x);
                        x1 = std::max(x1, x);
                    }
            return std::pair{x0, x1};
        };
        const auto before = span();
        ASSERT_LE(before.first, before.second) << "ants around the selection";
        if (c.layers)
            w->transformLayer(tmFreeTransform);
        else
            w->transformSelect();
        ASSERT_NE(w->freeTransform(), nullptr);
        EXPECT_EQ(span(), before) << "an untouched frame shows the selection where it is";
        for (int i = 0; i < 12; ++i) key(w, Qt::Key_Right);
        settle(w);
        EXPECT_EQ(span(), (std::pair{before.first + 12, before.second + 12})) << "while open";
        ASSERT_TRUE(w->transformEnd(true));
        settle(w);
        EXPECT_EQ(span(), (std::pair{before.first + 12, before.second + 12})) << "applied";
    }
}
