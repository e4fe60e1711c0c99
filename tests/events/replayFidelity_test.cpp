// What is recorded replays to what was done: the resolution change records
// the form it made, a properties change records no field it left alone,
// a failed stroke end stops the replay, and operations that fail or cannot
// be recorded leave neither a change nor an undo step behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/Paper_docHash.h"
#include "document/layerEvents.h"
#include "document/psdLoad.h"
#include "document/undoUty.h"
#include "events/EventPacket.h"
#include "events/evntMngr.h"
#include "image/blocks.h"
#include "playSession.h"
#include "rulers/rulerData.h"
#include "rulers/rulerMngr.h"
#include "support/PsdTestWriter.h"
#include "support/ReplaySession.h"

namespace {

void* refuseTiles(size_t) {
    return nullptr;
}

// Block allocations fail while one of these lives.
struct SRefuseTiles {
    TBlockAllocFunc prev = setBlockAllocFunc(&refuseTiles);
    ~SRefuseTiles() { setBlockAllocFunc(prev); }
};

class ReplayFidelity : public ReplaySessionTest {
protected:
    int32_t undoCount() const { return A->undoMngr()->getUndoCnt(); }
    // The code of the newest event packet of A's stream.
    uint8_t lastEventCode() const {
        const CEventMngr& rec = *A->recorder();
        std::vector<uint8_t> b(rec.curLength);
        EXPECT_EQ(rec.readData(0, b.data(), uint32_t(b.size())), b.size());
        CEvSpanWalker w(b.data(), b.size());
        SEvPacketView v;
        uint8_t code = 0xFF;
        while (w.next(v))
            if (v.hdr.group != EVG_STATUS && v.hdr.group != EVG_INFO) code = v.hdr.code;
        EXPECT_TRUE(w.done());
        return code;
    }
    void strokeOn(TPaper& P, TStroke& stroke, int32_t layer) {
        stroke.m_drawLayer = layer;
        SPutContext c;
        P.buildPutContext(c, &stroke);
        CPutContextScope scope(c);
        TFlowImage& f = *P.getActiveFlow();
        for (int32_t i = 0; i < 12; ++i) {
            const float x = 4.0f + 2.0f * float(i), y = 6.0f + float(i % 3);
            const float p = i == 11 ? 0.0f : 0.7f;
            if (i == 0)
                ASSERT_TRUE(P.eventStrokeBegin5(f, stroke, x, y, p, true));
            else
                ASSERT_TRUE(P.eventStrokeAdd5(f, stroke, x, y, p, true));
        }
        sBox box{};
        ASSERT_TRUE(P.eventStrokeEnd5(f, stroke, box, true));
    }
    // An operation that must fail and leave the document, the history and
    // the recording as they were.
    void expectRefusedWithoutTrace(const char* name, const std::function<bool()>& op) {
        SCOPED_TRACE(name);
        const uint32_t events = A->recorder()->eventCnt, length = A->recorder()->curLength;
        const int32_t undos = undoCount();
        const uint64_t before = doc_hash::documentHash(*A);
        EXPECT_FALSE(op());
        EXPECT_EQ(A->recorder()->eventCnt, events);
        EXPECT_EQ(A->recorder()->curLength, length);
        EXPECT_EQ(undoCount(), undos) << "no undo step without its event";
        EXPECT_EQ(doc_hash::documentHash(*A), before);
    }
};

TEST_F(ReplayFidelity, eachResolutionChangeRecordsTheFormItMade) {
    openRecording("reso", 40, 30);
    struct Case {
        const char* name;
        std::function<bool()> op;
        uint8_t code;
    };
    const std::vector<Case> cases = {
        {"second form", [&] { return A->eventEditResolutionHQ2(flow(), 60, 44, 0, true); }, 12},
        {"third form, texts kept", [&] { return A->eventEditResolutionHQ3(flow(), 50, 36, 0, false, true); },
         38},
        {"third form, texts scaled", [&] { return A->eventEditResolutionHQ3(flow(), 44, 32, 0, true, true); },
         39},
        {"first form", [&] { return A->eventEditResolutionHQ(flow(), 40, 30, 0, true); }, 9},
    };
    ASSERT_TRUE(A->eventFillEllipse(flow(), 0, 1, sFPos{3, 3}, sFPos{30, 22}, true, true));
    hashEventsSince(2, "ellipse");
    for (const Case& c : cases) {
        recordSteps({{c.name, c.op}});
        EXPECT_EQ(lastEventCode(), c.code) << c.name;
    }
    replay();
}

TEST_F(ReplayFidelity, aPropertiesChangeReplaysOnlyWhatItChanged) {
    openRecording("props", 40, 30);
    ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 40, 30, LM_STD, 255, true, true));
    ASSERT_TRUE(A->eventFillRect(flow(), 1, sFPos{4, 5}, sFPos{30, 20}, false, true));
    hashEventsSince(2, kSetUp);
    // The dialog's record holds other values in the fields the change mask
    // leaves out: a position, a mode, an opacity, a dither and a sheet colour.
    TLayerOptionValue v;
    v.X = 7;
    v.Y = 4;
    v.Name = "線画";
    v.LayerMode = LM_MUL;
    v.Opaque = 90;
    v.Dither = true;
    v.DitherDensity = 40;
    v.SheetColor = {lscCustomRGB, 0x123456u};
    TLayerOptionValue moved = v;
    moved.Name = "moved";
    recordSteps({
        {"name only", [&] { return A->eventLayerProperty(1, v, LOV_NAME, true); }},
        {"opacity only", [&] { return A->eventLayerProperty(1, v, LOV_OPACITY, true); }},
        {"mode and sheet", [&] { return A->eventLayerProperty(1, v, LOV_MODE | LOV_SHEET_COLOR, true); }},
        {"position and name", [&] { return A->eventLayerProperty(1, moved, LOV_POSITION | LOV_NAME, true); }},
    });
    const CLayerData& l = *A->getLayerData(1);
    EXPECT_EQ(l.title, "moved");
    EXPECT_EQ(l.viewPos, (sPos{7, 4}));
    EXPECT_EQ(l.Opacity(), 90);
    EXPECT_FALSE(l.ditherEnable) << "the dither was never asked for";
    replay();
}

