// The history and the recorder move by the same count: every recorded
// operation adds one undo step and one event, an undo takes one of each away
// and puts the document back as it was, and the redo that follows brings
// the same event bytes back, so that the stream still replays into a new
// document hashing alike after every event.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/Paper_testSupport.h"
#include "document/layerEvents.h"
#include "document/mask2.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/vorsaWrap.h"
#include "rulers/ParallelRuler.h"
#include "support/ReplaySession.h"

namespace {

using SStep = SReplayStep;

// Fixture that lets a test run an operation and check the undo history against the event recorder
// around it. checkSteps does the central work: it runs an operation, undoes it, redoes it, and
// compares the two counts, the document hash and the stream bytes at each stage. Tests that end in
// replay() open a recording, build a starting document, hash those set-up events and then add
// their steps, so the list of hashes grows in the order of the events. Other tests call step()
// directly and look at counts, layers, masks or the flow themselves.
class UndoRecorderStep : public ReplaySessionTest {
protected:
    int32_t undoCount() const { return A->undoMngr()->getUndoCnt(); }
    // Copies the stream from offset 0 up to curLength, so a comparison of two results covers the
    // earlier events as well as the last one. EXPECT is used because the ASSERT macros return
    // without a value and cannot stand in a function that returns one.
    std::vector<uint8_t> streamBytes() const {
        CEventMngr& rec = *A->recorder();
        std::vector<uint8_t> bytes(rec.curLength);
        EXPECT_EQ(rec.readData(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
        return bytes;
    }
    // Runs one undo (redo false) or one redo (redo true) and passes on whether it succeeded. The
    // index starts as the active layer; index, rect and update serve the call and are not read
    // afterwards, so tests judge a step by the counts and the document.
    bool step(bool redo) {
        int32_t index = A->ActiveLayer();
        sRect rect{};
        uint16_t update = 0;
        return redo ? A->eventLayerRedo(flow(), index, rect, update)
                    : A->eventLayerUndo(flow(), index, rect, update);
    }

    // Each step must record one event and one undo step; it is undone and
    // redone at once, each moving both by one, the document hashing as
    // before and after it and the stream holding the same bytes again.
    void checkSteps(const std::vector<SStep>& steps) {
        CEventMngr& rec = *A->recorder();
        for (const SStep& s : steps) {
            SCOPED_TRACE(s.name);
            // Counts and hash are read anew for each step, so the checks are relative. The
            // recorder may already hold set-up events while the history starts out empty; the two
            // numbers need not be equal, they must move alike.
            const uint32_t events = rec.eventCnt;
            const int32_t undos = undoCount();
            const uint64_t before = doc_hash::documentHash(*A);
            // An ASSERT that fails here leaves checkSteps but not the test that called it. The
            // remaining steps are skipped, since they build on the document this one should have
            // left, and the caller has to ask HasFailure() itself.
            ASSERT_TRUE(s.op());
            ASSERT_EQ(rec.eventCnt, events + 1) << "one event";
            ASSERT_EQ(undoCount(), undos + 1) << "one undo step";
            // Both values have to be taken before the undo below: they describe the state the redo
            // must reach again, and the undo takes that state away.
            const uint64_t after = doc_hash::documentHash(*A);
            const std::vector<uint8_t> bytes = streamBytes();

            ASSERT_TRUE(step(false));
            EXPECT_EQ(rec.eventCnt, events);
            EXPECT_EQ(undoCount(), undos);
            EXPECT_EQ(doc_hash::documentHash(*A), before) << "undo puts the document back";
            ASSERT_TRUE(step(true));
            EXPECT_EQ(rec.eventCnt, events + 1);
            EXPECT_EQ(undoCount(), undos + 1);
            EXPECT_EQ(doc_hash::documentHash(*A), after) << "redo makes the change again";
            EXPECT_EQ(streamBytes(), bytes) << "redo brings back the same event";
            // Pushed once for a step although the operation was done, undone and redone: the net
            // result in the stream is one event, so one hash and one name keep both lists in line
            // with it. Pushing after the undo, or twice, would shift the hashes of later events.
            hashes.push_back(after);
            names.push_back(s.name);
        }
    }

    // The flow alpha of layer filled with a small ramp in box, as a text
    // drawn there leaves it.
    bool drawAlpha(int32_t layer, const sBox& box) {
        // SetFlow has to come first, as the alpha written below belongs to the flow. If the flow
        // did not take the layer, or has no alpha, the false returned here ends the caller's &&
        // before the selection is tried.
        TFlowImage& fl = *flow();
        A->SetFlow(fl, layer, false);
        if (fl.m_layerIdx != layer || !fl.m_alpha) return false;
        // What an earlier drawing left in the alpha would widen the used box, so it is cleared
        // first. With an empty box the loops below write nothing, and the result is a cleared
        // alpha and still true.
        fl.clearAlpha();
        for (int32_t y = box.y; y < box.y + box.h; ++y)
            for (int32_t x = box.x; x < box.x + box.w; ++x)
                *fl.m_alpha->seek(x, y) = uint8_t(40 + x * 5 + y * 3);
        return true;
    }
};

TEST_F(UndoRecorderStep, everyOperationMovesHistoryAndRecorderTogether) {
    openRecording("steps", 48, 32, kSetUp, kSetUp);
    // The event count just after opening marks where the set-up begins; hashEventsSince gets it
    // below, so that the set-up events are accounted for before the steps add theirs.
    const uint32_t opened = A->recorder()->eventCnt;
    ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 48, 32, LM_STD, 255, true, true));
    ASSERT_TRUE(A->eventFillRect(flow(), 1, sFPos{4, 5}, sFPos{30, 20}, false, true));
    // This layer is 40 by 30 on a paper of 48 by 32, with another mode and opacity than layer 1,
    // so the steps below also meet a layer that does not cover the paper.
    ASSERT_TRUE(A->eventLayerAdd(flow(), 2, 40, 30, LM_MUL, 200, true, true));
    ASSERT_TRUE(A->eventFillEllipse(flow(), 2, 1, sFPos{10, 3}, sFPos{36, 26}, true, true));
    // The selection shown and enabled from here on: undo gives back masks,
    // not whether they are shown.
    ASSERT_TRUE(A->eventSelectRect(flow(), 2, sFPos{1, 1}, sFPos{9, 9}, matNew, true));
    // The set-up is hashed before the steps run because checkSteps appends its hashes behind
    // these. The history is then emptied, but the set-up events have to stay in the stream: a
    // replay starts from a new document and needs them to get this far.
    hashEventsSince(opened, kSetUp);
    A->disposeUndoAll();
    // The steps run in order on one document and lean on one another. The set-up leaves layers 0
    // to 2; the copy step makes a fourth, which is why the mask fill and the combine can name
    // index 3. Moving or dropping a step can make a later index wrong.
    checkSteps({
        {"fill all", [&] { return A->eventFillAll(flow(), 0, 0x00335577u, true, true); }},
        {"opacity", [&] { return A->EventLayerTrans(1, 140, true); }},
        {"mode", [&] { return A->EventLayerMode(1, LM_SCR, true); }},
        {"visible", [&] { return A->EventLayerVisible(2, false, true); }},
        {"visible again", [&] { return A->EventLayerVisible(2, true, true); }},
        {"lock by index", [&] { return A->eventLayerMaskProtected(1, 1, true); }},
        {"lock of the active layer",
         [&] {
             // The -1 below means the active layer, so layer 2 is made active first. This happens
             // inside the step, after the counts were read: had the activation recorded an event
             // of its own, the one-event check would fail.
             A->EventLayerActive(flow(), 2);
             return A->eventLayerMaskProtected(-1, 1, true);
         }},
        {"lock of the active layer toggled", [&] { return A->eventLayerMaskProtected(-1, -1, true); }},
        {"name", [&] { return A->eventLayerName(flow(), 1, "線画", true); }},
        {"clip", [&] { return A->eventLayerClipping(2, true); }},
        {"copy", [&] { return A->eventLayerCopy(flow(), 1, true); }},
        {"insert", [&] { return A->EventLayerInsert(flow(), 2, 0, true); }},
        {"move", [&] { return A->eventLayerMove(flow(), 1, 3, -2, true); }},
        {"flip", [&] { return A->eventLayerCmd(flow(), 1, udcnCmdFlipLR, true); }},
        {"select rect",
         [&] {
             return A->eventSelectRect(flow(), 2, sFPos{3, 3}, sFPos{20, 18}, matNew, true);
         }},
        {"select ellipse",
         [&] {
             return A->eventSelectEllipse(flow(), 2, 1, sFPos{5, 5}, sFPos{25, 20}, matAdd, true, true);
         }},
        {"select text",
         [&] {
             // Drawing the alpha and selecting from it form one step, because the selection uses
             // the alpha up. The drawing goes straight into the flow and records nothing, so the
             // one event counted is that of eventSelectText.
             return drawAlpha(2, sBox{6, 4, 11, 7}) && A->eventSelectText(flow(), 2, matNew, true);
         }},
        {"select text added",
         [&] {
             // The ramp stays within a byte here: its largest value, at x 28 and y 19, is 40 + 140
             // + 57 = 237.
             return drawAlpha(2, sBox{20, 12, 9, 8}) && A->eventSelectText(flow(), 2, matAdd, true);
         }},
        {"select invert", [&] { return A->eventSelectInvert(flow(), 2, true); }},
        {"select all", [&] { return A->eventSelectAll(flow(), 2, true); }},
        {"mask fill", [&] { return A->eventLayerMaskFill(flow(), 3, 90, true); }},
        {"combine lower", [&] { return A->EventLayerCombLower(flow(), 3, true); }},
        {"clear", [&] { return A->EventLayerClear(flow(), 1, true); }},
        {"delete", [&] { return A->EventLayerDelete(flow(), 1, true); }},
    });
    // A failed step leaves the stream or the hashes incomplete, and a replay would then only add
    // follow-on mismatches to the real failure.
    if (HasFailure()) return;
    replay();
}

// One long chain over layers 0 to 2, in which many steps prepare the next: a group is made before
// it is hidden and moved, masks are duplicated before they are reordered and bound, and sets are
// created before they are inserted, merged and deleted. A new step belongs where the indices used
// after it still hold.
TEST_F(UndoRecorderStep, layerListGroupsSetsAndMasksMoveTogether) {
    openRecording("more", 40, 30, kSetUp, kSetUp);
    const uint32_t opened = A->recorder()->eventCnt;
    ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 40, 30, LM_STD, 255, true, true));
    ASSERT_TRUE(A->eventLayerAdd(flow(), 2, 40, 30, LM_STD, 255, true, true));
    ASSERT_TRUE(A->eventFillRect(flow(), 2, sFPos{1, 1}, sFPos{30, 25}, true, true));
    ASSERT_TRUE(A->eventFillEllipse(flow(), 1, 1, sFPos{3, 3}, sFPos{25, 18}, true, true));
    ASSERT_TRUE(A->eventSelectRect(flow(), 2, sFPos{3, 3}, sFPos{20, 18}, matNew, true));
    hashEventsSince(opened, kSetUp);
    A->disposeUndoAll();
    // The operations are lambdas, so getActiveMaskIndex() and topSetEnd() are evaluated when their
    // step runs and not while this table is built. That matters because earlier steps change which
    // mask is active and where the top set ends; an index fetched in advance would name another
    // mask or layer.
    checkSteps({
        {"group in", [&] { return A->eventLayerGroup(flow(), 2, true, true); }},
        {"group visible", [&] { return A->eventLayerGroupVisible(1, 2, false, true); }},
        {"group visible again", [&] { return A->eventLayerGroupVisible(1, 2, true, true); }},
        {"group move",
         [&] {
             return A->eventLayerGroupMove(flow(), 1, 2, TPoint{2, 1}, true);
         }},
        {"group out", [&] { return A->eventLayerGroup(flow(), 2, false, true); }},
        {"polygon",
         [&] {
             // The points live in the lambda, so they are there for as long as the call runs; the
             // 3 passed with them has to match the size of the array.
             const sFPos pts[3] = {{1, 1}, {30, 5}, {10, 25}};
             return A->eventSelectPolygon(flow(), 2, pts, 3, matSub, false, true);
         }},
        {"mask name", [&] { return A->eventSelectName(flow(), 2, A->getActiveMaskIndex(), "範囲", true); }},
        {"mask duplicate", [&] { return A->eventSelectDuplicate(flow(), 2, -1, true); }},
        {"mask move", [&] { return A->eventMoveActiveMask(2, -1, true); }},
        {"inflate", [&] { return A->eventSelectInflate2(flow(), 2, -1, true, true); }},
        {"expand", [&] { return A->eventSelectExpand(A->getActiveMaskIndex(), 2, 0, true); }},
        {"contract", [&] { return A->eventSelectContract(A->getActiveMaskIndex(), 1, 0, true); }},
        {"mask hidden", [&] { return A->eventMaskVisible(false, true); }},
        {"mask shown", [&] { return A->eventMaskVisible(true, true); }},
        {"split", [&] { return A->eventSelectSplitLayer(flow(), 2, -1, 1, true, true); }},
        {"from layer", [&] { return A->eventSelectFromLayer(flow(), 1, -1, mlcMask, matNew, true); }},
        // Undo of a bind or a reorder leaves the mask it touched active:
        // that one is made active first, so the document before compares.
        {"activate the bind's target", [&] { return A->eventSelectActivate(flow(), 2, 0, true); }},
        {"bind", [&] { return A->eventSelectBind(flow(), 2, 0, A->getActiveMaskIndex(), matAdd, true); }},
        {"activate the mask to move", [&] { return A->eventSelectActivate(flow(), 2, 1, true); }},
        {"activate the mask to move", [&] { return A->eventSelectActivate(flow(), 2, 1, true); }},
        {"mask order", [&] { return A->eventSelectMove(flow(), 2, 0, 1, true); }},
        {"mask activate", [&] { return A->eventSelectActivate(flow(), 2, 1, true); }},
        {"mask cut outside", [&] { return A->eventSelectCutOutside(flow(), 2, 1, true); }},
        {"mask insert", [&] { return A->eventSelectInsert(flow(), 2, -1, true); }},
        {"mask remove", [&] { return A->eventSelectRemove(flow(), 2, -1, true); }},
        {"copy layer mask", [&] { return A->eventSelectCopyLayerMask(flow(), 2, -1, true); }},
        {"mask delete", [&] { return A->eventSelectDelete(flow(), 2, true); }},
        {"flood fill",
         [&] {
             return A->eventFloodFill(flow(), 1, sPos{5, 5}, false, false, true);
         }},
        {"magic wand",
         [&] {
             return A->eventMagicWand2(flow(), 2, sPos{8, 8}, matNew, true, true);
         }},
        {"link", [&] { return A->eventLayerLink(1, 2, true); }},
        {"link move",
         [&] {
             // This needs the link made by the step before it. The unlink step after it is the
             // same call with the same arguments as the link step, so what that call does depends
             // on whether the layers are linked already, and the order of the three matters.
             return A->eventLayerLinkMove(flow(), 1, TPoint{1, 1}, true);
         }},
        {"unlink", [&] { return A->eventLayerLink(1, 2, true); }},
        {"property",
         [&] {
             // X and Y are filled with the layer's present position, and LOV_POSITION is not among
             // the flags, so this step asks for no move. Changes that also move a layer are
             // covered by the set marker test further down.
             TLayerOptionValue v;
             const CLayerData* l = A->getLayerData(2);
             v.X = int16_t(l->viewPos.x);
             v.Y = int16_t(l->viewPos.y);
             v.Name = "props";
             v.LayerMode = LM_ADD;
             v.Opaque = 99;
             v.SheetColor.SheetColor = lscGreen;
             v.Dither = false;
             return A->eventLayerProperty(
                 2, v, LOV_NAME | LOV_MODE | LOV_OPACITY | LOV_SHEET_COLOR | LOV_DITHER, true);
         }},
        {"opacities",
         [&] {
             return A->EventMultipleLayersOpacity({1, 2}, 60, true);
         }},
        {"locks",
         [&] {
             return A->EventMultipleLayersMaskProtect({0, 1}, true, true);
         }},
        {"clipping", [&] { return A->EventMultipleLayersClipping({2}, true, true); }},
        {"release clip", [&] { return A->eventReleaseClippingGroup(2, true); }},
        {"visibles",
         [&] {
             // The backup is read inside the step, right before the change, because the group and
             // visibility steps above have altered the layers since the table was built. Fetched
             // earlier, it could hand undo a state the document was not in.
             std::vector<uint8_t> flags = {0, 1, 1};
             std::vector<uint8_t> backup;
             A->GetVisibleBackup(backup);
             return A->EventLayersVisible(false, flags, backup, true);
         }},
        {"show all", [&] { return A->eventLayerVisAll(0, true, true); }},
        {"only", [&] { return A->eventLayerVisOnly(1, true); }},
        {"show all again", [&] { return A->eventLayerVisAll(0, true, true); }},
        {"mask fill", [&] { return A->eventLayerMaskFill(flow(), 2, 90, true); }},
        {"mask nega", [&] { return A->eventLayerMaskNega(flow(), 2, true); }},
        {"cut outside", [&] { return A->eventLayerCutOutside(flow(), 2, true); }},
        {"move ex", [&] { return A->eventLayerMoveEx(flow(), 2, 3, -4, 5, 0, true); }},
        {"move ex2", [&] { return A->eventLayerMoveEx2(flow(), 2, 2, 2, false, true); }},
        {"quarter turn", [&] { return A->eventLayerRotate90(flow(), 1, true, true); }},
        {"bind below", [&] { return A->eventLayerBindBelowEx(flow(), 2, A->LayerBindVersion(), true); }},
        {"set", [&] { return A->eventLayersetCreate(1, LM_STD, "フォルダ", true); }},
        {"set from layers",
         [&] { return A->eventLayersetCreateFromSelectedLayers(0, LM_STD, "まとめ", {0}, true); }},
        {"duplicate set", [&] { return A->eventLayersetDuplicate(topSetEnd(), true, true); }},
        {"set insert", [&] { return A->eventLayersetInsert(topSetEnd(), 0, true); }},
        {"set merge", [&] { return A->eventLayersetMerge(topSetEnd(), A->LayerBindVersion(), true); }},
        {"set delete", [&] { return A->eventLayersetDelete(topSetEnd(), true); }},
        {"paper colour",
         [&] {
             // No result of this call is used, so the lambda reports true by itself. Whether the
             // colour change was recorded shows in the event and undo counts that checkSteps
             // compares next.
             A->EventEditPC(0x00E0D0C0u, true);
             return true;
         }},
        {"dither", [&] { return A->eventLayerDither(0, true, 77, true); }},
        {"merge visible",
         [&] { return A->eventAllVisibleLayerMerge(flow(), true, A->LayerBindVersion(), true); }},
    });
    if (HasFailure()) return;
    replay();
}

