// The filter records and the packets the driver records from them: fixtures
// written byte by byte from the record tables, the codes each recorder
// function refuses, and the staged texture images of the floor filter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filters/FilterUtil4.h"
#include "filters/fltObj.h"
#include "fltTestSupport.h"
#include "image/TrueCnvs.h"
#include "platform/Bytes.h"

namespace {

// Stands in for a filter in the core these tests build. They call CheckParams and PushEvent only,
// so what it would do to pixels never matters.
bool noRoutine(sFlt4Params*, const void*, int32_t) {
    return true;
}

// Shifts fix the byte order whatever the host's is: 0xBEEF gives EF BE.
std::vector<uint8_t> le16(uint16_t v) {
    return {uint8_t(v), uint8_t(v >> 8)};
}
std::vector<uint8_t> le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The filter events written after `from`, status records left out.
std::vector<SFltPacket> filterEvents(const CEventMngr& m, uint32_t from) {
    std::vector<SFltPacket> out;
    // Status packets fall outside groups 32 to 38, so indexes into the result count filter events
    // alone. The packets are moved out of a temporary list that nothing else reads.
    for (SFltPacket& p : fltPacketsOf(m, from))
        if (p.group >= 32 && p.group <= 38) out.push_back(std::move(p));
    return out;
}

class FltEvents : public ::testing::Test {
protected:
    ScopedUiServices ui;
    FltDocument doc;
    CEventMngr& rec() { return *doc.P->recorder(); }
    // Must stay below doc, since members are built in order and this one takes the document's
    // window and flow. The last argument turns recording on.
    CFlt4Core core{&doc.win, doc.flow(), 0, noRoutine, true};
};

TEST_F(FltEvents, smallRecordsTravelAsLayerMaskAndTheirWordsInOrder) {
    ASSERT_TRUE(core.CheckParams());
    // The selection is made after CheckParams, yet the packets below carry mask 1, so the mask
    // index in a packet is not one kept from that check.
    doc.select({2, 2, 5, 5});
    const int32_t mask = doc.P->getActiveMaskIndex();
    ASSERT_EQ(mask, 1);
    const uint32_t from = rec().curLength;

    sFltObj4 four;
    initFltObj4(four);
    four.data0.all = 0x04030201;
    four.data1.all = -2;
    four.data2._float = 1.5f;
    four.data3.w0 = 7;
    four.data3.w1 = 0xBEEF;
    ASSERT_TRUE(core.PushEvent(62, four));
    sFltObj2 two;
    initFltObj2(two);
    two.data0.all = 9; // data1 unused, still written as 0
    ASSERT_TRUE(core.PushEvent(2, two));
    ASSERT_TRUE(core.PushEvent(81));
    sFltObj6 six;
    initFltObj6(six);
    six.data5.all = 0x11223344;
    ASSERT_TRUE(core.PushEvent(16, six));

    const auto ev = filterEvents(rec(), from);
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].group, 34);
    EXPECT_EQ(ev[0].code, 62);
    // Layer 0 and mask 1 take two bytes each, then come four words, low byte first: -2 is FE FF FF
    // FF, 1.5f is 0x3FC00000, and the halves 7 and 0xBEEF go out w0 first.
    EXPECT_EQ(ev[0].payload, cat({le16(0),
                                  le16(1),
                                  {1, 2, 3, 4},
                                  {0xFE, 0xFF, 0xFF, 0xFF},
                                  {0, 0, 0xC0, 0x3F},
                                  {7, 0, 0xEF, 0xBE}}));
    EXPECT_EQ(ev[1].group, 33);
    EXPECT_EQ(ev[1].payload, cat({le16(0), le16(1), le32(9), le32(0)}));
    EXPECT_EQ(ev[2].group, 32);
    EXPECT_EQ(ev[2].payload, cat({le16(0), le16(1)}));
    EXPECT_EQ(ev[3].group, 35);
    // Two 16-bit indexes and six 32-bit words: 4 + 24 = 28.
    EXPECT_EQ(ev[3].payload.size(), 28u);
    EXPECT_EQ(std::vector<uint8_t>(ev[3].payload.end() - 4, ev[3].payload.end()), le32(0x11223344));
}

