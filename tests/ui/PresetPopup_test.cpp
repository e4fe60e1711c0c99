// The preset popup panel over real collections, opened from a drop-down
// list by a click on its button and driven by synthesised input: how it
// closes, what it keeps in the settings, its preview sizes, its attribute
// rows, its menu and its set commands.
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "controls/Appearance.h"
#include "controls/ItemPicker.h"
#include "controls/MenuExec.h"
#include "controls/PresetPreview.h"
#include "panels/PresetSets.h"
#include "panels/QsPop.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

// The settings fields the panels read and write, restored after each test.
struct SavedPopupSettings {
    // Must stay the first member: members initialise in declaration order, and both arrays below
    // read the profile through this reference.
    CAppProfile& p = appProfile();
    TSizeI sizes[4] = {p.PopBrushListSize, p.PopPenNibListSize, p.PopGradListSize, p.PopToneListSize};
    int32_t types[6] = {p.PopBrushListType, p.PopPenNibListType, p.PopGradListType,
                        p.PopToneListType,  p.PopGradPrevType,   p.PopTonePrevType};
    // Indexes must match the order of the two initialisers above; a field added there without a
    // line here would leak from one test into the next.
    ~SavedPopupSettings() {
        p.PopBrushListSize = sizes[0], p.PopPenNibListSize = sizes[1], p.PopGradListSize = sizes[2],
        p.PopToneListSize = sizes[3];
        p.PopBrushListType = types[0], p.PopPenNibListType = types[1], p.PopGradListType = types[2],
        p.PopToneListType = types[3], p.PopGradPrevType = types[4], p.PopTonePrevType = types[5];
    }
};

// Builds a set of gradients named g0, g1 and so on, with the first ordinary one current. With
// special true, entry 0 is the special gradient and the ordinary ones start at index 1, so g1 sits
// at index 2; otherwise g0 is at index 0.
std::unique_ptr<CGradMngr> gradients(bool special, int32_t ordinary) {
    SGradAttr a;
    initGradAttr(a);
    auto m = std::make_unique<CGradMngr>(special, a);
    if (special) m->useSpecialIndex(true);
    for (int32_t i = 0; i < ordinary; ++i) {
        // Steps the low byte by quarters: i = 0 gives 255 / 4 = 63, then 127, 191 and 255. A fifth
        // gradient would give 318 and spill into the next byte, so the ramp holds for four at
        // most.
        m->appendGrad(0x000000FFu * uint32_t(i + 1) / 4, 0x00FF0000u);
        m->getGrad(m->count() - 1)->crsg.setName("g" + std::to_string(i));
    }
    m->setCurGrad(special ? 1 : 0);
    // Cleared last, so that appending and naming do not count as changes made by the test.
    m->setModified(false);
    return m;
}

struct PresetPopup : ::testing::Test {
    // Declared first, so it is destroyed last: whatever the widgets below still store in the
    // profile while they go is overwritten by the saved values.
    SavedPopupSettings saved;
    TPresetViewHooks hooksBefore;
    TPresetPopupSetHost hostBefore;
    // Two separate top-level windows: host carries the drop-down lists, and outside gives a place
    // to click that belongs to neither the list nor its panel.
    QWidget host, outside;

