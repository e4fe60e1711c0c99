// The replay table of the filter events: each code's entry rebuilds its
// routine's record from the recorded values and, asked to record, records
// it under the code the table names; the lock reaches the entries that take
// it only for recordings that honoured it; codes whose routine is missing
// or unknown are refused with the document unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "events/EventPacket.h"
#include "events/evnt.h"
#include "filters/FilterReplay4.h"
#include "filters/fltColorFilters.h"
#include "fltTestSupport.h"
#include "image/TrueCnvs.h"
#include "paint/gradSetFile.h"
#include "paint/gradate.h"
#include "platform/Stream.h"

namespace {

// Copies the bit pattern instead of converting the number, since recorded values are raw 32-bit
// words. 0.5f becomes 0x3F000000, where a conversion would give 0.
uint32_t bitsOf(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// The filter events written after `from`.
std::vector<SFltPacket> filterEventsSince(const CEventMngr& m, uint32_t from) {
    // Packets of other groups are dropped, so a test can demand an exact number of filter events
    // even if a replay writes something else to the stream too.
    std::vector<SFltPacket> out;
    for (SFltPacket& p : fltPacketsOf(m, from))
        if (p.group >= 32 && p.group <= 38) out.push_back(std::move(p));
    return out;
}

// Splits a payload into 32-bit words after its first four bytes. A 12-byte payload gives two words
// and a 4-byte payload gives none, which is what the cases without values expect. A tail shorter
// than four bytes is ignored.
std::vector<uint32_t> wordsAfterHead(const std::vector<uint8_t>& payload) {
    std::vector<uint32_t> w;
    for (size_t i = 4; i + 4 <= payload.size(); i += 4) {
        uint32_t v;
        std::memcpy(&v, payload.data() + i, 4);
        w.push_back(v);
    }
    return w;
}

// One replay: the recorded values that go in, and the group, code and words that must come out.
// The two codes differ where an entry records under another code, as 32/52 does by recording
// 33/63.
struct SReplayCase {
    const char* name;
    uint8_t group, code;
    // May hold fewer than six values; the test fills the rest with zeros.
    std::vector<uint32_t> in;
    // Used twice, as the layer's own lock and as the lock handed to the replay, so the two agree
    // in every case.
    bool keep;
    uint8_t wantGroup, wantCode;
    std::vector<uint32_t> want; // the record the routine ran with
};

class FltReplay : public ::testing::Test {
protected:
    ScopedUiServices ui;
    FltDocument doc{24, 20};
    // The recorder belongs to the fixture's document, so events recorded by other documents in a
    // test do not show up here.
    CEventMngr& rec() { return *doc.P->recorder(); }
    // The result points into the fixture's document and must not outlive it. Tests that replay
    // into another document fill in their own arguments.
    SFltReplayArgs args(bool keep, bool record) {
        SFltReplayArgs a;
        a.drawWindow = &doc.win;
        a.flow = doc.flow();
        a.layerIndex = 0;
        a.keep = keep;
        a.record = record;
        // A colour that no case passes in as a value. Where it turns up in a record, as in the
        // density to alpha case, it can only have come from these arguments.
        a.strokeColor = 0x80112233u;
        return a;
    }
};

// Plays each case with recording on and checks the event it leaves: one packet, its code, its
// words and one undo step. The rebuilt record is then compared with the same expected words, so a
// wrong rebuild can be told from a wrong recording.
TEST_F(FltReplay, everyEntryRebuildsItsRecordAndRecordsItUnderItsCode) {
    const uint32_t half = bitsOf(0.5f);
    const std::vector<SReplayCase> cases = {
        // no values
        {"blur, older routine", 32, 0, {}, false, 32, 0, {}},
        {"blur more, older routine", 32, 1, {}, false, 32, 1, {}},
        {"legacy sharpen", 32, 8, {}, false, 32, 8, {}},
        {"legacy sharpen more", 32, 9, {}, false, 32, 9, {}},
        {"sharpen", 32, 12, {}, true, 32, 12, {}},
        {"sharpen more", 32, 13, {}, false, 32, 13, {}},
        {"legacy greyscale", 32, 20, {}, false, 32, 20, {}},
        {"density to alpha takes the pen's colour", 32, 52, {}, false, 33, 63, {0x80112233u, 0}},
        {"find edges", 32, 53, {}, false, 32, 53, {}},
        {"solarize", 32, 56, {}, false, 32, 56, {}},
        {"blur", 32, 64, {}, false, 32, 64, {}},
        {"blur more", 32, 65, {}, false, 32, 65, {}},
        {"invert", 32, 81, {}, false, 32, 81, {}},
        {"greyscale", 32, 87, {}, false, 32, 87, {}},
        // two values
        {"legacy motion blur", 33, 2, {3, bitsOf(0.7f)}, false, 33, 2, {3, bitsOf(0.7f)}},
        // The angle is the high word, 16 bits as the dialog writes it.
        {"motion blur at -141 degrees", 33, 4, {0xFF730205u, half}, false, 33, 4, {0xFF730205u, half}},
        {"motion blur at 141 degrees", 33, 4, {0x008D0205u, half}, false, 33, 4, {0x008D0205u, half}},
        {"motion blur, older sampler", 33, 4, {0xFFF30105u, half}, false, 33, 4, {0xFFF30105u, half}},
        {"sharpen custom drops data1", 33, 14, {half, 77}, false, 33, 14, {half, 0}},
        {"legacy brightness and contrast", 33, 18, {20, 10}, false, 33, 18, {20, 10}},
        {"legacy posterize", 33, 21, {4, 9}, false, 33, 21, {4, 0}},
        {"legacy noise", 33, 22, {0x0128u, 777}, false, 33, 22, {0x0128u, 777}},
        {"legacy mosaic records the lock", 33, 23, {4, 0}, true, 33, 23, {4, 1}},
        {"mosaic, lock off", 33, 26, {4, 9}, false, 33, 26, {4, 0}},
        {"mosaic, lock on", 33, 26, {4, 0}, true, 33, 26, {4, 1}},
        {"posterize drops data1", 33, 27, {4, 5}, false, 33, 27, {4, 0}},
        {"binarize as recorded", 33, 49, {128, 3}, false, 33, 49, {128, 3}},
        {"density to alpha: byte 0 a flag, the rest dropped",
         33,
         63,
         {0x00FFFFFFu, 0xABCD0007u},
         false,
         33,
         63,
         {0x00FFFFFFu, 1}},
        {"radial blur as recorded", 33, 66, {0, 10}, false, 33, 66, {0, 10}},
        {"Gaussian blur, older routine", 33, 67, {bitsOf(1.5f), 0}, false, 33, 67, {bitsOf(1.5f), 0}},
        {"median as recorded", 33, 86, {1, 0}, false, 33, 86, {1, 0}},
        {"Gaussian blur", 33, 112, {bitsOf(2.0f), 0}, false, 33, 112, {bitsOf(2.0f), 0}},
        // four values
        {"legacy radial blur records the lock", 34, 3, {5, 10, 8, 0}, false, 34, 3, {5, 10, 8, 0}},
        {"colour balance, older code",
         34,
         17,
         {10, uint32_t(-5), 3, 99},
         false,
         34,
         24,
         {10, uint32_t(-5), 3, 0}},
        {"colour balance", 34, 24, {10, uint32_t(-5), 3, 99}, false, 34, 24, {10, uint32_t(-5), 3, 0}},
        {"legacy hue and saturation", 34, 19, {30, 20, 10, 5}, false, 34, 19, {30, 20, 10, 0}},
        {"noise: data1 a flag, data3 dropped", 34, 25, {30, 5, 1234, 9}, false, 34, 25, {30, 1, 1234, 0}},
        {"colour halftone as recorded", 34, 48, {4, 15, 45, 75}, false, 34, 48, {4, 15, 45, 75}},
        {"emboss drops data3", 34, 50, {45, 3, 100, 7}, false, 34, 50, {45, 3, 100, 0}},
        {"diffuse: flags and the lock in data3",
         34,
         59,
         {3, 0, 99, 0xEE000705u},
         true,
         34,
         59,
         {3, 0, 99, 0x00010101u}},
        {"diffuse, lock off", 34, 59, {3, 0, 99, 0x00000700u}, false, 34, 59, {3, 0, 99, 0x00000100u}},
        {"hue and saturation, older routine",
         34,
         61,
         {20, 10, 5, 0xFFFF0203u},
         false,
         34,
         61,
         {20, 10, 5, 0x0101u}},
        {"brightness and contrast: byte 0 of data2 a flag",
         34,
         62,
         {10, 20, 0xAA0000F0u, 5},
         false,
         34,
         62,
         {10, 20, 1, 0}},
        {"hue and saturation", 34, 113, {20, 10, 5, 0x00000300u}, false, 34, 113, {20, 10, 5, 0x0100u}},
        // six values
        {"legacy levels", 35, 16, {10, 128, 240, 0, 255, 7}, false, 35, 16, {10, 128, 240, 0, 255, 0}},
        {"levels: byte 0 of data5 a flag",
         35,
         60,
         {0x00FF0000u, 0x00FF0000u, 0x00FF0000u, 0x00FF0000u, 0x64, 0x300},
         false,
         35,
         60,
         {0x00FF0000u, 0x00FF0000u, 0x00FF0000u, 0x00FF0000u, 0x64, 0}},
    };
    for (const SReplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        doc.layer().setMaskProtected(c.keep);
        // The stream's length before the replay marks where this case's events begin. All cases
        // share one document, so earlier packets are still in the stream.
        const uint32_t from = rec().curLength;
        // The undo count is compared with its value before the case for the same reason: it grows
        // from case to case.
        const int32_t undoBefore = doc.P->undoMngr()->getUndoCnt();
        // The replay takes a bare pointer with no count, so it always gets six words, the longest
        // list any case has.
        uint32_t in[6] = {};
        for (size_t i = 0; i < c.in.size(); ++i) in[i] = c.in[i];
        ASSERT_TRUE(playFilterValues(c.group, c.code, in, args(c.keep, true)));
        const auto ev = filterEventsSince(rec(), from);
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].group, c.wantGroup);
        EXPECT_EQ(ev[0].code, c.wantCode);
        // Comparing whole vectors checks the number of recorded words too, so a routine that wrote
        // two words where four are expected fails here.
        EXPECT_EQ(wordsAfterHead(ev[0].payload), c.want);
        EXPECT_EQ(doc.P->undoMngr()->getUndoCnt(), undoBefore + 1);

        // The record is the same whatever the record flag; the rebuild is
        // what the routine received.
        const SFltReplayRow* row = findFilterReplayRow(c.group, c.code);
        ASSERT_NE(row, nullptr);
        // An entry can replay without naming a routine in its row. It then has no rebuilt record
        // to compare, and the recorded event above is its whole check.
        if (row->routine) {
            uint32_t out[6];
            rebuildFilterRecord(*row, in, args(c.keep, false), out);
            // Only the expected words are compared. The output array starts uninitialised, and a
            // two-value record need not fill all six places.
            for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(out[i], c.want[i]) << i;
        }
    }
    doc.layer().setMaskProtected(false);
}