TEST_F(FltEvents, aComplexRecordIsRecordedWithTheLengthItsEntriesMake) {
    SFltCustom custom;
    initFltCustom(custom);
    EXPECT_EQ(custom.scale, 1);
    // Runs from -12 to 12, so every entry differs and a swapped or dropped one shows, as does a
    // lost sign.
    for (int i = 0; i < 25; ++i) custom.matrix[i] = i - 12;
    custom.scale = 3;
    custom.offset = -4;
    sFltObjComplex r;
    r.resv0 = 77; // the initialiser leaves the reserved words alone
    initFltObjComplex(r, 1, sizeof custom);
    // 25 matrix entries, the scale and the offset at four bytes each: 27 * 4 = 108, for one entry.
    EXPECT_EQ(r.allLen, 108);
    EXPECT_EQ(r.resv0, 77u);
    r.allLen = 100; // a record that claims less than its entries make
    r.data2.all = 5;
    r.data = &custom;

    const uint32_t from = rec().curLength;
    ASSERT_TRUE(core.PushEvent(51, r));
    const auto ev = filterEvents(rec(), from);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].group, 38);
    EXPECT_EQ(ev[0].code, 51);
    // Layer, mask, total length, entry count and entry length make 10 bytes, and ten 32-bit words
    // bring the head to 50. The total is 108 though the record claimed 100, and the 77 put in
    // resv0 appears nowhere. data2 is the fifth word.
    std::vector<uint8_t> want = cat({le16(0), le16(0), le16(108), le16(1), le16(108), le32(0), le32(0),
                                     le32(0), le32(0), le32(5), le32(0), le32(0), le32(0), le32(0), le32(0)});
    ASSERT_EQ(want.size(), 50u);
    for (int i = 0; i < 25; ++i) want = cat({want, le32(uint32_t(i - 12))});
    want = cat({want, le32(3), le32(0xFFFFFFFCu)});
    EXPECT_EQ(ev[0].payload, want);
}

TEST_F(FltEvents, theFloorRecordIsSixtyThreeBytesWithItsDefaults) {
    SFltFloor f;
    // Set to values other than the defaults first, so the checks below fail if the initialiser
    // skips either field.
    f.sfloor.x = 99;
    f.stex[1].dpi = 5;
    initFltFloor(f);
    uint8_t bytes[sizeof f.sfloor];
    std::memcpy(bytes, &f.sfloor, sizeof bytes);
    ASSERT_EQ(sizeof bytes, 63u);
    for (size_t i = 0; i < sizeof bytes; ++i) {
        SCOPED_TRACE(i);
        // Compared by offset, because these bytes go into the packet as they lie: a moved field
        // fails here even if its default is right.
        EXPECT_EQ(bytes[i], i == 46 ? 30 : i == 44 ? 1 : 0);
    }
    EXPECT_EQ(f.stex[1].dpi, 0);
    EXPECT_EQ(f.stex[0].tc, nullptr);
}

TEST_F(FltEvents, floorTexturesAreStagedOnlyWhenEnabledImages) {
    // Different widths and bytes tell the two images apart in the packets: 8 bytes of pixels
    // against 4.
    TMTC t0(2, 1), t1(1, 1);
    std::memcpy(t0.seek(0, 0), "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    std::memcpy(t1.seek(0, 0), "\x09\x0A\x0B\x0C", 4);
    struct Case {
        uint8_t enb, type;
        std::vector<int> staged;
    } cases[] = {
        {0, 0, {}},    {1, 0, {}}, // enabled, not an image
        {0, 3, {}},                // images, not enabled
        {1, 1, {128}}, {2, 3, {129}}, {3, 3, {128, 129}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.enb) * 10 + c.type);
        SFltFloor f;
        initFltFloor(f);
        f.sfloor.texEnbFlag = c.enb;
        f.sfloor.texTypeFlag = c.type;
        f.sfloor.alpha = 200;
        // The resolution is wider than 16 bits on purpose, to show below that only its low word is
        // kept.
        f.stex[0] = {0x12345, &t0, "a.png"};
        f.stex[1] = {6, &t1, ""};
        const uint32_t from = rec().curLength;
        ASSERT_TRUE(core.PushEvent(99, f));
        const auto ps = fltPacketsOf(rec(), from);
        std::vector<int> staged;
        for (const SFltPacket& p : ps)
            if (p.group == EVG_STATUS && (p.code == 128 || p.code == 129)) {
                staged.push_back(p.code);
                const TMTC& t = p.code == 128 ? t0 : t1;
                const size_t px = size_t(t.m_dwWidth) * 4;
                // The pixels are checked from the packet's end, so the bytes ahead of them may be
                // more than 22.
                ASSERT_GE(p.payload.size(), 22 + px);
                EXPECT_EQ(getLE32(p.payload.data() + 2), uint32_t(t.m_dwWidth));
                EXPECT_EQ(std::vector<uint8_t>(p.payload.end() - px, p.payload.end()),
                          std::vector<uint8_t>(t.seek(0, 0), t.seek(0, 0) + px));
            }
        EXPECT_EQ(staged, c.staged);
        ASSERT_FALSE(ps.empty());
        // The floor packet has to come after the images staged for it.
        const SFltPacket& last = ps.back();
        EXPECT_EQ(last.group, 38);
        EXPECT_EQ(last.code, 99);
        ASSERT_EQ(last.payload.size(), 50u + 63u);
        // Past the layer and mask words: total length 63, one entry, entry length 63.
        EXPECT_EQ(std::vector<uint8_t>(last.payload.begin() + 4, last.payload.begin() + 10),
                  cat({le16(63), le16(1), le16(63)}));
        // The second resolution is the high half: 6 << 16 | (0x12345 & 0xFFFF) = 0x00062345.
        EXPECT_EQ(getLE32(last.payload.data() + 18), 0x00062345u) << "low words of both resolutions";
        // The record starts after the 50-byte head, and alpha lies 32 bytes into it.
        EXPECT_EQ(getLE32(last.payload.data() + 50 + 32), 200u);
    }
}

