// The merged-image pyramid's image, whose rows of one value share memory:
// it reads exactly as a plain image given the same stores, and holds memory
// only for the rows that differ from a shared value.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "image/dibSection.h"
#include "image/pixelThreads.h"
#include "image/sharedRowImage.h"

namespace {

constexpr uint32_t kClear = 0x00FFFFFFu;

void expectSamePixels(const TMTC& got, const TMTC& want) {
    ASSERT_EQ(got.FPSZ(), want.FPSZ());
    for (int32_t y = 0; y < want.m_dwHeight; ++y)
        for (int32_t x = 0; x < want.m_dwWidth; ++x)
            ASSERT_EQ(got.getColor(x, y), want.getColor(x, y)) << x << " " << y;
}

// Random stores of boxes that are uniform (the clear value, a second value,
// the whole width or not), or noisy, or noisy in part, checked against the
// same stores into a plain image.
TEST(SharedRowImage, ReadsAsAPlainImageGivenTheSameStores) {
    const int32_t W = 97, H = 61;
    TSharedRowTC img(kClear);
    ASSERT_TRUE(img.Resize(W, H));
    TMTC plain(W, H);
    plain.PixelFill(kClear);
    expectSamePixels(img, plain);

    std::mt19937 rng(11);
    TMTC src(W, H);
    for (int round = 0; round < 300; ++round) {
        const uint32_t kind = rng() % 4;
        const uint32_t values[] = {kClear, 0xFFFFFFFFu, 0x80402010u};
        const uint32_t v = values[rng() % 3];
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                *src.pixelAt(x, y) = sBGRA{.all = kind == 0               ? uint32_t(rng())
                                                  : (kind == 1 && x == y) ? 1u
                                                                          : v};
        const bool whole = rng() % 2 == 0;
        const int32_t x = whole ? 0 : int32_t(rng() % W), w = whole ? W : 1 + int32_t(rng() % (W - x));
        const int32_t y = int32_t(rng() % H), h = 1 + int32_t(rng() % (H - y));
        // Source and destination boxes at different places, partly outside.
        const sBox box{x, int32_t(rng() % H), w, h};
        const sPos at{whole ? 0 : x - 3, y};
        img.storeArea(src, at, box);
        plain.copyArea(src, at, box);
        if (round % 50 == 49) {
            img.PixelFill(v);
            plain.PixelFill(v);
        }
        ASSERT_NO_FATAL_FAILURE(expectSamePixels(img, plain)) << "round " << round;
    }
}

// Which stores cost a row of memory.
TEST(SharedRowImage, OnlyRowsThatDifferHoldMemory) {
    const int32_t W = 300, H = 200;
    TSharedRowTC img(kClear);
    ASSERT_TRUE(img.Resize(W, H));
    // A row's memory runs to the next cache line.
    EXPECT_EQ(img.rowStride(), 304);
    const int64_t row = int64_t(img.rowStride()) * 4;
    EXPECT_EQ(img.ownRowCount(), 0);
    EXPECT_EQ(img.heldBytes(), row);

    TMTC src(W, H);
    src.PixelFill(kClear);
    // Storing what the rows already hold costs nothing.
    img.storeArea(src, sPos{10, 5}, sBox{0, 0, 50, 40});
    EXPECT_EQ(img.ownRowCount(), 0);
    // Whole rows of another value share one row of it.
    src.PixelFill(0xFFFFFFFFu);
    img.storeArea(src, sPos{0, 0}, sBox{0, 0, W, H});
    EXPECT_EQ(img.ownRowCount(), 0);
    EXPECT_EQ(img.heldBytes(), row);
    EXPECT_EQ(img.getColor(W - 1, H - 1), 0xFFFFFFFFu);
    // A dab over rows 50..59 gives those rows, and only those, memory of
    // their own; the rest of each row keeps its old pixels.
    src.fillBoxC(sBox{0, 0, 8, 10}, 0xFF102030u);
    img.storeArea(src, sPos{120, 50}, sBox{0, 0, 8, 10});
    EXPECT_EQ(img.ownRowCount(), 10);
    EXPECT_EQ(img.heldBytes(), 11 * row);
    EXPECT_EQ(img.getColor(119, 50), 0xFFFFFFFFu);
    EXPECT_EQ(img.getColor(120, 50), 0xFF102030u);
    EXPECT_EQ(img.getColor(120, 60), 0xFFFFFFFFu);
    // Those rows merged back to one value share again.
    src.PixelFill(0xFFFFFFFFu);
    img.storeArea(src, sPos{0, 50}, sBox{0, 0, W, 10});
    EXPECT_EQ(img.ownRowCount(), 0);
    // A whole fill drops every own row.
    img.storeArea(src, sPos{3, 0}, sBox{0, 0, 1, 1});
    img.PixelFill(0x01020304u);
    EXPECT_EQ(img.ownRowCount(), 0);
    EXPECT_EQ(img.getColor(3, 0), 0x01020304u);
}

// More values in whole rows than shared rows: the rest get rows of their
// own, and every row still reads what was stored.
TEST(SharedRowImage, ManyRowValuesFallBackToOwnRows) {
    const int32_t W = 40, H = 12;
    TSharedRowTC img(kClear);
    ASSERT_TRUE(img.Resize(W, H));
    TMTC src(W, H);
    for (int32_t y = 0; y < H; ++y) src.fillBoxC(sBox{0, y, W, 1}, 0xFF000000u | uint32_t(y));
    img.storeArea(src, sPos{0, 0}, sBox{0, 0, W, H});
    expectSamePixels(img, src);
    EXPECT_GT(img.ownRowCount(), 0);
}

// The in-place view covers own rows only; what is written through it is
// what the image reads, and rows written back to one value share again.
TEST(SharedRowImage, RowsViewWritesOwnRowsInPlace) {
    const int32_t W = 64, H = 20;
    TSharedRowTC img(kClear);
    ASSERT_TRUE(img.Resize(W, H));
    TSharedRowTC::TRowsView view;
    EXPECT_FALSE(img.ownRowsView(0, 4, view));
    TMTC src(W, H);
    src.PixelFill(0xFF000000u);
    src.fillBoxC(sBox{5, 0, 3, H}, 0xFF112233u);
    img.storeArea(src, sPos{0, 8}, sBox{0, 0, W, 4});
    ASSERT_EQ(img.ownRowCount(), 4);
    // One sharing row in the range spoils it; rows past the end are clipped.
    EXPECT_FALSE(img.ownRowsView(7, 4, view));
    EXPECT_FALSE(view.isEnable());
    EXPECT_FALSE(img.ownRowsView(30, 4, view));
    ASSERT_TRUE(img.ownRowsView(8, 4, view));
    EXPECT_EQ(view.FPSZ(), (sSize{W, 4}));

    view.fillBoxC(sBox{10, 1, 4, 2}, 0xFF445566u);
    EXPECT_EQ(img.getColor(10, 9), 0xFF445566u);
    EXPECT_EQ(img.getColor(13, 10), 0xFF445566u);
    EXPECT_EQ(img.getColor(14, 10), 0xFF000000u);
    EXPECT_EQ(img.getColor(5, 8), 0xFF112233u);
    EXPECT_EQ(img.getColor(10, 12), kClear);

    // Rows 9 and 10 back to one value (the value row 8 does not hold).
    view.fillBoxC(sBox{0, 1, W, 2}, 0xFF000000u);
    img.reshareUniformRows(8, 4);
    EXPECT_EQ(img.ownRowCount(), 2);
    EXPECT_EQ(img.getColor(5, 9), 0xFF000000u);
    EXPECT_EQ(img.getColor(5, 8), 0xFF112233u);
    EXPECT_EQ(img.heldBytes(), int64_t(W) * 4 * 4); // two own, clear and black
}

// Rows made own hold what they read, whichever shared row they used, so a
// band can be composed in place; rows of one value share again after.
TEST(SharedRowImage, RowsMadeOwnKeepTheirPixelsAndShareAgainWhenUniform) {
    const int32_t W = 40, H = 12;
    TSharedRowTC img(kClear);
    ASSERT_TRUE(img.Resize(W, H));
    TMTC src(W, H);
    src.PixelFill(0xFF0000FFu);
    src.fillBoxC(sBox{3, 2, 5, 1}, 0xFF00FF00u);
    img.storeArea(src, sPos{0, 4}, sBox{0, 0, W, 4}); // rows 4, 5, 7 share blue; row 6 own
    TMTC want(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) want.pixelAt(x, y)->all = img.getColor(x, y);
    ASSERT_EQ(img.ownRowCount(), 1);

    img.makeRowsOwn(-3, 8); // rows 0 .. 4, clipped at the top
    img.makeRowsOwn(10, 9); // rows 10, 11, clipped at the bottom
    EXPECT_EQ(img.ownRowCount(), 1 + 5 + 2);
    expectSamePixels(img, want);
    TSharedRowTC::TRowsView view;
    ASSERT_TRUE(img.ownRowsView(0, 5, view));
    view.fillBoxC(sBox{0, 1, W, 1}, 0xFF0000FFu); // row 1 to blue throughout
    view.fillBoxC(sBox{9, 3, 2, 1}, 0xFF123456u); // row 3 no longer uniform
    img.reshareUniformRows(0, H);
    EXPECT_EQ(img.ownRowCount(), 2); // rows 3 and 6
    EXPECT_EQ(img.getColor(7, 1), 0xFF0000FFu);
    EXPECT_EQ(img.getColor(9, 3), 0xFF123456u);
    EXPECT_EQ(img.getColor(4, 6), 0xFF00FF00u);
    EXPECT_EQ(img.getColor(0, 11), kClear);
}

// Rows wide enough that their copies are shared out among threads keep
// what they read, whichever shared row each used, at any thread count; the
// rows that were own already are left as they were.
TEST(SharedRowImage, WideRowsMadeOwnOnSeveralThreadsKeepTheirPixels) {
    const int32_t W = 9001, H = 300;
    for (const int32_t threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        const CPixelThreadsScope scope(threads);
        TSharedRowTC img(kClear);
        ASSERT_TRUE(img.Resize(W, H));
        TMTC src(W, 200);
        std::mt19937 rng{7};
        for (int32_t y = 0; y < 200; ++y) {
            // Rows of three values that share, and rows of noise that are own.
            const uint32_t value = 0xFF000000u | uint32_t(0x102030u * uint32_t(y % 3 + 1));
            for (int32_t x = 0; x < W; ++x) src.pixelAt(x, y)->all = y % 4 == 3 ? rng() : value;
        }
        img.storeArea(src, sPos{0, 50}, sBox{0, 0, W, 200});
        const int32_t ownBefore = img.ownRowCount();
        ASSERT_EQ(ownBefore, 50);
        TMTC want(W, H);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) want.pixelAt(x, y)->all = img.getColor(x, y);
        img.makeRowsOwn(20, 270);
        EXPECT_EQ(img.ownRowCount(), 270);
        expectSamePixels(img, want);
        TSharedRowTC::TRowsView view;
        EXPECT_TRUE(img.ownRowsView(20, 270, view));
        EXPECT_FALSE(img.ownRowsView(0, 21, view));
    }
}

