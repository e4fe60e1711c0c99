/*
 * Works on a whole preset set through the list view that shows it. presetKindOf finds the kind
 * from the view's class, and that kind picks the words and dialog types from one table and the
 * manager to load or save. Opening and saving under a new name first ask for a path, starting at
 * the set's present file, and then go on to loadPresetSet or writePresetSet. Those two turn the
 * managers' different result codes into a bool for the caller. The dialog hook is kept for the
 * whole run and shared by both ways of asking.
 */
#include "panels/PresetSets.h"

#include <filesystem>

#include "paint/gradSetFile.h"
#include "platform/UiServices.h"
#include "platform/qt/fileDialogs.h"

namespace {

// Indexed by TPresetKind, so the rows must stay in the order of its values, from pkSwatch to
// pkTone.
constexpr TPresetKindText kTexts[] = {
    {"色", "色見本", ofColorPalettesR, ofColorPalettesW},
    {"ブラシ", "ブラシ集", ofPenMethodsR, ofPenMethodsW},
    {"ペン先", "ペン先集", ofPenShapesR, ofPenShapesW},
    {"グラデーション", "グラデーション集", ofGradientsR, ofGradientsW},
    {"トーン", "トーン集", ofScreenTonesR, ofScreenTonesW},
};
constexpr TPresetKindText kOtherText{"アイテム", "セット", ofAllImagesR, ofAllImagesW};

// A failure hides the count of missing items. PRESET_OK with 3 missing gives the partial warning
// with the 3 in it; with 0 missing nothing is shown.
void warnLoad(const char* set, int32_t code, int32_t missing) {
    if (code != PRESET_OK)
        showWarning(presetMessage(PRESET_LOAD_FAILED_FMT, set, code, false));
    else if (missing > 0)
        showWarning(presetMessage(PRESET_NOT_ALL_READ_FMT, set, missing, true));
}

} // namespace

// A null view fails every cast and answers false. The kind is then left unset, so callers may read
// it only after true.
bool presetKindOf(const TQsListView* view, TPresetKind& kind) {
    if (dynamic_cast<const TPenMethodListView*>(view))
        kind = pkPenMethod;
    else if (dynamic_cast<const TPenNibListView*>(view))
        kind = pkPenNib;
    else if (dynamic_cast<const TSwatchListView*>(view))
        kind = pkSwatch;
    else if (dynamic_cast<const TGradientListView*>(view))
        kind = pkGradient;
    else if (dynamic_cast<const TToneListView*>(view))
        kind = pkTone;
    else
        return false;
    return true;
}

TPresetKindText presetKindText(TPresetKind kind) {
    return kind >= pkSwatch && kind <= pkTone ? kTexts[kind] : kOtherText;
}

TPresetKindText presetKindText(const TQsListView* view) {
    TPresetKind k;
    return presetKindOf(view, k) ? kTexts[k] : kOtherText;
}

// The const is cast away only to reach Manager(); nothing but LastPath() is read.
std::string presetSetPath(const TQsListView& view) {
    TQsListView* v = const_cast<TQsListView*>(&view);
    if (auto* p = dynamic_cast<TPenMethodListView*>(v)) return p->Manager() ? p->Manager()->LastPath() : "";
    if (auto* p = dynamic_cast<TPenNibListView*>(v)) return p->Manager() ? p->Manager()->LastPath() : "";
    if (auto* p = dynamic_cast<TSwatchListView*>(v)) return p->Manager() ? p->Manager()->LastPath() : "";
    if (auto* p = dynamic_cast<TGradientListView*>(v)) return p->Manager() ? p->Manager()->LastPath() : "";
    if (auto* p = dynamic_cast<TToneListView*>(v)) return p->Manager() ? p->Manager()->LastPath() : "";
    return {};
}

