// The document's ruler operations recorded and replayed: a scripted session
// writes packets laid out by hand from the record tables, replays into a new
// document whose ruler chunks come out byte for byte alike, and every step
// undoes and redoes; the player refuses damaged packets with the document
// unchanged.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/EventPacket.h"
#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "platform/TextConv.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "rulers/rulerRecord.h"
#include "support/ReplaySession.h"
#include "support/testPaths.h"

namespace {

// Copies the bytes out of the stream, which dies on return; the two pointers select the vector's
// range constructor. The write is checked with EXPECT because gtest's ASSERT macros cannot be used
// in a function that returns a value.
std::vector<uint8_t> rulerChunks(TPaper& P) {
    TMemoryStream s;
    EXPECT_EQ(writeRulerList(s, *P.rulers()), RULER_OK);
    return {s.Memory(), s.Memory() + s.Size()};
}

// The document with everything it stores of its rulers, geometry and the
// active index included.
uint64_t fullHash(TPaper& P) {
    doc_hash::Hasher H;
    H.add(doc_hash::documentHash(P));
    // The serialized rulers go in on top of documentHash, so a step that shows only in the ruler
    // chunks still changes the result. The undo and refusal tests depend on that.
    const std::vector<uint8_t> b = rulerChunks(P);
    H.add(std::string(b.begin(), b.end()));
    return H.h;
}

// ---- packets as the record tables lay them out ----

using Bytes = std::vector<uint8_t>;

// Ten bytes, each word low byte first: rulerAttr(4, 2, 153, false) gives 04 00 02 00 99 00 and
// four zeros. The density is cut to one byte, so values above 255 would not survive.
Bytes rulerAttr(int index, int type, int dens, bool visible) {
    ByteWriter w;
    w.u16(uint16_t(index));
    w.u16(uint16_t(type));
    w.u8(uint8_t(dens));
    w.u8(visible ? 1 : 0);
    w.zeros(4);
    return w.data();
}

// Same ten-byte shape as rulerAttr, but the density byte stays zero and the byte after it takes
// the command's value. The activate, visibility, duplicate and remove packets are compared against
// it.
Bytes listCmd(int index, int type, int value) {
    ByteWriter w;
    w.u16(uint16_t(index));
    w.u16(uint16_t(type));
    w.u8(0);
    w.u8(uint8_t(value));
    w.zeros(4);
    return w.data();
}

// UTF-16 units followed by a zero unit. The length fields in the packets count bytes and include
// that terminator: "x" makes 4 bytes, 78 00 00 00.
Bytes title16(const std::string& t) {
    ByteWriter w;
    for (char16_t c : utf8ToUtf16(t)) w.u16(uint16_t(c));
    w.u16(0);
    return w.data();
}

// Writes the float's bit pattern unchanged, so packets are compared exactly, with no rounding
// tolerance.
void f32(ByteWriter& w, float v) {
    w.u32(std::bit_cast<uint32_t>(v));
}

// The first part is taken by value because it is extended and returned; the caller's own copy
// stays as it was.
Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct SWant {
    Bytes status; // the ruler status before the packet; empty: none
    // A packet's code cannot equal -1, so a step that forgets to set it fails in expectPackets.
    int code = -1;
    Bytes packet;
};

// One entry of the script. The expectation is a second closure and not a stored value because some
// of its bytes exist only once op has run, such as the title a new ruler was given or the
// corrected target of a drag.
struct SRulerStep {
    std::string name;
    std::function<bool()> op;
    std::function<SWant()> want; // evaluated right after op
};

// Fixture for the ruler tests: document A records and document B replays. The literal indices
// assume the six rulers a recording starts with: parallel 0, radial 1, concentric 2, one-point 3,
// two-point 4, three-point 5, the last one active.
class RulerEvents : public ReplaySessionTest {
protected:
    static constexpr int kW = 64, kH = 48;
    const sRect R{0, 0, kW, kH};

    TRulerData& ruler(int i) { return *A->getRulerData(i); }
    // The cast is to a reference, so an index that has drifted to a ruler of another kind throws
    // std::bad_cast here and does not test the wrong ruler. The index itself must exist, as
    // ruler() dereferences the pointer unchecked.
    template <class T> T& as(int i) { return dynamic_cast<T&>(ruler(i)); }
    // Reads the ruler as it is now, that is after op when called from a want closure. It therefore
    // suits only steps that leave the index, kind, density and visibility alone; steps that may
    // alter these spell the status out.
    Bytes attrOf(int i) {
        const TRulerData& r = ruler(i);
        return rulerAttr(i, r.rulerType(), r.dens(), r.visible());
    }

