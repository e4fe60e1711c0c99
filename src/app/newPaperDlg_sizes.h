// The document sizes the new-document dialog offers: custom, five user
// presets, screen sizes and paper and photo sizes, their place in the type
// list (groups parted by separators) and the search for the preset a typed
// size equals. Plain arithmetic, shared by the dialog and its tests.
#pragma once

#include <cstdint>

#include "settings/lengthUnit.h"

enum TDocumentSizeType : int32_t {
    dstCustom,
    dstUser1,
    dstUser2,
    dstUser3,
    dstUser4,
    dstUser5,
    dstQVGA,
    dstVGA,
    dstSVGA,
    dstXGA,
    dstSXGA,
    dstUXGA,
    dstA6,
    dstA5,
    dstA4,
    dstB6,
    dstB5,
    dstB4,
    dstB6_JIS,
    dstB5_JIS,
    dstB4_JIS,
    dstF0,
    dstF2,
    dstF4,
    dstM0,
    dstM2,
    dstM4,
    dstP0,
    dstP2,
    dstP4,
    dstJP_POSTCARD,
    dstLETTER,
    dstLEGAL,
    dstL,
    dstCABINET,
    dst2L,
    dst6x8,
    dst8x10,
    dst10x12,
    dst11x14,
};
inline constexpr int32_t kDocumentSizeTypeCount = 40;
inline constexpr int32_t kUserPresetCount = 5;
// The type list: 40 types and 10 separators.
inline constexpr int32_t kDocumentSizeGroupCount = 11;
inline constexpr int32_t kDocumentSizeListCount = kDocumentSizeTypeCount + kDocumentSizeGroupCount - 1;

// A size of the list: built-in sizes are stored landscape (width >= height).
struct TDocumentSize {
    TUnitType unit = utpixel;
    int32_t dpi = 72;
    float width = 0, height = 0;
};

// The list text of a type ("" outside the 40).
const char* documentSizeText(int32_t type);
// The built-in size of a type; the user rows are only a fallback shape.
// Outside the 40 the custom row.
const TDocumentSize& documentSizeRow(int32_t type);
inline bool isFixedDocumentSize(int32_t type) {
    return type > dstUser5 && type < kDocumentSizeTypeCount;
}
inline bool isUserDocumentSize(int32_t type) {
    return type >= dstUser1 && type <= dstUser5;
}

// The list index of the separator after each group (the last lies past the
// end of the list): 1, 7, 14, 18, 22, 26, 30, 34, 38, 42, 50.
const int32_t* documentSizeSeparators();
// A type's index in the list, and back: a separator maps to the type
// before it.
int32_t documentSizeListIndex(int32_t type);
int32_t documentSizeTypeOfListIndex(int32_t listIndex);
bool isDocumentSizeSeparator(int32_t listIndex);

// The first fixed preset (QVGA to 11x14, portrait tried before landscape)
// equal to the typed size, each side taken in the unit it was typed in. Two
// lengths are equal when they come to the same whole pixels: a pixel preset
// compares pixels at the current resolution, a physical preset compares
// physical length (the typed length in the preset's unit, at the current
// resolution) at the preset's own resolution. dstCustom when none is.
struct TDocumentSizeMatch {
    TDocumentSizeType type = dstCustom;
    bool portrait = false;
};
TDocumentSizeMatch findMatchingDocumentSize(float width, TUnitType widthUnit, float height,
                                            TUnitType heightUnit, float dpi);
