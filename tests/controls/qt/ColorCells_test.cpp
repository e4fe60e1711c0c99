// Colour cells and the colour picker dialog through synthesised input; the
// dialog is answered by code, never by a modal loop.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

#include "controls/Appearance.h"
#include "controls/ColPicks.h"
#include "controls/ColorCells.h"
#include "controls/ColorPickerDlg.h"
#include "controls/NumEdit.h"

namespace {

TColorPickerValue rgb(float r, float g, float b) {
    return rgbToPickerColor({r, g, b});
}

TEST(PickerColorCell, PartsAndPicture) {
    TPickerColorCell cell;
    cell.resize(40, 30);
    // Both halves exist while the initial colour is drawn. The 2-pixel frame belongs to neither,
    // so y = 1 and x = 39 are non-client.
    cell.setDrawInitialColor(true);
    EXPECT_EQ(cell.GetPartFromPoint({20, 14}), pccInitialColor);
    EXPECT_EQ(cell.GetPartFromPoint({20, 15}), pccSelectColor);
    EXPECT_EQ(cell.GetPartFromPoint({20, 1}), pccNonClient);
    EXPECT_EQ(cell.GetPartFromPoint({39, 20}), pccNonClient);

    cell.SetInitialColor(rgb(1, 0, 0));
    cell.SetSelectColor(rgb(0, 0, 1));
    // d = (30 - 4) / 2 = 13: rows 2..14 initial, 15..27 selected.
    const TMemoryGraphic& img = cell.Image();
    EXPECT_EQ(img.Seek(20, 2)->all, 0xFFFF0000u);
    EXPECT_EQ(img.Seek(20, 14)->all, 0xFFFF0000u);
    EXPECT_EQ(img.Seek(20, 15)->all, 0xFF0000FFu);
    EXPECT_EQ(img.Seek(20, 27)->all, 0xFF0000FFu);
    // The frame is two lines of one pixel: the shadow outermost, the window frame colour inside
    // it.
    EXPECT_EQ(img.Seek(20, 1)->all, clWindowFrame32.all);
    EXPECT_EQ(img.Seek(0, 0)->all, clBtnShadow32.all);

    // Disabled: every pixel mixed with the button face at its alpha.
    const TColor32 before = *img.Seek(20, 20);
    // before is a copy of the pixel, so it keeps the enabled colour when the picture is drawn
    // again.
    cell.setEnabled(false);
    const TColor32 grey = *cell.Image().Seek(20, 20);
    // The mix starts from the enabled pixel: here red starts at 0 and blue at 255, and both move
    // towards the button face by the same factor a.
    const float a = alphaFactor(clBtnFaceTwoThirds32.A);
    EXPECT_EQ(grey.R, lerpChannel(before.R, clBtnFaceTwoThirds32.R, a));
    EXPECT_EQ(grey.B, lerpChannel(before.B, clBtnFaceTwoThirds32.B, a));
}

TEST(PickerColorCell, ClickOpensTheDialogOnlyWhenAsked) {
    TPickerColorCell cell;
    cell.resize(40, 30);
    cell.SetSelectColor(rgb(0, 0, 1));
    int opened = 0, downs = 0, changes = 0;
    cell.OnMouseDown = [&](TCustomColorCell&, QPoint) { ++downs; };
    cell.OnChange = [&](TCustomColorCell&) { ++changes; };
    // While answer is in scope, a dialog that would open is handed to this function instead, and
    // the returned value counts as the button pressed. Picking green makes an accepted answer
    // differ from the blue set above.
    TScopedColorPickerAnswer answer([&](TColorPickerForm& f) {
        ++opened;
        f.SetColor(rgb(0, 1, 0));
        return mrOK;
    });
    cell.setCallPickerDialog(false);
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(opened, 0);
    // The press is reported even when the dialog is switched off.
    EXPECT_EQ(downs, 1);
    cell.setCallPickerDialog(true);
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(1, 1)); // the frame
    EXPECT_EQ(opened, 0);
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(cell.GetSelectColor().rgb.g, 1.0f);
    // Three clicks give one change, the one from the accepted dialog; the colour set at the start
    // came before OnChange was assigned.
    EXPECT_EQ(changes, 1);
}

