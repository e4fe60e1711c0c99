// Flips, inversion and turns of layers and of the whole document: each
// against a naive per-pixel reference on the paper, the packets each asks
// for, and undo and redo back to the same document hash.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Paper_docHash.h"
#include "Paper_selfillSupport.h"
#include "document/layerGeometry.h"
#include "image/vtcComposite.h"
#include "rulers/ParallelRuler.h"
#include "rulers/RadiantRuler.h"

namespace {

using doc_hash::documentHash;

// The layer's pixel at a paper point (white with alpha 0 outside its image).
uint32_t onPaper(const CLayerData& l, int32_t x, int32_t y) {
    // The layer's view position is the image point that lies at the paper's top left corner, so it
    // is added. With a view position of (4, 2), paper point (0, 0) reads image pixel (4, 2).
    return l.imageTC->getColor2(x + l.viewPos.x, y + l.viewPos.y);
}

// Pixels go in row by row, so the checks below find paper point (x, y) at index y * paper.x + x.
// On the 20 wide paper, (3, 5) is entry 103.
std::vector<uint32_t> paperPixels(const CLayerData& l, const sSize& paper) {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < paper.y; ++y)
        for (int32_t x = 0; x < paper.x; ++x) v.push_back(onPaper(l, x, y));
    return v;
}

// Ruler geometry beside what the document hash keeps of every ruler.
void rulerGeometry(doc_hash::Hasher& H, const TRulerData& r) {
    // Angles and positions are hashed by their bits, so a turn that brings a ruler back only
    // approximately still changes the hash. A ruler of neither kind adds nothing here.
    if (const auto* p = dynamic_cast<const TParallelData*>(&r))
        H.add(std::bit_cast<uint32_t>(p->rulerData().angle));
    if (const auto* d = dynamic_cast<const TRadiantData*>(&r)) {
        H.add(std::bit_cast<uint32_t>(d->rulerData().pos.x));
        H.add(std::bit_cast<uint32_t>(d->rulerData().pos.y));
    }
}

// Shared base of the layer tests and, through PaperRot90, of the whole-document tests. The nodes
// are kept as a member so that a test can build the same document again before its next command.
class PaperLayerCmd : public SelFillTest {
protected:
    // 0: a layer reaching beyond the paper, 1: hidden, 2: a paper-sized one.
    TPaper& three() {
        nodes = {raster(LM_STD, 255, 3), hiddenCopy(raster(LM_STD, 255, 4)), raster(LM_MUL, 200, 5)};
        nodes[0].size = {26, 20};
        nodes[0].viewPos = {4, 2};
        return document(nodes);
    }
    void roundTrip(const std::function<bool()>& change) {
        doc_hash::expectRoundTrip(
            *P, change, [&] { return undo(); }, [&] { return redo(); });
    }
    std::vector<SNode> nodes;
};

// Where a command sends the pixel at paper point (x, y), and what it makes of it.
sPos commandTarget(udCmdName cmd, int32_t x, int32_t y, const sSize& paper) {
    // Each of these moves is its own inverse, which lets the selection test use the function the
    // other way round, to find a pixel's source. On a 20 wide paper x = 0 goes to 19 and 19 to 0.
    switch (cmd) {
    case udcnCmdFlipLR:
        return {paper.x - 1 - x, y};
    case udcnCmdFlipTB:
        return {x, paper.y - 1 - y};
    case udcnCmdRot180:
        return {paper.x - 1 - x, paper.y - 1 - y};
    default:
        return {x, y};
    }
}
uint32_t commandColour(udCmdName cmd, uint32_t c) {
    // The mask covers the three colour bytes and leaves the alpha in the top byte: 0x80102030
    // becomes 0x80EFDFCF.
    return cmd == udcnCmdNot ? c ^ 0x00FFFFFFu : c;
}

