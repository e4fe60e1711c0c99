/*
 * Copies a paper's rulers and text-layer pixels, and later hands those copies back. Rulers are
 * matched by their place in the list as well as by identifier, text layers by identifier alone, so
 * layers may have changed order in between. Restoring moves the kept images out, so one kept
 * object serves one restore. A copy that fails throws, while a mismatch on restore only makes the
 * result false.
 */
#include "document/quarterTurnUndo.h"

#include <new>

#include "document/Layer.h"
#include "document/Paper.h"
#include "rulers/rulerMngr.h"

namespace {

std::unique_ptr<CBlockVMTC> copyImage(const CBlockVMTC& src) {
    auto img = std::make_unique<CBlockVMTC>(src);
    if (!img->isEnable()) throw std::bad_alloc();
    return img;
}

std::unique_ptr<TRulerData> copyRuler(const TRulerData& src) {
    std::unique_ptr<TRulerData> r = src.clone();
    if (!r) throw std::bad_alloc();
    return r;
}

} // namespace

// Every entry of src must hold its ruler or image, since each is dereferenced to copy it.
SQuarterTurnKept::SQuarterTurnKept(const SQuarterTurnKept& src) : activeRuler(src.activeRuler) {
    for (const auto& r : src.rulers) rulers.push_back(copyRuler(*r));
    for (const SText& t : src.texts) texts.push_back({t.layerID, copyImage(*t.image)});
}

uint64_t SQuarterTurnKept::calcMemSize() const {
    uint64_t s = 0;
    for (const SText& t : texts) s += t.image->getImageDataBytes();
    return s;
}

std::unique_ptr<SQuarterTurnKept> keepBeforeQuarterTurn(const TPaper& P) {
    auto k = std::make_unique<SQuarterTurnKept>();
    if (const TRulerMngr* rm = P.rulers()) {
        k->activeRuler = rm->activeIndex();
        for (int32_t i = 0; i < rm->Count(); ++i) k->rulers.push_back(copyRuler(*rm->getRulerData(i)));
    }
    for (int32_t i = 0; i < P.getLayerCount(); ++i) {
        const CLayerData* l = P.getLayerData(i);
        // copyImage throws for an image that is not enabled, so such layers are skipped rather
        // than failing the whole keep.
        if (l->isTextLayer() && l->imageTC && l->imageTC->isEnable())
            k->texts.push_back({l->uniqueID, copyImage(*l->imageTC)});
    }
    return k;
}

bool restoreAfterQuarterTurn(TPaper& P, SQuarterTurnKept& kept) {
    bool ok = true;
    if (TRulerMngr* rm = P.rulers()) {
        const int32_t n = int32_t(kept.rulers.size());
        ok = rm->Count() == n;
        for (int32_t i = 0; ok && i < n; ++i) {
            const TRulerData* now = rm->getRulerData(i);
            if (!now || !kept.rulers[size_t(i)] || now->uniqueID() != kept.rulers[size_t(i)]->uniqueID()) {
                ok = false;
                break;
            }
            rm->setData(i, kept.rulers[size_t(i)]);
        }
        // The index refers to a place in the list, so it is set only once every place has matched.
        // After a mismatch the rulers already put back stay, and the text layers are still tried.
        if (ok) rm->setActiveIndex(kept.activeRuler);
    }
    for (SQuarterTurnKept::SText& t : kept.texts) {
        int32_t at = -1;
        for (int32_t i = 0; i < P.getLayerCount() && at < 0; ++i)
            if (P.getLayerData(i)->uniqueID == t.layerID) at = i;
        // The kept image may be larger than the paper (a canvas resize keeps
        // what lies outside) while the turn left the layer paper-sized: it
        // goes back whatever size the layer has now.
        CLayerData* l = P.getLayerData(at);
        if (!l || !l->isTextLayer() || !l->imageTC || !t.image) {
            ok = false;
            continue;
        }
        l->replaceImage(std::move(t.image));
        l->updateMipmapCaches();
        P.updatePreview(at);
    }
    return ok;
}
