// The 8-bit channel and the image core it shares with the 32-bit images.
//
// Pixel results are held to a second, naive computation written here: per
// pixel neighbour tests instead of the channel's run scans, a brute-force
// copy instead of the clipping arithmetic, a float formula instead of the
// lookup table.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "image/channel.h"
#include "platform/Bytes.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

using Grid = std::vector<std::vector<uint8_t>>; // [y][x]

// Writes through seek, so a grid row y becomes channel row y whatever the storage order. The grid
// needs at least one row, since g.at(0) throws on an empty one, and its rows must all be as long
// as the first. A failed ASSERT here returns only from this helper, not from the test that called
// it.
void setRows(TChannel& c, const Grid& g) {
    ASSERT_TRUE(c.Resize(int32_t(g.at(0).size()), int32_t(g.size())));
    for (int32_t y = 0; y < c.m_dwHeight; ++y)
        for (int32_t x = 0; x < c.m_dwWidth; ++x) *c.seek(x, y) = g[y][x];
}

// The counterpart of setRows: it reads back through getColor and gives a grid in top-down [y][x]
// order, so results compare with == without regard to how the channel lays out its rows.
Grid rowsOf(const TChannel& c) {
    Grid g(c.m_dwHeight, std::vector<uint8_t>(c.m_dwWidth));
    for (int32_t y = 0; y < c.m_dwHeight; ++y)
        for (int32_t x = 0; x < c.m_dwWidth; ++x) g[y][x] = c.getColor(x, y);
    return g;
}

Grid zeros(int32_t w, int32_t h) {
    return Grid(h, std::vector<uint8_t>(w, 0));
}

// A sparse random pattern: each pixel set with probability 1 / density.
Grid randomGrid(std::mt19937& rng, int32_t w, int32_t h, int density, bool anyValue) {
    // A density of 1 sets every pixel, because rng() % 1 is 0; a density of 0 would divide by
    // zero. With anyValue the value is drawn from 1 to 255, so a chosen pixel cannot end up as 0
    // and pass for an unset one.
    Grid g = zeros(w, h);
    for (auto& row : g)
        for (auto& v : row)
            if (rng() % density == 0) v = anyValue ? uint8_t(1 + rng() % 255) : 255;
    return g;
}

// A minimal top-down 32-bit image, to see the core serve a second pixel size.
class TestImage32 : public CDibCore {
public:
    TestImage32(int32_t w, int32_t h) { Resize(w, h); }
    ~TestImage32() override { freeMembers(); }
    using CDibCore::Resize;
    // The old pixels go first, then the new size is stored before the allocation, because the
    // other overrides compute from m_dwWidth and m_dwHeight. The last argument, true, asks for
    // top-down rows: the row table then starts at 0 and grows.
    bool Resize(int32_t w, int32_t h) override {
        freeMembers();
        m_dwWidth = w;
        m_dwHeight = h;
        return allocateImage(w, h, 4, true);
    }
    // The cast comes first so that both multiplications run in 64 bits; width times height times 4
    // can pass the 32-bit range for sizes that are themselves valid int32_t values.
    int64_t getImageDataBytes() const override { return int64_t(m_dwWidth) * m_dwHeight * 4; }
    int32_t getPixelBytes() const override { return 4; }
    // Counted in pixels, not bytes: a width of 3 gives 3 here while the row table steps by 12. It
    // is positive for top-down rows; the bottom-up channel of the same width reports -3.
    int32_t getSkipLineSize() const override { return m_dwWidth; }
    uint8_t* seek(int32_t x, int32_t y) const override { return tcPixelAddr(*this, x, y); }
};

} // namespace

// ---------------------------------------------------------------- layout

TEST(TChannel, ThreeByTwoStoresRowsBottomUp) {
    TChannel c(3, 2);
    ASSERT_TRUE(c.isEnable());
    // Row 0 starts at byte 3 and row 1 at byte 0, so the last image row lies first in the buffer.
    // Pixel (2, 0) is therefore at 3 + 2 = 5 and pixel (1, 0) at 3 + 1 = 4.
    EXPECT_EQ(c.m_pTable[0], 3);
    EXPECT_EQ(c.m_pTable[1], 0);
    EXPECT_EQ(c.getSkipLineSize(), -3);
    EXPECT_FALSE(c.isTopDown());
    EXPECT_EQ(c.getPixelBytes(), 1);
    EXPECT_EQ(c.getImageDataBytes(), 6);
    EXPECT_EQ(c.seek(2, 0), c.m_pBuffer + 5);
    EXPECT_EQ(c.seek(0, 1), c.m_pBuffer);
    EXPECT_EQ(channelPixelAddr(*c.FTCDS(), 1, 0), c.m_pBuffer + 4);
    EXPECT_EQ(c.FPSZ(), (sSize{3, 2}));
    sBox b;
    EXPECT_TRUE(c.getBox(b));
    EXPECT_EQ(b, (sBox{0, 0, 3, 2}));
}

TEST(CDibCore, TopDownSubclassUsesSharedAllocation) {
    TestImage32 img(3, 2);
    ASSERT_TRUE(isImageEnable(&img));
    // Top-down rows of 3 pixels with 4 bytes each start at 0 and 12, which puts pixel (2, 1) at 12
    // + 2 * 4 = 20. seekInside clamps each coordinate on its own, so (-7, 99) becomes (0, 1).
    EXPECT_EQ(img.m_pTable[0], 0);
    EXPECT_EQ(img.m_pTable[1], 12);
    EXPECT_TRUE(img.isTopDown());
    EXPECT_EQ(img.seek(2, 1), img.m_pBuffer + 20);
    EXPECT_EQ(img.seekInside(-7, 99), img.seek(0, 1));
    EXPECT_FALSE(isImageEnable(nullptr));
    // Freeing on purpose sets the size back to 0x0, unlike a failed Resize, which goes on
    // reporting the size that was asked for.
    img.freeImage();
    EXPECT_FALSE(img.isEnable());
    EXPECT_EQ(img.FPSZ(), (sSize{0, 0}));
}

TEST(CDibCore, ClippingUsesTheImageRectangle) {
    TChannel c(10, 6);
    // Rectangles hold edges and boxes hold a size, so they are cut differently. The rectangle's x0
    // of -3 rises to 0 and its y1 of 20 falls to 6. The box spans x 8 to 13 and y -1 to 2; cut to
    // the image it is 8 to 10 and 0 to 2, hence a width and height of 2.
    sRect r{-3, 2, 4, 20};
    ASSERT_TRUE(c.clipping(r));
    EXPECT_EQ(r, (sRect{0, 2, 4, 6}));
    sBox b{8, -1, 5, 3};
    ASSERT_TRUE(c.clipping(b));
    EXPECT_EQ(b, (sBox{8, 0, 2, 2}));
    // The right and bottom edges are exclusive, so a rectangle starting at x = 10 in a ten pixel
    // wide image touches no column and counts as empty.
    sRect outside{10, 0, 12, 3};
    EXPECT_FALSE(c.clipping(outside));
}

