// The document object: what it owns, its paper, layers, caption, memory
// estimate and the small settings around the merged picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Paper_testSupport.h"

namespace {

// Lets a test choose the undo limit and the caption's path setting while every other host answer
// stays at its default. PaperLife installs one instance for the length of each test, and tests
// change the fields directly; when a change takes effect depends on when the paper asks. The undo
// limit has to be set before a paper is constructed, while the path setting can change between two
// calls on the same paper.
class TestHost : public DefaultPaperHost {
public:
    int32_t undo = 100;
    bool fullPath = false;
    int32_t undoMax() override { return undo; }
    bool titleFullpath() override { return fullPath; }
};

class ScopedPaperHost {
public:
    // setPaperHost hands back the host it replaces, which is kept here so that the destructor can
    // put it back. The pointer is not owned, so the host passed in must outlive this object.
    explicit ScopedPaperHost(IPaperHost* h) : m_prev(setPaperHost(h)) {}
    ~ScopedPaperHost() { setPaperHost(m_prev); }
    // A copy would restore the previous host a second time, possibly while another host is meant
    // to be installed.
    ScopedPaperHost(const ScopedPaperHost&) = delete;
    ScopedPaperHost& operator=(const ScopedPaperHost&) = delete;

private:
    IPaperHost* m_prev;
};

// Member order matters: members are destroyed in reverse, so scopedHost puts the previous host
// back before the host it points to is gone.
class PaperLife : public ::testing::Test {
protected:
    ScopedUiServices ui;
    TestHost host;
    ScopedPaperHost scopedHost{&host};
};

TEST_F(PaperLife, NewDocumentOwnsItsParts) {
    // Set before the paper is constructed, because the undo manager is made with the paper and
    // takes both its undo and redo limits from here.
    host.undo = 7;
    const int32_t number = nextTestDocumentNumber();
    TPaper P(nullptr, number);
    EXPECT_EQ(inside(P).maxPaintLevel, PAINT_LEVEL_Qs2);
    EXPECT_EQ(inside(P).actPaintLevel, PAINT_LEVEL_Qs2);
    EXPECT_FALSE(inside(P).m_ready);
    EXPECT_TRUE(inside(P).bVisCanvasCol);
    EXPECT_FALSE(inside(P).bVisBGPat);
    EXPECT_EQ(inside(P).m_canvascolor, 0xFFFFFFu);
    EXPECT_EQ(inside(P).m_gridSize, (sSize{25, 25}));
    EXPECT_EQ(inside(P).m_bDirWold, -1);
    EXPECT_EQ(inside(P).m_paperSize, (sSize{0, 0}));
    EXPECT_EQ(P.LayerBindVersion(), kLayerBindVersionCurrent);
    EXPECT_FALSE(P.StopMergeFlag());

    ASSERT_TRUE(inside(P).layerMngr);
    EXPECT_EQ(P.getLayerCount(), 0);
    ASSERT_TRUE(inside(P).maskMngr);
    ASSERT_TRUE(inside(P).undoMngrEx);
    EXPECT_EQ(inside(P).undoMngrEx->undoMaxCnt, 7);
    EXPECT_EQ(inside(P).undoMngrEx->redoMaxCnt, 7);
    EXPECT_EQ(inside(P).undoMngrEx->autoExtCnt, 32);
    EXPECT_EQ(inside(P).undoMngrEx->ownerObj, inside(P).layerMngr.get());
    ASSERT_TRUE(inside(P).eventMngr);
    EXPECT_TRUE(inside(P).eventMngr->isRecording());
    EXPECT_EQ(inside(P).eventMngr->ownerPaper, &P);
    ASSERT_TRUE(inside(P).FRulerMngr);
    ASSERT_TRUE(inside(P).m_grad);
    // Made when first needed, by operations of their own.
    EXPECT_FALSE(inside(P).m_select);
    EXPECT_FALSE(inside(P).FFreeTransformer);
    EXPECT_FALSE(inside(P).FSelectSplitter);

    ASSERT_TRUE(P.getActiveFlow());
    // Index -1 means that the flow image exists from the start but is attached to no layer yet.
    EXPECT_EQ(P.getActiveFlow()->m_layerIdx, -1);
    EXPECT_EQ(P.getActiveFlow()->m_imageType, fitEmpty);
    ASSERT_TRUE(inside(P).m_vram);
    // m_vram is a different image from the one VRAM() returns: this one has a DC, while VRAM() is
    // level 0 of the merged pyramid, whose levels have none.
    EXPECT_TRUE(inside(P).m_vram->getMakeDC());
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) {
        ASSERT_TRUE(P.getMergedImageLevel(l));
        EXPECT_FALSE(P.getMergedImageLevel(l)->getMakeDC());
    }
    EXPECT_EQ(P.VRAM(), P.getMergedImageLevel(0));