// Operations on several layers or on the whole paper, with pastes from images that belong to no
// layer. The image and the mask are made before the table and captured by reference, so they have
// to live until checkSteps is done.
TEST_F(UndoRecorderStep, canvasSeveralLayersPastesAndMergesMoveTogether) {
    std::unique_ptr<TMTC> image = std::make_unique<TMTC>(20, 14);
    for (int32_t y = 0; y < 14; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            // Opaque pixels with a different pattern in each colour byte, so flips and turns show
            // up. None spills into its neighbour: x * 9 reaches 171, y * 5 reaches 65 and x ^ y at
            // most 31. The last pixel, x 19 and y 13, is 0xFFAB411E.
            const uint32_t px = 0xFF000000u | uint32_t(x * 9) << 16 | uint32_t(y * 5) << 8 | uint32_t(x ^ y);
            // Copying the four bytes works whatever pointer type seek returns and needs no cast.
            std::memcpy(image->seek(x, y), &px, 4);
        }
    // The 1 added in the fill below keeps every mask pixel above zero, so the whole 12 by 9 area
    // counts as covered. Values run from 1 at the origin to 1 + 77 + 104 = 182 at the last pixel;
    // the modulo does not come into play at this size.
    TChannel mask(12, 9);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 12; ++x) *mask.seek(x, y) = uint8_t(1 + (x * 7 + y * 13) % 250);
    openRecording("canvas", 40, 30, kSetUp, kSetUp);
    const uint32_t opened = A->recorder()->eventCnt;
    for (int32_t i = 1; i <= 3; ++i)
        ASSERT_TRUE(A->eventLayerAdd(flow(), i, 40, 30, LM_STD, 255, true, true));
    ASSERT_TRUE(A->eventFillRect(flow(), 1, sFPos{1, 1}, sFPos{30, 25}, true, true));
    ASSERT_TRUE(A->eventFillEllipse(flow(), 2, 1, sFPos{3, 3}, sFPos{25, 18}, true, true));
    ASSERT_TRUE(A->eventFillRect(flow(), 3, sFPos{10, 4}, sFPos{36, 28}, true, true));
    ASSERT_TRUE(A->eventSelectRect(flow(), 2, sFPos{3, 3}, sFPos{20, 18}, matNew, true));
    hashEventsSince(opened, kSetUp);
    A->disposeUndoAll();
    // The steps that change the paper come near the end because they alter the size everything
    // before them relies on. The duplicate, insert and delete steps also belong together: the
    // layers 3 and 4 that are deleted exist as a pair thanks to the duplicates made just before.
    checkSteps({
        {"nega", [&] { return A->eventLayerNega(flow(), 1, true); }},
        {"half turn", [&] { return A->eventLayerRot180(flow(), 2, true); }},
        {"visible layers flipped", [&] { return A->eventVisLayerCmd(flow(), udcnCmdVisFlipLR, true); }},
        {"all layers flipped", [&] { return A->eventAllLayerCmd(flow(), udcnCmdVisFlipTB, true); }},
        {"turned", [&] { return A->eventLayerRotate2(flow(), 3, 0.5f, true); }},
        {"zoomed", [&] { return A->eventLayerZoom2(flow(), 2, 30, 20, true); }},
        {"selected area moved",
         [&] {
             return A->eventLayerSelectMoveEx(flow(), 1, -1, 0, TPoint{2, 3}, true);
         }},
        {"deleted in mask", [&] { return A->eventLayerDeleteWithMaskEx(2, true); }},
        {"layers moved",
         [&] {
             return A->EventMultipleLayersMove(flow(), {1, 2}, 3, -2, false, true);
         }},
        {"layers flipped",
         [&] {
             return A->EventMultipleLayersFlipHorizontally({1, 3}, true);
         }},
        {"layers turned", [&] { return A->EventMultipleLayersRotate90({2}, true); }},
        {"layers duplicated",
         [&] {
             return A->EventMultipleLayersDuplicate(flow(), {1, 2}, true);
         }},
        {"layers inserted",
         [&] {
             return A->EventMultipleLayersInsert(flow(), {1, 2}, 4, true);
         }},
        {"layers deleted",
         [&] {
             return A->EventMultipleLayersDelete(flow(), {3, 4}, true);
         }},
        {"paste into", [&] { return A->eventLayerPaste(flow(), 1, *image, nullptr, "", true); }},
        {"paste new",
         [&] {
             // The header gives the new layer its mode, opacity and position; its other fields
             // keep their defaults. It is a local passed by address, so it is valid for the length
             // of this call. The caption test pastes with a null header instead.
             SQlyHeader hdr;
             hdr.layerMode = LM_MUL;
             hdr.opacity = 180;
             hdr.viewPos = TPoint{2, 3};
             return A->eventPasteNewLayer(flow(), *image, &hdr, "貼り込み", true);
         }},
        {"paste mask",
         [&] {
             return A->eventPasteMask(1, &mask, TPoint{-4, -3}, "貼付", true);
         }},
        {"cut layer", [&] { return A->eventEditCutLayer(flow(), 2, -1, true); }},
        {"clip", [&] { return A->eventLayerClipping(2, true); }},
        {"clip bound", [&] { return A->eventBindClippingGroupEx(1, A->LayerBindVersion(), true); }},
        {"turn the paper", [&] { return A->EventEditRotate(flow(), true, true); }},
        {"resize", [&] { return A->eventEditResize2(flow(), 36, 44, 4, 0, true); }},
        {"crop",
         [&] {
             // The box fits the 36 by 44 paper left by the resize: it ends at x 28 and y 33. The
             // resolution step after it takes the cropped 26 by 30 to 39 by 45, a factor of 1.5
             // both ways, so a change to this box changes that ratio too.
             return A->eventEditCrop2(flow(), 1, sBox{2, 3, 26, 30}, true, 0);
         }},
        {"resolution", [&] { return A->eventEditResolutionHQ3(flow(), 39, 45, 0, false, true); }},
        {"merge all", [&] { return A->eventBindLayerAll(flow(), 0, A->LayerBindVersion(), true); }},
    });
    if (HasFailure()) return;
    replay();
}

