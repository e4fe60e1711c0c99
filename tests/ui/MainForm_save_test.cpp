// The main window's save and open roads with files on disk: a picture opened
// from a flat or foreign format is never written over, Save As writes each
// format by its own writer, and opens and saves that fail say so.
#include "document/Paper.h"

#include <QCoreApplication>
#include <QImage>
#include <QMdiArea>
#include <QTest>

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/Main.h"
#include "app/MainForm.h"
#include "document/Layer.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/LayerHash.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "support/testPaths.h"
#include "view/DrawWin.h"
#include "windowDrag.h"

namespace {

const std::string kFixtures = zulFixturesDir();

// Answers the save dialog from the test and remembers what it was shown.
struct SaveDialogs : IMainFormDialogs {
    std::string openPath, savePath, shownCurrent, shownName;
    int saveAsked = 0;
    bool showNewDocumentDialog(TNewPaperRecord&) override { return false; }
    std::string execOpenImageDialog(int32_t&, const std::string&) override { return openPath; }
    std::string execEventOpenDialog(int32_t&, const std::string&, bool& paused) override {
        paused = false;
        return openPath;
    }
    std::string execSaveDialog(const TPaper& paper, const std::string& current) override {
        ++saveAsked;
        shownCurrent = current;
        shownName = paper.fileName();
        return savePath;
    }
};

// A plain libpng read: RGB rows, alpha dropped.
std::vector<uint32_t> readPngRgb(const std::string& path, int& w, int& h) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return {};
    w = int(img.width), h = int(img.height);
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint32_t(px[i * 3]) << 16 | uint32_t(px[i * 3 + 1]) << 8 | px[i * 3 + 2];
    return out;
}

struct JpegFail {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};
[[noreturn]] void jpegFail(j_common_ptr c) {
    longjmp(reinterpret_cast<JpegFail*>(c->err)->jump, 1);
}

// A plain libjpeg read into RGB.
std::vector<uint32_t> readJpegRgb(const std::string& path, int& w, int& h) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    jpeg_decompress_struct c;
    JpegFail err;
    c.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    static std::vector<uint32_t> out; // outside the jump's reach
    out.clear();
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&c);
        std::fclose(f);
        return {};
    }
    jpeg_create_decompress(&c);
    jpeg_stdio_src(&c, f);
    jpeg_read_header(&c, TRUE);
    c.out_color_space = JCS_RGB;
    jpeg_start_decompress(&c);
    w = int(c.output_width), h = int(c.output_height);
    out.resize(size_t(w) * size_t(h));
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&c, &r, 1);
        for (int x = 0; x < w; ++x)
            out[size_t(y) * size_t(w) + size_t(x)] = uint32_t(row[size_t(x) * 3]) << 16 |
                                                     uint32_t(row[size_t(x) * 3 + 1]) << 8 |
                                                     row[size_t(x) * 3 + 2];
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    std::fclose(f);
    return out;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A BMP read by its record layout: a 24-bit bottom-up file.
std::vector<uint32_t> readBmp24(const std::string& path, int& w, int& h) {
    const std::vector<uint8_t> b = readFileBytes(path);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return {};
    const uint32_t offBits = le32(b, 10);
    w = int(le32(b, 18));
    h = int(le32(b, 22));
    if (b[28] != 24 || w <= 0 || h <= 0) return {};
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    if (b.size() < offBits + stride * size_t(h)) return {};
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = b.data() + offBits + stride * size_t(h - 1 - y);
        for (int x = 0; x < w; ++x)
            out[size_t(y) * size_t(w) + size_t(x)] =
                uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
    }
    return out;
}