    EXPECT_EQ(P.threadUpdateEventName(), "QS_ThreadUpdate" + std::to_string(number));
    // The event's name ends in the document number, so two papers alive at once need different
    // numbers. It is set while no merge runs, so waiting on it at this point would return at once.
    auto ev = openNamedEvent(P.threadUpdateEventName());
    ASSERT_TRUE(ev);
    EXPECT_TRUE(ev->isSet()) << "no merge thread runs yet";
    EXPECT_TRUE(ui.ui.warnings.empty());
}

TEST_F(PaperLife, DocumentsOfManySizesComeAndGoCleanly) {
    const sSize sizes[] = {{1, 1}, {5, 3}, {33, 17}, {1, 700}, {700, 1}, {257, 129}, {640, 480}};
    for (const sSize& s : sizes) {
        // Declared outside the inner scope so that the event can still be looked up by name after
        // the paper is destroyed.
        std::string name;
        {
            auto P = makeTestPaper(s.x, s.y);
            name = P->threadUpdateEventName();
            std::vector<SNode> doc{raster(LM_STD, 255, 1), layerSet(LM_STD, 128, {raster(LM_MUL, 200, 2)}),
                                   clippedCopy(raster(LM_SCR, 255, 3))};
            buildDocument(*P, doc);
            P->SetFlow(*P->getActiveFlow(), 0, false);
            P->makeMergedImage();
            // The same document size twice over, then another size.
            P->changePaperSize(P->getActiveFlow(), s.y, s.x);
            P->makeMergedImage();
            // The size was swapped just above, so the expected pyramid starts from height by
            // width. For {5, 3} the levels are 3 x 5, 2 x 3, 1 x 2, 1 x 1 and 1 x 1.
            int32_t w = s.y, h = s.x;
            for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) {
                EXPECT_EQ(P->getMergedImageLevel(l)->FPSZ(), (sSize{w, h}));
                // Halving rounds up so that a side never reaches 0: from 700 x 1 the height stays
                // 1 on each level while the width goes 700, 350, 175, 88, 44.
                w = (w + 1) / 2;
                h = (h + 1) / 2;
            }
            EXPECT_TRUE(openNamedEvent(name));
        }
        // Destroying the paper must release its named event too; a leftover would be found here.
        EXPECT_FALSE(openNamedEvent(name)) << s.x << " x " << s.y;
    }
}