// Plays one plain entry and one legacy wrapper, since both kinds have to honour the flag.
TEST_F(FltReplay, withTheRecordFlagOffNothingIsRecordedAndNoUndoStepMade) {
    const uint32_t from = rec().curLength;
    const uint32_t events = rec().eventCnt;
    const auto before = pixelsOf(*doc.layer().imageTC);
    const uint32_t inv[6] = {};
    ASSERT_TRUE(playFilterValues(32, 81, inv, args(false, false)));
    const uint32_t mosaic[6] = {4, 0};
    ASSERT_TRUE(playFilterValues(33, 23, mosaic, args(false, false))); // a legacy wrapper
    // Shows that the routines really ran; without it the checks below would also pass for a replay
    // that did nothing.
    EXPECT_NE(pixelsOf(*doc.layer().imageTC), before);
    EXPECT_TRUE(filterEventsSince(rec(), from).empty());
    // The total count also catches packets outside the filter groups, which the filtered list
    // above leaves out.
    EXPECT_EQ(rec().eventCnt, events);
    EXPECT_EQ(doc.P->undoMngr()->getUndoCnt(), 0);
}

// Refusals are tried in two ways: with a few fixed codes, and with every row the table itself
// marks as not replayable. Recording is asked for throughout, so a refusal that still left an undo
// step would be noticed.
TEST_F(FltReplay, codesWithoutARoutineAndUnknownCodesAreRefusedUnchanged) {
    const auto before = pixelsOf(*doc.layer().imageTC);
    const uint32_t v[6] = {1, 1, 1, 1, 1, 1};
    struct {
        uint8_t group, code;
    } const refused[] = {{32, 2}, {33, 0}, {34, 0}, {35, 0}, {31, 0}, {36, 16}, {32, 255}};
    for (const auto& r : refused) {
        EXPECT_FALSE(playFilterValues(r.group, r.code, v, args(false, true)))
            << int(r.group) << "/" << int(r.code);
    }
    int32_t n = 0;
    // The row count comes back through n, which therefore has to be read after this call.
    const SFltReplayRow* rows = filterReplayRows(n);
    for (int32_t i = 0; i < n; ++i) {
        const SFltReplayRow& row = rows[i];
        // Replayable rows are covered by the other tests. The rows left over follow the table, so
        // a row that gains a routine drops out of this loop by itself.
        if (isFilterReplayable(row)) continue;
        SCOPED_TRACE(testing::Message() << int(row.group) << "/" << int(row.code));
        // Block events have their own entry point. They get a zeroed header and no data here, so
        // the refusal must come before the block is read.
        if (row.group == EVG_FILTER_COMPLEX) {
            SEvFilterComplex h{};
            EXPECT_FALSE(playFilterComplexBlock(row.code, h, nullptr, args(false, true)));
        } else {
            EXPECT_FALSE(playFilterValues(row.group, row.code, v, args(false, true)));
        }
    }
    // Checked once after all the attempts, because a refused replay must leave nothing behind for
    // the next one either.
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), before);
    EXPECT_EQ(doc.P->undoMngr()->getUndoCnt(), 0);
}

