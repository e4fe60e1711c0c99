// Growing and shrinking selections by the octagon, the selection store and
// the outline. Grown and shrunk masks are compared with a plain scan of the
// octagon around every pixel, the placement worked out step by step.
#include "document/SelectMng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "support/RecordingUiServices.h"

namespace {

// A flat top-down copy of an 8-bit image.
struct Plane {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> v;
    Plane() = default;
    Plane(int32_t w_, int32_t h_) : w(w_), h(h_), v(size_t(w_) * size_t(h_), 0) {}
    uint8_t at(int32_t x, int32_t y) const {
        return x < 0 || y < 0 || x >= w || y >= h ? 0 : v[size_t(y) * size_t(w) + size_t(x)];
    }
    uint8_t& ref(int32_t x, int32_t y) { return v[size_t(y) * size_t(w) + size_t(x)]; }
};

Plane planeOf(const TChannel& c) {
    Plane p(c.m_dwWidth, c.m_dwHeight);
    for (int32_t y = 0; y < p.h; ++y)
        for (int32_t x = 0; x < p.w; ++x) p.ref(x, y) = c.getColor(x, y);
    return p;
}

Plane planeOf(const CBlockVCH& m) {
    Plane p(m.imageSize.x, m.imageSize.y);
    for (int32_t y = 0; y < p.h; ++y)
        for (int32_t x = 0; x < p.w; ++x) p.ref(x, y) = uint8_t(m.getColor(x, y));
    return p;
}

bool inOctagon(int32_t dx, int32_t dy, int32_t r) {
    const int32_t h = (r + 1) / 2;
    return std::abs(dx) <= r && std::abs(dy) <= r && std::abs(dx) + std::abs(dy) <= r + h;
}

// The extreme of src over the octagon around (cx, cy), 0 outside src.
uint8_t octagonAt(const Plane& src, int32_t cx, int32_t cy, int32_t r, bool grow) {
    uint8_t best = grow ? 0 : 255;
    for (int32_t dy = -r; dy <= r; ++dy)
        for (int32_t dx = -r; dx <= r; ++dx) {
            if (!inOctagon(dx, dy, r)) continue;
            const uint8_t v = src.at(cx + dx, cy + dy);
            best = grow ? std::max(best, v) : std::min(best, v);
        }
    return best;
}

// Random bytes: mostly 0 and 255 in blobs (as selections look) with soft
// values scattered, or plain noise.
void fillRandom(Plane& p, std::mt19937& rng, int32_t kind) {
    for (auto& b : p.v) {
        const uint32_t t = rng() % 100;
        switch (kind) {
        case 0:
            b = uint8_t(rng());
            break;
        case 1:
            b = t < 45 ? 0 : (t < 90 ? 255 : uint8_t(rng()));
            break;
        default:
            b = t < 85 ? 0 : uint8_t(rng());
            break;
        }
    }
    if (kind == 1) // blobs: smear runs so that areas of one value appear
        for (int32_t y = 0; y < p.h; ++y)
            for (int32_t x = 1; x < p.w; ++x)
                if (rng() % 4) p.ref(x, y) = p.ref(x - 1, y);
}

std::unique_ptr<TChannel> channelOf(const Plane& p) {
    auto c = std::make_unique<TChannel>(p.w, p.h);
    for (int32_t y = 0; y < p.h; ++y)
        for (int32_t x = 0; x < p.w; ++x) *c->seek(x, y) = p.at(x, y);
    return c;
}

// A mask whose level 0 holds content inside box (image coordinates) and 0
// elsewhere, some of it in uncommitted tiles of background 255.
std::unique_ptr<CMaskData> randomMask(std::mt19937& rng, int32_t w, int32_t h, const sBox& box, int32_t kind,
                                      const TPoint& viewPos) {
    auto m = std::make_unique<CMaskData>(0, w, h);
    EXPECT_TRUE(m->hasMask());
    Plane p(box.w, box.h);
    fillRandom(p, rng, kind);
    for (int32_t y = 0; y < box.h; ++y)
        for (int32_t x = 0; x < box.w; ++x)
            if (p.at(x, y)) m->maskTC->setPixel(box.x + x, box.y + y, p.at(x, y));
    // A whole tile of 255 kept as a background, when one lies inside box.
    const int32_t u = m->maskTC->BLOCK_UNIT;
    const int32_t tx = (box.x + u - 1) / u * u, ty = (box.y + u - 1) / u * u;
    if (tx + u <= box.x + box.w && ty + u <= box.y + box.h && tx + u <= w && ty + u <= h)
        m->maskTC->fillArea(sBox{tx, ty, u, u}, 255);
    m->maskTC->shrinkMemory();
    m->viewPos = viewPos;
    return m;
}

// The grown image as the steps describe it, one pixel at a time.
struct Grown {
    Plane img;
    TPoint pos{};
};

bool boundingRect(const Plane& p, sRect& r) {
    bool found = false;
    for (int32_t y = 0; y < p.h; ++y)
        for (int32_t x = 0; x < p.w; ++x) {
            if (!p.at(x, y)) continue;
            if (!found) r = {x, y, x + 1, y + 1};
            r = {std::min(r.x0, x), std::min(r.y0, y), std::max(r.x1, x + 1), std::max(r.y1, y + 1)};
            found = true;
        }
    return found;
}

Grown naiveExpand(const Plane& m, const TPoint& viewPos, int32_t r) {
    sRect E{};
    EXPECT_TRUE(boundingRect(m, E));
    const int32_t gx = E.x0 - r, gy = E.y0 - r, gw = E.x1 - E.x0 + 2 * r, gh = E.y1 - E.y0 + 2 * r;
    Plane T(gw, gh);
    for (int32_t j = 0; j < gh; ++j)
        for (int32_t i = 0; i < gw; ++i) T.ref(i, j) = m.at(gx + i, gy + j);
    Grown g;
    g.img = Plane(std::max(m.w, gw), std::max(m.h, gh));
    sPos P{gx, gy};
    g.pos = viewPos;
    if (gx < 0) {
        P.x = 0;
        g.pos.x -= gx;
    }
    if (gx + gw > g.img.w) {
        const int32_t o = gx + gw - g.img.w;
        P.x = gx - o;
        g.pos.x -= o;
    }
    if (gy < 0) {
        P.y = 0;
        g.pos.y -= gy;
    }
    if (gy + gh > g.img.h) {
        const int32_t o = gy + gh - g.img.h;
        P.y = gy - o;
        g.pos.y -= o;
    }
    for (int32_t j = 0; j < gh; ++j)
        for (int32_t i = 0; i < gw; ++i) g.img.ref(P.x + i, P.y + j) = octagonAt(T, i, j, r, true);
    return g;
}

Plane naiveContract(const Plane& m, int32_t r) {
    sRect E{};
    EXPECT_TRUE(boundingRect(m, E));
    Plane T(E.x1 - E.x0, E.y1 - E.y0);
    for (int32_t j = 0; j < T.h; ++j)
        for (int32_t i = 0; i < T.w; ++i) T.ref(i, j) = m.at(E.x0 + i, E.y0 + j);
    Plane out(m.w, m.h);
    for (int32_t j = 0; j < T.h; ++j)
        for (int32_t i = 0; i < T.w; ++i) out.ref(E.x0 + i, E.y0 + j) = octagonAt(T, i, j, r, false);
    return out;
}

} // namespace

