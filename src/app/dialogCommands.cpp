// The document comes before Qt: Qt defines "slots" as a word of its own.
#include "document/Paper.h"

#include "app/dialogCommands.h"

#include "dialogs/DlgLyrOpt.h"
#include "dialogs/DlgNewLyr.h"
#include "dialogs/DlgResolution.h"
#include "dialogs/DlgSize.h"
#include "dialogs/DlgValue.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/layerEvents.h"
#include "document/mask2.h"
#include "view/DrawWin.h"
#include "view/DrawWinHost.h"

namespace {

// Whole-document changes copy every attribute of each layer and give text
// layers the new canvas.
constexpr int32_t kDocumentCopyMode = 3;

// After a change of the layer list or a layer's attributes.
bool layersChanged(TDrawWindow& w) {
    drawWinPalette().UpdatePaperLists(&w);
    w.UpdateControls();
    return w.editDone(false);
}

// After the paper changed size.
bool paperChanged(TDrawWindow& w) {
    w.setModified(true);
    w.updateCaption(false);
    w.paperResized();
    w.MoveToCenter();
    w.UpdatePaperView(nullptr, true);
    w.update();
    if (w.mergeThread()) w.mergeThread()->SetResizePreview(true);
    w.StartMergeThread(&w.paper->LastUpdateRect(), true);
    return true;
}

} // namespace

bool runNewLayerCommand(TDrawWindow& w) {
    if (!w.paper || !w.paper->CanLayerAdd(-1) || !w.canAcceptEditCmd(false, false, true, true)) return false;
    TPaper& P = *w.paper;
    TNewLayerParams params;
    P.layers().getNextCaption(params.name);
    if (!showNewLayerDialog(params, &w)) return false;
    int32_t at = P.ActiveLayer() + 1;
    // An expanded set's end marker takes the new layer inside, just below it.
    if (const CLayerData* a = P.getActiveLayerData(); a && a->FLayerType == ltSetEnd && a->FIsExpand)
        at = P.ActiveLayer();
    const sSize size = P.paperSize();
    if (!P.eventLayerAddEx(w.getActiveFlow(), at, size.x, size.y, params.mode, params.opacity, params.color,
                           params.name, true, true))
        return false;
    return layersChanged(w);
}

bool runLayerOptionCommand(TDrawWindow& w) {
    if (!w.paper || !w.canAcceptEditCmd(false, false, true, true)) return false;
    TPaper& P = *w.paper;
    const int32_t index = P.ActiveLayer();
    const CLayerData* l = P.getLayerData(index);
    if (!l || !l->imageTC) return false;
    TLayerOptionValue v;
    v.X = int16_t(l->viewPos.x);
    v.Y = int16_t(l->viewPos.y);
    v.Name = l->title;
    v.LayerMode = l->Mode();
    v.Opaque = uint8_t(l->Opacity());
    v.SheetColor = l->FSheetColor;
    v.Dither = l->ditherEnable;
    v.DitherDensity = l->dither;
    v.LayerType = l->FLayerType;
    const TLayerOptionValue before = v;
    if (!showLayerOptionDialog(v, *l->imageTC, P.paperSize(), &w)) return false;

    uint32_t modified = 0;
    if (v.Name != before.Name) modified |= LOV_NAME;
    if (v.LayerMode != before.LayerMode) modified |= LOV_MODE;
    if (v.Opaque != before.Opaque) modified |= LOV_OPACITY;
    if (v.Dither != before.Dither || v.DitherDensity != before.DitherDensity) modified |= LOV_DITHER;
    if (!(v.SheetColor == before.SheetColor)) modified |= LOV_SHEET_COLOR;
    if (v.X != before.X || v.Y != before.Y) modified |= LOV_POSITION;
    if (v.Crop) modified |= LOV_CROP;
    if (modified == 0) return false;
    if (!P.eventLayerProperty(index, v, modified, true)) return false;
    return layersChanged(w);
}

bool runMaskOptionCommand(TDrawWindow& w) {
    if (!w.paper || !w.canAcceptEditCmd(false, false, true, true)) return false;
    TPaper& P = *w.paper;
    CMaskMngr* masks = P.masks();
    CMaskData* m = masks ? masks->getActiveMask() : nullptr;
    if (!m) return false;
    const int32_t index = masks->curIndex;
    TMaskOptionValue v{m->viewPos.x, m->viewPos.y, false, m->title};
    const TMaskOptionValue before = v;
    if (!showMaskOptionDialog(v, m->hasMask() ? m->maskTC : nullptr, P.paperSize(), &w)) return false;

    TFlowImage* flow = w.getActiveFlow();
    const int32_t layer = P.ActiveLayer();
    bool changed = false;
    if (v.Name != before.Name) changed |= P.eventSelectName(flow, layer, index, v.Name, true);
    // The mask moves on the paper against its view position.
    if (v.X != before.X || v.Y != before.Y)
        changed |= P.eventMoveActiveMask(before.X - v.X, before.Y - v.Y, true);
    if (v.Crop) changed |= P.eventSelectCutOutside(flow, layer, index, true);
    if (!changed) return false;
    drawWinPalette().UpdateMaskView();
    w.setModified(true);
    w.UpdatePaperView(nullptr, true);
    w.update();
    return true;
}

bool runSelectWidthCommand(TDrawWindow& w, bool grow) {
    if (!w.paper || !w.paper->hasActiveMaskImage() || !w.canAcceptMaskCmd(true, true, true, true))
        return false;
    // The window asks from one pixel each time.
    int32_t amount = 1;
    if (!(grow ? showSelectExpandDialog(amount, &w) : showSelectContractDialog(amount, &w))) return false;
    TPaper& P = *w.paper;
    const int32_t mask = P.masks()->curIndex;
    const bool done =
        grow ? P.eventSelectExpand(mask, amount, 0, true) : P.eventSelectContract(mask, amount, 0, true);
    if (!done) return false;
    w.setModified(true);
    w.UpdatePaperView(nullptr, true);
    w.update();
    w.StartMergeThread(&P.LastUpdateRect(), true);
    return true;
}

bool runCanvasSizeCommand(TDrawWindow& w) {
    if (!w.paper || !w.canAcceptEditCmd(false, false, true, true)) return false;
    TPaper& P = *w.paper;
    TImageSizeValue size{P.paperSize().x, P.paperSize().y, ispCenterMiddle};
    if (!showImageSizeDialog(size, P.paperDPI(), &w)) return false;
    if (!P.eventEditResize2(w.getActiveFlow(), size.width, size.height, imageSizeAnchor(size.position),
                            kDocumentCopyMode, true))
        return false;
    return paperChanged(w);
}

bool runResolutionCommand(TDrawWindow& w) {
    if (!w.paper || !w.canAcceptEditCmd(false, false, true, true)) return false;
    TPaper& P = *w.paper;
    TResolutionValue size{P.paperSize().x, P.paperSize().y, P.paperDPI()};
    if (!showResolutionDialog(size, &w)) return false;
    const bool resample = size.width != P.paperSize().x || size.height != P.paperSize().y;
    if (resample) {
        if (!P.eventEditResolutionHQ3(w.getActiveFlow(), size.width, size.height, kDocumentCopyMode, true,
                                      true))
            return false;
        if (!paperChanged(w)) return false;
    }
    // A new print resolution is set as it is: it changes no pixel, so it is
    // not recorded and does not by itself mark the document modified.
    if (size.resolution != P.paperDPI()) P.setPaperDPI(size.resolution);
    return true;
}
