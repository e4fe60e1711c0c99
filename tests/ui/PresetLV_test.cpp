// The preset list views over real collections: swatches, gradients,
// screentones, brush methods and pen nibs, their edits through the views,
// the index mapping of brushes by kind, the nib alias row, copies between
// views by drag, and previews against a naive drawing of the same cell.
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "controls/Appearance.h"
#include "controls/ColorMngr.h"
#include "controls/ColorPickerDlg.h"
#include "panels/PresetLV.h"
#include "support/RecordingUiServices.h"

namespace {

// Creates the global appearance manager before any view exists and frees it after the test body,
// when the views local to the test are gone. The panel is the common parent, which gives two views
// one coordinate system for drags.
struct PresetViews : ::testing::Test {
    QWidget panel;
    void SetUp() override {
        createAppearanceManager();
        panel.resize(600, 500);
        panel.show();
    }
    void TearDown() override { freeAppearanceManager(); }

    // Puts a view on the panel with its commands, type and bounds. Most tests attach the
    // collection afterwards.
    void place(TQsListView& v, TListViewType t, int32_t w, int32_t h, TListViewCommandTypes cmds,
               int32_t x = 0) {
        // Changing the parent hides a widget, so show has to come after this call.
        v.setParent(&panel);
        v.setSupportCommand(cmds);
        v.setListType(t);
        v.SetBounds(x, 0, w, h);
        v.show();
        // Brings the layout up to date at once, since cell positions are asked for right after
        // this without waiting for events.
        v.UpdateDisplayPosition(true);
    }
};

QPoint cellCentre(TQsListView& v, int32_t i) {
    // The cell rectangle is relative to the item area, so the corner of InnerRect is added to get
    // widget coordinates. An index one past the last item works too and gives the cell where a
    // click appends.
    TRect r;
    v.GetGridItemRect(i, r);
    return QPoint(v.InnerRect().x0 + (r.x0 + r.x1) / 2, v.InnerRect().y0 + (r.y0 + r.y1) / 2);
}

std::unique_ptr<TSwatchMngr> swatches(std::initializer_list<TColor32> colours) {
    auto m = std::make_unique<TSwatchMngr>();
    int32_t i = 0;
    // Inserting at a rising index keeps the order of the list. The modified flag is cleared
    // afterwards, so a flag seen later comes from the view's own edits.
    for (TColor32 c : colours) m->InsertItem(i++, c);
    m->setModified(false);
    return m;
}

TColor32 rgb(uint8_t r, uint8_t g, uint8_t b) {
    // color32 takes blue first. This helper lets the tests write colours in the order red, green,
    // blue.
    return color32(b, g, r, 255);
}

// ---------------------------------------------------------------- swatches

TEST_F(PresetViews, ShiftClickInsertsTheCurrentColourBeforeTheSwatch) {
    TSwatchListView v;
    place(v, lvIconM, 200, 100, {lvcSelect, lvcReplace, lvcDelete, lvcAppend});
    v.Attach(swatches({rgb(1, 0, 0), rgb(2, 0, 0), rgb(3, 0, 0), rgb(4, 0, 0), rgb(5, 0, 0)}));
    // The comma expression stores the host's colour in c and then returns true, which tells the
    // view that a colour was supplied.
    v.OnPutItem = [](TSwatchListView&, TColor32& c) { return c = rgb(200, 100, 50), true; };
    QTest::mouseClick(&v, Qt::LeftButton, Qt::ShiftModifier, cellCentre(v, 3));
    ASSERT_EQ(v.ItemCount(), 6);
    EXPECT_EQ(v.ItemColor(3).all, rgb(200, 100, 50).all);
    // The swatch that was clicked moves up by one, from 3 to 4, and the new swatch is selected.
    EXPECT_EQ(v.ItemColor(4).all, rgb(4, 0, 0).all);
    EXPECT_EQ(v.SelectIndex(), 3);
    EXPECT_TRUE(v.Modified());
    EXPECT_TRUE(v.Manager()->Modified());

    // Without a host colour the selected swatch is put; a click past the
    // last swatch appends.
    v.OnPutItem = nullptr;
    v.setSelectIndex(1);
    // Cell 6 is the first empty cell after six swatches. The appended swatch is a copy of the
    // selected one at index 1, which is rgb(2, 0, 0).
    QTest::mouseClick(&v, Qt::LeftButton, {}, cellCentre(v, 6));
    ASSERT_EQ(v.ItemCount(), 7);
    EXPECT_EQ(v.ItemColor(6).all, rgb(2, 0, 0).all);
}

TEST_F(PresetViews, DeletingSwatchesMovesTheSelectionByTheCommonRule) {
    // Records warnings and messages instead of showing them, so the end of the test can check that
    // no question was asked.
    ScopedUiServices ui;
    const struct {
        int32_t selected, deleted, expected;
    } cases[] = {
        {3, 3, 2}, // the selected last swatch: the new last one
        {1, 1, 1}, // the one that took its place
        {3, 0, 2}, // the same swatch, one place lower
        {0, 2, 0},
    };
    for (const auto& c : cases) {
        TSwatchListView v;
        place(v, lvIconM, 200, 100, {lvcSelect, lvcDelete});
        v.Attach(swatches({rgb(1, 0, 0), rgb(2, 0, 0), rgb(3, 0, 0), rgb(4, 0, 0)}));
        v.setSelectIndex(c.selected);
        const uint32_t keep = v.ItemColor(c.selected).all;
        // A Ctrl-click deletes at once, without asking.
        QTest::mouseClick(&v, Qt::LeftButton, Qt::ControlModifier, cellCentre(v, c.deleted));
        ASSERT_EQ(v.ItemCount(), 3);
        EXPECT_EQ(v.SelectIndex(), c.expected) << c.selected << " " << c.deleted;
        // When another swatch was deleted, the selection has to stay on the same colour even if
        // its index changed: deleting 0 with 3 selected leaves that colour at 2.
        if (c.selected != c.deleted) {
            EXPECT_EQ(v.ItemColor(c.expected).all, keep);
        }
    }
    EXPECT_TRUE(ui.ui.warnings.empty());
    EXPECT_TRUE(ui.ui.messages.empty());
}

TEST_F(PresetViews, SwatchNamesAndLayoutWrittenToTheCollection) {
    TSwatchListView v;
    place(v, lvIconM, 100, 60, {lvcSelect});
    v.Attach(swatches({rgb(255, 128, 0), rgb(0, 5, 99)}));
    std::string n;
    v.GetItemName(0, n);
    // The name is made from the colour itself, with each channel padded to three digits. That is
    // why the item type below says that the name is fixed.
    EXPECT_EQ(n, "R 255, G 128, B 000");
    v.GetItemName(1, n);
    EXPECT_EQ(n, "R 000, G 005, B 099");
    EXPECT_EQ(v.GetItemType(0), TListViewItemTypes{lviFixedName});
    // 82 pixels of item area hold five 16-pixel columns; 56 rows of height
    // show four rows.
    EXPECT_EQ(v.Manager()->FItemSize, (sSize{16, 16}));
    EXPECT_EQ(v.Manager()->FRepeatSize, (sSize{v.GetColumnCount(), v.GetRowCount()}));
    v.setListType(lvIconL);
    // Changing the list type writes the new cell size to the collection right away, without
    // attaching it again.
    EXPECT_EQ(v.Manager()->FItemSize, (sSize{24, 24}));
    // Detach hands the collection back and leaves an empty one.
    auto m = v.Detach();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->ItemCount(), 2);
    EXPECT_EQ(v.ItemCount(), 0);
}

