// The fixture of the selection, fill and several-layer tests: a document
// with a stroke to draw with, recording UI services for the keys and the
// cursor, recorded packets, and snapshots of layers and masks on the paper.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Paper_testSupport.h"
#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "support/RecordingPaperRecorder.h"

class SelFillHost : public DefaultPaperHost {
public:
    TStroke* stroke = nullptr;
    bool oldShortCut = false;
    SPaperFillDefaults defaults;
    TStroke* activeStroke(const TPaper&) override { return stroke; }
    bool useOldShortCut() override { return oldShortCut; }
    SPaperFillDefaults fillDefaults() override { return defaults; }
};

class SelFillTest : public ::testing::Test {
protected:
    void SetUp() override {
        initPixelPutUnit();
        prevHost = setPaperHost(&host);
        host.stroke = &stroke;
        stroke.m_drawColor = 0x00336699u;
    }
    void TearDown() override {
        P.reset();
        setPaperHost(prevHost);
    }

    // A new picture of w x h with a transparent first layer.
    TPaper& picture(int32_t w, int32_t h) {
        P = makeNewPicture(w, h);
        rec.packets.clear();
        rec.back = rec.fore = 0;
        return *P;
    }
    // A document of w x h built from nodes.
    TPaper& document(std::vector<SNode>& nodes, int32_t w = 20, int32_t h = 16) {
        P = makeTestPaper(w, h);
        buildDocument(*P, nodes);
        rec.packets.clear();
        rec.back = rec.fore = 0;
        return *P;
    }
    // A raster layer opaque over box (w 0: the whole image).
    static SNode opaque(sBox box) {
        SNode n = raster(LM_STD, 255, 3);
        n.paint = box;
        n.alphaKind = 1;
        return n;
    }
    TPaperTestAccess in() { return inside(*P); }
    CMaskMngr& masks() { return *inside(*P).maskMngr; }

    // The active mask's bytes over the paper, row by row (0 without image).
    std::vector<uint8_t> maskBytes() {
        std::vector<uint8_t> v;
        const CMaskData* m = masks().getActiveMask();
        for (int32_t y = 0; y < P->paperSize().y; ++y)
            for (int32_t x = 0; x < P->paperSize().x; ++x) {
                const int32_t b = maskHasImage(m) ? m->getMaskValue(x, y) : 0;
                v.push_back(uint8_t(b < 0 ? 0 : b));
            }
        return v;
    }
    // A layer's level-0 pixels over its image, row by row.
    static std::vector<uint32_t> layerPixels(const CLayerData& l) {
        std::vector<uint32_t> v;
        for (int32_t y = 0; y < l.imageTC->imageSize.y; ++y)
            for (int32_t x = 0; x < l.imageTC->imageSize.x; ++x) v.push_back(l.imageTC->getColor(x, y));
        return v;
    }
    // The active mask: a paper-sized image at (0, 0) holding value over r,
    // the selection enabled.
    void maskOver(const sRect& r, uint8_t value) {
        CMaskData* m = masks().getActiveMask();
        ASSERT_TRUE(m->createMask(P->paperSize().x, P->paperSize().y));
        m->viewPos = {0, 0};
        sRect c = r;
        ASSERT_TRUE(m->maskTC->fillArea(c, value));
        m->updateMipmap();
        P->EnableSelection();
    }
    // The active mask set to 255 over paper rectangle r, 0 elsewhere.
    void setMaskRect(const sRect& r) {
        CMaskData* m = masks().getActiveMask();
        ASSERT_TRUE(m->createMask(P->paperSize().x, P->paperSize().y));
        m->viewPos = {0, 0};
        sRect c = r;
        ASSERT_TRUE(m->maskTC->fillArea(c, 255));
        m->updateMipmap();
    }
    bool undo() {
        int32_t index = P->ActiveLayer();
        sRect rect;
        uint16_t update = 0;
        return P->eventLayerUndo(P->getActiveFlow(), index, rect, update);
    }
    bool redo() {
        int32_t index = P->ActiveLayer();
        sRect rect;
        uint16_t update = 0;
        return P->eventLayerRedo(P->getActiveFlow(), index, rect, update);
    }

    // Activating a layer chooses the installed context's puts: a context of
    // the test's own.
    SPutContext putCtx;
    CPutContextScope usePut{putCtx};
    ScopedUiServices ui;
    RecordingPaperRecorder rec;
    TScopedPaperRecorder installRec{rec};
    SelFillHost host;
    IPaperHost* prevHost = nullptr;
    TStroke stroke{0};
    std::unique_ptr<TPaper> P;
};
