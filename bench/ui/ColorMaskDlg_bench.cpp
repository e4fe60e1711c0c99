// The colour-range dialog's full preview with 256 picked colours: the
// reduced source (at most 192 x 192) rendered with every colour and the
// preview composed, as the timer does it after a range change. Goal: under
// 16 ms per update.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "filterdlg/FmColorMask.h"
#include "filters/fltHost.h"
#include "image/vtc.h"
#include "platform/Clock.h"

namespace {

// Qt keeps references to argc and argv, so they are static and outlive the call. An application
// that already exists is reused, since Qt allows only one per process.
void ensureApp() {
    static int argc = 1;
    static char name[] = "bench_ui";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// The dialog's host, reduced to handing out the paper: its merge and repaint requests do nothing,
// so they add nothing to the measured time.
struct BenchWindow : IFltDrawWindow {
    TPaper* P = nullptr;
    TPaper* paper() const override { return P; }
    void StartMergeThread(const sRect&, bool) override {}
    void setModified(bool) override {}
    void UpdatePaperView() override {}
    void Repaint() override {}
};

void BM_ColorRangeDialogFullPreview(benchmark::State& state) {
    ensureApp();
    constexpr int32_t kSide = 2048;
    auto P = std::make_unique<TPaper>(nullptr, 141);
    if (!P->LayerCreate("bench", P->getActiveFlow(), kSide, kSide)) {
        state.SkipWithError("no document");
        return;
    }
    CBlockVMTC& img = *P->getLayerData(0)->imageTC;
    // The fixed seed gives the same image and the same picks in every run.
    std::mt19937 rng(141);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) img.setPixel(x, y, rng() | 0xFF000000u);
    P->RefreshFlow(*P->getActiveFlow(), 0, false);
    BenchWindow win;
    win.P = P.get();
    // This clock stands still until advance() moves it, so real time spent between iterations does
    // not count.
    TManualClock clock(1000);
    IClock* prev = setClock(&clock);
    {
        TFormColorMask f;
        if (!f.SetParams(&win, P->getActiveFlow(), 0)) {
            state.SkipWithError("dialog not bound");
            setClock(prev);
            return;
        }
        f.setRadioIndex(1);
        // A pick need not add a colour, for instance when it repeats one, so the loop counts cnt
        // and gives up after 4096 tries.
        for (int32_t i = 0; f.param().cnt < 256 && i < 4096; ++i)
            f.pickFromPreview(TPoint{int32_t(rng() % 192), int32_t(rng() % 192)});
        // After SkipWithError the timed loop below runs no iterations.
        if (f.param().cnt != 256) state.SkipWithError("fewer than 256 colours");
        int32_t range = 40;
        for (auto _ : state) {
            state.PauseTiming();
            // The first iteration sets 41, the next 40, and so on, so setCurRange gets a changed
            // value each time.
            range = range == 40 ? 41 : 40;
            f.setCurRange(range);
            clock.advance(500);
            state.ResumeTiming();
            f.Timer1Timer();
        }
    }
    setClock(prev);
}
BENCHMARK(BM_ColorRangeDialogFullPreview)->Unit(benchmark::kMillisecond);

} // namespace
