// TMTC flips and turns, reductions, nearest-neighbour scaling and the
// rotating blit, each against a plain computation of its rule.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/TrueCnvs_testImages.h"

using namespace tctest;

namespace {

// Checks geometric image operations by running each on a TMTC and computing the same result
// separately on plain Pix arrays. A test loads known or random pixels, derives the expected pixels
// from an unchanged copy or a reference function, runs the operation, and compares a snapshot with
// that expectation; firstDiff gives an empty string when the two agree. Images are loaded afresh
// between in-place operations because these overwrite their own input. Where an operation may
// touch just part of a destination, the destination starts with known contents, so stray writes
// show up as differences.
constexpr int32_t W = 7, H = 5;

// The two sides differ, so mixing up width and height changes the result, and both are odd, so
// flips have a middle column or row that maps onto itself. Expected values are read from before,
// which stays as loaded while img is altered.
struct TMTCGeom : ::testing::Test {
    TMTC img;
    Pix before;
    void SetUp() override {
        before = randomPix(W, H, 41);
        load(img, before);
    }
};

// The width comes from the list's length and the height is 1, so replacing the pixel vector keeps
// its size equal to width times height.
Pix rowOf(std::initializer_list<uint32_t> v) {
    Pix p(int32_t(v.size()), 1);
    p.v = v;
    return p;
}

} // namespace

// ======================================================================
// Flips and half turns in place

TEST(TMTCGeomRows, FlipLRReversesRows) {
    // An even row swaps all its pixels in pairs; an odd row must also leave its middle pixel where
    // it is.
    TMTC img;
    load(img, rowOf({1, 2, 3, 4}));
    ASSERT_TRUE(img.flipLR());
    EXPECT_EQ(snapshot(img), rowOf({4, 3, 2, 1}));
    load(img, rowOf({1, 2, 3}));
    ASSERT_TRUE(img.flipLR());
    EXPECT_EQ(snapshot(img), rowOf({3, 2, 1}));
}

TEST(TMTCGeomRows, Rot180OfAThreeByThreeBox) {
    TMTC img;
    Pix p(5, 4);
    // Each value is y * 5 + x, so the box's first pixel at (1, 1) holds 6 and any misplaced pixel
    // names where it came from.
    for (int32_t i = 0; i < 20; ++i) p.v[i] = uint32_t(i);
    load(img, p);
    ASSERT_TRUE(img.rot180({1, 1, 3, 3}));
    // Box rows (6 7 8), (11 12 13), (16 17 18): the outer rows trade places
    // reversed, the middle row is reversed.
    Pix want = p;
    const uint32_t rows[3][3] = {{18, 17, 16}, {13, 12, 11}, {8, 7, 6}};
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x) want.at(1 + x, 1 + y) = rows[y][x];
    EXPECT_EQ(firstDiff(snapshot(img), want), "");
}

TEST_F(TMTCGeom, InPlaceFlipsAndHalfTurnsOfBoxes) {
    struct Op {
        const char* name;
        // The parameter type picks the overload that takes a box, since the same names also exist
        // without arguments.
        bool (TMTC::*fn)(const sBox&);
        // Where the pixel at (x, y) of the clipped box b comes from.
        sPos (*from)(const sBox& b, int32_t x, int32_t y);
    };
    const Op ops[] = {
        {"flipLR", &TMTC::flipLR,
         [](const sBox& b, int32_t x, int32_t y) {
             // The first and last columns of the box add up to 2 * b.x + b.w - 1. With b.x = 2 and
             // b.w = 3 the columns are 2 to 4, and x = 2 reads from 4 + 3 - 1 - 2 = 4.
             return sPos{2 * b.x + b.w - 1 - x, y};
         }},
        {"flipTB", &TMTC::flipTB,
         [](const sBox& b, int32_t x, int32_t y) {
             return sPos{x, 2 * b.y + b.h - 1 - y};
         }},
        {"rot180", &TMTC::rot180,
         [](const sBox& b, int32_t x, int32_t y) {
             return sPos{2 * b.x + b.w - 1 - x, 2 * b.y + b.h - 1 - y};
         }},
    };
    for (const Op& op : ops) {
        for (const ClipCase& c : clipCases()) {
            SCOPED_TRACE(std::string(op.name) + " " + c.name);
            // The mirror axis is that of the box after clipping, not of the box as requested, so
            // the reference clips its own copy first. The method under test receives the unclipped
            // box and has to do the clipping itself.
            sBox b = c.box;
            const bool any = intersectBoxRect(b, {0, 0, W, H});
            Pix want = before;
            if (any)
                refBoxWalk(W, H, b, [&](int32_t x, int32_t y) {
                    // Sources are read from before, because want already holds moved pixels by the
                    // time the second half of a row is reached.
                    const sPos s = op.from(b, x, y);
                    want.at(x, y) = before.at(s.x, s.y);
                });
            load(img, before);
            // The return value must tell whether any part of the box lay inside the image; if none
            // did, want is still equal to before.
            EXPECT_EQ((img.*op.fn)(c.box), any);
            EXPECT_EQ(firstDiff(snapshot(img), want), "");
        }
    }
}

