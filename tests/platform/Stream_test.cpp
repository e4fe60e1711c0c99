// Memory and file streams.
#include <memory>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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

// ---- saving over a file ----

mode_t modeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(0);
}

bool isLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool save(const std::string& name, const std::string& text) {
    TSafeFileStream f(name);
    return f.isOpen() && f.WriteBuffer(text.data(), int64_t(text.size())) && f.Commit();
}

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// Every entry of a folder, hidden ones included.
std::vector<std::string> entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Any name the folder takes can be saved under: the temporary name is cut to
// fit, and never inside a character.
TEST(TSafeFileStream, NamesUpToTheLimitCanBeSaved) {
    struct Case {
        const char* what;
        std::string name;
    };
    std::string kana;
    for (int i = 0; i < 85; ++i) kana += "\xE3\x81\x82"; // あ, 255 bytes in all
    const Case cases[] = {{"short", "a.bin"},
                          {"250 bytes", std::string(246, 'n') + ".bin"},
                          {"the longest", std::string(NAME_MAX, 'x')},
                          {"three-byte characters", kana}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string target = dir.file(c.name);
        {
            TSafeFileStream f(target);
            ASSERT_TRUE(f.isOpen());
            const std::string temp = std::filesystem::path(f.FileName()).filename().string();
            EXPECT_LE(temp.size(), size_t(NAME_MAX));
            EXPECT_EQ(temp[0], '.'); // hidden while it is written
            // ".<name>.<pid>-<serial>.tmp": the name part is a whole-character
            // prefix of the target's name.
            const size_t tail = temp.rfind('.', temp.rfind('.') - 1);
            const std::string prefix = temp.substr(1, tail - 1);
            EXPECT_FALSE(prefix.empty());
            EXPECT_EQ(c.name.compare(0, prefix.size(), prefix), 0);
            EXPECT_TRUE(prefix.size() == c.name.size() ||
                        (static_cast<uint8_t>(c.name[prefix.size()]) & 0xC0) != 0x80);
            ASSERT_TRUE(f.WriteBuffer("new", 3));
            ASSERT_TRUE(f.Commit());
        }
        EXPECT_EQ(readFile(target), bytesOf("new"));
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{c.name});
    }
}

