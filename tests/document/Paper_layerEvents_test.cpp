// The one-layer list events: where an added layer lands, what a deletion
// and a move take along, the pastes' sizes and pixels against a naive copy,
// the properties dialog, what each records (only once its change is made),
// and undo and redo of each to the same document hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Paper_docHash.h"
#include "Paper_selfillSupport.h"
#include "document/clipFormats.h"
#include "document/layerEvents.h"
#include "document/qsiFile.h"
#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "rulers/rulerData.h"
#include "rulers/rulerMngr.h"
#include "support/TextLayerSupport.h"

namespace {

using doc_hash::documentHash;

// Fixture for the one-layer events. A test describes its layers in nodes, has document() build P
// from them, calls an event on P and then reads the layers and rec.packets. Building a document
// leaves rec.packets empty, so exact packet lists can be compared even in a loop that rebuilds it.
class PaperLayerEvents : public SelFillTest {
protected:
    // Three raster layers, then a set of two inside, then one on top:
    // 0 raster, 1 set begin, 2 3 inside, 4 set end, 5 raster.
    TPaper& withSet() {
        // layerSet adds a begin and an end marker around its two children, so these three nodes
        // become six layers. Many tests below use the fixed indices 1 and 4 for the markers.
        nodes = {opaque({2, 2, 6, 6}),
                 layerSet(LM_STD, 255, {raster(LM_STD, 200, 5), raster(LM_MUL, 255, 6)}),
                 raster(LM_STD, 128, 7)};
        return document(nodes);
    }
    // Builds n raster layers without sets. The third argument of raster differs from layer to
    // layer (10 for the bottom one, then 11, 12).
    TPaper& flat(int32_t n) {
        nodes.clear();
        for (int32_t i = 0; i < n; ++i) nodes.push_back(raster(LM_STD, 255, uint32_t(10 + i)));
        return document(nodes);
    }
    // Runs the change, then checks undo and redo by document hash. It leaves the document with the
    // change undone, so a test that wants to look at the result calls redo() first. The change
    // runs once, which PasteNewRulerKeepsItsTitle relies on when it moves its ruler into the
    // event.
    void roundTrip(const std::function<bool()>& change) {
        doc_hash::expectRoundTrip(
            *P, change, [&] { return undo(); }, [&] { return redo(); });
    }
    // The layer's pixels over a window around the paper, by paper point;
    // outside its image the colour a new, empty part of an image has.
    static std::vector<uint32_t> paperPicture(const CLayerData& l, const sRect& window) {
        // The fill colour is read from a real 1 x 1 layer of the same mode instead of being
        // written down here, so the expectation follows whatever createLayer fills with.
        CLayerData blank(0, false);
        // EXPECT and not ASSERT: a fatal gtest assertion needs a function returning void, and this
        // one returns the pixels.
        EXPECT_TRUE(blank.createLayer(1, 1, l.Mode(), ltRaster));
        const uint32_t empty = blank.imageTC->getColor(0, 0);
        std::vector<uint32_t> v;
        const sSize s = l.imageTC->imageSize;
        for (int32_t y = window.y0; y < window.y1; ++y)
            for (int32_t x = window.x0; x < window.x1; ++x) {
                // viewPos is the place in the image where the paper's origin lies. With a view of
                // (4, 5), paper point (0, 0) reads image pixel (4, 5), and paper points from x =
                // -4 on still hit the image.
                const int32_t ix = x + l.viewPos.x, iy = y + l.viewPos.y;
                v.push_back(ix >= 0 && iy >= 0 && ix < s.x && iy < s.y ? l.imageTC->getColor(ix, iy) : empty);
            }
        return v;
    }
    // Kept as a member so that a test can change a node's size, view or visibility before handing
    // the list to document().
    std::vector<SNode> nodes;
};

// ---- adding ----

TEST_F(PaperLayerEvents, AddGoesInsideAnExpandedSetAndAboveACollapsedOne) {
    for (const bool expanded : {true, false}) {
        SCOPED_TRACE(expanded);
        withSet();
        CLayerData* end = P->getLayerData(4);
        // Both markers of a set carry the expanded flag, so it is set on the end marker and on the
        // begin marker alike.
        end->FIsExpand = expanded;
        P->getLayerData(1)->FIsExpand = expanded;
        // The set's end marker is the active layer, and the add finds its place from there.
        P->EventLayerActive(nullptr, 4);
        ASSERT_TRUE(P->eventLayerAdd(nullptr, LM_STD, true));
        // Expanded, the new layer takes index 4 and pushes the end marker to 5, so it is inside at
        // nesting level 1 and the set now spans 1 to 5. Collapsed, it goes above the marker to
        // index 5, at level 0, and the set still ends at 4.
        const int32_t at = expanded ? 4 : 5;
        EXPECT_EQ(P->ActiveLayer(), at);
        EXPECT_EQ(P->getLayerData(at)->FLayerType, ltRaster);
        EXPECT_EQ(P->layers().getNestLevel(at), expanded ? 1 : 0);
        EXPECT_EQ(P->layers().getPairIndex(1), expanded ? 5 : 4);
        EXPECT_EQ(rec.packets,
                  (std::vector<std::string>{"layer op 0 " + std::to_string(at) + " 20 16 3 255 1"}));
    }
}

TEST_F(PaperLayerEvents, AddUndoesAndRedoes) {
    flat(2);
    roundTrip([&] { return P->eventLayerAdd(nullptr, LM_STD, true); });
    // The round trip ends with the change undone, so the two layers from the start are what
    // remains.
    EXPECT_EQ(P->getLayerCount(), 2);
}

TEST_F(PaperLayerEvents, InsertedLayerJoinsTheGroupItLandsIn) {
    struct Case {
        std::vector<int32_t> levels;
        int32_t at;
        int32_t want;
    };
    // CreateLayer gives the level of the layer below; between levels 0 and 1
    // the new layer joins level 1; at either end it keeps what it got.
    const Case cases[] = {{{0, 1}, 1, 1}, {{1, 0}, 1, 1}, {{0, 1}, 2, 1}, {{1, 1}, 0, 0}, {{0, 2}, 1, 2}};
    // Where the new layer has neighbours on both sides, the wanted level is the higher of theirs:
    // between 0 and 2 it starts with 0 from below and ends with 2. At index 0 under two layers of
    // level 1 nothing lies below, and it stays at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        flat(int32_t(c.levels.size()));
        // Levels are set directly on the finished layers, so no event, packet or undo step comes
        // before the add under test.
        for (size_t i = 0; i < c.levels.size(); ++i) P->getLayerData(int32_t(i))->setGroupLevel(c.levels[i]);
        ASSERT_TRUE(P->eventLayerAdd(nullptr, c.at, 20, 16, LM_STD, 255, true, true));
        EXPECT_EQ(P->getLayerData(c.at)->groupLevel, c.want);
    }
}

TEST_F(PaperLayerEvents, AddExFillsWithTheColourAndName) {
    flat(1);
    // The colour's top byte is its alpha, so this fills an 8 x 6 layer with a half transparent
    // colour. The layer's size is independent of the 20 x 16 paper.
    ASSERT_TRUE(P->eventLayerAddEx(nullptr, 1, 8, 6, LM_STD, 200, 0x80102030u, "fill", true, true));
    const CLayerData& l = *P->getLayerData(1);
    EXPECT_EQ(l.title, "fill");
    EXPECT_EQ(l.Opacity(), 200);
    for (uint32_t c : layerPixels(l)) ASSERT_EQ(c, 0x80102030u);
    EXPECT_EQ(rec.packets.size(), 1u);
    // A mode equal to LM_MAX_NUM is out of range and refused. The packet count staying at 1 shows
    // that the refused call wrote nothing.
    EXPECT_FALSE(P->eventLayerAddEx(nullptr, 1, 8, 6, TLayerMode(LM_MAX_NUM), 255, 0, "", true, true));
    EXPECT_EQ(rec.packets.size(), 1u);
}

// ---- deleting ----

TEST_F(PaperLayerEvents, CanLayerDeleteCountsSelectedSetsWhole) {
    // The active layer is always selected.
    flat(1);
    // With a single layer the deletion would leave the document empty, so it is not allowed.
    P->EventLayerActive(nullptr, 0);
    EXPECT_FALSE(P->CanLayerDelete());
    flat(3);
    P->selectLayers(0, 2);
    EXPECT_FALSE(P->CanLayerDelete());
    // Activating one layer drops the selection of all three made above. Two layers would remain,
    // so deletion is possible again.
    P->EventLayerActive(nullptr, 1);
    EXPECT_TRUE(P->CanLayerDelete());
    withSet();
    // The set's end marker selected with the two outer layers: 2 + 4 = 6.
    P->EventLayerActive(nullptr, 4);
    // The end marker counts for its whole set, 4 layers, and layer 0 makes 5 of 6. Layer 5 would
    // remain.
    P->selectLayer(0);
    EXPECT_TRUE(P->CanLayerDelete());
    P->selectLayer(5);
    EXPECT_FALSE(P->CanLayerDelete());
}