// Two stops, an opaque orange and a half-transparent blue, packed as a
// recorded gradient carries them.
std::unique_ptr<CColorSlotGroup> twoStops() {
    // The group is a local and ends with this function; what the caller receives and owns is the
    // packed result.
    CColorSlotGroup g(4);
    auto rec = [](int32_t id, uint32_t col, uint8_t opaque, int32_t width) {
        sCRSlot s{};
        s.enable = 1, s.used = 1, s.union_ = 1, s.opaque = opaque, s.id = id, s.col = col, s.width = width;
        s.rate = 65536;
        return s;
    };
    g.setColor(0, rec(0, 0x0240A0FFu, 255, 65536));
    g.setColor(1, rec(1, 0x02FF3010u, 100, -65536));
    // Refreshed after both stops are set and before packing, so the packed form is made from the
    // finished group.
    EXPECT_TRUE(g.refresh());
    return std::unique_ptr<CColorSlotGroup>(g.makePacked());
}

// For each mix of direction and lock, one document gets the map straight from the filter driver
// and another gets it by replaying the block. Their pixels must agree. Recording is requested all
// the same, to show that this entry leaves no filter event.
TEST_F(FltReplay, aGradientMapReplaysItsRecordedBlockWithTheLockAsProtectionAndRecordsNothing) {
    auto group = twoStops();
    ASSERT_TRUE(group);
    SGradAttr attr{};
    TMemoryStream block;
    // Zero means success. The block is written once and serves all four combinations, since
    // direction and lock travel outside it.
    ASSERT_EQ(writeGradientBlock(block, *group, attr), 0);
    for (bool reverse : {false, true})
        for (bool keep : {false, true}) {
            SCOPED_TRACE(testing::Message() << reverse << keep);
            // The same map straight through the driver.
            FltDocument ref{24, 20};
            sFltObjGradientMap r;
            initFltObjGradientMap(r);
            r.crsg = group.get();
            r.attr = attr;
            r.reverse = reverse;
            // The layer's own lock is not set in either document, so the recorded lock can act
            // only through this member.
            r.protect = keep;
            CFlt4Core core(&ref.win, ref.flow(), 0, fltGradientMap4, false);
            ASSERT_TRUE(core.Filter(&r, kFltGradientMapSize));

            FltDocument d{24, 20};
            // Filled in by hand because the fixture's helper would point the replay at the
            // fixture's own document.
            SFltReplayArgs a;
            a.drawWindow = &d.win;
            a.flow = d.flow();
            a.layerIndex = 0;
            a.keep = keep;
            a.record = true;
            SEvFilterComplex h{};
            h.count = 1;
            // With a single element the total length and the element length are the same. Both are
            // 16-bit, so the block has to be shorter than 65536 bytes.
            h.allLen = h.eachLen = uint16_t(block.Size());
            h.data[0] = 2;
            // The low byte carries the direction, 1 for reversed. The byte above it is 1 in both
            // cases.
            h.data[1] = reverse ? 0x0101u : 0x0100u;
            const uint32_t from = d.P->recorder()->curLength;
            ASSERT_TRUE(playFilterComplexBlock(54, h, block.Memory(), a));
            EXPECT_EQ(pixelsOf(*d.layer().imageTC), pixelsOf(*ref.layer().imageTC));
            EXPECT_TRUE(filterEventsSince(*d.P->recorder(), from).empty());
            // A block that does not hold a gradient is refused unchanged.
            const auto before = pixelsOf(*d.layer().imageTC);
            // As long as the real block, so the lengths in the header still fit and only the
            // contents can cause the refusal.
            std::vector<uint8_t> junk(size_t(block.Size()), 0xEE);
            EXPECT_FALSE(playFilterComplexBlock(54, h, junk.data(), a));
            // The block is good again but the header now claims two elements, while the total
            // length still equals one element's length.
            h.count = 2;
            EXPECT_FALSE(playFilterComplexBlock(54, h, block.Memory(), a));
            EXPECT_EQ(pixelsOf(*d.layer().imageTC), before);
        }
}

