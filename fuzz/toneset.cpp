// The tone-set reader. Input: a tone-set file. Whatever loads must paint
// through the working copy and write back out without trouble.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "paint/patMngr.h"
#include "paint/toneSetFile.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"

#include "fuzzPaper.h"

namespace {

// The set as a whole stays within a budget, as the reader's own does, but
// far smaller: each pattern made current is scaled to its zoom into a
// working copy of up to four times its pixels, and under the fuzzer's
// instrumentation the scaler takes about a second for four megapixels on
// one thread (a set of four megapixels took past the time limit). A single
// pattern may be as large as the budget, past 512 x 512, so the
// large-pattern paths are searched too.
constexpr int64_t kFuzzToneSetPixels = int64_t(1) << 20;

bool setWithinBudget(const uint8_t* data, size_t size) {
    int64_t total = 0;
    for (size_t at = 0; at + 32 <= size; ++at) {
        if (std::memcmp(data + at, "QTNL", 4) != 0) continue;
        const int64_t w = std::max<int32_t>(int32_t(getLE32(data + at + 24)), 0);
        const int64_t h = std::max<int32_t>(int32_t(getLE32(data + at + 28)), 0);
        if (w > kFuzzToneSetPixels || h > kFuzzToneSetPixels) return false;
        total += w * h;
        if (total > kFuzzToneSetPixels) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!setWithinBudget(data, size)) return 0;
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
