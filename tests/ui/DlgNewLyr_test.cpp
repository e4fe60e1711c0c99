// The new-layer dialog driven by keys and clicks: the neutral colour that
// follows the blend mode, the opacity as a byte, the fill colour.
#include <QCheckBox>
#include <QComboBox>

#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "dialogAnswer.h"
#include "dialogs/DlgNewLyr.h"
#include "paint/modedef2.h"

namespace {

// Returns std::string so gtest prints the text itself when a comparison fails.
std::string item(const QComboBox* c, int i) {
    return c->itemText(i).toStdString();
}

// Mode values start at 1 and combo rows at 0, so a mode sits at its value less one: the mode with
// value 1 is row 0. Setting the row also runs the dialog's reaction to a mode change, which the
// colour tests rely on.
void chooseMode(TFormNewLayer& f, TBlendMode bm) {
    f.CmbDrawMode->setCurrentIndex(int(bm) - 1);
}

TEST(DlgNewLyr, ModesAreListedInOrderWithoutPassThrough) {
    TFormNewLayer f;
    ASSERT_EQ(f.CmbDrawMode->count(), 22);
    for (int i = 0; i < 22; ++i) {
        std::string name;
        GetBlendModeName(uint32_t(i + 1), name);
        EXPECT_EQ(item(f.CmbDrawMode, i), name) << i;
    }
    EXPECT_EQ(f.CmbDrawMode->currentIndex(), 0);
}

TEST(DlgNewLyr, NeutralColourFollowsTheMode) {
    struct Case {
        TBlendMode mode;
        int selected;
        const char* texts[3];
    } cases[] = {
        {bmMultiple, 0, {"白( 中性色 )", "黒", "グレー"}},
        {bmDodgeLinear, 1, {"白", "黒( 中性色 )", "グレー"}},
        {bmOverlay, 2, {"白", "黒", "グレー( 中性色 )"}},
        {bmStandard, 0, {"白", "黒", "グレー"}},
    };
    // One dialog serves all the cases, so each mode must also clear the mark that the mode before
    // it left in the texts.
    TFormNewLayer f;
    for (const Case& c : cases) {
        f.CmbColor->setCurrentIndex(1); // a choice of the user's, replaced
        chooseMode(f, c.mode);
        EXPECT_EQ(f.CmbColor->currentIndex(), c.selected) << int(c.mode);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(item(f.CmbColor, i), c.texts[i]) << int(c.mode) << " " << i;
    }
    // Back to normal from a marked mode restores the plain texts and white.
    chooseMode(f, bmOverlay);
    chooseMode(f, bmStandard);
    EXPECT_EQ(f.CmbColor->currentIndex(), 0);
    EXPECT_EQ(item(f.CmbColor, 2), "グレー");
}

TEST(DlgNewLyr, OpacityPercentBecomesAByteRoundedHalfUp) {
    struct Case {
        const char* typed;
        // The byte is percent * 255 / 100 rounded to nearest, halves up: 50 gives 127.5 and 128,
        // 10 gives 25.5 and 26, 30 gives 76.5 and 77, 1 gives 2.55 and 3.
        uint8_t byte;
    } cases[] = {{"50", 128}, {"10", 26}, {"0", 0}, {"100", 255}, {"1", 3}, {"30", 77}};
    TFormNewLayer f;
    for (const Case& c : cases) {
        typeInto(f.EdtOpaque, c.typed);
        TNewLayerParams p;
        f.readParams(p);
        EXPECT_EQ(p.opacity, c.byte) << c.typed;
        // The bar runs from 0 to 1 while the field holds percent, hence the division by 100.
        EXPECT_FLOAT_EQ(f.TrackOpaque->GetPosition(), f.NumOpaque.Value() / 100) << c.typed;
    }
}

TEST(DlgNewLyr, FillColourAndTransparency) {
    struct Case {
        int index;
        bool transparent;
        // Transparency clears the alpha byte and keeps the colour bytes: white stays 0x00FFFFFF
        // and does not become zero.
        uint32_t color;
    } cases[] = {
        {0, true, 0x00FFFFFFu}, {1, true, 0x00000000u}, {2, false, 0xFF7F7F7Fu}, {0, false, 0xFFFFFFFFu}};
    TFormNewLayer f;
    f.show();
    for (const Case& c : cases) {
        f.CmbColor->setCurrentIndex(c.index);
        // A click toggles and the box keeps its state from the case before, so it is clicked just
        // when it differs from what the case needs.
        if (f.ChkTransparent->isChecked() != c.transparent)
            QTest::mouseClick(f.ChkTransparent, Qt::LeftButton);
        ASSERT_EQ(f.ChkTransparent->isChecked(), c.transparent);
        TNewLayerParams p;
        f.readParams(p);
        EXPECT_EQ(p.color, c.color) << c.index;
    }
}

TEST(DlgNewLyr, ShowReturnsTheRecordOrLeavesItOnCancel) {
    TNewLayerParams p;
    p.name = "レイヤ 3";
    // The answer is set up before the call that opens the dialog, because that call does not
    // return until the dialog is closed.
    answerModal<TFormNewLayer>([](TFormNewLayer& f) {
        EXPECT_EQ(f.EdtLayerName->text().toStdString(), "レイヤ 3");
        typeInto(f.EdtLayerName, "ink");
        chooseMode(f, bmMultiple);
        typeInto(f.EdtOpaque, "50");
        QTest::mouseClick(f.ChkTransparent, Qt::LeftButton);
        clickOK(f.ButtonOK);
    });
    ASSERT_TRUE(showNewLayerDialog(p));
    EXPECT_EQ(p.name, "ink");
    EXPECT_EQ(p.mode, LM_MUL);
    EXPECT_EQ(p.opacity, 128);
    // The multiply mode selected white, and the single click turned transparency off, so white
    // comes back with full alpha.
    EXPECT_EQ(p.color, 0xFFFFFFFFu);

    TNewLayerParams kept = p;
    answerModal<TFormNewLayer>([](TFormNewLayer& f) {
        typeInto(f.EdtLayerName, "other");
        QTest::mouseClick(f.ButtonCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(showNewLayerDialog(kept));
    EXPECT_EQ(kept.name, "ink");
    EXPECT_EQ(kept.opacity, 128);
}

} // namespace
