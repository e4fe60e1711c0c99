// Several layers flipped, turned and moved on the paper: every result
// against a naive per-pixel mapping of the layers' paper pictures, the
// grown images, the selection mirrored with them, the older forms that drop
// the attributes, the refusals, the packets, a move that cannot finish
// changing nothing, and undo and redo of each to the same document hash.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Paper_docHash.h"
#include "Paper_selfillSupport.h"
#include "document/mask2.h"

namespace {

using doc_hash::documentHash;

// A paper picture: per paper point of a window the layer's colour where its
// alpha is above 0, else 0 (what a transparent pixel holds does not show).
struct SPicture {
    // The picture's bounds in paper coordinates, with x1 and y1 exclusive; they may reach beyond
    // the paper, and negative values are fine.
    sRect window;
    // One value per window point, row by row from the top left, which is the order pictureOf
    // pushes them in and at() indexes them by.
    std::vector<uint32_t> px;
    uint32_t at(int32_t x, int32_t y) const {
        // A point outside the window reads as transparent, so a comparison may ask for the source
        // of a shifted or mirrored point without checking its range first.
        if (x < window.x0 || y < window.y0 || x >= window.x1 || y >= window.y1) return 0;
        return px[size_t((y - window.y0) * (window.x1 - window.x0) + (x - window.x0))];
    }
};

// Reads a layer as it lies on the paper. viewPos is the image pixel found at the paper's origin,
// so the image pixel for a paper point is the point plus viewPos, and an image with viewPos.y = 25
// starts at paper y = -25. Points the image does not cover give 0, which makes pictures comparable
// even when an operation has replaced the image by one of another size or offset.
SPicture pictureOf(const CLayerData& l, const sRect& window) {
    SPicture p{window, {}};
    const sSize s = l.imageTC->imageSize;
    for (int32_t y = window.y0; y < window.y1; ++y)
        for (int32_t x = window.x0; x < window.x1; ++x) {
            const int32_t ix = x + l.viewPos.x, iy = y + l.viewPos.y;
            const uint32_t c = ix >= 0 && iy >= 0 && ix < s.x && iy < s.y ? l.imageTC->getColor(ix, iy) : 0;
            p.px.push_back(c >> 24 ? c : 0);
        }
    return p;
}

// The rectangle of the non-transparent points of the pictures.
sRect contentOf(const std::vector<SPicture>& pics) {
    // Starts inside out, so the first visible point sets all four edges. With no visible point the
    // rectangle stays that way, so callers need pictures with content.
    sRect u{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const SPicture& p : pics)
        for (int32_t y = p.window.y0; y < p.window.y1; ++y)
            for (int32_t x = p.window.x0; x < p.window.x1; ++x)
                if (p.at(x, y)) {
                    u.x0 = std::min(u.x0, x);
                    u.y0 = std::min(u.y0, y);
                    // The right and bottom edges are exclusive, hence the 1 added to the last
                    // visible point.
                    u.x1 = std::max(u.x1, x + 1);
                    u.y1 = std::max(u.y1, y + 1);
                }
    return u;
}

// The quarter turns are named by their clockwise angle with y running down: under Rot90 the top
// row of the union becomes its rightmost column.
enum class Turn { FlipH, FlipV, Rot90, Rot180, Rot270 };

// Where the pixel at (x, y) of the union u goes.
sPos mapped(Turn t, const sRect& u, int32_t x, int32_t y) {
    // Floating point keeps the halves that the corner below has to round; integer division would
    // lose them.
    const double w = u.x1 - u.x0, h = u.y1 - u.y0;
    const double cx = (u.x0 + u.x1) / 2.0, cy = (u.y0 + u.y1) / 2.0;
    // The turned union's corner: its halves lean up and left for a tall
    // union, down and right for a wide one.
    const bool tall = h >= w;
    // A quarter turn swaps width and height about the same centre, so the corner falls on a half
    // when one of them is odd and the other even. The wide union 3..17 x 2..15 has its centre at
    // (10, 8.5): x is floor(3.5) = 3 and y is ceil(1.5) = 2. The tall union 6..10 x 0..15 has its
    // centre at (8, 7.5): x is ceil(0.5) = 1 and y is floor(5.5) = 5.
    const int32_t rx0 = int32_t(tall ? std::ceil(cx - h / 2) : std::floor(cx - h / 2));
    const int32_t ry0 = int32_t(tall ? std::floor(cy - w / 2) : std::ceil(cy - w / 2));
    switch (t) {
    case Turn::FlipH:
        // The edges are half open, so the mirror of x is x0 + x1 - 1 - x: in 0..100, column 0 goes
        // to 99 and 99 to 0.
        return {u.x0 + u.x1 - 1 - x, y};
    case Turn::FlipV:
        return {x, u.y0 + u.y1 - 1 - y};
    case Turn::Rot180:
        return {u.x0 + u.x1 - 1 - x, u.y0 + u.y1 - 1 - y};
    case Turn::Rot90:
        return {rx0 + (u.y1 - 1 - y), ry0 + (x - u.x0)};
    case Turn::Rot270:
        return {rx0 + (y - u.y0), ry0 + (u.x1 - 1 - x)};
    }
    return {x, y};
}

// Fixture for operations on several layers at once. A test builds its document, runs the operation
// through change(), which keeps the document hash from before and after, and then calls
// expectUndoRedo(), which compares against those two hashes. Nothing that alters the document may
// come between the two calls.
class PaperLayersFlip : public SelFillTest {
protected:
    // Builds a document of w x h with one layer per box, a box being x, y, width and height. The
    // second layer gets a seed of its own.
    TPaper& two(sBox a, sBox b, int alphaKind, int32_t w, int32_t h) {
        nodes = {opaque(a), opaque(b)};
        for (SNode& n : nodes) n.alphaKind = alphaKind;
        nodes[1].seed = 9;
        document(nodes, w, h);
        // Layer 1 is made active, and that index shows up in the expected packets. The recorder is
        // emptied afterwards so that a test sees the packets of its own operation.
        P->EventLayerActive(P->getActiveFlow(), 1);
        rec.packets.clear();
        return *P;
    }
    void change(const std::function<bool()>& op) {
        hashBefore = documentHash(*P);
        ASSERT_TRUE(op());
        hashAfter = documentHash(*P);
        // An operation that reports success but alters nothing the hash covers fails here;
        // otherwise the undo checks would pass trivially.
        EXPECT_NE(hashBefore, hashAfter);
    }
    // The second undo checks that redo left an entry which can itself be undone. The document ends
    // in its state from before the operation.
    void expectUndoRedo() {
        ASSERT_TRUE(undo());
        EXPECT_EQ(documentHash(*P), hashBefore);
        ASSERT_TRUE(redo());
        EXPECT_EQ(documentHash(*P), hashAfter);
        ASSERT_TRUE(undo());
        EXPECT_EQ(documentHash(*P), hashBefore);
    }
    // One picture per layer, at the layer's index, all over the same window.
    std::vector<SPicture> pictures(const sRect& window) const {
        std::vector<SPicture> v;
        for (int32_t i = 0; i < P->getLayerCount(); ++i) v.push_back(pictureOf(*P->getLayerData(i), window));
        return v;
    }
    int32_t undoCount() { return P->undoMngr()->getUndoCnt(); }

