// Writing a TPaper as a native document file (version 2).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/docHeader.h"
#include "document/mask2.h"
#include "document/maskFile.h"
#include "document/paperFileAccess.h"
#include "document/qsiFile.h"
#include "document/tileRunBlock.h"
#include "events/evntChunk.h"
#include "events/evntMngr.h"
#include "image/vorsaWrap.h"
#include "image/vtc.h"
#include "paint/presetBlock.h"
#include "platform/Bytes.h"
#include "platform/FileStream.h"
#include "platform/Stream.h"
#include "platform/TextConv.h"
#include "rulers/rulerMngr.h"
#include "rulers/rulerRecord.h"

namespace {

constexpr int32_t kTile = 32;
constexpr uint32_t kTileBytes = kTile * kTile * 4;
constexpr int32_t kTilePixels = kTile * kTile;
// Tiles a run of the writer holds at most: a run's buffers stay near 4 MiB.
constexpr int32_t kMaxRunTiles = 256;
static_assert(kMaxRunTiles <= LAYER_MAX_RUN_TILES);

bool writeAll(TStream& s, const ByteWriter& w) {
    return s.WriteBuffer(w.data().data(), int64_t(w.size()));
}

// Tile (col, row) of the 32-pixel grid into out (rows top-down); true (and
// colour) when every pixel of it is the same. The whole tile counts, the
// part beyond the image's edge included, so that what is read back is
// exactly what was there.
bool gatherTile(const CBlockVMTC& img, int32_t col, int32_t row, uint32_t* out, uint32_t& colour) {
    const int32_t px = col * kTile, py = row * kTile;
    const SBlockPack* p = img.blockOfPixel(px, py);
    if (!p || !p->commit) {
        colour = p ? p->bgCol.all : 0;
        return true;
    }
    const int32_t u = img.BLOCK_UNIT, ox = px & img.BLOCK_UNIT_MASK, oy = py & img.BLOCK_UNIT_MASK;
    for (int32_t r = 0; r < kTile; ++r)
        std::memcpy(out + r * kTile, p->vAddr + (size_t(oy + r) * u + ox) * 4, kTile * 4);
    colour = out[0];
    for (int32_t i = 1; i < kTilePixels; ++i)
        if (out[i] != colour) return false;
    return true;
}

// Style bits of a stored character (see the reader).
uint32_t fileStyle(const TEditTextData& c) {
    const uint8_t fs = c.FFontData.style;
    uint32_t v = 0;
    if (fs & 2) v |= 1;
    if (fs & 1) v |= 2;
    if (fs & 4) v |= 4;
    if (fs & 8) v |= 8;
    if (c.FStyleData.border) v |= 16;
    if (c.FStyleData.outline) v |= 32;
    if (c.FStyleData.antialias) v |= 128;
    return v;
}

int32_t writeRulers(TStream& s, TPaper& paper) {
    const TRulerMngr* rulers = paper.rulers();
    return rulers ? writeRulerList(s, *rulers) : int32_t(BLK_OK);
}

// The picture the open dialog previews, right behind the header so that the
// preview reads nothing further into the file. The level it is reduced from
// is merged here first: the window's merge may not have caught up with the
// last change yet, and the same layers must always give the same bytes.
int32_t writeDocumentThumbnail(TStream& s, TPaper& paper) {
    const int32_t level = documentThumbnailLevel(paper);
    if (level < 0) return BLK_OK; // no merged picture to show
    try {
        TMergeStopGuard hold(paper, false);
        paper.UpdateMergedImage(level, nullptr);
    } catch (const std::exception&) {
        // A merge that cannot be made (a huge document out of memory) must
        // not cost the user the save: the document goes out without its
        // preview rather than from a half-composed level.
        return BLK_OK;
    }
    const int32_t r = writeThumbnailBlock(s, paper);
    // A picture that cannot be made leaves the stream as it was, and the
    // document goes out whole without its preview; a stream that refuses
    // the bytes fails the save.
    return r == BLK_NO_MEMORY || r == BLK_EXCEPTION ? int32_t(BLK_OK) : r;
}

} // namespace

