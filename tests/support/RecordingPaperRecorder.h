// Packet writers that log what the document's operations asked to record,
// one line a packet, and answer that they recorded it. Install one for a
// scope with TScopedPaperRecorder.
#pragma once

#include <string>
#include <vector>

#include "document/PaperServices.h"

class RecordingPaperRecorder : public IPaperRecorder {
public:
    std::vector<std::string> packets;
    // The recorded stream as undo sees it: events behind and ahead of the
    // end, each packet one event. A step that is refused (refuseSteps)
    // changes nothing.
    int32_t back = 0;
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
    bool pushEventLayerCmd(CEventMngr&, int32_t index, int32_t index2, int32_t cmd) override {
        return log("layer command " + join({index, index2, cmd}));
    }

    bool isRecording(const CEventMngr&) override { return true; }
    int32_t eventUndoCount(const CEventMngr&) override { return back; }
    int32_t eventRedoCount(const CEventMngr&) override { return fore; }
    bool undoEvent(CEventMngr&) override { return step(back, fore, "step back"); }
    bool redoEvent(CEventMngr&) override { return step(fore, back, "step forward"); }
    void clearEventRedo(CEventMngr&) override { fore = 0; }

private:
    bool log(std::string s) {
        packets.push_back(std::move(s));
        ++back;
        fore = 0;
        return true;
    }
    bool step(int32_t& from, int32_t& to, const char* what) {
        if (refuseSteps || from <= 0) return false;
        --from;
        ++to;
        packets.push_back(what);
        return true;
    }
    static std::string point(float x, float y, float p) {
        return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(p);
    }
    static std::string join(std::initializer_list<int32_t> v) {
        std::string s;
        for (int32_t x : v) s += (s.empty() ? "" : " ") + std::to_string(x);
        return s;
    }
};