// ======================================================================
// The octagon filter on plain channels

// Radii up to 12 reach every chain of passes: the square alone (r = 1), one
// and two crosses (r = 2, 4), and the diagonal pairs (r >= 6).
TEST(filterOctagon, MatchesTheOctagonScanOnRandomImages) {
    std::mt19937 rng(1234);
    for (int32_t r = 1; r <= 12; ++r)
        for (int32_t trial = 0; trial < 6; ++trial) {
            Plane src(1 + int32_t(rng() % 37), 1 + int32_t(rng() % 29));
            fillRandom(src, rng, trial % 3);
            auto ch = channelOf(src);
            for (const bool grow : {true, false}) {
                SCOPED_TRACE(testing::Message() << "r " << r << " trial " << trial << " grow " << grow << " "
                                                << src.w << "x" << src.h);
                TChannel dst;
                ASSERT_TRUE(filterOctagon(*ch, dst, r, grow));
                const int32_t off = grow ? r : 0;
                ASSERT_EQ(dst.m_dwWidth, src.w + 2 * off);
                ASSERT_EQ(dst.m_dwHeight, src.h + 2 * off);
                const Plane got = planeOf(dst);
                int32_t bad = 0;
                for (int32_t y = 0; y < got.h && bad < 5; ++y)
                    for (int32_t x = 0; x < got.w && bad < 5; ++x) {
                        const uint8_t want = octagonAt(src, x - off, y - off, r, grow);
                        if (got.at(x, y) != want) {
                            ADD_FAILURE() << "(" << x << ", " << y << ") " << int(got.at(x, y)) << " want "
                                          << int(want);
                            ++bad;
                        }
                    }
            }
        }
}

