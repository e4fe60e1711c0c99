// Value entries: a layer's or the paper's property, kept as the value
// before and the value after. Undo and redo do the same thing: the kept
// value goes in, and the two change places so that the next step restores
// the other one.
#include <string>

#include "document/mask2.h"
#include "document/undoHandlers_detail.h"

namespace undo_handlers {

namespace {

// What d0 holds when a value entry is pushed: the property as it is now.
bool readValue(udCmdName cmd, const CLayerData& l, CUndoData& e) {
    LDATA& d0 = e.dataVal0;
    switch (cmd) {
    case udcnValueLayerTrans:
    case udcnValueLayerGroupTrans:
        d0.all = l.Opacity();
        return true;
    case udcnValueLayerDither:
        d0.all = 0;
        d0.b0 = l.ditherEnable ? 1 : 0;
        d0.b1 = l.dither;
        return true;
    case udcnValueLayerMode:
        d0.all = l.Mode();
        return true;
    case udcnValueLayerVisible:
        d0.all = l.Visible() ? 1 : 0;
        return true;
    case udcnValueLayerPos:
        d0.all = l.index;
        return true;
    case udcnValueLayerSelectPos:
        d0.w0 = uint16_t(l.index);
        d0.w1 = uint16_t(l.uniqueID);
        return true;
    case udcnValueLayerName:
        e.dataValRef[0].own(std::make_unique<std::string>(l.title));
        return true;
    case udcnValueLayerMaskProtected:
        d0.all = l.MaskProtected() ? 1 : 0;
        return true;
    case udcnValueLayerRasterizeText: {
        d0.all = l.FLayerType;
        e.dataVal1.all = l.FTextDstPos.x;
        e.dataVal2.all = l.FTextDstPos.y;
        auto list = std::make_unique<TFontList>();
        list->copyAll(l.FTextList.get());
        e.dataObj.own(std::move(list));
        return true;
    }
    case udcnValueLayerProperties:
        d0.w0 = l.Mode();
        d0.w1 = l.Opacity();
        e.dataVal1.w0 = l.ditherEnable ? 1 : 0;
        e.dataVal1.w1 = l.dither;
        e.dataVal2.all = l.FSheetColor.SheetColor;
        e.dataVal3.all = int32_t(l.FSheetColor.CustomSheetColor);
        return true;
    case udcnValueLayerClipping:
        d0.all = l.FClipped ? 1 : 0;
        return true;
    default:
        return false;
    }
}

} // namespace

// obj is the layer (the document for the paper colour); values 0..2 go to
// d1..d3 (for the title a text, given), the fifth value to dataPtr (a text,
// given, for the properties).
bool makeValue(TPaper& paper, CUndoData& e, SUndoArg& obj, SUndoArgs& args) {
    const udCmdName cmd = e.cmdName;
    e.enable = true;
    if (cmd == udcnValuePaperColor) {
        if (obj.ref.get<TPaper>() != &paper) return false;
        const CLayerData* active = paper.getActiveLayerData();
        if (!active) return false;
        e.layerID = active->uniqueID;
        setWholeBox(e, *active);
        e.dataVal0.all = int32_t(paper.canvasColor());
        e.dataVal1 = args.val[0].num;
        return true;
    }
    const CLayerData* l = obj.ref.get<CLayerData>();
    // Only a layer of this document: an entry names its layer by identifier.
    if (!l || paper.layers().indexOf(l) < 0) return false;
    e.layerID = l->uniqueID;
    setWholeBox(e, *l);
    e.dataVal1 = args.val[0].num;
    e.dataVal2 = args.val[1].num;
    e.dataVal3 = args.val[2].num;
    if (cmd == udcnValueLayerName) {
        if (!args.val[0].ref.holds<std::string>()) return false;
        e.dataValRef[1] = args.val[0].takeRef();
    }
    if (cmd == udcnValueLayerProperties) {
        if (!args.data.ref.holds<std::string>()) return false;
        e.dataPtr = args.data.takeRef();
    }
    if (cmd == udcnValueLayerRasterizeText) e.setBox(l->FTextBox);
    return readValue(cmd, *l, e);
}

bool applyValue(SStep& s) {
    CUndoData& e = s.e;
    TPaper& p = s.paper;
    CLayerData* l = s.layer;
    if (!l || l->uniqueID != e.layerID) return false;
    bool exchange = true;
    switch (e.cmdName) {
    case udcnValuePaperColor:
        p.changePaperColor(uint32_t(e.dataVal0.all));
        break;
    case udcnValueLayerTrans:
    case udcnValueLayerGroupTrans:
        l->setOpacity(e.dataVal0.b0);
        break;
    case udcnValueLayerDither:
        l->ditherEnable = e.dataVal0.b0 != 0;
        l->dither = e.dataVal0.b1;
        break;
    case udcnValueLayerMode:
        l->setMode(TLayerMode(e.dataVal0.b0));
        break;
    case udcnValueLayerVisible:
        l->setVisible(e.dataVal0.all != 0);
        break;
    case udcnValueLayerPos: {
        const TPoint kept{e.dataVal1.all, e.dataVal2.all};
        e.dataVal1.all = l->viewPos.x;
        e.dataVal2.all = l->viewPos.y;
        l->viewPos = kept;
        exchange = false;
        break;
    }
    case udcnValueLayerSelectPos: {
        // The entry keeps only the low 16 bits of both identifiers, so it
        // compares those: identifiers keep counting past 65535 in a long
        // session, and the layer's full identifier was checked above.
        CMaskMngr* masks = p.masks();
        CMaskData* m = masks ? masks->getMask(e.dataVal3.w0) : nullptr;
        if (uint16_t(l->uniqueID) != e.dataVal0.w1 || !m || uint16_t(m->uniqueID) != e.dataVal3.w1)
            return false;
        const int32_t sign = s.redo ? -1 : 1;
        const TPoint d{sign * e.dataVal1.all, sign * e.dataVal2.all};
        l->viewPos = {l->viewPos.x + d.x, l->viewPos.y + d.y};
        m->viewPos = {m->viewPos.x + d.x, m->viewPos.y + d.y};
        m->updatePreview(p.paperSize().x, p.paperSize().y);
        exchange = false;
        break;
    }
    case udcnValueLayerName: {
        std::string* before = e.dataValRef[0].get<std::string>();
        if (!before) return false;
        l->title = *before;
        break;
    }
    case udcnValueLayerMaskProtected:
        l->setMaskProtected(e.dataVal0.all != 0);
        break;
    case udcnValueLayerRasterizeText: {
        TFontList* kept = e.dataObj.get<TFontList>();
        if (!kept) return false;
        const eLayerType type = eLayerType(e.dataVal0.all);
        e.dataVal0.all = l->FLayerType;
        // The type first: leaving the text kind clears the text state,
        // which the exchange below then fills again.
        std::unique_ptr<TFontList> had = std::move(l->FTextList);
        const TPoint pos = l->FTextDstPos;
        const sBox tb = l->FTextBox;
        l->setLayerType(type);
        auto next = std::make_unique<TFontList>();
        next->copyAll(kept);
        l->FTextList = std::move(next);
        l->FTextDstPos = {e.dataVal1.all, e.dataVal2.all};
        l->FTextBox = e.getBox();
        kept->copyAll(had.get());
        e.dataVal1.all = pos.x;
        e.dataVal2.all = pos.y;
        e.setBox(tb);
        exchange = false;
        break;
    }
    case udcnValueLayerProperties: {
        std::string* other = e.dataPtr.get<std::string>();
        if (!other) return false;
        LDATA& d0 = e.dataVal0;
        LDATA& d1 = e.dataVal1;
        const uint8_t mode = d0.b0, opacity = d0.b2, ditherOn = d1.b0, dither = d1.b2;
        const TLayerSheetColorInfo sheet{TLayerSheetColor(e.dataVal2.b0), uint32_t(e.dataVal3.all)};
        d0.w0 = l->Mode();
        d0.w1 = l->Opacity();
        d1.w0 = l->ditherEnable ? 1 : 0;
        d1.w1 = l->dither;
        e.dataVal2.all = l->FSheetColor.SheetColor;
        e.dataVal3.all = int32_t(l->FSheetColor.CustomSheetColor);
        l->setMode(TLayerMode(mode));
        l->setOpacity(opacity);
        l->ditherEnable = ditherOn != 0;
        l->dither = dither;
        l->SetSheetColor(sheet.SheetColor, sheet.CustomSheetColor);
        std::swap(l->title, *other);
        exchange = false;
        break;
    }
    case udcnValueLayerClipping:
        l->ChangeUnderLyrClip(e.dataVal0.all != 0);
        break;
    default:
        return false;
    }
    if (exchange) {
        e.swapValue01();
        std::swap(e.dataValRef[0], e.dataValRef[1]);
    }
    s.box = wholeBox(l);
    return true;
}

} // namespace undo_handlers
