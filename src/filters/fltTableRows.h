// The colour channels of runs of whole pixels through 256-entry tables,
// the alpha kept: the pass of levels, brightness and contrast, posterize
// and the other colour tables where every pixel takes its full weight.
#pragma once

#include <cstdint>

#include "filters/filterSimd.h"
#include "image/pixelOps.h"

class CChannelTableRows {
public:
    // The form: AVX-512 where the processor has its byte permutes (VBMI)
    // and the filter limit allows it, otherwise plain.
    explicit CChannelTableRows(const sBGRA table[256]);
    CChannelTableRows(const sBGRA table[256], EFilterSimd form);

    // px[i] := table[B].B, table[G].G, table[R].R and the old alpha, i < n.
    // Every form gives these bytes.
    void operator()(uint32_t* px, int32_t n) const;

    // The form this object runs: Avx512 or Plain.
    EFilterSimd form() const { return FForm; }

private:
    // The colour entries in place in a whole pixel, for the plain form.
    uint32_t FB[256], FG[256], FR[256];
    // The bare bytes of each channel's table (blue, green, red), a 64-byte
    // quarter per vector register.
    alignas(64) uint8_t FBytes[3][256];
    EFilterSimd FForm;
};
