// The document window's layer, layer-set, selection, paper and clipboard
// commands, run through the main window's document window with the dialogs
// answered by clicks, and checked on the document they changed: the layer
// list, the selection, the recording (played into a fresh window it gives
// the same document) and the clipboard's formats.
#include "document/Paper.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/mainActions.h"
#include "dialogAnswer.h"
#include "dialogs/DlgLyrOpt.h"
#include "dialogs/DlgNewLyr.h"
#include "dialogs/DlgResolution.h"
#include "dialogs/DlgSize.h"
#include "dialogs/DlgValue.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/clipFormats.h"
#include "document/mask2.h"
#include "events/evntFile.h"
#include "image/vch.h"
#include "image/vtc.h"
#include "mainWindowTest.h"
#include "paint/Stroke.h"
#include "palette/ToolForm.h"
#include "platform/qt/Clipboard.h"
#include "platform/qt/winUty.h"
#include "rulers/ParallelRuler.h"
#include "rulers/rulerMngr.h"
#include "settings/appPrf.h"
#include "support/LayerHash.h"
#include "support/TextLayerSupport.h"
#include "text/fontDraw.h"
#include "text/fontUty.h"
#include "view/DrawWin.h"

namespace {

// Width and height differ on purpose: a quarter turn then gives 40 x 60, so a test can tell a
// turned paper from an unturned one by its size alone.
constexpr int32_t W = 60, H = 40;

// Folds the mask's position and then each pixel, row by row, into one number. Every step xors and
// then multiplies, so the same values in another order give another result.
uint64_t maskHash(const CMaskData& m) {
    uint64_t h = 1469598103934665603ull;
    // The shift binds tighter than the xor, so x fills the upper 32 bits and y the lower ones:
    // positions (1,0) and (0,1) hash differently. The cast of y to 32 bits keeps a negative y from
    // spreading its sign into the half that holds x.
    h = (h ^ uint64_t(m.viewPos.x) << 32 ^ uint32_t(m.viewPos.y)) * 1099511628211ull;
    // A mask without pixels is told apart by its position alone, and returning here keeps maskTC
    // from being dereferenced.
    if (!m.hasMask()) return h;
    const CBlockVCH& img = *m.maskTC;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) h = (h ^ img.getColor(x, y)) * 1099511628211ull;
    return h;
}

// Everything a layer list shows and stores, one line per layer, top last,
// with each layer's pixels and then each mask as a number.
std::string describe(TPaper& P) {
    // The text is compared as a whole between two papers or two moments, so it holds only values
    // that can match across documents, and a failed comparison prints the lines of both sides.
    std::ostringstream s;
    s << P.paperSize().x << "x" << P.paperSize().y << " canvas " << std::hex << P.canvasColor() << std::dec
      << "\n";
    for (int32_t i = 0; i < P.getLayerCount(); ++i) {
        const CLayerData& l = *P.getLayerData(i);
        s << i << " type " << int(l.FLayerType) << " '" << l.title << "' mode " << int(l.Mode()) << " op "
          << int(l.Opacity()) << " vis " << l.Visible() << " clip " << l.FClipped << " lock "
          << l.MaskProtected() << " at " << l.viewPos.x << "," << l.viewPos.y;
        // The partner is written as its index in the list, not as a pointer: a replayed document
        // has its own layer objects, but a rightly paired set has the same indices.
        if (l.FLayerSetPair) s << " pair " << P.layers().indexOf(l.FLayerSetPair);
        if (l.imageTC) s << " px " << layerHash(l);
        s << "\n";
    }
    if (CMaskMngr* mm = P.masks())
        for (int32_t i = 0; i < mm->getMaskCount(); ++i)
            s << "mask " << i << " '" << mm->getMask(i)->title << "' " << maskHash(*mm->getMask(i)) << "\n";
    return s.str();
}

// Gives each test a main window with one settled 60 x 40 paper open in w. The helpers act on
// whatever w points to, so a test that opens another paper must set w again before using them.
class LayerCmdTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The profile is filled in before openForm, so the form and the first paper are created
        // with these settings already in place; the preset path points into the test's own
        // directory.
        appProfile().silentFileIO = true;
        appProfile().mainWinMax = false;
        appProfile().eventWait = 0;
        appProfile().presetPath = dir.path().string();
        openForm();
        ASSERT_TRUE(form->createNewPaper(W, H, "t", true, 72));
        w = form->AC();
        ASSERT_NE(w, nullptr);
        settle(w);
    }
    // Looked up through w on each call, so it follows w when a test moves it to another window.
    TPaper& paper() { return *w->paper; }
    // Both corners belong to the selection: 5 to 20 selects 20 - 5 + 1 = 16 pixels, as the clip
    // box of the copy test shows. With matNew each call starts a fresh selection instead of adding
    // to the last one.
    void selectBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        ASSERT_TRUE(paper().eventSelectRect(nullptr, 0, sFPos{float(x0), float(y0)},
                                            sFPos{float(x1), float(y1)}, matNew, true));
    }
    // The fill stays inside the current selection, if there is one. The tests rely on this to give
    // a layer colour in one known box and leave the rest clear.
    void fill(int32_t layer, uint32_t colour) {
        ASSERT_TRUE(paper().eventFillAll(nullptr, layer, colour, true, true));
    }
    // Three raster layers (each with colour somewhere), the top one (3)
    // inside a set (markers 2 and 4); the set's row is active.
    void threeLayersAndASet() {
        // Each layer gets its own box and colour, so that a layer mixed up with another changes
        // the description. The last colour has an alpha of 0x80, which brings half-transparent
        // pixels into play as well.
        selectBox(0, 0, W / 2, H);
        fill(0, 0xFF2040A0u);
        ASSERT_TRUE(w->createLayer(LM_STD));
        selectBox(10, 5, 40, 30);
        fill(1, 0xFFC03020u);
        // The set goes above layer 1 as markers 2 and 3, with its end marker active. The layer
        // created next takes index 3 inside the set and pushes the end marker to 4, which the
        // checks below confirm.
        ASSERT_TRUE(w->doLayersetCreate(false));
        ASSERT_TRUE(w->createLayer(LM_STD));
        ASSERT_EQ(paper().ActiveLayer(), 3);
        selectBox(30, 10, 55, 35);
        fill(3, 0x8030B050u);
        // The selection must go before the tests start: fills keep to it, and flipping layers with
        // one active opens a free transform instead of flipping.
        ASSERT_TRUE(w->doDeselectAll());
        paper().EventLayerActive(nullptr, 4);
        // Making a row active is followed by dropping the other rows from the layer selection, so
        // that commands working on the selected layers take the set's row alone.
        paper().deselectLayersExceptActive();
        ASSERT_TRUE(w->ActiveLayerIsLayerset());
        ASSERT_EQ(paper().getLayerData(2)->FLayerType, ltSetBegin);
        settle(w);
    }
    // These fixtures allow a playback twice the shared number of steps.
    bool playOut(TDrawWindow* v) { return MainWindowTest::playOut(v, 200000); }

    // The window under test, as the form reports it after creating a paper. The fixture only
    // points to it and does not delete it.
    TDrawWindow* w = nullptr;
};

