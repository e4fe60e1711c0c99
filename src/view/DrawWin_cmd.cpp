// The document edits behind the main window's Edit and Image menus: flips,
// turns and inversion of the whole document, fill and delete through the
// selection, crop, and the clipboard commands of layers and of the merged
// picture.
//
// Each runs one recorded operation of the document and then refreshes the
// view by what it changed: the whole view, the changed box, or the view
// model itself when the paper changed size.
// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include <QMdiSubWindow>

#include <memory>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/layerEvents.h"
#include "document/mask2.h"
#include "document/qsiFile.h"
#include "image/TrueCnvs.h"
#include "image/vtc.h"
#include "image/vtcComposite.h"
#include "platform/UiServices.h"
#include "platform/qt/Clipboard.h"
#include "platform/qt/winUty.h"
#include "settings/appPrf.h"
#include "text/fontUty.h"
#include "view/DrawWin.h"

namespace {

// A paper-sized copy of a raster or text layer, transparent where the layer
// has no pixels; nullptr for set markers or without memory.
std::unique_ptr<TMTC> paperCopyOfLayer(const TPaper& P, const CLayerData& l) {
    // Raster and text layers hold pixels; set markers hold none.
    if ((l.FLayerType != ltRaster && l.FLayerType != ltText) || !l.imageTC) return nullptr;
    const sSize size = P.paperSize();
    auto img = std::make_unique<TMTC>(size.x, size.y);
    if (!img->isEnable()) return nullptr;
    img->PixelFill(0);
    CopyToEx(*l.imageTC, *img, sPos{0, 0}, sBox{l.viewPos.x, l.viewPos.y, size.x, size.y});
    return img;
}

// alpha := alpha * mask / 255 at every paper pixel; 0 where the mask has none.
void limitToMask(TMTC& img, const CMaskData& m) {
    const sSize size = img.FPSZ();
    for (int32_t y = 0; y < size.y; ++y)
        for (int32_t x = 0; x < size.x; ++x) {
            sBGRA* p = img.pixelAt(x, y);
            const int32_t v = m.getMaskValue(x, y);
            p->A = v <= 0 ? 0 : uint8_t((uint32_t(p->A) * uint32_t(v) * 32897u) >> 23);
        }
}

} // namespace

// ---- refresh ----

void TDrawWindow::paperResized() {
    resetScrollBars();
    QMdiSubWindow* f = frame();
    if (CheckZoomAuto())
        ZoomAuto(false, !(appProfile().EnbAutoSize & 4), false);
    else if (!f || !(f->isMaximized() || f->isMinimized()))
        formSizeCorrect(false, false);
    SetThreadViewIndex();
}

bool TDrawWindow::editDone(bool changedBoxOnly) {
    setModified(true);
    if (changedBoxOnly) {
        const sBox box = view.PaperBox2ViewBox(rectToBox(paper->LastUpdateRect()), 0);
        UpdatePaperView(&box, false);
    } else {
        UpdatePaperView(nullptr, false);
    }
    update();
    StartMergeThread(&paper->LastUpdateRect(), true);
    return true;
}

// ---- the view ----

void TDrawWindow::dispatchRotate(float degree) {
    dispatchRotate(degree, false);
}

void TDrawWindow::dispatchRotate(float degree, bool first) {
    if (first) FBeginRotRad = view.FViewRad;
    SetViewDegree(degree);
    UpdateView(true);
    updateCaption(false);
    Q_EMIT viewChanged();
}

void TDrawWindow::doRotate(bool clockwise) {
    float step = float(appProfile().RotateStepAngle);
    if (clockwise) step = -step;
    if (view.FViewFlipHorizontal) step = -step;
    float a = view.FViewDegree + step;
    if (a < -180.0f) a += 360.0f;
    if (a >= 180.0f) a -= 360.0f;
    dispatchRotate(a);
}

void TDrawWindow::dispatchReverse(bool flip) {
    SetViewFlipHorizontal(flip);
    UpdateView(true);
    update();
    Q_EMIT viewChanged();
}

// ---- the whole document ----

