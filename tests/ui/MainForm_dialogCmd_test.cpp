// The window's commands that ask through a dialog, run from the main
// window's actions with the dialog answered by keys and clicks, and checked
// on the document they changed.
#include "document/Paper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTableWidget>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "app/DlgShortCut.h"
#include "app/MainForm.h"
#include "app/shortCutFile.h"
#include "app/shortCutManager.h"
#include "dialogAnswer.h"
#include "dialogs/DlgLyrOpt.h"
#include "dialogs/DlgNewLyr.h"
#include "dialogs/DlgPref.h"
#include "dialogs/DlgResolution.h"
#include "dialogs/DlgSize.h"
#include "dialogs/DlgValue.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/mask2.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/vch.h"
#include "image/vtc.h"
#include "mainWindowTest.h"
#include "paint/Stroke.h"
#include "paint/modedef2.h"
#include "platform/VirtualKeys.h"
#include "settings/appPrf.h"
#include "support/LayerHash.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"

namespace {

// Expected sizes and positions below are worked out from this 60 by 40 canvas: 50 per cent gives
// 30 by 20, and widening to 80 leaves 20 new columns.
constexpr int32_t W = 60, H = 40;
constexpr uint32_t kGrey = 0x00404040;

// Each test gets a fresh main window with one 60 by 40 document. Settings and the draw window
// palette are process-wide, so the fixture swaps them in SetUp and puts the former ones back in
// TearDown; a test may change appProfile() freely.
class DialogCmdTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied before the first assignment below, so that TearDown restores the values from
        // before the fixture touched them.
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        appProfile().BrushGhost = false;
        appProfile().childWinMax = false;
        appProfile().silentFileIO = true;
        appProfile().mainWinMax = false;
        appProfile().presetPath = dir.path().string();
        // Installed before the form exists, so the draw window is created with this palette in
        // place. The returned pointer is kept for TearDown.
        prevPalette = setDrawWinPalette(&palette);
        form = std::make_unique<TMainForm>(&dialogs);
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
        ASSERT_TRUE(form->createNewPaper(W, H, "t", true, 72));
        w = form->AC();
        // A fatal check in SetUp keeps the test body from running, so the tests can use w without
        // testing it again.
        ASSERT_NE(w, nullptr);
        settle();
    }
    // The form goes first: its windows must be gone before the palette they were created under is
    // replaced and the settings change back.
    void TearDown() override {
        form.reset();
        setDrawWinPalette(prevPalette);
        appProfile() = savedProfile;
    }
    // Waits for the merge thread to finish, then delivers the events queued for the GUI thread.
    // Call it after a command and before reading pixels or sizes. A timeout ends only this helper,
    // with the test marked as failed; the caller carries on.
    void settle() {
        ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }
    TPaper& paper() { return *w->paper; }
    // Takes paper coordinates. The layer's image may start elsewhere than the paper's corner, so
    // viewPos is added to reach the image's own pixel.
    uint32_t layerPixel(int32_t layer, int32_t x, int32_t y) {
        const CLayerData& l = *paper().getLayerData(layer);
        return l.imageTC->getColor2(x + l.viewPos.x, y + l.viewPos.y);
    }
    // Same shift as in layerPixel, for the active mask. Zero means not selected; the tests compare
    // only against zero, so partly selected edge pixels count as selected.
    uint8_t maskLevel(int32_t x, int32_t y) {
        const CMaskData& m = *paper().getActiveMaskData();
        return uint8_t(m.maskTC->pixelGet2(x + m.viewPos.x, y + m.viewPos.y));
    }
    void selectBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        ASSERT_TRUE(paper().eventSelectRect(nullptr, 0, sFPos{float(x0), float(y0)},
                                            sFPos{float(x1), float(y1)}, matNew, true));
    }

    // Members are destroyed in reverse order, so the form, declared after the palette and the
    // dialogs it was given a pointer to, goes before them even if TearDown did not reset it.
    TempDir dir;
    CAppProfile savedProfile;
    TMinimalDrawWinPalette palette;
    IDrawWinPalette* prevPalette = nullptr;
    NoDialogs dialogs;
    std::unique_ptr<TMainForm> form;
    TDrawWindow* w = nullptr;
};

