// The replay of the older family's event stream onto a document: one
// record, or one point of the stroke in progress, per step.
//
// Records address layers by their index in the list and carry sizes from
// the file; an index that names no layer, a size no document can have, or
// an operation the document refuses ends the replay (answer false), since
// every later record would land on a picture other than the recorded one.
#include "events/kmeReplay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "document/readBudget.h"
#include "document/undoUty.h"
#include "events/evntPlayRead.h"
#include "events/oldEventPacket.h"
#include "image/layerModes.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "platform/Bytes.h"

namespace {

SKmeReplayLimits g_kmeLimits;

int64_t layerPixels(const TPaper& P, int32_t index) {
    const CLayerData* l = P.getLayerData(index);
    return l && l->imageTC ? int64_t(l->imageTC->imageSize.x) * l->imageTC->imageSize.y : 0;
}

int64_t allLayerPixels(const TPaper& P) {
    int64_t n = 0;
    for (int32_t i = 0; i < P.getLayerCount(); ++i) n += layerPixels(P, i);
    return n;
}

// Pixels the record of op (its operands at ops, all there) may touch: the
// layers it changes, what it keeps for undo, and the paper merged and shown
// after it.
int64_t recordCost(const TPaper& P, uint16_t op, const uint8_t* ops) {
    const sSize paper = P.paperSize();
    const int64_t paperPx = int64_t(std::max(paper.x, 0)) * std::max(paper.y, 0);
    switch (op) {
    case OEV_LAYER_ACTIVE:
    case OEV_LAYER_VISIBLE:
    case OEV_LAYER_TRANS:
    case OEV_LAYER_MODE:
    case OEV_LAYER_VISIBLE_FLIP:
    case OEV_EDIT_PC:
        return paperPx;
    case OEV_LAYER_ADD:
        return 2 * paperPx;
    case OEV_LAYER_DELETE:
    case OEV_LAYER_COPY:
    case OEV_LAYER_INSERT:
    case OEV_LAYER_UNDO:
    case OEV_LAYER_UPSIDE_DOWN:
    case OEV_LAYER_MIRROR:
    case OEV_LAYER_180:
    case OEV_LAYER_NEGAPOSI:
    case OEV_LAYER_CLEAR:
    case OEV_LAYER_FILL:
    case OEV_LAYER_MOVE:
    case OEV_LAYER_RECT_CUT:
    case OEV_LAYER_RECT_FILL:
        return 2 * layerPixels(P, ops[0]) + paperPx;
    case OEV_LAYER_COMB_LOWER:
        return 2 * (layerPixels(P, ops[0]) + layerPixels(P, ops[0] - 1)) + paperPx;
    case OEV_LAYER_POLY_CUT:
    case OEV_LAYER_POLY_FILL: {
        // Each edge may cross every row of the paper, and each row's
        // crossings are sorted (a step per crossing and level of the sort).
        const int32_t count = int16_t(getLE16(ops + (op == OEV_LAYER_POLY_CUT ? 1 : 4)));
        return 2 * layerPixels(P, ops[0]) + paperPx + int64_t(std::max(count, 0)) * std::max(paper.y, 1) * 16;
    }
    case OEV_LAYER_MERGE_VISIBLE:
    case OEV_EDIT_ROTATE_CW:
    case OEV_EDIT_ROTATE_CCW:
    case OEV_VISIBLE_UPSIDE_DOWN:
    case OEV_VISIBLE_MIRROR:
    case OEV_VISIBLE_180:
    case OEV_VISIBLE_NEGAPOSI:
        return 2 * allLayerPixels(P) + paperPx;
    case OEV_EDIT_CREATE:
    case OEV_EDIT_RESIZE:
    case OEV_EDIT_RESO: {
        const int64_t w = getLE16(ops), h = getLE16(ops + 2);
        return allLayerPixels(P) + (std::max<int64_t>(P.getLayerCount(), 1) + 1) * w * h;
    }
    case OEV_LAYER_LINE:
        return 2 * paperPx;
    default:
        return 0;
    }
}

// Pixels a pen of the stroke's radius may touch between two points a stroke
// joins, as if it stamped at every pixel along the way.
int64_t strokeStepCost(const TStroke& strk, float x0, float y0, float x1, float y1) {
    const double length = std::hypot(double(x1) - x0, double(y1) - y0);
    const double side = 2.0 * std::clamp(double(strk.m_penWidth), 0.0, 500.0) + 3.0;
    return int64_t(std::min(length, 1e6) + 1.0) * int64_t(side * side);
}

// Whether the layers a record leaves (layers of w x h) fit in the memory one
// document may claim.
bool layersFitMemory(int64_t layers, int64_t w, int64_t h) {
    const int64_t budget = documentReadBudget(int32_t(w), int32_t(h), machineMemory());
    return w > 0 && h > 0 && layers * w * h * 4 <= budget;
}

// The stream numbers the nine anchors row by row, the document column by
// column; -1 for no anchor.
int32_t transposedAnchor(int32_t index) {
    return index >= 0 && index <= 8 ? (index % 3) * 3 + index / 3 : -1;
}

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

} // namespace

