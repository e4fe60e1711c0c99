// TPaper: compositing the layers into the merged-image pyramid, and the
// merged colour of one pixel.
//
// Every level is merged from the layers' own images of that level, box by
// box; nothing here reads another level of the pyramid. A merge walks the
// flat layer list from the bottom (walkLayerList decides which entries are
// met and how; this file composes them): layer sets are composed in a scratch
// image (or, inside another set, read back from their begin marker, where
// the set's composition left them), clipping groups are composed on a copy of
// their base in a second scratch image, and the flow image stands in for its
// layer while a stroke lasts. Scratch images hold MERGED_IMAGE_CLEAR outside
// a merge; every step that used a box of one clears that box again.
//
// The merged colour of one point is the merge of a 1 x 1 box, composed in
// images of its own so that it may run beside the merge thread.
//
// The merge thread and the user-interface thread both run these routines, one
// at a time (see TMergeStopGuard). The walk gives up before the next layer
// once the stop flag is raised.
#include <emmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "document/Paper.h"

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/keptTileMemory.h"
#include "document/layerWalk.h"
#include "document/mergeBelowCache.h"
#include "document/strokeLooks.h"
#include "image/TrueCnvs.h"
#include "image/dibSection.h"
#include "image/paintKernels.h"
#include "image/pixelThreads.h"
#include "image/placedView.h"
#include "image/sharedRowImage.h"
#include "image/strokePut.h"
#include "image/vtcComposite.h"

namespace {

// Where the pixels of a layer come from at the level being merged. Picked:
// the moved-area preview's colour of the one pixel a pick asks for.
// Colour: the stroke's colour, opaque, over the whole box (the painted look
// of a running stroke).
enum class eSource { None, Flow, Tiles, Transform, Move, Picked, Text, Set, Colour };

// What the walk takes for the stroke's layer while a stroke runs: the flow
// image, the stroke's colour covering it (the look with the stroke), or the
// layer's own pixels, which the stroke leaves alone until it ends (the look
// without it).
enum class eFlowAs { Flow, Colour, Layer };

// How a source goes onto a target: copied (alpha included), blended onto an
// opaque target, mixed onto a target with alpha.
enum class eOnto { Copy, Blt, Mix };

bool isPassThrough(const CLayerData& l) {
    return (l.FLayerMode & 127) == LM_PASSTHROUGH;
}

// The opacity bookkeeping of the older merge: per group level the opacity
// accumulated from the levels below, and a stack of pass-through opacities.
struct SLegacyOpacity {
    std::vector<uint8_t> group = std::vector<uint8_t>(size_t(LAYER_GROUP_LEVEL_MAX) + 2, 255);
    std::vector<uint8_t> passThrough{255};
    uint8_t top() const { return passThrough.back(); }
};

// Nested sets that are composed ahead of the walk that blends them: hidden
// ones are passed over whole, pass-through ones are looked into, and members
// of clipping groups are met one by one.
constexpr SLayerWalkRules kPrepareRules{SLayerWalkRules::HiddenOrClear, SLayerWalkRules::PassThrough, false};
// The members of one clipping group, one by one.
constexpr SLayerWalkRules kMemberRules{SLayerWalkRules::HiddenOrClear, SLayerWalkRules::NoSet, false};

// Whether no tile of img over box holds memory or a visible background.
bool nothingShownIn(const CBlockVMTC& img, const sBox& box) {
    const int32_t x0 = std::max(box.x, 0), y0 = std::max(box.y, 0);
    const int32_t x1 = int32_t(std::min<int64_t>(int64_t(box.x) + box.w, img.imageSize.x));
    const int32_t y1 = int32_t(std::min<int64_t>(int64_t(box.y) + box.h, img.imageSize.y));
    if (x1 <= x0 || y1 <= y0) return true;
    const int32_t c0 = x0 >> img.BLOCK_SHIFT, c1 = (x1 - 1) >> img.BLOCK_SHIFT;
    for (int32_t r = y0 >> img.BLOCK_SHIFT; r <= (y1 - 1) >> img.BLOCK_SHIFT; ++r) {
        if (!img.rowReady(r)) {
            if (img.blankPack().bgCol.A > 0) return false;
            continue;
        }
        for (int32_t c = c0; c <= c1; ++c) {
            const SBlockPack* p = img.peekBlock(c, r);
            if (!p || p->commit || p->bgCol.A > 0) return false;
        }
    }
    return true;
}

// One merge of one box of one level. The list walk decides which layers go
// where; this class composes what the walk meets.
//
// A merge composes in the document's scratch images of the level, at the
// box's own place, and keeps the composites of nested sets in their marker
// layers' images of the level. A pick (the merged colour of one point)
// composes a 1 x 1 box in images of its own and keeps set composites there
// too, so that it writes nothing the merge thread may be reading.
class CMergeWalk {
public:
    // Box of level composed at dst in the walk's images, with the set and
    // clipping scratch images m and s.
    CMergeWalk(const TPaper& paper, int32_t level, const sBox& box, const sPos& dst, bool isLegacy, TMTC& m,
               TMTC& s)
        : P(paper), LM(paper.layers()), L(level), B(box), D(dst), legacy(isLegacy),
          ver(paper.LayerBindVersion()), M(m), S(s) {}
    // A pick of paper point p of level 0 with the current rules, using the
    // 1 x 1 scratch images m and s.
    CMergeWalk(const TPaper& paper, const sPos& p, TMTC& m, TMTC& s)
        : P(paper), LM(paper.layers()), L(0), B{p.x, p.y, 1, 1}, D{0, 0}, legacy(false),
          ver(kLayerBindVersionCurrent), M(m), S(s), pick(true) {}

    // Merges layers from .. to - 1 onto X; opaque says whether X is opaque
    // (the blend kernels) or has alpha (the mix kernels). scratchFree: X is
    // not the set scratch image, which is then free for sets met here.
    void walk(TMTC& X, int32_t from, int32_t to, bool opaque, bool scratchFree);
    bool composeSet(int32_t s, TMTC& dst, bool prepare, const TMTC* parent);
    bool composeSetLegacy(int32_t s, TMTC& dst, bool prepare);
    // The flow image over the result, last.
    void flowLast(TMTC& T, const SPixelOp& put);
    // What stands in for the stroke's layer from now on.
    void takeFlowAs(eFlowAs as, uint32_t colour) {
        flowAs = as;
        flowColour = colour;
    }

private:
    class COnto;
    class CPrepare;

    bool stopped() const { return !pick && P.StopMergeFlag(); }
    CLayerData& layer(int32_t i) const { return *LM.getLayer(i); }
    int32_t endOf(int32_t begin) const { return LM.setEndOf(begin); }
    // The walk's box in its images.
    sBox dstBox() const { return sBox{D.x, D.y, B.w, B.h}; }
    sBox srcBox(const CLayerData& l) const {
        return sBox{B.x + l.GetMipmapOriginX(L), B.y + l.GetMipmapOriginY(L), B.w, B.h};
    }
    sBox flowSrcBox() const {
        const TFlowImage& f = *P.getActiveFlow();
        return sBox{B.x + f.GetMipmapOriginX(L), B.y + f.GetMipmapOriginY(L), B.w, B.h};
    }
    const TMTC& flowImage() const { return *P.getActiveFlow()->getMipmapImage(L); }
    void clearBox(TMTC& img) const { img.fillBoxC(dstBox(), MERGED_IMAGE_CLEAR); }

