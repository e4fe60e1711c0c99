// Batch rendering of an event file as wall time per render, split into its
// two halves: playback (the file loaded into a fresh document and played to
// its end) and output (the merged picture rebuilt and written as PNG, with
// the text report). Run on the bundled sample, on a recording of thousands
// of stroke points, on a 4000 x 3000 picture of thirteen layers and on
// three minutes of drawing, twice: the engine alone in this process, and
// the whole program started as "zul -render -png -txt" on the offscreen
// platform (start-up, window, playback steps, outputs and exit), whose own
// split of playback and output it prints; what is left of the program's
// wall time is its start-up and exit. x_realtime is the drawing's own time
// (its points at a tablet's 240 a second) over the render's. cpu_ms and
// page_faults are the processor time (user and system) and page faults of a
// render, the program's from start to exit: on a busy machine they say more
// than the wall time. Beside them, the conversion of a picture's rows into
// the PNG's filtered lines in each of its forms.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../tests/events/playSession.h"
#include "events/eventCode.h"
#include "events/evntFile.h"
#include "events/renderOut.h"
#include "events/renderPng.h"
#include "paint/penShp.h"
#include "platform/BatchRender.h"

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
    if (!SaveEventFile(path, *A, false, -1, -1, true)) return {};
    // ZUL_RENDER_LONG_COPY keeps a copy of the recording for profiling the
    // program on it outside the benchmark.
    if (const char* keep = std::getenv("ZUL_RENDER_LONG_COPY"); keep && *keep) {
        std::error_code ec;
        fs::copy_file(path, keep, fs::copy_options::overwrite_existing, ec);
    }
    return path;
}

// Several minutes of drawing as an artist makes it: a picture of A4 at 300
// dpi, strokes of one to two seconds at a tablet's 240 points a second and a
// hand's pace (a few pixels between points), wandering curves with the
// pressure rising and falling, brushes from fine lines to wide washes
// (mostly small ones), a new layer every thirty strokes. Seeded, so every run
// renders the same file.
constexpr int32_t kTabletHz = 240;

std::string sessionRecording(int64_t& points) {
    const std::string path = (temp().path / "session.fze").string();
    constexpr int32_t W = 2480, H = 3508;
    constexpr int64_t kPoints = int64_t(kTabletHz) * 180;
    PlaySession s;
    auto A = s.newPicture(W, H);
    if (!A) return {};
    std::mt19937 rng(2024);
    auto unit = [&rng] { return float(rng() >> 8) / float(1u << 24); };
    const float radii[] = {2.0f, 3.5f, 6.0f, 3.5f, 12.0f, 2.0f, 6.0f, 30.0f};
    points = 0;
    for (int32_t k = 0; points < kPoints; ++k) {
        if (k % 30 == 29 &&
            !A->eventLayerAdd(A->getActiveFlow(), A->getLayerCount(), W, H, LM_STD, 255, true, true))
            return {};
        SPenParam pp{};
        initPenParam(pp, radii[k % 8]);
        s.render4.changePenParam(pp);
        s.render5.changePenParam(pp);
        s.stroke.SetDrawColor(rng() & 0x00FFFFFFu);
        const int32_t n = kTabletHz + int32_t(rng() % uint32_t(kTabletHz));
        const ePaintLevel level = k % 6 == 5 ? PAINT_LEVEL_Qs4 : PAINT_LEVEL_Qs5;
        std::vector<SEvStrokePoint> pts;
        float x = 100.0f + unit() * (W - 200), y = 100.0f + unit() * (H - 200);
        float heading = unit() * 6.2832f, turn = (unit() - 0.5f) * 0.05f;
        const float speed = 1.5f + unit() * 3.0f;
        for (int32_t i = 0; i < n; ++i) {
            if (i % 40 == 0) turn = (unit() - 0.5f) * 0.05f;
            heading += turn;
            x = std::clamp(x + speed * std::cos(heading), 0.0f, float(W - 1));
            y = std::clamp(y + speed * std::sin(heading), 0.0f, float(H - 1));
            const float p = 0.2f + 0.7f * std::sin(3.1416f * float(i + 1) / float(n + 1));
            pts.push_back({x, y, level == PAINT_LEVEL_Qs5 && i + 1 == n ? 0.0f : p});
        }
        if (!s.drawStroke(*A, SPlayStroke{level, n}, pts)) return {};
        points += n;
    }
    if (!SaveEventFile(path, *A, false, -1, -1, true)) return {};
    // ZUL_RENDER_SESSION_COPY keeps a copy of the session for profiling the
    // program on it outside the benchmark.
    if (const char* keep = std::getenv("ZUL_RENDER_SESSION_COPY"); keep && *keep) {
        std::error_code ec;
        fs::copy_file(path, keep, fs::copy_options::overwrite_existing, ec);
    }
    return path;
}

