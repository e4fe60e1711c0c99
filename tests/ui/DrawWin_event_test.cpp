// Event recording and playback in the document window: a session drawn
// through the window, saved through its event dialog and rendered by a
// separate program run gives the recorded picture; ending the recording asks
// first; playback keeps its pace, pauses only newer files, takes its index
// images, reports how it ended, and a broken stream ends it.
#include "document/Paper.h"

#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>

#include "app/Main.h"
#include "app/MainForm.h"
#include "app/mainActions.h"
#include "app/renderRun.h"
#include "document/Layer.h"
#include "document/layerEvents.h"
#include "events/eventCode.h"
#include "events/evntFile.h"
#include "events/evntMngr.h"
#include "events/oldEventPacket.h"
#include "events/renderOut.h"
#include "mainWindowTest.h"
#include "paint/Stroke.h"
#include "paint/paintParam.h"
#include "platform/BatchRender.h"
#include "platform/qt/Clipboard.h"
#include "platform/qt/winUty.h"
#include "renderCheck.h"
#include "rulers/rulerMngr.h"
#include "settings/appPrf.h"
#include "support/PaperTestAccess.h"
#include "view/DrawWin.h"
#include "view/eventSaveDialog.h"
#include "windowDrag.h"

namespace {

// The event save dialog answered from a script: the path to choose ("" is a
// cancel) and the folder it leaves; what it was offered.
struct ScriptedEventDialog : IEventSaveDialog {
    std::string answer, answerFolder;
    std::vector<std::pair<std::string, std::string>> offered; // name, folder
    bool execute(std::string& path, const std::string& name, std::string& folder) override {
        offered.emplace_back(name, folder);
        if (answer.empty()) return false;
        path = answer;
        folder = answerFolder;
        return true;
    }
};

// An older-family stream written record by record: a 64 x 48 canvas, a
// layer fill, a stroke, a multiplying layer with a stroke of its own; then
// the records of tail and the end code.
std::vector<uint8_t> olderStream(const std::vector<uint8_t>& tail = {}) {
    std::vector<uint8_t> b;
    auto u8 = [&b](int32_t v) { b.push_back(uint8_t(v)); };
    auto u16 = [&b](int32_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(uint32_t(v) >> 8));
    };
    auto stroke = [&](uint8_t layer, uint32_t rgb, int32_t x0, int32_t y0, int32_t n) {
        u16(0); // pen
        u8(layer);
        u8(int32_t(rgb >> 16));
        u8(int32_t(rgb >> 8));
        u8(int32_t(rgb));
        u8(3); // size and opacity follow the pressure
        for (int32_t v : {64, 7 * 256, 256, 256, 0, 0}) u16(v);
        for (int32_t i = 0; i < n; ++i) {
            u16(x0 + 4 * i);
            u16(y0 + (i % 3) * 3);
            u16(300 + 60 * i);
            if (i == 0) u16(n - 1);
        }
    };
    u16(OEV_EDIT_CREATE);
    u16(64);
    u16(48);
    u16(OEV_LAYER_FILL);
    for (int32_t v : {0, 0xE0, 0xD0, 0xC0}) u8(v);
    stroke(0, 0x2040C0, 6, 10, 8);
    u16(OEV_LAYER_ADD);
    u8(LM_MUL);
    stroke(1, 0xC03010, 10, 24, 7);
    b.insert(b.end(), tail.begin(), tail.end());
    u16(OEV_FIN);
    return b;
}

// An opaque picture whose every pixel differs: red across, green down.
void fillRamp(TMTC& pic) {
    for (int32_t y = 0; y < int32_t(pic.m_dwHeight); ++y)
        for (int32_t x = 0; x < int32_t(pic.m_dwWidth); ++x)
            pic.pixelAt(x, y)->all = 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 8) << 8 | 0x30u;
}

std::string writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return f ? path : std::string();
}

// The start-up globals a render reads, put back after an in-process render.
struct RenderGlobals {
    std::string folder = renderOutputFolder;
    int32_t png = renderPngOut, txt = renderReportOut, bmp = renderBmpOut, jpg = renderJpegOut;
    int32_t notify = renderNotifyWindow, marks = eventFileMarkCount();
    bool render = renderMode, viewer = viewerMode;
    ~RenderGlobals() {
        renderOutputFolder = folder;
        renderPngOut = png;
        renderReportOut = txt;
        renderBmpOut = bmp;
        renderJpegOut = jpg;
        renderNotifyWindow = notify;
        eventFileMarkCount() = marks;
        renderMode = render;
        viewerMode = viewer;
    }
};

// A clock that moves on a millisecond each time it is read.
struct TickingClock : IClock {
    uint32_t t = 5000;
    uint32_t now() override { return t++; }
    void sleep(uint32_t ms) override { t += ms; }
};

// A player whose steps never get anywhere: a playback stuck for good.
struct StuckPlayer : TEventPlayer {
    int32_t steps = 0;
    void step(TDrawWindow&) override { ++steps; }
};

// A host that keeps the reports it was asked to show.
class DrawWinEvent : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        appProfile().UseDateFileName = false;
        appProfile().eventWait = 0;
        prevDialog = setEventSaveDialog(&dialog);
        openForm();
    }
    void TearDown() override {
        form.reset();
        setEventSaveDialog(prevDialog);
        MainWindowTest::TearDown();
    }
    TDrawWindow* newWindow(int32_t w, int32_t h) {
        if (!form->createNewPaper(w, h, "session", false, 72)) return nullptr;
        TDrawWindow* win = form->AC();
        if (win) settle(win);
        return win;
    }
    // A mouse drag through the window from document point (x, y).
    void drag(TDrawWindow* w, float x, float y, int32_t dx, int32_t dy, int32_t moves) {
        dragThrough(w, clock, sFPos{x, y}, QPoint(dx, dy), moves);
        settle(w);
    }
    // A session drawn through the window: a fill, a stroke at paint level
    // 4 and one at the newest level, a new layer with a stroke of another
    // colour.
    void drawSession(TDrawWindow* w) {
        TPaper& P = *w->paper;
        ASSERT_TRUE(P.eventFillAll(P.getActiveFlow(), P.ActiveLayer(), 0x00E0D0C0u, true, true));
        ASSERT_TRUE(P.switchPaintLevel(PAINT_LEVEL_Qs4));
        drag(w, 10, 12, 5, 2, 12);
        ASSERT_TRUE(P.switchPaintLevel(PAINT_LEVEL_Qs5));
        drag(w, 12, 40, 6, -1, 10);
        ASSERT_TRUE(
            P.eventLayerAdd(P.getActiveFlow(), 1, P.paperSize().x, P.paperSize().y, LM_STD, 255, true, true));
        form->GetStroke()->SetDrawColor(0x002060C0u);
        drag(w, 30, 8, 2, 5, 9);
        // The pictures the tests compare are merged here: the window's merge
        // thread must not be writing them meanwhile.
        settle(w);
        w->StopMergeThread();
    }
    // Opens an event file into a new window through the main window.
    TDrawWindow* play(const std::string& path) { return form->openEventFile(path, false); }
    // The session of a window saved as an event file.
    std::string recordedFile(const std::string& name) {
        TDrawWindow* w = newWindow(96, 64);
        if (!w) return {};
        drawSession(w);
        const std::string path = dir.file(name);
        return SaveEventFile(path, *w->paper, false, -1, -1, true) ? path : std::string();
    }

    ScriptedEventDialog dialog;
    IEventSaveDialog* prevDialog = nullptr;
};

} // namespace

