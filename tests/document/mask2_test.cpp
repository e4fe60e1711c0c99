// Masks and the mask list. Combined, inverted, cut, trimmed, mirrored and
// applied masks are compared with plain per-pixel computations in paper
// coordinates.
#include "document/mask2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/halving.h"
#include "support/RecordingUiServices.h"

namespace {

using MaskPtr = CMaskMngr::MaskPtr;

// Bytes of a paper area: rect and a top-down array over it.
struct PaperBytes {
    // Half-open, x1 and y1 being one past the last pixel, and possibly negative, since masks may
    // stick out of the paper.
    sRect rect{};
    std::vector<uint8_t> v;
    PaperBytes() = default;
    explicit PaperBytes(const sRect& r) : rect(r), v(size_t(r.x1 - r.x0) * size_t(r.y1 - r.y0), 0) {}
    bool inside(int32_t x, int32_t y) const { return ptInRect(rect, {x, y}); }
    // Outside the rectangle a mask counts as 0. The reference computations rely on this to read
    // two areas of different extent without checks.
    uint8_t at(int32_t x, int32_t y) const {
        return inside(x, y) ? v[size_t(y - rect.y0) * size_t(rect.x1 - rect.x0) + size_t(x - rect.x0)] : 0;
    }
    // Unlike at(), this does not check: the caller must stay inside rect, or the index runs out of
    // the array.
    uint8_t& ref(int32_t x, int32_t y) {
        return v[size_t(y - rect.y0) * size_t(rect.x1 - rect.x0) + size_t(x - rect.x0)];
    }
};

// What a mask holds, in paper coordinates.
PaperBytes paperOf(const CMaskData& m) {
    // The rectangle comes from the mask itself, so the reads below stay inside it and do not meet
    // the -1 that getMaskValue gives outside, which the cast would turn into 255.
    sRect r;
    m.getMaskRect(r);
    PaperBytes p(r);
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x) p.ref(x, y) = uint8_t(m.getMaskValue(x, y));
    return p;
}

// Checks position as well as content: the same bytes at another place on the paper fail. An ASSERT
// here leaves this helper alone, and the calling test goes on.
void expectMaskHolds(const CMaskData& m, const PaperBytes& want) {
    ASSERT_TRUE(m.hasMask());
    sRect r;
    m.getMaskRect(r);
    ASSERT_EQ(r, want.rect);
    // viewPos is the paper's origin seen from inside the mask image, hence the negated corner: a
    // mask starting at paper (3, 2) has viewPos (-3, -2).
    EXPECT_EQ(m.viewPos, (TPoint{-want.rect.x0, -want.rect.y0}));
    // Both loops stop after five differences, so a mask that is wrong throughout does not flood
    // the output.
    int32_t bad = 0;
    for (int32_t y = r.y0; y < r.y1 && bad < 5; ++y)
        for (int32_t x = r.x0; x < r.x1 && bad < 5; ++x)
            if (m.getMaskValue(x, y) != want.at(x, y)) {
                ADD_FAILURE() << "paper (" << x << ", " << y << "): " << m.getMaskValue(x, y) << " want "
                              << int(want.at(x, y));
                ++bad;
            }
}

// Random bytes, about a third 0 and a third 255.
uint8_t randomByte(std::mt19937& rng) {
    // The extremes are favoured because 0 and 255 are where max, min and multiply have their
    // edges. The third case draws again and may also hit them.
    const uint32_t t = rng() % 3;
    return t == 0 ? 0 : (t == 1 ? 255 : uint8_t(rng()));
}

// A mask of w x h lying on the paper at rect (-viewPos, ...), random bytes
// in box (image coordinates), the rest 0; a whole-tile area of 255 stays
// an uncommitted background where it fits.
MaskPtr storedMask(std::mt19937& rng, int32_t w, int32_t h, const TPoint& viewPos, const sBox& box) {
    // Builds a mask in the order its parts depend on: pixels first, then uniform tiles dropped,
    // and last the reduced levels, which are computed from the full-size image.
    auto m = std::make_unique<CMaskData>(0, w, h);
    EXPECT_TRUE(m->hasMask());
    for (int32_t y = box.y; y < box.y + box.h; ++y)
        for (int32_t x = box.x; x < box.x + box.w; ++x) m->maskTC->setPixel(x, y, randomByte(rng));
    // Overwrites whatever random bytes the box put in this tile. Both limits are needed for the 64
    // x 64 area at x = 64 to lie wholly inside the image.
    if (w >= 128 && h >= 64) m->maskTC->fillArea(sBox{64, 0, 64, 64}, 255);
    m->maskTC->shrinkMemory();
    m->viewPos = viewPos;
    // The levels do not follow setPixel or fillArea by themselves in these tests; they are made
    // once the bytes are final.
    m->updateMipmap();
    return m;
}

// Fills the full channel, so a selection has no empty border and its whole rectangle takes part in
// the combination.
std::unique_ptr<TChannel> randomChannel(std::mt19937& rng, int32_t w, int32_t h) {
    auto c = std::make_unique<TChannel>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) *c->seek(x, y) = randomByte(rng);
    return c;
}

// The selection channel in paper coordinates: pos is the paper origin inside it.
PaperBytes paperOfChannel(const TChannel& c, const TPoint& pos) {
    // An 8 x 8 channel with pos (-3, -2) covers paper (3, 2) - (11, 10). The same sign rule holds
    // for a mask's viewPos.
    PaperBytes p(sRect{-pos.x, -pos.y, c.m_dwWidth - pos.x, c.m_dwHeight - pos.y});
    for (int32_t y = 0; y < c.m_dwHeight; ++y)
        for (int32_t x = 0; x < c.m_dwWidth; ++x) p.ref(x - pos.x, y - pos.y) = c.getColor(x, y);
    return p;
}

