/*
 * Checks how TRulerMngr owns, orders and titles rulers, and how it tracks the active one, using
 * small stand-alone ruler classes with no real drawing geometry. Most tests run a table of cases:
 * fill builds a list titled r0, r1 and so on, one operation runs, and the titles, active index and
 * renumbering are compared. Ownership is checked through a death counter that the rulers share.
 * The creation tests swap entries in the global creator registry, so they run in a fixture that
 * restores it. The last parts cover scaling or moving the whole list, in place or as a copy, and
 * bringing an angle back by one turn.
 */
#include "rulers/rulerMngr.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A ruler kind for the tests: one point of geometry (when it has a position)
// and a shared count of destroyed rulers, so ownership can be checked.
class TTestRuler : public TRulerData {
public:
    TTestRuler(TRulerType type, sFPos p, bool positioned, int* deaths = nullptr)
        : TRulerData(type, false), pos(p), hasPosition(positioned), deathCount(deaths) {}
    // The copy takes over the same deathCount pointer, so a clone made from a counted ruler adds
    // to the same tally when it is destroyed.
    TTestRuler(const TTestRuler& o) = default;
    ~TTestRuler() override {
        // The counter lives in the test, so it must outlive the rulers pointing to it. That is why
        // the tests declare deaths before the manager.
        if (deathCount) ++*deathCount;
    }

    std::unique_ptr<TRulerData> clone() const override { return std::make_unique<TTestRuler>(*this); }
    // Scales about the origin: (3, 4) with a size factor of (2, 0.5) becomes (6, 2). A ruler
    // without a position keeps its stored pos, so an unwanted change would show up in a
    // comparison.
    void changeSize(const sFSize& s) override {
        if (hasPosition) pos = {pos.x * s.x, pos.y * s.y};
    }
    void movePos(const TPoint& d) override {
        if (hasPosition) pos = {pos.x + float(d.x), pos.y + float(d.y)};
    }

    sFPos pos;
    bool hasPosition;
    int* deathCount;
};

// A kind that has not learnt to copy itself.
class TUncopyableRuler : public TRulerData {
public:
    // The type is one that can normally be copied, so a refusal to copy this ruler must come from
    // the missing clone override and not from its type.
    TUncopyableRuler() : TRulerData(typeRulerRadiation, false) {}
};

// A parallel ruler gets hasPosition false. It still stores p, but scaling and moving leave that
// value alone.
std::unique_ptr<TRulerData> makeRuler(TRulerType type = typeRulerRadiation, sFPos p = {0, 0},
                                      int* deaths = nullptr) {
    return std::make_unique<TTestRuler>(type, p, type != typeRulerParallel, deaths);
}

// A list of n rulers titled "r0".."r<n-1>" in order, active index as given.
void fill(TRulerMngr& m, int n, int active = 0, int* deaths = nullptr) {
    for (int i = 0; i < n; ++i) {
        // i equals the current count, so each ruler is appended. A failed ASSERT here leaves this
        // helper but not the test that called it.
        ASSERT_TRUE(m.addData(i, makeRuler(typeRulerRadiation, {float(i), 0}, deaths)));
        // The title has to be set after addData, because addData writes a numbered title of its
        // own over whatever the ruler had.
        m.getRulerData(i)->setTitle("r" + std::to_string(i));
    }
    // Each addData makes the new ruler active, so the wanted index is set last. With n = 0 the
    // value is stored unclamped, which means fill(m, 0) moves a new manager from -1 to 0.
    m.setActiveIndex(active);
}

// Since fill gives each ruler its own title, the list of titles shows the order of the rulers in a
// single comparison.
std::vector<std::string> titles(const TRulerMngr& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.Count(); ++i) out.push_back(m.getRulerData(i)->title());
    return out;
}

std::vector<std::string> names(std::initializer_list<int> order) {
    std::vector<std::string> out;
    for (int i : order) out.push_back("r" + std::to_string(i));
    return out;
}

// Each ruler stores its own position, so an operation that shifts rulers has to rewrite idx. This
// catches a list whose order is right but whose stored numbers are stale.
void expectRenumbered(const TRulerMngr& m) {
    EXPECT_EQ(m.totalNum(), m.Count());
    for (int i = 0; i < m.Count(); ++i) EXPECT_EQ(m.getRulerData(i)->idx(), i) << "position " << i;
}

// The cast is unchecked. Use it just on rulers that came from makeRuler or were cloned from one; a
// TUncopyableRuler has none of these fields.
const TTestRuler& asTest(const TRulerData* r) {
    return *static_cast<const TTestRuler*>(r);
}

} // namespace

// ---- the shared ruler fields ----