class SaveRoad : public ::testing::Test {
protected:
    void SetUp() override {
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        appProfile().BrushGhost = false;
        appProfile().childWinMax = false;
        appProfile().silentFileIO = false;
        appProfile().UseDateFileName = false;
        appProfile().mainWinMax = false;
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>(&dialogs);
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
    }
    void TearDown() override {
        for (TDrawWindow* w : form->drawWindows()) w->setModified(false);
        form.reset();
        setClock(prevClock);
        appProfile() = savedProfile;
    }
    void settle(TDrawWindow* w) {
        ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }
    // One stroke across the middle of the document; its layer's new hash.
    uint64_t drawStroke(TDrawWindow* w) {
        settle(w);
        const uint64_t before = layerHash(*w->paper->getLayerData(w->paper->ActiveLayer()));
        const sSize s = w->paper->paperSize();
        w->updateEventProcs(false);
        dragThrough(w, clock, sFPos{float(s.x) / 4, float(s.y) / 2}, QPoint(6, 2), 8);
        settle(w);
        const uint64_t after = layerHash(*w->paper->getLayerData(w->paper->ActiveLayer()));
        EXPECT_NE(after, before) << "the stroke painted nothing";
        return after;
    }
    void closeAll() {
        for (TDrawWindow* w : form->drawWindows()) w->setModified(false);
        while (form->closeActiveDocument()) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    std::vector<std::string>& warnings() { return services.ui.warnings; }

    CAppProfile savedProfile;
    ScopedUiServices services;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    SaveDialogs dialogs;
    std::unique_ptr<TMainForm> form;
    TempDir dir;
};

// Open, draw one stroke, Save: the save dialog is asked with the picture's
// name, the picture stays byte for byte, and the native file chosen there
// reopens with the stroke.
TEST_F(SaveRoad, SaveOfAPictureOpenedFromAFlatOrForeignFormatAsksAndLeavesItAlone) {
    QImage img(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) img.setPixel(x, y, qRgb(4 * x, 5 * y, 128));
    ASSERT_TRUE(img.save(QString::fromStdString(dir.file("pic.png")), "PNG"));
    ASSERT_TRUE(img.save(QString::fromStdString(dir.file("pic.jpg")), "JPG"));
    ASSERT_TRUE(img.save(QString::fromStdString(dir.file("pic.bmp")), "BMP"));
    std::filesystem::copy_file(kFixtures + "/psdlayers/im_offsets.psd", dir.file("pic.psd"));

    for (const char* name : {"pic.png", "pic.jpg", "pic.bmp", "pic.psd"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        const std::vector<uint8_t> original = readFileBytes(path);
        ASSERT_FALSE(original.empty());
        TDrawWindow* w = form->openFile(path);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(warnings().empty());
        EXPECT_FALSE(w->hasFileName());
        const uint64_t painted = drawStroke(w);
        const int32_t active = w->paper->ActiveLayer();

        dialogs.saveAsked = 0;
        dialogs.savePath = dir.file(std::string(name) + ".qsi");
        form->executeAction(ActFileSave);
        EXPECT_EQ(dialogs.saveAsked, 1) << "Save asks where instead of writing over the picture";
        EXPECT_EQ(dialogs.shownCurrent, "");
        EXPECT_EQ(dialogs.shownName, path);
        EXPECT_EQ(readFileBytes(path), original);
        EXPECT_TRUE(services.ui.messages.empty()) << services.ui.messages.front();
        EXPECT_TRUE(warnings().empty()) << warnings().front();
        EXPECT_EQ(w->filePath, dialogs.savePath);
        EXPECT_FALSE(w->isModified());

        closeAll();
        TDrawWindow* back = form->openFile(dialogs.savePath);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(layerHash(*back->paper->getLayerData(active)), painted);
        closeAll();
    }
}

// A picture without a save path is still its file's window: opening it again
// brings it forward, and Revert reads it anew after asking.
TEST_F(SaveRoad, APictureWithoutASavePathStillRevertsAndIsFoundOpen) {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 90));
    const std::string path = dir.file("flat.png");
    ASSERT_TRUE(img.save(QString::fromStdString(path), "PNG"));
    TDrawWindow* w = form->openFile(path);
    ASSERT_NE(w, nullptr);
    settle(w);
    const uint64_t original = layerHash(*w->paper->getLayerData(0));
    EXPECT_EQ(form->openFile(path), w);
    drawStroke(w);
    ASSERT_TRUE(w->isModified());
    form->UpdateEnable(true);
    services.ui.answers = {mrYes};
    form->executeAction(ActFileRevert);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(services.ui.messages.size(), 1u) << "Revert asks before it drops the changes";
    ASSERT_EQ(form->drawWindows().size(), 1u);
    TDrawWindow* back = form->AC();
    ASSERT_NE(back, nullptr);
    settle(back);
    EXPECT_EQ(layerHash(*back->paper->getLayerData(0)), original);
    EXPECT_FALSE(back->isModified());
    EXPECT_FALSE(back->hasFileName());
}

