// The merge of a document into its merged-image pyramid: a whole level-0
// rebuild of a large document (ms), the merge behind every stroke step, one
// 256 x 256 box through a set and a clipping group (microseconds), whole
// level-2 rebuilds, what a zoomed-out view costs (ms), and the merged colour
// of one point (picks per second).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "image/TrueCnvs.h"
#include "image/pixelThreads.h"

namespace {

// Fills rect of the layer (whole tiles) with random pixels of every alpha,
// then its pyramid.
void paintRegion(CLayerData& l, const sRect& rect, std::mt19937& rng) {
    CBlockVMTC& img = *l.imageTC;
    const int32_t u = img.BLOCK_UNIT;
    for (int32_t row = rect.y0 / u; row < std::min((rect.y1 + u - 1) / u, img.repSize.y); ++row)
        for (int32_t col = rect.x0 / u; col < std::min((rect.x1 + u - 1) / u, img.repSize.x); ++col) {
            SBlockPack* p = img.seekBlockBP(col, row, true);
            if (!p || !p->commit) continue;
            auto* px = reinterpret_cast<uint32_t*>(p->vAddr);
            for (uint32_t k = 0; k < img.unitBytes / 4; ++k) px[k] = rng();
        }
    l.updateMipmapCaches(rect);
}

const TLayerMode kModes[] = {LM_STD, LM_MUL,       LM_SCR, LM_OVLY, LM_STD,
                             LM_ADD, LM_SOFTLIGHT, LM_DIF, LM_STD,  LM_COLOR};

// 4000 x 3000, 30 layers, each painted over a third of the paper in some
// mode and opacity: made once, shared by the large merges.
TPaper& largeDocument() {
    static std::unique_ptr<TPaper> doc = [] {
        auto P = std::make_unique<TPaper>(nullptr, 1);
        P->changePaperSize(P->getActiveFlow(), 4000, 3000);
        std::mt19937 rng(7);
        for (int32_t i = 0; i < 30; ++i) {
            const int32_t idx = P->CreateLayer(i, kModes[i % 10], i % 3 == 0 ? 200 : 255, true);
            const int32_t x = int32_t(rng() % 2600), y = int32_t(rng() % 2000);
            paintRegion(*P->getLayerData(idx), sRect{x, y, x + 1400, y + 1000}, rng);
        }
        return P;
    }();
    return *doc;
}

void BM_MergeLevel0Whole(benchmark::State& state) {
    TPaper& P = largeDocument();
    for (auto _ : state) P.UpdateMergedImage(0, nullptr);
}
BENCHMARK(BM_MergeLevel0Whole)->Unit(benchmark::kMillisecond);

// The same on one thread: what the merge itself costs, apart from how the
// pool shares it out on a busy machine.
void BM_MergeLevel0WholeOneThread(benchmark::State& state) {
    TPaper& P = largeDocument();
    const int32_t threads = pixelThreadCount();
    setPixelThreadCount(1);
    for (auto _ : state) P.UpdateMergedImage(0, nullptr);
    setPixelThreadCount(threads);
}
BENCHMARK(BM_MergeLevel0WholeOneThread)->Unit(benchmark::kMillisecond);

void BM_MergeLevel2Whole(benchmark::State& state) {
    TPaper& P = largeDocument();
    for (auto _ : state) P.UpdateMergedImage(2, nullptr);
}
BENCHMARK(BM_MergeLevel2Whole)->Unit(benchmark::kMillisecond);

// A box on level 2 the size a stroke step touches there.
void BM_MergeLevel2Box(benchmark::State& state) {
    TPaper& P = largeDocument();
    const sBox box{300, 200, 64, 64};
    for (auto _ : state) P.UpdateMergedImage(2, &box);
}
BENCHMARK(BM_MergeLevel2Box)->Unit(benchmark::kMicrosecond);

// 2048 x 1536, 20 layers painted everywhere: 14 plain ones, a set of three
// in the middle, a clipping group of base and two members at the top.
TPaper& strokeDocument() {
    static std::unique_ptr<TPaper> doc = [] {
        auto P = std::make_unique<TPaper>(nullptr, 2);
        P->changePaperSize(P->getActiveFlow(), 2048, 1536);
        std::mt19937 rng(11);
        const sRect all{0, 0, 2048, 1536};
        auto add = [&](int32_t at, TLayerMode mode) {
            const int32_t idx = P->CreateLayer(at, mode, 230, true);
            paintRegion(*P->getLayerData(idx), all, rng);
            return idx;
        };
        for (int32_t i = 0; i < 7; ++i) add(P->getLayerCount(), kModes[i]);
        const int32_t end = P->layers().InsertLayerSet(P->getLayerCount(), LM_STD, "set", true);
        P->getLayerData(end)->setOpacity(200);
        for (int32_t i = 0; i < 3; ++i) add(P->getLayerCount() - 1, kModes[i + 3]);
        for (int32_t i = 0; i < 7; ++i) add(P->getLayerCount(), kModes[i + 2]);
        add(P->getLayerCount(), LM_STD);
        for (int32_t i = 0; i < 2; ++i)
            P->getLayerData(add(P->getLayerCount(), LM_OVLY))->ChangeUnderLyrClip(true);
        return P;
    }();
    return *doc;
}

void BM_MergeStrokeBox256(benchmark::State& state) {
    TPaper& P = strokeDocument();
    const sBox box{900, 700, 256, 256};
    for (auto _ : state) P.UpdateMergedImage(0, &box);
}
BENCHMARK(BM_MergeStrokeBox256)->Unit(benchmark::kMicrosecond);

// The colour picker: the merged colour of single points through the set and
// the clipping group (picks per second).
void BM_MergedColourPick(benchmark::State& state) {
    TPaper& P = strokeDocument();
    int32_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(P.GetMergedColor(sPos{(k * 37) % 2048, (k * 53) % 1536}));
        ++k;
    }
    state.counters["picks"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MergedColourPick)->Unit(benchmark::kMicrosecond);

} // namespace
