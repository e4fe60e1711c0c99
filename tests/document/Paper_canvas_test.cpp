// Canvas size, crop and resolution of the whole document: where content,
// masks and rulers land against a naive computation over the paper, what
// each records, the fallback without undo, and undo and redo of each to the
// same document hash and paper size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Paper_docHash.h"
#include "Paper_testSupport.h"
#include "document/undoUty.h"
#include "image/layerModes.h"
#include "image/scaleImage.h"
#include "image/strokePut.h"
#include "platform/ProgressText.h"
#include "rulers/RadiantRuler.h"
#include "support/RecordingPaperRecorder.h"

namespace {

using doc_hash::documentHash;

// The recording writers with the whole-document packets.
class CanvasRecorder : public RecordingPaperRecorder {
public:
    // These writers turn their arguments, in parameter order, into one line of text, so a test
    // compares a whole packet as a string: a resize to 13 x 8 at anchor 4 in mode 3 reads "resize
    // 13 8 4 3".
    bool pushEventResize(CEventMngr&, int32_t w, int32_t h, int32_t anchor, int32_t mode) override {
        return note("resize " + join({w, h, anchor, mode}));
    }
    bool pushEventCrop(CEventMngr&, int32_t layer, int32_t mode, const sBox& b) override {
        return note("crop " + join({layer, mode, b.x, b.y, b.w, b.h}));
    }
    bool pushEventResolution(CEventMngr&, int32_t code, int32_t w, int32_t h, int32_t mode) override {
        return note("resolution " + join({code, w, h, mode}));
    }

private:
    // Besides keeping the text it counts the packet in back and clears fore, the pair that
    // document() resets, and reports success so that the event goes on as if the packet were
    // written.
    bool note(std::string s) {
        packets.push_back(std::move(s));
        ++back;
        fore = 0;
        return true;
    }
    // The separator goes in front of a number once the string holds something, so {1, 1, -2} gives
    // "1 1 -2" with no blank at either end.
    static std::string join(std::initializer_list<int32_t> v) {
        std::string s;
        for (int32_t x : v) s += (s.empty() ? "" : " ") + std::to_string(x);
        return s;
    }
};

// Fixture that holds one document at a time inside an installed recorder and UI services. A test
// calls document() before it uses P or the helpers, and may call it again to start over from the
// same content; hashes taken from two such documents can then be compared.
class PaperCanvas : public ::testing::Test {
protected:
    void SetUp() override { initPixelPutUnit(); }

