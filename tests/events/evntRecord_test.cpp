// Recording of the document's operations: a scripted session on a real
// document writes the packets of each operation, with the status before it,
// into its recorder; strokes are batched by sixteen points into one event;
// refused codes and strokes whose begin was not written leave nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "document/Paper_testSupport.h"
#include "document/clipFormats.h"
#include "document/layerEvents.h"
#include "document/qsiFile.h"
#include "events/EventPacket.h"
#include "events/evntMngr.h"
#include "events/evntRecord.h"
#include "events/statusRec.h"
#include "image/blocks.h"
#include "image/channel.h"
#include "image/strokePut.h"
#include "image/vorsaWrap.h"
#include "paint/Stroke.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "paint/penShp.h"
#include "platform/Bytes.h"
#include "platform/TextConv.h"
#include "playSession.h"
#include "rulers/ParallelRuler.h"
#include "rulers/rulerRecord.h"
#include "support/TextLayerSupport.h"

namespace {

template <class T> T val(T v) {
    return v;
}

struct SPacket {
    int group, code;
    std::vector<uint8_t> payload;
    uint32_t pos;
};

std::vector<SPacket> packetsOf(const CEventMngr& m, uint32_t from = 0) {
    std::vector<uint8_t> b(m.curLength - from);
    if (!b.empty()) m.readData(from, b.data(), uint32_t(b.size()));
    std::vector<SPacket> out;
    CEvSpanWalker w(b.data(), b.size());
    SEvPacketView v;
    while (w.next(v))
        out.push_back(
            {v.hdr.group, v.hdr.code, std::vector<uint8_t>(v.payload, v.payload + v.len), from + v.pos});
    EXPECT_TRUE(w.done());
    return out;
}

// "group/code" of every packet that is not a status or information record.
std::vector<std::string> eventHeads(const std::vector<SPacket>& ps) {
    std::vector<std::string> out;
    for (const SPacket& p : ps)
        if (p.group != EVG_STATUS && p.group != EVG_INFO)
            out.push_back(std::to_string(p.group) + "/" + std::to_string(p.code));
    return out;
}

std::vector<int> statusBefore(const std::vector<SPacket>& ps, size_t i) {
    std::vector<int> out;
    while (i > 0 && ps[i - 1].group == EVG_STATUS) out.insert(out.begin(), ps[--i].code);
    return out;
}

size_t indexOf(const std::vector<SPacket>& ps, int group, int code, size_t from = 0) {
    for (size_t i = from; i < ps.size(); ++i)
        if (ps[i].group == group && ps[i].code == code) return i;
    return ps.size();
}

template <class R> R recOf(const SPacket& p) {
    R r{};
    EXPECT_GE(p.payload.size(), sizeof r);
    std::memcpy(&r, p.payload.data(), std::min(sizeof r, p.payload.size()));
    return r;
}

// A document of the newest paint level whose recorder takes the pen and
// both renderers; the real packet writers are the default.
class RecordSession : public ::testing::Test {
protected:
    void TearDown() override { P.reset(); }
    void makePicture(ePaintLevel level) {
        P = std::make_unique<TPaper>(nullptr, nextTestDocumentNumber());
        rec = P->recorder();
        ASSERT_NE(rec, nullptr);
        rec->setOwnerRenderers(&render4, &render5);
        if (level == PAINT_LEVEL_Qs1) {
            ASSERT_TRUE(P->switchPaintLevel(PAINT_LEVEL_Qs1));
        }
        ASSERT_TRUE(P->LayerCreate("session", P->getActiveFlow(), 96, 64));
        if (level >= PAINT_LEVEL_Qs4) {
            ASSERT_TRUE(P->startPaintModeQS5());
            ASSERT_TRUE(P->switchPaintLevel(level));
        }
    }
    // A stroke of n points on layer through the document's operations.
    void stroke5(int32_t layer, int32_t n, std::vector<SEvStrokePoint>* points = nullptr) {
        stroke.m_drawLayer = layer;
        SPutContext ctx;
        P->buildPutContext(ctx, &stroke);
        CPutContextScope use(ctx);
        TFlowImage& f = *P->getActiveFlow();
        for (int32_t i = 0; i < n; ++i) {
            const float x = 10.0f + 1.5f * float(i), y = 20.0f + float(i % 5) * 0.25f;
            const float p = i + 1 == n ? 0.0f : 0.5f + 0.01f * float(i);
            if (points) points->push_back({x, y, p});
            if (i == 0)
                ASSERT_TRUE(P->eventStrokeBegin5(f, stroke, x, y, p, true));
            else
                ASSERT_TRUE(P->eventStrokeAdd5(f, stroke, x, y, p, true)) << i;
        }
        sBox box{};
        ASSERT_TRUE(P->eventStrokeEnd5(f, stroke, box, true));
    }