// Compares each moved pixel on the paper, not in the image. Layer 0 reaches 4 columns beyond the
// paper on the left and 2 on the right, so paper x = 0 must go to 19, while a mirror inside the
// image alone would put it at 17.
TEST_F(PaperLayerCmd, WholeLayerCommandsMoveEveryPixelOfTheImage) {
    struct Case {
        udCmdName cmd;
        const char* packet;
    };
    const Case cases[] = {{udcnCmdFlipLR, "layer command 0 0 32"},
                          {udcnCmdFlipTB, "layer command 0 0 33"},
                          {udcnCmdNot, "layer command 0 0 35"},
                          {udcnCmdRot180, "layer command 0 0 34"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.cmd));
        // Every command gets a new document, because the pixels must be the unchanged ones and the
        // packet list is expected to hold this command's packet and no other.
        three();
        const sSize paper = P->paperSize();
        // The reference is read again after the command and after the undo, so these commands have
        // to change the layer in place and not put another one in its stead.
        const CLayerData& l = *P->getLayerData(0);
        const std::vector<uint32_t> before = paperPixels(l, paper);
        const sSize image = l.imageTC->imageSize;
        ASSERT_TRUE(P->eventLayerCmd(P->getActiveFlow(), 0, c.cmd, true));
        EXPECT_EQ(l.imageTC->imageSize, image);
        for (int32_t y = 0; y < paper.y; ++y)
            for (int32_t x = 0; x < paper.x; ++x) {
                const sPos t = commandTarget(c.cmd, x, y, paper);
                ASSERT_EQ(onPaper(l, t.x, t.y), commandColour(c.cmd, before[size_t(y * paper.x + x)]))
                    << x << "," << y;
            }
        EXPECT_EQ(rec.packets, std::vector<std::string>{c.packet});
        ASSERT_TRUE(undo());
        EXPECT_EQ(paperPixels(l, paper), before);
        // The undo above has used up the first document's history, so the round trip starts from a
        // new one. This time no flow is passed, and the command has to work without it.
        three();
        roundTrip([&] { return P->eventLayerCmd(nullptr, 0, c.cmd, true); });
    }
}

// The three refusals are an index beyond the three layers, a command this call does not take for a
// layer, and one from the visible-layers family. A refusal must come before anything is recorded.
TEST_F(PaperLayerCmd, WholeLayerCommandsRefuseWhatTheyCannotDo) {
    three();
    EXPECT_FALSE(P->eventLayerCmd(nullptr, 7, udcnCmdFlipLR, true));
    EXPECT_FALSE(P->eventLayerCmd(nullptr, 0, udcnCmdNotAlpha, true));
    EXPECT_FALSE(P->eventLayerCmd(nullptr, 0, udcnCmdVisFlipLR, true));
    EXPECT_TRUE(rec.packets.empty());
}

// A text layer mirrors where its text lies; it used to report failure with
// the text already moved, leaving nothing to undo it by.
TEST_F(PaperLayerCmd, TextLayerCommandIsRecordedAndUndone) {
    nodes = {raster(LM_STD, 255, 3), raster(LM_STD, 255, 4)};
    nodes[1].kind = SNode::Text;
    nodes[1].textBox = {2, 3, 6, 4};
    document(nodes);
    const CLayerData& t = *P->getLayerData(1);
    ASSERT_EQ(t.FLayerType, ltText);
    ASSERT_TRUE(P->eventLayerCmd(nullptr, 1, udcnCmdFlipLR, true));
    // The new left edge is as far from the paper's left side as the old right edge was from its
    // right side: 20 - 8 = 12.
    EXPECT_EQ(t.FTextBox.x, 20 - (2 + 6));
    EXPECT_EQ(rec.packets, std::vector<std::string>{"layer command 1 1 32"});
    document(nodes);
    roundTrip([&] { return P->eventLayerCmd(nullptr, 1, udcnCmdFlipTB, true); });
}

