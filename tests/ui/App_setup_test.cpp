// What the program sets up around its main window: the control library's
// shared objects, Qt's texts in Japanese, the program's own messages from its
// text table, and the local help shipped beside the program.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

#include "app/MainForm.h"
#include "app/Main_instance.h"
#include "app/Main_run.h"
#include "app/mainActions.h"
#include "app/uiLibrary.h"
#include "controls/Appearance.h"
#include "controls/GlyphMngr.h"
#include "controls/NumEdit.h"
#include "platform/qt/msgBox.h"
#include "platform/uiText.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "support/testPaths.h"
#include "view/DrawWin.h"

namespace {

// Fixture for tests that build a real main window. It puts the program's profile back after each
// test, and services keeps the warnings the window gives in ui.warnings for the test to read.
struct MainWindowLife : ::testing::Test {
    void SetUp() override {
        savedProfile = appProfile();
        // A test before this one may have left its own set-up behind; this
        // one must see the window make everything itself.
        ASSERT_EQ(appearanceManager(), nullptr);
        ASSERT_EQ(GlobalGlyphManager(), nullptr);
    }
    // Assigns the whole profile back, so a derived fixture or a test may change its fields freely
    // once SetUp has run.
    void TearDown() override { appProfile() = savedProfile; }
    CAppProfile savedProfile;
    ScopedUiServices services;
};

TEST_F(MainWindowLife, TheWindowSetsUpTheControlLibraryAndFreesItWhenItGoes) {
    const TColor32 oldFace = clBtnFace32, oldText = clWindowText32, oldWindow = clWindow32;
    // Blanks the shared colours first, so that the opaque values checked below must have been set
    // while the window was made.
    clBtnFace32 = clWindow32 = clWindowText32 = clNone32;
    // A QPointer turns null when its object is deleted, so the edits can be checked after the
    // window has gone without touching freed memory.
    QPointer<TCaptureEdit> edit;
    QPointer<TCaptureNumEdit> numEdit;
    {
        auto form = std::make_unique<TMainForm>(nullptr);
        ASSERT_NE(appearanceManager(), nullptr);
        ASSERT_NE(GlobalGlyphManager(), nullptr);
        // The colours came from the palette: a face and its window are
        // opaque, and text differs from the window it is written on.
        EXPECT_EQ(clBtnFace32.A, 255);
        EXPECT_EQ(clWindow32.A, 255);
        EXPECT_NE(clWindowText32.all, clWindow32.all);
        // The glyphs were cut and tinted: some pixel of a tool glyph shows.
        const TMemoryGraphic& g = GlobalGlyphManager()->GetGlyphs(ogPencil5, gsNone);
        bool inked = false;
        // Both loops end at the first pixel that is not fully transparent; one is enough.
        for (int32_t y = 0; y < g.Height() && !inked; ++y)
            for (int32_t x = 0; x < g.Width() && !inked; ++x) inked = g.GetPixelClamped(x, y).A != 0;
        EXPECT_TRUE(inked);
        edit = GlobalCaptureEdit();
        numEdit = GlobalCaptureNumEdit();
        // Both must exist here, or the null checks after the scope would pass without anything
        // having been freed.
        ASSERT_TRUE(edit && numEdit);
    }
    EXPECT_EQ(appearanceManager(), nullptr);
    EXPECT_EQ(GlobalGlyphManager(), nullptr);
    EXPECT_TRUE(edit.isNull());
    EXPECT_TRUE(numEdit.isNull());
    clBtnFace32 = oldFace;
    clWindowText32 = oldText;
    clWindow32 = oldWindow;
}

// The window frees what it made itself: the appearance manager was there before it and stays,
// while the glyph manager came with the window and goes with it.
TEST_F(MainWindowLife, ASetUpMadeBeforeTheWindowOutlivesIt) {
    TAppearanceManager& mine = createAppearanceManager();
    {
        TMainForm form(nullptr);
        // Compares addresses, so a window that replaced the manager with one of its own would
        // fail.
        EXPECT_EQ(appearanceManager(), &mine);
        EXPECT_NE(GlobalGlyphManager(), nullptr);
    }
    EXPECT_EQ(appearanceManager(), &mine);
    EXPECT_EQ(GlobalGlyphManager(), nullptr);
    // The test made this manager and must free it, as SetUp of the next test on this fixture
    // expects none.
    freeAppearanceManager();
}

// Sets an environment variable for one scope and puts back what was there.
struct EnvScope {
    // Whether the variable was set is kept apart from its value, because qgetenv gives an empty
    // array both for an unset variable and for an empty one. The name is held as a bare pointer
    // and must outlive the scope, as a literal does.
    EnvScope(const char* name, const QByteArray& value) : name(name), had(qEnvironmentVariableIsSet(name)) {
        old = qgetenv(name);
        qputenv(name, value);
    }
    ~EnvScope() {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
    const char* name;
    bool had;
    QByteArray old;
};

TEST(InstanceLock, EachDisplayHasALockOfItsOwnInsideTheUsersFolder) {
    TempDir home;
    // Points the runtime folder at a temporary one, so the names are computed away from the user's
    // real locks.
    EnvScope runtime("XDG_RUNTIME_DIR", QByteArray::fromStdString(home.path().string()));
    const QString folder = QString::fromStdString(home.path().string()) + "/hollowmere-VELDRANEZUL/";
    // Picked to collide or to escape if names were simplified: x11:0 and x11_0 would meet if the
    // colon became an underscore, x11:1 is the start of x11:10, one entry climbs out with ../ and
    // one is not ASCII.
    const QString displays[] = {
        "x11:0",   "x11:1", "x11:10", "x11_0", "wayland:wayland-0", "none", "x11:../../../tmp/evil",
        "x11:名前"};
    QStringList names;
    for (const QString& d : displays) {
        const QString name = instanceServerName(d);
        ASSERT_TRUE(name.startsWith(folder)) << name.toStdString();
        // The display only ever adds a plain file name to the folder.
        EXPECT_FALSE(name.mid(folder.size()).contains('/')) << name.toStdString();
        EXPECT_EQ(instanceServerName(d), name) << "the same display always meets the same lock";
        // Holds each name against those of all displays before it, so two displays sharing a lock
        // are caught.
        EXPECT_FALSE(names.contains(name)) << d.toStdString();
        names << name;
    }
    {
        EnvScope x("DISPLAY", ":7");
        EXPECT_EQ(currentDisplayName(), "x11:7");
        // Without an argument the name is that of the current display.
        EXPECT_EQ(instanceServerName(), instanceServerName("x11:7"));
    }
    {
        // DISPLAY is set but empty here, which must count as no X display, so the Wayland name is
        // taken.
        EnvScope x("DISPLAY", "");
        EnvScope w("WAYLAND_DISPLAY", "wayland-1");
        EXPECT_EQ(currentDisplayName(), "wayland:wayland-1");
    }
}

// A main window joined to an instance server. The tests call the server's callbacks directly, in
// place of a second process that hands over its files.
struct HandOver : MainWindowLife {
    void SetUp() override {
        // The base goes first, as it saves the profile before the two fields below are changed.
        MainWindowLife::SetUp();
        appProfile().childWinMax = false;
        appProfile().silentFileIO = true;
        form = std::make_unique<TMainForm>(nullptr);
        attachInstanceServer(server, *form);
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(qRgb(10, 200, 30));
        picture = dir.file("handed.png");
        ASSERT_TRUE(img.save(QString::fromStdString(picture)));
    }
    void TearDown() override {
        // The window goes before the profile is put back, so whatever it may write there while
        // closing is overwritten.
        form.reset();
        MainWindowLife::TearDown();
    }
    TempDir dir;
    std::string picture;
    TInstanceServer server;
    std::unique_ptr<TMainForm> form;
};

TEST_F(HandOver, AMaximisedWindowStaysMaximisedAndANewDocumentFitsInside) {
    form->showMaximized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->isMaximized());
    // Same order as a real hand-over: the file first, then the call to bring the window back.
    server.onOpenFile(QString::fromStdString(picture));
    server.onRestore();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isMaximized());
    ASSERT_EQ(form->drawWindows().size(), 1u);
    EXPECT_TRUE(services.ui.warnings.empty());

