#include "app/Main_run.h"
#include "app/programIcon.h"

#include <QApplication>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/Main.h"
#include "app/MainForm.h"
#include "app/Main_instance.h"
#include "app/eventPlayer.h"
#include "app/renderRun.h"
#include "app/uiLibrary.h"
#include "platform/FileStream.h"
#include "platform/qt/msgBox.h"
#include "platform/uiText.h"
#include "settings/appPrf.h"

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

// Whether a render may end without taking its objects down one by one.
// Builds that check for leaks at exit take everything down, so that a leak
// of ours still shows.
constexpr bool quickExitAfterRender() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(__SANITIZE_LEAK__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(leak_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

} // namespace

void attachInstanceServer(TInstanceServer& server, TMainForm& form) {
    server.onOpenFile = [&form](const QString& name) { form.openDroppedFiles({name.toStdString()}); };
    server.onRestore = [&form] { bringWindowForward(form); };
}

bool saveProfileAtExit() {
    TRegistryStore& store = userRegistry();
    if (!appProfile().saveAppProfile(store))
        showWarningBox(uiText(txSettingsNotSaved) + store.fileName(), 0, nullptr);
    return true;
}

int runApplication(int argc, char** argv) {
    ignoreFileSizeLimitSignal();
    std::vector<std::string> args(argv, argv + argc);
    TCommandLine cmd = parseSwitches(args);
    applySwitches(cmd);
    // Without a display the program runs on the offscreen platform, and
    // nobody is there to answer a box.
    if (!hasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName(productCaption);
    // Every window, the document windows inside the main one included, shows
    // the program's icon rather than the toolkit's.
    QApplication::setWindowIcon(programIcon());
    // Qt's own buttons and dialogs speak the program's language; without the
    // translation files they stay as Qt ships them.
    installQtTranslations(app);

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
        showWarningBox(uiText(txSettingsUnreadable) + store.fileName(), 0, nullptr);
    appProfile().loadAppProfile(facts, store);

    int status = 0;
    {
        TEventPlayer player;
        TMainForm form(nullptr, &player);
        // A render plays its one file itself; the window opens none.
        if (!renderMode) form.commandLineFiles = cmd.files;
        attachInstanceServer(instance, form);
        form.show();
        // The first activation opens the files of the command line; without
        // any the program starts on a new document.
        form.AppActivate();
        if (renderMode) {
            status = runBatchRender(form, player, cmd.files.empty() ? std::string() : cmd.files.front());
            if (quickExitAfterRender()) {
                // The outputs are written and closed: what is left is freeing
                // the document, its window and the toolkit, which the system
                // does at once when the process ends. The settings and the
                // instance lock are dealt with first, as on every way out.
                appProfile().saveWindowLayout = false;
                saveProfileAtExit();
                instance.close();
                std::fflush(nullptr);
                std::_Exit(status);
            }
        } else if (windowlessPlatform()) {
            if (form.drawWindows().empty()) form.newFileDialog(false);
            // Nobody can see or close the window: the program reports what it
            // opened and ends.
            std::printf("%s: no display; the main window opened %zu document(s) of %zu file(s), settings "
                        "from %s; the program ends here.\n",
                        productCaption, form.drawWindows().size(), cmd.files.size(),
                        store.fileName().c_str());
            std::fflush(stdout);
        } else {
            if (form.drawWindows().empty()) form.newFileDialog(true);
            status = QApplication::exec();
        }
        // The placement goes into the settings while the window still exists,
        // and only when a user saw it: a render's or a windowless run's form
        // has no placement worth keeping for the next start.
        if (renderMode || windowlessPlatform())
            appProfile().saveWindowLayout = false;
        else if (appProfile().collectWindowLayout)
            appProfile().collectWindowLayout(appProfile());
    }
    saveProfileAtExit();
    instance.close();
    return status;
}
