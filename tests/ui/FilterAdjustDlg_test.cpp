// The colour adjustment, levels, pattern and custom kernel dialogs
// offscreen: what they open with, what they record and remember, the
// automatic settings from the histogram, the level slider's handles, and
// the repeat applying the values last accepted.
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "controls/Appearance.h"
#include "controls/GraphicTrackbar.h"
#include "filterDlgSupport.h"
#include "filterdlg/PrevCtrl.h"
#include "filterdlg/fltAdjustRun.h"
#include "filters/fltColorFilters.h"
#include "filters/fltTextures.h"

namespace {

// Keeps the remembered values of these dialogs and puts them back.
struct AdjustMemoryGuard {
    // Copied by its initialiser, which runs before the constructor body, so the reset below cannot
    // reach the saved values.
    SAdjustDlgMemory saved = adjustDlgMemory();
    AdjustMemoryGuard() { resetAdjustDlgMemory(); }
    ~AdjustMemoryGuard() { adjustDlgMemory() = saved; }
};

// Opens the dialog over core with a modal stand-in that lets the test work
// the form; answers what runAdjustDialog answered.
template <class Form>
bool runWith(eAdjustDlg kind, CFlt4Core& core, std::function<int32_t(Form&)> work,
             SFltToolColours tool = {}) {
    SAdjustDlgHost host;
    host.tool = tool;
    // The lambda refers to work by reference, which is enough because the host lives no longer
    // than this call.
    host.showModal = [&](QDialog& d) {
        // The cast to a reference throws std::bad_cast when kind does not open a Form, so a
        // mismatched pair cannot pass unnoticed.
        auto& f = dynamic_cast<Form&>(d);
        const int32_t r = work(f);
        // Ends the dialog with the same result that is returned, so the form's own result code and
        // the modal answer agree.
        f.done(r);
        return r;
    };
    return runAdjustDialog(kind, core, false, host);
}

bool repeat(eAdjustDlg kind, CFlt4Core& core) {
    return runAdjustDialog(kind, core, true, SAdjustDlgHost{});
}

// Leaves an edit as the focus moving away would.
void leave(TCustomNumEdit* e) {
    // The event is made by hand and sent straight to the line edit, so the test does not depend on
    // the window holding the real focus. sendEvent delivers it before returning, so the taken
    // value can be read on the next line.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(fltLineEdit(e), &out);
}
QLineEdit* line(TCustomNumEdit* e) {
    return fltLineEdit(e);
}

// Every pixel opaque grey g(x).
void paintGrey(FltDocument& d, std::function<uint32_t(int32_t)> g) {
    CBlockVMTC& img = *d.layer().imageTC;
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) {
            // g must stay within 0..255: the value is not masked, and a larger one would spill
            // into the next channel of the pixel.
            const uint32_t v = g(x);
            // A grey of 40 is 0x28 and gives 0xFF282828.
            img.setPixel(x, y, 0xFF000000u | v << 16 | v << 8 | v);
        }
    // The pixels went straight into the layer's image, so the flow is refreshed once, after the
    // last of them. The dialogs opened later read their histogram from this picture.
    d.P->RefreshFlow(*d.flow(), 0, false);
}

class FilterAdjustDlg : public testing::Test {
protected:
    // Made anew for each test, so the dialogs start from reset values whatever ran before, while
    // several openings inside one test share what was accepted.
    AdjustMemoryGuard memory;
    ManualClockScope clock;
};

} // namespace

// ---- records ----

