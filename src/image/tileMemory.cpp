#include "image/tileMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/BatchRender.h"
#include "platform/MadeAhead.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZUL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ZUL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ZUL_POISON(p, n) ((void)(p), (void)(n))
#define ZUL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// A region is one huge page, aligned as one, so that the system can back it
// with a single page and a single fault.
constexpr size_t kRegionBytes = size_t(2) << 20;

// Row kernels load whole vectors of up to 64 bytes; a tile that starts on
// such a boundary never has a load of its rows split across two cache
// lines. Blocks of a class lie one stride apart from a region's start (a
// huge page), so a stride that is a multiple of 64 keeps every block on a
// boundary; a block smaller than that gets the next power of two, so that
// it never straddles a line either. A freed block holds the link to the
// next freed one, so every block has room for a pointer.
constexpr size_t kTileAlign = 64;
size_t strideFor(size_t bytes) {
    if (bytes >= kTileAlign) return (bytes + kTileAlign - 1) & ~(kTileAlign - 1);
    size_t s = sizeof(void*);
    while (s < bytes) s *= 2;
    return s;
}

struct SSizeClass {
    size_t bytes = 0;  // the size asked for
    size_t stride = 0; // what a block takes in its region
    // The freed blocks, linked through their first bytes: a list beside
    // them would hold a pointer for every tile a large document ever
    // freed (megabytes, kept for good) and could fail to grow.
    void* freed = nullptr;
    uint8_t* next = nullptr; // the unused rest of the newest region
    uint8_t* end = nullptr;
};

