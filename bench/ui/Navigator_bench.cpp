// The navigator's picture rebuilt after a merge, as the palette does each
// time the merge thread reports the document ready: the document's preview
// image sized to the control, shrunk from the smallest merged level that is
// wide enough, and the control's picture and frame redrawn. The document is
// 4000 x 3000 with 20 layers, each painted over a box of its own. The
// merge cycle itself is timed too, for scale. Goal: the rebuild under 10 ms.
#include "document/Paper.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "app/uiLibrary.h"
#include "controls/LoupeCtrl.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "image/vtc.h"
#include "paint/presetFolders.h"
#include "palette/ToolForm.h"
#include "palette/ViewPanes.h"
#include "settings/appPrf.h"
#include "support/benchApplication.h"
#include "view/DrawWin.h"

namespace {

QApplication& app() {
    return benchApplication();
}

// 20 layers, each with a 900 x 700 box of changing colours at its own place.
void paintLayers(TPaper& P) {
    const sSize size = P.paperSize();
    for (int32_t i = 0; i < 20; ++i) {
        const int32_t idx = P.CreateLayer(P.getLayerCount(), size.x, size.y, LM_STD, 200, true);
        if (idx < 0) continue;
        CLayerData& l = *P.layers().getLayer(idx);
        CBlockVMTC& img = *l.imageTC;
        const int32_t x0 = (i * 157) % (size.x - 900), y0 = (i * 131) % (size.y - 700);
        for (int32_t y = y0; y < y0 + 700; ++y)
            for (int32_t x = x0; x < x0 + 900; ++x)
                img.setPixel(x, y,
                             0xFF000000u | uint32_t((x * 7 + i * 40) & 255) | (uint32_t((y * 3) & 255) << 8) |
                                 (uint32_t((x ^ y) & 255) << 16));
        l.updateMipmapCaches();
    }
}

struct NavigatorRig {
    NavigatorRig() {
        acquireUiLibrary();
        appProfile().showScrollBar = false;
        form = std::make_unique<TToolForm>(nullptr, SPresetFolders{std::string(), std::string(), false});
        form->SetPlayMode(false);
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.resize(210, 100);
        form->BuildNavigatorContent(&host);
        host.show();
        area.setAttribute(Qt::WA_DontShowOnScreen);
        area.resize(900, 700);
        area.show();
        win = new TDrawWindow;
        addDrawWindow(area, win)->resize(800, 600);
        TPaper& P = *win->paper;
        P.changePaperSize(P.getActiveFlow(), 4000, 3000);
        paintLayers(P);
        merge();
        win->mergeThread()->waitUntilSettled(60000);
        form->SetWindow(win);
        QCoreApplication::processEvents();
    }
    ~NavigatorRig() {
        form->SetWindow(nullptr);
        area.closeAllSubWindows();
        for (QMdiSubWindow* s : area.subWindowList()) delete s;
        form.reset();
        releaseUiLibrary();
    }
    void merge() {
        TPaper& P = *win->paper;
        TMergeStopGuard hold(P, false);
        P.makeMergedImage();
    }

    // The application comes before any widget.
    QApplication& application = app();
    std::unique_ptr<TToolForm> form;
    QWidget host;
    QMdiArea area;
    TDrawWindow* win = nullptr;
};

void BM_NavigatorPreviewRebuild(benchmark::State& state) {
    NavigatorRig rig;
    for (auto _ : state) rig.form->FPreviewMakeImage();
    state.counters["preview_px"] =
        double(rig.form->viewPanes().FPreview->InnerWidth()) * rig.form->viewPanes().FPreview->InnerHeight();
}
BENCHMARK(BM_NavigatorPreviewRebuild)->Unit(benchmark::kMillisecond);

void BM_NavigatorMergeCycleThenPreview(benchmark::State& state) {
    NavigatorRig rig;
    for (auto _ : state) {
        rig.merge();
        rig.form->UpdateNavigatorView();
    }
}
BENCHMARK(BM_NavigatorMergeCycleThenPreview)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