// The smallest rectangle around both, including the gap between disjoint ones; pixels in that gap
// belong to neither and read as 0.
sRect unionOf(const sRect& a, const sRect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The combine rules, one paper pixel at a time.
PaperBytes combineNaive(const PaperBytes& M, const PaperBytes& S, eMaskAddType t) {
    // M is the stored mask and S the selection, and the order matters: subtraction keeps M's
    // rectangle, and intersection is 0 outside M although its result spans the union.
    PaperBytes out;
    switch (t) {
    case matNew:
        return S;
    case matAdd:
        out = PaperBytes(unionOf(M.rect, S.rect));
        break;
    case matSub:
        out = PaperBytes(M.rect);
        break;
    case matAnd:
        out = PaperBytes(unionOf(M.rect, S.rect));
        break;
    }
    for (int32_t y = out.rect.y0; y < out.rect.y1; ++y)
        for (int32_t x = out.rect.x0; x < out.rect.x1; ++x) {
            // Widened to 32 bits so that the product fits. For m = 200 and s = 100, adding gives
            // 200, subtracting min(200, 155) = 155, and intersecting 20000 / 255 = 78, rounded
            // down.
            const uint32_t m = M.at(x, y), s = S.at(x, y);
            uint32_t v = 0;
            if (t == matAdd) v = std::max(m, s);
            if (t == matSub) v = std::min(m, 255 - s);
            if (t == matAnd) v = M.inside(x, y) ? m * s / 255 : 0;
            out.ref(x, y) = uint8_t(v);
        }
    return out;
}

class ScopedBlockAlloc {
public:
    // Puts another tile allocator in place for a scope. The destructor restores the previous one
    // even when a failed ASSERT returns early, so that later tests do not run without tiles.
    explicit ScopedBlockAlloc(TBlockAllocFunc fn) : m_prev(setBlockAllocFunc(fn)) {}
    ~ScopedBlockAlloc() { setBlockAllocFunc(m_prev); }

private:
    TBlockAllocFunc m_prev;
};

// Stands for memory running out: any tile asked for while this is installed is refused.
void* refuseTiles(size_t) {
    return nullptr;
}

// A list on a paper with masks titled A, B, C ... after the first one.
std::unique_ptr<CMaskMngr> listWith(int32_t count, const sSize& paper = {40, 30}) {
    auto list = std::make_unique<CMaskMngr>(nullptr, paper);
    // A new list already has one mask, and selecting the index just past the end appends another,
    // so this ends with count masks and the last one current.
    for (int32_t i = 1; i < count; ++i) list->setCurIndex(i);
    // One letter per mask lets a test read the order of the list as a string. The masks have no
    // image yet; tests that need one replace the entry.
    for (int32_t i = 0; i < count; ++i) list->getMask(i)->title = std::string(1, char('A' + i));
    return list;
}

} // namespace

// ======================================================================
// Combining

struct CombineCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    sSize maskSize;
    // The paper origin inside the mask image: (-4, -5) places the mask with its corner at paper
    // (4, 5).
    TPoint maskView;
    sSize selSize;
    // The paper origin inside the selection channel, with the same sign as maskView.
    TPoint selPos;
};

// One instance runs per geometry below, and the test body goes through the four combine types
// itself.
class CMaskMngrCombine : public testing::TestWithParam<CombineCase> {};

// Each of the four rules against the per-pixel reference, for overlapping,
// disjoint and nested rectangles, on 8 x 8 masks and on masks spanning
// several tiles (with uncommitted tiles of either background).
TEST_P(CMaskMngrCombine, MatchesThePerPixelRule) {
    const CombineCase& c = GetParam();
    ScopedUiServices ui;
    for (const eMaskAddType t : {matNew, matAdd, matSub, matAnd}) {
        SCOPED_TRACE(int(t));
        // Seeded from the type, so each type gets the same bytes on every run whatever ran before
        // it.
        std::mt19937 rng(uint32_t(t) * 31 + 5);
        CMaskMngr list(nullptr, {40, 40});
        // At most 70 columns are random. On the 150-wide mask this leaves tiles of plain 0 beside
        // the plain 255 one, so both kinds of uncommitted tile are combined.
        MaskPtr stored = storedMask(rng, c.maskSize.x, c.maskSize.y, c.maskView,
                                    sBox{0, 0, std::min(c.maskSize.x, 70), c.maskSize.y});
        ASSERT_TRUE(list.replaceMask(0, stored));
        // Read back from the list, since replaceMask takes the pointer by reference and the local
        // one must not be counted on afterwards.
        const PaperBytes M = paperOf(*list.getMask(0));
        auto sel = randomChannel(rng, c.selSize.x, c.selSize.y);
        const PaperBytes S = paperOfChannel(*sel, c.selPos);

        // createMask builds a separate mask and leaves the list alone; putting it in the list is a
        // step of its own, done by replaceMask.
        MaskPtr result = list.createMask(0, *sel, c.selSize, c.selPos, t);
        ASSERT_NE(result, nullptr);
        expectMaskHolds(*result, combineNaive(M, S, t));
        EXPECT_EQ(result->index, 0);
        // The result keeps the list position of the mask it came from but is a new mask with its
        // own identity.
        EXPECT_NE(result->uniqueID, list.getMask(0)->uniqueID);
        // The stored mask is left as it was.
        EXPECT_TRUE(paperOf(*list.getMask(0)).v == M.v);
        // Levels and the preview are made.
        ASSERT_EQ(result->getMipmapCount(), MASK_MIPMAP_COUNT);
        EXPECT_TRUE(result->previewTC->isEnable());
        EXPECT_TRUE(ui.ui.warnings.empty());
    }
}

