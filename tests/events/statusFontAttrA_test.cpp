// The older font record (status 32) as the player meets it: kept byte for
// byte like every status record and marked present, and refused when the
// stream ends inside it.
#include "document/Paper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "events/evnt.h"
#include "events/statusRec.h"
#include "support/ReplaySession.h"

namespace {

class FontAttrAStatus : public ReplaySessionTest {};

// A packet laid out by hand: group 0, code 32, then the 68-byte record:
// a 60-byte LOGFONTA, spacing, leading and two reserved words.
std::vector<uint8_t> fontAttrAPacket() {
    std::vector<uint8_t> b{EVG_STATUS, EVS_FONT_ATTR_A};
    for (int i = 0; i < 60; ++i) b.push_back(uint8_t(0x20 + i));
    for (uint8_t v : {uint8_t(3), uint8_t(0), uint8_t(0xF6), uint8_t(0xFF), uint8_t(0), uint8_t(0),
                      uint8_t(0), uint8_t(0)})
        b.push_back(v);
    return b;
}

} // namespace

TEST_F(FontAttrAStatus, IsKeptAsPlayedAndMarkedPresent) {
    const std::vector<uint8_t> stream = fontAttrAPacket();
    loadPlayer(stream);
    CEventMngr& m = *B->recorder();
    ASSERT_FALSE(m.evEnbStat.has(enbFontAttr));
    SEventHdr h{};
    ASSERT_TRUE(m.playEventPacket(h));
    EXPECT_EQ(h.code, EVS_FONT_ATTR_A);
    EXPECT_EQ(m.playTopPos, stream.size());
    EXPECT_TRUE(m.evEnbStat.has(enbFontAttr));
    EXPECT_EQ(std::memcmp(&m.stat.fontAttrA, stream.data() + 2, sizeof(SEvFontAttrA)), 0);
    EXPECT_EQ(m.stat.fontAttrA.spacing, 3);
    EXPECT_EQ(m.stat.fontAttrA.leading, 0xFFF6);
}

TEST_F(FontAttrAStatus, AStreamEndingInsideTheRecordIsRefused) {
    std::vector<uint8_t> stream = fontAttrAPacket();
    stream.resize(40);
    loadPlayer(stream);
    CEventMngr& m = *B->recorder();
    SEventHdr h{};
    EXPECT_FALSE(m.playEventPacket(h));
    EXPECT_FALSE(m.evEnbStat.has(enbFontAttr));
    EXPECT_EQ(m.stat.fontAttrA.spacing, 0);
}