    // A drag of a perspective handle as the window makes it: prepared,
    // corrected, handed to the document, completed.
    bool persDrag(int i, int cmd, int vanish, sFSize mv, sFPos& target) {
        auto& p = as<TPerspectiveData>(i);
        p.prepareMovePoint();
        // Levelling has no drag to correct, so it skips this and sends the point (0, 0). For the
        // other commands the corrected position, not the raw offset mv, goes to the document and
        // into the packet.
        if (cmd != persCmdLevelEye && !p.getCorrectpos(mv, vanish, cmd, 0, target)) return false;
        if (cmd == persCmdLevelEye) target = {0, 0};
        const bool ok = A->eventPersMove(i, vanish, cmd, target, true);
        // Runs whether or not the document accepted the move, so the prepared edit does not stay
        // open into the next step.
        p.completeMovePoint();
        return ok;
    }
    // Sixteen bytes: command, vanishing point, x, y and four zeros. A vanish of -1, used by
    // commands that name no point, goes out as FF FF.
    Bytes persPoint(int cmd, int vanish, const sFPos& t) {
        ByteWriter w;
        w.u16(uint16_t(cmd));
        w.u16(uint16_t(vanish));
        f32(w, t.x);
        f32(w, t.y);
        w.zeros(4);
        return w.data();
    }