    ScopedUiServices ui;
    // The host, the pen and both renderers.
    PlaySession session;
    TStroke& stroke = session.stroke;
    CPenRender& render4 = session.render4;
    CPenRender5& render5 = session.render5;
    std::unique_ptr<TPaper> P;
    CEventMngr* rec = nullptr;
};

TEST_F(RecordSession, scriptedSessionWritesThePacketsOfEachOperation) {
    makePicture(PAINT_LEVEL_Qs5);
    TFlowImage* flow = P->getActiveFlow();
    ASSERT_TRUE(P->eventLayerAdd(flow, LM_STD, true));
    ASSERT_TRUE(P->EventLayerTrans(1, 128, true));
    std::vector<SEvStrokePoint> points;
    const uint32_t eventsBeforeStroke = rec->eventCnt;
    const uint32_t strokeFrom = rec->curLength;
    stroke5(1, 40, &points);
    EXPECT_EQ(rec->eventCnt, eventsBeforeStroke + 1) << "the whole stroke is one event";
    EXPECT_EQ(rec->topEventPos, rec->curLength);
    EXPECT_EQ(rec->evTopTable.getTopValue(), strokeFrom);
    EXPECT_FALSE(rec->isStroking());
    ASSERT_TRUE(P->eventFillRect(flow, 1, sFPos{4, 5}, sFPos{30, 20}, true, true));
    ASSERT_TRUE(P->eventLayerName(flow, 1, "線画", true));
    ASSERT_TRUE(
        P->eventSelectRect(flow, 1, sFPos{2.5f, 3.0f}, sFPos{40.0f, 30.0f}, P->getMaskAddType(), true));

    const std::vector<SPacket> ps = packetsOf(*rec);
    const std::vector<std::string> want = {"2/8",   "2/254", "4/0", "4/17", "80/0", "17/16",
                                           "17/16", "18/8",  "6/1", "4/26", "10/16"};
    EXPECT_EQ(eventHeads(ps), want);
    // Every byte written belongs to a registered event.
    EXPECT_EQ(rec->topEventPos, rec->curLength);

    // The recording opens with the application record, then the create.
    ASSERT_FALSE(ps.empty());
    EXPECT_EQ(ps[0].group, EVG_STATUS);
    EXPECT_EQ(ps[0].code, EVS_APP_STAT);
    const SEvCreatePaperEx create = recOf<SEvCreatePaperEx>(ps[indexOf(ps, EVG_PAPER, 8)]);
    EXPECT_EQ(val(create.width), 96u);
    EXPECT_EQ(val(create.height), 64u);
    EXPECT_EQ(val(create.verRuler), 1);
    // The begin of the recording states the document and the time.
    const size_t begin = indexOf(ps, EVG_PAPER, EVP_BEGIN);
    ASSERT_LT(begin, ps.size());
    EXPECT_EQ(ps[begin - 1].group, EVG_INFO);

    // The layer create names its target first.
    const size_t add = indexOf(ps, EVG_LAYER, 0);
    const std::vector<int> addStatus = statusBefore(ps, add);
    // Nothing else changed since the begin of the recording.
    EXPECT_EQ(addStatus, std::vector<int>{EVS_TRGT_OBJ});
    const SEvLayerCreate lc = recOf<SEvLayerCreate>(ps[add]);
    EXPECT_EQ(val(lc.idx), 1);
    EXPECT_EQ(val(lc.width), 96u);
    EXPECT_EQ(val(lc.opacity), 255);
    EXPECT_EQ(val(lc.flags), 1) << "visible, transparency lock off";

    // The opacity states the layer's whole attribute set with the new value.
    const SEvLayerAttr attr = recOf<SEvLayerAttr>(ps[indexOf(ps, EVG_LAYER, 17)]);
    EXPECT_EQ(val(attr.idx), 1);
    EXPECT_EQ(val(attr.opacity), 128);
    EXPECT_EQ(val(attr.mode), uint8_t(LM_STD));
    EXPECT_EQ(val(attr.flags) & EV_LAYER_VISIBLE, EV_LAYER_VISIBLE);

    // The stroke: pen status, the begin with its target, two full batches
    // and the last eight points, exactly as they were drawn.
    const size_t sb = indexOf(ps, EVG_STROKE5, 0);
    const std::vector<int> penStatus = statusBefore(ps, sb);
    EXPECT_NE(std::find(penStatus.begin(), penStatus.end(), EVS_PEN_ATTR), penStatus.end());
    EXPECT_NE(std::find(penStatus.begin(), penStatus.end(), EVS_PEN5_STROKE_PARAM), penStatus.end());
    const SEvStrokeTarget t = recOf<SEvStrokeTarget>(ps[sb]);
    EXPECT_EQ(val(t.layer), 1);
    EXPECT_EQ(val(t.select), uint16_t(P->getActiveMaskIndex()));
    std::vector<SEvStrokePoint> written;
    for (size_t i = sb + 1; i < sb + 4; ++i) {
        const SPacket& b = ps[i];
        SEvStrokePoint pts[16];
        ASSERT_TRUE(evReadStrokePoints(b.payload.data(), uint32_t(b.payload.size()), uint8_t(b.code), pts));
        written.insert(written.end(), pts, pts + b.code);
    }
    ASSERT_EQ(written.size(), points.size());
    EXPECT_EQ(std::memcmp(written.data(), points.data(), points.size() * sizeof(SEvStrokePoint)), 0);

    // The fill states every engine's pen; the rename carries UTF-16 text.
    const size_t fill = indexOf(ps, EVG_FILL, 1);
    const SEvFillCmd fc = recOf<SEvFillCmd>(ps[fill]);
    EXPECT_EQ(val(fc.layer), 1);
    EXPECT_EQ(val(fc.p0.x), 4);
    EXPECT_EQ(val(fc.p1.y), 20);
    const SPacket& name = ps[indexOf(ps, EVG_LAYER, 26)];
    const SEvObjName on = recOf<SEvObjName>(name);
    EXPECT_EQ(val(on.idx), 1);
    const std::vector<uint8_t> utf16 = {0xDA, 0x7D, 0x3B, 0x75, 0, 0}; // 線画
    EXPECT_EQ(std::vector<uint8_t>(name.payload.begin() + 4, name.payload.end()), utf16);
    const SEvSelectDraw sel = recOf<SEvSelectDraw>(ps[indexOf(ps, EVG_SELECT, 16)]);
    EXPECT_EQ(val(sel.layer), 1);
    EXPECT_EQ(val(sel.p0.x), 2) << "2.5 rounds half to even";
    EXPECT_EQ(val(sel.p1.x), 40);
}

TEST_F(RecordSession, refusedCodesWriteNothing) {
    makePicture(PAINT_LEVEL_Qs5);
    const uint32_t len = rec->curLength, events = rec->eventCnt;
    EXPECT_FALSE(rec->pushEventLayerCmd(0, 0, 6));
    EXPECT_FALSE(rec->pushEventLayerCmdEx(0, 0, 11, 0, 0));
    EXPECT_FALSE(rec->pushEventLayersCmd(119, 0, 0, {}));
    EXPECT_FALSE(rec->pushEventGlobalCmd(7));
    EXPECT_FALSE(rec->pushEventSelectCmd(0, 0, 7));
    EXPECT_FALSE(rec->pushEventSelectCmdData2(0, 0, 22, 0, 0));
    EXPECT_FALSE(rec->pushEventFillCmd(0, 0u, 3, SEvPoint{}, SEvPoint{}));
    EXPECT_FALSE(rec->pushEventImage(0, TMTC(2, 2), 6, "", nullptr));
    const uint32_t two[2] = {1, 2};
    EXPECT_FALSE(rec->pushEventFilter2(0, 0, two, 5));
    EXPECT_FALSE(rec->pushEventFilterComplex(40, CEventMngr::makeFilterComplex(0, 0, 4, 1), two));
    EXPECT_EQ(rec->curLength, len);
    EXPECT_EQ(rec->eventCnt, events);
    // A known code is written, with the same layer twice.
    EXPECT_TRUE(rec->pushEventLayerCmd(0, 0, 32));
    const std::vector<SPacket> ps = packetsOf(*rec, len);
    ASSERT_FALSE(ps.empty());
    EXPECT_EQ(ps.back().group, EVG_LAYER);
    EXPECT_EQ(ps.back().code, 32);
    EXPECT_EQ(ps.back().payload, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(RecordSession, strokesAreBatchedBySixteenPoints) {
    makePicture(PAINT_LEVEL_Qs5);
    struct Case {
        int32_t points;
        std::vector<std::string> batches;
    };
    // The last batch is never empty: a full batch is written only when a
    // further point arrives. A lone point of pressure 0 paints nothing, and
    // a stroke that paints nothing is no event.
    const Case cases[] = {
        {1, {}},
        {16, {"80/0", "18/16"}},
        {17, {"80/0", "17/16", "18/1"}},
        {32, {"80/0", "17/16", "18/16"}},
        {40, {"80/0", "17/16", "17/16", "18/8"}},
    };
    for (const Case& c : cases) {
        const uint32_t from = rec->curLength, events = rec->eventCnt;
        stroke5(0, c.points);
        EXPECT_EQ(eventHeads(packetsOf(*rec, from)), c.batches) << c.points;
        EXPECT_EQ(rec->eventCnt, events + (c.batches.empty() ? 0 : 1)) << c.points;
    }
    // A last batch of no points still reads as one (the player takes it as
    // the end of the stroke).
    EXPECT_EQ(getPacketLength(EVG_STROKE_LAST, 0, nullptr, 0), 0);
}

TEST_F(RecordSession, strokeWhoseBeginWasNotWrittenRecordsNothing) {
    makePicture(PAINT_LEVEL_Qs5);
    // A failed status write (no pen to take the records from): the begin
    // fails and neither the points nor the end reach the stream.
    const uint32_t len = rec->curLength, events = rec->eventCnt;
    rec->ownerStroke = nullptr;
    EXPECT_FALSE(rec->pushEventStrokeBegin(1, 2, 0.5f));
    rec->ownerStroke = &stroke;
    for (int32_t i = 0; i < 20; ++i) EXPECT_FALSE(rec->pushEventStrokeAdd(float(i), 2, 0.5f));
    EXPECT_FALSE(rec->pushEventStrokeEnd());
    EXPECT_EQ(rec->curLength, len);
    EXPECT_EQ(rec->eventCnt, events);
    // The next stroke is recorded whole.
    EXPECT_TRUE(rec->pushEventStrokeBegin(1, 2, 0.5f));
    EXPECT_TRUE(rec->pushEventStrokeAdd(3, 2, 0.5f));
    EXPECT_TRUE(rec->pushEventStrokeEnd());
    EXPECT_EQ(eventHeads(packetsOf(*rec, len)), (std::vector<std::string>{"80/0", "18/2"}));
}

TEST_F(RecordSession, firstPaintLevelStrokesAreNotRecorded) {
    makePicture(PAINT_LEVEL_Qs1);
    ASSERT_EQ(P->paintLevel(), PAINT_LEVEL_Qs1);
    stroke.m_drawLayer = 0;
    SPutContext ctx;
    P->buildPutContext(ctx, &stroke);
    CPutContextScope use(ctx);
    TFlowImage& f = *P->getActiveFlow();
    const uint32_t len = rec->curLength, events = rec->eventCnt;
    ASSERT_TRUE(P->EventStrokeBegin(f, stroke, 10, 10, 1.0f, true));
    for (int32_t i = 1; i < 20; ++i)
        ASSERT_TRUE(P->EventStrokeAdd(f, stroke, 10.0f + float(i), 10.0f, 1.0f, true, nullptr));
    sBox box{};
    ASSERT_TRUE(P->EventStrokeEnd(f, stroke, box, true));
    EXPECT_EQ(rec->curLength, len);
    EXPECT_EQ(rec->eventCnt, events);
    EXPECT_FALSE(rec->isStroking());
}

TEST_F(RecordSession, strokeWhoseEndCannotBeWrittenLeavesNoPackets) {
    makePicture(PAINT_LEVEL_Qs5);
    const uint32_t events = rec->eventCnt;
    ASSERT_TRUE(rec->pushEventStrokeBegin(1, 2, 0.5f));
    const uint32_t afterBegin = rec->curLength;
    for (int32_t i = 0; i < 20; ++i) ASSERT_TRUE(rec->pushEventStrokeAdd(float(i), 2, 0.5f));
    EXPECT_GT(rec->curLength, afterBegin);
    // An impossible batch (more buffered points than a batch holds) stands
    // in for a write that fails.
    rec->strokeBatch.strokeCnt = EV_STROKE_BATCH_MAX + 1;
    EXPECT_FALSE(rec->pushEventStrokeEnd());
    EXPECT_EQ(rec->eventCnt, events);
    // Only status records remain after the last event.
    for (const SPacket& p : packetsOf(*rec, rec->topEventPos)) EXPECT_EQ(p.group, EVG_STATUS);
    EXPECT_FALSE(rec->isStroking());
}

void* refuseTiles(size_t) {
    return nullptr;
}

TEST_F(RecordSession, strokeTheLayerCannotTakeIsTakenBackWhole) {
    makePicture(PAINT_LEVEL_Qs5);
    stroke.m_drawLayer = 0;
    const uint32_t events = rec->eventCnt;
    const int32_t steps = P->undoMngr()->getUndoCnt();
    {
        SPutContext ctx;
        P->buildPutContext(ctx, &stroke);
        CPutContextScope use(ctx);
        TFlowImage& f = *P->getActiveFlow();
        ASSERT_TRUE(P->eventStrokeBegin5(f, stroke, 10.0f, 20.0f, 0.8f, true));
        for (int32_t i = 1; i < 40; ++i)
            ASSERT_TRUE(
                P->eventStrokeAdd5(f, stroke, 10.0f + 1.5f * float(i), 20.0f, i == 39 ? 0.0f : 0.8f, true));
        ASSERT_TRUE(rec->isStroking());
        // The layer's tiles get no memory: the stroke cannot land.
        const TBlockAllocFunc prev = setBlockAllocFunc(&refuseTiles);
        sBox box{};
        const bool landed = P->eventStrokeEnd5(f, stroke, box, true);
        setBlockAllocFunc(prev);
        EXPECT_FALSE(landed);
    }
    // No event, no packet of the stroke and no undo step: replay and the
    // history agree with the document, which never got the stroke.
    EXPECT_EQ(rec->eventCnt, events);
    EXPECT_FALSE(rec->isStroking());
    for (const SPacket& p : packetsOf(*rec, rec->topEventPos)) EXPECT_EQ(p.group, EVG_STATUS);
    EXPECT_EQ(P->undoMngr()->getUndoCnt(), steps);
    EXPECT_EQ(P->getLayerData(0)->imageTC->getCommitBlockCount(), 0);
    // The next stroke is recorded whole, as one event.
    const uint32_t from = rec->curLength;
    stroke5(0, 10);
    EXPECT_EQ(eventHeads(packetsOf(*rec, from)), (std::vector<std::string>{"80/0", "18/10"}));
    EXPECT_EQ(rec->eventCnt, events + 1);
    EXPECT_EQ(P->undoMngr()->getUndoCnt(), steps + 1);
}

TEST_F(RecordSession, targetIsStatedAgainAfterAnEventThatNamesIt) {
    makePicture(PAINT_LEVEL_Qs5);
    ASSERT_TRUE(rec->pushEventLayerVisible(0, false));
    EXPECT_FALSE(rec->evEnbStat.has(enbTrgtObj));
    ASSERT_TRUE(rec->pushEventLayerMode(0, LM_MUL));
    EXPECT_TRUE(rec->evEnbStat.has(enbTrgtObj));
    // Layer-set commands clear it even when their write fails.
    rec->curStatus = esEnd;
    ASSERT_TRUE(rec->pushEventLayersetDelete(0));
    rec->curStatus = esRecording;
    ASSERT_TRUE(rec->pushEventLayersetDelete(0));
    EXPECT_FALSE(rec->evEnbStat.has(enbTrgtObj));
}

TEST_F(RecordSession, maskPastePacksOnlyTheUsedBox) {
    makePicture(PAINT_LEVEL_Qs5);
    TChannel ch(20, 10);
    ch.fillBox(0, 0, 20, 10, 0);
    for (int32_t y = 3; y < 6; ++y)
        for (int32_t x = 4; x < 9; ++x) *ch.seek(x, y) = uint8_t(10 * x + y);
    const uint32_t from = rec->curLength;
    ASSERT_TRUE(rec->pushEventAlphaPaste(2, 33, "m", SEvPoint{7, 8}, false, ch));
    const std::vector<SPacket> ps = packetsOf(*rec, from);
    ASSERT_FALSE(ps.empty());
    const SPacket& p = ps.back();
    ASSERT_EQ(p.group, EVG_ALPHA);
    const SEvAlphaPaste h = recOf<SEvAlphaPaste>(p);
    EXPECT_EQ(val(h.box.x), 4);
    EXPECT_EQ(val(h.box.y), 3);
    EXPECT_EQ(val(h.box.w), 5);
    EXPECT_EQ(val(h.box.h), 3);
    EXPECT_EQ(val(h.kind), 7);
    EXPECT_EQ(val(h.pos.y), 8);
    EXPECT_EQ(val(h.rawSize), 15u);
    EXPECT_EQ(p.payload.size(), sizeof h + val(h.nameLen) + val(h.n));
    std::vector<uint8_t> raw(15);
    ASSERT_TRUE(
        vdllDecompress(p.payload.data() + sizeof h + val(h.nameLen), val(h.packedSize), raw.data(), 15));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(raw[size_t(y * 5 + x)], uint8_t(10 * (x + 4) + y + 3));
    // An empty mask is no event.
    ch.fillBox(0, 0, 20, 10, 0);
    const uint32_t events = rec->eventCnt;
    EXPECT_FALSE(rec->pushEventAlphaPaste(2, 33, "m", SEvPoint{}, false, ch));
    EXPECT_EQ(rec->eventCnt, events);
}

TEST_F(RecordSession, pastedImageCarriesItsHeaderNameAndPixels) {
    makePicture(PAINT_LEVEL_Qs5);
    TMTC img(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) std::memset(img.seek(x, y), 16 * y + x, 4);
    SQlyHeader hdr;
    hdr.viewPos = {5, -6};
    const uint32_t from = rec->curLength;
    ASSERT_TRUE(P->eventPasteNewLayer(P->getActiveFlow(), img, &hdr, "ab", true));
    const std::vector<SPacket> ps = packetsOf(*rec, from);
    const size_t i = indexOf(ps, EVG_IMAGE, 4);
    ASSERT_LT(i, ps.size());
    const SEvImageHead h = recOf<SEvImageHead>(ps[i]);
    EXPECT_EQ(val(h.extra), 1);
    EXPECT_EQ(val(h.nameLen), 6);
    EXPECT_EQ(val(h.imageBytes), 24u);
    EXPECT_EQ(ps[i].payload.size(), sizeof h + val(h.n));
    const uint8_t* pix = ps[i].payload.data() + sizeof h + 72 + 6;
    EXPECT_EQ(pix[0], 0);
    EXPECT_EQ(pix[4 * 4], 17) << "rows top-down";
    EXPECT_EQ(int32_t(getLE32(ps[i].payload.data() + sizeof h + 32)), 5);
}

} // namespace

namespace {

TEST(RecordRulers, createWritesTheRulerRecordThenThePacketDuplicateOnlyThePacket) {
    CEventMngr m(nullptr, 0x10000, 0x100000);
    ASSERT_TRUE(m.startRecording(nullptr, nullptr, 8, 8));
    TParallelData ruler(false);
    ruler.setIndex(2);
    ruler.setRulerType(TRulerType(4));
    ruler.setVisible(true);
    ruler.setTitle("平行");
    uint32_t from = m.curLength;
    ASSERT_TRUE(m.pushEventRuler(2, ruler, SEvRect{1, 2, 30, 40}, 0));
    std::vector<SPacket> ps = packetsOf(m, from);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].group, EVG_STATUS);
    EXPECT_EQ(ps[0].code, EVS_RULER_ATTR);
    const SEvRulerAttr a = recOf<SEvRulerAttr>(ps[0]);
    EXPECT_EQ(val(a.index), 2);
    EXPECT_EQ(val(a.rulerType), 4);
    EXPECT_EQ(val(a.visible), 1);
    EXPECT_EQ(ps[1].group, EVG_RULER);
    EXPECT_EQ(ps[1].code, 0);
    EXPECT_EQ(ps[1].payload.size(), sizeof(SEvRulerCreate) + 6);

    from = m.curLength;
    ASSERT_TRUE(m.pushEventRuler(2, ruler, 0, 0, 1));
    ps = packetsOf(m, from);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].group, EVG_RULER);
    EXPECT_EQ(ps[0].code, 1);

    // The paste carries the record of the ruler's kind; a second packet of
    // the same ruler states the ruler record again.
    from = m.curLength;
    ASSERT_TRUE(m.pushEventRuler(2, ruler, 0, 0, 8));
    ps = packetsOf(m, from);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].code, EVS_RULER_ATTR);
    const SEvRulerPaste paste = recOf<SEvRulerPaste>(ps[1]);
    EXPECT_EQ(val(paste.recordLen), PARALLEL_RECORD_SIZE);

    // Unknown codes and records of the wrong length write nothing.
    from = m.curLength;
    EXPECT_FALSE(m.pushEventRuler(2, ruler, 0, 0, 9));
    EXPECT_FALSE(m.pushEventRuler(2, ruler, SEvRect{}, 1));
    const SEvRulerAngle angle{90, 0};
    EXPECT_FALSE(m.pushEventRulerEdit(ruler, 34, &angle, sizeof angle));
    EXPECT_EQ(m.curLength, from);
    EXPECT_TRUE(m.pushEventRulerEdit(ruler, 33, &angle, sizeof angle));
}

} // namespace