// On paper, Disjoint puts the selection at (20, 1) - (28, 9), clear of the mask, so the union is
// 28 x 9. Tiled has the mask at (-10, 7) - (140, 97) and the selection at (30, -12) - (130, 58),
// so the two are offset from each other's tile borders.
INSTANTIATE_TEST_SUITE_P(Cases, CMaskMngrCombine,
                         testing::Values(CombineCase{"Overlapping", {8, 8}, {0, 0}, {8, 8}, {-3, -2}},
                                         CombineCase{"OverlappingUpLeft", {8, 8}, {-4, -5}, {8, 8}, {-1, 2}},
                                         CombineCase{"Disjoint", {8, 8}, {0, 0}, {8, 8}, {-20, -1}},
                                         CombineCase{"Same", {8, 8}, {2, 2}, {8, 8}, {2, 2}},
                                         CombineCase{"SelectionInside", {8, 8}, {0, 0}, {4, 3}, {-2, -3}},
                                         CombineCase{"MaskInside", {8, 8}, {-2, -2}, {14, 13}, {0, 1}},
                                         CombineCase{"Tiled", {150, 90}, {10, -7}, {100, 70}, {-30, 12}}),
                         [](const testing::TestParamInfo<CombineCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(CMaskMngr, SubtractAndIntersectNeedAStoredImage) {
    std::mt19937 rng(3);
    // The list's first mask has a caption but no image, which is the state these refusals are
    // about.
    CMaskMngr list(nullptr, {20, 20});
    auto sel = randomChannel(rng, 8, 8);
    EXPECT_EQ(list.createMask(0, *sel, {8, 8}, {0, 0}, matSub), nullptr);
    EXPECT_EQ(list.createMask(0, *sel, {8, 8}, {0, 0}, matAnd), nullptr);
    EXPECT_EQ(list.createMask(0, *sel, {8, 8}, {0, 0}, eMaskAddType(7)), nullptr);
    // Union onto nothing is the copy.
    MaskPtr add = list.createMask(0, *sel, {8, 8}, {-1, -2}, matAdd);
    ASSERT_NE(add, nullptr);
    // With nothing stored, the union is the selection's own rectangle, (1, 2) - (9, 10), and is
    // not widened to the paper.
    expectMaskHolds(*add, paperOfChannel(*sel, {-1, -2}));
}

TEST(CMaskMngr, SubtractingACoveringSelectionEmptiesTheMask) {
    std::mt19937 rng(4);
    CMaskMngr list(nullptr, {20, 20});
    MaskPtr stored = storedMask(rng, 8, 8, {-3, -3}, sBox{0, 0, 8, 8});
    ASSERT_TRUE(list.replaceMask(0, stored));
    TChannel all(12, 12);
    all.PixelFill(255);
    // The selection covers paper (0, 0) - (12, 12) and the mask (3, 3) - (11, 11), so each byte
    // becomes min(m, 255 - 255) = 0. The image keeps its 8 x 8 size, and emptiness shows only in
    // getMaskEnbRect finding no content.
    MaskPtr sub = list.createMask(0, all, {12, 12}, {0, 0}, matSub);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->maskTC->imageSize, (sSize{8, 8}));
    sRect r;
    EXPECT_FALSE(sub->getMaskEnbRect(r));
}

TEST(CMaskMngr, IntersectingADisjointSelectionGivesAnEmptyUnion) {
    std::mt19937 rng(5);
    CMaskMngr list(nullptr, {20, 20});
    MaskPtr stored = storedMask(rng, 8, 8, {0, 0}, sBox{0, 0, 8, 8});
    ASSERT_TRUE(list.replaceMask(0, stored));
    TChannel all(8, 8);
    all.PixelFill(255);
    // The selection starts at paper x = 10, two columns right of the mask's end. The result still
    // spans both, 18 x 8, though no pixel can be set.
    MaskPtr a = list.createMask(0, all, {8, 8}, {-10, 0}, matAnd);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->maskTC->imageSize, (sSize{18, 8}));
    sRect r;
    EXPECT_FALSE(a->getMaskEnbRect(r));
}

// A tile that cannot be had must not leave a mask with parts of the
// selection missing.
TEST(CMaskMngr, CreateMaskFailsWhenTilesCannotBeHad) {
    ScopedUiServices ui;
    std::mt19937 rng(6);
    CMaskMngr list(nullptr, {20, 20});
    // Made before the allocator is replaced, so the failures below come from the new masks and not
    // from the stored one.
    MaskPtr stored = storedMask(rng, 8, 8, {0, 0}, sBox{0, 0, 8, 8});
    ASSERT_TRUE(list.replaceMask(0, stored));
    const PaperBytes before = paperOf(*list.getMask(0));
    auto sel = randomChannel(rng, 8, 8);
    {
        ScopedBlockAlloc refuse(refuseTiles);
        for (const eMaskAddType t : {matNew, matAdd, matSub, matAnd})
            EXPECT_EQ(list.createMask(0, *sel, {8, 8}, {-2, -2}, t), nullptr) << int(t);
        MaskPtr old;
        // A failed replacement must leave the list's entry in place; the count and the bytes are
        // compared after the scope.
        EXPECT_FALSE(list.replaceMask(0, *sel, {8, 8}, {0, 0}, old, matNew));
        EXPECT_EQ(list.duplicateMask(0), -1);
    }
    EXPECT_TRUE(ui.ui.warnings.empty()) << "the caller decides what to show";
    EXPECT_EQ(list.getMaskCount(), 1);
    EXPECT_TRUE(paperOf(*list.getMask(0)).v == before.v);
    // And with tiles again it works.
    EXPECT_NE(list.createMask(0, *sel, {8, 8}, {-2, -2}, matAdd), nullptr);
}

TEST(CMaskMngr, ReplaceMaskKeepsTheTitleAndTrimsAUnion) {
    std::mt19937 rng(7);
    CMaskMngr list(nullptr, {20, 20});
    list.getMask(0)->title = "sel";
    TChannel box(4, 4);
    box.PixelFill(255);
    MaskPtr old;
    // This overload combines the selection with the stored mask and keeps the entry's title. The
    // mask it displaced is handed out through old, as undo would need.
    ASSERT_TRUE(list.replaceMask(0, box, {4, 4}, {-2, -2}, old, matNew));
    ASSERT_NE(old, nullptr);
    EXPECT_FALSE(old->hasMask());
    EXPECT_EQ(list.getMask(0)->title, "sel");
    // A union reaching beyond the paper is trimmed to its content, at least
    // the paper's size.
    ASSERT_TRUE(list.replaceMask(0, box, {4, 4}, {-30, -2}, old, matAdd));
    const CMaskData* m = list.getMask(0);
    sRect r;
    m->getMaskRect(r);
    // The union is (2, 2) - (34, 6), 32 x 4. Its width exceeds the paper's 20 and stays, while its
    // height is brought up to 20, giving y from 2 to 22.
    EXPECT_EQ(r, (sRect{2, 2, 34, 22}));
    EXPECT_EQ(m->getMaskValue(30, 3), 255);
    EXPECT_EQ(m->getMaskValue(3, 3), 255);
    EXPECT_EQ(m->title, "sel");
}

