// The brush-size keys through the main window, in both option layouts: a
// step of the radius, the image scale, the minimum radius or the nib's
// rotation, and the pen-size drag, go the way of the option pane's own
// controls, so the brush keeps them in its preset, the pane shows them, and
// they are still there after another tool has been used.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/MainForm.h"
#include "controls/AspectRotation.h"
#include "controls/GraphicTrackbar.h"
#include "controls/NumMngr.h"
#include "options/FrameOptBrushUtil.h"
#include "paint/modedef2.h"
#include "paint/paintParam.h"
#include "paint/penMethod.h"
#include "palette/OldOptionView.h"
#include "palette/ToolForm.h"
#include "panels/PresetLV.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

// The radius curve of the option pane's slider, worked out step by step in
// single precision: position into slider space, one key's distance, back.
float naiveRadiusStep(float p, int32_t dir) {
    p = std::clamp(p, 0.0f, 1.0f);
    float t = 499.9f * p + 0.1f;
    float c = (800.0f * t - 80.0f) / (301.0f * t + 249720.0f);
    c = std::clamp(c + 0.028f * float(dir), 0.0f, 1.0f);
    t = (249720.0f * c + 80.0f) / (800.0f - 301.0f * c);
    return (t - 0.1f) / 499.9f;
}

// The image-scale curve with the bounds lo and hi (fractions): scale 1 lies
// in the middle of slider space.
float naiveScaleStep(float p, float lo, float hi, int32_t dir) {
    const float k = (hi - 1) / (1 - lo);
    p = std::clamp(p, 0.0f, 1.0f);
    float s = (hi - lo) * p + lo;
    float c = (k * s - k * lo) / ((k - 1) * s + hi - k * lo);
    c = std::clamp(c + 0.028f * float(dir), 0.0f, 1.0f);
    s = ((hi - k * lo) * c + k * lo) / (k - (k - 1) * c);
    return (s - lo) / (hi - lo);
}

// The preset keeps a radius in hundredths of a pixel and a scale in whole
// percent; a value read back from it is the stepped one to that resolution.
constexpr float kPresetRadiusUnit = 0.01f;
constexpr float kPresetScaleUnit = 0.01f;

// The same direction of the nib, however many turns apart.
::testing::AssertionResult sameAngle(float a, float b) {
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    if (std::min(d, 360.0f - d) < 1e-3f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " and " << b << " are different directions";
}

// Which option layout the palette uses.
enum class Layout { newer, older };

class SizeSteps : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        saved = appProfile();
        CAppProfile& p = appProfile();
        p.showScrollBar = false;
        p.BrushGhost = false;
        p.childWinMax = false;
        p.mainWinMax = false;
        p.AutoFreeHand = false;
        p.UseOldOptionView = false;
        p.DrawToolAutoSave = true;
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>();
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
        f = form->toolForm();
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->FrameOptBrush(), nullptr);
        f->OptionHost()->resize(210, 400);
        f->OptionHost()->show();
        f->setUseOldOptionView(older());
        ASSERT_EQ(f->UseOldOptionView(), older());
        f->ChangeToolMode(tdPencil5);
        ASSERT_EQ(f->ToolMode(), tdPencil5);
        ASSERT_GT(f->DrpPenMtd()->ItemCount(), 0);
        if (older()) {
            ASSERT_NE(f->OldOptionView(), nullptr);
        }
    }
    void TearDown() override {
        form.reset();
        setClock(prevClock);
        appProfile() = saved;
    }

    bool older() const { return GetParam() == Layout::older; }
    TPaintParam& alias() { return *f->AliasParam(); }
    TFrameOptBrush& rows() { return *f->FrameOptBrush()->FrameOptBrush(); }
    // The models the option pane in use shows.
    TNumMngr& shownRadius() { return older() ? f->NumNibRadius() : rows().Num(borMaxRadius); }
    TNumMngr& shownScale() { return older() ? f->NumNibShpScl() : rows().Num(borBrushScale); }
    TNumMngr& shownMinRadius() { return older() ? f->NumNibMinRad() : rows().Num(borMinRadius); }
    TAspectRotation& shownNib() {
        return older() ? *f->OldOptionView()->FAspRot : *f->FrameOptBrush()->FrameOptBrushImage()->AspRot();
    }
    // The brush as its preset holds it.
    std::unique_ptr<TPaintParam> stored() {
        auto p = std::make_unique<TPaintParam>(pmPencil5);
        EXPECT_TRUE(p->Read(f->PenMtdMngr()->getCurObj()));
        return p;
    }
    // Another tool, then the pencil again: the pencil's brush is read back
    // from its preset.
    void switchAwayAndBack() {
        for (TToolDetail other : {tdEraser5, tdSpuit}) {
            f->ChangeToolMode(other);
            ASSERT_EQ(f->ToolMode(), other);
            f->ChangeToolMode(tdPencil5);
            ASSERT_EQ(f->ToolMode(), tdPencil5);
        }
        QCoreApplication::processEvents();
    }
    // The radius is set as a drag of the pane's slider (or edit) would set it.
    void setShownRadius(float r) {
        shownRadius().setValue(r);
        ASSERT_EQ(alias().FRadius, shownRadius().Value());
    }
    // The value survived: in the brush, in its preset and in the pane.
    void expectKeptRadius(float r) {
        SCOPED_TRACE("radius kept");
        switchAwayAndBack();
        EXPECT_NEAR(stored()->FRadius, r, kPresetRadiusUnit / 2) << "saved into the brush's preset";
        EXPECT_EQ(alias().FRadius, stored()->FRadius) << "the brush is read back from its preset";
        EXPECT_EQ(shownRadius().Value(), alias().FRadius) << "the option pane shows it";
        if (!older()) {
            EXPECT_FLOAT_EQ(rows().Row(borMaxRadius).slider->GetPosition(), shownRadius().Position())
                << "the slider's thumb follows";
        }
    }

    CAppProfile saved;
    ScopedUiServices services;
    TempDir dir;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    std::unique_ptr<TMainForm> form;
    TToolForm* f = nullptr;
};

