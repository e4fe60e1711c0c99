#pragma once
// Characters to pixels: each character's coverage mask filled from its
// outline by a supersampled crossing scan, the characters of a list laid out
// in horizontal lines or vertical columns, and the masks painted in their
// colours into an image or combined into a mask.
//
// A mask is two or three pixels larger than the glyph's black box each way
// (its size rounded to even), with the box one pixel from the left and one
// from the bottom. The flattened outline a mask was made from is kept with
// the character in the mask's supersampled coordinates, so that the mask can
// be made again without the font (a document opened where the font is not
// installed draws the same).

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "text/fontUty.h"
#include "text/fontUty2.h"

// ---- one glyph ----

// What the glyph renderer is handed for one character.
struct TGlyphJob {
    bool maskFlag = false; // carried with the list; does not change the output
    char16_t code = 0;
    const TFontData* font = nullptr;
    GLYPHMETRICS glyphInfo{}; // read only when the stored outline is reused
    bool vert = false;
    std::vector<SApproximateCurve>* outLine = nullptr; // read, or replaced
    TChannel* mask = nullptr;                          // resized and rewritten
};

// The mask of a black box: (box + 3) rounded down to even, each way.
sSize glyphMaskSize(const GLYPHMETRICS& gm);
// Subsamples per mask pixel each way: 8 up to 200 points, 4 above.
int32_t glyphSupersample(int32_t points);

// Renders one character's mask. With reuse the mask comes from the stored
// outline at the size of the job's glyph metrics, no font involved;
// otherwise the outline is fetched from the font engine, flattened and
// stored. Carriage return and line feed are left alone and succeed. False
// when the font engine cannot give the outline or the mask cannot be made.
bool renderGlyphMask(TGlyphJob& job, bool reuse);

// The outline flattened into straight segments in the supersampled space of
// a w x h mask at s subsamples; every coordinate is held inside that space.
void flattenOutline(const TOutLine& outline, int32_t s, int32_t w, int32_t h,
                    std::vector<SApproximateCurve>& out);
// Fills mask (already w x h, zeroed) from segments at s subsamples. False,
// the mask left as it was, for more segments than the scan can hold.
bool fillGlyphSegments(std::span<const SApproximateCurve> segs, int32_t s, TChannel& mask);

// Renders characters first..last (held to the list) with the font engine;
// stops at the first failure.
bool renderGlyphRange(TFontList& list, int32_t first, int32_t last, bool maskFlag);
// The single character at index, when the edit added characters.
bool renderAddedGlyph(TFontList& list, int32_t index, bool added, bool maskFlag);
// Every character's mask made anew from its stored outline and glyph
// metrics; line breaks get an empty mask. Stops at the first failure.
bool renderGlyphs(TFontList& list, bool maskFlag);

// Every character's text and glyph metrics measured again (after its size
// changed). False when any could not be measured.
bool refreshTextMetrics(TFontList& list);

// ---- lines (columns in vertical text) ----
//
// A line is named by the index of any of its items; an index past the end
// names the last line.

int32_t lineStartIndex(const TFontList& list, int32_t i);
int32_t lineEndIndex(const TFontList& list, int32_t i);
// The spread of the line's pen positions (advances and kernings) and the
// advance end of its last character, without its kerning.
std::pair<int32_t, int32_t> lineExtent(const TFontList& list, int32_t i);
int32_t maxLineExtent(const TFontList& list);
// How far the line starts before the origin for the list's alignment.
int32_t alignOffset(const TFontList& list, int32_t i);
// The tallest character of the line holding i; false for an empty list.
bool lineHeightAt(const TFontList& list, int32_t i, int32_t& height);
// The tallest character of the line after the next line feed at or after
// i; height unchanged and false when there is none.
bool nextLineHeight(const TFontList& list, int32_t i, int32_t& height);

// ---- drawing ----

// Lays the list out from start (line starts return to origin) and paints
// each mask in its character's colour into target when one is given. The
// rectangle of the laid-out text comes back in rect.
void drawText(const TFontList& list, const sPos& origin, const sPos& start, sRect& rect, TMTC* target);
// The same, each mask combined into target by the larger value.
void drawTextMask(const TFontList& list, const sPos& origin, const sPos& start, sRect& rect,
                  TChannel* target);
// The rectangle of the text laid out at pos.
sRect calcTextBox(const TFontList& list, const sPos& pos);
