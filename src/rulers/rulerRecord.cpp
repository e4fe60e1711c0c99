/*
 * Turns rulers into fixed-size byte records and back, and wraps those records as stream chunks or
 * as paste data. Writing goes through rulerToRecord, which picks the converter by type and uses
 * the newest layout; reading checks the record's length against its type and version before
 * rulerFromRecord builds the ruler. Title, type and display state travel outside the record and
 * are set on the finished ruler. A list is written as its ruler chunks followed by a closing
 * record with the count and active index, and it has to be read in that order. Failures are
 * reported as RULER_ codes.
 */
#include "rulers/rulerRecord.h"

#include <cstdio>
#include <exception>
#include <new>

#include "platform/Bytes.h"
#include "platform/Stream.h"
#include "platform/TextConv.h"
#include "platform/UiServices.h"
#include "platform/blockFile.h"
#include "rulers/CircleRuler.h"
#include "rulers/ParallelRuler.h"
#include "rulers/Perspective.h"
#include "rulers/RadiantRuler.h"
#include "rulers/rulerMngr.h"

namespace {

constexpr uint32_t kTagQRLR = blockTag("QRLR");
constexpr uint32_t kTagQRLI = blockTag("QRLI");
// Vanishing-point entries of the two perspective layouts.
constexpr size_t kPersEntryV1 = 40, kPersEntryV2 = 48;

void warnRuler(int32_t code) {
    char line[256];
    std::snprintf(line, sizeof line, "%s読み込み中にエラーが検出されました (err=%d)", "定規", code);
    showWarning(line);
}

// ---- record layouts ----

void putPos(ByteWriter& w, const sFPos& p) {
    w.f32(p.x);
    w.f32(p.y);
}

sFPos getPos(ByteReader& r) {
    const float x = r.f32();
    return {x, r.f32()};
}

// A stored flag: its low byte.
bool getFlag(ByteReader& r) {
    // A stored 0x0100 therefore reads as false. The visible word in the chunk header is tested
    // with all its 16 bits instead.
    return (r.u16() & 0xFF) != 0;
}

// A perspective line whose three handles sit on its stored position.
void placeLine(SPersLineData& l, const sFPos& p) {
    // A record stores one position per line, so the three handles start together;
    // perspectiveToRecord writes back only movePoint.
    l.movePoint.pos = l.rotPoint1.pos = l.rotPoint2.pos = p;
}

// The two perspective layouts differ only in their eye level's visibility,
// the entries' visibility and a few reserved words: one reader serves both.
int32_t fillPerspective(TPerspectiveData& ruler, int32_t rulerType, const uint8_t* data, size_t size,
                        bool v2) {
    const int32_t n = vanishingPointCount(rulerType);
    // Leaves before anything in the ruler is touched when the type has no vanishing points.
    if (n == 0) return RULER_PERS_TYPE;
    ByteReader r(data, size);
    SPersLineData& eye = ruler.eyeLevel();
    placeLine(eye, getPos(r));
    eye.angle = r.f32();
    eye.color = r.u32();
    // The older layout does not say; an eye level is shown unless told not to.
    eye.visible = v2 ? getFlag(r) : true;
    // The four reserved bytes that perspectiveToRecord writes as zeros after the eye level.
    if (v2) r.skip(4);
    TArrayVanishingPoint& vps = ruler.vanishingPoints();
    if (vps.size() != size_t(n)) vps.resize(size_t(n));
    const size_t entry = v2 ? kPersEntryV2 : kPersEntryV1;
    const size_t first = r.pos();
    for (int32_t i = 0; i < n; ++i) {
        // Seeks to each entry instead of reading on, which steps over the reserved tail of the
        // newer layout. An entry has three positions (24 bytes) and four 32-bit fields (16),
        // making 40; two flags and four reserved bytes bring the newer one to 48.
        r.seek(first + size_t(i) * entry);
        SVanishingPoint& v = vps[size_t(i)];
        v.vanishingPoint.pos = getPos(r);
        placeLine(v.persLine1, getPos(r));
        placeLine(v.persLine2, getPos(r));
        v.persLine1.angle = r.f32();
        v.persLine2.angle = r.f32();
        v.persLine1.color = r.u32();
        v.persLine2.color = r.u32();
        v.persLine1.visible = v2 ? getFlag(r) : true;
        v.persLine2.visible = v2 ? getFlag(r) : true;
    }
    // Three entries are stored however many the type uses, so the grid starts after the third. In
    // the newer layout the eye level takes 22 bytes, which puts the grid at 22 + 3 * 48 = 166.
    r.seek(first + 3 * entry);
    SPersGridData& g = ruler.gridPoint();
    // This order is part of the format and must match the list in perspectiveToRecord.
    for (SControlPoint* p : {&g.floorPoint1, &g.floorPoint2, &g.floorPoint3, &g.floorPoint4, &g.heightPoint1,
                             &g.heightPoint2, &g.widthPoint})
        p->pos = getPos(r);
    g.floorColor = r.u32();
    g.wall1Color = r.u32();
    g.wall2Color = r.u32();
    g.floorVisible = getFlag(r);
    g.wall1Visible = getFlag(r);
    g.wall2Visible = getFlag(r);
    g.screenDistance = r.f32();
    // The reader is checked once, after the fields were assigned, so a failed call leaves the
    // ruler partly changed and without its view data set up.
    if (!r.ok()) return RULER_EXCEPTION;
    ruler.initTmpViewData(rulerType);
    return RULER_OK;
}

// Copies as many bytes as were written, without comparing with N: the fields put into w must not
// add up to more than the record. If they add up to less, the rest of out keeps its old content,
// which is why rulerToRecord starts from zeroed arrays.
template <size_t N> void take(const ByteWriter& w, std::array<uint8_t, N>& out) {
    std::copy(w.data().begin(), w.data().end(), out.begin());
}

bool writeAll(TStream& s, const ByteWriter& w) {
    return s.WriteBuffer(w.data().data(), int64_t(w.size()));
}

// The record a chunk of this type and version must carry; 0 for a type of
// no kind.
uint16_t recordSizeOf(uint32_t type, uint16_t version) {
    switch (type) {
    case typeRulerPersOne:
    case typeRulerPersTwo:
    case typeRulerPersThree:
        // Only version 1 selects the old layout; any other number, 0 included, counts as the newer
        // one.
        return version == 1 ? PERS_RECORD_V1_SIZE : PERS_RECORD_SIZE;
    case typeRulerParallel:
        return version == 1 ? PARALLEL_RECORD_V1_SIZE : PARALLEL_RECORD_SIZE;
    case typeRulerRadiation:
        return RADIANT_RECORD_SIZE;
    case typeRulerCircle:
        return CIRCLE_RECORD_SIZE;
    default:
        return 0;
    }
}

uint16_t newestVersionOf(uint32_t type) {
    // Depends on the order of the TRulerType values: the kinds with two layouts must not come
    // after typeRulerParallel. A new kind placed among them would be given version 2.
    return type <= typeRulerParallel ? 2 : 1;
}

// A ruler of the chunk's type filled from its record (already read whole).
int32_t rulerFromRecord(uint32_t type, uint16_t version, const std::vector<uint8_t>& rec,
                        std::unique_ptr<TRulerData>& out) {
    // Expects a known type and a record of exactly recordSizeOf bytes. The radiant and circle
    // cases copy rec into fixed arrays without a length check, and every type not named ends up in
    // the circle case.
    switch (type) {
    case typeRulerPersOne:
    case typeRulerPersTwo:
    case typeRulerPersThree: {
        auto p = std::make_unique<TPerspectiveData>(false);
        const int32_t r = fillPerspective(*p, int32_t(type), rec.data(), rec.size(), version != 1);
        // Handed over even when the conversion failed, so callers must look at the result before
        // using out.
        out = std::move(p);
        return r;
    }
    case typeRulerParallel: {
        auto p = std::make_unique<TParallelData>(false);
        // No version is passed on: the record's length tells the two parallel layouts apart.
        const int32_t r = recordToParallel(*p, rec.data(), uint16_t(rec.size()));
        out = std::move(p);
        return r;
    }
    case typeRulerRadiation: {
        auto p = std::make_unique<TRadiantData>(sRect{0, 0, 0, 0}, false);
        TRadiantRecord a;
        std::copy(rec.begin(), rec.end(), a.begin());
        const int32_t r = recordToRadiant(*p, a);
        out = std::move(p);
        return r;
    }
    default: {
        auto p = std::make_unique<TCircleRulerData>(sRect{0, 0, 0, 0}, false);
        TCircleRecord a;
        std::copy(rec.begin(), rec.end(), a.begin());
        const int32_t r = recordToCircle(*p, a);
        out = std::move(p);
        return r;
    }
    }
}

// Starts after the chunk's tag and size, which the caller has already consumed. size covers the
// header and the title but not the record, whose length is a header field of its own.
int32_t readRulerChunkBody(TStream& s, TRulerMngr* rulers, uint32_t size, const sRect& canvas,
                           IBlockProgress* progress, int64_t* chunkEnd) {
    uint8_t h[RULER_CHUNK_HEADER_SIZE];
    if (!s.ReadBuffer(h, sizeof h)) return RULER_SHORT_READ;
    const uint32_t type = getLE32(h + 4);
    const Byte dens = h[8];
    const bool visible = getLE16(h + 10) != 0;
    const uint16_t version = getLE16(h + 14);
    const uint16_t recordLength = getLE16(h + 16);
    const bool counted = size > RULER_CHUNK_HEADER_SIZE;
    // Worked out before anything can fail on the title or record, so that the caller knows where
    // the chunk ends even when this read gives up. With a 6-byte title and a 14-byte record the
    // end lies 20 bytes after the header.
    if (chunkEnd && counted)
        *chunkEnd = s.Position() + int64_t(size - RULER_CHUNK_HEADER_SIZE) + recordLength;
    // The title area is never empty: it holds at least the zero character.
    if (!counted) return RULER_NO_MEMORY;
    std::string title;
    if (const int32_t r = readWideString(s, size - RULER_CHUNK_HEADER_SIZE, title))
        return r == BLK_NO_MEMORY ? int32_t(RULER_NO_MEMORY) : int32_t(RULER_SHORT_READ);
    // Tested only after the title, so without a list the stream is left at the start of the
    // record.
    if (!rulers) return RULER_NO_MANAGER;

    auto skipRecord = [&]() {
        // Checked before seeking, as a stream may accept a position beyond its end and the damage
        // would show only at the next read.
        if (int64_t(recordLength) > s.Remaining()) return false;
        const int64_t to = s.Position() + recordLength;
        return s.Seek(to, soBeginning) == to;
    };
    std::unique_ptr<TRulerData> ruler;
    const bool known = type >= typeRulerPersOne && type <= typeRulerCircle;
    // A layout newer than this code cannot be read, but the ruler is not dropped: after a warning
    // its record is skipped and a default ruler over the canvas takes its place, still receiving
    // the stored title, type and visibility below.
    if (known && version > newestVersionOf(type)) {
        warnRuler(RULER_TOO_NEW);
        if (!skipRecord()) return RULER_SEEK_FAILED;
        ruler = makeRulerOfKind(TRulerType(type), canvas, false);
        if (!ruler) return RULER_CREATE;
    } else {
        if (progress) {
            char line[1024];
            std::snprintf(line, sizeof line, kLoadingItemText, title.c_str());
            progress->setMsg2(line);
        }
        if (!known) {
            warnRuler(RULER_PERS_TYPE);
            // An unknown kind counts as read, so loading goes on with the next chunk. No ruler is
            // added, though, so a stored count that includes it will make readRulerActiveIndex
            // answer RULER_COUNT.
            return skipRecord() ? int32_t(RULER_OK) : int32_t(RULER_SEEK_FAILED);
        }
        const uint16_t want = recordSizeOf(type, version);
        // Any other length is refused, longer ones too, because the converters rely on the exact
        // size.
        if (recordLength != want) return RULER_SHORT_READ;
        std::vector<uint8_t> rec(want);
        if (!s.ReadBuffer(rec.data(), want)) return RULER_SHORT_READ;
        if (const int32_t r = rulerFromRecord(type, version, rec, ruler)) return r;
    }
    ruler->setTitle(title);
    ruler->setRulerType(TRulerType(type & 0xFF));
    ruler->setDens(dens);
    ruler->setVisible(visible);
    // insertData at the end keeps the title just set and leaves the active index alone; addData
    // would replace both. It also renumbers only the new ruler.
    if (rulers->insertData(rulers->totalNum(), ruler) < 0) return RULER_APPEND;
    if (progress) progress->stepIt();
    return RULER_OK;
}

} // namespace

