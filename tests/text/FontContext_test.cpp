/*
 * Checks the font layer from its byte records up to the choice of a substitute face. Metrics
 * records are compared with hand-written bytes, and the point-to-pixel arithmetic with worked
 * values. The face tests build a request with req, and those that need outline bytes get them
 * through outline, which asks for the size first and then fills a buffer. Expected family names
 * and glyphs come from DejaVu and IPA fonts, so the results depend on those being installed.
 * Vertical text is covered twice, through faces whose name starts with @ and through the
 * MAT2_VERTICAL matrix.
 */
#include "text/FontContext.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Bytes.h"
#include "text/fontLink.h"

namespace {

// Fields not set here keep the defaults of TFontRequest, so a test that needs a style sets it on
// the result.
TFontRequest req(const char* face, int32_t points, uint8_t charSet = CHARSET_DEFAULT) {
    TFontRequest r;
    r.faceName = face;
    r.points = points;
    r.charSet = charSet;
    return r;
}

// Fetches an outline in two calls: a null buffer of size 0 returns the byte count, then a buffer
// of that size is filled and must report the same count. A failed query is recorded as a test
// failure and gives an empty vector, so callers that read at fixed offsets check the size first.
std::vector<uint8_t> outline(const TFontRequest& f, char16_t ch, GLYPHMETRICS& gm,
                             const MAT2& m = MAT2_IDENTITY) {
    const uint32_t n = fontContext::glyphOutline(f, ch, GGO_BEZIER, gm, 0, nullptr, m);
    EXPECT_NE(n, GDI_ERROR);
    // GDI_ERROR is an error value and not a length, so it must not reach the vector's size.
    std::vector<uint8_t> b(n == GDI_ERROR ? 0 : n);
    if (n && n != GDI_ERROR) {
        EXPECT_EQ(fontContext::glyphOutline(f, ch, GGO_BEZIER, gm, n, b.data(), m), n);
    }
    return b;
}

// The record is eleven 32-bit fields, four 16-bit characters, five single bytes and three bytes of
// padding: 44 + 8 + 5 + 3 = 60. Values are little-endian, so 0x01020304 becomes 4, 3, 2, 1 and a
// weight of 700 (0x02BC) becomes 0xBC, 2, 0, 0.
TEST(FontRecords, TextMetricsMatchHandWrittenBytes) {
    TEXTMETRICW tm;
    tm.tmHeight = 0x01020304;
    tm.tmAscent = -2;
    tm.tmDescent = 3;
    tm.tmInternalLeading = 4;
    tm.tmExternalLeading = 5;
    tm.tmAveCharWidth = 6;
    tm.tmMaxCharWidth = 7;
    tm.tmWeight = 700;
    tm.tmOverhang = 9;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 97;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = 255;
    tm.tmUnderlined = 0;
    tm.tmStruckOut = 255;
    tm.tmPitchAndFamily = 7;
    tm.tmCharSet = 128;
    const uint8_t expect[60] = {4, 3,    2,    1,    0xFE, 0xFF, 0xFF, 0xFF, 3, 0,   0,  0,   4, 0,    0,
                                0, 5,    0,    0,    0,    6,    0,    0,    0, 7,   0,  0,   0, 0xBC, 2,
                                0, 0,    9,    0,    0,    0,    96,   0,    0, 0,   97, 0,   0, 0,    0x20,
                                0, 0xFC, 0xFF, 0x1F, 0,    0x20, 0,    255,  0, 255, 7,  128, 0, 0,    0};
    uint8_t b[60];
    // The filler shows any byte the writer leaves untouched, above all the three padding bytes,
    // which must come out as zero.
    std::fill(b, b + 60, 0xAA);
    putTextMetrics(b, tm);
    EXPECT_EQ(0, std::memcmp(b, expect, 60));
    EXPECT_EQ(getTextMetrics(expect), tm);
}

// Four 32-bit fields are followed by two 16-bit advances, 20 bytes in all. The negative values
// check both widths: -1 takes four 0xFF bytes, while -3 as an advance is just 0xFD, 0xFF.
TEST(FontRecords, GlyphMetricsMatchHandWrittenBytes) {
    GLYPHMETRICS gm;
    gm.gmBlackBoxX = 11;
    gm.gmBlackBoxY = 0x0102;
    gm.gmptGlyphOriginX = -1;
    gm.gmptGlyphOriginY = 12;
    gm.gmCellIncX = -3;
    gm.gmCellIncY = 16;
    const uint8_t expect[20] = {11,   0,    0,  0, 2, 1, 0,    0,    0xFF, 0xFF,
                                0xFF, 0xFF, 12, 0, 0, 0, 0xFD, 0xFF, 16,   0};
    uint8_t b[20];
    putGlyphMetrics(b, gm);
    EXPECT_EQ(0, std::memcmp(b, expect, 20));
    EXPECT_EQ(getGlyphMetrics(expect), gm);
}

// Pixels are points * 96 / 72 rounded to the nearest whole number, so 9 points are exactly 12
// pixels.
TEST(FontMetrics, EmAndHeightFollowTheWindowsArithmetic) {
    EXPECT_EQ(fontEmPixels(9), 12);
    EXPECT_EQ(fontEmPixels(10), 13); // 13.33
    EXPECT_EQ(fontEmPixels(11), 15); // 14.67
    EXPECT_EQ(mulDiv(-3, 1, 2), -2); // halves away from zero
    // A zero divisor gives -1 instead of a division fault.
    EXPECT_EQ(mulDiv(1, 1, 0), -1);
    for (const char* face : {"DejaVu Sans", "IPAGothic", "IPAMincho"}) {
        for (int32_t pt : {6, 9, 10, 11, 12, 24, 72}) {
            SCOPED_TRACE(std::string(face) + " " + std::to_string(pt));
            TEXTMETRICW tm;
            ASSERT_TRUE(fontContext::textMetrics(req(face, pt), tm));
            EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
            // Height without the internal leading is the em itself, for example 13 pixels at 10
            // points, whatever the face.
            EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, mulDiv(pt, 96, 72));
            EXPECT_GT(tm.tmAscent, 0);
            EXPECT_GT(tm.tmMaxCharWidth, 0);
            EXPECT_EQ(tm.tmDigitizedAspectX, 96);
        }
    }
}

