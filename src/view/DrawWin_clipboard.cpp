// Pasting into the active layer and the drops of layers, masks and rulers
// dragged from another document's lists onto this window. Each inserts
// copies above the active item through one recorded operation, so that the
// source document is never touched and the recording replays the drop.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <algorithm>
#include <new>
#include <vector>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/layerEvents.h"
#include "document/mask2.h"
#include "image/channel.h"
#include "image/vch.h"
#include "image/vtc.h"
#include "platform/UiServices.h"
#include "platform/qt/Clipboard.h"
#include "rulers/rulerData.h"
#include "rulers/rulerMngr.h"
#include "view/DrawWin.h"

bool TDrawWindow::pasteStd() {
    if (!paper || !dragMoveObjectExecute()) return false;
    std::unique_ptr<TMTC> img = clipPasteImage(this);
    if (!img) {
        showWarning("ビットマップデータがクリップボードにありません");
        return false;
    }
    if (!paper->eventLayerPaste(getActiveFlow(), paper->ActiveLayer(), *img, nullptr, std::string(), true))
        return false;
    setModified(true);
    UpdateView(true);
    update();
    StartMergeThread(&paper->LastUpdateRect(), true);
    return true;
}

namespace {

// A copy of a raster or text layer of another document for this one: a
// raster layer grows to cover this paper from its position, a text layer
// takes this paper's size. nullptr when it cannot be made.
std::unique_ptr<CLayerData> copyLayerFor(const CLayerData& src, const sSize& paper) {
    std::unique_ptr<CLayerData> c = ::duplicateLayer(src);
    if (!c || !src.imageTC) return nullptr;
    const sSize have = src.imageTC->imageSize;
    sSize want = have;
    if (src.FLayerType == ltText) {
        want = paper;
    } else if (src.FLayerType == ltRaster) {
        want = {std::max(have.x, paper.x + src.viewPos.x), std::max(have.y, paper.y + src.viewPos.y)};
    }
    if (want == have) return c;
    std::unique_ptr<CLayerData> grown = c->createResizeLayer(want, TPoint{0, 0});
    if (!grown) return nullptr;
    grown->copyAttr(src, true);
    grown->viewPos = src.viewPos;
    if (src.FLayerType == ltText) grown->copyTextImage(src);
    return grown;
}

} // namespace

void TDrawWindow::doPasteLayers(const TDrawWindow* ASrcWindow) {
    if (!paper || !ASrcWindow || ASrcWindow == this || !ASrcWindow->paper || !dragMoveObjectExecute()) return;
    const TPaper& S = *ASrcWindow->paper;
    const std::vector<int32_t>& selected = S.selectedLayerIndexList();
    auto isSelected = [&](int32_t i) {
        return std::find(selected.begin(), selected.end(), i) != selected.end();
    };
    const sSize size = paper->paperSize();
    std::vector<std::unique_ptr<CLayerData>> list;
    bool failed = false;
    // From the top down: the first entry lands highest.
    for (int32_t i = S.getLayerCount() - 1; i >= 0 && !failed; --i) {
        const CLayerData* l = S.getLayerData(i);
        if (!l || !isSelected(i)) continue;
        if (l->FLayerType == ltRaster || l->FLayerType == ltText) {
            std::unique_ptr<CLayerData> c = copyLayerFor(*l, size);
            if (!c)
                failed = true;
            else
                list.push_back(std::move(c));
            continue;
        }
        if (l->FLayerType != ltSetEnd) continue; // a begin marker alone is passed over
        // The whole set, its end marker down to its begin marker; the
        // copied markers pair among themselves.
        std::vector<CLayerData*> open;
        int32_t j = i;
        for (; j >= 0 && !failed; --j) {
            const CLayerData* m = S.getLayerData(j);
            std::unique_ptr<CLayerData> c = m->FLayerType == ltSetEnd || m->FLayerType == ltSetBegin
                                                ? ::duplicateLayer(*m)
                                                : copyLayerFor(*m, size);
            if (!c) {
                failed = true;
                break;
            }
            if (m->FLayerType == ltSetEnd) {
                open.push_back(c.get());
            } else if (m->FLayerType == ltSetBegin) {
                if (open.empty()) {
                    failed = true;
                    break;
                }
                c->FLayerSetPair = open.back();
                open.back()->FLayerSetPair = c.get();
                open.pop_back();
            }
            list.push_back(std::move(c));
            if (open.empty()) break;
        }
        if (!open.empty()) failed = true;
        i = j; // the members are copied; the walk goes on below the set
    }
    bool ok = false;
    if (!failed && !list.empty()) {
        paper->deselectAllLayers();
        ok = paper->EventPasteLayers(list, paper->ActiveLayer(), true);
    }
    if (ok) setModified(true);
    UpdatePaperView(nullptr, false);
    update();
    StartMergeThread(&paper->LastUpdateRect(), true);
    drawWinPalette().UpdateLayerView();
}

void TDrawWindow::doPasteMask(const CMaskData& ASrcMask) {
    if (!paper || !ASrcMask.hasMask() || !dragMoveObjectExecute()) return;
    const sSize size = ASrcMask.maskTC->imageSize;
    std::unique_ptr<TChannel> ch;
    try {
        ch = std::make_unique<TChannel>(size.x, size.y);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!ch->isEnable()) return;
    if (!ASrcMask.maskTC->copyTo(*ch, 0, 0, false)) return;
    if (!paper->eventPasteMask(paper->getActiveMaskIndex() + 1, ch.get(), ASrcMask.viewPos, ASrcMask.title,
                               true))
        return;
    UpdateAnts(nullptr, 0, 0);
    update();
    drawWinPalette().UpdateMaskView();
    setModified(true);
}

void TDrawWindow::doPasteRuler(const TRulerData& ASrcRuler) {
    if (!paper || !isKnownRulerType(ASrcRuler.rulerType()) || !dragMoveObjectExecute()) return;
    std::unique_ptr<TRulerData> copy = ASrcRuler.clone();
    if (!copy) return;
    // Undo entries find rulers by identity: the copy gets its own.
    copy->takeNewIdentity();
    if (!paper->eventPasteNewRuler(paper->getActiveRulerIndex() + 1, std::move(copy), true)) return;
    setModified(true);
    UpdatePaperView(nullptr, false);
    update();
    drawWinPalette().UpdateRulerView();
}
