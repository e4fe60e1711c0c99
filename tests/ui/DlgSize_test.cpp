// The canvas size and image resolution dialogs filled through keys and
// clicks: relative and unit entry, the ranges, the aspect lock, the anchor
// picker and when they report a change.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include "dialogAnswer.h"
#include "dialogs/DlgResolution.h"
#include "dialogs/DlgSize.h"

namespace {

// List indexes of the unit lists.
enum { kPercent = 0, kInch = 1, kCm = 2, kMm = 3 };

// Gives the field's text as UTF-8, so that it compares directly with a string literal.
std::string text(const QLineEdit* e) {
    return e->text().toStdString();
}

// Without a point QTest clicks the centre of the widget, which can lie beyond the box and its
// label, where a QCheckBox ignores the mouse. A point near the left edge hits the box itself.
void tick(QCheckBox* c) {
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(8, 10));
}

// ---- canvas size ----

TEST(DlgImageSize, StartsAtTheCurrentSizeAndHundredPercent) {
    TFormImageSize f(1000, 800, 350);
    EXPECT_EQ(text(f.EdtPixelW), "1000");
    EXPECT_EQ(text(f.EdtPixelH), "800");
    EXPECT_EQ(text(f.EdtWidth), "100");
    EXPECT_EQ(text(f.EdtHeight), "100");
    EXPECT_EQ(f.LblSize->text().toStdString(), "1000 × 800 pixel");
    EXPECT_EQ(f.GrpPixel->title().toStdString(), "ピクセル ( 1000 × 800 px )");
    EXPECT_EQ(f.FPosition->Position(), ispCenterMiddle);
}

TEST(DlgImageSize, RelativePercent) {
    TFormImageSize f(1000, 800, 350);
    f.show();
    tick(f.ChkRelation);
    ASSERT_TRUE(f.ChkRelation->isChecked());
    EXPECT_EQ(text(f.EdtPixelW), "0");
    EXPECT_EQ(text(f.EdtWidth), "0");
    // In relative mode the entry is a difference: 10 % of 1000 is 100 pixels, added to the current
    // 1000. The height difference is still 0, so the height stays 800.
    typeInto(f.EdtWidth, "10");
    EXPECT_EQ(f.newWidth(), 1100);
    EXPECT_EQ(text(f.EdtPixelW), "100");
    EXPECT_EQ(f.newHeight(), 800);
    EXPECT_EQ(f.GrpPixel->title().toStdString(), "ピクセル ( 1100 × 800 px )");
    // Back to absolute: the fields show the new size itself.
    tick(f.ChkRelation);
    EXPECT_EQ(text(f.EdtPixelW), "1100");
    EXPECT_EQ(text(f.EdtWidth), "110");
    EXPECT_EQ(f.newWidth(), 1100);
}

TEST(DlgImageSize, UnitSwitchesKeepTheValueTyped) {
    TFormImageSize f(1000, 800, 350);
    // 37 % of 1000 is 370 pixels, about 26.85 mm at 350 dpi. Each unit change rewrites the shown
    // text, yet the rounded text must not become the new value, or the way back would drift away
    // from 37.
    typeInto(f.EdtWidth, "37");
    f.CmbWidth->setCurrentIndex(kMm);
    EXPECT_NE(text(f.EdtWidth), "37");
    f.CmbWidth->setCurrentIndex(kInch);
    f.CmbWidth->setCurrentIndex(kPercent);
    EXPECT_EQ(text(f.EdtWidth), "37");
    EXPECT_EQ(f.newWidth(), 370);

    // Typed in millimetres, shown in percent and back.
    f.CmbHeight->setCurrentIndex(kMm);
    typeInto(f.EdtHeight, "51.3");
    // 51.3 mm at 350 dpi is about 706.9 pixels. Worked back from a whole 707 pixels it would read
    // 51.308, so finding 51.3 again below shows that the length typed is kept beside the pixel
    // count.
    const int32_t h = f.newHeight();
    EXPECT_EQ(h, roundUnitPixels(convertUnit(utmm, utpixel, 51.3f, 350)));
    f.CmbHeight->setCurrentIndex(kPercent);
    f.CmbHeight->setCurrentIndex(kMm);
    EXPECT_EQ(text(f.EdtHeight), "51.3");
    EXPECT_EQ(f.newHeight(), h);
}

