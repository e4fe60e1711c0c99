// Lists read from damaged files can hold set markers without a partner; the
// queries must still answer with positions inside the list.
#include <gtest/gtest.h>

#include <memory>

#include "LayerMngr_testSupport.h"
#include "document/LayerMngr.h"
#include "support/RecordingUiServices.h"

namespace {

class CLayerMngrDamagedTest : public ::testing::Test {
protected:
    CLayerMngrDamagedTest() { m.setPaperSize(kTestPaper, kTestPaper); }
    ScopedPreviewMax preview{8};
    ScopedUiServices services;
    CLayerMngr m;
};

// A begin marker whose end marker is missing: the layers above it count as
// nested, but no end marker encloses them.
TEST_F(CLayerMngrDamagedTest, GetParentSetStaysInsideTheListForAnUnpairedBeginMarker) {
    ASSERT_GE(m.insertLayer(m.Count(), makeTestLayer(ltSetBegin)), 0);
    ASSERT_GE(m.insertLayer(m.Count(), makeTestLayer(ltRaster)), 0);
    ASSERT_GE(m.insertLayer(m.Count(), makeTestLayer(ltRaster)), 0);
    ASSERT_EQ(m.getNestLevel(1), 1);
    const int32_t p = m.getParentSet(1);
    EXPECT_TRUE(m.chkIndex(p)) << "getParentSet returned " << p << " for a list of " << m.Count();
}

} // namespace
