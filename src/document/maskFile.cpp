#include "document/maskFile.h"
#include "document/readBudget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "document/Paper.h"
#include "document/mask2.h"
#include "document/tileRunBlock.h"
#include "image/vch.h"
#include "image/vorsaWrap.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "platform/TextConv.h"

namespace {

constexpr int32_t kTile = MASK_FILE_TILE;
constexpr uint32_t kTileBytes = uint32_t(kTile) * uint32_t(kTile);
// Tiles a run of the writer holds at most: a run's buffers stay near 1 MiB.
constexpr int32_t kMaxRunTiles = 256;
static_assert(kMaxRunTiles <= MASK_MAX_RUN_TILES);

sSize gridOf(const CBlockVCH& img) {
    return {(img.imageSize.x + kTile - 1) / kTile, (img.imageSize.y + kTile - 1) / kTile};
}

SMaskFileHeader decodeHeader(const uint8_t* b) {
    ByteReader r(b, MASK_HEADER_SIZE);
    SMaskFileHeader h;
    h.index = r.s32();
    h.flags = r.u16();
    r.seek(16);
    h.tilesPerRow = r.s32();
    h.tileRows = r.s32();
    h.width = r.s32();
    h.height = r.s32();
    h.viewX = r.s32();
    h.viewY = r.s32();
    r.seek(54);
    h.version = r.u16();
    return h;
}

// ---- tiles between the file's order and the image ----

// The file's 64 x 64 bytes (rows from the bottom) into grid tile (gx, gy).
int32_t placePixels(CBlockVCH& img, int32_t gx, int32_t gy, const uint8_t* src) {
    if (img.BLOCK_UNIT == kTile) {
        SBlockPack* p = img.seekBlockBP(gx, gy, true);
        if (!p || !p->commit) return MASK_ERR_TILE_MISSING;
        for (int32_t r = 0; r < kTile; ++r)
            std::memcpy(p->vAddr + (kTile - 1 - r) * kTile, src + r * kTile, kTile);
        return BLK_OK;
    }
    const int32_t px = gx * kTile, py = gy * kTile;
    SBlockPack* p = img.seekBlock(px, py, true);
    if (!p || !p->commit) return MASK_ERR_BIG_TILE_MISSING;
    const int32_t u = img.BLOCK_UNIT, ox = px & img.BLOCK_UNIT_MASK, oy = py & img.BLOCK_UNIT_MASK;
    for (int32_t r = 0; r < kTile; ++r)
        std::memcpy(p->vAddr + size_t(oy + kTile - 1 - r) * u + ox, src + r * kTile, kTile);
    return BLK_OK;
}

// Grid tile (gx, gy) := v. A whole uncommitted tile only changes its
// background and stays without memory.
int32_t placeFill(CBlockVCH& img, int32_t gx, int32_t gy, uint8_t v) {
    if (img.BLOCK_UNIT == kTile) {
        SBlockPack* p = img.seekBlockBP(gx, gy, false);
        if (!p) return MASK_ERR_TILE_MISSING;
        p->bgCol.all = v;
        if (p->commit) std::memset(p->vAddr, v, kTileBytes);
        return BLK_OK;
    }
    const int32_t px = gx * kTile, py = gy * kTile;
    SBlockPack* p = img.seekBlock(px, py, true);
    if (!p || !p->commit) return MASK_ERR_TILE_MISSING;
    const int32_t u = img.BLOCK_UNIT, ox = px & img.BLOCK_UNIT_MASK, oy = py & img.BLOCK_UNIT_MASK;
    for (int32_t r = 0; r < kTile; ++r) std::memset(p->vAddr + size_t(oy + r) * u + ox, v, kTile);
    return BLK_OK;
}

// Grid tile (gx, gy) in the file's order into out; true (and value) when
// every byte of it is the same.
bool gatherTile(const CBlockVCH& img, int32_t gx, int32_t gy, uint8_t* out, uint8_t& value) {
    if (img.BLOCK_UNIT == kTile) {
        const SBlockPack* p = img.blockAt(gx, gy);
        if (!p || !p->commit) {
            value = p ? uint8_t(p->bgCol.all) : 0;
            return true;
        }
        for (int32_t r = 0; r < kTile; ++r)
            std::memcpy(out + r * kTile, p->vAddr + (kTile - 1 - r) * kTile, kTile);
    } else {
        for (int32_t r = 0; r < kTile; ++r)
            for (int32_t x = 0; x < kTile; ++x)
                out[r * kTile + x] = uint8_t(img.getColor(gx * kTile + x, gy * kTile + kTile - 1 - r));
    }
    value = out[0];
    for (uint32_t i = 1; i < kTileBytes; ++i)
        if (out[i] != value) return false;
    return true;
}

bool writeAll(TStream& s, const ByteWriter& w) {
    return s.WriteBuffer(w.data().data(), int64_t(w.size()));
}

} // namespace

