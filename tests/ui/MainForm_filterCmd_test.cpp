// The Filter menu's commands, and the Edit menu's density to transparency,
// run through the main window on a real document window: the layer changes
// under the selection, the event is recorded and undo brings the pixels
// back; the dialog filters apply on OK only, the two cloud fills and the
// gradient map match their routines run directly, and the repeat entry
// takes any filter whose values were accepted.
#include <QCheckBox>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "app/actionRules.h"
#include "app/filterCommands.h"
#include "controls/ColorMngr.h"
#include "dialogAnswer.h"
#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "events/evntMngr.h"
#include "filterDlgSupport.h"
#include "filterdlg/fltAdjustParams.h"
#include "filterdlg/fltAdjustRun.h"
#include "filterdlg/fltDialogs.h"
#include "filterdlg/fltGradMapDlg.h"
#include "filters/FilterReplay4.h"
#include "filters/FilterUtil4.h"
#include "filters/fltColorFilters.h"
#include "filters/fltHost.h"
#include "filters/fltTextures.h"
#include "image/vtc.h"
#include "mainWindowTest.h"
#include "paint/Stroke.h"
#include "paint/gradMngr.h"
#include "palette/ToolForm.h"
#include "panels/PresetLV.h"
#include "settings/appPrf.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"

namespace {

constexpr int32_t W = 48, H = 32;

class FilterCmdTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedProfile = appProfile();
        appProfile().showScrollBar = false;
        appProfile().BrushGhost = false;
        appProfile().childWinMax = false;
        appProfile().silentFileIO = true;
        appProfile().mainWinMax = false;
        appProfile().presetPath = dir.path().string();
        prevPalette = setDrawWinPalette(&palette);
        form = std::make_unique<TMainForm>(&dialogs);
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
        ASSERT_TRUE(form->createNewPaper(W, H, "t", true, 72));
        w = form->AC();
        ASSERT_NE(w, nullptr);
        settle();
        // A pattern on the active layer, so that every filter changes it.
        fill([](int32_t x, int32_t y) {
            return 0xFF000000u | uint32_t(x * 5) << 16 | uint32_t(y * 7) << 8 | uint32_t((x * y) & 255);
        });
    }
    void TearDown() override {
        form.reset();
        setDrawWinPalette(prevPalette);
        appProfile() = savedProfile;
    }
    // Opaque greys: each pixel's luminance is its grey value.
    static uint32_t grey(int32_t x, int32_t y) {
        const uint32_t v = uint32_t((x * 7 + y * 3) & 255);
        return 0xFF000000u | v << 16 | v << 8 | v;
    }
    void settle() {
        ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }
    CLayerData& layer() { return *w->paper->getActiveLayerData(); }
    std::vector<uint32_t> pixels() {
        std::vector<uint32_t> v;
        const CLayerData& l = layer();
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                v.push_back(l.imageTC->getColor2(x + l.viewPos.x, y + l.viewPos.y));
        return v;
    }
    // The active layer painted with colour(x, y) and its flow refreshed.
    void fill(const std::function<uint32_t(int32_t, int32_t)>& colour) {
        CLayerData& l = layer();
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                l.imageTC->setPixel(x + l.viewPos.x, y + l.viewPos.y, colour(x, y));
        w->paper->RefreshFlow(*w->getActiveFlow(), w->paper->ActiveLayer(), false);
    }
    void setPixels(const std::vector<uint32_t>& v) {
        fill([&](int32_t x, int32_t y) { return v[size_t(y * W + x)]; });
    }
    bool enabled(eMainAction a) {
        form->updateAction(a);
        return form->action(a)->isEnabled();
    }
    std::string repeatCaption() {
        form->updateAction(ActFilterRepeat);
        return form->action(ActFilterRepeat)->text().toStdString();
    }
    // The pixels a routine makes from the current layer with a record, the
    // layer then put back.
    template <class Rec> std::vector<uint32_t> direct(fptrFilter4 routine, const Rec& r, int32_t size) {
        const auto before = pixels();
        w->StopMergeThread();
        CFltPaperWindow host(w->paper.get());
        CFlt4Core core(&host, w->getActiveFlow(), w->paper->ActiveLayer(), routine, false);
        EXPECT_TRUE(core.CheckParams());
        EXPECT_TRUE(core.Filter(&r, size));
        const auto out = pixels();
        setPixels(before);
        return out;
    }

    TempDir dir;
    CAppProfile savedProfile;
    TMinimalDrawWinPalette palette;
    IDrawWinPalette* prevPalette = nullptr;
    NoDialogs dialogs;
    std::unique_ptr<TMainForm> form;
    TDrawWindow* w = nullptr;
};

