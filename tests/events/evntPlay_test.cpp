// Playback: a session recorded on one document replays into a fresh one
// with the same layer pixels after every stroke; stepping point by point,
// pausing and damaged streams; the status records that reach the document.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include <string>
#include <vector>

#include "document/undoUty.h"
#include "events/EventPacket.h"
#include "events/evntFile.h"
#include "platform/BatchRender.h"
#include "playSession.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

template <class R> void putPacket(std::vector<uint8_t>& b, uint8_t group, uint8_t code, const R& rec) {
    b.push_back(group);
    b.push_back(code);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&rec);
    b.insert(b.end(), p, p + sizeof rec);
}

void putHeader(std::vector<uint8_t>& b, uint8_t group, uint8_t code) {
    b.push_back(group);
    b.push_back(code);
}

// The start of every recording made by hand: the application status, the
// paper of w x h and the begin packet.
std::vector<uint8_t> handStream(int32_t w, int32_t h, uint16_t major = 5, uint16_t minor = 517,
                                uint16_t extFlags = 0) {
    std::vector<uint8_t> b;
    SEvAppStat app{};
    app.verMajor = major;
    app.verMinor = minor;
    app.extFlags = extFlags;
    putPacket(b, EVG_STATUS, EVS_APP_STAT, app);
    SEvCreatePaperEx c{};
    c.width = c.layerWidth = uint32_t(w);
    c.height = c.layerHeight = uint32_t(h);
    c.dpi = 350;
    c.canvasColor = 255; // the canvas colour shown
    c.transparent = 0;
    putPacket(b, EVG_PAPER, 8, c);
    putHeader(b, EVG_PAPER, EVP_BEGIN);
    return b;
}

void putPoints(std::vector<uint8_t>& b, uint8_t group, const std::vector<SEvStrokePoint>& pts) {
    putHeader(b, group, uint8_t(pts.size()));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pts.data());
    b.insert(b.end(), p, p + pts.size() * sizeof(SEvStrokePoint));
}

std::unique_ptr<TPaper> recordSession(PlaySession& s, const std::vector<SPlayStroke>& script,
                                      std::vector<uint64_t>& hashes);

class PlayBack : public ::testing::Test {
protected:
    ScopedUiServices ui;
    PlaySession s;
    std::unique_ptr<TPaper> A, B;
    std::vector<uint64_t> recorded;
    uint32_t events = 0;

    // A fresh document with the stream loaded and its managers made, as the
    // window prepares one for an event file of this generation.
    std::unique_ptr<TPaper> loaded(const std::vector<uint8_t>& bytes, uint32_t events) {
        auto B = s.newDocument();
        EXPECT_TRUE(B->startPaintModeQS5());
        EXPECT_TRUE(PlaySession::load(*B, bytes, events));
        return B;
    }

    // Steps until the playback stops; the last result. Hashes of layer 0
    // after each stroke (a step that read its last batch) go to strokes.
    // Records script on a new picture A (recorded: its layer after each
    // stroke) and loads the stream, of `events` events, into B.
    bool recordAndLoad(const std::vector<SPlayStroke>& script) {
        recorded.clear();
        A = recordSession(s, script, recorded);
        if (!A) return false;
        B = loaded(PlaySession::streamOf(*A, events), events);
        return true;
    }

    // The layer of a fresh document after the whole of P's recording played.
    uint64_t replayedHash(TPaper& P, uint32_t* eventsOut = nullptr) {
        uint32_t events = 0;
        auto C = loaded(PlaySession::streamOf(P, events), events);
        if (eventsOut) *eventsOut = events;
        EXPECT_EQ(C->recorder()->startPlaying(), ersOK);
        EXPECT_EQ(playOut(*C), epsEnd);
        return PlaySession::hashOf(*C);
    }

    static eEvPlayStat playOut(TPaper& B, std::vector<uint64_t>* strokes = nullptr,
                               int32_t* steps = nullptr) {
        CEventMngr& rec = *B.recorder();
        eEvPlayStat r = epsContinue;
        for (int32_t n = 0; n < 100000; ++n) {
            r = rec.playEventSingle();
            if (steps) ++*steps;
            if (r != epsContinue) break;
            if (strokes && rec.playEventHdr.group == EVG_STROKE_LAST && !rec.evEnbStat.has(enbPlayStroke))
                strokes->push_back(PlaySession::hashOf(B));
        }
        return r;
    }
};

// The session: every paint level the recorder writes, shapes among them, and
// the pen changed between strokes.
const std::vector<SPlayStroke> kSession = {
    {PAINT_LEVEL_Qs2, 20}, {PAINT_LEVEL_Qs4, 24},       {PAINT_LEVEL_Qs4, 12, true},
    {PAINT_LEVEL_Qs5, 40}, {PAINT_LEVEL_Qs5, 10, true}, {PAINT_LEVEL_Qs2, 9, true},
    {PAINT_LEVEL_Qs5, 33}, {PAINT_LEVEL_Qs4, 17},
};

void changePen(PlaySession& s, size_t i) {
    SPenParam pp{};
    switch (i) {
    case 1:
        s.stroke.SetDrawColor(0x002060C0u);
        s.stroke.SetPenWidth(9.0f);
        break;
    case 3:
        initPenParam(pp, 11.0f);
        s.render5.changePenParam(pp);
        break;
    case 4:
        initPenParam(pp, 4.0f);
        s.render4.changePenParam(pp);
        s.stroke.setOpaque(0.55f);
        break;
    case 6:
        s.stroke.SetDrawColor(0x0030A050u);
        break;
    default:
        break;
    }
}