TEST(filterOctagon, RefusesRadiusBelowOneAndEmptySources) {
    TChannel src(4, 4), empty, dst;
    src.PixelFill(9);
    EXPECT_FALSE(filterOctagon(src, dst, 0, true));
    EXPECT_FALSE(filterOctagon(src, dst, -3, false));
    EXPECT_FALSE(filterOctagon(empty, dst, 2, true));
}

// ======================================================================
// expandMaskImage / contractMaskImage

TEST(expandMaskImage, MatchesTheStepsOnRandomMasks) {
    std::mt19937 rng(99);
    for (int32_t r = 1; r <= 5; ++r)
        for (int32_t trial = 0; trial < 8; ++trial) {
            const int32_t w = 20 + int32_t(rng() % 140), h = 20 + int32_t(rng() % 100);
            // Content anywhere, also touching or near the image's edges.
            const int32_t bw = 1 + int32_t(rng() % uint32_t(w)), bh = 1 + int32_t(rng() % uint32_t(h));
            const sBox box{int32_t(rng() % uint32_t(w - bw + 1)), int32_t(rng() % uint32_t(h - bh + 1)), bw,
                           bh};
            const TPoint vp{int32_t(rng() % 41) - 20, int32_t(rng() % 41) - 20};
            auto m = randomMask(rng, w, h, box, trial % 3, vp);
            const Plane src = planeOf(*m->maskTC);
            sRect E;
            if (!boundingRect(src, E)) continue;
            SCOPED_TRACE(testing::Message() << "r " << r << " trial " << trial);
            TChannel dst;
            TPoint pos{};
            ASSERT_TRUE(expandMaskImage(dst, m.get(), r, 0, pos));
            const Grown want = naiveExpand(src, vp, r);
            EXPECT_EQ(pos, want.pos);
            ASSERT_EQ(dst.m_dwWidth, want.img.w);
            ASSERT_EQ(dst.m_dwHeight, want.img.h);
            EXPECT_TRUE(planeOf(dst).v == want.img.v);
        }
}

TEST(contractMaskImage, MatchesTheStepsOnRandomMasks) {
    std::mt19937 rng(77);
    for (int32_t r = 1; r <= 5; ++r)
        for (int32_t trial = 0; trial < 8; ++trial) {
            const int32_t w = 20 + int32_t(rng() % 140), h = 20 + int32_t(rng() % 100);
            const int32_t bw = 1 + int32_t(rng() % uint32_t(w)), bh = 1 + int32_t(rng() % uint32_t(h));
            const sBox box{int32_t(rng() % uint32_t(w - bw + 1)), int32_t(rng() % uint32_t(h - bh + 1)), bw,
                           bh};
            const TPoint vp{int32_t(rng() % 21) - 10, 3};
            auto m = randomMask(rng, w, h, box, trial % 3, vp);
            const Plane src = planeOf(*m->maskTC);
            sRect E;
            if (!boundingRect(src, E)) continue;
            SCOPED_TRACE(testing::Message() << "r " << r << " trial " << trial);
            TChannel dst;
            TPoint pos{};
            ASSERT_TRUE(contractMaskImage(dst, m.get(), r, 1, pos));
            EXPECT_EQ(pos, vp);
            ASSERT_EQ(dst.m_dwWidth, w);
            ASSERT_EQ(dst.m_dwHeight, h);
            EXPECT_TRUE(planeOf(dst).v == naiveContract(src, r).v);
        }
}