TEST_F(ReplayFidelity, aStrokeEndThatFailsStopsTheReplay) {
    // A host that hands out the newest engine's renderer.
    PlaySession pen;
    openRecording("stroke", 40, 30);
    ASSERT_TRUE(A->switchPaintLevel(PAINT_LEVEL_Qs5));
    ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 40, 30, LM_STD, 255, true, true));
    strokeOn(*A, pen.stroke, 1);
    CEventMngr& src = *A->recorder();
    std::vector<uint8_t> bytes(src.curLength);
    ASSERT_EQ(src.readData(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
    loadPlayer(bytes);
    ASSERT_TRUE(B->startPaintModeQS5());
    std::unique_ptr<SRefuseTiles> refuse;
    uint32_t played = 0;
    // From the begin on, the layer's tiles get no memory: the stroke cannot
    // land on the replayed document.
    const SPlayDriverResult res = playAll(*B->recorder(), [&](const SEventHdr&) {
        if (++played == 3) refuse = std::make_unique<SRefuseTiles>();
    });
    refuse.reset();
    EXPECT_FALSE(res.ok) << "a replay that lost a stroke says so";
    EXPECT_EQ(int(res.failed.group), int(EVG_STROKE_LAST));
}

TEST_F(ReplayFidelity, operationsThatCannotBeRecordedOrWrittenLeaveNoStep) {
    openRecording("refused", 40, 30);
    ASSERT_TRUE(A->eventLayerAdd(flow(), 1, 40, 30, LM_STD, 255, true, true));
    hashEventsSince(2, kSetUp);
    // No gradient set is current (the host has no gradient list): the
    // gradient cannot be recorded, so it is not drawn either.
    ASSERT_EQ(A->getCurGradColorGroup(), nullptr);
    expectRefusedWithoutTrace("gradient", [&] {
        SPutContext c;
        A->buildPutContext(c, &stroke);
        CPutContextScope scope(c);
        return A->eventLayerGradation(flow(), 1, sFPos{2, 2}, sFPos{30, 20}, false, true);
    });
    // The empty layer's tiles get no memory: the paste cannot be written.
    TMTC pic(20, 12);
    ASSERT_TRUE(pic.isEnable());
    pic.fillAll(0xFF204060u);
    expectRefusedWithoutTrace("paste", [&] {
        SRefuseTiles refuse;
        return A->eventLayerPaste(flow(), 1, pic, nullptr, "", true);
    });
    // Both still work when they can.
    recordSteps({{"paste", [&] { return A->eventLayerPaste(flow(), 1, pic, nullptr, "", true); }}});
    replay();
}

// The titles of a document's rulers, in list order.
std::vector<std::string> rulerTitles(const TPaper& P) {
    std::vector<std::string> t;
    if (const TRulerMngr* m = P.rulers())
        for (int32_t i = 0; i < m->Count(); ++i) t.push_back(m->getRulerData(i)->title());
    return t;
}

TEST_F(ReplayFidelity, anOpenedPsdHasTheRulersItsRecordingGivesIt) {
    PsdDocSpec s;
    s.w = 24;
    s.h = 16;
    PsdLayerSpec L;
    L.right = 24;
    L.bottom = 16;
    for (int16_t ch = 0; ch < 3; ++ch) L.channels.push_back({ch, psdPlane(24, 16, uint8_t(40 * ch + 9)), 0});
    s.layers.push_back(L);
    const PsdBytes file = psdLayeredFile(s);
    A = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
    A->recorder()->setOwnerRenderers(&render4, &render5);
    ASSERT_EQ(loadPsdMem(file.data(), file.size(), "/in/doc.psd", *A), 0);
    const std::vector<std::string> opened = rulerTitles(*A);
    EXPECT_EQ(opened.size(), 6u) << "the default rulers of a new document";
    // The recording's creation alone, replayed.
    CEventMngr& src = *A->recorder();
    std::vector<uint8_t> bytes(src.curLength);
    ASSERT_EQ(src.readData(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
    loadPlayer(bytes);
    SEventHdr h{};
    ASSERT_EQ(B->recorder()->startPlaying(), ersOK);
    (void)h;
    EXPECT_EQ(rulerTitles(*B), opened);
}

} // namespace
