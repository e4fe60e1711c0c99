// The view dial over a document window of the main window: the hand tool
// shows it in the middle of the window and the others hide it, the window
// paints it over the document, its buttons, icons and knobs turn and zoom
// the view, the hand tool's size option resizes it where it is, it goes back
// to the palette when its window closes; and the loupe of a mirrored view
// shows the mirrored canvas.
#include "document/Paper.h"

#include <QImage>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/MainForm.h"
#include "controls/GrabberCtrl.h"
#include "controls/LoupeCtrl.h"
#include "mainWindowTest.h"
#include "paint/Stroke.h"
#include "palette/ToolForm.h"
#include "palette/ViewPanes.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

QPoint centreOf(const sRect& r) {
    return QPoint((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
}

class ViewDial : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        appProfile().UseGrabCtrl = true;
        openForm();
    }
    TDrawWindow* newPaper(int32_t w, int32_t h) {
        if (!form->createNewPaper(w, h, "dial", false, 72)) return nullptr;
        TDrawWindow* win = form->AC();
        win->ChangeZoom(kViewScaleOne, false);
        settle(win);
        return win;
    }
    TToolForm& pal() { return *form->toolForm(); }
    TGrabberControl* dial() { return pal().viewPanes().FGrbCtrl; }
    void hand() { pal().ChangeToolMode(tdGrabberPosition); }
    static bool centredIn(const QWidget& g, const QWidget& w) {
        return g.x() == (w.width() - g.width()) / 2 && g.y() == (w.height() - g.height()) / 2;
    }
    void press(QWidget* w, QPoint p) { QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, p); }
    void moveHeld(QWidget* w, QPoint p) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
};

} // namespace

TEST_F(ViewDial, TheHandToolShowsTheDialInTheMiddleOfTheWindowAndOtherToolsHideIt) {
    TDrawWindow* w = newPaper(300, 200);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(dial());
    EXPECT_TRUE(dial()->isHidden()) << "the pencil is the tool";
    hand();
    ASSERT_EQ(w->viewDial(), dial());
    EXPECT_TRUE(dial()->isVisible());
    EXPECT_TRUE(centredIn(*dial(), *w));
    // It stays in the middle when the window is resized.
    w->parentWidget()->resize(w->parentWidget()->size() + QSize(60, 40));
    QCoreApplication::processEvents();
    EXPECT_TRUE(centredIn(*dial(), *w));

    pal().ChangeToolMode(tdPencil5);
    EXPECT_TRUE(dial()->isHidden());
    // Switched off in the settings, the hand tool goes without it.
    appProfile().UseGrabCtrl = false;
    hand();
    EXPECT_TRUE(dial()->isHidden());
}

TEST_F(ViewDial, TheWindowPaintsTheDialOverTheDocument) {
    TDrawWindow* w = newPaper(400, 320);
    ASSERT_NE(w, nullptr);
    hand();
    ASSERT_TRUE(dial()->isVisible());
    w->repaint();
    const TTC& vram = w->FViewCache.vram();
    const TTC& doc = w->FViewCache.paperView();
    // The same place of the document with the dial's face and knobs blended
    // over it, as the dial draws itself on any image; what the viewport
    // holds of it.
    const QRect whole = dial()->geometry();
    const QRect r = whole & QRect(0, 0, w->view.FViewportSize.x, w->view.FViewportSize.y);
    ASSERT_GT(r.width() * r.height(), whole.width() * whole.height() / 2);
    QImage want(r.width(), r.height(), QImage::Format_ARGB32);
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) want.setPixel(x, y, doc.getColor(r.x() + x, r.y() + y));
    {
        QPainter p(&want);
        dial()->PaintTo(p, whole.x() - r.x(), whole.y() - r.y());
    }
    int32_t differs = 0;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) {
            const uint32_t got = vram.getColor(r.x() + x, r.y() + y) & 0xFFFFFFu;
            ASSERT_EQ(got, want.pixel(x, y) & 0xFFFFFFu) << x << "," << y;
            if (got != (doc.getColor(r.x() + x, r.y() + y) & 0xFFFFFFu)) ++differs;
        }
    EXPECT_GT(differs, 500) << "the ring, the bar and the buttons are on the canvas";
    // What the window shows is what it composed.
    const QImage shown = w->grab().toImage();
    const QPoint knob = centreOf(dial()->Geom().FButtonRect[2]) + whole.topLeft();
    ASSERT_TRUE(r.contains(knob));
    EXPECT_EQ(shown.pixel(knob) & 0xFFFFFFu, vram.getColor(knob.x(), knob.y()) & 0xFFFFFFu);

    // Hidden, nothing of it is drawn.
    pal().ChangeToolMode(tdPencil5);
    w->repaint();
    for (int y = 0; y < r.height(); y += 7)
        for (int x = 0; x < r.width(); x += 7)
            ASSERT_EQ(vram.getColor(r.x() + x, r.y() + y) & 0xFFFFFFu,
                      doc.getColor(r.x() + x, r.y() + y) & 0xFFFFFFu);
}