SKmeReplayLimits kmeReplayLimits() {
    return g_kmeLimits;
}

SKmeReplayLimits setKmeReplayLimits(const SKmeReplayLimits& limits) {
    const SKmeReplayLimits prev = g_kmeLimits;
    g_kmeLimits = limits;
    return prev;
}

int64_t kmeReplayAllowance(int64_t streamBytes) {
    const SKmeReplayLimits& l = g_kmeLimits;
    const int64_t bytes = std::clamp<int64_t>(streamBytes, 0, int64_t(1) << 31);
    // Saturates: a limit set near the top of the range stays there.
    if (l.perByte > 0 && bytes > (INT64_MAX - std::max<int64_t>(l.floor, 0)) / l.perByte)
        return INT64_MAX - 1;
    return std::max<int64_t>(l.floor, 0) + bytes * std::max<int64_t>(l.perByte, 0);
}

bool playKmeStep(TPaper& P, TFlowImage& flowRef, TEventPacket& pkt, TStroke& strk, SKmeReplayRun& run,
                 IKmeReplayHost& host, SKmeStep& io) {
    io.redraw = false;
    io.showSize = false;
    bool& redraw = io.redraw;
    uint16_t& opcode = io.opcode;
    TFlowImage* flow = &flowRef;
    SPutContext& puts = *io.puts;
    // A failure the document records (memory, an exception) ends the replay
    // too, whatever the operation answered.
    P.clearFailure();
    // The work this stream may still ask for.
    if (pkt.stream().position() == 0) run = SKmeReplayRun{};
    const int64_t allowed = kmeReplayAllowance(pkt.stream().writed());
    auto charge = [&run, allowed](int64_t pixels) {
        run.spent = std::min(run.spent + std::max<int64_t>(pixels, 0), allowed + 1);
        return run.spent <= allowed;
    };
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
        P.buildPutContext(puts, &strk);
        puts.playingEvents = true;
    };

    // ---- a point of the stroke in progress ----
    if (pkt.isStroking()) {
        float x = 0, y = 0, p = 0;
        const bool last = pkt.PopEventStroke(x, y, p);
        // A point that ends the replay is reported as the stroke's record,
        // never as the stream's end.
        if (!charge(strokeStepCost(strk, run.penX, run.penY, x, y))) {
            opcode = 0;
            return false;
        }
        run.penX = x;
        run.penY = y;
        CPutContextScope use(puts);
        sBox box{0, 0, 0, 0};
        bool ok = P.EventStrokeAdd(*flow, strk, x, y, p, true, &box);
        ++*io.strokePoints;
        if (ok && last) {
            sBox whole;
            ok = P.EventStrokeEnd(*flow, strk, whole, true);
            *io.stroking = false;
        }
        // The box of the add is already a paper box; the last point shows
        // the whole stroke as the end wrote it into the layer.
        if (ok) host.showPaperRect(last ? P.LastUpdateRect() : boxToRect(box));
        if (!ended(ok)) {
            opcode = 0;
            return false;
        }
        return true;
    }

    // ---- a record ----
    if (!nextRecordComplete(pkt)) return false;
    uint16_t op = pkt.PopInstruction();
    // Filler words carry no drawing; the record behind them is the one
    // replayed and reported.
    while (isFiller(op)) op = pkt.PopInstruction();
    opcode = op;
    redraw = true;
    // Whole here: nextRecordComplete checked its operands.
    if (!charge(recordCost(P, op, pkt.stream().PositionBuffer()))) {
        redraw = false;
        return false;
    }
    const bool network = P.paperMode() == PM_NETWORK;
    CPutContextScope use(puts);
    bool ok = true;
    bool showSize = false;
    // Records that refresh their own area leave the caller nothing to draw.
    auto selfRefresh = [&] {
        if (ok) host.showPaperRect(P.LastUpdateRect());
        redraw = false;
    };

    if (op <= OEV_STROKE_LAST) {
        float x = 0, y = 0, p = 0;
        pkt.PopEventStrokeBegin(strk, x, y, p);
        if (!charge(strokeStepCost(strk, x, y, x, y))) return false;
        run.penX = x;
        run.penY = y;
        strk.SetDrawMode(TDrawMode(op));
        *io.strokePoints = 0;
        beginPuts();
        ok = P.EventStrokeBegin(*flow, strk, x, y, p, true);
        *io.stroking = ok;
        // A stroke of one point has no further call to end it.
        if (ok && !pkt.isStroking()) {
            sBox whole;
            ok = P.EventStrokeEnd(*flow, strk, whole, true);
            *io.stroking = false;
            if (ok) host.showPaperRect(P.LastUpdateRect());
        }
        redraw = false;
        return ended(ok);
    }

    switch (op) {
    case OEV_LAYER_ADD: {
        uint8_t kind = 0;
        ok = pkt.PopEventLayerAdd(kind);
        if (ok && !network)
            ok = layersFitMemory(P.getLayerCount() + 1, P.paperSize().x, P.paperSize().y) &&
                 layersAdded([&] { P.orgEventLayerAdd(flow, TLayerMode(kind)); }) == 1;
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
            ok = validLayer(P, layer) &&
                 layersFitMemory(P.getLayerCount() + 1, P.paperSize().x, P.paperSize().y) &&
                 layersAdded([&] { P.orgEventLayerCopy(flow, layer); }) == 1;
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
        // The pen the record sets sweeps the whole line.
        ok = charge(strokeStepCost(strk, float(x1), float(y1), float(x2), float(y2)));
        if (ok) {
            beginPuts();
            ok = P.EventLayerLine(*flow, strk, x1, y1, x2, y2);
        }
        selfRefresh();
        break;
    }
    case OEV_EDIT_CREATE: {
        uint16_t w = 0, h = 0;
        pkt.PopEventEditCreate(w, h);
        if (!network)
            ok = evSideOk(w) && evSideOk(h) && layersFitMemory(1, w, h) &&
                 P.LayerCreate(host.newDocumentName(), flow, w, h);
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
        const int32_t anchor = transposedAnchor(pos);
        if (!network)
            ok = anchor >= 0 && evSideOk(w) && evSideOk(h) && layersFitMemory(P.getLayerCount(), w, h) &&
                 P.orgEventEditResize(flow, w, h, anchor);
        showSize = true;
        break;
    }
    case OEV_EDIT_RESO: {
        uint16_t w = 0, h = 0;
        pkt.PopEventEditReso(w, h);
        if (!network)
            ok = evSideOk(w) && evSideOk(h) && layersFitMemory(P.getLayerCount(), w, h) &&
                 P.orgEventEditResolution(flow, w, h);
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
    io.showSize = showSize;
    if (!ended(ok)) redraw = false;
    return ended(ok);
}
