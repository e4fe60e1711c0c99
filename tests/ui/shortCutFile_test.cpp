/*
 * Follows shortcut bindings from an XML file to the menu action that a key sets off. The file
 * tests write text into a temporary folder and read it in two ways: ReadShortCutXml gives a code
 * and the bindings taken from the file, while load also brings in defaults and warns the user.
 * Warnings are collected by ScopedUiServices, so one has to be in scope before load or save runs.
 * The key tests check the table between Qt keys and virtual keys, and the action tests run the
 * default bindings against five tagged actions.
 */
#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <Qt>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "app/shortCutDispatch.h"
#include "app/shortCutFile.h"
#include "app/shortCutManager.h"
#include "platform/VirtualKeys.h"
#include "platform/qt/QtKeys.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

// Opening for writing empties an existing file, so a loop can reuse one path. A failed open ends
// only this helper, not the test that called it.
void writeText(const std::string& path, const std::string& text) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), qint64(text.size()));
}

std::string fileText(const std::string& path) {
    auto bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Leaves the root element open: whoever uses it adds the children and the closing tag. It ends
// with the root tag and a newline, 12 characters that a later test counts back over.
const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ShortCuts>\n";

// Reads the file at path as the program does at start-up; the one warning
// that gave, "" for none.
std::string loadAtStartUp(const std::string& path, CShortCutMngr& into) {
    // A scope of its own, so warnings from earlier loads aren't counted; the text is returned as a
    // copy, since the list goes with the scope.
    ScopedUiServices ui;
    into.shortCutPath = path;
    into.load();
    EXPECT_LE(ui.ui.warnings.size(), 1u);
    return ui.ui.warnings.empty() ? std::string() : ui.ui.warnings[0];
}

} // namespace

TEST(ShortCutFile, WrittenAsTheFormatSaysAndStableOverARoundTrip) {
    TempDir dir;
    CShortCutMngr m;
    m.setData(0, smMenu, false, false, true, true, 'S', 22, sbFile);
    // Key 0 means no key. Such a command still gets its element in the file.
    m.setData(1, smMenu, false, false, false, false, 0, 24, sbFile);
    ASSERT_EQ(WriteShortCutXml(dir.file("a.qsl"), m), SHORTCUT_FILE_OK);
    // Keys are written as decimal codes, 'S' as 83, and the modifiers as the words true and false.
    EXPECT_EQ(fileText(dir.file("a.qsl")),
              std::string(kHead) +
                  "  <Info ShortCutVersion=\"1.01\"/>\n"
                  "  <ShortCut Command=\"22\" Key=\"83\" Shift=\"true\" Ctrl=\"true\" Alt=\"false\"/>\n"
                  "  <ShortCut Command=\"24\" Key=\"0\" Shift=\"false\" Ctrl=\"false\" Alt=\"false\"/>\n"
                  "</ShortCuts>\n");

    CShortCutMngr all;
    all.initShortCutAll();
    all.repairAfterLoad();
    ASSERT_EQ(WriteShortCutXml(dir.file("b.qsl"), all), SHORTCUT_FILE_OK);
    CShortCutMngr back;
    ASSERT_EQ(ReadShortCutXml(dir.file("b.qsl"), back), SHORTCUT_FILE_OK);
    EXPECT_FLOAT_EQ(back.FVersion, 1.01f);
    ASSERT_EQ(back.count(), all.count());
    // The file has no attribute for the main type, so the first entry comes back as smOther
    // whatever it was before.
    EXPECT_EQ(back.getObj(0)->FMainType, smOther);
    ASSERT_EQ(WriteShortCutXml(dir.file("c.qsl"), back), SHORTCUT_FILE_OK);
    // Comparing the files rather than the managers finds anything lost in reading, since a lost
    // key or modifier would change the second file.
    EXPECT_EQ(readFileBytes(dir.file("b.qsl")), readFileBytes(dir.file("c.qsl")));
}

