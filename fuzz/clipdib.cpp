// Clipboard bitmaps from any program: the header's sizes, depth and tables
// against the block, both with and without the alpha kept.
#include <cstddef>
#include <cstdint>

#include "document/clipFormats.h"
#include "image/TrueCnvs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SClipDibInfo info;
    clipDibInfo(data, size, info);
    TMTC image;
    clipDibToImage(data, size, false, image);
    clipDibToImage(data, size, true, image);
    return 0;
}