TEST(CMaskMngr, BindMaskCombinesOrCopies) {
    std::mt19937 rng(8);
    auto list = listWith(3);
    MaskPtr a = storedMask(rng, 8, 8, {1, 1}, sBox{0, 0, 8, 8});
    MaskPtr b = storedMask(rng, 8, 8, {-3, 0}, sBox{0, 0, 8, 8});
    // Taken before the masks are passed to the list, because a and b cannot be relied on after
    // that.
    const PaperBytes A = paperOf(*a), B = paperOf(*b);
    a->title = "A";
    b->title = "B";
    ASSERT_TRUE(list->replaceMask(0, a));
    ASSERT_TRUE(list->replaceMask(1, b));
    MaskPtr old;
    // Subtraction and intersection need an image at the destination.
    EXPECT_FALSE(list->bindMask(2, 0, old, matSub));
    EXPECT_FALSE(list->bindMask(2, 0, old, matAnd));
    // The first index is the destination and the second the source, so here the image-less mask 2
    // is the source and the call is refused even for a plain copy.
    EXPECT_FALSE(list->bindMask(0, 2, old, matNew)); // no source image
    ASSERT_TRUE(list->bindMask(2, 0, old, matAdd));  // a copy
    EXPECT_EQ(list->getMask(2)->title, "C");
    expectMaskHolds(*list->getMask(2), A);
    ASSERT_TRUE(list->bindMask(1, 0, old, matAnd));
    EXPECT_EQ(list->getMask(1)->title, "B");
    // The destination B takes the part of the stored mask in the rule, so the result is 0 wherever
    // B has no pixel.
    expectMaskHolds(*list->getMask(1), combineNaive(B, A, matAnd));
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(paperOf(*old).v == B.v);
}

// ======================================================================
// The list

TEST(CMaskMngr, StartsWithOneEmptyCaptionedMask) {
    CMaskMngr list(nullptr, {30, 20});
    EXPECT_EQ(list.getMaskCount(), 1);
    EXPECT_EQ(list.curIndex, 0);
    ASSERT_TRUE(list.hasActiveMask());
    EXPECT_FALSE(list.getActiveMask()->hasMask());
    EXPECT_EQ(list.getActiveMask()->title, "マスク1");
    EXPECT_EQ(list.totalNum, 1);
    EXPECT_EQ(list.findLastIndexMaskImage(), -1);
    EXPECT_EQ(list.getMaskValue(0, 0, 0), 0);
}

// The index equal to the count adds a mask and selects it. Others out of range change nothing, and
// the return value is the index still current.
TEST(CMaskMngr, SetCurIndexAppendsAtTheEndOnly) {
    CMaskMngr list(nullptr, {30, 20});
    EXPECT_EQ(list.setCurIndex(1), 1);
    EXPECT_EQ(list.getMaskCount(), 2);
    EXPECT_EQ(list.setCurIndex(5), 1);
    EXPECT_EQ(list.setCurIndex(-1), 1);
    EXPECT_EQ(list.getMaskCount(), 2);
    EXPECT_EQ(list.setCurIndex(0), 0);
}

TEST(CMaskMngr, InsertGivesTheNextDefaultCaption) {
    CMaskMngr list(nullptr, {30, 20});
    // A negative index inserts at the front. The caption follows a running number and not the
    // position, so the new first mask is number 2 and the older one moves to index 1.
    EXPECT_EQ(list.insertMask(-1), 0);
    EXPECT_EQ(list.getMask(0)->title, "マスク2");
    EXPECT_EQ(list.getMask(1)->title, "マスク1");
    EXPECT_EQ(list.getMask(1)->index, 1);
    // An index equal to the count appends; one further out is refused with -1 and leaves the list
    // as it was.
    EXPECT_EQ(list.insertMask(2), 2);
    EXPECT_EQ(list.insertMask(9), -1);
    EXPECT_EQ(list.getMaskCount(), 3);
    EXPECT_EQ(list.resetTotalNum(0), 3);
    MaskPtr none;
    EXPECT_EQ(list.insertMask(0, std::move(none)), -1);
}

TEST(CMaskMngr, DuplicateLeavesTheCopyBelowItsSource) {
    std::mt19937 rng(9);
    auto list = listWith(4);
    MaskPtr m = storedMask(rng, 8, 8, {2, 2}, sBox{0, 0, 8, 8});
    m->title = "C";
    const PaperBytes C = paperOf(*m);
    ASSERT_TRUE(list->replaceMask(2, m));
    // The counter holds the next identity to be given, so the copy must receive exactly this value
    // and the counter move on by one.
    const int32_t idBefore = maskUniqueIDCounter();
    const int32_t sourceID = list->getMask(2)->uniqueID;
    EXPECT_EQ(list->duplicateMask(2), 2);
    ASSERT_EQ(list->getMaskCount(), 5);
    // The copy takes index 2 and pushes its source to 3. Identity tells them apart, as title and
    // bytes are equal.
    EXPECT_EQ(list->getMask(3)->uniqueID, sourceID);
    EXPECT_EQ(list->getMask(2)->uniqueID, idBefore);
    EXPECT_EQ(maskUniqueIDCounter(), idBefore + 1);
    EXPECT_EQ(list->getMask(2)->title, "C");
    expectMaskHolds(*list->getMask(2), C);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(list->getMask(i)->index, i);
    EXPECT_EQ(list->findLastIndexMaskImage(), 3);
}

TEST(CMaskMngr, MoveRemoveDeleteAndCopy) {
    auto list = listWith(4);
    // The first argument is the destination and the second the source: C goes from 2 to the front
    // and ABCD becomes CABD. Moving onto itself or from past the end gives -1.
    EXPECT_EQ(list->moveMask(0, 2), 0);
    std::string order;
    for (int32_t i = 0; i < 4; ++i) order += list->getMask(i)->title;
    EXPECT_EQ(order, "CABD");
    EXPECT_EQ(list->moveMask(1, 1), -1);
    EXPECT_EQ(list->moveMask(1, 4), -1);

    MaskPtr old;
    // Deleting empties the entry but keeps its place and title. The replacement has a new
    // identity, so it is not mistaken for the mask handed out in old.
    ASSERT_TRUE(list->deleteMask(1, old));
    EXPECT_EQ(old->title, "A");
    EXPECT_EQ(list->getMask(1)->title, "A");
    EXPECT_FALSE(list->getMask(1)->hasMask());
    EXPECT_NE(list->getMask(1)->uniqueID, old->uniqueID);

    list->setCurIndex(3);
    // Removing takes the entry out, and as the current index 3 would then lie past the end, it
    // falls back to 2.
    ASSERT_TRUE(list->removeMask(3, old));
    EXPECT_EQ(old->title, "D");
    EXPECT_EQ(list->getMaskCount(), 3);
    EXPECT_EQ(list->curIndex, 2);

    // The list is now C, A, B. Copying from 2 to 0 brings the title along, unlike bindMask, which
    // keeps the destination's.
    ASSERT_TRUE(list->copyMask(0, 2, old));
    EXPECT_EQ(old->title, "C");
    EXPECT_EQ(list->getMask(0)->title, "B");
    EXPECT_FALSE(list->copyMask(0, 7, old));

    list->deleteAll();
    EXPECT_EQ(list->getMaskCount(), 0);
    EXPECT_EQ(list->curIndex, -1);
    EXPECT_FALSE(list->hasMask());
    EXPECT_FALSE(list->hasActiveMask());
}