// The check through the window: recorded by hand, saved through the
// event dialog, rendered by another process.
TEST_F(DrawWinEvent, ASessionSavedThroughTheWindowRendersToItsPicture) {
    TDrawWindow* w = newWindow(96, 64);
    ASSERT_NE(w, nullptr);
    drawSession(w);
    BgrPicture expected;
    ASSERT_TRUE(mergedPicture(*w->paper, expected));
    EXPECT_GE(colourCount(expected), 3u) << "the fill and strokes of two colours";

    dialog.answer = dir.file("window.fze");
    dialog.answerFolder = dir.path().string() + "/";
    ASSERT_TRUE(w->exportEventDlg(false));
    ASSERT_TRUE(std::filesystem::exists(dialog.answer));

    const std::string out = dir.file("out");
    std::filesystem::create_directories(out);
    const RenderRun r = renderProgram(dir, {"-render", "-png", "-txt", "-o:" + out, dialog.answer});
    ASSERT_EQ(r.exitCode, kRenderEnded) << r.out << r.err;
    BgrPicture got;
    ASSERT_TRUE(pngPicture(out + "/window.png", got));
    ASSERT_EQ(got.w, expected.w);
    ASSERT_EQ(got.h, expected.h);
    size_t diff = 0, first = 0;
    for (size_t i = 0; i < got.bytes.size(); ++i)
        if (got.bytes[i] != expected.bytes[i] && diff++ == 0) first = i / 3;
    EXPECT_EQ(diff, 0u) << "the rendered picture differs from the recorded one, first at "
                        << first % size_t(got.w) << "," << first / size_t(got.w);

    // The report counts what a playback of the file in a window counts, kind
    // by kind and in the order of the kinds: the recording's begin and end,
    // the paper's creation, the new layer, the fill and the three strokes.
    TDrawWindow* v = play(dialog.answer);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(playOut(v));
    std::ifstream f(out + "/window.txt", std::ios::binary);
    const std::string report{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    EXPECT_EQ(report, renderReportText(v->m_info));
    EXPECT_EQ(report, "event.begin\t1\r\nevent.end\t1\r\nimage.create.new\t1\r\nlayer.create.new\t1\r\n"
                      "layer.fill.color\t1\r\nlayer.draw.stroke\t3\r\n");
}

TEST_F(DrawWinEvent, SavingEventsProposesTheNameAndFolderAndKeepsTheFolder) {
    TDrawWindow* w = newWindow(40, 30);
    ASSERT_NE(w, nullptr);
    const std::string docDir = dir.file("docs");
    std::filesystem::create_directories(docDir);
    w->paper->setFileName(docDir + "/pic.v2.qsi");
    struct Case {
        uint32_t fileIODir;
        bool docFolderExists;
        std::string folder; // offered
        bool keptInEventPath;
    } cases[] = {
        {0, true, "load/", false}, {2, true, "events/", true},  {1, true, docDir, false},
        {3, true, docDir, true},   {3, false, "events/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileIODir);
        CAppProfile& prf = appProfile();
        prf.FileIODir = c.fileIODir;
        prf.loadPath = "load/";
        prf.eventPath = "events/";
        w->paper->setFileName((c.docFolderExists ? docDir : dir.file("gone")) + "/pic.v2.qsi");
        dialog.offered.clear();
        dialog.answer = "";
        EXPECT_FALSE(w->exportEventDlg(false)) << "cancelled";
        ASSERT_EQ(dialog.offered.size(), 1u);
        EXPECT_EQ(std::filesystem::path(dialog.offered[0].first).filename().string(), "pic.v2.fze");
        EXPECT_EQ(dialog.offered[0].second, c.folder);
        EXPECT_EQ(prf.loadPath, "load/") << "a cancel keeps the folders";
        EXPECT_EQ(prf.eventPath, "events/");

        dialog.answer = dir.file("saved.fze");
        dialog.answerFolder = "chosen/";
        EXPECT_TRUE(w->exportEventDlg(false));
        EXPECT_EQ(c.keptInEventPath ? prf.eventPath : prf.loadPath, "chosen/");
        EXPECT_EQ(c.keptInEventPath ? prf.loadPath : prf.eventPath, c.keptInEventPath ? "load/" : "events/");
        std::filesystem::remove(dialog.answer);
    }
    // A document without a name proposes none.
    w->paper->setFileName("");
    dialog.offered.clear();
    dialog.answer = "";
    w->exportEventDlg(false);
    ASSERT_EQ(dialog.offered.size(), 1u);
    EXPECT_EQ(dialog.offered[0].first, "");
    // A failed write answers false.
    dialog.answer = dir.file("no/such/folder/x.fze");
    EXPECT_FALSE(w->exportEventDlg(false));
}

TEST_F(DrawWinEvent, StoppingTheRecordingAsksAndCancelChangesNothing) {
    struct Case {
        std::vector<TMsgBoxResult> answers;
        std::string dialogAnswer; // "" cancels the save dialog
        bool result, stillRecording, saved;
        size_t questions;
    } cases[] = {
        {{mrCancel}, "", false, true, false, 1},
        {{mrOk, mrNo}, "", true, false, false, 2},
        {{mrOk, mrYes}, "stop.fze", true, false, true, 2},
        // Events the user wanted kept are not dropped when the save fails.
        {{mrOk, mrYes}, "", false, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.size() * 10 + c.dialogAnswer.size());
        TDrawWindow* w = newWindow(40, 30);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isEventRecording());
        ASSERT_TRUE(w->canSaveEvent());
        services.ui.messages.clear();
        services.ui.answers.assign(c.answers.begin(), c.answers.end());
        dialog.answer = c.dialogAnswer.empty() ? std::string() : dir.file(c.dialogAnswer);
        EXPECT_EQ(w->eventStopRecording(true), c.result);
        ASSERT_EQ(services.ui.messages.size(), c.questions);
        EXPECT_EQ(services.ui.messages[0],
                  "イベント記録を終了します。\r一度終了すると、記録を再開することはできません");
        if (c.questions > 1) {
            EXPECT_EQ(services.ui.messages[1], "今までのイベントを保存しますか?");
        }
        EXPECT_EQ(w->isEventRecording(), c.stillRecording);
        EXPECT_EQ(w->canSaveEvent(), c.stillRecording);
        EXPECT_EQ(!dialog.answer.empty() && std::filesystem::exists(dialog.answer), c.saved);
        if (!c.stillRecording) {
            EXPECT_FALSE(w->exportEventDlg(false)) << "nothing left to save";
            EXPECT_TRUE(w->eventStopRecording(true)) << "not recording: nothing to ask";
            EXPECT_EQ(services.ui.messages.size(), c.questions);
        }
    }
    // Without confirmation the recording just stops.
    TDrawWindow* w = newWindow(40, 30);
    services.ui.messages.clear();
    EXPECT_TRUE(w->eventStopRecording(false));
    EXPECT_TRUE(services.ui.messages.empty());
    EXPECT_FALSE(w->isEventRecording());
}

TEST_F(DrawWinEvent, ThePaceOfPlaybackFollowsTheWaitSetting) {
    TDrawWindow* w = newWindow(20, 20);
    ASSERT_NE(w, nullptr);
    struct Case {
        int32_t wait;
        eEventType kind;
        uint32_t then, now;
        bool held;
        uint32_t thenAfter;
    } cases[] = {
        {0, evtQES, 1000, 1000, false, 1000}, // no pace: never waits, keeps nothing
        {-5, evtQES, 1000, 1000, false, 1000},
        {0, evtKME, 1000, 1000, false, 1000},
        {30, evtQES, 1000, 1029, true, 1000},
        {30, evtQES, 1000, 1030, false, 1030},
        {30, evtKME, 1000, 1007, true, 1000}, // the older kind always waits 8 ms
        {30, evtKME, 1000, 1008, false, 1008},
        {1, evtKME, 1000, 1007, true, 1000},
        // The clock wrapped: the comparison is unsigned, as the clock is.
        {30, evtQES, 0xFFFFFFF0u, 0xFFFFFFF8u, true, 0xFFFFFFF0u},
        {30, evtQES, 0xFFFFFFF0u, 13u, true, 0xFFFFFFF0u},
        {30, evtQES, 0xFFFFFFF0u, 14u, false, 14u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wait) + " " + std::to_string(c.now));
        appProfile().eventWait = c.wait;
        w->eventType = c.kind;
        w->m_eventThen = c.then;
        EXPECT_EQ(w->checkEventPlayWait(c.now), c.held);
        EXPECT_EQ(w->m_eventThen, c.thenAfter);
    }
}

