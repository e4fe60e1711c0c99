// Moving layers on the paper: the move state and geometry, pixels that
// survive a move and its way back (against a naive shift of the paper
// picture), groups and links moved whole, moves of several layers that
// fail changing nothing, the record flag of text moves, and undo and redo of
// each to the same document hash.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Paper_docHash.h"
#include "Paper_selfillSupport.h"
#include "document/mask2.h"

namespace {

using doc_hash::documentHash;

// Fixture for the moves. The helpers build a document, run a change through undo and redo, and
// read a layer as a picture placed on the paper. The last makes images of different size and view
// position comparable, which a plain pixel dump would not.
class PaperLayerMove : public SelFillTest {
protected:
    // Plain layers without sets, groups or links, whose third raster argument differs (10, 11,
    // ...). The expectations below count on images of 20 x 16 at view position 0, the size of the
    // paper, so that a move in any direction leaves part of the paper bare.
    TPaper& flat(int32_t n) {
        nodes.clear();
        for (int32_t i = 0; i < n; ++i) nodes.push_back(raster(LM_STD, 255, uint32_t(10 + i)));
        return document(nodes);
    }
    // Hands the change to the shared helper together with this fixture's undo and redo. Afterwards
    // the change stands undone, so a test that goes on from the moved state has to call redo()
    // first.
    void roundTrip(const std::function<bool()>& change) {
        doc_hash::expectRoundTrip(
            *P, change, [&] { return undo(); }, [&] { return redo(); });
    }
    int32_t undoCount() { return P->undoMngr()->getUndoCnt(); }

    // The layer's pixels over a window around the paper, by paper point;
    // outside its image the colour a new, empty part of an image has.
    static std::vector<uint32_t> paperPicture(const CLayerData& l, const sRect& window) {
        // The empty colour is read from a fresh 1 x 1 layer of the same mode instead of being
        // written here as a constant.
        CLayerData blank(0, false);
        EXPECT_TRUE(blank.createLayer(1, 1, l.Mode(), ltRaster));
        const uint32_t empty = blank.imageTC->getColor(0, 0);
        std::vector<uint32_t> v;
        const sSize s = l.imageTC->imageSize;
        for (int32_t y = window.y0; y < window.y1; ++y)
            for (int32_t x = window.x0; x < window.x1; ++x) {
                // Image point = paper point + viewPos. With viewPos (10, 7) the paper's corner (0,
                // 0) reads image (10, 7), and image (0, 0) is met at paper (-10, -7).
                const int32_t ix = x + l.viewPos.x, iy = y + l.viewPos.y;
                v.push_back(ix >= 0 && iy >= 0 && ix < s.x && iy < s.y ? l.imageTC->getColor(ix, iy) : empty);
            }
        return v;
    }
    std::vector<SNode> nodes;
};

// ---- geometry ----

TEST_F(PaperLayerMove, MoveStateAndGeometryFollowTheTable) {
    // In the expected state 1 stands for a wider image, 2 for a taller one, 3 for both and 0 for a
    // move by the view position alone. The copy box tells where the old image lands in the new
    // one.
    struct Case {
        sSize image;
        TPoint view;
        TPoint d;
        int32_t state;
        sSize size;
        sBox copy;
        TPoint newView;
    };
    // An image that would leave the paper bare grows by the whole offset, not by the bare part. In
    // the last row the 600 wide image covers paper x -50 to 550; moved by -60 it would end at 490,
    // 10 short of 500, yet it becomes 660 wide with view 50 + 60 = 110. In the row before, the
    // move by 20 leaves -30 to 570, which still covers the paper, so the size stays.
    const Case cases[] = {
        {{500, 400}, {0, 0}, {10, 0}, 1, {510, 400}, {10, 0, 500, 400}, {0, 0}},
        {{500, 400}, {0, 0}, {-10, 0}, 1, {510, 400}, {0, 0, 500, 400}, {10, 0}},
        {{500, 400}, {0, 0}, {0, 5}, 2, {500, 405}, {0, 5, 500, 400}, {0, 0}},
        {{500, 400}, {0, 0}, {10, 5}, 3, {510, 405}, {10, 5, 500, 400}, {0, 0}},
        {{500, 400}, {0, 0}, {0, -7}, 2, {500, 407}, {0, 0, 500, 400}, {0, 7}},
        {{600, 400}, {50, 0}, {20, 0}, 0, {600, 400}, {0, 0, 600, 400}, {30, 0}},
        {{600, 400}, {50, 0}, {-60, 0}, 1, {660, 400}, {0, 0, 600, 400}, {110, 0}},
    };
    picture(500, 400);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.d.x) + "," + std::to_string(c.d.y));
        CLayerData l(0, false);
        ASSERT_TRUE(l.createLayer(c.image.x, c.image.y, LM_STD, ltRaster));
        l.viewPos = c.view;
        EXPECT_EQ(P->calcLayerMoveState(l, c.d.x, c.d.y), c.state);
        TPoint view;
        sSize size;
        sBox copy;
        // The expected state goes in, not the computed one, so a wrong state above does not spoil
        // the check of the geometry.
        TPaper::calcMovedLayerGeometry(l, view, size, copy, c.state, c.d.x, c.d.y);
        EXPECT_EQ(view.x, c.newView.x);
        EXPECT_EQ(view.y, c.newView.y);
        EXPECT_EQ(size.x, c.size.x);
        EXPECT_EQ(size.y, c.size.y);
        EXPECT_EQ(copy.x, c.copy.x);
        EXPECT_EQ(copy.y, c.copy.y);
        EXPECT_EQ(copy.w, c.copy.w);
        EXPECT_EQ(copy.h, c.copy.h);
    }
}