// ---- converters ----

int32_t perspectiveToRecord(const TRulerData& ruler, TPersRecord& record) {
    // The type value alone is not relied on: a ruler of another class gives a null pointer here
    // and an error code instead of a bad cast.
    const auto* p = dynamic_cast<const TPerspectiveData*>(&ruler);
    if (!p) return RULER_EXCEPTION;
    ByteWriter w;
    const SPersLineData& eye = p->eyeLevel();
    putPos(w, eye.movePoint.pos);
    w.f32(eye.angle);
    w.u32(eye.color);
    w.u16(eye.visible ? 1 : 0);
    w.zeros(4);
    const TArrayVanishingPoint& vps = p->vanishingPoints();
    for (size_t i = 0; i < 3; ++i) {
        // One- and two-point rulers still fill all three slots, with zeros for the missing ones,
        // so the grid data keeps its fixed offset.
        if (i >= vps.size()) {
            w.zeros(kPersEntryV2);
            continue;
        }
        const SVanishingPoint& v = vps[i];
        putPos(w, v.vanishingPoint.pos);
        putPos(w, v.persLine1.movePoint.pos);
        putPos(w, v.persLine2.movePoint.pos);
        w.f32(v.persLine1.angle);
        w.f32(v.persLine2.angle);
        w.u32(v.persLine1.color);
        w.u32(v.persLine2.color);
        w.u16(v.persLine1.visible ? 1 : 0);
        w.u16(v.persLine2.visible ? 1 : 0);
        w.zeros(4);
    }
    const SPersGridData& g = p->gridPoint();
    for (const SControlPoint* c : {&g.floorPoint1, &g.floorPoint2, &g.floorPoint3, &g.floorPoint4,
                                   &g.heightPoint1, &g.heightPoint2, &g.widthPoint})
        putPos(w, c->pos);
    w.u32(g.floorColor);
    w.u32(g.wall1Color);
    w.u32(g.wall2Color);
    w.u16(g.floorVisible ? 1 : 0);
    w.u16(g.wall1Visible ? 1 : 0);
    w.u16(g.wall2Visible ? 1 : 0);
    w.f32(g.screenDistance);
    w.zeros(4);
    // The fields above come to 248 bytes: 22 for the eye level, 144 for the entries, 56 for the
    // grid points and 26 for colours, flags, distance and reserve. Adding one means changing the
    // record size and fillPerspective with it.
    take(w, record);
    return RULER_OK;
}

