// Memory and file streams.
#include <memory>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileStream.h"
#include "platform/Stream.h"
#include "support/TempDir.h"

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// ---- TMemoryStream ----

TEST(TMemoryStream, ShortReadAtTheEndReturnsTheCount) {
    TMemoryStream s;
    ASSERT_EQ(s.Write("abcdef", 6), 6);
    EXPECT_EQ(s.Position(), 6);
    ASSERT_EQ(s.Seek(-2, soEnd), 4);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 2);
    EXPECT_EQ(std::string(buf, 2), "ef");
    EXPECT_EQ(s.Read(buf, 8), 0);
    EXPECT_FALSE(s.ReadBuffer(buf, 1));
    s.SetPosition(0);
    EXPECT_TRUE(s.ReadBuffer(buf, 6));
}

TEST(TMemoryStream, SeekBeforeTheStartFailsAndKeepsThePosition) {
    TMemoryStream s;
    s.Write("abc", 3);
    EXPECT_EQ(s.Seek(-4, soCurrent), -1);
    EXPECT_EQ(s.Position(), 3);
    EXPECT_FALSE(s.SetPosition(-1));
    EXPECT_EQ(s.Seek(1, soBeginning), 1);
}

TEST(TMemoryStream, WritePastTheEndFillsTheGapWithZeros) {
    TMemoryStream s;
    s.Write("ab", 2);
    ASSERT_EQ(s.Seek(5, soBeginning), 5);
    char buf[1];
    EXPECT_EQ(s.Read(buf, 1), 0); // nothing to read beyond the end
    ASSERT_EQ(s.Write("z", 1), 1);
    ASSERT_EQ(s.Size(), 6);
    EXPECT_EQ(std::memcmp(s.Memory(), "ab\0\0\0z", 6), 0);
}

TEST(TMemoryStream, SetSizeCutsAndExtends) {
    TMemoryStream s;
    s.Write("abcdef", 6);
    ASSERT_TRUE(s.SetSize(3));
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(s.Position(), 3); // was beyond the new end
    ASSERT_TRUE(s.SetSize(5));
    EXPECT_EQ(std::memcmp(s.Memory(), "abc\0\0", 5), 0);
    EXPECT_FALSE(s.SetSize(-1));
}

TEST(TMemoryStream, GrowsOverManyWritesKeepingTheContent) {
    TMemoryStream s;
    std::vector<uint8_t> expect;
    for (int i = 0; i < 5000; ++i) {
        const uint8_t b[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i * 7)};
        ASSERT_EQ(s.Write(b, 3), 3);
        expect.insert(expect.end(), b, b + 3);
    }
    ASSERT_EQ(s.Size(), int64_t(expect.size()));
    EXPECT_GE(s.Capacity(), s.Size());
    EXPECT_EQ(std::memcmp(s.Memory(), expect.data(), expect.size()), 0);
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Memory(), nullptr);
}

TEST(TMemoryStream, CopyFromCopiesARangeOrTheWholeSource) {
    TMemoryStream src;
    src.Write("0123456789", 10);
    src.SetPosition(2);
    TMemoryStream dst;
    EXPECT_EQ(dst.CopyFrom(src, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dst.Memory()), 3), "234");
    EXPECT_EQ(dst.CopyFrom(src, 100), 5); // the source ends first
    TMemoryStream all;
    EXPECT_EQ(all.CopyFrom(src, 0), 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(all.Memory()), 10), "0123456789");
}

TEST(TMemoryStream, SavesAndLoadsFiles) {
    TempDir dir;
    TMemoryStream s;
    s.Write("hello", 5);
    s.SetPosition(3); // saving takes the whole content anyway
    ASSERT_TRUE(s.SaveToFile(dir.file("a.bin")));
    TMemoryStream t;
    ASSERT_TRUE(t.LoadFromFile(dir.file("a.bin")));
    EXPECT_EQ(t.Position(), 0);
    ASSERT_EQ(t.Size(), 5);
    EXPECT_EQ(std::memcmp(t.Memory(), "hello", 5), 0);
    EXPECT_FALSE(t.LoadFromFile(dir.file("missing.bin")));
    EXPECT_EQ(t.Size(), 0);
}

// ---- CFixedMemStream ----

TEST(CFixedMemStream, ReadsTheCallersBlockInPlace) {
    const char block[] = "in place";
    CFixedMemStream s(static_cast<const void*>(block), 8);
    EXPECT_EQ(s.Memory(), reinterpret_cast<const uint8_t*>(block));
    EXPECT_EQ(s.Size(), 8);
    char buf[8];
    EXPECT_TRUE(s.ReadBuffer(buf, 8));
    EXPECT_EQ(std::memcmp(buf, block, 8), 0);
}

TEST(CFixedMemStream, WritesOnlyInsideTheBlock) {
    std::vector<uint8_t> block(6, '.');
    block.push_back('#'); // a guard just past the stream's block
    {
        CFixedMemStream s(static_cast<void*>(block.data()), 6);
        EXPECT_EQ(s.Write("abcd", 4), 4);
        EXPECT_EQ(s.Write("efgh", 4), 2); // what fits
        EXPECT_EQ(s.Write("x", 1), 0);
        EXPECT_EQ(s.Memory(), block.data()); // never moved
        EXPECT_FALSE(s.SetSize(100));        // the block cannot grow
        EXPECT_EQ(s.Size(), 6);
        s.Clear();
        EXPECT_EQ(s.Memory(), block.data());
    }
    EXPECT_EQ(std::string(block.begin(), block.end()), "abcdef#");
}

