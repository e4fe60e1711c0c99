// Merged layers: a layer merged into the one below, a clipping group
// flattened onto its base, a layer set flattened into one layer.
//
// The pixel work is the layer blends' and the tiled composites'; what is
// decided here is what goes onto what, in which order, with which opacity
// and where. Positions: layer B lands in layer A at A.viewPos - B.viewPos,
// so that paper positions coincide.
#include <algorithm>
#include <vector>

#include "document/LayerMngr.h"
#include "document/layerWalk.h"
#include "image/pixelOps.h"
#include "image/vtcComposite.h"

namespace {

sPos offsetBetween(const CLayerData& target, const CLayerData& src) {
    return {target.viewPos.x - src.viewPos.x, target.viewPos.y - src.viewPos.y};
}

sBox imageBox(const CLayerData& l) {
    return l.imageTC ? boxFromSize(l.imageTC->imageSize) : sBox{0, 0, 0, 0};
}

sSize imageSizeOf(const CLayerData& l) {
    return l.imageTC ? l.imageTC->imageSize : l.viewSize;
}

// A text layer's rendered text into target's level 0 at its paper place, with
// the fnBlt (onto the opaque parts only) or fnMix kernel of its mode.
bool putTextInto(CLayerData& target, const CLayerData& text, uint32_t opacity, bool blt) {
    const TMTC* img = text.getTextImage(0);
    const SLayerParam* row = getLayerParam(text.FLayerMode);
    if (!img || !img->isEnable() || !row) return true; // no text, nothing to draw
    const sPos at{target.viewPos.x + text.FTextBox.x, target.viewPos.y + text.FTextBox.y};
    return target.bltFromEx(0, *img, at, boxFromSize(img->FPSZ()), opacity, blt ? row->fnBlt : row->fnMix);
}

// The members of a clipping group, one by one; hidden ones (a set whole)
// are passed over.
constexpr SLayerWalkRules kClipMemberRules{SLayerWalkRules::Hidden, SLayerWalkRules::NoSet, false};

// The last steps of every merged layer: uniform tiles back to memory, the
// pyramid and the preview from the new pixels.
void finishMergedLayer(CLayerData& l, const sSize& prevSize) {
    if (l.imageTC) l.imageTC->shrinkMemory(false);
    l.updateMipmapCaches();
    l.resizePreview(prevSize.x, prevSize.y);
    l.updatePreview();
}

} // namespace

// ======================================================================
// Two layers

bool CLayerMngr::bindLayer(int32_t dst, int32_t src, uint32_t version, LayerPtr* keptDst) {
    CLayerData* d = getLayer(dst);
    CLayerData* s = getLayer(src);
    if (!d || !s || dst == src || !d->imageTC || !s->imageTC) return false;

    sRect rd, rs;
    d->getLayerRect(rd);
    s->getLayerRect(rs);
    sRect u = rd;
    unionRect(u, rs);
    LayerPtr n = d->createResizeLayer(rectSize(u), TPoint{rd.x0 - u.x0, rd.y0 - u.y0});
    if (!n) return failWith(eLayerListFailure::BindResizeFailed, false);
    n->resizePreview(prevSize.x, prevSize.y);
    n->__setUniqueID(d->uniqueID);
    if (version & kLayerBindCopyAllAttr) {
        n->copyAttr(*d, true);
    } else {
        n->title = d->title;
        n->FOpacity = d->FOpacity;
        n->FLayerType = d->FLayerType;
    }
    const uint8_t dstOpacity = d->FOpacity;
    const int32_t dstGroupLevel = d->groupLevel;

    CLayerData* target = n.get();
    LayerPtr old = std::move(FItems[size_t(dst)]);
    FItems[size_t(dst)] = std::move(n);
    if (keptDst) *keptDst = std::move(old);
    old.reset();

    // A member of dst's group blends with the group's opacity.
    const uint8_t o = s->FOpacity;
    if (dstGroupLevel < s->groupLevel) s->FOpacity = uint8_t(mul255(o, dstOpacity));

    const sPos at{rs.x0 - u.x0, rs.y0 - u.y0};
    const sBox box = imageBox(*s);
    bool ok = true;
    if (s->FClipped && !target->FClipped) {
        clipBltBlkTCToLyr(*target->imageTC, *s->imageTC, s->blendAttr(), at, box, false);
    } else {
        const uint32_t kind = version & 0xFFFFu;
        if (kind == 0)
            target->mixWith(*s, at, box);
        else if (kind <= 3)
            target->mixWithEx(*s, at, box, version);
        else
            ok = false;
    }
    // Even a refused merge must not leave src with the borrowed opacity, nor
    // the replacement of dst without its pyramid and preview.
    s->FOpacity = o;
    target->imageTC->shrinkMemory(false);
    target->updateMipmapCaches();
    target->updatePreview();
    renumberIndex();
    return ok;
}

