// The merge of the layers into the merged-image pyramid, and the merged
// colour of one pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Paper_testSupport.h"
#include "image/fillMappedImage.h"
#include "image/scaleImage.h"

namespace {

// Bottom to top: sets, nested pass-through sets, clipping groups (on a layer
// and on a set, with set members), hidden members, opacity 0, an image
// larger than the paper, a partly painted layer and a text layer.
std::vector<SNode> scriptedDocument() {
    std::vector<SNode> doc;
    SNode bg = raster(LM_STD, 255, 1);
    bg.alphaKind = 1;
    doc.push_back(bg);
    doc.push_back(raster(LM_MUL, 200, 2));

    SNode big = raster(LM_STD, 255, 7);
    big.size = {90, 61};
    big.viewPos = {11, 7};
    SNode partial = raster(LM_SCR, 230, 20);
    partial.paint = {3, 40, 37, 21}; // leaves untouched tiles
    std::vector<SNode> innerPass{big, partial};
    std::vector<SNode> pass255{raster(LM_STD, 255, 5), clippedCopy(raster(LM_DIF, 180, 6)),
                               layerSet(LM_PASSTHROUGH, 128, innerPass),
                               layerSet(LM_DIF, 220, {raster(LM_STD, 255, 45)})};
    std::vector<SNode> setA{raster(LM_SCR, 255, 3), clippedCopy(raster(LM_OVLY, 150, 4)),
                            hiddenCopy(raster(LM_STD, 255, 40)), layerSet(LM_PASSTHROUGH, 255, pass255),
                            raster(LM_STD, 0, 8), layerSet(LM_MUL, 210, {raster(LM_HARDLIGHT, 255, 41)}),
                            // A set as clipping base inside a set, with a set among its members.
                            layerSet(LM_SCR, 230, {raster(LM_STD, 255, 42)}),
                            clippedCopy(raster(LM_MUL, 200, 43)),
                            clippedCopy(layerSet(LM_STD, 190, {raster(LM_OVLY, 255, 44)}))};
    doc.push_back(layerSet(LM_STD, 180, setA));

    doc.push_back(raster(LM_STD, 255, 9));
    doc.push_back(clippedCopy(raster(LM_HARDLIGHT, 220, 10)));
    doc.push_back(clippedCopy(layerSet(LM_STD, 200, {raster(LM_STD, 255, 11), raster(LM_COLOR, 140, 12)})));
    doc.push_back(clippedCopy(hiddenCopy(raster(LM_STD, 255, 13))));
    doc.push_back(hiddenCopy(layerSet(LM_MUL, 255, {raster(LM_STD, 255, 14)})));
    doc.push_back(layerSet(LM_PASSTHROUGH, 100, {raster(LM_ADD, 255, 15), raster(LM_SOFTLIGHT, 170, 16)}));

    SNode text;
    text.kind = SNode::Text;
    text.mode = LM_DARK;
    text.opacity = 230;
    text.seed = 17;
    text.textBox = {-5, 9, 40, 22};
    doc.push_back(text);

    doc.push_back(layerSet(LM_LIGHT, 255, {raster(LM_STD, 255, 18)}));
    doc.push_back(clippedCopy(raster(LM_STD, 190, 19)));
    return doc;
}

// Edges of the walk the scripted document leaves out: pass-through sets
// inside a clipping base and inside a clipped set, hidden and clear sets in
// clipping groups, a pass-through set at opacity 0, a clipping base at
// opacity 0 with a visible member set.
std::vector<SNode> walkEdgeDocument() {
    std::vector<SNode> doc;
    SNode bg = raster(LM_STD, 255, 1);
    bg.alphaKind = 1;
    doc.push_back(bg);
    doc.push_back(layerSet(LM_STD, 230,
                           {raster(LM_STD, 255, 2),
                            layerSet(LM_PASSTHROUGH, 128, {raster(LM_MUL, 255, 3), raster(LM_SCR, 180, 4)}),
                            layerSet(LM_PASSTHROUGH, 255, {raster(LM_DIF, 200, 5)})}));
    doc.push_back(clippedCopy(layerSet(
        LM_MUL, 210, {raster(LM_STD, 255, 6), layerSet(LM_PASSTHROUGH, 90, {raster(LM_OVLY, 255, 7)})})));
    doc.push_back(clippedCopy(hiddenCopy(layerSet(LM_STD, 255, {raster(LM_STD, 255, 8)}))));
    doc.push_back(clippedCopy(layerSet(LM_STD, 0, {raster(LM_STD, 255, 9)})));
    doc.push_back(clippedCopy(raster(LM_HARDLIGHT, 160, 10)));
    doc.push_back(layerSet(LM_PASSTHROUGH, 0, {raster(LM_STD, 255, 11)}));
    doc.push_back(raster(LM_STD, 0, 12));
    doc.push_back(clippedCopy(layerSet(LM_STD, 255, {raster(LM_STD, 255, 13)})));
    doc.push_back(layerSet(LM_SCR, 200,
                           {raster(LM_STD, 255, 14), clippedCopy(raster(LM_MUL, 255, 15)),
                            layerSet(LM_PASSTHROUGH, 255, {raster(LM_ADD, 120, 16)})}));
    return doc;
}

class PaperMerge : public ::testing::Test {
protected:
    ScopedUiServices ui;
};

// Paper 70 x 45: every level has odd sides somewhere (70 x 45, 35 x 23,
// 18 x 12, 9 x 6, 5 x 3); 40 x 27 likewise.
struct SDocumentCase {
    const char* name;
    std::vector<SNode> (*make)();
    int32_t w, h;
};

TEST_F(PaperMerge, DocumentsMatchMergedColourAndNaiveMergeOnEveryLevel) {
    const SDocumentCase cases[] = {{"scripted", scriptedDocument, 70, 45},
                                   {"walk edges", walkEdgeDocument, 40, 27}};
    for (const SDocumentCase& c : cases)
        for (bool canvas : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (canvas ? ", canvas shown" : ", canvas hidden"));
            auto P = makeTestPaper(c.w, c.h);
            inside(*P).bVisCanvasCol = canvas;
            std::vector<SNode> doc = c.make();
            buildDocument(*P, doc);
            P->makeMergedImage();

            const TTC& v = *P->VRAM();
            int mismatches = 0;
            for (int32_t y = 0; y < v.m_dwHeight; ++y)
                for (int32_t x = 0; x < v.m_dwWidth; ++x)
                    if (v.getColor(x, y) != P->GetMergedColor(sPos{x, y}) && ++mismatches < 5)
                        ADD_FAILURE() << "(" << x << ", " << y << ") merged " << std::hex << v.getColor(x, y)
                                      << " GetMergedColor " << P->GetMergedColor(sPos{x, y});
            EXPECT_EQ(mismatches, 0);
            for (int32_t level = 0; level < MERGED_IMAGE_LEVEL_COUNT; ++level)
                EXPECT_EQ(firstNaiveMismatch(*P, doc, level), "");
            // Every scratch image is back to clear.
            for (int32_t level = 0; level < MERGED_IMAGE_LEVEL_COUNT; ++level)
                for (const TMTC* s : {inside(*P).FTmpMergeImageList[size_t(level)].get(),
                                      inside(*P).FTmpClippingImageList[size_t(level)].get()})
                    for (int32_t y = 0; y < s->m_dwHeight; ++y)
                        for (int32_t x = 0; x < s->m_dwWidth; ++x)
                            ASSERT_EQ(s->getColor(x, y), MERGED_IMAGE_CLEAR);
        }
}

