// TPaper: compositing the layers into the merged-image pyramid, and the
// merged colour of one pixel.
//
// Every level is merged from the layers' own images of that level, box by
// box; nothing here reads another level of the pyramid. A merge walks the
// flat layer list from the bottom: layer sets are composed in a scratch
// image (or, inside another set, read back from their begin marker, where
// the set's composition left them), clipping groups are composed on a copy of
// their base in a second scratch image, and the flow image stands in for its
// layer while a stroke lasts. Scratch images hold MERGED_IMAGE_CLEAR outside
// a merge; every step that used a box of one clears that box again.
//
// The merge thread and the user-interface thread both run these routines, one
// at a time (see TMergeStopGuard). The walk gives up before the next layer
// once the stop flag is raised.
#include <algorithm>
#include <vector>

#include "document/Paper.h"
#include "image/paintKernels.h"
#include "image/strokePut.h"
#include "image/vtcComposite.h"

namespace {

// Where the pixels of a layer come from at the level being merged.
enum class eSource { None, Flow, Tiles, Transform, Move, Text, Set };

bool isPassThrough(const CLayerData& l) {
    return (l.FLayerMode & 127) == LM_PASSTHROUGH;
}

bool isShown(const CLayerData& l) {
    return l.Visible() && l.Opacity() > 0;
}

// The opacity bookkeeping of the older merge: per group level the opacity
// accumulated from the levels below, and a stack of pass-through opacities.
struct SLegacyOpacity {
    std::vector<uint8_t> group = std::vector<uint8_t>(size_t(LAYER_GROUP_LEVEL_MAX) + 2, 255);
    std::vector<uint8_t> passThrough{255};
    uint8_t top() const { return passThrough.back(); }
};

// One merge of one box of one level.
class CMergeWalk {
public:
    CMergeWalk(TPaper& paper, int32_t level, const sBox& box, bool isLegacy)
        : P(paper), LM(*paper.layerMngr), L(level), B(box), legacy(isLegacy), ver(paper.FLayerBindVersion),
          M(*paper.FTmpMergeImageList[size_t(level)]), S(*paper.FTmpClippingImageList[size_t(level)]) {}

    // Merges layers from .. to - 1 onto X; opaque says whether X is opaque
    // (the blend kernels) or has alpha (the mix kernels). scratchFree: X is
    // not the set scratch image, which is then free for sets met here.
    void walk(TMTC& X, int32_t from, int32_t to, bool opaque, bool scratchFree);
    bool composeSet(int32_t s, TMTC& dst, bool prepare, const TMTC* parent);
    bool composeSetLegacy(int32_t s, TMTC& dst, bool prepare);
    // The flow image over the result, last.
    void flowLast(TMTC& T, const SPixelOp& put);

private:
    bool stopped() const { return P.FStopMergeFlag.load(std::memory_order_relaxed); }
    CLayerData& layer(int32_t i) const { return *LM.getLayer(i); }
    // The other marker of a set marker; -1 for a damaged list.
    int32_t endOf(int32_t begin) const {
        const int32_t e = LM.getPairIndex(begin);
        return e > begin ? e : -1;
    }
    sBox srcBox(const CLayerData& l) const {
        return sBox{B.x + l.GetMipmapOriginX(L), B.y + l.GetMipmapOriginY(L), B.w, B.h};
    }
    sBox flowSrcBox() const {
        const TFlowImage& f = *P.FFlowImage;
        return sBox{B.x + f.GetMipmapOriginX(L), B.y + f.GetMipmapOriginY(L), B.w, B.h};
    }
    const TMTC& flowImage() const { return *P.FFlowImage->getMipmapImage(L); }
    void clearBox(TMTC& img) const { img.fillBoxC(B, MERGED_IMAGE_CLEAR); }

