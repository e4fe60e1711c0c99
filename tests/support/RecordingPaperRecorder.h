// Packet writers that log what the document's operations asked to record,
// one line a packet, and answer that they recorded it. Install one for a
// scope with TScopedPaperRecorder.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "document/ColorMask.h"
#include "document/PaperServices.h"
#include "document/layerEvents.h"
#include "document/qsiFile.h"
#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "rulers/rulerData.h"

// Stands in for the packet writers: a push call becomes one line of text in packets through log,
// and the answer is that it was recorded. The same calls move two counters, back and fore, which
// the undo side reads and which step shifts one event at a time, so the document sees an event
// stream without one existing. The CEventMngr passed in is ignored throughout. Because tests can
// compare the lines as text, their wording, the order of the numbers and the number formats are
// part of what this class promises.
class RecordingPaperRecorder : public IPaperRecorder {
public:
    // A history of requests, not the current stream: a step back appends a line of its own and
    // removes none.
    std::vector<std::string> packets;
    // The recorded stream as undo sees it: events behind and ahead of the
    // end, each packet one event. A step that is refused (refuseSteps)
    // changes nothing.
    int32_t back = 0;
    // Above zero after steps back; the next logged packet or clearEventRedo sets it to 0.
    int32_t fore = 0;
    bool refuseSteps = false;

    bool pushEventCreatePaperEx(CEventMngr&, int32_t pw, int32_t ph, int32_t lw, int32_t lh, int32_t dpi,
                                bool ctp, bool ltp, int32_t rulerVersion) override {
        return log("create " + join({pw, ph, lw, lh, dpi, ctp, ltp, rulerVersion}));
    }
    bool pushEventBegin(CEventMngr&) override { return log("begin"); }
    bool pushEventPaperColor(CEventMngr&, uint32_t color) override {
        return log("paper colour " + std::to_string(color));
    }
    bool pushEventLayerTrans(CEventMngr&, int32_t index, int32_t opacity) override {
        return log("opacity " + join({index, opacity}));
    }
    bool pushEventLayerGroup(CEventMngr&, bool in, int32_t index, int32_t layerCount,
                             std::span<const uint8_t> before, std::span<const uint8_t> after) override {
        // Taking layers 2 to 4 into a set could read "group in 2 3 levels 0 0 0 -> 1 1 1". The
        // levels before and after are printed as given, with no check that both spans have equal
        // length.
        std::string s = std::string(in ? "group in " : "group out ") + join({index, layerCount}) + " levels";
        for (uint8_t v : before) s += " " + std::to_string(v);
        s += " ->";
        for (uint8_t v : after) s += " " + std::to_string(v);
        return log(s);
    }
    bool pushEventStrokeBegin(CEventMngr&, float x, float y, float p) override {
        return log("stroke begin " + point(x, y, p));
    }
    bool pushEventStrokeAdd(CEventMngr&, float x, float y, float p) override {
        return log("stroke add " + point(x, y, p));
    }
    bool pushEventStrokeEnd(CEventMngr&) override { return log("stroke end"); }
    bool cancelEventStroke(CEventMngr&) override { return log("stroke cancelled"); }
    bool pushEventLayerCmd(CEventMngr&, int32_t index, int32_t index2, int32_t cmd) override {
        return log("layer command " + join({index, index2, cmd}));
    }

    bool pushEventLayersCmd(CEventMngr&, int32_t code, int32_t active, int32_t value,
                            std::span<const int32_t> indices) override {
        std::string s = "layers " + join({code, active, value}) + " of";
        for (int32_t i : indices) s += " " + std::to_string(i);
        return log(s);
    }
    bool pushEventLayerValue(CEventMngr&, int32_t code, int32_t layer, int32_t value) override {
        return log("layer " + join({code, layer, value}));
    }
    bool pushEventMask(CEventMngr&, int32_t code, int32_t layer, int32_t mask, int32_t a,
                       int32_t b) override {
        return log("mask " + join({code, layer, mask, a, b}));
    }
    bool pushEventMaskName(CEventMngr&, int32_t layer, int32_t mask, const std::string& title) override {
        return log("mask name " + join({layer, mask}) + " " + title);
    }
    bool pushEventSelectFigure(CEventMngr&, int32_t code, int32_t layer, int32_t mask, uint8_t addType,
                               std::span<const sFPos> points, bool antiAlias) override {
        return log("select " + join({code, layer, mask, addType, antiAlias}) + points_(points));
    }
    bool pushEventFill(CEventMngr&, int32_t code, int32_t layer, uint32_t color,
                       std::span<const sFPos> points, bool antiAlias) override {
        // The cast is needed because a braced list refuses the narrowing from uint32_t. The colour
        // therefore prints signed: 0xFF000000 reads -16777216, while the paper colour above prints
        // unsigned.
        return log("fill " + join({code, layer, int32_t(color), antiAlias}) + points_(points));
    }
    bool pushEventFloodFill(CEventMngr&, int32_t code, int32_t layer, const sPos& start, int32_t target,
                            int32_t limit, bool antiAlias, int32_t addType) override {
        return log("flood " + join({code, layer, start.x, start.y, target, limit, antiAlias, addType}));
    }

