// The mask blocks of a native document: one "QMSK" block per mask (a
// 72-byte header laid out like the layer header, then the name), followed
// by "QBMK" blocks that carry the mask image as runs of 64 x 64 tiles in
// row-major order of the tile grid, each run either packed pixel data
// (encoding 1) or one fill value per tile (encoding 2).
//
// The bytes of a packed tile are its rows from the bottom up, the order a
// plain channel keeps them in; the tiled image keeps its rows top-down, so
// they are turned over on the way in and out.
//
// The model (mask2.h) knows nothing of these bytes; the document reader and
// writer call these functions.
#pragma once

#include <cstdint>
#include <string>

#include "platform/blockFile.h"

class TStream;
class TPaper;
class CMaskData;
class CMaskMngr;
class CBlockVCH;

inline constexpr uint32_t QMSK_TAG = blockTag("QMSK");
inline constexpr uint32_t QBMK_TAG = blockTag("QBMK");
inline constexpr uint32_t MASK_HEADER_SIZE = 72;
inline constexpr uint32_t MASK_RUN_HEADER_SIZE = 40;
inline constexpr int32_t MASK_FILE_TILE = 64;
// A side of a stored mask image. A paper has at most 10000 pixels a side,
// but a mask made from a layer takes the layer image's size, and layer
// images reach beyond the paper up to the same limit.
inline constexpr int32_t MASK_FILE_MAX_SIDE = 32767;

// Tiles of one run a reader accepts (16 MiB of pixels). The writer cuts
// runs of at most 256 tiles; a hostile run cannot ask for more.
inline constexpr int32_t MASK_MAX_RUN_TILES = 4096;

// Codes of the mask reader beside the shared block-file codes (BLK_...,
// among them BLK_INCONSISTENT, 33: sizes that contradict each other or
// packed data that does not unpack to them).
enum TMaskFileCode : int32_t {
    MASK_ERR_BIG_TILE_MISSING = 26, // a 256-pixel tile for pixel data could not be had
    MASK_ERR_NO_MANAGER = 28,
    MASK_ERR_CREATE = 29,
    MASK_ERR_TILE_SIZE =
        30, // tiles other than 64 x 64 in the file, or an image whose tiles are not 64 or 256
    MASK_ERR_EMPTY_RUN = 31,
    MASK_ERR_ENCODING = 32,
    MASK_ERR_TILE_MISSING = 34,
    MASK_ERR_INSERT = 35,
    // A name longer than MASK_MAX_NAME_UNITS, refused by the writer (the
    // layer writer's code for the same fault).
    MASK_ERR_NAME_LENGTH = 51,
};

// The longest name the writer stores: its 16-bit length field counts the
// UTF-16 text with its two-byte terminator. A longer name read from a file
// is cut to this, so that what opens can be saved again.
inline constexpr size_t MASK_MAX_NAME_UNITS = 32766;

// The fields of the mask header the reader and writer use.
struct SMaskFileHeader {
    int32_t index = 0;
    uint16_t flags = 0; // bit 0: tile blocks follow
    int32_t tilesPerRow = 0;
    int32_t tileRows = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t viewX = 0;
    int32_t viewY = 0;
    uint16_t version = 0;
};
inline constexpr uint16_t MASK_FLAG_TILES = 1;

// Reads one mask whose block head ("QMSK", blockSize) was read already,
// and the run blocks after it, and appends the mask to the document's mask
// list. fileVersion is the document's: names are UTF-16 from version 2 on,
// 8-bit text before. progress may be null. Codes: BLK_SHORT_READ,
// BLK_BAD_SIZE (a block too small for its header), BLK_BAD_VERSION,
// BLK_NO_MEMORY, those of the tile reader, MASK_ERR_CREATE,
// MASK_ERR_NO_MANAGER, MASK_ERR_INSERT. On failure the list is unchanged.
// The caller has stopped the document's merge.
int32_t loadMaskFile(TStream& s, TPaper& doc, uint32_t blockSize, int32_t fileVersion,
                     IBlockProgress* progress);
int32_t loadMaskFile(TStream& s, CMaskMngr* masks, uint32_t blockSize, int32_t fileVersion,
                     IBlockProgress* progress);

// The runs of a mask image: header's grid must be the image's 64-pixel
// grid (else BLK_INCONSISTENT); runs are read until every tile is placed.
int32_t readMaskTiles(TStream& s, CBlockVCH& image, const SMaskFileHeader& header);
// One run starting at tile number start of the image's 64-pixel grid;
// count := the tiles placed. A run longer than the tiles left in the grid
// or than MASK_MAX_RUN_TILES is refused (BLK_INCONSISTENT) before anything
// is allocated.
int32_t readMaskTileRun(TStream& s, CBlockVCH& image, int64_t start, int32_t& count);

// Writes the mask as one "QMSK" block (UTF-16 name) and its runs: uniform
// tiles as fill values, the others packed, at most 256 tiles a run.
// BLK_SHORT_WRITE when the stream takes fewer bytes, BLK_NO_MEMORY;
// MASK_ERR_NAME_LENGTH, with nothing written, for a name too long to store.
int32_t writeMaskFile(TStream& s, const CMaskData& mask);
