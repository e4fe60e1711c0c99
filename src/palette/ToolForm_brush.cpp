// The tool palette: binding to a document window, the brush dispatch, the
// colours, playback mode and the refresh of the tool and brush lists.
#include <cmath>

#include "controls/ColorCells.h"
#include "controls/ColorMngr.h"
#include "controls/ItemPicker.h"
#include "document/Paper.h"
#include "paint/Stroke.h"
#include "paint/paintParam.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "paint/penShp.h"
#include "paint/strkmngr.h"
#include "paint/strkmngr4.h"
#include "palette/ToolForm.h"
#include "panels/EventListView.h"
#include "panels/PresetLV.h"
#include "settings/appPrf.h"
#include "tools/viewGeom.h"
#include "view/DrawWin.h"

namespace {

// 0x00RRGGBB of a cell colour.
uint32_t rgbOf(const TColorPickerValue& v) {
    const TColor32 c = pickerColorToColor32(v, 255);
    return (uint32_t(c.R) << 16) | (uint32_t(c.G) << 8) | uint32_t(c.B);
}

TColorPickerValue pickerOf(uint32_t rgb) {
    TColor32 c{};
    c.R = uint8_t(rgb >> 16);
    c.G = uint8_t(rgb >> 8);
    c.B = uint8_t(rgb);
    c.A = 255;
    return color32ToPickerColor(c);
}

} // namespace

bool TToolForm::playing() const {
    return FIsPlay || (FWindow && FWindow->m_eventPlaying);
}

// ---- binding ----

void TToolForm::SetWindow(TDrawWindow* w) {
    const bool keepDial = keepViewDial(w);
    FWindow = w;
    placeViewDial(w, keepDial);
    bindViewPanes(w);
    UpdateLayerView();
    UpdateRulerView(true);
    UpdateMaskView();
    // The ruler frame shows the new window's ruler, or hides.
    updateOptionRuler(false);
    if (!w) {
        SetPlayMode(false);
        UpdatePenMtdView();
        UpdatePenNibView();
        return;
    }
    if (!w->paper || !w->paper->isReady()) return;
    SetPlayMode(w->m_eventPlaying);
    DispatchPaintParam();
    UpdatePenMtdView();
    UpdatePenNibView();
}

void TToolForm::InitFirstTime() {
    AttachMenuAction();
    // The colours of the last session start the pair, before any pane that
    // shows them is set up: a pane's refresh writes the pair back.
    const CAppProfile& prf = appProfile();
    FStroke->setFgCol(prf.colorFG.all & 0x00FFFFFFu);
    FStroke->setBgCol(prf.colorBG.all & 0x00FFFFFFu);
    ChangeColor(FStroke.get());
    // The cursors, the windows and panes, the remembered tools and lists.
    LoadSettings();
    FDrpPenMtd->SelectItem(0, true);
    // The gradient collection keeps the current gradient it was loaded with.
    if (FChkTone->ItemCount() > 0) FChkTone->SelectItem(0, true);
    if (FLstEvent) FLstEvent->setCanAppend(true);
}

// ---- dispatch ----

void TToolForm::DispatchPaintParam() {
    if (!FWindow || playing()) return;
    ApplyPaintParam();
}