// The replaced file keeps its permission bits, private ones above all.
TEST(TSafeFileStream, TheFileKeepsItsMode) {
    for (mode_t mode : {0600, 0640, 0644, 0700, 0755, 0444}) {
        SCOPED_TRACE(testing::Message() << std::oct << mode);
        TempDir dir;
        const std::string target = dir.file("doc.bin");
        writeFile(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(save(target, "new"));
        EXPECT_EQ(readFile(target), bytesOf("new"));
        EXPECT_EQ(modeOf(target), mode);
    }
}

// A new file gets the bits any new file gets here.
TEST(TSafeFileStream, ANewFileGetsTheUsualMode) {
    TempDir dir;
    writeFile(dir.file("reference"), "");
    ASSERT_TRUE(save(dir.file("doc.bin"), "new"));
    EXPECT_EQ(modeOf(dir.file("doc.bin")), modeOf(dir.file("reference")));
}

// Saving through a symbolic link writes the file the link leads to; the links
// stay links, and the new file is made beside the real one.
TEST(TSafeFileStream, SymbolicLinksStayAndTheirTargetChanges) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // name -> link text
        std::string saveAs;
        std::string real; // the file that must change
    };
    const Case cases[] = {
        {"relative", {{"link.bin", "real.bin"}}, "link.bin", "real.bin"},
        {"into a subfolder", {{"link.bin", "sub/real.bin"}}, "link.bin", "sub/real.bin"},
        {"a chain", {{"a.bin", "b.bin"}, {"b.bin", "sub/real.bin"}}, "a.bin", "sub/real.bin"},
        {"out of a subfolder", {{"sub/link.bin", "../real.bin"}}, "sub/link.bin", "real.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir.path() / "sub");
        writeFile(dir.file(c.real), "old");
        ASSERT_EQ(::chmod(dir.file(c.real).c_str(), 0600), 0);
        for (const auto& [name, text] : c.links) std::filesystem::create_symlink(text, dir.path() / name);
        ASSERT_TRUE(save(dir.file(c.saveAs), "new"));
        EXPECT_EQ(readFile(dir.file(c.real)), bytesOf("new"));
        EXPECT_EQ(modeOf(dir.file(c.real)), mode_t(0600));
        for (const auto& [name, text] : c.links) {
            EXPECT_TRUE(isLink(dir.file(name))) << name;
            EXPECT_EQ(std::filesystem::read_symlink(dir.path() / name).string(), text);
        }
        // No temporary file is left beside the real file or the link.
        for (const char* folder : {"", "sub"}) {
            for (const std::string& name : entries(dir.path() / folder))
                EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
    }
}

TEST(TSafeFileStream, AnAbsoluteOrDanglingLinkIsFollowed) {
    TempDir dir;
    const std::string real = dir.file("real.bin");
    std::filesystem::create_symlink(real, dir.path() / "abs.bin"); // real.bin does not exist yet
    ASSERT_TRUE(save(dir.file("abs.bin"), "made"));
    EXPECT_TRUE(isLink(dir.file("abs.bin")));
    EXPECT_EQ(readFile(real), bytesOf("made"));
}

TEST(TSafeFileStream, ALoopOfLinksFailsAndChangesNothing) {
    TempDir dir;
    std::filesystem::create_symlink("b", dir.path() / "a");
    std::filesystem::create_symlink("a", dir.path() / "b");
    TSafeFileStream f(dir.file("a"));
    EXPECT_FALSE(f.isOpen());
    EXPECT_FALSE(f.Commit());
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a", "b"}));
}

// ---- what saves killed mid-write left behind ----

// A pid that named a process of this user a moment ago and names none now.
pid_t deadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// A process of this user that runs until the object goes.
class LiveChild {
public:
    LiveChild() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[1]);
            char c;
            // Runs until the test closes its end of the pipe.
            while (::read(fds[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(fds[0]);
        m_write = fds[1];
    }
    ~LiveChild() {
        if (m_write >= 0) ::close(m_write);
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_write = -1;
};

std::string tempOf(const std::string& name, pid_t pid, int serial) {
    return "." + name + "." + std::to_string(pid) + "-" + std::to_string(serial) + ".tmp";
}

// The next save of a file removes the temporaries earlier saves of it left
// when they were killed: those whose writer is gone and whose lock nobody
// holds. A temporary a running process or a lock holder may still be
// writing stays, and so does everything else beside the file.
TEST(TSafeFileStream, TheNextSaveRemovesOnlyStaleTemporariesOfItsOwnFile) {
    TempDir dir;
    const std::string name = "pic.qsi";
    writeFile(dir.file(name), "old");
    const pid_t dead = deadPid();
    const std::string d = std::to_string(dead);
    LiveChild live;
    ASSERT_GT(live.pid(), 0);

    const std::vector<std::string> stale = {tempOf(name, dead, 0), tempOf(name, dead, 17)};
    // A writer that still runs, and one whose pid means nothing here (another
    // machine sharing the folder) but which holds its lock.
    const std::string running = tempOf(name, live.pid(), 0), ownRunning = tempOf(name, ::getpid(), 99),
                      locked = tempOf(name, dead, 3);
    const std::vector<std::string> unrelated = {
        "." + name + "." + d + "-0.tmp.bak", // another extension
        "." + name + "." + d + "-0.TMP",     // not the program's spelling
        name + "." + d + "-0.tmp",           // not hidden
        "." + name + "." + d + "-00.tmp",    // numbers the program never writes
        "." + name + ".0" + d + "-0.tmp",    //
        "." + name + "." + d + ".tmp",       // no serial
        "." + name + ".-" + d + "-0.tmp",    // no pid
        ".pic.qs." + d + "-0.tmp",           // a temporary of another file
        ".x" + name + "." + d + "-0.tmp",    //
        ".other.qsi." + d + "-0.tmp",        //
        "." + name + ".1" + d + "x-0.tmp",   //
        "pic.qsi.bak",                       // the user's own files
    };
    for (const std::string& f : stale) writeFile(dir.file(f), "stale");
    for (const std::string& f : {running, ownRunning, locked}) writeFile(dir.file(f), "busy");
    for (const std::string& f : unrelated) writeFile(dir.file(f), "mine");
    // Not files: a folder and a link of the temporary naming, the link
    // leading to a file that must stay.
    const std::string folder = tempOf(name, dead, 1), link = tempOf(name, dead, 2);
    std::filesystem::create_directory(dir.path() / folder);
    writeFile(dir.file("outside"), "outside");
    std::filesystem::create_symlink("outside", dir.path() / link);

    const int lockFd = ::open(dir.file(locked).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);

    std::vector<std::string> expected = entries(dir.path());
    for (const std::string& f : stale) expected.erase(std::find(expected.begin(), expected.end(), f));
    {
        // A save still being written by this process keeps its temporary
        // while a second save of the same file starts and ends.
        TSafeFileStream first(dir.file(name));
        ASSERT_TRUE(first.isOpen());
        ASSERT_TRUE(save(dir.file(name), "second"));
        EXPECT_TRUE(std::filesystem::exists(first.FileName()));
        ASSERT_TRUE(first.WriteBuffer("first", 5));
        ASSERT_TRUE(first.Commit());
    }
    EXPECT_EQ(readFile(dir.file(name)), bytesOf("first"));
    EXPECT_EQ(entries(dir.path()), expected);
    for (const std::string& f : unrelated) EXPECT_EQ(readFile(dir.file(f)), bytesOf("mine")) << f;
    EXPECT_EQ(readFile(dir.file("outside")), bytesOf("outside"));

    // Once its lock is let go (its writer gone too), the next save removes it.
    ::close(lockFd);
    ASSERT_TRUE(save(dir.file(name), "third"));
    expected.erase(std::find(expected.begin(), expected.end(), locked));
    EXPECT_EQ(entries(dir.path()), expected);
}

// A temporary of a name cut to fit the folder's limit is recognised by the
// same cut, and the cut never makes the save of a short name take it.
TEST(TSafeFileStream, StaleTemporariesOfALongNameAreFoundUnderTheirCutName) {
    TempDir dir;
    const std::string name = std::string(NAME_MAX - 4, 'n') + ".qsi";
    const pid_t dead = deadPid();
    const std::string tail = "." + std::to_string(dead) + "-5.tmp";
    const std::string cut = "." + name.substr(0, NAME_MAX - tail.size() - 1) + tail;
    ASSERT_EQ(cut.size(), size_t(NAME_MAX));
    writeFile(dir.file(cut), "stale");
    ASSERT_TRUE(save(dir.file("n.qsi"), "short"));
    EXPECT_TRUE(std::filesystem::exists(dir.file(cut)));
    ASSERT_TRUE(save(dir.file(name), "long"));
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"n.qsi", name}));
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
