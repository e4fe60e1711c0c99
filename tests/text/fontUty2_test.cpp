/*
 * Checks how glyph curve buffers become outlines and which face ends up drawing a character. The
 * first tests write buffers by hand with Buf and look at what parseBezierOutline makes of them, so
 * they need no fonts. The later ones describe a font with font() and compare outlines, resolved
 * faces and metrics for one character, often against a reference glyph made directly in the face
 * expected to draw it. Those depend on the DejaVu and IPA faces being installed, as exact names
 * and curve counts are expected.
 */
#include "text/fontUty2.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Bytes.h"

namespace {

// A curve buffer written by hand: contours of {type, points} records.
struct Buf {
    // Contours one after another: each is a 16-byte header (size, type, start x, start y) followed
    // by its records.
    std::vector<uint8_t> b;
    // Where the current contour begins, as an offset because b may reallocate while it grows.
    size_t head = 0;
    // Appends v as little-endian 16.16 fixed point: 1.5 becomes 98304, -2.25 becomes -147456.
    // Multiples of 1/65536 survive exactly, so the tests can compare floats for equality.
    void fixed(float v) {
        const int32_t f = int32_t(v * 65536.0f);
        uint8_t t[4];
        putLE32(t, uint32_t(f));
        b.insert(b.end(), t, t + 4);
    }
    // Starts a contour that later record() calls extend. Its size is written last, once the start
    // point is in, and stands at 16 until a record follows.
    void contour(float x, float y, uint32_t type = TT_POLYGON_TYPE) {
        head = b.size();
        b.resize(b.size() + 8);
        putLE32(b.data() + head + 4, type);
        fixed(x), fixed(y);
        putLE32(b.data() + head, uint32_t(b.size() - head));
    }
    // Appends type, point count and points, then rewrites the contour's size to include them.
    // Needs contour() first, or the size would overwrite the record's own bytes.
    void record(uint16_t type, std::initializer_list<std::pair<float, float>> pts) {
        uint8_t t[4];
        putLE16(t, type);
        putLE16(t + 2, uint16_t(pts.size()));
        b.insert(b.end(), t, t + 4);
        for (auto [x, y] : pts) fixed(x), fixed(y);
        putLE32(b.data() + head, uint32_t(b.size() - head));
    }
};

TEST(BezierOutline, ClosingLineOnlyWhenTheContourStopsShort) {
    const struct {
        const char* name;
        bool closed;
        size_t curves;
    } cases[] = {{"stops short", false, 4}, {"closed", true, 4}};
    // Both buffers must give the same four sides. With three points the parser adds the line from
    // (0, 4) to (0, 0) itself; with four the contour already ends on its start, and another line
    // would make five.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Buf b;
        b.contour(0, 0);
        if (c.closed)
            b.record(TT_PRIM_LINE, {{4, 0}, {4, 4}, {0, 4}, {0, 0}});
        else
            b.record(TT_PRIM_LINE, {{4, 0}, {4, 4}, {0, 4}});
        TOutLine o;
        ASSERT_TRUE(parseBezierOutline(b.b.data(), b.b.size(), o));
        ASSERT_EQ(o.contours.size(), 1u);
        const auto& cv = o.contours[0].curves;
        ASSERT_EQ(cv.size(), c.curves);
        EXPECT_EQ(cv.back().endPoint, (sFPos{0, 0}));
        EXPECT_EQ(cv.back().startPoint, (sFPos{0, 4}));
        for (const auto& k : cv) EXPECT_TRUE(k.isLine());
    }
}

TEST(BezierOutline, RecordsBecomeCurves) {
    Buf b;
    b.contour(1.5f, -2.25f);
    b.record(TT_PRIM_LINE, {{3, 0}, {3, 3}, {0, 3}}); // three lines
    // One cubic takes three points, two controls and the end. It starts where the line record
    // stopped, at (0, 3), so the position carries over between records.
    b.record(TT_PRIM_CSPLINE, {{-1, 2}, {-1, 1}, {1.5f, -2.25f}});
    TOutLine o;
    ASSERT_TRUE(parseBezierOutline(b.b.data(), b.b.size(), o));
    ASSERT_EQ(o.contours.size(), 1u);
    const auto& cv = o.contours[0].curves;
    ASSERT_EQ(cv.size(), 4u); // ends on its start: no closing line
    EXPECT_EQ(cv[0].startPoint, (sFPos{1.5f, -2.25f}));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(cv[i].isLine());
    EXPECT_EQ(cv[1].startPoint, cv[0].endPoint);
    EXPECT_EQ(cv[3].startPoint, (sFPos{0, 3}));
    EXPECT_EQ(cv[3].controlPointS, (sFPos{-1, 2}));
    EXPECT_EQ(cv[3].controlPointE, (sFPos{-1, 1}));
    EXPECT_FALSE(cv[3].isLine());
}

