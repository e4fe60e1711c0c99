// The about box: memory sizes in their units, the figures read from the
// system's texts, and the ways the box closes.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "dialogAnswer.h"
#include "dialogs/DlgAbout.h"

namespace {

TEST(AboutBox, MemorySizesInTheirUnits) {
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {{0, "   0 B"},
                 {1023, "1023 B"},
                 {1024, "1.00 KB"},
                 {1048575, "1024.00 KB"},
                 {1048576, "1.00 MB"},
                 {1073741823, "1024.00 MB"},
                 {4294967295u, "4.00 GB"},
                 {17179869184ull, "16.00 GB"},
                 {UINT64_MAX, "17179869184.00 GB"}};
    for (const auto& c : cases) EXPECT_EQ(formatMemorySize(c.bytes), c.text) << c.bytes;
}

TEST(AboutBox, FiguresFromTheSystemTextsAreSixtyFourBit) {
    const std::string meminfo = "MemTotal:       32768000 kB\n"
                                "MemFree:         1000000 kB\n"
                                "MemAvailable:   16384000 kB\n"
                                "SwapTotal:       8388608 kB\n"
                                "SwapFree:        4194304 kB\n";
    const std::string status = "Name:\tzul\nVmSize:\t  2097152 kB\n";
    // The kB figures are multiplied by 1024 in 64 bits: 8388608 kB of swap is 8 << 30, which 32
    // bits could not hold. The third argument comes back as the virtual total, and VmSize, 2097152
    // kB or 2 << 30, is taken off it for the available part.
    const SMemoryFigures m = parseMemoryFigures(meminfo, status, uint64_t(1) << 47);
    EXPECT_EQ(m.physTotal, 32768000ull * 1024);
    EXPECT_EQ(m.physAvail, 16384000ull * 1024);
    EXPECT_EQ(m.swapTotal, 8ull << 30);
    EXPECT_EQ(m.swapAvail, 4ull << 30);
    EXPECT_EQ(m.virtualTotal, uint64_t(1) << 47);
    EXPECT_EQ(m.virtualAvail, (uint64_t(1) << 47) - (2ull << 30));

    // Without MemAvailable the free memory stands in; garbage leaves 0;
    // available never exceeds the total.
    const SMemoryFigures old = parseMemoryFigures("MemTotal: 100 kB\nMemFree: 40 kB\nSwapTotal: x kB\n"
                                                  "SwapFree: 99 kB\n",
                                                  "", 1000);
    EXPECT_EQ(old.physAvail, 40u * 1024);
    EXPECT_EQ(old.swapTotal, 0u);
    // SwapFree reads as 99 kB, but the unreadable total counts as 0, so the free figure is cut to
    // 0 with it.
    EXPECT_EQ(old.swapAvail, 0u);
    EXPECT_EQ(old.virtualAvail, 1000u);
    // This VmSize has more digits than 64 bits can hold. With a virtual total of 0 the available
    // figure must still be 0 and must not wrap to a huge number.
    const SMemoryFigures none = parseMemoryFigures("", "VmSize: 99999999999999999999999 kB\n", 0);
    EXPECT_EQ(none.physTotal, 0u);
    EXPECT_EQ(none.virtualAvail, 0u);
}

TEST(AboutBox, ShowsNameAndFiguresAndClosesEveryWay) {
    SMemoryFigures m;
    m.physTotal = 16ull << 30;
    m.physAvail = 4ull << 30;
    m.virtualTotal = 1ull << 47;
    m.virtualAvail = (1ull << 47) - (1ull << 30);
    m.swapTotal = 2ull << 30;
    m.swapAvail = 2ull << 30;
    {
        TFormAbout f(m);
        EXPECT_EQ(f.windowTitle().toStdString(), "バージョン情報");
        EXPECT_EQ(f.LblVersion->text().toStdString(), "Fennomar ZUL");
        EXPECT_EQ(f.LblVersion->pos(), QPoint(16, 247));
        // The labels show used / total while the structure holds available / total, so 16 GB with
        // 4 GB available reads as 12.00 GB used.
        EXPECT_EQ(f.LblPhys->text().toStdString(), "12.00 GB / 16.00 GB");
        EXPECT_EQ(f.LblVirtual->text().toStdString(), "1.00 GB / 131072.00 GB");
        EXPECT_EQ(f.LblPageFile->text().toStdString(), "   0 B / 2.00 GB");
        EXPECT_EQ(f.size(), QSize(382, 468));
        EXPECT_EQ(f.FImage.Width(), 382);
        EXPECT_EQ(f.FImage.Height(), 320);
        EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    }

    // Enter, Escape and a click on the picture each end it with OK.
    const std::function<void(TFormAbout&)> ways[] = {
        [](TFormAbout& f) { QTest::keyClick(&f, Qt::Key_Return); },
        [](TFormAbout& f) { QTest::keyClick(&f, Qt::Key_Escape); },
        [](TFormAbout& f) { QTest::mouseClick(f.BoxImage, Qt::LeftButton, {}, QPoint(100, 100)); },
        [](TFormAbout& f) { QTest::mouseClick(&f, Qt::LeftButton, {}, QPoint(50, 450)); },
        [](TFormAbout& f) {
            // Another window taking the activation.
            QEvent deactivate(QEvent::WindowDeactivate);
            // sendEvent delivers before it returns, so the event can live on the stack and no
            // second window is needed.
            QApplication::sendEvent(&f, &deactivate);
        }};
    int way = 0;
    for (const auto& close : ways) {
        // This stays false if the callback never runs, so a box that did not open also fails the
        // check below.
        bool closed = false;
        // The answer is set up before ShowAboutBox because that call returns only once the box has
        // closed.
        answerModal<TFormAbout>([&](TFormAbout& f) {
            close(f);
            closed = !f.isVisible();
        });
        EXPECT_TRUE(ShowAboutBox()) << way;
        EXPECT_TRUE(closed) << way;
        ++way;
    }
}

} // namespace
