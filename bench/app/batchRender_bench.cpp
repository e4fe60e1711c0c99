// Batch rendering of an event file as wall time per render, split into its
// two halves: playback (the file loaded into a fresh document and played to
// its end) and output (the merged picture rebuilt and written as PNG, with
// the text report). Run on the bundled sample and on a long recording of
// thousands of stroke points. The window around playback (the view redrawn
// after each step) is left out: the render draws no screen.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/events/playSession.h"
#include "app/renderOut.h"
#include "events/eventCode.h"
#include "events/evntFile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("zul_bench_render_" + std::to_string(getpid()));
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TempFolder& temp() {
    static TempFolder t;
    return t;
}

// A long session: many strokes at the newest paint levels, thousands of
// points in all, saved as an event file.
std::string longRecording(int64_t& points) {
    const std::string path = (temp().path / "long.fze").string();
    PlaySession s;
    auto A = s.newPicture(640, 480);
    if (!A) return {};
    points = 0;
    for (int32_t i = 0; i < 48; ++i) {
        const SPlayStroke st{i % 3 == 1 ? PAINT_LEVEL_Qs4 : PAINT_LEVEL_Qs5, 120};
        if (i % 5 == 4 &&
            !A->eventLayerAdd(A->getActiveFlow(), A->getLayerCount(), 640, 480, LM_STD, 255, true, true))
            return {};
        s.stroke.SetDrawColor(0x00102030u * uint32_t(i % 7 + 1));
        std::vector<SEvStrokePoint> pts = PlaySession::strokePoints(i, st.points, st.level);
        for (SEvStrokePoint& p : pts) {
            p.x *= 3.0f;
            p.y *= 3.5f;
        }
        if (!s.drawStroke(*A, st, pts)) return {};
        points += st.points;
    }
    return SaveEventFile(path, *A, false, -1, -1, true) ? path : std::string{};
}

void render(benchmark::State& state, const std::string& path) {
    if (path.empty() || !fs::exists(path)) {
        state.SkipWithError("no event file to render");
        return;
    }
    TRenderOutputs outputs;
    outputs.png = outputs.txt = true;
    outputs.folder = (temp().path / "out").string();
    fs::create_directories(outputs.folder);
    const std::vector<int32_t> counts(EVENT_CODE_COUNT, 1);
    double playback = 0, output = 0;
    PlaySession s;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto B = s.newDocument();
        B->startPaintModeQS5();
        eEvPlayStat r = epsError;
        if (LoadEventFileForPlay(path, *B) == 0 && B->recorder()->startPlaying() == ersOK) {
            r = epsContinue;
            while (r == epsContinue) r = B->recorder()->playEventSingle();
        }
        const auto t1 = Clock::now();
        const int32_t failed = writeRenderOutputs(*B, path, counts, outputs);
        const auto t2 = Clock::now();
        if (r != epsEnd || failed != 0) {
            state.SkipWithError("the render did not end");
            break;
        }
        playback += std::chrono::duration<double, std::milli>(t1 - t0).count();
        output += std::chrono::duration<double, std::milli>(t2 - t1).count();
        state.PauseTiming();
        B.reset();
        state.ResumeTiming();
    }
    const double n = double(state.iterations() ? state.iterations() : 1);
    state.counters["playback_ms"] = playback / n;
    state.counters["output_ms"] = output / n;
}

void BM_RenderSample(benchmark::State& state) {
    render(state, std::string(ZUL_SAMPLES_DIR) + "/sample.fze");
}

void BM_RenderLongRecording(benchmark::State& state) {
    static int64_t points = 0;
    static const std::string path = longRecording(points);
    render(state, path);
    state.counters["points"] = double(points);
}

BENCHMARK(BM_RenderSample)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderLongRecording)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
