// The clipboard's byte blocks: bitmaps written and read, layer attributes,
// text-layer characters and the clip box, each against blocks written here
// field by field from the record tables, and against damaged blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/Paper.h"
#include "document/Paper_testSupport.h"
#include "document/clipFormats.h"
#include "document/layerEvents.h"
#include "image/TrueCnvs.h"
#include "image/vtc.h"
#include "image/vtcComposite.h"
#include "platform/Bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Linear congruential step whose state the caller keeps through s. The low bits of such a
// generator repeat after short periods, so the upper bits are folded into the result; s itself
// stays unfolded. A fixed seed gives the same sequence in each run, so a failure can be repeated.
uint32_t nextRand(uint32_t& s) {
    s = s * 1103515245u + 12345u;
    return s ^ (s >> 15);
}

// w x h pixels of every alpha, transparent ones included.
std::unique_ptr<TMTC> randomImage(int32_t w, int32_t h, uint32_t seed) {
    auto img = std::make_unique<TMTC>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) img->pixelAt(x, y)->all = nextRand(seed);
    return img;
}

// Rows top to bottom, each left to right. Width and height are not part of the result: a 2 x 6 and
// a 3 x 4 image can give equal vectors, so callers check sizes separately where they matter.
std::vector<uint32_t> pixelsOf(const TMTC& img) {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x) v.push_back(img.getColor(x, y));
    return v;
}

// A 40-byte info header, written field by field.
void infoHeader(ByteWriter& w, int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0,
                uint32_t clrUsed = 0) {
    w.u32(40);
    w.s32(width);
    w.s32(height);
    // Colour planes, which the format fixes at 1.
    w.u16(1);
    w.u16(bits);
    w.u32(compression);
    // The image size at byte 20, which may stay 0 for uncompressed bitmaps. A test that compares a
    // whole written block has to patch it.
    w.u32(0);
    w.s32(0);
    w.s32(0);
    // Palette entries at byte 32. For 8 bits and below, 0 stands for the full table, 256 entries
    // at 8 bits.
    w.u32(clrUsed);
    w.u32(0);
}

TEST(ClipDib, WrittenAsTheRecordTableSays) {
    TMTC img(3, 3);
    // Alpha carries the position, so a pixel from the wrong place shows up: (2, 1) gets alpha 10 *
    // 1 + 2 = 12. The colour is the same throughout, red 0xA0, green 0xB0, blue 0xC0, which makes
    // a swapped channel visible too.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            img.pixelAt(x, y)->all = 0x01000000u * uint32_t(10 * y + x) + 0x00A0B0C0u;
    // The box reaches beyond the image: only its 2 x 2 corner is written.
    const Bytes dib = clipBuildDib32(img, sBox{1, 1, 5, 5});
    ByteWriter want;
    infoHeader(want, 2, 2, 32);
    // 2 rows of 2 pixels at 4 bytes each. The helper leaves this field 0, while clipBuildDib32
    // fills it in.
    putLE32(want.data().data() + 20, 16); // biSizeImage
    // Bottom row first, blue, green, red, alpha.
    for (int32_t y : {2, 1})
        for (int32_t x : {1, 2}) {
            want.u8(0xC0);
            want.u8(0xB0);
            want.u8(0xA0);
            want.u8(uint8_t(10 * y + x));
        }
    EXPECT_EQ(dib, want.data());
    // A box starting at x = 3 lies just past the last column of a 3 pixel wide image, so nothing
    // is left after clipping and the block comes back empty, without even a header.
    EXPECT_TRUE(clipBuildDib32(img, sBox{3, 0, 2, 2}).empty());
    EXPECT_TRUE(clipBuildDib32(TMTC(), sBox{0, 0, 2, 2}).empty());

    SClipDibInfo info;
    ASSERT_TRUE(clipDibInfo(dib.data(), dib.size(), info));
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.bitCount, 32);
}

TEST(ClipDib, RoundTripKeepsAlphaOnlyWhenAsked) {
    const auto img = randomImage(7, 5, 3);
    const Bytes dib = clipBuildDib32(*img, sBox{0, 0, 7, 5});
    // At 32 bits a row is a multiple of 4 bytes already, so there is no padding: 40 + 140 = 180
    // bytes.
    ASSERT_EQ(dib.size(), 40u + 7 * 5 * 4);
    TMTC kept, opaque;
    ASSERT_EQ(clipDibToImage(dib.data(), dib.size(), false, kept), VDLLERR_NOTHING);
    EXPECT_EQ(pixelsOf(kept), pixelsOf(*img));
    ASSERT_EQ(clipDibToImage(dib.data(), dib.size(), true, opaque), VDLLERR_NOTHING);
    std::vector<uint32_t> want = pixelsOf(*img);
    // Only the alpha byte changes. Colours of transparent pixels must come through as stored,
    // neither blended nor multiplied by their alpha.
    for (uint32_t& p : want) p |= 0xFF000000u;
    EXPECT_EQ(pixelsOf(opaque), want);
}

