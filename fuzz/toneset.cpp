// The tone-set reader. Input: a tone-set file. Whatever loads must paint
// through the working copy and write back out without trouble.
#include <cstddef>
#include <cstdint>

#include "paint/patMngr.h"
#include "paint/toneSetFile.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
