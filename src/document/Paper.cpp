// TPaper: creation and destruction, paper size and colour, layer accessors,
// caption, memory estimate, error handlers, and holding the merge thread.
#include "document/Paper.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <new>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/SelectMng.h"
#include "document/mask2.h"
#include "document/mergeBelowCache.h"
#include "document/undoHandlers.h"
#include "document/undoUty.h"
#include "events/evntMngr.h"
#include "image/TrueCnvs.h"
#include "image/dibSection.h"
#include "image/fillMappedImage.h"
#include "image/sharedRowImage.h"
#include "image/vtcComposite.h"
#include "paint/Stroke.h"
#include "paint/gradate.h"
#include "paint/strkmngr.h"
#include "paint/strkmngr4.h"
#include "platform/Sync.h"
#include "platform/UiServices.h"
#include "rulers/rulerMngr.h"
#include "text/fontTextEditor.h"

// Builds, sizes and tears down the parts of a document, passes layer requests on to the layer
// list, and keeps the merge thread out while the user-interface thread works. The constructor
// makes the images empty; changePaperSize gives the merged levels and scratch bands their sizes,
// so it has to run before there is anything to merge into. Layer methods turn an index into a
// layer through getLayerData and test the result for null where the index comes from a caller. The
// two threads meet in an atomic hold count, an atomic stop flag and an event that is set while the
// merge thread is idle. TMergeStopGuard raises the first two and waits for the third;
// beginMergeWork and endMergeWork are the other side of that exchange.
static_assert(PAPER_GROUP_LEVEL_MAX == LAYER_GROUP_LEVEL_MAX);

// ======================================================================
// The host

namespace {

// The function-local static is built on the first call, so a document made early in start-up does
// not depend on the order in which static objects are initialised.
DefaultPaperHost& defaultPaperHost() {
    static DefaultPaperHost host;
    return host;
}

// Not owned, and null selects the default host. Whoever installs a host keeps it alive until
// another one replaces it.
IPaperHost* g_paperHost = nullptr;

// Makes one owned object, or reports to the debugger and leaves it absent:
// a document without a recorder or a ruler list still opens.
template <class T, class Make> std::unique_ptr<T> makeOrReport(const char* failText, Make&& make) {
    // Only exceptions derived from std::exception (std::bad_alloc among them) turn into a null
    // pointer; anything else passes through to the caller. Users of a part made this way must test
    // it for null.
    try {
        return make();
    } catch (const std::exception&) {
        OutputDebugStringW(failText);
        return nullptr;
    }
}

} // namespace

IPaperHost& paperHost() {
    return g_paperHost ? *g_paperHost : defaultPaperHost();
}

// Hands back the raw previous pointer, which may be null, so a caller can restore the earlier
// state exactly by passing the result in again.
IPaperHost* setPaperHost(IPaperHost* host) {
    IPaperHost* prev = g_paperHost;
    g_paperHost = host;
    return prev;
}

uint64_t paperUsedMemory(const sSize& paperSize, uint64_t layerBytes, uint64_t maskBytes,
                         uint64_t undoBytes) {
    // Negative sides count as 0 before they are widened; cast directly, a side of -1 would become
    // a huge unsigned number.
    const uint64_t w = uint64_t(std::max(paperSize.x, 0)), h = uint64_t(std::max(paperSize.y, 0));
    // For 1000 x 1000 pixels m is 17,000,000 and m / 3 adds 5,666,666, so the images count
    // 22,666,666 bytes. The third stands for the quarter, sixteenth and so on that the halved
    // levels add.
    const uint64_t m = w * h * 17;
    return m + m / 3 + layerBytes + maskBytes + undoBytes;
}

// ======================================================================
// Life cycle