TEST_F(TMTCGeom, WholeImageFlipsAndHalfTurns) {
    struct Op {
        const char* name;
        // The wrappers give overloaded methods and FilterRotate180, which needs a destination, one
        // common signature. They drop the return value, so this test judges the pixels alone.
        void (*apply)(TMTC&);
        sPos (*from)(int32_t x, int32_t y);
    };
    const Op ops[] = {
        {"flipLR", [](TMTC& i) { i.flipLR(); },
         [](int32_t x, int32_t y) {
             return sPos{W - 1 - x, y};
         }},
        {"FilterMirror", [](TMTC& i) { i.FilterMirror(); },
         [](int32_t x, int32_t y) {
             return sPos{W - 1 - x, y};
         }},
        {"flipTB", [](TMTC& i) { i.flipTB(); },
         [](int32_t x, int32_t y) {
             return sPos{x, H - 1 - y};
         }},
        {"FilterUpsideDown", [](TMTC& i) { i.FilterUpsideDown(); },
         [](int32_t x, int32_t y) {
             return sPos{x, H - 1 - y};
         }},
        {"rot180", [](TMTC& i) { i.rot180(); },
         [](int32_t x, int32_t y) {
             return sPos{W - 1 - x, H - 1 - y};
         }},
        {"FilterRotate180 into itself", [](TMTC& i) { i.FilterRotate180(i); },
         [](int32_t x, int32_t y) {
             return sPos{W - 1 - x, H - 1 - y};
         }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        // Each operation works on img itself, so without this reload it would start from the
        // previous one's result.
        load(img, before);
        op.apply(img);
        Pix want(W, H);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const sPos s = op.from(x, y);
                want.at(x, y) = before.at(s.x, s.y);
            }
        EXPECT_EQ(firstDiff(snapshot(img), want), "");
    }
}

// ======================================================================
// Turns into a second image

TEST_F(TMTCGeom, TurnsIntoASecondImage) {
    TMTC dst;
    // The destination gets its size beforehand because the turns refuse a size that does not match
    // instead of adapting it.
    ASSERT_TRUE(dst.Resize(W, H));
    ASSERT_TRUE(img.FilterRotate180(dst));
    Pix want(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) want.at(x, y) = before.at(W - 1 - x, H - 1 - y);
    EXPECT_EQ(firstDiff(snapshot(dst), want), "");

    // A quarter clockwise: the bottom-left corner comes to the top-left.
    ASSERT_TRUE(dst.Resize(H, W));
    ASSERT_TRUE(img.FilterRotateRight(dst));
    want = Pix(H, W);
    // This loop walks the source and writes to the turned position. Source (0, 4) goes to (5 - 1 -
    // 4, 0) = (0, 0), and source (0, 0) goes to (4, 0), the top-right corner.
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) want.at(H - 1 - y, x) = before.at(x, y);
    EXPECT_EQ(firstDiff(snapshot(dst), want), "");
    // A direct check of one corner pins the direction of the turn without relying on the loop's
    // formula.
    EXPECT_EQ(dst.getColor(0, 0), before.at(0, H - 1));

    // Anticlockwise: the top-right corner comes to the top-left.
    ASSERT_TRUE(img.FilterRotateLeft(dst));
    // Both dst and want keep their 5 x 7 size from the clockwise turn. The mapping is one to one
    // and covers all 35 pixels, so want needs no clearing. Source (6, 0) goes to (0, 7 - 1 - 6) =
    // (0, 0).
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) want.at(y, W - 1 - x) = before.at(x, y);
    EXPECT_EQ(firstDiff(snapshot(dst), want), "");
    EXPECT_EQ(dst.getColor(0, 0), before.at(W - 1, 0));
}