TEST_F(FilterAdjustDlg, plasmaAndTilesScaleTheirPercentagesHalfAway) {
    const struct {
        float contrast, opacity;
        uint16_t contrastWord;
        uint8_t opacityByte;
    } cases[] = {{100, 100, 256, 255}, {1, 1, 3, 3}, {50, 50, 128, 128}, {1000, 10, 2560, 26}};
    // Contrast becomes 256ths and opacity 255ths of 100 %. A contrast of 1 is 2.56 and gives 3. An
    // opacity of 50 is 127.5 and gives 128, and 10 is 25.5 and gives 26, where cutting would give
    // 127 and 25.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contrast);
        const sFltObj4 r = plasmaRecord(77, true, c.contrast, 5, c.opacity);
        // The record is checked byte by byte, because contrast, blend mode and opacity share words
        // and a field in the wrong place would not show in the whole numbers.
        const auto* b = reinterpret_cast<const uint8_t*>(&r);
        EXPECT_EQ(r.data0.all, 77);
        EXPECT_EQ(b[4], 1);
        // The contrast word lies low byte first: 2560 is 0x0A00, so byte 6 is 0 and byte 7 is 10.
        EXPECT_EQ(uint16_t(b[6] | b[7] << 8), c.contrastWord);
        EXPECT_EQ(b[8], 5);
        EXPECT_EQ(b[9], c.opacityByte);
        // The bytes that carry no field must be zero. Joining them with "or" lets one comparison
        // cover all seven.
        EXPECT_EQ(b[5] | b[10] | b[11] | b[12] | b[13] | b[14] | b[15], 0);
    }
    EXPECT_EQ(opacityByte(50), 128);
    const uint32_t colours[3] = {0xFF102030u, 0xFF405060u, 0xFF708090u};
    const uint8_t opacity[3] = {255, 128, 0};
    // The colours come in with an alpha of 0xFF, which must give way to the separate opacities.
    const sFltObj4 t = tilesRecord(true, false, 40, colours, opacity);
    // The size 40 is 0x28 in the upper word, and the first switch is the lowest bit.
    EXPECT_EQ(uint32_t(t.data0.all), 0x00280001u);
    EXPECT_EQ(uint32_t(t.data1.all), 0xFF102030u);
    // Opacity 128 replaces the alpha, so 0xFF405060 becomes 0x80405060.
    EXPECT_EQ(uint32_t(t.data2.all), 0x80405060u);
    // An opacity of 0 still keeps the colour in the lower three bytes.
    EXPECT_EQ(uint32_t(t.data3.all), 0x00708090u);
}

// ---- brightness and contrast, colour balance, hue and saturation ----

