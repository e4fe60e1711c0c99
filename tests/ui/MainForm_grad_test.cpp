// The main window's gradient presets at start-up: the user's set, the default
// set of the preset folder, and a damaged set that gives the built-in
// gradients with exactly one warning; a new document paints with the
// current gradient's working copy.
#include "document/Paper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Main.h"
#include "app/MainForm.h"
#include "paint/gradMngr.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "support/testPaths.h"
#include "view/DrawWin.h"

namespace {

std::string seed(const char* name) {
    return std::string(zulFixturesDir()) + "/gradset/" + name;
}

// Each test gets its own temporary preset folder and a profile changed in place, so a test puts
// its set files and gradFile in place first and only then calls start(), which loads them.
class MainFormGradients : public ::testing::Test {
protected:
    void SetUp() override {
        // appProfile() hands out one shared object by reference, so a copy is kept here and
        // written back in TearDown.
        savedProfile = appProfile();
        CAppProfile& p = appProfile();
        p.presetPath = dir.file("preset");
        p.appPath = dir.file("program");
        p.UseInstaller = false;
        // With no set named, start() falls back to default.qgs in the preset folder.
        p.gradFile.clear();
        p.showScrollBar = false;
        p.childWinMax = false;
        p.mainWinMax = false;
        p.colorFG.R = 0x33;
        p.colorFG.G = 0x66;
        p.colorFG.B = 0x99;
        std::filesystem::create_directories(p.presetPath);
    }
    void TearDown() override {
        // The window goes before the profile is restored, so nothing it may still write there
        // outlasts the test.
        form.reset();
        appProfile() = savedProfile;
    }
    void start() {
        form = std::make_unique<TMainForm>(nullptr);
        form->firstActivateSetup();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < form->gradMngr()->count(); ++i)
            out.push_back(form->gradMngr()->getGrad(i)->crsg.getName());
        return out;
    }

    CAppProfile savedProfile;
    ScopedUiServices services;
    TempDir dir;
    std::unique_ptr<TMainForm> form;
};

const std::vector<std::string> kBuiltIn = {"untitled1", "untitled2", "untitled3", "untitled4"};

} // namespace

TEST_F(MainFormGradients, TheDefaultSetOfThePresetFolderLoadsAndDocumentsPaintWithIt) {
    const std::string set = appProfile().presetPath + "/default.qgs";
    std::filesystem::copy_file(seed("two_gradients.qgs"), set);
    start();
    EXPECT_TRUE(services.ui.warnings.empty());
    EXPECT_EQ(names(), (std::vector<std::string>{"ab", "赤"}));
    EXPECT_EQ(appProfile().gradFile, set) << "the settings remember the set that loaded";
    CGradMngr& m = *form->gradMngr();
    EXPECT_EQ(m.curIndex(), 1);
    // The colour is packed with red in the lowest byte: R 0x33, G 0x66 and B 0x99 from SetUp give
    // 0x00996633.
    EXPECT_EQ(m.getGrad(0)->crsg.getSlot(0)->col, 0x00996633u) << "the stop that follows the foreground";

    ASSERT_TRUE(form->newFileDialog(false));
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(m.getModifiedGrad(), nullptr);
    // Addresses are compared, not contents: the document must point into the working copy itself,
    // so an equal copy or the stored gradient would fail.
    EXPECT_EQ(w->paper->getCurGradColorGroup(), &m.getModifiedGrad()->crsg);
}

TEST_F(MainFormGradients, AMissingOrDamagedSetGivesTheBuiltInGradients) {
    struct Case {
        const char* what;
        const char* settingsSeed; // copied to the settings' file; null: no file there
        // A missing file is silent, while a damaged one warns once.
        size_t warnings;
    } cases[] = {
        {"no set anywhere", nullptr, 0},
        {"a set cut inside a block", "cut_in_second_block.qgs", 1},
        {"a block claiming more than the file holds", "huge_block_size.qgs", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        services.ui.warnings.clear();
        // Set again for each case, because a load that ends in the built-in gradients leaves
        // gradFile empty.
        appProfile().gradFile = dir.file("mine.qgs");
        // copy_file without an overwrite option throws when the target exists, and the previous
        // case may have left one; remove accepts a missing file.
        std::filesystem::remove(appProfile().gradFile);
        if (c.settingsSeed) std::filesystem::copy_file(seed(c.settingsSeed), appProfile().gradFile);
        start();
        EXPECT_EQ(names(), kBuiltIn) << "never part of a damaged set";
        EXPECT_EQ(form->gradMngr()->curIndex(), 0);
        EXPECT_FALSE(form->gradMngr()->Modified());
        EXPECT_EQ(appProfile().gradFile, "");
        // Must stop the test on a mismatch, since the next check indexes the first warning.
        ASSERT_EQ(services.ui.warnings.size(), c.warnings);
        if (c.warnings) {
            EXPECT_EQ(services.ui.warnings[0], "グラデーション集の読み込みに失敗しました (err=10)");
        }
        form.reset();
    }
}

TEST_F(MainFormGradients, ASetWithAnUnreadableGradientWarnsOnceWithTheCount) {
    appProfile().gradFile = dir.file("mine.qgs");
    std::filesystem::copy_file(seed("one_stop_then_good.qgs"), appProfile().gradFile);
    start();
    // Unlike a damaged set, which is dropped whole, a set with one unreadable gradient keeps the
    // readable ones.
    EXPECT_EQ(names(), (std::vector<std::string>{"赤"}));
    ASSERT_EQ(services.ui.warnings.size(), 1u);
    EXPECT_EQ(services.ui.warnings[0], "1個のグラデーション集が読み込めませんでした");
}

// The warning box runs its own event loop, and the window becoming active
// while it is up asks for the first-activation setup again.
TEST_F(MainFormGradients, AnActivationWhileTheWarningIsUpDoesNotWarnAgain) {
    struct ReenteringUi : RecordingUiServices {
        std::function<void()> whileShown;
        void showWarningBox(const std::string& text, uintptr_t owner) override {
            // Recorded before the callback runs, so a nested warning would be counted as a second
            // entry.
            RecordingUiServices::showWarningBox(text, owner);
            if (whileShown) whileShown();
        }
    } ui;
    // This local object replaces the fixture's services, so the warnings are read from ui. It must
    // be swapped out again before it goes out of scope, as the window lives on until TearDown.
    IUiServices* prev = setUiServices(&ui);
    appProfile().gradFile = dir.file("mine.qgs");
    std::filesystem::copy_file(seed("cut_in_second_block.qgs"), appProfile().gradFile);
    form = std::make_unique<TMainForm>(nullptr);
    // Hooked up between construction and the first activation, which is why start() is not used
    // here.
    ui.whileShown = [this] { form->AppActivate(); };
    form->AppActivate();
    setUiServices(prev);
    EXPECT_EQ(ui.warnings.size(), 1u);
    EXPECT_EQ(names(), kBuiltIn);
}