TEST_F(DrawWinEvent, OnlyEventFilesPauseAndAPausedStepPlaysNothing) {
    const std::string fze = recordedFile("pause.fze");
    ASSERT_FALSE(fze.empty());
    TDrawWindow* w = play(fze);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->m_eventPlaying);
    EXPECT_TRUE(w->supportEventPlayPause());
    CEventMngr& rec = *w->paper->recorder();
    w->pauseEventPlay(true);
    EXPECT_TRUE(w->isEventPlayPaused());
    EXPECT_TRUE(rec.isPlayPaused());
    const uint32_t played = rec.playEventCnt;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w->playEventQES(), epsWait);
    EXPECT_EQ(rec.playEventCnt, played);
    // The main window's step command: unpause, one step, pause again.
    w->pauseEventPlay(false);
    EXPECT_EQ(w->playEventQES(), epsContinue);
    w->pauseEventPlay(true);
    EXPECT_EQ(rec.playEventCnt, played + 1);
    w->pauseEventPlay(false);
    EXPECT_TRUE(playOut(w));

    // The older kind neither pauses nor steps.
    w->eventType = evtKME;
    w->m_eventPlaying = true;
    EXPECT_FALSE(w->supportEventPlayPause());
    w->pauseEventPlay(true);
    EXPECT_FALSE(w->isEventPlayPaused());
    w->m_eventPlaying = false;
}

TEST_F(DrawWinEvent, PlaybackEndsWithItsReportAndTheDocumentRecordsOn) {
    const std::string fze = recordedFile("report.fze");
    ASSERT_FALSE(fze.empty());
    BgrPicture recorded;
    ASSERT_TRUE(mergedPicture(*form->AC()->paper, recorded));

    // Played to its end.
    TDrawWindow* w = play(fze);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isEventRecording()) << "not while it plays";
    services.ui.messages.clear();
    ASSERT_TRUE(playOut(w));
    EXPECT_EQ(player.lastStat, epsEnd);
    const CEventMngr& rec = *w->paper->recorder();
    EXPECT_EQ(w->FEventReport.Reason, rrEnd);
    EXPECT_EQ(w->FEventReport.FileName, "report");
    // Every event was played; the continued recording began with one more.
    const int32_t total = int32_t(rec.eventCnt) - 1;
    EXPECT_EQ(w->FEventReport.Step, uint32_t(total));
    EXPECT_TRUE(w->FEventReport.Continue) << "the document records on";
    EXPECT_EQ(w->FEventReport.Image, &w->FIndexImages);
    ASSERT_EQ(services.ui.messages.size(), 1u);
    EXPECT_EQ(services.ui.messages[0].rfind("イベントの再生が終了しました", 0), 0u);
    BgrPicture played;
    w->StopMergeThread();
    ASSERT_TRUE(mergedPicture(*w->paper, played));
    EXPECT_TRUE(played.bytes == recorded.bytes);
    EXPECT_TRUE(w->isEventRecording()) << "the document records on";
    EXPECT_TRUE(w->canSaveEvent());
    // Each step that went on took the image of the tenth it completed: the
    // steps after the paper's creation up to the one before the end.
    std::set<int32_t> due, taken;
    for (int32_t p = 2; p < total; ++p)
        if (indexImageNumber(p, total) >= 0) due.insert(indexImageNumber(p, total));
    for (int32_t i = 0; i < kIndexImageCount; ++i)
        if (w->FIndexImages[size_t(i)]) taken.insert(i);
    EXPECT_FALSE(due.empty());
    EXPECT_EQ(taken, due);

    // Stopped: No goes on, Yes ends with the stop reason.
    TDrawWindow* s = play(fze);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->playEventQES(), epsContinue);
    services.ui.messages.clear();
    services.ui.answers = {mrNo};
    s->m_eventStop = true;
    EXPECT_EQ(s->playEventQES(), epsContinue);
    EXPECT_TRUE(s->m_eventPlaying);
    EXPECT_FALSE(s->m_eventStop);
    ASSERT_EQ(services.ui.messages.size(), 1u);
    EXPECT_EQ(services.ui.messages[0], "イベント再生の途中ですが、再生を終了しますか?");
    services.ui.answers = {mrYes};
    s->m_eventStop = true;
    const uint32_t before = s->paper->recorder()->playEventCnt;
    EXPECT_EQ(s->playEventQES(), epsEnd);
    EXPECT_FALSE(s->m_eventPlaying);
    EXPECT_EQ(s->FEventReport.Reason, rrStop);
    EXPECT_EQ(s->FEventReport.Step, before + 1);
    EXPECT_EQ(services.ui.messages.back().rfind("イベントの再生を中断しました", 0), 0u);
    EXPECT_TRUE(s->isEventRecording());
}

