// Interface font choice, 3D frames and the placement of popups.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "controls/Appearance.h"
#include "controls/WndBase.h"

namespace {

TEST(WndBase, ChoosesTheFirstFaceThatExists) {
    QFont f;
    ASSERT_TRUE(chooseUIFont(f, QStringList{"Arial", "microsoft sans serif"}));
    EXPECT_EQ(f.family(), "Microsoft Sans Serif");
    EXPECT_EQ(f.pixelSize(), 11);
    QFont g;
    g.setFamily("Keep");
    EXPECT_FALSE(chooseUIFont(g, QStringList{"Nothing"}));
    EXPECT_EQ(g.family(), "Keep");
    // On this platform the bundled Japanese fonts answer for Japanese.
    QFont j;
    ASSERT_TRUE(chooseUIFont(j, SHIFTJIS_CHARSET));
    EXPECT_TRUE(fontExists(j.family(), SHIFTJIS_CHARSET));
    EXPECT_TRUE(fontExists("ipagothic", SHIFTJIS_CHARSET));
}

TEST(WndBase, RaisedFrameLinesAndNoFill) {
    QImage img(10, 10, QImage::Format_ARGB32);
    img.fill(0u);
    {
        QPainter p(&img);
        drawFrame3D(p, TRect{0, 0, 10, 10}, QColor(255, 255, 255), QColor(0, 0, 255));
    }
    // Each line leaves out its end point: the corners belong to the line
    // that starts there.
    EXPECT_EQ(img.pixel(0, 9), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(8, 0), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(9, 0), 0xFF0000FFu);
    EXPECT_EQ(img.pixel(9, 9), 0xFF0000FFu);
    EXPECT_EQ(img.pixel(1, 9), 0xFF0000FFu);
    EXPECT_EQ(img.pixel(5, 5), 0u); // nothing filled
    {
        QPainter p(&img);
        drawSunkenFrame(p, TRect{0, 0, 10, 10}, QColor(1, 2, 3));
    }
    EXPECT_EQ(img.pixel(5, 5), 0xFF010203u);
    EXPECT_EQ(img.pixel(1, 1), sysColor(COLOR_WINDOWFRAME).rgb());
}

TEST(WndBase, PopupPlacement) {
    TRect m = monitorRectNear(TPoint{10, 10});
    ASSERT_GT(m.x1 - m.x0, 200);
    ASSERT_GT(m.y1 - m.y0, 200);
    TPoint p{m.x0 + 10, m.y1 - 10};
    // Overlapping its anchor near the bottom edge: placed above the anchor.
    TRect anchor{m.x0 + 50, m.y1 - 40, m.x0 + 150, m.y1 - 20};
    TRect r{m.x0 + 60, m.y1 - 60, m.x0 + 160, m.y1 + 20};
    ASSERT_TRUE(placePopupRect(r, p, anchor));
    EXPECT_EQ(r.y1, anchor.y0);
    EXPECT_EQ(r.y1 - r.y0, 80);
    // Not overlapping: only moved inside the monitor.
    TRect free{m.x1 - 50, m.y0 + 5, m.x1 + 50, m.y0 + 25};
    ASSERT_TRUE(placePopupRect(free, p, anchor));
    EXPECT_EQ(free.x1, m.x1);
    // Taller than the monitor: aligned with its top and reported as not fitting.
    TRect tall{m.x0 + 5, m.y0 + 5, m.x0 + 50, m.y1 + 400};
    EXPECT_FALSE(fitRectToMonitor(tall, p));
    EXPECT_EQ(tall.y0, m.y0);
    TRect empty{5, 5, 5, 9};
    EXPECT_FALSE(fitRectToMonitor(empty, p));
    TPoint off;
    EXPECT_TRUE(calcMonitorOffset(off, TRect{m.x0, m.y0, m.x0 + 5, m.y0 + 5}, p));
}

TEST(WndBase, CursorInAControl) {
    QWidget parent;
    parent.setGeometry(100, 100, 200, 200);
    QWidget child(&parent);
    child.move(30, 40);
    QCursor::setPos(150, 160);
    TPoint lone, in;
    getCursorPosInControl(&parent, lone);
    getCursorPosInControl(&child, in);
    QPoint screen = QCursor::pos();
    EXPECT_EQ(lone.x, screen.x());
    QPoint local = parent.mapFromGlobal(screen) - QPoint(30, 40);
    EXPECT_EQ(in.x, local.x());
    EXPECT_EQ(in.y, local.y());
    TPoint size{7, 7};
    EXPECT_FALSE(getNonClientSize(size, nullptr));
    EXPECT_EQ(size.x, 7);
}

} // namespace
