// The tab strip, the drop-down menu button and the path label through
// synthesised presses and their pictures.
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

#include "controls/MenuExec.h"
#include "controls/TabControl.h"

namespace {

// Works out the expected layout from the picture widths instead of fixed numbers, since the widths
// depend on the font in use.
TEST(GraphicTabControl, CrowdedTabsShiftLeftAndStayInside) {
    QWidget panel;
    panel.show();
    TGraphicTabControl tabs(&panel);
    tabs.setGeometry(0, 0, 150, 40);
    tabs.show();
    for (const char* c : {"Brush shape", "Texture pattern", "Pressure"}) ASSERT_GE(tabs.AddTab(c), 0);
    // The layout by hand: each tab 9 pixels over the previous one, then the
    // excess over width - 38 spread over the tabs after the first.
    int32_t x = 4, left[3];
    for (int i = 0; i < 3; ++i) {
        left[i] = x;
        x += tabs.Tab(i).Images[0].Width() - 9;
    }
    const int32_t excess = x - (150 - 38);
    // Without an excess nothing would be shifted and the checks below would prove nothing.
    ASSERT_GT(excess, 0);
    const double step = excess / 2.0;
    // The shift grows with the index, rounded to whole pixels. With an excess of 25 the step is
    // 12.5: tab 0 stays, tab 1 moves by trunc(13.0) = 13 and tab 2 by trunc(25.5) = 25, the whole
    // excess.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs.Tab(i).Left, left[i] - int32_t(std::trunc(i * step + 0.5)));
    EXPECT_EQ(tabs.Tab(0).Left, 4);
    EXPECT_LT(tabs.Tab(1).Left, left[1]);
    EXPECT_GT(left[2] - tabs.Tab(2).Left, left[1] - tabs.Tab(1).Left);
    EXPECT_LE(tabs.Tab(2).Left + tabs.Tab(2).Images[1].Width(), 150);

    // The hit map marks each visible tab pixel with its index.
    const TGraphicTabObject& last = tabs.Tab(2);
    tabs.setActiveIndex(2);
    const TColor32 hit = *tabs.TabHit().Seek(last.Left + 12, 8);
    EXPECT_EQ(hit.A, 255);
    EXPECT_EQ(hit.R, 2);
    // The active tab's picture lies on top of its overlapping neighbour.
    EXPECT_EQ(tabs.TabHit().Seek(tabs.Tab(2).Left + 12, 8)->R, 2);
    tabs.setActiveIndex(1);
    // Tab 1 reaches this pixel only because of the crowding: the overlap is 9 pixels plus the
    // difference of the two shifts, and must exceed 12.
    EXPECT_EQ(tabs.TabHit().Seek(tabs.Tab(2).Left + 12, 8)->R, 1);
}

TEST(GraphicTabControl, ClicksAndRemoval) {
    QWidget panel;
    panel.show();
    TGraphicTabControl tabs(&panel);
    tabs.setGeometry(0, 0, 300, 40);
    tabs.show();
    tabs.AddTab("One");
    tabs.AddTab("Two");
    int32_t changes = 0;
    tabs.OnChange = [&](TGraphicTabControl&) { ++changes; };
    struct Click {
        const char* name;
        QPoint at;
        int32_t active;
    };
    const TGraphicTabObject& two = tabs.Tab(1);
    const Click clicks[] = {
        {"the second tab", {two.Left + two.Images[0].Width() / 2, 8}, 1},
        {"the frame", {0, 0}, 1},
        {"empty space right of the tabs", {290, 8}, 1},
        {"below the strip", {150, 39}, 1},
        {"the first tab", {tabs.Tab(0).Left + 12, 8}, 0},
    };
    // Counts the expected OnChange calls: a click that leaves the active tab as it was must not
    // report. The table gives two, one for the second tab and one for the way back to the first.
    int32_t expectChanges = 0, last = 0;
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, c.at);
        if (c.active != last) ++expectChanges;
        last = c.active;
        EXPECT_EQ(tabs.ActiveIndex(), c.active);
        EXPECT_EQ(changes, expectChanges);
    }
    // One below the range, one just past the end and one far off: each returns -1 and removes
    // nothing.
    for (int32_t bad : {-1, 2, 99}) {
        EXPECT_EQ(tabs.RemoveTab(bad), -1);
        EXPECT_EQ(tabs.TabCount(), 2);
    }
    // From here on the references and positions taken from the second tab are stale.
    EXPECT_EQ(tabs.RemoveTab(1), 1);
    EXPECT_EQ(tabs.TabCount(), 1);
    EXPECT_EQ(tabs.ActiveIndex(), 0);
}

TEST(DropDownMenu, OpensItsMenuBelowAndNothingWithout) {
    QWidget panel;
    panel.show();
    TDropDownMenu button(&panel);
    button.move(10, 10);
    button.show();
    int32_t opened = 0;
    bool downMeanwhile = false;
    QPoint at;
    // Answers in place of a real menu, whose own event loop would block the test. Down is read
    // inside the callback because the button is up again by the time mouseClick returns; the null
    // answer means that nothing was chosen.
    TScopedMenuAnswer answer([&](QMenu&, const QPoint& p, const TRect&) -> QAction* {
        ++opened;
        downMeanwhile = button.Down();
        at = p;
        return nullptr;
    });
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(button.Down());
    QMenu menu;
    menu.addAction("x");
    button.PopupMenu = &menu;
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(downMeanwhile);
    EXPECT_FALSE(button.Down());
    EXPECT_EQ(button.GlyphState(), gsNone);
    EXPECT_EQ(at, button.mapToGlobal(QPoint(0, 11)));
    button.setEnabled(false);
    EXPECT_EQ(button.GlyphState(), gsDisabled);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(opened, 1);
}

TEST(PathLabel, ElidesInTheMiddleAndMarksModified) {
    TPathLabel label;
    label.resize(120, 20);
    const QString path = "/home/user/pictures/2026/summer/a very long picture name.qsi";
    label.setPath(path);
    EXPECT_EQ(label.Caption(), path);
    label.setModified(true);
    EXPECT_EQ(label.Caption(), path + "*");
    const QString shown = label.ShownText();
    // The star has to survive the shortening, so it is part of the text that is fitted and not cut
    // off with the middle.
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".qsi*"))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/ho"))) << shown.toStdString();
    // U+2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(shown), label.contentsRect().width());
    label.setModified(false);
    EXPECT_FALSE(label.ShownText().endsWith('*'));
    // The shown text follows the width: with room enough the path comes back whole.
    label.resize(2000, 20);
    EXPECT_EQ(label.ShownText(), path);
}

} // namespace
