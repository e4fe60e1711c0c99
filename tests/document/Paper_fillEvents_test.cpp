// The fill events against naive per-pixel references on small layers: the
// bucket fill and the magic wand against a plain 4-connected search, the
// rectangle fill against its box, the alpha operations against their
// arithmetic, with undo and what each records.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../paint/fillTestSupport.h"
#include "Paper_selfillSupport.h"

namespace {

constexpr uint32_t kWall = 0xFF000000u;
constexpr uint32_t kOpen = 0x00FFFFFFu;
constexpr uint32_t kFill = 0xFF336699u;

class PaperFillEvents : public SelFillTest {
protected:
    // A picture whose layer holds two rooms split by a wall at column 12
    // with a door at rows 3..4, and a closed box (8..10, 14..16) in the
    // left room.
    CLayerData& rooms(int32_t W = 24, int32_t H = 20) {
        picture(W, H);
        CLayerData& l = *P->getLayerData(0);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const bool wall = (x == 12 && (y < 3 || y > 4)) ||
                                  ((x == 7 || x == 11) && y >= 13 && y <= 17) ||
                                  ((y == 13 || y == 17) && x >= 7 && x <= 11);
                l.imageTC->setPixel(x, y, wall ? kWall : kOpen);
            }
        l.updateMipmapCaches();
        P->RefreshFlow(*P->getActiveFlow(), 0, false);
        return l;
    }
    // The connected area from start over pixels equal to it.
    std::vector<uint8_t> naiveArea(const CLayerData& l, sPos start) {
        const CBlockVMTC& img = *l.imageTC;
        const uint32_t c = img.getColor(start.x, start.y);
        return filltest::connectedArea(img.imageSize.x, img.imageSize.y, start,
                                       [&](int x, int y) { return img.getColor(x, y) == c; });
    }
};

TEST_F(PaperFillEvents, BucketFillAgainstTheNaiveArea) {
    CLayerData& l = rooms();
    const std::vector<uint32_t> before = layerPixels(l);
    ASSERT_TRUE(P->eventFloodFill(nullptr, 0, sPos{2, 2}, false, false, true, 0, 0));
    const std::vector<uint8_t> area = naiveArea(l, {2, 2});
    const std::vector<uint32_t> after = layerPixels(l);
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], area[i] ? kFill : before[i]) << "pixel " << i % 24 << "," << i / 24;
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"flood 7 0 2 2 0 0 0 0"}));
    EXPECT_EQ(P->LastUpdateRect(), (sRect{0, 0, 24, 20}));
    ASSERT_TRUE(undo());
    EXPECT_EQ(layerPixels(l), before);
    ASSERT_TRUE(redo());
    EXPECT_EQ(layerPixels(l), after);
}

TEST_F(PaperFillEvents, BucketFillInsideTheSelectionOnly) {
    CLayerData& l = rooms();
    setMaskRect({0, 0, 6, 20});
    const std::vector<uint32_t> before = layerPixels(l);
    // A start on an unselected pixel fails and changes nothing.
    EXPECT_FALSE(P->eventFloodFill(nullptr, 0, sPos{9, 2}, false, false, true, 0, 0));
    EXPECT_EQ(layerPixels(l), before);
    EXPECT_TRUE(rec.packets.empty());
    EXPECT_EQ(P->undoMngr()->getUndoCnt(), 0);

    ASSERT_TRUE(P->eventFloodFill(nullptr, 0, sPos{2, 2}, false, false, true, 0, 0));
    const std::vector<uint8_t> area = naiveArea(l, {2, 2});
    const std::vector<uint32_t> after = layerPixels(l);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            const size_t i = size_t(y * 24 + x);
            ASSERT_EQ(after[i], area[i] && x < 6 ? kFill : before[i]) << x << "," << y;
        }
}