// The dialog is modal, so executeAction does not return until it is closed. That is why the answer
// is set up before the action is run, here and in the tests below.
TEST_F(DialogCmdTest, NewLayerTakesTheAnswer) {
    const int32_t before = paper().getLayerCount();
    std::string proposed;
    paper().layers().getNextCaption(proposed);
    answerModal<TFormNewLayer>([&](TFormNewLayer& f) {
        EXPECT_EQ(f.EdtLayerName->text().toStdString(), proposed);
        typeInto(f.EdtLayerName, "ink");
        // The list's index is one less than the blend mode's value.
        f.CmbDrawMode->setCurrentIndex(bmMultiple - 1);
        // The number edits' header cannot sit beside the document's; the
        // dialog tests type into them, here the model takes the value.
        f.NumOpaque.setValue(50);
        // The click is placed near the left edge, on the box and its text; the middle of a wide
        // check box may lie past the area that reacts.
        QTest::mouseClick(f.ChkTransparent, Qt::LeftButton, {}, QPoint(8, 10));
        clickOK(f.ButtonOK);
    });
    form->executeAction(ActLyrNew);
    settle();
    ASSERT_EQ(paper().getLayerCount(), before + 1);
    const CLayerData& l = *paper().getActiveLayerData();
    EXPECT_EQ(l.title, "ink");
    EXPECT_EQ(l.Mode(), LM_MUL);
    // 50 per cent of 255 is 127.5, stored as 128.
    EXPECT_EQ(l.Opacity(), 128);
    // Multiply's neutral white, opaque.
    EXPECT_EQ(layerPixel(paper().ActiveLayer(), 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(layerPixel(paper().ActiveLayer(), W - 1, H - 1), 0xFFFFFFFFu);
    EXPECT_TRUE(w->isModified());

    // Cancel adds nothing.
    answerModal<TFormNewLayer>([](TFormNewLayer& f) { QTest::mouseClick(f.ButtonCancel, Qt::LeftButton); });
    form->executeAction(ActLyrNew);
    EXPECT_EQ(paper().getLayerCount(), before + 1);
}

TEST_F(DialogCmdTest, LayerPropertiesApplyOnlyWhatChanged) {
    const int32_t index = paper().ActiveLayer();
    // The unmodified check below relies on this run coming first, while the document is still as
    // created.
    answerModal<TFormLayerOption>([](TFormLayerOption& f) { clickOK(f.ButtonOK); });
    form->executeAction(ActLyrOpt);
    EXPECT_FALSE(w->isModified()) << "OK without a change changes nothing";

    answerModal<TFormLayerOption>([](TFormLayerOption& f) {
        typeInto(f.EdtLayerName, "renamed");
        typeInto(f.EdtOpaque, "10");
        clickOK(f.ButtonOK);
    });
    form->executeAction(ActLyrOpt);
    settle();
    const CLayerData& l = *paper().getLayerData(index);
    EXPECT_EQ(l.title, "renamed");
    // 10 per cent of 255 is 25.5, stored as 26.
    EXPECT_EQ(l.Opacity(), 26);
    EXPECT_TRUE(w->isModified());
}

TEST_F(DialogCmdTest, MaskPropertiesRename) {
    selectBox(10, 10, 19, 19);
    answerModal<TFormLayerOption>([](TFormLayerOption& f) {
        // The dialog class is the one used for layer properties; with a mask it is expected at
        // this height.
        EXPECT_EQ(f.height(), 230);
        typeInto(f.EdtLayerName, "outline");
        clickOK(f.ButtonOK);
    });
    form->executeAction(ActMaskOption);
    EXPECT_EQ(paper().getActiveMaskData()->title, "outline");
}

TEST_F(DialogCmdTest, SelectionGrowsAndShrinksByTheWidthAsked) {
    // Followed along row 14, which stays inside the selection throughout. The left edge starts at
    // x 20; growing by 3 moves it to 17, so 17 is selected and 15 is not. Shrinking that result by
    // 5 moves it to 22, so 21 is out and 24 is still in.
    selectBox(20, 10, 29, 19);
    ASSERT_NE(maskLevel(20, 14), 0);
    ASSERT_EQ(maskLevel(17, 14), 0);
    answerModal<TFormSelExt>([](TFormSelExt& f) {
        EXPECT_EQ(f.NumValue.Value(), 1.0f) << "the window asks from one pixel";
        f.NumValue.setValue(3);
        clickOK(f.ButtonOK);
    });
    form->executeAction(ActSelExp);
    settle();
    EXPECT_NE(maskLevel(17, 14), 0);
    EXPECT_EQ(maskLevel(15, 14), 0);

    answerModal<TFormSelExt>([](TFormSelExt& f) {
        // Growing and shrinking share one dialog class, so the title shows which of the two was
        // opened.
        EXPECT_EQ(f.windowTitle().toStdString(), "選択範囲の縮小");
        f.NumValue.setValue(5);
        clickOK(f.ButtonOK);
    });
    form->executeAction(ActSelCol2);
    settle();
    EXPECT_EQ(maskLevel(21, 14), 0);
    EXPECT_NE(maskLevel(24, 14), 0);
}

TEST_F(DialogCmdTest, CanvasSizeKeepsTheContentAtTheAnchor) {
    // A grey layer: its pixels show where the old canvas went.
    ASSERT_TRUE(paper().eventFillAll(nullptr, paper().ActiveLayer(), 0xFF000000u | kGrey, true, true));
    answerModal<TFormImageSize>([](TFormImageSize& f) {
        typeInto(f.EdtPixelW, "80");
        // Picks the anchor on the right side. The height stays 40, so only the horizontal anchor
        // matters: the 20 added columns all go to the left.
        QTest::mouseClick(f.FPosition, Qt::LeftButton, {}, QPoint(70, 70));
        clickOK(f.ButtonOK);
    });
    form->executeAction(ActImgSize);
    settle();
    ASSERT_EQ(paper().paperSize(), (sSize{80, H}));
    const int32_t layer = paper().ActiveLayer();
    // Anchored right: the old content fills x 20 .. 79.
    EXPECT_EQ(layerPixel(layer, 20, 0) >> 24, 0xFFu);
    EXPECT_EQ(layerPixel(layer, 79, H - 1), 0xFF000000u | kGrey);
    // Column 19 is the last of the added ones and must be fully transparent; alpha alone tells it
    // from the opaque grey beside it.
    EXPECT_EQ(layerPixel(layer, 19, 0) >> 24, 0u);
    EXPECT_TRUE(w->isModified());
}

TEST_F(DialogCmdTest, ResolutionResamplesToTheLockedSize) {
    answerModal<TFormResolution>([](TFormResolution& f) {
        // Item 0 of the unit list is per cent. Only the width is typed; the height follows it, so
        // 60 by 40 at 50 per cent becomes 30 by 20.
        f.CmbWidth->setCurrentIndex(0);
        typeInto(f.EdtWidth, "50");
        clickOK(f.ButtonOK);
    });
    form->executeAction(ActImgReso);
    settle();
    EXPECT_EQ(paper().paperSize(), (sSize{30, 20}));

    // Unchanged values change nothing.
    w->setModified(false);
    answerModal<TFormResolution>([](TFormResolution& f) { clickOK(f.ButtonOK); });
    form->executeAction(ActImgReso);
    EXPECT_EQ(paper().paperSize(), (sSize{30, 20}));
    EXPECT_FALSE(w->isModified());
}

TEST_F(DialogCmdTest, ResolutionAloneIsSetWithoutTouchingThePixels) {
    // Folds the layers' hashes in order. The multiplication before each xor makes the result
    // depend on the order of the layers, not just on their contents.
    const auto layersHash = [this] {
        uint64_t h = 0;
        for (int32_t i = 0; i < paper().getLayerCount(); ++i)
            h = h * 1099511628211ull ^ layerHash(*paper().getLayerData(i));
        return h;
    };
    const uint64_t before = layersHash();
    const uint32_t events = paper().recorder()->topEventPos;
    const int32_t undos = paper().undoMngr()->getUndoCnt();
    // Cleared so that the check at the end can only be met by the resolution change itself.
    w->setModified(false);
    // Sides in pixels stay as they are while the resolution changes.
    answerModal<TFormResolution>([](TFormResolution& f) {
        typeInto(f.EdtResolution, "300");
        clickOK(f.ButtonOK);
    });
    form->executeAction(ActImgReso);
    settle();
    EXPECT_EQ(paper().paperSize(), (sSize{W, H}));
    EXPECT_EQ(paper().paperDPI(), 300);
    EXPECT_EQ(layersHash(), before);
    // The change is neither recorded as an event nor undoable, yet it marks the document as
    // modified.
    EXPECT_EQ(paper().recorder()->topEventPos, events);
    EXPECT_EQ(paper().undoMngr()->getUndoCnt(), undos);
    EXPECT_TRUE(w->isModified()) << "the resolution is saved with the document";
}

} // namespace

// ---- the shortcut editor and the preferences ----

namespace {

// Binary mode keeps line endings as they are on disk, which the byte-for-byte comparison needs. A
// file that cannot be opened reads as an empty string.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One "command:key" text per binding, in index order, so comparing two lists also compares their
// order.
std::vector<std::string> bindingTexts(const CShortCutMngr& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.count(); ++i)
        out.push_back(std::to_string(m.getCommand(i)) + ":" + m.getKeyString(i));
    return out;
}

// Binds Ctrl+G to "復帰" in the editor, as typed on its grid.
void bindRevertToCtrlG(TShortCutSetupForm& f) {
    ASSERT_TRUE(f.selectCommandRow(24));
    // Control goes down on its own first, as on a real keyboard, then G arrives with the modifier
    // set. Return ends the entry in the grid's editor.
    QTest::keyPress(f.valueListEditor, Qt::Key_Control);
    QTest::keyClick(f.valueListEditor, Qt::Key_G, Qt::ControlModifier);
    QTest::keyClick(f.valueListEditor, Qt::Key_Return);
}

} // namespace

