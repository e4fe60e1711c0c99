// The document's side of typing on the canvas: the editor lives while the
// text is edited, and its text goes into the active layer when confirmed.
#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "document/paperEventUtil.h"
#include "text/fontTextEditor.h"

void TPaper::createCustomTextEditor(void* wnd, const TPoint& dstPos, const sBox& box, const TFontList* list,
                                    bool targetMask, bool makeTextLayer) {
    // The merge thread reads the flow switches, the flow image and the store
    // of what lies below a stroke, all changed here.
    TMergeStopGuard hold(*this);
    FCustomTextEditor = std::make_unique<TFontTextEditor>(wnd, makeTextLayer, targetMask, list, box, dstPos);
    FHasCustomTextEditor = true;
    setUseFlowImage(true);
    FMergeFlowImageLast = targetMask;
    TFlowImage* flow = getActiveFlow();
    if (targetMask) {
        const CMaskData* mask = maskMngr ? maskMngr->getActiveMask() : nullptr;
        if (mask && mask->hasMask()) {
            FCustomTextEditor->setUndoMask(*mask->maskTC);
            // The selection's text is shown over everything, on white.
            if (flow && flow->m_image) {
                flow->m_image->fillAll(0x00FFFFFFu);
                flow->updateMipmap();
            }
            return;
        }
    }
    if (flow) flow->updateMipmap(box.x, box.y, box.w, box.h);
}

void TPaper::destroyCustomTextEditor(bool) {
    TMergeStopGuard hold(*this);
    FCustomTextEditor.reset();
    FHasCustomTextEditor = false;
    setUseFlowImage(false);
    FMergeFlowImageLast = false;
}

bool TPaper::copyToTextLayer() {
    CLayerData* ld = getActiveLayerData();
    if (!FCustomTextEditor || !ld) return false;
    if (!ld->FTextList) ld->FTextList = std::make_unique<TFontList>();
    ld->FTextList->copyAll(&FCustomTextEditor->textList());
    ld->FTextDstPos = FCustomTextEditor->dstPos();
    ld->FTextBox = FCustomTextEditor->renderBox();
    ld->setLayerType(ltText);
    ld->title = paper_util::textTitle(*ld->FTextList);
    return true;
}

bool TPaper::useFlowImageWithTextSelect() const {
    return FCustomTextEditor && FCustomTextEditor->textList().FMask;
}
