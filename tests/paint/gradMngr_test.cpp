// The gradient presets: the built-in set, the current gradient and its
// working copy, deletion, the shared attribute with and without the special
// entry, and the colours that follow the foreground and background.
#include <gtest/gtest.h>

#include <vector>

#include "image/colorSpace.h"
#include "paint/gradMngr.h"

namespace {

// With own left false, enbAttr is 0, which marks a gradient that has no attribute of its own and
// so takes the shared one.
SGradAttr attrOf(eGradType t, eGradMap m, eGradRep r, int32_t n, bool own = false) {
    SGradAttr a;
    a.enbAttr = own ? 1 : 0;
    a.gradType = t;
    a.gradMap = m;
    a.gradRep = r;
    a.gradRepCnt = n;
    return a;
}

TEST(GradMngr, MakeDefaultGivesTheFourBuiltInGradients) {
    CGradMngr m(false, SGradAttr{});
    int changes = 0;
    m.setOnChange([&](CGradMngr&) { ++changes; });
    ASSERT_TRUE(m.makeDefault());
    ASSERT_EQ(m.count(), 4);
    EXPECT_EQ(m.curIndex(), 0);
    EXPECT_FALSE(m.Modified());
    // Just a lower bound: makeDefault may notify more than once, so the test does not fix the
    // number of calls.
    EXPECT_GT(changes, 0);
    const char* names[] = {"untitled1", "untitled2", "untitled3", "untitled4"};
    const int stops[] = {2, 2, 3, 6};
    for (int i = 0; i < 4; ++i) {
        const CGradObj* g = m.getGrad(i);
        EXPECT_EQ(g->crsg.getName(), names[i]);
        EXPECT_EQ(g->crsg.enbNum, stops[i]);
        EXPECT_TRUE(g->crsg.isPacked());
        // The built-in gradients have no attribute of their own, so they show the default one the
        // manager was constructed with.
        EXPECT_EQ(g->attr, SGradAttr{});
    }
    // untitled3: blue, green at the half, red at the end.
    const CColorSlotGroup& g3 = m.getGrad(2)->crsg;
    // Positions run from 0 to 65536, so 32768 is the half. Blue is 0xFFFF0000 here because red
    // sits in the low byte and blue in bits 16 to 23.
    EXPECT_EQ(g3.getColor(0), 0xFFFF0000u);
    EXPECT_EQ(g3.getColor(32768), 0xFF00FF00u);
    EXPECT_EQ(g3.getColor(65536), 0xFF0000FFu);
    // The working copy is a copy of the current gradient.
    ASSERT_NE(m.getModifiedGrad(), nullptr);
    EXPECT_NE(m.getModifiedGrad(), m.getActiveGrad());
    EXPECT_TRUE(m.getModifiedGrad()->crsg.compare(m.getActiveGrad()->crsg));
}

TEST(GradMngr, DeletingKeepsASensibleCurrentGradient) {
    CGradMngr m(false, SGradAttr{});
    m.makeDefault();
    // Kept as a pointer so the check after the deletion compares the object itself: the index
    // drops from 2 to 1, yet the gradient must stay at the same address.
    CGradObj* third = m.getGrad(2);
    m.setCurGrad(2);
    ASSERT_TRUE(m.deleteGrad(0)); // before the current one: it stays current
    EXPECT_EQ(m.curIndex(), 1);
    EXPECT_EQ(m.getActiveGrad(), third);
    EXPECT_TRUE(m.Modified());
    // Three gradients are left, so 99 becomes the last index, 2.
    m.setCurGrad(99); // clamped
    EXPECT_EQ(m.curIndex(), 2);
    ASSERT_TRUE(m.deleteGrad(2)); // the current and last: the new last
    EXPECT_EQ(m.curIndex(), 1);
    EXPECT_EQ(m.getActiveGrad(), m.getGrad(1));
    // Two gradients remain, so index 5 is out of range and the call reports failure.
    EXPECT_FALSE(m.deleteGrad(5));
    m.deleteGrad(0);
    ASSERT_TRUE(m.deleteGrad(0)); // the only one
    EXPECT_EQ(m.curIndex(), -1);
    EXPECT_EQ(m.getActiveGrad(), nullptr);
    EXPECT_EQ(m.getModifiedGrad(), nullptr);
    // An empty list has no index to clamp to, so the result is -1 and not 0.
    EXPECT_EQ(m.setCurGrad(0), -1);
}

TEST(GradMngr, SharedAttributeGoesToGradientsWithoutTheirOwn) {
    std::vector<SGradAttr> saved;
    CGradMngr m(false, attrOf(gtRot, gmNormal, grTimes, 3));
    m.setOnSaveProfile([&](const SGradAttr& a) { saved.push_back(a); });
    m.makeDefault();
    // The own flag is set here, so this gradient must keep gtGrade when the shared attribute
    // changes to gtLinear below.
    m.changeGradAttr(1, attrOf(gtGrade, gmReturn, grEndless, 2, true), false);
    EXPECT_TRUE(m.Modified());
    const SGradAttr shared = attrOf(gtLinear, gmReturn, grTimes, 4);
    m.setCommonAttr(shared);
    EXPECT_EQ(m.CommonAttr(), shared);
    EXPECT_EQ(m.getGrad(0)->attr, shared);
    EXPECT_EQ(m.getGrad(1)->attr.gradType, gtGrade);
    // The callback was installed before makeDefault and changeGradAttr, so a single entry shows
    // that of these calls only setCommonAttr saves the profile.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], shared);
}

TEST(GradMngr, AnAttributeWithoutItsOwnFlagDoesNotModify) {
    CGradMngr m(false, SGradAttr{});
    m.makeDefault();
    const int32_t id = m.getGrad(0)->Fid;
    ASSERT_TRUE(m.changeGradAttr(0, attrOf(gtRot, gmNormal, grTimes, 2), true));
    EXPECT_FALSE(m.Modified());
    // The gradient gets a new Fid even though the list does not count as modified, so Modified()
    // alone does not reveal every change.
    EXPECT_NE(m.getGrad(0)->Fid, id);
    EXPECT_FALSE(m.changeGradAttr(9, SGradAttr{}, false));
    // The working copy takes attributes without touching the list.
    ASSERT_TRUE(m.changeModGradAttr(attrOf(gtGrade, gmNormal, grTimes, 1, true), false));
    EXPECT_FALSE(m.Modified());
    EXPECT_EQ(m.getModifiedGrad()->attr.gradType, gtGrade);
    // Still gtRot from the change to entry 0 above, while the working copy already holds gtGrade.
    EXPECT_EQ(m.getActiveGrad()->attr.gradType, gtRot);
}

TEST(GradMngr, TheSpecialEntryHoldsTheSharedAttribute) {
    CGradMngr m(true, attrOf(gtGrade, gmNormal, grTimes, 2));
    ASSERT_TRUE(m.hasSpecialGrad());
    EXPECT_TRUE(m.isSpecialIdx(0));
    EXPECT_EQ(m.getSpecialGrad()->crsg.getName(), kSpecialGradName);
    m.makeDefault();
    // The special entry at index 0 plus the four built-in ones, which therefore start at index 1.
    EXPECT_EQ(m.count(), 5);
    EXPECT_TRUE(m.isUsingSpecialGrad());
    const SGradAttr next = attrOf(gtRot, gmReturn, grEndless, 6);
    m.setCommonAttr(next);
    EXPECT_EQ(m.CommonAttr(), next);
    EXPECT_EQ(m.getSpecialGrad()->attr, next);
    // The first stop follows the foreground colour; the white stop stays.
    ASSERT_TRUE(m.setColors(0x00332211u, 0x00665544u));
    // The colour was passed with a zero top byte; getColor returns it with 0xFF there, as the stop
    // is opaque.
    EXPECT_EQ(m.getSpecialGrad()->crsg.getColor(0), 0xFF332211u);
    EXPECT_EQ(m.getSpecialGrad()->crsg.getColor(65536), 0xFFFFFFFFu);
    // The first built-in gradient has a fixed black stop, so it ignores the new foreground.
    EXPECT_EQ(m.getGrad(1)->crsg.getColor(0), 0xFF000000u);
    // The special entry is the current one, so its working copy has to take the new colour as
    // well.
    EXPECT_EQ(m.getModifiedGrad()->crsg.getColor(0), 0xFF332211u);
    // Dropping the entry takes the count from 5 to 4, and the current gradient can no longer be
    // the special one.
    ASSERT_TRUE(m.useSpecialIndex(false));
    EXPECT_FALSE(m.hasSpecialGrad());
    EXPECT_EQ(m.count(), 4);
    EXPECT_FALSE(m.isUsingSpecialGrad());
}

TEST(GradMngr, AppendDuplicateAndReset) {
    CGradMngr m(false, SGradAttr{});
    EXPECT_FALSE(m.setColors(0, 0));
    EXPECT_EQ(m.appendGrad(0xFF000000u, 0xFFFFFFFFu), 0);
    EXPECT_TRUE(m.Modified());
    const int32_t d = m.duplicateGrad(0);
    ASSERT_EQ(d, 1);
    EXPECT_TRUE(m.getGrad(1)->crsg.compare(m.getGrad(0)->crsg));
    // The copy has equal stops but an Fid of its own, so the two can be told apart.
    EXPECT_NE(m.getGrad(1)->Fid, m.getGrad(0)->Fid);
    EXPECT_EQ(m.duplicateGrad(4), -1);
    // The typed empty pointer selects the overload that takes ownership of a gradient; it must
    // refuse null with -1 and add nothing.
    EXPECT_EQ(m.appendGrad(std::unique_ptr<CGradObj>()), -1);
    CColorSlotGroup g(4);
    g.setColor(0, 0xFF0000FFu, 255, 1);
    g.setColor(1, 0xFF00FF00u, 255, 1);
    g.setColor(2, 0xFFFF0000u, 255, 1);
    // Needed once the last stop is set, because the left and rate values of the stops are worked
    // out by the refresh.
    g.refresh();
    ASSERT_TRUE(m.changeGradCrsg(1, g, false));
    EXPECT_TRUE(m.getGrad(1)->crsg.compare(g));
    // Returns how many gradients the list held: the appended one and its duplicate. The refused
    // calls above added none.
    EXPECT_EQ(m.reset(), 2);
    EXPECT_EQ(m.count(), 0);
    EXPECT_EQ(m.getActiveGrad(), nullptr);
}

TEST(GradMngr, LastPathNotifiesOnlyOnChange) {
    CGradMngr m(false, SGradAttr{});
    int changes = 0;
    m.setOnChange([&](CGradMngr&) { ++changes; });
    m.setLastPath("a.qgs");
    m.setLastPath("a.qgs");
    EXPECT_EQ(changes, 1);
    m.setModified(false);
    // The second notification comes from setModified; the repeated path before it gave none.
    EXPECT_EQ(changes, 2);
}

} // namespace
