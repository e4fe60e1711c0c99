#include "document/keptTileMemory.h"

#include <sys/mman.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/MadeAhead.h"

namespace {

// A slab: small enough that making its pages at once costs a step some
// tens of microseconds, large enough for a few dozen tiles.
constexpr size_t kSlabBytes = size_t(256) << 10;

struct SSizeList {
    size_t bytes = 0;
    std::vector<void*> freed;
    // The slabs cut for this size, so that those wholly let go can be given
    // back; a slab missing here (no room to note it) is only never given.
    std::vector<uint8_t*> slabs;
    uint8_t* next = nullptr; // the unused rest of the newest slab
    uint8_t* end = nullptr;
};

// A slab of kSlabBytes with its pages made and touched, or nullptr. Made
// by the system, a page may still wait for its first touch to be backed;
// a byte of each is written (the zero it holds).
uint8_t* makeSlab() {
    void* m =
        mmap(nullptr, kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    static const size_t page = [] {
        const long p = sysconf(_SC_PAGESIZE);
        return p > 0 ? size_t(p) : size_t(4096);
    }();
    auto* slab = static_cast<uint8_t*>(m);
    for (size_t at = 0; at < kSlabBytes; at += page) reinterpret_cast<volatile uint8_t*>(slab)[at] = 0;
    return slab;
}

// Slabs kept made and touched ahead of need. A page's first touch by the
// process costs far more than its making on some machines (a virtual
// machine's host backs it then, some ten microseconds a page), and a large
// brush's stroke takes a slab every few steps: a thread of its own makes
// them, so that no step pays for the touch. It is woken when half the
// reserve is gone.
CMadeAhead& slabsAhead() {
    static CMadeAhead* r = new CMadeAhead(
        makeSlab, [](uint8_t* p) { munmap(p, kSlabBytes); }, 8, 4);
    return *r;
}

class CKeptBlocks {
public:
    void* take(size_t bytes) {
        std::unique_lock<std::mutex> lock(m_lock);
        SSizeList* l = listOf(bytes);
        if (!l) return nullptr;
        if (!l->freed.empty()) {
            void* p = l->freed.back();
            l->freed.pop_back();
            return p;
        }
        if (size_t(l->end - l->next) < bytes) {
            uint8_t* slab = slabsAhead().take();
            if (!slab) {
                // None ready: made here, as the reserve's thread would.
                lock.unlock();
                slab = makeSlab();
                lock.lock();
                if (!slab) return nullptr;
                // Other threads may have taken blocks meanwhile.
                l = listOf(bytes);
                if (!l) {
                    munmap(slab, kSlabBytes);
                    return nullptr;
                }
                if (size_t(l->end - l->next) >= bytes) {
                    slabsAhead().keep(slab);
                    slab = nullptr;
                }
            }
            if (slab) {
                l->next = slab;
                l->end = slab + kSlabBytes;
                try {
                    l->slabs.push_back(slab);
                } catch (...) {
                }
            }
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

    size_t releaseFree() {
        std::vector<uint8_t*> gone;
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            for (SSizeList& l : m_lists) {
                try {
                    takeFreeSlabs(l, gone);
                } catch (...) {
                    // Without room to count in, this size keeps its slabs.
                }
            }
        }
        for (uint8_t* p : gone) munmap(p, kSlabBytes);
        return gone.size() * kSlabBytes;
    }

    size_t slabBytes() {
        const std::lock_guard<std::mutex> lock(m_lock);
        size_t n = 0;
        for (const SSizeList& l : m_lists) n += l.slabs.size();
        return n * kSlabBytes;
    }

private:
    // Under the lock: moves the slabs of l none of whose blocks is taken to
    // gone, their blocks off the list. May throw (nothing changed then).
    static void takeFreeSlabs(SSizeList& l, std::vector<uint8_t*>& gone) {
        if (l.slabs.empty()) return;
        std::vector<uint8_t*> slabs = l.slabs;
        std::sort(slabs.begin(), slabs.end());
        // Blocks cut from each slab, less those let go: a full slab was cut
        // to the last whole block, the newest up to where the list goes on.
        std::vector<size_t> held(slabs.size());
        for (size_t i = 0; i < slabs.size(); ++i)
            held[i] =
                l.end == slabs[i] + kSlabBytes ? size_t(l.next - slabs[i]) / l.bytes : kSlabBytes / l.bytes;
        const auto slabOf = [&slabs](const void* p) -> size_t {
            const auto* b = static_cast<const uint8_t*>(p);
            const auto it = std::upper_bound(slabs.begin(), slabs.end(), b);
            if (it == slabs.begin() || b >= *(it - 1) + kSlabBytes) return SIZE_MAX;
            return size_t(it - slabs.begin()) - 1;
        };
        for (void* p : l.freed)
            if (const size_t i = slabOf(p); i != SIZE_MAX) --held[i];
        size_t free = 0;
        for (size_t n : held) free += n == 0 ? 1 : 0;
        if (free == 0) return;
        gone.reserve(gone.size() + free);
        // Nothing below allocates: the list, the slabs and gone change
        // together.
        std::erase_if(l.freed, [&](void* p) {
            const size_t i = slabOf(p);
            return i != SIZE_MAX && held[i] == 0;
        });
        std::erase_if(l.slabs, [&](uint8_t* s) { return held[slabOf(s)] == 0; });
        for (size_t i = 0; i < slabs.size(); ++i) {
            if (held[i] != 0) continue;
            gone.push_back(slabs[i]);
            if (l.end == slabs[i] + kSlabBytes) l.next = l.end = nullptr;
        }
    }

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

size_t releaseFreeKeptSlabs() {
    return store().releaseFree();
}

size_t keptSlabBytes() {
    return store().slabBytes();
}

size_t keptSlabsReadyWhenFilled() {
    return slabsAhead().readyWhenFilled();
}
