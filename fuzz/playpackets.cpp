// Replay of document packets. Input: a run of packets that the player's
// group handlers play onto a small document of three layers, two of them
// painted (the active one among them), a mask and the default rulers.
// Every index, size and count they carry must be checked against the
// document and the stream before use: nothing may be read beyond the
// stream, and no stated size may be allocated unchecked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../tests/support/PlayDriver.h"
#include "document/Paper.h"
#include "document/PaperServices.h"
#include "document/mask2.h"
#include "events/EventPacket.h"
#include "events/evntMngr.h"
#include "fuzzPaper.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "platform/Bytes.h"

namespace {

class FuzzHost : public DefaultPaperHost {
public:
    TStroke* stroke = nullptr;
    TStroke* mainStroke() override { return stroke; }
    TStroke* activeStroke(const TPaper&) override { return stroke; }
};

// Sides the search may state; larger ones are checked by the same code and
// only slow it down.
constexpr uint32_t kSide = 96;
constexpr int32_t kMove = 64;

bool sideAt(const SEvPacketView& v, uint32_t off) {
    return v.len < off + 4 || getLE32(v.payload + off) <= kSide;
}
bool moveAt(const SEvPacketView& v, uint32_t off) {
    if (v.len < off + 4) return true;
    const int32_t d = int32_t(getLE32(v.payload + off));
    return d >= -kMove && d <= kMove;
}

// A transform's frame stays near the small document: a frame flung far off
// it makes a work area as large as the memory budget allows, which the same
// code checks and which only slows the search.
constexpr float kFrameReach = 256.0f;
bool framePointsNear(const SEvPacketView& v, uint32_t off, uint32_t count) {
    for (uint32_t i = 0; i < 2 * count; ++i) {
        if (v.len < off + 4 * i + 4) return true;
        const uint32_t bits = getLE32(v.payload + off + 4 * i);
        float f;
        std::memcpy(&f, &bits, 4);
        if (!(f >= -kFrameReach && f <= kFrameReach)) return false;
    }
    return true;
}
bool oldCornersNear(const SEvPacketView& v) {
    for (uint32_t off = 0; off < 32; off += 4)
        if (v.len >= off + 4 && std::abs(int64_t(int32_t(getLE32(v.payload + off)))) > int64_t(kFrameReach))
            return false;
    return true;
}
uint32_t le16At(const SEvPacketView& v, uint32_t off) {
    return v.len < off + 2 ? 0 : uint32_t(v.payload[off]) | uint32_t(v.payload[off + 1]) << 8;
}

// Inputs whose sizes or offsets reach beyond the small document are left
// out.
bool smallEnough(const uint8_t* data, size_t size) {
    CEvSpanWalker w(data, size);
    SEvPacketView v;
    while (w.next(v)) {
        const uint8_t g = v.hdr.group, c = v.hdr.code;
        bool ok = true;
        if (g == EVG_PAPER && (c == 0 || c == 8))
            ok = sideAt(v, 0) && sideAt(v, 4) && sideAt(v, 8) && sideAt(v, 12);
        if (g == EVG_PAPER && (c == 2 || c == 3 || c == 9 || c == 12 || c == 37 || c == 38 || c == 39))
            ok = sideAt(v, 2) && sideAt(v, 6);
        if (g == EVG_PAPER && c == 36) ok = moveAt(v, 4) && moveAt(v, 8) && sideAt(v, 12) && sideAt(v, 16);
        if (g == EVG_PAPER && (c == 6 || c == 11)) {
            const uint32_t rc = c == 6 ? 2 : 4;
            ok = moveAt(v, rc) && moveAt(v, rc + 4) && moveAt(v, rc + 8) && moveAt(v, rc + 12);
        }
        if ((g == EVG_LAYER && (c == 0 || c == 11 || c == 14)) || g == EVG_IMAGE)
            ok = sideAt(v, 2) && sideAt(v, 6);
        if (g == EVG_LAYER && (c == 6 || c == 7 || c == 73 || c == 12 || c == 13 || c == 66 || c == 67))
            ok = moveAt(v, 4) && moveAt(v, 8);
        if (g == EVG_LAYER && (c == 39 || c == 41)) ok = sideAt(v, 4) && sideAt(v, 8);
        if (g == EVG_LAYER && c == 69) ok = moveAt(v, 2) && moveAt(v, 6);
        if (g == EVG_LAYER && (c == 128 || c == 129)) ok = moveAt(v, 4) && moveAt(v, 8);
        if (g == EVG_LAYERGROUP && (c == 9 || c == 10)) ok = moveAt(v, 4) && moveAt(v, 8);
        if (g == EVG_SELECT && (c == 8 || c == 25 || c == 26)) ok = moveAt(v, 4) && moveAt(v, 8);
        if (g == EVG_LAYER && c == 160) ok = moveAt(v, 14) && moveAt(v, 16);
        if (g == EVG_ALPHA) {
            const uint32_t box = c == 33 ? 2 : (c == 2 || c == 3 || c == 5) ? 44 : 26;
            ok = moveAt(v, box) && moveAt(v, box + 4) && sideAt(v, box + 8) && sideAt(v, box + 12);
            if (c == 2 || c == 3 || c == 5)
                ok = ok && sideAt(v, 12) && sideAt(v, 16) && moveAt(v, 4) && moveAt(v, 8);
        }
        if ((g == EVG_LAYER && c == 80) || (g == EVG_SELECT && c == 33))
            ok = framePointsNear(v, 14, le16At(v, 8));
        if (g == EVG_LAYER && c == 131) ok = framePointsNear(v, 14 + 2 * le16At(v, 10), le16At(v, 8));
        if ((g == EVG_LAYER && (c == 56 || c == 57)) || (g == EVG_SELECT && c == 32)) ok = oldCornersNear(v);
        if (!ok) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool init = (initPixelPutUnit(), true);
    (void)init;
    if (size > (1u << 20) || !smallEnough(data, size)) return 0;
    SPutContext ctx;
    CPutContextScope scope{ctx};
    QuietUi ui;
    IUiServices* prevUi = setUiServices(&ui);
    TStroke stroke{1};
    stroke.m_drawColor = 0x00406080u;
    FuzzHost host;
    host.stroke = &stroke;
    IPaperHost* prevHost = setPaperHost(&host);
    {
        TPaper paper(nullptr, fuzzDocumentNumber());
        TFlowImage* flow = paper.getActiveFlow();
        if (paper.LayerCreate("fuzz", flow, 32, 24) &&
            paper.eventLayerAdd(flow, 1, 32, 24, LM_STD, 255, true, false) &&
            paper.eventLayerAdd(flow, 2, 20, 16, LM_MUL, 200, true, false) &&
            paper.eventFillRect(flow, 1, sFPos{2, 2}, sFPos{20, 14}, false, false) &&
            // The active layer painted too: packets that act on it (a
            // transform, text) stop at once on an empty one.
            paper.eventFillRect(flow, paper.ActiveLayer(), sFPos{1, 1}, sFPos{17, 13}, false, false) &&
            paper.eventSelectRect(flow, 1, sFPos{4, 4}, sFPos{18, 12}, matNew, false)) {
            // The rulers a new picture has, for the ruler packets to act on.
            paper.setInitialtRuler(TPaper::kCreateRulerVersion);
            CEventMngr& m = *paper.recorder();
            m.clearStore();
            if (m.writeDataEx(0, data, uint32_t(size)) == size) {
                m.curStatus = esPlaying;
                m.playStroke = &stroke;
                playAll(m);
            }
        }
    }
    setPaperHost(prevHost);
    setUiServices(prevUi);
    return 0;
}