TEST_F(FilterAdjustDlg, reopeningShowsTheDefaultsWhileRepeatingAppliesTheAcceptedValues) {
    FltDocument doc;
    {
        CFlt4Core core(&doc.win, doc.flow(), 0, fltBrightnessContrast4, false);
        ASSERT_TRUE(runWith<TFormBrightnessContrast4>(adBrightnessContrast, core, [](auto& f) {
            f.B.Num.setValue(30);
            f.C.Num.setValue(-20);
            f.ChkL->click();
            return mrOK;
        }));
        CFlt4Core again(&doc.win, doc.flow(), 0, fltBrightnessContrast4, false);
        // Accepting 30 and -20 does not carry them into the next opening. Only the switch comes
        // back.
        ASSERT_FALSE(runWith<TFormBrightnessContrast4>(adBrightnessContrast, again, [](auto& f) {
            EXPECT_EQ(f.B.Num.Value(), 0);
            EXPECT_EQ(f.C.Num.Value(), 0);
            EXPECT_TRUE(f.ChkL->isChecked()) << "the switch is remembered";
            return mrCancelResult;
        }));
        // Read after the cancelled second opening, which showed zeros: cancelling must not replace
        // the record accepted before it.
        const sFltObj4 last = brightnessContrastLastParams();
        EXPECT_EQ(last.data0.all, 30);
        EXPECT_EQ(last.data1.all, -20);
        EXPECT_EQ(last.data2.all, 1);
    }
    {
        CFlt4Core core(&doc.win, doc.flow(), 0, fltColorBalance4, false);
        ASSERT_TRUE(runWith<TFormGamma4>(adGamma, core, [](auto& f) {
            f.ChkS->setChecked(true);
            f.RGB[0].Num.setValue(1.5f);
            // With synchronisation every channel and slider follows red.
            for (auto& p : f.RGB) {
                EXPECT_EQ(p.Num.Value(), 1.5f);
                EXPECT_EQ(p.Track->GetPosition(), f.RGB[0].Num.Position());
            }
            // Synchronisation has to be off here, or setting blue would move red and green along
            // with it.
            f.ChkS->setChecked(false);
            f.RGB[2].Num.setValue(0.8f);
            EXPECT_EQ(f.RGB[1].Num.Value(), 1.5f) << "without it the others stay";
            // Switched on again so that the reopened form can show it as remembered. This does not
            // pull blue back to red: the record below still holds 0.8 beside 1.5.
            f.ChkS->setChecked(true);
            return mrOK;
        }));
        CFlt4Core again(&doc.win, doc.flow(), 0, fltColorBalance4, false);
        runWith<TFormGamma4>(adGamma, again, [](auto& f) {
            for (auto& p : f.RGB) EXPECT_EQ(p.Num.Value(), 1.0f);
            EXPECT_TRUE(f.ChkS->isChecked());
            return mrCancelResult;
        });
        const sFltObj4 last = gammaLastParams();
        EXPECT_EQ(last.data0._float, 1.5f);
        EXPECT_EQ(last.data2._float, 0.8f);
    }
    {
        CFlt4Core core(&doc.win, doc.flow(), 0, fltHueSaturation4, false);
        ASSERT_TRUE(runWith<TFormHueSaturation4>(adHueSaturation, core, [](auto& f) {
            f.ChkM->click();
            // The slider keeps its middle place, which now reads 50.
            EXPECT_EQ(f.S.Num.Value(), 50);
            // Going back and forth shows that the place of the slider is what is kept: the middle
            // reads 0 on the range from -100 and 50 with monotone on.
            f.ChkM->click();
            EXPECT_EQ(f.S.Num.Value(), 0);
            // The third click leaves monotone on for the accepted record, with the saturation at
            // 50 again.
            f.ChkM->click();
            f.H.Num.setValue(200); // wraps to -160
            return mrOK;
        }));
        CFlt4Core again(&doc.win, doc.flow(), 0, fltHueSaturation4, false);
        runWith<TFormHueSaturation4>(adHueSaturation, again, [](auto& f) {
            EXPECT_FALSE(f.ChkM->isChecked()) << "monotone opens off";
            EXPECT_EQ(f.S.Num.ValueMin(), -100);
            EXPECT_EQ(f.H.Num.Value(), 0);
            return mrCancelResult;
        });
        const sFltObj4 last = hueSaturationLastParams();
        EXPECT_EQ(last.data0.all, -160);
        // The saturation was never typed in. 50 is what the middle of the slider reads under
        // monotone.
        EXPECT_EQ(last.data1.all, 50);
        EXPECT_EQ(last.data3.b0, 1) << "the repeat applies monotone";
    }
    // The repeat applies the accepted record, as the routine does alone.
    FltDocument fresh;
    const sFltObj4 rec = hueSaturationLastParams();
    // The reference runs the routine directly with the same record on 40 by 30 pixels, the size of
    // a default FltDocument, so the two pictures can be compared pixel by pixel.
    const auto want = filteredReference(40, 30, fltHueSaturation4, &rec, kFltObj4Size);
    CFlt4Core core(&fresh.win, fresh.flow(), 0, fltHueSaturation4, false);
    // Run on a fresh document, because the accepted runs above have already worked on the layer of
    // doc.
    ASSERT_TRUE(repeat(adHueSaturation, core));
    EXPECT_EQ(layerPixels(fresh), want);
}

TEST_F(FilterAdjustDlg, cancelLeavesTheLayerAsItWas) {
    FltDocument doc;
    const auto before = layerPixels(doc);
    CFlt4Core core(&doc.win, doc.flow(), 0, fltBrightnessContrast4, false);
    EXPECT_FALSE(runWith<TFormBrightnessContrast4>(adBrightnessContrast, core, [](auto& f) {
        // With the preview on, the changes below have a chance to reach the layer while the form
        // is open, which gives the cancel something to undo.
        f.CheckBoxPreview->setChecked(true);
        f.B.Num.setValue(60);
        f.ButtonD->click();
        EXPECT_EQ(f.B.Num.Value(), 0);
        // Moved away from the default again, so the form is cancelled while it holds a value that
        // would change the picture.
        f.B.Num.setValue(60);
        f.CanUpdateAll(true);
        return mrCancelResult;
    }));
    EXPECT_EQ(layerPixels(doc), before);
    // The guard reset the memory before the test, so 0 shows that neither value of 60 was stored.
    EXPECT_EQ(brightnessContrastLastParams().data0.all, 0) << "nothing remembered";
}