    bool pushEventLayerOp(CEventMngr&, int32_t code, std::span<const int32_t> values,
                          const std::string& name) override {
        std::string s = "layer op " + std::to_string(code);
        for (int32_t v : values) s += " " + std::to_string(v);
        return log(name.empty() ? s : s + " '" + name + "'");
    }
    bool pushEventLayerImage(CEventMngr&, int32_t code, int32_t index, const TMTC& image,
                             const SQlyHeader* hdr, const std::string& name) override {
        // Only the size of the image is logged, so two images of equal size leave the same line
        // whatever their pixels. The header may be null and is then left out, as is an empty name.
        std::string s = "paste image " + join({code, index, image.m_dwWidth, image.m_dwHeight});
        if (hdr) s += " header " + join({hdr->viewPos.x, hdr->viewPos.y});
        return log(name.empty() ? s : s + " '" + name + "'");
    }
    bool pushEventPasteMask(CEventMngr&, int32_t active, int32_t index, const TChannel& ch, const TPoint& pos,
                            const std::string& title) override {
        return log("paste mask " + join({active, index, ch.m_dwWidth, ch.m_dwHeight, pos.x, pos.y}) + " " +
                   title);
    }
    bool pushEventAlphaColorRange(CEventMngr&, int32_t layer, int32_t mask, const SColorMask& param,
                                  const SPicCol*, const TChannel& ch) override {
        // The picked colours, whose pointer is not even named, and the pixels of the channel stay
        // out of the line.
        return log("colour range " +
                   join({layer, mask, param.cnt, param.isVRAM, ch.m_dwWidth, ch.m_dwHeight}));
    }
    bool pushEventPasteTextLayer(CEventMngr&, const SQlyHeader& hdr, const SBlkTextData& text,
                                 const TFontList& list, const std::string& name) override {
        return log("paste text " +
                   join({hdr.layerType, text.pos.x, text.pos.y, text.box.x, text.box.y, text.box.w,
                         text.box.h, list.Count()}) +
                   " '" + name + "'");
    }
    bool pushEventLayerDrawText(CEventMngr&, int32_t idx, int32_t w, int32_t h, const sPos& pos,
                                const sBox& box, const TFontList& list, bool newLayer,
                                bool targetMask) override {
        return log("draw text " + join({idx, w, h, pos.x, pos.y, box.x, box.y, box.w, box.h, list.Count(),
                                        newLayer, targetMask}));
    }
    bool pushEventLayerMoveText(CEventMngr&, int32_t idx, int32_t dx, int32_t dy) override {
        return log("move text " + join({idx, dx, dy}));
    }
    bool pushEventLayerRasterizeText(CEventMngr&, int32_t idx) override {
        return log("rasterize text " + std::to_string(idx));
    }
    bool pushEventPasteRuler(CEventMngr&, int32_t index, const TRulerData& ruler) override {
        return log("paste ruler " + std::to_string(index) + " '" + ruler.title() + "'");
    }

    bool pushEventLayersMove(CEventMngr&, int32_t code, int32_t active, int32_t mask, int32_t dx, int32_t dy,
                             int32_t option, std::span<const int32_t> indices) override {
        std::string s = "layers move " + join({code, active, mask, dx, dy, option}) + " of";
        for (int32_t i : indices) s += " " + std::to_string(i);
        return log(s);
    }
    bool pushEventPasteLayers(CEventMngr&, int32_t position, std::span<const CLayerData* const> layers,
                              int32_t value) override {
        // An empty list is refused before log is reached: no line is added and neither counter
        // moves. The other push calls have no such check.
        if (layers.empty()) return false;
        return log("paste layers " + join({position, int32_t(layers.size()), value}));
    }
    bool pushEventLayerCmdEx(CEventMngr&, int32_t code, int32_t layer, int32_t second, int32_t a,
                             int32_t b) override {
        return log("layer command ex " + join({code, layer, second, a, b}));
    }
    bool pushEventPaperCmd(CEventMngr&, int32_t code) override {
        return log("paper command " + std::to_string(code));
    }

    bool isRecording(const CEventMngr&) override { return true; }
    // Undo depth as the document sees it. Since a stroke's packets count singly, a begin, two
    // added points and an end raise it by 4.
    int32_t eventUndoCount(const CEventMngr&) override { return back; }
    int32_t eventRedoCount(const CEventMngr&) override { return fore; }
    // Undo and redo are one movement with the counters swapped: undo takes from back and gives to
    // fore, redo the reverse.
    bool undoEvent(CEventMngr&) override { return step(back, fore, "step back"); }
    bool redoEvent(CEventMngr&) override { return step(fore, back, "step forward"); }
    void clearEventRedo(CEventMngr&) override { fore = 0; }

private:
    // A new packet ends the redo branch, as in a real history: back 3 and fore 2 become 4 and 0.
    bool log(std::string s) {
        packets.push_back(std::move(s));
        ++back;
        fore = 0;
        return true;
    }
    bool step(int32_t& from, int32_t& to, const char* what) {
        // With nothing left on the side stepped from, or with refuseSteps set, the answer is false
        // and neither the counters nor the lines change.
        if (refuseSteps || from <= 0) return false;
        --from;
        ++to;
        // Appended directly and not through log, which would count the step as a new packet and
        // clear fore.
        packets.push_back(what);
        return true;
    }
    static std::string points_(std::span<const sFPos> points) {
        std::string s;
        for (const sFPos& p : points) {
            char buf[48];
            // %g drops trailing zeros, so a point reads " (12.5, 3)". Two floats in this form fit
            // the buffer with room to spare.
            std::snprintf(buf, sizeof buf, " (%g, %g)", double(p.x), double(p.y));
            s += buf;
        }
        return s;
    }
    static std::string point(float x, float y, float p) {
        // std::to_string prints six decimals, so 1.5 reads "1.500000" here, unlike the figure
        // points above.
        return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(p);
    }
    // Joins with single spaces and none at the ends: 1, -2, 3 gives "1 -2 3". Booleans arrive as 0
    // or 1.
    static std::string join(std::initializer_list<int32_t> v) {
        std::string s;
        for (int32_t x : v) s += (s.empty() ? "" : " ") + std::to_string(x);
        return s;
    }
};