TEST_F(PaperLayerEvents, DeleteTakesTheLayerOutAndUndoPutsItBack) {
    flat(3);
    CLayerData* middle = P->getLayerData(1);
    // The layer is recognised by its uniqueID after undo, since an index alone would not tell it
    // from another layer put in the same place.
    const int32_t id = middle->uniqueID;
    P->EventLayerActive(nullptr, 1);
    roundTrip([&] { return P->EventLayerDelete(nullptr, 1, true); });
    EXPECT_EQ(P->getLayerData(1)->uniqueID, id);
    EXPECT_EQ(rec.packets.front(), "layer op 1 1 1");
    // Undo was the last step, and it too reports the whole paper as changed.
    EXPECT_EQ(P->LastUpdateRect(), P->paperRect());
    // A set's begin marker is never deleted alone; its end marker takes
    // the whole set.
    withSet();
    // Layer 0 is made active so that the active layer lies outside the set being deleted.
    P->EventLayerActive(nullptr, 0);
    EXPECT_FALSE(P->doLayerDelete(nullptr, 1, true));
    EXPECT_TRUE(rec.packets.empty());
    // Index 4 is the end marker, so layers 1 to 4 go together and two of the six remain.
    ASSERT_TRUE(P->doLayerDelete(nullptr, 4, true));
    EXPECT_EQ(P->getLayerCount(), 2);
}

TEST_F(PaperLayerEvents, DeletingAGroupHeadLiftsItsMembers) {
    flat(4);
    // Layer 1 stays at level 0 below two layers of level 1, which makes it the head of their
    // group.
    P->getLayerData(2)->setGroupLevel(1);
    P->getLayerData(3)->setGroupLevel(1);
    // Taken before the change, because the members move down from indices 2 and 3 to 1 and 2 once
    // the head is gone.
    const int32_t ids[] = {P->getLayerData(2)->uniqueID, P->getLayerData(3)->uniqueID};
    P->EventLayerActive(nullptr, 1);
    roundTrip([&] { return P->doLayerDelete(nullptr, 1, true); });
    ASSERT_TRUE(redo());
    ASSERT_EQ(P->getLayerCount(), 3);
    for (int32_t i = 1; i < 3; ++i) {
        EXPECT_EQ(P->getLayerData(i)->uniqueID, ids[i - 1]) << i;
        // Without their head the members must not stay at level 1. They come up to the head's
        // level 0, and undo has to bring back both the layer and their levels.
        EXPECT_EQ(P->getLayerData(i)->groupLevel, 0) << i;
    }
    EXPECT_EQ(rec.packets.front(), "layer op 508 1 2 3 0");
}

// ---- duplicating and moving ----

TEST_F(PaperLayerEvents, CopyDuplicatesPixelsAboveTheSource) {
    flat(2);
    // The copy of layer 0 goes directly above it to index 1, becomes the active layer, and moves
    // the old layer 1 up to 2.
    roundTrip([&] { return P->eventLayerCopy(nullptr, 0, true); });
    ASSERT_TRUE(redo());
    ASSERT_EQ(P->getLayerCount(), 3);
    EXPECT_EQ(layerPixels(*P->getLayerData(1)), layerPixels(*P->getLayerData(0)));
    EXPECT_EQ(P->ActiveLayer(), 1);
}

TEST_F(PaperLayerEvents, InsertMovesOneLayerAndRecordsOnlyWhenMoved) {
    flat(4);
    const int32_t id = P->getLayerData(0)->uniqueID;
    // The destination is the index the layer has after the move. Taking 0 to 2 in a list of four
    // gives the old order 1, 2, 0, 3.
    roundTrip([&] { return P->EventLayerInsert(nullptr, 0, 2, true); });
    // After the undo inside roundTrip the layer is at the bottom again. The redo below then puts
    // the same layer, with the same ID, at 2.
    EXPECT_EQ(P->getLayerData(0)->uniqueID, id);
    ASSERT_TRUE(redo());
    EXPECT_EQ(P->getLayerData(2)->uniqueID, id);
    EXPECT_EQ(P->ActiveLayer(), 2);
    EXPECT_EQ(rec.packets.front(), "layer op 4 0 2");
    // A move onto itself fails: nothing is recorded for it.
    rec.packets.clear();
    EXPECT_FALSE(P->EventLayerInsert(nullptr, 2, 2, true));
    EXPECT_TRUE(rec.packets.empty());
}

// ---- name, lock, properties ----

TEST_F(PaperLayerEvents, RenameAndTransparencyLock) {
    flat(2);
    roundTrip([&] { return P->eventLayerName(nullptr, 0, "名前", true); });
    EXPECT_EQ(rec.packets.front(), "layer op 26 0 '名前'");

    P->EventLayerActive(nullptr, 1);
    // The first -1 stands for the active layer, here 1, and the second -1 asks for a toggle. The
    // round trip leaves the lock off, so the next two calls switch it on and off again.
    roundTrip([&] { return P->eventLayerMaskProtected(-1, -1, true); });
    ASSERT_TRUE(P->eventLayerMaskProtected(-1, -1, true));
    EXPECT_TRUE(P->getLayerData(1)->MaskProtected());
    ASSERT_TRUE(P->eventLayerMaskProtected(-1, -1, true));
    EXPECT_FALSE(P->getLayerData(1)->MaskProtected());
    // Any value that is not a toggle sets the lock directly: 5 is not 0, so it counts as on.
    ASSERT_TRUE(P->eventLayerMaskProtected(0, 5, true));
    EXPECT_TRUE(P->getLayerData(0)->MaskProtected());
    // The document has two layers, so index 7 names none and the call fails.
    EXPECT_FALSE(P->eventLayerMaskProtected(7, 1, true));
}

TEST_F(PaperLayerEvents, PropertiesApplyOnlyTheMaskedFields) {
    flat(1);
    // Every field gets a value that differs from the layer's own. A field applied although its bit
    // is missing from the mask would then show up in the checks below.
    TLayerOptionValue v;
    v.Name = "props";
    v.LayerMode = LM_MUL;
    v.Opaque = 77;
    v.Dither = true;
    v.DitherDensity = 9;
    v.SheetColor = {lscCustomRGB, 0x123456};
    // An empty mask records and pushes, and changes nothing.
    const uint64_t before = documentHash(*P);
    // The mask decides what is written to the layer, not whether the event counts: with mask 0 the
    // hash stays the same, yet there is one packet and one undo step.
    ASSERT_TRUE(P->eventLayerProperty(0, v, 0, true));
    EXPECT_EQ(documentHash(*P), before);
    EXPECT_EQ(rec.packets.size(), 1u);
    EXPECT_EQ(P->undoMngr()->getUndoCnt(), 1);

    roundTrip([&] { return P->eventLayerProperty(0, v, LOV_NAME | LOV_OPACITY | LOV_SHEET_COLOR, true); });
    ASSERT_TRUE(redo());
    const CLayerData& l = *P->getLayerData(0);
    EXPECT_EQ(l.title, "props");
    EXPECT_EQ(l.Opacity(), 77);
    // Mode and dithering were filled in above but their bits are not in the mask, so the layer
    // keeps its old values for both.
    EXPECT_EQ(l.Mode(), LM_STD);
    EXPECT_FALSE(l.ditherEnable);
    EXPECT_EQ(l.FSheetColor, v.SheetColor);
}

