// TMTC: layout and resizing, pixel access, fills, box effects, mixing and
// the bounding rectangle, each against a naive per-pixel computation.
#include "image/TrueCnvs.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "image/TrueCnvs_testImages.h"
#include "support/RecordingUiServices.h"

using namespace tctest;

namespace {

// Runs TMTC operations beside a plain model of the same pixels and requires both to agree. A
// typical fixture test loads the 7 x 5 picture, copies it into a Pix called want, and lets
// refBoxWalk or refCopyWalk rewrite there the pixels that survive clipping. The TMTC call must
// then return the walk's "something was visited" flag, and firstDiff must find no difference.
// Because the operations write in place, tests that run many cases reload the picture or take a
// new snapshot between calls. W and H match the 7 x 5 source clipCases is laid out for, so its
// edge cases fall exactly on the image's edges.
constexpr int32_t W = 7, H = 5;

// Every image test starts from the same random 7 x 5 picture.
struct TMTCFixture : ::testing::Test {
    TMTC img;
    Pix before;
    // The fixed seed gives the same picture on every run. An assertion that fails inside load only
    // returns from load, but GoogleTest skips the test body once SetUp has recorded a fatal
    // failure.
    void SetUp() override {
        before = randomPix(W, H, 1234);
        load(img, before);
    }
};

} // namespace

// ======================================================================
// Layout and size

TEST(TMTC, LayoutIsTopDownWithoutPadding) {
    TMTC img(3, 2);
    ASSERT_TRUE(img.isEnable());
    EXPECT_EQ(img.m_pTable[0], 0);
    // The table holds byte offsets, not pixel indices: row 1 starts after 3 pixels of 4 bytes, at
    // 12.
    EXPECT_EQ(img.m_pTable[1], 12);
    EXPECT_TRUE(img.isTopDown());
    EXPECT_EQ(img.getPixelBytes(), 4);
    // Counted in pixels, unlike the table: 3 here, where the row takes 12 bytes.
    EXPECT_EQ(img.getSkipLineSize(), 3);
    EXPECT_EQ(img.getImageDataBytes(), 24);
    // Row offset 12 plus 2 pixels of 4 bytes: byte 20 of the buffer.
    EXPECT_EQ(img.seek(2, 1), img.m_pBuffer + 12 + 8);
}

TEST(TMTC, ResizeKeepsTheBufferWhenTheByteSizeStays) {
    TMTC img(100, 200);
    ASSERT_TRUE(img.isEnable());
    // Each pixel holds its own linear index, so after a reshape the value read tells which slot it
    // came from.
    for (int32_t i = 0; i < 100 * 200; ++i) reinterpret_cast<uint32_t*>(img.m_pBuffer)[i] = uint32_t(i);
    uint8_t* const buffer = img.m_pBuffer;

    // Both shapes take 80000 bytes, so the buffer can stay where it is and only the row offsets
    // have to change.
    ASSERT_TRUE(img.Resize(200, 100));
    EXPECT_EQ(img.m_pBuffer, buffer);
    EXPECT_EQ(img.FPSZ(), (sSize{200, 100}));
    // The same bytes read in the new shape.
    EXPECT_EQ(img.getColor(0, 1), 200u);
    // Slot 99 * 200 + 199 = 19999, the last one written above.
    EXPECT_EQ(img.getColor(199, 99), uint32_t(100 * 200 - 1));
    // 79200 in the new shape; a table left over from the 100-pixel rows would still say 39600
    // here.
    EXPECT_EQ(img.m_pTable[99], 99 * 200 * 4);

    // One more row makes 80400 bytes. Since the byte size changes, only the geometry is checked
    // from here on, neither the pointer nor the old pixels.
    ASSERT_TRUE(img.Resize(100, 201));
    EXPECT_TRUE(img.isEnable());
    EXPECT_EQ(img.FPSZ(), (sSize{100, 201}));
    EXPECT_EQ(img.getImageDataBytes(), 100 * 201 * 4);
    EXPECT_EQ(img.m_pTable[200], 200 * 100 * 4);
}

TEST(TMTC, ResizeToTheSameSizeChangesNothing) {
    TMTC img;
    fillRandom(img, 4, 3, 9);
    const Pix before = snapshot(img);
    uint8_t* const buffer = img.m_pBuffer;
    // The row table is compared by address too, so rebuilding it with equal contents would also
    // fail the test.
    int32_t* const table = img.m_pTable;
    ASSERT_TRUE(img.Resize(sSize{4, 3}));
    EXPECT_EQ(img.m_pBuffer, buffer);
    EXPECT_EQ(img.m_pTable, table);
    EXPECT_EQ(snapshot(img), before);
}

