// The main window's Edit, Image and File commands offscreen, each against a
// naive computation of the pixels it should leave, and the key road: a bound
// key runs its action, a refused one falls through to the document window,
// keypad keys arrive as themselves.
#include "document/Paper.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "app/MainForm.h"
#include "app/actionRules.h"
#include "app/mainCommands.h"
#include "app/shortCutManager.h"
#include "document/Layer.h"
#include "document/mask2.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/vtc.h"
#include "paint/Stroke.h"
#include "platform/VirtualKeys.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "text/fontDraw.h"
#include "view/DrawWin.h"

namespace {

struct SaveAsDialogs : IMainFormDialogs {
    std::string savePath;
    int saveAsked = 0;
    bool showNewDocumentDialog(TNewPaperRecord&) override { return false; }
    std::string execOpenImageDialog(int32_t&, const std::string&) override { return {}; }
    std::string execEventOpenDialog(int32_t&, const std::string&, bool&) override { return {}; }
    std::string execSaveDialog(const TPaper&, const std::string&) override {
        ++saveAsked;
        return savePath;
    }
};

// Counts the pane refreshes the commands ask for.
struct CountingPalette : TMinimalDrawWinPalette {
    int layers = 0, masks = 0, rulers = 0, navigator = 0;
    sSize displaySize{0, 0};
    void UpdateLayerView() override { ++layers; }
    void UpdateMaskView() override { ++masks; }
    void UpdateRulerView() override { ++rulers; }
    void UpdateNavigatorView(const void*) override { ++navigator; }
    void SetDisplaySize(const void*, const sSize& s) override { displaySize = s; }
};

// Records the key presses that reach a widget's own handlers.
struct KeySpy : QObject {
    std::vector<int> pressed;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) pressed.push_back(static_cast<QKeyEvent*>(e)->key());
        return false;
    }
};

constexpr int32_t W = 60, H = 40;
constexpr uint32_t kGrey = 0x00404040; // the same in either byte order
constexpr uint32_t kOpaqueGrey = 0xFF000000u | kGrey;
const std::vector<uint32_t> kClear(size_t(W* H), 0u);
const std::vector<uint32_t> kFull(size_t(W* H), kOpaqueGrey);

class MainFormCmdTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        appProfile().BrushGhost = false;
        appProfile().childWinMax = false;
        appProfile().silentFileIO = true;
        appProfile().mainWinMax = false;
        appProfile().presetPath = dir.path().string();
        prevPalette = setDrawWinPalette(&palette);
        form = std::make_unique<TMainForm>(&dialogs);
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
    }
    void TearDown() override {
        form.reset();
        setDrawWinPalette(prevPalette);
        appProfile() = savedProfile;
    }
    TDrawWindow* newDocument() {
        EXPECT_TRUE(form->createNewPaper(W, H, "t", true, 300));
        TDrawWindow* w = form->AC();
        if (w) settle(w);
        return w;
    }
    void settle(TDrawWindow* w) {
        ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }
    // The first layer's pixel at a paper point; a transparent pixel's colour
    // is no part of the picture and reads as 0.
    static uint32_t pixel(const TPaper& P, int32_t x, int32_t y, int32_t layer = 0) {
        const CLayerData& l = *P.getLayerData(layer);
        const uint32_t c = l.imageTC->getColor2(x + l.viewPos.x, y + l.viewPos.y);
        return c >> 24 ? c : 0;
    }
    static std::vector<uint32_t> pixels(const TPaper& P, int32_t layer = 0) {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < P.paperSize().y; ++y)
            for (int32_t x = 0; x < P.paperSize().x; ++x) out.push_back(pixel(P, x, y, layer));
        return out;
    }
    // The naive picture: img (W wide) with the box (x0, y0) .. (x1, y1)
    // inclusive set to v.
    static std::vector<uint32_t> withBox(std::vector<uint32_t> img, int32_t x0, int32_t y0, int32_t x1,
                                         int32_t y1, uint32_t v) {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) img[size_t(y * W + x)] = v;
        return img;
    }
    // Fills the box with opaque grey through the Fill command; x0 < 0
    // fills the whole layer.
    void fillBox(TPaper& P, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        form->GetStroke()->m_drawColor = kGrey;
        if (x0 >= 0) select(P, x0, y0, x1, y1);
        form->executeAction(ActEditFill);
        P.setMaskState(false, false);
    }
    // Corners are pixels that are selected: (x0, y0) .. (x1, y1) inclusive.
    static void select(TPaper& P, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        ASSERT_TRUE(P.eventSelectRect(nullptr, 0, sFPos{float(x0), float(y0)}, sFPos{float(x1), float(y1)},
                                      matNew, true));
    }

    CAppProfile savedProfile;
    TempDir dir;
    ScopedUiServices services;
    CountingPalette palette;
    IDrawWinPalette* prevPalette = nullptr;
    SaveAsDialogs dialogs;
    std::unique_ptr<TMainForm> form;
};