// Whole layers pasted, then groups, links and sets over the layers this leaves. Layers 2 and 3 are
// filled in the set-up because they are the ones the first step copies and pastes.
TEST_F(UndoRecorderStep, rulersPastesGroupsAndSetsMoveTogether) {
    openRecording("groups", 40, 30, kSetUp, kSetUp);
    const uint32_t opened = A->recorder()->eventCnt;
    for (int32_t i = 1; i <= 3; ++i)
        ASSERT_TRUE(A->eventLayerAdd(flow(), i, 40, 30, LM_STD, 255, true, true));
    ASSERT_TRUE(A->eventFillRect(flow(), 2, sFPos{1, 1}, sFPos{30, 25}, true, true));
    ASSERT_TRUE(A->eventFillEllipse(flow(), 3, 1, sFPos{3, 3}, sFPos{25, 18}, true, true));
    ASSERT_TRUE(A->eventSelectRect(flow(), 2, sFPos{3, 3}, sFPos{20, 18}, matNew, true));
    hashEventsSince(opened, kSetUp);
    A->disposeUndoAll();
    // Declared outside the table because the step passes this vector itself and not a copy; a
    // vector of unique_ptr cannot be copied.
    std::vector<std::unique_ptr<CLayerData>> paste;
    auto copyOf = [&](int32_t index) -> std::unique_ptr<CLayerData> {
        const CLayerData& src = *A->getLayerData(index);
        auto l = std::make_unique<CLayerData>(0, false);
        // createLayer runs before copy, and copy is skipped if it fails. A failure in either gives
        // null instead of a half-filled layer, which the step tests before it pastes.
        if (!l->createLayer(src) || !l->copy(src)) return nullptr;
        return l;
    };
    checkSteps({
        {"layers pasted",
         [&] {
             // The copies are made inside the step, from layers 2 and 3 as they are at that
             // moment. They are free-standing CLayerData objects, so making them adds no event;
             // the paste alone has to account for the one that is counted.
             paste.clear();
             paste.push_back(copyOf(2));
             paste.push_back(copyOf(3));
             // Both copies are tested before the call, so a failed copy fails the step here and no
             // null layer is handed on.
             return paste[0] && paste[1] && A->EventPasteLayers(paste, 1, true);
         }},
        {"group in", [&] { return A->eventLayerGroup(flow(), 2, true, true); }},
        {"group selected area moved",
         [&] {
             return A->eventLayerGroupSelectMove(flow(), 1, -1, 2, TPoint{1, 2}, true);
         }},
        {"group inserted", [&] { return A->eventLayerGroupInsert(flow(), 1, 2, 4, true); }},
        {"group head deleted", [&] { return A->eventLayerGroupDelete(flow(), 3, true); }},
        {"group again", [&] { return A->eventLayerGroup(flow(), 1, true, true); }},
        {"group bound", [&] { return A->eventLayerGroupBind(flow(), 0, 2, true); }},
        {"link", [&] { return A->eventLayerLink(1, 2, true); }},
        {"linked selected area moved",
         [&] {
             return A->eventLayerLinkSelectMove(flow(), 1, -1, TPoint{-1, 1}, true);
         }},
        {"set from layers",
         [&] {
             return A->eventLayersetCreateFromSelectedLayers(1, LM_STD, "組", {1, 2}, true);
         }},
        {"dropped into the set", [&] { return A->EventMultipleLayersDrop(flow(), {0}, topSetEnd(), true); }},
        {"selected from the set", [&] { return A->eventSelectFromLayerset(flow(), topSetEnd(), -1, true); }},
    });
    if (HasFailure()) return;
    replay();
}

