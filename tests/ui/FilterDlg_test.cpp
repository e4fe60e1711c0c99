// The filter dialogs offscreen over a painted document: the preview pane's
// zoom and placement, the canvas preview and its timer on a hand-driven
// clock, Cancel leaving the layer as it was, the values a dialog remembers
// and the radial blur's centre picker.
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>

#include "controls/GraphicTrackbar.h"
#include "filterDlgSupport.h"
#include "filterdlg/PrevCtrl.h"
#include "filterdlg/TrackArea.h"
#include "filterdlg/fltDialogs.h"
#include "filters/blurFilters.h"
#include "filters/fltColorFilters.h"

namespace {

// Runs executeFilterDialog with a modal stand-in that lets the test work
// the form and answers for it.
bool runDialog(eFltDlg kind, UFltDlgRecord& rec, CFlt4Core& core, std::function<int32_t(TFormFilter&)> work) {
    return executeFilterDialog(kind, rec, core, nullptr, [&](QDialog& d) {
        auto& f = dynamic_cast<TFormFilter&>(d);
        const int32_t r = work(f);
        f.done(r);
        return r;
    });
}

sFltObj2 posterize(int32_t levels) {
    sFltObj2 r{};
    r.data0.all = levels;
    return r;
}

} // namespace

// ---- the preview pane ----

TEST(FltPreviewFrame, smallLayerStartsAtHundredCentred) {
    FltDocument doc(40, 30);
    CFlt4Core core(&doc.win, doc.flow(), 0, fltPosterize4, false);
    const sFltObj2 rec = posterize(4);
    TPreviewFilter f;
    ASSERT_TRUE(f.Attach(&core, &rec, kFltObj2Size));
    f.DrawViewTC();
    EXPECT_EQ(f.Num1.ValueMin(), 100.0f);
    EXPECT_EQ(f.Num1.Value(), 100.0f);
    EXPECT_FALSE(f.Track1->CenterLine());
    EXPECT_EQ(f.DstWidth(), 40);
    EXPECT_EQ(f.DstHeight(), 30);
    EXPECT_EQ(f.DstLeft(), (208 - 40) / 2);
    EXPECT_EQ(f.DstTop(), (208 - 30) / 2);
    EXPECT_EQ(f.SrcLeft(), 0);
    EXPECT_EQ(f.SrcTop(), 0);

    // The pane shows the routine's result: compare with the routine run on a
    // copy of the document, over the checkerboard where pixels are clear.
    const std::vector<uint32_t> ref = filteredReference(40, 30, fltPosterize4, &rec, kFltObj2Size);
    const TTC& view = f.ViewTC();
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const uint32_t want = ref[size_t(y * 40 + x)];
            if ((want >> 24) != 255) continue;
            ASSERT_EQ(view.getColor(f.DstLeft() + x, f.DstTop() + y) & 0xFFFFFFu, want & 0xFFFFFFu)
                << x << "," << y;
        }
    // A clear pixel shows the checkerboard; the frame is one pixel round it.
    EXPECT_EQ(doc.layer().imageTC->getColor(0, 0) >> 24, 0u);
    EXPECT_EQ(view.getColor(f.DstLeft(), f.DstTop()) & 0xFFFFFFu, 0xE0E0E0u);
    EXPECT_EQ(view.getColor(f.DstLeft() - 1, f.DstTop() + 5) & 0xFFFFFFu, 0u);
    EXPECT_EQ(view.getColor(2, 2) & 0xFFFFFFu, 0xF0F0F0u);
    // The layer itself is as it was.
    EXPECT_EQ(layerPixels(doc), pixelsOf(*core.FBkupTC));
}

