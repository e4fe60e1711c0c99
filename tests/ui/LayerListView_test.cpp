// The layers pane's list on a real document in the main window, driven by
// synthesised mouse input: every gesture that changes the document records
// one event and one undo step, undo gives the document back, and the whole
// recording replays into a fresh window to the same document; refused
// gestures record nothing; rows are checked against the pictures and text
// they are made of, drawn a second way here.
#include "panels/LayerListView.h"

#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "controls/GlyphMngr.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/Paper_docHash.h"
#include "document/undoUty.h"
#include "events/evntFile.h"
#include "events/evntMngr.h"
#include "image/layerModes.h"
#include "mainWindowTest.h"
#include "palette/ToolForm.h"
#include "panels/LayerRowImages.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

constexpr int32_t kRowH = 32; // lvListM

class LayerListViewTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        savedPreviewMax = getLayerPreviewMax();
        appProfile().eventWait = 0;
        openForm();
    }
    void TearDown() override {
        view.reset();
        form.reset();
        setLayerPreviewMax(savedPreviewMax);
        MainWindowTest::TearDown();
    }
    // Background, layers A to D (A and C with a block of colour), and an
    // empty set on top: rows 0 to 4 are the layers, row 5 the set.
    TDrawWindow* newDocument() {
        if (!form->createNewPaper(64, 48, "layers", false, 72)) return nullptr;
        TDrawWindow* w = form->AC();
        TPaper& P = *w->paper;
        const char* names[] = {"A", "B", "C", "D"};
        for (int i = 0; i < 4; ++i) {
            if (!w->createLayer(LM_STD)) return nullptr;
            if (!P.eventLayerName(P.getActiveFlow(), P.ActiveLayer(), names[i], true)) return nullptr;
            if (i % 2 == 0 && !P.eventFillRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{float(4 + 8 * i), 4},
                                               sFPos{float(20 + 8 * i), 30}, true, true))
                return nullptr;
        }
        if (!P.eventLayersetCreate(P.getLayerCount(), LM_PASSTHROUGH, "set", true)) return nullptr;
        settle(w);
        return w;
    }
    TLayerListView& attach(TDrawWindow* w, TListViewType type = lvListM) {
        view = std::make_unique<TLayerListView>();
        view->setSupportCommand({lvcSelect, lvcMove, lvcDrag, lvcDrop, lvcEditDialog});
        view->resize(240, 400);
        view->show();
        view->setListType(type);
        view->Attach(w);
        QCoreApplication::processEvents();
        return *view;
    }
    // The middle of a row's name part, dy pixels from its top.
    QPoint rowAt(int32_t row, int32_t dy = kRowH / 2, int32_t x = 150) {
        const int32_t pos = view->ItemCount() - 1 - row;
        return QPoint(2 + x, 2 + pos * kRowH + dy);
    }
    QPoint eyeOf(int32_t row) { return rowAt(row, kRowH / 2, 7); }
    QPoint linkOf(int32_t row) { return rowAt(row, kRowH / 2, 23); }
    void move(QPoint p, Qt::MouseButtons buttons = Qt::LeftButton, Qt::KeyboardModifiers mods = {}) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), view->mapToGlobal(QPointF(p)), Qt::NoButton, buttons,
                      mods);
        QCoreApplication::sendEvent(view.get(), &e);
    }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
        QTest::mousePress(view.get(), Qt::LeftButton, mods, from);
        for (int i = 1; i <= 4; ++i) move(from + (to - from) * i / 4, Qt::LeftButton, mods);
        QTest::mouseRelease(view.get(), Qt::LeftButton, mods, to);
    }
    static uint32_t events(TPaper& P) { return P.recorder()->eventCnt; }
    static int32_t undos(TPaper& P) { return P.undoMngr()->getUndoCnt(); }
    static std::vector<int> visibility(TPaper& P) {
        std::vector<int> v;
        for (int32_t i = 0; i < P.getLayerCount(); ++i) v.push_back(P.getLayerData(i)->Visible());
        return v;
    }

    int32_t savedPreviewMax = 0;
    std::unique_ptr<TLayerListView> view;
};

} // namespace