// Lookup ignores case, accepts a family's localized name and also filters by character set. An @
// name exists for IPAGothic but not for DejaVu Sans.
TEST(FontContext, FamiliesAnswerByAnyNameAndCharset) {
    using fontContext::faceExists;
    EXPECT_TRUE(faceExists("DejaVu Sans", CHARSET_ANSI));
    EXPECT_TRUE(faceExists("dejavu sans", CHARSET_DEFAULT));
    EXPECT_FALSE(faceExists("DejaVu Sans", CHARSET_SHIFTJIS));
    EXPECT_TRUE(faceExists("IPAGothic", CHARSET_SHIFTJIS));
    EXPECT_TRUE(
        faceExists("IPA\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf", CHARSET_SHIFTJIS)); // IPAゴシック
    EXPECT_TRUE(faceExists("@IPAGothic", CHARSET_SHIFTJIS));
    EXPECT_FALSE(faceExists("@DejaVu Sans", CHARSET_DEFAULT));
    EXPECT_FALSE(faceExists("No Such Face", CHARSET_DEFAULT));
    const auto fams = fontContext::families();
    // A face with vertical support is listed twice, once plain and once under its @ name, so both
    // entries have to be found.
    bool plain = false, vert = false;
    for (const auto& f : fams) {
        plain |= f.name == "IPAGothic" && !f.vertical;
        vert |= f.name == "@IPAGothic" && f.vertical;
        EXPECT_FALSE(f.name == "@DejaVu Sans");
    }
    EXPECT_TRUE(plain && vert);
    // The fallback and default faces open an installed face.
    EXPECT_EQ(fontContext::resolvedFamily("Tahoma"), "DejaVu Sans");
    EXPECT_EQ(fontContext::resolvedFamily("@Tahoma"), "DejaVu Sans");
    EXPECT_EQ(fontContext::resolvedFamily(fontContext::defaultFace()), "DejaVu Sans");
}

TEST(FontContext, LetterIIsOneContourOfLines) {
    GLYPHMETRICS gm;
    const auto b = outline(req("DejaVu Sans", 72), u'I', gm);
    // The header reads below need these 16 bytes: length, type and the start point.
    ASSERT_GE(b.size(), 16u);
    EXPECT_EQ(getLE32(b.data()), b.size()); // one contour fills the buffer
    EXPECT_EQ(getLE32(b.data() + 4), TT_POLYGON_TYPE);
    // After the contour header come curve records, each with a 16-bit type, a 16-bit point count
    // and 8 bytes per point. A record of 3 points therefore advances the offset by 4 + 24 = 28.
    for (size_t at = 16; at < b.size();) {
        EXPECT_EQ(getLE16(b.data() + at), TT_PRIM_LINE);
        at += 4 + 8 * size_t(getLE16(b.data() + at + 2));
    }
    // 96 px em: the stem's box is whole pixels from the origin.
    EXPECT_GT(gm.gmBlackBoxY, 60u);
    EXPECT_GT(gm.gmCellIncX, 0);
    EXPECT_EQ(gm.gmCellIncY, 0);
}

