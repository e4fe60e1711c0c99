// The eyedropper and the single-click tools on the canvas. The eyedropper
// takes the colour under the pointer, from the merged picture or (with
// Ctrl) from the active layer alone, into the foreground or background
// colour; the right button of the other tools does the same. Seed fill,
// seed erase and the magic wand act once per click; a click that must read
// a finished merged picture waits for the merge, and presses arriving
// meanwhile queue behind it and run in the order they were made.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cmath>
#include <thread>

#include "controls/cursors.h"
#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/mask2.h"
#include "image/TrueCnvs.h"
#include "paint/Stroke.h"
#include "platform/Clock.h"
#include "platform/UiServices.h"
#include "settings/appPrf.h"
#include "view/DrawWin.h"

namespace {
constexpr int32_t VK_SHIFT_ = 0x10, VK_CONTROL_ = 0x11, VK_MENU_ = 0x12;
constexpr int32_t SINGLE_FILL_ALL = 0, SINGLE_CLEAR = 1;

bool keyHeld(int32_t vk) {
    return GetKeyState(vk) < 0;
}
} // namespace

// ---- picking colours ----

bool TDrawWindow::canPickupColor(const sPos& APos) const {
    if (!paper || !paper->isReady() || !canChangeView()) return false;
    const sFPos p = view.ViewPos2PaperPos(APos, 0);
    const int32_t x = int32_t(std::floor(p.x)), y = int32_t(std::floor(p.y));
    const sSize size = paper->paperSize();
    return x >= 0 && y >= 0 && x < size.x && y < size.y;
}

uint32_t TDrawWindow::pickUpColor(const sPos& pos, TColorPickerSource ASource) const {
    if (!canPickupColor(pos)) return 0;
    const sFPos p = view.ViewPos2PaperPos(pos, 0);
    const int32_t x = int32_t(std::floor(p.x)), y = int32_t(std::floor(p.y));
    // The merged picture is the merge thread's to write while it runs, and
    // the layers may be replaced under it.
    TMergeStopGuard hold(*paper);
    if (ASource == CPS_ACTIVELAYER) {
        const CLayerData* l = paper->getLayerData(paper->ActiveLayer());
        if (!l || !l->imageTC) return 0;
        const int32_t lx = x + l->viewPos.x, ly = y + l->viewPos.y;
        if (lx < 0 || ly < 0 || lx >= l->imageTC->imageSize.x || ly >= l->imageTC->imageSize.y) return 0;
        return l->imageTC->getColor(lx, ly);
    }
    if (paper->isTransformImage()) {
        // During a free transform only a finished level 0 shows the truth.
        const TTC* level0 = paper->getMergedImageLevel(0);
        if (!level0 || !isDoneMerge(0)) return 0;
        return level0->getColor(x, y) | 0xFF000000u;
    }
    // The merged picture is what the user sees: a spot where nothing is
    // drawn picks as its colour too, as it always has.
    return paper->GetMergedColor(sPos{x, y}) | 0xFF000000u;
}

bool TDrawWindow::doColorPicker(const sPos& pos, TColorPickerDst ADst, TColorPickerSource ASource) {
    if (isStrokingNow() || !canPickupColor(pos)) return false;
    TStroke* s = drawWinHost().GetStroke();
    if (!s) return false;
    const uint32_t c = pickUpColor(pos, ASource);
    if ((c >> 24) == 0) return false;
    const uint32_t rgb = c & 0x00FFFFFFu;
    const uint32_t current = (ADst == CPD_BACKGROUND ? s->m_bgCol : s->m_drawColor) & 0x00FFFFFFu;
    if (rgb == current) return true;
    if (ADst == CPD_BACKGROUND)
        s->setBgCol(rgb);
    else
        s->SetDrawColor(rgb);
    drawWinPalette().strokeColorsChanged();
    return true;
}

bool TDrawWindow::pickColorAt(const sPos& viewPos, bool background) {
    return doColorPicker(viewPos, background ? CPD_BACKGROUND : CPD_FOREGROUND, CPS_MERGEDIMAGE);
}

void TDrawWindow::pickerRDown(TShiftState Shift, const sPos* pos) {
    if (!pos || !appProfile().UseRBtnPicker) return;
    FColorPickerSource = (Shift & ssCtrl) ? CPS_ACTIVELAYER : CPS_MERGEDIMAGE;
    FColorPickerDst = (Shift & ssShift) ? CPD_BACKGROUND : CPD_FOREGROUND;
    m_pickBackground = FColorPickerDst == CPD_BACKGROUND;
    doColorPicker(*pos, FColorPickerDst, FColorPickerSource);
}

void TDrawWindow::pickerRHold(TShiftState Shift, const sPos* pos) {
    commonMouseMove(Shift, pos);
    if (pos && appProfile().UseRBtnPicker && appProfile().colorPickupWhileDragging)
        doColorPicker(*pos, FColorPickerDst, FColorPickerSource);
}

void TDrawWindow::pickerRUp(TShiftState, const sPos*) {
    m_pickBackground = false;
}

// ---- the eyedropper tool ----

void TDrawWindow::spuitLDown(TShiftState Shift, const sPos* pos) {
    if (!pos) return;
    FColorPickerSource = (Shift & ssCtrl) ? CPS_ACTIVELAYER : CPS_MERGEDIMAGE;
    FColorPickerDst = CPD_FOREGROUND;
    doColorPicker(*pos, FColorPickerDst, FColorPickerSource);
}

