// The mapped image whose rows reset to one value cost memory only where
// written: it reads exactly as a plain image given the same fills and
// writes, and holds memory only for the pages written since their reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/fillMappedImage.h"

namespace {

void expectSamePixels(const TMTC& got, const TMTC& want) {
    ASSERT_EQ(got.FPSZ(), want.FPSZ());
    for (int32_t y = 0; y < want.m_dwHeight; ++y)
        for (int32_t x = 0; x < want.m_dwWidth; ++x)
            ASSERT_EQ(got.getColor(x, y), want.getColor(x, y)) << x << " " << y;
}

// Random row resets (a few values, zero included), resets of a left part,
// and boxes of noise written, against the same on a plain image. The width
// makes rows straddle pages, so resets meet pages shared with their
// neighbours. Resets that fill the pages held of the image's own read the
// same as those that give them back.
TEST(FillMappedImage, ReadsAsAPlainImageGivenTheSameWrites) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "own pages kept" : "own pages given back");
        const int32_t W = 1531, H = 97;
        TFillMappedTC img;
        img.keepOwnPages = keep;
        ASSERT_TRUE(img.Resize(W, H));
        TMTC plain(W, H);
        plain.PixelFill(0);
        expectSamePixels(img, plain);

        std::mt19937 rng(5);
        const uint32_t values[] = {0x00FFFFFFu, 0xFFFFFFFFu, 0u, 0x80402010u};
        for (int round = 0; round < 120; ++round) {
            const uint32_t v = values[rng() % 4];
            const int32_t y0 = int32_t(rng() % H), y1 = y0 + 1 + int32_t(rng() % (H - y0));
            switch (rng() % 3) {
            case 0:
                ASSERT_TRUE(img.resetRows(y0, y1, v));
                plain.fillBoxC(sBox{0, y0, W, y1 - y0}, v);
                break;
            case 1: {
                const int32_t w = 1 + int32_t(rng() % W);
                ASSERT_TRUE(img.resetLeftPart(w, y1, v));
                plain.fillBoxC(sBox{0, 0, w, y1}, v);
                break;
            }
            default: {
                const int32_t x = int32_t(rng() % W), w = 1 + int32_t(rng() % (W - x));
                for (int32_t y = y0; y < y1; ++y)
                    for (int32_t i = x; i < x + w; ++i) {
                        const uint32_t c = uint32_t(rng());
                        img.pixelAt(i, y)->all = c;
                        plain.pixelAt(i, y)->all = c;
                    }
            }
            }
            ASSERT_NO_FATAL_FAILURE(expectSamePixels(img, plain)) << "round " << round;
        }
        EXPECT_FALSE(img.resetRows(H, H + 5, 0));
        EXPECT_FALSE(img.resetLeftPart(0, H, 0));
    }
}

// A reset that keeps the pages held of the image's own fills them: they
// stay held and read the new value; pages never written still cost nothing,
// and giving pages back still works on the same image.
TEST(FillMappedImage, KeptPagesAreFilledAndStayHeld) {
    const int32_t W = 4000, H = 3000;
    TFillMappedTC img;
    ASSERT_TRUE(img.Resize(W, H));
    ASSERT_TRUE(img.resetAll(0x00FFFFFFu));
    for (int32_t y = 1000; y < 1050; ++y)
        for (int32_t x = 2000; x < 2100; ++x) img.pixelAt(x, y)->all = 0xFF000000u | uint32_t(x ^ y);
    const int64_t held = img.heldBytes();
    ASSERT_GE(held, 50 * 4096);

    img.keepOwnPages = true;
    ASSERT_TRUE(img.resetLeftPart(W, H, 0xFFFFFFFFu));
    EXPECT_EQ(img.heldBytes(), held);
    for (const sPos p :
         {sPos{2050, 1020}, sPos{2000, 1000}, sPos{2099, 1049}, sPos{0, 0}, sPos{W - 1, H - 1}})
        EXPECT_EQ(img.getColor(p.x, p.y), 0xFFFFFFFFu) << p.x << " " << p.y;
    EXPECT_EQ(img.heldBytes(), held);

    img.keepOwnPages = false;
    ASSERT_TRUE(img.resetAll(0));
    EXPECT_EQ(img.heldBytes(), 0);
    EXPECT_EQ(img.getColor(2050, 1020), 0u);
}

// Holding every page at once: every pixel reads the value, whatever was
// written or reset before; the whole image is held and stays so through
// resets that keep own pages, and a reset that gives pages back ends it.
TEST(FillMappedImage, HoldingAllPagesFillsAndKeepsThem) {
    const int32_t W = 1531, H = 2000;
    TFillMappedTC img;
    EXPECT_FALSE(img.holdAll(0));
    ASSERT_TRUE(img.Resize(W, H));
    ASSERT_TRUE(img.resetRows(0, 700, 0x80402010u));
    for (int32_t y = 900; y < 950; ++y)
        for (int32_t x = 10; x < 1500; ++x) img.pixelAt(x, y)->all = uint32_t(x * 7 + y);
    EXPECT_FALSE(img.allHeld());

    const uint32_t v = 0x00FFFFFFu;
    if (!img.holdAll(v)) GTEST_SKIP() << "the system cannot take the pages at once";
    EXPECT_TRUE(img.allHeld());
    TMTC plain(W, H);
    plain.PixelFill(v);
    expectSamePixels(img, plain);
    const int64_t all = int64_t(W) * H * 4;
    EXPECT_GE(img.heldBytes(), all);

    img.keepOwnPages = true;
    ASSERT_TRUE(img.resetRows(100, 1900, 0u));
    ASSERT_TRUE(img.resetLeftPart(800, 50, 0x11223344u));
    plain.fillBoxC(sBox{0, 100, W, 1800}, 0u);
    plain.fillBoxC(sBox{0, 0, 800, 50}, 0x11223344u);
    expectSamePixels(img, plain);
    EXPECT_TRUE(img.allHeld());
    EXPECT_GE(img.heldBytes(), all);

    img.keepOwnPages = false;
    ASSERT_TRUE(img.resetRows(0, H, 0u));
    EXPECT_FALSE(img.allHeld());
    EXPECT_LT(img.heldBytes(), all);
    EXPECT_EQ(img.getColor(W - 1, H - 1), 0u);
    // A new size starts without held pages.
    ASSERT_TRUE(img.holdAll(v));
    ASSERT_TRUE(img.Resize(W, H + 1));
    EXPECT_FALSE(img.allHeld());
}

