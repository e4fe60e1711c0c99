// Where the document window looks after the picture changes size, and what
// the navigator shows of it: after a crop (the command and the tool) and
// after undo and redo of a canvas size change the view, its scroll bars and
// the navigator's frame are those of a window that just opened a picture of
// the new size; the navigator's frame covers the part of the picture the
// window shows from the moment the document appears, and after a resize or
// a scroll, checked against the viewport worked out here from the view's
// centre and zoom.
#include "document/Paper.h"

#include <QCoreApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "controls/LoupeCtrl.h"
#include "dialogAnswer.h"
#include "dialogs/DlgSize.h"
#include "document/mask2.h"
#include "mainWindowTest.h"
#include "palette/ToolForm.h"
#include "palette/ViewPanes.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

// What a user sees of a window's view: its place on the picture, its zoom,
// its size and the three numbers of each scroll bar.
struct ViewState {
    sPos centre;
    int32_t scale;
    sSize viewport;
    int32_t hValue, hMax, hPage, vValue, vMax, vPage;
    bool operator==(const ViewState&) const = default;
};

std::ostream& operator<<(std::ostream& o, const ViewState& s) {
    return o << "centre " << s.centre.x << "," << s.centre.y << " scale " << s.scale << " viewport "
             << s.viewport.x << "x" << s.viewport.y << " h " << s.hValue << "/" << s.hMax << "+" << s.hPage
             << " v " << s.vValue << "/" << s.vMax << "+" << s.vPage;
}

ViewState stateOf(const TDrawWindow& w) {
    const QScrollBar& h = *w.horzScrollBar();
    const QScrollBar& v = *w.vertScrollBar();
    return {w.view.FViewCenter, w.view.FViewScale, w.view.FViewportSize, h.value(),   h.maximum(),
            h.pageStep(),       v.value(),         v.maximum(),          v.pageStep()};
}

