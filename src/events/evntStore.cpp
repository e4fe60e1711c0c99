#include "events/evntStore.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "platform/Bytes.h"
#include "platform/UiServices.h"
#include "platform/uiText.h"

void evDebugTrace(const char* text) {
    OutputDebugStringW(std::string(text) + "\n");
}

// ---------------------------------------------------------------------------
// CMemSeg

CMemSeg::CMemSeg(uint32_t len) {
    alloc(len);
}

CMemSeg::~CMemSeg() {
    freeBuf();
}

bool CMemSeg::alloc(uint32_t n) {
    // Zeroed, so that no stale heap byte can ever reach a saved stream.
    auto* p = new (std::nothrow) uint8_t[n]();
    if (!p) return false;
    delete[] buffer;
    buffer = p;
    length = n;
    return true;
}

void CMemSeg::freeBuf() {
    delete[] buffer;
    buffer = nullptr;
    length = 0;
}

uint32_t CMemSeg::writeData(const void* source, uint32_t offset, uint32_t n) {
    if (!isValid() || offset >= length) return 0;
    uint32_t k = std::min(n, length - offset);
    if (k) std::memcpy(buffer + offset, source, k);
    return k;
}

uint32_t CMemSeg::readData(uint32_t offset, void* target, uint32_t n) const {
    if (!isValid() || offset >= length) return 0;
    uint32_t k = std::min(n, length - offset);
    if (k) std::memcpy(target, buffer + offset, k);
    return k;
}

uint32_t CEvVectorSink::write(const void* data, uint32_t n) {
    size_t room = bytes.size() < limit ? limit - bytes.size() : 0;
    uint32_t k = uint32_t(std::min<size_t>(n, room));
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + k);
    return k;
}

// ---------------------------------------------------------------------------
// Store

namespace {

// Status flag that a status packet of this code stands for.
constexpr int kNoFlag = -1;  // a valid record without a flag (staged data)
constexpr int kBadCode = -2; // not a status record

int statusFlagOf(uint8_t code) {
    switch (code) {
    case EVS_APP_STAT:
        return enbAppStat;
    case EVS_PAPER_STAT:
        return enbPaperStat;
    case EVS_PAPER_COLOR:
        return enbPaperColor;
    case EVS_BG_COLOR:
        return enbBgColor;
    case EVS_GRAD_POS:
        return enbGradPos;
    case EVS_GRAD_TYPE:
        return enbGradType;
    case EVS_TRGT_OBJ:
        return enbTrgtObj;
    case EVS_FLAGS:
        return enbEvFlags;
    case EVS_PEN_FLAGS:
        return enbPenFlags;
    case EVS_PEN_ATTR:
        return enbPenAttr;
    case EVS_PEN_SIZE:
        return enbPenSize;
    case EVS_PEN_EFFECT:
        return enbPenEffect;
    case EVS_FONT_ATTR_A:
    case EVS_FONT_ATTR:
    case EVS_TEXT_DATA:
        return enbFontAttr;
    case EVS_FONT_TEXT:
    case EVS_FONT_TEXT2:
    case EVS_FONT_TEXT2_PASTE:
        return enbFontText;
    case EVS_TEXT_LAYER:
        return enbTextLayer;
    case EVS_TONE_OBJ:
    case EVS_TONE_ID:
        return enbToneObj;
    case EVS_GRAD_GROUP:
        return enbGradGroup;
    case EVS_PEN4_SHAPE_IMG:
    case EVS_PEN4_SHAPE_ID:
        return enbPen4ShapeID;
    case EVS_PEN4_MAP:
        return enbPen4Map;
    case EVS_PEN4_COLOR:
        return enbPen4Color;
    case EVS_PEN4_PARAM:
        return enbPen4Param;
    case EVS_PEN4_ATTR:
        return enbPen4Attr;
    case EVS_PEN4_RENDER_MODE:
        return enbPen4RenderMode;
    case EVS_PEN4_RENDER_PARAM:
        return enbPen4RenderParam;
    case EVS_PEN4_RENDER_OPT:
        return enbPen4RenderOpt;
    case EVS_PEN4_STROKE_PARAM:
        return enbPen4StrokeParam;
    case EVS_PEN5_MAP:
        return enbPen5Map;
    case EVS_PEN5_COLOR:
        return enbPen5Color;
    case EVS_PEN5_PARAM:
        return enbPen5Param;
    case EVS_PEN5_ATTR:
        return enbPen5Attr;
    case EVS_PEN5_RENDER_MODE:
        return enbPen5RenderMode;
    case EVS_PEN5_RENDER_PARAM:
        return enbPen5RenderParam;
    case EVS_PEN5_RENDER_OPT:
        return enbPen5RenderOpt;
    case EVS_PEN5_STROKE_PARAM:
        return enbPen5StrokeParam;
    case EVS_PEN5_SHAPE_IMG:
    case EVS_PEN5_SHAPE_ID:
        return enbPen5ShapeID;
    case EVS_RULER_ATTR:
        return enbRulerAttr;
    case EVS_PASTE_LAYER:
        return enbPasteLayers;
    case EVS_STAGED_IMAGE0:
    case EVS_STAGED_IMAGE1:
    case EVS_COLOR_RANGE:
        return kNoFlag;
    default:
        return kBadCode;
    }
}

bool isToneObj(uint8_t code) {
    return code == EVS_TONE_OBJ;
}
bool isPenShapeImg(uint8_t code) {
    return code == EVS_PEN4_SHAPE_IMG || code == EVS_PEN5_SHAPE_IMG;
}

} // namespace

