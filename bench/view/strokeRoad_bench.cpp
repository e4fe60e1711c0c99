// The stroke step as the document window runs it, one pen sample at a time:
// the sample goes through the level-5 engine into the flow image, the
// step's box is merged at the shown level (level 0 at 100 %), and with the
// screen update the box is resampled into the window's image. The document
// is 4000 x 3000 with 20 painted layers of mixed modes, the painted one in
// the middle. Reports p50 / p90 / p99 of the time per accepted sample in ms
// (the tail is what an artist feels: a 240 Hz tablet leaves 4.2 ms between
// samples), at dab radius 5, 50 and 200, on one thread and on eight. On
// one thread the same figures are also given in the thread's processor
// time (cpu_p50_ms ...), which leaves out the time the step waited for a
// core on a busy machine. The steps show as the window shows them, from
// the looks the merge keeps while a stroke runs, and as the window does,
// each sample then spends what is left of its time budget making the looks
// the next steps will show from: the per-sample figures hold that work,
// shown_p90_ms / shown_p99_ms only the time from the sample to its pixels.
// end_merge_ms is the exact merge of what the stroke showed, which the
// window's merge thread runs after the stroke.
//
// BM_StrokeStepPaced runs the same steps as a 240 Hz tablet sends them, one
// every 4.2 ms, beside the document's merge thread, as the window does: the
// thread is asked to merge what a hold's end names, and a level it finishes
// in view has the window resample the whole view before it takes the next
// sample. Each sample is timed from the moment it came (its slot on the
// 4.2 ms grid, or when the system woke the idle thread for it: see
// wake_late_p99_ms) to its pixels in the screen image (p50_ms, p99_ms) and
// to the end of its ahead work (busy_p99_ms); view_resamples counts the
// merge-ready messages answered during the stroke; steady_p99_ms leaves
// out the first 0.2 s of the stroke; cpu_p99_ms is the painting thread's
// processor time from the sample to its pixels, which leaves out both the
// waits for the merge thread and those for a core. held: 0 when each
// step's hold wakes the merge thread on its end, 1 when the steps hold it
// quietly and only the stroke's end wakes it, as the window now does.
//
// Both give first20_p99_ms, the p99 of the stroke's first 20 samples (whose
// steps take the stroke's memory and make the looks of their boxes for the
// first time) and first20_cpu_p99_ms in the painting thread's processor
// time, first20_faults, the page faults those samples took on every
// thread, and faults_per_step, the page faults of a later sample.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <utility>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/mergeBelowCache.h"
#include "document/strokeLooks.h"
#include "image/TrueCnvs.h"
#include "image/dibSection.h"
#include "image/pixelThreads.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "support/benchPen.h"
#include "tools/viewGeom.h"
#include "view/mergeThread.h"
#include "view/viewResample.h"