TEST_F(PaperLayerEvents, PropertiesMoveKeepsThePaperCoveredAndIsUndone) {
    struct Case {
        const char* name;
        sSize image; // 0: the paper's 20 x 16
        TPoint view;
        TPoint wanted;
        sSize size; // the image afterwards
    };
    // The image must still cover view to view + (20, 16). For the view (3, -2) that is x 3 to 23
    // and y -2 to 14, so a 20 x 16 image grows by 3 on the right and 2 at the top to 23 x 18. In
    // the last case 6 + 20 = 26 fits in 30 and 7 + 16 = 23 fits in 24, so nothing grows.
    const Case cases[] = {
        // The image leaves the paper uncovered: it grows on the side it
        // moved away from.
        {"left and down", {0, 0}, {0, 0}, {3, -2}, {23, 18}},
        {"right", {0, 0}, {0, 0}, {-5, 0}, {25, 16}},
        {"up", {0, 0}, {0, 0}, {0, 4}, {20, 20}},
        // A larger image that still covers the paper moves by its view.
        {"in place", {30, 24}, {4, 5}, {6, 7}, {30, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nodes = {raster(LM_STD, 255, 10)};
        nodes[0].size = c.image;
        nodes[0].viewPos = c.view;
        document(nodes);
        // The window reaches 40 pixels past the paper on each side, so pixels moved off the paper
        // are compared too. Lost picture content outside the paper would fail the test.
        const sRect window{-40, -40, 60, 56};
        // Copied out before the change, since the event may replace or resize the layer's image.
        const std::vector<uint32_t> start = paperPicture(*P->getLayerData(0), window);
        TLayerOptionValue v;
        v.X = int16_t(c.wanted.x);
        v.Y = int16_t(c.wanted.y);
        v.Name = "moved";
        // Name and position go in one call, so a single undo has to take both back for the hash to
        // match.
        roundTrip([&] { return P->eventLayerProperty(0, v, LOV_POSITION | LOV_NAME, true); });
        ASSERT_TRUE(redo());
        const CLayerData& l = *P->getLayerData(0);
        EXPECT_EQ(l.title, "moved");
        EXPECT_EQ(l.imageTC->imageSize, c.size);
        sRect r;
        l.getLayerRect(r);
        // The layer's rectangle in paper coordinates must contain the whole paper from (0, 0) to
        // (20, 16) after each move.
        EXPECT_TRUE(r.x0 <= 0 && r.y0 <= 0 && r.x1 >= 20 && r.y1 >= 16);
        // Against a naive shift: the view moves by (wanted - view), the
        // picture the other way.
        const std::vector<uint32_t> now = paperPicture(l, window);
        const int32_t w = window.x1 - window.x0, h = window.y1 - window.y0;
        // In the last case d is (2, 2). Paper point (0, 0) showed image pixel (4, 5) and now shows
        // (6, 7), which stood at paper point (2, 2) before. So the new picture at x equals the old
        // one at x + d.
        const TPoint d{c.wanted.x - c.view.x, c.wanted.y - c.view.y};
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t sx = x + d.x, sy = y + d.y;
                // These source points lie outside the window that was captured before the move, so
                // there is nothing to compare them with.
                if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                ASSERT_EQ(now[size_t(y * w + x)], start[size_t(sy * w + sx)]) << x << "," << y;
            }
    }
}

TEST_F(PaperLayerEvents, PropertiesCropCutsToThePaper) {
    nodes = {opaque({0, 0, 0, 0})};
    // The image is larger than the paper and its view is not at the origin, so a crop has to cut
    // on all four sides: 4 columns left, 6 right, 5 rows above and 3 below.
    nodes[0].size = {30, 24};
    nodes[0].viewPos = {4, 5};
    document(nodes);
    const CLayerData& src = *P->getLayerData(0);
    // The expected picture is read through the view offset before the event runs, while the layer
    // still has its uncropped image.
    std::vector<uint32_t> want;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x) want.push_back(src.imageTC->getColor(x + 4, y + 5));
    // X and Y repeat the view the layer already has, and only the crop bit is in the mask.
    TLayerOptionValue v;
    v.X = 4;
    v.Y = 5;
    v.Crop = true;
    roundTrip([&] { return P->eventLayerProperty(0, v, LOV_CROP, true); });
    ASSERT_TRUE(redo());
    const CLayerData& l = *P->getLayerData(0);
    EXPECT_EQ(l.imageTC->imageSize, (sSize{20, 16}));
    // After the crop the image starts at the paper's origin, so the view has to go back to (0, 0)
    // with it. Otherwise the picture would be shifted by (4, 5).
    EXPECT_EQ(l.viewPos, (TPoint{0, 0}));
    EXPECT_EQ(layerPixels(l), want);
}

// ---- pasting ----

std::unique_ptr<TMTC> testImage(int32_t w, int32_t h) {
    auto img = std::make_unique<TMTC>(w, h);
    uint32_t s = 99;
    // Alpha is forced to 255, so no pixel of the picture is 0. PasteNewLayerSizes uses 0 as its
    // mark for pixels outside the picture.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) img->pixelAt(x, y)->all = testRand(s) | 0xFF000000u;
    return img;
}

TEST_F(PaperLayerEvents, PasteNewLayerSizes) {
    struct Case {
        bool header;
        uint32_t flags;
        TPoint viewPos;
        sSize headerSize;
        sSize want;
    };
    // The layer must reach view + paper: 10 + 200 = 210 and 20 + 200 = 220. With kKeepExtent the
    // header's size counts as a minimum for each axis: the larger of 300 and 205 is 300, the
    // larger of 150 and 205 is 205. A header size of 0 adds nothing.
    const Case cases[] = {
        {false, 0, {0, 0}, {0, 0}, {200, 200}},
        {true, 0, {10, 20}, {0, 0}, {210, 220}},
        {true, SQlyHeader::kKeepExtent, {10, 20}, {0, 0}, {210, 220}},
        {true, SQlyHeader::kKeepExtent, {5, 5}, {300, 150}, {300, 205}},
    };
    const std::unique_ptr<TMTC> pic = testImage(100, 50);
    const TMTC& img = *pic;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want.x);
        picture(200, 200);
        SQlyHeader h;
        h.flags = c.flags;
        h.viewPos = c.viewPos;
        h.imageSize = c.headerSize;
        // Without a header a null pointer is passed, and the view is then expected to be (0, 0),
        // as that case's row says.
        ASSERT_TRUE(P->eventPasteNewLayer(nullptr, img, c.header ? &h : nullptr, "pasted", true));
        const CLayerData& l = *P->getLayerData(1);
        EXPECT_EQ(P->ActiveLayer(), 1);
        EXPECT_EQ(l.imageTC->imageSize, c.want);
        EXPECT_EQ(l.viewPos, c.viewPos);
        // Only a paste with a header is held to the given name.
        EXPECT_EQ(l.title, c.header ? "pasted" : l.title);
        // The steps of 7 and 3 only thin out the comparison. The samples still cover the pasted
        // picture and the empty part around it.
        for (int32_t y = 0; y < c.want.y; y += 7)
            for (int32_t x = 0; x < c.want.x; x += 3) {
                const uint32_t want = x < 100 && y < 50 ? img.getColor(x, y) : 0u;
                // Inside the picture all four bytes must match. Outside it only the alpha is
                // compared and must be 0, since the colour of a transparent pixel does not matter.
                ASSERT_EQ(l.imageTC->getColor(x, y) & (want ? 0xFFFFFFFFu : 0xFF000000u), want)
                    << x << "," << y;
            }
        EXPECT_EQ(rec.packets.size(), 1u);
    }
    picture(40, 30);
    // This picture is narrower than the 40 x 30 paper but taller, so the round trip also covers a
    // paste that does not fit the paper.
    roundTrip([&] { return P->eventPasteNewLayer(nullptr, *testImage(10, 50), nullptr, "", true); });
}

TEST_F(PaperLayerEvents, PasteIntoASmallerLayerTakesTheOverlap) {
    nodes = {raster(LM_STD, 255, 3)};
    nodes[0].size = {12, 9};
    document(nodes);
    const std::unique_ptr<TMTC> pic = testImage(15, 6);
    const TMTC& img = *pic;
    // The expectation starts from the layer's own pixels, so rows 6 to 8, which the picture does
    // not reach, must come out unchanged.
    std::vector<uint32_t> want = layerPixels(*P->getLayerData(0));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 12; ++x) want[size_t(y * 12 + x)] = img.getColor(x, y);
    const uint64_t before = documentHash(*P);
    ASSERT_TRUE(P->eventLayerPaste(nullptr, 0, img, nullptr, "", true));
    EXPECT_EQ(layerPixels(*P->getLayerData(0)), want);
    // The overlap of 12 x 9 and 15 x 6 is 12 x 6, and only that is reported as changed. The packet
    // on the other hand carries the picture's full 15 x 6.
    EXPECT_EQ(P->LastUpdateRect(), (sRect{0, 0, 12, 6}));
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"paste image 3 0 15 6"}));
    // Undo and redo are called one by one here, because the update rectangle above has to be read
    // right after the paste, before any history step.
    ASSERT_TRUE(undo());
    EXPECT_EQ(documentHash(*P), before);
    ASSERT_TRUE(redo());
    EXPECT_EQ(layerPixels(*P->getLayerData(0)), want);
}

