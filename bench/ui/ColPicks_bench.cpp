// One step of a drag in the area-and-bar colour picker: the pick stores the
// colour, redraws the area and bar and composes the markers, as every mouse
// move does. At the dialog's 256 x 256 area and at the colour pane's 136 x 96
// picker; a drag stays smooth while this is well under 4 ms.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "controls/Appearance.h"
#include "controls/ColPicks.h"

namespace {

void ensureApp() {
    static int argc = 1;
    static char name[] = "bench_ui";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Another benchmark of this executable may have made the application.
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    if (!appearanceManager()) createAppearanceManager();
}

void BM_ColorPickerDragRedraw(benchmark::State& state) {
    ensureApp();
    TColorPicker picker;
    picker.resize(int(state.range(0)), int(state.range(1)));
    picker.SetColorSpace(TColorPickerSpace(state.range(2)));
    float h = 0;
    for (auto _ : state) {
        // The bar's hue moves, so both the area and the bar change.
        picker.Manager().SetHSV({h, 0.6f, 0.8f});
        picker.UpdateImage();
        benchmark::DoNotOptimize(picker.ComposedImage().Seek(0, 0)->all);
        h += 0.01f;
        if (h > 6.28f) h = 0;
    }
}
// 284 x 266 gives the dialog's 256 x 256 area; 136 x 96 is the colour pane's picker.
BENCHMARK(BM_ColorPickerDragRedraw)
    ->Args({284, 266, cpHSV})
    ->Args({284, 266, cpSHV})
    ->Args({284, 266, cpRGB})
    ->Args({136, 96, cpHSV})
    ->ArgNames({"w", "h", "space"})
    ->Unit(benchmark::kMillisecond);

} // namespace
