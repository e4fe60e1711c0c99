// TPaper: moving layers on the paper: one layer, a layer with the selection,
// a group, the layers linked with one, and every layer that moves with one
// (a set with its content).
//
// A move never loses pixels of a raster layer. While the moved image still
// covers the whole paper only its view position changes; once it would
// leave part of the paper uncovered, the layer is replaced by a larger copy
// holding the whole old image, so that moving back restores every pixel.
// The moves of several layers make every copy they need first and change
// nothing when one cannot be made.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/layerGeometry.h"
#include "document/mask2.h"
#include "document/paperEventUtil.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/vtcComposite.h"
#include "platform/UiServices.h"

using paper_util::growRect;
using paper_util::rebindFlow;

namespace {

using LayerPtr = CLayerMngr::LayerPtr;
using LayerList = std::vector<CLayerData*>;

void recordOp(CEventMngr* rec, int32_t code, std::initializer_list<int32_t> values) {
    if (rec)
        paperRecorder().pushEventLayerOp(*rec, code, std::span<const int32_t>(values.begin(), values.size()),
                                         {});
}

// Packets of the group events go through the layer-op writer as 500 + code.
constexpr int32_t kGroupEventBase = 500;

bool isMarker(const CLayerData& l) {
    return l.FLayerType == ltSetBegin || l.FLayerType == ltSetEnd;
}

// One move of several layers, prepared before anything changes: per list
// index a larger copy, or nothing where the layer moves in place. Once
// carried out, each filled slot holds the layer its copy replaced.
class TMovePlan {
public:
    TMovePlan(TPaper& P, const TPoint& offset) : m_paper(P), m_offset(offset) {}

