// BMP files: the library's reader (every variant it accepts) and the image
// code's own reader of 24- and 32-bit files.
#include <cstddef>
#include <cstdint>

#include "image/dibSection.h"
#include "image/vorsaWrap.h"
#include "platform/vorsa/vorsa.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The readers' own limits, not smaller ones: a size a header claims
    // must be refused, or cost memory only as the data fills it, within them.
    BITMAPINFOHEADER* header = nullptr;
    uint8_t* bits = nullptr;
    if (bmpGetImageMem(data, size, &header, &bits) == VDLLERR_NOTHING)
        dibToTMTC(header, bits, header->biSizeImage);
    vdllFree(header);
    vdllFree(bits);

    TMTC image;
    int32_t dpi = 0;
    loadBitmap(image, data, size, &dpi);
    TTC screen;
    loadBitmap(screen, data, size, nullptr);
    return 0;
}