    void SetUp() override {
        createAppearanceManager();
        hooksBefore = installPresetPopupHooks();
        hostBefore = presetPopupSetHost();
        // An empty host means no palette is there; a test that wants one fills in the callbacks
        // itself, and TearDown puts the former host back.
        presetPopupSetHost() = {};
        CAppProfile& p = appProfile();
        // With -1 everywhere no usable setting is stored, so the panels start from their defaults,
        // whatever profile the machine has.
        p.PopBrushListSize = p.PopPenNibListSize = p.PopGradListSize = p.PopToneListSize = TSizeI{-1, -1};
        p.PopBrushListType = p.PopPenNibListType = p.PopGradListType = p.PopToneListType = -1;
        p.PopGradPrevType = p.PopTonePrevType = -1;
        host.setGeometry(20, 20, 300, 80);
        host.show();
        outside.setGeometry(700, 500, 100, 60);
        outside.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&outside));
    }
    void TearDown() override {
        // Comes before the rest: a panel closed by the last key press of a test can still be
        // waiting for its deferred delete, and must go while the hooks and the appearance manager
        // exist.
        flushDeletes();
        presetViewHooks() = hooksBefore;
        presetPopupSetHost() = hostBefore;
        freeAppearanceManager();
    }
    // The tests never return to an event loop, so objects given to deleteLater would linger; this
    // delivers their pending deletes at once. The null receiver means every object of this thread.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A drop-down list on the host, as the palette has them.
    template <class V> void place(V& v, TListViewType type) {
        // Reparenting hides a widget in Qt, hence the show() at the end. The list stays a local of
        // the test: it is destroyed before the fixture's host and detaches itself, so host never
        // deletes it.
        v.setParent(&host);
        v.setSupportCommand({lvcSelect, lvcEditDialog});
        v.setListType(type);
        v.SetBounds(0, 0, 120, 32);
        v.show();
    }
    // Opens the panel the way a user does: a press on the drop button.
    TPresetPopupForm* open(TQsListView& v) {
        // Finds the button by asking the list about each pixel, row by row from the right edge, so
        // the test does not depend on where the appearance draws it.
        for (int32_t y = 0; y < v.height(); ++y)
            for (int32_t x = v.width() - 1; x >= 0; --x)
                if (v.GetAreaAt(x, y) == lvaButton) {
                    QTest::mouseClick(&v, Qt::LeftButton, {}, QPoint(x, y));
                    // The cast also yields null when no popup came up; callers must check the
                    // result before using it.
                    auto* f = dynamic_cast<TPresetPopupForm*>(v.PopupForm());
                    if (f) {
                        EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
                    }
                    return f;
                }
        ADD_FAILURE() << "no drop button";
        return nullptr;
    }
    static QPoint itemCentre(TQsListView& v, int32_t i) {
        TRect r;
        v.GetGridItemRect(i, r);
        // The item rectangle is relative to the inner rectangle, while mouse events need widget
        // coordinates. An item from x 0 to 20 in a list whose inner area starts at 2 is clicked at
        // x = 2 + 10 = 12.
        return QPoint(v.InnerRect().x0 + (r.x0 + r.x1) / 2, v.InnerRect().y0 + (r.y0 + r.y1) / 2);
    }
};

// ---------------------------------------------------------------- closing