TEST(CDibCore, CheckedImageBytesRefusesWhatCannotBeAddressed) {
    struct Case {
        int32_t w, h, pb;
        int64_t bytes;
    };
    // Two results must stay apart: 0 is a valid empty image, -1 a size that is refused. The limit
    // is on the byte total, so the pixel size counts too: 32768 * 16384 is only 2^29 pixels, but
    // at 4 bytes each it is 2^31 bytes. 46341 squared is 2147488281, just over INT32_MAX.
    const Case cases[] = {
        {3, 2, 1, 6},
        {3, 2, 4, 24},
        {0, 5, 4, 0},
        {-1, 5, 1, -1},
        {5, -1, 1, -1},
        {INT32_MAX, INT32_MAX, 1, -1},
        {65536, 32768, 1, -1},         // 2^31 bytes: one past the largest 32-bit offset
        {65536, 32767, 1, 2147418112}, // fits
        {32768, 16384, 4, -1},
        {46341, 46341, 1, -1}, // wraps to a small 32-bit number if multiplied in 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDibCore::checkedImageBytes(c.w, c.h, c.pb), c.bytes) << c.w << "x" << c.h << "x" << c.pb;
}

TEST(TChannel, ResizeToAnAbsurdSizeFailsCleanly) {
    struct Case {
        int32_t w, h;
    };
    const Case cases[] = {{INT32_MAX, INT32_MAX}, {-4, 4}, {4, -4}, {1 << 20, 1 << 20}, {46341, 46341}};
    for (const Case& k : cases) {
        // Made anew for each case, so that exactly one message is expected each time and none
        // carries over from the case before.
        ScopedUiServices ui;
        // The channel starts with valid 4x4 pixels, so the checks after the failed Resize also
        // show that the old buffer is not kept in use under the new size.
        TChannel c(4, 4);
        ASSERT_TRUE(c.isEnable());
        EXPECT_FALSE(c.Resize(k.w, k.h)) << k.w << "x" << k.h;
        EXPECT_FALSE(c.isEnable());
        EXPECT_EQ(c.FPSZ(), (sSize{k.w, k.h})); // the new size is still reported
        ASSERT_EQ(ui.ui.debugOutput.size(), 1u);
        EXPECT_EQ(ui.ui.debugOutput[0], "TChannel::Resize: caught an exception!\n");
        // Nothing may touch the missing pixels.
        EXPECT_EQ(c.PixelGet(1, 1), 0);
        // For the huge sizes, (1, 1) lies inside the size the channel still reports. A bounds test
        // against width and height alone would let the write through, so the calls below depend on
        // the missing buffer being noticed as well.
        EXPECT_FALSE(c.setColor(1, 1, 9, 255));
        c.qs11_PixelPut(1, 1, 9, 255);
        EXPECT_FALSE(c.fillBox(0, 0, 2, 2, 7));
        c.PixelFill(3);
        c.makeInflateAA(255);
        sRect r;
        EXPECT_FALSE(c.findRect(r));
        // Both directions are tried, because the channel without pixels can be the destination of
        // a copy as well as its source.
        TChannel other(4, 4);
        EXPECT_FALSE(other.Blt(c, 0, 0));
        EXPECT_FALSE(c.Blt(other, 0, 0));
        // And the channel recovers.
        EXPECT_TRUE(c.Resize(5, 3));
        EXPECT_TRUE(c.isEnable());
    }
}

TEST(TChannel, EmptySizeIsNotEnabledButNotAFailure) {
    ScopedUiServices ui;
    TChannel c;
    EXPECT_FALSE(c.isEnable());
    // Zero bytes is a valid request: Resize returns true and logs nothing, yet there are no
    // pixels. PixelGet must then give 0, since with a width of 0 there is no column to clamp into.
    EXPECT_TRUE(c.Resize(0, 7));
    EXPECT_FALSE(c.isEnable());
    EXPECT_TRUE(ui.ui.debugOutput.empty());
    EXPECT_EQ(c.PixelGet(0, 0), 0);
}

TEST(TChannel, CopyConstructorCopiesThePixels) {
    TChannel a;
    setRows(a, {{1, 2, 3}, {4, 5, 6}});
    TChannel b(a);
    EXPECT_EQ(rowsOf(b), rowsOf(a));
    // Equal pixels alone would also hold if both channels pointed at one buffer; the copy needs
    // its own, or a write to one would show in the other.
    EXPECT_NE(b.m_pBuffer, a.m_pBuffer);
}

// ---------------------------------------------------------------- pixel access

TEST(TChannel, PixelGetClampsIntoTheChannel) {
    TChannel c(10, 10);
    // Each value spells its own position, from 0 to 99, so a wrong read tells which pixel was
    // taken. For example (-3, 50) clamps to (0, 9) and must give 90.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) *c.seek(x, y) = uint8_t(y * 10 + x);
    struct Case {
        int32_t x, y, cx, cy;
    };
    const Case cases[] = {{-3, 50, 0, 9}, {4, 5, 4, 5},         {10, 10, 9, 9},       {INT32_MIN, -1, 0, 0},
                          {9, -20, 9, 0}, {INT32_MAX, 3, 9, 3}, {-1, INT32_MAX, 0, 9}};
    for (const Case& k : cases) EXPECT_EQ(c.PixelGet(k.x, k.y), k.cy * 10 + k.cx) << k.x << "," << k.y;
}

TEST(TChannel, SetColorMixesWithExactDivisionAndRejectsOutside) {
    TChannel c(1, 1);
    for (int t : {0, 1, 64, 128, 200, 254, 255})
        for (int d = 0; d < 256; d += 3)
            for (int v = 0; v < 256; v += 5) {
                *c.seek(0, 0) = uint8_t(d);
                // The mix truncates: with d = 30, v = 200 and t = 128 it is (30 * 127 + 200 * 128)
                // / 255 = 29410 / 255, which gives 115. At t = 0 the old byte stays and at t = 255
                // it becomes v exactly. The steps of 3 and 5 both land on 255, so the upper ends
                // are covered.
                ASSERT_TRUE(c.setColor(0, 0, uint8_t(v), uint8_t(t)));
                ASSERT_EQ(c.getColor(0, 0), (d * (255 - t) + v * t) / 255) << d << " " << v << " " << t;
            }
    *c.seek(0, 0) = 17;
    EXPECT_FALSE(c.setColor(1, 0, 200, 255));
    EXPECT_FALSE(c.setColor(0, -1, 200, 255));
    EXPECT_EQ(c.getColor(0, 0), 17);
}

// The table step computed the plain way: trunc(2 d a / 255).
static int naiveSignedStep(int d, int a) {
    // Truncation goes towards zero for both signs: d = -1 gives -1 at a = 128 (-1.004) but 0 at a
    // = 127 (-0.996). The factor 2 makes up for the callers halving both bytes before they
    // subtract.
    return int(std::trunc(2.0 * d * a / 255.0));
}

TEST(SignedMulTable, HoldsTheTruncatedSignedProducts) {
    // Row a of the table holds 256 steps, indexed by the low byte of d, so d = -1 is read at
    // column 255. Steps are stored modulo 256: a = 254 with d = 127 gives 253, which no signed
    // byte could hold, and a negative step is kept as its two's complement.
    for (int a = 0; a < 256; ++a)
        for (int d = -128; d < 128; ++d)
            ASSERT_EQ(SignedMulTable[a * 256 + (d & 255)], uint8_t(naiveSignedStep(d, a))) << a << " " << d;
}

TEST(TChannel, LevelOnePutFollowsTheSignedStep) {
    TChannel c(2, 2);
    // The worked example: half alpha from 0 towards 254.
    *c.seek(1, 1) = 0;
    // The halves differ by 127 - 0, and 2 * 127 * 128 / 255 is 127.49, so the step added to 0 is
    // 127.
    c.qs11_PixelPut(1, 1, 254, 128);
    EXPECT_EQ(c.getColor(1, 1), 127);

    for (int a : {0, 1, 2, 100, 127, 128, 129, 254, 255})
        for (int b = 0; b < 256; ++b)
            for (int v = 0; v < 256; ++v) {
                *c.seek(0, 0) = uint8_t(b);
                c.qs11_PixelPut(0, 0, uint8_t(v), uint8_t(a));
                // Alpha 0 and 255 bypass the table: the first keeps the byte, the second stores v
                // exactly. In between, the lowest bits are lost by the halving, so going from 10
                // towards 11 changes nothing. From 200 towards 100 at alpha 100 the step is
                // trunc(-39.2) = -39; the table holds it as 217, and 200 + 217 modulo 256 is 161.
                int expect = a == 0 ? b : a == 255 ? v : (b + naiveSignedStep((v >> 1) - (b >> 1), a)) & 255;
                ASSERT_EQ(c.getColor(0, 0), expect) << "byte " << b << " value " << v << " alpha " << a;
            }

    // Outside the channel nothing happens (and nothing is read or written).
    *c.seek(0, 0) = 5;
    for (auto [x, y] :
         std::vector<std::pair<int, int>>{{-1, 0}, {2, 0}, {0, 2}, {0, -1}, {INT32_MIN, INT32_MAX}})
        c.qs11_PixelPut(x, y, 200, 255);
    EXPECT_EQ(rowsOf(c)[0][0], 5);
}

TEST(SignedMulTable, ThirtyTwoBitPutMovesColourAndKeepsAlpha) {
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        uint8_t px[4] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        const uint32_t col = rng();
        const uint32_t a = rng() % 256;
        uint8_t expect[4] = {px[0], px[1], px[2], px[3]};
        // The lowest byte of col belongs to px[0], the next to px[1] and the third to px[2]. The
        // loop stops at three, so the expected fourth byte is always the old one and the top byte
        // of col has no effect.
        for (int k = 0; k < 3; ++k) {
            const int v = (col >> (8 * k)) & 255;
            if (a == 255)
                expect[k] = uint8_t(v);
            else if (a != 0)
                expect[k] = uint8_t(expect[k] + naiveSignedStep((v >> 1) - (expect[k] >> 1), int(a)));
        }
        pixelPutSignedTable(px, col, a);
        ASSERT_EQ(std::vector<uint8_t>(px, px + 4), std::vector<uint8_t>(expect, expect + 4)) << i;
    }
    uint8_t px[4] = {1, 2, 3, 4};
    // Here the top byte FF differs from the old alpha 4, which makes it plain that the alpha byte
    // survives even a fully opaque put.
    pixelPutSignedTable(px, 0xFFAABBCC, 255);
    EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{0xCC, 0xBB, 0xAA, 4}));
}

