// Palette files: the program's own palette (".qpl", the only one it writes),
// Adobe colour swatch files (".aco", version 1 section) and the keyword text
// form (".pcs", ".txt").
//
// The readers work on the file's bytes, so that a hostile file meets the
// same code whether it comes from disk or from a fuzzer; loadPaletteFile
// reads the file, runs the reader of its kind and shows the palette
// warnings and the question about CMYK colours through the UI services.
//
// Colours are TColor32: blue, green, red, and a fourth byte that the Adobe
// reader uses to mark the colour space a colour came from (0 RGB, 1 HSB,
// 2 grey, 3 CMYK).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/exUtils.h"
#include "image/pixelOps.h"

enum TPaletteKind : int32_t {
    pkNone = 0,
    pkQpl = 1,  // ".qpl"
    pkPcs = 2,  // ".pcs"
    pkText = 3, // ".txt"
    pkAco = 4,  // ".aco"
};

// By the extension, ignoring case.
TPaletteKind paletteKindOf(const std::string& path);

// Marks of the Adobe reader in the fourth byte.
inline constexpr uint8_t PAL_SPACE_RGB = 0;
inline constexpr uint8_t PAL_SPACE_HSB = 1;
inline constexpr uint8_t PAL_SPACE_GREY = 2;
inline constexpr uint8_t PAL_SPACE_CMYK = 3;

// Files larger than this are not palettes (a text palette of every colour
// there is stays far below it).
inline constexpr int64_t PALETTE_MAX_FILE_BYTES = 64 << 20;

// What a reader found.
struct SPaletteRead {
    // < 0: not a palette of its kind, or unreadable; 0: a form the reader
    // cannot use; > 0: colours read.
    int32_t result = -1;
    std::vector<TColor32> colours;
    int64_t announced = 0; // colours the file says it holds
    // Sizes the file gives; 0 where it gives none (text) or as stored (".qpl").
    sSize itemSize{0, 0};
    sSize repeatSize{0, 0};
    bool sizesGiven = false;
    // The reader's own warning, empty when it has none.
    std::string warning;
};

SPaletteRead readQplData(const uint8_t* data, size_t size);
SPaletteRead readAcoData(const uint8_t* data, size_t size);
SPaletteRead readPaletteText(const uint8_t* data, size_t size);
SPaletteRead readPaletteData(TPaletteKind kind, const uint8_t* data, size_t size);

// Cell width and height to 8..64 each, columns and rows to 1..64 each.
void clampPaletteSizes(sSize& itemSize, sSize& repeatSize);

// Reads a palette file of any kind into colours; the warnings of the
// result are shown, the CMYK question asked (Yes drops those colours), and
// the two sizes are updated as the file gives them. Returns the count as
// the readers do (< 0, 0 or the colours kept).
int32_t loadPaletteFile(const std::string& path, TPaletteKind& kind, std::vector<TColor32>& colours,
                        sSize& repeatSize, sSize& itemSize);

// The own palette file of these colours and sizes.
std::vector<uint8_t> makeQplData(const std::vector<TColor32>& colours, const sSize& itemSize,
                                 const sSize& repeatSize);

// Texts shown by the palette code.
inline constexpr const char* kPaletteLoadFailedText = "パレットファイルのロードに失敗しました";
inline constexpr const char* kPaletteUnusableText = "扱えないパレットデータ形式でした";
inline constexpr const char* kItemsNotReadText = "%d個の%sが読み込めませんでした";
inline constexpr const char* kPaletteWord = "パレット";
inline constexpr const char* kAcoVersionText = "Invalid ACO version!";
inline constexpr const char* kCmykDropQuestion =
    "CMYKパレットは正常に色を変換できません\rCMYKパレットは破棄してよいですか？ (%d色中%d色)";