namespace {

constexpr int32_t kPaperW = 4000, kPaperH = 3000, kLayers = 20, kActive = 10;
constexpr int32_t kViewW = 2560, kViewH = 1440;

// Fills rect of the layer (whole tiles) with random pixels of every alpha,
// then its pyramid.
void paintRegion(CLayerData& l, const sRect& rect, std::mt19937& rng) {
    CBlockVMTC& img = *l.imageTC;
    const int32_t u = img.BLOCK_UNIT;
    for (int32_t row = rect.y0 / u; row < std::min((rect.y1 + u - 1) / u, img.repSize.y); ++row)
        for (int32_t col = rect.x0 / u; col < std::min((rect.x1 + u - 1) / u, img.repSize.x); ++col) {
            SBlockPack* p = img.seekBlockBP(col, row, true);
            if (!p || !p->commit) continue;
            auto* px = reinterpret_cast<uint32_t*>(p->vAddr);
            for (uint32_t k = 0; k < img.unitBytes / 4; ++k) px[k] = rng();
        }
    l.updateMipmapCaches(rect);
}

const TLayerMode kModes[] = {LM_STD, LM_MUL,       LM_SCR, LM_OVLY, LM_STD,
                             LM_ADD, LM_SOFTLIGHT, LM_DIF, LM_STD,  LM_COLOR};

// A fresh document per run, so that every run paints the same pixels.
std::unique_ptr<TPaper> strokeDocument() {
    auto P = std::make_unique<TPaper>(nullptr, 881000);
    P->changePaperSize(P->getActiveFlow(), kPaperW, kPaperH);
    std::mt19937 rng(11);
    for (int32_t i = 0; i < kLayers; ++i) {
        const int32_t idx = P->CreateLayer(i, kModes[i % 10], i % 3 == 0 ? 200 : 255, true);
        // Each layer covers most of the middle of the paper, where the
        // stroke runs.
        const int32_t x = int32_t(rng() % 800), y = int32_t(rng() % 600);
        paintRegion(*P->getLayerData(idx), sRect{x, y, x + 3000, y + 2200}, rng);
    }
    P->makeMergedImage();
    return P;
}

// A path over the middle of the paper that loops back, a few pixels a sample.
void pathPoint(int64_t i, float& x, float& y) {
    const double t = double(i % 900) * 0.007;
    x = float(2000.0 + 1200.0 * std::sin(t));
    y = float(1500.0 + 800.0 * std::sin(1.7 * t));
}

// The calling thread's processor time in ms.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// The page faults the process has taken so far that needed no reading (a
// page's first touch, a copy on write), on every thread.
double minorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_minflt);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t k = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[k];
}

// A stroke's first samples, whose steps take the stroke's memory and make
// the looks of their boxes for the first time.
constexpr size_t kFirstSteps = 20;

// first20_p99_ms: p99 of the first samples' times; first20_cpu_p99_ms: of
// the painting thread's processor time in them; first20_faults: the page
// faults they took, on every thread; faults_per_step: those of the samples
// after them, per sample.
void firstStepCounters(benchmark::State& state, const std::vector<double>& ms, const std::vector<double>& cpu,
                       const std::vector<double>& faults) {
    const size_t n = std::min(kFirstSteps, ms.size());
    auto firstP99 = [n](const std::vector<double>& v) {
        return percentile(std::vector<double>(v.begin(), v.begin() + std::ptrdiff_t(std::min(n, v.size()))),
                          0.99);
    };
    state.counters["first20_p99_ms"] = firstP99(ms);
    state.counters["first20_cpu_p99_ms"] = firstP99(cpu);
    double first = 0.0, rest = 0.0;
    for (size_t k = 0; k < faults.size(); ++k) (k < n ? first : rest) += faults[k];
    state.counters["first20_faults"] = first;
    if (faults.size() > n) state.counters["faults_per_step"] = rest / double(faults.size() - n);
}

// The stroke document in paint mode with the pen on its active layer, as
// the window draws a stroke: its steps show from the looks the merge keeps,
// and its end merges what they showed exactly; the view of the window and
// the resampling of the shown level into its screen image.
struct StrokeSetup {
    CPixelThreadsScope threads;
    std::unique_ptr<TPaper> P = strokeDocument();
    BenchPen pen;
    SPutContext ctx;
    CPutContextScope use{ctx};
    TFlowImage& flow;
    TViewGeom view;
    TTC screenImage{kViewW, kViewH, true};
    std::optional<SViewResampleJob> job;

    StrokeSetup(float radius, int32_t threadCount)
        : threads(threadCount), pen(radius), flow(*P->getActiveFlow()) {
        pen.stroke.m_drawLayer = kActive;
        P->startPaintModeQS5();
        P->switchPaintLevel(PAINT_LEVEL_Qs5);
        P->SetFlow(flow, kActive, true);
        // The layer was chosen a while before the pen came down.
        flow.waitCoverageMade();
        P->buildPutContext(ctx, &pen.stroke);
        P->mergeBelowCache().setShowKept(true);
        view.FViewScale = 36000;
        view.FPaperSize = {kPaperW, kPaperH};
        view.FViewportSize = {kViewW, kViewH};
        view.SetViewDegree(0.0f);
        view.MoveToCenter();
        job.emplace(SViewResampleJob{view, *P->getMergedImageLevel(0), screenImage, false});
    }
};