// What costs memory: nothing for a reset image, however much of it is read;
// the pages a write reaches; nothing again after a reset over them. The
// part right of a left reset keeps what it held, written or not.
TEST(FillMappedImage, OnlyWrittenPagesHoldMemory) {
    const int32_t W = 4000, H = 3000;
    TFillMappedTC img;
    ASSERT_TRUE(img.Resize(W, H));
    ASSERT_TRUE(img.resetAll(0x00FFFFFFu));
    EXPECT_EQ(img.heldBytes(), 0);
    uint64_t sum = 0;
    for (int32_t y = 0; y < H; y += 7) sum += img.getColor(y % W, y);
    EXPECT_EQ(sum, uint64_t(0x00FFFFFFu) * uint64_t((H + 6) / 7));
    EXPECT_EQ(img.heldBytes(), 0);

    // A box 100 pixels wide over 50 rows: a page or two a row.
    for (int32_t y = 1000; y < 1050; ++y)
        for (int32_t x = 2000; x < 2100; ++x) img.pixelAt(x, y)->all = 0xFF000000u | uint32_t(x ^ y);
    EXPECT_GE(img.heldBytes(), 50 * 4096);
    EXPECT_LE(img.heldBytes(), 2 * 50 * 4096);

    // The last columns hold a written pixel and otherwise the earlier
    // reset's value; the left part takes the new one.
    img.pixelAt(W - 1, 1020)->all = 0x12345678u;
    ASSERT_TRUE(img.resetLeftPart(W - 10, H, 0xFFFFFFFFu));
    EXPECT_EQ(img.getColor(W - 11, 1020), 0xFFFFFFFFu);
    EXPECT_EQ(img.getColor(2050, 1020), 0xFFFFFFFFu);
    EXPECT_EQ(img.getColor(W - 1, 1020), 0x12345678u);
    EXPECT_EQ(img.getColor(W - 10, 1020), 0x00FFFFFFu);
    EXPECT_EQ(img.getColor(W - 5, 2999), 0x00FFFFFFu);
    // Only the right part's pages of each row were written.
    EXPECT_LE(img.heldBytes(), int64_t(2) * H * 4096);

    ASSERT_TRUE(img.resetAll(0));
    EXPECT_EQ(img.heldBytes(), 0);
    EXPECT_EQ(img.getColor(W - 1, 1020), 0u);
}

// A size too large for the row offsets is refused; the same size keeps the
// pixels.
TEST(FillMappedImage, ResizeRefusesOversizeAndKeepsTheSameSize) {
    TFillMappedTC img;
    ASSERT_TRUE(img.Resize(30, 20));
    img.pixelAt(3, 4)->all = 7;
    ASSERT_TRUE(img.Resize(30, 20));
    EXPECT_EQ(img.getColor(3, 4), 7u);
    EXPECT_FALSE(img.Resize(40000, 40000));
    EXPECT_FALSE(img.isEnable());
    EXPECT_FALSE(img.resetAll(1));
}

// Zeroing a channel's memory reads as filling it with 0, and gives the
// pages wholly inside it back.
TEST(FillMappedImage, ZeroPixelMemoryIsAFillWithZero) {
    TChannel ch(3001, 2003);
    ASSERT_TRUE(ch.isEnable());
    ch.PixelFill(0x5A);
    const size_t bytes = size_t(ch.getImageDataBytes());
    EXPECT_GE(privatePageBytes(ch.m_pBuffer, bytes), int64_t(bytes) - 8192);
    zeroPixelMemory(ch.m_pBuffer, bytes);
    EXPECT_LE(privatePageBytes(ch.m_pBuffer, bytes), 2 * 4096);
    std::vector<uint8_t> zeros(size_t(ch.m_dwWidth), 0);
    for (int32_t y = 0; y < ch.m_dwHeight; ++y)
        ASSERT_EQ(std::memcmp(ch.seek(0, y), zeros.data(), zeros.size()), 0) << y;
    // A buffer smaller than a page is filled.
    uint8_t small[100];
    std::memset(small, 0x33, sizeof small);
    zeroPixelMemory(small + 1, 98);
    EXPECT_EQ(small[0], 0x33);
    EXPECT_EQ(small[1], 0);
    EXPECT_EQ(small[98], 0);
    EXPECT_EQ(small[99], 0x33);
}

} // namespace
