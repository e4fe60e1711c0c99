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
#include <fstream>
#include <memory>

#include "app/MainForm.h"
#include "app/mainActions.h"
#include "dialogAnswer.h"
#include "dialogs/DlgScanSource.h"
#include "document/Layer.h"
#include "image/TrueCnvs.h"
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

} // namespace