class ViewRecentre : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        CAppProfile& p = appProfile();
        p.silentFileIO = true;
        p.mainWinMax = false;
        p.presetPath = dir.path().string();
        // The scroll bars are what the user scrolls with, and they are shown.
        p.showScrollBar = true;
        // The window is fitted to the picture, never the zoom.
        p.EnbAutoSize = 0;
        openForm();
    }

    // A picture file of w x h opened as a user opens one.
    TDrawWindow* openPicture(int32_t w, int32_t h) {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(QColor(90, 140, 200));
        const std::string path = dir.file("p" + std::to_string(w) + "x" + std::to_string(h) + ".png");
        if (!img.save(QString::fromStdString(path))) return nullptr;
        TDrawWindow* v = form->openImageFile(path);
        if (v) settle(v);
        return v;
    }
    TDrawWindow* newPaper(int32_t w, int32_t h) {
        if (!form->createNewPaper(w, h, "t", true, 72)) return nullptr;
        TDrawWindow* v = form->AC();
        if (v) settle(v);
        return v;
    }
    // The view after opening a picture of w's present size; the window
    // opened for it is closed again and w is the user's window again.
    ViewState openedState(TDrawWindow& w) {
        const sSize s = w.paper->paperSize();
        TDrawWindow* ref = openPicture(s.x, s.y);
        if (!ref) {
            ADD_FAILURE() << "no picture of " << s.x << "x" << s.y << " opened";
            return {};
        }
        const ViewState st = stateOf(*ref);
        closeWindow(ref);
        w.frame()->mdiArea()->setActiveSubWindow(w.frame());
        QCoreApplication::processEvents();
        return st;
    }
    // Closed as the user closes it, unchanged.
    static void closeWindow(TDrawWindow* w) {
        const QPointer<TDrawWindow> alive(w);
        w->setModified(false);
        w->frame()->close();
        for (int i = 0; i < 50 && alive; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The user scrolls away from the middle of the picture.
    static void scrollAway(TDrawWindow& w) {
        int32_t x = w.horzScrollBar()->value() + 37, y = w.vertScrollBar()->value() - 23;
        w.HorzScrollBarScroll(x);
        w.VertScrollBarScroll(y);
    }
    TPreviewControl& navigator() {
        TPreviewControl* pv = form->toolForm()->viewPanes().FPreview;
        if (!pv) throw std::runtime_error("no navigator");
        return *pv;
    }
    // The navigator's frame, its corners taken back to document pixels,
    // against the part of the picture the window shows worked out here:
    // the view centre (in 1/4096 pixels of the view's pyramid level) less
    // and plus half the viewport at the zoom. Unrotated, so the frame's
    // first corner is the top left and the third the bottom right.
    void expectFrameShowsView(TDrawWindow& w, const char* when) {
        SCOPED_TRACE(when);
        TPreviewControl& pv = navigator();
        const TViewGeom& v = w.view;
        ASSERT_EQ(v.FViewRad, 0.0f);
        const double zoom = double(v.FViewScale) / kViewScaleOne;
        const double unit = 4096.0 / double(1 << v.GetImageIndex());
        const double cx = v.FViewCenter.x / unit, cy = v.FViewCenter.y / unit;
        const double hw = v.FViewportSize.x / 2.0 / zoom, hh = v.FViewportSize.y / 2.0 / zoom;
        const TNavigatorGeom& g = pv.Geom();
        const sRect in = pv.InnerRect();
        ASSERT_GT(g.FRate, 0.0f);
        const TPointSingle tl = g.FBorderPos[0], br = g.FBorderPos[2];
        // Within a document pixel and a half: the frame runs through pixel
        // centres and the navigator takes the centre as a whole pixel.
        constexpr double kSlack = 1.5;
        EXPECT_NEAR((tl.x - in.x0) / g.FRate, cx - hw, kSlack);
        EXPECT_NEAR((tl.y - in.y0) / g.FRate, cy - hh, kSlack);
        EXPECT_NEAR((br.x - in.x0) / g.FRate, cx + hw, kSlack);
        EXPECT_NEAR((br.y - in.y0) / g.FRate, cy + hh, kSlack);
        EXPECT_EQ(pv.DisplaySize(), w.paper->paperSize());
    }
};

TEST_F(ViewRecentre, TheNavigatorFrameShowsTheViewFromTheStartAndFollowsResizesAndScrolls) {
    TDrawWindow* w = openPicture(300, 200);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(form->toolForm()->window(), w);
    expectFrameShowsView(*w, "as the picture opened");

    // The frame's outline on the screen: the first corner's pixel is drawn
    // in the frame colour.
    TPreviewControl& pv = navigator();
    const TPointSingle tl = pv.Geom().FBorderPos[0];
    const sRect in = pv.InnerRect();
    if (tl.x >= in.x0 && tl.y >= in.y0) {
        EXPECT_EQ(pv.Image().getColor(int32_t(tl.x), int32_t(tl.y)) | 0xFF000000u,
                  pv.BorderColor().all | 0xFF000000u);
    }

    QMdiSubWindow* f = w->frame();
    f->resize(f->width() - 90, f->height() - 50);
    QCoreApplication::processEvents();
    expectFrameShowsView(*w, "after the window was made smaller");
    f->resize(f->width() + 160, f->height() + 120);
    QCoreApplication::processEvents();
    expectFrameShowsView(*w, "after the window was made larger");

    scrollAway(*w);
    expectFrameShowsView(*w, "after a scroll");
    w->ChangeZoom(2 * kViewScaleOne, false);
    expectFrameShowsView(*w, "after a zoom");
}

TEST_F(ViewRecentre, ACropCentresTheViewAsOpeningThePictureWould) {
    struct Case {
        const char* what;
        bool tool;
    };
    for (const Case c : {Case{"the crop command", false}, Case{"the crop tool", true}}) {
        SCOPED_TRACE(c.what);
        TDrawWindow* w = newPaper(300, 200);
        ASSERT_NE(w, nullptr);
        scrollAway(*w);
        const ViewState before = stateOf(*w);
        if (c.tool) {
            useTool(tskTrim);
            const QPoint from = at(w, 40, 30), to = at(w, 200, 120);
            QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
            QTest::mouseMove(w, to);
            QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
        } else {
            ASSERT_TRUE(w->paper->eventSelectRect(nullptr, 0, sFPos{40, 30}, sFPos{199, 119}, matNew, true));
            ASSERT_TRUE(w->doCrop());
        }
        settle(w);
        ASSERT_EQ(w->paper->paperSize(), (sSize{160, 90}));
        expectFrameShowsView(*w, "after the crop");
        const ViewState after = stateOf(*w);
        EXPECT_NE(after, before);
        EXPECT_EQ(after, openedState(*w));
        closeWindow(w);
    }
}

TEST_F(ViewRecentre, UndoAndRedoOfACanvasSizeCentreTheViewAsOpeningThePictureWould) {
    TDrawWindow* w = newPaper(120, 80);
    ASSERT_NE(w, nullptr);
    answerModal<TFormImageSize>([](TFormImageSize& f) {
        typeInto(f.EdtPixelW, "260");
        typeInto(f.EdtPixelH, "180");
        clickOK(f.ButtonOK);
    });
    ASSERT_TRUE(w->resizePaper());
    settle(w);
    ASSERT_EQ(w->paper->paperSize(), (sSize{260, 180}));

    struct Step {
        const char* what;
        bool redo;
        sSize size;
    };
    for (const Step s : {Step{"undo", false, {120, 80}}, Step{"redo", true, {260, 180}},
                         Step{"undo again", false, {120, 80}}}) {
        SCOPED_TRACE(s.what);
        scrollAway(*w);
        uint16_t changes = 0;
        ASSERT_TRUE(s.redo ? w->Redo(changes) : w->Undo(changes));
        settle(w);
        ASSERT_EQ(w->paper->paperSize(), s.size);
        expectFrameShowsView(*w, "after the step");
        EXPECT_EQ(stateOf(*w), openedState(*w));
    }
}

} // namespace