CEventStore::CEventStore(uint32_t unitLen_, uint32_t limit) : unitLen(unitLen_) {
    size_t slots = 10;
    if (unitLen > 0) slots = std::max<size_t>(slots, (uint64_t(limit) + unitLen - 1) / unitLen);
    // Only a hint for the list; a silly limit must not reserve gigabytes.
    segments.reserve(std::min<size_t>(slots, 65536));
}

CEventStore::~CEventStore() = default;

std::unique_ptr<CMemSeg> CEventStore::newSegment(uint32_t len) {
    return std::unique_ptr<CMemSeg>(new (std::nothrow) CMemSeg(len));
}

uint32_t CEventStore::getDataSegCount() const {
    if (!isInitOK()) return 0;
    return uint32_t((uint64_t(topEventPos) + unitLen - 1) / unitLen);
}

void CEventStore::clearStore() {
    segments.clear();
    limitLen = 0;
    curLength = 0;
    topEventPos = 0;
    eventCnt = 0;
    evEnbStat.clear();
    curStatus = esNothing;
    mapToneObj.clear();
    mapPenShapeObj.clear();
}

bool CEventStore::addSegment() {
    if (!isInitOK()) return false;
    // Stream offsets are 32-bit everywhere (event table, files).
    if (uint64_t(limitLen) + unitLen > UINT32_MAX) return false;
    try {
        std::unique_ptr<CMemSeg> seg = newSegment(unitLen);
        if (!seg || !seg->isValid() || seg->length != unitLen) return false;
        segments.push_back(std::move(seg));
    } catch (const std::bad_alloc&) {
        return false;
    }
    limitLen += unitLen;
    return true;
}

uint32_t CEventStore::writeAt(uint32_t position, const void* source, uint32_t n) {
    if (!isInitOK() || n == 0 || n > unitLen || position > curLength) return 0;
    uint64_t end = uint64_t(position) + n;
    // The segment after the last written byte always exists, so a write that
    // ends exactly at limitLen adds one too.
    if (end > curLength) {
        while (end >= limitLen)
            if (!addSegment()) return 0;
    }
    const auto* src = static_cast<const uint8_t*>(source);
    size_t s = position / unitLen;
    uint32_t o = position % unitLen;
    size_t e = size_t(end / unitLen);
    if (s >= segments.size()) return 0;
    if (e == s) return segments[s]->writeData(src, o, n);
    uint32_t first = unitLen - o;
    uint32_t w = segments[s]->writeData(src, o, first);
    if (w == first && n > first && e < segments.size())
        w += segments[e]->writeData(src + first, 0, n - first);
    return w;
}

