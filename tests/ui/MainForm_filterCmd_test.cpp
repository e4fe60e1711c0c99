// The filter menu's commands without parameters, run through the main
// window on a real document window: the layer changes under the selection,
// the event is recorded and undo brings the pixels back.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "app/MainForm.h"
#include "app/actionRules.h"
#include "app/appPrf.h"
#include "app/filterCommands.h"
#include "dialogAnswer.h"
#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "events/evntMngr.h"
#include "filterDlgSupport.h"
#include "filterdlg/fltAdjustRun.h"
#include "image/vtc.h"
#include "mainWindowTest.h"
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
        CLayerData& l = layer();
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                l.imageTC->setPixel(x + l.viewPos.x, y + l.viewPos.y,
                                    0xFF000000u | uint32_t(x * 5) << 16 | uint32_t(y * 7) << 8 |
                                        uint32_t((x * y) & 255));
        w->paper->RefreshFlow(*w->getActiveFlow(), w->paper->ActiveLayer(), false);
    }
    void TearDown() override {
        form.reset();
        setDrawWinPalette(prevPalette);
        appProfile() = savedProfile;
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
    // The gradient map has no gradient list to choose from: it refuses.
    const auto before = pixels();
    EXPECT_FALSE(runDialogFilter(*w, actFilterGradateMap, false, [](QDialog& d) {
        d.done(mrOK);
        return mrOK;
    }));
    EXPECT_FALSE(runDialogFilter(*w, actFilterGradateMap, true));
    EXPECT_EQ(pixels(), before);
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

} // namespace

// The repeat runs the last applied filter again, its caption naming it; with
// nothing applied yet it is disabled and does nothing.
TEST_F(FilterCmdTest, repeatRunsTheLastFilterAgainUnderItsName) {
    form->updateAction(ActFilterRepeat);
    EXPECT_FALSE(form->action(ActFilterRepeat)->isEnabled());
    const auto before = pixels();
    form->executeAction(ActFilterRepeat);
    settle();
    EXPECT_EQ(pixels(), before) << "nothing to repeat yet";

    form->executeAction(actFilterNega);
    settle();
    form->updateAction(ActFilterRepeat);
    EXPECT_TRUE(form->action(ActFilterRepeat)->isEnabled());
    // The caption names the filter; the menu adds its key after a tab.
    EXPECT_EQ(form->action(ActFilterRepeat)
                  ->text()
                  .toStdString()
                  .rfind(filterNameOfAction(actFilterNega) + "(&L)", 0),
              0u);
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