// ---- threshold and levels ----

TEST_F(FilterAdjustDlg, thresholdAutoTakesTheMiddleOfTheLuminanceSpan) {
    FltDocument doc;
    // The layer is 40 wide, so one half is 40 and the other 200. The automatic threshold is their
    // middle, (40 + 200) / 2 = 120.
    paintGrey(doc, [](int32_t x) { return x < 20 ? 40u : 200u; });
    CFlt4Core core(&doc.win, doc.flow(), 0, fltBinarize4, false);
    ASSERT_TRUE(runWith<TFormThreshold4>(adThreshold, core, [](auto& f) {
        EXPECT_EQ(f.Histogram->HistogramType(), HISTOGRAM_RGB);
        EXPECT_EQ(f.Histogram->MinY(), 40);
        EXPECT_EQ(f.Histogram->MaxY(), 200);
        f.ButtonA->click();
        EXPECT_EQ(f.T.Num.Value(), 120);
        return mrOK;
    }));
    EXPECT_EQ(thresholdLastParams().data0.b0, 120);
    EXPECT_EQ(thresholdLastParams().data0.b1, 1);

    FltDocument clear;
    // A layer of white pixels with alpha 0 leaves the histogram no visible pixel to take a span
    // from.
    CBlockVMTC& img = *clear.layer().imageTC;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) img.setPixel(x, y, 0x00FFFFFFu);
    clear.P->RefreshFlow(*clear.flow(), 0, false);
    CFlt4Core none(&clear.win, clear.flow(), 0, fltBinarize4, false);
    runWith<TFormThreshold4>(adThreshold, none, [](auto& f) {
        // Set to something else first, so the 128 below must come from the button.
        f.T.Num.setValue(10);
        f.ButtonA->click();
        EXPECT_EQ(f.T.Num.Value(), 128);
        return mrCancelResult;
    });
}

