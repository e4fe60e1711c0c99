#include "app/Main_run.h"

#include <QApplication>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/Main.h"
#include "app/Main_instance.h"
#include "app/appPrf.h"
#include "app/msgBox.h"

namespace {

bool hasDisplay() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

// Restores the services that were there before, on every way out.
struct ServicesScope {
    explicit ServicesScope(IUiServices* s) : prev(setUiServices(s)) {}
    ~ServicesScope() { setUiServices(prev); }
    IUiServices* prev;
};

} // namespace

bool saveProfileAtExit() {
    TRegistryStore& store = userRegistry();
    if (!appProfile().saveAppProfile(store))
        showWarningBox("The settings could not be saved; the earlier settings file is kept.\r    file = " +
                           store.fileName(),
                       0, nullptr);
    return true;
}

int runApplication(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    TCommandLine cmd = parseSwitches(args);
    applySwitches(cmd);
    // Without a display the program runs on the offscreen platform, and
    // nobody is there to answer a box.
    if (!hasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName(productCaption);

    TAppUiServices services(renderMode || windowlessPlatform());
    ServicesScope installed(&services);
    for (const std::string& w : cmd.warnings) showWarningBox(w, 0, nullptr);

    // The lock is released when the server goes, whichever way this ends.
    TInstanceServer instance;
    if (applyInstanceRule(instance, cmd.files) > 0) return 0;

    TSystemFacts facts = systemFacts();
    const QList<QScreen*> screens = QGuiApplication::screens();
    facts.monitorNum = std::max<int>(1, int(screens.size()));
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        facts.screenWidth = s->geometry().width();
        facts.screenHeight = s->geometry().height();
    }
    TRegistryStore& store = userRegistry();
    if (store.lastError() != rsOk)
        showWarningBox(
            "The settings file cannot be read; the defaults are used and the file is left as it is.\r"
            "    file = " +
                store.fileName(),
            0, nullptr);
    appProfile().loadAppProfile(facts, store);

    std::printf("%s: the main window is not there yet. The command line was read (%zu file(s)%s) and the "
                "settings were loaded from %s; the program ends here.\n",
                productCaption, cmd.files.size(),
                renderMode ? (viewerMode ? ", viewer mode" : ", render mode") : "", store.fileName().c_str());
    std::fflush(stdout);

    saveProfileAtExit();
    instance.close();
    return 0;
}