TEST_F(PaperLayerMove, MovingAndMovingBackKeepsEveryPixel) {
    flat(2);
    // The margin of 48 exceeds the largest shift of 37, so the moved layer, at x 37 to 57 and y
    // -12 to 4, lies wholly inside the window.
    const sRect window{-48, -48, 20 + 48, 16 + 48};
    CLayerData* l = P->getLayerData(1);
    const std::vector<uint32_t> start = paperPicture(*l, window);
    const uint64_t startHash = documentHash(*P);
    ASSERT_TRUE(P->eventLayerMove(nullptr, 1, 37, -12, true));
    l = P->getLayerData(1);
    // The enlarged image spans both the bare paper and the moved layer: x 0 to 57 and y -12 to 16,
    // which is 57 x 28.
    EXPECT_EQ(l->imageTC->imageSize.x, 20 + 37);
    EXPECT_EQ(l->imageTC->imageSize.y, 16 + 12);
    // A naive shift of the picture: what was at p is now at p + (37, -12).
    const std::vector<uint32_t> moved = paperPicture(*l, window);
    const int32_t w = window.x1 - window.x0, h = window.y1 - window.y0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // These are indices into the window, not paper points. Both pictures use the same
            // window, so its offset of 48 cancels out. Going back by (37, -12) can leave the
            // window just at the left and at the bottom, hence the two tests on the next line.
            const int32_t sx = x - 37, sy = y + 12;
            if (sx < 0 || sy >= h) continue;
            ASSERT_EQ(moved[size_t(y * w + x)], start[size_t(sy * w + sx)]) << x << "," << y;
        }
    // The image now has view position (0, 12). Going back makes it (37, 0), so the 57 x 28 image
    // covers x -37 to 20 and y 0 to 28. That still covers the 20 x 16 paper, and no second copy is
    // needed.
    ASSERT_TRUE(P->eventLayerMove(nullptr, 1, -37, 12, true));
    l = P->getLayerData(1);
    EXPECT_EQ(paperPicture(*l, window), start);
    // The larger copy only, then the way back by the view position alone.
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"layer op 7 1 3 37 -12 1", "layer op 6 1 -37 12"}));
    ASSERT_TRUE(undo());
    ASSERT_TRUE(undo());
    EXPECT_EQ(documentHash(*P), startHash);
}