TEST(ShortCutFile, HandWrittenFileWithItsOddities) {
    TempDir dir;
    const std::string path = dir.file("keyConfig.qsl");
    // The first entry mixes spellings of the flags: FALSE and 0 must read as false and 1 as true.
    // Key 90 is 'Z', 16 is Shift itself, 88 is 'X' and 66 is 'B'.
    writeText(path, std::string(kHead) +
                        "<Info ShortCutVersion=\"1.01\"/>\n"
                        "<ShortCut Command=\"48\" Key=\"90\" Shift=\"FALSE\" Ctrl=\"1\" Alt=\"0\"/>\n"
                        "<ShortCut Command=\"49\" Key=\"16\" Shift=\"false\" Ctrl=\"true\" Alt=\"false\"/>\n"
                        "<ShortCut Command=\"50\" Key=\"88\" Shift=\"false\" Ctrl=\"true\"/>\n"
                        "<Other Command=\"51\"/>\n"
                        "<ShortCut Command=\"27\" Key=\"66\" Shift=\"false\" Ctrl=\"true\" Alt=\"false\"/>\n"
                        "</ShortCuts>\n");
    CShortCutMngr m;
    // Shift as a key is dropped quietly; the element without Alt is skipped.
    EXPECT_EQ(ReadShortCutXml(path, m), SHORTCUT_FILE_BAD_ENTRY);
    // Commands 48 and 27 remain. The bad entry changes the returned code but doesn't stop the
    // reading, as 27 comes after it.
    ASSERT_EQ(m.count(), 2);
    EXPECT_EQ(m.getIndex(48, 'Z', false, true, false), 0);
    // The reader takes command numbers as they are; 27 only goes when load checks them against the
    // program's commands.
    EXPECT_EQ(m.getCommand(1), 27);

    CShortCutMngr loaded;
    EXPECT_EQ(loadAtStartUp(path, loaded), "ショートカット集読み込み中にエラーが検出されました (err=72)");
    EXPECT_EQ(loaded.getObjByCommand(27), nullptr);   // not a command of this program
    EXPECT_EQ(loaded.getObjByCommand(50)->FKey, 'X'); // the skipped entry gets its default
    // Command 49, whose Shift key was dropped without a report, gets its default just like the
    // skipped one.
    EXPECT_EQ(loaded.getObjByCommand(49)->FKey, 'Y');
}

TEST(ShortCutFile, VersionsAndBareFiles) {
    TempDir dir;
    const std::string path = dir.file("k.qsl");
    struct Case {
        const char* body;
        float version;
    };
    // A decimal comma reads like a point. Info without the attribute and no Info at all both give
    // 1.0.
    const Case cases[] = {
        {"<Info ShortCutVersion=\"1.01\"/>", 1.01f},
        {"<Info ShortCutVersion=\"1,01\"/>", 1.01f},
        {"<Info/>", 1.0f},
        {"<ShortCut Command=\"55\" Key=\"46\" Shift=\"false\" Ctrl=\"false\" Alt=\"false\"/>", 1.0f}};
    for (const Case& c : cases) {
        writeText(path, std::string(kHead) + c.body + "</ShortCuts>");
        // A new manager for each case, so a version left from the case before can't hide one that
        // wasn't set.
        CShortCutMngr m;
        EXPECT_EQ(ReadShortCutXml(path, m), SHORTCUT_FILE_OK) << c.body;
        EXPECT_FLOAT_EQ(m.FVersion, c.version) << c.body;
    }
    // Only Info: no bindings; after loading every command has its entry.
    writeText(path, std::string(kHead) + "<Info ShortCutVersion=\"1.01\"/></ShortCuts>");
    CShortCutMngr m;
    m.shortCutPath = path;
    m.load();
    EXPECT_EQ(m.count(), SHORTCUT_ROWS - 1);
    EXPECT_EQ(m.getObjByCommand(16)->FKey, 'N');
    // Info without a version is the first format: delete gains Backspace,
    // the commands it knew stay unbound.
    writeText(path, std::string(kHead) + "<Info/></ShortCuts>");
    CShortCutMngr old;
    old.shortCutPath = path;
    old.load();
    // getIndex gives a position, negative when no entry matches, so this asks only that the
    // binding exists.
    EXPECT_GE(old.getIndex(55, vk::BACK, false, false, false), 0);
    // Only the version differs from the file before: with 1.01 command 16 gets its default 'N',
    // with 1.0 it stays without a key.
    EXPECT_EQ(old.getObjByCommand(16)->FKey, 0);
}

