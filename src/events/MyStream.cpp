#include "events/MyStream.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/UiServices.h"

// ======================================================================
// TStream

TStream::~TStream() = default;

int64_t TStream::Size() {
    const int64_t pos = Seek(0, soCurrent);
    if (pos < 0) return -1;
    const int64_t end = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return end;
}

int64_t TStream::Remaining() {
    const int64_t pos = Position();
    const int64_t size = Size();
    if (pos < 0 || size < 0 || pos >= size) return 0;
    return size - pos;
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        if (!source.SetPosition(0)) return 0;
        count = source.Size();
    }
    if (count <= 0) return 0;
    constexpr int64_t kChunk = 64 * 1024;
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min(count, kChunk)));
    int64_t copied = 0;
    while (copied < count) {
        const int64_t want = std::min(count - copied, kChunk);
        const int64_t got = source.Read(chunk.data(), want);
        if (got <= 0) break;
        const int64_t put = Write(chunk.data(), got);
        copied += std::max<int64_t>(put, 0);
        if (put != got || got != want) break;
    }
    return copied;
}

// ======================================================================
// TMemoryStream

TMemoryStream::~TMemoryStream() {
    if (m_owns) std::free(m_memory);
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || m_position >= m_size) return 0;
    const int64_t n = std::min(count, m_size - m_position);
    std::memcpy(buffer, m_memory + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0 || m_readOnly) return 0;
    // Positions and sizes stay far below the int64 limit, so pos + count
    // cannot wrap for any count a caller can hold in memory.
    if (count > INT64_MAX / 2 - m_position) return 0;
    int64_t end = m_position + count;
    if (end > m_capacity && !ensureCapacity(end)) {
        // A block that cannot grow takes what fits.
        end = std::min(end, m_capacity);
        if (end <= m_position) return 0;
    }
    const int64_t n = end - m_position;
    if (m_position > m_size) std::memset(m_memory + m_size, 0, static_cast<size_t>(m_position - m_size));
    std::memcpy(m_memory + m_position, buffer, static_cast<size_t>(n));
    m_position = end;
    if (end > m_size) m_size = end;
    return n;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base;
    switch (origin) {
    case soBeginning:
        base = 0;
        break;
    case soCurrent:
        base = m_position;
        break;
    case soEnd:
        base = m_size;
        break;
    default:
        return -1;
    }
    if ((offset < 0 && base + offset < 0) || (offset > 0 && offset > INT64_MAX / 2 - base)) return -1;
    m_position = base + offset;
    return m_position;
}

bool TMemoryStream::SetSize(int64_t newSize) {
    if (newSize < 0) return false;
    if (newSize > m_capacity && !ensureCapacity(newSize)) return false;
    if (newSize > m_size) std::memset(m_memory + m_size, 0, static_cast<size_t>(newSize - m_size));
    m_size = newSize;
    if (m_position > m_size) m_position = m_size;
    return true;
}

void TMemoryStream::Clear() {
    int64_t cap = 0;
    uint8_t* p = Realloc(cap);
    // A block that may not be released stays; the stream is empty either way.
    if (p || cap == 0) {
        m_memory = p;
        m_capacity = cap;
    }
    m_size = 0;
    m_position = 0;
}

uint8_t* TMemoryStream::Realloc(int64_t& newCapacity) {
    if (newCapacity <= 0) {
        std::free(m_memory);
        newCapacity = 0;
        return nullptr;
    }
    // Round up to whole 8 KiB steps so that a run of small writes does not
    // reallocate each time.
    constexpr int64_t kDelta = 0x2000;
    const int64_t rounded = (newCapacity + (kDelta - 1)) & ~(kDelta - 1);
    if (static_cast<uint64_t>(rounded) > SIZE_MAX) return nullptr;
    void* p = std::realloc(m_memory, static_cast<size_t>(rounded));
    if (!p) return nullptr;
    newCapacity = rounded;
    return static_cast<uint8_t*>(p);
}

bool TMemoryStream::ensureCapacity(int64_t n) {
    if (n <= m_capacity) return true;
    // Grow by half again at least, so appending stays linear overall.
    int64_t want = std::max(n, m_capacity + m_capacity / 2);
    uint8_t* p = Realloc(want);
    if (!p) {
        want = n;
        p = Realloc(want);
        if (!p) return false;
    }
    m_memory = p;
    m_capacity = want;
    return m_capacity >= n;
}

bool TMemoryStream::LoadFromStream(TStream& source) {
    if (m_readOnly) return false;
    const int64_t n = source.Remaining();
    m_size = 0;
    m_position = 0;
    if (!SetSize(n) || !source.ReadBuffer(m_memory, n)) {
        SetSize(0);
        return false;
    }
    return true;
}