    // A 10 x 8 document: an opaque layer at the paper, a half-transparent
    // one reaching 4 pixels beyond the left edge, a mask over (2, 1, 6, 5)
    // and a radiant ruler at (3, 4).
    void document() {
        // Builds a new paper on each call and drops the one before, so pointers and references
        // into the old document must not be kept across a call.
        nodes = {raster(LM_STD, 255, 3), raster(LM_MUL, 200, 5)};
        nodes[0].alphaKind = 1;
        // The image is 4 pixels wider than the paper and its viewPos is 4, so it covers paper x
        // from -4 to 9. Those extra columns show whether a change keeps or cuts what lies off the
        // paper.
        nodes[1].size = {14, 8};
        nodes[1].viewPos = {4, 0};
        P = makeTestPaper(10, 8);
        buildDocument(*P, nodes);
        CMaskData* m = inside(*P).maskMngr->getActiveMask();
        ASSERT_TRUE(m->createMask(10, 8));
        sRect r{2, 1, 6, 5};
        ASSERT_TRUE(m->maskTC->fillArea(r, 255));
        m->updateMipmap();
        TRulerData* ruler = P->rulers()->createRadiantRuler(P->paperRect(), false);
        ASSERT_NE(ruler, nullptr);
        static_cast<TRadiantData*>(ruler)->setRulerPos({3.0f, 4.0f});
        // Default titles count every ruler ever made; documents made alike
        // are to hash alike.
        ruler->setTitle("radiant");
        // Whatever building the document recorded is dropped here, so a test can compare the
        // packet list with exactly what its own event wrote.
        rec.packets.clear();
        rec.back = rec.fore = 0;
    }
    // Every layer's pixels by paper position, over a window of paper
    // points (image points outside the image read outside).
    static std::vector<uint32_t> paperPixels(const CLayerData& l, const sRect& window, uint32_t outside = 0) {
        std::vector<uint32_t> v;
        for (int32_t y = window.y0; y < window.y1; ++y)
            for (int32_t x = window.x0; x < window.x1; ++x) {
                // viewPos is the image point that lies at paper (0, 0), so it is added. With
                // viewPos.x = 4, paper x = -4 reads image x = 0 and paper x = 9 reads image x =
                // 13.
                const int32_t ix = x + l.viewPos.x, iy = y + l.viewPos.y;
                v.push_back(isInsideSize(ix, iy, l.imageTC->imageSize.x, l.imageTC->imageSize.y)
                                ? l.imageTC->getColor(ix, iy)
                                : outside);
            }
        return v;
    }
    // The rectangle is taken by value, since offsetRect changes its argument in place; the
    // caller's window stays as it was.
    static sRect shifted(sRect r, int32_t dx, int32_t dy) {
        offsetRect(r, dx, dy);
        return r;
    }
    bool undo() {
        // The event wants variables for the layer index, the rectangle and the update flags. The
        // tests judge the document itself, so what comes back in them is dropped.
        int32_t index = P->ActiveLayer();
        sRect rect;
        uint16_t update = 0;
        return P->eventLayerUndo(P->getActiveFlow(), index, rect, update);
    }
    bool redo() {
        int32_t index = P->ActiveLayer();
        sRect rect;
        uint16_t update = 0;
        return P->eventLayerRedo(P->getActiveFlow(), index, rect, update);
    }
    // The change undone and redone to the same hashes, the paper size
    // following.
    void roundTrip(const std::function<bool()>& change) {
        // The size before is taken here, but the size after is known only once the change has run.
        // The first lambda therefore stores it, and the redo lambda, which holds the same variable
        // by reference, compares with it later.
        const sSize before = P->paperSize();
        sSize after{0, 0};
        doc_hash::expectRoundTrip(
            *P,
            [&] {
                const bool ok = change();
                after = P->paperSize();
                return ok;
            },
            [&] {
                const bool ok = undo();
                EXPECT_EQ(P->paperSize(), before);
                return ok;
            },
            [&] {
                const bool ok = redo();
                EXPECT_EQ(P->paperSize(), after);
                return ok;
            });
    }
    CMaskData& mask() { return *inside(*P).maskMngr->getActiveMask(); }
    // The cast holds only because document() makes a radiant ruler as the first ruler of the
    // paper. A test that adds another kind at index 0 must not use this.
    sFPos rulerPos() { return static_cast<TRadiantData*>(P->rulers()->getRulerData(0))->rulerData().pos; }
    // Limits of zero leave no room for undo data, which sends the events down their path without
    // undo. It acts on the current P, so it has to follow document().
    void undoOff() { P->undoMngr()->changeLimit(0, 0); }