TEST(ShortCutFile, DamagedFilesGiveTheirCodeAndLeaveTheDefaults) {
    TempDir dir;
    const std::string path = dir.file("bad.qsl");
    // The fourth text holds a complete binding but never closes its root, and the last breaks off
    // inside a tag; what comes before the damage must not be taken.
    const std::string damaged[] = {
        "",
        "not xml at all",
        std::string(kHead) + "</ShortCuts>", // a root without children
        std::string(kHead) +
            "<ShortCut Command=\"16\" Key=\"78\" Shift=\"false\" Ctrl=\"true\" Alt=\"false\"/>",
        "<?xml version=\"1.0\"?><ShortCuts><Info/><ShortCut Command=\"16\"</ShortCuts>",
    };
    for (const std::string& text : damaged) {
        writeText(path, text);
        CShortCutMngr raw;
        EXPECT_EQ(ReadShortCutXml(path, raw), SHORTCUT_FILE_UNREADABLE) << text;
        EXPECT_EQ(raw.count(), 0) << text; // a broken file adds nothing

        ScopedUiServices ui;
        CShortCutMngr m;
        // An earlier binding of command 16 to 'Q'. The defaults have to replace it, not join it,
        // which the count and the first entry's "Ctrl+N" show.
        m.setData(0, smMenu, false, false, false, false, 'Q', 16, sbFile);
        m.load(path, m);
        ASSERT_EQ(ui.ui.warnings.size(), 1u) << text;
        EXPECT_EQ(ui.ui.warnings[0], "ショートカット集の読み込みに失敗しました (err=9)");
        CShortCutMngr defaults;
        defaults.initShortCutAll();
        // This form of load leaves just the defaults, without the keyless entries that load
        // without arguments adds after a failed read.
        ASSERT_EQ(m.count(), defaults.count());
        EXPECT_EQ(m.getKeyString(0), "Ctrl+N");
    }
    CShortCutMngr none;
    // The reader gives a missing file the same code as a damaged one; it is load that tells them
    // apart and stays silent when the file is missing.
    EXPECT_EQ(ReadShortCutXml(dir.file("missing.qsl"), none), SHORTCUT_FILE_UNREADABLE);
}

// A well-formed file is read up to the size limit; one byte more and it is
// refused whole, before a single binding is taken.
TEST(ShortCutFile, AFileLargerThanAnyBindingsFileIsRefused) {
    TempDir dir;
    const std::string path = dir.file("big.qsl");
    const std::string entry =
        "<ShortCut Command=\"16\" Key=\"78\" Shift=\"false\" Ctrl=\"true\" Alt=\"false\"/>\n";
    const std::string tail = "</ShortCuts>\n";
    // As many bindings as a file may hold (the root and Info are elements
    // too), then blank space up to the size.
    auto fileOf = [&](int64_t size) {
        std::string text = std::string(kHead) + "<Info ShortCutVersion=\"1.01\"/>\n";
        // Starts at 2 for the root and Info, which leaves kMaxShortCutElements - 2 bindings.
        for (int i = 2; i < kMaxShortCutElements; ++i) text += entry;
        // The size must be at least that of the text and tail together; a smaller one would turn
        // negative and then into a huge count of spaces.
        text.append(size_t(size - int64_t(text.size() + tail.size())), ' ');
        return text + tail;
    };
    const std::string atLimit = fileOf(kMaxShortCutFileBytes);
    ASSERT_EQ(int64_t(atLimit.size()), kMaxShortCutFileBytes);
    writeText(path, atLimit);
    CShortCutMngr read;
    EXPECT_EQ(ReadShortCutXml(path, read), SHORTCUT_FILE_OK);
    EXPECT_EQ(read.count(), kMaxShortCutElements - 2);
    // All the bindings read are the same one, so this also shows that the repair copes with
    // duplicates and keeps the key.
    read.repairAfterLoad();
    EXPECT_EQ(read.getObjByCommand(16)->FKey, 'N');

    writeText(path, fileOf(kMaxShortCutFileBytes + 1));
    CShortCutMngr refused;
    EXPECT_EQ(ReadShortCutXml(path, refused), SHORTCUT_FILE_UNREADABLE);
    EXPECT_EQ(refused.count(), 0);
    const std::string bytes = fileOf(kMaxShortCutFileBytes + 1);
    // The same text from memory, which shows that the limit doesn't depend on reading a file.
    EXPECT_EQ(ReadShortCutXmlData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), refused),
              SHORTCUT_FILE_UNREADABLE);
    EXPECT_EQ(refused.count(), 0);

    CShortCutMngr loaded;
    EXPECT_EQ(loadAtStartUp(path, loaded), "ショートカット集の読み込みに失敗しました (err=9)");
    // The defaults, then an entry without a key for every command they leave out.
    EXPECT_EQ(loaded.count(), 139 + (SHORTCUT_ROWS - 1) - 132);
    EXPECT_EQ(loaded.getKeyString(0), "Ctrl+N");
}

