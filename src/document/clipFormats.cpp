// The clipboard's byte blocks: building and parsing.
#include "document/clipFormats.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "document/Layer.h"
#include "document/docHeader.h"
#include "document/layerEvents.h"
#include "document/qsiFile.h"
#include "image/TrueCnvs.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "platform/TextConv.h"

namespace {

constexpr uint32_t kBitFields = 3;
// A layer lies at most its own size away from the paper, as the document
// reader holds it; anything further would overflow the pastes' size sums.
constexpr int64_t kMaxViewOffset = int64_t(LAYER_FILE_MAX_SIDE) + DOC_MAX_SIDE;

// The header of a block that starts with a 40-byte info header; false when
// the block is shorter.
bool readInfoHeader(const uint8_t* data, size_t size, BITMAPINFOHEADER& h) {
    if (!data || size < CLIP_DIB_HEADER_BYTES) return false;
    ByteReader r(data, size);
    h = getBitmapInfoHeader(r);
    return r.ok() && h.biSize >= CLIP_DIB_HEADER_BYTES && h.biSize <= size;
}

// Where the pixels of a 24- or 32-bit bitmap with a plain 40-byte header
// begin, when it can be converted row for row: uncompressed, or 32-bit bit
// fields whose three masks (right behind the header) are the byte layout.
// 0 when the bitmap takes another road.
uint64_t directPixelOffset(const uint8_t* data, size_t size, const BITMAPINFOHEADER& h) {
    if (h.biSize != CLIP_DIB_HEADER_BYTES || (h.biBitCount != 24 && h.biBitCount != 32)) return 0;
    if (h.biCompression == BI_RGB) return CLIP_DIB_HEADER_BYTES + uint64_t(h.biClrUsed) * 4;
    if (h.biCompression != kBitFields || h.biBitCount != 32 || size < CLIP_DIB_HEADER_BYTES + 12) return 0;
    const uint8_t* m = data + CLIP_DIB_HEADER_BYTES;
    if (getLE32(m) != 0x00FF0000u || getLE32(m + 4) != 0x0000FF00u || getLE32(m + 8) != 0x000000FFu) return 0;
    return CLIP_DIB_HEADER_BYTES + 12;
}

// Any other bitmap: through the general reader, whose rows come top-down.
VDllErr convertGeneral(const uint8_t* data, size_t size, bool keepAlpha, TMTC& out) {
    BITMAPINFOHEADER* header = nullptr;
    uint8_t* bits = nullptr;
    VDllErr e = dibGetImageMem(data, size, &header, &bits);
    if (e == VDLLERR_NOTHING) {
        const int32_t w = header->biWidth, h = std::abs(header->biHeight);
        if (!out.Resize(w, h)) {
            e = VDLLERR_NO_MEMORY;
        } else {
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(out.pixelAt(0, y), bits + size_t(y) * w * 4, size_t(w) * 4);
            if (!keepAlpha) out.setAlphaAll(255);
        }
    }
    vdllFree(header);
    vdllFree(bits);
    return e;
}

} // namespace

// ---- bitmap ----

std::vector<uint8_t> clipBuildDib32(const TMTC& image, sBox box) {
    if (!image.isEnable() || !image.clipping(box)) return {};
    const uint64_t rowBytes = uint64_t(box.w) * 4;
    const uint64_t bitsBytes = rowBytes * uint64_t(box.h);
    if (bitsBytes > UINT32_MAX - CLIP_DIB_HEADER_BYTES) return {};
    BITMAPINFOHEADER h{};
    h.biSize = CLIP_DIB_HEADER_BYTES;
    h.biWidth = box.w;
    h.biHeight = box.h;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = uint32_t(bitsBytes);
    ByteWriter w;
    try {
        w.data().reserve(size_t(CLIP_DIB_HEADER_BYTES + bitsBytes));
        putBitmapInfoHeader(w, h);
        for (int32_t y = box.y + box.h - 1; y >= box.y; --y)
            w.bytes(image.pixelAt(box.x, y), size_t(rowBytes));
    } catch (const std::bad_alloc&) {
        return {};
    }
    return std::move(w.data());
}

