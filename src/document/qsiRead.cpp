// Reading a native document file into a TPaper.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/docHeader.h"
#include "document/mask2.h"
#include "document/maskFile.h"
#include "document/paperFileAccess.h"
#include "document/qsiFile.h"
#include "document/readBudget.h"
#include "document/textReach.h"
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
#include "platform/UiServices.h"
#include "rulers/rulerMngr.h"
#include "rulers/rulerRecord.h"
#include "text/fontDraw.h"

namespace {

constexpr int32_t kTile = 32;
constexpr uint32_t kTileBytes = kTile * kTile * 4;
constexpr uint32_t kTagQTNL = blockTag("QTNL");
constexpr uint32_t kTagQBMK = blockTag("QBMK");
constexpr int64_t kMaxViewOffset = int64_t(LAYER_FILE_MAX_SIDE) + DOC_MAX_SIDE;

// Header flags of the document.
constexpr uint32_t kHdrLayerCount = 1u << 0, kHdrMaskCount = 1u << 1, kHdrVisMask = 1u << 4,
                   kHdrEnbMask = 1u << 5, kHdrHideCanvas = 1u << 6, kHdrBGPattern = 1u << 7,
                   kHdrLayerTotal = 1u << 8, kHdrMaskTotal = 1u << 9;

std::string formatted(const char* fmt, const char* s, int32_t code) {
    char line[1024];
    std::snprintf(line, sizeof line, fmt, s, code);
    return line;
}

// The line added to a load's error when memory ran out while a sound file
// was read: the same file may open once memory is freed.
constexpr const char* kLoadNoMemoryText = "メモリ不足のため実行できませんでした";

void warnBlock(const char* what, int32_t code) {
    std::string text = formatted("%sの読み込みに失敗しました (err=%d)", what, code);
    if (code == BLK_NO_MEMORY) text += std::string("\r") + kLoadNoMemoryText;
    showWarning(text);
}

// ---- tiles ----

// 32 x 32 pixels (rows top-down) into the level-0 tile holding tile (col, row)
// of the 32-pixel grid.
int32_t placePixels(CBlockVMTC& img, int32_t col, int32_t row, const uint8_t* src) {
    const int32_t px = col * kTile, py = row * kTile;
    SBlockPack* p = img.seekBlock(px, py, true);
    if (!p) return QSI_TILE_OUTSIDE;
    // The tile is in the image but got no memory: the machine is short, the
    // file is sound.
    if (!p->commit) return BLK_NO_MEMORY;
    const int32_t u = img.BLOCK_UNIT, ox = px & img.BLOCK_UNIT_MASK, oy = py & img.BLOCK_UNIT_MASK;
    if (ox + kTile > u || oy + kTile > u) return QSI_RUN_LENGTHS;
    for (int32_t r = 0; r < kTile; ++r)
        std::memcpy(p->vAddr + (size_t(oy + r) * u + ox) * 4, src + size_t(r) * kTile * 4, kTile * 4);
    return BLK_OK;
}

// Tile (col, row) := one colour. A whole tile without memory only changes
// its background and stays without memory.
int32_t placeFill(CBlockVMTC& img, int32_t col, int32_t row, uint32_t colour) {
    if (img.BLOCK_UNIT == kTile) {
        if (uint32_t(col) >= uint32_t(img.repSize.x) || uint32_t(row) >= uint32_t(img.repSize.y))
            return QSI_TILE_OUTSIDE;
        // The writer stores every tile, the untouched ones as fills of the
        // background: a row without records of its own already reads so,
        // and stays without them.
        if (!img.rowReady(row) && img.blankPack().bgCol.all == colour) return BLK_OK;
        SBlockPack* p = img.seekBlockBP(col, row, false);
        if (!p) return QSI_TILE_OUTSIDE;
        p->bgCol.all = colour;
        if (p->commit) img.fillBlock(*p, colour);
        return BLK_OK;
    }
    const int32_t px = col * kTile, py = row * kTile;
    SBlockPack* p = img.seekBlock(px, py, true);
    if (!p) return QSI_TILE_OUTSIDE;
    if (!p->commit) return BLK_NO_MEMORY;
    const int32_t u = img.BLOCK_UNIT, ox = px & img.BLOCK_UNIT_MASK, oy = py & img.BLOCK_UNIT_MASK;
    if (ox + kTile > u || oy + kTile > u) return QSI_RUN_LENGTHS;
    for (int32_t r = 0; r < kTile; ++r) {
        auto* row32 = reinterpret_cast<uint32_t*>(p->vAddr) + size_t(oy + r) * u + ox;
        for (int32_t x = 0; x < kTile; ++x) row32[x] = colour;
    }
    return BLK_OK;
}

// One run starting at tile number start; count := the tiles placed.
// rowsCharged: the rows of tiles below it have had their records charged to
// the read's budget; moved past the rows this run writes.
int32_t readTileRun(TStream& s, CBlockVMTC& img, int64_t start, int32_t& count, std::vector<uint8_t>& data,
                    std::vector<uint8_t>& tiles, int64_t& rowsCharged) {
    count = 0;
    STileRunHead h;
    if (const int32_t r = readTileRunHead(s, QBIM_TAG, h)) return r;
    const int32_t n = h.count;
    const uint32_t encoding = h.encoding;
    if (h.tileW != kTile || h.tileH != kTile || (img.BLOCK_UNIT != kTile && img.BLOCK_UNIT != 4 * kTile))
        return QSI_TILE_GEOMETRY;
    if (encoding != TILE_RUN_PACKED && encoding != TILE_RUN_FILLS) return QSI_ENCODING;
    if (n <= 0) return QSI_EMPTY_RUN;
    if (h.size < 32) return BLK_BAD_SIZE;
    // 64-bit throughout: a hostile count must not wrap a product.
    const int64_t room = int64_t(h.size) - 32;
    const int64_t across = img.repSize.x;
    const int64_t left = across * img.repSize.y - start;
    const int64_t dataBytes = h.dataBytes();
    if (encoding == TILE_RUN_PACKED && int64_t(h.unpacked) != int64_t(n) * kTileBytes) return QSI_RUN_LENGTHS;
    if (dataBytes < 1 || dataBytes > room || n > LAYER_MAX_RUN_TILES) return QSI_RUN_LENGTHS;
    // Packed tiles take memory once placed (fills of a 32-pixel grid only
    // set a tile's background): charged before anything is unpacked.
    if (encoding == TILE_RUN_PACKED && !chargeReadBudget(layerTileCost(n))) return BLK_MEMORY_BUDGET;
    if (const int32_t r = readTileRunData(s, h, data, tiles, QSI_RUN_LENGTHS)) return r;
    // A run reaching past the layer's last tile places tiles outside the
    // image: its data was sound, its place is not.
    if (n > left) return QSI_TILE_OUTSIDE;
    // Each row of tiles that gets a pixel or a colour of its own takes its
    // row of grid records on every level; rows of background alone take none.
    const uint32_t blank = img.blankPack().bgCol.all;
    int64_t newRows = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t row = (start + i) / across;
        if (row < rowsCharged) continue;
        if (encoding == TILE_RUN_FILLS && getLE32(data.data() + size_t(i) * 4) == blank &&
            !img.rowReady(int32_t(row)))
            continue;
        ++newRows;
        rowsCharged = row + 1;
    }
    if (newRows > 0 && !chargeReadBudget(layerGridRowCost(img.imageSize.x, img.imageSize.y, newRows)))
        return BLK_MEMORY_BUDGET;

