// The layered PSD reader over hostile bytes: the description, every layer
// record and channel, the merged channels and a resource; then, for a small
// enough paper, the whole document loader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/Paper.h"
#include "document/psdLoad.h"
#include "platform/vorsa/psdLayers.h"

#include "fuzzPaper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
