// TPaper: making a new picture, the canvas colour as an event, activating a
// layer, and the layer events the ungrouping of all layers is made of.
//
// Recordable operations hand their packets to the installed packet writers
// (paperRecorder) and push their undo entries to the document's history; a
// refused push never undoes the change.
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/SelectMng.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "events/evntRecord.h"
#include "paint/Stroke.h"
#include "platform/UiServices.h"
#include "rulers/rulerMngr.h"

namespace {

// Null means the built-in writers are used. The pointer is only borrowed: nothing here deletes it.
IPaperRecorder* g_paperRecorder = nullptr;

// The layer's rectangle on the paper, clipped to it.
sRect layerPaperRect(const CLayerData& l, const sRect& paper) {
    // A layer lying wholly off the paper yields the all-zero rectangle, not whatever the failed
    // intersection left in r.
    sRect r;
    l.getLayerRect(r);
    if (!intersectRect(r, paper)) r = {0, 0, 0, 0};
    return r;
}

// The rectangles on the paper of layer index and its members next to it.
sRect groupPaperRect(CLayerMngr& lm, int32_t index, int32_t members, const sRect& paper) {
    // Members are taken as the layers at index + 1 to index + members, so the caller's count must
    // match that run. With members 0 the result is the layer's own rectangle, and an index without
    // a layer starts from the empty one.
    sRect r{0, 0, 0, 0};
    if (const CLayerData* l = lm.getLayer(index)) r = layerPaperRect(*l, paper);
    for (int32_t m = 1; m <= members; ++m)
        if (const CLayerData* g = lm.getLayer(index + m)) unionRect(r, layerPaperRect(*g, paper));
    return r;
}

// Packs the group levels into a block one row high, one byte per level, for the undo entry to own.
// Running out of memory throws, and eventLayerGroup catches it.
std::unique_ptr<CUndoBlock> levelsBlock(const std::vector<uint8_t>& levels) {
    auto b = std::make_unique<CUndoBlock>(int32_t(levels.size()), 1);
    for (size_t i = 0; i < levels.size(); ++i) b->buf.ptr[i] = levels[i];
    return b;
}

} // namespace

IPaperRecorder& paperRecorder() {
    // The recorder's own writers unless a test installed others.
    static CPaperEventRecorder writers;
    return g_paperRecorder ? *g_paperRecorder : writers;
}

// Returns the recorder installed before, or null for the built-in writers, so that a caller can
// put it back afterwards. The installed object stays the caller's and must outlive its use here.
IPaperRecorder* setPaperRecorder(IPaperRecorder* recorder) {
    IPaperRecorder* prev = g_paperRecorder;
    g_paperRecorder = recorder;
    return prev;
}

// ======================================================================
// New pictures

bool TPaper::LayerCreate(const std::string& Filename, TFlowImage* flow, int32_t width, int32_t height) {
    // The selection manager is made first, at the picture's size. If that allocation throws, the
    // assignment never happens and the old manager and picture both stay.
    try {
        m_select = std::make_unique<TSelectMng>(width, height);
    } catch (const std::bad_alloc&) {
        err_memHandler();
        return false;
    }
    const bool ok = eventEditCreate(Filename, flow, width, height, 0, false, true);
    FLastUpdateRect = paperRect();
    return ok;
}

// An existing manager is kept whatever its size; width and height matter only when one has to be
// made.
bool TPaper::ensureSelection(int32_t width, int32_t height) {
    if (m_select) return true;
    try {
        m_select = std::make_unique<TSelectMng>(width, height);
    } catch (const std::bad_alloc&) {
        err_memHandler();
        return false;
    }
    return true;
}

// Fills the ruler list with the starting set. A ruler that could not be created is skipped by the
// title helper, and without a ruler manager nothing happens.
void TPaper::setInitialtRuler(uint16_t rulerVersion) {
    TRulerMngr* m = FRulerMngr.get();
    if (!m) return;
    const sRect r = paperRect();
    const auto title = [](TRulerData* ruler, const char* text) {
        if (ruler) ruler->setTitle(text);
    };
    title(m->createParallelRuler(true), "平行線");
    title(m->createRadiantRuler(r, true), "放射線");
    // Version 0 leaves this ruler out, giving a set of five instead of six.
    if (rulerVersion != 0) title(m->createCircleRuler(r, true), "同心円");
    title(m->createOnePointPers(r, true), "1点透視");
    title(m->createTwoPointPers(r, true), "2点透視");
    title(m->createThreePointPers(r, true), "3点透視");
    // The ruler last in the list becomes the active one.
    if (m->Count() > 0) m->setActiveIndex(m->Count() - 1);
}

