// The masks pane's list on a real document in the main window, driven by
// synthesised mouse input: selecting, moving, renaming and the combinations
// by modifier click and by the right-click menu each record one event and
// one undo step, undo gives the document back and the recording replays;
// combined masks are checked against a naive per-pixel combination; the
// previews against the masks they show.
#include "panels/MaskListView.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "dialogAnswer.h"
#include "dialogs/DlgLyrOpt.h"
#include "document/Paper.h"
#include "document/Paper_docHash.h"
#include "document/mask2.h"
#include "document/undoUty.h"
#include "events/evntFile.h"
#include "events/evntMngr.h"
#include "mainWindowTest.h"
#include "palette/ToolForm.h"
#include "panes/QsDockView.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

constexpr int32_t W = 64, H = 48;
constexpr int32_t kRowH = 32; // lvListM

struct Box {
    int32_t x0, y0, x1, y1; // inclusive
    bool has(int32_t x, int32_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};
// The boxes of masks 0, 1 and 2 as the fixture selects them.
constexpr Box kBoxes[] = {{4, 4, 30, 30}, {20, 10, 50, 40}, {0, 30, 12, 47}};

// Every paper pixel of a mask, 0 where it has no image.
std::vector<int32_t> maskPixels(const CMaskData& m) {
    std::vector<int32_t> v;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) v.push_back(m.hasMask() ? m.getMaskValue(x, y) : 0);
    return v;
}

// The naive combination of the boxes of masks a (into) and b (pressed).
std::vector<int32_t> combined(int32_t a, int32_t b, eMaskAddType t) {
    std::vector<int32_t> v;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const bool A = kBoxes[a].has(x, y), B = kBoxes[b].has(x, y);
            const bool on = t == matNew ? B : t == matAdd ? A || B : t == matSub ? A && !B : A && B;
            v.push_back(on ? 255 : 0);
        }
    return v;
}

class MaskListViewTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        savedPreviewMax = getMaskPreviewMax();
        appProfile().eventWait = 0;
        openForm();
    }
    void TearDown() override {
        view.reset();
        form.reset();
        setMaskPreviewMax(savedPreviewMax);
        MainWindowTest::TearDown();
    }
    // Three masks holding the three boxes; mask 0 is active.
    TDrawWindow* newDocument() {
        if (!form->createNewPaper(W, H, "masks", false, 72)) return nullptr;
        TDrawWindow* w = form->AC();
        TPaper& P = *w->paper;
        for (int32_t i = 0; i < 3; ++i) {
            if (i > 0 && !P.eventSelectInsert(nullptr, 0, -1, true)) return nullptr;
            const Box& b = kBoxes[i];
            if (!P.eventSelectRect(nullptr, 0, sFPos{float(b.x0), float(b.y0)},
                                   sFPos{float(b.x1), float(b.y1)}, matNew, true))
                return nullptr;
        }
        if (!P.eventSelectActivate(nullptr, 0, 0, true)) return nullptr;
        settle(w);
        return w;
    }
    TMaskListView& attach(TDrawWindow* w, TListViewType type = lvListM) {
        view = std::make_unique<TMaskListView>();
        view->setSupportCommand({lvcSelect, lvcMove, lvcDrag, lvcDrop, lvcEditDialog});
        view->resize(240, 300);
        view->show();
        view->setListType(type);
        view->Attach(w);
        QCoreApplication::processEvents();
        return *view;
    }
    static QPoint rowAt(int32_t row, int32_t dy = kRowH / 2) { return QPoint(2 + 150, 2 + row * kRowH + dy); }
    void move(QPoint p) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), view->mapToGlobal(QPointF(p)), Qt::NoButton,
                      Qt::LeftButton, {});
        QCoreApplication::sendEvent(view.get(), &e);
    }
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) move(from + (to - from) * i / 4);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, to);
    }
    void rightClick(QPoint p) { QTest::mouseClick(view.get(), Qt::RightButton, {}, p); }
    static uint32_t events(TPaper& P) { return P.recorder()->eventCnt; }
    static int32_t undos(TPaper& P) { return P.undoMngr()->getUndoCnt(); }
    static std::vector<uint8_t> ants(const TDrawWindow& w) {
        std::vector<uint8_t> a;
        for (int32_t y = 0; y < w.FAnts.size().y; ++y)
            for (int32_t x = 0; x < w.FAnts.size().x; ++x) a.push_back(w.FAnts.at(x, y));
        return a;
    }

    int32_t savedPreviewMax = 0;
    std::unique_ptr<TMaskListView> view;
};

} // namespace