    std::vector<SNode> nodes;
    uint64_t hashBefore = 0, hashAfter = 0;
};

// ---- flips and turns of the whole contents ----

TEST_F(PaperLayersFlip, HorizontalFlipSwapsTheColumnsOfTwoLayers) {
    two({0, 2, 10, 8}, {90, 4, 10, 6}, 1, 100, 16);
    // The window reaches 20 points past the paper on both sides, so pixels written outside it
    // would be noticed. The mirror 99 - x maps -20..120 onto itself.
    const sRect window{-20, 0, 120, 16};
    const std::vector<SPicture> before = pictures(window);
    // The layers are mirrored about the middle of their common content, 0..100, and not each about
    // its own. That is why the one at the left edge ends at 90..100 and the other at 0..10.
    change([&] { return P->EventMultipleLayersFlipHorizontally({0, 1}, true); });
    sRect r;
    ASSERT_TRUE(P->calcLayerRect(0, r, false));
    EXPECT_EQ(r.x0, 90);
    EXPECT_EQ(r.x1, 100);
    ASSERT_TRUE(P->calcLayerRect(1, r, false));
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.x1, 10);
    for (int32_t i = 0; i < 2; ++i) {
        const SPicture now = pictureOf(*P->getLayerData(i), window);
        for (int32_t y = window.y0; y < window.y1; ++y)
            for (int32_t x = window.x0; x < window.x1; ++x)
                ASSERT_EQ(now.at(x, y), before[size_t(i)].at(99 - x, y)) << i << " " << x << "," << y;
    }
    // The 16-bit head carries the active layer, the 32-bit value 0.
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"layers 144 0 1 of 0 1"}));
    expectUndoRedo();
}

