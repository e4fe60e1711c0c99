// The native document file: save and load of a 4000 x 3000 document of 30
// layers (MB/s of file), and the parts of the tile work, each alone: packing
// and unpacking 256-tile runs, and the copies of tiles between the layer
// image and the run buffers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/qsiFile.h"
#include "image/vorsaWrap.h"
#include "image/vtc.h"
#include "platform/Stream.h"
#include "platform/UiServices.h"

namespace {

// Empty overrides keep warning boxes and message handling from adding work to a save or load. The
// one instance has static lifetime because setUiServices is given its address and nothing here
// unregisters it.
class QuietUi : public HeadlessUiServices {
public:
    void showWarningBox(const std::string&, uintptr_t) override {}
    void processMessages() override {}
};
QuietUi g_ui;

// Smooth colour ramps with a little noise over rect (whole tiles): what
// painted pixels look like to a packer, not random bytes.
void paintRegion(CLayerData& l, const sRect& rect, std::mt19937& rng) {
    CBlockVMTC& img = *l.imageTC;
    // The first tile index rounds down and the end index rounds up, so a tile that rect only
    // touches is painted whole; repSize clamps the end to the grid. With a unit of 32, x from 100
    // to 1500 covers columns 3 to 46.
    const int32_t u = img.BLOCK_UNIT;
    const uint32_t base = rng();
    for (int32_t row = rect.y0 / u; row < std::min((rect.y1 + u - 1) / u, img.repSize.y); ++row)
        for (int32_t col = rect.x0 / u; col < std::min((rect.x1 + u - 1) / u, img.repSize.x); ++col) {
            SBlockPack* p = img.seekBlockBP(col, row, true);
            if (!p || !p->commit) continue;
            auto* px = reinterpret_cast<uint32_t*>(p->vAddr);
            for (int32_t y = 0; y < u; ++y)
                for (int32_t x = 0; x < u; ++x) {
                    // Positions count from the image's corner, not the tile's, so the ramps run on
                    // across tile borders. The shift by 4 makes a colour step every 16 pixels.
                    const uint32_t gx = uint32_t(col * u + x) >> 4, gy = uint32_t(row * u + y) >> 4;
                    // The noise adds 0 to 3. Alpha is ORed in last, so whatever the sums carry
                    // into the top byte, the pixel ends up opaque.
                    px[y * u + x] = (base + gx * 0x010203u + gy * 0x030201u + (rng() & 3)) | 0xFF000000u;
                }
        }
    // The loop writes straight into tile memory, so the reduced levels have to be rebuilt from it
    // afterwards.
    l.updateMipmapCaches(rect);
}

TPaper& largeDocument() {
    // Built on the first call and then shared by the save, load and tile cases, so a change made
    // to it by one would reach the others. The fixed seed repeats the same picture on each run.
    static std::unique_ptr<TPaper> doc = [] {
        setUiServices(&g_ui);
        auto P = std::make_unique<TPaper>(nullptr, 1);
        P->LayerCreate("bench", P->getActiveFlow(), 4000, 3000);
        std::mt19937 rng(7);
        for (int32_t i = 1; i < 30; ++i) {
            const int32_t idx = P->CreateLayer(i, LM_STD, 255, true);
            // The offsets keep each region inside the paper: at most 2599 + 1400 = 3999 across and
            // 1999 + 1000 = 2999 down.
            const int32_t x = int32_t(rng() % 2600), y = int32_t(rng() % 2000);
            paintRegion(*P->getLayerData(idx), sRect{x, y, x + 1400, y + 1000}, rng);
        }
        return P;
    }();
    return *doc;
}

const std::vector<uint8_t>& savedBytes() {
    static std::vector<uint8_t> bytes = [] {
        TMemoryStream s;
        writeDocument(s, largeDocument());
        return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
    }();
    return bytes;
}

void BM_QsiSave(benchmark::State& state) {
    TPaper& P = largeDocument();
    // Asking for the size here also builds the document and its first save before timing starts.
    const int64_t size = int64_t(savedBytes().size());
    for (auto _ : state) {
        TMemoryStream s;
        // Sizing the stream up front keeps its growth out of the timing; the seek makes writing
        // start at byte 0.
        s.SetSize(size);
        s.Seek(0, soBeginning);
        if (writeDocument(s, P) != 0) state.SkipWithError("save failed");
        benchmark::DoNotOptimize(s.Memory());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_QsiSave)->Unit(benchmark::kMillisecond);

void BM_QsiLoad(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = savedBytes();
    // largeDocument registers the quiet services only when it first runs, so they are set again in
    // case something replaced them since.
    setUiServices(&g_ui);
    for (auto _ : state) {
        state.PauseTiming();
        auto P = std::make_unique<TPaper>(nullptr, 2);
        state.ResumeTiming();
        CFixedMemStream s(static_cast<const void*>(bytes.data()), int64_t(bytes.size()));
        if (loadDocument(*P, s, "bench.qsi") != 0) state.SkipWithError("load failed");
        state.PauseTiming();
        P.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_QsiLoad)->Unit(benchmark::kMillisecond);

// The committed tiles of one painted layer as runs of 256 raw tiles.
std::vector<std::vector<uint8_t>>& rawRuns() {
    static std::vector<std::vector<uint8_t>> runs = [] {
        // Layer 1 is the first one painted; layer 0 is left as LayerCreate made it.
        const CBlockVMTC& img = *largeDocument().getLayerData(1)->imageTC;
        std::vector<std::vector<uint8_t>> out;
        std::vector<uint8_t> cur;
        for (int32_t i = 0; i < img.getBlockCount(); ++i) {
            const SBlockPack& p = img.getBlockBase()[i];
            if (!p.commit) continue;
            cur.insert(cur.end(), p.vAddr, p.vAddr + 4096);
            // A full run is 256 * 4096 = 1048576 bytes. A moved-from vector has no guaranteed
            // content, so clear() makes it empty before the next tile. The last run may be
            // shorter.
            if (cur.size() == 256 * 4096) out.push_back(std::move(cur)), cur.clear();
        }
        if (!cur.empty()) out.push_back(std::move(cur));
        return out;
    }();
    return runs;
}

void BM_QsiPackRuns(benchmark::State& state) {
    auto& runs = rawRuns();
    // The buffer starts null with no capacity and is passed to each call in turn, so it is freed
    // once, after the loop.
    uint8_t* buf = nullptr;
    uint32_t cap = 0;
    int64_t bytes = 0;
    for (auto _ : state)
        for (const auto& r : runs) {
            benchmark::DoNotOptimize(vdllCompress(r.data(), uint32_t(r.size()), buf, cap));
            bytes += int64_t(r.size());
        }
    std::free(buf);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_QsiPackRuns)->Unit(benchmark::kMillisecond);

void BM_QsiUnpackRuns(benchmark::State& state) {
    auto& runs = rawRuns();
    std::vector<std::vector<uint8_t>> packed;
    for (const auto& r : runs) {
        uint8_t* buf = nullptr;
        uint32_t cap = 0;
        const uint32_t n = vdllCompress(r.data(), uint32_t(r.size()), buf, cap);
        packed.emplace_back(buf, buf + n);
        std::free(buf);
    }
    // Large enough for a full run; a shorter last run passes its own raw size below.
    std::vector<uint8_t> out(256 * 4096);
    int64_t bytes = 0;
    for (auto _ : state)
        for (size_t i = 0; i < packed.size(); ++i) {
            vdllDecompress(packed[i].data(), uint32_t(packed[i].size()), out.data(),
                           uint32_t(runs[i].size()));
            // Counts raw bytes, not packed ones, so the rate compares directly with the packing
            // case.
            bytes += int64_t(runs[i].size());
        }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_QsiUnpackRuns)->Unit(benchmark::kMillisecond);

// The tile copies of a load: raw run bytes into the tiles of a fresh layer
// image (committing them), as the reader places a run.
void BM_QsiTileCopies(benchmark::State& state) {
    auto& runs = rawRuns();
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new image each pass means every tile has to be committed again. Its construction is
        // untimed, but its destruction at the end of the pass is timed.
        CBlockVMTC img(4000, 3000);
        state.ResumeTiming();
        int32_t tile = 0;
        for (const auto& r : runs)
            for (size_t k = 0; k < r.size() / 4096; ++k, ++tile) {
                // The tile count runs on across runs and fills the grid row by row, not at the
                // tiles' old places: with 125 columns, tile 130 lands in column 5 of row 1.
                SBlockPack* p = img.seekBlockBP(tile % img.repSize.x, tile / img.repSize.x, true);
                std::memcpy(p->vAddr, r.data() + k * 4096, 4096);
                bytes += 4096;
            }
        benchmark::DoNotOptimize(img.getBlockBase());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_QsiTileCopies)->Unit(benchmark::kMillisecond);

} // namespace