// Starts with a red foreground and leaves the background at its default white. The callbacks are
// assigned after the colour is set, so both counters begin at 0. In this 30 x 30 cell (5, 5) hits
// the foreground, (25, 25) the background and (25, 5) the exchange corner.
struct Twin : ::testing::Test {
    TTwinColorCell cell;
    int changes = 0, partChanges = 0;
    void SetUp() override {
        cell.resize(30, 30);
        cell.setForegroundColor(rgb(1, 0, 0));
        cell.OnChange = [this](TCustomColorCell&) { ++changes; };
        cell.OnActivePartChange = [this](TTwinColorCell&) { ++partChanges; };
    }
};

TEST_F(Twin, SmallCellHasNoArrowButStillExchanges) {
    // The exchange corner of a 30 x 30 cell keeps the button face.
    for (int y = 0; y < 10; ++y)
        for (int x = 20; x < 30; ++x)
            ASSERT_EQ(cell.Image().Seek(x, y)->all, clBtnFace32.all) << x << "," << y;
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(25, 5));
    // Green tells the two colours apart: it is 1 in white and 0 in red, so these values show that
    // they changed places.
    EXPECT_EQ(cell.ForegroundColor().rgb.g, 1.0f);
    EXPECT_EQ(cell.BackgroundColor().rgb.g, 0.0f);
    // Both colours move, but the exchange is reported as one change.
    EXPECT_EQ(changes, 1);

    // A larger cell draws the arrow there.
    TTwinColorCell big;
    big.resize(40, 40);
    int drawn = 0;
    for (int y = 0; y < 11; ++y)
        for (int x = 29; x < 40; ++x) drawn += big.Image().Seek(x, y)->all != clBtnFace32.all;
    EXPECT_GT(drawn, 0);
}

TEST_F(Twin, BackgroundClickActivatesOnce) {
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(25, 25));
    EXPECT_EQ(cell.ActivePart(), tccBackgroundColor);
    EXPECT_EQ(partChanges, 1);
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(25, 25));
    // Clicking the part that is already active must not report it again.
    EXPECT_EQ(partChanges, 1);
    // Its frame shows it active.
    EXPECT_EQ(cell.Image().Seek(29, 29)->all & 0xFFFFFF, clHighlight32.all & 0xFFFFFF);
}

TEST_F(Twin, DoubleClickOnTheInactiveSwatchActivatesItThenOpensTheDialog) {
    std::vector<TTwinColorCellPart> seen;
    TScopedColorPickerAnswer answer([&](TColorPickerForm& f) {
        // Recording the active part at the moment the dialog opens proves the order: the
        // activation has to come first, or the foreground would be seen here.
        seen.push_back(cell.ActivePart());
        EXPECT_EQ(f.GetColor().rgb.g, 1.0f) << "opened on the background's white";
        f.SetColor(rgb(0, 0, 0.5f));
        return mrOK;
    });
    // A real double click arrives as a press, a release, then the double click.
    auto doubleClick = [&](QPoint p) {
        QTest::mouseClick(&cell, Qt::LeftButton, {}, p);
        QTest::mouseDClick(&cell, Qt::LeftButton, {}, p);
        QTest::mouseRelease(&cell, Qt::LeftButton, {}, p);
    };
    doubleClick(QPoint(25, 25));
    EXPECT_EQ(partChanges, 1);
    // Stops the test here if the dialog did not open exactly once, since seen[0] is read next.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], tccBackgroundColor);
    EXPECT_EQ(cell.BackgroundColor().rgb.b, 0.5f);
    EXPECT_EQ(cell.ForegroundColor().rgb.r, 1.0f);

    // On the exchange corner a double click exchanges once and opens nothing.
    const TColorPickerValue fg = cell.ForegroundColor();
    doubleClick(QPoint(25, 5));
    EXPECT_EQ(seen.size(), 1u);
    // An exchange on the first press and another on the double click would cancel out, leaving the
    // background as it was. Finding the old foreground there rules that out.
    EXPECT_EQ(comparePickerValues(cell.BackgroundColor(), fg), 0);
}