    // The session: every creation, the list commands, a paste, perspective
    // moves of every command group, a floor move, a rotation and the options
    // of each kind. Indices follow the list as the script changes it.
    std::vector<SRulerStep> script() {
        std::vector<SRulerStep> s;
        // Adds one creation step. The inner closure captures type and at by value because it runs
        // long after this call has returned.
        auto create = [&](const char* name, int type, int at, std::function<bool()> op) {
            s.push_back(
                {name, op, [this, type, at] {
                     ByteWriter w;
                     // A parallel ruler is created without a rectangle, and the sixteen bytes
                     // where the other kinds carry theirs are zero.
                     if (type != typeRulerParallel) {
                         for (int v : {R.x0, R.y0, R.x1, R.y1}) w.s32(v);
                     } else {
                         w.zeros(16);
                     }
                     // The title is chosen by the document, so it is read back from the new ruler;
                     // this works only after op. Its byte length precedes it, with four zeros in
                     // between.
                     const Bytes t = title16(ruler(at).title());
                     w.u16(uint16_t(t.size()));
                     w.zeros(4);
                     // Stated as made: not yet shown.
                     return SWant{rulerAttr(at, type, kDefaultRulerDens, false), 0, join(w.data(), t)};
                 }});
        };
        // Each creation appends to the list, so the new rulers take 6 to 11 in this order.
        // Changing the order or adding a step here shifts the indices used further down.
        create("two-point", 2, 6, [this] { return A->eventCreateTwoPointPers(R, true); });
        create("one-point", 1, 7, [this] { return A->eventCreateOnePointPers(R, true); });
        create("three-point", 3, 8, [this] { return A->eventCreateThreePointPers(R, true); });
        create("radial", 5, 9, [this] { return A->eventCreateRadiantRuler(R, true); });
        create("ellipse", 6, 10, [this] { return A->eventCreateCircleRuler(R, true); });
        create("parallel", 4, 11, [this] { return A->eventCreateParallelRuler(true); });
        s.push_back({"activate shown", [this] { return A->eventRulerActivate(0, true, true); },
                     [] {
                         return SWant{{}, 4, listCmd(0, 4, 1)};
                     }});
        // Ruler 0 is already active, but its visibility changes, and that is enough for the call
        // to be accepted. With the same visibility it would be refused, as the refusal test
        // checks.
        s.push_back({"activate hidden", [this] { return A->eventRulerActivate(0, false, true); },
                     [] {
                         return SWant{{}, 4, listCmd(0, 4, 0)};
                     }});
        // The ruler at 0 goes to 2: the packet carries 2 first.
        s.push_back({"move", [this] { return A->eventRulerMove(0, 2, true); },
                     [] {
                         return SWant{{}, 3, Bytes{2, 0, 0, 0, 0, 0, 0, 0}};
                     }});
        // The move rearranged only positions 0 to 2, so the original two-point ruler is still at
        // 4.
        s.push_back({"activate two-point", [this] { return A->eventRulerActivate(4, false, true); },
                     [] {
                         return SWant{{}, 4, listCmd(4, 2, 0)};
                     }});
        // The copy lands right behind its source, at 5, and the packet names that new index. The
        // rulers behind it shift by one: the two-point ruler created at 6 is now at 7, the
        // parallel one at 12.
        s.push_back({"duplicate", [this] { return A->eventRulerDuplicate(4, true); },
                     [] {
                         return SWant{{}, 1, listCmd(5, 2, 0)};
                     }});
        s.push_back(
            {"rename", [this] { return A->eventRulerChangeName(5, "消失点の試し", true); },
             [this] {
                 // Six characters and the terminator make 14 bytes, so the packet begins 0E 00.
                 // The name is not part of the status, which is why attrOf can be used after the
                 // change.
                 const Bytes t = title16("消失点の試し");
                 return SWant{attrOf(5), 5, join(Bytes{uint8_t(t.size()), uint8_t(t.size() >> 8)}, t)};
             }});
        // The density takes a full word here, 4D 00 for 77, unlike the single byte it has in a
        // status.
        s.push_back({"density", [this] { return A->eventRulerChangeDens(5, 77, true); },
                     [] {
                         return SWant{{}, 6, Bytes{5, 0, 77, 0, 0, 0, 0, 0}};
                     }});
        s.push_back({"visibility", [this] { return A->eventRulerVisible(5, true, true); },
                     [] {
                         return SWant{{}, 7, listCmd(5, 2, 1)};
                     }});
        s.push_back({"paste",
                     [this] {
                         // After the duplicate, index 8 holds the one-point ruler created at 7.
                         // Inserting its copy at 6 pushes the later rulers on once more, which
                         // gives the indices 8 and 11 to 13 used from here on.
                         auto copy = ruler(8).clone();
                         copy->takeNewIdentity();
                         copy->setTitle("貼付");
                         return A->eventPasteNewRuler(6, std::move(copy), true);
                     },
                     [this] {
                         const Bytes t = title16("貼付");
                         TPersRecord rec{};
                         // The expected record is produced from the pasted ruler itself, so this
                         // step checks that the packet agrees with perspectiveToRecord, not the
                         // layout inside the record.
                         EXPECT_EQ(perspectiveToRecord(ruler(6), rec), 0);
                         ByteWriter w;
                         w.u16(uint16_t(t.size()));
                         w.u16(PERS_RECORD_SIZE);
                         w.zeros(4);
                         return SWant{attrOf(6), 8, join(join(w.data(), t), Bytes(rec.begin(), rec.end()))};
                     }});
        // Perspective moves of the second two-point ruler (now at 8).
        struct Move {
            const char* name;
            int cmd, vanish;
            sFSize mv;
        };
        // The mv values are drag offsets and never appear in the packets. vanish is -1 except for
        // the commands that work on one vanishing point or its lines.
        static const Move moves[] = {
            {"eye move", persCmdMoveEye, -1, {3, 2}},
            {"eye turn", persCmdRotEye1, -1, {5, 1}},
            {"vanishing point", persCmdVanishing, 0, {2, 0}},
            {"line", persCmdLine1Move, 1, {-1, 1}},
            {"line turn", persCmdLine2Rot1, 0, {1, 1}},
            {"wall height", persCmdHeight1, -1, {0.5f, -2}},
            {"width", persCmdWidth, -1, {0, 1}},
            {"horizon", persCmdHorizon, -1, {0, -1}},
            {"level", persCmdLevelEye, -1, {0, 0}},
        };
        // One target serves all the moves: op writes it and want reads it. That holds only because
        // want runs before the next step's op overwrites it.
        auto target = std::make_shared<sFPos>();
        for (const Move& m : moves)
            s.push_back({m.name, [this, m, target] { return persDrag(8, m.cmd, m.vanish, m.mv, *target); },
                         [this, m, target] {
                             return SWant{attrOf(8), 16, persPoint(m.cmd, m.vanish, *target)};
                         }});
        // Carries the four corrected corners from op to want, as target does for the single-point
        // moves.
        auto corners = std::make_shared<std::array<sFPos, 4>>();
        s.push_back({"floor",
                     [this, corners] {
                         auto& p = as<TPerspectiveData>(8);
                         p.prepareMovePoint();
                         auto& c = *corners;
                         if (!p.getCorrectposFLoor(&c[0], &c[1], &c[2], &c[3], sFSize{0.5f, 0.5f}, 11, 0))
                             return false;
                         const bool ok = A->eventPersMoveFloor(8, 11, c[0], c[1], c[2], c[3], true);
                         p.completeMovePoint();
                         return ok;
                     },
                     [this, corners] {
                         ByteWriter w;
                         w.u16(11);
                         // The corners are passed to the document first to last, but the packet
                         // holds them last to first, so the loop runs backwards.
                         for (int i = 3; i >= 0; --i) {
                             f32(w, (*corners)[i].x);
                             f32(w, (*corners)[i].y);
                         }
                         w.zeros(4);
                         return SWant{attrOf(8), 17, w.data()};
                     }});
        s.push_back({"eye angle",
                     [this] {
                         auto& p = as<TPerspectiveData>(8);
                         p.prepareMovePoint();
                         const bool ok = A->eventPersRot(8, p, 0.25f, true);
                         p.completeMovePoint();
                         return ok;
                     },
                     [this] {
                         ByteWriter w;
                         // A fixed command word stands before the angle; the damaged packets
                         // include one with 20 in its place, and that is refused.
                         w.u16(21);
                         f32(w, 0.25f);
                         w.u16(0);
                         return SWant{attrOf(8), 18, w.data()};
                     }});
        s.push_back({"perspective options",
                     [this] {
                         auto& p = as<TPerspectiveData>(8);
                         p.prepareMovePoint();
                         // Starts from the options the ruler already has and alters two colours
                         // and one flag, so the packet must carry both changed and untouched
                         // entries.
                         SPersOptions o = p.tmpOptions();
                         o.color[0] = 0x80102030u;
                         o.color[2] = 0x40FFEEDDu;
                         o.visible[5] = false;
                         p.setTmpOptions(o);
                         return A->eventPersChangeOption(8, p, true);
                     },
                     [this] {
                         const SPersOptions o = as<TPerspectiveData>(8).tmpOptions();
                         // The expected packet is built from the ruler's own options, so this line
                         // ties them to the value set above. Without it, an edit that was lost on
                         // both sides would still compare equal.
                         EXPECT_EQ(o.color[0], 0x80102030u);
                         ByteWriter w;
                         for (uint32_t c : o.color) w.u32(c);
                         for (bool v : o.visible) w.u8(v ? 1 : 0);
                         w.u8(0);
                         return SWant{attrOf(8), 19, w.data()};
                     }});
        // The parallel ruler made above (now at 13), the radial (11) and the
        // ellipse (12).
        s.push_back({"parallel angle", [this] { return A->eventParallelRulerEdit(13, 0.5f, true); },
                     [this] {
                         ByteWriter w;
                         f32(w, 0.5f);
                         w.u16(0);
                         return SWant{attrOf(13), 33, w.data()};
                     }});
        s.push_back({"parallel options",
                     [this] { return A->eventParallelChangeOption(13, 0x80112233u, 99, 30, true); },
                     [] {
                         // The status is written out because attrOf would show the ruler after the
                         // change. The colour 0x80112233 is stored low byte first, 33 22 11 80,
                         // then 99 and 30 as words and a zero word.
                         return SWant{rulerAttr(13, 4, kDefaultRulerDens, true), 34,
                                      Bytes{0x33, 0x22, 0x11, 0x80, 99, 0, 30, 0, 0, 0}};
                     }});
        s.push_back({"parallel snap", [this] { return A->eventParallelChangeSnapWay(13, 2, true); },
                     [this] {
                         return SWant{attrOf(13), 37, Bytes{2, 0}};
                     }});
        s.push_back({"radial move",
                     [this] {
                         return A->eventRadiantRulerMove(11, sFPos{10.5f, 7.25f}, true);
                     },
                     [this] {
                         ByteWriter w;
                         f32(w, 10.5f);
                         f32(w, 7.25f);
                         w.u16(0);
                         return SWant{attrOf(11), 35, w.data()};
                     }});
        s.push_back({"radial options",
                     [this] { return A->eventRadiantChangeOption(11, 0x40AABBCCu, 120, 15, true); },
                     [] {
                         // Again the state before the change, not attrOf. Visible is true here
                         // although the status at creation said false: the ruler has been shown
                         // since.
                         return SWant{rulerAttr(11, 5, kDefaultRulerDens, true), 36,
                                      Bytes{0xCC, 0xBB, 0xAA, 0x40, 120, 0, 15, 0, 0, 0}};
                     }});
        s.push_back({"ellipse move",
                     [this] {
                         return A->eventCircleRulerEditMove(12, cmdRight, {3.5f, 0}, true);
                     },
                     [this] {
                         ByteWriter w;
                         w.u16(cmdRight);
                         f32(w, 3.5f);
                         f32(w, 0);
                         w.zeros(4);
                         return SWant{attrOf(12), 38, w.data()};
                     }});
        s.push_back({"ellipse angle",
                     [this] {
                         return A->eventCircleRulerEditOpt(12, 0.3f, {12, 8}, true);
                     },
                     [this] {
                         ByteWriter w;
                         f32(w, 0.3f);
                         f32(w, 12);
                         f32(w, 8);
                         w.zeros(4);
                         return SWant{attrOf(12), 39, w.data()};
                     }});
        // Through the option dialog's road: the edited copy of the ruler.
        s.push_back({"ellipse options",
                     [this] {
                         // The option dialog edits a copy; the document takes its edited values.
                         auto copy = ruler(12).clone();
                         auto& c = dynamic_cast<TCircleRulerData&>(*copy);
                         c.prepareEdit();
                         // The colour's top byte is zero; the density 200 set below takes its
                         // place, so the packet starts 56 34 12 C8.
                         c.setColor(0x00123456u, true);
                         // The radii travel as floats: 9 is 0x41100000 and gives 00 00 10 41, 7 is
                         // 0x40E00000 and gives 00 00 E0 40.
                         c.setRadius({9, 7}, true);
                         c.setTmpDens(200);
                         return A->eventRulerChangeOption(12, c, true);
                     },
                     [] {
                         // The density rides in the colour word's top byte.
                         return SWant{
                             rulerAttr(12, 6, kDefaultRulerDens, true), 40,
                             Bytes{0x56, 0x34, 0x12, 200, 0, 0, 0x10, 0x41, 0, 0, 0xE0, 0x40, 0, 0, 0, 0}};
                     }});
        // The list view duplicates and removes the active ruler.
        s.push_back({"activate one-point", [this] { return A->eventRulerActivate(3, false, true); },
                     [] {
                         return SWant{{}, 4, listCmd(3, 1, 0)};
                     }});
        // The kind is a literal because by the time want runs index 3 holds the ruler that
        // followed the removed one.
        s.push_back({"remove", [this] { return A->eventRulerRemove(3, true); },
                     [] {
                         return SWant{{}, 2, listCmd(3, 1, 0)};
                     }});
        return s;
    }

