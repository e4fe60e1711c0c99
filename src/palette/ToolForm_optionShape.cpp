// The tool palette: the option frames of the figure-fill and selection
// tools. They sit on the option host beside the brush panel, show for their
// sub kinds, and write their boxes into the settings the tools read; the
// fill frame's opacity is the tool opacity.
#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/NumMngr.h"
#include "options/FrameOptShape.h"
#include "palette/ToolForm.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

// Puts the figure-fill and selection frames on the option host and lets FOptionFrame decide which
// of the two is visible. The visible one is loaded for the present tool kind, and its reports then
// come through FOnChange to a handler that compares sender with the frame's controls. The handler
// writes one application setting, passes on the opacity or places the pending move. Both handlers
// leave while psOptionUpdate is set and hold it while they work, so values the palette writes
// itself are not taken for edits.
void TToolForm::createShapeOptionFrames(QVBoxLayout& lay) {
    FFrameOptFillFigure = new TFrameOptFillFigure(FOptionHost);
    FFrameOptSelect = new TFrameOptSelect(FOptionHost);
    for (QWidget* f : {static_cast<QWidget*>(FFrameOptFillFigure), static_cast<QWidget*>(FFrameOptSelect)}) {
        lay.addWidget(f);
        f->hide();
    }
    FFrameOptFillFigure->FOnChange = [this](const void* sender) { FrameOptFillFigureChange(sender); };
    FFrameOptSelect->FOnChange = [this](const void* sender) { FrameOptSelectChange(sender); };
    // Qt may destroy a frame together with its parent while the palette still lives. Clearing the
    // pointer here is what makes the null tests in the show and change methods meaningful.
    QObject::connect(FFrameOptFillFigure, &QObject::destroyed, this,
                     [this] { FFrameOptFillFigure = nullptr; });
    QObject::connect(FFrameOptSelect, &QObject::destroyed, this, [this] { FFrameOptSelect = nullptr; });
}

void TToolForm::showShapeOptionFrames() {
    const TToolSubKind sk = FState.FToolSubMode;
    if (FFrameOptFillFigure) {
        FFrameOptFillFigure->setVisible(FOptionFrame == ofkFillFigure);
        if (FOptionFrame == ofkFillFigure) {
            FFrameOptFillFigure->initView(sk);
            // The frame takes whole percents, so the cast cuts the fraction off: a tool opacity of
            // 45.7 is shown as 45.
            FFrameOptFillFigure->setToolDens(int32_t(NumToolDens().Value()));
        }
    }
    if (FFrameOptSelect) {
        FFrameOptSelect->setVisible(FOptionFrame == ofkSelect);
        if (FOptionFrame == ofkSelect) FFrameOptSelect->initView(sk);
    }
}

void TToolForm::FrameOptFillFigureChange(const void* sender) {
    if (FIsPlay || FState.FPalStat.has(psOptionUpdate) || !FFrameOptFillFigure) return;
    TPaletteFlagScope busy(FState.FPalStat, psOptionUpdate);
    TFrameOptFillFigure& f = *FFrameOptFillFigure;
    CAppProfile& p = appProfile();
    if (sender == f.chkFixRaito())
        p.fillAspectRock = f.chkFixRaito()->isChecked();
    else if (sender == f.chkCenter())
        p.fillCenter = f.chkCenter()->isChecked();
    else if (sender == f.chkAntiAlias())
        p.fillFigureAntiAlias = f.chkAntiAlias()->isChecked();
    else if (f.rowOf(sender)) {
        // The row works in percent and the dispatch in fractions: 45 goes to the shared opacity
        // control as 45 and to DispatchOpaque as 0.45.
        const float v = f.NumMngrDens().Value();
        NumToolDens().setValue(v);
        DispatchOpaque(v / 100.0f);
    }
}

void TToolForm::FrameOptSelectChange(const void* sender) {
    // A frame already destroyed, a running playback or a palette update in progress all drop the
    // report before any setting is touched.
    if (FIsPlay || FState.FPalStat.has(psOptionUpdate) || !FFrameOptSelect) return;
    TPaletteFlagScope busy(FState.FPalStat, psOptionUpdate);
    TFrameOptSelect& f = *FFrameOptSelect;
    CAppProfile& p = appProfile();
    if (sender == f.chkFixRaito())
        p.selectAspectRock = f.chkFixRaito()->isChecked();
    else if (sender == f.chkCenter())
        p.selectCenter = f.chkCenter()->isChecked();
    else if (sender == f.chkAntiAlias())
        p.selectAntiAlias = f.chkAntiAlias()->isChecked();
    else if (sender == f.btnExecute() && FWindow)
        // The placing button records the pending move of the selection.
        FWindow->dragMoveObjectExecute();
}