TEST_F(PresetViews, SelectedSwatchIsFramedInItsInvertedColour) {
    TSwatchListView v;
    place(v, lvIconM, 100, 60, {lvcSelect});
    v.Attach(swatches({rgb(255, 128, 0), rgb(10, 20, 30)}));
    v.setSelectIndex(0);
    for (int32_t i : {0, 1}) {
        // The grey of 7 marks pixels the preview must not touch: the rectangle is smaller than the
        // image on each side.
        TMemoryGraphic img(20, 20, color32(7, 7, 7, 255));
        img.Clear();
        const TRect r{2, 3, 16, 15};
        // The status passed is empty for both swatches, yet swatch 0 gets a frame. The frame
        // follows the view's selected index, not the status.
        v.DrawPreviewIcon(img, r, i, {});
        const TColor32 c = v.ItemColor(i);
        // Each channel is inverted on its own and alpha stays full: 255, 128, 0 becomes 0, 127,
        // 255.
        const TColor32 inv = color32(uint8_t(255 - c.B), uint8_t(255 - c.G), uint8_t(255 - c.R), 255);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                const bool inside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                // The right and bottom bounds are exclusive, so the one-pixel frame runs through
                // x1 - 1 and y1 - 1.
                const bool edge = inside && (x == r.x0 || x == r.x1 - 1 || y == r.y0 || y == r.y1 - 1);
                const uint32_t want = !inside            ? color32(7, 7, 7, 255).all
                                      : (edge && i == 0) ? inv.all
                                                         : c.all;
                ASSERT_EQ(img.Seek(x, y)->all, want) << i << " at " << x << "," << y;
            }
    }
}

TEST_F(PresetViews, NewAndEditedSwatchesComeFromThePickerDialog) {
    TSwatchListView v;
    place(v, lvIconM, 100, 60, {lvcSelect});
    v.Attach(swatches({rgb(1, 2, 3)}));
    {
        // While this object lives, the callback answers in place of the picker dialog. It sets a
        // colour on the form and returns the result that closing the dialog would give.
        TScopedColorPickerAnswer answer([](TColorPickerForm& f) {
            f.SetColor(color32ToPickerColor(rgb(10, 200, 30)));
            return mrOK;
        });
        EXPECT_TRUE(v.CreateItem(true));
        // The new swatch is appended and selected, whereas editing swatch 0 below replaces its
        // colour and leaves the count alone.
        ASSERT_EQ(v.ItemCount(), 2);
        EXPECT_EQ(v.ItemColor(1).all, rgb(10, 200, 30).all);
        EXPECT_EQ(v.SelectIndex(), 1);
        int changes = 0;
        v.OnChange = [&](TQsListView&) { ++changes; };
        EXPECT_TRUE(v.EditItemValue(0));
        EXPECT_EQ(v.ItemColor(0).all, rgb(10, 200, 30).all);
        EXPECT_GE(changes, 1);
        // The handler refers to a counter that ends with this block, while the view lives on, so
        // it has to be dropped here.
        v.OnChange = nullptr;
    }
    // A cancelled dialog makes both calls report false and leaves count and colours as they were.
    TScopedColorPickerAnswer cancel([](TColorPickerForm&) { return mrCancelResult; });
    EXPECT_FALSE(v.CreateItem(true));
    EXPECT_FALSE(v.EditItemValue(1));
    EXPECT_EQ(v.ItemCount(), 2);
    EXPECT_EQ(v.ItemColor(1).all, rgb(10, 200, 30).all);
    // There is no item 5, so the edit is refused before any answer could matter.
    EXPECT_FALSE(v.EditItemValue(5));
}

// ---------------------------------------------------------------- gradients

std::unique_ptr<CGradMngr> gradients(bool special, int32_t ordinary) {
    SGradAttr a;
    initGradAttr(a);
    auto m = std::make_unique<CGradMngr>(special, a);
    // With the special entry in use, index 0 is taken and ordinary gradients start at 1, so three
    // of them make a count of 4.
    if (special) m->useSpecialIndex(true);
    for (int32_t i = 0; i < ordinary; ++i) {
        // The product is divided last, in integers, so the first stops are 63, 127 and 191 in the
        // low byte and the gradients can be told apart.
        m->appendGrad(0x000000FFu * uint32_t(i + 1) / 4, 0x00FF0000u);
        m->getGrad(m->count() - 1)->crsg.setName("g" + std::to_string(i));
    }
    // The last gradient becomes the current one, which decides what the alias tests change.
    m->setCurGrad(m->count() - 1);
    m->setModified(false);
    return m;
}

TEST_F(PresetViews, TheSpecialGradientStaysWhereAndWhatItIs) {
    auto m = gradients(true, 3);
    TGradientListView v;
    // Moving, deleting and dragging are all enabled here, so the refusals below come from the
    // special entry and not from a missing command.
    place(v, lvListM, 150, 200, {lvcSelect, lvcMove, lvcDelete, lvcDrag, lvcDrop});
    v.Attach(m.get());
    ASSERT_TRUE(m->isSpecialIdx(0));
    const std::string name = m->getGrad(0)->crsg.getName();
    EXPECT_FALSE(v.CanDeleteItem(0));
    EXPECT_FALSE(v.DeleteItem(0, true));
    // The first argument is the destination and the second the source. The special entry may be
    // neither.
    EXPECT_FALSE(v.CanMoveItem(2, 0)); // moving it
    EXPECT_FALSE(v.CanMoveItem(0, 2)); // moving onto its place
    EXPECT_FALSE(v.CanInsertItem(0, v, 2));
    // Even a complete new gradient cannot take index 0, because inserting there would push the
    // special entry to another place.
    EXPECT_FALSE(v.InsertItem(0, std::make_unique<CGradObj>(0u, 0u, "x"), true));
    EXPECT_FALSE(v.SetItemName(0, "renamed"));
    EXPECT_FALSE(v.SetItem(0, *m->getGrad(1)));
    EXPECT_EQ(m->getGrad(0)->crsg.getName(), name);
    EXPECT_EQ(m->count(), 4);
    EXPECT_TRUE(m->isSpecialIdx(0));
    // Ordinary gradients move, rename and delete.
    EXPECT_TRUE(v.CanMoveItem(1, 3));
    EXPECT_TRUE(v.SetItemName(1, "renamed"));
    EXPECT_EQ(m->getGrad(1)->crsg.getName(), "renamed");
    // An ordinary gradient goes without trouble as long as others remain: four entries become
    // three, and the special one is still at 0.
    EXPECT_TRUE(v.DeleteItem(3, true));
    EXPECT_EQ(m->count(), 3);

    // Beside the special entry the last gradient of the user's cannot go.
    auto two = gradients(true, 1);
    // The view takes a plain pointer and does not own the collection, so attaching another one
    // leaves the first with its owner.
    v.Attach(two.get());
    EXPECT_FALSE(v.CanDeleteItem(1));
    EXPECT_FALSE(v.DeleteItem(1, true));
    EXPECT_EQ(two->count(), 2);
    // Without a special entry the last gradient cannot go either.
    auto one = gradients(false, 1);
    v.Attach(one.get());
    EXPECT_FALSE(v.CanDeleteItem(0));
}