uint32_t CEventStore::writeDataEx(uint32_t position, const void* source, uint32_t n) {
    if (n < 1 || !isInitOK()) return 0;
    const auto* src = static_cast<const uint8_t*>(source);
    uint32_t total = 0;
    while (total < n) {
        uint64_t at = uint64_t(position) + total;
        if (at > UINT32_MAX) break;
        uint32_t piece = std::min(n - total, unitLen);
        uint32_t w = writeAt(uint32_t(at), src + total, piece);
        total += w;
        if (w < piece) break;
        curLength = std::max<uint32_t>(curLength, uint32_t(at + piece));
    }
    return total;
}

uint32_t CEventStore::readData(uint32_t position, void* target, uint32_t n) const {
    if (!isInitOK() || n == 0) return 0;
    if (uint64_t(position) + n > curLength) return 0;
    auto* dst = static_cast<uint8_t*>(target);
    uint32_t total = 0;
    while (total < n) {
        uint32_t pos = position + total;
        uint32_t piece = std::min(n - total, unitLen);
        size_t s = pos / unitLen;
        uint32_t o = pos % unitLen;
        size_t e = (uint64_t(pos) + piece - 1) / unitLen;
        if (e >= segments.size()) break;
        uint32_t r;
        if (e == s) {
            r = segments[s]->readData(o, dst + total, piece);
        } else {
            uint32_t first = unitLen - o;
            r = segments[s]->readData(o, dst + total, first);
            if (r == first) r += segments[e]->readData(0, dst + total + first, piece - first);
        }
        total += r;
        if (r < piece) break;
    }
    return total;
}

int32_t CEventStore::getPacketLength(const SEventHdr& hdr, uint32_t position) const {
    SEvLenRule rule = getPacketLenRule(hdr.group, hdr.code);
    if (!rule.valid) return -1;
    if (rule.terms == 0) return rule.base;
    uint8_t fields[EV_LEN_FIELDS_MAX];
    uint32_t need = rule.fieldBytes();
    if (need > sizeof fields) return -1;
    if (readData(position, fields, need) != need) return -1;
    return evalPacketLenRule(rule, fields);
}

bool CEventStore::readHeader(uint32_t position, SEventHdr& hdr) const {
    uint8_t b[sizeof(SEventHdr)];
    if (readData(position, b, sizeof b) != sizeof b) return false;
    hdr.group = b[0];
    hdr.code = b[1];
    return true;
}

uint32_t CEventStore::saveData(IEvByteSink& sink, uint32_t position, uint32_t n) {
    if (!isInitOK() || position >= curLength) return 0;
    // Only written bytes are saved: past curLength lie undone events or nothing.
    n = std::min(n, curLength - position);
    uint32_t total = 0;
    while (total < n) {
        ProcessMessages();
        // A message handler must not touch the recorder while a save runs;
        // should one have done so, stop rather than read freed segments.
        if (uint64_t(position) + n > curLength) break;
        uint32_t pos = position + total;
        size_t s = pos / unitLen;
        uint32_t o = pos % unitLen;
        if (s >= segments.size() || !segments[s]->isValid()) break;
        uint32_t piece = std::min(n - total, unitLen - o);
        uint32_t w = sink.write(segments[s]->buffer + o, piece);
        total += std::min(w, piece);
        if (w < piece) break;
    }
    return total;
}

uint32_t CEventStore::saveDataAll(IEvByteSink& sink) {
    return saveData(sink, 0, topEventPos);
}

bool CEventStore::shrinkBuffer() {
    if (!isInitOK()) return false;
    size_t keep = size_t(curLength / unitLen) + 1;
    if (segments.size() <= keep) return false;
    segments.resize(keep);
    limitLen = uint32_t(keep * unitLen);
    return true;
}

// ---------------------------------------------------------------------------
// Packets