    // The ruler status and the group-14 packet a step wrote.
    void expectPackets(const SRulerStep& step, uint32_t from) {
        CEventMngr& m = *A->recorder();
        // from is the recorder's length just before op, so the buffer holds only what this step
        // wrote.
        std::vector<uint8_t> b(m.curLength - from);
        m.readData(from, b.data(), uint32_t(b.size()));
        CEvSpanWalker w(b.data(), b.size());
        SEvPacketView v;
        Bytes status;
        int events = 0;
        // Evaluated once, while the document is still in the state op left; several closures read
        // titles, attributes or targets from it.
        const SWant want = step.want();
        while (w.next(v)) {
            const Bytes payload(v.payload, v.payload + v.len);
            // The status is kept for the comparison below, and stays empty if the step wrote none,
            // which is what the list commands expect. Packets of other groups are passed over, so
            // extra ones do not fail a step.
            if (v.hdr.group == EVG_STATUS && v.hdr.code == EVS_RULER_ATTR) status = payload;
            if (v.hdr.group != EVG_RULER) continue;
            ++events;
            EXPECT_EQ(int(v.hdr.code), want.code) << step.name;
            EXPECT_EQ(payload, want.packet) << step.name;
        }
        // Shows that the walk used up the whole span, so no trailing bytes escaped the comparison.
        EXPECT_TRUE(w.done());
        EXPECT_EQ(events, 1) << step.name;
        EXPECT_EQ(status, want.status) << step.name;
    }

