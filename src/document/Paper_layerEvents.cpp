// TPaper: the layer-list changes of one layer at a time: adding, deleting,
// duplicating and moving a layer, renaming it, its transparency lock, the
// layer-properties dialog, and pasting an image as a new layer, into a layer
// or as a new mask.
//
// Each records its packet only once its change has been made, so that a
// change that fails never leaves a packet behind that replay would carry out.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/layerEvents.h"
#include "document/mask2.h"
#include "document/paperEventUtil.h"
#include "document/qsiFile.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/channel.h"
#include "image/vtc.h"
#include "paint/Stroke.h"
#include "platform/TextConv.h"
#include "platform/UiServices.h"
#include "rulers/rulerData.h"
#include "rulers/rulerMngr.h"
#include "text/fontDraw.h"

using paper_util::growClipMembers;
using paper_util::growRect;
using paper_util::pushAdded;

void paper_util::growClipMembers(const TPaper& P, const CLayerMngr& layers, int32_t base, sRect& r,
                                 bool& has) {
    const int32_t n = layers.countClipMember(base);
    // n counts list entries, a clipped set all of its own.
    const int32_t first = firstClipMember(layers, base);
    for (int32_t i = first; i < first + n && layers.chkIndex(i); ++i) {
        sRect m;
        if (P.calcLayerRect(i, m, false)) growRect(r, has, m);
        if (layers.getLayer(i)->FLayerType == ltSetBegin) i = std::max(i, layers.getPairIndex(i));
    }
}

namespace {

constexpr const char* kLayerOpMemoryText = "メモリ不足により正常に実行できませんでした";

// The packet of a group-4 layer operation, when recording.
void recordLayerOp(CEventMngr* rec, int32_t code, std::initializer_list<int32_t> values,
                   const std::string& name = {}) {
    if (rec)
        paperRecorder().pushEventLayerOp(*rec, code, std::span<const int32_t>(values.begin(), values.size()),
                                         name);
}

std::unique_ptr<std::string> textCopy(const std::string& s) {
    return std::make_unique<std::string>(s);
}

} // namespace

// ======================================================================
// Checks

bool TPaper::CanLayerAdd(int32_t chklm) const {
    if (!layerMngr->canAddLayer()) return false;
    return chklm == -1 || (chklm >= 0 && chklm < LM_MAX_NUM);
}

bool TPaper::CanLayerDelete() const {
    int32_t selected = 0;
    for (int32_t i = MaxLayerIndex(); i >= 0; --i) {
        const CLayerData* l = getLayerData(i);
        if (l->FLayerType == ltSetEnd) {
            const int32_t begin = layerMngr->getPairIndex(i);
            if (SelectedLayer(i) && begin >= 0 && begin <= i) {
                selected += i - begin + 1;
                i = begin;
            }
        } else if (l->FLayerType != ltSetBegin && SelectedLayer(i)) {
            ++selected;
        }
    }
    return selected < getLayerCount();
}

// ======================================================================
// Adding

bool TPaper::chgGroupLevelOnInsertLayer(int32_t idx) {
    CLayerData* l = getLayerData(idx);
    const CLayerData* below = getLayerData(idx - 1);
    const CLayerData* above = getLayerData(idx + 1);
    if (!l || !below || !above || below->groupLevel >= above->groupLevel) return false;
    l->setGroupLevel(above->groupLevel);
    return true;
}

bool TPaper::eventLayerAdd(TFlowImage* flow, TLayerMode lm, bool undo) {
    int32_t at = ActiveLayer() + 1;
    // An expanded set's end marker takes the new layer inside, just below it.
    if (const CLayerData* a = getActiveLayerData(); a && a->FLayerType == ltSetEnd && a->FIsExpand)
        at = ActiveLayer();
    return eventLayerAdd(flow, at, m_paperSize.x, m_paperSize.y, lm, 255, true, undo);
}

namespace {

// The failure path of the structural operations: the change could not be
// made (out of memory); with recording the history no longer fits.
bool layerOpFailed(TPaper& P, bool undo) {
    if (undo) {
        showWarning(kLayerOpMemoryText);
        P.disposeUndoAll();
    }
    return false;
}

} // namespace

