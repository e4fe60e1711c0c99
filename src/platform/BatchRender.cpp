#include "platform/BatchRender.h"

#include <unistd.h>

#include <cmath>
#include <utility>

namespace {
bool g_batchRendering = false;
} // namespace

bool isBatchRendering() {
    return g_batchRendering;
}

bool setBatchRendering(bool on) {
    const bool prev = g_batchRendering;
    g_batchRendering = on;
    return prev;
}

TRenderProgress::TRenderProgress(std::FILE* out, std::string name, uint32_t startMs, uint32_t intervalMs)
    : out(out), name(std::move(name)), lastMs(startMs), intervalMs(intervalMs) {}

void TRenderProgress::report(uint32_t now, float percentDone) {
    if (!out) return;
    // Unsigned difference: right across a wrap of the millisecond clock.
    if (now - lastMs < intervalMs) return;
    const float p = std::isnan(percentDone) ? 0.0f : std::fmin(std::fmax(percentDone, 0.0f), 100.0f);
    const int32_t percent = int32_t(p);
    // The same figure again only after a long quiet spell, as a sign of life.
    if (percent == lastPercent && now - lastMs < 10 * uint64_t(intervalMs)) return;
    lastPercent = percent;
    lastMs = now;
    std::fprintf(out, "render: %s %d%%\n", name.c_str(), int(percent));
    std::fflush(out);
}

std::FILE* renderProgressStream() {
    return isatty(fileno(stderr)) ? stderr : nullptr;
}
