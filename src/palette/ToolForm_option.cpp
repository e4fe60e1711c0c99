// The tool palette: the option pane. Which frame shows the current tool's
// options, the pane's caption, menu and size, and the edits of the brush
// option panel written into the brush being edited.
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/AspectRotation.h"
#include "controls/NumMngr.h"
#include "controls/PressureGamma.h"
#include "document/Paper.h"
#include "options/FrameOptBrushUtil.h"
#include "options/FrameOptEvent.h"
#include "options/FrameOptSeedFill.h"
#include "options/FrameOptTransform.h"
#include "paint/paintParam.h"
#include "palette/OldOptionView.h"
#include "palette/ToolForm.h"
#include "panels/PresetLV.h"
#include "panes/DockFloat.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {

// The pane's size while a free transform holds it.
constexpr int32_t kFreeTransformOptionWidth = 210;
constexpr int32_t kFreeTransformOptionHeight = 340;

// The kinds are compared by enum order, so this holds only while the brush kinds form one unbroken
// run from tkPencil to tkBurnDodge. A kind inserted inside that run counts as a brush here, and
// both ends are included.
bool isBrushKind(TToolKind k) {
    return k >= tkPencil && k <= tkBurnDodge;
}

} // namespace

// Builds the host without a parent and hands its one layout to each creator in turn, so the frames
// share a column and whichever is visible takes the space. AttachOptionView later moves the whole
// host into a pane.
void TToolForm::createOptionFrames() {
    FOptionHost = new QWidget(nullptr);
    FOptionHost->setObjectName(QStringLiteral("OptionHost"));
    FOptionHost->resize(kFreeTransformOptionWidth, kFreeTransformOptionHeight);
    auto* lay = new QVBoxLayout(FOptionHost);
    lay->setContentsMargins(0, 0, 0, 0);
    FFrameOptBrush = new TFrameOptBrushUtil(FOptionHost);
    lay->addWidget(FFrameOptBrush);
    FFrameOptBrush->hide();
    // The panel's senders are value models as well as widgets; the change
    // goes straight to the frame edit, as the paint-parameter handler would
    // send it in this layout.
    FFrameOptBrush->FOnChange = [this](const void* sender) { BrushOptionFrameChange(sender); };
    FFrameOptBrush->FOnToolSave = [this] { OptionSave(); };
    FFrameOptBrush->FOnAspRotShowPopup = [this](const void* sender, int32_t x, int32_t y) {
        FAspRotShowPopup(sender, x, y);
    };
    FFrameOptBrush->FOnDocumentWheel = [this](int32_t delta, const QPoint& g) {
        return optionDocumentWheel(delta, g);
    };
    FFrameOptBrush->init();
    createShapeOptionFrames(*lay);
    createToolOptionFrames(*lay);
    createEventFrame(*lay);
    createOldOptionView(*lay);
    createTransformOptionFrame(*lay);
    createRulerOptionFrame(*lay);
    // Whoever frees the host takes the frames with it.
    QObject::connect(FOptionHost, &QObject::destroyed, this, [this] { FFrameOptBrush = nullptr; });
}

// The callbacks are cut before the host is deleted, so a control that reports while being torn
// down no longer reaches the form.
void TToolForm::destroyOptionFrames() {
    destroyOldOptionView();
    if (FFrameOptBrush) {
        FFrameOptBrush->FOnChange = nullptr;
        FFrameOptBrush->FOnToolSave = nullptr;
        FFrameOptBrush->FOnDocumentWheel = nullptr;
        FFrameOptBrush->FOnAspRotShowPopup = nullptr;
    }
    // If the pane that held the host was freed first, the host went with it as a child and the
    // guarded pointer is null, which makes this delete do nothing.
    delete FOptionHost.data();
    FFrameOptBrush = nullptr;
}

// Moves the host into the pane, or parks it hidden and without a parent when pane is null. While
// attached, the host belongs to the pane and dies with it, so a caller that wants to keep the
// frames must detach first. Without a host, neither pane nor menu is stored.
void TToolForm::AttachOptionView(TCustomDockView* pane, QMenu* popOption) {
    if (!FOptionHost) return;
    FOptionPane = pane;
    FPopOption = popOption;
    if (pane) {
        auto* lay = qobject_cast<QVBoxLayout*>(pane->layout());
        if (!lay) {
            lay = new QVBoxLayout(pane);
            lay->setContentsMargins(0, 0, 0, 0);
        }
        FOptionHost->setParent(pane);
        lay->addWidget(FOptionHost);
        // Qt hides a widget when its parent changes, so it must be shown again explicitly.
        FOptionHost->show();
    } else {
        FOptionHost->setParent(nullptr);
        FOptionHost->hide();
    }
    UpdateOptionView(true);
}

