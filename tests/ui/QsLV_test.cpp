// The owner-drawn list view over a plain vector: layout and scroll bar
// arithmetic, the drop strip, presses by modifier, drags within and between
// views, auto-scroll on the program clock, hints, the popup panel, and what
// the items look like against a naive drawing of the same cells.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "controls/Appearance.h"
#include "panels/QsLV.h"
#include "platform/Clock.h"
#include "support/RecordingUiServices.h"

namespace {

// Drives an owner-drawn list view with simulated mouse and key input and checks the vector, the
// view's state and its pixels afterwards. A test fills a Model, builds a VecView that keeps only a
// pointer to it, so the Model must outlive the view, and lays the view out with place(). Input
// reaches the base class, which calls the overrides here, and they change the shared Model.
// Painting tests compute the expected pixels separately and compare them with the view's item
// image. Anything changed in the Model behind the view's back needs UpdateDisplayPosition before
// layout or pixels are read.
struct Model {
    std::vector<std::string> names;
    int32_t current = -1;
};

// The channels step by different amounts so that neighbouring items never share a colour. The
// casts wrap: item 6 has blue 90 + 174 = 264, stored as 8. Expected images call this same
// function, so wrapped values still match.
TColor32 colourOf(int32_t i) {
    return color32(uint8_t(40 + 17 * i), uint8_t(200 - 13 * i), uint8_t(90 + 29 * i), 255);
}

// A list view over a vector of names; each preview is a flat colour.
class VecView : public TQsListView {
public:
    explicit VecView(Model& model, QWidget* parent = nullptr) : TQsListView(parent), m(&model) {
        // setListType ignores a type outside FSupportTypes, so without this loop place() could not
        // change the layout. It relies on the enumerators from lvIconS to lvDropMulti being
        // consecutive.
        for (int t = lvIconS; t <= lvDropMulti; ++t) FSupportTypes.include(TListViewType(t));
    }
    using TQsListView::DuplicateItem;

    // Not owned. A popup's list points to the same Model as the view that opened it.
    Model* m;
    TListViewItemTypes itemType;
    int32_t valueEdits = 0, nameEdits = 0;
    bool withPopup = false;
    uint8_t previewAlpha = 255;

    void setUseCheckBoard(bool v) { FUseCheckBoard = v; }
    void setSupportTypes(TListViewTypes t) { FSupportTypes = t; }

    int32_t GetItemCount() override { return int32_t(m->names.size()); }
    void GetItemName(int32_t i, std::string& n) override { n = IsValidIndex(i) ? m->names[size_t(i)] : ""; }
    TListViewItemTypes GetItemType(int32_t) override { return itemType; }
    // Creation is always refused, which lets a test provoke the failure warning. Items can
    // therefore be added only through DuplicateItem.
    bool CreateItem(bool) override { return false; }
    bool DeleteItem(int32_t i, bool sel) override {
        if (!CanDeleteItem(i)) return false;
        m->names.erase(m->names.begin() + i);
        // Runs after the erase and before any selecting, so current never points past the end.
        // Removing the last name leaves it at -1.
        if (m->current >= GetItemCount()) m->current = GetItemCount() - 1;
        // The item that moved into the gap becomes current, or the new last one if the tail was
        // removed: deleting 2 of 5 selects 2, deleting 4 of 5 selects 3.
        if (sel) SelectItem(std::min(i, GetItemCount() - 1), true);
        UpdateDisplayPosition(true);
        return true;
    }
    bool DuplicateItem(TQsListView& target, int32_t i, int32_t src, bool sel) override {
        if (!IsValidIndex(src)) return false;
        // The cast is unchecked, so the target must be a VecView or derived from it.
        auto& t = static_cast<VecView&>(target);
        // Copied before the insert because source and target may be the same vector, and inserting
        // can move its elements and leave a reference dangling.
        const std::string name = m->names[size_t(src)];
        // A negative position, or one past the end, means append; a position equal to the count is
        // already the end.
        const int32_t pos = i < 0 || i > t.GetItemCount() ? t.GetItemCount() : i;
        t.m->names.insert(t.m->names.begin() + pos, name);
        if (sel) t.SelectItem(pos, true);
        t.UpdateDisplayPosition(true);
        return true;
    }
    void DrawPreviewIcon(TMemoryGraphic& img, const TRect& r, int32_t i, TListViewItemStatus) override {
        TColor32 c = colourOf(i);
        c.A = previewAlpha;
        img.FillRectangle(r, c, blendReplace, blendReplace);
    }
    // Without lvcSelect the view reports no selection, whatever the Model's current item is.
    int32_t GetSelectIndex() override { return SupportCommand().contains(lvcSelect) ? m->current : -1; }
    void SetSelectIndex(int32_t v) override {
        // The Model is written before the base class is called, so code that runs from there
        // already reads the new index. An index out of range leaves the Model alone but is still
        // passed on.
        if (IsValidIndex(v) && SupportCommand().contains(lvcSelect)) m->current = v;
        TQsListView::SetSelectIndex(v);
    }
    // The comma expression counts the call and then reports success.
    bool EditItemValue(int32_t) override { return ++valueEdits, true; }
    bool EditItemName(int32_t i) override {
        ++nameEdits;
        return ShowNameEditBox(i);
    }
    bool GetNameEditRect(int32_t i, TRect& r) override {
        GetGridItemRect(i, r);
        // The grid rectangle is relative to the item image, while the edit box is placed in the
        // view, hence the inner origin. The left edge also skips a square as wide as the row is
        // high: a 32-pixel row with a frame of 2 starts its editor at x = 34.
        r.x0 += FInnerRect.x0 + (r.y1 - r.y0);
        r.x1 += FInnerRect.x0;
        r.y0 += FInnerRect.y0;
        r.y1 += FInnerRect.y0;
        return true;
    }
    void NameEditExit() override {
        // The text is stored before the base call, while FNameEditIndex still names the edited
        // item. A negative index means no item is being edited, and then nothing is written.
        if (FNameEditIndex >= 0) m->names[size_t(FNameEditIndex)] = NameEditBox()->text().toStdString();
        TQsListView::NameEditExit();
    }
    bool CreatePopupForm() override {
        if (!withPopup) return false;
        auto* popup = new TListPopupForm(this);
        // Sharing the Model means that a selection made in the popup changes the opener's current
        // item at once, before the popup is confirmed. Cancelling must therefore write the old
        // index back.
        auto* list = new VecView(*m, popup);
        list->setSupportCommand({lvcSelect});
        list->setListType(lvListM);
        list->SetBounds(0, 0, 120, 100);
        popup->resize(120, 100);
        popup->FListView = list;
        FPopupForm = popup;
        return true;
    }
    bool DestroyPopupForm() override {
        // Deletion waits for the event loop, since the popup may be closing from inside its own
        // key handler.
        FPopupForm->deleteLater();
        return true;
    }
};

// The same vector behind a view of another class.
class OtherView : public VecView {
public:
    using VecView::VecView;
};

// The current item stays at -1; tests that need a selection set it themselves.
Model numbered(int n) {
    Model m;
    for (int i = 0; i < n; ++i) m.names.push_back("item " + std::to_string(i));
    return m;
}

// Views are locals of the test body, so they are destroyed before TearDown frees the appearance
// manager and before their parent panel goes. The panel is wide enough for two 120-pixel views, at
// x = 0 and x = 200.
struct ListViews : ::testing::Test {
    QWidget panel;
    void SetUp() override {
        createAppearanceManager();
        panel.resize(400, 400);
        panel.show();
    }
    void TearDown() override { freeAppearanceManager(); }