    for (int32_t i = 0; i < n; ++i) {
        const int64_t at = start + i;
        const int32_t col = int32_t(at % across), row = int32_t(at / across);
        const int32_t e = encoding == 1 ? placePixels(img, col, row, tiles.data() + size_t(i) * kTileBytes)
                                        : placeFill(img, col, row, getLE32(data.data() + size_t(i) * 4));
        if (e) return e;
        ++count;
    }
    return BLK_OK;
}

// ---- text ----

// Style bits of a stored character; the font's own bits are in the order
// Layer.h names them (bold, italic, underline, strike-out).
constexpr uint32_t kFileItalic = 1, kFileBold = 2, kFileUnderline = 4, kFileStrike = 8, kFileBorder = 16,
                   kFileOutline = 32, kFileAntialias = 128;
constexpr uint8_t kFontBold = 1, kFontItalic = 2, kFontUnderline = 4, kFontStrike = 8;
constexpr uint32_t kFontNameField = 124;

} // namespace

int32_t parseCharacterRecord(const uint8_t* rec, size_t size, uint32_t version, TEditTextData& c,
                             uint32_t& outlineLen) {
    if (size < characterRecordSize(version)) return BLK_SHORT_READ;
    ByteReader r(rec, size);
    c = TEditTextData{};
    c.FCharacter = char16_t(r.u16());
    const uint8_t nameLen = r.u8();
    // The name field holds 124 characters; a longer length would read the
    // fields behind it as the name.
    if (nameLen > kFontNameField) return QSI_NAME_LENGTH;
    c.FFontData.faceName.assign(reinterpret_cast<const char*>(rec + 3), nameLen);
    r.seek(127);
    c.FFontData.charSet = r.u8();
    r.seek(129);
    c.FFontData.size = r.u16();
    c.FFontData.FTextInfo = getTextMetrics(rec + 131);
    c.FFontData.FGlyphInfo = getGlyphMetrics(rec + 131 + TEXTMETRIC_SIZE);
    uint32_t style;
    r.seek(211);
    if (version == 1) {
        c.FStyleData.kerning = r.s32();
        c.FStyleData.leading = r.s32();
        style = r.u32();
        c.FStyleData.color.all = r.u32();
        outlineLen = r.u16();
    } else {
        // Signed: negative spacing pulls characters and lines together.
        c.FStyleData.kerning = int16_t(r.u16());
        c.FStyleData.leading = int16_t(r.u16());
        r.skip(2);
        style = r.u32();
        c.FStyleData.color.all = r.u32();
        outlineLen = r.u16();
    }
    uint8_t fs = 0;
    if (style & kFileItalic) fs |= kFontItalic;
    if (style & kFileBold) fs |= kFontBold;
    if (style & kFileUnderline) fs |= kFontUnderline;
    if (style & kFileStrike) fs |= kFontStrike;
    c.FFontData.style = fs;
    c.FStyleData.border = (style & kFileBorder) != 0;
    c.FStyleData.outline = (style & kFileOutline) != 0;
    c.FStyleData.antialias = (style & kFileAntialias) != 0;
    return BLK_OK;
}

