// The Image, Layer, Selection and Mask menus of the main window on a real
// document window: every entry run straight through the main window records
// exactly one event and one undo step, undo gives the document back, and the
// whole recording replays into a fresh window to the same document. An entry
// whose enabling rule refuses does nothing when run directly, as a key would.
#include "document/Paper.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/actionRules.h"
#include "app/mainActions.h"
#include "dialogAnswer.h"
#include "dialogs/DlgLyrOpt.h"
#include "dialogs/DlgNewLyr.h"
#include "dialogs/DlgResolution.h"
#include "dialogs/DlgSize.h"
#include "dialogs/DlgValue.h"
#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/mask2.h"
#include "document/undoUty.h"
#include "events/evntFile.h"
#include "events/evntMngr.h"
#include "mainWindowTest.h"
#include "paint/Stroke.h"
#include "palette/ToolForm.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

// The sides differ, so a quarter turn is visible in the paper size: 60 by 40 becomes 40 by 60.
constexpr int32_t W = 60, H = 40;

// The document hash with what it leaves out and these commands change: the
// paper's size and resolution.
uint64_t paperHash(TPaper& P) {
    // Width, height and resolution go into separate bit ranges, starting at bits 40, 20 and 0, so
    // they do not overlap while height and resolution stay below 2^20. The casts through uint32_t
    // keep a negative value from filling the upper bits.
    const sSize s = P.paperSize();
    return doc_hash::documentHash(P) * 1099511628211ull ^ (uint64_t(uint32_t(s.x)) << 40) ^
           (uint64_t(uint32_t(s.y)) << 20) ^ uint64_t(uint32_t(P.paperDPI()));
}

// Adds to the shared window fixture what the menu tests need: a document with a visible canvas
// colour, shorthands for edits that are recorded like a user's, and counters for events and undo
// steps.
class DocMenusTest : public MainWindowTest {
protected:
    // The base class goes first because it prepares what is used here, and the settings are made
    // before openForm() so that the window is built with them.
    void SetUp() override {
        MainWindowTest::SetUp();
        appProfile().silentFileIO = true;
        appProfile().mainWinMax = false;
        appProfile().eventWait = 0;
        appProfile().presetPath = dir.path().string();
        openForm();
    }
    // Returns null when the paper could not be created or no window became active, so callers
    // check the result before using it. A returned window has finished merging.
    TDrawWindow* newDocument(const char* name = "menus") {
        // An opaque white canvas, whose colour shows.
        if (!form->createNewPaper(W, H, name, false, 72)) return nullptr;
        TDrawWindow* v = form->AC();
        if (v) settle(v);
        return v;
    }
    // The action's enabled flag is only as fresh as its last update, so the rule is evaluated
    // again before the flag is read.
    bool allowed(eMainAction a) {
        form->updateAction(a);
        return form->action(a)->isEnabled();
    }
    // The corners are pixels that belong to the box: from (4, 4) to (43, 31) selects 40 by 28
    // pixels. A failed assertion here leaves only this helper, with the test marked as failed.
    static void selectBox(TPaper& P, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        ASSERT_TRUE(P.eventSelectRect(nullptr, P.ActiveLayer(), sFPos{float(x0), float(y0)},
                                      sFPos{float(x1), float(y1)}, matNew, true));
    }
    // Fills a rectangle on the active layer as a recorded edit, giving later commands pixels to
    // act on.
    static void block(TPaper& P, float x0, float y0, float x1, float y1) {
        ASSERT_TRUE(
            P.eventFillRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{x0, y0}, sFPos{x1, y1}, true, true));
    }
    // Making a layer active can leave others selected as well. Those are dropped, so that commands
    // working on the selected layers get this one alone.
    static void activate(TPaper& P, int32_t i) {
        P.EventLayerActive(nullptr, i);
        P.deselectLayersExceptActive();
    }
    // The set's row is its end marker: the topmost one is made active.
    static void activateSet(TPaper& P) {
        // A set takes up two rows of the layer list, which is why making one raises the count by
        // two.
        for (int32_t i = P.getLayerCount() - 1; i >= 0; --i)
            if (P.getLayerData(i)->FLayerType == ltSetEnd) {
                activate(P, i);
                return;
            }
        FAIL() << "no set";
    }
    // Tests read this counter before and after a command; the difference is the number of events
    // the command recorded.
    static uint32_t events(TPaper& P) { return P.recorder()->eventCnt; }
    static int32_t undos(TPaper& P) { return P.undoMngr()->getUndoCnt(); }
    // These fixtures allow a playback twice the shared number of steps.
    bool playOut(TDrawWindow* v) { return MainWindowTest::playOut(v, 200000); }
};

