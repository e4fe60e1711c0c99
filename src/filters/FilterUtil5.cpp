#include "filters/FilterUtil5.h"

#include <algorithm>
#include <atomic>

#include "image/pixelThreads.h"
#include "platform/UiServices.h"

std::vector<SFltBand> splitFilterBands(int32_t first, int32_t end, int32_t count) {
    count = std::max(count, 1);
    const int32_t rows = std::max(end - first, 0);
    const int32_t band = rows / count;
    std::vector<SFltBand> out;
    out.reserve(size_t(count));
    int32_t start = first;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t stop = i + 1 == count ? first + rows : std::min(start + band, first + rows);
        out.push_back({start, stop});
        start = stop;
    }
    return out;
}

void TFilterThreadManager::add(Body body) {
    if (body) FThreadList.push_back(std::move(body));
}

bool TFilterThreadManager::execute() {
    const int32_t n = count();
    if (n == 0) return false;
    std::atomic<bool> failed{false};
    // The pool's pieces must not throw: a failing body is caught on its own
    // thread and only marks the run failed, so every other body still ends
    // and the caller is never left waiting.
    parallelPieces(n, 1, [&](int32_t a, int32_t b) {
        for (int32_t i = a; i < b; ++i) {
            if (failed.load(std::memory_order_relaxed)) return;
            try {
                FThreadList[size_t(i)]();
            } catch (...) {
                failed.store(true, std::memory_order_relaxed);
            }
        }
    });
    FThreadList.clear();
    return !failed.load();
}

bool runFilterBands(int32_t first, int32_t end, const std::function<void(int32_t, int32_t)>& body) {
    if (end <= first) return true; // an empty range has nothing to fail
    // Many more bands than threads, each taken by the next thread free: a
    // thread that loses its core to other work holds up one small band,
    // not a whole share of the image. A failing band (it throws) only
    // marks the run failed, on its own thread, and the bands not yet taken
    // are skipped.
    std::atomic<bool> failed{false};
    parallelPieces(end - first, 1, [&](int32_t a, int32_t b) {
        if (failed.load(std::memory_order_relaxed)) return;
        try {
            body(first + a, first + b);
        } catch (...) {
            failed.store(true, std::memory_order_relaxed);
        }
    });
    return !failed.load();
}

void reportFilterFailure() {
    uiServices().messageBox(kFilterFailedText, mbOK, miError);
}
