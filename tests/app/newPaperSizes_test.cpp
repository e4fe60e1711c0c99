// The new-document dialog's size list: the list places of the types around
// the separators, and which preset a typed size is taken for.
#include <gtest/gtest.h>

#include "app/newPaperDlg_sizes.h"

namespace {

TEST(NewPaperSizes, SeparatorsSitAfterEachGroup) {
    const int32_t want[] = {1, 7, 14, 18, 22, 26, 30, 34, 38, 42, 50};
    for (int i = 0; i < kDocumentSizeGroupCount; ++i) EXPECT_EQ(documentSizeSeparators()[i], want[i]);
    EXPECT_EQ(kDocumentSizeListCount, 50);
}

TEST(NewPaperSizes, ListIndexAndTypeMapBothWays) {
    // Walk the list naively: a separator follows each group but the last.
    const int sizes[] = {1, 5, 6, 3, 3, 3, 3, 3, 3, 3, 7};
    std::vector<int> typeAt; // -1 for a separator
    int type = 0;
    for (int g = 0; g < 11; ++g) {
        for (int i = 0; i < sizes[g]; ++i) typeAt.push_back(type++);
        if (g < 10) typeAt.push_back(-1);
    }
    ASSERT_EQ(int(typeAt.size()), kDocumentSizeListCount);
    int before = 0;
    for (int idx = 0; idx < kDocumentSizeListCount; ++idx) {
        const bool sep = typeAt[idx] < 0;
        EXPECT_EQ(isDocumentSizeSeparator(idx), sep) << idx;
        if (sep) {
            EXPECT_EQ(documentSizeTypeOfListIndex(idx), before) << idx; // the type before it
        } else {
            before = typeAt[idx];
            EXPECT_EQ(documentSizeListIndex(typeAt[idx]), idx);
            EXPECT_EQ(documentSizeTypeOfListIndex(idx), typeAt[idx]);
        }
    }
}

TEST(NewPaperSizes, TextsAndRows) {
    EXPECT_STREQ(documentSizeText(dstCustom), "カスタム");
    EXPECT_STREQ(documentSizeText(dstA4), "A4");
    EXPECT_STREQ(documentSizeText(dst11x14), "大四切り");
    EXPECT_STREQ(documentSizeText(40), "");
    const TDocumentSize& a4 = documentSizeRow(dstA4);
    EXPECT_EQ(a4.unit, utmm);
    EXPECT_EQ(a4.dpi, 150);
    EXPECT_EQ(a4.width, 297.0f);
    EXPECT_EQ(a4.height, 210.0f);
    for (int t = dstQVGA; t < kDocumentSizeTypeCount; ++t)
        EXPECT_GE(documentSizeRow(t).width, documentSizeRow(t).height) << "stored landscape: " << t;
}

TEST(NewPaperSizes, MatchingPresets) {
    struct Case {
        float w;
        TUnitType wu;
        float h;
        TUnitType hu;
        float dpi;
        TDocumentSizeType type;
        bool portrait;
    } cases[] = {
        // A physical preset matches by physical size, whatever the resolution.
        {2480, utpixel, 3508, utpixel, 300, dstA4, true},
        {1754, utpixel, 1240, utpixel, 150, dstA4, false},
        {297, utmm, 210, utmm, 600, dstA4, false},
        {29.7f, utcm, 21, utcm, 72, dstA4, false},
        // A pixel preset matches by pixels at any resolution.
        {640, utpixel, 480, utpixel, 72, dstVGA, false},
        {640, utpixel, 480, utpixel, 350, dstVGA, false},
        {480, utpixel, 640, utpixel, 96, dstVGA, true},
        {320, utpixel, 240, utpixel, 72, dstQVGA, false},
        {8.5f, utinch, 11, utinch, 150, dstLETTER, true},
        {512, utpixel, 512, utpixel, 72, dstCustom, false},
        {1755, utpixel, 1240, utpixel, 150, dstCustom, false},
        // Each side counts in the unit it was typed in.
        {1754, utpixel, 210, utmm, 150, dstA4, false},
    };
    for (const Case& c : cases) {
        const TDocumentSizeMatch m = findMatchingDocumentSize(c.w, c.wu, c.h, c.hu, c.dpi);
        EXPECT_EQ(m.type, c.type) << c.w << " x " << c.h << " @" << c.dpi;
        if (c.type != dstCustom) {
            EXPECT_EQ(m.portrait, c.portrait) << c.w << " x " << c.h;
        }
    }
}

TEST(NewPaperSizes, EveryFixedPresetFindsItselfBothWays) {
    // The first match wins, so a preset may only give way to an earlier one
    // of the same pixel size; none of the built-in sizes share one.
    for (int t = dstQVGA; t < kDocumentSizeTypeCount; ++t) {
        const TDocumentSize& r = documentSizeRow(t);
        TDocumentSizeMatch m = findMatchingDocumentSize(r.width, r.unit, r.height, r.unit, float(r.dpi));
        EXPECT_EQ(m.type, t);
        EXPECT_FALSE(m.portrait) << t;
        m = findMatchingDocumentSize(r.height, r.unit, r.width, r.unit, float(r.dpi));
        EXPECT_EQ(m.type, t);
        EXPECT_TRUE(m.portrait) << t;
    }
}

} // namespace
