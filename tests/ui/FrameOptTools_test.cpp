// The option frames of the gradient, the hand and the eyedropper on the
// palette's option pane: which tool shows which, the settings they load,
// write and save, and what the tools then do on the canvas with
// synthesised input.
#include "document/Paper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/MainForm.h"
#include "controls/GrabberCtrl.h"
#include "controls/ItemPicker.h"
#include "controls/NumMngr.h"
#include "document/Layer.h"
#include "mainWindowTest.h"
#include "options/FrameOptGradation.h"
#include "options/FrameOptSeedFill.h"
#include "options/FrameOptShape.h"
#include "paint/Stroke.h"
#include "paint/gradMngr.h"
#include "palette/ToolForm.h"
#include "palette/ViewPanes.h"
#include "panels/PresetLV.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

// Exercises the gradient, hand and eyedropper frames through the palette of a real main form,
// together with the number keys that set the opacity. A test chooses a tool, edits the frame, and
// then looks at the place the edit should reach: the global profile, the gradient list, the view
// dial or the canvas. Tests that touch the canvas call build() first, because w is null until
// then. Saving and loading are checked by giving the profile values that disagree with the frame.
class ToolFramesTest : public MainWindowTest {
protected:
    void SetUp() override {
        // The base class sets up first, and the settings below are then laid over its own. They
        // must all be in place before openForm() creates the form.
        MainWindowTest::SetUp();
        CAppProfile& p = appProfile();
        p.mainWinMax = false;
        p.UseOldOptionView = false;
        p.DrawToolAutoSave = false;
        p.UseOldShortCut = false;
        p.UseRBtnPicker = true;
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        p.colorPickupWhileDragging = true;
        p.actualPixelsWithHandDoubleClick = true;
        // Selects the middle of the three sizes used below, so the dial can be seen both to grow
        // and to shrink.
        p.GrabberSize = 1;
        openForm();
        f = form->toolForm();
        ASSERT_NE(f->FrameOptGradation(), nullptr);
        ASSERT_NE(f->FrameOptGrabber(), nullptr);
        ASSERT_NE(f->FrameOptEyedropper(), nullptr);
    }
    // A white 60 x 40 paper with a red block (10..29, 10..19) and a blue
    // block (30..49, 10..19) on one layer.
    void build() {
        ASSERT_TRUE(form->createNewPaper(60, 40, "frames", false, 72));
        w = form->AC();
        TPaper& P = *w->paper;
        ASSERT_TRUE(w->createLayer(LM_STD));
        // Colours are given as 0x00RRGGBB, so this is the red of the left block.
        form->GetStroke()->SetDrawColor(0x00FF0000u);
        ASSERT_TRUE(
            P.eventFillRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{10, 10}, sFPos{29, 19}, true, true));
        form->GetStroke()->SetDrawColor(0x000000FFu);
        ASSERT_TRUE(
            P.eventFillRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{30, 10}, sFPos{49, 19}, true, true));
        // Leaves a drawing colour that matches neither block, so that a pick is always a visible
        // change.
        form->GetStroke()->SetDrawColor(0x00123456u);
        settle();
    }
    // This overload hides the base class's settle, so the base version has to be called by its
    // qualified name.
    void settle() { MainWindowTest::settle(w); }
    QPoint at(float x, float y) {
        // The half pixel aims at the middle of a paper pixel: at(15, 15) converts 15.5, 15.5,
        // which keeps the rounding to view pixels away from the pixel's edge.
        const sPos v = w->view.PaperPos2ViewPosInt(sFPos{x + 0.5f, y + 0.5f}, 0);
        return QPoint(v.x, v.y);
    }
    // Visibility is asked relative to the option host, so the answer does not depend on whether
    // the pane around it is open.
    bool shown(const QWidget* frame) const { return frame->isVisibleTo(f->OptionHost()); }
    // A key as the main window routes it to the palette.
    void key(uint32_t k) {
        f->HookKey();
        f->ProcessKey(k, 0);
        f->UnhookKey();
    }

    TToolForm* f = nullptr;
    TDrawWindow* w = nullptr;
};

} // namespace

