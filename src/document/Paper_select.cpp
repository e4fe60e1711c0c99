// TPaper: the operations that change the selection masks directly: figure
// selections with a combine mode, select all, delete, invert, select text,
// the mask-list commands, showing and enabling masks, and the small
// accessors of the mask state.
//
// Each hands the mask it replaced or removed to its undo entry; when the
// push is refused (or nothing is recorded) the entry's argument frees it.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/mask2.h"
#include "document/paperEventUtil.h"
#include "document/paperFill.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "events/evntRecord.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "paint/fillMngr.h"
#include "platform/UiServices.h"

using paper_util::pack16;
using paper_util::undoValues;

namespace {

// Virtual-key codes of the modifier keys.
constexpr int32_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12;

bool keyDown(int32_t vk) {
    return (uint16_t(GetKeyState(vk)) & 0x8000u) != 0;
}

// Clears the flow alpha on every path out.
struct SAlphaCleaner {
    TFlowImage& flow;
    ~SAlphaCleaner() { flow.clearAlpha(); }
};

// Restores the stroke's opacity on every path out.
struct SOpacityKeeper {
    TStroke* stroke;
    float kept;
    explicit SOpacityKeeper(TStroke* s) : stroke(s), kept(s ? s->getOpaque() : 1.0f) {}
    ~SOpacityKeeper() {
        if (stroke) stroke->setOpaque(kept);
    }
};

} // namespace

// ======================================================================
// Accessors

bool TPaper::hasActiveMask() const {
    return maskMngr && maskMngr->hasActiveMask();
}

bool TPaper::hasActiveMaskImage() const {
    return maskMngr && maskHasImage(maskMngr->getActiveMask());
}

bool TPaper::isActiveMaskExtend() const {
    return maskMngr && maskMngr->hasExtendSize(-1, m_paperSize);
}

int32_t TPaper::getActiveMaskIndex() const {
    return maskMngr ? maskMngr->curIndex : -1;
}

CMaskData* TPaper::getActiveMaskData() const {
    return maskMngr ? maskMngr->getActiveMask() : nullptr;
}

CMaskData* TPaper::getMaskData(int32_t index) const {
    return maskMngr ? maskMngr->getMask(index) : nullptr;
}

int32_t TPaper::getMaskCount() const {
    return maskMngr ? maskMngr->getMaskCount() : 0;
}

int32_t TPaper::getViewMaskValue(int32_t x, int32_t y, int32_t n) const {
    return hasActiveMaskImage() ? maskMngr->getMaskValue(x, y, n) : 0;
}

void TPaper::updateSelectWindow(int32_t index) {
    if (IToolPalette* t = paperHost().toolPalette())
        t->UpdateMaskView(index < 0 ? getActiveMaskIndex() : index);
}

void TPaper::updateSelectWindowAll() {
    if (IToolPalette* t = paperHost().toolPalette()) t->UpdateMaskView();
}

void TPaper::updateMaskPreview() {
    if (maskMngr) maskMngr->updatePreviewAll();
    updateSelectWindowAll();
}

eMaskAddType TPaper::getMaskAddType() const {
    if (!hasActiveMaskImage()) return matNew;
    const bool add = keyDown(kVkShift);
    // The older shortcut style subtracts with Ctrl, the current one with Alt.
    const bool sub = keyDown(paperHost().useOldShortCut() ? kVkControl : kVkMenu);
    if (add && sub) return matAnd;
    if (add) return matAdd;
    if (sub) return matSub;
    return matNew;
}

// ======================================================================
// Replacing the active mask by the flow alpha

namespace {

// The active mask of P replaced by the flow alpha combined under mode, the
// alpha lying at the layer's place; the undo entry takes the old mask.
bool replaceActiveByAlpha(TPaper& P, TFlowImage& flow, const CLayerData& l, eMaskAddType mode, bool undo) {
    CMaskMngr& masks = *P.masks();
    const int32_t cur = masks.curIndex;
    CMaskMngr::MaskPtr old;
    if (!masks.replaceMask(cur, *flow.m_alpha, l.imageTC->imageSize, l.viewPos, old, mode)) return false;
    if (undo)
        P.pushUndo(SUndoArg::give(std::move(old)), udcnMaskReplace,
                   undoValues({cur, masks.getMask(cur)->uniqueID}));
    P.EnableSelection();
    return true;
}

} // namespace