TPaper::TPaper(TDrawWindow* dw, int32_t documentNumber) {
    IPaperHost& host = paperHost();
    maxPaintLevel = PAINT_LEVEL_Qs2;
    actPaintLevel = PAINT_LEVEL_Qs2;
    m_ownerDW = dw;
    IToolPalette* palette = host.toolPalette();
    // Without a tool palette the gradient starts with no colour group. It has to exist before
    // dispatchGradType, which has nothing to set the type on otherwise.
    m_grad = std::make_unique<CGradation>(palette ? palette->SelectColorSlotGroupRef() : nullptr);
    dispatchGradType();

    m_vram = std::make_unique<TTC>(true);
    m_preview = std::make_unique<TMTC>();
    for (auto& level : FMergedImageList) level = std::make_unique<TSharedRowTC>(MERGED_IMAGE_CLEAR);
    FFlowImage = std::make_unique<TFlowImage>(this);
    // The merge's band scratch images read clear until a merge writes into
    // them: the clipping and set images are touched only by documents that
    // have clipping or sets, and a large paper's bands cost tens of
    // megabytes that a document without them would hold for nothing.
    for (auto& level : FTmpClippingImageList) level = std::make_unique<TFillMappedTC>();
    // A plain alias into the list, so it must follow whatever element 0 is and be cleared when
    // that element is freed.
    FTmpClippingImage = FTmpClippingImageList[0].get();
    for (auto& level : FTmpMergeImageList) level = std::make_unique<TFillMappedTC>();
    for (auto& level : FTmpTargetImageList) level = std::make_unique<TFillMappedTC>();

    // The images are still empty, so the first merge finds nothing to do.
    setLayerBindVersion(kLayerBindVersionCurrent);

    // Document 3 gets "QS_ThreadUpdate3". The number keeps the documents' events apart, since two
    // named events with one name would be the same event.
    FThreadUpdateEventName = std::string(kThreadUpdateEventName) + std::to_string(documentNumber);
    // Manual reset and set: no merge thread runs yet.
    FThreadUpdateEvent = createNamedEvent(FThreadUpdateEventName, true, true);

    // Made directly and not through makeOrReport: without a layer list there is no document, so a
    // failure leaves the constructor as an exception. It must also come before makeUndoMngr, which
    // passes the list on and frees the layers' own histories in it.
    layerMngr = std::make_unique<CLayerMngr>(LAYER_LIST_DEFAULT_CAPACITY);
    maskMngr = makeOrReport<CMaskMngr>("failed to create maskMngr!", [&] {
        return std::make_unique<CMaskMngr>(this, m_paperSize, MASK_LIST_DEFAULT_CAPACITY);
    });
    const int32_t undoMax = host.undoMax();
    makeUndoMngr();
    eventMngr = makeOrReport<CEventMngr>("failed to create eventMngr!", [&] {
        auto m = std::make_unique<CEventMngr>(this, 0x10000u, 0x100000u);
        // The recorder's two counts follow the undo depth: a depth of 50 gives 84. The lower bound
        // of 8 only takes effect for a depth below -26.
        const int32_t n = std::max(undoMax + 34, 8);
        m->startRecording(host.mainStroke(), host.mainToneMngr(), n, n);
        return m;
    });
    FRulerMngr = makeOrReport<TRulerMngr>("failed to create FPersMngr!",
                                          [] { return std::make_unique<TRulerMngr>(); });
}

// When the manager cannot be made, undoMngrEx stays null and the layers' own histories are left as
// they are; calcUndoMemSize then counts those instead.
void TPaper::makeUndoMngr() {
    const int32_t undoMax = paperHost().undoMax();
    undoMngrEx = makeOrReport<CUndoMngrEx>("failed to create undoMngrEx!", [&] {
        return std::make_unique<CUndoMngrEx>(this, layerMngr.get(), undoMax, undoMax, 32);
    });
    // The document's history replaces the layers' own ones.
    if (undoMngrEx) {
        // The handlers go in before anything can push or step, and the layers' own histories are
        // freed only once the replacement exists.
        undoMngrEx->setHandlers(&paperUndoHandlers());
        layerMngr->freeUndoMngrAll();
    }
}

TPaper::~TPaper() {
    m_ready = false;
    // The listener is told first, while every part of the document still exists and isReady
    // already answers false.
    DoChangeReadyState(false);
    m_grad.reset();
    m_vram.reset();
    m_preview.reset();
    // From here on beginMergeWork refuses and waitForMergeIdle returns at once. Nothing below
    // waits for the merge thread, so it must have ended before the document is destroyed.
    FThreadUpdateEvent.reset();
    for (auto& level : FTmpClippingImageList) level.reset();
    FTmpClippingImage = nullptr;
    for (auto& level : FMergedImageList) level.reset();
    FFlowImage.reset();
    for (auto& level : FTmpMergeImageList) level.reset();
    for (auto& level : FTmpTargetImageList) level.reset();
    FSelectedLayerIndexList.clear();
    FTemporaryOpacityList.clear();
    m_select.reset();
    // Undo entries may hold layers and masks: they go before the lists.
    undoMngrEx.reset();
    maskMngr.reset();
    layerMngr.reset();
    eventMngr.reset();
    FRulerMngr.reset();
    FFreeTransformer.reset();
    FSelectSplitter.reset();
}

