#include "app/filterCommands.h"

#include "document/Paper.h"
#include "filters/FilterUtil4.h"
#include "filters/fltColorFilters.h"
#include "image/vtc.h"
#include "view/DrawWin.h"

namespace {

struct SPlainFilter {
    eMainAction action;
    fptrFilter4 routine;
    int32_t code;
};

constexpr SPlainFilter kPlainFilters[] = {
    {actFilterMono, fltGrayscale4, 87},           {actFilterNega, fltInvert4, 81},
    {actFilterSolarization, fltSolarize4, 56},    {actFilterBlur, fltBlur4, 64},
    {actFilterBlurStrong, fltBlurMore4, 65},      {actFilterSharp4, fltSharpen4, 12},
    {actFilterSharpStrong4, fltSharpenMore4, 13}, {actFilterFindEdge, fltFindEdges4, 53},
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

} // namespace

bool isPlainFilterAction(eMainAction a) {
    return plainFilterOf(a) != nullptr;
}

bool runPlainFilter(TDrawWindow& w, eMainAction a) {
    const SPlainFilter* f = plainFilterOf(a);
    if (!f || !w.paper) return false;
    TFltWindowHost host(w);
    // The merge thread reads the layer; it must be idle while the filter
    // writes it. The driver asks for the merge of the changed rectangle.
    w.StopMergeThread();
    CFlt4Core core(&host, w.getActiveFlow(), w.paper->ActiveLayer(), f->routine);
    if (!core.CheckParams() || !core.EventFilter(f->code)) return false;
    w.UpdatePaperView(nullptr, false);
    w.update();
    return true;
}

bool isDialogFilterAction(eMainAction a) {
    return dialogFilterOf(a) != nullptr;
}

bool runDialogFilter(TDrawWindow& w, eMainAction a, bool repeat, const TFltShowModal& showModal) {
    const SDialogFilter* f = dialogFilterOf(a);
    if (!f || !w.paper) return false;
    const SFltDlgSpec& spec = fltDlgSpec(f->kind);
    TFltWindowHost host(w);
    // The previews and the filter write the layer the merge thread reads.
    w.StopMergeThread();
    CFlt4Core core(&host, w.getActiveFlow(), w.paper->ActiveLayer(), spec.routine);
    if (!core.CheckParams()) return false;
    UFltDlgRecord rec{};
    const bool accepted = repeat ? filterLastParams(f->kind, rec, core)
                                 : executeFilterDialog(f->kind, rec, core, &w, showModal, w.m_bSmoothZoom);
    bool applied = false;
    if (accepted)
        applied = spec.recordSize == kFltObj2Size ? core.EventFilter(spec.code, rec.r2)
                                                  : core.EventFilter(spec.code, rec.r4);
    // A cancelled preview has been reverted: the canvas shows the layer again.
    w.UpdatePaperView(nullptr, false);
    w.update();
    return applied;
}
