// The palette while a window plays an event file: the option pane becomes
// the player and follows the playback (hand tool, one log row per event, the
// replayed brush, the progress), its buttons and menu act as the main
// window's playback commands do, and the user's tool and pane come back at
// the end. The event list's menu and the log size setting.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "app/eventPlayer.h"
#include "controls/AspectRotation.h"
#include "controls/ColorCells.h"
#include "controls/GlyphMngr.h"
#include "controls/ItemPicker.h"
#include "controls/NumEdit.h"
#include "controls/NumLabel.h"
#include "controls/NumPopup.h"
#include "controls/PressureGamma.h"
#include "controls/ProgressCtrl.h"
#include "dialogAnswer.h"
#include "dialogs/DlgValue.h"
#include "events/eventCode.h"
#include "events/evntMngr.h"
#include "image/Numeric.h"
#include "options/FrameOptBrushUtil.h"
#include "options/FrameOptEvent.h"
#include "paint/Stroke.h"
#include "paint/paintParam.h"
#include "palette/OldOptionView.h"
#include "palette/ToolForm.h"
#include "panels/EventListView.h"
#include "panels/PresetLV.h"
#include "panes/QsDockView.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/SampleEvents.h"
#include "view/DrawWin.h"

namespace {

// Stands in for the main form's dialogs and returns at once, so no test waits in a modal loop.
// New, open and save answer as if nothing was chosen; the event report answers true.
struct QuietDialogs : IMainFormDialogs {
    bool showNewDocumentDialog(TNewPaperRecord&) override { return false; }
    std::string execOpenImageDialog(int32_t&, const std::string&) override { return {}; }
    std::string execEventOpenDialog(int32_t&, const std::string&, bool&) override { return {}; }
    std::string execSaveDialog(const TPaper&, const std::string&) override { return {}; }
    bool showEventReport(const TEventReportParam&) override { return true; }
};

// Codes the log leaves out: they only step back or switch what is current.
bool logSkips(int32_t code) {
    // The test builds its expected rows with this filter, so it has to agree with the log. A
    // skipped code doesn't break a run: draw, ecNop, draw still counts as one row with a count of
    // 2.
    return code == ecNop || code == ecEvent_Undo || code == ecLayer_Property_Activate ||
           code == ecMask_Property_Activate;
}

// Builds a real main form around a manual clock and a player that the test owns. Playback moves
// when a test calls step or presses a step button, so pauses, progress and the log can be checked
// between single events.
class PlayPane : public ::testing::Test {
protected:
    void SetUp() override {
        // The profile is shared by the whole process. This copy is taken before the changes below,
        // and TearDown writes it back so that no setting leaks into the next test.
        saved = appProfile();
        CAppProfile& p = appProfile();
        p.showScrollBar = false;
        p.childWinMax = false;
        p.mainWinMax = false;
        // No wait between events, so playOut can get through the sample in steps of 1 ms.
        p.eventWait = 0;
        p.UseOldOptionView = false;
        // The log size the tests count on: the log comparison keeps at most this many rows, and
        // the size dialog is expected to open showing 50.
        p.EventCapacity = 50;
        // Installed before the form is made, so that code reading the clock during construction
        // already gets the manual one.
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>(&dialogs, &player);
        form->resize(1000, 760);
        form->show();
        form->firstActivateSetup();
        f = form->toolForm();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use f and the
        // two views without checking them again.
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->FrameOptEvent(), nullptr);
        ASSERT_NE(f->LstEvent(), nullptr);
    }
    void TearDown() override {
        // The form goes first, while the manual clock and the test's settings are still in place
        // for whatever its destruction runs. Only then are the earlier clock and profile put back.
        form.reset();
        setClock(prevClock);
        appProfile() = saved;
    }
    TDrawWindow* openSample() {
        TDrawWindow* w = form->openEventFile(bundledSampleEventPath(), false);
        // The ASSERT macros need a void function, so this only records the failure. Callers check
        // the returned window themselves before they use it.
        EXPECT_NE(w, nullptr);
        return w;
    }
    // One step of the player with the clock moved on by ms.
    void step(TDrawWindow* w, uint32_t ms = 1) {
        // The clock moves before the player runs, so this step already sees the time that has
        // passed.
        clock.advance(ms);
        player.step(*w);
    }
    bool playOut(TDrawWindow* w) {
        // The limit turns a playback that stalls, for instance one left paused, into a false
        // result instead of an endless loop. A window that is not playing gives true at once.
        for (int32_t i = 0; i < 200000 && w->m_eventPlaying; ++i) step(w);
        return !w->m_eventPlaying;
    }
    TToolKind tool() const { return f->state().FLastTool[ssNib]; }
    TQsDockView* pane() const { return f->PaneOf(tpOption); }
    TFrameOptEvent& frame() const { return *f->FrameOptEvent(); }

