// The brush-stroke preview redrawn after one parameter change, as the brush
// editor does while a slider moves: an air brush of level 2, 4 and 5 at radius 20
// and 200 in a 480 x 160 preview (the nib is fitted to a quarter of the
// height, so the large brush paints the widest stroke the preview shows). A
// redraw follows every slider step, so it should stay under 16 ms.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "controls/BrushStrokePreview.h"

namespace {

void ensureApp() {
    static int argc = 1;
    static char name[] = "bench_ui";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

void BM_BrushStrokePreviewChange(benchmark::State& state) {
    ensureApp();
    const auto mode = TPaintMode(state.range(0));
    const float radius = float(state.range(1));
    TBrushStrokePreview v;
    v.resize(480, 160);
    TPaintParam a(mode), b(mode);
    a.setRadius(radius);
    b.setRadius(radius);
    b.setDensity(a.FDensity * 0.5f);
    bool flip = false;
    for (auto _ : state) {
        // Alternate two parameter sets so that every call redraws.
        v.SetPaintParam(flip ? a : b);
        flip = !flip;
        benchmark::DoNotOptimize(v.PreviewImage().getColor(240, 80));
    }
    state.SetLabel(std::string(mode < pmPencil4   ? "level 2"
                               : mode < pmPencil5 ? "level 4"
                                                  : "level 5") +
                   " radius " + std::to_string(int(radius)));
}
BENCHMARK(BM_BrushStrokePreviewChange)
    ->ArgsProduct({{pmAirBrush3, pmAirBrush4, pmAirBrush5}, {20, 200}})
    ->Unit(benchmark::kMillisecond);

} // namespace
