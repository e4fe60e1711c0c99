// The player frame of the option pane: which rows a played brush shows and
// what they read, the played tool's name, a nested update dropped, and a
// frame whose display controls turn the mouse away while its buttons and
// progress bar take it.
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "controls/AspectRotation.h"
#include "controls/BrushStrokePreview.h"
#include "controls/ColorCells.h"
#include "controls/ItemPicker.h"
#include "controls/PressureGamma.h"
#include "controls/ProgressCtrl.h"
#include "options/FrameOptBrushUtil.h"
#include "options/FrameOptEvent.h"
#include "paint/paintParam.h"

namespace {

// Gives each test a shown host window with the player frame inside it. The host owns the frame as
// a Qt child and deletes it, so the raw pointer is never deleted here. Most tests change a
// TPaintParam, hand it over through show() and read the rows back as text, so a later change to
// the parameters reaches the frame only with another show().
class EventFrame : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(TFrameOptEvent::DesignWidth, TFrameOptEvent::DesignHeight);
        frame = new TFrameOptEvent(&host);
        host.show();
        // A fatal failure here makes the test body be skipped. The wait matters to the mouse test,
        // which sends its events through the host's native window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    void show(const TPaintParam& p) {
        frame->initView(p);
        frame->updateParam(p);
    }
    QString text(TEventOptRow r) const { return frame->RowValue(r)->text(); }

    QWidget host;
    TFrameOptEvent* frame = nullptr;
};

TEST_F(EventFrame, WaterColourRowsFollowTheEffectsTheModeOffers) {
    // The effect bits are set and cleared one by one, so the case does not hang on the mode's
    // default bits.
    TPaintParam p(pmWaterColor5);
    p.FSupportParams |= paintParamBit(ppEffect1) | paintParamBit(ppEffect2);
    p.FSupportParams &= ~paintParamBit(ppEffect3);
    p.FEffect1 = 12.5f; // halves go to the even neighbour
    p.FEffect2 = 40.4f;
    show(p);
    EXPECT_TRUE(frame->RowVisible(eorExtend));
    EXPECT_TRUE(frame->RowVisible(eorBlur));
    EXPECT_FALSE(frame->RowVisible(eorReach));
    EXPECT_FALSE(frame->RowVisible(eorBlurStrength));
    EXPECT_FALSE(frame->RowVisible(eorExposure));
    // Rounding halves upward would read 13 here; 12 is the even neighbour of 12.5.
    EXPECT_EQ(text(eorExtend), "12");
    EXPECT_EQ(text(eorBlur), "40");

    // Blur and burn modes show their one effect in the extend row's place.
    struct Case {
        TPaintMode mode;
        TEventOptRow shown;
    };
    for (const Case& c : {Case{pmBlur4, eorBlurStrength}, Case{pmBlur1, eorBlurStrength},
                          Case{pmBurn4, eorExposure}, Case{pmDodge3, eorExposure}}) {
        TPaintParam q(c.mode);
        q.FSupportParams |= paintParamBit(ppEffect1);
        // The counterpart of 12.5 above: the even neighbour of 7.5 is 8, so truncation, which
        // would read 7, fails as well.
        q.FEffect1 = 7.5f;
        show(q);
        // Names the mode in the failures of the checks below, which would otherwise look alike for
        // each case.
        SCOPED_TRACE(int(c.mode));
        // Walks all five effect rows, so a row left over from the mode shown before is caught too.
        for (TEventOptRow r : {eorExtend, eorBlur, eorReach, eorBlurStrength, eorExposure})
            EXPECT_EQ(frame->RowVisible(r), r == c.shown);
        EXPECT_EQ(text(c.shown), "8");
        // The extend row is hidden at this point, but a hidden widget keeps its geometry and can
        // still serve as the reference.
        EXPECT_EQ(frame->RowCaption(c.shown)->geometry(), frame->RowCaption(eorExtend)->geometry());
    }
}