// ---------------------------------------------------------------- fills

TEST(TChannel, FillBoxClipsAndReportsEmptyBoxes) {
    struct Case {
        sBox box;
        bool result;
    };
    // Boxes that stick out are cut and still return true, such as {5, 2, 10, 10}, which leaves
    // column 5 of rows 2 and 3. False is for boxes with nothing left: those starting just past the
    // right or bottom edge, and those with a zero or negative width or height.
    const Case cases[] = {
        {{1, 1, 2, 2}, true},  {{-2, -2, 4, 3}, true}, {{5, 2, 10, 10}, true}, {{6, 0, 1, 1}, false},
        {{0, 4, 3, 1}, false}, {{2, 1, 0, 2}, false},  {{2, 1, 3, -1}, false}, {{-10, -10, 30, 30}, true},
    };
    for (const Case& k : cases) {
        TChannel c;
        setRows(c, zeros(6, 4));
        EXPECT_EQ(c.fillBox(k.box, 9), k.result);
        Grid expect = zeros(6, 4);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                if (ptInBox(k.box, {x, y})) expect[y][x] = 9;
        EXPECT_EQ(rowsOf(c), expect) << k.box.x << "," << k.box.y << " " << k.box.w << "x" << k.box.h;
    }
    TChannel c(3, 3);
    c.PixelFill(77);
    EXPECT_EQ(rowsOf(c), Grid(3, std::vector<uint8_t>(3, 77)));
}

// Used as a callback by two methods: fillEx passes one constant for v, bltEx passes the source
// pixel. Adding instead of storing means that a pixel visited twice shows up; sums wrap modulo
// 256, and the expected grids wrap the same way.
static void addValue(uint8_t* dst, uint8_t v) {
    *dst = uint8_t(*dst + v);
}

