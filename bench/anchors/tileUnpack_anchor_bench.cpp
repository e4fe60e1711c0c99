// Unpacking the tiles of a layer as the document file stores them (runs of
// 256 tiles of 32 x 32 pixels, one packed payload a run) and one tile at a
// time, beside zstd decompressing the same payloads with a context kept
// between calls. The picture: flat regions of colour crossed by soft-edged
// strokes, as line art and flat colouring leave a layer. Megabytes of tiles
// a second, anchor time / ours, in the thread's processor time.
#include <benchmark/benchmark.h>

#include <zstd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/vorsaWrap.h"
#include "support/anchorPair.h"

namespace {

using Bytes = std::vector<uint8_t>;
using benchpx::Pair;

constexpr int kSide = 2048;
constexpr int kTile = 32;
constexpr size_t kTileBytes = size_t(kTile) * kTile * 4;

// Regions of five flat colours split by wavy borders, strokes of a dark
// colour with a two-pixel soft edge, and a little noise in one region (a
// scanned texture), B, G, R, A top-down.
const Bytes& picture() {
    static const Bytes img = [] {
        Bytes b(size_t(kSide) * kSide * 4);
        const uint32_t flat[5] = {0xFFF2E6D8u, 0xFF6A8FC7u, 0xFFE0C050u, 0xFF40A060u, 0xFFFFFFFFu};
        std::mt19937 rng(5);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int region = int((x + 300 * std::sin(y * 0.004)) / 450.0 + 5) % 5;
                uint32_t c = flat[region];
                if (region == 3) c = (c & 0xFFF0F0F0u) | (rng() & 0x0F0F0Fu);
                // Distance to the nearest of a family of curves, as strokes.
                const double d = std::fabs(std::fmod(y + 120 * std::sin(x * 0.01) + 4096.0, 170.0) - 85.0);
                const double edge = std::clamp(d - 3.0, 0.0, 2.0) / 2.0; // 0 inside, 1 outside
                const uint32_t ink = 0xFF202830u;
                uint32_t out = 0xFF000000u;
                for (int k = 0; k < 24; k += 8) {
                    const double v =
                        double((c >> k) & 255u) * edge + double((ink >> k) & 255u) * (1.0 - edge);
                    out |= uint32_t(std::lround(v)) << k;
                }
                std::memcpy(&b[(size_t(y) * kSide + x) * 4], &out, 4);
            }
        return b;
    }();
    return img;
}

// The picture's tiles, each tile's rows one after the other, in rows of
// tiles.
const std::vector<Bytes>& tiles() {
    static const std::vector<Bytes> t = [] {
        std::vector<Bytes> out;
        const Bytes& img = picture();
        for (int ty = 0; ty < kSide; ty += kTile)
            for (int tx = 0; tx < kSide; tx += kTile) {
                Bytes tile(kTileBytes);
                for (int y = 0; y < kTile; ++y)
                    std::memcpy(&tile[size_t(y) * kTile * 4], &img[(size_t(ty + y) * kSide + tx) * 4],
                                size_t(kTile) * 4);
                out.push_back(std::move(tile));
            }
        return out;
    }();
    return t;
}

struct SPayload {
    Bytes packed;
    uint32_t size = 0;
};

// The tiles packed tilesPerPayload at a time by the program's packer.
std::vector<SPayload> payloads(size_t tilesPerPayload) {
    std::vector<SPayload> out;
    const auto& t = tiles();
    uint8_t* buf = nullptr;
    uint32_t cap = 0;
    for (size_t i = 0; i < t.size(); i += tilesPerPayload) {
        Bytes raw;
        for (size_t k = i; k < std::min(t.size(), i + tilesPerPayload); ++k)
            raw.insert(raw.end(), t[k].begin(), t[k].end());
        const uint32_t n = vdllCompress(raw.data(), uint32_t(raw.size()), buf, cap);
        if (n == 0) break;
        out.push_back({Bytes(buf, buf + n), uint32_t(raw.size())});
    }
    std::free(buf);
    return out;
}

void runUnpack(benchmark::State& state, size_t tilesPerPayload) {
    const std::vector<SPayload> p = payloads(tilesPerPayload);
    if (p.empty()) {
        state.SkipWithError("the tiles could not be packed");
        return;
    }
    size_t raw = 0, packed = 0;
    for (const SPayload& x : p) raw += x.size, packed += x.packed.size();
    Bytes out(tilesPerPayload * kTileBytes);
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    bool ok = true;
    Pair t;
    t.threadTime = true;
    for (auto _ : state) {
        t.run(
            [&] {
                for (const SPayload& x : p)
                    ok = vdllDecompress(x.packed.data(), uint32_t(x.packed.size()), out.data(), x.size) && ok;
            },
            [&] {
                for (const SPayload& x : p)
                    benchmark::DoNotOptimize(
                        ZSTD_decompressDCtx(dctx, out.data(), x.size, x.packed.data(), x.packed.size()));
            });
        benchmark::DoNotOptimize(out.data());
    }
    ZSTD_freeDCtx(dctx);
    if (!ok) state.SkipWithError("a payload did not unpack");
    t.report(state, double(raw) / 1e6);
    state.counters["packedRatio"] = double(packed) / double(raw);
}

[[maybe_unused]] const bool registered = [] {
    for (size_t n : {size_t(256), size_t(1)}) {
        const std::string name = "Anchor/TileUnpack_flat_strokes/" + std::to_string(n) + "_tiles/vs_zstd";
        benchmark::RegisterBenchmark(name.c_str(), [n](benchmark::State& s) { runUnpack(s, n); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

} // namespace