// A large picture drawn in layers: 4000 x 3000, sixty strokes of 500 points
// (about two seconds each at 240 a second) with brushes from fine lines to
// wide washes, a new layer every fifth stroke, so that the picture ends with
// thirteen. Seeded, so every run renders the same file.
std::string largeRecording(int64_t& points) {
    const std::string path = (temp().path / "large.fze").string();
    constexpr int32_t W = 4000, H = 3000, kStrokes = 60, kStrokePoints = 500;
    PlaySession s;
    auto A = s.newPicture(W, H);
    if (!A) return {};
    std::mt19937 rng(4000);
    auto unit = [&rng] { return float(rng() >> 8) / float(1u << 24); };
    const float radii[] = {3.0f, 8.0f, 20.0f, 5.0f, 40.0f, 12.0f, 3.0f, 60.0f};
    points = 0;
    for (int32_t k = 0; k < kStrokes; ++k) {
        if (k % 5 == 4 &&
            !A->eventLayerAdd(A->getActiveFlow(), A->getLayerCount(), W, H, LM_STD, 255, true, true))
            return {};
        SPenParam pp{};
        initPenParam(pp, radii[k % 8]);
        s.render4.changePenParam(pp);
        s.render5.changePenParam(pp);
        s.stroke.SetDrawColor(rng() & 0x00FFFFFFu);
        const ePaintLevel level = k % 6 == 5 ? PAINT_LEVEL_Qs4 : PAINT_LEVEL_Qs5;
        std::vector<SEvStrokePoint> pts;
        float x = 200.0f + unit() * (W - 400), y = 200.0f + unit() * (H - 400);
        float heading = unit() * 6.2832f, turn = (unit() - 0.5f) * 0.04f;
        const float speed = 2.0f + unit() * 4.0f;
        for (int32_t i = 0; i < kStrokePoints; ++i) {
            if (i % 50 == 0) turn = (unit() - 0.5f) * 0.04f;
            heading += turn;
            x = std::clamp(x + speed * std::cos(heading), 0.0f, float(W - 1));
            y = std::clamp(y + speed * std::sin(heading), 0.0f, float(H - 1));
            const float p = 0.2f + 0.7f * std::sin(3.1416f * float(i + 1) / float(kStrokePoints + 1));
            pts.push_back({x, y, level == PAINT_LEVEL_Qs5 && i + 1 == kStrokePoints ? 0.0f : p});
        }
        if (!s.drawStroke(*A, SPlayStroke{level, kStrokePoints}, pts)) return {};
        points += kStrokePoints;
    }
    if (!SaveEventFile(path, *A, false, -1, -1, true)) return {};
    // ZUL_RENDER_LARGE_COPY keeps a copy of the picture's recording for
    // profiling the program on it outside the benchmark.
    if (const char* keep = std::getenv("ZUL_RENDER_LARGE_COPY"); keep && *keep) {
        std::error_code ec;
        fs::copy_file(path, keep, fs::copy_options::overwrite_existing, ec);
    }
    return path;
}