TEST_F(DialogCmdTest, ShortCutSetupTakesEffectOnOkAndWritesTheFile) {
    ScopedUiServices ui;
    // A reference to the window's own manager, so the checks below see what the dialog did to the
    // live bindings.
    CShortCutMngr& keys = *form->shortCutMngr();
    const std::string path = keys.shortCutPath;
    ASSERT_FALSE(std::filesystem::exists(path));
    const std::vector<std::string> before = bindingTexts(keys);

    answerModal<TShortCutSetupForm>([&](TShortCutSetupForm& f) {
        EXPECT_TRUE(keys.active) << "keys reach no command while the editor is open";
        bindRevertToCtrlG(f);
        QTest::mouseClick(f.btnCancel2, Qt::LeftButton);
    });
    form->executeAction(ActEditShortCutOpt);
    EXPECT_FALSE(keys.active);
    EXPECT_EQ(bindingTexts(keys), before);
    EXPECT_FALSE(std::filesystem::exists(path)) << "Cancel writes nothing";

    answerModal<TShortCutSetupForm>([&](TShortCutSetupForm& f) {
        bindRevertToCtrlG(f);
        QTest::mouseClick(f.btnOk, Qt::LeftButton);
    });
    form->executeAction(ActEditShortCutOpt);
    EXPECT_FALSE(keys.active);
    EXPECT_TRUE(form->action(ActFileRevert)->text().contains("\tCtrl+G")) << "the menu shows the key at once";
    EXPECT_TRUE(ui.ui.warnings.empty());

    // The file reads back to the same bindings and writes again byte for byte.
    ASSERT_TRUE(std::filesystem::exists(path));
    CShortCutMngr back;
    ASSERT_EQ(ReadShortCutXml(path, back), SHORTCUT_FILE_OK);
    EXPECT_EQ(bindingTexts(back), bindingTexts(keys));
    ASSERT_EQ(WriteShortCutXml(dir.file("again.qsl"), back), SHORTCUT_FILE_OK);
    EXPECT_EQ(fileBytes(dir.file("again.qsl")), fileBytes(path));
    const std::string written = fileBytes(path);

    // When the file cannot be written the new bindings stay in effect, the
    // warning says what failed and the previous file stays.
    keys.shortCutPath = dir.file("blocked");
    // The target path is now a directory that is not empty, so no file can be written or moved
    // over it.
    std::filesystem::create_directories(dir.path() / "blocked" / "inside");
    answerModal<TShortCutSetupForm>([&](TShortCutSetupForm& f) {
        f.selectNode(smMenu, sbFile);
        ASSERT_TRUE(f.selectCommandRow(21));
        QTest::keyClick(f.valueListEditor, Qt::Key_F3);
        QTest::keyClick(f.valueListEditor, Qt::Key_Return);
        QTest::mouseClick(f.btnOk, Qt::LeftButton);
    });
    form->executeAction(ActEditShortCutOpt);
    ASSERT_EQ(ui.ui.warnings.size(), 1u);
    EXPECT_EQ(ui.ui.warnings[0], "ショートカット集の書き込みに失敗しました (err=8)");
    // Function key codes are consecutive, so F1 + 2 is F3. The lookup goes through the live
    // bindings and must give command 21, the row edited above.
    uint16_t command = 0;
    EXPECT_TRUE(keys.getCommandFromKey(vk::F1 + 2, false, command, false, false));
    EXPECT_EQ(command, 21);
    EXPECT_TRUE(form->action(ActFileSave)->text().contains("\tF3"));
    // path still holds the first location, since it was copied before shortCutPath was redirected.
    EXPECT_EQ(fileBytes(path), written);
}