// A merge composes its box a band at a time: a paper of several bands,
// with sets and clipping groups reaching over the band edges, merges on
// every level as the naive composite does, and a box that straddles band
// edges changes its own pixels and no others.
TEST_F(PaperMerge, PapersOfSeveralBandsMatchTheNaiveMerge) {
    static_assert(MERGED_IMAGE_BAND == 256, "the paper and box below straddle bands of 256");
    for (bool canvas : {true, false}) {
        SCOPED_TRACE(canvas ? "canvas shown" : "canvas hidden");
        auto P = makeTestPaper(600, 580);
        inside(*P).bVisCanvasCol = canvas;
        std::vector<SNode> doc = walkEdgeDocument();
        buildDocument(*P, doc);
        P->makeMergedImage();
        for (int32_t level = 0; level < MERGED_IMAGE_LEVEL_COUNT; ++level)
            EXPECT_EQ(firstNaiveMismatch(*P, doc, level), "");

        TTC& v = *P->getMergedImageLevel(0);
        const uint32_t stale = 0x12345678u;
        v.PixelFill(stale);
        const sBox box{200, 100, 330, 300}; // two bands
        P->UpdateMergedImage(0, &box);
        CNaiveMerge naive(*P, 0);
        for (int32_t y = 0; y < v.m_dwHeight; ++y)
            for (int32_t x = 0; x < v.m_dwWidth; ++x) {
                const bool in = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
                ASSERT_EQ(v.getColor(x, y), in ? naive.colourAt(doc, x, y) : stale) << x << " " << y;
            }
    }
}

// The merged colour of one point is composed in images of its own: it
// neither reads nor writes the set markers' images or the scratch images,
// which the merge thread may be using meanwhile.
TEST_F(PaperMerge, MergedColourLeavesTheDocumentAlone) {
    auto P = makeTestPaper(40, 27);
    std::vector<SNode> doc = walkEdgeDocument();
    buildDocument(*P, doc);
    P->makeMergedImage();
    // Stale marker images: a pick that read them would go wrong.
    const CLayerMngr& m = *inside(*P).layerMngr;
    const auto isMarker = [&](int32_t i) {
        return m.getLayer(i)->FLayerType == ltSetBegin || m.getLayer(i)->FLayerType == ltSetEnd;
    };
    std::vector<uint32_t> before;
    for (int32_t i = 0; i < m.Count(); ++i)
        if (isMarker(i)) {
            CBlockVMTC& img = *m.getLayer(i)->getMipmapImage(0);
            img.fillImageAll(0x7F123456u);
            for (int32_t y = 0; y < img.imageSize.y; ++y)
                for (int32_t x = 0; x < img.imageSize.x; ++x) before.push_back(img.getColor(x, y));
        }
    const TTC& v = *P->VRAM();
    for (int32_t y = 0; y < v.m_dwHeight; ++y)
        for (int32_t x = 0; x < v.m_dwWidth; ++x)
            ASSERT_EQ(P->GetMergedColor(sPos{x, y}), v.getColor(x, y)) << x << " " << y;
    std::vector<uint32_t> after;
    for (int32_t i = 0; i < m.Count(); ++i)
        if (isMarker(i)) {
            const CBlockVMTC& img = *m.getLayer(i)->getMipmapImage(0);
            for (int32_t y = 0; y < img.imageSize.y; ++y)
                for (int32_t x = 0; x < img.imageSize.x; ++x) after.push_back(img.getColor(x, y));
        }
    EXPECT_EQ(after, before);
    for (const TMTC* s : {inside(*P).FTmpMergeImageList[0].get(), inside(*P).FTmpClippingImageList[0].get()})
        for (int32_t y = 0; y < s->m_dwHeight; ++y)
            for (int32_t x = 0; x < s->m_dwWidth; ++x) ASSERT_EQ(s->getColor(x, y), MERGED_IMAGE_CLEAR);
}