    eSource sourceOf(int32_t i) const;
    // Layer i over the box of dst; extra scales the layer's opacity.
    void layerOnto(TMTC& dst, int32_t i, eOnto how, uint32_t extra);
    // box of img (a layer's own image, a composed set or clipping group) over
    // the box of dst with layer l's mode, opacity and dither.
    void imageOnto(TMTC& dst, const TMTC& img, const sBox& box, const CLayerData& l, eOnto how,
                   uint32_t extra);
    // The layer's own image of the level over the box of dst.
    void tilesOnto(TMTC& dst, const CLayerData& l, eOnto how, uint32_t extra);
    // The composite kept for marker i over the box of dst.
    void keptOnto(TMTC& dst, int32_t i, eOnto how, uint32_t extra);
    // The clipping group based on i with c members onto X.
    void clipGroup(TMTC& X, int32_t i, int32_t c, bool opaque, bool scratchFree, uint32_t extra,
                   uint32_t memberExtra);
    // Composes every visible set between from and to that is not
    // pass-through (looking into pass-through sets) and keeps it at its begin
    // marker.
    void prepareSets(int32_t from, int32_t to);
    void compose(int32_t s, TMTC& dst, bool prepare) {
        if (legacy)
            composeSetLegacy(s, dst, prepare);
        else
            composeSet(s, dst, prepare, nullptr);
    }
    // img's box kept for marker i.
    void keep(int32_t i, const TMTC& img);
    // A pass-through set below full opacity inside a set: its members onto
    // X (the set scratch), crossfaded over what lay below by its opacity.
    void passThroughInPlace(TMTC& X, int32_t p, int32_t e);

    const TPaper& P;
    const CLayerMngr& LM;
    const int32_t L;
    const sBox B; // in level pixels of the paper
    const sPos D; // where B lies in the walk's images
    const bool legacy;
    const uint32_t ver;
    TMTC& M; // set scratch
    TMTC& S; // clipping scratch
    const bool pick = false;
    // A pick's set composites by marker index.
    std::vector<std::pair<int32_t, std::unique_ptr<TMTC>>> kept;
    eFlowAs flowAs = eFlowAs::Flow;
    uint32_t flowColour = 0;
};

// What the walk of one stretch of the list meets, composed onto X.
class CMergeWalk::COnto : public SLayerWalkVisitor {
public:
    COnto(CMergeWalk& walk, TMTC& target, bool isOpaque, bool isScratchFree)
        : w(walk), X(target), opaque(isOpaque), scratchFree(isScratchFree) {}

    bool stopped() const { return w.stopped(); }

    bool layer(int32_t i, int32_t c) {
        const CLayerData& l = account(i);
        // A pass-through layer at full opacity merges as if it were not there.
        if (!w.legacy && isPassThrough(l) && l.Opacity() == 255) return true;
        if (c > 0)
            w.clipGroup(X, i, c, opaque, scratchFree, extra, memberExtra);
        else if (l.FLayerType == ltRaster || l.FLayerType == ltText)
            w.layerOnto(X, i, opaque ? eOnto::Blt : eOnto::Mix, extra);
        return true;
    }

    bool set(int32_t b, int32_t e, int32_t c) {
        const CLayerData& l = account(b);
        if (c > 0) {
            w.clipGroup(X, b, c, opaque, scratchFree, extra, memberExtra);
        } else if (scratchFree) {
            const bool ok = w.legacy ? w.composeSetLegacy(b, w.M, true)
                                     : w.composeSet(b, w.M, true, isPassThrough(l) ? &X : nullptr);
            if (ok) w.imageOnto(X, w.M, w.dstBox(), l, opaque ? eOnto::Blt : eOnto::Mix, extra);
            w.clearBox(w.M);
        } else if (!isPassThrough(l)) {
            // Composed and kept when the enclosing set was prepared.
            w.layerOnto(X, b, eOnto::Mix, extra);
        } else {
            w.passThroughInPlace(X, b, e);
        }
        return true;
    }

    // Pass-through sets walked into: at full opacity they are no sets at
    // all; the older rules merge every one in place at its opacity.
    bool open(int32_t b, int32_t) {
        const CLayerData& l = account(b);
        if (w.legacy) lo.passThrough.push_back(uint8_t(mul255(lo.top(), l.Opacity())));
        return true;
    }

    bool close(int32_t e, int32_t c) {
        const CLayerData& l = account(e);
        if (isPassThrough(l)) {
            if (w.legacy && lo.passThrough.size() > 1) lo.passThrough.pop_back();
            if (w.legacy || l.Opacity() == 255) return true;
        }
        // Only a damaged list gets here with members.
        if (c > 0) w.clipGroup(X, e, c, opaque, scratchFree, extra, memberExtra);
        return true;
    }

    bool unpaired(int32_t b) {
        account(b);
        return true;
    }

private:
    // The older rules scale each layer's opacity by its group and the
    // pass-through sets it sits in.
    const CLayerData& account(int32_t i) {
        const CLayerData& l = w.layer(i);
        if (w.legacy) {
            const int32_t g = clampInt(l.groupLevel, 0, LAYER_GROUP_LEVEL_MAX);
            lo.group[size_t(g) + 1] = uint8_t(mul255(lo.group[size_t(g)], l.Opacity()));
            extra = mul255(lo.group[size_t(g)], lo.top());
            memberExtra = lo.top();
        }
        return l;
    }