TEST_F(LayerListViewTest, RowsAreTheDocumentsListRowsBottomUp) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TLayerListView& v = attach(w);
    TPaper& P = *w->paper;
    ASSERT_EQ(v.ItemCount(), 6) << "the set's begin marker is no row";
    std::string name;
    v.GetItemName(5, name);
    EXPECT_EQ(name, "set");
    v.GetItemName(1, name);
    EXPECT_EQ(name, "A");
    EXPECT_EQ(v.SelectIndex(), 5) << "the new set is active";
    // The top row is drawn first, at the top.
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, rowAt(2));
    EXPECT_EQ(P.ActiveLayer(), 2);
    EXPECT_EQ(v.Detach(), w);
    EXPECT_EQ(v.ItemCount(), 0);
    EXPECT_EQ(v.GetItemRef(0), nullptr);
    EXPECT_FALSE(v.InsertActiveLayerNext()) << "detached, every command is refused";
}

// Each gesture records one event and one undo step, and one undo gives the
// document back; the whole recording then replays to the same document.
TEST_F(LayerListViewTest, EachGestureRecordsOnceUndoesAndReplays) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TLayerListView& v = attach(w);
    TPaper& P = *w->paper;
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, rowAt(1));
    ASSERT_EQ(P.ActiveLayer(), 1);

    struct Gesture {
        const char* name;
        std::function<void()> run;
        std::function<bool()> done;
    };
    const std::vector<Gesture> gestures = {
        {"reorder: A dragged above C", [&] { drag(rowAt(1), rowAt(3, kRowH / 4)); },
         [&] { return P.getLayerData(3)->title == "A"; }},
        {"link: B linked with the active layer",
         [&] { QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, linkOf(1)); },
         [&] { return P.isLinked(1, P.ActiveLayer()); }},
        {"drop into the set: D dragged onto the set's row",
         [&] {
             QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, rowAt(4));
             drag(rowAt(4), rowAt(5, kRowH * 3 / 4));
         },
         [&] { return P.getLayersetNestLevel(P.ActiveLayer()) == 1; }},
        {"rename", [&] { v.SetItemName(2, "renamed"); },
         [&] { return P.getLayerData(P.ListviewIndex2LayerIndex(2))->title == "renamed"; }},
        {"eye drag over two rows", [&] { drag(eyeOf(0), eyeOf(1)); },
         [&] { return !P.getLayerData(0)->Visible() && !P.getLayerData(1)->Visible(); }},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        const uint64_t before = doc_hash::documentHash(P);
        const uint32_t e0 = events(P);
        const int32_t u0 = undos(P);
        g.run();
        settle(w);
        ASSERT_TRUE(g.done());
        EXPECT_EQ(events(P), e0 + 1);
        ASSERT_EQ(undos(P), u0 + 1);
        uint16_t ut = 0;
        ASSERT_TRUE(w->Undo(ut));
        settle(w);
        EXPECT_EQ(doc_hash::documentHash(P), before) << "undo gives the document back";
        ASSERT_TRUE(w->Redo(ut));
        settle(w);
        EXPECT_TRUE(g.done()) << "redo";
    }

    w->StopMergeThread();
    const uint64_t recorded = doc_hash::documentHash(P);
    const std::string file = dir.file("layers.fze");
    ASSERT_TRUE(SaveEventFile(file, P, false, -1, -1, true));
    TDrawWindow* r = nullptr;
    ASSERT_NO_FATAL_FAILURE(playFile(file, r));
    EXPECT_EQ(doc_hash::documentHash(*r->paper), recorded);
}

TEST_F(LayerListViewTest, AnEyeDragOverFiveRowsIsOneOperationUndoneToThePressState) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TLayerListView& v = attach(w);
    TPaper& P = *w->paper;
    // Layer B hidden beforehand: the drag hides the others and B stays so.
    ASSERT_TRUE(P.EventLayerVisible(2, false, true));
    const std::vector<int> atPress = visibility(P);
    const uint32_t e0 = events(P);
    const int32_t u0 = undos(P);
    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, eyeOf(0));
    EXPECT_EQ(v.DragMode(), dmVisible);
    EXPECT_FALSE(P.getLayerData(0)->Visible()) << "shown at once";
    for (int row = 1; row <= 4; ++row) move(eyeOf(row));
    EXPECT_EQ(events(P), e0) << "nothing recorded before the release";
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, eyeOf(4));
    EXPECT_EQ(v.DragMode(), dmNone);
    EXPECT_EQ(events(P), e0 + 1);
    EXPECT_EQ(undos(P), u0 + 1);
    for (int32_t i = 0; i <= 4; ++i) EXPECT_FALSE(P.getLayerData(i)->Visible()) << i;
    EXPECT_TRUE(P.getLayerData(6)->Visible()) << "the set was not crossed";
    uint16_t ut = 0;
    ASSERT_TRUE(w->Undo(ut));
    EXPECT_EQ(visibility(P), atPress);
}