TEST(CMaskMngr, RectanglesAndExtendedSizes) {
    CMaskMngr list(nullptr, {20, 10});
    list.setCurIndex(1);
    auto inside = std::make_unique<CMaskData>(0, 20, 10);
    auto outside = std::make_unique<CMaskData>(1, 8, 8);
    outside->viewPos = {3, -5}; // covers paper (-3, 5) - (5, 13)
    ASSERT_TRUE(list.replaceMask(0, inside));
    ASSERT_TRUE(list.replaceMask(1, outside));
    sRect r;
    EXPECT_TRUE(list.getMaskRect(list.getMask(0), r));
    // False means that the mask is not wholly on the paper: here it begins at x = -3 and ends at y
    // = 13 on a paper 10 high. The rectangle is filled in all the same.
    EXPECT_FALSE(list.getMaskRect(list.getMask(1), r));
    EXPECT_EQ(r, (sRect{-3, 5, 5, 13}));
    EXPECT_FALSE(list.hasExtendSize(0, {20, 10}));
    EXPECT_TRUE(list.hasExtendSize(1, {20, 10}));
    EXPECT_TRUE(list.hasExtendSize(-1, {20, 10})); // current: 1
    sRect all{0, 0, 1, 1};
    // The return value is 2, one for each mask holding an image, and the rectangle encloses them
    // both.
    EXPECT_EQ(list.findMaxRect(all), 2);
    EXPECT_EQ(all, (sRect{-3, 0, 20, 13}));
}

// ======================================================================
// Reshaping

TEST(CMaskMngr, InvertMaskExCoversThePaperAndTheOldArea) {
    std::mt19937 rng(10);
    CMaskMngr list(nullptr, {20, 16});
    MaskPtr m = storedMask(rng, 10, 10, {5, -2}, sBox{0, 0, 10, 10}); // sticks out on the left
    m->title = "inv";
    const PaperBytes before = paperOf(*m);
    ASSERT_TRUE(list.replaceMask(0, m));
    MaskPtr old;
    ASSERT_TRUE(list.invertMaskEx(0, old));
    ASSERT_NE(old, nullptr);
    // The mask lies at (-5, 2) - (5, 12), so the result is its union with the paper. Pixels the
    // old mask did not cover read as 0 and therefore become 255.
    PaperBytes want(sRect{-5, 0, 20, 16});
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = -5; x < 20; ++x) want.ref(x, y) = uint8_t(255 - before.at(x, y));
    expectMaskHolds(*list.getMask(0), want);
    EXPECT_EQ(list.getMask(0)->title, "inv");
    // Inside the paper it inverts in place.
    auto in = std::make_unique<CMaskData>(0, 20, 16);
    ASSERT_TRUE(list.replaceMask(0, in));
    MaskPtr none;
    ASSERT_TRUE(list.invertMaskEx(0, none));
    // No new mask was needed, so there is no old one to hand out; callers must allow for a null
    // here despite success.
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(list.getMask(0)->getMaskValue(7, 7), 255);
    EXPECT_EQ(list.getMask(0)->getMaskValue(1, 1, 3), 255); // level 3 is 3 x 2
    // Nothing to invert.
    EXPECT_FALSE(list.invertMaskEx(1, none));
    list.setCurIndex(1);
    EXPECT_FALSE(list.invertMask(1));
}

TEST(CMaskMngr, CutOutsideKeepsThePartOnThePaper) {
    std::mt19937 rng(11);
    CMaskMngr list(nullptr, {20, 16});
    MaskPtr m = storedMask(rng, 30, 30, {5, 5}, sBox{0, 0, 30, 30});
    const PaperBytes before = paperOf(*m);
    ASSERT_TRUE(list.replaceMask(0, m));
    MaskPtr old;
    ASSERT_TRUE(list.cutOutside(0, old));
    // The mask covers (-5, -5) - (25, 25), and what remains is exactly the paper, with viewPos
    // back at (0, 0).
    PaperBytes want(sRect{0, 0, 20, 16});
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x) want.ref(x, y) = before.at(x, y);
    expectMaskHolds(*list.getMask(0), want);
    // False here means there was nothing to change, not that an operation went wrong.
    EXPECT_FALSE(list.cutOutside(0, old)); // now inside the paper
    EXPECT_FALSE(list.shrinkSize(0, old));
}

TEST(CMaskMngr, ShrinkSizeTrimsToTheContent) {
    CMaskMngr list(nullptr, {20, 16});
    auto m = std::make_unique<CMaskData>(0, 60, 40);
    m->viewPos = {20, 10};                       // covers paper (-20, -10) - (40, 30)
    m->maskTC->fillArea(sBox{5, 8, 30, 6}, 200); // paper (-15, -2) - (15, 4)
    m->maskTC->setPixel(44, 30, 99);             // paper (24, 20)
    // Two separate marks, a block and a lone pixel, make the content's bounds depend on both. The
    // pixel at (24, 20) sets the far edge to (25, 21).
    const PaperBytes before = paperOf(*m);
    ASSERT_TRUE(list.replaceMask(0, m));
    MaskPtr old;
    ASSERT_TRUE(list.shrinkSize(0, old));
    const CMaskData* n = list.getMask(0);
    sRect r;
    n->getMaskRect(r);
    // The content spans (-15, -2) - (25, 21): 40 x 23, larger than the paper.
    EXPECT_EQ(r, (sRect{-15, -2, 25, 21}));
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x)
            ASSERT_EQ(n->getMaskValue(x, y), before.at(x, y)) << x << "," << y;
    // An empty mask beyond the paper is cut to the paper.
    auto empty = std::make_unique<CMaskData>(0, 60, 40);
    empty->viewPos = {20, 10};
    ASSERT_TRUE(list.replaceMask(0, empty));
    ASSERT_TRUE(list.shrinkSize(0));
    n->getMaskRect(r);
    list.getMask(0)->getMaskRect(r);
    EXPECT_EQ(r, (sRect{0, 0, 20, 16}));
}