bool TDrawWindow::doPaperCmd(eEditCmd cmd, bool resize) {
    if (!canAcceptEditCmd(false, false, true, true)) return false;
    TWaitCursor wait;
    TPaper& P = *paper;
    TFlowImage* flow = getActiveFlow();
    bool ok = true;
    switch (cmd) {
    case cmdFlipTB:
        P.EventEditUpsideDown(flow, true);
        break;
    case cmdFlipLR:
        P.EventEditMirror(flow, true);
        break;
    case cmdRot90:
    case cmdRot270:
        ok = P.EventEditRotate(flow, cmd == cmdRot90, true);
        if (ok) updateCaption(false);
        break;
    case cmdRot180:
        P.EventEdit180(flow, true);
        break;
    case cmdNeg:
        P.EventEditNegaPosi(flow, true);
        break;
    default:
        return false;
    }
    if (!ok) return false;
    // The older history cannot undo a whole-document change.
    if (!P.isUsingNewUndo()) P.EventEditUndoDispose();
    setModified(true);
    if (resize) {
        paperResized();
        if (FMergeThread) FMergeThread->SetResizePreview(true);
    }
    UpdatePaperView(nullptr, resize);
    update();
    StartMergeThread(&P.LastUpdateRect(), true);
    return true;
}

bool TDrawWindow::doCrop() {
    if (!paper) return false;
    const CMaskData* m = paper->getActiveMaskData();
    sRect box;
    if (!m || !m->hasMask() || !m->getMaskEnbRect(box)) return false;
    if (!intersectRect(box, paper->paperRect())) return false;
    // Everything of each layer's attributes follows it into the cut paper.
    constexpr int32_t kCropCopyMode = 3;
    if (!paper->eventEditCrop2(getActiveFlow(), paper->ActiveLayer(), rectToBox(box), true, kCropCopyMode))
        return false;
    setModified(true);
    paperResized();
    MoveToCenter();
    UpdatePaperView(nullptr, true);
    update();
    if (FMergeThread) FMergeThread->SetResizePreview(true);
    StartMergeThread(&paper->LastUpdateRect(), true);
    return true;
}

// ---- fill and delete ----

bool TDrawWindow::doSelectFill(int32_t idx, uint32_t color, bool undo, bool rec) {
    if (!paper) return false;
    const int32_t layer = idx < 0 ? paper->ActiveLayer() : idx;
    const CLayerData* l = paper->getLayerData(layer);
    if (!l || !l->isDrawable()) return false;
    if (rec && !canAcceptEditCmd(true, false, true, true)) return false;
    if (!paper->eventFillAll(getActiveFlow(), layer, color, undo, rec)) return false;
    return editDone(true);
}

bool TDrawWindow::createLayer(TLayerMode lm) {
    if (!paper || !paper->CanLayerAdd(lm)) return false;
    // A layer added in the middle of a running playback would not be in
    // its recording.
    if (!canAcceptEditCmd(false, false, true, true) || !dragMoveObjectExecute()) return false;
    if (!paper->eventLayerAdd(getActiveFlow(), lm, true)) return false;
    drawWinPalette().UpdatePaperLists(this);
    UpdateControls();
    return editDone(false);
}

bool TDrawWindow::canDeleteWithSelect() const {
    return paper && paper->hasActiveMaskImage() && paper->isMaskEnabled() && !isInKeyOnly();
}

bool TDrawWindow::doSelectDelete(int32_t idx, bool undo) {
    if (!canDeleteWithSelect()) return false;
    const int32_t layer = idx < 0 ? paper->ActiveLayer() : idx;
    const CLayerData* l = paper->getLayerData(layer);
    if (!l || !l->isDrawable() || !paper->eventLayerDeleteWithMaskEx(layer, undo)) return false;
    return editDone(true);
}

bool TDrawWindow::doAllDelete() {
    if (!paper || !paper->EventLayerClear(getActiveFlow(), paper->ActiveLayer(), true)) return false;
    return editDone(false);
}

// ---- the clipboard ----

