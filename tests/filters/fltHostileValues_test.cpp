// Recorded filter values a hostile sender crafts: parameters far past what
// the dialogs allow (a replay that would run for minutes) are clamped to
// the dialogs' ranges, in-range recordings keep their bytes; values whose
// arithmetic has no answer (an infinite amount, the ends of 32 bits) are
// refused or clamped where they are read, and never reach the pixels as
// undefined behaviour.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "events/evnt.h"
#include "filters/FilterReplay4.h"
#include "fltTestSupport.h"

namespace {

uint32_t bitsOf(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// The two words of the one filter event recorded after `from`.
std::vector<uint32_t> recordedWords(const CEventMngr& m, uint32_t from) {
    std::vector<uint32_t> w;
    for (const SFltPacket& p : fltPacketsOf(m, from)) {
        if (p.group < 32 || p.group > 38) continue;
        for (size_t i = 4; i + 4 <= p.payload.size(); i += 4) {
            uint32_t v;
            std::memcpy(&v, p.payload.data() + i, 4);
            w.push_back(v);
        }
    }
    return w;
}

class FltHostileValues : public ::testing::Test {
protected:
    ScopedUiServices ui;
    FltDocument doc{24, 20};
    SFltReplayArgs args(bool record) {
        SFltReplayArgs a;
        a.drawWindow = &doc.win;
        a.flow = doc.flow();
        a.layerIndex = 0;
        a.record = record;
        return a;
    }
};

// The Gaussian blur's dialog offers 0.1 to 10, the median's radius 1 to
// 100. A recording past the top runs as the top (its record says so); one
// inside keeps its exact bytes, whatever its low end.
TEST_F(FltHostileValues, blurAndMedianParametersPastTheDialogsRangeAreClampedToIt) {
    struct SCase {
        const char* name;
        uint8_t code;
        uint32_t in0, in1;
        uint32_t want0;
    } cases[] = {
        {"Gaussian sigma 1e9", 112, bitsOf(1e9f), 0, bitsOf(10.0f)},
        {"Gaussian sigma just past 10", 112, bitsOf(std::nextafter(10.0f, 11.0f)), 0, bitsOf(10.0f)},
        {"Gaussian sigma 10 kept", 112, bitsOf(10.0f), 0, bitsOf(10.0f)},
        {"Gaussian sigma 2.5 kept", 112, bitsOf(2.5f), 0, bitsOf(2.5f)},
        {"Gaussian sigma 0.05 kept", 112, bitsOf(0.05f), 0, bitsOf(0.05f)},
        {"median radius 255", 86, 255, 0, 100},
        {"median radius 101 with its lock byte", 86, 101 | 0x100, 0, 100 | 0x100},
        {"median radius 100 kept", 86, 100, 0, 100},
        {"median radius 3 with high bytes kept", 86, 0x12340003u, 0, 0x12340003u},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t in[6] = {c.in0, c.in1, 0, 0, 0, 0};
        const SFltReplayRow* row = findFilterReplayRow(EVG_FILTER2, c.code);
        ASSERT_NE(row, nullptr);
        uint32_t out[6];
        rebuildFilterRecord(*row, in, args(false), out);
        EXPECT_EQ(out[0], c.want0);
        EXPECT_EQ(out[1], c.in1);

        // The routine runs with what the rebuild gave, and records that.
        const uint32_t from = doc.P->recorder()->curLength;
        ASSERT_TRUE(playFilterValues(EVG_FILTER2, c.code, in, args(true)));
        const std::vector<uint32_t> w = recordedWords(*doc.P->recorder(), from);
        ASSERT_EQ(w.size(), 2u);
        EXPECT_EQ(w[0], c.want0);
    }
}

// A clamped recording gives the pixels of the dialog's top value.
TEST_F(FltHostileValues, aClampedBlurDrawsWhatTheTopOfTheDialogDraws) {
    const std::vector<uint32_t> before = pixelsOf(*doc.layer().imageTC);
    const uint32_t top[6] = {bitsOf(10.0f), 0, 0, 0, 0, 0};
    ASSERT_TRUE(playFilterValues(EVG_FILTER2, 112, top, args(false)));
    const std::vector<uint32_t> want = pixelsOf(*doc.layer().imageTC);
    ASSERT_NE(want, before);

    FltDocument other{24, 20};
    SFltReplayArgs a = args(false);
    a.drawWindow = &other.win;
    a.flow = other.flow();
    const uint32_t huge[6] = {bitsOf(1e9f), 0, 0, 0, 0, 0};
    ASSERT_TRUE(playFilterValues(EVG_FILTER2, 112, huge, a));
    EXPECT_EQ(pixelsOf(*other.layer().imageTC), want);
}

// Values whose arithmetic has no answer: each plays without undefined
// behaviour, refused (the layer untouched) or clamped.
TEST_F(FltHostileValues, valuesAtTheEndsOfTheirTypesAreRefusedOrClampedWhereRead) {
    const uint32_t inf = bitsOf(std::numeric_limits<float>::infinity());
    const uint32_t imin = uint32_t(INT_MIN), imax = uint32_t(INT_MAX);
    struct SCase {
        const char* name;
        uint8_t group, code;
        uint32_t v[4];
        bool plays;
    } cases[] = {
        {"33/10 an infinite amount", EVG_FILTER2, 10, {inf, 0}, false},
        {"34/19 saturation INT_MIN", EVG_FILTER4, 19, {0, imin, 0, 0}, false},
        {"34/19 hue INT_MIN", EVG_FILTER4, 19, {imin, 10, 5, 0}, true},
        {"34/62 brightness INT_MAX, linear", EVG_FILTER4, 62, {imax, 0, 1, 0}, true},
        {"34/62 brightness INT_MIN, linear", EVG_FILTER4, 62, {imin, 0, 1, 0}, true},
        {"34/62 brightness INT_MIN, curve", EVG_FILTER4, 62, {imin, 0, 0, 0}, true},
        {"34/62 contrast INT_MIN, curve", EVG_FILTER4, 62, {0, imin, 0, 0}, true},
        {"34/62 both INT_MAX, curve", EVG_FILTER4, 62, {imax, imax, 0, 0}, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> before = pixelsOf(*doc.layer().imageTC);
        const uint32_t in[6] = {c.v[0], c.v[1], c.v[2], c.v[3], 0, 0};
        EXPECT_EQ(playFilterValues(c.group, c.code, in, args(false)), c.plays);
        if (!c.plays) {
            EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
        }
    }
}

} // namespace
