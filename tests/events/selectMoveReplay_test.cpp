// Moving a layer's selected pixels: the drags move only the selection until
// the move is applied, and the older recorded move replays from its packet,
// checked pixel by pixel against the picture before it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/mask2.h"
#include "document/paperSelectMove.h"
#include "events/evntMngr.h"
#include "support/LayerHash.h"
#include "support/ReplaySession.h"

namespace {

class SelectMoveReplay : public ReplaySessionTest {
protected:
    void openPicture() {
        openRecording("mv", 48, 32, kSetUp, kSetUp);
        ASSERT_TRUE(A->eventFillAll(flow(), 0, 0x00335577u, false, true));
        ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 40, 30, LM_STD, 255, true, true));
        ASSERT_TRUE(A->eventFillEllipse(flow(), 1, 1, sFPos{4, 3}, sFPos{36, 26}, true, true));
        ASSERT_TRUE(A->eventSelectRect(flow(), 1, sFPos{6, 4}, sFPos{26, 22}, matNew, true));
        ASSERT_EQ(A->ActiveLayer(), 1);
    }
    // Layer index's pixel at paper point (x, y); transparent white outside.
    uint32_t pixel(int32_t index, int32_t x, int32_t y) const {
        const CLayerData& l = *A->getLayerData(index);
        const int32_t lx = x + l.viewPos.x, ly = y + l.viewPos.y;
        const sSize s = l.imageTC->imageSize;
        return lx >= 0 && ly >= 0 && lx < s.x && ly < s.y ? l.imageTC->getColor(lx, ly) : 0x00FFFFFFu;
    }
    std::vector<uint32_t> paperPixels(int32_t index, const sRect& r) const {
        std::vector<uint32_t> v;
        for (int32_t y = r.y0; y < r.y1; ++y)
            for (int32_t x = r.x0; x < r.x1; ++x) v.push_back(pixel(index, x, y));
        return v;
    }
};

TEST_F(SelectMoveReplay, dragsMoveOnlyTheSelectionAndRecordNothing) {
    openPicture();
    const uint64_t layerBefore = layerHash(*A->getLayerData(1));
    const TPoint pos = A->masks()->getActiveMask()->viewPos;
    const uint32_t events = A->recorder()->eventCnt;
    ASSERT_TRUE(startMoveLayerSelectArea(*A, false));
    EXPECT_TRUE(A->isMoveLayerSelectArea());
    ASSERT_TRUE(mouseHoldMoveLayerSelectArea(*A, 3, 2));
    EXPECT_EQ(A->masks()->getActiveMask()->viewPos, pos);
    ASSERT_TRUE(mouseUpMoveLayerSelectArea(*A, 3, 2));
    EXPECT_EQ(A->masks()->getActiveMask()->viewPos, (TPoint{pos.x - 3, pos.y - 2}));
    ASSERT_TRUE(mouseUpMoveLayerSelectArea(*A, -1, 4));
    EXPECT_EQ(A->masks()->getActiveMask()->viewPos, (TPoint{pos.x - 2, pos.y - 6}));
    int32_t dx = 0, dy = 0;
    ASSERT_TRUE(moveLayerSelectAreaOffset(*A, dx, dy));
    EXPECT_EQ(dx, 2);
    EXPECT_EQ(dy, 6);
    EXPECT_EQ(layerHash(*A->getLayerData(1)), layerBefore);
    EXPECT_EQ(A->recorder()->eventCnt, events);
    cancelMoveLayerSelectArea(*A);
    EXPECT_FALSE(A->isMoveLayerSelectArea());
    EXPECT_FALSE(mouseUpMoveLayerSelectArea(*A, 1, 1)) << "no mover, nothing moves";
}

TEST_F(SelectMoveReplay, withoutASelectionNoMoveStarts) {
    openPicture();
    ASSERT_TRUE(A->eventSelectDelete(flow(), 1, true));
    EXPECT_FALSE(startMoveLayerSelectArea(*A, false));
    EXPECT_FALSE(A->isMoveLayerSelectArea());
}

// 4/96 {u16 layer, u16 mask, i32 dx, i32 dy, u8 copy, 7 bytes 0}: the
// selected pixels land at the offset, cut out of their place or copied.
TEST_F(SelectMoveReplay, anOlderMovePacketReplaysPixelForPixel) {
    const int32_t dx = 9, dy = 5;
    for (uint8_t copy : {0, 1}) {
        SCOPED_TRACE(int(copy));
        openPicture();
        sRect sel;
        ASSERT_TRUE(A->masks()->getActiveMask()->getMaskEnbRect(sel));
        for (int32_t y = sel.y0; y < sel.y1; ++y)
            for (int32_t x = sel.x0; x < sel.x1; ++x)
                ASSERT_EQ(A->masks()->getActiveMask()->getMaskValue(x, y), 255) << "a plain rectangle";
        const sRect all{-8, -8, 56, 40};
        const std::vector<uint32_t> before = paperPixels(1, all);
        const TPoint pos = A->masks()->getActiveMask()->viewPos;
        std::vector<uint8_t> body(20, 0);
        body[0] = 1;
        body[2] = uint8_t(A->masks()->curIndex);
        std::memcpy(body.data() + 4, &dx, 4);
        std::memcpy(body.data() + 8, &dy, 4);
        body[12] = copy;
        loadStream(*A, body);
        ASSERT_TRUE(A->recorder()->playLayer(96));
        EXPECT_EQ(A->masks()->getActiveMask()->viewPos, (TPoint{pos.x - dx, pos.y - dy}));
        const CLayerData& l = *A->getLayerData(1);
        EXPECT_LE(-l.viewPos.x, 0);
        EXPECT_GE(-l.viewPos.x + l.imageTC->imageSize.x, sel.x1 + dx);
        size_t k = 0;
        for (int32_t y = all.y0; y < all.y1; ++y)
            for (int32_t x = all.x0; x < all.x1; ++x, ++k) {
                const auto in = [&](int32_t px, int32_t py) {
                    return px >= sel.x0 && px < sel.x1 && py >= sel.y0 && py < sel.y1;
                };
                const auto at = [&](int32_t px, int32_t py) {
                    return before[size_t((py - all.y0) * (all.x1 - all.x0) + (px - all.x0))];
                };
                uint32_t want = before[k];
                if (!copy && in(x, y)) want = 0x00FFFFFFu & want; // cut out
                if (in(x - dx, y - dy)) {
                    const uint32_t s = at(x - dx, y - dy);
                    if (s >> 24 == 255)
                        want = s; // opaque pixels land whole
                    else
                        continue; // edge pixels blend; the kernel's own test holds them
                }
                ASSERT_EQ(pixel(1, x, y), want) << x << "," << y;
            }
    }
}

TEST_F(SelectMoveReplay, aMovePacketForWhatIsNotThereIsRefused) {
    openPicture();
    const uint64_t before = doc_hash::documentHash(*A);
    const struct {
        const char* name;
        uint16_t layer, mask;
    } cases[] = {{"layer", 7, 0}, {"mask", 1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> body(20, 0);
        std::memcpy(body.data(), &c.layer, 2);
        std::memcpy(body.data() + 2, &c.mask, 2);
        body[4] = 3;
        loadStream(*A, body);
        EXPECT_FALSE(A->recorder()->playLayer(96));
        EXPECT_EQ(doc_hash::documentHash(*A), before);
    }
    EXPECT_FALSE(eventLayerMoveSelectArea(*A, flow(), 1, 0, 2, 2, false, true))
        << "this move is never recorded";
    EXPECT_EQ(doc_hash::documentHash(*A), before);
}

} // namespace
