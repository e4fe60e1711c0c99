// The buffer and file of the older event format: positions, growth, typed
// values little-endian, and reads and writes that stay inside the buffer
// whatever the positions say.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "events/MyMemory.h"
#include "support/TempDir.h"

namespace {

std::vector<uint8_t> written(const TMyMemory& m) {
    return std::vector<uint8_t>(m.BeginBuffer(), m.BeginBuffer() + m.writed());
}

TEST(TMyMemory, TypedValuesAreLittleEndianAndReadBack) {
    TMyMemory m(16);
    m.WriteBYTE(0x81);
    m.WriteShort(-2);
    m.WriteWORD(0x1234);
    m.WriteSmall(-3);
    m.WriteDWORD(0xA1B2C3D4u);
    m.WriteInteger(-5);
    EXPECT_EQ(written(m), (std::vector<uint8_t>{0x81, 0xFE, 0x34, 0x12, 0xFD, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1,
                                                0xFB, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(m.ReadBYTE(), 0x81);
    EXPECT_EQ(m.ReadShort(), -2);
    EXPECT_EQ(m.ReadWORD(), 0x1234);
    EXPECT_EQ(m.ReadSmall(), -3);
    EXPECT_EQ(m.ReadDWORD(), 0xA1B2C3D4u);
    EXPECT_EQ(m.ReadInteger(), -5);
    EXPECT_EQ(m.ReadRemain(), 0);
    // A read with an offset looks ahead and leaves the position.
    m.First();
    EXPECT_EQ(m.ReadWORD(2), 0x1234);
    EXPECT_EQ(m.position(), 0);
}

TEST(TMyMemory, WriteWithOffsetLeavesTheWrittenEnd) {
    TMyMemory m(32);
    for (int i = 0; i < 10; ++i) m.WriteBYTE(uint8_t(i));
    m.WriteWORD(0xBEEF, 3);
    EXPECT_EQ(m.writed(), 10);
    EXPECT_EQ(m.BeginBuffer()[13], 0xEF);
    EXPECT_EQ(m.BeginBuffer()[14], 0xBE);
    // A negative offset rewrites what is there.
    m.WriteBYTE(0x55, -1);
    EXPECT_EQ(m.BeginBuffer()[9], 0x55);
    EXPECT_EQ(m.writed(), 10);
    // Before the buffer's start nothing is written.
    m.WriteDWORD(0xFFFFFFFFu, -12);
    EXPECT_EQ(written(m), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 0x55}));
}

TEST(TMyMemory, AnOffsetWriteBeyondTheBufferMakesRoomForItself) {
    TMyMemory m(4);
    m.WriteDWORD(1);
    m.WriteDWORD(0x01020304u, 10);
    ASSERT_GE(m.allocated(), 18);
    EXPECT_EQ(m.BeginBuffer()[14], 4);
    EXPECT_EQ(m.writed(), 4);
}

TEST(TMyMemory, GrowsByItsStepKeepingTheContent) {
    TMyMemory m(256000);
    for (int32_t i = 0; i < 256000; ++i) m.WriteBYTE(uint8_t(i));
    EXPECT_EQ(m.allocated(), 256000);
    m.WriteBYTE(0xAA);
    EXPECT_EQ(m.allocated(), 512000);
    EXPECT_EQ(m.writed(), 256001);
    EXPECT_EQ(m.BeginBuffer()[255999], uint8_t(255999));
    EXPECT_EQ(m.BeginBuffer()[256000], 0xAA);
    // A block larger than the step grows by the block.
    TMyMemory small(8);
    std::vector<uint8_t> block(100, 7);
    ASSERT_TRUE(small.WriteFromBuffer(block.data(), 100));
    EXPECT_EQ(small.allocated(), 108);
}

TEST(TMyMemory, RefusesToGrowPastItsLimit) {
    TMyMemory m(16);
    EXPECT_FALSE(m.AllocateBuffer(-1));
    EXPECT_FALSE(m.AllocateBuffer(INT32_MAX));
    EXPECT_EQ(m.allocated(), 16);
}

TEST(TMyMemory, ReadsNeverLeaveTheWrittenBytes) {
    TMyMemory m(64);
    m.WriteWORD(0x0201);
    m.WriteBYTE(3);
    // Bytes beyond the written end read as 0, even where the buffer has room.
    m.SetPosition(2);
    EXPECT_EQ(m.ReadDWORD(), 3u);
    m.SetPosition(-1);
    EXPECT_EQ(m.ReadWORD(), 0x0100);
    m.SetPosition(1000000);
    EXPECT_EQ(m.ReadInteger(), 0);
    EXPECT_EQ(m.PositionBuffer(), nullptr);
    // ReadToBuffer of more than remains copies nothing.
    m.First();
    m.ReadBYTE();
    uint8_t out[5] = {9, 9, 9, 9, 9};
    EXPECT_FALSE(m.ReadToBuffer(out, 5));
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(m.position(), 1);
    EXPECT_TRUE(m.ReadToBuffer(out, 2));
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
}

TEST(TMyMemory, WrittenEndStaysInsideTheBuffer) {
    TMyMemory m(8);
    m.WritedSeek(100);
    EXPECT_EQ(m.writed(), 8);
    m.WritedSeek(-20);
    EXPECT_EQ(m.writed(), 0);
    m.SetWrited(9);
    EXPECT_EQ(m.writed(), 8);
    // A positive seek makes room behind the written end and moves the read
    // position only.
    m.Clear();
    m.Seek(40);
    EXPECT_EQ(m.position(), 40);
    EXPECT_GE(m.allocated(), 40);
    EXPECT_EQ(m.writed(), 0);
    m.Seek(-50);
    EXPECT_EQ(m.position(), -10);
}

TEST(TMyMemory, ProgressAndStreamSize) {
    TMyMemory none(0);
    EXPECT_EQ(none.Progress(), 100.0f);
    TMyMemory m(8);
    EXPECT_EQ(m.Progress(), 100.0f);
    ASSERT_TRUE(m.SetStreamSize(4));
    EXPECT_EQ(m.writed(), 4);
    EXPECT_EQ(m.allocated(), 4);
    EXPECT_EQ(m.Progress(), 0.0f);
    m.ReadBYTE();
    EXPECT_EQ(m.Progress(), 25.0f);
    m.Last();
    EXPECT_EQ(m.Progress(), 100.0f);
}

TEST(TMyMemory, FileRoundTrip) {
    TempDir dir;
    const std::string path = dir.file("m.bin");
    TMyMemory m(4);
    for (int i = 0; i < 10; ++i) m.WriteBYTE(uint8_t(i * 3));
    ASSERT_TRUE(m.SaveToFile(path));
    EXPECT_EQ(readFileBytes(path), written(m));
    TMyMemory back(1);
    back.WriteBYTE(1);
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(written(back), written(m));
    EXPECT_EQ(back.allocated(), 10);
    EXPECT_EQ(back.position(), 0);
    // A missing file leaves the buffer as it was.
    EXPECT_FALSE(back.LoadFromFile(dir.file("none")));
    EXPECT_EQ(back.writed(), 10);
}

TEST(TMyFile, ValuesAndShortReads) {
    TempDir dir;
    const std::string path = dir.file("f.bin");
    {
        TMyFile f;
        ASSERT_TRUE(f.OpenWrite(path));
        EXPECT_TRUE(f.WriteBYTE(0x11));
        EXPECT_TRUE(f.WriteWORD(0x3322));
        EXPECT_TRUE(f.WriteDWORD(0x77665544u));
        ASSERT_TRUE(f.Commit());
    }
    TMyFile f;
    ASSERT_TRUE(f.OpenRead(path));
    EXPECT_EQ(f.Size(), 7);
    EXPECT_EQ(f.ReadBYTE(), 0x11);
    EXPECT_EQ(f.ReadWORD(), 0x3322);
    EXPECT_TRUE(f.Seek(-2));
    EXPECT_EQ(f.ReadWORD(), 0x3322);
    EXPECT_EQ(f.ReadDWORD(), 0x77665544u);
    // At the end: what was not read is 0.
    EXPECT_EQ(f.ReadWORD(), 0);
    EXPECT_TRUE(f.Seek(-1));
    EXPECT_EQ(f.ReadDWORD(), 0x77u);
    f.Close();
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(f.ReadBYTE(), 0);
    EXPECT_FALSE(f.OpenRead(dir.file("none")));
}

TEST(TMyFile, AnUncommittedWriteKeepsTheEarlierFile) {
    TempDir dir;
    const std::string path = dir.file("keep.bin");
    writeFileBytes(path, {1, 2, 3});
    {
        TMyFile f;
        ASSERT_TRUE(f.OpenWrite(path));
        EXPECT_TRUE(f.WriteDWORD(0xDEADBEEFu));
        // Closed without Commit, as a writer does when a later step fails.
    }
    EXPECT_EQ(readFileBytes(path), (std::vector<uint8_t>{1, 2, 3}));
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u);
}

} // namespace
