// The PNG writer fed row by row, so that a large picture is written without
// a copy of it, with a choice of how hard the file is packed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/vorsa/vorsa.h"

// How hard the writer packs: the zlib level (0 to 9; -1 the library's own,
// 6) and the row filters as libpng's PNG_FILTER_* flags (0 the library's own
// choice, all five tried on every row). Any setting gives the same pixels.
struct VDllPngParam {
    int32_t level = -1;
    int32_t filters = 0;
};
// Row y of a picture, top row first, as B,G,R,X (four bytes a pixel, the
// fourth dropped): a pointer to the caller's own row, or scratch (width * 4
// bytes) filled with it. nullptr stops the writer with VDLLERR_PARAM.
using TPngRowFunc = std::function<const uint8_t*(int32_t y, uint8_t* scratch)>;
// An 8-bit RGB PNG of width x height pixels taken row by row, so that no
// copy of the whole picture is made; written beside path and renamed over it.
VDllErr pngSaveRows(const std::string& path, int32_t width, int32_t height, int32_t xPelsPerMeter,
                    int32_t yPelsPerMeter, const TPngRowFunc& rows, const VDllPngParam& param);
// The same into new memory (*out, released with vdllFree, *outSize bytes).
VDllErr pngSaveRowsMem(int32_t width, int32_t height, int32_t xPelsPerMeter, int32_t yPelsPerMeter,
                       const TPngRowFunc& rows, const VDllPngParam& param, uint8_t** out, size_t* outSize);
