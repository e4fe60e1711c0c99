// The palette's navigator, loupe, information and colour panes, filled into
// plain host widgets offscreen and bound to a real document window: view
// values between the edits, the dial, the navigator and the window; the
// loupe and the information pane under the pointer; every colour holder
// after each kind of change; the pickers' layouts and spaces; the settings
// of these panes.
#include "document/Paper.h"

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/uiLibrary.h"
#include "controls/Appearance.h"
#include "controls/ColPicks.h"
#include "controls/ColorCells.h"
#include "controls/GrabberCtrl.h"
#include "controls/ItemPicker.h"
#include "controls/LoupeCtrl.h"
#include "controls/NumMngr.h"
#include "document/Paper_testSupport.h"
#include "paint/Stroke.h"
#include "paint/presetFolders.h"
#include "palette/ToolForm.h"
#include "palette/ViewPanes.h"
#include "panels/PresetLV.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"

namespace {

// The Windows virtual key code of Alt, in the form that the recorded services' pressKey and
// releaseKey take. A test that presses it has to release it again before it relies on plain
// clicks.
constexpr int32_t VK_MENU_ = 0x12;
constexpr float kPi = 3.14159265358979323846f;

// Makes an opaque picker colour from three bytes. The fields are set by name, so the byte order
// inside TColor32 does not matter to the tests.
TColorPickerValue rgb(uint8_t r, uint8_t g, uint8_t b) {
    TColor32 c{};
    c.R = r;
    c.G = g;
    c.B = b;
    c.A = 255;
    return color32ToPickerColor(c);
}

// Packs a picker colour as 0xRRGGBB so that it can be compared with a literal: 10, 20, 30 gives
// 0x0A141E. The alpha is left out of the result.
uint32_t rgbOf(const TColorPickerValue& v) {
    const TColor32 c = pickerColorToColor32(v, 255);
    return (uint32_t(c.R) << 16) | (uint32_t(c.G) << 8) | c.B;
}

// Mouse events with the buttons held, as a drag delivers them.
void sendMouse(QWidget* w, QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons held,
               Qt::KeyboardModifiers m = Qt::NoModifier) {
    // Qt keeps the button that caused the event apart from the buttons held after it. A drag is
    // therefore a press with the left button in both, a move with no causing button but left held,
    // and a release with left as the cause and nothing held. sendEvent delivers at once, so the
    // event can live on the stack.
    QMouseEvent e(t, QPointF(p), w->mapToGlobal(QPointF(p)), b, held, m);
    QApplication::sendEvent(w, &e);
}

// A number edit of a pane, as the model knows it (the sender of a typed value).
TNumAssociate* edit(QWidget& host, const char* name) {
    // The cast goes from the widget to its number-edit side. It gives null when the host has no
    // child of that name or the child is of another type, so the pane's content must have been
    // built into the host first.
    return dynamic_cast<TNumAssociate*>(host.findChild<QWidget*>(QString::fromLatin1(name)));
}

// Each test gets a fresh palette with its four panes built into separate hosts and bound to one
// document window at 100 %. The application profile and the current palette are global, so the
// fixture saves both and puts them back afterwards.
class ViewPanes : public ::testing::Test {
protected:
    void SetUp() override {
        acquireUiLibrary();
        // The profile is copied before anything is changed, and the palette is created only after
        // the changes below, so it starts from these values and not from what an earlier test
        // left.
        saved = appProfile();
        CAppProfile& p = appProfile();
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        p.showScrollBar = false;
        p.BrushGhost = false;
        p.CellExchange = false;
        p.ForceDispParam = false;
        // With 1 the loupe holds still during a stroke. The loupe test relies on this start value
        // and later sets 0 to see it follow.
        p.LoupeStroking = 1;
        form =
            std::make_unique<TToolForm>(nullptr, SPresetFolders{dir.path().string(), std::string(), false});
        form->SetPlayMode(false);
        // From here on a draw window's reports reach this palette through drawWinPalette(). The
        // one returned is kept for TearDown.
        prevPalette = setDrawWinPalette(form.get());

        // The attribute has to be set before show(). The hosts then count as visible and get their
        // layout and events, but no window appears on the screen.
        for (auto* h : {&nav, &loupe, &info, &color}) h->setAttribute(Qt::WA_DontShowOnScreen);
        nav.resize(210, 100);
        loupe.resize(210, 210);
        info.resize(210, 95);
        color.resize(210, 100);
        // The panes are filled while no window is bound yet. SetWindow comes at the end of the
        // set-up, when both the panes and the document are ready.
        form->BuildNavigatorContent(&nav);
        form->BuildLoupeContent(&loupe);
        form->BuildInfomationContent(&info);
        form->BuildColorContent(&color);
        for (auto* h : {&nav, &loupe, &info, &color}) h->show();

        area.resize(700, 500);
        area.show();
        win = new TDrawWindow;
        QMdiSubWindow* sub = addDrawWindow(area, win);
        sub->resize(520, 400);
        sub->show();
        TPaper& P = *win->paper;
        // The document is 301 x 201, and the tests' positions are chosen for it: (100, 80) lies
        // inside, (-20, -20) outside.
        P.changePaperSize(P.getActiveFlow(), 301, 201);
        doc = {raster(LM_STD, 255, 1), raster(LM_MUL, 230, 2)};
        buildDocument(P, doc);
        {
            // The guard covers just this block. It has to be gone before settle() below waits for
            // the merge thread.
            TMergeStopGuard hold(P);
            P.makeMergedImage();
        }
        settle();
        // The window counts zoom in units of 360 to the percent, so 36000 is 100 % and 72000 is
        // 200 %. Zoom and centre are set before the window is bound, which gives every test the
        // same start.
        win->ChangeZoom(36000, false);
        win->MoveToCenter();
        form->SetWindow(win);
        QCoreApplication::processEvents();
    }
    // The order matters: the window is unbound before it is deleted, the earlier palette is put
    // back before this one is destroyed so that the global pointer does not outlive its object,
    // and the profile is restored last, when no palette of the fixture is left to use or change
    // it.
    void TearDown() override {
        form->SetWindow(nullptr);
        area.closeAllSubWindows();
        // Closing a subwindow need not delete it, so those still listed are deleted here.
        // subWindowList() returns its list by value, and the loop is not disturbed when a deleted
        // subwindow leaves the area.
        for (QMdiSubWindow* s : area.subWindowList()) delete s;
        setDrawWinPalette(prevPalette);
        form.reset();
        appProfile() = saved;
        releaseUiLibrary();
    }
    // Waits for the merge thread and then runs the events that were queued meanwhile. A failed
    // ASSERT leaves only this helper, not the function that called it, though the test is still
    // marked as failed.
    void settle() {
        ASSERT_TRUE(win->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }
    SViewPanes& V() { return form->viewPanes(); }

    CAppProfile saved;
    ScopedUiServices services;
    TempDir dir;
    std::unique_ptr<TToolForm> form;
    IDrawWinPalette* prevPalette = nullptr;
    QWidget nav, loupe, info, color;
    QMdiArea area;
    TDrawWindow* win = nullptr;
    std::vector<SNode> doc;
};

// ---- zoom ----

TEST_F(ViewPanes, ZoomTypedInTheEditIsClampedAndReachesTheWindowTheDialAndTheNavigator) {
    // The three columns belong together through 360 units a percent: 5000 is cut to 3200 %, which
    // is 1152000, and 1 is raised to 3.125 %, which is 1125.
    struct Case {
        float typed, percent;
        int32_t windowScale;
    };
    for (const Case c : {Case{5000, 3200, 1152000}, Case{200, 200, 72000}, Case{1, 3.125f, 1125}}) {
        SCOPED_TRACE(c.typed);
        // Passing the edit itself as the sender makes this a typed value, unlike the setValue
        // calls in other tests, which name no sender.
        form->NumDispScale().SetNumber(edit(nav, "EdtDispScale"), c.typed);
        EXPECT_FLOAT_EQ(form->NumDispScale().Value(), c.percent);
        EXPECT_EQ(win->view.FViewScale, c.windowScale);
        // The dial and the navigator hold a factor where the edit holds percent: 3200 % is 32 and
        // 3.125 % is 0.03125.
        EXPECT_FLOAT_EQ(V().FGrbCtrl->Scale(), c.percent / 100);
        EXPECT_FLOAT_EQ(V().FPreview->DisplayScale(), c.percent / 100);
    }
}

TEST_F(ViewPanes, AZoomFromAnyPartyIsHeldToTheZoomRange) {
    // A party is known by its address alone, which is why the palette, the dial and the navigator
    // are all passed as untyped pointers.
    for (const void* party :
         {static_cast<const void*>(form.get()), static_cast<const void*>(V().FGrbCtrl.data()),
          static_cast<const void*>(V().FPreview.data())}) {
        // Each round starts again at 200 %. This lets the last check tell a window that was left
        // alone (72000) from one that was zoomed to the lower end (1125).
        win->ChangeZoom(72000, false);
        form->SetDisplayScale(party, 0.01f);
        EXPECT_FLOAT_EQ(form->NumDispScale().Value(), 3.125f);
        EXPECT_FLOAT_EQ(V().FPreview->DisplayScale(), 0.03125f);
        // The palette's own report changes only the panes.
        EXPECT_EQ(win->view.FViewScale, party == form.get() ? 72000 : 1125);
    }
    // NaN compares false with every number, so a plain comparison with the two ends could let it
    // through. The edit has to keep a real value, here the 3.125 that the loop left.
    form->SetDisplayScale(form.get(), NAN);
    EXPECT_FLOAT_EQ(form->NumDispScale().Value(), 3.125f);
    // The factor 1000 would be 100000 %, far over the upper end of 3200 %.
    form->SetDisplayScale(form.get(), 1000.0f);
    EXPECT_FLOAT_EQ(form->NumDispScale().Value(), 3200);
}

TEST_F(ViewPanes, AZoomReportedByTheWindowUpdatesThePanesButIsNotSentBack) {
    // Counts the window's own change signals. If the palette answered the report by zooming the
    // window again, a second signal would make this 2.
    int changes = 0;
    QObject::connect(win, &TDrawWindow::viewChanged, [&] { ++changes; });
    win->ChangeZoom(72000, false);
    EXPECT_EQ(changes, 1) << "the palette did not zoom the window again";
    EXPECT_FLOAT_EQ(form->NumDispScale().Value(), 200);
    EXPECT_FLOAT_EQ(V().FGrbCtrl->Scale(), 2);
    EXPECT_FLOAT_EQ(V().FPreview->DisplayScale(), 2);
    // Another window's zoom is not the bound window's.
    auto* other = new TDrawWindow;
    addDrawWindow(area, other)->show();
    // 9000 would be 25 %. The report names a window that is not the bound one, so the edit stays
    // at 200.
    drawWinPalette().SetDisplayScale(other, 9000);
    EXPECT_FLOAT_EQ(form->NumDispScale().Value(), 200);
}

TEST_F(ViewPanes, ZoomButtonsAndTheWheelStepOnceAndStopAtTheEnds) {
    form->NumDispScale().setValue(100);
    QTest::mouseClick(V().FBtnZoomIn, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // One step up from 100 % goes from 36000 to 48000, which is 133.33 %, and one step down from
    // there lands on 36000 again.
    EXPECT_FLOAT_EQ(form->NumDispScale().Value(), 100.0f * 48000 / 36000);
    EXPECT_EQ(win->view.FViewScale, 48000);
    QTest::mouseClick(V().FBtnZoomOut, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(win->view.FViewScale, 36000);
    // At the upper end the button has no further step to take, so the value stays at 3200.
    form->NumDispScale().setValue(3200);
    QTest::mouseClick(V().FBtnZoomIn, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FLOAT_EQ(form->NumDispScale().Value(), 3200);

    // A turn towards the user zooms in by one step, however long the turn.
    struct Case {
        int32_t delta;
        Qt::KeyboardModifiers mods;
        int32_t scale;
    };
    // Only the sign of the turn counts: -1, -120 and -960 all give the single step to 48000. A
    // positive turn gives 27000, which is 75 %, and Ctrl reverses the direction, so -120 then
    // zooms out to 27000 as well.
    for (const Case c : {Case{-120, Qt::NoModifier, 48000}, Case{-1, Qt::NoModifier, 48000},
                         Case{-960, Qt::NoModifier, 48000}, Case{120, Qt::NoModifier, 27000},
                         Case{1, Qt::NoModifier, 27000}, Case{-120, Qt::ControlModifier, 27000}}) {
        SCOPED_TRACE(c.delta);
        form->NumDispScale().setValue(100);
        // The turn is given as an angle delta with an empty pixel delta, as a wheel mouse reports
        // it, and goes to the pane's host and not to the preview control.
        QWheelEvent e(QPointF(50, 90), nav.mapToGlobal(QPointF(50, 90)), QPoint(), QPoint(0, c.delta),
                      Qt::NoButton, c.mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&nav, &e);
        EXPECT_EQ(win->view.FViewScale, c.scale);
    }
    // Without a window the wheel does nothing.
    form->NumDispScale().setValue(100);
    form->SetWindow(nullptr);
    // The handler is called directly here, past the event, to show that it copes by itself with
    // having no window. The edit keeps its 100.
    form->NavigatorMouseWheel(false, -120);
    EXPECT_FLOAT_EQ(form->NumDispScale().Value(), 100);
}

// ---- centre ----

TEST_F(ViewPanes, TheNavigatorFrameDraggedPastTheDocumentStaysWhereTheWindowCanScroll) {
    // At 400 % the document measures 1204 x 804 view pixels, more than the 520 x 400 subwindow
    // shows, so the navigator's frame covers just a part of the picture and can be dragged.
    win->ChangeZoom(4 * 36000, false);
    TPreviewControl& pv = *V().FPreview;
    const sRect in = pv.InnerRect();
    // The drag starts two pixels inside the picture's corner and ends far outside the control, so
    // the wanted centre lies well beyond the document.
    const QPoint start(in.x0 + 2, in.y0 + 2);
    sendMouse(&pv, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    sendMouse(&pv, QEvent::MouseMove, QPoint(-300, -300), Qt::NoButton, Qt::LeftButton);
    sendMouse(&pv, QEvent::MouseButtonRelease, QPoint(-300, -300), Qt::LeftButton, Qt::NoButton);
    const sPos reached = win->view.GetViewCenterPaperPos();
    EXPECT_EQ(pv.DisplayCenter(), reached) << "the frame shows where the window went";
    // The window scrolls until the document's corner meets the far side of
    // its view (half a view, 4 view pixels a document pixel), no further.
    const sSize vp = win->view.FViewportSize;
    // Half a view is vp.x / 2 view pixels, and at four view pixels to a document pixel that is
    // vp.x / 8. For a view 480 wide the centre could reach about -60, and the 2 leaves room for
    // rounding.
    EXPECT_LT(reached.x, 0);
    EXPECT_GE(reached.x, -(vp.x / 8) - 2);
    EXPECT_GE(reached.y, -(vp.y / 8) - 2);
    // Asking for a point much further away reaches the same place.
    form->SetDisplayCenter(&pv, -100000, -100000);
    EXPECT_EQ(win->view.GetViewCenterPaperPos(), reached);
    EXPECT_EQ(pv.DisplayCenter(), reached);

    // The window's own scroll moves the frame.
    win->view.shiftCenter(40, 0);
    // The test moves the view directly and then makes the report to the palette itself, through
    // the same interface that a window uses.
    win->resetScrollBars();
    drawWinPalette().SetDisplayCenter(win, win->view.GetViewCenterPaperPos());
    EXPECT_EQ(pv.DisplayCenter(), win->view.GetViewCenterPaperPos());
}

// ---- angle ----

TEST_F(ViewPanes, AnAngleTypedTurnsTheWindowTheOtherWayAndThePictureWithIt) {
    // The edit and the dial share one sense of turning, and the window and the navigator's picture
    // the opposite one. Typing 30 therefore gives -30 in the window, while the picture follows the
    // window's angle in radians with its sign unchanged.
    V().NumDispRot.SetNumber(edit(nav, "EdtDispRot"), 30);
    EXPECT_FLOAT_EQ(win->view.FViewDegree, -30);
    EXPECT_NEAR(V().FPreview->DisplayRotation(), win->view.FViewRad, 1e-6);
    EXPECT_FLOAT_EQ(V().FGrbCtrl->Rotation(), 30);
    // An angle beyond a turn wraps.
    V().NumDispRot.SetNumber(edit(nav, "EdtDispRot"), 200);
    // 200 is taken back by a full turn to -160, and the window gets the opposite, 160.
    EXPECT_FLOAT_EQ(V().NumDispRot.Value(), -160);
    EXPECT_FLOAT_EQ(win->view.FViewDegree, 160);

    // The window's own turn reaches the edit in the palette's sense.
    win->dispatchRotate(45);
    // The window turned by 45 shows as -45 in the edit. If the edit passed its new value on as if
    // it had been typed, the window would be set again, which the check on FViewDegree below
    // guards against.
    EXPECT_NEAR(V().NumDispRot.Value(), -45, 1e-4);
    EXPECT_NEAR(V().FPreview->DisplayRotation(), win->view.FViewRad, 1e-6);
    EXPECT_FLOAT_EQ(win->view.FViewDegree, 45) << "not sent back with another sign";

    // Turning the navigator's picture turns the window the same way.
    form->SetDisplayRotation(V().FPreview, 20 * kPi / 180);
    // An angle from the navigator is already in the window's sense, so 20 degrees arrives as 20
    // and not as -20.
    EXPECT_NEAR(win->view.FViewDegree, 20, 1e-3);
    EXPECT_NEAR(V().FPreview->DisplayRotation(), win->view.FViewRad, 1e-6);
}

TEST_F(ViewPanes, RotationSliderSnapsWithShift) {
    // The filter gets the slider's position by reference and may move it. Without Shift 0.52 has
    // to come back exactly as it was, hence the exact comparison.
    float p = 0.52f;
    form->EdtDispRotOutFilter(p);
    EXPECT_EQ(p, 0.52f);
    // This is the Windows virtual key code of Shift. It goes to the recorded services, so no real
    // keyboard state is involved.
    services.ui.pressKey(0x10);
    p = 0.52f;
    form->EdtDispRotOutFilter(p);
    EXPECT_EQ(p, 0.5f);
    // The scale slider: the nearer step of 36.08 %.
    p = 0.25f;
    form->DispScaleOutFilter(p);
    // The filter hands back a linear share of the range from 0.03125 to 32, whose width is
    // 31.96875. The snapped zoom of one third is thus a p of about 0.0094. The incoming position
    // is not linear: 0.25 read by the same formula would be about 802 %, not 36.08 %.
    EXPECT_NEAR(p * 31.96875f + 0.03125f, 1.0f / 3, 1e-6);
    // Shift has to be up before the setting is tried, or the snap below would prove nothing about
    // ForceDispParam.
    services.ui.releaseKey(0x10);
    appProfile().ForceDispParam = true;
    p = 0.52f;
    form->EdtDispRotOutFilter(p);
    EXPECT_EQ(p, 0.5f) << "the setting snaps without Shift";
}

TEST_F(ViewPanes, TheFlipButtonMirrorsTheWindowAndShowsItsState) {
    QTest::mouseClick(V().FBtnFlipHorizontal, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // One click has to show in three places: the window's flip flag, the pressed look of the
    // button and the dial's reversed state.
    EXPECT_TRUE(win->view.FViewFlipHorizontal);
    EXPECT_TRUE(V().FBtnFlipHorizontal->GetDown());
    EXPECT_TRUE(V().FGrbCtrl->Reverse());
    QTest::mouseClick(V().FBtnFlipHorizontal, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(win->view.FViewFlipHorizontal);
    EXPECT_FALSE(V().FBtnFlipHorizontal->GetDown());
    // Without a window the navigator's controls wait.
    form->SetWindow(nullptr);
    EXPECT_FALSE(nav.findChild<QWidget*>(QStringLiteral("EdtDispScale"))->isEnabled());
    EXPECT_FALSE(V().FBtnFlipHorizontal->isEnabled());
}

TEST_F(ViewPanes, TheGhostFollowsTheRadiusAtTheZoomAndIsNeverBelowOnePixel) {
    // The side is radius times zoom with the fraction cut off, and at least 1. So 1.9 at 1 gives 1
    // and not 2, 0.9 at 2 is 1.8 and gives 1, and 0.4 would be 0 but is raised to 1.
    struct Case {
        float radius, zoom;
        int32_t side;
    };
    for (const Case c :
         {Case{0.4f, 1, 1}, Case{1.9f, 1, 1}, Case{0.9f, 2, 1}, Case{10, 2, 20}, Case{10, 0.5f, 5}}) {
        SCOPED_TRACE(testing::Message() << c.radius << " at " << c.zoom);
        form->NumNibRadius().setValue(c.radius);
        // The palette is named as the sender, so the zoom changes in the panes while the window
        // keeps its own.
        form->SetDisplayScale(form.get(), c.zoom);
        EXPECT_EQ(form->ghostSize().x, c.side);
        EXPECT_EQ(form->ghostSize().y, c.side);
    }
}

// ---- navigator picture ----

TEST_F(ViewPanes, TheNavigatorShowsTheDocumentsPreviewImage) {
    form->UpdateNavigatorView();
    TPreviewControl& pv = *V().FPreview;
    const TMTC* prev = win->paper->preview();
    ASSERT_NE(prev, nullptr);
    // The preview has to be exactly as large as the inside of the frame. The comparison below goes
    // pixel by pixel with a plain offset and no scaling.
    ASSERT_EQ(prev->m_dwWidth, pv.InnerWidth());
    ASSERT_EQ(prev->m_dwHeight, pv.InnerHeight());
    // The control's picture holds the preview inside its frame (away from
    // the outline of the window's view, which covers the whole document here).
    const sRect in = pv.InnerRect();
    int32_t same = 0, total = 0;
    for (int32_t y = 3; y < prev->m_dwHeight - 3; ++y)
        for (int32_t x = 3; x < prev->m_dwWidth - 3; ++x) {
            // Pixels are counted and not checked one by one, so a mismatch gives one failure
            // instead of thousands. The check that total is above 0 keeps an empty loop from
            // passing.
            ++total;
            same += pv.Image().getColor(in.x0 + x, in.y0 + y) == prev->getColor(x, y);
        }
    EXPECT_GT(total, 0);
    EXPECT_EQ(same, total);
}

// ---- loupe ----

TEST_F(ViewPanes, TheLoupeFollowsThePointerButHoldsStillDuringAStrokeWhenAsked) {
    TLoupeControl& l = *V().FLoupe;
    form->UpdateLoupeView(win->paper.get(), 40, 30, false);
    EXPECT_EQ(V().FLoupeCenter, (sPos{40, 30}));
    // The same picture as a loupe of its own drawing the document there.
    TLoupeControl ref;
    // The reference loupe takes over the size, magnification, grid and background state of the
    // pane's loupe, since each of them can change the picture. Only then does a differing pixel
    // point to the document, the centre or the turn.
    ref.SetBounds(0, 0, l.width(), l.height());
    ref.setMagnification(l.Magnification());
    ref.setGrid(l.Grid());
    ref.SetBGStatus(win->paper->isCanvasColorVisible(), win->paper->isBGPatternVisible());
    ref.DrawImages(*win->paper->VRAM(), 40, 30, win->view.FViewRad);
    ASSERT_EQ(ref.Image().m_dwWidth, l.Image().m_dwWidth);
    for (int32_t y = 0; y < l.Image().m_dwHeight; ++y)
        for (int32_t x = 0; x < l.Image().m_dwWidth; ++x)
            ASSERT_EQ(l.Image().getColor(x, y), ref.Image().getColor(x, y)) << x << ", " << y;

    // The last argument says that a stroke is running. With LoupeStroking at 1 the new point (90,
    // 70) is ignored, and after the setting goes to 0 the same call moves the centre there.
    form->UpdateLoupeView(win->paper.get(), 90, 70, true);
    EXPECT_EQ(V().FLoupeCenter, (sPos{40, 30})) << "held during the stroke";
    appProfile().LoupeStroking = 0;
    form->UpdateLoupeView(win->paper.get(), 90, 70, true);
    EXPECT_EQ(V().FLoupeCenter, (sPos{90, 70}));

    // The pointer over the window moves it to the document point below.
    const QPoint at(200, 150);
    // No button is held, so this is a hover and not a stroke. The move takes the whole way from
    // the window's event through the palette to the loupe.
    sendMouse(win, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(V().FLoupeCenter, win->view.ViewPos2PaperPosInt(sPos{200, 150}, 0));
}

TEST_F(ViewPanes, TheLoupeStaysCentredAndAtMost320ASide) {
    // Each side is the host's side cut to 320, and what is left over is split evenly: a host 500
    // wide gives 320 with (500 - 320) / 2 = 90 at the left, and one 400 high gives 40 at the top.
    struct Case {
        int32_t w, h, lw, lh, left, top;
    };
    for (const Case c :
         {Case{500, 200, 320, 200, 90, 0}, Case{210, 400, 210, 320, 0, 40}, Case{100, 80, 100, 80, 0, 0}}) {
        loupe.resize(c.w, c.h);
        // Events still queued after the resize have to run before the geometry is read.
        QCoreApplication::processEvents();
        const TLoupeControl& l = *V().FLoupe;
        EXPECT_EQ(l.geometry(), QRect(c.left, c.top, c.lw, c.lh)) << c.w << " x " << c.h;
    }
}

// ---- information ----

TEST_F(ViewPanes, TheInformationPaneShowsTheColourUnderThePointerOrNone) {
    const sPos vp = win->view.PaperPos2ViewPosInt(sPos{100, 80}, 0);
    // The pane takes view coordinates and turns them back into document ones, so the document
    // point (100, 80) is converted first. The last argument chooses the group of labels: 1 is the
    // pointer, 2 a shape's start, 3 its size and 4 the drag offset.
    form->UpdateInfomationView(win, float(vp.x), float(vp.y), 1);
    const uint32_t px = win->paper->VRAM()->getColor(100, 80);
    EXPECT_TRUE(V().FInfColValid);
    EXPECT_EQ(V().LblInfCol1->text(), QString::number((px >> 16) & 0xFF));
    EXPECT_EQ(V().LblInfCol2->text(), QString::number((px >> 8) & 0xFF));
    EXPECT_EQ(V().LblInfCol3->text(), QString::number(px & 0xFF));
    EXPECT_EQ(V().LblInfX->text(), QStringLiteral("100.0"));
    EXPECT_EQ(V().LblInfY->text(), QStringLiteral("80.0"));
    QImage sw = V().PBoxInfCol->grab().toImage();
    // Both colours are masked to 24 bits so that a difference in alpha does not count. The pixel
    // (7, 7) lies inside the swatch, while (0, 0), used further down, lies on its frame.
    EXPECT_EQ(sw.pixel(7, 7) & 0xFFFFFF, px & 0xFFFFFF);

    // Outside the document: no colour, a grey frame round the face colour.
    const sPos out = win->view.PaperPos2ViewPosInt(sPos{-20, -20}, 0);
    form->UpdateInfomationView(win, float(out.x), float(out.y), 1);
    EXPECT_FALSE(V().FInfColValid);
    EXPECT_TRUE(V().LblInfCol1->text().isEmpty());
    sw = V().PBoxInfCol->grab().toImage();
    EXPECT_EQ(sw.pixel(0, 0) & 0xFFFFFF, clGrayText32.all & 0xFFFFFF);
    EXPECT_EQ(sw.pixel(7, 7) & 0xFFFFFF, clBtnFace32.all & 0xFFFFFF);

    // A clear pixel counts as no colour.
    form->UpdateInfomationView(win, float(vp.x), float(vp.y), 1);
    ASSERT_TRUE(V().FInfColValid);
    // The braces set every field to zero, the alpha too, and red is then set to 200. A colour
    // value alone does not make the pixel valid when its alpha is 0.
    TColor32 clear{};
    clear.R = 200;
    form->SetInfomationColor(clear);
    EXPECT_FALSE(V().FInfColValid);
    EXPECT_TRUE(V().LblInfCol1->text().isEmpty());

    // Shape start, size and drag offset.
    form->UpdateInfomationView(win, 12.25f, 7, 2);
    // 12.25 is shown as 12.2, not 12.3. A change in how the labels are formatted would show here
    // first.
    EXPECT_EQ(V().LblSelX->text(), QStringLiteral("12.2"));
    EXPECT_EQ(V().LblSelY->text(), QStringLiteral("7.0"));
    form->UpdateInfomationView(win, 30, 40, 3);
    EXPECT_EQ(V().LblSelW->text(), QStringLiteral("30.0"));
    // The size report leaves the offset's caption empty; it is filled by the next report, of kind
    // 4.
    EXPECT_TRUE(V().StaticOpt1->text().isEmpty());
    form->UpdateInfomationView(win, -3, 4, 4);
    EXPECT_EQ(V().StaticOpt1->text(), QStringLiteral("U"));
    EXPECT_EQ(V().LblOpt1->text(), QStringLiteral("-3.0"));
    // A null window clears the labels, those of the offset as well as those of the pointer.
    form->UpdateInfomationView(nullptr, 0, 0, 1);
    EXPECT_TRUE(V().LblInfX->text().isEmpty());
    EXPECT_TRUE(V().LblOpt1->text().isEmpty());
}

// ---- colours ----

// Every holder shows the tool cell's colours.
void expectHoldersAgree(TToolForm& f, SViewPanes& V, uint32_t fg, uint32_t bg) {
    EXPECT_EQ(rgbOf(f.ToolCell()->ForegroundColor()), fg);
    EXPECT_EQ(rgbOf(f.ToolCell()->BackgroundColor()), bg);
    EXPECT_EQ(rgbOf(V.FColorCell->ForegroundColor()), fg);
    EXPECT_EQ(rgbOf(V.FColorCell->BackgroundColor()), bg);
    // The picker and the number edits hold a single colour, so what they have to show depends on
    // which part of the cell is active.
    const uint32_t sel = V.FColorCell->ActivePart() == tccBackgroundColor ? bg : fg;
    EXPECT_EQ(rgbOf(V.FColSamp->GetColor()), sel);
    EXPECT_EQ(f.Stroke()->m_drawColor & 0xFFFFFF, fg);
    EXPECT_EQ(f.Stroke()->m_bgCol & 0xFFFFFF, bg);
    EXPECT_EQ(appProfile().colorFG.all & 0xFFFFFF, fg);
    EXPECT_EQ(appProfile().colorBG.all & 0xFFFFFF, bg);
    // The edits hold red, green and blue only in a space of family 0. In the others they show
    // other components, and the comparison is left out.
    if (spaceFamily(V.FColSamp->ColorSpace()) == 0) {
        EXPECT_EQ(V.NumCol1.Value(), float((sel >> 16) & 0xFF));
        EXPECT_EQ(V.NumCol2.Value(), float((sel >> 8) & 0xFF));
        EXPECT_EQ(V.NumCol3.Value(), float(sel & 0xFF));
    }
}

TEST_F(ViewPanes, EveryColourHolderShowsTheSameColourAfterEachChange) {
    // The RGB layout and space are chosen first, so that the check of the three number edits in
    // expectHoldersAgree really runs in this test.
    form->SetColSampKind(1, false);
    form->ColSpaceChange(cpRGB);
    form->ToolCell()->setActivePart(tccForegroundColor);
    form->ToolCell()->setForegroundColor(rgb(10, 20, 30));
    form->ToolCell()->setBackgroundColor(rgb(250, 240, 230));
    expectHoldersAgree(*form, V(), 0x0A141E, 0xFAF0E6);

    V().FColorCell->setForegroundColor(rgb(1, 2, 3));
    expectHoldersAgree(*form, V(), 0x010203, 0xFAF0E6);

    V().FColSamp->SetColor(rgb(100, 110, 120));
    expectHoldersAgree(*form, V(), 0x646E78, 0xFAF0E6);

    // Only the green byte changes, from 110 (0x6E) to 200 (0xC8), so 0x646E78 becomes 0x64C878.
    V().NumCol2.SetNumber(edit(color, "EdtCol2"), 200);
    expectHoldersAgree(*form, V(), 0x64C878, 0xFAF0E6);

    form->Stroke()->setFgCol(0x123456);
    form->Stroke()->setBgCol(0x654321);
    // The stroke's colours were set directly on the stroke. This call makes the palette take them
    // over and hand them to the other holders.
    form->ChangeColor(form->Stroke());
    expectHoldersAgree(*form, V(), 0x123456, 0x654321);

    // The background part active: the picker and edits show that one.
    V().FColorCell->setActivePart(tccBackgroundColor);
    EXPECT_EQ(form->ToolCell()->ActivePart(), tccBackgroundColor);
    expectHoldersAgree(*form, V(), 0x123456, 0x654321);
    // With the background active the typed 0 replaces its red, turning 0x654321 into 0x004321, and
    // the foreground has to stay untouched.
    V().NumCol1.SetNumber(edit(color, "EdtCol1"), 0);
    expectHoldersAgree(*form, V(), 0x123456, 0x004321);

    // A swatch chosen becomes the active colour; a new swatch takes it.
    form->ToolCell()->setActivePart(tccForegroundColor);
    TColor32 c{};
    c.R = 7;
    c.G = 8;
    c.B = 9;
    c.A = 255;
    TSwatchListView& sw = *form->LstSwt();
    ASSERT_TRUE(sw.InsertItem(-1, c, true));
    expectHoldersAgree(*form, V(), 0x070809, 0x004321);
    form->ToolCell()->setForegroundColor(rgb(77, 66, 55));
    // The new swatch comes from the active colour, set just before to 77, 66, 55, and not from the
    // swatch chosen earlier.
    const TColor32 put = sw.DoPutItem();
    EXPECT_EQ(put.R, 77);
    EXPECT_EQ(put.B, 55);
    EXPECT_EQ(put.A, 255);
}

TEST_F(ViewPanes, WithCellExchangeAClickOnTheBackgroundSwapsTheColours) {
    form->ToolCell()->setForegroundColor(rgb(255, 0, 0));
    form->ToolCell()->setBackgroundColor(rgb(0, 0, 255));
    // Off: the click only makes the background active.
    QTest::mouseClick(V().FColorCell, Qt::LeftButton, Qt::NoModifier, QPoint(28, 28));
    EXPECT_EQ(form->ToolCell()->ActivePart(), tccBackgroundColor);
    expectHoldersAgree(*form, V(), 0xFF0000, 0x0000FF);
    // Makes the foreground active again, so that the second half starts from the usual state.
    QTest::mouseClick(V().FColorCell, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));

    appProfile().CellExchange = true;
    for (TTwinColorCell* cell : {V().FColorCell.data(), form->ToolCell()}) {
        SCOPED_TRACE(cell == form->ToolCell() ? "tool cell" : "pane cell");
        // The colours are read again in each round because the round before has swapped them: red
        // on blue becomes blue on red, and then red on blue again.
        const uint32_t fg = rgbOf(form->ToolCell()->ForegroundColor());
        const uint32_t bg = rgbOf(form->ToolCell()->BackgroundColor());
        QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier,
                          QPoint(cell->width() - 4, cell->height() - 4));
        // In contrast to the plain click above, the swap leaves the foreground as the active part.
        EXPECT_EQ(form->ToolCell()->ActivePart(), tccForegroundColor);
        expectHoldersAgree(*form, V(), bg, fg);
    }
}

TEST_F(ViewPanes, AHueTypedBeyondOneTurnWraps) {
    form->SetColSampKind(1, false);
    form->ColSpaceChange(cpHSV);
    form->ToolCell()->setForegroundColor(rgb(200, 50, 50));
    EXPECT_EQ(V().LblCol1->text(), QStringLiteral("H"));
    EXPECT_EQ(V().LblCol3->text(), QStringLiteral("V"));
    V().NumCol1.SetNumber(edit(color, "EdtCol1"), 400);
    EXPECT_FLOAT_EQ(V().NumCol1.Value(), 40);
    // The colour stores its hue in radians while the edit shows degrees, so 400 typed ends as 40
    // in the edit and as 40 * pi / 180 in the cell.
    EXPECT_NEAR(form->ToolCell()->ForegroundColor().hsv.h * 180 / kPi, 40, 0.01);
    form->ColSpaceChange(cpHSL);
    EXPECT_EQ(V().LblCol3->text(), QStringLiteral("L"));
    form->ColSpaceChange(cpRGB);
    EXPECT_EQ(V().LblCol1->text(), QStringLiteral("R"));
    // The change of space has to bring the edit's range along as well as its label: a red
    // component ends at 255.
    EXPECT_EQ(V().NumCol1.ValueMax(), 255);
    // A space the picker does not offer is refused.
    form->SetColSampKind(2, false);
    form->ColSpaceChange(cpRGB);
    // Layout 2 has no RGB, so the request is dropped and the space stays cpHSV.
    EXPECT_EQ(V().FColSamp->ColorSpace(), cpHSV);
}

TEST_F(ViewPanes, EachLayoutKeepsItsOwnSpace) {
    form->SetColSampKind(0, false);
    form->ColSpaceChange(cpSHV);
    form->SetColSampKind(1, false);
    EXPECT_EQ(colorPickerKind(V().FColSamp), 1);
    EXPECT_TRUE(V().FBtnColSamp[1]->GetDown());
    // The cpSHV chosen for layout 0 must not be carried over: layout 1 still has a space of the
    // RGB family. Going back to layout 0 below finds cpSHV again.
    EXPECT_EQ(spaceFamily(V().FColSamp->ColorSpace()), 0);
    form->SetColSampKind(0, false);
    EXPECT_EQ(colorPickerKind(V().FColSamp), 0);
    EXPECT_EQ(V().FColSamp->ColorSpace(), cpSHV);
    EXPECT_TRUE(V().FBtnColSamp[0]->GetDown());
    // The colour goes along with the picker.
    form->ToolCell()->setForegroundColor(rgb(9, 99, 199));
    form->SetColSampKind(3, false);
    EXPECT_EQ(rgbOf(V().FColSamp->GetColor()), 0x0963C7u);
}

TEST_F(ViewPanes, AltOnThePressedButtonStepsTheLayoutsSpaces) {
    TQsGlyphButton* tri = V().FBtnColSamp[2];
    // The first click selects the layout and presses its button. The clicks after it hit a button
    // that is already down, the case in which Alt makes a difference.
    QTest::mouseClick(tri, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_EQ(colorPickerKind(V().FColSamp), 2);
    const TColorPickerSpace first = V().FColSamp->ColorSpace();
    QTest::mouseClick(tri, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(V().FColSamp->ColorSpace(), first) << "a plain click changes nothing";
    services.ui.pressKey(VK_MENU_);
    QTest::mouseClick(tri, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Layout 2 has two spaces, so one step gives the other one and a second step returns to the
    // first, whichever that was.
    EXPECT_EQ(V().FColSamp->ColorSpace(), first == cpHSV ? cpHSL : cpHSV);
    QTest::mouseClick(tri, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(V().FColSamp->ColorSpace(), first);
    // The circle's cycle has four spaces.
    QTest::mouseClick(V().FBtnColSamp[3], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    std::vector<TColorPickerSpace> seen;
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(V().FBtnColSamp[3], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        seen.push_back(V().FColSamp->ColorSpace());
    }
    // Four steps give four different spaces in a fixed order. A change to that order or to the
    // number of spaces shows here.
    EXPECT_EQ(seen, (std::vector<TColorPickerSpace>{cpVHS, cpSHL, cpLHS, cpSHV}));
    services.ui.releaseKey(VK_MENU_);
}

// Caption and visibility depend on nothing but the arguments, so this test needs no fixture,
// palette or window.
TEST(ColorSpaceMenu, ItemsAreCaptionedByLayoutAndShownOnlyWhereOffered) {
    struct Case {
        TColorPickerSpace space;
        int32_t kind;
        bool accel;
        const char* caption;
        bool visible;
    };
    // Layouts 0 and 3 put a slash after the space's first letter, as in H/SV. Layouts 1 and 2 name
    // just the family, so cpVHS reads HSV there. The accelerator is still the space's own first
    // letter, which is why cpGRB in layout 1 becomes RGB(&G).
    for (const Case c : {Case{cpHSV, 0, false, "H/SV", true}, Case{cpSHV, 3, true, "S/HV(&S)", true},
                         Case{cpVHS, 1, false, "HSV", false}, Case{cpLHS, 2, true, "HSL(&L)", false},
                         Case{cpHSL, 2, false, "HSL", true}, Case{cpGRB, 1, true, "RGB(&G)", false},
                         Case{cpRGB, 1, false, "RGB", true}, Case{cpBRG, 0, true, "B/RG(&B)", true},
                         Case{cpRGB, 3, false, "R/GB", false}}) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(colorSpaceMenuCaption(c.space, c.kind, c.accel), c.caption);
        EXPECT_EQ(colorSpaceMenuVisible(c.space, c.kind), c.visible);
    }
    // A space outside the known values gets an empty caption, and a layout beyond 3 offers no
    // space.
    EXPECT_EQ(colorSpaceMenuCaption(TColorPickerSpace(9), 0, false), "");
    EXPECT_FALSE(colorSpaceMenuVisible(cpRGB, 4));
}

// ---- settings ----

TEST_F(ViewPanes, SettingsOfThePanesLoadAndSave) {
    CAppProfile& p = appProfile();
    struct Mag {
        int32_t stored;
        float mag;
    };
    // A positive stored number is the divisor of the magnification, so 4 means 0.25 and 1 means 1.
    // Zero and negative numbers fall back to 0.5.
    for (const Mag m : {Mag{0, 0.5f}, Mag{-3, 0.5f}, Mag{4, 0.25f}, Mag{1, 1.0f}}) {
        p.LoupeMagnification = m.stored;
        form->LoadViewPaneSettings();
        EXPECT_FLOAT_EQ(V().FLoupe->Magnification(), m.mag) << m.stored;
    }
    V().FLoupe->setMagnification(0.25f);
    form->SaveViewPaneSettings();
    EXPECT_EQ(p.LoupeMagnification, 4);

    // The upper 16 bits hold the layout and the lower ones the space: 0x20003 is layout 2 with
    // cpHSV.
    p.ColorSampler = 0x20003;
    form->LoadViewPaneSettings();
    EXPECT_EQ(colorPickerKind(V().FColSamp), 2);
    EXPECT_EQ(V().FColSamp->ColorSpace(), cpHSV);
    EXPECT_TRUE(V().FBtnColSamp[2]->GetDown());
    // The field is cleared first, so the value found after saving can only have been written by
    // the save.
    p.ColorSampler = 0;
    form->SaveViewPaneSettings();
    EXPECT_EQ(p.ColorSampler, 0x20003);
    p.ColorSampler = 0x30005; // circle, VHS
    form->LoadViewPaneSettings();
    form->SaveViewPaneSettings();
    EXPECT_EQ(p.ColorSampler, 0x30005);
    p.ColorSampler = 0x30000; // a space the circle does not offer stays as it was
    form->LoadViewPaneSettings();
    // The layout keeps the cpVHS of the load before, since the space in the new value was refused.
    EXPECT_EQ(V().FColSamp->ColorSpace(), cpVHS);

    p.rgbPalBarFixed = true;
    form->LoadViewPaneSettings();
    // The stored flag and the picker's have opposite senses: fixed bars mean that the sliders do
    // not change colour. After the toggle the save therefore writes false.
    EXPECT_FALSE(V().FColSamp->SliderColorChange());
    form->ToggleColSampChgS();
    form->SaveViewPaneSettings();
    EXPECT_FALSE(p.rgbPalBarFixed);

    // A forced navigator size of 16, which the size dialog offers, survives.
    struct Nav {
        int16_t cx, cy;
        bool force;
    };
    // A size is forced only when both sides are at least 16, so 15 x 64 is refused because of one
    // side. An unforced size is saved as -1 x -1, whatever was loaded.
    for (const Nav n : {Nav{16, 16, true}, Nav{64, 48, true}, Nav{15, 64, false}, Nav{-1, -1, false}}) {
        SCOPED_TRACE(testing::Message() << n.cx << " x " << n.cy);
        p.NavigatorContains = {n.cx, n.cy};
        form->LoadViewPaneSettings();
        EXPECT_EQ(V().FPreview->UseForce(), n.force);
        p.NavigatorContains = {0, 0};
        form->SaveViewPaneSettings();
        const TSizeShort want = n.force ? TSizeShort{n.cx, n.cy} : TSizeShort{-1, -1};
        EXPECT_EQ(p.NavigatorContains, want);
    }
    p.PreviewCounterRotate = true;
    form->LoadViewPaneSettings();
    EXPECT_TRUE(V().FPreview->CounterRotate());
}

TEST_F(ViewPanes, SettingsReadBeforeThePanesAreBuiltReachThemWhenTheyAre) {
    CAppProfile& p = appProfile();
    p.ColorSampler = 0x30007;
    p.LoupeMagnification = 4;
    p.LoupeCenter = false;
    p.NavigatorContains = {16, 16};
    TToolForm f(nullptr, SPresetFolders{dir.path().string(), std::string(), false});
    // No pane exists at this point. The palette has to remember the settings and apply them while
    // the panes are being built below.
    f.LoadViewPaneSettings();
    // The hosts are declared after the palette, so they and the panes inside them are destroyed
    // before it at the end of the test.
    QWidget n, l, c;
    n.resize(210, 100);
    l.resize(210, 210);
    c.resize(210, 100);
    f.BuildNavigatorContent(&n);
    f.BuildLoupeContent(&l);
    f.BuildColorContent(&c);
    EXPECT_EQ(colorPickerKind(f.viewPanes().FColSamp), 3);
    // The 7 in the lower half of the stored 0x30007 is cpSHL, a space that layout 3 offers.
    EXPECT_EQ(f.viewPanes().FColSamp->ColorSpace(), cpSHL);
    EXPECT_FLOAT_EQ(f.viewPanes().FLoupe->Magnification(), 0.25f);
    EXPECT_FALSE(f.viewPanes().FLoupe->Grid());
    EXPECT_TRUE(f.viewPanes().FPreview->UseForce());
    EXPECT_EQ(f.viewPanes().FPreview->ForceSize(), (sSize{16, 16}));
}

TEST_F(ViewPanes, TheTransformWriteBackNeedsARunningTransform) {
    // The window is bound but no transform is running, so the value is refused and the result is
    // false. The second call gets the same answer with no window at all.
    EXPECT_FALSE(form->OptTransEditExit(0, 150));
    form->SetWindow(nullptr);
    EXPECT_FALSE(form->OptTransEditExit(2, 30));
}

} // namespace