TEST(TChannel, FillExAndEffectXorVisitTheClippedBox) {
    std::mt19937 rng(3);
    const Grid start = randomGrid(rng, 7, 5, 1, true);
    // In a 7x5 image these are a box fully inside, one cut on the left and bottom to columns 0 and
    // 1 of rows 2 to 4, one cut to the single corner pixel, and one just past the right edge, for
    // which both calls must return false.
    const sBox boxes[] = {{1, 1, 3, 2}, {-3, 2, 5, 9}, {6, 4, 4, 4}, {7, 0, 1, 1}};
    for (const sBox& box : boxes) {
        Grid expectAdd = start, expectXor = start;
        bool any = false;
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x)
                if (ptInBox(box, {x, y})) {
                    expectAdd[y][x] = uint8_t(expectAdd[y][x] + 11);
                    expectXor[y][x] ^= 0x5A;
                    any = true;
                }
        TChannel a, b;
        setRows(a, start);
        setRows(b, start);
        // Two channels start from the same grid so that each operation is checked against the
        // untouched pixels. A double visit would add 22 in the first and cancel itself out in the
        // second, so neither could pass.
        EXPECT_EQ(a.fillEx(box, 11, addValue), any);
        EXPECT_EQ(b.effectXor(box, 0x5A), any);
        EXPECT_EQ(rowsOf(a), expectAdd);
        EXPECT_EQ(rowsOf(b), expectXor);
    }
    TChannel c;
    setRows(c, start);
    c.effectXorAll(0xFF);
    Grid inverted = start;
    for (auto& row : inverted)
        for (auto& v : row) v = uint8_t(~v);
    EXPECT_EQ(rowsOf(c), inverted);
}

// ---------------------------------------------------------------- copies

// Which source pixel lands on which destination pixel, found one pixel at a time.
struct NaiveCopy {
    bool any = false;
    // Bounds of the source pixels that are copied, with x1 and y1 one past the last. They start
    // inverted so that the first pixel found sets all four, and mean nothing while any is false.
    int32_t sx0 = INT32_MAX, sy0 = INT32_MAX, sx1 = INT32_MIN, sy1 = INT32_MIN;
    // 64 bits are needed: a position of INT32_MAX with a box starting at INT32_MIN + 1 gives a
    // difference of 4294967294.
    int64_t dx = 0, dy = 0; // destination minus source
    int64_t count = 0;
};

// Visits every source pixel and keeps those that lie in the box and land inside the destination.
// With D 4x4, S 8x3, p (1, 1) and box {-2, -1, 12, 6} the shift is (3, 2), so only (0, 0) and (0,
// 1) survive, landing on (3, 2) and (3, 3). The clipped box is then {0, 0, 1, 2} and the position
// (3, 2).
static NaiveCopy naiveCopy(const sSize& D, const sSize& S, const sPos& p, const sBox& b) {
    NaiveCopy r;
    r.dx = int64_t(p.x) - b.x;
    r.dy = int64_t(p.y) - b.y;
    for (int32_t sy = 0; sy < S.y; ++sy)
        for (int32_t sx = 0; sx < S.x; ++sx) {
            // The sums are made in 64 bits so that the extreme cases of the table are judged by
            // their true position; overflow in 32-bit signed arithmetic would be undefined
            // behaviour in the reference itself.
            const bool inBox = int64_t(sx) >= b.x && int64_t(sx) < int64_t(b.x) + b.w && int64_t(sy) >= b.y &&
                               int64_t(sy) < int64_t(b.y) + b.h;
            const int64_t tx = sx + r.dx, ty = sy + r.dy;
            if (!inBox || tx < 0 || ty < 0 || tx >= D.x || ty >= D.y) continue;
            r.any = true;
            ++r.count;
            r.sx0 = std::min(r.sx0, sx);
            r.sy0 = std::min(r.sy0, sy);
            r.sx1 = std::max(r.sx1, sx + 1);
            r.sy1 = std::max(r.sy1, sy + 1);
        }
    return r;
}

static void expectClipMatchesNaive(const sSize& D, const sSize& S, const sPos& p0, const sBox& b0) {
    const NaiveCopy n = naiveCopy(D, S, p0, b0);
    // clipBltRect changes its position and box in place, so it works on copies; the originals are
    // needed for the messages and for the check that a refused copy leaves both as they were.
    sPos p = p0;
    sBox b = b0;
    const bool ok = clipBltRect(D, S, p, b);
    ASSERT_EQ(ok, n.any) << "D " << D.x << "x" << D.y << " S " << S.x << "x" << S.y << " p " << p0.x << ","
                         << p0.y << " b " << b0.x << "," << b0.y << " " << b0.w << "x" << b0.h;
    if (!ok) {
        EXPECT_EQ(p, p0);
        EXPECT_EQ(b, b0);
        return;
    }
    EXPECT_EQ(b, (sBox{n.sx0, n.sy0, n.sx1 - n.sx0, n.sy1 - n.sy0}));
    EXPECT_EQ(int64_t(b.w) * b.h, n.count); // the copied pixels form exactly that rectangle
    // Clipping may move the position and the box origin only together. If one moved without the
    // other, each source pixel would land somewhere other than the unclipped copy would put it.
    EXPECT_EQ(p.x, b.x + n.dx);
    EXPECT_EQ(p.y, b.y + n.dy);
}

TEST(clipBltRect, MatchesAPixelByPixelReferenceOnTableCases) {
    struct Case {
        sSize D, S;
        sPos p;
        sBox b;
    };
    // The first cases walk the image off the destination: at (9, 9) one pixel is left, at x = 10
    // or x = -10 none. The later small ones cover boxes outside the source, empty or negative
    // boxes, and a source or destination without any width.
    const Case cases[] = {
        {{10, 10}, {10, 10}, {-5, -5}, {0, 0, 10, 10}},
        {{10, 10}, {10, 10}, {10, 0}, {0, 0, 10, 10}},
        {{10, 10}, {10, 10}, {9, 9}, {0, 0, 10, 10}},
        {{10, 10}, {10, 10}, {-9, -9}, {0, 0, 10, 10}},
        {{10, 10}, {10, 10}, {-10, 0}, {0, 0, 10, 10}},
        {{4, 4}, {8, 3}, {1, 1}, {-2, -1, 12, 6}},
        {{8, 3}, {4, 4}, {-3, 2}, {1, 1, 3, 3}},
        {{5, 5}, {5, 5}, {0, 0}, {5, 0, 1, 1}},
        {{5, 5}, {5, 5}, {0, 0}, {-1, 0, 1, 1}},
        {{5, 5}, {5, 5}, {0, 0}, {2, 2, 0, 3}},
        {{5, 5}, {5, 5}, {0, 0}, {2, 2, -3, 3}},
        {{0, 0}, {5, 5}, {0, 0}, {0, 0, 5, 5}},
        {{5, 5}, {0, 5}, {0, 0}, {0, 0, 5, 5}},
        // Far outside: the sums must not wrap around into the images.
        {{5, 5}, {5, 5}, {INT32_MAX, 0}, {0, 0, 5, 5}},
        {{5, 5}, {5, 5}, {INT32_MIN, INT32_MIN}, {0, 0, 5, 5}},
        {{5, 5}, {5, 5}, {0, 0}, {INT32_MIN, 0, INT32_MAX, 5}},
        {{5, 5}, {5, 5}, {0, 0}, {-2, -2, INT32_MAX, INT32_MAX}},
        {{5, 5}, {5, 5}, {INT32_MAX, INT32_MAX}, {INT32_MIN + 1, INT32_MIN + 1, INT32_MAX, INT32_MAX}},
    };
    for (const Case& k : cases) expectClipMatchesNaive(k.D, k.S, k.p, k.b);
}

