// The tool palette: the keys the shortcuts and the document window left, the
// tool a held tool key lends until its release, and the temporary input
// modes that modifier keys give a press on the canvas.
#include <QMenu>
#include <QTimer>

#include "controls/ItemPicker.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "palette/PaneButtons.h"
#include "palette/ToolForm.h"
#include "panels/PresetLV.h"
#include "platform/Clock.h"
#include "platform/UiServices.h"
#include "platform/VirtualKeys.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {
// Turns key presses and held modifiers into tool changes that may last just as long as the key is
// down. ProcessKey looks a key up, processCommand carries the command out, and UnhookKey or
// UnhookMouse brings FOldToolMode back when FShift says so. CheckSysMode works out a temporary sub
// mode from the modifiers held now, HookSysMode puts it in and UnhookSysMode takes it out. The
// flags in FShift.status tie these steps together, so a hook needs its matching unhook.
bool held(uint16_t vkey) {
    // GetKeyState returns a signed 16-bit value whose top bit is set while the key is down, so a
    // held key reads as negative.
    return GetKeyState(vkey) < 0;
}
} // namespace

// ---- tool shift ----

void TToolForm::StartToolShiftTimer() {
    const CAppProfile& prf = appProfile();
    // A measurement already running keeps its start time; restarting it would make a long hold
    // look short.
    if (!prf.UseToolShift || FShift.running) return;
    FShift.start(true, timeGetTime());
    if (FToolShiftTimer) FToolShiftTimer->start();
}

void TToolForm::ToolShiftTimerTimer() {
    const CAppProfile& prf = appProfile();
    FShift.poll(prf.UseToolShift, prf.ToolShiftStartTime, timeGetTime());
    if (!FShift.running && FToolShiftTimer) FToolShiftTimer->stop();
}

void TToolForm::HookKey() {
    ToolShiftTimerTimer();
    FShift.status |= twsHookKey;
}

void TToolForm::UnhookKey() {
    // The time the key was held decides, even when no tick came in between.
    ToolShiftTimerTimer();
    const bool useShift = appProfile().UseToolShift;
    if (useShift && FToolShiftTimer) FToolShiftTimer->stop();
    // keyUp decides from the time polled above whether the tool was just lent; if so, the tool
    // ProcessKey saved comes back.
    if (FShift.keyUp(useShift)) ChangeToolMode(FOldToolMode);
}

void TToolForm::HookMouse() {
    ToolShiftTimerTimer();
    FShift.status |= twsHookMouse;
}

void TToolForm::UnhookMouse() {
    if (FShift.mouseUp(playing())) ChangeToolMode(FOldToolMode);
}

// ---- keys ----

bool TToolForm::ProcessKey(uint32_t key, uint16_t shift) {
    // Further presses, auto-repeat included, are swallowed while this flag stands, so a held tool
    // key does not cycle through the tools.
    if (FShift.has(twsToolModeChanged)) return true;
    if (key == vk::TAB) {
        if (shift & ssCtrl) return false;
        FHost->toggleToolWindows();
        FShift.status |= twsToolModeChanged;
        return true;
    }
    if (FIsPlay || key > 0xFFFF) return false;

    const CAppProfile& prf = appProfile();
    const bool sh = shift & ssShift, alt = shift & ssAlt, ctrl = shift & ssCtrl;
    int32_t id = FHost->commandFromKey(int32_t(key), sh, alt, ctrl);
    // Without ToolFindNext, Shift asks for cycling. If Shift+B has no command of its own but B
    // has, the second lookup finds B's command, and cycle below becomes true because sh is set.
    if (id == 0 && !prf.ToolFindNext && sh) id = FHost->commandFromKey(int32_t(key), false, alt, ctrl);
    // The id is narrowed to 16 bits below; 65536 would turn into 0 there.
    if (id <= 0 || id > 0xFFFF) return false;

    // During a tool shift FOldToolMode already holds the tool to return to; saving again would
    // store the lent one.
    if (!FShift.has(twsToolShiftMode)) FOldToolMode = FState.FToolMode;
    const bool cycle = prf.ToolFindNext || sh;
    const SToolKeyCommand c = toolKeyCommand(uint16_t(id));
    if (!processCommand(c, uint16_t(key), cycle)) return false;
    if (c.action == EToolKeyAction::toolKind || c.action == EToolKeyAction::rulerEdit) {
        StartToolShiftTimer();
        FShift.status |= twsToolModeChanged;
    }
    return true;
}