int32_t parallelToRecord(const TRulerData& ruler, TParallelRecord& record) {
    const auto* p = dynamic_cast<const TParallelData*>(&ruler);
    if (!p) return RULER_EXCEPTION;
    const SParallelData& d = p->rulerData();
    ByteWriter w;
    w.f32(d.angle);
    w.u32(d.color);
    w.u16(d.space);
    w.u16(d.snapWay);
    w.u16(0);
    take(w, record);
    return RULER_OK;
}

int32_t radiantToRecord(const TRulerData& ruler, TRadiantRecord& record) {
    const auto* p = dynamic_cast<const TRadiantData*>(&ruler);
    if (!p) return RULER_EXCEPTION;
    const SRadiantData& d = p->rulerData();
    ByteWriter w;
    putPos(w, d.pos);
    w.u32(d.color);
    w.u16(d.space);
    take(w, record);
    return RULER_OK;
}

int32_t circleToRecord(const TRulerData& ruler, TCircleRecord& record) {
    const auto* p = dynamic_cast<const TCircleRulerData*>(&ruler);
    if (!p) return RULER_EXCEPTION;
    const SCircleRulerData& d = p->rulerData();
    ByteWriter w;
    w.f32(d.radius.x);
    w.f32(d.radius.y);
    w.f32(d.angle);
    for (const SControlPoint* c : {&d.ctrlCenter, &d.ctrlTop, &d.ctrlBottom, &d.ctrlRight, &d.ctrlLeft})
        putPos(w, c->pos);
    w.u32(d.color);
    w.zeros(4);
    take(w, record);
    return RULER_OK;
}

