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

// The forms of the row conversion: the plain one every processor runs, and
// one on AVX2 registers. A form the processor lacks runs the plain one;
// tests and benchmarks hold each to the other.
enum class TRenderPngRowIsa : uint8_t { Plain, Avx2 };
bool isRenderPngRowIsaAvailable(TRenderPngRowIsa isa);
// Bytes past a line's end that the wide forms may write (and the packer
// never reads).
inline constexpr int32_t kRenderPngLineSlack = 32;
// The line the file holds for a row of width B,G,R,X pixels: its filter
// byte, then R,G,B a pixel as the byte differences to the row above (the
// Up filter), or as they are (None) when above is null. line takes
// width * 3 + 1 bytes and kRenderPngLineSlack beyond them.
void renderPngLine(TRenderPngRowIsa isa, const uint8_t* row, const uint8_t* above, int32_t width,
                   uint8_t* line);

// The PNG of width x height pixels whose row y rows(y, scratch) gives (see
// TPngRowFunc), with the resolution as a pHYs chunk when xPelsPerMeter > 0.
// rows is called from several threads at once, each with a scratch row of
// its own, and at most twice for a row; a row it gives is read again with
// the row below, so its pointer (to the caller's own row, or to a scratch
// row, which the next call does not get) must stay good until then.
// VDLLERR_PARAM when rows gives no row, VDLLERR_RANGE for a size beyond the
// library's, VDLLERR_NO_MEMORY or VDLLERR_COMPRESS when packing fails; out
// is then empty.
VDllErr renderPngEncode(int32_t width, int32_t height, int32_t xPelsPerMeter, int32_t yPelsPerMeter,
                        const TPngRowFunc& rows, std::vector<uint8_t>& out);
// The same written beside path and renamed over it (VDLLERR_FILE_WRITE when
// the file cannot be written; the earlier file then stays).
VDllErr renderPngSave(const std::string& path, int32_t width, int32_t height, int32_t xPelsPerMeter,
                      int32_t yPelsPerMeter, const TPngRowFunc& rows);