// A selection can lie far out in a mask larger than the paper (masks keep
// their size through a crop, and an ellipse reaches past the edges), while
// the document's working channel is no larger than its layers need. The
// fill keeps to the whole selection all the same: the working channel's size
// depends on what the document held earlier, which a replay need not repeat.
TEST_F(PaperFillEvents, BucketFillKeepsToASelectionFarOutInALargeMask) {
    picture(40, 20);
    CLayerData& l = *P->getLayerData(0);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 40; ++x) l.imageTC->setPixel(x, y, kOpen);
    l.updateMipmapCaches();
    P->RefreshFlow(*P->getActiveFlow(), 0, false);
    // Paper point p is mask point p + (70, 50); paper (3..37, 2..18) selected.
    CMaskData& m = *masks().getActiveMask();
    ASSERT_TRUE(m.createMask(120, 80));
    m.viewPos = {70, 50};
    sRect sel{73, 52, 107, 68};
    ASSERT_TRUE(m.maskTC->fillArea(sel, 255));
    m.updateMipmap();
    P->EnableSelection();
    const TFlowImage& fl = *P->getActiveFlow();
    ASSERT_TRUE(fl.m_alpha->m_dwWidth < 107 && fl.m_alpha->m_dwHeight < 68) << "the channel covers the mask";

    ASSERT_TRUE(P->eventFloodFill(nullptr, 0, sPos{20, 10}, false, false, true, 0, 0));
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const bool inside = x >= 3 && x < 37 && y >= 2 && y < 18;
            ASSERT_EQ(l.imageTC->getColor(x, y), inside ? kFill : kOpen) << x << "," << y;
        }
}

TEST_F(PaperFillEvents, ErasingBucketFillClearsTheArea) {
    CLayerData& l = rooms();
    // The inside of the box is opaque grey; erasing it leaves the layer's
    // neutral colour with alpha 0.
    for (int32_t y = 14; y <= 16; ++y)
        for (int32_t x = 8; x <= 10; ++x) l.imageTC->setPixel(x, y, 0xFF808080u);
    l.updateMipmapCaches();
    ASSERT_TRUE(P->eventFloodFill(nullptr, 0, sPos{9, 15}, false, true, true, 0, 0));
    for (int32_t y = 14; y <= 16; ++y)
        for (int32_t x = 8; x <= 10; ++x) EXPECT_EQ(l.imageTC->getColor(x, y) >> 24, 0u) << x << "," << y;
    EXPECT_EQ(l.imageTC->getColor(7, 15), kWall);
    EXPECT_EQ(rec.packets.back(), "flood 8 0 9 15 0 0 0 0");
}

TEST_F(PaperFillEvents, MagicWandAgainstTheNaiveArea) {
    CLayerData& l = rooms();
    ASSERT_TRUE(P->eventMagicWand2(nullptr, 0, sPos{15, 10}, matNew, false, true, 0, 0));
    EXPECT_EQ(maskBytes(), naiveArea(l, {15, 10}));
    EXPECT_TRUE(P->isMaskEnabled());
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"flood 9 0 15 10 0 0 0 0"}));
    // The wand changes no pixel and leaves the flow alpha clear.
    sRect r;
    EXPECT_FALSE(P->getActiveFlow()->m_alpha->findRect(r));
    const std::vector<uint8_t> first = maskBytes();
    ASSERT_TRUE(undo());
    EXPECT_EQ(maskBytes(), std::vector<uint8_t>(24 * 20, 0));
    ASSERT_TRUE(redo());
    EXPECT_EQ(maskBytes(), first);

    // A tolerance above 255 is 255: everything matches.
    ASSERT_TRUE(P->eventMagicWand2(nullptr, 0, sPos{15, 10}, matNew, false, false, 0, 300));
    const std::vector<uint8_t> wide = maskBytes();
    ASSERT_TRUE(P->eventMagicWand2(nullptr, 0, sPos{15, 10}, matNew, false, false, 0, 255));
    EXPECT_EQ(maskBytes(), wide);
    EXPECT_EQ(wide, std::vector<uint8_t>(24 * 20, 255));
}