// The main window's playback commands: Pause holds the playback and lets it
// go again, Step plays one event of a held playback and holds it again, Stop
// asks at the next step and ends the playback there.
// Enter and Escape hold and release a playback through the play control, so
// the recorder stops stepping while the window says it is paused; with Ctrl
// they leave it alone, and an older stream, which cannot pause, never
// claims to be paused.
TEST_F(DrawWinEvent, EnterAndEscapePauseAndResumeThroughThePlayControl) {
    const std::string fze = recordedFile("keys.fze");
    ASSERT_FALSE(fze.empty());
    TDrawWindow* w = play(fze);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->m_eventPlaying);
    CEventMngr& rec = *w->paper->recorder();
    struct Press {
        Qt::Key key;
        bool ctrl;
        bool pausedAfter;
    } presses[] = {{Qt::Key_Return, false, true},
                   {Qt::Key_Escape, false, false},
                   {Qt::Key_Escape, false, true},
                   {Qt::Key_Return, true, true},
                   {Qt::Key_Return, false, false}};
    for (const Press& p : presses) {
        if (p.ctrl) services.ui.pressKey(0x11);
        QTest::keyClick(w, p.key);
        if (p.ctrl) services.ui.releaseKey(0x11);
        EXPECT_EQ(w->isEventPlayPaused(), p.pausedAfter) << p.key << " ctrl " << p.ctrl;
        EXPECT_EQ(rec.isPlayPaused(), p.pausedAfter) << p.key << " ctrl " << p.ctrl;
    }
    QTest::keyClick(w, Qt::Key_Return);
    const uint32_t played = rec.playEventCnt;
    EXPECT_EQ(w->playEventQES(), epsWait);
    EXPECT_EQ(rec.playEventCnt, played) << "a paused playback plays nothing";
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(playOut(w));

    w->eventType = evtKME;
    w->m_eventPlaying = true;
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_FALSE(w->isEventPlayPaused());
    w->m_eventPlaying = false;
}

TEST_F(DrawWinEvent, TheMainWindowPausesStepsAndStopsAPlayback) {
    appProfile().eventWait = 0;
    const std::string fze = recordedFile("commands.fze");
    ASSERT_FALSE(fze.empty());
    TDrawWindow* w = play(fze);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(form->AC(), w);
    ASSERT_EQ(w->playEventQES(), epsContinue);
    CEventMngr& rec = *w->paper->recorder();
    for (eMainAction a : {ActEventPause, ActEventStep, ActEventStop}) {
        form->updateAction(a);
        EXPECT_TRUE(form->action(a)->isEnabled()) << a;
    }

    form->executeAction(ActEventPause);
    EXPECT_TRUE(w->isEventPlayPaused());
    form->updateAction(ActEventPause);
    EXPECT_TRUE(form->action(ActEventPause)->isChecked());
    const uint32_t played = rec.playEventCnt;
    player.step(*w);
    EXPECT_EQ(rec.playEventCnt, played) << "a held playback plays nothing";
    form->executeAction(ActEventStep);
    EXPECT_EQ(rec.playEventCnt, played + 1);
    EXPECT_TRUE(w->isEventPlayPaused());
    form->executeAction(ActEventPause);
    EXPECT_FALSE(w->isEventPlayPaused());
    player.step(*w);
    EXPECT_GT(rec.playEventCnt, played + 1) << "a playback let go plays on";

    services.ui.messages.clear();
    services.ui.answers = {mrYes};
    form->executeAction(ActEventStop);
    EXPECT_TRUE(w->m_eventStop);
    EXPECT_TRUE(w->m_eventPlaying) << "the stop waits for the next step";
    player.step(*w);
    EXPECT_FALSE(w->m_eventPlaying);
    EXPECT_EQ(w->FEventReport.Reason, rrStop);
    ASSERT_FALSE(services.ui.messages.empty());
    EXPECT_EQ(services.ui.messages[0], "イベント再生の途中ですが、再生を終了しますか?");
    for (eMainAction a : {ActEventPause, ActEventStep, ActEventStop}) {
        form->updateAction(a);
        EXPECT_FALSE(form->action(a)->isEnabled()) << a;
    }
}

TEST_F(DrawWinEvent, AStreamThatBreaksOffEndsThePlayback) {
    const std::string whole = recordedFile("whole.fze");
    ASSERT_FALSE(whole.empty());
    TDrawWindow* w = play(whole);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->playEventQES(), epsContinue);
    // The stream breaks off in the middle of its next packet.
    CEventMngr& rec = *w->paper->recorder();
    rec.curLength = rec.playTopPos + 1;
    services.ui.warnings.clear();
    services.ui.messages.clear();
    ASSERT_TRUE(playOut(w, 10000)) << "an error must end the playback";
    EXPECT_EQ(player.lastStat, epsError);
    // The report says why, in place of a separate warning.
    EXPECT_TRUE(services.ui.warnings.empty());
    EXPECT_EQ(w->FEventReport.Reason, rrError);
    ASSERT_EQ(services.ui.messages.size(), 1u);
    EXPECT_EQ(services.ui.messages[0].rfind("エラーによりイベントの再生を中止しました", 0), 0u);
    EXPECT_TRUE(w->isEventRecording()) << "what was played stays and records on";

    // A recorder that stopped playing under the window ends it too.
    TDrawWindow* v = play(whole);
    ASSERT_NE(v, nullptr);
    v->paper->recorder()->stopRecording();
    EXPECT_EQ(v->playEventQES(), epsError);
    EXPECT_FALSE(v->m_eventPlaying);
}

TEST(DrawWinIndexImages, SlotsFollowEachTenthOfTheStream) {
    for (int32_t played = 0; played < 100; ++played) {
        const int32_t slot = indexImageNumber(played, 100);
        // Naively: the tenths completed after played + 1 events, less one.
        const int32_t tenths = (played + 1) / 10;
        EXPECT_EQ(slot, tenths - 1) << played;
    }
    EXPECT_EQ(indexImageNumber(8, 100), -1);
    EXPECT_EQ(indexImageNumber(9, 100), 0);
    EXPECT_EQ(indexImageNumber(19, 100), 1);
    EXPECT_EQ(indexImageNumber(99, 100), 9);
    EXPECT_EQ(indexImageNumber(250, 100), 9) << "never past the last slot";
    const int32_t five[] = {1, 3, 5, 7, 9};
    for (int32_t played = 0; played < 5; ++played) EXPECT_EQ(indexImageNumber(played, 5), five[played]);
    EXPECT_LT(indexImageNumber(0, 0), 0) << "an empty stream takes none";
}