TEST_F(PresetPopup, EscapeRestoresTheOpeningSelectionAndTheOtherWaysKeepTheNewOne) {
    enum How { escape, closeBox, enter, outsideClick };
    const struct {
        How how;
        // Each case opens with entry 0 selected and picks entry 2 in the panel, so 0 means the
        // choice was taken back and 2 that it was kept.
        int32_t expected;
    } cases[] = {{escape, 0}, {closeBox, 2}, {enter, 2}, {outsideClick, 2}};
    for (const auto& c : cases) {
        // The set and the opener are rebuilt for each case, so the selection left by one way of
        // closing cannot make the next one pass.
        auto m = gradients(false, 4);
        TGradientListView owner;
        place(owner, lvCheckDrop);
        owner.Attach(m.get());
        owner.setSelectIndex(0);
        TPresetPopupForm* f = open(owner);
        ASSERT_NE(f, nullptr);
        // Turns null by itself when the panel is destroyed, which a raw pointer could not show
        // after the deferred delete.
        QPointer<TPresetPopupForm> alive(f);
        TQsListView& list = *f->FListView;
        QTest::mouseClick(&list, Qt::LeftButton, {}, itemCentre(list, 2));
        EXPECT_EQ(owner.SelectIndex(), 2) << "the opener follows the panel";
        switch (c.how) {
        case escape:
            QTest::keyClick(&list, Qt::Key_Escape);
            break;
        case closeBox: {
            // The close box is not a child widget but an area of the panel, so press and release
            // go to the panel itself, at the centre of that area.
            const TRect r = f->GetCloseRect();
            const QPoint at((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
            QTest::mousePress(f, Qt::LeftButton, {}, at);
            QTest::mouseRelease(f, Qt::LeftButton, {}, at);
            break;
        }
        case enter:
            QTest::keyClick(&list, Qt::Key_Return);
            break;
        case outsideClick:
            QTest::mouseClick(&outside, Qt::LeftButton, {}, QPoint(5, 5));
            break;
        }
        // The opener lets go of the panel at once, while the object itself lives until the
        // deferred deletes are flushed below.
        EXPECT_EQ(owner.PopupForm(), nullptr) << c.how;
        EXPECT_EQ(owner.SelectIndex(), c.expected) << c.how;
        EXPECT_EQ(m->curIndex(), c.expected) << c.how;
        flushDeletes();
        EXPECT_TRUE(alive.isNull()) << "the panel is freed once closed";
    }
}

TEST_F(PresetPopup, BrushPanelNeedsBrushes) {
    CPenMethodMngr empty;
    // Both a missing and an empty set give no panel, so callers of the create function have to
    // expect null.
    EXPECT_EQ(createPenMethodPopup(nullptr, nullptr), nullptr);
    EXPECT_EQ(createPenMethodPopup(nullptr, &empty), nullptr);
    CPenMethodMngr brushes;
    ASSERT_TRUE(brushes.makeDefault());
    TPresetPopupForm* f = createPenMethodPopup(nullptr, &brushes);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->UseDispAll());
    EXPECT_EQ(f->FListView->ListType(), lvListS);
    // The default height is counted on top of the minimum, so it moves with it: a minimum of 80
    // would give 176.
    EXPECT_EQ(f->height(), f->minimumHeight() + 96);
    // Takes the pointer by reference and nulls it. The list type is stored here even though this
    // panel was never shown or hidden.
    destroyPenMethodPopup(f);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(appProfile().PopBrushListType, lvListS) << "the destroyer keeps the list type";
}

// ---------------------------------------------------------------- settings

TEST_F(PresetPopup, SavedListTypesAndPreviewHeightsOnlyWhenUsable) {
    CPenShapeMngr nibs;
    ASSERT_GT(nibs.appendDefaultShapes(), 0);
    // Only the large list is taken over from these values. The others, real list types as well as
    // the out-of-range 99, fall back to medium icons instead of being applied.
    const struct {
        int32_t saved;
        TListViewType shown;
    } nibCases[] = {
        {lvIconS, lvIconM}, {lvListS, lvIconM}, {lvText, lvIconM}, {99, lvIconM}, {lvListL, lvListL}};
    for (const auto& c : nibCases) {
        appProfile().PopPenNibListType = c.saved;
        TPresetPopupForm* f = createPenNibPopup(nullptr, &nibs, nullptr, 0);
        ASSERT_NE(f, nullptr);
        // Called by hand because the panel is made directly here and not opened from a list.
        f->LoadSettings();
        EXPECT_EQ(f->FListView->ListType(), c.shown) << c.saved;
        delete f;
    }

    auto m = gradients(false, 3);
    // Values 0 to 3 are preview heights; -1 and 4 lie just outside on either side and must give
    // the default.
    const struct {
        int32_t saved;
        TPopupPreviewHeight shown;
    } prevCases[] = {{-1, pphDefault}, {4, pphDefault}, {0, pphNone}, {3, pphLarge}, {1, pphSmall}};
    for (const auto& c : prevCases) {
        appProfile().PopGradPrevType = c.saved;
        TPresetPopupForm* f = createGradientPopup(nullptr, m.get());
        f->LoadSettings();
        EXPECT_EQ(f->PreviewHeight(), c.shown) << c.saved;
        delete f;
    }
}

TEST_F(PresetPopup, HidingStoresTypeSizeAndPreviewForTheNextPanel) {
    auto m = gradients(false, 3);
    TGradientListView owner;
    place(owner, lvCheckDrop);
    owner.Attach(m.get());
    TPresetPopupForm* f = open(owner);
    ASSERT_NE(f, nullptr);
    // Height, list type and size are all moved away from the defaults, so the second panel can
    // match only by reading what the first one stored.
    f->SetPreviewHeight(pphSmall);
    f->FListView->setListType(lvListL);
    f->resize(300, f->height() + 40);
    // Read back after the resize, since the panel's size limits may have changed what was asked
    // for.
    const QSize size = f->size();
    QTest::keyClick(f->FListView, Qt::Key_Return);
    EXPECT_EQ(appProfile().PopGradPrevType, pphSmall);
    EXPECT_EQ(appProfile().PopGradListType, lvListL);
    EXPECT_EQ(appProfile().PopGradListSize.cx, size.width());
    EXPECT_EQ(appProfile().PopGradListSize.cy, size.height());
    // Frees the first panel, so the second one takes its state from the settings alone.
    flushDeletes();

    TPresetPopupForm* g = open(owner);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->PreviewHeight(), pphSmall);
    EXPECT_EQ(g->FListView->ListType(), lvListL);
    EXPECT_EQ(g->size(), size);
    QTest::keyClick(g->FListView, Qt::Key_Escape);
}