// A damaged list (a file read in part) can hold set markers without their
// partners: a stray marker lays nothing, and what lies between merges as if
// no set were there.
TEST_F(PaperMerge, StrayMarkersOfADamagedListLayNothing) {
    SNode bg = raster(LM_STD, 255, 1);
    bg.alphaKind = 1;
    for (TLayerMode mode : {LM_MUL, LM_PASSTHROUGH}) {
        SCOPED_TRACE(mode == LM_MUL ? "multiply set" : "pass-through set");
        auto P = makeTestPaper(24, 18);
        std::vector<SNode> doc{bg, layerSet(mode, 128, {raster(LM_MUL, 200, 2)}), raster(LM_SCR, 255, 3)};
        buildDocument(*P, doc);
        CLayerMngr& m = *inside(*P).layerMngr;
        ASSERT_EQ(m.getLayer(3)->FLayerType, ltSetEnd);
        m.getLayer(1)->FLayerSetPair = nullptr;
        m.getLayer(3)->FLayerSetPair = nullptr;
        P->makeMergedImage();
        const std::vector<SNode> plain{doc[0], doc[1].children[0], doc[2]};
        for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l)
            EXPECT_EQ(firstNaiveMismatch(*P, plain, l), "");
        EXPECT_EQ(P->GetMergedColor(sPos{5, 7}), P->VRAM()->getColor(5, 7));
        EXPECT_EQ(m.getMergedLayerSet(3, kLayerBindVersionCurrent), nullptr);
        // Rows: the background, the layer, the stray end marker, the top layer.
        EXPECT_EQ(m.LayerIndex2ListviewIndex(2), 1);
        EXPECT_EQ(m.ListviewIndex2LayerIndex(1), 2);
        EXPECT_EQ(m.ListviewIndex2LayerIndex(3), 4);
    }
}

TEST_F(PaperMerge, PartialMergesEqualTheWholeMerge) {
    auto P = makeTestPaper(70, 45);
    std::vector<SNode> doc = scriptedDocument();
    buildDocument(*P, doc);
    P->makeMergedImage();
    std::vector<TMTC> whole;
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) whole.emplace_back(*P->getMergedImageLevel(l));
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) P->getMergedImageLevel(l)->PixelFill(0x12345678u);
    // Boxes that cut tiles and sets in odd places, covering every pixel.
    for (const sBox b : {sBox{0, 0, 33, 20}, sBox{33, 0, 37, 20}, sBox{0, 20, 70, 1}, sBox{0, 21, 70, 24}})
        P->UpdateMergedImages(&b);
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) {
        const TTC& img = *P->getMergedImageLevel(l);
        for (int32_t y = 0; y < img.m_dwHeight; ++y)
            for (int32_t x = 0; x < img.m_dwWidth; ++x)
                ASSERT_EQ(img.getColor(x, y), whole[size_t(l)].getColor(x, y)) << l << " " << x << " " << y;
    }
}

TEST_F(PaperMerge, OpaqueLevelsAreTheHalvedLevelBelow) {
    // Opaque normal layers whose edges fall on 16-pixel lines: every level is
    // exactly the 2 x 2 average of the level below.
    auto P = makeTestPaper(128, 96);
    std::vector<SNode> doc{raster(LM_STD, 255, 1), raster(LM_STD, 255, 2), raster(LM_STD, 255, 3)};
    for (SNode& n : doc) n.alphaKind = 1;
    doc[1].paint = {16, 32, 64, 48};
    doc[2].paint = {48, 0, 80, 32};
    buildDocument(*P, doc);
    P->makeMergedImage();
    for (int32_t l = 1; l < MERGED_IMAGE_LEVEL_COUNT; ++l) {
        const TTC& lo = *P->getMergedImageLevel(l - 1);
        const TTC& up = *P->getMergedImageLevel(l);
        for (int32_t y = 0; y < up.m_dwHeight; ++y)
            for (int32_t x = 0; x < up.m_dwWidth; ++x) {
                sBGRA want;
                want.all = 0;
                averageFourPixels(want, *lo.pixelAt(2 * x, 2 * y), *lo.pixelAt(2 * x + 1, 2 * y),
                                  *lo.pixelAt(2 * x, 2 * y + 1), *lo.pixelAt(2 * x + 1, 2 * y + 1));
                ASSERT_EQ(up.getColor(x, y), want.all) << l << " " << x << " " << y;
            }
    }
}