TEST_F(TMTCGeom, TurnsRefuseADestinationOfTheWrongSize) {
    TMTC dst(W, H), sq(4, 4);
    // The fill makes a write by a refused call visible: a quarter turn of a 7 x 5 image needs 5 x
    // 7, and this destination is 7 x 5.
    dst.fillAll(9);
    EXPECT_FALSE(img.FilterRotateRight(dst));
    EXPECT_FALSE(img.FilterRotateLeft(dst));
    EXPECT_EQ(snapshot(dst), Pix(W, H, 9));
    ASSERT_TRUE(dst.Resize(H, W));
    // The roles are now reversed: 5 x 7 would suit a quarter turn but not a half turn, which keeps
    // the source's size.
    EXPECT_FALSE(img.FilterRotate180(dst));
    // A square image cannot be turned a quarter into itself.
    EXPECT_FALSE(sq.FilterRotateRight(sq));
    TMTC empty;
    EXPECT_FALSE(empty.FilterRotateLeft(empty));
}

// ======================================================================
// Reductions

namespace {

struct SizePair {
    int32_t sw, sh, dw, dh;
};

// Besides true reductions the list holds equal sizes and one enlargement, 5 x 3 to 8 x 6, so the
// sampling rules are also held to ratios of one and below.
const SizePair kSmallen[] = {
    {8, 8, 4, 4}, {9, 7, 4, 3},   {16, 5, 3, 5}, {7, 5, 7, 5},
    {5, 3, 8, 6}, {31, 17, 1, 1}, {3, 40, 2, 9}, {1, 1, 1, 1},
};

// Brings a sample position into 0..n - 1, so samples past an edge repeat the edge pixel. It needs
// n of at least 1; with n = 0 the result would wrap to a huge index.
uint32_t clampI(int64_t v, int32_t n) {
    return uint32_t(v < 0 ? 0 : v >= n ? n - 1 : v);
}

// FilterSmallen's box average for one destination pixel, from the formulas.
uint32_t refSmallen(const Pix& s, int32_t dw, int32_t dh, int32_t x, int32_t y) {
    // Steps are in 1/1024 of a pixel and truncated. For 9 columns to 4 the step is 2304, so x = 3
    // starts at 6912 / 1024 = 6; with bx = 2 the box covers columns 6, 7 and 8.
    const int64_t sx = (int64_t(s.w) * 1024) / dw, sy = (int64_t(s.h) * 1024) / dh;
    const int32_t bx = s.w / dw, by = s.h / dh;
    const int64_t x0 = sx * x / 1024, y0 = sy * y / 1024;
    uint64_t sum[4] = {};
    // The bounds are inclusive, so neighbouring boxes can overlap and the last can run over the
    // edge. For 8 columns to 4, x = 3 asks for columns 6, 7 and 8, and the clamp counts column 7
    // twice.
    for (int32_t j = 0; j <= by; ++j)
        for (int32_t i = 0; i <= bx; ++i)
            for (int k = 0; k < 4; ++k) sum[k] += byteOf(s.at(clampI(x0 + i, s.w), clampI(y0 + j, s.h)), k);
    uint32_t out = 0;
    // The divisor counts clamped repeats too, so a uniform image keeps its colour. The division
    // truncates, separately for each channel.
    for (int k = 0; k < 4; ++k) out = withByte(out, k, uint32_t(sum[k] / uint64_t((bx + 1) * (by + 1))));
    return out;
}

// Takes 16 samples on a 4 x 4 grid spaced a quarter step apart, whatever the ratio. For 8 columns
// to 4, x = 1 samples at 2048, 2560, 3072 and 3584, which are columns 2, 2, 3 and 3.
uint32_t refSmallenHQ(const Pix& s, int32_t dw, int32_t dh, int32_t x, int32_t y) {
    const int64_t sx = (int64_t(s.w) * 1024) / dw, sy = (int64_t(s.h) * 1024) / dh;
    uint32_t sum[4] = {};
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i) {
            // The quarter step is truncated before it is multiplied by i or j, so this order of
            // operations is part of the rule.
            const uint32_t p =
                s.at(clampI((sx * x + sx / 4 * i) / 1024, s.w), clampI((sy * y + sy / 4 * j) / 1024, s.h));
            for (int k = 0; k < 4; ++k) sum[k] += byteOf(p, k);
        }
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) out = withByte(out, k, sum[k] / 16);
    return out;
}

} // namespace