void parseCharacterOutline(const uint8_t* p, uint32_t outlineLen, TEditTextData& c) {
    const size_t n = outlineLen / APPROXIMATE_CURVE_SIZE;
    c.outLine.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* q = p + i * APPROXIMATE_CURVE_SIZE;
        float f[4];
        for (int k = 0; k < 4; ++k) {
            const uint32_t v = getLE32(q + 4 * k);
            std::memcpy(&f[k], &v, 4);
        }
        c.outLine[i] = {{f[0], f[1]}, {f[2], f[3]}};
    }
}

namespace {

int32_t readCharacter(TStream& s, uint32_t version, TFontList& list) {
    const uint32_t fixed = 8 + characterRecordSize(version);
    uint8_t b[8 + 234];
    if (!s.ReadBuffer(b, fixed)) return BLK_SHORT_READ;
    if (const int32_t r = blockTagIs(b, QLCC_TAG)) return r;
    TEditTextData c;
    uint32_t outlineLen = 0;
    if (const int32_t r = parseCharacterRecord(b + 8, fixed - 8, version, c, outlineLen)) return r;
    if (int64_t(outlineLen) > s.Remaining()) return BLK_SHORT_READ;
    std::vector<uint8_t> outline(outlineLen);
    if (outlineLen && !s.ReadBuffer(outline.data(), outlineLen)) return BLK_SHORT_READ;
    parseCharacterOutline(outline.data(), outlineLen, c);
    list.add(std::move(c));
    return BLK_OK;
}

// Passes over the "QBEV" segments that follow a chunk that failed.
void skipSegments(TStream& s, int64_t streamSize) {
    for (;;) {
        const int64_t at = s.Position();
        uint8_t head[8];
        if (!s.ReadBuffer(head, sizeof head) || getLE32(head) != QBEV_TAG) {
            s.Seek(at, soBeginning);
            return;
        }
        const int64_t end = s.Position() + getLE32(head + 4);
        if (end > streamSize) {
            s.Seek(at, soBeginning);
            return;
        }
        s.Seek(end, soBeginning);
    }
}

// Passes over the runs and text blocks that follow a layer or mask block
// that was refused.
void skipRefusedParts(TStream& s, int64_t streamSize) {
    for (;;) {
        const int64_t at = s.Position();
        uint8_t head[8];
        if (!s.ReadBuffer(head, sizeof head)) {
            s.Seek(at, soBeginning);
            return;
        }
        const uint32_t tag = getLE32(head);
        const int64_t end = s.Position() + getLE32(head + 4);
        if ((tag != QBIM_TAG && tag != kTagQBMK && tag != QLTC_TAG && tag != QLCC_TAG) || end > streamSize) {
            s.Seek(at, soBeginning);
            return;
        }
        s.Seek(end, soBeginning);
    }
}

bool isSubBlock(uint32_t tag) {
    return tag == QBIM_TAG || tag == kTagQBMK || tag == QLTC_TAG || tag == QLCC_TAG || tag == QBEV_TAG;
}

} // namespace

std::string clampLayerName(const std::string& title) {
    return cutToUtf16Units(title, LAYER_MAX_NAME_UNITS);
}