TEST(TMTC, ResizeRejectsNegativeAndOversizedImages) {
    struct Case {
        const char* name;
        int32_t w, h;
    };
    // Each row defeats a different careless check. -4 * -4 gives a positive 16, so testing only
    // the product would accept it. 32768 * 16384 * 4 is exactly 2^31, one more than an int32_t
    // holds. 65536 * 65536 is 2^32, which becomes 0 in 32 bits and would pass for an empty image.
    const Case cases[] = {
        {"negative width", -1, 10},
        {"negative height", 10, -5},
        {"both negative", -4, -4},
        {"bytes past 2^31", 32768, 16384},
        {"product wraps 32 bits", 65536, 65536},
        {"largest ints", INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop and before the image, so the single message counted below
        // covers this case's construction and its failed resize.
        ScopedUiServices ui;
        // Starting from a valid 8 x 8 image shows that a failed resize gives up the old picture
        // instead of keeping it.
        TMTC img(8, 8);
        ASSERT_TRUE(img.isEnable());
        EXPECT_FALSE(img.Resize(c.w, c.h));
        EXPECT_FALSE(img.isEnable());
        EXPECT_EQ(img.FPSZ(), (sSize{0, 0}));
        ASSERT_EQ(ui.ui.debugOutput.size(), 1u);
        EXPECT_EQ(ui.ui.debugOutput[0], "TMTC::Resize: caught an exception!\n");
        // A failed image stays harmless: operations find nothing to do.
        EXPECT_FALSE(img.fillBox(0, 0, 4, 4, 0u));
        EXPECT_EQ(img.PixelGet(0, 0), 0u);
        // And it can be sized again.
        EXPECT_TRUE(img.Resize(2, 2));
        EXPECT_TRUE(img.isEnable());
    }
}

TEST(TMTC, ResizeToAnEmptySizeHoldsNoPixels) {
    TMTC img(5, 5);
    // Success and having pixels are separate answers: a zero width is accepted, yet isEnable is
    // false afterwards.
    EXPECT_TRUE(img.Resize(0, 5));
    EXPECT_FALSE(img.isEnable());
    // A named box selects the overload that clips its argument in place, so that path meets the
    // empty image as well.
    sBox b{0, 0, 3, 3};
    EXPECT_FALSE(img.fillBox(b, 1u));
    EXPECT_FALSE(img.flipLR());
    EXPECT_TRUE(img.Resize(2, 3));
    EXPECT_TRUE(img.isEnable());
}

TEST(TMTC, CopyConstructorCopiesEveryPixel) {
    TMTC src;
    fillRandom(src, 9, 4, 77);
    TMTC copy(src);
    EXPECT_EQ(snapshot(copy), snapshot(src));
    // Separate buffers, so a later write to one image cannot show up in the other.
    EXPECT_NE(copy.m_pBuffer, src.m_pBuffer);

    // Copying an image that has no pixels must work too and give another one without pixels.
    TMTC empty;
    TMTC emptyCopy(empty);
    EXPECT_FALSE(emptyCopy.isEnable());
}

// ======================================================================
// Pixel access

TEST_F(TMTCFixture, PixelGetClampsIntoTheImage) {
    // x, y is the position asked for and cx, cy the pixel that has to answer. The coordinates
    // clamp independently: (-3, 50) reads (0, 4).
    struct Case {
        int32_t x, y, cx, cy;
    };
    const Case cases[] = {
        {3, 2, 3, 2},
        {-3, 50, 0, H - 1},
        {50, -3, W - 1, 0},
        {W, H, W - 1, H - 1},
        {INT32_MIN, INT32_MAX, 0, H - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        const uint32_t p = before.at(c.cx, c.cy);
        EXPECT_EQ(img.PixelGet(c.x, c.y), p);
        // Fixed-point luma with 16 fraction bits. The weights add up to 65536, so white gives
        // exactly 255, and the shift drops the fraction instead of rounding. Byte 2 is red, byte 1
        // green and byte 0 blue.
        const int32_t luma = (19595 * byteOf(p, 2) + 38469 * byteOf(p, 1) + 7472 * byteOf(p, 0)) >> 16;
        EXPECT_EQ(img.PixelGetY(c.x, c.y), luma);

        // The starting values are not zero and differ from each other, so storing instead of
        // adding, or swapping two channels, would show.
        int32_t r = 1, g = 2, b = 3;
        img.PixelGetAdd(c.x, c.y, r, g, b);
        EXPECT_EQ(r, 1 + byteOf(p, 2));
        EXPECT_EQ(g, 2 + byteOf(p, 1));
        EXPECT_EQ(b, 3 + byteOf(p, 0));

        // The array form takes red first, the reverse of the byte order within the pixel.
        int32_t acc[3] = {10, 20, 30};
        img.sumPixel(c.x, c.y, acc);
        EXPECT_EQ(acc[0], 10 + byteOf(p, 2));
        EXPECT_EQ(acc[1], 20 + byteOf(p, 1));
        EXPECT_EQ(acc[2], 30 + byteOf(p, 0));
        // The sdRGBA form adds the three colours only; the 7 in its alpha has to survive.
        sdRGBA dacc{1, 1, 1, 7};
        img.sumPixel(c.x, c.y, dacc);
        EXPECT_EQ(dacc.r, 1u + byteOf(p, 2));
        EXPECT_EQ(dacc.g, 1u + byteOf(p, 1));
        EXPECT_EQ(dacc.b, 1u + byteOf(p, 0));
        EXPECT_EQ(dacc.a, 7u);
    }
}

TEST_F(TMTCFixture, SumAlphaPixelLaysThePixelOverTheBackground) {
    sBGRA bg;
    bg.all = 0x00C83214u; // r 200, g 50, b 20
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            const uint32_t p = before.at(x, y);
            const int32_t a = byteOf(p, 3);
            int32_t acc[3] = {0, 0, 0};
            img.sumAlphaPixel(x, y, bg, acc);
            // Both products are summed before the one truncating division. With alpha 128 and red
            // 0 over 200 that is 127 * 200 / 255 = 99. At alpha 0 and 255 the background and the
            // pixel come out exactly.
            EXPECT_EQ(acc[0], ((255 - a) * 200 + a * byteOf(p, 2)) / 255);
            EXPECT_EQ(acc[1], ((255 - a) * 50 + a * byteOf(p, 1)) / 255);
            EXPECT_EQ(acc[2], ((255 - a) * 20 + a * byteOf(p, 0)) / 255);
        }
    }
}