TEST_F(PaperLife, ReadyStateListenerHearsTheEnd) {
    // Must outlive the paper, since the listener is called once more from the paper's destruction.
    std::vector<bool> heard;
    {
        TPaper P(nullptr, nextTestDocumentNumber());
        P.setOnChangeReadyState([&](TPaper& sender, bool v) {
            EXPECT_EQ(&sender, &P);
            heard.push_back(v);
        });
        P.DoChangeReadyState(true);
    }
    // The true comes from the explicit call, the false from the paper going out of scope with the
    // listener still attached.
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

TEST_F(PaperLife, UsedMemoryCountsThePyramidInSixtyFourBits) {
    auto P = makeTestPaper(3, 3);
    // Start at 1 so that the zeros checked below prove that UsedMemory writes both outputs.
    uint64_t layers = 1, undo = 1;
    // 3 x 3 x 17 = 153 bytes for the full size, plus a third of that, 51, for the smaller levels:
    // 204.
    EXPECT_EQ(P->UsedMemory(layers, undo), 204u);
    EXPECT_EQ(layers, 0u);
    EXPECT_EQ(undo, 0u);
    // 20000 x 20000 x 17 wraps a 32-bit count several times over.
    const uint64_t m = uint64_t(20000) * 20000 * 17;
    // The last three arguments are added as they are: 5 + 6 + 7 = 18. The total is 6800000000 +
    // 2266666666 + 18 = 9066666684, beyond 32 bits, and the third is rounded down.
    EXPECT_EQ(paperUsedMemory(sSize{20000, 20000}, 5, 6, 7), m + m / 3 + 18);
    // 65535 is divisible by 3, so multiplying by 4/3 is exact here and equals the sum of the whole
    // and its third.
    EXPECT_EQ(paperUsedMemory(sSize{65535, 65535}, 0, 0, 0), uint64_t(65535) * 65535 * 17 * 4 / 3);

    std::vector<SNode> doc{raster(LM_STD, 255, 1)};
    buildDocument(*P, doc);
    const uint64_t total = P->UsedMemory(layers, undo);
    EXPECT_EQ(layers, inside(*P).layerMngr->calcMemSize());
    EXPECT_GT(layers, 0u);
    // Mask memory is part of the total but is reported through neither output, so the total can
    // exceed 204 + layers + undo.
    EXPECT_EQ(total, 204u + layers + inside(*P).maskMngr->calcMemSize() + undo);
}

TEST_F(PaperLife, CaptionByModeAndPathSetting) {
    struct Case {
        TPaperMode mode;
        bool fullPath;
        const char* want;
    };
    const Case cases[] = {
        {PM_NORMAL, false, "pic.qsi"},
        {PM_NORMAL, true, "/home/me/pic.qsi"},
        {PM_NETWORK, false, "pic.qsi( ネットワーク  )"},
        {PM_NETWORK, true, "/home/me/pic.qsi( ネットワーク  )"},
        {PM_SHUTDOWN, false, "pic.qsi"},
    };
    TPaper P(nullptr, nextTestDocumentNumber());
    inside(P).m_filename = "/home/me/pic.qsi";
    for (const Case& c : cases) {
        inside(P).m_paperMode = c.mode;
        // Changed between calls on the same paper, so the caption has to be built from the current
        // mode and setting each time, not kept from an earlier call.
        host.fullPath = c.fullPath;
        EXPECT_EQ(P.GetCaption(), c.want);
    }
}

TEST_F(PaperLife, LastUpdateRectIsClippedToThePaper) {
    auto P = makeNewPicture(10, 8);
    P->setLastUpdateRect(sRect{-5, 2, 20, 6});
    EXPECT_EQ(P->LastUpdateRect(), (sRect{0, 2, 10, 6}));
    // Starts at x = 12 on a paper 10 wide, so nothing is left; the stored result is all zeros, not
    // an empty rectangle somewhere off the paper.
    P->setLastUpdateRect(sRect{12, 0, 20, 6});
    EXPECT_EQ(P->LastUpdateRect(), (sRect{0, 0, 0, 0}));
}

TEST_F(PaperLife, CanvasColourCanOnlyBeHiddenWhenWhite) {
    auto P = makeNewPicture(8, 8);
    // One step away from white is enough for hiding to be refused: the call returns false and the
    // canvas stays visible.
    P->EventEditPC(0xFFFFFEu, false);
    EXPECT_FALSE(P->switchVisCanvasColor(false));
    EXPECT_TRUE(P->isCanvasColorVisible());
    P->EventEditPC(0xFFFFFFu, false);
    EXPECT_FALSE(P->switchVisCanvasColor(true)) << "nothing changes";
    P->makeMergedImage();
    EXPECT_EQ(P->VRAM()->getColor(1, 1), 0xFFFFFFFFu);
    // Cleared so that the whole-paper rectangle found below can only come from the switch itself.
    inside(*P).FLastUpdateRect = {0, 0, 0, 0};
    EXPECT_TRUE(P->switchVisCanvasColor(false));
    EXPECT_FALSE(P->isCanvasColorVisible());
    EXPECT_EQ(P->VRAM()->getColor(1, 1), MERGED_IMAGE_CLEAR) << "rebuilt";
    EXPECT_EQ(P->LastUpdateRect(), P->paperRect());
    EXPECT_TRUE(P->switchVisBGPattern(true));
    EXPECT_TRUE(P->isBGPatternVisible());
    EXPECT_EQ(ui.ui.cursor, IDC_ARROW_ID) << "wait cursor restored";
}

TEST_F(PaperLife, PreviewShowsTransparencyAsCheckerboardOrWhite) {
    auto P = makeTestPaper(32, 16);
    std::vector<SNode> doc{raster(LM_STD, 255, 1)};
    doc[0].alphaKind = 1;
    // Only the right half is painted, which leaves x below 16 transparent for the checkerboard.
    doc[0].paint = {16, 0, 16, 16};
    buildDocument(*P, doc);
    ASSERT_TRUE(inside(*P).m_preview->Resize(32, 16));
    // Written directly, which skips the rebuild that switchVisCanvasColor does; makeMergedImage
    // must therefore run before the preview is made from the merged picture.
    inside(*P).bVisCanvasCol = false;
    inside(*P).bVisBGPat = true;
    P->makeMergedImage();
    P->makePreviewImage(sBox{0, 0, 32, 16}, true);
    // The squares are 8 pixels wide: (0, 0) and (8, 8) share the darker grey and (8, 0) has the
    // lighter one. The pattern's pixels keep alpha 0, while painted pixels keep 255.
    EXPECT_EQ(inside(*P).m_preview->getColor(0, 0), 0x00C8C8C8u);
    EXPECT_EQ(inside(*P).m_preview->getColor(8, 0), 0x00E0E0E0u);
    EXPECT_EQ(inside(*P).m_preview->getColor(8, 8), 0x00C8C8C8u);
    // The same reduction done by hand on the merged picture, giving the value an opaque preview
    // pixel must equal.
    TMTC shrunk(32, 16);
    P->VRAM()->FilterSmallenPart(shrunk, 0, 0, 32, 16);
    EXPECT_EQ(inside(*P).m_preview->getColor(20, 3), shrunk.getColor(20, 3)) << "opaque pixels stay";
    EXPECT_EQ(inside(*P).m_preview->getColor(20, 3) >> 24, 255u);
    inside(*P).bVisBGPat = false;
    P->makePreviewImage(sBox{0, 0, 32, 16}, true);
    EXPECT_EQ(inside(*P).m_preview->getColor(8, 0), 0x00FFFFFFu);
}

TEST_F(PaperLife, CreateLayerTakesTheGroupLevelBelow) {
    auto P = makeTestPaper(16, 16);
    EXPECT_EQ(P->CreateLayer(0, LM_STD, 255, true), 0);
    P->getLayerData(0)->setGroupLevel(2);
    EXPECT_EQ(P->CreateLayer(1, LM_STD, 255, true), 1);
    EXPECT_EQ(P->getLayerData(1)->groupLevel, 2) << "from the layer below";
    // Inserting at 0 moves the two earlier layers up, so the levels now read 0, 2, 2 from the
    // bottom.
    EXPECT_EQ(P->CreateLayer(0, LM_STD, 255, true), 0);
    EXPECT_EQ(P->getLayerData(0)->groupLevel, 0) << "at the bottom";
    P->getLayerData(2)->setGroupLevel(3);
    // Index 9 is past the end of three layers, so the layer goes on top and the return value, 3,
    // is its real index. Callers must use that value, not the index they asked for.
    EXPECT_EQ(P->CreateLayer(9, 20, 10, LM_SCR, 100, false), 3) << "appended beyond the end";
    EXPECT_EQ(P->getLayerData(3)->groupLevel, 3) << "from the top layer";
    const CLayerData& l = *P->getLayerData(3);
    EXPECT_EQ(l.imageTC->imageSize, (sSize{20, 10}));
    EXPECT_EQ(l.FLayerMode, LM_SCR);
    EXPECT_EQ(l.Opacity(), 100);
    EXPECT_FALSE(l.Visible());
    EXPECT_FALSE(l.wantsOwnUndo());
    // A negative index is not clamped as a too large one is: nothing is created and the list
    // records the reason.
    EXPECT_EQ(P->CreateLayer(-1, LM_STD, 255, true), -1);
    EXPECT_EQ(P->layers().lastFailure(), eLayerListFailure::InvalidIndex);
    EXPECT_TRUE(ui.ui.warnings.empty()) << "the caller decides what to show";

    sSize mx;
    ASSERT_TRUE(P->getMaxSize(&mx));
    // Each side is the largest found on its own: 20 from the 20 x 10 layer and 16 from the 16 x 16
    // ones, a size that no single layer has.
    EXPECT_EQ(mx, (sSize{20, 16}));
}

TEST_F(PaperLife, FirstPaintLevelLayersKeepTheirOwnHistoryAndOldMaskMode) {
    auto P = makeTestPaper(16, 16);
    // Must come before CreateLayer, which decides from the active paint level whether a layer
    // keeps its own history.
    inside(*P).actPaintLevel = PAINT_LEVEL_Qs1;
    ASSERT_EQ(P->CreateLayer(0, LM_MUL, 255, true), 0);
    ASSERT_EQ(P->CreateLayer(1, LM_STD, 255, true), 1);
    EXPECT_TRUE(P->getLayerData(0)->wantsOwnUndo());
    EXPECT_EQ(P->getLayerData(0)->imageTC->getColor(3, 3) >> 24, 255u) << "multiply layers are opaque";
    EXPECT_EQ(P->getLayerData(1)->imageTC->getColor(3, 3) >> 24, 0u);
}

TEST_F(PaperLife, LayerAccessorsAndConversions) {
    auto P = makeTestPaper(16, 16);
    std::vector<SNode> doc{raster(LM_STD, 255, 1), layerSet(LM_STD, 255, {raster(LM_STD, 255, 2)}),
                           raster(LM_STD, 255, 3)};
    doc[2].viewPos = {4, -3};
    buildDocument(*P, doc);
    // 0 raster, 1 begin, 2 raster, 3 end, 4 raster
    inside(*P).layerMngr->setCurIndex(3);
    // With the end marker at 3 active, the set covers its begin marker, its member and the end
    // marker itself. Index 4 lies above the set, and 9, past the end of the list, gives false.
    EXPECT_TRUE(P->isInsideActiveLayerset(1));
    EXPECT_TRUE(P->isInsideActiveLayerset(2));
    EXPECT_TRUE(P->isInsideActiveLayerset(3));
    EXPECT_FALSE(P->isInsideActiveLayerset(4));
    EXPECT_FALSE(P->isInsideActiveLayerset(9));
    inside(*P).layerMngr->setCurIndex(2);
    EXPECT_FALSE(P->isInsideActiveLayerset(2)) << "the active layer is no end marker";
    EXPECT_EQ(P->GetParentLayersetSheetColorInfo(-1).SheetColor, lscNone);

    sPos p{10, 10};
    P->PaperPosToLayerPos(4, p);
    // The view position is added on the way to the layer and subtracted on the way back: 10 + 4 =
    // 14 and 10 - 3 = 7.
    EXPECT_EQ(p, (sPos{14, 7}));
    P->LayerPosToPaperPos(4, p);
    EXPECT_EQ(p, (sPos{10, 10}));
    float fx = 1.5f, fy = 2.5f;
    P->PaperPosToLayerPos(4, fx, fy);
    EXPECT_EQ(fx, 5.5f);
    // 2.5 - 3 = -0.5: a position outside the layer is returned as it is, not clamped.
    EXPECT_EQ(fy, -0.5f);

    P->orgEventLayerVisibleFlip(2);
    EXPECT_FALSE(P->getLayerData(2)->Visible());
    EXPECT_TRUE(P->getLayerData(0)->Visible());
    EXPECT_TRUE(P->getLayerData(4)->Visible());
    EXPECT_EQ(P->LastUpdateRect(), P->paperRect());
}

TEST_F(PaperLife, CopyActiveMaskPlacesTheMaskMovedForTheCopy) {
    auto P = makeTestPaper(64, 64);
    CMaskData* m = inside(*P).maskMngr->getActiveMask();
    ASSERT_TRUE(m);
    TChannel dst(64, 64);
    EXPECT_FALSE(P->CopyActiveMask(dst, 0, nullptr, 0, 0, true)) << "no mask image yet";

    ASSERT_TRUE(m->createMask(64, 64));
    TChannel src(64, 64);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) *src.seek(x, y) = uint8_t(x + 3 * y);
    // The mipmap update that follows is needed because the last copy below reads level 1, which is
    // made from this image.
    ASSERT_TRUE(m->maskTC->copy(src, 0, 0));
    ASSERT_TRUE(m->updateMipmap());
    m->viewPos = {4, 2};

    // A marker value: pixels that still hold 7 afterwards were not written by the copy.
    dst.PixelFill(7);
    // Without a box the mask is copied from its own origin, and its view position of (4, 2) plays
    // no part.
    ASSERT_TRUE(P->CopyActiveMask(dst, 0, nullptr, 0, 0, true));
    EXPECT_EQ(dst.getColor(5, 9), src.getColor(5, 9)) << "the whole mask at (0, 0)";

    dst.PixelFill(7);
    sBox box{10, 10, 8, 8};
    ASSERT_TRUE(P->CopyActiveMask(dst, 0, &box, 3, 1, false));
    // The box is both input and output. The offset (3, 1) is added to the view position (4, 2), so
    // (10, 10) becomes (17, 13), the place read in the mask; the pixels are still written at the
    // original box in dst.
    EXPECT_EQ(box, (sBox{17, 13, 8, 8})) << "moved by the shifted view";
    EXPECT_EQ(dst.getColor(10, 10), src.getColor(17, 13));
    EXPECT_EQ(dst.getColor(17, 17), src.getColor(24, 20));
    EXPECT_EQ(dst.getColor(9, 10), 7);
    // The shift holds only for the copy; a view position left moved would displace the mask
    // afterwards.
    EXPECT_EQ(m->viewPos, (TPoint{4, 2})) << "restored";

    sBox half{2, 2, 4, 4};
    ASSERT_TRUE(P->CopyActiveMask(dst, 1, &half, 3, 1, true));
    // Half of (7, 3) is (3.5, 1.5), which rounds to (4, 2), so the box moves from (2, 2) to (6,
    // 4). Cutting off the fraction would give (5, 3).
    EXPECT_EQ(half, (sBox{6, 4, 4, 4})) << "(7, 3) at level 1, rounded away from zero";
}

