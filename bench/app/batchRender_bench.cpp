// Batch rendering of an event file as wall time per render, split into its
// two halves: playback (the file loaded into a fresh document and played to
// its end) and output (the merged picture rebuilt and written as PNG, with
// the text report). Run on the bundled sample and on a long recording of
// thousands of stroke points, twice: the engine alone in this process, and
// the whole program started as "zul -render -png -txt" on the offscreen
// platform (start-up, window, playback steps, outputs and exit), whose own
// split of playback and output it prints.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// The mean split of the renders measured.
void setSplit(benchmark::State& state, double playback, double output) {
    const double n = double(state.iterations() ? state.iterations() : 1);
    state.counters["playback_ms"] = playback / n;
    state.counters["output_ms"] = output / n;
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
    setSplit(state, playback, output);
}

#ifdef ZUL_EXE
// The program itself renders the file; its report line gives the split.
void renderProgram(benchmark::State& state, const std::string& path) {
    if (path.empty() || !fs::exists(path)) {
        state.SkipWithError("no event file to render");
        return;
    }
    const fs::path home = temp().path / "home";
    const fs::path out = temp().path / "program-out";
    fs::create_directories(home);
    fs::create_directories(out);
    // Only our own folders go into the command; the settings of the render
    // stay in the temporary folder.
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen HOME='" +
                            home.string() + "' XDG_CONFIG_HOME='" + home.string() + "' XDG_DATA_HOME='" +
                            home.string() + "' '" ZUL_EXE "' -render -png -txt '-o:" + out.string() + "' '" +
                            path + "' 2>/dev/null";
    double playback = 0, output = 0;
    for (auto _ : state) {
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) {
            state.SkipWithError("the program did not start");
            return;
        }
        std::string text;
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) text += buf;
        const int status = pclose(p);
        unsigned played = 0, written = 0;
        const size_t at = text.find(" played in ");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 8 || at == std::string::npos ||
            std::sscanf(text.c_str() + at, " played in %u ms, outputs in %u ms", &played, &written) != 2) {
            state.SkipWithError("the render did not end with code 8");
            return;
        }
        playback += played;
        output += written;
    }
    setSplit(state, playback, output);
}
#endif

// The two files, each rendered by the engine alone and by the program.
using Renderer = void (*)(benchmark::State&, const std::string&);

void BM_RenderSample(benchmark::State& state, Renderer run) {
    run(state, std::string(ZUL_SAMPLES_DIR) + "/sample.fze");
}

void BM_RenderLongRecording(benchmark::State& state, Renderer run) {
    static int64_t points = 0;
    static const std::string path = longRecording(points);
    run(state, path);
    state.counters["points"] = double(points);
}

BENCHMARK_CAPTURE(BM_RenderSample, engine, &render)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderLongRecording, engine, &render)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef ZUL_EXE
BENCHMARK_CAPTURE(BM_RenderSample, program, &renderProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderLongRecording, program, &renderProgram)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

} // namespace
