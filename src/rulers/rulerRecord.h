// The packed records of the ruler kinds, as the native document stores them
// (one "QRLR" chunk per ruler, then the "QRLI" list record) and as a pasted
// ruler travels in the event stream. Little-endian, no padding; positions
// and angles are Singles, colours 0xAARRGGBB.
//
// A ruler chunk is a 26-byte header (kind, density, visibility, record
// version and length), the title as UTF-16LE with its zero character, then
// the kind's record. The block's size counts the header and the title only;
// the record follows uncounted.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/exUtils.h"
#include "rulers/rulerData.h"

class TStream;
class TRulerMngr;
class IBlockProgress;
class TPerspectiveData;
class TParallelData;
class TRadiantData;
class TCircleRulerData;

inline constexpr uint32_t RULER_CHUNK_HEADER_SIZE = 26;
inline constexpr uint32_t RULER_LIST_RECORD_SIZE = 16;
inline constexpr uint16_t PERS_RECORD_V1_SIZE = 214;
inline constexpr uint16_t PERS_RECORD_SIZE = 248; // version 2
inline constexpr uint16_t PARALLEL_RECORD_V1_SIZE = 10;
inline constexpr uint16_t PARALLEL_RECORD_SIZE = 14; // version 2
inline constexpr uint16_t RADIANT_RECORD_SIZE = 14;
inline constexpr uint16_t CIRCLE_RECORD_SIZE = 60;

// Result codes of the converters and of the chunk readers and writers.
enum TRulerRecordCode : int32_t {
    RULER_OK = 0,
    RULER_NO_MEMORY = 1,    // no title area (an empty one included)
    RULER_EXCEPTION = 3,    // also: a converter given a ruler of another kind
    RULER_SHORT_READ = 9,   // fewer bytes than asked, or a record length not the record's size
    RULER_SEEK_FAILED = 10, // a skipped record runs past the end
    RULER_TOO_NEW = 12,     // warned: a default ruler of the kind stands in
    RULER_NO_MANAGER = 67,
    RULER_COUNT = 68,  // the list record's number differs from the rulers read
    RULER_CREATE = 69, // the ruler could not be made, or (writing) has no storable kind
    RULER_APPEND = 70,
    RULER_PERS_TYPE = 71, // a perspective record for a type not 1..3; warned: a chunk of no kind
    RULER_SHORT_WRITE = 8,
};

using TPersRecord = std::array<uint8_t, PERS_RECORD_SIZE>;
using TParallelRecord = std::array<uint8_t, PARALLEL_RECORD_SIZE>;
using TRadiantRecord = std::array<uint8_t, RADIANT_RECORD_SIZE>;
using TCircleRecord = std::array<uint8_t, CIRCLE_RECORD_SIZE>;

// The newest record of each kind from the committed geometry; 0, or
// RULER_EXCEPTION when the ruler is not of that kind.
int32_t perspectiveToRecord(const TRulerData& ruler, TPersRecord& record);
int32_t parallelToRecord(const TRulerData& ruler, TParallelRecord& record);
int32_t radiantToRecord(const TRulerData& ruler, TRadiantRecord& record);
int32_t circleToRecord(const TRulerData& ruler, TCircleRecord& record);

// The record of the ruler's kind with its version; RULER_CREATE for a ruler
// whose type names no kind or whose object is not of that kind.
int32_t rulerToRecord(const TRulerData& ruler, std::vector<uint8_t>& record, uint16_t& version);

// Fill a ruler from a record. A perspective record needs the type (1..3,
// else RULER_PERS_TYPE) for its number of vanishing points; version 1 is the
// older, shorter layout.
int32_t recordToPerspective(TPerspectiveData& ruler, int32_t rulerType, const TPersRecord& record);
int32_t recordToPerspectiveV1(TPerspectiveData& ruler, int32_t rulerType,
                              const std::array<uint8_t, PERS_RECORD_V1_SIZE>& record);
// 10 bytes (version 1, one snap direction) or 14.
int32_t recordToParallel(TParallelData& ruler, const uint8_t* record, uint16_t length);
int32_t recordToRadiant(TRadiantData& ruler, const TRadiantRecord& record);
int32_t recordToCircle(TCircleRulerData& ruler, const TCircleRecord& record);

// Reads one ruler chunk (the stream behind its block head, size the block's
// size) and appends the ruler. A record of a newer version is replaced by a
// default ruler of its kind laid out over canvas, a chunk of no kind is
// passed over; both are warned and read on. chunkEnd (when given) receives
// where the chunk's record ends once the header has been read, -1 before,
// so that a caller can go on behind a chunk that failed.
int32_t readRulerChunk(TStream& s, TRulerMngr* rulers, uint32_t size, const sRect& canvas,
                       IBlockProgress* progress, int64_t* chunkEnd = nullptr);
// The list record: the active index (clamped to the rulers read) and the
// check of their number.
int32_t readRulerActiveIndex(TStream& s, TRulerMngr* rulers);

// One "QRLR" block (head included) for a ruler, with the newest version of
// its kind.
int32_t writeRulerChunk(TStream& s, const TRulerData& ruler);
// Every ruler in list order, then the "QRLI" list record.
int32_t writeRulerList(TStream& s, const TRulerMngr& rulers);

// The data of a ruler paste event: an 8-byte head (title bytes with the zero
// character, record length, 4 zero bytes), the title as UTF-16LE with its
// zero character, then the newest record of the ruler's kind. The kind,
// density and visibility travel in the event's ruler status beside it.
int32_t writeRulerPasteData(const TRulerData& ruler, std::vector<uint8_t>& out);
// A new ruler of type from paste data, with the title of the data and the
// given density and visibility. RULER_SHORT_READ when the head's lengths do
// not fit the data or the record is not the kind's, RULER_CREATE for a type
// of no kind.
int32_t readRulerPasteData(const uint8_t* data, size_t size, TRulerType type, Byte dens, bool visible,
                           std::unique_ptr<TRulerData>& out);