    // The order of these members matters. The scopes take references to putCtx and rec, which must
    // be constructed before them, and P comes last so that it is destroyed first, while the
    // recorder and the UI services are still installed.
    SPutContext putCtx;
    CPutContextScope usePut{putCtx};
    ScopedUiServices ui;
    CanvasRecorder rec;
    TScopedPaperRecorder installRec{rec};
    std::vector<SNode> nodes;
    std::unique_ptr<TPaper> P;
};

// ---- canvas size ----

TEST_F(PaperCanvas, AnchorOffsetPlacesTheOldContentByColumnAndRow) {
    // The paper grows by 3 both ways, so an offset is 0, 3 / 2 = 1 or 3. Anchors run down the
    // columns: anchor / 3 picks the x offset and anchor % 3 the y offset, so anchor 5 (column 1,
    // row 2) gives (1, 3).
    const sSize larger{13, 11}, old{10, 8};
    const TPoint want[9] = {{0, 0}, {0, 1}, {0, 3}, {1, 0}, {1, 1}, {1, 3}, {3, 0}, {3, 1}, {3, 3}};
    for (int32_t a = 0; a < 9; ++a) {
        SCOPED_TRACE(a);
        EXPECT_EQ(TPaper::calcAnchorOffset(larger, old, a), want[a]);
    }
    // An anchor past the ninth place falls back to no offset at all.
    EXPECT_EQ(TPaper::calcAnchorOffset(larger, old, 9), (TPoint{0, 0}));
    // Shrinking truncates toward zero: -3 / 2 is -1.
    EXPECT_EQ(TPaper::calcAnchorOffset(sSize{7, 5}, old, 4), (TPoint{-1, -1}));
}

// Pixels are read by paper position before the resize and again through a window moved by the
// anchor's offset. Equal lists mean that the content moved as one piece, whatever new image size
// and viewPos the resize chose.
TEST_F(PaperCanvas, ResizeKeepsEveryPixelAtItsAnchoredPlace) {
    struct Case {
        const char* name;
        sSize size;
        int32_t anchor;
        TPoint offset;
    };
    // Anchor 4 with 3 pixels more puts the old content at x = 1.
    const Case cases[] = {{"centre, 3 wider", {13, 8}, 4, {1, 0}},
                          {"bottom right, larger", {12, 11}, 8, {2, 3}},
                          {"top left, smaller", {6, 5}, 0, {0, 0}},
                          {"centre, smaller", {7, 5}, 4, {-1, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document();
        std::vector<std::vector<uint32_t>> before;
        std::vector<sSize> sizes;
        // Paper points outside an image read as the neutral colour a new
        // image starts with.
        std::vector<uint32_t> bgs;
        for (int32_t i = 0; i < P->getLayerCount(); ++i) {
            const CLayerData& l = *P->getLayerData(i);
            sBGRA bg = getLayerModeBgColor(l.Mode());
            bg.A = 0;
            bgs.push_back(bg.all);
            // The window spans the widest image, 14 x 8 from paper x = -4. On the layer that is
            // only as large as the paper the four left columns lie outside and read as bg.
            before.push_back(paperPixels(l, sRect{-4, 0, 10, 8}, bg.all));
            sizes.push_back(l.imageTC->imageSize);
        }
        const TPoint maskPos = mask().viewPos;
        // The 3 is the mode, which comes back as the last number of the packet, and the final true
        // asks for the packet to be recorded.
        ASSERT_TRUE(P->eventEditResize2(P->getActiveFlow(), c.size.x, c.size.y, c.anchor, 3, true));
        EXPECT_EQ(P->paperSize(), c.size);
        for (int32_t i = 0; i < P->getLayerCount(); ++i) {
            const CLayerData& l = *P->getLayerData(i);
            SCOPED_TRACE(i);
            // Shrinking to 7 x 5 at the centre moves the window to (-5, -1, 9, 7), most of it off
            // the new paper. The pixels there must still be found, because this form cuts nothing.
            EXPECT_EQ(paperPixels(l, shifted(sRect{-4, 0, 10, 8}, c.offset.x, c.offset.y), bgs[size_t(i)]),
                      before[size_t(i)]);
            // Nothing is cut: the image covers its old rectangle and the canvas.
            EXPECT_GE(l.imageTC->imageSize.x, std::max(sizes[size_t(i)].x, c.size.x));
            // The view takes the size of the canvas even where the image stays larger than it.
            EXPECT_EQ(l.viewSize, c.size);
        }
        // The mask moves with the content, and its viewPos therefore changes the opposite way:
        // content that goes 1 to the right needs a viewPos.x that is 1 less.
        EXPECT_EQ(mask().viewPos, (TPoint{maskPos.x - c.offset.x, maskPos.y - c.offset.y}));
        // A ruler keeps its position in paper coordinates and so takes the offset with its own
        // sign: with the centre anchor and 3 pixels more, x goes from 3 to 4.
        EXPECT_EQ(rulerPos().x, 3.0f + float(c.offset.x));
        EXPECT_EQ(rulerPos().y, 4.0f + float(c.offset.y));
        EXPECT_EQ(rec.packets, (std::vector<std::string>{"resize " + std::to_string(c.size.x) + " " +
                                                         std::to_string(c.size.y) + " " +
                                                         std::to_string(c.anchor) + " 3"}));
    }
}

TEST_F(PaperCanvas, ResizeUndoesAndRedoesWithMasksAndRulers) {
    document();
    const TPoint maskPos = mask().viewPos;
    roundTrip([&] { return P->eventEditResize2(P->getActiveFlow(), 13, 11, 4, 3, true); });
    // The round trip ends with the change undone, which is why the mask and the ruler are expected
    // at their first places and not at the resized ones.
    EXPECT_EQ(mask().viewPos, maskPos);
    EXPECT_EQ(rulerPos().x, 3.0f);
    // The older form leaves the rulers where they were.
    document();
    roundTrip([&] { return P->eventEditResize(P->getActiveFlow(), 13, 11, 8, 3, true); });
    // Redone once more to look at the resized state. Anchor 8 moves the content by (3, 3), so a
    // ruler that followed would stand at x = 6; it is still at 3.
    ASSERT_TRUE(redo());
    EXPECT_EQ(rulerPos().x, 3.0f);
}

TEST_F(PaperCanvas, ResizeWithoutUndoChangesInPlaceLikeTheUndoablePath) {
    document();
    ASSERT_TRUE(P->eventEditResize2(P->getActiveFlow(), 13, 11, 4, 3, true));
    // The hash after the undoable path is the reference for both the change made in place and the
    // replayed one.
    const uint64_t kept = documentHash(*P);
    document();
    undoOff();
    ASSERT_TRUE(P->eventEditResize2(P->getActiveFlow(), 13, 11, 4, 3, true));
    EXPECT_EQ(documentHash(*P), kept);
    EXPECT_EQ(P->paperSize(), (sSize{13, 11}));
    // The change in place leaves no undo entry behind, yet its one packet is still written, as the
    // next check shows.
    EXPECT_FALSE(P->CanLayerUndo(P->ActiveLayer()));
    EXPECT_EQ(rec.packets.size(), 1u);
    // Replayed (not recorded), the same.
    document();
    // With false as the last argument the event makes the same change but writes no packet, as a
    // player needs when it repeats a recording.
    ASSERT_TRUE(P->eventEditResize2(P->getActiveFlow(), 13, 11, 4, 3, false));
    EXPECT_EQ(documentHash(*P), kept);
    EXPECT_TRUE(rec.packets.empty());
}

TEST_F(PaperCanvas, OldestResizeCutsEveryLayerToTheNewSize) {
    document();
    const std::vector<uint32_t> before = paperPixels(*P->getLayerData(1), sRect{-4, 0, 10, 8});
    // Anchor 7 (right, middle) puts the old paper at x = 2.
    ASSERT_TRUE(P->orgEventEditResize(P->getActiveFlow(), 12, 8, 7));
    const CLayerData& l = *P->getLayerData(1);
    EXPECT_EQ(l.imageTC->imageSize, (sSize{12, 8}));
    EXPECT_EQ(l.viewPos, (TPoint{0, 0}));
    // What lay at old paper x - 2 is at x; what lay further left is gone.
    const std::vector<uint32_t> after = paperPixels(l, sRect{0, 0, 12, 8});
    // Column k of before is old paper x = k - 4, and new x is old x + 2, so new x is found in
    // column x + 2. New x = 0 reads column 2 (old paper -2) and x = 11 reads column 13; columns 0
    // and 1 are what was cut.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 12; ++x)
            EXPECT_EQ(after[size_t(y * 12 + x)], before[size_t(y * 14 + x + 2)]) << x << "," << y;
    EXPECT_EQ(P->paperSize(), (sSize{12, 8}));
    EXPECT_TRUE(rec.packets.empty());
}

// ---- crop ----

TEST_F(PaperCanvas, CropKeepsTheBoxAndMovesMasksAndRulersWithTheContent) {
    document();
    // The box starts 2 pixels left of the paper. On the first layer those two columns have no
    // image and must come out neutral, while the second layer has real pixels there.
    const sBox box{-2, 1, 7, 5};
    std::vector<std::vector<uint32_t>> want;
    // Outside the old image the new one holds its blend mode's neutral
    // colour, transparent.
    for (int32_t i = 0; i < P->getLayerCount(); ++i) {
        const CLayerData& l = *P->getLayerData(i);
        sBGRA bg = getLayerModeBgColor(l.Mode());
        bg.A = 0;
        want.push_back(paperPixels(l, boxToRect(box), bg.all));
    }
    const TPoint maskPos = mask().viewPos;
    ASSERT_TRUE(P->eventEditCrop2(P->getActiveFlow(), 1, box, true, 1));
    EXPECT_EQ(P->paperSize(), (sSize{7, 5}));
    for (int32_t i = 0; i < P->getLayerCount(); ++i) {
        const CLayerData& l = *P->getLayerData(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(l.imageTC->imageSize, (sSize{7, 5}));
        // Each image is cut to exactly the box, so no part is left beyond the paper and the view
        // starts at the image's own corner.
        EXPECT_EQ(l.viewPos, (TPoint{0, 0}));
        EXPECT_EQ(paperPixels(l, sRect{0, 0, 7, 5}), want[size_t(i)]);
    }
    // The selection keeps its place over the content.
    EXPECT_EQ(mask().viewPos, (TPoint{maskPos.x + box.x, maskPos.y + box.y}));
    EXPECT_EQ(rulerPos().x, 3.0f - float(box.x));
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"crop 1 1 -2 1 7 5"}));
}

TEST_F(PaperCanvas, CropUndoesAndRedoesAndRefusesAnEmptyBox) {
    document();
    roundTrip([&] { return P->eventEditCrop2(P->getActiveFlow(), 0, sBox{1, 2, 6, 4}, true, 1); });
    document();
    roundTrip([&] { return P->eventEditCrop(P->getActiveFlow(), 0, sBox{3, 0, 5, 8}, true, 0); });
    // Taken after the round trip, which left the document uncropped; the refused crops below must
    // not change this hash.
    const uint64_t h = documentHash(*P);
    EXPECT_FALSE(P->eventEditCrop2(P->getActiveFlow(), 0, sBox{1, 2, 0, 4}, true, 1));
    EXPECT_EQ(documentHash(*P), h);
    // The packet names the layer, which the player looks up: an index that
    // names none is refused alike in both forms, and nothing is recorded.
    rec.packets.clear();
    // One index below the range, the first one past its end, and 0x10000, which would turn into
    // layer 0 if it were cut to 16 bits before the check.
    for (const int32_t layer : {-1, P->getLayerCount(), 0x10000}) {
        SCOPED_TRACE(layer);
        EXPECT_FALSE(P->eventEditCrop2(P->getActiveFlow(), layer, sBox{1, 2, 6, 4}, true, 1));
        EXPECT_FALSE(P->eventEditCrop(P->getActiveFlow(), layer, sBox{1, 2, 6, 4}, true, 1));
        EXPECT_EQ(documentHash(*P), h);
    }
    EXPECT_TRUE(rec.packets.empty());
}

// ---- resolution ----

// The layer's image scaled as a plain image by the area resampler.
std::vector<uint32_t> naiveScaled(const CLayerData& l, const sSize& size, bool alphaWeighted) {
    // The layer is first copied into a plain image, so the expected pixels depend on the resampler
    // alone and not on how the document walks its layers.
    TMTC src, dst;
    EXPECT_TRUE(src.Resize(l.imageTC->imageSize.x, l.imageTC->imageSize.y));
    l.copyTo(src);
    EXPECT_TRUE(dst.Resize(size.x, size.y));
    dst.PixelFill(0);
    CScaleImageTMTC s(&src, &dst);
    const sBox from = boxFromSize(src.FPSZ()), to = boxFromSize(size);
    // The two resamplers give different pixels where alpha varies, so the flag has to match the
    // form under test; the HQ3 test asks for scale2.
    EXPECT_TRUE(alphaWeighted ? s.scale2(from, to) : s.scale(from, to));
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < size.y; ++y)
        for (int32_t x = 0; x < size.x; ++x) v.push_back(dst.getColor(x, y));
    return v;
}