// The selected box is 8 x 6 and lies off the paper's centre, so a command that turned about the
// paper instead of the box would bring in pixels from outside the selection and fail.
TEST_F(PaperLayerCmd, SelectionCommandChangesOnlyTheSelectedPixels) {
    const sRect area{4, 3, 12, 9};
    for (udCmdName cmd : {udcnCmdFlipLR, udcnCmdFlipTB, udcnCmdNot, udcnCmdRot180}) {
        SCOPED_TRACE(int(cmd));
        nodes = {raster(LM_STD, 255, 3)};
        document(nodes);
        setMaskRect(area);
        const CLayerData& l = *P->getLayerData(0);
        const std::vector<uint32_t> before = paperPixels(l, P->paperSize());
        // No mask is named (-1), so the command works with the active one that setMaskRect has
        // just filled.
        ASSERT_TRUE(P->eventLayerCmdEx(P->getActiveFlow(), 0, -1, cmd, true, true));
        const sSize box{area.x1 - area.x0, area.y1 - area.y0};
        for (int32_t y = 0; y < P->paperSize().y; ++y)
            for (int32_t x = 0; x < P->paperSize().x; ++x) {
                uint32_t want = before[size_t(y * 20 + x)];
                if (ptInRect(area, sPos{x, y})) {
                    // The point is made relative to the box, sent through the command, and moved
                    // back to the paper. For a left-right flip, paper (4, 3) is (0, 0) in the box,
                    // takes from (7, 0), and so must show the old pixel at (11, 3).
                    const sPos s = commandTarget(cmd, x - area.x0, y - area.y0, box);
                    want = commandColour(cmd, before[size_t((s.y + area.y0) * 20 + s.x + area.x0)]);
                }
                ASSERT_EQ(onPaper(l, x, y), want) << x << "," << y;
            }
        // Inversion and the half turn are picked out first, so only the two flips reach the last
        // case: left-right gives 48, and top-bottom adds its distance from it in the enum.
        const int32_t code = cmd == udcnCmdNot ? 51 : cmd == udcnCmdRot180 ? 50 : 48 + (cmd - udcnCmdFlipLR);
        EXPECT_EQ(rec.packets,
                  std::vector<std::string>{"layer command ex " + std::to_string(code) + " 0 0 1 0"});
        document(nodes);
        setMaskRect(area);
        roundTrip([&] { return P->eventLayerCmdEx(nullptr, 0, -1, cmd, true, true); });
    }
}

// Where the selection is partly set, the pixel moves toward the changed one
// by the mask byte, alpha included; a locked layer keeps its alpha.
TEST_F(PaperLayerCmd, PartlySelectedPixelsBlendTowardTheChangedOnes) {
    for (bool alphaMayChange : {true, false}) {
        nodes = {raster(LM_STD, 255, 9)};
        document(nodes);
        // The selection covers the whole paper, so the mirror goes about the paper's middle; the
        // single byte of 128 set below makes one pixel a partial one.
        setMaskRect(sRect{0, 0, 20, 16});
        CMaskData& m = *masks().getActiveMask();
        m.maskTC->setPixel(3, 5, 128);
        const CLayerData& l = *P->getLayerData(0);
        // Column 3 takes its colour from column 20 - 1 - 3 = 16. Both pixels are read before the
        // command, which overwrites them.
        const sBGRA old{.all = onPaper(l, 3, 5)}, mirrored{.all = onPaper(l, 16, 5)};
        ASSERT_TRUE(P->eventLayerCmdEx(nullptr, 0, -1, udcnCmdFlipLR, alphaMayChange, false));
        const sBGRA got{.all = onPaper(l, 3, 5)};
        const auto mix = [](uint32_t d, uint32_t c) {
            const uint32_t ws = 128u * 32897u;
            // 8388735 is 255 * 32897, so the two weights add up to 255 / 255 and the shift by 23
            // stands in for the division, rounding down. With a mask of 128, 200 moving toward 100
            // gives 149. The largest sum, 255 * 8388735, still fits 32 bits.
            return (d * (8388735u - ws) + c * ws) >> 23;
        };
        EXPECT_EQ(got.B, mix(old.B, mirrored.B));
        EXPECT_EQ(got.G, mix(old.G, mirrored.G));
        EXPECT_EQ(got.R, mix(old.R, mirrored.R));
        EXPECT_EQ(got.A, alphaMayChange ? mix(old.A, mirrored.A) : old.A);
    }
}

// With nothing selected, the selection form has to record the plain "layer command" packet, not
// the "ex" one. The half turn's own call must likewise end in the same packet as the general
// command.
TEST_F(PaperLayerCmd, SelectionCommandWithoutSelectionIsTheWholeLayerCommand) {
    three();
    ASSERT_TRUE(P->eventLayerCmdEx(nullptr, 2, -1, udcnCmdNot, true, true));
    ASSERT_TRUE(P->eventLayerRot180(nullptr, 2, true));
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"layer command 2 2 35", "layer command 2 2 34"}));
}

