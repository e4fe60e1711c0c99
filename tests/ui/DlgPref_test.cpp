// The preferences dialog over a settings object of the test's own: every
// control shows its setting, writes it back on OK and nothing on Cancel.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "controls/ColorCells.h"
#include "controls/GraphicTrackbar.h"
#include "dialogAnswer.h"
#include "dialogs/DlgPref.h"
#include "image/Color32.h"
#include "support/TempDir.h"

namespace {

// The stream is a temporary, closed at the end of the statement, so the file is on disk when the
// function returns. An existing file is overwritten.
void touch(const std::string& path) {
    std::ofstream(path) << "x";
}

// The settings the dialog edits, as one comparable record.
struct Edited {
    int32_t mouseMBtnFunc, undoMax;
    uint32_t ToolShiftStartTime;
    int32_t DrawToolCursor, OtherToolCursor;
    TSizeI gridSize;
    uint32_t GridColor, EnbAutoSize, FileIODir;
    int32_t PresetSaveAsQuit;
    std::string CursorFile, brushFile, nibFile, palFile, gradFile, toneFile;
    // Compares member by member, so one EXPECT_EQ covers the whole record. The check box settings
    // are not part of it; they go through kChecks.
    bool operator==(const Edited&) const = default;
};

// The values are matched to the members of Edited by position alone. Two swapped neighbours of the
// same type would still compile, so a new setting must go to the same place in both lists.
Edited edited(const CAppProfile& p) {
    return {p.mouseMBtnFunc,   p.undoMax,          p.ToolShiftStartTime, p.DrawToolCursor,
            p.OtherToolCursor, p.gridSize,         p.GridColor,          p.EnbAutoSize,
            p.FileIODir,       p.PresetSaveAsQuit, p.CursorFile,         p.brushFile,
            p.nibFile,         p.palFile,          p.gradFile,           p.toneFile};
}

// Ties a check box to its setting through member pointers, so one loop can drive any dialog and
// any profile. With inverted set the box shows the opposite of the setting: ticked means false.
struct CheckRow {
    QCheckBox* TFormPreference::*box;
    bool CAppProfile::*field;
    bool inverted;
};

// The order matters: the test of the defaults holds a plain array of values that is matched to
// these rows by index. A new row needs a new value at the same place there.
const CheckRow kChecks[] = {
    {&TFormPreference::ChkRightButton, &CAppProfile::UseRBtnPicker, false},
    {&TFormPreference::ChkUseGrabCtrl, &CAppProfile::UseGrabCtrl, false},
    {&TFormPreference::ChkToolFindNext, &CAppProfile::ToolFindNext, true},
    {&TFormPreference::ChkShortCut, &CAppProfile::UseOldShortCut, false},
    {&TFormPreference::ChkDrawToolAutoSave, &CAppProfile::DrawToolAutoSave, false},
    {&TFormPreference::ChkAutoFreeHand, &CAppProfile::AutoFreeHand, false},
    {&TFormPreference::ChkExColor, &CAppProfile::CellExchange, false},
    {&TFormPreference::ChkGrabToolDblClk, &CAppProfile::RotGrabDblClk, false},
    {&TFormPreference::ChkZoomToolDblClk, &CAppProfile::RotZoomDblClk, false},
    {&TFormPreference::ChkToolShift, &CAppProfile::UseToolShift, false},
    {&TFormPreference::ChkVerticalPopup, &CAppProfile::UseVertSlider, false},
    {&TFormPreference::ChkUseOldOptionView, &CAppProfile::UseOldOptionView, false},
    {&TFormPreference::ChkBrushGhost, &CAppProfile::BrushGhost, false},
    {&TFormPreference::ChkGhostCenter, &CAppProfile::ShowGhostCenter, false},
    {&TFormPreference::ChkDispScrollBar, &CAppProfile::showScrollBar, false},
    {&TFormPreference::ChkDispFullPath, &CAppProfile::titleFullpath, false},
    {&TFormPreference::ChkUseAutoScroll, &CAppProfile::useAutoScroll, false},
    {&TFormPreference::ChkForceDisp, &CAppProfile::ForceDispParam, false},
    {&TFormPreference::ChkPlayAntiOff, &CAppProfile::PlayAntiOff, false},
    {&TFormPreference::ChkSaveConfirm, &CAppProfile::silentFileIO, true},
    {&TFormPreference::ChkUseDateFilename, &CAppProfile::UseDateFileName, false},
    {&TFormPreference::ChkUseLastFile, &CAppProfile::UseLastFile, false},
};

// The value is that of the settings, not of the boxes: with false, the boxes of the two inverted
// rows come up ticked.
CAppProfile profileWith(bool value) {
    CAppProfile p;
    for (const CheckRow& r : kChecks) p.*r.field = value;
    return p;
}

// Goes through the real button, so the write back runs by the same path as for a user.
void ok(TFormPreference& f) {
    QTest::mouseClick(f.ButtonOK, Qt::LeftButton);
}

} // namespace