TEST(TMTCGeomSmallen, ReductionsFollowTheirSamplingRules) {
    for (const SizePair& sp : kSmallen) {
        SCOPED_TRACE(std::to_string(sp.sw) + "x" + std::to_string(sp.sh) + " -> " + std::to_string(sp.dw) +
                     "x" + std::to_string(sp.dh));
        TMTC src, dst(sp.dw, sp.dh);
        const Pix s = randomPix(sp.sw, sp.sh, 51);
        load(src, s);
        Pix want(sp.dw, sp.dh);
        for (int32_t y = 0; y < sp.dh; ++y)
            for (int32_t x = 0; x < sp.dw; ++x) want.at(x, y) = refSmallen(s, sp.dw, sp.dh, x, y);
        ASSERT_TRUE(src.FilterSmallen(dst));
        EXPECT_EQ(firstDiff(snapshot(dst), want), "");

        // The same want is reused: the loop overwrites all its pixels with the second rule's
        // values.
        for (int32_t y = 0; y < sp.dh; ++y)
            for (int32_t x = 0; x < sp.dw; ++x) want.at(x, y) = refSmallenHQ(s, sp.dw, sp.dh, x, y);
        ASSERT_TRUE(src.FilterSmallenHQ(dst));
        EXPECT_EQ(firstDiff(snapshot(dst), want), "");
    }
}

TEST(TMTCGeomSmallen, HalvingAveragesEachBlockOfFour) {
    // 8 x 8 to 4 x 4: FilterSmallen averages (2 + 1) x (2 + 1) pixels, the
    // HQ form samples each 2 x 2 block four times over.
    TMTC src(8, 8), dst(4, 4);
    // Each 2 x 2 block is uniform and differs from its side neighbours, so the reduction gives
    // pure black or white just when the samples stay within their block. A box of 3 x 3 would mix
    // in neighbours, which is why the exact values are asked of the HQ form.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            src.pixelAt(x, y)->all = ((x / 2 + y / 2) % 2) ? 0xFFFFFFFFu : 0x00000000u;
    ASSERT_TRUE(src.FilterSmallenHQ(dst));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(dst.getColor(x, y), ((x + y) % 2) ? 0xFFFFFFFFu : 0u);
}

TEST(TMTCGeomSmallen, PartialReductionTouchesOnlyItsRectangle) {
    const Pix s = randomPix(20, 13, 52);
    TMTC src;
    load(src, s);
    const Pix d0 = randomPix(6, 4, 53);
    TMTC dst;
    for (const ClipCase& c : clipCases()) {
        SCOPED_TRACE(c.name);
        load(dst, d0);
        Pix want = d0;
        // The scale comes from the full 20 x 13 and 6 x 4 sizes, not from the rectangle, so a
        // partial result must match the same pixels of a whole reduction. The walk's return value
        // is also the expected return of the call.
        const bool any =
            refBoxWalk(6, 4, c.box, [&](int32_t x, int32_t y) { want.at(x, y) = refSmallen(s, 6, 4, x, y); });
        EXPECT_EQ(src.FilterSmallenPart(dst, c.box.x, c.box.y, c.box.w, c.box.h), any);
        EXPECT_EQ(firstDiff(snapshot(dst), want), "");
    }
}

TEST(TMTCGeomSmallen, EmptyImagesAreRefused) {
    // A zero width alone is enough to be refused, even with a height of 3, and an empty image is
    // refused as source as well as destination.
    TMTC src(4, 4), empty, flat(0, 3);
    EXPECT_FALSE(src.FilterSmallen(empty));
    EXPECT_FALSE(src.FilterSmallenHQ(flat));
    EXPECT_FALSE(empty.FilterSmallen(src));
    EXPECT_FALSE(src.FilterSmallenPart(empty, 0, 0, 1, 1));
}

// ======================================================================
// Nearest-neighbour scaling

