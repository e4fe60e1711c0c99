// The native document file: a document of raster, text and set layers,
// masks and recorded events saved, loaded and saved again byte for byte; the
// layer block laid out by hand; every code of the reader from a crafted file;
// a save whose writes fail leaving the previous file; a partial load that
// gives up the file name.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Paper_testSupport.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/docHeader.h"
#include "document/mask2.h"
#include "document/qsiFile.h"
#include "events/evntChunk.h"
#include "events/evntMngr.h"
#include "image/vch.h"
#include "image/vtc.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "rulers/ParallelRuler.h"
#include "rulers/rulerMngr.h"
#include "rulers/rulerRecord.h"
#include "support/BlockTestSupport.h"
#include "support/RulerTestSupport.h"
#include "support/TempDir.h"
#include "text/FontContext.h"

namespace {

// Running 64-bit hash: each byte is xored in and the state is then multiplied, so the order of the
// values counts as well as their content. v() hashes the object's own bytes, so it suits plain
// numbers; a struct with padding has to be turned into bytes first.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void add(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T> void v(T x) { add(&x, sizeof x); }
    void s(const std::string& t) { add(t.data(), t.size()); }
};

// Everything the file stores, read through the model: two documents that
// hash alike hold the same layers, masks, flags and events.
uint64_t documentHash(TPaper& p) {
    // The order of the calls below is part of the result. Two hashes compare only when both come
    // from this function, and a field the model stores but this function does not read can differ
    // unnoticed.
    Fnv f;
    f.v(p.paperSize().x);
    f.v(p.paperSize().y);
    f.v(p.paperDPI());
    f.v(p.canvasColor());
    f.v(p.isCanvasColorVisible());
    f.v(p.isBGPatternVisible());
    f.v(p.ActiveLayer());
    CLayerMngr& lm = p.layers();
    f.v(lm.Count());
    for (int32_t i = 0; i < lm.Count(); ++i) {
        const CLayerData& l = *lm.getLayer(i);
        f.s(l.title);
        f.v(uint8_t(l.Mode()));
        f.v(l.Opacity());
        f.v(l.Visible());
        f.v(l.MaskProtected());
        f.v(uint8_t(l.LayerType()));
        f.v(l.viewPos.x);
        f.v(l.viewPos.y);
        f.v(l.groupLevel);
        f.v(l.FClipped);
        f.v(l.linkIndex);
        f.v(l.ditherEnable);
        f.v(l.dither);
        f.v(l.FIsExpand);
        f.v(uint8_t(l.FSheetColor.SheetColor));
        f.v(l.FSheetColor.CustomSheetColor);
        // Only whether a partner exists goes in. The pointer itself is an address and differs
        // between two equal documents.
        f.v(l.FLayerSetPair != nullptr);
        const CBlockVMTC& img = *l.imageTC;
        f.v(img.imageSize.x);
        f.v(img.imageSize.y);
        // Pixels are read by coordinate, so two images that look alike hash alike however their
        // tiles are kept in memory, for instance one filled with a colour and one with stored
        // pixels.
        for (int32_t y = 0; y < img.imageSize.y; ++y)
            for (int32_t x = 0; x < img.imageSize.x; ++x) f.v(img.getColor(x, y));
        if (l.FTextList) {
            f.v(l.FTextDstPos.x);
            f.v(l.FTextBox.w);
            f.v(uint8_t(l.FTextList->FAlign));
            f.v(l.FTextList->FVert);
            for (int32_t c = 0; c < l.FTextList->Count(); ++c) {
                const TEditTextData& t = *l.FTextList->getTextData(c);
                f.v(t.FCharacter);
                f.s(t.FFontData.faceName);
                f.v(t.FFontData.size);
                f.v(t.FFontData.style);
                f.v(t.FStyleData.color.all);
                f.v(t.FStyleData.kerning);
                f.v(t.FStyleData.border);
                // The metrics go through the same kind of byte form the file uses, so padding
                // inside the two structs cannot make equal records hash differently.
                uint8_t m[TEXTMETRIC_SIZE + GLYPHMETRICS_SIZE];
                putTextMetrics(m, t.FFontData.FTextInfo);
                putGlyphMetrics(m + TEXTMETRIC_SIZE, t.FFontData.FGlyphInfo);
                f.add(m, sizeof m);
                f.v(t.outLine.size());
                for (const SApproximateCurve& k : t.outLine) f.add(&k, sizeof k);
            }
        }
    }
    CMaskMngr& mm = *p.masks();
    f.v(mm.getMaskCount());
    f.v(mm.curIndex);
    for (int32_t i = 0; i < mm.getMaskCount(); ++i) {
        const CMaskData& m = *mm.getMask(i);
        f.s(m.title);
        f.v(m.hasMask());
        // A mask without a bitmap adds its title and the false flag and nothing more; maskTC is
        // not touched for it.
        if (!m.hasMask()) continue;
        for (int32_t y = 0; y < m.maskTC->imageSize.y; ++y)
            for (int32_t x = 0; x < m.maskTC->imageSize.x; ++x) f.v(m.maskTC->getColor(x, y));
    }
    CEventMngr& rec = *p.recorder();
    f.v(rec.eventCnt);
    f.v(rec.topEventPos);
    // The event bytes are compared as one block from position 0 up to topEventPos. With nothing
    // recorded the vector is empty and readData is not called.
    std::vector<uint8_t> ev(rec.topEventPos);
    if (!ev.empty()) rec.readData(0, ev.data(), uint32_t(ev.size()));
    f.add(ev.data(), ev.size());
    return f.h;
}

// Fills box with a pseudo-random pattern that depends on seed alone, so each run of the tests
// builds the same picture. The 32-bit product wraps by design.
void paint(CLayerData& l, uint32_t seed, const sBox& box) {
    uint32_t s = seed;
    for (int32_t y = box.y; y < box.y + box.h; ++y)
        for (int32_t x = box.x; x < box.x + box.w; ++x) {
            // The top bit is forced on, so a painted pixel is never zero and can always be told
            // from one that was left blank.
            s = s * 1664525u + 1013904223u;
            l.imageTC->setPixel(x, y, s | 0x80000000u);
        }
    // setPixel writes to the image directly, so the reduced copies are brought up to date once
    // after the whole box instead of per pixel.
    l.updateMipmapCaches();
}