bool pairLayerSets(CLayerMngr& layers) {
    std::vector<CLayerData*> open;
    bool ok = true;
    for (int32_t i = 0; i < layers.Count(); ++i) {
        CLayerData* l = layers.getLayer(i);
        l->FLayerSetPair = nullptr;
        if (l->LayerType() == ltSetBegin) {
            open.push_back(l);
        } else if (l->LayerType() == ltSetEnd) {
            if (open.empty()) {
                l->setLayerType(ltRaster);
                ok = false;
                continue;
            }
            l->FLayerSetPair = open.back();
            open.back()->FLayerSetPair = l;
            open.pop_back();
        }
    }
    for (CLayerData* l : open) l->setLayerType(ltRaster);
    return ok && open.empty();
}

// ======================================================================

int32_t readTileRuns(TStream& s, CLayerData& layer) {
    CBlockVMTC* img = layer.imageTC;
    if (!img) return QSI_LAYER_CREATE;
    const int64_t total = int64_t(img->repSize.x) * img->repSize.y;
    std::vector<uint8_t> data, tiles;
    int64_t rowsCharged = 0;
    for (int64_t at = 0; at < total;) {
        int32_t n = 0;
        if (const int32_t r = readTileRun(s, *img, at, n, data, tiles, rowsCharged)) return r;
        at += n;
    }
    return BLK_OK;
}

SBlkTextData parseTextHeader(const uint8_t* p) {
    ByteReader r(p, TEXT_HEADER_SIZE - 8);
    SBlkTextData t;
    t.pos.x = r.s32();
    t.pos.y = r.s32();
    t.box.x = r.s32();
    t.box.y = r.s32();
    t.box.w = r.s32();
    t.box.h = r.s32();
    t.count = r.u32();
    t.align = r.u16();
    t.vert = r.u16();
    t.ver = r.u32();
    t.textLength = r.u32();
    return t;
}

int32_t readTextBlock(TStream& s, CLayerData& layer) {
    uint8_t b[TEXT_HEADER_SIZE];
    if (!s.ReadBuffer(b, sizeof b)) return BLK_SHORT_READ;
    if (const int32_t r = blockTagIs(b, QLTC_TAG)) return r;
    const SBlkTextData t = parseTextHeader(b + 8);
    layer.FTextDstPos = t.pos;
    layer.FTextBox = t.box;
    const uint32_t count = t.count;
    const uint16_t align = t.align;
    const uint16_t vert = t.vert;
    const uint32_t ver = t.ver;
    const uint32_t textLength = t.textLength;
    auto list = std::make_unique<TFontList>();
    list->FAlign = align <= taRight ? TTextAlignType(align) : taLeft;
    list->FVert = vert != 0;
    layer.FTextList = std::move(list);
    if (ver >= 2) {
        if (int64_t(textLength) > s.Remaining()) return BLK_SEEK_FAILED;
        s.Seek(textLength, soCurrent);
        // The layer keeps its pixels, but its text is gone: the document
        // was read only in part.
        return QSI_TEXT_VERSION;
    }
    // Each character takes at least 240 bytes: a count beyond what remains
    // cannot be real.
    if (int64_t(count) * 240 > s.Remaining()) return BLK_SHORT_READ;
    for (uint32_t i = 0; i < count; ++i)
        if (const int32_t e = readCharacter(s, ver, *layer.FTextList)) return e;
    return BLK_OK;
}

namespace {

// The most the layout's pen may travel from the text's place: far below the
// 32-bit range its sums are made in.
constexpr int64_t kMaxTextReach = int64_t(1) << 28;

// Every step the layout can take with the characters' stored metrics,
// spacing and glyph boxes, summed: no pen position of the text lies further
// from its place than this.
int64_t layoutReach(const TFontList& list) {
    int64_t reach = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TEditTextData& c = *list.getTextData(i);
        const TEXTMETRICW& tm = c.FFontData.FTextInfo;
        const GLYPHMETRICS& gm = c.FFontData.FGlyphInfo;
        const int64_t steps[] = {tm.tmAscent,         tm.tmDescent,        tm.tmInternalLeading,
                                 tm.tmMaxCharWidth,   gm.gmptGlyphOriginX, gm.gmptGlyphOriginY,
                                 gm.gmCellIncX,       gm.gmCellIncY,       c.FStyleData.kerning,
                                 c.FStyleData.leading};
        for (const int64_t v : steps) reach += std::abs(v);
        reach += int64_t(gm.gmBlackBoxX) + int64_t(gm.gmBlackBoxY) + 8;
        if (reach > kMaxTextReach) return reach;
    }
    return reach;
}

