// The per-user settings store and the typed value functions over it.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/RegUty.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

namespace {

// Exercises the settings store by filling it through TRegistry, saving it and loading it into a
// second store, and by handing parse() a text directly. A TRegistry works on one store and on the
// key it opened last, so each test opens a key before it expects a value to be written or read.
// Tests that load or save do so inside a TempDir; the rest stay in memory under a path that is
// never opened. A store is loaded before it is saved, because one whose load failed refuses to
// save. The typed functions are tested on a fixture whose key is already open.
std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the whole text is on disk
// before a store loads it. Earlier content is replaced.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

const char* const kKey = "Software\\hollowmere\\VELDRANEZUL\\config";

// Every kind of value, with the characters the file format must escape.
void fillAllKinds(TRegistryStore& store) {
    TRegistry reg(store);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    EXPECT_TRUE(reg.WriteInteger("zero", 0));
    EXPECT_TRUE(reg.WriteInteger("min", std::numeric_limits<int32_t>::min()));
    EXPECT_TRUE(reg.WriteInteger("minusOne", -1));
    EXPECT_TRUE(reg.WriteString("empty", ""));
    // Quotes, backslashes, line breaks and = ; [ ] all mean something in the file, so a missing
    // escape would end the value early or start another line. The = after \x7f also ends that C++
    // hex escape, which would swallow a following hex digit.
    EXPECT_TRUE(reg.WriteString("tricky", "a \"quoted\" C:\\path\n\r\t\x01\x7f=;[x] 警告"));
    // The name is quoted in the file as well, so its end must be found by the escapes and not by
    // the first quote or equals sign.
    EXPECT_TRUE(reg.WriteString("name with \"quote\" = and \\", "v"));
    EXPECT_TRUE(reg.WriteExpandString("expand", "$HOME/x"));
    const uint8_t bytes[] = {0, 0xFF, 0x10, 0x3F};
    EXPECT_TRUE(reg.WriteBinaryData("bin", bytes, sizeof bytes));
    // A null pointer with length 0 stores a value that exists and is empty, which is not the same
    // as a missing one.
    EXPECT_TRUE(reg.WriteBinaryData("binEmpty", nullptr, 0));
    // Moves the same TRegistry to a second key, so the file has to hold more than one key section.
    ASSERT_TRUE(reg.OpenKey("Software\\hollowmere\\VELDRANEZUL\\fileMRU", true));
    EXPECT_TRUE(reg.WriteString("path0", "/home/u/a.png"));
}

void expectAllKinds(TRegistryStore& store) {
    TRegistry reg(store);
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    // Starts at neither 0 nor any other expected value, so a read that returns true without
    // storing anything is caught.
    int32_t i = 7;
    EXPECT_TRUE(reg.ReadInteger("zero", i));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(reg.ReadInteger("min", i));
    EXPECT_EQ(i, std::numeric_limits<int32_t>::min());
    EXPECT_TRUE(reg.ReadInteger("minusOne", i));
    EXPECT_EQ(i, -1);
    std::string s = "x";
    EXPECT_TRUE(reg.ReadString("empty", s));
    EXPECT_EQ(s, "");
    EXPECT_TRUE(reg.ReadString("tricky", s));
    EXPECT_EQ(s, "a \"quoted\" C:\\path\n\r\t\x01\x7f=;[x] 警告");
    EXPECT_TRUE(reg.ReadString("name with \"quote\" = and \\", s));
    EXPECT_EQ(s, "v");
    // ReadString accepts plain and expandable strings alike, so only the type shows that the kind
    // survived.
    EXPECT_EQ(reg.GetDataType("expand"), rdExpandString);
    EXPECT_TRUE(reg.ReadString("expand", s));
    EXPECT_EQ(s, "$HOME/x"); // taken as stored, never expanded
    std::vector<uint8_t> b;
    EXPECT_TRUE(reg.ReadBinaryData("bin", b));
    EXPECT_EQ(b, (std::vector<uint8_t>{0, 0xFF, 0x10, 0x3F}));
    // b still holds the four bytes of "bin", so this also shows that reading an empty value clears
    // the output.
    EXPECT_TRUE(reg.ReadBinaryData("binEmpty", b));
    EXPECT_TRUE(b.empty());
    ASSERT_TRUE(reg.OpenKey("Software\\hollowmere\\VELDRANEZUL\\fileMRU", false));
    EXPECT_TRUE(reg.ReadString("path0", s));
    EXPECT_EQ(s, "/home/u/a.png");
}

TEST(Registry, EveryKindSurvivesTheFile) {
    TempDir dir;
    std::string file = dir.file("deep/er/settings.ini"); // folders made on save
    TRegistryStore a(file);
    ASSERT_TRUE(a.load());
    fillAllKinds(a);
    ASSERT_TRUE(a.save()) << a.lastError();
    TRegistryStore b(file);
    ASSERT_TRUE(b.load());
    EXPECT_EQ(b.badLines(), 0);
    expectAllKinds(b);
    // Comparing the whole text also catches extra keys or values, which the reads by name above
    // would miss.
    EXPECT_EQ(b.serialise(), a.serialise());
}

// A file written by hand from the format: each kind, and the lines a damaged
// file may hold, which cost only themselves.
TEST(Registry, ReadsAHandWrittenFileAndSkipsDamagedLines) {
    const std::string text = "; comment\r\n"
                             "\"orphan\"=dword:00000001\n" // no key yet
                             "[\\Software\\hollowmere\\VELDRANEZUL\\config\\]\n"
                             "\"gridW\"=dword:00000020\n"
                             "\"neg\"=dword:FFFFFFFF\n"
                             "\"short\"=dword:1234\n"      // not 8 digits
                             "\"badHex\"=dword:0000002g\n" // not hex
                             "\"text\"=\"a\\\\b\\\"c\\x41\"\n"
                             "\"open\"=\"no end\n"
                             "\"escape\"=\"\\q\"\n"
                             "\"dbl\"=hex:9a,99,99,99,99,99,b9,3f\n"
                             "\"badBin\"=hex:9a,9\n"
                             "\"trail\"=hex:9a,\n"
                             "\"after\"=\"x\" junk\n"
                             "noquote=dword:00000001\n"
                             "[]\n"
                             "\"lost\"=dword:00000001\n"; // its key line was bad
    TRegistryStore s("/nonexistent/unused");
    s.parse(text);
    // The eleven are orphan, short, badHex, open, escape, badBin, trail, after, noquote, the empty
    // key line and lost. The comment line is not counted, and neither is the key line with its
    // outer backslashes, which are dropped.
    EXPECT_EQ(s.badLines(), 11);
    TRegistry reg(s);
    ASSERT_TRUE(reg.OpenKey("software\\HOLLOWMERE\\veldranezul\\CONFIG", false));
    // The names come back in alphabetical order, not in the order of the file, where dbl stands
    // last.
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"dbl", "gridW", "neg", "text"}));
    int32_t v = 0;
    EXPECT_TRUE(reg.ReadInteger("GRIDW", v));
    EXPECT_EQ(v, 32);
    EXPECT_TRUE(reg.ReadInteger("neg", v));
    EXPECT_EQ(v, -1);
    std::string t;
    EXPECT_TRUE(reg.ReadString("text", t));
    // In the file the value reads a\\b\"c\x41: an escaped backslash, an escaped quote and a hex
    // escape for A.
    EXPECT_EQ(t, "a\\b\"cA");
    float f = 0;
    // The eight bytes are a double with its lowest byte first, 0x3FB999999999999A, which is 0.1
    // and narrows to 0.1f.
    EXPECT_TRUE(regReadFloat(reg, "dbl", f, 5.0f));
    EXPECT_EQ(f, 0.1f);
}

