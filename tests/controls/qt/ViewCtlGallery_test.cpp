// Not a check: the loupe, the navigator, the progress bars, a drag label and
// the view dial drawn over a document, in one window for a person to look
// at. ZUL_SHOT_DIR names the folder of the pictures. Run on a real display
// server, for instance:
//   ZUL_SHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb LSAN_OPTIONS=detect_leaks=0
//   xvfb-run -a test_controls --gtest_filter=ViewCtlGallery.*
#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "controls/GrabberCtrl.h"
#include "controls/LoupeCtrl.h"
#include "controls/ProgressCtrl.h"
#include "platform/Clock.h"

namespace {

// A small drawing: a sky, a sun and a clear hole in the middle.
void paintDocument(TMTC& doc) {
    const int32_t w = doc.m_dwWidth, h = doc.m_dwHeight;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const double dx = x - w * 0.7, dy = y - h * 0.3;
            const bool sun = dx * dx + dy * dy < 40 * 40;
            const bool hole = std::abs(x - w / 2) < 20 && std::abs(y - h / 2) < 20;
            sBGRA& p = *doc.pixelAt(x, y);
            p.all = sun ? 0xFFFFC020u
                        : 0xFF000000u | uint32_t(255 - y * 120 / h) | uint32_t(120 + x * 100 / w) << 8;
            if (hole) p.A = 0;
        }
}

// Stands for the document window: its back buffer holds the document and
// the dial is painted into it.
struct DocumentView : QWidget {
    const TMTC* doc = nullptr;
    TGrabberControl* dial = nullptr;
    void paintEvent(QPaintEvent*) override {
        QImage back(size(), QImage::Format_ARGB32);
        back.fill(QColor(128, 128, 128));
        QPainter bp(&back);
        const QImage picture(reinterpret_cast<const uchar*>(doc->pixelAt(0, 0)), doc->m_dwWidth,
                             doc->m_dwHeight, doc->m_dwWidth * 4, QImage::Format_ARGB32);
        bp.drawImage(0, 0, picture); // the clear hole shows the grey back
        if (dial && dial->isVisible()) dial->PaintTo(bp, dial->x(), dial->y());
        bp.end();
        QPainter(this).drawImage(0, 0, back);
    }
};

TEST(ViewCtlGallery, Picture) {
    const char* dir = std::getenv("ZUL_SHOT_DIR");
    if (!dir) GTEST_SKIP();
    TMTC doc(400, 300);
    paintDocument(doc);

    QWidget window;
    window.resize(720, 420);
    window.setWindowTitle("view controls");

    TLoupeControl loupe(&window);
    loupe.SetBounds(10, 10, 160, 160);
    loupe.setMagnification(0.25f);
    loupe.SetBGStatus(false, true);
    loupe.DrawImages(doc, 222, 132, float(30 * M_PI / 180));

    QWidget docWindow;
    TPreviewControl nav(&window);
    nav.SetBounds(180, 10, 180, 140);
    nav.setWindow(&docWindow);
    nav.OnDrawImage = [&](TPreviewControl&, TMTC& img, int32_t w, int32_t h) {
        img.stretchImage(doc, {0, 0, w, h}, {0, 0, doc.m_dwWidth, doc.m_dwHeight});
    };
    nav.setClientSize({180, 120});
    nav.setDisplaySize({doc.m_dwWidth, doc.m_dwHeight});
    nav.setDisplayCenter({150, 120});
    nav.setDisplayRotation(0.3f);
    nav.UpdatePreview(psModifyImage | psModifyBorder);

    TManualClock clock(0);
    IClock* previous = setClock(&clock);
    TGraphicProgressBar percent(&window), past(&window);
    percent.setGeometry(10, 190, 350, 22);
    percent.SetPositions(50, 200, 0);
    past.setGeometry(10, 220, 350, 22);
    past.setTextType(gpbPastTime);
    clock.set(((1 * 60 + 2) * 60 + 3) * 1000 + 4);
    past.SetPositions(120, 200, 0);

    QImage art(24, 24, QImage::Format_ARGB32);
    art.fill(Qt::transparent);
    {
        QPainter p(&art);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(3, 12, 21, 12);
        p.drawLine(3, 12, 8, 7);
        p.drawLine(3, 12, 8, 17);
        p.drawLine(21, 12, 16, 7);
        p.drawLine(21, 12, 16, 17);
    }
    TGraphicLabel label(&window), labelOff(&window);
    label.setGeometry(10, 250, 40, 30);
    label.SetImage(art);
    labelOff.setGeometry(60, 250, 40, 30);
    labelOff.SetImage(art);
    labelOff.setEnabled(false);

    DocumentView view;
    view.setParent(&window);
    view.doc = &doc;
    view.setGeometry(370, 10, 340, 400);
    TGrabberControl dial(&view);
    view.dial = &dial;
    dial.move(60, 60);
    dial.setRotation(30);
    dial.setScale(2.0f);

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);
    window.grab().save(QString("%1/viewctl.png").arg(dir));
    QTest::qWait(1200);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString("%1/viewctl-screen.png").arg(dir));
    setClock(previous);
}

} // namespace