// 100 x 40: a painted raster layer, a set holding a flat-coloured layer, a
// text layer, two masks (one painted), some recorded events.
std::unique_ptr<TPaper> makeRichDocument() {
    // Builds the layers from the bottom up. The final order is base at 0, the set's begin at 1,
    // inner at 2, the set's other end at 3 and the text layer at 4, and several tests address
    // layers by these numbers.
    auto p = makeNewPicture(100, 40);
    TFlowImage* flow = p->getActiveFlow();
    CLayerMngr& lm = p->layers();
    CLayerData& base = *lm.getLayer(0);
    base.title = "下地";
    // The box covers x 3 to 62 and y 5 to 34. It starts and ends off the 32-pixel tile borders and
    // reaches into the second tile row, so partly painted tiles are stored too.
    paint(base, 7, sBox{3, 5, 60, 30});
    lm.InsertLayerSet(1, LM_STD, "set", true);
    // Position 2 lies between the two entries that InsertLayerSet made at 1 and 2, so the new
    // layer falls inside the set and the closing entry moves to 3.
    const int32_t inner = p->CreateLayer(2, 100, 40, LM_MUL, ltRaster, 128, true);
    CLayerData& in = *p->getLayerData(inner);
    in.title = "inner";
    in.setGroupLevel(1);
    in.ChangeUnderLyrClip(true);
    in.SetSheetColor(lscCustomRGB, 0x123456);
    in.ditherEnable = true;
    in.dither = 77;
    // A value of its own, so that the round trip can check it by number: it comes back as
    // dizRand.seed.
    in.setDitherState(4242);
    // x 64 is a tile border (2 x 32), so the two tile columns to the left stay unpainted while the
    // last two are filled, the fourth only up to the paper's edge at 100.
    paint(in, 9, sBox{64, 0, 36, 40});
    const int32_t t = p->CreateLayer(lm.Count(), 100, 40, LM_STD, ltText, 255, false);
    CLayerData& text = *p->getLayerData(t);
    text.title = "text";
    text.FTextDstPos = TPoint{10, 12};
    text.FTextBox = sBox{10, 12, 30, 14};
    text.FTextList = std::make_unique<TFontList>();
    text.FTextList->FAlign = taCenter;
    text.FTextList->FVert = true;
    for (char16_t ch : std::u16string(u"あB")) {
        TEditTextData c;
        c.FCharacter = ch;
        c.FFontData.faceName = "IPAGothic";
        c.FFontData.size = 24;
        c.FFontData.style = 1 | 4;
        c.FStyleData.kerning = -2;
        c.FStyleData.color.all = 0xFF112233u;
        c.FStyleData.border = true;
        // Metrics and outline as measured: every field its own value.
        c.FFontData.FTextInfo = {32, 28,   4,         8, 1,    12, 33,  400, 0, 96,
                                 96, u' ', u'\xFFE5', 0, u' ', 0,  255, 0,   7, 128};
        // The last number here and the outline points below depend on the character, so the two
        // records differ and swapping them in the file would change the hash. The second curve
        // returns to the start of the first, which closes the outline.
        c.FFontData.FGlyphInfo = {21, 22, -1, 25, 32, int16_t(ch)};
        c.outLine = {{{0.5f, 1.25f}, {-3.0f, float(ch)}}, {{-3.0f, float(ch)}, {0.5f, 1.25f}}};
        text.FTextList->add(c);
    }
    CMaskMngr& mm = *p->masks();
    // The mask is appended and then the indices are renumbered. The getMask(1) that follows relies
    // on a new picture starting with exactly one mask.
    mm.insertAt(mm.getMaskCount(), std::make_unique<CMaskData>(1, 100, 40));
    mm.renumberIndex();
    CMaskData& m = *mm.getMask(1);
    m.title = "mask";
    // The largest value is 69 * 3 + 39 = 246, so nothing wraps in the 8-bit cast. Columns 70 to 99
    // stay as they were, which gives the mask both painted and untouched tiles.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 70; ++x) m.maskTC->setPixel(x, y, uint8_t(x * 3 + y));
    mm.setCurIndex(1);
    // Moves the active layer to inner, so the stored active index is one that was chosen and not
    // just what the last insertion left.
    p->EventLayerActive(flow, inner);
    CEventMngr& rec = *p->recorder();
    const uint8_t payload[4] = {1, 2, 3, 4};
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(rec.writeEventPacket(EVG_LAYER, 3, payload, 4));
    return p;
}

// A document that has no picture yet: isReady() stays false until a load gets past the file
// header, and the tests use this to see that a refused header changed nothing.
std::unique_ptr<TPaper> emptyDocument() {
    return std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
}

// ---- hand-built files ----

std::vector<uint8_t> docHeader(int32_t w, int32_t h, int32_t version = 2, uint32_t flags = 0) {
    // Builds the tag, the size and a 48-byte body, 56 bytes in all. The size field counts the body
    // only, not the 8 bytes of tag and size. The caption counters at file offsets 42 and 46 fall
    // in the zeros at the end.
    ByteWriter b;
    b.bytes("QPIM", 4);
    b.u32(48);
    b.s32(w);
    b.s32(h);
    b.s32(version);
    b.u32(0);
    b.u32(flags);
    b.u32(0x00FFFFFF);
    b.zeros(24);
    return b.data();
}

// Describes one layer block. The defaults give a block that loads on the 100 x 40 paper, so a case
// names just the field it wants to spoil.
struct LayerSpec {
    int32_t index = 0;
    int32_t w = 100, h = 40;
    // -1 means the tile counts are worked out from w and h; any other value is written as given,
    // even when it contradicts the size.
    int32_t across = -1, down = -1;
    int32_t viewX = 0, viewY = 0, viewW = 0, viewH = 0;
    uint16_t version = 0;
    uint8_t mode = 3; // LM_STD
    uint8_t type = 0;
    // "L" in UTF-16, low byte first, followed by two zero bytes. With a version 1 document the
    // same field is read as 8-bit text.
    std::vector<uint8_t> name{'L', 0, 0, 0};
    // When not negative, this goes into the size field while the block keeps its real length, so
    // the stated and the actual size disagree.
    int32_t sizeOverride = -1;
};

std::vector<uint8_t> layerBlock(const LayerSpec& s) {
    ByteWriter b;
    b.bytes("QLYR", 4);
    // The fixed fields add up to 72 bytes and the name area follows them. With the default name
    // the size is 72 + 4 = 76 and the block takes 84 bytes with its tag and size.
    b.u32(s.sizeOverride >= 0 ? uint32_t(s.sizeOverride) : 72 + uint32_t(s.name.size()));
    b.s32(s.index);
    // The same flags that writeLayerBlock sets for a fresh layer, except for 0x10.
    b.u16(1 | 0x80);
    b.u8(s.mode);
    b.u8(255);
    b.s32(32);
    b.s32(32);
    // Tile counts round up: (100 + 31) / 32 = 4 across and (40 + 31) / 32 = 2 down, so the default
    // layer has eight tiles.
    b.s32(s.across >= 0 ? s.across : (s.w + 31) / 32);
    b.s32(s.down >= 0 ? s.down : (s.h + 31) / 32);
    b.s32(s.w);
    b.s32(s.h);
    b.s32(s.viewX);
    b.s32(s.viewY);
    b.s32(s.viewW);
    b.s32(s.viewH);
    b.u32(0);
    b.u16(uint16_t(s.name.size()));
    b.u16(s.version);
    b.u8(255);
    b.u8(0);
    b.u8(0);
    b.u8(s.type);
    b.u32(1);
    b.u16(0);
    b.u8(0);
    b.u32(0);
    b.u8(0);
    b.bytes(s.name.data(), s.name.size());
    return b.data();
}

// Builds one run of tiles. Encoding 1 carries packed pixels and encoding 2 one 32-bit colour per
// tile. The geometry, the unpacked length and the block size can each be overridden, so a case can
// break one relation and keep the others intact.
std::vector<uint8_t> run(uint32_t encoding, int32_t n, const std::vector<uint8_t>& data,
                         int64_t unpacked = -1, int32_t tw = 32, int32_t th = 32, int64_t sizeOverride = -1) {
    ByteWriter b;
    b.bytes("QBIM", 4);
    // Rounds the data up to a multiple of four: 41 bytes get 3 more, 40 get none. The outer mask
    // turns the 4 of the even case into 0.
    const uint32_t pad = (4 - (data.size() & 3)) & 3;
    b.u32(sizeOverride >= 0 ? uint32_t(sizeOverride) : uint32_t(32 + data.size() + pad));
    b.s32(tw);
    b.s32(th);
    b.u32(encoding);
    b.s32(n);
    // This is the length before padding, so an unpacker is not handed the zeros at the end. For
    // fill runs both length fields are 0, since the count alone gives their size.
    b.u32(encoding == 1 ? uint32_t(data.size()) : 0);
    // A 32 x 32 tile of 4-byte pixels takes 4096 bytes. The product is formed in 64 bits and cut
    // only when stored, so a huge count leaves its low 32 bits in the field just as a wrapped
    // product would.
    b.u32(encoding == 1 ? uint32_t(unpacked >= 0 ? unpacked : int64_t(n) * 4096) : 0);
    b.zeros(8);
    b.bytes(data.data(), data.size());
    b.zeros(pad);
    return b.data();
}

