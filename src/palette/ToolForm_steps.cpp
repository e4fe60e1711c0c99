// The tool palette: the key steps of the brush being edited (radius or image
// scale along the slider's curve, minimum radius, nib rotation), the stroke
// method and the tool opacity.
#include "controls/AspectRotation.h"
#include "controls/NumMngr.h"
#include "options/FrameOptBrushUtil.h"
#include "options/FrameOptGradation.h"
#include "options/FrameOptSeedFill.h"
#include "options/FrameOptShape.h"
#include "paint/paintParam.h"
#include "palette/OldOptionView.h"
#include "palette/ToolForm.h"
#include "panels/PresetLV.h"
#include "view/DrawWin.h"

void TToolForm::createNibModels() {
    FNumNibRadius = std::make_unique<TNumMngr>();
    FNumNibRadius->SetValues(1, 0.1f, 500);
    FNumNibShpScl = std::make_unique<TNumMngr>();
    FNumNibShpScl->SetValues(100, 1, 500);
    FNumNibMinRad = std::make_unique<TNumMngr>();
    FNumNibMinRad->SetValues(0, 0, 100);
    FNumNibRotation = std::make_unique<TNumMngr>();
    FNumNibRotation->SetValues(0, -180, 180);
    FNumNibRotation->SetWraps(true, -180, 180);
    FNumToolDens = std::make_unique<TNumMngr>();
    FNumToolDens->SetValues(100, 0, 100);

    // A model's change is a change of the edited brush, which the palette
    // then passes on like any other edit.
    auto bind = [this](TNumMngr& m, TPaintParamType t, float unit) {
        m.OnChange = [this, t, unit](TNumMngr& n) {
            if (FSyncingNib || playing()) return;
            // The older layout's edits show these models: their changes take
            // the same way as the layout's other controls.
            if (t != ppRotation && oldLayoutActive()) {
                PaintParamChange(&n);
                return;
            }
            FDrpPenMtd->SetAliasParam(t, n.Value() / unit);
        };
    };
    FNumToolDens->OnChange = [this](TNumMngr& n) {
        if (oldLayoutActive()) PaintParamChange(&n);
    };
    bind(*FNumNibRadius, ppRadius, 1);
    bind(*FNumNibShpScl, ppShapeImage, 100);
    bind(*FNumNibMinRad, ppMinRadius, 100);
    bind(*FNumNibRotation, ppRotation, 1);
}

void TToolForm::syncNibModels() {
    const TPaintParam& p = FDrpPenMtd->AliasRef();
    FSyncingNib = true;
    FNumNibRadius->setValue(p.FRadius);
    FNumNibShpScl->SetValues(p.FShapeImageScale * 100, p.ScaleMin() * 100, p.ScaleMax() * 100);
    FNumNibMinRad->setValue(p.FMinRadius * 100);
    FNumNibRotation->setValue(p.FRotation);
    FSyncingNib = false;
}

namespace {

// Which of the brush option panel's models stands for a nib quantity.
TBrushOptRow rowOfNibModel(bool minRadius, bool imageNib) {
    if (minRadius) return borMinRadius;
    return imageNib ? borBrushScale : borMaxRadius;
}

// The brush option panel shows the brush unless the older layout is in use
// or its pane (and the panel with it) is gone. Before a key steps from the
// panel's values it is given what the brush holds; its models answering back
// are no edits.
TFrameOptBrushUtil* nibFrame(TFrameOptBrushUtil* u, bool oldLayout, TPaletteStatus& st,
                             const TPaintParam& a) {
    if (oldLayout || !u) return nullptr;
    TPaletteFlagScope filling(st, psPaintParamChange);
    u->FrameOptBrush()->changeBrushMaxRadius(a);
    u->setParam(a);
    return u;
}

// The older layout's nib view, given what the brush holds in the same way.
void loadOldNib(TAspectRotation& nib, TPaletteStatus& st, const TPaintParam& a) {
    TPaletteFlagScope filling(st, psPaintParamChange);
    nib.SetShapeImage(a.FUseShapeImage, a.FShapeImageSize, a.FShapeImageScale * 100);
    nib.SetParams(a.Radius(), a.FMinRadius * 100, 100 - a.FAspect * 100, a.FRotation, a.FFlat * 100,
                  a.FAdd * 100, !a.FDigitize);
}

} // namespace

bool TToolForm::stepNibSize(bool minRadius, int32_t dir) {
    if (playing() || FState.FPalStat.has(psPaintParamChange)) return true;
    // The palette's models carry the image-scale bounds for either layout.
    syncNibModels();
    const bool imageNib = FDrpPenMtd->AliasRef().FUseShapeImage;
    TFrameOptBrushUtil* frame =
        nibFrame(FFrameOptBrush, FUseOldOptionView, FState.FPalStat, FDrpPenMtd->AliasRef());
    // A step moves the model the option pane shows, so that it takes the
    // same way as a drag of that pane's slider: into the brush and, with
    // automatic saving, into its preset.
    TNumMngr* m = nullptr;
    if (frame)
        m = &frame->FrameOptBrush()->Num(rowOfNibModel(minRadius, imageNib));
    else
        m = minRadius ? FNumNibMinRad.get() : imageNib ? FNumNibShpScl.get() : FNumNibRadius.get();
    if (minRadius) {
        if (dir > 0)
            m->Increment(nullptr, true);
        else
            m->Decrement(nullptr, true);
    } else if (imageNib) {
        const float lo = FNumNibShpScl->ValueMin() / 100, hi = FNumNibShpScl->ValueMax() / 100;
        m->setPosition(scaleStepPosition(m->Position(), lo, hi, dir));
    } else {
        m->setPosition(radiusStepPosition(m->Position(), dir));
    }
    // The palette's models follow the brush whichever pane took the step.
    if (frame) syncNibModels();
    return true;
}

