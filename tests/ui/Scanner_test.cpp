// Scanning from the File menu through SANE's own test device: a colour and
// a grey scan each make an opaque document of the scanned size; a cancelled
// choice, or no device at all, makes nothing; the tablet is let go and taken
// up again around it.
#include "document/Paper.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

#include "app/MainForm.h"
#include "app/mainActions.h"
#include "dialogAnswer.h"
#include "dialogs/DlgScanSource.h"
#include "document/Layer.h"
#include "image/TrueCnvs.h"
#include "image/dibSection.h"
#include "platform/qt/SaneScanner.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"

namespace {

struct NoScanners : IScannerService {
    std::vector<SScanDeviceInfo> devices() override { return {}; }
    std::unique_ptr<IScannerDevice> open(const std::string&) override { return nullptr; }
};

class Scanning : public ::testing::Test {
protected:
    void SetUp() override {
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        appProfile().childWinMax = false;
        // SANE reads its configuration from here: only the test device.
        std::ofstream(dir.file("dll.conf")) << "test\n";
        // A 40 x 30 mm grid at 50 dpi: 78 x 59 pixels.
        std::ofstream(dir.file("test.conf")) << "resolution 50\ntl_x 0.0\ntl_y 0.0\nbr_x 40.0\nbr_y 30.0\n"
                                                "test_picture grid\n";
        const char* old = std::getenv("SANE_CONFIG_DIR");
        hadConfig = old != nullptr;
        if (old) oldConfig = old;
        setenv("SANE_CONFIG_DIR", dir.path().c_str(), 1);
        sane = makeSaneScannerService();
        prevScanner = setScannerService(sane.get());
        form = std::make_unique<TMainForm>(nullptr);
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
    }
    void TearDown() override {
        form.reset();
        setScannerService(prevScanner);
        sane.reset();
        if (hadConfig)
            setenv("SANE_CONFIG_DIR", oldConfig.c_str(), 1);
        else
            unsetenv("SANE_CONFIG_DIR");
        appProfile() = savedProfile;
    }
    // The scan command with the device choice answered.
    void scan(bool color, bool ok) {
        answerModal<TFormScanSource>([=](TFormScanSource& f) {
            ASSERT_GT(f.LstDevices->count(), 0) << "SANE's test device is listed";
            f.LstDevices->setCurrentRow(0);
            (color ? f.RdoColor : f.RdoGray)->setChecked(true);
            (ok ? f.ButtonOK : f.ButtonCancel)->click();
        });
        form->executeAction(ActFileNewFromTwain32);
    }

