#include "platform/FileStream.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <new>
#include <vector>

// ======================================================================
// Opening

int openRegularFile(const std::string& fileName, int flags, TFileOpenError& why) {
    why = foeNone;
    int fd;
    // Without O_NONBLOCK, opening a FIFO waits for a writer (or reader) for
    // ever, and some devices wait for their hardware.
    do {
        fd = ::open(fileName.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
            why = foeMissing;
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            why = foeDenied;
            break;
        case EISDIR:
        case ENXIO: // a FIFO opened for writing with no reader
        case ENODEV:
            why = foeNotRegular;
            break;
        default:
            why = foeOther;
            break;
        }
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        why = foeOther;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        why = foeNotRegular;
        return -1;
    }
    // A regular file never blocks, but reads and writes are to behave as on
    // any descriptor opened the ordinary way.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        ::close(fd);
        why = foeOther;
        return -1;
    }
    return fd;
}

const char* fileOpenErrorText(TFileOpenError why) {
    switch (why) {
    case foeNone:
        return "";
    case foeMissing:
        return "ファイルが見つかりません";
    case foeDenied:
        return "ファイルを開く権限がありません";
    case foeNotRegular:
        return "通常のファイルではありません";
    case foeOther:
        break;
    }
    return "ファイルを読むことができません";
}

// ======================================================================
// TFileStream

TFileStream::TFileStream(const std::string& fileName, uint32_t mode) : m_fileName(fileName) {
    int flags = 0;
    if ((mode & 0xFF00) == fmCreate) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        switch (mode & 3) {
        case fmOpenWrite:
            flags |= O_WRONLY;
            break;
        case fmOpenReadWrite:
            flags |= O_RDWR;
            break;
        default:
            flags |= O_RDONLY;
            break;
        }
    }
    m_fd = openRegularFile(fileName, flags, m_openError);
}

TFileStream::~TFileStream() {
    close();
}

void TFileStream::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (m_fd < 0 || count <= 0) return 0;
    auto* p = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30));
        const ssize_t n = ::read(m_fd, p + done, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (m_fd < 0 || count <= 0) return 0;
    const auto* p = static_cast<const uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(count - done, 1 << 30));
        const ssize_t n = ::write(m_fd, p + done, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (m_fd < 0) return -1;
    int whence;
    switch (origin) {
    case soBeginning:
        whence = SEEK_SET;
        break;
    case soCurrent:
        whence = SEEK_CUR;
        break;
    case soEnd:
        whence = SEEK_END;
        break;
    default:
        return -1;
    }
    const off_t r = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

bool TFileStream::SetSize(int64_t newSize) {
    if (m_fd < 0 || newSize < 0) return false;
    const int64_t pos = Position();
    if (::ftruncate(m_fd, static_cast<off_t>(newSize)) != 0) return false;
    if (pos > newSize) Seek(newSize, soBeginning);
    return true;
}

int64_t TFileStream::Size() {
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

// ======================================================================
// TSafeFileStream

namespace {

// As many symbolic links as the kernel itself follows in one path.
constexpr int kMaxLinkHops = 40;

// The folder part of path with its trailing '/', or empty for a bare name.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a save of path replaces: path itself, or the end of its chain of
// symbolic links, so that the links stay links and the file they lead to gets
// the new content. The end need not exist yet (saving through a dangling link
// creates its target, as writing through it would). Empty for a loop.
std::string resolveSaveTarget(const std::string& path) {
    std::string p = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), link, sizeof link);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof link) return {};
        p = link[0] == '/' ? std::string(link, static_cast<size_t>(n))
                           : folderOf(p) + std::string(link, static_cast<size_t>(n));
    }
    return {};
}

// The longest file name the folder takes (never more than NAME_MAX).
size_t nameLimit(const std::string& folder) {
    const long n = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return n > 0 && n < NAME_MAX ? static_cast<size_t>(n) : size_t{NAME_MAX};
}

// name cut to at most limit bytes, never inside a UTF-8 character.
std::string utf8Prefix(const std::string& name, size_t limit) {
    if (name.size() <= limit) return name;
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    return name.substr(0, n);
}

// The tail of a temporary name: ".<pid>-<serial>.tmp".
std::string tempTail(long pid, uint64_t serial) {
    return "." + std::to_string(pid) + "-" + std::to_string(serial) + ".tmp";
}

// The hidden name ".<name><tail>" of a temporary of the file name in folder,
// the name shortened so that the whole fits the folder's limit: any name the
// user may save under must also leave room for its temporary file.
std::string tempEntryName(const std::string& folder, const std::string& name, const std::string& tail) {
    const size_t limit = nameLimit(folder);
    const size_t room = limit > tail.size() + 1 ? limit - tail.size() - 1 : 0;
    return "." + utf8Prefix(name, room) + tail;
}

// A hidden name beside target, ".<name>.<pid>-<serial>.tmp".
std::string siblingTempName(const std::string& target, uint32_t serial) {
    const std::string folder = folderOf(target);
    return folder + tempEntryName(folder, target.substr(folder.size()), tempTail(::getpid(), serial));
}