int32_t rulerToRecord(const TRulerData& ruler, std::vector<uint8_t>& record, uint16_t& version) {
    const TRulerType type = ruler.rulerType();
    if (!isKnownRulerType(type)) return RULER_CREATE;
    version = newestVersionOf(type);
    // Generic because each record is an array type of its own size. Whatever code a converter
    // gives, the caller sees RULER_CREATE, and record is assigned only on success.
    auto out = [&](const auto& rec, int32_t r) {
        if (r) return int32_t(RULER_CREATE);
        record.assign(rec.begin(), rec.end());
        return int32_t(RULER_OK);
    };
    if (isPerspectiveRulerType(type)) {
        TPersRecord rec{};
        return out(rec, perspectiveToRecord(ruler, rec));
    }
    if (type == typeRulerParallel) {
        TParallelRecord rec{};
        return out(rec, parallelToRecord(ruler, rec));
    }
    if (type == typeRulerRadiation) {
        TRadiantRecord rec{};
        return out(rec, radiantToRecord(ruler, rec));
    }
    TCircleRecord rec{};
    return out(rec, circleToRecord(ruler, rec));
}

int32_t recordToPerspective(TPerspectiveData& ruler, int32_t rulerType, const TPersRecord& record) {
    return fillPerspective(ruler, rulerType, record.data(), record.size(), true);
}