// ---- the recording replays ----

TEST_F(LayerCmdTest, EveryCommandReplaysIntoTheSameDocument) {
    // The commands run one after another on a single document, so each meets what the earlier ones
    // left, and the indices used below hold only in this order. Adding or moving a command can
    // shift the layers that the later ones act on.
    threeLayersAndASet();
    TPaper& P = paper();
    // The command runs while the arguments are evaluated, so it has returned before settle is
    // called. A failure is reported with the command's name and the sequence goes on.
    auto run = [&](const char* what, bool ok) {
        EXPECT_TRUE(ok) << what;
        settle(w);
    };
    auto activate = [&](int32_t i) {
        P.EventLayerActive(nullptr, i);
        P.deselectLayersExceptActive();
    };
    // Sets.
    run("duplicate set", w->duplicateSelectedLayer());
    run("delete set copy", w->deleteSelectedLayer());
    run("set duplicate", w->doLayersetDuplicate(true));
    run("set merge", w->mergeLayerset(0x60000));
    // The list has its top row last, so this activates the topmost layer and the new set is made
    // up there.
    activate(P.getLayerCount() - 1);
    run("set new", w->doLayersetCreate(false));
    run("set delete", w->doLayersetDelete());
    // Layers.
    activate(1);
    run("new", w->createLayer(LM_STD));
    // The answer has to be set up before the command that opens the dialog, because the command
    // returns only once the dialog is closed. The same order holds for every dialog in these
    // tests.
    answerModal<TFormNewLayer>([](TFormNewLayer& f) { clickOK(f.ButtonOK); });
    run("new by dialog", w->createLayerDlg());
    run("duplicate", w->duplicateLayer());
    run("delete", w->deleteLayer(P.ActiveLayer()));
    activate(1);
    // This selection stays in place up to the deselect below: the transparency commands and both
    // splits run with it active.
    selectBox(5, 5, 25, 25);
    run("transparency from the selection", w->doLayerMask());
    run("transparency inverted", w->notLayerMask());
    run("transparency filled", w->fillLayerMask(255));
    run("split off", w->doLayerSplit(false));
    activate(1);
    run("split copy", w->doLayerSplit(true));
    run("deselect", w->doDeselectAll());
    run("merge down", w->bindLayerLower(0x60000));
    run("flip layer", w->doLayerCmd(cmdFlipLR));
    // A single layer takes flips and a half turn, which keep its width and height. Quarter turns
    // of one layer are refused, so they appear below only for the whole paper.
    run("turn layer", w->doLayerCmd(cmdRot180Ex));
    run("invert layer", w->doLayerCmd(cmdNeg));
    run("protect", w->doSelectedLayersMaskProtected(true));
    run("opacity", w->doLayerOpacity(P.ActiveLayer(), 128, true));
    activate(2);
    run("clip", w->doLayerClipping());
    run("release clipping group", w->doReleaseClippingGroup());
    run("clip again", w->doLayerClipping());
    run("merge clipping group", w->doBindClippingGroup());
    // This relies on the selection having been dropped above. With one active, the call would also
    // return true, but it would leave an open free transform and no flipped layers.
    run("layers flipped", w->FlipLayersHorizontally());
    run("layers turned", w->RotateLayers180());
    // Visibility.
    run("hide one", w->doLayerVisible(0, false, false, true));
    run("show only active", w->doVisibleOnlyActiveLayer());
    // This command returns nothing, so it can't go through run and is settled by hand.
    w->doFlipVisibleAllLayer();
    settle(w);
    run("show all", w->doLayerVisAll(true));
    // Properties.
    answerModal<TFormLayerOption>([](TFormLayerOption& f) {
        typeInto(f.EdtLayerName, "renamed");
        clickOK(f.ButtonOK);
    });
    run("layer properties", w->doLayerInfoWin());
    // Selections.
    run("select all", w->doSelectAll());
    run("contract 1", w->doSelectContract1());
    run("expand 1", w->doSelectExpand1());
    run("invert", w->doSelectInvert());
    run("from layer", w->doSelectLayerOpacity(false));
    answerModal<TFormSelExt>([](TFormSelExt& f) {
        f.NumValue.setValue(2);
        clickOK(f.ButtonOK);
    });
    run("expand by 2", w->doSelectExpand());
    // A mask's properties are edited in the same dialog class as a layer's, so the answer has the
    // same form as the one for the layer above.
    answerModal<TFormLayerOption>([](TFormLayerOption& f) {
        typeInto(f.EdtLayerName, "sel");
        clickOK(f.ButtonOK);
    });
    run("mask properties", w->DoMaskInfoWin());
    run("deselect", w->doDeselectAll());
    // The paper.
    w->changePaperColor(0x00FFE0C0u);
    settle(w);
    run("whole flipped", w->doPaperCmd(cmdFlipTB, false));
    // After this quarter turn the paper is 40 pixels wide, so the 70 typed into the canvas dialog
    // next widens it by 30.
    run("whole turned", w->doPaperCmd(cmdRot90, true));
    answerModal<TFormImageSize>([](TFormImageSize& f) {
        typeInto(f.EdtPixelW, "70");
        clickOK(f.ButtonOK);
    });
    run("canvas size", w->resizePaper());
    answerModal<TFormResolution>([](TFormResolution& f) {
        f.CmbWidth->setCurrentIndex(0);
        typeInto(f.EdtWidth, "80");
        clickOK(f.ButtonOK);
    });
    run("resolution", w->changeReso());
    run("merge all", w->doBindAll(1, 0x60000));
    w->StopMergeThread();

    // The description is taken before the file is written and played, so the replay is measured
    // against the document as the live commands left it.
    const std::string recorded = describe(P);
    const std::string file = dir.file("commands.fze");
    ASSERT_TRUE(SaveEventFile(file, P, false, -1, -1, true));
    TDrawWindow* v = nullptr;
    // A fatal failure inside a helper only returns from that helper. The wrapper makes it end the
    // test too, before v is dereferenced while it may still be null.
    ASSERT_NO_FATAL_FAILURE(playFile(file, v, 200000));
    EXPECT_EQ(describe(*v->paper), recorded);
}