// The data of an encoding 2 run: n copies of one colour, four bytes each.
std::vector<uint8_t> fills(int32_t n, uint32_t colour) {
    ByteWriter b;
    for (int32_t i = 0; i < n; ++i) b.u32(colour);
    return b.data();
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A block whose size field is true and whose body is all zeros. A body of 0 gives a bare tag and
// size, which is still a complete block.
std::vector<uint8_t> block(const char* tag, uint32_t bodySize) {
    ByteWriter b;
    b.bytes(tag, 4);
    b.u32(bodySize);
    b.zeros(bodySize);
    return b.data();
}

// Loads bytes as a file; the load's code, the block code and the warnings.
struct Loaded {
    // Both codes start at -1, so a code the loader never set shows up as a mismatch in the
    // comparisons.
    int32_t code = -1;
    int32_t blockCode = -1;
    std::vector<std::string> warnings;
    std::unique_ptr<TPaper> paper;
};
// Goes through a real file so that opening it and taking over its name are covered too. The scope
// has to exist before the load, because the warnings are collected there, and they are copied out
// before it ends.
Loaded loadBytesAsFile(const std::vector<uint8_t>& bytes) {
    TempDir dir;
    const std::string path = dir.file("d.qsi");
    writeFileBytes(path, bytes);
    ScopedUiServices scope;
    Loaded out;
    out.paper = emptyDocument();
    out.code = loadDocumentFile(*out.paper, path, &out.blockCode);
    out.warnings = scope.ui.warnings;
    return out;
}

} // namespace

// The two comparisons back each other up. A field the writer leaves out would be missing from both
// files and only the hash would notice; a field the hash does not read but the loader drops makes
// the second file differ.
TEST(QsiFile, SaveLoadSaveGivesTheSameBytesAndTheSameDocument) {
    TempDir dir;
    auto a = makeRichDocument();
    const std::string f1 = dir.file("a.qsi"), f2 = dir.file("b.qsi");
    ASSERT_EQ(saveDocumentFile(*a, f1), BLK_OK);
    ScopedUiServices scope;
    auto b = emptyDocument();
    int32_t blockCode = -1;
    ASSERT_EQ(loadDocumentFile(*b, f1, &blockCode), BLK_OK);
    EXPECT_EQ(blockCode, BLK_OK);
    EXPECT_TRUE(scope.ui.warnings.empty());
    // A load without any block error takes over the file name. The partial loads further down
    // leave it empty.
    EXPECT_EQ(b->fileName(), f1);
    EXPECT_EQ(documentHash(*b), documentHash(*a));
    ASSERT_EQ(saveDocumentFile(*b, f2), BLK_OK);
    EXPECT_EQ(readFileBytes(f1), readFileBytes(f2));

    // A few things the hash folds in, checked plainly.
    CLayerMngr& lm = b->layers();
    // Five entries, since a set takes two: base, set begin, inner, set end, text.
    ASSERT_EQ(lm.Count(), 5);
    EXPECT_EQ(lm.getLayer(1)->LayerType(), ltSetBegin);
    EXPECT_EQ(lm.getLayer(1)->FLayerSetPair, lm.getLayer(3));
    EXPECT_EQ(lm.getLayer(2)->title, "inner");
    EXPECT_EQ(lm.getLayer(2)->dizRand.seed, 4242u);
    EXPECT_EQ(lm.getLayer(4)->FTextList->Count(), 2);
    // From the mask's pattern at x 20, y 10: 20 * 3 + 10 = 70.
    EXPECT_EQ(b->masks()->getMask(1)->maskTC->getColor(20, 10), uint8_t(70));
    EXPECT_EQ(b->recorder()->eventCnt, a->recorder()->eventCnt);
}

TEST(QsiFile, LayerBlockByHand) {
    auto p = makeNewPicture(100, 40);
    CLayerData& l = *p->getLayerData(0);
    // The stored length is two bytes per UTF-16 unit plus one, and the area is that length rounded
    // up to four: "ab" gives 5 and an area of 8, an empty title gives 1 and an area of 4.
    struct Case {
        const char* title;
        uint16_t nameLength;
        std::vector<uint8_t> area;
    } cases[] = {
        {"ab", 5, {'a', 0, 'b', 0, 0, 0, 0, 0}},
        {"", 1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        l.title = c.title;
        uint32_t total = 0;
        TMemoryStream none;
        // Given a place for the total, the function only measures and the stream stays empty.
        // Given a null pointer it writes. The measured total has to match the bytes written, or
        // the size of an enclosing structure would be wrong.
        EXPECT_EQ(writeLayerBlock(none, l, &total), BLK_OK);
        EXPECT_EQ(none.Size(), 0);
        TMemoryStream s;
        ASSERT_EQ(writeLayerBlock(s, l, nullptr), BLK_OK);
        const std::vector<uint8_t> b = bytesOf(s);
        ASSERT_EQ(b.size(), total);
        // 80 is the tag and size (8) plus the fixed fields (72). The size field checked below
        // leaves out the first 8.
        EXPECT_EQ(b.size(), 80 + c.area.size());
        EXPECT_EQ(std::memcmp(b.data(), "QLYR", 4), 0);
        EXPECT_EQ(getLE32(&b[4]), 72 + c.area.size());
        // The offsets from here on count from the start of the body, after the tag and the size.
        const uint8_t* h = &b[8];
        EXPECT_EQ(getLE16(h + 4), 0x10 | 1 | 0x80); // visible, dither fields, expanded
        EXPECT_EQ(h[6], uint8_t(LM_STD));
        EXPECT_EQ(getLE32(h + 8), 32u);
        EXPECT_EQ(getLE32(h + 16), 4u); // 100 / 32 rounded up
        EXPECT_EQ(getLE32(h + 20), 2u);
        EXPECT_EQ(getLE32(h + 24), 100u);
        EXPECT_EQ(getLE32(h + 28), 40u);
        EXPECT_EQ(getLE16(h + 52), c.nameLength);
        EXPECT_EQ(getLE16(h + 54), 0); // LM_STD is among the first four modes
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 80, b.end()), c.area);
    }
}