void TPaper::DoChangeReadyState(bool AValue) {
    if (FOnChangeReadyState) FOnChangeReadyState(*this, AValue);
}

// ======================================================================
// Paper

void TPaper::changePaperSize(TFlowImage* flow, int32_t w, int32_t h) {
    // Taken before the first size changes, because the merge thread writes into the levels and
    // scratch images that are resized below.
    TMergeStopGuard hold(*this);
    m_paperSize = {w, h};
    if (layerMngr) layerMngr->setPaperSize(w, h);
    if (maskMngr) {
        maskMngr->setPaperSize(m_paperSize);
        maskMngr->updatePreviewAll();
    }
    if (m_select) m_select->Resize(w, h);
    if (flow) flow->changeSize(false);
    if (IToolPalette* palette = paperHost().toolPalette()) palette->UpdateMaskView();

    // A paper of 1001 x 700 gives levels of 1001 x 700, 501 x 350, 251 x 175, 126 x 88 and 63 x
    // 44. The scratch images have the same widths but heights of 256, 256, 175, 88 and 44, the
    // band limit cutting only the first two.
    int32_t lw = w, lh = h;
    for (int32_t l = 0; l < MERGED_IMAGE_LEVEL_COUNT; ++l) {
        TSharedRowTC* merged = FMergedImageList[size_t(l)].get();
        if (merged->Resize(lw, lh)) merged->PixelFill(MERGED_IMAGE_CLEAR);
        // The scratch images serve one band of a merge at a time.
        const int32_t cw = lw, ch = std::min(lh, MERGED_IMAGE_BAND);
        for (TMTC* img : {FTmpClippingImageList[size_t(l)].get(), FTmpMergeImageList[size_t(l)].get(),
                          FTmpTargetImageList[size_t(l)].get()}) {
            // The cast relies on the constructor having put a TFillMappedTC into all three scratch
            // lists. Another image class there would make it undefined behaviour, with no error
            // from the compiler.
            if (img->Resize(cw, ch)) static_cast<TFillMappedTC*>(img)->resetAll(MERGED_IMAGE_CLEAR);
        }
        // Rounding up keeps the last column of an odd width (5 becomes 3) and stops a side of 1
        // from shrinking to 0.
        lw = (lw + 1) / 2;
        lh = (lh + 1) / 2;
    }
    FTmpClippingImage = FTmpClippingImageList[0].get();
}

void TPaper::setLastUpdateRect(const sRect& r) {
    FLastUpdateRect = r;
    // intersectRect cuts the stored rectangle in place; one that misses the paper entirely is
    // replaced by the empty rectangle, so no coordinates outside the paper remain.
    if (!intersectRect(FLastUpdateRect, paperRect())) FLastUpdateRect = {0, 0, 0, 0};
}