// Bitmaps other programs write: each is read into the same 5 x 2 picture.
TEST(ClipDib, ForeignFormsPasteOpaque) {
    // The picture: (x, y) has blue x, green y, red 0x40 + x + y.
    auto colour = [](int32_t x, int32_t y) {
        // The shifts bind tighter than the ors, so this packs alpha, red, green, blue from the top
        // byte down: (3, 1) gives red 0x44 and the value 0xFF440103.
        return 0xFF000000u | uint32_t(0x40 + x + y) << 16 | y << 8 | x;
    };
    struct Case {
        const char* name;
        Bytes dib;
    };
    std::vector<Case> cases;
    {
        // 24 bits, width 5: rows of 15 bytes padded to 16, bottom row first.
        ByteWriter w;
        infoHeader(w, 5, 2, 24);
        for (int32_t y : {1, 0}) {
            for (int32_t x = 0; x < 5; ++x) {
                w.u8(uint8_t(x));
                w.u8(uint8_t(y));
                w.u8(uint8_t(0x40 + x + y));
            }
            // A value other than 0, and one no channel of the picture uses, so a reader that takes
            // the padding for pixel data gives a visibly wrong colour.
            w.u8(0xEE); // padding
        }
        ASSERT_EQ(w.size(), 40u + 32);
        cases.push_back({"24 bits", w.data()});
    }
    {
        // 32 bits, top-down, alpha bytes left at 0.
        ByteWriter w;
        // A negative height marks the top row as stored first, hence the row order 0, 1 below
        // where the other cases write 1, 0.
        infoHeader(w, 5, -2, 32);
        for (int32_t y : {0, 1})
            for (int32_t x = 0; x < 5; ++x) w.u32(colour(x, y) & 0x00FFFFFFu);
        cases.push_back({"32 bits top-down", w.data()});
    }
    {
        // 32-bit bit fields: the three masks behind the header, then pixels
        // with a half alpha that a foreign bitmap does not keep.
        ByteWriter w;
        // Compression 3 means bit fields. The header still says 40 bytes; the red, green and blue
        // masks follow it as 12 more, so the pixels start at byte 52.
        infoHeader(w, 5, 2, 32, 3);
        w.u32(0x00FF0000u);
        w.u32(0x0000FF00u);
        w.u32(0x000000FFu);
        for (int32_t y : {1, 0})
            for (int32_t x = 0; x < 5; ++x) w.u32((colour(x, y) & 0x00FFFFFFu) | 0x80000000u);
        cases.push_back({"32-bit bit fields", w.data()});
    }
    {
        // 8 bits through a palette of 10 entries; rows of 5 padded to 8.
        ByteWriter w;
        // The 10 entries of 4 bytes take 40 bytes, so the pixels start at byte 80. A reader
        // assuming a full 256-entry table would look far beyond them.
        infoHeader(w, 5, 2, 8, 0, 10);
        for (int32_t i = 0; i < 10; ++i) {
            const int32_t x = i % 5, y = i / 5;
            w.u32(colour(x, y) & 0x00FFFFFFu);
        }
        for (int32_t y : {1, 0}) {
            // Entry y * 5 + x was filled with the colour of (x, y), so each pixel has an index of
            // its own and a row or column mix-up changes the picture.
            for (int32_t x = 0; x < 5; ++x) w.u8(uint8_t(y * 5 + x));
            w.zeros(3);
        }
        cases.push_back({"8 bits", w.data()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMTC out;
        // With the third argument true the stored alpha is ignored: 0 in the top-down case and
        // 0x80 in the bit-field case both have to come out as 255.
        ASSERT_EQ(clipDibToImage(c.dib.data(), c.dib.size(), true, out), VDLLERR_NOTHING);
        ASSERT_EQ(out.m_dwWidth, 5);
        ASSERT_EQ(out.m_dwHeight, 2);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(out.getColor(x, y), colour(x, y)) << x << "," << y;
    }
    // Beside the program's own layer block a 32-bit bitmap keeps its alpha.
    TMTC kept;
    // Index 2 is the bit-field case, the one stored with alpha 0x80, so this line depends on the
    // order of the cases above. Pixel (3, 1) must read 0x80440103.
    ASSERT_EQ(clipDibToImage(cases[2].dib.data(), cases[2].dib.size(), false, kept), VDLLERR_NOTHING);
    EXPECT_EQ(kept.getColor(3, 1), (colour(3, 1) & 0x00FFFFFFu) | 0x80000000u);
}

// Every size in the header is checked against the block before anything
// is made of it.
TEST(ClipDib, DamagedBlocksAreRefused) {
    // Builds a header with whatever sizes are asked for, followed by pixelBytes zeros. The two are
    // independent, so a header can promise more than the block holds. Palette bytes, where a case
    // needs them, are counted in pixelBytes.
    auto dib = [](int32_t w, int32_t h, uint16_t bits, size_t pixelBytes, uint32_t clrUsed = 0) {
        ByteWriter b;
        infoHeader(b, w, h, bits, 0, clrUsed);
        b.zeros(pixelBytes);
        return b.data();
    };
    struct Case {
        const char* name;
        Bytes block;
        VDllErr want;
    };
    // Just the 40 header bytes, cut to 39 in the table below.
    const Bytes whole = dib(2, 2, 32, 0);
    Bytes tooLongHeader = dib(2, 2, 32, 16);
    putLE32(tooLongHeader.data(), 400);
    // Sizes behind the less obvious cases: the 24-bit rows take 16 bytes each, so 32 are needed
    // and 30 are there, which would do only for unpadded rows of 15. 65536 * 65536 * 4 is 2^34,
    // which is 0 in 32 bits and would seem to fit. 0x40000000 colour entries of 4 bytes wrap to 0
    // likewise. The 8-bit palette needs 1024 bytes and gets 40. The 1-bit image needs 8 bytes a
    // row, 512 in all, and has 16 after its two colours.
    const Case cases[] = {
        {"empty", {}, VDLLERR_NO_DATA},
        {"header cut short", Bytes(whole.begin(), whole.begin() + 39), VDLLERR_NO_DATA},
        {"header longer than the block", tooLongHeader, VDLLERR_NO_DATA},
        {"one byte of the last row missing", dib(2, 2, 32, 15), VDLLERR_NO_DATA},
        {"24-bit rows counted with their padding", dib(5, 2, 24, 16 + 14), VDLLERR_NO_DATA},
        {"sizes whose product wraps 32 bits", dib(65536, 65536, 32, 64), VDLLERR_NO_DATA},
        {"largest sizes", dib(INT32_MAX, INT32_MAX, 24, 64), VDLLERR_NO_DATA},
        {"height that cannot be negated", dib(2, INT32_MIN, 32, 64), VDLLERR_PARAM},
        {"width 0", dib(0, 2, 32, 16), VDLLERR_PARAM},
        {"negative width", dib(-2, 2, 32, 16), VDLLERR_PARAM},
        {"colour table beyond the block", dib(2, 2, 32, 16, 0x40000000u), VDLLERR_NO_DATA},
        {"palette cut short", dib(2, 2, 8, 40), VDLLERR_NO_DATA},
        {"1 bit a pixel with no room for its rows", dib(64, 64, 1, 8 + 16), VDLLERR_NO_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts out as a usable 4 x 4 image, so the check below shows that a refusal leaves the
        // target empty and does not keep the old picture.
        TMTC out(4, 4);
        EXPECT_EQ(clipDibToImage(c.block.data(), c.block.size(), false, out), c.want);
        EXPECT_FALSE(out.isEnable());
    }
    SClipDibInfo info;
    // Indices 1 and 7 are the header cut short and the height INT32_MIN; both follow the order of
    // the table above.
    EXPECT_FALSE(clipDibInfo(cases[1].block.data(), cases[1].block.size(), info));
    EXPECT_FALSE(clipDibInfo(cases[7].block.data(), cases[7].block.size(), info));
    // Negative heights are top-down rows: the info gives the row count.
    const Bytes topDown = dib(3, -4, 32, 48);
    ASSERT_TRUE(clipDibInfo(topDown.data(), topDown.size(), info));
    EXPECT_EQ(info.height, 4);
}

// ---- layer attributes ----

// A "QLYR" block as the record table lays it out.
Bytes layerBlock(uint16_t flags, uint8_t mode, uint8_t opacity, sSize size, TPoint view, uint32_t bg,
                 const std::u16string& name, bool terminate = true) {
    // Fixed part of 80 bytes, then the name in 16-bit units. The offsets patched by the damage
    // cases come from this order: flags at 12, image size at 32 and 36, view position at 40 and
    // 44.
    ByteWriter w;
    w.u32(blockTag("QLYR"));
    w.u32(0); // patched below
    w.s32(3);
    w.u16(flags);
    w.u8(mode);
    w.u8(opacity);
    w.s32(32);
    w.s32(32);
    // Tiles needed to cover the image, rounded up: a width of 300 gives 331 / 32 = 10 tiles, a
    // height of 150 gives 5.
    w.s32((size.x + 31) / 32);
    w.s32((size.y + 31) / 32);
    w.s32(size.x);
    w.s32(size.y);
    w.s32(view.x);
    w.s32(view.y);
    w.s32(100);
    w.s32(100);
    w.u32(bg);
    // Twice the character count plus 1, so 5 for a name of two characters.
    w.u16(uint16_t(name.size() * 2 + 1));
    w.u16(0);
    w.zeros(4); // dither, group level, clipping, type
    w.u32(7);
    w.u16(0);
    w.u8(0);
    w.u32(0);
    w.u8(0);
    EXPECT_EQ(w.size(), 80u);
    for (char16_t c : name) w.u16(uint16_t(c));
    if (terminate) w.u16(0);
    // The size field leaves out the tag and itself, 8 bytes together. It can be filled in only now
    // that the name's length is known.
    w.patch32(4, uint32_t(w.size() - 8));
    return w.data();
}

TEST(ClipLayerAttr, HandWrittenBlock) {
    const Bytes b = layerBlock(0x43, 200, 77, {300, 150}, {5, -6}, 0xFF102030u, u"線画");
    SQlyHeader h;
    std::string name;
    ASSERT_TRUE(clipParseLayerAttr(b.data(), b.size(), h, name));
    EXPECT_EQ(h.flags, 0x43u);
    EXPECT_TRUE(h.visible);
    EXPECT_TRUE(h.lockTransparent);
    EXPECT_EQ(h.layerMode, 200);
    EXPECT_EQ(h.opacity, 77);
    EXPECT_EQ(h.imageSize, (sSize{300, 150}));
    EXPECT_EQ(h.viewPos, (TPoint{5, -6}));
    EXPECT_EQ(h.bgColor, 0xFF102030u);
    EXPECT_EQ(name, "線画");

    // A name without its terminator ends with the block.
    const Bytes open = layerBlock(1, 0, 255, {10, 10}, {0, 0}, 0, u"ab", false);
    ASSERT_TRUE(clipParseLayerAttr(open.data(), open.size(), h, name));
    EXPECT_EQ(name, "ab");

    // Applied to a layer, the mode of 200 becomes the last mode, and the
    // view position is clamped into the image.
    ScopedUiServices ui;
    auto paper = makeNewPicture(40, 30);
    CLayerData& l = *paper->getLayerData(0);
    // Parsed a second time because the block without a terminator has overwritten both h and name.
    ASSERT_TRUE(clipParseLayerAttr(b.data(), b.size(), h, name));
    applyClipLayerAttr(l, h, name);
    EXPECT_EQ(l.viewPos, (TPoint{0, 0}));
    EXPECT_EQ(l.Mode(), LM_PASSTHROUGH);
    EXPECT_EQ(l.Opacity(), 77);
    EXPECT_EQ(l.imageTC->initColor.all, 0xFF102030u);
    EXPECT_TRUE(l.MaskProtected());
    EXPECT_EQ(l.title, "線画");
}

TEST(ClipLayerAttr, DamagedBlocksAreIgnored) {
    const Bytes good = layerBlock(1, 0, 255, {10, 10}, {0, 0}, 0, u"x");
    // Copies the good block and overwrites the 32-bit field at byte offset at, leaving the rest
    // valid, so each case has a single reason to be refused.
    auto with = [&](size_t at, uint32_t v) {
        Bytes b = good;
        putLE32(b.data() + at, v);
        return b;
    };
    struct Case {
        const char* name;
        Bytes block;
    };
    // The good block is 84 bytes long, 80 fixed and 4 for the name "x" with its terminator, so its
    // true size field is 76 and the smallest a header allows is 72. 0xFFFFFFF8 plus the 8 bytes
    // before it wraps to 0 in 32 bits and would pass a careless comparison.
    const Case cases[] = {
        {"another tag", with(0, blockTag("QLTC"))},
        {"size below the header's", with(4, 71)},
        {"size beyond the block", with(4, uint32_t(good.size() - 8 + 1))},
        {"size that wraps", with(4, 0xFFFFFFF8u)},
        {"block cut inside the header", Bytes(good.begin(), good.begin() + 79)},
        {"image wider than any layer", with(8 + 24, 40000)},
        {"view far off the paper", with(8 + 32, 0x7FFFFFF0u)},
        {"view far off the paper upwards", with(8 + 36, 0x80000000u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SQlyHeader h;
        // Marker values: a refused block must leave both results as they were, so the parser may
        // store nothing until all its checks have passed.
        h.opacity = 9;
        std::string name = "kept";
        EXPECT_FALSE(clipParseLayerAttr(c.block.data(), c.block.size(), h, name));
        EXPECT_EQ(h.opacity, 9);
        EXPECT_EQ(name, "kept");
    }
}

// ---- text layer ----

// One character record (234 bytes), its outline and its glyph mask.
void characterRecord(ByteWriter& w, char16_t ch, const std::string& font, uint32_t style, uint32_t colour,
                     uint16_t outlineBytes, uint16_t maskW, uint16_t maskH) {
    // Offsets within the record that tests rely on: name length at 2, outline length in bytes at
    // 227, mask width at 229, mask height at 231. The outline follows at 234 and the mask, one
    // byte a pixel, behind it.
    const size_t start = w.size();
    w.u16(uint16_t(ch));
    w.u8(uint8_t(font.size()));
    w.str(font);
    // Fills the name field to 124 bytes. The font name must not be longer, or the unsigned
    // subtraction wraps.
    w.zeros(124 - font.size());
    w.u8(128); // character set
    w.u8(0);
    w.u16(24); // font size
    w.zeros(60 + 20);
    w.s32(-2); // kerning
    w.s32(3);  // leading
    w.u32(style);
    w.u32(colour);
    w.u16(outlineBytes);
    w.u16(maskW);
    w.u16(maskH);
    w.u8(0);
    EXPECT_EQ(w.size() - start, 234u);
    for (uint16_t i = 0; i < outlineBytes; ++i) w.u8(uint8_t(i));
    w.zeros(size_t(maskW) * maskH);
}

// Writes the 48-byte header and lets records append behind it, so the first character record
// starts at byte 48. The count is taken as given and not derived from the records, which lets a
// case claim more records than it writes.
Bytes textBlock(uint32_t count, const std::function<void(ByteWriter&)>& records) {
    ByteWriter w;
    w.u32(blockTag("QLTC"));
    w.u32(0);
    w.s32(4);
    w.s32(5);
    w.s32(1);
    w.s32(2);
    w.s32(30);
    w.s32(40);
    w.u32(count);
    w.u16(1);
    w.u16(1);
    w.u32(1);
    w.u32(0);
    records(w);
    w.patch32(4, uint32_t(w.size() - 8));
    return w.data();
}

TEST(ClipTextLayer, HandWrittenBlock) {
    // The first record is followed by 32 outline bytes and a 3 x 2 mask, so the second starts at
    // 48 + 234 + 32 + 6 = 320. Its fields read correctly only if both are stepped over by their
    // exact lengths.
    const Bytes b = textBlock(2, [](ByteWriter& w) {
        characterRecord(w, u'字', "MS Gothic", 1 | 2 | 16 | 128, 0xFF0000FFu, 32, 3, 2);
        characterRecord(w, u'a', "Arial", 4 | 8 | 32, 0xFF00FF00u, 0, 0, 0);
    });
    SBlkTextData t;
    TFontList list;
    ASSERT_TRUE(clipParseTextLayer(b.data(), b.size(), t, list));
    EXPECT_EQ(t.pos, (TPoint{4, 5}));
    EXPECT_EQ(t.box, (sBox{1, 2, 30, 40}));
    EXPECT_EQ(t.count, 2u);
    EXPECT_EQ(t.align, 1);
    EXPECT_EQ(t.vert, 1);
    ASSERT_EQ(list.Count(), 2);
    const TEditTextData& a = *list.getTextData(0);
    EXPECT_EQ(a.FCharacter, u'字');
    EXPECT_EQ(a.FFontData.faceName, "MS Gothic");
    EXPECT_EQ(a.FFontData.charSet, 128);
    EXPECT_EQ(a.FFontData.size, 24);
    // The style word is split on reading: 1, 2, 4 and 8 go into the font style, while the higher
    // bits end up as separate flags. Here 16 and 128 are set and border and antialias are on; the
    // second record has 32 and reads as outlined.
    EXPECT_EQ(a.FFontData.style, 1 | 2); // bold and italic
    EXPECT_EQ(a.FStyleData.kerning, -2);
    EXPECT_EQ(a.FStyleData.leading, 3);
    EXPECT_EQ(a.FStyleData.color.all, 0xFF0000FFu);
    EXPECT_TRUE(a.FStyleData.border);
    EXPECT_FALSE(a.FStyleData.outline);
    EXPECT_TRUE(a.FStyleData.antialias);
    // The outline's 32 bytes are two curves, as they stand.
    ASSERT_EQ(a.outLine.size(), 2u);
    // Compared as raw bytes because the pattern 0 to 31 was not written as meaningful
    // floating-point numbers; what counts is that no bit changed.
    uint8_t raw[32];
    std::memcpy(raw, a.outLine.data(), 32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(raw[i], i);
    const TEditTextData& c = *list.getTextData(1);
    EXPECT_EQ(c.FCharacter, u'a');
    EXPECT_EQ(c.FFontData.style, 4 | 8);
    EXPECT_TRUE(c.FStyleData.outline);
    EXPECT_FALSE(c.FStyleData.antialias);
}

// Written and read back, each character keeps its metrics and outline byte
// for byte; the glyph mask travels behind the outline and is passed over.
TEST(ClipTextLayer, WrittenBlockReadsBackTheSame) {
    TFontList list;
    list.FAlign = taRight;
    list.FVert = true;
    for (char16_t ch : std::u16string(u"縦\r\nx")) {
        TEditTextData c;
        c.FCharacter = ch;
        c.FFontData.faceName = "IPAMincho";
        c.FFontData.charSet = 128;
        c.FFontData.size = 30;
        c.FFontData.style = 2;
        // Mostly differing values, so that fields swapped between writing and reading are noticed.
        c.FFontData.FTextInfo = {40, 35, 5, 0, 2, 20, 40, 400, 0, 96, 96, 1, 2, 3, 4, 255, 0, 255, 6, 128};
        // The last field depends on the character, which ties each glyph record to its own
        // character.
        c.FFontData.FGlyphInfo = {10, 11, -2, 30, 0, int16_t(-ch)};
        c.FStyleData.kerning = -7;
        c.FStyleData.leading = -9;
        c.FStyleData.color.all = 0x80402010u;
        // Only the last character has an outline, so records with and without one are both
        // covered.
        if (ch == u'x') c.outLine = {{{1.5f, -2.5f}, {1e-3f, 7.0f}}};
        list.add(c);
    }
    // Only the first character gets a mask. It lies ahead of the other three records, so a wrong
    // skip would garble all of them.
    list.getTextData(0)->FMask = std::make_unique<TChannel>(3, 2);
    list.getTextData(0)->FMask->PixelFill(0xAB);
    SBlkTextData h;
    // Only position and box are set here. The values read back further down, 4 characters, right
    // alignment and vertical text, are those of the list.
    h.pos = {9, 8};
    h.box = {5, 4, 30, 12};
    const Bytes b = clipTextLayerBlock(h, list);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(getLE32(b.data() + 4), b.size() - 8);
    // The mask of the first character sits behind its record.
    EXPECT_EQ(getLE16(b.data() + 48 + 229), 3);
    EXPECT_EQ(getLE16(b.data() + 48 + 231), 2);
    // This character has no outline, so the mask begins directly behind its 234-byte record.
    EXPECT_EQ(b[48 + 234], 0xAB);
    SBlkTextData t;
    TFontList back;
    ASSERT_TRUE(clipParseTextLayer(b.data(), b.size(), t, back));
    EXPECT_EQ(t.pos, h.pos);
    EXPECT_EQ(t.box, h.box);
    EXPECT_EQ(t.count, 4u);
    EXPECT_EQ(t.align, taRight);
    EXPECT_EQ(t.vert, 1);
    ASSERT_EQ(back.Count(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        const TEditTextData& a = *list.getTextData(i);
        const TEditTextData& c = *back.getTextData(i);
        EXPECT_EQ(c.FCharacter, a.FCharacter);
        EXPECT_EQ(c.FFontData.FTextInfo, a.FFontData.FTextInfo);
        EXPECT_EQ(c.FFontData.FGlyphInfo, a.FFontData.FGlyphInfo);
        EXPECT_EQ(c.FStyleData.kerning, -7);
        EXPECT_EQ(c.FStyleData.leading, -9);
        EXPECT_EQ(c.outLine, a.outLine);
    }
    // Without the mask the block is written again byte for byte.
    list.getTextData(0)->FMask.reset();
    // Alignment and direction were checked above only in t, so they are set on the second list by
    // hand before it is written.
    back.FAlign = taRight;
    back.FVert = true;
    EXPECT_EQ(clipTextLayerBlock(t, back), clipTextLayerBlock(h, list));
}

TEST(ClipTextLayer, EveryRecordMustLieInTheBlock) {
    // A sound first record followed by a second with the given lengths. Whatever is wrong with the
    // second, the first can still be read.
    auto two = [](uint16_t outline, uint16_t maskW, uint16_t maskH) {
        return textBlock(2, [=](ByteWriter& w) {
            characterRecord(w, u'a', "A", 0, 0, 0, 0, 0);
            characterRecord(w, u'b', "B", 0, 0, outline, maskW, maskH);
        });
    };
    struct Case {
        const char* name;
        Bytes block;
        size_t cut; // bytes taken off the end (the size field says so too)
        int32_t appended;
    };
    // Records are appended as they are read, so a failure in the second leaves 1 in the list, and
    // one in the first leaves 0. Cutting a byte leaves the second record 233 of its 234 bytes, the
    // outline 63 of 64, or the mask 39999 of 40000.
    const Case cases[] = {
        {"count beyond the records",
         textBlock(3, [](ByteWriter& w) { characterRecord(w, u'a', "A", 0, 0, 0, 0, 0); }), 0, 1},
        {"second record cut in its fixed part", two(0, 0, 0), 1, 1},
        {"outline past the end", two(64, 0, 0), 1, 1},
        {"glyph mask past the end", two(16, 200, 200), 1, 1},
        {"font name longer than its field",
         textBlock(1,
                   [](ByteWriter& w) {
                       characterRecord(w, u'a', "A", 0, 0, 0, 0, 0);
                       // Byte 2 of the first record is the name length; 125 is one more than the
                       // field holds.
                       w.data()[48 + 2] = 125;
                   }),
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b(c.block.begin(), c.block.end() - ptrdiff_t(c.cut));
        // The size field is made to agree with the shortened block, so the refusal has to come
        // from the record checks and not from the size check.
        putLE32(b.data() + 4, uint32_t(b.size() - 8));
        SBlkTextData t;
        TFontList list;
        EXPECT_FALSE(clipParseTextLayer(b.data(), b.size(), t, list));
        EXPECT_EQ(list.Count(), c.appended);
    }
    // A size field beyond the block, or below the text header's.
    Bytes b = two(0, 0, 0);
    SBlkTextData t;
    TFontList list;
    putLE32(b.data() + 4, uint32_t(b.size() - 8 + 1));
    EXPECT_FALSE(clipParseTextLayer(b.data(), b.size(), t, list));
    // One less than the 40 header bytes that follow the size field.
    putLE32(b.data() + 4, 39);
    EXPECT_FALSE(clipParseTextLayer(b.data(), b.size(), t, list));
    putLE32(b.data(), blockTag("QLYR"));
    EXPECT_FALSE(clipParseTextLayer(b.data(), b.size(), t, list));
    // Faults in the header are found before any record is read, so nothing was appended, unlike in
    // the record cases above.
    EXPECT_EQ(list.Count(), 0);
}

// ---- clip box ----

TEST(ClipBox, RoundTripAndShortBlocks) {
    const sBox box{-3, 7, 100000, 2};
    const Bytes b = clipBoxBlock(box);
    // Four signed 32-bit values, low byte first: -3 is FD FF FF FF, and 100000 is 0x186A0, stored
    // as A0 86 01 00.
    EXPECT_EQ(b, (Bytes{0xFD, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0xA0, 0x86, 1, 0, 2, 0, 0, 0}));
    sBox got{};
    ASSERT_TRUE(clipParseClipBox(b.data(), b.size(), got));
    EXPECT_EQ(got, box);
    sBox untouched{1, 2, 3, 4};
    // One byte short of the 16 a box takes.
    EXPECT_FALSE(clipParseClipBox(b.data(), 15, untouched));
    EXPECT_FALSE(clipParseClipBox(nullptr, 0, untouched));
    EXPECT_EQ(untouched, (sBox{1, 2, 3, 4}));
}

// ---- a layer's copy and paste ----

struct ClipLayerCopy : ::testing::Test {
    // Declared ahead of the paper because members are built in order and destroyed in reverse: the
    // services are in place before the picture is made and outlast it.
    ScopedUiServices ui;
    std::unique_ptr<TPaper> P = makeNewPicture(24, 16);

    // Copies the layer's tiled image into a flat one of the same size, so that layers can be
    // compared pixel by pixel whatever their tiles look like.
    std::vector<uint32_t> layerPixels(int32_t idx) {
        const CLayerData& l = *P->getLayerData(idx);
        TMTC img(l.imageTC->imageSize.x, l.imageTC->imageSize.y);
        CopyToEx(*l.imageTC, img, sPos{0, 0}, sBox{0, 0, img.m_dwWidth, img.m_dwHeight});
        return pixelsOf(img);
    }
};

TEST_F(ClipLayerCopy, PasteThroughTheBlocksIsThePasteOfTheImage) {
    const auto img = randomImage(24, 16, 11);
    ASSERT_TRUE(P->bltToLayer(0, *img, 0, 0, 255));
    CLayerData& src = *P->getLayerData(0);
    src.setMode(LM_MUL);
    src.setOpacity(100);
    src.title = "ink";
    const std::vector<uint32_t> copied = layerPixels(0);

    SClipLayerBlocks blocks;
    // The area comes back as the box of the paste. It does not crop the pixels: the comparison
    // with the reference further down covers the whole 24 x 16 layer.
    const sBox area{2, 3, 10, 5};
    ASSERT_TRUE(clipCopyLayer(*P, 0, nullptr, &area, blocks));
    // Byte 12 is the flags field, behind tag, size and version. The copy marks the block there as
    // describing a layer.
    EXPECT_EQ(getLE16(blocks.layerAttr.data() + 12) & CLIP_LAYER_FLAG, CLIP_LAYER_FLAG);
    sBox box{};
    ASSERT_TRUE(clipPasteLayer(*P, nullptr, blocks, -1, true, &box));
    EXPECT_EQ(box, area);
    ASSERT_EQ(P->ActiveLayer(), 1);
    const CLayerData& pasted = *P->getLayerData(1);
    EXPECT_EQ(pasted.Mode(), LM_MUL);
    EXPECT_EQ(pasted.Opacity(), 100);
    EXPECT_EQ(pasted.title, "ink");

    // The reference: the copied pixels pasted as an image, with the same header.
    TMTC direct(24, 16);
    CopyToEx(*src.imageTC, direct, sPos{0, 0}, sBox{0, 0, 24, 16});
    // Also shows that copying and pasting left the source layer's pixels alone.
    EXPECT_EQ(pixelsOf(direct), copied);
    SQlyHeader h;
    std::string name;
    ASSERT_TRUE(clipParseLayerAttr(blocks.layerAttr.data(), blocks.layerAttr.size(), h, name));
    ASSERT_TRUE(P->eventPasteNewLayer(nullptr, direct, &h, name, true));
    // Layer 1 came through the byte blocks and layer 2 straight from the image; both must hold the
    // same pixels.
    EXPECT_EQ(layerPixels(1), layerPixels(2));

    // Without the layer block the bitmap is another program's: opaque, and
    // the layer keeps the attributes a new layer has.
    blocks.layerAttr.clear();
    ASSERT_TRUE(clipPasteLayer(*P, nullptr, blocks, -1, true));
    const CLayerData& foreign = *P->getLayerData(P->ActiveLayer());
    EXPECT_EQ(foreign.Mode(), LM_STD);
    for (uint32_t p : layerPixels(P->ActiveLayer())) ASSERT_EQ(p >> 24, 255u);

    // A damaged bitmap pastes nothing.
    const int32_t layers = P->layers().Count();
    // One missing byte makes the last row incomplete. The bitmap has to be refused before a layer
    // is added, so the count stays as it was.
    blocks.dib.resize(blocks.dib.size() - 1);
    EXPECT_FALSE(clipPasteLayer(*P, nullptr, blocks, -1, true));
    EXPECT_EQ(P->layers().Count(), layers);
    EXPECT_FALSE(clipCopyLayer(*P, 99, nullptr, nullptr, blocks));
}

} // namespace