TEST_F(PaperMerge, PyramidSizesRoundUp) {
    auto P = makeTestPaper(5, 3);
    const sSize want[] = {{5, 3}, {3, 2}, {2, 1}, {1, 1}, {1, 1}};
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) {
        EXPECT_EQ(P->getMergedImageLevel(l)->FPSZ(), want[l]) << l;
        EXPECT_EQ(inside(*P).FTmpMergeImageList[size_t(l)]->FPSZ(), want[l]) << l;
        EXPECT_EQ(inside(*P).FTmpClippingImageList[size_t(l)]->FPSZ(), want[l]) << l;
        EXPECT_EQ(P->getMergedImageLevel(l)->getColor(0, 0), MERGED_IMAGE_CLEAR);
    }
    EXPECT_EQ(P->getMergedImageLevel(5), nullptr);
    EXPECT_EQ(inside(*P).FTmpClippingImage, inside(*P).FTmpClippingImageList[0].get());
}

TEST_F(PaperMerge, UpdateMergedImagesHandsEachLevelItsBox) {
    auto P = makeTestPaper(5, 3);
    struct Call {
        int32_t level;
        sBox box;
    };
    std::vector<Call> calls;
    inside(*P).FMergeLayerFunction = [&](int32_t level, const sBox* box) { calls.push_back({level, *box}); };

    const sBox b{1, 1, 2, 2};
    P->UpdateMergedImages(&b);
    // Level 2 is 2 x 1 and levels 3 and 4 are 1 x 1: the boxes are clipped there.
    const Call want[] = {
        {0, {1, 1, 2, 2}}, {1, {0, 0, 2, 2}}, {2, {0, 0, 1, 1}}, {3, {0, 0, 1, 1}}, {4, {0, 0, 1, 1}}};
    ASSERT_EQ(calls.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(calls[k].level, want[k].level);
        EXPECT_EQ(calls[k].box, want[k].box) << k;
    }

    calls.clear();
    P->UpdateMergedImages(nullptr);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].box, (sBox{0, 0, 5, 3}));
    EXPECT_EQ(calls[1].box, (sBox{0, 0, 3, 2}));

    // Outside the paper nothing is merged; a box partly outside is clipped.
    calls.clear();
    const sBox outside{7, 0, 3, 3};
    P->UpdateMergedImages(&outside);
    EXPECT_TRUE(calls.empty());
    const sBox partly{-2, 2, 4, 9};
    P->UpdateMergedImage(0, &partly);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].box, (sBox{0, 2, 2, 1}));
    // The level is clamped.
    calls.clear();
    P->UpdateMergedImage(9, nullptr);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].level, 4);
}

TEST_F(PaperMerge, LayerBindVersionChoosesTheRoutineAndRebuildsOnlyOnChange) {
    auto P = makeTestPaper(8, 8);
    EXPECT_EQ(P->LayerBindVersion(), kLayerBindVersionCurrent);
    int calls = 0;
    inside(*P).FMergeLayerFunction = [&](int32_t, const sBox*) { ++calls; };
    P->setLayerBindVersion(kLayerBindVersionCurrent);
    EXPECT_EQ(calls, 0);
    // A new value installs its routine and rebuilds all five levels with it.
    std::vector<SNode> doc{raster(LM_STD, 255, 3)};
    doc[0].alphaKind = 1;
    buildDocument(*P, doc);
    P->getMergedImageLevel(2)->PixelFill(0);
    P->setLayerBindVersion(kLayerBindVersionLegacy);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(P->getMergedImageLevel(2)->getColor(0, 0), doc[0].layer->getMipmapImage(2)->getColor(0, 0));
}

TEST_F(PaperMerge, CanvasColourUnderAnEmptyDocument) {
    auto P = makeTestPaper(4, 4);
    inside(*P).m_canvascolor = 0x00336699u;
    P->makeMergedImage();
    EXPECT_EQ(P->VRAM()->getColor(2, 3), 0xFF336699u);
    EXPECT_EQ(P->GetMergedColor(sPos{2, 3}), 0xFF336699u);
    inside(*P).bVisCanvasCol = false;
    P->makeMergedImage();
    EXPECT_EQ(P->VRAM()->getColor(2, 3), MERGED_IMAGE_CLEAR);
    EXPECT_EQ(P->GetMergedColor(sPos{2, 3}), MERGED_IMAGE_CLEAR);
}

// The merged picture of doc, level 0, with the canvas shown.
std::vector<uint32_t> mergedPixels(std::vector<SNode> doc, int32_t w, int32_t h) {
    auto P = makeTestPaper(w, h);
    buildDocument(*P, doc);
    P->makeMergedImage();
    std::vector<uint32_t> px;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) px.push_back(P->VRAM()->getColor(x, y));
    return px;
}