// range(0): dab radius; range(1): 1 with the screen update; range(2): threads.
void BM_StrokeStep(benchmark::State& state) {
    const float radius = float(state.range(0));
    const bool screen = state.range(1) != 0;
    StrokeSetup setup(radius, int32_t(state.range(2)));
    auto& P = setup.P;
    BenchPen& pen = setup.pen;
    TFlowImage& flow = setup.flow;
    TViewGeom& view = setup.view;
    const SViewResampleJob& job = *setup.job;
    // The window showed the whole view before the stroke began.
    if (screen) StretchZoomRot(job, sBox{0, 0, kViewW, kViewH}, false, true);

    std::vector<double> ms, cpu, shown, faults;
    ms.reserve(size_t(state.max_iterations));
    faults.reserve(size_t(state.max_iterations));
    shown.reserve(size_t(state.max_iterations));
    cpu.reserve(size_t(state.max_iterations));
    // Per sample: the engine's step, the merge, the screen image.
    struct SPhases {
        double add, merge, screen;
    };
    std::vector<SPhases> phases;
    phases.reserve(size_t(state.max_iterations));
    using clock = std::chrono::steady_clock;
    auto msSince = [](clock::time_point t) {
        return std::chrono::duration<double, std::milli>(clock::now() - t).count();
    };
    float x, y;
    pathPoint(0, x, y);
    P->eventStrokeBegin5(flow, pen.stroke, x, y, 1.0f, false);
    int64_t i = 1;
    for (auto _ : state) {
        pathPoint(i++, x, y);
        const double f0 = minorFaults();
        const double c0 = threadCpuMs();
        const auto t0 = clock::now();
        P->eventStrokeAdd5(flow, pen.stroke, x, y, 0.8f, false);
        sBox box{0, 0, 0, 0};
        P->getLastUpdateBox(pen.stroke, box);
        SPhases ph{msSince(t0), 0.0, 0.0};
        if (box.w > 0 && box.h > 0) {
            const auto t1 = clock::now();
            P->UpdateMergedImage(0, &box);
            ph.merge = msSince(t1);
            const auto t2 = clock::now();
            if (screen) StretchZoomRot(job, view.PaperBox2ViewBox(box, 0), false, true);
            ph.screen = msSince(t2);
        }
        // As the window does after each sample.
        const auto t3 = clock::now();
        shown.push_back(msSince(t0));
        makeStrokeLooksAheadUntil(*P, t0 + kStrokeLooksAheadBudget);
        ph.merge += msSince(t3);
        ms.push_back(msSince(t0));
        cpu.push_back(threadCpuMs() - c0);
        faults.push_back(minorFaults() - f0);
        phases.push_back(ph);
    }
    sBox all;
    P->eventStrokeEnd5(flow, pen.stroke, all, false);
    // The exact merge of the shown level over what the stroke showed, which
    // the window's merge thread runs once the stroke has ended.
    const sBox shownBox = P->mergeBelowCache().takeShown();
    P->mergeBelowCache().setShowKept(false);
    if (shownBox.w > 0 && shownBox.h > 0) unionBox(all, shownBox);
    const auto tEnd = clock::now();
    if (all.w > 0 && all.h > 0) P->UpdateMergedImage(0, &all);
    state.counters["end_merge_ms"] = msSince(tEnd);
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p90_ms"] = percentile(ms, 0.90);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["shown_p90_ms"] = percentile(shown, 0.90);
    state.counters["shown_p99_ms"] = percentile(shown, 0.99);
    firstStepCounters(state, ms, cpu, faults);
    if (state.range(2) == 1) {
        state.counters["cpu_p50_ms"] = percentile(cpu, 0.50);
        state.counters["cpu_p90_ms"] = percentile(cpu, 0.90);
        state.counters["cpu_p99_ms"] = percentile(cpu, 0.99);
    }
    // Where the costliest tenth of the samples spent their time.
    const double p90 = percentile(ms, 0.90);
    SPhases top{0.0, 0.0, 0.0};
    int32_t n = 0;
    for (size_t k = 0; k < ms.size(); ++k)
        if (ms[k] >= p90) {
            top.add += phases[k].add;
            top.merge += phases[k].merge;
            top.screen += phases[k].screen;
            ++n;
        }
    if (n > 0) {
        state.counters["top_add_ms"] = top.add / n;
        state.counters["top_merge_ms"] = top.merge / n;
        state.counters["top_screen_ms"] = top.screen / n;
    }
}
BENCHMARK(BM_StrokeStep)
    ->ArgNames({"radius", "screen", "threads"})
    ->ArgsProduct({{5, 50, 200}, {0, 1}, {1, 8}})
    ->Iterations(600)
    ->Unit(benchmark::kMillisecond);