TEST_F(TMTCFixture, SetColorBlendsInsideAndRefusesOutside) {
    struct Case {
        int32_t x, y;
        bool inside;
    };
    // W and H are the first coordinates outside, so the list touches two opposite corners and
    // steps one pixel over each of the four edges.
    const Case cases[] = {{0, 0, true},   {W - 1, H - 1, true}, {-1, 0, false},
                          {0, -1, false}, {W, 0, false},        {0, H, false}};
    for (const Case& c : cases) {
        // Taken from the image rather than from before, because the blends of earlier cases are
        // still in it.
        Pix want = snapshot(img);
        // The blend strength is the separate argument 100. A refused position leaves want as it
        // was, so the comparison below also proves that nothing was written.
        if (c.inside) want.at(c.x, c.y) = applyPut(pixelPutAlpha, want.at(c.x, c.y), 0x12345678u, 100);
        EXPECT_EQ(img.setColor(c.x, c.y, 0x12345678u, 100), c.inside);
        EXPECT_EQ(snapshot(img), want);
    }
}

TEST(TMTC, Qs11PixelPutStepsThroughTheSignedTable) {
    TMTC img(2, 1);
    img.fillAll(0x7F000000u);
    // Alpha 128 from 0 towards 254 moves by T[128][127] = 127; the alpha stays.
    img.qs11_PixelPut(0, 0, 0x00FEFEFEu, 128);
    EXPECT_EQ(img.getColor(0, 0), 0x7F7F7F7Fu);
    // At 255 the colour moves the whole way to the target, while the pixel keeps its alpha 0x7F
    // although the colour passed carries 0xFF.
    img.qs11_PixelPut(1, 0, 0xFF0A0B0Cu, 255);
    EXPECT_EQ(img.getColor(1, 0), 0x7F0A0B0Cu);
    // Outside nothing happens.
    img.qs11_PixelPut(2, 0, 0, 255);
    img.qs11_PixelPut(-1, 0, 0, 255);
    EXPECT_EQ(img.getColor(1, 0), 0x7F0A0B0Cu);
}

// ======================================================================
// Fills

TEST_F(TMTCFixture, FillBoxClipsTheCallersBoxAndFillsIt) {
    // Only the box of each case matters for fills; its pos belongs to copies between two images.
    for (const ClipCase& c : clipCases()) {
        SCOPED_TRACE(c.name);
        load(img, before);
        Pix want = before;
        const bool any = refBoxWalk(W, H, c.box, [&](int32_t x, int32_t y) { want.at(x, y) = 0xA1B2C3D4u; });
        // A copy, because this overload changes the box it is given and c.box is needed again
        // below.
        sBox b = c.box;
        EXPECT_EQ(img.fillBox(b, 0xA1B2C3D4u), any);
        EXPECT_EQ(firstDiff(snapshot(img), want), "");
        // What is left in the box after a complete miss is not pinned down, so it is compared only
        // when something was filled.
        if (any) {
            // The box given is clipped in place...
            sBox clipped = c.box;
            ASSERT_TRUE(intersectBoxRect(clipped, {0, 0, W, H}));
            EXPECT_EQ(b, clipped);
        }
        // ... while fillBoxC leaves it as it was.
        load(img, before);
        sBox kept = c.box;
        EXPECT_EQ(img.fillBoxC(kept, 0xA1B2C3D4u), any);
        EXPECT_EQ(kept, c.box);
        EXPECT_EQ(firstDiff(snapshot(img), want), "");
        load(img, before);
        EXPECT_EQ(img.fillBox(c.box.x, c.box.y, c.box.w, c.box.h, 0xA1B2C3D4u), any);
        EXPECT_EQ(firstDiff(snapshot(img), want), "");
    }
}

TEST_F(TMTCFixture, PixelFillAndFillBoxNCWriteEveryPixelGiven) {
    img.PixelFill(0x01020304u);
    EXPECT_EQ(snapshot(img), Pix(W, H, 0x01020304u));
    img.fillAll(0x00FFFFFFu);
    EXPECT_EQ(snapshot(img), Pix(W, H, 0x00FFFFFFu));
    Pix want(W, H, 0x00FFFFFFu);
    for (int32_t y = 1; y < 4; ++y)
        for (int32_t x = 2; x < 7; ++x) want.at(x, y) = 7u;
    // Columns 2 to 6 and rows 1 to 3: the box already lies inside the image and ends exactly at
    // its right edge, 2 + 5 = 7.
    img.fillBoxNC({2, 1, 5, 3}, 7u);
    EXPECT_EQ(snapshot(img), want);
}

TEST_F(TMTCFixture, FillBoxWithAlphaBlendsEachPixel) {
    // Both ends of the alpha range, where a put may take a shortcut, their direct neighbours, and
    // one value in between.
    for (uint32_t alpha : {0u, 1u, 100u, 254u, 255u}) {
        for (const ClipCase& c : clipCases()) {
            SCOPED_TRACE(std::string(c.name) + " alpha " + std::to_string(alpha));
            load(img, before);
            Pix want = before;
            const bool any = refBoxWalk(W, H, c.box, [&](int32_t x, int32_t y) {
                want.at(x, y) = applyPut(pixelPutAlpha, want.at(x, y), 0x80336699u, alpha);
            });
            // The result depends on the box alone: alpha 0 still has to report true when the box
            // overlaps the image.
            EXPECT_EQ(img.fillBox(c.box, 0x80336699u, alpha), any);
            EXPECT_EQ(firstDiff(snapshot(img), want), "");
        }
    }
}