TEST(CFixedMemStream, OverConstMemoryRefusesWrites) {
    const uint8_t block[4] = {1, 2, 3, 4};
    CFixedMemStream s(static_cast<const void*>(block), 4);
    EXPECT_EQ(s.Write("x", 1), 0);
    EXPECT_EQ(block[0], 1);
}

TEST(CFixedMemStream, DetachLeavesTheBlockToTheCaller) {
    auto* block = static_cast<uint8_t*>(std::malloc(16));
    std::memset(block, 0x5A, 16);
    {
        CFixedMemStream s(static_cast<void*>(block), 16);
        EXPECT_EQ(s.Detach(), block);
        EXPECT_EQ(s.Size(), 0);
        EXPECT_EQ(s.Memory(), nullptr);
    }
    // Still ours and intact (the sanitizer would report a double free).
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0x5A);
    std::free(block);
}

// ---- files ----

TEST(TFileStream, OpensCreatesAndReportsShortReads) {
    TempDir dir;
    const std::string name = dir.file("f.bin");
    EXPECT_EQ(createFileStream(name, fmOpenRead), nullptr);
    {
        auto f = createFileStream(name, fmCreate);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Write("0123456789", 10), 10);
        EXPECT_TRUE(f->SetSize(7));
        EXPECT_EQ(f->Size(), 7);
    }
    auto f = createFileStream(name, fmOpenRead | fmShareDenyWrite);
    ASSERT_NE(f, nullptr);
    char buf[16];
    EXPECT_EQ(f->Seek(5, soBeginning), 5);
    EXPECT_EQ(f->Read(buf, 16), 2);
    EXPECT_EQ(std::string(buf, 2), "56");
    EXPECT_EQ(f->Write("x", 1), 0); // opened for reading
    EXPECT_EQ(f->Remaining(), 0);
}

TEST(TFileStream, FoldersAreNotFiles) {
    TempDir dir;
    EXPECT_EQ(createFileStream(dir.path().string(), fmOpenRead), nullptr);
}

TEST(TSafeFileStream, TheTargetChangesOnlyOnCommit) {
    TempDir dir;
    const std::string target = dir.file("doc.bin");
    writeFile(target, "old");
    {
        TSafeFileStream f(target);
        ASSERT_TRUE(f.isOpen());
        f.Write("new content", 11);
        // Dropped without Commit: a failed save.
    }
    EXPECT_EQ(readFile(target), std::vector<uint8_t>({'o', 'l', 'd'}));
    {
        TSafeFileStream f(target);
        f.Write("new", 3);
        EXPECT_TRUE(f.Commit());
        EXPECT_FALSE(f.Commit());
    }
    EXPECT_EQ(readFile(target), std::vector<uint8_t>({'n', 'e', 'w'}));
    // No temporary file is left behind either way.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(TSafeFileStream, AFolderThatDoesNotExistFails) {
    TempDir dir;
    TSafeFileStream f(dir.file("no/such/folder/x.bin"));
    EXPECT_FALSE(f.isOpen());
    EXPECT_FALSE(f.Commit());
}

// A size beyond what any block can hold is refused before any arithmetic on
// it (rounding it up to the block step wrapped), and the content stays.
TEST(TMemoryStream, HugeSizesAreRefused) {
    TMemoryStream s;
    ASSERT_EQ(s.Write("abc", 3), 3);
    for (int64_t n : {INT64_MAX, INT64_MAX - 1, INT64_MAX - 0x1000, TMemoryStream::MaxSize + 1}) {
        EXPECT_FALSE(s.SetSize(n)) << n;
        ASSERT_EQ(s.Size(), 3);
        EXPECT_EQ(std::memcmp(s.Memory(), "abc", 3), 0);
    }
    // Nor can a position past the limit be reached, or a write there grow the block.
    EXPECT_EQ(s.Seek(TMemoryStream::MaxSize + 1, soBeginning), -1);
    ASSERT_EQ(s.Seek(TMemoryStream::MaxSize, soBeginning), TMemoryStream::MaxSize);
    EXPECT_EQ(s.Write("x", 1), 0);
    EXPECT_EQ(s.Size(), 3);
}

} // namespace

// A fixed stream never grows its block, so loading more bytes than the block
// holds must fail (or take what fits), never write past the caller's block.
TEST(CFixedMemStream, LoadFromStreamNeverWritesPastTheBlock) {
    std::vector<uint8_t> source(64, 0xAB);
    CFixedMemStream src(static_cast<const void*>(source.data()), 64);

    // The block lives on the heap at its exact size so that the sanitizer
    // sees any write beyond it.
    std::unique_ptr<uint8_t[]> block(new uint8_t[8]);
    std::memset(block.get(), 0, 8);
    CFixedMemStream dst(static_cast<void*>(block.get()), 8);

    EXPECT_FALSE(dst.LoadFromStream(src));
    EXPECT_LE(dst.Size(), 8);

    // A source that fits loads.
    CFixedMemStream small(static_cast<const void*>(source.data()), 5);
    EXPECT_TRUE(dst.LoadFromStream(small));
    EXPECT_EQ(dst.Size(), 5);
    EXPECT_EQ(block[4], 0xAB);
}

// A fixed stream over const memory refuses every write; loading into it
// must not change the caller's const bytes.
TEST(CFixedMemStream, LoadFromStreamLeavesConstBlockAlone) {
    std::vector<uint8_t> source(4, 0xCD);
    CFixedMemStream src(static_cast<const void*>(source.data()), 4);

    const std::vector<uint8_t> block(4, 0x11);
    CFixedMemStream dst(static_cast<const void*>(block.data()), 4);
    EXPECT_FALSE(dst.LoadFromStream(src));
    EXPECT_EQ(block, std::vector<uint8_t>(4, 0x11));
    EXPECT_EQ(dst.Size(), 4);
}
