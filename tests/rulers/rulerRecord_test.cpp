// The packed ruler records: one laid out by hand from the record tables for
// each kind and version, round trips, and the chunk and list readers over
// crafted chunks (every code, the warned cases that read on).
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "platform/TextConv.h"
#include "platform/blockFile.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "rulers/rulerMngr.h"
#include "rulers/rulerRecord.h"
#include "support/RecordingUiServices.h"
#include "support/RulerTestSupport.h"

namespace {

// Two 4-byte floats, x first, so a position takes 8 bytes in the records below.
void pos(ByteWriter& w, float x, float y) {
    w.f32(x);
    w.f32(y);
}

// The chunk of a ruler laid out by hand: head, 26-byte header, title, record.
std::vector<uint8_t> chunk(uint32_t type, uint8_t dens, uint16_t visible, uint16_t version,
                           const std::vector<uint8_t>& record, const std::u16string& title = u"定規A",
                           int32_t recordLength = -1, int64_t sizeOverride = -1) {
    ByteWriter w;
    w.bytes("QRLR", 4);
    // The block size covers the 26-byte header, the title and its 2-byte terminator, but not the
    // record that follows. For the default title of three characters that is 26 + 6 + 2 = 34.
    w.u32(sizeOverride >= 0 ? uint32_t(sizeOverride) : uint32_t(26 + title.size() * 2 + 2));
    w.u32(0xDEADBEEF); // not read
    w.u32(type);
    w.u8(dens);
    w.u8(0x55); // not read
    w.u16(visible);
    w.u16(0);
    w.u16(version);
    // The record has its length here, in the header. recordLength lets a test claim a length that
    // differs from the bytes really appended.
    w.u16(uint16_t(recordLength >= 0 ? recordLength : int32_t(record.size())));
    // Fills the header up to its 26 bytes: 18 come before this point.
    w.zeros(8);
    for (char16_t c : title) w.u16(uint16_t(c));
    w.u16(0);
    w.bytes(record.data(), record.size());
    return w.data();
}

// 14 bytes in all. The first ten are the version 1 record; the snap way and the closing zero came
// with version 2.
std::vector<uint8_t> parallelV2() {
    ByteWriter w;
    w.f32(0.75f);
    w.u32(0x80102030u);
    w.u16(33);
    w.u16(2); // proWay3
    w.u16(0);
    return w.data();
}

// 14 bytes: a position, a colour and a 16-bit number.
std::vector<uint8_t> radial() {
    ByteWriter w;
    pos(w, 12.5f, -7.25f);
    w.u32(0xFF00FF00u);
    w.u16(15);
    return w.data();
}

// 60 bytes: three floats, five positions, a colour at offset 52 and four zero bytes at offset 56.
std::vector<uint8_t> ellipse() {
    ByteWriter w;
    w.f32(50);
    w.f32(20);
    w.f32(0.5f);
    pos(w, 100, 80); // centre
    pos(w, 101, 60); // top
    pos(w, 99, 100); // bottom
    pos(w, 150, 81); // right
    pos(w, 50, 79);  // left
    w.u32(0x40FFFFFFu);
    w.zeros(4);
    return w.data();
}

// A two-point record, version 2: entries 0 and 1 set, entry 2 zero.
std::vector<uint8_t> perspectiveV2() {
    // Laid out as 22 bytes for the eye level, three entries of 48 bytes, then 82 bytes for the
    // grid from offset 166: 248 bytes in all. The version 1 builder and the offset checks below
    // depend on these numbers.
    ByteWriter w;
    pos(w, 300, 200);
    w.f32(0.01f);
    w.u32(0xFF000000u);
    w.u16(1);
    w.zeros(4);
    for (int i = 0; i < 3; ++i) {
        if (i == 2) {
            // An entry of zeros means that this vanishing point is not there, so the reader ends
            // up with two points.
            w.zeros(48);
            continue;
        }
        const float x = i == 0 ? 100.0f : 500.0f;
        pos(w, x, 200);
        pos(w, x + 10, 210);
        pos(w, x + 20, 205);
        w.f32(0.7f + float(i));
        w.f32(0.2f + float(i));
        w.u32(0xFF000001u + uint32_t(i));
        w.u32(0xFF000010u + uint32_t(i));
        w.u16(1);
        // The second line is hidden in entry 0 and shown in entry 1, so a flag read from the wrong
        // entry is noticed.
        w.u16(i == 0 ? 0 : 1);
        w.zeros(4);
    }
    // Point k is (k, 100 + k), so the coordinates themselves tell which grid point was read.
    for (int k = 0; k < 7; ++k) pos(w, float(k), float(100 + k));
    w.u32(0xFF67C764u);
    w.u32(0xFFFCA23Cu);
    w.u32(0xFF75ADD1u);
    w.u16(1);
    w.u16(0);
    w.u16(1);
    w.f32(-42.5f);
    w.zeros(4);
    return w.data();
}

// The version-1 form of the same ruler.
std::vector<uint8_t> perspectiveV1() {
    // Version 1 has no visibility flags for the eye level and the lines, and no padding. It takes
    // 16 bytes, three entries of 40 and 78 bytes of grid, 214 in all, cut from the version 2 bytes
    // so that both forms hold the same values.
    const std::vector<uint8_t> v2 = perspectiveV2();
    std::vector<uint8_t> out(v2.begin(), v2.begin() + 16); // eye without its visibility
    for (int i = 0; i < 3; ++i)
        out.insert(out.end(), v2.begin() + 22 + i * 48, v2.begin() + 22 + i * 48 + 40);
    out.insert(out.end(), v2.begin() + 166, v2.begin() + 166 + 56 + 12 + 6 + 4);
    return out;
}

struct ReadResult {
    int32_t code;
    std::vector<std::string> warnings;
    int64_t position;
    int64_t chunkEnd;
};

ReadResult readChunk(TRulerMngr* m, const std::vector<uint8_t>& bytes,
                     const sRect& canvas = {0, 0, 800, 600}) {
    // Must be in place before the reader runs, so that warnings are collected here rather than
    // shown.
    ScopedUiServices ui;
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    // The reader starts behind the 8-byte block head, since its caller has already read the tag
    // and the size. The size is therefore passed separately.
    s.Seek(8, soBeginning);
    ReadResult out{};
    out.code = readRulerChunk(s, m, getLE32(bytes.data() + 4), canvas, nullptr, &out.chunkEnd);
    out.warnings = ui.ui.warnings;
    out.position = s.Position();
    return out;
}

// Takes the whole buffer from the start, whatever the stream's current position is.
std::vector<uint8_t> bytesOf(TMemoryStream& s) {
    return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

} // namespace

TEST(RulerRecord, EachKindFromAHandBuiltChunkAndBackToTheSameBytes) {
    struct Case {
        uint32_t type;
        uint16_t version;
        std::vector<uint8_t> record;
    } cases[] = {
        {typeRulerParallel, 2, parallelV2()},
        {typeRulerRadiation, 1, radial()},
        {typeRulerCircle, 1, ellipse()},
        {typeRulerPersTwo, 2, perspectiveV2()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Each case uses the newest version of its record, because the writer produces no other
        // and the bytes are compared below.
        const std::vector<uint8_t> bytes = chunk(c.type, 77, 1, c.version, c.record);
        TRulerMngr m;
        const ReadResult r = readChunk(&m, bytes);
        ASSERT_EQ(r.code, RULER_OK);
        EXPECT_TRUE(r.warnings.empty());
        // The block size leaves out the record, so ending at the last byte shows that the reader
        // added the record length from the header.
        EXPECT_EQ(r.position, int64_t(bytes.size()));
        EXPECT_EQ(r.chunkEnd, int64_t(bytes.size()));
        ASSERT_EQ(m.Count(), 1);
        const TRulerData& ruler = *m.getRulerData(0);
        EXPECT_EQ(ruler.title(), "定規A");
        EXPECT_EQ(ruler.rulerType(), TRulerType(c.type));
        EXPECT_EQ(ruler.dens(), 77);
        EXPECT_TRUE(ruler.visible());
        // Written again: the same chunk but for the bytes no reader reads.
        TMemoryStream out;
        ASSERT_EQ(writeRulerChunk(out, ruler), RULER_OK);
        std::vector<uint8_t> want = bytes;
        // Two fields are filled with junk in the hand-built chunk to show that they are not read:
        // the first four header bytes and the byte at header offset 9. The writer puts zeros in
        // both, so the expected bytes are changed to match.
        putLE32(want.data() + 8, 0);
        want[8 + 9] = 0;
        EXPECT_EQ(bytesOf(out), want);
    }
}

TEST(RulerRecord, FieldsOfEachRecordLandInTheModel) {
    TRulerMngr m;
    ASSERT_EQ(readChunk(&m, chunk(typeRulerParallel, 1, 0, 2, parallelV2())).code, RULER_OK);
    ASSERT_EQ(readChunk(&m, chunk(typeRulerRadiation, 1, 0, 1, radial())).code, RULER_OK);
    ASSERT_EQ(readChunk(&m, chunk(typeRulerCircle, 1, 0, 1, ellipse())).code, RULER_OK);
    ASSERT_EQ(readChunk(&m, chunk(typeRulerPersTwo, 1, 0, 2, perspectiveV2())).code, RULER_OK);
    ASSERT_EQ(m.Count(), 4);
    EXPECT_FALSE(m.getRulerData(0)->visible());

    const auto& p = rulerAs<TParallelData>(m, 0);
    EXPECT_EQ(p.rulerData(), (SParallelData{0.75f, 0x80102030u, 33, proWay3}));
    // The working copy has to match the stored data right after loading.
    EXPECT_EQ(p.tmpRulerData(), p.rulerData());
    EXPECT_EQ(p.dens(), 1);

    const auto& r = rulerAs<TRadiantData>(m, 1);
    EXPECT_EQ(r.rulerData(), (SRadiantData{{12.5f, -7.25f}, 0xFF00FF00u, 15}));
    EXPECT_EQ(r.tmpRulerData(), r.rulerData());

    const auto& c = rulerAs<TCircleRulerData>(m, 2);
    const SCircleRulerData& d = c.rulerData();
    EXPECT_EQ(d.radius.x, 50);
    EXPECT_EQ(d.radius.y, 20);
    EXPECT_EQ(d.angle, 0.5f);
    EXPECT_EQ(d.ctrlCenter.pos, (sFPos{100, 80}));
    EXPECT_EQ(d.ctrlLeft.pos, (sFPos{50, 79}));
    EXPECT_EQ(d.color, 0x40FFFFFFu);
    EXPECT_EQ(c.tmpRulerData(), d);

    const auto& v = rulerAs<TPerspectiveData>(m, 3);
    EXPECT_EQ(v.eyeLevel().movePoint.pos, (sFPos{300, 200}));
    // The record holds one eye level position, and the reader sets several handles from it.
    EXPECT_EQ(v.eyeLevel().rotPoint2.pos, (sFPos{300, 200}));
    EXPECT_EQ(v.eyeLevel().angle, 0.01f);
    // The zero third entry is dropped instead of becoming a point at (0, 0).
    ASSERT_EQ(v.vanishingPoints().size(), 2u);
    const SVanishingPoint& b = v.vanishingPoints()[1];
    // Entry 1 was built from x = 500. Its first line starts at x + 10 and its second at x + 20,
    // which gives 510 and 520 below.
    EXPECT_EQ(b.vanishingPoint.pos, (sFPos{500, 200}));
    EXPECT_EQ(b.persLine1.movePoint.pos, (sFPos{510, 210}));
    EXPECT_EQ(b.persLine1.rotPoint1.pos, (sFPos{510, 210}));
    EXPECT_EQ(b.persLine2.movePoint.pos, (sFPos{520, 205}));
    EXPECT_EQ(b.persLine1.angle, 1.7f);
    EXPECT_EQ(b.persLine2.color, 0xFF000011u);
    EXPECT_FALSE(v.vanishingPoints()[0].persLine2.visible);
    EXPECT_TRUE(b.persLine2.visible);
    const SPersGridData& g = v.gridPoint();
    EXPECT_EQ(g.floorPoint1.pos, (sFPos{0, 100}));
    // The last of the seven grid points, k = 6. A slip of one position anywhere before it would
    // show here.
    EXPECT_EQ(g.widthPoint.pos, (sFPos{6, 106}));
    EXPECT_EQ(g.wall1Color, 0xFFFCA23Cu);
    EXPECT_TRUE(g.floorVisible);
    EXPECT_FALSE(g.wall1Visible);
    EXPECT_EQ(g.screenDistance, -42.5f);
    EXPECT_EQ(v.tmpGridPoint(), g);
    EXPECT_EQ(v.tmpVanishings(), v.vanishingPoints());
}

TEST(RulerRecord, OlderVersionsReadAndAreWrittenAsTheNewest) {
    // Parallel version 1: ten bytes, one snap direction.
    std::vector<uint8_t> p1 = parallelV2();
    // Leaves the angle, the colour and one 16-bit number. The missing snap way must read as
    // proWay1.
    p1.resize(10);
    TRulerMngr m;
    ASSERT_EQ(readChunk(&m, chunk(typeRulerParallel, 9, 1, 1, p1)).code, RULER_OK);
    EXPECT_EQ(rulerAs<TParallelData>(m, 0).rulerData().snapWay, proWay1);
    TMemoryStream out;
    ASSERT_EQ(writeRulerChunk(out, *m.getRulerData(0)), RULER_OK);
    const std::vector<uint8_t> w = bytesOf(out);
    // Header offset 14 holds the version and offset 16 the record length, both behind the 8-byte
    // head. A ruler read from version 1 is written as version 2 with 14 bytes.
    EXPECT_EQ(getLE16(w.data() + 8 + 14), 2);
    EXPECT_EQ(getLE16(w.data() + 8 + 16), 14);
    EXPECT_EQ(w.size(), size_t(8 + 26 + 8 + 14));

    // Perspective version 1 reads like version 2 with every line shown.
    ASSERT_EQ(readChunk(&m, chunk(typeRulerPersTwo, 9, 1, 1, perspectiveV1())).code, RULER_OK);
    ASSERT_EQ(readChunk(&m, chunk(typeRulerPersTwo, 9, 1, 2, perspectiveV2())).code, RULER_OK);
    const auto& v1 = rulerAs<TPerspectiveData>(m, 1);
    const auto& v2 = rulerAs<TPerspectiveData>(m, 2);
    // Version 2 hides this line, but version 1 has no flag for it, so it reads as shown. That is
    // why just entry 1, where both lines are visible, is compared between the versions.
    EXPECT_TRUE(v1.vanishingPoints()[0].persLine2.visible);
    EXPECT_EQ(v1.vanishingPoints()[1], v2.vanishingPoints()[1]);
    EXPECT_EQ(v1.gridPoint(), v2.gridPoint());
    EXPECT_EQ(v1.eyeLevel(), v2.eyeLevel());
}

TEST(RulerRecord, ATwoPointRulerWritesAZeroThirdEntry) {
    TPerspectiveData p(false);
    p.initThreePointParam(sRect{0, 0, 640, 480});
    TPersRecord three{}, two{};
    // Converted once with three points, so that the nonzero third entry is known to exist before
    // the length is cut to two.
    ASSERT_EQ(perspectiveToRecord(p, three), RULER_OK);
    p.setVanishingLength(2);
    ASSERT_EQ(perspectiveToRecord(p, two), RULER_OK);
    // The third entry begins after the 22-byte eye level and two entries of 48 bytes, and is 48
    // bytes long.
    EXPECT_NE(std::vector<uint8_t>(three.begin() + 22 + 96, three.begin() + 22 + 144),
              std::vector<uint8_t>(48, 0));
    EXPECT_EQ(std::vector<uint8_t>(two.begin() + 22 + 96, two.begin() + 22 + 144),
              std::vector<uint8_t>(48, 0));
    TPerspectiveData q(false);
    // The number 2 yields two vanishing points here, while 4 and 0 are refused with
    // RULER_PERS_TYPE.
    ASSERT_EQ(recordToPerspective(q, 2, two), RULER_OK);
    EXPECT_EQ(q.vanishingPoints().size(), 2u);
    EXPECT_EQ(q.vanishingPoints()[1].vanishingPoint.pos, p.vanishingPoints()[1].vanishingPoint.pos);
    EXPECT_EQ(recordToPerspective(q, 4, two), RULER_PERS_TYPE);
    EXPECT_EQ(recordToPerspective(q, 0, two), RULER_PERS_TYPE);
}

TEST(RulerRecord, ConvertersRefuseRulersOfAnotherKind) {
    TParallelData par(false);
    TRadiantData rad(sRect{0, 0, 10, 10}, false);
    TPersRecord pr{};
    TParallelRecord pa{};
    TRadiantRecord ra{};
    TCircleRecord ci{};
    // The converters accept any ruler, so each must check the kind itself before it touches the
    // fields of that kind.
    EXPECT_EQ(perspectiveToRecord(par, pr), RULER_EXCEPTION);
    EXPECT_EQ(parallelToRecord(rad, pa), RULER_EXCEPTION);
    EXPECT_EQ(radiantToRecord(par, ra), RULER_EXCEPTION);
    EXPECT_EQ(circleToRecord(par, ci), RULER_EXCEPTION);
    // The ellipse record's last four bytes are zero.
    TCircleRulerData c(sRect{0, 0, 800, 600}, false);
    ASSERT_EQ(circleToRecord(c, ci), RULER_OK);
    EXPECT_EQ(getLE32(ci.data() + 56), 0u);
    // A perspective ruler that was never laid out names no kind: not stored.
    TPerspectiveData empty(false);
    TMemoryStream out;
    // The refusal comes before the first byte is written, so the stream holds no half-finished
    // chunk.
    EXPECT_EQ(writeRulerChunk(out, empty), RULER_CREATE);
    EXPECT_EQ(out.Size(), 0);
}

TEST(RulerRecord, TooNewVersionGivesADefaultRulerWithTheStoredSharedFields) {
    TRulerMngr m;
    // The content fits no layout on purpose: a record of a newer version must be skipped by its
    // length and not interpreted.
    const std::vector<uint8_t> record(40, 0xAB);
    struct Case {
        uint32_t type;
        uint16_t version;
    } cases[] = {
        {typeRulerParallel, 3}, {typeRulerRadiation, 2}, {typeRulerCircle, 2}, {typeRulerPersOne, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::vector<uint8_t> bytes = chunk(c.type, 12, 1, c.version, record);
        // The canvas matters here, because the default rulers are laid out on it. For 1000 by 800
        // the radial ruler sits at the centre (500, 400), and the ellipse gets a horizontal radius
        // of 250.
        const ReadResult r = readChunk(&m, bytes, sRect{0, 0, 1000, 800});
        // The result is still OK, with one warning, so a caller can go on to the next chunk.
        EXPECT_EQ(r.code, RULER_OK);
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_EQ(r.warnings[0], "定規読み込み中にエラーが検出されました (err=12)");
        EXPECT_EQ(r.position, int64_t(bytes.size()));
    }
    ASSERT_EQ(m.Count(), 4);
    EXPECT_EQ(rulerAs<TParallelData>(m, 0).rulerData(), TParallelData(false).rulerData());
    EXPECT_EQ(rulerAs<TRadiantData>(m, 1).rulerData().pos, (sFPos{500, 400}));
    EXPECT_EQ(rulerAs<TCircleRulerData>(m, 2).rulerData().radius.x, 250);
    EXPECT_EQ(rulerAs<TPerspectiveData>(m, 3).eyeLevel().movePoint.pos, (sFPos{600, 80}));
    for (int i = 0; i < 4; ++i) {
        // Title, density and visibility come from the shared header, which is read even when the
        // record behind it is too new.
        EXPECT_EQ(m.getRulerData(i)->title(), "定規A");
        EXPECT_EQ(m.getRulerData(i)->dens(), 12);
        EXPECT_TRUE(m.getRulerData(i)->visible());
    }
}

TEST(RulerRecord, ChunkOfNoKindIsSkippedWithAWarning) {
    TRulerMngr m;
    // The low byte of 0x104 is 4, which is a valid kind. The reader must therefore compare the
    // whole 32-bit value and not cut it down first.
    for (uint32_t type : {0u, 7u, 0x104u}) {
        SCOPED_TRACE(type);
        const std::vector<uint8_t> bytes = chunk(type, 1, 1, 1, std::vector<uint8_t>(30, 1));
        const ReadResult r = readChunk(&m, bytes);
        EXPECT_EQ(r.code, RULER_OK);
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_EQ(r.warnings[0], "定規読み込み中にエラーが検出されました (err=71)");
        // The 30-byte record is skipped by the length in the header, which keeps the next chunk
        // readable.
        EXPECT_EQ(r.position, int64_t(bytes.size()));
    }
    EXPECT_EQ(m.Count(), 0);
}

TEST(RulerRecord, EveryCodeOfTheChunkReader) {
    const std::vector<uint8_t> ok = chunk(typeRulerRadiation, 1, 1, 1, radial());
    auto cut = [](std::vector<uint8_t> b, size_t n) {
        b.resize(n);
        return b;
    };
    // A record length must fit both the kind and the version. The radial record takes 14 bytes, so
    // 15 is refused; 214 and 10 are right for version 1 of their kinds but not for version 2. A
    // block size of 26 leaves no room for a title, and 10 would make that room negative. Records
    // that are to be skipped fail with the seek code when they end beyond the stream.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool manager;
        int32_t code;
    } cases[] = {
        {"header cut short", cut(ok, 8 + 20), true, RULER_SHORT_READ},
        {"no title area", chunk(typeRulerRadiation, 1, 1, 1, radial(), u"", -1, 26), true, RULER_NO_MEMORY},
        {"size below the header", chunk(typeRulerRadiation, 1, 1, 1, radial(), u"", -1, 10), true,
         RULER_NO_MEMORY},
        {"title beyond the stream", chunk(typeRulerRadiation, 1, 1, 1, radial(), u"t", -1, 0x7FFFFFF0), true,
         RULER_SHORT_READ},
        {"no manager", ok, false, RULER_NO_MANAGER},
        {"record cut short", cut(ok, ok.size() - 1), true, RULER_SHORT_READ},
        {"record length not the kind's", chunk(typeRulerRadiation, 1, 1, 1, radial(), u"t", 15), true,
         RULER_SHORT_READ},
        {"perspective v2 claiming 214 bytes",
         chunk(typeRulerPersOne, 1, 1, 2, cut(perspectiveV2(), 214), u"t", 214), true, RULER_SHORT_READ},
        {"parallel v2 claiming 10", chunk(typeRulerParallel, 1, 1, 2, cut(parallelV2(), 10)), true,
         RULER_SHORT_READ},
        {"too new, record beyond the stream", chunk(typeRulerCircle, 1, 1, 5, {}, u"t", 60), true,
         RULER_SEEK_FAILED},
        {"no kind, record beyond the stream", chunk(9, 1, 1, 1, {}, u"t", 60), true, RULER_SEEK_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRulerMngr m;
        const ReadResult r = readChunk(c.manager ? &m : nullptr, c.bytes);
        EXPECT_EQ(r.code, c.code);
        // After an error the list stays empty; a partly read ruler is not added.
        EXPECT_EQ(m.Count(), 0);
    }
}

TEST(RulerRecord, ListRecordClampsTheActiveIndexAndChecksTheCount) {
    TRulerMngr m;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(readChunk(&m, chunk(typeRulerRadiation, 1, 1, 1, radial())).code, 0);
    // With three rulers, 7 is clamped to 2 and -5 to 0. A wrong count is reported as RULER_COUNT,
    // yet the active index is still applied: both such cases end at 1, coming from 2 and from 0.
    struct Case {
        int32_t count, active;
        int32_t code, wantActive;
    } cases[] = {{3, 7, RULER_OK, 2}, {4, 1, RULER_COUNT, 1}, {3, -5, RULER_OK, 0}, {2, 1, RULER_COUNT, 1}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> b = rulerListRecord(c.count, c.active);
        // Steps over the 8-byte block head; the reader expects the 16 bytes behind it.
        CFixedMemStream s(b.data() + 8, int64_t(b.size() - 8));
        EXPECT_EQ(readRulerActiveIndex(s, &m), c.code);
        EXPECT_EQ(m.activeIndex(), c.wantActive);
    }
    const std::vector<uint8_t> b = rulerListRecord(0, 0);
    // One byte less than the record needs.
    CFixedMemStream shortStream(b.data() + 8, 15);
    EXPECT_EQ(readRulerActiveIndex(shortStream, &m), RULER_SHORT_READ);
    CFixedMemStream s(b.data() + 8, 16);
    EXPECT_EQ(readRulerActiveIndex(s, nullptr), RULER_NO_MANAGER);
}

TEST(RulerRecord, ListWrittenAndReadBackComparesEqual) {
    TRulerMngr m;
    const sRect r{0, 0, 900, 700};
    addEveryRulerKind(m, r);
    m.getRulerData(0)->setTitle("abc");
    // The last character lies outside the 16-bit range and takes two UTF-16 units, so the title
    // length must count units and not characters.
    m.getRulerData(4)->setTitle("二点 \U0001F600");
    m.getRulerData(2)->setVisible(true);
    m.getRulerData(1)->setDens(3);
    m.setActiveIndex(3);
    TMemoryStream out;
    ASSERT_EQ(writeRulerList(out, m), RULER_OK);
    const std::vector<uint8_t> bytes = bytesOf(out);

    // Read the blocks back as the document reader walks them.
    TRulerMngr back;
    CFixedMemStream s(bytes.data(), int64_t(bytes.size()));
    // The ruler chunks come first and the list record last, so the loop ends there. If it were
    // missing, the read at the end of the stream would fail the assertion and stop the test.
    for (;;) {
        uint8_t head[8];
        ASSERT_TRUE(s.ReadBuffer(head, 8));
        const uint32_t tag = getLE32(head), size = getLE32(head + 4);
        if (tag == blockTag("QRLI")) {
            ASSERT_EQ(size, 16u);
            ASSERT_EQ(readRulerActiveIndex(s, &back), RULER_OK);
            break;
        }
        ASSERT_EQ(tag, blockTag("QRLR"));
        // The canvas is deliberately unlike the one the rulers were made on, so geometry taken
        // from it instead of from the records would fail the comparison.
        ASSERT_EQ(readRulerChunk(s, &back, size, sRect{0, 0, 1, 1}, nullptr), RULER_OK);
    }
    EXPECT_EQ(s.Position(), s.Size());
    expectSameRulers(m, back);
    // A title of n characters makes a block of 28 + 2n.
    EXPECT_EQ(getLE32(bytes.data() + 4), 28u + 2 * 3);
}

TEST(RulerRecord, PasteEventDataOfEveryKind) {
    TRulerMngr m;
    addEveryRulerKind(m, sRect{0, 0, 640, 480});
    m.getRulerData(2)->setTitle("円");
    TRulerMngr back;
    for (int i = 0; i < m.Count(); ++i) {
        SCOPED_TRACE(i);
        TRulerData& r = *m.getRulerData(i);
        // Each ruler gets its own density and an alternating visibility, so values mixed up
        // between rulers do not go unnoticed.
        r.setDens(Byte(10 + i));
        r.setVisible(i % 2 == 0);
        std::vector<uint8_t> data;
        ASSERT_EQ(writeRulerPasteData(r, data), RULER_OK);
        const std::u16string title = utf8ToUtf16(r.title());
        // The data starts with an 8-byte head: the title's size in bytes with its terminator, the
        // record's size, and four zero bytes. The title and the record follow. The title is
        // measured in UTF-16, so its UTF-8 length would be wrong here.
        ASSERT_EQ(getLE16(data.data()), title.size() * 2 + 2);
        EXPECT_EQ(getLE32(data.data() + 4), 0u);
        EXPECT_EQ(data.size(), 8 + title.size() * 2 + 2 + getLE16(data.data() + 2));
        std::unique_ptr<TRulerData> pasted;
        // The type, density and visibility are not part of the data, so the caller has to supply
        // them.
        ASSERT_EQ(readRulerPasteData(data.data(), data.size(), r.rulerType(), r.dens(), r.visible(), pasted),
                  RULER_OK);
        // insertData keeps the title just read, and its result i + 1 confirms the place.
        ASSERT_EQ(back.insertData(i, pasted), i + 1);
    }
    // insertData did not change the active index, so it is copied over before the lists are
    // compared.
    back.setActiveIndex(m.activeIndex());
    expectSameRulers(m, back);

    // The ellipse: a 60-byte record whose last four bytes are zero.
    std::vector<uint8_t> data;
    ASSERT_EQ(writeRulerPasteData(*m.getRulerData(2), data), RULER_OK);
    // The title is one character: two bytes plus a two-byte terminator.
    EXPECT_EQ(getLE16(data.data()), 4);
    EXPECT_EQ(getLE16(data.data() + 2), 60);
    EXPECT_EQ(getLE32(data.data() + data.size() - 4), 0u);

    // Hostile data: lengths that do not fit, a record not the kind's, a type
    // of no kind.
    std::unique_ptr<TRulerData> out;
    // Seven bytes do not even hold the head.
    EXPECT_EQ(readRulerPasteData(data.data(), 7, typeRulerCircle, 1, true, out), RULER_SHORT_READ);
    EXPECT_EQ(readRulerPasteData(data.data(), data.size() - 1, typeRulerCircle, 1, true, out),
              RULER_SHORT_READ);
    // The data is complete, but its 60-byte record does not have the length of a radial one.
    EXPECT_EQ(readRulerPasteData(data.data(), data.size(), typeRulerRadiation, 1, true, out),
              RULER_SHORT_READ);
    std::vector<uint8_t> longTitle = data;
    // The claimed title runs far past the end of the data, so the length must be checked before
    // the title is read.
    putLE16(longTitle.data(), 0xFFFF);
    EXPECT_EQ(readRulerPasteData(longTitle.data(), longTitle.size(), typeRulerCircle, 1, true, out),
              RULER_SHORT_READ);
    EXPECT_EQ(readRulerPasteData(data.data(), data.size(), typeRulerUnknown, 1, true, out), RULER_CREATE);
    // None of the failed reads above may leave a ruler behind in out.
    EXPECT_EQ(out, nullptr);
}