// Markup no bindings file holds is refused before the XML reader sees it:
// too many attributes on one element (which the reader would take time
// quadratic in), too many elements, or a document type declaration (which
// could add attributes of its own). Text inside quotes, comments and
// character data is not markup and does not count.
TEST(ShortCutFile, MarkupPastItsBoundsIsRefused) {
    const std::string entry =
        "<ShortCut Command=\"16\" Key=\"78\" Shift=\"false\" Ctrl=\"true\" Alt=\"false\"/>\n";
    // Short distinct names, so that many fit within the size limit.
    auto infoWith = [](int attributes) {
        std::string text = std::string(kHead) + "<Info ShortCutVersion=\"1.01\"";
        // Starts at 1 because ShortCutVersion is already the first attribute, so the element has
        // exactly the number asked for.
        for (int i = 1; i < attributes; ++i) {
            text += " a";
            // Writes i in base 36, lowest digit first, which gives each number its own name: 10
            // becomes "aa", 36 "a01" and 37 "a11". The leading letter is needed because an XML
            // name can't begin with a digit.
            for (int n = i; n > 0; n /= 36) text += "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
            text += "=''";
        }
        return text + "/>\n";
    };
    auto elements = [&](int count) { // root, Info and bindings
        std::string text = infoWith(1);
        // The root and Info are always there, so counts below 2 still give two elements.
        for (int i = 2; i < count; ++i) text += entry;
        return text + "</ShortCuts>\n";
    };
    // The document type case takes this text from 12 characters before the end of kHead, where the
    // root tag begins, so that its declaration stands between the XML line and the root.
    const std::string ok = infoWith(1) + entry + "</ShortCuts>\n";
    // Each bound is tried at its last accepted value and at the first refused one, so a limit off
    // by one in either direction fails a case.
    struct Case {
        const char* what;
        std::string text;
        int32_t code;
    } cases[] = {
        {"a plain file", ok, SHORTCUT_FILE_OK},
        {"attributes at the bound", infoWith(kMaxShortCutAttributes) + entry + "</ShortCuts>",
         SHORTCUT_FILE_OK},
        {"one attribute more", infoWith(kMaxShortCutAttributes + 1) + entry + "</ShortCuts>",
         SHORTCUT_FILE_UNREADABLE},
        {"a hostile element", infoWith(100000) + entry + "</ShortCuts>", SHORTCUT_FILE_UNREADABLE},
        {"elements at the bound", elements(kMaxShortCutElements), SHORTCUT_FILE_OK},
        {"one element more", elements(kMaxShortCutElements + 1), SHORTCUT_FILE_UNREADABLE},
        {"a document type",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE ShortCuts>\n" + ok.substr(std::strlen(kHead) - 12),
         SHORTCUT_FILE_UNREADABLE},
        {"markup signs in quotes, comments and character data",
         std::string(kHead) + "<!-- " + std::string(200, '=') + " <a/><b/> -->\n" +
             "<Info ShortCutVersion=\"1.01\" note='" + std::string(200, '=') + "&gt;'/>\n" + entry +
             "<![CDATA[" + std::string(200, '=') + "<c/>]]>\n</ShortCuts>\n",
         SHORTCUT_FILE_OK},
    };
    TempDir dir;
    const std::string path = dir.file("keyConfig.qsl");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeText(path, c.text);
        CShortCutMngr raw;
        EXPECT_EQ(ReadShortCutXml(path, raw), c.code);
        if (c.code != SHORTCUT_FILE_OK) {
            // The text holds a good binding too, and it must not get through when the file is
            // refused.
            EXPECT_EQ(raw.count(), 0);
            // At start-up the defaults stand and the user is told.
            CShortCutMngr started;
            EXPECT_EQ(loadAtStartUp(path, started), "ショートカット集の読み込みに失敗しました (err=9)");
            EXPECT_EQ(started.getKeyString(0), "Ctrl+N");
        } else {
            // Not an exact number, since the accepted cases hold from one binding up to the
            // element limit.
            EXPECT_GE(raw.count(), 1);
        }
    }
}