void TToolForm::ApplyPaintParam() {
    const TPaintParam& P = FDrpPenMtd->AliasRef();
    P.Write(FStroke.get(), false);
    FStroke->switchGradation(FChkGrad->Checked(), false);
    FStroke->switchScreenTone(FChkTone->Checked(), false);

    SStrokeParam sp{};
    SPenParam pp{};
    SPenAttr pa{};
    SGradeMapParam gp{};
    SPenRenderAttr ra{};
    P.Write(sp);
    P.Write(pp);
    P.Write(pa);
    P.Write(gp);
    P.Write(ra);
    P.Write(FPenNibObj.get());

    if (FWindow && FWindow->paper) {
        TPaper& paper = *FWindow->paper;
        if (paper.paintLevel() == PAINT_LEVEL_Qs4 && paper.strokeManager4())
            paper.strokeManager4()->setParam(sp);
        else if (paper.paintLevel() == PAINT_LEVEL_Qs5 && paper.strokeManager5())
            paper.strokeManager5()->setParam(sp);
    }
    FPenRender5->changePenAttr(pa);
    FPenRender5->changePenParam(pp);
    FPenRender5->changeRenderAttr(ra, 7);
    FPenRender5->changeGradeParam(gp);
    FPenRender5->setPenShapeObj(FPenNibObj.get());
    FPenRender->changePenAttr(pa);
    FPenRender->changePenParam(pp);
    FPenRender->changeRenderAttr(ra, 7);
    FPenRender->changeGradeParam(gp);
    FPenRender->setPenShapeObj(FPenNibObj.get(), true, true, true);
    FPenRender->updatePenColor();
    FPenRender5->updatePenColor();
}

void TToolForm::DispatchOpaque(float op) {
    if (playing()) return;
    FDrpPenMtd->SetAliasParam(ppDensity, op);
}

void TToolForm::DispatchGradToneParam() {
    if (!FWindow || playing()) return;
    FStroke->switchGradation(FChkGrad->Checked(), false);
    FStroke->switchScreenTone(FChkTone->Checked(), false);
    SGradeMapParam gp{};
    FDrpPenMtd->AliasRef().Write(gp);
    FPenRender5->changeGradeParam(gp);
    FPenRender->changeGradeParam(gp);
}

void TToolForm::UpdateGhostSize() {
    // The ghost is drawn at the view's scale.
    float scale = 1.0f;
    if (FWindow) scale = float(FWindow->view.FViewScale) / float(kViewScaleOne);
    const int32_t side = int32_t(std::ceil(FDrpPenMtd->AliasRef().RealRadius() * scale));
    FGhostSize = {side, side};
}

void TToolForm::PaintParamChange(const void* sender) {
    // The option frames own the brush controls unless the older layout
    // shows a painting tool's.
    TPaintMode m;
    if (!FUseOldOptionView || !toolDetailToPaintMode(m, FState.FToolMode)) {
        BrushOptionFrameChange(sender);
        return;
    }
    oldPaintParamChange(sender);
}

void TToolForm::FLstPenMtdChange() {
    if (FState.FPalStat.has(psPenMtdUpdate)) return;
    {
        TPaletteFlagScope busy(FState.FPalStat, psPenMtdUpdate);
        // The pane chose a brush: the option list takes its kind and the
        // tool of that kind becomes current.
        const CPenMethodObj* cur = FPenMtdMngr->getCurObj();
        TPaintMode m;
        if (cur && paintModeOfPenMethod(m, cur)) {
            FDrpPenMtd->setPaintMode(m);
            FDrpPenMtdChangePaintMode(FDrpPenMtd);
        }
        FDrpPenMtd->SelectItem(FDrpPenMtd->SelectIndex(), true);
        DispatchPaintParam();
    }
    UpdatePenMtdView();
    // A brush of another kind brings its tool's rows to the option pane.
    UpdateOptionView(true);
}

void TToolForm::GradientChange(QObject* /*sender*/) {
    if (FState.FPalStat.has(psGradientUpdate)) return;
    {
        TPaletteFlagScope busy(FState.FPalStat, psGradientUpdate);
        if (FChkGrad->ItemCount() > 0) FChkGrad->update();
        ReadGradAttr();
    }
    DispatchGradToneParam();
}

void TToolForm::ToneChange(QObject* sender) {
    if (FState.FPalStat.has(psToneUpdate)) return;
    TPaletteFlagScope busy(FState.FPalStat, psToneUpdate);
    if (sender == FChkTone && FChkTone->ItemCount() > 0) DispatchPaintParam();
}