// The layer menu's rasterise, run from its action: the active text layer
// becomes a raster layer holding its text's pixels where they stood, the
// part left of the paper kept as the layer's overhang; undo gives the text
// layer back, and the recording replays to the same document.
TEST_F(LayerCmdTest, RasteriseFromTheMenuTurnsTheTextIntoPixelsAndReplays) {
    TPaper& P = paper();
    ASSERT_TRUE(w->createTextLayer(LM_STD));
    // The index is kept because rasterising replaces the layer in place: the same row is read as
    // text before, as pixels after, and as text again after the undo.
    const int32_t at = P.ActiveLayer();
    ASSERT_TRUE(w->ActiveLayerIsTextLayer());
    TFontList text;
    for (char16_t ch : std::u16string(u"Te")) {
        TEditTextData c;
        c.FCharacter = ch;
        c.FFontData.faceName = "DejaVu Sans";
        c.FFontData.size = 20;
        c.FStyleData.color.all = 0xFF0000FFu;
        // Each character carries its own font and measurements. Both sets of metrics are filled in
        // here, before the glyphs are rendered and the list is handed to the paper.
        ASSERT_TRUE(getFontTextMetrics(c.FFontData, ch, false, c.FFontData.FTextInfo));
        ASSERT_TRUE(getCharGlyphMetrics(c.FFontData, ch, false, c.FFontData.FGlyphInfo));
        text.add(c);
    }
    ASSERT_TRUE(renderGlyphRange(text, 0, text.Count() - 1, false));
    sBox box{0, 0, 0, 0};
    // Starting at x = -4 pushes the text over the left edge of the paper. The call writes the area
    // it covered into box, which the checks below use to find the text again.
    ASSERT_TRUE(P.eventDrawText(at, &text, {-4, 30}, box, true, true, false));
    // Without an overhang the check that viewPos.x equals -box.x would say nothing about pixels
    // kept from outside the paper.
    ASSERT_LT(box.x, 0) << "the text hangs over the left edge";
    settle(w);
    // A copy of the text's picture, taken now because the rasterise below puts a raster layer in
    // this row.
    const TMTC shown(*P.getLayerData(at)->getTextImage(0));
    const std::string asText = describe(P);
    // Cleared here so that the later check proves the rasterise itself marked the document as
    // changed.
    w->setModified(false);

    QAction& rasterise = *form->action(ActLyrRasterize);
    form->updateAction(ActLyrRasterize);
    ASSERT_TRUE(rasterise.isEnabled());
    rasterise.trigger();
    settle(w);
    const CLayerData& r = *P.getLayerData(at);
    ASSERT_EQ(r.FLayerType, ltRaster);
    // The view position is what is added to a paper coordinate to reach the layer's image. If
    // box.x is -4, viewPos.x is 4, and the text's first column, at paper x = -4, lies in image
    // column 0.
    EXPECT_EQ(r.viewPos.x, -box.x);
    EXPECT_TRUE(w->isModified());
    // Every pixel of the text image where it stood on the paper, overhang
    // included: opaque ones as they were, clear ones still clear.
    int32_t opaque = 0;
    for (int32_t y = 0; y < box.h; ++y)
        for (int32_t x = 0; x < box.w; ++x) {
            const uint32_t want = shown.getColor(x, y);
            const uint32_t got = r.imageTC->getColor(box.x + x + r.viewPos.x, box.y + y + r.viewPos.y);
            // Only fully opaque and fully clear pixels are compared. The partly covered ones at
            // the glyph edges are left out.
            if (want >> 24 == 0xFF) {
                ++opaque;
                ASSERT_EQ(got, want) << x << "," << y;
            } else if (want >> 24 == 0) {
                ASSERT_EQ(got >> 24, 0u) << x << "," << y;
            }
        }
    // Guards against an empty success: with hardly any opaque pixels the loop above would pass
    // without having compared the text.
    EXPECT_GT(opaque, 20);
    // The window shows the text's blue over the white paper.
    bool inView = false;
    const TTC& view = w->FViewCache.paperView();
    // The search skips the columns left of the paper, which the view can't show: with box.x = -4
    // it starts at x = 4, which is paper column 0. It stops at the first solid 2 x 2 block.
    for (int32_t y = 0; y < box.h && !inView; ++y)
        for (int32_t x = -box.x; x < box.w && !inView; ++x)
            if (shown.getColor(x, y) == 0xFF0000FFu && shown.getColor(x + 1, y) == 0xFF0000FFu &&
                shown.getColor(x, y + 1) == 0xFF0000FFu && shown.getColor(x + 1, y + 1) == 0xFF0000FFu) {
                // Adding 1 to both coordinates gives the corner shared by the four blue pixels. A
                // slight shift in the conversion to view coordinates still lands on one of them,
                // so the expected colour holds.
                const sPos c = w->view.PaperPos2ViewPosInt(sFPos{box.x + x + 1.0f, box.y + y + 1.0f}, 0);
                EXPECT_EQ(view.getColor(c.x, c.y) & 0xFFFFFFu, 0x0000FFu);
                inView = true;
            }
    EXPECT_TRUE(inView);
    // A raster layer has nothing to rasterise.
    form->updateAction(ActLyrRasterize);
    EXPECT_FALSE(rasterise.isEnabled());
    EXPECT_FALSE(w->doLayerRasterize());

    // Taken before the undo, this description serves twice: the redo must restore it and the
    // replayed recording must match it.
    const std::string asPixels = describe(P);
    form->action(ActEditUndo)->trigger();
    settle(w);
    EXPECT_TRUE(P.getLayerData(at)->isTextLayer());
    EXPECT_EQ(describe(P), asText);
    form->action(ActEditRedo)->trigger();
    settle(w);
    EXPECT_EQ(describe(P), asPixels);

    w->StopMergeThread();
    const std::string file = dir.file("rasterise.fze");
    ASSERT_TRUE(SaveEventFile(file, P, false, -1, -1, true));
    TDrawWindow* v = nullptr;
    ASSERT_NO_FATAL_FAILURE(playFile(file, v, 200000));
    EXPECT_EQ(describe(*v->paper), asPixels);
}

