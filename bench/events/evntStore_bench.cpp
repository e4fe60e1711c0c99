// Recording speed of the event store: packets appended per second, the cost
// of one recorded stroke point, and walking a recorded stream packet by
// packet as replay and undo do.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "events/EventPacket.h"
#include "events/evnt.h"
#include "events/evntStore.h"

namespace {

// Bytes a recording may reach before the benchmark starts a new one, so
// memory stays bounded however long it runs.
constexpr uint32_t kRestartAt = 64u << 20;

struct Recorder {
    CEventStore store{65536, 1u << 20};
    Recorder() { restart(); }
    void restart() {
        store.clearStore();
        store.evTopTable.alloc(42, 42);
        store.addSegment();
        store.curStatus = esRecording;
    }
};

void BM_AppendEventPacket(benchmark::State& state) {
    Recorder rec;
    SEvIdxData2 cmd = {3, 2, 0x60000, 0};
    for (auto _ : state) {
        if (rec.store.curLength > kRestartAt) {
            state.PauseTiming();
            rec.restart();
            state.ResumeTiming();
        }
        ++cmd.valueB;
        benchmark::DoNotOptimize(rec.store.writeEventPacket(EVG_LAYER, 10, &cmd, sizeof cmd));
    }
    state.counters["packets"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendEventPacket);

// The usual shape of an event: the target status record, then the event.
void BM_AppendStatusAndEvent(benchmark::State& state) {
    Recorder rec;
    SEvTrgtObj target = {1, 0};
    SEvLayerMove mv = {1, 0, 4, -3};
    for (auto _ : state) {
        if (rec.store.curLength > kRestartAt) {
            state.PauseTiming();
            rec.restart();
            state.ResumeTiming();
        }
        rec.store.writeStatusPacket(EVG_STATUS, EVS_TRGT_OBJ, &target, sizeof target);
        benchmark::DoNotOptimize(rec.store.writeEventPacket(EVG_LAYER, 6, &mv, sizeof mv));
    }
    state.counters["events"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["packets"] =
        benchmark::Counter(2.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendStatusAndEvent);

// One iteration records one point; every 300 points end a stroke, as a
// quick line of a drawing would.
void BM_RecordStrokePoint(benchmark::State& state) {
    Recorder rec;
    CEvStrokeBatch batch;
    float x = 0;
    uint32_t n = 0;
    for (auto _ : state) {
        if (rec.store.curLength > kRestartAt) {
            state.PauseTiming();
            rec.restart();
            batch.reset();
            state.ResumeTiming();
        }
        x += 0.75f;
        benchmark::DoNotOptimize(batch.addPoint(rec.store, {x, x * 0.5f, 0.6f}));
        if (++n == 300) {
            batch.writeLast(rec.store);
            n = 0;
        }
    }
    state.counters["points"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordStrokePoint)->Unit(benchmark::kMicrosecond);

// Walks a recording of strokes and layer events with getPacketLength.
void BM_WalkRecordedStream(benchmark::State& state) {
    Recorder rec;
    CEvStrokeBatch batch;
    SEvTrgtObj target = {1, 0};
    SEvStrokeTarget begin = {1, 0};
    SEvLayerCreateEx create = {};
    const uint8_t name[12] = {'L', 0, 'a', 0, 'y', 0, 'e', 0, 'r', 0, 0, 0};
    create.nameLen = sizeof name;
    for (int i = 0; i < 2000; ++i) {
        rec.store.writeStatusPacket(EVG_STATUS, EVS_TRGT_OBJ, &target, sizeof target);
        if (i % 10 == 0) {
            rec.store.writeEventPacket(EVG_LAYER, 14, &create, sizeof create, name, sizeof name);
            continue;
        }
        rec.store.writeStatusPacket(EVG_STROKE5, 0, &begin, sizeof begin);
        for (int k = 0; k < 50; ++k) batch.addPoint(rec.store, {float(k), float(i), 0.5f});
        batch.writeLast(rec.store);
    }
    int64_t packets = 0;
    for (auto _ : state) {
        uint32_t pos = 0;
        while (pos < rec.store.curLength) {
            SEventHdr hdr;
            rec.store.readHeader(pos, hdr);
            int32_t len = rec.store.getPacketLength(hdr, pos + 2);
            if (len < 0) break;
            pos += 2 + uint32_t(len);
            ++packets;
        }
        benchmark::DoNotOptimize(pos);
    }
    state.counters["packets"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
    state.counters["MB"] = benchmark::Counter(double(rec.store.curLength) * double(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkRecordedStream)->Unit(benchmark::kMillisecond);

} // namespace
