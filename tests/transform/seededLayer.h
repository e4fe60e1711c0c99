#pragma once
// A 200 x 170 raster layer at (3, 2) with seeded pixels in most of it
// (mostly opaque, some of every alpha) and a transparent margin, its
// reduced copies made, put into layers; the transform tests move its
// corners about and compare the forms of the render. Its index in layers,
// or -1 when it could not be made.
#include <cstdint>
#include <memory>
#include <random>

#include "document/Layer.h"
#include "document/LayerMngr.h"

inline int32_t seededLayer(CLayerMngr& layers, std::mt19937& rng) {
    auto l = std::make_unique<CLayerData>(0, false);
    if (!l->createLayer(200, 170, LM_STD, ltRaster)) return -1;
    l->viewPos = {3, 2};
    for (int32_t y = 4; y < 160; ++y)
        for (int32_t x = 5; x < 190; ++x) {
            const uint32_t r = rng();
            l->imageTC->setPixel(x, y, (r & 0x00FFFFFFu) | ((r & 3) ? 0xFF000000u : (r & 0xFF000000u)));
        }
    l->updateMipmapCaches();
    return layers.insertLayer(0, std::move(l));
}
