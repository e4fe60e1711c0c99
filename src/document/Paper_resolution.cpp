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

// A change whose new lists are built by rule (attributes by mode) and whose
// in-place change follows inPlace (every attribute kept).
TChange resolutionChange(int32_t w, int32_t h, int32_t mode, const SZoomRule& rule, const SZoomRule& inPlace,
                         TChange::TMaskRule masks) {
    TChange c;
    c.cmd = udcnComplexReso;
    c.newSize = {w, h};
    const sSize size = c.newSize;
    c.build = [=](const CLayerData& old, const sSize& prev) {
        return zoomedLayer(old, size, rule, mode, prev);
    };
    c.inPlace = [=](const CLayerData& old, const sSize& prev) {
        return zoomedLayer(old, size, inPlace, 1, prev);
    };
    c.masks = masks;
    c.progressCaption = kResolutionProgressText;
    return c;
}

SZoomRule zoomRule(int32_t method, bool alphaWeighted, bool keepKinds, int32_t textRule, bool scaleFonts,
                   bool keepSetView) {
    SZoomRule r;
    r.method = method;
    r.alphaWeighted = alphaWeighted;
    r.keepKinds = keepKinds;
    r.textRule = textRule;
    r.scaleFonts = scaleFonts;
    r.keepSetView = keepSetView;
    return r;
}

} // namespace

bool TPaper::eventEditResolutionHQ3(TFlowImage* flow, int32_t w, int32_t h, int32_t mode, bool scaleText,
                                    bool undo) {
    const SZoomRule rule = zoomRule(2, true, true, 2, scaleText, false);
    TChange c = resolutionChange(w, h, mode, rule, rule, TChange::masksResampleHQ);
    if (m_paperSize.x > 0 && m_paperSize.y > 0) {
        c.rulers = TChange::rulersScale;
        c.rulerScale = {float(w) / float(m_paperSize.x), float(h) / float(m_paperSize.y)};
    }
    // Recorded whether or not undo data could be kept: the change happens
    // either way, and the recording must say so.
    c.packet = [&] {
        if (eventMngr) paperRecorder().pushEventResolution(*eventMngr, 39, w, h, mode);
    };
    return __changeWhole(flow, c, undo);
}

bool TPaper::eventEditResolutionHQ2(TFlowImage* flow, int32_t w, int32_t h, int32_t mode, bool undo) {
    TChange c = resolutionChange(w, h, mode, zoomRule(2, true, true, 2, false, false),
                                 zoomRule(2, true, true, 1, false, true), TChange::masksResampleHQ);
    c.packet = [&] {
        if (eventMngr) paperRecorder().pushEventResolution(*eventMngr, 39, w, h, mode);
    };
    return __changeWhole(flow, c, undo);
}

bool TPaper::eventEditResolutionHQ(TFlowImage* flow, int32_t w, int32_t h, int32_t mode, bool undo) {
    const SZoomRule rule = zoomRule(2, false, false, 0, false, false);
    TChange c = resolutionChange(w, h, mode, rule, rule, TChange::masksResampleHQ);
    c.remergeAfter = true;
    c.packet = [&] {
        if (eventMngr) paperRecorder().pushEventResolution(*eventMngr, 9, w, h, mode);
    };
    return __changeWhole(flow, c, undo);
}

bool TPaper::eventEditResolutionOld(TFlowImage* flow, int32_t w, int32_t h, int32_t mode, bool undo) {
    const SZoomRule rule = zoomRule(1, false, false, 0, false, false);
    TChange c = resolutionChange(w, h, mode, rule, rule, TChange::masksResampleOld);
    c.packet = [&] {
        if (eventMngr) paperRecorder().pushEventResolution(*eventMngr, 3, w, h, mode);
    };
    return __changeWhole(flow, c, undo);
}

bool TPaper::orgEventEditResolution(TFlowImage* flow, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0 || getLayerCount() == 0) return false;
    TMergeStopGuard hold(*this);
    const SZoomRule rule = zoomRule(1, false, false, 0, false, false);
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