TEST_F(FilterCmdTest, everyPlainFilterChangesTheLayerRecordsItsEventAndUndoes) {
    const eMainAction actions[] = {actFilterMono,         actFilterNega,       actFilterSolarization,
                                   actFilterBlur,         actFilterBlurStrong, actFilterSharp4,
                                   actFilterSharpStrong4, actFilterFindEdge};
    for (eMainAction a : actions) {
        SCOPED_TRACE(int(a));
        ASSERT_TRUE(isPlainFilterAction(a));
        const auto before = pixels();
        const uint32_t events = w->paper->recorder()->eventCnt;
        form->executeAction(a);
        settle();
        EXPECT_NE(pixels(), before);
        EXPECT_GT(w->paper->recorder()->eventCnt, events);
        form->executeAction(ActEditUndo);
        settle();
        EXPECT_EQ(pixels(), before);
    }
    EXPECT_FALSE(isPlainFilterAction(actFilterLevels4)) << "levels needs its dialog";
}

TEST_F(FilterCmdTest, invertFromTheMenuFlipsEveryColourAndKeepsAlpha) {
    const auto before = pixels();
    form->executeAction(actFilterNega);
    settle();
    const auto after = pixels();
    for (size_t i = 0; i < before.size(); ++i) ASSERT_EQ(after[i], before[i] ^ 0x00FFFFFFu) << i;
}

// Every filter with a dialog is reached from the window: OK applies what the
// dialog shows, records the event and undoes; Cancel leaves the layer.
TEST_F(FilterCmdTest, everyDialogFilterAppliesOnOKAndNothingOnCancel) {
    FltDlgMemoryGuard guard;
    const eMainAction actions[] = {
        actFilterMosaic4, actFilterMedian4,      actFilterBlurMove4, actFilterNoise4,  actFilterDifuse,
        actFilterPoster4, actFilterSharpCustom4, actFilterGauss,     actFilterTwist,   actFilterEmboss4,
        actFilterWave,    actFilterHalftone,     actFilterPolar,     actFilterBlurZoom};
    // The dialogs open with their program-start values; the motion blur's
    // distance of 1 and the radial blur's amount of 1 change too little, so
    // they get more.
    for (eMainAction a : actions) {
        SCOPED_TRACE(int(a));
        ASSERT_TRUE(isDialogFilterAction(a));
        const auto before = pixels();
        const uint32_t events = w->paper->recorder()->eventCnt;
        EXPECT_FALSE(runDialogFilter(*w, a, false, [](QDialog&) { return mrCancelResult; }));
        settle();
        EXPECT_EQ(pixels(), before);
        EXPECT_EQ(w->paper->recorder()->eventCnt, events);
        EXPECT_TRUE(runDialogFilter(*w, a, false, [](QDialog& d) {
            if (auto* f = dynamic_cast<TFormPixelFilter*>(&d); f && f->Desc.kind == fdMotionBlur)
                f->Nums[1].setValue(9);
            if (auto* f = dynamic_cast<TFormRadialBlur4*>(&d)) f->NumA.setValue(20);
            d.done(mrOK);
            return mrOK;
        }));
        settle();
        EXPECT_NE(pixels(), before);
        EXPECT_GT(w->paper->recorder()->eventCnt, events);
        form->executeAction(ActEditUndo);
        settle();
        EXPECT_EQ(pixels(), before);
    }
}