// The hidden layer is compared after the undo too, since an undo that inverted every layer again
// would restore the shown ones and spoil the hidden one.
TEST_F(PaperLayerCmd, VisibleLayersCommandLeavesHiddenLayersAloneAlsoOnUndo) {
    three();
    const std::vector<uint32_t> hiddenBefore = layerPixels(*P->getLayerData(1));
    const std::vector<uint32_t> shownBefore = layerPixels(*P->getLayerData(2));
    ASSERT_TRUE(P->eventVisLayerCmd(nullptr, udcnCmdVisNot, true));
    EXPECT_EQ(layerPixels(*P->getLayerData(1)), hiddenBefore);
    // Without this check a command that did nothing at all would pass the comparisons around it.
    EXPECT_NE(layerPixels(*P->getLayerData(2)), shownBefore);
    EXPECT_EQ(rec.packets, std::vector<std::string>{"paper command 19"});
    ASSERT_TRUE(undo());
    EXPECT_EQ(layerPixels(*P->getLayerData(1)), hiddenBefore);
    EXPECT_EQ(layerPixels(*P->getLayerData(2)), shownBefore);
    three();
    roundTrip([&] { return P->eventVisLayerCmd(nullptr, udcnCmdVisRot180, true); });
    three();
    roundTrip([&] { return P->eventAllLayerCmd(nullptr, udcnCmdVisFlipLR, true); });
    EXPECT_EQ(layerPixels(*P->getLayerData(1)).size(), size_t(20 * 16));
}

// The flag chooses the family of codes: true gives 32 and 35, false gives 17 and 18, beside the 19
// that the visible-layers inversion records above. The refused call must add nothing, so four
// packets remain.
TEST_F(PaperLayerCmd, EveryLayerCommandRecordsItsCodes) {
    three();
    P->EventEditMirror(nullptr, true);
    P->EventEditUpsideDown(nullptr, false);
    P->EventEditNegaPosi(nullptr, true);
    P->EventEdit180(nullptr, false);
    EXPECT_FALSE(P->eventAllLayerCmd(nullptr, udcnCmdFlipLR, true));
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"paper command 32", "paper command 17",
                                                     "paper command 35", "paper command 18"}));
}

// ---- free turns ----

// The turn of the kernel written out pixel by pixel from the rules.
uint32_t naiveTurnPixel(const CBlockVMTC& src, int32_t dx, int32_t dy, fixp c, fixp s, const sFXPos& so,
                        const sFXPos& d0, bool second) {
    // The half pixel added here makes the turn go about pixel centres, and is taken off again once
    // the point is in the source image. All positions are 16.16 fixed point.
    const int32_t px = (dx << 16) - d0.x + 32768, py = (dy << 16) - d0.y + 32768;
    // Each factor loses its low 8 bits before the multiplication, which keeps the product in
    // 16.16: 1.0 times 1.0 is 256 * 256 = 65536. The expected pixels depend on this loss, so a
    // more exact product would not match.
    const int32_t rx = (px >> 8) * (c >> 8) + (py >> 8) * (s >> 8);
    const int32_t ry = -(px >> 8) * (s >> 8) + (py >> 8) * (c >> 8);
    const int32_t sx = so.x + rx - 32768, sy = so.y + ry - 32768;
    const int32_t x0 = sx / 65536, y0 = sy / 65536;
    // Gives the weight of the nearer-to-zero neighbour as the distance up to the next whole pixel:
    // 2.25 gives 0.75. A whole coordinate would give 0 and put all the weight on the next pixel,
    // so it is set to the full 65536.
    const auto low = [](int32_t v) {
        const int32_t ceil = int32_t((int64_t(v) + 65535) & ~int64_t(65535));
        return ceil == v ? 65536 : ceil - v;
    };
    const int32_t wl = low(sx), wt = low(sy), wr = 65536 - wl, wb = 65536 - wt;
    int32_t w[4] = {int32_t((int64_t(wl) * wt) >> 16), int32_t((int64_t(wr) * wt) >> 16),
                    int32_t((int64_t(wl) * wb) >> 16), 0};
    // The other three weights are rounded down, so the last one takes what is left and the four
    // add up to exactly 65536. An evenly coloured area then keeps its colour.
    w[3] = 65536 - (w[0] + w[1] + w[2]);
    const uint32_t p[4] = {src.getColor2(x0, y0), src.getColor2(x0 + 1, y0), src.getColor2(x0, y0 + 1),
                           src.getColor2(x0 + 1, y0 + 1)};
    const auto ch = [](uint32_t v, int k) { return int64_t((v >> (8 * k)) & 255); };
    uint32_t out = 0;
    int64_t sa = 0;
    for (int i = 0; i < 4; ++i) sa += w[i] * ch(p[i], 3);
    out |= uint32_t(std::clamp<int64_t>(sa, 0, 0xFF0000) >> 16) << 24;
    for (int k = 0; k < 3; ++k) {
        int64_t sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += second ? w[i] * int64_t(float(ch(p[i], k) * ch(p[i], 3)) / 255.0f) : w[i] * ch(p[i], k);
        // The second form divides the alpha-weighted colour sum by the alpha sum, so clear
        // neighbours lend no colour: an opaque 200 beside a clear pixel of equal weight stays near
        // 200. Where all four are clear the alpha sum is 0, and the colour is set to 0 instead of
        // dividing.
        int64_t v = second ? (sa ? int64_t(double(sum) / double(sa) * 255.0) : 0) : (sum >> 16);
        if (!second) v = std::clamp<int64_t>(sum, 0, 0xFF0000) >> 16;
        out |= uint32_t(std::clamp<int64_t>(v, 0, 255)) << (8 * k);
    }
    return out;
}

