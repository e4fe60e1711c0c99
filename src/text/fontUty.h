#pragma once
// The text of a text layer: styled characters, each with its font, the
// metrics measured for it, its spacing and colour, its rendered coverage and
// the flattened outline that coverage was made from.
//
// A line break is always two characters, carriage return then line feed;
// both carry font and style like any other character and are never drawn.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image/channel.h"
#include "image/exUtils.h"
#include "image/pixelOps.h"
#include "text/FontContext.h"

enum TTextAlignType : uint8_t { taLeft = 0, taCenter = 1, taRight = 2 };

// What the font window lets a character have: its size in points, and the
// pixels added after it (kerning) and below its line (leading). No text the
// program makes goes beyond them; resolution changes hold sizes to them and
// only ever halve spacing.
inline constexpr int32_t kFontWindowSizeMin = 1, kFontWindowSizeMax = 999;
inline constexpr int32_t kFontWindowKerningMin = -100, kFontWindowKerningMax = 100;
inline constexpr int32_t kFontWindowLeadingMin = -200, kFontWindowLeadingMax = 500;

// Spacing and colour of one character.
struct SStyleData {
    int32_t kerning = 0; // pixels added to the advance after the character
    int32_t leading = 0; // pixels added between this line and the next
    sBGRA color{};
    bool border = false;
    bool outline = false;
    bool antialias = true;
};

// One straight piece of a flattened outline, in the supersampled
// coordinates of the character's mask. 16 bytes stored.
struct SApproximateCurve {
    sFPos startPoint{0, 0};
    sFPos endPoint{0, 0};
    bool operator==(const SApproximateCurve&) const = default;
};
inline constexpr size_t APPROXIMATE_CURVE_SIZE = 16;

// The font of one character and what was measured with it. The face name is
// always the plain face, never the vertical "@" one: the glyph code picks
// that when it measures and draws.
struct TFontData {
    // The font itself.
    std::string faceName; // UTF-8
    uint8_t charSet = CHARSET_DEFAULT;
    int32_t size = 0;  // points
    uint8_t style = 0; // FONT_BOLD, FONT_ITALIC, FONT_UNDERLINE, FONT_STRIKEOUT
    uint32_t color = 0;
    int32_t height = 0; // pixels, negative for an em height
    int32_t orientation = 0;
    uint8_t pitch = 0;
    uint8_t quality = 0;
    int32_t pixelsPerInch = FONT_DPI;
    // The metrics of the face actually used, in the list's direction.
    TEXTMETRICW FTextInfo;
    GLYPHMETRICS FGlyphInfo;

    // The font attributes and both metric records.
    void copy(const TFontData& src) { *this = src; }
    // Clears bold, italic, underline and strike-out.
    void initFontStyle() { style = 0; }
    // The font as the font context is asked for it.
    TFontRequest request(bool vertical) const;
};

// One styled character. Owns its mask.
struct TEditTextData {
    TEditTextData() = default;
    TEditTextData(const TEditTextData& src) { copy(src); }
    TEditTextData& operator=(const TEditTextData& src) {
        if (this != &src) copy(src);
        return *this;
    }
    TEditTextData(TEditTextData&&) = default;
    TEditTextData& operator=(TEditTextData&&) = default;

    // A deep copy. The mask is taken only from a source mask of at least
    // one pixel; otherwise this character keeps the mask it has.
    void copy(const TEditTextData& src);

    TFontData FFontData;
    SStyleData FStyleData;
    char16_t FCharacter = 0;
    bool FIsSelect = false;
    // Coverage 0..255 at the glyph metrics' size; absent until rendered. A
    // character without a mask takes no room in the layout.
    std::unique_ptr<TChannel> FMask;
    std::vector<SApproximateCurve> outLine;
};

// The characters of a text layer in reading order; owns them.
class TFontList {
public:
    TFontList() = default;
    TFontList(const TFontList&) = delete;
    TFontList& operator=(const TFontList&) = delete;

    int32_t Count() const { return int32_t(FItems.size()); }
    // The character at index, nullptr outside the list.
    TEditTextData* getTextData(int32_t index);
    const TEditTextData* getTextData(int32_t index) const;
    // Stores item at index, freeing what was there; false outside the list.
    bool setTextData(int32_t index, std::unique_ptr<TEditTextData> item);
    void add(const TEditTextData& item) { FItems.push_back(std::make_unique<TEditTextData>(item)); }
    void add(std::unique_ptr<TEditTextData> item) { FItems.push_back(std::move(item)); }
    // Puts item before index (held to 0..Count); false without an item.
    bool insert(int32_t index, std::unique_ptr<TEditTextData> item);
    // Removes up to n characters from index; how many were removed.
    int32_t erase(int32_t index, int32_t n);
    void clear() { FItems.clear(); }
    // Replaces the characters by copies of src's and takes its alignment,
    // direction and mask flag. Nothing for a missing src.
    void copyAll(const TFontList* src);
    // A deep copy of the character at index; item then takes its place and
    // the one held before is freed. nullptr outside the list (or without an
    // item), the list unchanged. The text undo swaps stored and current
    // characters so.
    std::unique_ptr<TEditTextData> replaceData(int32_t index, std::unique_ptr<TEditTextData> item);
    // The characters in order without line breaks (carriage return, line feed).
    std::u16string getText() const;
    // What the document's memory estimate counts for the list.
    uint64_t calcMemSize() const { return 4u * uint64_t(FItems.size()); }
    // (width, height) for sizing a line: the widest character of the face,
    // and the ascent (horizontal) or the em (vertical). (0, 0) outside.
    std::pair<int32_t, int32_t> getFontSize(int32_t index) const;
    // Every font size times the factor that differs more from 1 (x wins a
    // tie only when strictly larger), rounded half up, held to 1..999; nothing
    // for an empty list or a factor <= 0. With halveSpacing, kerning and
    // leading are halved (truncating). The text engine refreshes the metrics.
    void scaleFontSize(float sx, float sy, bool halveSpacing);
    // Holds every character's kerning and leading to what the font window
    // allows, and its size to the window's largest (a text read from a file
    // or a recording may state anything); how many characters changed.
    int32_t holdToFontWindow();

    TTextAlignType FAlign = taLeft;
    bool FVert = false; // vertical writing
    bool FMask = false; // typed as a selection rather than as a layer

private:
    std::vector<std::unique_ptr<TEditTextData>> FItems;
};
