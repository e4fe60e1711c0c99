// Recorded drawings that replayed to another document, round five: the
// resolution change in copy mode 0. Each session is recorded on document A
// and played into a new document B, which must hash as A did after every
// event.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/layerEvents.h"
#include "document/paperTransform.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/pixelThreads.h"
#include "support/ReplaySession.h"
#include "support/TextLayerSupport.h"
#include "text/fontDraw.h"
#include "transform/selectTransform.h"

namespace {

bool undoOn(TPaper& P, bool redo) {
    int32_t index = P.ActiveLayer();
    sRect rect{};
    uint16_t update = 0;
    return redo ? P.eventLayerRedo(P.getActiveFlow(), index, rect, update)
                : P.eventLayerUndo(P.getActiveFlow(), index, rect, update);
}

class Round5Replay : public ReplaySessionTest {
public:
    // Three painted layers over the background: layer 1 locked, dissolving
    // and on a custom sheet colour, layer 2 clipped to it, layer 3 linked
    // to layer 1.
    void attributedLayers(int32_t w, int32_t h) {
        const uint32_t opened = A->recorder()->eventCnt;
        for (int32_t i = 1; i <= 3; ++i) {
            ASSERT_TRUE(
                A->eventLayerAdd(flow(), i, w, h, i == 2 ? LM_MUL : LM_STD, 200 + 10 * i, true, true));
            ASSERT_TRUE(A->eventFillEllipse(flow(), i, 1, sFPos{float(2 * i), float(i)},
                                            sFPos{float(w - 3 * i), float(h - 2 * i)}, true, true));
        }
        ASSERT_TRUE(A->eventLayerMaskProtected(1, 1, true));
        ASSERT_TRUE(A->eventLayerDither(1, true, 70, true));
        TLayerOptionValue v;
        v.X = int16_t(A->getLayerData(1)->viewPos.x);
        v.Y = int16_t(A->getLayerData(1)->viewPos.y);
        v.Name = A->getLayerData(1)->title;
        v.SheetColor = {lscCustomRGB, 0x3070A0u};
        ASSERT_TRUE(A->eventLayerProperty(1, v, LOV_SHEET_COLOR, true));
        ASSERT_TRUE(A->eventLayerClipping(2, true));
        ASSERT_TRUE(A->eventLayerLink(1, 3, true));
        hashEventsSince(opened, kSetUp);
        const CLayerData& l1 = *A->getLayerData(1);
        ASSERT_TRUE(l1.MaskProtected());
        ASSERT_TRUE(l1.ditherEnable);
        ASSERT_EQ(l1.FSheetColor.SheetColor, lscCustomRGB);
        ASSERT_TRUE(A->getLayerData(2)->FClipped);
        ASSERT_NE(A->getLayerData(3)->linkIndex, 0);
    }
};

// With copy mode 0 the layers a resolution change built for its undo step
// lost their lock, clipping, sheet colour and link while recording; the
// replay changes the layers in place and kept them. A new resolution is the
// same layers resampled: every form keeps every attribute, built or in place.
TEST_F(Round5Replay, aResolutionChangeInModeZeroKeepsEveryLayerAttribute) {
    struct SCase {
        const char* name;
        std::function<bool(TPaper&, TFlowImage*)> op;
    };
    const SCase cases[] = {
        {"2/39 third form",
         [](TPaper& P, TFlowImage* f) { return P.eventEditResolutionHQ3(f, 70, 50, 0, true, true); }},
        {"2/38 third form, texts kept",
         [](TPaper& P, TFlowImage* f) { return P.eventEditResolutionHQ3(f, 30, 22, 0, false, true); }},
        {"2/12 second form",
         [](TPaper& P, TFlowImage* f) { return P.eventEditResolutionHQ2(f, 60, 31, 0, true); }},
        {"2/9 first form",
         [](TPaper& P, TFlowImage* f) { return P.eventEditResolutionHQ(f, 36, 40, 0, true); }},
        {"2/3 old method",
         [](TPaper& P, TFlowImage* f) { return P.eventEditResolutionOld(f, 24, 18, 0, true); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        openRecording("resolution", 48, 36, kSetUp, kSetUp);
        attributedLayers(48, 36);
        const uint64_t before = doc_hash::documentHash(*A);
        recordSteps({{c.name, [&] { return c.op(*A, flow()); }}});
        const CLayerData& l1 = *A->getLayerData(1);
        EXPECT_TRUE(l1.MaskProtected());
        EXPECT_TRUE(l1.ditherEnable);
        EXPECT_EQ(l1.dither, 70);
        EXPECT_EQ(l1.FSheetColor.SheetColor, lscCustomRGB);
        EXPECT_EQ(l1.FSheetColor.CustomSheetColor, 0x3070A0u);
        EXPECT_TRUE(A->getLayerData(2)->FClipped);
        EXPECT_NE(l1.linkIndex, 0);
        EXPECT_EQ(A->getLayerData(3)->linkIndex, l1.linkIndex);
        replay();
        // Undone, the change gives back the layers it took; redone, the ones
        // it built.
        const uint64_t after = doc_hash::documentHash(*A);
        ASSERT_TRUE(undoOn(*A, false));
        EXPECT_EQ(doc_hash::documentHash(*A), before);
        ASSERT_TRUE(undoOn(*A, true));
        EXPECT_EQ(doc_hash::documentHash(*A), after);
    }
}

// The second high-quality form (code 12, recorded by earlier builds) left
// set rows their view when it replayed in place and gave them the new paper
// size when it built the layers for undo; a canvas turn then put the set's
// markers at other places. The current form, undone and redone before the
// turn, is held to the same.
TEST_F(Round5Replay, aResolutionChangeGivesSetRowsOneViewBuiltOrInPlace) {
    struct SCase {
        int32_t w, h, toW, toH;
        bool clockwise, second, undoRedo;
    };
    const SCase cases[] = {
        {119, 59, 141, 60, true, true, false}, {64, 48, 40, 70, false, true, true},
        {50, 50, 75, 33, true, true, false},   {119, 59, 141, 60, true, false, true},
        {64, 48, 40, 70, false, false, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.toW) + "x" + std::to_string(c.toH) + (c.second ? " 2/12" : " 2/39") +
                     (c.undoRedo ? ", undone and redone" : ""));
        openRecording("set rows", c.w, c.h);
        recordSteps({
            {"7/1 set", [&] { return A->eventLayersetCreate(1, LM_STD, "組", true); }},
            {"fill",
             [&] {
                 return A->eventFillRect(flow(), 0, sFPos{3, 4}, sFPos{30, 20}, false, true);
             }},
            {"resolution",
             [&] {
                 return c.second ? A->eventEditResolutionHQ2(flow(), c.toW, c.toH, 3, true)
                                 : A->eventEditResolutionHQ3(flow(), c.toW, c.toH, 3, true, true);
             }},
        });
        if (c.undoRedo) {
            ASSERT_TRUE(undoOn(*A, false));
            ASSERT_TRUE(undoOn(*A, true));
        }
        recordSteps({{"2/4 canvas turn", [&] { return A->EventEditRotate(flow(), c.clockwise, true); }}});
        replay();
        ASSERT_TRUE(B);
        for (int32_t i = 0; i < A->getLayerCount(); ++i) {
            EXPECT_EQ(B->getLayerData(i)->viewSize, A->getLayerData(i)->viewSize) << i;
            EXPECT_EQ(B->getLayerData(i)->viewPos, A->getLayerData(i)->viewPos) << i;
        }
    }
}

// ---- several layers pasted, a text layer among them ----

// The staged text's characters carry their outlines and no glyph masks: the
// replay drew the pasted text layer empty, where the recording showed (and
// rasterised) the text it pasted.
TEST_F(Round5Replay, aTextLayerPastedAmongSeveralReplaysWithItsTextDrawn) {
    struct SCase {
        const char16_t* text;
        int32_t points, x, y;
    };
    const SCase cases[] = {{u"A", 17, 21, 41}, {u"文い", 12, 3, 20}, {u"Ag9", 24, 30, 40}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.points);
        openRecording("paste text", 96, 56);
        auto text = typedText(c.text, c.points, 0xFF282A37u);
        ASSERT_TRUE(text);
        recordSteps({
            {"typed",
             [&] {
                 return typeNewText(1, *text, {c.x, c.y});
             }},
            {"4/119 pasted with a raster layer",
             [&] {
                 // As the window stages them from another document: the
                 // first entry lands highest.
                 std::vector<std::unique_ptr<CLayerData>> paste;
                 for (const int32_t i : {1, 0}) {
                     const CLayerData* src = A->getLayerData(i);
                     auto l = std::make_unique<CLayerData>(0, false);
                     if (!l->createLayer(*src) || !l->copy(*src)) return false;
                     paste.push_back(std::move(l));
                 }
                 return A->EventPasteLayers(paste, A->ActiveLayer(), true);
             }},
            {"4/70 rasterised", [&] { return A->eventRasterizeText(3, true); }},
        });
        ASSERT_EQ(A->getLayerCount(), 4);
        ASSERT_EQ(A->getLayerData(3)->FLayerType, ltRaster);
        // The pasted text shows in the layer it became.
        const CLayerData& raster = *A->getLayerData(3);
        bool drawn = false;
        for (int32_t y = 0; y < raster.imageTC->imageSize.y && !drawn; ++y)
            for (int32_t x = 0; x < raster.imageTC->imageSize.x && !drawn; ++x)
                drawn = raster.imageTC->getColor(x, y) >> 24 != 0;
        EXPECT_TRUE(drawn);
        replay();
    }
}

// ---- a text layer flipped or turned ----

// The text image's bytes.
uint64_t drawnHash(const CLayerData& l) {
    const TMTC* t = l.getTextImage(0);
    uint64_t h = 1469598103934665603ull;
    if (!t || !t->isEnable()) return h;
    for (int32_t y = 0; y < t->m_dwHeight; ++y)
        for (int32_t x = 0; x < t->m_dwWidth; ++x) h = (h ^ t->pixelAt(x, y)->all) * 1099511628211ull;
    return h;
}

// A text layer keeps its glyphs readable when it is flipped or turned: its
// box moves to the mirrored place, the text drawn in it unchanged. The
// text's position moved by another amount than the box (and not at all
// with the half turn), so that the text drawn again from its characters
// (a pasted copy in a replay, a reopened file) stood elsewhere in its box
// than the text the layer showed.
TEST_F(Round5Replay, aFlippedTextLayerKeepsItsTextWhereItsBoxIs) {
    struct SCase {
        const char* name;
        udCmdName cmd;
    };
    const SCase cases[] = {
        {"flip left and right", udcnCmdFlipLR},
        {"flip top and bottom", udcnCmdFlipTB},
        {"half turn", udcnCmdRot180},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        openRecording("text flip", 98, 70);
        auto text = typedText(u"文い", 18, 0xFF7CB714u);
        ASSERT_TRUE(text);
        recordSteps({{"typed", [&] { return typeNewText(1, *text, {20, 29}); }}});
        const CLayerData& l = *A->getLayerData(1);
        const TPoint inBox{l.FTextDstPos.x - l.FTextBox.x, l.FTextDstPos.y - l.FTextBox.y};
        const sBox box = l.FTextBox;
        const uint64_t drawn = drawnHash(l);
        recordSteps({{c.name, [&] { return A->eventLayerCmd(flow(), 1, c.cmd, true); }}});
        EXPECT_EQ(l.FTextDstPos.x - l.FTextBox.x, inBox.x);
        EXPECT_EQ(l.FTextDstPos.y - l.FTextBox.y, inBox.y);
        EXPECT_EQ(l.FTextBox.w, box.w);
        EXPECT_EQ(l.FTextBox.h, box.h);
        const bool movesX = c.cmd != udcnCmdFlipTB, movesY = c.cmd != udcnCmdFlipLR;
        EXPECT_EQ(l.FTextBox.x, movesX ? 98 - box.x - box.w : box.x);
        EXPECT_EQ(l.FTextBox.y, movesY ? 70 - box.y - box.h : box.y);
        EXPECT_EQ(drawnHash(l), drawn);
        // Drawn again from its characters, the text is the one it showed.
        CLayerData again(0, false);
        ASSERT_TRUE(again.createLayer(l));
        ASSERT_TRUE(again.copy(l));
        ASSERT_TRUE(renderGlyphs(*again.FTextList, false));
        ASSERT_TRUE(again.drawTextIntoBox());
        EXPECT_EQ(drawnHash(again), drawn);
        recordSteps({
            {"4/119 pasted",
             [&] {
                 std::vector<std::unique_ptr<CLayerData>> paste;
                 auto copy = std::make_unique<CLayerData>(0, false);
                 if (!copy->createLayer(l) || !copy->copy(l)) return false;
                 paste.push_back(std::move(copy));
                 return A->EventPasteLayers(paste, A->ActiveLayer(), true);
             }},
            {"4/70 rasterised", [&] { return A->eventRasterizeText(2, true); }},
        });
        replay();
        // Undone, the layer is as it was typed.
        ASSERT_TRUE(undoOn(*A, false));
        ASSERT_TRUE(undoOn(*A, false));
        ASSERT_TRUE(undoOn(*A, false));
        EXPECT_EQ(A->getLayerData(1)->FTextBox, box);
        EXPECT_EQ(A->getLayerData(1)->FTextDstPos.x - A->getLayerData(1)->FTextBox.x, inBox.x);
        EXPECT_EQ(A->getLayerData(1)->FTextDstPos.y - A->getLayerData(1)->FTextBox.y, inBox.y);
    }
}

// ---- a transform of the active layer with others picked before ----

// The frame turned by deg about its centre and moved.
void turnFrame(TSelectTransform& t, float deg, sFPos shift, float scale = 1.0f) {
    const sFPos c = t.FFirstPoints[mtCenter];
    const double a = double(deg) * 3.14159265358979323846 / 180.0;
    for (size_t i = 0; i < 4; ++i) {
        const double x = (t.FFirstPoints[i].x - c.x) * scale, y = (t.FFirstPoints[i].y - c.y) * scale;
        t.FViewPoints[i] = {float(c.x + x * std::cos(a) - y * std::sin(a) + shift.x),
                            float(c.y + x * std::sin(a) + y * std::cos(a) + shift.y)};
    }
    updateMidpoints(t.FViewPoints);
    t.FViewPoints[mtCenter] = quadCentre(t.FViewPoints);
    t.FModify = true;
}

// A set made of the picked layers picks them again; the user then clicks
// the active layer alone in the layer pane (nothing recorded) and
// transforms it. The replay, whose pane still had the set's layers picked,
// transformed them all: the layers a transform of the active layer takes
// along are those that move with it, whatever the pane shows picked.
TEST_F(Round5Replay, aTransformOfTheActiveLayerTakesAlongWhatMovesWithIt) {
    openRecording("transform", 64, 48);
    recordSteps({
        {"4/1 layer", [&] { return A->eventLayerAdd(flow(), 1, 64, 48, LM_STD, 255, true, true); }},
        {"fill 1",
         [&] {
             return A->eventFillRect(flow(), 1, sFPos{4, 5}, sFPos{30, 20}, false, true);
         }},
        {"4/1 layer", [&] { return A->eventLayerAdd(flow(), 2, 64, 48, LM_MUL, 200, true, true); }},
        {"fill 2",
         [&] {
             return A->eventFillEllipse(flow(), 2, 1, sFPos{20, 10}, sFPos{50, 40}, true, true);
         }},
        {"7/3 set from layers",
         [&] {
             return A->eventLayersetCreateFromSelectedLayers(2, LM_STD, "まとめ", {1, 2}, true);
         }},
    });
    SCOPED_TRACE(A->ActiveLayer());
    ASSERT_EQ(A->getLayerData(A->ActiveLayer())->FLayerType, ltRaster);
    ASSERT_TRUE(A->SelectedMultipleLayers());
    // The pane's click on the active layer: it alone is picked.
    A->EventLayerActive(flow(), A->ActiveLayer());
    ASSERT_FALSE(A->SelectedMultipleLayers());
    recordSteps({{"4/80 transform", [&] {
                      auto t = doSelectedLayersTransform(*A, tmFreeTransform);
                      if (!t || !beginTransformPreview(*A, *t)) return false;
                      turnFrame(*t, 25, {3, -2});
                      return doTransformEnd(*A, std::move(t), true);
                  }}});
    replay();
}

// A layer whose size is no whole number of tiles has tiles reaching beyond
// its edge. What such a tile holds there depends on whether it was ever
// committed: a step made and undone while recording leaves it so, and the
// replay never sees that step. The transform's sampler read it as part of
// the layer, and the replay drew other pixels along the edge.
TEST_F(Round5Replay, aTransformReadsNothingBeyondTheLayersEdge) {
    struct SCase {
        int32_t w, h;
        float deg, scale;
        bool withSelection;
    };
    const SCase cases[] = {{102, 61, 97, 1.5f, true}, {50, 40, 30, 1.2f, false}, {70, 45, -120, 0.8f, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const int32_t prev = pixelThreadCount();
        openRecording("edge", c.w, c.h);
        recordSteps({{"fill", [&] {
                          return A->eventFillEllipse(flow(), 0, 1, sFPos{4, 3},
                                                     sFPos{float(c.w - 6), float(c.h - 5)}, true, true);
                      }}});
        // Painted over the whole layer and undone: the edge tiles stay
        // committed, with what the fill left beyond the edge.
        ASSERT_TRUE(A->eventFillAll(flow(), 0, 0x00204080u, true, true));
        ASSERT_TRUE(undoOn(*A, false));
        recordSteps({{"4/27 alpha 75", [&] { return A->eventLayerMaskFill(flow(), 0, 75, true); }}});
        if (c.withSelection) {
            recordSteps({{"10/4 select all", [&] { return A->eventSelectAll(flow(), 0, true); }}});
            // The selection inverted and taken back: its edge tiles too.
            ASSERT_TRUE(A->eventSelectInvert(flow(), 0, true));
            ASSERT_TRUE(undoOn(*A, false));
        }
        recordSteps({{"transform", [&] {
                          auto t = doSelectedLayersTransform(*A, tmFreeTransform);
                          if (!t || !beginTransformPreview(*A, *t)) return false;
                          turnFrame(*t, c.deg, {7, 2}, c.scale);
                          return doTransformEnd(*A, std::move(t), true);
                      }}});
        setPixelThreadCount(8);
        replay();
        setPixelThreadCount(prev);
    }
}

// A transform given up puts a fresh copy of the selection back. It took
// the selection's place as another object, while the undo step of a pasted
// mask or one made from a layer holds the mask by its address: that step
// then refused to undo, and the document's history was thrown away while
// the recorder kept its own.
TEST_F(Round5Replay, aTransformGivenUpLeavesTheSelectionsUndoStepsWorking) {
    struct SCase {
        const char* name;
        bool pasted;     // else made from the layer
        bool withLayers; // else the selection alone
    };
    const SCase cases[] = {
        {"pasted, layer with selection", true, true},
        {"pasted, selection alone", true, false},
        {"from the layer, layer with selection", false, true},
        {"from the layer, selection alone", false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        openRecording("given up", 80, 60);
        recordSteps({{"fill", [&] {
                          return A->eventFillRect(flow(), 0, sFPos{4, 5}, sFPos{60, 50}, false, true);
                      }}});
        auto ch = std::make_unique<TChannel>(19, 25);
        for (int32_t y = 0; y < 25; ++y)
            for (int32_t x = 0; x < 19; ++x) *ch->seek(x, y) = uint8_t(1 + (x * 7 + y * 13) % 250);
        recordSteps({{"the selection", [&] {
                          return c.pasted ? A->eventPasteMask(0, ch.get(), TPoint{-6, -9}, "paste", true)
                                          : A->eventSelectFromLayer(flow(), 0, -1, 1, matNew, true);
                      }}});
        const uint64_t made = doc_hash::documentHash(*A);
        const int32_t undos = A->undoMngr()->getUndoCnt();
        auto t =
            c.withLayers ? doSelectedLayersTransform(*A, tmDistort) : doSelectTransform(*A, mmAnisotropic);
        ASSERT_TRUE(t);
        ASSERT_TRUE(beginTransformPreview(*A, *t));
        turnFrame(*t, -22, {-1, 3}, 1.7f);
        ASSERT_TRUE(doTransformEnd(*A, std::move(t), false));
        EXPECT_EQ(doc_hash::documentHash(*A), made);
        ASSERT_EQ(A->undoMngr()->getUndoCnt(), undos);
        // The selection's step undoes and redoes, and the history stays.
        ASSERT_TRUE(undoOn(*A, false));
        EXPECT_EQ(A->undoMngr()->getUndoCnt(), undos - 1);
        ASSERT_TRUE(undoOn(*A, true));
        EXPECT_EQ(A->undoMngr()->getUndoCnt(), undos);
        EXPECT_EQ(doc_hash::documentHash(*A), made);
        replay();
    }
}

// A canvas shrunk in copy mode 0 leaves a text layer's image larger than
// the paper; a canvas turn makes it paper-sized. Its undo turned back and
// then refused to give back the kept image, which no longer had the layer's
// size: the undo failed half done and the history was thrown away.
TEST_F(Round5Replay, aCanvasTurnUndoneGivesBackATextLayerLargerThanThePaper) {
    struct SCase {
        int32_t w, h, anchor;
        bool clockwise;
    };
    const SCase cases[] = {{77, 47, 0, true}, {60, 90, 4, false}, {100, 40, 8, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        openRecording("turn", 148, 107);
        auto text = typedText(u"Ag", 20, 0xFF1B4A3Eu);
        ASSERT_TRUE(text);
        recordSteps({
            {"typed",
             [&] {
                 return typeNewText(1, *text, {110, 30});
             }},
            {"2/37 resize, mode 0", [&] { return A->eventEditResize2(flow(), c.w, c.h, c.anchor, 0, true); }},
        });
        const CLayerData& l = *A->getLayerData(1);
        ASSERT_TRUE(l.imageTC->imageSize.x > c.w || l.imageTC->imageSize.y > c.h);
        const uint64_t before = doc_hash::documentHash(*A);
        recordSteps({{"2/4 turn", [&] { return A->EventEditRotate(flow(), c.clockwise, true); }}});
        const uint64_t turned = doc_hash::documentHash(*A);
        const int32_t undos = A->undoMngr()->getUndoCnt();
        ASSERT_TRUE(undoOn(*A, false));
        EXPECT_EQ(doc_hash::documentHash(*A), before);
        EXPECT_EQ(A->undoMngr()->getUndoCnt(), undos - 1);
        ASSERT_TRUE(undoOn(*A, true));
        EXPECT_EQ(doc_hash::documentHash(*A), turned);
        replay();
    }
}

// After the second resolution form a set's markers keep the view of the
// paper before it. A canvas turn gave them the turned paper's view, so the
// turn undone put them back with another view and place than they had.
TEST_F(Round5Replay, aCanvasTurnUndoneGivesBackASetMarkersViewAndPlace) {
    for (const bool clockwise : {true, false}) {
        SCOPED_TRACE(clockwise);
        openRecording("set view", 151, 83);
        recordSteps({
            {"7/1 set", [&] { return A->eventLayersetCreate(1, LM_STD, "組", true); }},
            {"2/12 resolution", [&] { return A->eventEditResolutionHQ2(flow(), 95, 54, 0, true); }},
        });
        const auto views = [&] {
            std::vector<std::pair<TPoint, sSize>> v;
            for (int32_t i = 0; i < A->getLayerCount(); ++i)
                v.emplace_back(A->getLayerData(i)->viewPos, A->getLayerData(i)->viewSize);
            return v;
        };
        const auto before = views();
        ASSERT_NE(A->getLayerData(2)->viewSize, A->paperSize());
        const uint64_t hash = doc_hash::documentHash(*A);
        recordSteps({{"2/4 turn", [&] { return A->EventEditRotate(flow(), clockwise, true); }}});
        const auto turned = views();
        ASSERT_TRUE(undoOn(*A, false));
        EXPECT_EQ(views(), before);
        EXPECT_EQ(doc_hash::documentHash(*A), hash);
        ASSERT_TRUE(undoOn(*A, true));
        EXPECT_EQ(views(), turned);
        replay();
    }
}

} // namespace