namespace {

// a / b in 16.16, rounded half to even, by integer arithmetic.
int64_t refStep(int64_t a, int64_t b) {
    // Needs a >= 0 and b > 0. For 1 / 1000, 65536 gives q = 65 and r = 536; twice r exceeds 1000,
    // so the step is 66. On an exact tie an odd q goes up and an even q stays.
    const int64_t n = a << 16, q = n / b, r = n % b;
    if (2 * r > b || (2 * r == b && (q & 1))) return q + 1;
    return q;
}

// The scaling rule of stretchImage on plain arrays; db and sb already clipped.
void refStretch(Pix& d, const Pix& s, const sBox& db, const sBox& sb) {
    // The ratio is taken from the clipped boxes, so clipping changes the scale and does not merely
    // crop the picture.
    const int64_t stepX = refStep(sb.w, db.w), stepY = refStep(sb.h, db.h);
    // The first row starts at the top of a non-empty source box, so it sets lastRow before the
    // left-over branch can use it.
    int32_t lastRow = -1;
    for (int32_t j = 0; j < db.h; ++j) {
        // The row position includes the box's origin from the start, while the column position
        // below counts from 0 and adds sb.x at the read. Whole-pixel offsets make the two forms
        // equivalent.
        const int64_t v = (int64_t(sb.y) << 16) + j * stepY;
        if (v >= int64_t(sb.y + sb.h) << 16) {
            // Left-over rows repeat the last row written.
            for (int32_t i = 0; i < db.w; ++i) d.at(db.x + i, db.y + j) = d.at(db.x + i, db.y + lastRow);
            continue;
        }
        lastRow = j;
        uint32_t last = 0;
        for (int32_t i = 0; i < db.w; ++i) {
            const int64_t u = i * stepX;
            // Pixels past the source's right edge repeat the last one taken.
            if (u < int64_t(sb.w) << 16) last = s.at(sb.x + int32_t(u >> 16), int32_t(v >> 16));
            d.at(db.x + i, db.y + j) = last;
        }
    }
}

} // namespace

TEST(TMTCGeomStretch, TwoByTwoToFourByFourDoublesEachPixel) {
    TMTC src, dst(4, 4);
    load(src, Pix(2, 2));
    src.pixelAt(0, 0)->all = 1;
    src.pixelAt(1, 0)->all = 2;
    src.pixelAt(0, 1)->all = 3;
    src.pixelAt(1, 1)->all = 4;
    ASSERT_TRUE(dst.stretchImage(src, {0, 0, 4, 4}, {0, 0, 2, 2}));
    // The step is half a pixel, so destination columns 0 to 3 read source columns 0, 0, 1 and 1,
    // and rows likewise. At (3, 2) the expected value is 1 + 1 + 2 = 4.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(dst.getColor(x, y), uint32_t(1 + x / 2 + 2 * (y / 2))) << x << "," << y;
}

TEST(TMTCGeomStretch, MatchesTheSteppingRule) {
    struct Case {
        const char* name;
        sBox dstBox, srcBox;
    };
    const Case cases[] = {
        {"enlarge", {0, 0, 13, 11}, {0, 0, 5, 4}},
        {"reduce", {1, 2, 4, 3}, {0, 0, 9, 7}},
        {"same size", {0, 0, 9, 7}, {0, 0, 9, 7}},
        {"odd ratios", {2, 1, 7, 9}, {1, 2, 6, 4}},
        {"one pixel wide", {0, 0, 12, 12}, {3, 3, 1, 1}},
        {"source box past the edges", {0, 0, 10, 10}, {-3, -2, 20, 20}},
        {"destination box past the edges", {-4, -3, 30, 30}, {0, 0, 9, 7}},
        {"squeeze into one pixel", {5, 5, 1, 1}, {0, 0, 9, 7}},
    };
    const Pix s = randomPix(9, 7, 61);
    const Pix d0 = randomPix(14, 12, 62);
    TMTC src, dst;
    load(src, s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference wants clipped boxes and divides by their sizes, hence the asserts that
        // both overlap their images. stretchImage gets the original boxes below.
        sBox sb = c.srcBox, db = c.dstBox;
        ASSERT_TRUE(intersectBoxRect(sb, {0, 0, 9, 7}));
        ASSERT_TRUE(intersectBoxRect(db, {0, 0, 14, 12}));
        Pix want = d0;
        refStretch(want, s, db, sb);
        load(dst, d0);
        ASSERT_TRUE(dst.stretchImage(src, c.dstBox, c.srcBox));
        EXPECT_EQ(firstDiff(snapshot(dst), want), "");
    }
    // The three refusals are a source box starting just past the last column, a destination box
    // doing the same, and a box of zero width. One comparison after them shows that none wrote
    // anything.
    load(dst, d0);
    EXPECT_FALSE(dst.stretchImage(src, {0, 0, 4, 4}, {9, 0, 3, 3}));
    EXPECT_FALSE(dst.stretchImage(src, {14, 0, 4, 4}, {0, 0, 3, 3}));
    EXPECT_FALSE(dst.stretchImage(src, {0, 0, 0, 4}, {0, 0, 3, 3}));
    EXPECT_EQ(snapshot(dst), d0);
}