TEST(DlgImageSize, PixelRangeAbsoluteAndRelative) {
    // The limits are 8 and 10000 pixels. Against a width of 1000 that is 0.8 % to 1000 %. Relative
    // entry takes the current size off both ends: 8 - 1000 = -992 and 10000 - 1000 = 9000, or
    // -99.2 % and 900 %.
    struct Case {
        bool relative;
        float lo, hi;
        float pctLo, pctHi;
    } cases[] = {{false, 8, 10000, 0.8f, 1000}, {true, -992, 9000, -99.2f, 900}};
    for (const Case& c : cases) {
        TFormImageSize f(1000, 800, 72);
        f.ChkRelation->setChecked(c.relative);
        EXPECT_EQ(f.NumPixelW.ValueMin(), c.lo);
        EXPECT_EQ(f.NumPixelW.ValueMax(), c.hi);
        EXPECT_FLOAT_EQ(f.NumWidth.ValueMin(), c.pctLo);
        EXPECT_FLOAT_EQ(f.NumWidth.ValueMax(), c.pctHi);
        // A length unit: 8 to 10000 pixels at 72 dpi, less the current
        // 1000 pixels when relative.
        f.CmbWidth->setCurrentIndex(kInch);
        const float off = c.relative ? 1000.0f / 72 : 0;
        EXPECT_FLOAT_EQ(f.NumWidth.ValueMin(), 8.0f / 72 - off);
        EXPECT_FLOAT_EQ(f.NumWidth.ValueMax(), 10000.0f / 72 - off);
    }
}

