// The tone-set reader. Input: a tone-set file. Whatever loads must paint
// through the working copy and write back out without trouble.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "paint/patMngr.h"
#include "paint/toneSetFile.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"

#include "fuzzPaper.h"

namespace {

// Every pattern image stays small. A few compressed bytes can hold a pattern
// of millions of pixels, and each pattern made current is scaled to its zoom
// into a working copy of up to four times that: correct, but under the
// fuzzer's instrumentation of the scaler's inner loop a few of them take
// minutes and only slow the search down.
bool patternsAreSmall(const uint8_t* data, size_t size) {
    for (size_t at = 0; at + 32 <= size; ++at) {
        if (std::memcmp(data + at, "QTNL", 4) != 0) continue;
        const int64_t w = int32_t(getLE32(data + at + 24)), h = int32_t(getLE32(data + at + 28));
        if (w > kMaxFuzzPaperPixels || h > kMaxFuzzPaperPixels || w * h > kMaxFuzzPaperPixels) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!patternsAreSmall(data, size)) return 0;
    CFixedMemStream s(static_cast<const void*>(data), int64_t(size));
    CToneMngr m;
    int32_t missing = 0;
    readToneCollection(s, m, false, "fuzz", &missing);
    for (int32_t i = 0; i < m.count(); ++i) {
        m.setCurPat(i);
        uint32_t sum = 0;
        for (int32_t y = -3; y < 3; ++y)
            for (int32_t x = -3; x < 3; ++x) sum += m.effectScreenTone(x * 37, y * 53, 255);
        (void)sum;
    }
    TMemoryStream out;
    writeToneCollection(out, m);
    return 0;
}
