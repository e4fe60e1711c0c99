// One character typed into a text of 1,000 characters on the canvas, through
// the document window: the key events, the editor, the text drawn again into
// the layer's flow image, the visible level merged and the view recomposed
// and painted. A frame is 16 ms; reported as p50 / p90 / p99 in ms, beside
// the mean.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "text/fontTextEditor.h"
#include "view/DrawWin.h"
#include "view/DrawWinHost.h"
#include "view/mergeThread.h"

namespace {

// The application of one run: made here unless one already runs, and
// declared before the windows so that it goes after them, with whatever
// they left to be deleted, long before the program's own teardown.
class ScopedApplication {
public:
    ScopedApplication() {
        if (QCoreApplication::instance()) return;
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        own = std::make_unique<QApplication>(argc, argv);
    }
    ~ScopedApplication() {
        if (!own) return;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        own.reset();
    }
    ScopedApplication(const ScopedApplication&) = delete;
    ScopedApplication& operator=(const ScopedApplication&) = delete;

private:
    // The arguments outlive the application, which keeps references to them.
    static inline int argc = 1;
    static inline char name[] = "bench_ui";
    static inline char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> own;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t k = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[k];
}

void key(QWidget* w, int k, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

// range(0): 1 for the Japanese face, 0 for the Latin one.
void BM_TypedCharacterToTheView(benchmark::State& state) {
    ScopedApplication app;
    CAppProfile saved = appProfile();
    appProfile().showScrollBar = false;
    appProfile().BrushGhost = false;
    TManualClock clock(1000);
    IClock* prevClock = setClock(&clock);
    TMinimalDrawWinPalette palette;
    IDrawWinPalette* prevPalette = setDrawWinPalette(&palette);
    std::vector<double> ms;
    {
        QMdiArea area;
        area.resize(1300, 900);
        area.show();
        auto* win = new TDrawWindow;
        QMdiSubWindow* sub = addDrawWindow(area, win);
        sub->resize(1240, 840);
        sub->show();
        TPaper& P = *win->paper;
        P.LayerCreate("bench", P.getActiveFlow(), 1200, 800);
        P.startPaintModeQS5();
        win->ChangeZoom(36000, false);
        win->MoveToCenter();
        win->resetScrollBars();
        palette.SetToolSubMode(tskFillText);
        win->updateEventProcs(false);

        // The press and release of a click with the text tool.
        const sPos v = win->view.PaperPos2ViewPosInt(sFPos{20, 40}, 0);
        win->textLDown(0, &v);
        win->textLUp(0, &v);
        TFontTextEditor* e = P.customTextEditor();
        if (!e) {
            state.SkipWithError("the text tool opened no editor");
        } else {
            e->changeFaceName(state.range(0) ? "IPAGothic" : "DejaVu Sans", CHARSET_DEFAULT, false);
            e->changeFontSize(16, false);
            // 20 lines of 49 letters and a line break, then 20 letters more.
            std::u16string text;
            for (int32_t i = 0; text.size() < 1000; ++i)
                text.push_back((i + 1) % 50 == 0 ? u'\r' : char16_t(u'a' + i % 26));
            e->pasteText(text);
            win->redrawEditedText();
            e->setCurIdx(500);
            win->mergeThread()->waitUntilSettled(20000);
            QCoreApplication::processEvents();
            for (auto _ : state) {
                const auto t0 = std::chrono::steady_clock::now();
                key(win, Qt::Key_Q, QStringLiteral("q"));
                win->repaint();
                const double t =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                ms.push_back(t);
                state.SetIterationTime(t / 1000.0);
                // Back to 1,000 characters, the merges settled, untimed.
                key(win, Qt::Key_Backspace, QString());
                win->mergeThread()->waitUntilSettled(20000);
                clock.advance(20);
            }
            win->endTextEdit(false);
        }
        win->setModified(false); // closing asks nothing
        area.closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["p50_ms"] = percentile(ms, 0.50);
    state.counters["p90_ms"] = percentile(ms, 0.90);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    setDrawWinPalette(prevPalette);
    setClock(prevClock);
    appProfile() = saved;
}
BENCHMARK(BM_TypedCharacterToTheView)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("japaneseFace")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