// The entry of a new layer: it stands in the list; the entry keeps the
// layer active before it, and whether the layer took a default caption (so
// that undo gives the number back and a later layer is named as in a replay,
// which never sees the undone one).
void paper_util::pushAdded(TPaper& P, udCmdName cmd, int32_t index, int32_t before, bool captionCounted) {
    CLayerData* l = P.getLayerData(index);
    const CLayerData* prev = P.getLayerData(before);
    SUndoArgs a;
    a.val[1] = SUndoArg(before);
    a.val[2] = SUndoArg(prev ? prev->uniqueID : -1);
    a.val[3] = SUndoArg(captionCounted ? 1 : 0);
    P.pushUndo(SUndoArg::lend(l), cmd, std::move(a));
}

bool TPaper::eventLayerAdd(TFlowImage* flow, int32_t idx, int32_t w, int32_t h, TLayerMode lm, int32_t trans,
                           bool vis, bool undo) {
    if (!CanLayerAdd(-1)) return false;
    TMergeStopGuard hold(*this);
    const int32_t before = ActiveLayer();
    const int32_t at = CreateLayer(idx, w, h, lm, trans, vis);
    if (!getLayerData(at)) return layerOpFailed(*this, undo);
    layerMngr->setDefaultCaption(at, 1);
    chgGroupLevelOnInsertLayer(at);
    if (undo) {
        recordLayerOp(eventMngr.get(), 0, {at, w, h, int32_t(lm), trans, vis ? 1 : 0});
        pushAdded(*this, udcnComplexAddLayer, at, before, true);
    }
    EventLayerActive(flow, at);
    CLayerData* l = getLayerData(at);
    ClearLayer(at, boxFromSize(l->imageTC->imageSize));
    FLastUpdateRect = {0, 0, 0, 0};
    return true;
}

void TPaper::orgEventLayerAdd(TFlowImage* flow, TLayerMode lm) {
    if (!CanLayerAdd(-1)) return;
    TMergeStopGuard hold(*this);
    const int32_t at = CreateLayer(getLayerCount(), lm, 255, true);
    if (!getLayerData(at)) return;
    layerMngr->setDefaultCaption(at, 1);
    EventLayerActive(flow, at);
    ClearLayer(at, boxFromSize(getLayerData(at)->imageTC->imageSize));
}

bool TPaper::eventLayerAddEx(TFlowImage* flow, int32_t idx, int32_t w, int32_t h, TLayerMode lm,
                             int32_t trans, uint32_t col, const std::string& str, bool vis, bool undo) {
    if (!CanLayerAdd(lm)) return false;
    TMergeStopGuard hold(*this);
    const int32_t before = ActiveLayer();
    const int32_t at = CreateLayer(idx, w, h, lm, trans, vis);
    CLayerData* l = getLayerData(at);
    if (!l) return layerOpFailed(*this, undo);
    layerMngr->setDefaultCaption(at, 1);
    chgGroupLevelOnInsertLayer(at);
    if (!str.empty()) l->title = str;
    l->imageTC->fillImageAll(col);
    l->imageTC->setAlphaAll(uint8_t(col >> 24));
    l->imageTC->shrinkMemory(false);
    l->updateMipmapCaches();
    l->updatePreview();
    if (undo) {
        recordLayerOp(eventMngr.get(), 14, {at, w, h, int32_t(lm), trans, int32_t(col), vis ? 1 : 0}, str);
        pushAdded(*this, udcnComplexAddLayer, at, before, true);
    }
    EventLayerActive(flow, at);
    FLastUpdateRect = paperRect();
    return true;
}

// ======================================================================
// Deleting