// What the window does between samples and around a step, in the bench.
class CPacedWindow : public IMergeThreadOwner {
public:
    CPacedWindow(TPaper& P, const SViewResampleJob& job) : m_P(P), m_job(job) {}
    void postMergeReady() override { m_ready.store(true); }
    void postNavigatorUpdate(bool) override {}
    void postMergeFailure(TPaperFailure, const std::string&) override {}
    // The window's answer to a hold's end that is not its own.
    void restarted(TUpdateMergedImageThread& t, const sRect& r) {
        if (m_quiet) return;
        t.SetUpdateViewFlag();
        t.SetUpdatePaperRect(&r);
        t.AddUnseenPaperRect(r);
        t.SetMergedMipmapRect(sRect{0, 0, 0, 0}, 0);
        t.SetAllDoneMerge(false);
        t.SetStartMergeFlag();
    }
    // The merge-ready message: the whole view resampled from the level.
    bool handleReady(TUpdateMergedImageThread& t) {
        if (!m_ready.exchange(false)) return false;
        auto lock = t.mergedImagesLock();
        StretchZoomRot(m_job, sBox{0, 0, kViewW, kViewH}, false, true);
        return true;
    }
    // The window's own hold: its end wakes nothing.
    struct SQuietHold {
        explicit SQuietHold(CPacedWindow& w) : quiet(w.m_quiet), guard(w.m_P) {}
        // Declared first, so that the guard ends while the hold is quiet.
        struct SFlag {
            explicit SFlag(bool& f) : flag(f), prev(std::exchange(f, true)) {}
            ~SFlag() { flag = prev; }
            bool& flag;
            bool prev;
        } quiet;
        TMergeStopGuard guard;
    };

private:
    TPaper& m_P;
    const SViewResampleJob& m_job;
    std::atomic<bool> m_ready{false};
    bool m_quiet = false;
};

// The samples of a paced stroke's start (0.2 s).
constexpr int32_t kPacedStart = 48;