TEST_F(PaperLayerCmd, TurnByZeroDegreesKeepsEveryPixel) {
    three();
    const CLayerData& l = *P->getLayerData(0);
    for (eRotateKernel k : {eRotateKernel::plain, eRotateKernel::alphaWeighted}) {
        std::unique_ptr<CLayerData> n = makeRotateLayer(P->paperSize(), l, 0.0f, k);
        // The turn returns a separate layer with an id of its own and leaves the source as it is,
        // while the mode is carried over.
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->viewPos, l.viewPos);
        EXPECT_EQ(n->imageTC->imageSize, l.imageTC->imageSize);
        EXPECT_NE(n->uniqueID, l.uniqueID);
        EXPECT_EQ(n->Mode(), l.Mode());
        std::vector<uint32_t> got = layerPixels(*n), want = layerPixels(l);
        if (k == eRotateKernel::alphaWeighted) {
            // Colours pass through alpha-weighted sums of whole levels, so
            // only the alpha comes back exactly (the colours match the
            // naive kernel, below).
            for (uint32_t* v : {got.data(), want.data()})
                for (size_t i = 0; i < got.size(); ++i) v[i] >>= 24;
        }
        EXPECT_EQ(got, want);
    }
}

TEST_F(PaperLayerCmd, TurnMatchesTheNaiveKernel) {
    three();
    const CLayerData& l = *P->getLayerData(0);
    const sSize paper = P->paperSize();
    for (float angle : {30.0f, -117.5f, 90.0f}) {
        for (bool second : {false, true}) {
            SCOPED_TRACE(std::to_string(angle) + (second ? " second" : " first"));
            std::unique_ptr<CLayerData> n = makeRotateLayer(
                paper, l, angle, second ? eRotateKernel::alphaWeighted : eRotateKernel::plain);
            ASSERT_NE(n, nullptr);
            // The steps and their narrowing to float belong to the expected result. The pixels are
            // compared exactly, so a sine or cosine that differs in its last bits could already
            // shift a weight.
            const float t =
                float(static_cast<long double>(angle) * 3.141592653589793238462643383279502884L / 180);
            const fixp s = floatToFix(float(std::sin(static_cast<long double>(t))));
            const fixp c = floatToFix(float(std::cos(static_cast<long double>(t))));
            // Multiplying by 32768 gives half the size in 16.16, so a width of 20 becomes 10.0.
            const sFXPos centre{paper.x * 32768, paper.y * 32768};
            // Both origins are the paper's centre, seen from the new and from the old image. For
            // the old layer at view position (4, 2) that is (14, 10).
            const sFXPos d0{n->viewPos.x * 65536 + centre.x, n->viewPos.y * 65536 + centre.y};
            const sFXPos so{l.viewPos.x * 65536 + centre.x, l.viewPos.y * 65536 + centre.y};
            for (int32_t y = 0; y < n->imageTC->imageSize.y; ++y)
                for (int32_t x = 0; x < n->imageTC->imageSize.x; ++x)
                    ASSERT_EQ(n->imageTC->getColor(x, y),
                              naiveTurnPixel(*l.imageTC, x, y, c, s, so, d0, second))
                        << x << "," << y;
            // The turned layer holds the paper whatever the angle.
            sRect r;
            n->getLayerRect(r);
            EXPECT_LE(r.x0, 0);
            EXPECT_LE(r.y0, 0);
            EXPECT_GE(r.x1, paper.x);
            EXPECT_GE(r.y1, paper.y);
        }
    }
    // An angle that is not a number gives no layer at all, and the caller has to expect null.
    EXPECT_EQ(makeRotateLayer(paper, l, std::nanf(""), eRotateKernel::plain), nullptr);
}

