// The new-document dialog driven by typed keys and clicks on the offscreen
// platform: the preset matching, the orientation, the unit switch, the user
// presets and their way through the settings.
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/newPaperDlg.h"
#include "controls/NumEdit.h"
#include "support/TempDir.h"

namespace {

// Each test gets its own profile, with every user preset alike and the clipboard empty, since a
// picture on the clipboard would make the dialog open on custom with that picture's size.
struct NewPaper : ::testing::Test {
    CAppProfile profile;
    void SetUp() override {
        QApplication::clipboard()->clear();
        for (TPaperSizePreset& p : profile.paperSizeTbl) p = {utpixel, 72, 640, 480, true};
    }
    static void type(TCustomNumEdit* e, const char* text) {
        // With the old text selected, the first key typed replaces it; the rest follow one by one,
        // so the dialog reacts to each partial number too.
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    static std::string caption(const TFormNew& f) { return f.GrpSize->title().toStdString(); }
};

TEST_F(NewPaper, OpensOnUserPresetOneWithItsStoredValues) {
    profile.paperSizeTbl[0] = {utmm, 150, 100, 50, false};
    TFormNew f(nullptr, profile);
    EXPECT_EQ(f.selectedType(), dstUser1);
    EXPECT_EQ(f.CmbWidth->currentIndex(), utmm);
    EXPECT_EQ(f.CmbHeight->currentIndex(), utmm);
    EXPECT_EQ(f.EdtWidth->text(), "100");
    EXPECT_EQ(f.EdtHeight->text(), "50");
    EXPECT_EQ(f.EdtResolution->text(), "150");
    EXPECT_TRUE(f.RadWhite->isChecked());
    EXPECT_FALSE(f.RadVertical->isEnabled()) << "orientation is for fixed presets only";
    // 100 mm and 50 mm at 150 dpi: 590.55 and 295.28 pixels.
    EXPECT_EQ(caption(f), "画像サイズ ( 591 × 295 px )");
}

// Matching goes by physical size for paper: 2480 pixels at 300 dpi are 209.97 mm and 3508 are
// 297.01 mm, near enough to A4's 210 x 297. The second case has the same sheet on its side at 150
// dpi. The last one shows that 513 x 512 is taken for no preset.
TEST_F(NewPaper, TypedSizesSelectTheMatchingPreset) {
    struct Case {
        const char *dpi, *w, *h;
        TDocumentSizeType type;
        bool portrait;
    } cases[] = {
        {"300", "2480", "3508", dstA4, true}, // by physical size, whatever the resolution
        {"150", "1754", "1240", dstA4, false},
        {"350", "640", "480", dstVGA, false}, // a pixel preset at any resolution
        {"96", "513", "512", dstCustom, false},
    };
    for (const Case& c : cases) {
        TFormNew f(nullptr, profile);
        // The dialog opens on user preset 1, and typing there would edit that preset in the
        // profile all the cases share; custom keeps them apart.
        f.selectType(dstCustom);
        // The resolution goes in before the lengths, so that the pixel figures are weighed at the
        // case's own dpi.
        type(f.EdtResolution, c.dpi);
        type(f.EdtWidth, c.w);
        type(f.EdtHeight, c.h);
        EXPECT_EQ(f.selectedType(), c.type) << c.w << " x " << c.h;
        EXPECT_EQ(f.RadVertical->isEnabled(), c.type != dstCustom);
        if (c.type != dstCustom) {
            EXPECT_EQ(f.RadVertical->isChecked(), c.portrait) << c.w << " x " << c.h;
        }
        TNewPaperParams out;
        f.readParams(out);
        EXPECT_EQ(out.width, atoi(c.w));
        EXPECT_EQ(out.height, atoi(c.h));
        EXPECT_EQ(out.resolution, atoi(c.dpi));
    }
}

// A4 first comes up lying, 297 wide; the portrait button swaps the sides. At the 150 dpi shown,
// 210 mm give 1240.16 pixels and 297 mm give 1753.94, rounded to 1240 x 1754.
TEST_F(NewPaper, PortraitA4AndBackToItAfterCustom) {
    TFormNew f(nullptr, profile);
    f.selectType(dstA4);
    EXPECT_TRUE(f.RadVertical->isEnabled());
    EXPECT_EQ(f.EdtWidth->text(), "297");
    // The click is aimed at the button's left end because a radio button answers only on its mark
    // and label, and the middle of a wide one may lie beyond both.
    QTest::mouseClick(f.RadVertical, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(f.RadVertical->isChecked());
    EXPECT_EQ(f.EdtWidth->text(), "210");
    EXPECT_EQ(f.EdtHeight->text(), "297");
    EXPECT_EQ(f.CmbWidth->currentIndex(), utmm);
    EXPECT_EQ(f.EdtResolution->text(), "150");
    EXPECT_EQ(caption(f), "画像サイズ ( 1240 × 1754 px )");
    TNewPaperParams out;
    f.readParams(out);
    EXPECT_EQ(out.width, 1240);
    EXPECT_EQ(out.height, 1754);

    // A width that fits no preset turns the list to custom; choosing A4
    // again applies A4 again.
    type(f.EdtWidth, "100");
    EXPECT_EQ(f.selectedType(), dstCustom);
    EXPECT_FALSE(f.RadVertical->isEnabled());
    f.selectType(dstA4);
    EXPECT_EQ(f.selectedType(), dstA4);
    EXPECT_EQ(f.EdtWidth->text(), "210");
    EXPECT_EQ(f.EdtHeight->text(), "297");
}

// 100 mm show as 3.93701 inches, a rounded figure, yet the way back must give 10 cm and 100 mm
// without stray digits. The switches use the two unit boxes in turn, as either one has to move
// both sides.
TEST_F(NewPaper, SwitchingUnitsBackShowsTheFigureFirstTyped) {
    TFormNew f(nullptr, profile);
    f.selectType(dstCustom);
    f.CmbWidth->setCurrentIndex(utmm);
    EXPECT_EQ(f.CmbHeight->currentIndex(), utmm) << "both sides show one unit";
    type(f.EdtResolution, "150");
    type(f.EdtWidth, "100");
    type(f.EdtHeight, "80");
    f.CmbHeight->setCurrentIndex(utinch);
    EXPECT_EQ(f.CmbWidth->currentIndex(), utinch);
    EXPECT_EQ(f.EdtWidth->text(), "3.93701");
    f.CmbWidth->setCurrentIndex(utcm);
    EXPECT_EQ(f.EdtWidth->text(), "10");
    f.CmbWidth->setCurrentIndex(utmm);
    EXPECT_EQ(f.EdtWidth->text(), "100");
    EXPECT_EQ(f.EdtHeight->text(), "80");
    // Pixels are whole: 590.55 and 472.44 become 591 and 472.
    f.CmbWidth->setCurrentIndex(utpixel);
    EXPECT_EQ(f.EdtWidth->text(), "591");
    EXPECT_EQ(caption(f), "画像サイズ ( 591 × 472 px )");
}

// At 300 dpi, 9000 pixels are 762 mm or 30 inches. The 7000 side has no short form, 592.667 mm or
// 23.3333 inches, so it shows whether the rounded figure still leads back to the same pixel count.
// Each pass starts from the unit the last one left.
TEST_F(NewPaper, ALargeDocumentKeepsItsResolutionThroughUnitChanges) {
    TFormNew f(nullptr, profile);
    f.selectType(dstCustom);
    type(f.EdtResolution, "300");
    type(f.EdtWidth, "9000");
    type(f.EdtHeight, "7000");
    for (int unit : {utmm, utinch, utcm, utpixel}) {
        f.CmbWidth->setCurrentIndex(unit);
        EXPECT_EQ(f.EdtResolution->text(), "300") << unit;
        TNewPaperParams out;
        f.readParams(out);
        EXPECT_EQ(out.width, 9000) << unit;
        EXPECT_EQ(out.height, 7000) << unit;
    }
}

// The resolution range is worked out from the lengths once they are in the
// new unit: read in the old unit, 640 pixels would pass for 640 mm, whose
// range ends at 72 dpi, and the resolution could not be raised any more.
TEST_F(NewPaper, AfterAUnitChangeTheResolutionCanStillBeRaised) {
    TFormNew f(nullptr, profile);
    f.selectType(dstCustom);
    type(f.EdtWidth, "640");
    type(f.EdtHeight, "480");
    f.CmbWidth->setCurrentIndex(utcm);
    // 640 pixels / 72 dpi x 2.54 = 22.5778 cm. At 200 dpi that length makes 1777.8 pixels, hence
    // the 1778 below.
    EXPECT_EQ(f.EdtWidth->text(), "22.5778");
    EXPECT_FLOAT_EQ(f.NumResolution.ValueMax(), 600);
    type(f.EdtResolution, "200");
    EXPECT_EQ(f.EdtResolution->text(), "200");
    TNewPaperParams out;
    f.readParams(out);
    EXPECT_EQ(out.resolution, 200);
    EXPECT_EQ(out.width, 1778) << "22.58 cm at 200 dpi";
}

// The list has user presets at 2 to 6, a separator at 7 and fixed sizes from 8 on. Choosing 7 from
// above or below must land on the next real entry in the same direction, or the arrow keys could
// not get past it.
TEST_F(NewPaper, SeparatorsAreSteppedOverInTheDirectionOfTravel) {
    TFormNew f(nullptr, profile);
    ASSERT_EQ(f.CmbType->currentIndex(), 2); // user 1
    f.CmbType->setCurrentIndex(7);           // the separator after the users
    EXPECT_EQ(f.CmbType->currentIndex(), 8);
    EXPECT_EQ(f.selectedType(), dstQVGA);
    EXPECT_EQ(f.EdtWidth->text(), "320");
    // Now the separator is reached from 8, so the step goes down to 6.
    f.CmbType->setCurrentIndex(7);
    EXPECT_EQ(f.CmbType->currentIndex(), 6);
    EXPECT_EQ(f.selectedType(), dstUser5);
}

// Edits to a user preset belong to the settings and not to the document being made, so cancelling
// the dialog does not take them back. The inner block destroys the dialog before the profile is
// looked at.
TEST_F(NewPaper, UserPresetChangesReachTheSettingsEvenOnCancel) {
    {
        TFormNew f(nullptr, profile);
        f.selectType(dstUser2);
        f.CmbWidth->setCurrentIndex(utcm);
        type(f.EdtResolution, "200");
        type(f.EdtWidth, "12.5");
        QTest::mouseClick(f.RadWhite, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(f.ButtonCancel, Qt::LeftButton);
    }
    const TPaperSizePreset& p = profile.paperSizeTbl[1];
    EXPECT_EQ(p.unit, utcm);
    EXPECT_EQ(p.dpi, 200);
    EXPECT_FLOAT_EQ(p.width, 12.5f);
    // The height was shown in centimetres at 72 dpi before the resolution
    // changed; a physical length stays as shown.
    EXPECT_FLOAT_EQ(p.height, convertUnit(utpixel, utcm, 480, 72));
    EXPECT_FALSE(p.transparent);
    EXPECT_EQ(profile.paperSizeTbl[0], (TPaperSizePreset{utpixel, 72, 640, 480, true}))
        << "unselected: as it was";

    // Through the settings store and into a new dialog.
    TempDir dir;
    TRegistryStore store(dir.file("settings.ini"));
    ASSERT_TRUE(profile.writePaper(store));
    ASSERT_TRUE(store.save());
    // A second store object reads the file, so the values compared have really been through the
    // disk and not just through the first store's memory.
    TRegistryStore again(dir.file("settings.ini"));
    ASSERT_TRUE(again.load());
    CAppProfile loaded;
    ASSERT_TRUE(loaded.readPaper(again));
    EXPECT_EQ(loaded.paperSizeTbl[1], p);
    TFormNew f(nullptr, loaded);
    f.selectType(dstUser2);
    EXPECT_EQ(f.CmbWidth->currentIndex(), utcm);
    EXPECT_EQ(f.EdtWidth->text(), "12.5");
    EXPECT_EQ(f.EdtResolution->text(), "200");
    EXPECT_TRUE(f.RadWhite->isChecked());
}

// The stored numbers are kept where they can be: 300 stays 300 and is read as pixels, while 5000
// dpi is cut to the upper limit of 600.
TEST_F(NewPaper, AStoredPresetWithAnUnknownUnitReadsAsPixels) {
    profile.paperSizeTbl[0] = {utpercent, 5000, 300, 200, false};
    TFormNew f(nullptr, profile);
    EXPECT_EQ(f.CmbWidth->currentIndex(), utpixel);
    EXPECT_EQ(f.EdtWidth->text(), "300");
    EXPECT_EQ(f.EdtResolution->text(), "600");
}

TEST_F(NewPaper, FileNameRefusesCharactersNoFileNameHolds) {
    TFormNew f(nullptr, profile);
    f.EdtFileName->clear();
    // In the typed text each of the nine refused characters stands between two letters, so a key
    // that was refused must not swallow its neighbours. The doubled backslash and the escaped
    // quote are one character each.
    QTest::keyClicks(f.EdtFileName, "a\\b/c:d*e?f\"g<h>i|j");
    EXPECT_EQ(f.EdtFileName->text(), "abcdefghij");
}

TEST_F(NewPaper, AClipboardPictureProposesItsSize) {
    QImage img(300, 200, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QApplication::clipboard()->setImage(img);
    TFormNew f(nullptr, profile);
    // Cleared once the dialog is built, so the size seen below was taken during construction; it
    // also leaves nothing behind for later tests.
    QApplication::clipboard()->clear();
    EXPECT_EQ(f.selectedType(), dstCustom);
    EXPECT_EQ(f.EdtWidth->text(), "300");
    EXPECT_EQ(f.EdtHeight->text(), "200");
    EXPECT_EQ(caption(f), "画像サイズ ( 300 × 200 px )");
}

TEST_F(NewPaper, ShowDialogReturnsWhatWasChosen) {
    // showNewDocumentDialog takes no profile and works on the application's own, so the fixture's
    // profile is no help here: the global presets are set aside and copied back at the end.
    CAppProfile& global = appProfile();
    TPaperSizePreset saved[kPaperPresetCount];
    std::copy(std::begin(global.paperSizeTbl), std::end(global.paperSizeTbl), saved);
    global.paperSizeTbl[0] = {utpixel, 72, 640, 480, true};

    TNewPaperParams params;
    params.fileName = "名称未設定 1";
    // The call below blocks in the dialog's own event loop, so the user's part is queued
    // beforehand and runs once that loop turns. The dialog is found as the active modal widget.
    QTimer::singleShot(0, [] {
        auto* f = dynamic_cast<TFormNew*>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->EdtFileName->text().toStdString(), "名称未設定 1");
        f->selectType(dstVGA);
        f->EdtFileName->setText("sketch");
        QTest::mouseClick(f->ButtonOK, Qt::LeftButton);
    });
    ASSERT_TRUE(showNewDocumentDialog(params));
    EXPECT_EQ(params.fileName, "sketch");
    EXPECT_EQ(params.width, 640);
    EXPECT_EQ(params.height, 480);
    // The 72 dpi come from user preset 1 as well; VGA fixes only the pixel size.
    EXPECT_EQ(params.resolution, 72);
    EXPECT_TRUE(params.transparent) << "user preset 1's background stays with the form";

    // Closing the window counts as cancelling: the call returns false and the width passed in is
    // still there.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    TNewPaperParams cancelled = params;
    EXPECT_FALSE(showNewDocumentDialog(cancelled));
    EXPECT_EQ(cancelled.width, 640);
    std::copy(std::begin(saved), std::end(saved), global.paperSizeTbl);
}

// Not a check: a picture of the dialog for a person to look at
// (ZUL_SHOT_DIR names the folder).
TEST_F(NewPaper, Picture) {
    const char* dir = std::getenv("ZUL_SHOT_DIR");
    if (!dir) GTEST_SKIP();
    TFormNew f(nullptr, profile);
    f.selectType(dstA4);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.grab().save(QString(dir) + "/newPaper.png");
    f.CmbType->showPopup();
    QTest::qWait(50);
    // The open list is a top-level window of its own and does not appear in a grab of the form, so
    // it is saved separately.
    if (QWidget* popup = f.CmbType->view()->window()) popup->grab().save(QString(dir) + "/newPaperList.png");
    f.CmbType->hidePopup();
}

} // namespace
