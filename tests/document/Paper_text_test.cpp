// Text layers in the document: a committed text's images and box, its undo
// and redo, moves, rasterising, and a text typed as a selection.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Paper_docHash.h"
#include "Paper_selfillSupport.h"
#include "document/mask2.h"
#include "text/fontDraw.h"
#include "text/fontTextEditor.h"

namespace {

using doc_hash::documentHash;

// A character whose mask is its whole (bx + 2 or 3) x (by + 2 or 3) glyph
// box at full coverage, the pen not moving. The mask starts at the pen's x
// and ends below its baseline, so the text box (which always holds the
// start point) is the mask.
TEditTextData blockChar(uint32_t bx, uint32_t by, uint32_t colour, int16_t advance = 0) {
    TEditTextData c;
    c.FCharacter = u'#';
    c.FFontData.size = 12;
    c.FFontData.FTextInfo.tmAscent = int32_t(by);
    c.FFontData.FTextInfo.tmDescent = 2;
    GLYPHMETRICS& gm = c.FFontData.FGlyphInfo;
    gm.gmBlackBoxX = bx;
    gm.gmBlackBoxY = by;
    gm.gmptGlyphOriginX = 0;
    gm.gmptGlyphOriginY = int32_t(by);
    gm.gmCellIncX = advance;
    c.FStyleData.color.all = colour;
    c.FMask = std::make_unique<TChannel>();
    c.FMask->Resize(glyphMaskSize(gm));
    c.FMask->PixelFill(255);
    return c;
}

uint64_t textHash(const CLayerData& l) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    for (int32_t n = 0; n < LAYER_MIPMAP_COUNT; ++n) {
        const TMTC* img = l.getTextImage(n);
        if (!img || !img->isEnable()) {
            add(0);
            continue;
        }
        add(uint64_t(img->m_dwWidth) << 32 | uint32_t(img->m_dwHeight));
        for (int32_t y = 0; y < img->m_dwHeight; ++y)
            for (int32_t x = 0; x < img->m_dwWidth; ++x) add(img->getColor(x, y));
    }
    add(l.FTextList ? uint64_t(l.FTextList->Count()) : 0);
    return h;
}

class PaperText : public SelFillTest {
protected:
    // A picture with a new text layer at 1, active.
    CLayerData& withTextLayer(int32_t w = 80, int32_t h = 60) {
        picture(w, h);
        const int32_t at = P->CreateLayer(1, w, h, LM_STD, ltText, 255, true);
        EXPECT_EQ(at, 1);
        P->EventLayerActive(P->getActiveFlow(), 1);
        return *P->getLayerData(1);
    }
    bool commit(TFontList& list, const TPoint& pos, bool newLayer = false) {
        sBox box = P->getLayerData(1)->FTextBox;
        return P->eventDrawText(1, &list, pos, box, true, newLayer, false);
    }
};

TEST_F(PaperText, ACommittedTextGetsFiveImagesRoundedTo16AndHalved) {
    CLayerData& l = withTextLayer();
    TFontList list;
    list.add(blockChar(48, 18, 0xFF112233u)); // a 50 x 20 mask
    ASSERT_TRUE(commit(list, {10, 30}, true));
    EXPECT_EQ(l.FTextBox, (sBox{10, 11, 50, 20}));
    EXPECT_EQ(l.FTextDstPos, (TPoint{10, 30}));
    const sSize sizes[] = {{64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}};
    for (int32_t n = 0; n < LAYER_MIPMAP_COUNT; ++n) EXPECT_EQ(l.getTextImage(n)->FPSZ(), sizes[n]) << n;
    // The text inside level 0 from the box's corner; the rest clear white.
    const TMTC& img = *l.getTextImage(0);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(img.getColor(x, y), x < 50 && y < 20 ? 0xFF112233u : 0x00FFFFFFu) << x << "," << y;
    ASSERT_NE(l.FTextList, nullptr);
    EXPECT_EQ(l.FTextList->Count(), 1);
    EXPECT_EQ(l.title, "#");
}

TEST_F(PaperText, AnEditUndoesAndRedoesTextImagesAndBox) {
    CLayerData& l = withTextLayer();
    TFontList first;
    first.add(blockChar(8, 8, 0xFF0000FFu));
    ASSERT_TRUE(commit(first, {5, 20}));
    const uint64_t doc0 = documentHash(*P), text0 = textHash(l);
    TFontList second;
    second.add(blockChar(20, 4, 0xFF00FF00u, 22));
    second.add(blockChar(6, 10, 0xFFFF0000u));
    ASSERT_TRUE(commit(second, {30, 40}));
    const uint64_t doc1 = documentHash(*P), text1 = textHash(l);
    EXPECT_NE(text1, text0);
    ASSERT_TRUE(undo());
    EXPECT_EQ(documentHash(*P), doc0);
    EXPECT_EQ(textHash(*P->getLayerData(1)), text0);
    EXPECT_EQ(P->getLayerData(1)->FTextList->Count(), 1);
    ASSERT_TRUE(redo());
    EXPECT_EQ(documentHash(*P), doc1);
    EXPECT_EQ(textHash(*P->getLayerData(1)), text1);
}

