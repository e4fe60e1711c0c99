// Colour halftone: dots follow each channel's darkness on rotated screens.
#include <gtest/gtest.h>

#include "fltBlurSupport.h"
#include "image/pixelThreads.h"

namespace {

// The tests here run the two halftone routines on small documents and judge them by the layer's
// pixels afterwards. A call takes a FltBound built from the document and a record of one cell size
// and three screen angles. Where a test paints the layer, it does so before binding and filtering.
class FltHalftone : public ::testing::Test {
protected:
    ScopedUiServices ui;
};

// The flow is refreshed last, once colour and alpha are both set, so that a FltBound made
// afterwards works from the new picture rather than the document's initial one.
void fillOpaque(FltDocument& doc, uint32_t colour) {
    doc.layer().imageTC->fillImageAll(colour);
    doc.layer().imageTC->setAlphaAll(255);
    doc.P->RefreshFlow(*doc.flow(), 0, false);
}

TEST_F(FltHalftone, whiteGetsNoDotsAndBlackTurnsSolid) {
    for (const fptrFilter4 fn : {fltColorHalftone4, fltColorHalftoneOld4}) {
        FltDocument doc{40, 32};
        fillOpaque(doc, 0xFFFFFFFFu);
        FltBound b(doc);
        const sFltObj4 rec = obj4(6, 15, 75, 0);
        ASSERT_TRUE(fn(&b.p, &rec, kFltObj4Size));
        for (uint32_t px : pixelsOf(*doc.layer().imageTC)) ASSERT_EQ(px, 0xFFFFFFFFu);

        fillOpaque(doc, 0xFF000000u);
        // The first bound was made while the layer was white, so the black picture gets its own.
        FltBound b2(doc);
        ASSERT_TRUE(fn(&b2.p, &rec, kFltObj4Size));
        for (uint32_t px : pixelsOf(*doc.layer().imageTC)) ASSERT_EQ(px, 0xFF000000u);
    }
}

TEST_F(FltHalftone, greyGetsDotsThatDoNotCoverEverything) {
    FltDocument doc{40, 32};
    fillOpaque(doc, 0xFF808080u);
    FltBound b(doc);
    const sFltObj4 rec = obj4(8, 15, 75, 0);
    ASSERT_TRUE(fltColorHalftone4(&b.p, &rec, kFltObj4Size));
    // Only the blue byte is counted: 255 is bare paper and 0 is full ink, while a value between
    // them counts as neither.
    int white = 0, dark = 0;
    for (uint32_t px : pixelsOf(*doc.layer().imageTC)) {
        ASSERT_EQ(px >> 24, 0xFFu);
        white += (px & 0xFF) == 0xFF;
        dark += (px & 0xFF) == 0;
    }
    EXPECT_GT(white, 0);
    EXPECT_GT(dark, 0);
}

TEST_F(FltHalftone, anglesMinusFortyFiveAndFortyFiveGiveTheSameScreen) {
    std::vector<uint32_t> first;
    // 405 is 45 plus a full turn, and -45 is a quarter turn from 45, which lays a square grid onto
    // itself.
    for (int32_t a : {45, -45, 405}) {
        FltDocument doc{37, 29};
        FltBound b(doc);
        const sFltObj4 rec = obj4(5, a, a, a);
        ASSERT_TRUE(fltColorHalftone4(&b.p, &rec, kFltObj4Size));
        if (first.empty())
            first = pixelsOf(*doc.layer().imageTC);
        else
            EXPECT_EQ(pixelsOf(*doc.layer().imageTC), first) << a;
    }
}

TEST_F(FltHalftone, theSameBytesOnOneTwoAndFourThreads) {
    std::vector<uint32_t> first;
    for (int32_t n : {1, 2, 4}) {
        CPixelThreadsScope scope(n);
        FltDocument doc{37, 29};
        // Weight 170 is a partial selection, so mixing is compared too, and 29 rows do not split
        // evenly over two or four threads.
        doc.select({3, 2, 30, 24}, 170);
        FltBound b(doc);
        const sFltObj4 rec = obj4(4, 15, 45, 75);
        ASSERT_TRUE(fltColorHalftone4(&b.p, &rec, kFltObj4Size));
        if (first.empty())
            first = pixelsOf(*doc.layer().imageTC);
        else
            EXPECT_EQ(pixelsOf(*doc.layer().imageTC), first) << n << " threads";
    }
}

// On an opaque flat colour both averages agree and the dot profiles only
// differ where the cone is already 0, so the older routine draws the same
// (elsewhere it does not: the replay runs the menu's routine).
TEST_F(FltHalftone, theOlderRoutineDrawsTheSameDotsOnAFlatOpaqueColour) {
    std::vector<uint32_t> out[2];
    for (int i = 0; i < 2; ++i) {
        FltDocument doc{41, 33};
        fillOpaque(doc, 0xFF40A0C8u);
        FltBound b(doc);
        const sFltObj4 rec = obj4(7, 15, 45, 75);
        // Pass 0 runs the current routine and pass 1 the older one, each on a fresh document, so
        // neither reads the other's dots.
        ASSERT_TRUE((i ? fltColorHalftoneOld4 : fltColorHalftone4)(&b.p, &rec, kFltObj4Size));
        out[i] = pixelsOf(*doc.layer().imageTC);
    }
    EXPECT_EQ(out[0], out[1]);
}

TEST_F(FltHalftone, aTransparentAreaGetsFullDotsButKeepsItsAlpha) {
    FltDocument doc{30, 30};
    doc.layer().imageTC->fillImageAll(0x00FFFFFFu);
    doc.layer().imageTC->setAlphaAll(0);
    doc.P->RefreshFlow(*doc.flow(), 0, false);
    FltBound b(doc);
    const sFltObj4 rec = obj4(5, 0, 0, 0);
    ASSERT_TRUE(fltColorHalftone4(&b.p, &rec, kFltObj4Size));
    for (uint32_t px : pixelsOf(*doc.layer().imageTC)) ASSERT_EQ(px >> 24, 0u);
}

TEST_F(FltHalftone, aCellSizeOutOfRangeOrAWrongRecordFailsUntouched) {
    FltDocument doc{20, 20};
    FltBound b(doc);
    const auto before = pixelsOf(*doc.layer().imageTC);
    for (int32_t d : {0, -4, 65536, 18424324, INT32_MAX}) {
        const sFltObj4 rec = obj4(d, 0, 0, 0);
        EXPECT_FALSE(fltColorHalftone4(&b.p, &rec, kFltObj4Size));
        EXPECT_FALSE(fltColorHalftoneOld4(&b.p, &rec, kFltObj4Size));
    }
    // Other tests here run with cell size 5, so only the wrong record length can cause this
    // refusal. The final comparison covers this call and the ten before it.
    const sFltObj4 rec = obj4(5, 0, 0, 0);
    EXPECT_FALSE(fltColorHalftone4(&b.p, &rec, kFltObj2Size));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
}

} // namespace
