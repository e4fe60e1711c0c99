// An unreadable key file is said once: the warning box runs its own event
// loop, and the main window activated again inside it must not set itself
// up, and warn, a second time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/MainForm.h"
#include "app/shortCutManager.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

// A warning box whose loop delivers an activation of the main window, as a
// window manager does when the box closes.
class ReactivatingUi : public RecordingUiServices {
public:
    TMainForm* form = nullptr;
    void showWarningBox(const std::string& text, uintptr_t owner) override {
        RecordingUiServices::showWarningBox(text, owner);
        if (form && warnings.size() < 4) form->AppActivate();
    }
};

} // namespace

TEST(MainFormKeyFile, AnUnreadableKeyFileIsSaidOnce) {
    const CAppProfile saved = appProfile();
    TempDir dir;
    const std::string keys = dir.file("keyConfig.qsl");
    writeFileBytes(keys, std::vector<uint8_t>{'<', 'n', 'o', 't', ' ', 'x', 'm', 'l'});
    ReactivatingUi ui;
    IUiServices* prev = setUiServices(&ui);
    {
        TMainForm form;
        ASSERT_NE(form.shortCutMngr(), nullptr);
        form.shortCutMngr()->shortCutPath = keys;
        ui.form = &form;
        form.firstActivateSetup();
        ui.form = nullptr;
        // The key file's warning came, and no warning came twice.
        ASSERT_FALSE(ui.warnings.empty());
        EXPECT_NE(ui.warnings.front().find("err="), std::string::npos) << ui.warnings.front();
        for (const std::string& w : ui.warnings)
            EXPECT_EQ(std::count(ui.warnings.begin(), ui.warnings.end(), w), 1) << w;
        EXPECT_FALSE(form.firstActivate);
    }
    setUiServices(prev);
    appProfile() = saved;
}