TEST_F(ToolFramesTest, EachToolShowsItsOwnFrame) {
    struct Case {
        TToolDetail tool;
        TOptionFrameKind kind;
    } cases[] = {
        {tdGradient, ofkGradation}, {tdGrabberPosition, ofkGrabber}, {tdGrabberRotation, ofkGrabber},
        {tdSpuit, ofkEyedropper},   {tdPencil5, ofkBrush},
    };
    // All three frames are checked for every tool, so a frame left over from the previous row
    // fails too. The pencil row expects all of them hidden, and both hand tools share one frame.
    for (const Case& c : cases) {
        f->ChangeToolMode(c.tool);
        EXPECT_EQ(f->OptionFrameKind(), c.kind) << int(c.tool);
        EXPECT_EQ(shown(f->FrameOptGradation()), c.kind == ofkGradation) << int(c.tool);
        EXPECT_EQ(shown(f->FrameOptGrabber()), c.kind == ofkGrabber) << int(c.tool);
        EXPECT_EQ(shown(f->FrameOptEyedropper()), c.kind == ofkEyedropper) << int(c.tool);
    }
}

TEST_F(ToolFramesTest, TheOpacityKeyReachesTheFrameInView) {
    // A digit stands for tens of percent, and 0 stands for 100. The gradient appears first and
    // last, so its frame must also go from 50 to 100.
    struct Case {
        TToolDetail tool;
        uint32_t key;
        int32_t percent;
    } cases[] = {
        {tdGradient, '5', 50}, {tdFillRectangle, '3', 30}, {tdSeedFill, '7', 70}, {tdGradient, '0', 100}};
    for (const Case& c : cases) {
        f->ChangeToolMode(c.tool);
        key(c.key);
        EXPECT_EQ(int32_t(f->NumToolDens().Value()), c.percent) << int(c.tool);
        // Each frame has an opacity control of its own, so the one belonging to the current tool
        // is read.
        if (c.tool == tdGradient)
            EXPECT_EQ(int32_t(f->FrameOptGradation()->NumMngrDens().Value()), c.percent);
        else if (c.tool == tdFillRectangle)
            EXPECT_EQ(int32_t(f->FrameOptFillFigure()->NumMngrDens().Value()), c.percent);
        else
            EXPECT_EQ(int32_t(f->FrameOptSeedFill()->NumMngrDens().Value()), c.percent);
        // The frame counts in percent while the stroke parameter is a fraction: key 7 gives 70 and
        // 0.7.
        EXPECT_FLOAT_EQ(f->AliasParam()->FDensity, float(c.percent) / 100) << "the tool paints with it";
    }
    // A hidden frame keeps what it showed.
    f->ChangeToolMode(tdSpuit);
    // The last row left the gradient frame at 100; had the hidden frame followed this key, it
    // would read 20.
    key('2');
    EXPECT_EQ(int32_t(f->FrameOptGradation()->NumMngrDens().Value()), 100);
}

TEST_F(ToolFramesTest, TheGradationFrameEditsTheCurrentGradientsAttributes) {
    f->ChangeToolMode(tdGradient);
    TFrameOptGradation& g = *f->FrameOptGradation();
    TGradientListView& list = *f->ChkGrad();
    ASSERT_GT(list.ItemCount(), 0);
    SGradAttr a = list.AliasAttr();
    EXPECT_EQ(g.shownAttr(), a) << "the frame shows the gradient's attributes";

    // Each edit on the frame is looked up in the list's current attributes, which shows that the
    // frame writes through at once.
    g.cmbGrad()->setCurrentIndex(2);
    EXPECT_EQ(list.AliasAttr().gradType, gtGrade);
    QTest::mouseClick(g.BtnReturn(), Qt::LeftButton);
    EXPECT_EQ(list.AliasAttr().gradMap, gmReturn);
    QTest::mouseClick(g.BtnInfinit(), Qt::LeftButton);
    EXPECT_EQ(list.AliasAttr().gradRep, grEndless);
    // Return was pressed before Infinit and must still be down: the one is stored in gradMap, the
    // other in gradRep.
    EXPECT_TRUE(g.BtnReturn()->GetDown()) << "the toggles are groups of their own";
    g.NumMngrRepeat().setValue(7);
    EXPECT_EQ(list.AliasAttr().gradRepCnt, 7);
    // A second click releases the toggle, and the map returns to gmNormal.
    QTest::mouseClick(g.BtnReturn(), Qt::LeftButton);
    EXPECT_EQ(list.AliasAttr().gradMap, gmNormal);

    // The opacity is the tool's, not the gradient's.
    a = list.AliasAttr();
    // The snapshot was taken again after the edits above, so any difference now could only come
    // from this opacity change.
    g.NumMngrDens().setValue(40);
    EXPECT_EQ(list.AliasAttr(), a);
    EXPECT_EQ(int32_t(f->NumToolDens().Value()), 40);

    // Shown again, the frame reads the gradient back.
    f->ChangeToolMode(tdPencil5);
    // Leaving for the pencil and coming back makes the frame load again instead of keeping what it
    // happened to show.
    f->ChangeToolMode(tdGradient);
    EXPECT_EQ(g.shownAttr(), list.AliasAttr());
    EXPECT_EQ(g.cmbGrad()->currentIndex(), 2);
}

