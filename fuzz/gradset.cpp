// The gradient-set reader. Input: a gradient-set file, read once to replace
// a list and once to add to it. Whatever loads must render through the
// working copy and write back out without trouble.
#include <cstddef>
#include <cstdint>

#include "paint/gradMngr.h"
#include "paint/gradSetFile.h"
#include "paint/gradate.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CGradMngr m(true, SGradAttr{});
    m.makeDefault();
    for (const bool append : {false, true}) {
        CFixedMemStream s(static_cast<const void*>(data), int64_t(size));
        int32_t missing = 0;
        readGradientSetFile(s, m, append, "fuzz", 0x00336699u, 0x00FFFFFFu, &missing);
    }
    for (int32_t i = 0; i < m.count(); ++i) {
        m.setCurGrad(i);
        const CGradObj* g = m.getModifiedGrad();
        if (!g) continue;
        CGradation grad(sPos{0, 0}, sPos{40 << 16, 7 << 16}, &g->crsg);
        grad.setGradType(g->attr.gradType, g->attr.gradMap, g->attr.gradRep, g->attr.gradRepCnt);
        uint32_t sum = 0;
        for (int32_t y = -2; y < 3; ++y)
            for (int32_t x = -5; x < 50; x += 5) sum += grad.getColor(x, y);
        (void)sum;
    }
    TMemoryStream out;
    for (int32_t i = 0; i < m.count(); ++i)
        if (!m.isSpecialIdx(i)) writeGradientBlock(out, m.getGrad(i)->crsg, m.getGrad(i)->attr);
    return 0;
}