TEST_F(DialogCmdTest, PreferencesCancelKeepsTheSettingsYetTheWindowTakesThemAgain) {
    auto barsShown = [&] {
        int shown = 0;
        // isHidden() reports the bar's own hidden state, whereas isVisible() would also depend on
        // whether its parents are shown.
        for (QScrollBar* b : w->findChildren<QScrollBar*>()) shown += !b->isHidden();
        return shown;
    };
    ASSERT_EQ(barsShown(), 0);
    // Changed elsewhere while the window still shows the old setting.
    appProfile().showScrollBar = true;
    const int32_t undoMax = appProfile().undoMax;
    answerModal<TFormPreference>([](TFormPreference& f) {
        typeInto(f.EdtUndo, "7");
        // The dialog opened with the box ticked, so this click clears it. Cancel must drop both
        // this and the typed undo count.
        f.ChkDispScrollBar->click();
        QTest::mouseClick(f.ButtonCancel, Qt::LeftButton);
    });
    form->executeAction(ActEditOpt);
    EXPECT_EQ(appProfile().undoMax, undoMax);
    EXPECT_TRUE(appProfile().showScrollBar);
    // Both bars appear because the profile was set to show them before the dialog opened, not
    // because of anything chosen in it.
    EXPECT_EQ(barsShown(), 2) << "the window took the settings again";

    answerModal<TFormPreference>([](TFormPreference& f) {
        typeInto(f.EdtUndo, "7");
        // The profile still says true after the Cancel, so one click again means off, and OK
        // stores it this time.
        f.ChkDispScrollBar->click();
        clickOK(f.ButtonOK);
    });
    form->executeAction(ActEditOpt);
    EXPECT_EQ(appProfile().undoMax, 7);
    EXPECT_FALSE(appProfile().showScrollBar);
    EXPECT_EQ(barsShown(), 0);
}