TEST(Registry, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
    TRegistryStore s("/nonexistent/unused");
    TRegistry reg(s);
    EXPECT_FALSE(reg.OpenKey("A\\B", false));
    EXPECT_FALSE(reg.WriteInteger("x", 1)); // no key open
    ASSERT_TRUE(reg.OpenKey("A\\B", true));
    EXPECT_TRUE(reg.WriteInteger("useFont", 1));
    EXPECT_TRUE(reg.WriteInteger("USEFONT", 2));
    // The second write replaced the value 1 with 2 under the name first given, and added no second
    // entry.
    EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"useFont"});
    int32_t v = 0;
    EXPECT_TRUE(reg.ReadInteger("usefont", v));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(s.keyExists("a\\b"));
    EXPECT_TRUE(reg.DeleteValue("UseFont"));
    EXPECT_FALSE(reg.DeleteValue("UseFont"));
    EXPECT_FALSE(reg.ValueExists("useFont"));
    EXPECT_FALSE(reg.OpenKey("A\nB", true)); // would break its line of the file
}

TEST(Registry, AFileItCannotReadIsNeverSavedOver) {
    TempDir dir;
    std::string file = dir.file("settings.ini");
    // 17 MiB of semicolons form one comment line, so nothing but the size can make the load fail.
    std::string big(17 << 20, ';');
    writeText(file, big);
    TRegistryStore s(file);
    EXPECT_FALSE(s.load());
    EXPECT_EQ(s.lastError(), rsTooLarge);
    TRegistry reg(s);
    // The store can still be used in memory after a failed load; only saving is refused.
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteInteger("x", 1);
    EXPECT_FALSE(s.save());
    EXPECT_EQ(s.lastError(), rsNotLoaded);
    EXPECT_EQ(std::filesystem::file_size(file), big.size());

    std::filesystem::remove(file);
    std::filesystem::create_directory(file); // a folder where the file belongs
    TRegistryStore d(file);
    EXPECT_FALSE(d.load());
    EXPECT_EQ(d.lastError(), rsUnreadable);
}