    CAppProfile saved;
    // Holds the queued answers for message boxes. A test fills services.ui.answers before the step
    // that asks its question.
    ScopedUiServices services;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    QuietDialogs dialogs;
    TEventPlayer player;
    // Declared after the clock, dialogs and player, whose addresses it is given or which it runs
    // on. Members are destroyed in reverse order, so the form goes before them even without the
    // reset in TearDown.
    std::unique_ptr<TMainForm> form;
    // Not owned here: taken from form in SetUp and not to be used once TearDown has reset it.
    TToolForm* f = nullptr;
};

// Three stages on one window: the state right after opening, a step loop that builds the expected
// log and compares the pane with the recorder, and the state after the end.
TEST_F(PlayPane, TheSamplePlaysThroughThePlayerAndTheUsersToolComesBack) {
    ASSERT_EQ(tool(), tkPencil);
    // Size and caption are read before the file opens, because opening it already turns the pane
    // into the player.
    const QSize normal = pane()->size();
    const QString normalCaption = pane()->Caption();
    TDrawWindow* w = openSample();
    ASSERT_NE(w, nullptr);

    // The pane is the player, fixed at its size, and only looks.
    EXPECT_TRUE(f->IsPlay());
    EXPECT_EQ(tool(), tkGrabber);
    // isVisibleTo asks whether the frame would show if the pane did, so the result doesn't depend
    // on the pane's own window being on screen.
    EXPECT_TRUE(frame().isVisibleTo(pane()));
    EXPECT_FALSE(f->FrameOptBrush()->isVisibleTo(pane()));
    EXPECT_EQ(pane()->size(), QSize(TFrameOptEvent::DesignWidth, TFrameOptEvent::DesignHeight));
    EXPECT_EQ(pane()->minimumSize(), pane()->maximumSize());
    // Its floating window shows the whole player.
    QWidget* holder = pane()->window();
    // The pane's corner is mapped into window coordinates, so this fails if the window cuts off
    // any edge of the player.
    EXPECT_TRUE(holder->rect().contains(QRect(pane()->mapTo(holder, QPoint(0, 0)), pane()->size())));
    EXPECT_EQ(pane()->Caption().toStdString(), "イベント - 再生");
    EXPECT_EQ(pane()->PopupMenu(), f->PopEvent);
    // The tools that draw, select or pick are locked during playback. The hand and the zoom,
    // checked next, stay usable because they only change the view.
    for (TToolKind k : {tkPencil, tkEraser, tkSelect, tkText, tkSpuit})
        EXPECT_FALSE(f->GetToolButton(k)->isEnabled()) << int(k);
    EXPECT_TRUE(f->GetToolButton(tkGrabber)->isEnabled());
    EXPECT_TRUE(f->GetToolButton(tkZoom)->isEnabled());
    EXPECT_TRUE(frame().BtnPlay()->isEnabled()) << "an event file can pause";

    // Each played event is a row of the log: the same codes, runs merged.
    std::vector<std::pair<int32_t, int32_t>> rows;
    int32_t brushesShown = 0, progressShown = 0;
    CEventMngr* rec = w->paper->recorder();
    // Steps 0, 7, 14 and so on move the clock by 1100 ms, the others by 1 ms. The run thus has
    // both steps that cross a second and steps that don't.
    for (int32_t i = 0; i < 200000 && w->m_eventPlaying; ++i) {
        // Read before the step, because a step need not play an event. Only a changed count means
        // that playEventHdr describes something new to record.
        const uint32_t before = rec->playEventCnt;
        // Now and then a second passes: the progress is shown.
        step(w, i % 7 == 0 ? 1100 : 1);
        if (rec->playEventCnt != before) {
            const int32_t code = packetToEventCode(rec->playEventHdr.group, rec->playEventHdr.code);
            if (!logSkips(code)) {
                // Consecutive equal codes share a row: the codes A, A, B, A give (A,2), (B,1),
                // (A,1). Runs are merged only with the last row, not with earlier ones.
                if (!rows.empty() && rows.back().first == code)
                    ++rows.back().second;
                else
                    rows.emplace_back(code, 1);
            }
        }
        // A second passed: the main window passes the progress on.
        const TGraphicProgressBar& bar = *frame().PlayProgress();
        // The bar may lag behind the recorder between refreshes, but it must not run ahead of it.
        EXPECT_LE(bar.Position(), int32_t(rec->playEventCnt));
        if (i % 7 == 0 && bar.Position() == int32_t(rec->playEventCnt) &&
            bar.PositionMax() == int32_t(rec->eventCnt))
            ++progressShown;
        // A step that restored a brush shows that brush in the player.
        if (rec->playUpdt & (updtPenMtdWin | updtPenShpWin)) {
            // The expected values come from the recorder itself, read right after the step, so
            // they are compared with what the pane was given for this same event.
            TPaintParam want;
            SStrokeParam sp{};
            SPenRenderAttr ra{};
            if (rec->GetPaintParam(w->paper->paintLevel(), want, sp, ra)) {
                EXPECT_EQ(f->PlayParam().FMode, want.FMode);
                EXPECT_EQ(frame().BtnPlayBrush()->GlyphType(), paintModeToGlyph(want.FMode));
                // The parameters are fractions and the rows show whole percents: a density of 0.5
                // must read 50.
                EXPECT_EQ(frame().RowValue(eorDensity)->text(),
                          QString::number(Round(want.FDensity * 100.0f)));
                EXPECT_EQ(frame().RowValue(eorSpace)->text(), QString::number(Round(want.FSpace * 100.0f)));
                ++brushesShown;
            }
        }
    }
    // The loop also ends at its step limit, so this tells a finished playback from one that ran
    // out of steps.
    ASSERT_FALSE(w->m_eventPlaying);
    ASSERT_FALSE(rows.empty());
    TEventListView& log = *f->LstEvent();
    ASSERT_EQ(log.GetItemCount(), std::min<int32_t>(int32_t(rows.size()), log.Capacity()));
    // A full log keeps its newest rows. With 120 rows and a capacity of 50, first is 70, so item 0
    // is compared with rows[70] and item 49 with rows[119].
    const size_t first = rows.size() - size_t(log.GetItemCount());
    for (int32_t k = 0; k < log.GetItemCount(); ++k) {
        EXPECT_EQ(log.Item(k)->FCode, rows[first + size_t(k)].first) << k;
        EXPECT_EQ(log.Item(k)->FCount, rows[first + size_t(k)].second) << k;
    }
    // Without these two counts the checks inside the loop could pass by not having run at all.
    EXPECT_GT(brushesShown, 0);
    EXPECT_GT(progressShown, 0);

    // After the end the pencil, the brush frame and the pane's own size are back.
    EXPECT_FALSE(f->IsPlay());
    EXPECT_EQ(tool(), tkPencil);
    EXPECT_FALSE(frame().isVisibleTo(pane()));
    EXPECT_TRUE(f->FrameOptBrush()->isVisibleTo(pane()));
    // The player's fixed size must not stick: the pane returns to the size it had before the file
    // was opened.
    EXPECT_EQ(pane()->size(), normal);
    EXPECT_EQ(pane()->Caption(), normalCaption);
    EXPECT_NE(pane()->PopupMenu(), f->PopEvent);
    EXPECT_TRUE(f->GetToolButton(tkPencil)->isEnabled());
}

