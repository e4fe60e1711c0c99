// The tool palette: the option frames of seed fill, seed erase, the magic
// wand, the layer move tools, the gradient, the hand and the eyedropper.
// The seed-fill frame writes the fill's or the wand's settings by the tool
// it shows; the layer move frame's button places a pending layer move in
// the palette's window; the gradient frame edits the current gradient's
// attributes; the hand frame sizes the view dial.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/GrabberCtrl.h"
#include "controls/NumMngr.h"
#include "options/FrameOptGradation.h"
#include "options/FrameOptSeedFill.h"
#include "options/FrameOptShape.h"
#include "paint/gradMngr.h"
#include "palette/OldOptionView.h"
#include "palette/ToolForm.h"
#include "palette/ViewPanes.h"
#include "panels/PresetLV.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

// Creates five option frames, shows the one FOptionFrame names and turns their reports into
// settings or tool changes. Creation must come first, as it connects the FOnChange handlers that
// everything later relies on; the show method then loads the visible frame and the handlers carry
// edits back. Most state lives in the application profile, but opacity goes through the shared
// NumToolDens control and gradient attributes through FChkGrad. The gradient handlers guard
// themselves with psGradAttrUpdate, while the seed-fill and layer move handlers use
// psOptionUpdate. Load and save methods move the hand and eyedropper values between the frames and
// a given profile.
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

    FFrameOptGradation = new TFrameOptGradation(FOptionHost);
    FFrameOptGrabber = new TFrameOptGrabber(FOptionHost);
    FFrameOptEyedropper = new TFrameOptEyedropper(FOptionHost);
    for (QWidget* f : {static_cast<QWidget*>(FFrameOptGradation), static_cast<QWidget*>(FFrameOptGrabber),
                       static_cast<QWidget*>(FFrameOptEyedropper)}) {
        lay.addWidget(f);
        f->hide();
    }
    FFrameOptGradation->attachGrad(FGrad);
    FFrameOptGradation->FOnChange = [this](const void* sender) { FrameOptGradationChange(sender); };
    FFrameOptGradation->FOnSelectGrad = [this] { FrameOptGradationSelect(); };
    FFrameOptGrabber->FOnChange = [this](const void* sender) { FrameOptGrabberChange(sender); };
    FFrameOptEyedropper->FOnChange = [this](const void* sender) { FrameOptEyedropperChange(sender); };
    QObject::connect(FFrameOptGradation, &QObject::destroyed, this, [this] { FFrameOptGradation = nullptr; });
    QObject::connect(FFrameOptGrabber, &QObject::destroyed, this, [this] { FFrameOptGrabber = nullptr; });
    QObject::connect(FFrameOptEyedropper, &QObject::destroyed, this,
                     [this] { FFrameOptEyedropper = nullptr; });
}

void TToolForm::showToolOptionFrames() {
    const TToolSubKind sk = FState.FToolSubMode;
    if (FFrameOptSeedFill) {
        FFrameOptSeedFill->setVisible(FOptionFrame == ofkSeedFill);
        if (FOptionFrame == ofkSeedFill) {
            FFrameOptSeedFill->initView(sk);
            // Like the gradient frame below, this one shows the tool opacity in whole percents,
            // with any fraction cut off by the cast.
            FFrameOptSeedFill->setToolDens(int32_t(NumToolDens().Value()));
        }
    }
    if (FFrameOptLayerMove) {
        FFrameOptLayerMove->setVisible(FOptionFrame == ofkLayerMove);
        if (FOptionFrame == ofkLayerMove) FFrameOptLayerMove->initView();
    }
    if (FFrameOptGradation) {
        FFrameOptGradation->setVisible(FOptionFrame == ofkGradation);
        if (FOptionFrame == ofkGradation) {
            // FrameOptGradationChange tests psGradAttrUpdate and not psOptionUpdate, so this is
            // the flag that keeps the values loaded below from returning as edits of the gradient.
            TPaletteFlagScope filling(FState.FPalStat, psGradAttrUpdate);
            // Without FChkGrad there are no attributes to load and the frame keeps what it shows;
            // the opacity is still set. The second argument is false only when FGrad exists and is
            // using a special gradient, so a missing FGrad counts as an ordinary one.
            if (FChkGrad)
                FFrameOptGradation->initView(FChkGrad->AliasAttr(), !(FGrad && FGrad->isUsingSpecialGrad()));
            FFrameOptGradation->setToolDens(int32_t(NumToolDens().Value()));
        }
    }
    // The hand frame keeps the size it shows: the setting follows it only
    // once the dial took the size.
    if (FFrameOptGrabber) {
        FFrameOptGrabber->setVisible(FOptionFrame == ofkGrabber);
        if (FOptionFrame == ofkGrabber)
            FFrameOptGrabber->initView(FFrameOptGrabber->cmbSize()->currentIndex(),
                                       appProfile().actualPixelsWithHandDoubleClick);
    }
    if (FFrameOptEyedropper) {
        FFrameOptEyedropper->setVisible(FOptionFrame == ofkEyedropper);
        if (FOptionFrame == ofkEyedropper)
            FFrameOptEyedropper->initView(appProfile().colorPickupWhileDragging);
    }
}

