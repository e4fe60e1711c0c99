// Start-up of the program: the single-instance hand-over between two
// processes, render instances beside an interactive one, settings that
// cannot be saved, and the program's message boxes.
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Main.h"
#include "app/Main_instance.h"
#include "platform/qt/msgBox.h"
#include "platform/uiText.h"
#include "programEnv.h"
#include "support/TempDir.h"
#include "support/testPaths.h"

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out, err;
};

// Runs the program with args in folder while this process keeps serving its
// own events (the instance server answers from here).
ProgramRun runProgram(const TempDir& home, const QStringList& args, const QString& folder,
                      std::function<void(QProcess&)> prepare = {}) {
    QProcess p;
    setProgramEnvironment(p, home);
    p.setWorkingDirectory(folder);
    if (prepare) prepare(p);
    p.start(zulExePath(), args);
    EXPECT_TRUE(p.waitForStarted(30000));
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        p.waitForFinished(10);
    }
    EXPECT_EQ(p.state(), QProcess::NotRunning) << "the program did not end";
    ProgramRun r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The lock's name as the program computes it for the given runtime folder.
QString lockName(const TempDir& home) {
    std::filesystem::create_directories(home.file("run"));
    QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    bool had = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(home.file("run")));
    QString name = instanceServerName();
    if (had)
        qputenv("XDG_RUNTIME_DIR", old);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    return name;
}

const char* const kNoWindow = "no display; the main window opened";

TEST(AppStartup, HandOverRecordsKeepAtMost260Units) {
    for (int length : {0, 1, 259, 260, 261, 300}) {
        QString name = QString("名").repeated(length / 2) + QString("a").repeated(length - length / 2);
        QByteArray record = handOverRecord(name);
        ASSERT_EQ(record[0], 'F');
        uint32_t cb = uint8_t(record[1]) | uint8_t(record[2]) << 8 | uint8_t(record[3]) << 16 |
                      uint32_t(uint8_t(record[4])) << 24;
        EXPECT_EQ(cb, uint32_t(2 * length + 1));
        EXPECT_EQ(record.size(), 5 + qsizetype(cb));
        EXPECT_EQ(handedOverName(record.mid(5)), name.left(260)) << length;
    }
    // A record without its zero unit, or longer than the buffer, is cut.
    EXPECT_EQ(handedOverName(QByteArray("a\0b\0", 4)), "ab");
    EXPECT_EQ(handedOverName(QByteArray(2000, 'x')).size(), 260);
    EXPECT_EQ(handedOverName(QByteArray()), "");
}

TEST(AppStartup, ASecondInstanceHandsOverItsFilesAndEnds) {
    TempDir home;
    std::filesystem::create_directories(home.file("work"));
    TInstanceServer first;
    QStringList received;
    int restored = 0;
    first.onOpenFile = [&](const QString& f) { received << f; };
    first.onRestore = [&] { ++restored; };
    ASSERT_EQ(first.listen(lockName(home)), pclGoOn);

    ProgramRun r =
        runProgram(home, {"a.png", "-png", "sub/b b.png"}, QString::fromStdString(home.file("work")));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Relative names arrive whole, resolved where the second one started.
    QString work = QString::fromStdString(home.file("work"));
    EXPECT_EQ(received, (QStringList{work + "/a.png", work + "/sub/b b.png"}));
    EXPECT_EQ(restored, 1);
    EXPECT_FALSE(r.out.contains(kNoWindow)) << r.out.toStdString();
    // It ended before loading: it never wrote settings.
    EXPECT_FALSE(std::filesystem::exists(home.file("cfg")));
}

