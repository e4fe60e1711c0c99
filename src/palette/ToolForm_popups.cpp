/*
 * Routes the preset lists' popup and editor requests to one palette by replacing process-wide
 * hooks, editor sources and the set host. Installing keeps the earlier values in a single static
 * record, and removal writes them back from it. The callbacks hold a plain pointer to the palette,
 * so removal must come before the palette is destroyed. They read its managers and lists only when
 * called, and so follow later changes.
 */
#include "palette/ToolForm_popups.h"

#include "controls/ColorCells.h"
#include "dialogs/DlgBrushEditor.h"
#include "dialogs/DlgGradEditor.h"
#include "dialogs/DlgToneEditor.h"
#include "document/Paper.h"
#include "view/DrawWin.h"

#include "paint/gradMngr.h"
#include "paint/patMngr.h"
#include "paint/penMethod.h"
#include "paint/penShapeMngr.h"
#include "palette/ToolForm.h"
#include "panels/PresetLV.h"
#include "panels/PresetSets.h"
#include "panels/QsPop.h"

namespace {

struct TInstalled {
    // Null means nothing is installed; both install and remove decide by this pointer.
    TToolForm* palette = nullptr;
    TPresetViewHooks previousHooks;
    TPresetPopupSetHost previousHost;
    TPresetViewHooks previousEditorHooks;
    TBrushEditorSourceFn previousEditorSource;
    TToneEditorSourceFn previousToneSource;
    TGradEditorSourceFn previousGradSource;
};
TInstalled& installed() {
    static TInstalled s;
    return s;
}

} // namespace

void installPalettePopups(TToolForm& palette) {
    TInstalled& s = installed();
    // A second call, even for the same palette, must stop here: it would record the palette's own
    // callbacks as the earlier ones, and removal would then put back pointers to it.
    if (s.palette) return;
    s.palette = &palette;
    s.previousHooks = installPresetPopupHooks();
    s.previousEditorHooks = installBrushEditorHooks();
    s.previousEditorSource = brushEditorSource();
    // The tone and gradient editors chain behind the brush editor's hooks,
    // so restoring those restores all three.
    installToneEditorHooks();
    installGradEditorHooks();
    s.previousToneSource = toneEditorSource();
    s.previousGradSource = gradEditorSource();
    toneEditorSource() = [p = &palette] {
        TToneEditorSource src;
        src.ToneMngr = p->ToneMngr();
        // The name is written only when an image is returned; with no window, paper or ready paper
        // the caller's string stays untouched.
        src.ActiveImage = [p](std::string& name) -> const TMTC* {
            const TDrawWindow* w = p->window();
            if (!w || !w->paper || !w->paper->isReady()) return nullptr;
            name = w->paper->fileName();
            return w->paper->VRAM();
        };
        return src;
    };
    gradEditorSource() = [p = &palette] {
        TGradEditorSource src;
        src.GradMngr = p->GradMngr();
        // Without a colour cell both colours keep the defaults of the source struct.
        if (const TTwinColorCell* cell = p->ToolCell()) {
            src.Foreground = cell->ForegroundColor();
            src.Background = cell->BackgroundColor();
        }
        return src;
    };
    brushEditorSource() = [p = &palette] {
        TBrushEditorSource src;
        TPenMethodListView* brushes = p->DrpPenMtd();
        // With no brush list the palette's own manager serves instead, and the stroke and the
        // brush in use are null.
        src.PenMtdMngr = brushes ? brushes->Manager() : p->PenMtdMngr();
        src.PenNibMngr = p->PenNibMngr();
        src.Stroke = brushes ? brushes->Stroke() : nullptr;
        src.BrushInUse = brushes ? &brushes->AliasRef() : nullptr;
        src.ActiveImage = [p]() -> const TMTC* {
            const TDrawWindow* w = p->window();
            return w && w->paper && w->paper->isReady() ? w->paper->VRAM() : nullptr;
        };
        return src;
    };
    TPresetPopupSetHost& host = presetPopupSetHost();
    // Copied before load and save are replaced below; the host's other members stay as they are.
    s.previousHost = host;
    TToolForm* p = &palette;
    host.load = [p](TPresetKind kind, const std::string& path, bool append) {
        switch (kind) {
        case pkPenMethod:
            return p->LoadPMT(path, append);
        case pkPenNib:
            return p->LoadPSH(path, append);
        case pkSwatch:
            return p->LoadQPL(path, append);
        case pkGradient:
            return p->LoadQGS(path, append);
        case pkTone:
            return p->LoadQTS(path, append);
        }
        // Reached only by a kind with no case above, which counts as a failed load.
        return false;
    };
    host.save = [p](TPresetKind kind) { return savePaletteSet(*p, kind); };
}

void removePalettePopups(TToolForm& palette) {
    TInstalled& s = installed();
    if (s.palette != &palette) return;
    TPresetViewHooks& hooks = presetViewHooks();
    // The popup pair comes from the first snapshot and the item pair from the brush editor's, each
    // matching the installer that returned it.
    hooks.createPopup = s.previousHooks.createPopup;
    hooks.destroyPopup = s.previousHooks.destroyPopup;
    hooks.newItem = s.previousEditorHooks.newItem;
    hooks.editItem = s.previousEditorHooks.editItem;
    brushEditorSource() = s.previousEditorSource;
    toneEditorSource() = s.previousToneSource;
    gradEditorSource() = s.previousGradSource;
    presetPopupSetHost() = s.previousHost;
    // Clearing the record drops the saved callbacks and lets another palette install.
    s = TInstalled{};
}

bool savePaletteSet(TToolForm& palette, TPresetKind kind) {
    TQsListView* list = nullptr;
    switch (kind) {
    case pkPenMethod:
        // The list pane is preferred over the drop-down; the cast gives both branches one pointer
        // type.
        list = palette.LstPenMtd() ? static_cast<TQsListView*>(palette.LstPenMtd()) : palette.DrpPenMtd();
        break;
    case pkPenNib:
        list = palette.LstPenNib();
        break;
    case pkSwatch:
        list = palette.LstSwt();
        break;
    case pkGradient:
        list = palette.ChkGrad();
        break;
    case pkTone:
        list = palette.ChkTone();
        break;
    }
    // A missing list and an unsuccessful save both give false, and the display is then left alone.
    if (!list || !savePresetSetAs(*list, &palette)) return false;
    list->UpdateDisplayPosition(true);
    return true;
}