// The older layout plays with its own controls on the pane: the played
// stroke's colours and tool, the brush controls showing the played brush
// and answering no edit, and its own progress and buttons. Afterwards the
// controls show the edited brush again, which the playback left alone.
TEST_F(PlayPane, TheOlderLayoutPlaysWithItsOwnControls) {
    // SetUp built the form with the newer layout, so both the stored setting and the live palette
    // are switched, before playback starts.
    appProfile().UseOldOptionView = true;
    f->setUseOldOptionView(true);
    SOldOptionView& O = *f->OldOptionView();
    // The edited brush as it stands before playback. The end of the test compares against it to
    // show that the replayed brushes did not overwrite it.
    const float editedDensity = f->DrpPenMtd()->AliasRef().FDensity;
    const float editedRadius = f->DrpPenMtd()->AliasRef().FRadius;
    TDrawWindow* w = openSample();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(f->IsPlay());
    EXPECT_FALSE(frame().isVisibleTo(pane()));
    for (QWidget* c :
         std::initializer_list<QWidget*>{O.FPlayCell, O.FBtnPlayBrush, O.FBtnUseGrad, O.FBtnUseTone,
                                         O.FLblLock, O.FPlayProgress, O.FBtnPlay, O.FBtnStep, O.FBtnStop})
        EXPECT_TRUE(c->isVisibleTo(pane())) << c->objectName().toStdString();
    // The counterpart of the list above: the controls for choosing, naming and saving a tool make
    // way for the player.
    for (QWidget* c :
         std::initializer_list<QWidget*>{f->DrpPenMtd(), O.EdtToolName, O.FBtnToolSave, O.FDrpSubMode})
        EXPECT_FALSE(c->isVisibleTo(pane())) << c->objectName().toStdString();
    EXPECT_TRUE(O.FBtnPlay->isEnabled()) << "an event file can pause";
    // These controls stay in use to show the replayed brush, so they are made read-only rather
    // than hidden.
    EXPECT_TRUE(O.dens.edit->ReadOnly());
    EXPECT_TRUE(O.FAspRot->ReadOnly());
    EXPECT_EQ(pane()->Caption().toStdString(), "イベント - 再生");
    EXPECT_EQ(pane()->PopupMenu(), f->PopEvent);

    int32_t brushesShown = 0, coloursShown = 0, progressShown = 0;
    uint32_t lastColour = 0;
    CEventMngr* rec = w->paper->recorder();
    for (int32_t i = 0; i < 200000 && w->m_eventPlaying; ++i) {
        step(w, i % 7 == 0 ? 1100 : 1);
        if (rec->playUpdt & (updtPenMtdWin | updtPenShpWin)) {
            TPaintParam want;
            SStrokeParam sp{};
            SPenRenderAttr ra{};
            if (rec->GetPaintParam(w->paper->paintLevel(), want, sp, ra)) {
                // Which controls show depends on the replayed brush: each one must be visible
                // exactly when the brush's own FSupportParams includes its parameter.
                const auto has = [&](TPaintParamType t) { return hasPaintParam(want.FSupportParams, t); };
                EXPECT_EQ(O.FBtnPlayBrush->GlyphType(), paintModeToGlyph(want.FMode));
                EXPECT_EQ(O.FBtnPlayBrush->toolTip().toStdString(), playBrushName(want.FMode));
                EXPECT_FALSE(O.FBtnPlayBrush->toolTip().isEmpty());
                EXPECT_NEAR(f->NumToolDens().Value(), want.FDensity * 100, 0.01);
                EXPECT_EQ(O.dens.edit->isVisibleTo(pane()), has(ppDensity));
                EXPECT_EQ(O.space.edit->isVisibleTo(pane()), has(ppSpace));
                // Compared only when the brush has the parameter; otherwise the control is hidden
                // and its number says nothing about this brush.
                if (has(ppSpace)) EXPECT_NEAR(O.NumBrushSpace.Value(), want.FSpace * 100, 0.01);
                EXPECT_EQ(O.effect[0].edit->isVisibleTo(pane()), has(ppEffect1));
                EXPECT_EQ(O.FPrsGam->isVisibleTo(pane()), has(ppPrsGamma));
                EXPECT_EQ(O.FBtnPresDens->isVisibleTo(pane()), has(ppPrsDensity));
                EXPECT_EQ(O.FBtnToolAA->isVisibleTo(pane()), has(ppDigitize));
                ++brushesShown;
            }
        }
        // The colour cell shows the played stroke's colours, as the frame
        // of the newer layout is given them, and paints them.
        const TColor32 fg = pickerColorToColor32(O.FPlayCell->ForegroundColor(), 255);
        // The newer layout's frame is hidden here but still receives the colours, so it serves as
        // the reference. Both sides get alpha 255, which leaves only the colour to differ.
        EXPECT_EQ(fg.all, pickerColorToColor32(frame().ColorCell()->ForegroundColor(), 255).all);
        // The mask drops alpha, so black is passed over. A colour is searched for only when it
        // differs from the last one, which spares grabbing the cell on each step.
        if (fg.all != lastColour && (fg.all & 0xFFFFFFu) != 0) {
            lastColour = fg.all;
            // The cell is rendered and searched for at least one pixel of the colour, so this
            // checks the painting and not just the stored value. The high byte is masked out on
            // both sides.
            const QImage shown = O.FPlayCell->grab().toImage().convertToFormat(QImage::Format_RGB32);
            bool found = false;
            for (int32_t y = 0; y < shown.height() && !found; ++y)
                for (int32_t x = 0; x < shown.width() && !found; ++x)
                    found = (shown.pixel(x, y) & 0xFFFFFFu) == (fg.all & 0xFFFFFFu);
            EXPECT_TRUE(found) << std::hex << fg.all;
            coloursShown += found;
        }
        const TGraphicProgressBar& bar = *O.FPlayProgress;
        if (i % 7 == 0 && bar.Position() == int32_t(rec->playEventCnt) &&
            bar.PositionMax() == int32_t(rec->eventCnt))
            ++progressShown;
        // Halfway the older buttons pause and play again.
        if (i == 40 && w->m_eventPlaying) {
            // The click reaches the window through the palette and the main form, so the pause is
            // checked on the window and on the button's glyph, which now offers play.
            QTest::mouseClick(O.FBtnPlay, Qt::LeftButton);
            EXPECT_TRUE(w->isEventPlayPaused());
            EXPECT_EQ(O.FBtnPlay->GlyphType(), ogPlay);
            const uint32_t held = rec->playEventCnt;
            // The step button plays the event itself, without the fixture's step, so the clock has
            // to be moved by hand first.
            clock.advance(5);
            QTest::mouseClick(O.FBtnStep, Qt::LeftButton);
            EXPECT_GT(rec->playEventCnt, held);
            EXPECT_TRUE(w->isEventPlayPaused());
            // Playback must resume before the loop goes on. Left paused, the remaining steps would
            // play nothing and the loop would run to its limit.
            QTest::mouseClick(O.FBtnPlay, Qt::LeftButton);
            EXPECT_FALSE(w->isEventPlayPaused());
            EXPECT_EQ(O.FBtnPlay->GlyphType(), ogPause);
        }
    }
    ASSERT_FALSE(w->m_eventPlaying);
    EXPECT_GT(brushesShown, 0);
    EXPECT_GT(coloursShown, 0);
    EXPECT_GT(progressShown, 0);

    // The pencil's own controls again, editable, with the edited brush.
    EXPECT_FALSE(f->IsPlay());
    EXPECT_FALSE(O.FPlayCell->isVisibleTo(pane()));
    EXPECT_FALSE(O.FBtnPlay->isVisibleTo(pane()));
    EXPECT_TRUE(f->DrpPenMtd()->isVisibleTo(pane()));
    EXPECT_FALSE(O.dens.edit->ReadOnly());
    // The brush controls showed replayed values for the whole run, yet the brush behind them must
    // still have the density and radius read at the start.
    EXPECT_FLOAT_EQ(f->DrpPenMtd()->AliasRef().FDensity, editedDensity);
    EXPECT_FLOAT_EQ(f->DrpPenMtd()->AliasRef().FRadius, editedRadius);
    EXPECT_NEAR(f->NumToolDens().Value(), editedDensity * 100, 0.01);
}