TEST(DlgImageSize, OnlyASizeChangeIsReported) {
    // Passed in as the current size and written back when the dialog reports a change. The three
    // parts of the test share it, so each starts from what the one before left.
    TImageSizeValue size{1000, 800, ispCenterMiddle};
    // The answer is set up before the dialog opens, because showImageSizeDialog returns after the
    // dialog has closed.
    answerModal<TFormImageSize>([](TFormImageSize& f) {
        // The lower-right cell, then OK with the size unchanged.
        QTest::mouseClick(f.FPosition, Qt::LeftButton, {}, QPoint(70, 70));
        EXPECT_EQ(f.FPosition->Position(), ispRightBottom);
        clickOK(f.ButtonOK);
    });
    EXPECT_FALSE(showImageSizeDialog(size, 350));
    // A new anchor means nothing without a new size, so it is dropped along with the false result.
    EXPECT_EQ(size.position, ispCenterMiddle);

    answerModal<TFormImageSize>([](TFormImageSize& f) {
        QTest::mouseClick(f.FPosition, Qt::LeftButton, {}, QPoint(10, 10));
        typeInto(f.EdtPixelH, "1200");
        clickOK(f.ButtonOK);
    });
    ASSERT_TRUE(showImageSizeDialog(size, 350));
    EXPECT_EQ(size.width, 1000);
    EXPECT_EQ(size.height, 1200);
    EXPECT_EQ(size.position, ispLeftTop);

    // The width typed here differs from the current one, so it is Cancel alone that makes the
    // result false and leaves the 1000 in place.
    answerModal<TFormImageSize>([](TFormImageSize& f) {
        typeInto(f.EdtPixelW, "640");
        QTest::mouseClick(f.ButtonCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(showImageSizeDialog(size, 350));
    EXPECT_EQ(size.width, 1000);
}

TEST(DlgImageSize, PickerCellsAndBorders) {
    TSizePositionControl p;
    p.resize(84, 84);
    // D = 80 x 2 div 3 = 53: edges 2, 28, 55, 82 on both axes.
    const int edges[] = {2, 28, 55, 82};
    // Cells are numbered row by row, so i % 3 is the column and i / 3 the row. Cell 5 is column 2
    // of row 1: x from 55 to 82, y from 28 to 55. Neighbours share an edge value, which belongs to
    // the cell that starts there.
    for (int i = 0; i < 9; ++i) {
        const TRect& r = p.cellRect(i);
        EXPECT_EQ(r.x0, edges[i % 3]) << i;
        EXPECT_EQ(r.x1, edges[i % 3 + 1]) << i;
        EXPECT_EQ(r.y0, edges[i / 3]) << i;
        EXPECT_EQ(r.y1, edges[i / 3 + 1]) << i;
    }
    // The clicks run in order on one control, so a click on the border expects the choice of the
    // click before it. {28, 54} is the first column and the last row of pixels of the middle cell,
    // since its lower edge 55 is already the next cell.
    struct Click {
        QPoint at;
        TImageSizePosition after;
    } clicks[] = {
        {{81, 81}, ispRightBottom}, // the last pixel of the last cell
        {{83, 83}, ispRightBottom}, // the border: no change
        {{1, 40}, ispRightBottom},  {{2, 2}, ispLeftTop},    {{28, 54}, ispCenterMiddle},
        {{60, 10}, ispRightTop},    {{40, 82}, ispRightTop}, // the bottom border
    };
    for (const Click& c : clicks) {
        QTest::mouseClick(&p, Qt::LeftButton, {}, c.at);
        EXPECT_EQ(p.Position(), c.after) << c.at.x() << ", " << c.at.y();
    }
    // The point lies in the upper-left cell, so a right click that was taken would show as
    // ispLeftTop.
    QTest::mouseClick(&p, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(p.Position(), ispRightTop) << "only the left button chooses";
}

TEST(DlgImageSize, AnchorAsTheDocumentTakesIt) {
    // 3 x column + row.
    const int32_t want[] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
    // The picker counts by rows and the document by columns. Position 5 is row 1, column 2, which
    // gives 3 x 2 + 1 = 7. The cast needs the enum values to run from 0 to 8 in row order.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(imageSizeAnchor(TImageSizePosition(i)), want[i]) << i;
}

// ---- resolution ----

TEST(DlgResolution, LockedPercentKeepsTheRatio) {
    TFormResolution f(1000, 500, 72);
    EXPECT_TRUE(f.ChkConstraint->isChecked());
    EXPECT_EQ(text(f.EdtWidth), "100");
    // With the lock on, half the width takes the height along: 500 x 250, still 2 to 1, and the
    // height's percent field follows as well.
    typeInto(f.EdtWidth, "50");
    const TResolutionValue r = f.result();
    EXPECT_EQ(r.width, 500);
    EXPECT_EQ(r.height, 250);
    EXPECT_EQ(r.resolution, 72);
    EXPECT_EQ(text(f.EdtPixelH), "250");
    EXPECT_EQ(text(f.EdtHeight), "50");
}

TEST(DlgResolution, InchesKeepTheirLengthAcrossAResolutionChange) {
    TFormResolution f(1000, 500, 72);
    f.CmbWidth->setCurrentIndex(kInch);
    f.CmbHeight->setCurrentIndex(kInch);
    // 1000 / 72 and 500 / 72, shown with five significant digits. The pixels below come out as
    // exactly 2000 and 1000 when the resolution doubles.
    EXPECT_EQ(text(f.EdtWidth), "13.889");
    EXPECT_EQ(text(f.EdtHeight), "6.9444");
    typeInto(f.EdtResolution, "144");
    EXPECT_EQ(text(f.EdtPixelW), "2000");
    EXPECT_EQ(text(f.EdtPixelH), "1000");
    const TResolutionValue r = f.result();
    EXPECT_EQ(r.width, 2000);
    EXPECT_EQ(r.height, 1000);
    EXPECT_EQ(r.resolution, 144);
}

TEST(DlgResolution, PercentKeepsPixelsAndMillimetresKeepLength) {
    // The width stays in percent and the height in millimetres, so one change of resolution meets
    // both rules at once, first with independent axes and then with locked ones.
    for (bool locked : {false, true}) {
        TFormResolution f(1000, 500, 72);
        f.ChkConstraint->setChecked(locked);
        f.CmbHeight->setCurrentIndex(kMm);
        typeInto(f.EdtHeight, "100"); // 283.46 pixels at 72 dpi
        if (locked) {
            // The ratio is applied before rounding: 2 x 283.46 is 566.9, hence 567. Twice the
            // rounded height of 283 would give 566.
            EXPECT_EQ(text(f.EdtPixelW), "567") << "the width follows the height";
        }
        typeInto(f.EdtResolution, "144");
        EXPECT_EQ(text(f.EdtHeight), "100");
        const TResolutionValue r = f.result();
        EXPECT_EQ(r.height, 567); // 100 mm at 144 dpi
        // Unlocked the width keeps its 1000 pixels; locked it follows the
        // height's new pixels.
        EXPECT_EQ(r.width, locked ? 1134 : 1000) << locked;
    }
}

TEST(DlgResolution, LockNarrowsTheRanges) {
    // At a ratio of 1 to 20 each side limits the other: the height's maximum of 10000 holds the
    // width to 500, and the width's minimum of 8 holds the height to at least 160.
    TFormResolution f(100, 2000, 72);
    EXPECT_EQ(f.NumPixelW.ValueMin(), 8.0f);
    EXPECT_EQ(f.NumPixelW.ValueMax(), 500.0f);
    EXPECT_EQ(f.NumPixelH.ValueMin(), 160.0f);
    EXPECT_EQ(f.NumPixelH.ValueMax(), 10000.0f);
    // Unlocked, the next change opens them up.
    f.ChkConstraint->setChecked(false);
    // 90 fits the narrow range too, so the entry is accepted while the old limits still stand, and
    // the change it makes brings in the wide ones.
    typeInto(f.EdtPixelW, "90");
    EXPECT_EQ(f.NumPixelW.ValueMax(), 10000.0f);
    EXPECT_EQ(f.NumPixelH.ValueMin(), 8.0f);
}

TEST(DlgResolution, OnlyAChangeIsReported) {
    TResolutionValue size{1000, 500, 72};
    answerModal<TFormResolution>([](TFormResolution& f) { clickOK(f.ButtonOK); });
    EXPECT_FALSE(showResolutionDialog(size));

    answerModal<TFormResolution>([](TFormResolution& f) {
        typeInto(f.EdtResolution, "300");
        clickOK(f.ButtonOK);
    });
    ASSERT_TRUE(showResolutionDialog(size)) << "a new resolution alone is a change";
    // The size is in percent here, so the pixels stay as they were while the resolution goes from
    // 72 to 300.
    EXPECT_EQ(size.width, 1000);
    EXPECT_EQ(size.height, 500);
    EXPECT_EQ(size.resolution, 300);

    answerModal<TFormResolution>([](TFormResolution& f) {
        typeInto(f.EdtPixelW, "10");
        QTest::mouseClick(f.ButtonCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(showResolutionDialog(size));
    EXPECT_EQ(size.width, 1000);
}

} // namespace