// ======================================================================
// Reading

int32_t readMaskTileRun(TStream& s, CBlockVCH& image, int64_t start, int32_t& count) {
    count = 0;
    STileRunHead h;
    if (const int32_t r = readTileRunHead(s, QBMK_TAG, h)) return r;
    const int32_t n = h.count;
    if (h.tileW != kTile || h.tileH != kTile || (image.BLOCK_UNIT != kTile && image.BLOCK_UNIT != 4 * kTile))
        return MASK_ERR_TILE_SIZE;
    if (h.encoding != TILE_RUN_PACKED && h.encoding != TILE_RUN_FILLS) return MASK_ERR_ENCODING;
    if (n <= 0) return MASK_ERR_EMPTY_RUN;
    const int64_t room = int64_t(h.size) - 32;
    const sSize grid = gridOf(image);
    const int64_t left = int64_t(grid.x) * grid.y - start;
    const int64_t dataBytes = h.dataBytes();
    if (h.encoding == TILE_RUN_PACKED && int64_t(h.unpacked) != int64_t(n) * kTileBytes)
        return BLK_INCONSISTENT;
    if (dataBytes < 1 || dataBytes > room || int64_t(n) > left || n > MASK_MAX_RUN_TILES)
        return BLK_INCONSISTENT;
    // Packed tiles take memory once placed: charged before anything is unpacked.
    if (h.encoding == TILE_RUN_PACKED && !chargeReadBudget(maskTileCost(n))) return BLK_MEMORY_BUDGET;
    std::vector<uint8_t> data, tiles;
    if (const int32_t r = readTileRunData(s, h, data, tiles, BLK_INCONSISTENT)) return r;
    const uint32_t encoding = h.encoding;

    for (int32_t i = 0; i < n; ++i) {
        const int64_t at = start + i;
        const int32_t gx = int32_t(at % grid.x), gy = int32_t(at / grid.x);
        const int32_t e = encoding == 1 ? placePixels(image, gx, gy, tiles.data() + size_t(i) * kTileBytes)
                                        : placeFill(image, gx, gy, data[size_t(i) * 4]);
        if (e) return e;
        ++count;
    }
    return BLK_OK;
}

int32_t readMaskTiles(TStream& s, CBlockVCH& image, const SMaskFileHeader& header) {
    // The writer always stores the image's own grid; another grid would put
    // tiles in the wrong places.
    const sSize grid = gridOf(image);
    if (header.tilesPerRow != grid.x || header.tileRows != grid.y) return BLK_INCONSISTENT;
    const int64_t total = int64_t(grid.x) * grid.y;
    for (int64_t at = 0; at < total;) {
        int32_t n = 0;
        if (const int32_t r = readMaskTileRun(s, image, at, n)) return r;
        at += n;
    }
    return BLK_OK;
}

int32_t loadMaskFile(TStream& s, TPaper& doc, uint32_t blockSize, int32_t fileVersion,
                     IBlockProgress* progress) {
    return loadMaskFile(s, doc.masks(), blockSize, fileVersion, progress);
}

