// Where the edited text shows: on a layer whose pixels are placed away from
// the paper's corner, the glyphs drawn while typing stand where the committed
// text does; the font window opens beside the text rather than over it.
#include "palette/ToolForm.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/MainForm.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "text/fontTextEditor.h"
#include "text/ui/fontWin2.h"
#include "view/DrawWin.h"

namespace {

class DrawWinTextPlace : public ::testing::Test {
protected:
    void SetUp() override {
        saved = appProfile();
        CAppProfile& p = appProfile();
        p.showScrollBar = false;
        p.BrushGhost = false;
        p.childWinMax = false;
        p.mainWinMax = false;
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        p.fontFace = "IPAGothic";
        p.fontPoint = 24;
        p.fontSpacing = p.fontLeading = 0;
        p.fontDlgPos = {0, 0};
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>();
        form->resize(900, 700);
        form->move(0, 0);
        form->show();
        form->firstActivateSetup();
        ASSERT_TRUE(form->createNewPaper(200, 150, "text", true, 72));
        w = form->AC();
        ASSERT_NE(w, nullptr);
        settle();
        form->toolForm()->ChangeToolMode(tdFillText);
        w->updateEventProcs(false);
        ASSERT_EQ(form->toolForm()->ToolMode(), tdFillText);
    }
    void TearDown() override {
        form.reset();
        setClock(prevClock);
        appProfile() = saved;
    }
    void settle() {
        ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }
    QPoint at(sFPos p) const {
        const sPos v = w->view.PaperPos2ViewPosInt(p, 0);
        return QPoint(v.x, v.y);
    }
    void clickAt(sFPos p) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at(p)); }
    TPaper& P() { return *w->paper; }
    // A text typed at p and committed; the index of its layer.
    int32_t typeText(sFPos p, const char* keys) {
        clickAt(p);
        EXPECT_TRUE(w->isTextEditing());
        QTest::keyClicks(w, keys);
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_FALSE(w->isTextEditing());
        settle();
        return P().ActiveLayer();
    }
    // Opens the committed text of layer idx for editing.
    void openText(int32_t idx) {
        const sBox b = P().getLayerData(idx)->FTextBox;
        clickAt({float(b.x + b.w / 2), float(b.y + b.h / 2)});
        ASSERT_TRUE(w->isTextEditing());
        ASSERT_EQ(P().ActiveLayer(), idx);
    }
    // The document's merged picture, made now: while a text is edited, its
    // layer as the flow image shows it.
    TMTC mergedImage() {
        w->StopMergeThread();
        TMergeStopGuard hold(P(), false);
        P().makeMergedImage();
        return TMTC(*P().VRAM());
    }
    // A paper box on the screen.
    QRect onScreen(const sBox& b) const {
        const QPoint p0 = w->mapToGlobal(at({float(b.x), float(b.y)}));
        const QPoint p1 = w->mapToGlobal(at({float(b.x + b.w), float(b.y + b.h)}));
        return QRect(p0, p1 - QPoint(1, 1)).normalized();
    }

    CAppProfile saved;
    ScopedUiServices services;
    TempDir dir;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    std::unique_ptr<TMainForm> form;
    TDrawWindow* w = nullptr;
};

int32_t differingPixels(const TMTC& a, const TMTC& b) {
    if (a.m_dwWidth != b.m_dwWidth || a.m_dwHeight != b.m_dwHeight) return -1;
    int32_t n = 0;
    for (int32_t y = 0; y < a.m_dwHeight; ++y)
        for (int32_t x = 0; x < a.m_dwWidth; ++x) n += a.getColor(x, y) != b.getColor(x, y);
    return n;
}

} // namespace

// A layer placed off the paper's corner (as a canvas change or a stored file
// leaves it): the text shown while it is edited, before and after a key, is
// pixel for pixel the text the commit shows.
TEST_F(DrawWinTextPlace, TheEditedTextShowsWhereTheCommittedTextStands) {
    const TMTC blank = mergedImage();
    const int32_t idx = typeText({40, 60}, "Hi");
    for (const TPoint o : {TPoint{13, 9}, TPoint{-11, -6}}) {
        SCOPED_TRACE(o.x);
        P().getLayerData(idx)->viewPos = o;
        const TMTC committed = mergedImage();
        ASSERT_GT(differingPixels(committed, blank), 0);
        openText(idx);
        EXPECT_EQ(differingPixels(mergedImage(), committed), 0);
        QTest::keyClick(w, Qt::Key_End);
        QTest::keyClicks(w, "j");
        const TMTC typed = mergedImage();
        QTest::keyClick(w, Qt::Key_Escape);
        ASSERT_FALSE(w->isTextEditing());
        settle();
        ASSERT_EQ(P().ActiveLayer(), idx);
        EXPECT_EQ(differingPixels(typed, mergedImage()), 0);
        EXPECT_GT(differingPixels(typed, committed), 0);
    }
}

// The font window keeps a remembered place that leaves the text free; one
// over the text moves beside it, to the right, or to the left where the
// right would leave the screen.
TEST_F(DrawWinTextPlace, TheFontWindowOpensBesideTheTextItWouldCover) {
    const int32_t idx = typeText({40, 60}, "Hello");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    auto textRect = [&] { return onScreen(P().getLayerData(idx)->FTextBox); };

    // A place away from the text is kept as it is.
    QRect text = textRect();
    const QPoint away(text.left(), text.bottom() + 40);
    appProfile().fontDlgPos = {away.x(), away.y()};
    openText(idx);
    ASSERT_NE(w->FDlgFont, nullptr);
    EXPECT_EQ(w->FDlgFont->frameGeometry().topLeft(), away);
    w->endTextEdit(false);

    // Over the text: beside it on the right, top level with it.
    appProfile().fontDlgPos = {text.left() + 4, text.top() + 2};
    openText(idx);
    ASSERT_NE(w->FDlgFont, nullptr);
    QRect fw = w->FDlgFont->frameGeometry();
    EXPECT_FALSE(fw.intersects(text)) << fw.x() << "," << fw.y();
    EXPECT_GT(fw.left(), text.right());
    EXPECT_NEAR(fw.top(), text.top(), text.height() / 2);
    EXPECT_TRUE(screen.contains(fw));
    w->endTextEdit(false);

    // The text near the screen's right edge: the window goes to its left.
    form->move(screen.right() - 60 - text.right(), 0);
    QCoreApplication::processEvents();
    text = textRect();
    ASSERT_LT(screen.right() - text.right(), 320); // no room on the right
    appProfile().fontDlgPos = {text.left() + 4, text.top() + 2};
    openText(idx);
    ASSERT_NE(w->FDlgFont, nullptr);
    fw = w->FDlgFont->frameGeometry();
    EXPECT_FALSE(fw.intersects(text)) << fw.x() << "," << fw.y();
    EXPECT_LT(fw.right(), text.left());
    EXPECT_TRUE(screen.contains(fw));
    w->endTextEdit(false);
}
