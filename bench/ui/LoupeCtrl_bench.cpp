// One loupe redraw as the pointer moves over the document: the magnified,
// turned piece, the background under its clear pixels and the centre cross.
// At the pane's largest size (320 x 320), four times magnified and turned 30
// degrees, it should stay well under 4 ms so the loupe keeps up with the pen.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "controls/Appearance.h"
#include "controls/LoupeCtrl.h"

namespace {

void ensureApp() {
    static int argc = 1;
    static char name[] = "bench_ui";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    if (!appearanceManager()) createAppearanceManager();
}

void BM_LoupeRedrawPerMove(benchmark::State& state) {
    ensureApp();
    // A document with half-clear pixels, so the background pass has work.
    TMTC doc(2000, 1500);
    for (int32_t y = 0; y < doc.m_dwHeight; ++y)
        for (int32_t x = 0; x < doc.m_dwWidth; ++x)
            doc.pixelAt(x, y)->all =
                ((x ^ y) & 16 ? 0xFF000000u : 0x40000000u) | (uint32_t(x * 7 + y * 13) & 0xFFFFFFu);
    TLoupeControl loupe;
    loupe.SetBounds(0, 0, int32_t(state.range(0)), int32_t(state.range(0)));
    loupe.setMagnification(0.25f);
    loupe.SetBGStatus(false, true);
    const float rot = float(30 * M_PI / 180);
    int32_t x = 400;
    for (auto _ : state) {
        loupe.DrawImages(doc, x, 700, rot);
        x = x < 1600 ? x + 3 : 400;
        benchmark::DoNotOptimize(loupe.Image().getColor(10, 10));
    }
}
BENCHMARK(BM_LoupeRedrawPerMove)->Arg(320)->Unit(benchmark::kMillisecond);

} // namespace