TEST_P(SizeSteps, RadiusStepsFollowTheSliderCurveAndStayWithTheBrush) {
    ASSERT_FALSE(alias().FUseShapeImage);
    setShownRadius(12.0f);
    const float before = alias().FRadius;
    // Each step moves the pane's model by the curve from where it stands.
    for (int32_t dir : {1, 1, 1, -1}) {
        const float p = shownRadius().Position();
        ASSERT_TRUE(dir > 0 ? f->SetPenNibSizeNext(false) : f->SetPenNibSizePrev(false));
        EXPECT_NEAR(shownRadius().Position(), naiveRadiusStep(p, dir), 1e-5f);
        EXPECT_EQ(alias().FRadius, shownRadius().Value()) << "the brush takes what the pane shows";
        EXPECT_NEAR(stored()->FRadius, alias().FRadius, kPresetRadiusUnit / 2)
            << "saved at once, as a slider edit is";
    }
    const float stepped = alias().FRadius;
    EXPECT_GT(stepped, before);
    expectKeptRadius(stepped);
}

TEST_P(SizeSteps, RadiusStepsStopAtBothEndsOfTheRange) {
    const float lo = shownRadius().ValueMin(), hi = shownRadius().ValueMax();
    ASSERT_LT(lo, hi);
    setShownRadius(lo);
    ASSERT_TRUE(f->SetPenNibSizePrev(false));
    EXPECT_EQ(alias().FRadius, lo) << "Prev at the minimum stays there";
    // Some 36 presses span the slider; a few more stay at the maximum.
    int32_t presses = 0;
    while (alias().FRadius < hi && presses < 60) {
        f->SetPenNibSizeNext(false);
        ++presses;
    }
    EXPECT_GE(presses, 35);
    EXPECT_LE(presses, 37);
    for (int32_t i = 0; i < 3; ++i) f->SetPenNibSizeNext(false);
    EXPECT_EQ(alias().FRadius, hi) << "Next at the maximum stays there";
    expectKeptRadius(hi);

    // And all the way down again, kept at the minimum.
    for (int32_t i = 0; i < 40; ++i) f->SetPenNibSizePrev(false);
    EXPECT_EQ(alias().FRadius, lo);
    expectKeptRadius(lo);
}

TEST_P(SizeSteps, MinimumRadiusStepsTakeBigStepsAndClamp) {
    ASSERT_TRUE(hasPaintParam(alias().FSupportParams, ppMinRadius));
    TNumMngr& m = shownMinRadius();
    const float bigStep = m.Amount * 10;
    struct Case {
        float from; // percent
        int32_t dir;
        float to;
    } cases[] = {
        {20, 1, 20 + bigStep},
        {20, -1, 20 - bigStep},
        {m.ValueMax(), 1, m.ValueMax()},
        {m.ValueMin(), -1, m.ValueMin()},
    };
    const float radius = alias().FRadius;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.dir > 0 ? " Next" : " Prev"));
        shownMinRadius().setValue(c.from);
        ASSERT_FLOAT_EQ(alias().FMinRadius, c.from / 100);
        ASSERT_TRUE(c.dir > 0 ? f->SetPenNibSizeNext(true) : f->SetPenNibSizePrev(true));
        switchAwayAndBack();
        EXPECT_FLOAT_EQ(alias().FMinRadius, c.to / 100);
        EXPECT_FLOAT_EQ(stored()->FMinRadius, c.to / 100);
        EXPECT_FLOAT_EQ(shownMinRadius().Value(), c.to);
        EXPECT_EQ(alias().FRadius, radius) << "the radius is not touched";
    }
}