void TToolForm::OptionSave() {
    FDrpPenMtd->SaveAlias();
    DispatchPaintParam();
}

// ---- colours ----

void TToolForm::InitColor() {
    setForegroundColor(pickerOf(0x000000));
    setBackgroundColor(pickerOf(0xFFFFFF));
}

void TToolForm::ExChangeColors() {
    if (FToolCell) FToolCell->ExchangeColors();
}

TColorPickerValue TToolForm::ForegroundColor() const {
    return FToolCell->ForegroundColor();
}

void TToolForm::setForegroundColor(const TColorPickerValue& v) {
    FToolCell->setForegroundColor(v);
}

TColorPickerValue TToolForm::BackgroundColor() const {
    return FToolCell->BackgroundColor();
}

void TToolForm::setBackgroundColor(const TColorPickerValue& v) {
    FToolCell->setBackgroundColor(v);
}

uint32_t TToolForm::brushColor() const {
    return FStroke->m_drawColor & 0x00FFFFFFu;
}

void TToolForm::ChangeColor(const void* sender) {
    if (FState.FPalStat.has(psColorUpdate)) return;
    {
        TPaletteFlagScope busy(FState.FPalStat, psColorUpdate);
        if (sender == FStroke.get()) {
            FToolCell->setForegroundColor(pickerOf(FStroke->m_drawColor));
            FToolCell->setBackgroundColor(pickerOf(FStroke->m_bgCol));
        } else if (sender == FToolCell) {
            if (appProfile().CellExchange && FToolCell->ActivePart() == tccBackgroundColor) {
                FToolCell->ExchangeColors();
                FToolCell->setActivePart(tccForegroundColor);
            }
        } else {
            ChangeColorFromPane(sender);
        }
        UpdateColorView();
    }
}

void TToolForm::UpdateColorView() {
    UpdateColorPane(FToolCell->GetSelectColor());
    const TColor32 fg = pickerColorToColor32(FToolCell->ForegroundColor(), 255);
    const TColor32 bg = pickerColorToColor32(FToolCell->BackgroundColor(), 255);
    FChkGrad->SetColor(fg, bg);
    const uint32_t fgRgb = rgbOf(FToolCell->ForegroundColor());
    const uint32_t bgRgb = rgbOf(FToolCell->BackgroundColor());
    // The colours belong to the user's brush; a replay paints with the
    // player's own.
    if (!playing()) {
        FStroke->SetDrawColor(fgRgb);
        FStroke->setBgCol(bgRgb);
        FPenRender->updatePenColor();
        FPenRender5->updatePenColor();
    }
    CAppProfile& prf = appProfile();
    prf.colorFG = fg;
    prf.colorBG = bg;
}

// ---- refresh ----

void TToolForm::UpdateToolView() {
    // A running free transform holds every tool until it ends.
    const bool enabled = !FWindow || !FWindow->isFreeTransform();
    for (TQsGlyphButton* b : FButtons)
        if (b) b->setEnabled(enabled && !(FIsPlay && b != FButtons[tkGrabber] && b != FButtons[tkZoom]));
    FToolCell->setEnabled(enabled);
    FChkGrad->setEnabled(enabled);
    FChkTone->setEnabled(enabled);
}

namespace {
bool paletteEditable(bool isPlay, TDrawWindow* w) {
    if (isPlay) return false;
    if (!w) return true;
    return !w->m_eventPlaying && w->canAcceptEditCmd(false, false, false, false) &&
           !(w->paper && w->paper->freeTransformer());
}
} // namespace

void TToolForm::UpdatePenMtdView() {
    const bool editable = paletteEditable(FIsPlay, FWindow);
    FLstPenMtd->setEnabled(editable);
    FLstPenMtd->update();
}

void TToolForm::UpdatePenNibView() {
    const bool editable = paletteEditable(FIsPlay, FWindow);
    FLstPenNib->setEnabled(editable);
    FLstPenNib->update();
}