TEST(PreferencesDialog, EveryCheckBoxShowsItsSettingAndWritesItBack) {
    for (bool value : {false, true}) {
        // The dialog writes into this profile on OK, so the profile is declared first and outlives
        // it.
        CAppProfile p = profileWith(value);
        TFormPreference f(nullptr, p);
        for (const CheckRow& r : kChecks) {
            QCheckBox* box = f.*r.box;
            // For an inverted row, a setting of false gives false != true, a ticked box; for a
            // plain row it gives false != false, an empty one.
            EXPECT_EQ(box->isChecked(), value != r.inverted) << box->text().toStdString();
            // Toggled directly: a dependent box may be greyed by the one before.
            box->setChecked(!box->isChecked());
        }
        ok(f);
        // Each box was flipped once, so each setting must be the opposite of its start, inverted
        // or not: an inverted box that showed ticked for false is now empty and stores true.
        for (const CheckRow& r : kChecks) EXPECT_EQ(p.*r.field, !value) << (f.*r.box)->text().toStdString();
    }
}

TEST(PreferencesDialog, TheOtherControlsShowTheirSettingsAndWriteThemBack) {
    TempDir dir;
    const std::string cur = dir.file("pen.cur"), pmt = dir.file("b.pmt"), psh = dir.file("n.psh"),
                      qpl = dir.file("c.qpl"), qgs = dir.file("g.qgs"), qts = dir.file("t.qts");
    // The files have to exist, because a preset path that names no file is stored as an empty
    // string and the comparison after OK would fail.
    for (const std::string& s : {cur, pmt, psh, qpl, qgs, qts}) touch(s);
    CAppProfile p;
    p.mouseMBtnFunc = 3;
    p.undoMax = 57;
    p.ToolShiftStartTime = 400;
    p.DrawToolCursor = 1;
    p.OtherToolCursor = 0;
    p.gridSize = {16, 24};
    p.GridColor = 0xFF102030u; // opaque, R 0x10 G 0x20 B 0x30
    // A sum of flags: 1 is ChkAutoSize and 4 is ChkAutoSizeOnlyZoomOut, so 5 ticks these two and
    // leaves ChkAutoSizeOnlyEvent empty.
    p.EnbAutoSize = 5;
    // Flags again: 2 is ChkImageIOOtherPath alone; ChkPriorityFilePath would add 1.
    p.FileIODir = 2;
    p.PresetSaveAsQuit = 2;
    p.CursorFile = cur;
    p.brushFile = pmt;
    p.nibFile = psh;
    p.palFile = qpl;
    p.gradFile = qgs;
    p.toneFile = qts;
    p.UseLastFile = false;
    // Taken before the dialog exists, as OK writes into p itself.
    const Edited loaded = edited(p);

    TFormPreference f(nullptr, p);
    EXPECT_EQ(f.CmbMButtonProc->currentIndex(), 3);
    EXPECT_EQ(f.EdtUndo->text(), "57");
    EXPECT_EQ(f.EdtToolShiftStartTime->text(), "400");
    EXPECT_TRUE(f.RadDrawCursorP->isChecked());
    EXPECT_TRUE(f.RadOtherCursorT->isChecked());
    EXPECT_FALSE(f.EdtCursorPath->isEnabled()) << "the cursor file serves the standard cursor only";
    EXPECT_EQ(f.EdtGridX->text(), "16");
    EXPECT_EQ(f.EdtGridY->text(), "24");
    EXPECT_EQ(f.EdtGridOpaque->text(), "100");
    // The picker's colour carries no opacity, so the alpha is given as 0 here; the opacity of the
    // grid has its own field, checked just above.
    EXPECT_EQ(pickerColorToColor32(f.CelGrid->GetSelectColor(), 0).all, 0x00102030u);
    EXPECT_TRUE(f.ChkAutoSize->isChecked());
    EXPECT_FALSE(f.ChkAutoSizeOnlyEvent->isChecked());
    EXPECT_TRUE(f.ChkAutoSizeOnlyZoomOut->isChecked());
    EXPECT_FALSE(f.ChkPriorityFilePath->isChecked());
    EXPECT_TRUE(f.ChkImageIOOtherPath->isChecked());
    EXPECT_EQ(f.CmbSaveAsQuit->currentIndex(), 2);
    EXPECT_EQ(f.EdtCursorPath->text().toStdString(), cur);
    EXPECT_EQ(f.EdtOTS->text().toStdString(), qts);

    // OK without a change writes back what was loaded.
    ok(f);
    // The opacity makes the round trip too: alpha 255 is shown as 100 and saved as 255 again.
    EXPECT_EQ(edited(p), loaded);

    // A second dialog on the same profile, which therefore starts from what the first one wrote.
    TFormPreference g(nullptr, p);
    g.CmbMButtonProc->setCurrentIndex(10);
    typeInto(g.EdtUndo, "120");
    typeInto(g.EdtToolShiftStartTime, "1000");
    // The radio buttons and boxes are clicked, not set, so that their click handlers run as they
    // do for a user.
    g.RadDrawCursorS->click();
    g.RadOtherCursorE->click();
    typeInto(g.EdtGridX, "40");
    typeInto(g.EdtGridY, "8");
    typeInto(g.EdtGridOpaque, "10");
    // The arguments are blue, green, red, alpha: the saved colour has R 0x40 and B 0xC0. The alpha
    // of 255 given here is not what is saved; the opacity field decides that.
    g.CelGrid->SetSelectColor(color32ToPickerColor(color32(0xC0, 0x80, 0x40, 255)));
    // Takes the flag 1 out of 5. The remaining 4 is still saved, although the box it belongs to
    // depends on this one.
    g.ChkAutoSize->click();
    // Adds the flag 1 to the stored 2, which makes 3.
    g.ChkPriorityFilePath->click();
    g.CmbSaveAsQuit->setCurrentIndex(0);
    g.EdtCursorPath->clear();
    // No such file was created, so the stored path becomes empty instead of keeping the old one.
    g.EdtPMT->setText(QString::fromStdString(dir.file("missing.pmt")));
    ok(g);
    // Starts from the loaded record, so a setting that changed without being touched above would
    // show up as a difference. The palette, nib, gradient and tone files are such untouched ones.
    Edited want = loaded;
    want.mouseMBtnFunc = 10;
    want.undoMax = 120;
    want.ToolShiftStartTime = 1000;
    want.DrawToolCursor = 0;
    want.OtherToolCursor = 1;
    want.gridSize = {40, 8};
    want.GridColor = 0x1A4080C0u; // alpha 26 (10 %), R 0x40 G 0x80 B 0xC0
    want.EnbAutoSize = 4;
    want.FileIODir = 3;
    want.PresetSaveAsQuit = 0;
    want.CursorFile = "";
    want.brushFile = "";
    EXPECT_EQ(edited(p), want);
}

