// The layers pane redraws whole on every selection, visibility change and
// merge that refreshes the panes; a document of many layers must not make
// that noticeable. Reported in ms per redraw of a 240 x 600 view over a
// 200-layer document as large rows with thumbnails (goal: under 3 ms).
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "controls/Appearance.h"
#include "controls/GlyphMngr.h"
#include "document/Layer.h"
#include "image/strokePut.h"
#include "panels/LayerListView.h"
#include "settings/appPrf.h"
#include "support/benchApplication.h"
#include "view/DrawWin.h"

namespace {

QApplication& app() {
    QApplication& a = benchApplication();
    if (!appearanceManager()) createAppearanceManager();
    if (!GlobalGlyphManager()) createGlyphManager();
    return a;
}

void BM_LayerListRedraw200(benchmark::State& state) {
    app();
    appProfile().showScrollBar = false;
    SPutContext base;
    CPutContextScope useBase(base);
    initPixelPutUnit();
    TMinimalDrawWinPalette palette;
    IDrawWinPalette* prevPalette = setDrawWinPalette(&palette);
    const int32_t previewMax = getLayerPreviewMax();
    {
        QMdiArea area;
        area.resize(900, 700);
        area.show();
        auto* win = new TDrawWindow;
        QMdiSubWindow* sub = addDrawWindow(area, win);
        sub->show();
        TPaper& P = *win->paper;
        P.LayerCreate("bench", P.getActiveFlow(), 640, 480);
        for (int32_t i = 1; i < 200; ++i) {
            P.CreateLayer(i, LM_STD, 255, true);
            P.getLayerData(i)->title = "layer " + std::to_string(i);
            if (i % 3 == 0) P.EventLayerTrans(i, 128, false);
        }
        TLayerListView view;
        view.setSupportCommand({lvcSelect, lvcMove, lvcDrag, lvcDrop, lvcEditDialog});
        view.resize(240, 600);
        view.setListType(lvListL);
        view.Attach(win);
        for (auto _ : state) view.DrawItems();
        view.Detach();
        win->setModified(false);
        area.closeAllSubWindows();
    }
    setLayerPreviewMax(previewMax);
    setDrawWinPalette(prevPalette);
}
BENCHMARK(BM_LayerListRedraw200)->Unit(benchmark::kMillisecond);

} // namespace
