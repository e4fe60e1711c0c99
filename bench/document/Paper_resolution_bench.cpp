// A resolution change replayed on a large document (ms per change): every
// recorded form, each going from a 4000 x 3000 document of eight layers,
// each painted over a third of the paper, to 5000 x 3750 and to 3000 x 2250.
// Replays run the change in place, without undo.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"

namespace {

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

std::unique_ptr<TPaper> paintedDocument() {
    auto P = std::make_unique<TPaper>(nullptr, 1);
    P->changePaperSize(P->getActiveFlow(), 4000, 3000);
    std::mt19937 rng(11);
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t idx = P->CreateLayer(i, LM_STD, 255, true);
        const int32_t x = int32_t(rng() % 1600), y = int32_t(rng() % 1200);
        paintRegion(*P->getLayerData(idx), sRect{x, y, x + 2400, y + 1800}, rng);
    }
    return P;
}

// code: the recorded form (3, 9, 12, 38); range(1): the new width per mille.
void BM_ReplayResolution(benchmark::State& state) {
    const int32_t code = int32_t(state.range(0));
    const int32_t w = int32_t(4000 * state.range(1) / 1000), h = int32_t(3000 * state.range(1) / 1000);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TPaper> P = paintedDocument();
        TFlowImage* flow = P->getActiveFlow();
        state.ResumeTiming();
        bool ok = false;
        switch (code) {
        case 3:
            ok = P->eventEditResolutionOld(flow, w, h, 1, false);
            break;
        case 9:
            ok = P->eventEditResolutionHQ(flow, w, h, 1, false);
            break;
        case 12:
            ok = P->eventEditResolutionHQ2(flow, w, h, 1, false);
            break;
        default:
            ok = P->eventEditResolutionHQ3(flow, w, h, 1, false, false);
            break;
        }
        if (!ok) state.SkipWithError("the change failed");
        state.PauseTiming();
        P.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReplayResolution)
    ->ArgsProduct({{3, 9, 12, 38}, {1250, 750}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