TEST(TRulerData, ConstructionTakesTheNextCounterValueAndDefaults) {
    // The counter holds the next free ID. If it reads 10 here, a gets 10, b gets 11 and the
    // counter ends at 12.
    const int32_t before = rulerCounter();
    TTestRuler a(typeRulerCircle, {0, 0}, true);
    TTestRuler b(typeRulerParallel, {0, 0}, false);
    EXPECT_EQ(a.uniqueID(), before);
    EXPECT_EQ(b.uniqueID(), before + 1);
    EXPECT_EQ(rulerCounter(), before + 2);
    EXPECT_EQ(a.rulerType(), typeRulerCircle);
    EXPECT_EQ(a.dens(), 153);
    EXPECT_EQ(a.tmpDens(), 153);
    EXPECT_FALSE(a.visible());
    EXPECT_EQ(a.idx(), 0);
    EXPECT_EQ(a.title(), "");
}

TEST(TRulerData, CopyKeepsEverySharedFieldAndLeavesTheCounter) {
    TTestRuler a(typeRulerPersTwo, {1, 2}, true);
    // The values differ from the defaults and dens differs from tmpDens, so a field that is left
    // out or swapped in the copy is noticed.
    a.setIndex(7);
    a.setTitle("遠近");
    a.setDens(10);
    a.setTmpDens(20);
    a.setVisible(true);
    // Read after a is built, so a change seen below could come from the clone alone.
    const int32_t before = rulerCounter();
    std::unique_ptr<TRulerData> c = a.clone();
    EXPECT_EQ(rulerCounter(), before);
    EXPECT_EQ(c->idx(), 7);
    // A plain clone keeps the ID and so stands for the same ruler. duplicateData differs here: its
    // copy has to get a new ID.
    EXPECT_EQ(c->uniqueID(), a.uniqueID());
    EXPECT_EQ(c->title(), "遠近");
    EXPECT_EQ(c->rulerType(), typeRulerPersTwo);
    EXPECT_EQ(c->dens(), 10);
    EXPECT_EQ(c->tmpDens(), 20);
    EXPECT_TRUE(c->visible());
}

TEST(TRulerData, BaseSnapsNothingAndUnknownKindsAreNotCopied) {
    TUncopyableRuler u;
    EXPECT_FALSE(u.canSnap(static_cast<TToolDetail>(0), static_cast<TToolSubKind>(0)));
    EXPECT_EQ(copyRulerData(u), nullptr);

    // These values lie just below, just above and far above the range of kinds. TTestRuler can
    // clone itself, so the null result comes from the check on the type.
    for (int t : {0, 7, 255}) {
        TTestRuler r(static_cast<TRulerType>(t), {0, 0}, true);
        EXPECT_EQ(copyRulerData(r), nullptr) << "type " << t;
    }
    // The kinds are numbered 1 to 6 without a gap. The loops over the creator registry further
    // down also count on consecutive values.
    for (int t = 1; t <= 6; ++t) {
        TTestRuler r(static_cast<TRulerType>(t), {0, 0}, true);
        EXPECT_NE(copyRulerData(r), nullptr) << "type " << t;
    }
}

// ---- index rules ----

TEST(TRulerMngr, NewManagerIsEmptyWithNoActiveRuler) {
    TRulerMngr m;
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.totalNum(), 0);
    // The start value is -1 so that "active index + 1" gives 0, the right place for the first
    // ruler.
    EXPECT_EQ(m.activeIndex(), -1);
    EXPECT_EQ(m.getActiveData(), nullptr);
    EXPECT_EQ(m.getRulerData(0), nullptr);
    EXPECT_EQ(m.getRulerData(-1), nullptr);
}

TEST(TRulerMngr, SetActiveIndexClampsOnlyWhenTheListHasRulers) {
    struct Case {
        int count, set, expect;
    };
    // With rulers present the index is held to 0..count-1: for three rulers 5 becomes 2 and -1
    // becomes 0. On an empty list the value is kept as given, so a reader of activeIndex() has to
    // expect an index that names no ruler.
    const Case cases[] = {{0, 5, 5}, {0, -3, -3}, {0, 0, 0}, {3, 5, 2}, {3, -1, 0}, {3, 1, 1}, {1, 9, 0}};
    for (const Case& c : cases) {
        TRulerMngr m;
        fill(m, c.count);
        m.setActiveIndex(c.set);
        EXPECT_EQ(m.activeIndex(), c.expect) << "count " << c.count << " set " << c.set;
    }
}

