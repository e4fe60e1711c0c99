/*
 * Converts single nibs and whole collections between CPenShapeObj and their byte layout. A read
 * takes the entry header and name first, then the image block of an image nib, and builds the
 * object only from those parts, handing it over as the last step. A write follows the same stream
 * order. The collection functions pass the two block functions to the shared preset code, so
 * reader and writer must agree on offsets and order.
 */
#include "paint/penShapeFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "paint/presetBlock.h"
#include "paint/presetCollection.h"
#include "platform/Bytes.h"
#include "platform/TextConv.h"

namespace {

// Entry header offsets.
enum : int32_t {
    // Offsets count from the start of the entry, not from the block header before it. Reader and
    // writer share them, so moving one breaks files already saved. Entry bytes not named here are
    // written as zero.
    E_TYPE = 0,
    E_NAME_LEN = 2,
    E_VERSION = 4,
    E_MAP_TYPE = 16,
    E_MAP_FLAT = 20,
    E_MAP_ADD = 22,
    E_RADIUS = 40,
    E_RADIUS_MIN = 42,
    E_FLAT = 44,
    E_DEGREE = 46,
    E_ANTI_OFF = 64,
    E_AIR_MAP = 76,
    E_SMOOTH_EDGE = 77,
    E_ZOOM = 88,
};

constexpr int32_t kEntryVersion = 2; // UTF-16 names from this version

} // namespace

int32_t readPenShapeBlock(TStream& s, uint32_t blockSize, std::unique_ptr<CPenShapeObj>& nib) {
    nib.reset();
    uint8_t h[PSH_ENTRY_HEADER_SIZE];
    std::string rawName;
    if (const int32_t code = readPresetEntry(s, blockSize, h, sizeof h, kEntryVersion, rawName)) return code;
    const uint32_t nameLen = uint32_t(rawName.size());
    const uint16_t version = getLE16(h + E_VERSION);
    const uint8_t type = h[E_TYPE];
    if (type != pstStd && type != pstImage) return PSH_BAD_TYPE;

    std::unique_ptr<TChannel> image;
    // The image block directly follows the entry, so it is read before the object is built; the
    // stream then stands behind both blocks.
    if (type == pstImage) {
        SQtnlDescriptor desc;
        const int32_t code = readChannelBlock(s, desc, image, nullptr);
        if (code != PSH_OK) return code;
        // The type byte promised an image, so a read that reports success without delivering one
        // is refused.
        if (!image) return PSH_BAD_TYPE;
    }

    SGradeMapParam map;
    map.mapType = h[E_MAP_TYPE];
    // The 16-bit field can hold up to 65535, but the rate is in thousandths: a stored 1500 becomes
    // 1000.
    map.flatRate = clampInt(getLE16(h + E_MAP_FLAT), 0, 1000);
    map.addRate = clampInt(getLE16(h + E_MAP_ADD), 0, 1000);
    SPenParam param;
    param.radius = getLE16(h + E_RADIUS);
    param.radiusMin = getLE16(h + E_RADIUS_MIN);
    // A stored flatness below the smallest the rasterisers take would
    // divide by zero there.
    param.flatRate = clampPenFlatRate(getLE16(h + E_FLAT));
    param.degree = getLE16(h + E_DEGREE);
    SPenAttr attr;
    attr.antiOff = int32_t(getLE32(h + E_ANTI_OFF));

    std::unique_ptr<CPenShapeObj> obj;
    try {
        obj = std::make_unique<CPenShapeObj>();
    } catch (const std::bad_alloc&) {
        return PSH_NO_MEMORY;
    }
    // This must come before attachImage: setData marks the nib as standard, and attachImage then
    // switches it to an image and replaces the stored radius with zoom x 100.
    obj->setData(&map, &param, &attr);
    if (type == pstStd) {
        obj->setFormerData({eAirMap(h[E_AIR_MAP]), h[E_SMOOTH_EDGE] != 0});
    } else {
        // A side of 0 or one too large for any zoom is a broken image.
        if (!obj->attachImage(std::move(image), false)) return PSH_BAD_TYPE;
        // Without the cap a value above INT32_MAX would turn negative in the cast. changeZoom
        // refuses a zoom outside the image's range, so a stored 0 leaves the zoom attachImage
        // chose.
        const int32_t zoom = int32_t(std::min<uint32_t>(getLE32(h + E_ZOOM), INT32_MAX));
        if (zoom != obj->zoomRate) obj->changeZoom(zoom);
    }
    const auto* nameBytes = reinterpret_cast<const uint8_t*>(rawName.data());
    obj->Fname = version >= 2 ? utf16leToUtf8(nameBytes, nameLen) : cp932ToUtf8(nameBytes, nameLen);
    nib = std::move(obj);
    return PSH_OK;
}

