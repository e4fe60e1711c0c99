// The tool palette: the option frames of seed fill, seed erase, the magic
// wand and the layer move tools. The seed-fill frame writes the fill's or
// the wand's settings by the tool it shows; the layer move frame's button
// places a pending layer move in the palette's window.
#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/appPrf.h"
#include "controls/NumMngr.h"
#include "options/FrameOptSeedFill.h"
#include "options/FrameOptShape.h"
#include "palette/ToolForm.h"
#include "view/DrawWin.h"

void TToolForm::createToolOptionFrames(QVBoxLayout& lay) {
    FFrameOptSeedFill = new TFrameOptSeedFill(FOptionHost);
    FFrameOptLayerMove = new TFrameOptLayerMove(FOptionHost);
    for (QWidget* f : {static_cast<QWidget*>(FFrameOptSeedFill), static_cast<QWidget*>(FFrameOptLayerMove)}) {
        lay.addWidget(f);
        f->hide();
    }
    FFrameOptSeedFill->FOnChange = [this](const void* sender) { FrameOptSeedFillChange(sender); };
    FFrameOptLayerMove->FOnChange = [this](const void* sender) { FrameOptLayerMoveChange(sender); };
    QObject::connect(FFrameOptSeedFill, &QObject::destroyed, this, [this] { FFrameOptSeedFill = nullptr; });
    QObject::connect(FFrameOptLayerMove, &QObject::destroyed, this, [this] { FFrameOptLayerMove = nullptr; });
}

void TToolForm::showToolOptionFrames() {
    const TToolSubKind sk = FState.FToolSubMode;
    if (FFrameOptSeedFill) {
        FFrameOptSeedFill->setVisible(FOptionFrame == ofkSeedFill);
        if (FOptionFrame == ofkSeedFill) {
            FFrameOptSeedFill->initView(sk);
            FFrameOptSeedFill->setToolDens(int32_t(NumToolDens().Value()));
        }
    }
    if (FFrameOptLayerMove) {
        FFrameOptLayerMove->setVisible(FOptionFrame == ofkLayerMove);
        if (FOptionFrame == ofkLayerMove) FFrameOptLayerMove->initView();
    }
}

void TToolForm::FrameOptSeedFillChange(const void* sender) {
    if (FIsPlay || FState.FPalStat.has(psOptionUpdate) || !FFrameOptSeedFill) return;
    TPaletteFlagScope busy(FState.FPalStat, psOptionUpdate);
    TFrameOptSeedFill& f = *FFrameOptSeedFill;
    // The frame writes the settings of the tool it was loaded for, and only
    // while that tool is the palette's.
    const TToolSubKind sk = f.subKind();
    if (FState.FToolSubMode != sk) return;
    const bool wand = sk == tskMagicWand;
    CAppProfile& p = appProfile();
    if (sender == f.chkDispImage()) {
        (wand ? p.wandTarget : p.fillTarget) = f.chkDispImage()->isChecked() ? 1 : 0;
    } else if (sender == f.chkAntiAlias()) {
        (wand ? p.wandAntiAlias : p.fillAntiAlias) = f.chkAntiAlias()->isChecked();
    } else if (const TOptNumRow* r = f.rowOf(sender)) {
        if (r->model == f.ColorDiffRow().model) {
            (wand ? p.wandLimit : p.fillLimit) = int32_t(f.NumMngrColorDiff().Value());
        } else if (!wand) {
            const float v = f.NumMngrDens().Value();
            NumToolDens().setValue(v);
            DispatchOpaque(v / 100.0f);
        }
    }
}

void TToolForm::FrameOptLayerMoveChange(const void* sender) {
    if (FIsPlay || FState.FPalStat.has(psOptionUpdate) || !FFrameOptLayerMove) return;
    TPaletteFlagScope busy(FState.FPalStat, psOptionUpdate);
    TFrameOptLayerMove& f = *FFrameOptLayerMove;
    CAppProfile& p = appProfile();
    if (sender == f.checkLayerMoveClickSelect())
        p.layerMoveClickSelect = f.checkLayerMoveClickSelect()->isChecked();
    else if (sender == f.checkLayerMoveWithKey())
        p.layerMoveWithCtrlKey = f.checkLayerMoveWithKey()->isChecked();
    else if (sender == f.btnExecute() && FWindow)
        FWindow->dragMoveObjectExecute();
}

void TToolForm::setDragObjectMode(bool waiting) {
    if (FFrameOptLayerMove) FFrameOptLayerMove->btnExecute()->setEnabled(waiting);
    if (FFrameOptSelect) FFrameOptSelect->btnExecute()->setEnabled(waiting);
}