TEST(TRulerMngr, AddDataInsertsRetitlesAndActivates) {
    struct Case {
        int count, idx;
        bool result;
        std::vector<std::string> order; // "new" marks the added ruler
    };
    // Valid positions run from 0 to the count, where the count itself appends. With any other
    // index in this table the ruler is still added, at the front, and the result is false: three
    // rulers and index 4 give new, r0, r1, r2. So false does not mean that the ruler was dropped.
    const Case cases[] = {
        {0, 0, true, {"new"}},
        {0, -1, false, {"new"}},
        {0, 1, false, {"new"}},
        {3, 0, true, {"new", "r0", "r1", "r2"}},
        {3, 1, true, {"r0", "new", "r1", "r2"}},
        {3, 3, true, {"r0", "r1", "r2", "new"}},
        {3, 4, false, {"new", "r0", "r1", "r2"}},
        {3, -1, false, {"new", "r0", "r1", "r2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + " idx " + std::to_string(c.idx));
        TRulerMngr m;
        fill(m, c.count, 0);
        auto ruler = makeRuler();
        // The raw pointer stays usable after the move because the manager takes over this very
        // object. The check on getActiveData below relies on that.
        TRulerData* added = ruler.get();
        // The counter already includes the ruler being titled.
        const std::string expectTitle = "定規" + std::to_string(rulerCounter() - 5);
        EXPECT_EQ(m.addData(c.idx, std::move(ruler)), c.result);
        EXPECT_EQ(added->title(), expectTitle);
        // The automatic title has been checked by now; a fixed one lets the order be compared with
        // the table.
        added->setTitle("new");
        EXPECT_EQ(titles(m), c.order);
        EXPECT_EQ(m.getActiveData(), added);
        EXPECT_EQ(m.activeIndex(), added->idx());
        expectRenumbered(m);
    }
}

// Null is refused even at a valid index. Unlike an index out of range, it leaves both the list and
// the active index as they were.
TEST(TRulerMngr, AddDataRefusesANullRuler) {
    TRulerMngr m;
    fill(m, 2, 1);
    EXPECT_FALSE(m.addData(0, nullptr));
    EXPECT_EQ(titles(m), names({0, 1}));
    EXPECT_EQ(m.activeIndex(), 1);
}

TEST(TRulerMngr, TitleNumberFollowsTheCounterLessFive) {
    // Six default rulers of a new document, then the first one the user adds:
    // it carries the counter value it was built with, less three.
    TRulerMngr m;
    // With first = 10, the first ruler has ID 10 and is titled while the counter reads 11, so its
    // number is 11 - 5 = 6. The seventh has ID 16 and is titled at 17, which gives 12.
    const int32_t first = rulerCounter();
    // Each addition activates the new ruler, so "active index + 1" runs 0, 1, 2 and so on, and the
    // rulers are appended in the order they are made.
    for (int i = 0; i < 6; ++i) m.addData(m.activeIndex() + 1, makeRuler());
    EXPECT_EQ(m.getRulerData(0)->title(), "定規" + std::to_string(first - 4));
    m.addData(m.activeIndex() + 1, makeRuler());
    EXPECT_EQ(m.getActiveData()->title(), "定規" + std::to_string(first + 2));
    EXPECT_EQ(m.getActiveData()->uniqueID(), first + 6);
}

TEST(TRulerMngr, InsertDataKeepsTitleAndActiveIndex) {
    struct Case {
        int idx, result;
        std::vector<std::string> order;
    };
    // Success returns the position after the inserted ruler, failure returns -1. The active index
    // stays 1 even when the insertion shifts the list: with x at 0 it named r1 before and names r0
    // afterwards. A caller that wants the same ruler to stay active must set the index itself.
    const Case cases[] = {
        {0, 1, {"x", "r0", "r1", "r2"}}, {2, 3, {"r0", "r1", "x", "r2"}}, {3, 4, {"r0", "r1", "r2", "x"}},
        {4, -1, {"r0", "r1", "r2"}},     {-1, -1, {"r0", "r1", "r2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("idx " + std::to_string(c.idx));
        TRulerMngr m;
        fill(m, 3, 1);
        auto ruler = makeRuler();
        ruler->setTitle("x");
        TRulerData* raw = ruler.get();
        // The pointer is passed by reference and emptied on success alone, so after a failure the
        // caller can still use the ruler or try again.
        EXPECT_EQ(m.insertData(c.idx, ruler), c.result);
        EXPECT_EQ(titles(m), c.order);
        EXPECT_EQ(m.activeIndex(), 1);
        // On failure the caller still owns the ruler.
        EXPECT_EQ(ruler.get(), c.result < 0 ? raw : nullptr);
        expectRenumbered(m);
    }
}

TEST(TRulerMngr, InsertDataIntoAnEmptyListKeepsAnUnclampedActiveIndex) {
    TRulerMngr m;
    // An empty list stores the 4 as given and insertData does not correct it. The list then holds
    // one ruler while the active index points past it, so getActiveData answers null.
    m.setActiveIndex(4);
    auto ruler = makeRuler();
    EXPECT_EQ(m.insertData(0, ruler), 1);
    EXPECT_EQ(m.activeIndex(), 4);
    EXPECT_EQ(m.getActiveData(), nullptr);
}

TEST(TRulerMngr, SetDataReplacesAndFreesTheOldRuler) {
    int deaths = 0;
    TRulerMngr m;
    fill(m, 3, 0, &deaths);
    // The new ruler shares the counter, so a count of 1 shows that the old ruler died and the new
    // one is still alive.
    auto ruler = makeRuler(typeRulerCircle, {0, 0}, &deaths);
    ruler->setTitle("x");
    EXPECT_TRUE(m.setData(1, ruler));
    EXPECT_EQ(ruler, nullptr);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(titles(m), (std::vector<std::string>{"r0", "x", "r2"}));

    // Index 3 equals the count. insertData would append there, but setData needs an existing ruler
    // to replace and leaves the refused one with its caller.
    for (int bad : {-1, 3}) {
        auto other = makeRuler(typeRulerCircle, {0, 0}, &deaths);
        EXPECT_FALSE(m.setData(bad, other));
        EXPECT_NE(other, nullptr);
    }
    // A null pointer may not replace a ruler, so the list has no empty slots afterwards.
    std::unique_ptr<TRulerData> none;
    EXPECT_FALSE(m.setData(0, none));
    EXPECT_EQ(m.Count(), 3);
}

TEST(TRulerMngr, RemoveDataMovesTheActiveIndexToThePreviousRuler) {
    struct Case {
        int count, active, idx;
        bool result;
        int expectActive;
        std::vector<std::string> order;
    };
    // After a removal the active index is the removed index less one, but not below 0, whichever
    // ruler was active before. Removing 3 of five with 0 active gives 2; removing 0 with 4 active
    // gives 0. Refused indexes leave the active index alone.
    const Case cases[] = {
        {1, 0, 0, true, 0, {}},
        {5, 0, 3, true, 2, {"r0", "r1", "r2", "r4"}},
        {5, 4, 0, true, 0, {"r1", "r2", "r3", "r4"}},
        {5, 1, 4, true, 3, {"r0", "r1", "r2", "r3"}},
        {5, 2, 5, false, 2, {"r0", "r1", "r2", "r3", "r4"}},
        {5, 2, -1, false, 2, {"r0", "r1", "r2", "r3", "r4"}},
        {0, -1, 0, false, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + " idx " + std::to_string(c.idx));
        int deaths = 0;
        TRulerMngr m;
        fill(m, c.count, c.active, &deaths);
        EXPECT_EQ(m.deleteAt(c.idx), c.result);
        EXPECT_EQ(m.activeIndex(), c.expectActive);
        EXPECT_EQ(titles(m), c.order);
        // Counted while the manager is still alive, so the death comes from deleteAt and not from
        // the manager's destructor.
        EXPECT_EQ(deaths, c.result ? 1 : 0);
        expectRenumbered(m);
    }
}

TEST(TRulerMngr, RemovingTheOnlyRulerLeavesNoActiveRuler) {
    TRulerMngr m;
    fill(m, 1);
    EXPECT_TRUE(m.deleteAt(0));
    // The index is 0 although the list is empty, so a test for activeIndex() >= 0 does not prove
    // that a ruler exists. Check getActiveData for null instead.
    EXPECT_EQ(m.activeIndex(), 0);
    EXPECT_EQ(m.getActiveData(), nullptr);
}

TEST(TRulerMngr, ExtractedRulerBelongsToTheCallerAndGoesBackWithInsertData) {
    int deaths = 0;
    TRulerMngr m;
    fill(m, 3, 2, &deaths);
    const int32_t id = m.getRulerData(1)->uniqueID();
    std::unique_ptr<TRulerData> kept;
    // Passing a second argument hands the ruler over instead of destroying it, as the unchanged
    // death count shows.
    EXPECT_TRUE(m.removeData(1, &kept));
    EXPECT_EQ(deaths, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->uniqueID(), id);
    EXPECT_EQ(titles(m), names({0, 2}));

    // insertData is the way back because it keeps the title and the ID. addData would give the
    // ruler a new numbered title.
    EXPECT_EQ(m.insertData(1, kept), 2);
    EXPECT_EQ(titles(m), names({0, 1, 2}));
    EXPECT_EQ(m.getRulerData(1)->uniqueID(), id);
    expectRenumbered(m);
}

TEST(TRulerMngr, DuplicateDataAddsACopyAfterItsSource) {
    TRulerMngr m;
    fill(m, 5, 0);
    // src is read again after the list has grown, so this relies on rulers keeping their address
    // when others are inserted.
    TRulerData* src = m.getRulerData(2);
    src->setDens(40);
    src->setTmpDens(50);
    src->setVisible(true);
    EXPECT_TRUE(m.duplicateData(2));
    // The copy goes to index 3, right after its source, and keeps the title, so r2 appears twice.
    // Titles are therefore not unique keys.
    EXPECT_EQ(titles(m), (std::vector<std::string>{"r0", "r1", "r2", "r2", "r3", "r4"}));
    EXPECT_EQ(m.activeIndex(), 3);
    const TRulerData* copy = m.getActiveData();
    ASSERT_NE(copy, src);
    // Its own identity, so that undo entries naming either find the right one.
    EXPECT_NE(copy->uniqueID(), src->uniqueID());
    EXPECT_EQ(copy->dens(), 40);
    EXPECT_EQ(copy->tmpDens(), 50);
    EXPECT_TRUE(copy->visible());
    EXPECT_EQ(asTest(copy).pos, asTest(src).pos);
    expectRenumbered(m);
}

TEST(TRulerMngr, DuplicateDataRefusesBadIndexesAndUncopyableRulers) {
    TRulerMngr m;
    fill(m, 2, 1);
    std::unique_ptr<TRulerData> uncopyable = std::make_unique<TUncopyableRuler>();
    // insertData keeps the active index at 1, so the loop below can tell whether a refused
    // duplicate changed it. The list ends with indexes 2, 3 and 4 that cannot be copied, while -1
    // and 5 lie outside it.
    m.insertData(2, uncopyable);
    auto unknown = makeRuler(typeRulerUnknown);
    m.insertData(3, unknown);
    auto tooHigh = makeRuler(static_cast<TRulerType>(7));
    m.insertData(4, tooHigh);
    for (int idx : {-1, 2, 3, 4, 5}) {
        EXPECT_FALSE(m.duplicateData(idx)) << "idx " << idx;
        EXPECT_EQ(m.Count(), 5);
        EXPECT_EQ(m.activeIndex(), 1);
    }
}

TEST(TRulerMngr, MoveDataShiftsTheOthersAndActivatesTheDestination) {
    struct Case {
        int src, dst;
        bool result;
        int expectActive;
        std::vector<std::string> order;
    };
    // The destination is the position after the ruler has been taken out. Moving 1 to 3 leaves r0,
    // r2, r3, r4 and then puts r1 at index 3, before r4. Both indexes must name an existing ruler,
    // so 5 is refused as a destination too. Moving 2 to 2 changes no order but still activates
    // index 2.
    const Case cases[] = {
        {0, 4, true, 4, {"r1", "r2", "r3", "r4", "r0"}},   {4, 0, true, 0, {"r4", "r0", "r1", "r2", "r3"}},
        {1, 3, true, 3, {"r0", "r2", "r3", "r1", "r4"}},   {2, 2, true, 2, {"r0", "r1", "r2", "r3", "r4"}},
        {5, 0, false, 1, {"r0", "r1", "r2", "r3", "r4"}},  {0, 5, false, 1, {"r0", "r1", "r2", "r3", "r4"}},
        {-1, 0, false, 1, {"r0", "r1", "r2", "r3", "r4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("move " + std::to_string(c.src) + " to " + std::to_string(c.dst));
        TRulerMngr m;
        fill(m, 5, 1);
        EXPECT_EQ(m.moveData(c.src, c.dst), c.result);
        EXPECT_EQ(m.activeIndex(), c.expectActive);
        EXPECT_EQ(titles(m), c.order);
        EXPECT_EQ(m.totalNum(), 5);
        expectRenumbered(m);
    }
}

TEST(TRulerMngr, FreesItsRulersWithItself) {
    int deaths = 0;
    {
        TRulerMngr m;
        fill(m, 4, 0, &deaths);
    }
    // The manager has gone out of scope by now. A lower count would mean a leaked ruler, a higher
    // one a double delete.
    EXPECT_EQ(deaths, 4);
}

// ---- creating rulers of a kind ----

namespace {

// Holds the arguments of the latest creator call and the number of calls. Setting fail makes
// testCreator return null, after it has logged the call.
struct CreatorLog {
    int calls = 0;
    TRulerType type = typeRulerUnknown;
    sRect r{};
    bool initialRuler = false;
    bool fail = false;
};
CreatorLog g_log;

std::unique_ptr<TRulerData> testCreator(TRulerType type, const sRect& r, bool initialRuler) {
    ++g_log.calls;
    g_log.type = type;
    g_log.r = r;
    g_log.initialRuler = initialRuler;
    if (g_log.fail) return nullptr;
    // The rectangle's first corner becomes the ruler's position.
    return makeRuler(type, {float(r.x1), float(r.y1)});
}

// The creator registry is global state shared with the other tests in the program. Each test here
// starts with the creators saved, and TearDown puts them back even after a failed assertion.
class TRulerMngrCreate : public testing::Test {
protected:
    void SetUp() override {
        g_log = {};
        for (int t = typeRulerPersOne; t <= typeRulerCircle; ++t)
            saved[t] = getRulerCreator(static_cast<TRulerType>(t));
    }
    void TearDown() override {
        for (int t = typeRulerPersOne; t <= typeRulerCircle; ++t)
            setRulerCreator(static_cast<TRulerType>(t), saved[t]);
    }
    void registerAll(TRulerCreator c) {
        for (int t = typeRulerPersOne; t <= typeRulerCircle; ++t)
            setRulerCreator(static_cast<TRulerType>(t), c);
    }
    // Indexed by the type value itself, which is why it needs typeRulerCircle + 1 slots.
    TRulerCreator saved[typeRulerCircle + 1] = {};
};

} // namespace

TEST_F(TRulerMngrCreate, WithoutACreatorNothingIsMade) {
    // Registering null removes a creator. The create calls must then answer null and leave the
    // active index at -1, without adding an empty entry.
    registerAll(nullptr);
    TRulerMngr m;
    const sRect r{0, 0, 640, 480};
    EXPECT_EQ(m.createOnePointPers(r, true), nullptr);
    EXPECT_EQ(m.createTwoPointPers(r, true), nullptr);
    EXPECT_EQ(m.createThreePointPers(r, true), nullptr);
    EXPECT_EQ(m.createParallelRuler(true), nullptr);
    EXPECT_EQ(m.createRadiantRuler(r, true), nullptr);
    EXPECT_EQ(m.createCircleRuler(r, true), nullptr);
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.activeIndex(), -1);
}

TEST_F(TRulerMngrCreate, RegistryIgnoresTypesThatNameNoKind) {
    setRulerCreator(typeRulerUnknown, testCreator);
    setRulerCreator(static_cast<TRulerType>(7), testCreator);
    EXPECT_EQ(getRulerCreator(typeRulerUnknown), nullptr);
    EXPECT_EQ(getRulerCreator(static_cast<TRulerType>(7)), nullptr);
}

TEST_F(TRulerMngrCreate, EachOperationAsksItsKindAndAddsAfterTheActiveRuler) {
    registerAll(testCreator);
    const sRect r{0, 0, 640, 480};
    struct Case {
        TRulerType type;
        TRulerData* (*make)(TRulerMngr&, const sRect&);
    };
    // Lambdas without captures convert to plain function pointers, so the six differently shaped
    // calls fit one table. The parallel ruler takes no rectangle, so its entry ignores the
    // argument.
    const Case cases[] = {
        {typeRulerPersOne, [](TRulerMngr& m, const sRect& r) { return m.createOnePointPers(r, true); }},
        {typeRulerPersTwo, [](TRulerMngr& m, const sRect& r) { return m.createTwoPointPers(r, true); }},
        {typeRulerPersThree, [](TRulerMngr& m, const sRect& r) { return m.createThreePointPers(r, true); }},
        {typeRulerParallel, [](TRulerMngr& m, const sRect&) { return m.createParallelRuler(true); }},
        {typeRulerRadiation, [](TRulerMngr& m, const sRect& r) { return m.createRadiantRuler(r, true); }},
        {typeRulerCircle, [](TRulerMngr& m, const sRect& r) { return m.createCircleRuler(r, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        TRulerMngr m;
        fill(m, 3, 0);
        // Cleared for each case, so the call count of 1 belongs to this one operation.
        g_log = {};
        TRulerData* made = c.make(m, r);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(g_log.calls, 1);
        EXPECT_EQ(g_log.type, c.type);
        EXPECT_TRUE(g_log.initialRuler);
        if (c.type != typeRulerParallel) {
            EXPECT_EQ(g_log.r, r);
        }
        // Index 0 is active, so the new ruler lands at 1 and r1 moves on to 2, as the title check
        // below confirms.
        EXPECT_EQ(m.getRulerData(1), made);
        EXPECT_EQ(m.getActiveData(), made);
        EXPECT_FALSE(made->visible());
        // rfind with start position 0 can match at the very beginning alone, so this tests for a
        // prefix.
        EXPECT_EQ(made->title().rfind("定規", 0), 0u);
        EXPECT_EQ(titles(m)[2], "r1");
        expectRenumbered(m);
    }
}

TEST_F(TRulerMngrCreate, ActiveIndexOutsideTheListAddsAtTheFront) {
    registerAll(testCreator);
    struct Case {
        int count, active, expectPos;
    };
    // -1: a new manager; 5 on an empty list: stored unclamped.
    const Case cases[] = {{0, -1, 0}, {0, 5, 0}, {2, 1, 2}};
    // The wanted place is the active index plus one. From -1 that is 0, and from 1 in a list of
    // two it is 2, an append. From 5 on an empty list it would be 6, which is out of range, so the
    // ruler goes to the front and is still returned.
    for (const Case& c : cases) {
        TRulerMngr m;
        fill(m, c.count, c.active);
        TRulerData* made = m.createRadiantRuler({0, 0, 10, 10}, false);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->idx(), c.expectPos) << "count " << c.count << " active " << c.active;
        EXPECT_EQ(m.activeIndex(), c.expectPos);
        EXPECT_FALSE(g_log.initialRuler);
    }
}

TEST_F(TRulerMngrCreate, AFailingCreatorAddsNothing) {
    registerAll(testCreator);
    // SetUp resets the log before each test, so this flag does not reach the next one.
    g_log.fail = true;
    TRulerMngr m;
    fill(m, 2, 1);
    EXPECT_EQ(m.createCircleRuler({0, 0, 10, 10}, false), nullptr);
    EXPECT_EQ(m.Count(), 2);
    EXPECT_EQ(m.activeIndex(), 1);
}

// ---- scaling and moving the whole list ----

namespace {

// positioned (3, 4), parallel (no position), positioned (-8, 10); active 1.
void fillMixed(TRulerMngr& m) {
    m.addData(0, makeRuler(typeRulerPersTwo, {3, 4}));
    m.addData(1, makeRuler(typeRulerParallel, {5, 5}));
    m.addData(2, makeRuler(typeRulerCircle, {-8, 10}));
    // Replaces the numbered titles, which depend on the global counter and so on the tests run
    // before.
    for (int i = 0; i < 3; ++i) m.getRulerData(i)->setTitle("r" + std::to_string(i));
    m.setActiveIndex(1);
}

std::vector<sFPos> positions(const TRulerMngr& m) {
    std::vector<sFPos> out;
    for (int i = 0; i < m.Count(); ++i) out.push_back(asTest(m.getRulerData(i)).pos);
    return out;
}

} // namespace

TEST(TRulerMngr, ChangeSizeAllAsCopyScalesACopyAndLeavesTheSource) {
    TRulerMngr m;
    fillMixed(m);
    // x is doubled and y halved: (3, 4) gives (6, 2) and (-8, 10) gives (-16, 5). The parallel
    // ruler keeps (5, 5).
    std::unique_ptr<TRulerMngr> copy = m.changeSizeAll({2.0f, 0.5f}, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(positions(m), (std::vector<sFPos>{{3, 4}, {5, 5}, {-8, 10}}));
    EXPECT_EQ(positions(*copy), (std::vector<sFPos>{{6, 2}, {5, 5}, {-16, 5}}));
    EXPECT_EQ(titles(*copy), titles(m));
    EXPECT_EQ(copy->activeIndex(), 1);
    for (int i = 0; i < 3; ++i) {
        // The copies are separate objects with the same IDs, so the new manager can take the place
        // of the source while the IDs still match.
        EXPECT_NE(copy->getRulerData(i), m.getRulerData(i));
        EXPECT_EQ(copy->getRulerData(i)->uniqueID(), m.getRulerData(i)->uniqueID());
        EXPECT_EQ(copy->getRulerData(i)->rulerType(), m.getRulerData(i)->rulerType());
    }
    expectRenumbered(*copy);
}

TEST(TRulerMngr, MovePosAllAsCopyMovesACopyAndLeavesTheSource) {
    TRulerMngr m;
    fillMixed(m);
    std::unique_ptr<TRulerMngr> copy = m.movePosAll({-5, 3}, true);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(positions(m), (std::vector<sFPos>{{3, 4}, {5, 5}, {-8, 10}}));
    EXPECT_EQ(positions(*copy), (std::vector<sFPos>{{-2, 7}, {5, 5}, {-13, 13}}));
    EXPECT_EQ(titles(*copy), titles(m));
    EXPECT_EQ(copy->activeIndex(), 1);
    expectRenumbered(*copy);
}

TEST(TRulerMngr, ChangeAllInPlaceAnswersNullAndChangesTheList) {
    TRulerMngr m;
    fillMixed(m);
    // In place, null is the normal answer. It signals a failure just when a copy was asked for.
    EXPECT_EQ(m.changeSizeAll({2.0f, 0.5f}, false), nullptr);
    EXPECT_EQ(positions(m), (std::vector<sFPos>{{6, 2}, {5, 5}, {-16, 5}}));
    EXPECT_EQ(m.movePosAll({-5, 3}, false), nullptr);
    // The move works on the scaled values: (6, 2) plus (-5, 3) is (1, 5), and (-16, 5) becomes
    // (-21, 8).
    EXPECT_EQ(positions(m), (std::vector<sFPos>{{1, 5}, {5, 5}, {-21, 8}}));
    EXPECT_EQ(m.Count(), 3);
    EXPECT_EQ(m.activeIndex(), 1);
}

TEST(TRulerMngr, ChangeAllInPlaceLeavesRulersOfNoKnownKind) {
    TRulerMngr m;
    m.addData(0, makeRuler(typeRulerUnknown, {1, 1}));
    m.addData(1, makeRuler(typeRulerCircle, {1, 1}));
    m.changeSizeAll({3.0f, 3.0f}, false);
    m.movePosAll({1, 1}, false);
    // The circle goes from 1 to 3 by scaling and to 4 by moving. The unknown kind could move as
    // well, since it has a position, but the manager passes it over.
    EXPECT_EQ(positions(m), (std::vector<sFPos>{{1, 1}, {4, 4}}));
}

TEST(TRulerMngr, ChangeAllAsCopyFailsWhenARulerCannotBeCopied) {
    struct Case {
        const char* name;
        std::unique_ptr<TRulerData> (*make)();
    };
    const Case cases[] = {
        {"uncopyable kind", [] { return std::unique_ptr<TRulerData>(new TUncopyableRuler()); }},
        {"unknown type",
         [] {
             return makeRuler(typeRulerUnknown, {1, 1});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRulerMngr m;
        fillMixed(m);
        // The ruler that cannot be copied comes last, after three that can. One such ruler is
        // enough to make the whole copy fail; no shortened list is returned.
        m.addData(3, c.make());
        m.setActiveIndex(0);
        EXPECT_EQ(m.changeSizeAll({2.0f, 2.0f}, true), nullptr);
        EXPECT_EQ(m.movePosAll({1, 1}, true), nullptr);
        EXPECT_EQ(m.Count(), 4);
        EXPECT_EQ(asTest(m.getRulerData(0)).pos, (sFPos{3, 4}));
    }
}

TEST(TRulerMngr, ChangeAllAsCopyOfAnEmptyListKeepsItsActiveIndex) {
    struct Case {
        int active;
    };
    // The index is carried over as it stands, so 7 on an empty list is still 7 in the copy.
    for (const Case& c : {Case{-1}, Case{0}, Case{7}}) {
        TRulerMngr m;
        m.setActiveIndex(c.active);
        std::unique_ptr<TRulerMngr> copy = m.movePosAll({1, 1}, true);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Count(), 0);
        EXPECT_EQ(copy->activeIndex(), c.active);
    }
}

// ---- angles ----

TEST(normalizeAngle, OneTurnAtMostWithExtendedPi) {
    constexpr long double pi = 3.141592653589793238462643383279502884L;
    const float piF = static_cast<float>(pi); // rounds up: just above pi
    // The largest float below pi. It is inside the range and must come back unchanged, bit for
    // bit.
    const float belowPiF = std::nextafter(piF, 0.0f);
    struct Case {
        float in;
        float out;
    };
    // Above pi one full turn is taken off, below -pi one is added: 3.5 becomes about -2.783. The
    // expected values are worked out in long double and rounded once, because the comparison is
    // exact.
    const Case cases[] = {
        {3.5f, static_cast<float>(3.5L - 2 * pi)},
        {-3.5f, static_cast<float>(-3.5L + 2 * pi)},
        {7.0f, static_cast<float>(7.0L - 2 * pi)}, // one step only: still above pi
        {-7.0f, static_cast<float>(-7.0L + 2 * pi)},
        {0.0f, 0.0f},
        {1.0f, 1.0f},
        {-3.0f, -3.0f},
        {belowPiF, belowPiF},
        {-belowPiF, -belowPiF},
        {piF, static_cast<float>(static_cast<long double>(piF) - 2 * pi)},
        {-piF, static_cast<float>(static_cast<long double>(-piF) + 2 * pi)},
    };
    for (const Case& c : cases) {
        float a = c.in;
        normalizeAngle(a);
        EXPECT_EQ(a, c.out) << "in " << c.in;
    }
    // The Single nearest pi lies above pi, so it is turned back to just above -pi.
    float a = piF;
    normalizeAngle(a);
    EXPECT_LT(a, 0.0f);
    // Compared in long double because pi as a float is rounded up, which would shift the limit
    // being tested.
    EXPECT_GT(static_cast<long double>(a), -pi);
}