    CMergeWalk& w;
    TMTC& X;
    const bool opaque;
    const bool scratchFree;
    SLegacyOpacity lo;
    uint32_t extra = 255, memberExtra = 255;
};

// Nested sets composed in the set scratch and kept at their begin markers.
class CMergeWalk::CPrepare : public SLayerWalkVisitor {
public:
    explicit CPrepare(CMergeWalk& walk) : w(walk) {}
    bool stopped() const { return w.stopped(); }
    bool set(int32_t b, int32_t, int32_t) {
        if (isPassThrough(w.layer(b))) return true;
        w.compose(b, w.M, true);
        w.keep(b, w.M);
        w.clearBox(w.M);
        return true;
    }

private:
    CMergeWalk& w;
};

eSource CMergeWalk::sourceOf(int32_t i) const {
    const CLayerData& l = layer(i);
    switch (l.FLayerType) {
    case ltRaster:
    case ltText:
        if (i == P.getActiveFlow()->m_layerIdx && P.useFlowImage() && !P.mergeFlowImageLast() &&
            flowAs != eFlowAs::Layer)
            return flowAs == eFlowAs::Colour ? eSource::Colour : eSource::Flow;
        if (l.FLayerType == ltText) return eSource::Text;
        if (pick) {
            // A pick shows no free transform.
            if (P.isMoveLayerSelectArea() && P.CanDragMove(i)) return eSource::Picked;
        } else if (legacy) {
            if (P.isTransformImage() && LM.canMoveTogether(LM.ActiveIndex(), i)) return eSource::Transform;
        } else if (P.isTransformImage() && P.freeTransformer()->transformPointsIsConvex() &&
                   P.CanDragMove(i)) {
            return eSource::Transform;
        } else if (P.isMoveLayerSelectArea() && P.CanDragMove(i)) {
            return eSource::Move;
        }
        return eSource::Tiles;
    case ltSetBegin:
        return eSource::Set;
    default:
        return eSource::None;
    }
}

void CMergeWalk::layerOnto(TMTC& dst, int32_t i, eOnto how, uint32_t extra) {
    CLayerData& l = layer(i);
    switch (sourceOf(i)) {
    case eSource::Flow:
        imageOnto(dst, flowImage(), flowSrcBox(), l, how, extra);
        break;
    case eSource::Set:
        keptOnto(dst, i, how, extra);
        break;
    case eSource::Tiles:
        tilesOnto(dst, l, how, extra);
        break;
    case eSource::Transform: {
        // At rest the window shows the layer that applying the transform
        // would make, at every level, so Enter changes nothing on screen.
        if (const CLayerData* made = P.freeTransformer()->restingLayer(P, i)) {
            tilesOnto(dst, *made, how, extra);
            break;
        }
        // The renderers write in the level's coordinates; the walk's box
        // may lie elsewhere in dst (a band's rows, a picked pixel).
        TPlacedView at(dst, D, B);
        if (!at.isEnable()) break;
        if (how == eOnto::Copy)
            P.freeTransformer()->CopyTransformImage(at, l, B, L, 255);
        else if (how == eOnto::Blt)
            P.freeTransformer()->BltTransformImage(at, l, B, L, extra);
        else
            P.freeTransformer()->MixTransformImage(at, l, B, L, ver, extra);
        break;
    }
    case eSource::Move: {
        TPlacedView at(dst, D, B);
        if (!at.isEnable()) break;
        if (how == eOnto::Copy)
            P.selectSplitter()->CopyMoveImage(at, l, B, L);
        else if (how == eOnto::Blt)
            P.selectSplitter()->BltMoveImage(at, l, B, L);
        else
            P.selectSplitter()->MixMoveImage(at, l, B, L);
        break;
    }
    case eSource::Picked: {
        TMTC px(1, 1);
        px.PixelFill(P.selectSplitter()->GetColor(l, B.x, B.y, L));
        imageOnto(dst, px, sBox{0, 0, 1, 1}, l, how, extra);
        break;
    }
    case eSource::Text:
        if (const TMTC* img = l.getTextImage(L)) imageOnto(dst, *img, srcBox(l), l, how, extra);
        break;
    case eSource::Colour: {
        TMTC colour(B.w, B.h);
        if (!colour.isEnable()) break;
        colour.PixelFill(flowColour | 0xFF000000u);
        imageOnto(dst, colour, sBox{0, 0, B.w, B.h}, l, how, extra);
        break;
    }
    case eSource::None:
        break;
    }
}

void CMergeWalk::imageOnto(TMTC& dst, const TMTC& img, const sBox& box, const CLayerData& l, eOnto how,
                           uint32_t extra) {
    switch (how) {
    case eOnto::Copy:
        img.bltEx(dst, D, box, 255);
        break;
    case eOnto::Blt:
        // The layer's own dissolve generator, in a merge as in a pick, so
        // that redrawing a box gives the same pixels each time.
        blendImageWithLayerMode(dst, img, D, box, l, ver, extra);
        break;
    case eOnto::Mix:
        mixImageWithLayerMode(dst, img, l, D, box, ver, extra);
        break;
    }
}

void CMergeWalk::keep(int32_t i, const TMTC& img) {
    if (!pick) {
        CBlockVMTC* tiles = layer(i).getMipmapImage(L);
        if (!tiles) return;
        const sBox at = srcBox(layer(i));
        if (legacy)
            ::bltFrom(*tiles, img, at.pos(), dstBox(), 255);
        else
            ::bltFromEx(*tiles, img, at.pos(), dstBox(), 255, storePixel32);
        return;
    }
    auto copy = std::make_unique<TMTC>(img);
    for (auto& k : kept)
        if (k.first == i) {
            k.second = std::move(copy);
            return;
        }
    kept.emplace_back(i, std::move(copy));
}

void CMergeWalk::tilesOnto(TMTC& dst, const CLayerData& l, eOnto how, uint32_t extra) {
    const CBlockVMTC* img = l.getMipmapImage(L);
    if (!img) return;
    // The blend kernels pass over a tile without memory whose background is
    // clear; a layer with nothing else over the box is passed over whole,
    // sparing the walk of its tiles (a document of thousands of empty
    // layers merges in the time of its painted ones). A dissolving layer
    // draws its noise over clear tiles too, and a copy writes them.
    if (how != eOnto::Copy && !l.ditherEnable && usesCurrentBlendKernels(ver) &&
        nothingShownIn(*img, srcBox(l)))
        return;
    if (how == eOnto::Blt)
        l.bltToEx(dst, L, D, srcBox(l), ver, extra);
    else if (how == eOnto::Mix)
        l.mixToEx(dst, L, D, srcBox(l), ver, extra);
    else if (legacy)
        ::bltTo(*img, dst, D, srcBox(l), 255, true);
    else
        CopyToEx(*img, dst, D, srcBox(l));
}

void CMergeWalk::keptOnto(TMTC& dst, int32_t i, eOnto how, uint32_t extra) {
    if (!pick) {
        tilesOnto(dst, layer(i), how, extra);
        return;
    }
    for (const auto& k : kept)
        if (k.first == i) imageOnto(dst, *k.second, dstBox(), layer(i), how, extra);
}

void CMergeWalk::walk(TMTC& X, int32_t from, int32_t to, bool opaque, bool scratchFree) {
    const SLayerWalkRules rules{SLayerWalkRules::HiddenOrClear,
                                legacy ? SLayerWalkRules::PassThrough : SLayerWalkRules::PassThroughAtFull,
                                true};
    COnto onto(*this, X, opaque, scratchFree);
    walkLayerList(LM, rules, from, to, onto);
}

// Members that are sets wait, composed, at their begin markers (inside a set
// the set's preparation has put them there already, and the set scratch is
// busy); the base is copied into the clipping scratch, the members blended
// onto it, keeping its alpha, and the group goes onto X as the base would.
void CMergeWalk::clipGroup(TMTC& X, int32_t i, int32_t c, bool opaque, bool scratchFree, uint32_t extra,
                           uint32_t memberExtra) {
    CLayerData& base = layer(i);
    const bool baseIsSet = base.FLayerType == ltSetBegin;
    const int32_t baseEnd = baseIsSet ? endOf(i) : i;
    if (baseEnd < 0) return;
    const int32_t first = baseEnd + 1, last = std::min(baseEnd + c, LM.getMaxIndex());

    if (scratchFree) prepareSets(first, last + 1);

    if (baseIsSet && scratchFree) {
        compose(i, M, true);
        M.bltEx(S, D, dstBox(), 255);
        clearBox(M);
    } else {
        layerOnto(S, i, eOnto::Copy, 255);
    }

    struct SMembers : SLayerWalkVisitor {
        CMergeWalk& w;
        uint32_t extra;
        SMembers(CMergeWalk& walk, uint32_t e) : w(walk), extra(e) {}
        bool stopped() const { return w.stopped(); }
        bool layer(int32_t j, int32_t) {
            const eLayerType t = w.layer(j).FLayerType;
            if (t == ltRaster || t == ltText) w.layerOnto(w.S, j, eOnto::Blt, extra);
            return true;
        }
        bool set(int32_t b, int32_t, int32_t) {
            if (w.legacy && isPassThrough(w.layer(b))) return false;
            w.keptOnto(w.S, b, eOnto::Blt, extra);
            return true;
        }
        bool unpaired(int32_t) { return false; }
    } members(*this, memberExtra);
    walkLayerList(LM, kMemberRules, first, last + 1, members);

    imageOnto(X, S, dstBox(), base, opaque ? eOnto::Blt : eOnto::Mix, extra);
    clearBox(S);
}

void CMergeWalk::prepareSets(int32_t from, int32_t to) {
    CPrepare prepare(*this);
    walkLayerList(LM, kPrepareRules, from, to, prepare);
}

bool CMergeWalk::composeSet(int32_t s, TMTC& dst, bool prepare, const TMTC* parent) {
    const CLayerData* l = LM.getLayer(s);
    if (!l || l->FLayerType != ltSetBegin) return false;
    const int32_t e = endOf(s);
    if (e < 0) return false;
    if (prepare) prepareSets(s + 1, e);
    // A pass-through set starts from what lies below it.
    if (parent) parent->bltEx(dst, D, dstBox(), 255);
    walk(dst, s + 1, e, false, false);
    return true;
}

bool CMergeWalk::composeSetLegacy(int32_t s, TMTC& dst, bool prepare) {
    const CLayerData* l = LM.getLayer(s);
    if (!l || l->FLayerType != ltSetBegin) return false;
    const int32_t e = endOf(s);
    if (e < 0) return false;
    if (prepare) prepareSets(s + 1, e);
    clearBox(dst);
    walk(dst, s + 1, e, false, false);
    return true;
}

void CMergeWalk::passThroughInPlace(TMTC& X, int32_t p, int32_t e) {
    keep(p, X); // what lies below
    composeSet(p, X, false, nullptr);
    keep(e, X); // the set's result
    clearBox(X);
    if (pick)
        keptOnto(X, p, eOnto::Copy, 255);
    else if (const CBlockVMTC* below = layer(p).getMipmapImage(L))
        ::bltTo(*below, X, D, srcBox(layer(p)), 255, true);
    // The pass-through kernel fades from what lay below to the result.
    keptOnto(X, e, eOnto::Mix, 255);
}

void CMergeWalk::flowLast(TMTC& T, const SPixelOp& put) {
    flowImage().bltPartEx2(T, D, flowSrcBox(), 255, put);
}

// The level's merged image and the box clipped to it; false when empty.
bool mergeTarget(const TPaper& paper, int32_t& level, const sBox* box, TSharedRowTC*& T, sBox& B) {
    level = clampInt(level, 0, MERGED_IMAGE_LEVEL_COUNT - 1);
    T = paper.mergedLevel(level);
    if (!T || !T->isEnable()) return false;
    B = box ? *box : boxFromSize(T->FPSZ());
    return clipBoxToSize(B, T->FPSZ());
}

// ---- a running stroke's merges ----

// Boxes of this many pixels start from what is kept below the stroke's
// layer: the boxes of stroke steps. A whole-level merge walks every layer,
// so that a long stroke's store grows only with the area it painted over;
// so does the box of a small brush, for which making the kept tiles around
// it would cost more than walking the layers over its few pixels.
constexpr int64_t kMinKeptBoxPixels = 48 * 48;
constexpr int64_t kMaxKeptBoxPixels = int64_t(1) << 20;

// The last entry at or below limit where a walk of the whole list lands
// outside any set it went into, 0 when none. The walk of the non-legacy
// merge carries nothing from one entry to the next but the target's pixels,
// so walking from such an entry over what the walk up to it left gives the
// same bytes as the whole walk.
int32_t walkCutAtOrBelow(const CLayerMngr& LM, int32_t limit) {
    struct SCut : SLayerWalkVisitor {
        int32_t limit, cut = 0, depth = 0;
        explicit SCut(int32_t l) : limit(l) {}
        bool land(int32_t i) {
            if (i > limit) return false;
            if (depth == 0) cut = i;
            return true;
        }
        bool layer(int32_t i, int32_t) { return land(i); }
        bool set(int32_t b, int32_t, int32_t) { return land(b); }
        bool unpaired(int32_t b) { return land(b); }
        bool open(int32_t b, int32_t) {
            const bool on = land(b);
            ++depth;
            return on;
        }
        bool close(int32_t e, int32_t) {
            if (depth > 0) {
                --depth;
                return e <= limit;
            }
            return land(e);
        }
    } v(limit);
    walkLayerList(LM,
                  SLayerWalkRules{SLayerWalkRules::HiddenOrClear, SLayerWalkRules::PassThroughAtFull, true},
                  0, LM.Count(), v);
    return v.cut;
}

// The entries below cut as the merge sees them, and the canvas under them.
uint64_t belowKey(const TPaper& paper, int32_t cut) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
        h ^= h >> 29;
    };
    add(paper.canvasColor());
    add(uint64_t(paper.isCanvasColorVisible()));
    add(paper.LayerBindVersion());
    const CLayerMngr& LM = paper.layers();
    for (int32_t i = 0; i < cut; ++i) {
        const CLayerData& l = *LM.getLayer(i);
        add(uint64_t(reinterpret_cast<uintptr_t>(&l)));
        add(uint64_t(reinterpret_cast<uintptr_t>(l.imageTC)));
        add(uint64_t(l.FLayerType) | uint64_t(l.FLayerMode) << 8 | uint64_t(l.Opacity()) << 16 |
            uint64_t(l.Visible()) << 24 | uint64_t(l.FClipped) << 25 | uint64_t(l.ditherEnable) << 26 |
            uint64_t(l.dither) << 32);
        add(uint64_t(uint32_t(l.viewPos.x)) | uint64_t(uint32_t(l.viewPos.y)) << 32);
        add(uint64_t(uint32_t(l.FTextBox.x)) | uint64_t(uint32_t(l.FTextBox.y)) << 32);
    }
    return h;
}