TEST(QsiFile, RunsOfAnyLengthCoverTheSameTiles) {
    // 100 x 40: 4 x 2 tiles; one run of 8 and runs of 3, 3 and 2 read alike.
    std::vector<uint8_t> tiles(8 * 4096);
    // i * 7 alone repeats every 256 bytes, which would make all eight tiles equal. Adding the tile
    // number (i >> 12) makes each one different, so a tile put in the wrong place is seen.
    for (size_t i = 0; i < tiles.size(); ++i) tiles[i] = uint8_t(i * 7 + (i >> 12));
    auto part = [&](size_t first, size_t n) {
        return std::vector<uint8_t>(tiles.begin() + first * 4096, tiles.begin() + (first + n) * 4096);
    };
    const auto one = loadBytesAsFile(cat({docHeader(100, 40), layerBlock({}), run(1, 8, packBytes(tiles))}));
    // Tiles 0 to 2 come packed, 3 to 5 as fills and 6 and 7 packed again. The next run has to
    // continue at the tile after the last one, across a change of encoding and across the row
    // border between tiles 3 and 4.
    const auto three =
        loadBytesAsFile(cat({docHeader(100, 40), layerBlock({}), run(1, 3, packBytes(part(0, 3))),
                             run(2, 3, fills(3, 0x80402010u)), run(1, 2, packBytes(part(6, 2)))}));
    ASSERT_EQ(one.blockCode, BLK_OK);
    ASSERT_EQ(three.blockCode, BLK_OK);
    const CBlockVMTC& a = *one.paper->getLayerData(0)->imageTC;
    const CBlockVMTC& b = *three.paper->getLayerData(0)->imageTC;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            // Tiles run along the rows, four to a row. Pixel (40, 35) lies in tile 1 * 4 + 1 = 5,
            // at byte 5 * 4096 + (3 * 32 + 8) * 4 = 20896. As a tile from 3 to 5 it is the fill
            // colour in the second document.
            const int32_t tile = (y / 32) * 4 + x / 32;
            const size_t at = size_t(tile) * 4096 + size_t((y % 32) * 32 + x % 32) * 4;
            const uint32_t want = getLE32(&tiles[at]);
            ASSERT_EQ(a.getColor(x, y), want) << x << "," << y;
            ASSERT_EQ(b.getColor(x, y), tile >= 3 && tile < 6 ? 0x80402010u : want) << x << "," << y;
        }
}

TEST(QsiFile, EveryCodeFromACraftedFile) {
    const auto hdr = docHeader(100, 40);
    const auto ok1 = fills(8, 0);
    // The header alone decides the load's code; whatever goes wrong after it shows up in blockCode
    // while the load answers BLK_OK. A later bad block replaces the code of an earlier one: a
    // layer of version 2 alone gives BLK_BAD_VERSION, but followed by its run, which then stands
    // outside any layer, it gives QSI_SKIPPED.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t code;      // of the load
        int32_t blockCode; // of the blocks (when the header passed)
    } cases[] = {
        {"short header", std::vector<uint8_t>(hdr.begin(), hdr.begin() + 30), BLK_SHORT_READ, 0},
        {"wrong header tag", cat({block("QPIX", 48)}), BLK_BAD_TAG, 0},
        {"wrong header size", cat({block("QPIM", 44), std::vector<uint8_t>(4)}), BLK_BAD_SIZE, 0},
        {"version 3", docHeader(100, 40, 3), BLK_BAD_VERSION, 0},
        {"width 10001", docHeader(10001, 40), DOC_ERR_TOO_LARGE, 0},
        {"width 0", docHeader(0, 40), DOC_ERR_TOO_LARGE, 0},
        {"run at top level", cat({hdr, run(2, 8, ok1)}), BLK_OK, QSI_SKIPPED},
        {"thumbnail at top level", cat({hdr, block("QTNL", 8), block("QRLI", 4)}), BLK_OK, BLK_BAD_SIZE},
        {"thumbnail last", cat({hdr, block("QTNL", 8)}), BLK_OK, QSI_TOP_LEVEL_THUMBNAIL},
        {"unknown last", cat({hdr, block("ABCD", 4)}), BLK_OK, BLK_BAD_TAG},
        {"block past end", cat({hdr, std::vector<uint8_t>{'A', 'B', 'C', 'D', 200, 0, 0, 0}}), BLK_OK,
         BLK_PAST_END},
        {"truncated head", cat({hdr, std::vector<uint8_t>{'A', 'B'}}), BLK_OK, BLK_SHORT_READ},
        {"layer version 2", cat({hdr, layerBlock({.version = 2}), run(2, 8, ok1)}), BLK_OK, QSI_SKIPPED},
        {"layer version 2 alone", cat({hdr, layerBlock({.version = 2})}), BLK_OK, BLK_BAD_VERSION},
        {"layer block below its header",
         cat({hdr,
              [] {
                  // The size field says 60, less than the 72 bytes of fixed fields. The block is
                  // cut to 8 + 60 = 68 bytes so that it ends just where its size says, and the
                  // size is the only thing wrong with it.
                  auto b = layerBlock({.sizeOverride = 60});
                  b.resize(68);
                  return b;
              }()}),
         BLK_OK, BLK_BAD_SIZE},
        {"name area too long", cat({hdr, layerBlock({.sizeOverride = 72 + 70000})}), BLK_OK, BLK_PAST_END},
        {"layer too wide", cat({hdr, layerBlock({.w = 40000})}), BLK_OK, QSI_LAYER_SIZE},
        {"layer grid not its own", cat({hdr, layerBlock({.across = 9})}), BLK_OK, QSI_LAYER_SIZE},
        {"view far off the paper", cat({hdr, layerBlock({.viewX = 50000})}), BLK_OK, QSI_LAYER_SIZE},
        {"mode out of range", cat({hdr, layerBlock({.mode = 200})}), BLK_OK, BLK_BAD_CONTENT},
        {"tiles not 32", cat({hdr, layerBlock({}), run(2, 8, ok1, -1, 64, 64)}), BLK_OK, QSI_SKIPPED},
        {"empty run", cat({hdr, layerBlock({}), run(2, 0, {})}), BLK_OK, QSI_SKIPPED},
        {"encoding 3", cat({hdr, layerBlock({}), run(3, 8, ok1)}), BLK_OK, QSI_SKIPPED},
        {"run longer than the layer", cat({hdr, layerBlock({}), run(2, 9, fills(9, 0))}), BLK_OK,
         QSI_SKIPPED},
        {"unpacked not count x 4096",
         cat({hdr, layerBlock({}), run(1, 1, packBytes(std::vector<uint8_t>(4096)), 4000)}), BLK_OK,
         QSI_SKIPPED},
        {"count x 4096 wrapping 32 bits",
         cat({hdr, layerBlock({}), run(1, 0x40000001, packBytes(std::vector<uint8_t>(4096)), 4096)}), BLK_OK,
         QSI_SKIPPED},
        {"packed data that does not unpack",
         cat({hdr, layerBlock({}), run(1, 8, std::vector<uint8_t>(40, 7))}), BLK_OK, QSI_SKIPPED},
        {"ruler list without rulers counted",
         cat({hdr,
              [] {
                  // The record is complete, a count and 12 more bytes, but it announces two rulers
                  // and the file ends without one.
                  ByteWriter b;
                  b.bytes("QRLI", 4);
                  b.u32(16);
                  b.s32(2);
                  b.zeros(12);
                  return b.data();
              }()}),
         BLK_OK, QSI_RULER_COUNT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded l = loadBytesAsFile(c.bytes);
        EXPECT_EQ(l.code, c.code);
        // Once the header is refused there are no blocks to judge, so blockCode is not looked at
        // and the document must still be without a picture.
        if (c.code != BLK_OK) {
            // Nothing of the document changed.
            EXPECT_FALSE(l.paper->isReady());
            continue;
        }
        EXPECT_EQ(l.blockCode, c.blockCode);
        // However the blocks went, the document is whole: a layer and a mask.
        EXPECT_GE(l.paper->getLayerCount(), 1);
        EXPECT_GE(l.paper->masks()->getMaskCount(), 1);
        // The name is kept exactly when no block failed. A document read in part has no name, so a
        // plain save cannot replace the fuller file it came from.
        EXPECT_EQ(l.paper->fileName().empty(), c.blockCode != BLK_OK);
    }
}