TEST(clipBltRect, MatchesAPixelByPixelReferenceOnRandomCases) {
    std::mt19937 rng(12345);
    // Both ends are included. The ranges reach past the images on each side and allow sizes of 0
    // and box extents below 0, so refused copies come up as well as partial ones.
    auto pick = [&](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo + 1)); };
    for (int i = 0; i < 20000; ++i) {
        const sSize D{pick(0, 9), pick(0, 9)}, S{pick(0, 9), pick(0, 9)};
        const sPos p{pick(-14, 14), pick(-14, 14)};
        const sBox b{pick(-14, 14), pick(-14, 14), pick(-3, 16), pick(-3, 16)};
        expectClipMatchesNaive(D, S, p, b);
        // An ASSERT that fails inside the helper only leaves the helper; without this check the
        // loop would go on and could report thousands of further cases.
        if (HasFatalFailure()) return;
    }
}

TEST(TChannel, BltOfTheFourQuartersAndOutside) {
    // Source values run from 1 to 100 and so differ from the 0 the destination is filled with; a
    // copied pixel can't be mistaken for an untouched one.
    TChannel src(10, 10);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) *src.seek(x, y) = uint8_t(1 + y * 10 + x);

    TChannel dst(10, 10);
    dst.PixelFill(0);
    // The call is made on the source. At (-5, -5) only its lower right quarter lands inside, so
    // destination (0, 0) receives source (5, 5), whose value is 56.
    ASSERT_TRUE(src.Blt(dst, -5, -5));
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(dst.getColor(x, y), (x < 5 && y < 5) ? src.getColor(x + 5, y + 5) : 0) << x << "," << y;

    dst.PixelFill(0);
    EXPECT_FALSE(src.Blt(dst, 10, 0));
    EXPECT_EQ(rowsOf(dst), zeros(10, 10));
}

TEST(TChannel, BltPartAndBltExAgreeWithAPixelCopy) {
    std::mt19937 rng(99);
    for (int i = 0; i < 300; ++i) {
        const int32_t sw = 1 + rng() % 8, sh = 1 + rng() % 8, dw = 1 + rng() % 8, dh = 1 + rng() % 8;
        TChannel src, dst, acc;
        setRows(src, randomGrid(rng, sw, sh, 1, true));
        const Grid before = randomGrid(rng, dw, dh, 1, true);
        setRows(dst, before);
        // Both destinations start from the same grid, so the plain copy and the adding copy can be
        // worked out in one loop over the source.
        setRows(acc, before);
        // The remainder is cast to int32_t before 10 is taken away; the generator returns an
        // unsigned type, in which 3 - 10 would wrap to a huge number.
        const sPos p{int32_t(rng() % 20) - 10, int32_t(rng() % 20) - 10};
        const sBox b{int32_t(rng() % 20) - 10, int32_t(rng() % 20) - 10, int32_t(rng() % 14),
                     int32_t(rng() % 14)};

        Grid copied = before, added = before;
        bool any = false;
        for (int32_t sy = 0; sy < sh; ++sy)
            for (int32_t sx = 0; sx < sw; ++sx) {
                // Source pixel b.x lands on p.x, so the box origin is subtracted even when it lies
                // outside the source. A box starting at -2 placed at 0 puts source column 0 on
                // destination column 2.
                const int32_t tx = p.x + sx - b.x, ty = p.y + sy - b.y;
                if (!ptInBox(b, {sx, sy}) || tx < 0 || ty < 0 || tx >= dw || ty >= dh) continue;
                copied[ty][tx] = src.getColor(sx, sy);
                added[ty][tx] = uint8_t(added[ty][tx] + src.getColor(sx, sy));
                any = true;
            }
        ASSERT_EQ(src.BltPart(dst, p, b), any);
        // The direction of the call is reversed here: BltPart is called on the source and given
        // the destination, bltEx is called on the destination and given the source.
        ASSERT_EQ(acc.bltEx(src, p, b, addValue), any);
        ASSERT_EQ(rowsOf(dst), copied) << i;
        ASSERT_EQ(rowsOf(acc), added) << i;
    }
}

TEST(TChannel, BltRefusesADestinationOfAnotherPixelSize) {
    TChannel src(4, 4);
    src.PixelFill(200);
    // Width and height match the source, so the pixel size, 4 bytes against 1, is the only ground
    // for refusing. All 4 * 4 * 4 = 64 bytes must still hold 1 afterwards.
    TestImage32 img(4, 4);
    std::fill(img.m_pBuffer, img.m_pBuffer + img.getImageDataBytes(), uint8_t(1));
    EXPECT_FALSE(src.Blt(img, 0, 0));
    EXPECT_EQ(std::count(img.m_pBuffer, img.m_pBuffer + img.getImageDataBytes(), 1), 64);
}

// ---------------------------------------------------------------- shape operations

TEST(TChannel, FindRectGivesTheBoundsOfTheSetBytes) {
    TChannel c;
    Grid g = zeros(9, 11);
    setRows(c, g);
    sRect r;
    EXPECT_FALSE(c.findRect(r));

    g[7][4] = 1;
    setRows(c, g);
    ASSERT_TRUE(c.findRect(r));
    // The right and bottom edges are one past the last set byte, so a single pixel at (4, 7) gives
    // a rectangle one wide and one high. Its value of 1 shows that any non-zero byte counts, not
    // just a full one.
    EXPECT_EQ(r, (sRect{4, 7, 5, 8}));

    std::mt19937 rng(5);
    for (int i = 0; i < 500; ++i) {
        const int32_t w = 1 + rng() % 12, h = 1 + rng() % 12;
        // Densities from 2 to 41 on grids of at most 144 pixels leave some grids wholly empty, so
        // the false result is met here too. The rectangle is compared only when something was
        // found.
        const Grid rg = randomGrid(rng, w, h, 2 + rng() % 40, true);
        setRows(c, rg);
        bool any = false;
        sRect expect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (rg[y][x]) {
                    any = true;
                    expect = {std::min(expect.x0, x), std::min(expect.y0, y), std::max(expect.x1, x + 1),
                              std::max(expect.y1, y + 1)};
                }
        ASSERT_EQ(c.findRect(r), any);
        if (any) {
            ASSERT_EQ(r, expect) << i;
        }
    }
}