// Switching the layout while playing carries the player over, and its stop
// button acts in the older layout too.
TEST_F(PlayPane, TheLayoutSwitchedWhilePlayingMovesThePlayer) {
    // The older view's controls exist even while the newer layout is in use, so the reference can
    // be taken before the switch.
    SOldOptionView& O = *f->OldOptionView();
    TDrawWindow* w = openSample();
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 3; ++i) step(w);
    ASSERT_TRUE(w->m_eventPlaying);
    // A known progress of 3 out of 10 is set by hand. The older layout's bar must then show 3
    // right after the switch, without waiting for another step.
    f->SetPlayProgress(3, 10, 0);
    appProfile().UseOldOptionView = true;
    f->setUseOldOptionView(true);
    EXPECT_FALSE(frame().isVisibleTo(pane()));
    EXPECT_TRUE(O.FBtnStop->isVisibleTo(pane()));
    EXPECT_EQ(O.FPlayProgress->Position(), 3);
    f->setUseOldOptionView(false);
    EXPECT_TRUE(frame().isVisibleTo(pane()));
    EXPECT_FALSE(O.FBtnStop->isVisibleTo(pane()));
    EXPECT_EQ(pane()->size(), QSize(TFrameOptEvent::DesignWidth, TFrameOptEvent::DesignHeight));
    f->setUseOldOptionView(true);
    // Queued before the click, because the question is asked by the step that follows. The click
    // itself only raises m_eventStop, and playback ends in that step.
    services.ui.answers = {mrYes};
    QTest::mouseClick(O.FBtnStop, Qt::LeftButton);
    EXPECT_TRUE(w->m_eventStop);
    step(w);
    EXPECT_FALSE(w->m_eventPlaying);
    EXPECT_FALSE(f->IsPlay());
}