// A release that may not record (a playback runs by then) puts back the
// visibility of the press, so the document stays what its events say.
TEST_F(LayerListViewTest, AnEyeDragReleasedWhenEditingIsRefusedPutsTheVisibilityBack) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TLayerListView& v = attach(w);
    TPaper& P = *w->paper;
    const std::vector<int> atPress = visibility(P);
    const uint64_t hash = doc_hash::documentHash(P);
    const uint32_t e0 = events(P);
    const int32_t u0 = undos(P);
    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, eyeOf(1));
    move(eyeOf(2));
    move(eyeOf(3));
    ASSERT_FALSE(P.getLayerData(3)->Visible());
    w->m_eventPlaying = true;
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, eyeOf(3));
    w->m_eventPlaying = false;
    EXPECT_EQ(v.DragMode(), dmNone) << "the release ends the drag";
    EXPECT_EQ(visibility(P), atPress);
    EXPECT_EQ(doc_hash::documentHash(P), hash);
    EXPECT_EQ(events(P), e0);
    EXPECT_EQ(undos(P), u0);
    // A drag left running when the view lets go of the document ends the same way.
    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, eyeOf(1));
    ASSERT_FALSE(P.getLayerData(1)->Visible());
    v.Detach();
    EXPECT_EQ(visibility(P), atPress);
    EXPECT_EQ(events(P), e0);
}

TEST_F(LayerListViewTest, AltOnAnEyeKeepsOnlyThatLayerOrShowsAll) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TLayerListView& v = attach(w);
    TPaper& P = *w->paper;
    const uint32_t e0 = events(P);
    QTest::mouseClick(&v, Qt::LeftButton, Qt::AltModifier, eyeOf(2));
    EXPECT_EQ(events(P), e0 + 1);
    for (int32_t i = 0; i < P.getLayerCount(); ++i)
        if (P.getLayerData(i)->FLayerType != ltSetBegin) {
            EXPECT_EQ(P.getLayerData(i)->Visible(), i == 2) << i;
        }
    QTest::mouseClick(&v, Qt::LeftButton, Qt::AltModifier, eyeOf(2));
    EXPECT_EQ(events(P), e0 + 2);
    for (int32_t i = 0; i < P.getLayerCount(); ++i) EXPECT_TRUE(P.getLayerData(i)->Visible()) << i;
}

TEST_F(LayerListViewTest, DropsIntoASetAndTheMultiSelectionPress) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TLayerListView& v = attach(w);
    TPaper& P = *w->paper;
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, rowAt(3));
    EXPECT_TRUE(v.CanDropItem(5, 3, false));
    EXPECT_FALSE(v.CanDropItem(5, 3, true)) << "never into the set from the upper quarter";
    EXPECT_FALSE(v.CanDropItem(4, 3, false)) << "a layer row is no set";
    // D into the set: begin 4, D 5, end 6. D now lies directly below the
    // end marker: alone it cannot be dropped into that set again; with a
    // second layer selected the set decides.
    ASSERT_TRUE(P.eventLayersetCreate(0, LM_PASSTHROUGH, "low", true)) << "a second set, at the bottom";
    v.UpdateDisplayPosition(true);
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, rowAt(5));
    ASSERT_TRUE(P.DropLayers(P.getLayerCount() - 1));
    v.UpdateDisplayPosition(true);
    const int32_t setRow = v.ItemCount() - 1, dRow = P.LayerIndex2ListviewIndex(P.ActiveLayer());
    ASSERT_EQ(P.getLayerData(v.LayerIndexOf(dRow))->title, "D");
    ASSERT_EQ(v.LayerIndexOf(dRow) + 1, v.LayerIndexOf(setRow));
    EXPECT_FALSE(v.CanDropItem(setRow, dRow, false));
    QTest::mouseClick(&v, Qt::LeftButton, Qt::ControlModifier, rowAt(2));
    ASSERT_TRUE(P.SelectedMultipleLayers());
    EXPECT_EQ(v.CanDropItem(setRow, dRow, false), P.CanDropIntoLayerset(v.LayerIndexOf(setRow)));

    // A press on the upper quarter of the set's row reorders instead.
    const uint32_t e0 = events(P);
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, rowAt(1));
    const int32_t top = v.ItemCount() - 1;
    drag(rowAt(1), rowAt(top, 2));
    EXPECT_EQ(events(P), e0 + 1);
    EXPECT_EQ(P.getLayersetNestLevel(P.ActiveLayer()), 0) << "moved above the set, not into it";
    EXPECT_EQ(P.ActiveLayer(), P.getLayerCount() - 1);

    // Ctrl adds to the selection; a plain press on a selected layer keeps
    // the selection until a release without a drag.
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, rowAt(1));
    const int32_t active = P.ActiveLayer();
    QTest::mouseClick(&v, Qt::LeftButton, Qt::ControlModifier, rowAt(2));
    ASSERT_TRUE(P.SelectedMultipleLayers());
    const int32_t second = P.ListviewIndex2LayerIndex(2);
    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, rowAt(2));
    EXPECT_TRUE(P.SelectedMultipleLayers()) << "kept while the button is down";
    EXPECT_EQ(P.ActiveLayer(), active);
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, rowAt(2));
    EXPECT_FALSE(P.SelectedMultipleLayers());
    EXPECT_EQ(P.ActiveLayer(), second);
    // Shift selects the range from the active layer; a right press inside
    // it keeps it.
    QTest::mouseClick(&v, Qt::LeftButton, Qt::ShiftModifier, rowAt(0));
    EXPECT_TRUE(P.SelectedLayer(P.ListviewIndex2LayerIndex(1)));
    QTest::mouseClick(&v, Qt::RightButton, Qt::NoModifier, rowAt(1));
    EXPECT_TRUE(P.SelectedMultipleLayers());
    EXPECT_EQ(P.ActiveLayer(), second);
}