// A text layer shows its text images, not its tiles: they are made again
// for the stored box, the glyphs from the outlines the file carries, so that
// the text draws alike where its fonts are not installed. A place, a box or
// metrics no text could have are refused before anything is made for them.
int32_t drawReadText(CLayerData& l) {
    const sBox b = l.FTextBox;
    const TPoint at = l.FTextDstPos;
    if (std::abs(int64_t(at.x)) > kMaxViewOffset || std::abs(int64_t(at.y)) > kMaxViewOffset ||
        std::abs(int64_t(b.x)) > kMaxViewOffset || std::abs(int64_t(b.y)) > kMaxViewOffset || b.w < 0 ||
        b.h < 0 || b.w > kMaxTextReach || b.h > kMaxTextReach)
        return BLK_BAD_CONTENT;
    if (l.FTextList && !textLayoutWithinReach(*l.FTextList)) return BLK_BAD_CONTENT;
    // A long line of large type may be wider than any layer; what it may
    // cost is the budget's to say. Five levels, each a quarter of the one
    // before.
    const int64_t level0 = int64_t((b.w + 15) & ~15) * int64_t((b.h + 15) & ~15) * 4;
    if (!chargeReadBudget(level0 + level0 / 3)) return BLK_MEMORY_BUDGET;
    // A glyph whose stored outline cannot be filled takes no room; the rest
    // of the text draws all the same.
    if (l.FTextList) renderGlyphs(*l.FTextList, false);
    l.drawTextIntoBox();
    return BLK_OK;
}

} // namespace

bool textLayoutWithinReach(const TFontList& list) {
    return layoutReach(list) <= kMaxTextReach;
}

int32_t readLayerBlock(TStream& s, TPaper& paper, uint32_t size, int32_t fileVersion,
                       IBlockProgress* progress) {
    if (size < LAYER_HEADER_SIZE) return BLK_BAD_SIZE;
    const uint32_t nameBytes = size - LAYER_HEADER_SIZE;
    if (nameBytes > LAYER_MAX_NAME_AREA) return QSI_NAME_LENGTH;
    uint8_t b[LAYER_HEADER_SIZE];
    if (!s.ReadBuffer(b, sizeof b)) return BLK_SHORT_READ;
    ByteReader r(b, sizeof b);
    const int32_t index = r.s32();
    const uint16_t flags = r.u16();
    const uint8_t mode = r.u8();
    const uint8_t trans = r.u8();
    r.skip(8); // tile size of the writer's image: the runs carry their own
    const int32_t across = r.s32(), down = r.s32();
    const int32_t w = r.s32(), h = r.s32();
    TPoint viewPos;
    viewPos.x = r.s32();
    viewPos.y = r.s32();
    r.skip(8); // view size: the paper's
    r.skip(4); // background: each run states its tiles' own
    r.skip(2); // name length: the area's size decides
    const uint16_t version = r.u16();
    const uint8_t dither = r.u8();
    const uint8_t groupLevel = r.u8();
    const uint8_t underClip = r.u8();
    const uint8_t layerType = r.u8();
    const uint32_t dizSeed = r.u32();
    const uint16_t linkID = r.u16();
    const uint8_t sheetColor = r.u8();
    const uint32_t customSheet = r.u32();
    if (version > 1) return BLK_BAD_VERSION;
    if (w < 1 || h < 1 || w > LAYER_FILE_MAX_SIDE || h > LAYER_FILE_MAX_SIDE ||
        across != (w + kTile - 1) / kTile || down != (h + kTile - 1) / kTile)
        return QSI_LAYER_SIZE;
    // A layer lies at most its own size away from the paper; anything
    // further is no picture and would overflow the coordinate sums.
    if (std::abs(int64_t(viewPos.x)) > kMaxViewOffset || std::abs(int64_t(viewPos.y)) > kMaxViewOffset)
        return QSI_LAYER_SIZE;
    if (mode >= LM_MAX_NUM || layerType >= ltMax || sheetColor > lscCustomRGB) return BLK_BAD_CONTENT;
    if (int64_t(nameBytes) > s.Remaining()) return BLK_SHORT_READ;
    if (!paper.layers().canAddLayer()) return QSI_LAYER_COUNT;
    // A layer's place in the list is never negative; the writer stores
    // where each layer stands.
    if (index < 0) return QSI_LAYER_CREATE;
    // A large grid is reserved whole and costs memory row by row as its
    // tiles get content (charged with the runs); under an address-space
    // limit the reservation itself is what counts.
    const int64_t gridCost =
        machineMemory().addressLimit > 0 ? layerGridCost(w, h) : layerGridFixedCost(w, h);
    if (!chargeReadBudget(gridCost)) return BLK_MEMORY_BUDGET;

    const int32_t idx =
        paper.CreateLayer(index, w, h, TLayerMode(mode), eLayerType(layerType), trans, (flags & 1) != 0);
    CLayerData* l = idx < 0 ? nullptr : paper.getLayerData(idx);
    if (!l || !l->imageTC) return QSI_LAYER_CREATE;
    l->viewPos = viewPos;
    // Every layer views the whole paper; the stored size only repeats it, and
    // a hostile one would make each preview walk millions of pixels.
    l->viewSize = paper.paperSize();
    l->setMaskProtected((flags & 2) != 0);
    l->setLayerType(eLayerType(layerType));
    if (!(flags & 0x80)) l->ChangeExpand();
    if (flags & 0x10) {
        l->ditherEnable = (flags & 0x20) != 0;
        l->dither = dither;
        l->setDitherState(dizSeed);
    }
    l->setGroupLevel(groupLevel);
    l->ChangeUnderLyrClip(underClip != 0);
    l->setLinkIndex(linkID);
    l->SetSheetColor(TLayerSheetColor(sheetColor), customSheet);

    std::string title;
    if (const int32_t e =
            fileVersion > 1 ? readWideString(s, nameBytes, title) : readAnsiString(s, nameBytes, title))
        return e;
    l->title = clampLayerName(title);
    if (progress) {
        char line[512];
        std::snprintf(line, sizeof line, kLoadingItemText, title.c_str());
        progress->setMsg2(line);
    }
    int32_t e = readTileRuns(s, *l);
    if (e == BLK_OK) {
        l->imageTC->shrinkMemory(false);
        l->updateMipmapCaches();
        l->resizePreview();
        l->updatePreview();
    }
    if (l->isTextLayer()) {
        e = readTextBlock(s, *l);
        if (e == BLK_OK) e = drawReadText(*l);
        // Text of a later version: the layer stays with its pixels and an
        // empty text, and the document reports that it was read in part.
        if (e == QSI_TEXT_VERSION) {
            if (progress) progress->stepIt();
            return e;
        }
    }
    if (e != BLK_OK) {
        // No half-read layer stays: its pixels would be partly the file's and
        // partly blank, and a hostile file could pile up large empty layers.
        paper.DeleteLayer(idx);
        return e;
    }
    if (progress) progress->stepIt();
    return e;
}