void TToolForm::FrameOptSeedFillChange(const void* sender) {
    if (FIsPlay || FState.FPalStat.has(psOptionUpdate) || !FFrameOptSeedFill) return;
    TPaletteFlagScope busy(FState.FPalStat, psOptionUpdate);
    TFrameOptSeedFill& f = *FFrameOptSeedFill;
    // The frame writes the settings of the tool it was loaded for, and only
    // while that tool is the palette's.
    const TToolSubKind sk = f.subKind();
    // A report from a frame still loaded for the wand while the palette is already on the fill
    // tool ends here. Without this test the value would land in the settings of a tool the user is
    // not working with.
    if (FState.FToolSubMode != sk) return;
    const bool wand = sk == tskMagicWand;
    CAppProfile& p = appProfile();
    // The target is stored as a number, 1 for checked and 0 for unchecked. The conditional picks
    // the profile field itself, so the one assignment serves both tools.
    if (sender == f.chkDispImage()) {
        (wand ? p.wandTarget : p.fillTarget) = f.chkDispImage()->isChecked() ? 1 : 0;
    } else if (sender == f.chkAntiAlias()) {
        (wand ? p.wandAntiAlias : p.fillAntiAlias) = f.chkAntiAlias()->isChecked();
    } else if (const TOptNumRow* r = f.rowOf(sender)) {
        // The row is recognised by the number model it holds, so the test does not depend on which
        // control of the row sent the report.
        if (r->model == f.ColorDiffRow().model) {
            (wand ? p.wandLimit : p.fillLimit) = int32_t(f.NumMngrColorDiff().Value());
        } else if (!wand) {
            // Only the fill passes its opacity on; for the wand a change of this row is ignored. A
            // value of 30 sets the shared control to 30 and dispatches 0.3.
            const float v = f.NumMngrDens().Value();
            NumToolDens().setValue(v);
            DispatchOpaque(v / 100.0f);
        }
    }
}

void TToolForm::FrameOptLayerMoveChange(const void* sender) {
    // The flag set below stays up during dragMoveObjectExecute too, so handlers that test
    // psOptionUpdate ignore whatever the placing of the layer makes the palette write.
    if (FIsPlay || FState.FPalStat.has(psOptionUpdate) || !FFrameOptLayerMove) return;
    TPaletteFlagScope busy(FState.FPalStat, psOptionUpdate);
    TFrameOptLayerMove& f = *FFrameOptLayerMove;
    CAppProfile& p = appProfile();
    // The two switches are only stored in the profile. The button stores nothing: it acts on the
    // window, and without a window a click has no effect.
    if (sender == f.checkLayerMoveClickSelect())
        p.layerMoveClickSelect = f.checkLayerMoveClickSelect()->isChecked();
    else if (sender == f.checkLayerMoveWithKey())
        p.layerMoveWithCtrlKey = f.checkLayerMoveWithKey()->isChecked();
    else if (sender == f.btnExecute() && FWindow)
        FWindow->dragMoveObjectExecute();
}

void TToolForm::FrameOptGradationChange(const void* sender) {
    if (FState.FPalStat.has(psGradAttrUpdate) || !FFrameOptGradation) return;
    TPaletteFlagScope busy(FState.FPalStat, psGradAttrUpdate);
    TFrameOptGradation& f = *FFrameOptGradation;
    const TOptNumRow* r = f.rowOf(sender);
    // Opacity belongs to the tool and not to the gradient, so it is handled first and returns:
    // moving it never rewrites the attributes, and it works even when there is no FChkGrad. A
    // value of 80 is dispatched as 0.8.
    if (r && r->model == f.DensRow().model) {
        const float v = f.NumMngrDens().Value();
        NumToolDens().setValue(v);
        DispatchOpaque(v / 100.0f);
        return;
    }
    if (!FChkGrad) return;
    // A refused attribute (after its warning) leaves the frame showing what
    // the gradient really holds.
    if (!FChkGrad->setAliasAttr(f.shownAttr()))
        f.initView(FChkGrad->AliasAttr(), !(FGrad && FGrad->isUsingSpecialGrad()));
    // Both calls also run after a refusal, when the frame has already been put back to the
    // attributes the gradient kept.
    FChkGrad->update();
    DispatchGradToneParam();
}