// Where a merge of box may start from the kept composite below the stroke's
// layer: the entry the walk goes on from, or 0 to walk the whole list.
// Dissolved layers are left to the whole walk: their pattern follows the
// order a walk meets their pixels in, so it depends on the box.
int32_t keptBelowCut(TPaper& paper, const sBox& box, bool legacy) {
    if (legacy || !paper.useFlowImage() || paper.mergeFlowImageLast() || paper.isTransformImage() ||
        paper.isMoveLayerSelectArea())
        return 0;
    // Once the stroke shows from the kept looks, its small boxes do too, or
    // they would write its paint where the look without it is read later.
    const int64_t pixels = int64_t(box.w) * box.h;
    if ((pixels < kMinKeptBoxPixels && !paper.mergeBelowCache().showingSteps()) || pixels > kMaxKeptBoxPixels)
        return 0;
    const TFlowImage* f = paper.getActiveFlow();
    const CLayerMngr& LM = paper.layers();
    if (!f || f->m_layerIdx <= 0 || f->m_layerIdx >= LM.Count()) return 0;
    const int32_t cut = walkCutAtOrBelow(LM, f->m_layerIdx);
    for (int32_t i = 0; i < cut; ++i)
        if (LM.getLayer(i)->ditherEnable) return 0;
    return cut;
}

// Whether pieces of one box may be composed on several threads at once:
// every layer's composite then only reads shared pixels and writes its own
// rows. Not so for sets inside sets and clipped sets (their composites are
// kept in their markers' tiles), dissolved layers (see above) and the
// previews of a free transform or a moved selection.
bool piecesMayRunApart(const TPaper& paper, bool legacy) {
    if (legacy || paper.isTransformImage() || paper.isMoveLayerSelectArea()) return false;
    const CLayerMngr& LM = paper.layers();
    int32_t depth = 0;
    for (int32_t i = 0; i < LM.Count(); ++i) {
        const CLayerData& l = *LM.getLayer(i);
        if (l.ditherEnable) return false;
        if (l.FLayerType == ltSetBegin) {
            if (depth > 0 || l.FClipped) return false;
            ++depth;
        } else if (l.FLayerType == ltSetEnd) {
            if (l.FClipped) return false;
            depth = std::max(depth - 1, 0);
        }
    }
    return true;
}

// Rows of one composed piece at least, when a box is shared out: whole tile
// rows of the layers' images, so that no tile is looked up by many pieces
// and each piece's walk over the layers pays for itself.
constexpr int32_t kPieceRows = 64;

// A run's scratch image emptied over the run's w x h on the calling
// thread: a run is a tile row, too small to share out.
void clearSmall(TMTC& img, int32_t w, int32_t h) {
    for (int32_t y = 0; y < h; ++y) std::fill_n(&img.pixelAt(0, y)->all, w, MERGED_IMAGE_CLEAR);
}

// Tiles a run of kept tiles spans at most: its images are made once per
// thread at that size and reused, since taking fresh memory for every run
// cost more than the walks over it.
constexpr int32_t kRunTiles = 16;

// The images one thread composes runs of kept tiles in.
struct SRunImages {
    static constexpr int32_t W = kRunTiles * CMergeBelowCache::TILE, H = CMergeBelowCache::TILE;
    TMTC target{W, H}, set{W, H}, clip{W, H}, other{W, H};
    bool ok() const { return target.isEnable() && set.isEnable() && clip.isEnable() && other.isEnable(); }
};
SRunImages& runImages() {
    thread_local SRunImages images;
    return images;
}

std::shared_ptr<uint32_t[]> newKeptTile() {
    return takeKeptTileMemory<uint32_t>(size_t(CMergeBelowCache::TILE) * CMergeBelowCache::TILE, false);
}

// Kept tiles one piece of pool work makes at least: a tile is a walk over
// 32 x 32 pixels, and the few new tiles at a stroke's leading edge cost less
// made on the calling thread than waiting for helpers that start late.
constexpr int32_t kTilesPerPiece = 16;