TEST_F(PaperMerge, PassThroughSetAtFullOpacityIsNoSet) {
    std::vector<SNode> members{raster(LM_STD, 255, 1), raster(LM_MUL, 200, 2),
                               clippedCopy(raster(LM_SCR, 255, 3)), raster(LM_OVLY, 160, 4)};
    members[0].alphaKind = 1;
    std::vector<SNode> inSet{layerSet(LM_PASSTHROUGH, 255, members)};
    EXPECT_EQ(mergedPixels(inSet, 40, 33), mergedPixels(members, 40, 33));
}

TEST_F(PaperMerge, PassThroughSetBelowFullOpacityCrossfades) {
    // Opaque members over an opaque background: the set at 128 puts the
    // members' result over what lies below at 128.
    SNode bg = raster(LM_STD, 255, 1);
    SNode a = raster(LM_MUL, 255, 2);
    bg.alphaKind = a.alphaKind = 1;
    const std::vector<uint32_t> below = mergedPixels({bg}, 16, 16);
    const std::vector<uint32_t> result = mergedPixels({bg, a}, 16, 16);
    const std::vector<uint32_t> faded = mergedPixels({bg, layerSet(LM_PASSTHROUGH, 128, {a})}, 16, 16);
    for (size_t k = 0; k < below.size(); ++k) {
        sBGRA want;
        want.all = below[k];
        pixelPutAlpha(&want, result[k], 128);
        ASSERT_EQ(faded[k], want.all) << k;
    }
}

TEST_F(PaperMerge, HiddenClippingBaseHidesItsGroup) {
    SNode bg = raster(LM_STD, 255, 1);
    bg.alphaKind = 1;
    SNode base = hiddenCopy(raster(LM_STD, 255, 2));
    EXPECT_EQ(mergedPixels({bg, base, clippedCopy(raster(LM_STD, 255, 3))}, 20, 20),
              mergedPixels({bg}, 20, 20));
    // A base at opacity 0 likewise.
    SNode zero = raster(LM_STD, 0, 2);
    EXPECT_EQ(mergedPixels({bg, zero, clippedCopy(raster(LM_STD, 255, 3))}, 20, 20),
              mergedPixels({bg}, 20, 20));
}

TEST_F(PaperMerge, MergedColourReadsEachLayerAtItsOwnOrigin) {
    auto P = makeTestPaper(20, 20);
    std::vector<SNode> doc{raster(LM_STD, 255, 1), clippedCopy(raster(LM_STD, 255, 2))};
    doc[0].alphaKind = doc[1].alphaKind = 1;
    doc[1].size = {40, 20};
    doc[1].viewPos = {10, 0};
    buildDocument(*P, doc);
    doc[0].layer->imageTC->setPixel(5, 5, 0xFF102030u);
    doc[1].layer->imageTC->setPixel(15, 5, 0x80405060u);
    doc[1].layer->imageTC->setPixel(5, 5, 0xFFFFFFFFu); // not under (5, 5) of the paper
    sBGRA want;
    want.all = 0xFF102030u;
    pixelPutAlphaSIMD(&want, 0x80405060u, 0x80);
    EXPECT_EQ(P->GetMergedColor(sPos{5, 5}), want.all);
}

TEST_F(PaperMerge, StopFlagMakesTheMergeGiveUpBeforeTheNextLayer) {
    auto P = makeTestPaper(16, 16);
    std::vector<SNode> doc{raster(LM_STD, 255, 1)};
    doc[0].alphaKind = 1;
    buildDocument(*P, doc);
    P->VRAM()->PixelFill(0x01020304u);
    // The merge itself, as the merge thread runs it (makeMergedImage first
    // waits for that thread and lowers the flag).
    P->setStopMergeFlag(true);
    P->UpdateMergedImage(0, nullptr);
    // Only the canvas went in.
    EXPECT_EQ(P->VRAM()->getColor(3, 3), 0xFFFFFFFFu);
    P->setStopMergeFlag(false);
    P->UpdateMergedImage(0, nullptr);
    EXPECT_EQ(P->VRAM()->getColor(3, 3), doc[0].layer->imageTC->getColor(3, 3));
}