// The digits of s as a number; false unless s is written exactly as
// std::to_string writes that number (no sign, no leading zero) and it is
// at most max.
bool canonicalNumber(const std::string& s, uint64_t max, uint64_t& out) {
    if (s.empty() || s.size() > 20 || (s.size() > 1 && s[0] == '0')) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        const uint64_t d = uint64_t(c - '0');
        if (v > (max - d) / 10) return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

// The writer's pid when entry is exactly the name a save of name in folder
// makes for its temporary (some pid and serial); 0 otherwise.
pid_t tempWriterOf(const std::string& folder, const std::string& name, const std::string& entry) {
    constexpr char kExt[] = ".tmp";
    const size_t extLen = sizeof kExt - 1;
    if (entry.size() < extLen + 5 || entry[0] != '.' ||
        entry.compare(entry.size() - extLen, extLen, kExt) != 0)
        return 0;
    const std::string stem = entry.substr(0, entry.size() - extLen);
    const size_t dash = stem.find_last_of('-');
    if (dash == std::string::npos) return 0;
    const size_t dot = stem.find_last_of('.', dash);
    if (dot == std::string::npos || dot == 0) return 0;
    uint64_t pid = 0, serial = 0;
    if (!canonicalNumber(stem.substr(dot + 1, dash - dot - 1), uint64_t(INT_MAX), pid) || pid == 0 ||
        !canonicalNumber(stem.substr(dash + 1), UINT32_MAX, serial))
        return 0;
    return entry == tempEntryName(folder, name, tempTail(long(pid), serial)) ? pid_t(pid) : 0;
}

// Whether pid may still be running: only a pid the system says is gone is
// not (a process of another user answers EPERM, and counts as running).
bool processMayBeAlive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Removes the temporary files that saves of target left behind when they
// were killed mid-write: hidden files of exactly the name a save of target
// makes, owned by this user, whose writer is gone. A temporary is removed
// only when both its pid names no running process and no one holds its
// lock: the pid alone could stand for a writer on another machine or in
// another pid namespace sharing the folder, and the lock alone is not yet
// (or no longer) held between the temporary's creation and its lock, and
// between its close and its rename. Anything else in the folder is left as
// it is.
void removeStaleTemporaries(const std::string& target) {
    const std::string folder = folderOf(target);
    const std::string name = target.substr(folder.size());
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        const pid_t pid = tempWriterOf(folder, name, entry);
        if (pid > 0 && !processMayBeAlive(pid)) stale.push_back(folder + entry);
    }
    ::closedir(dir);
    for (const std::string& path : stale) {
        struct stat seen;
        if (::lstat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode) || seen.st_uid != ::geteuid())
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat held;
        // Unlinked by name, so the name must still lead to the file locked.
        if (::fstat(fd, &held) == 0 && held.st_dev == seen.st_dev && held.st_ino == seen.st_ino &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &seen) == 0 &&
            seen.st_dev == held.st_dev && seen.st_ino == held.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
}

// A new file beside target, open for reading and writing, carrying the
// permission bits (and, where the system lets us, the owner and group) of the
// file it is to replace; a new target gets the usual bits of a new file. -1,
// name empty, when none can be made.
int createSiblingTemp(const std::string& target, std::string& tmpName) {
    struct stat st;
    const bool replaces = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    static std::atomic<uint32_t> counter{0};
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmpName = siblingTempName(target, counter++);
        // Private until it carries the old file's bits: it holds that file's
        // next content.
        fd = ::open(tmpName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, replaces ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        tmpName.clear();
        return -1;
    }
    // Held while the file is written: a later save of the same file removes
    // only temporaries nobody holds. A file system without locks still saves.
    [[maybe_unused]] const int locked = ::flock(fd, LOCK_EX | LOCK_NB);
    if (replaces) {
        // Only the superuser may give a file away, and only a member may set
        // its group; otherwise the file becomes the saver's, as any new file
        // would. The owner goes first because a change of owner clears the
        // set-id bits, which the mode then puts back.
        [[maybe_unused]] const bool owned =
            ::fchown(fd, st.st_uid, st.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) == 0;
        if (::fchmod(fd, st.st_mode & 07777) != 0) {
            ::close(fd);
            ::unlink(tmpName.c_str());
            tmpName.clear();
            return -1;
        }
    }
    return fd;
}

// Puts a rename in folder on disk: until the folder itself is synced, a crash
// may bring back the old file, or none. A folder we may not open cannot be
// synced (the rename stands all the same), and some file systems cannot sync
// a folder at all; only a failed sync is a failure.
bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    ::close(fd);
    return ok;
}

} // namespace

TSafeFileStream::TSafeFileStream(const std::string& fileName) : m_target(resolveSaveTarget(fileName)) {
    if (m_target.empty()) return;
    // Before the new content claims its room: a save killed mid-write may
    // have left a temporary as large as the file.
    removeStaleTemporaries(m_target);
    m_fd = createSiblingTemp(m_target, m_fileName);
}

TSafeFileStream::~TSafeFileStream() {
    if (m_fd >= 0) {
        close();
        ::unlink(m_fileName.c_str());
    }
}

bool TSafeFileStream::Commit() {
    if (m_fd < 0) return false;
    const bool synced = ::fsync(m_fd) == 0;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!synced || !closed || ::rename(m_fileName.c_str(), m_target.c_str()) != 0) {
        ::unlink(m_fileName.c_str());
        return false;
    }
    return syncFolder(folderOf(m_target));
}

std::unique_ptr<TFileStream> createFileStream(const std::string& fileName, uint32_t mode,
                                              TFileOpenError* why) {
    std::unique_ptr<TFileStream> f(new (std::nothrow) TFileStream(fileName, mode));
    if (why) *why = !f ? foeOther : f->OpenError();
    if (!f || !f->isOpen()) return nullptr;
    return f;
}

void ignoreFileSizeLimitSignal() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGXFSZ, &sa, nullptr);
}
