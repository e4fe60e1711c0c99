// A text layer read from a native document, written by hand from the record
// tables: its text images are made again for the stored box from the
// outlines the file carries, so that the text shows as saved; a place, a
// box or spacing no text could have is refused before anything is made for
// it, and the half-read layer does not stay; sizes and spacing beyond the
// font window are held to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Paper_testSupport.h"
#include "document/Layer.h"
#include "document/qsiFile.h"
#include "image/TrueCnvs.h"
#include "platform/Bytes.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "text/fontUty.h"

namespace {

std::vector<uint8_t> docHeader(int32_t w, int32_t h) {
    ByteWriter b;
    b.bytes("QPIM", 4);
    b.u32(48);
    b.s32(w);
    b.s32(h);
    b.s32(2); // version
    b.u32(0);
    b.u32(0); // flags
    b.u32(0x00FFFFFF);
    b.zeros(24);
    return b.data();
}

// A text layer of w x h at the paper's place, named "T", with one run of
// transparent tiles.
std::vector<uint8_t> textLayerBlock(int32_t w, int32_t h) {
    ByteWriter b;
    b.bytes("QLYR", 4);
    b.u32(72 + 4);
    b.s32(0);        // index
    b.u16(1 | 0x80); // visible, open
    b.u8(3);         // LM_STD
    b.u8(255);
    b.s32(32);
    b.s32(32);
    const int32_t across = (w + 31) / 32, down = (h + 31) / 32;
    b.s32(across);
    b.s32(down);
    b.s32(w);
    b.s32(h);
    b.zeros(16); // view position and size
    b.u32(0);
    b.u16(4); // name length
    b.u16(0); // version
    b.u8(255);
    b.u8(0);
    b.u8(0);
    b.u8(1); // ltText
    b.u32(1);
    b.u16(0);
    b.u8(0);
    b.u32(0);
    b.u8(0);
    b.bytes("T\0\0\0", 4);
    // One run of fills covering every tile.
    const int32_t n = across * down;
    b.bytes("QBIM", 4);
    b.u32(uint32_t(32 + 4 * n));
    b.s32(32);
    b.s32(32);
    b.u32(2); // fills
    b.s32(n);
    b.zeros(16);
    for (int32_t i = 0; i < n; ++i) b.u32(0x00FFFFFF);
    return b.data();
}

struct TextRecord {
    int32_t posX = 10, posY = 30;
    int32_t boxX = 10, boxY = 20, boxW = 12, boxH = 12;
    int32_t kerning = 0;
    int32_t leading = 0;
    uint16_t points = 12;
};

// The text block and one character: a 7 x 9 black box standing on the
// baseline (a 10 x 12 mask, eight subsamples each way), its outline the
// box's square in the mask's subsampled space.
std::vector<uint8_t> textBlock(const TextRecord& t) {
    ByteWriter b;
    b.bytes("QLTC", 4);
    b.u32(40);
    for (int32_t v : {t.posX, t.posY, t.boxX, t.boxY, t.boxW, t.boxH}) b.s32(v);
    b.u32(1); // count
    b.u16(0); // left
    b.u16(0); // horizontal
    b.u32(1); // character version
    b.u32(0);

    const float square[][4] = {{8, 8, 63, 8}, {63, 8, 63, 80}, {63, 80, 8, 80}, {8, 80, 8, 8}};
    const uint32_t outline = sizeof square;
    b.bytes("QLCC", 4);
    b.u32(characterRecordSize(1) + outline);
    b.u16('X');
    b.u8(5);
    b.bytes("Arial", 5);
    b.zeros(119);
    b.u8(0); // charset
    b.u8(0); // unused
    b.u16(t.points);
    for (int32_t v : {16, 13, 3, 0, 1, 7, 21, 400, 0, 96, 96}) b.s32(v);
    for (uint16_t v : {0x20, 0xFFFC, 0x1F, 0x20}) b.u16(v);
    b.zeros(8);
    for (int32_t v : {7, 9, 1, 9}) b.s32(v); // black box, origin
    b.s16(8);                                // advance
    b.s16(0);
    b.s32(t.kerning);
    b.s32(t.leading);
    b.u32(0x80);        // anti-aliased
    b.u32(0xFF2040C0u); // colour
    b.u16(uint16_t(outline));
    b.zeros(5);
    for (const auto& seg : square)
        for (float f : seg) b.f32(f);
    return b.data();
}

struct Loaded {
    int32_t code = -1, blockCode = -1;
    std::vector<std::string> warnings;
    std::unique_ptr<TPaper> paper;
};

Loaded load(const TextRecord& t) {
    std::vector<uint8_t> bytes = docHeader(64, 48);
    for (const auto& part : {textLayerBlock(64, 48), textBlock(t)})
        bytes.insert(bytes.end(), part.begin(), part.end());
    TempDir dir;
    const std::string path = dir.file("t.qsi");
    writeFileBytes(path, bytes);
    ScopedUiServices ui;
    Loaded l;
    l.paper = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    l.code = loadDocumentFile(*l.paper, path, &l.blockCode);
    l.warnings = ui.ui.warnings;
    return l;
}

} // namespace

