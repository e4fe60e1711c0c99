#pragma once
// Glyph outlines and font metrics for the text of text layers: the face a
// character is measured and drawn in, its outline as cubic curves, its text
// and glyph metrics, and the tests that decide whether a font can draw it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/exUtils.h"
#include "text/FontContext.h"
#include "text/fontUty.h"

// One curve of a contour. A straight line keeps its control points on its
// ends: controlPointS = startPoint, controlPointE = endPoint.
struct TCubicBezierCurve {
    sFPos startPoint{0, 0};
    sFPos controlPointS{0, 0};
    sFPos controlPointE{0, 0};
    sFPos endPoint{0, 0};
    bool isLine() const { return controlPointS == startPoint && controlPointE == endPoint; }
};

// One closed contour: each curve starts where the one before ended and the
// last ends where the first started.
struct TBezierHeader {
    std::vector<TCubicBezierCurve> curves;
};

// A glyph: its contours.
class TOutLine {
public:
    std::vector<TBezierHeader> contours;

    // x -= dx and y += dy for every point.
    void addOffset(float dx, float dy);
    // Every coordinate times factor.
    void extendPoints(int32_t factor);
};

// Appends the contours of a curve buffer (the font context's outline
// format) to out. A contour of another polygon type adds an empty contour;
// a curve record of an unknown type ends its contour where it stands; a
// contour that does not end at its start gets one straight closing curve.
// False, with the contours read so far kept, when a size in the buffer runs
// past its end.
bool parseBezierOutline(const uint8_t* buf, size_t size, TOutLine& out);

// One glyph request: the character's font, in the given direction.
class CFontGlyph {
public:
    CFontGlyph(const TFontData& font, bool vertical);

    // Resolves the face for ch, fetches its outline and appends the contours
    // to outline; metrics receives the glyph metrics. False only when the
    // font engine reports an error; a glyph without outline (a space)
    // succeeds with no contour and valid metrics.
    bool makeOutLine(char16_t ch, TOutLine& outline);

    TFontRequest font; // the face name carries "@" when vertical
    MAT2 mat;
    char16_t code = 0;
    bool bVert = false;
    GLYPHMETRICS metrics;
};

// The face a character is measured and drawn in: its own face when that has
// a glyph for it, the fallback face ("Tahoma", any charset) otherwise; in
// vertical text the "@" face when one exists for the charset. forTextMetrics
// tests carriage return and line feed as a space.
TFontRequest resolveFontFace(const TFontData& font, char16_t ch, bool vertical, bool forTextMetrics = false);
inline constexpr const char* FALLBACK_FACE = "Tahoma";

// The text metrics of the face resolved for ch. False, and tm zeroed, when
// the face has no outline metrics or cannot be opened.
bool getFontTextMetrics(const TFontData& font, char16_t ch, bool vertical, TEXTMETRICW& tm);
// The glyph metrics of ch in the resolved face with the direction's matrix.
bool getCharGlyphMetrics(const TFontData& font, char16_t ch, bool vertical, GLYPHMETRICS& gm);
// True when the face has a glyph for ch.
bool hasGlyph(const TFontRequest& font, char16_t ch);
// True when ch has no outline in the default face.
bool isBlankInDefaultFont(char16_t ch);
// True when ch has an outline in the font and is not blank in the default face.
bool hasOutlineInFont(const TFontData& font, char16_t ch);

// The name the font window lists a charset under.
const std::string& charsetName(uint8_t charSet);