TEST_F(DrawWinEvent, IndexImagesAreSmallPicturesOfTheDocument) {
    struct Case {
        int32_t w, h, iw, ih;
    } cases[] = {{300, 150, 96, 48}, {150, 300, 48, 96}, {200, 200, 96, 96}, {1000, 5, 96, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        TDrawWindow* w = newWindow(c.w, c.h);
        ASSERT_NE(w, nullptr);
        TPaper& P = *w->paper;
        ASSERT_TRUE(P.eventFillAll(P.getActiveFlow(), P.ActiveLayer(), 0x00336699u, true, true));
        // The picture is read while the window's merge thread stays idle.
        TMergeStopGuard hold(P);
        P.makeMergedImage();
        std::unique_ptr<TMTC> slot;
        ASSERT_TRUE(w->makeIndexImage(slot, P));
        ASSERT_TRUE(slot);
        EXPECT_EQ(int32_t(slot->m_dwWidth), c.iw);
        EXPECT_EQ(int32_t(slot->m_dwHeight), c.ih);
        // One colour reduces to itself.
        EXPECT_EQ(slot->getColor(0, 0) & 0xFFFFFFu, 0x336699u);
        EXPECT_EQ(slot->getColor(c.iw - 1, c.ih - 1) & 0xFFFFFFu, 0x336699u);
        const TMTC* first = slot.get();
        EXPECT_FALSE(w->makeIndexImage(slot, P)) << "a slot is filled once";
        EXPECT_EQ(slot.get(), first);
    }
}

TEST_F(DrawWinEvent, APictureBecomesTheRecordedContentOfANewWindow) {
    TMTC pic(37, 23);
    ASSERT_TRUE(pic.isEnable());
    fillRamp(pic);
    TDrawWindow* w = form->CreateMDIChild("");
    ASSERT_NE(w, nullptr);
    const std::string path = dir.file("pic.png");
    ASSERT_TRUE(w->attachFile(path, pic, 144, false, false));
    settle(w);
    TPaper& P = *w->paper;
    EXPECT_EQ(P.paperSize(), (sSize{37, 23}));
    EXPECT_EQ(w->filePath, path);
    EXPECT_EQ(P.fileName(), path);
    EXPECT_EQ(w->windowTitle().toStdString(), "pic.png");
    const CLayerData& l = *P.getLayerData(P.ActiveLayer());
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 37; ++x)
            ASSERT_EQ(l.imageTC->getColor(x, y), pic.getColor(x, y)) << x << "," << y;
    // The view was fitted and drawn: the document's centre is in the view.
    const sPos c = w->view.PaperPos2ViewPosInt(sFPos{18.5f, 11.5f}, 0);
    EXPECT_TRUE(c.x > 0 && c.y > 0 && c.x < w->width() && c.y < w->height()) << c.x << "," << c.y;

    // The picture is the recording's first event: a replay starts from it.
    const std::string fze = dir.file("pic.fze");
    ASSERT_TRUE(SaveEventFile(fze, P, false, -1, -1, true));
    TDrawWindow* v = play(fze);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(playOut(v));
    BgrPicture a, b;
    w->StopMergeThread();
    v->StopMergeThread();
    ASSERT_TRUE(mergedPicture(P, a));
    ASSERT_TRUE(mergedPicture(*v->paper, b));
    EXPECT_TRUE(a.bytes == b.bytes);
    EXPECT_EQ(colourCount(a), colourCount(b));
    EXPECT_GT(colourCount(a), 100u);
    // The opened picture has the default rulers its replayed creation gives.
    ASSERT_NE(P.rulers(), nullptr);
    EXPECT_EQ(P.rulers()->Count(), 6);
    EXPECT_EQ(v->paper->rulers()->Count(), P.rulers()->Count());

    // A picture wider than a document may be is cut at 10000 pixels.
    TMTC wide(12000, 8);
    ASSERT_TRUE(wide.isEnable());
    wide.fillAll(0xFF102030u);
    TDrawWindow* x = form->CreateMDIChild("");
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(x->attachFile("", wide, 0, false, false));
    EXPECT_EQ(x->paper->paperSize(), (sSize{10000, 8}));
    EXPECT_TRUE(x->filePath.empty()) << "a picture without a path names no file";
    settle(x);
    // An empty picture makes no document.
    TMTC none;
    TDrawWindow* y = form->CreateMDIChild("");
    EXPECT_FALSE(y->attachFile("", none, 0, false, false));
}

// Interactively the replay is drawn as it goes: once it has ended, the view
// holds what a whole redraw of the finished document shows.
TEST_F(DrawWinEvent, AnInteractivePlaybackLeavesTheViewShowingTheDocument) {
    const std::string fze = recordedFile("view.fze");
    ASSERT_FALSE(fze.empty());
    TDrawWindow* w = play(fze);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->paper->recorder()->playView, nullptr) << "replayed points are shown";
    ASSERT_TRUE(playOut(w));
    settle(w);
    const sSize vp = w->view.FViewportSize;
    ASSERT_GT(vp.x, 0);
    auto viewPixels = [&] {
        std::vector<uint32_t> px;
        const TTC& v = w->FViewCache.paperView();
        for (int32_t y = 0; y < vp.y; ++y)
            for (int32_t x = 0; x < vp.x; ++x) px.push_back(v.getColor(x, y));
        return px;
    };
    const std::vector<uint32_t> shown = viewPixels();
    w->UpdatePaperView(nullptr, true);
    const std::vector<uint32_t> redrawn = viewPixels();
    ASSERT_EQ(shown.size(), redrawn.size());
    size_t diff = 0;
    for (size_t i = 0; i < shown.size(); ++i) diff += shown[i] != redrawn[i];
    EXPECT_EQ(diff, 0u) << "pixels of the view left behind by the playback";
    const std::set<uint32_t> colours(redrawn.begin(), redrawn.end());
    EXPECT_GE(colours.size(), 4u) << "the fill and both strokes are in view";
    // What the window paints is that view.
    const sPos c = w->view.PaperPos2ViewPosInt(sFPos{48.0f, 32.0f}, 0);
    const QImage shot = w->grab(QRect(0, 0, vp.x, vp.y)).toImage();
    EXPECT_EQ(shot.pixel(c.x, c.y) & 0xFFFFFFu, w->FViewCache.paperView().getColor(c.x, c.y) & 0xFFFFFFu);
}