bool TDrawWindow::copyLayerToClipboardWithMask(int32_t idx, int32_t midx) {
    if (!isMaskEnable(midx)) return false;
    const CMaskData* m = midx < 0 ? paper->getActiveMaskData() : paper->getMaskData(midx);
    const CLayerData* l = paper->getLayerData(idx < 0 ? paper->ActiveLayer() : idx);
    if (!l) return false;
    TWaitCursor wait;
    // The masked copy is built apart: the layer itself and the window's
    // flow image stay as they are.
    std::unique_ptr<TMTC> img = paperCopyOfLayer(*paper, *l);
    if (!img) return false;
    limitToMask(*img, *m);
    // Everything an earlier copy left (text, text-layer data, a clip box)
    // goes first, so that no stale format reads beside this layer.
    clearClipboard(this, true);
    if (!clipPutLayerAttr(this, *l)) return false;
    sRect clip, layerRect;
    l->getLayerRect(layerRect);
    if (m->getMaskEnbRect(clip) && intersectRect(clip, paper->paperRect()) && intersectRect(clip, layerRect))
        clipPutClipBox(this, rectToBox(clip));
    else
        clipClearClipBox(this);
    return clipCopyImage32(this, *img, boxFromSize(img->FPSZ()));
}

bool TDrawWindow::copyToClipboard(int32_t idx) {
    if (!canAcceptEditCmd(false, false, true, true)) return false;
    // While a text is typed, copy takes its selected characters.
    if (isTextEditing()) return copyTextToClipboard();
    return copyLayerToClipboard(idx);
}

bool TDrawWindow::copyLayerToClipboard(int32_t idx) {
    if (!paper) return false;
    if (isMaskEnable(-1)) return copyLayerToClipboardWithMask(idx, -1);
    const CLayerData* l = paper->getLayerData(idx < 0 ? paper->ActiveLayer() : idx);
    if (!l) return false;
    TWaitCursor wait;
    std::unique_ptr<TMTC> img = paperCopyOfLayer(*paper, *l);
    if (!img) return false;
    clearClipboard(this, true);
    if (!clipPutLayerAttr(this, *l)) return false;
    // A whole text layer takes its characters along, so that it pastes as
    // text again.
    if (l->FLayerType == ltText && l->FTextList && !clipPutTextLayer(this, *l)) return false;
    return clipCopyImage32(this, *img, boxFromSize(img->FPSZ()));
}

bool TDrawWindow::copyVramToClipboard() {
    if (!paper || !paper->VRAM()) return false;
    TWaitCursor wait;
    const sSize size = paper->paperSize();
    TMTC img(size.x, size.y);
    if (!img.isEnable()) return false;
    img.copyArea(*paper->VRAM(), sPos{0, 0}, boxFromSize(size));
    img.setAlphaAll(255);
    clearClipboard(this, true);
    return clipCopyImage32(this, img, boxFromSize(size));
}

bool TDrawWindow::doCutLayer() {
    if (!paper || !paper->eventEditCutLayer(getActiveFlow(), paper->ActiveLayer(), -1, true)) return false;
    return editDone(false);
}

bool TDrawWindow::doPasteNew() {
    // A pending move lands before the paste: the new layer goes above the
    // layer as the user last saw it.
    if (!paper || !dragMoveObjectExecute()) return false;
    return doPasteLayer();
}

bool TDrawWindow::doPasteLayer() {
    if (!paper) return false;
    SQlyHeader header{};
    std::string name;
    const bool hasHeader = clipGetLayerAttr(this, header, name);
    // Only raster and text layers travel; any other kind is nothing this
    // program can paste, and saying so beats a paste that did nothing.
    if (hasHeader && header.layerType != 0 && header.layerType != 1) return false;
    std::unique_ptr<SBlkTextData> textHeader;
    std::unique_ptr<TFontList> text;
    if (hasHeader && header.layerType == 1) {
        textHeader = std::make_unique<SBlkTextData>();
        text = std::make_unique<TFontList>();
        // The selected part of a text layer travels as its pixels alone:
        // it pastes as the picture it is.
        if (!clipGetTextLayer(this, *textHeader, *text)) {
            header.layerType = 0;
            text.reset();
        }
    }
    std::unique_ptr<TMTC> img = clipPasteImage(this);
    if (!img) return false;
    paper->deselectAllLayers();
    bool ok = false;
    if (!hasHeader)
        ok = paper->eventPasteNewLayer(getActiveFlow(), *img, nullptr, std::string(), true);
    else if (header.layerType == 0)
        ok = paper->eventPasteNewLayer(getActiveFlow(), *img, &header, name, true);
    else
        ok = paper->eventPasteNewTextLayer(header, name, *textHeader, std::move(text), true);
    if (!ok) return false;
    return editDone(false);
}