// The mean split of the renders measured: playback, output, and for the
// program what lies outside both (start-up and exit), with the speed of the
// whole render against the drawing's own time (its points at 240 a second).
struct SSplit {
    double playback = 0, output = 0, wall = 0;
    // Processor time (user and system) and page faults of the renders.
    double cpu = 0;
    int64_t faults = 0;
    int64_t points = 0;
};

// Processor time in ms and minor page faults so far, of this process or of
// its children that have ended.
struct SUsage {
    double cpuMs = 0;
    int64_t faults = 0;
};
SUsage usage(int who) {
    rusage u{};
    getrusage(who, &u);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return {ms(u.ru_utime) + ms(u.ru_stime), int64_t(u.ru_minflt) + int64_t(u.ru_majflt)};
}
void addUsage(SSplit& t, const SUsage& before, const SUsage& after) {
    t.cpu += after.cpuMs - before.cpuMs;
    t.faults += after.faults - before.faults;
}

void setSplit(benchmark::State& state, const SSplit& t, bool program) {
    const double n = double(state.iterations() ? state.iterations() : 1);
    state.counters["playback_ms"] = t.playback / n;
    state.counters["output_ms"] = t.output / n;
    state.counters["cpu_ms"] = t.cpu / n;
    state.counters["page_faults"] = double(t.faults) / n;
    if (program) state.counters["startup_ms"] = (t.wall - t.playback - t.output) / n;
    if (t.points > 0 && t.wall > 0) {
        const double drawnMs = double(t.points) * 1000.0 / kTabletHz;
        state.counters["points"] = double(t.points);
        state.counters["x_realtime"] = drawnMs / (t.wall / n);
        state.counters["x_realtime_playback"] = drawnMs / (t.playback / n);
    }
}

void render(benchmark::State& state, const std::string& path, int64_t points) {
    if (path.empty() || !fs::exists(path)) {
        state.SkipWithError("no event file to render");
        return;
    }
    TRenderOutputs outputs;
    outputs.png = outputs.txt = true;
    outputs.folder = (temp().path / "out").string();
    fs::create_directories(outputs.folder);
    const std::vector<int32_t> counts(EVENT_CODE_COUNT, 1);
    SSplit t;
    t.points = points;
    PlaySession s;
    // Played as the program's render plays: its merges held to the events
    // that may read them, the working copy keeping its pages.
    struct SBatchScope {
        bool prev = setBatchRendering(true);
        ~SBatchScope() { setBatchRendering(prev); }
    } batch;
    for (auto _ : state) {
        const SUsage u0 = usage(RUSAGE_SELF);
        const auto t0 = Clock::now();
        auto B = s.newDocument();
        B->startPaintModeQS5();
        B->recorder()->holdPlayMerges = true;
        eEvPlayStat r = epsError;
        if (LoadEventFileForPlay(path, *B) == 0 && B->recorder()->startPlaying() == ersOK) {
            r = epsContinue;
            while (r == epsContinue) r = B->recorder()->playEventSingle();
        }
        const auto t1 = Clock::now();
        const int32_t failed = writeRenderOutputs(*B, path, counts, outputs);
        const auto t2 = Clock::now();
        addUsage(t, u0, usage(RUSAGE_SELF));
        if (r != epsEnd || failed != 0) {
            state.SkipWithError("the render did not end");
            break;
        }
        t.playback += std::chrono::duration<double, std::milli>(t1 - t0).count();
        t.output += std::chrono::duration<double, std::milli>(t2 - t1).count();
        t.wall += std::chrono::duration<double, std::milli>(t2 - t0).count();
        state.PauseTiming();
        B.reset();
        state.ResumeTiming();
    }
    setSplit(state, t, false);
}