// One entry of the menus: what it needs first (recorded like any edit),
// the dialog answer it takes, and what it did.
struct Entry {
    // Shown by SCOPED_TRACE, so a failure inside the shared loop names the entry it came from.
    const char* name;
    eMainAction action;
    // May be null. Whatever it records happens before the counters are read and so does not count
    // against the entry.
    std::function<void(TDrawWindow&)> prepare;
    // May be null for entries that open no dialog. It only sets up the answer; the dialog opens
    // later, when the action runs.
    std::function<void()> answer;
    // Must be set for every entry, as the loop calls it without a test and an empty std::function
    // would throw.
    std::function<bool(TDrawWindow&)> done;
};

} // namespace

// All entries run on one document, and each starts from what the one before it left behind.
// Adding, removing or moving an entry therefore shifts the layer counts, mask counts and paper
// sizes expected further down.
TEST_F(DocMenusTest, EveryEntryRecordsOneStepUndoesAndReplays) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    block(P, 2, 2, 30, 20);
    // With this second layer in place, the first layer entry expects a count of 3.
    ASSERT_TRUE(w->createLayer(LM_STD));
    block(P, 20, 10, 50, 35);
    // A selection made and dropped: the selection is in use and its edge
    // shown from here on, as after any first selection.
    selectBox(P, 0, 0, 4, 4);
    ASSERT_TRUE(w->doDeselectAll());
    settle(w);

    // These helpers build a check for a fixed number; n is copied into the returned function,
    // while the document is read when the check runs.
    auto maskCount = [&P](int32_t n) { return [&P, n](TDrawWindow&) { return P.getMaskCount() == n; }; };
    auto layerCount = [&P](int32_t n) { return [&P, n](TDrawWindow&) { return P.getLayerCount() == n; }; };
    // Gives a preparation that selects a box. The selection stays for the following entries until
    // one of them replaces or drops it.
    auto select = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        return [=](TDrawWindow& v) { selectBox(*v.paper, x0, y0, x1, y1); };
    };
    auto deselect = [](TDrawWindow& v) { ASSERT_TRUE(v.doDeselectAll()); };
    // For entries with no simple state to look at. They are still held to one event, one undo step
    // and a changed document hash by the loop.
    auto any = [](TDrawWindow&) { return true; };
    // The layer count an entry's preparation left, for entries that take
    // layers away.
    int32_t prepared = 0;
    // prepared is captured by reference because it is still 0 here; the entry's preparation fills
    // it in just before the action, and the check reads it afterwards. For example, 6 layers
    // prepared and fewer(2) expects 4.
    auto fewer = [&P, &prepared](int32_t n) {
        return [&P, &prepared, n](TDrawWindow&) { return P.getLayerCount() == prepared - n; };
    };
    // The order carries state: the mask entries expect 2, then 3, then 2 masks, and the same
    // action run twice in a row turns the selection off and on again.
    const std::vector<Entry> entries = {
        // ---- selection and masks ----
        {"select all", ActSelAll, nullptr, nullptr, [&](TDrawWindow&) { return P.hasActiveMaskImage(); }},
        {"deselect", ActSelCancel, nullptr, nullptr, [&](TDrawWindow&) { return !P.hasActiveMaskImage(); }},
        {"invert", ActSelInvert, select(5, 5, 20, 20), nullptr, any},
        {"grow one pixel", ActSelExp1, select(10, 10, 30, 25), nullptr, any},
        {"shrink one pixel", ActSelCol1, nullptr, nullptr, any},
        {"grow by the dialog", ActSelExp, nullptr,
         [] {
             answerModal<TFormSelExt>([](TFormSelExt& f) {
                 f.NumValue.setValue(2);
                 clickOK(f.ButtonOK);
             });
         },
         any},
        {"shrink by the dialog", ActSelCol2, nullptr,
         [] {
             answerModal<TFormSelExt>([](TFormSelExt& f) {
                 f.NumValue.setValue(1);
                 clickOK(f.ButtonOK);
             });
         },
         any},
        {"new mask", ActMaskNew, nullptr, nullptr, maskCount(2)},
        {"duplicate mask", ActMaskDup, select(3, 3, 15, 15), nullptr, maskCount(3)},
        {"delete mask", ActMaskDel, nullptr, nullptr, maskCount(2)},
        {"mask from transparency", ActMaskNewFromLyrA, nullptr, nullptr, any},
        {"mask from density", ActMaskNewFromLyrD, nullptr, nullptr, any},
        {"selection off", ActSelEnable, nullptr, nullptr, [&](TDrawWindow&) { return !P.isMaskEnabled(); }},
        {"selection on", ActSelEnable, nullptr, nullptr, [&](TDrawWindow&) { return P.isMaskEnabled(); }},
        {"mask properties", ActMaskOption, nullptr,
         [] {
             answerModal<TFormLayerOption>([](TFormLayerOption& f) {
                 typeInto(f.EdtLayerName, "sel");
                 clickOK(f.ButtonOK);
             });
         },
         [&](TDrawWindow&) { return P.getActiveMaskData()->title == "sel"; }},
        {"mask trimmed to the paper", ActMaskTrimOut,
         [](TDrawWindow& v) {
             // Moving the box by (-8, -6) puts its corner above and to the left of the paper. The
             // assertion after it confirms there is something to trim.
             selectBox(*v.paper, 0, 0, 20, 20);
             ASSERT_TRUE(v.paper->eventMoveActiveMask(-8, -6, true));
             ASSERT_TRUE(v.paper->isActiveMaskExtend());
         },
         nullptr, [&](TDrawWindow&) { return !P.isActiveMaskExtend(); }},
        // ---- layers ----
        {"new layer by the dialog", ActLyrNew, deselect,
         [] { answerModal<TFormNewLayer>([](TFormNewLayer& f) { clickOK(f.ButtonOK); }); }, layerCount(3)},
        {"new layer set", ActLyrsetNew, nullptr, nullptr, layerCount(5)},
        {"delete the set", ActLyrDel, nullptr, nullptr, layerCount(3)},
        {"duplicate layer", ActLyrDup, [](TDrawWindow& v) { activate(*v.paper, 1); }, nullptr, layerCount(4)},
        {"delete layer", ActLyrDel, nullptr, nullptr, layerCount(3)},
        {"selected part copied", ActLyrSelDup,
         [&](TDrawWindow& v) {
             // The box lies inside the block painted at the start from (20, 10) to (50, 35), so
             // the selected part has pixels to copy. The next entry uses the same selection again
             // for the move.
             activate(*v.paper, 1);
             selectBox(*v.paper, 22, 12, 40, 30);
         },
         nullptr, layerCount(4)},
        {"selected part moved", ActLyrSelNew, [](TDrawWindow& v) { activate(*v.paper, 1); }, nullptr,
         layerCount(5)},
        {"clip to the layer below", ActLyrClipUnder, deselect, nullptr,
         [&](TDrawWindow&) { return P.getActiveLayerData()->FClipped; }},
        {"release the clipping group", ActLyrReleaseClipGroup, nullptr, nullptr,
         [&](TDrawWindow&) { return !P.getActiveLayerData()->FClipped; }},
        {"merge the clipping group", ActLyrMergeClipGroup,
         [](TDrawWindow& v) { ASSERT_TRUE(v.doLayerClipping()); }, nullptr, any},
        {"all transparent", ActLyrClearA, [](TDrawWindow& v) { activate(*v.paper, 1); }, nullptr, any},
        {"all opaque", ActLyrFillA, nullptr, nullptr, any},
        {"transparency inverted", ActLyrInvertA, nullptr, nullptr, any},
        {"transparency from the selection", ActLyrSel2A, select(5, 5, 25, 25), nullptr, any},
        {"transparency protected", ActLyrProtectA, deselect, nullptr,
         [&](TDrawWindow&) { return P.getActiveLayerData()->MaskProtected(); }},
        {"transparency unprotected", ActLyrProtectA, nullptr, nullptr,
         [&](TDrawWindow&) { return !P.getActiveLayerData()->MaskProtected(); }},
        {"flip layer left to right", actLyrFlipLR, nullptr, nullptr, any},
        {"flip layer top to bottom", actLyrFlipTB, nullptr, nullptr, any},
        {"turn layer right", ActLyrRot90, nullptr, nullptr, any},
        {"turn layer left", ActLyrRot270, nullptr, nullptr, any},
        {"turn layer half round", actLyrRot180, nullptr, nullptr, any},
        {"only the active layer shown", ActViewCurLyr, nullptr, nullptr,
         [&](TDrawWindow&) { return P.getVisibleLayerCount() == 1; }},
        {"visibility flipped", ActViewFlipLyr, nullptr, nullptr,
         [&](TDrawWindow&) { return !P.getActiveLayerData()->Visible(); }},
        {"all shown", ActViewAllLyr, nullptr, nullptr,
         [&](TDrawWindow&) { return P.getVisibleLayerCount() == P.getLayerCount(); }},
        {"all hidden", ActViewNoLyr, nullptr, nullptr,
         [&](TDrawWindow&) { return P.getVisibleLayerCount() == 0; }},
        {"layer trimmed to the paper", ActLyrTrimOut,
         [](TDrawWindow& v) {
             // The entry before this one hid every layer, so they are shown again first. The move
             // by 30 then pushes part of the layer past the right edge of the paper, which gives
             // the trim something to remove.
             ASSERT_TRUE(v.doLayerVisAll(true));
             ASSERT_TRUE(v.paper->eventLayerMove(v.getActiveFlow(), v.paper->ActiveLayer(), 30, 0, true));
             ASSERT_TRUE(v.paper->ActiveLayerHasExtendSize());
         },
         nullptr, [&](TDrawWindow&) { return !P.ActiveLayerHasExtendSize(); }},
        {"layer properties", ActLyrOpt, nullptr,
         [] {
             answerModal<TFormLayerOption>([](TFormLayerOption& f) {
                 // The title must differ from the present one, since OK on unchanged properties
                 // would record no event.
                 typeInto(f.EdtLayerName, "renamed");
                 clickOK(f.ButtonOK);
             });
         },
         [&](TDrawWindow&) { return P.getActiveLayerData()->title == "renamed"; }},
        {"linked with the layer below", ActLyrGroupI, [](TDrawWindow& v) { activate(*v.paper, 2); }, nullptr,
         [&](TDrawWindow&) { return P.getLayerGroupCount(1) == 2; }},
        {"unlinked", ActLyrGroupO, nullptr, nullptr,
         [&](TDrawWindow&) { return P.getLayerGroupCount(1) == 1; }},
        {"linked group merged", ActLyrMergeG,
         [&](TDrawWindow& v) {
             // Links layer 2 with layer 1 below it and makes the lower one active. Merging the
             // pair takes away one layer, hence fewer(1).
             ASSERT_TRUE(v.paper->eventLayerGroup(v.getActiveFlow(), 2, true, true));
             activate(*v.paper, 1);
             prepared = v.paper->getLayerCount();
         },
         nullptr, fewer(1)},
        {"linked group deleted", ActLyrGroupDel,
         [&](TDrawWindow& v) {
             // Two new layers are made to be deleted, so the older ones stay for the later
             // entries. The count is taken after they are added, and deleting the linked pair
             // lowers it by two.
             ASSERT_TRUE(v.createLayer(LM_STD));
             ASSERT_TRUE(v.createLayer(LM_STD));
             const int32_t top = v.paper->ActiveLayer();
             ASSERT_TRUE(v.paper->eventLayerGroup(v.getActiveFlow(), top, true, true));
             activate(*v.paper, top - 1);
             prepared = v.paper->getLayerCount();
         },
         nullptr, fewer(2)},
        {"merge down", ActLyrMergeD, [](TDrawWindow& v) { activate(*v.paper, 1); }, nullptr, any},
        {"merge down a set", ActLyrMergeD,
         [](TDrawWindow& v) {
             // Wraps a new painted layer in a set and makes the set's row active. The same action
             // as in the entry before must then merge the whole set, which shows in the active
             // layer no longer being a set.
             ASSERT_TRUE(v.createLayer(LM_STD));
             block(*v.paper, 1, 1, 9, 9);
             ASSERT_TRUE(v.doLayersetCreateFromSelectedLayers(false));
             activateSet(*v.paper);
             ASSERT_TRUE(v.ActiveLayerIsLayerset());
         },
         nullptr, [](TDrawWindow& v) { return !v.ActiveLayerIsLayerset(); }},
        {"visible layers merged", ActLyrMergeV2,
         [](TDrawWindow& v) {
             ASSERT_TRUE(v.createLayer(LM_STD));
             block(*v.paper, 30, 2, 50, 12);
         },
         nullptr, any},
        // ---- the image ----
        {"image flipped left to right", ActImgFlipH, nullptr, nullptr, any},
        {"image flipped top to bottom", ActImgFlipV, nullptr, nullptr, any},
        {"image turned right", ActImgRot90, nullptr, nullptr,
         [&](TDrawWindow&) {
             // The first quarter turn swaps the sides to 40 by 60; the turn to the left after it
             // swaps them back.
             return P.paperSize() == sSize{H, W};
         }},
        {"image turned left", ActImgRot270, nullptr, nullptr,
         [&](TDrawWindow&) {
             return P.paperSize() == sSize{W, H};
         }},
        {"image turned half round", ActImgRot180, nullptr, nullptr, any},
        {"image inverted", ActImgInvert, nullptr, nullptr, any},
        {"canvas colour", ActImgCanvasCol,
         [this](TDrawWindow&) { form->GetStroke()->m_drawColor = 0x00C0E0FFu; }, nullptr,
         [&](TDrawWindow&) { return P.canvasColor() == 0x00C0E0FFu; }},
        {"image cropped to the selection", ActImgTrim, select(4, 4, 43, 31), nullptr,
         [&](TDrawWindow&) {
             // Both corners of the selection belong to it: 43 - 4 + 1 is 40 and 31 - 4 + 1 is 28.
             return P.paperSize() == sSize{40, 28};
         }},
        {"canvas size", ActImgSize, nullptr,
         [] {
             answerModal<TFormImageSize>([](TFormImageSize& f) {
                 // The paper is 40 wide after the crop, so 50 is a real change. The resolution
                 // entry then starts from this width.
                 typeInto(f.EdtPixelW, "50");
                 clickOK(f.ButtonOK);
             });
         },
         [&](TDrawWindow&) { return P.paperSize().x == 50; }},
        {"resolution", ActImgReso, nullptr,
         [] {
             answerModal<TFormResolution>([](TFormResolution& f) {
                 f.CmbWidth->setCurrentIndex(0);
                 // 70 per cent of the 50 pixels set just before gives the expected 35.
                 typeInto(f.EdtWidth, "70"); // per cent
                 clickOK(f.ButtonOK);
             });
         },
         [&](TDrawWindow&) { return P.paperSize().x == 35; }},
        {"visible layers merged onto the canvas", ActLyrMergeV, nullptr, nullptr, layerCount(1)},
    };

    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        // Preparation and the wait after it come before the readings below, so that its own events
        // and undo steps are already in e0 and u0.
        if (e.prepare) e.prepare(*w);
        settle(w);
        // Fatal, because the entries that follow depend on this one having run.
        ASSERT_TRUE(allowed(e.action)) << "its rule allows it here";
        const uint64_t before = paperHash(P);
        const uint32_t e0 = events(P);
        const int32_t u0 = undos(P);
        // Set up last, directly before the action that opens the dialog, so that no other window
        // comes between.
        if (e.answer) e.answer();
        form->executeAction(e.action);
        settle(w);
        ASSERT_TRUE(e.done(*w));
        EXPECT_EQ(events(P), e0 + 1) << "exactly its own event";
        // Fatal, unlike the event count: with any other number of steps the single Undo below
        // would take back the wrong thing.
        ASSERT_EQ(undos(P), u0 + 1) << "exactly one undo step";
        const uint64_t after = paperHash(P);
        // Without this an entry that recorded an empty step would pass, above all those whose own
        // check accepts anything.
        EXPECT_NE(after, before);
        uint16_t changes = 0;
        ASSERT_TRUE(w->Undo(changes));
        settle(w);
        EXPECT_EQ(paperHash(P), before) << "undo gives the document back";
        // Besides testing redo, this leaves the document as the entry made it, which the next
        // entry builds on.
        ASSERT_TRUE(w->Redo(changes));
        settle(w);
        EXPECT_EQ(paperHash(P), after) << "redo";
    }

    // The merge thread is stopped before the final hash and the save, so both are taken from a
    // document at rest.
    w->StopMergeThread();
    const uint64_t recorded = paperHash(P);
    const std::string file = dir.file("menus.fze");
    ASSERT_TRUE(SaveEventFile(file, P, false, -1, -1, true));
    TDrawWindow* r = nullptr;
    // The wrapper stops the test if playback fails fatally inside the helper; otherwise the next
    // line could use r while it is still null.
    ASSERT_NO_FATAL_FAILURE(playFile(file, r, 200000));
    EXPECT_EQ(paperHash(*r->paper), recorded) << "the recording replays to the same document";
}

