// Tiles in squares and triangles, against a plain per-pixel computation of
// the pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "filters/fltTextures.h"
#include "fltBlurSupport.h"
#include "image/strokePut.h"

namespace {

// The fixture holds ui as a member, so the services exist before a test body runs and outlive the
// documents and bounds declared inside it.
class FltTiles : public ::testing::Test {
protected:
    ScopedUiServices ui;
};

// The colour count is stored less two, so 2 becomes 0 and 3 becomes 1. In these tests type 1 gives
// squares and type 0 triangles. W is the tile width in pixels and must fit 16 bits.
sFltObj4 tilesRecord(int type, int colours, int W, uint32_t c0, uint32_t c1, uint32_t c2) {
    sFltObj4 r{};
    r.data0.b0 = uint8_t(type);
    r.data0.b1 = uint8_t(colours - 2);
    r.data0.w1 = uint16_t(W);
    r.data1.all = int32_t(c0), r.data2.all = int32_t(c1), r.data3.all = int32_t(c2);
    return r;
}

// The triangle pattern of one pixel, written straight from its description:
// which tile, which of its three colours, the soft edge between them.
bool triangleColour(sBGRA& out, float& a, const sFltObj4& rec, int32_t x, int32_t y, const sRect& M) {
    // M is the rectangle the tiles are counted from. x and y must not lie before its corner,
    // because integer division rounds towards zero and would fold the pixels just outside into
    // tile 0.
    const int32_t W = rec.data0.w1, nc = rec.data0.b1 + 2;
    // The height of an equilateral triangle of side W, rounded: 16 gives 13.86 and so 14, 9 gives
    // 8, 12 gives 10.
    const int32_t H = int32_t(W * 0.8660254 + 0.5);
    const int32_t col = (x - M.x0) / W, r = (y - M.y0) / H;
    const sBGRA c[3] = {
        {.all = uint32_t(rec.data1.all)}, {.all = uint32_t(rec.data2.all)}, {.all = uint32_t(rec.data3.all)}};
    // Each column holds one whole triangle, cT, between halves of its two neighbours. The index
    // moves two per column because cR of one column is cL of the next. With three colours, row 0
    // and column 1 give colours 2, 0 and 1.
    const sBGRA cL = c[(r + 2 * col) % nc], cT = c[(r + 2 * col + 1) % nc], cR = c[(r + 2 * col + 2) % nc];
    const int32_t i = x - M.x0 - col * W, j = y - M.y0 - r * H;
    // Odd rows are the even rows mirrored top to bottom, so one edge formula serves both.
    const int32_t jj = r % 2 ? H - 1 - j : j;
    const float Wf = float(W);
    // t is the share of the side colour, 0 inside the middle triangle and 1 well outside it, with
    // a ramp about a pixel wide between. For W 16 and H 14, column 8 gives 0 at jj 0 and 0.21 at
    // jj 13, where the triangle runs out to its tip.
    const float t = std::clamp(
        Wf * ((float(jj) + 0.5f) * 0.5f / float(H) + (std::fabs(Wf / 2 - float(i)) + 0.5f) / Wf - 0.5f), 0.f,
        1.f);
    float S[4];
    for (int ch = 0; ch < 4; ++ch) {
        const uint8_t l = reinterpret_cast<const uint8_t*>(&cL)[ch],
                      rr = reinterpret_cast<const uint8_t*>(&cR)[ch];
        // Only an odd width can meet the first test. At W 9 column 5 takes the mean, columns 0 to
        // 4 the left colour and 6 to 8 the right one. Alpha is averaged like the other bytes.
        S[ch] = W == 2 * i - 1 ? (float(l) + float(rr)) * 0.5f : float(i) >= Wf / 2 ? float(rr) : float(l);
    }
    a = S[3] * t + float(cT.A) * (1 - t);
    // Colours are weighted by alpha as well as by coverage, so a tile of alpha zero does not tint
    // the soft edge of its neighbour.
    const float wa = float(cT.A) * (1 - t) / 255, wb = S[3] * t / 255;
    // Nothing is drawn here, and leaving now also keeps the division by wa + wb below from meeting
    // zero.
    if (a == 0 || wa + wb == 0) return false;
    for (int ch = 0; ch < 3; ++ch)
        reinterpret_cast<uint8_t*>(&out)[ch] = uint8_t(std::trunc(
            (float(reinterpret_cast<const uint8_t*>(&cT)[ch]) * wa + S[ch] * wb) * (1 / (wa + wb)) + 0.5f));
    // The opacity travels separately in a, so the colour itself is handed on opaque.
    out.A = 255;
    return true;
}

TEST_F(FltTiles, twoColoursInSquaresMakeAChequerboardStartingEachRowOneColourLater) {
    FltDocument doc{40, 30};
    // The selection is one pixel wider than four tiles and one taller than three, so cut tiles are
    // covered too. Its corner lies off the layer's corner, which shows that tiles count from the
    // selection.
    doc.select({3, 2, 33, 25});
    FltBound b(doc);
    const sFltObj4 rec = tilesRecord(1, 2, 8, 0xFF0000FFu, 0xFF00FF00u, 0);
    ASSERT_TRUE(fltTiles4(&b.p, &rec, kFltObj4Size));
    for (int32_t y = 2; y < 27; ++y)
        for (int32_t x = 3; x < 36; ++x) {
            const uint32_t want = ((x - 3) / 8 + (y - 2) / 8) % 2 == 0 ? 0xFF0000FFu : 0xFF00FF00u;
            ASSERT_EQ(doc.layer().imageTC->getColor(x, y), want) << x << "," << y;
        }
}

TEST_F(FltTiles, aColourOfAlphaZeroLeavesItsSquaresUntouchedAndOthersPutAtTheirOpacity) {
    for (const bool locked : {false, true}) {
        FltDocument doc{32, 16};
        doc.layer().setMaskProtected(locked);
        FltBound b(doc);
        // Taken before the filter runs, since the reference puts its own pixels over the untouched
        // layer.
        auto want = pixelsOf(*doc.layer().imageTC);
        const sFltObj4 rec = tilesRecord(1, 3, 8, 0x80102030u, 0x00FFFFFFu, 0xFF405060u);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                const int k = (x / 8 + y / 8) % 3;
                // The record's alpha is split off as the put's opacity and the colour made opaque.
                // Row 0 takes entries 0, 1, 2, 0 and row 1 takes 1, 2, 0, 1.
                const uint32_t c[3] = {0xFF102030u, 0xFFFFFFFFu, 0xFF405060u}, a[3] = {0x80, 0, 255};
                (locked ? pixelPutAlpha
                        : putPixelMixAlpha)(reinterpret_cast<sBGRA*>(&want[size_t(y) * 32 + x]), c[k], a[k]);
            }
        ASSERT_TRUE(fltTiles4(&b.p, &rec, kFltObj4Size));
        EXPECT_EQ(pixelsOf(*doc.layer().imageTC), want) << locked;
    }
}

