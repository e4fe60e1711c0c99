// What the batch-render tests share: the program run as a second process on
// the offscreen platform, the files of an output folder, the merged picture
// of a document and the picture of a written PNG as B, G, R bytes, and the
// kinds named by a report, in its order.
#pragma once

#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "document/Paper.h"
#include "events/eventCode.h"
#include "events/renderOut.h"
#include "image/TrueCnvs.h"
#include "image/dibSection.h"
#include "platform/vorsa/vorsa.h"
#include "programEnv.h"
#include "support/TempDir.h"
#include "support/testPaths.h"

struct RenderRun {
    int exitCode = -1;
    bool crashed = false; // ended by a signal
    std::string out, err;
};

// prepare, when given, adjusts the process before it starts.
inline RenderRun renderProgram(const TempDir& home, const std::vector<std::string>& args,
                               const std::function<void(QProcess&)>& prepare = {}) {
    QProcess p;
    setProgramEnvironment(p, home);
    if (prepare) prepare(p);
    p.setWorkingDirectory(QString::fromStdString(home.path().string()));
    QStringList a;
    for (const std::string& s : args) a << QString::fromStdString(s);
    p.start(zulExePath(), a);
    EXPECT_TRUE(p.waitForStarted(30000));
    EXPECT_TRUE(p.waitForFinished(120000)) << "the render did not end";
    RenderRun r;
    r.exitCode = p.exitCode();
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

inline std::set<std::string> filesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A picture as B, G, R bytes, top row first.
struct BgrPicture {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> bytes;
};

// The document's merged picture; the canvas is shown, so every pixel of it
// must be opaque (false otherwise).
inline bool mergedPicture(TPaper& P, BgrPicture& out) {
    // A window's merge thread writes the same image: it stays idle meanwhile.
    TMergeStopGuard hold(P, false);
    P.makeMergedImage();
    const TMTC& m = *P.VRAM();
    out.w = int32_t(m.m_dwWidth);
    out.h = int32_t(m.m_dwHeight);
    out.bytes.clear();
    for (int32_t y = 0; y < out.h; ++y)
        for (int32_t x = 0; x < out.w; ++x) {
            uint32_t px = 0;
            std::memcpy(&px, m.seek(x, y), 4);
            if (px >> 24 != 0xFFu) return false;
            out.bytes.insert(out.bytes.end(), {uint8_t(px), uint8_t(px >> 8), uint8_t(px >> 16)});
        }
    return true;
}

inline bool pngPicture(const std::string& path, BgrPicture& out) {
    BITMAPINFOHEADER* hdr = nullptr;
    uint8_t* bits = nullptr;
    if (pngGetImage(path, &hdr, &bits) != VDLLERR_NOTHING) return false;
    out.w = hdr->biWidth;
    out.h = -hdr->biHeight;
    out.bytes.clear();
    for (int32_t i = 0; i < out.w * out.h; ++i)
        out.bytes.insert(out.bytes.end(), {bits[i * 4], bits[i * 4 + 1], bits[i * 4 + 2]});
    vdllFree(hdr);
    vdllFree(bits);
    return true;
}

// The event file rendered to PNG by the program as a second process, into
// a new folder "out" of home: its picture must be expected, byte for byte.
inline void expectRenderedPicture(const TempDir& home, const std::string& file, const BgrPicture& expected) {
    const std::string out = home.file("out");
    std::filesystem::create_directories(out);
    const RenderRun r = renderProgram(home, {"-render", "-png", "-o:" + out, file});
    ASSERT_EQ(r.exitCode, kRenderEnded) << r.out << r.err;
    BgrPicture got;
    const std::string png = out + "/" + std::filesystem::path(file).stem().string() + ".png";
    ASSERT_TRUE(pngPicture(png, got)) << png;
    ASSERT_EQ(got.w, expected.w);
    ASSERT_EQ(got.h, expected.h);
    EXPECT_TRUE(got.bytes == expected.bytes) << "the render differs from the drawing";
}

// The distinct colours of a picture.
inline size_t colourCount(const BgrPicture& p) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < p.bytes.size(); i += 3)
        colours.insert(uint32_t(p.bytes[i]) | uint32_t(p.bytes[i + 1]) << 8 | uint32_t(p.bytes[i + 2]) << 16);
    return colours.size();
}

// The event codes a report names, one a line ("name\tcount\r\n"), checked
// to come in the order of the codes.
inline std::vector<int32_t> reportCodes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    std::vector<int32_t> codes;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find("\r\n", pos);
        EXPECT_NE(end, std::string::npos) << "a line without its end";
        if (end == std::string::npos) break;
        const std::string line = text.substr(pos, end - pos);
        EXPECT_NE(line.find('\t'), std::string::npos) << line;
        const std::string name = line.substr(0, line.find('\t'));
        int32_t code = -1;
        for (int32_t c = 0; c < EVENT_CODE_COUNT; ++c)
            if (eventCodeIdent(c) == name) code = c;
        EXPECT_GE(code, 0) << name;
        EXPECT_TRUE(codes.empty() || code > codes.back()) << name << " out of order in\n" << text;
        codes.push_back(code);
        pos = end + 2;
    }
    return codes;
}