// Rulers are not replayed yet: the counts only.
TEST_F(UndoRecorderStep, aPastedRulerMovesTogether) {
    // There is no replay() at the end, so the set-up events need no hashing and the count after
    // opening is not kept. checkSteps still compares the hash and the stream bytes around the undo
    // and the redo.
    openRecording("ruler", 40, 30, kSetUp, kSetUp);
    A->disposeUndoAll();
    checkSteps({
        {"ruler pasted",
         [&] {
             // The ruler is made inside the step because its ownership moves into the call; one
             // made outside the lambda would be gone after a single use.
             auto ruler = std::make_unique<TParallelData>(false);
             ruler->setRulerType(TRulerType(4));
             ruler->setTitle("P");
             return A->eventPasteNewRuler(0, std::move(ruler), true);
         }},
    });
}

// The select-text packet as the record table lays it out: group 13 code
// 17, the layer and its image size, kind 3, the combine mode, the used box
// of the alpha with its bytes packed, padded to an even length.
std::vector<uint8_t> selectTextPacket(uint16_t layer, int32_t w, int32_t h, uint8_t mode, const sBox& box,
                                      const std::vector<uint8_t>& raw) {
    // The buffer starts out null with no capacity, so vdllCompress allocates it and the caller
    // owns it. The bytes are copied into a vector before std::free releases them.
    uint8_t* buf = nullptr;
    uint32_t cap = 0;
    const uint32_t n = vdllCompress(raw.data(), uint32_t(raw.size()), buf, cap);
    std::vector<uint8_t> packed(buf, buf + n);
    std::free(buf);
    std::vector<uint8_t> out = {EVG_ALPHA, 17};
    // Writes the low byte first: 300, which is 0x012C, becomes 2C 01. Bits above the sixteenth are
    // dropped, so larger values have to go through u32.
    auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    // The low half goes first and each half is written low byte first, so a width of 40 becomes 28
    // 00 00 00.
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u16(layer);
    u16(0);
    u32(uint32_t(w));
    u32(uint32_t(h));
    u32(0);
    u32(0);
    out.insert(out.end(), {3, mode, 0, 0});
    u16(0);
    for (int32_t v : {box.x, box.y, box.w, box.h}) u32(uint32_t(v));
    // Three lengths in a row: the packed size rounded up to even, the size before packing and the
    // exact packed size. With 7 packed bytes the first is 8, the last is 7, and one zero byte is
    // added behind the data at the end.
    u32(evRoundEven(n));
    u32(uint32_t(raw.size()));
    u32(n);
    // Guards the layout above: after group and code come 4 bytes for the layer, 16 for the sizes
    // and zeros, 4 for kind and mode, 2 of padding, 16 for the box and 12 for the lengths, which
    // makes 54.
    EXPECT_EQ(out.size(), 2 + 54u);
    out.insert(out.end(), packed.begin(), packed.end());
    if (n % 2) out.push_back(0);
    return out;
}