// ---- layers ----

TEST_F(LayerCmdTest, TheLastLayerCannotBeDeleted) {
    ASSERT_EQ(paper().getLayerCount(), 1);
    EXPECT_FALSE(w->deleteCurLayer());
    EXPECT_FALSE(w->deleteSelectedLayer());
    EXPECT_EQ(paper().getLayerCount(), 1);
    // With a second layer the bottom one may go. That leaves one layer again, so the next attempt
    // on the same index 0 is refused.
    ASSERT_TRUE(w->createLayer(LM_STD));
    EXPECT_TRUE(w->deleteLayer(0));
    EXPECT_EQ(paper().getLayerCount(), 1);
    EXPECT_FALSE(w->deleteLayer(0));
}

TEST_F(LayerCmdTest, ANewLayerGoesIntoAnOpenSetAndAboveAClosedOne) {
    ASSERT_TRUE(w->doLayersetCreate(false));
    const int32_t end = paper().ActiveLayer();
    ASSERT_EQ(paper().getLayerData(end)->FLayerType, ltSetEnd);
    ASSERT_TRUE(paper().getLayerData(end)->FIsExpand);
    // The new layer takes the index the end marker had, and the marker moves up by one. With one
    // layer below, the set's markers are 1 and 2, so the layer becomes 2 and the end marker 3.
    ASSERT_TRUE(w->createLayer(LM_STD));
    // Inside: the new layer sits between the markers, the set's row above.
    EXPECT_EQ(paper().getLayerData(end)->FLayerType, ltRaster);
    EXPECT_EQ(paper().getLayerData(end + 1)->FLayerType, ltSetEnd);
    EXPECT_EQ(paper().getLayerData(end - 1)->FLayerType, ltSetBegin);

    paper().EventLayerActive(nullptr, end + 1);
    // The set is closed by setting the flag directly. A new set put inside it would show a begin
    // marker at end + 1; instead the old end marker stays there and the new pair follows at end +
    // 2 and end + 3.
    paper().getLayerData(end + 1)->FIsExpand = false;
    ASSERT_TRUE(w->doLayersetCreate(false));
    EXPECT_EQ(paper().getLayerData(end + 1)->FLayerType, ltSetEnd) << "the closed set stays whole";
    EXPECT_EQ(paper().getLayerData(end + 2)->FLayerType, ltSetBegin) << "the new set above it";
    EXPECT_EQ(paper().getLayerData(end + 3)->FLayerType, ltSetEnd);
}

TEST_F(LayerCmdTest, AQuarterTurnAndBackGivesTheDocumentBack) {
    ASSERT_TRUE(form->createNewPaper(W, H, "turn", true, 72));
    w = form->AC();
    settle(w);
    // The box is off centre and not square, 18 x 8 pixels, so two turns that don't cancel out
    // would leave the colour in another place and change the description.
    selectBox(3, 4, 20, 11);
    fill(0, 0xFF102030u);
    ASSERT_TRUE(w->doDeselectAll());
    const std::string before = describe(paper());
    w->setModified(false);
    ASSERT_TRUE(w->doPaperCmd(cmdRot90, true));
    EXPECT_EQ(paper().paperSize(), (sSize{H, W}));
    EXPECT_EQ(w->windowTitle().toStdString().back(), '*') << "the caption follows";
    // Cleared again between the turns, so that the asterisk seen after the second one can't be
    // left over from the first.
    w->setModified(false);
    ASSERT_TRUE(w->doPaperCmd(cmdRot270, true));
    EXPECT_EQ(w->windowTitle().toStdString().back(), '*');
    settle(w);
    EXPECT_EQ(describe(paper()), before);
    EXPECT_FALSE(w->doLayerCmd(cmdRot90)) << "a quarter turn of one layer is refused";
    EXPECT_FALSE(w->doLayerCmd(cmdRot270));
}

// With a selection only the selected part turns: through a free transform
// that changes nothing until it is applied.
TEST_F(LayerCmdTest, FlippingLayersWithASelectionStartsATransformOfTheSelectedPart) {
    selectBox(0, 0, 10, 10);
    const std::string before = describe(paper());
    EXPECT_TRUE(w->FlipLayersHorizontally());
    ASSERT_NE(w->freeTransform(), nullptr);
    // Ending with false drops the transform. The document must then be as it was, although the
    // flip command reported success.
    EXPECT_TRUE(w->transformEnd(false));
    EXPECT_EQ(w->freeTransform(), nullptr);
    EXPECT_EQ(describe(paper()), before);
}