namespace {
// The callback receives just a byte and a flag, so this pointer is its way to the list. It must be
// set before modifyEdge is run with recordVisit and is cleared right after; recordVisit does not
// test it for null.
thread_local std::vector<std::pair<const uint8_t*, uint8_t>>* g_visits = nullptr;
void recordVisit(uint8_t* dst, uint8_t flag) {
    g_visits->push_back({dst, flag});
}
// The selection's use: interior pixels become fully set, edge pixels stay.
void fillInterior(uint8_t* dst, uint8_t flag) {
    if (flag == 0) *dst = 255;
}
} // namespace

TEST(TChannel, ModifyEdgeClassifiesLikeANeighbourCheck) {
    std::mt19937 rng(17);
    for (int i = 0; i < 300; ++i) {
        const int32_t w = 1 + rng() % 10, h = 1 + rng() % 10;
        const Grid g = randomGrid(rng, w, h, 1 + rng() % 3, true);
        TChannel c;
        setRows(c, g);

        std::vector<std::pair<const uint8_t*, uint8_t>> expect, got;
        Grid filled = g;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                if (!g[y][x]) continue;
                const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                // The border test has to come first: it ends the evaluation before a neighbour
                // outside the grid is indexed. Only the four direct neighbours matter, so an empty
                // diagonal neighbour alone does not make a pixel an edge.
                const bool edge = border || !g[y][x - 1] || !g[y][x + 1] || !g[y - 1][x] || !g[y + 1][x];
                // Entries hold the pixel's address and are added row by row from the top, left to
                // right. The comparison is of whole lists, so modifyEdge must visit in that same
                // order, once per non-zero pixel and without the zero ones.
                expect.push_back({c.seek(x, y), edge ? 1 : 0});
                if (!edge) filled[y][x] = 255;
            }
        g_visits = &got;
        c.modifyEdge({0, 0, w, h}, recordVisit);
        g_visits = nullptr;
        ASSERT_EQ(got, expect) << i;

        // recordVisit changes no pixels, so this second run still starts from g. fillInterior
        // writes during the scan, but only over bytes that are already non-zero, which leaves the
        // classification of later pixels the same.
        c.modifyEdge({0, 0, w, h}, fillInterior);
        ASSERT_EQ(rowsOf(c), filled) << i;
    }
}

TEST(TChannel, MakeInflateNASetsEveryNonZeroByte) {
    TChannel c;
    setRows(c, {{0, 3, 0}, {200, 0, 1}});
    c.makeInflateNA(9);
    EXPECT_EQ(rowsOf(c), (Grid{{0, 9, 0}, {9, 0, 9}}));
}

// One pass of the grow rule along rows (or columns): a zero byte with a
// non-zero neighbour along the line becomes edge; neighbours are judged on
// the grid as the pass found it.
static Grid naiveInflatePass(const Grid& g, uint8_t edge, bool rows) {
    const int32_t h = int32_t(g.size()), w = int32_t(g[0].size());
    // Results go into a copy while the tests read g, so a byte set in this pass cannot spread
    // further along the line: {0, 7, 0, 0} with edge 5 becomes {5, 7, 5, 0}.
    Grid out = g;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (g[y][x]) continue;
            const bool before = rows ? (x > 0 && g[y][x - 1]) : (y > 0 && g[y - 1][x]);
            const bool after = rows ? (x + 1 < w && g[y][x + 1]) : (y + 1 < h && g[y + 1][x]);
            if (before || after) out[y][x] = edge;
        }
    return out;
}

// Set bytes first take the value, then the rows grow, then the columns. The column pass sees the
// edge bytes of the row pass as set, which is how the diagonal corners get filled. With an edge of
// 0 nothing grows.
static Grid naiveInflate(Grid g, uint8_t value, uint8_t edge) {
    for (auto& row : g)
        for (auto& v : row)
            if (v) v = value;
    return naiveInflatePass(naiveInflatePass(g, edge, true), edge, false);
}

static Grid naiveSoftenPass(const Grid& g, uint8_t value, bool rows) {
    const int32_t h = int32_t(g.size()), w = int32_t(g[0].size());
    Grid out = g;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Only neighbours equal to value count, not merely non-zero ones, and each adds 42: a
            // 42 between two full bytes becomes 126. Bytes that already hold value stay, and sums
            // are capped at 255.
            if (g[y][x] == value) continue;
            int v = g[y][x];
            if (rows ? (x > 0 && g[y][x - 1] == value) : (y > 0 && g[y - 1][x] == value)) v += 42;
            if (rows ? (x + 1 < w && g[y][x + 1] == value) : (y + 1 < h && g[y + 1][x] == value)) v += 42;
            out[y][x] = uint8_t(std::min(v, 255));
        }
    return out;
}

static Grid naiveInflateAA(const Grid& g, uint8_t value) {
    // Grows with an edge of 42, then softens along rows and along columns. The order shows: a byte
    // that the row pass lifts to exactly value counts as a full neighbour in the column pass.
    return naiveSoftenPass(naiveSoftenPass(naiveInflate(g, value, 42), value, true), value, false);
}

TEST(TChannel, MakeInflateOfOnePixelGivesAThreeByThreeBlock) {
    TChannel c;
    Grid g = zeros(7, 6);
    g[3][2] = 17;
    setRows(c, g);
    c.makeInflate(255, 128);
    // The row pass gives 128 to (1, 3) and (3, 3); the column pass then puts 128 above and below
    // all three pixels of that row. The seed's own 17 is replaced by 255.
    Grid expect = zeros(7, 6);
    for (int y = 2; y <= 4; ++y)
        for (int x = 1; x <= 3; ++x) expect[y][x] = 128;
    expect[3][2] = 255;
    EXPECT_EQ(rowsOf(c), expect);
}

TEST(TChannel, MakeInflateMatchesTheNeighbourRuleOnRandomShapes) {
    std::mt19937 rng(21);
    for (int i = 0; i < 400; ++i) {
        const int32_t w = 1 + rng() % 12, h = 1 + rng() % 12;
        const Grid g = randomGrid(rng, w, h, 2 + rng() % 10, true);
        // The value is at least 1, so a set pixel can't turn into an unset one before growing. The
        // edge may be 0, in which case the shape must keep its outline.
        const uint8_t value = uint8_t(1 + rng() % 255), edge = uint8_t(rng() % 256);
        TChannel c;
        setRows(c, g);
        c.makeInflate(value, edge);
        ASSERT_EQ(rowsOf(c), naiveInflate(g, value, edge)) << i;
    }
}