// Checks the recorded bytes themselves against a packet built independently by selectTextPacket,
// for three combine modes, and then replays them. The comparisons of other tests would not notice
// a field that is written and read back wrongly in the same way.
TEST_F(UndoRecorderStep, selectTextRecordsItsAlphaAndMode) {
    openRecording("text", 40, 30, kSetUp, kSetUp);
    const uint32_t opened = A->recorder()->eventCnt;
    ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 40, 30, LM_STD, 255, true, true));
    // The subtracting and intersecting rows need a selection to work on, so one is made before
    // them.
    ASSERT_TRUE(A->eventSelectRect(flow(), 1, sFPos{2, 2}, sFPos{14, 12}, matNew, true));
    hashEventsSince(opened, kSetUp);
    // The first box partly overlaps the selection from 2,2 to 14,12, the second reaches beyond it
    // to the right and below, and the third lies apart from it in the lower right corner, ending
    // exactly at the paper's 40 by 30.
    struct {
        eMaskAddType mode;
        sBox box;
    } rows[] = {{matSub, {8, 6, 10, 9}}, {matAnd, {3, 3, 20, 20}}, {matAdd, {30, 25, 10, 5}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.mode));
        // The bytes drawAlpha will write, row by row, with the same formula; the two must be kept
        // alike. In the third box the sum passes 255 and wraps, from 265, stored as 9, to 322,
        // stored as 66. No pixel in the three boxes becomes zero, so the used box that is recorded
        // equals the box drawn.
        std::vector<uint8_t> raw;
        for (int32_t y = r.box.y; y < r.box.y + r.box.h; ++y)
            for (int32_t x = r.box.x; x < r.box.x + r.box.w; ++x) raw.push_back(uint8_t(40 + x * 5 + y * 3));
        recordSteps({{"select text",
                      [&] { return drawAlpha(1, r.box) && A->eventSelectText(flow(), 1, r.mode, true); }}});
        // findRect wants a place for its result, but only its answer counts here: false means that
        // nothing is left in the alpha.
        sRect used{};
        EXPECT_FALSE(flow()->m_alpha->findRect(used)) << "the alpha is cleared";
        const std::vector<uint8_t> want = selectTextPacket(1, 40, 30, uint8_t(r.mode), r.box, raw);
        const std::vector<uint8_t> bytes = streamBytes();
        // Without this check the subtraction below could point before the start of the stream,
        // which is undefined for iterators.
        ASSERT_GE(bytes.size(), want.size());
        // Only the tail is compared, because the set-up and the earlier rows stand before it. This
        // relies on the packet being the last thing in the stream.
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - std::ptrdiff_t(want.size()), bytes.end()), want);
    }
    if (HasFailure()) return;
    // The replay makes the same selections with the recorded modes, whatever
    // keys are held meanwhile.
    replay();
}

// A step whose layer went away outside the history is dropped together with
// its event; the recorder's counts stay those of the history.
TEST_F(UndoRecorderStep, aDroppedStepTakesItsEventOffTheRecorder) {
    openRecording("dropped", 40, 30, kSetUp, kSetUp);
    ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 40, 30, LM_STD, 255, true, true));
    ASSERT_TRUE(A->eventLayerAdd(flow(), 2, 40, 30, LM_STD, 255, true, true));
    CEventMngr& rec = *A->recorder();
    ASSERT_TRUE(A->EventLayerTrans(1, 20, true));
    ASSERT_TRUE(A->EventLayerTrans(2, 10, true));
    // Both counts are taken after the two opacity steps. From here the recorder goes to events - 1
    // when the step of layer 2 is dropped, to events - 2 when the step of layer 1 is undone, and
    // back to events - 1 when that one is redone.
    const uint32_t events = rec.eventCnt;
    const int32_t undos = undoCount();
    // Deletes straight from the layer list and not through an event method, so the top step of the
    // history now refers to a layer that is gone. The counts were read before this and still
    // describe the history with that step in it.
    A->layers().deleteLayer(2);
    EXPECT_FALSE(step(false));
    EXPECT_EQ(undoCount(), undos - 1);
    EXPECT_EQ(rec.eventCnt, events - 1);
    // A dropped step must not wait on the redo side: its layer is missing, so a redo could not
    // carry it out, and an event kept there alone would put the two sides out of step.
    EXPECT_EQ(A->undoMngr()->getRedoCnt(), 0);
    EXPECT_EQ(rec.getRedoCnt(), 0);
    EXPECT_FALSE(step(true)) << "nothing to redo on either side";
    EXPECT_EQ(rec.eventCnt, events - 1);
    // The step before it undoes with its own event.
    ASSERT_TRUE(step(false));
    EXPECT_EQ(A->getLayerData(1)->Opacity(), 255);
    EXPECT_EQ(rec.eventCnt, events - 2);
    EXPECT_EQ(undoCount(), undos - 2);
    ASSERT_TRUE(step(true));
    EXPECT_EQ(A->getLayerData(1)->Opacity(), 20);
    EXPECT_EQ(rec.eventCnt, events - 1);
}

