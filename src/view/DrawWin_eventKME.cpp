// The replay of the older family's event stream onto the window's document:
// one record, or one point of the stroke in progress, per call.
//
// Records address layers by their index in the list and carry sizes from
// the file; an index that names no layer, a size no document can have, or
// an operation the document refuses ends the replay (answer false), since
// every later record would land on a picture other than the recorded one.
#include <vector>

#include "app/Main.h"
#include "document/FlowImage.h"
#include "document/Paper.h"
#include "document/undoUty.h"
#include "events/evntPlayRead.h"
#include "events/oldEventPacket.h"
#include "image/layerModes.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "platform/Bytes.h"
#include "view/DrawWin.h"
#include "view/DrawWin_hold.h"

namespace {

bool isFiller(uint16_t op) {
    return op >= OEV_SKIP_FIRST && op <= OEV_SKIP_LAST;
}

// Whether the next record (filler words passed over) lies whole in the
// stream. The stream was scanned when it was loaded and grows only by whole
// records, so a record cut short is a damaged stream: nothing will complete
// it, and waiting for more would never end.
bool nextRecordComplete(const TEventPacket& pkt) {
    const TMyMemory& s = pkt.stream();
    const uint8_t* at = s.PositionBuffer();
    int32_t remain = s.ReadRemain();
    if (!at || remain < 2) return false;
    for (;;) {
        const uint16_t op = getLE16(at);
        // An opcode outside the table passes here and ends the replay when
        // it is dispatched.
        const int32_t n = oldEventOperandSize(op, at + 2, remain - 2);
        if (n == -2) return false;
        if (n < 0 || !isFiller(op)) return true;
        at += 2 + n;
        remain -= 2 + n;
        if (remain < 2) return false;
    }
}

bool validLayer(const TPaper& P, int32_t index) {
    return index >= 0 && index < P.getLayerCount();
}

// The paper rectangle merged on every level and shown at once.
void showPaperRect(TDrawWindow& w, const sRect& r) {
    if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
    const sBox box = rectToBox(r);
    {
        TViewMergeHold hold(w);
        w.paper->UpdateMergedImages(&box);
    }
    sBox vb = w.view.PaperBox2ViewBox(box, 0);
    if (!clipBoxToSize(vb, w.view.FViewportSize)) return;
    w.BltPaperView(&vb);
    w.displayClientView(&vb);
}

} // namespace