// range(0): dab radius; range(1): threads; range(2): 1 when the steps hold
// the merge thread quietly.
void BM_StrokeStepPaced(benchmark::State& state) {
    const float radius = float(state.range(0));
    const bool heldQuietly = state.range(2) != 0;
    StrokeSetup setup(radius, int32_t(state.range(1)));
    auto& P = setup.P;
    BenchPen& pen = setup.pen;
    TFlowImage& flow = setup.flow;
    TViewGeom& view = setup.view;
    const SViewResampleJob& job = *setup.job;
    StretchZoomRot(job, sBox{0, 0, kViewW, kViewH}, false, true);

    CPacedWindow win(*P, job);
    std::optional<TUpdateMergedImageThread> merge;
    merge.emplace(false, &win, *P, 881001);
    merge->SetAllDoneMerge(true);
    P->setOnRestartMerge([&](TPaper&, const sRect& r) { win.restarted(*merge, r); });

    using clock = std::chrono::steady_clock;
    constexpr auto kPeriod = std::chrono::microseconds(4200);
    auto msSince = [](clock::time_point t) {
        return std::chrono::duration<double, std::milli>(clock::now() - t).count();
    };
    std::vector<double> shown, busy, wakeLate, cpu, faults;
    shown.reserve(size_t(state.max_iterations));
    faults.reserve(size_t(state.max_iterations));
    wakeLate.reserve(size_t(state.max_iterations));
    busy.reserve(size_t(state.max_iterations));
    int32_t readies = 0;
    float x, y;
    pathPoint(0, x, y);
    {
        CPacedWindow::SQuietHold hold(win);
        P->eventStrokeBegin5(flow, pen.stroke, x, y, 1.0f, false);
    }
    int64_t i = 1;
    clock::time_point next = clock::now() + kPeriod;
    for (auto _ : state) {
        // Idle until the sample comes, answering the merge thread.
        bool slept = false;
        while (clock::now() < next) {
            slept = !win.handleReady(*merge);
            if (slept)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            else
                ++readies;
        }
        // A sample that finds the thread asleep is timed from when the
        // system woke it: how late that is depends on the machine's load,
        // not on the step.
        const clock::time_point came = slept ? std::max(next, clock::now()) : next;
        wakeLate.push_back(std::chrono::duration<double, std::milli>(came - next).count());
        next += kPeriod;
        // A message that came before the sample is handled first.
        const double f0 = minorFaults();
        const double c0 = threadCpuMs();
        if (win.handleReady(*merge)) ++readies;
        pathPoint(i++, x, y);
        if (heldQuietly) {
            CPacedWindow::SQuietHold hold(win);
            P->eventStrokeAdd5(flow, pen.stroke, x, y, 0.8f, false);
        } else {
            P->eventStrokeAdd5(flow, pen.stroke, x, y, 0.8f, false);
        }
        sBox box{0, 0, 0, 0};
        P->getLastUpdateBox(pen.stroke, box);
        if (box.w > 0 && box.h > 0) {
            {
                CPacedWindow::SQuietHold hold(win);
                P->UpdateMergedImage(0, &box);
            }
            auto lock = merge->mergedImagesLock();
            StretchZoomRot(job, view.PaperBox2ViewBox(box, 0), false, true);
        }
        shown.push_back(msSince(came));
        cpu.push_back(threadCpuMs() - c0);
        {
            CPacedWindow::SQuietHold hold(win);
            makeStrokeLooksAheadUntil(*P, came + kStrokeLooksAheadBudget);
        }
        busy.push_back(msSince(came));
        faults.push_back(minorFaults() - f0);
    }
    {
        sBox all;
        P->eventStrokeEnd5(flow, pen.stroke, all, false);
        P->mergeBelowCache().setShowKept(false);
    }
    // Ended before its document, with whatever the stroke's end asked of it.
    merge.reset();
    P->setOnRestartMerge(nullptr);
    state.counters["p50_ms"] = percentile(shown, 0.50);
    state.counters["p99_ms"] = percentile(shown, 0.99);
    state.counters["busy_p99_ms"] = percentile(busy, 0.99);
    // Past the stroke's start, whose first large steps make the stroke's
    // memory and the kept composites of their boxes, and the samples that
    // queue behind them.
    if (shown.size() > size_t(kPacedStart))
        state.counters["steady_p99_ms"] =
            percentile(std::vector<double>(shown.begin() + kPacedStart, shown.end()), 0.99);
    state.counters["view_resamples"] = double(readies);
    state.counters["wake_late_p99_ms"] = percentile(wakeLate, 0.99);
    state.counters["cpu_p99_ms"] = percentile(cpu, 0.99);
    firstStepCounters(state, shown, cpu, faults);
}
BENCHMARK(BM_StrokeStepPaced)
    ->ArgNames({"radius", "threads", "held"})
    ->ArgsProduct({{5, 50, 200}, {1, 8}, {0, 1}})
    ->Iterations(600)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