// The figure selections share everything but the filler.
namespace {

bool selectFigure(TPaper& P, TFlowImage* flow, int32_t layer, const SFigure& f, eMaskAddType mode,
                  bool undo) {
    CLayerData* l = P.getLayerData(layer);
    TFlowImage* fl = flow ? flow : P.getActiveFlow();
    if (!l || !l->imageTC || !fl || !P.masks() || !P.masks()->hasActiveMask()) return false;
    TMergeStopGuard hold(P);
    if (!paper_util::bindFlow(P, *fl, layer, false)) return false;
    TWaitCursor wait;
    TStroke* stroke = P.getActiveStroke();
    SOpacityKeeper keepOpacity(stroke);
    if (stroke) stroke->setOpaque(1.0f);
    SAlphaCleaner clean{*fl};
    // A selection is drawn without the selection limiting it, by maximum.
    SPutContext ctx;
    CPutContextScope use(ctx);
    SFillLimits limits;
    limits.layerSize = l->imageTC->imageSize;
    std::unique_ptr<CFillMngr> filler = prepareFigureFiller(limits, stroke, f, false);
    if (!filler) return false;
    filler->dispatchMode(nullptr);
    ctx.slots.innerPut8 = maxPutByte;
    filler->setAlphaMode(255);
    fl->clearAlpha();
    if (fillFigureInto(*filler, f, *fl->m_alpha) <= 0) return false;
    return replaceActiveByAlpha(P, *fl, *l, mode, undo);
}

} // namespace

// Like the figure fills, a recorded figure selection is drawn from its
// points as its packet will hold them (whole pixels).
bool TPaper::eventSelectRect(TFlowImage* flow, int32_t layer, const sFPos& p0, const sFPos& p1,
                             eMaskAddType mode, bool undo) {
    const bool rec = undo && eventMngr;
    const sFPos pts[2] = {rec ? evRecordedPoint(p0) : p0, rec ? evRecordedPoint(p1) : p1};
    if (!selectFigure(*this, flow, layer, {eFigureKind::Rect, pts, 2, false, 1}, mode, undo)) return false;
    if (undo && eventMngr)
        paperRecorder().pushEventSelectFigure(*eventMngr, 16, layer, getActiveMaskIndex(), mode, pts, false);
    return true;
}

bool TPaper::eventSelectPolygon(TFlowImage* flow, int32_t layer, const sFPos* points, int32_t count,
                                eMaskAddType mode, bool antiAlias, bool undo) {
    if (!points || count < 1) return false;
    std::vector<sFPos> kept;
    if (undo && eventMngr) {
        kept.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) kept.push_back(evRecordedPoint(points[i]));
        points = kept.data();
    }
    if (!selectFigure(*this, flow, layer, {eFigureKind::Polygon, points, count, antiAlias, 1}, mode, undo))
        return false;
    if (undo && eventMngr)
        paperRecorder().pushEventSelectFigure(*eventMngr, 28, layer, getActiveMaskIndex(), mode,
                                              std::span<const sFPos>(points, size_t(count)), antiAlias);
    return true;
}

bool TPaper::eventSelectEllipse(TFlowImage* flow, int32_t layer, int32_t version, const sFPos& p0,
                                const sFPos& p1, eMaskAddType mode, bool antiAlias, bool undo) {
    const bool rec = undo && eventMngr;
    const sFPos pts[2] = {rec ? evRecordedPoint(p0) : p0, rec ? evRecordedPoint(p1) : p1};
    if (!selectFigure(*this, flow, layer, {eFigureKind::Ellipse, pts, 2, antiAlias, version}, mode, undo))
        return false;
    if (undo && eventMngr)
        paperRecorder().pushEventSelectFigure(*eventMngr, 27, layer, getActiveMaskIndex(), mode, pts,
                                              antiAlias);
    return true;
}