TEST(FltPreviewFrame, largeLayerRangesFromFitAndNarrowContentGoesNegative) {
    // A long strip lying and standing: zoomed out to the least, its three
    // pixels across are shown in more than three, the upper bound of the
    // clamp wins and the position goes negative, which centres the strip.
    for (const bool lying : {true, false}) {
        SCOPED_TRACE(lying);
        FltDocument doc(lying ? 1000 : 3, lying ? 3 : 1000);
        CFlt4Core core(&doc.win, doc.flow(), 0, fltPosterize4, false);
        const sFltObj2 rec = posterize(4);
        TPreviewFilter f;
        ASSERT_TRUE(f.Attach(&core, &rec, kFltObj2Size));
        const sSize size = doc.layer().imageTC->imageSize;
        EXPECT_EQ(f.Num1.ValueMin(), float(previewFitPercent(206, 206, size.x, size.y)));
        EXPECT_LT(f.Num1.ValueMin(), 100.0f);
        EXPECT_TRUE(f.Track1->CenterLine());
        EXPECT_EQ(f.Num1.Value(), 100.0f);
        f.Num1.setValue(f.Num1.ValueMin());
        if (lying) {
            EXPECT_GT(f.SrcAdjHeight(), f.GetContentHeight());
            EXPECT_EQ(f.SrcTop(), f.GetContentHeight() - f.SrcAdjHeight());
            EXPECT_LT(f.SrcTop(), 0);
        } else {
            EXPECT_GT(f.SrcAdjWidth(), f.GetContentWidth());
            EXPECT_EQ(f.SrcLeft(), f.GetContentWidth() - f.SrcAdjWidth());
            EXPECT_LT(f.SrcLeft(), 0);
        }
        // The slider followed the number to its left end.
        EXPECT_NEAR(f.Track1->GetPosition(), 0.0f, 1e-6f);
    }
}

TEST(FltPreviewFrame, dragPansByTheShownScale) {
    FltDocument doc(400, 300);
    CFlt4Core core(&doc.win, doc.flow(), 0, fltPosterize4, false);
    const sFltObj2 rec = posterize(4);
    TPreviewFilter f;
    ASSERT_TRUE(f.Attach(&core, &rec, kFltObj2Size));
    // Centred on the layer at 100 %.
    EXPECT_EQ(f.SrcLeft(), (400 - 206) / 2);
    EXPECT_EQ(f.SrcTop(), (300 - 206) / 2);
    const int32_t x0 = f.SrcLeft();
    f.PaintBox1MouseDown(100, 100);
    f.PaintBox1MouseMove(90, 100, true);
    EXPECT_TRUE(f.Dragging());
    EXPECT_EQ(f.SrcLeft(), x0 + 10);
    f.PaintBox1MouseMove(-1000, 100, true);
    EXPECT_EQ(f.SrcLeft(), 400 - f.SrcAdjWidth());
    f.PaintBox1MouseUp();
    EXPECT_FALSE(f.Dragging());
}

// ---- the canvas preview and its timer ----

class FltDlgCanvas : public ::testing::Test {
protected:
    FltDlgMemoryGuard guard;
    ManualClockScope time;
    FltDocument doc{40, 30};
    CFlt4Core core{&doc.win, doc.flow(), 0, fltPosterize4, false};
    std::vector<uint32_t> before = layerPixels(doc);
};

TEST_F(FltDlgCanvas, aBurstOfSliderMovesRedrawsOnceAfterTheLastMove) {
    TFormPixelFilter f(fdPosterize);
    ASSERT_TRUE(f.Attach(&core));
    ASSERT_TRUE(f.CheckBoxPreview->isChecked());
    f.FormShow();
    const int32_t shown = doc.win.viewUpdates;
    // The timer ticks every 10 ms of the test clock while it runs.
    auto tick = [&] {
        if (f.TimerUpdate->isActive()) f.TimerUpdateTimer();
    };
    for (int32_t i = 0; i < 10; ++i) {
        f.Tracks[0]->SetPosition(0.05f * float(i + 1));
        tick();
        time.clock.advance(10);
        tick();
        time.clock.advance(10);
    }
    EXPECT_EQ(doc.win.viewUpdates, shown);
    const uint32_t last = f.LastTime;
    uint32_t at = 0;
    for (int32_t i = 0; i < 40; ++i) {
        const int32_t n = doc.win.viewUpdates;
        tick();
        if (doc.win.viewUpdates != n) at = time.clock.now();
        time.clock.advance(10);
    }
    EXPECT_EQ(doc.win.viewUpdates, shown + 1);
    EXPECT_GE(at - last, 100u);
    EXPECT_LE(at - last, 200u);
    EXPECT_FALSE(f.TimerUpdate->isActive());
    // The canvas shows the filter with the last value.
    const int32_t levels = f.FCurParam.r2.data0.all;
    const sFltObj2 rec = posterize(levels);
    EXPECT_EQ(layerPixels(doc), filteredReference(40, 30, fltPosterize4, &rec, kFltObj2Size));

    // Unchecking restores the canvas; checking redraws it.
    f.CheckBoxPreview->click();
    EXPECT_EQ(layerPixels(doc), before);
    EXPECT_EQ(doc.win.viewUpdates, shown + 2);
    f.CheckBoxPreview->click();
    EXPECT_EQ(layerPixels(doc), filteredReference(40, 30, fltPosterize4, &rec, kFltObj2Size));
    EXPECT_EQ(doc.win.viewUpdates, shown + 3);
}