TEST(QsiFile, ErrorsInsideTheRunsOfALayerAreReportedWithTheirCode) {
    const auto hdr = docHeader(100, 40);
    // The runs follow a valid layer block, so the failure happens while that layer is being read.
    // Lengths are judged before tile positions: nine tiles with only eight tiles' worth of
    // unpacked data give QSI_RUN_LENGTHS, and with the data complete QSI_TILE_OUTSIDE. In the wrap
    // case 0x40000001 * 4096 leaves 4096 in 32 bits, the very length the field states.
    struct Case {
        const char* what;
        std::vector<uint8_t> runs;
        int32_t code;
    } cases[] = {
        {"tiles not 32", run(2, 8, fills(8, 0), -1, 64, 64), QSI_TILE_GEOMETRY},
        {"empty run", run(2, 0, {}), QSI_EMPTY_RUN},
        {"encoding 3", run(3, 8, fills(8, 0)), QSI_ENCODING},
        {"unpacked not count x 4096", run(1, 1, packBytes(std::vector<uint8_t>(4096)), 4000),
         QSI_RUN_LENGTHS},
        {"32-bit wrap", run(1, 0x40000001, packBytes(std::vector<uint8_t>(4096)), 4096), QSI_RUN_LENGTHS},
        {"size below header", run(2, 8, fills(8, 0), -1, 32, 32, 16), BLK_BAD_SIZE},
        {"colour data beyond the block", run(2, 8, fills(8, 0), -1, 32, 32, 36), QSI_RUN_LENGTHS},
        {"not unpackable", run(1, 8, std::vector<uint8_t>(40, 7)), QSI_RUN_LENGTHS},
        // The layer has 4 x 2 tiles.
        {"more fills than the layer has tiles", run(2, 9, fills(9, 0)), QSI_TILE_OUTSIDE},
        {"more pixel tiles than the layer has",
         run(1, 9, packBytes(std::vector<uint8_t>(9 * 4096, 3)), 9 * 4096), QSI_TILE_OUTSIDE},
        {"more tiles than the layer, data short",
         run(1, 9, packBytes(std::vector<uint8_t>(9 * 4096)), 8 * 4096), QSI_RUN_LENGTHS},
        {"wrong tag", block("QBIX", 32), BLK_BAD_TAG},
        {"missing", {}, BLK_SHORT_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded l = loadBytesAsFile(cat({hdr, layerBlock({}), c.runs}));
        ASSERT_FALSE(l.warnings.empty());
        // The first warning carries the layer's own code. blockCode would not do here, since the
        // leftover run is met again at the top level and its code replaces the layer's.
        char want[128];
        std::snprintf(want, sizeof want, "レイヤーの読み込みに失敗しました (err=%d)", c.code);
        EXPECT_EQ(l.warnings.front(), want);
        // The layer that failed is not kept half-read; the document gets
        // its default layer instead.
        ASSERT_EQ(l.paper->getLayerCount(), 1);
        EXPECT_NE(l.paper->getLayerData(0)->title, "L");
        EXPECT_TRUE(l.paper->fileName().empty());
    }
}

TEST(QsiFile, StoredViewSizeGivesWayToThePaper) {
    // A hostile view size would make every preview walk millions of pixels.
    const Loaded l = loadBytesAsFile(
        cat({docHeader(100, 40), layerBlock({.viewX = -7, .viewY = 3, .viewW = 40000000, .viewH = 9}),
             run(2, 8, fills(8, 0))}));
    ASSERT_EQ(l.blockCode, BLK_OK);
    const CLayerData& layer = *l.paper->getLayerData(0);
    // The size comes from the 100 x 40 paper, not from the 40000000 x 9 in the block. The position
    // is kept as stored, also when negative; only one far off the paper, such as 50000, is
    // refused.
    EXPECT_EQ(layer.viewSize.x, 100);
    EXPECT_EQ(layer.viewSize.y, 40);
    EXPECT_EQ(layer.viewPos.x, -7);
    EXPECT_EQ(layer.viewPos.y, 3);
}

// A list record read before its rulers cannot clamp its index to them; the
// loaded document still names a ruler it holds, and saves the same bytes
// however often it is loaded and saved.
TEST(QsiFile, RulerListAheadOfItsRulersLeavesAnActiveRulerInTheList) {
    const auto bytesOf = [](TMemoryStream& m) {
        return std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size());
    };
    TMemoryStream rulerChunks;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(writeRulerChunk(rulerChunks, TParallelData(false)), RULER_OK);
    const std::vector<uint8_t> rulers = bytesOf(rulerChunks);
    // One index below the range and one above it. With two rulers -1 settles on 0, the first, and
    // 7 on 1, the last.
    for (const int32_t active : {-1, 7}) {
        SCOPED_TRACE(active);
        const Loaded l = loadBytesAsFile(cat({docHeader(100, 40), rulerListRecord(0, active), rulers}));
        ASSERT_EQ(l.code, BLK_OK);
        const TRulerMngr& m = *l.paper->rulers();
        ASSERT_EQ(m.Count(), 2);
        EXPECT_EQ(m.activeIndex(), active < 0 ? 0 : 1);
        EXPECT_NE(m.getActiveData(), nullptr);

        TMemoryStream first;
        ASSERT_EQ(writeDocument(first, *l.paper), BLK_OK);
        const Loaded again = loadBytesAsFile(bytesOf(first));
        ASSERT_EQ(again.code, BLK_OK);
        TMemoryStream second;
        ASSERT_EQ(writeDocument(second, *again.paper), BLK_OK);
        // The comparison is between the two saves and not with the crafted bytes, whose index was
        // out of range and is replaced once the rulers are known.
        EXPECT_EQ(bytesOf(first), bytesOf(second));
    }
}