TEST_P(SizeSteps, AnImageNibStepsItsScaleNotItsRadius) {
    const int32_t w = 40, h = 10;
    std::vector<uint8_t> bytes(size_t(w * h), 255);
    alias().SetShapeImage(bytes.data(), sSize{w, h});
    f->PaintParamChange(f->DrpPenMtd());
    f->DrpPenMtd()->SaveAlias();
    ASSERT_TRUE(alias().FUseShapeImage);
    ASSERT_TRUE(stored()->FUseShapeImage);
    shownScale().setValue(100);
    ASSERT_FLOAT_EQ(alias().FShapeImageScale, 1.0f);
    const float radius = alias().FRadius;
    float lo, hi;
    GetShapeImageScaleRange(lo, hi, sSize{w, h});

    const float p = shownScale().Position();
    ASSERT_TRUE(f->SetPenNibSizeNext(false));
    EXPECT_NEAR(shownScale().Position(), naiveScaleStep(p, lo, hi, 1), 1e-5f);
    const float up = alias().FShapeImageScale;
    EXPECT_GT(up, 1.0f);
    EXPECT_FLOAT_EQ(up * 100, shownScale().Value());
    EXPECT_EQ(alias().FRadius, radius);

    EXPECT_NEAR(stored()->FShapeImageScale, up, kPresetScaleUnit) << "saved at once";

    switchAwayAndBack();
    const float kept = stored()->FShapeImageScale;
    EXPECT_NEAR(kept, up, kPresetScaleUnit);
    EXPECT_GT(kept, 1.0f);
    EXPECT_FLOAT_EQ(alias().FShapeImageScale, kept);
    EXPECT_FLOAT_EQ(shownScale().Value(), kept * 100);
    EXPECT_FLOAT_EQ(shownNib().ShapeScale(), kept * 100) << "the nib view shows the new scale";
}

TEST_P(SizeSteps, RotationStepsTurnTheNibViewAndWrap) {
    ASSERT_TRUE(hasPaintParam(alias().FSupportParams, ppRotation));
    TAspectRotation& nib = shownNib();
    nib.setRotation(170);
    ASSERT_FLOAT_EQ(alias().FRotation, 170.0f);
    ASSERT_TRUE(f->SetPenNibRotCW());
    EXPECT_FLOAT_EQ(alias().FRotation, -175.0f) << "wraps into -180 ... 180";
    EXPECT_FLOAT_EQ(shownNib().Rotation(), -175.0f);
    EXPECT_TRUE(sameAngle(stored()->FRotation, -175.0f)) << "saved at once";
    switchAwayAndBack();
    EXPECT_TRUE(sameAngle(alias().FRotation, -175.0f));
    EXPECT_FLOAT_EQ(shownNib().Rotation(), -175.0f);
    // From the brush read back, whichever way its preset keeps the angle.
    ASSERT_TRUE(f->SetPenNibRotACW());
    switchAwayAndBack();
    EXPECT_TRUE(sameAngle(stored()->FRotation, 170.0f));
    EXPECT_FLOAT_EQ(shownNib().Rotation(), 170.0f);
}

TEST_P(SizeSteps, ThePenSizeDragSetsTheRadiusThePaneShows) {
    setShownRadius(8.0f);
    f->SetPenRadius(33.5f);
    EXPECT_EQ(f->SelectNibRadius(), 33.5f);
    expectKeptRadius(33.5f);
    f->SetPenRadius(shownRadius().ValueMax() + 100);
    EXPECT_EQ(alias().FRadius, shownRadius().ValueMax()) << "clamped to the pane's range";
    expectKeptRadius(shownRadius().ValueMax());
}

INSTANTIATE_TEST_SUITE_P(Layouts, SizeSteps, ::testing::Values(Layout::newer, Layout::older),
                         [](const ::testing::TestParamInfo<Layout>& i) {
                             return i.param == Layout::older ? std::string("Older") : std::string("Newer");
                         });

} // namespace
