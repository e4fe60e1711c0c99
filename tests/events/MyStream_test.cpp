// The small file, memory and text services.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "events/MyStream.h"
#include "support/RecordingUiServices.h"

namespace {

// ---- small services ----

TEST(TryGetMem, GivesUsableMemory) {
    void* p = nullptr;
    ASSERT_TRUE(tryGetMem(p, 64));
    std::memset(p, 1, 64);
    std::free(p);
    // A size of 0 must still report success. Whether p is null afterwards is left open, and
    // std::free accepts either.
    ASSERT_TRUE(tryGetMem(p, 0));
    std::free(p);
}

TEST(FileTitle, DropsFolderAndExtension) {
    struct Case {
        const char* path;
        const char* title;
    };
    // The title starts after the last delimiter and ends before the last dot, so "a/b.tar.gz"
    // keeps "b.tar". A dot in the folder part does not count, nor does one that opens the name, as
    // in ".hidden".
    const Case cases[] = {{"/home/a/picture.png", "picture"},
                          {"picture", "picture"},
                          {"dir.d/file", "file"},
                          {"a/b.tar.gz", "b.tar"},
                          {"/x/.hidden", ".hidden"},
                          {"name.", "name"}};
    for (const Case& c : cases) EXPECT_EQ(fileTitle(c.path), c.title) << c.path;
}

TEST(JoinPath, AddsTheDelimiterOnlyWhenMissing) {
    EXPECT_EQ(joinPath("/a/b", "c.txt"), "/a/b/c.txt");
    EXPECT_EQ(joinPath("/a/b/", "c.txt"), "/a/b/c.txt");
    EXPECT_EQ(joinPath("", "c.txt"), "c.txt");
}

TEST(NewAnsiBuffer, ConvertsToTheOlderFilesCodePage) {
    struct Case {
        std::string utf8;
        std::vector<uint8_t> bytes;
    };
    // The expected bytes are Shift-JIS, two for a kanji. The four UTF-8 bytes of the emoji become
    // a single '?', not one for each byte.
    const Case cases[] = {
        {"abc", {'a', 'b', 'c'}},
        {"\xE6\x97\xA5\xE6\x9C\xAC", {0x93, 0xFA, 0x96, 0x7B}}, // 日本
        {"a\xF0\x9F\x98\x80z", {'a', '?', 'z'}},                // an emoji the code page lacks
        {"", {}},
    };
    for (const Case& c : cases) {
        char* p = newAnsiBuffer(c.utf8);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(p, p + c.bytes.size()), c.bytes) << c.utf8;
        // Two zero bytes must follow the text, also when it is empty. The comparison above looks
        // only at the expected length, so these checks are what catch a longer result.
        EXPECT_EQ(p[c.bytes.size()], 0);
        EXPECT_EQ(p[c.bytes.size() + 1], 0);
        std::free(p);
    }
}

TEST(GetInputState, ReportsHeldKeysAndButtonsAsBits) {
    ScopedUiServices scoped;
    RecordingUiServices* ui = &scoped.ui;
    EXPECT_EQ(getInputState_(), 0u);
    ui->pressKey(0x11); // Ctrl
    ui->pressKey(0x02); // right button
    // 20 is 16 + 4, one bit for each of the two held. The four pressed below add 43, which fills
    // the low six bits to 63.
    EXPECT_EQ(getInputState_(), 20u);
    ui->pressKey(0x10);
    ui->pressKey(0x12);
    ui->pressKey(0x01);
    ui->pressKey(0x04);
    EXPECT_EQ(getInputState_(), 63u);
}

TEST(ParseUInt, SkipsSpacesAndCountsWhatItUsed) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
        int32_t consumed;
    };
    // The count includes the spaces: two spaces and two digits give 4. Without a digit the call
    // fails but still reports the spaces it passed.
    const Case cases[] = {{"  42x", true, 42, 4},     {"  x", false, 0, 2}, {"", false, 0, 0},
                          {"7", true, 7, 1},          {"\t5", false, 0, 0}, // only code 32 is a space
                          {"4294967296", true, 0, 10}};                     // wraps without a check
    for (const Case& c : cases) {
        // Start values that no case expects show that a failing call also sets both results.
        uint32_t v = 99;
        int32_t n = -1;
        EXPECT_EQ(parseUInt(c.text, v, n), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(n, c.consumed) << c.text;
    }
}

TEST(ScanToChar, StopsAtTheCharacterOrTheEnd) {
    // A missing character gives the text's length, not a negative value.
    EXPECT_EQ(scanToChar("abc", ','), 3);
    EXPECT_EQ(scanToChar("ab,c", ','), 2);
    EXPECT_EQ(scanToChar("", ','), 0);
    const char* p = "   z";
    // skipSpaces moves the caller's pointer as well as returning the count.
    EXPECT_EQ(skipSpaces(p), 3);
    EXPECT_EQ(*p, 'z');
    EXPECT_TRUE(isDigit('0'));
    EXPECT_TRUE(isDigit('9'));
    EXPECT_FALSE(isDigit('a'));
}

} // namespace
