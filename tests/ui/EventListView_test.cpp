// The event log: merged runs, the stroke run's sparse refresh, the row
// limit, and the codes it never lists.
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/Appearance.h"
#include "controls/GlyphMngr.h"
#include "events/eventCode.h"
#include "panels/EventListView.h"

namespace {

// Counts the redraws that bring the current row into sight.
class CountingLog : public TEventListView {
public:
    using TEventListView::TEventListView;
    int32_t refreshes = 0;
    void UpdateScrollBar(int32_t Index) override {
        ++refreshes;
        TEventListView::UpdateScrollBar(Index);
    }
};

struct EventLog : ::testing::Test {
    QWidget panel;
    void SetUp() override {
        createAppearanceManager();
        createGlyphManager();
        panel.resize(300, 300);
        panel.show();
    }
    void TearDown() override {
        freeGlyphManager();
        freeAppearanceManager();
    }
    void place(TEventListView& v) {
        v.setParent(&panel);
        v.SetBounds(0, 0, 200, 120);
        v.show();
        v.setCanAppend(true);
    }
    static std::string name(TEventListView& v, int32_t i) {
        std::string n;
        v.GetItemName(i, n);
        return n;
    }
};

TEST_F(EventLog, StrokeRunsMergeAndRefreshEveryTenth) {
    CountingLog v;
    place(v);
    ASSERT_TRUE(v.AppendItem(ecLayer_Draw_Stroke));
    std::vector<int32_t> refreshedAt;
    for (int32_t n = 2; n <= 25; ++n) {
        const int32_t before = v.refreshes;
        ASSERT_TRUE(v.AppendItem(ecLayer_Draw_Stroke));
        if (v.refreshes != before) refreshedAt.push_back(n);
    }
    EXPECT_EQ(refreshedAt, (std::vector<int32_t>{10, 20}));
    ASSERT_EQ(v.ItemCount(), 1);
    EXPECT_EQ(name(v, 0), std::string(eventCodeName(ecLayer_Draw_Stroke)) + " × 25");

    // Any other repeated code refreshes every time; a new code opens a row.
    ASSERT_TRUE(v.AppendItem(ecLayer_Delete));
    const int32_t before = v.refreshes;
    ASSERT_TRUE(v.AppendItem(ecLayer_Delete));
    EXPECT_EQ(v.refreshes, before + 1);
    EXPECT_EQ(v.ItemCount(), 2);
    EXPECT_EQ(name(v, 1), std::string(eventCodeName(ecLayer_Delete)) + " × 2");
    EXPECT_EQ(v.SelectIndex(), 1);
}

TEST_F(EventLog, OldestRowsGoBeyondTheCapacity) {
    TEventListView v;
    place(v);
    ASSERT_EQ(v.Capacity(), 10);
    for (int32_t i = 0; i < 11; ++i) ASSERT_TRUE(v.AppendItem(i % 2 ? ecLayer_Delete : ecLayer_Create_New));
    ASSERT_EQ(v.ItemCount(), 10);
    // The first row (a create) went; the rows still alternate from a delete.
    EXPECT_EQ(v.Item(0)->FCode, ecLayer_Delete);
    EXPECT_EQ(v.Item(9)->FCode, ecLayer_Create_New);
    EXPECT_EQ(v.SelectIndex(), 9);
    // A row of count 1 shows the bare name.
    EXPECT_EQ(name(v, 9), eventCodeName(ecLayer_Create_New));
}

TEST_F(EventLog, CapacityIsClampedAndZeroEmptiesTheLog) {
    TEventListView v;
    place(v);
    for (int32_t i = 0; i < 6; ++i) v.AppendItem(i % 2 ? ecLayer_Delete : ecLayer_Create_New);
    v.setCapacity(80);
    EXPECT_EQ(v.Capacity(), 50);
    v.setCapacity(3);
    EXPECT_EQ(v.ItemCount(), 3);
    EXPECT_EQ(v.Item(0)->FCode, ecLayer_Delete); // the three newest stay
    EXPECT_EQ(v.SelectIndex(), 2);
    // The row the next event would merge into is gone with its row.
    v.setCapacity(-5);
    EXPECT_EQ(v.Capacity(), 0);
    EXPECT_EQ(v.ItemCount(), 0);
    EXPECT_FALSE(v.AppendItem(ecLayer_Create_New));
    EXPECT_EQ(v.ItemCount(), 0);
    v.setCapacity(2);
    EXPECT_TRUE(v.AppendItem(ecLayer_Create_New));
    EXPECT_EQ(v.ItemCount(), 1);
    EXPECT_EQ(name(v, 0), eventCodeName(ecLayer_Create_New)); // a fresh row, not a merge into a dropped one
}

TEST_F(EventLog, NothingIsListedWhileSwitchedOffNorForSilentCodes) {
    TEventListView v;
    place(v);
    v.setCanAppend(false);
    EXPECT_FALSE(v.AppendItem(ecLayer_Create_New));
    EXPECT_EQ(v.ItemCount(), 0);
    v.setCanAppend(true);
    for (int32_t code : {ecNop, ecEvent_Undo, ecLayer_Property_Activate, ecMask_Property_Activate}) {
        EXPECT_TRUE(v.AppendItem(code)) << code;
        EXPECT_EQ(v.ItemCount(), 0) << code;
    }
    // A silent code does not break a run either.
    v.AppendItem(ecLayer_Draw_Stroke);
    v.AppendItem(ecEvent_Undo);
    v.AppendItem(ecLayer_Draw_Stroke);
    EXPECT_EQ(v.ItemCount(), 1);
    EXPECT_EQ(v.Item(0)->FCount, 2);
}

TEST_F(EventLog, ReadOnlyForTheUserAndClearedByItsOwner) {
    TEventListView v;
    place(v);
    v.AppendItem(ecLayer_Create_New);
    EXPECT_TRUE(v.IgnoreMouseEvent());
    EXPECT_FALSE(v.CreateItem(true));
    EXPECT_FALSE(v.DeleteItem(0, true));
    EXPECT_FALSE(v.DuplicateItem(v, 1, 0, true));
    EXPECT_EQ(v.ItemCount(), 1);
    EXPECT_EQ(v.ListType(), lvListM);
    EXPECT_EQ(v.GetItemHeight(), 24);
    v.Clear();
    EXPECT_EQ(v.ItemCount(), 0);
    // After a clear the next stroke starts a row of its own.
    v.AppendItem(ecLayer_Draw_Stroke);
    EXPECT_EQ(v.Item(0)->FCount, 1);
}

// Rows that did not change are copied from their last drawing; what shows
// must be what a full drawing gives.
TEST_F(EventLog, RefreshedRowsMatchAFullDrawing) {
    TEventListView v;
    place(v);
    for (int32_t i = 0; i < 4; ++i) v.AppendItem(i % 2 ? ecLayer_Delete : ecLayer_Create_New);
    for (int32_t i = 0; i < 25; ++i) v.AppendItem(ecLayer_Draw_Stroke);
    // What the view shows now against what it shows once every row is drawn
    // afresh.
    auto differsFromFull = [&v] {
        v.DrawItems();
        const TMemoryGraphic& img = v.Image();
        std::vector<TColor32> cached(img.Seek(0, 0), img.Seek(0, 0) + img.Width() * img.Height());
        QEvent paletteChanged(QEvent::PaletteChange);
        QApplication::sendEvent(&v, &paletteChanged);
        v.DrawItems();
        size_t differ = 0;
        for (size_t k = 0; k < cached.size(); ++k) differ += cached[k].all != img.Seek(0, 0)[k].all;
        return differ;
    };
    v.DrawItems();                     // every row drawn, the stroke row as "× 25"
    v.AppendItem(ecLayer_Draw_Stroke); // 26: the row's name changed
    EXPECT_EQ(differsFromFull(), 0u);
    v.DrawItems();
    v.AppendItem(ecLayer_Merge_Down); // the stroke row loses the selection
    EXPECT_EQ(differsFromFull(), 0u);
}

TEST_F(EventLog, RowShowsTheEventGlyph) {
    TEventListView v;
    place(v);
    v.AppendItem(ecLayer_Create_New);
    v.DrawItems();
    // The glyph is blended into the icon square of the row: some of its
    // pixels differ from the row's fill.
    TRect r;
    v.GetGridItemRect(0, r);
    int ink = 0;
    for (int32_t y = r.y0 + 4; y < r.y1 - 4; ++y)
        for (int32_t x = r.x0 + 4; x < r.x0 + (r.y1 - r.y0) - 4; ++x)
            ink += v.Image().Seek(x, y)->all != clHighlight32.all;
    EXPECT_GT(ink, 5);
}

} // namespace