    // Replays A's complete recording into B and compares the documents after each event. The
    // caller must have filled hashes with one entry per replayed event, in recording order.
    void replayWithRulers() {
        CEventMngr& src = *A->recorder();
        std::vector<uint8_t> bytes(src.curLength);
        ASSERT_EQ(src.readData(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
        loadPlayer(bytes);
        ASSERT_TRUE(B->startPaintModeQS5());
        size_t i = 0;
        const SPlayDriverResult res = playAll(*B->recorder(), [&](const SEventHdr& h) {
            // In a lambda this assertion leaves only the callback, not the test: playback would
            // continue while the failure is recorded. It also keeps the lookups below within
            // hashes.
            ASSERT_LT(i, hashes.size());
            EXPECT_EQ(fullHash(*B), hashes[i])
                << "after " << names[i] << " (" << int(h.group) << "/" << int(h.code) << ")";
            ++i;
        });
        EXPECT_TRUE(res.ok) << "stopped at " << int(res.failed.group) << "/" << int(res.failed.code);
        // Catches a playback that ends early without reporting an error, since i would then be
        // short of the number of recorded states.
        EXPECT_EQ(i, hashes.size());
        EXPECT_EQ(rulerChunks(*B), rulerChunks(*A));
    }
};

} // namespace

TEST_F(RulerEvents, ScriptedSessionWritesHandBuiltPacketsAndReplaysByteForByte) {
    openRecording("rulers", kW, kH);
    // Playback reports two events before the first script step, and after both the document must
    // already match A's starting state, hence two equal entries.
    hashes.assign(2, fullHash(*A));
    for (const SRulerStep& step : script()) {
        const uint32_t from = A->recorder()->curLength, events = A->recorder()->eventCnt;
        ASSERT_TRUE(step.op()) << step.name;
        // The count rises by one even for steps that write a ruler status before their packet, so
        // the status is not counted as an event.
        ASSERT_EQ(A->recorder()->eventCnt, events + 1) << step.name;
        expectPackets(step, from);
        hashes.push_back(fullHash(*A));
        names.push_back(step.name);
    }
    // Six rulers at the start, six created, one duplicated and one pasted make 14; the removal
    // leaves 13.
    ASSERT_EQ(A->getRulerCount(), 13);
    replayWithRulers();
}

// Needs only op from each step; the want closures are not run here.
TEST_F(RulerEvents, EveryStepUndoesAndRedoes) {
    openRecording("rulers", kW, kH);
    TFlowImage* f = flow();
    int32_t index = 0;
    sRect rect{};
    uint16_t update = 0;
    for (const SRulerStep& step : script()) {
        SCOPED_TRACE(step.name);
        const uint64_t before = fullHash(*A);
        ASSERT_TRUE(step.op());
        const uint64_t after = fullHash(*A);
        // A step that changed nothing would let the undo check pass without proving anything.
        EXPECT_NE(after, before);
        ASSERT_TRUE(A->eventLayerUndo(f, index, rect, update));
        EXPECT_EQ(fullHash(*A), before);
        // The redo is also what lets the script continue: the next step's indices count on this
        // one having taken effect.
        ASSERT_TRUE(A->eventLayerRedo(f, index, rect, update));
        EXPECT_EQ(fullHash(*A), after);
    }
}

TEST_F(RulerEvents, RefusedOperationsRecordNothingAndChangeNothing) {
    openRecording("rulers", kW, kH);
    CEventMngr& m = *A->recorder();
    // These references stay valid through the loop because no refused operation may alter the
    // ruler list. Index 4 is the two-point ruler, index 0 the parallel one.
    auto& pers = dynamic_cast<TPerspectiveData&>(*A->getRulerData(4));
    auto& par = dynamic_cast<TParallelData&>(*A->getRulerData(0));
    // With its terminator the title is 32768 units, or 65536 bytes, one more than the 16-bit
    // length field can hold. A title one character shorter would need 65534 bytes and fit the
    // field.
    const std::string longTitle(32767, 'a');
    const std::vector<std::pair<const char*, std::function<bool()>>> refused = {
        // The active ruler with the visibility it has.
        {"activate as is", [&] { return A->eventRulerActivate(5, A->getRulerData(5)->visible(), true); }},
        {"activate none", [&] { return A->eventRulerActivate(6, true, true); }},
        {"move out", [&] { return A->eventRulerMove(0, 6, true); }},
        {"duplicate out", [&] { return A->eventRulerDuplicate(-1, true); }},
        {"remove out", [&] { return A->eventRulerRemove(6, true); }},
        {"rename long", [&] { return A->eventRulerChangeName(1, longTitle, true); }},
        {"paste long",
         [&] {
             // The overlong title is set on a clone, so the document's own ruler keeps its name
             // whatever becomes of the paste.
             auto c = A->getRulerData(1)->clone();
             c->setTitle(longTitle);
             return A->eventPasteNewRuler(1, std::move(c), true);
         }},
        {"density out", [&] { return A->eventRulerChangeDens(9, 1, true); }},
        {"perspective command 0",
         [&] {
             return A->eventPersMove(4, -1, persCmdNone, {1, 1}, true);
         }},
        {"perspective point out",
         [&] {
             return A->eventPersMove(4, 2, persCmdVanishing, {1, 1}, true);
         }},
        {"perspective floor command",
         [&] {
             return A->eventPersMove(4, -1, persCmdFloor1, {1, 1}, true);
         }},
        {"perspective on a parallel ruler",
         [&] {
             return A->eventPersMove(0, -1, persCmdMoveEye, {1, 1}, true);
         }},
        {"perspective NaN",
         [&] {
             return A->eventPersMove(4, -1, persCmdMoveEye, {NAN, 1}, true);
         }},
        {"floor not a floor command",
         [&] { return A->eventPersMoveFloor(4, persCmdMoveEye, {}, {}, {}, {}, true); }},
        {"rotation of another ruler", [&] { return A->eventPersRot(3, pers, 0.5f, true); }},
        {"option of another ruler", [&] { return A->eventPersChangeOption(3, pers, true); }},
        {"parallel same angle", [&] { return A->eventParallelRulerEdit(0, par.rulerData().angle, true); }},
        {"parallel snap way 3", [&] { return A->eventParallelChangeSnapWay(0, 3, true); }},
        {"radial on a parallel ruler",
         [&] {
             return A->eventRadiantRulerMove(0, {1, 1}, true);
         }},
        {"ellipse command 0",
         [&] {
             return A->eventCircleRulerEditMove(2, cmdNone, {1, 1}, true);
         }},
    };
    for (const auto& [name, op] : refused) {
        SCOPED_TRACE(name);
        const uint64_t before = fullHash(*A);
        const uint32_t length = m.curLength;
        EXPECT_FALSE(op());
        // The recorder's length covers any packet, so a ruler status written ahead of a refused
        // operation would be caught as well.
        EXPECT_EQ(m.curLength, length);
        EXPECT_EQ(fullHash(*A), before);
    }
}

TEST_F(RulerEvents, LevellingByDoubleClickIsRecordedAndReplayed) {
    openRecording("rulers", kW, kH);
    hashes.assign(2, fullHash(*A));
    auto& p = dynamic_cast<TPerspectiveData&>(*A->getRulerData(4));
    p.prepareMovePoint();
    // Tilts the eye level first; otherwise the levelling below would have nothing to change.
    ASSERT_TRUE(A->eventPersRot(4, p, 0.4f, true));
    p.completeMovePoint();
    hashes.push_back(fullHash(*A));
    names.push_back("tilt");
    p.prepareMovePoint();
    ASSERT_TRUE(A->eventPersMove(4, -1, persCmdLevelEye, {0, 0}, true));
    p.completeMovePoint();
    EXPECT_EQ(p.eyeLevel().angle, 0);
    hashes.push_back(fullHash(*A));
    names.push_back("level");
    replayWithRulers();
}

// Calls the moves with false as the last argument and without prepareMovePoint or
// completeMovePoint around them. Afterwards the temporary data must equal the stored data, which
// shows that the document closed the edit itself.
TEST_F(RulerEvents, ReplayedMovesCompleteTheirEditThemselves) {
    openRecording("rulers", kW, kH);
    auto& p = dynamic_cast<TPerspectiveData&>(*A->getRulerData(4));
    // A copy, not a reference, so the comparison below still has the position from before the
    // move.
    const SPersLineData eye = p.eyeLevel();
    ASSERT_TRUE(
        A->eventPersMove(4, -1, persCmdMoveEye, {eye.movePoint.pos.x + 4, eye.movePoint.pos.y}, false));
    EXPECT_EQ(p.eyeLevel().movePoint.pos.x, eye.movePoint.pos.x + 4);
    EXPECT_EQ(p.tmpEyeLevel(), p.eyeLevel());
    // The floor corners go back in at their present positions; the check is only that temporary
    // and stored grid data agree afterwards.
    const SPersGridData g = p.gridPoint();
    ASSERT_TRUE(A->eventPersMoveFloor(4, persCmdFloorKeep1, g.floorPoint1.pos, g.floorPoint2.pos,
                                      g.floorPoint3.pos, g.floorPoint4.pos, false));
    EXPECT_EQ(p.tmpGridPoint(), p.gridPoint());
    ASSERT_TRUE(A->eventPersRot(4, p, 0.2f, false));
    EXPECT_EQ(p.eyeLevel().angle, 0.2f);
    EXPECT_EQ(p.tmpVanishings(), p.vanishingPoints());
}

TEST_F(RulerEvents, ANewDocumentGetsItsDefaultRulersWithoutPacketOrUndo) {
    for (uint16_t version : {uint16_t(0), TPaper::kCreateRulerVersion}) {
        SCOPED_TRACE(version);
        TPaper P(nullptr, nextTestDocumentNumber());
        P.recorder()->setOwnerRenderers(&render4, &render5);
        ASSERT_TRUE(P.LayerCreate("d", P.getActiveFlow(), 40, 30));
        ASSERT_TRUE(P.startPaintModeQS5());
        // Taken after the layer and paint mode are set up, so only bytes written by
        // setInitialtRuler could make a difference.
        const uint32_t length = P.recorder()->curLength;
        P.setInitialtRuler(version);
        EXPECT_EQ(P.recorder()->curLength, length);
        std::vector<std::string> want = {"平行線", "放射線", "同心円", "1点透視", "2点透視", "3点透視"};
        // Version 0 gets no concentric ruler, so the third title drops out and five remain instead
        // of six.
        if (version == 0) want.erase(want.begin() + 2);
        ASSERT_EQ(P.getRulerCount(), int32_t(want.size()));
        for (int i = 0; i < P.getRulerCount(); ++i) EXPECT_EQ(P.getRulerData(i)->title(), want[size_t(i)]);
        EXPECT_EQ(P.getActiveRulerIndex(), P.getRulerCount() - 1);
        // Nothing to take back: an undo leaves the rulers.
        int32_t index = 0;
        sRect rect{};
        uint16_t update = 0;
        // The result is ignored on purpose: whether or not there was something else to undo, the
        // rulers must remain.
        P.eventLayerUndo(P.getActiveFlow(), index, rect, update);
        EXPECT_EQ(P.getRulerCount(), int32_t(want.size()));
    }
}

// ---- damaged packets ----

namespace {

// The header is just the group and code bytes; no payload length is written. Byte 1 of the result
// is therefore the code, which the loop below uses to choose the status.
Bytes packet(uint8_t group, uint8_t code, const Bytes& payload) {
    return join(Bytes{group, code}, payload);
}

} // namespace

TEST_F(RulerEvents, DamagedPacketsAreRefusedWithTheDocumentUnchanged) {
    openRecording("rulers", kW, kH);
    CEventMngr& m = *A->recorder();
    // Most cases state more than they hold: the short move has 10 of its 16 bytes, the title
    // claims 200 bytes where 2 follow, and the paste claims a 248-byte record after its title with
    // nothing left for it. The NaN angle is 0x7FC00000, stored 00 00 C0 7F.
    struct Case {
        const char* name;
        Bytes stream; // a ruler status, then the packet under test
    } cases[] = {
        {"unknown code", packet(EVG_RULER, 9, Bytes(8, 0))},
        {"short move", packet(EVG_RULER, 16, Bytes(10, 0))},
        {"title beyond the packet",
         packet(EVG_RULER, 0, join(Bytes(16, 0), Bytes{200, 0, 0, 0, 0, 0, 'a', 0}))},
        {"name beyond the packet", packet(EVG_RULER, 5, Bytes{100, 0, 'a', 0})},
        {"paste record beyond", packet(EVG_RULER, 8, Bytes{4, 0, 248, 0, 0, 0, 0, 0, 'a', 0, 0, 0})},
        {"move of no point", packet(EVG_RULER, 16,
                                    [] {
                                        ByteWriter w;
                                        w.u16(persCmdVanishing);
                                        // The packet has its full length; only the vanishing point
                                        // number is wrong, as 7 does not exist on a two-point
                                        // ruler.
                                        w.u16(7);
                                        f32(w, 1);
                                        f32(w, 1);
                                        w.zeros(4);
                                        return w.data();
                                    }())},
        {"rotation not 21", packet(EVG_RULER, 18, Bytes{20, 0, 0, 0, 0, 0, 0, 0})},
        {"NaN angle", packet(EVG_RULER, 33, Bytes{0, 0, 0xC0, 0x7F, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The status names the parallel ruler at 0 except for the moves,
        // which name the two-point ruler at 4.
        const bool pers = c.stream[1] == 16 || c.stream[1] == 18;
        const Bytes stream = join(
            packet(EVG_STATUS, EVS_RULER_ATTR, rulerAttr(pers ? 4 : 0, pers ? 2 : 4, 153, false)), c.stream);
        const uint64_t before = fullHash(*A);
        loadStream(*A, stream);
        SEventHdr h{};
        // The status plays normally, so the refusal that follows belongs to the packet under test.
        // The same document serves all the cases, which works only while each refusal leaves it
        // unchanged.
        ASSERT_TRUE(m.playEventPacket(h));
        EXPECT_FALSE(m.playEventPacket(h));
        EXPECT_EQ(fullHash(*A), before);
    }
    // An option packet for a ruler status naming a parallel ruler: refused
    // before anything past its header is read.
    const Bytes body(36, 0x11);
    loadStream(*A, join(packet(EVG_STATUS, EVS_RULER_ATTR, rulerAttr(0, 4, 153, false)),
                        packet(EVG_RULER, 19, body)));
    SEventHdr h{};
    ASSERT_TRUE(m.playEventPacket(h));
    // Steps over the packet header by hand and calls playRuler directly, so the read position can
    // be compared with the exact point where the payload begins.
    const uint32_t at = m.playTopPos + uint32_t(sizeof(SEventHdr));
    m.playTopPos = at;
    const uint64_t before = fullHash(*A);
    EXPECT_FALSE(m.playRuler(19));
    EXPECT_EQ(m.playTopPos, at);
    EXPECT_EQ(fullHash(*A), before);
}

// Unlike a damaged packet, this one is well formed and only its kind is unknown. Playback must
// accept it, skip the paste and consume it completely so that the next packet would be found.
TEST_F(RulerEvents, APasteOfAnUnknownKindPastesNothingAndPlaybackGoesOn) {
    openRecording("rulers", kW, kH);
    CEventMngr& m = *A->recorder();
    const Bytes t = title16("x");
    ByteWriter w;
    w.u16(uint16_t(t.size()));
    // The stated record size matches the 14 zero bytes appended below; with the 4-byte title the
    // payload is 26 bytes and consistent in itself.
    w.u16(14);
    w.zeros(4);
    const Bytes paste = join(join(w.data(), t), Bytes(14, 0));
    // 9 names no kind, nor does 257, whose low byte would name a one-point
    // ruler.
    for (int type : {9, 257}) {
        SCOPED_TRACE(type);
        loadStream(*A, join(packet(EVG_STATUS, EVS_RULER_ATTR, rulerAttr(1, type, 153, true)),
                            packet(EVG_RULER, 8, paste)));
        const uint64_t before = fullHash(*A);
        SEventHdr h{};
        ASSERT_TRUE(m.playEventPacket(h));
        EXPECT_TRUE(m.playEventPacket(h));
        // Nothing is left over, so the title and the record of the unknown kind were skipped in
        // full.
        EXPECT_EQ(m.playRemaining(), 0u);
        EXPECT_EQ(fullHash(*A), before);
    }
}

// The ruler seed of the packet fuzz target plays through on a new picture's
// rulers, every packet accepted.
TEST_F(RulerEvents, FuzzSeedOfRulerPacketsPlaysThrough) {
    openRecording("rulers", 32, 24);
    const std::string path = std::string(zulFixturesDir()) + "/playpackets/ruler_session.bin";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Reads at most 4096 bytes and shrinks the buffer to what was read; a larger seed would be cut
    // off here and fail the checks below.
    Bytes data(4096);
    data.resize(std::fread(data.data(), 1, data.size(), f));
    std::fclose(f);
    loadStream(*A, data);
    const SPlayDriverResult res = playAll(*A->recorder());
    EXPECT_TRUE(res.ok) << int(res.failed.group) << "/" << int(res.failed.code);
    // These numbers belong to the stored seed and must be updated with it. The picture starts with
    // six rulers, so seven means the session adds one overall.
    EXPECT_EQ(res.events, 22u);
    EXPECT_EQ(A->getRulerCount(), 7);
    EXPECT_EQ(A->getRulerData(3)->title(), "名前");
}