TEST(QsiTextLayer, TheTextIsDrawnForItsStoredBox) {
    const Loaded l = load({});
    ASSERT_EQ(l.blockCode, BLK_OK);
    const CLayerData& layer = *l.paper->getLayerData(0);
    ASSERT_TRUE(layer.isTextLayer());
    EXPECT_EQ(layer.FTextBox.w, 12);
    const TMTC* img = layer.getTextImage(0);
    ASSERT_NE(img, nullptr);
    // Level 0 is the box rounded up to sixteens, each level below half.
    EXPECT_EQ(img->m_dwWidth, 16);
    EXPECT_EQ(img->m_dwHeight, 16);
    EXPECT_EQ(layer.getTextImage(1)->m_dwWidth, 8);
    // The mask's corner lies at the pen, (0, 10) in the box, moved by the
    // glyph origin and the padding: x 0 + 1 - 1 + 3 / 2 = 1, y 10 - 9 + 1 -
    // 3 = -1; the 7 x 9 box one pixel in from the mask's left and bottom is
    // then x 2 to 8 and y 1 to 9, every pixel of it fully covered in the
    // character's colour, none outside.
    for (int32_t y = 0; y < img->m_dwHeight; ++y)
        for (int32_t x = 0; x < img->m_dwWidth; ++x) {
            const bool in = x >= 2 && x < 9 && y >= 1 && y < 10;
            const uint32_t c = img->getColor(x, y);
            if (in)
                EXPECT_EQ(c, 0xFF2040C0u) << x << "," << y;
            else
                EXPECT_EQ(c >> 24, 0u) << x << "," << y;
        }
}

// A line of large type may be wider than any layer: it opens, its images
// as wide as its box.
TEST(QsiTextLayer, ATextWiderThanAnyLayerOpens) {
    const Loaded l = load({.boxW = 40000});
    ASSERT_EQ(l.blockCode, BLK_OK);
    const TMTC* img = l.paper->getLayerData(0)->getTextImage(0);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->m_dwWidth, 40000);
    EXPECT_EQ(img->getColor(2, 1), 0xFF2040C0u);
}