// The caption counters sit in signed 16-bit fields at 42 (layers) and 46
// (masks); a long session counts past them.
TEST(QsiFile, CaptionCountersKeepToTheirSixteenBitFields) {
    const auto bytesOf = [](TMemoryStream& m) {
        return std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size());
    };
    // Written as the field holds the counter, and read back the same.
    struct Written {
        int32_t counter;
        int16_t stored;
    } written[] = {{0, 0}, {12, 12}, {32767, 32767}, {32768, 32767}, {70000, 32767}, {-3, 0}};
    for (const Written& c : written) {
        SCOPED_TRACE(c.counter);
        auto p = makeNewPicture(100, 40);
        p->layers().totalNum = c.counter;
        // The masks get one more than the layers, so with 12 the fields hold 12 and 13 and a
        // mix-up of the two offsets would fail.
        p->masks()->resetTotalNum(c.counter + 1);
        TMemoryStream s;
        ASSERT_EQ(writeDocument(s, *p), BLK_OK);
        const std::vector<uint8_t> b = bytesOf(s);
        EXPECT_EQ(int16_t(getLE16(&b[42])), c.stored);
        EXPECT_EQ(int16_t(getLE16(&b[46])), docCounterField(c.counter + 1));
        const Loaded l = loadBytesAsFile(b);
        ASSERT_EQ(l.code, BLK_OK);
        // Compared with the stored value, not the one set above: a counter of 70000 comes back as
        // 32767.
        EXPECT_EQ(l.paper->layers().totalNum, c.stored);
        EXPECT_EQ(l.paper->masks()->totalNum, docCounterField(c.counter + 1));
    }
    // Fields as an older save left them, wrapped negative: the largest
    // value, so that the next captions follow the ones already given.
    struct Read {
        // The raw bits of the field. 0x9C40 is 40000 as it was counted, but -25536 when read as
        // signed; such a negative reading is turned into 32767.
        uint16_t field;
        int32_t counter;
    } reads[] = {{7, 7}, {32767, 32767}, {0x8000, 32767}, {0x9C40, 32767}, {0xFFFF, 32767}};
    auto p = makeNewPicture(100, 40);
    TMemoryStream s;
    ASSERT_EQ(writeDocument(s, *p), BLK_OK);
    for (const Read& c : reads) {
        SCOPED_TRACE(c.field);
        // A fresh copy of the saved bytes for each case, so the two patched fields are the only
        // difference from a good file.
        std::vector<uint8_t> b = bytesOf(s);
        putLE16(&b[42], c.field);
        putLE16(&b[46], c.field);
        const Loaded l = loadBytesAsFile(b);
        ASSERT_EQ(l.code, BLK_OK);
        EXPECT_EQ(l.paper->layers().totalNum, c.counter);
        EXPECT_EQ(l.paper->masks()->totalNum, c.counter);
        // The caption number is the counter plus one, so 32767 gives 32768. In memory the counter
        // is wider than its field and may pass the limit.
        std::string next;
        l.paper->layers().getNextCaption(next);
        EXPECT_EQ(next, std::string(kLayerCaptionText) + std::to_string(c.counter + 1));
    }
}

TEST(QsiFile, UnknownBlocksAreCountedInOneWarning) {
    const Loaded l =
        loadBytesAsFile(cat({docHeader(100, 40), block("ABCD", 4), block("EFGH", 0), block("IJKL", 8)}));
    EXPECT_EQ(l.blockCode, BLK_BAD_TAG);
    ASSERT_EQ(l.warnings.size(), 2u);
    // The three blocks share one message, which names the last one met. The second warning is the
    // closing one for the whole load.
    EXPECT_EQ(l.warnings[0], "3個の未知のデータブロックを無視しました  (id = IJKL)");
    EXPECT_EQ(l.warnings[1], "読み込み中にエラーが検出されました (err=16)");
}

TEST(QsiFile, OnlyAHeaderLoadsAsOneEmptyLayerAndOneMask) {
    // 10000 is the widest paper accepted, as 10001 is refused above. Having no blocks at all is
    // not an error, so there are no warnings and the file name is kept.
    const Loaded l = loadBytesAsFile(docHeader(10000, 3));
    EXPECT_EQ(l.code, BLK_OK);
    EXPECT_EQ(l.blockCode, BLK_OK);
    EXPECT_TRUE(l.warnings.empty());
    ASSERT_EQ(l.paper->getLayerCount(), 1);
    EXPECT_EQ(l.paper->getLayerData(0)->Mode(), LM_STD);
    EXPECT_EQ(l.paper->getLayerData(0)->Opacity(), 255);
    EXPECT_EQ(l.paper->masks()->getMaskCount(), 1);
    EXPECT_FALSE(l.paper->fileName().empty());
}

// The text is passed over, the layer stays with its pixels, and the
// document says that it was read only in part: it keeps no file name to be
// saved over.
TEST(QsiFile, TextOfALaterVersionIsSkippedAndNamesFollowTheFileVersion) {
    // A text block of 40 bytes: six 32-bit values, the count, two 16-bit fields, the form and a
    // length. The 12 bytes behind it lie outside the block's own size, so only the length tells
    // the reader how far to skip.
    ByteWriter text;
    text.bytes("QLTC", 4);
    text.u32(40);
    text.zeros(24);
    // Five characters are announced, but none may be read from a form the reader does not know.
    // The list ends up present and empty.
    text.u32(5);
    text.u16(0);
    text.u16(0);
    text.u32(2);  // a later text form
    text.u32(12); // its length
    text.zeros(12);
    const std::vector<uint8_t> name = {'a', 'b', 0, 0};
    for (int32_t version : {1, 2}) {
        const Loaded l =
            loadBytesAsFile(cat({docHeader(100, 40, version), layerBlock({.type = 1, .name = name}),
                                 run(2, 8, fills(8, 0x11223344)), text.data(), layerBlock({.index = 1}),
                                 run(2, 8, fills(8, 0))}));
        SCOPED_TRACE(version);
        EXPECT_EQ(l.code, BLK_OK);
        // The layer after the text loads well and does not clear the code: an error stays until
        // another one replaces it.
        EXPECT_EQ(l.blockCode, QSI_TEXT_VERSION);
        EXPECT_TRUE(l.paper->fileName().empty());
        ASSERT_EQ(l.warnings.size(), 2u);
        EXPECT_EQ(l.warnings[0], "レイヤーの読み込みに失敗しました (err=52)");
        EXPECT_EQ(l.warnings[1], "読み込み中にエラーが検出されました (err=52)");
        // The next layer is read where the skipped text ends.
        ASSERT_EQ(l.paper->getLayerCount(), 2);
        const CLayerData& layer = *l.paper->getLayerData(0);
        EXPECT_EQ(layer.imageTC->getColor(5, 5), 0x11223344u);
        ASSERT_TRUE(layer.FTextList);
        EXPECT_EQ(layer.FTextList->Count(), 0);
        // The same bytes: "ab" as 8-bit text, one UTF-16 character 0x6261 otherwise.
        EXPECT_EQ(layer.title, version == 1 ? "ab" : "\xE6\x89\xA1");
    }
}

TEST(QsiFile, MissingFileAndTextBeyondTheStream) {
    TempDir dir;
    auto p = emptyDocument();
    // The third argument may be left out when the caller does not want the block code.
    EXPECT_EQ(loadDocumentFile(*p, dir.file("none.qsi")), BLK_NO_FILE);
    EXPECT_FALSE(p->isReady());

    // A later text form whose length runs past the file cannot be passed over.
    ByteWriter text;
    text.bytes("QLTC", 4);
    text.u32(40);
    text.zeros(24);
    text.u32(0);
    text.u32(0);
    text.u32(2);
    // 1000 bytes are promised and the file ends right here, so there is no next block to go on to.
    text.u32(1000);
    const Loaded l = loadBytesAsFile(
        cat({docHeader(100, 40), layerBlock({.type = 1}), run(2, 8, fills(8, 0)), text.data()}));
    ASSERT_FALSE(l.warnings.empty());
    EXPECT_EQ(l.warnings.front(), "レイヤーの読み込みに失敗しました (err=10)");
}

TEST(QsiFile, FontNameLongerThanItsFieldIsRefused) {
    ByteWriter text;
    text.bytes("QLTC", 4);
    text.u32(40);
    text.zeros(24);
    text.u32(1);
    text.u16(0);
    text.u16(0);
    text.u32(1);
    text.u32(0);
    text.bytes("QLCC", 4);
    // The size of a version 1 character record with no outline. The rest is padded to the full 242
    // bytes, tag and size included, so the name length is the only thing wrong with the record.
    text.u32(234);
    text.u16('A');
    text.u8(200); // beyond the 124 characters of the field
    text.zeros(242 - 11);
    const Loaded l = loadBytesAsFile(
        cat({docHeader(100, 40), layerBlock({.type = 1}), run(2, 8, fills(8, 0)), text.data()}));
    ASSERT_FALSE(l.warnings.empty());
    EXPECT_EQ(l.warnings.front(), "レイヤーの読み込みに失敗しました (err=51)");
    EXPECT_NE(l.blockCode, BLK_OK);
}

