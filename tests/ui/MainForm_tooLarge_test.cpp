// A picture refused because it is larger than may be read is reported as too
// large, with its size, not as a damaged file.
#include "document/Paper.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Main.h"
#include "app/MainForm.h"
#include "platform/vorsa/vorsa.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"

namespace {

struct OpenDialogs : IMainFormDialogs {
    std::string openPath;
    bool showNewDocumentDialog(TNewPaperRecord&) override { return false; }
    std::string execOpenImageDialog(int32_t&, const std::string&) override { return openPath; }
    std::string execEventOpenDialog(int32_t&, const std::string&, bool& paused) override {
        paused = false;
        return openPath;
    }
    std::string execSaveDialog(const TPaper&, const std::string&) override { return {}; }
};

void putBE32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}

// A PNG head of w x h, 8-bit RGBA, with no image data behind it (the CRC is
// not checked before the size is).
std::vector<uint8_t> pngHead(uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    putBE32(b, 13);
    for (char c : {'I', 'H', 'D', 'R'}) b.push_back(uint8_t(c));
    putBE32(b, w);
    putBE32(b, h);
    b.insert(b.end(), {8, 6, 0, 0, 0});
    putBE32(b, 0);
    return b;
}

class TooLarge : public ::testing::Test {
protected:
    void SetUp() override {
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        appProfile().childWinMax = false;
        appProfile().silentFileIO = false;
        appProfile().mainWinMax = false;
        form = std::make_unique<TMainForm>(&dialogs);
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
    }
    void TearDown() override {
        vdllSetMaxImagePixels(0);
        form.reset();
        appProfile() = savedProfile;
    }
    // Opens path through the open command: the one warning it gave.
    std::string openFails(const std::string& path) {
        services.ui.warnings.clear();
        dialogs.openPath = path;
        EXPECT_FALSE(form->openFileDialog());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form->drawWindows().empty());
        EXPECT_EQ(services.ui.warnings.size(), 1u);
        return services.ui.warnings.empty() ? std::string() : services.ui.warnings[0];
    }
    std::string expected(const std::string& path, const std::string& reason) {
        return path + "\rを開くことができません\r" + reason;
    }

    CAppProfile savedProfile;
    ScopedUiServices services;
    OpenDialogs dialogs;
    std::unique_ptr<TMainForm> form;
    TempDir dir;
};

TEST_F(TooLarge, APictureOverTheLibraryLimitIsTooLargeNotBroken) {
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(qRgb(10, 120, 200));
    for (const char* name : {"pic.png", "pic.jpg", "pic.bmp"})
        ASSERT_TRUE(img.save(QString::fromStdString(dir.file(name))));
    // The readers refuse 2400 pixels once no more than 1000 may be read.
    vdllSetMaxImagePixels(1000);
    for (const char* name : {"pic.png", "pic.jpg", "pic.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            openFails(dir.file(name)),
            expected(dir.file(name), "画像が大きすぎるため、読み込むことができません (60 x 40 ピクセル)"));
    }
    // Within the limit again, they open.
    vdllSetMaxImagePixels(0);
    services.ui.warnings.clear();
    dialogs.openPath = dir.file("pic.png");
    EXPECT_TRUE(form->openFileDialog());
    EXPECT_TRUE(services.ui.warnings.empty());
}

TEST_F(TooLarge, AHeadDeclaringMoreThanMayBeReadIsTooLarge) {
    const std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::string>> cases = {
        // Beyond the sides any picture may have.
        {{40000, 10}, "画像が大きすぎるため、読み込むことができません (40000 x 10 ピクセル)"},
        // Beyond the pixels one picture may have.
        {{30000, 30000}, "画像が大きすぎるため、読み込むことができません (30000 x 30000 ピクセル)"},
        // A small head with nothing behind it is a damaged file.
        {{30, 30}, "PNG のデータが壊れているか、途中で切れています"},
    };
    for (const auto& [size, reason] : cases) {
        const std::string path =
            dir.file("head_" + std::to_string(size.first) + "x" + std::to_string(size.second) + ".png");
        const std::vector<uint8_t> b = pngHead(size.first, size.second);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        SCOPED_TRACE(path);
        EXPECT_EQ(openFails(path), expected(path, reason));
    }
}

} // namespace
