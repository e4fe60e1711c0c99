// The whole merge of a large document, every level, as opening it or
// changing a layer's mode makes it: 30 layers each painted over a tenth of
// an 8000 x 8000 paper in a mix of modes and opacities. Milliseconds per
// merge, with the memory the document takes before the merge (MB), what the
// merged pyramid keeps after it (MB), and the process's peak during it
// (MB): the high-water mark is reset just before the merge, so the peak is
// the process with the document plus whatever the merge adds, kept or
// passing (startMB: the resident set when the merge starts; passingMB:
// what the peak held beyond what the merge kept). Run on one thread and on
// eight, the second case in the same process after the first, on the
// tile memory the first gave back. Beside them, what holds the peak: the
// layers' tile memory (all levels, and the reduced levels alone), their
// tile records, what the tile store has taken from the system, and the
// merged pyramid; and a hash of the merged levels, equal between builds
// exactly when the merge gives the same bytes.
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
#include "image/sharedRowImage.h"
#include "image/tileMemory.h"
#include "support/processMemory.h"

namespace {

using benchmem::highWaterMB;
using benchmem::resetHighWater;
using benchmem::residentMB;

const TLayerMode kModes[] = {LM_STD, LM_MUL,       LM_SCR, LM_OVLY, LM_STD,
                             LM_ADD, LM_SOFTLIGHT, LM_DIF, LM_STD,  LM_COLOR};

constexpr int32_t kSide = 8000;
constexpr int32_t kLayers = 30;

// Whole tiles of rect of the layer painted with soft colour and noise, the
// alphas of a painting (mostly opaque, edges and washes in between), then
// its pyramid.
void paintRegion(CLayerData& l, const sRect& rect, std::mt19937& rng) {
    CBlockVMTC& img = *l.imageTC;
    const int32_t u = img.BLOCK_UNIT;
    const uint32_t base = rng() & 0x00FFFFFFu;
    for (int32_t row = rect.y0 / u; row < std::min((rect.y1 + u - 1) / u, img.repSize.y); ++row)
        for (int32_t col = rect.x0 / u; col < std::min((rect.x1 + u - 1) / u, img.repSize.x); ++col) {
            SBlockPack* p = img.seekBlockBP(col, row, true);
            if (!p || !p->commit) continue;
            auto* px = reinterpret_cast<uint32_t*>(p->vAddr);
            for (uint32_t k = 0; k < img.unitBytes / 4; ++k) {
                const uint32_t r = rng();
                const uint32_t a = (r >> 24) < 200 ? 255u : (r >> 24);
                px[k] = ((base + (r & 0x0F0F0Fu)) & 0x00FFFFFFu) | a << 24;
            }
        }
    l.updateMipmapCaches(rect);
}

std::unique_ptr<TPaper> makeDocument() {
    auto P = std::make_unique<TPaper>(nullptr, 1);
    P->changePaperSize(P->getActiveFlow(), kSide, kSide);
    std::mt19937 rng(17);
    for (int32_t i = 0; i < kLayers; ++i) {
        const int32_t idx = P->CreateLayer(i, kModes[i % 10], i % 3 == 0 ? 200 : 255, true);
        const int32_t x = int32_t(rng() % (kSide - 2800)), y = int32_t(rng() % (kSide - 2400));
        CLayerData* l = P->getLayerData(idx);
        if (!l || !l->imageTC) return nullptr;
        paintRegion(*l, sRect{x, y, x + 2800, y + 2400}, rng);
    }
    return P;
}

struct SHeld {
    double tilesMB = 0, reducedTilesMB = 0, recordsMB = 0, reducedRecordsMB = 0, mergedMB = 0;
};

// FNV-1a over every merged level, folded to 48 bits so that the counter
// shows it exactly: equal between builds means the same merged bytes.
double mergedHash(const TPaper& doc) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t level = 0; level < MERGED_IMAGE_LEVEL_COUNT; ++level) {
        const TSharedRowTC* m = doc.mergedLevel(level);
        if (!m) continue;
        const sSize size = m->FPSZ();
        for (int32_t y = 0; y < size.y; ++y) {
            const sBGRA* row = m->pixelAt(0, y);
            for (int32_t x = 0; x < size.x; ++x) h = (h ^ row[x].all) * 1099511628211ull;
        }
    }
    return double((h ^ (h >> 48)) & ((uint64_t(1) << 48) - 1));
}

SHeld heldBy(const TPaper& doc) {
    SHeld h;
    for (int32_t i = 0; i < doc.getLayerCount(); ++i) {
        const CLayerData* l = doc.getLayerData(i);
        if (!l) continue;
        for (int32_t level = 0; level < LAYER_MIPMAP_COUNT; ++level) {
            const CBlockVMTC* img = l->getMipmapImage(level);
            if (!img) continue;
            const double tiles = double(img->getImageDataBytes()) / 1e6;
            h.tilesMB += tiles;
            const double records = double(img->gridHeldBytes()) / 1e6;
            h.recordsMB += records;
            if (level > 0) {
                h.reducedTilesMB += tiles;
                h.reducedRecordsMB += records;
            }
        }
    }
    for (int32_t level = 0; level < MERGED_IMAGE_LEVEL_COUNT; ++level)
        if (const TSharedRowTC* m = doc.mergedLevel(level)) h.mergedMB += double(m->heldBytes()) / 1e6;
    return h;
}

void BM_FullMerge8000(benchmark::State& state) {
    const int32_t threads = int32_t(state.range(0));
    CPixelThreadsScope use(threads);
    // A document of its own for each case, so that the first merge of each
    // starts from a document without merged pixels.
    const double empty = residentMB();
    std::unique_ptr<TPaper> doc = makeDocument();
    if (!doc) {
        state.SkipWithError("the document could not be made");
        return;
    }
    const double before = residentMB();
    if (!resetHighWater()) state.SkipWithError("the peak cannot be reset here");
    const double start = residentMB();
    for (auto _ : state) doc->UpdateMergedImages(nullptr);
    state.counters["peakMB"] = highWaterMB();
    // What the merge holds at its peak beyond what it keeps: scratch and
    // rows given memory that share again.
    state.counters["passingMB"] = highWaterMB() - residentMB();
    state.counters["startMB"] = start;
    state.counters["documentMB"] = before - empty;
    state.counters["mergedMB"] = residentMB() - before;
    const SHeld held = heldBy(*doc);
    state.counters["tilesMB"] = held.tilesMB;
    state.counters["reducedTilesMB"] = held.reducedTilesMB;
    state.counters["recordsMB"] = held.recordsMB;
    state.counters["reducedRecordsMB"] = held.reducedRecordsMB;
    state.counters["storeMB"] = double(tileMemoryStats().reserved) / 1e6;
    state.counters["pyramidMB"] = held.mergedMB;
    state.counters["mergedHash"] = mergedHash(*doc);
}
BENCHMARK(BM_FullMerge8000)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