// Records the session on a new picture; the hash of its layer after each stroke.
std::unique_ptr<TPaper> recordSession(PlaySession& s, const std::vector<SPlayStroke>& script,
                                      std::vector<uint64_t>& hashes) {
    auto A = s.newPicture(128, 96);
    if (!A) return nullptr;
    for (size_t i = 0; i < script.size(); ++i) {
        changePen(s, i);
        if (!s.drawStroke(*A, script[i],
                          PlaySession::strokePoints(int32_t(i), script[i].points, script[i].level)))
            return nullptr;
        hashes.push_back(PlaySession::hashOf(*A));
    }
    return A;
}

} // namespace

TEST_F(PlayBack, recordedSessionReplaysWithTheSamePixelsAfterEveryStroke) {
    std::vector<uint64_t> recorded;
    auto A = recordSession(s, kSession, recorded);
    ASSERT_TRUE(A);
    // Every stroke changed the layer, so a replay that skips one cannot pass.
    for (size_t i = 1; i < recorded.size(); ++i) ASSERT_NE(recorded[i], recorded[i - 1]) << i;
    uint32_t events = 0;
    const std::vector<uint8_t> bytes = PlaySession::streamOf(*A, events);

    auto B = loaded(bytes, events);
    CEventMngr& rec = *B->recorder();
    ASSERT_EQ(rec.startPlaying(), ersOK);
    EXPECT_EQ(B->getLayerCount(), 1);
    std::vector<uint64_t> replayed;
    EXPECT_EQ(playOut(*B, &replayed), epsEnd);
    EXPECT_EQ(replayed, recorded);
    EXPECT_EQ(rec.curStatus, esEnd);
    EXPECT_EQ(rec.playEventCnt, events);
    EXPECT_FLOAT_EQ(rec.getPlayProgress(), 100.0f);
    EXPECT_EQ(PlaySession::hashOf(*B), PlaySession::hashOf(*A));
    // Replay records nothing: the stream is the loaded one, byte for byte.
    std::vector<uint8_t> after(rec.curLength);
    rec.readData(0, after.data(), rec.curLength);
    EXPECT_EQ(after, bytes);
}

// A stroke that reaches no pixel of its layer changes nothing, so it keeps
// no event and no undo step at any level: the next undo takes back the
// stroke before it in the document and in the recording alike, and the
// recording replays to the same picture.
TEST_F(PlayBack, aStrokeOffTheLayerLeavesNeitherEventNorUndoStep) {
    for (const ePaintLevel level : {PAINT_LEVEL_Qs2, PAINT_LEVEL_Qs4, PAINT_LEVEL_Qs5}) {
        SCOPED_TRACE(int(level));
        auto A = s.newPicture(64, 48);
        ASSERT_TRUE(A);
        CEventMngr& rec = *A->recorder();
        const CUndoMngrEx& undo = *A->undoMngr();
        const uint64_t blank = PlaySession::hashOf(*A);
        const auto points = [level](float x, float y) {
            std::vector<SEvStrokePoint> pts;
            for (int32_t i = 0; i < 4; ++i)
                pts.push_back({x + 3.0f * float(i), y, level == PAINT_LEVEL_Qs5 && i == 3 ? 0.0f : 0.8f});
            return pts;
        };
        ASSERT_TRUE(s.drawStroke(*A, {level, 4}, points(20.0f, 20.0f)));
        const uint64_t painted = PlaySession::hashOf(*A);
        ASSERT_NE(painted, blank);
        const uint32_t events = rec.eventCnt;
        const int32_t steps = undo.getUndoCnt();
        const int32_t recSteps = rec.getUndoCnt();

        // Well clear of the layer, at each side of it.
        for (const auto& [x, y] :
             {std::pair{-200.0f, 20.0f}, {300.0f, 20.0f}, {20.0f, -200.0f}, {20.0f, 300.0f}}) {
            EXPECT_TRUE(s.drawStroke(*A, {level, 4}, points(x, y))) << x << "," << y;
            EXPECT_EQ(PlaySession::hashOf(*A), painted);
            EXPECT_EQ(rec.eventCnt, events);
            EXPECT_EQ(undo.getUndoCnt(), steps);
            EXPECT_EQ(rec.getUndoCnt(), recSteps);
            EXPECT_FALSE(rec.isStroking());
        }
        EXPECT_EQ(replayedHash(*A), painted);

        int32_t index = 0;
        sRect rect{};
        uint16_t update = 0;
        ASSERT_TRUE(A->eventLayerUndo(A->getActiveFlow(), index, rect, update));
        EXPECT_EQ(PlaySession::hashOf(*A), blank);
        EXPECT_EQ(rec.eventCnt, events - 1);
        EXPECT_EQ(undo.getUndoCnt(), steps - 1);
        EXPECT_EQ(rec.getUndoCnt(), recSteps - 1);
    }
}