// The image scale is a factor shown as a percentage with one decimal, so 1.5 reads 150.0. The
// other values are fractions shown as whole percentages with halves to even: 0.625 is 62.5 and
// reads 62, 0.125 is 12.5 and reads 12, 0.335 is about 33.5 and reads 34.
TEST_F(EventFrame, SizeReadsPercentForAnImageNibAndPixelsForARadius) {
    TPaintParam p(pmPencil5);
    p.FSupportParams |= paintParamBit(ppShapeImage) | paintParamBit(ppRadius) | paintParamBit(ppDensity) |
                        paintParamBit(ppSpace) | paintParamBit(ppMinRadius);
    // Four bytes for an image of 2 by 2.
    const uint8_t nib[4] = {0, 0, 0, 0};
    p.SetShapeImage(nib, sSize{2, 2});
    p.FUseShapeImage = true;
    p.FShapeImageScale = 1.5f;
    p.FDensity = 0.625f;
    p.FSpace = 0.125f;
    p.FMinRadius = 0.335f;
    show(p);
    EXPECT_TRUE(frame->RowVisible(eorMaxRadius));
    EXPECT_EQ(text(eorMaxRadius), "150.0");
    EXPECT_EQ(frame->RowUnit(eorMaxRadius)->text(), "%");
    EXPECT_EQ(text(eorDensity), "62");
    EXPECT_EQ(text(eorSpace), "12");
    EXPECT_EQ(text(eorMinRadius), "34");

    // The image itself stays set and both support bits stay on, so this flag alone moves the row
    // from the scale to the radius. 3.26 is then rounded to one decimal, 3.3.
    p.FUseShapeImage = false;
    p.FRadius = 3.26f;
    show(p);
    EXPECT_EQ(text(eorMaxRadius), "3.3");
    EXPECT_EQ(frame->RowUnit(eorMaxRadius)->text(), "px");

    // A mode with neither hides the row.
    p.FSupportParams &= ~(paintParamBit(ppShapeImage) | paintParamBit(ppRadius));
    show(p);
    EXPECT_FALSE(frame->RowVisible(eorMaxRadius));
}

TEST_F(EventFrame, SwitchesCurvesAndDistributionShowTheBrush) {
    TPaintParam p(pmAirBrush5);
    p.FSupportParams |= paintParamBit(ppDigitize) | paintParamBit(ppPrsGamma) | paintParamBit(ppPrsDensity) |
                        paintParamBit(ppAirMap);
    // Cleared explicitly because the size switch is expected to be hidden below, whatever the mode
    // supports by default.
    p.FSupportParams &= ~paintParamBit(ppPrsRadius);
    p.FSupportAirMaps = pamt4;
    p.FDigitize = true;
    p.FPrsGamma = 2.5f;
    p.FPrsDensity = true;
    p.FAirMap = pamRoundTop;
    p.FFlat = 0.26f;
    p.FAdd = 0.5f;
    show(p);
    EXPECT_TRUE(frame->chkAntiAlias()->isVisibleTo(&host));
    // The switch shows the inverse of FDigitize, so true leaves it unchecked.
    EXPECT_EQ(frame->chkAntiAlias()->checkState(), Qt::Unchecked)
        << "anti-alias is off for a digitised brush";
    EXPECT_FLOAT_EQ(frame->PrsGamma()->Gamma(), 2.5f);
    EXPECT_EQ(frame->chkDens()->checkState(), Qt::Checked);
    EXPECT_FALSE(frame->chkSize()->isVisibleTo(&host));
    EXPECT_EQ(frame->AirMapControl()->AirMap(), pamRoundTop);
    EXPECT_TRUE(frame->AirMapControl()->isEnabled());
    EXPECT_EQ(text(eorFlat), "26");
    EXPECT_EQ(text(eorAdd), "50");

    // A legacy brush with a smooth edge shows it as the circle, without it flat.
    TPaintParam q(pmPencil3);
    // Assigned rather than or-ed in, which drops the mode's other bits and leaves the smooth edge
    // as the one thing that can choose the curve.
    q.FSupportParams = paintParamBit(ppSmoothEdge);
    q.FSupportAirMaps = pamtNo;
    // The order counts: the pass with false comes last and leaves pamFlat showing, which the
    // unsupported case below expects to find unchanged.
    for (bool smooth : {true, false}) {
        q.FSmoothEdge = smooth;
        show(q);
        EXPECT_EQ(frame->AirMapControl()->AirMap(), smooth ? pamCircle : pamFlat);
    }
    // With neither the curve keeps what it showed and is greyed.
    q.FSupportParams = 0;
    show(q);
    EXPECT_EQ(frame->AirMapControl()->AirMap(), pamFlat);
    EXPECT_FALSE(frame->AirMapControl()->isEnabled());
}

