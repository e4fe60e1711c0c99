/*
 * Turns a filter command into one run of a CFlt4Core driver on the window's active layer. Small
 * tables map an action to its routine and code, or to the kind of its dialog. A run wraps the
 * window in a host, stops the merge thread, builds the core and calls CheckParams before any pixel
 * changes. It then takes a parameter record, fixed, last accepted or from a dialog, applies it,
 * and refreshes the view whether or not that worked.
 */
#include "app/filterCommands.h"

#include <exception>
#include <new>

#include "app/MainForm.h"
#include "controls/ColorMngr.h"
#include "document/Paper.h"
#include "filterdlg/fltAdjustRun.h"
#include "filterdlg/fltFloorDlg.h"
#include "filterdlg/fltLightingDlg.h"
#include "filters/FilterUtil4.h"
#include "filters/fltColorFilters.h"
#include "filters/fltGeometry.h"
#include "filters/fltLighting.h"
#include "filters/fltTextures.h"
#include "image/vtc.h"
#include "palette/ToolForm.h"
#include "platform/Clock.h"
#include "platform/UiServices.h"
#include "view/DrawWin.h"

namespace {

struct SPlainFilter {
    eMainAction action;
    fptrFilter4 routine;
    int32_t code;
    // 0: no record; otherwise the clouds' blend byte of their fixed record.
    uint8_t clouds = 0;
};

// Both cloud entries share fltClouds4 and code 70, so only the blend byte, 1 or 17, tells them
// apart. The other rows leave clouds at 0 and are applied without a record.
constexpr SPlainFilter kPlainFilters[] = {
    {actFilterMono, fltGrayscale4, 87},           {actFilterNega, fltInvert4, 81},
    {actFilterSolarization, fltSolarize4, 56},    {actFilterBlur, fltBlur4, 64},
    {actFilterBlurStrong, fltBlurMore4, 65},      {actFilterSharp4, fltSharpen4, 12},
    {actFilterSharpStrong4, fltSharpenMore4, 13}, {actFilterFindEdge, fltFindEdges4, 53},
    {actFilterCloud, fltClouds4, 70, 1},          {actFilterCloud2, fltClouds4, 70, 17},
};

struct SDialogFilter {
    eMainAction action;
    eFltDlg kind;
};

constexpr SDialogFilter kDialogFilters[] = {
    {actFilterMosaic4, fdMosaic},
    {actFilterMedian4, fdMedian},
    {actFilterBlurMove4, fdMotionBlur},
    {actFilterNoise4, fdNoise},
    {actFilterDifuse, fdDiffuse},
    {actFilterPoster4, fdPosterize},
    {actFilterSharpCustom4, fdSharpenCustom},
    {actFilterGauss, fdGaussianBlur},
    {actFilterTwist, fdTwirl},
    {actFilterEmboss4, fdEmboss},
    {actFilterWave, fdWave},
    {actFilterHalftone, fdColorHalftone},
    {actFilterPolar, fdPolar},
    {actFilterBlurZoom, fdRadialBlur},
};

struct SAdjustFilter {
    eMainAction action;
    eAdjustDlg kind;
};

// These kinds have their own dialog runner, runAdjustDialog, so they stay apart from the table
// above. An action belongs in one of the two, since this one is searched first.
constexpr SAdjustFilter kAdjustFilters[] = {
    {actFilterContrast4, adBrightnessContrast},
    {actFilterGamma4, adGamma},
    {actFilterHLS4, adHueSaturation},
    {actFilterMonotone, adThreshold},
    {actFilterLevels4, adLevels},
    {actFilterTile, adTiles},
    {actFilterRock, adClouds},
    {actFilterPlasma, adPlasma},
    {actFilterCustom55, adCustom},
    {actFilterGradateMap, adGradientMap},
};

// Answers a pointer into the constant table, so it stays valid, or null when the action is not an
// adjustment, which callers use to try the next group.
const SAdjustFilter* adjustFilterOf(eMainAction a) {
    for (const SAdjustFilter& f : kAdjustFilters)
        if (f.action == a) return &f;
    return nullptr;
}

// The tool palette's colours, black and white while there is no palette.
SFltToolColours toolColours() {
    SFltToolColours c;
    if (TMainForm* m = mainForm())
        if (TToolForm* t = m->toolForm()) {
            c.foreground = pickerColorToColor32(t->ForegroundColor(), 255).all;
            c.background = pickerColorToColor32(t->BackgroundColor(), 255).all;
        }
    return c;
}

const SDialogFilter* dialogFilterOf(eMainAction a) {
    for (const SDialogFilter& f : kDialogFilters)
        if (f.action == a) return &f;
    return nullptr;
}

const SPlainFilter* plainFilterOf(eMainAction a) {
    for (const SPlainFilter& f : kPlainFilters)
        if (f.action == a) return &f;
    return nullptr;
}

// What the filter driver asks of the document window.
class TFltWindowHost : public IFltDrawWindow {
public:
    // Holds the window by reference, so a host must not outlive it; each command makes one on its
    // stack.
    explicit TFltWindowHost(TDrawWindow& w) : W(w) {}
    TPaper* paper() const override { return W.paper.get(); }
    void StartMergeThread(const sRect& rect, bool refreshPanes) override {
        W.StartMergeThread(&rect, refreshPanes);
    }
    void setModified(bool modified) override { W.setModified(modified); }
    void UpdatePaperView() override { W.UpdatePaperView(nullptr, true); }
    void Repaint() override { W.update(); }

private:
    TDrawWindow& W;
};

// Runs an entry's work; running out of memory or any other failure inside it
// is reported, the canvas preview taken back and the command refused, so the
// document stays as it was and usable.
template <class Body> bool guardedEntry(TDrawWindow& w, CFlt4Core& core, Body&& body) {
    // bad_alloc derives from std::exception, so its handler has to stand first or the memory
    // message would never be shown. Anything not derived from std::exception passes through.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        // The preview is undone before any message appears, so the layer is already restored while
        // the box is open.
        core.Revert();
        w.paper->err_memHandler();
        showWarningBox(kPaperMemErrorText);
    } catch (const std::exception& e) {
        core.Revert();
        w.paper->err_stdHandler(e.what());
        showWarningBox(kPaperStdErrorText);
        showWarningBox(e.what());
    }
    return false;
}

} // namespace