TEST_F(PaperLayersFlip, EveryTurnMatchesANaiveMapping) {
    struct Case {
        const char* name;
        Turn turn;
        std::function<bool(TPaper&)> op;
        const char* packet;
    };
    // Listed from the top down on purpose: the packets must repeat the list in the order given,
    // while the pixels are compared by layer index.
    const std::vector<int32_t> both{1, 0};
    const Case cases[] = {
        {"flip h", Turn::FlipH, [&](TPaper& P) { return P.EventMultipleLayersFlipHorizontally(both, true); },
         "layers 144 0 1 of 1 0"},
        {"flip v", Turn::FlipV, [&](TPaper& P) { return P.EventMultipleLayersFlipVertically(both, true); },
         "layers 146 0 1 of 1 0"},
        {"90", Turn::Rot90, [&](TPaper& P) { return P.EventMultipleLayersRotate90(both, true); },
         "layers 148 0 1 of 1 0"},
        {"180", Turn::Rot180, [&](TPaper& P) { return P.EventMultipleLayersRotate180(both, true); },
         "layers 149 0 1 of 1 0"},
        {"270", Turn::Rot270, [&](TPaper& P) { return P.EventMultipleLayersRotate270(both, true); },
         "layers 150 0 1 of 1 0"},
        {"90 before", Turn::Rot90,
         [&](TPaper& P) { return P.EventMultipleLayersRotate90Before5512(both, true); },
         "layers 136 0 1 of 1 0"},
        {"270 before", Turn::Rot270,
         [&](TPaper& P) { return P.EventMultipleLayersRotate270Before5512(both, true); },
         "layers 140 0 1 of 1 0"},
    };
    // A wide union and a tall one, each of odd size, so that the halves of
    // the quarter turns round.
    const sBox shapes[][2] = {{{3, 2, 7, 5}, {12, 6, 5, 9}}, {{6, 0, 3, 11}, {8, 9, 2, 6}}};
    for (const auto& shape : shapes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            two(shape[0], shape[1], 0, 20, 16);
            // Must hold the whole turned union, because the expected picture below is written by a
            // computed index with no range check.
            const sRect window{-30, -30, 50, 50};
            const std::vector<SPicture> before = pictures(window);
            // Taken over both layers and before the operation, since they turn as one block about
            // a common centre.
            const sRect u = contentOf(before);
            change([&] { return c.op(*P); });
            for (int32_t i = 0; i < 2; ++i) {
                // Starts fully transparent, so a pixel left behind at its old place counts as a
                // difference as well.
                SPicture want{window, std::vector<uint32_t>(before[0].px.size(), 0)};
                for (int32_t y = u.y0; y < u.y1; ++y)
                    for (int32_t x = u.x0; x < u.x1; ++x) {
                        const sPos to = mapped(c.turn, u, x, y);
                        want.px[size_t((to.y - window.y0) * (window.x1 - window.x0) + (to.x - window.x0))] =
                            before[size_t(i)].at(x, y);
                    }
                EXPECT_EQ(pictureOf(*P->getLayerData(i), window).px, want.px) << i;
            }
            EXPECT_EQ(rec.packets, (std::vector<std::string>{c.packet}));
            expectUndoRedo();
        }
    }
}