bool TMemoryStream::LoadFromFile(const std::string& fileName) {
    auto f = createFileStream(fileName, fmOpenRead | fmShareDenyWrite);
    if (!f) {
        SetSize(0);
        m_position = 0;
        return false;
    }
    return LoadFromStream(*f);
}

bool TMemoryStream::SaveToStream(TStream& dst) const {
    return m_size == 0 || dst.WriteBuffer(m_memory, m_size);
}

bool TMemoryStream::SaveToFile(const std::string& fileName) const {
    TSafeFileStream f(fileName);
    return f.isOpen() && SaveToStream(f) && f.Commit();
}

// ======================================================================
// CFixedMemStream

CFixedMemStream::CFixedMemStream(void* buffer, int64_t size) {
    m_owns = false;
    SetPointer(static_cast<uint8_t*>(buffer), buffer ? std::max<int64_t>(size, 0) : 0);
}

CFixedMemStream::CFixedMemStream(const void* buffer, int64_t size)
    : CFixedMemStream(const_cast<void*>(buffer), size) {
    m_readOnly = true;
}

CFixedMemStream::~CFixedMemStream() = default;

void* CFixedMemStream::Detach() {
    void* p = m_memory;
    SetPointer(nullptr, 0);
    m_position = 0;
    return p;
}

bool CFixedMemStream::SetSize(int64_t newSize) {
    // Within the block only, and never on a read-only block: loading a longer
    // stream into a fixed block must fail rather than write past it.
    if (m_readOnly) return newSize == m_size;
    if (newSize < 0 || newSize > m_capacity) return false;
    return TMemoryStream::SetSize(newSize);
}

uint8_t* CFixedMemStream::Realloc(int64_t& newCapacity) {
    newCapacity = m_capacity;
    return m_memory;
}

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

// ======================================================================
// small services

bool tryGetMem(void*& p, size_t size) {
    p = std::malloc(size ? size : 1);
    return p != nullptr;
}

std::unique_ptr<TFileStream> createFileStream(const std::string& fileName, uint32_t mode) {
    std::unique_ptr<TFileStream> f(new (std::nothrow) TFileStream(fileName, mode));
    if (!f || !f->isOpen()) return nullptr;
    return f;
}

std::string fileTitle(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // A leading dot names a hidden file, it is not an extension.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + '/' + name;
}

char* newAnsiBuffer(const std::string& s) {
    std::string out;
    iconv_t cd = ::iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        out = s; // no converter on this system: keep the bytes
    } else {
        out.reserve(s.size() + 8);
        char* in = const_cast<char*>(s.data());
        size_t inLeft = s.size();
        char buf[256];
        while (inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof buf;
            const size_t r = ::iconv(cd, &in, &inLeft, &o, &oLeft);
            out.append(buf, static_cast<size_t>(o - buf));
            if (r == static_cast<size_t>(-1) && errno != E2BIG) {
                // A character the code page lacks, or broken UTF-8: one '?'
                // for the whole character, as the platform converter does.
                out.push_back('?');
                size_t skip = 1;
                const auto lead = static_cast<unsigned char>(*in);
                if (errno == EILSEQ && lead >= 0xC0) skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
                skip = std::min(skip, inLeft);
                in += skip;
                inLeft -= skip;
            }
        }
        ::iconv_close(cd);
    }
    auto* p = static_cast<char*>(std::malloc(out.size() + 2));
    if (!p) return nullptr;
    std::memcpy(p, out.data(), out.size());
    p[out.size()] = 0;
    p[out.size() + 1] = 0;
    return p;
}

uint32_t getInputState_() {
    // Virtual-key codes of the keys and buttons, as the key-state query knows them.
    struct Key {
        int32_t vk;
        uint32_t bit;
    };
    static constexpr Key keys[] = {{0x10, INPUT_SHIFT},   {0x12, INPUT_ALT},     {0x11, INPUT_CTRL},
                                   {0x01, INPUT_LBUTTON}, {0x02, INPUT_RBUTTON}, {0x04, INPUT_MBUTTON}};
    uint32_t r = 0;
    for (const Key& k : keys)
        if (GetKeyState(k.vk) < 0) r |= k.bit;
    return r;
}

int32_t skipSpaces(const char*& p) {
    int32_t n = 0;
    while (*p == ' ') {
        ++p;
        ++n;
    }
    return n;
}

bool parseUInt(const char* p, uint32_t& value, int32_t& consumed) {
    value = 0;
    consumed = skipSpaces(p);
    if (!isDigit(*p)) return false;
    while (isDigit(*p)) {
        value = value * 10u + static_cast<uint32_t>(*p - '0');
        ++consumed;
        ++p;
    }
    return true;
}

int32_t scanToChar(const char* p, char c) {
    int32_t n = 0;
    while (p[n] != 0 && p[n] != c) ++n;
    return n;
}
