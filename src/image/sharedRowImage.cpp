#include "image/sharedRowImage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "image/pixelThreads.h"
#include "platform/BatchRender.h"

namespace {

// The least a thread copies when rows are given memory of their own: less
// costs more to hand out than to copy.
constexpr size_t kOwnCopyPieceBytes = size_t(256) << 10;

// Worked in runs, so a row that differs early (most merged rows) costs
// little and the rest vectorises.
bool rowIsAll(const uint32_t* p, int32_t n, uint32_t v) {
    constexpr int32_t kRun = 64;
    for (int32_t i = 0; i < n; i += kRun) {
        const int32_t e = std::min(n, i + kRun);
        uint32_t diff = 0;
        for (int32_t k = i; k < e; ++k) diff |= p[k] ^ v;
        if (diff != 0) return false;
    }
    return true;
}

void fillRowWith(uint8_t* row, uint32_t v, int32_t n) {
    std::fill_n(reinterpret_cast<uint32_t*>(row), n, v);
}

} // namespace

TSharedRowTC::TSharedRowTC(uint32_t clear) : TTC(false), m_clear(clear) {}

TSharedRowTC::~TSharedRowTC() {
    TSharedRowTC::freeMembers();
}

void TSharedRowTC::freeMembers() {
    if (m_map) {
        munmap(m_map, m_mapBytes);
        m_map = nullptr;
        m_mapBytes = 0;
        // The buffer was the mapping; the table is the base's to free.
        m_pBuffer = nullptr;
    }
    m_rowKind.clear();
    m_sharedUsers.fill(0);
    m_ownRows = 0;
    m_stride = 0;
    TTC::freeMembers();
}

bool TSharedRowTC::Resize(int32_t w, int32_t h) {
    if (isEnable() && w == m_dwWidth && h == m_dwHeight) return true;
    freeMembers();
    if (w < 2) w = 1;
    if (h < 2) h = 1;
    // The mapping starts on a page, so rows a multiple of 64 bytes long
    // all start on a cache line.
    const int64_t stride64 = (int64_t(w) + kRowAlignPixels - 1) / kRowAlignPixels * kRowAlignPixels;
    if (stride64 > INT32_MAX) return false;
    const int32_t stride = int32_t(stride64);
    // Row offsets are 32-bit: the shared rows and one row a pixel row must
    // all be reachable.
    const int64_t bytes = checkedImageBytes(stride, h + kSharedRows, 4);
    if (bytes <= 0 || checkedImageBytes(w, h, 4) < 0) return false;
    void* map = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) return false;
#ifdef MADV_HUGEPAGE
    // A render merges its whole picture once and keeps it to the end: there
    // a first touch of small pages, row after row, costs more than the
    // memory large pages may hold beyond the rows merged. A window keeps
    // taking memory only for the rows it merges.
    if (isBatchRendering()) madvise(map, size_t(bytes), MADV_HUGEPAGE);
#endif
    m_pTable = newRowTable(h, 0, true);
    if (!m_pTable) {
        munmap(map, size_t(bytes));
        return false;
    }
    try {
        m_rowKind.assign(size_t(h), 0);
    } catch (...) {
        munmap(map, size_t(bytes));
        TTC::freeMembers();
        return false;
    }
    m_map = static_cast<uint8_t*>(map);
    m_mapBytes = size_t(bytes);
    m_pBuffer = m_map;
    m_dwWidth = w;
    m_dwHeight = h;
    m_stride = stride;
    // Every row starts on shared row 0 (the table's offsets are all 0).
    fillRowWith(sharedRow(0), m_clear, w);
    m_sharedUsers[0] = h;
    return true;
}

uint32_t TSharedRowTC::sharedValue(int32_t k) const {
    return *reinterpret_cast<const uint32_t*>(sharedRow(k));
}

int32_t TSharedRowTC::sharedRowFor(uint32_t v) {
    for (int32_t k = 0; k < kSharedRows; ++k)
        if (m_sharedUsers[size_t(k)] > 0 && sharedValue(k) == v) return k;
    for (int32_t k = 0; k < kSharedRows; ++k)
        if (m_sharedUsers[size_t(k)] == 0) {
            fillRowWith(sharedRow(k), v, m_dwWidth);
            return k;
        }
    return -1;
}

void TSharedRowTC::shareRow(int32_t y, int32_t k) {
    int8_t& kind = m_rowKind[size_t(y)];
    const bool wasOwn = kind == kOwnRow;
    if (!wasOwn) --m_sharedUsers[size_t(kind)];
    kind = int8_t(k);
    ++m_sharedUsers[size_t(k)];
    m_pTable[y] = int32_t(size_t(k) * rowBytes());
    // Only once the row reads from the shared row do its own pages go, so
    // it never reads memory that was given back.
    if (wasOwn) {
        releaseOwn(y);
        --m_ownRows;
    }
}

void TSharedRowTC::makeOwn(int32_t y, int32_t x0, int32_t x1) {
    int8_t& kind = m_rowKind[size_t(y)];
    if (kind == kOwnRow) return;
    // The pixels about to be written are not copied: a merge stores whole
    // rows of a box, often the whole width, into rows new to memory.
    uint8_t* const row = ownRow(y);
    const uint8_t* const shared = sharedRow(kind);
    if (x0 > 0) std::memcpy(row, shared, size_t(x0) * 4);
    if (x1 < m_dwWidth)
        std::memcpy(row + size_t(x1) * 4, shared + size_t(x1) * 4, size_t(m_dwWidth - x1) * 4);
    --m_sharedUsers[size_t(kind)];
    kind = kOwnRow;
    ++m_ownRows;
    m_pTable[y] = int32_t(size_t(kSharedRows + y) * rowBytes());
}