TEST_F(MaskListViewTest, RowsAreTheMasksAndAClickActivatesOne) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TMaskListView& v = attach(w);
    TPaper& P = *w->paper;
    ASSERT_EQ(v.ItemCount(), 3);
    EXPECT_EQ(v.SelectIndex(), 0);
    std::string name;
    v.GetItemName(1, name);
    EXPECT_EQ(name, P.getMaskData(1)->title);
    const uint32_t e0 = events(P);
    QTest::mouseClick(&v, Qt::LeftButton, {}, rowAt(2));
    EXPECT_EQ(P.getActiveMaskIndex(), 2);
    EXPECT_EQ(events(P), e0 + 1) << "the activation is recorded";
    QTest::mouseClick(&v, Qt::LeftButton, {}, rowAt(2));
    EXPECT_EQ(events(P), e0 + 1) << "the active mask again records nothing";
    EXPECT_EQ(v.Detach(), w);
    EXPECT_EQ(v.ItemCount(), 0);
    EXPECT_EQ(v.GetItemRef(0), nullptr);
    EXPECT_FALSE(v.CombineItem(1, matAdd)) << "detached, every command is refused";
}

TEST_F(MaskListViewTest, WithOneMaskNothingCanBeDeleted) {
    ASSERT_TRUE(form->createNewPaper(W, H, "one", false, 72));
    TDrawWindow* w = form->AC();
    settle(w);
    TMaskListView& v = attach(w);
    TPaper& P = *w->paper;
    ASSERT_EQ(v.ItemCount(), 1);
    EXPECT_FALSE(v.CanDeleteItem(0));
    const uint32_t e0 = events(P);
    EXPECT_FALSE(v.DeleteItem(0, true));
    EXPECT_EQ(P.getMaskCount(), 1);
    EXPECT_EQ(events(P), e0);
    ASSERT_TRUE(P.eventSelectInsert(nullptr, 0, -1, true));
    v.UpdateDisplayPosition(true);
    EXPECT_TRUE(v.CanDeleteItem(0));
    EXPECT_TRUE(v.DeleteItem(0, true));
    EXPECT_EQ(P.getMaskCount(), 1);
}

// Shift, Shift+Alt, Alt and Ctrl on a mask combine it into the active one
// as add, intersect, subtract and copy; each is one recorded step that marks
// the document modified and leaves the ants following the new mask. Ctrl on
// the active mask copies it onto itself, recorded too.
TEST_F(MaskListViewTest, ModifierClicksCombineThePressedMaskIntoTheActiveOne) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TMaskListView& v = attach(w);
    TPaper& P = *w->paper;
    const struct {
        const char* name;
        Qt::KeyboardModifiers mods;
        int32_t pressed;
        eMaskAddType type;
    } cases[] = {
        {"Shift adds", Qt::ShiftModifier, 1, matAdd},
        {"Shift+Alt intersects", Qt::ShiftModifier | Qt::AltModifier, 1, matAnd},
        {"Alt subtracts", Qt::AltModifier, 1, matSub},
        {"Ctrl copies", Qt::ControlModifier, 2, matNew},
        {"Ctrl on the active mask copies it onto itself", Qt::ControlModifier, 0, matNew},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(P.getActiveMaskIndex(), 0);
        const uint64_t before = doc_hash::documentHash(P);
        const std::vector<int32_t> activeBefore = maskPixels(*P.getMaskData(0));
        const uint32_t e0 = events(P);
        const int32_t u0 = undos(P);
        w->setModified(false);
        QTest::mouseClick(&v, Qt::LeftButton, c.mods, rowAt(c.pressed));
        settle(w);
        EXPECT_EQ(P.getActiveMaskIndex(), 0) << "the active mask stays active";
        EXPECT_EQ(P.getMaskCount(), 3) << "nothing was deleted or added";
        EXPECT_EQ(maskPixels(*P.getMaskData(0)),
                  c.pressed == 0 ? activeBefore : combined(0, c.pressed, c.type));
        EXPECT_EQ(events(P), e0 + 1);
        ASSERT_EQ(undos(P), u0 + 1);
        EXPECT_TRUE(w->isModified()) << "closing asks to save";
        const std::vector<uint8_t> shown = ants(*w);
        w->UpdateAnts(nullptr, 0, 0);
        EXPECT_EQ(shown, ants(*w)) << "the ants already follow the combined mask";
        uint16_t ut = 0;
        ASSERT_TRUE(w->Undo(ut));
        settle(w);
        EXPECT_EQ(doc_hash::documentHash(P), before);
    }
}

