// Screentone painting: nanoseconds per painted pixel through the tone
// manager's effectScreenTone, called straight and through the screentone put
// slot a stroke paints with, for a screentone and for an image pattern.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/patMngr.h"

namespace {

// Expects an empty manager: the one tone or pattern appended here is then entry 0, which the last
// line selects.
void setUpTones(CToneMngr& m, bool screentone) {
    if (screentone) {
        SToneAttr a;
        a.pattern = tptRound;
        a.dpi = 600.0f;
        a.line = 60.0f;
        a.percent = 30.0f;
        a.degree = 45.0f;
        a.band = 10;
        m.appendTone(a, true, nullptr);
    } else {
        m.appendPattern(64, 64, 8.0f, 2.0f);
    }
    m.setCurPat(0);
}

// The inverted rate is seconds per pixel, so 1024 pixels in 2.048 us give 2e-9, which the console
// prints as 2n.
void perPixel(benchmark::State& state, int64_t pixels) {
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["ns_per_pixel"] =
        benchmark::Counter(double(state.iterations()) * double(pixels),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EffectScreenTone(benchmark::State& state) {
    CToneMngr m;
    setUpTones(m, state.range(0) == 0);
    state.SetLabel(state.range(0) == 0 ? "screentone" : "image pattern");
    // Summing the results and handing the sum to DoNotOptimize keeps the calls from being dropped;
    // unsigned wrap-around does no harm.
    uint32_t sum = 0;
    int32_t y = 0;
    for (auto _ : state) {
        for (int32_t x = 0; x < 1024; ++x) sum += m.effectScreenTone(x, y, 200);
        ++y;
        benchmark::DoNotOptimize(sum);
    }
    perPixel(state, 1024);
}
BENCHMARK(BM_EffectScreenTone)->Arg(0)->Arg(1);

void BM_ScreenTonePut(benchmark::State& state) {
    CToneMngr m;
    setUpTones(m, state.range(0) == 0);
    state.SetLabel(state.range(0) == 0 ? "screentone" : "image pattern");
    TStroke stroke(0);
    stroke.m_bUseTone = true;
    SPutContext ctx;
    ctx.tone = &m;
    CPutContextScope use(ctx);
    setupStrokePutFunctions(&stroke);
    TMTC img(1024, 64);
    img.fillAll(0xFFFFFFFFu);
    // Fetched once, after the setup for a stroke with m_bUseTone on, so the loop doesn't time the
    // lookup.
    const fptrSetPixelEx4 put = strokePutSlots().SetPixelEx4;
    int32_t y = 0;
    for (auto _ : state) {
        for (int32_t x = 0; x < 1024; ++x) put(img.pixelAt(x, y), x, y, 0xFF204060u, 180);
        // Row 63 is followed by 64 & 63 = 0, which keeps y inside the image; the mask must change
        // with its height of 64. From the second pass on, puts land on pixels already painted.
        y = (y + 1) & 63;
        benchmark::ClobberMemory();
    }
    perPixel(state, 1024);
}
BENCHMARK(BM_ScreenTonePut)->Arg(0)->Arg(1);

} // namespace
