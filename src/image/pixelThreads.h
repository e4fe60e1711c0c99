// Data-parallel pixel work: a range of rows or tile bands cut into pieces that
// run on several threads at once. Every user gives each piece its own pixels
// to write and computes every pixel the same way in any piece, so the result
// is byte for byte that of one thread, whatever the thread count.
//
// The pieces run on helper threads kept between calls, the calling thread
// taking its share; the call returns when all are done. Work started from
// inside a piece runs on that piece's thread alone, so nesting never
// multiplies the threads. Pieces must not throw.
#pragma once

#include <cstdint>
#include <functional>

// How many threads pixel work may use, the calling one included: by default
// the processor's hardware threads, at least 1.
int32_t pixelThreadCount();
// Sets that count for the whole process; n < 1 restores the default.
void setPixelThreadCount(int32_t n);

// Sets the count for its lifetime and puts the one before back (tests,
// benchmarks).
class CPixelThreadsScope {
public:
    explicit CPixelThreadsScope(int32_t n);
    ~CPixelThreadsScope();
    CPixelThreadsScope(const CPixelThreadsScope&) = delete;
    CPixelThreadsScope& operator=(const CPixelThreadsScope&) = delete;

private:
    int32_t m_prev;
};

// Runs fn(first, end) over pieces that together cover 0 .. count - 1 once
// each, in ascending order within a piece; pieces hold at least minPiece
// items (but the last). On one thread, or when count is below 2 * minPiece,
// fn(0, count) runs on the calling thread. Nothing for count < 1.
void parallelPieces(int32_t count, int32_t minPiece, const std::function<void(int32_t, int32_t)>& fn);