TEST_F(PaperLayerEvents, PasteMaskWhateverTheRecorder) {
    // The values x * 40 + y differ for every pixel and reach at most 5 * 40 + 3 = 203, so they fit
    // in a byte and a shifted or transposed copy is noticed.
    TChannel ch(6, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) ch.m_pBuffer[ch.m_pTable[y] + x] = uint8_t(x * 40 + y);
    for (const bool recording : {true, false}) {
        SCOPED_TRACE(recording);
        flat(1);
        // The paste shows the selection; undo leaves that as it is.
        P->EnableSelection();
        // Recording stopped: the writers record nothing.
        struct Stopped : NoPaperRecorder {
            bool isRecording(const CEventMngr&) override { return false; }
        } none;
        // Held by pointer so that the recorder is swapped in the second pass only. It is declared
        // after none and is therefore destroyed before it, so the recorder in use outlives its
        // scope object.
        std::unique_ptr<TScopedPaperRecorder> off;
        if (!recording) off = std::make_unique<TScopedPaperRecorder>(none);
        // The number of masks is taken first, so the test needs no assumption about how many a
        // fresh document has.
        const int32_t count = P->getMaskCount();
        roundTrip([&] { return P->eventPasteMask(1, &ch, TPoint{2, 3}, "pasted", true); });
        ASSERT_TRUE(redo());
        ASSERT_EQ(P->getMaskCount(), count + 1);
        const CMaskData& m = *P->getActiveMaskData();
        // The pasted mask takes the requested index 1 and becomes the active mask.
        EXPECT_EQ(m.index, 1);
        EXPECT_EQ(m.title, "pasted");
        EXPECT_EQ(m.viewPos, (TPoint{2, 3}));
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x) ASSERT_EQ(m.maskTC->getColor(x, y), ch.getColor(x, y));
        EXPECT_TRUE(P->isMaskEnabled() && P->isMaskVisible());
    }
    // A null channel is refused, so the caller need not check for it first.
    EXPECT_FALSE(P->eventPasteMask(0, nullptr, TPoint{0, 0}, "", true));
}

// A text engine that marks where it is asked to draw: a 2 x 3 block of
// one colour at the text's start in the image.
struct MarkingTextEngine : NoLayerTextEngine {
    // The block is written without a bounds check, so the image handed in must hold at least 2 x 3
    // pixels from pos on.
    bool drawText(const TFontList&, const sPos& pos, sRect&, TMTC& img) override {
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 2; ++x) img.pixelAt(pos.x + x, pos.y + y)->all = 0xFF123456u;
        return true;
    }
};

TEST_F(PaperLayerEvents, PasteNewTextLayerHoldsTheTextAtItsBox) {
    MarkingTextEngine engine;
    TScopedLayerTextEngine useEngine(engine);
    const auto textOf = makeTextList;
    SQlyHeader hdr;
    SBlkTextData text;
    // Fills both the header and the text block. The checks below depend on their values, such as
    // the opacity of 200 and the text position (9, 8).
    makeTextPasteHeaders(hdr, text);
    picture(40, 30);
    roundTrip([&] { return P->eventPasteNewTextLayer(hdr, "words", text, textOf(u"ab"), true); });
    ASSERT_TRUE(redo());
    const CLayerData& l = *P->getLayerData(1);
    EXPECT_EQ(P->ActiveLayer(), 1);
    EXPECT_EQ(l.FLayerType, ltText);
    EXPECT_EQ(l.title, "words");
    EXPECT_EQ(l.Opacity(), 200);
    EXPECT_EQ(l.imageTC->imageSize, (sSize{40, 30}));
    ASSERT_NE(l.FTextList, nullptr);
    EXPECT_EQ(l.FTextList->getText(), u"ab");
    // The text's position and box are kept in paper coordinates on the layer, while its text image
    // starts at the box.
    EXPECT_EQ(l.FTextDstPos, (TPoint{9, 8}));
    EXPECT_EQ(l.FTextBox, text.box);
    // Level 0 rounded up to 16 pixels, the text drawn from its start
    // inside the box.
    const TMTC& img = *l.getTextImage(0);
    EXPECT_EQ(img.m_dwWidth, 32);
    EXPECT_EQ(img.m_dwHeight, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            // The text starts at (9, 8) and the box at (5, 4), so inside the text image the block
            // starts at (9 - 5, 8 - 4) = (4, 4) and covers x 4 to 5 and y 4 to 6. All other pixels
            // are transparent white.
            const bool mark = x >= 4 && x < 6 && y >= 4 && y < 7;
            ASSERT_EQ(img.getColor(x, y), mark ? 0xFF123456u : 0x00FFFFFFu) << x << "," << y;
        }
    // Level 1 is half as wide as level 0: 32 becomes 16.
    EXPECT_EQ(l.getTextImage(1)->m_dwWidth, 16);
    EXPECT_EQ(rec.packets.front(), "paste text 1 9 8 5 4 30 12 2 'words'");

    // A header of a raster layer, or no text: nothing changes.
    picture(40, 30);
    const uint64_t before = documentHash(*P);
    hdr.layerType = 0;
    EXPECT_FALSE(P->eventPasteNewTextLayer(hdr, "", text, textOf(u"c"), true));
    // The layer type is put back first, so the missing text is the only reason left for the second
    // refusal.
    hdr.layerType = 1;
    EXPECT_FALSE(P->eventPasteNewTextLayer(hdr, "", text, nullptr, true));
    EXPECT_EQ(documentHash(*P), before);
    EXPECT_TRUE(rec.packets.empty());
    // Without a text engine the layer still stands, its text undrawn.
    NoLayerTextEngine none;
    // This scope lies inside the one of the marking engine and ends before it, so the two are
    // undone in reverse order.
    TScopedLayerTextEngine noEngine(none);
    // The last argument is false, so the layer is made but no packet is written.
    ASSERT_TRUE(P->eventPasteNewTextLayer(hdr, "", text, textOf(u"d"), false));
    EXPECT_EQ(P->getLayerData(1)->FLayerType, ltText);
    EXPECT_TRUE(rec.packets.empty());
}

// The clipboard's text block carries outlines and no glyph masks: the pasted
// layer draws its text all the same, as the same characters with their masks
// draw it.
TEST_F(PaperLayerEvents, APastedTextLayerDrawsItsText) {
    auto typed = typedText(u"AB", 14, 0x00203040u);
    ASSERT_NE(typed, nullptr);
    SQlyHeader hdr;
    SBlkTextData text;
    hdr.layerType = 1;
    hdr.opacity = 255;
    text.pos = {4, 20};
    text.box = {2, 2, 40, 24};
    // The text goes through the clipboard's byte form and is parsed again below, so the pasted
    // list has only what the block carries.
    const std::vector<uint8_t> block = clipTextLayerBlock(text, *typed);
    ASSERT_FALSE(block.empty());

    // Each call starts from a fresh 48 x 32 document and returns the pixels of the text image at
    // level 0, so the two pastes differ in nothing but the list they are given.
    auto pasteAndShow = [&](std::unique_ptr<TFontList> list) {
        picture(48, 32);
        EXPECT_TRUE(P->eventPasteNewTextLayer(hdr, "", text, std::move(list), true));
        const TMTC& img = *P->getLayerData(1)->getTextImage(0);
        std::vector<uint32_t> px;
        for (int32_t y = 0; y < img.m_dwHeight; ++y)
            for (int32_t x = 0; x < img.m_dwWidth; ++x) px.push_back(img.getColor(x, y));
        return px;
    };
    SBlkTextData parsedHeader;
    auto parsed = std::make_unique<TFontList>();
    ASSERT_TRUE(clipParseTextLayer(block.data(), block.size(), parsedHeader, *parsed));
    const std::vector<uint32_t> pasted = pasteAndShow(std::move(parsed));
    const std::vector<uint32_t> withMasks = pasteAndShow(typedText(u"AB", 14, 0x00203040u));
    // Two empty images would also be equal. Counting the pixels with alpha makes sure that text
    // was really drawn before the two are compared.
    const auto inked = std::count_if(pasted.begin(), pasted.end(), [](uint32_t c) { return (c >> 24) != 0; });
    EXPECT_GT(inked, 20);
    EXPECT_EQ(pasted, withMasks);
}