// The layer-list packets the document's operations hand over as a code
// and its values, byte for byte as their tables give them; each states the
// basic status with its target first, but links state none.
TEST_F(RecordSession, layerOperationPacketsMatchTheirTables) {
    makePicture(PAINT_LEVEL_Qs5);
    const uint8_t std = uint8_t(LM_STD), raster = uint8_t(ltRaster);
    struct Case {
        int32_t code;
        std::vector<int32_t> values;
        std::string name;
        int group, packet;
        std::vector<uint8_t> bytes;
        bool basic; // the basic status (with its target record) precedes the packet
    };
    const std::vector<Case> cases = {
        {6, {0, 5, -3}, "", EVG_LAYER, 6, {0, 0, 0, 0, 5, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}, true},
        {7, {0, 2, 5, -3, 1}, "", EVG_LAYER, 7, {0, 0, 2, 1, 5, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}, true},
        {73, {0, 5, -3, 1}, "", EVG_LAYER, 73, {0, 0, 1, 0, 5, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}, true},
        {12,
         {0, 1, 5, -3},
         "",
         EVG_LAYER,
         12,
         {0, 0, 1, 0, 5, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0},
         true},
        {13,
         {0, 1, 2, 5, -3},
         "",
         EVG_LAYER,
         13,
         {0, 0, 1, 0, 5, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0},
         true},
        {18, {0, 0}, "", EVG_LAYER, 18, {0, 0, std, 255, 0, 0}, true},
        // A link states no status.
        {64, {0, 1}, "", EVG_LAYER, 64, {0, 0, 1, 0}, false},
        {66, {0, 5, -3}, "", EVG_LAYER, 66, {0, 0, 0, 0, 5, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}, true},
        {67,
         {0, 1, 5, -3},
         "",
         EVG_LAYER,
         67,
         {0, 0, 1, 0, 5, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0},
         true},
        {18, {0, 1}, "", EVG_LAYER, 18, {0, 0, std, 255, 1, 0}, true},
        {52, {0}, "", EVG_LAYER, 52, {0, 0, std, 255, 5, 0}, true},
        {53, {0}, "", EVG_LAYER, 53, {0, 0, std, 255, 1, 0}, true},
        {54, {0, 2, 3, 0}, "", EVG_LAYER, 54, {0, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0}, true},
        {86, {0, 2, 0x0102, 0}, "", EVG_LAYER, 86, {0, 0, 2, 0, 2, 1, 0, 0, 0, 0, 0, 0}, true},
        {21,
         {0, 1, 40, 0x12345678},
         "",
         EVG_LAYER,
         21,
         {0, 0, std, 255, 0x11, 0, 40, raster, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0},
         true},
        {81, {1, 3, 1, 0, 7}, "", EVG_LAYER, 81, {1, 0, 3, 0, 1, 0, 1}, true},
        {508, {1, 2, 3, 0}, "", EVG_LAYERGROUP, 8, {1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0}, true},
        {516, {1, 2, 0x00020001, 0}, "", EVG_LAYERGROUP, 16, {1, 0, 2, 0, 1, 0, 2, 0, 0, 0, 0, 0}, true},
        {509,
         {1, -1, 5, -3, 2, 4},
         "",
         EVG_LAYERGROUP,
         9,
         {1, 0, 0xFF, 0xFF, 5, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 4, 0, 0, 0},
         true},
        {716,
         {1, 3, 2, 0, 1},
         "A",
         EVG_LAYERSET,
         16,
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    3, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 4, 0, 0x41, 0, 0, 0, 0, 0, 1, 0},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const uint32_t from = rec->curLength, events = rec->eventCnt;
        ASSERT_TRUE(paperRecorder().pushEventLayerOp(*rec, c.code, c.values, c.name));
        EXPECT_EQ(rec->eventCnt, events + 1);
        const std::vector<SPacket> ps = packetsOf(*rec, from);
        ASSERT_FALSE(ps.empty());
        EXPECT_EQ(ps.back().group, c.group);
        EXPECT_EQ(ps.back().code, c.packet);
        EXPECT_EQ(ps.back().payload, c.bytes);
        const std::vector<int> status = statusBefore(ps, ps.size() - 1);
        EXPECT_EQ(std::find(status.begin(), status.end(), EVS_TRGT_OBJ) != status.end(), c.basic);
    }
    // A list whose count disagrees with its values, or a code of no
    // writer, writes nothing.
    const uint32_t len = rec->curLength;
    EXPECT_FALSE(paperRecorder().pushEventLayerOp(*rec, 716, std::vector<int32_t>{1, 3, 2, 0}, "A"));
    EXPECT_FALSE(paperRecorder().pushEventLayerOp(*rec, 81, std::vector<int32_t>{1, 3, 1}, ""));
    EXPECT_FALSE(paperRecorder().pushEventLayerOp(*rec, 514, std::vector<int32_t>{1, 2, 3, 0}, ""));
    EXPECT_FALSE(paperRecorder().pushEventLayerOp(*rec, 74, std::vector<int32_t>{0, 1, 1}, ""));
    EXPECT_EQ(rec->curLength, len);
}