// The older family's stream opens into a window, plays step by step to
// its end, and a render of the same file writes that picture; a stream that
// breaks off at a record the document refuses ends as a failure.
TEST_F(DrawWinEvent, OlderStreamsPlayInTheWindowAndRenderAlike) {
    const std::string kme = writeBytes(dir.file("old.kme"), olderStream());
    ASSERT_FALSE(kme.empty());
    TDrawWindow* w = form->openKmeFile(kme);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->eventType, evtKME);
    EXPECT_TRUE(w->m_eventPlaying);
    EXPECT_EQ(w->paper->paperSize(), (sSize{64, 48})) << "the first record made the canvas at once";
    services.ui.messages.clear();
    services.ui.warnings.clear();
    ASSERT_TRUE(playOut(w));
    EXPECT_EQ(player.lastStat, epsEnd);
    EXPECT_EQ(w->FPlayEndStat, epsEnd);
    ASSERT_EQ(services.ui.messages.size(), 1u);
    EXPECT_EQ(services.ui.messages[0], "イベントの再生が終了しました");
    EXPECT_TRUE(services.ui.warnings.empty());
    EXPECT_EQ(w->paper->getLayerCount(), 2);
    EXPECT_EQ(w->m_info[convertOldestEventCode(0)], 2) << "both strokes counted once each";
    BgrPicture played;
    w->StopMergeThread();
    ASSERT_TRUE(mergedPicture(*w->paper, played));
    EXPECT_GE(colourCount(played), 3u);

    const std::string out = dir.file("out");
    std::filesystem::create_directories(out);
    RenderRun r = renderProgram(dir, {"-render", "-png", "-txt", "-o:" + out, kme});
    ASSERT_EQ(r.exitCode, kRenderEnded) << r.out << r.err;
    EXPECT_EQ(filesIn(out), (std::set<std::string>{"old.png", "old.txt"}));
    BgrPicture got;
    ASSERT_TRUE(pngPicture(out + "/old.png", got));
    EXPECT_TRUE(got.bytes == played.bytes) << "the render differs from the window's replay";
    std::ifstream f(out + "/old.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()),
              renderReportText(w->m_info));

    // Stopped as the first stroke begins: the stroke is finished first, then
    // the playback ends without a question for this kind, with the stop's
    // message, before the second layer.
    TDrawWindow* st = form->openKmeFile(kme);
    ASSERT_NE(st, nullptr);
    st->playEventKME(); // the fill
    st->playEventKME(); // the stroke begins
    ASSERT_TRUE(st->isStrokingNow());
    services.ui.messages.clear();
    st->m_eventStop = true;
    for (int32_t i = 0; i < 100 && st->m_eventPlaying; ++i) st->playEventKME();
    EXPECT_FALSE(st->m_eventPlaying);
    EXPECT_EQ(st->paper->getLayerCount(), 1);
    EXPECT_EQ(st->FPlayEndStat, epsEnd);
    EXPECT_EQ(services.ui.messages, (std::vector<std::string>{"イベントの再生を中断しました"}));

    // A fill of a layer that is not there: the window says the playback
    // broke off, a render fails with the mark and writes nothing.
    const std::vector<uint8_t> refused{
        uint8_t(OEV_LAYER_FILL & 0xFF), uint8_t(OEV_LAYER_FILL >> 8), 9, 1, 1, 1};
    const std::string bad = writeBytes(dir.file("refused.kme"), olderStream(refused));
    TDrawWindow* b = form->openKmeFile(bad);
    ASSERT_NE(b, nullptr);
    services.ui.warnings.clear();
    ASSERT_TRUE(playOut(b));
    EXPECT_EQ(player.lastStat, epsError);
    ASSERT_EQ(services.ui.warnings.size(), 1u);
    EXPECT_EQ(services.ui.warnings[0], "イベントの再生中にエラーが発生したため、再生を終了しました");
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    r = renderProgram(dir, {"-render", "-png", "-txt", "-o:" + out, bad});
    EXPECT_EQ(r.exitCode, kRenderFailed) << r.out << r.err;
    EXPECT_EQ(filesIn(out), (std::set<std::string>{"refused.bad"}));
}

// The render in this process: a playback that never gets anywhere is ended
// by the time limit with the failure's code and mark, and writes nothing;
// one that plays writes what the switches ask, beside the event file when
// no output folder is given.
TEST_F(DrawWinEvent, ARenderInThisProcessWritesItsOutputsAndStopsAtItsTimeLimit) {
    const std::string fze = recordedFile("limit.fze");
    ASSERT_FALSE(fze.empty());
    RenderGlobals kept;
    const std::string out = dir.file("out");
    std::filesystem::create_directories(out);
    renderOutputFolder = out;
    renderPngOut = renderReportOut = 1;
    renderBmpOut = renderJpegOut = 0;
    renderNotifyWindow = 0;
    eventFileMarkCount() = 0;

    TickingClock ticking;
    setClock(&ticking);
    StuckPlayer stuck;
    EXPECT_EQ(runBatchRender(*form, stuck, fze, 500), kRenderFailed);
    setClock(&clock);
    EXPECT_GT(stuck.steps, 10);
    EXPECT_LT(stuck.steps, 1000) << "the limit is counted from the start of the playback";
    EXPECT_EQ(filesIn(out), (std::set<std::string>{"limit.bad"}));
    EXPECT_FALSE(isBatchRendering()) << "the render's switch is put back";

    // The same file with a player that plays: the outputs, code 8, no mark.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    eventFileMarkCount() = 0;
    EXPECT_EQ(runBatchRender(*form, player, fze), kRenderEnded);
    EXPECT_EQ(filesIn(out), (std::set<std::string>{"limit.png", "limit.txt"}));

    // Without an output folder the outputs go beside the event file.
    renderOutputFolder.clear();
    EXPECT_EQ(runBatchRender(*form, player, fze), kRenderEnded);
    EXPECT_TRUE(std::filesystem::exists(dir.file("limit.png")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("limit.txt")));

    // A folder that is not there yet is made.
    renderOutputFolder = dir.file("new/out");
    EXPECT_EQ(runBatchRender(*form, player, fze), kRenderEnded);
    EXPECT_EQ(filesIn(dir.file("new/out")), (std::set<std::string>{"limit.png", "limit.txt"}));
    // One that cannot be made takes no output: the render failed.
    renderOutputFolder = dir.file("limit.png/out");
    EXPECT_EQ(runBatchRender(*form, player, fze), kRenderFailed);
}

// A player that plays its first step with a document whose merge runs out
// of memory (the merge of a playback runs on this thread), or that throws
// something else from its step.
struct ThrowingPlayer : TEventPlayer {
    bool outOfMemory = true;
    void step(TDrawWindow& w) override {
        if (!outOfMemory) throw std::runtime_error("tile store broken");
        inside(*w.paper).FMergeLayerFunction = [](int32_t, const sBox*) { throw std::bad_alloc(); };
        TEventPlayer::step(w);
    }
};