TEST_F(TMTCFixture, FillBoxWithAPutCallsItOnEachPixel) {
    // The list mixes ops that have row forms with bare functions. scramblePut in it depends on the
    // old pixel, the colour and the alpha, so a pixel skipped or put twice does not go unnoticed.
    for (const NamedPut& put : puts()) {
        for (uint32_t alpha : {0u, 77u, 255u}) {
            for (const ClipCase& c : clipCases()) {
                SCOPED_TRACE(std::string(put.name) + " " + c.name + " alpha " + std::to_string(alpha));
                load(img, before);
                Pix want = before;
                const bool any = refBoxWalk(W, H, c.box, [&](int32_t x, int32_t y) {
                    want.at(x, y) = applyPut(put.fn, want.at(x, y), 0xC0405060u, alpha);
                });
                EXPECT_EQ(img.fillBox(c.box, 0xC0405060u, alpha, put.fn), any);
                EXPECT_EQ(firstDiff(snapshot(img), want), "");
            }
            load(img, before);
            Pix want = before;
            refBoxWalk(W, H, {1, 1, 4, 3}, [&](int32_t x, int32_t y) {
                want.at(x, y) = applyPut(put.fn, want.at(x, y), 0xC0405060u, alpha);
            });
            // This box lies wholly inside the image, so no clipping is needed and every put is
            // also tried through the direct call.
            img.fillBoxNC({1, 1, 4, 3}, 0xC0405060u, alpha, put.fn);
            EXPECT_EQ(firstDiff(snapshot(img), want), "");
        }
    }
}

TEST_F(TMTCFixture, Qs11BltFillUsesTheLevelOnePut) {
    for (uint32_t alpha : {0u, 1u, 128u, 254u, 255u}) {
        for (const ClipCase& c : clipCases()) {
            SCOPED_TRACE(std::string(c.name) + " alpha " + std::to_string(alpha));
            load(img, before);
            Pix want = before;
            const bool any = refBoxWalk(W, H, c.box, [&](int32_t x, int32_t y) {
                sBGRA p;
                p.all = want.at(x, y);
                // The reference calls the signed-table put itself, one pixel at a time, so the
                // fill must match it bit for bit at each alpha.
                pixelPutSignedTable(&p, 0x11F0801Fu, alpha);
                want.at(x, y) = p.all;
            });
            EXPECT_EQ(img.qs11_BltFill(c.box, 0x11F0801Fu, alpha), any);
            EXPECT_EQ(firstDiff(snapshot(img), want), "");
            load(img, before);
            EXPECT_EQ(img.qs11_BltFill(c.box.x, c.box.y, c.box.w, c.box.h, 0x11F0801Fu, alpha), any);
            EXPECT_EQ(firstDiff(snapshot(img), want), "");
        }
    }
}

// The bitwise box operations: op on every pixel of the clipped box.
TEST_F(TMTCFixture, BitwiseBoxOperations) {
    // box stays null for the two operations whose parameters do not fit the common signature; the
    // loop tells those apart by name. ref is the expected result for one pixel.
    struct Op {
        const char* name;
        bool (TMTC::*box)(const sBox&, uint32_t);
        uint32_t (*ref)(uint32_t pixel, uint32_t v);
    };
    const Op ops[] = {
        {"effectOr", &TMTC::effectOr, [](uint32_t p, uint32_t v) { return p | v; }},
        {"effectAnd", &TMTC::effectAnd, [](uint32_t p, uint32_t v) { return p & v; }},
        {"effectXor", &TMTC::effectXor, [](uint32_t p, uint32_t v) { return p ^ v; }},
        {"maskImage", nullptr, [](uint32_t p, uint32_t v) { return (v & 0xF0F00FF0u) | (p & ~0xF0F00FF0u); }},
        {"setAlphaPart", nullptr, [](uint32_t p, uint32_t v) { return (p & 0x00FFFFFFu) | (v << 24); }},
    };
    // One value serves all five operations. maskImage takes only the bits under its mask,
    // 0x50300380, and keeps the pixel's other bits. setAlphaPart takes the low byte 0x81, and the
    // reference's shift by 24 drops the rest in the same way.
    const uint32_t v = 0x5A3CC381u;
    for (const Op& op : ops) {
        for (const ClipCase& c : clipCases()) {
            SCOPED_TRACE(std::string(op.name) + " " + c.name);
            load(img, before);
            Pix want = before;
            const bool any = refBoxWalk(
                W, H, c.box, [&](int32_t x, int32_t y) { want.at(x, y) = op.ref(want.at(x, y), v); });
            bool got;
            if (op.box)
                got = (img.*op.box)(c.box, v);
            else if (std::string(op.name) == "maskImage")
                got = img.maskImage(c.box, 0xF0F00FF0u, v);
            else
                got = img.setAlphaPart(c.box, static_cast<uint8_t>(v));
            EXPECT_EQ(got, any);
            EXPECT_EQ(firstDiff(snapshot(img), want), "");
        }
    }
}