// A packet laid out by hand from the record table plays as the selection of
// its alpha; a combine mode the player does not know changes nothing.
TEST_F(UndoRecorderStep, aHandBuiltSelectTextPacketPlays) {
    const sBox box{2, 3, 6, 5};
    std::vector<uint8_t> raw;
    for (int32_t y = box.y; y < box.y + box.h; ++y)
        for (int32_t x = box.x; x < box.x + box.w; ++x) raw.push_back(uint8_t(40 + x * 5 + y * 3));
    // One mode the player knows and one it does not. The packets are otherwise the same, so the
    // difference in outcome comes from the mode byte.
    for (uint8_t mode : {uint8_t(matNew), uint8_t(9)}) {
        SCOPED_TRACE(int(mode));
        // Each mode gets a new document, so the selection made by the first packet cannot be
        // mistaken for an effect of the second.
        A = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
        ASSERT_TRUE(A->LayerCreate("packet", flow(), 32, 24));
        ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 32, 24, LM_STD, 255, true, false));
        // The pixel check at the end reads the active mask through a pointer, so its presence is
        // made sure of before anything is played.
        ASSERT_TRUE(A->masks() && A->masks()->hasActiveMask());
        const uint64_t before = doc_hash::documentHash(*A);
        loadStream(*A, selectTextPacket(1, 32, 24, mode, box, raw));
        const SPlayDriverResult res = playAll(*A->recorder());
        // The refused packet must fail the playback and leave the hash as it was. There is no new
        // mask to look at, so the pixel check is skipped.
        if (mode == 9) {
            EXPECT_FALSE(res.ok);
            EXPECT_EQ(doc_hash::documentHash(*A), before);
            continue;
        }
        ASSERT_TRUE(res.ok);
        const CMaskData& m = *A->masks()->getActiveMask();
        ASSERT_TRUE(m.maskTC);
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                const bool in = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
                // Inside the box the mask must hold the ramp itself and not just on or off: 59 at
                // 2,3 and 96 at 7,7. Outside it must be zero over the whole 32 by 24, which also
                // catches a box placed wrongly.
                const uint8_t want = in ? uint8_t(40 + x * 5 + y * 3) : 0;
                ASSERT_EQ(m.maskTC->getColor(x, y), want) << x << "," << y;
            }
    }
}

// Three ways for a text selection to be turned down. The alpha must be cleared in these cases too,
// or the next text selection would start with pixels of the refused one.
TEST_F(UndoRecorderStep, refusedSelectTextLeavesNoStepAndNoEvent) {
    openRecording("refused", 40, 30, kSetUp, kSetUp);
    ASSERT_TRUE(A->eventSelectRect(flow(), 0, sFPos{2, 2}, sFPos{14, 12}, matNew, true));
    const uint32_t events = A->recorder()->eventCnt;
    const int32_t undos = undoCount();
    const uint64_t before = doc_hash::documentHash(*A);
    struct {
        const char* name;
        std::function<bool()> op;
    } cases[] = {
        {"nothing drawn",
         [&] {
             // An empty box leaves the alpha cleared, and drawAlpha still returns true, so it is
             // eventSelectText that has to refuse.
             return drawAlpha(0, sBox{0, 0, 0, 0}) && A->eventSelectText(flow(), 0, matNew, true);
         }},
        {"no such layer",
         [&] {
             // The alpha is drawn for layer 0, which exists, while the selection names layer 7,
             // which this one-layer document does not have.
             return drawAlpha(0, sBox{1, 1, 4, 4}) && A->eventSelectText(flow(), 7, matNew, true);
         }},
        {"no such mode",
         [&] {
             return drawAlpha(0, sBox{1, 1, 4, 4}) && A->eventSelectText(flow(), 0, eMaskAddType(9), true);
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.op());
        EXPECT_EQ(A->recorder()->eventCnt, events);
        EXPECT_EQ(undoCount(), undos);
        EXPECT_EQ(doc_hash::documentHash(*A), before);
        sRect used{};
        EXPECT_FALSE(flow()->m_alpha->findRect(used)) << "the alpha is cleared on the way out";
    }
}

// What the document cannot do is refused with nothing changed: no event,
// no undo step, the same document, and the history still in step.
TEST_F(UndoRecorderStep, refusedLayerOperationsLeaveHistoryAndRecorderAlone) {
    openRecording("refused layers", 40, 30, kSetUp, kSetUp);
    // A set holding the only layer: begin marker 0, layer 1, end marker 2.
    ASSERT_TRUE(A->eventLayersetCreateFromSelectedLayers(0, LM_STD, "set", {0}, true));
    ASSERT_EQ(A->getLayerCount(), 3);
    const uint32_t events = A->recorder()->eventCnt;
    // The recorder keeps an undo count of its own, compared apart from its event count, so a
    // refusal that left a stray entry on one side would show.
    const int32_t undos = undoCount(), recUndos = A->recorder()->getUndoCnt();
    const uint64_t before = doc_hash::documentHash(*A);
    // With three entries in the list, deleting the set that ends at 2 would leave no layer, an
    // insert from 1 to 1 would move nothing, and 9 lies far beyond the top. None of these may
    // reach the recorder, since a replay would be given an event that changes nothing or cannot be
    // played.
    struct {
        const char* name;
        std::function<bool()> op;
    } cases[] = {
        {"the set of every layer deleted", [&] { return A->eventLayersetDelete(2, true); }},
        {"a layer inserted at its own place", [&] { return A->EventLayerInsert(flow(), 1, 1, true); }},
        {"the top layer inserted past the top", [&] { return A->EventLayerInsert(flow(), 2, 9, true); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.op());
        EXPECT_EQ(A->recorder()->eventCnt, events);
        EXPECT_EQ(undoCount(), undos);
        EXPECT_EQ(A->recorder()->getUndoCnt(), recUndos);
        EXPECT_EQ(doc_hash::documentHash(*A), before);
    }
    // The history still takes back what was done.
    ASSERT_TRUE(step(false));
    EXPECT_EQ(A->getLayerCount(), 1);
}

// A set's two markers share its mode, opacity and clipping: changing one
// changes both, so an undo must take both back and a redo make both again,
// or the drawing keeps on its partner a change its replay never saw.
TEST_F(UndoRecorderStep, aSetsMarkersStepBackAndForthTogether) {
    openRecording("markers", 40, 30, kSetUp, kSetUp);
    const uint32_t opened = A->recorder()->eventCnt;
    ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 40, 30, LM_STD, 255, true, true));
    ASSERT_TRUE(A->eventLayerAdd(flow(), 2, 40, 30, LM_STD, 255, true, true));
    ASSERT_TRUE(A->eventFillRect(flow(), 1, sFPos{2, 2}, sFPos{30, 20}, false, true));
    // Layer 0, a set of layer 1 (begin 1, layer 2, end 3), layer 4.
    ASSERT_TRUE(A->eventLayersetCreateFromSelectedLayers(1, LM_STD, "set", {1}, true));
    // The steps below name the markers by index, so their places are confirmed first; otherwise a
    // change in how sets are built would show up as puzzling property failures.
    ASSERT_EQ(A->getLayerData(1)->FLayerType, ltSetBegin);
    ASSERT_EQ(A->getLayerData(3)->FLayerType, ltSetEnd);
    hashEventsSince(opened, kSetUp);
    A->disposeUndoAll();
    // A new position hands the marker over to a moved copy, which undo
    // exchanges back; the mode and opacity come along.
    const auto props = [&](int32_t index, TLayerMode mode, uint8_t opacity) {
        // The layer is looked up on each call because the move before it may have put another
        // object at this index. The reference is used for reading the present values and is not
        // kept.
        const CLayerData& l = *A->getLayerData(index);
        TLayerOptionValue v;
        // The offsets are added to the present position, so a second call moves again instead of
        // asking for the position the layer already has.
        v.X = int16_t(l.viewPos.x + 3);
        v.Y = int16_t(l.viewPos.y - 2);
        v.Name = l.title;
        v.LayerMode = mode;
        v.Opaque = opacity;
        v.SheetColor = l.FSheetColor;
        v.Dither = l.ditherEnable;
        v.DitherDensity = l.dither;
        return A->eventLayerProperty(index, v, LOV_POSITION | LOV_MODE | LOV_OPACITY, true);
    };
    checkSteps({
        {"begin marker moved with a mode and opacity", [&] { return props(1, LM_MUL, 112); }},
        {"end marker moved with a mode and opacity", [&] { return props(3, LM_SCR, 40); }},
        {"mode and opacity alone",
         [&] {
             // The counterpart to props: LOV_POSITION is not set, so the marker stays in place and
             // mode and opacity change without a hand-over to a copy.
             TLayerOptionValue v;
             v.Name = A->getLayerData(1)->title;
             v.LayerMode = LM_ADD;
             v.Opaque = 90;
             return A->eventLayerProperty(1, v, LOV_MODE | LOV_OPACITY, true);
         }},
        {"set clipped by its end marker", [&] { return A->EventMultipleLayersClipping({3}, true, true); }},
        {"set unclipped by its begin marker",
         [&] { return A->EventMultipleLayersClipping({1}, false, true); }},
        {"opacity by the end marker", [&] { return A->EventMultipleLayersOpacity({3}, 60, true); }},
        {"opacity by both markers",
         [&] {
             // Both markers of the set and a layer outside it in one call: naming the partner
             // explicitly must still give a single event and a single undo step, with the pair
             // changed together.
             return A->EventMultipleLayersOpacity({1, 3, 4}, 200, true);
         }},
    });
    // The end state follows from the steps. The mode went from LM_MUL to LM_SCR to LM_ADD, the
    // opacity 112, 40, 90, 60, 200, and the clipping was set by the end marker and taken off by
    // the begin marker. Both markers must show the last of each, whichever one was named.
    for (int32_t i : {1, 3}) {
        const CLayerData& l = *A->getLayerData(i);
        EXPECT_EQ(l.Mode(), LM_ADD) << i;
        EXPECT_EQ(l.Opacity(), 200) << i;
        EXPECT_FALSE(l.FClipped) << i;
    }
    if (HasFailure()) return;
    replay();
}