// The colour adjustments, levels, patterns and the custom kernel likewise;
// each answer moves a value off the dialog's opening one where that alone
// would change nothing.
TEST_F(FilterCmdTest, everyAdjustmentAndPatternDialogAppliesOnOKAndNothingOnCancel) {
    const SAdjustDlgMemory saved = adjustDlgMemory();
    resetAdjustDlgMemory();
    const std::pair<eMainAction, std::function<void(QDialog&)>> cases[] = {
        {actFilterContrast4,
         [](QDialog& d) { dynamic_cast<TFormBrightnessContrast4&>(d).B.Num.setValue(30); }},
        {actFilterGamma4, [](QDialog& d) { dynamic_cast<TFormGamma4&>(d).RGB[0].Num.setValue(1.6f); }},
        {actFilterHLS4, [](QDialog& d) { dynamic_cast<TFormHueSaturation4&>(d).H.Num.setValue(90); }},
        {actFilterMonotone, [](QDialog&) {}},
        {actFilterLevels4, [](QDialog& d) { dynamic_cast<TFormLevels4&>(d).NumIMin.setValue(40); }},
        {actFilterTile, [](QDialog&) {}},
        {actFilterRock, [](QDialog&) {}},
        {actFilterPlasma, [](QDialog&) {}},
        {actFilterCustom55, [](QDialog&) {}},
    };
    for (const auto& [a, work] : cases) {
        SCOPED_TRACE(int(a));
        ASSERT_TRUE(isDialogFilterAction(a));
        ASSERT_TRUE(mainCommandAvailable(a));
        const auto before = pixels();
        const uint32_t events = w->paper->recorder()->eventCnt;
        EXPECT_FALSE(runDialogFilter(*w, a, false, [](QDialog&) { return mrCancelResult; }));
        settle();
        EXPECT_EQ(pixels(), before);
        EXPECT_EQ(w->paper->recorder()->eventCnt, events);
        EXPECT_TRUE(runDialogFilter(*w, a, false, [&, work = work](QDialog& d) {
            work(d);
            d.done(mrOK);
            return mrOK;
        }));
        settle();
        EXPECT_NE(pixels(), before);
        EXPECT_GT(w->paper->recorder()->eventCnt, events);
        form->executeAction(ActEditUndo);
        settle();
        EXPECT_EQ(pixels(), before);
        // The repeat applies the accepted values without a dialog.
        EXPECT_TRUE(runDialogFilter(*w, a, true));
        settle();
        EXPECT_NE(pixels(), before);
        form->executeAction(ActEditUndo);
        settle();
    }
    adjustDlgMemory() = saved;
}

TEST_F(FilterCmdTest, posterizeFromTheMenuOpensItsDialogAndRepeatMatches) {
    FltDlgMemoryGuard guard;
    const auto before = pixels();
    // The dialog draws its first previews before its loop runs, so the
    // answer waits until it is the modal window.
    bool answered = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* f = dynamic_cast<TFormPixelFilter*>(QApplication::activeModalWidget());
        if (!f || !f->isVisible()) return;
        poll.stop();
        answered = true;
        EXPECT_EQ(f->Desc.kind, fdPosterize);
        f->Nums[0].setValue(3);
        clickOK(f->ButtonOK);
    });
    poll.start();
    form->executeAction(actFilterPoster4);
    poll.stop();
    ASSERT_TRUE(answered);
    settle();
    const auto once = pixels();
    EXPECT_NE(once, before);
    // The posterize table is idempotent: repeating over the result with the
    // same levels changes nothing, while it still records an event.
    const uint32_t events = w->paper->recorder()->eventCnt;
    EXPECT_TRUE(runDialogFilter(*w, actFilterPoster4, true));
    settle();
    EXPECT_EQ(pixels(), once);
    EXPECT_GT(w->paper->recorder()->eventCnt, events);
}

// The repeat runs the last applied filter again, its caption naming it; with
// nothing applied yet it is disabled and does nothing.
TEST_F(FilterCmdTest, repeatRunsTheLastFilterAgainUnderItsName) {
    EXPECT_FALSE(enabled(ActFilterRepeat));
    const auto before = pixels();
    form->executeAction(ActFilterRepeat);
    settle();
    EXPECT_EQ(pixels(), before) << "nothing to repeat yet";

    form->executeAction(actFilterNega);
    settle();
    EXPECT_TRUE(enabled(ActFilterRepeat));
    // The caption names the filter; the menu adds its key after a tab.
    EXPECT_EQ(repeatCaption().rfind(filterNameOfAction(actFilterNega) + "(&L)", 0), 0u);
    EXPECT_EQ(filterNameOfAction(actFilterNega), "色調反転");
    EXPECT_EQ(filterNameOfAction(actFilterNoise4), "ノイズ");
    const uint32_t events = w->paper->recorder()->eventCnt;
    form->executeAction(ActFilterRepeat);
    settle();
    EXPECT_EQ(pixels(), before) << "inverting twice gives the picture back";
    EXPECT_GT(w->paper->recorder()->eventCnt, events) << "the repeat is recorded";
}