bool TPaper::EventLayerDelete(TFlowImage* flow, int32_t index, bool undo) {
    const CLayerData* target = getLayerData(index);
    if (!CanLayerDelete() || !target) return false;
    // One marker of a set alone would leave the other unpaired (a set goes
    // whole, through the set deletion); only a damaged recording asks this.
    if (target->FLayerType == ltSetBegin || target->FLayerType == ltSetEnd) return false;
    TMergeStopGuard hold(*this);
    sRect area{0, 0, 0, 0};
    bool has = false;
    sRect r;
    if (calcLayerRect(index, r, false)) growRect(area, has, r);
    growClipMembers(*this, *layerMngr, index, area, has);
    FLastUpdateRect = area;
    const int32_t activeID = getActiveLayerData() ? getActiveLayerData()->uniqueID : -1;
    CLayerMngr::LayerPtr gone = layerMngr->removeAt(index);
    if (!gone) return false;
    if (undo) {
        recordLayerOp(eventMngr.get(), 1, {index, index});
        SUndoArgs a;
        a.val[0] = SUndoArg(index);
        a.val[1] = SUndoArg(activeID);
        a.val[2] = SUndoArg(gone->uniqueID);
        // Without a history the entry frees the layer.
        pushUndo(SUndoArg::give(std::move(gone)), udcnComplexDelLayer, std::move(a), rectToBox(area));
    }
    layerMngr->chkCurIndex();
    EventLayerActive(flow, layerMngr->ActiveIndex());
    return true;
}

void TPaper::orgEventLayerDelete(TFlowImage* flow, int32_t index) {
    EventLayerDelete(flow, index, false);
}

bool TPaper::doLayerDelete(TFlowImage* flow, int32_t idx, bool undo) {
    const CLayerData* l = getLayerData(idx);
    if (!l) return false;
    // A set goes as a whole; a begin marker alone would break the pairing.
    if (l->FLayerType == ltSetEnd) return eventLayersetDelete(idx, undo);
    if (l->FLayerType == ltSetBegin) return false;
    // A group's head goes alone, its members moving up a level; deleted as
    // a plain layer it would leave them deeper than any layer heading them.
    if (layerMngr->countGroupMember(idx, true) >= 1) return eventLayerGroupDelete(flow, idx, undo);
    return EventLayerDelete(flow, idx, undo);
}

// ======================================================================
// Duplicating and moving

bool TPaper::eventLayerCopy(TFlowImage* flow, int32_t index, bool undo) {
    const CLayerData* src = getLayerData(index);
    if (!CanLayerAdd(-1) || !src || !src->imageTC) return false;
    // A copy of one marker would leave a marker without its pair (a set is
    // copied whole, through the set duplicate); only a damaged recording
    // asks this.
    if (src->FLayerType == ltSetBegin || src->FLayerType == ltSetEnd) return false;
    TMergeStopGuard hold(*this);
    sRect r{0, 0, 0, 0};
    calcLayerRect(index, r, false);
    FLastUpdateRect = r;
    const int32_t before = ActiveLayer();
    const sSize size = src->imageTC->imageSize;
    const int32_t at = CreateLayer(index + 1, size.x, size.y, src->Mode(), 255, true);
    if (!getLayerData(at) || !CopyLayer(index, at)) {
        if (getLayerData(at)) layerMngr->deleteLayer(at);
        return layerOpFailed(*this, undo);
    }
    if (undo) {
        recordLayerOp(eventMngr.get(), 3, {index, index});
        pushAdded(*this, udcnComplexDupLayer, at, before, false);
    }
    EventLayerActive(flow, at);
    return true;
}

void TPaper::orgEventLayerCopy(TFlowImage* flow, int32_t /*index*/) {
    const CLayerData* src = getActiveLayerData();
    if (!CanLayerAdd(-1) || !src || !src->imageTC) return;
    TMergeStopGuard hold(*this);
    const int32_t from = ActiveLayer();
    const int32_t at = CreateLayer(getLayerCount(), src->imageTC->imageSize.x, src->imageTC->imageSize.y,
                                   src->Mode(), 255, true);
    if (!getLayerData(at) || !CopyLayer(from, at)) return;
    sRect r{0, 0, 0, 0};
    calcLayerRect(at, r, false);
    FLastUpdateRect = r;
    EventLayerActive(flow, at);
}