// The two brushes differ in both gamma and density, so a nested update that got through would show
// as 3.0 or 25 instead of 2.0 and 50.
TEST_F(EventFrame, AnUpdateArrivingWhileOneRunsIsDropped) {
    TPaintParam first(pmPencil5), second(pmPencil5);
    first.FPrsGamma = 2.0f;
    first.FDensity = 0.5f;
    second.FPrsGamma = 3.0f;
    second.FDensity = 0.25f;
    // Counts the handler's calls. Without a count of one, the test would also pass if the nested
    // update had never been tried.
    int32_t nested = 0;
    // The curve announces its new value while the first update runs.
    frame->PrsGamma()->OnChange = [&](TPressureGamma&) {
        ++nested;
        frame->updateParam(second);
    };
    frame->updateParam(first);
    // The handler captures locals by reference and would also run during the later update, so it
    // is taken off before the checks.
    frame->PrsGamma()->OnChange = nullptr;
    EXPECT_EQ(nested, 1);
    EXPECT_FLOAT_EQ(frame->PrsGamma()->Gamma(), 2.0f);
    EXPECT_EQ(text(eorDensity), "50");
    // The busy state has to end with the outer update, or the frame would refuse the next one.
    EXPECT_FALSE(frame->Updating());
    // Once it ended the next one is taken.
    frame->updateParam(second);
    EXPECT_EQ(text(eorDensity), "25");
}

TEST_F(EventFrame, NothingIsLaidOutWithoutAParent) {
    TFrameOptEvent loose;
    TPaintParam p(pmWaterColor5);
    p.FDensity = 0.5f;
    loose.updateParam(p);
    EXPECT_EQ(loose.RowValue(eorDensity)->text(), "");
}

TEST(PlayBrushName, NamesTheToolEachModeSelects) {
    struct Case {
        TPaintMode mode;
        const char* name;
    };
    // The compatibility suffix cannot be worked out from the digit in the mode's name: pmBlur1 and
    // pmBlur3 share one text, and pmPencil4 has a suffix while pmBlur4 has none.
    const Case cases[] = {
        {pmSpread4, "のばし"},         {pmAirBrush3, "エアーブラシ - 3互換"},
        {pmBlur1, "ぼかし - 3互換"},   {pmBlur3, "ぼかし - 3互換"},
        {pmBlur4, "ぼかし"},           {pmPencil4, "鉛筆 - 4互換"},
        {pmWaterColor5, "透明水彩"},   {pmDodge4, "覆い焼き"},
        {pmBurn3, "焼き込み - 3互換"},
    };
    for (const Case& c : cases) EXPECT_EQ(playBrushName(c.mode), c.name) << int(c.mode);
    // The count itself is used as a value outside the table, and the answer is an empty name.
    EXPECT_EQ(playBrushName(TPaintMode(PAINT_MODE_COUNT)), "");

    QWidget host;
    // Declared after its parent, so it is destroyed first and leaves the host's child list. In the
    // other order the host would delete an object that lives on the stack.
    TFrameOptEvent f(&host);
    f.setPlayBrushName(pmSpread4);
    EXPECT_EQ(f.BtnPlayBrush()->toolTip().toStdString(), "のばし");
}

TEST_F(EventFrame, EventTypeGreysPauseAndStepButNeverStop) {
    // Greying comes first, so the second half proves that the buttons come back and were not
    // merely left enabled.
    frame->setEventType(false);
    EXPECT_FALSE(frame->BtnPlay()->isEnabled());
    EXPECT_FALSE(frame->BtnStep()->isEnabled());
    EXPECT_TRUE(frame->BtnStop()->isEnabled());
    frame->setEventType(true);
    EXPECT_TRUE(frame->BtnPlay()->isEnabled());
    EXPECT_TRUE(frame->BtnStep()->isEnabled());
}

