// The player's side of the layers staged for a multi-layer paste (status
// record 97): each record becomes a layer of its own, held until the paste
// packet takes them.
#include <memory>

#include "document/Layer.h"
#include "events/evntPlayRead.h"
#include "events/statusRec.h"
#include "image/TrueCnvs.h"
#include "text/fontDraw.h"

bool CEventMngr::playPasteLayerStatus() {
    // The characters staged for a text layer belong to this record alone.
    std::unique_ptr<TFontList> text = std::move(textListStat);
    SEvPasteLayerHead h;
    if (!playRec(*this, h)) return false;
    if (h.version != 1 || h.n > playRemaining() || h.sheetColor > lscCustomRGB) return false;
    const uint32_t end = playTopPos + h.n;
    SEvLayerAttrEx attr;
    if (!playRec(*this, attr)) return false;
    std::string name;
    if (!playName16(*this, h.nameLen, name)) return false;
    // A text layer brings its text's place and layout; its characters were
    // staged just before it.
    const bool isText = attr.layerType == ltText;
    if ((attr.layerType != ltRaster && !isText) || attr.attr.mode >= LM_MAX_NUM) return false;
    SEvPasteText t{};
    if (isText) {
        if (!playRec(*this, t)) return false;
        if (t.data.align > taRight || !evTextBoxOk(t.box.x, t.box.y, t.box.w, t.box.h) ||
            !evTextBoxOk(t.pos.x, t.pos.y, 0, 0))
            return false;
    }
    if (!evSideOk(h.layerWidth) || !evSideOk(h.layerHeight)) return false;
    const bool hasImage = h.width != 0 || h.height != 0;
    if (hasImage) {
        // The staged box lies inside the layer image and its pixels are all
        // there.
        if (!evSideOk(h.width) || !evSideOk(h.height) || h.origin.x < 0 || h.origin.y < 0 ||
            int64_t(h.origin.x) + h.width > h.layerWidth || int64_t(h.origin.y) + h.height > h.layerHeight ||
            uint64_t(h.imageBytes) != uint64_t(h.width) * uint64_t(h.height) * 4)
            return false;
    } else if (h.imageBytes != 0) {
        return false;
    }
    if (uint64_t(playTopPos) + h.imageBytes > end) return false;
    auto layer = std::make_unique<CLayerData>(attr.attr.idx, false);
    if (!layer->createLayer(h.layerWidth, h.layerHeight, TLayerMode(attr.attr.mode),
                            isText ? ltText : ltRaster))
        return false;
    if (hasImage) {
        TMTC box(h.width, h.height);
        if (!box.isEnable()) return false;
        for (int32_t y = 0; y < h.height; ++y)
            if (!playRead(box.seek(0, y), uint32_t(h.width) * 4)) return false;
        if (!layer->bltFrom(box, sPos{h.origin.x, h.origin.y}, sBox{0, 0, h.width, h.height}, 255))
            return false;
    }
    if (!playSkip(end - playTopPos)) return false;
    layer->viewPos = TPoint{h.viewPos.x, h.viewPos.y};
    layer->setOpacity(attr.attr.opacity);
    layer->setVisible((attr.attr.flags & EV_LAYER_VISIBLE) != 0);
    layer->FClipped = (attr.attr.flags & EV_LAYER_CLIPPED) != 0;
    layer->setMaskProtected((attr.attr.flags & EV_LAYER_LOCK_TRANSPARENT) != 0);
    layer->ditherEnable = (attr.attr.flags & EV_LAYER_DITHER) != 0;
    layer->dither = attr.dither;
    layer->setDitherState(attr.ditherRand);
    layer->title = name;
    layer->setLinkIndex(int32_t(attr.resv0));
    layer->SetSheetColor(TLayerSheetColor(h.sheetColor), h.customSheetColor);
    if (isText) {
        if (!text) text = std::make_unique<TFontList>();
        text->FAlign = TTextAlignType(t.data.align);
        text->FVert = t.data.vert != 0;
        text->FMask = t.data.mask != 0;
        layer->FTextList = std::move(text);
        layer->FTextDstPos = TPoint{t.pos.x, t.pos.y};
        layer->FTextBox = sBox{t.box.x, t.box.y, t.box.w, t.box.h};
        // The staged characters carry their outlines, not their glyph masks:
        // the masks are made from the outlines, as for a text read from a
        // file, or the layer would show none of the text it was pasted with.
        // A glyph that cannot be filled takes no room; the rest draws. Without
        // a text engine the text stays undrawn, as a pasted one does.
        renderGlyphs(*layer->FTextList, false);
        layer->drawTextIntoBox();
    }
    layer->updateMipmapCaches();
    layerListStat.push_back(std::move(layer));
    evEnbStat.include(enbPasteLayers);
    return true;
}
