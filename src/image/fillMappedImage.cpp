#include "image/fillMappedImage.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "image/pixelThreads.h"

namespace {

// The share of holdAll's pages one thread makes and fills at a time: a
// huge page, so that no two threads fault the same one.
constexpr size_t kHoldPieceBytes = size_t(2) << 20;

size_t pageBytes() {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

// Pattern files: one small memory file a value, every 32-bit word of it the
// value. Mapped privately over an image's pages, so those pages read the
// value and get memory of their own only when written. A few values are
// ever in use (a layer's empty background, clear white); the oldest file
// gives way to a new value, and the images that map it keep their mapping.
class CFillPatterns {
public:
    static constexpr size_t kBytes = size_t(2) << 20;

    ~CFillPatterns() {
        for (const Slot& s : m_slots)
            if (s.fd >= 0) close(s.fd);
    }

    // A descriptor of kBytes of v, or -1 when none can be made.
    int fileFor(uint32_t v) {
        const std::lock_guard<std::mutex> lock(m_lock);
        for (const Slot& s : m_slots)
            if (s.fd >= 0 && s.value == v) return s.fd;
        Slot& slot = m_slots[m_next];
        m_next = (m_next + 1) % m_slots.size();
        if (slot.fd >= 0) close(slot.fd);
        slot.fd = makeFile(v);
        slot.value = v;
        return slot.fd;
    }

private:
    struct Slot {
        int fd = -1;
        uint32_t value = 0;
    };

    static int makeFile(uint32_t v) {
        const int fd = memfd_create("zul-fill", MFD_CLOEXEC);
        if (fd < 0) return -1;
        if (ftruncate(fd, off_t(kBytes)) != 0) {
            close(fd);
            return -1;
        }
        void* m = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (m == MAP_FAILED) {
            close(fd);
            return -1;
        }
        std::fill_n(static_cast<uint32_t*>(m), kBytes / 4, v);
        munmap(m, kBytes);
        return fd;
    }

    std::mutex m_lock;
    std::array<Slot, 4> m_slots;
    size_t m_next = 0;
};

CFillPatterns& fillPatterns() {
    static CFillPatterns patterns;
    return patterns;
}

// A page-table entry of /proc/self/pagemap: present, and neither a file's
// page nor shared (a page written since mapped; the zero page too).
bool isPrivatePage(uint64_t entry) {
    constexpr uint64_t kPresent = uint64_t(1) << 63, kFileOrShared = uint64_t(1) << 61;
    return (entry & kPresent) && !(entry & kFileOrShared);
}

void fillWords(uint8_t* p, size_t bytes, uint32_t v) {
    std::fill_n(reinterpret_cast<uint32_t*>(p), bytes / 4, v);
}

// [p, p + bytes) := v; the pages wholly inside map the pattern of v (or, for
// 0, anonymous memory) afresh, the rest is filled. p and bytes are whole
// words and p lies in a mapping of this image's own.
void resetRange(uint8_t* p, size_t bytes, uint32_t v) {
    const size_t page = pageBytes();
    const uintptr_t b = reinterpret_cast<uintptr_t>(p), e = b + bytes;
    const uintptr_t first = (b + page - 1) & ~uintptr_t(page - 1), last = e & ~uintptr_t(page - 1);
    if (first >= last) {
        fillWords(p, bytes, v);
        return;
    }
    // A pattern of 0 as well: pages read back then stay the pattern's.
    const int fd = fillPatterns().fileFor(v);
    bool mapped = fd >= 0;
    for (uintptr_t at = first; mapped && at < last; at += CFillPatterns::kBytes) {
        const size_t n = std::min<size_t>(CFillPatterns::kBytes, last - at);
        void* m = mmap(reinterpret_cast<void*>(at), n, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_FIXED | MAP_NORESERVE, fd, 0);
        mapped = m != MAP_FAILED;
    }
    if (!mapped) {
        // No pattern: the pages are filled as any image's would be.
        fillWords(p, bytes, v);
        return;
    }
    fillWords(p, first - b, v);
    fillWords(reinterpret_cast<uint8_t*>(last), e - last, v);
}

} // namespace

TFillMappedTC::~TFillMappedTC() {
    TFillMappedTC::freeMembers();
}

void TFillMappedTC::freeMembers() {
    if (m_map) {
        munmap(m_map, m_mapBytes);
        m_map = nullptr;
        m_mapBytes = 0;
        // The buffer was the mapping; the table is the base's to free.
        m_pBuffer = nullptr;
    }
    m_rowValue.clear();
    m_allHeld = false;
    TMTC::freeMembers();
}

bool TFillMappedTC::Resize(int32_t w, int32_t h) {
    if (isEnable() && w == m_dwWidth && h == m_dwHeight) return true;
    freeMembers();
    if (w < 0 || h < 0) return false;
    const int64_t bytes = checkedImageBytes(w, h, 4);
    if (bytes < 0) return false;
    if (bytes == 0) return true;
    const size_t page = pageBytes();
    const size_t mapBytes = (size_t(bytes) + page - 1) / page * page;
    void* map =
        mmap(nullptr, mapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) return false;
    m_pTable = newRowTable(h, w * 4, true);
    if (!m_pTable) {
        munmap(map, mapBytes);
        return false;
    }
    try {
        m_rowValue.assign(size_t(h), 0);
    } catch (...) {
        munmap(map, mapBytes);
        TMTC::freeMembers();
        return false;
    }
    m_map = static_cast<uint8_t*>(map);
    m_mapBytes = mapBytes;
    m_pBuffer = m_map;
    m_dwWidth = w;
    m_dwHeight = h;
    return true;
}

bool TFillMappedTC::resetRows(int32_t y0, int32_t y1, uint32_t v) {
    if (!m_map) return false;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, m_dwHeight);
    if (y0 >= y1) return false;
    const size_t row = size_t(m_dwWidth) * 4;
    // The last rows take the mapping's padding with them, so that their
    // last page is mapped afresh instead of written.
    const size_t end = y1 == m_dwHeight ? m_mapBytes : size_t(y1) * row;
    uint8_t* const p = m_map + size_t(y0) * row;
    const std::vector<bool> own = keepOwnPages ? privatePages() : std::vector<bool>{};
    if (own.empty()) {
        resetRange(p, end - size_t(y0) * row, v);
        m_allHeld = false;
    } else {
        // Runs of pages held of our own are filled; the others map the
        // pattern of v afresh, as a plain reset does. Pages cut by the ends
        // of the rows are filled either way.
        const size_t page = pageBytes();
        const size_t first = (size_t(y0) * row + page - 1) / page, last = end / page;
        if (first >= last) {
            fillWords(p, end - size_t(y0) * row, v);
        } else {
            fillWords(p, first * page - size_t(y0) * row, v);
            fillWords(m_map + last * page, end - last * page, v);
            for (size_t pg = first; pg < last;) {
                size_t run = pg;
                while (run < last && own[run] == own[pg]) ++run;
                if (own[pg]) {
                    fillWords(m_map + pg * page, (run - pg) * page, v);
                } else {
                    resetRange(m_map + pg * page, (run - pg) * page, v);
                    m_allHeld = false;
                }
                pg = run;
            }
        }
    }
    std::fill(m_rowValue.begin() + y0, m_rowValue.begin() + y1, v);
    return true;
}