// ======================================================================
// The mask itself

TEST(CMaskData, ValuesOutsideTheImage) {
    CMaskData m(0, 10, 8);
    m.viewPos = {2, 1};
    m.maskTC->fillArea(sBox{0, 0, 10, 8}, 77);
    m.updateMipmap();
    EXPECT_EQ(m.getMaskValue(-2, -1), 77);
    // The form without a level tells outside from unselected by returning -1, while the form with
    // a level gives 0 for both. A mask without image behaves like the outside in each form.
    EXPECT_EQ(m.getMaskValue(-3, 0), -1);
    EXPECT_EQ(m.getMaskValue(8, 0), -1);
    EXPECT_EQ(m.getMaskValue(-3, 0, 0), 0);
    EXPECT_EQ(m.getMaskValue(-2, -1, 0), 77);
    EXPECT_EQ(m.getMaskValue(0, 0, 1), 77);
    // Levels that do not exist read as 0 instead of reaching past the level array.
    EXPECT_EQ(m.getMaskValue(0, 0, 5), 0);
    EXPECT_EQ(m.getMaskValue(0, 0, -1), 0);
    CMaskData none(0);
    EXPECT_EQ(none.getMaskValue(0, 0), -1);
    EXPECT_EQ(none.getMaskValue(0, 0, 0), 0);
    EXPECT_EQ(none.calcMemSize(), 0u);
    EXPECT_EQ(none.getMipmapMask(0), nullptr);
}

TEST(CMaskData, LevelOriginsRoundTheMagnitudeUp) {
    CMaskData m(0, 100, 100);
    m.viewPos = {5, -5};
    EXPECT_EQ(m.getViewX(0), 5);
    // 5 / 2 = 2.5 goes to 3 and -5 / 2 to -3, away from zero for either sign. At level 4, 5 / 16
    // still gives 1, so a shifted mask does not fall back to origin 0.
    EXPECT_EQ(m.getViewX(1), 3);
    EXPECT_EQ(m.getViewY(1), -3);
    EXPECT_EQ(m.getViewX(2), 2);
    EXPECT_EQ(m.getViewY(4), -1);
    EXPECT_EQ(m.getViewX(9), 1); // clamped to level 4
    // Sizes round up at each halving: 100, 50, 25, 13, 7. The tile side halves too, from 64 to 4
    // at level 4, so a tile covers the same part of the mask on each level.
    EXPECT_EQ(m.getMipmapMask(4)->imageSize, (sSize{7, 7}));
    EXPECT_EQ(m.getMipmapMask(4)->BLOCK_UNIT, 4);
}

// Each level's byte is the bitwise or of the 2 x 2 bytes below it, so any
// selected byte leaves a trace.
TEST(CMaskData, UpdateMipmapHalvesEveryLevel) {
    std::mt19937 rng(12);
    MaskPtr m = storedMask(rng, 200, 150, {0, 0}, sBox{3, 70, 120, 60});
    // A whole tile of one value that is neither 0 nor 255, so halving must carry a tile's
    // background value through and not just its stored bytes.
    m->maskTC->fillArea(sBox{128, 64, 64, 64}, 9);
    m->maskTC->shrinkMemory();
    ASSERT_TRUE(m->updateMipmap());
    for (int32_t n = 1; n < MASK_MIPMAP_COUNT; ++n) {
        const CBlockVCH& lo = *m->getMipmapMask(n - 1);
        const CBlockVCH& up = *m->getMipmapMask(n);
        EXPECT_EQ(up.imageSize, (sSize{(lo.imageSize.x + 1) / 2, (lo.imageSize.y + 1) / 2}));
        // Compares the complete 2 x 2 groups. Where a side is odd, as 75 from 150, the last row
        // has no partner and is left out.
        for (int32_t y = 0; y < lo.imageSize.y / 2; ++y)
            for (int32_t x = 0; x < lo.imageSize.x / 2; ++x) {
                // Bytes 1, 0, 0 and 128 give 129, where an average would give 32 and could drop a
                // faint pixel altogether.
                const uint32_t want = lo.getColor(2 * x, 2 * y) | lo.getColor(2 * x + 1, 2 * y) |
                                      lo.getColor(2 * x, 2 * y + 1) | lo.getColor(2 * x + 1, 2 * y + 1);
                ASSERT_EQ(up.getColor(x, y), want) << "level " << n << " (" << x << ", " << y << ")";
            }
    }
    EXPECT_GT(m->calcMemSize(), 0u);
}

TEST(CMaskData, EffectMaskWeightsByTheByte) {
    CMaskData m(0, 4, 4);
    m.maskTC->setPixel(1, 1, 128);
    m.maskTC->setPixel(2, 2, 255);
    for (uint32_t a : {0u, 1u, 100u, 254u, 255u}) {
        // The product is divided by 255 and rounded down: 100 * 128 / 255 = 50, and 1 becomes 0. A
        // byte of 255 returns the weight unchanged.
        EXPECT_EQ(m.effectMask(1, 1, a), a * 128 / 255) << a;
        EXPECT_EQ(m.effectMask(2, 2, a), a) << a;
        EXPECT_EQ(m.effectMaskNC(0, 0, a), 0u);
    }
    // Coordinates outside the image weigh 0. effectMaskNC is called above with a position inside
    // the mask.
    EXPECT_EQ(m.effectMask(4, 0, 255), 0u);
    EXPECT_EQ(m.effectMask(-1, 0, 255), 0u);
}