// Playback remembers its own tool apart from the user's. Zoom picked in the first playback is
// there when the second starts, while the pencil comes back after each.
TEST_F(PlayPane, TheZoomPickedDuringOnePlaybackStartsTheNext) {
    TDrawWindow* w = openSample();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(tool(), tkGrabber);
    QTest::mouseClick(f->GetToolButton(tkZoom), Qt::LeftButton);
    ASSERT_EQ(tool(), tkZoom);
    ASSERT_TRUE(playOut(w));
    EXPECT_EQ(tool(), tkPencil);
    TDrawWindow* again = openSample();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(tool(), tkZoom);
    ASSERT_TRUE(playOut(again));
    EXPECT_EQ(tool(), tkPencil);
}

// Entering and leaving play mode must each act once. Repeating either must not replace the saved
// tool or the saved pane size.
TEST_F(PlayPane, EnteringTwiceOrLeavingWhileNotPlayingChangesNothing) {
    // Leaving a palette that does not play keeps the tool the user has.
    QTest::mouseClick(f->GetToolButton(tkEraser), Qt::LeftButton);
    ASSERT_EQ(tool(), tkEraser);
    const QSize normal = pane()->size();
    // Nothing was saved yet, so leaving here must not restore anything: the eraser, rather than a
    // default tool, has to remain.
    f->SetPlayMode(false);
    EXPECT_EQ(tool(), tkEraser);
    EXPECT_EQ(pane()->size(), normal);
    EXPECT_TRUE(f->GetToolButton(tkPencil)->isEnabled());

    TDrawWindow* w = openSample();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(tool(), tkGrabber);
    // A second entry would take the hand for the tool to return to.
    f->SetPlayMode(true);
    EXPECT_EQ(pane()->size(), QSize(TFrameOptEvent::DesignWidth, TFrameOptEvent::DesignHeight));
    ASSERT_TRUE(playOut(w));
    // If the second entry had saved the current state again, the hand and the player's fixed size
    // would come back here instead of the eraser and the normal size.
    EXPECT_EQ(tool(), tkEraser);
    EXPECT_EQ(pane()->size(), normal);
}