TEST_F(MainFormCmdTest, FillIsOpaqueInsideTheSelectionAndTheToolKeepsItsOpacity) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    TStroke& s = *form->GetStroke();
    s.setOpaque(0.3f);
    const int layersBefore = palette.layers;
    fillBox(P, 10, 5, 29, 24);
    EXPECT_FLOAT_EQ(s.getOpaque(), 0.3f);
    EXPECT_EQ(palette.layers, layersBefore + 1);
    EXPECT_EQ(pixels(P), withBox(kClear, 10, 5, 29, 24, kOpaqueGrey));
    EXPECT_TRUE(w->isModified());
    settle(w);
}

TEST_F(MainFormCmdTest, DeleteClearsTheSelectedPartOrWithoutSelectionTheWholeLayer) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    fillBox(P, -1, 0, 0, 0);
    ASSERT_EQ(pixels(P), kFull);

    select(P, 0, 0, 19, 9);
    ASSERT_TRUE(w->canDeleteWithSelect());
    form->executeAction(ActEditDelete);
    EXPECT_EQ(pixels(P), withBox(kFull, 0, 0, 19, 9, 0));
    settle(w);

    // Undone, then deleted again without a selection: the whole layer goes.
    uint16_t changes = 0;
    ASSERT_TRUE(w->Undo(changes));
    ASSERT_EQ(pixels(P), kFull);
    P.setMaskState(false, false);
    ASSERT_FALSE(w->canDeleteWithSelect());
    form->executeAction(ActEditDelete);
    EXPECT_EQ(pixels(P), kClear);
    settle(w);
}

TEST_F(MainFormCmdTest, CutTakesTheSelectedPartAndPasteMakesItANewLayer) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    fillBox(P, -1, 0, 0, 0);
    select(P, 10, 5, 29, 24);
    form->executeAction(ActEditCut);
    EXPECT_EQ(pixels(P), withBox(kFull, 10, 5, 29, 24, 0));
    settle(w);

    P.setMaskState(false, false);
    const int32_t layers = P.getLayerCount();
    form->executeAction(ActEditPasteNew);
    ASSERT_EQ(P.getLayerCount(), layers + 1);
    EXPECT_EQ(pixels(P, P.ActiveLayer()), withBox(kClear, 10, 5, 29, 24, kOpaqueGrey));
    settle(w);

    // Copy Layer without a selection takes the whole layer.
    form->executeAction(ActEditCopyLayer);
    form->executeAction(ActEditPasteNew);
    ASSERT_EQ(P.getLayerCount(), layers + 2);
    EXPECT_EQ(pixels(P, P.ActiveLayer()), withBox(kClear, 10, 5, 29, 24, kOpaqueGrey));
    settle(w);
}

TEST_F(MainFormCmdTest, TurningTheImageSwapsItsSidesAndUndoRefreshesLayersAndMasks) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    // A mark that shows where each pixel went.
    fillBox(P, 3, 2, 7, 4);
    const std::vector<uint32_t> before = pixels(P);

    form->executeAction(ActImgRot90);
    ASSERT_EQ(P.paperSize(), (sSize{H, W}));
    EXPECT_EQ(palette.displaySize, (sSize{H, W}));
    // Clockwise: (x, y) goes to (H - 1 - y, x).
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            ASSERT_EQ(pixel(P, H - 1 - y, x), before[size_t(y * W + x)]) << x << "," << y;
    settle(w);

    const int layers = palette.layers, masks = palette.masks;
    form->executeAction(ActEditUndo);
    EXPECT_EQ(P.paperSize(), (sSize{W, H}));
    EXPECT_EQ(pixels(P), before);
    EXPECT_EQ(palette.layers, layers + 1);
    EXPECT_EQ(palette.masks, masks + 1);
    settle(w);

    form->executeAction(ActImgRot270);
    EXPECT_EQ(P.paperSize(), (sSize{H, W}));
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) ASSERT_EQ(pixel(P, y, W - 1 - x), before[size_t(y * W + x)]);
    settle(w);
}