int32_t writeLayerBlock(TStream& s, const CLayerData& layer, uint32_t* sizeOut) {
    const std::u16string name = utf8ToUtf16(layer.title);
    // The UTF-16 text and the first byte of its terminator.
    const uint32_t n = uint32_t(name.size()) * 2 + 1;
    const uint32_t area = (n + 3) & ~3u;
    if (sizeOut) {
        *sizeOut = 8 + LAYER_HEADER_SIZE + area;
        return BLK_OK;
    }
    if (area > LAYER_MAX_NAME_AREA || name.size() > LAYER_MAX_NAME_UNITS) return QSI_NAME_LENGTH;
    const CBlockVMTC* img = layer.imageTC;
    ByteWriter w;
    w.u32(QLYR_TAG);
    w.u32(LAYER_HEADER_SIZE + area);
    w.s32(layer.index);
    uint16_t flags = 0x10;
    if (layer.Visible()) flags |= 1;
    if (layer.MaskProtected()) flags |= 2;
    if (layer.ditherEnable) flags |= 0x20;
    if (layer.FIsExpand) flags |= 0x80;
    w.u16(flags);
    w.u8(uint8_t(layer.Mode()));
    w.u8(layer.Opacity());
    w.s32(img ? img->BLOCK_UNIT : kTile);
    w.s32(img ? img->BLOCK_UNIT : kTile);
    // The runs cover the 32-pixel grid whatever the image's own tiles.
    const sSize size = img ? img->imageSize : sSize{0, 0};
    w.s32((size.x + kTile - 1) / kTile);
    w.s32((size.y + kTile - 1) / kTile);
    w.s32(size.x);
    w.s32(size.y);
    w.s32(layer.viewPos.x);
    w.s32(layer.viewPos.y);
    w.s32(layer.viewSize.x);
    w.s32(layer.viewSize.y);
    w.u32(img ? img->initColor.all : 0);
    w.u16(uint16_t(n));
    w.u16(uint8_t(layer.Mode()) <= 3 ? 0 : 1);
    w.u8(layer.dither);
    w.u8(uint8_t(layer.groupLevel));
    w.u8(layer.FClipped ? 1 : 0);
    w.u8(uint8_t(layer.LayerType()));
    w.u32(layer.dizRand.seed);
    w.u16(uint16_t(layer.linkIndex));
    w.u8(uint8_t(layer.FSheetColor.SheetColor));
    w.u32(layer.FSheetColor.CustomSheetColor);
    w.u8(0);
    for (char16_t c : name) w.u16(uint16_t(c));
    w.zeros(area - uint32_t(name.size()) * 2);
    return writeAll(s, w) ? BLK_OK : BLK_SHORT_WRITE;
}

int32_t writeTileRuns(TStream& s, const CLayerData& layer) {
    const CBlockVMTC* img = layer.imageTC;
    if (!img) return QSI_LAYER_CREATE;
    const int32_t across = (img->imageSize.x + kTile - 1) / kTile,
                  down = (img->imageSize.y + kTile - 1) / kTile;
    CTileRunWriter runs(s, QBIM_TAG, kTile, kTileBytes, kMaxRunTiles);
    int32_t result = BLK_OK;
    uint32_t tile[kTilePixels];
    for (int32_t row = 0; row < down && result == BLK_OK; ++row)
        for (int32_t col = 0; col < across && result == BLK_OK; ++col) {
            uint32_t colour = 0;
            result = gatherTile(*img, col, row, tile, colour) ? runs.addFill(colour) : runs.addPixels(tile);
        }
    if (result == BLK_OK) result = runs.finish();
    return result;
}

int32_t writeTextBlock(TStream& s, const CLayerData& layer) {
    const TFontList* list = layer.FTextList.get();
    const int32_t count = list ? list->Count() : 0;
    ByteWriter w;
    w.u32(QLTC_TAG);
    w.u32(TEXT_HEADER_SIZE - 8);
    w.s32(layer.FTextDstPos.x);
    w.s32(layer.FTextDstPos.y);
    w.s32(layer.FTextBox.x);
    w.s32(layer.FTextBox.y);
    w.s32(layer.FTextBox.w);
    w.s32(layer.FTextBox.h);
    w.u32(uint32_t(count));
    w.u16(list ? uint16_t(list->FAlign) : 0);
    w.u16(list && list->FVert ? 1 : 0);
    w.u32(1);
    w.u32(0);
    for (int32_t i = 0; i < count; ++i) {
        const TEditTextData& c = *list->getTextData(i);
        w.u32(QLCC_TAG);
        w.u32(uint32_t(characterRecordSize(1) + characterOutlineBytes(c)));
        if (!writeCharacterRecord(w, c, false)) return BLK_BAD_SIZE;
    }
    return writeAll(s, w) ? BLK_OK : BLK_SHORT_WRITE;
}

size_t characterOutlineBytes(const TEditTextData& c) {
    // The length field holds 16 bits: an outline that does not fit is not
    // stored at all (the glyph is outlined again from its font) rather than
    // cut, which would leave a broken shape, or stored with a wrapped length,
    // which would corrupt every record behind it.
    const size_t n = c.outLine.size() * APPROXIMATE_CURVE_SIZE;
    return n <= 0xFFFF ? n : 0;
}

