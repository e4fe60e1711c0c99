// One full redraw of a preset view of the palette's size (240 x 480): 100
// gradients and 100 screentones as large icons, 200 pen nibs as medium
// icons. A redraw follows every selection and scroll step, so it should stay
// under 5 ms.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "controls/Appearance.h"
#include "panels/PresetLV.h"

namespace {

// Qt keeps references to argc and argv for as long as the application lives, so both are static.
// The application is created once and stays for the benchmarks that follow; a platform already set
// in the environment is kept.
void ensureApp() {
    static int argc = 1;
    static char name[] = "bench_ui";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
    if (!appearanceManager()) createAppearanceManager();
}

// The callers attach their manager first, so the display position is updated with the items
// already in the view.
void layOut(TQsListView& v, TListViewType type) {
    v.setSupportCommand({lvcSelect});
    v.setListType(type);
    v.SetBounds(0, 0, 240, 480);
    v.UpdateDisplayPosition(true);
}

void BM_GradientListRedraw(benchmark::State& state) {
    ensureApp();
    SGradAttr a;
    initGradAttr(a);
    CGradMngr m(false, a);
    // Every gradient gets its own pair of colours: i = 1 gives 0x000201FF and 0x00FDFFFF.
    for (uint32_t i = 0; i < 100; ++i)
        m.appendGrad(0x000000FFu + i * 0x00020100u, 0x00FF0000u - i * 0x00010001u);
    m.setCurGrad(0);
    // Declared after the manager it is attached to, the view is destroyed before it.
    TGradientListView v;
    v.Attach(&m);
    layOut(v, lvIconL);
    for (auto _ : state) {
        v.DrawItems();
        benchmark::DoNotOptimize(v.Image().Seek(0, 0)->all);
    }
}
BENCHMARK(BM_GradientListRedraw)->Unit(benchmark::kMillisecond);

void BM_ToneListRedraw(benchmark::State& state) {
    ensureApp();
    CToneMngr m;
    // The two values cycle with periods 10 and 4, so the pairs repeat after 20 patterns; i = 13
    // gives 9.0 and 2.0.
    for (int32_t i = 0; i < 100; ++i)
        m.appendPattern(64, 64, 6.0f + float(i % 10), 1.5f + float(i % 4) * 0.5f);
    m.setCurPat(0);
    TToneListView v;
    v.Attach(&m);
    layOut(v, lvIconL);
    for (auto _ : state) {
        v.DrawItems();
        benchmark::DoNotOptimize(v.Image().Seek(0, 0)->all);
    }
}
BENCHMARK(BM_ToneListRedraw)->Unit(benchmark::kMillisecond);

void BM_PenNibListRedraw(benchmark::State& state) {
    ensureApp();
    CPenShapeMngr m;
    // Radii run from 1.0 to 100.5 in steps of 0.5, so small and large nibs are both drawn.
    for (int32_t i = 0; i < 200; ++i) {
        TPaintParam p(pmPencil5);
        p.setRadius(1.0f + float(i) * 0.5f);
        auto nib = std::make_unique<CPenShapeObj>();
        p.Write(nib.get());
        m.appendShape(std::move(nib));
    }
    m.setCurIndexEx(0);
    TPenNibListView v;
    v.Attach(&m, false);
    layOut(v, lvIconM);
    for (auto _ : state) {
        v.DrawItems();
        benchmark::DoNotOptimize(v.Image().Seek(0, 0)->all);
    }
}
BENCHMARK(BM_PenNibListRedraw)->Unit(benchmark::kMillisecond);

} // namespace
