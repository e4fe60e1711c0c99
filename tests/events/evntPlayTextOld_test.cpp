// Text drawn by the older builds: a hand-made alpha packet of group 13 code
// 16 (its head written field by field from the record table) replays into
// the active layer as the pen's colour through the glyph coverage it
// carries; the same drawing with undo gives the layer back on undo; a packet
// whose coverage waits for another layer is refused and changes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "events/evntMngr.h"
#include "image/channel.h"
#include "image/vtc.h"
#include "platform/Bytes.h"
#include "support/BlockTestSupport.h"
#include "support/LayerHash.h"
#include "support/ReplaySession.h"

namespace {

constexpr int32_t kW = 32, kH = 24;
constexpr int32_t kBoxX = 13, kBoxY = 3, kBoxW = 6, kBoxH = 5;

// Coverage of the glyphs: the corners full, the middle a ramp, a row of 0.
uint8_t coverage(int32_t x, int32_t y) {
    if (y == 2) return 0;
    if ((x == 0 || x == kBoxW - 1) && (y == 0 || y == kBoxH - 1)) return 255;
    return uint8_t(20 + x * 30 + y * 7);
}

// The 54-byte head of an alpha packet, then the packed coverage, padded to
// an even length.
std::vector<uint8_t> textOldPacket(uint16_t layer) {
    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < kBoxH; ++y)
        for (int32_t x = 0; x < kBoxW; ++x) raw.push_back(coverage(x, y));
    const std::vector<uint8_t> packed = packBytes(raw);
    const uint32_t n = (uint32_t(packed.size()) + 1) & ~1u;
    ByteWriter b;
    b.u16(layer); // layer
    b.u16(0);     // second index
    b.s32(kW);    // the layer image's width and height
    b.s32(kH);
    b.s32(0); // position
    b.s32(0);
    b.u8(16); // kind
    b.zeros(3);
    b.u16(0);
    b.s32(kBoxX); // the packed area
    b.s32(kBoxY);
    b.s32(kBoxW);
    b.s32(kBoxH);
    b.u32(n);
    b.u32(uint32_t(raw.size()));
    b.u32(uint32_t(packed.size()));
    EXPECT_EQ(b.size(), 54u);
    b.bytes(packed.data(), packed.size());
    b.zeros(n - packed.size());
    return b.data();
}

class PlayTextOld : public ReplaySessionTest {
protected:
    // Two layers of kW x kH, the upper one active; its pixels a known grey
    // on the left half, transparent on the right.
    void open() {
        A = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
        ASSERT_TRUE(A->LayerCreate("old text", A->getActiveFlow(), kW, kH));
        ASSERT_TRUE(A->eventLayerAdd(A->getActiveFlow(), 1, kW, kH, LM_STD, 255, true, false));
        ASSERT_EQ(A->ActiveLayer(), 1);
        CLayerData& l = *A->getLayerData(1);
        ASSERT_TRUE(l.imageTC->fillImage(sBox{0, 0, kW / 2, kH}, 0xFF808080u));
        stroke.m_drawColor = 0x00E01030u;
        stroke.m_opaque = 1.0f;
    }
    uint32_t pixel(int32_t x, int32_t y) const { return A->getLayerData(1)->imageTC->getColor(x, y); }
};

} // namespace

