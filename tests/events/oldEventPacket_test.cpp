// The oldest event stream: the scan's verdicts on hand-built streams, the
// decoders over a stream that holds every opcode of the table, the writer
// and reader round trip, appending after a load, and the older event block
// of ".kmb" documents.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "document/Paper_testSupport.h"
#include "document/kmbFile.h"
#include "document/paperFileAccess.h"
#include "events/oldEventPacket.h"
#include "paint/Stroke.h"
#include "platform/Bytes.h"
#include "support/RecordingUiServices.h"
#include "support/TempDir.h"

namespace {

// A stream built as the record table lays it out.
struct Old {
    // Holds the bytes in call order. No call checks an operand against its opcode, so the tests
    // can also build streams that are cut short or malformed.
    ByteWriter w;
    // Each builder call returns the object itself, so a record reads left to right as its opcode
    // followed by its operands.
    Old& op(uint16_t v) {
        w.u16(v);
        return *this;
    }
    Old& u8(uint8_t v) {
        w.u8(v);
        return *this;
    }
    Old& u16(uint16_t v) {
        w.u16(v);
        return *this;
    }
    // The cast wraps modulo 65536, so the bits of a negative value are kept: -20 is written as
    // 0xFFEC and the decoders must give -20 back.
    Old& i16(int16_t v) {
        w.u16(uint16_t(v));
        return *this;
    }
    // Layer 2, colour 0x102030, size and transparency switches on, then
    // min 1.5, width 5, gamma 2, effect 10, env 20, speed 30 (scaled by 256).
    Old& pen() {
        w.u8(2);
        w.u8(0x10);
        w.u8(0x20);
        w.u8(0x30);
        // Bits 1 and 2 are the size and transparency switches. The edge switch stays off, which is
        // why penText shows the three switches as 110.
        w.u8(1 | 2);
        for (uint16_t v : {384, 1280, 512, 2560, 5120, 7680}) w.u16(v);
        return *this;
    }
    std::vector<uint8_t> bytes() const { return w.data(); }
};

// The shortest stream the scan accepts: a 300 x 200 create record and the end opcode, 8 bytes and
// 2 events.
std::vector<uint8_t> createThenFin() {
    return Old().op(512).u16(300).u16(200).op(65535).bytes();
}

// Copies the written part of the buffer from its beginning, whatever the read position is, so it
// can be called before or after decoding.
std::vector<uint8_t> streamBytes(const TEventPacket& p) {
    const TMyMemory& m = p.stream();
    return std::vector<uint8_t>(m.BeginBuffer(), m.BeginBuffer() + m.writed());
}

// Gives the pen as one line to compare. Only the colour is in hex, and std::dec must follow it or
// later integers would print in hex too. The switches print side by side as 0 or 1.
std::string penText(const TStroke& s) {
    std::ostringstream o;
    o << "pen(" << s.m_drawLayer << ',' << std::hex << s.m_drawColor << std::dec << ',' << s.m_penIfSize
      << s.m_penIfTrans << s.m_penIfEdge << ',' << s.m_penMin << ',' << s.m_penWidth << ',' << s.m_penGamma
      << ',' << s.m_penEffect << ',' << s.m_penEnv << ',' << s.m_penSpeed << ",mode " << int(s.m_drawMode)
      << ')';
    return o.str();
}

// Each point is preceded by a space, so an empty list gives an empty string and the text can be
// appended directly to the counts before it.
std::string pointsText(const std::vector<sPos>& pts) {
    std::string t;
    for (const sPos& p : pts) t += " " + std::to_string(p.x) + ":" + std::to_string(p.y);
    return t;
}

// Every opcode of the stream through its decoder, one line each, until the
// end opcode.
std::vector<std::string> decodeAll(TEventPacket& p) {
    std::vector<std::string> out;
    TStroke stroke(0);
    // The bound ends the loop even if a decoder loses its place and the end opcode is never met;
    // the comparison with the expected lines then fails instead of the test hanging.
    for (int guard = 0; guard < 1000; ++guard) {
        const uint16_t op = p.PopInstruction();
        std::ostringstream o;
        o << op << ':';
        // Declared inside the loop so that each record starts from zeros; a decoder that leaves an
        // output unset cannot pass on a value from the record before.
        uint8_t a = 0, b = 0, c = 0, d = 0;
        int32_t x = 0, y = 0, w = 0, h = 0, n = 0;
        uint16_t u = 0, v = 0;
        std::vector<sPos> pts;
        if (op <= 4) {
            float fx, fy, fp;
            p.PopEventStrokeBegin(stroke, fx, fy, fp);
            o << penText(stroke) << ' ' << fx << ',' << fy << ',' << fp;
            // The begin record carries the first point, and this loop takes the further ones. With
            // a count of 0 isStroking() is already false here, so the line ends after the first
            // point and no "last" is printed.
            while (p.isStroking()) {
                const bool last = p.PopEventStroke(fx, fy, fp);
                o << " | " << fx << ',' << fy << ',' << fp << (last ? " last" : "");
            }
        } else {
            switch (op) {
            case 256:
                // The result is printed along with the operand because the decoder can refuse the
                // value and still consume its byte: layer 7 gives "bad add 7", and the record
                // after it still decodes correctly.
                o << (p.PopEventLayerAdd(a) ? "add " : "bad add ") << int(a);
                break;
            // These opcodes share one layout, a single byte, so one decoder serves them all. An
            // opcode with a different operand size added here would shift every record after it.
            case 257:
            case 259:
            case 261:
            case 272:
            case 273:
            case 277:
            case 288:
            case 289:
            case 290:
            case 291:
            case 292:
            case 519:
                p.PopEventLayerDelete(a);
                o << int(a);
                break;
            case 260:
                p.PopEventLayerInsert(a, b);
                o << int(a) << ',' << int(b);
                break;
            case 274: {
                bool vis = false;
                p.PopEventLayerVisible(a, vis);
                o << int(a) << ',' << vis;
                break;
            }
            case 275:
                p.PopEventLayerTrans(a, b);
                o << int(a) << ',' << int(b);
                break;
            case 276:
                p.PopEventLayerMode(a, b);
                o << int(a) << ',' << int(b);
                break;
            case 293:
                p.PopEventLayerFill(a, b, c, d);
                o << int(a) << ',' << int(b) << ',' << int(c) << ',' << int(d);
                break;
            case 294:
                p.PopEventLayerMove(a, x, y);
                o << int(a) << ',' << x << ',' << y;
                break;
            case 295:
                p.PopEventLayerRectCut(a, x, y, w, h);
                o << int(a) << ',' << x << ',' << y << ',' << w << ',' << h;
                break;
            case 296:
                p.PopEventLayerRectFill(a, x, y, w, h, b, c, d);
                o << int(a) << ',' << x << ',' << y << ',' << w << ',' << h << ',' << int(b) << ',' << int(c)
                  << ',' << int(d);
                break;
            case 297:
                o << (p.PopEventLayerPolyCut(a, n, pts) ? "" : "bad ") << int(a) << ',' << n
                  << pointsText(pts);
                break;
            case 304:
                // The output order differs from the stream order: the record holds the layer,
                // three bytes, then the count and points, while the text puts the count second.
                // Layer 2, bytes 1, 2, 3 and one point give "2,1,1,2,3 100:200".
                o << (p.PopEventLayerPolyFill(a, n, b, c, d, pts) ? "" : "bad ") << int(a) << ',' << n << ','
                  << int(b) << ',' << int(c) << ',' << int(d) << pointsText(pts);
                break;
            case 305:
                // Five words follow the pen in the sample record: 4, 1, 2, 3, 4. The last four
                // come back as x, y, w, h, and the expected text shows draw mode 4 where the
                // freehand strokes show 0.
                p.PopEventLayerLine(stroke, x, y, w, h);
                o << penText(stroke) << ' ' << x << ',' << y << ',' << w << ',' << h;
                break;
            case 512:
            case 520:
                p.PopEventEditCreate(u, v);
                o << u << 'x' << v;
                break;
            case 513:
                p.PopEventEditPC(a, b, c);
                o << int(a) << ',' << int(b) << ',' << int(c);
                break;
            case 514:
                p.PopEventEditResize(u, v, a);
                o << u << 'x' << v << ',' << int(a);
                break;
            case 515:
                p.PopEventEditReso(u, v);
                o << u << ',' << v;
                break;
            default:
                // An opcode that has operands but no case above would land here with its bytes
                // unread, and the next PopInstruction would take them for an opcode.
                break; // no operands
            }
        }
        // Stored before the end test, so the end opcode gets its own line, "65535:".
        out.push_back(o.str());
        if (op == 65535) break;
    }
    return out;
}

// One of each opcode of the table.
Old everyOpcode() {
    Old s;
    // The scan accepts a stream only if it begins with a create opcode, 512 or 520. This one opens
    // with 520, and 512 comes near the end so that both forms are decoded.
    s.op(520).u16(640).u16(480);
    s.op(513).u8(1).u8(2).u8(3);
    // Pressure is scaled by 1024, so 512 reads as 0.5 and 1024 as 1. The word 2 counts the points
    // after the first, each of three words: x, y and pressure.
    s.op(2).pen().i16(10).i16(-20).i16(512).u16(2).i16(11).i16(-21).i16(1024).i16(12).i16(-22).i16(0);
    s.op(0).pen().i16(1).i16(2).i16(256).u16(0);
    s.op(256).u8(3);
    // The scan checks the record's size and not the layer number, so this record loads; it is the
    // decoder that answers false for it.
    s.op(256).u8(7);
    s.op(257).u8(1);
    s.op(258);
    s.op(259).u8(2);
    s.op(260).u8(1).u8(0);
    s.op(261).u8(3);
    s.op(272).u8(4);
    s.op(273).u8(5);
    s.op(274).u8(1).u8(1);
    s.op(275).u8(1).u8(128);
    s.op(276).u8(1).u8(6);
    s.op(277).u8(6);
    s.op(288).u8(7);
    s.op(289).u8(8);
    s.op(290).u8(9);
    s.op(291).u8(10);
    s.op(292).u8(11);
    s.op(293).u8(1).u8(4).u8(5).u8(6);
    s.op(294).u8(1).i16(-7).i16(8);
    s.op(295).u8(1).i16(1).i16(2).i16(30).i16(40);
    s.op(296).u8(1).i16(-1).i16(-2).i16(3).i16(4).u8(9).u8(8).u8(7);
    s.op(297).u8(1).i16(2).i16(5).i16(6).i16(-7).i16(8);
    s.op(304).u8(2).u8(1).u8(2).u8(3).i16(1).i16(100).i16(200);
    s.op(305).pen().i16(4).i16(1).i16(2).i16(3).i16(4);
    s.op(514).u16(800).u16(600).u8(4);
    s.op(515).u16(1000).u16(700);
    s.op(516).op(517).op(518);
    s.op(519).u8(2);
    s.op(528).op(529).op(530).op(531);
    // One of the opcodes the scan skips when counting events. It stays in the stream, so
    // PopInstruction still returns it and it has a line in the expected list.
    s.op(770);
    s.op(512).u16(10).u16(10);
    s.op(65535);
    return s;
}

// One line per record of everyOpcode(), in the same order; a record added or moved there needs the
// same change here.
const std::vector<std::string> kEveryOpcodeDecoded = {
    "520:640x480",
    "513:1,2,3",
    "2:pen(2,102030,110,1.5,5,2,10,20,30,mode 0) 10,-20,0.5 | 11,-21,1 | 12,-22,0 last",
    "0:pen(2,102030,110,1.5,5,2,10,20,30,mode 0) 1,2,0.25",
    "256:add 3",
    "256:bad add 7",
    "257:1",
    "258:",
    "259:2",
    "260:1,0",
    "261:3",
    "272:4",
    "273:5",
    "274:1,1",
    "275:1,128",
    "276:1,6",
    "277:6",
    "288:7",
    "289:8",
    "290:9",
    "291:10",
    "292:11",
    "293:1,4,5,6",
    "294:1,-7,8",
    "295:1,1,2,30,40",
    "296:1,-1,-2,3,4,9,8,7",
    "297:1,2 5:6 -7:8",
    "304:2,1,1,2,3 100:200",
    "305:pen(2,102030,110,1.5,5,2,10,20,30,mode 4) 1,2,3,4",
    "514:800x600,4",
    "515:1000,700",
    "516:",
    "517:",
    "518:",
    "519:2",
    "528:",
    "529:",
    "530:",
    "531:",
    "770:",
    "512:10x10",
    "65535:",
};

TEST(OldEventScan, VerdictsOnHandBuiltStreams) {
    // Builds a stroke that announces 3 further points, 3 x 6 = 18 bytes, and leaves out lessBytes
    // of them. A shortened stream gets no end opcode, so the data runs out inside the points and
    // no byte of 65535 can stand in for the missing one.
    auto strokeWithPoints = [](int lessBytes) {
        Old s;
        s.op(512).u16(1).u16(1).op(1).pen().i16(0).i16(0).i16(0).u16(3);
        for (int i = 0; i < 18 - lessBytes; ++i) s.u8(uint8_t(i));
        if (lessBytes == 0) s.op(65535);
        return s.bytes();
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        // The expected count includes the end opcode, so create and end make 2. A refused stream
        // leaves a new packet at 0.
        int32_t events;
    } cases[] = {
        {"create, end", createThenFin(), true, 2},
        {"second create form", Old().op(520).u16(5).u16(6).op(65535).bytes(), true, 2},
        {"starts with a layer add", Old().op(256).u8(0).op(65535).bytes(), false, 0},
        {"starts with the end", Old().op(65535).bytes(), false, 0},
        {"stroke of 3 points, 25 + 18 operand bytes", strokeWithPoints(0), true, 3},
        {"stroke one byte short", strokeWithPoints(1), false, 0},
        {"no end opcode", Old().op(512).u16(1).u16(1).op(258).bytes(), false, 0},
        {"odd byte before the end", Old().op(512).u16(1).u16(1).u8(0xFF).bytes(), false, 0},
        {"opcode outside the table", Old().op(512).u16(1).u16(1).op(262).op(65535).bytes(), false, 0},
        {"skipped opcodes are not counted", Old().op(512).u16(1).u16(1).op(768).op(783).op(65535).bytes(),
         true, 2},
        {"polygon of 2 points",
         Old().op(512).u16(1).u16(1).op(297).u8(0).i16(2).i16(1).i16(2).i16(3).i16(4).op(65535).bytes(), true,
         3},
        // A negative count once made the scan seek backwards for ever.
        {"polygon cut of -2 points", Old().op(512).u16(1).u16(1).op(297).u8(0).i16(-2).op(65535).bytes(),
         false, 0},
        {"polygon fill of -1 point",
         Old().op(512).u16(1).u16(1).op(304).u8(0).u8(1).u8(2).u8(3).i16(-1).op(65535).bytes(), false, 0},
        {"polygon of more points than remain",
         Old().op(512).u16(1).u16(1).op(297).u8(0).i16(100).op(65535).bytes(), false, 0},
        {"empty", {}, false, 0},
        {"one byte", {0}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TEventPacket p;
        TEventChecker check;
        // A stale value planted on purpose: a refused load must clear the checker, not leave the
        // 77 behind.
        check.m_maxX = 77;
        EXPECT_EQ(p.LoadFromMemory(c.bytes.data(), int32_t(c.bytes.size()), check), c.ok);
        EXPECT_EQ(p.eventNum(), c.events);
        if (c.ok) {
            EXPECT_EQ(streamBytes(p), c.bytes);
            // After a load the read position is at the start, so decoding can begin without a
            // rewind.
            EXPECT_EQ(p.stream().position(), 0);
        } else {
            EXPECT_EQ(check.m_maxX, 0);
            EXPECT_TRUE(streamBytes(p).empty());
        }
    }
}

TEST(OldEventScan, CheckerTakesTheLargestSizeAndCountsCriticalOpcodes) {
    const std::vector<uint8_t> b = Old()
                                       .op(512)
                                       .u16(300)
                                       .u16(200)
                                       .op(514)
                                       .u16(100)
                                       .u16(900)
                                       .u8(0)
                                       .op(515)
                                       .u16(400)
                                       .u16(50)
                                       .op(273)
                                       .u8(0)
                                       .op(518)
                                       .op(258)
                                       .op(65535)
                                       .bytes();
    TEventPacket p;
    TEventChecker check;
    ASSERT_TRUE(p.LoadFromMemory(b.data(), int32_t(b.size()), check));
    // Width and height are maximised separately, so the two may come from different records: 400
    // is from opcode 515 and 900 from opcode 514.
    EXPECT_EQ(check.m_maxX, 400);
    EXPECT_EQ(check.m_maxY, 900);
    // 512, 514, 515, 258 and the end; 273 and 518 are not critical.
    EXPECT_EQ(check.m_criticalEvent, 5);
    // All seven opcodes count here, including 273 and 518, which are left out of the critical
    // count.
    EXPECT_EQ(p.eventNum(), 7);
}

TEST(OldEventScan, FailedScanKeepsTheLoadedStreamAndBytesAfterTheEndAreLeft) {
    std::vector<uint8_t> b = createThenFin();
    const std::vector<uint8_t> good = b;
    // The scan stops at the first end opcode, so these three bytes must not reach the stored
    // stream.
    b.insert(b.end(), {1, 2, 3});
    TEventPacket p;
    TEventChecker check;
    ASSERT_TRUE(p.LoadFromMemory(b.data(), int32_t(b.size()), check));
    EXPECT_EQ(streamBytes(p), good);
    const std::vector<uint8_t> bad = Old().op(256).u8(0).op(65535).bytes();
    EXPECT_FALSE(p.LoadFromMemory(bad.data(), int32_t(bad.size()), check));
    EXPECT_EQ(streamBytes(p), good);
    EXPECT_EQ(p.eventNum(), 2);
    // Loading the stream's own bytes again works.
    EXPECT_TRUE(p.LoadFromMemory(p.stream(), check));
    EXPECT_EQ(streamBytes(p), good);
}

TEST(OldEventPacket, EveryOpcodeDecodesAsTheTableSays) {
    const std::vector<uint8_t> b = everyOpcode().bytes();
    TEventPacket p;
    TEventChecker check;
    ASSERT_TRUE(p.LoadFromMemory(b.data(), int32_t(b.size()), check));
    EXPECT_EQ(decodeAll(p), kEveryOpcodeDecoded);
    // Exactly 100 means that the decoders together consumed the whole stream, with no operand left
    // over.
    EXPECT_EQ(p.Progress(), 100.0f);
    // Past the end the stream answers its end, never a stroke opcode 0.
    EXPECT_EQ(p.PopInstruction(), 65535);
}

TEST(OldEventPacket, WrittenAndReadBackDecodesToTheSameOperations) {
    TempDir dir;
    const std::string path = dir.file("drawing.kme");
    const std::vector<uint8_t> b = everyOpcode().bytes();
    TEventPacket p;
    TEventChecker check;
    ASSERT_TRUE(p.LoadFromMemory(b.data(), int32_t(b.size()), check));
    ASSERT_TRUE(p.SaveToFile(path));
    // The file is the bare stream, byte for byte, with no header or trailer added.
    EXPECT_EQ(readFileBytes(path), b);
    TEventPacket back;
    TEventChecker check2;
    ASSERT_TRUE(back.LoadFromFile(path, check2));
    EXPECT_EQ(back.eventNum(), p.eventNum());
    EXPECT_EQ(check2.m_maxX, check.m_maxX);
    EXPECT_EQ(check2.m_criticalEvent, check.m_criticalEvent);
    EXPECT_EQ(decodeAll(back), kEveryOpcodeDecoded);
}

TEST(OldEventPacket, AppendingAfterALoadKeepsOneEndOpcode) {
    TempDir dir;
    const std::vector<uint8_t> b = createThenFin();
    TEventPacket p;
    TEventChecker check;
    ASSERT_TRUE(p.LoadFromMemory(b.data(), int32_t(b.size()), check));
    ASSERT_TRUE(p.AddModeProcedure());
    // The first call took the end opcode off so that records can be appended. The second finds no
    // end to remove and reports false.
    EXPECT_FALSE(p.AddModeProcedure());
    // Layer 0 and three bytes of 0xFF, chosen so that the stream's last two bytes look exactly
    // like the end opcode 65535.
    const uint8_t fill[4] = {0, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(p.PushEvent(293, fill, 4));
    // Operand bytes that read 65535 are not an end opcode.
    EXPECT_FALSE(p.AddModeProcedure());
    ASSERT_TRUE(p.PushEventFin());
    EXPECT_EQ(streamBytes(p),
              Old().op(512).u16(300).u16(200).op(293).u8(0).u8(255).u8(255).u8(255).op(65535).bytes());
    // Counts 512, 293 and the new end; the end that was taken off no longer counts.
    EXPECT_EQ(p.eventNum(), 3);
    // Without its end the stream is not written.
    ASSERT_TRUE(p.AddModeProcedure());
    EXPECT_FALSE(p.SaveToFile(dir.file("open.kme")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("open.kme")));
}

TEST(OldEventPacket, PushRefusesOperandsOfAnotherSize) {
    TEventPacket p;
    const uint8_t four[4] = {1, 2, 3, 4};
    // Layer 0 and the count 0xFFFE with its low byte first, which is -2. The operand size of 297
    // depends on this count, so a negative one must be refused.
    const uint8_t negativePoly[3] = {0, 0xFE, 0xFF};
    EXPECT_FALSE(p.PushEvent(512, four, 3));
    EXPECT_FALSE(p.PushEvent(512, four, 5));
    EXPECT_FALSE(p.PushEvent(262, nullptr, 0));
    EXPECT_FALSE(p.PushEvent(297, negativePoly, 3));
    EXPECT_FALSE(p.PushEvent(258, four, 1));
    // A refused push must write nothing, not even its opcode, or the next record would begin in
    // the wrong place.
    EXPECT_TRUE(streamBytes(p).empty());
    EXPECT_TRUE(p.PushEvent(512, four, 4));
    EXPECT_TRUE(p.PushEvent(770));
    // Opcode 770 is accepted and written but not counted, so only the create is.
    EXPECT_EQ(p.eventNum(), 1);
}

TEST(OldEventPacket, AStrokeWithoutFurtherPointsLeavesNoStrokeOpen) {
    const std::vector<uint8_t> b =
        Old().op(512).u16(1).u16(1).op(3).pen().i16(4).i16(5).i16(-1024).u16(0).op(258).op(65535).bytes();
    TEventPacket p;
    TEventChecker check;
    ASSERT_TRUE(p.LoadFromMemory(b.data(), int32_t(b.size()), check));
    EXPECT_EQ(p.PopInstruction(), 512);
    uint16_t w, h;
    // The values are not used, but the operands have to be popped: otherwise the next
    // PopInstruction would read the width, 1, as a stroke opcode.
    p.PopEventEditCreate(w, h);
    EXPECT_EQ(p.PopInstruction(), 3);
    TStroke stroke(0);
    float x, y, pr;
    p.PopEventStrokeBegin(stroke, x, y, pr);
    EXPECT_EQ(pr, -1.0f);
    EXPECT_FALSE(p.isStroking());
    // With no stroke open the call answers "last" and consumes nothing, as the next line shows by
    // finding 258 in place.
    EXPECT_TRUE(p.PopEventStroke(x, y, pr));
    EXPECT_EQ(p.PopInstruction(), 258);
}

TEST(OldEventPacket, KmbEventBlock) {
    // Collects the warnings of all three blocks below, so the counts add up from one block to the
    // next. The packet and checker are shared as well.
    ScopedUiServices ui;
    auto paper = makeNewPicture(8, 8);
    TEventPacket p;
    TEventChecker check;
    {
        SKmbLoad load;
        load.events = createThenFin();
        EXPECT_TRUE(takeKmbEvents(*paper, load, p, check));
        // Unlike a plain load, this leaves the end opcode off, so the stream is ready for new
        // records to be appended.
        EXPECT_EQ(streamBytes(p), Old().op(512).u16(300).u16(200).bytes());
        EXPECT_EQ(check.m_maxX, 300);
        EXPECT_FALSE(load.noEventAddMode);
        EXPECT_TRUE(ui.ui.warnings.empty());
    }
    {
        SKmbLoad load;
        load.events = Old().op(256).u8(0).op(65535).bytes();
        EXPECT_FALSE(takeKmbEvents(*paper, load, p, check));
        // The packet still held the create record of the first block. A broken block empties it,
        // whereas a failed LoadFromMemory keeps the earlier stream.
        EXPECT_TRUE(streamBytes(p).empty());
        EXPECT_TRUE(load.noEventAddMode);
        EXPECT_TRUE(load.eventsBroken);
        EXPECT_TRUE(TPaperFileAccess::noEventAddMode(*paper));
        ASSERT_EQ(ui.ui.warnings.size(), 1u);
        EXPECT_EQ(ui.ui.warnings[0], kKmbEventsBrokenText);
    }
    {
        // Already warned about by the file reader: no second warning.
        SKmbLoad load;
        load.eventsBroken = true;
        EXPECT_FALSE(takeKmbEvents(*paper, load, p, check));
        // Still the one warning from the block before.
        EXPECT_EQ(ui.ui.warnings.size(), 1u);
    }
}

} // namespace