// A right click on the active mask shows no menu; on another the four
// combine captions, and the chosen one is recorded.
TEST_F(MaskListViewTest, TheRightClickMenuOffersTheFourCombinations) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TMaskListView& v = attach(w);
    TPaper& P = *w->paper;
    int32_t shown = 0;
    std::vector<std::string> captions;
    int32_t answer = -1;
    v.OnCombineMenu = [&](const std::vector<std::string>& c, const QPoint&) {
        ++shown;
        captions = c;
        return answer;
    };
    const uint32_t e0 = events(P);
    rightClick(rowAt(0));
    EXPECT_EQ(shown, 0) << "no menu on the active mask";
    rightClick(rowAt(1));
    ASSERT_EQ(shown, 1);
    EXPECT_EQ(captions, (std::vector<std::string>{"選択範囲をコピー(&C)", "選択範囲に加える(&A)",
                                                  "選択範囲から取り除く(&R)", "共通部分に置き換える(&E)"}));
    EXPECT_EQ(P.getActiveMaskIndex(), 0) << "the right click does not select";
    EXPECT_EQ(events(P), e0) << "closed without a choice, nothing happens";

    answer = 1; // "選択範囲に加える(&A)"
    w->setModified(false);
    rightClick(rowAt(2));
    settle(w);
    EXPECT_EQ(events(P), e0 + 1);
    EXPECT_EQ(maskPixels(*P.getMaskData(0)), combined(0, 2, matAdd));
    EXPECT_TRUE(w->isModified());
}

// The menu itself, as a user meets it: a popup with the four captions whose
// add item combines.
TEST_F(MaskListViewTest, TheRealMenuAddsThePressedMask) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TMaskListView& v = attach(w);
    TPaper& P = *w->paper;
    QStringList seen;
    QTimer::singleShot(0, [&seen] {
        auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(m, nullptr) << "a popup menu is open";
        for (QAction* a : m->actions()) seen << a->text();
        for (QAction* a : m->actions())
            if (a->text() == QString::fromUtf8("選択範囲に加える(&A)")) a->trigger();
        m->close();
    });
    rightClick(rowAt(1));
    settle(w);
    EXPECT_EQ(seen.size(), 4);
    EXPECT_EQ(maskPixels(*P.getMaskData(0)), combined(0, 1, matAdd));
    (void)v;
}

// Selecting, moving, renaming, deleting and duplicating by the list, and the
// combinations, each record one step; undo gives the document back and the
// whole recording replays into a fresh window to the same document.
TEST_F(MaskListViewTest, EachGestureRecordsOnceUndoesAndReplays) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TMaskListView& v = attach(w);
    TPaper& P = *w->paper;
    v.OnCombineMenu = [](const std::vector<std::string>&, const QPoint&) { return 3; };
    auto title = [&P](int32_t i) { return P.getMaskData(i)->title; };
    const std::string second = title(1);
    struct Gesture {
        const char* name;
        std::function<void()> run;
        std::function<bool()> done;
    };
    const std::vector<Gesture> gestures = {
        {"select", [&] { QTest::mouseClick(&v, Qt::LeftButton, {}, rowAt(1)); },
         [&] { return P.getActiveMaskIndex() == 1; }},
        {"move the active one below the last", [&] { drag(rowAt(1), rowAt(2, kRowH - 2)); },
         [&] { return title(2) == second; }},
        {"rename", [&] { v.SetItemName(0, "renamed"); }, [&] { return title(0) == "renamed"; }},
        {"Shift combines", [&] { QTest::mouseClick(&v, Qt::LeftButton, Qt::ShiftModifier, rowAt(0)); },
         [] { return true; }},
        {"the menu intersects", [&] { rightClick(rowAt(1)); }, [] { return true; }},
        {"duplicate", [&] { v.DuplicateItem(v, 2, 1, true); }, [&] { return P.getMaskCount() == 4; }},
        {"delete", [&] { v.DeleteItem(3, true); }, [&] { return P.getMaskCount() == 3; }},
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
        const uint64_t after = doc_hash::documentHash(P);
        uint16_t ut = 0;
        ASSERT_TRUE(w->Undo(ut));
        settle(w);
        EXPECT_EQ(doc_hash::documentHash(P), before) << "undo gives the document back";
        ASSERT_TRUE(w->Redo(ut));
        settle(w);
        EXPECT_EQ(doc_hash::documentHash(P), after) << "redo";
    }

    w->StopMergeThread();
    const uint64_t recorded = doc_hash::documentHash(P);
    const std::string file = dir.file("masks.fze");
    ASSERT_TRUE(SaveEventFile(file, P, false, -1, -1, true));
    TDrawWindow* r = nullptr;
    ASSERT_NO_FATAL_FAILURE(playFile(file, r));
    EXPECT_EQ(doc_hash::documentHash(*r->paper), recorded);
}

