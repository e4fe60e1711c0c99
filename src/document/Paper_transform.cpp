// A free transform in progress as the document's merge sees it.
#include "document/Paper.h"
#include "document/paperTransform.h"
#include "transform/transformPreview.h"

namespace {

TTransformPreview* previewOf(const TPaper& paper) {
    return dynamic_cast<TTransformPreview*>(paper.freeTransformer());
}

} // namespace

bool beginTransformPreview(TPaper& paper, const TSelectTransform& live) {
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
    paper.setFreeTransformer(nullptr);
}