TEST(TMTCGeomStretch, AStepRoundedUpStillFillsTheWholeBox) {
    // One source pixel over 1000: the step 65.536 rounds to 66, so the
    // source runs out after 993 pixels; the rest repeat it instead of keeping
    // what the destination held.
    const int32_t n = 1000;
    TMTC src(1, 1), dst(n, n);
    src.fillAll(0x12345678u);
    dst.fillAll(0xDEADBEEFu);
    // Rows run out just as columns do: 992 * 66 = 65472 is still inside the one source pixel, 993
    // * 66 = 65538 is not. The last 7 rows and columns therefore depend on the repeat.
    ASSERT_TRUE(dst.stretchImage(src, {0, 0, n, n}, {0, 0, 1, 1}));
    EXPECT_EQ(snapshot(dst), Pix(n, n, 0x12345678u));
}

// ======================================================================
// Rotating blit

namespace {

// For turns by multiples of a quarter the mapping is exact: destination
// pixel (x, y) takes the source pixel at floor of the rule's position.
uint32_t refRotExact(const Pix& s, int32_t dw, int32_t dh, const sPos& ctr, int C, int S, double scale,
                     int32_t x, int32_t y, uint32_t outside) {
    // The halves are integer divisions, so a width of 8 gives 3.5 and a width of 9 also gives 3.5.
    const double cx = dw / 2 - 0.5, cy = dh / 2 - 0.5;
    const double c = C * scale, sn = S * scale;
    // The scale multiplies source distance per destination pixel, so 2.0 skips through the source
    // and shrinks the picture while 0.5 enlarges it.
    const double u = c * (x - cx) - sn * (y - cy) + ctr.x + 0.5;
    const double v = sn * (x - cx) + c * (y - cy) + ctr.y + 0.5;
    // Floor matters left of and above the source: -0.5 becomes -1 and counts as outside, where a
    // plain cast would give 0 and pick an edge pixel. Narrowing to 32 bits waits until the
    // position is known to be inside.
    const int64_t iu = int64_t(std::floor(u)), iv = int64_t(std::floor(v));
    return s.inside(iu, iv) ? s.at(int32_t(iu), int32_t(iv)) : outside;
}

} // namespace

TEST(TMTCGeomRotation, AngleZeroScaleOneCopiesTheSourceCentred) {
    // For 8 columns the centre is 3.5, so a source centre of 3 gives x - 3.5 + 3 + 0.5 = x; rows
    // work out the same way with 2.5 and 2.
    const Pix s = randomPix(8, 6, 71);
    TMTC src, dst(8, 6);
    load(src, s);
    // With the source centre at (w / 2 - 1, h / 2 - 1) the destination's
    // centre falls on the same point, so the copy is exact.
    ASSERT_TRUE(src.BltRotation(dst, {3, 2}, 0.0f, 1.0f));
    EXPECT_EQ(firstDiff(snapshot(dst), s), "");
    // Moved by one, the last column and row fall outside the source.
    ASSERT_TRUE(src.BltRotation(dst, {4, 3}, 0.0f, 1.0f));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(dst.getColor(x, y), (x < 7 && y < 5) ? s.at(x + 1, y + 1) : ROTATION_OUTSIDE_COLOR);
}