int32_t writePenShapeBlock(TStream& s, const CPenShapeObj& nib) {
    const std::string name = presetNameBytes(nib.Fname);
    const bool image = nib.hasImage();
    uint8_t block[PSH_BLOCK_HEADER_SIZE + PSH_ENTRY_HEADER_SIZE] = {};
    putLE32(block, PSH_BLOCK_TAG);
    // The size covers entry header and name only: a 10-byte name gives 130. The image block is not
    // counted.
    putLE32(block + 4, uint32_t(PSH_ENTRY_HEADER_SIZE + name.size()));
    uint8_t* h = block + PSH_BLOCK_HEADER_SIZE;
    // hasImage decides, not shapeType alone, so a nib marked as image without a usable channel is
    // written as a standard one.
    h[E_TYPE] = image ? pstImage : pstStd;
    putLE16(h + E_NAME_LEN, uint16_t(name.size()));
    putLE16(h + E_VERSION, kEntryVersion);
    h[E_MAP_TYPE] = nib.gradMap.mapType;
    putLE16(h + E_MAP_FLAT, presetField16(nib.gradMap.flatRate));
    putLE16(h + E_MAP_ADD, presetField16(nib.gradMap.addRate));
    putLE16(h + E_RADIUS, presetField16(nib.penParam.radius));
    putLE16(h + E_RADIUS_MIN, presetField16(nib.penParam.radiusMin));
    putLE16(h + E_FLAT, presetField16(nib.penParam.flatRate));
    putLE16(h + E_DEGREE, presetField16(nib.penParam.degree));
    putLE32(h + E_ANTI_OFF, uint32_t(nib.penAttr.antiOff));
    if (image) {
        putLE32(h + E_ZOOM, uint32_t(nib.zoomRate));
    } else {
        h[E_AIR_MAP] = uint8_t(nib.Qs2PenAttr.AirMapType);
        h[E_SMOOTH_EDGE] = nib.Qs2PenAttr.SmoothEdge ? 1 : 0;
    }
    if (!s.WriteBuffer(block, sizeof block)) return PSH_SHORT_WRITE;
    if (!s.WriteBuffer(name.data(), int64_t(name.size()))) return PSH_SHORT_WRITE;
    if (image) {
        const TChannel& ch = *nib.shapeCH;
        return writeChannelBlock(s, ch, QTNL_CONTENT_CHANNEL, sSize{ch.m_dwWidth, ch.m_dwHeight});
    }
    return PSH_OK;
}

int32_t readPenShapeCollection(TStream& s, SPenShapeCollection& out) {
    out = {};
    // Nibs gather in got, so an error return leaves out empty even after some were read.
    SPenShapeCollection got;
    if (const int32_t code = readPresetFileHeader(s, PSH_FILE_TAG, got.expected, got.curIndex)) return code;
    if (const int32_t code = readPresetBlocks(s, PSH_BLOCK_TAG, got.expected, readPenShapeBlock, got.nibs))
        return code;
    out = std::move(got);
    return PSH_OK;
}

int32_t writePenShapeCollection(TStream& s, const std::vector<const CPenShapeObj*>& nibs, int32_t curIndex) {
    return writePresetCollection(s, PSH_FILE_TAG, nibs, curIndex, writePenShapeBlock);
}