bool clipDibInfo(const uint8_t* data, size_t size, SClipDibInfo& info) {
    BITMAPINFOHEADER h;
    if (!readInfoHeader(data, size, h)) return false;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
    info.width = h.biWidth;
    info.height = std::abs(h.biHeight);
    info.bitCount = h.biBitCount;
    return true;
}

VDllErr clipDibToImage(const uint8_t* data, size_t size, bool forceOpaque, TMTC& out) {
    out.freeMembers();
    BITMAPINFOHEADER h;
    if (!readInfoHeader(data, size, h)) return VDLLERR_NO_DATA;
    SClipDibInfo info;
    if (!clipDibInfo(data, size, info)) return VDLLERR_PARAM;
    const uint64_t at = directPixelOffset(data, size, h);
    if (at == 0) {
        // Deeper forms the direct road does not take keep their alpha as a
        // 32-bit bitmap does; fewer bits have none to keep.
        const VDllErr e = convertGeneral(data, size, !forceOpaque && h.biBitCount >= 32, out);
        if (e != VDLLERR_NOTHING) out.freeMembers();
        return e;
    }
    if (at > size) return VDLLERR_NO_DATA;
    // The masks checked above are the uncompressed layout.
    h.biCompression = BI_RGB;
    // Every row must lie inside the block before the image is made.
    if (VDllErr e = bmpCheckConv32(&h, size - at, info.width, info.height)) return e;
    if (!out.Resize(info.width, info.height)) return VDLLERR_NO_MEMORY;
    if (VDllErr e = bmpConv32(&h, data + at, size - at, info.width, info.height, out.pixelAt(0, 0))) {
        out.freeMembers();
        return e;
    }
    if (forceOpaque) out.setAlphaAll(255);
    return VDLLERR_NOTHING;
}

// ---- layer attributes ----

std::vector<uint8_t> clipLayerAttrBlock(const CLayerData& layer) {
    uint32_t length = 0;
    TMemoryStream s;
    if (writeLayerBlock(s, layer, &length) != BLK_OK || writeLayerBlock(s, layer, nullptr) != BLK_OK ||
        s.Size() != int64_t(length))
        return {};
    std::vector<uint8_t> block(s.Memory(), s.Memory() + length);
    putLE16(block.data() + 12, uint16_t(getLE16(block.data() + 12) | CLIP_LAYER_FLAG));
    return block;
}

bool clipParseLayerAttr(const uint8_t* data, size_t size, SQlyHeader& hdr, std::string& name) {
    if (!data || size < 8 + LAYER_HEADER_SIZE || getLE32(data) != QLYR_TAG) return false;
    const uint32_t declared = getLE32(data + 4);
    if (declared < LAYER_HEADER_SIZE || declared > size - 8) return false;
    ByteReader r(data + 8, LAYER_HEADER_SIZE);
    SQlyHeader h;
    r.skip(4); // index: the paste decides where the layer goes
    h.flags = r.u16();
    h.layerMode = r.u8();
    h.opacity = r.u8();
    r.skip(16); // tile sizes and counts of the writer's image
    h.imageSize.x = r.s32();
    h.imageSize.y = r.s32();
    h.viewPos.x = r.s32();
    h.viewPos.y = r.s32();
    r.skip(8); // view size: the paper's
    h.bgColor = r.u32();
    r.skip(7); // name length, version, dither, group level, clipping
    h.layerType = r.u8();
    if (!r.ok()) return false;
    if (h.imageSize.x < 0 || h.imageSize.y < 0 || h.imageSize.x > LAYER_FILE_MAX_SIDE ||
        h.imageSize.y > LAYER_FILE_MAX_SIDE || std::abs(int64_t(h.viewPos.x)) > kMaxViewOffset ||
        std::abs(int64_t(h.viewPos.y)) > kMaxViewOffset)
        return false;
    h.visible = (h.flags & 1) != 0;
    h.lockTransparent = (h.flags & 2) != 0;
    hdr = h;
    const size_t nameAt = 8 + LAYER_HEADER_SIZE;
    name = utf16leToUtf8(data + nameAt, 8 + size_t(declared) - nameAt);
    return true;
}