TEST_F(LayerCmdTest, VisibilityAndOpacityMarkTheDocument) {
    // With a second, active layer, showing only the active one has something to hide: layer 0.
    ASSERT_TRUE(w->createLayer(LM_STD));
    struct Case {
        const char* what;
        std::function<bool(TDrawWindow&)> run;
    };
    // The cases run in order on one document, each meeting the state the last one left: the first
    // hides layer 0, the second brings it back, and the third hides it again by keeping only the
    // active layer.
    const Case cases[] = {
        {"eye column", [](TDrawWindow& v) { return v.doLayerVisible(0, false, true, false); }},
        {"all shown", [](TDrawWindow& v) { return v.doLayerVisAll(true); }},
        {"only active", [](TDrawWindow& v) { return v.doVisibleOnlyActiveLayer(); }},
        {"flipped",
         [](TDrawWindow& v) {
             v.doFlipVisibleAllLayer();
             return true;
         }},
        {"opacity", [](TDrawWindow& v) { return v.doLayerOpacity(0, 100, true); }},
        {"canvas colour",
         [](TDrawWindow& v) {
             v.changePaperColor(0x00123456u);
             return true;
         }},
    };
    for (const Case& c : cases) {
        w->setModified(false);
        EXPECT_TRUE(c.run(*w)) << c.what;
        EXPECT_TRUE(w->isModified()) << c.what << " changes what the file stores";
        settle(w);
    }
}

// ---- selections ----

TEST_F(LayerCmdTest, ExpandAtItsStartingAmountEqualsTheOnePixelCommand) {
    selectBox(20, 10, 30, 20);
    // The dialog is confirmed untouched, so the amount used is the one it opens with. The match
    // with the one-pixel command shows that it is 1.
    answerModal<TFormSelExt>([](TFormSelExt& f) { clickOK(f.ButtonOK); });
    ASSERT_TRUE(w->doSelectExpand());
    const uint64_t byDialog = maskHash(*paper().getActiveMaskData());
    // The same box is selected again, because the second expansion has to start from the original
    // selection and not from the one already grown.
    selectBox(20, 10, 30, 20);
    ASSERT_TRUE(w->doSelectExpand1());
    EXPECT_EQ(maskHash(*paper().getActiveMaskData()), byDialog);
    // One pixel further out on each side, counted the naive way.
    const CMaskData& m = *paper().getActiveMaskData();
    // The box began at x = 20, so growing by one pixel must reach 19 and must not reach 17.
    EXPECT_NE(m.getMaskValue(19, 15), 0);
    EXPECT_EQ(m.getMaskValue(17, 15), 0);
}

TEST_F(LayerCmdTest, DeleteClearsTheSelectionOrTheWholeLayerButNeverASet) {
    fill(0, 0xFF808080u);
    selectBox(0, 0, 10, 10);
    ASSERT_TRUE(w->doLayersetCreate(false));
    // The selection alone makes this true, even though the active row is the new set. The refusal
    // comes only from the delete command below, which must leave the document untouched.
    ASSERT_TRUE(w->canDeleteWithSelect());
    const std::string before = describe(paper());
    EXPECT_FALSE(w->doSelectDelete(-1, true)) << "a set cannot be painted";
    EXPECT_EQ(describe(paper()), before);

    paper().EventLayerActive(nullptr, 0);
    ASSERT_TRUE(w->doDeselectAll());
    EXPECT_FALSE(w->canDeleteWithSelect());
    ASSERT_TRUE(w->doAllDelete());
    const CLayerData& l = *paper().getLayerData(0);
    for (int32_t y = 0; y < H; y += 7)
        for (int32_t x = 0; x < W; x += 7) EXPECT_EQ(l.imageTC->getColor(x, y) >> 24, 0u);
}

TEST_F(LayerCmdTest, ASelectionFromASetTakesTheWholeSet) {
    threeLayersAndASet();
    ASSERT_TRUE(w->doSelectLayerOpacity(false));
    // Only layer 2 (inside the set) has colour at (50, 30); layer 1 at (15, 8)
    // lies outside the set.
    const CMaskData& m = *paper().getActiveMaskData();
    // Checked against zero and not against 255, because the member's colour is only half opaque
    // and the selection is taken from its opacity.
    EXPECT_GT(m.getMaskValue(50, 30), 0);
    EXPECT_EQ(m.getMaskValue(15, 8), 0);
    // From the begin marker: nothing changes, and that is a success.
    const std::string before = describe(paper());
    // The active row is the set's end marker, so its partner is the begin marker. Looking it up
    // through the pair avoids a fixed index.
    const int32_t begin = paper().layers().indexOf(paper().getActiveLayerData()->FLayerSetPair);
    EXPECT_TRUE(w->doSelectLayerOpacity(begin, false));
    EXPECT_EQ(describe(paper()), before);
    // The layer count is one past the last index, so this call is refused and returns false.
    EXPECT_FALSE(w->doSelectLayerOpacity(paper().getLayerCount(), false));
}

// ---- paper ----

TEST_F(LayerCmdTest, TheCanvasDialogConfirmedUnchangedChangesNothing) {
    const std::string before = describe(paper());
    w->setModified(false);
    answerModal<TFormImageSize>([](TFormImageSize& f) { clickOK(f.ButtonOK); });
    EXPECT_FALSE(w->resizePaper());
    EXPECT_EQ(describe(paper()), before);
    EXPECT_FALSE(w->isModified());
}

TEST_F(LayerCmdTest, TheAnchorReachesTheDocumentInColumnOrder) {
    // The dialog numbers its cells row by row, the document column by column.
    const std::pair<TImageSizePosition, int32_t> cases[] = {
        {ispLeftTop, 0},    {ispCenterTop, 3},    {ispRightTop, 6},
        {ispLeftMiddle, 1}, {ispCenterMiddle, 4}, {ispRightMiddle, 7},
        {ispLeftBottom, 2}, {ispCenterBottom, 5}, {ispRightBottom, 8},
    };
    // The document's number is three times the column plus the row. The top right cell is column
    // 2, row 0, giving 2 * 3 + 0 = 6, while the dialog counts it as 2.
    for (const auto& [cell, anchor] : cases) EXPECT_EQ(imageSizeAnchor(cell), anchor) << int(cell);

    // Cell 2 (top right) through the dialog: the old picture stays at the
    // top right of the larger canvas.
    fill(0, 0xFF404040u);
    answerModal<TFormImageSize>([](TFormImageSize& f) {
        typeInto(f.EdtPixelW, "80");
        typeInto(f.EdtPixelH, "50");
        f.FPosition->setPosition(ispRightTop);
        clickOK(f.ButtonOK);
    });
    ASSERT_TRUE(w->resizePaper());
    ASSERT_EQ(paper().paperSize(), (sSize{80, 50}));
    const CLayerData& l = *paper().getLayerData(0);
    auto alpha = [&](int32_t x, int32_t y) {
        return l.imageTC->getColor2(x + l.viewPos.x, y + l.viewPos.y) >> 24;
    };
    // The canvas grows by 80 - 60 = 20 columns and 50 - 40 = 10 rows. Held at the top right, the
    // old picture covers x 20 to 79 and y 0 to 39, and the four checks sit on either side of that
    // border.
    EXPECT_EQ(alpha(20, 0), 0xFFu);
    EXPECT_EQ(alpha(79, 39), 0xFFu);
    EXPECT_EQ(alpha(19, 0), 0u);
    EXPECT_EQ(alpha(20, 40), 0u);
}

