// A document is read ruler by ruler, each appended to the list: appending
// must leave the rulers before it alone (renumbering the whole list per
// ruler made a file of 100,000 rulers take seconds to open), while an
// insertion still numbers every ruler behind it.
#include <gtest/gtest.h>

#include <memory>

#include "rulers/rulerMngr.h"

namespace {

std::unique_ptr<TRulerData> parallel() {
    return makeRulerOfKind(typeRulerParallel, sRect{0, 0, 100, 100}, false);
}

} // namespace

TEST(RulerAppend, AppendingTouchesNoRulerBeforeIt) {
    TRulerMngr m;
    for (int i = 0; i < 3; ++i) {
        auto r = parallel();
        ASSERT_EQ(m.insertData(m.Count(), r), i + 1);
    }
    // A mark no renumbering would leave: appends must not rewrite it.
    m.getRulerData(0)->setIndex(777);
    m.getRulerData(2)->setIndex(778);
    auto r = parallel();
    ASSERT_EQ(m.insertData(m.Count(), r), 4);
    ASSERT_TRUE(m.addData(m.Count(), parallel()));
    EXPECT_EQ(m.getRulerData(0)->idx(), 777);
    EXPECT_EQ(m.getRulerData(2)->idx(), 778);
    EXPECT_EQ(m.getRulerData(3)->idx(), 3);
    EXPECT_EQ(m.getRulerData(4)->idx(), 4);
}

TEST(RulerAppend, InsertingNumbersEveryRulerFromItsPlace) {
    TRulerMngr m;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(m.addData(m.Count(), parallel()));
    m.getRulerData(0)->setIndex(777);
    auto r = parallel();
    ASSERT_EQ(m.insertData(1, r), 2);
    ASSERT_TRUE(m.addData(3, parallel()));
    EXPECT_EQ(m.getRulerData(0)->idx(), 777);
    for (int i = 1; i < m.Count(); ++i) EXPECT_EQ(m.getRulerData(i)->idx(), i);
    // Removing and moving still number the whole list.
    ASSERT_TRUE(m.deleteAt(2));
    for (int i = 0; i < m.Count(); ++i) EXPECT_EQ(m.getRulerData(i)->idx(), i);
}