TEST_F(PresetViews, CommonAttributesRoundTrip) {
    auto m = gradients(false, 2);
    TGradientListView v;
    place(v, lvIconM, 150, 100, {lvcSelect});
    v.Attach(m.get());
    const SGradAttr cases[] = {
        {0, gtLinear, gmNormal, grTimes, 1},
        {0, gtRot, gmReturn, grTimes, 7},
        {0, gtGrade, gmNormal, grEndless, 3},
        {0, gtGrade, gmReturn, grEndless, 1},
    };
    // Each record is written through one view and read back from the view, the collection and a
    // second view, so a copy kept in just one of them would be found out.
    for (const SGradAttr& a : cases) {
        v.setCommonAttr(a);
        EXPECT_EQ(v.CommonAttr(), a);
        EXPECT_EQ(m->CommonAttr(), a);
        // A view attached later reads the same shared attribute.
        TGradientListView w;
        w.Attach(m.get());
        EXPECT_EQ(w.CommonAttr(), a);
    }
    int changes = 0;
    v.OnChange = [&](TQsListView&) { ++changes; };
    // Writing back the value already in force must not count as a change, or controls that answer
    // a change by setting the value could go round in circles.
    v.setCommonRepeat(v.CommonRepeat());
    v.setCommonType(v.CommonType());
    EXPECT_EQ(changes, 0);
    v.OnChange = nullptr;
}

TEST_F(PresetViews, AliasAttributeOfTheGradient) {
    ScopedUiServices ui;
    auto m = gradients(false, 2);
    TGradientListView v;
    place(v, lvIconM, 150, 100, {lvcSelect});
    v.Attach(m.get());
    // A record the renderer does not know is refused with a warning.
    SGradAttr bad{1, eGradType(7), gmNormal, grTimes, 1};
    const SGradAttr before = v.AliasAttr();
    EXPECT_FALSE(v.setAliasAttr(bad));
    ASSERT_EQ(ui.ui.warnings.size(), 1u);
    EXPECT_EQ(ui.ui.warnings[0], "操作に失敗しました");
    EXPECT_EQ(v.AliasAttr(), before);

    // An own attribute goes to the current gradient only.
    const SGradAttr own{1, gtRot, gmReturn, grTimes, 4};
    EXPECT_TRUE(v.setAliasAttr(own));
    EXPECT_EQ(m->getActiveGrad()->attr, own);
    EXPECT_EQ(v.AliasAttr(), own);
    EXPECT_EQ(m->getGrad(0)->attr.enbAttr, 0);
    // A shared one becomes the common attribute of every gradient.
    const SGradAttr shared{0, gtGrade, gmNormal, grEndless, 2};
    EXPECT_TRUE(v.setAliasAttr(shared));
    EXPECT_EQ(v.CommonAttr(), shared);
    EXPECT_EQ(m->getGrad(0)->attr, shared);
    // Still the single warning from the refused record, so both valid ones went through without a
    // message.
    EXPECT_EQ(ui.ui.warnings.size(), 1u);
}

// The gradient preview against the renderer called by hand with the
// attribute the cell should show: the shared one, or the gradient's own.
TEST_F(PresetViews, GradientPreviewsShowSharedOrOwnAttributes) {
    auto m = gradients(true, 2);
    TGradientListView v;
    place(v, lvIconM, 150, 100, {lvcSelect});
    v.Attach(m.get());
    v.setCommonAttr({0, gtRot, gmReturn, grTimes, 3});
    const SGradAttr own{1, gtLinear, gmNormal, grTimes, 2};
    // Only gradient 2 gets an attribute of its own. The cases compare it with the shared one, both
    // unselected and selected.
    m->getGrad(2)->copyGradAttr(own);
    const struct {
        int32_t index;
        bool selected;
        SGradAttr shown;
    } cases[] = {
        {0, false, v.CommonAttr()}, // the special entry follows the shared attribute
        {1, false, v.CommonAttr()},
        {2, false, own},
        {2, true, own},
    };
    for (const auto& c : cases) {
        // The cell is 24 by 20 inside a 30 by 24 image, so a border remains around it that has to
        // keep its colour.
        const TRect r{3, 2, 27, 22};
        TMemoryGraphic got(30, 24, color32(9, 9, 9, 255));
        got.Clear();
        v.DrawPreviewIcon(got, r, c.index,
                          c.selected ? TListViewItemStatus{lviSelect} : TListViewItemStatus{});
        // Works on a copy, because setting the attribute on the preset itself would change the
        // very thing under test.
        CGradObj probe(*m->getGrad(c.index));
        probe.attr = c.shown;
        TMTC want(24, 20);
        ASSERT_TRUE(drawGradientPreview(want, probe));
        EXPECT_EQ(m->getGrad(c.index)->attr, c.index == 2 ? own : v.CommonAttr()); // the preset is untouched
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 30; ++x) {
                const bool inside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                // A selected cell has a frame two pixels wide drawn over the gradient. Inside it
                // the preview shows unchanged and is not shrunk to fit.
                const bool frame =
                    inside && c.selected && (x < r.x0 + 2 || x >= r.x1 - 2 || y < r.y0 + 2 || y >= r.y1 - 2);
                const uint32_t expected = !inside ? color32(9, 9, 9, 255).all
                                          : frame ? clHighlight32.all
                                                  : want.getColor(x - r.x0, y - r.y0);
                ASSERT_EQ(got.Seek(x, y)->all, expected) << c.index << " at " << x << "," << y;
            }
    }
}

TEST_F(PresetViews, TheSpecialGradientFollowsTheDrawingColours) {
    auto m = gradients(true, 1);
    TGradientListView v;
    place(v, lvIconM, 150, 100, {lvcSelect});
    v.Attach(m.get());
    // The special entry is selected first, so that the view's alias follows it and can be checked
    // along with the collection.
    v.setSelectIndex(0);
    int changes = 0;
    v.OnChange = [&](TQsListView&) { ++changes; };
    ASSERT_TRUE(v.SetColor(rgb(10, 20, 30), rgb(200, 100, 50)));
    EXPECT_EQ(changes, 1);
    // Red in the low byte: the foreground stop takes the colour, a stop of
    // its own keeps it.
    const CColorSlotGroup& g = m->getGrad(0)->crsg;
    // The mask drops the top byte. With red lowest, 10, 20, 30 reads as 0x1E140A.
    EXPECT_EQ(g.getColor(0) & 0xFFFFFFu, 0x1E140Au);
    EXPECT_EQ(g.getColor(65536) & 0xFFFFFFu, 0xFFFFFFu);
    ASSERT_TRUE(v.AliasCSGRef());
    EXPECT_EQ(v.AliasCSGRef()->getColor(0) & 0xFFFFFFu, 0x1E140Au);
    v.OnChange = nullptr;
    TGradientListView empty;
    // A view without a collection has nothing to recolour and answers false.
    EXPECT_FALSE(empty.SetColor(rgb(1, 1, 1), rgb(2, 2, 2)));
}

// ---------------------------------------------------------------- tones

