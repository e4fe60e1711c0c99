// Replaying the oldest event stream (".kme" files) onto a fresh document, as
// the document window does. Input: the stream's bytes. Whatever the records
// ask, every step must end, the replay must end within a step per record or
// stroke point, never read outside the stream, and never spend more than the
// stream's allowance.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "document/FlowImage.h"
#include "document/Paper.h"
#include "document/readBudget.h"
#include "events/kmeReplay.h"
#include "events/oldEventPacket.h"
#include "fuzzPaper.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"

namespace {

// The window's side: nothing is shown; a canvas gets a fixed name.
class NoWindow final : public IKmeReplayHost {
public:
    void showPaperRect(const sRect&) override {}
    std::string newDocumentName() override { return "kme"; }
};

// A machine whose document share holds a few layers of the small papers the
// search keeps to; the limits make a stream's allowance small enough for
// many runs a second while every record kind still plays.
SMachineMemory fuzzMachine() {
    return SMachineMemory{int64_t(64) << 20, 0};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    // An exact-size copy, so that a read past the end is caught.
    std::unique_ptr<uint8_t[]> buf(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(buf.get(), data, size);
    TEventPacket pkt;
    TEventChecker check;
    if (!pkt.LoadFromMemory(buf.get(), int32_t(size), check)) return 0;
    // Larger papers only slow the search down without reaching other code.
    if (int64_t(check.m_maxX) * check.m_maxY > kMaxFuzzPaperPixels) return 0;

    QuietUi quiet;
    IUiServices* prevUi = setUiServices(&quiet);
    const SKmeReplayLimits prevLimits =
        setKmeReplayLimits(SKmeReplayLimits{int64_t(1) << 22, int64_t(1) << 8});
    const TMachineMemoryFunc prevMemory = setMachineMemoryFunc(&fuzzMachine);
    {
        TPaper P(nullptr, fuzzDocumentNumber());
        P.switchPaintLevel(PAINT_LEVEL_Qs1);
        TStroke strk(0);
        SPutContext puts;
        bool stroking = false;
        int32_t points = 0;
        SKmeReplayRun run;
        NoWindow host;
        pkt.EventReset();
        const int64_t allowed = kmeReplayAllowance(pkt.stream().writed());
        // Each step takes a record (two bytes at least) or a stroke point.
        const int64_t most = int64_t(pkt.stream().writed()) + 2;
        int64_t steps = 0;
        for (;;) {
            TFlowImage* flow = P.getActiveFlow();
            if (!flow) break;
            SKmeStep io{&puts, &stroking, &points};
            const int32_t before = pkt.stream().position();
            const bool more = playKmeStep(P, *flow, pkt, strk, run, host, io);
            if (pkt.stream().position() < before || pkt.stream().position() > pkt.stream().writed())
                __builtin_trap();
            if (run.spent > allowed + 1) __builtin_trap();
            if (!more) break;
            if (++steps > most) __builtin_trap();
        }
    }
    setMachineMemoryFunc(prevMemory);
    setKmeReplayLimits(prevLimits);
    setUiServices(prevUi);
    return 0;
}
