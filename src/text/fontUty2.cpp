/*
 * Picks the face each character is drawn in and turns its outline into cubic contours. Both metric
 * functions and makeOutLine go through resolveFontFace, so measuring and drawing settle on the
 * same face. makeOutLine then fetches the curve buffer and hands it to parseBezierOutline. The
 * caller shifts the contours with addOffset before enlarging them with extendPoints, since the
 * offsets are in unscaled pixels.
 */
#include "text/fontUty2.h"

#include <array>

#include "platform/Bytes.h"
#include "text/fontLink.h"

void TOutLine::addOffset(float dx, float dy) {
    for (auto& c : contours)
        for (auto& b : c.curves)
            for (sFPos* p : {&b.startPoint, &b.controlPointS, &b.controlPointE, &b.endPoint}) {
                // renderGlyphMask passes the glyph's origin less one as dx, so a box starting at x
                // = 3 gives dx = 2 and moves to x = 1, leaving one pixel free at the left.
                p->x -= dx;
                p->y += dy;
            }
}

void TOutLine::extendPoints(int32_t factor) {
    const float f = float(factor);
    for (auto& c : contours)
        for (auto& b : c.curves)
            for (sFPos* p : {&b.startPoint, &b.controlPointS, &b.controlPointE, &b.endPoint}) {
                p->x *= f;
                p->y *= f;
            }
}

namespace {

// 16.16 fixed point: a signed integer part and an unsigned fraction.
float fixedToFloat(const uint8_t* p) {
    // The fraction adds upwards even below zero: -1.25 is stored as integer part -2 and fraction
    // 0xC000, giving -2 + 0.75.
    return float(int16_t(getLE16(p + 2))) + float(getLE16(p)) / 65536.0f;
}

sFPos pointAt(const uint8_t* p) {
    return {fixedToFloat(p), fixedToFloat(p + 4)};
}

constexpr size_t kPolygonHeader = 16;

} // namespace

bool parseBezierOutline(const uint8_t* buf, size_t size, TOutLine& out) {
    size_t at = 0;
    while (at < size) {
        if (size - at < kPolygonHeader) return false;
        const uint32_t cb = getLE32(buf + at);
        // The length counts the header, so one below 16 is refused; a zero would otherwise leave
        // at where it is and loop forever.
        if (cb < kPolygonHeader || cb > size - at) return false;
        const uint8_t* c = buf + at;
        at += cb;
        TBezierHeader& contour = out.contours.emplace_back();
        if (getLE32(c + 4) != TT_POLYGON_TYPE) continue;
        const sFPos start = pointAt(c + 8);
        sFPos prev = start;
        bool stopped = false;
        for (size_t r = kPolygonHeader; r < cb;) {
            if (cb - r < 4) return false;
            const uint16_t type = getLE16(c + r);
            const size_t n = getLE16(c + r + 2);
            r += 4;
            if (type != TT_PRIM_LINE && type != TT_PRIM_CSPLINE) {
                stopped = true;
                break;
            }
            if (n * 8 > cb - r) return false;
            const uint8_t* p = c + r;
            r += n * 8;
            if (type == TT_PRIM_LINE) {
                for (size_t i = 0; i < n; ++i) {
                    const sFPos e = pointAt(p + 8 * i);
                    contour.curves.push_back({prev, prev, e, e});
                    prev = e;
                }
            } else {
                // Points come in threes, two controls and an end: seven points make two curves and
                // the last is dropped, though r has already passed it.
                for (size_t i = 0; i + 3 <= n; i += 3) {
                    const sFPos e = pointAt(p + 8 * (i + 2));
                    contour.curves.push_back({prev, pointAt(p + 8 * i), pointAt(p + 8 * (i + 1)), e});
                    prev = e;
                }
            }
        }
        if (stopped || contour.curves.empty()) continue;
        const sFPos first = contour.curves.front().startPoint;
        const sFPos last = contour.curves.back().endPoint;
        if (last.x != first.x || last.y != first.y) contour.curves.push_back({last, last, first, first});
    }
    return true;
}

CFontGlyph::CFontGlyph(const TFontData& f, bool vertical)
    : font(f.request(vertical)), mat(vertical ? MAT2_VERTICAL : MAT2_IDENTITY), bVert(vertical) {}

bool CFontGlyph::makeOutLine(char16_t ch, TOutLine& outline) {
    code = ch;
    TFontData fd;
    fd.faceName = font.faceName;
    fd.charSet = font.charSet;
    fd.size = font.points;
    fd.style = font.style;
    fd.pixelsPerInch = font.pixelsPerInch;
    const TFontRequest face = resolveFontFace(fd, ch, bVert);
    GLYPHMETRICS gm;
    const uint32_t native = fontContext::glyphOutline(face, ch, GGO_NATIVE, gm, 0, nullptr, mat);
    if (native == GDI_ERROR) return false;
    // The size query has filled gm as well, so a blank glyph gets its metrics without a second
    // fetch.
    if (native == 0) {
        metrics = gm;
        return true;
    }
    const uint32_t size = fontContext::glyphOutline(face, ch, GGO_BEZIER, gm, 0, nullptr, mat);
    if (size == GDI_ERROR) return false;
    std::vector<uint8_t> buf(size);
    if (fontContext::glyphOutline(face, ch, GGO_BEZIER, gm, size, buf.data(), mat) == GDI_ERROR) return false;
    metrics = gm;
    return parseBezierOutline(buf.data(), buf.size(), outline);
}

