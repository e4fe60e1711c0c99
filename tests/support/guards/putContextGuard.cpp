// Every test must leave the thread's painting state as it found it: a test
// that swaps a put slot or the air map without a scope changes what the next
// test paints, and only in some orders. This listener compares the installed
// put context before and after each test, names the test that changed it,
// puts the state back and fails the run at the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/strokePut.h"

namespace {

struct SPutSnapshot {
    const SPutContext* installed = nullptr;
    SPutContext state;

    static SPutSnapshot take() {
        SPutSnapshot s;
        s.installed = &currentPutContext();
        s.state = currentPutContext();
        return s;
    }
    // The names of the parts that differ; empty when none does.
    std::string differences(const SPutSnapshot& o) const {
        const SPutContext& a = state;
        const SPutContext& b = o.state;
        std::string d;
        auto note = [&d](bool differs, const char* name) {
            if (differs) d += d.empty() ? name : std::string(", ") + name;
        };
        note(installed != o.installed, "installed context");
        note(std::memcmp(&a.slots, &b.slots, sizeof a.slots) != 0, "slots");
        note(a.channelDabPut != b.channelDabPut || a.tcDabPut != b.tcDabPut, "dab puts");
        note(a.mask != b.mask || a.maskOffset.x != b.maskOffset.x || a.maskOffset.y != b.maskOffset.y,
             "mask");
        note(a.tone != b.tone, "tone");
        note(a.grad != b.grad, "gradient");
        note(a.layerCount != b.layerCount || a.layerLockTransparent != b.layerLockTransparent ||
                 a.paintLevelQs1 != b.paintLevelQs1 || a.playingEvents != b.playingEvents,
             "document facts");
        note(a.airMapKind != b.airMapKind || a.airMap != b.airMap, "air map");
        note(a.gammaCurve != b.gammaCurve, "gamma curve");
        return d;
    }
};

std::vector<std::string>& offenders() {
    static std::vector<std::string> names;
    return names;
}

class CPutContextListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { m_before = SPutSnapshot::take(); }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        const SPutSnapshot after = SPutSnapshot::take();
        const std::string changed = after.differences(m_before);
        if (changed.empty()) return;
        offenders().push_back(std::string(info.test_suite_name()) + "." + info.name() + " (" + changed + ")");
        std::fprintf(stderr, "%s left the thread's put context changed\n", offenders().back().c_str());
        // Put it back so that the tests after it run as they would alone.
        if (after.installed == m_before.installed) currentPutContext() = m_before.state;
    }
    SPutSnapshot m_before;
};

class CPutContextVerdict : public ::testing::Environment {
    void TearDown() override {
        for (const std::string& n : offenders())
            ADD_FAILURE() << n << " left the thread's put context changed";
    }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CPutContextListener);
    ::testing::AddGlobalTestEnvironment(new CPutContextVerdict);
    return true;
}();

} // namespace