// ---------------------------------------------------------------- preview

TEST_F(PresetPopup, HidingThePreviewGivesItsRoomToTheList) {
    // Gradient and tone panels have different previews and button rows but must follow the same
    // arithmetic, so both run through one set of checks.
    for (bool tone : {false, true}) {
        auto m = gradients(false, 3);
        CToneMngr tones;
        tones.makeDefault();
        TPresetPopupForm* f = tone ? createTonePopup(nullptr, &tones) : createGradientPopup(nullptr, m.get());
        ASSERT_NE(f, nullptr);
        f->show();
        // The casts give both branches of the conditional one common pointer type, without which
        // it would not compile.
        TPresetPreview* preview = tone ? static_cast<TPresetPreview*>(f->FTonePreview)
                                       : static_cast<TPresetPreview*>(f->FGradPreview);
        QWidget* rowButton = tone ? static_cast<QWidget*>(f->FBtnToneInvert) : f->FBtnGradLine;
        // Reference measures, taken with the preview showing. For a panel 300 high the list has
        // 180 and the preview covers 202 to 298, leaving 2 below it.
        const int32_t h0 = f->height(), list0 = f->FListView->height(), row0 = rowButton->y();
        EXPECT_EQ(preview->height(), 96);
        EXPECT_EQ(preview->y(), h0 - 96 - 2);
        EXPECT_EQ(list0, h0 - 120);

        // The panel shrinks by 100, the preview's 96 plus 4 of spacing, instead of stretching the
        // list. From 300 it goes to 200 with the list still at 180.
        f->RunMenuItem(f->MenuPreviewHide);
        EXPECT_EQ(f->height(), h0 - 100);
        EXPECT_EQ(f->FListView->height(), list0);
        EXPECT_EQ(rowButton->y(), row0) << "the row stays under the list";
        EXPECT_FALSE(preview->isVisible());

        // A taller panel then shows the list correspondingly taller.
        f->resize(f->width(), h0);
        EXPECT_EQ(f->FListView->height(), list0 + 100);

        // The reverse step: the panel grows by 100 to make room, from 300 to 400 with the list at
        // 280. Resized to 300 again, the list is back at 180.
        f->RunMenuItem(f->MenuPreviewM);
        EXPECT_EQ(f->height(), h0 + 100);
        f->resize(f->width(), h0);
        EXPECT_EQ(f->FListView->height(), list0);
        EXPECT_TRUE(preview->isVisible());
        EXPECT_EQ(preview->height(), 96);
        EXPECT_EQ(rowButton->y(), row0);
        delete f;
    }
}