// Two processes with the same settings: each save lays only its own
// changes over the file, value by value, as the registry would.
TEST(Registry, SavesKeepWhatAnotherProcessWroteMeanwhile) {
    TempDir dir;
    std::string file = dir.file("settings.ini");
    // Both load before the file exists, so neither holds in memory what the other writes later.
    TRegistryStore a(file), b(file);
    ASSERT_TRUE(a.load());
    ASSERT_TRUE(b.load());
    {
        TRegistry reg(a);
        ASSERT_TRUE(reg.OpenKey("Software\\hollowmere\\VELDRANEZUL\\fileMRU", true));
        reg.WriteString("path0", "/a.png");
        reg.WriteString("path1", "/b.png");
    }
    ASSERT_TRUE(a.save());
    {
        TRegistry reg(b);
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteInteger("undoMax", 5);
        ASSERT_TRUE(reg.OpenKey("Software\\hollowmere\\VELDRANEZUL\\fileMRU", true));
        reg.WriteString("path0", "/c.png"); // the later writer of a value wins
        reg.WriteString("path2", "/d.png");
    }
    // The file now holds undoMax=5, path0=/c.png, path1 from a, and path2.
    ASSERT_TRUE(b.save());
    {
        TRegistry reg(a);
        ASSERT_TRUE(reg.OpenKey("Software\\hollowmere\\VELDRANEZUL\\fileMRU", true));
        EXPECT_TRUE(reg.DeleteValue("path1"));
        // b wrote this one after a loaded: a's delete reaches it all the same.
        EXPECT_FALSE(reg.DeleteValue("path2"));
    }
    ASSERT_TRUE(a.save());
    TRegistryStore c(file);
    ASSERT_TRUE(c.load());
    TRegistry reg(c);
    ASSERT_TRUE(reg.OpenKey("Software\\hollowmere\\VELDRANEZUL\\fileMRU", false));
    // a deleted path1 and path2. It had already saved its own path0 and has not changed it since,
    // so this save leaves b's /c.png in place.
    EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"path0"});
    std::string s;
    EXPECT_TRUE(reg.ReadString("path0", s));
    EXPECT_EQ(s, "/c.png");
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    int32_t v = 0;
    EXPECT_TRUE(reg.ReadInteger("undoMax", v));
    EXPECT_EQ(v, 5);
    // The saving store now holds the merged file too.
    EXPECT_EQ(a.serialise(), c.serialise());

    // A file that went bad after the load is kept, not written over.
    writeText(file, std::string(17 << 20, ';'));
    TRegistry w(a);
    ASSERT_TRUE(w.OpenKey(kKey, true));
    w.WriteInteger("x", 1);
    // a loaded well at first, so the refusal comes from save reading the file again to merge into
    // it.
    EXPECT_FALSE(a.save());
    EXPECT_EQ(std::filesystem::file_size(file), size_t(17 << 20));
}

TEST(Registry, SaveFailsWhereNoFolderCanBeMade) {
    TempDir dir;
    writeText(dir.file("plain"), "not a folder");
    // The path needs a folder where a regular file already stands.
    TRegistryStore s(dir.file("plain/settings.ini"));
    ASSERT_TRUE(s.load()); // nothing there: a fresh profile
    TRegistry reg(s);
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteInteger("x", 1);
    EXPECT_FALSE(s.save());
    EXPECT_EQ(s.lastError(), rsWriteFailed);
    EXPECT_EQ(readText(dir.file("plain")), "not a folder");
}

TEST(Registry, DefaultFileFollowsTheConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because setenv may invalidate the pointer getenv returned.
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(TRegistryStore::defaultFileName(), "/cfg/hollowmere/VELDRANEZUL/settings.ini");
    setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/tmp";
    EXPECT_EQ(TRegistryStore::defaultFileName(), home + "/.config/hollowmere/VELDRANEZUL/settings.ini");
    // The environment is shared by the whole process, so it is put back for later tests; a
    // variable that was not set is removed, not left empty. The checks above are EXPECTs, so a
    // failure still gets here.
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// ---- the typed functions ----

struct TypedFixture : ::testing::Test {
    // Must stay declared before reg, which is constructed from it.
    TRegistryStore store{"/nonexistent/unused"};
    TRegistry reg{store};
    // ASSERT needs a function returning void, so the key is opened here and not in a constructor.
    // If it fails, the test body is not run.
    void SetUp() override { ASSERT_TRUE(reg.OpenKey(kKey, true)); }
};

TEST_F(TypedFixture, MissingGivesTheDefaultAndWrittenGivesTheValue) {
    int32_t i = 5;
    bool b = false;
    float f = 0;
    std::string s;
    uint32_t u = 0;
    // Each variable starts with something other than its default, which shows that the default is
    // stored even though the call returns false.
    EXPECT_FALSE(regReadInteger(reg, "i", i, -7));
    EXPECT_EQ(i, -7);
    EXPECT_FALSE(regReadBool(reg, "b", b, true));
    EXPECT_TRUE(b);
    EXPECT_FALSE(regReadFloat(reg, "f", f, 1.5f));
    EXPECT_EQ(f, 1.5f);
    EXPECT_FALSE(regReadString(reg, "s", s, "def"));
    EXPECT_EQ(s, "def");
    EXPECT_FALSE(regReadUInteger(reg, "u", u, 0x80000000u));
    EXPECT_EQ(u, 0x80000000u);

    EXPECT_TRUE(regWriteInteger(reg, "i", 42));
    EXPECT_TRUE(regWriteBool(reg, "b", false));
    EXPECT_TRUE(regWriteFloat(reg, "f", 0.1f));
    EXPECT_TRUE(regWriteString(reg, "s", "text"));
    // As a signed integer this is -16; the same 32 bits read back unsigned give 0xFFFFFFF0 again.
    regSaveInteger(reg, "u", int32_t(0xFFFFFFF0u));
    EXPECT_TRUE(regReadInteger(reg, "i", i, -7));
    EXPECT_EQ(i, 42);
    // The default is the opposite of the stored value, so falling back to it would show.
    EXPECT_TRUE(regReadBool(reg, "b", b, true));
    EXPECT_FALSE(b);
    EXPECT_TRUE(regReadFloat(reg, "f", f, 1.5f));
    EXPECT_EQ(f, 0.1f);
    EXPECT_TRUE(regReadString(reg, "s", s, "def"));
    EXPECT_EQ(s, "text");
    EXPECT_TRUE(regReadUInteger(reg, "u", u, 0));
    EXPECT_EQ(u, 0xFFFFFFF0u);
    uint32_t loaded = 0;
    regLoadInteger(reg, "u", loaded, 0u);
    EXPECT_EQ(loaded, 0xFFFFFFF0u);
}

TEST_F(TypedFixture, FloatsAreStoredAsEightByteDoubles) {
    regWriteFloat(reg, "f", 0.1f);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(reg.ReadBinaryData("f", bytes));
    // Must hold before the memcpy below, which reads eight bytes.
    ASSERT_EQ(bytes.size(), 8u);
    double d;
    std::memcpy(&d, bytes.data(), 8);
    EXPECT_EQ(d, double(0.1f)); // widened, not re-rounded to the double 0.1
}

TEST_F(TypedFixture, BooleansTakeAnyNonZeroWordAsTrue) {
    reg.WriteInteger("b", 7);
    bool b = false;
    EXPECT_TRUE(regReadBool(reg, "b", b, false));
    EXPECT_TRUE(b);
    regWriteBool(reg, "b", true);
    int32_t raw = 0;
    reg.ReadInteger("b", raw);
    EXPECT_EQ(raw, 1);
}

// A value of the wrong kind is as good as missing: the default, and false.
TEST_F(TypedFixture, WrongKindsGiveTheDefault) {
    double big = 1e300, nan = std::nan(""), inf = INFINITY;
    float four = 1.0f;
    reg.WriteString("str", "12");
    // A sound float, but four bytes long where eight are expected.
    reg.WriteBinaryData("four", &four, 4);
    // A finite double, but far above the largest float of about 3.4e38.
    reg.WriteBinaryData("big", &big, 8);
    reg.WriteBinaryData("nan", &nan, 8);
    reg.WriteBinaryData("inf", &inf, 8);
    reg.WriteInteger("int", 3);
    int32_t i = 0;
    EXPECT_FALSE(regReadInteger(reg, "str", i, 9));
    EXPECT_EQ(i, 9);
    bool b = true;
    EXPECT_FALSE(regReadBool(reg, "str", b, false));
    EXPECT_FALSE(b);
    for (const char* name : {"four", "big", "nan", "inf", "int", "str"}) {
        float f = 0;
        EXPECT_FALSE(regReadFloat(reg, name, f, 2.5f)) << name;
        EXPECT_EQ(f, 2.5f) << name;
    }
    std::string s;
    EXPECT_FALSE(regReadString(reg, "int", s, "d"));
    EXPECT_EQ(s, "d");
}

} // namespace