TEST(AppStartup, RenderInstancesTakeNoPartInTheRule) {
    TempDir home;
    TInstanceServer first;
    QStringList received;
    first.onOpenFile = [&](const QString& f) { received << f; };
    QString name = lockName(home);
    ASSERT_EQ(first.listen(name), pclGoOn);

    // A render instance beside a running interactive one renders itself.
    // (The file is not there: the render fails with its code and its mark.)
    ProgramRun r = runProgram(home, {"-render", "/tmp/x.qsev"}, QString::fromStdString(home.path().string()));
    EXPECT_EQ(r.exitCode, 10) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(std::filesystem::exists(home.file("x.bad")));
    EXPECT_TRUE(received.isEmpty());
    first.close();

    // A render instance neither takes the lock nor answers as interactive,
    // so an interactive one started beside it goes on by itself.
    bool oldRender = renderMode;
    renderMode = true;
    TInstanceServer render;
    EXPECT_EQ(applyInstanceRule(render, {"c.png"}, name), pclGoOn);
    EXPECT_FALSE(render.listening());
    renderMode = oldRender;
    ProgramRun i = runProgram(home, {"c.png"}, QString::fromStdString(home.path().string()));
    EXPECT_EQ(i.exitCode, 0);
    EXPECT_TRUE(i.out.contains(kNoWindow)) << i.out.toStdString() << i.err.toStdString();
    EXPECT_TRUE(i.out.contains("1 file(s)"));
}

TEST(AppStartup, ALockLeftByADeadInstanceIsTakenOverButALiveOneNever) {
    TempDir home;
    QString name = lockName(home);
    {
        // A socket bound and closed without a listener: what a crash leaves.
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        QByteArray path = QFile::encodeName(name);
        ASSERT_LT(size_t(path.size()), sizeof addr.sun_path);
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(fd);
    }
    TInstanceServer first;
    EXPECT_EQ(first.listen(name), pclNoAnswer);
    EXPECT_TRUE(first.listening());
    // A live instance that is busy (this thread does not serve its events)
    // keeps its lock: the newcomer gets none and takes nothing away.
    TInstanceServer second;
    EXPECT_EQ(second.listen(name), pclNoLock);
    EXPECT_FALSE(second.listening());
    EXPECT_TRUE(first.listening());
    EXPECT_TRUE(QFileInfo::exists(name));
    EXPECT_EQ(queryInstance(name, 200), 0u);
}

// A folder the program may not write: a warning, and the earlier file stays
// byte for byte. Root writes anywhere, so the program then runs as nobody.
TEST(AppStartup, SettingsThatCannotBeSavedWarnAndKeepTheEarlierFile) {
    TempDir home;
    std::string folder = home.file("cfg/hollowmere/VELDRANEZUL");
    std::filesystem::create_directories(folder);
    const std::string earlier = "[Software\\hollowmere\\VELDRANEZUL\\config]\n\"undoMax\"=dword:00000007\n";
    std::ofstream(folder + "/settings.ini") << earlier;
    for (std::string d : {home.path().string(), home.file("cfg"), home.file("cfg/hollowmere")})
        chmod(d.c_str(), 0755);
    chmod(folder.c_str(), 0555);
    chmod((folder + "/settings.ini").c_str(), 0444);
    bool asNobody = geteuid() == 0;
    ProgramRun r = runProgram(home, {"-render"}, "/", [asNobody](QProcess& p) {
        if (!asNobody) return;
        p.setChildProcessModifier([] {
            // Only async-signal-safe calls here: this runs after fork.
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
        });
    });
    chmod(folder.c_str(), 0755);
    // A render without a file fails, and still keeps the settings as they were.
    EXPECT_EQ(r.exitCode, 10) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(uiText(txSettingsNotSaved)).section('\r', 0, 0)))
        << r.err.toStdString();
    std::ifstream f(folder + "/settings.ini", std::ios::binary);
    std::string now{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    EXPECT_EQ(now, earlier);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1); // no temporary left
}