// The active set's end marker holds what the merge last composed of the set,
// and the flow holds the marker when it is active. A property change that
// moves the marker hands it over to a copy; its undo puts the old marker
// back, and the flow must take that one's pixels again, all of them, or it
// stands for pixels the layer no longer has.
TEST_F(UndoRecorderStep, anUndoneMarkerMoveGivesTheFlowTheMarkersPixelsBack) {
    openRecording("marker flow", 40, 30, kSetUp, kSetUp);
    ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 40, 30, LM_STD, 255, true, true));
    ASSERT_TRUE(A->eventLayersetCreateFromSelectedLayers(1, LM_STD, "set", {1}, true));
    ASSERT_EQ(A->getLayerData(3)->FLayerType, ltSetEnd);
    CBlockVMTC& marker = *A->getLayerData(3)->imageTC;
    // The pixels are written straight into the marker, with no event. x * 6 stays below 240 and y
    // * 8 below 240, so every pixel has a colour of its own and one that was missed or shifted in
    // the flow cannot match by chance.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            marker.setPixel(x, y, 0xFF000000u | uint32_t(x * 6) << 8 | uint32_t(y * 8));
    // The flow is loaded after the pixels were written, so it holds this pattern before the move;
    // the undo has something definite to restore.
    A->EventLayerActive(flow(), 3);
    ASSERT_TRUE(A->SetFlow(*flow(), 3, true));
    A->disposeUndoAll();
    // The name, mode and opacity repeat what the marker has, and LOV_POSITION is the one flag
    // passed, so the change is a pure move, to 4,-3.
    TLayerOptionValue v;
    v.X = 4;
    v.Y = -3;
    v.Name = A->getLayerData(3)->title;
    v.LayerMode = A->getLayerData(3)->Mode();
    v.Opaque = A->getLayerData(3)->Opacity();
    ASSERT_TRUE(A->eventLayerProperty(3, v, LOV_POSITION, true));
    ASSERT_TRUE(step(false));
    const TFlowImage& f = *flow();
    ASSERT_EQ(f.m_imageType, fitActiveLayer);
    ASSERT_EQ(f.m_layerIdx, 3);
    // The image is fetched again after the undo and the reference from the set-up is not reused,
    // because the move exchanged the layer behind this index.
    const CBlockVMTC& back = *A->getLayerData(3)->imageTC;
    // Differences are counted and checked once, so a flow that was not refreshed gives one failure
    // with a number and not up to 1200 separate ones.
    int32_t differ = 0;
    for (int32_t y = 0; y < back.imageSize.y; ++y)
        for (int32_t x = 0; x < back.imageSize.x; ++x)
            differ += f.m_image->getColor(x, y) != back.getColor(x, y);
    EXPECT_EQ(differ, 0);
}

// A marker moved alone takes layers into its set or leaves them out; one
// that would cross another set's marker is refused, whether recording or
// playing, before anything changes.
TEST_F(UndoRecorderStep, aMarkerMovedAloneKeepsTheSetsNested) {
    openRecording("marker moves", 40, 30, kSetUp, kSetUp);
    const uint32_t opened = A->recorder()->eventCnt;
    for (int32_t i = 1; i <= 3; ++i)
        ASSERT_TRUE(A->eventLayerAdd(flow(), i, 40, 30, LM_STD, 255, true, true));
    ASSERT_TRUE(A->eventFillRect(flow(), 2, sFPos{2, 2}, sFPos{30, 20}, false, true));
    // Two sets: layer 0, begin 1, layer 2, end 3, layer 4, begin 5, layer 6, end 7.
    ASSERT_TRUE(A->eventLayersetCreateFromSelectedLayers(3, LM_STD, "upper", {3}, true));
    // The upper set is made first because each set adds two markers and pushes what lies above it
    // up by two. After the first one layer 1 is still at index 1; in the other order the former
    // layer 3 would already have moved to 5.
    ASSERT_TRUE(A->eventLayersetCreateFromSelectedLayers(1, LM_STD, "lower", {1}, true));
    ASSERT_EQ(A->getLayerCount(), 8);
    for (int32_t i : {1, 5}) ASSERT_EQ(A->getLayerData(i)->FLayerType, ltSetBegin) << i;
    for (int32_t i : {3, 7}) ASSERT_EQ(A->getLayerData(i)->FLayerType, ltSetEnd) << i;
    hashEventsSince(opened, kSetUp);
    A->disposeUndoAll();
    const uint32_t events = A->recorder()->eventCnt;
    const uint64_t before = doc_hash::documentHash(*A);
    // Each pair is tried with and without recording, as the refusal has to come from the document
    // itself. No pair may change anything, so all of them can run on the same document and be
    // compared with one hash.
    for (const bool undo : {true, false})
        for (const auto& [src, dst] : {std::pair{5, 3}, {5, 2}, {3, 5}, {3, 1}, {1, 3}, {7, 4}}) {
            // The pairs cover both ways of breaking the nesting. Moving 5 to 3 or 2, or 3 to 5,
            // would make the two sets overlap; 3 to 1, 1 to 3 and 7 to 4 would carry a marker past
            // its own partner, leaving an end below its begin.
            SCOPED_TRACE(std::to_string(src) + " to " + std::to_string(dst) +
                         (undo ? " recording" : " playing"));
            EXPECT_FALSE(A->EventLayerInsert(flow(), src, dst, undo));
            EXPECT_EQ(A->recorder()->eventCnt, events);
            EXPECT_EQ(doc_hash::documentHash(*A), before);
        }
    // The last two steps are the same call with different results. After the first two, the lower
    // set runs from 0 to 4 and the upper one is begin 5, layer 6, end 7. Moving 5 to 6 lifts the
    // begin marker over its layer and leaves the set empty; the layer is now at 5, so moving 5 to
    // 6 again puts it back inside.
    checkSteps({
        {"the lower begin takes layer 0 in", [&] { return A->EventLayerInsert(flow(), 1, 0, true); }},
        {"the lower end takes layer 4 in", [&] { return A->EventLayerInsert(flow(), 3, 4, true); }},
        {"the upper begin leaves its member out", [&] { return A->EventLayerInsert(flow(), 5, 6, true); }},
        {"a layer goes into the upper set", [&] { return A->EventLayerInsert(flow(), 5, 6, true); }},
    });
    if (HasFailure()) return;
    replay();
}