// Sampling the merged picture finds the area on the picture as the layers
// now make it, whatever the merge last left in it: here nothing merged the
// rooms painted into the layer. Over the white canvas the open pixels show
// white and the walls black, so the area is the layer's own.
TEST_F(PaperFillEvents, FillsSampleTheMergedPictureAsTheLayersMakeIt) {
    CLayerData& l = rooms();
    const std::vector<uint8_t> area = naiveArea(l, {15, 10});
    ASSERT_NE(area, std::vector<uint8_t>(24 * 20, 1));

    ASSERT_TRUE(P->eventMagicWand2(nullptr, 0, sPos{15, 10}, matNew, false, true, 1, 0));
    std::vector<uint8_t> want(area.size());
    for (size_t i = 0; i < area.size(); ++i) want[i] = area[i] ? 255 : 0;
    EXPECT_EQ(maskBytes(), want);
    EXPECT_EQ(rec.packets.back(), "flood 9 0 15 10 1 0 0 0");
    ASSERT_TRUE(P->eventSelectAll(nullptr, 0, true));

    // The door shut after that merge: the fill keeps to the right room.
    for (int32_t y = 3; y <= 4; ++y) l.imageTC->setPixel(12, y, kWall);
    l.updateMipmapCaches();
    P->RefreshFlow(*P->getActiveFlow(), 0, false);
    const std::vector<uint8_t> room = naiveArea(l, {15, 10});
    ASSERT_NE(room, area);
    const std::vector<uint32_t> before = layerPixels(l);
    ASSERT_TRUE(P->eventFloodFill(nullptr, 0, sPos{15, 10}, false, false, true, 1, 0));
    const std::vector<uint32_t> after = layerPixels(l);
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], room[i] ? kFill : before[i]) << "pixel " << i % 24 << "," << i / 24;
    EXPECT_EQ(rec.packets.back(), "flood 7 0 15 10 1 0 0 0");
}

TEST_F(PaperFillEvents, SettingsGiveTheDefaultSourceAndTolerance) {
    rooms();
    host.defaults.wandLimit = 7;
    host.defaults.wandTarget = 1;
    ASSERT_TRUE(P->eventMagicWand2(nullptr, 0, sPos{15, 10}, matNew, true, true));
    EXPECT_EQ(rec.packets.back(), "flood 9 0 15 10 1 7 1 0");
}

TEST_F(PaperFillEvents, RectangleAgainstItsBoxAndTheSelection) {
    picture(20, 16);
    CLayerData& l = *P->getLayerData(0);
    const std::vector<uint32_t> before = layerPixels(l);
    stroke.m_drawColor = kFill & 0x00FFFFFFu;
    ASSERT_TRUE(P->eventFillRect(nullptr, 0, sFPos{2.0f, 3.0f}, sFPos{9.0f, 7.0f}, true, true));
    const std::vector<uint32_t> after = layerPixels(l);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const bool in = x >= 2 && x <= 9 && y >= 3 && y <= 7;
            ASSERT_EQ(after[size_t(y * 20 + x)], in ? kFill : before[size_t(y * 20 + x)]) << x << "," << y;
        }
    EXPECT_EQ(rec.packets.back(), "fill 1 0 0 1 (2, 3) (9, 7)");
    EXPECT_EQ(P->LastUpdateRect(), (sRect{2, 3, 10, 8}));
    ASSERT_TRUE(undo());
    EXPECT_EQ(layerPixels(l), before);

    // With the selection on, only its pixels change.
    setMaskRect({5, 0, 20, 5});
    P->EnableSelection();
    ASSERT_TRUE(P->eventFillRect(nullptr, 0, sFPos{2.0f, 3.0f}, sFPos{9.0f, 7.0f}, true, true));
    const std::vector<uint32_t> masked = layerPixels(l);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const bool in = x >= 5 && x <= 9 && y >= 3 && y <= 4;
            ASSERT_EQ(masked[size_t(y * 20 + x)], in ? kFill : before[size_t(y * 20 + x)]) << x << "," << y;
        }
}