int32_t readDocumentBlocks(TStream& s, TPaper& paper, int32_t fileVersion, IBlockProgress* progress) {
    const int64_t streamSize = s.Size();
    int32_t r = BLK_OK;
    // The worst code any block gave: the last block may read well after an
    // earlier one failed, and the document is partial all the same.
    int32_t worst = BLK_OK;
    int32_t unknown = 0;
    uint32_t lastUnknown = 0;
    bool layerCountWarned = false, maskCountWarned = false;
    int64_t start = 0;
    uint32_t size = 0;
    // A block refused because its list is full: said once, however many
    // follow, and its runs are passed over rather than read as blocks of
    // their own. False when the block runs past the stream.
    const auto passOverRefused = [&](int32_t& code, bool& warned, const char* text) {
        if (!warned) showWarning(text);
        warned = true;
        worst = code;
        const int64_t end = start + 8 + int64_t(size);
        if (end > streamSize) {
            code = BLK_PAST_END;
            return false;
        }
        s.Seek(end, soBeginning);
        skipRefusedParts(s, streamSize);
        return true;
    };
    for (;;) {
        ProcessMessages();
        start = s.Position();
        if (start < 0 || start >= streamSize) break;
        uint8_t head[8];
        if (!s.ReadBuffer(head, sizeof head)) {
            r = BLK_SHORT_READ;
            break;
        }
        const uint32_t tag = getLE32(head);
        size = getLE32(head + 4);
        bool consumed = false; // the reader moved past the block itself
        bool passOver = false; // read well, but the loop moves past it by its size
        if (tag == QLYR_TAG) {
            r = readLayerBlock(s, paper, size, fileVersion, progress);
            if (r == BLK_MEMORY_BUDGET) break;
            if (r == QSI_LAYER_COUNT) {
                if (!passOverRefused(r, layerCountWarned, kLayerCountText)) break;
                continue;
            }
            if (r) warnBlock("レイヤー", r);
            // The layer and everything behind it were read; only its text was not.
            consumed = r == QSI_TEXT_VERSION;
        } else if (tag == QMSK_TAG) {
            r = loadMaskFile(s, paper, size, fileVersion, progress);
            if (r == BLK_MEMORY_BUDGET) break;
            if (r == MASK_ERR_INSERT && paper.masks() && paper.masks()->getMaskCount() >= MASK_COUNT_LIMIT) {
                if (!passOverRefused(r, maskCountWarned, kMaskCountText)) break;
                continue;
            }
            if (r) warnBlock("マスク", r);
        } else if (tag == QRLR_TAG) {
            int64_t chunkEnd = -1;
            r = readRulerChunk(s, paper.rulers(), size, paper.paperRect(), progress, &chunkEnd);
            if (r) {
                warnBlock("定規", r);
                // The record follows the part the size counts: go on behind it.
                consumed =
                    chunkEnd >= 0 && chunkEnd <= streamSize && s.Seek(chunkEnd, soBeginning) == chunkEnd;
            }
        } else if (tag == QRLI_TAG) {
            r = size == RULER_LIST_RECORD_SIZE ? readRulerActiveIndex(s, paper.rulers())
                                               : int32_t(BLK_BAD_SIZE);
            consumed = r == QSI_RULER_COUNT;
            if (r) warnBlock("定規", r);
        } else if (tag == QEVS_TAG || tag == QEVP_TAG) {
            // The recorder keeps the whole stream the head declares, charged
            // by the event reader: past the budget, nothing of the file stays.
            s.Seek(start, soBeginning);
            r = paper.recorder() ? loadDocumentEvents(s, *paper.recorder(), progress)
                                 : int32_t(EVC_ERR_NO_RECORDER);
            if (r == BLK_MEMORY_BUDGET) break;
            if (r) {
                showWarning("イベントデータ部の読み込みに失敗しました\rイベントは破棄されました。");
                if (paper.recorder()) paper.recorder()->stopRecording();
                // The chunk is passed over by its size, and so are the
                // segments behind it, rather than read as blocks of their own.
                const int64_t end = start + 8 + int64_t(size);
                if (end > streamSize) {
                    worst = r;
                    r = BLK_PAST_END;
                    break;
                }
                s.Seek(end, soBeginning);
                skipSegments(s, streamSize);
                consumed = true;
            }
        } else if (tag == kTagQTNL) {
            // The document's own thumbnail is for the open dialog: passed
            // over. Any other picture block does not belong here.
            uint8_t kind[4];
            passOver = size >= QTNL_DESCRIPTOR_SIZE && s.ReadBuffer(kind, sizeof kind) &&
                       getLE16(kind) == 1 && getLE16(kind + 2) == QTNL_CONTENT_IMAGE;
            r = passOver ? int32_t(BLK_OK) : int32_t(QSI_TOP_LEVEL_THUMBNAIL);
        } else if (isSubBlock(tag)) {
            r = QSI_SKIPPED;
        } else {
            r = BLK_BAD_TAG;
            ++unknown;
            lastUnknown = tag;
        }
        if (r != BLK_OK && r != QSI_SKIPPED) worst = r;
        if ((r == BLK_OK && !passOver) || consumed) continue;
        const int64_t end = start + 8 + int64_t(size);
        if (end > streamSize) {
            r = BLK_PAST_END;
            break;
        }
        if (s.Seek(end, soBeginning) != end) {
            r = BLK_SEEK_FAILED;
            break;
        }
    }
    if (unknown > 0) {
        char tagText[5] = {char(lastUnknown), char(lastUnknown >> 8), char(lastUnknown >> 16),
                           char(lastUnknown >> 24), 0};
        char line[256];
        std::snprintf(line, sizeof line, "%d個の未知のデータブロックを無視しました  (id = %s)", unknown,
                      tagText);
        showWarning(line);
    }
    return r != BLK_OK ? r : worst;
}