    // Copies for every raster member whose image would leave the paper
    // uncovered; false (nothing kept) when one cannot be made.
    bool prepare(const std::vector<int32_t>& members) {
        m_members = members;
        try {
            m_slots.clear();
            m_slots.resize(size_t(m_paper.getLayerCount()));
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (int32_t i : m_members) {
            const CLayerData& l = *m_paper.getLayerData(i);
            if (l.FLayerType != ltRaster) continue;
            const int32_t state = m_paper.calcLayerMoveState(l, m_offset.x, m_offset.y);
            if (state == 0) continue;
            m_slots[size_t(i)] = m_paper.makeMovedCopy(l, state, m_offset.x, m_offset.y);
            if (!m_slots[size_t(i)]) {
                m_slots.clear();
                return false;
            }
        }
        return true;
    }

    // Copies replace their layers; other members move in place: raster
    // layers by their view, text layers by their text (or by their view with
    // textByView, as a group's undo moves them); set markers stay.
    void apply(bool textByView) {
        CLayerMngr& lm = m_paper.layers();
        for (int32_t i : m_members) {
            LayerPtr& slot = m_slots[size_t(i)];
            CLayerData* l = lm.getLayer(i);
            if (slot) {
                slot = lm.__replaceLayerData(i, std::move(slot));
            } else if (l->FLayerType == ltText && !textByView) {
                l->moveText(m_offset.x, m_offset.y);
            } else if (!isMarker(*l)) {
                l->moveParallel(m_offset);
            }
        }
    }

    // The slots from first to first + n - 1 as a list for the history (the
    // list holds its layers).
    std::unique_ptr<LayerList> release(int32_t first, int32_t n) {
        auto list = std::make_unique<LayerList>();
        list->reserve(size_t(n));
        for (int32_t k = 0; k < n; ++k) list->push_back(m_slots[size_t(first + k)].release());
        return list;
    }
    std::unique_ptr<LayerList> releaseAll() { return release(0, int32_t(m_slots.size())); }

private:
    TPaper& m_paper;
    TPoint m_offset;
    std::vector<int32_t> m_members;
    std::vector<LayerPtr> m_slots;
};

sRect moveArea(const TPaper& P, int32_t index) {
    sRect r{0, 0, 0, 0};
    P.calcMoveLayerRect(index, r);
    return r;
}

sRect groupArea(const TPaper& P, int32_t index) {
    sRect r{0, 0, 0, 0};
    P.calcLayerGroupRect(index, r);
    return r;
}

// Layer index replaced by its larger copy for a move of state by o; the
// layer it replaced, nullptr (nothing changed) when the copy cannot be made.
LayerPtr replaceByMovedCopy(TPaper& P, int32_t index, int32_t state, const TPoint& o, int32_t& newID) {
    LayerPtr copy = P.makeMovedCopy(*P.getLayerData(index), state & 3, o.x, o.y);
    if (!copy) return nullptr;
    newID = copy->uniqueID;
    return P.layers().__replaceLayerData(index, std::move(copy));
}

// The area before a move united with the moving area afterwards.
sRect movedArea(const TPaper& P, int32_t index, const sRect& before) {
    sRect area = before;
    bool has = before.x1 > before.x0 && before.y1 > before.y0;
    growRect(area, has, moveArea(P, index));
    return area;
}

// Undo values of the moves of several layers: the offset, the mask index
// and the layer the step reports.
SUndoArgs moveArgs(const TPoint& o, int32_t mask, int32_t index) {
    SUndoArgs a;
    a.val[0] = SUndoArg(o.x);
    a.val[1] = SUndoArg(o.y);
    a.val[2] = SUndoArg(mask);
    a.val[3] = SUndoArg(index);
    return a;
}

} // namespace

// ======================================================================
// Geometry

int32_t TPaper::calcLayerMoveState(const CLayerData& layer, int32_t dx, int32_t dy) const {
    sRect r;
    layer.getLayerRect(r);
    // 64-bit: a replayed offset may be anything.
    const int64_t x0 = int64_t(r.x0) + dx, x1 = int64_t(r.x1) + dx;
    const int64_t y0 = int64_t(r.y0) + dy, y1 = int64_t(r.y1) + dy;
    int32_t state = 0;
    if (x0 > 0 || x1 < m_paperSize.x) state |= 1;
    if (y0 > 0 || y1 < m_paperSize.y) state |= 2;
    return state;
}

void TPaper::calcMovedLayerGeometry(const CLayerData& layer, TPoint& viewPos, sSize& size, sBox& copyPos,
                                    int32_t state, int32_t dx, int32_t dy) {
    const sSize old = layer.imageTC ? layer.imageTC->imageSize : sSize{0, 0};
    viewPos = layer.viewPos;
    size = old;
    copyPos = {0, 0, old.x, old.y};
    // The new columns (rows) appear on the side the image moved away from.
    const auto axis = [](bool grow, int32_t d, int32_t& v, int32_t& extent, int32_t& at) {
        if (!grow) {
            v -= d;
        } else if (d >= 0) {
            at = d;
            extent += d;
        } else {
            v -= d;
            extent -= d;
        }
    };
    axis((state & 1) != 0, dx, viewPos.x, size.x, copyPos.x);
    axis((state & 2) != 0, dy, viewPos.y, size.y, copyPos.y);
}

std::unique_ptr<CLayerData> TPaper::makeMovedLayer(const CLayerData& layer, const sSize& size,
                                                   const sBox& copyPos, const TPoint& viewPos) const {
    if (!layer.imageTC || size.x <= 0 || size.y <= 0) return nullptr;
    try {
        auto n = std::make_unique<CLayerData>(layer.index, false);
        if (!n->createLayer(size.x, size.y, layer.Mode(), ltRaster)) return nullptr;
        n->copyAttr(layer, true);
        n->viewPos = viewPos;
        n->viewSize = layer.viewSize;
        n->resizePreview(layerMngr->prevSize.x, layerMngr->prevSize.y);
        if (!::copyArea(*n->imageTC, *layer.imageTC, copyPos.pos(), boxFromSize(layer.imageTC->imageSize)))
            return nullptr;
        // The copy holds the old image and the way it moved, most of it
        // empty after a few moves: cut down to what holds pixels (and the
        // paper), images and files stop growing with every move. Without
        // memory for that the larger copy is kept; it is whole.
        if (!refitLayer(m_paperSize, n)) {
            n->imageTC->shrinkMemory(false);
            n->updateMipmapCaches();
            n->updatePreview();
        }
        return n;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<CLayerData> TPaper::makeMovedCopy(const CLayerData& layer, int32_t state, int32_t dx,
                                                  int32_t dy) const {
    TPoint pos;
    sSize size;
    sBox at;
    calcMovedLayerGeometry(layer, pos, size, at, state, dx, dy);
    return makeMovedLayer(layer, size, at, pos);
}

// ======================================================================
// One layer

bool TPaper::eventLayerMove(TFlowImage* flow, int32_t index, int32_t dx, int32_t dy, bool record) {
    CLayerData* l = getLayerData(index);
    if (!l) return false;
    if (dx == 0 && dy == 0) return true;
    const TPoint o{dx, dy};
    const int32_t members = layerMngr->countGroupMember(index, true);
    if (members >= 1) return eventLayerGroupMove(flow, index, members + 1, o, record);
    if (layerMngr->isLinked(index)) return eventLayerLinkMove(flow, index, o, record);
    // A set moves with its content.
    if (l->FLayerType == ltSetEnd) return eventLayerMoveEx2(flow, index, dx, dy, false, record);
    if (l->FLayerType != ltRaster && l->FLayerType != ltText) return false;
    TMergeStopGuard hold(*this);
    sRect area{0, 0, 0, 0};
    bool has = false;
    sRect r;
    if (calcLayerRect(index, r, false)) growRect(area, has, r);
    FLastUpdateRect = area;
    if (l->FLayerType == ltRaster) {
        const int32_t state = calcLayerMoveState(*l, dx, dy);
        if (state > 0) return eventLayerMoveEx(flow, index, state, dx, dy, 1, record);
    }
    const TPoint before = l->viewPos;
    bool ok = true;
    if (l->FLayerType == ltText)
        l->moveText(dx, dy);
    else
        ok = l->moveParallel(o);
    if (calcLayerRect(index, r, false)) growRect(area, has, r);
    FLastUpdateRect = area;
    if (record) {
        recordOp(eventMngr.get(), 6, {index, dx, dy});
        if (l->FLayerType == ltText) {
            // The text moves like the content of a move of several layers:
            // that entry moves it by its text, which a position entry would
            // not.
            TMovePlan none(*this, o);
            none.prepare({});
            pushUndo(SUndoArg::give(none.releaseAll()), udcnComplexMoveLayersPos, moveArgs(o, 0, index));
        } else {
            pushUndo(SUndoArg::lend(l), SUndoArg(before.x), SUndoArg(before.y), udcnValueLayerPos);
        }
    }
    if (flow && l->FLayerType == ltRaster && paper_util::bindFlow(*this, *flow, index, true))
        RefreshFlow(*flow, index, false);
    return ok;
}

bool TPaper::eventLayerMoveEx(TFlowImage* flow, int32_t index, int32_t state, int32_t dx, int32_t dy,
                              int32_t attrMode, bool record) {
    const CLayerData* l = getLayerData(index);
    if (!l || l->FLayerType != ltRaster) return false;
    TMergeStopGuard hold(*this);
    const sRect before = moveArea(*this, index);
    FLastUpdateRect = before;
    int32_t newID = 0;
    LayerPtr old = replaceByMovedCopy(*this, index, state, TPoint{dx, dy}, newID);
    if (!old) return false;
    if (record) {
        recordOp(eventMngr.get(), 7, {index, state, dx, dy, attrMode});
        SUndoArgs a;
        a.val[0] = SUndoArg(newID);
        a.val[1] = SUndoArg(1);
        pushUndo(SUndoArg::give(std::move(old)), udcnComplexMoveLayerPos, std::move(a));
    }
    rebindFlow(*this, flow, index);
    FLastUpdateRect = movedArea(*this, index, before);
    return true;
}

bool TPaper::eventLayerMoveEx2(TFlowImage* /*flow*/, int32_t index, int32_t dx, int32_t dy, bool withMask,
                               bool record) {
    if (!layerMngr->chkIndex(index)) return false;
    sRect before;
    if (!calcMoveLayerRect(index, before)) return true;
    TMergeStopGuard hold(*this);
    const TPoint o{dx, dy};
    std::vector<int32_t> members;
    for (int32_t i = 0; i < getLayerCount(); ++i)
        if (layerMngr->canMoveTogether(index, i)) members.push_back(i);
    TMovePlan plan(*this, o);
    if (!plan.prepare(members)) return false;
    plan.apply(false);
    CMaskData* mask = withMask && maskMngr ? maskMngr->getActiveMask() : nullptr;
    if (maskHasImage(mask)) {
        mask->viewPos = {mask->viewPos.x - dx, mask->viewPos.y - dy};
        maskMngr->updatePreview(mask);
    }
    if (record) {
        pushUndo(SUndoArg::give(plan.releaseAll()),
                 withMask ? udcnComplexMoveLayersSelectPos : udcnComplexMoveLayersPos,
                 moveArgs(o, withMask && maskMngr ? maskMngr->curIndex : 0, index));
        recordOp(eventMngr.get(), 73, {index, dx, dy, withMask ? 1 : 0});
    }
    sRect area = before;
    bool has = true;
    growRect(area, has, moveArea(*this, index));
    FLastUpdateRect = area;
    if (FFlowImage) rebindFlow(*this, FFlowImage.get(), ActiveLayer());
    return true;
}

// ======================================================================
// With the selection

bool TPaper::moveSelect(int32_t maskIndex, const TPoint& offset, bool updateWindow) {
    CMaskData* m = getMaskData(maskIndex);
    if (!m) return false;
    m->viewPos = {m->viewPos.x - offset.x, m->viewPos.y - offset.y};
    maskMngr->updatePreview(m);
    if (updateWindow) updateSelectWindow(-1);
    return true;
}

bool TPaper::eventLayerSelectMove(TFlowImage* flow, int32_t index, int32_t maskIndex, const TPoint& offset,
                                  bool record) {
    CLayerData* l = getLayerData(index);
    if (!l) return false;
    if (offset.x == 0 && offset.y == 0) return true;
    CMaskData* m = getMaskData(maskIndex);
    if (!maskHasImage(m)) return eventLayerMove(flow, index, offset.x, offset.y, record);
    const int32_t members = layerMngr->countGroupMember(index, true);
    if (members >= 1) return eventLayerGroupSelectMove(flow, index, maskIndex, members + 1, offset, record);
    if (layerMngr->isLinked(index)) return eventLayerLinkSelectMove(flow, index, maskIndex, offset, record);
    // What the selection does with a set or a text layer alone is not
    // defined: refused.
    if (l->FLayerType != ltRaster) return false;
    const int32_t state = calcLayerMoveState(*l, offset.x, offset.y);
    if (state > 0) return eventLayerSelectMoveEx(flow, index, maskIndex, state, offset, record);
    TMergeStopGuard hold(*this);
    const bool ok = l->moveParallel(offset);
    moveSelect(maskIndex, offset, true);
    if (record) {
        recordOp(eventMngr.get(), 12, {index, maskIndex, offset.x, offset.y});
        SUndoArgs a;
        a.val[0] = SUndoArg(offset.x);
        a.val[1] = SUndoArg(offset.y);
        LDATA mk{};
        mk.w0 = uint16_t(maskIndex);
        mk.w1 = uint16_t(m->uniqueID);
        a.val[2] = SUndoArg(mk);
        pushUndo(SUndoArg::lend(l), udcnValueLayerSelectPos, std::move(a));
    }
    if (flow && paper_util::bindFlow(*this, *flow, index, true)) RefreshFlow(*flow, index, false);
    return ok;
}

bool TPaper::eventLayerSelectMoveEx(TFlowImage* flow, int32_t index, int32_t maskIndex, int32_t state,
                                    const TPoint& offset, bool record) {
    const CLayerData* l = getLayerData(index);
    CMaskData* m = getMaskData(maskIndex);
    if (!maskHasImage(m)) return eventLayerMoveEx(flow, index, state, offset.x, offset.y, 1, record);
    if (!l || l->FLayerType != ltRaster) return false;
    TMergeStopGuard hold(*this);
    const sRect before = moveArea(*this, index);
    int32_t newID = 0;
    LayerPtr old = replaceByMovedCopy(*this, index, state, offset, newID);
    if (!old) return false;
    moveSelect(maskIndex, offset, true);
    if (record) {
        recordOp(eventMngr.get(), 13, {index, maskIndex, state, offset.x, offset.y});
        SUndoArgs a;
        LDATA ids{};
        ids.w0 = uint16_t(index);
        ids.w1 = uint16_t(newID);
        a.val[0] = SUndoArg(ids);
        LDATA mk{};
        mk.w0 = uint16_t(maskIndex);
        mk.w1 = uint16_t(m->uniqueID);
        a.val[1] = SUndoArg(mk);
        a.val[2] = SUndoArg(offset.x);
        a.val[3] = SUndoArg(offset.y);
        pushUndo(SUndoArg::give(std::move(old)), udcnComplexMoveLayerSelectPos, std::move(a));
    }
    rebindFlow(*this, flow, index);
    FLastUpdateRect = movedArea(*this, index, before);
    return true;
}

// ======================================================================
// Groups and links

bool TPaper::eventLayerGroupMove(TFlowImage* flow, int32_t index, int32_t count, const TPoint& offset,
                                 bool record) {
    return eventLayerGroupSelectMove(flow, index, -1, count, offset, record);
}

bool TPaper::eventLayerGroupSelectMove(TFlowImage* flow, int32_t index, int32_t maskIndex, int32_t count,
                                       const TPoint& offset, bool record) {
    if (!getLayerData(index) || count < 1 || count > getLayerCount() - index) return false;
    CMaskData* m = getMaskData(maskIndex);
    const bool withMask = maskHasImage(m);
    TMergeStopGuard hold(*this);
    TWaitCursor wait;
    const sRect before = groupArea(*this, index);
    FLastUpdateRect = before;
    std::vector<int32_t> members;
    for (int32_t k = 0; k < count; ++k) members.push_back(index + k);
    TMovePlan plan(*this, offset);
    if (!plan.prepare(members)) return false;
    // The history moves a group's text layers by their view.
    plan.apply(true);
    if (withMask) moveSelect(maskIndex, offset, true);
    if (record) {
        if (withMask)
            recordOp(
                eventMngr.get(), kGroupEventBase + 10,
                {index, maskIndex, offset.x, offset.y, count,
                 int32_t(uint32_t(uint16_t(getLayerCount())) | uint32_t(uint16_t(getMaskCount())) << 16)});
        else
            recordOp(eventMngr.get(), kGroupEventBase + 9,
                     {index, -1, offset.x, offset.y, count, getLayerCount()});
        SUndoArgs a;
        LDATA n{};
        n.w0 = uint16_t(count);
        n.w1 = uint16_t(withMask ? maskIndex : 0);
        a.val[0] = SUndoArg(withMask ? n : LDATA{count});
        a.val[1] = SUndoArg(offset.x);
        a.val[2] = SUndoArg(offset.y);
        a.val[3] = SUndoArg(index);
        pushUndo(SUndoArg::give(plan.release(index, count)),
                 withMask ? udcnComplexMoveLayerGroupSelPos : udcnComplexMoveLayerGroupPos, std::move(a));
    }
    rebindFlow(*this, flow, ActiveLayer());
    sRect area = before;
    bool has = true;
    growRect(area, has, groupArea(*this, index));
    FLastUpdateRect = area;
    return true;
}

bool TPaper::eventLayerLinkMove(TFlowImage* flow, int32_t index, const TPoint& offset, bool record) {
    return eventLayerLinkSelectMove(flow, index, -1, offset, record);
}

bool TPaper::eventLayerLinkSelectMove(TFlowImage* flow, int32_t index, int32_t maskIndex,
                                      const TPoint& offset, bool record) {
    if (!getLayerData(index)) return false;
    CMaskData* m = getMaskData(maskIndex);
    const bool withMask = maskHasImage(m);
    TMergeStopGuard hold(*this);
    TWaitCursor wait;
    const sRect before = moveArea(*this, index);
    FLastUpdateRect = before;
    std::vector<int32_t> members;
    for (int32_t i = 0; i < getLayerCount(); ++i)
        if (i == index || layerMngr->isLinked(index, i)) members.push_back(i);
    TMovePlan plan(*this, offset);
    if (!plan.prepare(members)) return false;
    plan.apply(false);
    if (withMask) moveSelect(maskIndex, offset, true);
    if (record) {
        if (withMask)
            recordOp(eventMngr.get(), 67, {index, maskIndex, offset.x, offset.y});
        else
            recordOp(eventMngr.get(), 66, {index, offset.x, offset.y});
        pushUndo(SUndoArg::give(plan.releaseAll()),
                 withMask ? udcnComplexMoveLayerLinkSelPos : udcnComplexMoveLayerLinkPos,
                 moveArgs(offset, withMask ? maskIndex : 0, index));
    }
    rebindFlow(*this, flow, ActiveLayer());
    FLastUpdateRect = movedArea(*this, index, before);
    return true;
}

// ======================================================================
// Several listed layers

bool TPaper::MoveLayers(int32_t ADX, int32_t ADY, bool AMoveMask, bool AUndo) {
    return EventMultipleLayersMove(FFlowImage.get(), paper_util::dragMembers(*this), ADX, ADY, AMoveMask,
                                   AUndo);
}

bool TPaper::EventMultipleLayersMove(TFlowImage* AFlowImage, const std::vector<int32_t>& AIndexList,
                                     int32_t ADX, int32_t ADY, bool AMoveMask, bool AUndo) {
    std::vector<int32_t> members;
    for (int32_t i : AIndexList) {
        if (!layerMngr->chkIndex(i)) return false; // a list from a damaged packet
        members.push_back(i);
    }
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    TMergeStopGuard hold(*this);
    const TPoint o{ADX, ADY};
    sRect area{0, 0, 0, 0};
    bool has = false;
    for (int32_t i : members) {
        const eLayerType t = getLayerData(i)->FLayerType;
        sRect r;
        if ((t == ltRaster || t == ltText) && calcLayerRect(i, r, false) && r.x1 > r.x0 && r.y1 > r.y0)
            growRect(area, has, r);
    }
    // Every larger copy is made before any layer moves: a move that cannot
    // be completed leaves every layer where it was.
    TMovePlan plan(*this, o);
    if (!plan.prepare(members)) return false;
    plan.apply(false);
    sRect moved = area;
    offsetRect(moved, ADX, ADY);
    if (has) extendRectByCorners(area, moved);
    FLastUpdateRect = area;
    CMaskData* mask = AMoveMask && maskMngr ? maskMngr->getActiveMask() : nullptr;
    const bool withMask = maskHasImage(mask);
    if (withMask) moveSelect(maskMngr->curIndex, o, true);
    bool ok = true;
    if (AUndo) {
        const int32_t maskIndex = maskMngr ? maskMngr->curIndex : 0;
        SUndoArgs a = moveArgs(o, maskIndex, ActiveLayer());
        a.data = SUndoArg::give(std::make_unique<std::vector<int32_t>>(members));
        ok = pushUndo(SUndoArg::give(plan.releaseAll()),
                      AMoveMask ? udcnComplexMoveSelectedLayersMask : udcnComplexMoveSelectedLayers,
                      std::move(a), rectToBox(area))
                 .status != udStatus::noMemory;
        if (eventMngr)
            paperRecorder().pushEventLayersMove(*eventMngr, AMoveMask ? 129 : 128, ActiveLayer(), maskIndex,
                                                ADX, ADY, AMoveMask ? 1 : 0, AIndexList);
    }
    rebindFlow(*this, AFlowImage, ActiveLayer());
    return ok;
}

// ======================================================================
// The oldest drawings' move

void TPaper::orgEventLayerMove(TFlowImage* flow, int32_t index, int32_t dx, int32_t dy) {
    CLayerData* l = getLayerData(index);
    TTC* paper = VRAM();
    if (!l || !l->imageTC || !paper || l->FLayerType != ltRaster) return;
    TMergeStopGuard hold(*this);
    if (flow) SetFlow(*flow, index, false);
    // The image becomes the paper's size again: what falls outside is lost.
    std::unique_ptr<CBlockVMTC> img;
    try {
        img = std::make_unique<CBlockVMTC>(paper->m_dwWidth, paper->m_dwHeight);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!img->isEnable()) return;
    img->clearImage(l->Mode());
    if (isPaintLevelQs1()) img->setAlphaAll(255);
    ::copyArea(*img, *l->imageTC, sPos{dx, dy}, boxFromSize(l->imageTC->imageSize));
    img->shrinkMemory(false);
    l->replaceImage(std::move(img));
    l->updateMipmapCaches();
    l->updatePreview();
    sRect r{0, 0, 0, 0};
    calcLayerRect(index, r, false);
    FLastUpdateRect = r;
    if (flow && flow->m_layerIdx == index) RefreshFlow(*flow, index, false);
}