TEST_F(PaperLayerEvents, PasteNewRulerKeepsItsTitle) {
    flat(1);
    TRulerMngr& rulers = *P->rulers();
    // Two rulers are there first, so index 1 lies between them and the paste has to insert rather
    // than append.
    ASSERT_NE(rulers.createParallelRuler(false), nullptr);
    ASSERT_NE(rulers.createParallelRuler(false), nullptr);
    TRulerMngr source;
    ASSERT_NE(source.createCircleRuler(sRect{2, 2, 12, 10}, false), nullptr);
    // removeData hands the ruler over with its ownership, and the title is set while it belongs to
    // no list. Each call needs a ruler in source, which is why another one is created before the
    // second use.
    const auto take = [&] {
        std::unique_ptr<TRulerData> r;
        EXPECT_TRUE(source.removeData(0, &r));
        r->setTitle("copied ruler");
        return r;
    };
    std::unique_ptr<TRulerData> ruler = take();
    // Remembered before the move, which leaves ruler empty.
    TRulerData* raw = ruler.get();
    roundTrip([&] { return P->eventPasteNewRuler(1, std::move(ruler), true); });
    ASSERT_TRUE(redo());
    ASSERT_EQ(rulers.Count(), 3);
    // The very same object is back after undo and redo, so the history keeps the ruler itself and
    // does not rebuild it from a copy.
    EXPECT_EQ(rulers.getRulerData(1), raw);
    EXPECT_EQ(raw->title(), "copied ruler");
    EXPECT_EQ(rulers.activeIndex(), 1);
    EXPECT_EQ(rec.packets.front(), "paste ruler 1 'copied ruler'");
    // A place outside the list is refused: the list would take the ruler at
    // 0 and still answer false.
    rec.packets.clear();
    ASSERT_NE(source.createCircleRuler(sRect{2, 2, 12, 10}, false), nullptr);
    // With three rulers in the list, 4 is beyond its end and -1 before its start. Both must be
    // turned down before the list is touched.
    EXPECT_FALSE(P->eventPasteNewRuler(4, take(), true));
    EXPECT_FALSE(P->eventPasteNewRuler(-1, nullptr, true));
    EXPECT_EQ(rulers.Count(), 3);
    EXPECT_TRUE(rec.packets.empty());
}

} // namespace

// ---- merging into the layer below ----

namespace {

// Adds naive pixel-by-pixel composites to compare the merges with. They walk two pixel lists in
// step, so they only hold for layers of equal image size and view. They read the live layers, so a
// test computes them before it merges.
class PaperLayerMerge : public PaperLayerEvents {
protected:
    // A lower layer of mixed alpha under an upper one of mode and opacity.
    void twoLayers(TLayerMode mode, uint8_t opacity) {
        nodes = {raster(LM_STD, 255, 21), raster(mode, opacity, 22)};
        document(nodes);
        // The upper layer is made active, since it is the one the tests merge down.
        P->EventLayerActive(nullptr, 1);
    }
    // The naive composite of the two: the upper pixel mixed onto the lower
    // through its mode's kernel at its alpha times its opacity.
    std::vector<uint32_t> naiveComposite() {
        std::vector<uint32_t> v = layerPixels(*P->getLayerData(0));
        composeOnto(v, *P->getLayerData(1));
        return visible(v);
    }
    // Layer l's pixels put onto v, pixel by pixel, through its mode's
    // compositing kernel at the pixel's alpha times the opacity, or through
    // the paint kernel, which scales the opacity by the alpha itself.
    static void composeOnto(std::vector<uint32_t>& v, const CLayerData& l, bool paintKernel = false) {
        composePixels(v, layerPixels(l), l, paintKernel);
    }
    // The same with pixels u in place of the layer's own.
    static void composePixels(std::vector<uint32_t>& v, const std::vector<uint32_t>& u, const CLayerData& l,
                              bool paintKernel) {
        // The kernels come from the same mode table the layers use, so the tests check which
        // pixels are combined, in what order and at what strength, not the blend formulas.
        const SLayerParam* row = getLayerParam(l.Mode());
        for (size_t i = 0; i < v.size(); ++i) {
            sBGRA d, c;
            d.all = v[i];
            c.all = u[i];
            // The two kernels take the strength differently. fnPutA gets the bare opacity, while
            // fnMix gets alpha times opacity: alpha 128 at opacity 200 gives about 128 * 200 / 255
            // = 100.
            if (paintKernel)
                row->fnPutA(&d, c.all, l.Opacity());
            else
                row->fnMix(&d, c.all, mul255(c.A, l.Opacity()));
            v[i] = d.all;
        }
    }
    // A transparent pixel's colour shows nowhere: a new merged layer may
    // start from another one than the lower layer had.
    static std::vector<uint32_t> visible(std::vector<uint32_t> v) {
        for (uint32_t& c : v)
            if ((c >> 24) == 0) c = 0;
        return v;
    }
};

TEST_F(PaperLayerMerge, MergeDownEqualsTheNaiveComposite) {
    struct Case {
        const char* name;
        std::function<bool(TPaper&)> merge;
        const char* packet;
    };
    // The packets carry the version number in decimal: 0x60000 is 393216 and 0x60001 is 393217.
    const Case cases[] = {
        {"bind below ex", [](TPaper& P) { return P.eventLayerBindBelowEx(nullptr, 1, 0x60000, true); },
         "layer op 85 1 0 393216 0"},
        {"bind below", [](TPaper& P) { return P.eventLayerBindBelow(nullptr, 1, 0x60001, true); },
         "layer op 10 1 0 393217 0"},
    };
    for (const Case& c : cases)
        for (const TLayerMode mode : {LM_STD, LM_MUL, LM_SCR}) {
            SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(int(mode)));
            twoLayers(mode, 200);
            // Computed before the merge, because afterwards the upper layer is gone and the lower
            // one holds the result.
            const std::vector<uint32_t> want = naiveComposite();
            const int32_t lowerID = P->getLayerData(0)->uniqueID;
            roundTrip([&] { return c.merge(*P); });
            ASSERT_TRUE(redo());
            ASSERT_EQ(P->getLayerCount(), 1);
            // The merged layer keeps the lower layer's ID, even where its image is a new one, so
            // whatever refers to the lower layer by ID still finds it.
            EXPECT_EQ(P->getLayerData(0)->uniqueID, lowerID);
            EXPECT_EQ(P->ActiveLayer(), 0);
            EXPECT_EQ(visible(layerPixels(*P->getLayerData(0))), want);
            EXPECT_EQ(rec.packets.front(), c.packet);
        }
}

TEST_F(PaperLayerMerge, CombLowerRecordsAndUndoes) {
    twoLayers(LM_MUL, 128);
    roundTrip([&] { return P->EventLayerCombLower(nullptr, 1, true); });
    EXPECT_EQ(rec.packets.front(), "layer op 5 1 0");
    // Nothing below the bottom layer.
    rec.packets.clear();
    // The round trip has put both layers back, so index 0 exists and the refusal is due to its
    // place at the bottom.
    EXPECT_FALSE(P->EventLayerCombLower(nullptr, 0, true));
    EXPECT_TRUE(rec.packets.empty());
}

TEST_F(PaperLayerMerge, CombLowerAtTheFirstPaintLevelLeavesNoTrace) {
    twoLayers(LM_STD, 255);
    // At this paint level the merge still happens and returns true, but it adds neither a packet
    // nor an undo step, even though recording is asked for.
    inside(*P).actPaintLevel = PAINT_LEVEL_Qs1;
    const int32_t undoCount = P->undoMngr()->getUndoCnt();
    ASSERT_TRUE(P->EventLayerCombLower(nullptr, 1, true));
    EXPECT_EQ(P->getLayerCount(), 1);
    EXPECT_TRUE(rec.packets.empty());
    EXPECT_EQ(P->undoMngr()->getUndoCnt(), undoCount);
}