TEST_F(PaperFillEvents, WholeLayerAndPolygon) {
    picture(12, 10);
    CLayerData& l = *P->getLayerData(0);
    stroke.m_drawColor = 0x00010203u;
    ASSERT_TRUE(P->eventFillAll(nullptr, 0, 0x00336699u, true, true));
    EXPECT_EQ(layerPixels(l), std::vector<uint32_t>(12 * 10, kFill));
    EXPECT_EQ(stroke.m_drawColor, 0x00010203u) << "the stroke's colour comes back";
    EXPECT_EQ(rec.packets.back(), "fill 0 0 " + std::to_string(int32_t(0x00336699u)) + " 0");

    stroke.m_drawColor = 0x00FF0000u;
    const sFPos tri[3] = {{0.0f, 0.0f}, {6.0f, 0.0f}, {0.0f, 6.0f}};
    ASSERT_TRUE(P->eventFillPolygon(nullptr, 0, tri, 3, false, true));
    EXPECT_EQ(l.imageTC->getColor(1, 1), 0xFFFF0000u);
    EXPECT_EQ(l.imageTC->getColor(8, 8), kFill);
    EXPECT_EQ(rec.packets.back(), "fill 11 0 0 0 (0, 0) (6, 0) (0, 6)");
    // Without a stroke there is no colour to fill with.
    host.stroke = nullptr;
    EXPECT_FALSE(P->eventFillAll(nullptr, 0, 0, true, true));
}

TEST_F(PaperFillEvents, GradientPointsOnly) {
    picture(12, 10);
    const std::vector<uint32_t> before = layerPixels(*P->getLayerData(0));
    ASSERT_TRUE(P->eventLayerGradation(nullptr, 0, sFPos{1.0f, 2.0f}, sFPos{9.0f, 2.0f}, true, true));
    sPos a{}, b{};
    ASSERT_TRUE(P->getGradationFX(a, b));
    EXPECT_EQ(a, (sPos{1 << 16, 2 << 16}));
    EXPECT_EQ(b, (sPos{9 << 16, 2 << 16}));
    EXPECT_EQ(layerPixels(*P->getLayerData(0)), before);
    EXPECT_TRUE(rec.packets.empty());
}

TEST_F(PaperFillEvents, AlphaFillInvertAndCopyFromTheMask) {
    picture(16, 12);
    CLayerData& l = *P->getLayerData(0);
    for (int32_t x = 3; x < 7; ++x) l.imageTC->setPixel(x, 4, 0xFF102030u);
    l.updateMipmapCaches();
    // Clearing reports the old content; filling the whole paper.
    ASSERT_TRUE(P->eventLayerMaskFill(nullptr, 0, 0, true));
    EXPECT_EQ(P->LastUpdateRect(), (sRect{3, 4, 7, 5}));
    EXPECT_EQ(l.imageTC->getColor(4, 4), 0x00102030u);
    ASSERT_TRUE(P->eventLayerMaskFill(nullptr, 0, 255, true));
    EXPECT_EQ(P->LastUpdateRect(), P->paperRect());
    EXPECT_EQ(l.imageTC->getColor(0, 0) >> 24, 255u);
    ASSERT_TRUE(undo());
    EXPECT_EQ(l.imageTC->getColor(0, 0) >> 24, 0u);

    ASSERT_TRUE(P->eventLayerMaskNega(nullptr, 0, true));
    EXPECT_EQ(l.imageTC->getColor(0, 0) >> 24, 255u);
    EXPECT_EQ(l.imageTC->getColor(4, 4), 0xFF102030u);

    // A mask without image selects nothing: the layer becomes transparent.
    ASSERT_TRUE(P->eventSelectCopyLayerMask(nullptr, 0, -1, true));
    for (const uint32_t c : layerPixels(l)) ASSERT_EQ(c >> 24, 0u);
    setMaskRect({2, 2, 5, 6});
    ASSERT_TRUE(P->eventSelectCopyLayerMask(nullptr, 0, -1, true));
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(l.imageTC->getColor(x, y) >> 24, (x >= 2 && x < 5 && y >= 2 && y < 6) ? 255u : 0u);
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"layer 24 0 0", "layer 24 0 255", "step back",
                                                     "layer 25 0 0", "mask 21 0 0 0 0", "mask 21 0 0 0 0"}));
}