TEST_F(TMTCFixture, WholeImageBitwiseOperations) {
    // Lambdas without captures convert to plain function pointers, so each row can carry its own
    // argument next to the matching per-pixel formula.
    struct Op {
        const char* name;
        void (*apply)(TMTC&);
        uint32_t (*ref)(uint32_t pixel);
    };
    // Three rows protect part of the pixel: FilterNot inverts the colour but not the alpha,
    // setAlphaAll replaces only the alpha, and fillImageAll keeps the old alpha and ignores the
    // 0x77 in its colour.
    const Op ops[] = {
        {"FilterOr", [](TMTC& i) { i.FilterOr(0xFF000000u); }, [](uint32_t p) { return p | 0xFF000000u; }},
        {"FilterAnd", [](TMTC& i) { i.FilterAnd(0x0F0F0F0Fu); }, [](uint32_t p) { return p & 0x0F0F0F0Fu; }},
        {"FilterXor", [](TMTC& i) { i.FilterXor(0x12345678u); }, [](uint32_t p) { return p ^ 0x12345678u; }},
        {"effectXorAll", [](TMTC& i) { i.effectXorAll(0x80808080u); },
         [](uint32_t p) { return p ^ 0x80808080u; }},
        {"FilterNot", [](TMTC& i) { i.FilterNot(); },
         [](uint32_t p) { return (p & 0xFF000000u) | (~p & 0x00FFFFFFu); }},
        {"AlphaClear", [](TMTC& i) { i.AlphaClear(); }, [](uint32_t p) { return p & 0x00FFFFFFu; }},
        {"setAlphaAll", [](TMTC& i) { i.setAlphaAll(0x42); },
         [](uint32_t p) { return (p & 0x00FFFFFFu) | 0x42000000u; }},
        {"fillImageAll", [](TMTC& i) { i.fillImageAll(0x77112233u); },
         [](uint32_t p) { return (p & 0xFF000000u) | 0x112233u; }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        load(img, before);
        Pix want = before;
        for (uint32_t& p : want.v) p = op.ref(p);
        op.apply(img);
        EXPECT_EQ(firstDiff(snapshot(img), want), "");
    }
}

// ======================================================================
// Checkerboards

namespace {

// The reference rule for all the boards: the parity of cell column plus cell row picks the colour.
// Positions are 64-bit so that a caller can subtract an origin without overflow. Both cell sides
// must be positive, since they are divisors.
uint32_t cellColour(int64_t px, int64_t py, const sSize& cell, uint32_t c0, uint32_t c1) {
    // Rounds towards minus infinity. With cell width 4, px -1 gives -((1 + 3) / 4) = -1; plain
    // division would give 0 and make the cell at the origin twice as wide.
    const auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    // Comparing with 0 works for negative sums too, where an odd value leaves the remainder -1.
    return ((floorDiv(px, cell.x) + floorDiv(py, cell.y)) % 2 == 0) ? c0 : c1;
}

} // namespace

TEST(TMTC, FillCheckBoardCutsTheLastCellsAtTheBoxEdge) {
    TMTC img(12, 12);
    img.fillAll(0);
    // Cells are counted from the box corner (1, 1), not from the image's corner, so pixel (1, 1)
    // begins a whole cell of the first colour.
    ASSERT_TRUE(img.fillCheckBoard({1, 1, 10, 10}, {4, 4}, 0xAAu, 0xBBu));
    // Columns 1-4 and 5-8 are whole cells, 9-10 the cut last one.
    const uint32_t row0[12] = {0, 0xAA, 0xAA, 0xAA, 0xAA, 0xBB, 0xBB, 0xBB, 0xBB, 0xAA, 0xAA, 0};
    for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(img.getColor(x, 1), row0[x]) << x;
    EXPECT_EQ(img.getColor(1, 9), 0xAAu);   // corner of the cut last row: (0, 2)
    EXPECT_EQ(img.getColor(10, 10), 0xAAu); // (2, 2)
    EXPECT_EQ(img.getColor(5, 9), 0xBBu);   // (1, 2)
    // These two pixels sit diagonally just outside the box and must keep the 0 from fillAll.
    EXPECT_EQ(img.getColor(0, 0), 0u);
    EXPECT_EQ(img.getColor(11, 11), 0u);
}

TEST_F(TMTCFixture, CheckBoardsMatchTheirCellRule) {
    // From a board that changes at each pixel to cells wider than the image, which leave plain
    // stripes one row high.
    const sSize cells[] = {{1, 1}, {2, 3}, {4, 4}, {5, 2}, {100, 1}};
    for (const sSize& cell : cells) {
        for (const ClipCase& c : clipCases()) {
            SCOPED_TRACE(std::string(c.name) + " cell " + std::to_string(cell.x) + "x" +
                         std::to_string(cell.y));
            // Anchored at the clipped box's corner.
            sBox clipped = c.box;
            const bool nonEmpty = intersectBoxRect(clipped, {0, 0, W, H});
            load(img, before);
            Pix want = before;
            bool any = refBoxWalk(W, H, c.box, [&](int32_t x, int32_t y) {
                // Offsets count from the clipped corner, so a box starting at x = -3 begins its
                // first cell at column 0. If the box misses the image the lambda does not run, and
                // clipped is not read.
                want.at(x, y) = cellColour(x - clipped.x, y - clipped.y, cell, 0xC0u, 0xC1u);
            });
            EXPECT_EQ(any, nonEmpty);
            EXPECT_EQ(img.fillCheckBoard(c.box, cell, 0xC0u, 0xC1u), any);
            EXPECT_EQ(firstDiff(snapshot(img), want), "");

            // Anchored at the image origin.
            load(img, before);
            want = before;
            any = refBoxWalk(W, H, c.box, [&](int32_t x, int32_t y) {
                // The same pixels, but cells counted from (0, 0). For the box at (5, 3) with 4 x 4
                // cells, pixel (5, 3) is in cell (1, 0) and takes the second colour, while the
                // board above gives it the first.
                want.at(x, y) = cellColour(x, y, cell, 0xC0u, 0xC1u);
            });
            EXPECT_EQ(img.fillCheckBoardEx(c.box, cell, 0xC0u, 0xC1u), any);
            EXPECT_EQ(firstDiff(snapshot(img), want), "");
        }
    }
}

TEST_F(TMTCFixture, CheckBoardsRefuseEmptyCells) {
    // A zero side would be a division by zero in the cell rule. Such cells are refused with false
    // even though the box covers the whole image.
    for (const sSize& cell : {sSize{0, 4}, sSize{4, 0}, sSize{-2, 2}}) {
        EXPECT_FALSE(img.fillCheckBoard({0, 0, W, H}, cell, 1, 2));
        EXPECT_FALSE(img.fillCheckBoardEx({0, 0, W, H}, cell, 1, 2));
        EXPECT_FALSE(img.mixInvCheckBoard({0, 0, W, H}, {0, 0}, cell, 1, 2));
    }
    EXPECT_EQ(snapshot(img), before);
}

// ======================================================================
// Laying the image over a colour

TEST_F(TMTCFixture, MixInvFillLaysTranslucentPixelsOverTheColour) {
    const uint32_t colour = 0x20E0C0A0u;
    for (const ClipCase& c : clipCases()) {
        SCOPED_TRACE(c.name);
        load(img, before);
        Pix want = before;
        // mixInvFill takes edges instead of a size. The far case still fits: INT32_MAX - 2 plus
        // width 2 is INT32_MAX.
        const sRect r = boxToRect(c.box);
        const bool any = refBoxWalk(W, H, c.box, [&](int32_t x, int32_t y) {
            const uint32_t p = want.at(x, y);
            // An opaque pixel hides the colour and stays untouched, but the walk has already
            // counted it, so a box of opaque pixels still returns true.
            if (byteOf(p, 3) == 255) return;
            // The roles are reversed here: the colour is the destination, the image's pixel goes
            // over it at its own alpha, and the result replaces the pixel.
            want.at(x, y) = applyPut(pixelPutAlpha, colour, p, byteOf(p, 3));
        });
        EXPECT_EQ(img.mixInvFill(r, colour), any);
        EXPECT_EQ(firstDiff(snapshot(img), want), "");
    }
}

TEST_F(TMTCFixture, MixInvCheckBoardUsesTheCellUnderEachPixel) {
    // The board's origin may lie before or beyond the image. From (9, 9) every pixel is at a
    // negative distance, which exercises the downward rounding in cellColour.
    const sPos origins[] = {{0, 0}, {2, 1}, {-3, -5}, {9, 9}};
    const sSize cells[] = {{1, 1}, {2, 3}, {8, 8}};
    for (const sPos& o : origins) {
        for (const sSize& cell : cells) {
            for (const ClipCase& c : clipCases()) {
                SCOPED_TRACE(std::string(c.name) + " origin " + std::to_string(o.x) + "," +
                             std::to_string(o.y));
                load(img, before);
                Pix want = before;
                const bool any = refBoxWalk(W, H, c.box, [&](int32_t x, int32_t y) {
                    const uint32_t p = want.at(x, y);
                    if (byteOf(p, 3) == 255) return;
                    const uint32_t under =
                        cellColour(int64_t(x) - o.x, int64_t(y) - o.y, cell, 0x00C8C8C8u, 0x00E0E0E0u);
                    // The reference uses pixelPutAlphaSIMD here, not the pixelPutAlpha of the
                    // plain colour case above, so the two operations are held to different puts.
                    want.at(x, y) = applyPut(pixelPutAlphaSIMD, under, p, byteOf(p, 3));
                });
                EXPECT_EQ(img.mixInvCheckBoard(boxToRect(c.box), o, cell, 0x00C8C8C8u, 0x00E0E0E0u), any);
                EXPECT_EQ(firstDiff(snapshot(img), want), "");
            }
        }
    }
}

TEST(TMTC, Convert32to24FlattensOverTheBackground) {
    struct Case {
        uint32_t pixel, bg, want;
    };
    const Case cases[] = {
        {0xFF123456u, 0x00FFFFFFu, 0xFF123456u}, // opaque stays
        {0x00123456u, 0x00ABCDEFu, 0xFFABCDEFu}, // transparent takes bg
        // red (255 - 0) * 128 / 255 + 0 = 128; blue (0 - 255) * 128 / 255 +
        // 255 = -128 + 255 = 127, the quotient truncated towards 0.
        {0x80FF0000u, 0x000000FFu, 0xFF80007Fu},
    };
    TMTC img(1, 1);
    for (const Case& c : cases) {
        img.fillAll(c.pixel);
        img.convert32to24(c.bg);
        EXPECT_EQ(hex(img.getColor(0, 0)), hex(c.want));
    }
    // Every alpha against the signed formula.
    TMTC all(256, 1);
    // One pixel for each alpha from 0 to 255, with x serving as the alpha.
    for (int32_t a = 0; a < 256; ++a) all.pixelAt(a, 0)->all = (uint32_t(a) << 24) | 0x00F01080u;
    all.convert32to24(0x003070E0u);
    for (int32_t a = 0; a < 256; ++a) {
        // Signed on purpose: green goes from 0x70 down to 0x10, so c - b is -96. At alpha 1 the
        // quotient -96 / 255 truncates to 0 and green stays 0x70; rounding down would give 0x6F.
        const auto flat = [a](int32_t c, int32_t b) { return uint32_t((c - b) * a / 255 + b); };
        const uint32_t want = 0xFF000000u | flat(0xF0, 0x30) << 16 | flat(0x10, 0x70) << 8 | flat(0x80, 0xE0);
        EXPECT_EQ(all.getColor(a, 0), want) << a;
    }
}

// ======================================================================
// The generic mixing rule

namespace {

// Test puts for the rule: the first lays the entry pixel at its alpha over
// the temporary, the second the source at its coverage.
void mixPut1(sBGRA* t, uint32_t d, uint32_t a) {
    // Only the three colour bytes change; the temporary's alpha is left alone.
    for (int i = 0; i < 3; ++i) {
        uint8_t* c = reinterpret_cast<uint8_t*>(t) + i;
        *c = static_cast<uint8_t>((*c * (255 - a) + byteOf(d, i) * a) / 255);
    }
}
// Halves the temporary's share, so this is deliberately not an even blend and cannot be confused
// with mixPut1. With 200 under 100 at alpha 55 it gives (200 * 200 / 2 + 100 * 55) / 255 = 100,
// where mixPut1 gives 178.
void mixPut2(sBGRA* t, uint32_t s, uint32_t a) {
    for (int i = 0; i < 3; ++i) {
        uint8_t* c = reinterpret_cast<uint8_t*>(t) + i;
        *c = static_cast<uint8_t>((*c * (255 - a) / 2 + byteOf(s, i) * a) / 255);
    }
}

// The rule computed plainly.
uint32_t refMixPixel(uint32_t d, uint32_t s, uint32_t a, const sTCMixParam& p) {
    // Source coverage, its own alpha scaled by a: 128 at a = 100 gives 50. Every division here
    // truncates, and the order of the steps decides the last bit.
    const uint32_t as = (byteOf(s, 3) * a) / 255;
    // With this flag a source without coverage returns the entry pixel untouched, before any of
    // the rescaling below can round its colour.
    if ((p.flags & mtfNopSrcTP) && as == 0) return d;
    const uint32_t ad = byteOf(d, 3);
    // Coverage of the two layers together: 128 and 128 give 256 - 64 = 192.
    const uint32_t an = as + ad - (ad * as) / 255;
    // Reached only when both coverages are 0. Returning here also keeps the division by an below
    // from dividing by zero.
    if (an == 0) return d & 0x00FFFFFFu;
    // The temporary starts from the source colour or from c0, depending on the flag. The next two
    // loops repeat mixPut1 and mixPut2 in that order.
    uint32_t t = (p.flags & mtfInitSrc) ? s : p.c0.all;
    for (int i = 0; i < 3; ++i) t = withByte(t, i, (byteOf(t, i) * (255 - ad) + byteOf(d, i) * ad) / 255);
    for (int i = 0; i < 3; ++i) t = withByte(t, i, (byteOf(t, i) * (255 - as) / 2 + byteOf(s, i) * as) / 255);
    uint32_t out = an << 24;
    // Scales the colour back up by the new alpha. The cap is needed because the quotient can pass
    // a byte: 200 * 255 / 100 = 510 becomes 255.
    for (int i = 0; i < 3; ++i) out = withByte(out, i, std::min<uint32_t>(byteOf(t, i) * 255 / an, 255));
    return out;
}

// Covers the flags separately and together. refMixPixel does not read mtfNeutral, so the last row
// also requires that this flag leaves the result unchanged.
std::vector<sTCMixParam> mixParams() {
    sBGRA c0;
    c0.all = 0x40806040u;
    return {
        {c0, 0, mixPut1, mixPut2},
        {c0, mtfInitSrc, mixPut1, mixPut2},
        {c0, mtfNopSrcTP, mixPut1, mixPut2},
        {c0, mtfNopSrcTP | mtfInitSrc | mtfNeutral, mixPut1, mixPut2},
    };
}

} // namespace

TEST(TMTC, MixPixelExFollowsTheTwoStepRule) {
    std::mt19937 rng(5);
    const uint32_t alphas[] = {0, 1, 128, 254, 255};
    for (const sTCMixParam& p : mixParams()) {
        for (int n = 0; n < 4000; ++n) {
            uint32_t d = rng(), s = rng();
            // n % 5 and n / 5 % 5 step through all 25 pairs of the special alphas. Since 7 shares
            // no factor with 25, each pair also meets the forced a = 0 below.
            d = withByte(d, 3, alphas[n % 5]);
            s = withByte(s, 3, alphas[(n / 5) % 5]);
            const uint32_t a = n % 7 == 0 ? 0 : rng() % 256;
            sBGRA got;
            got.all = d;
            mixPixelEx(&got, s, a, p);
            ASSERT_EQ(hex(got.all), hex(refMixPixel(d, s, a, p)))
                << "flags " << int(p.flags) << " d " << hex(d) << " s " << hex(s) << " a " << a;
        }
    }
}

TEST_F(TMTCFixture, MixWithScalesTheAlphaThenPuts) {
    TMTC src;
    // The source is 8 x 4, wider and shorter than the image, so clipping against the wrong one of
    // the two sizes would show.
    const Pix srcPix = randomPix(W + 1, H - 1, 99);
    load(src, srcPix);
    for (const NamedPut& put : puts()) {
        for (uint32_t opacity : {0u, 128u, 255u}) {
            for (const ClipCase& c : clipCases()) {
                SCOPED_TRACE(std::string(put.name) + " " + c.name + " opacity " + std::to_string(opacity));
                load(img, before);
                Pix want = before;
                const bool any = refCopyWalk(W, H, srcPix.w, srcPix.h, c.pos, c.box,
                                             [&](int32_t dx, int32_t dy, int32_t sx, int32_t sy) {
                                                 uint32_t d = want.at(dx, dy);
                                                 // The destination's alpha is scaled first and the
                                                 // put sees the scaled pixel: alpha 128 at opacity
                                                 // 128 enters as 64. The other order would differ for
                                                 // any put that reads the destination's alpha.
                                                 d = withByte(d, 3, byteOf(d, 3) * opacity / 255);
                                                 want.at(dx, dy) =
                                                     applyPut(put.fn, d, srcPix.at(sx, sy), 200);
                                             });
                // The bare function is taken out of the op here, so the row forms play no part in
                // this call.
                EXPECT_EQ(img.mixWith(src, c.pos, c.box, opacity, 200, put.fn.pixel), any);
                EXPECT_EQ(firstDiff(snapshot(img), want), "");
            }
        }
    }
    // Nothing at all when a is 0.
    load(img, before);
    // The boxes overlap completely, so the false can only come from a being 0.
    EXPECT_FALSE(img.mixWith(src, {0, 0}, {0, 0, W, H}, 255, 0, storePixel32));
    EXPECT_EQ(snapshot(img), before);
}

TEST_F(TMTCFixture, MixFillScalesTheAlphaThenPuts) {
    for (const NamedPut& put : puts()) {
        for (const ClipCase& c : clipCases()) {
            SCOPED_TRACE(std::string(put.name) + " " + c.name);
            load(img, before);
            Pix want = before;
            const bool any = refBoxWalk(W, H, c.box, [&](int32_t x, int32_t y) {
                uint32_t d = want.at(x, y);
                // The same order as in mixWith, with one constant colour in place of a source
                // image.
                d = withByte(d, 3, byteOf(d, 3) * 77 / 255);
                want.at(x, y) = applyPut(put.fn, d, 0x90ABCDEFu, 180);
            });
            EXPECT_EQ(img.mixFill(c.box, 0x90ABCDEFu, 77, 180, put.fn.pixel), any);
            EXPECT_EQ(firstDiff(snapshot(img), want), "");
        }
    }
    EXPECT_FALSE(img.mixFill({0, 0, W, H}, 0x90ABCDEFu, 77, 0, storePixel32));
}

TEST_F(TMTCFixture, MixWithExScalesTheAlphaThenMixes) {
    TMTC src;
    // 5 x 7 this time, narrower and taller than the image, the opposite of the source in the
    // mixWith test.
    const Pix srcPix = randomPix(W - 2, H + 2, 98);
    load(src, srcPix);
    for (const sTCMixParam& p : mixParams()) {
        for (uint32_t opacity : {0u, 99u, 255u}) {
            for (const ClipCase& c : clipCases()) {
                SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(p.flags));
                load(img, before);
                Pix want = before;
                const bool any = refCopyWalk(W, H, srcPix.w, srcPix.h, c.pos, c.box,
                                             [&](int32_t dx, int32_t dy, int32_t sx, int32_t sy) {
                                                 uint32_t d = want.at(dx, dy);
                                                 // The scaling comes before the rule, so where
                                                 // mtfNopSrcTP makes the rule return its input, the
                                                 // pixel still ends up with the scaled alpha.
                                                 d = withByte(d, 3, byteOf(d, 3) * opacity / 255);
                                                 want.at(dx, dy) = refMixPixel(d, srcPix.at(sx, sy), 150, p);
                                             });
                EXPECT_EQ(img.mixWithEx(src, c.pos, c.box, opacity, 150, p), any);
                EXPECT_EQ(firstDiff(snapshot(img), want), "");

                load(img, before);
                want = before;
                const bool anyFill = refBoxWalk(W, H, c.box, [&](int32_t x, int32_t y) {
                    uint32_t d = want.at(x, y);
                    d = withByte(d, 3, byteOf(d, 3) * opacity / 255);
                    // The source coverage is fixed here at 127 * 150 / 255 = 74, so mtfNopSrcTP
                    // has nothing to skip in the fill.
                    want.at(x, y) = refMixPixel(d, 0x7F2050F0u, 150, p);
                });
                EXPECT_EQ(img.mixFillEx(c.box, 0x7F2050F0u, opacity, 150, p), anyFill);
                EXPECT_EQ(firstDiff(snapshot(img), want), "");
            }
        }
    }
    load(img, before);
    EXPECT_FALSE(img.mixWithEx(src, {0, 0}, {0, 0, W, H}, 255, 0, mixParams()[0]));
    EXPECT_FALSE(img.mixFillEx({0, 0, W, H}, 0xFFFFFFFFu, 255, 0, mixParams()[0]));
    // Both refused calls together must have left the picture as loaded.
    EXPECT_EQ(snapshot(img), before);
}