int32_t recordToPerspectiveV1(TPerspectiveData& ruler, int32_t rulerType,
                              const std::array<uint8_t, PERS_RECORD_V1_SIZE>& record) {
    return fillPerspective(ruler, rulerType, record.data(), record.size(), false);
}

int32_t recordToParallel(TParallelData& ruler, const uint8_t* record, uint16_t length) {
    // Guards callers that pass a raw pointer: the length is both the read limit and the choice of
    // layout.
    if (length != PARALLEL_RECORD_SIZE && length != PARALLEL_RECORD_V1_SIZE) return RULER_SHORT_READ;
    ByteReader r(record, length);
    ruler.setAngle(r.f32(), true);
    ruler.setColor(r.u32(), true);
    ruler.setSpace(r.u16(), true);
    TParallelRulerSnapWay way = proWay1;
    if (length == PARALLEL_RECORD_SIZE) {
        // A way this program does not know offers the single direction.
        const uint8_t stored = uint8_t(r.u16() & 0xFF);
        // The older layout has no such field and keeps proWay1. Only the low byte counts, so a
        // stored 0x0102 is taken as 2.
        if (stored <= proWay3) way = TParallelRulerSnapWay(stored);
    }
    ruler.setSnapWay(way, true);
    ruler.copyDataTmpToOrg();
    return RULER_OK;
}

int32_t recordToRadiant(TRadiantData& ruler, const TRadiantRecord& record) {
    ByteReader r(record.data(), record.size());
    SRadiantData d;
    d.pos = getPos(r);
    d.color = r.u32();
    d.space = r.u16();
    // The values are gathered in a local structure first and handed to the ruler in one call.
    ruler.copyData(d);
    return RULER_OK;
}

int32_t recordToCircle(TCircleRulerData& ruler, const TCircleRecord& record) {
    ByteReader r(record.data(), record.size());
    SCircleRulerData d;
    d.radius.x = r.f32();
    d.radius.y = r.f32();
    d.angle = r.f32();
    // The same order as in circleToRecord. The four reserved bytes at the record's end are left
    // unread.
    for (SControlPoint* c : {&d.ctrlCenter, &d.ctrlTop, &d.ctrlBottom, &d.ctrlRight, &d.ctrlLeft})
        c->pos = getPos(r);
    d.color = r.u32();
    ruler.copyData(d);
    return RULER_OK;
}

// ---- chunks ----

int32_t readRulerChunk(TStream& s, TRulerMngr* rulers, uint32_t size, const sRect& canvas,
                       IBlockProgress* progress, int64_t* chunkEnd) {
    // Stays -1 when the header could not be read or the size leaves no room for a title; the
    // caller then has no position to continue from.
    if (chunkEnd) *chunkEnd = -1;
    try {
        return readRulerChunkBody(s, rulers, size, canvas, progress, chunkEnd);
    } catch (const std::bad_alloc&) {
        // Must stand before the general handler, since bad_alloc derives from std::exception and
        // would otherwise be reported as RULER_EXCEPTION.
        return RULER_CREATE;
    } catch (const std::exception&) {
        return RULER_EXCEPTION;
    }
}

int32_t readRulerActiveIndex(TStream& s, TRulerMngr* rulers) {
    uint8_t b[RULER_LIST_RECORD_SIZE];
    if (!s.ReadBuffer(b, sizeof b)) return RULER_SHORT_READ;
    if (!rulers) return RULER_NO_MANAGER;
    // The index is clamped against the rulers read so far, so this record must come after their
    // chunks. It is applied even when the count then turns out to differ.
    rulers->setActiveIndex(int32_t(getLE32(b + 4)));
    return rulers->totalNum() == int32_t(getLE32(b)) ? int32_t(RULER_OK) : int32_t(RULER_COUNT);
}