TEST_F(PaperLayerCmd, LayerTurnsAreRecordedAndUndone) {
    three();
    ASSERT_TRUE(P->eventLayerRotate(nullptr, 2, 45.0f, true));
    ASSERT_TRUE(P->eventLayerRotate2(nullptr, 2, -10.0f, true));
    ASSERT_TRUE(P->eventLayerZoom(nullptr, 2, 30, 10, true));
    ASSERT_TRUE(P->eventLayerZoom2(nullptr, 2, 7, 9, true));
    ASSERT_TRUE(P->eventLayerRotate90(nullptr, 2, false, true));
    // The angle travels as the bits of its float, not as a rounded number: 45.0 is written as
    // 1110704128. The second forms of turn and zoom have codes of their own, 40 and 41, so a
    // replay can tell them from 38 and 39.
    EXPECT_EQ(rec.packets,
              (std::vector<std::string>{
                  "layer command ex 38 2 0 " + std::to_string(std::bit_cast<int32_t>(45.0f)) + " 0",
                  "layer command ex 40 2 0 " + std::to_string(std::bit_cast<int32_t>(-10.0f)) + " 0",
                  "layer command ex 39 2 0 30 10", "layer command ex 41 2 0 7 9", "layer command 2 0 37"}));
    three();
    roundTrip([&] { return P->eventLayerRotate(P->getActiveFlow(), 0, 33.0f, true); });
    three();
    roundTrip([&] { return P->eventLayerZoom2(nullptr, 0, 13, 40, true); });
}

TEST_F(PaperLayerCmd, LayerTurnsRefuseLayersWithoutPixelsOfTheirOwn) {
    nodes = {raster(LM_STD, 255, 3), layerSet(LM_STD, 255, {raster(LM_STD, 255, 4)})};
    nodes[0].kind = SNode::Text;
    nodes[0].textBox = {2, 3, 6, 4};
    document(nodes);
    // Row 0 is the text, 1 and 3 are the set's two markers, and 2 is the raster inside it. The
    // calls on row 2 further down are therefore refused for their arguments or its empty image,
    // not for its kind.
    for (int32_t i : {0, 1, 3}) {
        EXPECT_FALSE(P->eventLayerRotate90(nullptr, i, true, true)) << i;
        EXPECT_FALSE(P->eventLayerRotate(nullptr, i, 20.0f, true)) << i;
        EXPECT_FALSE(P->eventLayerZoom(nullptr, i, 30, 30, true)) << i;
    }
    EXPECT_FALSE(P->eventLayerZoom(nullptr, 2, 0, 30, true));
    EXPECT_FALSE(P->eventLayerRotate(nullptr, 2, INFINITY, true));
    // The second forms want something painted.
    P->getLayerData(2)->imageTC->setAlphaAll(0);
    EXPECT_FALSE(P->eventLayerRotate2(nullptr, 2, 20.0f, true));
    EXPECT_TRUE(rec.packets.empty());
}

