// The PNG a batch render writes: 8-bit RGB from rows of B,G,R,X, packed in
// bands of rows on the pixel threads. Each band is its own run of the packer
// ending on a byte boundary, so the bands join into the one packed stream a
// PNG holds, with its check sum made from theirs. The bands depend on the
// picture's width alone, so the file is the same byte for byte at any
// thread count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vorsa/pngRows.h"

// Rows of raw image data (a filter byte and three bytes a pixel) a band holds
// at least: enough that the packer's work dwarfs a band's start and end.
inline constexpr int32_t kRenderPngBandBytes = 512 * 1024;
// The zlib level of the bands: the fastest, as a render's picture packs five
// times faster than at the library's own level for a file about a sixth
// larger; the pixels are the same at any level.
inline constexpr int32_t kRenderPngLevel = 1;

// The PNG of width x height pixels whose row y rows(y, scratch) gives (see
// TPngRowFunc), with the resolution as a pHYs chunk when xPelsPerMeter > 0.
// rows is called from several threads at once, each with a scratch row of
// its own, and at most twice for a row. VDLLERR_PARAM when rows gives no
// row, VDLLERR_RANGE for a size beyond the library's, VDLLERR_NO_MEMORY or
// VDLLERR_COMPRESS when packing fails; out is then empty.
VDllErr renderPngEncode(int32_t width, int32_t height, int32_t xPelsPerMeter, int32_t yPelsPerMeter,
                        const TPngRowFunc& rows, std::vector<uint8_t>& out);
// The same written beside path and renamed over it (VDLLERR_FILE_WRITE when
// the file cannot be written; the earlier file then stays).
VDllErr renderPngSave(const std::string& path, int32_t width, int32_t height, int32_t xPelsPerMeter,
                      int32_t yPelsPerMeter, const TPngRowFunc& rows);