    CAppProfile savedProfile;
    ScopedUiServices services;
    TempDir dir;
    bool hadConfig = false;
    std::string oldConfig;
    std::unique_ptr<IScannerService> sane;
    IScannerService* prevScanner = nullptr;
    std::unique_ptr<TMainForm> form;
};

TEST_F(Scanning, ColourAndGreyScansMakeOpaqueDocuments) {
    ASSERT_NE(form->tablet(), nullptr);
    for (bool color : {true, false}) {
        const size_t before = form->drawWindows().size();
        scan(color, true);
        ASSERT_EQ(form->drawWindows().size(), before + 1) << color;
        TDrawWindow* w = form->AC();
        ASSERT_NE(w, nullptr);
        TPaper& P = *w->paper;
        ASSERT_EQ(P.getLayerCount(), 1);
        const CLayerData* l = P.getLayerData(0);
        ASSERT_NE(l, nullptr);
        const sSize size = P.paperSize();
        EXPECT_EQ(size, (sSize{78, 59})) << "the document has the scanned size";
        // Every pixel of the scanned layer is opaque.
        auto img = std::make_unique<TMTC>(size.x, size.y);
        ASSERT_TRUE(img->isEnable());
        l->copyTo(*img);
        int64_t transparent = 0;
        for (int32_t y = 0; y < size.y; ++y)
            for (int32_t x = 0; x < size.x; ++x) transparent += img->pixelAt(x, y)->A != 255;
        EXPECT_EQ(transparent, 0) << color;
        EXPECT_NE(form->tablet(), nullptr) << "the tablet is taken up again";
    }
    EXPECT_TRUE(services.ui.warnings.empty());
}

TEST_F(Scanning, ACancelledChoiceOrNoDeviceMakesNothing) {
    const size_t before = form->drawWindows().size();
    scan(true, false);
    EXPECT_EQ(form->drawWindows().size(), before);
    EXPECT_NE(form->tablet(), nullptr) << "the tablet is taken up again after a cancel";

    NoScanners none;
    IScannerService* prev = setScannerService(&none);
    form->executeAction(ActFileNewFromTwain32);
    setScannerService(prev);
    EXPECT_EQ(form->drawWindows().size(), before);
    EXPECT_TRUE(services.ui.warnings.empty());
    EXPECT_TRUE(services.ui.messages.empty());
}

// Counts the frames a scan starts.
struct CountingDevice : IScannerDevice {
    IScannerDevice& d;
    int32_t starts = 0;
    explicit CountingDevice(IScannerDevice& device) : d(device) {}
    bool setColorMode(bool color) override { return d.setColorMode(color); }
    bool start(SScanParams& p) override {
        ++starts;
        return d.start(p);
    }
    int32_t read(uint8_t* buf, int32_t max) override { return d.read(buf, max); }
    void cancel() override { d.cancel(); }
};

// Scans SANE's test device in colour, in one pass or in three, and writes
// the frame count, the size and the pixels to a file. SANE reads its
// configuration once a process, so each runs in a process of its own.
[[noreturn]] void scanTestDeviceAndExit(const std::string& dir, bool threePass) {
    const std::string conf = dir + (threePass ? "/three" : "/one");
    std::filesystem::create_directories(conf);
    std::ofstream(conf + "/dll.conf") << "test\n";
    std::ofstream(conf + "/test.conf")
        << "number_of_devices 1\nmode Color\ndepth 8\nthree-pass " << (threePass ? "true" : "false")
        << "\nthree-pass-order RGB\ntest-picture \"Color pattern\"\n"
           "resolution 50\ntl_x 0.0\ntl_y 0.0\nbr_x 40.0\nbr_y 30.0\n";
    setenv("SANE_CONFIG_DIR", conf.c_str(), 1);
    auto service = makeSaneScannerService();
    const auto devices = service->devices();
    if (devices.empty()) std::_Exit(2);
    auto device = service->open(devices.front().name);
    if (!device) std::_Exit(3);
    CountingDevice counting(*device);
    std::unique_ptr<TTC> img;
    const TScanResult r = readScan(counting, img);
    device->cancel();
    if (r != scanOK || !img) std::_Exit(10 + int(r));
    const sSize size = img->FPSZ();
    std::vector<uint8_t> out(12);
    std::memcpy(out.data(), &counting.starts, 4);
    std::memcpy(out.data() + 4, &size.x, 4);
    std::memcpy(out.data() + 8, &size.y, 4);
    for (int32_t y = 0; y < size.y; ++y) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(img->seek(0, y));
        out.insert(out.end(), row, row + size_t(size.x) * 4);
    }
    writeFileBytes(conf + "/picture", out);
    // Leave without the exit handlers: SANE's backends keep what they hold.
    std::_Exit(0);
}

TEST(ScanPasses, AThreePassScanIsTheSinglePassPicture) {
    // The scans run in child processes that start this test afresh; they
    // find the folder the first one made in the environment.
    const char* inherited = std::getenv("ZUL_SCAN_PASSES_DIR");
    std::optional<TempDir> own;
    if (!inherited) {
        own.emplace();
        setenv("ZUL_SCAN_PASSES_DIR", own->path().c_str(), 1);
    }
    const std::string dir = std::getenv("ZUL_SCAN_PASSES_DIR");
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(scanTestDeviceAndExit(dir, false), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(scanTestDeviceAndExit(dir, true), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
    unsetenv("ZUL_SCAN_PASSES_DIR");
    const auto one = readFileBytes(dir + "/one/picture"), three = readFileBytes(dir + "/three/picture");
    ASSERT_GT(one.size(), 12u);
    ASSERT_EQ(one.size(), three.size());
    int32_t startsOne, startsThree, w, h;
    std::memcpy(&startsOne, one.data(), 4);
    std::memcpy(&startsThree, three.data(), 4);
    std::memcpy(&w, one.data() + 4, 4);
    std::memcpy(&h, one.data() + 8, 4);
    EXPECT_EQ(startsOne, 1);
    EXPECT_EQ(startsThree, 3) << "the device sent red, green and blue apart";
    EXPECT_EQ((sSize{w, h}), (sSize{78, 59}));
    EXPECT_TRUE(std::equal(one.begin() + 4, one.end(), three.begin() + 4)) << "the same picture";
    // A picture in colour, every pixel opaque.
    bool coloured = false, opaque = true;
    for (size_t i = 12; i + 4 <= three.size(); i += 4) {
        coloured = coloured || three[i] != three[i + 1] || three[i + 1] != three[i + 2];
        opaque = opaque && three[i + 3] == 255;
    }
    EXPECT_TRUE(coloured);
    EXPECT_TRUE(opaque);
}

} // namespace
