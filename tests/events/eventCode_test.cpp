// The event vocabulary: packet headers and oldest-stream opcodes mapped onto
// the kinds the event list shows and the batch report counts.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "events/EventPacket.h"
#include "events/eventCode.h"
#include "paint/gradate.h"

namespace {

TEST(EventCode, packetHeaderEdgeCases) {
    struct Case {
        uint8_t group, code;
        TEventCode want;
    };
    // The rows pair neighbours and far ends of the header space: 2/254 and 2/255 open and close an
    // event, while 2/11 has no kind although the stream format knows it. Different headers may
    // share a kind, as 4/6 and 4/130 do.
    const Case cases[] = {
        {2, 254, ecEvent_Begin},
        {2, 255, ecEvent_End},
        {0, 0, ecNop},
        {0, 97, ecNop},
        {1, 17, ecNop},
        {16, 0, ecNop},
        {48, 0, ecNop},
        {81, 0, ecNop},
        {17, 16, ecLayer_Draw_Stroke},
        {18, 0, ecLayer_Draw_Stroke},
        {90, 0, ecNop},
        {255, 255, ecNop},
        {4, 41, ecLayer_Transform_Scale_Layer2},
        {33, 57, ecLayer_Transform_Scale_Filter},
        {32, 57, ecLayer_Transform_Scale_Filter},
        {38, 99, ecLayer_Transform_Floor2},
        {4, 6, ecLayer_Property_Offset},
        {4, 130, ecLayer_Property_Offset},
        {5, 8, ecLayer_Delete},
        {10, 24, ecLayer_Create_Split},
        {13, 33, ecMask_Paste_New},
        {14, 40, ecRuler_Opt_Circle2},
        {2, 11, ecNop},
        {3, 0, ecNop},
    };
    for (const Case& c : cases)
        EXPECT_EQ(packetToEventCode(c.group, c.code), c.want) << int(c.group) << "/" << int(c.code);
    // The filter groups read one table whatever their value count.
    for (int code = 0; code < 256; ++code) {
        // Group 32 serves as the reference, and the other four groups must agree with it on each
        // of the 256 codes, including those that give ecNop.
        const TEventCode ec = packetToEventCode(32, uint8_t(code));
        for (uint8_t g : {33, 34, 35, 38}) EXPECT_EQ(packetToEventCode(g, uint8_t(code)), ec) << code;
    }
}

TEST(EventCode, secondFormsShareNamesAndReportIdentifiers) {
    // A second form has its own code but shows the same name in the list and the same identifier
    // in the report. A reader of either cannot tell the two forms apart.
    EXPECT_STREQ(eventCodeName(ecLayer_Transform_Scale_Layer2), eventCodeName(ecLayer_Transform_Scale_Layer));
    EXPECT_EQ(eventCodeIdent(ecLayer_Transform_Scale_Layer2), "layer.transform.scale.layer");
    EXPECT_EQ(eventCodeIdent(ecLayer_Transform_Rotate_90_Layer), "layer.transform.rotate.90.layer");
    EXPECT_EQ(eventCodeIdent(ecImage_Property_Size2), "image.property.size");
    EXPECT_EQ(eventCodeIdent(ecImage_Transform_Scale3), "image.transform.scale");
    EXPECT_EQ(eventCodeIdent(ecLayerset_Order), "layerset.property.order");
    // Kept as existing readers of the report expect them, comma and all.
    EXPECT_EQ(eventCodeIdent(ecRuler_Optiton_Radiant), "ruler,option.radiant");
    EXPECT_EQ(eventCodeIdent(ecRuler_Opt_Circle2), "ruler,opt.circle2");
    EXPECT_EQ(eventCodeIdent(ecRuler_Opt_Parallel), "ruler.opt.parallel");
    EXPECT_EQ(eventCodeIdent(ecNop), "");
    EXPECT_STREQ(eventCodeName(ecNop), "");
    EXPECT_STREQ(eventCodeName(ecLayer_Draw_Stroke), "ストローク");
    EXPECT_STREQ(eventCodeName(ecRuler_Opt_Circle2), "定規の編集");
    // Codes just outside the range on both sides, -1 and EVENT_CODE_COUNT, give an empty string,
    // so callers may pass an unchecked code.
    EXPECT_STREQ(eventCodeName(-1), "");
    EXPECT_STREQ(eventCodeName(EVENT_CODE_COUNT), "");
}

TEST(EventCode, pictures) {
    // The checks sit on the edges of runs: 164 still has picture 51, 165 and 181 have 97, and 182
    // is back at 92. From 165 to 181 there are 17 codes, which is the count expected for picture
    // 97 below.
    EXPECT_EQ(eventCodeImageIndex(170), 97);
    EXPECT_EQ(eventCodeImageIndex(0), 92);
    EXPECT_EQ(eventCodeImageIndex(95), 22);
    EXPECT_EQ(eventCodeImageIndex(164), 51);
    EXPECT_EQ(eventCodeImageIndex(165), 97);
    EXPECT_EQ(eventCodeImageIndex(181), 97);
    EXPECT_EQ(eventCodeImageIndex(182), 92);
    EXPECT_EQ(eventCodeImageIndex(133), 50);
    // Count of codes per picture, from the picture table.
    std::map<int, int> count;
    for (int c = 0; c < 186; ++c) ++count[eventCodeImageIndex(c)];
    // The four counts add up to 167 of the 186 codes. The other 19 have pictures of their own,
    // such as 22 for code 95, so moving a code to or from one of these four pictures shows up
    // here.
    EXPECT_EQ(count[50], 11);
    EXPECT_EQ(count[51], 4);
    EXPECT_EQ(count[97], 17);
    EXPECT_EQ(count[92], 135);
}

TEST(EventCode, reportIdentifiersAreUniqueApartFromTheSharedSecondForms) {
    // Pairs that share one identifier on purpose (a second form reported
    // under its first form's identifier).
    const std::set<std::pair<int, int>> shared = {
        {6, 7}, {10, 11}, {10, 12}, {11, 12}, {55, 59}, {56, 60}, {57, 61}, {58, 62}, {74, 75}, {79, 80},
    };
    std::map<std::string, int> seen;
    for (int c = 1; c < EVENT_CODE_COUNT; ++c) {
        const std::string id = eventCodeIdent(c);
        ASSERT_FALSE(id.empty()) << c;
        // emplace leaves an existing entry alone, so the map keeps the first code that used an
        // identifier. Code 12 is therefore compared with 10, not with 11.
        auto [it, fresh] = seen.emplace(id, c);
        if (!fresh) {
            EXPECT_TRUE(shared.count({it->second, c})) << c << " repeats " << id;
        }
    }
}

TEST(EventCode, oldestOpcodes) {
    struct Case {
        uint16_t op;
        TEventCode want;
    };
    // Rows on both sides of a limit fix the ranges: 4 is a stroke and 5 is nothing, 65535 ends an
    // event and 65534 is nothing. 518 and 519 stay unmapped between 512 and 520, which share one
    // kind.
    const Case cases[] = {
        {0, ecLayer_Draw_Stroke},
        {4, ecLayer_Draw_Stroke},
        {5, ecNop},
        {305, ecLayer_Draw_Stroke},
        {256, ecLayer_Create_New},
        {272, ecEvent_Undo},
        {277, ecLayer_Property_Visibility},
        {295, ecLayer_Figure_Rectangle},
        {296, ecLayer_Figure_Rectangle},
        {298, ecNop},
        {304, ecLayer_Figure_Polygon},
        {512, ecImage_Create_New},
        {520, ecImage_Create_New},
        {518, ecNop},
        {519, ecNop},
        {531, ecVisibleLayer_Adjustment_Invert},
        {65535, ecEvent_End},
        {65534, ecNop},
    };
    for (const Case& c : cases) EXPECT_EQ(convertOldestEventCode(c.op), c.want) << c.op;
}

// Headers the recorder never writes (they come from older builds) and that
// have no kind of their own: the player still knows them.
const std::set<std::pair<int, int>> kReplayOnlyWithoutKind = {
    {2, 11},  // crop with an option word
    {10, 22}, // selection command of an older build
};

TEST(EventCode, everyPacketThatOpensAnEventHasAKind) {
    // Every header the stream format knows, except status, information and
    // stroke begins (which open no event by themselves).
    int checked = 0;
    // Starting at 2 leaves out groups 0 and 1, the status and information packets.
    for (int g = 2; g < 256; ++g) {
        if (isStrokeBeginGroup(uint8_t(g))) continue;
        for (int c = 0; c < 256; ++c) {
            // The length rules decide which headers exist, so a header added there without a kind
            // in the event vocabulary fails this test.
            if (!getPacketLenRule(uint8_t(g), uint8_t(c)).valid) continue;
            if (g == EVG_FILTER_COMPLEX && packetToEventCode(32, uint8_t(c)) == ecNop)
                continue; // any code is valid
            ++checked;
            const bool none = kReplayOnlyWithoutKind.count({g, c}) > 0;
            // The comparison works both ways: a header without a kind fails unless it is listed as
            // an exception, and a listed one fails once it gets a kind.
            EXPECT_EQ(packetToEventCode(uint8_t(g), uint8_t(c)) == ecNop, none) << g << "/" << c;
        }
    }
    // Without this floor the test would pass with nothing compared if the length rules refused
    // every header.
    EXPECT_GT(checked, 300);
}

TEST(EventCode, theSevenFormerlyUnnamedEventsShowInListAndReport) {
    struct Case {
        uint8_t group, code;
        TEventCode want;
        const char* ident;
    };
    const Case cases[] = {
        {2, 13, ecLayer_Merge_Visible2, "layer.merge.visible2"},
        {2, 36, ecImage_Property_Size_Crop2, "image.property.size.crop2"},
        {4, 73, ecLayer_Property_Offset2, "layer.property.offset2"},
        {4, 86, ecLayer_Property_Clipping_Groupbind2, "layer.property.clipping.groupbind2"},
        {4, 118, ecLayer_Property_Clipping, "layer.property.clipping"},
        {10, 34, ecMask_Create_ViaLayerset, "mask.create.vialayerset"},
        {14, 1, ecRuler_Create_Duplicate, "ruler.create.duplicate"},
    };
    for (const Case& c : cases) {
        const TEventCode ec = packetToEventCode(c.group, c.code);
        EXPECT_EQ(ec, c.want) << int(c.group) << "/" << int(c.code);
        // These codes lie behind the 186 that the picture test counts, so they do not change its
        // totals.
        EXPECT_GE(int(ec), 186);
        EXPECT_EQ(eventCodeIdent(ec), c.ident);
        EXPECT_STRNE(eventCodeName(ec), "");
    }
}

TEST(EventCode, recordMakers) {
    SGradAttr a;
    a.gradType = eGradType(2);
    a.gradMap = eGradMap(1);
    a.gradRep = eGradRep(2);
    a.gradRepCnt = 0x12345;
    SEvGradType t;
    // The 0xAA fill exposes a byte the maker leaves unset, since the trailing bytes are expected
    // to be 0.
    std::memset(&t, 0xAA, sizeof t);
    makeGradType(t, a, 48);
    // The repeat count 0x12345 keeps only its low 16 bits, stored as 0x45, 0x23. The 48 passed as
    // the last argument follows it at byte 6.
    const uint8_t want[12] = {2, 1, 2, 0, 0x45, 0x23, 48, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&t, want, 12), 0);

    SEvFilterComplex f;
    std::memset(&f, 0xAA, sizeof f);
    makeFilterComplex(f, 3, 65535, 63, 1);
    // The four arguments come first as 16-bit little-endian values, then the product of the last
    // two, 63 * 1 = 63. The initializer leaves the remaining 40 bytes 0, so the maker has to clear
    // them too.
    uint8_t wantF[50] = {3, 0, 0xFF, 0xFF, 63, 0, 1, 0, 63, 0};
    EXPECT_EQ(std::memcmp(&f, wantF, 50), 0);
    // The product is kept to 16 bits, as the field holds it.
    makeFilterComplex(f, 0, 0, 300, 300);
    // 300 * 300 is 90000, which leaves 24464 after 65536 is taken off.
    EXPECT_EQ(f.allLen, uint16_t(90000 & 0xFFFF));
}

} // namespace
