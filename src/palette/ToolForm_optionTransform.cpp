// The tool palette: the values of a running free transform in both option
// layouts. A drag of the transform's handles reports its values here; a
// value typed here moves, scales or turns the transform. The palette writes
// its own values with psOptionUpdate set, so they never come back as edits.
#include "document/Paper.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "controls/ItemPicker.h"
#include "controls/NumMngr.h"
#include "controls/NumPopup.h"
#include "options/FrameOptTransform.h"
#include "palette/OldOptionView.h"
#include "palette/ToolForm.h"
#include "view/DrawWin.h"

namespace {

// Keeps the numbers of a free transform in step between the window and two option layouts, the
// newer frame and the older view in FOld. The window reports through the setters, which fill both
// layouts under psOptionUpdate; an edit runs the other way, from a control's change handler to the
// window's TransformParamChange. The handlers leave while that flag is set, which breaks the loop
// between the two directions. Boxes hold degrees and percents, and angles become radians with this
// factor just before they go to the window, so 90 is passed as about 1.5708.
constexpr double kDegree = M_PI / 180.0;

// Writes v into m unless it holds it already, so a report of the present
// value fires no change.
void store(TNumMngr& m, float v) {
    if (m.Value() != v) m.setValue(v);
}

} // namespace

void TToolForm::createTransformOptionFrame(QVBoxLayout& lay) {
    FFrameOptFreeTransform = new TFrameOptFreeTransform(FOptionHost);
    lay.addWidget(FFrameOptFreeTransform);
    FFrameOptFreeTransform->hide();
    FFrameOptFreeTransform->FOnChange = [this](const void* sender) { FrameOptFreeTransformChange(sender); };
    FFrameOptFreeTransform->FOnEditEnter = [this] { FrameOptFreeTransformEnter(); };
    FFrameOptFreeTransform->FOnEditExit = [this] { FrameOptFreeTransformExit(); };
    QObject::connect(FFrameOptFreeTransform, &QObject::destroyed, this,
                     [this] { FFrameOptFreeTransform = nullptr; });
    // The older layout is optional; from here on only its controls are set up, and the newer frame
    // is already complete.
    if (!FOld) return;
    SOldOptionView& O = *FOld;
    // The older layout's edits: the anchor within the document's reach, the
    // scales up to 1600 % (0 is caught and made 0.1), the angle wrapping.
    static const float kRange[5][3] = {
        {-10000, 10000, 0}, {-10000, 10000, 0}, {0, 1600, 100}, {0, 1600, 100}, {-180, 180, 0}};
    for (int32_t i = 0; i < 5; ++i) {
        TNumMngr& m = O.NumTrans[size_t(i)];
        // A row of the table is minimum, maximum and default, while SetValues takes the value
        // first: row 2 becomes SetValues(100, 0, 1600). OnChange is attached after the values, so
        // filling them does not call TransformParamChange.
        m.SetValues(kRange[i][2], kRange[i][0], kRange[i][1]);
        m.setValueDefault(kRange[i][2]);
        m.OnChange = [this, i](TNumMngr&) { TransformParamChange(i); };
    }
    // One decimal is needed for the scales, or the 0.1 that replaces a typed 0 would not be
    // readable.
    for (int32_t i : {2, 3}) O.transEdit[size_t(i)]->setFormatString("%1.1f");
    QObject::connect(O.BtnTransformApply, &QPushButton::clicked, this, [this] { BtnTransformApplyClick(); });
    QObject::connect(O.BtnTransformCancel, &QPushButton::clicked, this,
                     [this] { BtnTransformCancelClick(); });
}

// ---- from the window ----

void TToolForm::InitTransformParam(int32_t w, int32_t h, float x, float y) {
    // Every transform starts at 100 % scale, no rotation and no skew, with x and y as the anchor.
    // The flag must be up before the first write, because setValue is used here without the
    // equality test of store.
    TPaletteFlagScope busy(FState.FPalStat, psOptionUpdate);
    if (FFrameOptFreeTransform) FFrameOptFreeTransform->initView(w, h, x, y);
    if (FOld) {
        SOldOptionView& O = *FOld;
        const float values[5] = {x, y, 100, 100, 0};
        for (int32_t i = 0; i < 5; ++i) O.NumTrans[size_t(i)].setValue(values[i]);
        for (TNumMngr& m : O.NumShr) m.setValue(0);
    }
}

// w and h are percents and not pixels, going by the boxes they are written to.
void TToolForm::setTransScale(float w, float h) {
    TPaletteFlagScope busy(FState.FPalStat, psOptionUpdate);
    if (FFrameOptFreeTransform) {
        store(FFrameOptFreeTransform->NumMngrWidth(), w);
        store(FFrameOptFreeTransform->NumMngrHeight(), h);
    }
    if (FOld) {
        store(FOld->NumTrans[2], w);
        store(FOld->NumTrans[3], h);
    }
}

