// Event files: packing and unpacking of 64 KiB event segments, and loading
// a 100 MB event file, each beside zstd level 1 doing the same bytes alone
// (the anchor; the counters are MB/s). Two streams: "flat", one layer event over and over, and
// "strokes", recorded stroke batches with hand-jittered points and pressure,
// which is what most of a real recording is.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "events/evnt.h"
#include "events/evntChunk.h"
#include "events/evntMngr.h"
#include "image/vorsaWrap.h"
#include "platform/Bytes.h"
#include "platform/FileStream.h"
#include "platform/blockFile.h"
#include "support/anchorPair.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSegment = 65536;
constexpr size_t kLoadBytes = 100u << 20;

using benchpx::Pair;

// A recorded stream of about n bytes.
Bytes makeStream(size_t n, bool strokes) {
    Bytes b;
    b.reserve(n + 256);
    std::mt19937 rng(77);
    float x = 500, y = 400, p = 0.5f;
    uint16_t layer = 0;
    while (b.size() < n) {
        if (!strokes) {
            const uint8_t pkt[6] = {EVG_LAYER, 3, 1, 0, 2, 0};
            b.insert(b.end(), pkt, pkt + 6);
            continue;
        }
        // A stroke: 16-point batches, then the last batch; a layer event
        // between strokes now and then.
        const int batches = 1 + int(rng() % 8);
        for (int k = 0; k <= batches; ++k) {
            const bool last = k == batches;
            const uint8_t count = last ? uint8_t(1 + rng() % 16) : 16;
            b.push_back(last ? EVG_STROKE_LAST : EVG_STROKE_BATCH);
            b.push_back(count);
            for (int i = 0; i < count; ++i) {
                x += float(int(rng() % 7) - 3) * 0.37f;
                y += float(int(rng() % 7) - 3) * 0.41f;
                p = std::min(1.0f, std::max(0.0f, p + float(int(rng() % 5) - 2) * 0.01f));
                uint8_t pt[12];
                std::memcpy(pt, &x, 4);
                std::memcpy(pt + 4, &y, 4);
                std::memcpy(pt + 8, &p, 4);
                b.insert(b.end(), pt, pt + 12);
            }
        }
        if (rng() % 4 == 0) {
            const uint8_t pkt[6] = {EVG_LAYER, 3, uint8_t(layer++ % 5), 0, 1, 0};
            b.insert(b.end(), pkt, pkt + 6);
        }
    }
    return b;
}

const Bytes& stream(bool strokes) {
    static const Bytes flat = makeStream(kLoadBytes, false);
    static const Bytes pen = makeStream(kLoadBytes, true);
    return strokes ? pen : flat;
}

// The first 256 segments of a stream.
constexpr size_t kSegments = 256;

void BM_PackSegment(benchmark::State& state) {
    const Bytes& src = stream(state.range(0) != 0);
    uint8_t* buf = nullptr;
    uint32_t cap = 0;
    Bytes anchorOut(ZSTD_compressBound(kSegment));
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    size_t i = 0, packed = 0;
    Pair pair;
    for (auto _ : state) {
        const uint8_t* seg = src.data() + (i % kSegments) * kSegment;
        pair.run([&] { packed += vdllCompress(seg, kSegment, buf, cap); },
                 [&] {
                     benchmark::DoNotOptimize(
                         ZSTD_compressCCtx(cctx, anchorOut.data(), anchorOut.size(), seg, kSegment, 1));
                 });
        ++i;
    }
    pair.report(state, kSegment / 1e6);
    state.counters["packed/raw"] = double(packed) / (double(state.iterations()) * kSegment);
    ZSTD_freeCCtx(cctx);
    std::free(buf);
}
BENCHMARK(BM_PackSegment)->Arg(0)->Arg(1)->ArgName("strokes")->UseRealTime();

