// What an empty large layer costs before a pixel is drawn: a 10000 x 10000
// layer image with the four reduced levels a layer keeps beside it (each
// level has level 0's grid of tiles, with tiles half as large), filled with
// a background as a new layer is. Reports the time, and the heap objects and
// bytes the images hold once built.
//
// The heap is counted with a hook on the global operator new (objects made
// with new) and with the C library's own count of bytes in use, which covers
// every allocation the images make, malloc'd tile records and row tables
// included.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "image/vtc.h"

namespace {

std::atomic<int64_t> g_newCalls{0};

} // namespace

// Counting hooks: every operator new of the benchmark binary passes here.
[[gnu::noinline]] void* operator new(size_t n) {
    g_newCalls.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](size_t n) {
    g_newCalls.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(size_t n, const std::nothrow_t&) noexcept {
    g_newCalls.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    g_newCalls.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int32_t kSide = 10000;
constexpr int32_t kLevels = 5;

using Pyramid = std::array<std::unique_ptr<CBlockVMTC>, kLevels>;

// Built as a new layer is: level 0 filled with the transparent background of
// the normal mode, then the reduced levels on level 0's grid.
Pyramid makeEmptyLayer() {
    Pyramid levels;
    levels[0] = std::make_unique<CBlockVMTC>(kSide, kSide);
    levels[0]->PixelFill(0x00FFFFFFu);
    const sSize tiles = levels[0]->repSize;
    for (int32_t n = 1; n < kLevels; ++n) {
        const int32_t u = 32 >> n;
        levels[size_t(n)] = std::make_unique<CBlockVMTC>(tiles.x * u, tiles.y * u, u);
    }
    return levels;
}

// Bytes in use on the heap: the arena's and those of large blocks mapped on
// their own.
int64_t heapBytesInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return int64_t(mi.uordblks) + int64_t(mi.hblkhd);
}

void BM_EmptyLargeLayerWithPyramid(benchmark::State& state) {
    int64_t objects = 0, bytes = 0;
    for (auto _ : state) {
        const int64_t calls0 = g_newCalls.load(std::memory_order_relaxed);
        const int64_t bytes0 = heapBytesInUse();
        Pyramid levels = makeEmptyLayer();
        benchmark::DoNotOptimize(levels[0].get());
        objects = g_newCalls.load(std::memory_order_relaxed) - calls0;
        bytes = heapBytesInUse() - bytes0;
        state.PauseTiming();
        for (auto& l : levels) l.reset();
        state.ResumeTiming();
    }
    state.counters["heapObjects"] = double(objects);
    state.counters["heapMB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_EmptyLargeLayerWithPyramid)->Unit(benchmark::kMillisecond);

// The same, freed again: building and dropping a layer (undo of a layer
// creation, a temporary working image).
void BM_EmptyLargeLayerMakeAndFree(benchmark::State& state) {
    for (auto _ : state) {
        Pyramid levels = makeEmptyLayer();
        benchmark::DoNotOptimize(levels[0].get());
    }
}
BENCHMARK(BM_EmptyLargeLayerMakeAndFree)->Unit(benchmark::kMillisecond);

} // namespace