bool TToolForm::optionFreeTransform() const {
    // The transform commands set their sub kind for as long as they run.
    const TToolSubKind s = FState.FToolSubMode;
    return s == tskTransformSelection || s == tskTransformLayer || s == tskTransformSelectionWithLayer;
}

// An attached pane is measured and resized itself; the host stands in only while it is unattached.
// The result is null when neither exists, so callers test it.
QWidget* TToolForm::optionSizeTarget() const {
    if (FOptionPane) return FOptionPane.data();
    return FOptionHost.data();
}

void TToolForm::optionToolChanged(TToolDetail d) {
    TPaintMode m;
    // The limits of the number rows go over to the new tool's mode first, because the refresh
    // below then fills those rows with the brush's values. m is used only after the conversion has
    // succeeded.
    if (FFrameOptBrush && !FUseOldOptionView && toolDetailToPaintMode(m, d))
        FFrameOptBrush->FrameOptBrush()->changeNumLimit(m);
    UpdateOptionView(true);
}

// Chooses between the older pane and the frames, and fills the chosen one. It gives up while
// another update is running: psOptionUpdate stops it from re-entering itself, and
// psPaintParamChange keeps it from refilling controls while an edit is being written. Such a
// request is dropped, not queued.
void TToolForm::UpdateOptionView(bool update) {
    const TPaletteStatus& st = FState.FPalStat;
    if (FIsPlay || st.has(psOptionUpdate) || st.has(psToolModeUpdate) || st.has(psPaintParamChange) ||
        st.has(psPenMtdUpdate))
        return;
    TPaletteFlagScope busy(FState.FPalStat, psOptionUpdate);
    if (!update || !FFrameOptBrush) return;
    if (FUseOldOptionView) ShowOptionLayout(true);
    TPaintMode m;
    // The older layout keeps the painting tools' controls on the pane itself.
    if (FUseOldOptionView && FOld && (toolDetailToPaintMode(m, FState.FToolMode) || optionFreeTransform())) {
        // The older layout shows a transform's values on the pane itself.
        if (FFrameOptFreeTransform) FFrameOptFreeTransform->hide();
        UpdateOldOptionView();
        return;
    }
    // The older controls are hidden before the frames are laid out; the layer move case below
    // brings their host back with a single button.
    if (FOld && FOld->host) FOld->host->hide();
    UpdateQS55OptionView();
    if (FUseOldOptionView) ReedSeedParam();
    // The older layout's layer move has only its confirm button.
    if (FUseOldOptionView && FOld && FOld->host && FOptionFrame == ofkLayerMove) {
        if (FFrameOptLayerMove) FFrameOptLayerMove->hide();
        // Only direct children are switched, so whatever lies inside them keeps its own
        // visibility. The button must itself be a direct child of the host to be shown here.
        for (QWidget* w : FOld->host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            w->setVisible(w == static_cast<QWidget*>(FOld->BtnMoveOK));
        FOld->host->show();
    }
}

// Settles FOptionFrame first, since the show helpers and the size handling below all follow that
// one value. Then it fills the brush panel and sets the caption and menu.
void TToolForm::UpdateQS55OptionView() {
    if (!FFrameOptBrush) return;
    // The ruler tool shows the frame only for a document with an active ruler.
    const bool activeRuler =
        FWindow && FWindow->paper && FWindow->paper->isReady() && FWindow->paper->getActiveRulerData();
    FOptionFrame = optionFrameOfSubKind(FState.FToolSubMode, activeRuler);
    TFrameOptBrushUtil& brush = *FFrameOptBrush;
    brush.setVisible(FOptionFrame == ofkBrush);
    if (FFrameOptEvent) FFrameOptEvent->hide();
    showShapeOptionFrames();
    showToolOptionFrames();
    if (FFrameOptFreeTransform) FFrameOptFreeTransform->setVisible(FOptionFrame == ofkFreeTransform);
    showRulerOptionFrame(FOptionFrame == ofkRuler, false);

    if (QWidget* target = optionSizeTarget()) {
        TPaletteStatus& st = FState.FPalStat;
        if (FOptionFrame == ofkFreeTransform) {
            // The flag marks that the former size is already saved. A pane of 260 by 500 is stored
            // once and fixed at 210 by 340; without this test, the next update during the same
            // transform would store 210 by 340 as the size to return to.
            if (!st.has(psChangeOptionViewSize)) {
                st.include(psChangeOptionViewSize);
                FOptionWidth = target->width();
                FOptionHeight = target->height();
                target->setFixedSize(kFreeTransformOptionWidth, kFreeTransformOptionHeight);
            }
        } else {
            // Reached on each update with another frame, not just on the one that ends a
            // transform.
            restoreOptionViewSize();
        }
    }

    TPaintMode m;
    if (FOptionFrame == ofkBrush && toolDetailToPaintMode(m, FState.FToolMode)) {
        // The panel takes the brush's values; its own change events are not
        // edits.
        TPaletteFlagScope filling(FState.FPalStat, psPaintParamChange);
        const TPaintParam& a = FDrpPenMtd->AliasRef();
        brush.FrameOptBrushImage()->PreviewReady = true;
        brush.initView(m, FState.FToolSubMode, a);
        brush.changePaintParam(a);
        brush.setParam(a);
    }

    const bool freeTransform = optionFreeTransform();
    FOptionCaption =
        freeTransform ? QString::fromUtf8("自由変形") : QString::fromStdString(toolNameOf(FState.FToolMode));
    // Caption and menu choice are kept in members even without a pane. With one, a tool that has
    // no menu passes null, so the previous tool's menu does not stay attached.
    FOptionMenu = optionViewHasMenu(FState.FToolMode, freeTransform);
    if (FOptionPane) {
        FOptionPane->setCaption(FOptionCaption);
        FOptionPane->SetPopupMenu(FOptionMenu ? FPopOption.data() : nullptr);
    }
}

// Passes a wheel turn on to the document when the pointer is over the document window or one of
// its children, found by climbing the parents from the topmost widget at that point. True means
// the turn was forwarded, whatever the window reports in handled; false leaves it to the panel.
bool TToolForm::optionDocumentWheel(int32_t delta, const QPoint& global) {
    if (!FWindow) return false;
    QWidget* w = QApplication::widgetAt(global);
    while (w && w != FWindow) w = w->parentWidget();
    if (!w) return false;
    bool handled = false;
    FWindow->FormMouseWheel(0, delta, sPos{global.x(), global.y()}, handled);
    return true;
}

// Recognises the sender by address, asking each part of the panel in turn, and fills only the
// fields of v that belong to the control found. An unknown sender gives bocNone and leaves v
// untouched. FFrameOptBrush must not be null here; the caller checks it.
TBrushOptControl TToolForm::optionControlOf(const void* sender, SBrushOptValue& v) const {
    TFrameOptBrushUtil& u = *FFrameOptBrush;
    TFrameOptBrush& rows = *u.FrameOptBrush();
    TAspectRotation& nib = *u.FrameOptBrushImage()->AspRot();
    TBrushOptControl c = rows.controlOf(sender);
    if (c != bocNone) {
        // controlOf has already recognised the sender, so its row is used without a test.
        v.value = rows.rowOf(sender)->model->Value();
    } else if (sender == &nib) {
        c = bocNib;
        v.radius = nib.Radius();
        v.shapeScale = nib.ShapeScale();
        v.minRadius = nib.MinRadius();
        v.aspect = nib.Aspect();
        v.rotation = nib.Rotation();
    } else if (u.FrameOptStrokeMethod()->isButton(sender)) {
        c = bocStrokeMethod;
    } else if (u.FrameOptStroke()->rowOf(sender)) {
        c = bocSmoothLevel;
        v.value = u.FrameOptStroke()->NumSmoothLevel().Value();
    } else if (sender == u.FrameOptStroke()->chkAntiAlias()) {
        c = bocAntiAlias;
        v.checked = u.FrameOptStroke()->chkAntiAlias()->isChecked();
    } else if (u.FrameOptGamma()->rowOf(sender) || sender == u.FrameOptGamma()->PrsGamma()) {
        // The number row and the gamma control lead to the same edit, and the value is read from
        // the number in both cases. NumGamma must therefore already be up to date when PrsGamma
        // reports.
        c = bocGamma;
        v.value = u.FrameOptGamma()->NumGamma().Value();
    } else if (sender == u.FrameOptGamma()->chkDens() || sender == u.FrameOptGamma()->chkSize()) {
        // The cast from an untyped pointer is valid only because the condition above matched one
        // of these two boxes.
        const QCheckBox* box = static_cast<const QCheckBox*>(sender);
        c = box == u.FrameOptGamma()->chkDens() ? bocPrsDensity : bocPrsRadius;
        v.checked = box->isChecked();
    } else if (const TOptNumRow* r = u.FrameOptDistribute()->rowOf(sender)) {
        // Any row other than NumFlat is taken as bocAdd, so a further row in this frame would need
        // its own case.
        c = r->model == &u.FrameOptDistribute()->NumFlat() ? bocFlat : bocAdd;
        v.value = r->model->Value();
    }
    return c;
}

// Turns one control's report into writes on the edited brush: the sender is identified,
// brushOptionEdit lists the writes, and the display, saving and dispatch follow from its flags.
// Reports raised while psPaintParamChange is set are ignored, which covers both the filling in
// UpdateQS55OptionView and the values set further down.
void TToolForm::BrushOptionFrameChange(const void* sender) {
    if (playing() || FState.FPalStat.has(psPaintParamChange)) return;
    TPaletteFlagScope busy(FState.FPalStat, psPaintParamChange);
    TFrameOptBrushUtil* u = FFrameOptBrush;
    TPaintParam& a = FDrpPenMtd->AliasRef();
    SBrushOptValue v;
    // Without the frames (their pane was freed) only the brush list reports.
    TBrushOptControl c = bocNone;
    // The sender is an untyped address, so the list is converted to its QObject base before
    // comparing; with several bases, the addresses of the parts can differ.
    if (sender == static_cast<const QObject*>(FDrpPenMtd))
        c = bocBrushList;
    else if (u)
        c = optionControlOf(sender, v);

    const bool changeDisplay = u && u->FrameOptBrush()->ChangeDisplay();
    const SBrushOptEdit e = brushOptionEdit(a, c, v, changeDisplay, FState.FPalStat.has(psToolModeUpdate));
    for (const SBrushOptWrite& w : e.writes) {
        // Each write carries either a flag or a number, and isBool tells which of the two is
        // meant.
        if (w.isBool)
            FDrpPenMtd->SetAliasParam(w.index, w.flag);
        else
            FDrpPenMtd->SetAliasParam(w.index, w.value);
    }

    if (c == bocBrushList && FDrpPenMtd->ItemCount() > 0) {
        if (u) {
            u->FrameOptBrush()->changeBrushMaxRadius(a);
            u->FrameOptBrushImage()->setShapeImage(a, true);
            u->setToolName(QString::fromStdString(a.FItemName));
        }
        FLstPenMtd->UpdateDisplayPosition(true);
        FOldNibIndex = -1;
    }
    if (c == bocStrokeMethod) {
        // u needs no test here, since bocStrokeMethod can only come from optionControlOf, which
        // runs only when the panel exists. Both modes are stored before the window renews its
        // event handling.
        FState.FToolSubMode = u->FrameOptStrokeMethod()->getSubMode();
        FSubPaintMode = u->FrameOptStrokeMethod()->getSubPaintMode();
        if (FWindow) FWindow->updateEventProcs(true);
    }
    if (e.nibToRows && !FUseOldOptionView) {
        const TAspectRotation& nib = *u->FrameOptBrushImage()->AspRot();
        // Copies a change made on the nib into the number rows: a nib radius of 14 with a minimum
        // of 3 puts 14 and 3 there. The reports these calls raise end at the flag check at the
        // top.
        u->FrameOptBrush()->Num(borMaxRadius).setValue(nib.Radius());
        u->FrameOptBrush()->Num(borMinRadius).setValue(nib.MinRadius());
    }
    if (e.ghost) UpdateGhostSize();
    // a was taken by reference before the writes, and the panel relies on it to show the values
    // just written.
    if ((e.handled || e.changed) && u) u->setParam(a);
    // Saving needs a real change, not merely a handled report, and also a brush as the last tool
    // stored under the current FStylus index and the auto save setting.
    if (e.changed && isBrushKind(FState.FLastTool[FState.FStylus]) && appProfile().DrawToolAutoSave)
        FDrpPenMtd->SaveAlias();
    if (e.handled || e.changed) DispatchPaintParam();
    // Runs for any report that passed the first check, even one that changed nothing.
    if (FWindow) FWindow->UpdateControls();
}