TEST_F(PaperMerge, FlowImageStandsInForItsLayerAndCanGoLast) {
    auto P = makeTestPaper(64, 32);
    std::vector<SNode> doc{raster(LM_STD, 255, 1), raster(LM_STD, 255, 2), raster(LM_STD, 255, 3)};
    for (SNode& n : doc) n.alphaKind = 1;
    doc[2].paint = {0, 0, 32, 32}; // the right half of the top layer is empty
    buildDocument(*P, doc);
    TFlowImage& flow = *P->getActiveFlow();
    ASSERT_TRUE(P->SetFlow(flow, 1, true));
    const uint32_t blue = 0x800000FFu; // half transparent
    flow.m_image->fillBoxC(sBox{0, 0, 64, 32}, blue);
    flow.updateMipmap();
    auto over = [](uint32_t below, uint32_t col, uint32_t a) {
        sBGRA d;
        d.all = below;
        pixelPutAlpha(&d, col, a);
        return d.all;
    };
    const uint32_t l0 = doc[0].layer->imageTC->getColor(40, 10), l1 = doc[1].layer->imageTC->getColor(40, 10);

    P->makeMergedImage();
    EXPECT_EQ(P->VRAM()->getColor(40, 10), l1) << "flow not in use";

    // In place of layer 1.
    inside(*P).FUseFlowImage = true;
    P->makeMergedImage();
    EXPECT_EQ(P->VRAM()->getColor(40, 10), over(l0, blue, 128));
    EXPECT_EQ(P->GetMergedColor(sPos{40, 10}), over(l0, blue, 128));
    EXPECT_EQ(P->VRAM()->getColor(10, 10), doc[2].layer->imageTC->getColor(10, 10))
        << "layer 2 above the flow";
    sBGRA small;
    small.all = doc[0].layer->getMipmapImage(2)->getColor(12, 4);
    EXPECT_EQ(P->getMergedImageLevel(2)->getColor(12, 4), over(small.all, blue, 128));

    // Drawn last, over layer 2 too, while layer 1 shows its own pixels.
    inside(*P).FMergeFlowImageLast = true;
    P->makeMergedImage();
    EXPECT_EQ(P->VRAM()->getColor(40, 10), over(l1, blue, 128));
    EXPECT_EQ(P->VRAM()->getColor(10, 10), over(doc[2].layer->imageTC->getColor(10, 10), blue, 128));
    EXPECT_EQ(P->GetMergedColor(sPos{40, 10}), l1) << "the picked colour ignores the flow drawn last";
}

// A transform preview that paints a fixed colour and counts its calls.
class FakeTransform : public IPaperTransformPreview {
public:
    bool convex = true;
    bool stopFlag = false;
    int copies = 0, blts = 0, mixes = 0;
    bool isTransformingImage() const override { return true; }
    bool transformPointsIsConvex() const override { return convex; }
    void setStopMergeFlag(bool v) override { stopFlag = v; }
    void CopyTransformImage(TMTC& dst, const CLayerData&, const sBox& box, int32_t, uint32_t) override {
        ++copies;
        dst.fillBoxC(box, 0xFF00FF00u);
    }
    void BltTransformImage(TMTC& dst, const CLayerData&, const sBox& box, int32_t, uint32_t) override {
        ++blts;
        dst.fillBox(box, 0x0000FF00u, 255);
    }
    void MixTransformImage(TMTC& dst, const CLayerData&, const sBox& box, int32_t, uint32_t,
                           uint32_t) override {
        ++mixes;
        dst.fillBoxC(box, 0xFF00FF00u);
    }
};

TEST_F(PaperMerge, TransformPreviewReplacesTheLayersThatMoveWithTheSelection) {
    auto P = makeTestPaper(16, 16);
    std::vector<SNode> doc{raster(LM_STD, 255, 1), raster(LM_STD, 255, 2)};
    doc[0].alphaKind = doc[1].alphaKind = 1;
    doc[1].paint = {0, 0, 8, 16};
    buildDocument(*P, doc);
    auto t = std::make_unique<FakeTransform>();
    FakeTransform* fake = t.get();
    P->setFreeTransformer(std::move(t));
    inside(*P).FSelectedLayerIndexList = {0};

    P->makeMergedImage();
    EXPECT_EQ(P->VRAM()->getColor(12, 3), 0xFF00FF00u);
    EXPECT_GT(fake->blts, 0);
    // Not convex: the layer's own pixels.
    fake->convex = false;
    P->makeMergedImage(0);
    EXPECT_EQ(P->VRAM()->getColor(12, 3), doc[0].layer->imageTC->getColor(12, 3));
    // The stop flag reaches the transform.
    P->setStopMergeFlag(true);
    EXPECT_TRUE(fake->stopFlag);
    P->setStopMergeFlag(false);
    EXPECT_FALSE(fake->stopFlag);
}

// ---- the older merge ----

// The older rules by hand for a flat list with group levels and pass-through
// sets: each layer's opacity scaled by the opacity accumulated over the
// group levels below it and by the enclosing pass-through sets.
TEST_F(PaperMerge, LegacyMergeScalesByGroupAndPassThroughOpacity) {
    auto P = makeTestPaper(24, 24);
    P->setLayerBindVersion(kLayerBindVersionLegacy);
    std::vector<SNode> doc{raster(LM_STD, 255, 1), raster(LM_STD, 128, 2),
                           raster(LM_STD, 200, 3), layerSet(LM_PASSTHROUGH, 150, {raster(LM_STD, 220, 4)}),
                           raster(LM_STD, 100, 5), raster(LM_STD, 255, 6)};
    doc[0].alphaKind = 1;
    doc[2].groupLevel = 1; // grouped onto the layer below it
    doc[5].groupLevel = 1;
    buildDocument(*P, doc);
    P->makeMergedImage();

    const uint32_t ver = kLayerBindVersionLegacy;
    auto blend = [&](sBGRA& d, const CLayerData& l, int32_t x, int32_t y, uint32_t extra) {
        const SLayerParam* row = getLayerParam(l.FLayerMode);
        // Older blends hand the opacity to the paint kernel, which scales
        // by the colour's alpha itself.
        getLayerBltKernel(*row, ver)(&d, l.imageTC->getColor(x, y), mul255(l.Opacity(), extra));
    };
    for (int32_t y = 0; y < 24; y += 5)
        for (int32_t x = 0; x < 24; x += 3) {
            sBGRA d;
            d.all = 0xFFFFFFFFu;
            blend(d, *doc[0].layer, x, y, 255);
            blend(d, *doc[1].layer, x, y, 255);
            blend(d, *doc[2].layer, x, y, 128); // the group's head is at 128
            blend(d, *doc[3].children[0].layer, x, y, 150);
            blend(d, *doc[4].layer, x, y, 255);
            blend(d, *doc[5].layer, x, y, 100);
            ASSERT_EQ(P->VRAM()->getColor(x, y), d.all) << x << " " << y;
        }
}

} // namespace

