// The application's UI services and the screen operations of the engine's
// images.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

#include "controls/ProgressDlg.h"
#include "controls/ScreenImage.h"
#include "image/dibSection.h"
#include "platform/qt/QtUiServices.h"

namespace {

// Checks the UI services through the process-wide slot that uiServices() reads, and the image
// operations by comparing single pixels. A service test builds its own TQtUiServices and puts it
// in the slot with Installed, whose destructor gives the previous one back; the service is
// declared first so that it outlives its stay in the slot. The image tests fill small pictures
// with known values, draw or copy them, and read back pixels inside and outside the touched area,
// so a shifted, flipped or overwritten pixel shows by its value.
struct Installed {
    explicit Installed(IUiServices* s) : prev(setUiServices(s)) {}
    ~Installed() { setUiServices(prev); }
    IUiServices* prev;
};

TEST(QtUiServices, BatchNeverOpensAWindow) {
    EXPECT_TRUE(windowlessPlatform()); // the tests run offscreen
    TQtUiServices batch(true);
    Installed scope(&batch);
    // With no window to ask in, a question gets its declining answer: Cancel where that button is
    // offered, otherwise No. Neither question marks the render as aborted; the warning below does.
    EXPECT_EQ(uiServices().messageBox("Save?", mbYesNoCancel, miQuestion), mrCancel);
    EXPECT_EQ(uiServices().messageBox("Go on?", mbYesNo, miQuestion), mrNo);
    EXPECT_FALSE(batch.renderAborted());
    showWarning("disk full");
    EXPECT_TRUE(batch.renderAborted());
    uiServices().beginProgress("Loading", 10);
    // Stepping still answers true, meaning carry on, although no dialog exists to show it.
    EXPECT_TRUE(uiServices().stepProgress(3));
    EXPECT_EQ(batch.progressDialog(), nullptr);
    uiServices().endProgress();
    // One list: each call makes a new one, and iterators of two lists
    // never meet.
    const QWidgetList tops = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(tops.begin(), tops.end(), [](QWidget* w) { return w->isVisible(); }));
}

TEST(QtUiServices, WaitCursorAndProgress) {
    TQtUiServices ui;
    Installed scope(&ui);
    {
        // The block bounds the wait: the override cursor must be gone once this object is
        // destroyed.
        TWaitCursor wait;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ui.beginProgress("Rendering", 4);
    ASSERT_NE(ui.progressDialog(), nullptr);
    EXPECT_EQ(ui.progressDialog()->windowTitle(), "Rendering");
    EXPECT_TRUE(ui.stepProgress(1));
    // One step of four is 25 percent.
    EXPECT_EQ(ui.progressDialog()->getPercent(), 25);
    ui.endProgress();
    EXPECT_EQ(ui.progressDialog(), nullptr);
}

TEST(QtUiServices, KeyStateFollowsKeys) {
    TQtUiServices ui;
    QWidget w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(ui.getKeyState('A'), 0);
    QTest::keyPress(&w, Qt::Key_A);
    // As with the Windows key state, the high bit means the key is down now and the low bit flips
    // with each press, so it stays set after the release.
    EXPECT_EQ(ui.getKeyState('A') & 0x8000, 0x8000);
    // Asking uses up the pending input: the second call, with no key in between, answers false.
    EXPECT_TRUE(ui.getInputState());
    EXPECT_FALSE(ui.getInputState());
    QTest::keyRelease(&w, Qt::Key_A);
    EXPECT_EQ(ui.getKeyState('A') & 0x8000, 0);
    EXPECT_EQ(ui.getKeyState('A') & 1, 1); // toggled on by the press
    EXPECT_EQ(virtualKeyOfQtKey(Qt::Key_F5), 0x74);
}

// A TTC keeps its rows bottom-up; on the screen it must read top-down.
TEST(ScreenImage, FlipShowsBothRowOrdersUpright) {
    TTC ttc(3, 2, true);
    TMTC tmtc(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) {
            // The value encodes the position, so column 2 of row 1 holds 0xFF000012. Full alpha
            // makes painting replace the grey background exactly.
            uint32_t v = 0xFF000000u | uint32_t(y * 16 + x);
            ttc.pixelAt(x, y)->all = v;
            tmtc.pixelAt(x, y)->all = v;
        }
    for (const TMTC* img : std::initializer_list<const TMTC*>{&ttc, &tmtc}) {
        QImage screen(5, 4, QImage::Format_ARGB32);
        screen.fill(0xFF777777u);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&screen);
            ASSERT_TRUE(Flip2Painter(*img, p, 1, 1));
        }
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(screen.pixel(x + 1, y + 1), 0xFF000000u | uint32_t(y * 16 + x)) << x << "," << y;
        // The image is drawn at (1, 1), so the corner must keep the background.
        EXPECT_EQ(screen.pixel(0, 0), 0xFF777777u);
    }
    // Stretched over a larger paint box: the first row stays on top.
    QImage big(6, 4, QImage::Format_ARGB32);
    {
        QPainter p(&big);
        ASSERT_TRUE(Flip2PAINTBOX(ttc, p, 6, 4, 0, 0, true));
    }
    EXPECT_EQ(big.pixel(0, 0), 0xFF000000u);
    // Three by two stretched to six by four doubles each pixel, so (5, 3) shows the source's (2,
    // 1), which is 0x12.
    EXPECT_EQ(big.pixel(5, 3), 0xFF000012u);
}