// ======================================================================
// Bounding rectangle

TEST(TMTC, FindRectBoundsThePixelsWithAlpha) {
    TMTC img(10, 8);
    // White but with alpha 0, so a scan that looked at colour would report the whole image.
    img.fillAll(0x00FFFFFFu);
    sRect r{};
    EXPECT_FALSE(img.findRect(r));
    img.pixelAt(2, 5)->all = 0xFF000000u;
    img.pixelAt(7, 1)->all = 0xFF000000u;
    ASSERT_TRUE(img.findRect(r));
    // The right and bottom edges are exclusive: the dots at (2, 5) and (7, 1) give columns 2 to 7
    // and rows 1 to 5, hence 8 and 6.
    EXPECT_EQ(r, (sRect{2, 1, 8, 6}));
    // Alpha 1 counts; colour without alpha does not.
    img.pixelAt(9, 7)->all = 0x01000000u;
    ASSERT_TRUE(img.findRect(r));
    EXPECT_EQ(r, (sRect{2, 1, 10, 8}));
}

TEST(TMTC, FindRectMatchesABruteForceScan) {
    std::mt19937 rng(11);
    for (int n = 0; n < 200; ++n) {
        // Sides from 1 to 9, so single rows, single columns and single pixels turn up among the
        // 200 images.
        const int32_t w = 1 + rng() % 9, h = 1 + rng() % 9;
        TMTC img(w, h);
        img.fillAll(0x00808080u);
        // None to three dots. With none the image has no bounds, and dots may fall on the same
        // pixel.
        const int dots = rng() % 4;
        for (int k = 0; k < dots; ++k)
            img.pixelAt(rng() % w, rng() % h)->all = 0x01000000u | (rng() % 0xFFFFFF);
        // Starts inside out, so the first pixel found sets all four edges. The bounds are read
        // back from the image, not noted while placing dots, so the order in which the compiler
        // evaluates the two rng calls for a position does not matter.
        sRect want{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        bool any = false;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (img.getColor(x, y) >> 24) {
                    any = true;
                    want = {std::min(want.x0, x), std::min(want.y0, y), std::max(want.x1, x + 1),
                            std::max(want.y1, y + 1)};
                }
        sRect r{};
        ASSERT_EQ(img.findRect(r), any);
        // Without a dot only the false result is required; the contents of r are left open.
        if (any) {
            ASSERT_EQ(r, want);
        }
    }
}