void TDrawWindow::spuitRDown(TShiftState Shift, const sPos* pos) {
    if (!pos) return;
    FColorPickerSource = (Shift & ssCtrl) ? CPS_ACTIVELAYER : CPS_MERGEDIMAGE;
    FColorPickerDst = CPD_BACKGROUND;
    doColorPicker(*pos, FColorPickerDst, FColorPickerSource);
}

void TDrawWindow::spuitLHold(TShiftState Shift, const sPos* pos) {
    commonMouseMove(Shift, pos);
    if (pos && appProfile().colorPickupWhileDragging)
        doColorPicker(*pos, FColorPickerDst, FColorPickerSource);
}

void TDrawWindow::spuitLUp(TShiftState, const sPos*) {}

// ---- single clicks ----

void TDrawWindow::ViewPos2LayerPos(sPos& dst, const sPos& src) const {
    const sFPos p = view.ViewPos2PaperPos(src, 0);
    dst = sPos{int32_t(std::floor(p.x)), int32_t(std::floor(p.y))};
    if (const CLayerData* l = paper ? paper->getLayerData(paper->ActiveLayer()) : nullptr) {
        dst.x += l->viewPos.x;
        dst.y += l->viewPos.y;
    }
}

bool TDrawWindow::waitMergeIdle(uint32_t limitMs) {
    TUpdateMergedImageThread* t = mergeThread();
    if (!t || m_eventPlaying) return true;
    const uint32_t start = timeGetTime();
    while (!t->isIdle()) {
        if (timeGetTime() - start >= limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!paper) return false;
    }
    return true;
}

bool TDrawWindow::singleExecute(const SSingleDownInfo& info) {
    if (!paper) return false;
    const int32_t layer = paper->ActiveLayer();
    const CLayerData* l = paper->getLayerData(layer);
    if (!l || !l->imageTC) return false;
    const CAppProfile& prf = appProfile();
    bool done = false;
    switch (info.code) {
    case SINGLE_FILL_ALL:
        if (const TStroke* s = drawWinHost().GetStroke())
            done = paper->eventFillAll(getActiveFlow(), layer, s->m_drawColor, true, true);
        break;
    case SINGLE_CLEAR:
        done = paper->EventLayerClear(getActiveFlow(), layer, true);
        break;
    case SINGLE_SEED_FILL:
    case SINGLE_SEED_ERASE:
    case SINGLE_MAGIC_WAND: {
        const sSize size = l->imageTC->imageSize;
        const sPos p = info.layerPos;
        if (p.x < 0 || p.y < 0 || p.x >= size.x || p.y >= size.y) return false;
        if (info.code == SINGLE_MAGIC_WAND)
            done =
                paper->eventMagicWand2(getActiveFlow(), layer, p, info.maskAddType, prf.wandAntiAlias, true);
        else
            done = paper->eventFloodFill(getActiveFlow(), layer, p, prf.fillAntiAlias,
                                         info.code == SINGLE_SEED_ERASE, true);
        break;
    }
    default:
        return false;
    }
    if (!done) return false;
    setModified(true);
    UpdatePaperView(nullptr, true);
    StartMergeThread(&paper->LastUpdateRect(), true);
    update();
    FDrawWindowState |= stDirty;
    return true;
}

void TDrawWindow::singleLDown(TShiftState, const sPos* pos) {
    int32_t code;
    if (!pos || !paper || !toolSubKindToSingleMode(code, drawWinPalette().toolSubKind())) return;
    if (!m_singleBusy && !dragMoveObjectExecute()) return;
    SSingleDownInfo info{{0, 0}, paper->getMaskAddType(), code};
    ViewPos2LayerPos(info.layerPos, *pos);
    FSingleDownList.push_back(info);
    // A click already waiting runs this one after its own.
    if (m_singleBusy) return;
    m_singleBusy = true;
    while (!FSingleDownList.empty()) {
        const SSingleDownInfo next = FSingleDownList.front();
        // The fill and the wand that read the merged picture wait for it.
        const CAppProfile& prf = appProfile();
        const int32_t target = next.code == SINGLE_MAGIC_WAND ? prf.wandTarget : prf.fillTarget;
        if (target == 1 && !waitMergeIdle(m_singleWaitLimit)) {
            // The merge did not finish in time: the waiting clicks are
            // dropped rather than filled from a half-merged picture.
            FSingleDownList.clear();
            drawWinHost().warningBeep();
            break;
        }
        if (!paper) break;
        FSingleDownList.erase(FSingleDownList.begin());
        singleExecute(next);
    }
    m_singleBusy = false;
}

void TDrawWindow::singleMouseMove(TShiftState Shift, const sPos* pos) {
    commonMouseMove(Shift, pos);
    if (!pos || !paper || isHookSysMode() || drawWinPalette().toolSubKind() != tskMagicWand) return;
    eSYSMODE mode;
    int32_t sub;
    if (drawWinPalette().CheckSysMode(mode, sub)) return;
    const bool fine = appProfile().OtherToolCursor != 0;
    int32_t cursor = 22;
    if (paper->hasActiveMaskImage()) {
        const bool add = keyHeld(VK_SHIFT_),
                   subtract = keyHeld(appProfile().UseOldShortCut ? VK_CONTROL_ : VK_MENU_);
        if (add && subtract)
            cursor = fine ? 37 : 25;
        else if (add)
            cursor = fine ? 35 : 23;
        else if (subtract)
            cursor = fine ? 36 : 24;
        else
            cursor = fine ? 34 : 22;
    }
    FCursorNumber = cursor;
    if (isToolCursor(cursor))
        setCursor(toolCursor(cursor));
    else
        unsetCursor();
}
