// PNG files through the library's reader and into a 32-bit image, as
// loadImageByExt takes them.
#include <cstddef>
#include <cstdint>

#include "image/vorsaWrap.h"
#include "platform/vorsa/vorsa.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The readers' own limits, not smaller ones: a size a header claims
    // must be refused, or cost memory only as the data fills it, within them.
    BITMAPINFOHEADER* header = nullptr;
    uint8_t* bits = nullptr;
    if (pngGetImageMem(data, size, &header, &bits) == VDLLERR_NOTHING)
        dibToTMTC(header, bits, header->biSizeImage);
    vdllFree(header);
    vdllFree(bits);
    return 0;
}