bool TPaper::EventLayerInsert(TFlowImage* flow, int32_t src, int32_t dst, bool undo) {
    CLayerData* l = getLayerData(src);
    if (!CanLayerAdd(-1) || !l) return false;
    // A layer put back at its own place (a destination past the top is held
    // to it) moves nothing: asked for, it is refused before anything changes.
    // Older recordings hold such a move as a packet naming the layer twice,
    // which plays as the nothing it did.
    if (std::clamp(dst, 0, getLayerCount() - 1) == src) return !undo && dst == src;
    // One marker of a set moved past another marker would leave sets
    // overlapping, with no order to merge, delete or move them by (a drawing
    // and its replay came apart on them): a set moves whole, through the
    // set insert.
    if (!layerMngr->keepsSetsNested(src, dst)) return false;
    TMergeStopGuard hold(*this);
    sRect area{0, 0, 0, 0};
    bool has = false;
    sRect own;
    const bool moved = calcLayerRect(src, own, false) && own.x1 > own.x0 && own.y1 > own.y0;
    if (moved) {
        growRect(area, has, own);
        growClipMembers(*this, *layerMngr, src, area, has);
    }
    // What is clipped onto the layer standing at the new position is
    // composed over a different base afterwards.
    sRect there;
    if (getLayerData(dst) && layerMngr->countClipMember(dst) > 0 && calcLayerRect(dst, there, false) &&
        there.x1 > there.x0 && there.y1 > there.y0)
        growClipMembers(*this, *layerMngr, dst, area, has);
    const int32_t at = layerMngr->moveLayer(dst, src);
    if (at < 0) return layerOpFailed(*this, undo);
    if (moved) growClipMembers(*this, *layerMngr, at, area, has);
    FLastUpdateRect = area;
    if (undo) {
        // The place the layer went to, not the one asked for: a destination
        // outside the list is held to its ends here, but the packet's 16-bit
        // field would carry -1 as the top.
        recordLayerOp(eventMngr.get(), 4, {src, at});
        SUndoArgs a;
        a.val[0] = SUndoArg(src);
        a.val[1] = SUndoArg(at);
        pushUndo(SUndoArg::lend(l), udcnComplexMoveLayer, std::move(a));
    }
    EventLayerActive(flow, at);
    return true;
}

// ======================================================================
// Name, transparency lock, properties

bool TPaper::eventLayerName(TFlowImage* flow, int32_t idx, const std::string& name, bool undo) {
    CLayerData* l = getLayerData(idx);
    if (!l) return false;
    if (undo) {
        bool kept = false;
        try {
            SUndoArgs a;
            a.val[0] = SUndoArg::give(textCopy(name));
            kept = bool(pushUndo(SUndoArg::lend(l), udcnValueLayerName, std::move(a)));
        } catch (const std::bad_alloc&) {
        }
        // Without the entry the history would skip this rename.
        if (!kept) disposeUndoAll();
    }
    l->title = name;
    if (undo) recordLayerOp(eventMngr.get(), 26, {idx}, name);
    EventLayerActive(flow, idx);
    return true;
}

bool TPaper::eventLayerMaskProtected(int32_t idx, int32_t val, bool undo) {
    const int32_t i = idx == -1 ? ActiveLayer() : idx;
    CLayerData* l = getLayerData(i);
    if (!l) return false;
    const bool on = val == -1 ? !l->MaskProtected() : val > 0;
    if (undo) pushUndo(SUndoArg::lend(l), SUndoArg(on ? 1 : 0), SUndoArg(0), udcnValueLayerMaskProtected);
    l->setMaskProtected(on);
    // The packet names the layer itself: the player has no active layer of
    // the moment of recording to resolve -1 against.
    if (undo) recordLayerOp(eventMngr.get(), 20, {i, val});
    if (TStroke* stroke = getActiveStroke(); stroke && i == ActiveLayer())
        stroke->switchMaskProtection(on, true);
    if (IToolPalette* palette = paperHost().toolPalette()) palette->UpdateLayerView();
    return true;
}

