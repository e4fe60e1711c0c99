// Every layer's and every mask's level-0 pixels, in order, one number each:
// two documents compared this way hold the same pixels byte for byte.
#pragma once

#include <cstdint>
#include <vector>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/mask2.h"

inline std::vector<uint64_t> paperPixelHashes(TPaper& P) {
    std::vector<uint64_t> out;
    auto hashImage = [](const auto& img) {
        uint64_t h = 1469598103934665603ull;
        h = (h ^ uint64_t(img.imageSize.x) << 32 ^ uint32_t(img.imageSize.y)) * 1099511628211ull;
        for (int32_t y = 0; y < img.imageSize.y; ++y)
            for (int32_t x = 0; x < img.imageSize.x; ++x) h = (h ^ img.getColor(x, y)) * 1099511628211ull;
        return h;
    };
    CLayerMngr& lm = P.layers();
    for (int32_t i = 0; i < lm.Count(); ++i)
        if (const CLayerData* l = lm.getLayer(i); l->imageTC) out.push_back(hashImage(*l->imageTC));
    if (CMaskMngr* mm = P.masks())
        for (int32_t i = 0; i < mm->getMaskCount(); ++i)
            if (const CMaskData* m = mm->getMask(i); m->maskTC) out.push_back(hashImage(*m->maskTC));
    return out;
}