namespace {

// Select all and select text: the flow alpha (filled, or as the caller
// left it) replaces the active mask. A recorded select text writes the
// alpha it was made from, before the alpha is cleared.
bool selectByAlpha(TPaper& P, TFlowImage* flow, int32_t layer, bool fillAll, eMaskAddType mode, bool undo,
                   bool recordAlpha = false) {
    const CLayerData* l = P.getLayerData(layer);
    TFlowImage* fl = flow ? flow : P.getActiveFlow();
    if (!l || !l->imageTC || !fl || !fl->m_alpha || !P.masks() || !P.masks()->hasActiveMask()) {
        if (fl) fl->clearAlpha();
        return false;
    }
    TMergeStopGuard hold(P);
    TWaitCursor wait;
    SAlphaCleaner clean{*fl};
    if (fillAll) fl->m_alpha->PixelFill(255);
    // A recorded alpha carries only its used part: one with nothing in it
    // could not be replayed, so it is refused before the mask changes.
    sRect used{};
    if (recordAlpha && !fl->m_alpha->findRect(used)) return false;
    if (!replaceActiveByAlpha(P, *fl, *l, mode, undo)) return false;
    if (recordAlpha && undo && P.recorder())
        paperRecorder().pushEventSelectAlpha(*P.recorder(), 17, layer, uint8_t(mode), *fl->m_alpha);
    return true;
}

} // namespace

bool TPaper::eventSelectAll(TFlowImage* flow, int32_t layer, bool undo) {
    if (!selectByAlpha(*this, flow, layer, true, matNew, undo)) return false;
    if (undo && eventMngr) paperRecorder().pushEventMask(*eventMngr, 20, layer, getActiveMaskIndex(), 0, 0);
    return true;
}

bool TPaper::eventSelectText(TFlowImage* flow, int32_t layer, bool undo) {
    return eventSelectText(flow, layer, getMaskAddType(), undo);
}

bool TPaper::eventSelectText(TFlowImage* flow, int32_t layer, eMaskAddType mode, bool undo) {
    if (mode > matAnd) {
        if (TFlowImage* fl = flow ? flow : getActiveFlow()) fl->clearAlpha();
        return false;
    }
    return selectByAlpha(*this, flow, layer, false, mode, undo, true);
}

// ======================================================================
// The mask list

bool TPaper::eventSelectDelete(TFlowImage*, int32_t layer, bool undo) {
    if (!hasActiveMaskImage()) return false;
    TMergeStopGuard hold(*this);
    const int32_t cur = maskMngr->curIndex;
    CMaskMngr::MaskPtr old;
    if (!maskMngr->deleteMask(cur, old)) return false;
    if (undo) {
        if (eventMngr) paperRecorder().pushEventMask(*eventMngr, 1, layer, cur, 0, 0);
        pushUndo(SUndoArg::give(std::move(old)), udcnMaskReplace,
                 undoValues({cur, maskMngr->getMask(cur)->uniqueID}));
    } else if (eventMngr && eventMngr->isPlaying()) {
        // Replayed, the deletion has no entry; the entries before it would
        // restore masks the stream no longer knows.
        disposeUndoAll();
    }
    return true;
}

bool TPaper::eventSelectInvert(TFlowImage*, int32_t layer, bool undo) {
    if (!hasActiveMaskImage()) return false;
    TMergeStopGuard hold(*this);
    TWaitCursor wait;
    const int32_t cur = maskMngr->curIndex;
    CMaskMngr::MaskPtr old;
    if (!maskMngr->invertMaskEx(cur, old)) return false;
    updateMaskPreview();
    if (undo) {
        if (eventMngr) paperRecorder().pushEventMask(*eventMngr, 3, layer, cur, 0, 0);
        const int32_t id = maskMngr->getMask(cur)->uniqueID;
        if (old)
            pushUndo(SUndoArg::give(std::move(old)), udcnMaskReplace, undoValues({cur, id}));
        else
            pushUndo(SUndoArg(), udcnMaskInvert, undoValues({cur, id}));
    }
    return true;
}

