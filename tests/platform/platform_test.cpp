#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/BatchRender.h"
#include "platform/Bytes.h"
#include "platform/Clock.h"
#include "platform/Sync.h"
#include "platform/UiServices.h"
#include "support/RecordingUiServices.h"

TEST(Bytes, LittleAndBigEndianFields) {
    ByteWriter w;
    w.u8(0xAB);
    w.u16(0x1234);
    w.u32(0xDEADBEEF);
    w.s32(-2);
    w.u16be(0x0102);
    w.f32(1.5f);
    const uint8_t want[] = {0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0xFE, 0xFF,
                            0xFF, 0xFF, 0x01, 0x02, 0x00, 0x00, 0xC0, 0x3F};
    ASSERT_EQ(w.size(), sizeof want);
    EXPECT_EQ(std::memcmp(w.data().data(), want, sizeof want), 0);

    ByteReader r(want, sizeof want);
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.u32(), 0xDEADBEEFu);
    EXPECT_EQ(r.s32(), -2);
    EXPECT_EQ(r.u16be(), 0x0102);
    EXPECT_EQ(r.f32(), 1.5f);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(Bytes, ReaderStopsAtTheEnd) {
    const uint8_t data[3] = {1, 2, 3};
    ByteReader r(data, 3);
    EXPECT_EQ(r.u16(), 0x0201);
    EXPECT_EQ(r.u32(), 0u); // only one byte left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0); // stays failed
    ByteReader s(data, 3);
    EXPECT_FALSE(s.skip(SIZE_MAX)); // no wrap-around on huge skips
    ByteReader t(data, 3);
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(t.bytes(out, 4));
    EXPECT_EQ(out[0], 0);
}

TEST(Clock, ManualClockReplacesTheSystemClock) {
    TManualClock manual(0xFFFFFFF0u);
    EXPECT_EQ(setClock(&manual), nullptr);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    Sleep(0x20); // wraps like the 32-bit millisecond count
    EXPECT_EQ(timeGetTime(), 0x10u);
    EXPECT_EQ(setClock(nullptr), &manual);
    uint32_t a = timeGetTime();
    Sleep(2);
    EXPECT_GE(uint32_t(timeGetTime() - a), 2u);
}

TEST(Sync, NamedEventsAreSharedByName) {
    auto a = createNamedEvent("QS_ThreadUpdate1", true, true);
    auto b = createNamedEvent("QS_ThreadUpdate1", true, false); // exists: state kept
    EXPECT_EQ(a, b);
    EXPECT_TRUE(b->isSet());
    EXPECT_EQ(openNamedEvent("QS_ThreadUpdate1"), a);
    EXPECT_EQ(openNamedEvent("QS_ThreadUpdate2"), nullptr);
    a.reset();
    b.reset();
    // Gone with its last holder: a new document with the same number starts fresh.
    EXPECT_EQ(openNamedEvent("QS_ThreadUpdate1"), nullptr);
    auto c = createNamedEvent("QS_ThreadUpdate1", true, false);
    EXPECT_FALSE(c->isSet());
}

TEST(Sync, ManualAndAutomaticReset) {
    TEvent manual(true, false);
    EXPECT_EQ(manual.WaitFor(1), wrTimeout);
    manual.SetEvent();
    EXPECT_EQ(manual.WaitFor(0), wrSignaled);
    EXPECT_EQ(manual.WaitFor(0), wrSignaled);
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitFor(0), wrTimeout);

    TEvent automatic(false, true);
    EXPECT_EQ(automatic.WaitFor(0), wrSignaled);
    EXPECT_EQ(automatic.WaitFor(0), wrTimeout);
}

TEST(Sync, WaiterWakesWhenAnotherThreadSets) {
    auto start = createNamedEvent("QS_StartMerge7", true, false);
    std::atomic<int> seen{0};
    std::thread worker([&] {
        auto ev = openNamedEvent("QS_StartMerge7");
        if (ev && ev->WaitFor(INFINITE_WAIT) == wrSignaled) seen = 1;
    });
    start->SetEvent();
    worker.join();
    EXPECT_EQ(seen.load(), 1);

    TCriticalSection cs;
    int counter = 0;
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t)
        ts.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                std::lock_guard<TCriticalSection> g(cs);
                ++counter;
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(counter, 40000);
}

TEST(UiServices, RecordingDoubleAndHeadlessDefault) {
    {
        ScopedUiServices s;
        showWarning("メモリ不足により障害が発生しました");
        OutputDebugStringW("TChannel::Resize: caught an exception!\n");
        {
            TWaitCursor wait;
            EXPECT_EQ(s.ui.cursor, IDC_WAIT_ID);
        }
        EXPECT_EQ(s.ui.cursor, IDC_ARROW_ID);
        s.ui.answers.push_back(mrYes);
        EXPECT_EQ(uiServices().messageBox("q", mbYesNo, miQuestion), mrYes);
        ASSERT_EQ(s.ui.warnings.size(), 1u);
        EXPECT_EQ(s.ui.warnings[0], "メモリ不足により障害が発生しました");
        EXPECT_EQ(s.ui.debugOutput.size(), 1u);
    }
    // Back on the headless default: questions take the answer that changes nothing.
    EXPECT_EQ(uiServices().messageBox("q", mbYesNo, miQuestion), mrNo);
    EXPECT_EQ(uiServices().messageBox("q", mbOKCancel, miQuestion), mrCancel);
    EXPECT_EQ(warningCaption(), "警告 (MARUSKA Fennomar ZUL)");
}

// A render's progress lines: paced by the clock, only when the figure moved
// (or after a long quiet spell), with the figure held to 0 to 100.
TEST(RenderProgress, LinesArePacedAndHeldToTheRange) {
    char* buf = nullptr;
    size_t len = 0;
    std::FILE* out = open_memstream(&buf, &len);
    ASSERT_NE(out, nullptr);
    {
        TRenderProgress p(out, "a.fze", 1000, 500);
        const struct {
            uint32_t now;
            float percent;
        } steps[] = {
            {1100, 50.0f},   // too soon after the start
            {1500, 10.4f},   // 10
            {1700, 90.0f},   // too soon after the last line
            {2000, 10.9f},   // the same figure
            {2100, 20.0f},   // 20
            {2600, -300.0f}, // 0
            {3100, NAN},     // 0 again: no line
            {7600, 0.0f},    // ten intervals of quiet: the same figure again
            {8100, 700.0f},  // 100
        };
        for (const auto& s : steps) p.report(s.now, s.percent);
        // Across a wrap of the millisecond clock.
        TRenderProgress w(out, "w.kme", 0xFFFFFF00u, 500);
        w.report(0xFFFFFF80u, 30.0f);
        w.report(0x00000200u, 30.0f);
    }
    std::fclose(out);
    const std::string got(buf, len);
    std::free(buf);
    EXPECT_EQ(got, "render: a.fze 10%\nrender: a.fze 20%\nrender: a.fze 0%\nrender: a.fze 0%\n"
                   "render: a.fze 100%\nrender: w.kme 30%\n");

    // Without a stream nothing is written and nothing fails.
    TRenderProgress none(nullptr, "n.fze", 0, 500);
    none.report(100000, 50.0f);
}