TEST_F(FltDlgCanvas, cancelAfterPreviewsLeavesLayerAndMemory) {
    const SFltDlgMemory kept = fltDlgMemory(fdPosterize);
    UFltDlgRecord rec{};
    rec.r2.data0.all = 0x77;
    EXPECT_FALSE(runDialog(fdPosterize, rec, core, [&](TFormFilter& form) {
        auto& f = dynamic_cast<TFormPixelFilter&>(form);
        f.FormShow();
        f.Nums[0].setValue(9);
        EXPECT_TRUE(f.CanUpdateAll(false));
        EXPECT_NE(layerPixels(doc), before);
        return mrCancelResult;
    }));
    EXPECT_EQ(layerPixels(doc), before);
    EXPECT_EQ(rec.r2.data0.all, 0x77);
    EXPECT_EQ(std::memcmp(&fltDlgMemory(fdPosterize), &kept, sizeof kept), 0);
}

// The blur reads and writes a margin round the part the pane shows; with
// the canvas switch off nothing else would put that margin back.
TEST(FltDlgCancel, gaussianPanePreviewLeavesNoBlurBehind) {
    FltDlgMemoryGuard guard;
    fltDlgMemory(fdGaussianBlur).preview = false;
    FltDocument doc(400, 300);
    CFlt4Core core(&doc.win, doc.flow(), 0, fltGaussianBlur4, false);
    const std::vector<uint32_t> before = layerPixels(doc);
    UFltDlgRecord rec{};
    EXPECT_FALSE(runDialog(fdGaussianBlur, rec, core, [&](TFormFilter& form) {
        auto& f = dynamic_cast<TFormPixelFilter&>(form);
        EXPECT_FALSE(f.CheckBoxPreview->isChecked());
        f.FormShow();
        f.Nums[0].setValue(10);
        f.CanUpdateAll(false);
        return mrCancelResult;
    }));
    EXPECT_EQ(layerPixels(doc), before);
    // Applying after a pane preview starts from the backup as well.
    float sigma = 10;
    sFltObj2 r{};
    std::memcpy(&r.data0, &sigma, 4);
    EXPECT_TRUE(runDialog(fdGaussianBlur, rec, core, [&](TFormFilter& form) {
        auto& f = dynamic_cast<TFormPixelFilter&>(form);
        f.Nums[0].setValue(10);
        f.CanUpdateAll(false);
        return mrOK;
    }));
    EXPECT_EQ(layerPixels(doc), before);
    ASSERT_TRUE(core.Filter(&rec, kFltObj2Size));
    EXPECT_EQ(layerPixels(doc), filteredReference(400, 300, fltGaussianBlur4, &r, kFltObj2Size));
}