TEST_F(PaperLife, LayersOwnHistoriesCountWithoutTheUndoManager) {
    auto P = makeTestPaper(32, 32);
    inside(*P).actPaintLevel = PAINT_LEVEL_Qs1; // layers made now keep their own history
    ASSERT_EQ(P->CreateLayer(0, LM_STD, 255, true), 0);
    CLayerData& l = *P->getLayerData(0);
    ASSERT_TRUE(l.hasUndo());
    l.imageTC->setPixel(1, 1, 0xFF000000u); // a committed tile for the history to keep
    ASSERT_TRUE(l.pushImageAll());
    // While the undo manager exists, its figure alone is returned, although the layer holds a
    // history as well.
    EXPECT_EQ(P->calcUndoMemSize(), inside(*P).undoMngrEx->getUsedMemSize())
        << "the document's history counts";
    // Without the manager the size comes from the layers' own histories, and the dispose call
    // below must work with the manager gone too.
    inside(*P).undoMngrEx.reset();
    EXPECT_EQ(P->calcUndoMemSize(), l.calcUndoMemSize());
    EXPECT_GT(P->calcUndoMemSize(), 0u);
    P->EventEditUndoDisposeIndex(0);
    EXPECT_FALSE(l.canUndo());
    EXPECT_EQ(P->calcUndoMemSize(), 0u);
}