    eSource sourceOf(int32_t i) const;
    // Layer i over B of dst: as a copy (alpha included), blended onto an
    // opaque target, mixed onto a target with alpha. extra scales the
    // layer's opacity.
    void copyInto(TMTC& dst, int32_t i);
    void bltOnto(TMTC& dst, int32_t i, uint32_t extra);
    void mixOnto(TMTC& dst, int32_t i, uint32_t extra);
    // A composed image (a set, a clipping group) over B of dst with layer l's
    // mode, opacity and dither.
    void imageOnto(TMTC& dst, const TMTC& img, const CLayerData& l, bool opaque, uint32_t extra);
    // The clipping group based on i with c members onto X; returns the index
    // after the group.
    int32_t clipGroup(TMTC& X, int32_t i, int32_t c, bool opaque, bool scratchFree, uint32_t extra,
                      uint32_t memberExtra);
    // Composes every visible set between from and to that is not
    // pass-through (looking into pass-through sets) into its begin marker.
    void prepareSets(int32_t from, int32_t to);
    void compose(int32_t s, TMTC& dst, bool prepare) {
        if (legacy)
            composeSetLegacy(s, dst, prepare);
        else
            composeSet(s, dst, prepare, nullptr);
    }
    // img's box into the marker's tiled image of the level.
    void writeIntoMarker(CLayerData& marker, const TMTC& img);
    // A pass-through set below full opacity inside a set: its members onto
    // X (the set scratch), crossfaded over what lay below by its opacity.
    void passThroughInPlace(TMTC& X, int32_t p, int32_t e);

