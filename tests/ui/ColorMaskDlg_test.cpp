// The colour-range dialog offscreen over a painted document: what it opens
// with, picking in each mode through synthesised clicks, the range of the
// last colour and the full preview on a hand-driven clock, Reset, the
// reduced preview's size and place, the composed preview against a naive
// computation, and the command applying what the dialog picked.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "document/ColorMask.h"
#include "document/mask2.h"
#include "filterDlgSupport.h"
#include "filterdlg/FmColorMask.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"

namespace {

// Drives the colour-range dialog through clicks, setters and a clock moved by hand, and compares
// its mask preview with a slow reference computation. Each test opens the dialog over a small
// document, finds usable pixels in the reduced source and clicks them, which changes the list of
// picked colours that the preview is rendered from. The settings kept between dialogs are shared
// state, so the fixture starts each test from default ones and puts the former ones back. The last
// test runs the whole command and checks the resulting selection.
class ColorMaskDlg : public ::testing::Test {
protected:
    void SetUp() override {
        saved = colorRangeLast();
        colorRangeLast() = SColorRangeLast{};
    }
    void TearDown() override { colorRangeLast() = saved; }
    // The channel the preview should hold: every colour over the reduced
    // source, written the long way.
    static std::vector<uint8_t> naiveChannel(const CBlockVMTC& src, const SPicCol* cols, int32_t cnt) {
        // Every pixel starts at 0 and goes through the colours in list order, with the limit to
        // 0..255 applied after each one. The order therefore matters: adding 255 and then
        // subtracting 255 leaves 0, while subtracting first leaves 255. Pixels with an alpha below
        // 2 stay at 0.
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < src.imageSize.y; ++y)
            for (int32_t x = 0; x < src.imageSize.x; ++x) {
                const uint32_t p = src.getColor(x, y);
                const uint32_t a = p >> 24;
                int32_t v = 0;
                if (a >= 2)
                    for (int32_t i = 0; i < cnt; ++i) {
                        // Must not be 0, because the squared distance is divided by it below; the
                        // ranges used here are 1 or more.
                        const int32_t R = 2 * cols[i].range * cols[i].range;
                        const int32_t db = int32_t(p & 255) - int32_t(cols[i].col & 255);
                        const int32_t dg = int32_t((p >> 8) & 255) - int32_t((cols[i].col >> 8) & 255);
                        const int32_t dr = int32_t((p >> 16) & 255) - int32_t((cols[i].col >> 16) & 255);
                        // Full coverage lasts up to a squared distance of 2 * range * range, and
                        // nothing is left from 3 * range * range on. For range 50 that is 5000 and
                        // 7500; at 6000 t is 0.3 and the value trunc(153.6) = 153.
                        const float t = float(1.5L - (long double)(db * db + dg * dg + dr * dr) / R);
                        int32_t f = t <= 0 ? 0 : t >= 0.5f ? 255 : int32_t(std::trunc(t * 512.0f));
                        // Only partial values are raised on translucent pixels. For f = 100 and a
                        // = 127 the addition is 100 * 128 / 255 = 50, giving 150.
                        if (f > 0 && f < 255 && a < 255) f = std::min(255, f + f * int32_t(255 - a) / 255);
                        v = cols[i].sign ? std::min(255, v + f) : std::max(0, v - f);
                    }
                out.push_back(uint8_t(v));
            }
        return out;
    }
    static std::vector<uint8_t> channelBytes(const TChannel& ch) {
        // Row by row like naiveChannel, so that the two vectors can be compared directly.
        std::vector<uint8_t> v;
        for (int32_t y = 0; y < ch.m_dwHeight; ++y)
            for (int32_t x = 0; x < ch.m_dwWidth; ++x) v.push_back(ch.getColor(x, y));
        return v;
    }
    // A click on the preview at reduced-source point p.
    static void clickPreview(TFormColorMask& f, int32_t x, int32_t y) {
        // The event needs dialog coordinates: the corner of the preview area, plus the offset of
        // the centred picture inside it, plus the point in the reduced source.
        QTest::mouseClick(&f, Qt::LeftButton, Qt::NoModifier,
                          QPoint(f.preBox().x + f.previewBox().x + x, f.preBox().y + f.previewBox().y + y));
    }