TEST_F(ViewDial, ItsButtonsIconsAndKnobsTurnAndZoomTheView) {
    TDrawWindow* w = newPaper(300, 200);
    ASSERT_NE(w, nullptr);
    hand();
    TGrabberControl* g = dial();
    ASSERT_TRUE(g && g->isVisible());
    const TGrabberGeom& G = g->Geom();

    // The 90 degree button turns the view clockwise; the window keeps its
    // angle with the other sign.
    QTest::mouseClick(g, Qt::LeftButton, Qt::NoModifier, centreOf(G.FButtonRect[1]));
    EXPECT_FLOAT_EQ(g->Rotation(), 90);
    EXPECT_FLOAT_EQ(w->view.FViewDegree, -90);
    QTest::mouseClick(g, Qt::LeftButton, Qt::NoModifier, centreOf(G.FButtonRect[0]));
    EXPECT_FLOAT_EQ(w->view.FViewDegree, 0);

    // Plus: the next zoom step; the 100 % icon: back to one to one.
    QTest::mouseClick(g, Qt::LeftButton, Qt::NoModifier, centreOf(G.FButtonRect[5]));
    EXPECT_EQ(w->view.FViewScale, 48000);
    QTest::mouseClick(g, Qt::LeftButton, Qt::NoModifier, centreOf(G.FIconRect[0]));
    EXPECT_EQ(w->view.FViewScale, kViewScaleOne);

    // The zoom knob dragged to the bar's right end: the largest zoom.
    const sRect zk = G.ZoomKnobRect(g->Scale());
    press(g, centreOf(zk));
    moveHeld(g, QPoint(G.FBarRect.x1 + 20, centreOf(zk).y()));
    // While the knob is held the view takes the fast path, as in a
    // rotation; the release brings the smooth view back.
    EXPECT_TRUE(w->FDrawWindowState & stZoom);
    QTest::mouseRelease(g, Qt::LeftButton, Qt::NoModifier, QPoint(G.FBarRect.x1 + 20, centreOf(zk).y()));
    EXPECT_FALSE(w->FDrawWindowState & stZoom);
    EXPECT_FLOAT_EQ(g->Scale(), 32);
    EXPECT_EQ(w->view.FViewScale, 32 * kViewScaleOne);

    // The angle knob dragged to the ring's right: a quarter turn.
    const sRect ak = G.AngleKnobRect(g->Rotation(), g->Reverse());
    const QPoint right(G.FCircleRect.x1 + 10, (G.FCircleRect.y0 + G.FCircleRect.y1) / 2);
    press(g, centreOf(ak));
    moveHeld(g, right);
    EXPECT_TRUE(w->FDrawWindowState & stRotate);
    QTest::mouseRelease(g, Qt::LeftButton, Qt::NoModifier, right);
    EXPECT_FALSE(w->FDrawWindowState & stRotate);
    EXPECT_NEAR(g->Rotation(), 90, 1);
    EXPECT_NEAR(w->view.FViewDegree, -g->Rotation(), 1e-3);
}

