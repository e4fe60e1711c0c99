// One live-preview pass of a filter on a 4096 x 4096 layer, as a dialog
// runs it on every slider move: the layer restored from the backup, an
// invert over the whole layer, and the mipmap levels and list preview
// rebuilt (ms per pass; the goal is under 100 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "filters/FilterUtil4.h"
#include "image/vtc.h"

namespace {

constexpr int32_t kSide = 4096;

struct BenchWindow : IFltDrawWindow {
    TPaper* P = nullptr;
    TPaper* paper() const override { return P; }
    void StartMergeThread(const sRect&, bool) override {}
    void setModified(bool) override {}
    void UpdatePaperView() override {}
    void Repaint() override {}
};

// The colour of every weighted pixel inverted, alpha kept; rows walked a
// tile row at a time, so each run of pixels is one address lookup.
bool invertRoutine(sFlt4Params* p, const void*, int32_t size) {
    if (!isFlt4ParamsValid(p) || size != 0) return false;
    const sRect r = p->dstRect;
    const bool full = p->fnEffectMask == fullMaskEffect;
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1;) {
            const int32_t run = std::min(32 - (x & 31), r.x1 - x);
            sBGRA* d = p->layerTC->seekPixelNC(x, y);
            if (!d) return false;
            if (full) {
                // Weight 255 everywhere: the put is the colour itself.
                for (int32_t i = 0; i < run; ++i) d[i].all ^= 0x00FFFFFFu;
            } else
                for (int32_t i = 0; i < run; ++i) {
                    const uint32_t w = p->fnEffectMask(p->maskData, &p->layerPos, x + i, y);
                    if (w) pixelPutAlpha(d + i, d[i].all ^ 0x00FFFFFFu, w);
                }
            x += run;
        }
    return true;
}

void BM_FilterPreviewPass(benchmark::State& state) {
    auto P = std::make_unique<TPaper>(nullptr, 7);
    if (!P->LayerCreate("bench", P->getActiveFlow(), kSide, kSide)) {
        state.SkipWithError("no document");
        return;
    }
    CBlockVMTC& img = *P->getLayerData(0)->imageTC;
    std::mt19937 rng(11);
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        SBlockPack& pk = img.getBlockBase()[i];
        if (!img.commitBlock(&pk)) {
            state.SkipWithError("no memory");
            return;
        }
        auto* px = reinterpret_cast<uint32_t*>(pk.vAddr);
        for (uint32_t k = 0; k < img.unitBytes / 4; ++k) px[k] = rng();
    }
    P->RefreshFlow(*P->getActiveFlow(), 0, false);
    BenchWindow win;
    win.P = P.get();
    CFlt4Core core(&win, P->getActiveFlow(), 0, invertRoutine);
    if (!core.CheckParams()) {
        state.SkipWithError("driver not bound");
        return;
    }
    for (auto _ : state)
        if (!core.Updates(nullptr, 0)) state.SkipWithError("preview failed");
    state.counters["Mpixels"] =
        benchmark::Counter(double(kSide) * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FilterPreviewPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of the pass on their own: 0 the restore from the backup, 1 the
// mipmap levels, 2 the list preview.
void BM_PreviewPart(benchmark::State& state) {
    auto P = std::make_unique<TPaper>(nullptr, 8);
    P->LayerCreate("bench", P->getActiveFlow(), kSide, kSide);
    CBlockVMTC& img = *P->getLayerData(0)->imageTC;
    for (int32_t i = 0; i < img.getBlockCount(); ++i) img.commitBlock(&img.getBlockBase()[i]);
    CBlockVMTC copy(img);
    static const char* const kNames[] = {"restore", "mipmaps", "list preview"};
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state) {
        if (state.range(0) == 0) img.simpleCopy(copy);
        if (state.range(0) == 1) P->getLayerData(0)->updateMipmapCaches();
        if (state.range(0) == 2) P->getLayerData(0)->updatePreview();
    }
}
BENCHMARK(BM_PreviewPart)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