bool TDrawWindow::EventAnalyze(TEventPacket& pkt, TStroke& strk, bool& redraw, uint16_t& opcode) {
    redraw = false;
    TFlowImage* flow = getActiveFlow();
    if (!paper || !flow) return false;
    TPaper& P = *paper;
    if (!FPutContext) FPutContext = std::make_unique<SPutContext>();
    // A failure the document records (memory, an exception) ends the replay
    // too, whatever the operation answered.
    P.clearFailure();
    auto ended = [&P](bool ok) { return ok && P.lastFailure() == pfNone; };
    // The layer operations that answer nothing did their work when the
    // list grew or shrank: how many layers fn added (negative: removed).
    auto layersAdded = [&P](auto&& fn) {
        const int32_t before = P.getLayerCount();
        fn();
        return P.getLayerCount() - before;
    };
    // The put context of the replay stroke, built when a stroke or line
    // begins and kept for the stroke's points.
    auto beginPuts = [&] {
        P.buildPutContext(*FPutContext, &strk);
        FPutContext->playingEvents = true;
    };

    // ---- a point of the stroke in progress ----
    if (pkt.isStroking()) {
        float x = 0, y = 0, p = 0;
        const bool last = pkt.PopEventStroke(x, y, p);
        CPutContextScope use(*FPutContext);
        sBox box{0, 0, 0, 0};
        bool ok = P.EventStrokeAdd(*flow, strk, x, y, p, true, &box);
        ++cntStroking;
        if (ok && last) {
            sBox whole;
            ok = P.EventStrokeEnd(*flow, strk, whole, true);
            FStroking = false;
        }
        // The box of the add is already a paper box; the last point shows
        // the whole stroke as the end wrote it into the layer.
        if (ok) showPaperRect(*this, last ? P.LastUpdateRect() : boxToRect(box));
        return ended(ok);
    }

    // ---- a record ----
    if (!nextRecordComplete(pkt)) return false;
    uint16_t op = pkt.PopInstruction();
    // Filler words carry no drawing; the record behind them is the one
    // replayed and reported.
    while (isFiller(op)) op = pkt.PopInstruction();
    opcode = op;
    redraw = true;
    const bool network = P.paperMode() == PM_NETWORK;
    CPutContextScope use(*FPutContext);
    bool ok = true;
    bool showSize = false;
    // Records that refresh their own area leave the caller nothing to draw.
    auto selfRefresh = [&] {
        if (ok) showPaperRect(*this, P.LastUpdateRect());
        redraw = false;
    };

    if (op <= OEV_STROKE_LAST) {
        float x = 0, y = 0, p = 0;
        pkt.PopEventStrokeBegin(strk, x, y, p);
        strk.SetDrawMode(TDrawMode(op));
        cntStroking = 0;
        beginPuts();
        ok = P.EventStrokeBegin(*flow, strk, x, y, p, true);
        FStroking = ok;
        // A stroke of one point has no further call to end it.
        if (ok && !pkt.isStroking()) {
            sBox whole;
            ok = P.EventStrokeEnd(*flow, strk, whole, true);
            FStroking = false;
            if (ok) showPaperRect(*this, P.LastUpdateRect());
        }
        redraw = false;
        return ended(ok);
    }

    switch (op) {
    case OEV_LAYER_ADD: {
        uint8_t kind = 0;
        ok = pkt.PopEventLayerAdd(kind);
        if (ok && !network) ok = layersAdded([&] { P.orgEventLayerAdd(flow, TLayerMode(kind)); }) == 1;
        break;
    }
    case OEV_LAYER_DELETE: {
        uint8_t layer = 0;
        pkt.PopEventLayerDelete(layer);
        if (!network)
            ok = validLayer(P, layer) && layersAdded([&] { P.orgEventLayerDelete(flow, layer); }) < 0;
        break;
    }
    case OEV_LAYER_MERGE_VISIBLE:
        if (!network) ok = P.EventLayerCombine(flow);
        break;
    case OEV_LAYER_COPY: {
        uint8_t layer = 0;
        pkt.PopEventLayerCopy(layer);
        if (!network)
            ok = validLayer(P, layer) && layersAdded([&] { P.orgEventLayerCopy(flow, layer); }) == 1;
        break;
    }
    case OEV_LAYER_INSERT: {
        uint8_t src = 0, dst = 0;
        pkt.PopEventLayerInsert(src, dst);
        if (!network)
            ok = validLayer(P, src) && validLayer(P, dst) && P.EventLayerInsert(flow, src, dst, true);
        break;
    }
    case OEV_LAYER_COMB_LOWER: {
        uint8_t layer = 0;
        pkt.PopEventLayerCombLower(layer);
        if (!network) ok = P.EventLayerCombLower(flow, layer, true);
        break;
    }
    case OEV_LAYER_UNDO: {
        uint8_t layer = 0;
        pkt.PopEventLayerUndo(layer);
        ok = validLayer(P, layer);
        sRect r{0, 0, 0, 0};
        // A layer with nothing to undo is left as it is.
        if (ok && P.orgEventLayerUndo(flow, layer, r)) P.setLastUpdateRect(r);
        selfRefresh();
        break;
    }
    case OEV_LAYER_ACTIVE: {
        uint8_t layer = 0;
        pkt.PopEventLayerActive(layer);
        ok = validLayer(P, layer);
        if (ok && P.paperMode() == PM_NORMAL)
            P.EventLayerActive(flow, layer);
        else if (ok)
            ok = P.SetFlow(*flow, layer, false);
        redraw = false;
        break;
    }
    case OEV_LAYER_VISIBLE: {
        uint8_t layer = 0;
        bool visible = false;
        pkt.PopEventLayerVisible(layer, visible);
        ok = P.EventLayerVisible(layer, visible, true);
        break;
    }
    case OEV_LAYER_TRANS: {
        uint8_t layer = 0, trans = 0;
        pkt.PopEventLayerTrans(layer, trans);
        ok = validLayer(P, layer);
        // False also means the opacity was already that.
        if (ok) P.EventLayerTrans(layer, trans, true);
        break;
    }
    case OEV_LAYER_MODE: {
        uint8_t layer = 0, mode = 0;
        pkt.PopEventLayerMode(layer, mode);
        ok = mode < LM_MAX_NUM && P.EventLayerMode(layer, TLayerMode(mode), true);
        break;
    }
    case OEV_LAYER_VISIBLE_FLIP: {
        uint8_t layer = 0;
        pkt.PopEventLayerVisibleFlip(layer);
        ok = validLayer(P, layer);
        if (ok) P.orgEventLayerVisibleFlip(layer);
        break;
    }
    case OEV_LAYER_UPSIDE_DOWN:
    case OEV_LAYER_MIRROR:
    case OEV_LAYER_180:
    case OEV_LAYER_NEGAPOSI:
    case OEV_LAYER_CLEAR: {
        // One reader serves them all: each is the layer byte alone.
        uint8_t layer = 0;
        pkt.PopEventLayerClear(layer);
        ok = validLayer(P, layer);
        if (!ok) break;
        P.orgUndoStock(layer);
        switch (op) {
        case OEV_LAYER_UPSIDE_DOWN:
            ok = P.orgEventLayerUpsideDown(flow, layer, true);
            break;
        case OEV_LAYER_MIRROR:
            ok = P.orgEventLayerMirror(flow, layer, true);
            break;
        case OEV_LAYER_180:
            ok = P.orgEventLayer180(flow, layer, true);
            break;
        case OEV_LAYER_NEGAPOSI:
            ok = P.orgEventLayerNegaposi(flow, layer, true);
            break;
        default:
            ok = P.EventLayerClear(flow, layer, true);
            break;
        }
        break;
    }
    case OEV_LAYER_FILL: {
        uint8_t layer = 0, r = 0, g = 0, b = 0;
        pkt.PopEventLayerFill(layer, r, g, b);
        ok = validLayer(P, layer);
        if (!ok) break;
        P.orgUndoStock(layer);
        ok = P.orgEventLayerFill(flow, layer, uint32_t(r) << 16 | uint32_t(g) << 8 | b);
        break;
    }
    case OEV_LAYER_MOVE: {
        uint8_t layer = 0;
        int32_t x = 0, y = 0;
        pkt.PopEventLayerMove(layer, x, y);
        ok = validLayer(P, layer);
        if (!ok) break;
        P.orgUndoStock(layer);
        P.orgEventLayerMove(flow, layer, x, y);
        break;
    }
    case OEV_LAYER_RECT_CUT:
    case OEV_LAYER_RECT_FILL: {
        uint8_t layer = 0, r = 0, g = 0, b = 0;
        int32_t x = 0, y = 0, w = 0, h = 0;
        if (op == OEV_LAYER_RECT_CUT)
            pkt.PopEventLayerRectCut(layer, x, y, w, h);
        else
            pkt.PopEventLayerRectFill(layer, x, y, w, h, r, g, b);
        ok = validLayer(P, layer);
        if (ok) {
            P.orgUndoStockPart(layer, x, y, w, h);
            ok = op == OEV_LAYER_RECT_CUT ? P.EventLayerRectCut(*flow, layer, x, y, w, h)
                                          : P.EventLayerRectFill(*flow, layer, x, y, w, h,
                                                                 uint32_t(r) << 16 | uint32_t(g) << 8 | b);
        }
        selfRefresh();
        break;
    }
    case OEV_LAYER_POLY_CUT:
    case OEV_LAYER_POLY_FILL: {
        uint8_t layer = 0, r = 0, g = 0, b = 0;
        int32_t num = 0;
        std::vector<sPos> points;
        ok = op == OEV_LAYER_POLY_CUT ? pkt.PopEventLayerPolyCut(layer, num, points)
                                      : pkt.PopEventLayerPolyFill(layer, num, r, g, b, points);
        int32_t x = 0, y = 0, w = 0, h = 0;
        ok = ok && validLayer(P, layer) && P.selection() &&
             TPaper::calcPointsBox(points.data(), num, x, y, w, h);
        if (ok) {
            P.orgUndoStockPart(layer, x, y, w, h);
            ok = op == OEV_LAYER_POLY_CUT
                     ? P.EventLayerPolyCut(*flow, layer, *P.selection(), points.data(), num)
                     : P.EventLayerPolyFill(*flow, layer, *P.selection(), points.data(), num,
                                            uint32_t(r) << 16 | uint32_t(g) << 8 | b);
        }
        selfRefresh();
        break;
    }
    case OEV_LAYER_LINE: {
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        pkt.PopEventLayerLine(strk, x1, y1, x2, y2);
        beginPuts();
        ok = P.EventLayerLine(*flow, strk, x1, y1, x2, y2);
        selfRefresh();
        break;
    }
    case OEV_EDIT_CREATE: {
        uint16_t w = 0, h = 0;
        pkt.PopEventEditCreate(w, h);
        if (!network) ok = evSideOk(w) && evSideOk(h) && P.LayerCreate(makeDefaultDocumentName(), flow, w, h);
        showSize = true;
        break;
    }
    case OEV_EDIT_PC: {
        uint8_t r = 0, g = 0, b = 0;
        pkt.PopEventEditPC(r, g, b);
        if (!network) P.EventEditPC(uint32_t(r) << 16 | uint32_t(g) << 8 | b, true);
        break;
    }
    case OEV_EDIT_RESIZE: {
        uint16_t w = 0, h = 0;
        uint8_t pos = 0;
        pkt.PopEventEditResize(w, h, pos);
        const int32_t anchor = transposeAnchorIndex(pos);
        if (!network)
            ok = anchor >= 0 && evSideOk(w) && evSideOk(h) && P.orgEventEditResize(flow, w, h, anchor);
        showSize = true;
        break;
    }
    case OEV_EDIT_RESO: {
        uint16_t w = 0, h = 0;
        pkt.PopEventEditReso(w, h);
        if (!network) ok = evSideOk(w) && evSideOk(h) && P.orgEventEditResolution(flow, w, h);
        showSize = true;
        break;
    }
    case OEV_EDIT_ROTATE_CW:
    case OEV_EDIT_ROTATE_CCW:
        if (!network) ok = P.EventEditRotate(flow, op == OEV_EDIT_ROTATE_CW, true);
        showSize = true;
        break;
    case OEV_EDIT_NOP:
        if (!network) P.EventEditUndoDispose();
        showSize = true;
        break;
    case OEV_EDIT_UNDO_DISPOSE: {
        uint8_t layer = 0;
        pkt.PopEventEditUndoDisposeIndex(layer);
        ok = validLayer(P, layer);
        if (ok) P.EventEditUndoDisposeIndex(layer);
        showSize = true;
        break;
    }
    case OEV_VISIBLE_UPSIDE_DOWN:
        if (!network) P.EventEditUpsideDown(flow, false);
        break;
    case OEV_VISIBLE_MIRROR:
        if (!network) P.EventEditMirror(flow, false);
        break;
    case OEV_VISIBLE_180:
        if (!network) P.EventEdit180(flow, false);
        break;
    case OEV_VISIBLE_NEGAPOSI:
        if (!network) P.EventEditNegaPosi(flow, false);
        break;
    default:
        // The end, and every opcode without an action here (the second
        // canvas create among them).
        redraw = false;
        return false;
    }
    if (showSize) drawWinPalette().SetDisplaySize(this, P.paperSize());
    if (!ended(ok)) redraw = false;
    return ended(ok);
}
