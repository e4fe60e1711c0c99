// Batch rendering end to end: a session recorded by our own recorder and
// saved as an event file is rendered by a separate program run, and the
// picture it writes must be the recorded document's merged picture; a file
// that cannot be played ends with code 10, one ".bad" mark and no outputs.
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/resource.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "../events/playSession.h"
#include "app/Main.h"
#include "app/renderRun.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "events/evntFile.h"
#include "events/renderOut.h"
#include "platform/Clock.h"
#include "renderCheck.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

// The recorded session: a fill, strokes at two paint levels, a new layer
// with a stroke of its own.
std::unique_ptr<TPaper> recordSession(PlaySession& s) {
    auto A = s.newPicture(96, 64);
    if (!A) return nullptr;
    if (!A->eventFillAll(A->getActiveFlow(), 0, 0x00E0D0C0u, true, true)) return nullptr;
    if (!s.drawStroke(*A, {PAINT_LEVEL_Qs4, 20}, PlaySession::strokePoints(0, 20, PAINT_LEVEL_Qs4)))
        return nullptr;
    if (!s.drawStroke(*A, {PAINT_LEVEL_Qs5, 30}, PlaySession::strokePoints(1, 30, PAINT_LEVEL_Qs5)))
        return nullptr;
    if (!A->eventLayerAdd(A->getActiveFlow(), 1, 96, 64, LM_STD, 255, true, true)) return nullptr;
    s.stroke.SetDrawColor(0x002060C0u);
    if (!s.drawStroke(*A, {PAINT_LEVEL_Qs5, 25}, PlaySession::strokePoints(2, 25, PAINT_LEVEL_Qs5)))
        return nullptr;
    return A;
}

class BatchRender : public ::testing::Test {
protected:
    TempDir home;
    std::string out;
    void SetUp() override {
        out = home.file("out");
        std::filesystem::create_directories(out);
    }
};

} // namespace

TEST_F(BatchRender, RecordedSessionRendersToTheRecordedPicture) {
    const std::string fze = home.file("session.fze");
    BgrPicture expected;
    {
        ScopedUiServices ui;
        PlaySession s;
        auto A = recordSession(s);
        ASSERT_TRUE(A);
        ASSERT_TRUE(SaveEventFile(fze, *A, false, -1, -1, true));
        ASSERT_TRUE(mergedPicture(*A, expected));
    }
    // Strokes of two colours over the fill: a render that skipped one differs.
    EXPECT_GE(colourCount(expected), 3u);

    // The listener named by "w" gets the result code too. Its name is one
    // socket in the temporary folder: a number of this process's own, so
    // that test runs side by side do not take each other's listener.
    const int32_t notify = 1000000 + int32_t(QCoreApplication::applicationPid() % 1000000);
    QLocalServer listener;
    QLocalServer::removeServer(QString::fromStdString(renderNotifyName(notify)));
    ASSERT_TRUE(listener.listen(QString::fromStdString(renderNotifyName(notify))));
    const RenderRun r = renderProgram(
        home, {"-render", "-png", "-bmp", "-txt", "-w" + std::to_string(notify), "-o:" + out, fze});
    ASSERT_EQ(r.exitCode, kRenderEnded) << r.out << r.err;
    ASSERT_TRUE(listener.waitForNewConnection(20000));
    QLocalSocket* msg = listener.nextPendingConnection();
    ASSERT_TRUE(msg);
    if (msg->bytesAvailable() == 0) msg->waitForReadyRead(10000);
    EXPECT_EQ(msg->readAll().toStdString(), "Qs2 query 8 0\n");
    EXPECT_EQ(filesIn(out), (std::set<std::string>{"session.png", "session.bmp", "session.txt"}));

    BgrPicture got;
    ASSERT_TRUE(pngPicture(out + "/session.png", got));
    ASSERT_EQ(got.w, expected.w);
    ASSERT_EQ(got.h, expected.h);
    EXPECT_TRUE(got.bytes == expected.bytes) << "the rendered picture differs from the recorded one";

    // The report: one line a kind played, in the order of the kinds, with
    // the fill, the layer and the three strokes among them.
    EXPECT_GE(reportCodes(out + "/session.txt").size(), 4u);
}

TEST_F(BatchRender, UnplayableFilesEndWithCode10OneMarkAndNoOutputs) {
    // A truncated recording: the session's file cut in the middle.
    const std::string whole = home.file("whole.fze");
    {
        ScopedUiServices ui;
        PlaySession s;
        auto A = recordSession(s);
        ASSERT_TRUE(A);
        ASSERT_TRUE(SaveEventFile(whole, *A, false, -1, -1, true));
    }
    const auto size = std::filesystem::file_size(whole);
    std::filesystem::copy_file(whole, home.file("cut.fze"));
    std::filesystem::resize_file(home.file("cut.fze"), size * 2 / 3);
    std::ofstream(home.file("junk.fze"), std::ios::binary) << "not an event file at all";

    // A named pipe with no writer: the render refuses it instead of waiting.
    ASSERT_EQ(::mkfifo(home.file("fifo.kme").c_str(), 0600), 0);

    for (const char* name : {"missing.fze", "cut.fze", "junk.fze", "fifo.kme"}) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        // The listener of "w" is gone: the render still ends at once.
        const RenderRun r = renderProgram(
            home, {"-render", "-png", "-jpg", "-bmp", "-txt", "-w4712", "-o:" + out, home.file(name)});
        EXPECT_EQ(r.exitCode, kRenderFailed) << r.out << r.err;
        const std::string stem = std::filesystem::path(name).stem().string();
        EXPECT_EQ(filesIn(out), (std::set<std::string>{stem + ".bad"}));
    }
}