std::string TPaper::GetCaption() const {
    std::string name = m_filename;
    if (!paperHost().titleFullpath()) {
        // Only the forward slash separates folders: "a/b/pic" becomes "pic", and a name without a
        // slash stays whole.
        const size_t slash = name.find_last_of('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
    }
    if (m_paperMode != PM_NETWORK) return name;
    // "%s( %s )" with the prefix, which ends in a blank.
    const std::string prefix = std::string(kPaperNetworkCaption) + " ";
    // Two blanks stand before the closing bracket, one from the prefix and one from the format.
    return name + "( " + prefix + " )";
}

// ======================================================================
// Layers

int32_t TPaper::ActiveLayer() const {
    // This and the accessors below use layerMngr without a test: the constructor either made it or
    // threw.
    return layerMngr->ActiveIndex();
}

int32_t TPaper::MaxLayerIndex() const {
    return layerMngr->getMaxIndex();
}

int32_t TPaper::getLayerCount() const {
    return layerMngr->Count();
}

CLayerData* TPaper::getLayerData(int32_t idx) const {
    return layerMngr->getLayer(idx);
}

CLayerData* TPaper::getActiveLayerData() const {
    return layerMngr->getActiveLayer();
}

int32_t TPaper::getListviewableLayerCount() const {
    return layerMngr->getListviewableLayerCount();
}

int32_t TPaper::ListviewIndex2LayerIndex(int32_t AListIndex) const {
    return layerMngr->ListviewIndex2LayerIndex(AListIndex);
}

int32_t TPaper::LayerIndex2ListviewIndex(int32_t ALayerIndex) const {
    return layerMngr->LayerIndex2ListviewIndex(ALayerIndex);
}

bool TPaper::isParentLayersetVisible(int32_t AIndex) const {
    return layerMngr->isParentLayersetVisible(AIndex);
}

bool TPaper::DeleteLayer(int32_t index) {
    return layerMngr->deleteLayer(index);
}

void TPaper::updatePreviewAll() {
    layerMngr->updatePreviewAll();
}

int32_t TPaper::getClippingLayerCount(int32_t idx) const {
    return layerMngr->countClipMember(idx);
}

bool TPaper::isClippedLayer(int32_t idx) const {
    return layerMngr->isClippedLayer(idx);
}

bool TPaper::isClippingGroup(int32_t idx) const {
    return layerMngr->isClippingGroup(idx);
}

void TPaper::ClearFlowAlpha() {
    FFlowImage->clearAlpha();
}

TLayerSheetColorInfo TPaper::GetParentLayersetSheetColorInfo(int32_t AIndex) const {
    TLayerSheetColorInfo info;
    if (layerMngr->chkIndex(AIndex)) layerMngr->GetParentLayersetSheetColorInfo(AIndex, info);
    return info;
}

// A set runs from its begin marker up to its end marker at the higher index, and both markers
// count as inside. With the pair at 3 and 7 the indices 3 to 7 answer true and 8 answers false; an
// end marker whose pair index is negative contains nothing.
bool TPaper::isInsideActiveLayerset(int32_t AIndex) const {
    if (!layerMngr->chkIndex(AIndex)) return false;
    const int32_t active = ActiveLayer();
    const CLayerData* a = getLayerData(active);
    if (!a || a->FLayerType != ltSetEnd) return false;
    const int32_t begin = layerMngr->getPairIndex(active);
    return begin >= 0 && begin <= AIndex && AIndex <= active;
}

// Width and height are taken separately, so the result need not be the size of any one layer: 800
// x 200 and 300 x 600 give 800 x 600. Layers without an image are passed over, and if none has one
// the answer is still true, with 0 x 0.
bool TPaper::getMaxSize(sSize* size) const {
    if (!size || getLayerCount() == 0) return false;
    *size = {0, 0};
    for (int32_t i = 0; i < getLayerCount(); ++i) {
        const CLayerData* l = getLayerData(i);
        if (!l || !l->imageTC) continue;
        size->x = std::max(size->x, l->imageTC->imageSize.x);
        size->y = std::max(size->y, l->imageTC->imageSize.y);
    }
    return true;
}

namespace {

// The group level a layer inserted at idx takes.
int32_t groupLevelForInsert(const CLayerMngr& lm, int32_t idx) {
    if (idx <= 0) return 0;
    const CLayerData* below = lm.getLayer(idx - 1);
    // An index past the end has no layer directly below it: with four layers and idx 10, slot 9 is
    // empty and the level of layer 3 is used.
    if (!below) below = lm.getLayer(lm.getMaxIndex());
    return below ? below->groupLevel : 0;
}

} // namespace

int32_t TPaper::CreateLayer(int32_t idx, int32_t w, int32_t h, TLayerMode lm, int32_t trans, bool vis) {
    // Read before the insertion: for an idx beyond the list the top layer would afterwards be the
    // new layer itself, and the level would be copied from it to itself.
    const int32_t level = groupLevelForInsert(*layerMngr, idx);
    // The opacity is limited before it is narrowed to a byte; 300 becomes 255 where a bare cast
    // would give 44.
    const int32_t r =
        layerMngr->insertLayer(idx, w, h, lm, isPaintLevelQs1(), uint8_t(clampInt(trans, 0, 255)), vis);
    if (r < 0) return r;
    // The level and the old mask rule go to r, the index the list reports, and not to the
    // requested idx, which may lie beyond the list.
    getLayerData(r)->setGroupLevel(level);
    chkOldMaskMode(r, lm);
    return r;
}

int32_t TPaper::CreateLayer(int32_t idx, TLayerMode lm, int32_t trans, bool vis) {
    return CreateLayer(idx, m_paperSize.x, m_paperSize.y, lm, trans, vis);
}

int32_t TPaper::CreateLayer(int32_t AIndex, int32_t AWidth, int32_t AHeight, TLayerMode AMode,
                            eLayerType AType, int32_t ATrans, bool AVisible) {
    const int32_t level = groupLevelForInsert(*layerMngr, AIndex);
    const int32_t r = layerMngr->insertLayer(AIndex, AWidth, AHeight, AMode, AType, false,
                                             uint8_t(clampInt(ATrans, 0, 255)), AVisible);
    if (r < 0) return r;
    getLayerData(r)->setGroupLevel(level);
    chkOldMaskMode(r, AMode);
    return r;
}

// The list takes the destination first, the reverse of this method's order. The caption is copied
// only after the layer copy succeeded.
bool TPaper::CopyLayer(int32_t src, int32_t dst) {
    return layerMngr->copyLayer(dst, src) && layerMngr->copyCaption(dst, src);
}

bool TPaper::ClearLayer(int32_t index, const sBox& box) {
    CLayerData* l = getLayerData(index);
    return l && l->imageTC && l->imageTC->clearImage(box, l->FLayerMode);
}

bool TPaper::ResizePreview(int32_t index) {
    CLayerData* l = getLayerData(index);
    return l && l->resizePreview(getLayerPreviewMax(), getLayerPreviewMax());
}

// Only the low 8 bits of val are used.
void TPaper::fillLayerMask(int32_t idx, uint32_t val) {
    // Every level, so the reduced images agree with level 0.
    if (CLayerData* l = getLayerData(idx)) l->fillAlpha(uint8_t(val));
}

void TPaper::setOldMaskMode(int32_t idx, TLayerMode lm) {
    if (lm < LM_STD) fillLayerMask(idx, 255);
}

// The answer tells whether the document is at paint level 1, not whether anything was filled:
// setOldMaskMode makes the alpha opaque only for modes numbered below LM_STD.
bool TPaper::chkOldMaskMode(int32_t idx, TLayerMode lm) {
    if (!isPaintLevelQs1()) return false;
    setOldMaskMode(idx, lm);
    return true;
}

void TPaper::updatePreview(int32_t idx) {
    if (CLayerData* l = getLayerData(idx)) l->updatePreview();
}

void TPaper::EventEditUndoDisposeIndex(int32_t index) {
    if (CLayerData* l = getLayerData(index)) l->disposeUndo();
}

void TPaper::orgEventLayerVisibleFlip(int32_t index) {
    const CLayerData* target = getLayerData(index);
    if (target) {
        // Read once before the loop, which overwrites the target too. If layer 2 is visible it is
        // hidden and all others are shown; a second call then finds it hidden, shows it and hides
        // the others.
        const bool v = target->Visible();
        for (int32_t i = 0; i < getLayerCount(); ++i) getLayerData(i)->setVisible(i == index ? !v : v);
    }
    FLastUpdateRect = paperRect();
}

TLayerMode TPaper::getStrokeLM(const TStroke& Stroke) const {
    const CLayerData* l = getLayerData(Stroke.m_drawLayer);
    return l ? l->FLayerMode : LM_STD;
}

void TPaper::getLayerOfs(int32_t idx, sPos& pos) const {
    if (const CLayerData* l = getLayerData(idx)) pos = l->viewPos;
}

// The inverse of PaperPosToLayerPos. With viewPos (10, 20) layer point (15, 25) is paper point (5,
// 5). For an index without a layer pos is left as it came, and the caller gets no sign of it.
void TPaper::LayerPosToPaperPos(int32_t idx, sPos& pos) const {
    if (const CLayerData* l = getLayerData(idx)) offsetPos(pos, -l->viewPos.x, -l->viewPos.y);
}

void TPaper::PaperPosToLayerPos(int32_t idx, sPos& pos) const {
    if (const CLayerData* l = getLayerData(idx)) offsetPos(pos, l->viewPos.x, l->viewPos.y);
}

void TPaper::PaperPosToLayerPos(int32_t idx, float& x, float& y) const {
    if (const CLayerData* l = getLayerData(idx)) {
        x += float(l->viewPos.x);
        y += float(l->viewPos.y);
    }
}

bool TPaper::bltToLayer(int32_t idx, const TMTC& src, const sPos& dpos, const sBox& box, uint32_t Alpha) {
    CLayerData* l = getLayerData(idx);
    return l && l->bltFrom(src, dpos, box, Alpha);
}

bool TPaper::bltToLayer(int32_t idx, const TMTC& src, int32_t dx, int32_t dy, uint32_t Alpha) {
    return bltToLayer(idx, src, sPos{dx, dy}, boxFromSize(src.FPSZ()), Alpha);
}

bool TPaper::bltFromLayer(TMTC& dst, int32_t idx, const sPos& dpos, const sBox& box, uint32_t Alpha,
                          bool fast) const {
    const CLayerData* l = getLayerData(idx);
    return l && l->imageTC && ::bltTo(*l->imageTC, dst, dpos, box, Alpha, fast);
}

bool TPaper::bltFromLayer(TMTC& dst, int32_t idx, int32_t dx, int32_t dy, uint32_t Alpha, bool fast) const {
    const CLayerData* l = getLayerData(idx);
    return l && l->imageTC && ::bltTo(*l->imageTC, dst, dx, dy, Alpha, fast);
}

// One layer that can move along is enough; an empty selection answers false.
bool TPaper::CanDragMove(int32_t ADstIndex) const {
    for (int32_t s : FSelectedLayerIndexList)
        if (layerMngr->canMoveTogether(s, ADstIndex)) return true;
    return false;
}

bool TPaper::CopyActiveMask(TChannel& ADstChannel, int32_t AMipmapIndex, sBox* AMaskBox, int32_t ADX,
                            int32_t ADY, bool ADecommitBlockFill) const {
    CMaskData* m = maskMngr ? maskMngr->getActiveMask() : nullptr;
    const CBlockVCH* img = m && m->hasMask() ? m->getMipmapMask(AMipmapIndex) : nullptr;
    if (!img) return false;
    const TPoint saved = m->viewPos;
    // The mask is shifted for the length of the copy because getViewX and getViewY supply the
    // offset for the requested level. Each path below must reach the line that puts the saved
    // position back, or the mask would stay moved on the paper.
    m->viewPos = {saved.x + ADX, saved.y + ADY};
    bool r;
    if (AMaskBox) {
        // The target corner is saved before the box is moved into mask coordinates. With a view
        // offset of 15, a box at x 100 is read from mask column 115 and still written at column
        // 100.
        const sPos at = AMaskBox->pos();
        offsetPos(*AMaskBox, m->getViewX(AMipmapIndex), m->getViewY(AMipmapIndex));
        r = img->copyTo(ADstChannel, at, *AMaskBox, !ADecommitBlockFill);
    } else {
        r = img->copyTo(ADstChannel, 0, 0, !ADecommitBlockFill);
    }
    m->viewPos = saved;
    return r;
}

// ======================================================================
// Merged images, apart from the merge itself

TTC* TPaper::VRAM() const {
    // The picture shown is level 0 of the merged pyramid; the separate image m_vram is not what
    // this returns.
    return FMergedImageList[0].get();
}

TSharedRowTC* TPaper::mergedLevel(int32_t index) const {
    if (index < 0 || index >= MERGED_IMAGE_LEVEL_COUNT) return nullptr;
    return FMergedImageList[size_t(index)].get();
}

CMergeBelowCache& TPaper::mergeBelowCache() {
    // The levels of one merge are composed on several pool threads at once,
    // each asking for the store: it is made once and never replaced, or one
    // thread would put tiles into a store another has just swapped out.
    static std::mutex making;
    // The mutex is static and so shared by all documents, but it is held only while the pointer is
    // tested and filled. The reference stays good after the lock is released because
    // dropMergeBelowCache empties the store without freeing it.
    std::lock_guard<std::mutex> hold(making);
    if (!FMergeBelowCache) FMergeBelowCache = std::make_unique<CMergeBelowCache>();
    return *FMergeBelowCache;
}

void TPaper::dropMergeBelowCache() {
    // Empties the store and takes the memory back (a stroke's tiles can be
    // many); the store itself stays for the merges that hold it.
    if (FMergeBelowCache) FMergeBelowCache->dropAll();
}

TTC* TPaper::getMergedImageLevel(int32_t index) const {
    if (index < 0 || index >= MERGED_IMAGE_LEVEL_COUNT) return nullptr;
    return FMergedImageList[size_t(index)].get();
}

// Unlike mergedLevel, the three scratch getters limit the level instead of answering null, so
// level 7 yields the image of level 4.
TMTC* TPaper::mergeScratch(int32_t level) const {
    return FTmpMergeImageList[size_t(clampInt(level, 0, MERGED_IMAGE_LEVEL_COUNT - 1))].get();
}

TMTC* TPaper::clippingScratch(int32_t level) const {
    return FTmpClippingImageList[size_t(clampInt(level, 0, MERGED_IMAGE_LEVEL_COUNT - 1))].get();
}

TMTC* TPaper::targetScratch(int32_t level) const {
    return FTmpTargetImageList[size_t(clampInt(level, 0, MERGED_IMAGE_LEVEL_COUNT - 1))].get();
}

// A canvas of 0x0080FF is stored as 0xFF0080FF; a hidden canvas stores 0x00FFFFFF, white with
// alpha 0, which makePreviewImage later shows as a checkerboard or white.
void TPaper::fillCanvasColor(TMTC& tc, const sBox& box) const {
    // The canvas colour put at full opacity, then made opaque: one store.
    tc.fillBoxC(box, bVisCanvasCol ? ((m_canvascolor & 0x00FFFFFFu) | 0xFF000000u) : MERGED_IMAGE_CLEAR);
}

bool TPaper::switchVisCanvasColor(bool sw, bool bg, bool updt) {
    // Hiding the canvas shows transparency, which only means something over
    // a white canvas.
    if (m_canvascolor != 0xFFFFFFu) return false;
    // Tested before the hold is taken, so a call that changes nothing neither interrupts a running
    // merge nor restarts one.
    if (sw == bVisCanvasCol && bg == bVisBGPat) return false;
    TMergeStopGuard hold(*this);
    bVisCanvasCol = sw;
    bVisBGPat = bg;
    TWaitCursor wait;
    if (updt) makeMergedImage();
    // Must be set before the guard goes out of scope, since its destructor passes this rectangle
    // to the restart handler. That is how the picture gets merged again when updt is false.
    FLastUpdateRect = paperRect();
    return true;
}

bool TPaper::switchVisBGPattern(bool bg) {
    TWaitCursor wait;
    return switchVisCanvasColor(bVisCanvasCol, bg, true);
}

void TPaper::makePreviewImage(const sBox& box, bool) {
    if (!m_preview || !m_preview->isEnable()) return;
    // Level 0 is the fallback when no level is as wide as the preview.
    const TTC* src = FMergedImageList[0].get();
    // Searching from the smallest level up finds the smallest one that need not be enlarged, which
    // keeps the number of pixels read low. For a paper 1600 wide the widths are 1600, 800, 400,
    // 200 and 100, so a preview 180 wide is made from the level of 200.
    for (int32_t l = MERGED_IMAGE_LEVEL_COUNT - 1; l >= 0; --l) {
        const TTC* img = FMergedImageList[size_t(l)].get();
        if (img->isEnable() && img->m_dwWidth >= m_preview->m_dwWidth) {
            src = img;
            break;
        }
    }
    src->FilterSmallenPart(*m_preview, box.x, box.y, box.w, box.h);
    // With the canvas shown the merged pixels already lie on an opaque colour, so no transparency
    // is left to fill behind them.
    if (bVisCanvasCol) return;
    const sRect r = boxToRect(box);
    if (bVisBGPat)
        m_preview->mixInvCheckBoard(r, sPos{0, 0}, sSize{8, 8}, 0x00C8C8C8u, 0x00E0E0E0u);
    else
        m_preview->mixInvFill(r, 0x00FFFFFFu);
}

// Both parameters are ignored: every level is merged again, here on the calling thread, which is
// why the merge thread has to be held first.
void TPaper::UpdateVRAM(bool, bool) {
    TMergeStopGuard hold(*this);
    makeMergedImage();
}

// ======================================================================
// Holding the merge thread

void TPaper::setStopMergeFlag(bool value) {
    FStopMergeFlag.store(value);
    if (FFreeTransformer) FFreeTransformer->setStopMergeFlag(value);
}

void TPaper::setFreeTransformer(std::unique_ptr<IPaperTransformPreview> t) {
    FFreeTransformer = std::move(t);
    // A preview installed while a stop is being asked for takes over the raised flag, so its work
    // gives up like the merge does.
    if (FFreeTransformer) FFreeTransformer->setStopMergeFlag(FStopMergeFlag.load());
}

bool TPaper::beginMergeWork() {
    if (!FThreadUpdateEvent) return false;
    // If the hold were tested first, a guard could raise the count and still find the event set
    // just after that test, and the thread would then start working beside it. With the event
    // reset first, either this thread sees the hold or the guard sees it busy.
    FThreadUpdateEvent->ResetEvent();
    // Both are needed: a guard lowers the stop flag once the thread is idle and from then on only
    // the count keeps it out, while the flag can also be raised without a guard.
    if (FMergeHoldCount.load() > 0 || FStopMergeFlag.load()) {
        FThreadUpdateEvent->SetEvent();
        return false;
    }
    return true;
}

// Each true answer of beginMergeWork needs this call, also when the merge gave up or failed;
// otherwise waitForMergeIdle would go on waiting without end.
void TPaper::endMergeWork() {
    if (FThreadUpdateEvent) FThreadUpdateEvent->SetEvent();
}

void TPaper::waitForMergeIdle() {
    if (!FThreadUpdateEvent) return;
    // A message handled between two slices may itself take a guard and run this same wait inside
    // this one, so callers must not assume that the document is unchanged on return.
    for (;;) {
        const TWaitResult r = FThreadUpdateEvent->WaitFor(MERGE_WAIT_SLICE_MS);
        if (r != wrTimeout) return;
        // During playback the player drives the window; its messages wait.
        if (!(eventMngr && eventMngr->isPlaying())) ProcessMessages();
    }
}

TMergeStopGuard::TMergeStopGuard(TPaper& paper, bool restartAfter)
    : m_paper(paper), m_restartAfter(restartAfter) {
    // The count goes up first: from here on the merge thread starts no new
    // work, so once it is idle it stays idle.
    m_paper.FMergeHoldCount.fetch_add(1);
    // A guard taken while an outer one still waits (a message handled during
    // that wait) must wait too: the merge may still be running.
    if (m_paper.FMergeStopped) return;
    try {
        m_paper.setStopMergeFlag(true);
        m_paper.waitForMergeIdle();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the count has to be given back
        // here. The flag is lowered only when no other guard remains, as an outer one may still be
        // waiting on it.
        if (m_paper.FMergeHoldCount.fetch_sub(1) == 1) m_paper.setStopMergeFlag(false);
        throw;
    }
    // A guard taken by a message during the wait may have finished its own wait first. It has then
    // set this mark and lowered the flag already, and the mark outlives it because this guard
    // still counts.
    if (!m_paper.FMergeStopped) {
        m_paper.FMergeStopped = true;
        // The thread is idle and stays so while the hold lasts; merges of the
        // user-interface thread must not give up.
        m_paper.setStopMergeFlag(false);
    }
}

TMergeStopGuard::~TMergeStopGuard() {
    // fetch_sub answers the count before the decrement, so 1 means the last hold has ended. Only
    // that guard's restart choice matters; the value given to a nested guard has no effect.
    if (m_paper.FMergeHoldCount.fetch_sub(1) != 1) return;
    // Cleared before the handler is called, so that a guard taken from now on waits again for the
    // restarted thread.
    m_paper.FMergeStopped = false;
    // The count is already 0 here, so a thread started by the handler can begin at once. The
    // handler must not throw, because an exception leaving a destructor ends the program.
    if (m_restartAfter && m_paper.FOnRestartMerge) m_paper.FOnRestartMerge(m_paper, m_paper.FLastUpdateRect);
}

// ======================================================================
// Memory and failures

uint64_t TPaper::calcUndoMemSize() const {
    if (undoMngrEx) return undoMngrEx->getUsedMemSize();
    return layerMngr ? layerMngr->calcUndoMemSize() : 0;
}

// The total is more than Layer and undo together: the mask bytes and the estimate for the merged
// images are in it but are not reported separately.
uint64_t TPaper::UsedMemory(uint64_t& Layer, uint64_t& undo) const {
    Layer = layerMngr ? layerMngr->calcMemSize() : 0;
    undo = calcUndoMemSize();
    const uint64_t masks = maskMngr ? maskMngr->calcMemSize() : 0;
    const TTC* v = VRAM();
    return paperUsedMemory(v ? v->FPSZ() : sSize{0, 0}, Layer, masks, undo);
}

const char* paperFailureText(TPaperFailure failure) {
    switch (failure) {
    case pfOutOfMemory:
        return kPaperMemErrorText;
    case pfException:
        return kPaperStdErrorText;
    default:
        return nullptr;
    }
}

void TPaper::err_memHandler() {
    FLastFailure = pfOutOfMemory;
    // Removes the text of an earlier exception, which would otherwise be shown with this failure.
    // Emptying a string needs no new memory, which matters when memory has just run out.
    FLastFailureMessage.clear();
}

void TPaper::err_stdHandler(const char* what) {
    FLastFailure = pfException;
    // A null text is stored as empty, since a std::string cannot be assigned from a null pointer.
    FLastFailureMessage = what ? what : "";
}

void TPaper::clearFailure() {
    FLastFailure = pfNone;
    FLastFailureMessage.clear();
}