// A region of kRegionBytes aligned to its size, its pages made and
// cleared, or nullptr.
uint8_t* makeRegion() {
    // Twice the size is asked for, so that an aligned region lies in it; the
    // ends beyond the region go back at once.
    void* m = mmap(nullptr, 2 * kRegionBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    const uintptr_t raw = reinterpret_cast<uintptr_t>(m);
    const uintptr_t base = (raw + kRegionBytes - 1) & ~uintptr_t(kRegionBytes - 1);
    if (base > raw) munmap(m, base - raw);
    if (raw + 2 * kRegionBytes > base + kRegionBytes)
        munmap(reinterpret_cast<void*>(base + kRegionBytes), raw + 2 * kRegionBytes - base - kRegionBytes);
    auto* p = reinterpret_cast<uint8_t*>(base);
    // Tiles fill a region quickly: one huge page, or else all its pages
    // made at once, costs far less than a fault for each page.
    madvise(p, kRegionBytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise(p, kRegionBytes, MADV_POPULATE_WRITE);
#endif
    return p;
}

// Regions made ahead of need while a render plays. Clearing a region's
// pages costs a few milliseconds on some machines, and a render takes a
// region every few strokes: made where it is needed, that clearing was a
// quarter of the playing thread's time. A few made ahead are enough, as
// the thread makes one in a few milliseconds. A window's drawing makes its
// regions where they are needed, as before, and holds none in reserve.
CMadeAhead& regionsAhead() {
    static CMadeAhead* r = new CMadeAhead(
        makeRegion, [](uint8_t* p) { munmap(p, kRegionBytes); }, 3, 3);
    return *r;
}

class CTileMemory {
public:
    // The classes never move: a class found under the lock stays valid
    // while a region is added to it.
    CTileMemory() { m_classes.reserve(kMaxClasses); }

    void* take(size_t bytes) {
        if (bytes == 0 || bytes > kTileMemoryLargest) return nullptr;
        const std::lock_guard<std::mutex> lock(m_lock);
        SSizeClass* c = classOf(bytes);
        if (!c) return nullptr;
        void* p = nullptr;
        if (c->freed) {
            p = c->freed;
            std::memcpy(&c->freed, p, sizeof(void*));
        } else {
            if (size_t(c->end - c->next) < c->stride && !newRegion(*c)) return nullptr;
            p = c->next;
            c->next += c->stride;
        }
        m_inUse += bytes;
        ZUL_UNPOISON(p, bytes);
        return p;
    }

    bool give(void* p) {
        const uintptr_t region = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kRegionBytes - 1);
        const std::lock_guard<std::mutex> lock(m_lock);
        const auto it = m_regions.find(region);
        if (it == m_regions.end()) return false;
        SSizeClass& c = m_classes[it->second];
        // The link stays readable; the rest of the block is out of bounds
        // until it is handed out again.
        ZUL_UNPOISON(p, sizeof(void*));
        std::memcpy(p, &c.freed, sizeof(void*));
        c.freed = p;
        m_inUse -= c.bytes;
        ZUL_POISON(static_cast<uint8_t*>(p) + sizeof(void*), c.stride - sizeof(void*));
        return true;
    }

    size_t releaseFree() {
        std::vector<uint8_t*> gone;
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            try {
                gone = takeFreeRegions();
            } catch (...) {
                // Without room to count in, everything stays for reuse.
                return 0;
            }
        }
        // Unmapped outside the lock: the regions are nobody's any more.
        for (uint8_t* p : gone) {
            // The address range may be mapped again by anyone.
            ZUL_UNPOISON(p, kRegionBytes);
            munmap(p, kRegionBytes);
        }
        return gone.size() * kRegionBytes;
    }

    STileMemoryStats stats() {
        const std::lock_guard<std::mutex> lock(m_lock);
        return {m_regions.size() * kRegionBytes, m_inUse};
    }

private:
    static uintptr_t regionOf(const void* p) {
        return reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kRegionBytes - 1);
    }
    static void* linkOf(const void* p) {
        void* next = nullptr;
        std::memcpy(&next, p, sizeof(void*));
        return next;
    }

    // Under the lock: drops the regions none of whose blocks is handed out
    // from the classes and the table, and returns them. May throw (nothing
    // changed then).
    std::vector<uint8_t*> takeFreeRegions() {
        // Each region's blocks cut so far, less its freed ones, is what it
        // still hands out: a full region was cut to the last whole stride,
        // the newest region of a class up to where the class goes on.
        std::unordered_map<uintptr_t, size_t> held;
        held.reserve(m_regions.size());
        for (const auto& [base, cls] : m_regions) {
            const SSizeClass& c = m_classes[cls];
            const bool newest = c.end && reinterpret_cast<uintptr_t>(c.end) - kRegionBytes == base;
            held[base] = newest ? size_t(c.next - reinterpret_cast<uint8_t*>(base)) / c.stride
                                : kRegionBytes / c.stride;
        }
        std::vector<uint8_t*> gone;
        gone.reserve(m_regions.size());
        for (const SSizeClass& c : m_classes)
            for (void* p = c.freed; p; p = linkOf(p)) --held.find(regionOf(p))->second;
        for (const auto& [base, n] : held)
            if (n == 0) gone.push_back(reinterpret_cast<uint8_t*>(base));
        if (gone.empty()) return gone;
        // Nothing below allocates: the lists and the table change together.
        for (SSizeClass& c : m_classes) {
            // Freed blocks of the regions that go leave the list; the order
            // of the others stays.
            void* kept = nullptr; // the last block kept, whose link is rewritten
            for (void* p = c.freed; p;) {
                void* const next = linkOf(p);
                if (held.find(regionOf(p))->second != 0) {
                    if (kept)
                        std::memcpy(kept, &p, sizeof(void*));
                    else
                        c.freed = p;
                    kept = p;
                }
                p = next;
            }
            if (kept) {
                void* const end = nullptr;
                std::memcpy(kept, &end, sizeof(void*));
            } else {
                c.freed = nullptr;
            }
            if (c.end && held.find(regionOf(c.end - 1))->second == 0) c.next = c.end = nullptr;
        }
        for (uint8_t* p : gone) m_regions.erase(reinterpret_cast<uintptr_t>(p));
        return gone;
    }

    SSizeClass* classOf(size_t bytes) {
        for (SSizeClass& c : m_classes)
            if (c.bytes == bytes) return &c;
        // A handful of sizes are ever used (a tile of 4 and of 1 byte a
        // pixel at the usual edge); the list stays short.
        if (m_classes.size() >= kMaxClasses) return nullptr;
        try {
            SSizeClass& c = m_classes.emplace_back();
            c.bytes = bytes;
            c.stride = strideFor(bytes);
        } catch (...) {
            return nullptr;
        }
        return &m_classes.back();
    }

    bool newRegion(SSizeClass& c) {
        uint8_t* p = isBatchRendering() ? regionsAhead().take() : nullptr;
        if (!p) p = makeRegion();
        if (!p) return false;
        const uintptr_t base = reinterpret_cast<uintptr_t>(p);
        try {
            m_regions.emplace(base, size_t(&c - m_classes.data()));
        } catch (...) {
            munmap(p, kRegionBytes);
            return false;
        }
        ZUL_POISON(p, kRegionBytes);
        c.next = p;
        c.end = p + kRegionBytes;
        return true;
    }

    static constexpr size_t kMaxClasses = 16;
    std::mutex m_lock;
    std::vector<SSizeClass> m_classes;
    std::unordered_map<uintptr_t, size_t> m_regions; // region base -> its class
    size_t m_inUse = 0;
};

CTileMemory& store() {
    // Never destroyed: tiles of static images may be freed after main.
    static CTileMemory* s = new CTileMemory;
    return *s;
}

} // namespace

void* allocTileMemory(size_t bytes) {
    return store().take(bytes);
}

bool freeTileMemory(void* p) {
    return p && store().give(p);
}

size_t releaseFreeTileRegions() {
    return store().releaseFree();
}

STileMemoryStats tileMemoryStats() {
    return store().stats();
}

size_t tileRegionsReadyWhenFilled() {
    return regionsAhead().readyWhenFilled();
}