bool TFillMappedTC::holdAll(uint32_t v) {
    if (!m_map) return false;
    bool held = false;
#ifdef MADV_POPULATE_WRITE
    // Fresh anonymous memory first: the pattern files are mapped page by
    // page, and large pages only come to anonymous memory.
    void* m = mmap(m_map, m_mapBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m != MAP_FAILED) {
#ifdef MADV_HUGEPAGE
        madvise(m_map, m_mapBytes, MADV_HUGEPAGE);
#endif
        // The system clears every page it makes, a few milliseconds a huge
        // page on some machines: a large image's pages are made and filled
        // a piece on each thread of the pool rather than all on this one.
        // Pieces end on huge-page boundaries, so that no two threads fault
        // the same huge page.
        const uintptr_t at = reinterpret_cast<uintptr_t>(m_map), end = at + m_mapBytes;
        const uintptr_t base = at & ~uintptr_t(kHoldPieceBytes - 1);
        const size_t pieces = (end - base + kHoldPieceBytes - 1) / kHoldPieceBytes;
        std::atomic<bool> all{true};
        parallelPieces(int32_t(pieces), 1, [&](int32_t first, int32_t last) {
            const uintptr_t b = std::max(at, base + size_t(first) * kHoldPieceBytes);
            const uintptr_t e = std::min(end, base + size_t(last) * kHoldPieceBytes);
            auto* p = reinterpret_cast<uint8_t*>(b);
            if (madvise(p, e - b, MADV_POPULATE_WRITE) != 0) all.store(false, std::memory_order_relaxed);
            fillWords(p, e - b, v);
        });
        held = all.load();
        std::fill(m_rowValue.begin(), m_rowValue.end(), v);
        m_allHeld = held;
        return held;
    }
#endif
    fillWords(m_map, m_mapBytes, v);
    std::fill(m_rowValue.begin(), m_rowValue.end(), v);
    m_allHeld = held;
    return held;
}