TEST(PreferencesDialog, CancelLeavesTheSettingsAsTheyWere) {
    CAppProfile p;
    p.undoMax = 33;
    const Edited before = edited(p);
    TFormPreference f(nullptr, p);
    typeInto(f.EdtUndo, "99");
    f.ChkDispScrollBar->click();
    // Resets the controls as well, to show that even the defaults do not reach the profile without
    // OK.
    f.BtnInitializeClick();
    QTest::mouseClick(f.ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(f.result(), mrCancelResult);
    EXPECT_EQ(edited(p), before);
    // Checked apart because the scroll bar setting is a check box setting and not a member of
    // Edited.
    EXPECT_FALSE(p.showScrollBar);
}

TEST(PreferencesDialog, PresetPathsTakeTheKindsExtensionWhenTheirOwnIsNotRead) {
    TempDir dir;
    touch(dir.file("my.qpl"));
    touch(dir.file("swatch.aco"));
    touch(dir.file("brush.pmt"));
    // An extension that the kind reads is kept; another one, or none, is replaced by the kind's
    // own. Then the file must exist, or the result is empty. So "my.dat" becomes "my.qpl" and is
    // found, "other.dat" becomes "other.qpl" and is not, and "swatch.aco" stays because palettes
    // read it. The same "my.qpl" taken as a pen method looks for "my.pmt" and ends up empty.
    struct Case {
        std::string typed;
        TOpenFilterType kind;
        std::string stored;
    } cases[] = {
        {dir.file("my.dat"), ofColorPalettesR, dir.file("my.qpl")},
        {dir.file("my"), ofColorPalettesR, dir.file("my.qpl")},
        {dir.file("other.dat"), ofColorPalettesR, ""},
        {dir.file("swatch.aco"), ofColorPalettesR, dir.file("swatch.aco")},
        {dir.file("my.qpl"), ofPenMethodsR, ""},
        {dir.file("brush.PMT"), ofPenMethodsR, ""}, // accepted, but no such file
        {dir.file("brush.txt"), ofPenMethodsR, dir.file("brush.pmt")},
        {"", ofColorPalettesR, ""},
    };
    for (const Case& c : cases) {
        // A value that no case expects, so that an empty result is seen to be written and not
        // merely left over.
        std::string stored = "before";
        normalisePresetPath(stored, c.typed, c.kind);
        EXPECT_EQ(stored, c.stored) << c.typed;
    }

    // Through the dialog: the palette typed as ".dat" is stored as ".qpl".
    CAppProfile p;
    TFormPreference f(nullptr, p);
    // The field keeps the text as typed; the path is put right on OK.
    f.EdtOPL->setText(QString::fromStdString(dir.file("my.dat")));
    ok(f);
    EXPECT_EQ(p.palFile, dir.file("my.qpl"));
}

TEST(PreferencesDialog, GridOpacityOfAColourWithoutAlphaOpensAtHalf) {
    // The alpha is shown as a whole percent and saved from that percent: 0x80 is 50.2 %, shown as
    // 50, and 50 % is 127.5, saved as 128. An alpha of 3 is 1.2 %, shown as 1, and 2.55 is saved
    // as 3. An alpha of 0 counts as not set and opens at 50, so OK without a change stores 128 for
    // it.
    struct Case {
        uint32_t stored;
        const char* shown;
        uint32_t savedAlpha;
    } cases[] = {
        {0x00FF0000u, "50", 128}, {0x80FF0000u, "50", 128}, {0xFF000000u, "100", 255}, {0x03000000u, "1", 3}};
    for (const Case& c : cases) {
        CAppProfile p;
        p.GridColor = c.stored;
        TFormPreference f(nullptr, p);
        EXPECT_EQ(f.EdtGridOpaque->text().toStdString(), c.shown) << std::hex << c.stored;
        ok(f);
        EXPECT_EQ(p.GridColor >> 24, c.savedAlpha) << std::hex << c.stored;
        // The three colour bytes must come through untouched while the alpha is worked out anew.
        EXPECT_EQ(p.GridColor & 0xFFFFFFu, c.stored & 0xFFFFFFu);
    }
}

TEST(PreferencesDialog, TheLastFilesAtExitDisableThePresetPathsYetSaveThem) {
    TempDir dir;
    touch(dir.file("t.qts"));
    CAppProfile p;
    p.UseLastFile = false;
    TFormPreference f(nullptr, p);
    f.LstPage->setCurrentRow(5);
    EXPECT_TRUE(f.EdtOTS->isEnabled());
    // The path is entered while the field is still enabled, then the switch greys it: the case
    // under test is a disabled field that still holds a text.
    f.EdtOTS->setText(QString::fromStdString(dir.file("t.qts")));
    f.ChkUseLastFile->click();
    // Both the fields and their browse buttons have to go grey, or a path could still be picked
    // with the button.
    for (QLineEdit* e : {f.EdtPMT, f.EdtPSH, f.EdtOPL, f.EdtOGS, f.EdtOTS}) EXPECT_FALSE(e->isEnabled());
    for (QPushButton* b : {f.BtnPMT, f.BtnPSH, f.BtnOPL, f.BtnOGS, f.BtnOTS}) EXPECT_FALSE(b->isEnabled());
    ok(f);
    EXPECT_TRUE(p.UseLastFile);
    // A disabled field is still read on OK, so the paths are there again when the switch is turned
    // off later.
    EXPECT_EQ(p.toneFile, dir.file("t.qts"));
}

TEST(PreferencesDialog, DependentControlsFollowTheirSwitch) {
    CAppProfile p;
    // With no flag set the main box is empty, so the two boxes under it start out grey and the
    // click has something to change.
    p.EnbAutoSize = 0;
    p.BrushGhost = false;
    // The value 0 is the standard cursor, the one that uses the cursor file, so the path controls
    // start out enabled.
    p.DrawToolCursor = 0;
    TFormPreference f(nullptr, p);
    EXPECT_FALSE(f.ChkAutoSizeOnlyEvent->isEnabled());
    EXPECT_FALSE(f.ChkAutoSizeOnlyZoomOut->isEnabled());
    f.ChkAutoSize->click();
    EXPECT_TRUE(f.ChkAutoSizeOnlyEvent->isEnabled());
    EXPECT_TRUE(f.ChkAutoSizeOnlyZoomOut->isEnabled());
    EXPECT_FALSE(f.ChkGhostCenter->isEnabled());
    f.ChkBrushGhost->click();
    EXPECT_TRUE(f.ChkGhostCenter->isEnabled());
    EXPECT_TRUE(f.BtnCursorPath->isEnabled());
    f.RadDrawCursorP->click();
    EXPECT_FALSE(f.BtnCursorPath->isEnabled());
    EXPECT_FALSE(f.EdtCursorPath->isEnabled());

    // The list shows one page at a time.
    for (int page = 0; page < 6; ++page) {
        f.LstPage->setCurrentRow(page);
        // The dialog itself is never shown here, so isVisible would be false for each page.
        // isVisibleTo asks whether the page would show if the dialog did.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(f.GrpPage[i]->isVisibleTo(&f), i == page) << page << " " << i;
    }
}

TEST(PreferencesDialog, TrackbarsAndNumbersMoveTogether) {
    CAppProfile p;
    // The two ends of the grid range, 2 and 500, which the bar maps to 0 and 1.
    p.gridSize = {2, 500};
    p.undoMax = 1;
    TFormPreference f(nullptr, p);
    EXPECT_FLOAT_EQ(f.TrkGridX->GetPosition(), 0.0f);
    EXPECT_FLOAT_EQ(f.TrkGridY->GetPosition(), 1.0f);
    EXPECT_FLOAT_EQ(f.TrkUndo->GetPosition(), 0.0f);
    // Halfway through the range: (251 - 2) / (500 - 2) is 249 / 498, a position of 0.5.
    f.NumGridX.setValue(251);
    EXPECT_FLOAT_EQ(f.TrkGridX->GetPosition(), 0.5f);
    // The other direction: moving the bar rewrites the number and its text.
    f.TrkGridOpaque->SetPosition(1.0f);
    EXPECT_EQ(f.EdtGridOpaque->text(), "100");
    f.TrkUndo->SetPosition(1.0f);
    // The undo count runs from 1 to 200, so the far end of its bar is 200.
    EXPECT_EQ(f.EdtUndo->text(), "200");
}

TEST(PreferencesDialog, InitialiseSetsTheDefaultsAndWritesOnlyOnOk) {
    // The values set from here on differ from the defaults, so that a default which is not applied
    // shows up in the comparison.
    CAppProfile p = profileWith(false);
    p.undoMax = 5;
    p.gridSize = {9, 9};
    p.GridColor = 0xFF0000FFu;
    p.PresetSaveAsQuit = 0;
    p.FileIODir = 2;
    p.mouseMBtnFunc = 4;
    p.DrawToolCursor = 1;
    p.OtherToolCursor = 1;
    p.ToolShiftStartTime = 9;
    p.EnbAutoSize = 7;
    const Edited before = edited(p);
    TFormPreference f(nullptr, p);
    QTest::mouseClick(f.BtnInitialize, Qt::LeftButton);
    EXPECT_EQ(edited(p), before) << "nothing is written until OK";
    ok(f);
    // The file paths are not changed below, so the reset must leave them as they were.
    Edited want = before;
    want.mouseMBtnFunc = 0;
    want.undoMax = 100;
    want.ToolShiftStartTime = 250;
    want.DrawToolCursor = 0;
    want.OtherToolCursor = 0;
    want.gridSize = {32, 32};
    want.GridColor = 0x80000000u; // black at 50 %
    want.EnbAutoSize = 0;
    want.FileIODir = 1;
    want.PresetSaveAsQuit = 1;
    EXPECT_EQ(edited(p), want);
    // One value for each row of kChecks, in the same order. They are the settings and not the box
    // states: the third and the twentieth belong to the inverted rows, so true there means an
    // empty box.
    const bool checked[] = {true,  true, true,  false, true,  false, false, true,  true, true,  true,
                            false, true, false, true,  false, true,  false, false, true, false, true};
    // Stops the build when a row is added to one list and not to the other. It cannot notice a
    // changed order.
    static_assert(std::size(checked) == std::size(kChecks));
    for (size_t i = 0; i < std::size(kChecks); ++i) {
        // The settings behind the default box states (two boxes show the
        // opposite of their setting).
        EXPECT_EQ(p.*kChecks[i].field, checked[i]) << (f.*kChecks[i].box)->text().toStdString();
    }
}

// Not a check: pictures of every page for a person to look at (ZUL_SHOT_DIR).
TEST(PreferencesDialog, Picture) {
    const char* shots = std::getenv("ZUL_SHOT_DIR");
    // Without the folder in the environment the test counts as skipped, so a normal run writes no
    // files.
    if (!shots) GTEST_SKIP() << "not a check: a picture for a person to look at";
    CAppProfile p;
    p.gridSize = {32, 32};
    p.undoMax = 100;
    p.GridColor = 0x80000000u;
    TFormPreference f(nullptr, p);
    f.show();
    // The window has to be on the screen before it is grabbed; where no window can be exposed the
    // test fails here.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    for (int page = 0; page < 6; ++page) {
        f.LstPage->setCurrentRow(page);
        // Pages count from 0 and files from 1: the first page goes to preferences1.png, the last
        // to preferences6.png.
        f.grab().save(QString(shots) + QString("/preferences%1.png").arg(page + 1));
    }
}
