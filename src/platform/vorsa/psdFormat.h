// What the two PSD readers of the library share: the file head and its three
// length-prefixed sections, the image resources, and planes of rows stored
// raw or PackBits-packed. Every offset is into the whole file held in memory;
// nothing here reads past the size it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Bytes.h"
#include "platform/vorsa/vorsa.h"

// Colour modes as the file numbers them.
enum PsdMode : uint16_t {
    modeBitmap = 0,
    modeGray = 1,
    modeIndexed = 2,
    modeRGB = 3,
    modeCMYK = 4,
    modeMultichannel = 7,
    modeDuotone = 8,
    modeLab = 9,
};

// Image resources read here.
inline constexpr uint16_t kPsdResolutionInfo = 0x03ED;
inline constexpr uint16_t kPsdAlphaNames = 0x03EE; // Pascal names of the extra channels
inline constexpr uint16_t kPsdLayerState = 0x0400; // index of the target layer

// A big-endian 64-bit value (the lengths of large documents).
uint64_t psdU64be(ByteReader& r);
// A length-prefixed section (8-byte length when wide): its start and size,
// the reader moved past it; false when it does not fit.
bool psdSection(ByteReader& r, bool wide, size_t& start, uint64_t& len);

struct SPsdFileHead {
    uint16_t version = 0;
    bool wide = false; // large document format: 8-byte lengths, 4-byte row counts
    uint16_t channels = 0;
    uint32_t height = 0, width = 0;
    uint16_t depth = 0, mode = 0;
    // Filled by readPsdSections: colour-mode data, image resources, layer
    // and mask information; imageAt is the merged image's compression word.
    size_t modeAt = 0, resAt = 0, layerAt = 0, imageAt = 0;
    uint64_t modeLen = 0, resLen = 0, layerLen = 0;
};

// The signature and version (VDLLERR_NO_SUPPORT for another file or
// version) and the fixed fields (VDLLERR_NO_DATA when cut short). The values
// are not checked further.
VDllErr readPsdHead(const uint8_t* data, size_t size, SPsdFileHead& h);
// The three sections behind the head; VDLLERR_NO_DATA when one does not fit.
VDllErr readPsdSections(const uint8_t* data, size_t size, SPsdFileHead& h);

// Image resource id among the resources: where its data lies and its size.
// False when absent or when the resources are damaged before it.
bool findPsdResource(const uint8_t* data, const SPsdFileHead& h, uint16_t id, size_t& at, uint32_t& size);
// Horizontal resolution (dots an inch) from the resources, 0 if absent.
double psdResolution(const uint8_t* data, const SPsdFileHead& h);

// Unpacks one PackBits row into dst (rowBytes). Runs that overshoot the row
// are cut, rows that come out short are zero-filled.
void psdUnpackBits(const uint8_t* s, size_t n, uint8_t* dst, size_t rowBytes);

// Planes of `height` rows of rowBytes bytes stored one after another: raw,
// or packed with a table of every row's byte count first (2 bytes a row, 4
// in a large document).
class CPsdPlanes {
public:
    // [at, end) of data holds the planes. Rows of the first `located` planes
    // are located. Strict: VDLLERR_NO_DATA unless every located row lies
    // inside. Partial: only the count table must fit; rows that the data
    // does not reach, and packed rows from the first one of no bytes on, are
    // counted out (see rows); a row that the data reaches only in part is
    // zero-filled.
    VDllErr init(const uint8_t* data, size_t at, size_t end, bool packed, bool wide, int32_t planes,
                 int32_t height, size_t rowBytes, int32_t located, bool partial);
    // Rows of each located plane that the data reaches (height when strict).
    int32_t rows(int32_t plane) const;
    // Row y of a located plane: into the file when raw, else unpacked into
    // scratch (which is sized here).
    const uint8_t* row(int32_t plane, int32_t y, std::vector<uint8_t>& scratch) const;

private:
    const uint8_t* m_data = nullptr;
    size_t m_end = 0;
    bool m_packed = false;
    int32_t m_height = 0;
    size_t m_rowBytes = 0;
    size_t m_rawAt = 0;
    std::vector<uint64_t> m_rowStart; // packed: offset of every located row, and the one after them
    std::vector<int32_t> m_rows;
};