bool TToolForm::SetPenNibSizeNext(bool minRadius) {
    return stepNibSize(minRadius, 1);
}

bool TToolForm::SetPenNibSizePrev(bool minRadius) {
    return stepNibSize(minRadius, -1);
}

bool TToolForm::stepNibRotation(float degrees) {
    if (playing() || FState.FPalStat.has(psPaintParamChange)) return true;
    syncNibModels();
    // The nib view of the layout in use turns the nib, as a drag of its
    // handle would; its rotation model wraps into -180 ... 180.
    TAspectRotation* nib = nullptr;
    const TPaintParam& a = FDrpPenMtd->AliasRef();
    if (TFrameOptBrushUtil* u = nibFrame(FFrameOptBrush, FUseOldOptionView, FState.FPalStat, a)) {
        nib = u->FrameOptBrushImage()->AspRot();
    } else if (oldLayoutActive() && FOld->FAspRot) {
        nib = FOld->FAspRot;
        loadOldNib(*nib, FState.FPalStat, a);
    }
    if (nib) {
        nib->setRotation(nib->Rotation() + degrees);
        syncNibModels();
    } else {
        // No nib view shows the brush (the older layout with another tool,
        // or the pane gone): the brush takes the turn directly.
        FNumNibRotation->setValue(FNumNibRotation->Value() + degrees);
    }
    return true;
}

bool TToolForm::SetPenNibRotCW() {
    return stepNibRotation(kNibRotationKeyStep);
}

bool TToolForm::SetPenNibRotACW() {
    return stepNibRotation(-kNibRotationKeyStep);
}

bool TToolForm::SetStrokeOpt(int32_t mode) {
    if (mode < spmDrawLocus || mode > spmDrawPolygon) return false;
    FSubPaintMode = TSubPaintMode(mode);
    // Only a painting tool lays its stroke down by a method; the others take
    // it when a painting tool becomes current.
    if (toolDetailToToolSubKind(FState.FToolMode) == tskDrawLocus)
        FState.FToolSubMode = subPaintModeToToolSubKind(FSubPaintMode);
    if (FWindow) FWindow->updateEventProcs(true);
    // The option pane's method buttons show the new method.
    UpdateOptionView(true);
    return true;
}

bool TToolForm::SetToolDensity(int32_t percent) {
    FNumToolDens->setValue(float(percent));
    const float value = FNumToolDens->Value();
    TPaintMode m;
    const bool painting = toolDetailToPaintMode(m, FState.FToolMode);
    // The older layout's own density edit already shows the value.
    if (FUseOldOptionView && painting) {
        DispatchOpaque(value / 100);
        return true;
    }
    // The first frame in view with an opacity shows the new one, and the
    // tool paints with what its frame shows.
    const int32_t v = int32_t(value);
    auto shown = [](const QWidget* f) { return f && !f->isHidden(); };
    bool dispatch = painting;
    if (FFrameOptBrush && shown(FFrameOptBrush)) {
        // The panel only shows it; the brush takes it once, below.
        TPaletteFlagScope showing(FState.FPalStat, psPaintParamChange);
        FFrameOptBrush->setToolDens(v);
    } else if (shown(FFrameOptFillFigure)) {
        FFrameOptFillFigure->setToolDens(v);
        dispatch = true;
    } else if (shown(FFrameOptSeedFill)) {
        FFrameOptSeedFill->setToolDens(v);
        dispatch = FFrameOptSeedFill->DensRow().isVisible();
    } else if (shown(FFrameOptGradation)) {
        FFrameOptGradation->setToolDens(v);
        dispatch = true;
    }
    if (dispatch) DispatchOpaque(value / 100);
    return true;
}

float TToolForm::SelectNibRadius() const {
    return FDrpPenMtd->AliasRef().FRadius;
}

void TToolForm::penRadiusRange(float& lo, float& hi) const {
    const TPaintParam& p = FDrpPenMtd->AliasRef();
    lo = p.RealRadiusMin();
    hi = p.RealRadiusMax();
}

void TToolForm::SetPenRadius(float radius) {
    if (playing() || FState.FPalStat.has(psPaintParamChange)) return;
    syncNibModels();
    if (FUseOldOptionView || !FFrameOptBrush) {
        FNumNibRadius->setValue(radius);
        return;
    }
    // The drag sets the radius the option pane shows, as its slider would.
    // The drag reports every mouse move, so only the radius row is brought
    // up to the brush first (quietly) rather than the whole panel.
    TNumMngr& m = FFrameOptBrush->FrameOptBrush()->Num(borMaxRadius);
    {
        TPaletteFlagScope filling(FState.FPalStat, psPaintParamChange);
        m.setValue(FDrpPenMtd->AliasRef().Radius());
    }
    m.setValue(radius);
    syncNibModels();
}