// Clearing the selected part on a layer larger than the paper works in the
// layer's own coordinates.
TEST_F(PaperFillEvents, ClearTheSelectedPartOfAnOffsetLayer) {
    picture(20, 16);
    const int32_t idx = P->CreateLayer(1, 30, 24, LM_STD, 255, true);
    ASSERT_EQ(idx, 1);
    CLayerData& l = *P->getLayerData(1);
    l.viewPos = {4, 3};
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 30; ++x) l.imageTC->setPixel(x, y, 0xC0405060u);
    l.updateMipmapCaches();
    P->EventLayerActive(P->getActiveFlow(), 1);
    // Partly selected (128) on paper (2..6, 1..4), fully on (6..9, 1..4).
    setMaskRect({6, 1, 9, 4});
    CMaskData& m = *masks().getActiveMask();
    sRect half{2, 1, 6, 4};
    ASSERT_TRUE(m.maskTC->fillArea(half, 128));
    m.updateMipmap();
    const std::vector<uint32_t> before = layerPixels(l);
    ASSERT_TRUE(P->eventLayerDeleteWithMaskEx(1, true));
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            const int32_t px = x - 4, py = y - 3; // the paper point
            const uint32_t mv = (px >= 2 && px < 9 && py >= 1 && py < 4) ? (px < 6 ? 128u : 255u) : 0u;
            const uint32_t a = (0xC0u * (255u - mv) * 32897u) >> 23;
            ASSERT_EQ(l.imageTC->getColor(x, y), (a << 24) | 0x405060u) << x << "," << y;
        }
    EXPECT_EQ(P->LastUpdateRect(), (sRect{2, 1, 9, 4}));
    EXPECT_EQ(rec.packets.back(), "layer 143 1 1");
    const std::vector<uint32_t> after = layerPixels(l);
    ASSERT_TRUE(undo());
    EXPECT_EQ(layerPixels(l), before);
    ASSERT_TRUE(redo());
    EXPECT_EQ(layerPixels(l), after);
    // Nothing selected: nothing to clear.
    ASSERT_TRUE(P->eventSelectDelete(nullptr, 1, false));
    EXPECT_FALSE(P->eventLayerDeleteWithMaskEx(1, true));
}

TEST_F(PaperFillEvents, SampleImageOfTheLayerAndOfTheMergedPicture) {
    picture(10, 8);
    CLayerData& l = *P->getLayerData(0);
    l.imageTC->setPixel(3, 2, 0x80112233u);
    l.updateMipmapCaches();
    auto img = P->makeViewImage2(0, 0);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->getColor(3, 2), 0x80112233u);
    EXPECT_EQ(img->getColor(0, 0), l.imageTC->getColor(0, 0));
    P->makeMergedImage();
    auto merged = P->makeViewImage2(0, 1);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->getColor(3, 2), P->GetMergedColor(sPos{3, 2}));
    EXPECT_EQ(P->makeViewImage2(9, 0), nullptr);
}