TEST(BezierOutline, UnknownRecordOrPolygonTypeAndBadSizes) {
    {
        // A quadratic record ends the contour at once, without closing it;
        // the next contour is still read.
        Buf b;
        b.contour(0, 0);
        b.record(TT_PRIM_LINE, {{5, 0}});
        b.record(TT_PRIM_QSPLINE, {{5, 5}, {0, 5}});
        // Follows the quadratic record and is dropped with the rest of the contour, leaving the
        // single line to (5, 0).
        b.record(TT_PRIM_LINE, {{9, 9}});
        // Type 7 is not the polygon type: the contour still gets its entry in the outline, but no
        // curves.
        b.contour(0, 0, 7);
        b.record(TT_PRIM_LINE, {{1, 1}});
        TOutLine o;
        ASSERT_TRUE(parseBezierOutline(b.b.data(), b.b.size(), o));
        ASSERT_EQ(o.contours.size(), 2u);
        EXPECT_EQ(o.contours[0].curves.size(), 1u);
        EXPECT_TRUE(o.contours[1].curves.empty());
    }
    {
        Buf b;
        b.contour(0, 0);
        b.record(TT_PRIM_LINE, {{5, 0}, {5, 5}});
        // The whole buffer is 36 bytes: 16 of header, 4 of record head and 16 of points. The cuts
        // fall inside the size field, one byte before the header ends, and one byte short of the
        // size the contour states.
        for (size_t cut : {size_t(3), size_t(15), b.b.size() - 1}) {
            TOutLine o;
            EXPECT_FALSE(parseBezierOutline(b.b.data(), cut, o)) << cut;
        }
        // A point count beyond its contour.
        auto bad = b.b;
        // Offset 18 is the record's point count, after the 16-byte header and 2-byte type. Forty
        // points would need 320 bytes where 16 remain.
        putLE16(bad.data() + 18, 40);
        TOutLine o;
        EXPECT_FALSE(parseBezierOutline(bad.data(), bad.size(), o));
        // A contour size below its header would never advance.
        putLE32(bad.data(), 0);
        EXPECT_FALSE(parseBezierOutline(bad.data(), bad.size(), o));
    }
}

TEST(TOutLine, OffsetAndExtend) {
    TOutLine o;
    o.contours.push_back({{{{1, 2}, {3, 4}, {5, 6}, {7, 8}}}});
    // The x offset is subtracted and the y offset added, before scaling: (1, 2) becomes (0, 12),
    // then (0, 24). Scaling first would give (1, 14).
    o.addOffset(1, 10);
    o.extendPoints(2);
    const auto& c = o.contours[0].curves[0];
    EXPECT_EQ(c.startPoint, (sFPos{0, 24}));
    EXPECT_EQ(c.controlPointS, (sFPos{4, 28}));
    EXPECT_EQ(c.endPoint, (sFPos{12, 36}));
}

TFontData font(const char* face, int32_t size, uint8_t charSet = CHARSET_DEFAULT) {
    TFontData f;
    f.faceName = face;
    f.size = size;
    f.charSet = charSet;
    return f;
}

TEST(CFontGlyph, LetterIIsOneClosedContourOfLines) {
    CFontGlyph g(font("DejaVu Sans", 48), false);
    TOutLine o;
    ASSERT_TRUE(g.makeOutLine(u'I', o));
    ASSERT_EQ(o.contours.size(), 1u);
    const auto& cv = o.contours[0].curves;
    ASSERT_EQ(cv.size(), 4u);
    for (size_t i = 0; i < cv.size(); ++i) {
        EXPECT_TRUE(cv[i].isLine());
        // The modulo pairs the last curve with the first, so this also checks that the contour is
        // closed.
        EXPECT_EQ(cv[i].endPoint, cv[(i + 1) % cv.size()].startPoint);
    }
    EXPECT_GT(g.metrics.gmCellIncX, 0);
}

// A character without ink is a success: the outline stays empty, but the metrics are filled so
// that text can advance past it, along y when vertical and along x otherwise.
TEST(CFontGlyph, SpaceSucceedsWithoutContour) {
    for (bool vert : {false, true}) {
        CFontGlyph g(font("IPAGothic", 12, CHARSET_SHIFTJIS), vert);
        TOutLine o;
        ASSERT_TRUE(g.makeOutLine(u' ', o));
        EXPECT_TRUE(o.contours.empty());
        EXPECT_GT(vert ? g.metrics.gmCellIncY : g.metrics.gmCellIncX, 0);
    }
}

