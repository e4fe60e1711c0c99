#include "document/keptTileMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// A slab: small enough that making its pages at once costs a step some
// tens of microseconds, large enough for a few dozen tiles.
constexpr size_t kSlabBytes = size_t(256) << 10;

struct SSizeList {
    size_t bytes = 0;
    std::vector<void*> freed;
    uint8_t* next = nullptr; // the unused rest of the newest slab
    uint8_t* end = nullptr;
};

class CKeptBlocks {
public:
    void* take(size_t bytes) {
        const std::lock_guard<std::mutex> lock(m_lock);
        SSizeList* l = listOf(bytes);
        if (!l) return nullptr;
        if (!l->freed.empty()) {
            void* p = l->freed.back();
            l->freed.pop_back();
            return p;
        }
        if (size_t(l->end - l->next) < bytes) {
            void* m = mmap(nullptr, kSlabBytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (m == MAP_FAILED) return nullptr;
            l->next = static_cast<uint8_t*>(m);
            l->end = l->next + kSlabBytes;
        }
        void* p = l->next;
        l->next += bytes;
        return p;
    }
    void give(void* p, size_t bytes) {
        const std::lock_guard<std::mutex> lock(m_lock);
        SSizeList* l = listOf(bytes);
        if (!l) return; // not ours to take back: only lost for reuse
        try {
            l->freed.push_back(p);
        } catch (...) {
            // Without room on the list the block is only lost for reuse.
        }
    }

private:
    SSizeList* listOf(size_t bytes) {
        for (SSizeList& l : m_lists)
            if (l.bytes == bytes) return &l;
        if (m_lists.size() >= kMaxSizes) return nullptr;
        try {
            m_lists.emplace_back().bytes = bytes;
        } catch (...) {
            return nullptr;
        }
        return &m_lists.back();
    }
    static constexpr size_t kMaxSizes = 8;
    std::mutex m_lock;
    std::vector<SSizeList> m_lists;
};

CKeptBlocks& store() {
    // Never destroyed: blocks may be let go after main.
    static CKeptBlocks* s = new CKeptBlocks;
    return *s;
}

} // namespace

void* takeKeptBlock(size_t bytes) {
    if (bytes == 0 || bytes % 64 != 0 || bytes > kKeptBlockLargest) return nullptr;
    return store().take(bytes);
}

void giveKeptBlock(void* p, size_t bytes) {
    if (p) store().give(p, bytes);
}