// The replayed forms take a finished area from the flow alpha.
TEST_F(PaperFillEvents, ReplayedAreasFromTheFlowAlpha) {
    picture(16, 12);
    CLayerData& l = *P->getLayerData(0);
    TFlowImage& fl = *P->getActiveFlow();
    ASSERT_EQ(fl.m_layerIdx, 0);
    const auto area = [&] {
        for (int32_t y = 2; y < 5; ++y)
            for (int32_t x = 3; x < 8; ++x) *fl.m_alpha->seek(x, y) = 255;
    };
    const auto inArea = [](int32_t x, int32_t y) { return x >= 3 && x < 8 && y >= 2 && y < 5; };
    area();
    ASSERT_TRUE(P->__eventMagicWand_Old(nullptr, 0, matNew));
    const std::vector<uint8_t> m = maskBytes();
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(m[size_t(y * 16 + x)], inArea(x, y) ? 255 : 0) << x << "," << y;

    area();
    const std::vector<uint32_t> before = layerPixels(l);
    ASSERT_TRUE(P->__eventSeedFill_Old(nullptr, 0, false));
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(l.imageTC->getColor(x, y), inArea(x, y) ? kFill : before[size_t(y * 16 + x)])
                << x << "," << y;
    EXPECT_FALSE(P->__eventSeedFill_Old(nullptr, 0, false)) << "an empty area";
    EXPECT_TRUE(rec.packets.empty());
    EXPECT_EQ(P->undoMngr()->getUndoCnt(), 0);

    // The layer is first resized: 20 x 14 lying at (-2, -1) on the paper.
    area();
    ASSERT_TRUE(P->__eventSeedFillEx(nullptr, 0, true, sPos{2, 1}, sSize{20, 14}));
    CLayerData& r = *P->getLayerData(0);
    EXPECT_EQ(r.imageTC->imageSize, (sSize{20, 14}));
    EXPECT_EQ(r.viewPos, (TPoint{2, 1}));
    // The area now lies on the resized layer's image: the pixels painted
    // before moved by (2, 1), and the erase cleared those under the area.
    for (int32_t y = 0; y < 14; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const bool painted = inArea(x - 2, y - 1);
            const uint32_t a = r.imageTC->getColor(x, y) >> 24;
            ASSERT_EQ(a, painted && !inArea(x, y) ? 255u : 0u) << x << "," << y;
        }

    // Resized past the working images, which grow with it: the area is
    // filled all the same.
    ASSERT_TRUE(P->eventSelectDelete(nullptr, 0, false));
    const sSize flowWas = fl.m_alpha->FPSZ();
    const std::vector<uint32_t> was = layerPixels(r);
    area();
    const sSize big{flowWas.x + 40, flowWas.y + 30};
    ASSERT_TRUE(P->__eventSeedFillEx(nullptr, 0, false, sPos{2, 1}, big));
    CLayerData& g = *P->getLayerData(0);
    ASSERT_EQ(g.imageTC->imageSize, big);
    ASSERT_GT(fl.m_alpha->m_dwWidth, flowWas.x);
    for (int32_t y = 0; y < big.y; ++y)
        for (int32_t x = 0; x < big.x; ++x) {
            const uint32_t c = g.imageTC->getColor(x, y);
            if (inArea(x, y))
                ASSERT_EQ(c, kFill) << x << "," << y;
            else if (x < 20 && y < 14)
                ASSERT_EQ(c, was[size_t(y * 20 + x)]) << x << "," << y;
            else
                ASSERT_EQ(c >> 24, 0u) << x << "," << y;
        }
}

TEST_F(PaperFillEvents, OlderClearOfTheSelectedPart) {
    picture(16, 12);
    CLayerData& l = *P->getLayerData(0);
    ASSERT_TRUE(P->eventFillAll(nullptr, 0, 0x00336699u, false, false));
    setMaskRect({2, 3, 6, 7});
    P->EnableSelection();
    stroke.m_bUseTone = true;
    ASSERT_TRUE(P->eventLayerDeleteWithMask(0, 0x00FFFFFFu, true, true));
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(l.imageTC->getColor(x, y) >> 24, (x >= 2 && x < 6 && y >= 3 && y < 7) ? 0u : 255u)
                << x << "," << y;
    EXPECT_TRUE(stroke.m_bUseTone);
    EXPECT_EQ(rec.packets.back(), "fill 5 0 " + std::to_string(int32_t(0x00FFFFFFu)) + " 0");
    ASSERT_TRUE(undo());
    EXPECT_EQ(l.imageTC->getColor(3, 4), kFill);
}