TEST_F(PresetViews, ToneAliasAttributes) {
    CToneMngr m;
    ASSERT_TRUE(m.makeDefault());
    // Tone 0 is made current before attaching. The alias calls below act on the current tone.
    m.setCurPat(0);
    TToneListView v;
    place(v, lvIconM, 150, 100, {lvcSelect});
    v.Attach(&m);
    int changes = 0, notes = 0;
    v.OnChange = [&](TQsListView&) { ++changes; };
    // Two listeners are counted apart: the view reports to its host and the collection to its own
    // observer. An edit has to reach both.
    m.FOnChange = [&](CPatMngrBase&) { ++notes; };
    CPat8* cur = m.getActiveTone();
    ASSERT_TRUE(cur);

    // The same values change nothing and tell no one.
    EXPECT_FALSE(v.SetAliasAttr(cur->ofs, cur->zoom, cur->Fnega));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(notes, 0);
    EXPECT_FALSE(m.Modified());

    // A new offset and invert flag reach the working copy without a rebuild.
    const sSize before = m.modifiedPattern()->size;
    // The zoom stays the same, so the pattern size must stay too. Only the offset and the invert
    // flag are carried over to the working copy.
    EXPECT_TRUE(v.SetAliasAttr(TPoint{5, 6}, cur->zoom, true));
    EXPECT_EQ(m.modifiedPattern()->ofs.x, 5);
    EXPECT_TRUE(static_cast<CPat8*>(m.modifiedPattern())->Fnega);
    EXPECT_EQ(m.modifiedPattern()->size, before);
    EXPECT_EQ(changes, 1);
    EXPECT_GE(notes, 1);
    EXPECT_TRUE(m.Modified());

    // A new zoom builds the working copy at that zoom.
    EXPECT_TRUE(v.SetAliasAttr(TPoint{5, 6}, 150, true));
    // Zoom is the one value here that changes the size of the working copy, so it shows that the
    // pattern was built again.
    EXPECT_EQ(m.modifiedPattern()->size, (sSize{96, 96}));
    EXPECT_EQ(changes, 2);
    // The counters are declared after the view and the collection and are destroyed first, so both
    // handlers are dropped while the counters still exist.
    v.OnChange = nullptr;
    m.FOnChange = nullptr;
}

TEST_F(PresetViews, TonesKeepOneAndCopyByKind) {
    CToneMngr m;
    ASSERT_TRUE(m.makeDefault());
    m.setCurPat(1);
    TToneListView v;
    place(v, lvIconM, 150, 100, {lvcSelect, lvcDelete});
    v.Attach(&m);
    // The default set has two tones, so one may go and the selection falls back to 0. The one left
    // is refused.
    EXPECT_TRUE(v.DeleteItem(1, true));
    EXPECT_EQ(v.SelectIndex(), 0);
    EXPECT_FALSE(v.CanDeleteItem(0));
    EXPECT_FALSE(v.DeleteItem(0, true));
    EXPECT_TRUE(v.SetItemName(0, "dots"));
    EXPECT_EQ(m.getPattern(0)->Fname, "dots");

    CToneMngr m2;
    ASSERT_TRUE(m2.makeDefault());
    TToneListView w;
    place(w, lvIconM, 150, 100, {lvcSelect}, 200);
    w.Attach(&m2);
    // The arguments are the target view, the position there and the source index. Tone 0 of this
    // view lands at 1 in the other.
    EXPECT_TRUE(v.DuplicateItem(w, 1, 0, true));
    ASSERT_EQ(m2.count(), 3);
    EXPECT_EQ(m2.getPattern(1)->Fname, "dots");
    // The target must hold an object of its own. With a shared pointer, both collections would
    // free the same tone.
    EXPECT_NE(m2.getPattern(1), m.getPattern(0));
    EXPECT_EQ(m.count(), 1);
}

// The tone preview multiplied onto the cell, pixel by pixel.
TEST_F(PresetViews, TonePreviewDarkensTheCellByItsDots) {
    CToneMngr m;
    ASSERT_TRUE(m.makeDefault());
    TToneListView v;
    place(v, lvIconM, 150, 100, {lvcSelect});
    v.Attach(&m);
    // Selection changes the ground under the dots: the tone is multiplied onto the window colour
    // instead of the colour already in the cell.
    for (bool selected : {false, true}) {
        const TRect r{1, 1, 21, 19};
        const TColor32 face = color32(200, 180, 160, 255);
        TMemoryGraphic got(22, 20, face);
        got.Clear();
        v.DrawPreviewIcon(got, r, 1, selected ? TListViewItemStatus{lviSelect} : TListViewItemStatus{});
        TMTC dots(20, 18);
        // Starts from white because multiplying by white leaves the ground as it is, so only the
        // dots darken it.
        dots.PixelFill(0xFFFFFFFFu);
        m.getPattern(1)->drawPreview(dots, sBox{0, 0, 20, 18});
        int32_t dark = 0;
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 22; ++x) {
                const bool inside = x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                TColor32 want = face;
                if (inside) {
                    const TColor32 base = selected ? clWindow32 : face;
                    const sBGRA d = *dots.pixelAt(x - r.x0, y - r.y0);
                    want = color32(blendMultiply(base.B, d.B, 1.0f), blendMultiply(base.G, d.G, 1.0f),
                                   blendMultiply(base.R, d.R, 1.0f), base.A);
                    dark += d.R < 255 ? 1 : 0;
                }
                ASSERT_EQ(got.Seek(x, y)->all, want.all) << selected << " at " << x << "," << y;
            }
        // Without a single dark pixel the comparison would also hold for a preview that draws no
        // dots.
        EXPECT_GT(dark, 0);
    }
}

// ---------------------------------------------------------------- brush methods

std::unique_ptr<CPenMethodObj> brush(TPaintMode mode, const std::string& name) {
    // The preset is made the way an editor would make it: parameters for the mode are filled in
    // and then written into a new object.
    TPaintParam p(mode);
    p.setItemName(name);
    auto obj = std::make_unique<CPenMethodObj>();
    // An ASSERT cannot be used in a function that returns a value, so a failed write is recorded
    // here and the object is still returned.
    EXPECT_TRUE(p.Write(obj.get()));
    return obj;
}

// Pencils at 0, 3 and 4, erasers at 1 and 5, a watercolour at 2.
struct Brushes {
    CPenMethodMngr m;
    // The kinds are mixed on purpose, so that an index in a filtered list differs from the index
    // in the collection wherever the mapping matters.
    Brushes() {
        m.appendMethod(brush(pmPencil5, "pencil A"));
        m.appendMethod(brush(pmEraser5, "eraser A"));
        m.appendMethod(brush(pmWaterColor5, "water"));
        m.appendMethod(brush(pmPencil5, "pencil B"));
        m.appendMethod(brush(pmPencil5, "pencil C"));
        m.appendMethod(brush(pmEraser5, "eraser B"));
        m.setCurIndex(0);
        // Cleared last, since filling the collection may set it. A flag seen later then comes from
        // the view.
        m.setModified(false);
    }
};

