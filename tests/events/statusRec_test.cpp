// Status records: what the recorder writes before an event and when it writes
// it again, the text records, and the brush records of the two newer
// engines read back by the player and written again to the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "document/Layer.h"
#include "document/Paper_testSupport.h"
#include "events/EventPacket.h"
#include "events/eventCode.h"
#include "events/evntMngr.h"
#include "events/statusRec.h"
#include "image/strokePut.h"
#include "image/vorsaWrap.h"
#include "paint/Stroke.h"
#include "paint/gradate.h"
#include "paint/paintParam.h"
#include "paint/patMngr.h"
#include "paint/pen.h"
#include "paint/pen5.h"
#include "paint/penShp.h"
#include "paint/strkmngr.h"
#include "paint/strkmngr4.h"
#include "paint/tone.h"
#include "support/testPaths.h"

namespace {

// Comes to 42 and is passed for both of the last two arguments of each startRecording call here,
// so a recording and its re-recording start under the same settings.
constexpr int32_t kRing = 8 + 34;

// A copy of a field of a packed record (a reference to one may be misaligned).
template <class T> T val(T v) {
    // The field is copied when the argument is passed, so the reference taken by EXPECT_EQ binds
    // to an aligned temporary and not to the packed member.
    return v;
}

// Owns its payload, header excluded, so a packet stays valid after the buffer it was read from is
// gone.
struct SPacket {
    int group, code;
    std::vector<uint8_t> payload;
};

// Reads the stream from byte "from" to its current end. "from" must lie on a packet boundary and
// must not exceed curLength, because the unsigned subtraction would wrap to a huge size. The tests
// meet this by taking curLength as a mark just before they write.
std::vector<SPacket> packetsFrom(const CEventMngr& m, uint32_t from = 0) {
    std::vector<uint8_t> b(m.curLength - from);
    if (!b.empty()) m.readData(from, b.data(), uint32_t(b.size()));
    std::vector<SPacket> out;
    CEvSpanWalker w(b.data(), b.size());
    SEvPacketView v;
    // The view points into the local buffer b, so each payload is copied out before the function
    // returns.
    while (w.next(v))
        out.push_back({v.hdr.group, v.hdr.code, std::vector<uint8_t>(v.payload, v.payload + v.len)});
    // A loop that has ended does not show that the whole buffer was walked, hence the separate
    // check. It is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(w.done());
    return out;
}

// Keeps stream order and repeats, so a test sees both the order in which records were written and
// a record written twice.
std::vector<int> statusCodes(const std::vector<SPacket>& ps) {
    std::vector<int> c;
    for (const SPacket& p : ps)
        if (p.group == EVG_STATUS) c.push_back(p.code);
    return c;
}

// A document with its recorder, a pen and the brush of both newer engines.
class StatusRec : public ::testing::Test {
protected:
    // The renderers and stroke managers are attached before recording starts, since the newer
    // engines' records are made from them. An ASSERT that fails here keeps the test body from
    // running with a null recorder.
    void SetUp() override {
        initPixelPutUnit();
        P = makeNewPicture(32, 24);
        rec = P->recorder();
        ASSERT_NE(rec, nullptr);
        rec->setOwnerRenderers(&render4, &render5);
        rec->updateStrokeMngr(&mngr4, &mngr5);
        ASSERT_TRUE(rec->startRecording(&stroke, nullptr, kRing, kRing));
    }
    // Drops the document while the stroke, renderers and managers whose addresses its recorder
    // holds still exist. The raw pointer rec must not be used after this.
    void TearDown() override { P.reset(); }

    // What a stroke begin of the newest engine writes before its packet.
    bool writeStrokeStatus() {
        // The first two writers answer with a bool, but writePen5Status answers with a number of
        // which only 1 counts as success. The && stops at the first failure, so later records are
        // not attempted.
        return rec->writeBasicStatus() && rec->writePenAttrStatus() && rec->writePen5Status() == 1;
    }
    // Writes the status records ahead of the event they describe, because a player needs the brush
    // set up before it meets the stroke. If any status fails, no event packet goes into the
    // stream.
    bool strokeEvent() {
        if (!writeStrokeStatus()) return false;
        const SEvStrokeTarget t{0, 0};
        return rec->writeEventPacket(EVG_STROKE5, EVC_STROKE_TARGET, &t, sizeof t);
    }

    // The order of these members matters: the scope refers to putCtx, the renderers take the
    // stroke's address, and the managers take the address of both. Construction follows this order
    // and destruction reverses it, so none of them points at something already gone.
    SPutContext putCtx;
    CPutContextScope usePut{putCtx};
    ScopedUiServices ui;
    TStroke stroke{0};
    CPenRender render4{&stroke, false};
    CPenRender5 render5{&stroke, false};
    CStrokeMngr mngr4{&stroke, &render4};
    CStrokeMngr5 mngr5{&stroke, &render5};
    std::unique_ptr<TPaper> P;
    CEventMngr* rec = nullptr;
};

// A status record is written again only when its contents differ from the last one in the stream.
// The target, code 8, is the exception and comes before each stroke.
TEST_F(StatusRec, secondStrokeWithTheSamePenWritesOnlyTheTarget) {
    ASSERT_TRUE(strokeEvent());
    const std::vector<int> first = statusCodes(packetsFrom(*rec));
    // Application status, basic status, the pen attribute and the newest
    // engine's records.
    const std::vector<int> want = {0, 1, 2, 3, 4, 5, 8, 12, 16, 64, 65, 66, 67, 68, 69, 70, 71};
    EXPECT_EQ(first, want);

    // Everything before this mark belongs to the first stroke, so the packets read from it on are
    // the second stroke's alone.
    const uint32_t mark = rec->curLength;
    ASSERT_TRUE(strokeEvent());
    const std::vector<SPacket> second = packetsFrom(*rec, mark);
    // An ASSERT, because the lines below index both packets.
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].group, EVG_STATUS);
    EXPECT_EQ(second[0].code, EVS_TRGT_OBJ);
    EXPECT_EQ(second[1].group, EVG_STROKE5);

    // Only the width changed: its record and the target.
    const uint32_t mark2 = rec->curLength;
    // This is the first call of writePen2Status on this stream, so 13, 17 and 18 all come out,
    // whether the width affects them or not. Code 16 is missing because the strokes above already
    // wrote it and it has not changed.
    stroke.SetPenWidth(7.5f);
    ASSERT_TRUE(rec->writeBasicStatus() && rec->writePen2Status());
    const std::vector<int> third = statusCodes(packetsFrom(*rec, mark2));
    EXPECT_EQ(third, (std::vector<int>{8, 13, 17, 18}));
    // Writes the records for width 7.5 so that nothing is pending. When the width then goes to
    // 9.0, 17 is the only pen record whose contents differ, and 13 and 18 stay out.
    ASSERT_TRUE(rec->writeBasicStatus() && rec->writePen2Status());
    stroke.SetPenWidth(9.0f);
    const uint32_t mark3 = rec->curLength;
    ASSERT_TRUE(rec->writeBasicStatus() && rec->writePen2Status());
    EXPECT_EQ(statusCodes(packetsFrom(*rec, mark3)), (std::vector<int>{8, 17}));
}