TEST(TChannel, MakeInflateAASoftensTheGrownBorder) {
    // One pixel: the four axis neighbours see it in one pass each (42 + 42),
    // the corners never do.
    {
        TChannel c;
        Grid g = zeros(5, 5);
        g[2][2] = 1;
        setRows(c, g);
        c.makeInflateAA(255);
        EXPECT_EQ(rowsOf(c), (Grid{{0, 0, 0, 0, 0},
                                   {0, 42, 84, 42, 0},
                                   {0, 84, 255, 84, 0},
                                   {0, 42, 84, 42, 0},
                                   {0, 0, 0, 0, 0}}));
    }
    // An inner corner sees full pixels in both passes: 42 + 42 + 42.
    {
        TChannel c;
        Grid g = zeros(5, 5);
        g[2][1] = 1;
        g[1][2] = 1;
        setRows(c, g);
        c.makeInflateAA(255);
        EXPECT_EQ(rowsOf(c)[2][2], 126);
    }
    std::mt19937 rng(8);
    for (int i = 0; i < 400; ++i) {
        const int32_t w = 1 + rng() % 12, h = 1 + rng() % 12;
        const Grid g = randomGrid(rng, w, h, 1 + rng() % 6, true);
        // Values a softened byte can reach (84, 126, ...) included.
        const uint8_t values[] = {255, 84, 126, 42, 1, uint8_t(1 + rng() % 255)};
        // With 42 the grown edge itself counts as full before any softening. With 84 a grown byte
        // next to one full pixel becomes 42 + 42 = 84 in the row pass, and the column pass has to
        // take it as full.
        const uint8_t value = values[rng() % std::size(values)];
        TChannel c;
        setRows(c, g);
        c.makeInflateAA(value);
        ASSERT_EQ(rowsOf(c), naiveInflateAA(g, value)) << i << " value " << int(value);
    }
}

TEST(TChannel, FlipsMirrorRowsAndColumns) {
    // For each input, lr is the result of flipLR and tb that of flipTB. Odd and even lengths are
    // both there, since an odd one has a middle that stays put, and so are a single row and a
    // single column, which one of the flips leaves as they are.
    struct Case {
        Grid in, lr, tb;
    };
    const Case cases[] = {
        {{{1, 2, 3, 4}}, {{4, 3, 2, 1}}, {{1, 2, 3, 4}}},
        {{{1, 2, 3}}, {{3, 2, 1}}, {{1, 2, 3}}},
        {{{1}, {2}, {3}}, {{1}, {2}, {3}}, {{3}, {2}, {1}}},
        {{{1, 2}, {3, 4}, {5, 6}, {7, 8}},
         {{2, 1}, {4, 3}, {6, 5}, {8, 7}},
         {{7, 8}, {5, 6}, {3, 4}, {1, 2}}},
    };
    for (const Case& k : cases) {
        TChannel a, b;
        setRows(a, k.in);
        setRows(b, k.in);
        EXPECT_TRUE(a.flipLR());
        EXPECT_TRUE(b.flipTB());
        EXPECT_EQ(rowsOf(a), k.lr);
        EXPECT_EQ(rowsOf(b), k.tb);
    }
}

TEST(TChannel, FlipsOfAPartMatchAMirrorReference) {
    std::mt19937 rng(4);
    const int32_t w = 9, h = 7;
    const Grid g = randomGrid(rng, w, h, 1, true);
    const sRect rects[] = {{2, 1, 7, 5}, {-3, -2, 4, 20}, {0, 0, 9, 7},
                           {5, 3, 6, 4}, {9, 0, 12, 7},   {3, 3, 3, 6}};
    for (const sRect& r : rects) {
        // The rectangle is cut to the image first and the mirror axis follows from what is left:
        // {-3, -2, 4, 20} becomes {0, 0, 4, 7}, so column 0 swaps with column 3. Rectangles left
        // empty give false and change nothing.
        sRect c = r;
        const bool any = intersectRect(c, {0, 0, w, h});
        Grid lr = g, tb = g;
        if (any)
            for (int32_t y = c.y0; y < c.y1; ++y)
                for (int32_t x = c.x0; x < c.x1; ++x) {
                    // Reads the untouched g, so both halves of the mirror come from original
                    // pixels. In the columns 2 to 6 of the first rectangle, x = 2 takes 2 + 7 - 1
                    // - 2 = 6.
                    lr[y][x] = g[y][c.x0 + c.x1 - 1 - x];
                    tb[y][x] = g[c.y0 + c.y1 - 1 - y][x];
                }
        TChannel a, b;
        setRows(a, g);
        setRows(b, g);
        EXPECT_EQ(a.flipLR(r), any);
        EXPECT_EQ(b.flipTB(r), any);
        EXPECT_EQ(rowsOf(a), lr) << r.x0 << "," << r.y0 << "," << r.x1 << "," << r.y1;
        EXPECT_EQ(rowsOf(b), tb) << r.x0 << "," << r.y0 << "," << r.x1 << "," << r.y1;
    }
}

// ---------------------------------------------------------------- bitmap headers and the grey BMP

TEST(CDibCore, InfoHeadersDescribeTheStrideOfEachDepth) {
    struct Case {
        int32_t w;
        int32_t s8, s24, s32;
    };
    // Each stride is the row's bytes rounded up to a multiple of four: a width of 5 takes 5, 15
    // and 20 bytes, which become 8, 16 and 20.
    const Case cases[] = {{1, 4, 4, 4}, {4, 4, 12, 16}, {5, 8, 16, 20}, {6, 8, 20, 24}, {7, 8, 24, 28}};
    for (const Case& k : cases) {
        TChannel c(k.w, 3);
        BITMAPINFOHEADER h8, h24, h32;
        // The setup calls return the stride of the depth they describe, whatever the pixels of the
        // image itself: this 8-bit channel also fills in 24-bit and 32-bit headers from its width
        // and height.
        EXPECT_EQ(c.setupInfoHeader8(h8, 72, 256), k.s8);
        EXPECT_EQ(c.setupInfoHeader24(h24, 72), k.s24);
        EXPECT_EQ(c.setupInfoHeader32(h32, 72), k.s32);
        EXPECT_EQ(+h8.biSizeImage, uint32_t(k.s8 * 3));
        EXPECT_EQ(+h24.biSizeImage, uint32_t(k.s24 * 3));
        EXPECT_EQ(+h32.biSizeImage, uint32_t(k.s32 * 3));
        EXPECT_EQ(+h8.biBitCount, 8);
        EXPECT_EQ(+h24.biBitCount, 24);
        EXPECT_EQ(+h32.biBitCount, 32);
        EXPECT_EQ(+h8.biClrUsed, 256u);
        EXPECT_EQ(+h24.biClrUsed, 0u);
        EXPECT_EQ(+h32.biClrUsed, 0u);
        EXPECT_EQ(+h8.biHeight, 3);
    }
    struct Dpi {
        int32_t dpi, ppm;
    };
    // Truncated metres: 72 dpi is 2834.6 and 300 dpi 11811.02 pixels a metre.
    for (const Dpi& d : {Dpi{72, 2834}, Dpi{96, 3779}, Dpi{254, 10000}, Dpi{300, 11811}, Dpi{350, 13779}}) {
        TChannel c(2, 2);
        BITMAPINFOHEADER h;
        c.setupInfoHeader32(h, d.dpi);
        // The conversion is dpi / 0.0254. At 254 dpi that is exactly 10000, so an intermediate
        // result slightly too small would be cut to 9999 and show up here.
        EXPECT_EQ(+h.biXPelsPerMeter, d.ppm) << d.dpi;
        EXPECT_EQ(+h.biYPelsPerMeter, d.ppm) << d.dpi;
    }
}

