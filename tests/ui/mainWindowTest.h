// The main window as the document-window tests drive it: the profile saved
// and put back, a manual clock, every file dialog answered "cancelled", an
// event player, and the few moves of a user those tests share (a tool
// chosen, a press, a drag, a click, a recording played to its end).
#pragma once

#include <QPoint>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/MainForm.h"
#include "app/eventPlayer.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "tools/mode.h"

class TDrawWindow;

// Every file and new-document dialog of the main window cancelled.
struct NoDialogs : IMainFormDialogs {
    bool showNewDocumentDialog(TNewPaperRecord&) override { return false; }
    std::string execOpenImageDialog(int32_t&, const std::string&) override { return {}; }
    std::string execEventOpenDialog(int32_t&, const std::string&, bool&) override { return {}; }
    std::string execSaveDialog(const TPaper&, const std::string&) override { return {}; }
};

class MainWindowTest : public ::testing::Test {
protected:
    // Saves the profile and hides what would get in the way of synthesised
    // input (scroll bars, the brush ghost, maximised child windows), and
    // installs the clock. A fixture changes more of the profile after this,
    // then opens the window with openForm().
    void SetUp() override;
    // Closes the window, then puts the clock and the profile back.
    void TearDown() override;

    // The main window with the player, shown at 900 x 700 and set up as at
    // its first activation.
    void openForm();

    // Waits until w's merge thread has nothing to do, then handles what
    // Qt has queued.
    void settle(TDrawWindow* w);
    // The palette's tool, chosen as its button does.
    void useTool(TToolSubKind k);
    // The view pixel of the document point (x, y).
    QPoint at(TDrawWindow* w, float x, float y) const;
    // The mouse moved to p with the left button as it is, 30 ms later.
    void move(TDrawWindow* w, QPoint p);
    // A left-button drag in four equal moves, the window settled after it.
    void drag(TDrawWindow* w, QPoint from, QPoint to);
    // A move to p, then a left click there.
    void click(TDrawWindow* w, QPoint p);
    // Steps the window's playback until it ends; false when it does not
    // within limit steps.
    bool playOut(TDrawWindow* w, int32_t limit = 100000);
    // The event file opened into a new window and played to its end there
    // (a fatal failure otherwise); the window is left settled, its merge
    // stopped, so that its pixels can be compared.
    void playFile(const std::string& path, TDrawWindow*& played, int32_t limit = 100000);

    CAppProfile savedProfile;
    ScopedUiServices services;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    NoDialogs dialogs;
    TEventPlayer player;
    std::unique_ptr<TMainForm> form;
    TempDir dir;
};
