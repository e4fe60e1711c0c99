// Packet lengths, record layouts and stream walking.
//
// The tables below are written out by hand from the stream format,
// independently of the length rules in the code: every (group, code) they list
// must walk with the listed length, and every pair they do not list must be
// refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "events/EventPacket.h"
#include "events/evnt.h"
#include "events/evntStore.h"
#include "platform/Bytes.h"

namespace {

// Both ends are included, so range(1, 5) gives five codes and range(0, 255) covers the whole code
// byte. When a is greater than b the result is empty.
std::vector<int> range(int a, int b) {
    std::vector<int> v;
    for (int i = a; i <= b; ++i) v.push_back(i);
    return v;
}
// Joins the parts in the order given and keeps duplicates. A part may be a braced list or the
// result of range(), which lets a table row mix single codes with runs.
std::vector<int> cat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// One row of the fixed-length table. len counts payload bytes and leaves out the two header bytes,
// so a packet from this row takes 2 + len bytes in a stream.
struct FixedCase {
    int group;
    std::vector<int> codes;
    int len;
};

// Built on the first call and shared by reference afterwards. The random generator draws rows by
// index from a range that includes the table's size, so adding a row also changes the streams
// produced by a given seed.
const std::vector<FixedCase>& fixedCases() {
    static const std::vector<FixedCase> k = {
        // status records
        {0, {0}, 12},
        {0, {1}, 16},
        {0, {2, 3}, 4},
        {0, {4}, 16},
        {0, {5}, 12},
        {0, {8}, 4},
        {0, {12, 13}, 2},
        {0, {16, 17}, 8},
        {0, {18}, 22},
        {0, {32}, 68},
        {0, {34}, 100},
        {0, {35}, 14},
        {0, {37}, 20},
        {0, {45, 75}, 24},
        {0, {46}, 12},
        {0, {48, 64, 50, 65}, 8},
        {0, {52, 66, 53, 67}, 12},
        {0, {56, 68}, 8},
        {0, {57, 69}, 16},
        {0, {58, 70}, 4},
        {0, {60}, 16},
        {0, {71}, 32},
        {0, {80}, 10},
        // paper
        {2, {0}, 16},
        {2, {1}, 4},
        {2, {2, 37, 3, 9, 12, 38, 39}, 10},
        {2, {4, 5, 7, 16, 17, 18, 19, 32, 33, 34, 35, 40, 254, 255}, 0},
        {2, {6}, 18},
        {2, {8}, 28},
        {2, {10, 13}, 12},
        {2, {11}, 20},
        {2, {24, 25, 26, 27}, 4},
        {2, {36}, 20},
        // layer
        {4, {0}, 14},
        {4, cat({range(1, 5), {8, 9, 24, 25}, range(32, 37), {142, 143, 64, 65}}), 4},
        {4, {6, 7, 73, 66}, 12},
        {4, cat({{10}, range(38, 41), range(48, 51), {85, 54, 55, 86}}), 12},
        {4, {12, 13, 96, 67}, 20},
        {4, {16, 17, 18, 20, 52, 53}, 6},
        {4, {21, 70}, 18},
        {4, {56, 57}, 34},
        {4, {68, 71}, 28},
        {4, {69}, 14},
        {4, {119}, 12},
        // layer group
        {5, {8, 11, 12, 13, 16}, 12},
        {5, {9, 10}, 20},
        // fill
        {6, {0, 1, 2, 3, 5, 6}, 22},
        {6, {10}, 24},
        {6, {7, 8, 9}, 16},
        // layer set
        {7, {2, 3, 4, 5}, 12},
        // selection
        {10, cat({range(0, 6), {11, 20, 21}}), 4},
        {10, cat({range(7, 10), {13, 14}, range(22, 26), {34}}), 12},
        {10, {16, 17, 19}, 22},
        {10, {27}, 24},
        {10, {32}, 34},
        // ruler
        {14, {1, 2, 4, 7, 34, 35, 36}, 10},
        {14, {3, 6, 18}, 8},
        {14, {16, 39, 40}, 16},
        {14, {17}, 38},
        {14, {19}, 36},
        {14, {33}, 6},
        {14, {37}, 2},
        {14, {38}, 14},
        // stroke begin with a target
        {16, {0}, 4},
        {20, {0}, 4},
        {21, {0}, 4},
        {22, {0}, 4},
        {23, {0}, 4},
        {24, {0}, 4},
        {48, {0}, 4},
        {49, {0}, 4},
        {80, {0}, 4},
        {81, {0}, 4},
        // filters
        {32, {0, 1, 8, 9, 12, 13, 20, 52, 53, 56, 64, 65, 81, 82, 83, 84, 87}, 4},
        {33,
         {2,  4,  10, 14, 18, 21, 22, 23, 26, 27, 32, 34, 49,
          55, 58, 63, 66, 67, 68, 69, 80, 85, 86, 97, 98, 112},
         12},
        {34, {3, 17, 19, 24, 25, 33, 36, 48, 50, 57, 59, 61, 62, 70, 71, 73, 96, 113}, 20},
        {35, {16, 35, 37, 38, 60, 72}, 28},
    };
    return k;
}

// A count stored inside the payload. off is measured from the first payload byte, after the
// header, and value is the count itself, not the bytes it stands for: a value of 3 with mul 8 adds
// 24 bytes.
struct Field {
    int off, width;
    uint32_t value;
    int mul = 1; // payload bytes per counted unit
};

// One row of the variable-length table. len must equal fieldBytes plus value times mul for each
// field; group 4 code 131 gives 14 + 4*8 + 3*2 = 52. The random generator relies on this sum when
// it replaces the values.
struct VarCase {
    int group;
    std::vector<int> codes;
    int fieldBytes; // fixed part of the payload
    std::vector<Field> fields;
    int len; // expected payload length with these field values
};

// The fixed part can go on after the last count. For group 0 codes 47 and 96 the count ends at
// byte 229 while the fixed part is 234 bytes, so fieldBytes can't be derived from the field
// offsets.
const std::vector<VarCase>& varCases() {
    static const std::vector<VarCase> k = {
        {0, {33}, 2, {{0, 2, 6}}, 8},
        {0, {36}, 160, {{156, 4, 10}}, 170},
        {0, {40}, 12, {{6, 2, 48}}, 60},
        {0, {44, 74}, 40, {{36, 4, 100}}, 140},
        {0, {47, 96}, 234, {{227, 2, 32}}, 266},
        {0, {97}, 54, {{12, 4, 28}}, 82},
        {0, {128, 129}, 22, {{12, 4, 400}}, 422},
        {0, {136}, 4, {{0, 4, 36}}, 40},
        {1, range(0, 255), 4, {{0, 4, 16}}, 20},
        {4, {11, 14}, 42, {{40, 2, 10}}, 52},
        {4, {19, 26}, 4, {{2, 2, 8}}, 12},
        {4, {72}, 8, {{0, 4, 120}}, 128},
        {4, {80}, 14, {{8, 2, 3, 8}}, 38},
        {4, {131}, 14, {{8, 2, 4, 8}, {10, 2, 3, 2}}, 52},
        {4, {81}, 4, {{2, 2, 5}}, 9},
        {4, cat({range(112, 118), range(132, 136), {138, 140}, range(144, 150)}), 12, {{2, 2, 3, 2}}, 18},
        {4, {128, 129, 130}, 22, {{12, 2, 3, 2}}, 28},
        {4, {160}, 22, {{18, 2, 10}}, 32},
        {5, {0, 1}, 24, {{12, 4, 6}}, 30},
        {6, {4}, 4, {{2, 2, 3, 8}}, 28},
        {6, {11}, 6, {{2, 2, 3, 8}}, 30},
        {7, {1}, 42, {{40, 2, 10}}, 52},
        {7, {16}, 42, {{40, 2, 10}, {38, 2, 3, 2}}, 58},
        {10, {12, 15}, 4, {{2, 2, 6}}, 10},
        {10, {18}, 8, {{6, 2, 2, 8}}, 24},
        {10, {28}, 10, {{6, 2, 2, 8}}, 26},
        {10, {33}, 14, {{8, 2, 2, 8}}, 30},
        {12, range(0, 5), 22, {{12, 4, 100}}, 122},
        {13, {0, 1, 4, 16, 17, 32}, 54, {{42, 4, 20}}, 74},
        {13, {2, 3, 5}, 72, {{60, 4, 20}}, 92},
        {13, {33}, 50, {{28, 2, 6}, {38, 4, 20}}, 76},
        {14, {0}, 22, {{16, 2, 8}}, 30},
        {14, {5}, 2, {{0, 2, 8}}, 10},
        {14, {8}, 8, {{0, 2, 8}, {2, 2, 14}}, 30},
        {38, range(0, 255), 50, {{4, 2, 63}}, 113},
    };
    return k;
}

// Payload of a variable case with the given field values, padded to `len`.
std::vector<uint8_t> varPayload(const VarCase& c, const std::vector<Field>& fields, int len) {
    // The buffer starts at least as large as the fixed part, so the count writes below stay inside
    // it even if len is smaller. The non-zero filler makes a count read from a wrong offset come
    // out as a large number instead of a harmless zero.
    std::vector<uint8_t> p(size_t(std::max(len, c.fieldBytes)), 0xA5);
    for (const Field& f : fields) {
        // A width other than 2 is written as four bytes, so table rows must use 2 or 4. A two-byte
        // field keeps just the low 16 bits of value.
        if (f.width == 2)
            putLE16(p.data() + f.off, uint16_t(f.value));
        else
            putLE32(p.data() + f.off, f.value);
    }
    // Brings the payload to exactly the requested size, whichever of the two sizes was used above.
    p.resize(size_t(len));
    return p;
}

// Lays out group, code, then payload. No total length is stored, which is why a reader has to work
// it out from the header and the count fields.
std::vector<uint8_t> packet(int group, int code, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> b;
    b.reserve(2 + payload.size());
    b.push_back(uint8_t(group));
    b.push_back(uint8_t(code));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Exact-size heap copy, so that the sanitizer sees any read past the end.
struct ExactBuf {
    std::unique_ptr<uint8_t[]> p;
    size_t n;
    // An empty vector still gets one allocated byte so that p holds a real address, while n stays
    // 0 and tells the walker there is nothing to read.
    explicit ExactBuf(const std::vector<uint8_t>& v) : p(new uint8_t[v.size() ? v.size() : 1]), n(v.size()) {
        // The copy is skipped for an empty vector because its data() may be null, which memcpy
        // does not accept even for zero bytes.
        if (n) std::memcpy(p.get(), v.data(), n);
    }
};

// Result of one full walk. Tests keep the ExactBuf in scope for as long as they look at the
// payloads of these views.
struct Walked {
    std::vector<SEvPacketView> packets;
    bool done = false;
};

// next() returns false both at a proper end and at a packet it refuses, so done() is needed to
// tell the two apart. Packets found before a refusal stay in the result.
Walked walk(const ExactBuf& b) {
    Walked w;
    CEvSpanWalker walker(b.p.get(), b.n);
    SEvPacketView v;
    while (walker.next(v)) w.packets.push_back(v);
    w.done = walker.done();
    return w;
}

// A recording store holding exactly these bytes.
struct RawStore {
    CEventStore store{64, 1024};
    // The table, a segment and the recording status are set up before the first write. An empty
    // vector skips the write and leaves a store that is ready for writeEventPacket.
    explicit RawStore(const std::vector<uint8_t>& bytes) {
        store.evTopTable.alloc(8, 8);
        store.addSegment();
        store.curStatus = esRecording;
        // Writes the raw bytes at position 0 without going through writeEventPacket, so truncated
        // or damaged streams can be placed in the store as they are.
        if (!bytes.empty()) store.writeDataEx(0, bytes.data(), uint32_t(bytes.size()));
    }
};

// Collects the headers that must be accepted. The set makes a pair listed twice harmless.
std::set<std::pair<int, int>> listedPairs() {
    std::set<std::pair<int, int>> s;
    for (const auto& c : fixedCases())
        for (int code : c.codes) s.insert({c.group, code});
    for (const auto& c : varCases())
        for (int code : c.codes) s.insert({c.group, code});
    // Groups 17 and 18 are missing from both tables because their length is computed from the
    // code, so the 256 codes of both are added here.
    for (int code = 0; code < 256; ++code) {
        s.insert({17, code});
        s.insert({18, code});
    }
    return s;
}

// Checks three routes to the same length: the span walker, the free function with no payload, and
// the store.
TEST(getPacketLength, fixedPacketsWalkWithTheirFormatLength) {
    for (const auto& c : fixedCases()) {
        for (int code : c.codes) {
            SCOPED_TRACE(testing::Message() << "group " << c.group << " code " << code);
            // The filler also exposes a length that is too short: the leftover bytes would be
            // taken as a header of group 0xEE, or 238, which is not listed, and the walk would not
            // finish.
            auto bytes = packet(c.group, code, std::vector<uint8_t>(size_t(c.len), 0xEE));
            ExactBuf b(bytes);
            Walked w = walk(b);
            ASSERT_TRUE(w.done);
            ASSERT_EQ(w.packets.size(), 1u);
            EXPECT_EQ(int(w.packets[0].len), c.len);
            // Fixed lengths need no payload at all.
            EXPECT_EQ(getPacketLength(uint8_t(c.group), uint8_t(code), nullptr, 0), c.len);

            RawStore rs(bytes);
            // The second argument is the position of the payload. The packet starts at 0 and its
            // header takes two bytes, hence 2.
            EXPECT_EQ(rs.store.getPacketLength({uint8_t(c.group), uint8_t(code)}, 2), c.len);
        }
    }
}

// Walks each listed packet with its table values, then probes how few payload bytes the length
// rule can work with.
TEST(getPacketLength, variablePacketsWalkWithTheirFormula) {
    for (const auto& c : varCases()) {
        for (int code : c.codes) {
            SCOPED_TRACE(testing::Message() << "group " << c.group << " code " << code);
            auto bytes = packet(c.group, code, varPayload(c, c.fields, c.len));
            ExactBuf b(bytes);
            Walked w = walk(b);
            ASSERT_TRUE(w.done);
            ASSERT_EQ(w.packets.size(), 1u);
            EXPECT_EQ(int(w.packets[0].len), c.len);

            RawStore rs(bytes);
            EXPECT_EQ(rs.store.getPacketLength({uint8_t(c.group), uint8_t(code)}, 2), c.len);
            // The fixed part alone is enough to know the length...
            EXPECT_EQ(
                getPacketLength(uint8_t(c.group), uint8_t(code), bytes.data() + 2, size_t(c.fieldBytes)),
                c.len);
            // ...and its count fields must be readable: one byte short is
            // refused, from memory and from the store.
            int need = 0;
            // Finds where the furthest count field ends, which can be before the end of the fixed
            // part. Group 4 code 131 has two-byte counts at 8 and 10, so need is 12 although
            // fieldBytes is 14.
            for (const Field& f : c.fields) need = std::max(need, f.off + f.width);
            EXPECT_EQ(getPacketLength(uint8_t(c.group), uint8_t(code), bytes.data() + 2, size_t(need) - 1),
                      -1);
            // Keeps the two header bytes and need - 1 payload bytes. With need at 12 the store
            // holds 13 bytes, and the last byte of the final count is missing.
            RawStore cut(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 2 + need - 1));
            EXPECT_EQ(cut.store.getPacketLength({uint8_t(c.group), uint8_t(code)}, 2), -1);
        }
    }
}

// The store reads count fields into a buffer of EV_LEN_FIELDS_MAX bytes, so
// no rule may need more, and the deepest one needs exactly that.
TEST(getPacketLength, countFieldsFitTheStoresFieldBuffer) {
    // Tracks the largest requirement over the 65536 headers. The equality after the loop keeps the
    // limit from being larger than needed as well as too small.
    uint32_t deepest = 0;
    for (int group = 0; group < 256; ++group)
        for (int code = 0; code < 256; ++code) {
            const SEvLenRule rule = getPacketLenRule(uint8_t(group), uint8_t(code));
            // Refused headers have no length to compute, so their rule must not influence the
            // maximum.
            if (!rule.valid) continue;
            EXPECT_LE(rule.fieldBytes(), EV_LEN_FIELDS_MAX) << group << "/" << code;
            deepest = std::max(deepest, rule.fieldBytes());
        }
    EXPECT_EQ(deepest, EV_LEN_FIELDS_MAX);
    // Pins the number by hand: the deepest count in the tables sits at offset 227 and is two bytes
    // wide, giving 229. Without this line, a rule and the constant could drift together unnoticed.
    EXPECT_EQ(EV_LEN_FIELDS_MAX, 229u);
}

// In these groups the code byte is the number of points, so a batch holds at most 255 points, or
// 3060 payload bytes, and code 0 is a valid packet with an empty payload.
TEST(getPacketLength, strokeBatchesAreTwelveBytesAPoint) {
    for (int group : {17, 18}) {
        for (int code : {0, 1, 8, 16, 255}) {
            ExactBuf b(packet(group, code, std::vector<uint8_t>(size_t(12 * code), 0)));
            Walked w = walk(b);
            ASSERT_TRUE(w.done) << group << "/" << code;
            EXPECT_EQ(int(w.packets[0].len), 12 * code);
        }
    }
}

TEST(getPacketLength, everyUnlistedHeaderIsRefused) {
    const auto listed = listedPairs();
    // 256 bytes cover the deepest count field, which ends at 229, so a refusal can't be caused by
    // a short buffer. The zero counts also keep the sums far from overflow.
    uint8_t payload[256] = {};
    for (int g = 0; g < 256; ++g) {
        for (int c = 0; c < 256; ++c) {
            bool expectValid = listed.count({g, c}) > 0;
            int32_t len = getPacketLength(uint8_t(g), uint8_t(c), payload, sizeof payload);
            // Compares in both directions: a listed header that is refused fails just like an
            // unlisted one that is accepted. The rule's valid flag must then agree with the
            // computed length.
            ASSERT_EQ(len >= 0, expectValid) << "group " << g << " code " << c;
            ASSERT_EQ(getPacketLenRule(uint8_t(g), uint8_t(c)).valid, expectValid);
        }
    }
}

TEST(getPacketLength, edgeCasesOfTheFormat) {
    // A last batch of no points (every point went in full batches).
    EXPECT_EQ(getPacketLength(EVG_STROKE_LAST, 0, nullptr, 0), 0);
    // Text status with length field 6: 8 bytes in all.
    uint8_t text[2] = {6, 0};
    EXPECT_EQ(getPacketLength(EVG_STATUS, EVS_FONT_TEXT, text, 2), 8);
    // The parameter-block filter takes any code; the value groups do not.
    uint8_t complex[50] = {};
    // The block stays zeroed, so its count adds nothing and the result is the bare 50-byte fixed
    // part whatever the code.
    for (int code : {0, 39, 99, 200, 255})
        EXPECT_EQ(getPacketLength(EVG_FILTER_COMPLEX, uint8_t(code), complex, 50), 50);
    EXPECT_EQ(getPacketLength(EVG_FILTER0, 2, nullptr, 0), -1);
    EXPECT_EQ(getPacketLength(EVG_FILTER2, 0, nullptr, 0), -1);
    // Transform of 3 selected layers with 4 points: 14 + 6 + 32.
    uint8_t tr[14] = {};
    // Offset 8 holds the point count at 8 bytes a point, and offset 10 holds the layer count at 2
    // bytes a layer.
    putLE16(tr + 8, 4);
    putLE16(tr + 10, 3);
    EXPECT_EQ(getPacketLength(EVG_LAYER, 131, tr, 14), 52);
    // Staged paste layer, 10-byte name, empty image: n = 18 + 10.
    uint8_t staged[54] = {};
    putLE32(staged + 12, 18 + 10);
    EXPECT_EQ(getPacketLength(EVG_STATUS, EVS_PASTE_LAYER, staged, 54), 54 + 28);
    // A begin without a target is not a length question.
    EXPECT_EQ(getPacketLength(EVG_STROKE5, EVC_STROKE_NO_TARGET, nullptr, 0), -1);
}

TEST(getPacketLength, lengthsThatWouldWrapAreRefused) {
    uint8_t tone[160] = {};
    // The largest count that still fits: 160 fixed bytes plus INT32_MAX - 160 is exactly
    // INT32_MAX.
    putLE32(tone + 156, uint32_t(INT32_MAX) - 160);
    EXPECT_EQ(getPacketLength(EVG_STATUS, EVS_TONE_OBJ, tone, 160), INT32_MAX);
    // One more byte makes the sum INT32_MAX + 1, which the signed return type can't hold.
    putLE32(tone + 156, uint32_t(INT32_MAX) - 159);
    EXPECT_EQ(getPacketLength(EVG_STATUS, EVS_TONE_OBJ, tone, 160), -1);
    // In 32-bit arithmetic 160 + 0xFFFFFFFF would wrap to 159, a length that looks ordinary, so
    // the sum has to be checked before it is narrowed.
    putLE32(tone + 156, 0xFFFFFFFFu);
    EXPECT_EQ(getPacketLength(EVG_STATUS, EVS_TONE_OBJ, tone, 160), -1);
    // Two terms: a name length plus a 32-bit packed length.
    uint8_t paste[50] = {};
    // The terms are 50 + 65535 + 0xFFFFFFF0. Added in 32 bits they would wrap to 65569 and pass
    // for a real length.
    putLE16(paste + 28, 0xFFFF);
    putLE32(paste + 38, 0xFFFFFFF0u);
    EXPECT_EQ(getPacketLength(EVG_ALPHA, 33, paste, 50), -1);
}

// Offsets of the fields the length rules and the readers depend on, as the
// stream format gives them.
TEST(EventRecords, fieldOffsetsMatchTheStreamFormat) {
    // got comes from the compiler's struct layout and want is typed by hand. The name is carried
    // along because a failed comparison inside a loop would otherwise show just two numbers.
    struct Off {
        const char* name;
        size_t got, want;
    };
    // Several of these offsets are also count positions in the variable table, such as 156 for
    // SEvToneObjHead.n and 227 for SEvFontText2Head.n. This ties the structs that readers use to
    // the offsets the length rules are tested with.
    const Off k[] = {
        {"SEvGradType.slotlen", offsetof(SEvGradType, slotlen), 6},
        {"SEvToneObjHead.n", offsetof(SEvToneObjHead, n), 156},
        {"SEvToneObjHead.name", offsetof(SEvToneObjHead, name), 84},
        {"SEvToneID.zoom", offsetof(SEvToneID, zoom), 10},
        {"SEvPenShapeImgHead.width", offsetof(SEvPenShapeImgHead, width), 20},
        {"SEvPenShapeImgHead.n", offsetof(SEvPenShapeImgHead, n), 36},
        {"SEvPenShapeID.imgSize", offsetof(SEvPenShapeID, imgSize), 16},
        {"SEvTextData.resv2", offsetof(SEvTextData, resv2), 11},
        {"SEvFontText2Head.charSet", offsetof(SEvFontText2Head, charSet), 127},
        {"SEvFontText2Head.fontParam", offsetof(SEvFontText2Head, fontParam), 131},
        {"SEvFontText2Head.fontParam2", offsetof(SEvFontText2Head, fontParam2), 191},
        {"SEvFontText2Head.x", offsetof(SEvFontText2Head, x), 211},
        {"SEvFontText2Head.flags", offsetof(SEvFontText2Head, flags), 219},
        {"SEvFontText2Head.n", offsetof(SEvFontText2Head, n), 227},
        {"SEvPen5StrokeParam.smooth", offsetof(SEvPen5StrokeParam, smooth), 14},
        {"SEvPasteLayerHead.n", offsetof(SEvPasteLayerHead, n), 12},
        {"SEvPasteLayerHead.imageBytes", offsetof(SEvPasteLayerHead, imageBytes), 18},
        {"SEvPasteLayerHead.layerWidth", offsetof(SEvPasteLayerHead, layerWidth), 22},
        {"SEvPasteLayerHead.origin", offsetof(SEvPasteLayerHead, origin), 30},
        {"SEvPasteLayerHead.viewPos", offsetof(SEvPasteLayerHead, viewPos), 38},
        {"SEvLayerAttrEx.ditherRand", offsetof(SEvLayerAttrEx, ditherRand), 8},
        {"SEvLayerAttrEx.resv0", offsetof(SEvLayerAttrEx, resv0), 12},
        {"SEvImageHead.n", offsetof(SEvImageHead, n), 12},
        {"SEvImageHead.imageBytes", offsetof(SEvImageHead, imageBytes), 18},
        {"SEvCreatePaperEx.canvasColor", offsetof(SEvCreatePaperEx, canvasColor), 20},
        {"SEvCreatePaperEx.verRuler", offsetof(SEvCreatePaperEx, verRuler), 22},
        {"SEvCropEx.rect", offsetof(SEvCropEx, rect), 4},
        {"SEvLayerCreate.flags", offsetof(SEvLayerCreate, flags), 12},
        {"SEvLayerCreateEx.mode", offsetof(SEvLayerCreateEx, mode), 18},
        {"SEvLayerCreateEx.color", offsetof(SEvLayerCreateEx, color), 22},
        {"SEvLayerCreateEx.count", offsetof(SEvLayerCreateEx, count), 38},
        {"SEvLayerCreateEx.nameLen", offsetof(SEvLayerCreateEx, nameLen), 40},
        {"SEvObjName.len", offsetof(SEvObjName, len), 2},
        {"SEvFreeTransform.count", offsetof(SEvFreeTransform, count), 8},
        {"SEvFreeTransformOld.option", offsetof(SEvFreeTransformOld, option), 32},
        {"SEvLayersTransform.listLen", offsetof(SEvLayersTransform, listLen), 10},
        {"SEvDrawText.box", offsetof(SEvDrawText, box), 8},
        {"SEvMoveText.dx", offsetof(SEvMoveText, dx), 2},
        {"SEvLayersVisible.count", offsetof(SEvLayersVisible, count), 2},
        {"SEvLayersCmd.data", offsetof(SEvLayersCmd, data), 4},
        {"SEvLayersMove.count", offsetof(SEvLayersMove, count), 12},
        {"SEvLayersMove.option", offsetof(SEvLayersMove, option), 14},
        {"SEvLayerProperties.customSheetColor", offsetof(SEvLayerProperties, customSheetColor), 10},
        {"SEvLayerProperties.x", offsetof(SEvLayerProperties, x), 14},
        {"SEvLayerProperties.nameLen", offsetof(SEvLayerProperties, nameLen), 18},
        {"SEvGroupIn.n", offsetof(SEvGroupIn, n), 12},
        {"SEvGroupMovePos.packed", offsetof(SEvGroupMovePos, packed), 16},
        {"SEvFillCmd.p1", offsetof(SEvFillCmd, p1), 14},
        {"SEvFillPoly.count", offsetof(SEvFillPoly, count), 2},
        {"SEvFloodFill.source", offsetof(SEvFloodFill, source), 10},
        {"SEvSelectDraw.p0", offsetof(SEvSelectDraw, p0), 6},
        {"SEvSelectPolyOld.count", offsetof(SEvSelectPolyOld, count), 6},
        {"SEvSelectPoly.option", offsetof(SEvSelectPoly, option), 8},
        {"SEvAlphaHead.kind", offsetof(SEvAlphaHead, kind), 20},
        {"SEvAlphaHead.box", offsetof(SEvAlphaHead, box), 26},
        {"SEvAlphaHead.n", offsetof(SEvAlphaHead, n), 42},
        {"SEvAlphaHeadEx.kind", offsetof(SEvAlphaHeadEx, kind), 36},
        {"SEvAlphaHeadEx.box", offsetof(SEvAlphaHeadEx, box), 44},
        {"SEvAlphaHeadEx.n", offsetof(SEvAlphaHeadEx, n), 60},
        {"SEvAlphaPaste.nameLen", offsetof(SEvAlphaPaste, nameLen), 28},
        {"SEvAlphaPaste.n", offsetof(SEvAlphaPaste, n), 38},
        {"SEvRulerCreate.titleLen", offsetof(SEvRulerCreate, titleLen), 16},
        {"SEvRulerCmd.value", offsetof(SEvRulerCmd, value), 5},
        {"SEvRulerPaste.recordLen", offsetof(SEvRulerPaste, recordLen), 2},
        {"SEvRulerPersFloor.resv", offsetof(SEvRulerPersFloor, resv), 34},
        {"SEvRulerPersOpt.resv", offsetof(SEvRulerPersOpt, resv), 35},
        {"SEvRulerMoveCircle.pt", offsetof(SEvRulerMoveCircle, pt), 2},
        {"SEvFilterComplex.allLen", offsetof(SEvFilterComplex, allLen), 4},
        {"SEvFilterComplex.data", offsetof(SEvFilterComplex, data), 18},
    };
    // EXPECT instead of ASSERT lets one run report all the fields that moved, which helps when one
    // inserted member shifts those after it.
    for (const Off& o : k) EXPECT_EQ(o.got, o.want) << o.name;
}

// A named layer create, written through the store and compared with the
// bytes laid out by hand from the stream format.
TEST(EventRecords, namedLayerCreateMatchesHandLaidBytes) {
    // Zeroing the record matters because the whole struct is written out, and the fields not set
    // below are compared with runs of zeros.
    SEvLayerCreateEx rec = {};
    rec.idx = 3;
    rec.width = 640;
    rec.height = 480;
    rec.mode = 2;
    rec.opacity = 200;
    rec.flags = 1;
    rec.color = 0x11223344;
    rec.nameLen = 6;
    // Two characters and a terminator, two bytes apiece with the low byte first. nameLen above
    // counts bytes, hence 6 and not 3.
    const uint8_t name[6] = {'a', 0, 'b', 0, 0, 0};

    RawStore rs({});
    ASSERT_TRUE(rs.store.writeEventPacket(EVG_LAYER, 14, &rec, sizeof rec, name, sizeof name));

    // Header 4, 14, then idx, width and height in little-endian order: 640 is 0x0280 and becomes
    // 0x80, 2, while 480 is 0x01E0 and becomes 0xE0, 1.
    std::vector<uint8_t> want = {4, 14, 3, 0, 0x80, 2, 0, 0, 0xE0, 1, 0, 0};
    // Payload bytes 10 to 17, which brings the next byte to offset 18, where mode is expected.
    want.insert(want.end(), 8, 0);
    want.insert(want.end(), {2, 200, 1, 0, 0x44, 0x33, 0x22, 0x11});
    // Payload bytes 26 to 39, including the zero count at offset 38, so that nameLen lands at
    // offset 40.
    want.insert(want.end(), 14, 0);
    want.insert(want.end(), {6, 0, 'a', 0, 'b', 0, 0, 0});
    // The total is 50 bytes: 2 for the header, 42 for the record and 6 for the name. Checking it
    // first keeps the read below within what was written.
    ASSERT_EQ(rs.store.curLength, want.size());
    std::vector<uint8_t> got(want.size());
    ASSERT_EQ(rs.store.readData(0, got.data(), uint32_t(got.size())), got.size());
    EXPECT_EQ(got, want);

    ExactBuf b(got);
    Walked w = walk(b);
    ASSERT_TRUE(w.done);
    EXPECT_EQ(w.packets[0].len, 48u);
    SEvLayerCreateEx back;
    // Copies the 42-byte record out of the stream instead of casting the pointer, since a payload
    // can start at an address that is not aligned for the struct. The name after it is left
    // behind.
    std::memcpy(&back, w.packets[0].payload, sizeof back);
    // Copies: gtest binds references, and packed fields may be misaligned.
    EXPECT_EQ(uint32_t(back.width), 640u);
    EXPECT_EQ(uint32_t(back.color), 0x11223344u);
    EXPECT_EQ(int(back.nameLen), 6);
}

TEST(evReadStrokePoints, copiesExactlyTheCountedPoints) {
    SEvStrokePoint pts[3] = {{1.5f, 2.5f, 0.25f}, {3, 4, 1}, {5, 6, 0}};
    SEvStrokePoint out[3] = {};
    const auto* raw = reinterpret_cast<const uint8_t*>(pts);
    // Three points of three floats take 36 bytes, so the byte length and the count agree.
    ASSERT_TRUE(evReadStrokePoints(raw, 36, 3, out));
    EXPECT_EQ(std::memcmp(out, pts, sizeof pts), 0);
    // Two points need 24 bytes. The surplus is refused, not ignored, because the length must match
    // the count exactly.
    EXPECT_FALSE(evReadStrokePoints(raw, 36, 2, out));
    EXPECT_TRUE(evReadStrokePoints(raw, 0, 0, out));
}

// --- Random streams ---------------------------------------------------------

struct Gen {
    std::mt19937 rng;
    // A fixed seed makes a failing round repeatable with the same standard library. Another
    // library may map the engine's output to ranges differently and give other streams.
    explicit Gen(uint32_t seed) : rng(seed) {}
    // Returns 0 to n - 1. n must be at least 1, because 0 would wrap the upper bound to the
    // largest 32-bit value.
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); }

    // One valid packet from the cases above; returns its payload length.
    int packetInto(std::vector<uint8_t>& out) {
        const auto& fc = fixedCases();
        const auto& vc = varCases();
        // One slot per table row plus a last one for stroke batches. Rows are equally likely
        // however many codes they hold.
        uint32_t pick = below(uint32_t(fc.size() + vc.size() + 1));
        if (pick < fc.size()) {
            const FixedCase& c = fc[pick];
            int code = c.codes[below(uint32_t(c.codes.size()))];
            auto p = packet(c.group, code, std::vector<uint8_t>(size_t(c.len), uint8_t(below(256))));
            out.insert(out.end(), p.begin(), p.end());
            return c.len;
        }
        if (pick == fc.size() + vc.size()) {
            int group = below(2) ? 17 : 18;
            // Gives 0 to 16 points, so empty batches turn up in the middle of streams too.
            int code = int(below(17));
            auto p = packet(group, code, std::vector<uint8_t>(size_t(12 * code), 0x3F));
            out.insert(out.end(), p.begin(), p.end());
            return 12 * code;
        }
        const VarCase& c = vc[pick - fc.size()];
        int code = c.codes[below(uint32_t(c.codes.size()))];
        // Random counts, the length recomputed from the cases' factors.
        std::vector<Field> fields = c.fields;
        // Starts from the listed length and applies the change in each count. For group 4 code
        // 131, counts going from 4 and 3 to 1 and 5 give 52 - 3*8 + 2*2 = 32, the same as 14 + 8 +
        // 10.
        int len = c.len;
        for (Field& f : fields) {
            uint32_t v = below(40);
            // The casts to int are needed because the new count may be smaller than the listed
            // one, and an unsigned difference would wrap.
            len += (int(v) - int(f.value)) * f.mul;
            f.value = v;
        }
        auto p = packet(c.group, code, varPayload(c, fields, len));
        out.insert(out.end(), p.begin(), p.end());
        return len;
    }
};