// On a document with one plain layer and no selection most of these entries
// have nothing to act on; each one its rule refuses changes nothing when run
// directly, and the refusals cover the ones expected.
TEST_F(DocMenusTest, AnEntryItsRuleRefusesDoesNothingWhenRunDirectly) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    // The canvas colour hidden: the canvas-colour entry refuses too.
    ASSERT_TRUE(P.switchVisCanvasColor(false, true, false));
    settle(w);
    std::vector<eMainAction> refused;
    // Walks through the whole action table rather than a fixed list, so a document command added
    // within the number ranges below is tested without a change here.
    for (uint16_t i = 0; i < kMainActionCount; ++i) {
        const auto a = eMainAction(i);
        const uint16_t id = kMainActionDefs[a].command;
        // The menus are picked out by ranges of command numbers, and the four commands for linked
        // layers are added by name.
        const bool documentMenu = (id >= 64 && id <= 73) || (id >= 80 && id <= 111) ||
                                  (id >= 128 && id <= 144) || a == ActLyrGroupI || a == ActLyrGroupO ||
                                  a == ActLyrMergeG || a == ActLyrGroupDel;
        // Only refused entries go on. allowed() comes last, as it updates the action and need be
        // asked only for commands of these menus that are available.
        if (!documentMenu || !mainCommandAvailable(a) || allowed(a)) continue;
        refused.push_back(a);
        SCOPED_TRACE(kMainActionDefs[a].name);
        const uint64_t before = paperHash(P);
        const uint32_t e0 = events(P);
        const int32_t u0 = undos(P);
        // Goes around the disabled menu item: the command itself has to refuse, since a disabled
        // action alone would not stop a direct call.
        form->executeAction(a);
        settle(w);
        EXPECT_EQ(paperHash(P), before);
        EXPECT_EQ(events(P), e0);
        EXPECT_EQ(undos(P), u0);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no dialog opens";
    }
    // The loop above would also pass if no entry were refused. This list makes sure that the
    // expected ones really went through it.
    for (eMainAction a : {ActImgTrim, ActImgCanvasCol, ActLyrDel, ActLyrSelDup, ActLyrSelNew, ActLyrMergeD,
                          ActLyrReleaseClipGroup, ActLyrTrimOut, ActViewAllLyr, ActSelInvert, ActSelExp1,
                          ActMaskDup, ActMaskDel, ActMaskTrimOut, ActLyrGroupO, ActLyrMergeG, ActLyrGroupDel})
        EXPECT_NE(std::find(refused.begin(), refused.end(), a), refused.end()) << kMainActionDefs[a].name;
}

