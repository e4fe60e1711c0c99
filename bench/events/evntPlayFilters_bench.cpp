// Replay of a recording of filters: every filter of the current generation
// and the oldest generation's wrappers, applied once each to a painted
// layer of 512 x 384 through their replay entries with recording on, then
// played into a fresh document (events per second).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "../../tests/events/playSession.h"
#include "filters/FilterReplay4.h"

namespace {

// Builds one recording by running a fixed table of filter steps on a document, then times how fast
// a fresh document plays it back. Parameters travel as raw 32-bit words, floats as their bit
// patterns, so one table serves filters with different argument types. The recording is made once,
// before the timed loop, and its bytes are loaded again for each pass. A failure while recording
// gives an empty stream, which ends the benchmark before timing begins.
uint32_t bitsOf(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// group and code pick the filter in playFilterValues; values may hold at most six words, the size
// of the array they are copied into.
struct SStep {
    uint8_t group, code;
    std::vector<uint32_t> values;
};

// Steps run in this order on the same layer. Negative arguments are stored wrapped: uint32_t(-20)
// is 0xFFFFFFEC.
const std::vector<SStep> kSteps = {
    {32, 81, {}},
    {32, 64, {}},
    {32, 65, {}},
    {32, 0, {}},
    {32, 1, {}},
    {32, 12, {}},
    {32, 13, {}},
    {32, 53, {}},
    {32, 56, {}},
    {32, 87, {}},
    {33, 4, {0x00F30105u, bitsOf(0.5f)}},
    {33, 14, {bitsOf(0.4f), 0}},
    {33, 26, {3, 0}},
    {33, 27, {5, 0}},
    {33, 49, {100, 0}},
    {33, 66, {0x00020003u, 6}},
    {33, 67, {bitsOf(1.2f), 0}},
    {33, 86, {1, 0}},
    {33, 112, {bitsOf(1.7f), 0}},
    {34, 24, {10, uint32_t(-20), 5, 0}},
    {34, 25, {25, 1, 4321, 0}},
    {34, 48, {4, 15, 45, 75}},
    {34, 50, {135, 2, 150, 0}},
    {34, 59, {2, 1, 77, 0x0001u}},
    {34, 61, {30, 15, uint32_t(-10), 0}},
    {34, 62, {15, 25, 1, 0}},
    {34, 113, {uint32_t(-40), 20, 8, 0}},
    {35, 60, {0x00FF1000u, 0x00F00800u, 0x00FF0000u, 0x00FF0000u, 0x78, 1}},
    {32, 8, {}},
    {32, 9, {}},
    {32, 20, {}},
    {33, 2, {3, bitsOf(0.7f)}},
    {33, 18, {20, 10}},
    {33, 21, {6, 0}},
    {33, 22, {0x0130u, 555}},
    {33, 23, {3, 0}},
    {34, 3, {4, 12, 9, 0}},
    {34, 19, {40, 20, 10, 0}},
    {35, 16, {10, 120, 240, 5, 250, 0}},
};

std::vector<uint8_t> recordFilters(PlaySession& s, uint32_t& events) {
    auto A = s.newPicture(512, 384);
    if (!A) return {};
    TFlowImage* flow = A->getActiveFlow();
    if (!A->eventLayerAdd(flow, 1, 512, 384, LM_STD, 255, true, true)) return {};
    TMTC pic(512, 384);
    for (int32_t y = 0; y < 384; ++y)
        for (int32_t x = 0; x < 512; ++x) {
            // The products outgrow a byte and spill upwards, but alpha is already 0xFF and stays
            // opaque: at x = 511, x * 7 is 0xDF9, whose 0x0D lands in the alpha bits and changes
            // nothing.
            const uint32_t px = 0xFF000000u | uint32_t(x * 7) << 16 | uint32_t(y * 3) << 8 | uint32_t(x ^ y);
            std::memcpy(pic.seek(x, y), &px, 4);
        }
    if (!A->eventLayerPaste(flow, 1, pic, nullptr, "", true)) return {};
    CFltPaperWindow w(A.get());
    for (const SStep& st : kSteps) {
        SFltReplayArgs a;
        a.drawWindow = &w;
        a.flow = flow;
        a.layerIndex = 1;
        a.record = true;
        // Words a step leaves out stay zero.
        uint32_t v[6] = {};
        for (size_t i = 0; i < st.values.size(); ++i) v[i] = st.values[i];
        if (!playFilterValues(st.group, st.code, v, a)) return {};
    }
    return PlaySession::streamOf(*A, events);
}

void BM_ReplayFilterRecording(benchmark::State& state) {
    PlaySession s;
    uint32_t events = 0;
    const std::vector<uint8_t> bytes = recordFilters(s, events);
    if (bytes.empty()) {
        state.SkipWithError("the filters could not be recorded");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto B = s.newDocument();
        B->startPaintModeQS5();
        PlaySession::load(*B, bytes, events);
        CEventMngr& player = *B->recorder();
        state.ResumeTiming();
        // A failed start becomes epsError, so the loop is skipped and the check after it reports
        // the failure.
        eEvPlayStat r = player.startPlaying() == ersOK ? epsContinue : epsError;
        while (r == epsContinue) r = player.playEventSingle();
        if (r != epsEnd) state.SkipWithError("the replay stopped early");
        // The document is destroyed with the clock stopped, so teardown doesn't count as replay.
        state.PauseTiming();
        B.reset();
        state.ResumeTiming();
    }
    state.counters["events/s"] =
        benchmark::Counter(double(events), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReplayFilterRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