// A single pixel grows into the octagon itself: by 1 the 3 x 3 square, by 2
// the 5 x 5 square without corners, by 3 the 7 x 7 square without its four
// corner pixels.
TEST(expandMaskImage, SinglePixelGrowsIntoTheOctagon) {
    struct Case {
        int32_t r;
        std::vector<const char*> rows;
    };
    const Case cases[] = {
        {1, {"###", "###", "###"}},
        {2, {".###.", "#####", "#####", "#####", ".###."}},
        {3, {".#####.", "#######", "#######", "#######", "#######", "#######", ".#####."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        CMaskData m(0, 40, 40);
        m.maskTC->setPixel(20, 20, 200);
        TChannel dst;
        TPoint pos{};
        ASSERT_TRUE(expandMaskImage(dst, &m, c.r, 0, pos));
        EXPECT_EQ(pos, (TPoint{0, 0}));
        ASSERT_EQ(dst.m_dwWidth, 40);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const int32_t i = x - 20 + c.r, j = y - 20 + c.r;
                const bool in =
                    i >= 0 && j >= 0 && i <= 2 * c.r && j <= 2 * c.r && c.rows[size_t(j)][i] == '#';
                ASSERT_EQ(dst.getColor(x, y), in ? 200 : 0) << x << ", " << y;
            }
    }
}

TEST(contractMaskImage, FiveByFiveShrinksToItsCentreThenNothing) {
    CMaskData m(0, 30, 30);
    m.maskTC->fillArea(sBox{10, 12, 5, 5}, 255);
    TChannel dst;
    TPoint pos{};
    ASSERT_TRUE(contractMaskImage(dst, &m, 2, 0, pos));
    sRect r;
    ASSERT_TRUE(dst.findRect(r));
    EXPECT_EQ(r, (sRect{12, 14, 13, 15}));
    EXPECT_EQ(dst.getColor(12, 14), 255);
    ASSERT_TRUE(contractMaskImage(dst, &m, 3, 0, pos));
    EXPECT_FALSE(dst.findRect(r));
}

// Content at the left edge grows past it: the result starts r pixels
// further left and the view position grows by r. Content ending 5 pixels
// before the right edge, grown by 10, is written 5 pixels further left with
// the view position 5 smaller, so it stays in place on the paper.
TEST(expandMaskImage, KeepsTheSelectionInPlaceAtTheImageEdges) {
    {
        CMaskData m(0, 50, 40);
        m.viewPos = {3, 4};
        m.maskTC->fillArea(sBox{0, 10, 6, 6}, 255);
        TChannel dst;
        TPoint pos{};
        ASSERT_TRUE(expandMaskImage(dst, &m, 4, 0, pos));
        EXPECT_EQ(pos, (TPoint{3 + 4, 4}));
        EXPECT_EQ(dst.m_dwWidth, 50);
        sRect r;
        ASSERT_TRUE(dst.findRect(r));
        EXPECT_EQ(r, (sRect{0, 6, 14, 20}));
    }
    {
        CMaskData m(0, 60, 40);
        m.maskTC->fillArea(sBox{45, 10, 10, 10}, 255); // ends 5 before the right edge
        TChannel dst;
        TPoint pos{};
        ASSERT_TRUE(expandMaskImage(dst, &m, 10, 0, pos));
        EXPECT_EQ(pos, (TPoint{-5, 0}));
        EXPECT_EQ(dst.m_dwWidth, 60);
        sRect r;
        ASSERT_TRUE(dst.findRect(r));
        // Paper columns 45 - 10 .. 55 + 10 at image columns shifted by -5.
        EXPECT_EQ(r.x0, 45 - 10 - 5);
        EXPECT_EQ(r.x1, 55 + 10 - 5);
    }
}

TEST(expandMaskImage, RefusesEmptyMasksAndWidthZero) {
    CMaskData empty(0, 30, 30), none(0);
    CMaskData some(0, 30, 30);
    some.maskTC->setPixel(3, 3, 1);
    TChannel dst;
    TPoint pos{};
    EXPECT_FALSE(expandMaskImage(dst, &empty, 2, 0, pos));
    EXPECT_FALSE(contractMaskImage(dst, &empty, 2, 0, pos));
    EXPECT_FALSE(expandMaskImage(dst, &none, 2, 0, pos));
    EXPECT_FALSE(expandMaskImage(dst, nullptr, 2, 0, pos));
    EXPECT_FALSE(expandMaskImage(dst, &some, 0, 0, pos));
    EXPECT_FALSE(contractMaskImage(dst, &some, 0, 0, pos));
    EXPECT_TRUE(expandMaskImage(dst, &some, 1, 0, pos));
}

// ======================================================================
// TSelectMng

TEST(TSelectMng, StartsWithOneEmptyDisabledSlot) {
    TSelectMng s(40, 30);
    ASSERT_NE(s.SelectImage(), nullptr);
    EXPECT_EQ(s.SelectImage()->m_dwWidth, 40);
    EXPECT_EQ(s.SelectImage()->m_dwHeight, 30);
    EXPECT_EQ(s.m_maxSelect, 0u);
    EXPECT_EQ(s.m_activeSelect, 0u);
    EXPECT_TRUE(s.SelectDisabled(0));
    EXPECT_FALSE(s.SelectOn(5, 5));
    for (const TSelect& slot : s.m_select) EXPECT_NE(slot.ants, nullptr);
    EXPECT_EQ(s.m_select[1].image, nullptr);
    EXPECT_EQ(s.GetUsedMemory(), 0u);
}

TEST(TSelectMng, PreviewIsFittedIntoFortyEight) {
    struct Case {
        int32_t w, h, pw, ph;
    };
    // 48 / 100 in single precision lies just below 0.48, so 50 rows give 24.
    const Case cases[] = {{96, 48, 48, 25}, {48, 96, 25, 48}, {100, 50, 48, 24}, {10, 10, 49, 48}};
    for (const Case& c : cases) {
        TSelectMng s(8, 8);
        s.ResizeSelectPreview(0, c.w, c.h);
        const TTC* p = s.SelectPreview(0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_dwWidth, c.pw) << c.w << "x" << c.h;
        EXPECT_EQ(p->m_dwHeight, c.ph) << c.w << "x" << c.h;
        EXPECT_EQ(p->getColor(0, 0), 0xFFFFFFFFu);
    }
}

TEST(TSelectMng, RectangleCornersInAnyOrderFillTheSameBox) {
    TSelectMng a(20, 20), b(20, 20);
    ASSERT_TRUE(a.EventSelectRect(0, 3, 4, 9, 12, BM_ADD));
    ASSERT_TRUE(b.EventSelectRect(0, 9, 12, 3, 4, BM_SUB));
    EXPECT_TRUE(planeOf(*a.SelectImage()).v == planeOf(*b.SelectImage()).v);
    sRect r;
    ASSERT_TRUE(a.SelectImage()->findRect(r));
    EXPECT_EQ(r, (sRect{3, 4, 9, 12}));
    EXPECT_FALSE(a.SelectDisabled(0));
    EXPECT_EQ(a.SelectPreview(0)->getColor(0, 0), 0xFF000000u);
    EXPECT_TRUE(a.SelectOn(3, 4));
    EXPECT_FALSE(a.SelectOn(9, 4));
    EXPECT_FALSE(a.SelectOn(-1, 4));
    // Corners far outside are clipped.
    ASSERT_TRUE(a.EventSelectRect(0, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, BM_EQL));
    EXPECT_TRUE(a.SelectOn(0, 0));
    EXPECT_TRUE(a.SelectOn(19, 19));
}

TEST(TSelectMng, ShapesReplaceTheSelection) {
    TSelectMng s(40, 40);
    ASSERT_TRUE(s.EventSelectRect(0, 0, 0, 10, 10, BM_ADD));
    ASSERT_TRUE(s.EventSelectCircle(0, 30.0f, 30.0f, 4.0f, BM_ADD));
    EXPECT_FALSE(s.SelectOn(5, 5));
    EXPECT_TRUE(s.SelectOn(30, 30));
    EXPECT_FALSE(s.SelectOn(30, 36));
    const sPos tri[] = {{2, 2}, {20, 2}, {2, 20}};
    ASSERT_TRUE(s.EventSelectPoly(0, tri, 3, BM_EQL));
    EXPECT_TRUE(s.SelectOn(5, 5));
    EXPECT_FALSE(s.SelectOn(30, 30));
    ASSERT_TRUE(s.EventSelectLine(0, 0.0f, 35.0f, 39.0f, 35.0f, 4.0f, BM_EQL));
    EXPECT_TRUE(s.SelectOn(20, 35));
    EXPECT_FALSE(s.SelectOn(5, 5));
    ASSERT_TRUE(s.EventSelectAll(0));
    EXPECT_TRUE(s.SelectOn(0, 0));
    ASSERT_TRUE(s.EventSelectDisabled(0));
    EXPECT_FALSE(s.SelectOn(0, 0));
    EXPECT_TRUE(s.SelectDisabled(0));
    // Slots without image take no shapes.
    EXPECT_FALSE(s.EventSelectRect(1, 0, 0, 5, 5, BM_EQL));
    EXPECT_FALSE(s.EventSelectAll(32));
}

TEST(TSelectMng, StockCopiesTheSlotAndDisablesIt) {
    TSelectMng s(20, 20);
    ASSERT_TRUE(s.EventSelectRect(0, 2, 2, 6, 6, BM_EQL));
    ASSERT_TRUE(s.EventSelectStock(0));
    EXPECT_EQ(s.m_maxSelect, 1u);
    EXPECT_EQ(s.m_activeSelect, 0u);
    EXPECT_TRUE(s.SelectDisabled(0));
    EXPECT_FALSE(s.SelectOn(3, 3));
    EXPECT_FALSE(s.SelectDisabled(1));
    ASSERT_TRUE(s.EventSelectActive(1));
    EXPECT_TRUE(s.SelectOn(3, 3));
    EXPECT_FALSE(s.EventSelectActive(2));
    EXPECT_FALSE(s.EventSelectActive(-1));
    // Up to 32 slots; then nothing happens.
    for (int32_t i = 2; i < SELECT_SLOT_COUNT; ++i) ASSERT_TRUE(s.EventSelectStock(1)) << i;
    EXPECT_EQ(s.m_maxSelect, uint32_t(SELECT_SLOT_COUNT - 1));
    EXPECT_FALSE(s.EventSelectStock(1));
    EXPECT_EQ(s.m_maxSelect, uint32_t(SELECT_SLOT_COUNT - 1));
}

// Every slot holding an image follows the paper, stocked slots above the
// active one included; what overlaps is kept.
TEST(TSelectMng, ResizeReachesEveryStockedSlot) {
    TSelectMng s(20, 20);
    ASSERT_TRUE(s.EventSelectRect(0, 2, 2, 6, 6, BM_EQL));
    ASSERT_TRUE(s.EventSelectStock(0)); // slot 1 holds the rectangle, slot 0 active
    ASSERT_TRUE(s.EventSelectRect(0, 1, 1, 3, 3, BM_EQL));
    ASSERT_TRUE(s.EventSelectStock(0)); // slot 2
    s.Resize(50, 40);
    for (int32_t i = 0; i <= 2; ++i) {
        ASSERT_NE(s.m_select[size_t(i)].image, nullptr);
        EXPECT_EQ(s.m_select[size_t(i)].image->m_dwWidth, 50) << i;
        EXPECT_EQ(s.m_select[size_t(i)].image->m_dwHeight, 40) << i;
    }
    EXPECT_TRUE(s.SelectDisabled(0));
    ASSERT_TRUE(s.EventSelectActive(1));
    EXPECT_TRUE(s.SelectOn(3, 3));
    EXPECT_FALSE(s.SelectOn(45, 35));
    sRect r;
    ASSERT_TRUE(s.SelectImage()->findRect(r));
    EXPECT_EQ(r, (sRect{2, 2, 6, 6}));
    // A shape on the stocked slot now covers the new paper.
    ASSERT_TRUE(s.EventSelectAll(1));
    EXPECT_TRUE(s.SelectOn(49, 39));
}

// ======================================================================
// TAnts

TEST(TAnts, EdgesRunAlongTheSelectionBorder) {
    TChannel img(4, 4);
    img.PixelFill(0);
    img.fillBox(1, 1, 2, 2, 255);
    TAnts a;
    a.GetRegion(img);
    std::vector<TAntsBuf> want = {{1, 1, true},  {3, 1, true},  {1, 2, true},  {3, 2, true},
                                  {1, 1, false}, {2, 1, false}, {1, 3, false}, {2, 3, false}};
    EXPECT_EQ(a.m_antbuf, want);
    EXPECT_EQ(a.m_bufnum, 8);
    EXPECT_EQ(a.m_limitx, 4);
    EXPECT_EQ(a.m_limity, 4);

    // The image's own border closes a selection that touches it.
    TChannel corner(2, 2);
    corner.PixelFill(0);
    *corner.seek(1, 1) = 9;
    a.GetRegion(corner);
    want = {{1, 1, true}, {2, 1, true}, {1, 1, false}, {1, 2, false}};
    EXPECT_EQ(a.m_antbuf, want);
}

TEST(TAnts, DashesMoveWithThePhase) {
    TChannel img(3, 4);
    img.PixelFill(0);
    img.fillBox(2, 0, 1, 4, 255); // the last column, top to bottom
    TAnts a;
    a.GetRegion(img);
    a.SetPosition(1, 1, 0.0f, 2.0f);
    TMTC dc(12, 12);
    auto dash = [](int32_t p, int32_t phase) { return (p + phase) % 5 > 2 ? 0xFF000000u : 0xFFFFFFFFu; };
    for (const int32_t phase : {0, 1, 3}) {
        SCOPED_TRACE(phase);
        dc.PixelFill(0x12345678u);
        a.PutRegion(dc, phase);
        // The left border of column 2 at device x 2 * 2 + 1, the right border
        // (x = width) one pixel inside at 3 * 2 + 1 - 1; the dash position is
        // the row less the offset.
        for (int32_t y = 3; y <= 6; ++y) {
            EXPECT_EQ(dc.getColor(5, y), dash(y - 1, phase)) << y;
            EXPECT_EQ(dc.getColor(6, y), dash(y - 1, phase)) << y;
        }
        // The bottom border (y = height) one pixel inside: 4 * 2 + 1 - 1;
        // positions 4, 5, 6 along it.
        for (int32_t x = 5; x <= 7; ++x) EXPECT_EQ(dc.getColor(x, 8), dash(x - 1, phase)) << x;
        EXPECT_EQ(dc.getColor(4, 4), 0x12345678u);
    }
    // Nothing outside the device image, and a rotated view draws lines.
    a.SetPosition(100, 100, 0.0f, 1.0f);
    dc.PixelFill(0);
    a.PutRegion(dc, 0);
    EXPECT_FALSE(dc.findRect(*std::make_unique<sRect>()));
    a.SetPosition(0, 0, 0.5f, 2.0f);
    a.PutRegion(dc, 0);
    sRect r;
    EXPECT_TRUE(dc.findRect(r));
}