TEST(FaceResolution, MissingGlyphFallsBackWhileTheFontKeepsItsFace) {
    const TFontData f = font("DejaVu Sans", 12, CHARSET_ANSI);
    // Japanese is missing in the fallback's stand-in too: the face it links
    // for Japanese draws it.
    const TFontRequest h = resolveFontFace(f, u'\u3042', false);
    EXPECT_EQ(h.faceName, "IPAPGothic");
    EXPECT_EQ(h.charSet, CHARSET_DEFAULT);
    EXPECT_EQ(resolveFontFace(f, u'\u3042', true).faceName, "@IPAPGothic");
    EXPECT_EQ(resolveFontFace(f, u'\u2C60', false).faceName, "DejaVu Sans");
    EXPECT_EQ(resolveFontFace(f, u'A', false).faceName, "DejaVu Sans");
    // Line breaks count as spaces for text metrics only.
    EXPECT_EQ(resolveFontFace(f, u'\r', false, true).faceName, "DejaVu Sans");
    TEXTMETRICW tm, tmLinked;
    ASSERT_TRUE(getFontTextMetrics(f, u'\u3042', false, tm));
    // Text metrics belong to the face as a whole, so the reference can be asked with another
    // letter, one that IPAPGothic has itself.
    ASSERT_TRUE(getFontTextMetrics(font("IPAPGothic", 12), u'A', false, tmLinked));
    EXPECT_EQ(tm, tmLinked);
    EXPECT_EQ(f.faceName, "DejaVu Sans");
    EXPECT_EQ(f.charSet, CHARSET_ANSI);
    // A letter the Japanese face lacks is outlined and measured in the
    // fallback face, exactly as that face draws it.
    const char16_t lacking = u'\u2C60';
    const TFontData ipa = font("IPAGothic", 20, CHARSET_SHIFTJIS);
    // The comparisons below rest on this: if IPAGothic had the letter, there would be no fallback
    // to compare with Tahoma.
    ASSERT_FALSE(hasGlyph(ipa.request(false), lacking));
    CFontGlyph g(ipa, false), ref(font("Tahoma", 20), false);
    TOutLine o, oRef;
    ASSERT_TRUE(g.makeOutLine(lacking, o));
    ASSERT_TRUE(ref.makeOutLine(lacking, oRef));
    ASSERT_FALSE(o.contours.empty());
    ASSERT_EQ(o.contours.size(), oRef.contours.size());
    EXPECT_EQ(o.contours[0].curves.size(), oRef.contours[0].curves.size());
    EXPECT_EQ(g.metrics, ref.metrics);
    GLYPHMETRICS gm;
    ASSERT_TRUE(getCharGlyphMetrics(ipa, lacking, false, gm));
    EXPECT_EQ(gm, ref.metrics);
    // The glyph object goes on naming the face asked for, although another one drew the letter.
    EXPECT_EQ(g.font.faceName, "IPAGothic");
    EXPECT_EQ(ipa.faceName, "IPAGothic");
}

