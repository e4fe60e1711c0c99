// TPaper: the pushes every recordable operation stores its undo data with,
// the history's upkeep, and the undo step that moves the document and the
// drawing-event recorder back together. Redo is in Paper_redo.cpp; both run
// through stepHistory here.
#include <algorithm>
#include <exception>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/paperEventUtil.h"
#include "document/undoHandlers.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "platform/UiServices.h"
#include "platform/uiText.h"

namespace {

constexpr const char* kEventStateFixedText = "イベント状態の問題を修正しました";
constexpr const char* kEventRecordProblemText = "イベント記録に問題が検出されました";
constexpr const char* kUndoCountFailedText = "アンドゥ回数の変更に失敗しました";

} // namespace

// ======================================================================
// The recorder's event steps, by default on its own event table

bool IPaperRecorder::isRecording(const CEventMngr& rec) {
    return rec.isRecording();
}
int32_t IPaperRecorder::eventUndoCount(const CEventMngr& rec) {
    return rec.getUndoCnt();
}
int32_t IPaperRecorder::eventRedoCount(const CEventMngr& rec) {
    return rec.getRedoCnt();
}
bool IPaperRecorder::undoEvent(CEventMngr& rec) {
    return rec.undoEvent();
}
bool IPaperRecorder::redoEvent(CEventMngr& rec) {
    return rec.redoEvent();
}
void IPaperRecorder::clearEventRedo(CEventMngr& rec) {
    rec.clearRedo();
}

// ======================================================================
// Queries

bool TPaper::isUndoEnable() const {
    return undoMngrEx && undoMngrEx->isUndoEnable();
}

bool TPaper::CanLayerUndo(int32_t index) const {
    if (undoMngrEx) return !FNowUndoOrRedo && undoMngrEx->canUndo();
    const CLayerData* l = getLayerData(index);
    return l && l->canUndo();
}

uint64_t TPaper::UndoBufferSize(int32_t index) const {
    const CLayerData* l = getLayerData(index);
    return l ? l->calcUndoMemSize() : 0;
}

// ======================================================================
// Pushes

// The selection switch as it stood before the step just pushed. The mask
// state step keeps its own states; every other step is pushed before its
// operation turns the switch on.
SUndoResult TPaper::noteMaskSwitch(SUndoResult r, udCmdName cmd) {
    CUndoData* e = nullptr;
    if (r && cmd != udcnMaskState && undoMngrEx->getTopUndo(e) && e) e->maskEnabledBefore = bEnbMask ? 1 : 0;
    return r;
}

SUndoResult TPaper::pushUndo(int32_t index, udCmdName cmd) {
    return pushUndo(getLayerData(index), cmd);
}

SUndoResult TPaper::pushUndo(CLayerData* layer, udCmdName cmd) {
    if (!layer || !layer->imageTC) return udStatus::refused;
    return pushUndo(layer, boxFromSize(layer->imageTC->imageSize), cmd);
}

SUndoResult TPaper::pushUndo(CLayerData* layer, const sBox& box, udCmdName cmd) {
    if (!undoMngrEx) return udStatus::refused;
    return noteMaskSwitch(undoMngrEx->pushUndo(layer, box, cmd), cmd);
}

SUndoResult TPaper::pushUndo(SUndoArg obj, SUndoArg value, SUndoArg value2, udCmdName cmd) {
    if (!undoMngrEx) return udStatus::refused;
    return noteMaskSwitch(undoMngrEx->pushUndo(std::move(obj), std::move(value), std::move(value2), cmd),
                          cmd);
}

SUndoResult TPaper::pushUndo(SUndoArg obj, udCmdName cmd, SUndoArgs args) {
    if (!undoMngrEx) return udStatus::refused;
    return noteMaskSwitch(undoMngrEx->pushUndo(std::move(obj), cmd, std::move(args)), cmd);
}

SUndoResult TPaper::pushUndo(SUndoArg obj, udCmdName cmd, SUndoArgs args, const sBox& box) {
    if (!undoMngrEx) return udStatus::refused;
    return noteMaskSwitch(undoMngrEx->pushUndo(std::move(obj), cmd, std::move(args), box), cmd);
}

SUndoResult TPaper::UndoStock(int32_t index, udCmdName cmd) {
    if (undoMngrEx) return pushUndo(index, cmd);
    CLayerData* l = getLayerData(index);
    return l ? l->pushImageAll() : SUndoResult(udStatus::refused);
}

SUndoResult TPaper::undoStockPart(int32_t index, const sBox& box, udCmdName cmd) {
    CLayerData* l = getLayerData(index);
    if (undoMngrEx) return pushUndo(l, box, cmd);
    return l ? l->pushImagePart(box) : SUndoResult(udStatus::refused);
}