TEST_F(StatusRec, recordsMadeFromDocumentAndPen) {
    // The colours are built from bytes that all differ, so a swapped byte order or a colour taken
    // from the wrong source shows up in the payloads below.
    stroke.m_bgCol = 0x00112233;
    stroke.SetDrawColor(0x00A0B0C0);
    stroke.setOpaque(0.5f);
    TPaperTestAccess(*P).m_canvascolor = 0x00445566;
    TPaperTestAccess(*P).bVisCanvasCol = false;
    TPaperTestAccess(*P).bVisBGPat = true;
    TPaperTestAccess(*P).FLayerBindVersion = 0x60000;
    ASSERT_TRUE(rec->writeBasicStatus() && rec->writePenAttrStatus());
    std::map<int, std::vector<uint8_t>> by;
    // Keyed by code, so if a code occurred twice the later payload would replace the earlier one.
    for (const SPacket& p : packetsFrom(*rec))
        if (p.group == EVG_STATUS) by[p.code] = p.payload;
    // The bind version 0x60000 is stored low byte first, as 0, 0, 6, 0.
    EXPECT_EQ(by[1], (std::vector<uint8_t>{0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(by[2], (std::vector<uint8_t>{0x66, 0x55, 0x44, 0}));
    EXPECT_EQ(by[3], (std::vector<uint8_t>{0x33, 0x22, 0x11, 3}));
    EXPECT_EQ(by[4], (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 0, 0}));
    EXPECT_EQ(by[8], (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(by[12], (std::vector<uint8_t>{0, 0}));
    // The draw colour 0x00A0B0C0 gives C0 B0 A0, the draw mode takes the fourth byte, and the
    // opacity 0.5f, whose bits are 0x3F000000, ends the record as 0, 0, 0, 3F.
    EXPECT_EQ(by[16], (std::vector<uint8_t>{0xC0, 0xB0, 0xA0, uint8_t(DM_PEN), 0, 0, 0, 0x3F}));

    // The paper status is stated once until its flag is cleared.
    TPaperTestAccess(*P).FLayerBindVersion = 0x60001;
    // The bind version has just moved from 0x60000 to 0x60001, yet code 1 does not appear after
    // this mark: a change in the document alone does not bring its record back.
    const uint32_t mark = rec->curLength;
    ASSERT_TRUE(rec->writeBasicStatus());
    EXPECT_EQ(statusCodes(packetsFrom(*rec, mark)), (std::vector<int>{8}));
}

TEST_F(StatusRec, missingPenIsAFailureNotASilentSuccess) {
    // Takes the pen away while recording goes on. The bool writers then answer false and
    // writePen5Status answers 0, which writeStrokeStatus treats as failure, so no stroke event
    // could follow without its brush.
    rec->ownerStroke = nullptr;
    EXPECT_FALSE(rec->writeBasicStatus());
    EXPECT_FALSE(rec->writePen2Status());
    EXPECT_EQ(rec->writePen5Status(), 0);
    // The pen is still missing here, so only the end of the recording turns the next answer from
    // false to true.
    rec->stopRecording();
    // Not recording: nothing to do, so nothing fails.
    EXPECT_TRUE(rec->writeBasicStatus());
}

TEST_F(StatusRec, toneOrGradientStatusNeedsTheToolFlagsFirst) {
    // Both calls answer 2 until writeBasicStatus has put the tool flags into the stream, and 0
    // afterwards. Code that writes tone or gradient records has to keep that order.
    EXPECT_EQ(rec->writeToneStatus(), 2);
    EXPECT_EQ(rec->writeGradGroup(false), 2);
    ASSERT_TRUE(rec->writeBasicStatus());
    EXPECT_EQ(rec->writeToneStatus(), 0);
    EXPECT_EQ(rec->writeGradGroup(false), 0);
}

// The pen records read back into the player's pen and written again from
// it give the same bytes.
TEST_F(StatusRec, penRecordsRoundTripThroughThePlayersPen) {
    // The numeric settings all differ from one another, so a value read back into the wrong field
    // changes the bytes written the second time.
    stroke.SetDrawColor(0x00123456);
    stroke.SetDrawMode(DM_AIRBRUSH);
    stroke.setOpaque(0.37f);
    stroke.SetPenWidth(23.5f);
    stroke.SetPenMin(12.0f);
    stroke.SetPenIfSize(true);
    stroke.SetPenIfEdge(true);
    stroke.SetPenEffect(40.0f);
    stroke.SetPenEnv(3.0f);
    stroke.SetPenSpeed(77.0f);
    stroke.SetPenGamma(1.5f);
    stroke.setPenSpacing(0.25f);
    ASSERT_TRUE(rec->writePen2Status());
    const std::vector<SPacket> written = packetsFrom(*rec);

    // The player needs no document to read pen records. It writes them through the raw pointer
    // playStroke, so this stroke has to outlive the reads.
    TStroke playStroke{0};
    CEventMngr player(nullptr, 0x10000, 0x100000);
    player.playStroke = &playStroke;
    for (const SPacket& p : written) {
        // Starting a recording may put packets of other groups into the stream, and
        // readStatusRecord takes status codes only.
        if (p.group != EVG_STATUS) continue;
        EXPECT_TRUE(player.readStatusRecord(uint8_t(p.code), p.payload.data(), uint32_t(p.payload.size())))
            << p.code;
    }
    // Reading the records also marks the stroke as changed.
    EXPECT_TRUE(playStroke.m_changed);

    // A new recorder has nothing in its stream yet, so it writes each pen record in full instead
    // of leaving out unchanged ones.
    CEventMngr again(P.get(), 0x10000, 0x100000);
    ASSERT_TRUE(again.startRecording(&playStroke, nullptr, kRing, kRing));
    ASSERT_TRUE(again.writePen2Status());
    const std::vector<SPacket> rewritten = packetsFrom(again);
    // Checked first, because the loop indexes both lists by the same position.
    ASSERT_EQ(rewritten.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(rewritten[i].payload, written[i].payload) << written[i].code;

    // Short records and unknown codes are refused.
    EXPECT_FALSE(player.readStatusRecord(EVS_PEN_SIZE, written.back().payload.data(), 3));
    EXPECT_FALSE(player.readStatusRecord(EVS_STAGED_IMAGE0, nullptr, 0));
    // The leading u16 announces 8 bytes of text, but only 2 follow, so the record must be refused
    // before anything is read past its end.
    const uint8_t text[] = {8, 0, 'a', 0};
    EXPECT_FALSE(player.readStatusRecord(EVS_FONT_TEXT, text, sizeof text));
}

// A paste record is a 54-byte head, then n bytes: 18 fixed bytes, the UTF-16 layer name, and the
// pixels of the painted area, if there are any.
TEST_F(StatusRec, stagedPasteLayers) {
    CLayerData& layer = *P->getLayerData(0);
    layer.title = "abcd"; // 10 bytes with the terminating character
    layer.linkIndex = 3;
    ASSERT_TRUE(rec->writePasteLayers({&layer}));
    std::vector<SPacket> ps = packetsFrom(*rec);
    ASSERT_EQ(ps.back().code, EVS_PASTE_LAYER);
    SEvPasteLayerHead head;
    // Copied out, since the payload buffer gives no promise of the head's alignment.
    std::memcpy(&head, ps.back().payload.data(), sizeof head);
    // 18 fixed bytes plus the 10 bytes of the name make 28. The layer has no painted pixels yet,
    // so width and image size are zero and the record ends with the name.
    EXPECT_EQ(val(head.n), 28u);
    EXPECT_EQ(val(head.width), 0);
    EXPECT_EQ(val(head.imageBytes), 0u);
    EXPECT_EQ(val(head.nameLen), 10u);
    EXPECT_EQ(val(head.version), 1);
    EXPECT_EQ(ps.back().payload.size(), 54u + 28u);
    EXPECT_EQ(ps.back().payload[54 + 12], 3); // the link index
    EXPECT_EQ(ps.back().payload[54 + 18], 'a');
    EXPECT_TRUE(rec->evEnbStat.has(enbPasteLayers));

    // Three pixels painted: the record carries their bounding box.
    TMTC dab(1, 1);
    *reinterpret_cast<uint32_t*>(dab.seek(0, 0)) = 0xFF102030u;
    // The two dabs land on (4, 6) and (6, 7). Their bounding box spans x 4 to 6 and y 6 to 7,
    // which is 3 by 2 pixels, or 24 bytes at four bytes a pixel.
    ASSERT_TRUE(layer.bltFrom(dab, sPos{4, 6}, sBox{0, 0, 1, 1}, 255));
    *reinterpret_cast<uint32_t*>(dab.seek(0, 0)) = 0x80405060u;
    ASSERT_TRUE(layer.bltFrom(dab, sPos{6, 7}, sBox{0, 0, 1, 1}, 255));
    const uint32_t mark = rec->curLength;
    // Written again although enbPasteLayers is already set: the flag does not hold back a second
    // paste record.
    ASSERT_TRUE(rec->writePasteLayers({&layer}));
    ps = packetsFrom(*rec, mark);
    ASSERT_EQ(ps.size(), 1u);
    std::memcpy(&head, ps[0].payload.data(), sizeof head);
    EXPECT_EQ(val(head.width), 3);
    EXPECT_EQ(val(head.height), 2);
    EXPECT_EQ(val(head.origin.x), 4);
    EXPECT_EQ(val(head.origin.y), 6);
    EXPECT_EQ(val(head.imageBytes), 24u);
    // n covers the fixed bytes and name together with the pixels, 28 + 24 = 52, so a reader can
    // step over the whole record by it.
    EXPECT_EQ(val(head.n), 28u + 24u);
    // The pixels begin after the head and the 28 bytes of fixed data and name. They are stored row
    // by row, so offset 20 is the sixth pixel, column 2 of row 1 in the box, which is the dab at
    // (6, 7).
    const uint8_t* px = ps[0].payload.data() + 54 + 28;
    uint32_t first, last;
    std::memcpy(&first, px, 4);
    std::memcpy(&last, px + 20, 4);
    // The opaque pixel is compared whole, the half-transparent one by its alpha alone.
    EXPECT_EQ(first, 0xFF102030u);
    EXPECT_EQ(last >> 24, 0x80u);

    // A null layer in the list makes the call fail.
    EXPECT_FALSE(rec->writePasteLayers({nullptr}));
}

TEST(StatusRecText, styledCharacterLengths) {
    // Characters with 2, 0 and 5 outline runs.
    const int runs[] = {2, 0, 5};
    // A record has 234 fixed bytes and 16 for each run, a run being two points of two floats: 234
    // + 2 * 16 = 266, 234 with none, and 234 + 5 * 16 = 314.
    const uint32_t want[] = {266, 234, 314};
    CEventMngr m(nullptr, 0x10000, 0x100000);
    ASSERT_TRUE(m.startRecording(nullptr, nullptr, kRing, kRing));
    for (int i = 0; i < 3; ++i) {
        SEvStyledChar ch;
        ch.charCode = u'あ';
        ch.fontName = "IPAGothic";
        ch.runs.assign(size_t(runs[i]), SEvTextOutLineData{{1.0f, 2.0f}, {3.0f, 4.0f}});
        EXPECT_EQ(getFontText2DataLength(&ch), want[i]);
        const std::vector<uint8_t> r = makeFontText2(ch);
        EXPECT_EQ(r.size(), want[i]);
        // The u16 at byte 227, low byte first, counts the bytes of the runs, not the runs: 2 runs
        // store 32.
        EXPECT_EQ(r[227] | (r[228] << 8), runs[i] * 16);
        EXPECT_EQ(r[2], 9); // the name's length byte
        EXPECT_EQ(std::memcmp(&r[3], "IPAGothic", 9), 0);
        ASSERT_TRUE(m.writeFontText2(ch, EVS_FONT_TEXT2));
    }
    // A null character has length 0 and is not dereferenced.
    EXPECT_EQ(getFontText2DataLength(nullptr), 0u);
    std::vector<uint32_t> lens;
    for (const SPacket& p : packetsFrom(m))
        if (p.group == EVG_STATUS && p.code == EVS_FONT_TEXT2) lens.push_back(uint32_t(p.payload.size()));
    EXPECT_EQ(lens, (std::vector<uint32_t>{266, 234, 314}));
    // Written every time, so the flag does not stay set.
    EXPECT_FALSE(m.evEnbStat.has(enbFontText));
    SEvStyledChar c;
    EXPECT_FALSE(m.writeFontText2(c, 48));
}

// A styled character record laid out by hand: the style bits in the
// record's order (italic before bold), spacing, colour and the three
// switches; read back into the same character.
TEST(StatusRecText, styledCharacterRecordByHand) {
    TEditTextData c;
    c.FCharacter = u'字';
    c.FFontData.faceName = "IPA";
    c.FFontData.charSet = 128;
    c.FFontData.size = 14;
    // The font's own style has bold as 1 and underline as 4, while the record has bold as 2 and
    // underline as 4. Bold must therefore be mapped both ways, not copied.
    c.FFontData.style = 1 | 4; // bold, underline
    c.FStyleData.kerning = -2;
    c.FStyleData.leading = 7;
    c.FStyleData.color.all = 0x80112233u;
    c.FStyleData.border = true;
    c.FStyleData.outline = false;
    c.FStyleData.antialias = true;

    // Starts at zero, so bytes not set below are tested too: unused name space, metrics left unset
    // and the run count must all be written as zero.
    std::vector<uint8_t> want(234, 0);
    want[0] = 0x57, want[1] = 0x5B;
    want[2] = 3, want[3] = 'I', want[4] = 'P', want[5] = 'A';
    want[127] = 128;
    want[129] = 14;
    // Sixteen bytes, low byte first. Kerning -2 becomes FE FF FF FF, and the switches add up to 2
    // + 4 + 16 + 128 = 150; the outline is off and adds nothing.
    const uint8_t tail[] = {0xFE,
                            0xFF,
                            0xFF,
                            0xFF, // kerning
                            7,
                            0,
                            0,
                            0, // leading
                            2 | 4 | 16 | 128,
                            0,
                            0,
                            0, // bold, underline, border, anti-aliased
                            0x33,
                            0x22,
                            0x11,
                            0x80}; // colour
    // These fill bytes 211 to 226 and stop just before the run count at 227, which stays zero
    // because the character has no outline.
    std::memcpy(&want[211], tail, sizeof tail);
    const std::vector<uint8_t> rec = makeFontText2(styledCharOf(c));
    EXPECT_EQ(rec, want);

    TEditTextData back;
    ASSERT_TRUE(evTextCharOf(rec.data(), uint32_t(rec.size()), back));
    EXPECT_EQ(back.FCharacter, c.FCharacter);
    EXPECT_EQ(back.FFontData.faceName, "IPA");
    EXPECT_EQ(back.FFontData.charSet, 128);
    EXPECT_EQ(back.FFontData.size, 14);
    EXPECT_EQ(back.FFontData.style, c.FFontData.style);
    EXPECT_EQ(back.FStyleData.kerning, -2);
    EXPECT_EQ(back.FStyleData.leading, 7);
    EXPECT_EQ(back.FStyleData.color.all, 0x80112233u);
    EXPECT_TRUE(back.FStyleData.border);
    EXPECT_FALSE(back.FStyleData.outline);
    EXPECT_TRUE(back.FStyleData.antialias);

    EXPECT_TRUE(back.outLine.empty());

    // The metrics and the flattened outline travel in the record: the text
    // metrics from byte 131, the glyph metrics from 191, the runs' byte
    // count at 227 and the runs (four floats each) behind the head.
    c.FFontData.FTextInfo.tmAscent = 0x0102;
    c.FFontData.FTextInfo.tmDescent = 3;
    c.FFontData.FTextInfo.tmCharSet = 128;
    c.FFontData.FGlyphInfo.gmBlackBoxX = 9;
    // A negative origin shows that the field is written as a full signed 32-bit value: -1 becomes
    // four FF bytes.
    c.FFontData.FGlyphInfo.gmptGlyphOriginY = -1;
    c.FFontData.FGlyphInfo.gmCellIncX = 12;
    c.outLine = {{{1.0f, 2.0f}, {3.0f, 4.0f}}, {{3.0f, 4.0f}, {-0.5f, 96.0f}}};
    // The text metrics fill 60 bytes from 131 to 190 and the glyph metrics 20 bytes from 191 to
    // 210, where they meet the kerning at 211. A change in the size of either block would move
    // everything behind it.
    want[131 + 4] = 0x02, want[131 + 5] = 0x01;                               // ascent
    want[131 + 8] = 3;                                                        // descent
    want[131 + 56] = 128;                                                     // character set
    want[191] = 9;                                                            // black box x
    want[191 + 12] = want[191 + 13] = want[191 + 14] = want[191 + 15] = 0xFF; // origin y
    want[191 + 16] = 12;                                                      // advance x
    // Two runs of 16 bytes each.
    want[227] = 32;
    // Each run is start x, start y, end x, end y as little-endian floats: 1.0 is 00 00 80 3F, -0.5
    // is 00 00 00 BF and 96.0 is 00 00 C0 42.
    const uint8_t runBytes[32] = {0, 0, 0x80, 0x3F, 0, 0, 0,    0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40,
                                  0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40, 0, 0, 0,    0xBF, 0, 0, 0xC0, 0x42};
    want.insert(want.end(), runBytes, runBytes + sizeof runBytes);
    const std::vector<uint8_t> withRuns = makeFontText2(styledCharOf(c));
    EXPECT_EQ(withRuns, want);
    ASSERT_TRUE(evTextCharOf(withRuns.data(), uint32_t(withRuns.size()), back));
    EXPECT_EQ(back.FFontData.FTextInfo.tmAscent, 0x0102);
    EXPECT_EQ(back.FFontData.FTextInfo.tmDescent, 3);
    EXPECT_EQ(back.FFontData.FTextInfo.tmCharSet, 128);
    EXPECT_EQ(back.FFontData.FGlyphInfo.gmBlackBoxX, 9u);
    EXPECT_EQ(back.FFontData.FGlyphInfo.gmptGlyphOriginY, -1);
    EXPECT_EQ(back.FFontData.FGlyphInfo.gmCellIncX, 12);
    ASSERT_EQ(back.outLine.size(), 2u);
    EXPECT_EQ(back.outLine[1].startPoint.x, 3.0f);
    EXPECT_EQ(back.outLine[1].endPoint.x, -0.5f);
    EXPECT_EQ(back.outLine[1].endPoint.y, 96.0f);

    // The record must hold exactly its runs, in whole runs.
    ASSERT_EQ(withRuns.size(), 266u);
    // One byte short of 234 + 32, so the last run would be cut off.
    EXPECT_FALSE(evTextCharOf(withRuns.data(), 265, back));
    std::vector<uint8_t> partRun = withRuns;
    // Here the stated count and the record length agree, 31 bytes behind the head, so it takes the
    // whole-run rule to refuse the record.
    partRun[227] = 31;
    EXPECT_FALSE(evTextCharOf(partRun.data(), 234 + 31, back));
    // One byte less than the fixed part, which is too short even for a character without runs.
    EXPECT_FALSE(evTextCharOf(rec.data(), 233, back));
    std::vector<uint8_t> longName = rec;
    // The name's bytes start at 3 and the character set sits at 127, which leaves room for 124. A
    // length of 125 would read into the next field.
    longName[2] = 125;
    EXPECT_FALSE(evTextCharOf(longName.data(), 234, back));
}

TEST(StatusRecText, textRecordsAndTheRecordingTime) {
    // The lambda captures nothing, so it converts to the plain function pointer that the time
    // source takes.
    auto fixed = []() { return SEvInfoSysTime{2026, 12, 1, 14, 19, 5, 9, 250}; };
    // The time source is shared by the whole program, so the previous one is kept here and put
    // back once the records are written.
    fptrEvSystemTime prev = setEvSystemTimeSource(fixed);
    CEventMngr m(nullptr, 0x10000, 0x100000);
    ASSERT_TRUE(m.startRecording(nullptr, nullptr, kRing, kRing));
    const uint32_t mark = m.curLength;
    ASSERT_TRUE(m.writeInfoAll());
    ASSERT_TRUE(m.writeFontText(u"ab"));
    ASSERT_TRUE(m.writeCreateTextLayer(3, 100, 50));
    ASSERT_TRUE(m.writeFontAttr2(3, 2, true, false, 1));
    // The same attributes a second time still give a fifth packet, because text records are not
    // held back when they repeat.
    ASSERT_TRUE(m.writeFontAttr2(3, 2, true, false, 1));
    // Put back before the checks, since a failing ASSERT below would leave the test early with the
    // fixed time still in place.
    setEvSystemTimeSource(prev);
    const std::vector<SPacket> ps = packetsFrom(m, mark);
    ASSERT_EQ(ps.size(), 5u);
    EXPECT_EQ(ps[0].group, EVG_INFO);
    // The payload opens with a four-byte length, 16, for the eight u16 fields behind it. The first
    // of them, 0x07EA, is stored as EA 07.
    EXPECT_EQ(ps[0].payload,
              (std::vector<uint8_t>{16, 0, 0, 0, 0xEA, 7, 12, 0, 1, 0, 14, 0, 19, 0, 5, 0, 9, 0, 250, 0}));
    // The length counts bytes and includes the terminating character: two letters and a zero, two
    // bytes each, make 6.
    EXPECT_EQ(ps[1].payload, (std::vector<uint8_t>{6, 0, 'a', 0, 'b', 0, 0, 0}));
    EXPECT_EQ(ps[2].payload, (std::vector<uint8_t>{3, 0, 100, 0, 0, 0, 50, 0, 0, 0, 3, 255, 0, 0}));
    EXPECT_EQ(ps[3].payload, (std::vector<uint8_t>{3, 0, 2, 0, 1, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ps[4].code, EVS_TEXT_DATA);
    // Both flags are clear after writing, which is why the repeated attribute call was not
    // skipped.
    EXPECT_FALSE(m.evEnbStat.has(enbTextLayer));
    EXPECT_FALSE(m.evEnbStat.has(enbFontAttr));
}

// ---- brush records: write, play, write again ----

// A nib image with a pattern a packer cannot hide mistakes in.
std::unique_ptr<CPenShapeObj> makeImageNib(int32_t w, int32_t h) {
    // Gives the nib valid default data first, then the image, then the type.
    auto nib = std::make_unique<CPenShapeObj>();
    SPenShapeData d;
    initShapeData(d);
    nib->setData(d);
    TChannel ch(w, h);
    // Values depend on x and y in different ways, so swapped axes or shifted rows show: (2, 3)
    // gives 53 ^ 6 = 51, while (3, 2) gives 47 ^ 6 = 41.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) *ch.seek(x, y) = uint8_t((x * 7 + y * 13) ^ (x * y));
    EXPECT_TRUE(nib->setImage(ch, false));
    // Holding an image does not by itself make an image nib; the recorder goes by this type.
    nib->shapeType = pstImage;
    return nib;
}

// The recorder keeps the serials of the nibs whose image is already in the stream. The image goes
// in at first use, and a later return to that nib costs only a small id record.
TEST_F(StatusRec, imageNibIsWrittenOnceThenNamedByItsSerial) {
    auto nib = makeImageNib(21, 9);
    rec->ownerPenShapeObj = nib.get();
    ASSERT_TRUE(strokeEvent());
    std::vector<int> first = statusCodes(packetsFrom(*rec));
    EXPECT_EQ(std::count(first.begin(), first.end(), EVS_PEN5_SHAPE_IMG), 1);
    EXPECT_EQ(std::count(first.begin(), first.end(), EVS_PEN5_SHAPE_ID), 0);
    // The nib's Fid is the serial used as the key, and this entry is what later allows an id in
    // place of the image.
    EXPECT_EQ(rec->mapPenShapeObj.count(uint32_t(nib->Fid)), 1u);

    // The same nib again: nothing about it.
    uint32_t mark = rec->curLength;
    ASSERT_TRUE(strokeEvent());
    EXPECT_EQ(statusCodes(packetsFrom(*rec, mark)), (std::vector<int>{8}));

    // Another nib, then the first again: the first comes back as an id.
    auto other = makeImageNib(5, 5);
    // Makes another nib the current one in the stream. Without this step the first nib would count
    // as unchanged and no record would be written for it.
    rec->ownerPenShapeObj = other.get();
    ASSERT_TRUE(strokeEvent());
    rec->ownerPenShapeObj = nib.get();
    mark = rec->curLength;
    ASSERT_TRUE(strokeEvent());
    const std::vector<SPacket> last = packetsFrom(*rec, mark);
    std::vector<int> codes = statusCodes(last);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EVS_PEN5_SHAPE_IMG), 0);
    ASSERT_EQ(std::count(codes.begin(), codes.end(), EVS_PEN5_SHAPE_ID), 1);
    for (const SPacket& p : last)
        if (p.code == EVS_PEN5_SHAPE_ID) {
            SEvPenShapeID id;
            std::memcpy(&id, p.payload.data(), sizeof id);
            // The id record also carries the image's size, so both the serial and the 21 by 9
            // pixels are checked.
            EXPECT_EQ(id.serial, uint32_t(nib->Fid));
            EXPECT_EQ(id.imgSize.x, 21);
            EXPECT_EQ(id.imgSize.y, 9);
        }
}

// A nib that still holds an image but is no longer typed as an image nib
// paints as a round nib, so it records as one: the stroke is recorded whether
// its serial is already in the stream or new, no image goes in, and the
// param record says "no image" so that the player takes its standard nib.
TEST_F(StatusRec, aNibHoldingAnImageOfAnotherTypeRecordsAsARoundNib) {
    // The nib is recorded as an image nib first, so its serial is known, and only then retyped.
    // The second nib is retyped before it is ever recorded, which covers the path for new serials.
    auto known = makeImageNib(21, 9);
    rec->ownerPenShapeObj = known.get();
    ASSERT_TRUE(strokeEvent());
    ASSERT_EQ(rec->mapPenShapeObj.count(uint32_t(known->Fid)), 1u);
    known->shapeType = pstStd;
    auto fresh = makeImageNib(7, 3);
    fresh->shapeType = pstStd;

    for (CPenShapeObj* nib : {known.get(), fresh.get()}) {
        SCOPED_TRACE(nib == known.get() ? "known serial" : "new serial");
        rec->ownerPenShapeObj = nib;
        const uint32_t mark = rec->curLength, events = rec->eventCnt;
        ASSERT_TRUE(strokeEvent());
        // eventCnt goes up by one for the stroke packet; the status records written before it are
        // not counted.
        EXPECT_EQ(rec->eventCnt, events + 1);
        for (const SPacket& p : packetsFrom(*rec, mark)) {
            EXPECT_FALSE(p.group == EVG_STATUS && p.code == EVS_PEN5_SHAPE_IMG);
            EXPECT_FALSE(p.group == EVG_STATUS && p.code == EVS_PEN5_SHAPE_ID);
        }
        EXPECT_EQ(val(rec->stat.pen5Param.shapeType), 0);
    }
    // A nib recorded as a round one must not be entered as known. Otherwise a later use as an
    // image nib would be written as an id whose image is not in the stream.
    EXPECT_EQ(rec->mapPenShapeObj.count(uint32_t(fresh->Fid)), 0u);
}

// Plays every brush status packet of a stream into a second document's
// player, whose renderers then become that recorder's own: its records
// must be the same bytes.
TEST_F(StatusRec, brushRecordsRoundTripThroughThePlayer) {
    SPenParam pp{};
    initPenParam(pp, 12.25f);
    pp.flatRate = 640;
    pp.degree = 450;
    pp.radiusMin = 300;
    render4.changePenParam(pp);
    render5.changePenParam(pp);
    // The two engines get different maps, so a map record that reaches the wrong renderer changes
    // the bytes of the second recording.
    render4.changeGradeParam(SGradeMapParam{GMAP_GAMMA, 250, 700});
    render5.changeGradeParam(SGradeMapParam{GMAP_PINTOP, 100, 900});
    SPenAttr anti{1};
    render5.changePenAttr(anti);
    SPenRenderAttr ra{};
    render5.getStroke();
    // Starts from the renderer's current attributes and changes only some fields, so the others
    // keep the values the renderer set up.
    ra = render5.renderAttr();
    ra.renderMode = PRMODE_WC;
    ra.renderType = 1;
    ra.param1.all = 0x00030002;
    ra.param2.all = 77;
    render5.changeRenderMode(ra);
    render5.changeRenderParam(ra, 7);
    SStrokeParam sp{};
    initStrokeParam(sp);
    sp.enbPrsOpaque = true;
    sp.opaque = 640;
    sp.spacing = 150;
    sp.smooth = 4;
    sp.strokeVersion = 2;
    mngr5.setParam(sp);
    // Set after mngr5 has taken its copy of the settings, so the two engines' stroke records
    // differ and cannot be mistaken for each other.
    sp.everyFreqR = 3;
    mngr4.setParam(sp);
    auto nib = makeImageNib(13, 11);
    rec->ownerPenShapeObj = nib.get();

    ASSERT_EQ(rec->writePen4Status(), 1);
    ASSERT_EQ(rec->writePen5Status(), 1);
    const std::vector<SPacket> written = packetsFrom(*rec);

    // The player.
    auto Q = makeNewPicture(8, 8);
    CEventMngr& player = *Q->recorder();
    TStroke playStroke{0};
    // The managers need a renderer when they are built. These two serve only that purpose; the
    // played records go to the renderers that createPlayRenderers makes.
    CPenRender q4dummy{&playStroke, false};
    CPenRender5 q5dummy{&playStroke, false};
    CStrokeMngr qm4{&playStroke, &q4dummy};
    CStrokeMngr5 qm5{&playStroke, &q5dummy};
    player.playStroke = &playStroke;
    player.updateStrokeMngr(&qm4, &qm5);
    ASSERT_TRUE(player.createPlayRenderers());
    // Passed through every call and checked after the loop, so it gathers the windows that need a
    // refresh over all the records.
    uint32_t updt = 0;
    for (const SPacket& p : written) {
        // The application status is not a brush record, so it is kept away from playPenStatus.
        if (p.group != EVG_STATUS || p.code == EVS_APP_STAT) continue;
        EXPECT_TRUE(player.playPenStatus(uint8_t(p.code), p.payload.data(), uint32_t(p.payload.size()), updt))
            << p.code;
    }
    EXPECT_NE(updt & updtPenShpWin, 0u);
    EXPECT_NE(updt & updtPenMtdWin, 0u);
    // The image nib is the one handed out because the last param record for this engine named an
    // image shape.
    CPenShapeObj* played = player.getPlayPenShapeObj(PAINT_LEVEL_Qs5);
    ASSERT_EQ(played, player.playPenShapeImg.get());
    ASSERT_TRUE(played->shapeCH);
    // Compared row by row over the 13 pixels of the width, so possible padding at the end of a row
    // plays no part.
    for (int32_t y = 0; y < 11; ++y)
        EXPECT_EQ(std::memcmp(played->shapeCH->seek(0, y), nib->shapeCH->seek(0, y), 13), 0) << y;

    // The played brush for the tool palette: the replayed stroke and render
    // records, and the level-4 map object lent back unchanged.
    TPaintParam shown;
    SStrokeParam shownStroke{};
    SPenRenderAttr shownRender{};
    // Copied before the calls below, which use the level-4 map object for a time, so that its
    // state can be compared afterwards.
    const SGradeMapParam map4 = player.playPenRender->mapObj->mapParam;
    // This level is refused. The values checked below come from the call for the newest engine.
    EXPECT_FALSE(player.GetPaintParam(PAINT_LEVEL_Qs2, shown, shownStroke, shownRender));
    player.GetPaintParam(PAINT_LEVEL_Qs5, shown, shownStroke, shownRender);
    EXPECT_EQ(shownStroke.opaque, 640);
    EXPECT_EQ(shownStroke.smooth, 4);
    EXPECT_EQ(shownRender.renderMode, PRMODE_WC);
    EXPECT_EQ(int32_t(shownRender.param2.all), 77);
    EXPECT_TRUE(player.playPenRender->mapObj->mapParam == map4);

    // Record again from what the player now holds.
    CEventMngr again(nullptr, 0x10000, 0x100000);
    // The renderers the player filled now act as the recorder's own, so the new records show what
    // was actually stored during play. The fixture's stroke passed at the start supplies none of
    // the brush values compared.
    again.setOwnerRenderers(player.playPenRender.get(), player.playPenRender5.get());
    again.updateStrokeMngr(&qm4, &qm5);
    ASSERT_TRUE(again.startRecording(&stroke, nullptr, kRing, kRing));
    again.ownerPenShapeObj = played;
    ASSERT_EQ(again.writePen4Status(), 1);
    ASSERT_EQ(again.writePen5Status(), 1);
    const std::vector<SPacket> rewritten = packetsFrom(again);
    ASSERT_EQ(rewritten.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(rewritten[i].code, written[i].code);
        // The nib image keeps its serial from the first recording only in
        // the player; the rest of the image record must match.
        if (written[i].code == EVS_PEN4_SHAPE_IMG || written[i].code == EVS_PEN5_SHAPE_IMG) {
            ASSERT_EQ(rewritten[i].payload.size(), written[i].payload.size());
            // The first four bytes are the serial, which differs because the played nib has one of
            // its own. Everything behind it must be equal.
            EXPECT_TRUE(std::equal(written[i].payload.begin() + 4, written[i].payload.end(),
                                   rewritten[i].payload.begin() + 4));
        } else {
            EXPECT_EQ(rewritten[i].payload, written[i].payload) << written[i].code;
        }
    }
}

// A head whose raw size is larger than width x height used to be unpacked
// into the smaller channel; it is refused now, as is a raw size that does not
// match the image.
TEST(StatusRecPlayer, nibImageSizesMustAgree) {
    CEventMngr m(nullptr, 0x10000, 0x100000);
    TStroke s{0};
    m.playStroke = &s;
    ASSERT_TRUE(m.createPlayRenderers());
    // A recording states the nib's fall-off map before its image, which
    // makes the player's standard nib the one image nibs are copied from.
    const SEvPenMap map{GMAP_LINEAR, 0, 0, 0};
    uint32_t u = 0;
    ASSERT_TRUE(m.playPenStatus(EVS_PEN5_MAP, reinterpret_cast<const uint8_t*>(&map), sizeof map, u));
    // 256 bytes, shared by all the cases. Only the sizes stated in the head change from one to the
    // next.
    std::vector<uint8_t> raw(64 * 4, 9);
    uint32_t cap = 65536;
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(cap));
    const uint32_t packed = vdllCompress(raw.data(), uint32_t(raw.size()), buf, cap);
    // A result of 0 would mean that nothing was packed, and every case below would then fail for
    // the wrong reason.
    ASSERT_GT(packed, 0u);
    // Builds a head and the packed data, padded with a zero byte when the packed size is odd,
    // since n is rounded up to even while packedSize keeps the true count. It reads buf, so it
    // must not be called after the free at the end.
    auto packet = [&](uint32_t serial, uint32_t w, uint32_t h, uint32_t rawSize) {
        SEvPenShapeImgHead head{};
        head.serial = serial;
        head.zoomRate = 100;
        head.width = w;
        head.height = h;
        head.rawSize = rawSize;
        head.packedSize = packed;
        head.n = evRoundEven(packed);
        std::vector<uint8_t> p(sizeof head + head.n, 0);
        std::memcpy(p.data(), &head, sizeof head);
        std::memcpy(p.data() + sizeof head, buf, packed);
        return p;
    };
    struct Case {
        uint32_t w, h, rawSize;
        bool ok;
    };
    // The products are 32, 512, 0 and 256 against the 256 raw bytes, so only 16 by 16 fits. The
    // last pair multiplies to more than 32 bits can hold.
    const Case cases[] = {
        {8, 4, 256, false},  // raw size larger than the channel
        {64, 8, 256, false}, // the channel larger than the raw size
        {0, 4, 0, false},    // no image
        {16, 16, 256, true}, // exactly the channel
        {0x10000, 0x10001, 256, false},
    };
    uint32_t serial = 100;
    for (const Case& c : cases) {
        // A new serial each time, so that a refusal comes from the sizes and not from a serial
        // already met.
        const std::vector<uint8_t> p = packet(++serial, c.w, c.h, c.rawSize);
        uint32_t updt = 0;
        EXPECT_EQ(m.playPenStatus(EVS_PEN5_SHAPE_IMG, p.data(), uint32_t(p.size()), updt), c.ok) << c.w;
        EXPECT_EQ(m.playPenShapeList.size(), c.ok ? 1u : 0u);
        // Empties the player's nib list, so the count expected for the next case starts from zero
        // again.
        m.clearMapPenShapeObj();
    }
    // A short record and a serial met twice.
    const std::vector<uint8_t> p = packet(7, 16, 16, 256);
    uint32_t updt = 0;
    // The short record must leave no trace: the same serial is accepted in full on the next line,
    // and only its second arrival is refused.
    EXPECT_FALSE(m.playPenStatus(EVS_PEN5_SHAPE_IMG, p.data(), uint32_t(p.size() - 1), updt));
    EXPECT_TRUE(m.playPenStatus(EVS_PEN5_SHAPE_IMG, p.data(), uint32_t(p.size()), updt));
    EXPECT_FALSE(m.playPenStatus(EVS_PEN5_SHAPE_IMG, p.data(), uint32_t(p.size()), updt));
    // An id of an unknown serial.
    SEvPenShapeID id{};
    // No image with this serial was played, while 7 has just been accepted, so the same record
    // passes once the serial is changed.
    id.serial = 99;
    EXPECT_FALSE(m.playPenStatus(EVS_PEN5_SHAPE_ID, reinterpret_cast<uint8_t*>(&id), sizeof id, updt));
    id.serial = 7;
    EXPECT_TRUE(m.playPenStatus(EVS_PEN5_SHAPE_ID, reinterpret_cast<uint8_t*>(&id), sizeof id, updt));
    std::free(buf);
}

TEST(StatusRecPlayer, gradientStops) {
    CEventMngr m(nullptr, 0x10000, 0x100000);
    uint32_t updt = 0;
    SEvGradType head{};
    // A head that announces no stops at all is refused.
    EXPECT_FALSE(m.playPenStatus(EVS_GRAD_GROUP, reinterpret_cast<uint8_t*>(&head), sizeof head, updt));
    // A 12-byte head followed by two stops of 24 bytes each.
    std::vector<uint8_t> p(12 + 48, 0);
    head.slotlen = 48;
    std::memcpy(p.data(), &head, sizeof head);
    for (int i = 0; i < 2; ++i) {
        sCRSlot s{};
        s.enable = s.used = 1;
        s.opaque = 255;
        // The stops get different colours, so stops read in the wrong order or from the wrong
        // offset are noticed.
        s.col = i ? 0x00FF0000u : 0x000000FFu;
        s.width = 65536;
        std::memcpy(p.data() + 12 + 24 * i, &s, sizeof s);
    }
    EXPECT_TRUE(m.playPenStatus(EVS_GRAD_GROUP, p.data(), uint32_t(p.size()), updt));
    EXPECT_TRUE(m.evEnbStat.has(enbGradGroup));
    ASSERT_NE(m.curGradGroup->getSlot(1), nullptr);
    EXPECT_EQ(m.curGradGroup->getSlot(0)->col, 0x000000FFu);
    EXPECT_EQ(m.curGradGroup->getSlot(1)->col, 0x00FF0000u);
    // Not a multiple of a stop.
    reinterpret_cast<SEvGradType*>(p.data())->slotlen = 40;
    // 40 bytes would be one stop of 24 and 16 bytes left over.
    EXPECT_FALSE(m.playPenStatus(EVS_GRAD_GROUP, p.data(), uint32_t(p.size()), updt));
}

TEST(StatusRecPlayer, standardNibWhenTheParamSaysSo) {
    CEventMngr m(nullptr, 0x10000, 0x100000);
    TStroke s{0};
    m.playStroke = &s;
    ASSERT_TRUE(m.createPlayRenderers());
    auto nib = makeImageNib(4, 4);
    // Puts an image nib in place without playing an image record, so both nibs exist and the param
    // record alone decides between them.
    m.playPenShapeImg = std::move(nib);
    SEvPenParam par{};
    par.radius = 1000;
    par.radiusMin = 1000;
    par.flatRate = 1000;
    uint32_t updt = 0;
    ASSERT_TRUE(m.playPenStatus(EVS_PEN4_PARAM, reinterpret_cast<uint8_t*>(&par), sizeof par, updt));
    // The param was zero-initialised, so its shapeType is 0 and the standard nib is used although
    // an image nib is at hand.
    EXPECT_EQ(m.getPlayPenShapeObj(PAINT_LEVEL_Qs4), m.playPenShapeObj.get());
    par.shapeType = 1;
    ASSERT_TRUE(m.playPenStatus(EVS_PEN4_PARAM, reinterpret_cast<uint8_t*>(&par), sizeof par, updt));
    EXPECT_EQ(m.getPlayPenShapeObj(PAINT_LEVEL_Qs4), m.playPenShapeImg.get());
    // The records played were for level 4 only. The newest engine has its own param and still uses
    // the standard nib.
    EXPECT_EQ(m.getPlayPenShapeObj(PAINT_LEVEL_Qs5), m.playPenShapeObj.get());
}

TEST(StatusRecPlayer, oldRecordingsGetATwoStopGradientFromThePen) {
    CEventMngr m(nullptr, 0x10000, 0x100000);
    TStroke s{0};
    s.m_bgCol = 0x00102030;
    s.m_drawColor = 0x00405060;
    m.playStroke = &s;
    struct Case {
        uint16_t major, minor;
        bool rebuilt;
    };
    // The choice is not a simple threshold: within major 2, minor 81 and 98 rebuild the gradient
    // while 82, which lies between them, does not.
    for (Case c : {Case{2, 81, true}, Case{2, 98, true}, Case{2, 82, false}, Case{5, 517, false}}) {
        // One player serves all the cases, so the stops built for the previous one have to be
        // cleared first.
        m.curGradGroup->reset(16);
        m.appStat.verMajor = c.major;
        m.appStat.verMinor = c.minor;
        // The version numbers are set by hand here, so the record has to be marked present as
        // well, as playing it would have done.
        m.evEnbStat.include(enbAppStat);
        CColorSlotGroup* g = m.getPlayGradGroup();
        ASSERT_NE(g, nullptr);
        if (c.rebuilt) {
            ASSERT_NE(g->getSlot(1), nullptr);
            // The first stop comes from the background and the second from the draw colour, each
            // with red and blue exchanged: 0x102030 becomes 0x302010. The top byte is masked out
            // of the comparison.
            EXPECT_EQ(g->getSlot(0)->col & 0xFFFFFFu, 0x302010u) << c.minor;
            EXPECT_EQ(g->getSlot(1)->col & 0xFFFFFFu, 0x605040u);
        } else {
            EXPECT_TRUE(g->getSlot(0) == nullptr || !g->getSlot(0)->used) << c.minor;
        }
    }
}

} // namespace

namespace {

SToneAttr toneDescription() {
    SToneAttr a;
    initToneAttr(a);
    a.pattern = tptRound;
    a.dpi = 600.0f;
    a.line = 60.0f;
    a.percent = 30.0f;
    a.degree = 45.0f;
    // The name is given by hand and not generated, so the replay test can look for exactly this
    // text, non-ASCII characters included.
    a.genName = false;
    a.name = "網点 30%";
    return a;
}

// The tone records of a stream, without the serial (a player gives its
// patterns serials of its own).
std::vector<std::vector<uint8_t>> toneRecords(const CEventMngr& m, uint32_t from = 0) {
    std::vector<std::vector<uint8_t>> out;
    for (const SPacket& p : packetsFrom(m, from))
        if (p.group == EVG_STATUS && (p.code == EVS_TONE_OBJ || p.code == EVS_TONE_ID)) {
            // Leaves out the four serial bytes and puts the code in front, so an object record and
            // an id record with the same remaining bytes still count as different.
            std::vector<uint8_t> b(p.payload.begin() + 4, p.payload.end());
            b.insert(b.begin(), uint8_t(p.code));
            out.push_back(b);
        }
    return out;
}

} // namespace

TEST_F(StatusRec, tonesAreWrittenOnceThenNamedAndReplayAsTheyWere) {
    CToneMngr tones;
    const int32_t tone = tones.appendTone(toneDescription(), true, nullptr);
    // A negative index means that the tone was not added.
    ASSERT_GE(tone, 0);
    TChannel dots(6, 5);
    // The largest value is 40 * 5 + 4 = 204, so every dot fits a byte and no two are the same.
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) *dots.seek(x, y) = uint8_t(40 * x + y);
    const int32_t image = tones.appendPattern(dots, 150, nullptr);
    ASSERT_GE(image, 0);
    // Set away from a plain pattern, together with the name, to show that both travel in the
    // record.
    static_cast<CPat8*>(tones.getPattern(image))->Fnega = true;
    tones.getPattern(image)->setName("dots");
    rec->ownerToneMngr = &tones;
    // Without this switch the pen uses no tone, and the basic status would have no tone record to
    // write.
    stroke.m_bUseTone = true;

    // Selects a tone, writes the basic status and returns only the tone codes this added. An empty
    // list means that the tone was already the current one in the stream.
    auto statusFor = [&](int32_t index) {
        EXPECT_EQ(tones.setCurPat(index), index);
        const uint32_t mark = rec->curLength;
        EXPECT_TRUE(rec->writeBasicStatus());
        std::vector<int> codes;
        for (int c : statusCodes(packetsFrom(*rec, mark)))
            if (c == EVS_TONE_OBJ || c == EVS_TONE_ID) codes.push_back(c);
        return codes;
    };
    EXPECT_EQ(statusFor(tone), (std::vector<int>{EVS_TONE_OBJ}));
    EXPECT_EQ(statusFor(tone), (std::vector<int>{}));
    EXPECT_EQ(statusFor(image), (std::vector<int>{EVS_TONE_OBJ}));
    EXPECT_EQ(statusFor(tone), (std::vector<int>{EVS_TONE_ID}));
    // A generated tone carries no image: it is rebuilt from its header
    // (whose kind is the u16 at its +2, the record's +14).
    int generated = 0;
    for (const SPacket& p : packetsFrom(*rec))
        if (p.code == EVS_TONE_OBJ && p.payload[14] == 1) {
            // The image pattern's record would be longer; this one ends after its fixed part.
            EXPECT_EQ(p.payload.size(), 160u);
            ++generated;
        }
    // The second use of the generated tone was an id, so its object record occurs once.
    EXPECT_EQ(generated, 1);

    // Play the tone records into a player, then record from its tones.
    CEventMngr player(nullptr, 0x10000, 0x100000);
    ASSERT_TRUE(player.createPlayToneMngr());
    uint32_t updt = 0;
    // Played in stream order, since an id is accepted only after the object it names.
    for (const SPacket& p : packetsFrom(*rec)) {
        if (p.group != EVG_STATUS || (p.code != EVS_TONE_OBJ && p.code != EVS_TONE_ID)) continue;
        ASSERT_TRUE(
            player.playPenStatus(uint8_t(p.code), p.payload.data(), uint32_t(p.payload.size()), updt));
    }
    // The id at the end adds no third tone; it selects the first one again, which is why the
    // active tone below is the generated one.
    ASSERT_EQ(player.playToneMngr->count(), 2);
    const CPat8* played = player.playToneMngr->getActiveTone();
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->objType, potTone);
    const CPat8* playedImage = static_cast<const CPat8*>(player.playToneMngr->getPattern(1));
    EXPECT_TRUE(playedImage->Fnega);
    EXPECT_EQ(playedImage->Fname, "dots");
    EXPECT_EQ(played->Fname, "網点 30%");
    for (int32_t y = 0; y < 5; ++y)
        EXPECT_EQ(std::memcmp(playedImage->memCH.seek(0, y), dots.seek(0, y), 6), 0);

    CEventMngr again(P.get(), 0x10000, 0x100000);
    // The player's tones act as the recorder's own, and the stroke still has its tone switch on.
    ASSERT_TRUE(again.startRecording(&stroke, player.playToneMngr.get(), kRing, kRing));
    auto replay = [&](int32_t index) {
        player.playToneMngr->setCurPat(index);
        EXPECT_TRUE(again.writeBasicStatus());
    };
    // The same sequence as the four statusFor calls: new, unchanged, new, known. The unchanged
    // step must again leave no record.
    replay(0);
    replay(0);
    replay(1);
    replay(0);
    EXPECT_EQ(toneRecords(again), toneRecords(*rec));

    // Refused: a serial met twice, an unknown id, a pattern kind beyond 1.
    std::vector<uint8_t> obj;
    // Takes the first object record, which is the generated tone's.
    for (const SPacket& p : packetsFrom(*rec))
        if (p.code == EVS_TONE_OBJ && obj.empty()) obj = p.payload;
    EXPECT_FALSE(player.playPenStatus(EVS_TONE_OBJ, obj.data(), uint32_t(obj.size()), updt));
    // Changes the serial so that the record no longer counts as a repeat. Otherwise the bad kind
    // set next would not be what causes the refusal.
    obj[0] ^= 0x55;
    obj[14] = 2;
    EXPECT_FALSE(player.playPenStatus(EVS_TONE_OBJ, obj.data(), uint32_t(obj.size()), updt));
    SEvToneID id{};
    id.serial = 0xDEAD;
    EXPECT_FALSE(player.playPenStatus(EVS_TONE_ID, reinterpret_cast<uint8_t*>(&id), sizeof id, updt));
}

// Records built by hand from the record tables (the fuzz corpus's valid
// seed): every one is accepted, and the nib image and stops arrive intact.
TEST(StatusRecPlayer, handBuiltBrushRecordsAreAccepted) {
    SPutContext ctx;
    CPutContextScope scope{ctx};
    std::FILE* f =
        std::fopen((std::string(zulFixturesDir()) + "/statusrecords/valid_brush.bin").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes(4096);
    // Cut to the bytes actually read. A file longer than the 4096-byte buffer would be read only
    // in part.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);

    TStroke s{0};
    CEventMngr m(nullptr, 0x10000, 0x100000);
    m.playStroke = &s;
    ASSERT_TRUE(m.createPlayRenderers());
    // Built on the player's own renderers, so these have to exist first, and playStroke has to be
    // set before they are made.
    CStrokeMngr m4{&s, m.playPenRender.get()};
    CStrokeMngr5 m5{&s, m.playPenRender5.get()};
    m.updateStrokeMngr(&m4, &m5);
    CEvSpanWalker w(bytes.data(), bytes.size());
    SEvPacketView v;
    uint32_t updt = 0;
    int n = 0;
    while (w.next(v)) {
        ++n;
        // The pen and document records are taken by the first reader. What it refuses goes to the
        // brush reader, so a packet fails only when neither accepts it.
        const bool ok = m.readStatusRecord(v.hdr.code, v.payload, v.len) ||
                        m.playPenStatus(v.hdr.code, v.payload, v.len, updt);
        EXPECT_TRUE(ok) << int(v.hdr.code);
    }
    EXPECT_TRUE(w.done());
    EXPECT_EQ(n, 17);
    ASSERT_EQ(m.playPenShapeList.size(), 1u);
    // The pixel at column 3, row 2 must be 21 + 26 = 47. This image follows a plainer formula than
    // makeImageNib, which would give 41 at that place.
    EXPECT_EQ(*m.playPenShapeList[0]->seek(3, 2), uint8_t(3 * 7 + 2 * 13));
    EXPECT_EQ(m.playPenShapeImg->zoomRate, 120);
    EXPECT_EQ(s.m_drawColor, 0x123456u);
    EXPECT_FLOAT_EQ(s.m_penWidth, 23.5f);
    SStrokeParam sp{};
    // Read from the stroke manager and not from the player's stored record, which shows that the
    // record was passed on to the engine.
    m5.getParam(sp);
    EXPECT_EQ(sp.smooth, 4);
    EXPECT_EQ(sp.opaque, 640);
}