TEST_F(PaperLayerMerge, VisibleMergeEqualsTheNaiveComposite) {
    SNode hidden = raster(LM_STD, 255, 32);
    hidden.visible = false;
    for (const uint32_t version : {0x60000u, 0x40000u}) {
        SCOPED_TRACE(version);
        // A hidden layer between two shown ones, and a shown one at opacity
        // 0 on top: the hidden one stays, the clear one leaves unpainted.
        nodes = {raster(LM_STD, 255, 31), hidden, raster(LM_MUL, 200, 33), raster(LM_STD, 0, 34)};
        document(nodes);
        P->changePaperColor(0x00204060u);
        // The canvas is filled, so the expected picture starts from the paper colour with full
        // alpha. Layers 0 and 2 are then composed onto it from the bottom up; the hidden layer 1
        // and layer 3 at opacity 0 add nothing.
        std::vector<uint32_t> want(layerPixels(*P->getLayerData(0)).size(), 0xFF204060u);
        for (const int32_t i : {0, 2}) composeOnto(want, *P->getLayerData(i));
        const std::string bottomTitle = P->getLayerData(0)->title;
        const int32_t hiddenID = P->getLayerData(1)->uniqueID;
        roundTrip([&] { return P->eventAllVisibleLayerMerge(nullptr, true, version, true); });
        ASSERT_TRUE(redo());
        // Of four layers the merged one and the hidden one remain. The layer at opacity 0 counts
        // as shown and is used up, although it leaves no mark on the picture.
        ASSERT_EQ(P->getLayerCount(), 2);
        EXPECT_EQ(P->getLayerData(1)->uniqueID, hiddenID);
        EXPECT_EQ(P->getLayerData(0)->title, bottomTitle);
        EXPECT_EQ(P->ActiveLayer(), 0);
        EXPECT_EQ(layerPixels(*P->getLayerData(0)), want);
        EXPECT_EQ(rec.packets.front(), "layer op 213 0 1 " + std::to_string(version) + " 0");
    }
}

TEST_F(PaperLayerMerge, VisibleMergeOfSetsUndoesAndKeepsTheCanvasTransparent) {
    withSet();
    // Both markers get the pass-through mode, but only the end marker gets the opacity. Pairing is
    // run again afterwards so that the markers agree before the merge.
    P->getLayerData(1)->setMode(LM_PASSTHROUGH);
    P->getLayerData(4)->setMode(LM_PASSTHROUGH);
    P->getLayerData(4)->setOpacity(128);
    ASSERT_TRUE(P->setLayerSetPair());
    roundTrip([&] { return P->eventAllVisibleLayerMerge(nullptr, false, 0x60000, true); });
    ASSERT_TRUE(redo());
    ASSERT_EQ(P->getLayerCount(), 1);
    // Without the canvas filled, only what the layers covered is opaque.
    const std::vector<uint32_t> px = layerPixels(*P->getLayerData(0));
    EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](uint32_t c) { return (c >> 24) == 0; }));
    // Unrecorded, the sources are freed and nothing is written.
    withSet();
    // With the last argument false there is no undo step to hold the old layers. The set and its
    // markers still have to collapse into one layer.
    ASSERT_TRUE(P->eventAllVisibleLayerMerge(nullptr, true, 0x60000, false));
    EXPECT_EQ(P->getLayerCount(), 1);
    EXPECT_TRUE(rec.packets.empty());
}

TEST_F(PaperLayerMerge, BindAllNeedsTwoShownLayersFromTheBottom) {
    SNode hidden = raster(LM_STD, 255, 41);
    hidden.visible = false;
    struct Case {
        std::vector<SNode> layers;
        int32_t tp;
        uint32_t ver;
        bool can;
        int32_t top;
    };
    // In each row top is the index of the lowest shown layer. With tp 1 the merge needs that layer
    // at index 0 and a second shown one. With tp 0 the bottom layer's mode counts too: version 0
    // takes LM_SCR but not LM_ADD, and version 1 takes LM_MUL but not LM_SCR.
    const Case cases[] = {
        {{hidden, hidden, hidden, raster(LM_STD, 255, 42)}, 1, 0, false, 3},
        {{hidden, raster(LM_STD, 255, 42), raster(LM_STD, 255, 43)}, 1, 0, false, 1},
        {{raster(LM_STD, 255, 42), raster(LM_STD, 255, 43)}, 1, 0, true, 0},
        {{raster(LM_ADD, 255, 42), raster(LM_STD, 255, 43)}, 0, 0, false, 0},
        {{raster(LM_SCR, 255, 42), raster(LM_STD, 255, 43)}, 0, 0, true, 0},
        {{raster(LM_SCR, 255, 42), raster(LM_STD, 255, 43)}, 0, 1, false, 0},
        {{raster(LM_MUL, 255, 42), raster(LM_STD, 255, 43)}, 0, 1, true, 0},
    };
    for (const Case& c : cases) {
        nodes = c.layers;
        document(nodes);
        // A value that no case expects, so a call that leaves top unset is noticed. It is checked
        // for refusals too.
        int32_t top = -2;
        EXPECT_EQ(P->canBindLayerAll(top, c.tp, c.ver), c.can);
        EXPECT_EQ(top, c.top);
        // Where the check says no, the event itself must refuse as well, even when it is called
        // without asking first.
        if (!c.can) {
            EXPECT_FALSE(P->eventBindLayerAll(nullptr, c.tp, c.ver, true));
        }
    }
}

TEST_F(PaperLayerMerge, BindAllEqualsTheNaiveCompositeAndUndoes) {
    SNode hidden = raster(LM_STD, 255, 52);
    hidden.visible = false;
    for (const int32_t tp : {1, 0}) {
        SCOPED_TRACE(tp);
        nodes = {opaque({0, 0, 0, 0}), raster(LM_MUL, 200, 51), hidden, raster(LM_STD, 128, 53)};
        document(nodes);
        P->EventLayerActive(nullptr, 3);
        std::vector<uint32_t> want = layerPixels(*P->getLayerData(0));
        // The tile blit composes with the paint kernel.
        for (const int32_t i : {1, 3}) composeOnto(want, *P->getLayerData(i), tp == 0);
        const int32_t bottomID = P->getLayerData(0)->uniqueID;
        const int32_t hiddenID = P->getLayerData(2)->uniqueID;
        roundTrip([&] { return P->eventBindLayerAll(nullptr, tp, 0x60000, true); });
        // Read while the merge is undone: the bottom layer is back with its own ID.
        EXPECT_EQ(P->getLayerData(0)->uniqueID, bottomID);
        ASSERT_TRUE(redo());
        // Layers 1 and 3 go into the bottom layer. The hidden one is skipped and moves down from
        // index 2 to 1.
        ASSERT_EQ(P->getLayerCount(), 2);
        EXPECT_EQ(P->getLayerData(1)->uniqueID, hiddenID);
        EXPECT_EQ(P->ActiveLayer(), 0);
        EXPECT_EQ(layerPixels(*P->getLayerData(0)), want);
        EXPECT_EQ(rec.packets.front(), "layer op 210 3 0 " + std::to_string(tp) + " 0");
    }
}

TEST_F(PaperLayerMerge, BindAllComposesClippedLayersIntoTheirBaseFirst) {
    // A base of mixed alpha with two shown clipped members and a hidden
    // one, then a layer on top; a second base of opacity 0 whose member is
    // skipped with it.
    SNode hiddenMember = clippedCopy(raster(LM_STD, 255, 74));
    hiddenMember.visible = false;
    SNode clearBase = raster(LM_STD, 0, 76);
    for (const int32_t tp : {1, 0}) {
        SCOPED_TRACE(tp);
        nodes = {opaque({0, 0, 0, 0}),
                 raster(LM_STD, 180, 71),
                 clippedCopy(raster(LM_MUL, 200, 72)),
                 hiddenMember,
                 clippedCopy(raster(LM_SCR, 128, 73)),
                 clearBase,
                 clippedCopy(raster(LM_STD, 255, 77)),
                 raster(LM_STD, 128, 75)};
        document(nodes);
        // Counts the members at indices 2, 3 and 4, the hidden one included.
        ASSERT_EQ(P->getClippingLayerCount(1), 3);
        P->EventLayerActive(nullptr, 7);
        // The base with its shown members put in where it has alpha, each
        // through its mode's paint kernel at its opacity.
        std::vector<uint32_t> base = layerPixels(*P->getLayerData(1));
        // Index 3 is the hidden member and is left out. The order matters, since the second member
        // is painted onto the result of the first.
        for (const int32_t m : {2, 4}) {
            const CLayerData& member = *P->getLayerData(m);
            const std::vector<uint32_t> u = layerPixels(member);
            const SLayerParam* row = getLayerParam(member.Mode());
            for (size_t i = 0; i < base.size(); ++i) {
                sBGRA d;
                d.all = base[i];
                // A member shows only where its base has alpha, so pixels with alpha 0 stay as
                // they are and do not take on the member's colour.
                if (d.A > 0) row->fnPutA(&d, u[i], member.Opacity());
                base[i] = d.all;
            }
        }
        // The composed base goes on as the base itself would.
        std::vector<uint32_t> want = layerPixels(*P->getLayerData(0));
        // The members went in at their own opacities. Only now do the base's mode and its opacity
        // of 180 apply, once, to the group as a whole.
        composePixels(want, base, *P->getLayerData(1), tp == 0);
        composeOnto(want, *P->getLayerData(7), tp == 0);
        // The tile blit leaves the result fully opaque, so the expectation gets alpha 255 for tp 0
        // only.
        if (tp == 0)
            for (uint32_t& c : want) c |= 0xFF000000u;
        roundTrip([&] { return P->eventBindLayerAll(nullptr, tp, 0x60000, true); });
        ASSERT_TRUE(redo());
        // Only the hidden member stays; the clear base and its member leave
        // unpainted.
        ASSERT_EQ(P->getLayerCount(), 2);
        EXPECT_EQ(layerPixels(*P->getLayerData(0)), want);
    }
}

} // namespace

