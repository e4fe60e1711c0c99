// What replay costs at full speed: a recorded session (strokes at the paint
// levels 2, 4 and 5) played into a fresh document, as stroke points and as
// events per second. Long strokes measure the drawing; many short ones the
// dispatch, status and per-event work around it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "../../tests/events/playSession.h"

namespace {

struct SRecorded {
    std::vector<uint8_t> bytes;
    uint32_t events = 0;
    int64_t points = 0;
};

SRecorded recordSession(PlaySession& s, int32_t strokes, int32_t points) {
    SRecorded out;
    auto A = s.newPicture(512, 384);
    if (!A) return out;
    const ePaintLevel levels[] = {PAINT_LEVEL_Qs5, PAINT_LEVEL_Qs4, PAINT_LEVEL_Qs5, PAINT_LEVEL_Qs2};
    for (int32_t i = 0; i < strokes; ++i) {
        const SPlayStroke st{levels[i % 4], points, i % 5 == 4};
        // A pen change now and then, as a drawing session has them.
        if (i % 3 == 2) s.stroke.SetPenWidth(4.0f + float(i % 7));
        if (!s.drawStroke(*A, st, PlaySession::strokePoints(i, points, st.level))) return SRecorded{};
        out.points += points;
    }
    out.bytes = PlaySession::streamOf(*A, out.events);
    return out;
}

void replay(benchmark::State& state, int32_t strokes, int32_t points) {
    PlaySession s;
    const SRecorded rec = recordSession(s, strokes, points);
    if (rec.bytes.empty()) {
        state.SkipWithError("the session could not be recorded");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto B = s.newDocument();
        B->startPaintModeQS5();
        PlaySession::load(*B, rec.bytes, rec.events);
        CEventMngr& player = *B->recorder();
        state.ResumeTiming();
        eEvPlayStat r = player.startPlaying() == ersOK ? epsContinue : epsError;
        while (r == epsContinue) r = player.playEventSingle();
        if (r != epsEnd) state.SkipWithError("the replay stopped early");
        state.PauseTiming();
        B.reset();
        state.ResumeTiming();
    }
    state.counters["points/s"] =
        benchmark::Counter(double(rec.points), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["events/s"] =
        benchmark::Counter(double(rec.events), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReplayLongStrokes(benchmark::State& state) {
    replay(state, 16, 96);
}
BENCHMARK(BM_ReplayLongStrokes)->Unit(benchmark::kMillisecond);

void BM_ReplayShortStrokes(benchmark::State& state) {
    replay(state, 200, 3);
}
BENCHMARK(BM_ReplayShortStrokes)->Unit(benchmark::kMillisecond);

} // namespace