TEST_F(PlayPane, PlayerButtonsActAsTheMainWindowsCommands) {
    TDrawWindow* w = openSample();
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 3; ++i) step(w);
    ASSERT_TRUE(w->m_eventPlaying);

    // Pause: the window pauses, the button shows play and the pane says so;
    // the main window's pause command sees the same state.
    QTest::mouseClick(frame().BtnPlay(), Qt::LeftButton);
    EXPECT_TRUE(w->isEventPlayPaused());
    EXPECT_EQ(frame().BtnPlay()->GlyphType(), ogPlay);
    EXPECT_EQ(pane()->Caption().toStdString(), "イベント - 一時停止");
    // The action's check mark is brought up to date from the window first, so it reflects a pause
    // made through the pane's button.
    form->updateActions();
    EXPECT_TRUE(form->action(ActEventPause)->isChecked());

    // Step: one more event, paused after it.
    CEventMngr* rec = w->paper->recorder();
    const uint32_t before = rec->playEventCnt;
    clock.advance(5);
    QTest::mouseClick(frame().BtnStep(), Qt::LeftButton);
    EXPECT_GT(rec->playEventCnt, before);
    EXPECT_TRUE(w->isEventPlayPaused());
    // Paused steps play nothing.
    const uint32_t held = rec->playEventCnt;
    // The clock moves on by 5 ms, so it is the pause that holds the event back and not a lack of
    // elapsed time.
    step(w, 5);
    EXPECT_EQ(rec->playEventCnt, held);

    // Play again.
    QTest::mouseClick(frame().BtnPlay(), Qt::LeftButton);
    EXPECT_FALSE(w->isEventPlayPaused());
    EXPECT_EQ(frame().BtnPlay()->GlyphType(), ogPause);
    EXPECT_EQ(pane()->Caption().toStdString(), "イベント - 再生");

    // Stop: the next step asks, and Yes ends the playback as stopped.
    services.ui.answers = {mrYes};
    QTest::mouseClick(frame().BtnStop(), Qt::LeftButton);
    EXPECT_TRUE(w->m_eventStop);
    step(w);
    EXPECT_FALSE(w->m_eventPlaying);
    // The report keeps why playback ended, so a stop by the user can be told from other endings.
    EXPECT_EQ(w->FEventReport.Reason, rrStop);
    EXPECT_FALSE(f->IsPlay());
}

TEST_F(PlayPane, PlayerMenuStatesAndSpeeds) {
    QMenu& menu = *f->PopEvent;
    // Without playback only the speeds act.
    f->PopEventPopup();
    EXPECT_FALSE(f->MenuPause->isEnabled());
    EXPECT_FALSE(f->MenuStep->isEnabled());
    EXPECT_FALSE(f->MenuStop->isEnabled());
    EXPECT_EQ(f->MenuPause->text().toStdString(), "一時停止(&P)");
    EXPECT_EQ(f->MenuSpeed->text().toStdString(), "再生速度(&E)");
    ASSERT_EQ(menu.actions().size(), 4);

    struct Case {
        int32_t wait;
        const char* checked;
    };
    // A wait is shown as the next stored speed that is not below it: 3 checks the entry for 4, 9
    // the one for 16 and 17 the one for 32, while 1 and 8 match exactly. A negative wait counts as
    // none.
    for (const Case& c : {Case{3, "&2"}, Case{17, "&5"}, Case{-1, "ウェイトなし(&N)"}, Case{1, "&1"},
                          Case{8, "&3"}, Case{9, "&4"}}) {
        appProfile().eventWait = c.wait;
        f->PopEventPopup();
        // All checked entries are collected, so a second check mark fails the test as well as a
        // wrong one.
        std::vector<std::string> on;
        for (QAction* a : f->MenuWait)
            if (a->isChecked()) on.push_back(a->text().toStdString());
        EXPECT_EQ(on, std::vector<std::string>{c.checked}) << c.wait;
    }
    const int32_t stored[] = {0, 1, 4, 8, 16, 32};
    for (int32_t k = 0; k < 6; ++k) {
        // 999 is none of the stored speeds, so finding the expected value afterwards proves that
        // the trigger wrote it.
        appProfile().eventWait = 999;
        f->MenuWait[size_t(k)]->trigger();
        EXPECT_EQ(appProfile().eventWait, stored[k]);
    }
    for (int32_t k = 6; k < 10; ++k) {
        EXPECT_FALSE(f->MenuWait[size_t(k)]->isVisible());
        // Here the value set beforehand must survive, which shows that a hidden entry writes
        // nothing even when triggered from code.
        appProfile().eventWait = 7;
        f->MenuWait[size_t(k)]->trigger();
        EXPECT_EQ(appProfile().eventWait, 7) << "the hidden speeds do nothing";
    }

    // The loop above left a wait of 7, so the value is cleared again before playing.
    appProfile().eventWait = 0;
    TDrawWindow* w = openSample();
    ASSERT_NE(w, nullptr);
    step(w);
    f->PopEventPopup();
    EXPECT_TRUE(f->MenuPause->isEnabled());
    EXPECT_FALSE(f->MenuPause->isChecked());
    f->MenuPause->trigger();
    EXPECT_TRUE(w->isEventPlayPaused());
    f->PopEventPopup();
    EXPECT_TRUE(f->MenuPause->isChecked());
    const uint32_t before = w->paper->recorder()->playEventCnt;
    clock.advance(5);
    f->MenuStep->trigger();
    EXPECT_GT(w->paper->recorder()->playEventCnt, before);
    EXPECT_TRUE(w->isEventPlayPaused());
    f->MenuStop->trigger();
    EXPECT_TRUE(w->m_eventStop);
    // The stop request is withdrawn before any step sees it, so no question is asked and playback
    // can go on.
    w->m_eventStop = false;
    // The same entry also resumes. Without this the window would stay paused and playOut would use
    // up its steps and return false.
    f->MenuPause->trigger();
    ASSERT_TRUE(playOut(w));
}