// Read by image position and not by paper position, so that the parts beyond the paper are
// compared as well.
std::vector<uint32_t> imagePixels(const CLayerData& l) {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < l.imageTC->imageSize.y; ++y)
        for (int32_t x = 0; x < l.imageTC->imageSize.x; ++x) v.push_back(l.imageTC->getColor(x, y));
    return v;
}

TEST_F(PaperCanvas, ResolutionResamplesLayersMasksAndRulers) {
    document();
    const sSize paper{15, 12};
    std::vector<std::vector<uint32_t>> want;
    for (int32_t i = 0; i < P->getLayerCount(); ++i) {
        const CLayerData& l = *P->getLayerData(i);
        // The paper grows by 1.5 both ways, and each image is scaled by that factor and rounded to
        // the nearest pixel: 10 x 8 becomes 15 x 12 and 14 x 8 becomes 21 x 12.
        const sSize s{int32_t(std::floor(l.imageTC->imageSize.x * 1.5 + 0.5)),
                      int32_t(std::floor(l.imageTC->imageSize.y * 1.5 + 0.5))};
        want.push_back(naiveScaled(l, s, true));
    }
    ASSERT_TRUE(P->eventEditResolutionHQ3(P->getActiveFlow(), paper.x, paper.y, 1, true, true));
    EXPECT_EQ(P->paperSize(), paper);
    for (int32_t i = 0; i < P->getLayerCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(imagePixels(*P->getLayerData(i)), want[size_t(i)]);
        EXPECT_EQ(P->getLayerData(i)->viewSize, paper);
    }
    // The view position scales with the image, 4 * 1.5 = 6, so the same content stays at the
    // paper's left edge.
    EXPECT_EQ(P->getLayerData(1)->viewPos, (TPoint{6, 0}));
    EXPECT_EQ(mask().maskTC->imageSize, paper);
    // 4.5 and 6 are exact in a float, so plain equality is enough here.
    EXPECT_EQ(rulerPos().x, 4.5f);
    EXPECT_EQ(rulerPos().y, 6.0f);
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"resolution 39 15 12 1"}));
}