// A dialog filter repeats with its last accepted values and no dialog.
TEST_F(FilterCmdTest, repeatOfADialogFilterTakesItsLastValuesWithoutAsking) {
    FltDlgMemoryGuard guard;
    answerModal<QDialog>([](QDialog& d) { d.accept(); });
    form->executeAction(actFilterPoster4);
    settle();
    const auto once = pixels();
    form->executeAction(ActFilterRepeat);
    settle();
    // Posterising again at the same levels leaves the posterised picture.
    EXPECT_EQ(pixels(), once);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Edit > 輝度->透明度 is enabled on an unlocked layer and turns each grey's
// luminance into transparency in the stroke's colour; it records a step that
// undoes, and it is not a filter to repeat.
TEST_F(FilterCmdTest, densityToAlphaRunsFromTheEditMenu) {
    fill(grey);
    ASSERT_TRUE(enabled(ActEditDens2A));
    TStroke* s = form->GetStroke();
    ASSERT_NE(s, nullptr);
    const uint32_t keep = s->m_drawColor;
    s->m_drawColor = 0xFF3060C0u;
    const auto before = pixels();
    const uint32_t events = w->paper->recorder()->eventCnt;
    form->executeAction(ActEditDens2A);
    settle();
    const auto after = pixels();
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const uint32_t v = grey(x, y) & 255;
            // White keeps its colour; everything else takes the stroke's.
            const uint32_t rgb = v == 255 ? grey(x, y) & 0xFFFFFFu : 0x3060C0u;
            ASSERT_EQ(after[size_t(y * W + x)], (255 - v) << 24 | rgb) << x << "," << y;
        }
    EXPECT_GT(w->paper->recorder()->eventCnt, events);
    EXPECT_FALSE(enabled(ActFilterRepeat)) << "density to alpha is not repeated";
    form->executeAction(ActEditUndo);
    settle();
    EXPECT_EQ(pixels(), before);
    s->m_drawColor = keep;
}

// On a layer whose transparency is locked the command is greyed and, run
// anyway, changes and records nothing.
TEST_F(FilterCmdTest, densityToAlphaRefusesALockedLayer) {
    layer().FLockTransparent = true;
    EXPECT_FALSE(enabled(ActEditDens2A));
    const auto before = pixels();
    const uint32_t events = w->paper->recorder()->eventCnt;
    EXPECT_FALSE(runAlphaViaDensity(*w, 0xFF000000u));
    settle();
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(w->paper->recorder()->eventCnt, events);
    layer().FLockTransparent = false;
}

