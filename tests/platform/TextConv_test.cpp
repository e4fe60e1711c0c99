// Name conversions of stored records: UTF-16LE and code page 932 to UTF-8
// and back, with damaged input turned into replacement characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TextConv.h"

namespace {
std::vector<uint8_t> le(const std::u16string& s) {
    std::vector<uint8_t> out;
    for (char16_t c : s) out.insert(out.end(), {uint8_t(c), uint8_t(c >> 8)});
    return out;
}
} // namespace

TEST(TextConv, Utf16NamesBothWays) {
    const std::string names[] = {"", "Mask 1", "マスク", "a\xF0\x9F\x8E\xA8z"};
    for (const std::string& n : names) {
        const std::vector<uint8_t> b = le(utf8ToUtf16(n));
        EXPECT_EQ(utf16leToUtf8(b.data(), b.size()), n);
    }
    // Up to the first zero character; an odd last byte is left out.
    std::vector<uint8_t> b = le(u"ab");
    b.insert(b.end(), {0, 0, 'c', 0, 'd'});
    EXPECT_EQ(utf16leToUtf8(b.data(), b.size()), "ab");
    b = le(u"xy");
    b.push_back('z');
    EXPECT_EQ(utf16leToUtf8(b.data(), b.size()), "xy");
    // An unpaired surrogate, and invalid UTF-8 going the other way.
    b = le(std::u16string{u'a', char16_t(0xD800), u'b'});
    EXPECT_EQ(utf16leToUtf8(b.data(), b.size()), "a\xEF\xBF\xBD"
                                                 "b");
    EXPECT_EQ(utf8ToUtf16("a\xC3"), (std::u16string{u'a', char16_t(0xFFFD)}));
    // An encoded surrogate is one bad character.
    EXPECT_EQ(utf8ToUtf16("\xED\xA0\x80"), std::u16string(1, char16_t(0xFFFD)));
}

TEST(TextConv, CodePage932Names) {
    const uint8_t mask[] = {0x83, 0x7D, 0x83, 0x58, 0x83, 0x4E, '2', 0, 'x'};
    EXPECT_EQ(cp932ToUtf8(mask, sizeof mask), "マスク2");
    // A lead byte without its trail at the end, and a byte that is no
    // character: each becomes one replacement, the rest converts.
    const uint8_t cut[] = {'a', 0x83};
    EXPECT_EQ(cp932ToUtf8(cut, sizeof cut), "a\xEF\xBF\xBD");
    // A name of length 0 may come with no buffer at all.
    EXPECT_EQ(cp932ToUtf8(nullptr, 0), "");
    const uint8_t bad[] = {'a', 0xFF, 'b'};
    EXPECT_EQ(cp932ToUtf8(bad, sizeof bad), "a\xEF\xBF\xBD"
                                            "b");
}