TEST_F(FltEvents, aMarkedTextureWithoutImageEndsTheRecordingBeforeTheFloorPacket) {
    SFltFloor f;
    initFltFloor(f);
    // Bit 0 in both flags marks the first texture as an enabled image, while the initialiser has
    // left its tc null.
    f.sfloor.texEnbFlag = f.sfloor.texTypeFlag = 1;
    const uint32_t len = rec().curLength, events = rec().eventCnt;
    EXPECT_FALSE(core.PushEvent(99, f));
    EXPECT_EQ(rec().eventCnt, events);
    EXPECT_TRUE(filterEvents(rec(), len).empty());
}

TEST_F(FltEvents, everyRecorderFunctionRefusesCodeForty) {
    const uint32_t len = rec().curLength, events = rec().eventCnt;
    const uint32_t v[6] = {1, 2, 3, 4, 5, 6};
    SFltCustom custom;
    initFltCustom(custom);
    EXPECT_FALSE(rec().pushEventFilter0(0, 0, 40));
    EXPECT_FALSE(rec().pushEventFilter2(0, 0, std::span<const uint32_t, 2>(v, 2), 40));
    EXPECT_FALSE(rec().pushEventFilter4(0, 0, std::span<const uint32_t, 4>(v, 4), 40));
    EXPECT_FALSE(rec().pushEventFilter6(0, 0, std::span<const uint32_t, 6>(v, 6), 40));
    EXPECT_FALSE(rec().pushEventFilterComplex(40, CEventMngr::makeFilterComplex(0, 0, 108, 1), &custom));
    SFltFloor f;
    initFltFloor(f);
    EXPECT_FALSE(core.PushEvent(40, f)) << "the floor is code 99 alone";
    // A code of another group is refused as well.
    EXPECT_FALSE(core.PushEvent(62));
    // Checked once after all the calls: a single refused one that still wrote bytes or counted an
    // event would show.
    EXPECT_EQ(rec().curLength, len);
    EXPECT_EQ(rec().eventCnt, events);
}

TEST(FltObj, equalityComparesEveryWord) {
    sFltObj6 a, b;
    initFltObj6(a);
    initFltObj6(b);
    EXPECT_TRUE(isEqualFltObj6(a, b));
    for (int i = 0; i < 6; ++i) {
        // A fresh copy each pass keeps the difference to one word, and setting one byte of it
        // shows that the whole word is compared.
        sFltObj6 c = a;
        (&c.data0)[i].b3 = 1;
        EXPECT_FALSE(isEqualFltObj6(a, c)) << i;
    }
    sFltObj2 p{}, q{};
    q.data1.all = 1;
    EXPECT_FALSE(isEqualFltObj2(p, q));
    sFltObj4 r{}, s{};
    s.data3.all = 1;
    EXPECT_FALSE(isEqualFltObj4(r, s));

    SFltLight l, m;
    initFltLight(l);
    initFltLight(m);
    m.resv3 = 9; // reserved words do not count
    EXPECT_TRUE(isEqualFltLight(l, m));
    m.phi = 0.5f;
    EXPECT_FALSE(isEqualFltLight(l, m));
    // Copying l back undoes phi, so wide alone makes the next difference.
    m = l;
    m.wide = 1;
    EXPECT_FALSE(isEqualFltLight(l, m));

    sFltObjGradientMap g;
    // Starts from values opposite to the defaults, so the checks prove that the initialiser wrote
    // them.
    g.protect = false;
    g.attr.gradRepCnt = 4;
    initFltObjGradientMap(g);
    EXPECT_TRUE(g.protect);
    EXPECT_FALSE(g.reverse);
    EXPECT_EQ(g.attr.gradRepCnt, 1);
}

} // namespace
