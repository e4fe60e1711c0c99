// Tile runs: how the layer ("QBIM") and mask ("QBMK") blocks of a document
// carry an image. A run is a 40-byte head {tag, size, tile width, tile
// height, encoding, tile count, packed length, unpacked length, 8 reserved}
// and its data padded to a multiple of 4: for encoding 1 the raw tiles one
// after the other packed as one piece, for encoding 2 one 32-bit value a
// tile. Runs cover the tiles of the image's grid in row-major order.
#pragma once

#include <cstdint>
#include <vector>

class TStream;

inline constexpr uint32_t TILE_RUN_HEAD_SIZE = 40;
inline constexpr uint32_t TILE_RUN_PACKED = 1;
inline constexpr uint32_t TILE_RUN_FILLS = 2;

struct STileRunHead {
    int64_t start = 0; // stream position of the tag
    uint32_t size = 0;
    int32_t tileW = 0, tileH = 0;
    uint32_t encoding = 0;
    int32_t count = 0;
    uint32_t packed = 0, unpacked = 0;
    // The bytes of data the head announces (packed length, or 4 a tile).
    int64_t dataBytes() const { return encoding == TILE_RUN_PACKED ? int64_t(packed) : int64_t(count) * 4; }
    int64_t end() const { return start + 8 + int64_t(size); }
};

// Reads the 40 bytes at the stream's position: BLK_SHORT_READ, BLK_BAD_TAG.
int32_t readTileRunHead(TStream& s, uint32_t tag, STileRunHead& h);
// After the head, checked by the caller: reads the data, moves to the
// block's end and, for packed runs, unpacks into tiles (unpacked bytes).
// BLK_SHORT_READ (the block ends beyond the stream), BLK_NO_MEMORY,
// BLK_SEEK_FAILED, or badPacked when the data does not unpack.
int32_t readTileRunData(TStream& s, const STileRunHead& h, std::vector<uint8_t>& data,
                        std::vector<uint8_t>& tiles, int32_t badPacked);

// Writes an image's tiles as runs of like tiles: uniform tiles as fill
// values, the others packed, at most maxRun tiles a run.
class CTileRunWriter {
public:
    CTileRunWriter(TStream& s, uint32_t tag, int32_t tileSide, uint32_t tileBytes, int32_t maxRun);
    ~CTileRunWriter();
    CTileRunWriter(const CTileRunWriter&) = delete;
    CTileRunWriter& operator=(const CTileRunWriter&) = delete;

    // The next tile: one value, or tileBytes of pixels. 0, BLK_SHORT_WRITE,
    // BLK_NO_MEMORY; after a failure every call answers it again.
    int32_t addFill(uint32_t value);
    int32_t addPixels(const void* tile);
    // Writes the last run.
    int32_t finish();

private:
    int32_t flush();
    int32_t switchTo(bool uniform);

    TStream& m_s;
    uint32_t m_tag;
    int32_t m_tileSide;
    uint32_t m_tileBytes;
    int32_t m_maxRun;
    std::vector<uint8_t> m_pixels, m_fills;
    uint8_t* m_packBuf = nullptr;
    uint32_t m_packCap = 0;
    int32_t m_run = 0;
    bool m_uniform = false;
    int32_t m_result = 0;
};