// Merge down follows the active layer: a set becomes one layer in its place,
// a layer goes into the one below; both carry the merge version.
TEST_F(DocMenusTest, MergeDownMergesASetIntoOneLayerAndALayerIntoTheOneBelow) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    ASSERT_TRUE(w->createLayer(LM_STD));
    block(P, 4, 4, 20, 20);
    ASSERT_TRUE(w->createLayer(LM_STD));
    block(P, 10, 10, 40, 30);
    // Only the top layer is selected, so the set holds that one. Three layers plus the set's two
    // rows make the 5 checked below.
    ASSERT_TRUE(w->doLayersetCreateFromSelectedLayers(false));
    activateSet(P);
    settle(w);
    ASSERT_TRUE(w->ActiveLayerIsLayerset());
    ASSERT_EQ(P.getLayerCount(), 5);
    form->executeAction(ActLyrMergeD);
    settle(w);
    // The set's two rows and the layer in it become a single row: 5 - 3 + 1 is 3.
    EXPECT_EQ(P.getLayerCount(), 3) << "the set and its layer became one layer";
    EXPECT_FALSE(w->ActiveLayerIsLayerset());
    EXPECT_EQ(P.getActiveLayerData()->FLayerType, ltRaster);
    // Kept to show that the second merge moves down by one row. Above 0 means there is a layer
    // underneath to merge into.
    const int32_t active = P.ActiveLayer();
    ASSERT_GT(active, 0);
    // The merged set now goes into the layer below it.
    form->executeAction(ActLyrMergeD);
    settle(w);
    EXPECT_EQ(P.getLayerCount(), 2);
    EXPECT_EQ(P.ActiveLayer(), active - 1);

    // Both merges replay, which the recorded version decides.
    w->StopMergeThread();
    // Taken after both merges with the merge thread stopped, as the value the replayed document
    // has to match.
    const uint64_t recorded = paperHash(P);
    const std::string file = dir.file("merge.fze");
    ASSERT_TRUE(SaveEventFile(file, P, false, -1, -1, true));
    TDrawWindow* r = form->openEventFile(file, false);
    ASSERT_NE(r, nullptr);
    // Opening the file does not replay it; the events are played out here, and only then can the
    // hashes be compared.
    ASSERT_TRUE(playOut(r));
    settle(r);
    r->StopMergeThread();
    EXPECT_EQ(paperHash(*r->paper), recorded);
}