TEST(ScreenImage, DrawingKeepsAlpha) {
    TTC img(8, 8, true);
    img.fillAll(0x40102030u);
    // Read as left, top, width and height, the box ends at column 1 + 5 - 1 = 5 and row 1 + 4 - 1
    // = 4. The colour passed has alpha 0, yet the pixels must keep their 0x40.
    ASSERT_TRUE(drawFrame(img, sBox{1, 1, 5, 4}, 0x00FF0000u));
    EXPECT_EQ(img.getColor(1, 1), 0x40FF0000u);
    EXPECT_EQ(img.getColor(5, 4), 0x40FF0000u);
    EXPECT_EQ(img.getColor(2, 2), 0x40102030u);
    EXPECT_EQ(img.getColor(0, 0), 0x40102030u);
    const sPos tri[3] = {{0, 7}, {7, 7}, {0, 0}};
    ASSERT_TRUE(fillTriangle(img, tri, 0x0000FF00u));
    // The triangle covers the half below the diagonal from (0, 0) to (7, 7): (1, 6) lies in it,
    // (7, 0) does not.
    EXPECT_EQ(img.getColor(1, 6), 0x4000FF00u);
    EXPECT_EQ(img.getColor(7, 0), 0x40102030u);
    // A box that starts at 9 lies wholly outside the 8 by 8 image, and the call reports that with
    // false.
    EXPECT_FALSE(drawFrame(img, sBox{9, 9, 3, 3}, 0));

    TMTC text(60, 20);
    text.fillAll(0x00FFFFFFu);
    QFont f("DejaVu Sans");
    f.setPixelSize(12);
    ASSERT_TRUE(drawText(text, f, sBox{0, 0, 60, 20}, "12", 0, 0));
    int dark = 0, left = 0;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            EXPECT_EQ(text.getColor(x, y) >> 24, 0u) << "alpha untouched";
            // The comma puts both counts under the one condition: dark counts text pixels, left
            // those of them in the left half.
            if ((text.getColor(x, y) & 0xFF) < 128) ++dark, left += x < 30;
        }
    EXPECT_GT(dark, 5);
    EXPECT_EQ(left, 0) << "format 0 aligns right";
}

TEST(ScreenImage, ExchangeWithQtImages) {
    QImage src(4, 3, QImage::Format_RGB32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) src.setPixel(x, y, qRgb(x * 10, y * 10, 5));
    TTC t;
    ASSERT_TRUE(tmtcFromImage(t, src));
    // Column 3, row 2 was set to (30, 20, 5), which is 0x1E1405, and the conversion makes it
    // opaque.
    EXPECT_EQ(t.getColor(3, 2), 0xFF1E1405u);
    TMTC d(3, 3);
    d.fillAll(0);
    ASSERT_TRUE(copyArea(d, src, sPos{-1, 1}, sBox{0, 0, 4, 3}));
    // At offset (-1, 1) the source's first column falls off the left edge, so (0, 1) receives the
    // source's (1, 0), red 10 and blue 5. Row 0 is not reached and stays 0.
    EXPECT_EQ(d.getColor(0, 1) & 0xFFFFFF, 0x0A0005u);
    EXPECT_EQ(d.getColor(0, 0), 0u);
    ASSERT_TRUE(copyFromImage(d, src, 0, 0, ropSrcInvert));
    // The raster operation XORs source into destination, here on top of the result of the copy
    // above.
    EXPECT_EQ(d.getColor(0, 1), 0xFF0A0005u ^ (src.pixel(0, 1)));
    // Column 3 is just past the 3 pixel wide destination, so nothing overlaps.
    EXPECT_FALSE(copyArea(d, src, sPos{3, 0}, sBox{0, 0, 4, 3}));
}

TEST(ScreenImage, KeepFormOnScreen) {
    QWidget w;
    w.setGeometry(0, 0, 100, 80);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QRect desk = w.screen()->virtualGeometry();
    w.move(desk.right() + 50, desk.top() + 10);
    EXPECT_TRUE(keepFormOnScreen(w));
    EXPECT_LE(w.frameGeometry().right(), desk.right());
    // The result tells whether the form had to be moved; it now fits, so a second call has nothing
    // to do.
    EXPECT_FALSE(keepFormOnScreen(w));
}

} // namespace