// The result tells whether the key is used up, not whether anything changed: a command that cannot
// run at the moment may still return true.
bool TToolForm::processCommand(const SToolKeyCommand& c, uint16_t key, bool cycle) {
    using A = EToolKeyAction;
    switch (c.action) {
    case A::none:
        return false;
    case A::toolKind: {
        // An open detail list of the kind's button shows the remembered
        // detail; cycling behind it would surprise.
        const TQsGlyphButton* b = GetToolButton(c.kind);
        const QMenu* m = ToolMenu(c.kind);
        const bool open = b && m && m->isVisible();
        ChangeToolByKey(key, c.kind, cycle && !open);
        return true;
    }
    case A::swapColors:
        ExChangeColors();
        return true;
    case A::initColors:
        InitColor();
        return true;
    case A::rulerEdit: {
        // The key presses the ruler pane's edit button. Without that pane
        // nothing could ever take the key, so it is left to others; a window
        // that refuses edits now still swallows it, as a tool key would be.
        TQsGlyphButton* edit = FPaneBtn ? FPaneBtn->FBtnRuler.data() : nullptr;
        if (!edit) return false;
        if (FWindow && FWindow->canAcceptEditCmd(true, false, false, true)) {
            FWindow->dragMoveObjectExecute();
            if (edit->isEnabled()) {
                edit->SetDown(!edit->GetDown());
                BtnRulerClick(edit);
            }
        }
        return true;
    }
    case A::layerMove:
    case A::layerSelect:
        // The layer pane carries these out; without it the key is not ours.
        if (!FLstLayer) return false;
        if (FWindow && FWindow->canAcceptEditCmd(true, false, false, true)) {
            FWindow->dragMoveObjectExecute();
            if (c.action == A::layerMove)
                FHost->moveActiveLayer(c.arg);
            else
                FHost->selectVisibleLayer(c.arg);
        }
        return true;
    case A::brushStep: {
        TPaintMode pm;
        TQsListView* list = nullptr;
        if (toolDetailToPaintMode(pm, FState.FToolMode))
            list = FDrpPenMtd;
        else if (FState.FToolMode == tdGradient)
            list = FChkGrad;
        if (!list) return false;
        const int32_t to = list->SelectIndex() + c.arg;
        // A step past either end is dropped but still uses up the key: from row 0, an argument of
        // -1 gives -1 and the selection stays.
        if (to >= 0 && to < list->ItemCount()) {
            list->SelectItem(to, true);
            if (list == FDrpPenMtd) DispatchPaintParam();
        }
        return true;
    }
    case A::density:
        return SetToolDensity(c.arg);
    case A::radiusStep:
        return c.arg > 0 ? SetPenNibSizeNext(c.minRadius) : SetPenNibSizePrev(c.minRadius);
    case A::rotationStep:
        return c.arg > 0 ? SetPenNibRotCW() : SetPenNibRotACW();
    case A::strokeMethod:
        return SetStrokeOpt(c.arg);
    }
    return false;
}

// ---- temporary input modes ----