std::unique_ptr<CLayerData> duplicateLayer(const CLayerData& src) {
    try {
        auto n = std::make_unique<CLayerData>(src.index, false);
        if (!src.imageTC) return nullptr;
        if (!n->createLayer(src.imageTC->imageSize.x, src.imageTC->imageSize.y, src.Mode(), src.FLayerType))
            return nullptr;
        if (!n->copy(src)) return nullptr;
        return n;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool TPaper::eventLayerProperty(int32_t AIndex, const TLayerOptionValue& AProperty,
                                uint32_t AModifiedProperty, bool AUndo) {
    CLayerData* l = getLayerData(AIndex);
    if (!l) return false;
    TMergeStopGuard hold(*this);
    sRect area{0, 0, 0, 0};
    bool has = false;
    sRect r;
    if (calcLayerRect(AIndex, r, false)) growRect(area, has, r);
    const int32_t dx = AProperty.X - l->viewPos.x, dy = AProperty.Y - l->viewPos.y;
    // A crop or a move replaces the layer by a new one, which the undo entry
    // exchanges with the old: that entry holds the position as well, which
    // the value entry does not.
    std::unique_ptr<CLayerData> made;
    if (AModifiedProperty & LOV_CROP) {
        made = copyLayerBox(*l, m_paperSize, dx, dy);
    } else if ((AModifiedProperty & LOV_POSITION) && (dx != 0 || dy != 0)) {
        // A raster layer moves as the move command moves it: once its image
        // would leave part of the paper uncovered, the larger copy takes its
        // place. The picture moves against the view position.
        const int32_t state = l->FLayerType == ltRaster ? calcLayerMoveState(*l, -dx, -dy) : 0;
        if (state > 0) {
            made = makeMovedCopy(*l, state, -dx, -dy);
        } else {
            made = duplicateLayer(*l);
            if (made) made->viewPos = {AProperty.X, AProperty.Y};
        }
        if (!made) return false;
    }
    if (made) {
        made->__setUniqueID(l->uniqueID);
        CLayerMngr::LayerPtr old = layerMngr->__replaceLayerData(AIndex, std::move(made));
        l = getLayerData(AIndex);
        if (calcLayerRect(AIndex, r, false)) growRect(area, has, r);
        if (AUndo) {
            SUndoArgs a;
            a.val[0] = SUndoArg(AIndex);
            pushUndo(SUndoArg::give(std::move(old)), udcnComplexProperties, std::move(a), rectToBox(area));
        }
    } else if (AUndo) {
        SUndoArgs a;
        a.data = SUndoArg::give(textCopy(l->title));
        pushUndo(SUndoArg::lend(l), udcnValueLayerProperties, std::move(a), rectToBox(area));
    }
    if (AModifiedProperty & LOV_NAME) l->title = AProperty.Name;
    if (AModifiedProperty & LOV_MODE) l->setMode(AProperty.LayerMode);
    if (AModifiedProperty & LOV_OPACITY) l->setOpacity(AProperty.Opaque);
    if (AModifiedProperty & LOV_DITHER) {
        l->ditherEnable = AProperty.Dither;
        l->dither = AProperty.DitherDensity;
    }
    if (AModifiedProperty & LOV_SHEET_COLOR)
        l->SetSheetColor(AProperty.SheetColor.SheetColor, AProperty.SheetColor.CustomSheetColor);
    if (AUndo) {
        // The packet carries no change mask beyond the name and the crop, and
        // the player applies every field it holds: a field this change left
        // alone is recorded as the layer now has it, so the replay changes
        // nothing there either.
        const bool moved = (AModifiedProperty & (LOV_POSITION | LOV_CROP)) != 0;
        const sPos pos = moved ? sPos{AProperty.X, AProperty.Y} : l->viewPos;
        recordLayerOp(eventMngr.get(), 160,
                      {AIndex, pos.x, pos.y, (AModifiedProperty & LOV_CROP) ? 1 : 0, int32_t(l->Mode()),
                       l->Opacity(), int32_t(l->FSheetColor.SheetColor),
                       int32_t(l->FSheetColor.CustomSheetColor), l->ditherEnable ? 1 : 0, l->dither,
                       int32_t(AModifiedProperty)},
                      AProperty.Name);
    }
    layerMngr->renumberIndex();
    FLastUpdateRect = area;
    if (FFlowImage) SetFlow(*FFlowImage, AIndex, true);
    return true;
}

// ======================================================================
// Pasting

namespace {

// An older build's 8-bit name: the code-page text up to its first zero byte.
std::string codePageName(const std::string& bytes) {
    const size_t end = std::min(bytes.find('\0'), bytes.size());
    return cp932ToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), end);
}

// The new layer's size for a paste of an image of isz onto the paper.
sSize pastedLayerSize(const sSize& isz, const sSize& paper, const SQlyHeader* hdr) {
    sSize s{std::max(isz.x, paper.x), std::max(isz.y, paper.y)};
    if (!hdr) return s;
    if (hdr->flags & SQlyHeader::kKeepExtent) {
        s.x = std::max(s.x, std::max(hdr->imageSize.x, hdr->viewPos.x + paper.x));
        s.y = std::max(s.y, std::max(hdr->imageSize.y, hdr->viewPos.y + paper.y));
    } else {
        s.x += hdr->viewPos.x;
        s.y += hdr->viewPos.y;
    }
    return s;
}

} // namespace