// A double click opens the mask properties dialog on the active mask.
TEST_F(MaskListViewTest, ADoubleClickOpensTheMaskProperties) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TMaskListView& v = attach(w);
    TPaper& P = *w->paper;
    answerModal<TFormLayerOption>([](TFormLayerOption& f) {
        typeInto(f.EdtLayerName, "props");
        clickOK(f.ButtonOK);
    });
    QTest::mouseClick(&v, Qt::LeftButton, {}, rowAt(0));
    QTest::mouseDClick(&v, Qt::LeftButton, {}, rowAt(0));
    settle(w);
    EXPECT_EQ(P.getMaskData(0)->title, "props");
}

// A mask's preview is its image reduced into the icon; a mask without image
// shows the grey-text colour.
TEST_F(MaskListViewTest, PreviewsShowTheMaskOrGreyWithoutImage) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    ASSERT_TRUE(P.eventSelectInsert(nullptr, 0, 2, true));
    ASSERT_TRUE(P.eventSelectActivate(nullptr, 0, 3, true));
    if (P.hasActiveMaskImage()) {
        ASSERT_TRUE(P.eventSelectDelete(nullptr, 0, true));
    }
    ASSERT_FALSE(P.getMaskData(3)->hasMask()) << "a fourth mask, without image";
    TMaskListView& v = attach(w);
    ASSERT_EQ(v.ItemCount(), 4);
    TSize icon;
    v.GetIconSize(0, icon);
    const int32_t m = v.PreviewMax();
    EXPECT_EQ(icon.x, m);
    EXPECT_EQ(icon.y, m * H / W) << "the icon keeps the paper's aspect";
    // Drawn into a cell of our own, beside the preview pixels themselves.
    for (int32_t i : {0, 3}) {
        SCOPED_TRACE(i);
        const CMaskData& d = *P.getMaskData(i);
        TMemoryGraphic cell(m, m, color32(0x30, 0x20, 0x10, 255));
        v.DrawPreviewIcon(cell, TRect{0, 0, icon.x, icon.y}, i, TListViewItemStatus{});
        if (!d.hasMask()) {
            EXPECT_EQ(cell.Seek(1, 1)->all, clGrayText32.all);
            continue;
        }
        ASSERT_TRUE(d.previewTC);
        int32_t differing = 0;
        for (int32_t y = 0; y < icon.y; ++y)
            for (int32_t x = 0; x < icon.x; ++x) {
                // The preview's grey, shown opaque.
                const uint8_t* p = d.previewTC->seek(x, y);
                const uint32_t want = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                differing += cell.Seek(x, y)->all != want;
            }
        EXPECT_EQ(differing, 0);
    }
}

// The palette's masks pane holds the list, which follows the active
// document and shows its masks after a command changed them.
TEST_F(MaskListViewTest, TheMasksPaneHoldsTheListOfTheActiveDocument) {
    TToolForm* t = form->toolForm();
    ASSERT_NE(t, nullptr);
    TMaskListView* list = t->LstMask();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->parentWidget(), static_cast<QWidget*>(t->PaneOf(tpMask)));
    EXPECT_EQ(list->Paper(), nullptr);
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->Paper(), w->paper.get());
    EXPECT_EQ(list->ItemCount(), 3);
    form->executeAction(ActMaskNew);
    EXPECT_EQ(list->ItemCount(), 4);
    EXPECT_EQ(list->SelectIndex(), w->paper->getActiveMaskIndex());
    w->setModified(false);
    form->executeAction(ActFileClose);
    for (int i = 0; i < 20 && list->Paper(); ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(list->Paper(), nullptr);
}
