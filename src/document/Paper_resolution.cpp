// TPaper: every layer, mask and ruler resampled for a new paper size. The
// current form and the older ones that drawings of earlier builds replay
// with differ in the resampling, in what becomes of text layers and set
// rows, and in what else follows the paper.
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/paperCanvas.h"

using namespace paper_canvas;

namespace {

using TChange = TPaper::SWholeChange;

// A change whose layers are resampled by rule, into new lists or in place
// alike, so that the recording (built for undo) and its replay (in place)
// give the same layers; it records code with the copy mode it was given.
//
// Every layer keeps all its attributes whatever the copy mode: a new
// resolution is the same layers resampled, and the replay, changing the
// layers in place, has always kept their lock, clipping, sheet colour and
// links. Built with mode 0 they used to lose them, and the recorded
// document and its replay parted.
TChange resolutionChange(const TPaper& P, int32_t code, int32_t w, int32_t h, int32_t mode,
                         const SZoomRule& rule, TChange::TMaskRule masks) {
    TChange c;
    c.cmd = udcnComplexReso;
    c.newSize = {w, h};
    const sSize size = c.newSize;
    c.build = [=](const CLayerData& old, const sSize& prev) { return zoomedLayer(old, size, rule, 1, prev); };
    c.masks = masks;
    c.progressCaption = kResolutionProgressText;
    CEventMngr* rec = P.recorder();
    c.packet = [=] {
        if (rec) paperRecorder().pushEventResolution(*rec, code, w, h, mode);
    };
    return c;
}

} // namespace

bool TPaper::eventEditResolutionHQ3(TFlowImage* flow, int32_t w, int32_t h, int32_t mode, bool scaleText,
                                    bool undo) {
    const SZoomRule rule{.method = 2,
                         .alphaWeighted = true,
                         .keepKinds = true,
                         .textRule = 2,
                         .scaleFonts = scaleText,
                         .keepSetView = false};
    // Recorded whether or not undo data could be kept: the change happens
    // either way, and the recording must say so.
    // Code 39 replays with text scaling, 38 without.
    TChange c = resolutionChange(*this, scaleText ? 39 : 38, w, h, mode, rule, TChange::masksResampleHQ);
    if (m_paperSize.x > 0 && m_paperSize.y > 0) {
        c.rulers = TChange::rulersScale;
        c.rulerScale = {float(w) / float(m_paperSize.x), float(h) / float(m_paperSize.y)};
    }
    return __changeWhole(flow, c, undo);
}

bool TPaper::eventEditResolutionHQ2(TFlowImage* flow, int32_t w, int32_t h, int32_t mode, bool undo) {
    // Texts are laid out anew at their font sizes and set rows keep their
    // view, built or in place, so that a replay (in place) gives the layers
    // the recording made: a set row's view decides where a later canvas
    // turn puts it.
    const SZoomRule rule{.method = 2,
                         .alphaWeighted = true,
                         .keepKinds = true,
                         .textRule = 2,
                         .scaleFonts = false,
                         .keepSetView = true};
    return __changeWhole(flow, resolutionChange(*this, 12, w, h, mode, rule, TChange::masksResampleHQ), undo);
}

bool TPaper::eventEditResolutionHQ(TFlowImage* flow, int32_t w, int32_t h, int32_t mode, bool undo) {
    const SZoomRule rule{.method = 2,
                         .alphaWeighted = false,
                         .keepKinds = false,
                         .textRule = 0,
                         .scaleFonts = false,
                         .keepSetView = false};
    TChange c = resolutionChange(*this, 9, w, h, mode, rule, TChange::masksResampleHQ);
    c.remergeAfter = true;
    return __changeWhole(flow, c, undo);
}

bool TPaper::eventEditResolutionOld(TFlowImage* flow, int32_t w, int32_t h, int32_t mode, bool undo) {
    const SZoomRule rule{.method = 1,
                         .alphaWeighted = false,
                         .keepKinds = false,
                         .textRule = 0,
                         .scaleFonts = false,
                         .keepSetView = false};
    return __changeWhole(flow, resolutionChange(*this, 3, w, h, mode, rule, TChange::masksResampleOld), undo);
}

bool TPaper::orgEventEditResolution(TFlowImage* flow, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0 || getLayerCount() == 0) return false;
    TMergeStopGuard hold(*this);
    const SZoomRule rule{.method = 1,
                         .alphaWeighted = false,
                         .keepKinds = false,
                         .textRule = 0,
                         .scaleFonts = false,
                         .keepSetView = false};
    const sSize size{w, h};
    const bool ok = rebuildLayersInPlace(*layerMngr, size, [&](const CLayerData& old, const sSize& prev) {
        return zoomedLayer(old, size, rule, 1, prev);
    });
    for (int32_t i = 0; i < getLayerCount(); ++i) chkOldMaskMode(i, getLayerData(i)->Mode());
    changePaperSize(flow, w, h);
    EventLayerActive(flow, ActiveLayer());
    FLastUpdateRect = paperRect();
    updateMaskPreview();
    if (!ok) err_memHandler();
    return ok;
}
