// The 72-byte pattern block header: a pattern's settings as tone sets and
// the tone records of drawing events carry them (little-endian).
//
//   0  u16 bits per pixel (8)       2  u16 kind (0 image, 1 screentone)
//   4  u16 name length in bytes     6  u16 version (2)
//   8  u32 flags: bit 0 generated name, bit 1 negative, bit 8 image pattern
//  12  u32 zoom  16 i32 offset x  20 i32 offset y  24 u32 width  28 u32 height
//  32  8 bytes reserved
//  40  screentone: i32 shape, f32 dpi, f32 line, f32 percent, f32 degree,
//      i32 band; 0 for an image pattern
//  64  8 bytes reserved
#pragma once

#include <array>
#include <cstdint>

#include "paint/patMngr.h"

inline constexpr int32_t PAT_BLOCK_HEADER_SIZE = 72;
using TPatBlockHeader = std::array<uint8_t, PAT_BLOCK_HEADER_SIZE>;

inline constexpr uint16_t PAT_BLOCK_VERSION = 2;
inline constexpr uint32_t PAT_HDR_FLAG_GENNAME = 1;
inline constexpr uint32_t PAT_HDR_FLAG_NEGATIVE = 2;
inline constexpr uint32_t PAT_HDR_FLAG_IMAGE = 256;

// The fields of a header as numbers.
struct SPatBlockFields {
    uint16_t bits, kind, nameLength, version;
    uint32_t flags;
    int32_t zoom;
    TPoint ofs;
    int32_t width, height;
};

// An image pattern's header: kind 0, flags 256 (+2 when negative), its zoom,
// offset and size, name length 0.
TPatBlockHeader makePatternBlockHeader(const CPat8& pattern);
// A screentone's header: kind 1, flags 2 when negative, bit 0 its generated
// name flag, and the description at 40 .. 63.
TPatBlockHeader makeToneBlockHeader(const CPat8Tone& tone);
// The header of either kind.
TPatBlockHeader makeBlockHeader(const CPat8& pattern);
void setBlockHeaderNameLength(TPatBlockHeader& header, uint16_t length);

SPatBlockFields readBlockHeaderFields(const uint8_t* header);
// genName, shape, dpi, line, percent, degree and band from the header; the
// name is left as it was.
void toneAttrFromBlockHeader(const uint8_t* header, SToneAttr& attr);