bool CEventStore::writePacket(uint8_t group, uint8_t code, const void* fixed, uint32_t fixedLen,
                              const void* var, uint32_t varLen, bool isEvent) {
    if (curStatus != esRecording) return true;
    // Whatever is written now overwrites the bytes of undone events, so they
    // can no longer be redone. This also covers the first event after every
    // event was undone, which the event table stores without dropping the
    // entries ahead.
    evTopTable.clearForeCnt();

    const uint32_t start = curLength;
    // A packet is written whole or not at all: a truncated packet would make
    // every later packet unreadable, and status packets ahead of it stay
    // valid and flagged.
    auto rollBack = [&] {
        curLength = start;
        evDebugTrace("CEventStore: packet write refused");
        return false;
    };
    try {
        const SEventHdr hdr{group, code};
        if (writeDataEx(curLength, &hdr, sizeof hdr) != sizeof hdr) return rollBack();
        if (fixedLen > 0 && writeDataEx(curLength, fixed, fixedLen) != fixedLen) return rollBack();
        if (varLen > 0 && writeDataEx(curLength, var, varLen) != varLen) return rollBack();
    } catch (const std::exception&) {
        showWarning(uiText(txEventRecordException));
        return rollBack();
    }
    if (!isEvent) return true;

    // The event starts where the previous one ended, so it takes in every
    // status packet written since.
    if (eventCnt != 0)
        evTopTable.addValue(topEventPos);
    else
        evTopTable.setValue(topEventPos);
    ++eventCnt;
    topEventPos = curLength;
    return true;
}

bool CEventStore::writeEventPacket(uint8_t group, uint8_t code, const void* fixed, uint32_t fixedLen,
                                   const void* var, uint32_t varLen) {
    return writePacket(group, code, fixed, fixedLen, var, varLen, true);
}

bool CEventStore::writeStatusPacket(uint8_t group, uint8_t code, const void* fixed, uint32_t fixedLen,
                                    const void* var, uint32_t varLen) {
    return writePacket(group, code, fixed, fixedLen, var, varLen, false);
}

// The tone and nib image records both open with the image's serial.
static_assert(offsetof(SEvToneObjHead, serial) == 0 && offsetof(SEvPenShapeImgHead, serial) == 0);
static_assert(sizeof(SEvToneObjHead::serial) == 4 && sizeof(SEvPenShapeImgHead::serial) == 4);

bool CEventStore::readSerial(uint32_t payloadPos, uint32_t& serial) const {
    uint8_t b[sizeof(SEvToneObjHead::serial)];
    if (readData(payloadPos, b, sizeof b) != sizeof b) return false;
    serial = getLE32(b);
    return true;
}

bool CEventStore::checkStatusSpan(uint32_t p, uint32_t n) const {
    return walkPackets(p, n, [&](uint32_t, const SEventHdr& hdr, uint32_t payloadPos, uint32_t) {
        if (hdr.group != EVG_STATUS) return true;
        if (statusFlagOf(hdr.code) == kBadCode) return false;
        if (isToneObj(hdr.code) || isPenShapeImg(hdr.code)) {
            uint32_t serial;
            if (!readSerial(payloadPos, serial)) return false;
            const auto& map = isToneObj(hdr.code) ? mapToneObj : mapPenShapeObj;
            if (!map.count(serial)) return false;
        }
        return true;
    });
}

void CEventStore::applyStatusClear(uint32_t p, uint32_t n) {
    walkPackets(p, n, [&](uint32_t, const SEventHdr& hdr, uint32_t payloadPos, uint32_t) {
        if (hdr.group != EVG_STATUS) return true;
        int flag = statusFlagOf(hdr.code);
        if (flag >= 0) evEnbStat.exclude(eEvEnbF(flag));
        uint32_t serial;
        if (isToneObj(hdr.code) && readSerial(payloadPos, serial)) mapToneObj.erase(serial);
        if (isPenShapeImg(hdr.code) && readSerial(payloadPos, serial)) mapPenShapeObj.erase(serial);
        return true;
    });
}

bool CEventStore::clearStatusFlags(uint32_t p, uint32_t n) {
    // A dry walk first, so that a span that cannot be walked, or an image
    // whose serial is unknown, changes nothing.
    if (!checkStatusSpan(p, n)) return false;
    applyStatusClear(p, n);
    return true;
}

