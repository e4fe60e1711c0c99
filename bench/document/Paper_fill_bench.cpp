// The document's bucket fill and magic wand on a 4000 x 3000 layer (ms per
// operation): the sample image, the area search into the flow alpha and,
// for the bucket fill, the colour laid through it and written back into
// the layer's tiles; for the wand, the new mask with its levels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"

namespace {

class BenchHost : public DefaultPaperHost {
public:
    TStroke stroke{0};
    TStroke* activeStroke(const TPaper&) override { return &stroke; }
};

// A picture whose layer is split by walls every 250 pixels, each with a
// door, so that one fill reaches almost the whole layer around them.
struct SFillDocument {
    BenchHost host;
    IPaperHost* prev = setPaperHost(&host);
    SPutContext ctx;
    CPutContextScope use{ctx};
    std::unique_ptr<TPaper> P;

    SFillDocument() {
        initPixelPutUnit();
        host.stroke.m_drawColor = 0x00336699u;
        P = std::make_unique<TPaper>(nullptr, 424242);
        P->LayerCreate("bench", P->getActiveFlow(), 4000, 3000);
        CBlockVMTC& img = *P->getLayerData(0)->imageTC;
        for (int32_t x = 125; x < 4000; x += 250)
            for (int32_t y = 0; y < 3000; ++y)
                if (y < 1400 || y > 1600) img.setPixel(x, y, 0xFF000000u);
        P->getLayerData(0)->updateMipmapCaches();
        P->RefreshFlow(*P->getActiveFlow(), 0, false);
    }
    ~SFillDocument() {
        P.reset();
        setPaperHost(prev);
    }
};

void BM_BucketFill4000x3000(benchmark::State& state) {
    SFillDocument doc;
    bool ok = true;
    for (auto _ : state) ok &= doc.P->eventFloodFill(nullptr, 0, sPos{10, 10}, true, false, false, 0, 10);
    if (!ok) state.SkipWithError("the fill failed");
}
BENCHMARK(BM_BucketFill4000x3000)->Unit(benchmark::kMillisecond);

// A small fill (a 100 x 100 box walled in) on the active layer, and on the
// layer under it while another is active: the flow is bound to the active
// layer and goes back to it after the fill, which should cost what the
// fill touched, not a reload of either layer.
void bucketFillSmall(benchmark::State& state, bool otherLayer) {
    SFillDocument doc;
    CBlockVMTC& img = *doc.P->getLayerData(0)->imageTC;
    for (int32_t i = 0; i < 102; ++i) {
        img.setPixel(1000 + i, 1000, 0xFF000000u);
        img.setPixel(1000 + i, 1101, 0xFF000000u);
        img.setPixel(1000, 1000 + i, 0xFF000000u);
        img.setPixel(1101, 1000 + i, 0xFF000000u);
    }
    doc.P->getLayerData(0)->updateMipmapCaches();
    TFlowImage* flow = doc.P->getActiveFlow();
    if (otherLayer && !doc.P->eventLayerAdd(flow, 1, 4000, 3000, LM_STD, 255, true, false)) {
        state.SkipWithError("no second layer");
        return;
    }
    doc.P->EventLayerActive(flow, otherLayer ? 1 : 0);
    doc.P->RefreshFlow(*flow, doc.P->ActiveLayer(), false);
    bool ok = true;
    for (auto _ : state) ok &= doc.P->eventFloodFill(nullptr, 0, sPos{1050, 1050}, true, false, false, 0, 10);
    if (!ok) state.SkipWithError("the fill failed");
}
void BM_BucketFillSmallActiveLayer4000x3000(benchmark::State& state) {
    bucketFillSmall(state, false);
}
BENCHMARK(BM_BucketFillSmallActiveLayer4000x3000)->Unit(benchmark::kMillisecond);
void BM_BucketFillSmallOtherLayer4000x3000(benchmark::State& state) {
    bucketFillSmall(state, true);
}
BENCHMARK(BM_BucketFillSmallOtherLayer4000x3000)->Unit(benchmark::kMillisecond);

void BM_MagicWand4000x3000(benchmark::State& state) {
    SFillDocument doc;
    bool ok = true;
    for (auto _ : state) ok &= doc.P->eventMagicWand2(nullptr, 0, sPos{10, 10}, matNew, true, false, 0, 10);
    if (!ok) state.SkipWithError("the wand failed");
}
BENCHMARK(BM_MagicWand4000x3000)->Unit(benchmark::kMillisecond);

} // namespace
