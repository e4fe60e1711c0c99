// The older free-transform packets (10/32, 4/56, 4/57): four whole-pixel
// corners and a simple-move flag. A simple move by whole pixels must copy
// pixels one to one; checked against the picture before it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/mask2.h"
#include "document/paperTransform.h"
#include "events/evntMngr.h"
#include "support/ReplaySession.h"
#include "transform/selectTransform.h"

namespace {

class OldTransformReplay : public ReplaySessionTest {
protected:
    void openPicture() {
        hashes.clear();
        names.clear();
        openRecording("old", 48, 32, kSetUp, kSetUp);
        ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 48, 32, LM_STD, 255, true, true));
        ASSERT_TRUE(A->eventFillEllipse(flow(), 1, 1, sFPos{4, 3}, sFPos{30, 20}, true, true));
        ASSERT_TRUE(A->eventSelectRect(flow(), 1, sFPos{6, 4}, sFPos{20, 14}, matNew, true));
        ASSERT_EQ(A->ActiveLayer(), 1);
    }
    uint32_t pixel(int32_t x, int32_t y) const {
        const CLayerData& l = *A->getLayerData(1);
        const int32_t lx = x + l.viewPos.x, ly = y + l.viewPos.y;
        const sSize s = l.imageTC->imageSize;
        return lx >= 0 && ly >= 0 && lx < s.x && ly < s.y ? l.imageTC->getColor(lx, ly) : 0x00FFFFFFu;
    }
    std::vector<uint32_t> layerPixels() const {
        std::vector<uint32_t> v;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 48; ++x) v.push_back(pixel(x, y));
        return v;
    }
    std::vector<int32_t> maskValues() const {
        std::vector<int32_t> v;
        const CMaskData& m = *A->masks()->getActiveMask();
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 48; ++x) v.push_back(std::max(0, m.getMaskValue(x, y)));
        return v;
    }
    // Plays an older packet {4 corners as i32 pairs, option, 0}.
    bool play(uint8_t group, uint8_t code, const sRect& r, bool simple) {
        const int32_t c[8] = {r.x0, r.y0, r.x1, r.y0, r.x1, r.y1, r.x0, r.y1};
        std::vector<uint8_t> body(34, 0);
        std::memcpy(body.data(), c, 32);
        body[32] = simple ? 1 : 0;
        loadStream(*A, body);
        CEventMngr& m = *A->recorder();
        return group == EVG_LAYER ? m.playLayer(code) : m.playSelect(code);
    }
};

TEST_F(OldTransformReplay, aSimpleWholePixelMoveOfTheLayerCopiesPixelsOneToOne) {
    openPicture();
    ASSERT_TRUE(A->eventSelectDelete(flow(), 1, true));
    sRect used;
    ASSERT_TRUE(A->getLayerData(1)->imageTC->findRect(used));
    const std::vector<uint32_t> before = layerPixels();
    const int32_t dx = 7, dy = 4;
    ASSERT_TRUE(play(EVG_LAYER, 56, sRect{used.x0 + dx, used.y0 + dy, used.x1 + dx, used.y1 + dy}, true));
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 48; ++x) {
            const int32_t sx = x - dx, sy = y - dy;
            // The moved rectangle includes its rounded maximum column and row.
            if (sx >= used.x0 && sx <= used.x1 && sy >= used.y0 && sy <= used.y1) {
                const uint32_t s = sx < 48 && sy < 32 ? before[size_t(sy * 48 + sx)] : 0x00FFFFFFu;
                ASSERT_EQ(pixel(x, y), s) << x << "," << y;
            } else {
                ASSERT_EQ(pixel(x, y) >> 24, 0u) << "left behind at " << x << "," << y;
            }
        }
}