bool CEventStore::mapStatusObjects(uint32_t p, uint32_t n) {
    std::vector<std::pair<uint32_t, uint32_t>> tones, shapes;
    bool ok = walkPackets(p, n, [&](uint32_t pos, const SEventHdr& hdr, uint32_t payloadPos, uint32_t) {
        if (hdr.group != EVG_STATUS || !(isToneObj(hdr.code) || isPenShapeImg(hdr.code))) return true;
        uint32_t serial;
        if (!readSerial(payloadPos, serial)) return false;
        (isToneObj(hdr.code) ? tones : shapes).emplace_back(serial, pos);
        return true;
    });
    if (!ok) return false;
    for (auto& [serial, pos] : tones) mapToneObj.insert_or_assign(serial, pos);
    for (auto& [serial, pos] : shapes) mapPenShapeObj.insert_or_assign(serial, pos);
    return true;
}

// ---------------------------------------------------------------------------
// Event undo and redo

bool CEventStore::undoEvent() {
    if (eventCnt == 0 || evTopTable.backCnt <= 0) return false;
    // The top entry is the start of the last event, whether or not an undo
    // came before (the first undo only parks the end of the stream above it).
    const uint32_t s = evTopTable.getTopValue();
    if (s > topEventPos) return false;
    // Everything from s on is dropped, including status packets of an event
    // still being written, so all of their flags must go.
    const uint32_t span = curLength - s;

    // Check the span before touching the table, so a failure changes nothing.
    if (!checkStatusSpan(s, span)) return false;

    if (evTopTable.foreCnt == 0) {
        // First undo since the last event: keep the end of the stream
        // reachable for redo.
        if (!evTopTable.addValue(topEventPos) || !evTopTable.last()) return false;
    }
    applyStatusClear(s, span);
    evTopTable.last();
    topEventPos = curLength = s;
    --eventCnt;
    return true;
}

bool CEventStore::redoEvent() {
    if (evTopTable.foreCnt <= 1) return false;
    uint32_t v = 0;
    if (!evTopTable.getValue(2, v)) return false;
    // The redone bytes must still be in the segments (a shrink after the
    // undo may have freed them) and lie ahead of the present end.
    if (v < topEventPos || v >= limitLen) return false;

    // The redone event carries its tone and nib images again: map them back,
    // or the next event would write a second image under the same serial and
    // a later undo of this event would fail on the unknown serial.
    const uint32_t oldLen = curLength, oldTop = topEventPos;
    curLength = v;
    if (!mapStatusObjects(oldTop, v - oldTop)) {
        curLength = oldLen;
        return false;
    }
    evTopTable.next();
    topEventPos = curLength = v;
    ++eventCnt;
    return true;
}

// ---------------------------------------------------------------------------
// Stroke batches

bool CEvStrokeBatch::addPoint(CEventStore& store, const SEvStrokePoint& pt) {
    if (strokeCnt > EV_STROKE_BATCH_MAX) return false;
    if (strokeCnt == EV_STROKE_BATCH_MAX) {
        if (!store.writeStatusPacket(EVG_STROKE_BATCH, uint8_t(EV_STROKE_BATCH_MAX), strokeList,
                                     evStrokeBatchLength(EV_STROKE_BATCH_MAX)))
            return false;
        strokeCnt = 0;
        ++strokePacketCnt;
    }
    strokeList[strokeCnt++] = pt;
    ++strokeTotalCnt;
    return true;
}

bool CEvStrokeBatch::writeLast(CEventStore& store) {
    bool ok = strokeCnt <= EV_STROKE_BATCH_MAX &&
              store.writeEventPacket(EVG_STROKE_LAST, uint8_t(strokeCnt), strokeList,
                                     evStrokeBatchLength(strokeCnt));
    if (ok) {
        strokeCnt = 0;
        ++strokePacketCnt;
    }
    strokeTotalCnt = 0;
    strokePacketCnt = 0;
    return ok;
}