CLayerMngr::LayerPtr CLayerMngr::getBindLayer(int32_t base, int32_t upper, uint32_t version) const {
    const CLayerData* b = getLayer(base);
    const CLayerData* up = getLayer(upper);
    if (!b || !up) return nullptr;
    sBox box{0, 0, b->viewSize.x, b->viewSize.y};
    for (const CLayerData* l : {b, up}) {
        if (l->FLayerType == ltRaster && l->imageTC)
            unionBox(box,
                     sBox{-l->viewPos.x, -l->viewPos.y, l->imageTC->imageSize.x, l->imageTC->imageSize.y});
        else if (l->FLayerType == ltText)
            unionBox(box, l->FTextBox);
        else
            return nullptr;
    }
    LayerPtr n = b->getBindBaseLayer(box.size(), TPoint{-(b->viewPos.x + box.x), -(b->viewPos.y + box.y)});
    if (!n) return nullptr;
    n->__setUniqueID(b->uniqueID);
    const bool clip = up->FClipped && !b->FClipped;
    if (up->FLayerType == ltRaster) {
        if (clip)
            n->bltWithEx(*up, offsetBetween(*n, *up), imageBox(*up), version);
        else
            n->mixWithEx(*up, offsetBetween(*n, *up), imageBox(*up), version);
    } else {
        putTextInto(*n, *up, up->FOpacity, clip);
    }
    finishMergedLayer(*n, prevSize);
    return n;
}

// ======================================================================
// Clipping groups

CLayerMngr::LayerPtr CLayerMngr::bindClipGroup(int32_t base) const {
    const CLayerData* bl = getLayer(base);
    if (!bl) return nullptr;
    const int32_t n = countClipMember(base);
    auto r = std::make_unique<CLayerData>(base, false);
    if (!r->createLayer(*bl)) return failWith(eLayerListFailure::InitFailed, LayerPtr());
    for (int32_t k = base + 1; k <= base + n && k < Count(); ++k) {
        const CLayerData& m = *FItems[size_t(k)];
        if (!m.FVisible || !m.imageTC) continue;
        const sBox box{m.viewPos.x, m.viewPos.y, m.imageTC->imageSize.x, m.imageTC->imageSize.y};
        clipBltBlkTCToLyr(*r->imageTC, *m.imageTC, m.blendAttr(), r->viewPos, box, false);
    }
    return r;
}

