// The whole view of a document window recomposed with the grid shown: the
// view image copied into the composed image, the grid's anti-aliased lines
// drawn over it and the selection outline, as every repaint does. A
// 2560 x 1440 viewport over a 4000 x 3000 document at 100 %, grid cells of
// 8 pixels (so no line is skipped); beside it the same without the grid.
// A repaint must stay under 16 ms.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "image/strokePut.h"
#include "settings/appPrf.h"
#include "support/benchApplication.h"
#include "view/DrawWin.h"

namespace {

QApplication& app() {
    return benchApplication();
}

void BM_ViewComposeWithGrid(benchmark::State& state) {
    app();
    const bool grid = state.range(0) != 0;
    const CAppProfile saved = appProfile();
    appProfile().showScrollBar = false;
    appProfile().BrushGhost = false;
    appProfile().gridSize = TSizeI{8, 8};
    appProfile().GridColor = 0x80000000u;
    SPutContext base;
    CPutContextScope useBase(base);
    initPixelPutUnit();
    {
        QMdiArea area;
        area.resize(2700, 1600);
        area.show();
        auto* win = new TDrawWindow;
        QMdiSubWindow* sub = addDrawWindow(area, win);
        sub->resize(2600, 1500);
        sub->show();
        TPaper& P = *win->paper;
        P.LayerCreate("bench", P.getActiveFlow(), 4000, 3000);
        win->ChangeZoom(36000, false);
        win->MoveToCenter();
        win->resetScrollBars();
        QCoreApplication::processEvents();
        // The frame takes its border from the sub-window: fit the viewport.
        const sSize first = win->view.FViewportSize;
        sub->resize(sub->width() - (first.x - 2560), sub->height() - (first.y - 1440));
        QCoreApplication::processEvents();
        win->resetScrollBars();
        win->MoveToCenter();
        win->mergeThread()->waitUntilSettled(60000);
        QCoreApplication::processEvents();
        if (grid) P.SwitchVisibleGrid();
        win->BltPaperView(nullptr);
        const sSize vp = win->view.FViewportSize;
        const sBox all{0, 0, vp.x, vp.y};
        for (auto _ : state) {
            win->FViewCache.beginCompose(all);
            win->drawGrid(all);
            win->DrawAnts(all);
            benchmark::DoNotOptimize(win->FViewCache.vram().getColor(vp.x / 2, vp.y / 2));
        }
        state.SetLabel(std::to_string(vp.x) + " x " + std::to_string(vp.y) +
                       (grid ? " grid 8 px" : " no grid"));
        state.counters["Mpx/s"] = benchmark::Counter(double(vp.x) * vp.y * double(state.iterations()) / 1e6,
                                                     benchmark::Counter::kIsRate);
    }
    appProfile() = saved;
}
BENCHMARK(BM_ViewComposeWithGrid)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
