// The tile records of a large image cost memory only in the rows of tiles
// that were written: every other row reads as the grid's blank record. These
// tests hold the images to a plain model of one (commit, background) pair a
// tile, so whatever the rows hold, every reader sees what a grid with all its
// records would show.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "image/blocks.h"
#include "image/vch.h"
#include "image/vtc.h"

namespace {

struct STileModel {
    bool commit = false;
    uint32_t bg = 0;
};

// The model's view of an image: every tile's commit and background, read
// through peekBlock (which never makes a row real).
std::vector<STileModel> readTiles(const CBlockImage& img) {
    std::vector<STileModel> v;
    for (int32_t row = 0; row < img.repSize.y; ++row)
        for (int32_t col = 0; col < img.repSize.x; ++col) {
            const SBlockPack* p = img.peekBlock(col, row);
            v.push_back({p->commit, p->bgCol.all});
        }
    return v;
}

int32_t readyRows(const CBlockImage& img) {
    int32_t n = 0;
    for (int32_t row = 0; row < img.repSize.y; ++row) n += img.rowReady(row) ? 1 : 0;
    return n;
}

struct SGridCase {
    int32_t w, h, unit;
};

// Odd sizes, one-tile rows and columns, cut edge tiles and the unit of every
// pyramid level.
const SGridCase kGrids[] = {{1, 1, 32},     {33, 1, 32}, {1, 33, 32}, {100, 70, 32},
                            {257, 129, 16}, {50, 61, 8}, {19, 23, 2}, {130, 66, 64}};

TEST(CBlockImageRows, ANewGridHoldsNoRecordsAndReadsItsBackgroundEverywhere) {
    for (const SGridCase& g : kGrids) {
        SCOPED_TRACE(testing::Message() << g.w << " x " << g.h << " unit " << g.unit);
        CBlockVMTC img(g.w, g.h, g.unit);
        ASSERT_TRUE(img.isEnable());
        EXPECT_EQ(img.repSize.x, (g.w + g.unit - 1) / g.unit);
        EXPECT_EQ(img.repSize.y, (g.h + g.unit - 1) / g.unit);
        EXPECT_EQ(img.gridHeldBytes(), 0u);
        EXPECT_EQ(readyRows(img), 0);
        for (const STileModel& t : readTiles(img)) {
            EXPECT_FALSE(t.commit);
            EXPECT_EQ(t.bg, 0x00FFFFFFu);
        }
        EXPECT_EQ(img.getColor(g.w - 1, g.h - 1), 0x00FFFFFFu);
        EXPECT_EQ(img.peekBlock(0, 0)->unit(), g.unit);
        EXPECT_EQ(img.getCommitBlockCount(), 0);
        EXPECT_EQ(img.gridHeldBytes(), 0u) << "reads made rows real";
        // blockAt hands out the grid's own record, whose place is its own.
        const int32_t lastRow = img.repSize.y - 1;
        const SBlockPack* p = img.blockAt(img.repSize.x - 1, lastRow);
        EXPECT_EQ(img.blockPos(*p), (sPos{img.repSize.x - 1, lastRow}));
        EXPECT_EQ(img.blockBox(*p), img.blockBoxAt(img.repSize.x - 1, lastRow));
        EXPECT_EQ(readyRows(img), 1);
        EXPECT_TRUE(img.rowReady(lastRow));
    }
}

TEST(CBlockImageRows, AWriteGivesRecordsToItsRowAloneAtEveryCornerOfOddGrids) {
    for (const SGridCase& g : kGrids) {
        CBlockVMTC img(g.w, g.h, g.unit);
        ASSERT_TRUE(img.isEnable());
        const sPos corners[] = {{0, 0}, {g.w - 1, 0}, {0, g.h - 1}, {g.w - 1, g.h - 1}};
        std::vector<bool> want(size_t(img.repSize.y), false);
        for (const sPos& c : corners) {
            SCOPED_TRACE(testing::Message()
                         << g.w << " x " << g.h << " unit " << g.unit << " at " << c.x << ", " << c.y);
            img.setPixel(c.x, c.y, 0x11223344u);
            want[size_t(c.y / g.unit)] = true;
            for (int32_t row = 0; row < img.repSize.y; ++row) EXPECT_EQ(img.rowReady(row), want[size_t(row)]);
            EXPECT_EQ(img.gridHeldBytes(),
                      uint64_t(readyRows(img)) * uint64_t(img.repSize.x) * sizeof(SBlockPack));
            EXPECT_EQ(img.getColor(c.x, c.y), 0x11223344u);
            // The tile's records are the grid's own: their place is theirs.
            const SBlockPack* p = img.blockOfPixel(c.x, c.y);
            EXPECT_EQ(img.blockPos(*p).x, c.x / g.unit);
            EXPECT_EQ(img.blockPos(*p).y, c.y / g.unit);
        }
    }
}

// Random writes, frees, fills, whole-image fills and shrinks on a lazy image
// against the model; then every query and the fully made grid agree with it.
TEST(CBlockImageRows, RandomWorkReadsAsAGridWithEveryRecord) {
    std::mt19937 rng(5);
    for (const SGridCase& g : kGrids) {
        SCOPED_TRACE(testing::Message() << g.w << " x " << g.h << " unit " << g.unit);
        CBlockVMTC img(g.w, g.h, g.unit);
        ASSERT_TRUE(img.isEnable());
        const int32_t across = img.repSize.x, down = img.repSize.y, n = across * down;
        std::vector<STileModel> model(size_t(n), STileModel{false, 0x00FFFFFFu});
        for (int32_t step = 0; step < 60; ++step) {
            const int32_t t = int32_t(rng() % uint32_t(n));
            const int32_t col = t % across, row = t / across;
            const uint32_t v = (rng() % 3 == 0) ? 0x00FFFFFFu : rng();
            switch (rng() % 5) {
            case 0: { // commit, filled with the tile's background
                SBlockPack* p = img.seekBlockBP(col, row, true);
                ASSERT_TRUE(p && p->commit);
                model[size_t(t)].commit = true;
                break;
            }
            case 1: // free the memory and set a background
                img.decommitBlock(img.seekBlockBP(col, row, false));
                img.seekBlockBP(col, row, false)->bgCol.all = v;
                model[size_t(t)] = {false, v};
                break;
            case 2: // a fill of the whole image
                if (rng() % 4 != 0) break;
                img.PixelFill(v);
                for (STileModel& m : model)
                    if (!m.commit) m.bg = v;
                break;
            case 3: // give back tiles of one value
                if (rng() % 3 != 0) break;
                // A committed tile holds one value everywhere (commits fill,
                // fills keep it so), so every one goes back.
                for (int32_t i = 0; i < n; ++i) {
                    if (!model[size_t(i)].commit) continue;
                    const uint32_t px = img.getColor((i % across) * g.unit, (i / across) * g.unit);
                    model[size_t(i)] = {false, (px >> 24) == 0 ? 0x00FFFFFFu : px};
                }
                img.shrinkMemory(true);
                break;
            default: // a read that must not make anything real
                (void)img.getColor(col * g.unit, row * g.unit);
                break;
            }
        }
        const std::vector<STileModel> got = readTiles(img);
        sRect bound{across, down, 0, 0};
        int32_t commits = 0;
        bool anyVisible = false;
        for (int32_t i = 0; i < n; ++i) {
            const STileModel& m = model[size_t(i)];
            EXPECT_EQ(got[size_t(i)].commit, m.commit) << "tile " << i;
            if (!m.commit) {
                EXPECT_EQ(got[size_t(i)].bg, m.bg) << "tile " << i;
            }
            if (m.commit) {
                ++commits;
                bound = {std::min(bound.x0, i % across), std::min(bound.y0, i / across),
                         std::max(bound.x1, i % across + 1), std::max(bound.y1, i / across + 1)};
            }
            anyVisible = anyVisible || m.commit || (m.bg >> 24) != 0;
        }
        EXPECT_EQ(img.getCommitBlockCount(), commits);
        const sRect vb = img.getValidateBlock();
        EXPECT_EQ(vb.x0, bound.x0);
        EXPECT_EQ(vb.y0, bound.y0);
        EXPECT_EQ(vb.x1, bound.x1);
        EXPECT_EQ(vb.y1, bound.y1);
        sRect fb{};
        EXPECT_EQ(img.findBlockRect(fb), anyVisible);
        // The whole grid made real holds the same records.
        const SBlockPack* base = img.getBlockBase();
        EXPECT_EQ(readyRows(img), down);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(base[i].commit, model[size_t(i)].commit);
            if (!base[i].commit) {
                EXPECT_EQ(base[i].bgCol.all, model[size_t(i)].bg);
            }
            EXPECT_EQ(base[i].unit(), g.unit);
        }
        sRect fb2{};
        ASSERT_EQ(img.findBlockRect(fb2), anyVisible);
        if (anyVisible) {
            EXPECT_EQ(fb.x0, fb2.x0);
            EXPECT_EQ(fb.y0, fb2.y0);
            EXPECT_EQ(fb.x1, fb2.x1);
            EXPECT_EQ(fb.y1, fb2.y1);
        }
    }
}

