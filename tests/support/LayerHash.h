// A layer's level-0 pixels as one number, for tests that compare a layer
// before and after a change or across two documents.
#pragma once

#include <cstdint>

#include "document/Layer.h"
#include "image/vtc.h"

inline uint64_t layerHash(const CLayerData& l) {
    uint64_t h = 1469598103934665603ull;
    const CBlockVMTC& img = *l.imageTC;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) {
            h ^= img.getColor(x, y);
            h *= 1099511628211ull;
        }
    return h;
}