// A length of 0 is a valid answer here and differs from GDI_ERROR. The metrics are still filled
// in, since a space has to move the pen.
TEST(FontContext, SpaceHasNoOutlineButAnAdvance) {
    for (const char* face : {"DejaVu Sans", "IPAGothic", "@IPAGothic"}) {
        SCOPED_TRACE(face);
        const bool vert = face[0] == '@';
        GLYPHMETRICS gm;
        // With the vertical matrix the advance is found in gmCellIncY, so the field checked below
        // changes with the face.
        const MAT2& m = vert ? MAT2_VERTICAL : MAT2_IDENTITY;
        EXPECT_EQ(fontContext::glyphOutline(req(face, 12), u' ', GGO_NATIVE, gm, 0, nullptr, m), 0u);
        EXPECT_GT(vert ? gm.gmCellIncY : gm.gmCellIncX, 0);
    }
}

// The corner bracket has a separate glyph for vertical writing, which the @ face must select for
// the same character.
TEST(FontContext, VerticalFaceTakesVertFormsAndAdvancesDown) {
    const char16_t bracket = u'\u300C'; // 「
    const uint16_t plain = fontContext::glyphIndex(req("IPAGothic", 12), bracket);
    const uint16_t vert = fontContext::glyphIndex(req("@IPAGothic", 12), bracket);
    ASSERT_NE(plain, NO_GLYPH_INDEX);
    ASSERT_NE(vert, NO_GLYPH_INDEX);
    EXPECT_NE(plain, vert);
    // A letter without a vertical form keeps its glyph.
    EXPECT_EQ(fontContext::glyphIndex(req("IPAGothic", 12), u'A'),
              fontContext::glyphIndex(req("@IPAGothic", 12), u'A'));
    GLYPHMETRICS gm;
    outline(req("@IPAGothic", 16), u'\u3042', gm, MAT2_VERTICAL);
    EXPECT_EQ(gm.gmCellIncX, 0);
    // A full-width kana moves the pen down by one em, 21 pixels at 16 points.
    EXPECT_EQ(gm.gmCellIncY, fontEmPixels(16));
}

// Asking for the @ name of a face without vertical forms must change nothing: outline and metrics
// equal those of the plain name under the same matrix.
TEST(FontContext, FaceWithoutVerticalFormIsTurnedPlain) {
    GLYPHMETRICS h, v, at;
    const auto bh = outline(req("DejaVu Sans", 24), u'L', h);
    const auto bv = outline(req("DejaVu Sans", 24), u'L', v, MAT2_VERTICAL);
    const auto ba = outline(req("@DejaVu Sans", 24), u'L', at, MAT2_VERTICAL);
    EXPECT_EQ(bv, ba);
    EXPECT_EQ(v, at);
    // Equal sizes are needed before the coordinates of the two buffers can be compared at the same
    // offsets.
    ASSERT_EQ(bh.size(), bv.size());
    // Every point turned a quarter clockwise: (x, y) -> (y, -x).
    EXPECT_EQ(int32_t(getLE32(bv.data() + 8)), int32_t(getLE32(bh.data() + 12)));
    // Offsets 8 and 12 hold the x and y of the first contour's start point, which is the point
    // compared here.
    EXPECT_EQ(int32_t(getLE32(bv.data() + 12)), -int32_t(getLE32(bh.data() + 8)));
    EXPECT_EQ(v.gmBlackBoxX, h.gmBlackBoxY);
    EXPECT_EQ(v.gmBlackBoxY, h.gmBlackBoxX);
    EXPECT_EQ(v.gmCellIncY, h.gmCellIncX);
    EXPECT_EQ(v.gmCellIncX, 0);
}