TEST_F(LayerListViewTest, RefusedCommandsRecordNothing) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TLayerListView& v = attach(w);
    TPaper& P = *w->paper;
    const uint32_t e0 = events(P);
    const uint64_t hash = doc_hash::documentHash(P);

    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, rowAt(0));
    ASSERT_EQ(P.ActiveLayer(), 0);
    EXPECT_FALSE(v.InsertActiveLayerPrev()) << "down from index 0";
    v.setSelectIndex(0);
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, rowAt(0));
    EXPECT_EQ(P.ActiveLayer(), 0) << "the active row again";
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, rowAt(5));
    ASSERT_EQ(P.ActiveLayer(), P.MaxLayerIndex());
    EXPECT_FALSE(v.InsertActiveLayerNext()) << "up from the top";
    P.EventLayerActive(P.getActiveFlow(), 5);
    ASSERT_EQ(P.getActiveLayerData()->FLayerType, ltSetEnd) << "a begin marker activates its set";
    EXPECT_EQ(events(P), e0);
    EXPECT_EQ(doc_hash::documentHash(P), hash);

    // During a playback that is not paused every row is fixed and no
    // gesture changes the document.
    w->m_eventPlaying = true;
    for (int32_t row = 0; row < v.ItemCount(); ++row)
        EXPECT_EQ(v.GetItemType(row), (TListViewItemTypes{lviFixedIndex, lviFixedName, lviFixedValue}))
            << row;
    drag(rowAt(1), rowAt(3, 2));
    drag(eyeOf(0), eyeOf(3));
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, linkOf(2));
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, rowAt(2));
    EXPECT_FALSE(v.SetItemName(2, "x"));
    EXPECT_FALSE(v.InsertActiveLayerPrev());
    EXPECT_FALSE(v.CanDeleteItem(2));
    w->m_eventPlaying = false;
    EXPECT_EQ(events(P), e0);
    EXPECT_EQ(doc_hash::documentHash(P), hash);
    EXPECT_EQ(v.DragMode(), dmNone);

    // The last layer is never deleted.
    TDrawWindow* one = form->createNewPaper(16, 16, "one", false, 72) ? form->AC() : nullptr;
    ASSERT_NE(one, nullptr);
    settle(one);
    TLayerListView& v1 = attach(one);
    ASSERT_EQ(v1.ItemCount(), 1);
    EXPECT_FALSE(v1.CanDeleteItem(0));
}