// A quarter turn of a layer goes about the paper's centre, halves rounded
// down: on a 20 x 16 paper (x, y) goes to (17 - y, x - 2).
TEST_F(PaperLayerCmd, QuarterTurnOfALayerGoesAboutThePaperCentre) {
    nodes = {opaque(sBox{0, 0, 0, 0})};
    nodes[0].seed = 21;
    document(nodes);
    const std::vector<uint32_t> old = paperPixels(*P->getLayerData(0), P->paperSize());
    ASSERT_TRUE(P->eventLayerRotate90(nullptr, 0, true, true));
    const CLayerData& n = *P->getLayerData(0);
    // The turned picture covers rows -2 to 17, so four of its rows lie outside the 16 high paper.
    // The layer has to keep them in its image, or the turn back below could not restore the old
    // pixels.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(onPaper(n, 17 - y, x - 2), old[size_t(y * 20 + x)]) << x << "," << y;
    ASSERT_TRUE(P->eventLayerRotate90(nullptr, 0, false, true));
    EXPECT_EQ(paperPixels(*P->getLayerData(0), P->paperSize()), old);
}

TEST_F(PaperLayerCmd, ScaledLayerKeepsItsViewTruncatedTowardZero) {
    nodes = {raster(LM_STD, 255, 3)};
    nodes[0].viewPos = {-3, 5};
    nodes[0].size = {20, 24};
    document(nodes);
    const CLayerData& l = *P->getLayerData(0);
    std::unique_ptr<CLayerData> n = makeZoomedLayer(P->paperSize(), l, 30, 12, false);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->viewPos, (TPoint{-4, 2})); // -90 / 20 and 60 / 24, toward zero
    // The image runs from its own left and top to the farther of the paper's edge and the scaled
    // picture's edge. Across, 4 + 30 = 34 beats 20 and gives 30 columns; down, 12 - 2 = 10 loses
    // to 16 and gives 18 rows.
    EXPECT_EQ(n->imageTC->imageSize, (sSize{std::max(20, 34) - 4, std::max(16, 10) + 2}));
    // The same scale through the plain-image resampler.
    TMTC src(20, 24), dst(30, 12);
    l.copyTo(src);
    CScaleImageTMTC plain(&src, &dst);
    ASSERT_TRUE(plain.scale(sBox{0, 0, 20, 24}, sBox{0, 0, 30, 12}));
    // Only the 12 scaled rows are compared; the 6 rows below them just fill the layer down to the
    // paper's edge.
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 30; ++x)
            ASSERT_EQ(n->imageTC->getColor(x, y), dst.getColor(x, y)) << x << "," << y;
}

TEST_F(PaperLayerCmd, RefitKeepsThePaperAndTheTilesThatHoldPixels) {
    nodes = {raster(LM_STD, 255, 3)};
    nodes[0].size = {100, 70};
    nodes[0].viewPos = {40, 33};
    // The box is in image coordinates and starts at the view position, so exactly the paper's 20 x
    // 16 pixels are painted.
    nodes[0].paint = {40, 33, 20, 16};
    nodes[0].alphaKind = 1;
    document(nodes);
    CLayerData& l = *P->getLayerData(0);
    const std::vector<uint32_t> old = paperPixels(l, P->paperSize());
    // The flag starts with the opposite of what is expected, here and at the second call, so the
    // function itself must set it. Null together with a true flag means that the layer already
    // fits.
    bool same = true;
    std::unique_ptr<CLayerData> n = makeRefitLayer(P->paperSize(), l, same);
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(same);
    // The tiles (32, 32) .. (64, 64) of the image hold the painted pixels.
    EXPECT_EQ(n->viewPos, (TPoint{8, 1}));
    EXPECT_EQ(n->imageTC->imageSize, (sSize{32, 32}));
    EXPECT_EQ(paperPixels(*n, P->paperSize()), old);
    bool again = false;
    EXPECT_EQ(makeRefitLayer(P->paperSize(), *n, again), nullptr);
    EXPECT_TRUE(again);
}

// ---- the whole document ----