TEST_F(PaperFillEvents, BoxOfALayerAsANewLayer) {
    picture(16, 12);
    CLayerData& l = *P->getLayerData(0);
    l.viewPos = {1, 2};
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x) l.imageTC->setPixel(x, y, 0xFF000000u | uint32_t(y * 16 + x));
    l.updateMipmapCaches();
    auto n = P->copyLayerBox(l, sSize{5, 4}, 2, 3);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->imageTC->imageSize, (sSize{5, 4}));
    EXPECT_EQ(n->viewPos, (TPoint{0, 0}));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x)
            ASSERT_EQ(n->imageTC->getColor(x, y), l.imageTC->getColor(x + 3, y + 5)) << x << "," << y;
    EXPECT_EQ(n->Mode(), l.Mode());
}

// The ellipse fill paints exactly the pixels the ellipse selection selects
// (both without anti-aliasing), and nothing outside the figure's box.
TEST_F(PaperFillEvents, EllipseFillMatchesTheEllipseSelection) {
    picture(32, 24);
    CLayerData& l = *P->getLayerData(0);
    const std::vector<uint32_t> before = layerPixels(l);
    ASSERT_TRUE(
        P->eventSelectEllipse(nullptr, 0, 1, sFPos{3.0f, 2.0f}, sFPos{25.0f, 19.0f}, matNew, false, false));
    const std::vector<uint8_t> selected = maskBytes();
    ASSERT_TRUE(P->eventSelectDelete(nullptr, 0, false));
    ASSERT_TRUE(P->eventFillEllipse(nullptr, 0, 1, sFPos{3.0f, 2.0f}, sFPos{25.0f, 19.0f}, false, true));
    const std::vector<uint32_t> after = layerPixels(l);
    int32_t painted = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        ASSERT_EQ(after[i], selected[i] ? kFill : before[i]) << "pixel " << i % 32 << "," << i / 32;
        painted += selected[i] != 0;
    }
    EXPECT_GT(painted, 200);
    EXPECT_EQ(rec.packets.back(), "fill 10 0 0 0 (3, 2) (25, 19)");
    ASSERT_TRUE(undo());
    EXPECT_EQ(layerPixels(l), before);
}

} // namespace

TEST_F(PaperFillEvents, FiguresHoldTheMergeUntilTheirPixelsAreInTheLayer) {
    // The merge restarts once, after the write-back, over the filled box: a
    // restart before it would merge the layer while it is being written.
    picture(20, 16);
    stroke.m_drawColor = kFill & 0x00FFFFFFu;
    std::vector<sRect> restarts;
    P->setOnRestartMerge([&](TPaper&, const sRect& r) { restarts.push_back(r); });
    const sFPos tri[3] = {{1.0f, 1.0f}, {8.0f, 1.0f}, {1.0f, 6.0f}};
    const std::function<bool()> fills[] = {
        [&] {
            return P->eventFillRect(nullptr, 0, sFPos{2.0f, 3.0f}, sFPos{9.0f, 7.0f}, true, true);
        },
        [&] { return P->eventFillPolygon(nullptr, 0, tri, 3, false, true); },
        [&] {
            return P->eventFillEllipse(nullptr, 0, 1, sFPos{4.0f, 4.0f}, sFPos{12.0f, 10.0f}, false, true);
        },
    };
    for (const auto& fill : fills) {
        restarts.clear();
        ASSERT_TRUE(fill());
        EXPECT_EQ(restarts, std::vector<sRect>{P->LastUpdateRect()});
        EXPECT_FALSE(P->isMergeHeld());
    }
    P->setOnRestartMerge(nullptr);
}