// A missing character gives NO_GLYPH_INDEX, while a request that cannot be served gives GDI_ERROR.
TEST(FontContext, MissingGlyphAndBadRequests) {
    EXPECT_EQ(fontContext::glyphIndex(req("DejaVu Sans", 12), u'\u3042'), NO_GLYPH_INDEX);
    EXPECT_NE(fontContext::glyphIndex(req("IPAGothic", 12), u'\u3042'), NO_GLYPH_INDEX);
    GLYPHMETRICS gm;
    // 7 is not a known outline format, so the call must fail even though face and character are
    // fine.
    EXPECT_EQ(fontContext::glyphOutline(req("DejaVu Sans", 12), u'A', 7, gm, 0, nullptr, MAT2_IDENTITY),
              GDI_ERROR);
    // Sizes whose points or advances would not fit their fields.
    for (int32_t pt : {-5, 6200, 65535})
        EXPECT_EQ(fontContext::glyphOutline(req("DejaVu Sans", pt), u'W', GGO_NATIVE, gm, 0, nullptr,
                                            MAT2_IDENTITY),
                  GDI_ERROR)
            << pt;
    // A large size that still fits, 1332 pixels to the em, must go on working, so the limit cannot
    // simply be set low.
    EXPECT_NE(
        fontContext::glyphOutline(req("DejaVu Sans", 999), u'W', GGO_NATIVE, gm, 0, nullptr, MAT2_IDENTITY),
        GDI_ERROR);
    // A buffer too small is refused, never overrun.
    uint8_t small[8];
    // Eight bytes cannot hold even the 16-byte header of the first contour.
    EXPECT_EQ(fontContext::glyphOutline(req("DejaVu Sans", 12), u'A', GGO_BEZIER, gm, sizeof small, small,
                                        MAT2_IDENTITY),
              GDI_ERROR);
}

// The fallback face lends the glyphs its stand-in lacks from the Japanese
// gothic faces, then from whatever installed face fontconfig matches; a
// face without links, or a character no face has, stays as asked.
TEST(FontContext, TheFallbackLinksFacesForWhatItLacks) {
    // Each row names the face asked for, the character and the face expected to draw it. An
    // unchanged name means that no link was used.
    const struct {
        const char* face;
        char16_t ch;
        const char* used;
    } cases[] = {
        {"Tahoma", u'\u3042', "IPAPGothic"},         // Japanese
        {"tahoma", u'\u5B57', "IPAPGothic"},         // any spelling of the name
        {"@Tahoma", u'\u300C', "@IPAPGothic"},       // the vertical face stays vertical
        {"Tahoma", u'A', "Tahoma"},                  // the stand-in has it
        {"Tahoma", u'\u2340', "DejaVu Sans Mono"},   // in no linked face: fontconfig's match
        {"Tahoma", u'\uFDD0', "Tahoma"},             // a noncharacter, which no face maps
        {"DejaVu Serif", u'\u3042', "DejaVu Serif"}, // no links
        {"IPAGothic", u'\u3042', "IPAGothic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        SCOPED_TRACE(int(c.ch));
        // Size and style are given values of their own so that the checks below prove that linking
        // changes the face name and carries the rest over.
        TFontRequest r = req(c.face, 14);
        r.style = FONT_BOLD;
        const TFontRequest used = fontContext::linkedFace(r, c.ch);
        EXPECT_EQ(used.faceName, c.used);
        EXPECT_EQ(used.points, 14);
        EXPECT_EQ(used.style, FONT_BOLD);
        EXPECT_EQ(used.charSet, CHARSET_DEFAULT);
    }
}

// The linked face is the one outlined and measured: the bytes are those of
// the face asked for by its own name, and they are a real glyph, not the
// stand-in's empty box.
TEST(FontContext, ALinkedGlyphIsTheLinkedFacesOwn) {
    // The request that linkedFace returns is passed on as it is, which is how a caller is meant to
    // outline and measure a linked character.
    const TFontRequest used = fontContext::linkedFace(req("Tahoma", 20), u'\u3042');
    ASSERT_EQ(used.faceName, "IPAPGothic");
    GLYPHMETRICS gm, gmOwn, gmBox;
    const std::vector<uint8_t> a = outline(used, u'\u3042', gm);
    EXPECT_EQ(a, outline(req("IPAPGothic", 20), u'\u3042', gmOwn));
    EXPECT_EQ(gm, gmOwn);
    EXPECT_FALSE(a.empty());
    EXPECT_NE(a, outline(req("Tahoma", 20), u'\u3042', gmBox));
    EXPECT_NE(gm, gmBox);
    TEXTMETRICW tm, tmOwn;
    ASSERT_TRUE(fontContext::textMetrics(used, tm));
    ASSERT_TRUE(fontContext::textMetrics(req("IPAPGothic", 20), tmOwn));
    EXPECT_EQ(tm, tmOwn);
}

} // namespace