bool isPlainFilterAction(eMainAction a) {
    return plainFilterOf(a) != nullptr;
}

// The palette colours and the seed are stored in the record itself, so a replay does not depend on
// the colours chosen by then. For actFilterCloud2 blend is 17, giving w0 256, b2 17 and b3 255 in
// data3.
sFltObj4 cloudsRecord(uint8_t blend, uint32_t seed) {
    const SFltToolColours c = toolColours();
    sFltObj4 r{};
    r.data0.all = int32_t(c.foreground);
    r.data1.all = int32_t(c.background);
    r.data2.all = int32_t(seed);
    r.data3.w0 = 256;
    r.data3.b2 = blend;
    r.data3.b3 = 255;
    return r;
}

bool runPlainFilter(TDrawWindow& w, eMainAction a, bool* reached) {
    // Cleared before the first test, so every early return below leaves the caller with false.
    if (reached) *reached = false;
    const SPlainFilter* f = plainFilterOf(a);
    if (!f || !w.paper) return false;
    TFltWindowHost host(w);
    // The merge thread reads the layer; it must be idle while the filter
    // writes it. The driver asks for the merge of the changed rectangle.
    w.StopMergeThread();
    CFlt4Core core(&host, w.getActiveFlow(), w.paper->ActiveLayer(), f->routine);
    if (!core.CheckParams()) return false;
    // Set before the filter is applied, so a filter that passed CheckParams counts as reached even
    // if EventFilter then answers false.
    if (reached) *reached = true;
    // The clouds take a new seed every time, so a repeat gives a new pattern;
    // the recorded seed replays the same one.
    const bool ok = f->clouds ? core.EventFilter(f->code, cloudsRecord(f->clouds, timeGetTime()))
                              : core.EventFilter(f->code);
    w.UpdatePaperView(nullptr, false);
    w.update();
    return ok;
}

bool runAlphaViaDensity(TDrawWindow& w, uint32_t colour) {
    if (!w.paper) return false;
    TFltWindowHost host(w);
    w.StopMergeThread();
    CFlt4Core core(&host, w.getActiveFlow(), w.paper->ActiveLayer(), fltAlphaViaDensity4);
    sFltObj2 r{};
    r.data0.all = int32_t(colour);
    r.data1.b0 = 1;
    // A failed CheckParams does not return early here: it only skips the filter, and the merge
    // over the whole paper is started again at the end either way.
    const bool ok = core.CheckParams() && alphaViaDensityCommand(core, 63, r);
    w.UpdatePaperView(nullptr, true);
    w.update();
    const sRect whole{0, 0, w.paper->paperSize().x, w.paper->paperSize().y};
    w.StartMergeThread(&whole, true);
    return ok;
}

// Lighting and the floor are in neither table because each has its own run function with its own
// record type.
bool isDialogFilterAction(eMainAction a) {
    return dialogFilterOf(a) != nullptr || adjustFilterOf(a) != nullptr || a == actFilterLighting ||
           a == actFilterFloor;
}