// The defaults that stand in for an unreadable file are never upgraded as an
// older file, even by a manager whose last file was one.
TEST(ShortCutFile, AnUnreadableFileAfterAnOlderOneGivesThePlainDefaults) {
    TempDir dir;
    const std::string older = dir.file("older.qsl"), broken = dir.file("broken.qsl");
    writeText(older, std::string(kHead) + "<Info/></ShortCuts>");
    writeText(broken, "not xml at all");
    auto commands = [](const CShortCutMngr& m) {
        std::vector<std::pair<uint16_t, uint16_t>> out;
        // Keeps the order as well, so two managers are equal only when the same bindings stand in
        // the same places.
        for (int i = 0; i < m.count(); ++i) out.emplace_back(m.getCommand(i), m.getKey(i));
        return out;
    };
    CShortCutMngr fresh;
    EXPECT_EQ(loadAtStartUp(broken, fresh), "ショートカット集の読み込みに失敗しました (err=9)");
    CShortCutMngr reused;
    EXPECT_EQ(loadAtStartUp(older, reused), "");
    // Fatal, because the test means nothing unless the manager really has read a first-format
    // file.
    ASSERT_FLOAT_EQ(reused.FVersion, 1.0f);
    // Drops the bindings between the loads, so a difference in the end could only come from other
    // state kept from the older file.
    reused.clear();
    EXPECT_EQ(loadAtStartUp(broken, reused), "ショートカット集の読み込みに失敗しました (err=9)");
    // If version 1.0 still counted, the defaults would be upgraded like an older file's bindings
    // and differ from those of the fresh manager.
    EXPECT_EQ(commands(reused), commands(fresh));
}

TEST(ShortCutFile, MissingFileTakesTheDefaultsSilentlyAndAFailedSaveKeepsTheBindings) {
    TempDir dir;
    ScopedUiServices ui;
    // The folder given here doesn't exist yet, so load finds no file and save has to make the
    // folder first.
    CShortCutMngr m((dir.path() / "preset").string());
    EXPECT_EQ(m.shortCutPath, (dir.path() / "preset" / "keyConfig.qsl").string());
    m.load();
    // Just the 139 default bindings: with no file at all, no keyless entries are added, unlike
    // after an unreadable one.
    EXPECT_EQ(m.count(), 139);
    EXPECT_TRUE(ui.ui.warnings.empty());
    m.deleteObj(0);
    EXPECT_TRUE(m.save()); // creates the preset folder
    EXPECT_TRUE(ui.ui.warnings.empty());
    CShortCutMngr back;
    EXPECT_EQ(ReadShortCutXml(m.shortCutPath, back), SHORTCUT_FILE_OK);
    // 139 defaults less the one deleted.
    EXPECT_EQ(back.count(), 138);
    const std::string written = fileText(m.shortCutPath);

    // A write that fails says so, and neither the bindings just chosen nor
    // the previous file are lost.
    m.deleteObj(0);
    // Saving to a given path doesn't create the folders above it, so this write must fail.
    EXPECT_FALSE(m.save((dir.path() / "no" / "such" / "folder.qsl").string(), m));
    ASSERT_EQ(ui.ui.warnings.size(), 1u);
    EXPECT_EQ(ui.ui.warnings[0], "ショートカット集の書き込みに失敗しました (err=8)");
    // Two bindings have been deleted from the 139, and the failed write must not bring them back.
    EXPECT_EQ(m.count(), 137);
    const std::string target = m.shortCutPath;
    m.shortCutPath = (dir.path() / "blocked").string();
    // The folder has another one inside it, so it can't simply be removed to make room for the
    // file.
    ASSERT_TRUE(std::filesystem::create_directories(dir.path() / "blocked" / "x"));
    EXPECT_FALSE(m.save()) << "a folder in the file's place cannot be written over";
    EXPECT_EQ(m.count(), 137);
    // Still the text with 138 bindings from the save that worked.
    EXPECT_EQ(fileText(target), written);
}