// Select all and deselect act on the selection mask; trimming the mask
// records a pending drag-move first even when no mask reaches past the
// paper and nothing more is trimmed.
TEST_F(DocMenusTest, SelectAllDeselectAndTrimmingTheMaskCommitsAPendingMove) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    ASSERT_TRUE(w->createLayer(LM_STD));
    block(P, 10, 10, 29, 19);
    settle(w);
    form->executeAction(ActSelAll);
    ASSERT_TRUE(P.hasActiveMaskImage());
    const CMaskData& m = *P.getActiveMaskData();
    // Two opposite corners are enough to show that the selection reaches the edges of the paper;
    // 255 is fully selected.
    EXPECT_EQ(m.maskTC->getColor(0, 0), 255u);
    EXPECT_EQ(m.maskTC->getColor(W - 1, H - 1), 255u);
    form->executeAction(ActSelCancel);
    EXPECT_FALSE(P.hasActiveMaskImage());

    // A pending layer move of (4, 3), as the move tool leaves it.
    form->toolForm()->ChangeToolSubMode(tskLayerDragMove, true);
    // The drag starts inside the painted block and is given in paper coordinates, converted to
    // window positions because mouse events use those. From (15, 15) to (19, 18) is the move of
    // (4, 3).
    const sPos from = w->view.PaperPos2ViewPosInt(sFPos{15, 15}, 0);
    const sPos to = w->view.PaperPos2ViewPosInt(sFPos{19, 18}, 0);
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(from.x, from.y));
    // The path is divided into four steps, the last landing exactly on the target. The test clock
    // advances before each, so the moves arrive with time between them.
    for (int i = 1; i <= 4; ++i) {
        clock.advance(30);
        const QPoint p = QPoint(from.x, from.y) + (QPoint(to.x, to.y) - QPoint(from.x, from.y)) * i / 4;
        // A move made with the button held: no button caused the event, while the left one is
        // listed as down.
        QMouseEvent move(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(to.x, to.y));
    settle(w);
    // Releasing the button leaves the move pending and not yet recorded. The rest of the test
    // depends on this state.
    ASSERT_TRUE(w->hasDragMoveObject());
    const int32_t u0 = undos(P);
    EXPECT_FALSE(allowed(ActMaskTrimOut)) << "no mask reaches past the paper";
    // Run although the rule refuses it. The pending move is committed before the command finds
    // nothing to trim, so exactly one undo step is added.
    form->executeAction(ActMaskTrimOut);
    settle(w);
    EXPECT_FALSE(w->hasDragMoveObject()) << "the move was recorded";
    EXPECT_EQ(undos(P), u0 + 1) << "the move alone";
}