TEST(MainFormCmdPanes, UndoStepsRefreshThePanesTheirChangesTouch) {
    struct Case {
        uint16_t changes;
        uint8_t panes;
    } cases[] = {
        {udutNone, 0},
        {udutAll, 0},
        {udutCanvas | udutRepos, paneLayers | paneMasks},
        {udutLayer, paneLayers},
        {udutMask, paneMasks},
        {udutRuler, paneRulers},
        {udutLayer | udutRuler | udutAnts, paneLayers | paneRulers},
    };
    for (const Case& c : cases) EXPECT_EQ(undoRefreshPanes(c.changes), c.panes) << c.changes;
}

TEST_F(MainFormCmdTest, SaveWithoutAFileNameAsksWhereAsSaveAsDoes) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    dialogs.savePath = dir.file("first.qsi");
    form->executeAction(ActFileSave);
    EXPECT_EQ(dialogs.saveAsked, 1);
    EXPECT_EQ(w->filePath, dialogs.savePath);
    EXPECT_FALSE(w->isModified());
    EXPECT_TRUE(std::ifstream(dialogs.savePath).good());

    // With a name, Save writes there without asking.
    w->setModified(true);
    form->executeAction(ActFileSave);
    EXPECT_EQ(dialogs.saveAsked, 1);
    EXPECT_FALSE(w->isModified());
}

TEST_F(MainFormCmdTest, TheRulerMenuMakesDuplicatesAndDeletesRulers) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    form->updateActions();
    for (eMainAction a : {actRlrParallel, actRlrRadiant, actRlrCircle, actRlrOnePointPers, actRlrTwoPointPers,
                          actRlrThreePointPers})
        EXPECT_TRUE(form->action(a)->isEnabled()) << kMainActionDefs[a].name;

    const int32_t before = w->paper->getRulerCount();
    form->executeAction(actRlrParallel);
    ASSERT_EQ(w->paper->getRulerCount(), before + 1);
    EXPECT_TRUE(w->isModified());
    form->updateActions();
    // The new ruler is active and shown, so it can be copied, deleted and snapped to.
    EXPECT_TRUE(form->action(actRlrDup)->isEnabled());
    EXPECT_TRUE(form->action(actRlrDel)->isEnabled());
    EXPECT_TRUE(form->action(ActViewSnapRuler)->isEnabled());
    form->executeAction(actRlrDup);
    EXPECT_EQ(w->paper->getRulerCount(), before + 2);
    form->executeAction(actRlrDel);
    EXPECT_EQ(w->paper->getRulerCount(), before + 1);
}

TEST_F(MainFormCmdTest, CommandsThatRunAreAvailable) {
    for (eMainAction a : {ActFileSave, ActEditFill, ActImgTrim, ActViewZoomI, ActSelColorRange, ActEditDens2A,
                          actFilterGradateMap, actFilterCloud, actFilterCloud2})
        EXPECT_TRUE(mainCommandAvailable(a)) << kMainActionDefs[a].name;
}

// The speed commands store their delay, and the checked one follows it; the
// window commands lay the document windows out; the smooth-zoom switch is
// kept in the settings.
TEST_F(MainFormCmdTest, SpeedWindowAndSmoothZoomCommands) {
    const struct {
        eMainAction a;
        int32_t wait;
    } speeds[] = {{ActEventWait3, 8}, {ActEventWait0, 0},  {ActEventWait5, 32},
                  {ActEventWait1, 1}, {ActEventWait4, 16}, {ActEventWait2, 4}};
    for (const auto& c : speeds) {
        form->executeAction(c.a);
        EXPECT_EQ(appProfile().eventWait, c.wait) << kMainActionDefs[c.a].name;
        form->updateActions();
        for (eMainAction b :
             {ActEventWait0, ActEventWait1, ActEventWait2, ActEventWait3, ActEventWait4, ActEventWait5})
            EXPECT_EQ(form->action(b)->isChecked(), b == c.a) << kMainActionDefs[b].name;
    }

    TDrawWindow* w1 = newDocument();
    TDrawWindow* w2 = newDocument();
    ASSERT_TRUE(w1 && w2);
    form->executeAction(actWindowCascade);
    EXPECT_NE(w1->frame()->pos(), w2->frame()->pos());
    form->executeAction(actWindowMinimizeAll);
    for (TDrawWindow* w : {w1, w2}) EXPECT_TRUE(w->frame()->isMinimized());
    w2->frame()->showNormal();
    form->mdiArea()->setActiveSubWindow(w2->frame());

    const bool smooth = w2->m_bMasterSmoothZoom;
    form->executeAction(ActViewAA);
    EXPECT_EQ(form->AC()->m_bMasterSmoothZoom, !smooth);
    EXPECT_EQ(appProfile().useZoomAntialias, !smooth);
}