namespace {

bool runAdjustFilter(TDrawWindow& w, const SAdjustFilter& f, bool repeat, const TFltShowModal& showModal,
                     bool* accepted) {
    TFltWindowHost host(w);
    w.StopMergeThread();
    CFlt4Core core(&host, w.getActiveFlow(), w.paper->ActiveLayer(), adjustDlgInfo(f.kind).routine);
    if (!core.CheckParams()) return false;
    SAdjustDlgHost h;
    h.owner = &w;
    h.showModal = showModal;
    h.tool = toolColours();
    if (TMainForm* m = mainForm()) h.gradients = m->gradMngr();
    // accepted is handed on untouched: runAdjustDialog reports through it, and runDialogFilter has
    // already cleared it for the early return above.
    const bool applied = runAdjustDialog(f.kind, core, repeat, h, accepted);
    w.UpdatePaperView(nullptr, false);
    w.update();
    return applied;
}

// One light over the layer; the record's block is the light.
bool runLightingFilter(TDrawWindow& w, bool repeat, const TFltShowModal& showModal, bool* took) {
    TFltWindowHost host(w);
    w.StopMergeThread();
    CFlt4Core core(&host, w.getActiveFlow(), w.paper->ActiveLayer(), fltLighting4);
    if (!core.CheckParams()) return false;
    // The dialog and the apply both run inside the guard, since either may throw while a preview
    // is on the layer. rec and light are local to the body and last until EventFilter returns.
    const bool applied = guardedEntry(w, core, [&] {
        sFltObjComplex rec;
        initFltObjComplex(rec, 1, sizeof(SFltLight));
        SFltLight light{};
        const bool accepted = repeat ? getLastLightingParams(rec, light)
                                     : executeLightingDialog(rec, light, core, &w, showModal);
        // Set before the apply, so accepted values make this the filter to repeat even when
        // EventFilter fails or throws.
        if (accepted && took) *took = true;
        return accepted && core.EventFilter(74, rec);
    });
    w.UpdatePaperView(nullptr, false);
    w.update();
    return applied;
}

bool runFloorFilter(TDrawWindow& w, bool repeat, const TFltShowModal& showModal,
                    const std::function<bool(std::string&)>& askFile, bool* took) {
    TFltWindowHost host(w);
    w.StopMergeThread();
    CFlt4Core core(&host, w.getActiveFlow(), w.paper->ActiveLayer(), fltFloor4v3);
    if (!core.CheckParams()) return false;
    const bool applied = guardedEntry(w, core, [&] {
        SFltFloor rec;
        initFltFloor(rec);
        // The record's two texture images live as long as the command.
        TMTC tex0, tex1;
        const bool accepted = repeat ? getLastFloorParams(rec, tex0, tex1, core)
                                     : executeFloorDialog(rec, tex0, tex1, core, &w, showModal, askFile);
        if (accepted && took) *took = true;
        return accepted && core.EventFilter(99, rec);
    });
    w.UpdatePaperView(nullptr, false);
    w.update();
    return applied;
}

} // namespace

bool runDialogFilter(TDrawWindow& w, eMainAction a, bool repeat, const TFltShowModal& showModal,
                     const std::function<bool(std::string&)>& askFile, bool* accepted) {
    if (accepted) *accepted = false;
    // The groups are tried in turn: adjustments, lighting, floor, then the table of dialog
    // filters. Each branch tests w.paper before its run function, which reads the paper without a
    // test of its own.
    if (const SAdjustFilter* adj = adjustFilterOf(a))
        return w.paper && runAdjustFilter(w, *adj, repeat, showModal, accepted);
    if (a == actFilterLighting) return w.paper && runLightingFilter(w, repeat, showModal, accepted);
    if (a == actFilterFloor) return w.paper && runFloorFilter(w, repeat, showModal, askFile, accepted);
    const SDialogFilter* f = dialogFilterOf(a);
    if (!f || !w.paper) return false;
    const SFltDlgDesc& desc = fltDlgDesc(f->kind);
    TFltWindowHost host(w);
    // The previews and the filter write the layer the merge thread reads.
    w.StopMergeThread();
    CFlt4Core core(&host, w.getActiveFlow(), w.paper->ActiveLayer(), desc.routine);
    if (!core.CheckParams()) return false;
    UFltDlgRecord rec{};
    const bool took = repeat ? filterLastParams(f->kind, rec, core)
                             : executeFilterDialog(f->kind, rec, core, &w, showModal, w.m_bSmoothZoom);
    bool applied = false;
    if (took) {
        if (accepted) *accepted = true;
        // recordSize tells which member of rec the kind uses: kFltObj2Size sends r2, any other
        // size sends r4. The choice must match what the dialog filled in, or the filter would read
        // the wrong member.
        applied = desc.recordSize == kFltObj2Size ? core.EventFilter(desc.code, rec.r2)
                                                  : core.EventFilter(desc.code, rec.r4);
    }
    // A cancelled preview has been reverted: the canvas shows the layer again.
    w.UpdatePaperView(nullptr, false);
    w.update();
    return applied;
}