TEST_F(FilterAdjustDlg, levelsHandlesAndEditsNeverCrossTheEnds) {
    FltDocument doc;
    CFlt4Core core(&doc.win, doc.flow(), 0, fltLevels4, false);
    runWith<TFormLevels4>(adLevels, core, [](TFormLevels4& f) {
        f.show();
        // Drag the min handle from the left end far past the max handle.
        TLevelsTrackbar* t = f.TrackI;
        // Lowered from 255 so that the drag to x = 250 passes well beyond the max handle.
        f.NumIMax.setValue(200);
        EXPECT_EQ(f.NumIMax.Value(), 200);
        // x = 3 is the left end of the bar, where the min handle stands at value 0.
        QTest::mousePress(t, Qt::LeftButton, {}, QPoint(3, 6));
        QTest::mouseMove(t, QPoint(250, 6));
        // This move is built by hand so that it states the left button as held, which makes it a
        // drag whatever the simulated move above reported.
        QMouseEvent move(QEvent::MouseMove, QPointF(250, 6), QPointF(250, 6), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(t, &move);
        QTest::mouseRelease(t, Qt::LeftButton, {}, QPoint(250, 6));
        EXPECT_EQ(f.NumIMax.Value(), 200);
        // A drag stops one step short of the other end: with the high end at 200 the low end gets
        // no further than 199.
        EXPECT_EQ(f.NumIMin.Value(), 199);
        EXPECT_EQ(t->PositionMin(), f.NumIMin.Position());

        // 255 typed into the low end while the high end is 255.
        f.NumIMax.setValue(255);
        // Unlike a drag, typing may bring the two ends together, but not past each other. The text
        // is taken over when the edit is left.
        line(f.EditIMin)->setText("255");
        leave(f.EditIMin);
        EXPECT_EQ(f.NumIMin.Value(), 255);
        EXPECT_EQ(f.NumIMax.Value(), 255);
        // 0 typed into the high end while the low end is 0.
        f.ButtonD->click();
        line(f.EditIMax)->setText("0");
        leave(f.EditIMax);
        EXPECT_EQ(f.NumIMin.Value(), 0);
        EXPECT_EQ(f.NumIMax.Value(), 0);
        return mrCancelResult;
    });
}

TEST_F(FilterAdjustDlg, levelsAutoSetsEveryColourChannelAndShowsTheOneSelected) {
    FltDocument doc;
    paintGrey(doc, [](int32_t x) { return 60u + uint32_t(x); }); // 60..99
    CFlt4Core core(&doc.win, doc.flow(), 0, fltLevels4, false);
    ASSERT_TRUE(runWith<TFormLevels4>(adLevels, core, [](TFormLevels4& f) {
        f.CmbC->setCurrentIndex(1);
        // Called directly, so the switch of channel does not rest on a signal that a change made
        // from code may not send.
        f.CmbCChange();
        EXPECT_EQ(f.HistogramI->HistogramType(), HISTOGRAM_R);
        EXPECT_EQ(f.TrackO->Channel(), lcRed);
        f.ButtonA->click();
        // (60 + 99 - 1) div 2 = 79 is above 60, so 60; high 99.
        EXPECT_EQ(f.NumIMin.Value(), 60) << "the shown channel shows what is applied";
        EXPECT_EQ(f.NumIMax.Value(), 99);
        return mrOK;
    }));
    SLevelsChannel ch;
    const sFltObj6 last = levelsLastParams();
    // Channel 0 is the one for all colours together. The automatic setting leaves it at the full
    // range of 0 to 255.
    levelsChannelOf(last, 0, ch);
    EXPECT_EQ(ch.inLow, 0);
    EXPECT_EQ(ch.inHigh, 255);
    // Only red was selected, yet all three colour channels must have received the limits.
    for (int32_t c = 1; c <= 3; ++c) {
        levelsChannelOf(last, c, ch);
        EXPECT_EQ(ch.inLow, 60) << c;
        EXPECT_EQ(ch.inHigh, 99) << c;
        EXPECT_EQ(ch.grey, 100) << c;
    }
    // Reopening shows the defaults.
    CFlt4Core again(&doc.win, doc.flow(), 0, fltLevels4, false);
    runWith<TFormLevels4>(adLevels, again, [](TFormLevels4& f) {
        EXPECT_EQ(f.CmbC->currentIndex(), 0);
        EXPECT_EQ(f.NumIMin.Value(), 0);
        EXPECT_EQ(f.NumIMid.Value(), 1.0f);
        EXPECT_EQ(f.NumIMax.Value(), 255);
        return mrCancelResult;
    });
}

TEST_F(FilterAdjustDlg, levelSliderPaintsItsBarAndHandles) {
    // The slider's glyphs come from this manager, so it is created before the first slider and
    // freed after the loop, when the last slider is gone.
    TAppearanceManager& am = createAppearanceManager();
    for (TLevelsTrackbarType type : {ltInput, ltOutput}) {
        SCOPED_TRACE(int(type));
        TLevelsTrackbar t(nullptr, type);
        t.resize(264, 12);
        t.setChannel(lcGreen);
        t.setPositionMin(0.25f);
        t.setPositionMax(0.75f);
        const TMemoryGraphic& img = t.Image();
        ASSERT_EQ(img.Width(), 264);
        // The bar (3 .. 261): highlight on its left edge, shadow on its right.
        EXPECT_EQ(img.Seek(3, 1)->all | 0xFF000000u, clBtnHighlight32.all | 0xFF000000u);
        EXPECT_EQ(img.Seek(260, 1)->all | 0xFF000000u, clBtnShadow32.all | 0xFF000000u);
        // The min handle's glyph at round((264 - w) * 0.25).
        const TMemoryGraphic& g = am.GetPosImage(4);
        // The handle travels over the width less its own glyph, so its left edge at position 0.25
        // is a quarter of that distance.
        const int32_t left = int32_t(std::nearbyint((264.0 - g.Width()) * 0.25));
        bool differs = false;
        // The glyph starts at row 3 and is cut off at the slider's height of 12, so no row outside
        // the image is read.
        for (int32_t y = 3; y < std::min(12, 3 + g.Height()); ++y)
            for (int32_t x = left; x < left + g.Width(); ++x)
                differs |= (img.Seek(x, y)->all & 0xFFFFFFu) != (clBtnFace32.all & 0xFFFFFFu);
        EXPECT_TRUE(differs);
        // Hit test: the nearer end wins, the mid handle on a tie.
        EXPECT_EQ(t.HitTest(3 + 20), ltpMin);
        EXPECT_EQ(t.HitTest(3 + 250), ltpMax);
        if (type == ltInput) {
            EXPECT_EQ(t.HitTest(3 + 129), ltpMid);
        }
        // Xor and multiply over every pixel in row order, so a change of one pixel or of the order
        // changes the result. The expected values belong to this start value and factor, and
        // changing either means taking them anew.
        uint64_t h = 1469598103934665603ull;
        for (int32_t y = 0; y < img.Height(); ++y)
            for (int32_t x = 0; x < img.Width(); ++x) h = (h ^ img.Seek(x, y)->all) * 1099511628211ull;
        // Reviewed once against the frame and handle checks above.
        EXPECT_EQ(h, type == ltInput ? 0x90dcbdd39afb5ad7ull : 0x6f063e6de6de3c11ull);
    }
    freeAppearanceManager();
}

// ---- patterns ----

TEST_F(FilterAdjustDlg, tilesOpenWithTheToolColoursAndReopenTheirOpacity) {
    FltDocument doc;
    const SFltToolColours tool{0xFF2040F0u, 0xFF10E010u};
    CFlt4Core core(&doc.win, doc.flow(), 0, fltTiles4, false);
    ASSERT_TRUE(runWith<TFormTiles4>(
        adTiles, core,
        [](TFormTiles4& f) {
            EXPECT_TRUE(f.Chk3->isChecked() == false);
            EXPECT_FALSE(line(f.O[2].Edit)->isEnabled());
            // The top byte holds the opacity, so it is masked off before comparing with the tool's
            // colour.
            EXPECT_EQ(uint32_t(f.FCurParam.data1.all) & 0xFFFFFFu, 0x2040F0u);
            EXPECT_EQ(uint32_t(f.FCurParam.data2.all) & 0xFFFFFFu, 0x10E010u);
            f.O[0].Num.setValue(50);
            f.Chk3->click();
            EXPECT_TRUE(line(f.O[2].Edit)->isEnabled());
            return mrOK;
        },
        tool));
    // The memory keeps the byte and not the percentage: 50 % is 127.5, stored as 128. Shown again,
    // 128 * 100 / 255 is 50.2, which the edit gives as 50.
    EXPECT_EQ(adjustDlgMemory().tiles.opacity[0], 128);
    CFlt4Core again(&doc.win, doc.flow(), 0, fltTiles4, false);
    runWith<TFormTiles4>(adTiles, again, [](TFormTiles4& f) {
        EXPECT_EQ(line(f.O[0].Edit)->text(), "50");
        EXPECT_TRUE(f.Chk3->isChecked());
        return mrCancelResult;
    });
}

TEST_F(FilterAdjustDlg, cloudsRecordTheLayerSizeWithoutWrapAndKeepTheContrastOfTheKindLeft) {
    FltDocument doc(48, 36);
    CFlt4Core core(&doc.win, doc.flow(), 0, fltCloudsRocks4, false);
    ASSERT_TRUE(runWith<TFormClouds4>(adClouds, core, [](TFormClouds4& f) {
        EXPECT_EQ(f.W.Num.ValueMax(), 48);
        // A width other than the layer's, so that the record below can show which of the two was
        // used.
        f.W.Num.setValue(30);
        f.CheckA->click();
        EXPECT_FALSE(line(f.W.Edit)->isEnabled());
        return mrOK;
    }));
    const sFltObj6 r = cloudsLastParams(5, 48, 36);
    // With CheckA off the layer's 48 by 36 is recorded and not the 30 set above.
    EXPECT_EQ(r.data3.w0, 48);
    EXPECT_EQ(r.data3.w1, 36);
    EXPECT_EQ(r.data4.w1, 0) << "clouds have no softness";

    CFlt4Core again(&doc.win, doc.flow(), 0, fltCloudsRocks4, false);
    EXPECT_FALSE(runWith<TFormClouds4>(adClouds, again, [](TFormClouds4& f) {
        f.C.Num.setValue(300);
        f.RadR->click();
        EXPECT_EQ(f.C.Num.Value(), 100) << "rocks show their own contrast";
        EXPECT_TRUE(line(f.S.Edit)->isEnabled());
        return mrCancelResult;
    }));
    // The contrast of 300 was stored when RadR switched the kind, so the cancel does not take it
    // back. The choice of rocks itself is stored only on acceptance, so it stays false.
    EXPECT_EQ(adjustDlgMemory().clouds.contrast[0], 300);
    EXPECT_FALSE(adjustDlgMemory().clouds.rocks);

    // A layer narrower than the smallest pattern keeps the form's range.
    FltDocument narrow(16, 30);
    CFlt4Core small(&narrow.win, narrow.flow(), 0, fltCloudsRocks4, false);
    runWith<TFormClouds4>(adClouds, small, [](TFormClouds4& f) {
        EXPECT_EQ(f.W.Num.ValueMin(), 20);
        EXPECT_EQ(f.W.Num.ValueMax(), 10000);
        // Wrap-around is off, as last accepted: the record still covers the
        // layer image.
        EXPECT_FALSE(f.CheckA->isChecked());
        EXPECT_EQ(f.FCurParam.data3.w0, 16);
        EXPECT_EQ(f.FCurParam.data3.w1, 30);
        return mrCancelResult;
    });
}

TEST_F(FilterAdjustDlg, plasmaRecordsItsSeedAndRepeatsWithANewOne) {
    FltDocument doc;
    CFlt4Core core(&doc.win, doc.flow(), 0, fltPlasma4, false);
    ASSERT_TRUE(runWith<TFormPlasma4>(adPlasma, core, [](TFormPlasma4& f) {
        EXPECT_EQ(f.CmbM->count(), 22);
        f.RadG->click();
        f.C.Num.setValue(1);
        f.CmbM->setCurrentIndex(3);
        f.O.Num.setValue(1);
        // Brings FCurParam up to date with the controls before its bytes are read.
        f.UpdateParam();
        const auto* b = reinterpret_cast<const uint8_t*>(&f.FCurParam);
        EXPECT_EQ(uint32_t(f.FCurParam.data0.all), f.FSeed);
        EXPECT_EQ(b[4], 1);
        // A contrast of 1 % is 2.56 and is recorded as 3. The opacity of 1 %, 2.55, also becomes 3
        // in byte 9.
        EXPECT_EQ(b[6] | b[7] << 8, 3);
        // Entry 3 of the list is blend mode 4: the place in the list is not the number recorded.
        EXPECT_EQ(b[8], 4);
        EXPECT_EQ(b[9], 3);
        return mrOK;
    }));
    const auto& m = adjustDlgMemory().plasma;
    EXPECT_TRUE(m.monochrome);
    // The memory holds the percentages as entered, 1 and 1, and not the scaled 3 of the record.
    EXPECT_EQ(m.contrast, 1);
    EXPECT_EQ(m.blendMode, 4);
    EXPECT_EQ(m.opacity, 1);
}

TEST_F(FilterAdjustDlg, customKernelFieldsFormAGridInTabOrderAndApplyTheKernel) {
    FltDocument doc;
    CFlt4Core core(&doc.win, doc.flow(), 0, fltCustom4, false);
    ASSERT_TRUE(runWith<TFormCustom4>(adCustom, core, [](TFormCustom4& f) {
        for (int32_t i = 0; i < 25; ++i) {
            // Five fields to a row, 42 apart across and 28 down. Field 7 is column 2 of row 1 and
            // lies at (100, 276).
            EXPECT_EQ(line(f.EditM[size_t(i)])->geometry(),
                      QRect(16 + (i % 5) * 42, 248 + (i / 5) * 28, 40, 20))
                << i;
            if (i > 0) {
                // The next widget in the focus chain must be the next field itself, so nothing
                // else may be created between two fields.
                EXPECT_EQ(line(f.EditM[size_t(i - 1)])->nextInFocusChain(), line(f.EditM[size_t(i)])) << i;
            }
        }
        // The remembered kernel opens: the default one.
        EXPECT_EQ(f.NumM[6].Value(), -2);
        // Index 12 is the centre of the 5 by 5 kernel, row 2 and column 2. Index 6 lies diagonally
        // next to it.
        EXPECT_EQ(f.NumM[12].Value(), 4);
        EXPECT_EQ(f.S.Num.Value(), 4);
        f.NumM[12].setValue(9);
        f.S.Num.setValue(3);
        return mrOK;
    }));
    EXPECT_EQ(adjustDlgMemory().custom.custom.matrix[12], 9);
    EXPECT_EQ(adjustDlgMemory().custom.custom.scale, 3);
    // The repeat applies the remembered kernel as the routine does alone.
    FltDocument fresh;
    SFltCustom c = adjustDlgMemory().custom.custom;
    sFltObjComplex r;
    initFltObjComplex(r, 1, sizeof c);
    // The record only points at the kernel, so c has to live until the reference has been
    // filtered.
    r.data = &c;
    const auto want = filteredReference(40, 30, fltCustom4, &r, kFltObjComplexSize);
    CFlt4Core again(&fresh.win, fresh.flow(), 0, fltCustom4, false);
    ASSERT_TRUE(repeat(adCustom, again));
    EXPECT_EQ(layerPixels(fresh), want);
}

// With no gradient list there is nothing to map to: OK in the dialog and a
// repeat both refuse, and the layer stays as it was.
TEST_F(FilterAdjustDlg, gradientMapWithoutGradientsRefusesAndLeavesTheLayer) {
    FltDocument doc;
    const auto before = layerPixels(doc);
    CFlt4Core core(&doc.win, doc.flow(), 0, fltGradientMap4, false);
    SAdjustDlgHost host;
    int32_t shown = 0;
    host.showModal = [&shown](QDialog&) {
        ++shown;
        return int32_t(mrOK);
    };
    // Starts as true, so the false expected below must have been written by the call.
    bool accepted = true;
    EXPECT_FALSE(runAdjustDialog(adGradientMap, core, false, host, &accepted));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(runAdjustDialog(adGradientMap, core, true, host, &accepted));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(layerPixels(doc), before);
}

// Not a check: pictures of these dialogs for a person to look at
// (ZUL_SHOT_DIR names the folder).
TEST(AdjustDialogPictures, All) {
    const char* dir = std::getenv("ZUL_SHOT_DIR");
    if (!dir) GTEST_SKIP();
    AdjustMemoryGuard memory;
    createAppearanceManager();
    FltDocument doc(120, 90);
    const auto shoot = [&](TFormFilter& f, fptrFilter4 routine, const char* name) {
        CFlt4Core core(&doc.win, doc.flow(), 0, routine, false);
        // A failed assertion returns from this lambda only, and the remaining dialogs are still
        // shot.
        ASSERT_TRUE(f.Attach(&core));
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        f.FormShow();
        // Lets the event loop run for a moment, so that pending updates and painting are done
        // before the picture is taken.
        QTest::qWait(80);
        f.grab().save(QString(dir) + "/" + name + ".png");
        f.hide();
        // All the shots share one document, so the work of this core is taken back before the next
        // form attaches.
        core.Revert();
    };
    {
        // Each form has a scope of its own, so it is destroyed before the next one is made and
        // before the appearance manager is freed.
        TFormBrightnessContrast4 f;
        shoot(f, fltBrightnessContrast4, "brightnessContrast");
    }
    {
        TFormGamma4 f;
        shoot(f, fltColorBalance4, "colourBalance");
    }
    {
        TFormHueSaturation4 f;
        shoot(f, fltHueSaturation4, "hueSaturation");
    }
    {
        TFormThreshold4 f;
        shoot(f, fltBinarize4, "threshold");
    }
    {
        TFormLevels4 f;
        shoot(f, fltLevels4, "levels");
    }
    {
        TFormTiles4 f;
        // The form is built here without runAdjustDialog and its host, so the tool colours are
        // given to it directly, before it is attached.
        f.Tool = {0xFFC03020u, 0xFF20A0E0u};
        shoot(f, fltTiles4, "tiles");
    }
    {
        TFormClouds4 f;
        shoot(f, fltCloudsRocks4, "clouds");
    }
    {
        TFormPlasma4 f;
        shoot(f, fltPlasma4, "plasma");
    }
    {
        TFormCustom4 f;
        shoot(f, fltCustom4, "custom");
    }
    freeAppearanceManager();
}