// Three colours, an odd width (its middle column takes the mean of both
// sides), a partial last row, a graded selection and both locks.
TEST_F(FltTiles, trianglesMatchThePlainPatternOfEachPixel) {
    const struct {
        int colours, W;
        uint32_t c0, c1, c2;
    } cases[] = {{3, 9, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu},
                 {2, 16, 0xFF204080u, 0x60C0A080u, 0},
                 {3, 12, 0x00FF0000u, 0xC000FF00u, 0xFF0000FFu}};
    for (const auto& c : cases)
        for (const bool locked : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.W << " locked " << locked);
            FltDocument doc{48, 37};
            doc.select({2, 3, 41, 31}, 200);
            doc.layer().setMaskProtected(locked);
            FltBound b(doc);
            const sFltObj4 rec = tilesRecord(0, c.colours, c.W, c.c0, c.c1, c.c2);
            auto want = pixelsOf(*doc.layer().imageTC);
            // Pixels are walked over dstRect, but the pattern is anchored at maskRect.
            for (int32_t y = b.p.dstRect.y0; y < b.p.dstRect.y1; ++y)
                for (int32_t x = b.p.dstRect.x0; x < b.p.dstRect.x1; ++x) {
                    sBGRA col{};
                    float a = 0;
                    // Selection weight and tile alpha multiply into one opacity, rounded to
                    // nearest: weight 200 with alpha 96 gives 75.29 and so 75.
                    const uint32_t m = b.weight(x, y);
                    if (m == 0 || !triangleColour(col, a, rec, x, y, b.p.maskRect)) continue;
                    (locked ? pixelPutAlpha
                            : putPixelMixAlpha)(reinterpret_cast<sBGRA*>(&want[size_t(y) * 48 + x]), col.all,
                                                uint32_t(float(m) * a / 255 + 0.5f));
                }
            ASSERT_TRUE(fltTiles4(&b.p, &rec, kFltObj4Size));
            EXPECT_EQ(pixelsOf(*doc.layer().imageTC), want);
        }
}

