// The area of a set is found once per nesting level, so deep nesting from a
// file stays cheap.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "LayerMngr_testSupport.h"
#include "document/LayerMngr.h"
#include "support/RecordingUiServices.h"

namespace {

std::string nestedSets(int32_t depth) {
    std::string d;
    for (int32_t k = 0; k < depth; ++k) d += "[ ";
    d += "R ";
    for (int32_t k = 0; k < depth; ++k) d += "] ";
    return d;
}

// 40 nested sets: a file can hold far more. The walk must finish well
// within the alarm; each level adding a constant amount of work does.
TEST(CLayerMngrNesting, CalcLayersetAreaOfDeeplyNestedSetsFinishes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(5);
            ScopedPreviewMax preview{8};
            ScopedUiServices services;
            CLayerMngr m;
            m.setPaperSize(kTestPaper, kTestPaper);
            buildLayers(m, nestedSets(40));
            sBox box;
            m.calcLayersetArea(0, box);
            std::_Exit(box.w == kTestPaper && box.h == kTestPaper ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
