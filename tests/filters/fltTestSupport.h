// A document with a window stand-in for the filter tests: the window counts
// what the driver asks of it, the recorder's packets can be read back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../events/playSession.h"
#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/Paper.h"
#include "document/Paper_testSupport.h"
#include "document/mask2.h"
#include "document/undoUty.h"
#include "events/EventPacket.h"
#include "events/evntMngr.h"
#include "filters/FilterUtil4.h"
#include "image/vtc.h"

struct FakeFltWindow : IFltDrawWindow {
    TPaper* P = nullptr;
    std::vector<sRect> merges;
    int modifiedCalls = 0, viewUpdates = 0, repaints = 0;
    TPaper* paper() const override { return P; }
    void StartMergeThread(const sRect& r, bool) override { merges.push_back(r); }
    void setModified(bool) override { ++modifiedCalls; }
    void UpdatePaperView() override { ++viewUpdates; }
    void Repaint() override { ++repaints; }
};

struct SFltPacket {
    int group, code;
    std::vector<uint8_t> payload;
};

inline std::vector<SFltPacket> fltPacketsOf(const CEventMngr& m, uint32_t from) {
    std::vector<uint8_t> b(m.curLength - from);
    if (!b.empty()) m.readData(from, b.data(), uint32_t(b.size()));
    std::vector<SFltPacket> out;
    CEvSpanWalker w(b.data(), b.size());
    SEvPacketView v;
    while (w.next(v))
        out.push_back({v.hdr.group, v.hdr.code, std::vector<uint8_t>(v.payload, v.payload + v.len)});
    EXPECT_TRUE(w.done());
    return out;
}

// Every pixel of a tiled image, row by row.
inline std::vector<uint32_t> pixelsOf(const CBlockVMTC& img) {
    std::vector<uint32_t> v;
    v.reserve(size_t(img.imageSize.x) * size_t(img.imageSize.y));
    for (int32_t y = 0; y < img.imageSize.y; ++y)
        for (int32_t x = 0; x < img.imageSize.x; ++x) v.push_back(img.getColor(x, y));
    return v;
}

// A picture of w x h with one painted layer (index 0), seen through the
// window stand-in.
struct FltDocument {
    // The pen and renderers whose records precede a filter event.
    PlaySession session;
    std::unique_ptr<TPaper> P;
    FakeFltWindow win;
    explicit FltDocument(int32_t w = 40, int32_t h = 30) {
        P = makeNewPicture(w, h);
        P->recorder()->setOwnerRenderers(&session.render4, &session.render5);
        EXPECT_TRUE(P->startPaintModeQS5());
        EXPECT_TRUE(P->switchPaintLevel(PAINT_LEVEL_Qs5));
        win.P = P.get();
        CBlockVMTC& img = *layer().imageTC;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t a = (x + y) % 3 == 0 ? 0u : (x * 37 + y * 11) % 3 == 0 ? 128u : 255u;
                img.setPixel(x, y,
                             (a << 24) | (uint32_t(x * 6) << 16) | (uint32_t(y * 8) << 8) | uint32_t(x ^ y));
            }
        P->RefreshFlow(*flow(), 0, false);
    }
    CLayerData& layer() const { return *P->getLayerData(0); }
    TFlowImage* flow() const { return P->getActiveFlow(); }
    // A selection of value v over box (paper coordinates), made active.
    void select(const sBox& box, uint8_t v = 255) {
        const sSize s = P->paperSize();
        auto m = std::make_unique<CMaskData>(0, s.x, s.y);
        for (int32_t y = box.y; y < box.y + box.h; ++y)
            for (int32_t x = box.x; x < box.x + box.w; ++x) m->maskTC->setPixel(x, y, v);
        P->masks()->insertAt(1, std::move(m));
        P->masks()->renumberIndex();
        P->masks()->setCurIndex(1);
    }
};