TEST_F(FltTiles, threeColoursInTrianglesRunAlongTheRowAndEachRowStartsOneLater) {
    FltDocument doc{64, 28};
    FltBound b(doc);
    const uint32_t c[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    const sFltObj4 rec = tilesRecord(0, 3, 16, c[0], c[1], c[2]);
    ASSERT_TRUE(fltTiles4(&b.p, &rec, kFltObj4Size));
    // Height 14: row 0 points down, row 1 up. Triangle n of a row lies
    // around x = 8 n, its middle colour at its base.
    const CBlockVMTC& img = *doc.layer().imageTC;
    for (int32_t r = 0; r < 2; ++r) {
        const int32_t baseY = r == 0 ? 14 * r : 14 * r + 13;
        for (int32_t n = 0; n < 7; ++n) {
            // Even n are the side triangles, sampled one pixel into the column that starts at 8 n.
            // Odd n are the middle ones, sampled on their centre line.
            const int32_t x = n * 8 + (n % 2 == 0 ? 1 : 0);
            // Side triangles are widest where the two rows meet, at y 13 and 14. Middle ones are
            // widest at the outer edges, y 0 and 27, so each sample is a full colour clear of the
            // soft edge.
            const int32_t y = n % 2 == 0 ? (r == 0 ? 13 : 14) : baseY;
            EXPECT_EQ(img.getColor(x, y), c[(n + r) % 3]) << "row " << r << " triangle " << n;
        }
    }
}

TEST_F(FltTiles, recordsNoDialogMakesFailUntouched) {
    FltDocument doc{30, 20};
    FltBound b(doc);
    const auto before = pixelsOf(*doc.layer().imageTC);
    sFltObj4 tooManyColours = tilesRecord(1, 2, 8, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u);
    tooManyColours.data0.b1 = 5;
    // One fault each: an unknown type, a triangle width of 7, and a stored count of 5, which would
    // mean seven colours.
    const sFltObj4 bad[] = {tilesRecord(2, 2, 8, 0xFF0000FFu, 0xFF00FF00u, 0),
                            tilesRecord(0, 2, 7, 0xFFu, 0xFF00u, 0), tooManyColours};
    for (const sFltObj4& r : bad) EXPECT_FALSE(fltTiles4(&b.p, &r, kFltObj4Size));
    const sFltObj4 good = tilesRecord(1, 2, 8, 0xFF0000FFu, 0xFF00FF00u, 0);
    // The record is one that other tests accept, so the refusal can come only from the size passed
    // with it.
    EXPECT_FALSE(fltTiles4(&b.p, &good, kFltObj2Size));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
}

} // namespace
