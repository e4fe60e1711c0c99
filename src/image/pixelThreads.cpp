#include "image/pixelThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// 0: the default.
std::atomic<int32_t> g_threads{0};

// Set on the threads that run pieces, and on the caller while it runs one.
thread_local bool t_inPiece = false;

// Asked once: the C library answers by reading a system file on every call,
// which cost a playback a quarter of its time when every merge and dab asked.
int32_t hardwareThreads() {
    static const int32_t count = [] {
        const unsigned n = std::thread::hardware_concurrency();
        return n > 0 ? int32_t(std::min(n, 256u)) : 1;
    }();
    return count;
}

class CInPiece {
public:
    CInPiece() : m_prev(t_inPiece) { t_inPiece = true; }
    ~CInPiece() { t_inPiece = m_prev; }

private:
    bool m_prev;
};

} // namespace

int32_t pixelThreadCount() {
    const int32_t n = g_threads.load(std::memory_order_relaxed);
    return n > 0 ? n : hardwareThreads();
}

void setPixelThreadCount(int32_t n) {
    g_threads.store(n > 0 ? n : 0, std::memory_order_relaxed);
}

CPixelThreadsScope::CPixelThreadsScope(int32_t n) : m_prev(g_threads.load(std::memory_order_relaxed)) {
    setPixelThreadCount(n);
}

CPixelThreadsScope::~CPixelThreadsScope() {
    g_threads.store(m_prev, std::memory_order_relaxed);
}

namespace {

// One call's pieces: handed out by an atomic counter, so a thread that
// finishes early takes the next.
struct SJob {
    const std::function<void(int32_t, int32_t)>* fn;
    int32_t count, size;
    std::atomic<int32_t> next{0};

    void work() {
        CInPiece mark;
        for (;;) {
            const int32_t first = next.fetch_add(size, std::memory_order_relaxed);
            if (first >= count) return;
            (*fn)(first, std::min(count, first + size));
        }
    }
};

// Helper threads kept between calls (starting threads for every composite
// would cost more than a small one takes). One call at a time uses them; a
// second caller meanwhile (another document's merge) works alone.
//
// A call wakes the helpers with one futex wake on a generation counter, and
// a woken helper joins through atomics alone: helpers that had to take a
// mutex one after the other each waited for the one before to be scheduled,
// so the last joined a call long after it began.
class CPool {
public:
    ~CPool() {
        m_quit.store(true);
        m_generation.fetch_add(1);
        m_generation.notify_all();
        for (std::thread& t : m_threads) t.join();
    }

    // False when another call holds the pool.
    bool run(SJob& job, int32_t helpers) {
        std::unique_lock<std::mutex> busy(m_busy, std::try_to_lock);
        if (!busy.owns_lock()) return false;
        while (int32_t(m_threads.size()) < helpers) {
            try {
                m_threads.emplace_back([this] { loop(); });
            } catch (const std::system_error&) {
                break; // fewer helpers, the same pieces
            }
        }
        m_job.store(&job, std::memory_order_relaxed);
        m_open.store(helpers, std::memory_order_release);
        m_generation.fetch_add(1, std::memory_order_release);
        m_generation.notify_all();
        job.work();
        // No helper joins from now on; wait for those that did (most are
        // finishing their last piece).
        m_open.store(0);
        spinWhile([&] { return m_active.load(std::memory_order_relaxed) != 0; });
        for (int32_t n = m_active.load(); n != 0; n = m_active.load()) m_active.wait(n);
        return true;
    }

private:
    // Spins while busy() holds, for about kSpin at most.
    template <class F> static void spinWhile(F&& busy) {
        constexpr auto kSpin = std::chrono::microseconds(50);
        const auto until = std::chrono::steady_clock::now() + kSpin;
        for (int32_t i = 1; busy(); ++i) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            if ((i & 63) == 0 && std::chrono::steady_clock::now() >= until) return;
        }
    }

    void loop() {
        uint32_t seen = 0;
        for (;;) {
            // Calls come in bursts (the dabs of a stroke, the bands of a
            // merge): a helper that has just finished watches for the next
            // for a short while before it sleeps, since waking a sleeping
            // thread takes longer than many a call's share of work.
            spinWhile([&] { return m_generation.load(std::memory_order_relaxed) == seen; });
            m_generation.wait(seen, std::memory_order_acquire);
            seen = m_generation.load(std::memory_order_acquire);
            if (m_quit.load()) return;
            // Counted as active before taking a place, so that a caller that
            // closed the places waits for any helper that got one.
            m_active.fetch_add(1);
            int32_t open = m_open.load();
            while (open > 0 && !m_open.compare_exchange_weak(open, open - 1)) {
            }
            if (open > 0) m_job.load(std::memory_order_relaxed)->work();
            if (m_active.fetch_sub(1) == 1) m_active.notify_all();
        }
    }

    std::mutex m_busy;
    std::vector<std::thread> m_threads;
    std::atomic<SJob*> m_job{nullptr};
    std::atomic<uint32_t> m_generation{0};
    std::atomic<int32_t> m_open{0}, m_active{0};
    std::atomic<bool> m_quit{false};
};

CPool& pool() {
    static CPool p;
    return p;
}

} // namespace

void parallelPieces(int32_t count, int32_t minPiece, const std::function<void(int32_t, int32_t)>& fn) {
    if (count < 1) return;
    minPiece = std::max<int32_t>(minPiece, 1);
    const int32_t threads = t_inPiece ? 1 : std::min<int32_t>(pixelThreadCount(), count / minPiece);
    if (threads < 2) {
        CInPiece mark;
        fn(0, count);
        return;
    }
    // Many pieces a thread, so that the threads finish together even when
    // one of them starts late or loses its core for a while: a piece costs
    // one atomic add, and no piece is smaller than the caller's minimum.
    const int32_t pieces = std::min<int32_t>(count / minPiece, threads * 16);
    SJob job;
    job.fn = &fn;
    job.count = count;
    job.size = (count + pieces - 1) / pieces;
    if (!pool().run(job, threads - 1)) job.work();
}