void TToolForm::setTransAngle(float degrees) {
    TPaletteFlagScope busy(FState.FPalStat, psOptionUpdate);
    if (FFrameOptFreeTransform) store(FFrameOptFreeTransform->NumMngrRot(), degrees);
    if (FOld) store(FOld->NumTrans[4], degrees);
}

void TToolForm::setTransDat(float x, float y) {
    TPaletteFlagScope busy(FState.FPalStat, psOptionUpdate);
    if (FFrameOptFreeTransform) {
        store(FFrameOptFreeTransform->NumMngrX(), x);
        store(FFrameOptFreeTransform->NumMngrY(), y);
    }
    if (FOld) {
        store(FOld->NumTrans[0], x);
        store(FOld->NumTrans[1], y);
    }
}

// Only the older layout is given the skew values. They are expected in degrees, since
// TransformParamChange multiplies these same boxes by kDegree.
void TToolForm::setTransDist(float h, float v) {
    if (!FOld) return;
    TPaletteFlagScope busy(FState.FPalStat, psOptionUpdate);
    store(FOld->NumShr[0], h);
    store(FOld->NumShr[1], v);
}

void TToolForm::BtnMoveClick() {
    if (FWindow) FWindow->stopCurrentEvent();
}

// Reads the layout in use, in degrees; if the older one is selected but was not created, the newer
// frame answers, and with neither the angle is 0.
float TToolForm::transAngle() const {
    if (FUseOldOptionView && FOld) return FOld->NumTrans[4].Value();
    return FFrameOptFreeTransform ? FFrameOptFreeTransform->NumMngrRot().Value() : 0;
}

void TToolForm::changeTransAngle(float degrees) {
    // Written as if typed: the change handler turns the transform.
    if (FUseOldOptionView && FOld)
        FOld->NumTrans[4].setValue(degrees);
    else if (FFrameOptFreeTransform)
        FFrameOptFreeTransform->NumMngrRot().setValue(degrees);
}

void TToolForm::transformStateChanged() {
    UpdateToolView();
    UpdateOptionView(true);
    UpdateLayerView();
    UpdatePenMtdView();
    UpdatePenNibView();
    UpdateRulerView();
}

void TToolForm::setTransPopup() {
    if (!FOld || !FWindow || !FWindow->paper) return;
    const sSize size = FWindow->paper->paperSize();
    for (int32_t i : {0, 1}) {
        TNumMngr& m = FOld->NumTrans[size_t(i)];
        const int32_t s = i == 0 ? size.x : size.y;
        // The anchor may lie up to half a paper size outside the paper on either side. The halving
        // is done in whole numbers: a width of 1001 gives a half of 500 and a range from -500 to
        // 1501, with 500 as centre and default.
        const float half = float(s / 2);
        m.setLoading(true);
        m.setValueMin(-half);
        m.setValueMax(float(s) + half);
        m.setWrapMin(-half);
        m.setWrapMax(float(s) + half);
        m.setValueCenter(half);
        m.setValueDefault(half);
        m.setLoading(false);
    }
}

// ---- the older layout ----

void TToolForm::TransformParamChange(int32_t which) {
    if (!FOld || !FWindow || !FWindow->paper || !FWindow->freeTransform() || FIsPlay ||
        FState.FPalStat.has(psOptionUpdate))
        return;
    SOldOptionView& O = *FOld;
    TSelectTransform& t = *FWindow->freeTransform();
    const float angle = float(O.NumTrans[4].Value() * kDegree);
    // The boxes are numbered through: 0 to 4 are anchor x, anchor y, width, height and angle in
    // NumTrans, 5 and 6 the two skews in NumShr. This test has to stand before the lookup below,
    // which would otherwise index outside the arrays.
    if (which < 0 || which > 6) return;
    const float value = which < 5 ? O.NumTrans[size_t(which)].Value() : O.NumShr[size_t(which - 5)].Value();
    // The window takes both anchor coordinates at once, so the one not being edited is supplied
    // from the transform's present anchor marker.
    sFPos anchor{0, 0};
    t.getMarkerPoints(mtAnchor, anchor);
    if ((which == 2 || which == 3) && value == 0) {
        // A scale of nothing would lose the picture: 0.1 stands for it, and
        // its own change applies it.
        O.NumTrans[size_t(which)].setValue(0.1f);
        return;
    }
    // The flag goes up only after the zero case. Setting 0.1 there calls this method again through
    // OnChange, and with the flag already set that second call would stop at the guard and the
    // scale would not be applied.
    TPaletteFlagScope busy(FState.FPalStat, psOptionUpdate);
    switch (which) {
    case 0:
        FWindow->TransformParamChange(tcAnchor, value, anchor.y, angle, true);
        break;
    case 1:
        FWindow->TransformParamChange(tcAnchor, anchor.x, value, angle, true);
        break;
    case 2:
    case 3: {
        const bool fix = O.FBtnScaleFix && O.FBtnScaleFix->GetDown();
        const size_t other = which == 2 ? 3 : 2;
        // The lock of this layout makes both scales equal: typing 150 as the width sets the height
        // to 150 too. The flag keeps this write from starting a scale change of its own, so the
        // window gets both values in one call.
        if (fix) O.NumTrans[other].setValue(value);
        const float w = O.NumTrans[2].Value(), h = O.NumTrans[3].Value();
        FWindow->TransformParamChange(tcScale, w, h, angle, true);
        break;
    }
    case 4:
        FWindow->TransformParamChange(tcRotate, 0, 0, angle, true);
        break;
    case 5:
    case 6: {
        // One skew typed, the other as the transform holds it.
        const float h = which == 5 ? float(O.NumShr[0].Value() * kDegree) : t.FDistortionH;
        const float v = which == 6 ? float(O.NumShr[1].Value() * kDegree) : t.FDistortionV;
        FWindow->TransformParamChange(tcSkew, h, v, angle, true);
        break;
    }
    default:
        break;
    }
}