TEST_F(ToolFramesTest, TheSpecialGradientCannotKeepItsOwnAttributes) {
    // The gradient manager decides which entry is the special one; the list and the frame have to
    // agree with it.
    CGradMngr* m = f->GradMngr();
    ASSERT_NE(m, nullptr);
    // The collection belongs to this palette, which goes with the test.
    ASSERT_TRUE(m->useSpecialIndex(true));
    TGradientListView& list = *f->ChkGrad();
    // The list is refreshed after the manager has changed and before its items are counted.
    list.UpdateDisplayPosition(true);
    ASSERT_GE(list.ItemCount(), 2);
    f->ChangeToolMode(tdGradient);
    TFrameOptGradation& g = *f->FrameOptGradation();
    // These record that the loop met both kinds of gradient. Without them it could pass having
    // tested just one.
    bool special = false, ordinary = false;
    for (int32_t i = 0; i < list.ItemCount(); ++i) {
        list.SelectItem(i, true);
        (m->isUsingSpecialGrad() ? special : ordinary) = true;
        // Selecting in the list is followed by a change of tool and back, so the frame reads the
        // newly chosen gradient.
        f->ChangeToolMode(tdPencil5);
        f->ChangeToolMode(tdGradient);
        EXPECT_EQ(g.chkRemind()->isEnabled(), !m->isUsingSpecialGrad()) << i;
        // For the special gradient the box must be clear as well as disabled, even straight after
        // an ordinary one was shown.
        if (m->isUsingSpecialGrad()) {
            EXPECT_FALSE(g.chkRemind()->isChecked());
        }
    }
    EXPECT_TRUE(special && ordinary);
}

TEST_F(ToolFramesTest, TheEyedropperBoxDecidesWhetherADragPicks) {
    build();
    f->ChangeToolMode(tdSpuit);
    TFrameOptEyedropper& e = *f->FrameOptEyedropper();
    ASSERT_TRUE(shown(&e));
    EXPECT_TRUE(e.chkPickupWhileDragging()->isChecked());
    TStroke& s = *form->GetStroke();
    // The press on red always picks, so with the box clear the colour stays red after the drag;
    // with it ticked the colour becomes the blue under the last move.
    struct Case {
        bool pickWhileDragging;
        uint32_t afterDrag;
    } cases[] = {{false, 0xFF0000u}, {true, 0x0000FFu}};
    for (const Case& c : cases) {
        // Clicks only when the state differs, so every row reaches its state through a real click.
        // The setting starts as true, and the first row turns it off.
        if (e.chkPickupWhileDragging()->isChecked() != c.pickWhileDragging)
            QTest::mouseClick(e.chkPickupWhileDragging(), Qt::LeftButton);
        ASSERT_EQ(appProfile().colorPickupWhileDragging, c.pickWhileDragging);
        // Resets the colour so that the previous row's pick cannot pass for this one's.
        s.SetDrawColor(0x00123456u);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at(15, 15));
        EXPECT_EQ(s.m_drawColor & 0xFFFFFFu, 0xFF0000u) << "the press picks";
        // The first move stays within the red block, which ends at x 29; the second reaches the
        // blue one.
        QTest::mouseMove(w, at(25, 15));
        QTest::mouseMove(w, at(40, 15));
        EXPECT_EQ(s.m_drawColor & 0xFFFFFFu, c.afterDrag) << c.pickWhileDragging;
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at(40, 15));
    }

    // SaveSettings fills the profile it is given. This copy is set to true while the box is clear,
    // so a false can only have come from the frame.
    CAppProfile p = appProfile();
    e.chkPickupWhileDragging()->setChecked(false);
    p.colorPickupWhileDragging = true;
    f->SaveSettings(p);
    EXPECT_FALSE(p.colorPickupWhileDragging) << "saved from the frame";
}