// The pane runs the blur beside the layer: panning it while the canvas
// shows the whole blur leaves that blur whole, the pane shows the same
// pixels, and Cancel gives back the layer as it was.
TEST(FltDlgCancel, panePanningKeepsTheCanvasPreviewWhole) {
    FltDlgMemoryGuard guard;
    fltDlgMemory(fdGaussianBlur).preview = true;
    FltDocument doc(400, 300);
    CFlt4Core core(&doc.win, doc.flow(), 0, fltGaussianBlur4, false);
    const std::vector<uint32_t> before = layerPixels(doc);
    float sigma = 10;
    sFltObj2 r{};
    std::memcpy(&r.data0, &sigma, 4);
    const std::vector<uint32_t> blurred = filteredReference(400, 300, fltGaussianBlur4, &r, kFltObj2Size);
    UFltDlgRecord rec{};
    EXPECT_FALSE(runDialog(fdGaussianBlur, rec, core, [&](TFormFilter& form) {
        auto& f = dynamic_cast<TFormPixelFilter&>(form);
        EXPECT_TRUE(f.CheckBoxPreview->isChecked());
        f.FormShow();
        f.Nums[0].setValue(10);
        EXPECT_TRUE(f.CanUpdateAll(false));
        EXPECT_EQ(layerPixels(doc), blurred);
        TPreviewFilter& pane = *f.Preview;
        for (const int32_t dx : {-60, 45}) {
            SCOPED_TRACE(dx);
            pane.PaintBox1MouseDown(100, 100);
            pane.PaintBox1MouseMove(100 - dx, 100, true);
            pane.PaintBox1MouseUp();
            EXPECT_EQ(layerPixels(doc), blurred);
            const TTC& view = pane.ViewTC();
            for (int32_t y = 0; y < pane.DstHeight(); y += 7)
                for (int32_t x = 0; x < pane.DstWidth(); x += 7) {
                    const uint32_t want = blurred[size_t((pane.SrcTop() + y) * 400 + pane.SrcLeft() + x)];
                    if ((want >> 24) != 255) continue;
                    EXPECT_EQ(view.getColor(pane.DstLeft() + x, pane.DstTop() + y) & 0xFFFFFFu,
                              want & 0xFFFFFFu)
                        << x << "," << y;
                }
        }
        return mrCancelResult;
    }));
    EXPECT_EQ(layerPixels(doc), before);
}

// ---- what the dialogs remember ----

TEST(FltDlgRemember, acceptedValuesReopenAndRepeat) {
    FltDlgMemoryGuard guard;
    FltDocument doc(40, 30);
    struct Case {
        eFltDlg kind;
        int32_t row;
        float value;
        std::function<void(const UFltDlgRecord&)> record;
        float reopens;
    };
    const Case cases[] = {
        {fdEmboss, 0, 120, [](const UFltDlgRecord& r) { EXPECT_EQ(r.r4.data0.all, -120); }, 120},
        {fdMosaic, 0, 2.5f, [](const UFltDlgRecord& r) { EXPECT_EQ(r.r4.data0.all, 3); }, 3},
        {fdMedian, 0, 2.5f, [](const UFltDlgRecord& r) { EXPECT_EQ(r.r4.data0.b0, 3); }, 3},
        {fdPosterize, 0, 2.5f, [](const UFltDlgRecord& r) { EXPECT_EQ(r.r4.data0.all, 3); }, 3},
        {fdWave, 4, 90,
         [](const UFltDlgRecord& r) {
             EXPECT_EQ(std::bit_cast<uint32_t>(r.r2.data1._float), std::bit_cast<uint32_t>(1.5707964f));
         },
         90},
        {fdGaussianBlur, 0, 2.5f, [](const UFltDlgRecord& r) { EXPECT_EQ(r.r2.data0._float, 2.5f); }, 2.5f},
        // The custom sharpen opens at its form value; a repeat applies 0.8.
        {fdSharpenCustom, 0, 0.8f, [](const UFltDlgRecord& r) { EXPECT_EQ(r.r2.data0._float, 0.8f); }, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fltDlgDesc(c.kind).caption);
        CFlt4Core core(&doc.win, doc.flow(), 0, fltDlgDesc(c.kind).routine, false);
        UFltDlgRecord rec{};
        ASSERT_TRUE(runDialog(c.kind, rec, core, [&](TFormFilter& form) {
            dynamic_cast<TFormPixelFilter&>(form).Nums[size_t(c.row)].setValue(c.value);
            return mrOK;
        }));
        c.record(rec);
        UFltDlgRecord again{};
        ASSERT_TRUE(filterLastParams(c.kind, again, core));
        c.record(again);
        float shown = -1;
        EXPECT_FALSE(runDialog(c.kind, rec, core, [&](TFormFilter& form) {
            shown = dynamic_cast<TFormPixelFilter&>(form).Nums[size_t(c.row)].Value();
            return mrCancelResult;
        }));
        EXPECT_EQ(shown, c.reopens);
    }
}

