// The palette readers over hostile bytes: the own palette, the Adobe swatch
// file and the keyword text, each given the same input. What a reader
// answers must agree with the colours it hands back, and sizes that it
// gives must lie in their ranges.
#include <cstddef>
#include <cstdint>

#include "paint/paletteFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (TPaletteKind kind : {pkQpl, pkAco, pkText}) {
        const SPaletteRead r = readPaletteData(kind, data, size);
        if (r.result > 0 && size_t(r.result) != r.colours.size()) __builtin_trap();
        if (r.result > 0 && r.announced < r.result && kind != pkText) __builtin_trap();
        if (kind == pkQpl && r.result >= 0 &&
            (r.itemSize.x < 8 || r.itemSize.x > 64 || r.repeatSize.y < 1 || r.repeatSize.y > 64))
            __builtin_trap();
    }
    return 0;
}