// Compares a replayed kernel with the same kernel run directly, then looks into the recorded
// packet byte by byte. The two runs use separate documents of the same size, so each starts from
// its own untouched picture.
TEST_F(FltReplay, aCustomKernelReplaysItsBlockAndRecordsItAsRecorded) {
    SFltCustom custom;
    initFltCustom(custom);
    // Read five to a row, cells 7, 11, 13 and 17 are the direct neighbours of the middle cell 12.
    // The weights set here add up to 6 - 4 = 2, the same as the scale.
    custom.matrix[7] = -1, custom.matrix[11] = -1, custom.matrix[12] = 6, custom.matrix[13] = -1;
    custom.matrix[17] = -1, custom.scale = 2, custom.offset = 3;
    FltDocument ref{24, 20};
    sFltObjComplex r;
    initFltObjComplex(r, 1, sizeof custom);
    // The record refers to the kernel and does not hold it, so the kernel must outlive the filter
    // call.
    r.data = &custom;
    CFlt4Core core(&ref.win, ref.flow(), 0, fltCustom4, false);
    ASSERT_TRUE(core.Filter(&r, kFltObjComplexSize));

    SEvFilterComplex h{};
    h.count = 1, h.allLen = h.eachLen = sizeof custom;
    h.data[3] = 99; // not part of the routine's record
    const uint32_t from = rec().curLength;
    // The kernel's own bytes serve as the recorded block, with no conversion between them.
    ASSERT_TRUE(playFilterComplexBlock(51, h, reinterpret_cast<const uint8_t*>(&custom), args(false, true)));
    EXPECT_EQ(pixelsOf(*doc.layer().imageTC), pixelsOf(*ref.layer().imageTC));
    const auto ev = filterEventsSince(rec(), from);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].group, 38);
    EXPECT_EQ(ev[0].code, 51);
    // The fixed part is 50 bytes: the eight data words start at byte 18 and take 32 bytes. The
    // kernel's 108 bytes follow directly.
    ASSERT_EQ(ev[0].payload.size(), 50u + 108u);
    EXPECT_EQ(std::memcmp(ev[0].payload.data() + 50, &custom, 108), 0);
    uint32_t d3;
    // data3 is the fourth word, so it lies 12 bytes into the data words. The 99 put there above
    // must not come through.
    std::memcpy(&d3, ev[0].payload.data() + 18 + 12, 4);
    EXPECT_EQ(d3, 0u) << "data0 to data7 are recorded as zero";
}

// Goes through all 256 codes of each filter group and compares the table with the stream's own
// length function, so neither can gain a code without the other.
TEST(FltReplayTable, holdsEveryFilterCodeTheStreamAcceptsOnce) {
    const uint8_t zeros[64] = {};
    int32_t n = 0;
    const SFltReplayRow* rows = filterReplayRows(n);
    for (int g = EVG_FILTER0; g <= EVG_FILTER6; ++g)
        for (int c = 0; c < 256; ++c) {
            // A positive length is taken as the sign that the stream knows the code.
            const bool inStream = getPacketLength(uint8_t(g), uint8_t(c), zeros, sizeof zeros) > 0;
            int32_t count = 0;
            // Each matching row adds one. Counting instead of stopping at the first match also
            // finds a code that is listed twice.
            for (int32_t i = 0; i < n; ++i) count += rows[i].group == g && rows[i].code == c;
            EXPECT_EQ(count, inStream ? 1 : 0) << g << "/" << c;
        }
}

} // namespace