    // Minimised from maximised, it comes back maximised.
    form->setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
    QCoreApplication::processEvents();
    // Restoring must take away the minimised state alone. Going to the normal state would lose the
    // maximised one, which the last check would catch.
    server.onRestore();
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->isMaximized());
}

TEST_F(HandOver, ANewDocumentWindowFitsASmallClientArea) {
    form->resize(420, 330);
    form->show();
    QCoreApplication::processEvents();
    auto* area = form->findChild<QMdiArea*>("MDIClient");
    ASSERT_NE(area, nullptr);
    // The viewport is the parent of the document windows, so this rectangle and their geometry
    // share one coordinate system and can be compared directly.
    const QRect room = area->viewport()->rect();
    // Guards the set-up: a window of 640 x 480 would not fit in this room, so the check at the end
    // means something.
    ASSERT_LT(room.width(), 640);
    ASSERT_LT(room.height(), 480);
    const QImage img(QString::fromStdString(picture));
    // Three files under different names give three windows, so the later ones, which may be placed
    // away from the first, must fit as well.
    for (int i = 0; i < 3; ++i) {
        const std::string name = dir.file("copy" + std::to_string(i) + ".png");
        ASSERT_TRUE(img.save(QString::fromStdString(name)));
        server.onOpenFile(QString::fromStdString(name));
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(area->subWindowList().size(), 3);
    for (QMdiSubWindow* s : area->subWindowList())
        EXPECT_TRUE(room.contains(s->geometry())) << s->geometry().x() << "," << s->geometry().y() << " "
                                                  << s->geometry().width() << "x" << s->geometry().height();
}

TEST(QtTexts, StandardButtonsReadJapaneseOnceTheTranslationsAreIn) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(folder + "/qtbase_ja.qm"))
        GTEST_SKIP() << "Qt's Japanese translations (package qt6-translations-l10n) are not installed in "
                     << folder.toStdString();
    // Builds a new box on each call, so the button texts are those of the translations installed
    // at that moment.
    auto buttonTexts = [] {
        QMessageBox box(QMessageBox::Question, "t", "x",
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QStringList out;
        for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
            out << box.button(b)->text();
        return out;
    };
    const QStringList english = buttonTexts();
    ASSERT_TRUE(installQtTranslations(*qApp));
    const QStringList japanese = buttonTexts();
    // Taken out before the checks, because a failed ASSERT leaves the test at once and would let
    // the translations reach the tests after it.
    removeQtTranslations(*qApp);
    ASSERT_EQ(japanese.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(japanese[i], english[i]);
        bool kana = false;
        // The range runs from hiragana over katakana to the common kanji, so a text passes with
        // one character of any of these: はい does, Yes does not.
        for (QChar c : japanese[i]) kana = kana || (c.unicode() >= 0x3040 && c.unicode() <= 0x9FFF);
        EXPECT_TRUE(kana) << japanese[i].toStdString();
    }
    // Taken out again, the next test meets Qt as it ships.
    EXPECT_EQ(buttonTexts(), english);
}

