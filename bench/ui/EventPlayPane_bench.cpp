// The long recording of the batch-render benchmark played to its end in a
// document window of the main window, as wall time per playback: once with
// the tool palette showing the player (hand tool, event log, replayed brush,
// progress), once with the palette left out of the playback (a palette that
// shows nothing serves the window). The player's row should stay within 5 %
// of the other.
#include "document/Paper.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/events/playSession.h"
#include "app/MainForm.h"
#include "app/eventPlayer.h"
#include "events/evntFile.h"
#include "settings/appPrf.h"
#include "support/benchApplication.h"
#include "view/DrawWin.h"
#include "view/DrawWinHost.h"

namespace {

namespace fs = std::filesystem;

QApplication& app() {
    return benchApplication();
}

struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("zul_bench_play_" + std::to_string(getpid()));
    TempFolder() { fs::create_directories(path); }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The batch-render benchmark's long session: 48 strokes of 120 points at
// paint levels 4 and 5 with a layer added every fifth.
std::string longRecording(const fs::path& dir) {
    const std::string path = (dir / "long.fze").string();
    PlaySession s;
    auto A = s.newPicture(640, 480);
    if (!A) return {};
    for (int32_t i = 0; i < 48; ++i) {
        const SPlayStroke st{i % 3 == 1 ? PAINT_LEVEL_Qs4 : PAINT_LEVEL_Qs5, 120};
        if (i % 5 == 4 &&
            !A->eventLayerAdd(A->getActiveFlow(), A->getLayerCount(), 640, 480, LM_STD, 255, true, true))
            return {};
        s.stroke.SetDrawColor(0x00102030u * uint32_t(i % 7 + 1));
        std::vector<SEvStrokePoint> pts = PlaySession::strokePoints(i, st.points, st.level);
        for (SEvStrokePoint& p : pts) {
            p.x *= 3.0f;
            p.y *= 3.5f;
        }
        if (!s.drawStroke(*A, st, pts)) return {};
    }
    return SaveEventFile(path, *A, false, -1, -1, true) ? path : std::string{};
}

struct QuietDialogs : IMainFormDialogs {
    bool showNewDocumentDialog(TNewPaperRecord&) override { return false; }
    std::string execOpenImageDialog(int32_t&, const std::string&) override { return {}; }
    std::string execEventOpenDialog(int32_t&, const std::string&, bool&) override { return {}; }
    std::string execSaveDialog(const TPaper&, const std::string&) override { return {}; }
    bool showEventReport(const TEventReportParam&) override { return true; }
};

void playInWindow(benchmark::State& state, bool withPalette) {
    app();
    TempFolder dir;
    const std::string path = longRecording(dir.path);
    if (path.empty()) {
        state.SkipWithError("no recording to play");
        return;
    }
    const CAppProfile saved = appProfile();
    CAppProfile& p = appProfile();
    p.showScrollBar = false;
    p.eventWait = 0;
    p.presetPath = dir.path.string();
    QuietDialogs dialogs;
    TEventPlayer player;
    int64_t events = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Installed before the main window, a palette keeps serving its
        // document windows.
        TMinimalDrawWinPalette blind;
        IDrawWinPalette* prev = withPalette ? nullptr : setDrawWinPalette(&blind);
        auto form = std::make_unique<TMainForm>(&dialogs, &player);
        form->resize(1200, 900);
        form->show();
        form->firstActivateSetup();
        QApplication::processEvents();
        state.ResumeTiming();

        TDrawWindow* w = form->openEventFile(path, false);
        if (!w) {
            state.SkipWithError("the recording did not open");
            break;
        }
        while (w->m_eventPlaying) player.step(*w);
        events += int64_t(w->FEventReport.Step);

        state.PauseTiming();
        form.reset();
        if (!withPalette) setDrawWinPalette(prev);
        state.ResumeTiming();
    }
    state.counters["events_per_s"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
    appProfile() = saved;
}

void BM_PlayLongRecordingWithPlayer(benchmark::State& state) {
    playInWindow(state, true);
}
void BM_PlayLongRecordingWithoutPalette(benchmark::State& state) {
    playInWindow(state, false);
}
BENCHMARK(BM_PlayLongRecordingWithoutPalette)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlayLongRecordingWithPlayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
