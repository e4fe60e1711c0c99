// Replay identity driven by the fuzzer: the input's bytes choose the
// picture, the operations and their arguments; the recording must replay to
// the same document (see tests/support/ReplayProperty.h). A fault found is
// a trap, with the session that led to it on stderr.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "../tests/support/ReplayProperty.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    CReplayChoices choices(data, size);
    SReplayPropertyConfig cfg;
    // Small pictures and short sessions: a search runs many of them, and a
    // fault found is short to read.
    cfg.maxOps = 16;
    cfg.smallPicture = true;
    // The file route costs a save and a load: one input in four takes it.
    cfg.viaFile = size > 0 && (data[0] & 3) == 0;
    const SReplayPropertyResult r = runReplayProperty(choices, cfg);
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", r.describe().c_str());
        __builtin_trap();
    }
    return 0;
}