bool TToolForm::IsCursorOnSelection() const {
    if (!FWindow || !FWindow->paper) return false;
    const TPaper& p = *FWindow->paper;
    if (!p.hasActiveMask() || held(vk::SHIFT)) return false;
    // The modifier that rules out the selection depends on the shortcut scheme: Ctrl in the old
    // one, Alt in the other.
    if (appProfile().UseOldShortCut ? held(vk::CONTROL) : held(vk::MENU)) return false;
    const int32_t level = FWindow->GetImageIndex();
    const sPos at = FWindow->view.ViewPos2PaperPosInt(FWindow->cursorClientPos(), level);
    // The mask counts from about half coverage: 128 is on the selection, 127 is not. The same
    // level goes into the conversion and the lookup, so the coordinates fit the mask.
    return p.getViewMaskValue(at.x, at.y, level) > 127;
}

bool TToolForm::CheckSysMode(eSYSMODE& mode, int32_t& subCode, bool skipSelectionMove) const {
    // A live stroke keeps its mode whatever modifiers are pressed; a stroke being played back does
    // not block the query.
    if (FWindow && FWindow->isStrokingNow() && !FWindow->m_eventPlaying) return false;
    const CAppProfile& prf = appProfile();
    SSysModeQuery q;
    q.mode = toolSubKindToSysMode(FState.FToolSubMode);
    q.subCode = toolSubKindToSubCode(FState.FToolSubMode);
    q.alt = held(vk::MENU);
    q.ctrl = held(vk::CONTROL);
    q.shift = held(vk::SHIFT);
    q.space = held(vk::SPACE);
    q.oldScheme = prf.UseOldShortCut;
    q.layerMoveWithCtrlKey = prf.layerMoveWithCtrlKey;
    q.windowSet = FWindow != nullptr;
    // A running free transform keeps its handles under every modifier.
    q.freeTransform = FWindow && FWindow->isFreeTransform();
    q.playing = playing();
    q.skipSelectionMove = skipSelectionMove;
    if (FWindow && FWindow->paper) {
        const TPaper& p = *FWindow->paper;
        q.hasActiveMask = p.hasActiveMask();
        const CLayerData* l = p.getLayerData(p.ActiveLayer());
        q.activeLayerIsText = l && l->isTextLayer();
    }
    q.ctx = this;
    // The cursor test is handed over as a callback with this as its context, so the mask is read
    // only if the rule calls it.
    q.cursorOnSelection = [](const void* self) {
        return static_cast<const TToolForm*>(self)->IsCursorOnSelection();
    };
    return checkSysModeRule(q, mode, subCode);
}

void TToolForm::HookSysMode(eSYSMODE mode, int32_t subCode) {
    // Hooks do not nest: a second one would overwrite FOldToolSubKind with the temporary sub mode
    // and lose the real one.
    if (FShift.has(twsHookSysMode)) return;
    if (playing() && isEditingSysMode(mode)) return;
    const uint8_t k = sysModeToToolSubKind(mode, uint8_t(subCode));
    if (k == TOOL_SUB_KIND_NONE) return;
    FOldToolSubKind = FState.FToolSubMode;
    ChangeToolSubMode(TToolSubKind(k), false);
    FShift.status |= twsHookSysMode;
}

void TToolForm::UnhookSysMode(bool forceEnd) {
    if (!FShift.has(twsHookSysMode)) return;
    ChangeToolSubMode(FOldToolSubKind, forceEnd);
    FShift.status &= uint8_t(~twsHookSysMode);
}

bool TToolForm::ChangeToolSubMode(TToolSubKind s, bool forceEnd) {
    const bool changed = FState.FToolSubMode != s;
    // updateEventProcs or UpdateControls may lead back here; the nested call then just reports the
    // comparison.
    if (FState.FPalStat.has(psChangeToolMode)) return changed;
    TPaletteFlagScope busy(FState.FPalStat, psChangeToolMode);
    // The first call runs while FToolSubMode still holds the old value, so forceEnd applies to the
    // old mode; the call after the assignment sees the new one.
    if (FWindow) FWindow->updateEventProcs(forceEnd);
    FState.FToolSubMode = s;
    if (FWindow) {
        FWindow->UpdateControls();
        FWindow->updateEventProcs(false);
    }
    return changed;
}
