// The tool palette: tool switching. Every change of the current tool, from
// a button, a menu, a key, the pen's other end, playback or a brush of
// another kind, ends in ChangeToolMode.
#include <QAction>
#include <QMenu>

#include "controls/GlyphMngr.h"
#include "controls/ItemPicker.h"
#include "paint/paintParam.h"
#include "palette/ToolForm.h"
#include "panels/PresetLV.h"
#include "platform/UiServices.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {
constexpr int32_t VK_MENU_ = 0x12;
const char* const kDetailProperty = "toolDetail";
} // namespace

TToolDetail TToolForm::GetNextDetail(TToolDetail d) const {
    return d < TOOL_DETAIL_COUNT ? FState.FNextDetails[d] : d;
}

void TToolForm::setLastTools() {
    ::setLastTools(FState, *FHost);
}

void TToolForm::setNextDetails() {
    ::setNextDetails(FState, *FHost);
}

TQsGlyphButton* TToolForm::GetToolButton(TToolKind k) const {
    return k < TOOL_KIND_COUNT ? FButtons[k] : nullptr;
}

QMenu* TToolForm::ToolMenu(TToolKind k) const {
    return k < TOOL_KIND_COUNT ? FMenus[k] : nullptr;
}

bool TToolForm::GetToolKind(const QObject* control, TToolKind& k) const {
    if (!control) return false;
    for (int32_t i = 0; i < TOOL_KIND_COUNT; ++i)
        if (FButtons[size_t(i)] && FButtons[size_t(i)] == control) {
            k = TToolKind(i);
            return true;
        }
    return false;
}

bool TToolForm::GetToolDetail(const QAction* item, TToolDetail& d) const {
    if (!item) return false;
    for (QMenu* m : FMenus)
        if (m && m->actions().contains(const_cast<QAction*>(item))) {
            const QVariant v = item->property(kDetailProperty);
            if (!v.isValid()) return false;
            d = TToolDetail(v.toInt());
            return true;
        }
    return false;
}

void TToolForm::ChangeToolMode(TToolDetail d) {
    if (d >= TOOL_DETAIL_COUNT) return;
    const TPaletteStatus& st = FState.FPalStat;
    // The layout switch reloads the tool once; a tool change that the
    // reload's own list refills fire would start it again, without end
    // when the tool's brush list is empty.
    if (st.has(psToolModeUpdate) && st.has(psChangeOptionView)) return;
    if (d == FState.FToolMode || st.has(psToolModeUpdate)) {
        // The same tool again reloads only while the palette switches its
        // playback mode or its option layout.
        if (!st.has(psPlayModeUpdate) && !st.has(psChangeOptionView)) return;
    }
    runToolChange(d);
}

void TToolForm::runToolChange(TToolDetail d) {
    // The outgoing detail is remembered for the kind of the pen end in use
    // (while the pen end switches, for the end in use until now).
    const TStylusSwitch outgoing = FState.FPalStat.has(psStylusSwitchUpdate)
                                       ? TStylusSwitch(FState.FStylus == ssNib ? ssTail : ssNib)
                                       : FState.FStylus;
    const TToolKind oldKind = FState.FLastTool[outgoing];
    if (oldKind < TOOL_KIND_COUNT) FState.FLastTools[oldKind] = FState.FToolMode;
    FState.rememberKeyDetail(*FHost, FState.FToolMode);

    {
        TPaletteFlagScope busy(FState.FPalStat, psToolModeUpdate);
        FState.FToolMode = d;

        TToolSubKind s = toolDetailToToolSubKind(d);
        // Painting tools lay their stroke down by the chosen stroke method.
        if (s == tskDrawLocus) s = subPaintModeToToolSubKind(FSubPaintMode);
        ChangeToolSubMode(s, true);

        const TToolKind k = toolDetailToToolKind(d);
        FState.FLastTool[FState.FStylus] = k;
        if (k < TOOL_KIND_COUNT) FState.FLastTools[k] = d;
        FState.rememberKeyDetail(*FHost, d);

        if (TQsGlyphButton* b = GetToolButton(k)) {
            b->setGlyphType(toolDetailToGlyph(d));
            // Pressing it fires its press event, which comes back here for
            // the same tool and changes nothing (or reloads it once while
            // the playback mode or the option layout switches).
            b->SetDown(true);
        }

        TPaintMode m;
        if (toolDetailToPaintMode(m, d)) {
            FDrpPenMtd->setPaintMode(m);
            FLstPenMtd->setPaintMode(m);
            ePaintLevel level;
            if (paintLevelOfTool(d, level)) FHost->switchPaintLevel(level);
            if (appProfile().AutoFreeHand) {
                FSubPaintMode = spmDrawLocus;
                FState.FToolSubMode = tskDrawLocus;
            }
        }

        if (toolDetailHasDensity(d) && toolDetailToPaintMode(m, d)) {
            // The tool's opacity is its brush's; passing it on reaches the
            // documents.
            DispatchPaintParam();
        }

        FLstPenNib->setUseSelectPreview(false);
        FLstPenNib->update();
        UpdatePenNibView();
    }
    optionToolChanged(d);
}

void TToolForm::ChangeToolKind(TToolKind k, bool cycle) {
    ChangeToolMode(toolOfKind(FState, k, cycle));
}

void TToolForm::ChangeToolByKey(uint16_t key, TToolKind k, bool cycle) {
    TToolDetail d;
    if (toolOfKey(FState, key, k, cycle, d)) ChangeToolMode(d);
}

void TToolForm::BtnClick(QObject* sender) {
    TToolKind k;
    if (!GetToolKind(sender, k)) return;
    // A running free transform is applied or dropped first; Cancel keeps
    // it and the tool.
    if (FWindow && FWindow->isFreeTransform()) {
        switch (FWindow->showTransformEndDialog()) {
        case 6:
            if (!FWindow->transformEnd(true)) return;
            break;
        case 7:
            FWindow->transformEnd(false);
            break;
        default:
            return;
        }
    }
    const TQsGlyphButton* b = FButtons[k];
    // Alt cycles through the kind's details, unless the menu is open.
    const bool alt = GetKeyState(VK_MENU_) < 0 && !b->Popup();
    ChangeToolKind(k, alt);
}

void TToolForm::MenuClick(QObject* sender) {
    TToolDetail d;
    if (GetToolDetail(qobject_cast<QAction*>(sender), d)) ChangeToolMode(d);
}

void TToolForm::MenuPopup(QMenu* menu) {
    if (!menu) return;
    for (QAction* a : menu->actions()) {
        const QVariant v = a->property(kDetailProperty);
        if (v.isValid()) a->setChecked(v.toInt() == int(FState.FToolMode));
    }
}

void TToolForm::setStylusSwitch(TStylusSwitch end) {
    if (end == FState.FStylus || end > ssTail) return;
    TPaletteFlagScope busy(FState.FPalStat, psStylusSwitchUpdate);
    FState.FStylus = end;
    const TToolKind k = FState.FLastTool[end];
    ChangeToolMode(k < TOOL_KIND_COUNT ? FState.FLastTools[k] : tdPencil5);
}

void TToolForm::FDrpPenMtdChangePaintMode(QObject* sender) {
    if (sender != FDrpPenMtd) return;
    ChangeToolMode(paintModeToToolDetail(FDrpPenMtd->PaintMode()));
}