TEST(FltDlgRemember, canvasSwitchAtOpening) {
    FltDlgMemoryGuard guard;
    FltDocument doc(40, 30);
    CFlt4Core core(&doc.win, doc.flow(), 0, fltColorHalftone4, false);
    struct Case {
        eFltDlg kind;
        bool remembered, checked;
    };
    const Case cases[] = {
        {fdMotionBlur, false, false}, // at first use
        {fdMosaic, true, true},
        {fdColorHalftone, true, false}, // whatever was remembered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fltDlgDesc(c.kind).caption);
        EXPECT_EQ(fltDlgMemory(c.kind).preview, c.remembered);
        TFormPixelFilter f(c.kind);
        ASSERT_TRUE(f.Attach(&core));
        EXPECT_EQ(f.CheckBoxPreview->isChecked(), c.checked);
        if (c.kind == fdColorHalftone) {
            EXPECT_EQ(f.PrePreview, c.remembered);
        }
    }
}

TEST(FltDlgRemember, seedIsKeptWhileOpenAndRenewedByTheButton) {
    FltDlgMemoryGuard guard;
    ManualClockScope time;
    FltDocument doc(40, 30);
    CFlt4Core core(&doc.win, doc.flow(), 0, fltNoise4, false);
    TFormPixelFilter f(fdNoise);
    ASSERT_TRUE(f.Attach(&core));
    EXPECT_EQ(uint32_t(f.FCurParam.r4.data2.all), 1000u);
    time.clock.advance(50);
    f.Nums[0].setValue(30);
    EXPECT_EQ(uint32_t(f.FCurParam.r4.data2.all), 1000u);
    f.Buttons[1]->click();
    EXPECT_EQ(uint32_t(f.FCurParam.r4.data2.all), 1050u);
    f.Checks[0]->click();
    EXPECT_EQ(f.FCurParam.r4.data1.all, 1);
}

TEST(FltDlgAttach, failsWithoutABoundDriver) {
    FltDlgMemoryGuard guard;
    CFlt4Core unbound;
    UFltDlgRecord rec{};
    bool shown = false;
    EXPECT_FALSE(runDialog(fdMosaic, rec, unbound, [&](TFormFilter&) {
        shown = true;
        return mrOK;
    }));
    EXPECT_FALSE(shown);
}

// ---- the radial blur ----

TEST(FltDlgRadial, centreRescalesToTheSelection) {
    FltDlgMemoryGuard guard;
    FltDocument doc(400, 300);
    doc.select(sBox{50, 60, 200, 100});
    {
        CFlt4Core core(&doc.win, doc.flow(), 0, fltRadialBlur4, false);
        UFltDlgRecord rec{};
        ASSERT_TRUE(runDialog(fdRadialBlur, rec, core, [&](TFormFilter& form) {
            auto& f = dynamic_cast<TFormRadialBlur4&>(form);
            EXPECT_EQ(f.NumL.ValueMin(), -100.0f);
            EXPECT_EQ(f.NumT.ValueMax(), 50.0f);
            f.NumL.setValue(20);
            f.NumT.setValue(-10);
            f.NumA.setValue(7);
            return mrOK;
        }));
        EXPECT_EQ(rec.r2.data0.s0, 20);
        EXPECT_EQ(rec.r2.data0.s1, -10);
        EXPECT_EQ(rec.r2.data1.b0, 7);
        EXPECT_EQ(rec.r2.data1.b2, 1);
    }
    FltDocument whole(400, 300);
    CFlt4Core big(&whole.win, whole.flow(), 0, fltRadialBlur4, false);
    UFltDlgRecord r{};
    ASSERT_TRUE(filterLastParams(fdRadialBlur, r, big));
    EXPECT_EQ(r.r2.data0.s0, 40);
    EXPECT_EQ(r.r2.data0.s1, -30);
    CFlt4Core small(&doc.win, doc.flow(), 0, fltRadialBlur4, false);
    ASSERT_TRUE(filterLastParams(fdRadialBlur, r, small));
    EXPECT_EQ(r.r2.data0.s0, 20);
    EXPECT_EQ(r.r2.data0.s1, -10);
    EXPECT_EQ(r.r2.data1.b0, 7);

    // The dialog opens with the centre in the middle whatever is remembered.
    TFormRadialBlur4 f;
    ASSERT_TRUE(f.Attach(&small));
    EXPECT_EQ(f.NumL.Value(), 0.0f);
    EXPECT_EQ(f.NumT.Value(), 0.0f);
    EXPECT_EQ(f.TrackLT->HorzPos(), 0.5f);
    EXPECT_EQ(f.NumA.Value(), 7.0f);
}