// fillRow(r) for each of rows, which hold tiles missing tiles between them;
// shared out over the pool (apart) when there are enough.
template <class F> void fillRows(const std::vector<int32_t>& rows, int32_t tiles, bool apart, F&& fillRow) {
    const int32_t n = int32_t(rows.size());
    const int32_t perRow = std::max(1, tiles / std::max(n, 1));
    if (apart && tiles >= 2 * kTilesPerPiece)
        parallelPieces(n, std::max(1, kTilesPerPiece / perRow), [&](int32_t first, int32_t end) {
            for (int32_t k = first; k < end; ++k) fillRow(rows[size_t(k)]);
        });
    else
        for (int32_t r : rows) fillRow(r);
}

// Makes the kept tiles under box of level that are missing: runs of them a
// tile row at a time, each run walked up to cut in images of its own. A
// stopped merge keeps nothing of the run it was on.
void fillKeptBelow(TPaper& paper, int32_t level, int32_t cut, const sBox& box, const sSize& size,
                   bool apart) {
    CMergeBelowCache& C = paper.mergeBelowCache();
    C.prepare(level, CMergeBelowCache::SKey{cut, belowKey(paper, cut), size});
    constexpr int32_t T = CMergeBelowCache::TILE;
    const int32_t col0 = box.x / T, col1 = (box.x + box.w - 1) / T;
    const int32_t row0 = box.y / T, row1 = (box.y + box.h - 1) / T;
    std::vector<int32_t> rows;
    int32_t tiles = 0;
    for (int32_t r = row0; r <= row1; ++r) {
        const int32_t before = tiles;
        for (int32_t c = col0; c <= col1; ++c) tiles += C.tile(level, c, r) ? 0 : 1;
        if (tiles > before) rows.push_back(r);
    }
    if (rows.empty()) return;
    const bool opaque = paper.isCanvasColorVisible();
    auto fillRow = [&](int32_t r) {
        for (int32_t c = col0; c <= col1; ++c) {
            if (C.tile(level, c, r)) continue;
            int32_t c2 = c;
            while (c2 < col1 && c2 - c + 1 < kRunTiles && !C.tile(level, c2 + 1, r)) ++c2;
            const sBox run{c * T, r * T, std::min((c2 + 1) * T, size.x) - c * T,
                           std::min((r + 1) * T, size.y) - r * T};
            SRunImages& images = runImages();
            if (!images.ok()) return;
            TMTC &W = images.target, &M = images.set, &S = images.clip;
            clearSmall(M, run.w, run.h);
            clearSmall(S, run.w, run.h);
            const sBox local{0, 0, run.w, run.h};
            paper.fillCanvasColor(W, local);
            CMergeWalk walk(paper, level, run, sPos{0, 0}, false, M, S);
            walk.walk(W, 0, cut, opaque, true);
            if (paper.StopMergeFlag()) return;
            for (int32_t k = c; k <= c2; ++k) {
                std::shared_ptr<uint32_t[]> px = newKeptTile();
                const int32_t x0 = k * T - run.x, w = std::min(T, run.w - x0);
                for (int32_t y = 0; y < run.h; ++y)
                    std::memcpy(&px[size_t(y) * T], W.pixelAt(x0, y), size_t(w) * 4);
                C.put(level, k, r, std::move(px));
            }
            c = c2;
        }
    };
    fillRows(rows, tiles, apart, fillRow);
}

// The kept composite under box of level into dst at at; false when a tile is
// missing (its making was stopped).
bool copyKeptBelow(TPaper& paper, int32_t level, TMTC& dst, const sBox& box, const sPos& at) {
    const CMergeBelowCache& C = paper.mergeBelowCache();
    constexpr int32_t T = CMergeBelowCache::TILE;
    for (int32_t r = box.y / T; r <= (box.y + box.h - 1) / T; ++r)
        for (int32_t c = box.x / T; c <= (box.x + box.w - 1) / T; ++c) {
            const CMergeBelowCache::Tile px = C.tile(level, c, r);
            if (!px) return false;
            const int32_t x0 = std::max(box.x, c * T), x1 = std::min(box.x + box.w, (c + 1) * T);
            const int32_t y0 = std::max(box.y, r * T), y1 = std::min(box.y + box.h, (r + 1) * T);
            for (int32_t y = y0; y < y1; ++y)
                std::memcpy(dst.pixelAt(at.x + x0 - box.x, at.y + y - box.y),
                            &px[size_t(y - r * T) * T + size_t(x0 - c * T)], size_t(x1 - x0) * 4);
        }
    return true;
}

// Whether the stroke's layer at cut, covered by the colour, hides all below
// it: at full opacity the look with the stroke needs nothing from below.
bool coversBelow(const TPaper& paper, int32_t cut) {
    return paper.layers().getLayer(cut)->Opacity() == 255;
}

// The stroke's layer when the merge of box of level may show the running
// stroke from the kept looks of the whole stack (see CMergeBelowCache), with
// the stroke's colour and opacity; -1 when it may not. It may when the
// window asked for it; the stroke puts a plain colour by source-over; its
// layer is a plain layer at the top of the list, over a kept composite of
// what lies below or hiding it; and everything above is a plain layer,
// unclipped and undissolved, so that each merged pixel depends only on the
// pixels under it.
int32_t looksCut(TPaper& paper, int32_t level, const sBox& box, bool legacy, uint32_t& colour,
                 uint32_t& opacity) {
    if (level != 0 || legacy || !paper.useFlowImage() || paper.mergeFlowImageLast() ||
        paper.isTransformImage() || paper.isMoveLayerSelectArea())
        return -1;
    const CMergeBelowCache& C = paper.mergeBelowCache();
    const int64_t pixels = int64_t(box.w) * box.h;
    if ((pixels < kMinKeptBoxPixels && !C.showingSteps()) || pixels > kMaxKeptBoxPixels) return -1;
    if (!C.showKept() || !C.strokeColour(colour, opacity)) return -1;
    const TFlowImage* f = paper.getActiveFlow();
    const CLayerMngr& LM = paper.layers();
    if (!f || f->m_layerIdx < 0 || f->m_layerIdx >= LM.Count() || !f->m_alpha || !f->m_alpha->isEnable())
        return -1;
    const int32_t at = f->m_layerIdx;
    if (walkCutAtOrBelow(LM, at) != at) return -1;
    const CLayerData& painted = *LM.getLayer(at);
    if (painted.FLayerType != ltRaster || painted.FLayerMode != LM_STD || !painted.Visible() ||
        painted.Opacity() == 0 || painted.FClipped || painted.ditherEnable)
        return -1;
    if (!coversBelow(paper, at) && keptBelowCut(paper, box, legacy) != at) return -1;
    for (int32_t i = at + 1; i < LM.Count(); ++i) {
        const CLayerData& l = *LM.getLayer(i);
        if ((l.FLayerType != ltRaster && l.FLayerType != ltText) || l.FClipped || l.ditherEnable) return -1;
    }
    return at;
}