TEST_F(PlayPane, AnOlderStreamCannotPauseOrStep) {
    TDrawWindow* w = openSample();
    ASSERT_NE(w, nullptr);
    // The sample is played to its end first, so the palette has left play mode and the
    // SetPlayMode(true) below is a real entry.
    ASSERT_TRUE(playOut(w));
    // The window replays the older kind of stream: nothing of it can pause.
    w->eventType = evtKME;
    // The playing state is faked by hand, and both fields are set before SetPlayMode so that the
    // pane sees the older kind when it sets its buttons.
    w->m_eventPlaying = true;
    f->SetPlayMode(true);
    EXPECT_FALSE(frame().BtnPlay()->isEnabled());
    EXPECT_FALSE(frame().BtnStep()->isEnabled());
    EXPECT_TRUE(frame().BtnStop()->isEnabled());
    f->PopEventPopup();
    EXPECT_FALSE(f->MenuPause->isEnabled());
    EXPECT_TRUE(f->MenuStop->isEnabled());
    // The faked state is undone before TearDown, so the form is not destroyed with a window that
    // claims to be playing.
    w->m_eventPlaying = false;
    w->eventType = evtQES;
    f->SetPlayMode(false);
}

TEST_F(PlayPane, ProgressBarClicksCycleItsTexts) {
    TGraphicProgressBar& bar = *frame().PlayProgress();
    // No window is open: the bar can be filled and clicked without any playback.
    f->SetPlayProgress(25, 200, clock.now());
    ASSERT_EQ(bar.TextType(), gpbPercent);
    // The fourth click repeats the first, which shows that the cycle closes. It also leaves the
    // bar on the position text, read below as 25 / 200.
    const TGraphicProgressBarType seen[] = {gpbPosition, gpbPastTime, gpbPercent, gpbPosition};
    for (TGraphicProgressBarType t : seen) {
        QTest::mouseClick(&bar, Qt::LeftButton);
        EXPECT_EQ(bar.TextType(), t);
    }
    EXPECT_EQ(bar.Text().toStdString(), "25 / 200");
    // From the remaining time a click goes back to percent too.
    bar.setTextType(gpbRestTime);
    QTest::mouseClick(&bar, Qt::LeftButton);
    EXPECT_EQ(bar.TextType(), gpbPercent);
    // The right button does nothing.
    QTest::mouseClick(&bar, Qt::RightButton);
    EXPECT_EQ(bar.TextType(), gpbPercent);
}

// One stroke is offered at three paint levels. Qs4 and Qs5 must leave the pane untouched, while
// Qs2 must take over its width and gradation.
TEST_F(PlayPane, StrokesOfTheNewerEnginesDoNotReachTheBrushShown) {
    ASSERT_TRUE(form->createNewPaper(64, 48, "t", true, 72));
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);
    TStroke stroke(0);
    stroke.m_penWidth = 17.0f;
    stroke.m_opaque = 0.5f;
    stroke.m_bUseGradation = true;
    for (ePaintLevel level : {PAINT_LEVEL_Qs4, PAINT_LEVEL_Qs5}) {
        ASSERT_TRUE(w->paper->switchPaintLevel(level));
        // Read again for each level, after the switch, so that only the effect of SetPlayStroke is
        // compared.
        const float radius = f->PlayParam().FRadius;
        f->SetPlayStroke(stroke);
        EXPECT_EQ(f->PlayParam().FRadius, radius) << int(level);
        EXPECT_EQ(frame().chkGradation()->checkState(), Qt::Unchecked) << int(level);
    }
    ASSERT_TRUE(w->paper->switchPaintLevel(PAINT_LEVEL_Qs2));
    f->SetPlayStroke(stroke);
    // The same stroke now gets through, so the unchanged values above come from the paint level
    // and not from a stroke that carried nothing.
    EXPECT_FLOAT_EQ(f->PlayParam().FRadius, 17.0f);
    EXPECT_EQ(frame().chkGradation()->checkState(), Qt::Checked);
}