// A replay never sees an undone layer, so the layer added after it must take
// the caption the undone one had, and a redone one keeps its own.
TEST_F(UndoRecorderStep, anUndoneLayerGivesBackItsDefaultCaption) {
    openRecording("captions", 40, 30, kSetUp, kSetUp);
    ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 40, 30, LM_STD, 255, true, true));
    const std::string first = A->getLayerData(1)->title;
    ASSERT_TRUE(step(false));
    ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 40, 30, LM_STD, 255, true, true));
    EXPECT_EQ(A->getLayerData(1)->title, first);
    // Undo and redo in turn: the redone layer must come back with the caption it had and not draw
    // a new one. The next layer added must then differ from it, which shows that the redo counted
    // its caption as used again.
    ASSERT_TRUE(step(false));
    ASSERT_TRUE(step(true));
    EXPECT_EQ(A->getLayerData(1)->title, first);
    ASSERT_TRUE(A->eventLayerAdd(flow(), 2, 40, 30, LM_STD, 255, true, true));
    const std::string second = A->getLayerData(2)->title;
    EXPECT_NE(second, first);
    // A pasted layer counts as well.
    A->EventLayerActive(flow(), 2);
    const TMTC tc(8, 6);
    ASSERT_TRUE(A->eventPasteNewLayer(flow(), tc, nullptr, "", true));
    // Same check for a paste: its caption is noted, the paste undone, and the layer added in its
    // place must get that very caption.
    const std::string pasted = A->getLayerData(3)->title;
    ASSERT_TRUE(step(false));
    ASSERT_TRUE(A->eventLayerAdd(flow(), 3, 40, 30, LM_STD, 255, true, true));
    EXPECT_EQ(A->getLayerData(3)->title, pasted);
}

// A set is named by its index: which layers the window has selected (a
// replay's window selects nothing, or something else) has no say in deleting
// it, when recording or when playing.
TEST_F(UndoRecorderStep, aSetIsDeletedWhateverLayersTheWindowSelects) {
    openRecording("set delete", 40, 30, kSetUp, kSetUp);
    // Layer 0, then a set of layer 1 (begin 1, layer 2, end 3).
    ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 40, 30, LM_STD, 255, true, true));
    ASSERT_TRUE(A->eventLayersetCreateFromSelectedLayers(1, LM_STD, "set", {1}, true));
    ASSERT_EQ(A->getLayerCount(), 4);
    ASSERT_EQ(A->getLayerData(3)->FLayerType, ltSetEnd);
    // The unrecorded round goes first. It leaves nothing to undo, so the set is built again by
    // hand before the recorded round, which ends the loop.
    for (const bool undo : {false, true}) {
        SCOPED_TRACE(undo ? "recording" : "playing");
        // Selects all four entries, the set and layer 0 alike. The check below makes sure that
        // deleting by selection would really be refused in this state; otherwise the success of
        // eventLayersetDelete would prove nothing.
        A->selectLayers(0, 3);
        ASSERT_FALSE(A->CanLayerDelete());
        ASSERT_TRUE(A->eventLayersetDelete(3, undo));
        EXPECT_EQ(A->getLayerCount(), 1);
        EXPECT_EQ(A->getLayerData(0)->FLayerType, ltRaster);
        if (undo) break;
        // Back to the set for the recorded round: a played delete leaves no step.
        A->deselectAllLayers();
        ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 40, 30, LM_STD, 255, true, true));
        ASSERT_TRUE(A->eventLayersetCreateFromSelectedLayers(1, LM_STD, "set", {1}, true));
        ASSERT_EQ(A->getLayerCount(), 4);
    }
}

// Whether fills keep to the selection is part of the drawing: a replay never
// sees an undone selection turn it on, so undo turns it back and redo on.
TEST_F(UndoRecorderStep, undoAndRedoTakeTheSelectionSwitchAlong) {
    openRecording("selection switch", 40, 30, kSetUp, kSetUp);
    // The cases need the switch to start out off, as what they check is that undo returns it
    // there.
    ASSERT_FALSE(A->isMaskEnabled());
    struct {
        const char* name;
        std::function<bool()> op;
    } cases[] = {
        {"rectangle",
         [&] {
             return A->eventSelectRect(flow(), 0, sFPos{2, 2}, sFPos{14, 12}, matNew, true);
         }},
        {"ellipse",
         [&] {
             return A->eventSelectEllipse(flow(), 0, 1, sFPos{3, 3}, sFPos{20, 18}, matNew, true, true);
         }},
        {"select all", [&] { return A->eventSelectAll(flow(), 0, true); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.op());
        EXPECT_TRUE(A->isMaskEnabled());
        ASSERT_TRUE(step(false));
        EXPECT_FALSE(A->isMaskEnabled());
        ASSERT_TRUE(step(true));
        EXPECT_TRUE(A->isMaskEnabled());
        // Ends the case with its selection undone, so the next one starts with the switch off and
        // has to turn it on itself.
        ASSERT_TRUE(step(false));
        ASSERT_FALSE(A->isMaskEnabled());
    }
    // A step that leaves the switch alone keeps it as it is.
    ASSERT_TRUE(A->eventSelectAll(flow(), 0, true));
    ASSERT_TRUE(A->EventLayerTrans(0, 90, true));
    ASSERT_TRUE(step(false));
    EXPECT_TRUE(A->isMaskEnabled());
}

// The player makes a mask current before it removes it; recording does the
// same, so that the mask left current after removing another than the
// current one is the same in a replay, and undo brings the old one back.
TEST_F(UndoRecorderStep, removingAMaskLeavesTheSameCurrentMaskAsItsReplay) {
    openRecording("mask remove", 40, 30, kSetUp, kSetUp);
    const uint32_t opened = A->recorder()->eventCnt;
    // Two copies of mask 0 bring the count from one to three, so that a mask other than the
    // current one can be removed.
    ASSERT_TRUE(A->eventSelectDuplicate(flow(), 0, 0, true));
    ASSERT_TRUE(A->eventSelectDuplicate(flow(), 0, 0, true));
    ASSERT_EQ(A->getMaskCount(), 3);
    ASSERT_TRUE(A->eventSelectActivate(flow(), 0, 2, true));
    ASSERT_EQ(A->getActiveMaskIndex(), 2);
    // Masks 0, 1, 2 (current): 0 goes, made current first.
    ASSERT_TRUE(A->eventSelectRemove(flow(), 0, 0, true));
    EXPECT_EQ(A->getMaskCount(), 2);
    EXPECT_EQ(A->getActiveMaskIndex(), 0);
    // checkSteps is not used here, so the hashes for all the events, the removal included, are
    // gathered in this one call.
    hashEventsSince(opened, kSetUp);
    // The replay comes before the undo below, which takes the removal off the recorder; afterwards
    // the stream would no longer contain the event under test.
    replay();
    ASSERT_TRUE(B);
    EXPECT_EQ(B->getMaskCount(), 2);
    EXPECT_EQ(B->getActiveMaskIndex(), A->getActiveMaskIndex());
    // Undo must bring back mask 0 and also make mask 2 current again, not mask 0, which was made
    // current just for the removal.
    ASSERT_TRUE(step(false));
    EXPECT_EQ(A->getMaskCount(), 3);
    EXPECT_EQ(A->getActiveMaskIndex(), 2);
}

} // namespace