TEST_F(MainFormCmdTest, TrimCropsToTheSelectionInsideThePaper) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    fillBox(P, 5, 5, 9, 9);
    // A selection reaching past the paper's corner trims to the paper part.
    select(P, 50, 30, 70, 50);
    form->executeAction(ActImgTrim);
    EXPECT_EQ(P.paperSize(), (sSize{10, 10}));
    EXPECT_EQ(pixels(P), std::vector<uint32_t>(100, 0u));
    // Undone, a trim around the filled square keeps exactly its pixels.
    uint16_t changes = 0;
    ASSERT_TRUE(w->Undo(changes));
    ASSERT_EQ(P.paperSize(), (sSize{W, H}));
    select(P, 4, 4, 9, 9);
    form->executeAction(ActImgTrim);
    ASSERT_EQ(P.paperSize(), (sSize{6, 6}));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(pixel(P, x, y), x == 0 || y == 0 ? 0u : kOpaqueGrey);
    settle(w);
}

// Revert reads the saved file anew once the user agrees to lose the
// changes; refused, the changed window stays as it is.
TEST_F(MainFormCmdTest, RevertReadsTheSavedFileAgainAfterAsking) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    fillBox(*w->paper, -1, 0, 0, 0);
    dialogs.savePath = dir.file("revert.qsi");
    form->executeAction(ActFileSave);
    ASSERT_EQ(w->filePath, dialogs.savePath);
    select(*w->paper, 0, 0, 19, 9);
    form->executeAction(ActEditDelete);
    w->paper->setMaskState(false, false);
    settle(w);
    const std::vector<uint32_t> changed = withBox(kFull, 0, 0, 19, 9, 0);
    ASSERT_EQ(pixels(*w->paper), changed);
    ASSERT_TRUE(w->isModified());
    form->updateAction(ActFileRevert);
    EXPECT_TRUE(form->action(ActFileRevert)->isEnabled());

    services.ui.answers = {mrNo};
    form->executeAction(ActFileRevert);
    ASSERT_EQ(services.ui.messages.size(), 1u);
    EXPECT_EQ(form->AC(), w);
    EXPECT_EQ(pixels(*w->paper), changed);
    EXPECT_TRUE(w->isModified());

    services.ui.answers = {mrYes};
    form->executeAction(ActFileRevert);
    EXPECT_EQ(services.ui.messages.size(), 2u);
    QCoreApplication::processEvents();
    ASSERT_EQ(form->drawWindows().size(), 1u);
    TDrawWindow* back = form->AC();
    ASSERT_NE(back, nullptr);
    settle(back);
    EXPECT_EQ(back->filePath, dialogs.savePath);
    EXPECT_FALSE(back->isModified());
    EXPECT_EQ(pixels(*back->paper), kFull);
    form->updateAction(ActFileRevert);
    EXPECT_FALSE(form->action(ActFileRevert)->isEnabled()) << "nothing changed since";
}

// Copy Image takes what the window shows, made opaque; New from Clipboard
// makes a document of exactly those pixels.
TEST_F(MainFormCmdTest, CopyImageGivesANewDocumentOfTheShownPicture) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    fillBox(*w->paper, 10, 5, 29, 24);
    settle(w);
    std::vector<uint32_t> shown;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) shown.push_back(w->paper->VRAM()->getColor(x, y) | 0xFF000000u);
    for (int32_t y = 5; y <= 24; ++y)
        for (int32_t x = 10; x <= 29; ++x) ASSERT_EQ(shown[size_t(y * W + x)], kOpaqueGrey) << x << "," << y;

    form->executeAction(ActEditCopyImage);
    form->updateAction(ActFileNewFromCB);
    EXPECT_TRUE(form->action(ActFileNewFromCB)->isEnabled());
    form->executeAction(ActFileNewFromCB);
    ASSERT_EQ(form->drawWindows().size(), 2u);
    TDrawWindow* made = form->AC();
    ASSERT_NE(made, w);
    settle(made);
    ASSERT_EQ(made->paper->paperSize(), (sSize{W, H}));
    EXPECT_EQ(pixels(*made->paper), shown);
    settle(w);
}