// A pasted text layer states each character first, then its header, text
// header and name; a layer without a title is named by its text.
TEST_F(RecordSession, pastedTextLayerCarriesItsCharactersHeadersAndName) {
    makePicture(PAINT_LEVEL_Qs5);
    SQlyHeader hdr;
    SBlkTextData text;
    makeTextPasteHeaders(hdr, text);
    text.count = 2;
    text.ver = 1;
    struct Case {
        std::string name;
        std::vector<uint8_t> utf16;
    };
    // Without a name of its own the layer keeps its default caption, which
    // the packet names it by, so that the replay names it alike.
    const std::vector<Case> cases = {{"", {}}, {"w", {'w', 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t from = rec->curLength;
        const int32_t index = P->ActiveLayer() + 1;
        ASSERT_TRUE(P->eventPasteNewTextLayer(hdr, c.name, text, makeTextList(u"ab"), true));
        const std::string title = P->getLayerData(index)->title;
        ASSERT_FALSE(title.empty());
        if (!c.name.empty()) {
            EXPECT_EQ(title, c.name);
        }
        const std::vector<uint8_t> name = c.name.empty() ? evTextBytes(utf8ToUtf16(title)) : c.utf16;
        const std::vector<SPacket> ps = packetsOf(*rec, from);
        ASSERT_FALSE(ps.empty());
        const SPacket& p = ps.back();
        EXPECT_EQ(p.group, EVG_LAYER);
        EXPECT_EQ(p.code, 72);
        const std::vector<int> status = statusBefore(ps, ps.size() - 1);
        EXPECT_EQ(std::count(status.begin(), status.end(), EVS_FONT_TEXT2_PASTE), 2);
        EXPECT_EQ(std::count(status.begin(), status.end(), EVS_TRGT_OBJ), 1);
        std::vector<uint8_t> want = {uint8_t(112 + name.size()), 0, 0, 0, 0, 0, 0, 0};
        std::vector<uint8_t> header(72, 0);
        header[0] = uint8_t(index);
        header[4] = 1; // visible
        header[6] = uint8_t(LM_STD);
        header[7] = 200;
        header[59] = 1; // a text layer
        want.insert(want.end(), header.begin(), header.end());
        const std::vector<uint8_t> textHeader = {9, 0, 0,  0, 8, 0, 0,  0, 5, 0, 0, 0, 4, 0,
                                                 0, 0, 30, 0, 0, 0, 12, 0, 0, 0, 2, 0, 0, 0,
                                                 0, 0, 0,  0, 1, 0, 0,  0, 0, 0, 0, 0};
        want.insert(want.end(), textHeader.begin(), textHeader.end());
        want.insert(want.end(), name.begin(), name.end());
        EXPECT_EQ(p.payload, want);
    }
}

// The layer operations of the document each reach the recorder with a code
// and values it writes: one event per operation, none refused.
TEST_F(RecordSession, documentLayerOperationsAreEachRecorded) {
    makePicture(PAINT_LEVEL_Qs5);
    TFlowImage* flow = P->getActiveFlow();
    ASSERT_TRUE(P->eventLayerAdd(flow, LM_STD, true));
    const uint32_t from = rec->curLength, events = rec->eventCnt;
    // A paper-sized layer grows as it moves: the extended move.
    ASSERT_TRUE(P->eventLayerMove(flow, 1, 3, 2, true));
    ASSERT_TRUE(P->eventLayerLink(0, 1, true));
    ASSERT_TRUE(P->eventLayerLinkMove(flow, 1, TPoint{1, 1}, true));
    ASSERT_TRUE(P->eventLayerClipping(1, true));
    ASSERT_TRUE(P->eventLayerDither(1, true, 40, true));
    ASSERT_TRUE(P->EventLayerVisible(1, false, true));
    std::vector<uint8_t> backup;
    ASSERT_TRUE(P->GetVisibleBackup(backup));
    const std::vector<uint8_t> both = {1, 1};
    ASSERT_TRUE(P->EventLayersVisible(true, both, backup, true));
    ASSERT_TRUE(P->eventLayerVisOnly(0, true));
    TMTC image(4, 4);
    ASSERT_TRUE(P->eventPasteNewLayer(flow, image, nullptr, "p", true));
    const std::vector<SPacket> ps = packetsOf(*rec, from);
    const std::vector<std::string> want = {"4/7",  "4/64", "4/66", "4/52", "4/21",
                                           "4/18", "4/81", "2/25", "12/4"};
    EXPECT_EQ(eventHeads(ps), want);
    EXPECT_EQ(rec->eventCnt, events + uint32_t(want.size()));
    EXPECT_EQ(rec->topEventPos, rec->curLength);
    const SEvLayerMoveEx move = recOf<SEvLayerMoveEx>(ps[indexOf(ps, EVG_LAYER, 7)]);
    EXPECT_EQ(val(move.idx), 1);
    EXPECT_GT(val(move.state), 0);
    EXPECT_EQ(val(move.mode), 1);
    EXPECT_EQ(val(move.dx), 3);
    EXPECT_EQ(val(move.dy), 2);
    const SEvLayerAttrEx dither = recOf<SEvLayerAttrEx>(ps[indexOf(ps, EVG_LAYER, 21)]);
    EXPECT_EQ(val(dither.attr.flags) & EV_LAYER_DITHER, EV_LAYER_DITHER);
    EXPECT_EQ(val(dither.dither), 40);
    const SPacket& vis = ps[indexOf(ps, EVG_LAYER, 81)];
    EXPECT_EQ(vis.payload, (std::vector<uint8_t>{1, 0, 2, 0, 1, 1}));
}

// Clipboard pastes, selections from layers and sets made of layers reach
// the recorder through the document's operations.
TEST_F(RecordSession, pastesSelectionsFromLayersAndSetsAreRecorded) {
    makePicture(PAINT_LEVEL_Qs5);
    TFlowImage* flow = P->getActiveFlow();
    ASSERT_TRUE(P->eventLayerAdd(flow, LM_STD, true));
    ASSERT_TRUE(P->eventFillRect(flow, 1, sFPos{4, 5}, sFPos{30, 20}, true, true));
    SClipLayerBlocks blocks;
    ASSERT_TRUE(clipCopyLayer(*P, 1, nullptr, nullptr, blocks));
    const uint32_t from = rec->curLength;
    ASSERT_TRUE(clipPasteLayer(*P, flow, blocks, -1, true, nullptr));
    ASSERT_TRUE(clipPasteLayer(*P, flow, blocks, 1, true, nullptr));
    ASSERT_TRUE(P->eventSelectFromLayer(flow, 1, P->getActiveMaskIndex(), 0, P->getMaskAddType(), true));
    ASSERT_TRUE(P->eventLayersetCreateFromSelectedLayers(1, LM_STD, "S", {1, 2}, true));
    const std::vector<SPacket> ps = packetsOf(*rec, from);
    const std::vector<std::string> want = {"12/4", "12/3", "10/23", "7/16"};
    EXPECT_EQ(eventHeads(ps), want);
    EXPECT_EQ(rec->topEventPos, rec->curLength);
    // Both pastes carry the copied layer's header.
    for (int code : {4, 3}) {
        const SEvImageHead h = recOf<SEvImageHead>(ps[indexOf(ps, EVG_IMAGE, code)]);
        EXPECT_EQ(val(h.extra), 1) << code;
        EXPECT_EQ(val(h.bpp), 32) << code;
    }
    // The set names its two layers after its name.
    const SPacket& set = ps[indexOf(ps, EVG_LAYERSET, 16)];
    const SEvLayersetCreate sc = recOf<SEvLayersetCreate>(set);
    EXPECT_EQ(val(sc.idx), 1);
    EXPECT_EQ(val(sc.count), 2);
    EXPECT_EQ(val(sc.nameLen), 4);
    EXPECT_EQ(std::vector<uint8_t>(set.payload.begin() + 42, set.payload.end()),
              (std::vector<uint8_t>{'S', 0, 0, 0, 1, 0, 2, 0}));
}

// A pasted ruler states its ruler record, then its title and record.
TEST_F(RecordSession, pastedRulerIsRecordedWithItsRulerRecord) {
    makePicture(PAINT_LEVEL_Qs5);
    auto ruler = std::make_unique<TParallelData>(false);
    ruler->setRulerType(TRulerType(4));
    ruler->setTitle("P");
    const uint32_t from = rec->curLength;
    ASSERT_TRUE(P->eventPasteNewRuler(0, std::move(ruler), true));
    const std::vector<SPacket> ps = packetsOf(*rec, from);
    ASSERT_GE(ps.size(), 2u);
    EXPECT_EQ(ps.back().group, EVG_RULER);
    EXPECT_EQ(ps.back().code, 8);
    EXPECT_EQ(ps[ps.size() - 2].code, EVS_RULER_ATTR);
    // Title length 4, a 14-byte parallel record, 4 reserved, then "P".
    const std::vector<uint8_t> head = {4, 0, 14, 0, 0, 0, 0, 0, 'P', 0, 0, 0};
    ASSERT_EQ(ps.back().payload.size(), head.size() + 14);
    EXPECT_EQ(std::vector<uint8_t>(ps.back().payload.begin(), ps.back().payload.begin() + 12), head);
}

// Layer group operations of the document are recorded under the layer
// group packets.
TEST_F(RecordSession, layerGroupOperationsAreRecorded) {
    makePicture(PAINT_LEVEL_Qs5);
    TFlowImage* flow = P->getActiveFlow();
    ASSERT_TRUE(P->eventLayerAdd(flow, LM_STD, true));
    const uint32_t from = rec->curLength;
    ASSERT_TRUE(P->eventLayerGroup(flow, 1, true, true));
    ASSERT_TRUE(P->eventLayerGroupVisible(0, 2, false, true));
    ASSERT_TRUE(P->eventLayerGroupMove(flow, 0, 2, TPoint{2, 1}, true));
    const std::vector<SPacket> ps = packetsOf(*rec, from);
    EXPECT_EQ(eventHeads(ps), (std::vector<std::string>{"5/0", "5/16", "5/9"}));
    EXPECT_EQ(rec->topEventPos, rec->curLength);
    const SEvGroupMovePos mv = recOf<SEvGroupMovePos>(ps[indexOf(ps, EVG_LAYERGROUP, 9)]);
    EXPECT_EQ(val(mv.idx), 0);
    EXPECT_EQ(val(mv.dx), 2);
    EXPECT_EQ(val(mv.dy), 1);
    EXPECT_EQ(val(mv.count), 2u);
}

// The whole-document size changes: canvas size, crop and resolution, each
// with its status records and payload as the packet tables lay them out.
TEST_F(RecordSession, canvasCropAndResolutionPacketsMatchTheirTables) {
    makePicture(PAINT_LEVEL_Qs5);
    TFlowImage* flow = P->getActiveFlow();
    // Two text layers of 3 and 1 characters: the resolution change states
    // each text again before its packet.
    for (const std::u16string& chars : {std::u16string(u"abc"), std::u16string(u"d")}) {
        const int32_t at = P->getLayerCount();
        ASSERT_EQ(P->CreateLayer(at, 96, 64, LM_STD, ltText, 255, true), at);
        P->getLayerData(at)->FTextList = makeTextList(chars);
    }
    struct Case {
        const char* name;
        std::function<bool()> change;
        int code;
        std::vector<uint8_t> payload;
        int textRecords, characters;
    };
    const Case cases[] = {
        {"resize",
         [&] { return P->eventEditResize2(flow, 100, 70, 4, 3, true); },
         37,
         {4, 3, 100, 0, 0, 0, 70, 0, 0, 0},
         0,
         0},
        {"crop",
         [&] {
             return P->eventEditCrop2(flow, 1, sBox{-2, 1, 50, 40}, true, 1);
         },
         36,
         {1, 0, 1, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 50, 0, 0, 0, 40, 0, 0, 0},
         0,
         0},
        {"resolution",
         [&] { return P->eventEditResolutionHQ3(flow, 75, 60, 1, true, true); },
         39,
         {1, 0, 75, 0, 0, 0, 60, 0, 0, 0},
         2,
         4},
        {"resolution, old method",
         [&] { return P->eventEditResolutionOld(flow, 30, 24, 0, true); },
         3,
         {0, 0, 30, 0, 0, 0, 24, 0, 0, 0},
         2,
         4},
        // The older forms made every layer a raster layer: no text is left.
        {"resolution, first high-quality method",
         [&] { return P->eventEditResolutionHQ(flow, 60, 48, 2, true); },
         9,
         {2, 0, 60, 0, 0, 0, 48, 0, 0, 0},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t from = rec->curLength;
        ASSERT_TRUE(c.change());
        const std::vector<SPacket> ps = packetsOf(*rec, from);
        ASSERT_FALSE(ps.empty());
        EXPECT_EQ(eventHeads(ps), (std::vector<std::string>{"2/" + std::to_string(c.code)}));
        EXPECT_EQ(ps.back().payload, c.payload);
        const std::vector<int> status = statusBefore(ps, ps.size() - 1);
        EXPECT_EQ(std::count(status.begin(), status.end(), EVS_TEXT_DATA), c.textRecords);
        EXPECT_EQ(std::count(status.begin(), status.end(), EVS_FONT_TEXT2), c.characters);
    }
}

TEST_F(RecordSession, severalLayerPacketsFollowTheirTables) {
    makePicture(PAINT_LEVEL_Qs5);
    TFlowImage* flow = P->getActiveFlow();
    ASSERT_TRUE(P->eventLayerAdd(flow, LM_STD, true));
    ASSERT_TRUE(P->eventLayerAdd(flow, LM_STD, true));
    ASSERT_TRUE(P->eventFillRect(flow, 1, sFPos{4, 5}, sFPos{30, 20}, true, true));
    const int32_t active = P->ActiveLayer(), mask = P->getActiveMaskIndex();
    ASSERT_LT(active, 256);
    ASSERT_LT(mask, 256);
    const uint8_t a = uint8_t(active), m = uint8_t(mask);
    const uint32_t from = rec->curLength;
    ASSERT_TRUE(P->EventMultipleLayersMove(flow, {2, 0}, -5, 300, false, true));
    ASSERT_TRUE(P->EventMultipleLayersFlipHorizontally({1}, true));
    ASSERT_TRUE(P->EventMultipleLayersInsert(flow, {0}, 3, true));
    std::vector<std::unique_ptr<CLayerData>> paste;
    for (int32_t k = 0; k < 2; ++k) {
        paste.push_back(std::make_unique<CLayerData>(0, false));
        ASSERT_TRUE(paste.back()->createLayer(6, 4, LM_STD, ltRaster));
    }
    ASSERT_TRUE(P->EventPasteLayers(paste, 7, true));

    const std::vector<SPacket> ps = packetsOf(*rec, from);
    EXPECT_EQ(eventHeads(ps), (std::vector<std::string>{"4/128", "4/144", "4/112", "4/119"}));
    // Move: active and mask, dx, dy, the count, the option, seven reserved
    // bytes, then the indexes as listed.
    const size_t move = indexOf(ps, EVG_LAYER, 128);
    ASSERT_LT(move, ps.size());
    EXPECT_EQ(ps[move].payload,
              (std::vector<uint8_t>{a, 0, m, 0, 0xFB, 0xFF, 0xFF, 0xFF, 0x2C, 0x01, 0, 0, 2,
                                    0, 0, 0, 0, 0,    0,    0,    0,    0,    2,    0, 0, 0}));
    // Flip: the active layer at +0, the value (0: whole) at +4.
    const size_t flip = indexOf(ps, EVG_LAYER, 144);
    ASSERT_LT(flip, ps.size());
    EXPECT_EQ(ps[flip].payload, (std::vector<uint8_t>{a, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}));
    // Insert: the target position at +0.
    const size_t insert = indexOf(ps, EVG_LAYER, 112);
    ASSERT_LT(insert, ps.size());
    EXPECT_EQ(ps[insert].payload, (std::vector<uint8_t>{3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Paste: the position and the number of layers staged just before it.
    const size_t pasted = indexOf(ps, EVG_LAYER, 119);
    ASSERT_LT(pasted, ps.size());
    EXPECT_EQ(ps[pasted].payload, (std::vector<uint8_t>{7, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const std::vector<int> status = statusBefore(ps, pasted);
    ASSERT_GE(status.size(), 2u);
    EXPECT_EQ(status[status.size() - 2], EVS_PASTE_LAYER);
    EXPECT_EQ(status.back(), EVS_PASTE_LAYER);
    // Nothing to paste writes nothing.
    const uint32_t len = rec->curLength;
    CPaperEventRecorder writer;
    EXPECT_FALSE(writer.pushEventPasteLayers(*rec, 0, {}, 0));
    EXPECT_FALSE(writer.pushEventLayersMove(*rec, 131, 0, 0, 0, 0, 0, {}));
    EXPECT_EQ(rec->curLength, len);
}

// The flips and turns of the document write their packets byte for byte as
// the record tables lay them out: the data-less document commands, and the
// layer commands with a layer, a second index and two data words.
TEST_F(RecordSession, flipAndTurnPacketsMatchTheirTables) {
    makePicture(PAINT_LEVEL_Qs5);
    ASSERT_TRUE(P->eventLayerAdd(P->getActiveFlow(), LM_STD, true));
    const uint32_t from = rec->curLength;
    ASSERT_TRUE(P->EventEditRotate(P->getActiveFlow(), true, true));
    ASSERT_TRUE(P->eventVisLayerCmd(nullptr, udcnCmdVisNot, true));
    ASSERT_TRUE(P->eventAllLayerCmd(nullptr, udcnCmdVisRot180, true));
    ASSERT_TRUE(P->eventLayerCmd(nullptr, 1, udcnCmdFlipTB, true));
    ASSERT_TRUE(P->eventLayerRotate(nullptr, 1, 45.0f, true));
    ASSERT_TRUE(P->eventLayerZoom(nullptr, 1, 300, 0x0102, true));
    ASSERT_TRUE(P->eventLayerRotate90(nullptr, 1, false, true));
    const std::vector<SPacket> ps = packetsOf(*rec, from);
    EXPECT_EQ(eventHeads(ps),
              (std::vector<std::string>{"2/4", "2/19", "2/34", "4/33", "4/38", "4/39", "4/37"}));
    const std::vector<std::vector<uint8_t>> payloads = {
        {},
        {},
        {},
        {1, 0, 1, 0},
        // 45.0f is 0x42340000.
        {1, 0, 0, 0, 0x00, 0x00, 0x34, 0x42, 0, 0, 0, 0},
        {1, 0, 0, 0, 0x2C, 0x01, 0, 0, 0x02, 0x01, 0, 0},
        {1, 0, 0, 0},
    };
    size_t k = 0;
    for (const SPacket& p : ps) {
        if (p.group == EVG_STATUS || p.group == EVG_INFO) continue;
        ASSERT_LT(k, payloads.size());
        EXPECT_EQ(p.payload, payloads[k]) << k;
        ++k;
    }
    EXPECT_EQ(k, payloads.size());
    // Codes outside the tables write nothing.
    const uint32_t len = rec->curLength;
    EXPECT_FALSE(paperRecorder().pushEventLayerCmdEx(*rec, 10, 1, 0, 0, 0));
    EXPECT_FALSE(paperRecorder().pushEventLayerCmdEx(*rec, 42, 1, 0, 0, 0));
    EXPECT_FALSE(paperRecorder().pushEventPaperCmd(*rec, 6));
    EXPECT_EQ(rec->curLength, len);
}