TEST(CBlockImageRows, AWholeFillReachesRowsWithoutRecordsAndKeepsThemSo) {
    CBlockVMTC img(200, 200);
    img.setPixel(5, 40, 0xFF010203u); // row 1
    img.PixelFill(0x80405060u);
    EXPECT_EQ(readyRows(img), 1);
    EXPECT_EQ(img.getColor(5, 40), 0x80405060u);
    EXPECT_TRUE(img.blockOfPixel(5, 40)->commit) << "a fill keeps the memory it found";
    EXPECT_EQ(img.getColor(199, 199), 0x80405060u);
    EXPECT_FALSE(img.blockOfPixel(199, 199)->commit);
    sRect r{};
    ASSERT_TRUE(img.findBlockRect(r)) << "a visible background counts in rows without records";
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.y0, 0);
    EXPECT_EQ(r.x1, 7 * 32);
    EXPECT_EQ(r.y1, 7 * 32);
    EXPECT_EQ(readyRows(img), 1);
}

TEST(CBlockImageRows, CopiesKeepRowsWithoutRecordsWhereBothReadTheSame) {
    CBlockVMTC src(300, 300), same(300, 300), other(300, 300);
    src.setPixel(10, 100, 0xFF102030u); // row 3
    other.PixelFill(0xFF000000u);
    ASSERT_TRUE(same.simpleCopy(src));
    ASSERT_TRUE(other.simpleCopy(src));
    EXPECT_EQ(readyRows(same), 1);
    EXPECT_TRUE(same.rowReady(3));
    EXPECT_EQ(readTiles(same).size(), readTiles(src).size());
    const std::vector<STileModel> a = readTiles(src), b = readTiles(same), c = readTiles(other);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(b[i].commit, a[i].commit);
        EXPECT_EQ(b[i].bg, a[i].bg);
        EXPECT_EQ(c[i].commit, a[i].commit);
        EXPECT_EQ(c[i].bg, a[i].bg) << "a destination of another background takes the source's";
    }
    EXPECT_EQ(same.getColor(10, 100), 0xFF102030u);
    EXPECT_EQ(other.getColor(299, 299), 0x00FFFFFFu);
}

