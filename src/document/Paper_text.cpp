// Text layers: a committed text drawn into its layer (or, typed as a
// selection, into the active mask), moved, and turned into pixels.
//
// A text layer shows its five text images, laid over the paper at its text
// box; its tiles are not what the merge shows. Every change of the text
// therefore makes those images anew for the new box.
#include <algorithm>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/PaperServices.h"
#include "document/layerGeometry.h"
#include "document/mask2.h"
#include "document/paperEventUtil.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/patMngr.h"
#include "platform/TextConv.h"
#include "text/fontDraw.h"

uint64_t STextLayerState::calcMemSize() const {
    uint64_t s = list ? list->calcMemSize() : 0;
    if (images)
        for (const auto& img : *images)
            if (img) s += uint64_t(img->getImageDataBytes());
    return s;
}

std::string paper_util::textTitle(const TFontList& list) {
    const std::u16string t = list.getText();
    std::string bytes;
    bytes.reserve(t.size() * 2);
    for (char16_t c : t) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    return utf16leToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

namespace {

sBox unitedBox(const sBox& a, const sBox& b) {
    sRect r = boxToRect(a);
    const sRect o = boxToRect(b);
    r.x0 = std::min(r.x0, o.x0);
    r.y0 = std::min(r.y0, o.y0);
    r.x1 = std::max(r.x1, o.x1);
    r.y1 = std::max(r.y1, o.y1);
    return rectToBox(r);
}

} // namespace

bool TPaper::drawText(CLayerData* ld, TFontList* list, const TPoint& pos, sBox& box, bool undo) {
    if (!ld || !list) return false;
    const sBox old = box;
    if (list->FMask) {
        // A selection text: its glyphs go into the flow's alpha at the
        // layer's place, where the mask is taken from.
        TFlowImage* flow = getActiveFlow();
        const int32_t idx = layerMngr->indexOf(ld);
        if (!flow || !ld->imageTC || !paper_util::bindFlow(*this, *flow, idx, false)) return false;
        flow->clearAlpha();
        sRect r{};
        const sPos at{pos.x + ld->viewPos.x, pos.y + ld->viewPos.y};
        drawTextMask(*list, at, at, r, flow->m_alpha.get());
        offsetRect(r, -ld->viewPos.x, -ld->viewPos.y);
        box = rectToBox(r);
    } else {
        const sRect r = calcTextBox(*list, pos);
        box = rectToBox(r);
        if (undo) {
            if (list != ld->FTextList.get()) {
                if (!ld->FTextList) ld->FTextList = std::make_unique<TFontList>();
                ld->FTextList->copyAll(list);
            }
            ld->FTextDstPos = pos;
            ld->FTextBox = box;
            ld->title = paper_util::textTitle(*list);
            ld->drawTextIntoBox();
            ld->updatePreview();
        }
    }
    // The old place and the new one are merged again.
    const bool hadOld = old.w > 0 && old.h > 0, hasNew = box.w > 0 && box.h > 0;
    FLastUpdateRect = boxToRect(hadOld && hasNew ? unitedBox(old, box) : hadOld ? old : box);
    return true;
}

bool TPaper::eventDrawText(int32_t idx, TFontList* list, const TPoint& pos, sBox& box, bool undo,
                           bool makeTextLayer, bool isEventPlay) {
    CLayerData* l = getLayerData(idx);
    if (!l || !list) return false;
    TMergeStopGuard hold(*this);
    // Replayed and opened texts are drawn from the outlines they carry, so
    // that they draw alike where their fonts are not installed.
    const bool rendered = !isEventPlay || renderGlyphs(*list, list->FMask);
    const bool commit = undo || isEventPlay;

    if (list->FMask) {
        if (!commit) return drawText(l, list, pos, box, false) && rendered;
        if (!maskMngr || !maskMngr->hasActiveMask()) return false;
        const sBox old = box;
        if (!drawText(l, list, pos, box, true)) return false;
        TFlowImage& flow = *getActiveFlow();
        const int32_t cur = maskMngr->curIndex;
        CMaskMngr::MaskPtr replaced;
        const bool ok =
            maskMngr->replaceMask(cur, *flow.m_alpha, l->imageTC->imageSize, l->viewPos, replaced, matNew);
        flow.clearAlpha();
        FLastUpdateRect = {0, 0, m_paperSize.x, m_paperSize.y};
        if (!ok) return false;
        bool pushed = true;
        if (undo) {
            if (eventMngr)
                paperRecorder().pushEventLayerDrawText(*eventMngr, idx, m_paperSize.x, m_paperSize.y, pos,
                                                       old, *list, false, true);
            // Pushed before the selection is switched on, so that undo
            // gives back the switch as it was.
            pushed = bool(pushUndo(SUndoArg::give(std::move(replaced)), udcnMaskReplace,
                                   paper_util::undoValues({cur, maskMngr->getMask(cur)->uniqueID})));
        }
        EnableSelection();
        updateMaskPreview();
        return rendered && pushed;
    }

    if (!l->isTextLayer()) return false;
    if (undo) {
        if (eventMngr)
            paperRecorder().pushEventLayerDrawText(*eventMngr, idx, m_paperSize.x, m_paperSize.y, pos, box,
                                                   *list, makeTextLayer, false);
        if (makeTextLayer) {
            paper_util::pushAdded(*this, udcnComplexAddTextLayer, idx, idx - 1, true);
        } else {
            // The text as it was, with the images it showed.
            auto state = std::make_unique<STextLayerState>();
            state->list = std::make_unique<TFontList>();
            state->list->copyAll(l->FTextList.get());
            state->images = l->replaceTextImages(nullptr);
            state->dstPos = l->FTextDstPos;
            state->box = l->FTextBox;
            pushUndo(SUndoArg::give(std::move(state)), udcnComplexEditTextLayer,
                     paper_util::undoValues({idx}));
        }
    }
    if (!drawText(l, list, pos, box, commit)) return false;
    // While the text was typed the flow showed it as the editor drew it;
    // once committed the flow holds the layer again, or what the editor
    // left there would reach a later operation on the layer that a replay
    // never sees.
    if (commit)
        if (TFlowImage* f = getActiveFlow(); f && f->m_layerIdx == idx)
            paper_util::bindFlow(*this, *f, idx, true);
    return rendered;
}

bool TPaper::eventTextMove(int32_t idx, int32_t dx, int32_t dy, bool undo) {
    return eventTextMove(idx, dx, dy, undo, undo);
}

bool TPaper::eventTextMove(int32_t idx, int32_t dx, int32_t dy, bool undo, bool widen) {
    CLayerData* l = getLayerData(idx);
    if (!l || !l->isTextLayer()) return false;
    TMergeStopGuard hold(*this);
    const sBox before = l->FTextBox;
    if (undo) {
        // Undo gives back the box and the position as they were; the images
        // are made again for that box.
        auto state = std::make_unique<STextLayerState>();
        state->dstPos = l->FTextDstPos;
        state->box = before;
        if (eventMngr) paperRecorder().pushEventLayerMoveText(*eventMngr, idx, dx, dy);
        pushUndo(SUndoArg::give(std::move(state)), udcnComplexMoveTextLayer, paper_util::undoValues({idx}));
    }
    // The box spans the old and the new place, so that both are merged
    // again; a replay of the move widens it alike.
    if (widen) l->FTextBox = unitedBox(before, sBox{before.x - dx, before.y - dy, before.w, before.h});
    l->moveText(dx, dy);
    // The images were made for the box they lie in; a box that grew needs
    // them made again.
    if (widen) l->drawTextIntoBox();
    l->updatePreview();
    const sBox now = l->FTextBox;
    FLastUpdateRect = boxToRect(unitedBox(before, now));
    return true;
}

bool TPaper::getText2RasterizeLayer(const CLayerData* textLayer,
                                    std::unique_ptr<CLayerData>& rasterLayer) const {
    rasterLayer.reset();
    if (!textLayer || !textLayer->isTextLayer()) return false;
    std::unique_ptr<CLayerData> n = textLayer->getRasterizeLayer();
    if (!n) return false;
    bool same = false;
    if (std::unique_ptr<CLayerData> fit = makeRefitLayer(m_paperSize, *n, same))
        n = std::move(fit);
    else if (!same)
        return false;
    n->initTextParam(false);
    n->setLayerType(ltRaster);
    rasterLayer = std::move(n);
    return true;
}

bool TPaper::eventRasterizeText(int32_t idx, bool undo) {
    CLayerData* l = getLayerData(idx);
    if (!l || !l->isTextLayer()) return false;
    TMergeStopGuard hold(*this);
    std::unique_ptr<CLayerData> n;
    if (!getText2RasterizeLayer(l, n)) return false;
    const int32_t newID = n->uniqueID;
    if (undo && eventMngr) paperRecorder().pushEventLayerRasterizeText(*eventMngr, idx);
    CLayerMngr::LayerPtr old = layerMngr->__replaceLayerData(idx, std::move(n));
    if (!old) return false;
    CLayerData* r = getLayerData(idx);
    r->updateMipmapCaches(sBox{0, 0, r->imageTC->imageSize.x, r->imageTC->imageSize.y});
    r->updatePreview();
    if (TFlowImage* flow = getActiveFlow()) {
        flow->changeSize(false);
        // Reloaded from the new layer: the flow may still hold the layer as
        // the text editor showed it (its box cleared to transparent white),
        // which a filter right after would read and a replay never sees.
        paper_util::bindFlow(*this, *flow, idx, true);
    }
    if (undo) {
        SUndoArgs a;
        a.val[0] = SUndoArg(newID);
        a.val[1] = SUndoArg(1);
        pushUndo(SUndoArg::give(std::move(old)), udcnComplexRasterizeTextLayer, std::move(a));
    }
    FLastUpdateRect = {0, 0, m_paperSize.x, m_paperSize.y};
    return true;
}

bool TPaper::isLowerTextLayer() const {
    const CLayerData* l = getLayerData(ActiveLayer() - 1);
    return l && l->isTextLayer();
}

bool TPaper::eventAddText(int32_t idx, const TEditTextData& obj, bool targetMask) {
    CLayerData* l = getLayerData(idx);
    if (!l) return false;
    TMergeStopGuard hold(*this);
    std::unique_ptr<TFontList>& list = targetMask ? l->FTextMaskList : l->FTextList;
    if (!list) list = std::make_unique<TFontList>();
    list->add(obj);
    return true;
}

bool TPaper::initTextParam(int32_t idx, bool targetMask) {
    CLayerData* l = getLayerData(idx);
    if (!l) return false;
    TMergeStopGuard hold(*this);
    l->initTextParam(targetMask);
    return true;
}

bool TPaper::eventDrawTextOld(int32_t ALayerIndex, TStroke& AStroke, const sBox& ABox, bool AUndo) {
    CLayerData* l = getLayerData(ALayerIndex);
    TFlowImage* flow = getActiveFlow();
    if (!flow || !flow->m_alpha || !flow->m_image) return false;
    // The glyphs wait in the flow's alpha, bound to this very layer; written
    // into another layer they would land at that layer's offsets. Refused,
    // they are dropped all the same, so that nothing later paints them.
    if (!l || !l->imageTC || flow->m_layerIdx != ALayerIndex) {
        flow->clearAlpha();
        return false;
    }
    TMergeStopGuard hold(*this);
    sBox box = ABox;
    if (!clipBoxToSize(box, flow->m_image->FPSZ())) {
        flow->clearAlpha();
        FLastUpdateRect = sRect{};
        return true;
    }
    // The puts of the stroke, with the screentones the recording named while
    // it replays.
    SPutContext ctx;
    const CEventMngr* m = recorder();
    ctx.tone = m && m->isPlaying() ? m->playToneMngr.get() : paperHost().mainToneMngr();
    buildPutContext(ctx, &AStroke);
    CPutContextScope use{ctx};
    if (AUndo) undoStockPart(AStroke.m_drawLayer, box, udcnImageFont);
    const bool painted = flowBltAlphaStd(*flow, AStroke, box);
    sRect r = boxToRect(box);
    // Written back at full opacity; the flow's alpha is cleared with it.
    RefreshFlow(*flow, ALayerIndex, r, true);
    l->updatePreview();
    offsetRect(r, -flow->viewPos.x, -flow->viewPos.y);
    FLastUpdateRect = r;
    return painted;
}
