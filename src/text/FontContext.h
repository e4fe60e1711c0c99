#pragma once
// The font engine the text code measures and outlines glyphs with: the
// installed faces (fontconfig), their outlines and metrics (FreeType) and the
// vertical forms of "@" faces (HarfBuzz `vert`).
//
// Outlines come as the curve buffer the text code parses: per contour a
// 16-byte header {cb, dwType = 24, start point} followed by curve records
// {type (1 line, 3 cubic), count, points}; points are 16.16 device pixels at
// 96 dpi, y upwards from the glyph origin on the baseline. Quadratic segments
// become cubics; the line back to a contour's start is left implied.
//
// Text metrics are synthesised so that ascent + descent = height and
// internal leading = height - em, with em = MulDiv(points, 96, 72).
// Records keep their stored field order and widths (60 and 20 bytes).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t FONT_DPI = 96;
inline constexpr uint32_t GDI_ERROR = 0xFFFFFFFFu;
inline constexpr uint32_t GGO_NATIVE = 2;
inline constexpr uint32_t GGO_BEZIER = 3;
inline constexpr uint32_t TT_POLYGON_TYPE = 24;
inline constexpr uint16_t TT_PRIM_LINE = 1;
inline constexpr uint16_t TT_PRIM_QSPLINE = 2;
inline constexpr uint16_t TT_PRIM_CSPLINE = 3;
inline constexpr uint16_t NO_GLYPH_INDEX = 0xFFFF;

inline constexpr uint8_t CHARSET_ANSI = 0;
inline constexpr uint8_t CHARSET_DEFAULT = 1;
inline constexpr uint8_t CHARSET_SYMBOL = 2;
inline constexpr uint8_t CHARSET_SHIFTJIS = 128;
inline constexpr uint8_t CHARSET_HANGEUL = 129;
inline constexpr uint8_t CHARSET_GB2312 = 134;
inline constexpr uint8_t CHARSET_BIG5 = 136;

// Font style bits, as the text model keeps them.
inline constexpr uint8_t FONT_BOLD = 1, FONT_ITALIC = 2, FONT_UNDERLINE = 4, FONT_STRIKEOUT = 8;

// Text metrics of a face at a size; 60 bytes stored.
struct TEXTMETRICW {
    int32_t tmHeight = 0;
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
    int32_t tmWeight = 0;
    int32_t tmOverhang = 0;
    int32_t tmDigitizedAspectX = 0;
    int32_t tmDigitizedAspectY = 0;
    char16_t tmFirstChar = 0;
    char16_t tmLastChar = 0;
    char16_t tmDefaultChar = 0;
    char16_t tmBreakChar = 0;
    uint8_t tmItalic = 0;
    uint8_t tmUnderlined = 0;
    uint8_t tmStruckOut = 0;
    uint8_t tmPitchAndFamily = 0;
    uint8_t tmCharSet = 0;
    bool operator==(const TEXTMETRICW&) const = default;
};
inline constexpr size_t TEXTMETRIC_SIZE = 60;

// Metrics of one glyph; 20 bytes stored. The black box is the glyph's
// bounding box in whole pixels, its origin the box's top-left corner from
// the glyph origin (x right, y up). The cell increments are the advance: x
// to the right, y downwards (the advance of vertical text is positive).
struct GLYPHMETRICS {
    uint32_t gmBlackBoxX = 0;
    uint32_t gmBlackBoxY = 0;
    int32_t gmptGlyphOriginX = 0;
    int32_t gmptGlyphOriginY = 0;
    int16_t gmCellIncX = 0;
    int16_t gmCellIncY = 0;
    bool operator==(const GLYPHMETRICS&) const = default;
};
inline constexpr size_t GLYPHMETRICS_SIZE = 20;

void putTextMetrics(uint8_t* p, const TEXTMETRICW& tm);
TEXTMETRICW getTextMetrics(const uint8_t* p);
void putGlyphMetrics(uint8_t* p, const GLYPHMETRICS& gm);
GLYPHMETRICS getGlyphMetrics(const uint8_t* p);

// A 16.16 transformation: x' = eM11 x + eM21 y, y' = eM12 x + eM22 y.
struct MAT2 {
    int32_t eM11 = 0x10000, eM12 = 0, eM21 = 0, eM22 = 0x10000;
};
inline constexpr MAT2 MAT2_IDENTITY{0x10000, 0, 0, 0x10000};
// A quarter turn clockwise: the glyphs of a top-to-bottom column.
inline constexpr MAT2 MAT2_VERTICAL{0, -0x10000, 0x10000, 0};

// What a font request names: the face (with a leading "@" for the vertical
// face), the charset, the size in points and the style bits.
struct TFontRequest {
    std::string faceName;
    uint8_t charSet = CHARSET_DEFAULT;
    int32_t points = 0;
    uint8_t style = 0;
    int32_t pixelsPerInch = FONT_DPI;
};

// An installed family: every name it goes by (localised ones too) and the
// charsets its coverage answers for.
struct TFontFamilyInfo {
    std::string name;               // the first (primary) name
    std::vector<std::string> names; // all names
    std::vector<uint8_t> charSets;  // ascending
    bool scalable = true;
    bool vertical = false; // the family has an "@" face
};

// The em in pixels: MulDiv(points, ppi, 72).
int32_t fontEmPixels(int32_t points, int32_t pixelsPerInch = FONT_DPI);
// MulDiv: a * b / c rounded half away from zero; -1 for c == 0.
int32_t mulDiv(int32_t a, int32_t b, int32_t c);

namespace fontContext {

// Every installed family, "@" families of vertical faces included, sorted
// by name.
std::vector<TFontFamilyInfo> families();
// True when a family of that name (any of its names, case ignored) exists
// for the charset; DEFAULT_CHARSET accepts any. "@name" exists when name is
// a face with Japanese, Korean or Chinese coverage.
bool faceExists(const std::string& name, uint8_t charSet);
// The charset names "@" faces need: Japanese, Korean and Chinese.
bool isVerticalCharset(uint8_t charSet);
// The face actually opened for a name: the installed family of that name,
// else the face this system maps a well-known name to (the fallback and
// default faces among them), else the default face. Empty when nothing is
// installed at all.
std::string resolvedFamily(const std::string& name);
// The face the drawability test and unknown names use.
const char* defaultFace();
inline constexpr int32_t DEFAULT_FONT_POINTS = 8;

// The glyph index of ch in the face, NO_GLYPH_INDEX without one (or without
// the face).
uint16_t glyphIndex(const TFontRequest& font, char16_t ch);
// The outline of ch: with buffer null the size the outline needs, else the
// outline written into buffer (bufferSize bytes at least). GDI_ERROR when
// the face cannot be opened or the format is unknown; 0 for a glyph without
// outline (a space), whose metrics are valid all the same.
uint32_t glyphOutline(const TFontRequest& font, char16_t ch, uint32_t format, GLYPHMETRICS& gm,
                      uint32_t bufferSize, void* buffer, const MAT2& mat);
// True when the face has outline metrics (a scalable face).
bool outlineTextMetrics(const TFontRequest& font);
// The text metrics of the face; false when it cannot be opened.
bool textMetrics(const TFontRequest& font, TEXTMETRICW& tm);
// Forgets the installed list and every open face, so that the next call
// reads the font configuration again (tests that point it elsewhere).
void reload();

} // namespace fontContext