    TPaper& P;
    CLayerMngr& LM;
    const int32_t L;
    const sBox B;
    const bool legacy;
    const uint32_t ver;
    TMTC& M; // set scratch of the level
    TMTC& S; // clipping scratch of the level
};

eSource CMergeWalk::sourceOf(int32_t i) const {
    const CLayerData& l = layer(i);
    switch (l.FLayerType) {
    case ltRaster:
    case ltText:
        if (i == P.FFlowImage->m_layerIdx && P.FUseFlowImage && !P.FMergeFlowImageLast) return eSource::Flow;
        if (l.FLayerType == ltText) return eSource::Text;
        if (legacy) {
            if (P.isTransformImage() && LM.canMoveTogether(LM.ActiveIndex(), i)) return eSource::Transform;
        } else if (P.isTransformImage() && P.FFreeTransformer->transformPointsIsConvex() &&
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

void CMergeWalk::copyInto(TMTC& dst, int32_t i) {
    CLayerData& l = layer(i);
    switch (sourceOf(i)) {
    case eSource::Flow:
        flowImage().bltEx(dst, B.pos(), flowSrcBox(), 255);
        break;
    case eSource::Tiles:
    case eSource::Set:
        if (const CBlockVMTC* img = l.getMipmapImage(L)) {
            if (legacy)
                ::bltTo(*img, dst, B.pos(), srcBox(l), 255, true);
            else
                CopyToEx(*img, dst, B.pos(), srcBox(l));
        }
        break;
    case eSource::Transform:
        P.FFreeTransformer->CopyTransformImage(dst, l, B, L, 255);
        break;
    case eSource::Move:
        P.FSelectSplitter->CopyMoveImage(dst, l, B, L);
        break;
    case eSource::Text:
        if (const TMTC* img = l.getTextImage(L)) img->bltEx(dst, B.pos(), srcBox(l), 255);
        break;
    case eSource::None:
        break;
    }
}

void CMergeWalk::bltOnto(TMTC& dst, int32_t i, uint32_t extra) {
    CLayerData& l = layer(i);
    switch (sourceOf(i)) {
    case eSource::Flow:
        blendImageWithLayerMode(dst, flowImage(), B.pos(), flowSrcBox(), l, ver, extra, true);
        break;
    case eSource::Tiles:
    case eSource::Set:
        l.bltToEx(dst, L, B.pos(), srcBox(l), ver, extra);
        break;
    case eSource::Transform:
        P.FFreeTransformer->BltTransformImage(dst, l, B, L, extra);
        break;
    case eSource::Move:
        P.FSelectSplitter->BltMoveImage(dst, l, B, L);
        break;
    case eSource::Text:
        if (const TMTC* img = l.getTextImage(L))
            blendImageWithLayerMode(dst, *img, B.pos(), srcBox(l), l, ver, extra, true);
        break;
    case eSource::None:
        break;
    }
}

void CMergeWalk::mixOnto(TMTC& dst, int32_t i, uint32_t extra) {
    CLayerData& l = layer(i);
    switch (sourceOf(i)) {
    case eSource::Flow:
        mixImageWithLayerMode(dst, flowImage(), l, B.pos(), flowSrcBox(), ver, extra);
        break;
    case eSource::Tiles:
    case eSource::Set:
        l.mixToEx(dst, L, B.pos(), srcBox(l), ver, extra);
        break;
    case eSource::Transform:
        P.FFreeTransformer->MixTransformImage(dst, l, B, L, ver, extra);
        break;
    case eSource::Move:
        P.FSelectSplitter->MixMoveImage(dst, l, B, L);
        break;
    case eSource::Text:
        if (const TMTC* img = l.getTextImage(L))
            mixImageWithLayerMode(dst, *img, l, B.pos(), srcBox(l), ver, extra);
        break;
    case eSource::None:
        break;
    }
}

void CMergeWalk::imageOnto(TMTC& dst, const TMTC& img, const CLayerData& l, bool opaque, uint32_t extra) {
    // A fresh dissolve pattern each time: the merged picture only shows it.
    if (opaque)
        blendImageWithLayerMode(dst, img, B.pos(), B, l, ver, extra, true);
    else
        mixImageWithLayerMode(dst, img, l, B.pos(), B, ver, extra);
}

void CMergeWalk::writeIntoMarker(CLayerData& marker, const TMTC& img) {
    CBlockVMTC* tiles = marker.getMipmapImage(L);
    if (!tiles) return;
    const sBox at = srcBox(marker);
    if (legacy)
        ::bltFrom(*tiles, img, at.pos(), B, 255);
    else
        ::bltFromEx(*tiles, img, at.pos(), B, 255, storePixel32);
}

void CMergeWalk::walk(TMTC& X, int32_t from, int32_t to, bool opaque, bool scratchFree) {
    SLegacyOpacity lo;
    int32_t i = from;
    while (i < to && !stopped()) {
        CLayerData& l = layer(i);
        const int32_t c = LM.countClipMember(i);
        if (!isShown(l)) {
            if (l.FLayerType == ltSetBegin) i = std::max(i, endOf(i));
            i += c + 1;
            continue;
        }
        uint32_t extra = 255, memberExtra = 255;
        if (legacy) {
            const int32_t g = clampInt(l.groupLevel, 0, LAYER_GROUP_LEVEL_MAX);
            lo.group[size_t(g) + 1] = uint8_t(mul255(lo.group[size_t(g)], l.Opacity()));
            extra = mul255(lo.group[size_t(g)], lo.top());
            memberExtra = lo.top();
            if (isPassThrough(l) && l.FLayerType == ltSetBegin) {
                // Older builds merged pass-through content in place.
                lo.passThrough.push_back(uint8_t(mul255(lo.top(), l.Opacity())));
                ++i;
                continue;
            }
            if (isPassThrough(l) && l.FLayerType == ltSetEnd) {
                if (lo.passThrough.size() > 1) lo.passThrough.pop_back();
                ++i;
                continue;
            }
        } else if (isPassThrough(l) && l.Opacity() == 255) {
            // A pass-through set at full opacity is no set at all: its
            // members are merged one by one (its end marker comes here too).
            ++i;
            continue;
        }
        if (c > 0) {
            i = clipGroup(X, i, c, opaque, scratchFree, extra, memberExtra);
            continue;
        }
        switch (l.FLayerType) {
        case ltRaster:
        case ltText:
            if (opaque)
                bltOnto(X, i, extra);
            else
                mixOnto(X, i, extra);
            break;
        case ltSetBegin: {
            const int32_t e = endOf(i);
            if (e < 0) break;
            if (scratchFree) {
                const bool ok = legacy ? composeSetLegacy(i, M, true)
                                       : composeSet(i, M, true, isPassThrough(l) ? &X : nullptr);
                if (ok) imageOnto(X, M, l, opaque, extra);
                clearBox(M);
            } else if (!isPassThrough(l)) {
                // Composed into its begin marker when the enclosing set was prepared.
                mixOnto(X, i, extra);
            } else {
                passThroughInPlace(X, i, e);
            }
            i = e;
            break;
        }
        default:
            break;
        }
        i += c + 1;
    }
}

int32_t CMergeWalk::clipGroup(TMTC& X, int32_t i, int32_t c, bool opaque, bool scratchFree, uint32_t extra,
                              uint32_t memberExtra) {
    CLayerData& base = layer(i);
    const bool baseIsSet = base.FLayerType == ltSetBegin;
    const int32_t baseEnd = baseIsSet ? endOf(i) : i;
    if (baseEnd < 0) return i + 1;
    const int32_t first = baseEnd + 1, last = std::min(baseEnd + c, LM.getMaxIndex());

    // Sets among the members go into their begin markers first. Inside a set
    // the set's preparation has done it already, and the set scratch is busy.
    if (scratchFree) {
        for (int32_t j = first; j <= last && !stopped();) {
            CLayerData& m = layer(j);
            if (m.FLayerType != ltSetBegin) {
                ++j;
                continue;
            }
            const int32_t e = endOf(j);
            if (e < 0) break;
            if (isShown(m) && !isPassThrough(m)) {
                compose(j, M, true);
                writeIntoMarker(m, M);
                clearBox(M);
            }
            j = e + 1;
        }
    }

    if (baseIsSet && scratchFree) {
        compose(i, M, true);
        M.bltEx(S, B.pos(), B, 255);
        clearBox(M);
    } else {
        copyInto(S, i);
    }

    for (int32_t j = first; j <= last && !stopped();) {
        CLayerData& m = layer(j);
        if (m.FLayerType == ltSetBegin) {
            const int32_t e = endOf(j);
            if (e < 0) break;
            if (legacy && isPassThrough(m)) break;
            if (isShown(m)) m.bltToEx(S, L, B.pos(), srcBox(m), ver, memberExtra);
            j = e + 1;
            continue;
        }
        if (isShown(m) && (m.FLayerType == ltRaster || m.FLayerType == ltText)) bltOnto(S, j, memberExtra);
        ++j;
    }

    imageOnto(X, S, base, opaque, extra);
    clearBox(S);
    return baseEnd + c + 1;
}

void CMergeWalk::prepareSets(int32_t from, int32_t to) {
    for (int32_t j = from; j < to && !stopped();) {
        CLayerData& m = layer(j);
        if (m.FLayerType != ltSetBegin) {
            ++j;
            continue;
        }
        const int32_t e = endOf(j);
        if (e < 0) {
            ++j;
            continue;
        }
        if (!isShown(m)) {
            j = e + 1;
        } else if (isPassThrough(m)) {
            ++j; // its own sets still need composing
        } else {
            compose(j, M, true);
            writeIntoMarker(m, M);
            clearBox(M);
            j = e + 1;
        }
    }
}

bool CMergeWalk::composeSet(int32_t s, TMTC& dst, bool prepare, const TMTC* parent) {
    const CLayerData* l = LM.getLayer(s);
    if (!l || l->FLayerType != ltSetBegin) return false;
    const int32_t e = endOf(s);
    if (e < 0) return false;
    if (prepare) prepareSets(s + 1, e);
    // A pass-through set starts from what lies below it.
    if (parent) parent->bltEx(dst, B.pos(), B, 255);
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
    CLayerData& begin = layer(p);
    CLayerData& end = layer(e);
    writeIntoMarker(begin, X); // what lies below
    composeSet(p, X, false, nullptr);
    writeIntoMarker(end, X); // the set's result
    clearBox(X);
    if (const CBlockVMTC* below = begin.getMipmapImage(L))
        ::bltTo(*below, X, B.pos(), srcBox(begin), 255, true);
    // The pass-through kernel fades from what lay below to the result.
    end.mixToEx(X, L, B.pos(), srcBox(end), ver, 255);
}

void CMergeWalk::flowLast(TMTC& T, const SPixelOp& put) {
    flowImage().bltPartEx2(T, B.pos(), flowSrcBox(), 255, put);
}

// The level's merged image and the box clipped to it; false when empty.
bool mergeTarget(const TPaper& paper, int32_t& level, const sBox* box, TTC*& T, sBox& B) {
    level = clampInt(level, 0, MERGED_IMAGE_LEVEL_COUNT - 1);
    T = paper.FMergedImageList[size_t(level)].get();
    if (!T || !T->isEnable()) return false;
    B = box ? *box : boxFromSize(T->FPSZ());
    return clipBoxToSize(B, T->FPSZ());
}

} // namespace

// ======================================================================
// The merge routines

void TPaper::mergeLayers(int32_t AImageIndex, const sBox* AUpdateBox) {
    int32_t level = AImageIndex;
    TTC* T;
    sBox B;
    if (!mergeTarget(*this, level, AUpdateBox, T, B)) return;
    fillCanvasColor(*T, B);
    CMergeWalk w(*this, level, B, false);
    w.walk(*T, 0, getLayerCount(), bVisCanvasCol, true);
    if (FMergeFlowImageLast && !FStopMergeFlag.load())
        w.flowLast(*T, useFlowImageWithTextSelect() ? SPixelOp{mergeStd} : getLayerParam(LM_STD)->fnPutA);
}

void TPaper::mergeLayersLegacy(int32_t AImageIndex, const sBox* AUpdateBox) {
    if (FStopMergeFlag.load()) return;
    int32_t level = AImageIndex;
    TTC* T;
    sBox B;
    if (!mergeTarget(*this, level, AUpdateBox, T, B)) return;
    fillCanvasColor(*T, B);
    CMergeWalk w(*this, level, B, true);
    w.walk(*T, 0, getLayerCount(), bVisCanvasCol, true);
    if (FMergeFlowImageLast && !FStopMergeFlag.load()) w.flowLast(*T, getLayerParam(LM_STD)->fnPutA);
}

bool TPaper::mergeLayerSet(int32_t s, TMTC& M, bool prepare, const sBox& box, int32_t level,
                           const TMTC* parent) {
    const int32_t l = clampInt(level, 0, MERGED_IMAGE_LEVEL_COUNT - 1);
    CMergeWalk w(*this, l, box, false);
    return w.composeSet(s, M, prepare, parent);
}

bool TPaper::mergeLayerSetLegacy(int32_t s, TMTC& M, bool prepare, const sBox& box, int32_t level) {
    const int32_t l = clampInt(level, 0, MERGED_IMAGE_LEVEL_COUNT - 1);
    CMergeWalk w(*this, l, box, true);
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

namespace {

// The merged colour of one paper point of level 0, by the same walk as the
// merge with the kernels of the mode table applied to single colours. It
// calls a kernel exactly where the merge would, so that the two agree to the
// byte. Dissolved layers are taken as not dissolved.
class CColourWalk {
public:
    CColourWalk(const TPaper& paper, const sPos& p) : P(paper), LM(*paper.layerMngr), p(p) {}

    void walk(sBGRA& res, int32_t from, int32_t to, bool opaque) const {
        int32_t i = from;
        while (i < to) {
            const CLayerData& l = *LM.getLayer(i);
            const int32_t c = LM.countClipMember(i);
            if (!isShown(l)) {
                if (l.FLayerType == ltSetBegin) i = std::max(i, endOf(i));
                i += c + 1;
                continue;
            }
            if (isPassThrough(l) && l.Opacity() == 255) {
                ++i;
                continue;
            }
            sBGRA col;
            bool has = false;
            int32_t next = i;
            if (l.FLayerType == ltSetBegin) {
                const int32_t e = endOf(i);
                if (e < 0) {
                    i += c + 1;
                    continue;
                }
                col.all = isPassThrough(l) ? res.all : MERGED_IMAGE_CLEAR;
                walk(col, i + 1, e, false);
                has = true;
                next = e;
            } else if (l.FLayerType == ltRaster || l.FLayerType == ltText) {
                has = c > 0 ? baseColour(i, col) : layerColour(i, col);
            }
            if (has && c > 0) clipMembers(col, next + 1, next + c);
            if (has) put(res, col, l, opaque);
            i = next + c + 1;
        }
    }

private:
    int32_t endOf(int32_t begin) const {
        const int32_t e = LM.getPairIndex(begin);
        return e > begin ? e : -1;
    }
    bool usesFlow(int32_t i) const {
        return i == P.FFlowImage->m_layerIdx && P.FUseFlowImage && !P.FMergeFlowImageLast;
    }
    static bool imagePixel(const TMTC* img, int32_t x, int32_t y, sBGRA& col) {
        if (!img || !img->isEnable() || !isInsideSize(x, y, img->m_dwWidth, img->m_dwHeight)) return false;
        col.all = img->getColor(x, y);
        return true;
    }

    // The colour layer i lays on the result, false where it lays nothing.
    bool layerColour(int32_t i, sBGRA& col) const {
        const CLayerData& l = *LM.getLayer(i);
        if (usesFlow(i)) {
            const TFlowImage& f = *P.FFlowImage;
            return imagePixel(f.m_image, p.x + f.GetMipmapOriginX(0), p.y + f.GetMipmapOriginY(0), col);
        }
        const int32_t x = p.x + l.GetMipmapOriginX(0), y = p.y + l.GetMipmapOriginY(0);
        if (l.FLayerType == ltText) return imagePixel(l.getTextImage(0), x, y, col);
        if (P.isMoveLayerSelectArea() && P.CanDragMove(i)) {
            col.all = P.FSelectSplitter->GetColor(l, p.x, p.y, 0);
            return true;
        }
        const CBlockVMTC* img = l.imageTC;
        if (!img || !isInsideSize(x, y, img->imageSize.x, img->imageSize.y)) return false;
        const SBlockPack* pack = img->blockOfPixel(x, y);
        if (!pack) return false;
        col.all = img->getColor(x, y);
        // An untouched tile with an invisible background lays nothing.
        return pack->commit || pack->bgCol.A > 0;
    }

    // A clipping base as copied into the scratch image: exactly its pixels,
    // the clear value where it has none.
    bool baseColour(int32_t i, sBGRA& col) const {
        if (!layerColour(i, col)) {
            const CLayerData& l = *LM.getLayer(i);
            const int32_t x = p.x + l.GetMipmapOriginX(0), y = p.y + l.GetMipmapOriginY(0);
            const CBlockVMTC* img = l.imageTC;
            if (!usesFlow(i) && l.FLayerType == ltRaster && img &&
                isInsideSize(x, y, img->imageSize.x, img->imageSize.y))
                col.all = img->getColor(x, y);
            else
                col.all = MERGED_IMAGE_CLEAR;
        }
        return true;
    }

    void clipMembers(sBGRA& base, int32_t first, int32_t last) const {
        for (int32_t j = first; j <= last && j < LM.Count();) {
            const CLayerData& m = *LM.getLayer(j);
            if (m.FLayerType == ltSetBegin) {
                const int32_t e = endOf(j);
                if (e < 0) break;
                if (isShown(m)) {
                    sBGRA col;
                    col.all = MERGED_IMAGE_CLEAR;
                    walk(col, j + 1, e, false);
                    put(base, col, m, true);
                }
                j = e + 1;
                continue;
            }
            sBGRA col;
            if (isShown(m) && (m.FLayerType == ltRaster || m.FLayerType == ltText) && layerColour(j, col))
                put(base, col, m, true);
            ++j;
        }
    }

    // col over res with l's kernel: onto an opaque result the blend kernel
    // at the opacity scaled by the colour's alpha; onto a result with alpha
    // the mix kernel, the pass-through mix taking the opacity alone.
    static void put(sBGRA& res, sBGRA col, const CLayerData& l, bool opaque) {
        const SLayerParam* row = getLayerParam(l.FLayerMode);
        if (!row) return;
        if (opaque) {
            row->fnBlt(&res, col.all, mul255(col.A, l.Opacity()));
        } else if (isPassThrough(l)) {
            row->fnMix(&res, col.all, l.Opacity());
        } else {
            row->fnMix(&res, col.all, mul255(col.A, l.Opacity()));
        }
    }

    const TPaper& P;
    const CLayerMngr& LM;
    const sPos p;
};

} // namespace

uint32_t TPaper::GetMergedColor(const sPos& APos) const {
    sBGRA res;
    res.all = bVisCanvasCol ? (m_canvascolor | 0xFF000000u) : MERGED_IMAGE_CLEAR;
    CColourWalk(*this, APos).walk(res, 0, getLayerCount(), bVisCanvasCol);
    return res.all;
}