bool writeCharacterRecord(ByteWriter& w, const TEditTextData& c, bool withMask) {
    const size_t start = w.size();
    w.u16(uint16_t(c.FCharacter));
    const std::string& face = c.FFontData.faceName;
    const size_t nameLen = std::min<size_t>(face.size(), 124);
    w.u8(uint8_t(nameLen));
    w.bytes(face.data(), nameLen);
    w.zeros(124 - nameLen);
    w.u8(c.FFontData.charSet);
    w.u8(0);
    w.u16(uint16_t(c.FFontData.size));
    uint8_t metrics[TEXTMETRIC_SIZE + GLYPHMETRICS_SIZE];
    putTextMetrics(metrics, c.FFontData.FTextInfo);
    putGlyphMetrics(metrics + TEXTMETRIC_SIZE, c.FFontData.FGlyphInfo);
    w.bytes(metrics, sizeof metrics);
    w.s32(c.FStyleData.kerning);
    w.s32(c.FStyleData.leading);
    w.u32(fileStyle(c));
    w.u32(c.FStyleData.color.all);
    const size_t outline = characterOutlineBytes(c);
    w.u16(uint16_t(outline));
    const TChannel* m = withMask ? c.FMask.get() : nullptr;
    const bool mask = m && m->isEnable() && m->FPSZ().x > 0 && m->FPSZ().y > 0 && m->FPSZ().x <= 0xFFFF &&
                      m->FPSZ().y <= 0xFFFF;
    w.u16(mask ? uint16_t(m->FPSZ().x) : 0);
    w.u16(mask ? uint16_t(m->FPSZ().y) : 0);
    w.u8(0);
    if (w.size() - start != characterRecordSize(1)) return false;
    for (size_t i = 0; i < outline / APPROXIMATE_CURVE_SIZE; ++i) {
        const SApproximateCurve& k = c.outLine[i];
        w.f32(k.startPoint.x);
        w.f32(k.startPoint.y);
        w.f32(k.endPoint.x);
        w.f32(k.endPoint.y);
    }
    if (mask)
        for (int32_t y = 0; y < m->FPSZ().y; ++y) w.bytes(m->seek(0, y), size_t(m->FPSZ().x));
    return true;
}

int32_t writeDocument(TStream& s, TPaper& paper) {
    CLayerMngr& layers = paper.layers();
    CMaskMngr* masks = paper.masks();
    // The header stores both counts in 16 bits: a longer list would read
    // back as another (even negative) count.
    if (layers.Count() > std::min(layers.limitNum, LAYER_COUNT_LIMIT) ||
        (masks && masks->getMaskCount() > MASK_COUNT_LIMIT))
        return QSI_LAYER_COUNT;
    SDocHeader h;
    h.width = paper.paperSize().x;
    h.height = paper.paperSize().y;
    h.version = DOC_FILE_VERSION;
    h.flags = 1u | 2u | (1u << 8) | (1u << 9);
    if (TPaperFileAccess::visMask(paper)) h.flags |= 1u << 4;
    if (TPaperFileAccess::enbMask(paper)) h.flags |= 1u << 5;
    if (!paper.isCanvasColorVisible()) h.flags |= 1u << 6;
    if (paper.isBGPatternVisible()) h.flags |= 1u << 7;
    h.paperColor = paper.canvasColor();
    h.activeLayer = int16_t(paper.ActiveLayer());
    h.currentMask = int16_t(masks ? masks->curIndex : 0);
    h.dpi = uint16_t(paper.paperDPI());
    h.layerCount = int16_t(layers.Count());
    h.layerTotalNum = docCounterField(layers.totalNum);
    h.maskCount = int16_t(masks ? masks->getMaskCount() : 0);
    h.maskTotalNum = docCounterField(masks ? masks->totalNum : 0);
    if (!writeDocumentHeader(s, h)) return BLK_SHORT_WRITE;
    if (const int32_t r = writeDocumentThumbnail(s, paper)) return r;

    for (int32_t i = 0; i < layers.Count(); ++i) {
        const CLayerData& l = *layers.getLayer(i);
        if (const int32_t r = writeLayerBlock(s, l, nullptr)) return r;
        if (const int32_t r = writeTileRuns(s, l)) return r;
        if (l.isTextLayer())
            if (const int32_t r = writeTextBlock(s, l)) return r;
    }
    if (masks)
        for (int32_t i = 0; i < masks->getMaskCount(); ++i)
            if (const int32_t r = writeMaskFile(s, *masks->getMask(i))) return r;
    if (const int32_t r = writeRulers(s, paper)) return r;
    if (CEventMngr* rec = paper.recorder(); rec && rec->isInitOK() && rec->topEventPos > 0)
        if (const int32_t r = writeEventChunkSegmented(s, *rec, h.width, h.height, -1, -1, nullptr)) return r;
    return BLK_OK;
}

int32_t saveDocumentFile(TPaper& paper, const std::string& fileName) {
    TSafeFileStream s(fileName);
    if (!s.isOpen()) return BLK_SHORT_WRITE;
    int32_t r;
    try {
        TMergeStopGuard hold(paper);
        r = writeDocument(s, paper);
    } catch (const std::bad_alloc&) {
        r = BLK_NO_MEMORY;
    } catch (const std::exception&) {
        r = BLK_EXCEPTION;
    }
    // Only a file written whole replaces the old one.
    if (r == BLK_OK && !s.Commit()) r = BLK_SHORT_WRITE;
    return r;
}