// ---- layer sets ----

namespace {

using PaperLayerSets = PaperLayerEvents;

TEST_F(PaperLayerSets, CreateDeleteAndMergeUndoAndRedo) {
    withSet();
    EXPECT_EQ(P->getLayersetDefaultCaption(),
              "レイヤーセット" + std::to_string(P->layers().FTotalLayerset + 1));
    // The begin marker takes index 1 and the end marker 2, so the layers from 1 on move up by two.
    // The end marker stands for the set and becomes the active layer.
    roundTrip([&] { return P->eventLayersetCreate(1, LM_STD, "new set", true); });
    ASSERT_TRUE(redo());
    EXPECT_EQ(P->getLayerData(2)->FLayerType, ltSetEnd);
    EXPECT_EQ(P->layers().getPairIndex(2), 1);
    EXPECT_EQ(P->ActiveLayer(), 2);
    EXPECT_EQ(rec.packets.front(), "layer op 701 1 3 'new set'");

    withSet();
    P->EventLayerActive(nullptr, 5);
    // Layers 1 to 4 go and the old layer 5 moves down to 1. The active layer becomes the one below
    // the set, not the one that was active before.
    roundTrip([&] { return P->eventLayersetDelete(4, true); });
    ASSERT_TRUE(redo());
    EXPECT_EQ(P->getLayerCount(), 2);
    EXPECT_EQ(P->ActiveLayer(), 0);

    // Deleting the bottom set activates layer 0.
    nodes = {layerSet(LM_STD, 255, {raster(LM_STD, 255, 3)}), raster(LM_STD, 255, 4)};
    document(nodes);
    // Here the set fills indices 0 to 2 and has no layer below it, so the active index has to stop
    // at 0 instead of going to -1.
    ASSERT_TRUE(P->eventLayersetDelete(2, true));
    EXPECT_EQ(P->ActiveLayer(), 0);
}

TEST_F(PaperLayerSets, SetFromTheSelectionKeepsTheOrder) {
    // Layers are named by their place before the change; -1 and -2 stand
    // for the new begin and end marker.
    struct Case {
        const char* name;
        int32_t layers; // 0: the document with a set
        std::vector<int32_t> list;
        int32_t at;
        std::vector<int32_t> want;
    };
    // The insert place counts in the old list: in the second case 3 means below the old layer 3,
    // so the set comes out between 1 and 3. Inside the set the document's order holds, not the
    // list's: {2, 0} gives 0, 2. Index 4 in the third case is an end marker and brings its whole
    // set 1 to 4 along.
    const Case cases[] = {
        {"two of five, at the top", 5, {1, 3}, 5, {0, 2, 4, -1, 1, 3, -2}},
        {"listed out of order, below", 4, {2, 0}, 3, {1, -1, 0, 2, -2, 3}},
        {"a whole set with a layer", 0, {0, 4}, 6, {5, -1, 0, 1, 2, 3, 4, -2}},
        {"one inside a set", 0, {3}, 0, {-1, 3, -2, 0, 1, 2, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.layers)
            flat(c.layers);
        else
            withSet();
        // The layers are remembered by pointer, so the order check below also shows that they were
        // moved into the set and not copied.
        std::vector<const CLayerData*> was;
        for (int32_t i = 0; i < P->getLayerCount(); ++i) was.push_back(P->getLayerData(i));
        P->EventLayerActive(nullptr, c.list.front());
        // The listed layers stay selected (history steps select only the
        // layer they activate).
        bool allSelected = false;
        // The selection has to be read inside the change, before the undo step replaces it.
        // indexOf turns each old place into the layer's present index.
        roundTrip([&] {
            const bool ok = P->eventLayersetCreateFromSelectedLayers(c.at, LM_MUL, "made", c.list, true);
            allSelected = std::all_of(c.list.begin(), c.list.end(), [&](int32_t i) {
                return P->SelectedLayer(P->layers().indexOf(was[size_t(i)]));
            });
            return ok;
        });
        EXPECT_TRUE(allSelected);
        ASSERT_TRUE(redo());
        ASSERT_EQ(P->getLayerCount(), int32_t(c.want.size()));
        int32_t begin = -1, end = -1;
        for (size_t i = 0; i < c.want.size(); ++i) {
            const CLayerData* l = P->getLayerData(int32_t(i));
            if (c.want[i] == -1) begin = int32_t(i);
            if (c.want[i] == -2) end = int32_t(i);
            if (c.want[i] >= 0) {
                EXPECT_EQ(l, was[size_t(c.want[i])]) << i;
            }
        }
        ASSERT_EQ(P->getLayerData(begin)->FLayerType, ltSetBegin);
        ASSERT_EQ(P->getLayerData(end)->FLayerType, ltSetEnd);
        EXPECT_EQ(P->layers().getPairIndex(end), begin);
        EXPECT_EQ(P->getLayerData(end)->title, "made");
        EXPECT_EQ(P->getLayerData(end)->Mode(), LM_MUL);
        // Nested sets taken along keep their own pairs.
        for (int32_t i = 0; i < P->getLayerCount(); ++i)
            if (const CLayerData* l = P->getLayerData(i); l->FLayerType == ltSetEnd) {
                EXPECT_EQ(l->FLayerSetPair->FLayerSetPair, l);
            }
        // The packet holds the list as it was given, with its old indices and its own order, not
        // the sorted one.
        std::string packet = "layer op 716 " + std::to_string(c.at) + " " + std::to_string(int(LM_MUL)) +
                             " " + std::to_string(c.list.size());
        for (const int32_t i : c.list) packet += " " + std::to_string(i);
        EXPECT_EQ(rec.packets.front(), packet + " 'made'");
    }
    // The selected layers, recorded; a listed begin marker is never taken
    // (its end marker names the set), so the set stays empty.
    withSet();
    P->EventLayerActive(nullptr, 5);
    P->selectLayer(0);
    ASSERT_TRUE(P->layersetCreateFromSelectedLayers(6, LM_STD, "sel"));
    // Six layers and two markers make 8. The old set moves down to 0 to 3, the new one begins at
    // 4, holds the old layers 0 and 5, and ends at 7.
    EXPECT_EQ(P->getLayerCount(), 8);
    EXPECT_EQ(P->layers().getPairIndex(7), 4);
    withSet();
    ASSERT_TRUE(P->eventLayersetCreateFromSelectedLayers(0, LM_STD, "empty", {1}, true));
    EXPECT_EQ(P->layers().getPairIndex(1), 0);
    // A list from a damaged packet, or an insert place beyond the list.
    withSet();
    const uint64_t before = documentHash(*P);
    // There are six layers, so 6 is the first index that names none. As an insert place 6 is still
    // good, for the top of the list, and 7 is the first bad one.
    EXPECT_FALSE(P->eventLayersetCreateFromSelectedLayers(0, LM_STD, "", {6}, true));
    EXPECT_FALSE(P->eventLayersetCreateFromSelectedLayers(7, LM_STD, "", {0}, true));
    EXPECT_FALSE(P->eventLayersetCreateFromSelectedLayers(0, TLayerMode(LM_MAX_NUM), "", {0}, true));
    EXPECT_EQ(documentHash(*P), before);
    EXPECT_TRUE(rec.packets.empty());
}

TEST_F(PaperLayerSets, MoveTakesTheWholeSetAndUndoes) {
    struct Case {
        int32_t dst;
        int32_t begin, end; // the set's new markers
        int32_t displaced;  // where the layer it passed now stands
        int32_t passedOld;  // that layer's old index
    };
    // The set is four layers long. Moved to 5 it ends there and begins at 2, and the old layer 5
    // drops to 1. Moved to 0 it fills 0 to 3 and the old layer 0 rises to 4.
    for (const Case& c : {Case{5, 2, 5, 1, 5}, Case{0, 0, 3, 4, 0}}) {
        SCOPED_TRACE(c.dst);
        withSet();
        const int32_t endID = P->getLayerData(4)->uniqueID;
        const int32_t passedID = P->getLayerData(c.passedOld)->uniqueID;
        // The check takes the destination first and the set second, the event the other way round.
        // Both are plain integers, so a mix-up compiles.
        EXPECT_TRUE(P->CanMoveLayerset(c.dst, 4));
        roundTrip([&] { return P->eventLayersetInsert(4, c.dst, true); });
        ASSERT_TRUE(redo());
        EXPECT_EQ(P->getLayerData(c.end)->uniqueID, endID);
        EXPECT_EQ(P->layers().getPairIndex(c.end), c.begin);
        EXPECT_EQ(P->getLayerData(c.displaced)->uniqueID, passedID);
        EXPECT_EQ(P->ActiveLayer(), c.end);
        EXPECT_EQ(rec.packets.front(), "layer op 702 4 " + std::to_string(c.dst));
    }
    // Into itself, onto its own begin marker, or a layer that is no set.
    withSet();
    for (const auto& [src, dst] : {std::pair{4, 2}, {4, 3}, {4, 1}, {0, 5}}) {
        EXPECT_FALSE(P->CanMoveLayerset(dst, src));
        EXPECT_FALSE(P->eventLayersetInsert(src, dst, true));
    }
    EXPECT_TRUE(rec.packets.empty());
}

TEST_F(PaperLayerSets, DuplicatePairsNestedSetsAmongTheCopies) {
    // 0 raster, 1 begin, 2 raster, 3 inner begin, 4 raster, 5 inner end,
    // 6 raster, 7 end.
    nodes = {raster(LM_STD, 255, 61),
             layerSet(LM_STD, 255,
                      {raster(LM_STD, 255, 62), layerSet(LM_MUL, 200, {raster(LM_STD, 255, 63)}),
                       raster(LM_SCR, 128, 64)})};
    document(nodes);
    // The set has seven layers, 1 to 7, and its copy goes directly above, so each copy stands 7
    // places over its original: the inner pair 3 and 5 becomes 10 and 12, the outer pair 1 and 7
    // becomes 8 and 14.
    roundTrip([&] { return P->eventLayersetDuplicate(7, true, true); });
    ASSERT_TRUE(redo());
    ASSERT_EQ(P->getLayerCount(), 15);
    const CLayerMngr& lm = P->layers();
    EXPECT_EQ(lm.getPairIndex(5), 3);
    EXPECT_EQ(lm.getPairIndex(7), 1);
    EXPECT_EQ(lm.getPairIndex(12), 10);
    EXPECT_EQ(lm.getPairIndex(14), 8);
    // The copied end marker must point at the copied begin marker. A pointer carried over
    // unchanged would tie the copy to the original set.
    EXPECT_EQ(P->getLayerData(12)->FLayerSetPair, P->getLayerData(10));
    EXPECT_EQ(P->ActiveLayer(), 14);
    EXPECT_NE(P->getLayerData(14)->title, P->getLayerData(7)->title);
    EXPECT_EQ(layerPixels(*P->getLayerData(11)), layerPixels(*P->getLayerData(4)));
    EXPECT_EQ(rec.packets.front(), "layer op 705 7 1");
    // Index 6 is a raster layer inside the set and not an end marker, so there is no set to
    // duplicate.
    EXPECT_FALSE(P->eventLayersetDuplicate(6, false, true));
}

TEST_F(PaperLayerSets, CopyingOneMarkerAloneIsRefused) {
    nodes = {raster(LM_STD, 255, 61), layerSet(LM_STD, 255, {raster(LM_STD, 255, 62)})};
    document(nodes);
    const int32_t count = P->getLayerCount();
    for (const int32_t marker : {1, 3}) {
        SCOPED_TRACE(marker);
        ASSERT_TRUE(P->getLayerData(marker)->FLayerType == ltSetBegin ||
                    P->getLayerData(marker)->FLayerType == ltSetEnd);
        // A single copied marker would have no partner and break the nesting, so the event refuses
        // before it changes the list or writes a packet.
        EXPECT_FALSE(P->eventLayerCopy(nullptr, marker, true));
        EXPECT_EQ(P->getLayerCount(), count);
        EXPECT_EQ(P->layers().getPairIndex(3), 1);
    }
    EXPECT_TRUE(rec.packets.empty());
    // A raster layer inside the set can still be copied; only the markers are refused.
    EXPECT_TRUE(P->eventLayerCopy(nullptr, 2, true));
}

TEST_F(PaperLayerSets, ExpandAndDropChecks) {
    withSet();
    const bool open = P->getLayerData(4)->FIsExpand;
    const uint64_t before = documentHash(*P);
    // One call switches both markers of the set. A second call brings the document hash back, and
    // neither is recorded.
    P->eventLayersetExpand(4);
    EXPECT_NE(P->getLayerData(4)->FIsExpand, open);
    EXPECT_EQ(P->getLayerData(1)->FIsExpand, P->getLayerData(4)->FIsExpand);
    P->eventLayersetExpand(4);
    EXPECT_EQ(documentHash(*P), before);
    EXPECT_TRUE(rec.packets.empty());
    EXPECT_EQ(P->getLayersetNestLevel(2), 1);
    EXPECT_EQ(P->getLayersetNestLevel(5), 0);

    // A layer may go into the set; a set never into itself.
    EXPECT_TRUE(P->CanDropIntoLayerset(4, 5));
    EXPECT_FALSE(P->CanDropIntoLayerset(4, 4));
    EXPECT_TRUE(P->CanDropIntoLayerset(4)); // nothing selected
    P->EventLayerActive(nullptr, 5);
    P->selectLayer(5);
    P->selectLayer(0);
    EXPECT_TRUE(P->CanDropIntoLayerset(4));
    // The set's own end marker is now among the selected layers. One such layer is enough to
    // refuse the drop of the whole selection.
    P->selectLayer(4);
    EXPECT_FALSE(P->CanDropIntoLayerset(4));
}

TEST_F(PaperLayerSets, MergeFlattensTheSetAndUndoPutsItBack) {
    withSet();
    const int32_t count = P->getLayerCount();
    roundTrip([&] { return P->eventLayersetMerge(4, 0x60000, true); });
    EXPECT_EQ(P->getLayerCount(), count);
    ASSERT_TRUE(redo());
    // The four layers of the set become one at index 1, so the count falls by 3.
    EXPECT_EQ(P->getLayerCount(), count - 3);
    EXPECT_EQ(P->getLayerData(1)->FLayerType, ltRaster);
    EXPECT_EQ(P->ActiveLayer(), 1);
    // The recorder refusing the packet takes nothing back: one owner only.
    withSet();
    NoPaperRecorder none;
    // The recorder is replaced after the document is built. The merge must still report success,
    // because it is complete by the time the packet is refused.
    TScopedPaperRecorder off(none);
    ASSERT_TRUE(P->eventLayersetMerge(4, 0x60000, true));
    EXPECT_EQ(P->getLayerCount(), count - 3);
    // Three layers remain after the merge, so index 3 is past the end.
    EXPECT_FALSE(P->eventLayersetMerge(3, 0x60000, true));
}

TEST_F(PaperLayerSets, PairingRefusesMarkersThatDoNotNest) {
    withSet();
    CLayerData* begin = P->getLayerData(1);
    CLayerData* end = P->getLayerData(4);
    end->setVisible(false);
    // The links are cleared by hand after the end marker is hidden, and the begin marker's flag is
    // then set back directly. The two markers disagree, and pairing has to settle it: the begin
    // marker takes the end marker's visibility.
    begin->FLayerSetPair = end->FLayerSetPair = nullptr;
    begin->FVisible = true;
    ASSERT_TRUE(P->setLayerSetPair());
    EXPECT_EQ(begin->FLayerSetPair, end);
    EXPECT_EQ(end->FLayerSetPair, begin);
    EXPECT_FALSE(begin->Visible());

    // An end marker with no begin below it, and a begin marker left open.
    for (const bool dropBegin : {true, false}) {
        SCOPED_TRACE(dropBegin);
        withSet();
        // Without layer 1 the end marker finds no open set below it. Without layer 4 the begin
        // marker is still open when the top of the list is reached. Each case has its own message.
        const int32_t drop = dropBegin ? 1 : 4;
        P->layers().removeAt(drop);
        P->layers().renumberIndex();
        // Clears what earlier calls may have left, so the failure read below comes from the
        // pairing.
        P->clearFailure();
        EXPECT_FALSE(P->setLayerSetPair());
        EXPECT_EQ(P->lastFailure(), pfException);
        EXPECT_EQ(P->lastFailureMessage(),
                  dropBegin ? TPaper::kLayersetPairEndText : TPaper::kLayersetPairBeginText);
    }
}

} // namespace