// Makes the kept looks of the whole stack under box of level 0 that are
// missing. Without the stroke: the shown level as the stroke found it, read
// before any step wrote there (a tile is made before the first step that
// shows in it). With the stroke's colour covering its layer: the layers
// above walked over the colour or, when the layer lets what lies below show
// through, the rest of the list walked from the kept tiles below the cut
// (made first). A stopped merge keeps nothing of the run it was on.
void fillKeptLooks(TPaper& paper, const TTC& shown, int32_t cut, uint32_t colour, const sBox& box,
                   const sSize& size, bool apart) {
    CMergeBelowCache& C = paper.mergeBelowCache();
    CMergeBelowCache::SKey key{cut, belowKey(paper, paper.getLayerCount()), size};
    key.below ^= (uint64_t(colour) + 1) * 0x9E3779B97F4A7C15ull;
    C.prepare(0, key, CMergeBelowCache::Bare);
    C.prepare(0, key, CMergeBelowCache::Painted);
    constexpr int32_t T = CMergeBelowCache::TILE;
    const int32_t col0 = box.x / T, col1 = (box.x + box.w - 1) / T;
    const int32_t row0 = box.y / T, row1 = (box.y + box.h - 1) / T;
    auto missing = [&](int32_t c, int32_t r) {
        return !C.tile(0, c, r, CMergeBelowCache::Bare) || !C.tile(0, c, r, CMergeBelowCache::Painted);
    };
    std::vector<int32_t> rows;
    int32_t tiles = 0;
    for (int32_t r = row0; r <= row1; ++r) {
        const int32_t before = tiles;
        for (int32_t c = col0; c <= col1; ++c) tiles += missing(c, r) ? 1 : 0;
        if (tiles > before) rows.push_back(r);
    }
    if (rows.empty()) return;
    const bool opaque = paper.isCanvasColorVisible();
    const int32_t count = paper.getLayerCount();
    const bool flat = coversBelow(paper, cut);
    auto fillRow = [&](int32_t r) {
        for (int32_t c = col0; c <= col1; ++c) {
            if (!missing(c, r)) continue;
            int32_t c2 = c;
            while (c2 < col1 && c2 - c + 1 < kRunTiles && missing(c2 + 1, r)) ++c2;
            const sBox run{c * T, r * T, std::min((c2 + 1) * T, size.x) - c * T,
                           std::min((r + 1) * T, size.y) - r * T};
            SRunImages& images = runImages();
            if (!images.ok()) return;
            TMTC &painted = images.target, &M = images.set, &S = images.clip;
            clearSmall(M, run.w, run.h);
            clearSmall(S, run.w, run.h);
            CMergeWalk walk(paper, 0, run, sPos{0, 0}, false, M, S);
            if (flat) {
                // The colour covers whatever lies below at full opacity.
                for (int32_t y = 0; y < run.h; ++y)
                    std::fill_n(&painted.pixelAt(0, y)->all, run.w, colour | 0xFF000000u);
                walk.walk(painted, cut + 1, count, opaque, true);
            } else {
                if (!copyKeptBelow(paper, 0, painted, run, sPos{0, 0})) return;
                walk.takeFlowAs(eFlowAs::Colour, colour);
                walk.walk(painted, cut, count, opaque, true);
            }
            if (paper.StopMergeFlag()) return;
            // Where a merge of the shown level took the stroke's paint in,
            // the look without it is walked again from the layer's own
            // pixels; elsewhere the shown level still is that look.
            bool exact = false;
            for (int32_t k = c; k <= c2 && !exact; ++k) exact = C.mergedExactly(k, r);
            TMTC& unpainted = images.other;
            if (exact) {
                clearSmall(M, run.w, run.h);
                clearSmall(S, run.w, run.h);
                paper.fillCanvasColor(unpainted, sBox{0, 0, run.w, run.h});
                CMergeWalk without(paper, 0, run, sPos{0, 0}, false, M, S);
                without.takeFlowAs(eFlowAs::Layer, 0);
                without.walk(unpainted, 0, count, opaque, true);
                if (paper.StopMergeFlag()) return;
            }
            for (int32_t k = c; k <= c2; ++k) {
                const int32_t x0 = k * T - run.x, w = std::min(T, run.w - x0);
                std::shared_ptr<uint32_t[]> bare = newKeptTile(), px = newKeptTile();
                for (int32_t y = 0; y < run.h; ++y) {
                    const sBGRA* from =
                        exact ? unpainted.pixelAt(x0, y) : shown.pixelAt(run.x + x0, run.y + y);
                    std::memcpy(&bare[size_t(y) * T], from, size_t(w) * 4);
                    std::memcpy(&px[size_t(y) * T], painted.pixelAt(x0, y), size_t(w) * 4);
                }
                C.put(0, k, r, std::move(bare), CMergeBelowCache::Bare);
                C.put(0, k, r, std::move(px), CMergeBelowCache::Painted);
                // Copied from the shown level, the look without the stroke
                // is what is shown there: its mix at weight 0.
                C.putShownWeights(k, r, exact ? nullptr : takeKeptTileMemory<uint8_t>(size_t(T) * T, true));
            }
            c = c2;
        }
    };
    fillRows(rows, tiles, apart, fillRow);
}

// n pixels of d: each byte of u moved towards the byte of v by t / 255 of
// the way, rounded; u and v as they are where t is 0 or 255.
void mixLooksRow(uint32_t* d, const uint32_t* u, const uint32_t* v, const uint8_t* t, int32_t n) {
    const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255), c128 = _mm_set1_epi16(128);
    auto mix = [&](__m128i a, __m128i b, __m128i w) {
        __m128i m = _mm_add_epi16(_mm_mullo_epi16(a, _mm_sub_epi16(c255, w)), _mm_mullo_epi16(b, w));
        m = _mm_add_epi16(m, c128);
        return _mm_srli_epi16(_mm_add_epi16(m, _mm_srli_epi16(m, 8)), 8);
    };
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        int32_t packed;
        std::memcpy(&packed, t + i, 4);
        const __m128i t16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero);
        const __m128i t2 = _mm_unpacklo_epi16(t16, t16);
        const __m128i lo =
            mix(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi32(t2, t2));
        const __m128i hi =
            mix(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi32(t2, t2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < n; ++i) {
        uint32_t out = 0;
        for (int32_t sh = 0; sh < 32; sh += 8) {
            const uint32_t m = ((u[i] >> sh) & 255u) * (255u - t[i]) + ((v[i] >> sh) & 255u) * t[i] + 128u;
            out |= ((m + (m >> 8)) >> 8) << sh;
        }
        d[i] = out;
    }
}

// Box of level 0 shown into dst at at: each pixel the mix of the kept looks
// without and with the stroke's colour, by the coverage the stroke put it
// with. When dst holds what the level shows (inPlace), pixels whose weight
// is the one they are shown with are left as they are. False when a look is
// missing (its making was stopped).
bool showKeptLooks(TPaper& paper, uint32_t opacity, TMTC& dst, const sBox& box, const sPos& at,
                   bool inPlace) {
    CMergeBelowCache& C = paper.mergeBelowCache();
    const TFlowImage& f = *paper.getActiveFlow();
    const TChannel& cov = *f.m_alpha;
    const int32_t ox = f.GetMipmapOriginX(0), oy = f.GetMipmapOriginY(0);
    constexpr int32_t T = CMergeBelowCache::TILE;
    for (int32_t r = box.y / T; r <= (box.y + box.h - 1) / T; ++r)
        for (int32_t c = box.x / T; c <= (box.x + box.w - 1) / T; ++c) {
            const CMergeBelowCache::Tile bare = C.tile(0, c, r, CMergeBelowCache::Bare);
            const CMergeBelowCache::Tile painted = C.tile(0, c, r, CMergeBelowCache::Painted);
            if (!bare || !painted) return false;
            const CMergeBelowCache::Weights shownAs = C.shownWeights(c, r);
            const int32_t x0 = std::max(box.x, c * T), x1 = std::min(box.x + box.w, (c + 1) * T);
            const int32_t y0 = std::max(box.y, r * T), y1 = std::min(box.y + box.h, (r + 1) * T);
            // The part of the columns the stroke's layer has coverage for;
            // elsewhere nothing was painted.
            const int32_t cx0 = std::clamp(-ox, x0, x1), cx1 = std::clamp(cov.m_dwWidth - ox, x0, x1);
            uint8_t t[T];
            for (int32_t y = y0; y < y1; ++y) {
                const size_t k = size_t(y - r * T) * T + size_t(x0 - c * T);
                const int32_t cy = y + oy;
                const bool rowIn = cy >= 0 && cy < cov.m_dwHeight && cx1 > cx0;
                std::memset(t, 0, size_t(x1 - x0));
                if (rowIn) {
                    // A loop the compiler widens; at full opacity a plain copy.
                    const uint8_t* a = cov.seek(cx0 + ox, cy);
                    uint8_t* w = t + (cx0 - x0);
                    const int32_t m = cx1 - cx0;
                    if (opacity == 255)
                        std::memcpy(w, a, size_t(m));
                    else
                        for (int32_t i = 0; i < m; ++i) w[i] = uint8_t(mul255(a[i], opacity));
                }
                uint32_t* d = &dst.pixelAt(at.x + x0 - box.x, at.y + y - box.y)->all;
                const int32_t n = x1 - x0;
                if (!shownAs || !inPlace) {
                    mixLooksRow(d, &bare[k], &painted[k], t, n);
                    if (shownAs) std::memcpy(&shownAs[k], t, size_t(n));
                    continue;
                }
                uint8_t* was = &shownAs[k];
                if (std::memcmp(was, t, size_t(n)) == 0) continue;
                for (int32_t i = 0; i < n;) {
                    if (was[i] == t[i]) {
                        ++i;
                        continue;
                    }
                    int32_t j = i + 1;
                    while (j < n && was[j] != t[j]) ++j;
                    mixLooksRow(d + i, &bare[k + size_t(i)], &painted[k + size_t(i)], t + i, j - i);
                    std::memcpy(was + i, t + i, size_t(j - i));
                    i = j;
                }
            }
        }
    return true;
}