TEST(FltDlgRadial, oddWidthAndThePickerEdges) {
    FltDlgMemoryGuard guard;
    FltDocument doc(300, 200);
    doc.select(sBox{10, 10, 101, 60});
    CFlt4Core core(&doc.win, doc.flow(), 0, fltRadialBlur4, false);
    TFormRadialBlur4 f;
    ASSERT_TRUE(f.Attach(&core));
    EXPECT_EQ(f.NumL.ValueMin(), -50.5f);
    EXPECT_EQ(f.NumL.ValueMax(), 50.5f);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // A click on the frame puts the marker at the left edge; a drag beyond
    // the control keeps it at the nearest edge.
    QTest::mouseClick(f.TrackLT, Qt::LeftButton, {}, QPoint(0, 44));
    EXPECT_EQ(f.TrackLT->HorzPos(), 0.0f);
    EXPECT_EQ(f.NumL.Value(), -50.5f);
    EXPECT_EQ(f.FCurParam.data0.s0, -51);
    QTest::mousePress(f.TrackLT, Qt::LeftButton, {}, QPoint(44, 44));
    QMouseEvent move(QEvent::MouseMove, QPointF(500, -40), f.TrackLT->mapToGlobal(QPointF(500, -40)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.TrackLT, &move);
    QTest::mouseRelease(f.TrackLT, Qt::LeftButton, {}, QPoint(500, -40));
    EXPECT_EQ(f.TrackLT->HorzPos(), 1.0f);
    EXPECT_EQ(f.TrackLT->VertPos(), 0.0f);
    EXPECT_EQ(f.NumT.Value(), -30.0f);
    // Typing what the marker already shows fires nothing.
    int32_t changes = 0;
    auto saved = f.TrackLT->OnChange;
    f.TrackLT->OnChange = [&](TTrackArea&) { ++changes; };
    f.TrackLT->SetPosition(1.0f, 0.0f);
    EXPECT_EQ(changes, 0);
    f.TrackLT->SetPosition(0.25f, 0.0f);
    EXPECT_EQ(changes, 1);
    f.TrackLT->OnChange = saved;
    f.hide();
}

// The picker's picture: three grid lines each way in the grey-text colour,
// the two-colour frame and the window-frame rectangle inside it.
TEST(FltDlgRadial, pickerPaintsItsGridAndFrame) {
    TTrackArea t;
    t.SetBounds(0, 0, 89, 89);
    const TMemoryGraphic& img = t.Image();
    ASSERT_EQ(img.Width(), 89);
    const auto at = [&](int32_t x, int32_t y) { return img.Seek(x, y)->all & 0xFFFFFFu; };
    for (int32_t i = 1; i <= 3; ++i) {
        const int32_t g = (84 * i) / 4 + 2;
        EXPECT_EQ(at(g, 60), 0x6D6D6Du) << i;
        EXPECT_EQ(at(60, g), 0x6D6D6Du) << i;
        EXPECT_EQ(at(g + 1, 7), 0xF0F0F0u) << i;
    }
    EXPECT_EQ(at(0, 40), 0xFFFFFFu);
    EXPECT_EQ(at(40, 0), 0xFFFFFFu);
    EXPECT_EQ(at(88, 40), 0xA0A0A0u);
    EXPECT_EQ(at(40, 88), 0xA0A0A0u);
    EXPECT_EQ(at(1, 40), 0u);
    EXPECT_EQ(at(87, 40), 0u);
    // Too small a control keeps a 4 x 4 picture.
    t.SetBounds(0, 0, 3, 2);
    EXPECT_EQ(t.Image().Width(), 4);
    EXPECT_EQ(t.Image().Height(), 4);
    EXPECT_EQ(trackAreaPosFromMouse(1, 3), 0.5f);
    EXPECT_EQ(trackAreaPosFromMouse(-20, 89), 0.0f);
    EXPECT_EQ(trackAreaPosFromMouse(46, 89), 44.0f / 85.0f);
}