TEST_F(PresetViews, BrushListIndexesMapToTheCollectionByKind) {
    Brushes b;
    TPenMethodListView v;
    place(v, lvListM, 150, 200, {lvcSelect, lvcDelete});
    v.Attach(&b.m, nullptr);
    // With the filter on, the view lists only brushes of the current paint mode, and its indexes
    // count just those.
    v.setShowAll(false);
    v.setPaintMode(pmPencil5);
    EXPECT_EQ(v.ItemCount(), 3);
    const struct { int32_t list, collection; } cases[] = {{0, 0}, {1, 3}, {2, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(v.ListToCollection(c.list), c.collection) << c.list;
        EXPECT_EQ(v.CollectionToList(c.collection), c.list) << c.collection;
    }
    // One past the kind's last brush is where a new one would go.
    EXPECT_EQ(v.ListToCollection(3), 5);
    // An index that names no brush gives -1 in both directions: -1 in the list, and 6 in a
    // collection of six.
    EXPECT_EQ(v.ListToCollection(-1), -1);
    EXPECT_EQ(v.CollectionToList(6), -1);
    std::string n;
    // Names are read through the same mapping: row 1 of the pencils is brush 3 of the collection.
    v.GetItemName(1, n);
    EXPECT_EQ(n, "pencil B");
    // All shown: the indexes are the collection's.
    v.setShowAll(true);
    EXPECT_EQ(v.ItemCount(), 6);
    EXPECT_EQ(v.ListToCollection(3), 3);
}

TEST_F(PresetViews, SwitchingToolsListsItsKindAndRemembersTheChoice) {
    Brushes b;
    TPenMethodListView v;
    place(v, lvListM, 150, 200, {lvcSelect});
    v.Attach(&b.m, nullptr);
    v.setShowAll(false);
    int kindChanges = 0;
    v.OnChangePaintMode = [&](TQsListView&) { ++kindChanges; };
    v.setPaintMode(pmPencil5);
    v.setSelectIndex(2); // pencil C
    // The collection keeps its own numbering, so choosing row 2 of the pencils makes brush 4
    // current.
    EXPECT_EQ(b.m.getCurIndex(), 4);

    // First visit to the erasers: the first one.
    v.setPaintMode(pmEraser5);
    EXPECT_EQ(v.PenMtdType(), pmtEraser5);
    // One change, although the mode was set twice. The collection's current brush was already a
    // pencil, so the first call switched nothing.
    EXPECT_EQ(kindChanges, 1);
    EXPECT_EQ(v.ItemCount(), 2);
    EXPECT_EQ(v.SelectIndex(), 0);
    EXPECT_EQ(b.m.getCurIndex(), 1);
    v.setSelectIndex(1); // eraser B
    EXPECT_EQ(b.m.getCurIndex(), 5);
    // The working parameters follow the selection and are those of the brush just chosen.
    EXPECT_EQ(v.AliasRef().FItemName, "eraser B");

    // Back and forth: each kind selects what was chosen last.
    v.setPaintMode(pmPencil5);
    // The remembered choice is kept for each kind: the pencils come back to row 2, and the erasers
    // below to row 1.
    EXPECT_EQ(v.SelectIndex(), 2);
    EXPECT_EQ(b.m.getCurIndex(), 4);
    v.setPaintMode(pmEraser5);
    EXPECT_EQ(v.SelectIndex(), 1);
    EXPECT_EQ(b.m.getCurIndex(), 5);
    EXPECT_EQ(v.PaintMode(), pmEraser5);
    v.OnChangePaintMode = nullptr;
}

TEST_F(PresetViews, TheLastBrushOfAKindIsKept) {
    Brushes b;
    // Removes eraser B, which leaves one eraser, one watercolour and three pencils.
    b.m.deleteMethod(5); // one eraser left
    TPenMethodListView v;
    place(v, lvListM, 150, 200, {lvcSelect, lvcDelete});
    v.Attach(&b.m, nullptr);
    v.setShowAll(false);
    v.setPaintMode(pmEraser5);
    EXPECT_FALSE(v.CanDeleteItem(0));
    EXPECT_FALSE(v.DeleteItem(0, true));
    v.setShowAll(true);
    // With everything shown the indexes are those of the collection, but the rule still counts by
    // kind, so the only eraser is kept even with other brushes around.
    EXPECT_FALSE(v.CanDeleteItem(1)); // the eraser, among five others
    EXPECT_FALSE(v.CanDeleteItem(2)); // the only watercolour
    EXPECT_TRUE(v.CanDeleteItem(3));
    v.setShowAll(false);
    v.setPaintMode(pmPencil5);
    v.setSelectIndex(2);
    // Row 2 of the pencils is brush 4. The last row goes, so the selection moves to the new last
    // row, and five brushes become four.
    EXPECT_TRUE(v.DeleteItem(2, true));
    EXPECT_EQ(v.SelectIndex(), 1);
    EXPECT_EQ(b.m.count(), 4);
}

TEST_F(PresetViews, AliasParametersAndSavingThemIntoThePreset) {
    Brushes b;
    TPenMethodListView v;
    place(v, lvListM, 150, 200, {lvcSelect});
    v.Attach(&b.m, nullptr);
    // Preset 3 is the one the alias is saved into, and the one read back from the file at the end.
    v.setSelectIndex(3);
    int changes = 0;
    v.OnChange = [&](TQsListView&) { ++changes; };
    // The level is stored as a whole number, with halves going to the even neighbour: 2.5 gives 2
    // but 3.5 gives 4.
    const struct {
        float given;
        int32_t stored;
    } levels[] = {{2.6f, 3}, {2.4f, 2}, {2.5f, 2}, {3.5f, 4}};
    for (const auto& c : levels) {
        v.SetAliasParam(ppSmoothLevel, c.given);
        EXPECT_EQ(v.AliasRef().FSmoothLevel, c.stored) << c.given;
    }
    v.SetAliasParam(ppRadius, 17.5f);
    v.SetAliasParam(ppDensity, 0.25f);
    v.SetAliasParam(ppUseTone, true);
    v.SetAliasParam(ppItemName, std::string("saved brush"));
    v.SetAliasParam(ppAirMap, pamCircle); // an index no value of this type fits still notifies
    EXPECT_EQ(v.AliasRef().FRadius, 17.5f);
    EXPECT_EQ(v.AliasRef().FDensity, 0.25f);
    EXPECT_TRUE(v.AliasRef().FUseTone);
    // Four levels and five other parameters. Each call notifies once, including the one whose
    // value does not fit.
    EXPECT_EQ(changes, 9);

    // Up to here only the working copy had changed. This writes it into the selected preset and
    // marks the collection as modified.
    ASSERT_TRUE(v.SaveAlias());
    EXPECT_TRUE(b.m.Modified());
    // The process id in the name keeps test runs going on side by side from using the same file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("presetlv_" + std::to_string(getpid()) + ".pmt")).string();
    ASSERT_EQ(b.m.save(path), 0);
    CPenMethodMngr back;
    // Starts at -1 so that the 0 expected after loading can only have been written by the load.
    int32_t missing = -1;
    ASSERT_EQ(back.loadBrushCollection(path, false, missing), 0);
    std::filesystem::remove(path);
    EXPECT_EQ(missing, 0);
    TPaintParam p;
    ASSERT_TRUE(p.Read(back.getObj(3)));
    EXPECT_EQ(p.FItemName, "saved brush");
    // The level is the last one set, 3.5 stored as 4, and it survives the way through the file.
    EXPECT_EQ(p.FSmoothLevel, 4);
    EXPECT_EQ(p.FRadius, 17.5f);
    EXPECT_EQ(p.FDensity, 0.25f);
    EXPECT_TRUE(p.FUseTone);
    v.OnChange = nullptr;

    // Nothing to save into is a failure.
    TPenMethodListView bare;
    EXPECT_FALSE(bare.SaveAlias());
}

// A brush cell shows its preset's icon over the cell; cells past the list
// and drop-target states get no colour of their own.
TEST_F(PresetViews, BrushCellsShowTheirPresetsIcon) {
    Brushes b;
    TPenMethodListView v;
    place(v, lvIconL, 150, 200, {lvcSelect});
    v.Attach(&b.m, nullptr);
    uint32_t firstPixelSum[2] = {0, 0};
    // Compares a pencil and an eraser, each with the icon blended by hand over the same ground.
    for (int32_t i : {0, 1}) {
        const TRect r{2, 2, 34, 34};
        const TColor32 face = color32(120, 130, 140, 255);
        TMemoryGraphic got(36, 36, face);
        got.Clear();
        v.DrawPreviewIcon(got, r, i, {});
        TPaintParam p;
        ASSERT_TRUE(p.Read(b.m.getObj(i)));
        TMTC icon(32, 32);
        // The icon is drawn onto fully transparent pixels, so its alpha alone tells how much of
        // the cell colour shows through.
        icon.PixelFill(0);
        ASSERT_TRUE(p.DrawIcon(icon, sBox{0, 0, 32, 32}));
        for (int32_t y = 0; y < 36; ++y)
            for (int32_t x = 0; x < 36; ++x) {
                TColor32 want = face;
                if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) {
                    const sBGRA c = *icon.pixelAt(x - r.x0, y - r.y0);
                    // The icon's alpha becomes a weight for each colour channel, while the cell
                    // keeps its own alpha. At weight 0 the cell colour stays.
                    const float a = alphaFactor(c.A);
                    want = color32(lerpChannel(face.B, c.B, a), lerpChannel(face.G, c.G, a),
                                   lerpChannel(face.R, c.R, a), face.A);
                }
                ASSERT_EQ(got.Seek(x, y)->all, want.all) << i << " at " << x << "," << y;
                // Adds up the red of each pixel in the whole image, not just of the first one, as
                // a rough fingerprint of the icon.
                firstPixelSum[i] += got.Seek(x, y)->R;
            }
    }
    EXPECT_NE(firstPixelSum[0], firstPixelSum[1]); // a pencil and an eraser look apart

    // A drop-target cell is drawn as a plain one.
    v.DrawItemNormal(1, {lviDropTarget});
    TRect r;
    v.GetGridItemRect(1, r);
    // One pixel in from the corner the icon leaves the ground visible, and there the normal face
    // colour must show, not a drop colour.
    EXPECT_EQ(v.Image().Seek(r.x0 + 1, r.y0 + 1)->all, clBtnFace32.all);
}