void applyClipLayerAttr(CLayerData& layer, const SQlyHeader& hdr, const std::string& name) {
    layer.setMode(TLayerMode(std::min<int32_t>(hdr.layerMode, LM_MAX_NUM - 1)));
    layer.setOpacity(hdr.opacity);
    layer.viewPos = hdr.viewPos;
    if (layer.imageTC) layer.imageTC->initColor.all = hdr.bgColor;
    layer.setVisible(hdr.visible);
    layer.setMaskProtected(hdr.lockTransparent);
    if (!name.empty()) layer.title = name;
    // A header from another document may place the view beyond this image.
    layer.checkViewPos(true);
}

bool TPaper::eventPasteNewLayer(TFlowImage* flow, const TMTC& tc, const SQlyHeader* hdr,
                                const std::string& nam, bool undo) {
    return pasteNewLayer(flow, tc, hdr, nam, 4, nam, undo);
}

bool TPaper::eventPasteNewLayerA(TFlowImage* flow, const TMTC& tc, const SQlyHeader* hdr,
                                 const std::string& namA, bool undo) {
    return pasteNewLayer(flow, tc, hdr, codePageName(namA), 1, namA, undo);
}

bool TPaper::eventLayerPaste(TFlowImage* flow, int32_t idx, const TMTC& tc, const SQlyHeader* hdr,
                             const std::string& name, bool undo) {
    return pasteIntoLayer(flow, idx, tc, hdr, name, 3, name, undo);
}

bool TPaper::eventLayerPasteA(TFlowImage* flow, int32_t idx, const TMTC& tc, const SQlyHeader* hdr,
                              const std::string& nameA, bool undo) {
    return pasteIntoLayer(flow, idx, tc, hdr, codePageName(nameA), 0, nameA, undo);
}

bool TPaper::pasteNewLayer(TFlowImage* flow, const TMTC& tc, const SQlyHeader* hdr, const std::string& nam,
                           int32_t code, const std::string& recordedName, bool undo) {
    if (tc.m_dwWidth <= 0 || tc.m_dwHeight <= 0 || !CanLayerAdd(-1)) return false;
    const sSize size = pastedLayerSize(sSize{tc.m_dwWidth, tc.m_dwHeight}, m_paperSize, hdr);
    if (size.x <= 0 || size.y <= 0) return false;
    TMergeStopGuard hold(*this);
    // The older form puts the layer on top of the list.
    const bool older = code == 1;
    const int32_t before = ActiveLayer();
    const int32_t at = CreateLayer(older ? getLayerCount() : before + 1, size.x, size.y, LM_STD, 255, true);
    CLayerData* l = getLayerData(at);
    if (!l) return false;
    layerMngr->setDefaultCaption(at, 1);
    l->viewPos = {0, 0};
    ResizePreview(at);
    const sBox box{0, 0, tc.m_dwWidth, tc.m_dwHeight};
    if (!bltToLayer(at, tc, sPos{0, 0}, box, 255)) {
        layerMngr->deleteLayer(at);
        return false;
    }
    FLastUpdateRect = boxToRect(box);
    if (hdr) applyClipLayerAttr(*l, *hdr, nam);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventLayerImage(*eventMngr, code, before, tc, hdr, recordedName);
        pushAdded(*this, udcnComplexPasteLayer, at, before, true);
    }
    l->updateMipmapCaches();
    l->updatePreview();
    if (older) {
        // Only made current: the selected layers and the stroke's lock stay.
        layerMngr->setCurIndex(at);
        TFlowImage* fl = flow ? flow : FFlowImage.get();
        if (fl) {
            fl->changeSize(false);
            SetFlow(*fl, at, true);
        }
    } else {
        EventLayerActive(flow, at);
    }
    return true;
}