// The error_code form of the call makes a file system error answer false instead of throwing. A
// directory is no regular file and answers false too.
bool presetSetFileExists(const TQsListView& view) {
    const std::string path = presetSetPath(view);
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool loadPresetSet(TQsListView& view, const std::string& path, bool append) {
    TPresetKind kind;
    if (!presetKindOf(&view, kind)) return false;
    const char* set = kTexts[kind].set;
    bool ok = false;
    switch (kind) {
    case pkPenMethod: {
        CPenMethodMngr* m = static_cast<TPenMethodListView&>(view).Manager();
        if (!m) return false;
        // A set file is edited as it is: a file that lacks a paint mode is
        // not completed with built-in brushes here.
        int32_t missing = 0;
        // Items that could not be read bring a warning but still count as success; only the code
        // decides ok.
        const int32_t code = m->loadBrushCollection(path, append, missing);
        warnLoad(set, code, missing);
        ok = code == PRESET_OK;
        break;
    }
    case pkPenNib: {
        CPenShapeMngr* m = static_cast<TPenNibListView&>(view).Manager();
        if (!m) return false;
        int32_t missing = 0;
        const int32_t code = m->loadPenNibCollection(path, append, missing);
        warnLoad(set, code, missing);
        ok = code == PRESET_OK;
        break;
    }
    case pkSwatch: {
        TSwatchMngr* m = static_cast<TSwatchListView&>(view).Manager();
        ok = m && m->Load(path, append); // warns by itself
        break;
    }
    case pkGradient: {
        CGradMngr* m = static_cast<TGradientListView&>(view).Manager();
        if (!m) return false;
        ok = m->load(path, append);
        // The text is asked for whether or not load() succeeded, so a warning can appear together
        // with a true result.
        const std::string w = m->lastLoadWarning();
        if (!w.empty()) showWarning(w);
        break;
    }
    case pkTone: {
        CToneMngr* m = static_cast<TToneListView&>(view).Manager();
        if (!m) return false;
        ok = m->load(path, append);
        if (m->lastLoadCode() != 0)
            showWarning(toneLoadFailedText(m->lastLoadCode()));
        else if (m->lastLoadMissing() > 0)
            showWarning(toneItemsMissingText(m->lastLoadMissing()));
        break;
    }
    }
    return ok;
}

// An empty path or another kind of view answers false silently, while a missing manager leaves ok
// false and so reaches the warning at the end.
bool writePresetSet(TQsListView& view, const std::string& path) {
    TPresetKind kind;
    if (!presetKindOf(&view, kind) || path.empty()) return false;
    bool ok = false;
    switch (kind) {
    case pkPenMethod:
        if (CPenMethodMngr* m = static_cast<TPenMethodListView&>(view).Manager()) {
            ok = m->save(path) == PRESET_OK;
            if (ok) m->setLastPath(path);
        }
        break;
    case pkPenNib:
        if (CPenShapeMngr* m = static_cast<TPenNibListView&>(view).Manager()) {
            ok = m->save(path) == PRESET_OK;
            if (ok) m->setLastPath(path);
        }
        break;
    case pkSwatch:
        if (TSwatchMngr* m = static_cast<TSwatchListView&>(view).Manager()) {
            ok = m->Save(path);
            // Path and modified flag are set only after a successful write, so a failed save does
            // not make the set look saved or point it at the new file.
            if (ok) {
                m->setLastPath(path);
                m->setModified(false);
            }
        }
        break;
    case pkGradient:
        if (CGradMngr* m = static_cast<TGradientListView&>(view).Manager()) {
            ok = saveGradientSetFile(path, *m) == 0;
            if (ok) {
                m->setLastPath(path);
                m->setModified(false);
            }
        }
        break;
    case pkTone:
        if (CToneMngr* m = static_cast<TToneListView&>(view).Manager()) ok = m->save(path) == 0;
        break;
    }
    if (!ok) showWarning(std::string("「") + kTexts[kind].set + "」を保存できませんでした。\n" + path);
    return ok;
}

// Created at the first call and handed out by reference, so assigning to the result installs a
// dialog. While it is empty, askPresetSetPath uses the real one.
TPresetSetDialog& presetSetDialogHook() {
    static TPresetSetDialog hook;
    return hook;
}

bool askPresetSetPath(TPresetKind kind, bool save, const std::string& start, std::string& path,
                      QWidget* parent) {
    const TPresetKindText t = presetKindText(kind);
    const TOpenFilterType dialogKind = save ? t.saveKind : t.openKind;
    if (auto& hook = presetSetDialogHook()) return hook(dialogKind, start, path);
    return ExecOpenFilterDialog(path, dialogKind, start, nullptr, nullptr, parent);
}

bool openPresetSet(TQsListView& view, bool append, QWidget* parent) {
    TPresetKind kind;
    if (!presetKindOf(&view, kind)) return false;
    std::string path;
    // Cancelling returns here, before the set is touched.
    if (!askPresetSetPath(kind, false, presetSetPath(view), path, parent)) return false;
    return loadPresetSet(view, path, append);
}

bool savePresetSetAs(TQsListView& view, QWidget* parent) {
    TPresetKind kind;
    if (!presetKindOf(&view, kind)) return false;
    std::string path;
    if (!askPresetSetPath(kind, true, presetSetPath(view), path, parent)) return false;
    return writePresetSet(view, path);
}