// Stopping the recording asks first and ends it for good; Close closes the
// active document window.
TEST_F(MainFormCmdTest, StopRecordingAsksAndCloseClosesTheActiveWindow) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isEventRecording());
    form->updateAction(ActEventRecStop);
    EXPECT_TRUE(form->action(ActEventRecStop)->isEnabled());
    services.ui.answers = {mrCancel};
    form->executeAction(ActEventRecStop);
    EXPECT_TRUE(w->isEventRecording());
    services.ui.answers = {mrOk, mrNo}; // stop, without saving the events
    form->executeAction(ActEventRecStop);
    EXPECT_EQ(services.ui.messages.size(), 3u);
    EXPECT_FALSE(w->isEventRecording());
    form->updateAction(ActEventRecStop);
    EXPECT_FALSE(form->action(ActEventRecStop)->isEnabled());

    TDrawWindow* other = newDocument();
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(form->AC(), other);
    form->executeAction(ActFileClose);
    QCoreApplication::processEvents();
    ASSERT_EQ(form->drawWindows().size(), 1u);
    EXPECT_EQ(form->drawWindows()[0], w);
    settle(w);
}

// Clearing the history asks first; while the window writes its file it
// neither asks nor clears, since the history is what the file is made from.
TEST_F(MainFormCmdTest, ClearingTheHistoryAsksAndWaitsForAFileBeingWritten) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    fillBox(*w->paper, -1, 0, 0, 0);
    settle(w);
    ASSERT_TRUE(w->canUndo());

    w->FSavingToFile = true;
    form->executeAction(ActEditUndoClear);
    w->FSavingToFile = false;
    EXPECT_TRUE(services.ui.messages.empty());
    EXPECT_TRUE(w->canUndo());

    services.ui.answers = {mrNo};
    form->executeAction(ActEditUndoClear);
    EXPECT_EQ(services.ui.messages.size(), 1u);
    EXPECT_TRUE(w->canUndo());
    services.ui.answers = {mrYes};
    form->executeAction(ActEditUndoClear);
    EXPECT_EQ(services.ui.messages.size(), 2u);
    EXPECT_FALSE(w->canUndo());
    settle(w);
}

// ---- keys ----

TEST_F(MainFormCmdTest, TheBindingsFromThePresetFolderNameTheirKeysOnTheMenus) {
    // The defaults: Undo shows its key; the menu keeps the caption before it.
    const QString undo = form->action(ActEditUndo)->text();
    EXPECT_TRUE(undo.endsWith(QStringLiteral("\tCtrl+Z"))) << undo.toStdString();
    EXPECT_EQ(undo.count(QLatin1Char('\t')), 1);
    EXPECT_EQ(form->commandFromKey('Z', false, false, true), 48);

    // A file in the preset folder moves Undo to F2.
    form.reset();
    std::ofstream(dir.file("keyConfig.qsl"))
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ShortCuts>\n  <Info ShortCutVersion=\"1.01\"/>\n"
           "  <ShortCut Command=\"48\" Key=\"113\" Shift=\"false\" Ctrl=\"false\" "
           "Alt=\"false\"/>\n</ShortCuts>\n";
    form = std::make_unique<TMainForm>(&dialogs);
    form->firstActivateSetup();
    EXPECT_TRUE(form->action(ActEditUndo)->text().endsWith(QStringLiteral("\tF2")));
    EXPECT_EQ(form->commandFromKey(0x71, false, false, false), 48);
    EXPECT_EQ(form->commandFromKey('Z', false, false, true), 0) << "Ctrl+Z gave way to the file's binding";
    EXPECT_TRUE(services.ui.warnings.empty());
}

TEST_F(MainFormCmdTest, CtrlZWithNothingToUndoFallsThroughToTheDocumentWindow) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->canUndo());
    KeySpy spy;
    w->installEventFilter(&spy);
    services.ui.pressKey(vk::CONTROL);
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    services.ui.releaseKey(vk::CONTROL);
    w->removeEventFilter(&spy);
    EXPECT_FALSE(form->action(ActEditUndo)->isEnabled()) << "its rule was asked";
    EXPECT_EQ(spy.pressed, (std::vector<int>{Qt::Key_Control, Qt::Key_Z}));
    EXPECT_FALSE(w->isModified());
}