SUndoResult TPaper::undoStockPart(int32_t index, int32_t x, int32_t y, int32_t w, int32_t h, udCmdName cmd) {
    return undoStockPart(index, sBox{x, y, w, h}, cmd);
}

SUndoResult TPaper::orgUndoStock(int32_t index) {
    return UndoStock(index, udcnImageBox);
}

SUndoResult TPaper::orgUndoStockPart(int32_t index, int32_t x, int32_t y, int32_t w, int32_t h) {
    return undoStockPart(index, x, y, w, h, udcnImageBox);
}

// ======================================================================
// The history's upkeep

void TPaper::disposeUndoAll() {
    if (undoMngrEx) undoMngrEx->cleanAll();
    if (eventMngr && paperRecorder().isRecording(*eventMngr)) paperRecorder().clearEventRedo(*eventMngr);
}

void TPaper::disposeRedo() {
    if (undoMngrEx) undoMngrEx->cleanRedoAll();
    if (eventMngr && paperRecorder().isRecording(*eventMngr)) paperRecorder().clearEventRedo(*eventMngr);
}

void TPaper::EventEditUndoDispose() {
    for (int32_t i = 0; i < getLayerCount(); ++i) EventEditUndoDisposeIndex(i);
    if (undoMngrEx) disposeUndoAll();
}

bool TPaper::dispatchUndoCount() {
    if (!undoMngrEx) return false;
    const int32_t undoMax = paperHost().undoMax();
    const int32_t n = std::max(undoMax + 34, 8);
    if (!eventMngr || !eventMngr->changeBufSize(n, n)) {
        showWarning(kUndoCountFailedText);
        return false;
    }
    undoMngrEx->changeLimit(undoMax, undoMax);
    return true;
}

void TPaper::dispatchCanvasSize(TFlowImage* flow, int32_t index, bool /*repos*/) {
    if (!flow) return;
    flow->changeSize(false);
    SetFlow(*flow, index, true);
    RefreshFlow(*flow, index, false);
}

// ======================================================================
// Undo and redo