// Japanese typed in the default face, which is the fallback face itself:
// outline, glyph metrics and text metrics are all those of the Japanese face
// the fallback links, in both directions; Latin stays with the stand-in.
TEST(FaceResolution, JapaneseInTheDefaultFaceIsDrawnFromTheLinkedFace) {
    for (bool vert : {false, true}) {
        SCOPED_TRACE(vert);
        const TFontData def = font(FALLBACK_FACE, 20), ja = font("IPAPGothic", 20);
        for (char16_t ch : {u'\u3042', u'\u300C'}) {
            CFontGlyph g(def, vert), ref(ja, vert);
            TOutLine o, oRef;
            ASSERT_TRUE(g.makeOutLine(ch, o));
            ASSERT_TRUE(ref.makeOutLine(ch, oRef));
            ASSERT_FALSE(o.contours.empty());
            ASSERT_EQ(o.contours.size(), oRef.contours.size());
            for (size_t k = 0; k < o.contours.size(); ++k) {
                // The counts are asserted fatally because the loops index both outlines with the
                // same k and j.
                ASSERT_EQ(o.contours[k].curves.size(), oRef.contours[k].curves.size());
                for (size_t j = 0; j < o.contours[k].curves.size(); ++j) {
                    const auto &a = o.contours[k].curves[j], &b = oRef.contours[k].curves[j];
                    EXPECT_TRUE(a.startPoint.x == b.startPoint.x && a.startPoint.y == b.startPoint.y &&
                                a.endPoint.x == b.endPoint.x && a.endPoint.y == b.endPoint.y);
                }
            }
            EXPECT_EQ(g.metrics, ref.metrics);
            GLYPHMETRICS gm, gmRef;
            ASSERT_TRUE(getCharGlyphMetrics(def, ch, vert, gm));
            ASSERT_TRUE(getCharGlyphMetrics(ja, ch, vert, gmRef));
            EXPECT_EQ(gm, gmRef);
            TEXTMETRICW tm, tmRef;
            ASSERT_TRUE(getFontTextMetrics(def, ch, vert, tm));
            ASSERT_TRUE(getFontTextMetrics(ja, ch, vert, tmRef));
            EXPECT_EQ(tm, tmRef);
            // This is the requested name, with the '@' of vertical text, not the linked face that
            // drew the character.
            EXPECT_EQ(g.font.faceName, vert ? "@Tahoma" : "Tahoma");
        }
        // A letter stays with the stand-in.
        CFontGlyph g(def, vert), ref(font("DejaVu Sans", 20), vert);
        TOutLine o, oRef;
        ASSERT_TRUE(g.makeOutLine(u'A', o));
        ASSERT_TRUE(ref.makeOutLine(u'A', oRef));
        EXPECT_EQ(o.contours.size(), oRef.contours.size());
        EXPECT_EQ(g.metrics, ref.metrics);
        TEXTMETRICW tm, tmRef;
        ASSERT_TRUE(getFontTextMetrics(def, u'A', vert, tm));
        ASSERT_TRUE(getFontTextMetrics(font("DejaVu Sans", 20), u'A', vert, tmRef));
        EXPECT_EQ(tm, tmRef);
    }
}

TEST(FaceResolution, VerticalFacesAndTheirForms) {
    const TFontData ipa = font("IPAGothic", 16, CHARSET_SHIFTJIS);
    EXPECT_EQ(resolveFontFace(ipa, u'\u300C', true).faceName, "@IPAGothic");
    // Vertical direction alone does not add the '@': here the plain name comes back.
    EXPECT_EQ(resolveFontFace(font("DejaVu Sans", 16), u'L', true).faceName, "DejaVu Sans");
    // 「 in the vertical face is its vert form, not the turned plain glyph.
    CFontGlyph v(ipa, true);
    TOutLine ov, oh;
    ASSERT_TRUE(v.makeOutLine(u'\u300C', ov));
    CFontGlyph h(ipa, false);
    ASSERT_TRUE(h.makeOutLine(u'\u300C', oh));
    ASSERT_FALSE(ov.contours.empty());
    EXPECT_EQ(v.metrics.gmCellIncY, fontEmPixels(16));
    EXPECT_EQ(v.metrics.gmCellIncX, 0);
    // The horizontal bracket opens at the top left; the vertical form turns
    // it so that the corner sits at the top right of its cell.
    EXPECT_GT(v.metrics.gmptGlyphOriginX + int32_t(v.metrics.gmBlackBoxX), 0);
    GLYPHMETRICS gm;
    ASSERT_TRUE(getCharGlyphMetrics(ipa, u'\u300C', true, gm));
    EXPECT_EQ(gm, v.metrics);
    // Different glyph indices show that the vertical form is a glyph of its own; a turned plain
    // bracket would share the index.
    EXPECT_NE(fontContext::glyphIndex(v.font, u'\u300C'), fontContext::glyphIndex(h.font, u'\u300C'));
}

TEST(Drawability, BlankAndOutlineTests) {
    EXPECT_TRUE(isBlankInDefaultFont(u' '));
    EXPECT_FALSE(isBlankInDefaultFont(u'A'));
    EXPECT_TRUE(hasOutlineInFont(font("IPAGothic", 12), u'\u3042'));
    EXPECT_FALSE(hasOutlineInFont(font("IPAGothic", 12), u' '));
    EXPECT_TRUE(hasGlyph(font("IPAGothic", 12).request(false), u'\u3042'));
    // hasGlyph answers for the named face alone: it says no here, though resolveFontFace finds a
    // face for the same character.
    EXPECT_FALSE(hasGlyph(font("DejaVu Sans", 12).request(false), u'\u3042'));
}

TEST(CharsetNames, Table) {
    EXPECT_EQ(charsetName(128), "日本語");
    EXPECT_EQ(charsetName(130), "ハングル");
    EXPECT_EQ(charsetName(1), "その他");
    EXPECT_EQ(charsetName(255), "OEM_CHARSET");
}

} // namespace