TEST_F(PaperLayerMove, EveryMoveUndoesAndRedoes) {
    // A row builds its own document in setUp and then makes one move. The return value of the move
    // goes to roundTrip, so a refused move is not taken for a successful one.
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::function<bool(TPaper&)> change;
    };
    const auto bigLayer = [this] {
        nodes = {raster(LM_STD, 255, 3), raster(LM_STD, 255, 4)};
        // A 40 x 30 image at view (10, 7) covers paper x -10 to 30 and y -7 to 23. Moved by (4,
        // -3) it still covers the 20 x 16 paper and stays in place; moved by (-15, 9) it ends at x
        // 15 and starts at y 2, which calls for a larger copy. The offsets (3, 2) and (-20, 2) of
        // the selection rows split the same way.
        nodes[1].size = {40, 30};
        nodes[1].viewPos = {10, 7};
        document(nodes);
    };
    const auto group = [this] {
        flat(4);
        // Layers 2 and 3 lie one level deeper than layer 1, which makes 1 the head of a group of
        // three. That is the count the row with the selection passes.
        P->getLayerData(2)->setGroupLevel(1);
        P->getLayerData(3)->setGroupLevel(1);
        P->EventLayerActive(nullptr, 1);
    };
    const auto linked = [this] {
        flat(4);
        ASSERT_TRUE(P->layers().linkLayer(1, 3));
    };
    const auto withSet = [this] {
        // The set's markers take places in the list as well: 0 raster, 1 begin, 2 and 3 members, 4
        // end. The moves name the set by its end marker, 4.
        nodes = {raster(LM_STD, 255, 3),
                 layerSet(LM_STD, 255, {raster(LM_STD, 200, 5), raster(LM_MUL, 255, 6)})};
        document(nodes);
        setMaskRect({2, 3, 9, 8});
    };
    const Case cases[] = {
        {"in place", bigLayer, [](TPaper& P) { return P.eventLayerMove(nullptr, 1, 4, -3, true); }},
        {"larger copy", bigLayer, [](TPaper& P) { return P.eventLayerMove(nullptr, 1, -15, 9, true); }},
        {"group head", group, [](TPaper& P) { return P.eventLayerMove(nullptr, 1, 5, 2, true); }},
        {"linked", linked, [](TPaper& P) { return P.eventLayerMove(nullptr, 1, -3, 4, true); }},
        {"set with mask", withSet,
         [](TPaper& P) { return P.eventLayerMoveEx2(nullptr, 4, 6, -2, true, true); }},
        {"set alone", withSet, [](TPaper& P) { return P.eventLayerMove(nullptr, 4, 1, 1, true); }},
        {"group with selection", group,
         [](TPaper& P) {
             return P.eventLayerGroupSelectMove(nullptr, 1, P.getActiveMaskIndex(), 3, TPoint{2, 3}, true);
         }},
        {"links with selection", linked,
         [](TPaper& P) {
             return P.eventLayerLinkSelectMove(nullptr, 1, P.getActiveMaskIndex(), TPoint{-2, 1}, true);
         }},
        {"with selection in place", bigLayer,
         [](TPaper& P) {
             return P.eventLayerSelectMove(nullptr, 1, P.getActiveMaskIndex(), TPoint{3, 2}, true);
         }},
        {"with selection, larger copy", bigLayer,
         [](TPaper& P) {
             return P.eventLayerSelectMove(nullptr, 1, P.getActiveMaskIndex(), TPoint{-20, 2}, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        // The row's name decides whether a selection is made, so renaming a row can change what it
        // tests. It has to come after setUp, which builds the document the mask belongs to.
        if (std::string(c.name).find("selection") != std::string::npos) setMaskRect({1, 1, 8, 8});
        roundTrip([&] { return c.change(*P); });
    }
}

// Undo and redo of a move with a selection have to work with identifiers above 0xFFFF, both for an
// image moved in place and for one replaced by a larger copy. The temporaries built here serve
// just to drive the counters up before the document is made.
TEST_F(PaperLayerMove, SelectionMovesUndoAfterManyLayersAndMasksWereMade) {
    // A long session: identifiers of layers and masks have gone past 16 bits.
    while (layerUniqueIDCounter() < 0x10000 + 7) CLayerData(0, false);
    while (maskUniqueIDCounter() < 0x10000 + 7) CMaskData(0);
    struct Case {
        const char* name;
        TPoint offset;
    } cases[] = {{"in place", {3, 2}}, {"larger copy", {-20, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nodes = {raster(LM_STD, 255, 3), raster(LM_STD, 255, 4)};
        nodes[1].size = {40, 30};
        nodes[1].viewPos = {10, 7};
        document(nodes);
        setMaskRect({1, 1, 8, 8});
        // Without these two checks the test could pass on small identifiers and prove nothing, for
        // instance if making a document set the counters back.
        ASSERT_GT(P->getActiveMaskData()->uniqueID, 0xFFFF);
        ASSERT_GT(P->getLayerData(1)->uniqueID, 0xFFFF);
        roundTrip(
            [&] { return P->eventLayerSelectMove(nullptr, 1, P->getActiveMaskIndex(), c.offset, true); });
    }
}

TEST_F(PaperLayerMove, GroupHeadMovesItsGroupUnderTheGroupPacket) {
    flat(4);
    P->getLayerData(2)->setGroupLevel(1);
    P->getLayerData(3)->setGroupLevel(1);
    std::vector<TPoint> before;
    for (int32_t i = 0; i < 4; ++i) before.push_back(P->getLayerData(i)->viewPos);
    // Layers of the paper's size leave it uncovered: each gets a larger copy.
    ASSERT_TRUE(P->eventLayerMove(nullptr, 1, 5, 0, true));
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"layer op 509 1 -1 5 0 3 4"}));
    // Layer 0 is outside the group and keeps its width of 20, while layers 1 to 3 become 20 + 5
    // wide. The whole group gives one packet, not one for each layer.
    EXPECT_EQ(P->getLayerData(0)->imageTC->imageSize.x, 20);
    for (int32_t i = 1; i < 4; ++i) EXPECT_EQ(P->getLayerData(i)->imageTC->imageSize.x, 25) << i;
}

TEST_F(PaperLayerMove, ZeroOffsetRecordsNothing) {
    flat(2);
    // No offset counts as success with nothing to do, whereas an index outside the two layers, 2
    // or -1, is a failure. None of the three leaves a packet.
    EXPECT_TRUE(P->eventLayerMove(nullptr, 1, 0, 0, true));
    EXPECT_FALSE(P->eventLayerMove(nullptr, 2, 1, 0, true));
    EXPECT_FALSE(P->eventLayerMove(nullptr, -1, 1, 0, true));
    EXPECT_TRUE(rec.packets.empty());
}

TEST_F(PaperLayerMove, SelectionTravelsWithItsLayers) {
    flat(4);
    ASSERT_TRUE(P->layers().linkLayer(1, 3));
    setMaskRect({2, 2, 6, 6});
    const TPoint mask = masks().getActiveMask()->viewPos;
    // A linked layer moved with the selection takes its links along.
    ASSERT_TRUE(P->eventLayerSelectMove(nullptr, 1, P->getActiveMaskIndex(), TPoint{4, -1}, true));
    // A view position runs against the movement, since paper = image - viewPos: a move by (4, -1)
    // takes 4 from the mask's x and adds 1 to its y.
    EXPECT_EQ(masks().getActiveMask()->viewPos.x, mask.x - 4);
    EXPECT_EQ(masks().getActiveMask()->viewPos.y, mask.y + 1);
    // Layer 3 was not named in the call and grows to 24 through its link; layer 2 between them is
    // not linked and keeps 20. The packet names layer 1 alone.
    for (int32_t i : {1, 3}) EXPECT_EQ(P->getLayerData(i)->imageTC->imageSize.x, 24) << i;
    EXPECT_EQ(P->getLayerData(2)->imageTC->imageSize.x, 20);
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"layer op 67 1 0 4 -1"}));
}