TEST_F(ViewDial, TheSizeOptionResizesTheDialWhereItIsShown) {
    TDrawWindow* w = newPaper(300, 200);
    ASSERT_NE(w, nullptr);
    hand();
    const QSize before = dial()->size();
    ASSERT_TRUE(pal().ComboOptGrabberSizeChange(gsLarge));
    EXPECT_GT(dial()->width(), before.width());
    EXPECT_TRUE(dial()->isVisible());
    EXPECT_EQ(w->viewDial(), dial());
    EXPECT_TRUE(centredIn(*dial(), *w));
    EXPECT_FALSE(pal().ComboOptGrabberSizeChange(gsLarge)) << "the same size changes nothing";
}

TEST_F(ViewDial, TheDialOutlivesItsWindowAndMovesToTheNextOne) {
    TDrawWindow* a = newPaper(200, 150);
    ASSERT_NE(a, nullptr);
    hand();
    ASSERT_EQ(a->viewDial(), dial());
    TDrawWindow* b = newPaper(220, 160);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->viewDial(), nullptr) << "one dial, over the bound window only";
    EXPECT_EQ(b->viewDial(), dial());
    EXPECT_TRUE(dial()->isVisible());
    for (QMdiSubWindow* s : form->findChildren<QMdiSubWindow*>()) {
        s->close();
        delete s;
    }
    QCoreApplication::processEvents();
    ASSERT_TRUE(dial()) << "the dial went back to the palette";
    EXPECT_TRUE(dial()->isHidden());
    TDrawWindow* c = newPaper(120, 90);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->viewDial(), dial());
    EXPECT_TRUE(dial()->isVisible());
}

TEST_F(ViewDial, TheLoupeOfAMirroredViewShowsTheMirroredCanvas) {
    TDrawWindow* w = newPaper(300, 200);
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    // Something that is not its own mirror image: a block right of the
    // point the loupe shows.
    form->GetStroke()->SetDrawColor(0x00C03010u);
    ASSERT_TRUE(
        P.eventFillRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{150, 80}, sFPos{190, 130}, true, true));
    settle(w);
    TLoupeControl* l = pal().viewPanes().FLoupe;
    ASSERT_TRUE(l);
    // The centre cross is the loupe's own, drawn the same way round in both.
    l->setGrid(false);
    pal().UpdateLoupeView(&P, 148, 100, false);
    const TMTC plain(l->Image());
    ASSERT_TRUE(plain.isEnable());
    pal().FBtnFlipHorizontalClick();
    ASSERT_TRUE(w->view.FViewFlipHorizontal);
    settle(w);
    pal().UpdateLoupeView(&P, 148, 100, false);
    const TTC& mirrored = l->Image();
    // Column x of the mirrored loupe is column 2 (width div 2) - 1 - x of
    // the plain one, inside the frame.
    const int32_t W = plain.m_dwWidth, H = plain.m_dwHeight, axis2 = 2 * (W / 2) - 1;
    int32_t differs = 0;
    for (int32_t y = 2; y < H - 2; ++y)
        for (int32_t x = std::max(2, axis2 - (W - 3)); x <= std::min(W - 3, axis2 - 2); ++x) {
            ASSERT_EQ(mirrored.getColor(x, y) & 0xFFFFFFu, plain.getColor(axis2 - x, y) & 0xFFFFFFu)
                << x << "," << y;
            if ((plain.getColor(x, y) & 0xFFFFFFu) != (plain.getColor(axis2 - x, y) & 0xFFFFFFu)) ++differs;
        }
    EXPECT_GT(differs, 0) << "the picture is not its own mirror image";
}