TEST_F(PlayPane, EventListMenuClearsAndSetsTheLogSize) {
    TEventListView& log = *f->LstEvent();
    // Starts from a known empty log, because the menu entry's state depends on whether there is
    // anything to clear.
    log.Clear();
    f->PopLogPopup();
    EXPECT_FALSE(f->MenuClearLog->isEnabled()) << "an empty log cannot be cleared";
    EXPECT_TRUE(f->MenuLogCapacity->isEnabled());
    EXPECT_EQ(f->MenuClearLog->text().toStdString(), "ログを消去(&D)");
    EXPECT_EQ(f->MenuLogCapacity->text().toStdString(), "ログの表示数(&C)...");
    f->AppendPlayEvent(ecLayer_Draw_Stroke);
    ASSERT_EQ(log.GetItemCount(), 1);
    f->PopLogPopup();
    EXPECT_TRUE(f->MenuClearLog->isEnabled());
    f->MenuClearLog->trigger();
    EXPECT_EQ(log.GetItemCount(), 0);

    // The size dialog: 12.5 typed gives 13, kept in the settings.
    answerModal<TFormLogCount>([](TFormLogCount& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "ログの表示数");
        // The dialog opens with the current log size, the 50 that SetUp put in the profile.
        EXPECT_FLOAT_EQ(d.NumValue.Value(), 50.0f);
        typeInto(d.EdtValue, "12.5");
        clickOK(d.ButtonOK);
    });
    // Runs the dialog modally and returns once it has closed, which is why the answer had to be
    // registered beforehand.
    f->MenuLogCapacity->trigger();
    EXPECT_EQ(log.Capacity(), 13);
    EXPECT_EQ(appProfile().EventCapacity, 13);
    // Cancel keeps it.
    answerModal<TFormLogCount>([](TFormLogCount& d) { typeInto(d.EdtValue, "3"); });
    // This answer types 3 but doesn't press OK, so neither the log nor the setting may move from
    // 13.
    f->MenuLogCapacity->trigger();
    EXPECT_EQ(log.Capacity(), 13);
    EXPECT_EQ(appProfile().EventCapacity, 13);
}

// Runs without the fixture, so it saves and restores the shared profile itself and builds its own
// form for each stored size.
TEST(PlayPaneSettings, ANegativeLogSizeGivesFive) {
    const CAppProfile saved = appProfile();
    // Only a negative size is replaced by 5. Zero is kept as a size of its own, and 23 passes
    // through unchanged.
    for (auto [stored, shown] : {std::pair{-1, 5}, std::pair{0, 0}, std::pair{23, 23}}) {
        appProfile().EventCapacity = stored;
        appProfile().showScrollBar = false;
        auto form = std::make_unique<TMainForm>();
        form->show();
        form->firstActivateSetup();
        ASSERT_NE(form->toolForm(), nullptr);
        EXPECT_EQ(form->toolForm()->LstEvent()->Capacity(), shown) << stored;
        // The form is destroyed before the next round changes the profile, so each one starts from
        // its own stored size.
        form.reset();
    }
    appProfile() = saved;
}

TEST(LogCountDialog, ClampsAndRoundsHalfUp) {
    int32_t count = 80;
    answerModal<TFormLogCount>([](TFormLogCount& d) {
        // The count of 80 is above what the dialog takes, so it already opens at 50; the user
        // doesn't have to edit it for the limit to apply.
        EXPECT_FLOAT_EQ(d.NumValue.Value(), 50.0f);
        EXPECT_EQ(d.StaticValue->text().toStdString(), "表示数(&L)");
        EXPECT_EQ(d.StaticValueUnit->text().toStdString(), "行");
        clickOK(d.ButtonOK);
    });
    EXPECT_TRUE(doLogCountWin(count));
    // OK writes the limited value back to the caller: 80 went in and 50 comes out, although
    // nothing was typed.
    EXPECT_EQ(count, 50);
    count = 4;
    answerModal<TFormLogCount>([](TFormLogCount&) {});
    // Closed without OK, the dialog reports false and leaves the caller's count as it was.
    EXPECT_FALSE(doLogCountWin(count));
    EXPECT_EQ(count, 4);
}

} // namespace
