// Batch rendering end to end: a session recorded by our own recorder and
// saved as an event file is rendered by a separate program run, and the
// picture it writes must be the recorded document's merged picture; a file
// that cannot be played ends with code 10, one ".bad" mark and no outputs.
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../events/playSession.h"
#include "app/renderOut.h"
#include "app/renderRun.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "events/eventCode.h"
#include "events/evntFile.h"
#include "image/TrueCnvs.h"
#include "image/dibSection.h"
#include "platform/vorsa/vorsa.h"
#include "programEnv.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

struct RenderRun {
    int exitCode = -1;
    std::string out, err;
};

RenderRun renderProgram(const TempDir& home, const std::vector<std::string>& args) {
    QProcess p;
    setProgramEnvironment(p, home);
    p.setWorkingDirectory(QString::fromStdString(home.path().string()));
    QStringList a;
    for (const std::string& s : args) a << QString::fromStdString(s);
    p.start(ZUL_EXE, a);
    EXPECT_TRUE(p.waitForStarted(10000));
    EXPECT_TRUE(p.waitForFinished(120000)) << "the render did not end";
    RenderRun r;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

std::set<std::string> filesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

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
    std::vector<uint8_t> expected; // B, G, R of the recorded merged picture, top row first
    int32_t w = 0, h = 0;
    {
        ScopedUiServices ui;
        PlaySession s;
        auto A = recordSession(s);
        ASSERT_TRUE(A);
        ASSERT_TRUE(SaveEventFile(fze, *A, false, -1, -1, true));
        A->makeMergedImage();
        const TMTC& m = *A->VRAM();
        w = int32_t(m.m_dwWidth);
        h = int32_t(m.m_dwHeight);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t px = 0;
                std::memcpy(&px, m.seek(x, y), 4);
                // The canvas is shown, so the merged picture is opaque.
                ASSERT_EQ(px >> 24, 0xFFu) << x << "," << y;
                expected.insert(expected.end(), {uint8_t(px), uint8_t(px >> 8), uint8_t(px >> 16)});
            }
    }
    // Strokes of two colours over the fill: a render that skipped one differs.
    std::set<uint32_t> colours;
    for (size_t i = 0; i < expected.size(); i += 3)
        colours.insert(uint32_t(expected[i]) | uint32_t(expected[i + 1]) << 8 |
                       uint32_t(expected[i + 2]) << 16);
    EXPECT_GE(colours.size(), 3u);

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
    ASSERT_TRUE(listener.waitForNewConnection(5000));
    QLocalSocket* msg = listener.nextPendingConnection();
    ASSERT_TRUE(msg);
    if (msg->bytesAvailable() == 0) msg->waitForReadyRead(2000);
    EXPECT_EQ(msg->readAll().toStdString(), "Qs2 query 8 0\n");
    EXPECT_EQ(filesIn(out), (std::set<std::string>{"session.png", "session.bmp", "session.txt"}));

    BITMAPINFOHEADER* hdr = nullptr;
    uint8_t* bits = nullptr;
    ASSERT_EQ(pngGetImage(out + "/session.png", &hdr, &bits), VDLLERR_NOTHING);
    ASSERT_EQ(hdr->biWidth, w);
    ASSERT_EQ(-hdr->biHeight, h);
    std::vector<uint8_t> got;
    for (int32_t i = 0; i < w * h; ++i)
        got.insert(got.end(), {bits[i * 4], bits[i * 4 + 1], bits[i * 4 + 2]});
    vdllFree(hdr);
    vdllFree(bits);
    EXPECT_TRUE(got == expected) << "the rendered picture differs from the recorded one";

    // The report: one line a kind played, in the order of the kinds, with
    // the fill, the layer and the three strokes among them.
    std::ifstream f(out + "/session.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos) << "a line without its end";
        const std::string line = text.substr(pos, end - pos);
        ASSERT_NE(line.find('\t'), std::string::npos) << line;
        names.push_back(line.substr(0, line.find('\t')));
        pos = end + 2;
    }
    EXPECT_GE(names.size(), 4u) << text;
    int32_t last = -1;
    for (const std::string& n : names) {
        int32_t code = -1;
        for (int32_t c = 0; c < EVENT_CODE_COUNT; ++c)
            if (eventCodeIdent(c) == n) code = c;
        ASSERT_GT(code, last) << n << " out of order in\n" << text;
        last = code;
    }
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

    for (const char* name : {"missing.fze", "cut.fze", "junk.fze"}) {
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