TEST_F(PaperLayerMove, OldestMoveKeepsThePaperAndLosesWhatFallsOutside) {
    flat(2);
    const CLayerData& l = *P->getLayerData(1);
    const std::vector<uint32_t> before = layerPixels(l);
    // Unlike eventLayerMove, this one shifts the pixels inside an image that keeps its size, so
    // what crosses the edge is lost.
    P->orgEventLayerMove(nullptr, 1, 3, -2);
    EXPECT_EQ(l.imageTC->imageSize.x, 20);
    EXPECT_EQ(l.imageTC->imageSize.y, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            // The pixel at (x, y) comes from (x - 3, y + 2). Columns 0 to 2 and rows 14 and 15
            // have no source in the old image and must be transparent; there just the alpha byte
            // is compared.
            const int32_t sx = x - 3, sy = y + 2;
            const uint32_t c = l.imageTC->getColor(x, y);
            if (sx >= 0 && sy < 16)
                ASSERT_EQ(c, before[size_t(sy * 20 + sx)]) << x << "," << y;
            else
                ASSERT_EQ(c >> 24, 0u) << x << "," << y;
        }
    EXPECT_TRUE(rec.packets.empty());
}

TEST_F(PaperLayerMove, MovesGiveBackTheRoomTheyNoLongerNeed) {
    // How "down and up" ends at 68: after the move down the image is cut to the paper again, 48
    // high, with the paint at rows 28 to 32. The move up makes it 68 high with the paper at rows
    // 20 to 68. The painted tile begins at row 0, above the paper, so nothing can be cut.
    struct Case {
        const char* name;
        std::vector<TPoint> moves;
        std::vector<sSize> sizes; // the image after each move
    };
    // A 64 x 48 layer on a 64 x 48 paper, painted only over image
    // (8, 8, 4, 4): what a move adds beyond the painted tiles and the paper
    // is given back (whole 32-pixel tiles are kept).
    const Case cases[] = {
        {"there and back", {{30, 0}, {-30, 0}}, {{64, 48}, {64, 48}}},
        {"down and up", {{0, 20}, {0, -20}}, {{64, 48}, {64, 68}}},
        {"pixels beyond the paper", {{70, 0}, {-70, 0}}, {{96, 48}, {70, 48}}},
        // Where the painted tile itself leaves the paper, the image keeps it;
        // a move that leaves the paper covered changes only the view.
        {"both ways", {{-40, -30}, {40, 30}}, {{104, 78}, {104, 78}}},
    };
    // In "pixels beyond the paper" the paint goes to x 78 to 82, whose tile is 64 to 96, so 96 of
    // the 134 columns stay. On the way back the image grows to 166 with the paper at 70 to 134.
    // Tile and paper together span 64 to 134, which leaves 70.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nodes = {raster(LM_STD, 255, 3), opaque({8, 8, 4, 4})};
        document(nodes, 64, 48);
        const sRect window{-160, -160, 64 + 160, 48 + 160};
        const std::vector<uint32_t> start = paperPicture(*P->getLayerData(1), window);
        const int32_t w = window.x1 - window.x0, h = window.y1 - window.y0;
        TPoint at{0, 0};
        for (size_t k = 0; k < c.moves.size(); ++k) {
            const TPoint d = c.moves[k];
            roundTrip([&] { return P->eventLayerMove(nullptr, 1, d.x, d.y, true); });
            // roundTrip left the move undone; the next move and the checks below need it made.
            ASSERT_TRUE(redo());
            at = {at.x + d.x, at.y + d.y};
            const CLayerData& l = *P->getLayerData(1);
            EXPECT_EQ(l.imageTC->imageSize, c.sizes[k]) << k;
            // The picture is the first one shifted by the sum of the moves.
            const std::vector<uint32_t> now = paperPicture(l, window);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const int32_t sx = x - at.x, sy = y - at.y;
                    // The sum of the moves can point either way, so all four sides of the window
                    // are tested. Points whose source lies outside it are skipped.
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                    ASSERT_EQ(now[size_t(y * w + x)], start[size_t(sy * w + sx)])
                        << k << ": " << x << "," << y;
                }
            // And it still covers the paper.
            sRect r;
            l.getLayerRect(r);
            EXPECT_TRUE(r.x0 <= 0 && r.y0 <= 0 && r.x1 >= 64 && r.y1 >= 48) << k;
        }
    }
}