// Every row, shared or own, starts on a 64-byte boundary whatever the
// width, and the in-place view steps from row to row by that stride.
TEST(SharedRowImage, EveryRowStartsOnACacheLine) {
    for (const int32_t W : {1, 3, 17, 300, 1000, 1001}) {
        SCOPED_TRACE(W);
        const int32_t H = 9;
        TSharedRowTC img(kClear);
        ASSERT_TRUE(img.Resize(W, H));
        EXPECT_GE(img.rowStride(), W);
        EXPECT_LT(img.rowStride(), W + 16);
        TMTC src(W, H);
        std::mt19937 rng{uint32_t(W)};
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) src.pixelAt(x, y)->all = rng() | 0xFF000000u;
        src.fillBoxC(sBox{0, 0, W, 1}, 0xFF0000FFu); // row 2 shares a value's row
        img.storeArea(src, sPos{0, 2}, sBox{0, 0, W, 5});
        img.makeRowsOwn(3, 6); // a one-pixel row of one value shares otherwise
        for (int32_t y = 0; y < H; ++y)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(img.seek(0, y)) % 64, 0u) << "row " << y;
        TSharedRowTC::TRowsView view;
        ASSERT_TRUE(img.ownRowsView(3, 6, view));
        for (int32_t y = 0; y + 1 < 6; ++y)
            EXPECT_EQ(view.seek(0, y + 1) - view.seek(0, y), ptrdiff_t(view.getSkipLineSize()) * 4);
        // Written through the view, read through the image.
        view.fillBoxC(sBox{0, 4, W, 1}, 0xFF445566u);
        EXPECT_EQ(img.getColor(W - 1, 7), 0xFF445566u);
        EXPECT_EQ(img.getColor(W - 1, 4), src.getColor(W - 1, 2));
    }
}

// A paper-sized level costs a row, not the paper; sizes too large for the
// row offsets are refused.
TEST(SharedRowImage, LargeImagesCostOneRowAndOversizeIsRefused) {
    TSharedRowTC img(kClear);
    ASSERT_TRUE(img.Resize(10000, 10000));
    EXPECT_EQ(img.heldBytes(), 40000);
    EXPECT_EQ(img.getColor(9999, 9999), kClear);
    EXPECT_EQ(img.PixelGet(-5, 20000), kClear);
    EXPECT_FALSE(img.Resize(40000, 40000));
    EXPECT_FALSE(img.isEnable());
    EXPECT_EQ(img.m_dwWidth, 0);
}

} // namespace