namespace {

// Pixel memory the merged pyramid and the merge's scratch images hold.
int64_t mergeMemory(const TPaper& P) {
    int64_t bytes = 0;
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) {
        bytes += P.mergedLevel(l)->heldBytes();
        for (const TMTC* s : {P.mergeScratch(l), P.clippingScratch(l), P.targetScratch(l)})
            bytes += s->getImageDataBytes();
    }
    return bytes;
}

} // namespace

// A large empty paper costs the merge its band scratch and a few rows, not
// the paper (which took 1.6 GB for the pyramid and the scratch); a painted
// box merged costs the rows it covers on each level and no others, and its
// pixels are the merged colours; merging the whole paper back to one value
// gives that memory back.
TEST_F(PaperMerge, LargePapersCostMemoryOnlyWhereMerged) {
    auto P = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    P->changePaperSize(nullptr, 10000, 10000);
    EXPECT_LT(mergeMemory(*P), int64_t(64) << 20);
    // A full merge of the empty paper (the canvas shown) stores whole rows of
    // one value.
    P->makeMergedImage();
    EXPECT_LT(mergeMemory(*P), int64_t(64) << 20);
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l)
        EXPECT_EQ(P->mergedLevel(l)->ownRowCount(), 0) << l;

    const int32_t idx = P->CreateLayer(0, LM_STD, 255, true);
    ASSERT_GE(idx, 0);
    CLayerData& layer = *P->getLayerData(idx);
    const sBox painted{4000, 6001, 300, 100};
    for (int32_t y = painted.y; y < painted.y + painted.h; ++y)
        for (int32_t x = painted.x; x < painted.x + painted.w; ++x)
            layer.imageTC->setPixel(x, y, 0x80000000u | (uint32_t(x * 7 + y * 13) & 0xFFFFFFu));
    layer.updateMipmapCaches(boxToRect(painted));
    P->UpdateMergedImages(&painted);
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) {
        // The rows a level's pixels read from the painted rows, widened by
        // the rounding of each halving.
        const int32_t y0 = painted.y >> l, y1 = (painted.y + painted.h - 1 + (1 << l) - 1) >> l;
        EXPECT_LE(P->mergedLevel(l)->ownRowCount(), y1 - y0 + 1) << l;
        EXPECT_GT(P->mergedLevel(l)->ownRowCount(), 0) << l;
    }
    EXPECT_LT(mergeMemory(*P), int64_t(64) << 20);
    const TTC& v = *P->VRAM();
    for (const sPos p :
         {sPos{4000, 6001}, sPos{4299, 6100}, sPos{4150, 6050}, sPos{3999, 6050}, sPos{9999, 9999}})
        EXPECT_EQ(v.getColor(p.x, p.y), P->GetMergedColor(p)) << p.x << " " << p.y;

    layer.clearImage();
    layer.updateMipmapCaches();
    P->makeMergedImage();
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l)
        EXPECT_EQ(P->mergedLevel(l)->ownRowCount(), 0) << l;
}

// The band scratch images of a large paper read clear and hold no memory of
// their own until a merge writes into them; a document without sets or
// clipping never writes the set and clipping ones, however much it merges.
TEST_F(PaperMerge, BandScratchTakesMemoryOnlyWhereAMergeWritesIt) {
    auto P = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    P->changePaperSize(nullptr, 4000, 3000);
    const auto own = [](const TMTC* s) {
        return privatePageBytes(s->m_pBuffer, size_t(s->getImageDataBytes()));
    };
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l)
        for (const TMTC* s : {P->mergeScratch(l), P->clippingScratch(l), P->targetScratch(l)}) {
            ASSERT_TRUE(s->isEnable()) << l;
            EXPECT_EQ(s->m_dwWidth, (4000 + (1 << l) - 1) >> l) << l;
            EXPECT_EQ(s->m_dwHeight, std::min((3000 + (1 << l) - 1) >> l, MERGED_IMAGE_BAND)) << l;
            EXPECT_EQ(own(s), 0) << l;
            for (const sPos p :
                 {sPos{0, 0}, sPos{s->m_dwWidth - 1, s->m_dwHeight - 1}, sPos{s->m_dwWidth / 2, 17}})
                EXPECT_EQ(s->getColor(p.x, p.y), MERGED_IMAGE_CLEAR) << l;
        }
    const int32_t idx = P->CreateLayer(0, LM_MUL, 200, true);
    ASSERT_GE(idx, 0);
    CLayerData& layer = *P->getLayerData(idx);
    const sBox painted{1000, 700, 900, 600};
    for (int32_t y = painted.y; y < painted.y + painted.h; ++y)
        for (int32_t x = painted.x; x < painted.x + painted.w; ++x)
            layer.imageTC->setPixel(x, y, 0xC0000000u | (uint32_t(x * 5 + y * 11) & 0xFFFFFFu));
    layer.updateMipmapCaches(boxToRect(painted));
    P->makeMergedImage();
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) {
        EXPECT_EQ(own(P->mergeScratch(l)), 0) << l;
        EXPECT_EQ(own(P->clippingScratch(l)), 0) << l;
    }
    for (const sPos p :
         {sPos{1000, 700}, sPos{1899, 1299}, sPos{1450, 1000}, sPos{999, 699}, sPos{3999, 2999}})
        EXPECT_EQ(P->VRAM()->getColor(p.x, p.y), P->GetMergedColor(p)) << p.x << " " << p.y;
}