TEST(CBlockImageRows, MasksKeepTheirBlankByteAndRowsAsLayersDo) {
    CBlockVCH m(500, 300);
    ASSERT_TRUE(m.isEnable());
    EXPECT_EQ(m.gridHeldBytes(), 0u);
    EXPECT_EQ(m.getColor(499, 299), 0u);
    m.setPixel(400, 130, 77);
    EXPECT_EQ(readyRows(m), 1);
    EXPECT_TRUE(m.rowReady(130 / 64));
    EXPECT_EQ(m.getColor(400, 130), 77u);
    EXPECT_EQ(m.getColor(400, 10), 0u);
}

// Readers on the pool may make the same rows real at once (a const image
// hands out whole rows): each row is made once, and every reader sees it
// whole.
TEST(CBlockImageRows, RowsMadeRealByManyReadersAtOnceReadWhole) {
    CBlockVMTC img(4096, 4096);
    img.PixelFill(0x01020304u);
    const CBlockVMTC& view = img;
    std::vector<std::thread> threads;
    std::vector<int> bad(8, 0);
    for (int k = 0; k < 8; ++k)
        threads.emplace_back([&, k] {
            for (int32_t row = 0; row < view.repSize.y; ++row) {
                const SBlockPack* p = view.packRow((row + k * 16) % view.repSize.y);
                for (int32_t col = 0; col < view.repSize.x; ++col)
                    if (p[col].commit || p[col].bgCol.all != 0x01020304u || p[col].unit() != 32)
                        ++bad[size_t(k)];
                const SBlockPack* q = view.blockAt(k, row);
                if (q->commit || q->bgCol.all != 0x01020304u || view.blockPos(*q).y != row) ++bad[size_t(k)];
            }
        });
    for (std::thread& t : threads) t.join();
    for (int k = 0; k < 8; ++k) EXPECT_EQ(bad[size_t(k)], 0) << "reader " << k;
    EXPECT_EQ(readyRows(img), img.repSize.y);
    EXPECT_EQ(img.gridHeldBytes(), uint64_t(img.getBlockCount()) * sizeof(SBlockPack));
}

// A paper-sized empty image declares millions of records; until written it
// holds none, and one written tile makes one row.
TEST(CBlockImageRows, AHugeEmptyImageHoldsRecordsForItsWrittenRowAlone) {
    CBlockVMTC img(100000, 100000);
    ASSERT_TRUE(img.isEnable());
    ASSERT_EQ(img.getBlockCount(), 3125 * 3125);
    img.PixelFill(0x00000000u);
    img.setPixel(50000, 50000, 0xFFFFFFFFu);
    EXPECT_EQ(img.gridHeldBytes(), 3125u * sizeof(SBlockPack));
    EXPECT_EQ(img.getCommitBlockCount(), 1);
    const sRect vb = img.getValidateBlock();
    EXPECT_EQ(vb.x0, 1562);
    EXPECT_EQ(vb.y0, 1562);
    EXPECT_EQ(img.getColor(99999, 0), 0u);
    ASSERT_TRUE(img.Resize(64, 64));
    EXPECT_EQ(img.gridHeldBytes(), 0u);
    EXPECT_EQ(img.getImageDataBytes(), 0u);
}

} // namespace