bool TFillMappedTC::resetLeftPart(int32_t w, int32_t h, uint32_t v) {
    if (!m_map) return false;
    w = std::clamp(w, 0, m_dwWidth);
    h = std::clamp(h, 0, m_dwHeight);
    if (w == 0 || h == 0) return false;
    if (w == m_dwWidth) return resetRows(0, h, v);
    struct SKept {
        int32_t x, y;
        uint32_t v;
    };
    std::vector<SKept> kept;
    // Rows whose part right of w reads one value, known without reading it.
    std::vector<std::pair<int32_t, uint32_t>> keptRows;
    const std::vector<bool> own = privatePages();
    const size_t page = pageBytes();
    for (int32_t y = 0; y < h; ++y) {
        const size_t b = size_t(seek(w, y) - m_map), e = size_t(seek(0, y) - m_map) + size_t(m_dwWidth) * 4;
        bool written = own.empty();
        for (size_t pg = b / page; !written && pg <= (e - 1) / page; ++pg) written = own[pg];
        // Pages not written since their reset read as it left them; reading
        // them would map the pattern's pages around them as well.
        if (!written) {
            if (m_rowValue[size_t(y)] != v) keptRows.emplace_back(y, m_rowValue[size_t(y)]);
            continue;
        }
        for (int32_t x = w; x < m_dwWidth; ++x)
            if (const uint32_t c = getColor(x, y); c != v) kept.push_back({x, y, c});
    }
    resetRows(0, h, v);
    for (const auto& [y, c] : keptRows) std::fill_n(&pixelAt(w, y)->all, m_dwWidth - w, c);
    for (const SKept& k : kept) pixelAt(k.x, k.y)->all = k.v;
    return true;
}

std::vector<bool> TFillMappedTC::privatePages() const {
    std::vector<bool> own;
    if (!m_map) return own;
    const size_t page = pageBytes(), pages = m_mapBytes / page;
    const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return own;
    own.resize(pages);
    std::vector<uint64_t> entries(std::min<size_t>(pages, 4096));
    for (size_t done = 0; done < pages;) {
        const size_t n = std::min(entries.size(), pages - done);
        const off_t at = off_t((reinterpret_cast<uintptr_t>(m_map) / page + done) * sizeof(uint64_t));
        if (pread(fd, entries.data(), n * sizeof(uint64_t), at) != ssize_t(n * sizeof(uint64_t))) {
            close(fd);
            return {};
        }
        for (size_t i = 0; i < n; ++i) own[done + i] = isPrivatePage(entries[i]);
        done += n;
    }
    close(fd);
    return own;
}

int64_t TFillMappedTC::heldBytes() const {
    return m_map ? privatePageBytes(m_map, m_mapBytes) : 0;
}

int64_t privatePageBytes(const void* p, size_t bytes) {
    if (!p || bytes == 0) return 0;
    const size_t page = pageBytes();
    const uintptr_t b = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(page - 1);
    const size_t pages = (reinterpret_cast<uintptr_t>(p) + bytes - b + page - 1) / page;
    // Pages of a pattern that were only read are the pattern's: a page
    // counts when it is present and private. Without the system's page
    // table every page counts, so a caller never sees less than is held.
    const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return int64_t(pages * page);
    std::vector<uint64_t> entries(std::min<size_t>(pages, 4096));
    int64_t held = 0;
    for (size_t done = 0; done < pages;) {
        const size_t n = std::min(entries.size(), pages - done);
        const off_t at = off_t((b / page + done) * sizeof(uint64_t));
        if (pread(fd, entries.data(), n * sizeof(uint64_t), at) != ssize_t(n * sizeof(uint64_t))) {
            close(fd);
            return int64_t(pages * page);
        }
        for (size_t i = 0; i < n; ++i)
            if (isPrivatePage(entries[i])) held += int64_t(page);
        done += n;
    }
    close(fd);
    return held;
}

void zeroPixelMemory(uint8_t* p, size_t bytes) {
    const size_t page = pageBytes();
    const uintptr_t b = reinterpret_cast<uintptr_t>(p), e = b + bytes;
    const uintptr_t first = (b + page - 1) & ~uintptr_t(page - 1), last = e & ~uintptr_t(page - 1);
    // Private memory given back reads 0 when next touched; only the pages
    // wholly inside the pixels go, the rest of their pages are not ours.
    if (first < last && madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) == 0) {
        std::memset(p, 0, first - b);
        std::memset(reinterpret_cast<void*>(last), 0, e - last);
        return;
    }
    std::memset(p, 0, bytes);
}

bool populatePixelMemory(uint8_t* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const size_t page = pageBytes();
    const uintptr_t b = reinterpret_cast<uintptr_t>(p), e = b + bytes;
    const uintptr_t first = (b + page - 1) & ~uintptr_t(page - 1), last = e & ~uintptr_t(page - 1);
    if (first >= last) return true;
    // A write fault taken ahead: a page already there is left alone, and a
    // page made for it reads what it read before (0 for memory given back).
    return madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
#else
    (void)p;
    (void)bytes;
    return false;
#endif
}