TEST(MessageTexts, EveryMessageComesFromTheTableInJapanese) {
    for (int32_t i = 0; i < txCount; ++i) {
        const std::string t = uiText(TUiTextId(i));
        bool wide = false;
        // In UTF-8 a byte of 0x80 or more belongs to a character outside ASCII, so a text left in
        // plain English fails. The unsigned type matters, since a plain char may be negative
        // there.
        for (unsigned char c : t) wide = wide || c >= 0x80;
        EXPECT_TRUE(wide) << "text " << i << " reads \"" << t << "\"";
    }
    // One past the last id and one before the first both give an empty text and do not read
    // outside the table.
    EXPECT_STREQ(uiText(TUiTextId(txCount)), "");
    EXPECT_STREQ(uiText(TUiTextId(-1)), "");
    // The argument takes the place of %s in the table's text.
    EXPECT_EQ(uiText(txNotANumber, "1.2.3"), "'1.2.3' は正しい数値ではありません");
    EXPECT_EQ(uiText(txFailedRedoEvent, "x"), uiText(txFailedRedoEvent)) << "a text without %s stays whole";
}

TEST_F(MainWindowLife, TheHelpShipsBesideTheProgramAndAMissingOneIsReported) {
    const std::string beside = localHelpPath(QFileInfo(zulExePath()).absolutePath().toStdString());
    QFile f(QString::fromStdString(beside));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << beside;
    const QString html = QString::fromUtf8(f.readAll());
    // What a user comes looking for: the menus, the keys, the command line
    // and where the settings and presets are.
    for (const char* topic : {"id=\"menus\"", "id=\"keys\"", "id=\"cmdline\"", "id=\"files\"", "-render",
                              "settings.ini", "keyConfig.qsl", "F1"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(topic))) << topic;

    TempDir empty;
    // Set before the window is made; the fixture puts the old path back. The folder is empty, so
    // there is no help to open.
    appProfile().appPath = empty.path().string() + "/";
    TMainForm form(nullptr);
    form.executeAction(actOpenHtmlHelp);
    ASSERT_EQ(services.ui.warnings.size(), 1u);
    // The warning names the very path that was tried. The folder already ends in a slash, so
    // /tmp/x/ must give /tmp/x/help/index.html with no doubled slash.
    EXPECT_EQ(services.ui.warnings[0], uiText(txHelpMissing) + empty.path().string() + "/help/index.html");
}

} // namespace
