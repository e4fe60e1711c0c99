// The layered PSD reader over hostile bytes: the description, every layer
// record and channel, the merged channels and a resource; then, for a small
// enough paper, the whole document loader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/Paper.h"
#include "document/psdLoad.h"
#include "document/readBudget.h"
#include "platform/vorsa/psdLayers.h"

#include "fuzzPaper.h"

namespace {
// A small machine: a file that claims more memory than the read may take is
// refused within a few hundred megabytes, well inside the fuzzer's limit.
SMachineMemory fuzzMachine() {
    return {int64_t(256) << 20, 0};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const TMachineMemoryFunc realMachine = setMachineMemoryFunc(&fuzzMachine);
    (void)realMachine;
    static QuietUi ui;
    setUiServices(&ui);
    HPSDL h = nullptr;
    if (psdLayeredOpenMem(data, size, &h) != VDLLERR_NOTHING) return 0;
    SPsdDocument doc;
    const bool described = psdLayeredGetDocument(h, &doc) == VDLLERR_NOTHING;
    if (described) {
        SPsdChannelRequest q;
        SPsdLayer rec;
        for (int32_t n = 0; n < doc.layerCount; ++n) {
            if (psdLayeredGetLayer(h, n, &rec) != VDLLERR_NOTHING) continue;
            q.layer = n;
            for (q.channel = 0; q.channel < rec.channelCount; ++q.channel)
                if (psdLayeredReadLayerChannel(h, &q) == VDLLERR_NOTHING && q.bytes > q.pixels.size())
                    __builtin_trap();
        }
        for (q.channel = 0; q.channel < doc.channels; ++q.channel)
            if (psdLayeredReadMergedChannel(h, &q) == VDLLERR_NOTHING && q.bytes > q.pixels.size())
                __builtin_trap();
        std::vector<uint8_t> names(psdLayeredGetResource(h, PSDL_RESOURCE_ALPHA_NAMES, nullptr, 0));
        psdLayeredGetResource(h, PSDL_RESOURCE_ALPHA_NAMES, names.data(), uint32_t(names.size()));
    }
    psdLayeredClose(h);
    if (!described || int64_t(doc.width) * doc.height > kMaxFuzzPaperPixels) return 0;
    TPaper paper(nullptr, fuzzDocumentNumber());
    loadPsdMem(data, size, "fuzz.psd", paper);
    return 0;
}