void TToolForm::BtnTransformApplyClick() {
    if (FWindow) FWindow->transformEnd(true);
}

void TToolForm::BtnTransformCancelClick() {
    if (FWindow) FWindow->transformEnd(false);
}

// ---- the newer frame ----

void TToolForm::FrameOptFreeTransformChange(const void* sender) {
    TFrameOptFreeTransform* f = FFrameOptFreeTransform;
    if (!f || FIsPlay || FState.FPalStat.has(psOptionUpdate)) return;
    if (!FWindow || !FWindow->paper || !FWindow->freeTransform()) return;
    TDrawWindow& w = *FWindow;
    // The two buttons are handled before psOptionUpdate is set, so UpdateOptionView runs without
    // this handler's flag. The return matters as well: the code below works on a transform that
    // has just been ended.
    if (sender == f->btnOk() || sender == f->btnCancel()) {
        w.transformEnd(sender == f->btnOk());
        UpdateOptionView(true);
        return;
    }
    TPaletteFlagScope busy(FState.FPalStat, psOptionUpdate);
    w.update();
    TSelectTransform& t = *w.freeTransform();
    // Copied on every report, whichever control sent it. A click on the lock itself matches none
    // of the branches below, so this line is all it does to the transform.
    t.FForceScaleProportionally = f->chkFix()->isChecked();
    const float angle = float(f->NumMngrRot().Value() * kDegree);
    sFPos anchor{0, 0};
    t.getMarkerPoints(mtAnchor, anchor);
    const bool fix = f->chkFix()->isChecked();
    // The lock keeps the ratio the edit began with, else the transform's.
    const auto ratio = [&](bool width) {
        const float r = f->FixedRatio();
        if (r > 0) return r;
        // The ratio is the other scale divided by the edited one. With FScaleW 2 and FScaleH 1,
        // editing the width gives 0.5, so a typed width of 150 sets the height to 75; editing the
        // height gives 2.
        const float num = width ? t.FScaleH : t.FScaleW, den = width ? t.FScaleW : t.FScaleH;
        return den != 0 ? num / den : 0.0f;
    };
    if (sender == &f->NumMngrX()) {
        w.TransformParamChange(tcAnchor, f->NumMngrX().Value(), anchor.y, angle, false);
    } else if (sender == &f->NumMngrY()) {
        w.TransformParamChange(tcAnchor, anchor.x, f->NumMngrY().Value(), angle, false);
    } else if (sender == &f->NumMngrWidth() || sender == &f->NumMngrHeight()) {
        const bool width = sender == &f->NumMngrWidth();
        TNumMngr& mine = width ? f->NumMngrWidth() : f->NumMngrHeight();
        TNumMngr& other = width ? f->NumMngrHeight() : f->NumMngrWidth();
        if (mine.Value() == 0) {
            mine.setValue(0.1f);
            return;
        }
        if (fix) other.setValue(mine.Value() * ratio(width));
        w.TransformParamChange(tcScale, f->NumMngrWidth().Value(), f->NumMngrHeight().Value(), angle, true);
    } else if (sender == &f->NumMngrRot() || sender == f->tbrRot()) {
        w.TransformParamChange(tcRotate, 0, 0, angle, true);
    } else if (sender == &f->NumMngrPers() || sender == f->Row(5).slider) {
        // Clamped and rounded down before the cast, because converting a negative float to an
        // unsigned integer is undefined in C++: 12.7 becomes 12 and -3 becomes 0.
        w.setPerspectiveRatio(uint32_t(std::max(0.0f, std::floor(f->NumMngrPers().Value()))));
    } else if (sender == f->ButtonFlipLR()) {
        w.TransformFlipLR();
    } else if (sender == f->ButtonFlipTB()) {
        w.TransformFlipTB();
    }
}

// Entering and leaving a box bracket the edit for the window, so changeTransformParamStart has its
// matching changeTransformParamEnd in the exit handler below; the value changes themselves arrive
// separately through FOnChange.
void TToolForm::FrameOptFreeTransformEnter() {
    if (FWindow) FWindow->changeTransformParamStart();
}

void TToolForm::FrameOptFreeTransformExit() {
    if (FWindow) FWindow->changeTransformParamEnd();
}