bool TPaper::eventSelectActivate(TFlowImage*, int32_t layer, int32_t mask, bool undo) {
    if (!maskMngr || !maskMngr->chkIndex(mask)) return false;
    const int32_t before = maskMngr->curIndex;
    if (maskMngr->setCurIndex(mask) != mask) return false;
    if (undo) {
        if (eventMngr) paperRecorder().pushEventMask(*eventMngr, 5, layer, mask, 0, 0);
        pushUndo(SUndoArg(), udcnMaskActivate, undoValues({mask, maskMngr->getMask(mask)->uniqueID, before}));
    }
    return true;
}

bool TPaper::eventSelectName(TFlowImage*, int32_t layer, int32_t mask, const std::string& title, bool undo) {
    const int32_t idx = mask < 0 ? getActiveMaskIndex() : mask;
    CMaskData* m = getMaskData(idx);
    if (!m) return false;
    const std::string before = m->title;
    m->title = title;
    updateSelectWindow(idx);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventMaskName(*eventMngr, layer, idx, title);
        bool kept = false;
        try {
            SUndoArgs a = undoValues({idx});
            a.val[1] = SUndoArg::give(std::make_unique<std::string>(before));
            a.val[2] = SUndoArg::give(std::make_unique<std::string>(title));
            kept = bool(pushUndo(SUndoArg(), udcnMaskName, std::move(a)));
        } catch (const std::bad_alloc&) {
        }
        // Without the entry the history would skip this rename.
        if (!kept) disposeUndoAll();
    }
    return true;
}

bool TPaper::eventSelectInsert(TFlowImage*, int32_t layer, int32_t mask, bool undo) {
    if (!maskMngr) return false;
    TMergeStopGuard hold(*this);
    const int32_t before = maskMngr->curIndex;
    const int32_t at = maskMngr->insertMask(mask < 0 ? before + 1 : mask);
    if (at < 0) return false;
    maskMngr->setCurIndex(at);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventMask(*eventMngr, 0, layer, at, 0, 0);
        // The last value says the mask took a default caption's number,
        // which undo gives back as it does for layers.
        pushUndo(SUndoArg(), udcnMaskInsert,
                 undoValues({at, maskMngr->getMask(at)->uniqueID, pack16(before, at), 1}));
    }
    return true;
}

bool TPaper::eventSelectRemove(TFlowImage*, int32_t layer, int32_t mask, bool undo) {
    if (getMaskCount() <= 1) return false;
    const int32_t idx = mask < 0 ? maskMngr->curIndex : mask;
    if (!maskMngr->chkIndex(idx)) return false;
    TMergeStopGuard hold(*this);
    const int32_t before = maskMngr->curIndex;
    // The removed mask is made current first, as the player does before it
    // removes one, so that the mask left current is the same in a replay.
    maskMngr->setCurIndex(idx);
    CMaskMngr::MaskPtr removed;
    if (!maskMngr->removeMask(idx, removed)) {
        maskMngr->setCurIndex(before);
        return false;
    }
    maskMngr->renumberIndex();
    maskMngr->chkCurIndex();
    const int32_t now = maskMngr->setCurIndex(maskMngr->curIndex);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventMask(*eventMngr, 2, layer, idx, 0, 0);
        const int32_t id = removed->uniqueID;
        pushUndo(SUndoArg::give(std::move(removed)), udcnMaskRemove,
                 undoValues({idx, id, pack16(before, now)}));
    }
    return true;
}

bool TPaper::eventSelectDuplicate(TFlowImage*, int32_t layer, int32_t mask, bool undo) {
    if (!maskMngr) return false;
    TMergeStopGuard hold(*this);
    const int32_t before = maskMngr->curIndex;
    const int32_t at = maskMngr->duplicateMask(mask);
    if (at < 0) return false;
    maskMngr->setCurIndex(at);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventMask(*eventMngr, 4, layer, mask < 0 ? before : mask, 0, 0);
        pushUndo(SUndoArg(), udcnMaskInsert,
                 undoValues({at, maskMngr->getMask(at)->uniqueID, pack16(before, at)}));
    }
    return true;
}