#ifdef ZUL_EXE
// The program itself renders the file; its report line gives the split.
// ZUL_RENDER_EXE names another build of the program to render with, so that
// two builds can be run in turns on the same recordings.
void renderProgram(benchmark::State& state, const std::string& path, int64_t points) {
    if (path.empty() || !fs::exists(path)) {
        state.SkipWithError("no event file to render");
        return;
    }
    const char* other = std::getenv("ZUL_RENDER_EXE");
    const std::string exe = other && *other ? other : ZUL_EXE;
    if (exe.find('\'') != std::string::npos) {
        state.SkipWithError("the program's path cannot be quoted");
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
                            home.string() + "' '" + exe + "' -render -png -txt '-o:" + out.string() + "' '" +
                            path + "' 2>/dev/null";
    SSplit t;
    t.points = points;
    for (auto _ : state) {
        const SUsage u0 = usage(RUSAGE_CHILDREN);
        const auto t0 = Clock::now();
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) {
            state.SkipWithError("the program did not start");
            return;
        }
        std::string text;
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) text += buf;
        const int status = pclose(p);
        t.wall += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        addUsage(t, u0, usage(RUSAGE_CHILDREN));
        unsigned played = 0, written = 0;
        const size_t at = text.find(" played in ");
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 8 || at == std::string::npos ||
            std::sscanf(text.c_str() + at, " played in %u ms, outputs in %u ms", &played, &written) != 2) {
            state.SkipWithError("the render did not end with code 8");
            return;
        }
        t.playback += played;
        t.output += written;
    }
    setSplit(state, t, true);
}
#endif

// The files, each rendered by the engine alone and by the program.
using Renderer = void (*)(benchmark::State&, const std::string&, int64_t);

void BM_RenderSample(benchmark::State& state, Renderer run) {
    run(state, std::string(ZUL_SAMPLES_DIR) + "/sample.fze", 0);
}

void BM_RenderLongRecording(benchmark::State& state, Renderer run) {
    static int64_t points = 0;
    static const std::string path = longRecording(points);
    run(state, path, points);
}

void BM_RenderLarge(benchmark::State& state, Renderer run) {
    static int64_t points = 0;
    static const std::string path = largeRecording(points);
    run(state, path, points);
}

void BM_RenderSession(benchmark::State& state, Renderer run) {
    static int64_t points = 0;
    static const std::string path = sessionRecording(points);
    run(state, path, points);
}

// The PNG's lines of a 4000 x 3000 picture (R,G,B as the differences to
// the row above, from rows of B,G,R,X), in each form of the conversion: the
// part of the output's packing that is not the packer's own.
void BM_RenderPngLines(benchmark::State& state, TRenderPngRowIsa isa) {
    if (!isRenderPngRowIsaAvailable(isa)) {
        state.SkipWithError("the processor lacks this form");
        return;
    }
    constexpr int32_t W = 4000, H = 3000;
    std::vector<uint8_t> picture(size_t(W) * H * 4);
    std::mt19937 rng(5);
    for (size_t i = 0; i < picture.size(); i += 4) {
        const uint32_t v = rng() & 0x0F0F0F0Fu;
        std::memcpy(&picture[i], &v, 4);
    }
    std::vector<uint8_t> line(size_t(W) * 3 + 1 + kRenderPngLineSlack);
    for (auto _ : state) {
        for (int32_t y = 0; y < H; ++y)
            renderPngLine(isa, &picture[size_t(y) * W * 4], y ? &picture[size_t(y - 1) * W * 4] : nullptr, W,
                          line.data());
        benchmark::DoNotOptimize(line.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}
BENCHMARK_CAPTURE(BM_RenderPngLines, plain, TRenderPngRowIsa::Plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderPngLines, avx2, TRenderPngRowIsa::Avx2)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_RenderSample, engine, &render)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderLongRecording, engine, &render)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderLarge, engine, &render)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_RenderSession, engine, &render)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
#ifdef ZUL_EXE
BENCHMARK_CAPTURE(BM_RenderSample, program, &renderProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderLongRecording, program, &renderProgram)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderLarge, program, &renderProgram)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_RenderSession, program, &renderProgram)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
#endif

} // namespace