bool TPaper::eventEditCreate(const std::string& Filename, TFlowImage* flow, int32_t x, int32_t y, int32_t dpi,
                             bool ctp, bool ltp) {
    return eventEditCreate(Filename, flow, x, y, x, y, dpi, ctp, ltp);
}

// Makes the paper and its first layer, then writes the creation packet and starts recording. The
// picture counts as ready only after all of that, and each failure path reports an error and
// returns false.
bool TPaper::eventEditCreate(const std::string& name, TFlowImage* flow, int32_t pw, int32_t ph, int32_t lw,
                             int32_t lh, int32_t dpi, bool ctp, bool ltp) {
    TMergeStopGuard hold(*this);
    TWaitCursor wait;
    bool ok = false;
    try {
        m_filename = name;
        m_paperDPI = dpi;
        bVisCanvasCol = !ctp;
        changePaperSize(flow, pw, ph);
        // The first paint level composes its background by multiplying, over
        // the whole paper.
        const bool qs1 = isPaintLevelQs1();
        // The multiplying layer takes the paper's size pw by ph and ignores lw and lh; the
        // standard layer takes lw by lh.
        const int32_t idx =
            qs1 ? CreateLayer(0, pw, ph, LM_MUL, 255, true) : CreateLayer(0, lw, lh, LM_STD, 255, true);
        CLayerData* l = getLayerData(idx);
        // The layer must land at index 0, because the caption, the clearing and the activation
        // below address it by that number.
        if (idx == 0 && l && l->imageTC && l->imageTC->isEnable()) {
            layerMngr->setDefaultCaption(0, 1);
            ClearLayer(0, boxFromSize(l->imageTC->imageSize));
            // Transparency is granted only to a standard layer. With ltp set, a standard layer
            // starts at alpha 0, while the multiplying one still starts at 255.
            const bool transparent = !qs1 && ltp;
            l->fillAlpha(transparent ? 0 : 255);
            l->initPreview(transparent);
            EventLayerActive(flow, 0);
            setGradation(sPos{0, 0}, sPos{pw, 0});
            if (eventMngr)
                paperRecorder().pushEventCreatePaperEx(*eventMngr, pw, ph, lw, lh, dpi, ctp, ltp,
                                                       kCreateRulerVersion);
            // The result is not checked: a document without an event manager is still created,
            // merely unrecorded.
            eventBeginRecording();
            m_ready = true;
            DoChangeReadyState(true);
            ok = true;
        } else {
            // No half-made picture: the layer that could not be made whole goes.
            if (l) layerMngr->deleteLayer(idx);
            err_memHandler();
        }
    } catch (const std::bad_alloc&) {
        err_memHandler();
    } catch (const std::exception& e) {
        err_stdHandler(e.what());
    }
    FLastUpdateRect = paperRect();
    return ok;
}

bool TPaper::eventBeginRecording() {
    return eventMngr && paperRecorder().pushEventBegin(*eventMngr);
}

void TPaper::EventEditPC(uint32_t color, bool undo) {
    TMergeStopGuard hold(*this);
    if (undo) {
        // Packet and undo entry are both pushed while m_canvascolor still holds the old colour;
        // the values handed over carry only the new one.
        if (eventMngr) paperRecorder().pushEventPaperColor(*eventMngr, color);
        if (undoMngrEx) {
            SUndoArgs args;
            args.val[0] = SUndoArg(int32_t(color));
            undoMngrEx->pushUndo(SUndoArg::lend(this), udcnValuePaperColor, std::move(args));
        }
    }
    m_canvascolor = color;
    FLastUpdateRect = paperRect();
}

// ======================================================================
// Layer events used by the ungrouping

void TPaper::EventLayerActive(TFlowImage* flow, int32_t index) {
    int32_t i = index;
    const CLayerData* l = getLayerData(i);
    if (!l) return;
    // A group's opening layer cannot itself become active: its paired layer does instead, and an
    // opening layer without a pair leaves the active layer as it was.
    if (l->FLayerType == ltSetBegin) {
        const int32_t end = layerMngr->getPairIndex(i);
        if (end < 0) return;
        i = end;
    }
    i = layerMngr->setCurIndex(i);
    CLayerData* active = getLayerData(i);
    if (!active) return;
    if (TStroke* stroke = getActiveStroke()) stroke->switchMaskProtection(active->MaskProtected(), true);
    // Activating a layer collapses any multiple selection to this one layer.
    FSelectedLayerIndexList.assign(1, i);
    if (flow) flow->SetFlow(i, active->imageTC, true);
}