TEST(QtKeys, OneTableBothWays) {
    struct Case {
        int qt;
        bool keypad;
        int32_t vk;
    };
    // Only pairs that convert both ways belong here, as each row is checked in both directions;
    // the keypad flag separates rows that share a Qt key, such as the two for 5.
    const Case cases[] = {{Qt::Key_A, false, 'A'},
                          {Qt::Key_5, false, '5'},
                          {Qt::Key_5, true, vk::NUMPAD0 + 5},
                          {Qt::Key_Plus, true, vk::ADD},
                          {Qt::Key_Equal, false, vk::OEM_PLUS},
                          {Qt::Key_Minus, false, vk::OEM_MINUS},
                          {Qt::Key_Minus, true, vk::SUBTRACT},
                          {Qt::Key_BracketRight, false, vk::OEM_6},
                          {Qt::Key_F12, false, vk::F12},
                          {Qt::Key_Delete, false, vk::DELETE_},
                          {Qt::Key_Return, false, vk::RETURN},
                          {Qt::Key_Semicolon, false, vk::OEM_1}};
    for (const Case& c : cases) {
        EXPECT_EQ(virtualKeyFromQt(c.qt, c.keypad), c.vk) << c.qt;
        QtKeyOf back = qtKeyFromVirtualKey(c.vk);
        EXPECT_EQ(back.key, c.qt) << c.vk;
        EXPECT_EQ(back.keypad, c.keypad) << c.vk;
    }
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_Plus, false), vk::OEM_PLUS); // the shifted face of "="
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_Home, true), vk::HOME);      // keypad keys without a row of their own
    // A key with no counterpart gives 0, which callers can tell from any real key.
    EXPECT_EQ(virtualKeyFromQt(Qt::Key_Launch0, false), 0);
    // For an event the keypad flag comes from its modifiers: the same plus key is ADD with
    // KeypadModifier and OEM_PLUS without it.
    EXPECT_EQ(virtualKeyOfKeyEvent(
                  QKeyEvent(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier)),
              vk::ADD);
    EXPECT_EQ(virtualKeyOfKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier)),
              vk::OEM_PLUS);
    // Every named key the shortcut rules accept has a Qt key (the second
    // backslash of some layouts shares the first one's).
    for (int key = 1; key < 256; ++key) {
        if (checkVirtualKey(uint16_t(key)) && !keyName(uint16_t(key)).empty() && key != vk::OEM_102) {
            EXPECT_NE(qtKeyFromVirtualKey(key).key, 0) << key;
        }
    }
}

class ShortCutActions : public ::testing::Test {
protected:
    void SetUp() override {
        keys.initShortCutAll();
        // The order fixes the indexes used by the tests: actions[0] is command 0, [1] is 48, [2]
        // is 208, [3] is 225 and [4] is 24.
        for (uint16_t tag : {uint16_t(0), uint16_t(48), uint16_t(208), uint16_t(225), uint16_t(24)}) {
            auto* a = new QAction(QString("cmd%1\tstale").arg(tag), &owner);
            // This key and the "stale" part of the caption are there to be removed by
            // setShortCutKey.
            a->setShortcut(QKeySequence("Ctrl+K"));
            setActionTag(a, tag);
            // Notes each command that really runs, so a test can tell a key that was handled from
            // an action that was triggered.
            QObject::connect(a, &QAction::triggered, [this, tag] { ran.push_back(tag); });
            actions.push_back(a);
        }
    }
    QObject owner;
    QList<QAction*> actions;
    CShortCutMngr keys;
    std::vector<uint16_t> ran;
    ScopedUiServices ui;
};

