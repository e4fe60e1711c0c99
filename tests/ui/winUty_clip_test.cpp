// The clipboard wrappers, on the offscreen platform's clipboard.
#include <QObject>

#include <gtest/gtest.h>

#include "platform/Stream.h"
#include "platform/qt/winUty.h"

namespace {

// Leaves the clipboard empty whatever a test put there.
struct ClipboardTest : ::testing::Test {
    void TearDown() override { clearClipboard(nullptr, true); }
    QObject ownerA, ownerB;
    uint32_t fmt = registerClipboardFormat("QS_TEST_LAYER");
    uint32_t other = registerClipboardFormat("QS_TEST_MASK");
};

bool copyInto(void* param, const uint8_t* data, size_t size) {
    static_cast<std::vector<uint8_t>*>(param)->assign(data, data + size);
    return true;
}

TEST_F(ClipboardTest, FormatsAreNumberedByName) {
    EXPECT_GE(fmt, 0xC000u);
    EXPECT_EQ(registerClipboardFormat("QS_TEST_LAYER"), fmt);
    EXPECT_NE(other, fmt);
    EXPECT_EQ(registerClipboardFormat(""), 0u);
    EXPECT_EQ(clipboardMimeType(0), "");
    EXPECT_EQ(clipboardMimeType(fmt), "application/x-zul-QS_TEST_LAYER");
}

TEST_F(ClipboardTest, PutReadAndClear) {
    const std::vector<uint8_t> bytes{1, 2, 3, 0, 255};
    EXPECT_FALSE(putClipboardData(&ownerA, 0, bytes));
    ASSERT_TRUE(putClipboardData(&ownerA, fmt, bytes));
    ASSERT_TRUE(putClipboardData(&ownerA, other, {7}));
    EXPECT_TRUE(hasClipboardData(&ownerB, fmt));
    EXPECT_TRUE(hasClipboardData(&ownerB, other)); // the second format joined the first
    std::vector<uint8_t> got;
    EXPECT_TRUE(readClipboardData(&ownerB, fmt, &got, copyInto));
    EXPECT_EQ(got, bytes);
    // The owner's own clear without force leaves the content.
    EXPECT_FALSE(clearClipboard(&ownerA, false));
    EXPECT_TRUE(hasClipboardData(&ownerA, fmt));
    // Another window may clear it.
    EXPECT_TRUE(clearClipboard(&ownerB, false));
    EXPECT_FALSE(hasClipboardData(&ownerA, fmt));
    // With no data of the format the reader is never called.
    bool called = false;
    auto reader = [&](void*, const uint8_t*, size_t) { return called = true; };
    EXPECT_FALSE(readClipboardData(&ownerA, fmt, nullptr, reader));
    EXPECT_FALSE(readClipboardData(&ownerA, 0, nullptr, reader));
    EXPECT_FALSE(called);
}

TEST_F(ClipboardTest, AnnouncedFormatRendersOnRequest) {
    int renders = 0;
    EXPECT_FALSE(announceClipboardFormat(&ownerA, 0, [] { return std::vector<uint8_t>{}; }));
    ASSERT_TRUE(announceClipboardFormat(&ownerA, fmt, [&] {
        ++renders;
        return std::vector<uint8_t>{4, 5};
    }));
    EXPECT_TRUE(hasClipboardData(&ownerB, fmt));
    EXPECT_EQ(renders, 0);
    std::vector<uint8_t> got;
    EXPECT_TRUE(readClipboardData(&ownerB, fmt, &got, copyInto));
    EXPECT_EQ(got, (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(renders, 1);
}

TEST_F(ClipboardTest, StreamToBlock) {
    TMemoryStream s;
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(s.Write(data, 6), 6);
    ASSERT_TRUE(s.SetPosition(2));
    auto b = streamToGlobalMemory(s, 3);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, (std::vector<uint8_t>{3, 4, 5}));
    // More than the stream holds, or a negative count: nothing, nothing read.
    EXPECT_FALSE(streamToGlobalMemory(s, 2));
    EXPECT_EQ(s.Position(), 5);
    EXPECT_FALSE(streamToGlobalMemory(s, -1));
    EXPECT_FALSE(streamToGlobalMemory(s, INT64_MAX));
    auto empty = streamToGlobalMemory(s, 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

} // namespace