TEST_F(LayerListViewTest, MovingTheActiveLayerStepsOverNeighboursAndSetsMoveWhole) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TLayerListView& v = attach(w);
    TPaper& P = *w->paper;
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, rowAt(2));
    uint32_t e0 = events(P);
    ASSERT_TRUE(v.InsertActiveLayerNext());
    EXPECT_EQ(P.getLayerData(3)->title, "B");
    EXPECT_EQ(events(P), e0 + 1);
    ASSERT_TRUE(v.InsertActiveLayerPrev());
    EXPECT_EQ(P.getLayerData(2)->title, "B");
    // The set (end 6, begin 5) moves down whole, past D.
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, rowAt(5));
    e0 = events(P);
    ASSERT_TRUE(v.InsertActiveLayerPrev());
    EXPECT_EQ(events(P), e0 + 1);
    EXPECT_EQ(P.getLayerData(6)->title, "D");
    EXPECT_EQ(P.getLayerData(5)->FLayerType, ltSetEnd);
    EXPECT_EQ(P.getLayerData(4)->FLayerType, ltSetBegin);
}

// ---- drawing ----

namespace {

bool sameBlock(const TMemoryGraphic& a, int32_t ax, int32_t ay, const TMemoryGraphic& b, int32_t bx,
               int32_t by, int32_t w, int32_t h) {
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const TColor32 p = *a.Seek(ax + x, ay + y), q = *b.Seek(bx + x, by + y);
            if (p.R != q.R || p.G != q.G || p.B != q.B) return false;
        }
    return true;
}

} // namespace

// A set's picture sits after the two columns, indented by the nesting of
// its type; checked against the picture blended over the row's colour.
TEST_F(LayerListViewTest, NestedSetRowsAreIndentedPerListType) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    // A second set inside the first: begin 6, end 7 inside begin 5 .. end 8.
    ASSERT_TRUE(P.eventLayersetCreate(6, LM_PASSTHROUGH, "inner", true));
    ASSERT_EQ(P.getLayersetNestLevel(7), 1);
    struct Case {
        TListViewType type;
        int32_t indent, h;
    };
    for (const Case c : {Case{lvListS, 12, 24}, Case{lvListM, 17, 32}, Case{lvListL, 25, 48}}) {
        SCOPED_TRACE(c.type);
        TLayerListView& v = attach(w, c.type);
        EXPECT_EQ(v.NestIndent(), c.indent);
        v.UpdateDisplayPosition(true);
        const int32_t row = P.LayerIndex2ListviewIndex(7);
        TRect r;
        v.GetGridItemRect(row, r);
        const TMemoryGraphic& img = layerSetImage(c.type, true);
        // The expected cell: the row colour with the picture over it.
        TMemoryGraphic expected(img.Width(), img.Height(), *v.Image().Seek(r.x0 + 40, r.y0 + 1));
        expected.BlendImage(0, 0, img.Width(), img.Height(), img, 0, 0, lerpChannel, blendKeep);
        const int32_t x = r.x0 + 32 + c.indent + (c.h - img.Width()) / 2;
        const int32_t y = r.y0 + (c.h - 1 - img.Height()) / 2;
        EXPECT_TRUE(sameBlock(v.Image(), x, y, expected, 0, 0, img.Width(), img.Height()));
        EXPECT_FALSE(sameBlock(v.Image(), x - c.indent, y, expected, 0, 0, img.Width(), img.Height()));
    }
    TLayerListView& t = attach(w, lvText);
    EXPECT_EQ(t.NestIndent(), 12);
}

