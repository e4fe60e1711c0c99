// The fixture of the older option layout's tests: the main window made
// offscreen with the older layout switched on and the option pane shown.
#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/MainForm.h"
#include "paint/paintParam.h"
#include "paint/penMethod.h"
#include "palette/OldOptionView.h"
#include "palette/ToolForm.h"
#include "panels/PresetLV.h"
#include "platform/Clock.h"
#include "settings/appPrf.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"
#include "view/DrawWin.h"
#include "windowDrag.h"

inline bool supports(const TPaintParam& a, TPaintParamType t) {
    return hasPaintParam(a.FSupportParams, t);
}

class OldOptionPane : public ::testing::Test {
protected:
    // The window is built with the older layout off, and the layout is switched on last, through
    // the tool form, when the host already has its size and is shown. So the tests also go through
    // the switch itself.
    void SetUp() override {
        saved = appProfile();
        CAppProfile& p = appProfile();
        p.showScrollBar = false;
        p.BrushGhost = false;
        p.childWinMax = false;
        p.mainWinMax = false;
        p.AutoFreeHand = false;
        p.UseOldOptionView = false;
        p.DrawToolAutoSave = false;
        p.EnbLblDrag = true;
        p.EnbLblDblClk = true;
        p.presetPath = dir.path().string();
        p.brushFile = p.nibFile = p.gradFile = p.toneFile = p.palFile = std::string();
        prevClock = setClock(&clock);
        form = std::make_unique<TMainForm>();
        form->resize(900, 700);
        form->show();
        form->firstActivateSetup();
        f = form->toolForm();
        // These checks are fatal: if one fails, the test body is not run, so tests may use f and O
        // without checking them for null.
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->OldOptionView(), nullptr);
        O = f->OldOptionView();
        host = f->OptionHost();
        host->resize(210, 400);
        host->show();
        f->setUseOldOptionView(true);
    }
    void TearDown() override {
        form.reset();
        setClock(prevClock);
        appProfile() = saved;
    }
    // Visibility is judged only up to the option host, so a hidden window above it does not
    // matter. A null widget counts as not shown.
    bool shown(const QWidget* w) const { return w && w->isVisibleTo(host); }
    TPaintParam& alias() { return *f->AliasParam(); }
    CPenMethodObj* preset() { return f->PenMtdMngr()->getCurObj(); }
    // The brush as its preset holds it.
    std::unique_ptr<TPaintParam> stored() {
        // Read into a fresh object of the brush's mode, so the brush being edited stays untouched
        // and the two can be compared.
        auto p = std::make_unique<TPaintParam>(alias().FMode);
        EXPECT_TRUE(p->Read(preset()));
        return p;
    }
    // Null when no document window is active afterwards; otherwise the window has finished its
    // first merge.
    TDrawWindow* newDocument() {
        EXPECT_TRUE(form->createNewPaper(120, 80, "t", true, 72));
        TDrawWindow* w = form->AC();
        if (w) settle(w);
        return w;
    }
    void settle(TDrawWindow* w) {
        ASSERT_TRUE(w->mergeThread()->waitUntilSettled(20000));
        QCoreApplication::processEvents();
    }
    void stroke(TDrawWindow* w, sFPos at) {
        w->updateEventProcs(false);
        dragThrough(w, clock, at, QPoint(7, 2), 6);
        settle(w);
    }
    // An image nib of w x h pixels, fully covered, in the brush being edited.
    void giveImageNib(int32_t w, int32_t h) {
        std::vector<uint8_t> bytes(size_t(w * h), 0);
        alias().SetShapeImage(bytes.data(), sSize{w, h});
        // The shape was set behind the form's back, so the form is told of the change as if it
        // came from the pen method control.
        f->PaintParamChange(f->DrpPenMtd());
    }

    CAppProfile saved;
    ScopedUiServices services;
    TempDir dir;
    TManualClock clock{1000};
    IClock* prevClock = nullptr;
    // Declared after the clock, the folder and the services, so even without TearDown the window
    // would be destroyed before them.
    std::unique_ptr<TMainForm> form;
    TToolForm* f = nullptr;
    SOldOptionView* O = nullptr;
    QWidget* host = nullptr;
};