    // A shown view of the given type and size in the panel.
    void place(VecView& v, TListViewType t, int32_t w, int32_t h, TListViewCommandTypes cmds = {lvcSelect},
               int32_t x = 0) {
        // Reparenting hides a Qt widget, so show() has to come after it. The layout is refreshed
        // last, when commands, type and bounds are all settled.
        v.setParent(&panel);
        v.setSupportCommand(cmds);
        v.setListType(t);
        v.SetBounds(x, 0, w, h);
        v.show();
        v.UpdateDisplayPosition(true);
    }
};

// ---------------------------------------------------------------- geometry

TEST_F(ListViews, EmptyModelGivesADisabledBarOverOneRow) {
    Model m;
    VecView v(m);
    place(v, lvListM, 120, 100);
    const TListScrollState& s = v.ScrollState();
    EXPECT_FALSE(s.Enabled);
    EXPECT_EQ(s.Min, 0);
    // Even with no items the range covers one row, so Max is 1 rather than 0 or -1.
    EXPECT_EQ(s.Max, 1);
    EXPECT_EQ(s.Position, 0);
    EXPECT_FALSE(v.ScrollBar()->isEnabled());
}

TEST_F(ListViews, ListTypeOutsideTheSupportedSetIsIgnored) {
    Model m = numbered(3);
    VecView v(m);
    place(v, lvListM, 120, 100);
    v.setSupportTypes({lvIconM, lvListM});
    v.setListType(lvText);
    EXPECT_EQ(v.ListType(), lvListM);
    v.setListType(lvIconM);
    EXPECT_EQ(v.ListType(), lvIconM);
    EXPECT_EQ(v.GetItemSize(), (TSize{32, 32}));
    // A view whose subclass lists no types keeps the type it was made with.
    v.setSupportTypes({});
    v.setListType(lvListM);
    EXPECT_EQ(v.ListType(), lvIconM);
}

TEST_F(ListViews, LayoutOfGridAndDropTypes) {
    Model m = numbered(5);
    VecView v(m);
    place(v, lvListS, 140, 100);
    EXPECT_EQ(v.InnerRect(), (TRect{2, 2, 124, 98})); // 14 for the bar, 2 of frame
    EXPECT_EQ(v.GetItemSize(), (TSize{122, 24}));
    v.setListType(lvDrop);
    EXPECT_EQ(v.InnerRect(), (TRect{2, 2, 128, 98})); // 10 for the drop button
    // A drop view shows a single item that fills the whole inner area: 128 - 2 by 98 - 2.
    EXPECT_EQ(v.GetItemSize(), (TSize{126, 96}));
    EXPECT_EQ(v.ButtonImage().Width(), 10);
    v.setListType(lvIconL);
    EXPECT_EQ(v.GetItemSize(), (TSize{48, 48}));
    // Two 48-pixel columns take 96 pixels; a third would need 144, more than the view's whole
    // width of 140.
    EXPECT_EQ(v.GetColumnCount(), 2);
    EXPECT_EQ(v.GetRowCount(), 2); // 96 - 1 div 48 + 1
}

TEST_F(ListViews, BottomUpPutsTheLastItemFirst) {
    Model m = numbered(5);
    VecView v(m);
    place(v, lvListM, 120, 200);
    v.setDirection(lvdBottomUp);
    TRect r;
    v.GetGridItemRect(4, r);
    EXPECT_EQ(r, (TRect{0, 0, 102, 32}));
    v.GetGridItemRect(0, r);
    // With five items, item 0 is drawn in the fifth row, which starts at 128.
    EXPECT_EQ(r.y0, 4 * 32);
    EXPECT_EQ(v.GetGridIndexAt(3, 3), 4);
    // Here the point is in view coordinates: 131 less the frame of 2 is 129, and 129 div 32 is row
    // 4, which holds item 0 in this direction.
    EXPECT_EQ(v.GetGridIndexAt(3, 3 + 32 * 4), 0);
    // Inserting above the top row puts the item after the last.
    EXPECT_EQ(v.GetInsertPosAt(3, 3), 5);
    // Icons too: the last item sits in the top-left cell.
    v.setListType(lvIconS);
    v.setDirection(lvdBottomUp);
    v.GetGridItemRect(4, r);
    EXPECT_EQ(r, (TRect{0, 0, 24, 24}));
    EXPECT_EQ(v.GetGridIndexAt(3, 3), 4);
}

TEST_F(ListViews, ScrollRangeTakesAPartialRowIntoAccount) {
    const struct {
        int32_t height; // inner height + 4
        TListViewCommandTypes cmds;
        // Max is the index of the last row, so ten rows alone give 9. An inner height of 100 holds
        // four whole 24-pixel rows and 4 pixels of a fifth; the extra step lets the last item be
        // scrolled fully into view.
        int32_t max;
    } cases[] = {
        {104, {lvcSelect}, 10},           // 101 mod 24 = 5: one row more than the ten rows
        {99, {lvcSelect}, 9},             // 96 mod 24 = 0: exactly the rows
        {99, {lvcSelect, lvcAppend}, 10}, // room for an appended item
    };
    for (const auto& c : cases) {
        Model m = numbered(10);
        VecView v(m);
        place(v, lvListS, 120, c.height, c.cmds);
        EXPECT_TRUE(v.ScrollState().Enabled) << c.height;
        EXPECT_EQ(v.ScrollState().Max, c.max) << c.height;
        EXPECT_EQ(v.ScrollState().PageSize, v.GetRowCount());
    }
}

TEST_F(ListViews, SelectingScrollsTheItemIntoSight) {
    Model m = numbered(20);
    VecView v(m);
    place(v, lvListS, 120, 99); // four visible rows
    // The inner height is 95, so three rows fit whole and the fourth lacks one pixel, yet
    // GetRowCount includes it. Scrolling an item into sight has to go by the whole rows instead.
    ASSERT_EQ(v.GetRowCount(), 4);
    v.SelectItem(10, true);
    EXPECT_EQ(v.GetScrollPos(), 8); // item 10 in the last whole row: rows 8..11 shown, 11 in part
    // An item above the visible rows is brought to the top row, so the position becomes its own
    // row.
    v.SelectItem(2, true);
    EXPECT_EQ(v.GetScrollPos(), 2);
    // The wheel steps one row, only over the view.
    QPoint inside = v.mapToGlobal(QPoint(10, 10));
    // A negative wheel delta moves down the list, a positive one up.
    EXPECT_TRUE(v.Scroll({}, -120, inside));
    EXPECT_EQ(v.GetScrollPos(), 3);
    EXPECT_TRUE(v.Scroll({}, 120, inside));
    EXPECT_EQ(v.GetScrollPos(), 2);
    // The point lies outside the 120 by 99 view, and the false result says the wheel was not used.
    EXPECT_FALSE(v.Scroll({}, 120, v.mapToGlobal(QPoint(300, 300))));
}

TEST_F(ListViews, DropStripOverlapsAndKeepsTheCurrentItemWhole) {
    Model m = numbered(10);
    VecView v(m);
    place(v, lvDropMulti, 134, 24);
    ASSERT_EQ(v.GetInnerWidth(), 120);
    EXPECT_EQ(v.GetItemSize(), (TSize{22, 20}));
    // The inner width of 120 less one whole item of 22 leaves 98, and each further item needs at
    // least half a width, 11: 98 div 11 is 8, plus the first makes 9.
    EXPECT_EQ(v.GetDisplayCapacity(), 9); // 1 + 98 div 11
    v.SelectItem(4, true);
    EXPECT_EQ(v.GetDisplayCount(), 9);
    // The scale is the step between neighbouring cells, about 12.45 pixels. Eight steps and one
    // whole cell span about 122 pixels, the inner width plus one border pixel hidden at each end,
    // where nine cells side by side would need 198.
    const float scale = 21.0f * 99.0f / 167.0f;
    EXPECT_EQ(v.GetDropScale(), scale);
    // The strip starts one pixel left of the inner area, so the first cell's left border line is
    // cut off.
    const int32_t first = v.DisplayFirst(), start = v.InnerRect().x0 - 1;
    for (int32_t i = first; i <= v.GetDisplayLast(); ++i) {
        TRect r;
        v.GetDropItemRect(i, r);
        const int32_t k = i - first;
        if (i == 4) {
            // Only the current cell keeps its full 22 pixels. With first = 0, item 4 starts at
            // ceil(49.8) = 50 and ends at 72, both counted from start.
            EXPECT_EQ(r.x0, start + int32_t(std::ceil(k * scale)));
            EXPECT_EQ(r.x1 - r.x0, 22);
        } else if (i < 4) {
            EXPECT_EQ(r.x0, start + int32_t(std::ceil(k * scale))) << i;
            EXPECT_EQ(r.x1, start + int32_t(std::ceil((k + 1) * scale))) << i;
        } else {
            // Items after the current one begin at its right edge, so one step is replaced by the
            // full width: item 5 starts at ceil(4 * 12.45) + 22 = 72, just where item 4 ends.
            EXPECT_EQ(r.x0, start + int32_t(std::ceil((k - 1) * scale)) + 22) << i;
            EXPECT_LT(r.x1 - r.x0, 22) << i;
        }
        // The cell the pointer finds is the cell laid out.
        EXPECT_EQ(v.GetDropIndexAt((r.x0 + r.x1) / 2, 10), i) << i;
    }
    // Ten items, nine shown: one is out of the strip.
    EXPECT_EQ(v.GetDisplayLast() - first + 1, 9);
}

// ------------------------------------------------------------- presses

QPoint rowCentre(VecView& v, int32_t i) {
    TRect r;
    v.GetGridItemRect(i, r);
    // Item rectangles are relative to the item image; adding the inner origin gives the view
    // coordinates that mouse events use.
    return QPoint(v.InnerRect().x0 + (r.x0 + r.x1) / 2, v.InnerRect().y0 + (r.y0 + r.y1) / 2);
}

TEST_F(ListViews, PressesByModifier) {
    const struct {
        // A modifier whose command is not supported does nothing and does not fall back to
        // selecting, so current stays 0. After a delete, current is 2 because the following item
        // moved up into the pressed place.
        Qt::KeyboardModifiers mods;
        TListViewCommandTypes cmds;
        size_t count;    // items after the press
        int32_t current; // model's current item after it
    } cases[] = {
        {Qt::NoModifier, {lvcSelect}, 5, 2},
        {Qt::AltModifier, {lvcSelect, lvcDelete, lvcInsert, lvcReplace}, 5, 0},
        {Qt::ControlModifier | Qt::AltModifier, {lvcSelect, lvcDelete}, 4, 2},
        {Qt::ControlModifier, {lvcSelect}, 5, 0},
        {Qt::ControlModifier | Qt::ShiftModifier, {lvcSelect, lvcInsert}, 6, 2},
        {Qt::ControlModifier | Qt::ShiftModifier, {lvcSelect, lvcDelete}, 5, 0},
    };
    for (const auto& c : cases) {
        Model m = numbered(5);
        m.current = 0;
        VecView v(m);
        place(v, lvListM, 120, 200, c.cmds);
        QTest::mouseClick(&v, Qt::LeftButton, c.mods, rowCentre(v, 2));
        EXPECT_EQ(m.names.size(), c.count) << c.mods;
        EXPECT_EQ(m.current, c.current) << c.mods;
    }
}

TEST_F(ListViews, RefusedAppendOnTheEmptyAreaWarns) {
    ScopedUiServices ui;
    Model m = numbered(2);
    VecView v(m);
    place(v, lvListM, 120, 200, {lvcSelect, lvcAppend});
    // Two rows of 32 pixels end at y = 66, so this press is below them. CreateItem refuses, and
    // the failure arrives in the recorded warnings instead of a dialog.
    QTest::mouseClick(&v, Qt::LeftButton, {}, QPoint(20, 150));
    ASSERT_EQ(ui.ui.warnings.size(), 1u);
    EXPECT_EQ(ui.ui.warnings[0], "操作に失敗しました");
    EXPECT_EQ(m.names.size(), 2u);
    // Without the command the empty area takes nothing and says nothing.
    v.setSupportCommand({lvcSelect});
    QTest::mouseClick(&v, Qt::LeftButton, {}, QPoint(20, 150));
    EXPECT_EQ(ui.ui.warnings.size(), 1u);
}

TEST_F(ListViews, DoubleClickEditsOnlyTheItemTheFirstClickPressed) {
    Model m = numbered(20);
    VecView v(m);
    place(v, lvListS, 120, 99, {lvcSelect, lvcEditDialog});
    QPoint p = rowCentre(v, 1);
    QTest::mouseClick(&v, Qt::LeftButton, {}, p);
    QTest::mouseDClick(&v, Qt::LeftButton, {}, p);
    QTest::mouseRelease(&v, Qt::LeftButton, {}, p);
    EXPECT_EQ(v.valueEdits, 1);
    // The list scrolled between the clicks: another item is under the pointer.
    QTest::mouseClick(&v, Qt::LeftButton, {}, p);
    // Three rows fit whole, so this scrolls to position 10 and puts item 11 under the pointer,
    // where item 1 was pressed.
    v.SelectItem(12, true);
    ASSERT_NE(v.GetIndexAt(p.x(), p.y()), v.LastIndex());
    QTest::mouseDClick(&v, Qt::LeftButton, {}, p);
    QTest::mouseRelease(&v, Qt::LeftButton, {}, p);
    EXPECT_EQ(v.valueEdits, 1);
    // An item whose value is fixed is not edited either.
    v.itemType = {lviFixedValue};
    QTest::mouseClick(&v, Qt::LeftButton, {}, p);
    QTest::mouseDClick(&v, Qt::LeftButton, {}, p);
    QTest::mouseRelease(&v, Qt::LeftButton, {}, p);
    // The counter runs through the whole test: still 1 means neither of the two later double
    // clicks opened the editor.
    EXPECT_EQ(v.valueEdits, 1);
}

TEST_F(ListViews, PressOnTheNameEditsItInPlace) {
    Model m = numbered(3);
    VecView v(m);
    place(v, lvListM, 160, 200);
    TRect n;
    v.GetNameRect(1, n);
    ASSERT_GT(n.x1, n.x0);
    // The name rectangle is relative to the item image, so the inner origin is added; two pixels
    // in keeps the press clear of the rectangle's edge.
    QTest::mouseClick(&v, Qt::LeftButton, {},
                      QPoint(v.InnerRect().x0 + n.x0 + 2, v.InnerRect().y0 + (n.y0 + n.y1) / 2));
    ASSERT_EQ(v.nameEdits, 1);
    ASSERT_TRUE(v.NameEditBox()->isVisible());
    v.NameEditBox()->setText("renamed");
    QTest::keyClick(v.NameEditBox(), Qt::Key_Return);
    EXPECT_FALSE(v.NameEditBox()->isVisible());
    EXPECT_EQ(m.names[1], "renamed");
    // Escape gives the old name back.
    v.EditItemName(2);
    v.NameEditBox()->setText("dropped");
    QTest::keyClick(v.NameEditBox(), Qt::Key_Escape);
    EXPECT_EQ(m.names[2], "item 2");
    // A name that may not change opens no editor.
    v.itemType = {lviFixedName};
    QTest::mouseClick(&v, Qt::LeftButton, {},
                      QPoint(v.InnerRect().x0 + n.x0 + 2, v.InnerRect().y0 + (n.y0 + n.y1) / 2));
    // The two edits counted are the press on item 1 and the direct call for item 2; the fixed name
    // added none.
    EXPECT_EQ(v.nameEdits, 2);
}

// ---------------------------------------------------------------- drags

struct Drag {
    // Press on from, move through via (out of the pressed cell, which
    // starts the drag) to to (all in the source's coordinates) and release
    // there.
    static void run(VecView& src, QPoint from, QPoint to, bool release = true,
                    std::optional<QPoint> via = std::nullopt) {
        QTest::mousePress(&src, Qt::LeftButton, {}, from);
        // The default is the midpoint, which works only if it lies outside the pressed cell. For a
        // short drag, such as from row 1 to a gap beside it, the midpoint is still in row 1 and
        // the drag would not start, so the caller passes via.
        QTest::mouseMove(&src, via ? *via : (from + to) / 2);
        QTest::mouseMove(&src, to);
        // Without the release the drag stays in progress so that its state can be examined; the
        // caller must then release the button itself.
        if (release) QTest::mouseRelease(&src, Qt::LeftButton, {}, to);
    }
};

// The top edge of row i (where an insert at i is aimed) in view coordinates.
QPoint gapAt(VecView& v, int32_t i) {
    // The point is two pixels below the edge, in the upper part of row i. An i equal to the item
    // count aims just under the last row, which means append.
    return QPoint(20, v.InnerRect().y0 + i * v.GetItemHeight() + 2);
}

TEST_F(ListViews, DragMovesWithinAView) {
    const struct {
        // The target is a gap in the order before the move. Taking an item from above the gap
        // shifts the rest up by one, so 0 to gap 3 ends at index 2, while 2 to gap 0 ends at 0.
        int32_t from, to;
        std::vector<std::string> order;
        int32_t selected;
    } cases[] = {
        {2, 0, {"item 2", "item 0", "item 1", "item 3"}, 0},
        {0, 3, {"item 1", "item 2", "item 0", "item 3"}, 2},
        {0, 4, {"item 1", "item 2", "item 3", "item 0"}, 3},
    };
    for (const auto& c : cases) {
        Model m = numbered(4);
        VecView v(m);
        place(v, lvListM, 120, 200, {lvcSelect, lvcDrag, lvcDrop});
        Drag::run(v, rowCentre(v, c.from), gapAt(v, c.to));
        EXPECT_EQ(m.names, c.order) << c.from << "->" << c.to;
        EXPECT_EQ(m.current, c.selected) << c.from << "->" << c.to;
        EXPECT_FALSE(v.Dragging());
    }
}

TEST_F(ListViews, DragOntoItselfOrTheNextGapIsRefusedAndUnmarked) {
    // Gaps 1 and 2 are the two edges of item 1, so dropping it at either would leave the order as
    // it is.
    for (int32_t to : {1, 2}) {
        Model m = numbered(4);
        VecView v(m);
        place(v, lvListM, 120, 200, {lvcSelect, lvcDrag, lvcDrop});
        const QPoint p = gapAt(v, to);
        Drag::run(v, rowCentre(v, 1), p, false, rowCentre(v, 3));
        ASSERT_TRUE(v.Dragging()) << to;
        EXPECT_EQ(v.DropIndex(), to);
        EXPECT_FALSE(v.LastAccept()) << to;
        // No insert marker: the rows about the gap keep their colours.
        EXPECT_NE(v.Image().Seek(30, to * 32 - 2)->all, clWindowFrame32.all) << to;
        QTest::mouseRelease(&v, Qt::LeftButton, {}, p);
        EXPECT_EQ(m.names, numbered(4).names) << to;
    }
}

TEST_F(ListViews, AcceptedDragShowsTheInsertMarker) {
    Model m = numbered(4);
    VecView v(m);
    place(v, lvListM, 120, 200, {lvcSelect, lvcDrag, lvcDrop});
    const QPoint p = gapAt(v, 3);
    Drag::run(v, rowCentre(v, 0), p, false);
    ASSERT_TRUE(v.LastAccept());
    // The marker is three pixels thick, from row 94 to row 96, centred on the cell line at 95.
    const int32_t y = 3 * 32; // the top of row 3 in the item image
    for (int32_t x = 2; x < v.GetInnerWidth() - 2; x += 7)
        for (int32_t dy = -2; dy <= 0; ++dy)
            EXPECT_EQ(v.Image().Seek(x, y + dy)->all, clWindowFrame32.all) << x;
    QTest::mouseRelease(&v, Qt::LeftButton, {}, p);
}

TEST_F(ListViews, DragBetweenViewsCopiesWithinOneClassOnly) {
    Model a = numbered(3), b = numbered(2);
    VecView va(a);
    VecView vb(b);
    place(va, lvListM, 120, 200, {lvcSelect, lvcDrag, lvcDrop});
    place(vb, lvListM, 120, 200, {lvcSelect, lvcDrag, lvcDrop}, 200);
    // The source view receives all the mouse events, even over the other view, so the target is
    // converted to the source's coordinates: (20, 36) in vb becomes (220, 36) in va.
    const QPoint target = vb.mapTo(&panel, gapAt(vb, 1)) - va.pos();
    Drag::run(va, rowCentre(va, 2), target, true, rowCentre(va, 0));
    EXPECT_EQ(a.names.size(), 3u); // the source keeps its item
    EXPECT_EQ(b.names, (std::vector<std::string>{"item 0", "item 2", "item 1"}));
    EXPECT_EQ(b.current, 1);

    // A view of another class refuses, unless its own drag-over event takes it.
    Model c = numbered(2);
    OtherView vc(c);
    place(vc, lvListM, 120, 200, {lvcSelect, lvcDrag, lvcDrop}, 200);
    // Both views occupy the same place in the panel; hiding vb leaves vc as the only one under the
    // pointer.
    vb.hide();
    Drag::run(va, rowCentre(va, 2), target, true, rowCentre(va, 0));
    EXPECT_EQ(c.names.size(), 2u);
    int drops = 0;
    // Returning true overrides the refusal based on class. The drop then goes to OnDragDrop, so
    // DuplicateItem is never reached with a foreign target.
    vc.OnDragOver = [](TQsListView&, TQsListView&, int32_t, int32_t) { return true; };
    vc.OnDragDrop = [&](TQsListView&, TQsListView&, int32_t, int32_t) { ++drops; };
    Drag::run(va, rowCentre(va, 2), target, true, rowCentre(va, 0));
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(c.names.size(), 2u); // the event handled it; the view copies nothing itself
}

TEST_F(ListViews, AutoScrollWaitsThenStepsFasterNearTheEdge) {
    TManualClock clock(1000);
    // The view's timer reads this clock, so time passes only through advance() and no test has to
    // sleep. The previous clock is put back at the end.
    IClock* prev = setClock(&clock);
    Model m = numbered(30);
    VecView v(m);
    place(v, lvListS, 120, 148, {lvcSelect, lvcDrag, lvcDrop}); // inner height 144: six rows
    const int32_t bottom = v.InnerRect().y1;
    // Within this distance of the edge the pause grows with the distance, from 90 ms at the edge.
    // Twelve pixels away it is 90 + 12 * 480 / 23 = 340 in integer arithmetic.
    const int32_t zone = 24;
    const struct {
        int32_t y; // pointer
        uint32_t next;
    } cases[] = {
        {bottom - 1, 90}, // at the edge
        {bottom - 1 - 12, 90 + 12 * 480 / (zone - 1)},
        {bottom + 1, 90}, // on the frame below the items
    };
    for (const auto& c : cases) {
        // One view serves all the cases, so selection and position go back to the start first.
        m.current = 0;
        v.SetScrollPos(0);
        Drag::run(v, rowCentre(v, 1), QPoint(20, c.y), false);
        ASSERT_TRUE(v.ScrollTimer().Enabled());
        // The first wait is 500 ms wherever the pointer is in the zone; only the first step sets
        // the faster pace.
        EXPECT_EQ(v.ScrollTimer().Interval(), 500u);
        clock.advance(499);
        EXPECT_FALSE(v.ScrollTimer().Poll());
        EXPECT_EQ(v.GetScrollPos(), 0);
        clock.advance(1);
        EXPECT_TRUE(v.ScrollTimer().Poll());
        EXPECT_EQ(v.GetScrollPos(), 1) << c.y;
        EXPECT_EQ(v.ScrollTimer().Interval(), c.next) << c.y;
        // The pointer keeps moving near the edge: the pace holds.
        QTest::mouseMove(&v, QPoint(21, c.y));
        // A further move must not restart the 500 ms wait, or a trembling hand would hold up the
        // scrolling.
        EXPECT_EQ(v.ScrollTimer().Interval(), c.next) << c.y;
        clock.advance(c.next - 1);
        EXPECT_FALSE(v.ScrollTimer().Poll());
        clock.advance(1);
        EXPECT_TRUE(v.ScrollTimer().Poll());
        EXPECT_EQ(v.GetScrollPos(), 2);
        QTest::mouseRelease(&v, Qt::LeftButton, {}, QPoint(20, c.y));
        EXPECT_FALSE(v.ScrollTimer().Enabled());
    }
    // Away from both edges the timer stops.
    Drag::run(v, rowCentre(v, 1), QPoint(20, 70), false);
    clock.advance(500);
    v.ScrollTimer().Poll();
    EXPECT_FALSE(v.ScrollTimer().Enabled());
    QTest::mouseRelease(&v, Qt::LeftButton, {}, QPoint(20, 70));
    setClock(prev);
}

// ------------------------------------------------------ hints and popups

void hover(QWidget& w, QPoint p) {
    // No button is held, so the view takes this as hovering and not as dragging. sendEvent
    // delivers at once, and the hint can be read on the next line.
    QMouseEvent e(QEvent::MouseMove, p, w.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

TEST_F(ListViews, HintsNameTheItemUnderThePointer) {
    Model m = numbered(3);
    m.names[1].clear();
    VecView v(m);
    place(v, lvListM, 120, 200);
    hover(v, rowCentre(v, 0));
    // The part before the bar is the short hint, also used as the tool tip; the part after it
    // describes what a click does. An empty name is replaced by a placeholder in both.
    EXPECT_EQ(v.Hint(), "item 0|クリック: [ item 0 ] を選択");
    EXPECT_EQ(v.toolTip().toStdString(), "item 0");
    hover(v, rowCentre(v, 1));
    EXPECT_EQ(v.Hint(), "(未定義)|クリック: [ (未定義) ] を選択");
    hover(v, QPoint(20, 180));
    EXPECT_EQ(v.Hint(), "");
}

TEST_F(ListViews, PopupCancelRestoresTheSelectionItOpenedWith) {
    for (bool ok : {false, true}) {
        Model m = numbered(5);
        m.current = 1;
        VecView v(m);
        v.withPopup = true;
        place(v, lvDrop, 130, 30);
        int changes = 0;
        v.OnChange = [&](TQsListView&) { ++changes; };
        // Four pixels right of the inner area lies on the 10-pixel drop button.
        QTest::mouseClick(&v, Qt::LeftButton, {}, QPoint(v.InnerRect().x1 + 4, 10));
        TListPopupForm* popup = v.PopupForm();
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(popup->isVisible());
        EXPECT_EQ(popup->FOldIndex, 1);
        popup->FListView->SelectItem(3, true);
        EXPECT_EQ(m.current, 3);
        // The opener reports the change although the selection was made in the popup's list.
        EXPECT_GT(changes, 0);
        QTest::keyClick(popup, ok ? Qt::Key_Return : Qt::Key_Escape);
        EXPECT_EQ(v.PopupForm(), nullptr);
        EXPECT_EQ(m.current, ok ? 3 : 1) << ok;
        // deleteLater has only queued the deletion. Running it here destroys the popup before its
        // view and Model go out of scope.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ------------------------------------------------------------- painting

// The item image as the rules describe it, painted a pixel at a time:
// grey text where no item is, each cell in its state colour with a
// window-frame line right and bottom, the icon framed and filled with the
// item's colour.
std::vector<uint32_t> naiveGrid(VecView& v, bool withNames) {
    const int32_t W = v.Image().Width(), H = v.Image().Height();
    std::vector<uint32_t> px(size_t(W * H), clGrayText32.all);
    const int32_t w = v.GetItemWidth(), h = v.GetItemHeight();
    // Relies on the icon types coming first in the enumeration, up to lvIconL.
    const bool icons = v.ListType() <= lvIconL;
    // The filled square is 7 pixels smaller than the cell: 17 in a 24-pixel row, 41 in a 48-pixel
    // icon.
    const int32_t side = h - 7; // padded and framed: the view selects
    for (int32_t i = 0; i < v.ItemCount(); ++i) {
        TRect r;
        v.GetGridItemRect(i, r);
        const bool sel = i == v.SelectIndex();
        const TColor32 fill = sel ? clHighlight32 : clBtnFace32;
        const TColor32 frame = sel ? clHighlightText32 : clGrayText32;
        // The icon square: the cell's own square for rows.
        const int32_t box = icons ? w - 1 : h - 1;
        // Centres the square in the cell without its right and bottom lines. For 48 pixels that is
        // (47 - 41) / 2 = 3, so the fill covers 3 to 43 and its frame lies at 2 and 44.
        const int32_t ix = (box - side) / 2, iy = ((h - 1) - side) / 2;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t X = r.x0 + x, Y = r.y0 + y;
                // Cells partly outside the image are cut off, as with the rows below the visible
                // area.
                if (X < 0 || Y < 0 || X >= W || Y >= H) continue;
                TColor32 c = fill;
                // Tested first, so that the separating lines win over everything else in the cell.
                if (x == w - 1 || y == h - 1)
                    c = clWindowFrame32;
                else if (v.ListType() != lvText && x >= ix && x < ix + side && y >= iy && y < iy + side)
                    c = colourOf(i);
                else if (v.ListType() != lvText && x >= ix - 1 && x <= ix + side && y >= iy - 1 &&
                         y <= iy + side)
                    c = frame;
                px[size_t(Y * W + X)] = c.all;
            }
        (void)withNames;
    }
    return px;
}

bool sameAsNaive(VecView& v, const std::vector<uint32_t>& want, std::string& where) {
    const int32_t W = v.Image().Width();
    for (size_t k = 0; k < want.size(); ++k)
        if (v.Image().Seek(0, 0)[k].all != want[k]) {
            where = std::to_string(k % size_t(W)) + "," + std::to_string(k / size_t(W));
            return false;
        }
    return true;
}

TEST_F(ListViews, GridTypesPaintAsTheNaiveDrawing) {
    for (TListViewType t : {lvIconS, lvIconM, lvIconL, lvListS, lvListM, lvListL, lvText}) {
        Model m = numbered(7);
        for (auto& n : m.names) n.clear(); // text is checked elsewhere
        // One selected item makes both sets of state colours appear in the comparison.
        m.current = 2;
        VecView v(m);
        place(v, t, 150, 130);
        v.DrawItems();
        std::string where;
        EXPECT_TRUE(sameAsNaive(v, naiveGrid(v, false), where)) << "type " << t << " at " << where;
    }
}

TEST_F(ListViews, NamesAreWrittenInTheNameColumn) {
    Model m = numbered(2);
    VecView v(m);
    place(v, lvListM, 160, 100);
    v.DrawItems();
    TRect n;
    v.GetNameRect(1, n);
    int ink = 0;
    for (int32_t y = n.y0; y < n.y1; ++y)
        for (int32_t x = n.x0; x < n.x1; ++x) ink += v.Image().Seek(x, y)->all != clBtnFace32.all;
    EXPECT_GT(ink, 10);
}

TEST_F(ListViews, EmptyAndDisabledViews) {
    Model m;
    VecView v(m);
    place(v, lvIconM, 120, 100);
    v.DrawItems();
    for (int32_t y = 0; y < v.Image().Height(); y += 5)
        for (int32_t x = 0; x < v.Image().Width(); x += 5)
            ASSERT_EQ(v.Image().Seek(x, y)->all, clGrayText32.all);

    m = numbered(4);
    m.current = 1;
    // The Model was replaced in place, so the view's pointer is still good, but its layout and
    // scroll range still belong to the empty list.
    v.UpdateDisplayPosition(true);
    // Computed from layout and selection, not from the image, so it describes the enabled look.
    // The disabled view should be this blended about halfway, 127 of 255, towards the menu colour.
    const std::vector<uint32_t> plain = naiveGrid(v, false);
    v.setEnabled(false);
    const float a = alphaFactor(127);
    const int32_t W = v.Image().Width();
    for (size_t k = 0; k < plain.size(); k += 3) {
        const TColor32 p = color32(plain[k]), got = v.Image().Seek(0, 0)[k];
        ASSERT_EQ(got.R, lerpChannel(p.R, clMenu32.R, a)) << k % size_t(W) << "," << k / size_t(W);
        ASSERT_EQ(got.G, lerpChannel(p.G, clMenu32.G, a));
        ASSERT_EQ(got.B, lerpChannel(p.B, clMenu32.B, a));
    }
}

TEST_F(ListViews, DropStripDarkensAllButTheCurrentItemDrawnOnTop) {
    Model m = numbered(10);
    VecView v(m);
    place(v, lvDropMulti, 134, 24);
    v.SelectItem(4, true);
    v.DrawItems();
    // Naive: cells laid from the left up to the current one, from the right
    // after it, drawn in that order with the current one last.
    const int32_t W = v.Image().Width(), H = v.Image().Height(), h = 20;
    const int32_t first = v.DisplayFirst(), last = v.GetDisplayLast(), cur = 4;
    const float scale = 21.0f * 99.0f / 167.0f;
    std::vector<TColor32> px(size_t(W * H), clGrayText32);
    auto cell = [&](int32_t i) {
        // Cells up to the current one are placed from the left, the others back from the right
        // end. With nine cells in 120 pixels the last starts at 99 and item 5 at 99 - ceil(37.35)
        // = 61, partly under item 4, which covers 49 to 70.
        const int32_t x0 = i <= cur ? -1 + int32_t(std::ceil((i - first) * scale))
                                    : W - h - 1 - int32_t(std::ceil((last - i) * scale));
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < h + 2; ++x) {
                if (x0 + x < 0 || x0 + x >= W) continue;
                TColor32 c = (x == 0 || x == h + 1) ? clWindowFrame32 : colourOf(i);
                // Only the inside is blended, two thirds of the way to 85, so a channel of 200
                // becomes about 123. The border lines keep the window-frame colour.
                if (i != cur && x >= 1 && x <= h) {
                    const float a = alphaFactor(170);
                    c = color32(lerpChannel(c.B, 85, a), lerpChannel(c.G, 85, a), lerpChannel(c.R, 85, a),
                                c.A);
                }
                px[size_t(y * W + x0 + x)] = c;
            }
    };
    // Drawing towards the current item from both ends makes each cell cover the neighbour that is
    // farther from it.
    for (int32_t i = first; i < cur; ++i) cell(i);
    for (int32_t i = last; i > cur; --i) cell(i);
    cell(cur);
    // The right arrow is laid over the end (items follow the strip); the
    // rest is the cells alone.
    ASSERT_EQ(first, 0);
    ASSERT_LT(last, 9);
    // The comparison stops one pixel before the arrow, whose picture is not part of the expected
    // cells.
    const int32_t arrowX = W - appearanceManager()->GetArrowImage(3, gsNone).Width() - 1;
    int32_t bad = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < arrowX; ++x) bad += v.Image().Seek(x, y)->all != px[size_t(y * W + x)].all;
    EXPECT_EQ(bad, 0);
}

TEST_F(ListViews, CheckerboardShowsThroughTransparentPreviews) {
    Model m = numbered(2);
    VecView v(m);
    v.previewAlpha = 0;
    v.setUseCheckBoard(true);
    place(v, lvIconL, 120, 100);
    v.DrawItems();
    TRect r;
    v.GetGridItemRect(1, r);
    // The icon square of a 48-pixel cell starts 3 pixels in and is 41 wide.
    int white = 0, grey = 0;
    for (int32_t y = r.y0 + 3; y < r.y0 + 44; ++y)
        for (int32_t x = r.x0 + 3; x < r.x0 + 44; ++x) {
            const TColor32 p = *v.Image().Seek(x, y);
            white += p.all == color32(255, 255, 255, 255).all;
            grey += p.all == color32(204, 204, 204, 255).all;
        }
    // Every pixel of the square must be one of the two board colours, so nothing of the
    // transparent preview may be left. The limits below only ask for a fair share of each,
    // whatever the size and phase of the squares.
    EXPECT_EQ(white + grey, 41 * 41);
    EXPECT_GT(white, 600);
    EXPECT_GT(grey, 600);
}

TEST_F(ListViews, CheckBoxOfTheCheckDropToggles) {
    Model m = numbered(3);
    m.current = 1;
    VecView v(m);
    place(v, lvCheckDrop, 140, 30);
    int changes = 0;
    v.OnChange = [&](TQsListView&) { ++changes; };
    // In view coordinates, as used for the press; the inner origin has to be subtracted to find
    // the same place in the item image.
    const TRect c = v.CheckRect();
    ASSERT_GT(c.x1, c.x0);
    const QPoint p((c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2);
    EXPECT_EQ(v.GetAreaAt(p.x(), p.y()), lvaCheck);
    const TMemoryGraphic& unchecked = appearanceManager()->GetCheckBoxImage(0, gsNone);
    QTest::mouseClick(&v, Qt::LeftButton, {}, p);
    EXPECT_TRUE(v.Checked());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(m.current, 1); // the box is not an item
    QTest::mouseClick(&v, Qt::LeftButton, {}, p);
    EXPECT_FALSE(v.Checked());
    EXPECT_EQ(changes, 2);
    // Unchecked again, the box's picture sits at its place in the items.
    int same = 0;
    for (int32_t y = 0; y < unchecked.Height(); ++y)
        for (int32_t x = 0; x < unchecked.Width(); ++x)
            same += unchecked.Seek(x, y)->A != 255 ||
                    v.Image().Seek(c.x0 - v.InnerRect().x0 + x, c.y0 - v.InnerRect().y0 + y)->all ==
                        unchecked.Seek(x, y)->all;
    EXPECT_EQ(same, unchecked.Width() * unchecked.Height());
}

// A redraw asked for while one runs is skipped, not nested.
class ReentrantView : public VecView {
public:
    using VecView::VecView;
    // nested counts previews drawn by the inner DrawItems call; it stays 0 as long as that call
    // returns without drawing.
    int32_t nested = 0, previews = 0;
    bool inner = false;
    void DrawPreviewIcon(TMemoryGraphic& img, const TRect& r, int32_t i, TListViewItemStatus s) override {
        ++previews;
        if (DrawItemsNow() && !inner) {
            // Keeps this hook from calling itself without end should the inner redraw run after
            // all, so the test would fail by its count and not by a stack overflow.
            inner = true;
            const int32_t before = previews;
            DrawItems();
            nested += previews - before;
            inner = false;
        }
        VecView::DrawPreviewIcon(img, r, i, s);
    }
};

TEST_F(ListViews, RedrawDuringARedrawIsSkipped) {
    Model m = numbered(3);
    ReentrantView v(m);
    place(v, lvIconM, 120, 100);
    // Placing and showing the view may already have drawn it; the reset leaves one preview per
    // item for the call below.
    v.previews = 0;
    v.DrawItems();
    EXPECT_EQ(v.previews, 3);
    EXPECT_EQ(v.nested, 0);
    // The flag must be cleared once drawing ends, or each later redraw would be skipped too.
    EXPECT_FALSE(v.DrawItemsNow());
}

} // namespace