// ---- text layer ----

bool clipParseTextLayer(const uint8_t* data, size_t size, SBlkTextData& textHeader, TFontList& list) {
    if (!data || size < TEXT_HEADER_SIZE || getLE32(data) != QLTC_TAG) return false;
    const uint32_t declared = getLE32(data + 4);
    if (declared < TEXT_HEADER_SIZE || declared > size - 8) return false;
    const size_t end = 8 + size_t(declared);
    const SBlkTextData t = parseTextHeader(data + 8);
    textHeader = t;
    // The list lays the characters out and records them: it takes the
    // direction and alignment the header carries, as a document's reader
    // gives them, or the paste would show and record the text horizontal
    // and left-aligned while a replay draws it as it was copied.
    list.FAlign = t.align <= taRight ? TTextAlignType(t.align) : taLeft;
    list.FVert = t.vert != 0;
    constexpr size_t kRecord = characterRecordSize(1);
    size_t at = TEXT_HEADER_SIZE;
    for (uint32_t i = 0; i < t.count; ++i) {
        if (at > end || end - at < kRecord) return false;
        TEditTextData c;
        uint32_t outlineLen = 0;
        if (parseCharacterRecord(data + at, kRecord, 1, c, outlineLen) != BLK_OK) return false;
        const uint64_t maskBytes = uint64_t(getLE16(data + at + 229)) * getLE16(data + at + 231);
        // The glyph mask is passed over (it is made again from the outline);
        // both must still lie in the block.
        if (uint64_t(outlineLen) + maskBytes > end - at - kRecord) return false;
        parseCharacterOutline(data + at + kRecord, outlineLen, c);
        list.add(std::move(c));
        at += kRecord + outlineLen + size_t(maskBytes);
    }
    return true;
}

std::vector<uint8_t> clipTextLayerBlock(const SBlkTextData& textHeader, const TFontList& list) {
    ByteWriter w;
    w.u32(QLTC_TAG);
    w.u32(0);
    w.s32(textHeader.pos.x);
    w.s32(textHeader.pos.y);
    w.s32(textHeader.box.x);
    w.s32(textHeader.box.y);
    w.s32(textHeader.box.w);
    w.s32(textHeader.box.h);
    w.u32(uint32_t(list.Count()));
    w.u16(uint16_t(list.FAlign));
    w.u16(list.FVert ? 1 : 0);
    w.u32(1);
    w.u32(0);
    for (int32_t i = 0; i < list.Count(); ++i)
        if (!writeCharacterRecord(w, *list.getTextData(i), true)) return {};
    w.patch32(4, uint32_t(w.size() - 8));
    return std::move(w.data());
}

std::vector<uint8_t> clipTextLayerBlockOf(const CLayerData& layer) {
    if (layer.FLayerType != ltText || !layer.FTextList) return {};
    SBlkTextData t;
    t.pos = layer.FTextDstPos;
    t.box = layer.FTextBox;
    return clipTextLayerBlock(t, *layer.FTextList);
}

// ---- clip box ----

std::vector<uint8_t> clipBoxBlock(const sBox& box) {
    std::vector<uint8_t> b(CLIP_BOX_BYTES);
    putLE32(b.data(), uint32_t(box.x));
    putLE32(b.data() + 4, uint32_t(box.y));
    putLE32(b.data() + 8, uint32_t(box.w));
    putLE32(b.data() + 12, uint32_t(box.h));
    return b;
}

bool clipParseClipBox(const uint8_t* data, size_t size, sBox& box) {
    if (!data || size < CLIP_BOX_BYTES) return false;
    box = {int32_t(getLE32(data)), int32_t(getLE32(data + 4)), int32_t(getLE32(data + 8)),
           int32_t(getLE32(data + 12))};
    return true;
}