TEST_F(PaperText, AnEmptyListDrawnWithUndoClearsTheOldText) {
    CLayerData& l = withTextLayer();
    TFontList text;
    text.add(blockChar(10, 10, 0xFF0000FFu));
    ASSERT_TRUE(commit(text, {5, 20}));
    const sBox old = l.FTextBox;
    TFontList none;
    ASSERT_TRUE(commit(none, {5, 20}));
    EXPECT_EQ(l.FTextBox.w, 0);
    EXPECT_EQ(l.getTextImage(0)->m_dwWidth, 0);
    // The old place is merged again.
    EXPECT_EQ(P->LastUpdateRect(), boxToRect(old));
    ASSERT_TRUE(undo());
    EXPECT_EQ(P->getLayerData(1)->FTextBox, old);
}

TEST_F(PaperText, AMoveWithUndoSpansBothPlacesAndItsUndoGivesTheBoxBack) {
    CLayerData& l = withTextLayer();
    TFontList text;
    text.add(blockChar(10, 10, 0xFF0000FFu));
    ASSERT_TRUE(commit(text, {5, 20}));
    const sBox b = l.FTextBox;
    const TPoint p = l.FTextDstPos;
    ASSERT_TRUE(P->eventTextMove(1, 10, 0, true));
    EXPECT_EQ(l.FTextBox, (sBox{b.x, b.y, b.w + 10, b.h}));
    EXPECT_EQ(l.FTextDstPos, (TPoint{p.x + 10, p.y}));
    // The text stands at its new place inside the wider images.
    EXPECT_EQ(l.getTextImage(0)->getColor(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(l.getTextImage(0)->getColor(10, 0), 0xFF0000FFu);
    // Undo puts the text back in the box it had before the move.
    ASSERT_TRUE(undo());
    const CLayerData& u = *P->getLayerData(1);
    EXPECT_EQ(u.FTextDstPos, p);
    EXPECT_EQ(u.FTextBox, b);
    EXPECT_EQ(u.getTextImage(0)->getColor(0, 0), 0xFF0000FFu);

    // Without undo (a move of several layers and its undo), a move only
    // shifts the box.
    ASSERT_TRUE(P->eventTextMove(1, 10, 0, false));
    EXPECT_EQ(P->getLayerData(1)->FTextDstPos, (TPoint{p.x + 10, p.y}));
    EXPECT_EQ(P->getLayerData(1)->FTextBox, (sBox{b.x + 10, b.y, b.w, b.h}));
}

TEST_F(PaperText, OnlyTextLayersMoveOrRasterise) {
    picture(20, 20);
    const uint64_t before = documentHash(*P);
    EXPECT_FALSE(P->eventTextMove(0, 3, 3, true));
    EXPECT_FALSE(P->eventRasterizeText(0, true));
    EXPECT_FALSE(P->eventTextMove(7, 3, 3, true));
    EXPECT_FALSE(P->isLowerTextLayer());
    std::unique_ptr<CLayerData> r = std::make_unique<CLayerData>(0, false);
    EXPECT_FALSE(P->getText2RasterizeLayer(P->getLayerData(0), r));
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(documentHash(*P), before);
}

TEST_F(PaperText, RasterisingATextHangingLeftKeepsTheOverhang) {
    withTextLayer(40, 30);
    TFontList text;
    text.add(blockChar(18, 8, 0xFF336699u)); // a 20 x 10 mask
    ASSERT_TRUE(commit(text, {-6, 12}));
    const sBox box = P->getLayerData(1)->FTextBox;
    ASSERT_EQ(box.x, -6);
    ASSERT_EQ(P->CreateLayer(2, 40, 30, LM_STD, 255, true), 2);
    P->EventLayerActive(P->getActiveFlow(), 2);
    EXPECT_TRUE(P->isLowerTextLayer());
    const uint64_t before = documentHash(*P);
    ASSERT_TRUE(P->eventRasterizeText(1, true));
    const CLayerData& r = *P->getLayerData(1);
    EXPECT_EQ(r.FLayerType, ltRaster);
    EXPECT_EQ(r.viewPos.x, 6);
    EXPECT_EQ(r.FTextList, nullptr);
    // The text's pixels at their paper place, overhang included.
    for (int32_t x = box.x; x < box.x + box.w; ++x)
        EXPECT_EQ(r.imageTC->getColor(x + r.viewPos.x, box.y + r.viewPos.y), 0xFF336699u) << x;
    EXPECT_EQ(r.imageTC->getColor(box.x + box.w + r.viewPos.x, box.y + r.viewPos.y) >> 24, 0u);
    ASSERT_TRUE(undo());
    EXPECT_EQ(documentHash(*P), before);
    EXPECT_EQ(P->getLayerData(1)->FLayerType, ltText);
}

TEST_F(PaperText, ASelectionTextReplacesTheActiveMask) {
    withTextLayer(40, 30);
    TFontList text;
    text.FMask = true;
    text.add(blockChar(4, 4, 0xFF000000u)); // a 6 x 6 mask
    sBox box{0, 0, 0, 0};
    P->EventLayerActive(P->getActiveFlow(), 0);
    // Showing the selection is a view setting no selection step takes back.
    P->eventMaskVisible(true, false);
    const uint64_t before = documentHash(*P);
    ASSERT_TRUE(P->eventDrawText(0, &text, {10, 10}, box, true, false, false));
    EXPECT_TRUE(P->isMaskEnabled());
    const CMaskData* m = P->getActiveMaskData();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->maskTC, nullptr);
    // The glyph's square, and nothing beside it.
    auto at = [&](int32_t x, int32_t y) { return m->maskTC->getColor(x + m->viewPos.x, y + m->viewPos.y); };
    EXPECT_EQ(at(10, 5), 255);
    EXPECT_EQ(at(15, 10), 255);
    EXPECT_EQ(at(9, 5), 0);
    EXPECT_EQ(at(16, 10), 0);
    EXPECT_EQ(at(10, 11), 0);
    EXPECT_EQ(box, (sBox{10, 5, 6, 6}));
    ASSERT_TRUE(undo());
    EXPECT_EQ(documentHash(*P), before);
    EXPECT_FALSE(P->isMaskEnabled());
}

TEST_F(PaperText, TheEditorsTextBecomesTheActiveLayersText) {
    withTextLayer();
    EXPECT_FALSE(P->copyToTextLayer()); // no editor: nothing to copy
    TFontList start;
    start.add(blockChar(4, 4, 0xFF000000u, 5));
    P->createCustomTextEditor(nullptr, {7, 9}, sBox{0, 0, 80, 60}, &start, false, false);
    ASSERT_NE(P->customTextEditor(), nullptr);
    EXPECT_TRUE(P->hasCustomTextEditor());
    EXPECT_TRUE(P->useFlowImage());
    EXPECT_FALSE(P->useFlowImageWithTextSelect());
    TFontTextEditor& e = *P->customTextEditor();
    e.changeFaceName("DejaVu Sans", CHARSET_DEFAULT, false);
    e.changeFontSize(12, false);
    e.setCurIdx(1);
    e.keyDown('A', 0);
    e.keyPress(u'a');
    ASSERT_TRUE(P->copyToTextLayer());
    CLayerData& l = *P->getActiveLayerData();
    ASSERT_NE(l.FTextList, nullptr);
    EXPECT_EQ(l.FTextList->getText(), u"#a");
    EXPECT_EQ(l.FTextDstPos, (TPoint{7, 9}));
    EXPECT_EQ(l.FTextBox, (sBox{0, 0, 80, 60}));
    EXPECT_TRUE(l.isTextLayer());
    EXPECT_EQ(l.title, "#a");
    P->destroyCustomTextEditor(true);
    EXPECT_EQ(P->customTextEditor(), nullptr);
    EXPECT_FALSE(P->hasCustomTextEditor());
    EXPECT_FALSE(P->useFlowImage());
    EXPECT_FALSE(P->copyToTextLayer());
}

TEST_F(PaperText, OpeningAndClosingTheEditorWaitForARunningMerge) {
    // Both switch the merge's flow image and empty what it keeps below a
    // stroke: a merge in progress on the window's thread must have given up
    // first, or it reads a store being emptied under it.
    withTextLayer(40, 30);
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "close");
        std::atomic<bool> busy{false}, done{false}, released{false};
        std::thread merge([&] {
            ASSERT_TRUE(P->beginMergeWork());
            busy = true;
            while (!P->StopMergeFlag() && !released) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * MERGE_WAIT_SLICE_MS));
            done = true;
            P->endMergeWork();
        });
        while (!busy) std::this_thread::yield();
        if (open)
            P->createCustomTextEditor(nullptr, {1, 1}, sBox{0, 0, 40, 30}, nullptr, false, false);
        else
            P->destroyCustomTextEditor(false);
        EXPECT_TRUE(done.load()) << "returned while the merge still ran";
        released = true;
        merge.join();
        EXPECT_EQ(P->useFlowImage(), open);
    }
}

TEST_F(PaperText, ASelectionTextEditorKeepsTheActiveMaskForUndo) {
    withTextLayer(40, 30);
    P->createCustomTextEditor(nullptr, {1, 1}, sBox{0, 0, 40, 30}, nullptr, true, false);
    EXPECT_TRUE(P->useFlowImageWithTextSelect());
    EXPECT_TRUE(P->mergeFlowImageLast());
    EXPECT_EQ(P->customTextEditor()->undoMask(), nullptr); // no mask image yet
    P->destroyCustomTextEditor(false);
    EXPECT_FALSE(P->useFlowImageWithTextSelect());
    EXPECT_FALSE(P->mergeFlowImageLast());
}

} // namespace