// Joins 1 to 30 packets and checks that the boundaries are found again. A single wrong length
// would make the next header be read from the wrong place.
TEST(CEvSpanWalker, randomValidStreamsWalkToTheirEnd) {
    Gen gen(20240611);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes;
        std::vector<int> lens;
        int n = 1 + int(gen.below(30));
        for (int i = 0; i < n; ++i) lens.push_back(gen.packetInto(bytes));
        ExactBuf b(bytes);
        Walked w = walk(b);
        ASSERT_TRUE(w.done) << "round " << round;
        // Must hold before the loop below, which indexes the walked packets by the expected count.
        ASSERT_EQ(w.packets.size(), lens.size());
        for (size_t i = 0; i < lens.size(); ++i) ASSERT_EQ(int(w.packets[i].len), lens[i]);

        RawStore rs(bytes);
        // Repeats the walk by hand over the store: read a header, ask for the length at pos + 2,
        // then step over both. pos has to land exactly on the end of the written data.
        uint32_t pos = 0;
        for (int len : lens) {
            SEventHdr hdr;
            ASSERT_TRUE(rs.store.readHeader(pos, hdr));
            ASSERT_EQ(rs.store.getPacketLength(hdr, pos + 2), len);
            pos += 2 + uint32_t(len);
        }
        EXPECT_EQ(pos, rs.store.curLength);
    }
}