// ---- moves of several layers that cannot be made ----

TEST_F(PaperLayerMove, SeveralLayersThatCannotAllBeCopiedStayWhereTheyAre) {
    // The three ways of moving several layers share one rule: it is all or nothing. A failure must
    // not leave the good layer moved.
    struct Case {
        const char* name;
        std::function<bool(TPaper&)> move;
    };
    // The set holds a good layer below one whose image is gone (a damaged
    // list): its copy cannot be made, after the good layer's was.
    const Case cases[] = {
        {"set", [](TPaper& P) { return P.eventLayerMoveEx2(nullptr, 4, 3, 2, false, true); }},
        {"set, not recorded", [](TPaper& P) { return P.eventLayerMoveEx2(nullptr, 4, 3, 2, false, false); }},
        {"links",
         [](TPaper& P) {
             return P.eventLayerLinkMove(nullptr, 2, TPoint{3, 2}, true);
         }},
        {"group",
         [](TPaper& P) {
             return P.eventLayerGroupMove(nullptr, 2, 2, TPoint{3, 2}, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nodes = {raster(LM_STD, 255, 3),
                 layerSet(LM_STD, 255, {raster(LM_STD, 200, 5), raster(LM_MUL, 255, 6)})};
        document(nodes);
        // Layers 2 and 3 are the set's members. The link is for the "links" row; the "group" row
        // names the same two by head 2 and count 2.
        ASSERT_TRUE(P->layers().linkLayer(2, 3));
        P->getLayerData(3)->destroyLayer();
        // Hash and undo count are taken after the image was destroyed, so they describe the
        // damaged document the failed move has to leave as it is.
        const uint64_t before = documentHash(*P);
        const int32_t entries = undoCount();
        EXPECT_FALSE(c.move(*P));
        EXPECT_EQ(documentHash(*P), before);
        EXPECT_EQ(undoCount(), entries);
        EXPECT_TRUE(rec.packets.empty());
    }
}

// ---- text layers ----

TEST_F(PaperLayerMove, TextMoveRecordsOnlyWhenAsked) {
    nodes = {raster(LM_STD, 255, 3)};
    SNode t;
    t.kind = SNode::Text;
    t.textBox = {2, 3, 6, 4};
    nodes.push_back(t);
    document(nodes);
    const int32_t entries = undoCount();
    // With the record flag off the text box still moves, from (2, 3) to (6, 8), but neither a
    // packet nor an undo entry may come of it.
    ASSERT_TRUE(P->eventLayerMove(nullptr, 1, 4, 5, false));
    EXPECT_EQ(P->getLayerData(1)->FTextBox.x, 6);
    EXPECT_EQ(P->getLayerData(1)->FTextBox.y, 8);
    EXPECT_TRUE(rec.packets.empty());
    EXPECT_EQ(undoCount(), entries);
    roundTrip([&] { return P->eventLayerMove(nullptr, 1, -2, 1, true); });
    // Just the first packet is compared, so anything that undo and redo might add after it does
    // not matter here.
    EXPECT_EQ(rec.packets.front(), "layer op 6 1 -2 1");
}

} // namespace