// Box (nullptr: all) of one level: the canvas, the layers, the flow image
// when it goes last (with flowPut). Composed a band of rows at a time in the
// level's band-sized scratch images, each band stored into the level when
// composed (rows that come out as they were cost nothing); a merge that is
// stopped leaves its band half composed, as a whole-box merge would, and
// starts no further band. A band is shared out over the pool in pieces of
// rows, each walking the whole list over its rows; while a stroke runs, a
// band starts from the kept composite below the stroke's layer.
void mergeLevel(TPaper& paper, int32_t level, const sBox* box, bool legacy, const SPixelOp& flowPut) {
    TSharedRowTC* T;
    sBox B;
    if (!mergeTarget(paper, level, box, T, B)) return;
    TMTC& W = *paper.targetScratch(level);
    TMTC& M = *paper.mergeScratch(level);
    TMTC& S = *paper.clippingScratch(level);
    if (!W.isEnable() || !M.isEnable() || !S.isEnable()) return;
    constexpr int32_t U = MERGED_IMAGE_BAND;
    const bool wholeRows = B.x == 0 && B.w == T->m_dwWidth;
    // A render colours a running stroke's steps only for whoever reads them.
    if (paper.useFlowImage()) paper.mergeBelowCache().flowColouring().flushDeferred();
    // The flow image's upper levels wait while a stroke runs; a merge that
    // reads one brings them up to date first, before any piece starts.
    if (level > 0)
        if (TFlowImage* f = paper.getActiveFlow()) {
            // Left out in a render, they are made only for a merge that
            // reads the running stroke from them.
            if (paper.useFlowImage() && !f->makeUpperLevels()) return;
            f->flushMipmap();
        }
    const bool apart = pixelThreadCount() > 1 && piecesMayRunApart(paper, legacy);
    const int32_t cut = keptBelowCut(paper, B, legacy);
    uint32_t colour = 0, opacity = 0;
    const int32_t at = looksCut(paper, level, B, legacy, colour, opacity);
    const bool looks = at >= 0;
    if (cut > 0 && !(looks && coversBelow(paper, at))) fillKeptBelow(paper, level, cut, B, T->FPSZ(), apart);
    if (looks) {
        fillKeptLooks(paper, *T, at, colour, B, T->FPSZ(), apart);
        paper.mergeBelowCache().noteShown(B);
        if (int64_t(B.w) * B.h >= kMinKeptBoxPixels) paper.mergeBelowCache().noteStep(B);
    }
    TSharedRowTC::TRowsView rows;
    // Bands start at the box's top, so a box of up to one band (every stroke
    // step) is one walk, as large a piece as the composites share out.
    for (int32_t y0 = B.y; y0 < B.y + B.h; y0 += U) {
        const int32_t h = std::min(B.y + B.h - y0, U);
        const sBox piece{B.x, y0, B.w, h};
        // Rows that already hold pixels of their own are composed in place:
        // copying a composed band into them would cost as much again. Rows
        // that share go through the band, so only those that come out
        // different get memory; but a band of whole rows is composed in
        // place too, its rows given memory first and those that come out
        // of one value sharing again after: the band image it would go
        // through holds its memory, at every level, as long as the
        // document lives.
        if (wholeRows) T->makeRowsOwn(y0, h);
        const bool inPlace = T->ownRowsView(y0, h, rows);
        TMTC& dst = inPlace ? static_cast<TMTC&>(rows) : W;
        // Rows first .. end - 1 of the band, at those rows of dst and of the
        // scratch images.
        auto compose = [&](int32_t first, int32_t end) {
            const sBox part{B.x, y0 + first, B.w, end - first};
            const sPos at{B.x, first};
            if (looks && showKeptLooks(paper, opacity, dst, part, at, inPlace)) return;
            // The stroke's paint goes into the shown level here.
            if (level == 0 && paper.useFlowImage()) paper.mergeBelowCache().noteExactMerge(part, T->FPSZ());
            int32_t from = 0;
            if (cut > 0 && copyKeptBelow(paper, level, dst, part, at))
                from = cut;
            else
                paper.fillCanvasColor(dst, sBox{at.x, at.y, part.w, part.h});
            CMergeWalk walk(paper, level, part, at, legacy, M, S);
            walk.walk(dst, from, paper.getLayerCount(), paper.isCanvasColorVisible(), true);
            if (paper.mergeFlowImageLast() && !paper.StopMergeFlag()) walk.flowLast(dst, flowPut);
        };
        // A step shown from the looks mixes what its coverage changed, too
        // little to share out: helpers that start late would hold it up.
        if (apart && h >= 2 * kPieceRows && !looks)
            parallelPieces(h, kPieceRows, compose);
        else
            compose(0, h);
        const sBox local{B.x, 0, B.w, h};
        if (!inPlace)
            T->storeArea(W, piece.pos(), local);
        else if (wholeRows)
            T->reshareUniformRows(y0, h);
        if (paper.StopMergeFlag()) return;
    }
}

} // namespace

namespace {

// Missing tiles a piece of ahead work makes at most on one thread between
// looks at the clock: a tile walks the layers above over 32 x 32 pixels,
// some 0.05 to 0.1 ms.
constexpr int32_t kAheadTiles = 4;

// Makes the missing looks of box of level 0 while more() holds, adding the
// tiles made to made: a few tiles at a time, the nearest rows first, on the
// calling thread alone. Work between samples must end when asked to; shared
// out, it waits for the slowest helper, and on a busy machine one that lost
// its core holds it up for milliseconds. False when the looks may not be
// made there, more() gave out or the merge was stopped.
template <class More> bool makeLooksAheadIn(TPaper& paper, const sBox& want, int32_t& made, More&& more) {
    TSharedRowTC* T;
    sBox B;
    int32_t level = 0;
    if (!mergeTarget(paper, level, &want, T, B)) return true;
    const bool legacy = paper.LayerBindVersion() <= kLayerSetMergeVersionCurrent;
    uint32_t colour = 0, opacity = 0;
    const int32_t cut = looksCut(paper, 0, B, legacy, colour, opacity);
    if (cut < 0) return false;
    const bool below = !coversBelow(paper, cut);
    CMergeBelowCache& C = paper.mergeBelowCache();
    constexpr int32_t U = CMergeBelowCache::TILE;
    const int32_t col0 = B.x / U, col1 = (B.x + B.w - 1) / U;
    const int32_t row0 = B.y / U, row1 = (B.y + B.h - 1) / U;
    auto missing = [&](int32_t c, int32_t r) { return !C.tile(0, c, r, CMergeBelowCache::Painted); };
    auto make = [&](const sBox& part, int32_t tiles) {
        if (below) fillKeptBelow(paper, 0, cut, part, T->FPSZ(), false);
        fillKeptLooks(paper, *T, cut, colour, part, T->FPSZ(), false);
        if (paper.StopMergeFlag()) return false;
        made += tiles;
        return true;
    };
    for (int32_t r = row0; r <= row1; ++r) {
        const int32_t y0 = std::max(B.y, r * U), y1 = std::min(B.y + B.h, (r + 1) * U);
        for (int32_t c = col0; c <= col1; ++c) {
            if (!missing(c, r)) continue;
            if (!more()) return false;
            int32_t c2 = c, tiles = 1;
            while (c2 < col1 && tiles < kAheadTiles) {
                ++c2;
                tiles += missing(c2, r) ? 1 : 0;
            }
            const int32_t x0 = std::max(B.x, c * U), x1 = std::min(B.x + B.w, (c2 + 1) * U);
            if (!make(sBox{x0, y0, x1 - x0, y1 - y0}, tiles)) return false;
            c = c2;
        }
    }
    return true;
}

} // namespace