// Every render that fails, whatever the road, ends with code 10, its mark,
// no output and one line on stderr that names the file and the reason; out
// of memory does not take the program down.
TEST_F(DrawWinEvent, AFailedRenderSaysOnOneLineWhichFileFailedAndWhy) {
    const std::string fze = recordedFile("fails.fze");
    ASSERT_FALSE(fze.empty());
    RenderGlobals kept;
    const std::string out = dir.file("out");
    renderOutputFolder = out;
    renderPngOut = 1;
    renderBmpOut = renderJpegOut = renderReportOut = 0;
    renderNotifyWindow = 0;

    ThrowingPlayer oom, broken;
    broken.outOfMemory = false;
    StuckPlayer stuck;
    TickingClock ticking;
    struct Case {
        const char* name;
        TEventPlayer& player;
        std::string reason;
    };
    const Case cases[] = {
        {"out of memory", oom, kPaperMemErrorText},
        {"another exception", broken, std::string(kPaperStdErrorText) + ": tile store broken"},
        {"time limit", stuck, "did not finish in time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        eventFileMarkCount() = 0;
        setClock(&ticking);
        testing::internal::CaptureStderr();
        const int32_t code = runBatchRender(*form, c.player, fze, 500);
        const std::string err = testing::internal::GetCapturedStderr();
        setClock(&clock);
        EXPECT_EQ(code, kRenderFailed);
        EXPECT_EQ(err, "render: " + fze + ": " + c.reason + "\n");
        EXPECT_EQ(filesIn(out), (std::set<std::string>{"fails.bad"}));
        EXPECT_FALSE(isBatchRendering());
    }
}

// File > New from the clipboard: the copy's box of the picture becomes the
// document, the picture its first recorded event, so that a replay of the
// recording starts from it; a box off the picture keeps the picture's size.
TEST_F(DrawWinEvent, TheClipboardsPictureAndBoxMakeADocumentThatReplays) {
    TMTC pic(40, 30);
    ASSERT_TRUE(pic.isEnable());
    fillRamp(pic);
    struct ClearAfter {
        ~ClearAfter() { clearClipboard(nullptr, true); }
    } clearAfter;
    auto copy = [&](const sBox& box) {
        // The copy command's order: empty, area, pixels.
        return clearClipboard(form.get(), true) && clipPutClipBox(form.get(), box) &&
               clipCopyImage32(form.get(), pic, sBox{0, 0, 40, 30});
    };
    ASSERT_TRUE(copy(sBox{10, 6, 16, 12}));
    ASSERT_TRUE(form->newFromClipboard());
    TDrawWindow* w = form->AC();
    ASSERT_NE(w, nullptr);
    settle(w);
    TPaper& P = *w->paper;
    EXPECT_EQ(P.paperSize(), (sSize{16, 12}));
    EXPECT_TRUE(w->filePath.empty()) << "nothing to save over";
    const CLayerData& l = *P.getLayerData(0);
    EXPECT_EQ(l.imageTC->imageSize, (sSize{40, 30})) << "the layer keeps the whole picture";
    w->StopMergeThread();
    BgrPicture shown;
    ASSERT_TRUE(mergedPicture(P, shown));
    ASSERT_EQ(shown.w, 16);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const uint32_t want = pic.getColor(10 + x, 6 + y);
            const uint8_t* got = &shown.bytes[size_t(y * 16 + x) * 3];
            ASSERT_EQ(uint32_t(got[0]) | uint32_t(got[1]) << 8 | uint32_t(got[2]) << 16, want & 0xFFFFFFu)
                << x << "," << y;
        }

    const std::string fze = dir.file("clip.fze");
    ASSERT_TRUE(SaveEventFile(fze, P, false, -1, -1, true));
    TDrawWindow* v = play(fze);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(playOut(v));
    EXPECT_EQ(player.lastStat, epsEnd);
    v->StopMergeThread();
    BgrPicture replayed;
    ASSERT_TRUE(mergedPicture(*v->paper, replayed));
    EXPECT_TRUE(replayed.bytes == shown.bytes) << "the replay starts from the pasted picture";

    ASSERT_TRUE(copy(sBox{50, 40, 5, 5}));
    ASSERT_TRUE(form->newFromClipboard());
    EXPECT_EQ(form->AC()->paper->paperSize(), (sSize{40, 30}));
}

// A close asked while a step runs (from the messages the step handles) waits
// for the step's end and is carried out then, for both kinds.
TEST_F(DrawWinEvent, ACloseAskedDuringAStepClosesTheWindowWhenTheStepEnds) {
    struct PumpingUi : RecordingUiServices {
        std::function<void()> onPump;
        void processMessages() override {
            if (!onPump) return;
            const std::function<void()> f = std::move(onPump);
            onPump = nullptr;
            f();
        }
    } ui;
    struct Installed {
        IUiServices* prev;
        ~Installed() { setUiServices(prev); }
    } installed{setUiServices(&ui)};

    const std::string fze = recordedFile("close.fze");
    const std::string kme = writeBytes(dir.file("close.kme"), olderStream());
    ASSERT_FALSE(fze.empty());
    ASSERT_FALSE(kme.empty());
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "older" : "newer");
        TDrawWindow* w = older ? form->openKmeFile(kme) : play(fze);
        ASSERT_NE(w, nullptr);
        QPointer<TDrawWindow> alive(w);
        bool stillThereInStep = false;
        ui.onPump = [&] {
            w->frame()->close();
            stillThereInStep = alive && !w->frame()->isHidden();
        };
        if (older) {
            // The older kind handles messages only through the host; the
            // close is asked as the step runs.
            w->_insideEventPlay = true;
            w->frame()->close();
            stillThereInStep = alive && !w->frame()->isHidden();
            w->_insideEventPlay = false;
            ui.onPump = nullptr;
            w->playEventKME();
        } else {
            w->playEventQES();
        }
        EXPECT_TRUE(stillThereInStep) << "the step finishes first";
        for (int i = 0; i < 5 && alive; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(alive) << "closed when the step ended";
    }
}

// The player in the palette follows the replay: a row for each event played,
// the replayed brush when it changed and its colour when that changed, for
// both kinds of stream.
TEST_F(DrawWinEvent, ThePaletteFollowsTheReplayedEventsBrushAndColour) {
    struct Spy : TMinimalDrawWinPalette {
        std::vector<int32_t> rows;
        int32_t strokes = 0;
        std::vector<uint32_t> colours;
        void AppendPlayEvent(int32_t code) override { rows.push_back(code); }
        void SetPlayStroke(const TStroke&) override { ++strokes; }
        void setPlayColor(uint32_t c) override { colours.push_back(c); }
        std::vector<float> radii;
        void SetPlayPaintParam(const TPaintParam& p) override { radii.push_back(p.FRadius); }
        std::vector<std::pair<int32_t, int32_t>> progress;
        void SetPlayProgress(int32_t pos, int32_t total, uint32_t) override {
            progress.emplace_back(pos, total);
        }
    };
    const std::string fze = recordedFile("palette.fze");
    ASSERT_FALSE(fze.empty());
    const std::string kme = writeBytes(dir.file("palette.kme"), olderStream());
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "older" : "newer");
        Spy spy;
        struct Installed {
            IDrawWinPalette* prev;
            ~Installed() { setDrawWinPalette(prev); }
        } installed{setDrawWinPalette(&spy)};
        form->GetStroke()->SetDrawColor(0x00010203u);
        TDrawWindow* w = older ? form->openKmeFile(kme) : play(fze);
        ASSERT_NE(w, nullptr);
        const uint32_t played = older ? 0 : w->paper->recorder()->playEventCnt;
        // A step every 300 ms: the progress is shown once in four steps at
        // most (more than a second apart), rising, never past the total.
        int32_t steps = 0;
        for (; steps < 10000 && w->m_eventPlaying; ++steps) {
            clock.advance(300);
            player.step(*w);
        }
        ASSERT_FALSE(w->m_eventPlaying);
        ASSERT_GE(spy.progress.size(), 2u);
        EXPECT_LE(int32_t(spy.progress.size()), steps / 4 + 1);
        for (size_t i = 1; i < spy.progress.size(); ++i)
            EXPECT_GE(spy.progress[i].first, spy.progress[i - 1].first);
        for (const auto& [pos, total] : spy.progress) EXPECT_LE(pos, total);
        // The newer kind's pen takes the fill's colour too, then the
        // strokes' black and blue.
        const std::vector<uint32_t> want =
            older ? std::vector<uint32_t>{0x2040C0u, 0xC03010u}
                  : std::vector<uint32_t>{0x000000u, 0xE0D0C0u, 0x000000u, 0x2060C0u};
        EXPECT_EQ(spy.colours, want);
        EXPECT_GE(spy.strokes, older ? 2 : 1);
        if (older) {
            EXPECT_TRUE(spy.rows.empty());
            EXPECT_TRUE(spy.radii.empty()) << "the older kind has no brush records";
            continue;
        }
        // The brushes of both newer levels were shown as they were replayed.
        EXPECT_FALSE(spy.radii.empty());
        // Every event after the paper's creation, once, in the order played.
        const int32_t total = int32_t(w->paper->recorder()->eventCnt) - 1;
        EXPECT_EQ(int32_t(spy.rows.size()), total - int32_t(played));
        std::array<int32_t, kEventCodeCount> counted{};
        for (int32_t code : spy.rows)
            if (code > 0 && code < kEventCodeCount) ++counted[size_t(code)];
        counted[ecImage_Create_New] += 1;
        for (int32_t c = 0; c < kEventCodeCount; ++c)
            EXPECT_EQ(counted[size_t(c)], w->m_info[size_t(c)]) << c;
    }
}