TEST_F(PaperLayersFlip, AQuarterTurnGrowsTheImageBeyondThePaper) {
    // The zero box stands for the whole paper here, so the content to turn is 100 x 50.
    nodes = {opaque({0, 0, 0, 0})};
    document(nodes, 100, 50);
    ASSERT_TRUE(P->EventMultipleLayersRotate90({0}, true));
    // The content 0..100 x 0..50 turns into (25, -25, 75, 75).
    const CLayerData& l = *P->getLayerData(0);
    // The image must cover both the paper, 0..100 x 0..50, and the turned content, which reaches
    // from y = -25 to 75. Together that is 0..100 x -25..75: a 100 x 100 image whose first row
    // lies 25 above the paper, hence viewPos.y = 25.
    EXPECT_EQ(l.viewPos.x, 0);
    EXPECT_EQ(l.viewPos.y, 25);
    EXPECT_EQ(l.imageTC->imageSize.x, 100);
    EXPECT_EQ(l.imageTC->imageSize.y, 100);
    sRect r;
    ASSERT_TRUE(P->calcLayerRect(0, r, false));
    EXPECT_EQ(r.x0, 25);
    EXPECT_EQ(r.y0, -25);
    EXPECT_EQ(r.x1, 75);
    EXPECT_EQ(r.y1, 75);
}