bool TPaper::pasteIntoLayer(TFlowImage* flow, int32_t idx, const TMTC& tc, const SQlyHeader* hdr,
                            const std::string& name, int32_t code, const std::string& recordedName,
                            bool undo) {
    CLayerData* l = getLayerData(idx);
    if (!l || !l->imageTC || !l->isDrawable()) return false;
    const sBox box{0, 0, std::min(l->imageTC->imageSize.x, tc.m_dwWidth),
                   std::min(l->imageTC->imageSize.y, tc.m_dwHeight)};
    if (box.w <= 0 || box.h <= 0) return false;
    TMergeStopGuard hold(*this);
    const bool stocked = undo && undoStockPart(idx, box, udcnImagePaste) && undoMngrEx;
    if (!bltToLayer(idx, tc, sPos{0, 0}, box, 255)) {
        // A write that stopped part way is taken back through its undo copy,
        // and the copy dropped: the paste writes no event, so no step of the
        // history may stand for it.
        if (stocked) {
            int32_t at = idx;
            sBox back{};
            if (undoMngrEx->popUndo(at, l, back))
                undoMngrEx->popRedo();
            else
                undoMngrEx->popUndo();
            l->updateMipmapCaches();
            l->updatePreview();
        }
        return false;
    }
    FLastUpdateRect = boxToRect(box);
    if (hdr) applyClipLayerAttr(*l, *hdr, name);
    if (undo && eventMngr) paperRecorder().pushEventLayerImage(*eventMngr, code, idx, tc, hdr, recordedName);
    // bltToLayer brought the mipmaps of the written box up to date; the rest
    // of the layer did not change.
    l->updatePreview();
    TFlowImage* fl = flow ? flow : FFlowImage.get();
    if (fl && fl->m_layerIdx == idx) RefreshFlow(*fl, idx, false);
    return true;
}

bool TPaper::eventPasteMask(int32_t ADstIdx, const TChannel* ASrcCh, const TPoint& AViewPos,
                            const std::string& ATitle, bool AUndo) {
    if (!ASrcCh || !maskMngr || ASrcCh->m_dwWidth <= 0 || ASrcCh->m_dwHeight <= 0) return false;
    TMergeStopGuard hold(*this);
    CMaskMngr::MaskPtr mask;
    try {
        mask = std::make_unique<CMaskData>(ADstIdx, ASrcCh->m_dwWidth, ASrcCh->m_dwHeight);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!mask->maskTC || !mask->maskTC->copy(*ASrcCh, 0, 0)) return false;
    mask->updateMipmap();
    mask->makePreview(m_paperSize.x, m_paperSize.y);
    mask->viewPos = AViewPos;
    mask->title = ATitle;
    const int32_t before = maskMngr->curIndex;
    CMaskData* raw = mask.get();
    const int32_t at = maskMngr->insertMask(ADstIdx, std::move(mask));
    if (at < 0) return false;
    maskMngr->renumberIndex();
    maskMngr->setCurIndex(at);
    if (AUndo) {
        // The paste stands whatever the recorder answers: with recording
        // stopped there is no packet to write, and that is no failure.
        if (eventMngr)
            paperRecorder().pushEventPasteMask(*eventMngr, ActiveLayer(), at, *ASrcCh, AViewPos, ATitle);
        SUndoArgs a;
        a.val[0] = SUndoArg(at);
        a.val[1] = SUndoArg(raw->uniqueID);
        a.val[2] = SUndoArg(int32_t(uint32_t(uint16_t(before)) | uint32_t(uint16_t(at)) << 16));
        a.val[3] = SUndoArg(ActiveLayer());
        pushUndo(SUndoArg::lend(raw), udcnMaskPaste, std::move(a));
    }
    // After the step, which keeps the switch as it was before.
    bEnbMask = bVisMask = true;
    return true;
}