TEST(QsiFile, FailedEventChunkIsPassedOverWithItsSegments) {
    // A segmented chunk whose one segment does not unpack, then a layer: the
    // segment is not read as a block of its own, the layer loads, and the
    // document keeps no file name.
    auto a = makeRichDocument();
    // The rich document has recorded events, so the chunk holds a segment that can be damaged.
    TMemoryStream ev;
    ASSERT_EQ(writeEventChunkSegmented(ev, *a->recorder(), 100, 40, -1, -1, nullptr), BLK_OK);
    std::vector<uint8_t> chunk = bytesOf(ev);
    // The xor flips all bits of the byte, so it changes whatever its value was. The chunk's sizes
    // are left alone, which is what allows the reader to step over the rest.
    chunk[56 + 28] ^= 0xFF; // the first packed byte
    LayerSpec second;
    second.index = 1;
    second.name = {'Z', 0, 0, 0};
    // The chunk stands between the two layers, so finding "Z" with its fill colour shows that
    // reading went on exactly at the chunk's end.
    const Loaded l = loadBytesAsFile(cat({docHeader(100, 40), layerBlock({}), run(2, 8, fills(8, 0)), chunk,
                                          layerBlock(second), run(2, 8, fills(8, 0x11223344u))}));
    EXPECT_EQ(l.blockCode, EVC_ERR_SEGMENT);
    ASSERT_EQ(l.paper->getLayerCount(), 2);
    EXPECT_EQ(l.paper->getLayerData(1)->imageTC->getColor(5, 5), 0x11223344u);
    // The events are given up as a whole; no part of the damaged chunk stays in the recorder.
    EXPECT_EQ(l.paper->recorder()->topEventPos, 0u);
    EXPECT_TRUE(l.paper->fileName().empty());
    EXPECT_EQ(l.warnings.front(), "イベントデータ部の読み込みに失敗しました\rイベントは破棄されました。");
}

TEST(QsiFile, SaveWhoseWritesFailLeavesThePreviousFile) {
    TempDir dir;
    const std::string path = dir.file("doc.qsi");
    auto small = makeNewPicture(40, 30);
    // Saved before the limit is lowered, so this file is complete and its bytes are the reference
    // for the check at the end.
    ASSERT_EQ(saveDocumentFile(*small, path), BLK_OK);
    const std::vector<uint8_t> before = readFileBytes(path);

    // Every write beyond 4 KiB fails (as on a full disk) while the larger
    // document is half-way written.
    auto big = makeRichDocument();
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Passing the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write returns an error instead, so this must come before the limit is
    // set.
    const auto prevHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again afterwards.
    lim.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    const int32_t r = saveDocumentFile(*big, path);
    // The limit holds for every file the process writes, so it is put back before any check runs,
    // and ahead of the signal handler, while passing it is still harmless.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, prevHandler);
    EXPECT_EQ(r, BLK_SHORT_WRITE);
    // The old bytes are whole, so the new ones cannot have been written over them directly; the
    // target changes only after a complete write.
    EXPECT_EQ(readFileBytes(path), before);
    // No temporary file stays behind.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u);
}

// A stream over a saved document that throws once reading has reached a
// byte: an allocation that gives up, or some other failure, part-way
// through the layers.
class ThrowingStream : public TMemoryStream {
public:
    // Writing the bytes leaves the position at the end, so it is set back to the start before the
    // loader reads.
    ThrowingStream(const std::vector<uint8_t>& bytes, int64_t at, bool outOfMemory)
        : m_at(at), m_outOfMemory(outOfMemory) {
        WriteBuffer(bytes.data(), int64_t(bytes.size()));
        Seek(0, soBeginning);
    }
    int64_t Read(void* buffer, int64_t count) override {
        // Looks at the end of the request, not its start. With m_at at 500, four bytes from 496
        // still pass and four from 497 throw, before any of them is delivered.
        if (Position() + count > m_at) {
            if (m_outOfMemory) throw std::bad_alloc();
            throw std::runtime_error("device gone");
        }
        return TMemoryStream::Read(buffer, count);
    }

private:
    int64_t m_at;
    bool m_outOfMemory;
};

TEST(QsiFile, ALoadThatRunsOutOfMemoryAnswersTheOutOfMemoryCode) {
    TempDir dir;
    const std::string path = dir.file("a.qsi");
    ASSERT_EQ(saveDocumentFile(*makeRichDocument(), path), BLK_OK);
    const std::vector<uint8_t> bytes = readFileBytes(path);
    struct Case {
        const char* name;
        bool outOfMemory;
        int32_t code;
    };
    // Both exceptions have to end as a return code of the load itself and none may reach the
    // caller. std::bad_alloc has its own code; the other one stands for any failure the loader
    // does not know.
    for (const Case& c :
         {Case{"out of memory", true, BLK_NO_MEMORY}, Case{"another exception", false, BLK_EXCEPTION}}) {
        SCOPED_TRACE(c.name);
        ScopedUiServices scope;
        // Half of the file is well past the 56 bytes of the document header, so the exception
        // comes while blocks are being read.
        ThrowingStream s(bytes, int64_t(bytes.size()) / 2, c.outOfMemory);
        auto b = emptyDocument();
        EXPECT_EQ(loadDocument(*b, s, path), c.code);
    }
}

namespace {

// One character block written from the record table: "A" in Arial 12, its
// metrics, kerning -4 and leading -6 (version 0: -3 and -5, 16 bits each),
// bold and anti-aliased, and an outline of two straight pieces.
std::vector<uint8_t> handCharacter(uint32_t version) {
    const float curves[8] = {0.5f, 1.0f, 3.25f, -2.0f, 3.25f, -2.0f, 0.5f, 1.0f};
    // One curve is two points of two floats, 16 bytes. Version 1 gets both curves and version 0
    // only the first, so the outline length differs between the two.
    const uint32_t outline = version == 1 ? 32 : 16;
    ByteWriter b;
    b.bytes("QLCC", 4);
    b.u32(characterRecordSize(version) + outline);
    b.u16('A');
    b.u8(5);
    b.bytes("Arial", 5);
    // The name field always takes 124 bytes: 5 for "Arial" and 119 zeros. The length byte before
    // it says how many of them count.
    b.zeros(119);
    b.u8(0);   // charset
    b.u8(0);   // unused
    b.u16(12); // points
    // TEXTMETRICW: eleven 32-bit fields, four characters, five bytes, padding.
    for (int32_t v : {16, 13, 3, 0, 1, 7, 21, 700, 0, 96, 96}) b.s32(v);
    for (uint16_t v : {0x20, 0xFFFC, 0x1F, 0x20}) b.u16(v);
    for (uint8_t v : {0, 255, 0, 7, 0, 0, 0, 0}) b.u8(v);
    // GLYPHMETRICS: black box, origin, cell increments.
    for (int32_t v : {7, 9, 1, 9}) b.s32(v);
    b.s16(8);
    b.s16(0);
    if (version == 1) {
        b.s32(-4);
        b.s32(-6);
        b.u32(0x82);
        b.u32(0xFF0000FFu);
        b.u16(uint16_t(outline));
        b.zeros(5);
    } else {
        // Spacing takes 16 bits each here, followed by two unused bytes, where version 1 has two
        // 32-bit values. That makes the record 232 bytes before the outline, against 234 in
        // version 1.
        b.s16(-3);
        b.s16(-5);
        b.zeros(2);
        b.u32(0x82);
        b.u32(0xFF0000FFu);
        b.u16(uint16_t(outline));
        b.zeros(5);
    }
    // Writes as many floats as the length field promises: 32 / 4 = 8 or 16 / 4 = 4.
    for (uint32_t i = 0; i < outline / 4; ++i) b.f32(curves[i]);
    return b.data();
}

// The head of a text block in the same layout as above, with the rich document's text position and
// box as its six values. The character blocks follow it directly, and count has to match their
// number.
std::vector<uint8_t> textHeader(uint32_t count, uint32_t version) {
    ByteWriter t;
    t.bytes("QLTC", 4);
    t.u32(40);
    for (int32_t v : {10, 12, 10, 12, 30, 14}) t.s32(v);
    t.u32(count);
    t.u16(0);
    t.u16(0);
    t.u32(version);
    t.u32(0);
    return t.data();
}

} // namespace

