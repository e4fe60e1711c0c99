// The palette's lists redraw whole on every selection, scroll and model
// change, and the event log takes a row per played event; these decide
// whether a busy list or a fast playback stays smooth. DrawItems is reported
// in ms per redraw of a 240 x 600 view over 200 items (goal: under 2 ms);
// AppendItem in µs per played event (goal: under 20 µs for an event merged
// into the last row).
#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/Appearance.h"
#include "controls/GlyphMngr.h"
#include "events/eventCode.h"
#include "panels/EventListView.h"
#include "panels/QsLV.h"
#include "support/benchApplication.h"

namespace {

QApplication& app() {
    QApplication& a = benchApplication();
    if (!appearanceManager()) createAppearanceManager();
    if (!GlobalGlyphManager()) createGlyphManager();
    return a;
}

// Named items with a flat preview each, as a preset list shows them.
class BenchList : public TQsListView {
public:
    BenchList() {
        for (int32_t i = 0; i < 200; ++i) names.push_back("preset " + std::to_string(i));
        FSupportTypes = {lvIconS, lvListL};
    }
    std::vector<std::string> names;
    int32_t GetItemCount() override { return int32_t(names.size()); }
    void GetItemName(int32_t i, std::string& n) override { n = names[size_t(i)]; }
    void DrawPreviewIcon(TMemoryGraphic& img, const TRect& r, int32_t i, TListViewItemStatus) override {
        img.FillRectangle(r, color32(uint8_t(i), uint8_t(255 - i), 128, 255), blendReplace, blendReplace);
    }
    bool CreateItem(bool) override { return false; }
    bool DeleteItem(int32_t, bool) override { return false; }
    using TQsListView::DuplicateItem;
    bool DuplicateItem(TQsListView&, int32_t, int32_t, bool) override { return false; }
};

void BM_DrawItems(benchmark::State& state) {
    app();
    BenchList v;
    v.setSupportCommand({lvcSelect});
    v.setListType(TListViewType(state.range(0)));
    v.SetBounds(0, 0, 240, 600);
    v.SelectItem(3, true);
    for (auto _ : state) {
        v.DrawItems();
        benchmark::DoNotOptimize(*v.Image().Seek(10, 10));
    }
    state.SetLabel(state.range(0) == lvListL ? "lvListL rows" : "lvIconS icons");
}
BENCHMARK(BM_DrawItems)->Arg(lvListL)->Arg(lvIconS)->ArgName("type")->Unit(benchmark::kMillisecond);

// A long run of strokes, each merged into the log's last row (the row is
// brought into sight every tenth); the goal applies to these.
void BM_AppendItemMergedStrokes(benchmark::State& state) {
    app();
    TEventListView v;
    v.SetBounds(0, 0, 240, 600);
    v.setCapacity(50);
    v.setCanAppend(true);
    for (int32_t i = 0; i < 50; ++i) v.AppendItem(i % 2 ? ecLayer_Delete : ecLayer_Create_New);
    v.AppendItem(ecLayer_Draw_Stroke);
    for (auto _ : state) benchmark::DoNotOptimize(v.AppendItem(ecLayer_Draw_Stroke));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendItemMergedStrokes)->Unit(benchmark::kMicrosecond);

// A playback's mix: runs of fifteen strokes broken by another event, in a
// full log, so each new row drops the oldest and redraws the list.
void BM_AppendItemDuringPlayback(benchmark::State& state) {
    app();
    TEventListView v;
    v.SetBounds(0, 0, 240, 600);
    v.setCapacity(50);
    v.setCanAppend(true);
    static const int32_t others[] = {ecLayer_Create_New, ecLayer_Delete, ecLayer_Merge_Down};
    int64_t n = 0;
    for (auto _ : state) {
        const int32_t code = n % 16 == 15 ? others[(n / 16) % 3] : ecLayer_Draw_Stroke;
        benchmark::DoNotOptimize(v.AppendItem(code));
        ++n;
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_AppendItemDuringPlayback)->Unit(benchmark::kMicrosecond);

} // namespace
