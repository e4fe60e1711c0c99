// The main window as the palette's tests drive it: the profile saved and put
// back, presets kept in a folder of the test's own, message boxes answered
// by the test, and the panes a test works in shown.
#pragma once

#include "document/Paper.h"

#include <QCoreApplication>
#include <QPoint>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "app/MainForm.h"
#include "palette/PaneButtons.h"
#include "palette/ToolForm.h"
#include "panes/QsDockView.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"

class PaletteWindow : public ::testing::Test {
protected:
    // The Alt key, as the message services press it.
    static constexpr int32_t VK_MENU = 0x12;

    // Hides what would get in the way of synthesised input and file
    // messages, with the newer option layout; a test may change more of the
    // profile before it opens the window.
    void SetUp() override {
        savedProfile = appProfile();
        CAppProfile& p = appProfile();
        p.showScrollBar = p.BrushGhost = false;
        p.childWinMax = p.mainWinMax = false;
        p.UseOldOptionView = false;
        p.silentFileIO = true;
        p.presetPath = dir.path().string();
    }
    void TearDown() override {
        form.reset();
        appProfile() = savedProfile;
    }

    // The main window at 900 x 700 as at its first activation, with the
    // given panes of its palette shown.
    void open(std::initializer_list<TToolPaneKind> panes) {
        form = std::make_unique<TMainForm>();
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
        tf = form->toolForm();
        ASSERT_NE(tf, nullptr);
        for (TToolPaneKind k : panes) {
            TQsDockView* pane = tf->PaneOf(k);
            ASSERT_NE(pane, nullptr) << int(k);
            pane->window()->show();
            pane->show();
        }
        QCoreApplication::processEvents();
    }
    // A 40 x 30 document, settled, whose lists the palette shows.
    TDrawWindow* newDocument() {
        EXPECT_TRUE(form->createNewPaper(40, 30, "t", true, 72));
        TDrawWindow* w = form->AC();
        if (w) {
            EXPECT_TRUE(w->mergeThread()->waitUntilSettled(20000));
            QCoreApplication::processEvents();
            tf->UpdatePaperLists(nullptr);
        }
        return w;
    }
    SPaneButtons& B() { return tf->paneButtons(); }
    // A left click on a shown widget, in its middle unless a point is given.
    static void click(QWidget* w, QPoint at = {}) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
        if (at.isNull()) at = w->rect().center();
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
        QCoreApplication::processEvents();
    }

    TempDir dir;
    CAppProfile savedProfile;
    ScopedUiServices services;
    std::unique_ptr<TMainForm> form;
    TToolForm* tf = nullptr;
};
