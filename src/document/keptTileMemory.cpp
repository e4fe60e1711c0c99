#include "document/keptTileMemory.h"

#include <sys/mman.h>

#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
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

// Slabs kept made and touched ahead of need. A page's first touch by the
// process costs far more than its making on some machines (a virtual
// machine's host backs it then, some ten microseconds a page), and a large
// brush's stroke takes a slab every few steps: a thread of its own makes
// them, so that no step pays for the touch.
constexpr size_t kReadySlabs = 8;

// A slab of kSlabBytes with its pages made, or nullptr.
uint8_t* makeSlab() {
    void* m =
        mmap(nullptr, kSlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
}

// Writes a byte of each page of a slab (the zero it holds): made by the
// system, a page may still wait for its first touch to be backed.
void touchSlab(uint8_t* slab) {
    static const size_t page = [] {
        const long p = sysconf(_SC_PAGESIZE);
        return p > 0 ? size_t(p) : size_t(4096);
    }();
    for (size_t at = 0; at < kSlabBytes; at += page) reinterpret_cast<volatile uint8_t*>(slab)[at] = 0;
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
            uint8_t* slab = nullptr;
            if (!m_ready.empty()) {
                slab = m_ready.back();
                m_ready.pop_back();
            }
            askForSlabs();
            if (!slab) {
                // None ready: made here, as the filler would.
                lock.unlock();
                slab = makeSlab();
                if (slab) touchSlab(slab);
                lock.lock();
                if (!slab) return nullptr;
                // Other threads may have taken blocks meanwhile.
                l = listOf(bytes);
                if (!l) {
                    munmap(slab, kSlabBytes);
                    return nullptr;
                }
                if (size_t(l->end - l->next) >= bytes) {
                    keepReady(slab);
                    slab = nullptr;
                }
            }
            if (slab) {
                l->next = slab;
                l->end = slab + kSlabBytes;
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
    // How many slabs wait made and touched once the filler is idle.
    size_t readyWhenFilled() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_idle.wait(lock, [&] { return !m_filling; });
        return m_ready.size();
    }

private:
    // With the lock held: puts a made slab in the reserve; false (the slab
    // given back) when there is no room for it.
    bool keepReady(uint8_t* slab) {
        try {
            m_ready.push_back(slab);
            return true;
        } catch (...) {
            munmap(slab, kSlabBytes);
            return false;
        }
    }
    // With the lock held: wakes the filler when the slabs made ahead ran
    // low, starting it the first time. Without a thread, slabs are made
    // where they are needed.
    void askForSlabs() {
        if (m_ready.size() >= kReadySlabs / 2 || m_filling || m_noFiller) return;
        if (!m_filler.joinable()) {
            try {
                m_filler = std::thread([this] { fill(); });
            } catch (...) {
                m_noFiller = true;
                return;
            }
        }
        m_filling = true;
        m_wake.notify_one();
    }
    // The filler: fills the reserve each time it is woken, a slab at a time
    // outside the lock. It lives as long as the process (the store is never
    // destroyed), asleep between strokes.
    [[noreturn]] void fill() {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [&] { return m_filling; });
            while (m_ready.size() < kReadySlabs) {
                lock.unlock();
                uint8_t* slab = makeSlab();
                if (slab) touchSlab(slab);
                lock.lock();
                if (!slab) break;
                if (!keepReady(slab)) break;
            }
            m_filling = false;
            m_idle.notify_all();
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
    std::vector<uint8_t*> m_ready;
    std::thread m_filler;
    std::condition_variable m_wake, m_idle;
    bool m_filling = false, m_noFiller = false;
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

size_t keptSlabsReadyWhenFilled() {
    return store().readyWhenFilled();
}