// Runs when another gradient is chosen in the frame. The flag is held throughout, so reloading the
// frame does not reach FrameOptGradationChange and write the attributes back.
void TToolForm::FrameOptGradationSelect() {
    if (FState.FPalStat.has(psGradAttrUpdate) || !FFrameOptGradation) return;
    TPaletteFlagScope busy(FState.FPalStat, psGradAttrUpdate);
    // The palette's own gradient box shows the same collection's choice.
    if (FChkGrad) {
        // The palette's box is brought to the new choice before its attributes are read; in the
        // other order the frame could be loaded from the gradient that was shown before.
        FChkGrad->UpdateDisplayPosition(true);
        FFrameOptGradation->initView(FChkGrad->AliasAttr(), !(FGrad && FGrad->isUsingSpecialGrad()));
    }
    // The tone parameters are sent even without FChkGrad, since the choice in the collection has
    // changed all the same.
    DispatchGradToneParam();
}

void TToolForm::FrameOptGrabberChange(const void* sender) {
    // psOptionUpdate is not tested here, so a report made during a palette update is handled as
    // well.
    if (FIsPlay || !FFrameOptGrabber) return;
    TFrameOptGrabber& f = *FFrameOptGrabber;
    // The double-click switch is the hand tool's, dial or none.
    if (sender == f.chkDoubleClick())
        appProfile().actualPixelsWithHandDoubleClick = f.chkDoubleClick()->isChecked();
    // This also runs when the double-click switch was the sender, with the size the combo already
    // shows. GrabberSize is written only if ComboOptGrabberSizeChange returns true, so a size that
    // was not taken leaves the old setting in place.
    const int32_t size = f.cmbSize()->currentIndex();
    if (ComboOptGrabberSizeChange(size)) appProfile().GrabberSize = size;
}

void TToolForm::FrameOptEyedropperChange(const void* sender) {
    if (FIsPlay || !FFrameOptEyedropper) return;
    if (sender == FFrameOptEyedropper->chkPickupWhileDragging())
        appProfile().colorPickupWhileDragging = FFrameOptEyedropper->chkPickupWhileDragging()->isChecked();
}

// The values come from the profile passed in. ValueChange follows initView because filling the
// controls is not enough: the size must also be handled as a change for the view dial to follow
// it.
void TToolForm::loadToolFrameSettings(const CAppProfile& p) {
    if (FFrameOptGrabber) {
        FFrameOptGrabber->initView(p.GrabberSize, p.actualPixelsWithHandDoubleClick);
        FFrameOptGrabber->ValueChange(FFrameOptGrabber->cmbSize());
    }
    if (FFrameOptEyedropper) {
        FFrameOptEyedropper->initView(p.colorPickupWhileDragging);
        FFrameOptEyedropper->ValueChange(FFrameOptEyedropper->chkPickupWhileDragging());
    }
}

// Reads the controls themselves, so the size written is the one the combo shows, even if the dial
// did not take it. When a frame is gone, its field in p keeps the value it had.
void TToolForm::saveToolFrameSettings(CAppProfile& p) const {
    if (FFrameOptGrabber) p.GrabberSize = FFrameOptGrabber->cmbSize()->currentIndex();
    if (FFrameOptEyedropper)
        p.colorPickupWhileDragging = FFrameOptEyedropper->chkPickupWhileDragging()->isChecked();
}

// Enables the placing buttons only while a move is waiting to be placed. The buttons of both
// layouts are switched together, and each is tested separately because the frames and the older
// view can be absent independently.
void TToolForm::setDragObjectMode(bool waiting) {
    if (FFrameOptLayerMove) FFrameOptLayerMove->btnExecute()->setEnabled(waiting);
    if (FFrameOptSelect) FFrameOptSelect->btnExecute()->setEnabled(waiting);
    if (FOld && FOld->BtnMoveOK) FOld->BtnMoveOK->setEnabled(waiting);
}