// ---------------------------------------------------------------- attribute rows

TEST_F(PresetPopup, OwnSettingsButtonIsOffForTheSpecialGradient) {
    auto m = gradients(true, 3);
    // The second ordinary gradient keeps attributes of its own.
    SGradAttr own;
    initGradAttr(own);
    // The entry counts as having its own settings through this flag; the type and count below
    // differ from the defaults, so the row cannot show them by chance.
    own.enbAttr = 1;
    own.gradType = gtRot;
    own.gradRepCnt = 7;
    ASSERT_TRUE(m->changeGradAttr(2, own, false));
    TGradientListView owner;
    place(owner, lvCheckDrop);
    owner.Attach(m.get());
    owner.setSelectIndex(2);
    TPresetPopupForm* f = open(owner);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->FBtnGradRemind->isEnabled());
    EXPECT_TRUE(f->FBtnGradRemind->GetDown());
    EXPECT_TRUE(f->FBtnGradRad->GetDown());
    EXPECT_FALSE(f->FBtnGradLine->GetDown());
    EXPECT_EQ(f->FNumGradRep.Value(), 7);

    // Choosing the special entry in the panel: the row follows, the button
    // is disabled and up whatever the attribute says.
    QTest::mouseClick(f->FListView, Qt::LeftButton, {}, itemCentre(*f->FListView, 0));
    ASSERT_TRUE(m->isUsingSpecialGrad());
    EXPECT_FALSE(f->FBtnGradRemind->isEnabled());
    EXPECT_FALSE(f->FBtnGradRemind->GetDown());
    QTest::keyClick(f->FListView, Qt::Key_Return);
}

