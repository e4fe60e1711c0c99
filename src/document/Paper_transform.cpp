// A free transform in progress as the document's merge sees it.
#include "document/Layer.h"
#include "document/Paper.h"
#include "document/paperTransform.h"
#include "transform/transformPreview.h"

namespace {

// Keeps a live transform's preview in the paper's free-transformer slot, from begin through
// hand-over and dragging to end. Changes to it are made under TMergeStopGuard. The slot can hold
// another kind of transformer, so lookups use dynamic_cast, and null makes the callers return
// false.
TTransformPreview* previewOf(const TPaper& paper) {
    return dynamic_cast<TTransformPreview*>(paper.freeTransformer());
}

} // namespace

bool beginTransformPreview(TPaper& paper, const TSelectTransform& live) {
    // Made before the slot is touched, so a failed create leaves the current transformer in place.
    auto preview = TTransformPreview::create(live);
    if (!preview) return false;
    TMergeStopGuard hold(paper);
    paper.setFreeTransformer(std::move(preview));
    return true;
}

bool handOverTransformPreview(TPaper& paper, const TSelectTransform& live) {
    TTransformPreview* p = previewOf(paper);
    if (p == nullptr) return false;
    TMergeStopGuard hold(paper);
    p->handOver(live);
    return true;
}

bool setTransformPreviewDragging(TPaper& paper, bool dragging) {
    TTransformPreview* p = previewOf(paper);
    if (p == nullptr) return false;
    TMergeStopGuard hold(paper);
    p->setDragging(dragging);
    return true;
}

void endTransformPreview(TPaper& paper) {
    TMergeStopGuard hold(paper);
    // Clears the slot without asking its kind, so a transformer that is no preview goes too.
    paper.setFreeTransformer(nullptr);
}

bool isTransformSelection(const TPaper& paper) {
    const TTransformPreview* p = previewOf(paper);
    return p != nullptr && p->isTransformingSelection();
}

bool hasTransformTextLayer(const TPaper& paper, int32_t index) {
    if (index < 0 || index >= paper.getLayerCount()) return false;
    // The first text layer that CanDragMove accepts settles the answer.
    for (int32_t i = 0; i < paper.getLayerCount(); ++i) {
        const CLayerData* l = paper.getLayerData(i);
        if (l && l->FLayerType == ltText && paper.CanDragMove(i)) return true;
    }
    return false;
}