// A rub pen dragged in from beyond its layer's edge picks up what lies
// there in the working copy. Whatever a stroke drew past the edge is gone
// once the stroke ends, so after an undo of that stroke the rub replays as
// drawn: the replay never saw the undone stroke.
TEST_F(PlayBack, brushesNearALayersEdgePickUpNothingAnUndoneStrokeDrewBeyondIt) {
    const auto line = [](float x0, float x1, float y, bool closeAtZero) {
        std::vector<SEvStrokePoint> pts;
        const int32_t n = 8;
        for (int32_t i = 0; i < n; ++i)
            pts.push_back(
                {x0 + (x1 - x0) * float(i) / float(n - 1), y, closeAtZero && i + 1 == n ? 0.0f : 0.9f});
        return pts;
    };
    struct SCase {
        const char* name;
        std::function<bool(TPaper&)> pastTheEdge;
    };
    const std::vector<SCase> cases = {
        {"newest engine",
         [&](TPaper& P) {
             return s.drawStroke(P, {PAINT_LEVEL_Qs5, 8}, line(10, 36, 12, true));
         }},
        {"fourth engine",
         [&](TPaper& P) {
             return s.drawStroke(P, {PAINT_LEVEL_Qs4, 8}, line(10, 36, 12, false));
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A layer half as wide as the paper: the working copy reaches past it.
        auto A = s.newPicture(40, 30);
        ASSERT_TRUE(A);
        ASSERT_TRUE(A->eventLayerAdd(A->getActiveFlow(), 1, 20, 30, LM_STD, 255, true, true));
        ASSERT_EQ(A->ActiveLayer(), 1);
        ASSERT_TRUE(A->eventFillAll(A->getActiveFlow(), 1, 0x00204080u, true, true));
        s.stroke.SetDrawMode(DM_PEN);
        s.stroke.SetDrawColor(0x00E01030u);
        s.render5.updatePenColor();
        ASSERT_TRUE(c.pastTheEdge(*A));
        int32_t index = 0;
        sRect rect{};
        uint16_t update = 0;
        ASSERT_TRUE(A->eventLayerUndo(A->getActiveFlow(), index, rect, update));
        const uint64_t before = PlaySession::hashOf(*A, 1);

        s.stroke.SetDrawMode(DM_RUBPEN);
        s.stroke.m_penWidth = 5.0f;
        ASSERT_TRUE(s.drawStroke(*A, {PAINT_LEVEL_Qs2, 8}, line(36, 12, 14, false)));
        ASSERT_NE(PlaySession::hashOf(*A, 1), before) << "the rub reached into the layer";
        uint32_t events = 0;
        auto C = loaded(PlaySession::streamOf(*A, events), events);
        ASSERT_EQ(C->recorder()->startPlaying(), ersOK);
        ASSERT_EQ(playOut(*C), epsEnd);
        EXPECT_EQ(PlaySession::hashOf(*C, 1), PlaySession::hashOf(*A, 1));
        s.stroke.m_penWidth = 6.0f;
    }
}

// A brush crossing its layer's edge reaches into the working copy beyond
// it. A larger layer added and undone before grew that copy in the drawing
// but never in the replay, so the copy's size must follow the document as
// it stands when the stroke begins.
TEST_F(PlayBack, brushesCrossingALayersEdgeReplayAfterALargerLayerWasUndone) {
    struct SCase {
        const char* name;
        ePaintLevel level;
        TDrawMode mode;
    };
    const SCase cases[] = {
        {"airbrush, newest engine", PAINT_LEVEL_Qs5, DM_AIRBRUSH},
        {"airbrush, fourth engine", PAINT_LEVEL_Qs4, DM_AIRBRUSH},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto A = s.newPicture(64, 32);
        ASSERT_TRUE(A);
        ASSERT_TRUE(A->eventFillAll(A->getActiveFlow(), 0, 0xFF204080u, true, true));
        // A layer wider than the paper, taken back.
        ASSERT_TRUE(A->eventLayerAdd(A->getActiveFlow(), 1, 150, 32, LM_STD, 255, true, true));
        int32_t index = 0;
        sRect rect{};
        uint16_t update = 0;
        ASSERT_TRUE(A->eventLayerUndo(A->getActiveFlow(), index, rect, update));
        ASSERT_EQ(A->getLayerCount(), 1);
        A->EventLayerActive(A->getActiveFlow(), 0);
        ASSERT_EQ(A->ActiveLayer(), 0);
        const uint64_t before = PlaySession::hashOf(*A, 0);
        s.stroke.SetDrawMode(c.mode);
        s.stroke.SetDrawColor(0x00E01030u);
        s.stroke.m_penWidth = 8.0f;
        s.render5.updatePenColor();
        std::vector<SEvStrokePoint> pts;
        for (int32_t i = 0; i < 8; ++i) pts.push_back({40.0f + 4.0f * float(i), 16.0f, i == 7 ? 0.0f : 0.9f});
        ASSERT_TRUE(s.drawStroke(*A, {c.level, 8}, pts));
        ASSERT_NE(PlaySession::hashOf(*A, 0), before) << "the brush reached into the layer";
        uint32_t events = 0;
        auto C = loaded(PlaySession::streamOf(*A, events), events);
        ASSERT_EQ(C->recorder()->startPlaying(), ersOK);
        ASSERT_EQ(playOut(*C), epsEnd);
        EXPECT_EQ(PlaySession::hashOf(*C, 0), PlaySession::hashOf(*A, 0));
        s.stroke.m_penWidth = 6.0f;
    }
}

// Each engine keeps its own nib: a stroke of the fourth level after one of
// the fifth with a wider nib replays with the fourth level's nib, which its
// pen records gave once, before either.
TEST_F(PlayBack, eachEngineReplaysWithItsOwnNibParameters) {
    auto A = s.newPicture(96, 64);
    ASSERT_TRUE(A);
    const auto widen = [&](CPenRender5& r, float width) {
        SPenParam pp{};
        initPenParam(pp, width);
        r.changePenParam(pp);
    };
    s.render4.changeMode(PRMODE_Std, PSMODE_Std, 1, 0);
    ASSERT_TRUE(s.drawStroke(*A, {PAINT_LEVEL_Qs4, 12}, PlaySession::strokePoints(0, 12, PAINT_LEVEL_Qs4)));
    widen(s.render5, 14.0f);
    ASSERT_TRUE(s.drawStroke(*A, {PAINT_LEVEL_Qs5, 12}, PlaySession::strokePoints(1, 12, PAINT_LEVEL_Qs5)));
    const uint64_t beforeLast = PlaySession::hashOf(*A);
    ASSERT_TRUE(s.drawStroke(*A, {PAINT_LEVEL_Qs4, 12}, PlaySession::strokePoints(2, 12, PAINT_LEVEL_Qs4)));
    ASSERT_NE(PlaySession::hashOf(*A), beforeLast);
    EXPECT_EQ(replayedHash(*A), PlaySession::hashOf(*A));
}

TEST_F(PlayBack, sessionSavedAsEventFileReplaysPointByPoint) {
    std::vector<uint64_t> recorded;
    auto A = recordSession(s, kSession, recorded);
    ASSERT_TRUE(A);
    TempDir dir;
    const std::string path = dir.file("session.fze");
    ASSERT_TRUE(SaveEventFile(path, *A, false, -1, -1, true));

    auto C = s.newDocument();
    ASSERT_TRUE(C->startPaintModeQS5());
    ASSERT_EQ(LoadEventFileForPlay(path, *C), 0);
    CEventMngr& rec = *C->recorder();
    rec.setPlayWait(true);
    ASSERT_EQ(rec.startPlaying(), ersOK);
    std::vector<uint64_t> replayed;
    int32_t steps = 0;
    EXPECT_EQ(playOut(*C, &replayed, &steps), epsEnd);
    EXPECT_EQ(replayed, recorded);
    int32_t points = 0;
    for (const SPlayStroke& st : kSession) points += st.points;
    // One step a point, one for the begin packet and one for the end packet.
    EXPECT_EQ(steps, points + 2);
}

TEST_F(PlayBack, withPlayWaitAFortyPointStrokeTakesFortySteps) {
    for (bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "point by point" : "whole strokes");
        ASSERT_TRUE(recordAndLoad({{PAINT_LEVEL_Qs5, 40}}));
        CEventMngr& rec = *B->recorder();
        rec.setPlayWait(wait);
        ASSERT_EQ(rec.startPlaying(), ersOK);
        ASSERT_EQ(rec.playEventSingle(), epsContinue);
        ASSERT_EQ(rec.playEventHdr.code, EVP_BEGIN);
        const uint32_t before = rec.playEventCnt;
        const uint64_t blank = PlaySession::hashOf(*B);
        int32_t steps = 0;
        while (rec.playEventCnt == before && steps < 100) {
            ASSERT_EQ(rec.playEventSingle(), epsContinue);
            ++steps;
            if (wait && rec.playEventCnt == before) {
                EXPECT_TRUE(rec.evEnbStat.has(enbPlayStroke));
                // The points go to the flow image; the layer takes the
                // stroke at its end.
                EXPECT_EQ(PlaySession::hashOf(*B), blank) << steps;
            }
        }
        EXPECT_EQ(steps, wait ? 40 : 1);
        EXPECT_EQ(PlaySession::hashOf(*B), recorded[0]);
        EXPECT_EQ(rec.playEventSingle(), epsEnd);
    }
}

TEST_F(PlayBack, playStrokeToEndFinishesTheOpenStrokeOnly) {
    ASSERT_TRUE(recordAndLoad({{PAINT_LEVEL_Qs5, 30}, {PAINT_LEVEL_Qs5, 30}}));
    CEventMngr& rec = *B->recorder();
    EXPECT_EQ(rec.playStrokeToEnd(), epsContinue) << "no stroke open";
    rec.setPlayWait(true);
    ASSERT_EQ(rec.startPlaying(), ersOK);
    ASSERT_EQ(rec.playEventSingle(), epsContinue); // the begin packet
    ASSERT_EQ(rec.playEventSingle(), epsContinue); // the stroke's first point
    ASSERT_TRUE(rec.evEnbStat.has(enbPlayStroke));
    EXPECT_EQ(rec.playStrokeToEnd(), epsContinue);
    EXPECT_FALSE(rec.evEnbStat.has(enbPlayStroke));
    EXPECT_EQ(PlaySession::hashOf(*B), recorded[0]);
}

TEST_F(PlayBack, pausedStepReadsNothing) {
    ASSERT_TRUE(recordAndLoad({{PAINT_LEVEL_Qs5, 8}}));
    CEventMngr& rec = *B->recorder();
    ASSERT_EQ(rec.startPlaying(), ersOK);
    rec.setPlayPause(true);
    EXPECT_TRUE(rec.isPlayPaused());
    const uint32_t pos = rec.playTopPos;
    EXPECT_EQ(rec.playEventSingle(), epsWait);
    EXPECT_EQ(rec.playTopPos, pos);
    rec.setPlayPause(false);
    EXPECT_EQ(playOut(*B), epsEnd);
    EXPECT_EQ(PlaySession::hashOf(*B), recorded[0]);
}

TEST_F(PlayBack, continuedRecordingReplaysWithTheStrokesAddedAfterThePlayback) {
    ASSERT_TRUE(recordAndLoad({{PAINT_LEVEL_Qs5, 12}, {PAINT_LEVEL_Qs4, 12}}));
    CEventMngr& rec = *B->recorder();
    ASSERT_EQ(rec.startPlaying(), ersOK);
    ASSERT_EQ(playOut(*B), epsEnd);
    // The end packet comes out again and the document records on.
    ASSERT_TRUE(rec.startRecordingContinue(false));
    EXPECT_EQ(rec.curStatus, esRecording);
    EXPECT_EQ(rec.eventCnt, events - 1);
    EXPECT_EQ(rec.getUndoCnt(), int32_t(events - 1));
    B->setActiveObject();
    ASSERT_TRUE(s.drawStroke(*B, {PAINT_LEVEL_Qs5, 15}, PlaySession::strokePoints(5, 15, PAINT_LEVEL_Qs5)));
    const uint64_t drawn = PlaySession::hashOf(*B);
    EXPECT_NE(drawn, recorded.back());

    uint32_t events2 = 0;
    EXPECT_EQ(replayedHash(*B, &events2), drawn);
    EXPECT_EQ(events2, events + 1);
}

TEST_F(PlayBack, recordingContinuedInTheMiddleOfAStrokeKeepsWhatWasDrawn) {
    ASSERT_TRUE(recordAndLoad({{PAINT_LEVEL_Qs5, 40}, {PAINT_LEVEL_Qs2, 10}}));
    CEventMngr& rec = *B->recorder();
    rec.setPlayWait(true);
    ASSERT_EQ(rec.startPlaying(), ersOK);
    const uint64_t blank = PlaySession::hashOf(*B);
    // The begin packet, then 20 points: the second batch is read and four
    // of its points are drawn.
    for (int i = 0; i < 21; ++i) ASSERT_EQ(rec.playEventSingle(), epsContinue);
    ASSERT_TRUE(rec.evEnbStat.has(enbPlayStroke));
    ASSERT_TRUE(rec.startRecordingContinue(true));
    const uint64_t kept = PlaySession::hashOf(*B);
    EXPECT_NE(kept, blank);
    EXPECT_NE(kept, recorded[0]);
    EXPECT_EQ(rec.eventCnt, 3u);

    EXPECT_EQ(replayedHash(*B), kept);
}

// ---------------------------------------------------------------------------
// Damaged streams

TEST_F(PlayBack, damagedStreamStopsWithAnErrorWhereTheDocumentGotTo) {
    std::vector<uint64_t> recorded;
    auto A = recordSession(s, {{PAINT_LEVEL_Qs5, 20}, {PAINT_LEVEL_Qs5, 20}}, recorded);
    ASSERT_TRUE(A);
    uint32_t events = 0;
    const std::vector<uint8_t> good = PlaySession::streamOf(*A, events);
    // The second stroke's begin packet and its first batch.
    size_t begin2 = 0, batch2 = 0;
    {
        CEvSpanWalker w(good.data(), good.size());
        SEvPacketView v;
        int begins = 0;
        while (w.next(v)) {
            if (v.hdr.group == EVG_STROKE5 && ++begins == 2) begin2 = v.pos;
            if (begins == 2 && v.hdr.group == EVG_STROKE_BATCH && !batch2) batch2 = v.pos;
        }
        ASSERT_TRUE(w.done());
        ASSERT_GT(batch2, begin2);
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto with = [&](const char* name, auto&& edit) {
        Case c{name, good};
        edit(c.bytes);
        cases.push_back(std::move(c));
    };
    with("batch cut short", [&](std::vector<uint8_t>& b) { b.resize(batch2 + 2 + 100); });
    with("batch of 17 points", [&](std::vector<uint8_t>& b) { b[batch2 + 1] = 17; });
    with("full batch of no points", [&](std::vector<uint8_t>& b) { b[batch2 + 1] = 0; });
    with("begin with an unknown code", [&](std::vector<uint8_t>& b) { b[begin2 + 1] = 3; });
    with("unknown group", [&](std::vector<uint8_t>& b) { b[begin2] = 3; });
    with("target cut short", [&](std::vector<uint8_t>& b) { b.resize(begin2 + 2 + 3); });
    // The first point of the second stroke's first batch made unreachable.
    auto point = [&](std::vector<uint8_t>& b, size_t field, float v) {
        std::memcpy(b.data() + batch2 + 2 + field * 4, &v, 4);
    };
    with("point far off the paper", [&](std::vector<uint8_t>& b) { point(b, 0, 1.0e9f); });
    with("point not a number", [&](std::vector<uint8_t>& b) { point(b, 1, std::nanf("")); });
    with("pressure infinite", [&](std::vector<uint8_t>& b) { point(b, 2, INFINITY); });

    for (bool wait : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (wait ? ", point by point" : ""));
            auto B = loaded(c.bytes, events);
            CEventMngr& rec = *B->recorder();
            rec.setPlayWait(wait);
            ASSERT_EQ(rec.startPlaying(), ersOK);
            EXPECT_EQ(playOut(*B), epsError);
            // The first stroke is in the layer; nothing of the second one.
            EXPECT_EQ(PlaySession::hashOf(*B), recorded[0]);
            EXPECT_EQ(rec.playEventCnt, 3u);
            // The window then ends the playback and records on.
            EXPECT_TRUE(rec.startRecordingContinue(true));
        }

    // Without its end packet the stream runs out: an error after the last
    // stroke, which is complete.
    auto B = loaded(std::vector<uint8_t>(good.begin(), good.end() - 2), events - 1);
    ASSERT_EQ(B->recorder()->startPlaying(), ersOK);
    EXPECT_EQ(playOut(*B), epsError);
    EXPECT_EQ(PlaySession::hashOf(*B), recorded[1]);
}

TEST_F(PlayBack, streamThatDoesNotCreateThePaperDoesNotStart) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> noCreate;
    SEvAppStat app{};
    app.verMajor = 5;
    putPacket(noCreate, EVG_STATUS, EVS_APP_STAT, app);
    putHeader(noCreate, EVG_PAPER, EVP_BEGIN);
    putHeader(noCreate, EVG_PAPER, EVP_END);
    std::vector<uint8_t> zeroPaper = handStream(0, 16);
    const std::vector<Case> cases = {
        {"empty", {}},
        {"begin packet first", noCreate},
        {"paper of width 0", zeroPaper},
        {"header only", {EVG_PAPER}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto B = loaded(c.bytes, 0);
        CEventMngr& rec = *B->recorder();
        EXPECT_EQ(rec.startPlaying(), ersErrOther);
        EXPECT_EQ(rec.getPlayProgress(), 0.0f) << "no events: no division by zero";
        EXPECT_TRUE(rec.startRecordingContinue(true));
    }
}

TEST_F(PlayBack, unknownExtensionsStopThePlaybackWithAWarningOutsideBatchWork) {
    const std::vector<uint8_t> b = handStream(32, 32, 5, 517, 1);
    auto B = loaded(b, 2);
    EXPECT_EQ(B->recorder()->startPlaying(), ersErrOther);
    ASSERT_EQ(ui.ui.warnings.size(), 1u);
    EXPECT_EQ(ui.ui.warnings[0], "eventMngr::readAppStat: extFlags version error!");

    const bool prev = setBatchRendering(true);
    auto C = loaded(b, 2);
    EXPECT_EQ(C->recorder()->startPlaying(), ersErrOther);
    setBatchRendering(prev);
    EXPECT_EQ(ui.ui.warnings.size(), 1u) << "none more in batch rendering";
}

TEST_F(PlayBack, applicationVersionSetsTheLayerMergeVersion) {
    struct Case {
        uint16_t major, minor;
        uint32_t bind;
    };
    for (const Case& c :
         {Case{5, 400, 0x30003u}, Case{5, 401, 0x60000u}, Case{6, 0, 0x60000u}, Case{2, 23, 0x30003u}}) {
        SCOPED_TRACE(c.major * 1000 + c.minor);
        auto B = loaded(handStream(16, 16, c.major, c.minor), 2);
        CEventMngr& rec = *B->recorder();
        ASSERT_EQ(rec.startPlaying(), ersOK);
        EXPECT_EQ(B->LayerBindVersion(), c.bind);
        EXPECT_EQ(rec.getPlayAppVersion(), c.major * 100 + c.minor);
    }
}

TEST_F(PlayBack, pointsWithoutABeginDrawOnTheActiveLayerAndAnEmptyLastBatchEndsAStroke) {
    std::vector<uint8_t> b = handStream(48, 48);
    std::vector<SEvStrokePoint> pts;
    for (int i = 0; i < 5; ++i) pts.push_back({4.0f + 6.0f * float(i), 20.0f, 1.0f});
    SEvPenSize size{8.0f, 8.0f};
    putPacket(b, EVG_STATUS, EVS_PEN_SIZE, size);
    // Points without a begin.
    putPoints(b, EVG_STROKE_LAST, pts);
    // A stroke of the second engine closed by an empty last batch.
    SEvStrokeTarget t{0, 65535};
    putPacket(b, EVG_STROKE2, EVC_STROKE_TARGET, t);
    for (SEvStrokePoint& p : pts) p.y = 34.0f;
    putPoints(b, EVG_STROKE_BATCH, pts);
    putHeader(b, EVG_STROKE_LAST, 0);
    putHeader(b, EVG_PAPER, EVP_END);

    auto B = loaded(b, 5);
    CEventMngr& rec = *B->recorder();
    ASSERT_EQ(rec.startPlaying(), ersOK);
    ASSERT_EQ(rec.playEventSingle(), epsContinue); // begin packet
    const uint64_t blank = PlaySession::hashOf(*B);
    ASSERT_EQ(rec.playEventSingle(), epsContinue);
    const uint64_t first = PlaySession::hashOf(*B);
    EXPECT_NE(first, blank);
    EXPECT_FALSE(rec.evEnbStat.has(enbPlayStroke));
    ASSERT_EQ(rec.playEventSingle(), epsContinue);
    EXPECT_NE(PlaySession::hashOf(*B), first);
    EXPECT_FALSE(rec.evEnbStat.has(enbPlayStroke));
    EXPECT_EQ(rec.playEventSingle(), epsEnd);
    EXPECT_EQ(rec.playEventCnt, 5u);
}

TEST_F(PlayBack, fileVersionNamesTheEventFileGeneration) {
    struct Case {
        uint8_t version;
        const char* ext;
    };
    auto B = s.newDocument();
    CEventMngr& rec = *B->recorder();
    const uint8_t keep = rec.fileVersion;
    for (const Case& c : {Case{0, ".qes"}, Case{15, ".qes"}, Case{16, ".vd3"}, Case{31, ".vd3"},
                          Case{32, ".vd4"}, Case{47, ".vd4"}, Case{48, ".fze"}, Case{71, ".fze"}}) {
        rec.fileVersion = c.version;
        std::string ext;
        EXPECT_EQ(rec.getPlayFileVersion(ext), c.version);
        EXPECT_EQ(ext, c.ext) << int(c.version);
    }
    rec.fileVersion = keep;
}

// ---------------------------------------------------------------------------
// Status records and stroke details

TEST_F(PlayBack, targetOfTheCurrentLayerKeepsItAndRefreshesThePen) {
    std::vector<uint8_t> b = handStream(32, 32);
    // A text layer on top (it becomes the active one), then the first layer
    // as the target, then "the current one" twice.
    SEvLayerCreate text{1, 32, 32, 3, 255, 0};
    putPacket(b, EVG_STATUS, EVS_TEXT_LAYER, text);
    putHeader(b, EVG_PAPER, EVP_BEGIN);
    putPacket(b, EVG_STATUS, EVS_TRGT_OBJ, SEvTrgtObj{0, 65535});
    putHeader(b, EVG_PAPER, EVP_BEGIN);
    putPacket(b, EVG_STATUS, EVS_TRGT_OBJ, SEvTrgtObj{65535, 65535});
    putHeader(b, EVG_PAPER, EVP_BEGIN);
    auto B = loaded(b, 5);
    CEventMngr& rec = *B->recorder();
    ASSERT_EQ(rec.startPlaying(), ersOK);
    ASSERT_EQ(rec.playEventSingle(), epsContinue);
    ASSERT_EQ(rec.playEventSingle(), epsContinue);
    ASSERT_EQ(B->getLayerCount(), 2);
    EXPECT_TRUE(B->getLayerData(1)->isTextLayer());
    EXPECT_EQ(B->ActiveLayer(), 1);
    ASSERT_EQ(rec.playEventSingle(), epsContinue);
    EXPECT_EQ(B->ActiveLayer(), 0);
    EXPECT_EQ(rec.playStroke->m_drawLayer, 0);
    EXPECT_NE(rec.playUpdt & updtLayerWin, 0u) << "the first target refreshes the lists";
    rec.playStroke->SetDrawLayer(1);
    ASSERT_EQ(rec.playEventSingle(), epsContinue);
    EXPECT_EQ(B->ActiveLayer(), 0);
    EXPECT_EQ(rec.playStroke->m_drawLayer, 0);
    EXPECT_EQ(rec.playUpdt & (updtLayerWin | updtSelectWin), 0u) << "nothing changed in the lists";
}

TEST_F(PlayBack, toolFlagsCarryTheTransparencyLockOnlyBefore206) {
    for (uint16_t minor : {5, 6}) {
        SCOPED_TRACE(minor);
        std::vector<uint8_t> b = handStream(16, 16, 2, minor);
        putPacket(b, EVG_STATUS, EVS_FLAGS, SEvFlags{4 | 8});
        putHeader(b, EVG_PAPER, EVP_BEGIN);
        auto B = loaded(b, 3);
        CEventMngr& rec = *B->recorder();
        ASSERT_EQ(rec.startPlaying(), ersOK);
        ASSERT_EQ(rec.playEventSingle(), epsContinue);
        ASSERT_EQ(rec.playEventSingle(), epsContinue);
        EXPECT_EQ(B->getLayerData(0)->MaskProtected(), minor == 5);
        EXPECT_EQ(rec.playStroke->m_bProtectMask, minor == 5);
        EXPECT_TRUE(rec.playStroke->m_bUseGradation);
    }
}

TEST_F(PlayBack, backgroundStatusOnAColouredCanvasChangesOnlyThePen) {
    for (uint32_t canvas : {0x00FFFFFFu, 0x00C0E0F0u}) {
        SCOPED_TRACE(canvas);
        std::vector<uint8_t> b = handStream(16, 16);
        SEvPaperColor pc{};
        evColorBytes(canvas, pc.color);
        putPacket(b, EVG_STATUS, EVS_PAPER_COLOR, pc);
        SEvBgColor bg{};
        evColorBytes(0x00102030u, bg.color);
        bg.flags = 1; // the canvas colour hidden
        putPacket(b, EVG_STATUS, EVS_BG_COLOR, bg);
        putHeader(b, EVG_PAPER, EVP_BEGIN);
        auto B = loaded(b, 3);
        CEventMngr& rec = *B->recorder();
        ASSERT_EQ(rec.startPlaying(), ersOK);
        ASSERT_TRUE(B->isCanvasColorVisible());
        ASSERT_EQ(rec.playEventSingle(), epsContinue);
        ASSERT_EQ(rec.playEventSingle(), epsContinue);
        EXPECT_EQ(B->canvasColor(), canvas);
        EXPECT_EQ(rec.playStroke->m_bgCol, 0x00102030u);
        EXPECT_EQ(B->isCanvasColorVisible(), canvas != 0x00FFFFFFu);
        EXPECT_NE(rec.playUpdt & updtRefresh, 0u);
    }
}

TEST_F(PlayBack, recordingWithoutApplicationStatusReplaysAsVersion200) {
    std::vector<uint8_t> b = handStream(16, 16);
    b.erase(b.begin(), b.begin() + 2 + sizeof(SEvAppStat));
    auto B = loaded(b, 2);
    CEventMngr& rec = *B->recorder();
    ASSERT_EQ(rec.startPlaying(), ersOK);
    EXPECT_EQ(rec.getPlayAppVersion(), 200);
}

// Builds before 2.23 began second-engine strokes with the first engine's
// begin; each recording replays to the pixels its build drew.
TEST_F(PlayBack, secondEngineStrokesOfOlderBuildsReplayAsTheyWereDrawn) {
    struct Case {
        uint16_t minor;
        bool firstEngineBegin;
    };
    for (const Case& c : {Case{22, true}, Case{23, false}}) {
        SCOPED_TRACE(c.minor);
        std::vector<uint64_t> recorded;
        auto A = s.newPicture(64, 48);
        ASSERT_TRUE(A);
        s.stroke.SetPenMin(20.0f);
        const SPlayStroke st{PAINT_LEVEL_Qs2, 14, false, c.firstEngineBegin};
        ASSERT_TRUE(s.drawStroke(*A, st, PlaySession::strokePoints(2, 14, PAINT_LEVEL_Qs2)));
        uint32_t events = 0;
        std::vector<uint8_t> bytes = PlaySession::streamOf(*A, events);
        // The recording as a build of 2.<minor> wrote it.
        ASSERT_EQ(bytes[0], EVG_STATUS);
        ASSERT_EQ(bytes[1], EVS_APP_STAT);
        bytes[2] = 2, bytes[3] = 0, bytes[4] = uint8_t(c.minor), bytes[5] = 0;
        auto B = loaded(bytes, events);
        ASSERT_EQ(B->recorder()->startPlaying(), ersOK);
        EXPECT_EQ(playOut(*B), epsEnd);
        EXPECT_EQ(PlaySession::hashOf(*B), PlaySession::hashOf(*A));
    }
}

// A stroke this build records with the first engine's begin (the straight
// line does) replays through the second engine's, as every recording of
// this build does: on a layer that does not start at the paper's origin,
// the colour a water colour or rub pen picks up at its start must be the
// same for both.
TEST_F(PlayBack, firstEngineBeginsOnAnOffsetLayerReplayAsDrawn) {
    for (const TDrawMode mode : {DM_WC, DM_RUBPEN, DM_PEN}) {
        SCOPED_TRACE(int(mode));
        auto A = s.newPicture(64, 48);
        ASSERT_TRUE(A);
        s.stroke.SetDrawMode(DM_PEN);
        s.stroke.SetDrawColor(0x00E01030u);
        ASSERT_TRUE(
            s.drawStroke(*A, {PAINT_LEVEL_Qs2, 14}, PlaySession::strokePoints(2, 14, PAINT_LEVEL_Qs2)));
        // A turn grows the layer past the paper's edges.
        ASSERT_TRUE(A->eventLayerRotate(A->getActiveFlow(), 0, 20.0f, true));
        const TPoint at = A->getLayerData(0)->viewPos;
        ASSERT_TRUE(at.x != 0 || at.y != 0);
        const uint64_t moved = PlaySession::hashOf(*A);
        s.stroke.SetDrawMode(mode);
        s.stroke.SetDrawColor(0x002040C0u);
        ASSERT_TRUE(s.drawStroke(*A, {PAINT_LEVEL_Qs2, 14, false, true},
                                 PlaySession::strokePoints(1, 14, PAINT_LEVEL_Qs2)));
        ASSERT_NE(PlaySession::hashOf(*A), moved);
        EXPECT_EQ(replayedHash(*A), PlaySession::hashOf(*A));
    }
    s.stroke.SetDrawMode(DM_PEN);
}

TEST_F(PlayBack, everyPointIsShownAndLetsTheWindowSystemRun) {
    struct View : IEvPlayView {
        int drawn = 0, copied = 0;
        void showPaperBox(const sBox& box, bool drawView) override {
            EXPECT_GE(box.w, 1);
            EXPECT_GE(box.h, 1);
            (drawView ? drawn : copied) += 1;
        }
    } view;
    const std::vector<SPlayStroke> script = {
        {PAINT_LEVEL_Qs5, 21}, {PAINT_LEVEL_Qs4, 18}, {PAINT_LEVEL_Qs2, 9}};
    std::vector<uint64_t> recorded;
    auto A = recordSession(s, script, recorded);
    ASSERT_TRUE(A);
    uint32_t events = 0;
    auto B = loaded(PlaySession::streamOf(*A, events), events);
    CEventMngr& rec = *B->recorder();
    rec.playView = &view;
    ASSERT_EQ(rec.startPlaying(), ersOK);
    const int pumps = ui.ui.pumps;
    EXPECT_EQ(playOut(*B), epsEnd);
    EXPECT_EQ(ui.ui.pumps - pumps, 21 + 18 + 9);
    EXPECT_EQ(view.copied, 3) << "one copy at each stroke's end";
    EXPECT_GT(view.drawn, 3 * 4);
    EXPECT_LE(view.drawn, 21 + 18 + 9);
}

TEST(PlayStart, loaderCodesAndTheirMessages) {
    EXPECT_EQ(startStatOfLoadCode(0), ersOK);
    EXPECT_EQ(startStatOfLoadCode(12), ersErrVersion);
    EXPECT_EQ(startStatOfLoadCode(9), ersErrFile);
    EXPECT_STREQ(getStartStatMessage(ersOK), "イベントファイル再生を開始します");
    EXPECT_STREQ(getStartStatMessage(ersErrOther), "何らかのエラーによりイベント再生の開始に失敗しました");
    EXPECT_STREQ(getStartStatMessage(ersErrFile), "ファイルエラーによりイベント再生の開始に失敗しました");
    EXPECT_STREQ(getStartStatMessage(ersErrVersion),
                 "バージョンエラーによりイベント再生の開始に失敗しました");
}
