// Selection by colour range in the event stream: the status record and the
// alpha packet as written, a stream built by hand from the record tables,
// a recorded session replayed (and saved and loaded) into a fresh document,
// and bad records that stop the replay with the document unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/ColorMask.h"
#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/mask2.h"
#include "events/EventPacket.h"
#include "events/evntFile.h"
#include "events/evntMngr.h"
#include "events/statusRec.h"
#include "platform/Bytes.h"
#include "support/ReplaySession.h"
#include "support/TempDir.h"

namespace {

// Callers pass 24 bits of colour and the top byte is forced to FF here, so 0x204060 becomes
// 0xFF204060. A true add gives sign 1, which puts the range into the selection; false gives 0,
// which takes it out.
SPicCol pick(uint32_t bgr, bool add, uint8_t range) {
    SPicCol c{};
    c.col = bgr | 0xFF000000u;
    c.sign = add ? 1 : 0;
    c.range = range;
    return c;
}

// The paper-sized bytes of mask i of P (0 without image).
std::vector<uint8_t> maskPaperBytes(TPaper& P, int32_t i) {
    // The result has one byte per paper pixel, row by row, so pixel (x, y) sits at y * width + x
    // whatever size the mask's own image has.
    std::vector<uint8_t> v;
    const CMaskData* m = P.getMaskData(i);
    for (int32_t y = 0; y < P.paperSize().y; ++y)
        for (int32_t x = 0; x < P.paperSize().x; ++x) {
            // A negative mask value counts as 0, as does a missing image. Two documents that both
            // lack the mask therefore compare equal, and a test that needs a real mask has to
            // check for its image as well.
            const int32_t b = maskHasImage(m) ? m->getMaskValue(x, y) : 0;
            v.push_back(uint8_t(b < 0 ? 0 : b));
        }
    return v;
}

// The status record 136 written out by hand: n, the parameters, the colours.
std::vector<uint8_t> statusPayload(int32_t cnt, uint8_t isVRAM, const std::vector<SPicCol>& cols) {
    std::vector<uint8_t> p(24 + 8 * cols.size(), 0);
    // The length leaves out its own four bytes: two colours make a payload of 40 bytes and an n of
    // 36.
    putLE32(p.data(), uint32_t(20 + 8 * cols.size()));
    // cnt is taken as given instead of from cols.size(), so that a test can write a count that
    // disagrees with the colours that follow.
    putLE32(p.data() + 4, uint32_t(cnt));
    p[8] = isVRAM;
    // resv0, resv1, mode, resv2, resv3 stay 0.
    for (size_t i = 0; i < cols.size(); ++i) {
        // Each colour takes eight bytes: four of colour, then sign and range; the last two stay 0.
        uint8_t* r = p.data() + 24 + 8 * i;
        putLE32(r, cols[i].col);
        r[4] = cols[i].sign;
        r[5] = cols[i].range;
    }
    return p;
}

// The alpha packet 13/32 by hand: its 54-byte head and the packed box.
std::vector<uint8_t> alphaPayload(uint16_t layer, uint16_t mask, int32_t lw, int32_t lh, int32_t bx,
                                  int32_t by, int32_t bw, int32_t bh, const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> packed;
    EXPECT_TRUE(evPackBytes(raw, packed));
    // The stored length is rounded up to an even number: 13 packed bytes give an n of 14. The head
    // keeps this padded length at 42 and the exact one at 50.
    const uint32_t n = uint32_t(packed.size() + (packed.size() & 1));
    std::vector<uint8_t> p(54, 0);
    putLE16(p.data(), layer);
    putLE16(p.data() + 2, mask);
    putLE32(p.data() + 4, uint32_t(lw));
    putLE32(p.data() + 8, uint32_t(lh));
    // pos (12..19) is 0; kind 6 at 20; values and word stay 0.
    p[20] = 6;
    // The box is in layer pixels, its corner followed by its width and height. These fields start
    // at 26 and are not aligned to four bytes, hence the byte-wise writes.
    putLE32(p.data() + 26, uint32_t(bx));
    putLE32(p.data() + 30, uint32_t(by));
    putLE32(p.data() + 34, uint32_t(bw));
    putLE32(p.data() + 38, uint32_t(bh));
    putLE32(p.data() + 42, n);
    putLE32(p.data() + 46, uint32_t(raw.size()));
    putLE32(p.data() + 50, uint32_t(packed.size()));
    p.insert(p.end(), packed.begin(), packed.end());
    // Adds the zero pad byte when the packed size is odd, so that the payload really has the n
    // bytes its head declares.
    p.resize(54 + n, 0);
    return p;
}

// A packet starts with two bytes, group and code, and no length. A reader works out the length
// from the payload, so a wrong length inside a payload also misplaces what follows it.
void appendPacket(std::vector<uint8_t>& s, uint8_t group, uint8_t code, const std::vector<uint8_t>& payload) {
    s.push_back(group);
    s.push_back(code);
    s.insert(s.end(), payload.begin(), payload.end());
}

class PlayColorRange : public ReplaySessionTest {
protected:
    static constexpr int32_t W = 20, H = 14;
    // Records: a fill, a rectangle in the stroke's colour, then the two
    // colour ranges (the layer, then the merged image).
    void recordSession() {
        openRecording("layer", W, H);
        // The first colour is the one the rectangle is drawn in and the second is the fill's, so
        // both entries meet pixels that the earlier steps have put on the layer. The mask drops
        // the top byte, which pick sets itself.
        const SPicCol layerCols[2] = {pick(stroke.m_drawColor & 0xFFFFFF, true, 12),
                                      pick(0x204060, false, 3)};
        const SPicCol vramCols[1] = {pick(0xE01030, true, 40)};
        // The order matters: the fill and the rectangle must be there before the ranges have
        // anything to measure.
        recordSteps({
            {"fill", [&] { return A->eventFillAll(flow(), 0, 0x00204060u, true, true); }},
            {"rect",
             [&] {
                 return A->eventFillRect(flow(), 0, {3.0f, 2.0f}, {11.0f, 9.0f}, true, true);
             }},
            {"range",
             [&] {
                 // cnt must match the number of entries in the colour array handed over with it.
                 SColorMask p{};
                 p.cnt = 2;
                 return applyColorRange(*A, 0, -1, p, layerCols, true);
             }},
            {"range vram",
             [&] {
                 // With isVRAM set the colours are measured on the merged image, so that image is
                 // made first.
                 A->makeMergedImage();
                 SColorMask p{};
                 p.cnt = 1;
                 p.isVRAM = 1;
                 return applyColorRange(*A, 0, -1, p, vramCols, true);
             }},
        });
    }
};

TEST_F(PlayColorRange, RecordedRangesReplayToTheSameMasks) {
    recordSession();
    // Taken before the replay, so the comparison is against the mask as the recording left it.
    const std::vector<uint8_t> recorded = maskPaperBytes(*A, A->getActiveMaskIndex());
    replay();
    EXPECT_EQ(maskPaperBytes(*B, B->getActiveMaskIndex()), recorded);
    const CMaskData *a = A->getActiveMaskData(), *b = B->getActiveMaskData();
    // Without images both byte lists would be all zero and equal, so this check gives the
    // comparison above its meaning. It also guards the pointers used below.
    ASSERT_TRUE(maskHasImage(a) && maskHasImage(b));
    // Equal paper bytes do not prove equal images, since empty margins read as 0 either way; the
    // position and size are compared on their own.
    EXPECT_EQ(b->viewPos.x, a->viewPos.x);
    EXPECT_EQ(b->maskTC->imageSize.x, a->maskTC->imageSize.x);
    EXPECT_EQ(b->maskTC->imageSize.y, a->maskTC->imageSize.y);
}

TEST_F(PlayColorRange, TheRecordIsWrittenAsTheTablesSay) {
    recordSession();
    CEventMngr& m = *A->recorder();
    std::vector<uint8_t> bytes(m.curLength);
    ASSERT_EQ(m.readData(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
    // Find the first status 136 and the packet that follows it.
    uint32_t pos = 0;
    SEventHdr h{};
    std::vector<uint8_t> status, alpha;
    // pos stands on a packet's two header bytes and its payload starts at pos + 2. Each round
    // moves on by 2 plus the payload length.
    while (m.readHeader(pos, h)) {
        const int32_t len = m.getPacketLength(h, pos + 2);
        // A negative length must stop the test here, before it is used to form the end of the
        // payload range.
        ASSERT_GE(len, 0);
        const std::vector<uint8_t> payload(bytes.begin() + pos + 2, bytes.begin() + pos + 2 + len);
        // Only the first record is kept. The session writes a second one for the merged image,
        // which must not replace it.
        if (h.group == EVG_STATUS && h.code == EVS_COLOR_RANGE && status.empty()) {
            status = payload;
        } else if (!status.empty() && h.group == EVG_ALPHA) {
            EXPECT_EQ(int(h.code), 32);
            alpha = payload;
            break;
        }
        pos += 2 + uint32_t(len);
    }
    // These must stay the same as layerCols in recordSession.
    const std::vector<SPicCol> cols = {pick(stroke.m_drawColor & 0xFFFFFF, true, 12),
                                       pick(0x204060, false, 3)};
    EXPECT_EQ(status, statusPayload(2, 0, cols));
    // If the walk found no alpha packet, the vector is still empty and the test ends here instead
    // of reading past it.
    ASSERT_GE(alpha.size(), 54u);
    EXPECT_EQ(getLE16(alpha.data()), 0);
    EXPECT_EQ(int32_t(getLE32(alpha.data() + 4)), W);
    EXPECT_EQ(alpha[20], 6);
}

TEST_F(PlayColorRange, SavedAndLoadedTheRangesPlayToTheSameDocument) {
    recordSession();
    TempDir dir;
    const std::string path = dir.file("range.fze");
    ASSERT_TRUE(SaveEventFile(path, *A, false, -1, -1, true));
    auto C = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    C->recorder()->setOwnerRenderers(&render4, &render5);
    ASSERT_TRUE(C->startPaintModeQS5());
    ASSERT_EQ(LoadEventFileForPlay(path, *C), 0);
    CEventMngr& player = *C->recorder();
    // A failed start is turned into epsError, so the loop is skipped and the one assertion below
    // covers both the start and the playing.
    eEvPlayStat r = player.startPlaying() == ersOK ? epsContinue : epsError;
    while (r == epsContinue) r = player.playEventSingle();
    ASSERT_EQ(int(r), int(epsEnd));
    EXPECT_EQ(maskPaperBytes(*C, C->getActiveMaskIndex()), maskPaperBytes(*A, A->getActiveMaskIndex()));
    // The hash extends the comparison from the active mask to the document; the mask is compared
    // first because its failure says more.
    EXPECT_EQ(doc_hash::documentHash(*C), doc_hash::documentHash(*A));
}

// A prepared picture takes the hand-built stream.
class ColorRangePackets : public ReplaySessionTest {
protected:
    static constexpr int32_t W = 12, H = 10;
    // Each call replaces B with a new picture, and play() needs one, since it dereferences B.
    void prepare() {
        B = makeNewPicture(W, H);
        B->recorder()->setOwnerRenderers(&render4, &render5);
    }
    // A 4 x 3 box at (5, 4) holding 1 .. 12.
    static std::vector<uint8_t> boxBytes() {
        std::vector<uint8_t> raw(12);
        // The bytes run 20, 40 up to 240, which still fits in a byte. They all differ, so a box
        // that is shifted or has rows and columns swapped shows up in the comparison.
        for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(20 * (i + 1));
        return raw;
    }
    bool play(const std::vector<uint8_t>& s) {
        loadStream(*B, s);
        return playAll(*B->recorder()).ok;
    }
};

TEST_F(ColorRangePackets, AHandBuiltStreamLaysItsChannelInAndUsesOnlyTheSource) {
    prepare();
    // The picked colour would select nothing on this empty layer: replay
    // must not measure colours again.
    std::vector<uint8_t> s;
    appendPacket(s, EVG_STATUS, EVS_COLOR_RANGE, statusPayload(1, 0, {pick(0xFF0000, true, 1)}));
    appendPacket(s, EVG_ALPHA, 32, alphaPayload(0, 0, W, H, 5, 4, 4, 3, boxBytes()));
    ASSERT_TRUE(play(s));
    const std::vector<uint8_t> got = maskPaperBytes(*B, 0);
    const std::vector<uint8_t> raw = boxBytes();
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            // The box covers x 5 to 8 and y 4 to 6. Pixel (6, 5), for example, must hold raw[(5 -
            // 4) * 4 + 6 - 5], that is raw[5] or 120; outside the box the mask must be 0.
            const bool in = x >= 5 && x < 9 && y >= 4 && y < 7;
            ASSERT_EQ(int(got[size_t(y * W + x)]), in ? int(raw[size_t((y - 4) * 4 + x - 5)]) : 0)
                << x << "," << y;
        }
    EXPECT_TRUE(B->isMaskEnabled());
    EXPECT_TRUE(B->recorder()->playColorRange.empty()) << "the staged record is used once";
}

TEST_F(ColorRangePackets, BadRecordsStopWithTheMaskUnchanged) {
    const auto good = statusPayload(1, 0, {pick(0, true, 1)});
    // The count says 300 while the record carries one colour and an n of 28.
    std::vector<uint8_t> over = statusPayload(300, 0, {pick(0, true, 1)});
    std::vector<uint8_t> shortN = good;
    // An n of 20 leaves room for the parameters and no colour, although cnt is 1.
    putLE32(shortN.data(), 20); // n disagrees with cnt
    // The cases with a good status record fail on the alpha packet alone. In the box case 10 + 4
    // passes the width of 12 and 8 + 3 passes the height of 10.
    struct {
        const char* name;
        std::vector<uint8_t> status; // empty: no status record
        std::vector<uint8_t> alpha;
    } cases[] = {
        {"alpha without its record", {}, alphaPayload(0, 0, W, H, 5, 4, 4, 3, boxBytes())},
        {"count above 256", over, alphaPayload(0, 0, W, H, 5, 4, 4, 3, boxBytes())},
        {"length and count disagree", shortN, alphaPayload(0, 0, W, H, 5, 4, 4, 3, boxBytes())},
        {"box beyond the layer", good, alphaPayload(0, 0, W, H, 10, 8, 4, 3, boxBytes())},
        {"no such layer", good, alphaPayload(5, 0, W, H, 5, 4, 4, 3, boxBytes())},
        {"no such mask", good, alphaPayload(0, 9, W, H, 5, 4, 4, 3, boxBytes())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new picture for each case keeps a record staged by one case from serving the next, and
        // gives each its own hash to compare with.
        prepare();
        const uint64_t before = doc_hash::documentHash(*B);
        std::vector<uint8_t> s;
        if (!c.status.empty()) appendPacket(s, EVG_STATUS, EVS_COLOR_RANGE, c.status);
        appendPacket(s, EVG_ALPHA, 32, c.alpha);
        EXPECT_FALSE(play(s));
        EXPECT_EQ(doc_hash::documentHash(*B), before);
    }
}

} // namespace