TEST(CEvSpanWalker, damagedStreamsAreRefusedWithoutReadingPastTheEnd) {
    Gen gen(7);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes;
        std::vector<size_t> ends;
        int n = 1 + int(gen.below(12));
        for (int i = 0; i < n; ++i) {
            gen.packetInto(bytes);
            ends.push_back(bytes.size());
        }
        // Cut inside the last packet: the stream must be refused.
        size_t lastStart = ends.size() > 1 ? ends[ends.size() - 2] : 0;
        // Leaves between 1 byte and the whole of the last packet. If it starts at 20 in a 36-byte
        // stream, cut is 21 to 36. A cut at 20 would end on a packet boundary and still be a valid
        // stream, so it is excluded.
        size_t cut = lastStart + 1 + gen.below(uint32_t(bytes.size() - lastStart));
        // When cut equals the full size nothing was removed and the stream is valid, so the
        // refusal check does not apply.
        if (cut < bytes.size()) {
            std::vector<uint8_t> shortBytes(bytes.begin(), bytes.begin() + long(cut));
            ExactBuf b(shortBytes);
            Walked w = walk(b);
            EXPECT_FALSE(w.done) << "round " << round << " cut " << cut;
            // The packets before the damaged one are still delivered, and the cut one is not.
            EXPECT_EQ(w.packets.size(), ends.size() - 1);
        }
        // Flipped bytes: whatever the walk makes of them, every packet it
        // returns lies inside the stream.
        std::vector<uint8_t> flipped = bytes;
        // The XOR value is 1 to 255, so a flip changes the byte it hits. Two flips may still land
        // on the same byte.
        for (int k = 0; k < 4; ++k)
            flipped[gen.below(uint32_t(flipped.size()))] ^= uint8_t(1 + gen.below(255));
        ExactBuf b(flipped);
        Walked w = walk(b);
        // The sum is done in size_t so that a huge length does not wrap in 32 bits and appear to
        // lie inside the stream.
        for (const auto& v : w.packets) ASSERT_LE(size_t(v.pos) + 2 + v.len, flipped.size());

        RawStore rs(flipped);
        uint32_t pos = 0;
        // Ends on damaged input because a step moves pos forward by at least the two header bytes,
        // and a missing header or a bad length breaks out.
        for (;;) {
            SEventHdr hdr;
            if (!rs.store.readHeader(pos, hdr)) break;
            int32_t len = rs.store.getPacketLength(hdr, pos + 2);
            // The negative test comes first, since -1 cast to unsigned would become 4294967295.
            // The 64-bit sum keeps a large length from wrapping past the end check, so pos stays
            // within the written data.
            if (len < 0 || uint64_t(pos) + 2 + uint32_t(len) > rs.store.curLength) break;
            pos += 2 + uint32_t(len);
        }
        EXPECT_LE(pos, rs.store.curLength);
        // The status walk of undo copes with the same damage.
        rs.store.clearStatusFlags(0, rs.store.curLength);
    }
}

} // namespace
