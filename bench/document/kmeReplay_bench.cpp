// The replay of a small hostile older event stream (ms per stream): a canvas
// of side range(0), then three thousand records that each invert the whole
// layer, 9 KB in all. The replay stops once the stream has asked for more
// than its size allows, so the time stays bounded however many such records
// follow.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document/FlowImage.h"
#include "document/Paper.h"
#include "events/kmeReplay.h"
#include "events/oldEventPacket.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"

namespace {

class NoWindow final : public IKmeReplayHost {
public:
    void showPaperRect(const sRect&) override {}
    std::string newDocumentName() override { return "bench"; }
};

std::vector<uint8_t> hostileStream(int32_t side, int32_t records) {
    std::vector<uint8_t> b;
    auto u16 = [&b](int32_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(uint32_t(v) >> 8));
    };
    u16(OEV_EDIT_CREATE);
    u16(side);
    u16(side);
    for (int32_t i = 0; i < records; ++i) {
        u16(OEV_LAYER_NEGAPOSI);
        b.push_back(0);
    }
    u16(OEV_FIN);
    return b;
}

void BM_KmeHostileReplay(benchmark::State& state) {
    const std::vector<uint8_t> bytes = hostileStream(int32_t(state.range(0)), 3000);
    int64_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TEventPacket pkt;
        TEventChecker check;
        if (!pkt.LoadFromMemory(bytes.data(), int32_t(bytes.size()), check))
            state.SkipWithError("not loaded");
        TPaper P(nullptr, 1);
        P.switchPaintLevel(PAINT_LEVEL_Qs1);
        TStroke strk(0);
        SPutContext puts;
        bool stroking = false;
        int32_t points = 0;
        SKmeReplayRun run;
        NoWindow host;
        pkt.EventReset();
        state.ResumeTiming();
        for (;;) {
            TFlowImage* flow = P.getActiveFlow();
            SKmeStep io{&puts, &stroking, &points};
            if (!flow || !playKmeStep(P, *flow, pkt, strk, run, host, io)) break;
            ++records;
        }
    }
    state.counters["records"] = benchmark::Counter(double(records) / double(state.iterations()));
}
BENCHMARK(BM_KmeHostileReplay)->Arg(2000)->Arg(6000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
