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