TEST_F(PaperLayersFlip, OlderFormsDropTheAttributesCurrentOnesKeep) {
    struct Case {
        const char* name;
        std::function<bool(TPaper&)> op;
        // The opacity expected afterwards: 255 where the form drops the 100 set below, 100 where
        // it is kept.
        uint8_t opacity;
        const char* packet;
    };
    const Case cases[] = {
        {"older", [](TPaper& P) { return P.EventMultipleLayersFlipHorizontallyBefore5512({0}, true); }, 255,
         "layers 132 0 1 of 0"},
        {"current", [](TPaper& P) { return P.EventMultipleLayersFlipHorizontally({0}, true); }, 100,
         "layers 144 0 1 of 0"},
        {"older 180", [](TPaper& P) { return P.EventMultipleLayersRotate180Before5512({0}, true); }, 255,
         "layers 138 0 1 of 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        two({2, 2, 5, 5}, {9, 9, 3, 3}, 1, 20, 16);
        // Set before change() takes its first hash, so the state that undo must return to already
        // has this opacity and title.
        P->getLayerData(0)->setOpacity(100);
        P->getLayerData(0)->title = "line art";
        change([&] { return c.op(*P); });
        EXPECT_EQ(P->getLayerData(0)->Opacity(), c.opacity);
        EXPECT_EQ(P->getLayerData(0)->title, "line art");
        EXPECT_EQ(rec.packets, (std::vector<std::string>{c.packet}));
        expectUndoRedo();
    }
}

TEST_F(PaperLayersFlip, NothingToTurnIsRefused) {
    // The list is 0 raster, 1 text, then 2 and 3, the begin and end markers of an empty set.
    nodes = {opaque({0, 0, 0, 0})};
    SNode t;
    t.kind = SNode::Text;
    t.textBox = {2, 3, 6, 4};
    nodes.push_back(t);
    nodes.push_back(layerSet(LM_STD, 255, {}));
    document(nodes);
    const uint64_t before = documentHash(*P);
    const int32_t entries = undoCount();
    EXPECT_FALSE(P->EventMultipleLayersFlipHorizontally({1}, true));
    EXPECT_FALSE(P->EventMultipleLayersRotate90({1, 2, 3}, true));
    EXPECT_FALSE(P->EventMultipleLayersRotate180({}, true));
    // Layer 0 alone could be flipped; the index 7, which does not exist, makes the whole list fail
    // instead of being skipped.
    EXPECT_FALSE(P->EventMultipleLayersFlipVertically({0, 7}, true));
    // Quarter turns are refused while a selection is active.
    setMaskRect({2, 2, 6, 6});
    // Hashed again because the selection is part of the document hash, as the comparison with the
    // earlier value below confirms.
    const uint64_t masked = documentHash(*P);
    // With the raster layer active, the refusals that follow come from the selection and not from
    // the kind of layer.
    P->EventLayerActive(P->getActiveFlow(), 0);
    EXPECT_FALSE(P->RotateLayers90());
    EXPECT_FALSE(P->RotateLayers270());
    EXPECT_FALSE(P->RotateLayers180());
    EXPECT_EQ(documentHash(*P), masked);
    EXPECT_NE(masked, before);
    // The count was taken before the selection was set, so setting it and activating a layer must
    // not add undo entries either.
    EXPECT_EQ(undoCount(), entries);
    EXPECT_TRUE(rec.packets.empty());
}

// ---- within the selection ----

TEST_F(PaperLayersFlip, FlippingInTheMaskMirrorsTheSelectedPartAndTheMask) {
    two({0, 0, 0, 0}, {0, 0, 0, 0}, 1, 20, 16);
    // Adds layer 0 to the active layer 1, so the entry works on both.
    P->selectLayer(0);
    setMaskRect({3, 2, 11, 7});
    const int32_t mask = P->getActiveMaskIndex();
    const sRect window{0, 0, 20, 16};
    const std::vector<SPicture> before = pictures(window);
    change([&] { return P->FlipSelectedLayersHorizontally(); });
    for (int32_t i = 0; i < 2; ++i) {
        const SPicture now = pictureOf(*P->getLayerData(i), window);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                // The selection covers 3..11 x 2..7, and the mirror runs about its own middle: 3 +
                // 11 - 1 - x = 13 - x, so column 3 swaps with column 10. Points outside it must
                // keep their pixels.
                const bool in = x >= 3 && x < 11 && y >= 2 && y < 7;
                ASSERT_EQ(now.at(x, y), before[size_t(i)].at(in ? 13 - x : x, y))
                    << i << " " << x << "," << y;
            }
    }
    // The flip within a selection has code 145 and sends the mask's index where the flip of whole
    // contents sends 0; the 1 is the active layer.
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"layers 145 " + std::to_string(mask) + " 1 of 0 1"}));
    expectUndoRedo();
}

TEST_F(PaperLayersFlip, AMaskWithoutLayerContentIsMirroredAlone) {
    // The created layer has no content, so the mask is all that the flip can change.
    nodes.clear();
    document(nodes, 20, 16);
    ASSERT_GE(P->CreateLayer(0, LM_STD, 255, true), 0);
    rec.packets.clear();
    const int32_t mask = P->getActiveMaskIndex();
    // An empty mask selects nothing.
    ASSERT_TRUE(masks().getActiveMask()->createMask(20, 16));
    EXPECT_FALSE(P->EventMultipleLayersFlipVertically({0}, mask, true));
    setMaskRect({2, 2, 10, 6});
    // Columns 2 and 3 get a value of their own. A selection of one value throughout would mirror
    // onto itself and leave nothing to compare.
    sRect left{2, 2, 4, 6};
    ASSERT_TRUE(masks().getActiveMask()->maskTC->fillArea(left, 100));
    const std::vector<uint8_t> before = maskBytes();
    change([&] { return P->EventMultipleLayersFlipHorizontally({0}, mask, true); });
    const std::vector<uint8_t> after = maskBytes();
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            // The mirror within 2..10 is 2 + 10 - 1 - x = 11 - x, so the strip at columns 2 and 3
            // ends up at 9 and 8.
            const bool in = x >= 2 && x < 10 && y >= 2 && y < 6;
            ASSERT_EQ(after[size_t(y * 20 + x)], before[size_t(y * 20 + (in ? 11 - x : x))]) << x << "," << y;
        }
    expectUndoRedo();
}