    SColorRangeLast saved;
    // Replaces real waiting: the delay of the preview passes only when a test advances this clock.
    ManualClockScope clock;
};

// Two opaque pixels of src with different colours, the first at (ax, ay).
bool twoColours(const CBlockVMTC& src, TPoint& a, TPoint& b) {
    bool haveA = false;
    for (int32_t y = 0; y < src.imageSize.y; ++y)
        for (int32_t x = 0; x < src.imageSize.x; ++x) {
            const uint32_t c = src.getColor(x, y);
            // Only fully opaque pixels qualify, so a pick cannot be refused for transparency and
            // the reference needs no alpha correction at these points.
            if ((c >> 24) != 255) continue;
            if (!haveA) {
                a = TPoint{x, y};
                haveA = true;
            } else if (((c ^ src.getColor(a.x, a.y)) & 0xFFFFFF) != 0) {
                b = TPoint{x, y};
                return true;
            }
        }
    return false;
}

// The reduced source, for the tests that need its pixels.
std::unique_ptr<CBlockVMTC> reducedSource(FltDocument& doc, int32_t t) {
    // 192 is the side of the square the preview has to fit in. The tests compare pixel by pixel
    // with the dialog's channel, so both must be reduced to the same size.
    const SColorRangeArea a = colorRangeSourceArea(*doc.P, doc.layer(), t, 192);
    return colorRangePreviewSource(*doc.P, doc.layer(), t, a);
}

TEST_F(ColorMaskDlg, OpensWithTheDrawingColourAndRangeFifty) {
    FltDocument doc(40, 30);
    TFormColorMask f;
    ASSERT_TRUE(f.SetParams(&doc.win, doc.flow(), 0));
    EXPECT_EQ(f.windowTitle().toStdString(), "色域選択");
    EXPECT_EQ(f.width(), 536);
    EXPECT_EQ(f.height(), 325);
    EXPECT_EQ(f.CurRange(), 50);
    ASSERT_EQ(f.param().cnt, 1);
    EXPECT_EQ(f.picCols()[0].col, doc.P->getActiveStroke()->m_drawColor);
    EXPECT_EQ(f.picCols()[0].sign, 1);
    EXPECT_EQ(f.picCols()[0].range, 50);
    EXPECT_EQ(f.picCols()[1].col, 0u) << "zero beyond the list";
    EXPECT_EQ(f.LabelV->text().toStdString(), "新規");
    EXPECT_EQ(f.param().isVRAM, 0);
    // The preview was rendered once at opening.
    auto src = reducedSource(doc, 0);
    EXPECT_EQ(channelBytes(f.alphaCh()), naiveChannel(*src, f.picCols(), 1));
}