// The second line of a taller row: the opacity right-aligned in a box as
// wide as "199%", the mode name 4 pixels after it; drawn again here.
TEST_F(LayerListViewTest, TheOpacityLineReadsFiftyAndAHundredPercent) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    ASSERT_TRUE(P.EventLayerTrans(1, 128, true));
    TLayerListView& v = attach(w);
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, rowAt(3));
    for (const auto& [row, text] : {std::pair{1, "50%"}, std::pair{2, "100%"}}) {
        SCOPED_TRACE(text);
        TRect r;
        v.GetGridItemRect(row, r);
        // The text part starts after the columns, the icon square and 3 pixels.
        const int32_t x0 = 32 + 31 + 3, x1 = r.x1 - r.x0 - 1 - 3;
        const int32_t box = QFontMetrics(v.Font()).horizontalAdvance(QStringLiteral("199%"));
        TMemoryGraphic cell(r.x1 - r.x0, kRowH, *v.Image().Seek(r.x0 + 200, r.y0 + 1));
        TRect op{x0, 31 - 14, x0 + box, 31};
        cell.DrawText(QString::fromLatin1(text), op, v.Font(), clWindowText32,
                      DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        std::string mode;
        getLayerModeName(LM_STD, mode);
        TRect mr{x0 + box + 4, 31 - 14, x1, 31};
        cell.DrawText(QString::fromStdString(mode), mr, v.Font(), clWindowText32,
                      DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        EXPECT_TRUE(sameBlock(v.Image(), r.x0 + x0, r.y0 + 31 - 14, cell, x0, 31 - 14, x1 - x0, 14));
    }
}

// A clipped layer shows the clipping mark 2 pixels after its indent; a
// layer with locked transparency the lock glyph's middle at the right edge.
TEST_F(LayerListViewTest, ClippingMarkAndLockGlyph) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    ASSERT_TRUE(P.eventLayerClipping(2, true));
    ASSERT_TRUE(P.eventLayerMaskProtected(3, 1, true));
    TLayerListView& v = attach(w);
    v.UpdateDisplayPosition(true);
    const TMemoryGraphic& clip = appearanceManager()->ClippingImage();
    TRect r;
    v.GetGridItemRect(2, r);
    const TColor32 face = *v.Image().Seek(r.x0 + 200, r.y0 + 1);
    TMemoryGraphic mark(clip.Width(), clip.Height(), face);
    mark.BlendImage(0, 0, clip.Width(), clip.Height(), clip, 0, 0, lerpChannel, blendKeep);
    EXPECT_TRUE(sameBlock(v.Image(), r.x0 + 34, r.y0 + (31 - clip.Height()) / 2, mark, 0, 0, clip.Width(),
                          clip.Height()));

    v.GetGridItemRect(3, r);
    const TMemoryGraphic& lock = GlobalGlyphManager()->GetGlyphs(ogProtectAlpha, gsDisabled);
    TMemoryGraphic glyph(16, 16, *v.Image().Seek(r.x0 + 200, r.y0 + 1));
    glyph.BlendImage(0, 0, 16, 16, lock, 4, 4, lerpChannel, blendKeep);
    const int32_t gx = r.x0 + (r.x1 - r.x0 - 1) - 3 - 16, gy = r.y0 + (31 - 16) / 2;
    EXPECT_TRUE(sameBlock(v.Image(), gx, gy, glyph, 0, 0, 16, 16));
}

// Not a check: a picture for a person to look at, written where
// ZUL_SCREENSHOT_DIR says: the list beside its document, with a set, a
// clipped layer, a locked layer and a text layer, while a layer is dragged
// onto the set.
TEST_F(LayerListViewTest, PictureOfALayerDraggedIntoASet) {
    const char* shots = std::getenv("ZUL_SCREENSHOT_DIR");
    if (!shots) GTEST_SKIP() << "not a check: pictures for a person to look at";
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    ASSERT_TRUE(P.eventLayerClipping(2, true));
    ASSERT_TRUE(P.eventLayerMaskProtected(3, 1, true));
    ASSERT_TRUE(P.EventLayerTrans(3, 128, true));
    const int32_t text = P.CreateLayer(5, 64, 48, LM_STD, ltText, 255, true);
    ASSERT_GE(text, 0);
    P.getLayerData(text)->title = "テキスト";
    ASSERT_TRUE(P.eventLayersetCreate(P.getLayerCount(), LM_PASSTHROUGH, "inner", true));
    P.EventLayerActive(P.getActiveFlow(), P.getLayerCount() - 1);
    ASSERT_TRUE(P.DropLayers(P.getLayerCount() - 3));
    settle(w);
    TLayerListView& v = attach(w);
    v.resize(240, 330);
    v.move(w->mapToGlobal(QPoint(w->width() + 10, 0)));
    v.UpdateDisplayPosition(true);
    const int32_t set = P.LayerIndex2ListviewIndex(P.getLayerCount() - 1);
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, rowAt(1));
    QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, rowAt(1));
    for (int i = 1; i <= 4; ++i) move(rowAt(1) + (rowAt(set, kRowH * 3 / 4) - rowAt(1)) * i / 4);
    QCoreApplication::processEvents();
    renderListView(v).save(QString(shots) + "/layer_list_drag_into_set.png");
    form->grab().save(QString(shots) + "/layer_list_document.png");
    QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, rowAt(set, kRowH * 3 / 4));
    settle(w);
    v.UpdateDisplayPosition(true);
    renderListView(v).save(QString(shots) + "/layer_list_dropped.png");
}