CLayerMngr::LayerPtr CLayerMngr::getBindClippingGroupLayer(int32_t i, uint32_t version) const {
    if (!chkIndex(i) || !isClippingGroup(i)) return nullptr;
    const int32_t b = getClipParent(i);
    const int32_t n = countClipMember(b);
    const CLayerData& base = *FItems[size_t(b)];

    LayerPtr r;
    if (base.FLayerType == ltRaster || base.FLayerType == ltText)
        r = base.getBindBaseLayer(imageSizeOf(base), TPoint{0, 0});
    else if (base.FLayerType == ltSetEnd && base.FLayerMode != LM_PASSTHROUGH)
        r = getMergedLayerSet(b, version);
    if (!r || n < 1) return r;

    // The members onto the flattened base, each with its own mode; a
    // pass-through set would blend into what lies outside the group, so the
    // group ends there.
    struct SMembers : SLayerWalkVisitor {
        const CLayerMngr& list;
        CLayerData& r;
        const uint32_t version;
        bool failed = false;
        SMembers(const CLayerMngr& l, CLayerData& target, uint32_t v) : list(l), r(target), version(v) {}
        bool layer(int32_t j, int32_t) {
            const CLayerData& m = *list.getLayer(j);
            if (m.FLayerType == ltRaster)
                failed = !r.bltWithEx(m, offsetBetween(r, m), imageBox(m), version);
            else if (m.FLayerType == ltText)
                failed = !putTextInto(r, m, m.FOpacity, true);
            return !failed;
        }
        bool set(int32_t b, int32_t e, int32_t) {
            if (list.getLayer(b)->FLayerMode == LM_PASSTHROUGH) return false;
            LayerPtr s = list.getMergedLayerSet(e, version);
            failed = !s || !r.bltWithEx(*s, offsetBetween(r, *s), imageBox(*s), version);
            return !failed;
        }
        bool unpaired(int32_t) { return false; }
    } members(*this, *r, version);
    walkLayerList(*this, kClipMemberRules, b + 1, b + n + 1, members);
    return members.failed ? nullptr : std::move(r);
}

// ======================================================================
// Layer sets

CLayerMngr::LayerPtr CLayerMngr::getMergedLayerSet(int32_t set, uint32_t version) const {
    if (!isKind(set, ltSetEnd)) return nullptr;
    const int32_t b = getPairIndex(set);
    if (b < 0 || b >= set) return nullptr;
    return mergeLayerSet(b, set, version);
}

CLayerMngr::LayerPtr CLayerMngr::newMergeTarget(int32_t begin, int32_t end, TLayerMode& mode) const {
    sBox area;
    calcLayersetArea(begin, area);
    const CLayerData& e = *FItems[size_t(end)];
    mode = e.FLayerMode == LM_PASSTHROUGH ? LM_STD : e.FLayerMode;
    auto r = std::make_unique<CLayerData>(begin, false);
    if (!r->createLayer(area.w, area.h, mode, ltRaster)) return nullptr;
    r->copyAttr(e, true);
    r->viewPos = {-area.x, -area.y};
    // The merged layer is made for the paper, not for the area it covers.
    r->viewSize = e.viewSize;
    r->setLayerType(ltRaster);
    r->setMode(mode);
    return r;
}

namespace {

// What a walk of a set's content meets, merged into the flattened set r.
// Pass-through sets are walked into: the current rules blend their content
// into a copy of what lies below them, which goes back in at the set's
// opacity when the set ends; the older rules blend it straight into the set,
// each layer's opacity scaled by the opacities of the sets it sits in.
class CSetMerge : public SLayerWalkVisitor {
public:
    using LayerPtr = CLayerMngr::LayerPtr;

    CSetMerge(const CLayerMngr& list, LayerPtr target, int32_t begin, int32_t end, uint32_t version,
              bool current)
        : list(list), r(std::move(target)), begin(begin), version(version), current(current),
          opacity(size_t(end - begin + 1), 0) {
        opacity[0] = 255;
    }

    bool layer(int32_t j, int32_t c) {
        CLayerData& l = *list.getLayer(j);
        if (l.FLayerType != ltRaster && l.FLayerType != ltText) return true;
        if (c > 0) {
            LayerPtr g = list.getBindClippingGroupLayer(j, version);
            if (!g) return fail();
            if (!current) g->FOpacity = uint8_t(mul255(g->FOpacity, opacity[d]));
            r->mixWithEx(*g, offsetBetween(*r, *g), imageBox(*g), version);
        } else if (l.FLayerType == ltRaster) {
            // The layer lends its record for the blend and gets its opacity
            // back at once.
            const uint8_t o = l.FOpacity;
            if (!current) l.FOpacity = uint8_t(mul255(o, opacity[d]));
            r->mixWithEx(l, offsetBetween(*r, l), imageBox(l), version);
            l.FOpacity = o;
        } else {
            putTextInto(*r, l, current ? l.FOpacity : mul255(l.FOpacity, opacity[d]), false);
        }
        return true;
    }