TEST(CMaskData, CopyToAndEffectToFollowThePaperPosition) {
    std::mt19937 rng(13);
    MaskPtr m = storedMask(rng, 70, 50, {4, -3}, sBox{0, 0, 70, 50});
    const PaperBytes P = paperOf(*m);
    // copyTo: a layer whose origin lies at paper (10, 2); alpha := mask or 0.
    CBlockVMTC layer(90, 60);
    layer.fillImageAll(0xFF112233u);
    // Layer pixel (0, 0) is paper (10, 2). copyTo replaces the alpha, so a layer pixel beyond the
    // mask goes from 255 to 0.
    ASSERT_TRUE(m->copyTo(layer, TPoint{10, 2}));
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 90; ++x)
            ASSERT_EQ(layer.getColor(x, y) >> 24, P.at(x + 10, y + 2)) << x << "," << y;
    CBlockVMTC far(10, 10);
    // No overlap at all is reported as false.
    EXPECT_FALSE(m->copyTo(far, TPoint{500, 500}));
    EXPECT_EQ(far.getColor(3, 3) >> 24, 0u);
    // effectTo: a plain image at the paper origin; outside the mask alpha stays.
    TMTC img(80, 50);
    img.PixelFill(0xC8405060u);
    // effectTo multiplies instead: alpha 200 under a mask byte of 128 becomes 25600 / 255 = 100.
    // Outside the mask, alpha keeps its 200, the opposite of copyTo.
    ASSERT_TRUE(m->effectTo(img));
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            const uint32_t want = P.inside(x, y) ? 200u * P.at(x, y) / 255 : 200u;
            ASSERT_EQ(img.getColor(x, y) >> 24, want) << x << "," << y;
        }
    // A mask without image restricts nothing.
    CMaskData none(0);
    TMTC keep(3, 3);
    keep.PixelFill(0x80FFFFFFu);
    EXPECT_TRUE(none.effectTo(keep));
    EXPECT_TRUE(none.copyTo(far, TPoint{0, 0}));
    EXPECT_EQ(keep.getColor(1, 1), 0x80FFFFFFu);
}

TEST(CMaskData, FromLayerPixels) {
    TMTC img(6, 4);
    img.PixelFill(0x80FFFFFFu);
    // An opaque black pixel among half-transparent white ones separates the two sources: by alpha
    // it is the strongest, by brightness the weakest.
    img.pixelAt(1, 1)->all = 0xFF000000u;
    CMaskData m(0);
    ASSERT_TRUE(m.createMaskFromLayerMask(img));
    EXPECT_EQ(m.maskTC->imageSize, (sSize{6, 4}));
    EXPECT_EQ(m.getMaskValue(0, 0), 0x80);
    EXPECT_EQ(m.getMaskValue(1, 1), 0xFF);
    // White at alpha 0x80 gives 0x80 and opaque black gives 0, so brightness and alpha both count.
    ASSERT_TRUE(m.createMaskFromValue(img, false));
    EXPECT_EQ(m.getMaskValue(0, 0), 0x80);
    EXPECT_EQ(m.getMaskValue(1, 1), 0);
    // Places the image at (2, 1), so its black pixel (1, 1) lands on (3, 2). With the last
    // argument true black gives 255, and (0, 0) lies before the image and stays 0.
    ASSERT_TRUE(m.createMaskFromValueBefore5507(img, TPoint{2, 1}, true));
    EXPECT_EQ(m.getMaskValue(3, 2), 0xFF);
    EXPECT_EQ(m.getMaskValue(0, 0), 0);
    CBlockVMTC layer(5, 5);
    layer.PixelFill(0x40000000u);
    ASSERT_TRUE(m.createMaskFromLayerMaskBefore5507(layer));
    EXPECT_EQ(m.getMaskValue(4, 4), 0x40);
    EXPECT_EQ(m.getMaskValue(1, 1, 2), 0x40); // level 2 is 2 x 2
}

TEST(CMaskData, CopyHasANewIdentity) {
    std::mt19937 rng(14);
    MaskPtr m = storedMask(rng, 90, 70, {-1, 2}, sBox{0, 0, 90, 70});
    m->title = "t";
    m->index = 4;
    // Without a preview here, the comparison of the copied preview at the end would have nothing
    // to compare.
    m->makePreview(90, 70);
    CMaskData c(*m);
    EXPECT_NE(c.uniqueID, m->uniqueID);
    EXPECT_EQ(c.index, 4);
    EXPECT_EQ(c.title, "t");
    expectMaskHolds(c, paperOf(*m));
    // The reduced levels are part of the copy, which can be read without calling updateMipmap on
    // it.
    for (int32_t n = 1; n < MASK_MIPMAP_COUNT; ++n)
        EXPECT_EQ(c.getMaskValue(5, 5, n), m->getMaskValue(5, 5, n));
    ASSERT_TRUE(c.previewTC->isEnable());
    EXPECT_EQ(c.previewTC->m_dwWidth, m->previewTC->m_dwWidth);
    EXPECT_EQ(c.previewTC->getColor(3, 3), m->previewTC->getColor(3, 3));
}

TEST(CMaskData, PreviewIsFittedToThePaper) {
    struct Case {
        int32_t w, h, maxW, maxH, pw, ph;
    };
    // The side that limits the scale fills its maximum and the other follows, rounded down but at
    // least 1: 30 x 20 in 10 x 10 gives 10 x 6, and 1 x 100 keeps a width of 1.
    const Case cases[] = {{100, 50, 64, 64, 64, 32}, {50, 100, 64, 64, 32, 64}, {1, 100, 64, 64, 1, 64},
                          {100, 1, 64, 64, 64, 1},   {64, 64, 48, 48, 48, 48},  {30, 20, 10, 10, 10, 6}};
    for (const Case& c : cases) {
        CMaskData m(0, c.w, c.h);
        ASSERT_TRUE(m.makePreview(c.w, c.h, c.maxW, c.maxH));
        EXPECT_EQ(m.previewTC->m_dwWidth, c.pw) << c.w << "x" << c.h;
        EXPECT_EQ(m.previewTC->m_dwHeight, c.ph) << c.w << "x" << c.h;
    }
    // A preview of the right size is not cleared again.
    CMaskData none(0);
    ASSERT_TRUE(none.makePreview(20, 10, 8, 8));
    EXPECT_EQ(none.previewTC->getColor(0, 0), 0u);
    // Marks the preview by hand. If the second call cleared or rebuilt the image, the mark would
    // be gone.
    none.previewTC->pixelAt(0, 0)->all = 0x11223344u;
    ASSERT_TRUE(none.makePreview(20, 10, 8, 8));
    EXPECT_EQ(none.previewTC->getColor(0, 0), 0x11223344u);
    EXPECT_FALSE(none.makePreview(0, 10, 8, 8));
    // A full mask shows white.
    CMaskData full(0, 200, 100);
    full.maskTC->fillArea(sBox{0, 0, 200, 100}, 255);
    full.updateMipmap();
    ASSERT_TRUE(full.makePreview(200, 100, 64, 64));
    // Compares the colour without the alpha byte.
    EXPECT_EQ(full.previewTC->getColor(10, 10) & 0xFFFFFFu, 0xFFFFFFu);
}