void BM_UnpackSegment(benchmark::State& state) {
    const Bytes& src = stream(state.range(0) != 0);
    std::vector<Bytes> packed;
    uint8_t* buf = nullptr;
    uint32_t cap = 0;
    for (size_t k = 0; k < kSegments; ++k) {
        const uint32_t n = vdllCompress(src.data() + k * kSegment, kSegment, buf, cap);
        packed.emplace_back(buf, buf + n);
    }
    std::free(buf);
    Bytes out(kSegment);
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    size_t i = 0;
    Pair pair;
    for (auto _ : state) {
        const Bytes& p = packed[i % kSegments];
        pair.run(
            [&] {
                benchmark::DoNotOptimize(vdllDecompress(p.data(), uint32_t(p.size()), out.data(), kSegment));
            },
            [&] {
                benchmark::DoNotOptimize(ZSTD_decompressDCtx(dctx, out.data(), kSegment, p.data(), p.size()));
            });
        ++i;
    }
    pair.report(state, kSegment / 1e6);
    ZSTD_freeDCtx(dctx);
}
BENCHMARK(BM_UnpackSegment)->Arg(0)->Arg(1)->ArgName("strokes")->UseRealTime();

// A 100 MB stream written once as an event file in the temporary folder.
struct EventFile {
    std::string path;
    explicit EventFile(bool strokes) {
        const Bytes& src = stream(strokes);
        path = (std::filesystem::temp_directory_path() /
                ("zul_bench_" + std::to_string(::getpid()) + (strokes ? "_strokes.fze" : "_flat.fze")))
                   .string();
        CEventMngr rec(nullptr, kSegment, uint32_t(kLoadBytes + kSegment));
        rec.start(nullptr, nullptr, 8, 8);
        rec.writeDataEx(0, src.data(), uint32_t(src.size()));
        rec.topEventPos = rec.curLength;
        rec.eventCnt = 1;
        TSafeFileStream s(path);
        if (writeEventChunkSegmented(s, rec, 1000, 1000, -1, -1, nullptr) != BLK_OK || !s.Commit())
            path.clear();
    }
    ~EventFile() {
        if (!path.empty()) std::filesystem::remove(path);
    }
};

void BM_LoadEventFile100MB(benchmark::State& state) {
    const EventFile file(state.range(0) != 0);
    if (file.path.empty()) {
        state.SkipWithError("the event file could not be written");
        return;
    }
    CEventMngr rec(nullptr, kSegment, uint32_t(kLoadBytes + kSegment));
    Bytes out(kSegment), packed;
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    Pair pair;
    uint32_t loaded = 0;
    for (auto _ : state) {
        pair.run(
            [&] {
                rec.start(nullptr, nullptr, 8, 8);
                auto s = createFileStream(file.path, fmOpenRead);
                if (!s || readEventChunk(*s, rec, nullptr, true) != BLK_OK)
                    state.SkipWithError("load failed");
                loaded = rec.topEventPos;
            },
            [&] {
                // zstd alone over the same blocks: read each, unpack it.
                auto s = createFileStream(file.path, fmOpenRead);
                uint8_t head[56];
                s->ReadBuffer(head, 56);
                uint8_t b[28];
                while (s->ReadBuffer(b, 28)) {
                    const uint32_t in = getLE32(b + 4) - 20;
                    packed.resize(in);
                    s->ReadBuffer(packed.data(), in);
                    benchmark::DoNotOptimize(ZSTD_decompressDCtx(dctx, out.data(), getLE32(b + 12),
                                                                 packed.data(), getLE32(b + 16)));
                }
            });
    }
    pair.report(state, double(loaded) / 1e6);
    state.counters["ours_ms"] = pair.ours * 1e3 / double(state.iterations());
    state.counters["anchor_ms"] = pair.anchor * 1e3 / double(state.iterations());
    ZSTD_freeDCtx(dctx);
}
// Several loads each: the first one also pays for the store's first touch
// of its memory, which a single run would report as the load's cost.
BENCHMARK(BM_LoadEventFile100MB)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("strokes")
    ->UseRealTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

} // namespace