bool TPaper::stepHistory(bool redo, TFlowImage* flow, int32_t& index, sRect& rect, uint16_t& update) {
    FNowUndoOrRedo = true;
    CEventMngr* rec = eventMngr.get();
    IPaperRecorder& writer = paperRecorder();
    const bool recording = rec && writer.isRecording(*rec);
    if (recording) {
        // The two histories should agree; where the recorder has fewer
        // steps, the document's is trimmed to its limit first (undo only).
        if (!redo && writer.eventUndoCount(*rec) < undoMngrEx->getUndoCnt()) {
            showWarning(kEventStateFixedText);
            undoMngrEx->cleanUndoLimit();
        }
        const int32_t have = redo ? writer.eventRedoCount(*rec) : writer.eventUndoCount(*rec);
        const int32_t want = redo ? undoMngrEx->getRedoCnt() : undoMngrEx->getUndoCnt();
        if (have < want) showWarning(kEventRecordProblemText);
        // The recorder steps first: when it cannot, the document is left as
        // it is, so the drawing and its recorded events never part ways.
        if (!(redo ? writer.redoEvent(*rec) : writer.undoEvent(*rec))) {
            showWarning(uiText(redo ? txFailedRedoEvent : txFailedUndoEvent));
            FNowUndoOrRedo = false;
            return false;
        }
    }
    FSelectedLayerIndexList.clear();
    // Which layer the flow holds: a step that adds, removes or reorders
    // layers can leave another one at the flow's index.
    const CLayerData* bound =
        flow && flow->m_imageType == fitActiveLayer ? getLayerData(flow->m_layerIdx) : nullptr;
    const int32_t boundID = bound ? bound->uniqueID : -1;
    sBox changed{0, 0, 0, 0};
    CUndoData* top = nullptr;
    int8_t switchBefore = -1, switchAfter = -1;
    if ((redo ? undoMngrEx->getTopRedo(top) : undoMngrEx->getTopUndo(top)) && top) {
        switchBefore = top->maskEnabledBefore;
        switchAfter = redo ? top->maskEnabledAfter : int8_t(bEnbMask ? 1 : 0);
    }
    const SUndoResult r = redo ? layerMngr->doRedo(*undoMngrEx, index, changed, update)
                               : layerMngr->doUndo(*undoMngrEx, index, changed, update);
    if (r && switchBefore >= 0) {
        // The step now waits in the other list (as it is or remade).
        CUndoData* moved = nullptr;
        if ((redo ? undoMngrEx->getTopUndo(moved) : undoMngrEx->getTopRedo(moved)) && moved) {
            moved->maskEnabledBefore = switchBefore;
            moved->maskEnabledAfter = switchAfter;
        }
        const int8_t now = redo ? switchAfter : switchBefore;
        if (now >= 0) bEnbMask = now != 0;
    }
    if (r == udStatus::failed) {
        // The step is gone from the history without being applied: its
        // event goes with it, so that the next step of either still pairs
        // with the other's. The recorder cannot take an event out of the
        // middle of its redo run, so what lies ahead is dropped on both
        // sides.
        if (recording) {
            if (redo) writer.undoEvent(*rec);
            disposeRedo();
        }
        FNowUndoOrRedo = false;
        return false;
    }
    if (!r) {
        // The document did not move: neither does the recorder.
        if (recording) {
            if (redo)
                writer.undoEvent(*rec);
            else
                writer.redoEvent(*rec);
            if (r == udStatus::historyCleared) writer.clearEventRedo(*rec);
        }
        if (r == udStatus::historyCleared) showWarning(kLayerUndoFailedText);
        FNowUndoOrRedo = false;
        return false;
    }
    if (recording) {
        bEvEnbF flags{};
        rec->disableEnbStat(flags);
    }
    rect = boxToRect(changed);
    const sRect kept = rect;
    if (ActiveLayer() != index && getLayerData(index)) EventLayerActive(flow, index);
    if (getLayerData(index) && std::find(FSelectedLayerIndexList.begin(), FSelectedLayerIndexList.end(),
                                         index) == FSelectedLayerIndexList.end())
        FSelectedLayerIndexList.push_back(index);
    if (update & udutCanvas) {
        dispatchCanvasSize(flow, index, (update & udutRepos) != 0);
        rect = paperRect();
    } else {
        if (update & udutActSize) {
            if (const CLayerData* a = getActiveLayerData(); a && a->imageTC)
                rect = rectFromSize(a->imageTC->imageSize);
        }
        // A step may replace the layer, resize it or restore pixels anywhere
        // in it: the flow takes the whole layer again, so that nothing of
        // the undone state is written back by the next fill or stroke.
        const CLayerData* nowBound =
            flow && flow->m_imageType == fitActiveLayer ? getLayerData(flow->m_layerIdx) : nullptr;
        if (flow && flow->m_imageType == fitActiveLayer && (!nowBound || nowBound->uniqueID != boundID)) {
            // Another layer stands at the flow's index now: the flow would
            // write the old one's pixels back into it.
            paper_util::rebindFlow(*this, flow, ActiveLayer());
        } else if (const CLayerData* l = getLayerData(index); flow && ActiveLayer() == index && l) {
            if (l->FLayerType == ltRaster)
                paper_util::rebindFlow(*this, flow, index);
            else if (l->imageTC && flow->m_imageType == fitActiveLayer && flow->m_layerIdx == index)
                // A set's marker exchanged for another copy (a property
                // change undone) may hold other pixels than the flow took
                // from the copy, outside the changed box as well.
                RefreshFlow(*flow, index, false);
            else
                RefreshFlow(*flow, index, rect, false);
        }
        if (!(update & udutMask)) {
            sPos ofs{0, 0};
            getLayerOfs(index, ofs);
            offsetRect(rect, -ofs.x, -ofs.y);
            if (update & udutAll) update |= udutLayer;
        }
    }
    FLastUpdateRect = rect;
    extendRectByCorners(FLastUpdateRect, kept);
    FNowUndoOrRedo = false;
    return true;
}

bool TPaper::stepOwnHistory(bool redo, TFlowImage* flow, int32_t index, sRect& rect) {
    CLayerData* l = getLayerData(index);
    if (!l) return false;
    TMergeStopGuard hold(*this);
    if (flow) flow->SetFlow(index, l->imageTC, false);
    sBox box{0, 0, 0, 0};
    if (!(redo ? l->doRedo(nullptr, box) : l->doUndo(nullptr, box))) return false;
    rect = boxToRect(box);
    FLastUpdateRect = rect;
    if (flow) RefreshFlow(*flow, index, false);
    return true;
}

bool TPaper::eventLayerUndo(TFlowImage* flow, int32_t& index, sRect& rect, uint16_t& update) {
    if (!CanLayerUndo(index)) return false;
    if (!undoMngrEx) return stepOwnHistory(false, flow, index, rect);
    TMergeStopGuard hold(*this);
    return stepHistory(false, flow, index, rect, update);
}

bool TPaper::orgEventLayerUndo(TFlowImage* flow, int32_t index, sRect& rect) {
    if (!CanLayerUndo(index)) return false;
    TWaitCursor wait;
    return stepOwnHistory(false, flow, index, rect);
}
