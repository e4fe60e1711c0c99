#include "palette/ToolForm_popups.h"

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
    TToolForm* palette = nullptr;
    TPresetViewHooks previousHooks;
    TPresetPopupSetHost previousHost;
};
TInstalled& installed() {
    static TInstalled s;
    return s;
}

} // namespace

void installPalettePopups(TToolForm& palette) {
    TInstalled& s = installed();
    if (s.palette) return;
    s.palette = &palette;
    s.previousHooks = installPresetPopupHooks();
    TPresetPopupSetHost& host = presetPopupSetHost();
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
        return false;
    };
    host.save = [p](TPresetKind kind) { return savePaletteSet(*p, kind); };
}

void removePalettePopups(TToolForm& palette) {
    TInstalled& s = installed();
    if (s.palette != &palette) return;
    TPresetViewHooks& hooks = presetViewHooks();
    hooks.createPopup = s.previousHooks.createPopup;
    hooks.destroyPopup = s.previousHooks.destroyPopup;
    presetPopupSetHost() = s.previousHost;
    s = TInstalled{};
}

bool savePaletteSet(TToolForm& palette, TPresetKind kind) {
    TQsListView* list = nullptr;
    switch (kind) {
    case pkPenMethod:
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
    if (!list || !savePresetSetAs(*list, &palette)) return false;
    list->UpdateDisplayPosition(true);
    return true;
}