TEST(TMTCGeomRotation, QuarterTurnsAndScalesMapExactly) {
    const Pix s = randomPix(9, 7, 72);
    const Pix d0 = randomPix(10, 8, 73);
    TMTC src, dst;
    load(src, s);
    const float pi = 3.14159265358979f;
    struct Turn {
        float angle;
        // The exact cosine and sine of the turn. The reference uses these because the angle itself
        // is a rounded float.
        int C, S;
    };
    const Turn turns[] = {{0, 1, 0}, {pi / 2, 0, 1}, {pi, -1, 0}, {3 * pi / 2, 0, -1}};
    // The centres cover the middle, two opposite corner pixels and a point outside the source, so
    // some results are partly or largely the outside colour.
    const sPos centres[] = {{4, 3}, {0, 0}, {8, 6}, {-2, 9}};
    for (const Turn& t : turns) {
        for (float scale : {1.0f, 2.0f, 0.5f}) {
            for (const sPos& ctr : centres) {
                for (const ClipCase& c : clipCases()) {
                    SCOPED_TRACE(std::string(c.name) + " angle " + std::to_string(t.angle) + " scale " +
                                 std::to_string(scale) + " centre " + std::to_string(ctr.x) + "," +
                                 std::to_string(ctr.y));
                    Pix want = d0;
                    // Positions are measured from the centre of the whole destination, not of the
                    // clip box, so clipping must not shift the picture. Pixels beyond the box keep
                    // d0, while those inside it that miss the source get the given colour.
                    const bool any = refBoxWalk(10, 8, c.box, [&](int32_t x, int32_t y) {
                        want.at(x, y) = refRotExact(s, 10, 8, ctr, t.C, t.S, scale, x, y, 0x11223344u);
                    });
                    load(dst, d0);
                    EXPECT_EQ(src.BltRotationPart(dst, ctr, c.box, t.angle, scale, 0x11223344u), any);
                    EXPECT_EQ(firstDiff(snapshot(dst), want), "");
                }
            }
        }
    }
}

TEST(TMTCGeomRotation, AnyAngleAgreesWithTheExactPositionAwayFromPixelEdges) {
    const Pix s = randomPix(23, 17, 74);
    TMTC src, dst(31, 29);
    load(src, s);
    for (float angle : {0.3f, 1.0f, -2.2f, 4.0f}) {
        for (float scale : {0.7f, 1.0f, 1.9f}) {
            SCOPED_TRACE("angle " + std::to_string(angle) + " scale " + std::to_string(scale));
            const sPos ctr{11, 8};
            ASSERT_TRUE(src.BltRotation(dst, ctr, angle, scale));
            // The products are narrowed to float first and widened again for the positions, so the
            // reference carries float-precision factors.
            const float c = static_cast<float>(cosl(angle) * scale),
                        sn = static_cast<float>(sinl(angle) * scale);
            int checked = 0;
            for (int32_t y = 0; y < 29; ++y)
                for (int32_t x = 0; x < 31; ++x) {
                    const double cx = 31 / 2 - 0.5, cy = 29 / 2 - 0.5;
                    const double u = double(c) * (x - cx) - double(sn) * (y - cy) + ctr.x + 0.5;
                    const double v = double(sn) * (x - cx) + double(c) * (y - cy) + ctr.y + 0.5;
                    // The 16.16 steps drift by well under a hundredth of a
                    // pixel over a row this short.
                    const auto nearEdge = [](double a) { return std::fabs(a - std::round(a)) < 0.01; };
                    // Close to an edge a tiny drift changes the floor: 4.995 reads column 4 and
                    // 5.003 reads column 5. Such pixels have no single expected value here and are
                    // left out.
                    if (nearEdge(u) || nearEdge(v)) continue;
                    const int64_t iu = int64_t(std::floor(u)), iv = int64_t(std::floor(v));
                    const uint32_t want =
                        s.inside(iu, iv) ? s.at(int32_t(iu), int32_t(iv)) : ROTATION_OUTSIDE_COLOR;
                    ASSERT_EQ(hex(dst.getColor(x, y)), hex(want)) << x << "," << y;
                    ++checked;
                }
            // Guards against the skip emptying the test: more than 674 of the 899 pixels must
            // really have been compared.
            EXPECT_GT(checked, 31 * 29 * 3 / 4);
        }
    }
}

TEST(TMTCGeomRotation, NothingOutsideTheDestination) {
    TMTC src(4, 4), dst(4, 4), empty;
    src.fillAll(1);
    dst.fillAll(2);
    // The first box starts exactly at the right edge, and the second ends exactly at the left
    // edge, since -3 + 3 = 0. Touching an edge without overlapping counts as nothing to draw.
    EXPECT_FALSE(src.BltRotationPart(dst, {2, 2}, {4, 0, 3, 3}, 0.5f, 1.0f));
    EXPECT_FALSE(src.BltRotationPart(dst, {2, 2}, {-3, 0, 3, 3}, 0.5f, 1.0f));
    EXPECT_FALSE(empty.BltRotation(dst, {0, 0}, 0.0f, 1.0f));
    EXPECT_EQ(snapshot(dst), Pix(4, 4, 2));
}