TEST_F(Twin, ForegroundPickupShowsWithoutCommitting) {
    // From here until EndPickupForeground a new foreground is held apart from the committed one.
    // ForegroundColor() and the picture give the held green, while the red underneath still takes
    // part in an exchange.
    cell.StartPickupForeground();
    cell.setForegroundColor(rgb(0, 1, 0));
    EXPECT_EQ(cell.ForegroundColor().rgb.g, 1.0f);
    EXPECT_EQ(cell.Image().Seek(5, 5)->all, 0xFF00FF00u) << "the swatch shows the pick-up";
    cell.ExchangeColors(); // the committed red and white swap
    EXPECT_EQ(cell.ForegroundColor().rgb.g, 1.0f);
    EXPECT_EQ(cell.BackgroundColor().rgb.r, 1.0f);
    // Green 0 shows that the committed red arrived here and not the picked-up green.
    EXPECT_EQ(cell.BackgroundColor().rgb.g, 0.0f);
    // Clears what came before, so the next count belongs to ending the pick-up.
    changes = 0;
    cell.EndPickupForeground();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(cell.Status(), 0u);
    EXPECT_EQ(cell.ForegroundColor().rgb.g, 1.0f);
    // The exchange had made the committed foreground white, which also has green 1. Red 0 is what
    // proves that the pick-up replaced it.
    EXPECT_EQ(cell.ForegroundColor().rgb.r, 0.0f);
}

TEST_F(Twin, SelectColorsAndActivation) {
    cell.setActivePart(tccBackgroundColor);
    // The colour goes to the active part: hue 0 at full saturation and value 0.5 is a red of 0.5
    // in the background, and the foreground keeps its 1.0.
    cell.SetSelectColors(0, 1, 0.5f, cpHSV);
    EXPECT_EQ(cell.BackgroundColor().rgb.r, 0.5f);
    EXPECT_EQ(cell.ForegroundColor().rgb.r, 1.0f);
    cell.setActivate(false);
    EXPECT_EQ(cell.ActivePart(), tccNonClient);
    QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(cell.ActivePart(), tccNonClient);
    cell.setActivate(true);
    // Switching activation back on starts at the foreground, not at the background that was active
    // before.
    EXPECT_EQ(cell.ActivePart(), tccForegroundColor);
}

// ---- the dialog ----