void TSharedRowTC::releaseOwn(int32_t y) {
    // A render merges its picture again and again over the same rows and
    // ends soon after: a row's pages given back would be taken again by
    // the next merge that reaches it, each time a fault and a flush of every
    // core's address cache. They stay until the picture goes.
    if (isBatchRendering()) return;
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(ownRow(y));
    const uintptr_t end = begin + rowBytes();
    const uintptr_t first = (begin + page - 1) & ~(page - 1), last = end & ~(page - 1);
    // Pages shared with the neighbouring rows stay.
    if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

bool TSharedRowTC::fillShared(uint32_t v) {
    if (!m_map) return false;
    fillRowWith(sharedRow(0), v, m_dwWidth);
    std::fill(m_rowKind.begin(), m_rowKind.end(), int8_t(0));
    std::fill_n(m_pTable, m_dwHeight, 0);
    m_sharedUsers.fill(0);
    m_sharedUsers[0] = m_dwHeight;
    // The own rows' pages go in one piece, once no row reads them.
    if (m_ownRows > 0) {
        const size_t ownStart = size_t(kSharedRows) * rowBytes();
        madvise(m_map + ownStart, m_mapBytes - ownStart, MADV_DONTNEED);
    }
    m_ownRows = 0;
    return true;
}

bool TSharedRowTC::storeArea(const TMTC& src, const sPos& dpos, const sBox& box) {
    if (!isEnable() || !src.isEnable()) return false;
    sPos p = dpos;
    sBox b = box;
    if (!clipBltRect(FPSZ(), src.FPSZ(), p, b)) return false;
    const bool wholeRow = p.x == 0 && b.w == m_dwWidth;
    for (int32_t j = 0; j < b.h; ++j) {
        const int32_t y = p.y + j;
        const auto* s = reinterpret_cast<const uint32_t*>(src.seek(b.x, b.y + j));
        const int8_t kind = m_rowKind[size_t(y)];
        if (kind != kOwnRow && rowIsAll(s, b.w, sharedValue(kind))) continue;
        if (wholeRow && rowIsAll(s, b.w, s[0])) {
            const int32_t k = sharedRowFor(s[0]);
            if (k >= 0) {
                shareRow(y, k);
                continue;
            }
        }
        makeOwn(y, p.x, p.x + b.w);
        std::memcpy(seek(p.x, y), s, size_t(b.w) * 4);
    }
    return true;
}

void TSharedRowTC::TRowsView::freeMembers() {
    m_dwWidth = 0;
    m_stride = 0;
    m_dwHeight = 0;
    m_pBuffer = nullptr;
    m_pTable = nullptr;
}

bool TSharedRowTC::ownRowsView(int32_t y, int32_t h, TRowsView& view) const {
    if (!isEnable()) return false;
    const int32_t y0 = std::max(y, 0);
    const int32_t y1 = int32_t(std::min(int64_t(y) + h, int64_t(m_dwHeight)));
    if (y0 >= y1) return false;
    for (int32_t r = y0; r < y1; ++r)
        if (m_rowKind[size_t(r)] != kOwnRow) return false;
    view.m_dwWidth = m_dwWidth;
    view.m_stride = m_stride;
    view.m_dwHeight = y1 - y0;
    view.m_pBuffer = m_pBuffer;
    view.m_pTable = m_pTable + y0;
    return true;
}

void TSharedRowTC::makeRowsOwn(int32_t y, int32_t h) {
    if (!isEnable()) return;
    const int32_t y0 = std::max(y, 0);
    const int32_t y1 = int32_t(std::min(int64_t(y) + h, int64_t(m_dwHeight)));
    // The band composes onto what the rows read now, so each keeps it all.
    // Rows new to memory take their copies on the pool's threads: the
    // system clears each page at its first touch, which for a band of a
    // large picture costs far more than the copy. The rows' bookkeeping
    // follows here, with nothing left to copy.
    const auto minRows = int32_t(std::max<size_t>(1, kOwnCopyPieceBytes / rowBytes()));
    parallelPieces(y1 - y0, minRows, [&](int32_t first, int32_t end) {
        for (int32_t r = y0 + first; r < y0 + end; ++r) {
            const int8_t kind = m_rowKind[size_t(r)];
            if (kind != kOwnRow) std::memcpy(ownRow(r), sharedRow(kind), size_t(m_dwWidth) * 4);
        }
    });
    for (int32_t r = y0; r < y1; ++r) makeOwn(r, 0, m_dwWidth);
}

void TSharedRowTC::reshareUniformRows(int32_t y, int32_t h) {
    if (!isEnable()) return;
    const int32_t y0 = std::max(y, 0);
    const int32_t y1 = int32_t(std::min(int64_t(y) + h, int64_t(m_dwHeight)));
    for (int32_t r = y0; r < y1; ++r) {
        if (m_rowKind[size_t(r)] != kOwnRow) continue;
        const auto* p = reinterpret_cast<const uint32_t*>(seek(0, r));
        if (!rowIsAll(p, m_dwWidth, p[0])) continue;
        const int32_t k = sharedRowFor(p[0]);
        if (k >= 0) shareRow(r, k);
    }
}

int64_t TSharedRowTC::heldBytes() const {
    int64_t rows = m_ownRows;
    for (int32_t users : m_sharedUsers) rows += users > 0 ? 1 : 0;
    return rows * int64_t(rowBytes());
}