// The image commands report whether they changed the document: without a
// document window nothing happens; the canvas colour needs the canvas shown.
TEST_F(DocMenusTest, ImageCommandsReportFalseWithoutAWindowOrAHiddenCanvas) {
    // These calls have to come before newDocument(), while no document window is open. No answer
    // is set up, so a dialog opening here would be left waiting.
    EXPECT_FALSE(form->doImageSize());
    EXPECT_FALSE(form->doImageResolution());
    EXPECT_FALSE(form->doCanvasColor(0x00FF0000u));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    const uint32_t e0 = events(P);
    answerModal<TFormImageSize>([](TFormImageSize& f) {
        typeInto(f.EdtPixelW, "72");
        clickOK(f.ButtonOK);
    });
    EXPECT_TRUE(form->doImageSize());
    // Only the width was typed, so the height stays 40. The 50 per cent below then gives 36 by 20.
    EXPECT_EQ(P.paperSize(), (sSize{72, H}));
    answerModal<TFormResolution>([](TFormResolution& f) {
        f.CmbWidth->setCurrentIndex(0);
        typeInto(f.EdtWidth, "50"); // per cent
        clickOK(f.ButtonOK);
    });
    EXPECT_TRUE(form->doImageResolution());
    EXPECT_EQ(P.paperSize(), (sSize{36, 20}));
    EXPECT_EQ(events(P), e0 + 2) << "both recorded";
    // Cancelled, the size stays and the answer is false.
    answerModal<TFormImageSize>([](TFormImageSize& f) { f.close(); });
    EXPECT_FALSE(form->doImageSize());
    EXPECT_EQ(P.paperSize(), (sSize{36, 20}));

    EXPECT_TRUE(form->doCanvasColor(0x00FF8040u));
    EXPECT_EQ(P.canvasColor(), 0x00FF8040u);
    ASSERT_TRUE(form->doCanvasColor(0x00FFFFFFu));
    // Hiding the canvas colour is what makes the next call fail; the same call succeeded twice
    // above while it was shown.
    ASSERT_TRUE(P.switchVisCanvasColor(false, true, false));
    // Taken after the switch, so the comparison covers the refused call alone.
    const uint64_t hidden = paperHash(P);
    EXPECT_FALSE(form->doCanvasColor(0x00FF0000u));
    EXPECT_EQ(paperHash(P), hidden);
}

// The canvas-colour switch of the View menu shows the transparency and
// back; it changes what the view shows, nothing that is recorded.
TEST_F(DocMenusTest, TheCanvasColourSwitchShowsTheTransparency) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    ASSERT_TRUE(P.isCanvasColorVisible());
    const uint32_t e0 = events(P);
    ASSERT_TRUE(allowed(ActViewBGPat));
    // The menu item is the reverse of the canvas state: ticked means the transparency is showing.
    // allowed() has just updated the action, so the tick is current.
    EXPECT_FALSE(form->action(ActViewBGPat)->isChecked());
    form->executeAction(ActViewBGPat);
    settle(w);
    EXPECT_FALSE(P.isCanvasColorVisible());
    // The tick is read from the action, which has to be updated after the switch for the new state
    // to show.
    form->updateAction(ActViewBGPat);
    EXPECT_TRUE(form->action(ActViewBGPat)->isChecked());
    EXPECT_FALSE(allowed(ActImgCanvasCol)) << "no canvas colour to set while it is hidden";
    form->executeAction(ActViewBGPat);
    settle(w);
    EXPECT_TRUE(P.isCanvasColorVisible());
    // Compared after switching both ways, so neither direction may have recorded an event.
    EXPECT_EQ(events(P), e0);
}