TEST_F(PresetViews, DoubleClickEditsABrushEvenWhileMouseInputIsIgnored) {
    Brushes b;
    TPenMethodListView v;
    place(v, lvListM, 150, 200, {lvcSelect, lvcEditDialog});
    v.Attach(&b.m, nullptr);
    // The hooks are global and the one set here refers to a local variable, so the old set is
    // saved and put back at the end.
    TPresetViewHooks saved = presetViewHooks();
    int32_t edited = -1;
    presetViewHooks().editItem = [&](TQsListView&, TPresetKind kind, int32_t index) {
        EXPECT_EQ(kind, pkPenMethod);
        edited = index;
        return true;
    };
    // The first click matters: a double click opens the editor only on the item that the click
    // before it pressed.
    QTest::mouseClick(&v, Qt::LeftButton, {}, cellCentre(v, 2));
    v.setIgnoreMouseEvent(true);
    QTest::mouseDClick(&v, Qt::LeftButton, {}, cellCentre(v, 2));
    EXPECT_EQ(edited, 2);
    // Not on another item than the first click pressed, nor with Shift.
    edited = -1;
    QTest::mouseDClick(&v, Qt::LeftButton, {}, cellCentre(v, 3));
    QTest::mouseDClick(&v, Qt::LeftButton, Qt::ShiftModifier, cellCentre(v, 2));
    EXPECT_EQ(edited, -1);
    presetViewHooks() = saved;
}

// ---------------------------------------------------------------- pen nibs

std::unique_ptr<CPenShapeObj> nib(float radius, float minRadius = 0.0f) {
    // A nib is written from pencil parameters. The minimum radius is a fraction of the radius, so
    // 0.3 is shown as 30%.
    TPaintParam p(pmPencil5);
    p.setRadius(radius);
    p.setMinRadius(minRadius);
    auto n = std::make_unique<CPenShapeObj>();
    EXPECT_TRUE(p.Write(n.get()));
    return n;
}

TEST_F(PresetViews, AliasRowKeepsThePresetSelected) {
    CPenShapeMngr m;
    for (float r : {2.0f, 5.0f, 9.0f, 12.0f}) m.appendShape(nib(r));
    TPenNibListView v;
    place(v, lvIconM, 150, 100, {lvcSelect, lvcDelete});
    v.Attach(&m, false);
    v.setSelectIndex(2);
    EXPECT_EQ(v.SelectIndex(), 2);
    v.setUseAlias(true);
    // The alias row goes in at the top and moves each preset down one row. The selected row
    // becomes 3, while the collection still has preset 2 as current.
    EXPECT_EQ(v.ItemCount(), 5);
    EXPECT_EQ(v.SelectIndex(), 3);
    EXPECT_EQ(m.getCurIndex(), 2);
    // The alias row is a place in the list and not a preset, so it cannot be dragged, moved,
    // renamed or replaced.
    EXPECT_EQ(v.GetItemType(0),
              (TListViewItemTypes{lviDisableDrag, lviFixedIndex, lviFixedName, lviFixedValue}));
    // The alias row selected: no preset is the selection.
    v.setSelectIndex(0);
    EXPECT_TRUE(v.AliasSelected());
    // SelectIndex answers -1 here, so a caller that uses it as a row has to check AliasSelected
    // first.
    EXPECT_EQ(v.SelectIndex(), -1);
    EXPECT_EQ(v.GetSelectItemRef(), v.AliasRef());
    v.setSelectIndex(1);
    // Rows and presets are one apart while the alias row is shown: row 1 is preset 0.
    EXPECT_EQ(m.getCurIndex(), 0);
    v.setUseAlias(false);
    EXPECT_EQ(v.SelectIndex(), 0);
}

TEST_F(PresetViews, OnePresetNibAlwaysRemains) {
    CPenShapeMngr m;
    m.appendShape(nib(3.0f));
    TPenNibListView v;
    place(v, lvIconM, 150, 100, {lvcSelect, lvcDelete});
    v.Attach(&m, false);
    v.setUseAlias(true);
    // Row 0 is the alias and row 1 the only preset. They are refused for different reasons, and
    // the flag passed to DeleteItem overrules neither.
    for (int32_t row : {0, 1}) {
        EXPECT_FALSE(v.CanDeleteItem(row));
        EXPECT_FALSE(v.DeleteItem(row, true));
    }
    EXPECT_EQ(m.count(), 1);
    m.appendShape(nib(4.0f));
    EXPECT_TRUE(v.CanDeleteItem(1));
    EXPECT_FALSE(v.CanDeleteItem(0));
}

TEST_F(PresetViews, NibNamesAndPreviewScale) {
    CPenShapeMngr m;
    m.appendShape(nib(12.5f, 0.3f));
    TPenNibListView v;
    std::string n;
    // Asked before anything is attached, the view answers with a fixed word for undefined instead
    // of reading a nib that is not there.
    v.GetItemName(0, n);
    EXPECT_EQ(n, "未定義");
    v.Attach(&m, false);
    v.GetItemName(0, n);
    char want[64];
    // Builds the expected name with the same formats: up to four significant digits for the radius
    // and a whole percentage for the minimum.
    std::snprintf(want, sizeof want, "半径 %0.4gpx, 最小 %0.0f%%", double(m.getObj(0)->RealRadius()),
                  double(m.getObj(0)->getRadiusMinSingle()) * 100.0);
    EXPECT_EQ(n, want);
    EXPECT_EQ(n, "半径 12.5px, 最小 30%");

    // The expected values fit a limit of half the shorter side less 1.5. A cell of 32 gives 14.5,
    // so radius 40 is scaled by 14.5 / 40 and radius 14.5 is left at 1. A side of 5 leaves a limit
    // of 1, and a side of 4 is too small to draw.
    const struct {
        float r;
        int32_t w, h;
        bool drawn;
        float scale;
    } cases[] = {
        {40.0f, 32, 32, true, 14.5f / 40.0f}, {5.0f, 32, 32, true, 1.0f}, {14.5f, 32, 32, true, 1.0f},
        {40.0f, 5, 40, true, 1.0f / 40.0f},   {3.0f, 4, 40, false, 0.0f},
    };
    for (const auto& c : cases) {
        float s = 0.0f;
        EXPECT_EQ(nibPreviewScale(c.r, c.w, c.h, s), c.drawn) << c.r << " " << c.w;
        if (c.drawn) {
            EXPECT_EQ(s, c.scale) << c.r << " " << c.w;
        }
    }
}