bool makeStrokeLooksAhead(TPaper& paper, const sBox& step, int32_t tiles) {
    // A step that painted a box of its own has done its share.
    if (int64_t(std::max(step.w, 0)) * std::max(step.h, 0) >= kMinKeptBoxPixels) return false;
    sBox next;
    if (tiles < 1 || !paper.mergeBelowCache().nextStep(next)) return false;
    int32_t made = 0;
    makeLooksAheadIn(paper, next, made, [&] { return made < tiles; });
    return made > 0;
}

bool makeStrokeLooksAheadUntil(TPaper& paper, std::chrono::steady_clock::time_point until) {
    // The step after next, too: a large brush may put a dab on two samples
    // in a row, and the second then finds its tiles made as well.
    constexpr int32_t kSteps = 2;
    // A smaller brush's step makes the few new tiles at its edge itself for
    // less than the work ahead would cost the samples between.
    constexpr int64_t kMinAheadBoxPixels = 160 * 160;
    if (sBox last; !paper.mergeBelowCache().nextStep(last) || int64_t(last.w) * last.h < kMinAheadBoxPixels)
        return false;
    auto more = [&] { return std::chrono::steady_clock::now() < until; };
    int32_t made = 0;
    for (int32_t k = 1; k <= kSteps; ++k) {
        sBox next;
        if (!paper.mergeBelowCache().nextStep(next, k) || !makeLooksAheadIn(paper, next, made, more)) break;
    }
    return made > 0;
}

// ======================================================================
// The merge routines

void TPaper::mergeLayers(int32_t AImageIndex, const sBox* AUpdateBox) {
    mergeLevel(*this, AImageIndex, AUpdateBox, false,
               useFlowImageWithTextSelect() ? SPixelOp{mergeStd} : getLayerParam(LM_STD)->fnPutA);
}

void TPaper::mergeLayersLegacy(int32_t AImageIndex, const sBox* AUpdateBox) {
    // The older merge looks at the stop flag before it starts.
    if (FStopMergeFlag.load()) return;
    mergeLevel(*this, AImageIndex, AUpdateBox, true, getLayerParam(LM_STD)->fnPutA);
}

bool TPaper::mergeLayerSet(int32_t s, TMTC& M, bool prepare, const sBox& box, int32_t level,
                           const TMTC* parent) {
    const int32_t l = clampInt(level, 0, MERGED_IMAGE_LEVEL_COUNT - 1);
    // The document's scratch images are one chunk in size; M is the caller's.
    TMTC m(M.FPSZ()), c(M.FPSZ());
    if (!m.isEnable() || !c.isEnable()) return false;
    m.PixelFill(MERGED_IMAGE_CLEAR);
    c.PixelFill(MERGED_IMAGE_CLEAR);
    CMergeWalk w(*this, l, box, box.pos(), false, m, c);
    return w.composeSet(s, M, prepare, parent);
}

bool TPaper::mergeLayerSetLegacy(int32_t s, TMTC& M, bool prepare, const sBox& box, int32_t level) {
    const int32_t l = clampInt(level, 0, MERGED_IMAGE_LEVEL_COUNT - 1);
    TMTC m(M.FPSZ()), c(M.FPSZ());
    if (!m.isEnable() || !c.isEnable()) return false;
    m.PixelFill(MERGED_IMAGE_CLEAR);
    c.PixelFill(MERGED_IMAGE_CLEAR);
    CMergeWalk w(*this, l, box, box.pos(), true, m, c);
    return w.composeSetLegacy(s, M, prepare);
}

void TPaper::setLayerBindVersion(uint32_t value) {
    if (value == FLayerBindVersion) return;
    TMergeStopGuard hold(*this);
    FLayerBindVersion = value;
    if (value > kLayerSetMergeVersionCurrent)
        FMergeLayerFunction = [this](int32_t level, const sBox* box) { mergeLayers(level, box); };
    else
        FMergeLayerFunction = [this](int32_t level, const sBox* box) { mergeLayersLegacy(level, box); };
    makeMergedImage();
}

void TPaper::UpdateMergedImage(int32_t AImageIndex, const sBox* AUpdateBox) {
    const int32_t level = clampInt(AImageIndex, 0, MERGED_IMAGE_LEVEL_COUNT - 1);
    const TTC* img = FMergedImageList[size_t(level)].get();
    if (!img || !FMergeLayerFunction) return;
    sBox box = AUpdateBox ? *AUpdateBox : boxFromSize(img->FPSZ());
    if (!clipBoxToSize(box, img->FPSZ())) return;
    FMergeLayerFunction(level, &box);
}

void TPaper::UpdateMergedImages(const sBox* AUpdateBox) {
    sRect r = AUpdateBox ? boxToRect(*AUpdateBox) : paperRect();
    if (!intersectRect(r, paperRect())) return;
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) {
        const sBox b = rectToBox(r);
        UpdateMergedImage(l, &b);
        // The next level's pixels that any of these pixels feeds.
        r.x0 = std::max(r.x0 - 1, 0) >> 1;
        r.y0 = std::max(r.y0 - 1, 0) >> 1;
        r.x1 = (r.x1 + 1) >> 1;
        r.y1 = (r.y1 + 1) >> 1;
    }
}

void TPaper::makeMergedImage() {
    // The window's merge thread writes the same images: it must be idle.
    // Every level is merged here, so there is nothing left for it to redo.
    TMergeStopGuard hold(*this, false);
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) UpdateMergedImage(l, nullptr);
}

uint8_t TPaper::updtGrpLyrTbl(int32_t idx, tblLyrGrpAttr& ltbl) const {
    const CLayerData* l = getLayerData(idx);
    if (!l) return 0;
    const int32_t g = clampInt(l->groupLevel, 0, LAYER_GROUP_LEVEL_MAX);
    ltbl[size_t(g)] = SLyrGrpAttr{idx, g, l->Opacity()};
    if (!l->Visible()) return 0;
    uint32_t o = l->Opacity();
    for (int32_t k = g - 1; k >= 0; --k) o = mul255(o, ltbl[size_t(k)].trans);
    return uint8_t(o);
}

// ======================================================================
// One pixel

uint32_t TPaper::GetMergedColor(const sPos& APos) const {
    // A running stroke's colour a render put off lands first: the walk reads
    // the working image. Colouring it changes no pixel the document shows,
    // only when the bytes are written.
    if (FMergeBelowCache && useFlowImage()) FMergeBelowCache->flowColouring().flushDeferred();
    // The merge of the 1 x 1 box at the point, in images of its own.
    TMTC res(1, 1), m(1, 1), s(1, 1);
    fillCanvasColor(res, sBox{0, 0, 1, 1});
    m.PixelFill(MERGED_IMAGE_CLEAR);
    s.PixelFill(MERGED_IMAGE_CLEAR);
    CMergeWalk(*this, APos, m, s).walk(res, 0, getLayerCount(), bVisCanvasCol, true);
    return res.getColor(0, 0);
}
