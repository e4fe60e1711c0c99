// The recent-files list: its order and limit, names that differ only in case,
// its values in the settings store and what a damaged store gives back; the
// path shortening of its menu captions; the captions of the main actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/mainActions.h"
#include "app/recentFiles.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

namespace {

using Names = std::vector<std::string>;
const std::string kKey = "Software\\hollowmere\\VELDRANEZUL";
const std::string kSub = "fileMRU";
// The tests that look straight into the store use this joined path, while Save and Load get the
// two halves. A list that joined them differently would fail those tests.
const std::string kPath = kKey + "\\" + kSub;

// Names that differ in their number and not just in case, so the list never takes two of them for
// one entry and their order can be read off.
std::string file(int i) {
    return "/home/u/draw/file" + std::to_string(i) + ".qsi";
}

// Each insert goes to index 0, so the newest name is first. The tenth pushes file(1) off the end
// and leaves file(10) down to file(2). That insert adds one name and drops another yet sends a
// single notice, which is why ten inserts give exactly ten changes.
TEST(RecentFiles, TheTenthFileDropsTheOldestAndTheListNeverHoldsMoreThanNine) {
    TMRUFileList list(9);
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    for (int i = 1; i <= 10; ++i) list.InsertItem(0, file(i));
    ASSERT_EQ(list.count(), 9);
    EXPECT_EQ(list.items().front(), file(10));
    EXPECT_EQ(list.items().back(), file(2));
    EXPECT_EQ(list.indexOf(file(1)), -1);
    EXPECT_EQ(changes, 10);
}

TEST(RecentFiles, AReopenedFileMovesToTheTopWhateverItsCase) {
    TMRUFileList list(9);
    // Inserting at the top reverses the order: the list starts as c, ＭＡＮＧＡ, Bild-Ä, A.
    for (const char* n : {"/d/A.qsi", "/d/Bild-Ä.png", "/d/ＭＡＮＧＡ.qsi", "/d/c.qsi"})
        list.InsertItem(0, n);
    // The rows share one list, so each expected order builds on the row before, and moving or
    // removing a row changes what the later ones must expect. A reopened name keeps the spelling
    // it was first stored with: opening "/d/a.QSI" brings "/d/A.qsi" to the top.
    struct Case {
        const char* opened;
        Names after;
    } cases[] = {
        {"/d/a.QSI", {"/d/A.qsi", "/d/c.qsi", "/d/ＭＡＮＧＡ.qsi", "/d/Bild-Ä.png"}},
        {"/D/BILD-ä.PNG", {"/d/Bild-Ä.png", "/d/A.qsi", "/d/c.qsi", "/d/ＭＡＮＧＡ.qsi"}},
        {"/d/ｍａｎｇａ.qsi", {"/d/ＭＡＮＧＡ.qsi", "/d/Bild-Ä.png", "/d/A.qsi", "/d/c.qsi"}},
        // Already first: nothing moves.
        {"/d/ＭＡＮＧＡ.QSI", {"/d/ＭＡＮＧＡ.qsi", "/d/Bild-Ä.png", "/d/A.qsi", "/d/c.qsi"}},
        // A different name is new, even when only one letter differs.
        {"/d/b.qsi", {"/d/b.qsi", "/d/ＭＡＮＧＡ.qsi", "/d/Bild-Ä.png", "/d/A.qsi", "/d/c.qsi"}},
    };
    for (const Case& c : cases) {
        list.InsertItem(0, c.opened);
        EXPECT_EQ(list.items(), c.after) << c.opened;
    }
}

TEST(RecentFiles, AppendReplaceAndRemoveKeepOneEntryPerName) {
    TMRUFileList list(3);
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    list.AddStrings({"/a", "/b", "/A", "/c", "/d"});
    EXPECT_EQ(list.items(), (Names{"/a", "/b", "/c"})) << "'/A' moved '/a' to the top; '/d' fell off the end";
    EXPECT_EQ(changes, 1) << "one notice for the whole batch";
    // An index beyond the end counts as the end. The list is full, so the new name lands in fourth
    // place and is cut off at once.
    list.InsertItem(99, "/e");
    EXPECT_EQ(list.items(), (Names{"/a", "/b", "/c"})) << "inserted past the end, then dropped as the oldest";
    // Here "/e" has a place inside the limit, so it stays and "/c", pushed to fourth place, drops
    // out.
    list.InsertItem(1, "/e");
    EXPECT_EQ(list.items(), (Names{"/a", "/e", "/b"}));
    // The old name is found without regard to case, and the new one takes its position instead of
    // going to the top.
    list.ReplaceItem("/E", "/f");
    EXPECT_EQ(list.items(), (Names{"/a", "/f", "/b"}));
    // Names that are not in the list change nothing: "/g" is not added in place of the missing
    // one. The check after the last removal covers these calls too.
    list.ReplaceItem("/none", "/g");
    list.RemoveItem("/none");
    list.RemoveItem("/B");
    EXPECT_EQ(list.items(), (Names{"/a", "/f"}));
}

TEST(RecentFiles, TheListGoesIntoTheStoreAndComesBackAndAShorterOneLeavesNoOldValues) {
    TempDir dir;
    TRegistryStore store(dir.file("settings.ini"));
    TMRUFileList list(9);
    for (int i = 1; i <= 9; ++i) list.InsertItem(0, file(i));
    ASSERT_TRUE(list.Save(store, kKey, kSub));
    // Save puts the values into the store object; this second step writes them to the file that
    // the next store loads. Without it the reload would find no list.
    ASSERT_TRUE(store.save());

    TRegistryStore again(dir.file("settings.ini"));
    ASSERT_TRUE(again.load());
    TMRUFileList back(9);
    ASSERT_TRUE(back.Load(again, kKey, kSub));
    EXPECT_EQ(back.items(), list.items());

    // The store still holds path0 to path8 from the first list. Saving three names must remove
    // path3 to path8, or the next Load would bring six old files back.
    TMRUFileList three(9);
    for (int i = 1; i <= 3; ++i) three.InsertItem(0, file(i));
    ASSERT_TRUE(three.Save(again, kKey, kSub));
    TRegistry reg(again);
    ASSERT_TRUE(reg.OpenKey(kPath, false));
    EXPECT_EQ(reg.GetValueNames(), (Names{"path0", "path1", "path2"}));
    std::string v;
    EXPECT_TRUE(reg.ReadString("path0", v));
    // Numbering follows the list from the top, so path0 is the newest name, the third one
    // inserted.
    EXPECT_EQ(v, file(3));

    // An empty key or an empty subkey is refused with false, in saving as in loading.
    EXPECT_FALSE(three.Save(again, "", kSub));
    EXPECT_FALSE(back.Load(again, kKey, ""));
}

// A store edited by hand or damaged: whatever it holds, the list gets only
// usable names, each once, in the order of their numbers, at most nine.
TEST(RecentFiles, HostileStoredValuesGiveOnlyUsableNames) {
    // With its slash this is one character over kMaxStoredPath, the shortest name that must be
    // dropped for its length.
    const std::string tooLong = "/" + std::string(TMRUFileList::kMaxStoredPath, 'x');
    struct Value {
        const char* name;
        TRegValue value;
    };
    auto text = [](const std::string& s) {
        TRegValue v;
        v.type = rdString;
        v.text = s;
        return v;
    };
    TRegValue number;
    number.type = rdInteger;
    number.dword = 7;
    TRegValue binary;
    binary.type = rdBinary;
    // The bytes spell "/b", a usable name if the kind of the value were ignored. Its row expects
    // no such entry, so the type has to be checked before the content.
    binary.bytes = {'/', 'b'};
    // Names are matched without regard to case, so "PATH4" counts, but what follows "path" must be
    // a short run of digits: "X", nothing, "-1" and eight digits are passed over. Sorting is by
    // number, since as text path10 would come before path2. Of two names equal but for case, the
    // lower number's spelling stays.
    struct Case {
        const char* what;
        std::vector<Value> values;
        Names expected;
    } cases[] = {
        {"nothing stored", {}, {}},
        {"gaps in the numbering",
         {{"path7", text("/c")}, {"path0", text("/a")}, {"path3", text("/b")}},
         {"/a", "/b", "/c"}},
        {"numbers above nine sort by value",
         {{"path10", text("/k")}, {"path2", text("/c")}, {"path1", text("/b")}},
         {"/b", "/c", "/k"}},
        {"empty and overlong values",
         {{"path0", text("")}, {"path1", text(tooLong)}, {"path2", text("/ok")}},
         {"/ok"}},
        {"a repeated name, in another case",
         {{"path0", text("/Same")}, {"path1", text("/same")}, {"path2", text("/x")}},
         {"/Same", "/x"}},
        {"values of other kinds and other names",
         {{"path0", number},
          {"path1", binary},
          {"pathX", text("/p")},
          {"path", text("/q")},
          {"path-1", text("/r")},
          {"path12345678", text("/s")},
          {"MRU Items", text("/t")},
          {"PATH4", text("/u")}},
         {"/u"}},
        {"more than nine",
         {{"path0", text("/0")},
          {"path1", text("/1")},
          {"path2", text("/2")},
          {"path3", text("/3")},
          {"path4", text("/4")},
          {"path5", text("/5")},
          {"path6", text("/6")},
          {"path7", text("/7")},
          {"path8", text("/8")},
          {"path9", text("/9")},
          {"path11", text("/11")}},
         {"/0", "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        TRegistryStore store(dir.file("settings.ini"));
        // In the row without values this is the one call that touches the key. Load still returns
        // true there and gives an empty list.
        store.key(kPath, true);
        for (const Value& v : c.values) ASSERT_TRUE(store.setValue(kPath, v.name, v.value));
        TMRUFileList list(9);
        // Load replaces the list instead of adding to it: this entry is in none of the expected
        // results, not even when nothing is stored.
        list.InsertItem(0, "/was there before");
        ASSERT_TRUE(list.Load(store, kKey, kSub)) << c.what;
        EXPECT_EQ(list.items(), c.expected) << c.what;
    }
}

// Each letter is compared with one letter, so "ß" never equals "SS". × and ÷ lie 0x20 apart in
// Latin-1, just as its upper and lower case letters do, so a plain offset over that range would
// wrongly make them equal. Half and full width kana differ in width, not in case, and a trailing
// space counts.
TEST(RecentFiles, NamesCompareWithoutCaseOnlyLetterByLetter) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"/Foo/Bar.QSI", "/foo/bar.qsi", true},
        {"Ärger.png", "ärger.PNG", true},
        {"ΑΒΓ", "αβγ", true},
        {"ДОМ", "дом", true},
        {"ＡＢＣ", "ａｂｃ", true},
        {"絵.qsi", "絵.QSI", true},
        {"a.qsi", "a.qsi ", false},
        {"a×b", "a÷b", false},
        {"ｱ", "ア", false},
        {"", "", true},
        {"ß", "SS", false},
    };
    for (const Case& c : cases) EXPECT_EQ(sameTextNoCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(RecentFiles, LongPathsGiveWayFolderByFolderThenTheNameIsCut) {
    // Measuring in bytes lets the limits be worked out by hand. The first path is 30 bytes: at 29
    // "/..." replaces "/home" and fits exactly; at 20 "/.../work/a.qsi" needs 15, while keeping
    // "pictures" would need 24. Width 0 means no limit. At 14, three kana and the dots take 12
    // bytes and a fourth would make 15. The dots alone are the least that is shown, even when 2 is
    // too narrow for them.
    const auto bytes = [](const std::string& s) { return int32_t(s.size()); };
    struct Case {
        std::string path;
        int32_t width;
        std::string shown;
    } cases[] = {
        {"/home/user/pictures/work/a.qsi", 0, "/home/user/pictures/work/a.qsi"},
        {"/home/user/pictures/work/a.qsi", 30, "/home/user/pictures/work/a.qsi"},
        {"/home/user/pictures/work/a.qsi", 29, "/.../user/pictures/work/a.qsi"},
        {"/home/user/pictures/work/a.qsi", 20, "/.../work/a.qsi"},
        {"/home/user/pictures/work/a.qsi", 11, "/.../a.qsi"},
        {"/home/user/pictures/work/a.qsi", 8, "a.qsi"},
        {"/home/user/pictures/work/a.qsi", 4, "a..."},
        {"rel/dir/name.png", 12, ".../name.png"},
        // Cut on whole characters: three bytes each.
        {"/d/あいうえお.qsi", 14, "あいう..."},
        {"/d/あいうえお.qsi", 2, "..."},
    };
    for (const Case& c : cases) EXPECT_EQ(shortenPathForMenu(c.path, c.width, bytes), c.shown) << c.width;
}

TEST(MainActions, EveryActionHasACaptionAndTheHelpActionsNameTheProduct) {
    for (uint16_t i = 0; i < kMainActionCount; ++i)
        EXPECT_FALSE(mainActionCaption(eMainAction(i)).empty()) << kMainActionDefs[i].name;
    EXPECT_EQ(mainActionCaption(actAboutBox), "Fennomar ZUL について(&A)...");
    // A "%s" still in the text would mean the name was never put into the caption.
    EXPECT_EQ(mainActionCaption(actWebHomePage).find("%s"), std::string::npos);
    EXPECT_EQ(mainActionCaption(actOpenHtmlHelp), "ヘルプ(&H)...");
    // One past the last action gives an empty caption, so an index at the count is answered and
    // not looked up in the table.
    EXPECT_EQ(mainActionCaption(kMainActionCount), "");
}

} // namespace