// The nib preview against the same drawing made step by step.
TEST_F(PresetViews, NibPreviewMatchesANaiveDrawing) {
    CPenShapeMngr m;
    // Radius 40 exceeds the 14.5 that fits into a 32 pixel cell and is scaled down. Radius 5 fits
    // and is drawn at its own size, so both branches are covered.
    m.appendShape(nib(40.0f));
    m.appendShape(nib(5.0f));
    TPenNibListView v;
    v.Attach(&m, false);
    for (int32_t i : {0, 1}) {
        for (bool label : {true, false}) {
            v.setDrawRadius(label);
            TMemoryGraphic got(40, 40, color32(1, 2, 3, 255));
            got.Clear();
            v.DrawPreviewIcon(got, {4, 4, 36, 36}, i, {});

            TShapeImageParam p;
            // The parameter block is set up before it is filled and released after drawing, so
            // each pass of the loop pairs the two calls.
            initShapeImageParam(p);
            ASSERT_TRUE(shapeImageParamFromPenShape(m.getObj(i), p));
            const float scale = i == 0 ? 14.5f / 40.0f : 1.0f;
            TMTC shape(32, 32);
            // The shape goes onto a transparent ground first and is then blended over the face
            // colour.
            ASSERT_TRUE(drawNibShape(shape, p, clWindowText32, scale, true, color32(0, 0, 0, 0)));
            freeShapeImageParam(p);
            TMemoryGraphic cell(32, 32, clBtnFace32);
            cell.Clear();
            // The lerp on the colours with blendKeep on alpha leaves the cell opaque wherever the
            // shape is half transparent.
            cell.BlendImage(0, 0, 32, 32, reinterpret_cast<const TColor32*>(shape.seek(0, 0)), 0, 0, 32, 32,
                            lerpChannel, blendKeep);
            int32_t differ = 0, differBottomRight = 0;
            for (int32_t y = 0; y < 32; ++y)
                for (int32_t x = 0; x < 32; ++x)
                    if (got.Seek(x + 4, y + 4)->all != cell.Seek(x, y)->all) {
                        ++differ;
                        // Columns and rows from 16 on are the lower right quarter of the 32 pixel
                        // cell, which is where the radius text is allowed to be.
                        if (x >= 16 && y >= 16) ++differBottomRight;
                    }
            // Only the scaled-down nib carries its radius, in the corner.
            if (i == 0 && label) {
                EXPECT_GT(differ, 0);
                // Equal counts mean that no pixel outside that quarter differs, so the label is
                // the only departure from the plain drawing.
                EXPECT_EQ(differ, differBottomRight);
            } else {
                EXPECT_EQ(differ, 0) << i << " " << label;
            }
            EXPECT_EQ(got.Seek(0, 0)->all, color32(1, 2, 3, 255).all);
        }
    }
    // A cell under 5 pixels draws nothing.
    TMemoryGraphic tiny(10, 10, color32(1, 2, 3, 255));
    tiny.Clear();
    // The width of 4 is too small, although the height of 10 would do. Not even the ground of the
    // cell is painted.
    v.DrawPreviewIcon(tiny, {0, 0, 4, 10}, 1, {});
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(tiny.Seek(x, y)->all, color32(1, 2, 3, 255).all);
}

// ---------------------------------------------------------------- drag and drop

// Press on from, leave the pressed cell through via (inside the source,
// which starts the drag), release on to.
void dragTo(TQsListView& src, QPoint from, QPoint via, QPoint to) {
    // All four events go to the source, as they would while it holds the mouse, so the release
    // point is in source coordinates even when it lies over another view.
    QTest::mousePress(&src, Qt::LeftButton, {}, from);
    QTest::mouseMove(&src, via);
    QTest::mouseMove(&src, to);
    QTest::mouseRelease(&src, Qt::LeftButton, {}, to);
}

QPoint gapAt(TQsListView& v, int32_t i) {
    // Two pixels below the top of row i is close enough to its upper edge for a drop to count as
    // before that row.
    return QPoint(20, v.InnerRect().y0 + i * v.GetItemHeight() + 2);
}

TEST_F(PresetViews, DragCopiesBetweenViewsOfAClassAndMovesWithinOne) {
    auto a = gradients(false, 3), b = gradients(false, 2);
    TGradientListView va, vb;
    place(va, lvListM, 150, 200, {lvcSelect, lvcDrag, lvcDrop, lvcMove});
    place(vb, lvListM, 150, 200, {lvcSelect, lvcDrag, lvcDrop, lvcMove}, 250);
    va.Attach(a.get());
    vb.Attach(b.get());
    // Converts a point in the second view to panel coordinates and then to those of the first
    // view, which receives the events.
    const QPoint target = vb.mapTo(&panel, gapAt(vb, 1)) - va.pos();
    dragTo(va, cellCentre(va, 2), cellCentre(va, 0), target);
    ASSERT_EQ(b->count(), 3);
    EXPECT_EQ(b->getGrad(1)->crsg.getName(), "g2");
    EXPECT_EQ(vb.SelectIndex(), 1);
    ASSERT_EQ(a->count(), 3);
    // The source keeps its three gradients in their old order, so the drop between views copied
    // and did not move.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(a->getGrad(i)->crsg.getName(), "g" + std::to_string(i));
    EXPECT_TRUE(b->Modified());

    // Within one view the gradient moves.
    dragTo(va, cellCentre(va, 2), cellCentre(va, 1), gapAt(va, 0));
    ASSERT_EQ(a->count(), 3);
    // The count stays at 3 and the others keep their order behind the moved one: g0, g1, g2
    // becomes g2, g0, g1.
    EXPECT_EQ(a->getGrad(0)->crsg.getName(), "g2");
    EXPECT_EQ(a->getGrad(1)->crsg.getName(), "g0");
    EXPECT_EQ(a->getGrad(2)->crsg.getName(), "g1");
    EXPECT_EQ(va.SelectIndex(), 0);

    // A view of another class takes nothing.
    CToneMngr tones;
    tones.makeDefault();
    TToneListView vt;
    place(vt, lvListM, 150, 200, {lvcSelect, lvcDrag, lvcDrop}, 250);
    vt.Attach(&tones);
    // The tone view was placed on the same spot, so the gradient view is hidden to leave the tone
    // view under the drop point.
    vb.hide();
    dragTo(va, cellCentre(va, 1), cellCentre(va, 0), target);
    // The default set has two tones, so the count shows that nothing was added.
    EXPECT_EQ(tones.count(), 2);
}