struct Dialog : ::testing::Test {
    // The form is built anew for each test and opens with the initial and the current colour
    // equal, so a later difference between them comes from the test's own input.
    TColorPickerForm form;
    void SetUp() override {
        const TColorPickerValue v = rgb(0.2f, 0.4f, 0.6f);
        form.SetInitialColor(v);
        form.SetColor(v);
        form.show();
    }
    // The field found for a space holds that space's first component: cpHSV gives the hue field
    // and cpRGB the red one.
    TCustomNumEdit* edit(TColorPickerSpace s) { return form.Edits[size_t(s)]; }
    void typeInto(TCustomNumEdit* e, const char* text) {
        e->setFocus();
        // Selecting everything makes the typed digits replace the old number instead of joining
        // it; Return then ends the entry.
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
};

TEST_F(Dialog, OpensShowingTheColourEverywhere) {
    // 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153, in hexadecimal 33, 66 and 99. Blue is the
    // largest, so the hue is 60 * (4 + (0.2 - 0.4) / 0.4) = 210 degrees.
    EXPECT_EQ(form.EditSharp->text(), "336699");
    EXPECT_EQ(form.NumR.Value(), 51);
    EXPECT_EQ(form.NumH.Value(), 210);
    EXPECT_EQ(form.NumU.Value(), 210);
    EXPECT_EQ(edit(cpHSV)->text(), "210");
    EXPECT_EQ(form.ColorPicker()->GetColor().rgb.b, 0.6f);
}

TEST_F(Dialog, HexFieldShowsAllSixDigits) {
    // The widest digits the field can hold must fit inside its text area,
    // or the first one scrolls out of sight.
    form.EditSharp->setText("DDDDDD");
    // contentsRect() leaves out the frame, so the comparison is with the room that the digits
    // really have.
    const QRect inner = form.EditSharp->contentsRect();
    EXPECT_GE(inner.width(), form.EditSharp->fontMetrics().horizontalAdvance("DDDDDD") + 4);
}

TEST_F(Dialog, HexFieldTakesDigitsOnly) {
    form.EditSharp->setFocus();
    form.EditSharp->clear();
    // One digit is read as the whole number 00000F, so it lands in blue as 15. No Return is sent:
    // the fields and the picker have to follow while typing.
    QTest::keyClicks(form.EditSharp, "F");
    EXPECT_EQ(form.NumR.Value(), 0);
    EXPECT_EQ(form.NumG.Value(), 0);
    EXPECT_EQ(form.NumB.Value(), 15);
    EXPECT_EQ(form.GetColor().rgb.b, 15.0f / 255);
    EXPECT_EQ(form.ColorPicker()->GetColor().rgb.b, 15.0f / 255);

    // A paste of text that is not hexadecimal changes nothing (and no box
    // comes up: the conversion never sees it).
    form.EditSharp->setText("12AB34");
    const TColorPickerValue before = form.GetColor();
    QApplication::clipboard()->setText("zz!9");
    // With the whole text selected, an accepted paste would replace all of it, so unchanged text
    // means that the paste was refused.
    form.EditSharp->selectAll();
    form.EditSharp->paste();
    EXPECT_EQ(form.EditSharp->text(), "12AB34");
    EXPECT_EQ(comparePickerValues(form.GetColor(), before), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Dialog, HueFieldWrapsAndPickedHuesRoundIntoRange) {
    // 400 degrees is one full turn and 40, so both hue fields show 40 and the picker holds 40
    // degrees in radians, about 0.698.
    typeInto(edit(cpHSV), "400");
    EXPECT_EQ(form.NumH.Value(), 40);
    EXPECT_EQ(form.NumU.Value(), 40);
    EXPECT_NEAR(form.ColorPicker()->GetColor().hsv.h, 40 * 0.017453292519943295, 1e-6);

    TColorPickerValue v = form.ColorPicker()->GetColor();
    // 359.6 rounds to 360, which lies outside the range of the field and has to come out as 0.
    v.hsv = {float(359.6 * 0.017453292519943295), 1, 1};
    form.ColorPicker()->SetColor(v);
    EXPECT_EQ(form.NumH.Value(), 0);
    EXPECT_EQ(form.NumU.Value(), 0);
}

TEST_F(Dialog, UpperHalfOfThePreviewRestoresTheOpeningColour) {
    // Typing 255 as red moves the current colour away from the opening one; otherwise the
    // restoring click would have nothing to show.
    typeInto(edit(cpRGB), "255");
    ASSERT_EQ(form.GetColor().rgb.r, 1.0f);
    QTest::mouseClick(form.ColorCell(), Qt::LeftButton, {}, QPoint(28, 40)); // lower half: nothing
    EXPECT_EQ(form.GetColor().rgb.r, 1.0f);
    QTest::mouseClick(form.ColorCell(), Qt::LeftButton, {}, QPoint(28, 10));
    EXPECT_EQ(form.GetColor().rgb.r, 0.2f);
    EXPECT_EQ(form.ColorPicker()->GetColor().rgb.r, 0.2f);
    EXPECT_EQ(form.NumR.Value(), 51);
    EXPECT_EQ(form.EditSharp->text(), "336699");
}

TEST_F(Dialog, PickerKindsEnableTheirSpaces) {
    form.ComboBoxK->setCurrentIndex(1);
    // The handler is called by hand because setCurrentIndex() does not emit activated(), the
    // signal for a choice made by the user. The list index is not the picker kind: index 1 gives
    // kind 2.
    form.ComboBoxKChange();
    EXPECT_EQ(colorPickerKind(form.ColorPicker()), 2);
    for (TColorPickerSpace s : {cpRGB, cpGRB, cpBRG, cpSHV, cpVHS, cpSHL, cpLHS})
        EXPECT_FALSE(form.RadioButtons[s]->isEnabled()) << s;
    EXPECT_TRUE(form.RadioButtons[cpHSV]->isEnabled());
    EXPECT_TRUE(form.RadioButtons[cpHSL]->isChecked());
    EXPECT_FALSE(form.CheckBoxC->isEnabled());
    EXPECT_EQ(form.ColorPicker()->GetColor().rgb.g, 0.4f) << "the colour stays";

    // The space chosen for a kind is remembered for it.
    form.RadioButtons[cpHSV]->click();
    EXPECT_EQ(form.ColorPicker()->ColorSpace(), cpHSV);
    form.ComboBoxK->setCurrentIndex(2);
    form.ComboBoxKChange();
    EXPECT_EQ(form.ColorPicker()->ColorSpace(), cpLHS);
    EXPECT_TRUE(form.CheckBoxC->isEnabled());
    form.ComboBoxK->setCurrentIndex(1);
    form.ComboBoxKChange();
    // The triangle first opened in cpHSL, so finding cpHSV now proves that the choice was stored
    // and survived the visit to another kind.
    EXPECT_EQ(form.ColorPicker()->ColorSpace(), cpHSV);
}

TEST_F(Dialog, PickerDragMovesEveryField) {
    // Top-right of the area in HSV: S 100, V 100 at the hue.
    QTest::mouseClick(form.ColorPicker(), Qt::LeftButton, {}, QPoint(260, 5));
    EXPECT_EQ(form.NumS.Value(), 100);
    EXPECT_EQ(form.NumV.Value(), 100);
    // The area changes saturation and value, so the hue of the opening colour must remain.
    EXPECT_EQ(form.NumH.Value(), 210);
    // Blue-green at full strength: the green half-way (7F or 80 by float rounding).
    EXPECT_TRUE(form.EditSharp->text().startsWith("00")) << form.EditSharp->text().toStdString();
    EXPECT_TRUE(form.EditSharp->text().endsWith("FF"));
    EXPECT_EQ(form.GetColor().space, cpHSV);
}

TEST(ColorPickerDialog, ReturnsTheChosenColourOnlyOnOk) {
    TColorPickerValue v = rgb(1, 0, 0);
    {
        // The inner block ends this answer before the second one is set up. Both enter the same
        // green, so the result alone decides whether v is written.
        TScopedColorPickerAnswer answer([](TColorPickerForm& f) {
            f.EditSharp->setText("00FF00");
            return mrCancelResult;
        });
        EXPECT_FALSE(colorPickerDialog(v));
        EXPECT_EQ(v.rgb.r, 1.0f);
    }
    TScopedColorPickerAnswer answer([](TColorPickerForm& f) {
        f.EditSharp->setText("00FF00");
        return mrOK;
    });
    EXPECT_TRUE(colorPickerDialog(v));
    EXPECT_EQ(v.rgb.r, 0.0f);
    EXPECT_EQ(v.rgb.g, 1.0f);
}

} // namespace

namespace {

// Not a check: the dialog with each picker kind shown on the screen for a
// person to look at. ZUL_SHOT_DIR names the folder of the pictures.
TEST(ColorPickerDialog, Picture) {
    const char* dir = std::getenv("ZUL_SHOT_DIR");
    // Without the variable the test counts as skipped, not failed, so ordinary runs do not wait
    // for the pictures.
    if (!dir) GTEST_SKIP();
    TColorPickerForm form;
    form.SetInitialColor(rgbToPickerColor({0.9f, 0.3f, 0.2f}));
    form.SetColor(rgbToPickerColor({0.2f, 0.5f, 0.8f}));
    form.move(0, 0);
    form.show();
    // The pictures are meant to be seen on the screen, so the window must have appeared before the
    // first wait begins.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (int kind = 0; kind < 3; ++kind) {
        form.ComboBoxK->setCurrentIndex(kind);
        form.ComboBoxKChange();
        QTest::qWait(1500); // time for a screenshot of the whole screen
        form.grab().save(QString("%1/colorPicker%2.png").arg(dir).arg(kind));
    }
    // This picker is made outside the dialog and without a parent, so the test has to delete it.
    // It need not be shown, as grab() also renders a hidden widget.
    auto* slider = makeColorPicker(1, nullptr);
    slider->resize(200, 100);
    slider->Manager().SetRGB({0.2f, 0.5f, 0.8f});
    slider->grab().save(QString("%1/sliderPicker.png").arg(dir));
    delete slider;
}

} // namespace
