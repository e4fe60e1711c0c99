#include "platform/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>

// ======================================================================
// TFileStream

TFileStream::TFileStream(const std::string& fileName, uint32_t mode) : m_fileName(fileName) {
    int flags = O_CLOEXEC;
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
    do {
        m_fd = ::open(fileName.c_str(), flags, 0666);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) return;
    // Folders and devices are not files to read or write here.
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) close();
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

TSafeFileStream::TSafeFileStream(const std::string& fileName) : m_target(fileName) {
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_fileName = fileName + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        m_fd = ::open(m_fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0 || errno != EEXIST) break;
    }
    if (m_fd < 0) m_fileName.clear();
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
    if (synced && closed && ::rename(m_fileName.c_str(), m_target.c_str()) == 0) return true;
    ::unlink(m_fileName.c_str());
    return false;
}

std::unique_ptr<TFileStream> createFileStream(const std::string& fileName, uint32_t mode) {
    std::unique_ptr<TFileStream> f(new (std::nothrow) TFileStream(fileName, mode));
    if (!f || !f->isOpen()) return nullptr;
    return f;
}