bool TPaper::EventLayerTrans(int32_t index, int32_t opacity, bool undo) {
    CLayerData* l = getLayerData(index);
    // An unchanged opacity returns false before anything is recorded, so it leaves neither a
    // packet nor an undo step.
    if (!l || l->Opacity() == opacity) return false;
    TMergeStopGuard hold(*this);
    const int32_t members = layerMngr->countGroupMember(index, true);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventLayerTrans(*eventMngr, index, opacity);
        if (undoMngrEx) {
            if (members >= 1)
                undoMngrEx->pushUndo(SUndoArg::lend(l), SUndoArg(opacity), SUndoArg(members),
                                     udcnValueLayerGroupTrans);
            else
                undoMngrEx->pushUndo(SUndoArg::lend(l), SUndoArg(opacity), SUndoArg(0), udcnValueLayerTrans);
        }
    }
    l->setOpacity(uint8_t(clampInt(opacity, 0, 255)));
    // The members are redrawn along with the layer, since a group's opacity shows in them too.
    FLastUpdateRect = groupPaperRect(*layerMngr, index, members, paperRect());
    return true;
}

bool TPaper::eventLayerGroup(TFlowImage* flow, int32_t index, bool in, bool record) {
    if (!layerMngr->initGroupAry(true)) return false;
    if (!(in ? layerMngr->canGroupIn(index, false) : layerMngr->canGroupOut(index, false))) return false;
    TMergeStopGuard hold(*this);
    const CLayerData* l = getLayerData(index);
    FLastUpdateRect =
        groupPaperRect(*layerMngr, index, layerMngr->countGroupMember(index, false), paperRect());
    std::vector<uint8_t> before;
    if (record) {
        try {
            // The levels are copied before doGroup changes them. If the copy fails the grouping
            // has not been touched yet, so the call can still simply refuse.
            before = layerMngr->__getGroupAry();
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (flow) SetFlow(*flow, index, false);
    if (!layerMngr->doGroup(index, in, false)) return false;
    // The grouping is done by now, so trouble from here on no longer turns the result into false.
    if (record) {
        // The packet is written from the list's own levels, so it never
        // depends on a copy: the recorded events always hold the grouping.
        if (!layerMngr->initGroupAry(true)) return true;
        const std::vector<uint8_t>& after = layerMngr->__getGroupAry();
        if (eventMngr)
            paperRecorder().pushEventLayerGroup(*eventMngr, in, index, getLayerCount(), before, after);
        // Set both when building the entry throws and when the history itself reports that it had
        // no memory.
        bool lost = false;
        if (undoMngrEx) {
            try {
                SUndoArgs args;
                args.val[0] = SUndoArg(index);
                args.val[1] = SUndoArg(l->uniqueID);
                args.val[2] = SUndoArg::give(levelsBlock(before));
                args.val[3] = SUndoArg::give(levelsBlock(after));
                lost = undoMngrEx->pushUndo(SUndoArg(), udcnComplexLayerGroup, std::move(args)) ==
                       udStatus::noMemory;
            } catch (const std::bad_alloc&) {
                lost = true;
            }
            // Without the entry the history would skip this grouping.
            if (lost) disposeUndoAll();
        }
    }
    return true;
}

// Works in two passes: the first multiplies the group opacities into the layers while the levels
// are still intact, the second takes the layers out of their groups. Swapping them would lose the
// levels the products are computed from.
void TPaper::ungroupAllLayers() {
    TMergeStopGuard hold(*this);
    // Per group level, the opacity the last layer met at that level had
    // before the ungrouping: a member's opacity takes those of its heads.
    tblLyrGrpAttr kept{};
    for (int32_t i = 0; i < getLayerCount(); ++i) {
        const CLayerData* l = getLayerData(i);
        // The clamp keeps the index into kept within the deepest level allowed.
        const int32_t level = clampInt(l->groupLevel, 0, PAPER_GROUP_LEVEL_MAX);
        const int32_t own = l->Opacity();
        int32_t product = own;
        // With a head of 128 at level 0 and an inner head of 200 at level 1, a member of 255 at
        // level 2 goes 255 * 128 / 255 = 128, then 128 * 200 / 255 = 100.
        for (int32_t k = 0; k < level; ++k) product = product * kept[size_t(k)].trans / 255;
        // The layer's own opacity is kept, not the product. The inner head above becomes 100
        // itself; keeping that 100 would count the outer 128 twice and give its member 50.
        kept[size_t(level)] = SLyrGrpAttr{i, level, uint8_t(own)};
        if (product != own) EventLayerTrans(i, product, true);
    }
    for (int32_t i = 0; i < getLayerCount(); ++i) {
        // The level is read once per layer, so a layer at level 2 gets at most two recorded steps
        // out. A refused step ends the work on that layer only.
        for (int32_t n = getLayerData(i)->groupLevel; n > 0; --n)
            if (!eventLayerGroup(FFlowImage.get(), i, false, true)) break;
    }
}