TEST_F(OldTransformReplay, aOneColumnDestinationDrawsNothing) {
    for (bool simple : {true, false}) {
        SCOPED_TRACE(simple);
        openPicture();
        ASSERT_TRUE(A->eventSelectDelete(flow(), 1, true));
        ASSERT_TRUE(play(EVG_LAYER, 56, sRect{10, 2, 10, 30}, simple));
        for (uint32_t p : layerPixels()) ASSERT_EQ(p >> 24, 0u);
    }
}

TEST_F(OldTransformReplay, aSimpleWholePixelMoveOfTheSelectionShiftsItExactly) {
    openPicture();
    sRect r;
    ASSERT_TRUE(A->masks()->getActiveMask()->getMaskEnbRect(r));
    const std::vector<int32_t> before = maskValues();
    const int32_t dx = -3, dy = 5;
    ASSERT_TRUE(play(EVG_SELECT, 32, sRect{r.x0 + dx, r.y0 + dy, r.x1 + dx, r.y1 + dy}, true));
    const std::vector<int32_t> after = maskValues();
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 48; ++x) {
            const int32_t sx = x - dx, sy = y - dy;
            const int32_t want = sx >= 0 && sy >= 0 && sx < 48 && sy < 32 ? before[size_t(sy * 48 + sx)] : 0;
            ASSERT_EQ(after[size_t(y * 48 + x)], want) << x << "," << y;
        }
}

// Layer and selection together, turned: the same packet gives the same
// picture twice, and the selected pixels leave their place.
TEST_F(OldTransformReplay, bothTargetsReplayTheSameEveryTime) {
    uint64_t first = 0;
    for (int32_t run = 0; run < 2; ++run) {
        openPicture();
        const std::vector<uint32_t> before = layerPixels();
        const int32_t c[8] = {9, 2, 24, 6, 21, 18, 5, 15};
        std::vector<uint8_t> body(34, 0);
        std::memcpy(body.data(), c, 32);
        loadStream(*A, body);
        ASSERT_TRUE(A->recorder()->playLayer(57));
        const uint64_t h = doc_hash::documentHash(*A);
        if (run == 0) {
            first = h;
            EXPECT_NE(layerPixels(), before);
        } else {
            EXPECT_EQ(h, first);
        }
    }
}

TEST_F(OldTransformReplay, packetsWithNothingToTransformAreRefused) {
    openPicture();
    ASSERT_TRUE(A->eventSelectDelete(flow(), 1, true));
    const uint64_t before = doc_hash::documentHash(*A);
    EXPECT_FALSE(play(EVG_SELECT, 32, sRect{1, 1, 9, 9}, true)) << "no selection";
    EXPECT_FALSE(play(EVG_LAYER, 57, sRect{1, 1, 9, 9}, true)) << "no selection";
    EXPECT_EQ(doc_hash::documentHash(*A), before);
    EXPECT_FALSE(eventFreeTransform(*A, {0, 0}, {NAN, 0}, {4, 4}, {0, 4}, true, 56));
    EXPECT_FALSE(eventFreeTransform(*A, {0, 0}, {4, 0}, {4, 4}, {0, 4}, true, 33));
    EXPECT_EQ(doc_hash::documentHash(*A), before);
}

TEST(BlendPixelOver, MixesByTheSourceAlphaAndFillsATransparentPixel) {
    const struct {
        sBGRA d, s, want;
    } cases[] = {
        {{{100, 100, 100, 0}}, {{1, 2, 3, 4}}, {{1, 2, 3, 4}}},
        {{{100, 100, 100, 200}}, {{200, 0, 50, 128}}, {{149, 49, 74, 227}}},
        {{{100, 100, 100, 200}}, {{200, 0, 50, 255}}, {{200, 0, 50, 255}}},
        {{{100, 100, 100, 200}}, {{200, 0, 50, 0}}, {{100, 100, 100, 200}}},
    };
    for (const auto& c : cases) {
        sBGRA d = c.d;
        TSelectTransform::blendPixelOver(d, c.s);
        EXPECT_EQ(d.all, c.want.all) << std::hex << c.d.all << " " << c.s.all;
    }
}

} // namespace
