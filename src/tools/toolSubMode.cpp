#include "tools/toolSubMode.h"

#include <initializer_list>

namespace {

struct SBit {
    uint8_t bit;
    TToolDetail detail;
};

struct SKindBits {
    TToolKind kind;
    std::initializer_list<SBit> bits; // in the order a load tests them
};

// The bit numbers are those of stored settings; never renumber them.
const SKindBits kKindBits[] = {
    {tkPencil, {{0, tdPencil3}, {21, tdPencil4}}},
    {tkEraser, {{1, tdEraser3}, {22, tdEraser4}, {2, tdSeedEraser}}},
    {tkWaterColor, {{3, tdWaterColor3}, {23, tdWaterColor4}}},
    {tkAirBrush, {{4, tdAirBrush3}, {24, tdAirBrush4}}},
    {tkBlurFinger, {{5, tdFingerTip4}, {6, tdSpread4}, {7, tdBlur3}, {25, tdBlur4}, {8, tdFingerTip3}}},
    {tkBurnDodge, {{9, tdDodge4}, {10, tdBurn3}, {26, tdBurn4}, {11, tdDodge3}}},
    {tkFillFigure, {{12, tdFillEllipse}, {13, tdFillPolygon}, {14, tdFillLasso}}},
    {tkFillGradient, {{15, tdGradient}}},
    {tkSelect, {{16, tdSelectEllipse}, {17, tdSelectPolygon}, {18, tdSelectLasso}}},
    {tkLayerMove, {{19, tdLayerMoveWithSelection}}},
    {tkText, {{20, tdSelectText}}},
};

const SKindBits* bitsOf(TToolKind kind) {
    for (const SKindBits& k : kKindBits)
        if (k.kind == kind) return &k;
    return nullptr;
}

} // namespace

uint32_t toolSubModeBits(const std::array<TToolDetail, TOOL_KIND_COUNT>& lastTools) {
    uint32_t bits = 0;
    for (const SKindBits& k : kKindBits) {
        const TToolDetail d = lastTools[k.kind];
        // The first detail is what a kind without a bit starts with; the
        // blur and burn kinds list theirs too, and store it as no bit.
        if (d == initialToolDetail(k.kind)) continue;
        for (const SBit& b : k.bits)
            if (b.detail == d) bits |= 1u << b.bit;
    }
    return bits;
}

bool toolSubModeDetail(uint32_t bits, TToolKind kind, TToolDetail& detail) {
    const SKindBits* k = bitsOf(kind);
    if (!k) return false;
    for (const SBit& b : k->bits)
        if (bits & (1u << b.bit)) {
            detail = b.detail;
            return true;
        }
    return false;
}