// A render (here one without a file, which fails) keeps the placement the
// next start opens the main window at.
TEST(AppStartup, ARenderStoresNoWindowPlacement) {
    TempDir home;
    const std::string folder = home.file("cfg/hollowmere/VELDRANEZUL");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/settings.ini") << "[Software\\hollowmere\\VELDRANEZUL\\window]\n"
                                               "\"mainWinX\"=dword:00000028\n\"mainWinY\"=dword:00000014\n"
                                               "\"mainWinW\"=dword:000004b0\n\"mainWinH\"=dword:00000320\n";
    const ProgramRun r = runProgram(home, {"-render"}, "/");
    EXPECT_EQ(r.exitCode, 10) << r.err.toStdString();
    std::ifstream f(folder + "/settings.ini", std::ios::binary);
    const std::string now{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    for (const char* kept : {"\"mainWinX\"=dword:00000028", "\"mainWinY\"=dword:00000014",
                             "\"mainWinW\"=dword:000004b0", "\"mainWinH\"=dword:00000320"})
        EXPECT_NE(now.find(kept), std::string::npos) << kept << " in\n" << now;
}

// ---- message boxes ----

struct ModeScope {
    bool render = renderMode, viewer = viewerMode;
    ~ModeScope() {
        renderMode = render;
        viewerMode = viewer;
        renderWarningHook = nullptr;
    }
};

struct Shown {
    QString title, text;
    QWidget* parent = nullptr;
    bool seen = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers the next modal box and tells what it showed.
void answerNextBox(Shown& s) {
    QTimer::singleShot(0, [&s] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        s = {box->windowTitle(), box->text(), box->parentWidget(), true, box->icon()};
        box->accept();
    });
}

struct Services {
    explicit Services(bool batch) : ui(batch), prev(setUiServices(&ui)) {}
    ~Services() { setUiServices(prev); }
    TAppUiServices ui;
    IUiServices* prev;
};

TEST(AppMessageBoxes, WarningsCarryTheProductCaptionUnlessGivenOne) {
    ModeScope mode;
    renderMode = viewerMode = false;
    Services services(false);
    Shown a;
    answerNextBox(a);
    showWarningBox("unknown command line switch!\r    arg = -x", 0, nullptr);
    ASSERT_TRUE(a.seen);
    EXPECT_EQ(a.title, "警告 (MARUSKA Fennomar ZUL)");
    EXPECT_EQ(a.text, "unknown command line switch!\n    arg = -x");
    EXPECT_EQ(a.parent, nullptr); // the desktop owns it
    EXPECT_EQ(a.icon, QMessageBox::Warning);

    Shown b;
    answerNextBox(b);
    showWarningBox("mine", 0, "Own caption");
    ASSERT_TRUE(b.seen);
    EXPECT_EQ(b.title, "Own caption");

    // Core code's warnings take the same road.
    QWidget owner;
    Shown c;
    answerNextBox(c);
    showWarningBox("from the engine", reinterpret_cast<uintptr_t>(&owner));
    ASSERT_TRUE(c.seen);
    EXPECT_EQ(c.title, "警告 (MARUSKA Fennomar ZUL)");
    EXPECT_EQ(c.parent, &owner);
}

TEST(AppMessageBoxes, RenderModeShowsNoBoxAndEndsTheRenderInstead) {
    ModeScope mode;
    Services services(false);
    std::vector<std::string> ended;
    renderWarningHook = [&](const std::string& t) { ended.push_back(t); };
    for (bool viewer : {false, true}) {
        renderMode = true;
        viewerMode = viewer;
        Shown s;
        answerNextBox(s);
        showWarning("bad event");
        showWarningBox("bad file", 0, "caption");
        QCoreApplication::processEvents();
        EXPECT_FALSE(s.seen);
    }
    EXPECT_EQ(ended, (std::vector<std::string>{"bad event", "bad file", "bad event", "bad file"}));
}

TEST(AppMessageBoxes, InformationAndConfirmation) {
    ModeScope mode;
    renderMode = viewerMode = false;
    Services services(false);
    Shown info;
    answerNextBox(info);
    showInformation("done");
    ASSERT_TRUE(info.seen);
    EXPECT_EQ(info.title, "MARUSKA Fennomar ZUL");

    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(askConfirmation("go?", mbYesNo), mrYes);
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(askConfirmation("save?", mbYesNoCancel), mrCancel);
}

TEST(AppMessageBoxes, APostedWarningComesAfterTheCurrentEvent) {
    ModeScope mode;
    renderMode = viewerMode = false;
    Services services(false);
    Shown s;
    ASSERT_TRUE(postMsgWarningOut("later"));
    EXPECT_FALSE(s.seen);
    QTimer::singleShot(0, [&s] {
        // The posted warning is open by now: answer it.
        answerNextBox(s);
    });
    QElapsedTimer t;
    t.start();
    while (!s.seen && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(s.seen);
    EXPECT_EQ(s.text, "later");
}

} // namespace