int32_t loadMaskFile(TStream& s, CMaskMngr* masks, uint32_t blockSize, int32_t fileVersion,
                     IBlockProgress* progress) {
    uint8_t hb[MASK_HEADER_SIZE];
    if (!s.ReadBuffer(hb, MASK_HEADER_SIZE)) return BLK_SHORT_READ;
    const SMaskFileHeader h = decodeHeader(hb);
    if (h.version != 0) return BLK_BAD_VERSION;
    // The name is what the block holds beyond the header; a block too small
    // for the header has no name length at all.
    if (blockSize < MASK_HEADER_SIZE) return BLK_BAD_SIZE;
    std::string title;
    const uint32_t nameBytes = blockSize - MASK_HEADER_SIZE;
    if (const int32_t r =
            fileVersion > 1 ? readWideString(s, nameBytes, title) : readAnsiString(s, nameBytes, title))
        return r;

    const bool tiles = (h.flags & MASK_FLAG_TILES) != 0;
    // A full list refuses the mask anyway: refuse before building it.
    if (masks && masks->getMaskCount() >= MASK_COUNT_LIMIT) return MASK_ERR_INSERT;
    if (h.width > 0 && h.height > 0 && !chargeReadBudget(maskGridCost(h.width, h.height)))
        return BLK_MEMORY_BUDGET;
    std::unique_ptr<CMaskData> mask;
    try {
        if (h.width <= 0 || h.height <= 0) {
            // A deleted mask keeps its slot and title without an image.
            if (tiles && int64_t(h.tilesPerRow) * h.tileRows != 0) return MASK_ERR_CREATE;
            mask = std::make_unique<CMaskData>(h.index);
        } else {
            if (h.width > MASK_FILE_MAX_SIDE || h.height > MASK_FILE_MAX_SIDE) return MASK_ERR_CREATE;
            mask = std::make_unique<CMaskData>(h.index, h.width, h.height);
            if (!mask->hasMask()) return MASK_ERR_CREATE;
        }
    } catch (const std::bad_alloc&) {
        return MASK_ERR_CREATE;
    }
    mask->viewPos = TPoint{h.viewX, h.viewY};
    mask->title = cutToUtf16Units(title, MASK_MAX_NAME_UNITS);
    if (progress) {
        char line[512];
        std::snprintf(line, sizeof line, kLoadingItemText, title.c_str());
        progress->setMsg2(line);
    }
    if (tiles && mask->hasMask()) {
        if (const int32_t r = readMaskTiles(s, *mask->maskTC, h)) return r;
        mask->maskTC->shrinkMemory();
        mask->updateMipmap();
    }
    if (!masks) return MASK_ERR_NO_MANAGER;
    masks->updatePreview(mask.get());
    if (masks->insertAt(masks->getMaskCount(), std::move(mask)) < 0) return MASK_ERR_INSERT;
    // The stored index may be anything; in the list a mask's index is its place.
    masks->renumberIndex();
    if (progress) progress->stepIt();
    return BLK_OK;
}

// ======================================================================
// Writing

int32_t writeMaskFile(TStream& s, const CMaskData& mask) {
    const CBlockVCH* img = mask.hasMask() ? mask.maskTC : nullptr;
    const sSize size = img ? img->imageSize : sSize{0, 0};
    const sSize grid = img ? gridOf(*img) : sSize{0, 0};

    // The name as UTF-16 with its terminator, padded to a multiple of 4.
    const std::u16string name = utf8ToUtf16(mask.title);
    if (name.size() > MASK_MAX_NAME_UNITS) return MASK_ERR_NAME_LENGTH;
    const uint32_t nameBytes = uint32_t(name.size() + 1) * 2;
    const uint32_t area = (nameBytes + 3) & ~3u;
    ByteWriter w;
    w.u32(QMSK_TAG);
    w.u32(MASK_HEADER_SIZE + area);
    w.s32(mask.index);
    w.u16(img ? MASK_FLAG_TILES : 0);
    w.zeros(2);
    w.s32(kTile);
    w.s32(kTile);
    w.s32(grid.x);
    w.s32(grid.y);
    w.s32(size.x);
    w.s32(size.y);
    w.s32(mask.viewPos.x);
    w.s32(mask.viewPos.y);
    w.zeros(8); // view size
    w.u32(0);   // background
    w.u16(uint16_t(nameBytes));
    w.u16(0); // version
    w.zeros(16);
    for (char16_t c : name) w.u16(uint16_t(c));
    w.zeros(area - uint32_t(name.size()) * 2);
    if (!writeAll(s, w)) return BLK_SHORT_WRITE;
    if (!img) return BLK_OK;

    // Runs of like tiles: fill values for uniform ones, packed pixels for
    // the others.
    CTileRunWriter runs(s, QBMK_TAG, kTile, kTileBytes, kMaxRunTiles);
    int32_t result = BLK_OK;
    uint8_t tile[kTileBytes];
    for (int32_t gy = 0; gy < grid.y && result == BLK_OK; ++gy)
        for (int32_t gx = 0; gx < grid.x && result == BLK_OK; ++gx) {
            uint8_t value = 0;
            result = gatherTile(*img, gx, gy, tile, value) ? runs.addFill(value) : runs.addPixels(tile);
        }
    if (result == BLK_OK) result = runs.finish();
    return result;
}
