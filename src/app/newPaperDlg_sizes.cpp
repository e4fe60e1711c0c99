/*
 * Keeps one table of sizes and derives the list layout from it. The type number is the row number
 * in the table, while the list index also counts the separators, so the two index functions
 * convert between them by walking the same separator positions. The search goes through the fixed
 * rows and compares each side as whole pixels. The tables are constant and nothing else is kept
 * between calls.
 */
#include "app/newPaperDlg_sizes.h"

namespace {

struct Row {
    const char* text;
    TDocumentSize size;
};

// Rows are picked by type number, so their order must follow TDocumentSizeType. Landscape storage
// matters too: the search reports portrait by finding the sides swapped.
constexpr Row kRows[kDocumentSizeTypeCount] = {
    {"カスタム", {utpixel, 72, 512, 512}},
    {"1", {utpixel, 72, 640, 480}},
    {"2", {utpixel, 72, 640, 480}},
    {"3", {utpixel, 72, 640, 480}},
    {"4", {utpixel, 72, 640, 480}},
    {"5", {utpixel, 72, 640, 480}},
    {"QVGA", {utpixel, 72, 320, 240}},
    {"VGA", {utpixel, 72, 640, 480}},
    {"SVGA", {utpixel, 72, 800, 600}},
    {"XGA", {utpixel, 72, 1024, 768}},
    {"SXGA", {utpixel, 72, 1280, 1024}},
    {"UXGA", {utpixel, 72, 1600, 1200}},
    {"A6", {utmm, 150, 148, 105}},
    {"A5", {utmm, 150, 210, 148}},
    {"A4", {utmm, 150, 297, 210}},
    {"B6", {utmm, 150, 176, 125}},
    {"B5", {utmm, 150, 250, 176}},
    {"B4", {utmm, 150, 353, 250}},
    {"B6 JIS", {utmm, 150, 182, 128}},
    {"B5 JIS", {utmm, 150, 257, 182}},
    {"B4 JIS", {utmm, 150, 364, 257}},
    {"F0", {utmm, 150, 180, 140}},
    {"F2", {utmm, 150, 240, 190}},
    {"F4", {utmm, 150, 333, 242}},
    {"M0", {utmm, 150, 180, 120}},
    {"M2", {utmm, 150, 240, 160}},
    {"M4", {utmm, 150, 333, 220}},
    {"P0", {utmm, 150, 180, 100}},
    {"P2", {utmm, 150, 240, 140}},
    {"P4", {utmm, 150, 333, 190}},
    {"官製はがき", {utmm, 150, 148, 100}},
    {"レターサイズ", {utinch, 150, 11, 8.5f}},
    {"リーガルサイズ", {utinch, 150, 14, 8.5f}},
    {"L判", {utmm, 150, 127, 89}},
    {"キャビネ", {utmm, 150, 165, 120}},
    {"2L判", {utmm, 150, 178, 127}},
    {"八切り", {utinch, 150, 8, 6}},
    {"六切り", {utinch, 150, 10, 8}},
    {"四切り", {utinch, 150, 12, 10}},
    {"大四切り", {utinch, 150, 14, 11}},
};

// custom; users; screens; A; B; B JIS; F; M; P; postcard, letter, legal; photo
constexpr int32_t kGroupSizes[kDocumentSizeGroupCount] = {1, 5, 6, 3, 3, 3, 3, 3, 3, 3, 7};

// Each separator lies one group and one row past the previous one: 1, then 1 + 5 + 1 = 7, then 7 +
// 6 + 1 = 14. The group sizes must add up to the 40 types, or the index conversions drift.
struct Separators {
    int32_t at[kDocumentSizeGroupCount];
    constexpr Separators() : at{} {
        at[0] = 1;
        for (int32_t i = 1; i < kDocumentSizeGroupCount; ++i) at[i] = at[i - 1] + kGroupSizes[i] + 1;
    }
};
constexpr Separators kSeparators;

// A length in whole pixels as the size comparison counts them.
int32_t wholePixels(TUnitType unit, float value, float dpi) {
    return roundUnitPixels(convertUnit(unit, utpixel, value, dpi));
}

// A Letter side of 11 inches wants 1650 pixels at its own 150 dpi. Typed as 3300 pixels at 300 dpi
// it is 11 inches again, hence 1650 and equal.
bool sameLength(const TDocumentSize& preset, float presetLength, float length, TUnitType unit, float dpi) {
    const int32_t want = wholePixels(preset.unit, presetLength, float(preset.dpi));
    if (preset.unit == utpixel) return wholePixels(unit, length, dpi) == want;
    const float physical = convertUnit(unit, preset.unit, length, dpi);
    return wholePixels(preset.unit, physical, float(preset.dpi)) == want;
}

} // namespace

const char* documentSizeText(int32_t type) {
    return type >= 0 && type < kDocumentSizeTypeCount ? kRows[type].text : "";
}

const TDocumentSize& documentSizeRow(int32_t type) {
    return kRows[type >= 0 && type < kDocumentSizeTypeCount ? type : dstCustom].size;
}

const int32_t* documentSizeSeparators() {
    return kSeparators.at;
}

// The index grows while it is compared, so each separator is tested against the position already
// shifted by the earlier ones. Type 6 passes 1 and 7 to become 8, and stops at 14.
int32_t documentSizeListIndex(int32_t type) {
    int32_t index = type;
    for (int32_t p : kSeparators.at) {
        if (p > index) break;
        ++index;
    }
    return index;
}

int32_t documentSizeTypeOfListIndex(int32_t listIndex) {
    int32_t v = listIndex;
    for (int32_t i = 0; i < kDocumentSizeGroupCount; ++i) {
        // After i separators have been taken off v, the next one lies at at[i] - i on that scale.
        // Index 8 becomes 7, then 6, and stops at 12; separator 7 ends as type 5.
        if (v < kSeparators.at[i] - i) break;
        --v;
    }
    return v;
}

bool isDocumentSizeSeparator(int32_t listIndex) {
    for (int32_t p : kSeparators.at)
        if (p == listIndex) return true;
    return false;
}

TDocumentSizeMatch findMatchingDocumentSize(float width, TUnitType widthUnit, float height,
                                            TUnitType heightUnit, float dpi) {
    // Starting after the user rows keeps their 640 x 480 fallback from matching before VGA.
    for (int32_t t = dstQVGA; t < kDocumentSizeTypeCount; ++t) {
        const TDocumentSize& p = kRows[t].size;
        // The stored width is held against the typed height here: 210 x 297 mm finds A4, stored as
        // 297 x 210, as portrait.
        if (sameLength(p, p.width, height, heightUnit, dpi) && sameLength(p, p.height, width, widthUnit, dpi))
            return {TDocumentSizeType(t), true};
        if (sameLength(p, p.width, width, widthUnit, dpi) && sameLength(p, p.height, height, heightUnit, dpi))
            return {TDocumentSizeType(t), false};
    }
    return {};
}