TEST_F(LayerCmdTest, AResizeKeepsTheScrollOffsetsFromTheMiddle) {
    appProfile().showScrollBar = true;
    ASSERT_TRUE(form->createNewPaper(400, 300, "big", true, 72));
    w = form->AC();
    settle(w);
    // At four times the size the 400 x 300 paper is far larger than needed for a wide scroll
    // range, which the check on the maximum makes certain before the bars are moved.
    w->ChangeZoom(4 * kViewScaleOne, false);
    w->resetScrollBars();
    QScrollBar* h = w->horzScrollBar();
    QScrollBar* v = w->vertScrollBar();
    ASSERT_GT(h->maximum(), 100);
    // The two offsets differ in size and sign, so swapped axes or a lost sign would show.
    int32_t x = h->maximum() / 2 + 37, y = v->maximum() / 2 - 23;
    w->HorzScrollBarScroll(x);
    w->VertScrollBarScroll(y);
    // Measured back from the bars, so the comparison after the resize uses the positions they
    // really took.
    const int32_t offX = h->value() - h->maximum() / 2, offY = v->value() - v->maximum() / 2;
    answerModal<TFormImageSize>([](TFormImageSize& f) {
        typeInto(f.EdtPixelW, "500");
        typeInto(f.EdtPixelH, "360");
        clickOK(f.ButtonOK);
    });
    ASSERT_TRUE(w->resizePaper());
    settle(w);
    // A difference of 1 is allowed because halving a maximum drops the remainder: both 100 and 101
    // give a middle of 50.
    EXPECT_NEAR(h->value() - h->maximum() / 2, offX, 1);
    EXPECT_NEAR(v->value() - v->maximum() / 2, offY, 1);
}

// ---- the clipboard ----

TEST_F(LayerCmdTest, CopyWithASelectionPastesTheSameLayerAndLeavesTheSourceAlone) {
    selectBox(0, 0, W, H);
    fill(0, 0xFF3060C0u);
    selectBox(10, 10, 30, 25);
    fill(0, 0x80E02010u);
    ASSERT_TRUE(paper().eventLayerName(nullptr, 0, "source", true));
    selectBox(5, 5, 20, 20);
    const CLayerData& src = *paper().getLayerData(0);
    const uint64_t sourceBefore = layerHash(src);
    // An older text copy must not survive beside the layer.
    ASSERT_TRUE(clipCopyText(w, "stale"));
    ASSERT_TRUE(w->copyToClipboard(-1));
    EXPECT_EQ(layerHash(*paper().getLayerData(0)), sourceBefore) << "the copy is built apart";
    std::string text;
    clipPasteText(w, text);
    EXPECT_TRUE(text.empty()) << "every older format goes";
    sBox box;
    ASSERT_TRUE(clipGetClipBox(w, box));
    EXPECT_EQ(box, (sBox{5, 5, 16, 16}));

    ASSERT_TRUE(w->doPasteNew());
    ASSERT_EQ(paper().getLayerCount(), 2);
    const CLayerData& pasted = *paper().getLayerData(1);
    EXPECT_EQ(pasted.title, "source");
    EXPECT_EQ(pasted.Mode(), src.Mode());
    EXPECT_EQ(pasted.Opacity(), src.Opacity());
    // The naive expectation: the source where the selection is full, clear
    // where it is empty.
    const CMaskData& m = *paper().getActiveMaskData();
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const int32_t level = m.getMaskValue(x, y);
            const uint32_t got = pasted.imageTC->getColor2(x + pasted.viewPos.x, y + pasted.viewPos.y);
            // Partly selected pixels are not compared; only full and empty selection have a colour
            // that follows directly from the source.
            if (level == 255) {
                ASSERT_EQ(got, src.imageTC->getColor2(x + src.viewPos.x, y + src.viewPos.y)) << x << "," << y;
            } else if (level == 0) {
                ASSERT_EQ(got >> 24, 0u) << x << "," << y;
            }
        }
    EXPECT_EQ(layerHash(*paper().getLayerData(0)), sourceBefore);
}

TEST_F(LayerCmdTest, ASelectionOutsideTheLayerLeavesNoReadableClipBox) {
    fill(0, 0xFF3060C0u);
    selectBox(5, 5, 20, 20);
    ASSERT_TRUE(w->copyToClipboard(-1));
    sBox box;
    ASSERT_TRUE(clipGetClipBox(w, box)) << "an earlier copy's box is there";
    // The selection moved wholly beyond the paper and the layer.
    ASSERT_TRUE(paper().eventMoveActiveMask(W + 40, 0, true));
    sRect sel, lr;
    ASSERT_TRUE(paper().getActiveMaskData()->getMaskEnbRect(sel));
    paper().getLayerData(0)->getLayerRect(lr);
    ASSERT_FALSE(intersectRect(sel, lr));
    ASSERT_TRUE(w->copyToClipboard(-1));
    // The box is given a size before the call, so a call that reports success without writing to
    // it counts as readable and fails the test.
    box = sBox{1, 1, 1, 1};
    const bool readable = clipGetClipBox(w, box) && box.w > 0 && box.h > 0;
    EXPECT_FALSE(readable) << box.x << "," << box.y << " " << box.w << "x" << box.h;
    // What was copied is the empty part: it pastes clear.
    ASSERT_TRUE(w->doPasteNew());
    const CLayerData& pasted = *paper().getLayerData(paper().ActiveLayer());
    for (int32_t y = 0; y < H; y += 3)
        for (int32_t x = 0; x < W; x += 3)
            ASSERT_EQ(pasted.imageTC->getColor2(x + pasted.viewPos.x, y + pasted.viewPos.y) >> 24, 0u);
}