bool TPaper::eventPasteNewTextLayer(const SQlyHeader& hdr, const std::string& nam,
                                    const SBlkTextData& textData, std::unique_ptr<TFontList> textList,
                                    bool undo) {
    // A header of another kind of layer holds no text to paste.
    if (hdr.layerType != ltText || !textList || !CanLayerAdd(-1)) return false;
    TMergeStopGuard hold(*this);
    const int32_t before = ActiveLayer();
    const int32_t at = CreateLayer(before + 1, m_paperSize.x, m_paperSize.y, LM_STD, ltText, 255, true);
    CLayerData* l = getLayerData(at);
    if (!l) return false;
    layerMngr->setDefaultCaption(at, 1);
    l->viewPos = {0, 0};
    l->viewSize = m_paperSize;
    ResizePreview(at);
    applyClipLayerAttr(*l, hdr, nam);
    l->setTextLayer(true);
    l->FTextList = std::move(textList);
    l->FTextDstPos = textData.pos;
    l->FTextBox = textData.box;
    // The clipboard carries each character's outline, not its glyph mask:
    // the masks are made from the outlines, as for a text read from a file,
    // or the layer would show none of its text. A glyph that cannot be
    // filled takes no room; the rest draws. Without a text engine the text
    // stays undrawn; the layer stands all the same, as a text layer read
    // from a file does.
    renderGlyphs(*l->FTextList, false);
    l->drawTextIntoBox();
    l->updatePreview();
    FLastUpdateRect = boxToRect(textData.box);
    if (undo) {
        // The layer's title as it stands, so that the replay names it alike
        // when the paste brought no name.
        if (eventMngr)
            paperRecorder().pushEventPasteTextLayer(*eventMngr, hdr, textData, *l->FTextList, l->title);
        pushAdded(*this, udcnComplexPasteTextLayer, at, before, true);
    }
    EventLayerActive(FFlowImage.get(), at);
    return true;
}

// dataVal3 of the insert entry that asks its undo for the ruler active
// before the paste (undoHandlers_rulers.cpp).
constexpr int32_t kRulerInsertGivesBackActive = 1;

bool TPaper::eventPasteNewRuler(int32_t rulerIdx, std::unique_ptr<TRulerData> ruler, bool undo) {
    // The list puts a ruler with a place outside it at 0 and still answers
    // false: such a place is refused before anything moves.
    if (!ruler || !FRulerMngr || rulerIdx < 0 || rulerIdx > FRulerMngr->Count()) return false;
    // The packet states the title's byte length in 16 bits.
    if (utf8ToUtf16(ruler->title()).size() > 32766) return false;
    const std::string title = ruler->title();
    TRulerData* r = ruler.get();
    const int32_t activeBefore = FRulerMngr->activeIndex();
    if (!FRulerMngr->addData(rulerIdx, std::move(ruler))) return false;
    r->setTitle(title);
    if (undo) {
        if (eventMngr) paperRecorder().pushEventPasteRuler(*eventMngr, rulerIdx, *r);
        SUndoArgs a;
        a.val[0] = SUndoArg(rulerIdx);
        a.val[1] = SUndoArg(r->uniqueID());
        // Undo makes the ruler active before the paste active again.
        a.val[2] = SUndoArg(activeBefore);
        a.val[3] = SUndoArg(kRulerInsertGivesBackActive);
        pushUndo(SUndoArg(), udcnRulerInsert, std::move(a));
    }
    return true;
}
