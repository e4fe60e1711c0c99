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

private:
    bool log(std::string s) {
        packets.push_back(std::move(s));
        return true;
    }
    static std::string join(std::initializer_list<int32_t> v) {
        std::string s;
        for (int32_t x : v) s += (s.empty() ? "" : " ") + std::to_string(x);
        return s;
    }
};
