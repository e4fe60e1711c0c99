// The one walk of the layer list: which entries it meets, and how, under
// each set of rules.
#include <gtest/gtest.h>

#include <string>

#include "LayerMngr_testSupport.h"
#include "document/layerWalk.h"
#include "support/RecordingUiServices.h"

namespace {

// Writes each call: L<i>/<c> layer, S<b>-<e>/<c> set, O<b> open, C<e>/<c>
// close, U<b> unpaired. Answers false at the call number stopAt.
struct SRecorder {
    std::string log;
    int calls = 0;
    int stopAt = -1;
    bool note(const std::string& s) {
        log += (log.empty() ? "" : " ") + s;
        return ++calls != stopAt;
    }
    bool stopped() const { return false; }
    bool layer(int32_t i, int32_t c) { return note("L" + std::to_string(i) + "/" + std::to_string(c)); }
    bool set(int32_t b, int32_t e, int32_t c) {
        return note("S" + std::to_string(b) + "-" + std::to_string(e) + "/" + std::to_string(c));
    }
    bool open(int32_t b, int32_t) { return note("O" + std::to_string(b)); }
    bool close(int32_t e, int32_t c) { return note("C" + std::to_string(e) + "/" + std::to_string(c)); }
    bool unpaired(int32_t b) { return note("U" + std::to_string(b)); }
};

constexpr SLayerWalkRules kMerge{};
constexpr SLayerWalkRules kInto{SLayerWalkRules::HiddenOrClear, SLayerWalkRules::PassThrough, true};
constexpr SLayerWalkRules kWhole{SLayerWalkRules::HiddenOrClear, SLayerWalkRules::NoSet, true};
constexpr SLayerWalkRules kRows{SLayerWalkRules::ShowAll, SLayerWalkRules::EverySet, false, true};

struct SWalkCase {
    const char* desc;
    SLayerWalkRules rules;
    const char* want;
};

class CLayerMngrWalkTest : public ::testing::Test {
protected:
    CLayerMngrWalkTest() { m.setPaperSize(kTestPaper, kTestPaper); }
    std::string walk(const SLayerWalkRules& rules, int stopAt = -1, bool* ran = nullptr) {
        SRecorder r;
        r.stopAt = stopAt;
        const bool done = walkLayerList(m, rules, 0, m.Count(), r);
        if (ran) *ran = done;
        return r.log;
    }
    ScopedPreviewMax preview{8};
    ScopedUiServices services;
    CLayerMngr m;
};

TEST_F(CLayerMngrWalkTest, RulesDecideWhatIsMet) {
    const SWalkCase cases[] = {
        // A clipping base goes with its members; a hidden one takes them along.
        {"R Rc Rc R", kMerge, "L0/2 L3/0"},
        {"Rh Rc R", kMerge, "L2/0"},
        {"Rh Rc R", kRows, "L0/0 L1/0 L2/0"},
        // A set is taken whole with the members clipped onto it, or passed over.
        {"R [ R ] Rc", kMerge, "L0/0 S1-3/1"},
        {"[ R ]h R", kMerge, "L3/0"},
        {"[ [ R ]h R ] R", kInto, "S0-5/0 L6/0"},
        // A pass-through set at full opacity is walked into.
        {"[ R Rc ]p R", kMerge, "O0 L1/1 C3/0 L4/0"},
        {"[ R ]p R", kWhole, "S0-2/0 L3/0"},
        // The list view: every set walked into, a collapsed one up to its end.
        {"R [ R ]x R", kRows, "L0/0 C3/0 L4/0"},
        {"R [ R [ R ] ] R", kRows, "L0/0 O1 L2/0 O3 L4/0 C5/0 C6/0 L7/0"},
    };
    for (const SWalkCase& c : cases) {
        m.deleteAll();
        buildLayers(m, c.desc);
        EXPECT_EQ(walk(c.rules), c.want) << c.desc;
    }
}

TEST_F(CLayerMngrWalkTest, PassThroughBelowFullOpacityIsTakenWhole) {
    buildLayers(m, "[ R ]p R");
    m.getLayer(2)->setOpacity(128);
    m.getLayer(0)->setOpacity(128);
    EXPECT_EQ(walk(kMerge), "S0-2/0 L3/0");
    EXPECT_EQ(walk(kInto), "O0 L1/0 C2/0 L3/0");
}

// Markers of a damaged list without their partners: each is met once and
// the walk goes on above it.
TEST_F(CLayerMngrWalkTest, StrayMarkersAreMetOnce) {
    buildLayers(m, "R [ R ] R");
    m.getLayer(1)->FLayerSetPair = nullptr;
    m.getLayer(3)->FLayerSetPair = nullptr;
    EXPECT_EQ(walk(kMerge), "L0/0 U1 L2/0 C3/0 L4/0");
    EXPECT_EQ(walk(kRows), "L0/0 O1 L2/0 C3/0 L4/0");
}

TEST_F(CLayerMngrWalkTest, AVisitorThatAnswersFalseEndsTheWalk) {
    buildLayers(m, "R [ R ] R");
    bool ran = true;
    EXPECT_EQ(walk(kMerge, 2, &ran), "L0/0 S1-3/0");
    EXPECT_FALSE(ran);
    EXPECT_EQ(walk(kMerge, -1, &ran), "L0/0 S1-3/0 L4/0");
    EXPECT_TRUE(ran);
}

} // namespace