TEST_F(ColorMaskDlg, PicksReplaceInNewModeAndMoveToTheEndInAddMode) {
    FltDocument doc(40, 30);
    TFormColorMask f;
    ASSERT_TRUE(f.SetParams(&doc.win, doc.flow(), 0));
    auto src = reducedSource(doc, 0);
    TPoint pa, pb;
    ASSERT_TRUE(twoColours(*src, pa, pb));
    const uint32_t a = src->getColor(pa.x, pa.y), b = src->getColor(pb.x, pb.y);

    clickPreview(f, pa.x, pa.y);
    ASSERT_EQ(f.param().cnt, 1);
    EXPECT_EQ(f.picCols()[0].col, a);
    clickPreview(f, pb.x, pb.y);
    ASSERT_EQ(f.param().cnt, 1) << "each pick in new mode replaces the list";
    EXPECT_EQ(f.picCols()[0].col, b);

    // The list holds b alone at this point. Picking a appends it, the range change to 30 then
    // applies to a as the last entry, and picking b again takes it from the front to the end: a,
    // b.
    f.setRadioIndex(1);
    EXPECT_EQ(f.LabelV->text().toStdString(), "追加");
    clickPreview(f, pa.x, pa.y);
    f.setCurRange(30);
    clickPreview(f, pb.x, pb.y);
    ASSERT_EQ(f.param().cnt, 2);
    EXPECT_EQ(f.picCols()[0].col, a);
    EXPECT_EQ(f.picCols()[1].col, b);
    EXPECT_EQ(f.picCols()[1].range, 30) << "moved to the end with the current range";
    EXPECT_EQ(f.picCols()[2].col, 0u) << "the freed slot is cleared";

    f.setRadioIndex(2);
    clickPreview(f, pa.x, pa.y);
    // Colour a is already in the list as an adding entry. The subtracting one does not replace it,
    // so the list becomes a, b, a with signs 1, 1, 0.
    ASSERT_EQ(f.param().cnt, 3) << "a subtracting pick is another entry";
    EXPECT_EQ(f.picCols()[2].sign, 0);
    // The preview after incremental picks equals the whole list rendered.
    EXPECT_EQ(channelBytes(f.alphaCh()), naiveChannel(*src, f.picCols(), 3));

    // A transparent pixel picks nothing.
    ASSERT_EQ(src->getColor(0, 0) >> 24, 0u);
    clickPreview(f, 0, 0);
    EXPECT_EQ(f.param().cnt, 3);
}

TEST_F(ColorMaskDlg, ARangeChangeAltersTheLastColourAndThePreviewFollowsLater) {
    FltDocument doc(40, 30);
    TFormColorMask f;
    ASSERT_TRUE(f.SetParams(&doc.win, doc.flow(), 0));
    auto src = reducedSource(doc, 0);
    TPoint pa, pb;
    ASSERT_TRUE(twoColours(*src, pa, pb));
    f.setRadioIndex(1);
    clickPreview(f, pa.x, pa.y);
    ASSERT_EQ(f.param().cnt, 2);
    // Taken before the range changes, as the picture that has to stand until the delay is over.
    const std::vector<uint8_t> before = channelBytes(f.alphaCh());
    clock.clock.advance(100);
    f.setCurRange(90);
    // Only the last entry follows the range; the drawing colour in front keeps its 50.
    EXPECT_EQ(f.picCols()[0].range, 50);
    EXPECT_EQ(f.picCols()[1].range, 90);
    clock.clock.advance(300);
    f.setCurRange(120);
    EXPECT_EQ(f.picCols()[1].range, 120);
    // By now 799 ms have passed since the first change and 499 since the second. A preview still
    // unchanged shows that each change starts the delay of 500 ms anew.
    clock.clock.advance(499);
    f.Timer1Timer();
    EXPECT_EQ(channelBytes(f.alphaCh()), before) << "499 ms after the last change";
    clock.clock.advance(1);
    f.Timer1Timer();
    EXPECT_NE(channelBytes(f.alphaCh()), before);
    EXPECT_EQ(channelBytes(f.alphaCh()), naiveChannel(*src, f.picCols(), 2));
}

TEST_F(ColorMaskDlg, ResetGivesNewModeFiftyAndTheDrawingColour) {
    FltDocument doc(40, 30);
    TFormColorMask f;
    ASSERT_TRUE(f.SetParams(&doc.win, doc.flow(), 0));
    auto src = reducedSource(doc, 0);
    TPoint pa, pb;
    ASSERT_TRUE(twoColours(*src, pa, pb));
    // Moves everything away from the defaults first: subtract mode, range 200 and a second entry,
    // so that Reset has something to undo in each of them.
    f.setRadioIndex(2);
    f.setCurRange(200);
    clickPreview(f, pa.x, pa.y);
    f.ButtonResetClick();
    EXPECT_EQ(f.RadioIndex(), 0);
    EXPECT_EQ(f.LabelV->text().toStdString(), "新規");
    EXPECT_EQ(f.CurRange(), 50);
    ASSERT_EQ(f.param().cnt, 1);
    EXPECT_EQ(f.picCols()[0].col, doc.P->getActiveStroke()->m_drawColor);
    EXPECT_EQ(f.picCols()[0].range, 50);
    EXPECT_EQ(f.picCols()[1].col, 0u);
}