// The clouds fill with the palette's colours, the clock as seed, roughness
// 256 and their blend byte (1, and 17 for the second); the repeat takes a
// new seed and names the filter.
TEST_F(FilterCmdTest, cloudsRunWithTheirFixedRecordsAndRepeatWithANewSeed) {
    ManualClockScope clock;
    TToolForm& tool = *form->toolForm();
    const TColorPickerValue fg = tool.ForegroundColor(), bg = tool.BackgroundColor();
    tool.setForegroundColor(rgbToPickerColor({0.9f, 0.3f, 0.1f}));
    tool.setBackgroundColor(rgbToPickerColor({0.1f, 0.4f, 0.8f}));
    struct Case {
        eMainAction action;
        uint8_t blend;
        const char* name;
    };
    for (const Case c : {Case{actFilterCloud, 1, "雲模様(&L)"}, Case{actFilterCloud2, 17, "雲模様2(&L)"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(enabled(c.action));
        const auto before = pixels();
        clock.clock.set(5000);
        sFltObj4 r{};
        const TToolForm& t = *form->toolForm();
        r.data0.all = int32_t(pickerColorToColor32(t.ForegroundColor(), 255).all);
        r.data1.all = int32_t(pickerColorToColor32(t.BackgroundColor(), 255).all);
        r.data2.all = 5000;
        r.data3.w0 = 256;
        r.data3.b2 = c.blend;
        r.data3.b3 = 255;
        const auto expected = direct(fltClouds4, r, kFltObj4Size);
        const uint32_t events = w->paper->recorder()->eventCnt;
        form->executeAction(c.action);
        settle();
        const auto once = pixels();
        EXPECT_NE(once, before);
        EXPECT_EQ(once, expected);
        EXPECT_GT(w->paper->recorder()->eventCnt, events);
        EXPECT_EQ(repeatCaption().rfind(c.name, 0), 0u);

        setPixels(before);
        clock.clock.set(9000);
        form->executeAction(ActFilterRepeat);
        settle();
        EXPECT_NE(pixels(), once) << "a repeat draws other clouds";
        setPixels(before);
    }
    tool.setForegroundColor(fg);
    tool.setBackgroundColor(bg);
}

// Values accepted make the filter the one to repeat even when applying
// them fails (here a damaged cell size the routine refuses).
TEST_F(FilterCmdTest, anAcceptedFilterIsRepeatableEvenWhenItsApplyFails) {
    FltDlgMemoryGuard guard;
    ASSERT_FALSE(enabled(ActFilterRepeat));
    const auto before = pixels();
    answerModal<TFormPixelFilter>([](TFormPixelFilter& f) {
        f.FCurParam.r2.data0.all = 0;
        f.done(mrOK);
    });
    form->executeAction(actFilterMosaic4);
    settle();
    EXPECT_EQ(pixels(), before) << "the routine refused the record";
    EXPECT_TRUE(enabled(ActFilterRepeat));
    EXPECT_EQ(repeatCaption().rfind("モザイク(&L)", 0), 0u);

    // Cancel changes nothing about the repeat.
    answerModal<TFormPixelFilter>([](TFormPixelFilter& f) { f.done(mrCancelResult); });
    form->executeAction(actFilterNoise4);
    settle();
    EXPECT_EQ(repeatCaption().rfind("モザイク(&L)", 0), 0u);
}

// The gradient map's dialog lists the program's gradients: the one chosen
// (reversed here) maps the layer, the current gradient comes back when the
// dialog closes, the event is recorded and undone, and the repeat names it.
TEST_F(FilterCmdTest, gradientMapRunsThroughItsDialog) {
    ASSERT_TRUE(enabled(actFilterGradateMap));
    CGradMngr* m = form->gradMngr();
    ASSERT_NE(m, nullptr);
    ASSERT_GE(m->count(), 2) << "the program starts with its gradients";
    const bool keepReverse = adjustDlgMemory().gradientReverse;
    adjustDlgMemory().gradientReverse = false;
    const int32_t old = m->curIndex();
    const int32_t pick = old == 1 ? 0 : 1;
    const auto before = pixels();

    sFltObjGradientMap r;
    initFltObjGradientMap(r);
    r.crsg = &m->getGrad(pick)->crsg;
    r.reverse = true;
    r.protect = false;
    const auto expected = direct(fltGradientMap4, r, kFltGradientMapSize);
    ASSERT_NE(expected, before);

    bool shown = false;
    answerModal<TFormGradientMap4>([&](TFormGradientMap4& f) {
        shown = true;
        EXPECT_EQ(f.windowTitle().toStdString(), "グラデーションマップ");
        EXPECT_EQ(f.FDrpGrad->ItemCount(), m->count());
        f.FDrpGrad->setSelectIndex(pick);
        EXPECT_EQ(m->curIndex(), pick) << "the list sets the current gradient while open";
        f.ChkR->setChecked(true);
        f.done(mrOK);
    });
    const uint32_t events = w->paper->recorder()->eventCnt;
    form->executeAction(actFilterGradateMap);
    settle();
    EXPECT_TRUE(shown);
    EXPECT_EQ(pixels(), expected);
    EXPECT_EQ(m->curIndex(), old) << "the gradient chosen served the filter only";
    EXPECT_GT(w->paper->recorder()->eventCnt, events);
    EXPECT_TRUE(adjustDlgMemory().gradientReverse);
    EXPECT_EQ(repeatCaption().rfind("グラデーションマップ(&L)", 0), 0u);
    form->executeAction(ActEditUndo);
    settle();
    EXPECT_EQ(pixels(), before);

    // Cancel leaves the layer and the current gradient.
    answerModal<TFormGradientMap4>([&](TFormGradientMap4& f) {
        f.FDrpGrad->setSelectIndex(pick);
        f.done(mrCancelResult);
    });
    form->executeAction(actFilterGradateMap);
    settle();
    EXPECT_EQ(pixels(), before);
    EXPECT_EQ(m->curIndex(), old);
    adjustDlgMemory().gradientReverse = keepReverse;
}

// The dialog's menu sets the list's style and checks the item of the style
// shown.
TEST_F(FilterCmdTest, gradientMapDialogsMenuSwitchesTheListStyle) {
    TFormGradientMap4 f(nullptr, form->gradMngr());
    f.MenuItems[4]->trigger();
    EXPECT_EQ(f.FDrpGrad->ListType(), lvIconS);
    f.PopMenuPopup();
    for (size_t i = 0; i < f.MenuItems.size(); ++i) EXPECT_EQ(f.MenuItems[i]->isChecked(), i == 4) << i;
    f.MenuItems[0]->trigger();
    EXPECT_EQ(f.FDrpGrad->ListType(), lvText);
}

} // namespace