int32_t writeRulerChunk(TStream& s, const TRulerData& ruler) {
    std::vector<uint8_t> record;
    uint16_t version = 0;
    // Converted before anything is written, so a ruler that has no record leaves the stream
    // untouched.
    if (const int32_t r = rulerToRecord(ruler, record, version)) return r;
    const std::u16string title = utf8ToUtf16(ruler.title());
    // The title and its zero character; the header's record length is 16 bits
    // and the block size 32, so only an absurd title cannot be stored.
    const uint64_t titleBytes = uint64_t(title.size()) * 2 + 2;
    if (titleBytes > 0x7FFFFFFFu) return RULER_CREATE;
    ByteWriter w;
    w.u32(kTagQRLR);
    // Leaves out the record, as readRulerChunkBody expects: a two-character title adds 2 * 2 + 2 =
    // 6 to the header size.
    w.u32(uint32_t(RULER_CHUNK_HEADER_SIZE + titleBytes));
    // From here on the fields must match the offsets read in readRulerChunkBody: type at 4,
    // visibility at 10, version at 14 and record length at 16, counted from this word.
    w.u32(0);
    w.u32(ruler.rulerType());
    w.u8(ruler.dens());
    w.u8(0);
    w.u16(ruler.visible() ? 1 : 0);
    w.u16(0);
    w.u16(version);
    w.u16(uint16_t(record.size()));
    w.zeros(8);
    for (char16_t c : title) w.u16(uint16_t(c));
    w.u16(0);
    w.bytes(record.data(), record.size());
    return writeAll(s, w) ? int32_t(RULER_OK) : int32_t(RULER_SHORT_WRITE);
}

int32_t writeRulerList(TStream& s, const TRulerMngr& rulers) {
    // Stops at the first failure, leaving the chunks already written in the stream and no closing
    // record behind them.
    for (int32_t i = 0; i < rulers.Count(); ++i)
        if (const int32_t r = writeRulerChunk(s, *rulers.getRulerData(i))) return r;
    ByteWriter w;
    w.u32(kTagQRLI);
    w.u32(RULER_LIST_RECORD_SIZE);
    w.s32(rulers.Count());
    // Written unchanged, even when it lies outside the list, such as -1; the reader clamps it
    // unless its list is empty.
    w.s32(rulers.activeIndex());
    w.zeros(8);
    return writeAll(s, w) ? int32_t(RULER_OK) : int32_t(RULER_SHORT_WRITE);
}

// ---- paste events ----

int32_t writeRulerPasteData(const TRulerData& ruler, std::vector<uint8_t>& out) {
    std::vector<uint8_t> record;
    uint16_t version = 0;
    // The version is dropped: paste data has no field for it, and readRulerPasteData assumes the
    // newest layout. Type, dens and visibility are not stored either and reach the reader as
    // arguments.
    if (const int32_t r = rulerToRecord(ruler, record, version)) return r;
    const std::u16string title = utf8ToUtf16(ruler.title());
    // The head holds the title's length in 16 bits.
    if (title.size() > 0x7FFE) return RULER_CREATE;
    ByteWriter w;
    // At the limit of 0x7FFE characters this is 65534; one more would make 65536 and wrap to 0.
    w.u16(uint16_t(title.size() * 2 + 2));
    w.u16(uint16_t(record.size()));
    w.zeros(4);
    for (char16_t c : title) w.u16(uint16_t(c));
    w.u16(0);
    w.bytes(record.data(), record.size());
    out = w.data();
    return RULER_OK;
}

int32_t readRulerPasteData(const uint8_t* data, size_t size, TRulerType type, Byte dens, bool visible,
                           std::unique_ptr<TRulerData>& out) {
    // Cleared first and set only once the ruler is complete, so every failure leaves it null.
    out.reset();
    if (!isKnownRulerType(type)) return RULER_CREATE;
    if (size < 8) return RULER_SHORT_READ;
    const size_t titleBytes = getLE16(data), recordLength = getLE16(data + 2);
    // The 8 is the head: two lengths and four reserved bytes. Both lengths are 16-bit values, so
    // the sum cannot overflow. Extra bytes after the record are accepted.
    if (recordLength != recordSizeOf(type, newestVersionOf(type)) || 8 + titleBytes + recordLength > size)
        return RULER_SHORT_READ;
    try {
        const std::vector<uint8_t> rec(data + 8 + titleBytes, data + 8 + titleBytes + recordLength);
        std::unique_ptr<TRulerData> ruler;
        if (const int32_t r = rulerFromRecord(type, newestVersionOf(type), rec, ruler)) return r;
        ruler->setTitle(utf16leToUtf8(data + 8, titleBytes));
        ruler->setRulerType(type);
        ruler->setDens(dens);
        ruler->setVisible(visible);
        out = std::move(ruler);
        return RULER_OK;
    } catch (const std::bad_alloc&) {
        return RULER_CREATE;
    }
}