    bool set(int32_t, int32_t e, int32_t c) {
        LayerPtr s = c > 0 ? list.getBindClippingGroupLayer(e, version) : list.getMergedLayerSet(e, version);
        if (!s) return fail();
        r->mixWithEx(*s, offsetBetween(*r, *s), imageBox(*s), version);
        return true;
    }

    bool open(int32_t b, int32_t e) {
        if (e < 0) return fail();
        if (current) {
            auto copy = std::make_unique<CLayerData>(begin, false);
            if (!copy->createLayer(*r)) return fail();
            below.push_back(std::move(r));
            r = std::move(copy);
        } else if (d + 1 < opacity.size()) {
            ++d;
            opacity[d] = uint8_t(mul255(list.getLayer(b)->FOpacity, opacity[d - 1]));
        }
        return true;
    }

    bool close(int32_t e, int32_t) {
        if (!current) {
            if (d > 0) --d;
        } else if (!below.empty()) {
            LayerPtr w = std::move(r);
            r = std::move(below.back());
            below.pop_back();
            w->FOpacity = list.getLayer(e)->FOpacity;
            w->FLayerMode = LM_PASSTHROUGH;
            r->mixWithEx(*w, sPos{0, 0}, imageBox(*w), version);
        }
        return true;
    }

    bool unpaired(int32_t) { return fail(); }

    LayerPtr result() {
        if (failed) return nullptr;
        // Only a damaged list leaves a pass-through set open; its content is
        // dropped rather than mixed in with an opacity nobody set.
        if (!below.empty()) r = std::move(below.front());
        return std::move(r);
    }

private:
    bool fail() {
        failed = true;
        return false;
    }

    const CLayerMngr& list;
    LayerPtr r;
    const int32_t begin;
    const uint32_t version;
    const bool current;
    bool failed = false;
    std::vector<LayerPtr> below;
    std::vector<uint8_t> opacity;
    size_t d = 0;
};

} // namespace

CLayerMngr::LayerPtr CLayerMngr::mergeLayerSet(int32_t begin, int32_t end, uint32_t version) const {
    TLayerMode mode;
    LayerPtr r = newMergeTarget(begin, end, mode);
    if (!r) return nullptr;
    const bool current = version > kLayerSetMergeVersionCurrent;
    // The older rules pass over hidden layers only, those at opacity 0 too.
    const SLayerWalkRules rules{current ? SLayerWalkRules::HiddenOrClear : SLayerWalkRules::Hidden,
                                SLayerWalkRules::PassThrough, true};
    CSetMerge merge(*this, std::move(r), begin, end, version, current);
    walkLayerList(*this, rules, begin + 1, end, merge);
    r = merge.result();
    if (r) finishMergedLayer(*r, prevSize);
    return r;
}

CLayerMngr::LayerPtr CLayerMngr::mergeVisibleLayers(LayerPtr target, uint32_t version) const {
    if (!target) return nullptr;
    const bool current = version > kLayerSetMergeVersionCurrent;
    // Unlike a set's content, a layer at opacity 0 is passed over by both
    // rules here.
    const SLayerWalkRules rules{SLayerWalkRules::HiddenOrClear, SLayerWalkRules::PassThrough, true};
    CSetMerge merge(*this, std::move(target), 0, Count(), version, current);
    walkLayerList(*this, rules, 0, Count(), merge);
    LayerPtr r = merge.result();
    if (r) finishMergedLayer(*r, prevSize);
    return r;
}