// The resolution's progress dialog names each layer as it is resampled.
TEST_F(PaperCanvas, ResolutionProgressNamesEachLayer) {
    struct Lines : RecordingUiServices, IProgressText {
        std::vector<std::string> lines;
        void progressMessage(const std::string& text) override { lines.push_back(text); }
    } lines;
    IUiServices* prev = setUiServices(&lines);
    document();
    P->getLayerData(0)->title = "下絵";
    P->getLayerData(1)->title = "線画";
    const bool ok = P->eventEditResolutionHQ3(P->getActiveFlow(), 15, 12, 1, true, true);
    // The services go back before the result is asserted. A failing ASSERT leaves the test at
    // once, and the global pointer would then still name the local object.
    setUiServices(prev);
    ASSERT_TRUE(ok);
    EXPECT_EQ(lines.lines, (std::vector<std::string>{"下絵を処理中...", "線画を処理中..."}));
}

TEST_F(PaperCanvas, ResolutionPullsTheViewBackInsideTheImage) {
    struct Case {
        const char* name;
        sSize image;
        TPoint viewPos;
        int32_t newWidth;
    };
    const Case cases[] = {{"inside", {14, 8}, {4, 0}, 15}, {"narrower than the paper", {8, 8}, {0, 0}, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nodes = {raster(LM_STD, 255, 3)};
        nodes[0].size = c.image;
        nodes[0].viewPos = c.viewPos;
        P = makeTestPaper(10, 8);
        buildDocument(*P, nodes);
        // Only the width changes, so the height factor is 1 and the checks look at x alone.
        const float s = float(c.newWidth) / 10.0f;
        const int32_t image = int32_t(std::floor((long double)c.image.x * s + 0.5L));
        const int32_t vp = int32_t(std::floor((long double)c.viewPos.x * s + 0.5L));
        ASSERT_TRUE(P->eventEditResolutionHQ3(P->getActiveFlow(), c.newWidth, 8, 1, true, true));
        const CLayerData& l = *P->getLayerData(0);
        EXPECT_EQ(l.imageTC->imageSize.x, image);
        // The view may not end beyond the image's right edge. In the first case the scaled
        // position 6 equals the limit 21 - 15 and stays. In the second the image is 16 wide on a
        // paper of 20, so the position becomes 16 - 20 = -4, which lines up the right edges.
        EXPECT_EQ(l.viewPos.x, std::min(vp, image - c.newWidth));
    }
}

TEST_F(PaperCanvas, ResolutionUndoesAndRedoesEveryForm) {
    using Fn = std::function<bool(TPaper&)>;
    // The sizes cover growing by 1.5 and by 2, halving, and 7 x 6, where the two axes shrink by
    // different factors.
    const std::pair<const char*, Fn> forms[] = {
        {"HQ3", [](TPaper& p) { return p.eventEditResolutionHQ3(p.getActiveFlow(), 15, 12, 1, true, true); }},
        {"HQ2", [](TPaper& p) { return p.eventEditResolutionHQ2(p.getActiveFlow(), 7, 6, 1, true); }},
        {"HQ", [](TPaper& p) { return p.eventEditResolutionHQ(p.getActiveFlow(), 20, 16, 0, true); }},
        {"Old", [](TPaper& p) { return p.eventEditResolutionOld(p.getActiveFlow(), 5, 4, 0, true); }},
    };
    for (const auto& [name, form] : forms) {
        SCOPED_TRACE(name);
        document();
        // A structured binding cannot be captured by a lambda in C++17, so the form gets an
        // ordinary reference first.
        const Fn& fn = form;
        roundTrip([&] { return fn(*P); });
    }
}

TEST_F(PaperCanvas, ResolutionWithoutUndoStillRecordsItsPacket) {
    // Without undo data the change goes in place; the recording must still
    // say that it happened.
    document();
    ASSERT_TRUE(P->eventEditResolutionHQ3(P->getActiveFlow(), 15, 12, 1, true, true));
    const uint64_t kept = documentHash(*P);
    document();
    undoOff();
    ASSERT_TRUE(P->eventEditResolutionHQ3(P->getActiveFlow(), 15, 12, 1, true, true));
    // The list was emptied by the second document(), so this single packet comes from the change
    // made in place.
    EXPECT_EQ(rec.packets, (std::vector<std::string>{"resolution 39 15 12 1"}));
    EXPECT_EQ(documentHash(*P), kept);
    EXPECT_EQ(P->paperSize(), (sSize{15, 12}));
    EXPECT_EQ(rulerPos().x, 4.5f);
}

TEST_F(PaperCanvas, CancellingTheQuestionWithoutUndoChangesAndRecordsNothing) {
    document();
    // A layer without a view cannot be resampled, so no undo data can be
    // built and the user is asked whether to go on without.
    P->getLayerData(1)->viewSize = {0, 0};
    P->setModifiedFlag(true);
    // Taken after the view was emptied, so the hash describes the document exactly as the refused
    // event finds it.
    const uint64_t h = documentHash(*P);
    EXPECT_FALSE(P->eventEditResolutionHQ3(P->getActiveFlow(), 15, 12, 1, true, true));
    EXPECT_EQ(documentHash(*P), h);
    EXPECT_EQ(P->paperSize(), (sSize{10, 8}));
    // Nothing happened, so nothing is recorded.
    EXPECT_TRUE(rec.packets.empty());
    EXPECT_TRUE(P->CanLayerUndo(P->ActiveLayer()) == false);
    // The question is put once. This is an ASSERT because the next line reads the first message,
    // which must exist.
    ASSERT_EQ(ui.ui.messages.size(), 1u);
    EXPECT_EQ(ui.ui.messages[0], std::string("メモリ不足のためアンドゥは実行できませんがよろしいですか?\r") +
                                     "* 実行前にファイルを保存しておくことをおすすめします *");
}

} // namespace
