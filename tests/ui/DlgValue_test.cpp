// The number dialogs answered from code: the selection grow and shrink
// amounts and the split count, with their ranges and rounding.
#include <QLabel>

#include "controls/GraphicTrackbar.h"
#include "controls/NumEdit.h"
#include "dialogAnswer.h"
#include "dialogs/DlgValue.h"

namespace {

// Drives the dialogs from code while they are open: answerModal is given a handler first, then the
// blocking call opens the form on which that handler checks widgets, types and clicks. The int32_t
// passed in is both the starting value and the result, so it is read again after the call to tell
// an accepted answer from a cancelled one. The last test needs no handler because it builds its
// form directly and never runs it modally.
TEST(DlgSelExt, AmountIsClampedShownAndReturned) {
    // The amount is held to 1 through 32 before it is shown, so 0 appears as 1 and 40 as 32.
    struct Case {
        int32_t in, out;
    } cases[] = {{0, 1}, {40, 32}, {1, 1}, {7, 7}, {32, 32}};
    for (const Case& c : cases) {
        int32_t amount = c.in;
        answerModal<TFormSelExt>([&](TFormSelExt& f) {
            EXPECT_EQ(f.windowTitle().toStdString(), "選択範囲の拡張");
            EXPECT_EQ(f.EdtValue->text().toStdString(), std::to_string(c.out));
            EXPECT_EQ(f.StaticValueUnit->text().toStdString(), "px");
            clickOK(f.ButtonOK);
        });
        ASSERT_TRUE(showSelectExpandDialog(amount)) << c.in;
        EXPECT_EQ(amount, c.out) << c.in;
    }
}

TEST(DlgSelExt, ContractTypedAndCancelled) {
    int32_t amount = 1;
    answerModal<TFormSelExt>([](TFormSelExt& f) {
        EXPECT_EQ(f.windowTitle().toStdString(), "選択範囲の縮小");
        typeInto(f.EdtValue, "12");
        clickOK(f.ButtonOK);
    });
    ASSERT_TRUE(showSelectContractDialog(amount));
    EXPECT_EQ(amount, 12);

    answerModal<TFormSelExt>([](TFormSelExt& f) {
        typeInto(f.EdtValue, "20");
        QTest::mouseClick(f.ButtonCancel, Qt::LeftButton);
    });
    // The amount is still 12 from the accepted round, so a leaked 20 would show.
    EXPECT_FALSE(showSelectContractDialog(amount));
    EXPECT_EQ(amount, 12) << "Cancel leaves the amount";
}

TEST(DlgSplit, LimitNarrowsTheRangeAndTheCountRoundsHalfUp) {
    // The upper end is the smaller of limit and 16: limit 20 gives 16, limit 5 gives 5.
    struct Case {
        int32_t limit;
        float max;
        const char* typed;
        int32_t count;
    } cases[] = {
        {5, 5, "2.5", 3},
        {20, 16, "16", 16},
        {16, 16, "40", 16}, // typed past the end: the model clamps
        {2, 2, "9", 2},
    };
    for (const Case& c : cases) {
        // Starts below the minimum of 2, so a correct result can only come from the dialog.
        int32_t count = 0;
        answerModal<TFormSplit>([&](TFormSplit& f) {
            EXPECT_EQ(f.NumValue.ValueMin(), 2.0f);
            EXPECT_EQ(f.NumValue.ValueMax(), c.max) << c.limit;
            EXPECT_EQ(f.StaticValue->text().toStdString(), "分割数(&D)");
            typeInto(f.EdtValue, c.typed);
            clickOK(f.ButtonOK);
        });
        ASSERT_TRUE(askSplitCount(count, c.limit)) << c.limit;
        EXPECT_EQ(count, c.count) << c.limit << " " << c.typed;
    }
}

TEST(DlgSplit, CancelLeavesTheCount) {
    int32_t count = 4;
    answerModal<TFormSplit>([](TFormSplit& f) {
        typeInto(f.EdtValue, "9");
        // Closing the window, with no button pressed, has to count as a cancel too.
        f.close();
    });
    EXPECT_FALSE(askSplitCount(count, 16));
    EXPECT_EQ(count, 4);
}

// With room for fewer than two parts there is nothing to ask: no dialog.
TEST(DlgSplit, NoRoomForASplitAsksNothing) {
    // No handler is set up here, so a dialog that did open would have nothing to answer it.
    int32_t count = 4;
    EXPECT_FALSE(askSplitCount(count, 1));
    EXPECT_FALSE(askSplitCount(count, 0));
    EXPECT_EQ(count, 4);
}

TEST(DlgValue, EditAndSliderFollowEachOther) {
    TFormSelExt f;
    typeInto(f.EdtValue, "32");
    // The slider works in fractions of the range: 32 is (32 - 1) / 31 = 1 and 1 is 0.
    EXPECT_FLOAT_EQ(f.TrackValue->GetPosition(), 1.0f);
    typeInto(f.EdtValue, "1");
    EXPECT_FLOAT_EQ(f.TrackValue->GetPosition(), 0.0f);
    // A click at the slider's far end.
    f.show();
    // width() - 1 is the last column inside the widget. The value was 1 before, so 32 must come
    // from this click.
    QTest::mouseClick(f.TrackValue, Qt::LeftButton, {}, QPoint(f.TrackValue->width() - 1, 6));
    EXPECT_EQ(f.NumValue.Value(), 32.0f);
    EXPECT_EQ(f.EdtValue->text().toStdString(), "32");
}

} // namespace