TEST_F(MainFormCmdTest, ABoundKeyRunsItsCommandAndTheDocumentWindowNeverSeesIt) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    fillBox(P, -1, 0, 0, 0);
    settle(w);
    ASSERT_TRUE(w->canUndo());
    form->updateAction(ActEditUndo);
    ASSERT_TRUE(form->action(ActEditUndo)->isEnabled());
    KeySpy spy;
    w->installEventFilter(&spy);
    services.ui.pressKey(vk::CONTROL);
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    services.ui.releaseKey(vk::CONTROL);
    w->removeEventFilter(&spy);
    EXPECT_EQ(spy.pressed, std::vector<int>{Qt::Key_Control});
    EXPECT_EQ(pixels(P), kClear);
    settle(w);
}

TEST_F(MainFormCmdTest, KeypadKeysArriveAsTheirOwnVirtualKeys) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    // Ctrl with the keypad's plus zooms in; the main keyboard's plus is
    // another key and is bound to nothing here.
    CShortCutMngr& keys = *form->shortCutMngr();
    keys.clear();
    constexpr uint16_t kZoomInView = 1328;
    keys.setData(keys.count(), smOther, false, false, true, false, vk::ADD, kZoomInView, sbOther);
    const int32_t scale = w->view.FViewScale;
    services.ui.pressKey(vk::CONTROL);
    QTest::keyClick(w, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(w->view.FViewScale, scale);
    QTest::keyClick(w, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_GT(w->view.FViewScale, scale);
    // The same through the frame: the main window routes it to the document.
    const int32_t zoomed = w->view.FViewScale;
    QTest::keyClick(form->mdiArea()->viewport(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_GT(w->view.FViewScale, zoomed);
    services.ui.releaseKey(vk::CONTROL);
    settle(w);
}

} // namespace

// An undo depth of 0 in the settings is a document without undo steps, not
// the default depth; the recording goes on.
TEST_F(MainFormCmdTest, AnUndoDepthOfZeroKeepsNoUndoSteps) {
    appProfile().undoMax = 0;
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    EXPECT_FALSE(P.isUndoEnable());
    const uint32_t events = P.recorder()->eventCnt;
    fillBox(P, -1, 0, 0, 0);
    settle(w);
    EXPECT_EQ(pixel(P, 3, 3), kOpaqueGrey);
    EXPECT_FALSE(w->canUndo());
    EXPECT_EQ(P.recorder()->eventCnt, events + 1) << "the fill is still recorded";
}

namespace {

// The layer menu's rasterise turns the active text layer into pixels of its
// text, undoably, through the menu's action.
TEST_F(MainFormCmdTest, RasteriseTurnsTheActiveTextLayerIntoPixels) {
    TDrawWindow* w = newDocument();
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    const int32_t at = P.CreateLayer(1, W, H, LM_STD, ltText, 255, true);
    ASSERT_EQ(at, 1);
    P.EventLayerActive(P.getActiveFlow(), 1);
    TFontList text;
    TEditTextData c;
    c.FCharacter = u'I';
    c.FFontData.faceName = "DejaVu Sans";
    c.FFontData.size = 20;
    c.FStyleData.color.all = 0xFF0000FFu;
    getFontTextMetrics(c.FFontData, c.FCharacter, false, c.FFontData.FTextInfo);
    getCharGlyphMetrics(c.FFontData, c.FCharacter, false, c.FFontData.FGlyphInfo);
    text.add(c);
    ASSERT_TRUE(renderGlyphRange(text, 0, 0, false));
    sBox box{0, 0, 0, 0};
    ASSERT_TRUE(P.eventDrawText(1, &text, {10, 30}, box, true, false, false));
    w->setModified(false);

    form->updateAction(ActLyrRasterize);
    ASSERT_TRUE(form->action(ActLyrRasterize)->isEnabled());
    form->action(ActLyrRasterize)->trigger();
    const CLayerData& r = *P.getLayerData(1);
    EXPECT_EQ(r.FLayerType, ltRaster);
    EXPECT_TRUE(w->isModified());
    // The glyph's stem, blue and opaque, where the text stood.
    bool blue = false;
    for (int32_t y = box.y; y < box.y + box.h; ++y)
        for (int32_t x = box.x; x < box.x + box.w; ++x)
            blue = blue || r.imageTC->getColor(x + r.viewPos.x, y + r.viewPos.y) == 0xFF0000FFu;
    EXPECT_TRUE(blue);
    // A raster layer has nothing to rasterise.
    form->updateAction(ActLyrRasterize);
    EXPECT_FALSE(form->action(ActLyrRasterize)->isEnabled());
}

} // namespace