// ---- moving ----

TEST_F(PaperLayersFlip, MovedLayersTakeTheSelectionAlongWhenAsked) {
    for (const bool withMask : {false, true}) {
        SCOPED_TRACE(withMask);
        two({2, 2, 5, 5}, {9, 9, 3, 3}, 1, 20, 16);
        P->selectLayer(0);
        setMaskRect({2, 2, 6, 6});
        rec.packets.clear();
        // A copy of the offset, which stays valid for comparison after the move.
        const TPoint mask = masks().getActiveMask()->viewPos;
        // Reaches above the paper because layer 0, at y 2..7, ends at -2..3: the rows pushed over
        // the top edge must still be there.
        const sRect window{-10, -10, 30, 30};
        const std::vector<SPicture> before = pictures(window);
        change([&] { return P->MoveLayers(3, -4, withMask, true); });
        for (int32_t i = 0; i < 2; ++i) {
            const SPicture now = pictureOf(*P->getLayerData(i), window);
            for (int32_t y = window.y0; y < window.y1; ++y)
                for (int32_t x = window.x0; x < window.x1; ++x)
                    ASSERT_EQ(now.at(x, y), before[size_t(i)].at(x - 3, y + 4)) << i << " " << x << "," << y;
        }
        // viewPos counts against the direction of the move: going 3 to the right lowers x by 3,
        // and going 4 up raises y by 4. Without the flag the selection stays where it was.
        EXPECT_EQ(masks().getActiveMask()->viewPos.x, withMask ? mask.x - 3 : mask.x);
        EXPECT_EQ(masks().getActiveMask()->viewPos.y, withMask ? mask.y + 4 : mask.y);
        const std::string code = withMask ? "129" : "128";
        // The code differs with the flag, 129 with the selection and 128 without, and the flag
        // itself is sent again after the distances.
        EXPECT_EQ(rec.packets, (std::vector<std::string>{"layers move " + code + " 1 " +
                                                         std::to_string(P->getActiveMaskIndex()) + " 3 -4 " +
                                                         (withMask ? "1" : "0") + " of 0 1"}));
        expectUndoRedo();
    }
}

TEST_F(PaperLayersFlip, AMoveThatCannotFinishChangesNothing) {
    // Run with and without undo recording, since the layers must be put back in both cases and not
    // by way of an undo entry.
    for (const bool record : {true, false}) {
        SCOPED_TRACE(record);
        two({2, 2, 5, 5}, {9, 9, 3, 3}, 1, 20, 16);
        // The upper layer's image is gone (a damaged list): its larger copy
        // cannot be made, after the lower one's was.
        P->getLayerData(1)->destroyLayer();
        // Taken after the image is destroyed, so the damaged document is the state that must be
        // left untouched.
        const uint64_t before = documentHash(*P);
        const int32_t entries = undoCount();
        EXPECT_FALSE(P->EventMultipleLayersMove(P->getActiveFlow(), {0, 1}, 3, 2, false, record));
        EXPECT_EQ(documentHash(*P), before);
        EXPECT_EQ(undoCount(), entries);
        EXPECT_TRUE(rec.packets.empty());
    }
    // Built afresh because the loop left layer 1 without an image. Here the list itself is at
    // fault: index 5 does not exist, and the move is refused although layer 0 could be moved.
    two({2, 2, 5, 5}, {9, 9, 3, 3}, 1, 20, 16);
    EXPECT_FALSE(P->EventMultipleLayersMove(P->getActiveFlow(), {0, 5}, 3, 2, false, true));
    EXPECT_TRUE(rec.packets.empty());
}

} // namespace