TEST_F(ToolFramesTest, TheHandFramesBoxDecidesWhetherADoubleClickShowsActualPixels) {
    build();
    f->ChangeToolMode(tdGrabberPosition);
    TFrameOptGrabber& g = *f->FrameOptGrabber();
    ASSERT_TRUE(shown(&g));
    // The scale of the freshly opened paper is the one a double click has to bring back.
    const int32_t one = w->view.FViewScale;
    for (bool tick : {false, true}) {
        if (g.chkDoubleClick()->isChecked() != tick) QTest::mouseClick(g.chkDoubleClick(), Qt::LeftButton);
        ASSERT_EQ(appProfile().actualPixelsWithHandDoubleClick, tick);
        // Each pass starts from the reset scale and zooms in once about the middle of the window,
        // whatever the previous pass left behind.
        w->ZoomReset(false);
        w->ZoomIn(false, w->width() / 2, w->height() / 2);
        settle();
        const int32_t zoomed = w->view.FViewScale;
        // If zooming had no effect, both outcomes below would look the same, so the test stops.
        ASSERT_NE(zoomed, one);
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at(30, 20));
        settle();
        // With the box ticked the double click returns to the opening scale; with it clear the
        // zoom stays.
        EXPECT_EQ(w->view.FViewScale, tick ? one : zoomed) << tick;
    }
}

TEST_F(ToolFramesTest, TheHandFramesSizeSizesTheViewDialAndIsSavedAndLoaded) {
    build();
    f->ChangeToolMode(tdGrabberPosition);
    TFrameOptGrabber& g = *f->FrameOptGrabber();
    TGrabberControl* dial = f->viewPanes().FGrbCtrl;
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(g.cmbSize()->currentIndex(), 1);
    // The dial's width at size 1 is the yardstick; the test compares widths and does not fix them
    // in pixels.
    const int32_t middle = dial->width();
    g.cmbSize()->setCurrentIndex(2);
    EXPECT_GT(dial->width(), middle);
    EXPECT_EQ(appProfile().GrabberSize, 2);
    g.cmbSize()->setCurrentIndex(0);
    EXPECT_LT(dial->width(), middle);
    EXPECT_EQ(appProfile().GrabberSize, 0);

    // The copy holds 1 while the frame stands at 0, so the 0 found after saving was written by
    // SaveSettings.
    CAppProfile p = appProfile();
    p.GrabberSize = 1;
    f->SaveSettings(p);
    EXPECT_EQ(p.GrabberSize, 0) << "saved from the frame";

    // Loading puts the stored values into the frame and the dial.
    appProfile().GrabberSize = 2;
    appProfile().actualPixelsWithHandDoubleClick = false;
    // The profile was changed behind the frame's back, so the frame and the dial learn the values
    // from this call alone.
    f->LoadSettings();
    EXPECT_EQ(g.cmbSize()->currentIndex(), 2);
    EXPECT_FALSE(g.chkDoubleClick()->isChecked());
    EXPECT_GT(dial->width(), middle);
}

TEST_F(ToolFramesTest, ChoosingAGradientInTheFrameShowsItsOwnAttributes) {
    f->ChangeToolMode(tdGradient);
    TFrameOptGradation& g = *f->FrameOptGradation();
    TGradientListView& list = *f->ChkGrad();
    ASSERT_GE(list.ItemCount(), 2);
    // Picks a neighbour whatever is selected: 1 when the first entry is current, otherwise 0. Two
    // items are enough for this.
    const int32_t first = list.SelectIndex(), other = first == 0 ? 1 : 0;
    ASSERT_TRUE(g.chkRemind()->isEnabled());
    // The first gradient keeps a shape of its own.
    g.chkRemind()->setChecked(true);
    // The box is ticked before the shape changes, so the new type is kept with this gradient and
    // should come back when it is chosen again.
    g.cmbGrad()->setCurrentIndex(2);
    ASSERT_EQ(list.AliasAttr().gradType, gtGrade);

    // The choice is made in the frame's own list, and the palette's list has to follow it.
    ASSERT_TRUE(g.DrpGrad()->SelectItem(other, true));
    EXPECT_EQ(list.SelectIndex(), other) << "the palette's gradient box follows";
    EXPECT_EQ(g.shownAttr(), list.AliasAttr());
    // Index 2 belongs to the first gradient alone; still seeing it here would mean the edit had
    // leaked into the other one.
    EXPECT_NE(g.cmbGrad()->currentIndex(), 2);
    ASSERT_TRUE(g.DrpGrad()->SelectItem(first, true));
    EXPECT_EQ(g.cmbGrad()->currentIndex(), 2);
    EXPECT_TRUE(g.chkRemind()->isChecked());
}