TEST_F(LayerCmdTest, AWholeTextLayerPastesAsTextAndItsSelectedPartAsPixels) {
    SQlyHeader hdr{};
    SBlkTextData text;
    makeTextPasteHeaders(hdr, text);
    ASSERT_TRUE(paper().eventPasteNewTextLayer(hdr, "words", text, makeTextList(u"abc"), true));
    const int32_t src = paper().ActiveLayer();
    ASSERT_EQ(paper().getLayerData(src)->FLayerType, ltText);
    settle(w);

    ASSERT_TRUE(w->copyToClipboard(-1));
    ASSERT_TRUE(w->doPasteNew());
    const CLayerData& copy = *paper().getLayerData(paper().ActiveLayer());
    ASSERT_NE(paper().ActiveLayer(), src);
    EXPECT_EQ(copy.FLayerType, ltText);
    EXPECT_EQ(copy.title, "words");
    // A plain bitmap is pasted with an opacity of 255, so 200 here shows that the layer's own
    // attributes came along.
    EXPECT_EQ(copy.Opacity(), 200);
    ASSERT_TRUE(copy.FTextList);
    ASSERT_EQ(copy.FTextList->Count(), 3);
    EXPECT_EQ(copy.FTextList->getTextData(2)->FCharacter, u'c');
    EXPECT_EQ(copy.FTextBox, text.box);
    settle(w);

    // Its selected part carries no characters: it pastes as a picture.
    paper().EventLayerActive(nullptr, src);
    selectBox(0, 0, 20, 20);
    ASSERT_TRUE(w->copyToClipboard(-1));
    const int32_t before = paper().getLayerCount();
    ASSERT_TRUE(w->doPasteNew());
    ASSERT_EQ(paper().getLayerCount(), before + 1);
    EXPECT_EQ(paper().getLayerData(paper().ActiveLayer())->FLayerType, ltRaster);
    settle(w);
}

TEST_F(LayerCmdTest, ClipboardCommandsReplayIntoTheSameDocument) {
    threeLayersAndASet();
    TPaper& P = paper();
    auto run = [&](const char* what, bool ok) {
        EXPECT_TRUE(ok) << what;
        settle(w);
    };
    P.EventLayerActive(nullptr, 1);
    P.deselectLayersExceptActive();
    const uint64_t layer1 = layerHash(*P.getLayerData(1));
    selectBox(8, 4, 36, 26);
    ASSERT_TRUE(w->copyToClipboard(-1));
    run("paste as new", w->doPasteNew());
    EXPECT_EQ(layerHash(*P.getLayerData(1)), layer1) << "the source stays byte for byte";
    // Pasting made the new layer active, so the source has to be activated again before the cut.
    // The selection is still in place, and the cut takes that part.
    P.EventLayerActive(nullptr, 1);
    run("cut", w->doCutLayer());
    run("paste the cut part", w->doPasteNew());
    ASSERT_TRUE(w->doDeselectAll());
    QImage img(9, 7, QImage::Format_ARGB32);
    img.fill(QColor(200, 40, 90, 60));
    QApplication::clipboard()->setImage(img);
    run("a plain bitmap as new", w->doPasteNew());
    run("a plain bitmap over the layer", w->pasteStd());
    SQlyHeader hdr{};
    SBlkTextData text;
    makeTextPasteHeaders(hdr, text);
    ASSERT_TRUE(P.eventPasteNewTextLayer(hdr, "words", text, makeTextList(u"ab"), true));
    ASSERT_TRUE(w->copyToClipboard(-1));
    run("a text layer as new", w->doPasteNew());
    // The selection starts outside the paper. Only x 0 to 44 and y 6 to 30 lie on it, which gives
    // the 45 x 25 canvas checked after the crop.
    selectBox(-10, 6, 44, 30);
    run("crop", w->doCrop());
    EXPECT_EQ(P.paperSize(), (sSize{45, 25})) << "the canvas part of the selection";
    w->StopMergeThread();

    const std::string recorded = describe(P);
    const std::string file = dir.file("clipboard.fze");
    ASSERT_TRUE(SaveEventFile(file, P, false, -1, -1, true));
    TDrawWindow* v = nullptr;
    ASSERT_NO_FATAL_FAILURE(playFile(file, v, 200000));
    EXPECT_EQ(describe(*v->paper), recorded);
}

TEST_F(LayerCmdTest, ALayerOfAnotherKindPastesNothingAndSaysSo) {
    fill(0, 0xFF3060C0u);
    ASSERT_TRUE(w->copyToClipboard(-1));
    std::vector<uint8_t> block = clipLayerAttrBlock(*paper().getLayerData(0));
    // The layer type: behind the tag, length, index, flags, mode, opacity,
    // tile fields, image size, position, view size, colour and 7 bytes.
    constexpr size_t kLayerTypeAt = 8 + 4 + 2 + 1 + 1 + 16 + 8 + 8 + 8 + 4 + 7;
    // The sizes add up to offset 67, so the block must hold at least 68 bytes for the write below
    // to stay inside it.
    ASSERT_GT(block.size(), kLayerTypeAt);
    block[kLayerTypeAt] = uint8_t(ltSetBegin);
    ASSERT_TRUE(putClipboardData(w, clipFormats().layerAttr, block));
    SQlyHeader hdr{};
    std::string name;
    ASSERT_TRUE(clipGetLayerAttr(w, hdr, name));
    // Reading the header back proves that the changed byte really was the layer type. If the
    // layout moved, the test would stop here and not pass for another reason.
    ASSERT_EQ(hdr.layerType, uint8_t(ltSetBegin));
    EXPECT_FALSE(w->doPasteNew());
    EXPECT_EQ(paper().getLayerCount(), 1);
}