TEST_F(EventFrame, DisplayControlsTurnTheMouseAwayWhileThePlayerTakesIt) {
    TPaintParam p(pmAirBrush5);
    // Turns on the support bits of the optional controls, so that they are on show when the mouse
    // reaches them.
    p.FSupportParams |= paintParamBit(ppPrsGamma) | paintParamBit(ppPrsDensity) | paintParamBit(ppPrsRadius) |
                        paintParamBit(ppDigitize) | paintParamBit(ppAirMap) | paintParamBit(ppAspect);
    p.FSupportAirMaps = pamt4;
    p.FPrsGamma = 2.0f;
    p.FFlat = 0.3f;
    p.FAdd = 0.4f;
    p.FAspect = 0.5f;
    p.FRotation = 30;
    show(p);
    TColor32 fg, bg;
    fg.all = 0xFF102030u;
    bg.all = 0xFFE0D0C0u;
    frame->setPlayColor(fg.all, bg.all);
    // Read after setPlayColor, so it is the baseline for the comparison at the end.
    const TColorPickerValue fgBefore = frame->ColorCell()->ForegroundColor();

    int32_t brushClicks = 0, playClicks = 0, progressPresses = 0;
    frame->BtnPlayBrush()->OnClick = [&](TItemPicker&) { ++brushClicks; };
    frame->BtnPlay()->OnClick = [&](TItemPicker&) { ++playClicks; };
    frame->PlayProgress()->OnMouseDown = [&](TGraphicProgressBar&, Qt::MouseButton, QPoint) {
        ++progressPresses;
    };
    const TAspectRotation& nib = *frame->FrameOptBrushImage()->AspRot();
    std::vector<Qt::CheckState> switches;
    const std::vector<QCheckBox*> boxes{frame->chkAntiAlias(), frame->chkDens(), frame->chkSize(),
                                        frame->chkGradation(), frame->chkTone()};
    // The starting states are taken from the controls, in the order of boxes, so the two vectors
    // can be compared by index later.
    for (QCheckBox* b : boxes) switches.push_back(b->checkState());
    const float aspect = nib.Aspect(), rotation = nib.Rotation();

    // Through the window, as a user's mouse would come: each control is hit
    // where it shows, pressed, dragged, released and double-clicked.
    QWindow* win = host.windowHandle();
    ASSERT_NE(win, nullptr);
    // Sends the events to the window and not to the widget, so Qt's own hit testing decides who
    // receives them. Events posted straight to a widget would skip that step. The centre is mapped
    // to host coordinates, and the drag goes 9 pixels right and 9 up.
    auto poke = [win, this](QWidget* w) {
        const QPoint c = w->mapTo(&host, w->rect().center());
        QTest::mousePress(win, Qt::LeftButton, {}, c);
        QTest::mouseMove(win, c + QPoint(9, -9));
        QTest::mouseRelease(win, Qt::LeftButton, {}, c + QPoint(9, -9));
        QTest::mouseDClick(win, Qt::LeftButton, {}, c);
    };
    const std::vector<QWidget*> shown{frame->ColorCell(),
                                      frame->BtnPlayBrush(),
                                      frame->FrameOptBrushImage(),
                                      frame->FrameOptBrushImage()->StrokePreview(),
                                      frame->PrsGamma(),
                                      frame->AirMapControl(),
                                      frame->chkAntiAlias(),
                                      frame->chkDens(),
                                      frame->chkSize(),
                                      frame->chkGradation(),
                                      frame->chkTone()};
    for (QWidget* w : shown) poke(w);
    // The rotation control is not in the list above. It gets its own drag away from the centre,
    // from 20 to 30 pixels right of the middle and from 10 to 30 below the top edge.
    QTest::mousePress(win, Qt::LeftButton, {}, nib.mapTo(&host, QPoint(nib.width() / 2 + 20, 10)));
    QTest::mouseRelease(win, Qt::LeftButton, {}, nib.mapTo(&host, QPoint(nib.width() / 2 + 30, 30)));

    EXPECT_EQ(brushClicks, 0);
    EXPECT_TRUE(frame->BtnPlayBrush()->GetDown());
    EXPECT_FLOAT_EQ(frame->PrsGamma()->Gamma(), 2.0f) << "neither drag nor double click reset the curve";
    EXPECT_FLOAT_EQ(frame->AirMapControl()->Flat(), 0.3f);
    EXPECT_FLOAT_EQ(frame->AirMapControl()->Add(), 0.4f);
    EXPECT_FLOAT_EQ(nib.Aspect(), aspect);
    EXPECT_FLOAT_EQ(nib.Rotation(), rotation);
    const TColorPickerValue fgAfter = frame->ColorCell()->ForegroundColor();
    // Compares only the rgb part, byte by byte.
    EXPECT_EQ(std::memcmp(&fgAfter.rgb, &fgBefore.rgb, sizeof fgBefore.rgb), 0);
    EXPECT_EQ(frame->ColorCell()->ActivePart(), tccForegroundColor);
    for (size_t k = 0; k < boxes.size(); ++k) EXPECT_EQ(boxes[k]->checkState(), switches[k]) << k;

    // The player answers the same mouse.
    QTest::mouseClick(win, Qt::LeftButton, {},
                      frame->BtnPlay()->mapTo(&host, frame->BtnPlay()->rect().center()));
    QTest::mousePress(win, Qt::LeftButton, {},
                      frame->PlayProgress()->mapTo(&host, frame->PlayProgress()->rect().center()));
    // These counts also back the zero above: events sent through the window do arrive, so the
    // display controls turned them away. A press without a release is enough for the progress bar,
    // since its handler counts presses.
    EXPECT_EQ(playClicks, 1);
    EXPECT_EQ(progressPresses, 1);
}

} // namespace