// ======================================================================
// Rescaling

TEST(CMaskMngr, RescaledMasksFollowThePaper) {
    CMaskMngr list(nullptr, {40, 30});
    list.setCurIndex(1);
    list.setCurIndex(2);
    auto m = std::make_unique<CMaskData>(0, 40, 30);
    // Rescaling must move the mask as well as resize it: doubling the paper turns (-4, 6) into
    // (-8, 12), and halving it gives (-2, 3).
    m->viewPos = {-4, 6};
    m->title = "s";
    // Covers (8, 8) - (24, 20), which becomes (16, 16) - (48, 40) when doubled and (4, 4) - (12,
    // 10) when halved. The points probed below lie well away from these edges, as the two methods
    // may differ there.
    m->maskTC->fillArea(sBox{8, 8, 16, 12}, 255);
    ASSERT_TRUE(list.replaceMask(1, m));
    list.getMask(0)->title = "empty";
    for (const int32_t method : {1, 2}) {
        SCOPED_TRACE(method);
        MaskPtr big = list.makeResizeMask(1, {80, 60}, method);
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(big->maskTC->imageSize, (sSize{80, 60}));
        EXPECT_EQ(big->viewPos, (TPoint{-8, 12}));
        EXPECT_EQ(big->title, "s");
        // The inside of the box stays selected, far outside stays empty.
        EXPECT_EQ(big->maskTC->getColor(30, 25), 255u);
        EXPECT_EQ(big->maskTC->getColor(70, 55), 0u);
        MaskPtr small = list.makeResizeMask(1, {20, 15}, method);
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(small->maskTC->imageSize, (sSize{20, 15}));
        EXPECT_EQ(small->viewPos, (TPoint{-2, 3}));
        EXPECT_EQ(small->maskTC->getColor(8, 7), 255u);
        // A mask without image stays without, with its title.
        MaskPtr none = list.makeResizeMask(0, {80, 60}, method);
        ASSERT_NE(none, nullptr);
        EXPECT_FALSE(none->hasMask());
        EXPECT_EQ(none->title, "empty");
    }
    // An unknown method and an index past the list both give null and no unscaled copy.
    EXPECT_EQ(list.makeResizeMask(1, {80, 60}, 3), nullptr);
    EXPECT_EQ(list.makeResizeMask(7, {80, 60}, 1), nullptr);

    // Makes a second list for the new paper size, with the current index and the image-less masks
    // carried over, and leaves the source list as it was.
    auto copy = makeResizeMaskMngrHQ(list, {20, 15});
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getMaskCount(), 3);
    EXPECT_EQ(copy->curIndex, list.curIndex);
    EXPECT_EQ(copy->paperSize(), (sSize{20, 15}));
    EXPECT_EQ(copy->getMask(1)->maskTC->imageSize, (sSize{20, 15}));
    EXPECT_EQ(copy->getMask(2)->index, 2);
    EXPECT_NE(makeResizeMaskMngrOld(list, {20, 15}), nullptr);

    // This one changes the list itself, so it comes after the checks that need the original sizes.
    ASSERT_TRUE(list.changeResolutionOld({80, 60}));
    EXPECT_EQ(list.getMask(1)->maskTC->imageSize, (sSize{80, 60}));
    EXPECT_EQ(list.getMaskCount(), 3);
}

// ======================================================================
// Mirroring and captions

TEST(flipMask, MirrorsThePartInsideTheRectangle) {
    std::mt19937 rng(15);
    for (const bool lr : {true, false}) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(testing::Message() << "lr " << lr << " in place " << inPlace);
            MaskPtr src = storedMask(rng, 150, 140, {3, -2}, sBox{0, 0, 150, 140});
            const PaperBytes before = paperOf(*src);
            // Starts equal to the source, so that pixels outside the rectangle can be expected
            // unchanged whether or not the mirror works in place.
            MaskPtr copy = std::make_unique<CMaskData>(*src);
            CMaskData& dst = inPlace ? *src : *copy;
            const sRect r{7, 20, 101, 90}; // not on tile borders
            // The rectangle is 94 x 70. The work channel spans it in the mirrored direction, 100
            // or 80, but not in the other, where it has 64, so it cannot hold the whole rectangle
            // at once.
            TChannel band(lr ? 100 : 64, lr ? 64 : 80);
            ASSERT_TRUE(lr ? flipMaskLR(dst, *src, band, r) : flipMaskTB(dst, *src, band, r));
            const PaperBytes after = paperOf(dst);
            for (int32_t y = before.rect.y0; y < before.rect.y1; ++y)
                for (int32_t x = before.rect.x0; x < before.rect.x1; ++x) {
                    uint8_t want = before.at(x, y);
                    // Mirrored within the rectangle, not the mask: left to right, x = 7 takes its
                    // byte from x = 100 and the reverse; top to bottom, y = 20 takes it from y =
                    // 89.
                    if (ptInRect(r, {x, y}))
                        want = lr ? before.at(r.x1 - 1 - (x - r.x0), y) : before.at(x, r.y1 - 1 - (y - r.y0));
                    ASSERT_EQ(after.at(x, y), want) << x << "," << y;
                }
        }
    }
    CMaskData a(0, 10, 10), none(0);
    TChannel small(4, 4);
    // A row of 8 does not fit a channel 4 wide, so the flip is refused. The next call has room
    // enough but a destination without image.
    EXPECT_FALSE(flipMaskLR(a, a, small, sRect{0, 0, 8, 8}));
    EXPECT_FALSE(flipMaskTB(none, a, small, sRect{0, 0, 2, 2}));
}

TEST(getMaskAddTypeCaption, NamesEachType) {
    const std::pair<int32_t, const char*> cases[] = {{matNew, "選択範囲をコピー(&C)"},
                                                     {matAdd, "選択範囲に加える(&A)"},
                                                     {matSub, "選択範囲から取り除く(&R)"},
                                                     {matAnd, "共通部分に置き換える(&E)"},
                                                     {4, ""},
                                                     {-1, ""}};
    for (const auto& [t, text] : cases) {
        // Filled beforehand, so an unknown type has to clear the string and not merely leave it
        // alone.
        std::string s = "x";
        getMaskAddTypeCaption(t, s);
        EXPECT_EQ(s, text) << t;
    }
}