// An event file opened like any file plays in its window, and saving that
// window's document asks where to go: it never writes a document over the
// event file.
TEST_F(DrawWinEvent, SavingAPlayedEventFileNeverWritesOverIt) {
    const std::string fze = recordedFile("kept.fze");
    ASSERT_FALSE(fze.empty());
    std::ifstream before(fze, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(before), std::istreambuf_iterator<char>()};
    TDrawWindow* w = form->openFile(fze);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->m_eventPlaying);
    ASSERT_TRUE(playOut(w));
    EXPECT_FALSE(w->hasFileName());
    appProfile().silentFileIO = true;
    EXPECT_FALSE(form->saveActiveDocument()) << "the save dialog (cancelled here) decides where";
    std::ifstream after(fze, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), std::istreambuf_iterator<char>()), bytes);
}

// A session drawn through the window with what replays least easily: a
// dissolved layer with a layer merged down over it, a layer moved through
// its properties, and an undo and a redo from the Edit menu between them.
// The render of its saved events gives the window's picture exactly.
TEST_F(DrawWinEvent, DissolveMergeMoveUndoAndRedoRenderToTheWindowsPicture) {
    TDrawWindow* w = newWindow(96, 64);
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    auto edit = [&](eMainAction a) {
        form->updateAction(a);
        ASSERT_TRUE(form->action(a)->isEnabled()) << int(a);
        form->action(a)->trigger();
        settle(w);
    };
    ASSERT_TRUE(P.eventFillAll(P.getActiveFlow(), P.ActiveLayer(), 0x00E0D0C0u, true, true));
    drag(w, 10, 12, 5, 2, 12);

    // Layer 1, dissolved at half density, with a stroke of its own.
    ASSERT_TRUE(
        P.eventLayerAdd(P.getActiveFlow(), 1, P.paperSize().x, P.paperSize().y, LM_STD, 255, true, true));
    TLayerOptionValue dissolve;
    dissolve.Dither = true;
    dissolve.DitherDensity = 128;
    ASSERT_TRUE(P.eventLayerProperty(1, dissolve, LOV_DITHER, true));
    form->GetStroke()->SetDrawColor(0x002060C0u);
    drag(w, 20, 30, 6, 1, 10);

    // Layer 2 with a stroke, moved through its properties, then merged
    // down over the dissolved layer; undone and redone from the menu.
    ASSERT_TRUE(
        P.eventLayerAdd(P.getActiveFlow(), 2, P.paperSize().x, P.paperSize().y, LM_STD, 255, true, true));
    form->GetStroke()->SetDrawColor(0x00C03010u);
    drag(w, 30, 8, 2, 5, 9);
    TLayerOptionValue moved;
    moved.X = 9;
    moved.Y = 5;
    ASSERT_TRUE(P.eventLayerProperty(2, moved, LOV_POSITION, true));
    ASSERT_TRUE(P.eventLayerBindBelowEx(P.getActiveFlow(), 2, P.LayerBindVersion(), true));
    edit(ActEditUndo);
    edit(ActEditUndo);
    edit(ActEditRedo);
    edit(ActEditRedo);
    // Undo once more and draw: the stroke ends the redo steps for good.
    edit(ActEditUndo);
    drag(w, 50, 40, -3, 2, 8);
    ASSERT_TRUE(P.eventAllVisibleLayerMerge(P.getActiveFlow(), true, P.LayerBindVersion(), true));
    settle(w);
    w->StopMergeThread();

    BgrPicture expected;
    ASSERT_TRUE(mergedPicture(P, expected));
    EXPECT_GE(colourCount(expected), 4u) << "the fill, the strokes and the dissolve's holes";
    dialog.answer = dir.file("dissolved.fze");
    dialog.answerFolder = dir.path().string() + "/";
    ASSERT_TRUE(w->exportEventDlg(false));

    const std::string out = dir.file("out");
    const RenderRun r = renderProgram(dir, {"-render", "-png", "-o:" + out, dialog.answer});
    ASSERT_EQ(r.exitCode, kRenderEnded) << r.out << r.err;
    BgrPicture got;
    ASSERT_TRUE(pngPicture(out + "/dissolved.png", got));
    ASSERT_EQ(got.w, expected.w);
    ASSERT_EQ(got.h, expected.h);
    size_t diff = 0, first = 0;
    for (size_t i = 0; i < got.bytes.size(); ++i)
        if (got.bytes[i] != expected.bytes[i] && diff++ == 0) first = i / 3;
    EXPECT_EQ(diff, 0u) << "the rendered picture differs from the window's, first at "
                        << first % size_t(got.w) << "," << first / size_t(got.w);
}

// What a played window shows is its document: a ruler and a selection that
// the recording made and then took away leave nothing drawn behind, the
// window painted after every step as a user watching it would see.
TEST_F(DrawWinEvent, APlaybackLeavesNoOverlayOfWhatItRemoved) {
    TDrawWindow* w = newWindow(160, 120);
    ASSERT_NE(w, nullptr);
    TPaper& P = *w->paper;
    ASSERT_TRUE(
        P.eventSelectRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{20, 20}, sFPos{90, 80}, matNew, true));
    ASSERT_TRUE(w->createParallelRuler());
    // A fill of the whole paper redraws all of the view, the ruler on it.
    ASSERT_TRUE(
        P.eventFillRect(P.getActiveFlow(), P.ActiveLayer(), sFPos{0, 0}, sFPos{159, 119}, false, true));
    ASSERT_TRUE(w->removeRuler(true));
    ASSERT_TRUE(P.eventSelectDelete(P.getActiveFlow(), P.ActiveLayer(), true));
    settle(w);
    const std::string file = dir.file("overlays.fze");
    ASSERT_TRUE(SaveEventFile(file, P, false, -1, -1, true));

    TDrawWindow* v = form->openEventFile(file, false);
    ASSERT_NE(v, nullptr);
    for (int32_t i = 0; i < 100000 && v->m_eventPlaying; ++i) {
        clock.advance(1);
        player.step(*v);
        settle(v);
    }
    ASSERT_FALSE(v->m_eventPlaying);
    settle(v);
    const TMTC shown(v->FViewCache.vram());
    v->UpdateAll();
    settle(v);
    const TMTC& fresh = v->FViewCache.vram();
    ASSERT_EQ(shown.FPSZ(), fresh.FPSZ());
    int32_t differ = 0;
    for (int32_t y = 0; y < shown.m_dwHeight; ++y)
        for (int32_t x = 0; x < shown.m_dwWidth; ++x) differ += shown.getColor(x, y) != fresh.getColor(x, y);
    EXPECT_EQ(differ, 0) << "pixels still showing what the recording removed";
}
