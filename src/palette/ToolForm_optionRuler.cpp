// The tool palette: the ruler option frame. While the ruler tool is on, the
// frame shows the active ruler of the bound document; a drag of one of its
// sliders or an edit of one of its values changes the ruler's temporary
// record while it lasts (the window shows that record), and its end records
// the change as one document event, undoable and replayed like an edit on
// the canvas. Choosing another ruler in the ruler pane's list lets the
// pane's edit and plane buttons go.
#include "document/Paper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controls/ItemPicker.h"
#include "options/FrameOptRuler.h"
#include "palette/PaneButtons.h"
#include "palette/ToolForm.h"
#include "panels/RulerListView.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "view/DrawWin.h"

namespace {

TDrawWindow* rulerWindow(TDrawWindow* w) {
    return w && w->paper && w->paper->isReady() ? w : nullptr;
}

// The overlay drawn again from the ruler as it now is, and shown.
void redrawRuler(TDrawWindow& w) {
    w.makeRulerImage();
    w.BltPaperView(nullptr);
    w.update();
}

} // namespace

void TToolForm::createRulerOptionFrame(QVBoxLayout& lay) {
    auto* scroll = new QScrollArea(FOptionHost);
    scroll->setObjectName(QStringLiteral("RulerOptionScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    FFrameOptRuler = new TFrameOptRuler;
    scroll->setWidget(FFrameOptRuler);
    lay.addWidget(scroll);
    scroll->hide();
    FRulerScroll = scroll;
    TFrameOptRuler& f = *FFrameOptRuler;
    f.FOnChange = [this](const void* sender) { FrameOptRulerChange(sender); };
    f.FOnMouseDownTrackBar = [this](const void* sender) { FrameOptRulerTrackDown(sender); };
    f.FOnMouseUpTrackBar = [this](const void* sender) { FrameOptRulerTrackUp(sender); };
    f.FOnEditStart = [this](const void* sender) { FrameOptRulerEditStart(sender); };
    f.FOnEditEnd = [this](const void* sender) { FrameOptRulerEditEnd(sender); };
    QObject::connect(FFrameOptRuler, &QObject::destroyed, this, [this] { FFrameOptRuler = nullptr; });
}

bool TToolForm::RulerOptionShown() const {
    return FFrameOptRuler && FRulerScroll && !FRulerScroll->isHidden();
}

void TToolForm::showRulerOptionFrame(bool show, bool useEditData) {
    if (!FFrameOptRuler || !FRulerScroll) return;
    TDrawWindow* w = rulerWindow(FWindow);
    const TRulerData* r = w ? w->paper->getActiveRulerData() : nullptr;
    show = show && r;
    if (show) {
        // The frame's reports while it takes the ruler's values are no edits.
        TPaletteStatus& st = FState.FPalStat;
        const bool outer = st.has(psOptionUpdate);
        st.include(psOptionUpdate);
        FFrameOptRuler->initView(r, useEditData);
        if (!outer) st.exclude(psOptionUpdate);
    }
    FRulerScroll->setVisible(show);
}

void TToolForm::updateOptionRuler(bool useEditData) {
    // The option view being rebuilt decides for itself.
    if (FState.FPalStat.has(psOptionUpdate)) return;
    const bool rulerTool = !playing() && FState.FToolSubMode == tskRuler;
    showRulerOptionFrame(rulerTool, useEditData);
    // A ruler made or removed while the tool is on brings the frame or
    // takes it away.
    if (rulerTool) FOptionFrame = RulerOptionShown() ? ofkRuler : ofkNone;
}

TRulerData* TToolForm::optionRuler() const {
    TDrawWindow* w = rulerWindow(FWindow);
    if (!w || !RulerOptionShown()) return nullptr;
    return w->paper->getActiveRulerData();
}

// ---- handlers ----

void TToolForm::FrameOptRulerChange(const void* sender) {
    if (playing() || FState.FPalStat.has(psOptionUpdate)) return;
    TRulerData* r = optionRuler();
    if (!r) return;
    TPaletteFlagScope busy(FState.FPalStat, psOptionUpdate);
    TFrameOptRuler& f = *FFrameOptRuler;
    TDrawWindow& w = *FWindow;
    const bool rot = f.isRotation(sender);
    if (auto* p = dynamic_cast<TPerspectiveData*>(r); p && isPerspectiveRulerType(r->rulerType())) {
        if (rot) p->rotEyeLevel(f.angleRadians(p->eyeLevel().angle), persCmdEyeAngle);
        if (sender == f.chkLockHeight()) p->setLockHeight(f.chkLockHeight()->isChecked());
    } else if (auto* l = dynamic_cast<TParallelData*>(r)) {
        if (rot) l->setAngle(f.angleRadians(l->rulerData().angle), true);
        if (sender == f.cmbSnapWay()) {
            const int32_t way = f.cmbSnapWay()->currentIndex();
            // The list is recorded at once; choosing the way it has is no change.
            if (way >= proWay1 && way <= proWay3 && way != l->rulerData().snapWay) {
                l->setSnapWay(TParallelRulerSnapWay(way), true);
                if (w.paper->eventParallelChangeSnapWay(w.paper->getActiveRulerIndex(), uint16_t(way), true))
                    w.setModified(true);
            }
        }
    } else if (auto* c = dynamic_cast<TCircleRulerData*>(r)) {
        if (rot) c->setAngle(f.angleRadians(c->rulerData().angle), true);
        if (f.isDiameter(sender)) c->setRadius(f.radius(c->rulerData().radius), true);
    }
    if (f.isOpacity(sender)) r->setTmpDens(f.density(r->dens()));
    redrawRuler(w);
}

void TToolForm::rulerEditBegin(const void* sender) {
    if (playing() || FState.FPalStat.has(psOptionUpdate)) return;
    TRulerData* r = optionRuler();
    if (!r) return;
    TFrameOptRuler& f = *FFrameOptRuler;
    FWindow->setIsRulerEditing(true);
    // Every edit starts from the stored ruler: the window shows the
    // temporary record from now on.
    const bool rot = f.isRotation(sender), opacity = f.isOpacity(sender);
    if (auto* p = dynamic_cast<TPerspectiveData*>(r); p && isPerspectiveRulerType(r->rulerType())) {
        if (rot || opacity) p->prepareMovePoint();
    } else if (auto* c = dynamic_cast<TCircleRulerData*>(r)) {
        if (rot || opacity || f.isDiameter(sender)) c->prepareEdit();
    } else if (auto* l = dynamic_cast<TParallelData*>(r)) {
        l->prepareRot();
    } else if (auto* q = dynamic_cast<TRadiantData*>(r)) {
        q->prepareMove();
        q->setTmpDens(q->dens());
    }
}

void TToolForm::rulerEditCommit(const void* sender) {
    if (playing() || FState.FPalStat.has(psOptionUpdate)) return;
    TRulerData* r = optionRuler();
    if (!r) return;
    TFrameOptRuler& f = *FFrameOptRuler;
    TDrawWindow& w = *FWindow;
    TPaper& P = *w.paper;
    const int32_t idx = P.getActiveRulerIndex();
    const bool rot = f.isRotation(sender);
    bool recorded = false;
    // Each value is compared with the stored one: a release or an edit
    // that changed nothing records nothing.
    if (auto* p = dynamic_cast<TPerspectiveData*>(r); p && isPerspectiveRulerType(r->rulerType())) {
        const float a = f.angleRadians(p->eyeLevel().angle);
        if (rot && a != p->eyeLevel().angle) {
            p->rotEyeLevel(a, persCmdEyeAngle);
            recorded = P.eventPersRot(idx, *p, a, true);
            p->completeMovePoint();
        }
    } else if (auto* l = dynamic_cast<TParallelData*>(r)) {
        const float a = f.angleRadians(l->rulerData().angle);
        if (rot && a != l->rulerData().angle) recorded = P.eventParallelRulerEdit(idx, a, true);
    } else if (auto* c = dynamic_cast<TCircleRulerData*>(r)) {
        const SCircleRulerData& d = c->rulerData();
        const float a = f.angleRadians(d.angle);
        const sFSize radius = f.radius(d.radius);
        if (rot && a != d.angle) {
            recorded = P.eventCircleRulerEditOpt(idx, a, d.radius, true);
        } else if (f.isDiameter(sender) && (radius.x != d.radius.x || radius.y != d.radius.y)) {
            recorded = P.eventCircleRulerEditOpt(idx, d.angle, radius, true);
        }
    }
    if (f.isOpacity(sender)) {
        const Byte dens = f.density(r->dens());
        if (dens != r->dens()) {
            r->setTmpDens(dens);
            recorded = P.eventRulerChangeDens(idx, dens, true) || recorded;
        }
    }
    w.setIsRulerEditing(false);
    redrawRuler(w);
    if (recorded) w.setModified(true);
}

void TToolForm::FrameOptRulerTrackDown(const void* sender) {
    rulerEditBegin(sender);
}

void TToolForm::FrameOptRulerTrackUp(const void* sender) {
    rulerEditCommit(sender);
}

void TToolForm::FrameOptRulerEditStart(const void* sender) {
    rulerEditBegin(sender);
}

void TToolForm::FrameOptRulerEditEnd(const void* sender) {
    rulerEditCommit(sender);
}

// ---- the ruler pane's list ----

void TToolForm::FLstRulerChange() {
    TDrawWindow* w = rulerWindow(FWindow);
    if (!w) return;
    SPaneButtons& B = *FPaneBtn;
    TRulerData* active = w->paper->getActiveRulerData();
    // A button lets go as a click on it would: its click handler follows.
    const auto release = [this](TItemPicker* b) {
        b->SetDown(false);
        BtnRulerClick(b);
    };
    if (B.FBtnRuler && B.FBtnRuler->GetDown() && active && !active->visible()) release(B.FBtnRuler);
    // Only a perspective ruler has planes to keep strokes to.
    if (active && (active->rulerType() == typeRulerParallel || active->rulerType() == typeRulerRadiation)) {
        for (TItemPicker* b : {B.FBtnRulerFloor.data(), B.FBtnRulerWall1.data(), B.FBtnRulerWall2.data()})
            if (b && b->GetDown()) {
                release(b);
                break;
            }
    }
    if (B.FBtnRuler && B.FBtnRuler->GetDown()) release(B.FBtnRuler);
    setPersSnap();
    UpdateOptionView(true);
    UpdateRulerView(true);
    w->UpdateControls();
    redrawRuler(*w);
}