// Copies between two views of one class, called as a drop calls them.
TEST_F(PresetViews, CopiesBetweenSwatchAndNibViews) {
    TSwatchListView a, b;
    place(a, lvIconM, 100, 60, {lvcSelect});
    place(b, lvIconM, 100, 60, {lvcSelect}, 200);
    a.Attach(swatches({rgb(1, 0, 0), rgb(2, 0, 0)}));
    b.Attach(swatches({rgb(9, 0, 0)}));
    b.setSelectIndex(0);
    // Wherever the position, the copy lands inside the list and is selected.
    EXPECT_TRUE(a.DuplicateItem(b, 99, 1, false));
    // Position 99 is brought down to the end of a list with one swatch, so the copy lands at 1.
    // Below, -5 is brought up to 0.
    EXPECT_EQ(b.ItemCount(), 2);
    EXPECT_EQ(b.ItemColor(1).all, rgb(2, 0, 0).all);
    EXPECT_EQ(b.SelectIndex(), 1);
    EXPECT_TRUE(a.DuplicateItem(b, -5, 0, false));
    EXPECT_EQ(b.ItemColor(0).all, rgb(1, 0, 0).all);
    EXPECT_EQ(b.SelectIndex(), 0);
    EXPECT_EQ(a.ItemCount(), 2);
    // The position is forgiving but the source index is not: there is no swatch 7 to copy, so the
    // call fails.
    EXPECT_FALSE(a.DuplicateItem(b, 0, 7, false));
    TGradientListView other;
    EXPECT_FALSE(a.DuplicateItem(other, 0, 0, false));

    // Nibs: a copy, not the preset itself, at the target's row; the alias
    // row of the source copies like any nib.
    CPenShapeMngr m1, m2;
    m1.appendShape(nib(4.0f));
    m1.appendShape(nib(8.0f));
    m2.appendShape(nib(20.0f));
    TPenNibListView n1, n2;
    n1.setSupportCommand({lvcSelect});
    n2.setSupportCommand({lvcSelect});
    n1.Attach(&m1, false);
    n2.Attach(&m2, false);
    n2.setUseAlias(true);
    // Row 1 of the target lies below its alias row, so the copy becomes preset 0 there. The source
    // shows no alias row, so its row 1 is preset 1 with radius 8.
    EXPECT_TRUE(n1.DuplicateItem(n2, 1, 1, true));
    ASSERT_EQ(m2.count(), 2);
    EXPECT_EQ(m2.getObj(0)->RealRadius(), 8.0f);
    // The two collections must not share one nib, since each keeps its own objects.
    EXPECT_NE(m2.getObj(0), m1.getObj(1));
    EXPECT_EQ(n2.SelectIndex(), 1);
    EXPECT_EQ(m1.count(), 2);
    // Nothing goes before the alias row.
    EXPECT_FALSE(n1.DuplicateItem(n2, 0, 0, true));
    EXPECT_EQ(m2.count(), 2);
}

TEST_F(PresetViews, UnsetEditorsAndPopupsAnswerFalse) {
    Brushes b;
    CPenShapeMngr nibs;
    nibs.appendShape(nib(3.0f));
    auto g = gradients(false, 2);
    CToneMngr t;
    t.makeDefault();
    TPenMethodListView pm;
    pm.Attach(&b.m, nullptr);
    TPenNibListView pn;
    pn.Attach(&nibs, false);
    TGradientListView gv;
    gv.Attach(g.get());
    TToneListView tv;
    tv.Attach(&t);
    TSwatchListView sv;
    // The views are handled through the base class, so the virtual answers of each kind are
    // checked in one loop.
    for (TQsListView* v : std::initializer_list<TQsListView*>{&pm, &pn, &gv, &tv, &sv}) {
        v->setSupportCommand({lvcSelect});
        EXPECT_FALSE(v->CreatePopupForm());
        EXPECT_FALSE(v->DestroyPopupForm());
        // The swatch view is left out because its items come from the colour picker and not from
        // an editor hook.
        if (v != &sv) {
            EXPECT_FALSE(v->CreateItem(true));
            EXPECT_FALSE(v->EditItemValue(0));
        }
    }
    // A ready-made nib does not help either: without an editor the call fails and the collection
    // stays at one nib.
    EXPECT_FALSE(pn.CreateItem(*nibs.getObj(0), true));
    EXPECT_EQ(nibs.count(), 1);

    // An installed editor is called with the view and its kind.
    TPresetViewHooks saved = presetViewHooks();
    int calls = 0;
    presetViewHooks().editItem = [&](TQsListView& view, TPresetKind kind, int32_t) {
        // The hook receives the calling view itself and its kind, which is how one editor function
        // can serve all the lists.
        EXPECT_EQ(&view, &gv);
        EXPECT_EQ(kind, pkGradient);
        return ++calls, true;
    };
    EXPECT_TRUE(gv.EditItemValue(1));
    EXPECT_EQ(calls, 1);
    // Puts the global hooks back, since the one installed here refers to locals that are about to
    // go.
    presetViewHooks() = saved;
}

} // namespace

namespace {

// A host with the five lists as the palette panes will show them. The
// picture is written where ZUL_SCREENSHOT_DIR says, for a person to look at.
TEST_F(PresetViews, AHostShowsTheFiveLists) {
    TSwatchListView sw;
    place(sw, lvIconM, 110, 120, {lvcSelect}, 0);
    auto colours = std::make_unique<TSwatchMngr>();
    colours->MakeDefault();
    sw.Attach(std::move(colours));
    sw.setSelectIndex(5);

    auto g = gradients(true, 5);
    TGradientListView gv;
    place(gv, lvListM, 150, 120, {lvcSelect}, 115);
    gv.Attach(g.get());
    gv.setSelectIndex(2);

    CToneMngr t;
    t.makeDefault();
    // The loop varies two values from tone to tone, so the cells in the picture differ from each
    // other.
    for (int32_t i = 0; i < 4; ++i) t.appendPattern(64, 64, 5.0f + 3.0f * float(i), 1.0f + float(i));
    TToneListView tv;
    place(tv, lvIconL, 150, 120, {lvcSelect}, 270);
    tv.Attach(&t);
    tv.setSelectIndex(1);

    Brushes b;
    TPenMethodListView pm;
    place(pm, lvListM, 150, 200, {lvcSelect}, 0);
    // place sets the top to 0, so views of the lower row are moved down afterwards.
    pm.move(0, 130);
    pm.Attach(&b.m, nullptr);
    pm.setSelectIndex(3);

    CPenShapeMngr nibs;
    for (float r : {1.5f, 3.0f, 6.0f, 12.0f, 25.0f, 40.0f, 80.0f}) nibs.appendShape(nib(r, 0.25f));
    TPenNibListView pn;
    place(pn, lvIconL, 200, 120, {lvcSelect}, 160);
    pn.move(160, 130);
    pn.Attach(&nibs, false);
    pn.setUseAlias(true);
    // With the alias row shown, row 6 is preset 5, the nib of radius 40.
    pn.setSelectIndex(6);

    for (TQsListView* v : std::initializer_list<TQsListView*>{&sw, &gv, &tv, &pm, &pn}) {
        // Runs again after the collections were attached and the lower views moved, so the layout
        // matches what is now shown.
        v->UpdateDisplayPosition(true);
        EXPECT_GT(v->ItemCount(), 0);
    }
    // Lets pending events be handled before the panel is grabbed.
    QCoreApplication::processEvents();
    const QImage shot = panel.grab().toImage();
    // Every view shows something other than its empty grey.
    for (TQsListView* v : std::initializer_list<TQsListView*>{&sw, &gv, &tv, &pm, &pn}) {
        // A point 8 pixels into the item area, in panel coordinates, falls within the first cell
        // of each list.
        const QPoint c = v->geometry().topLeft() + QPoint(v->InnerRect().x0 + 8, v->InnerRect().y0 + 8);
        // Alpha is masked off on both sides so that only the colours are compared.
        EXPECT_NE(shot.pixel(c) & 0xFFFFFFu,
                  qRgb(clGrayText32.R, clGrayText32.G, clGrayText32.B) & 0xFFFFFFu);
    }
    // Without the variable no file is written, and the checks above are the whole test.
    if (const char* dir = std::getenv("ZUL_SCREENSHOT_DIR")) shot.save(QString(dir) + "/preset_lists.png");
}

} // namespace