// Each character's metrics, spacing and outline come back as stored; the
// older record's spacing is signed.
TEST(QsiFile, CharacterRecordsFromTheRecordTable) {
    for (uint32_t version : {0u, 1u}) {
        SCOPED_TRACE(version);
        const Loaded l =
            loadBytesAsFile(cat({docHeader(100, 40), layerBlock({.type = 1}), run(2, 8, fills(8, 0)),
                                 textHeader(1, version), handCharacter(version)}));
        ASSERT_EQ(l.blockCode, BLK_OK);
        const TFontList& list = *l.paper->getLayerData(0)->FTextList;
        ASSERT_EQ(list.Count(), 1);
        const TEditTextData& c = *list.getTextData(0);
        EXPECT_EQ(c.FCharacter, u'A');
        EXPECT_EQ(c.FFontData.faceName, "Arial");
        EXPECT_EQ(c.FFontData.style, FONT_BOLD);
        EXPECT_TRUE(c.FStyleData.antialias);
        // Read as unsigned, the version 0 values would come out as 65533 and 65531 instead of -3
        // and -5.
        EXPECT_EQ(c.FStyleData.kerning, version == 1 ? -4 : -3);
        EXPECT_EQ(c.FStyleData.leading, version == 1 ? -6 : -5);
        const TEXTMETRICW want{16, 13,   3,      0,    1,    7, 21,  700, 0, 96,
                               96, 0x20, 0xFFFC, 0x1F, 0x20, 0, 255, 0,   7, 0};
        EXPECT_EQ(c.FFontData.FTextInfo, want);
        EXPECT_EQ(c.FFontData.FGlyphInfo, (GLYPHMETRICS{7, 9, 1, 9, 8, 0}));
        // A single open piece for version 0; version 1 adds the piece that leads back to the
        // start.
        std::vector<SApproximateCurve> outline = {{{0.5f, 1.0f}, {3.25f, -2.0f}}};
        if (version == 1) outline.push_back({{3.25f, -2.0f}, {0.5f, 1.0f}});
        EXPECT_EQ(c.outLine, outline);
        // The bytes are compared for version 1 only, the layout writeDocument produces. A version
        // 0 record is laid out differently and cannot come back byte for byte.
        if (version == 0) continue;
        // Written back, the character block is the hand-written one.
        TMemoryStream s;
        ASSERT_EQ(writeDocument(s, *l.paper), BLK_OK);
        const std::vector<uint8_t> written(s.Memory(), s.Memory() + s.Size());
        const std::vector<uint8_t> fixture = handCharacter(1);
        // Only the four-byte tag is searched for, so a record that differs somewhere is still
        // found and fails in the comparison below. The size check before it keeps std::equal from
        // reading past the end.
        const auto at = std::search(written.begin(), written.end(), fixture.begin(), fixture.begin() + 4);
        ASSERT_NE(at, written.end());
        ASSERT_GE(size_t(written.end() - at), fixture.size());
        EXPECT_TRUE(std::equal(fixture.begin(), fixture.end(), at));
    }
}

// An outline that would overflow its 16-bit length is left out whole,
// never cut or stored with a wrapped length.
TEST(QsiFile, OutlineTooLongForItsFieldIsNotStored) {
    auto p = makeRichDocument();
    CLayerData& text = *p->getLayerData(4);
    ASSERT_TRUE(text.FTextList);
    TEditTextData& c = *text.FTextList->getTextData(0);
    // 4096 curves of 16 bytes make 65536, one more than a 16-bit length can hold; cut to 16 bits
    // it would read as 0.
    c.outLine.assign(4096, SApproximateCurve{{1, 2}, {3, 4}});
    TMemoryStream s;
    ASSERT_EQ(writeDocument(s, *p), BLK_OK);
    const Loaded l = loadBytesAsFile(std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size()));
    ASSERT_EQ(l.blockCode, BLK_OK);
    const TFontList& back = *l.paper->getLayerData(4)->FTextList;
    ASSERT_EQ(back.Count(), 2);
    EXPECT_TRUE(back.getTextData(0)->outLine.empty());
    // The second character still has its outline, which shows that the record before it was
    // written with a size that matches its content. Of the first one only the outline is missing;
    // its metrics remain.
    EXPECT_EQ(back.getTextData(1)->outLine, text.FTextList->getTextData(1)->outLine);
    EXPECT_EQ(back.getTextData(0)->FFontData.FGlyphInfo, c.FFontData.FGlyphInfo);
}

// Opening a document takes its text from the file alone: with no font
// installed the records come back the same.
TEST(QsiFile, TextOpensTheSameWithoutAnyFont) {
    TempDir dir;
    auto a = makeRichDocument();
    const std::string path = dir.file("a.qsi");
    ASSERT_EQ(saveDocumentFile(*a, path), BLK_OK);
    // An empty directory is the only font directory the configuration names, so fontconfig finds
    // no font at all.
    std::filesystem::create_directories(dir.path() / "fonts");
    const std::string conf = dir.file("fonts.conf");
    {
        // The inner block closes the stream, so the configuration is completely on disk before
        // fontconfig reads it.
        std::ofstream f(conf);
        f << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (dir.path() / "fonts").string()
          << "</dir><cachedir>" << (dir.path() / "cache").string() << "</cachedir></fontconfig>\n";
    }
    const char* old = std::getenv("FONTCONFIG_FILE");
    // The value is copied, because the pointer from getenv may no longer be valid after setenv.
    // From then on old serves only to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
    // The changed variable has no effect until the font setup is read again.
    fontContext::reload();
    const bool noFonts = fontContext::families().empty();
    ScopedUiServices scope;
    auto b = emptyDocument();
    int32_t blockCode = -1;
    const int32_t code = loadDocumentFile(*b, path, &blockCode);
    // The environment is put back before any check. An ASSERT that fails leaves the function at
    // once and would otherwise keep the tests after it without fonts, so the results are only
    // stored up to here.
    if (old)
        setenv("FONTCONFIG_FILE", saved.c_str(), 1);
    else
        unsetenv("FONTCONFIG_FILE");
    fontContext::reload();
    EXPECT_TRUE(noFonts);
    ASSERT_EQ(code, BLK_OK);
    EXPECT_EQ(blockCode, BLK_OK);
    EXPECT_EQ(documentHash(*b), documentHash(*a));
    // Shows that the reload brought the fonts back for the tests that follow. The machine
    // therefore needs at least one installed font.
    EXPECT_FALSE(fontContext::families().empty());
}