// A box merged again over rows that already hold pixels of their own is
// composed into them in place: it reads as the one-pixel merge does, the
// pixels beside it on those rows stay, and rows merged back to the canvas
// alone share again.
TEST_F(PaperMerge, RemergeOverOwnRowsReadsAsTheOnePixelMerge) {
    auto P = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    P->changePaperSize(nullptr, 600, 400);
    const int32_t idx = P->CreateLayer(0, LM_STD, 200, true);
    ASSERT_GE(idx, 0);
    CLayerData& layer = *P->getLayerData(idx);
    auto paint = [&](const sBox& b, uint32_t seed) {
        for (int32_t y = b.y; y < b.y + b.h; ++y)
            for (int32_t x = b.x; x < b.x + b.w; ++x)
                layer.imageTC->setPixel(x, y, 0x60000000u | ((uint32_t(x * 7 + y * 13) * seed) & 0xFFFFFFu));
        layer.updateMipmapCaches(boxToRect(b));
    };
    P->makeMergedImage();
    const sBox first{100, 50, 300, 280}, second{150, 120, 60, 40};
    paint(first, 3);
    P->UpdateMergedImages(&first);
    const int32_t ownAfterFirst = P->mergedLevel(0)->ownRowCount();
    EXPECT_EQ(ownAfterFirst, first.h);
    paint(second, 5);
    P->UpdateMergedImages(&second);
    EXPECT_EQ(P->mergedLevel(0)->ownRowCount(), ownAfterFirst);
    const TTC& v = *P->VRAM();
    for (int32_t y = first.y - 2; y < first.y + first.h + 2; y += 3)
        for (int32_t x = first.x - 2; x < first.x + first.w + 2; x += 5)
            ASSERT_EQ(v.getColor(x, y), P->GetMergedColor(sPos{x, y})) << x << " " << y;

    layer.clearImage();
    layer.updateMipmapCaches();
    P->makeMergedImage();
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l)
        EXPECT_EQ(P->mergedLevel(l)->ownRowCount(), 0) << l;
    EXPECT_EQ(v.getColor(200, 140), P->GetMergedColor(sPos{200, 140}));
}

// Layers with nothing to show (no tile with memory, a clear background),
// of modes whose empty colour is white or black, alone, inside sets and as
// clipping bases, are passed over whole: the pyramid matches the naive
// merge on every level, as beside painted layers of every kind.
TEST_F(PaperMerge, EmptyLayersPassedOverLeaveTheMergeAsTheNaiveOne) {
    auto empty = [](TLayerMode mode, uint8_t opacity) {
        SNode n = raster(mode, opacity, 99);
        n.paint = {0, 0, 1, 0}; // no pixel
        return n;
    };
    std::vector<SNode> doc;
    SNode bg = raster(LM_STD, 255, 1);
    bg.alphaKind = 1;
    doc.push_back(bg);
    for (TLayerMode m : {LM_STD, LM_SCR, LM_MUL, LM_DIF, LM_ADD, LM_SUB, LM_OVLY})
        doc.push_back(empty(m, 255));
    doc.push_back(raster(LM_MUL, 200, 2));
    doc.push_back(empty(LM_DIF, 120));
    doc.push_back(layerSet(LM_STD, 180, {empty(LM_SCR, 255), raster(LM_OVLY, 150, 4), empty(LM_STD, 255)}));
    doc.push_back(empty(LM_STD, 255));
    doc.push_back(clippedCopy(raster(LM_HARDLIGHT, 220, 10)));
    doc.push_back(raster(LM_STD, 255, 9));
    doc.push_back(clippedCopy(empty(LM_SCR, 255)));
    doc.push_back(layerSet(LM_PASSTHROUGH, 100, {empty(LM_ADD, 255), raster(LM_SOFTLIGHT, 170, 16)}));
    for (bool canvas : {true, false}) {
        SCOPED_TRACE(canvas ? "canvas shown" : "canvas hidden");
        auto P = makeTestPaper(70, 45);
        inside(*P).bVisCanvasCol = canvas;
        std::vector<SNode> d = doc;
        buildDocument(*P, d);
        P->makeMergedImage();
        for (int32_t level = 0; level < MERGED_IMAGE_LEVEL_COUNT; ++level)
            EXPECT_EQ(firstNaiveMismatch(*P, d, level), "");
    }
}