TEST_F(ShortCutActions, UndoDisabledFallsThrough) {
    // executeShortCutKey takes no modifiers as arguments, so Ctrl has to be held in the recorded
    // key state.
    ui.ui.pressKey(vk::CONTROL);
    bool refreshed = false;
    // Turns off command 48 and turns on every other action it is called with.
    auto disableUndo = [&](QAction* a) {
        refreshed = true;
        a->setEnabled(actionTag(a) != 48);
    };
    // The refresh must come before the enabled state is looked at; otherwise undo, still enabled
    // at this point, would run.
    EXPECT_FALSE(executeShortCutKey(&keys, actions, 'Z', disableUndo));
    EXPECT_TRUE(refreshed);
    EXPECT_TRUE(ran.empty());
    // With an empty callback nothing refreshes the action, so it stays disabled from the call
    // before.
    EXPECT_TRUE(executeShortCutKey(&keys, actions, 'Z', {}) == false); // still disabled
    actions[1]->setEnabled(true);
    EXPECT_TRUE(executeShortCutKey(&keys, actions, 'Z', {}));
    EXPECT_EQ(ran, std::vector<uint16_t>{48});
    ui.ui.releaseKey(vk::CONTROL);
    EXPECT_FALSE(executeShortCutKey(&keys, actions, 'Z', {})); // plain Z is no binding
    // Without a manager there is nothing to look up, and the key counts as not handled.
    EXPECT_FALSE(executeShortCutKey(nullptr, actions, 'Z', {}));
    // A tool key finds no action: left to the tool palette.
    EXPECT_FALSE(executeShortCutKey(&keys, actions, 'A', {}));
}

TEST_F(ShortCutActions, AltRoad) {
    // Here the modifiers are arguments: Shift, Alt, Ctrl. Plain Enter is refused although it is
    // the key of command 225, whose action is present.
    EXPECT_FALSE(executeShortCutKeyAlt(&keys, actions, vk::RETURN, false, false, false, {}));
    // Shift+Ctrl+Enter stops playback (237): no action here.
    EXPECT_FALSE(executeShortCutKeyAlt(&keys, actions, vk::RETURN, true, false, true, {}));
    // Binds Alt+Enter to a command whose action exists and is enabled, so the refusal below can't
    // come from a missing binding.
    keys.setData(0, smMenu, false, true, false, false, vk::RETURN, 225, sbView);
    EXPECT_FALSE(executeShortCutKeyAlt(&keys, actions, vk::RETURN, false, true, false, {}));
    EXPECT_TRUE(ran.empty());
    // Command 208 also answers to F5, which is vk::F1 + 4. Its disabled action still counts as
    // handled here, whereas executeShortCutKey returns false for a disabled one.
    actions[2]->setEnabled(false);
    EXPECT_TRUE(
        executeShortCutKeyAlt(&keys, actions, vk::F1 + 4, false, false, false, {})); // handled, not run
    EXPECT_TRUE(ran.empty());
    CShortCutMngr empty;
    // The same key without bindings isn't handled, so the result above came from the binding and
    // not from the key itself.
    EXPECT_FALSE(executeShortCutKeyAlt(&empty, actions, vk::F1 + 4, false, false, false, {}));
}

TEST_F(ShortCutActions, CaptionsShowTheFirstKey) {
    setShortCutKey(&keys, actions);
    // Without a key the old text after the tab goes but the tab stays.
    EXPECT_EQ(actions[0]->text(), "cmd0\t");
    EXPECT_EQ(actions[1]->text(), "cmd48\tCtrl+Z");
    EXPECT_EQ(actions[2]->text(), "cmd208\tCtrl+Num +");
    EXPECT_EQ(actions[3]->text(), "cmd225\tEnter");
    EXPECT_EQ(actions[4]->text(), "cmd24\t");
    // Qt would trigger an action by its own shortcut, past executeShortCutKey, so the Ctrl+K from
    // SetUp must be gone.
    for (QAction* a : actions) EXPECT_TRUE(a->shortcut().isEmpty());
    CShortCutMngr empty;
    actions[1]->setText("keep\tme");
    setShortCutKey(&empty, actions);
    // A manager without any bindings leaves the captions alone instead of emptying them.
    EXPECT_EQ(actions[1]->text(), "keep\tme");
}
