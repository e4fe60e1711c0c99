// A document for checking the whole merge byte for byte: a paper large
// enough that its tile records are many pages, layers of several modes and
// opacities with painted regions (whole tiles and tiles cut by the region),
// tiles never touched, a layer whose untouched tiles read a colour of their
// own, and a hash of every merged level.
#pragma once

#include <cstdint>
#include <memory>

#include "document/Layer.h"
#include "document/Paper.h"
#include "image/TrueCnvs.h"
#include "image/sharedRowImage.h"

namespace fullmerge {

constexpr int32_t kWidth = 4500, kHeight = 3800;

inline uint32_t nextRand(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s;
}

// The pixels of box in level 0 of l from seed (a third clear, a third
// opaque, the rest in between), then its pyramid over the box.
inline void paintBox(CLayerData& l, const sBox& box, uint32_t seed) {
    CBlockVMTC& img = *l.imageTC;
    for (int32_t y = box.y; y < box.y + box.h; ++y)
        for (int32_t x = box.x; x < box.x + box.w; ++x) {
            uint8_t* p = img.seekBlockPixel(x, y, true);
            if (!p) continue;
            const uint32_t r = nextRand(seed);
            const uint32_t kind = (r >> 8) % 3;
            const uint32_t a = kind == 0 ? 0u : kind == 1 ? 255u : 1u + (r >> 24) % 254u;
            reinterpret_cast<sBGRA*>(p)->all = (nextRand(seed) & 0x00FFFFFFu) | a << 24;
        }
    l.updateMipmapCaches(box);
}

struct SLayerCase {
    TLayerMode mode;
    uint8_t opacity;
    sBox box; // painted
};

inline std::unique_ptr<TPaper> makeDocument() {
    auto P = std::make_unique<TPaper>(nullptr, 1);
    P->changePaperSize(P->getActiveFlow(), kWidth, kHeight);
    // Boxes on and off the tile grid, reaching the paper's edges.
    const SLayerCase layers[] = {
        {LM_STD, 255, {0, 0, 700, 500}},          {LM_MUL, 200, {650, 300, 333, 421}},
        {LM_SCR, 255, {4100, 3500, 400, 300}},    {LM_ADD, 180, {1000, 990, 257, 300}},
        {LM_SOFTLIGHT, 255, {900, 800, 512, 64}}, {LM_OVLY, 230, {33, 2900, 1200, 200}},
        {LM_DIF, 255, {2000, 1000, 96, 1900}},    {LM_COLOR, 160, {2500, 0, 300, 3800}},
    };
    uint32_t seed = 2027;
    int32_t at = 0;
    for (const SLayerCase& c : layers) {
        const int32_t idx = P->CreateLayer(at++, c.mode, c.opacity, true);
        CLayerData* l = P->getLayerData(idx);
        if (!l || !l->imageTC) return nullptr;
        paintBox(*l, c.box, nextRand(seed));
    }
    // A wash whose untouched tiles all read a half-clear colour, over the
    // whole paper, so that every record of every level holds it.
    const int32_t idx = P->CreateLayer(at, LM_STD, 140, true);
    CLayerData* wash = P->getLayerData(idx);
    if (!wash || !wash->imageTC) return nullptr;
    wash->imageTC->PixelFill(0x80336699u);
    wash->updateMipmapCaches();
    paintBox(*wash, sBox{1500, 1500, 200, 150}, 99);
    return P;
}

// FNV-1a over the pixels of every merged level, level by level.
inline uint64_t mergedHash(const TPaper& P) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t level = 0; level < MERGED_IMAGE_LEVEL_COUNT; ++level) {
        const TSharedRowTC* m = P.mergedLevel(level);
        if (!m) return 0;
        const sSize size = m->FPSZ();
        for (int32_t y = 0; y < size.y; ++y) {
            const sBGRA* row = m->pixelAt(0, y);
            for (int32_t x = 0; x < size.x; ++x) h = (h ^ row[x].all) * 1099511628211ull;
        }
    }
    return h;
}

} // namespace fullmerge