bool hasGlyph(const TFontRequest& font, char16_t ch) {
    TFontRequest plain = font;
    if (!plain.faceName.empty() && plain.faceName[0] == '@') plain.faceName.erase(0, 1);
    return fontContext::glyphIndex(plain, ch) != NO_GLYPH_INDEX;
}

// Where even the fallback lacks the character, the face the fallback links
// for it stands in, and is the face measured and outlined.
TFontRequest resolveFontFace(const TFontData& font, char16_t ch, bool vertical, bool forTextMetrics) {
    TFontRequest r = font.request(false);
    if (!r.faceName.empty() && r.faceName[0] == '@') r.faceName.erase(0, 1);
    // A font that has a space but no glyph for the line break characters would otherwise lose them
    // to the fallback, and the line break would be measured in another face than its text.
    const char16_t probe = forTextMetrics && (ch == u'\r' || ch == u'\n') ? u' ' : ch;
    if (!hasGlyph(r, probe)) {
        r.faceName = vertical ? std::string("@") + FALLBACK_FACE : FALLBACK_FACE;
        r.charSet = CHARSET_DEFAULT;
        return fontContext::linkedFace(r, probe);
    }
    // The vertical face is optional: without one the plain name stays, and the callers still apply
    // MAT2_VERTICAL. The fallback above takes its "@" without this test.
    if (vertical && fontContext::faceExists("@" + r.faceName, r.charSet)) r.faceName = "@" + r.faceName;
    return r;
}

bool getFontTextMetrics(const TFontData& font, char16_t ch, bool vertical, TEXTMETRICW& tm) {
    tm = TEXTMETRICW{};
    const TFontRequest face = resolveFontFace(font, ch, vertical, true);
    if (!fontContext::outlineTextMetrics(face)) return false;
    return fontContext::textMetrics(face, tm);
}

bool getCharGlyphMetrics(const TFontData& font, char16_t ch, bool vertical, GLYPHMETRICS& gm) {
    const TFontRequest face = resolveFontFace(font, ch, vertical);
    // The null buffer asks for size and metrics only. A size of zero, as for a space, counts as
    // success here, unlike in hasOutlineInFont.
    return fontContext::glyphOutline(face, ch, GGO_NATIVE, gm, 0, nullptr,
                                     vertical ? MAT2_VERTICAL : MAT2_IDENTITY) != GDI_ERROR;
}

bool isBlankInDefaultFont(char16_t ch) {
    TFontRequest r;
    r.faceName = fontContext::defaultFace();
    r.points = fontContext::DEFAULT_FONT_POINTS;
    GLYPHMETRICS gm;
    // GDI_ERROR is not zero, so an engine error reads as not blank and leaves hasOutlineInFont to
    // the font's own answer.
    return fontContext::glyphOutline(r, ch, GGO_NATIVE, gm, 0, nullptr, MAT2_IDENTITY) == 0;
}

bool hasOutlineInFont(const TFontData& font, char16_t ch) {
    GLYPHMETRICS gm;
    // Asks for the font as given, without resolveFontFace, so the fallback face is not tried on
    // the character's behalf.
    const uint32_t n =
        fontContext::glyphOutline(font.request(false), ch, GGO_NATIVE, gm, 0, nullptr, MAT2_IDENTITY);
    return n != GDI_ERROR && n != 0 && !isBlankInDefaultFont(ch);
}

const std::string& charsetName(uint8_t charSet) {
    // Built on the first call and kept, so the returned reference stays valid. The fill gives
    // every uint8_t value an entry: 1, for instance, keeps the catch-all name.
    static const std::array<std::string, 256> names = [] {
        std::array<std::string, 256> n;
        n.fill("その他");
        n[0] = "欧文";
        n[2] = "シンボル";
        n[77] = "MAC_CHARSET";
        n[128] = "日本語";
        n[129] = "ハングル";
        n[130] = "ハングル";
        n[134] = "簡体字中国語";
        n[136] = "繁体字中国語";
        n[161] = "ギリシャ語";
        n[162] = "トルコ語";
        n[163] = "ベトナム語";
        n[177] = "ヘブライ語";
        n[178] = "アラビア語";
        n[186] = "バルト言語";
        n[204] = "キリル言語";
        n[222] = "タイ語";
        n[238] = "中央ヨーロッパ言語";
        n[255] = "OEM_CHARSET";
        return n;
    }();
    return names[charSet];
}
