// The tool palette: the key steps of the brush being edited (radius or image
// scale along the slider's curve, minimum radius, nib rotation), the stroke
// method and the tool opacity.
#include "controls/NumMngr.h"
#include "options/FrameOptBrushUtil.h"
#include "options/FrameOptGradation.h"
#include "options/FrameOptSeedFill.h"
#include "options/FrameOptShape.h"
#include "paint/paintParam.h"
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

bool TToolForm::stepNibSize(bool minRadius, int32_t dir) {
    if (playing()) return true;
    syncNibModels();
    if (minRadius) {
        if (dir > 0)
            FNumNibMinRad->Increment(nullptr, true);
        else
            FNumNibMinRad->Decrement(nullptr, true);
        return true;
    }
    if (FDrpPenMtd->AliasRef().FUseShapeImage) {
        TNumMngr& m = *FNumNibShpScl;
        const float lo = m.ValueMin() / 100, hi = m.ValueMax() / 100;
        m.setPosition(scaleStepPosition(m.Position(), lo, hi, dir));
    } else {
        TNumMngr& m = *FNumNibRadius;
        m.setPosition(radiusStepPosition(m.Position(), dir));
    }
    return true;
}

bool TToolForm::SetPenNibSizeNext(bool minRadius) {
    return stepNibSize(minRadius, 1);
}

bool TToolForm::SetPenNibSizePrev(bool minRadius) {
    return stepNibSize(minRadius, -1);
}

bool TToolForm::stepNibRotation(float degrees) {
    if (playing()) return true;
    syncNibModels();
    FNumNibRotation->setValue(FNumNibRotation->Value() + degrees);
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
    if (playing()) return;
    syncNibModels();
    FNumNibRadius->setValue(radius);
}