// A guarded operation that fails records why and shows nothing; the
// application shows the fixed text (and an exception's message).
TEST_F(PaperLife, ErrorHandlersRecordTheFailureForTheFixedTexts) {
    TPaper P(nullptr, nextTestDocumentNumber());
    EXPECT_EQ(P.lastFailure(), pfNone);
    // pfNone has no text, so a caller has to check for null before showing the result.
    EXPECT_EQ(paperFailureText(pfNone), nullptr);
    P.err_memHandler();
    EXPECT_EQ(P.lastFailure(), pfOutOfMemory);
    EXPECT_STREQ(paperFailureText(P.lastFailure()), "メモリ不足のため実行できませんでした");
    // A later failure replaces the earlier one; only the latest is kept, along with the
    // exception's message.
    P.err_stdHandler("boom");
    EXPECT_EQ(P.lastFailure(), pfException);
    EXPECT_STREQ(paperFailureText(P.lastFailure()), "例外発生のため実行できません");
    EXPECT_EQ(P.lastFailureMessage(), "boom");
    EXPECT_TRUE(ui.ui.warnings.empty());
    EXPECT_TRUE(ui.ui.messages.empty());
    // Clears the message together with the code, so an old exception text cannot turn up beside a
    // later failure.
    P.clearFailure();
    EXPECT_EQ(P.lastFailure(), pfNone);
    EXPECT_EQ(P.lastFailureMessage(), "");
}

} // namespace