bool TPaper::eventSelectCutOutside(TFlowImage*, int32_t layer, int32_t mask, bool undo) {
    if (!maskMngr) return false;
    const int32_t idx = mask < 0 ? maskMngr->curIndex : mask;
    TMergeStopGuard hold(*this);
    CMaskMngr::MaskPtr old;
    if (!maskMngr->cutOutside(idx, old)) return false;
    maskMngr->setCurIndex(idx);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventMask(*eventMngr, 6, layer, idx, 0, 0);
        pushUndo(SUndoArg::give(std::move(old)), udcnMaskReplace,
                 undoValues({idx, maskMngr->getMask(idx)->uniqueID}));
    }
    return true;
}

bool TPaper::eventSelectMove(TFlowImage*, int32_t layer, int32_t dst, int32_t src, bool undo) {
    const CMaskData* m = getMaskData(src);
    if (!m) return false;
    const int32_t id = m->uniqueID;
    TMergeStopGuard hold(*this);
    const int32_t at = maskMngr->moveMask(dst, src);
    if (at < 0) return false;
    maskMngr->setCurIndex(at);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventMask(*eventMngr, 7, layer, src, dst, 0);
        pushUndo(SUndoArg(), udcnMaskMove, undoValues({src, dst, id}));
    }
    return true;
}

bool TPaper::eventSelectBind(TFlowImage*, int32_t layer, int32_t dst, int32_t src, eMaskAddType mode,
                             bool undo) {
    if (!maskMngr) return false;
    TMergeStopGuard hold(*this);
    TWaitCursor wait;
    CMaskMngr::MaskPtr old;
    if (!maskMngr->bindMask(dst, src, old, mode)) return false;
    maskMngr->setCurIndex(dst);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventMask(*eventMngr, 9, layer, src, dst, mode);
        pushUndo(SUndoArg::give(std::move(old)), udcnMaskBind, undoValues({src, dst, mode}));
    }
    return true;
}

namespace {

int32_t maskState(const TPaper& P) {
    return pack16(P.isMaskVisible(), P.isMaskEnabled());
}

// One of the two mask switches (flag) set; both states before and after go
// into the packet (code) and the entry even when nothing changed. Without an
// active mask there is no switch to set: nothing changes, nothing is
// recorded, and the answer is failure (not the switch's state, which a
// caller would take for the result).
bool changeMaskState(TPaper& P, bool& flag, bool value, int32_t code, bool undo) {
    if (!P.hasActiveMask()) return false;
    const int32_t before = maskState(P);
    flag = value;
    if (undo) {
        const int32_t after = maskState(P);
        if (CEventMngr* rec = P.recorder())
            paperRecorder().pushEventMask(*rec, code, P.ActiveLayer(), P.getActiveMaskIndex(), before, after);
        P.pushUndo(SUndoArg(), udcnMaskState, undoValues({before, after}));
    }
    return true;
}

} // namespace

bool TPaper::eventMaskVisible(bool value, bool undo) {
    return changeMaskState(*this, bVisMask, value, 13, undo);
}

bool TPaper::eventMaskEnable(bool value, bool undo) {
    return changeMaskState(*this, bEnbMask, value, 14, undo);
}

bool TPaper::eventMoveActiveMask(int32_t dx, int32_t dy, bool undo) {
    if (!hasActiveMaskImage() || (dx == 0 && dy == 0)) return false;
    TMergeStopGuard hold(*this);
    CMaskData* m = maskMngr->getActiveMask();
    m->viewPos = {m->viewPos.x - dx, m->viewPos.y - dy};
    maskMngr->updatePreview(m);
    if (undo) {
        const int32_t cur = maskMngr->curIndex;
        if (eventMngr) paperRecorder().pushEventMask(*eventMngr, 8, ActiveLayer(), cur, dx, dy);
        pushUndo(SUndoArg(), udcnMaskMovePos, undoValues({cur, m->uniqueID, dx, dy}));
    }
    return true;
}