TEST_F(PresetPopup, GradientRowWritesTheAttributeOfTheGradient) {
    auto m = gradients(false, 2);
    TGradientListView owner;
    place(owner, lvCheckDrop);
    owner.Attach(m.get());
    TPresetPopupForm* f = open(owner);
    ASSERT_NE(f, nullptr);
    // The point only has to lie inside the button; each click is expected to change one field and
    // leave the other's choice alone.
    QTest::mouseClick(f->FBtnGradCir, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(f->FBtnGradRet, Qt::LeftButton, {}, QPoint(5, 5));
    f->FNumGradRep.setValue(12);
    // Read through the opener and not the panel's controls, which proves that the values reached
    // the gradient.
    const SGradAttr a = owner.AliasAttr();
    EXPECT_EQ(a.gradType, gtGrade);
    EXPECT_EQ(a.gradMap, gmReturn);
    EXPECT_EQ(a.gradRepCnt, 12);
    EXPECT_EQ(a.gradRep, grTimes);
    QTest::keyClick(f->FListView, Qt::Key_Return);
}

TEST_F(PresetPopup, ToneScaleStaysBetweenTheTonesMinimumAnd200) {
    CToneMngr tones;
    ASSERT_TRUE(tones.makeDefault());
    TToneListView owner;
    place(owner, lvCheckDrop);
    owner.Attach(&tones);
    owner.setSelectIndex(0);
    TPresetPopupForm* f = open(owner);
    ASSERT_NE(f, nullptr);
    CPat8* tone = tones.getActiveTone();
    ASSERT_NE(tone, nullptr);
    const sRange range = tone->getZoomRange();
    // The lower limit is the tone's minimum held within 1 to 100: a minimum of 25 stays 25, 0
    // becomes 1 and 150 becomes 100.
    const int32_t lo = std::max(1, std::min(range.min, 100));
    EXPECT_EQ(f->FNumToneScl.ValueMin(), lo);
    EXPECT_EQ(f->FNumToneScl.ValueMax(), std::clamp(range.max, 100, 200));
    EXPECT_LE(f->FNumToneScl.ValueMax(), 200);
    // One value above the range, one inside or near its top and one below. With a tone range of 25
    // to 120 they end as 120, 120 and 25. The limits cannot cross, as the lower is at most 100 and
    // the upper at least 100.
    for (float asked : {500.f, 150.f, 0.f}) {
        f->FNumToneScl.setValue(asked);
        const int32_t want = std::clamp(int32_t(asked), lo, std::min(200, std::clamp(range.max, 100, 200)));
        EXPECT_EQ(tone->zoom, want) << asked;
        // The field must show the limited value too, not the number that was asked for.
        EXPECT_EQ(f->FNumToneScl.Value(), want) << asked;
    }
    f->FNumToneX.setValue(5);
    QTest::mouseClick(f->FBtnToneInvert, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(tone->ofs.x, 5);
    EXPECT_TRUE(tone->Fnega);
    QTest::keyClick(f->FListView, Qt::Key_Return);
}

// ---------------------------------------------------------------- menu

TEST_F(PresetPopup, MenuCaptionsCarryTheKindsWords) {
    CPenShapeMngr nibs;
    nibs.appendDefaultShapes();
    auto m = gradients(false, 2);
    CToneMngr tones;
    tones.makeDefault();
    TSwatchMngr swatches;
    swatches.MakeDefault();
    CPenMethodMngr brushes;
    brushes.makeDefault();
    const struct {
        TPresetPopupForm* f;
        const char *append, *duplicate, *save;
        bool dispAll, preview;
    } cases[] = {
        {createPenMethodPopup(nullptr, &brushes), "新規ブラシ(&N)...", "ブラシを複製(&D)",
         "ブラシ集を保存(&S)...", true, false},
        {createPenNibPopup(nullptr, &nibs, nullptr, 0), "新規ペン先(&N)...", "ペン先を複製(&D)",
         "ペン先集を保存(&S)...", false, false},
        {createSwatchPopup(nullptr, &swatches), "新規色(&N)...", "色を複製(&D)", "色見本を保存(&S)...", false,
         false},
        {createGradientPopup(nullptr, m.get()), "新規グラデーション(&N)...", "グラデーションを複製(&D)",
         "グラデーション集を保存(&S)...", false, true},
        {createTonePopup(nullptr, &tones), "新規トーン(&N)...", "トーンを複製(&D)", "トーン集を保存(&S)...",
         false, true},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.f, nullptr);
        // Fills in captions, visibility and check marks without running the menu. The checks below
        // read the actions' own flags, so nothing needs to be on screen.
        c.f->PresetPopupMenuPopup();
        EXPECT_EQ(c.f->MenuItemAppend->text().toStdString(), c.append);
        EXPECT_EQ(c.f->MenuItemDuplicate->text().toStdString(), c.duplicate);
        EXPECT_EQ(c.f->MenuSetSave->text().toStdString(), c.save);
        EXPECT_EQ(c.f->MenuDispAll->isVisible(), c.dispAll);
        EXPECT_EQ(c.f->MenuPreviewM->isVisible(), c.preview);
        if (c.preview) {
            // Medium is checked because SetUp left no stored preview height.
            EXPECT_TRUE(c.f->MenuPreviewM->isChecked());
        }
        // Only the list types the list supports are offered, the current one checked.
        EXPECT_EQ(c.f->MenuDispIconS->isVisible(), c.f->FListView->SupportType().contains(lvIconS));
        delete c.f;
    }
}

TEST_F(PresetPopup, MenuFromTheArrowAndTheListTypeItems) {
    auto m = gradients(false, 3);
    TGradientListView owner;
    place(owner, lvCheckDrop);
    owner.Attach(m.get());
    TPresetPopupForm* f = open(owner);
    ASSERT_NE(f, nullptr);
    bool shown = false;
    {
        // Answers the menu in place of a user, returning the item to be chosen. The inner block
        // ends its life before the later commands run.
        TScopedMenuAnswer answer([&](QMenu& menu, const QPoint&, const TRect&) -> QAction* {
            // Compares addresses, so another menu opened by the click would not pass.
            shown = &menu == f->PresetPopupMenu;
            return f->MenuDispListL;
        });
        const TRect r = f->GetMenuRect();
        QTest::mouseClick(f, Qt::LeftButton, {}, QPoint((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2));
    }
    EXPECT_TRUE(shown);
    EXPECT_EQ(f->FListView->ListType(), lvListL);
    // Fatal on failure, because f is used again right below and would be stale if the panel had
    // closed.
    ASSERT_EQ(owner.PopupForm(), f) << "a menu command keeps the panel open";
    f->RunMenuItem(f->MenuItemDuplicate);
    EXPECT_EQ(m->count(), 4);
    // The copy is added as the fourth entry, index 3, and becomes the selection.
    EXPECT_EQ(f->FListView->SelectIndex(), 3);
    QTest::keyClick(f->FListView, Qt::Key_Return);
}

TEST_F(PresetPopup, DeleteAsksWithTheKindsWordAndNoKeepsTheSet) {
    ScopedUiServices ui;
    auto m = gradients(false, 3);
    TGradientListView owner;
    place(owner, lvCheckDrop);
    owner.Attach(m.get());
    owner.setSelectIndex(1);
    TPresetPopupForm* f = open(owner);
    ASSERT_NE(f, nullptr);
    // Used up in order: the first question gets No and leaves three gradients, the second gets
    // Yes.
    ui.ui.answers = {mrNo, mrYes};
    f->RunMenuItem(f->MenuItemDelete);
    ASSERT_EQ(ui.ui.messages.size(), 1u);
    EXPECT_EQ(ui.ui.messages[0], "選択されたグラデーションを削除してよろしいですか？");
    EXPECT_EQ(m->count(), 3);
    f->RunMenuItem(f->MenuItemDelete);
    EXPECT_EQ(m->count(), 2);
    // With g1 deleted from g0, g1, g2, index 1 now holds g2, which shows that the selected entry
    // went and not the last one.
    EXPECT_EQ(m->getGrad(1)->crsg.getName(), "g2");
    QTest::keyClick(f->FListView, Qt::Key_Return);
}

// A click outside while the question is up: the panel stays until the
// command is done, then closes.
struct ClickingUiServices : RecordingUiServices {
    QWidget* outside = nullptr;
    TQsListView* owner = nullptr;
    bool openDuringQuestion = false;
    // The order matters: click first, then look at the panel, and only then let the base class
    // record the text and give the queued answer, so the flag tells the state while the command is
    // still waiting.
    TMsgBoxResult messageBox(const std::string& text, TMsgBoxButtons b, TMsgBoxIcon i) override {
        QTest::mouseClick(outside, Qt::LeftButton, {}, QPoint(5, 5));
        openDuringQuestion = owner->PopupForm() && owner->PopupForm()->isVisible();
        return RecordingUiServices::messageBox(text, b, i);
    }
};

TEST_F(PresetPopup, CloseAskedWhileItsCommandRunsWaitsForTheCommand) {
    auto m = gradients(false, 3);
    TGradientListView owner;
    place(owner, lvCheckDrop);
    owner.Attach(m.get());
    TPresetPopupForm* f = open(owner);
    ASSERT_NE(f, nullptr);
    QPointer<TPresetPopupForm> alive(f);
    ClickingUiServices ui;
    ui.outside = &outside;
    ui.owner = &owner;
    ui.answers = {mrYes};
    // ui is a local object, so the former services are put back as soon as the command returns.
    IUiServices* before = setUiServices(&ui);
    f->RunMenuItem(f->MenuItemDelete);
    setUiServices(before);
    EXPECT_TRUE(ui.openDuringQuestion);
    EXPECT_EQ(m->count(), 2) << "the command ran on the live panel";
    // Asked of the opener and not through f, which may be on its way out once the command has
    // returned.
    EXPECT_EQ(owner.PopupForm(), nullptr) << "then the panel closed";
    flushDeletes();
    EXPECT_TRUE(alive.isNull());
}

// ---------------------------------------------------------------- set commands

TEST_F(PresetPopup, RevertOnlyForAChangedSetWhoseFileExists) {
    ScopedUiServices ui;
    TempDir dir;
    const std::string file = dir.file("set.qgs");
    auto m = gradients(false, 3);
    TGradientListView owner;
    place(owner, lvCheckDrop);
    owner.Attach(m.get());
    // Gives the set a file to go back to; without one the checks on Revert below would have
    // nothing to load.
    ASSERT_TRUE(writePresetSet(owner, file));
    TPresetPopupForm* f = open(owner);
    ASSERT_NE(f, nullptr);
    // The enabled states are worked out when the menu is prepared, so this call is repeated after
    // each change before they are checked.
    f->PresetPopupMenuPopup();
    EXPECT_FALSE(f->MenuSetRevert->isEnabled()) << "unchanged";
    f->RunMenuItem(f->MenuItemDuplicate);
    f->PresetPopupMenuPopup();
    EXPECT_TRUE(f->MenuSetRevert->isEnabled());
    f->RunMenuItem(f->MenuSetRevert);
    EXPECT_EQ(m->count(), 3);
    EXPECT_FALSE(m->Modified());

    // Changes the set again, so that the missing file is the only reason left for Revert to be
    // disabled.
    f->RunMenuItem(f->MenuItemDuplicate);
    std::filesystem::remove(file);
    f->PresetPopupMenuPopup();
    EXPECT_FALSE(f->MenuSetRevert->isEnabled()) << "the file is gone";
    QTest::keyClick(f->FListView, Qt::Key_Return);
}

TEST_F(PresetPopup, SetCommandsGoThroughThePaletteWhenOneIsThere) {
    auto m = gradients(false, 2);
    TGradientListView owner;
    place(owner, lvCheckDrop);
    owner.Attach(m.get());
    std::vector<std::string> calls;
    // Stands in for the palette and writes each request down as text, with a trailing plus for
    // append, so that order and arguments can be compared in one go.
    presetPopupSetHost().load = [&](TPresetKind k, const std::string& path, bool append) {
        calls.push_back(std::to_string(k) + " " + path + (append ? " +" : ""));
        return true;
    };
    presetPopupSetHost().save = [&](TPresetKind k) {
        calls.push_back("save " + std::to_string(k));
        return true;
    };
    // TearDown does not restore this hook, so the test keeps the former one and puts it back
    // itself.
    TPresetSetDialog before = presetSetDialogHook();
    // Supplies a path without showing a dialog. The path need not exist, since the load callback
    // only records it.
    presetSetDialogHook() = [](TOpenFilterType kind, const std::string&, std::string& path) {
        EXPECT_EQ(kind, ofGradientsR);
        path = "/x/chosen.qgs";
        return true;
    };
    TPresetPopupForm* f = open(owner);
    ASSERT_NE(f, nullptr);
    f->RunMenuItem(f->MenuSetAppend);
    f->RunMenuItem(f->MenuSetOpen);
    f->RunMenuItem(f->MenuSetSave);
    presetSetDialogHook() = before;
    // Append and open differ only in the flag, and 3 is the number of the gradient kind. Save
    // hands over the kind alone, without a path.
    EXPECT_EQ(calls, (std::vector<std::string>{"3 /x/chosen.qgs +", "3 /x/chosen.qgs", "save 3"}));
    QTest::keyClick(f->FListView, Qt::Key_Return);
}

} // namespace