TEST_F(LayerCmdTest, PasteAsNewPlacesAPendingMoveFirst) {
    selectBox(10, 10, 29, 19);
    fill(0, 0xFFC03020u);
    ASSERT_TRUE(w->doDeselectAll());
    settle(w);
    // Copied before the drag, so the clipboard holds the layer at its old place while the move is
    // still pending.
    ASSERT_TRUE(w->copyToClipboard(-1));
    form->toolForm()->ChangeToolMode(tdLayerMove);
    const sPos a = w->view.PaperPos2ViewPosInt(sFPos{15, 15}, 0),
               b = w->view.PaperPos2ViewPosInt(sFPos{25, 15}, 0);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(a.x, a.y));
    QTest::mouseMove(w, QPoint(b.x, b.y));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(b.x, b.y));
    // Releasing the button leaves the move open. This is the state the test needs, since the paste
    // has to place it before adding its own layer.
    ASSERT_TRUE(w->hasDragMoveObject());
    ASSERT_TRUE(w->doPasteNew());
    EXPECT_FALSE(w->hasDragMoveObject());
    ASSERT_EQ(paper().getLayerCount(), 2);
    const CLayerData& moved = *paper().getLayerData(0);
    // The drag moves the colour 10 pixels right, from x 10 to 29 to x 20 to 39. So x = 35 was
    // clear and is now coloured, and x = 12 was coloured and is now clear.
    EXPECT_EQ(moved.imageTC->getColor2(35 + moved.viewPos.x, 15 + moved.viewPos.y), 0xFFC03020u);
    EXPECT_EQ(moved.imageTC->getColor2(12 + moved.viewPos.x, 15 + moved.viewPos.y) >> 24, 0u);
    settle(w);
    w->StopMergeThread();

    const std::string recorded = describe(paper());
    const std::string file = dir.file("moved.fze");
    ASSERT_TRUE(SaveEventFile(file, paper(), false, -1, -1, true));
    TDrawWindow* v = form->openEventFile(file, false);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(playOut(v));
    settle(v);
    v->StopMergeThread();
    EXPECT_EQ(describe(*v->paper), recorded) << "the move replays before the paste";
}

TEST_F(LayerCmdTest, APlainBitmapPastesOpaqueWithDefaultAttributes) {
    QImage img(8, 6, QImage::Format_ARGB32);
    // The picture has an alpha of 90, yet the pasted pixel must come out with 0xFF: a plain bitmap
    // brings its colours but not its transparency.
    img.fill(QColor(10, 200, 30, 90));
    QApplication::clipboard()->setImage(img);
    ASSERT_TRUE(w->doPasteNew());
    ASSERT_EQ(paper().getLayerCount(), 2);
    const CLayerData& l = *paper().getLayerData(1);
    EXPECT_EQ(l.Mode(), LM_STD);
    EXPECT_EQ(l.Opacity(), 255);
    EXPECT_TRUE(l.Visible());
    EXPECT_EQ(l.imageTC->getColor2(l.viewPos.x + 3, l.viewPos.y + 2) >> 24, 0xFFu) << "no transparency";
}

TEST_F(LayerCmdTest, PasteStdWithoutABitmapWarns) {
    QApplication::clipboard()->setText("no picture");
    EXPECT_FALSE(w->pasteStd());
    ASSERT_FALSE(services.ui.warnings.empty());
    EXPECT_EQ(services.ui.warnings.back(), "ビットマップデータがクリップボードにありません");
}

TEST_F(LayerCmdTest, ASetDroppedFromAnotherDocumentKeepsItsMembersAndPairs) {
    threeLayersAndASet();
    TDrawWindow* src = w;
    const std::string srcBefore = describe(*src->paper);
    ASSERT_TRUE(form->createNewPaper(W, H, "target", true, 72));
    TDrawWindow* dst = form->AC();
    ASSERT_NE(dst, src);
    settle(dst);
    const int32_t before = dst->paper->getLayerCount();
    // The source's active row is the set's end marker, so the whole set comes over: begin marker,
    // member and end marker, three rows in that order from the bottom.
    dst->doPasteLayers(src);
    TPaper& D = *dst->paper;
    ASSERT_EQ(D.getLayerCount(), before + 3);
    const CLayerData& end = *D.getLayerData(before + 2);
    const CLayerData& member = *D.getLayerData(before + 1);
    const CLayerData& begin = *D.getLayerData(before);
    EXPECT_EQ(end.FLayerType, ltSetEnd);
    EXPECT_EQ(begin.FLayerType, ltSetBegin);
    // The pair must link the two new markers in this document. Pointers copied as they stood would
    // still lead into the source's layers.
    EXPECT_EQ(end.FLayerSetPair, &begin);
    EXPECT_EQ(begin.FLayerSetPair, &end);
    EXPECT_EQ(member.FLayerType, ltRaster);
    EXPECT_EQ(layerHash(member), layerHash(*src->paper->getLayerData(3)));
    EXPECT_TRUE(dst->isModified());
    EXPECT_EQ(describe(*src->paper), srcBefore) << "the source stays as it was";
}

TEST_F(LayerCmdTest, RulersAndMasksDropAsCopies) {
    TRulerMngr& rulers = *paper().rulers();
    const int32_t count = rulers.Count();
    TParallelData unknown(false);
    unknown.setRulerType(typeRulerUnknown);
    w->doPasteRuler(unknown);
    EXPECT_EQ(rulers.Count(), count) << "a ruler of no known kind pastes nothing";
    TParallelData parallel(false);
    w->doPasteRuler(parallel);
    EXPECT_EQ(rulers.Count(), count + 1);

    selectBox(4, 4, 12, 12);
    const CMaskData& m = *paper().getActiveMaskData();
    const int32_t masks = paper().getMaskCount();
    w->doPasteMask(m);
    ASSERT_EQ(paper().getMaskCount(), masks + 1);
    // The pasted mask becomes the active one and sits directly above the mask it came from, so the
    // row below it is the original to compare with.
    EXPECT_EQ(maskHash(*paper().getActiveMaskData()),
              maskHash(*paper().getMaskData(paper().getActiveMaskIndex() - 1)));
}

} // namespace
