/*
 * Picks the vector form for filters: the processor's level, detected once, capped by a
 * process-wide limit that a scoped object swaps in.
 */
#include "filters/filterSimd.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> g_limit{int(EFilterSimd::Avx512)};

int processorLevel() {
    static const int level = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")
                                 ? int(EFilterSimd::Avx512)
                             : __builtin_cpu_supports("avx2") ? int(EFilterSimd::Avx2)
                                                              : int(EFilterSimd::Plain);
    return level;
}

} // namespace

EFilterSimd filterSimdLevel() {
    return EFilterSimd(std::min(processorLevel(), g_limit.load(std::memory_order_relaxed)));
}

CFilterSimdLimit::CFilterSimdLimit(EFilterSimd limit) : FPrev(g_limit.exchange(int(limit))) {}

// Nested limits must end in reverse order, since each puts back the value it found when it
// started.
CFilterSimdLimit::~CFilterSimdLimit() {
    g_limit.store(FPrev);
}