TEST_F(PlayTextOld, ThePacketPaintsThePensColourThroughItsCoverage) {
    // The older seed fill paints its area from the flow's alpha into the
    // layer the same way: the same coverage as its packet is the reference.
    open();
    std::vector<uint8_t> fill = textOldPacket(1);
    fill[12 + 8] = 0; // its kind
    loadStream(*A, fill);
    ASSERT_TRUE(A->recorder()->playAlpha(0));
    const uint64_t reference = layerHash(*A->getLayerData(1));

    open();
    const uint64_t lower = layerHash(*A->getLayerData(0));
    std::vector<uint32_t> before;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) before.push_back(pixel(x, y));
    const std::vector<uint8_t> packet = textOldPacket(1);
    loadStream(*A, packet);
    CEventMngr& m = *A->recorder();
    ASSERT_TRUE(m.playAlpha(16));
    EXPECT_EQ(m.playTopPos, packet.size()) << "the whole packet read";
    EXPECT_EQ(layerHash(*A->getLayerData(1)), reference);
    EXPECT_EQ(layerHash(*A->getLayerData(0)), lower) << "the layer below is not touched";
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const bool in = x >= kBoxX && x < kBoxX + kBoxW && y >= kBoxY && y < kBoxY + kBoxH;
            const uint8_t a = in ? coverage(x - kBoxX, y - kBoxY) : 0;
            const uint32_t was = before[size_t(y * kW + x)];
            if (a == 0) {
                EXPECT_EQ(pixel(x, y), was) << x << "," << y;
            } else if (a == 255) {
                EXPECT_EQ(pixel(x, y), 0xFFE01030u) << x << "," << y;
            } else {
                // Partly covered: the pen's colour over what was there.
                EXPECT_NE(pixel(x, y), was) << x << "," << y;
            }
        }
    EXPECT_EQ(A->getActiveFlow()->m_alpha->getColor(kBoxX, kBoxY), 0u) << "the coverage is used up";
}

TEST_F(PlayTextOld, WithUndoTheLayerComesBack) {
    open();
    const uint64_t before = layerHash(*A->getLayerData(1));
    loadStream(*A, textOldPacket(1));
    CEventMngr& m = *A->recorder();
    ASSERT_TRUE(m.playAlpha(16));
    const uint64_t drawn = layerHash(*A->getLayerData(1));
    ASSERT_NE(drawn, before);

    // The same coverage drawn by the document itself, kept for undo.
    open();
    TFlowImage& flow = *A->getActiveFlow();
    A->SetFlow(flow, 1, false);
    ASSERT_EQ(flow.m_layerIdx, 1);
    flow.clearAlpha();
    for (int32_t y = 0; y < kBoxH; ++y)
        for (int32_t x = 0; x < kBoxW; ++x) *flow.m_alpha->seek(kBoxX + x, kBoxY + y) = coverage(x, y);
    stroke.SetDrawLayer(1);
    ASSERT_TRUE(A->eventDrawTextOld(1, stroke, sBox{kBoxX, kBoxY, kBoxW, kBoxH}, true));
    EXPECT_EQ(layerHash(*A->getLayerData(1)), drawn);
    int32_t index = 0;
    sRect rect{};
    uint16_t update = 0;
    ASSERT_TRUE(A->eventLayerUndo(A->getActiveFlow(), index, rect, update));
    EXPECT_EQ(layerHash(*A->getLayerData(1)), before);
    ASSERT_TRUE(A->eventLayerRedo(A->getActiveFlow(), index, rect, update));
    EXPECT_EQ(layerHash(*A->getLayerData(1)), drawn);
}

// Coverage laid into a layer other than the active one would be written at
// the wrong layer's place: the packet is refused and the document stays.
TEST_F(PlayTextOld, CoverageOfAnotherLayerIsRefused) {
    open();
    const uint64_t upper = layerHash(*A->getLayerData(1)), lower = layerHash(*A->getLayerData(0));
    loadStream(*A, textOldPacket(0));
    EXPECT_FALSE(A->recorder()->playAlpha(16));
    EXPECT_EQ(layerHash(*A->getLayerData(1)), upper);
    EXPECT_EQ(layerHash(*A->getLayerData(0)), lower);
    const TChannel& alpha = *A->getActiveFlow()->m_alpha;
    for (int32_t y = 0; y < alpha.m_dwHeight; ++y)
        for (int32_t x = 0; x < alpha.m_dwWidth; ++x)
            ASSERT_EQ(alpha.getColor(x, y), 0u) << "the refused coverage is dropped";
    // Without a layer at the index the document refuses as well.
    TStroke other{1};
    EXPECT_FALSE(A->eventDrawTextOld(7, other, sBox{0, 0, 4, 4}, false));
}