int32_t loadDocumentFile(TPaper& paper, const std::string& fileName, int32_t* blockCode) {
    if (blockCode) *blockCode = BLK_OK;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec)) return BLK_NO_FILE;
    const std::unique_ptr<TFileStream> s = createFileStream(fileName, fmOpenRead | fmShareDenyWrite);
    if (!s) return BLK_CANNOT_OPEN;
    return loadDocument(paper, *s, fileName, blockCode);
}

int32_t loadDocument(TPaper& paper, TStream& s, const std::string& fileName, int32_t* blockCode) {
    if (blockCode) *blockCode = BLK_OK;
    bool progressOpen = false;
    int32_t result = BLK_OK;
    try {
        SDocHeader h;
        if (const int32_t r = readDocumentHeader(s, h)) return r;
        if (h.width < 1 || h.height < 1) return DOC_ERR_TOO_LARGE;
        const int32_t total = ((h.flags & kHdrLayerCount) ? std::max<int32_t>(h.layerCount, 0) : 0) +
                              ((h.flags & kHdrMaskCount) ? std::max<int32_t>(h.maskCount, 0) : 0);
        const std::string base = std::filesystem::path(fileName).filename().string();
        char caption[1024];
        std::snprintf(caption, sizeof caption, "%sロード中 (%s)", "画像", base.c_str());
        uiServices().beginProgress(caption, total);
        progressOpen = true;

        TFlowImage* flow = paper.getActiveFlow();
        if (!paper.eventEditCreate(fileName, flow, h.width, h.height, h.dpi, (h.flags & kHdrHideCanvas) != 0,
                                   true))
            result = BLK_NO_MEMORY;
        if (result == BLK_OK) {
            TMergeStopGuard hold(paper);
            TPaperFileAccess::setVisBGPat(paper, (h.flags & kHdrBGPattern) != 0);
            paper.DeleteLayer(0);
            paper.changePaperColor(h.paperColor);
            if (paper.masks()) paper.masks()->deleteAll();
            CLoadProgress progress;
            CReadBudget budget(documentReadBudget(h.width, h.height, machineMemory()));
            int32_t r;
            {
                TReadBudgetScope scope(budget);
                r = readDocumentBlocks(s, paper, h.version, &progress);
            }
            CLayerMngr& layers = paper.layers();
            if (r == BLK_MEMORY_BUDGET) {
                // Nothing of such a file stays: what was read is dropped, and
                // the blank document has no name to be saved over.
                result = r;
                layers.deleteAll();
                if (paper.masks()) paper.masks()->deleteAll();
                if (CEventMngr* rec = paper.recorder()) {
                    rec->stopRecording();
                    rec->clearStore();
                    rec->addSegment();
                }
                if (TRulerMngr* rulers = paper.rulers())
                    while (rulers->Count() > 0 && rulers->deleteAt(rulers->Count() - 1)) {
                    }
                paper.CreateLayer(0, LM_STD, 255, true);
                if (paper.masks()) paper.masks()->setCurIndex(0);
                TPaperFileAccess::setFileName(paper, std::string());
                if (blockCode) *blockCode = r;
                showWarning(kMemoryBudgetText);
            } else {
                int32_t partial = r;
                if (!pairLayerSets(layers) && partial == BLK_OK) partial = BLK_BAD_CONTENT;
                if (partial) {
                    char line[256];
                    std::snprintf(line, sizeof line, "読み込み中にエラーが検出されました (err=%d)", partial);
                    if (partial == BLK_NO_MEMORY)
                        showWarning(std::string(line) + "\r" + kLoadNoMemoryText);
                    else
                        showWarning(line);
                    // A partial document must never replace the file it came
                    // from: without a name, the next save asks for one.
                    TPaperFileAccess::setFileName(paper, std::string());
                }
                if (blockCode) *blockCode = partial;
                if (h.flags & kHdrLayerTotal) layers.totalNum = docCounterValue(h.layerTotalNum);
                if (paper.getLayerCount() == 0) paper.CreateLayer(0, LM_STD, 255, true);
                if (CMaskMngr* masks = paper.masks()) {
                    if (h.flags & kHdrMaskTotal) masks->resetTotalNum(docCounterValue(h.maskTotalNum));
                    if (masks->getMaskCount() > 0) {
                        masks->setCurIndex(std::min<int32_t>(std::max<int32_t>(h.currentMask, 0),
                                                             masks->getMaskCount() - 1));
                        TPaperFileAccess::setVisMask(paper, (h.flags & kHdrVisMask) != 0);
                        TPaperFileAccess::setEnbMask(paper, (h.flags & kHdrEnbMask) != 0);
                    } else {
                        masks->resetTotalNum(0);
                        masks->insertMask(0);
                        masks->setCurIndex(0);
                    }
                }
                // A list record ahead of its rulers keeps its index unclamped, and
                // the next save would store a ruler that is not there.
                if (TRulerMngr* rulers = paper.rulers(); rulers && rulers->Count() > 0)
                    rulers->setActiveIndex(rulers->activeIndex());
                paper.EventLayerActive(flow, std::min<int32_t>(h.activeLayer, paper.getLayerCount() - 1));
                paper.eventBeginRecording();
                paper.setLastUpdateRect(paper.paperRect());
            }
        }
    } catch (const std::bad_alloc&) {
        // Out of memory has one code on every road, whichever allocation
        // gave up.
        result = BLK_NO_MEMORY;
    } catch (const std::exception&) {
        result = BLK_EXCEPTION;
    }
    if (progressOpen) uiServices().endProgress();
    return result;
}
