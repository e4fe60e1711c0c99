// The second filter generation on a 4096 x 4096 layer: clouds with a tile
// of the whole layer, and the floor's infinite plane set up and rendered
// (megapixels per second and the process's peak memory).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <memory>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "filters/FilterReplay2.h"
#include "filters/InfinitePlane.h"
#include "image/TrueCnvs.h"
#include "image/vtc.h"

namespace {

// Times two renders over the same square of pixels, so their megapixel rates can be compared. The
// clouds pass goes through the replay entry on one document kept for all iterations, while the
// plane pass builds a new plane each time and draws it into one shared image. Both read the peak
// memory after their loop.
constexpr int32_t kSide = 4096;

// ru_maxrss is in KiB on Linux, so 2097152 gives 2048. It is a high-water mark for the whole
// process and never falls, so the figure of a benchmark that runs later includes the peak of those
// before it.
double peakMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void BM_Gen2Clouds(benchmark::State& state) {
    auto P = std::make_unique<TPaper>(nullptr, 9);
    if (!P->LayerCreate("bench", P->getActiveFlow(), kSide, kSide)) {
        state.SkipWithError("no document");
        return;
    }
    CFltPaperWindow w(P.get());
    SFltReplayArgs a;
    a.drawWindow = &w;
    a.flow = P->getActiveFlow();
    a.layerIndex = 0;
    // The fourth word packs the tile size, one side in each half: 4096 is 0x1000, giving
    // 0x10001000.
    const uint32_t v[6] = {0xFF203040u, 0xFFF0E0D0u, 4711, uint32_t(kSide) << 16 | uint32_t(kSide), 40, 0};
    for (auto _ : state)
        if (!playGen2CloudsRocks37(a, v)) state.SkipWithError("clouds failed");
    state.counters["Mpixels"] =
        benchmark::Counter(double(kSide) * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peakMB"] = peakMB();
}
BENCHMARK(BM_Gen2Clouds)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InfinitePlane(benchmark::State& state) {
    CBlockVMTC img(kSide, kSide);
    TMTC t0(256, 256), t1(256, 256);
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            *t0.pixelAt(x, y) = sBGRA{.all = 0xFF000000u | uint32_t(x) << 8 | uint32_t(y)};
            *t1.pixelAt(x, y) = sBGRA{.all = 0xFF000000u | uint32_t(x ^ y) << 16};
        }
    const sRect r{0, 0, kSide, kSide};
    for (auto _ : state) {
        // Built inside the loop so that setting up the nodes is timed together with the rendering.
        CInfinitePlane plane;
        if (!plane.Initialize(kSide, kSide, 30)) {
            state.SkipWithError("no memory for the nodes");
            break;
        }
        plane.SetCamera(0, 1200, 0, 0.2, 0.1, 0);
        plane.SetHeadingPitch(&t0, &t1, 2048, 2400);
        plane.Rendering(img, sBGRA{.all = 0xFF808080u}, r, false, TPoint{0, 0}, nullptr, true, false, false,
                        255);
    }
    state.counters["Mpixels"] =
        benchmark::Counter(double(kSide) * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peakMB"] = peakMB();
}
BENCHMARK(BM_InfinitePlane)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