// Save As in each flat format: a plain read of the file gives the merged
// picture back (PNG and BMP exactly), the user is warned once that layers
// are merged, and the document keeps its native path and modified mark.
TEST_F(SaveRoad, SaveAsWritesEachFlatFormatByItsOwnWriter) {
    TDrawWindow* w = nullptr;
    ASSERT_TRUE(form->createNewPaper(60, 40, "flat", false, 144));
    w = form->AC();
    ASSERT_NE(w, nullptr);
    drawStroke(w);
    const TMTC& merged = *w->paper->VRAM();
    std::vector<uint32_t> want(60 * 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) want[size_t(y) * 60 + size_t(x)] = merged.getColor(x, y) & 0xFFFFFF;
    ASSERT_NE(std::count(want.begin(), want.end(), want[0]), std::ptrdiff_t(want.size())) << "a flat picture";

    struct Case {
        const char* name;
        std::vector<uint32_t> (*read)(const std::string&, int&, int&);
        int tolerance;
    } cases[] = {// JPEG is lossy: the palette's pencil draws a hard edge, which its
                 // blocks smear by up to about an eighth of the range.
                 {"out.png", readPngRgb, 0},
                 {"out.bmp", readBmp24, 0},
                 {"out.jpg", readJpegRgb, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        dialogs.savePath = path;
        services.ui.messages.clear();
        services.ui.answers = {mrOk};
        EXPECT_TRUE(w->doSaveAs());
        ASSERT_EQ(services.ui.messages.size(), 1u) << "one warning that the layers are merged";
        EXPECT_NE(services.ui.messages[0].find("レイヤー"), std::string::npos);
        EXPECT_TRUE(w->isModified()) << "a flat file is not the document";
        EXPECT_FALSE(w->hasFileName());
        int rw = 0, rh = 0;
        const std::vector<uint32_t> got = c.read(path, rw, rh);
        ASSERT_EQ(rw, 60);
        ASSERT_EQ(rh, 40);
        ASSERT_EQ(got.size(), want.size());
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
            for (int sh : {0, 8, 16})
                worst = std::max(worst, std::abs(int((got[i] >> sh) & 0xFF) - int((want[i] >> sh) & 0xFF)));
        EXPECT_LE(worst, c.tolerance);
    }
    // Refusing the warning writes nothing.
    services.ui.answers = {mrCancel};
    dialogs.savePath = dir.file("refused.png");
    EXPECT_FALSE(w->doSaveAs());
    EXPECT_FALSE(std::filesystem::exists(dialogs.savePath));
    EXPECT_TRUE(warnings().empty()) << warnings().front();
}

// A picture that cannot be read says which file and why; no window stays.
TEST_F(SaveRoad, FailedOpensNameTheFileAndTheReason) {
    std::filesystem::copy_file(kFixtures + "/png/rgba_4x3_cut.png", dir.file("cut.png"));
    {
        std::ofstream(dir.file("text.png"), std::ios::binary) << "just some words\n";
        std::ofstream(dir.file("empty.png"), std::ios::binary);
    }
    ASSERT_TRUE(form->createNewPaper(20, 10, "n", false, 72));
    dialogs.savePath = dir.file("native.qsi");
    ASSERT_TRUE(form->AC()->doSaveAs());
    std::filesystem::copy_file(dialogs.savePath, dir.file("native.png"));
    closeAll();

    const std::pair<const char*, const char*> cases[] = {
        {"text.png", "PNG 形式のファイルではありません"},
        {"cut.png", "PNG のデータが壊れているか、途中で切れています"},
        {"native.png", "中身は Fennomar ZUL のファイルで、拡張子の PNG ではありません"},
        {"empty.png", "ファイルが空です"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        warnings().clear();
        dialogs.openPath = dir.file(name);
        EXPECT_FALSE(form->openFileDialog());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form->drawWindows().empty());
        ASSERT_EQ(warnings().size(), 1u);
        EXPECT_EQ(warnings()[0], dir.file(name) + "\rを開くことができません\r" + reason);
    }
}

// Save As into a folder that cannot be written: the user hears of it and the
// document keeps its name and modified mark. A folder that is a file fails
// for every user; a read-only one only where the tests do not run as root.
TEST_F(SaveRoad, SaveAsIntoAFolderThatCannotBeWrittenIsReported) {
    const std::filesystem::path ro = dir.path() / "ro";
    std::filesystem::create_directory(ro);
    std::ofstream(dir.file("plain"), std::ios::binary) << "a file, not a folder";
    const bool root = ::geteuid() == 0;
    if (!root) ::chmod(ro.c_str(), 0555);
    ASSERT_TRUE(form->createNewPaper(20, 10, "kept", false, 72));
    TDrawWindow* w = form->AC();
    dialogs.savePath = dir.file("first.qsi");
    ASSERT_TRUE(w->doSaveAs());
    w->setModified(true);
    std::vector<std::string> targets;
    for (const char* name : {"doc.qsi", "pic.png", "pic.jpg", "pic.bmp"}) {
        targets.push_back(dir.file("plain") + "/" + name);
        if (!root) targets.push_back((ro / name).string());
    }
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        warnings().clear();
        services.ui.answers = {mrOk};
        dialogs.savePath = target;
        EXPECT_FALSE(w->doSaveAs());
        ASSERT_EQ(warnings().size(), 1u);
        EXPECT_EQ(warnings()[0], saveFailedText(target));
        EXPECT_EQ(w->filePath, dir.file("first.qsi"));
        EXPECT_EQ(w->paper->fileName(), dir.file("first.qsi"));
        EXPECT_TRUE(w->isModified());
    }
    EXPECT_TRUE(std::filesystem::is_empty(ro));
    if (!root) ::chmod(ro.c_str(), 0755);
}

} // namespace