// Binary mode and the stream buffer iterators keep every byte, including those that look like line
// ends or spaces. A file that can't be opened gives an empty vector, so callers check the size
// before indexing.
static std::vector<uint8_t> readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TChannel, SaveWritesAGreyBmpWithPaddedBottomUpRows) {
    TempDir dir;
    const std::string name = dir.file("mask.bmp");
    TChannel c;
    const Grid g = {{1, 2, 3, 4, 5}, {10, 20, 30, 40, 50}, {0, 255, 128, 7, 9}};
    setRows(c, g);
    ASSERT_TRUE(c.save(name, 96));

    const std::vector<uint8_t> f = readFile(name);
    // 1078 is 14 bytes of file header, 40 of information header and 256 palette entries of 4
    // bytes. Each row of 5 pixels is padded to 8 bytes. The check is an ASSERT because the lines
    // below index into f.
    ASSERT_EQ(f.size(), 1078u + 3 * 8);
    // File header.
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(getLE32(&f[2]), 1078u + 24);
    EXPECT_EQ(getLE16(&f[6]), 0);
    EXPECT_EQ(getLE16(&f[8]), 0);
    EXPECT_EQ(getLE32(&f[10]), 1078u);
    // Information header.
    EXPECT_EQ(getLE32(&f[14]), 40u);
    EXPECT_EQ(int32_t(getLE32(&f[18])), 5);
    EXPECT_EQ(int32_t(getLE32(&f[22])), 3);
    EXPECT_EQ(getLE16(&f[26]), 1);
    EXPECT_EQ(getLE16(&f[28]), 8);
    EXPECT_EQ(getLE32(&f[30]), 0u);
    EXPECT_EQ(getLE32(&f[34]), 24u);
    EXPECT_EQ(getLE32(&f[38]), 3779u);
    EXPECT_EQ(getLE32(&f[42]), 3779u);
    EXPECT_EQ(getLE32(&f[46]), 256u);
    EXPECT_EQ(getLE32(&f[50]), 0u);
    // Grey palette.
    for (int i = 0; i < 256; ++i) {
        const uint8_t* q = &f[54 + 4 * i];
        ASSERT_EQ(std::vector<uint8_t>(q, q + 4),
                  (std::vector<uint8_t>{uint8_t(i), uint8_t(i), uint8_t(i), 0}))
            << i;
    }
    // Rows from the bottom up, 5 pixels and 3 zero bytes each.
    for (int r = 0; r < 3; ++r) {
        const uint8_t* row = &f[1078 + 8 * r];
        // File row 0 is the bottom image row, so r = 0 is compared with g[2] and r = 2 with g[0].
        const std::vector<uint8_t>& src = g[2 - r];
        std::vector<uint8_t> expect(src.begin(), src.end());
        expect.insert(expect.end(), 3, 0);
        EXPECT_EQ(std::vector<uint8_t>(row, row + 8), expect) << "file row " << r;
    }

    // The record readers see the same fields.
    ByteReader rd(f.data(), f.size());
    // The reader moves on by what it has read, so the file header must be taken first for the
    // information header to start at byte 14.
    const BITMAPFILEHEADER fh = getBitmapFileHeader(rd);
    const BITMAPINFOHEADER ih = getBitmapInfoHeader(rd);
    ASSERT_TRUE(rd.ok());
    // Packed fields are read through a copy (+x), never bound by reference.
    EXPECT_EQ(+fh.bfType, BMP_SIGNATURE);
    EXPECT_EQ(+fh.bfOffBits, 1078u);
    BITMAPINFOHEADER mine;
    c.setupInfoHeader8(mine, 96, 256);
    ByteWriter a, b;
    // Writing both headers out as bytes compares all their fields at once: the one read back from
    // the file must equal the one set up directly with the same dpi and colour count.
    putBitmapInfoHeader(a, ih);
    putBitmapInfoHeader(b, mine);
    EXPECT_EQ(a.data(), b.data());
}

TEST(TChannel, SaveReplacesAnOldFileAndLeavesNoTemporaries) {
    TempDir dir;
    const std::string name = dir.file("old.bmp");
    { std::ofstream(name) << "previous contents"; }
    TChannel c(4, 1);
    c.PixelFill(6);
    ASSERT_TRUE(c.save(name, 72));
    // Four pixels already fill a multiple of four, so the one row has no padding. The exact size
    // also shows that nothing of the old text is left behind the new data.
    EXPECT_EQ(readFile(name).size(), 1078u + 4);
    // The default-constructed iterator is the end of the listing, so this counts the entries of
    // the folder: just the saved file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(TChannel, FailedSaveKeepsWhatWasThere) {
    TempDir dir;
    TChannel c(4, 2);
    c.PixelFill(1);
    // A folder that does not exist: nothing can be created.
    EXPECT_FALSE(c.save(dir.file("missing/x.bmp"), 72));
    // A target that cannot be replaced: the save fails, the folder stays and
    // the temporary file is gone.
    const std::string target = dir.file("taken");
    // A folder stands where the file should go, and the file put inside keeps it from being empty,
    // so a rename can't simply take its place.
    std::filesystem::create_directory(target);
    { std::ofstream(target + "/keep") << "x"; }
    EXPECT_FALSE(c.save(target, 72));
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_TRUE(std::filesystem::exists(target + "/keep"));
    // The listing does not go into subfolders, so the one entry is the folder itself; a temporary
    // file left beside it by either failed save would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}