TEST_F(ColorMaskDlg, ATallSourceGivesACentredPreviewOfTheTruncatedWidth) {
    struct {
        int32_t w, h, prew, preh;
    } cases[] = {{60, 150, 76, 192}, {150, 60, 192, 76}, {50, 50, 192, 192}, {1, 300, 1, 192}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        FltDocument doc(c.w, c.h);
        TFormColorMask f;
        ASSERT_TRUE(f.SetParams(&doc.win, doc.flow(), 0));
        EXPECT_EQ(f.previewBox().w, c.prew);
        EXPECT_EQ(f.previewBox().h, c.preh);
        EXPECT_EQ(f.previewBox().x, (192 - c.prew) / 2);
        EXPECT_EQ(f.previewBox().y, (192 - c.preh) / 2);
        EXPECT_EQ(f.alphaCh().m_dwWidth, c.prew);
        EXPECT_EQ(f.previewTC().m_dwHeight, c.preh);
    }
}

TEST_F(ColorMaskDlg, TheComposedPreviewInEachDisplay) {
    FltDocument doc(40, 30);
    TFormColorMask f;
    ASSERT_TRUE(f.SetParams(&doc.win, doc.flow(), 0));
    auto src = reducedSource(doc, 0);
    TPoint pa, pb;
    ASSERT_TRUE(twoColours(*src, pa, pb));
    clickPreview(f, pa.x, pa.y);
    for (int disp : {0, 1, 2}) {
        // The new display has to be composed at once; the clock is not advanced here.
        f.ComboBoxS->setCurrentIndex(disp);
        const TTC& pre = f.previewTC();
        for (int32_t y = 0; y < pre.m_dwHeight; ++y)
            for (int32_t x = 0; x < pre.m_dwWidth; ++x) {
                const uint32_t m = f.alphaCh().getColor(x, y);
                sBGRA want;
                if (disp == 0) {
                    // Display 0 shows the mask itself as an opaque grey, so a value of 0x80
                    // becomes 0xFF808080.
                    want.all = 0xFF000000u | m << 16 | m << 8 | m;
                } else {
                    // Displays 1 and 2 put the source colour over white or black, with the mask
                    // value as its opacity.
                    want.all = disp == 1 ? 0xFFFFFFFFu : 0xFF000000u;
                    putPixelColorAlpha(&want, src->getColor(x, y), m);
                }
                ASSERT_EQ(pre.getColor(x, y), want.all) << disp << " " << x << "," << y;
            }
    }
}