TEST(QsiTextLayer, PlacesBoxesAndSpacingNoTextCouldHaveAreRefused) {
    const struct {
        const char* name;
        TextRecord record;
    } cases[] = {
        {"a box wider than the layout can reach", {.boxW = 0x7FFFFFF0}},
        {"a box of negative height", {.boxH = -3}},
        {"a place beyond the paper's reach", {.posX = 0x7FFFFF00}},
        {"a box beyond the paper's reach", {.boxY = -0x7FFFFF00}},
        {"a kerning that would carry the pen past the 32-bit range", {.kerning = 0x7FFFFFF0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded l = load(c.record);
        EXPECT_NE(l.blockCode, BLK_OK);
        ASSERT_FALSE(l.warnings.empty());
        EXPECT_EQ(l.warnings.front(), "レイヤーの読み込みに失敗しました (err=15)");
        // The half-read layer is gone; the document keeps one empty layer.
        ASSERT_EQ(l.paper->getLayerCount(), 1);
        EXPECT_FALSE(l.paper->getLayerData(0)->isTextLayer());
    }
}

// Sizes and spacing a text states may be anything a file holds; as the
// text is drawn at load they are held to what the font window allows, so
// that a text laid out anew (a resolution change) makes no image no machine
// holds.
TEST(QsiTextRange, SizesAndSpacingBeyondTheFontWindowAreHeldToIt) {
    const struct {
        const char* name;
        TextRecord record;
        int32_t points, kerning, leading;
    } cases[] = {
        {"within the window", {.kerning = -100, .leading = 500, .points = 999}, 999, -100, 500},
        {"the other ends", {.kerning = 100, .leading = -200, .points = 1}, 1, 100, -200},
        {"a size past the window", {.points = 65535}, 999, 0, 0},
        {"kerning far past it", {.kerning = 5000000}, 12, 100, 0},
        {"kerning far below it", {.kerning = -5000000}, 12, -100, 0},
        {"leading far past it", {.leading = 9000000}, 12, 0, 500},
        {"leading far below it", {.leading = -9000000}, 12, 0, -200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded l = load(c.record);
        ASSERT_EQ(l.blockCode, BLK_OK);
        const CLayerData& layer = *l.paper->getLayerData(0);
        ASSERT_TRUE(layer.isTextLayer());
        ASSERT_NE(layer.FTextList, nullptr);
        ASSERT_EQ(layer.FTextList->Count(), 1);
        const TEditTextData& ch = *layer.FTextList->getTextData(0);
        EXPECT_EQ(ch.FFontData.size, c.points);
        EXPECT_EQ(ch.FStyleData.kerning, c.kerning);
        EXPECT_EQ(ch.FStyleData.leading, c.leading);
        // The stored box stays as saved, its images made for it.
        EXPECT_EQ(layer.FTextBox.w, 12);
        EXPECT_EQ(layer.getTextImage(0)->m_dwWidth, 16);
    }
}

// Laid out anew, as a resolution change does, a text whose spacing a file
// stated far beyond the window keeps a box of the window's spacing.
TEST(QsiTextRange, ATextLaidOutAnewKeepsTheWindowsSpacing) {
    Loaded l = load({.kerning = 200000000});
    ASSERT_EQ(l.blockCode, BLK_OK);
    CLayerData& layer = *l.paper->getLayerData(0);
    ScopedUiServices ui;
    layer.resizeText(false, false, 2.0f, 2.0f);
    EXPECT_LT(layer.FTextBox.w, 1000);
    EXPECT_EQ(layer.FTextList->getTextData(0)->FStyleData.kerning, 100);
}

// A list held to the window: only characters outside it change, and a size
// of 0 (draws nothing) stays.
TEST(QsiTextRange, HoldingAListChangesOnlyWhatIsOutside) {
    TFontList list;
    const int32_t values[][3] = {{12, 0, 0}, {0, 3, -4}, {1200, 0, 0}, {12, -101, 0}, {12, 0, 501}};
    for (const auto& v : values) {
        TEditTextData c;
        c.FFontData.size = v[0];
        c.FStyleData.kerning = v[1];
        c.FStyleData.leading = v[2];
        list.add(c);
    }
    EXPECT_EQ(list.holdToFontWindow(), 3);
    EXPECT_EQ(list.getTextData(1)->FFontData.size, 0);
    EXPECT_EQ(list.getTextData(1)->FStyleData.leading, -4);
    EXPECT_EQ(list.getTextData(2)->FFontData.size, 999);
    EXPECT_EQ(list.getTextData(3)->FStyleData.kerning, -100);
    EXPECT_EQ(list.getTextData(4)->FStyleData.leading, 500);
    EXPECT_EQ(list.holdToFontWindow(), 0);
}

namespace {

// An engine whose layout reaches as far as metrics no font has would take
// it: a box of 40000 x 40000 pixels.
struct FarEngine : NoLayerTextEngine {
    bool renderGlyphRange(TFontList&, int32_t, int32_t) override { return true; }
    bool calcTextBox(const TFontList&, const sPos& pos, sBox& box) override {
        box = sBox{pos.x, pos.y, 40000, 40000};
        return true;
    }
    bool drawText(const TFontList&, const sPos&, sRect& rect, TMTC&) override {
        rect = sRect{0, 0, 0, 0};
        return true;
    }
};

} // namespace

// A text laid out anew over more than a document may hold keeps its place,
// its box and its images, and the change says it failed.
TEST(QsiTextRange, ALayoutLargerThanADocumentKeepsTheTextAsItWas) {
    Loaded l = load({});
    ASSERT_EQ(l.blockCode, BLK_OK);
    CLayerData& layer = *l.paper->getLayerData(0);
    const sBox box = layer.FTextBox;
    const TPoint at = layer.FTextDstPos;
    FarEngine far;
    ILayerTextEngine* prev = setLayerTextEngine(&far);
    const bool ok = layer.resizeText(false, false, 2.0f, 2.0f);
    setLayerTextEngine(prev);
    EXPECT_FALSE(ok);
    EXPECT_EQ(layer.FTextBox.x, box.x);
    EXPECT_EQ(layer.FTextBox.w, box.w);
    EXPECT_EQ(layer.FTextBox.h, box.h);
    EXPECT_EQ(layer.FTextDstPos.x, at.x);
    EXPECT_EQ(layer.FTextDstPos.y, at.y);
    EXPECT_EQ(layer.getTextImage(0)->m_dwWidth, 16);
}
