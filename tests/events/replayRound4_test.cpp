// Recorded drawings that replayed to another document, round four: the
// older flatten into the bottom layer, the older merge of every visible
// layer, the older split, a fill on another layer before a filter, and a
// bucket fill over the merged picture after an undo. Each session is
// recorded on document A and played into a new document B, which must hash
// as A did after every event.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/paperEventUtil.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "filters/FilterReplay4.h"
#include "filters/FilterUtil4.h"
#include "filters/fltColorFilters.h"
#include "image/layerModes.h"
#include "support/ReplaySession.h"
#include "support/TextLayerSupport.h"
#include "text/fontDraw.h"
#include "text/fontUty2.h"

namespace {

bool undoOn(TPaper& P, bool redo) {
    int32_t index = P.ActiveLayer();
    sRect rect{};
    uint16_t update = 0;
    return redo ? P.eventLayerRedo(P.getActiveFlow(), index, rect, update)
                : P.eventLayerUndo(P.getActiveFlow(), index, rect, update);
}

class Round4Replay : public ReplaySessionTest {
public:
    // Layers 1 and 2 over the background, painted where they overlap, the
    // given blend modes on the bottom and the top one.
    void paintedLayers(int32_t w, int32_t h, TLayerMode bottom, TLayerMode top) {
        const uint32_t opened = A->recorder()->eventCnt;
        ASSERT_TRUE(A->EventLayerMode(0, bottom, true));
        ASSERT_TRUE(
            A->eventFillEllipse(flow(), 0, 1, sFPos{2, 3}, sFPos{float(w - 10), float(h - 4)}, true, true));
        ASSERT_TRUE(A->eventLayerAdd(flow(), 1, w, h, top, 200, true, true));
        ASSERT_TRUE(
            A->eventFillEllipse(flow(), 1, 1, sFPos{8, 5}, sFPos{float(w - 2), float(h - 1)}, true, true));
        ASSERT_TRUE(A->eventLayerAdd(flow(), 2, w, h, LM_STD, 255, true, true));
        ASSERT_TRUE(A->eventFillRect(flow(), 2, sFPos{4, 4}, sFPos{20, 14}, true, true));
        hashEventsSince(opened, kSetUp);
    }
    // The menu's filter on the active layer, once its dialog is accepted.
    bool menuPlain(fptrFilter4 routine, int32_t code) {
        CFltPaperWindow w(A.get());
        CFlt4Core core(&w, flow(), A->ActiveLayer(), routine, true);
        return core.CheckParams() && core.EventFilter(code);
    }
};

// ---- the older flatten into the bottom layer ----

TEST_F(Round4Replay, theOlderFlattenIntoTheBottomLayerReplaysToThePixelsRecorded) {
    struct SCase {
        const char* name;
        int32_t tp;
        TLayerMode bottom, top;
    };
    const SCase cases[] = {
        {"kind 0, standard", 0, LM_STD, LM_MUL},
        {"kind 0, multiply", 0, LM_MUL, LM_SCR},
        {"kind 1, standard", 1, LM_STD, LM_MUL},
        {"kind 1, add", 1, LM_ADD, LM_STD},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        openRecording("flatten", 44, 32);
        stroke.SetDrawColor(0x0030A0E0u);
        paintedLayers(44, 32, c.bottom, c.top);
        recordSteps({{"2/10 flatten",
                      [&] { return A->eventBindLayerAll(flow(), c.tp, A->LayerBindVersion(), true); }}});
        EXPECT_EQ(A->getLayerCount(), 1);
        replay();
    }
}

// ---- the older merge of every visible layer ----

// It changed the document while it recorded and left neither an event nor
// an undo step, so the replay never made it. It records a packet of its
// own, which replays to the same layers, and its undo step gives back every
// layer it took, the lowest shown one not at 0 too.
TEST_F(Round4Replay, theOlderMergeOfEveryShownLayerRecordsReplaysAndUndoes) {
    for (const bool hiddenBottom : {false, true}) {
        SCOPED_TRACE(hiddenBottom);
        openRecording("combine", 40, 30);
        paintedLayers(40, 30, LM_STD, LM_STD);
        const uint32_t opened = A->recorder()->eventCnt;
        ASSERT_TRUE(A->EventLayerTrans(1, 120, true));
        if (hiddenBottom) {
            ASSERT_TRUE(A->EventLayerVisible(0, false, true));
        }
        hashEventsSince(opened, kSetUp);
        const uint64_t before = doc_hash::documentHash(*A);
        const int32_t lowest = hiddenBottom ? 1 : 0;
        const int32_t count = A->getLayerCount();
        const int32_t lowestID = A->getLayerData(lowest)->uniqueID;
        recordSteps({{"2/40 combine", [&] { return A->EventLayerCombine(flow()); }}});
        ASSERT_EQ(A->getLayerCount(), lowest + 1);
        EXPECT_EQ(A->getLayerData(lowest)->Opacity(), 255);
        EXPECT_EQ(A->ActiveLayer(), 0);
        const uint64_t merged = doc_hash::documentHash(*A);
        EXPECT_NE(merged, before);
        ASSERT_TRUE(undoOn(*A, false));
        EXPECT_EQ(A->getLayerCount(), count);
        EXPECT_EQ(A->getLayerData(lowest)->uniqueID, lowestID);
        EXPECT_EQ(doc_hash::documentHash(*A), before);
        ASSERT_TRUE(undoOn(*A, true));
        EXPECT_EQ(doc_hash::documentHash(*A), merged);
        replay();
    }
    // With recording stopped, as the oldest player runs it, it still keeps
    // its undo step.
    openRecording("combine", 40, 30);
    paintedLayers(40, 30, LM_STD, LM_STD);
    A->recorder()->stopRecording();
    const uint64_t before = doc_hash::documentHash(*A);
    ASSERT_TRUE(A->EventLayerCombine(flow()));
    ASSERT_TRUE(undoOn(*A, false));
    EXPECT_EQ(doc_hash::documentHash(*A), before);
}

// ---- the older split ----

// A split moves the selected part of a layer onto a new layer above it;
// with keep the source holds its pixels. Every form recorded must replay
// to the layers it made.
TEST_F(Round4Replay, aSplitOfEveryFormReplaysToTheLayersItMade) {
    struct SCase {
        const char* name;
        int32_t mode;
        bool keep;
    };
    const SCase cases[] = {
        {"older", 0, false}, {"older, kept", 0, true}, {"current", 1, false}, {"current, kept", 1, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        openRecording("split", 48, 36);
        paintedLayers(48, 36, LM_STD, LM_STD);
        recordSteps({
            {"layer 1 moved", [&] { return A->eventLayerMove(flow(), 1, 3, -2, true); }},
            {"ellipse selected",
             [&] {
                 return A->eventSelectEllipse(flow(), 1, 1, sFPos{6, 4}, sFPos{30, 27}, matNew, true, true);
             }},
            {"split", [&] { return A->eventSelectSplitLayer(flow(), 1, -1, c.mode, c.keep, true); }},
            {"painted after",
             [&] {
                 return A->eventFillRect(flow(), A->ActiveLayer(), sFPos{2, 2}, sFPos{12, 9}, true, true);
             }},
        });
        replay();
    }
}

// ---- a fill on another layer, then a filter on the active one ----

// The fill bound the flow to its own layer and left it there; the filter
// on the active layer then read the filled layer's pixels out of the flow
// while recording, and the active layer's own while replaying.
TEST_F(Round4Replay, aFilterAfterAFillOnAnotherLayerWorksOnTheActiveLayer) {
    struct SCase {
        const char* name;
        std::function<bool(TPaper&, TFlowImage*)> fill;
    };
    const SCase cases[] = {
        {"rectangle",
         [](TPaper& P, TFlowImage* f) {
             return P.eventFillRect(f, 1, sFPos{3, 2}, sFPos{30, 22}, true, true);
         }},
        {"ellipse",
         [](TPaper& P, TFlowImage* f) {
             return P.eventFillEllipse(f, 1, 1, sFPos{3, 2}, sFPos{30, 22}, true, true);
         }},
        {"bucket",
         [](TPaper& P, TFlowImage* f) {
             return P.eventFloodFill(f, 1, sPos{20, 14}, true, false, true, 0, 10);
         }},
        {"everything",
         [](TPaper& P, TFlowImage* f) { return P.eventFillAll(f, 1, 0x00406080u, true, true); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        openRecording("fill then filter", 44, 32);
        paintedLayers(44, 32, LM_STD, LM_STD);
        const uint32_t before = A->recorder()->eventCnt;
        A->EventLayerActive(flow(), 2);
        hashEventsSince(before, kSetUp);
        recordSteps({
            {c.name, [&] { return c.fill(*A, flow()); }},
            {"blur", [&] { return menuPlain(fltBlur4, 64); }},
        });
        replay();
    }
}

// Whatever left the flow image on another layer (a property change, a move,
// an operation of an older road), a filter from the menu filters its own
// layer, as its replay does.
TEST_F(Round4Replay, aMenuFilterReadsItsOwnLayerWhereverTheFlowWasLeft) {
    openRecording("flow left elsewhere", 44, 32);
    paintedLayers(44, 32, LM_STD, LM_STD);
    const uint32_t before = A->recorder()->eventCnt;
    A->EventLayerActive(flow(), 2);
    hashEventsSince(before, kSetUp);
    ASSERT_TRUE(A->SetFlow(*flow(), 1, false));
    recordSteps({{"blur", [&] { return menuPlain(fltBlur4, 64); }}});
    replay();
}

// ---- a bucket fill undone, then one over the merged picture ----

// The fill over the merged picture merged it with tiles kept from before
// the undo, so it found another area than the replay, which never kept
// them.

TEST_F(Round4Replay, aBucketFillOverTheMergedPictureAfterAnUndoReplays) {
    for (const int32_t layer : {1, 2}) {
        SCOPED_TRACE(layer);
        openRecording("bucket", 44, 32);
        paintedLayers(44, 32, LM_STD, LM_STD);
        recordSteps({{"bucket", [&] {
                          return A->eventFloodFill(flow(), layer, sPos{30, 20}, true, false, true, 0, 12);
                      }}});
        ASSERT_TRUE(undoOn(*A, false));
        hashes.pop_back();
        names.pop_back();
        recordSteps({
            {"bucket over the picture",
             [&] {
                 return A->eventFloodFill(flow(), layer, sPos{10, 8}, false, false, true, 1, 20);
             }},
            {"bucket erasing",
             [&] {
                 return A->eventFloodFill(flow(), 1, sPos{38, 28}, true, true, true, 1, 5);
             }},
        });
        replay();
    }
}

// ---- a filter right after a text typed on the canvas is rasterised ----

// The characters typed, rendered or the test fails.
std::unique_ptr<TFontList> typed(const std::u16string& s, int32_t points, uint32_t colour) {
    auto l = typedText(s, points, colour);
    EXPECT_NE(l, nullptr);
    return l ? std::move(l) : std::make_unique<TFontList>();
}

// While a text is typed the window shows its layer through the flow: the
// box cleared to transparent white there and the text drawn over it. The
// rasterise that follows left the flow as the editor had it, so a filter
// right after read those white colour bits under the transparent pixels
// while recording, and the layer's own when replayed.
TEST_F(Round4Replay, aFilterRightAfterRasterisingATextTypedOnTheCanvasReplays) {
    for (const TPoint at : {TPoint{60, 40}, TPoint{80, 55}}) {
        SCOPED_TRACE(at.x);
        openRecording("rasterise", 95, 78);
        auto text = typed(u"A", 24, 0xFF10A040u);
        recordSteps({
            {"typed",
             [&] {
                 const SEvLayerCreate r = makeTextLayerCreateRec(1, 95, 78);
                 if (!A->eventLayerAdd(flow(), 1, int32_t(r.width), int32_t(r.height), TLayerMode(r.mode),
                                       r.opacity, true, false))
                     return false;
                 A->getLayerData(1)->setLayerType(ltText);
                 // The editor's view of the text in the flow.
                 sBox shown{0, 0, 0, 0};
                 if (!A->eventDrawText(1, text.get(), at, shown, false, true, false)) return false;
                 TFlowImage& f = *flow();
                 if (!paper_util::bindFlow(*A, f, 1, false)) return false;
                 for (int32_t y = shown.y; y < shown.y + shown.h; ++y)
                     for (int32_t x = shown.x; x < shown.x + shown.w; ++x) {
                         const int32_t fx = x + f.viewPos.x, fy = y + f.viewPos.y;
                         if (fx >= 0 && fy >= 0 && fx < f.m_image->m_dwWidth && fy < f.m_image->m_dwHeight)
                             f.m_image->pixelAt(fx, fy)->all = 0x00FFFFFFu;
                     }
                 sRect drawn{};
                 layerTextEngine().drawText(*text, sPos{at.x + f.viewPos.x, at.y + f.viewPos.y}, drawn,
                                            *f.m_image);
                 sBox box{0, 0, 0, 0};
                 return A->eventDrawText(1, text.get(), at, box, true, true, false);
             }},
            {"rasterised", [&] { return A->eventRasterizeText(1, true); }},
            {"blur", [&] { return menuPlain(fltBlur4, 64); }},
        });
        replay();
    }
}

// Once typed text is committed the flow holds the text layer again, not the
// editor's view of it (the box cleared to transparent white), which the next
// operation on the layer would otherwise take up.
TEST_F(Round4Replay, aCommittedTextLeavesTheFlowHoldingItsLayer) {
    openRecording("typed", 80, 60);
    auto text = typed(u"文A", 18, 0xFF2040C0u);
    const TPoint at{20, 15};
    const SEvLayerCreate r = makeTextLayerCreateRec(1, 80, 60);
    ASSERT_TRUE(A->eventLayerAdd(flow(), 1, int32_t(r.width), int32_t(r.height), TLayerMode(r.mode),
                                 r.opacity, true, false));
    A->getLayerData(1)->setLayerType(ltText);
    sBox shown{0, 0, 0, 0};
    ASSERT_TRUE(A->eventDrawText(1, text.get(), at, shown, false, true, false));
    TFlowImage& f = *flow();
    ASSERT_TRUE(paper_util::bindFlow(*A, f, 1, false));
    for (int32_t y = 0; y < f.m_image->m_dwHeight; ++y)
        for (int32_t x = 0; x < f.m_image->m_dwWidth; ++x) f.m_image->pixelAt(x, y)->all = 0x00FFFFFFu;
    sRect drawn{};
    layerTextEngine().drawText(*text, sPos{at.x + f.viewPos.x, at.y + f.viewPos.y}, drawn, *f.m_image);
    sBox box{0, 0, 0, 0};
    ASSERT_TRUE(A->eventDrawText(1, text.get(), at, box, true, true, false));
    ASSERT_EQ(f.m_layerIdx, 1);
    const CLayerData& l = *A->getLayerData(1);
    ASSERT_TRUE(l.imageTC);
    int32_t differ = 0;
    for (int32_t y = 0; y < std::min(l.imageTC->imageSize.y, f.m_image->m_dwHeight); ++y)
        for (int32_t x = 0; x < std::min(l.imageTC->imageSize.x, f.m_image->m_dwWidth); ++x)
            differ += f.m_image->pixelAt(x, y)->all != l.imageTC->getColor(x, y) ? 1 : 0;
    EXPECT_EQ(differ, 0);
}

} // namespace