TEST_F(ColorMaskDlg, KeysSwitchTheModeForTheMomentAndOkKeepsTheSettings) {
    FltDocument doc(40, 30);
    {
        TFormColorMask f;
        ASSERT_TRUE(f.SetParams(&doc.win, doc.flow(), 0));
        auto src = reducedSource(doc, 0);
        TPoint pa, pb;
        ASSERT_TRUE(twoColours(*src, pa, pb));
        f.modifiersChanged(true, false);
        EXPECT_EQ(f.PicMode(), modePlus);
        f.modifiersChanged(false, true);
        EXPECT_EQ(f.PicMode(), modeMinus);
        // Both flags together mean panning, not a picking mode, so the click that follows must
        // leave the list alone.
        f.modifiersChanged(true, true);
        EXPECT_TRUE(f.isMoveMode);
        const int32_t cnt = f.param().cnt;
        clickPreview(f, pa.x, pa.y);
        EXPECT_EQ(f.param().cnt, cnt) << "no picking while panning";
        f.modifiersChanged(false, false);
        EXPECT_FALSE(f.isMoveMode);
        EXPECT_EQ(f.PicMode(), modeNomal);
        f.setCurRange(77);
        f.ComboBoxS->setCurrentIndex(2);
        f.PreviewLayer1->ComboBox1->setCurrentIndex(1);
        EXPECT_EQ(f.param().isVRAM, 1);
        f.show();
        QTest::mouseClick(f.ButtonCancel, Qt::LeftButton);
        EXPECT_EQ(colorRangeLast().range, 50) << "cancel keeps nothing";
        // Cancel has closed the dialog, so it is shown again; its own settings are still there for
        // OK to keep.
        f.show();
        QTest::mouseClick(f.ButtonOK, Qt::LeftButton);
    }
    EXPECT_EQ(colorRangeLast().range, 77);
    EXPECT_EQ(colorRangeLast().display, 2);
    EXPECT_EQ(colorRangeLast().target, 1);
    // A second dialog, created after the first is gone, can know these values only from the kept
    // settings.
    TFormColorMask g;
    ASSERT_TRUE(g.SetParams(&doc.win, doc.flow(), 0));
    EXPECT_EQ(g.CurRange(), 77);
    EXPECT_EQ(g.ComboBoxS->currentIndex(), 2);
    EXPECT_EQ(g.param().isVRAM, 1);
}

TEST_F(ColorMaskDlg, TheCommandAppliesThePickedColoursOnOkOnly) {
    // The selection covers columns 4 to 23 and rows 0 to 19. The result has to stay inside it.
    FltDocument doc(40, 30);
    doc.select(sBox{4, 0, 20, 20});
    // The dialog opens with the drawing colour: make it a pixel of the layer.
    const uint32_t picked = doc.layer().imageTC->getColor(5, 2);
    // A pixel with an alpha below 2 never gets selected, so the chosen one must have at least that
    // much.
    ASSERT_GE(picked >> 24, 2u);
    doc.P->getActiveStroke()->m_drawColor = picked & 0x00FFFFFFu;
    // The callback stands in for the user: its return value decides between OK and cancel.
    EXPECT_FALSE(execSelColorRange(&doc.win, doc.flow(), 0, [](TFormColorMask&) { return false; }));
    EXPECT_EQ(doc.P->getActiveMaskData()->getMaskValue(30, 25), 0) << "cancelled: unchanged";
    EXPECT_EQ(doc.P->getActiveMaskData()->getMaskValue(5, 1), 255);
    ASSERT_TRUE(execSelColorRange(&doc.win, doc.flow(), 0, [&](TFormColorMask& f) {
        // With range 1 the edge has no partial values: a squared distance of 2 gives t = 0.5 and
        // full coverage, and the next whole number, 3, gives 0. That is why the check below
        // expects just 255 or 0.
        f.setCurRange(1);
        return true;
    }));
    // Fetched only after the command has run, so it is the mask the command left as the active
    // one.
    const CMaskData* m = doc.P->getActiveMaskData();
    int32_t selected = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const uint32_t p = doc.layer().imageTC->getColor(x, y);
            const bool in = x >= 4 && x < 24 && y < 20;
            const int32_t want = !in || (p >> 24) < 2 ? 0 : colorRangeDistance(p, picked) <= 2 ? 255 : 0;
            // Negative mask values count as not selected here.
            ASSERT_EQ(std::max(0, m->getMaskValue(x, y)), want) << x << "," << y;
            selected += want != 0;
        }
    // Guards against a comparison that passes on an empty selection; the picked pixel at (5, 2)
    // lies inside the box and has to be counted.
    EXPECT_GT(selected, 0);
}

} // namespace