// The end of a render in this process: a failure leaves one mark however
// often it comes, the viewer waits its seconds on the program's clock, the
// listener named by "w" gets the code, and a listener that is gone holds
// nothing up.
TEST_F(BatchRender, QuitMarksOnceWaitsInViewerModeAndTellsTheListener) {
    struct Kept {
        std::string folder = renderOutputFolder;
        bool viewer = viewerMode;
        int32_t wait = viewerWaitSeconds, notify = renderNotifyWindow, marks = eventFileMarkCount();
        IClock* clock = nullptr;
        ~Kept() {
            renderOutputFolder = folder;
            viewerMode = viewer;
            viewerWaitSeconds = wait;
            renderNotifyWindow = notify;
            eventFileMarkCount() = marks;
            setClock(clock);
        }
    } kept;
    TManualClock clock(1000);
    kept.clock = setClock(&clock);
    renderOutputFolder = out;
    eventFileMarkCount() = 0;
    renderNotifyWindow = 0;

    // Render mode: no wait; two failures, one mark; an end leaves none.
    viewerMode = false;
    viewerWaitSeconds = 10;
    EXPECT_EQ(renderQuit("/in/first.fze", kRenderFailed), kRenderFailed);
    EXPECT_EQ(renderQuit("/in/second.fze", kRenderFailed), kRenderFailed);
    EXPECT_EQ(renderQuit("/in/third.fze", kRenderEnded), kRenderEnded);
    EXPECT_EQ(filesIn(out), (std::set<std::string>{"first.bad"}));
    EXPECT_EQ(clock.now(), 1000u);

    // Viewer mode waits the seconds of "t" (10 when given without a number).
    viewerMode = true;
    EXPECT_EQ(renderQuit("/in/third.fze", kRenderEnded), kRenderEnded);
    EXPECT_EQ(clock.now(), 11000u);
    viewerWaitSeconds = 0;
    renderQuit("/in/third.fze", kRenderEnded);
    EXPECT_EQ(clock.now(), 11000u);

    // "w": the listener gets the code; one that is gone is passed over.
    const int32_t notify = 2000000 + int32_t(QCoreApplication::applicationPid() % 1000000);
    const QString name = QString::fromStdString(renderNotifyName(notify));
    QLocalServer::removeServer(name);
    renderNotifyWindow = notify;
    EXPECT_EQ(renderQuit("/in/gone.fze", kRenderEnded), kRenderEnded);
    QLocalServer listener;
    ASSERT_TRUE(listener.listen(name));
    EXPECT_EQ(renderQuit("/in/told.fze", kRenderFailed), kRenderFailed);
    ASSERT_TRUE(listener.waitForNewConnection(20000));
    QLocalSocket* msg = listener.nextPendingConnection();
    ASSERT_TRUE(msg);
    if (msg->bytesAvailable() == 0) msg->waitForReadyRead(10000);
    EXPECT_EQ(msg->readAll().toStdString(), "Qs2 query 10 0\n");
    EXPECT_EQ(filesIn(out), (std::set<std::string>{"first.bad"}));
}

// Under a file-size limit (ulimit -f) the picture cannot be written: the
// render ends with code 10 and says so, rather than being killed by the
// limit's signal; the earlier picture stays byte for byte and no temporary
// is left beside it.
TEST_F(BatchRender, AnOutputPastTheFileSizeLimitFailsTheRenderAndKeepsTheOldFile) {
    const std::string fze = home.file("session.fze");
    {
        ScopedUiServices ui;
        PlaySession s;
        auto A = recordSession(s);
        ASSERT_TRUE(A);
        ASSERT_TRUE(SaveEventFile(fze, *A, false, -1, -1, true));
    }
    const std::string earlier = "an earlier picture";
    std::ofstream(out + "/session.bmp", std::ios::binary) << earlier;
    // The picture is 96 x 64 at 3 bytes a pixel, beyond the limit; the
    // settings the program writes at its end stay below it.
    const RenderRun r = renderProgram(home, {"-render", "-bmp", "-o:" + out, fze}, [](QProcess& p) {
        p.setChildProcessModifier([] {
            // Only async-signal-safe calls here: this runs after fork.
            struct rlimit lim;
            if (getrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(98);
            lim.rlim_cur = 8192;
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(99);
        });
    });
    EXPECT_FALSE(r.crashed) << "ended by a signal";
    EXPECT_EQ(r.exitCode, kRenderFailed) << r.out << r.err;
    // The platform plugin may add notes of its own; the render's are ours.
    std::vector<std::string> ours;
    for (size_t at = 0; at < r.err.size();) {
        const size_t end = std::min(r.err.find('\n', at), r.err.size());
        if (r.err.compare(at, 8, "render: ") == 0) ours.push_back(r.err.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_EQ(ours,
              std::vector<std::string>{"render: " + fze + ": 1 of the outputs could not be written into " +
                                       out + "/session.*"});
    EXPECT_EQ(filesIn(out), (std::set<std::string>{"session.bmp", "session.bad"}));
    std::ifstream f(out + "/session.bmp", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()), earlier);
}