class PaperRot90 : public PaperLayerCmd {
protected:
    void SetUp() override {
        PaperLayerCmd::SetUp();
        nodes = {raster(LM_STD, 255, 3), raster(LM_STD, 255, 4),
                 layerSet(LM_STD, 255, {raster(LM_MUL, 200, 5)})};
        nodes[0].size = {26, 20};
        nodes[0].viewPos = {4, 2};
        nodes[1].kind = SNode::Text;
        nodes[1].textBox = {2, 3, 6, 4};
        document(nodes);
        // The selection is off centre, and the one byte of 77 marks a single pixel in it, so a
        // turn the wrong way cannot look right.
        setMaskRect(sRect{1, 2, 7, 11});
        masks().getActiveMask()->maskTC->setPixel(3, 4, 77);
        auto radiant = std::make_unique<TRadiantData>(sRect{0, 0, 20, 16}, false);
        radiant->setRulerPos(sFPos{3.25f, 5.5f});
        ASSERT_TRUE(P->rulers()->addData(0, std::move(radiant)));
        ASSERT_TRUE(P->rulers()->addData(1, std::make_unique<TParallelData>(false)));
    }
    // The ruler geometry is added to the hash, since otherwise a turn that left the rulers behind
    // would go unnoticed.
    uint64_t hash() { return documentHash(*P, rulerGeometry); }
};

TEST_F(PaperRot90, QuarterTurnMovesLayersMasksAndRulersTogether) {
    const CLayerData& l = *P->getLayerData(0);
    const std::vector<uint32_t> old = paperPixels(l, P->paperSize());
    std::vector<int32_t> mask;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x) mask.push_back(masks().getActiveMask()->getMaskValue(x, y));
    ASSERT_TRUE(P->EventEditRotate(nullptr, true, true));
    EXPECT_EQ(P->paperSize(), (sSize{16, 20}));
    const CLayerData& n = *P->getLayerData(0);
    EXPECT_EQ(n.viewSize, (sSize{16, 20}));
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            // A turn to the right on the 16 high paper sends pixel (x, y) to (15 - y, x): the old
            // top left corner ends up at the top right.
            ASSERT_EQ(onPaper(n, 15 - y, x), old[size_t(y * 20 + x)]) << x << "," << y;
            ASSERT_EQ(masks().getActiveMask()->getMaskValue(15 - y, x), mask[size_t(y * 20 + x)])
                << x << "," << y;
        }
    const auto* radiant = dynamic_cast<const TRadiantData*>(P->rulers()->getRulerData(0));
    ASSERT_NE(radiant, nullptr);
    // A ruler's position is a point and not a pixel, so it is measured from 16 and not from 15:
    // (3.25, 5.5) goes to (10.5, 3.25).
    EXPECT_EQ(radiant->rulerData().pos.x, 16 - 5.5f);
    EXPECT_EQ(radiant->rulerData().pos.y, 3.25f);
    const CLayerData& text = *P->getLayerData(1);
    // The box's position turns as a point as well: (2, 3) goes to (16 - 3, 2), which is (13, 2).
    EXPECT_EQ(text.FTextBox.x, 2 * 8 - 3);
    EXPECT_EQ(text.FTextBox.y, 2);
    EXPECT_EQ(rec.packets, std::vector<std::string>{"paper command 4"});
}

TEST_F(PaperRot90, TwoTurnsAndTwoBackRestoreTheDocument) {
    const uint64_t before = hash();
    ASSERT_TRUE(P->doRot90(true));
    ASSERT_TRUE(P->doRot90(true));
    // After two quarter turns the paper has its old size again, so the hash is what shows that the
    // content has moved.
    EXPECT_NE(hash(), before);
    ASSERT_TRUE(P->doRot90(false));
    ASSERT_TRUE(P->doRot90(false));
    EXPECT_EQ(hash(), before);
    EXPECT_EQ(P->paperSize(), (sSize{20, 16}));
}

TEST_F(PaperRot90, TurnIsUndoneAndRedone) {
    const uint64_t before = hash();
    ASSERT_TRUE(P->EventEditRotate(nullptr, false, true));
    const uint64_t after = hash();
    ASSERT_TRUE(undo());
    EXPECT_EQ(hash(), before);
    EXPECT_EQ(P->paperSize(), (sSize{20, 16}));
    ASSERT_TRUE(redo());
    EXPECT_EQ(hash(), after);
    // The second undo starts from the state the redo left, so the redo must have put back
    // everything that an undo needs.
    ASSERT_TRUE(undo());
    EXPECT_EQ(hash(), before);
}

} // namespace
